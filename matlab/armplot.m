function h = armplot(varargin)
%ARMPLOT  Draw the six-axis arm, or animate it along a path.
%   ARMPLOT(Q) draws the arm at the joint angles Q (six, in radians) in
%   the current axes: the links as one line through the origins of the
%   link frames (ARMFRAMES), the six joint axes as short lines through
%   those origins, and the base and end-effector frames with x red,
%   y green and z blue. Plain line and text objects only.
%
%   ARMPLOT(Q) with Q 6-by-N, one configuration per column, draws the
%   first column, then animates the path: for each further column it
%   moves the same objects (their XData, YData and ZData) and calls
%   DRAWNOW, drawing the end effector's trail as it goes.
%
%   ARMPLOT(AX, Q, ...) draws into the axes AX instead of the current
%   axes. As with PLOT, the axes are cleared first unless HOLD is on;
%   with HOLD on the arm is added to what is there and the axes' view
%   and limits are left alone.
%
%   H = ARMPLOT(...) returns the handles of what was drawn, in a struct:
%     H.links    the line through the seven frame origins
%     H.joints   6-by-1, the line of joint k's axis in H.joints(k)
%     H.frames   6-by-1, the base frame's x, y, z, then the end
%                effector's x, y, z (empty with 'Frames' 'off')
%     H.trail    the end effector's trail (empty for one configuration
%                or with 'Trail' 'off')
%     H.labels   6-by-1 text objects J1 ... J6 (empty unless 'Labels' is
%                'on')
%   Without an output nothing is returned.
%
%   Options, as name-value pairs after Q ('on'/'off' or true/false):
%     'Frames'  'on' (default): draw the base and end-effector frames.
%     'Limits'  'reach' (default): fix the axes' limits to a box that
%               holds the arm in any configuration, equal units on every
%               axis, so that an animation does not rescale; 'auto'
%               leaves the limits to the axes. Not applied with HOLD on.
%     'Trail'   'on' (default): draw the end effector's trail along a
%               path.
%     'Labels'  'off' (default): 'on' names the joint axes J1 ... J6.
%     'Pause'   seconds to wait after each step of an animation
%               (default 0: as fast as it draws).
%
%   Errors
%     armkin:armplot:badClass, armkin:armplot:badSize
%         armplot: Q must be a real double 6-by-N matrix or 6-element vector; Q is 3-by-1.
%     armkin:armplot:badOption
%         armplot: options come as name-value pairs: 'Frames', 'Limits', 'Trail', 'Labels', 'Pause'; got 'Colour'.
%     armkin:armplot:badAxes
%         armplot: AX must be an axes handle.
%
%   It works in MATLAB and in GNU Octave, with a display or without one:
%      f = figure('visible', 'off');
%      armplot([0.6; -0.5; 0.7; 0.8; -1.0; 0.5], 'Labels', 'on');
%      print(f, '-dpng', 'arm.png');
%
%   Example: a move of joints 1 and 2, with its trail
%      Q = [linspace(0, 1.5, 60); linspace(0, -0.8, 60); 0.7 * ones(1, 60); zeros(3, 60)];
%      armplot(Q)
%
%   See also ARMFRAMES, ARMPOSE.
  [ax, Q, options] = armplot_arguments(varargin);
  held = ishold(ax);
  if ~held
    ax = newplot(ax);
  end

  % Lengths of what is drawn on the arm (its own unit, as armpose's).
  axisHalf = 0.08;   % each joint axis this far either side of its origin
  frameLength = 0.1;
  colours = {[0.85 0.1 0.1], [0.1 0.6 0.1], [0.1 0.25 0.9]};  % x, y, z

  F = armframes(Q(:, 1));
  handles.links = line('Parent', ax, 'XData', squeeze(F(1, 4, :)), 'YData', squeeze(F(2, 4, :)), ...
                       'ZData', squeeze(F(3, 4, :)), 'Color', [0.3 0.3 0.3], 'LineWidth', 4, ...
                       'Marker', 'o', 'MarkerSize', 4, 'MarkerFaceColor', [0.3 0.3 0.3]);
  % Handles gather by concatenation onto []: graphics objects in MATLAB,
  % numbers in Octave, and no preallocation that suits only one of them.
  handles.joints = [];
  for k = 1:6
    [x, y, z] = armplot_joint_axis(F, k, axisHalf);
    handles.joints = [handles.joints; line('Parent', ax, 'XData', x, 'YData', y, 'ZData', z, ...
                                           'Color', [0.9 0.55 0.05], 'LineWidth', 2.5)];
  end
  handles.frames = [];
  if options.frames
    for p = [1 7]
      for i = 1:3
        [x, y, z] = armplot_frame_axis(F, p, i, frameLength);
        handles.frames = [handles.frames; line('Parent', ax, 'XData', x, 'YData', y, 'ZData', z, ...
                                               'Color', colours{i}, 'LineWidth', 2.5)];
      end
    end
  end
  handles.labels = [];
  if options.labels
    for k = 1:6
      tip = armplot_label_position(F, k, axisHalf);
      handles.labels = [handles.labels; text(tip(1), tip(2), tip(3), sprintf('J%d', k), 'Parent', ax, ...
                                             'Color', [0.6 0.35 0.0], 'FontSize', 10, ...
                                             'HorizontalAlignment', 'center')];
    end
  end
  handles.trail = [];
  if options.trail && size(Q, 2) > 1
    handles.trail = line('Parent', ax, 'XData', F(1, 4, 7), 'YData', F(2, 4, 7), 'ZData', F(3, 4, 7), ...
                         'Color', [0.55 0.2 0.75], 'LineWidth', 1.5);
  end

  if ~held
    view(ax, 3);
    grid(ax, 'on');
    xlabel(ax, 'x');
    ylabel(ax, 'y');
    zlabel(ax, 'z');
    if options.fixedLimits
      % Every point of the arm lies within the sum of its lengths of the
      % shoulder, (0, 0, 0.2433); the frames and axes reach a little further.
      reach = 0.03 + 0.28 + 0.02 + 0.245 + 0.057 + 0.235 + frameLength;
      set(ax, 'XLim', [-reach reach], 'YLim', [-reach reach], 'ZLim', 0.2433 + [-reach reach], ...
              'DataAspectRatio', [1 1 1]);
    end
  end
  drawnow;

  % The animation: the same objects, moved.
  for n = 2:size(Q, 2)
    F = armframes(Q(:, n));
    set(handles.links, 'XData', squeeze(F(1, 4, :)), 'YData', squeeze(F(2, 4, :)), 'ZData', squeeze(F(3, 4, :)));
    for k = 1:6
      [x, y, z] = armplot_joint_axis(F, k, axisHalf);
      set(handles.joints(k), 'XData', x, 'YData', y, 'ZData', z);
      if options.labels
        set(handles.labels(k), 'Position', armplot_label_position(F, k, axisHalf).');
      end
    end
    if options.frames
      for i = 1:3
        [x, y, z] = armplot_frame_axis(F, 7, i, frameLength);
        set(handles.frames(3 + i), 'XData', x, 'YData', y, 'ZData', z);
      end
    end
    if ~isempty(handles.trail)
      set(handles.trail, 'XData', [get(handles.trail, 'XData'), F(1, 4, 7)], ...
                         'YData', [get(handles.trail, 'YData'), F(2, 4, 7)], ...
                         'ZData', [get(handles.trail, 'ZData'), F(3, 4, 7)]);
    end
    drawnow;
    if options.pause > 0
      pause(options.pause);
    end
  end

  if nargout
    h = handles;
  end
end

% Joint k's axis: its origin on page k, along page k's z axis.
function [x, y, z] = armplot_joint_axis(F, k, half)
  o = F(1:3, 4, k);
  u = F(1:3, 3, k);
  ends = [o - half * u, o + half * u];
  x = ends(1, :);
  y = ends(2, :);
  z = ends(3, :);
end

% Where joint k's name goes: past the end of its axis, and aside along
% page k's x axis, off a link that runs along the axis.
function tip = armplot_label_position(F, k, half)
  tip = F(1:3, 4, k) + 1.3 * half * F(1:3, 3, k) + 0.6 * half * F(1:3, 1, k);
end

% Axis i (1 x, 2 y, 3 z) of page p, from its origin.
function [x, y, z] = armplot_frame_axis(F, p, i, len)
  o = F(1:3, 4, p);
  ends = [o, o + len * F(1:3, i, p)];
  x = ends(1, :);
  y = ends(2, :);
  z = ends(3, :);
end

function [ax, Q, options] = armplot_arguments(args)
  ax = [];
  if ~isempty(args) && isscalar(args{1}) && ~isa(args{1}, 'double')
    % An axes object of MATLAB's is no double; a handle of Octave's is.
    ax = args{1};
    args = args(2:end);
  elseif numel(args) >= 2 && isscalar(args{1}) && isnumeric(args{2}) && ~ischar(args{2})
    ax = args{1};
    args = args(2:end);
  end
  if ~isempty(ax) && ~(ishghandle(ax) && strcmp(get(ax, 'Type'), 'axes'))
    error('armkin:armplot:badAxes', 'armplot: AX must be an axes handle.');
  end
  if isempty(ax)
    ax = gca;
  end
  if isempty(args)
    error('armkin:armplot:badSize', 'armplot: Q is missing: give the joint angles, e.g. armplot(zeros(6,1)).');
  end
  Q = args{1};
  if ~isa(Q, 'double') || ~isreal(Q) || issparse(Q)
    error('armkin:armplot:badClass', ...
          'armplot: Q must be a real double 6-by-N matrix or 6-element vector; Q is %s %s.', ...
          armplot_size(Q), class(Q));
  end
  if isvector(Q) && numel(Q) == 6
    Q = Q(:);
  end
  if ndims(Q) ~= 2 || size(Q, 1) ~= 6 || size(Q, 2) < 1
    error('armkin:armplot:badSize', ...
          'armplot: Q must be a real double 6-by-N matrix or 6-element vector; Q is %s.', armplot_size(Q));
  end

  options = struct('frames', true, 'fixedLimits', true, 'trail', true, 'labels', false, 'pause', 0);
  names = {'Frames', 'Limits', 'Trail', 'Labels', 'Pause'};
  rest = args(2:end);
  if mod(numel(rest), 2) ~= 0
    error('armkin:armplot:badOption', ...
          'armplot: options come as name-value pairs: ''Frames'', ''Limits'', ''Trail'', ''Labels'', ''Pause''; got %d arguments after Q.', ...
          numel(rest));
  end
  for k = 1:2:numel(rest)
    name = rest{k};
    value = rest{k + 1};
    if ~ischar(name) || ~any(strcmpi(name, names))
      if ischar(name)
        given = ['''' name ''''];
      else
        given = ['a ' class(name)];
      end
      error('armkin:armplot:badOption', ...
            'armplot: options come as name-value pairs: ''Frames'', ''Limits'', ''Trail'', ''Labels'', ''Pause''; got %s.', ...
            given);
    end
    switch lower(name)
      case 'frames'
        options.frames = armplot_switch(name, value);
      case 'trail'
        options.trail = armplot_switch(name, value);
      case 'labels'
        options.labels = armplot_switch(name, value);
      case 'limits'
        if ~ischar(value) || ~any(strcmpi(value, {'reach', 'auto'}))
          error('armkin:armplot:badOption', 'armplot: ''Limits'' must be ''reach'' or ''auto''.');
        end
        options.fixedLimits = strcmpi(value, 'reach');
      case 'pause'
        if ~isnumeric(value) || ~isscalar(value) || ~(value >= 0)
          error('armkin:armplot:badOption', 'armplot: ''Pause'' must be a number of seconds, 0 or more.');
        end
        options.pause = double(value);
    end
  end
end

% 'on'/'off', true/false or 1/0 as a logical.
function on = armplot_switch(name, value)
  if ischar(value) && any(strcmpi(value, {'on', 'off'}))
    on = strcmpi(value, 'on');
  elseif (islogical(value) || isnumeric(value)) && isscalar(value) && (value == 0 || value == 1)
    on = logical(value);
  else
    error('armkin:armplot:badOption', 'armplot: ''%s'' must be ''on'' or ''off''.', name);
  end
end

function text = armplot_size(Q)
  text = sprintf('%d-by-', size(Q));
  text = text(1:end - 4);
end

%!shared f
%! warning('off', 'Octave:gnuplot-graphics');
%! f = figure('visible', 'off');

%!test
%! % The links run through every frame origin, each joint axis through its
%! % origin along its z axis, the frames from the base and the end effector.
%! clf(f);
%! q = [0.6; -0.5; 0.7; 0.8; -1.0; 0.5];
%! F = armframes(q);
%! h = armplot(q);
%! assert(get(h.links, 'XData')(:), squeeze(F(1, 4, :)));
%! assert(get(h.links, 'YData')(:), squeeze(F(2, 4, :)));
%! assert(get(h.links, 'ZData')(:), squeeze(F(3, 4, :)));
%! for k = 1:6
%!   ends = [get(h.joints(k), 'XData'); get(h.joints(k), 'YData'); get(h.joints(k), 'ZData')];
%!   assert(mean(ends, 2), F(1:3, 4, k), 1e-15);
%!   u = ends(:, 2) - ends(:, 1);
%!   assert(u / norm(u), F(1:3, 3, k), 1e-14);
%! end
%! pages = [1 1 1 7 7 7];
%! for n = 1:6
%!   ends = [get(h.frames(n), 'XData'); get(h.frames(n), 'YData'); get(h.frames(n), 'ZData')];
%!   assert(ends(:, 1), F(1:3, 4, pages(n)));
%!   u = ends(:, 2) - ends(:, 1);
%!   assert(u / norm(u), F(1:3, mod(n - 1, 3) + 1, pages(n)), 1e-14);
%! end
%! assert(get(h.frames(1:3), 'Color'), {[0.85 0.1 0.1]; [0.1 0.6 0.1]; [0.1 0.25 0.9]});
%! assert(isempty(h.trail) && isempty(h.labels));
%! assert(isempty(findobj(f, 'type', 'hgtransform')));

%!test
%! % An animation moves the same objects: they end at the last column, and
%! % the trail holds every end-effector position of the path.
%! clf(f);
%! t = linspace(0, 1, 5);
%! Q = [1.5 * t; -0.8 * t; 0.7 + 0 * t; 0.3 * t; -t; 0 * t];
%! h = armplot(Q, 'Labels', 'on');
%! F = armframes(Q(:, end));
%! assert(get(h.links, 'XData')(:), squeeze(F(1, 4, :)));
%! assert(get(h.frames(6), 'ZData'), [F(3, 4, 7), F(3, 4, 7) + 0.1 * F(3, 3, 7)]);
%! trail = zeros(3, 5);
%! for n = 1:5
%!   E = armpose(Q(:, n));
%!   trail(:, n) = E(1:3, 4);
%! end
%! assert([get(h.trail, 'XData'); get(h.trail, 'YData'); get(h.trail, 'ZData')], trail);
%! assert(numel(findobj(f, 'type', 'line')), 1 + 6 + 6 + 1);
%! assert(numel(findobj(f, 'type', 'text')), 6);

%!test
%! % hold on adds a second arm; hold off replaces; an axes given is used;
%! % frames off draws none; without an output nothing is returned.
%! clf(f);
%! ax = axes('Parent', f);
%! armplot(ax, zeros(6, 1));
%! hold(ax, 'on');
%! armplot(ax, [1; 0; 0; 0; 0; 0], 'Frames', 'off');
%! assert(numel(findobj(ax, 'type', 'line')), (1 + 6 + 6) + (1 + 6));
%! hold(ax, 'off');
%! h = armplot(ax, zeros(1, 6), 'Limits', 'auto', 'Frames', false);
%! assert(numel(findobj(ax, 'type', 'line')), 1 + 6);
%! assert(isempty(h.frames));
%! clf(f);
%! armplot(zeros(6, 1));
%! assert(get(gca, 'XLim'), get(gca, 'YLim'));
%! assert(evalc('armplot(zeros(6, 1))'), '');

%!test
%! % Headless: print writes a picture.
%! clf(f);
%! armplot([0.6; -0.5; 0.7; 0.8; -1.0; 0.5], 'Labels', 'on');
%! file = [tempname() '.png'];
%! print(f, '-dpng', '-r60', file);
%! info = dir(file);
%! delete(file);
%! assert(numel(info), 1);
%! assert(info.bytes > 1000);

%!error <Q must be a real double 6-by-N matrix or 6-element vector; Q is 3-by-1.> armplot(zeros(3, 1))
%!error <Q is 6-by-2 single.> armplot(single(zeros(6, 2)))
%!error <got 'Colour'.> armplot(zeros(6, 1), 'Colour', 'r')
%!error <'Frames' must be 'on' or 'off'.> armplot(zeros(6, 1), 'Frames', 'maybe')
%!error id=armkin:armplot:badOption armplot(zeros(6, 1), 'Trail')

%!test
%! close(f);
