function octave_path_study(oct_dir, paths, poses)
% OCTAVE_PATH_STUDY(OCT_DIR, PATHS, POSES): how much the choice over every
% solution lowers the largest joint move along a path. PATHS straight-line
% paths of POSES poses between the poses of random angles (the orientation
% on the shortest arc), solved from the first angles two ways: taking at
% each pose the solution nearest the previous one (armik(T, previous[,
% lim])), and armikpath; unlimited, then with every joint within +-2.6 rad
% (the random angles drawn within those). Paths where either leaves a pose
% unsolved are counted apart. Prints the mean largest move of each and how
% often armikpath's is lower (it is never higher).
%
%   octave-cli --eval "addpath('bench'); octave_path_study('build/linux/octave/oct', 300, 100)"
addpath(oct_dir);
rand('seed', 22); randn('seed', 22);
lims = {[], repmat([-2.6 2.6], 6, 1)};
for li = 1:2
  lim = lims{li};
  greedy = []; best = []; big = 0; lost = 0; solved = 0;
  for p = 1:paths
    qa = (rand(6, 1) * 2 - 1) * pi; qb = (rand(6, 1) * 2 - 1) * pi;
    if ~isempty(lim), qa = qa * 2.6 / pi; qb = qb * 2.6 / pi; end
    Ta = armpose(qa); Tb = armpose(qb);
    T = zeros(4, 4, poses);
    for k = 1:poses
      s = (k - 1) / (poses - 1);
      T(:, :, k) = [slerp_rot(Ta(1:3, 1:3), Tb(1:3, 1:3), s), (1 - s) * Ta(1:3, 4) + s * Tb(1:3, 4); 0 0 0 1];
    end
    % greedy: nearest solution to the previous column, from qa
    prev = qa; worst = 0; ok = true;
    for k = 1:poses
      if isempty(lim), Q = armik(T(:, :, k), prev); else, Q = armik(T(:, :, k), prev, lim); end
      if isempty(Q), ok = false; break; end
      d = Q(:, 1) - prev;
      if isempty(lim), d = mod(d + pi, 2 * pi) - pi; end
      worst = max(worst, max(abs(d))); prev = Q(:, 1);
    end
    if isempty(lim), [Qp, e, st] = armikpath(T, qa); else, [Qp, e, st] = armikpath(T, qa, lim); end
    if ~ok || any(isnan(st)), lost = lost + 1; continue; end
    solved = solved + 1;
    greedy(end + 1) = worst; best(end + 1) = max(st);
  end
  printf('%s: %d paths solved whole (%d with a gap left out); largest move per path: nearest-solution %.3f rad, armikpath %.3f rad (%+.0f%%); armikpath lower on %d, never higher: %d\n', ...
         ifelse_(isempty(lim), 'unlimited', 'limits +-2.6'), solved, lost, mean(greedy), mean(best), ...
         100 * (mean(best) / mean(greedy) - 1), sum(best < greedy - 1e-12), all(best <= greedy + 1e-12));
end
end

function s = ifelse_(c, a, b)
if c, s = a; else, s = b; end
end

function R = slerp_rot(Ra, Rb, s)
% Rotation on the shortest arc from Ra to Rb, fraction s.
Rr = Ra' * Rb;
c = max(-1, min(1, (trace(Rr) - 1) / 2));
ang = acos(c);
if ang < 1e-12, R = Ra; return; end
if pi - ang < 1e-9
  [V, D] = eig((Rr + eye(3)) / 2); [~, i] = max(diag(D)); ax = V(:, i);
else
  ax = [Rr(3,2) - Rr(2,3); Rr(1,3) - Rr(3,1); Rr(2,1) - Rr(1,2)] / (2 * sin(ang));
end
K = [0 -ax(3) ax(2); ax(3) 0 -ax(1); -ax(2) ax(1) 0];
a = s * ang;
R = Ra * (eye(3) + sin(a) * K + (1 - cos(a)) * K * K);
[U, ~, V] = svd(R); R = U * V';
if det(R) < 0, R = U * diag([1 1 -1]) * V'; end
end
