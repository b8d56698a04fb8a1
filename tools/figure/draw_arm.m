% draw_arm.m — the README's picture of the arm, drawn by armplot in
% octave-cli without a display (the gnuplot toolkit, an invisible figure):
%
%   octave-cli --norc --quiet --eval "addpath('<the package's files>', 'tools/figure'); draw_arm('docs/arm.png')"
%
% The arm at the zero pose and at a sample pose, side by side in the same
% box so that the two compare, with a legend of what armplot draws.
function draw_arm(out)
  warning('off', 'Octave:gnuplot-graphics');
  poses = {zeros(6, 1), [0.6; -0.5; 0.7; 0.8; -1.0; 0.5]};
  titles = {'zero pose, q = 0', 'sample pose, q = [0.6 -0.5 0.7 0.8 -1.0 0.5] rad'};
  f = figure('visible', 'off', 'Color', 'w', 'PaperUnits', 'inches', 'PaperPosition', [0 0 16 9]);
  for k = 1:2
    ax = axes('Parent', f, 'Position', [0.03 + 0.5 * (k - 1), 0.04, 0.44, 0.86]);
    h = armplot(ax, poses{k}, 'Labels', 'on', 'Limits', 'auto');
    if k == 2
      % The legend where the bent arm leaves room.
      legend(ax, [h.links; h.joints(1); h.frames(4:6)], {'links', 'joint axes', 'x', 'y', 'z'}, ...
             'Location', 'northwest');
    end
    set(ax, 'XLim', [-0.45 0.45], 'YLim', [-0.45 0.45], 'ZLim', [0 1.15], 'DataAspectRatio', [1 1 1], ...
            'FontSize', 10);
    view(ax, [-35 20]);
    title(ax, titles{k}, 'FontSize', 12);
  end
  print(f, '-dpngcairo', out);
  close(f);
end
