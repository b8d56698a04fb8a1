function [Q, err, step, sigma] = armikpath(T, q0, lim, varargin)
%ARMIKPATH  Joint angles along a path of poses, chosen over every solution.
%   Q = ARMIKPATH(T) returns, for the N poses T(:,:,1) ... T(:,:,N), one
%   set of joint angles per column of the 6-by-N matrix Q: column k is one
%   of the solutions ARMIK gives for T(:,:,k), chosen over all solutions of
%   all poses so that the largest single-joint move along the path is as
%   small as it can be.
%   Q = ARMIKPATH(T, Q0) starts the path at the arm's current angles Q0:
%   the move from Q0 to column 1 counts as well.
%   Q = ARMIKPATH(T, Q0, LIM) keeps every column within the joint limits
%   LIM, as ARMIK(T, Q0, LIM) does; Q0 may be [].
%   [Q, ERR, STEP, SIGMA] = ARMIKPATH(...) returns as well, per column, its
%   residual, the largest single-joint move into it, and the smallest
%   singular value of the arm's Jacobian there.
%
%   Inputs
%     T   4-by-4-by-N real double array, N >= 1, each page a pose as ARMIK
%         takes it (T(:,:,k) as ARMPOSE returns it, last row exactly
%         [0 0 0 1], the rotation one to within 1e-5), e.g.
%         cat(3, armpose(q1), armpose(q2)). A single 4-by-4 pose is a path
%         of one.
%     Q0  (optional) the arm's angles before the path: a real double vector
%         of six finite joint angles in radians, or [] for none (then the
%         first move is free).
%     LIM (optional) 6-by-2 real double matrix, [lower upper] of joint k in
%         row k, in radians, as ARMIK takes it: a row [-Inf Inf] leaves
%         the joint unlimited; a limited row has both bounds finite, within
%         1e4 rad, and spans at most 4*pi.
%   Nothing else is an input: a fourth argument is refused, not ignored.
%
%   Outputs
%     Q      6-by-N double, column k a solution of T(:,:,k) within LIM, in
%            radians. The columns minimise, over every solution of every
%            pose, the largest single-joint move along the path: from Q0 to
%            column 1 (with Q0), then from column to column. A global
%            optimum, not the nearest solution pose after pose. Among the
%            sequences that reach that least largest move, the one with the
%            least sum of squared moves; among those, the first in ARMIK's
%            order.
%            A limited joint moves by the difference of its angles; an
%            unlimited joint takes the turn nearest the previous column
%            (nearest Q0 for column 1, or in (-pi, pi] without Q0), so the
%            path never wraps.
%            A pose with no solution within LIM (out of reach, or every
%            solution outside LIM) is a gap: its column is NaN, and the
%            path resumes after it, the next move measured from the last
%            column solved.
%     ERR    1-by-N double, each column's residual as ARMIK's ERR (at most
%            1e-12 for a pose as ARMPOSE writes it); NaN at a gap.
%     STEP   1-by-N double, the largest single-joint move into column k, in
%            radians: from Q0 (or 0 for column 1 without Q0), then from the
%            last column solved; NaN at a gap. MAX(STEP) is the least it
%            can be over all solutions.
%     SIGMA  1-by-N double, the smallest singular value of the geometric
%            Jacobian ARMVELMAP(Q(:,k)); NaN at a gap. Joint rates needed
%            for a given Cartesian speed grow as 1/SIGMA: near 0 the path
%            passes at or near a singular configuration (the wrist's, say),
%            where the joints must move fast or the path cannot be
%            followed at speed. Computed only when a fourth output is
%            asked for.
%          The same T (and Q0, LIM) gives the same bits, call after call.
%
%   Errors
%   Every input is checked before anything is computed: T's form, every
%   page's last row, Q0's form, LIM's form, then every page's values in
%   page order, Q0's, LIM's. A failed call assigns no output. Identifiers
%   are armik's under armkin:armikpath:, and the messages name the page:
%     armkin:armikpath:notEnoughInputs
%         armikpath: T is missing: armikpath needs 4-by-4-by-N poses T,
%         e.g. armikpath(cat(3, armpose(q1), armpose(q2))).
%     armkin:armikpath:tooManyInputs
%         armikpath: 4 inputs given: armikpath takes T and, optionally, q0
%         and lim.
%     armkin:armikpath:badClass, armkin:armikpath:badSize
%         armikpath: T must be a 4-by-4-by-N real double array, N >= 1,
%         with last row [0 0 0 1] on every page; T is 3-by-3-by-2.
%         armikpath: q0 must be a real double vector of 6 joint angles, or
%         []; q0 is 6-by-2.
%         armikpath: lim must be a 6-by-2 real double matrix [lower upper]
%         in radians; lim is single.
%     armkin:armikpath:badLastRow
%         armikpath: T must be ...; T(4,:,2) is [0.468 -0.0627 0.796 1].
%     armkin:armikpath:nonFinite
%         armikpath: T(2,4,3) is NaN: every entry of T(1:3,1:4,:) must be
%         finite.
%         armikpath: q0(4) is Inf: the joint angles q0(1:6) must be finite.
%     armkin:armikpath:notRotation
%         armikpath: T(:,:,3) is not a rotation: max |R'R - I| is 0.0001,
%         more than 1e-05; orthonormalize it first, e.g.
%         [U,~,V] = svd(R); R = U*V'.
%         armikpath: T(:,:,2) is not a rotation: det R is -1, not
%         positive.
%     armkin:armikpath:badLimits
%         armikpath: lim(3,:) is [1 -1]: lower is above upper.
%         (and NaN, half-infinite, beyond 1e4 rad, wider than 4*pi, in
%         ARMIK's words)
%   Memory running out fails with the host's own message.
%
%   Example: 10 poses on a line, 5 cm along -x from the pose of q
%      q = [0.1; -0.4; 0.3; 0.2; 0.5; -0.6];
%      T0 = armpose(q);
%      T = repmat(T0, [1 1 10]);
%      T(1, 4, :) = T0(1, 4) - linspace(0, 0.05, 10);
%      [Q, err, step, sigma] = armikpath(T, q);
%      max(step)      % the largest single-joint move, in radians
%      min(sigma)     % how near the path comes to a singular configuration
%
%   ARMIKPATH is M-code over its compiled core, ARMIKPATH_CORE, in the
%   private folder beside it, which takes T's pages side by side and their
%   number and checks the inputs before it computes; ARMIKPATH names the
%   class or size of an input the core refuses.
%
%   See also ARMIK, ARMPOSE, ARMVELMAP.

% The core takes the pages side by side, [T(:,:,1) ... T(:,:,N)], and N: a
% T that is not 4-by-4 pages goes as it is, for the core to refuse and
% refuse() to name. No check runs twice on the way to an answer.
args = {};
if nargin >= 1
    pages = max(size(T, 3), 1);
    flat = T;
    if size(T, 1) == 4 && size(T, 2) == 4 && ndims(T) <= 3
        flat = reshape(T, 4, 4 * size(T, 3));
    end
    args = {flat, pages};
    if nargin >= 2
        args{end + 1} = q0;
    end
    if nargin >= 3
        args = [args, {lim}, varargin];
    end
end
try
    if nargout <= 1
        Q = armikpath_core(args{:});
    elseif nargout == 2
        [Q, err] = armikpath_core(args{:});
    elseif nargout == 3
        [Q, err, step] = armikpath_core(args{:});
    else
        [Q, err, step, sigma] = armikpath_core(args{:});
    end
catch failure
    if strcmp(failure.identifier, 'armkin:armikpath:badClass') || strcmp(failure.identifier, 'armkin:armikpath:badSize')
        if strncmp(failure.message, 'armikpath: T ', 13)
            refuse('T', T);
        elseif strncmp(failure.message, 'armikpath: q0 ', 14)
            refuse('q0', q0);
        elseif strncmp(failure.message, 'armikpath: lim ', 15)
            refuse('lim', lim);
        end
    end
    rethrow(failure);
end
end

function refuse(name, value)
% Raises the refusal of T, q0 or lim, VALUE, whose class or size the core
% refused: what it must be, then what it is.
if strcmp(name, 'T')
    form = 'T must be a 4-by-4-by-N real double array, N >= 1, with last row [0 0 0 1] on every page';
elseif strcmp(name, 'q0')
    form = 'q0 must be a real double vector of 6 joint angles, or []';
else
    form = 'lim must be a 6-by-2 real double matrix [lower upper] in radians';
end
if ~isa(value, 'double')
    error('armkin:armikpath:badClass', 'armikpath: %s; %s is %s.', form, name, class(value));
elseif ~isreal(value)
    error('armkin:armikpath:badClass', 'armikpath: %s; %s is complex.', form, name);
elseif issparse(value)
    error('armkin:armikpath:badClass', 'armikpath: %s; %s is sparse.', form, name);
end
dims = sprintf('%d-by-', size(value));
error('armkin:armikpath:badSize', 'armikpath: %s; %s is %s.', form, name, dims(1:end - 4));
end

%!shared T, q
%! q = [0.1; -0.4; 0.3; 0.2; 0.5; -0.6];
%! T = repmat (armpose (q), [1 1 3]);
%! T(1, 4, :) = T(1, 4, 1) + [0 0.01 0.02];
%!test
%! [Q, err, step, sigma] = armikpath (T, q);
%! assert (size (Q), [6 3])
%! assert (Q(:, 1), q, 1e-9)
%! assert (all (err <= 1e-12))
%! assert (step(1) < 1e-9)
%! assert (all (sigma > 0))
%!assert (armikpath (T(:, :, 1), q), armik (T(:, :, 1), q)(:, 1))
%!test
%! [~, ~, step] = armikpath (T);
%! assert (step(1), 0)
%!error <T is 3-by-3-by-2> armikpath (zeros (3, 3, 2))
%!error <T\(4,:,2\) is \[0 0 0 2\]> armikpath (cat (3, eye (4), 2 * eye (4)))
%!error <4 inputs given> armikpath (T, q, repmat ([-Inf Inf], 6, 1), 1)
%!error <lim\(2,:\) is \[1 -1\]: lower is above upper> armikpath (T, [], [0 1; 1 -1; zeros(4, 2)])
