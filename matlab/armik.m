function [Q, err] = armik(T, q0, lim, varargin)
%ARMIK  Every set of joint angles that puts the arm's end effector at a pose.
%   Q = ARMIK(T) returns, one per column of the 6-by-K matrix Q, every set
%   of joint angles q for which ARMPOSE(q) is the pose T: K is 0 to 16.
%   Q = ARMIK(T, Q0) returns the same solutions, each written as the turn
%   of every angle nearest Q0 and ordered from nearest Q0.
%   Q = ARMIK(T, Q0, LIM) returns the solutions within the joint limits
%   LIM: a limited joint gives every representative of its angle, plus or
%   minus whole turns, that lies within its range. Q0 may be [].
%   [Q, ERR] = ARMIK(...) returns as well, for each column, its residual:
%   the largest absolute difference between ARMPOSE(Q(:,k)) and T over
%   the 12 entries read.
%
%   Inputs
%     T   4-by-4 real double matrix, as ARMPOSE returns it: T(1:3,1:3) the
%         rotation, T(1:3,4) the position, T(4,:) exactly [0 0 0 1] (so a
%         transposed pose T' is refused). The rotation must be one to
%         within max |R'R - I| <= 1e-5 and det R positive: a rotation
%         typed to 6 decimals (off by up to about 3e-6) is accepted. One
%         off by more than 1e-13 is solved at the nearest proper pose (the
%         same position, the rotation nearest R), and ERR, measured
%         against the T given, shows how far T is from it.
%     Q0  (optional) real double vector of six finite joint angles in
%         radians, a column or a row, e.g. the arm's current ones; [] is
%         the same as no Q0.
%     LIM (optional) 6-by-2 real double matrix, [lower upper] of joint k
%         in row k, in radians. A row [-Inf Inf] leaves that joint
%         unlimited, as without LIM. A limited row has both bounds finite,
%         lower <= upper, within 1e4 rad of 0, and spans at most 4*pi
%         (two turns), so that each solution has at most 3 representatives
%         per limited joint.
%   Nothing else is an input: a fourth argument (options) is refused, not
%   ignored.
%
%   Outputs
%     Q    6-by-K double, one solution per column, joint 1 in row 1, in
%          radians. No two columns lie within 1e-6 of each other in every
%          joint (up to whole turns). A pose out of reach gives a 6-by-0 Q,
%          and no error.
%            Without Q0: every angle in (-pi, pi]; columns in ascending
%            Q(1,:), then Q(2,:), and so on.
%            With Q0: every angle the one of its turns nearest Q0(k);
%            columns by Euclidean distance from Q0, nearest first.
%            (Beyond about 1e4 rad the doubles near Q0 are too coarse for
%            the 1e-12 bound; such a column keeps its angles in (-pi, pi].)
%            With LIM: an unlimited joint as above; a limited joint takes,
%            one column each, every angle q(k) + 2*pi*m within
%            [LIM(k,1), LIM(k,2)], bounds included, so that one solution
%            may give several columns and K may exceed 16 (at most 16*3^6);
%            no column lies outside LIM, and a pose whose solutions all do
%            gives a 6-by-0 Q. The order is the same: nearest Q0 first, or
%            ascending Q(1,:), Q(2,:), ... without Q0.
%          The same T (and Q0) gives the same bits, call after call.
%     ERR  1-by-K double, measured against T as given. ERR(k) is at most
%          1e-12 for every column where R is a rotation to 1e-13 (as
%          ARMPOSE writes it); otherwise each column is within 1e-12 of
%          the nearest proper pose, and ERR about how far T is from it.
%          Made only when a second output is asked for.
%
%   Merging, singular poses and free joints
%     Every solution is returned, at every pose: special angles, folds,
%     the edges of the wrist's and the elbow's ranges included.
%     Near a singular pose solutions coalesce: candidates within 1e-6 rad
%     of each other in every joint (modulo 2*pi) are one solution, and the
%     one with the smaller err is kept. At a singular pose the solutions
%     that meet there form a thin valley: columns within 1e-4 of each
%     other joined by a straight path of points within 1e-14 of T are one
%     solution, returned once, on the singular configuration (where
%     det J changes sign) as closely as T fixes it. ARMIK(ARMPOSE(zeros(6,1)))
%     gives 2 columns, one within 1e-9 of zeros(6,1).
%     Where the point in which axes 5 and 6 meet lies within 1e-9 of the
%     axis of joint 1 and the approach T(1:3,3) is vertical to within 1e-9
%     (its x and y parts), joint 1 is free: a continuum of solutions.
%     Each such family is returned once, with Q(1,:) = Q0(1), or 0 without
%     Q0, and the other joints solved for it; every solution off the
%     family (on the other branches) is returned as well. Beyond 1e-9 the
%     pose has finitely many solutions, and all are returned.
%
%   Errors
%   Every input is checked before anything is computed, T before Q0
%   before LIM; a failed call assigns no output. Each refusal has an identifier, and its
%   message names the argument, what it must be and what it is:
%     armkin:armik:notEnoughInputs
%         armik: T is missing: armik needs a 4-by-4 pose T, e.g. armik(armpose(q)).
%     armkin:armik:tooManyInputs
%         armik: 4 inputs given: armik takes T and, optionally, q0 and lim.
%     armkin:armik:badClass   (single, integer, logical, char, cell,
%                              struct, complex or sparse)
%         armik: T must be a 4-by-4 real double matrix with last row
%         [0 0 0 1]; T is single.
%     armkin:armik:badSize
%         armik: T must be ...; T is 3-by-3.
%         armik: q0 must be a real double vector of 6 joint angles, or [];
%         q0 is 6-by-2.
%         armik: lim must be a 6-by-2 real double matrix [lower upper] in
%         radians; lim is 6-by-3.
%     armkin:armik:badLastRow
%         armik: T must be ...; T(4,:) is [0.468 -0.0627 0.796 1].
%     armkin:armik:nonFinite
%         armik: T(2,3) is NaN: every entry of T(1:3,1:4) must be finite.
%         armik: q0(4) is Inf: the joint angles q0(1:6) must be finite.
%     armkin:armik:notRotation
%         armik: T(1:3,1:3) is not a rotation: max |R'R - I| is 0.0123,
%         more than 1e-05; orthonormalize it first, e.g.
%         [U,~,V] = svd(R); R = U*V'.
%         armik: T(1:3,1:3) is not a rotation: det R is -1, not positive.
%     armkin:armik:badLimits
%         armik: lim(3,:) is [NaN 2]: a bound is NaN; each bound is a
%         number, or a row [-Inf Inf].
%         armik: lim(3,:) is [1 -1]: lower is above upper.
%         armik: lim(3,:) is [0 Inf], half-infinite: a joint is either
%         limited on both sides or [-Inf Inf].
%         armik: lim(3,:) is [1e+04 2e+04]: a bound lies beyond 1e4 rad.
%         armik: lim(3,:) is [-7 7.1]: it spans 14.1 rad, more than 4*pi
%         (12.6): at most two turns per limited joint.
%   Memory running out fails with the host's own message.
%
%   Example: a round trip
%      q = [0.1; -0.4; 0.3; 0.2; 0.5; -0.6];
%      T = armpose(q);
%      [Q, err] = armik(T);
%      % q is one of the columns, up to whole turns of each angle:
%      d = mod(Q - repmat(q, 1, size(Q, 2)) + pi, 2*pi) - pi;
%      found = any(max(abs(d), [], 1) <= 1e-9)
%      % every column reaches T:
%      worst = max(err)
%      % from the current angles, the nearest solution comes first:
%      Q = armik(T, q);
%      Q(:, 1) - q
%      % joint 6 over two turns, the others unlimited: its representatives
%      lim = [-Inf Inf; -Inf Inf; -Inf Inf; -Inf Inf; -Inf Inf; -2*pi 2*pi];
%      Q = armik(T, [], lim);
%      size(Q, 2)     % twice the number of solutions
%
%   ARMIK is M-code over its compiled core, ARMIK_CORE, in the private
%   folder beside it, which checks the inputs before it computes; ARMIK
%   names the class or size of an input the core refuses. README.md (in this folder
%   in MATLAB; in Octave in the package folder that `pkg list armkin`
%   shows) has the arm's geometry and the known limits.
%
%   See also ARMIKPATH, ARMPOSE, ARMVELMAP, ARMKIN_SELFTEST.

% The core checks every input before it computes, and refuses in armik's
% words; where it refuses a class or a size, which a MEX file cannot see,
% refuse() names them. No check runs twice on the way to an answer.
try
    if nargin == 1
        if nargout < 2
            Q = armik_core(T);
        else
            [Q, err] = armik_core(T);
        end
    elseif nargin == 2
        if nargout < 2
            Q = armik_core(T, q0);
        else
            [Q, err] = armik_core(T, q0);
        end
    elseif nargin == 3
        if nargout < 2
            Q = armik_core(T, q0, lim);
        else
            [Q, err] = armik_core(T, q0, lim);
        end
    elseif nargin > 3  % refused by the core, as armik() is
        Q = armik_core(T, q0, lim, varargin{:});
    else
        Q = armik_core();
    end
catch failure
    if strcmp(failure.identifier, 'armkin:armik:badClass') || strcmp(failure.identifier, 'armkin:armik:badSize')
        if strncmp(failure.message, 'armik: T ', 9)
            refuse('T', T);
        elseif strncmp(failure.message, 'armik: q0 ', 10)
            refuse('q0', q0);
        end
        refuse('lim', lim);
    end
    rethrow(failure);
end
end

function refuse(name, value)
% Raises the refusal of T, q0 or lim, VALUE, whose class or size the core
% refused: what it must be, then what it is.
if strcmp(name, 'T')
    form = 'T must be a 4-by-4 real double matrix with last row [0 0 0 1]';
elseif strcmp(name, 'q0')
    form = 'q0 must be a real double vector of 6 joint angles, or []';
else
    form = 'lim must be a 6-by-2 real double matrix [lower upper] in radians';
end
if ~isa(value, 'double')
    error('armkin:armik:badClass', 'armik: %s; %s is %s.', form, name, class(value));
elseif ~isreal(value)
    error('armkin:armik:badClass', 'armik: %s; %s is complex.', form, name);
elseif issparse(value)
    error('armkin:armik:badClass', 'armik: %s; %s is sparse.', form, name);
end
dims = sprintf('%d-by-', size(value));
error('armkin:armik:badSize', 'armik: %s; %s is %s.', form, name, dims(1:end - 4));
end

%!shared T
%! T = armpose([0.1; -0.4; 0.3; 0.2; 0.5; -0.6]);
%!assert (size (armik (T), 1), 6)
%!assert (armik (T, []), armik (T))
%!assert (armik (T, [0.1 -0.4 0.3 0.2 0.5 -0.6])(:, 1), [0.1; -0.4; 0.3; 0.2; 0.5; -0.6], 1e-9)
%!error <T\(4,:\) is \[0.468 -0.0627 0.796 1\]> armik (T')
%!assert (armik (T, [], repmat ([-Inf Inf], 6, 1)), armik (T))
%!test
%! Q = armik (T, [], [repmat([-Inf Inf], 5, 1); -2*pi 2*pi]);
%! assert (size (Q, 2), 2 * size (armik (T), 2))
%! assert (all (abs (Q(6, :)) <= 2*pi))
%!error <4 inputs given: armik takes T and, optionally, q0 and lim> armik (T, zeros (6, 1), -pi * ones (6, 1), pi * ones (6, 1))
%!error <lim is 6-by-3> armik (T, [], zeros (6, 3))
%!error <lim\(3,:\) is \[1 -1\]: lower is above upper> armik (T, [], [zeros(2, 2); 1 -1; zeros(3, 2)])
%!error <T is 3-by-3> armik (eye (3))
%!error <T is single> armik (single (T))
%!error <q0 is 6-by-2> armik (T, zeros (6, 2))
