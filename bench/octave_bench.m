function ok = octave_bench(oct_dir)
% OK = OCTAVE_BENCH(OCT_DIR): in one Octave session, the time of one call of
% armpose and of armvelmap (the oct-files in OCT_DIR) against eye(4) and
% eye(6), built-in calls that return a matrix of the same size (the
% interpreter's own floor), and of armpose against the same formulas
% written in M-code; and, for information, the time of one armik call, all
% solutions of the pose of the sample angles; and one armikpath call over a
% path of 300 poses against a loop of 300 armik calls on the same poses,
% each from the previous call's first column, as one would solve the path
% without armikpath. Each figure is the least time per call over
% interleaved repetitions. Prints the ratios; OK is true when armpose and
% armvelmap are each within 1.2 times their floor, armpose is at least 30
% times faster than the M-code, and armikpath takes at most as long as the
% loop.
%
%   octave-cli --eval "addpath('bench'); exit(~octave_bench('build/linux/octave/oct'))"
addpath(oct_dir);
q = [0.1; -0.4; 0.3; 0.2; 0.5; -0.6];
mcode = pose_in_mcode(q);
T = armpose(q);
if max(abs(T(:) - mcode(:))) > 1e-15
  error('octave_bench: the M-code pose differs from armpose');
end

% The path: 300 poses on a line from the sample pose, 10 cm along -x and
% 5 cm up, every one reachable.
path = repmat(T, [1 1 300]);
path(1, 4, :) = T(1, 4) - linspace(0, 0.1, 300);
path(3, 4, :) = T(3, 4) + linspace(0, 0.05, 300);

names = {'armpose', 'the same formulas in M-code', 'eye(4)', 'armvelmap', 'eye(6)', 'armik, all solutions', ...
         'armikpath, 300 poses', '300 armik calls in a loop'};
counts = [20000, 1000, 20000, 20000, 20000, 2000, 5, 5];
best = inf(1, numel(names));
for repetition = 1:9
  for k = randperm(numel(names))
    best(k) = min(best(k), time_per_call(k, counts(k), q, T, path));
  end
end

printf('Octave %s, one call, least of 9 interleaved repetitions\n', version());
for k = 1:numel(names)
  printf('  %-30s %8.3f us\n', names{k}, best(k) * 1e6);
end
speedup = best(2) / best(1);
pose_floor = best(1) / best(3);
velmap_floor = best(4) / best(5);
printf('  M-code / armpose     %8.3f  (target >= 30)   %s\n', speedup, verdict(speedup >= 30));
printf('  armpose / eye(4)     %8.3f  (target <= 1.2)  %s\n', pose_floor, verdict(pose_floor <= 1.2));
printf('  armvelmap / eye(6)   %8.3f  (target <= 1.2)  %s\n', velmap_floor, verdict(velmap_floor <= 1.2));
printf('  armik / armpose      %8.1f  (information: %d solutions)\n', best(6) / best(1), columns(armik(T)));
path_loop = best(7) / best(8);
printf('  armikpath / loop     %8.3f  (target <= 1.0)  %s\n', path_loop, verdict(path_loop <= 1.0));
ok = speedup >= 30 && pose_floor <= 1.2 && velmap_floor <= 1.2 && path_loop <= 1.0;
end

function t = time_per_call(which, n, q, T, path)
% Each loop body is the call itself, written out: no function handle call
% is timed with it.
switch which
  case 1
    tic; for i = 1:n, T = armpose(q); end; t = toc / n;
  case 2
    tic; for i = 1:n, T = pose_in_mcode(q); end; t = toc / n;
  case 3
    tic; for i = 1:n, T = eye(4); end; t = toc / n;
  case 4
    tic; for i = 1:n, J = armvelmap(q); end; t = toc / n;
  case 5
    tic; for i = 1:n, J = eye(6); end; t = toc / n;
  case 6
    tic; for i = 1:n, Q = armik(T); end; t = toc / n;
  case 7
    tic; for i = 1:n, Q = armikpath(path, q); end; t = toc / n;
  otherwise
    tic;
    for i = 1:n
      previous = q;
      for k = 1:size(path, 3)
        Q = armik(path(:, :, k), previous);
        previous = Q(:, 1);
      end
    end
    t = toc / n;
end
end

function s = verdict(met)
if met
  s = 'met';
else
  s = 'MISSED';
end
end

function T = pose_in_mcode(q)
% The pose formulas of the kinematics library, term for term.
c1 = cos(q(1)); s1 = sin(q(1)); c2 = cos(q(2)); s2 = sin(q(2));
c4 = cos(q(4)); s4 = sin(q(4)); c5 = cos(q(5)); s5 = sin(q(5));
c6 = cos(q(6)); s6 = sin(q(6));
c23 = cos(q(2) - q(3)); s23 = sin(q(2) - q(3));
c23c1 = c23 * c1; c1s23 = c1 * s23; c5s23 = c5 * s23; s1c5s23 = s1 * c5s23;
c4s23 = c4 * s23; s23x245 = 0.245 * s23;
x1 = c4 * s1 + s4 * c23c1;
x2 = s4 * s1 - c23c1 * c4;
x3 = c5 * x1 + c1s23 * s5;
y1 = c4 * c1 - c23 * s1 * s4;
y2 = c4 * c23 * s1 + s4 * c1;
y3 = c5 * y1 - s1 * s23 * s5;
z1 = c23 * s5 - c5s23 * s4;
T = zeros(4);
T(1, 1) = -s6 * x3 - c6 * x2;
T(1, 2) = s6 * x2 - c6 * x3;
T(1, 3) = x1 * s5 - c1s23 * c5;
T(1, 4) = T(1, 3) * 0.235 - x2 * 0.057 + 0.03 * s1 - 0.02 * s1 - 0.28 * c1 * s2 - s23x245 * c1;
T(2, 1) = s6 * y3 + c6 * y2;
T(2, 2) = y3 * c6 - s6 * y2;
T(2, 3) = -s5 * y1 - s1c5s23;
T(2, 4) = c1 * 0.02 + (y2 * 0.057 - (s1c5s23 + y1 * s5) * 0.235 - 0.03 * c1) - 0.28 * s1 * s2 - s1 * s23x245;
T(3, 1) = s6 * z1 + c6 * c4s23;
T(3, 2) = z1 * c6 - s6 * c4s23;
T(3, 3) = s4 * s23 * s5 + c5 * c23;
T(3, 4) = T(3, 3) * 0.235 + (0.28 * c2 + 0.2433) + 0.245 * c23 + s23 * 0.057 * c4;
T(4, 4) = 1;
end
