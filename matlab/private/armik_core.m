%ARMIK_CORE  Compiled core of ARMIK: call ARMIK, which checks its inputs.
%   Q = ARMIK_CORE(T), Q = ARMIK_CORE(T, Q0) and [Q, ERR] = ARMIK_CORE(...)
%   answer as ARMIK does, for the ARMIK beside this private folder. The core
%   checks what a compiled function can see of its inputs (their number,
%   each element it reads, T(4,:), the values) and refuses with ARMIK's
%   identifiers and messages; only ARMIK names a wrong class.
%
%   See also ARMIK.
