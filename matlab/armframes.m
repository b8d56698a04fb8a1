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
%   A call that is refused assigns no output and raises an error with an
%   identifier and a message that says what was given:
%     armkin:armframes:notEnoughInputs
%         armframes: q is missing: give the six joint angles, e.g. armframes(zeros(6,1)).
%     armkin:armframes:tooManyInputs
%         armframes: 2 inputs given; armframes takes one, q.
%     armkin:armframes:badClass
%         armframes: q must be a 6-element real double vector; q is 6-by-1 single.
%     armkin:armframes:badSize
%         armframes: q must be a 6-element real double vector; q is 3-by-1.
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
          'armframes: q is missing: give the six joint angles, e.g. armframes(zeros(6,1)).');
  end
  if nargin > 1
    error('armkin:armframes:tooManyInputs', 'armframes: %d inputs given; armframes takes one, q.', nargin);
  end
  if ~isa(q, 'double') || ~isreal(q) || issparse(q)
    error('armkin:armframes:badClass', ...
          'armframes: q must be a 6-element real double vector; q is %s.', armframes_described(q));
  end
  if numel(q) ~= 6 || ~isvector(q)
    error('armkin:armframes:badSize', ...
          'armframes: q must be a 6-element real double vector; q is %s.', armframes_described(q));
  end
  F = armframes_core(q(:));
end

% "3-by-1" for a double of the wrong size; its class too for any other:
% "6-by-1 single", "6-by-1 complex double", "1-by-1 cell".
function text = armframes_described(q)
  dims = size(q);
  text = sprintf('%d-by-', dims);
  text = text(1:end - 4);
  if isa(q, 'double') && isreal(q) && ~issparse(q)
    return;
  end
  kind = class(q);
  if isnumeric(q) && ~isreal(q)
    kind = ['complex ' kind];
  end
  if issparse(q)
    kind = ['sparse ' kind];
  end
  text = [text ' ' kind];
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
%!error <armframes: q is missing: give the six joint angles> armframes()
%!error <armframes: 2 inputs given; armframes takes one, q.> armframes(zeros(6,1), 1)
%!error <q must be a 6-element real double vector; q is 3-by-1.> armframes(zeros(3,1))
%!error <q is 6-by-6.> armframes(zeros(6))
%!error <q is 1-by-6-by-2.> armframes(zeros(1,6,2))
%!error <q is 6-by-1 single.> armframes(single(zeros(6,1)))
%!error <q is 6-by-1 complex double.> armframes(complex(zeros(6,1)))
%!error <q is 6-by-1 sparse double.> armframes(sparse(zeros(6,1)))
%!error <q is 1-by-1 cell.> armframes({zeros(6,1)})
%!error id=armkin:armframes:badSize armframes(zeros(5,1))
%!error id=armkin:armframes:badClass armframes(int32(zeros(6,1)))
