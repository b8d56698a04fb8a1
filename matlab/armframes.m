function F = armframes(q, varargin)
%ARMFRAMES  Frame of every link of the six-axis arm.
%   F = ARMFRAMES(Q) returns the 4-by-4-by-7 array F of homogeneous
%   transforms, in the arm's base frame, of the base and of the frame after
%   each link, for the joint angles Q:
%     F(:,:,1)    the base frame, eye(4);
%     F(:,:,k+1)  the Denavit-Hartenberg frame after link k, k = 1 ... 6
%                 (the table is in README.md);
%     F(:,:,7)    the end-effector frame: ARMPOSE(Q), bit for bit.
%   Page k's z axis, F(1:3,3,k), is the axis of joint k, bit for bit
%   ARMVELMAP(Q)(4:6,k), and its origin F(1:3,4,k) lies on that axis, so
%   the origins are the points the links join. Every rotation block is
%   orthonormal to rounding, and F(4,:,k) is [0 0 0 1].
%
%   Input
%     Q   the joint angles q1 ... q6 in radians, joint 1 nearest the base:
%         a real double vector of six elements, a column or a row. Every
%         value is accepted, as ARMPOSE accepts it: no range check, no
%         wrapping into one turn; a NaN or Inf angle gives NaN in the
%         entries of the pages after its joint, and no error.
%
%   Errors
%   A call that is refused assigns no output. Each refusal has an
%   identifier, and its message names the argument, what it must be and
%   what it is:
%     armkin:armframes:notEnoughInputs
%         armframes: q is missing: armframes needs the six joint angles q,
%         e.g. armframes(zeros(6,1)).
%     armkin:armframes:tooManyInputs
%         armframes: 2 inputs given: armframes takes one, q.
%     armkin:armframes:badClass   (single, integer, logical, char, cell,
%                                  struct, complex or sparse)
%         armframes: q must be a real double vector of 6 joint angles; q is
%         single.
%     armkin:armframes:badSize
%         armframes: q must be ...; q is 3-by-1.
%
%   Example
%      F = armframes(zeros(6,1));
%      squeeze(F(1:3,4,:))'     % the link origins, one per row
%
%      ans =
%
%               0         0         0
%               0         0    0.2433
%               0   -0.0300    0.5233
%               0   -0.0100    0.5233
%               0   -0.0100    0.7683
%          0.0570   -0.0100    0.7683
%          0.0570   -0.0100    1.0033
%
%   See also ARMPLOT, ARMPOSE, ARMVELMAP.
  if nargin < 1
    error('armkin:armframes:notEnoughInputs', ...
          'armframes: q is missing: armframes needs the six joint angles q, e.g. armframes(zeros(6,1)).');
  end
  if nargin > 1
    error('armkin:armframes:tooManyInputs', 'armframes: %d inputs given: armframes takes one, q.', nargin);
  end
  form = 'armframes: q must be a real double vector of 6 joint angles';
  if ~isa(q, 'double')
    error('armkin:armframes:badClass', '%s; q is %s.', form, class(q));
  elseif ~isreal(q)
    error('armkin:armframes:badClass', '%s; q is complex.', form);
  elseif issparse(q)
    error('armkin:armframes:badClass', '%s; q is sparse.', form);
  end
  if numel(q) ~= 6 || ~isvector(q)
    dims = sprintf('%d-by-', size(q));
    error('armkin:armframes:badSize', '%s; q is %s.', form, dims(1:end - 4));
  end
  F = armframes_core(q(:));
end

%!test
%! % Page 7 is armpose, and each page's z axis the Jacobian's column, bit for bit.
%! for q = [zeros(6,1), [0.1; -0.4; 0.3; 0.2; 0.5; -0.6], [1e6; -1e6; 3e5; 1e6; -2e6; 1e6]]
%!   F = armframes(q);
%!   assert(size(F), [4 4 7]);
%!   assert(num2hex(F(:,:,7)), num2hex(armpose(q)));
%!   J = armvelmap(q);
%!   for k = 1:6
%!     assert(num2hex(F(1:3,3,k)), num2hex(J(4:6,k)));
%!   end
%!   assert(F(:,:,1), eye(4));
%! end
%!test
%! % A row reads as the column; NaN reaches only the pages after its joint.
%! q = [0.3, -1.1, 0.8, 2.5, -0.7, 1.9];
%! assert(num2hex(armframes(q)), num2hex(armframes(q.')));
%! q(4) = NaN;
%! F = armframes(q);
%! assert(all(isfinite(F(:,:,1:4))(:)));
%! assert(any(isnan(F(1:3,1:2,5))(:)));
%!error <armframes: q is missing: armframes needs the six joint angles q> armframes()
%!error <armframes: 2 inputs given: armframes takes one, q.> armframes(zeros(6,1), 1)
%!error <armframes: q must be a real double vector of 6 joint angles; q is 3-by-1.> armframes(zeros(3,1))
%!error <q is 6-by-6.> armframes(zeros(6))
%!error <q is 1-by-6-by-2.> armframes(zeros(1,6,2))
%!error <q is single.> armframes(single(zeros(6,1)))
%!error <q is complex.> armframes(complex(zeros(6,1)))
%!error <q is sparse.> armframes(sparse(zeros(6,1)))
%!error <q is cell.> armframes({zeros(6,1)})
%!error <q is int32.> armframes(int32(zeros(6,1)))
%!error id=armkin:armframes:badSize armframes(zeros(5,1))
%!error id=armkin:armframes:badClass armframes(int32(zeros(6,1)))
