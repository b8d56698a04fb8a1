%ARMIK  Every set of joint angles that puts the arm's end effector at a pose.
%   Q = ARMIK(T) returns, one per column of the 6-by-K matrix Q, every set
%   of joint angles q for which ARMPOSE(q) is the pose T: K is 0 to 16.
%   Q = ARMIK(T, Q0) returns the same solutions, each written as the turn
%   of every angle nearest Q0 and ordered from nearest Q0.
%   [Q, ERR] = ARMIK(...) returns as well, for each column, its residual:
%   the largest absolute difference between ARMPOSE(Q(:,k)) and T over
%   the 12 entries read.
%
%   Inputs
%     T   real double matrix with at least 3 rows and 4 columns, as ARMPOSE
%         returns it: T(1:3,1:3) the rotation, T(1:3,4) the position.
%         Nothing else is read (T(4,:) neither). The rotation must be one
%         to within 1e-5 (max |R'R - I|) with det R positive: a rotation
%         typed to 6 decimals (off by up to about 3e-6) is accepted. One
%         off by more than 1e-13 is solved at the nearest proper pose (the
%         same position, the rotation nearest R), and ERR shows how far
%         T itself is from it.
%     Q0  (optional) real double matrix whose first column holds, in rows
%         1 to 6, six finite joint angles in radians, e.g. the arm's
%         current ones. Further rows, columns and arguments are not read.
%
%   Outputs
%     Q    6-by-K double, one solution per column, joint 1 in row 1, in
%          radians. No two columns lie within 1e-6 of each other in every
%          joint (up to whole turns). A pose out of reach gives a 6-by-0 Q,
%          and no error.
%            Without Q0: every angle in (-pi, pi]; columns in ascending
%            Q(1,:), then Q(2,:), and so on.
%            With Q0: every angle the one of its turns nearest Q0(k);
%            columns by Euclidean distance from Q0(1:6), nearest first.
%            (Beyond about 1e4 rad the doubles near Q0 are too coarse for
%            the 1e-12 bound; such a column keeps its angles in (-pi, pi].)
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
%   A failed call assigns no output. A pose or Q0 that is refused raises
%   an error with an identifier; the message says what is wrong and by how
%   much:
%     armkin:armik:nonFinite
%         T(2,3) is NaN: every entry of T(1:3,1:4) must be finite.
%         q0(4) is Inf: the joint angles q0(1:6) must be finite.
%     armkin:armik:notRotation
%         T(1:3,1:3) is not a rotation: max |R'R - I| is 0.0123, more than 1e-05; orthonormalize it first, e.g. [U, ~, V] = svd(R); R = U*V'.
%         T(1:3,1:3) is not a rotation: det R is -1, not positive.
%   T is checked before Q0, and both only once they are read in full. An
%   input that cannot be read fails as ARMPOSE fails, with an empty
%   identifier and one of these messages:
%     ArgumentList index out of range.
%         ARMIK was called with no input argument, or the host gave it
%         no output to fill.
%     Can't convert the Array to this TypedArray
%         T or Q0 is not a real, full double array: single, integer,
%         logical, char, string, cell, struct, complex or sparse.
%     Array index is invalid.
%     Can't index into an empty array.
%     Not enough indices provided.
%         T has fewer than 3 rows or 4 columns, Q0 no sixth row in its
%         first column, either is empty or has more than two dimensions.
%         Which text a case gives is up to MATLAB's data library.
%     Not enough memory available to support the request.
%     std::bad_alloc
%         Memory ran out.
%     This feature requires R2018a
%         The host's data library lacks an operation ARMIK needs.
%   Any other failure reported by the host's data library arrives with
%   that library's own message, for example "System Error.".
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
%
%   See also ARMPOSE.
