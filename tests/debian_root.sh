# debian_root.sh: sourced by the tests that run on a minimal Debian root.
#
#   skip REASON                           exit 77, or 1 under CI (CI=true)
#   debian_root RELEASE ROOT [PACKAGES]   makes ROOT once, by debootstrap
#
# The root is made once per build folder and kept: under a lock, so that test
# runs sharing the build folder do not make it twice; complete only once the
# marker is written. It cannot be made here without root, debootstrap or a
# way to the Debian mirror: the test is skipped then, except under CI, which
# runs as root with the mirror in reach, where that is a failure.
debian_mirror=http://deb.debian.org/debian

skip() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: $1 (CI must run this test)"
    exit 1
  fi
  echo "SKIPPED: $1"
  exit 77
}

debian_root() {
  release=$1 root=$2 include=${3:-}
  [ -f "$root/.armkin-complete" ] && return 0
  [ "$(id -u)" -eq 0 ] || skip "making the Debian $release root needs root (debootstrap)"
  command -v debootstrap >/dev/null 2>&1 || skip "debootstrap is not installed (tools/install-deps test)"
  getent hosts deb.debian.org >/dev/null 2>&1 || skip "the Debian mirror is not reachable"
  mkdir -p "$(dirname "$root")"
  exec 9>"$root.lock"
  flock 9
  if [ ! -f "$root/.armkin-complete" ]; then
    echo "making the Debian $release root in $root (once; takes a minute or more)"
    rm -rf "$root"
    if ! debootstrap --variant=minbase ${include:+--include="$include"} "$release" "$root" "$debian_mirror" \
         >"$root.log" 2>&1; then
      tail -n 20 "$root.log"
      echo "FAIL: debootstrap of $release failed (log: $root.log)"
      exit 1
    fi
    touch "$root/.armkin-complete"
  fi
  flock -u 9
}
