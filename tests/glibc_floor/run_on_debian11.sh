#!/bin/sh
# run_on_debian11.sh BUILD_DIR ROOT WORK
#
# Installs what `make dist` ships from BUILD_DIR into WORK/dist, then runs
# its stand-in host (host/mexrun) on every MEX file twice per call: on this
# system, and with the dynamic loader and C library of a minimal Debian 11
# root (glibc 2.31), made once in ROOT by debootstrap and kept. The printed
# results (--hex: every element's bits) and the exit status must agree
# exactly. Exits 77 (skipped) when the root cannot be made here: not root, no
# debootstrap or no way to the Debian mirror; under CI (CI=true), which runs
# as root with the mirror in reach, that is a failure instead.
set -eu

build=$1
root=$2
work=$3
. "$(dirname "$0")/../debian_root.sh"
debian_root bullseye "$root"

libs="$root/lib/x86_64-linux-gnu"
loader="$libs/ld-linux-x86-64.so.2"
version=$("$loader" --inhibit-cache --library-path "$libs" "$libs/libc.so.6" | head -n 1)
echo "old system: $version"
case $version in
  *"release version 2.31"*) ;;
  *) echo "FAIL: the root's C library is not glibc 2.31"; exit 1 ;;
esac

rm -rf "$work/dist"
cmake --install "$build" --component dist --prefix "$work/dist" >/dev/null
dist="$work/dist"

status=0
run() {  # run <mex file> <call>: the same call here and on the old system
  here=$("$dist/host/mexrun" --hex "$dist/$1" "$2" 2>&1) && here_rc=0 || here_rc=$?
  # --inhibit-cache and only the root's folders: nothing of this system's
  # C library is found; libmex and libMatlabDataArray come from $ORIGIN.
  old=$("$loader" --inhibit-cache --library-path "$libs:$root/usr/lib/x86_64-linux-gnu" \
        "$dist/host/mexrun" --hex "$dist/$1" "$2" 2>&1) && old_rc=0 || old_rc=$?
  if [ "$here" = "$old" ] && [ "$here_rc" = "$old_rc" ]; then
    echo "same on both (exit $here_rc): $2"
  else
    echo "FAIL: $2"
    echo "  here (exit $here_rc):"; echo "$here" | sed 's/^/    /'
    echo "  glibc 2.31 (exit $old_rc):"; echo "$old" | sed 's/^/    /'
    status=1
  fi
}

for name in armpose armvelmap; do
  run matlab/$name.mexa64 "$name(zeros(6,1))"
  run matlab/$name.mexa64 "$name([0.1; -0.4; 0.3; 0.2; 0.5; -0.6])"
  run matlab/$name.mexa64 "$name([2^0.5; -pi/3; 1e-300; -7.5; 100; NaN])"
  # An error raised in the MEX file and reported through the host.
  run matlab/$name.mexa64 "$name([1; 2; 3])"
done
# armik's core: the poses of two of the calls above (the pose at the zero
# angles and at a sample pose), and errors that carry an identifier.
core=matlab/private/armik_core.mexa64
run $core "armik_core([1 -0 0 0.057; 0 1 -0 -0.009999999999999998; 0 0 1 1.0032999999999999; 0 0 0 1])"
run $core "armik_core([0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4681705893302326; -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347; -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844; 0 0 0 1], [0.1; -0.4; 0.3; 0.2; 0.5; -0.6])"
run $core "armik_core(eye(4), [0; 0; NaN; 0; 0; 0])"
run $core "armik_core(eye(3))"
# armframes' core: a 4x4x7 result, and the error of a short q.
run matlab/private/armframes_core.mexa64 "armframes_core([0.1; -0.4; 0.3; 0.2; 0.5; -0.6])"
run matlab/private/armframes_core.mexa64 "armframes_core([1; 2; 3])"
# armik's core within limits, and armikpath's over two pages from q0.
run $core "armik_core([0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4681705893302326; -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347; -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844; 0 0 0 1], [], [-pi pi; -pi pi; -pi pi; -pi pi; -2*pi 2*pi; -1 1])"
path=matlab/private/armikpath_core.mexa64
run $path "armikpath_core([[0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4681705893302326; -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347; -0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844; 0 0 0 1] eye(4)], 2, [0.1; -0.4; 0.3; 0.2; 0.5; -0.6])"
run $path "armikpath_core(eye(4), 1, [], [1 -1; 0 0; 0 0; 0 0; 0 0; 0 0])"
exit $status
