function ok = armkin_selftest(pose, velmap, ik, frames)
%ARMKIN_SELFTEST  Check that ARMPOSE, ARMVELMAP, ARMIK and ARMFRAMES work in this installation.
%   OK = ARMKIN_SELFTEST runs a set of checks on ARMPOSE, ARMVELMAP, ARMIK
%   and ARMFRAMES, prints one line per check and a count, and returns true
%   when every check passes. Run it once after installing, in MATLAB or in
%   GNU Octave; it needs nothing but the four functions. Where ARMIK or
%   ARMFRAMES is not installed, its checks are skipped, and a line says so. First it looks
%   at what each name reaches: where a file hides an installed function
%   (`which armpose` finds a help file in the current folder, say), it
%   names that file and runs no check.
%
%   OK = ARMKIN_SELFTEST(POSE, VELMAP) checks the function handles POSE
%   and VELMAP in their place; OK = ARMKIN_SELFTEST(POSE, VELMAP, IK)
%   checks IK in place of ARMIK as well ([] skips its checks), and
%   OK = ARMKIN_SELFTEST(POSE, VELMAP, IK, FRAMES) FRAMES in place of
%   ARMFRAMES ([] skips its checks; without it, ARMFRAMES is checked
%   where it is installed).
%
%   Checks
%     - armpose(zeros(6,1)) and armvelmap(zeros(6,1)), bit for bit: with
%       every angle zero each entry is fixed on every platform.
%     - For a set of angles: the fixed entries (T(4,:) is [0 0 0 1], six
%       entries of J are zero and J(6,1) is 1); the entries the two
%       results share, bit for bit (J(2,1) is T(1,4), J(4:6,6) is
%       T(1:3,3), J(1,1) is -T(2,4), J(4:5,3) is -J(4:5,2)); q6 not
%       changing J; an orthonormal rotation with determinant 1.
%     - Agreement with the arm's Denavit-Hartenberg chain (see README.md),
%       to 1e-12, and of J with central differences of the pose, to 1e-7.
%     - The refusals: no input gives the error "ArgumentList index out of
%       range." and a single input "Can't convert the Array to this
%       TypedArray", both with an empty identifier.
%     - ARMIK, at the poses of those angles where |det J| >= 1e-4: every
%       column is a solution (the pose of each column within 1e-12 of T,
%       and err as large as that difference, to 1e-15), angles in
%       (-pi, pi] in ascending order, and the angles themselves among the
%       columns to 1e-9; with q0, the nearest column first and each angle
%       within pi of q0; a pose with 16 solutions gives 16 columns, a pose
%       out of reach a 6-by-0 Q and 1-by-0 err; with joint 6 limited to
%       two turns, twice the columns, each within them and a solution; no
%       input, a pose that is not a rotation, a q0 of NaN, a transposed
%       pose and a fourth input are refused, each with its identifier.
%     - ARMFRAMES, for the same angles: 4-by-4-by-7, page 1 eye(4), page 7
%       POSE(q) and the z axis of page k column k of J(4:6,:), bit for
%       bit; no input and a single q refused, each with its identifier.
%   Angles other than zero are compared to a tolerance only: the last bit
%   of a sine or cosine may differ between platforms.
%
%   Example
%      armkin_selftest
%
%   See also ARMPOSE, ARMVELMAP, ARMIK, ARMFRAMES.

if nargin < 1
    pose = @armpose;
end
if nargin < 2
    velmap = @armvelmap;
end
if nargin < 3
    ik = [];
    if exist('armik') ~= 0 %#ok<EXIST>
        ik = @armik;
    end
end
if nargin < 4
    frames = [];
    if exist('armframes') ~= 0 %#ok<EXIST>
        frames = @armframes;
    end
end

fprintf('armkin self-test\n');
if nargin == 0
    % What the names reach: a file that hides an installed function (a
    % help file of the MATLAB folder in the current folder, say) fails
    % every check for a reason no check would name.
    hidden = hiddenFunctions();
    if ~isempty(hidden)
        fprintf('%s', hidden);
        fprintf('0 checks run: the functions above are not the installed ones\n');
        ok = false;
        return
    end
end

T0 = [1 -0 0 0.057; 0 1 -0 -0.009999999999999998; 0 0 1 1.0032999999999999; 0 0 0 1];
J0 = [0.009999999999999998 -0.76 0.48 0 0 0; 0.057 -0 0 0.057 -0.235 0;
      0 0.057 -0.057 -0 0 0; 0 0 -0 -0 1 0; 0 -1 1 -0 0 -0; 1 0 0 1 0 1];

