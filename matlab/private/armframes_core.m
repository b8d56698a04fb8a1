%ARMFRAMES_CORE  The compiled core of ARMFRAMES; call ARMFRAMES instead.
%   F = ARMFRAMES_CORE(Q) returns the 4-by-4-by-7 link frames of the joint
%   angles Q(1:6,1), in radians, without the checks ARMFRAMES makes: Q is
%   read as ARMPOSE reads it, and further rows, columns and inputs are not
%   read. ARMFRAMES checks Q, then calls this file, kept in private/ beside
%   it.
%
%   See also ARMFRAMES, ARMPOSE.
