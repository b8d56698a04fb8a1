%ARMIK_CORE  Compiled core of ARMIK: call ARMIK, which checks its inputs.
%   Q = ARMIK_CORE(T), Q = ARMIK_CORE(T, Q0), Q = ARMIK_CORE(T, Q0, LIM)
%   and [Q, ERR] = ARMIK_CORE(...) answer as ARMIK does, for the ARMIK
%   beside this private folder, which calls it once its inputs passed. Called directly (the stand-in host
%   mexrun calls it so), it checks again what a compiled function can see:
%   the number of inputs, each element it reads, that T has no fifth row or
%   column, Q0 no seventh angle and LIM no seventh row or third column,
%   T(4,:) and the values. It refuses with
%   ARMIK's identifiers and messages, except that it cannot name a class or
%   a size; after the first half of ARMIK's message ("armik: T must be a
%   4-by-4 real double matrix with last row [0 0 0 1]; ", or q0's, or lim's) it says:
%     T is not a real double array.
%     T has no element T(1,4).        (the first element T lacks, e.g.
%     T has no element T(1,2).         of eye(3), of six angles, of a
%     T has no element T(4,1).         3-by-4 T)
%     T has more than 4 rows.
%     T has more than 4 columns.
%     T is empty.
%     T has more than two dimensions.
%     q0 is not a real double array.
%     q0 has no element q0(6,1).
%     q0 has more than 6 rows.
%     q0 has more than one column.
%     q0 has more than 6 columns.
%     lim is not a real double array.
%     lim has no element lim(1,2).
%     lim has more than 6 rows.
%     lim has more than 2 columns.
%   Given no output slot, it solves, then fails with "ArgumentList index
%   out of range.", as MATLAB's own functions do.
%
%   See also ARMIK.
