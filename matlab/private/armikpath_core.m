%ARMIKPATH_CORE  Compiled core of ARMIKPATH: call ARMIKPATH, which checks its inputs.
%   Q = ARMIKPATH_CORE(T, N), Q = ARMIKPATH_CORE(T, N, Q0),
%   Q = ARMIKPATH_CORE(T, N, Q0, LIM) and [Q, ERR, STEP, SIGMA] =
%   ARMIKPATH_CORE(...) answer as ARMIKPATH does, for the ARMIKPATH beside
%   this private folder, which calls it with the N pages of its T side by
%   side, the 4-by-4N matrix [T(:,:,1) ... T(:,:,N)], and N. Called
%   directly (the stand-in host mexrun calls it so, e.g.
%   armikpath_core([T1 T2], 2)), it checks again what a compiled function
%   can see: the number of inputs, N, each element it reads, that T has no
%   fifth row and no column 4N+1, Q0 no seventh angle and LIM no seventh
%   row or third column, every page's T(4,:) and the values. It refuses
%   with ARMIKPATH's identifiers and messages, except that it cannot name a
%   class or a size; after the first half of ARMIKPATH's message it says,
%   of T as it sees it (4-by-4N):
%     T is not a real double array.
%     T has no element T(1,9).        (the first element T lacks)
%     T has more than 4 rows.
%     T has more than 4N columns.
%     T is empty.
%     T has more than two dimensions.
%   and of q0 and lim what ARMIK_CORE says of them. N must be the number of
%   pages:
%     armkin:armikpath:notEnoughInputs
%         armikpath: N is missing: armikpath's core takes T as a 4-by-4N
%         matrix, then N.
%     armkin:armikpath:badClass, armkin:armikpath:badSize
%         armikpath: N must be the number of poses in T, a whole number
%         from 1 to 1e9; N is 2.5.
%         or, after the same first half: N is not a real double array.
%         N has more than one element. N is empty. N has more than two
%         dimensions. N has no element N(1,1). (the last where the host
%         says so of an element that is there)
%   Given no output slot, it solves, then fails with "ArgumentList index
%   out of range.", as MATLAB's own functions do.
%
%   See also ARMIKPATH.