% Angles of every kind: a sample pose, q2 = q3, the wrist singularity
% (q5 = 0), and scattered angles over several turns.
angles = [0.1 -0.4 0.3 0.2 0.5 -0.6; 0.7 0.25 0.25 -1.1 0.9 2.2; 0.3 -0.2 0.6 1.3 0 -0.8];
for k = 1:9
    angles(end + 1, :) = 4 * sin(1.37 * k * (1:6) + k); %#ok<AGROW>
end
huge = [1e6 -1e6 3e5 1e6 -2e6 1e6];

results = false(1, 0);
results(end + 1) = check('armpose(zeros(6,1)) bit for bit', @() sameBits(pose(zeros(6, 1)), T0));
results(end + 1) = check('armvelmap(zeros(6,1)) bit for bit', @() sameBits(velmap(zeros(6, 1)), J0));
results(end + 1) = check('fixed entries of T and J', @() forAll([angles; huge; NaN 0 Inf 0 -Inf 0], @fixedEntries, pose, velmap));
results(end + 1) = check('entries T and J share, bit for bit', @() forAll([angles; huge], @sharedEntries, pose, velmap));
results(end + 1) = check('q6 does not change J', @() forAll([angles; huge], @q6Unseen, pose, velmap));
results(end + 1) = check('rotation orthonormal, determinant 1', @() forAll(angles, @orthonormal, pose, velmap));
results(end + 1) = check('T and J agree with the Denavit-Hartenberg chain', @() forAll(angles, @dhChain, pose, velmap));
results(end + 1) = check('J agrees with central differences of T', @() forAll(angles, @centralDifferences, pose, velmap));
results(end + 1) = check('armpose() refused', @() refuses(pose, {}, 'ArgumentList index out of range.'));
results(end + 1) = check('armvelmap() refused', @() refuses(velmap, {}, 'ArgumentList index out of range.'));
results(end + 1) = check('armpose(single(...)) refused', ...
    @() refuses(pose, {single(zeros(6, 1))}, 'Can''t convert the Array to this TypedArray'));
results(end + 1) = check('armvelmap(single(...)) refused', ...
    @() refuses(velmap, {single(zeros(6, 1))}, 'Can''t convert the Array to this TypedArray'));

if isempty(ik)
    fprintf('  skip  armik checks: no armik in this installation\n');
else
    % The poses of the angles above, away from singular poses, where each
    % solution is found to 1e-9.
    regular = false(size(angles, 1), 1);
    for k = 1:size(angles, 1)
        regular(k) = abs(det(velmap(angles(k, :)'))) >= 1e-4;
    end
    roundTrip = angles(regular, :);
    qStar = [-1.00457; -2.74036; -2.66662; 2.43163; -3.14105; 1.69599];
    results(end + 1) = check('armik(armpose(q)) holds q, every column a solution', ...
        @() forAllPoses(roundTrip, @roundTrips, pose, ik));
    results(end + 1) = check('armik(armpose(q), q0): nearest q0 first', ...
        @() forAllPoses(roundTrip, @nearestFirst, pose, ik));
    results(end + 1) = check('a pose with 16 solutions gives 16', @() size(ik(pose(qStar)), 2) == 16);
    results(end + 1) = check('armik(T, [], lim): joint 6 over two turns doubles the columns, all within', ...
        @() withinLimits(pose(roundTrip(1, :)'), ik, pose));
    results(end + 1) = check('a pose out of reach gives 6-by-0 and 1-by-0', @() outOfReach(ik));
    results(end + 1) = check('armik() refused', @() refuses(ik, {}, '', 'armkin:armik:notEnoughInputs'));
    results(end + 1) = check('armik(T'') refused: T(4,:) must be [0 0 0 1]', ...
        @() refuses(ik, {pose(angles(1, :)')'}, '', 'armkin:armik:badLastRow'));
    results(end + 1) = check('armik(T, q0, lo, hi) refused', ...
        @() refuses(ik, {pose(zeros(6, 1)), zeros(6, 1), -ones(6, 1), ones(6, 1)}, '', 'armkin:armik:tooManyInputs'));
    results(end + 1) = check('armik of a non-rotation refused', ...
        @() refuses(ik, {[2 * eye(3) zeros(3, 1); 0 0 0 1]}, '', 'armkin:armik:notRotation'));
    results(end + 1) = check('armik with a q0 of NaN refused', ...
        @() refuses(ik, {pose(zeros(6, 1)), NaN(6, 1)}, '', 'armkin:armik:nonFinite'));
end

if isempty(frames)
    fprintf('  skip  armframes checks: no armframes in this installation\n');
else
    results(end + 1) = check('armframes(q): page 7 is T, page k''s z axis J(4:6,k), bit for bit', ...
        @() forAll([angles; huge], @(q, T, J, p, v) linkFrames(frames(q), T, J), pose, velmap));
    results(end + 1) = check('armframes() refused', @() refuses(frames, {}, '', 'armkin:armframes:notEnoughInputs'));
    results(end + 1) = check('armframes(single(...)) refused', ...
        @() refuses(frames, {single(zeros(6, 1))}, '', 'armkin:armframes:badClass'));
end

fprintf('%d of %d checks passed\n', sum(results), numel(results));
ok = all(results);
end

function report = hiddenFunctions()
% One line for each of armpose, armvelmap and armik that is not what an
% installation gives ('' when all are): armpose and armvelmap must be
% compiled functions, armik an M file with its compiled core in private/
% beside it.
report = '';
inOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if inOctave
    coreFile = 'armik_core.oct';
else
    coreFile = ['armik_core.' mexext];
end
names = {'armpose', 'armvelmap', 'armik'};
for k = 1:numel(names)
    name = names{k};
    where = which(name);
    kind = exist(name); %#ok<EXIST>
    why = '';
    if kind == 0
        if ~strcmp(name, 'armik')  % without armik, its checks are skipped
            why = sprintf('%s is not on the path', name);
        end
    elseif ~strcmp(name, 'armik') && kind ~= 3
        why = sprintf(['`which %s` finds %s, a file that is not the compiled function: it hides ' ...
            'the installed %s. Run from another folder, or remove that folder from the path'], name, where, name);
    elseif strcmp(name, 'armik') && exist(fullfile(fileparts(where), 'private', coreFile), 'file') == 0
        why = sprintf(['`which armik` finds %s, which has no private/%s beside it: it hides the ' ...
            'installed armik, or this copy lacks its core. Run from another folder, or remove that folder from the path'], ...
            where, coreFile);
    end
    if ~isempty(why)
        report = [report sprintf('  FAIL  %s\n', why)]; %#ok<AGROW>
    end
end
end

function passed = check(name, test)
% Runs one check; an error inside it is a failure, with its message shown.
why = '';
try
    passed = test();
catch err
    passed = false;
    why = ['  (' err.message ')'];
end
if passed
    fprintf('  ok    %s\n', name);
else
    fprintf('  FAIL  %s%s\n', name, why);
end
end

function same = sameBits(a, b)
same = isequal(size(a), size(b)) && isa(a, 'double') && ...
    isequal(typecast(a(:), 'uint64'), typecast(b(:), 'uint64'));
end

function passed = forAll(angles, property, pose, velmap)
passed = true;
for k = 1:size(angles, 1)
    q = angles(k, :)';
    passed = passed && property(q, pose(q), velmap(q), pose, velmap);
end
end

function passed = forAllPoses(angles, property, pose, ik)
% PROPERTY(q, armpose(q), IK, POSE) for each row q of ANGLES.
passed = true;
for k = 1:size(angles, 1)
    q = angles(k, :)';
    passed = passed && property(q, pose(q), ik, pose);
end
end

function passed = fixedEntries(q, T, J, pose, velmap) %#ok<INUSL,INUSD>
passed = isequal(size(T), [4 4]) && isequal(size(J), [6 6]) && ...
    sameBits(T(4, :), [0 0 0 1]) && ...
    sameBits([J(1:3, 6); J(3:5, 1); J(6, 2:3)'], zeros(8, 1)) && sameBits(J(6, 1), 1);
end

function passed = sharedEntries(q, T, J, pose, velmap) %#ok<INUSL,INUSD>
passed = sameBits(J(2, 1), T(1, 4)) && sameBits(J(4:6, 6), T(1:3, 3)) && ...
    J(1, 1) == -T(2, 4) && sameBits(J(4:5, 3), -J(4:5, 2));
end

function passed = q6Unseen(q, T, J, pose, velmap) %#ok<INUSL>
passed = true;
for q6 = [q(6) + 2.5, NaN, Inf]
    moved = q;
    moved(6) = q6;
    passed = passed && sameBits(velmap(moved), J);
end
end

function passed = orthonormal(q, T, J, pose, velmap) %#ok<INUSL,INUSD>
R = T(1:3, 1:3);
passed = max(max(abs(R' * R - eye(3)))) < 1e-13 && abs(det(R) - 1) < 1e-13;
end

function passed = dhChain(q, T, J, pose, velmap) %#ok<INUSD>
% Link k: Rot_z(theta_k) Trans_z(d_k) Trans_x(a_k) Rot_x(alpha_k).
dh = [q(1) 0.2433 0 pi/2; q(2)+pi/2 0.03 0.28 pi; q(3)+pi/2 0.02 0 pi/2;
      q(4)+pi/2 0.245 0 pi/2; q(5) 0.057 0 -pi/2; q(6)-pi/2 0.235 0 0];
F = eye(4);
zAxes = zeros(3, 6);
origins = zeros(3, 6);
for k = 1:6
    zAxes(:, k) = F(1:3, 3);
    origins(:, k) = F(1:3, 4);
    t = dh(k, 1); d = dh(k, 2); a = dh(k, 3); al = dh(k, 4);
    F = F * [cos(t) -sin(t)*cos(al)  sin(t)*sin(al) a*cos(t);
             sin(t)  cos(t)*cos(al) -cos(t)*sin(al) a*sin(t);
             0       sin(al)         cos(al)        d;
             0       0               0              1];
end
D = zeros(6, 6);
for k = 1:6
    D(:, k) = [cross(zAxes(:, k), F(1:3, 4) - origins(:, k)); zAxes(:, k)];
end
passed = max(abs(T(:) - F(:))) < 1e-12 && max(abs(J(:) - D(:))) < 1e-12;
end

function passed = centralDifferences(q, T, J, pose, velmap) %#ok<INUSD>
h = 1e-6;
passed = true;
for k = 1:6
    step = zeros(6, 1);
    step(k) = h;
    dT = (pose(q + step) - pose(q - step)) / (2 * h);
    % Linear velocity: the derivative of the position; angular velocity:
    % the skew-symmetric dR*R' holds it.
    S = dT(1:3, 1:3) * T(1:3, 1:3)';
    column = [dT(1:3, 4); S(3, 2); S(1, 3); S(2, 1)];
    passed = passed && max(abs(J(:, k) - column)) < 1e-7;
end
end

function passed = refuses(f, arguments, message, identifier)
% The call must fail with MESSAGE (a host may put "name: " before it)
% and an empty identifier; or, given IDENTIFIER, with that identifier and
% any message.
if nargin < 4
    identifier = '';
end
passed = false;
try
    f(arguments{:});
catch err
    text = err.message;
    tail = [': ' message];
    passed = strcmp(err.identifier, identifier) && (~isempty(identifier) || strcmp(text, message) || ...
        (numel(text) > numel(tail) && strcmp(text(end - numel(tail) + 1:end), tail)));
end
end

function d = turnDifference(a, b)
% a - b brought into [-pi, pi).
d = mod(a - b + pi, 2 * pi) - pi;
end

function passed = solutions(T, Q, err, pose)
% Every column of Q a solution of T, err its own difference from T.
passed = size(Q, 1) == 6 && isequal(size(err), [1 size(Q, 2)]) && all(err <= 1e-12);
for k = 1:size(Q, 2)
    P = pose(Q(:, k));
    difference = max(max(abs(P(1:3, :) - T(1:3, :))));
    passed = passed && difference <= 1e-12 && abs(difference - err(k)) <= 1e-15;
end
end

function passed = withinLimits(T, ik, pose)
% Joint 6 within [-2*pi, 2*pi], the others unlimited: each solution (q6 not
% 0) gives two columns, q6 and the turn beside it, every one a solution.
lim = [repmat([-Inf Inf], 5, 1); -2 * pi 2 * pi];
Q = ik(T);
[Qlim, err] = ik(T, [], lim);
passed = all(Q(6, :) ~= 0) && size(Qlim, 2) == 2 * size(Q, 2) && all(abs(Qlim(6, :)) <= 2 * pi) && ...
    solutions(T, Qlim, err, pose);
end

function passed = roundTrips(q, T, ik, pose)
[Q, err] = ik(T);
found = false;
for k = 1:size(Q, 2)
    found = found || max(abs(turnDifference(Q(:, k), q))) <= 1e-9;
end
passed = found && solutions(T, Q, err, pose) && all(all(Q > -pi & Q <= pi)) && ...
    isequal(sortrows(Q')', Q);
end

function passed = nearestFirst(q, T, ik, pose)
q0 = q + 1e-3 * [1; -1; 1; -1; 1; -1] + 4 * pi;  % near q, two turns away
[Q, err] = ik(T, q0);
distance = sqrt(sum((Q - repmat(q0, 1, size(Q, 2))) .^ 2, 1));
passed = size(Q, 2) >= 1 && max(abs(Q(:, 1) - (q + 4 * pi))) <= 1e-9 && ...
    all(all(abs(Q - repmat(q0, 1, size(Q, 2))) <= pi)) && all(diff(distance) >= 0) && ...
    solutions(T, Q, err, pose);
end

function passed = linkFrames(F, T, J)
% F the frames of the angles of the pose T and the Jacobian J.
passed = isequal(size(F), [4 4 7]) && sameBits(F(:, :, 1), eye(4)) && sameBits(F(:, :, 7), T);
for k = 1:6
    passed = passed && sameBits(F(1:3, 3, k), J(4:6, k));
end
end

function passed = outOfReach(ik)
[Q, err] = ik([1 0 0 3; 0 1 0 0; 0 0 1 0.5; 0 0 0 1]);
passed = isequal(size(Q), [6 0]) && isequal(size(err), [1 0]);
end
