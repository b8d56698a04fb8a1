#!/bin/sh
# make_run_in_fresh_root.sh SOURCE_DIR BUILD_DIR ROOT WORK
#
# What a new user does on a fresh Debian 12: clone, `make run`. ROOT is a
# minimal bookworm root with make and git, made once by debootstrap and kept
# (tests/debian_root.sh: skipped without root or the mirror, a failure under
# CI). Each run starts from it afresh (an overlay, or a copy where overlays
# cannot be mounted), clones SOURCE_DIR into it (its HEAD, with the changes
# to tracked files not yet committed), and runs `make run` in it as root with
# /proc and /dev mounted, all undone on exit. Both results must show, the
# same as BUILD_DIR's mexrun and MEX files print for the same calls.
# Prints the seconds `make run` took and the megabytes it added to the root
# outside the clone (packages, apt's lists and downloads), for the record:
# neither is a pass mark.
set -eu

source_dir=$(cd "$1" && pwd)
build=$2
base=$3
work=$4
. "$(dirname "$0")/../debian_root.sh"

command -v git >/dev/null 2>&1 || skip "git is not installed"
git="git -c safe.directory=* -c user.name=armkin-test -c user.email=armkin-test@localhost"
$git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 || skip "$source_dir is not a git checkout"
debian_root bookworm "$base" make,git

# A fresh root of its own for this run.
rm -rf "$work"
mkdir -p "$work/upper" "$work/scratch" "$work/root"
root=$work/root
mounted=""
cleanup() {
  for m in $mounted; do umount -l "$m" 2>/dev/null || true; done
  rm -rf "$work/upper" "$work/scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if mount -t overlay overlay -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/scratch" "$root" 2>/dev/null; then
  mounted=$root
else
  cp -a "$base/." "$root/"
fi
# The network as this system reaches it.
cp /etc/resolv.conf /etc/hosts "$root/etc/" 2>/dev/null || true
mount -t proc proc "$root/proc" && mounted="$root/proc $mounted"
mount --bind /dev "$root/dev" && mounted="$root/dev $mounted"

# The clone: the checkout's HEAD, or a commit of its tracked files as they
# are now (git stash create changes nothing in the checkout). Files git does
# not track are not in it.
commit=$($git -C "$source_dir" stash create)
[ -n "$commit" ] || commit=$($git -C "$source_dir" rev-parse HEAD)
untracked=$($git -C "$source_dir" ls-files --others --exclude-standard | head -n 5)
[ -z "$untracked" ] || echo "note: files not tracked by git are not in the clone: $(echo $untracked)..."
clone=$root/root/armkin
$git clone -q --no-checkout "$source_dir" "$clone"
$git -C "$source_dir" push -q "$clone" "$commit:refs/heads/under-test"
$git -C "$clone" checkout -q under-test
echo "cloned $(git -C "$clone" rev-parse --short HEAD) of $source_dir"

# Sizes as the root itself sees them (an overlay's upper folder would count
# every file apt rewrites in full).
megabytes() { du -sxm --exclude=./root/armkin "$root/" | cut -f1; }
packages() { chroot "$root" dpkg-query -W -f='${Installed-Size}\n' | awk '{ s += $1 } END { printf "%d", s / 1024 }'; }
before=$(megabytes)
packages_before=$(packages)

start=$(date +%s.%N)
status=0
env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  chroot "$root" sh -c 'cd /root/armkin && make run' >"$work/out.txt" 2>&1 || status=$?
end=$(date +%s.%N)
cat "$work/out.txt"

after=$(megabytes)
packages_after=$(packages)
echo "make run: $(echo "$start $end" | awk '{ printf "%.1f", $2 - $1 }') s;" \
     "the root grew by $((after - before)) MB outside the clone:" \
     "packages $((packages_after - packages_before)) MB," \
     "apt's downloads $(du -sm "$root/var/cache/apt/archives" | cut -f1) MB;" \
     "clone and build $(du -sm "$clone" | cut -f1) MB"
[ "$status" -eq 0 ] || { echo "FAIL: make run exited with $status"; exit 1; }

# Every result, each as this build prints it for the same call. armik's
# line names its T; the call made is armik_core(RUN_T), armik's compiled
# core, with both outputs named; armikpath's likewise armikpath_core over
# RUN_PATH from RUN_POSE, with three.
calls=$(sed -n 's/^>> //p' "$work/out.txt")
for name in armpose armvelmap '\[Q, err\] = armik' '\[Q, err, step\] = armikpath'; do
  echo "$calls" | grep -q "^$name(" || { echo "FAIL: no $name call in the output"; exit 1; }
done
run_t=$(sed -n 's/^RUN_T := //p' "$source_dir/Makefile")
run_path=$(sed -n 's/^RUN_PATH := //p' "$source_dir/Makefile")
run_pose=$(sed -n 's/^RUN_POSE := //p' "$source_dir/Makefile")
failed=0
echo "$calls" | while IFS= read -r call; do
  shown=$(awk -v c=">> $call" '$0 == c { on = 1; next } /^>> / { on = 0 } on' "$work/out.txt")
  case $call in
    "[Q, err, step] = armikpath(T, q)"*)
      expected=$("$build/stand_in_host/mexrun" --outputs 3 "$build/mex/armikpath_core.mexa64" \
                 "[Q, err, step] = armikpath_core($run_path, 10, $run_pose)" 2>&1) ;;
    "[Q, err] = armik(T)"*)
      expected=$("$build/stand_in_host/mexrun" --outputs 2 "$build/mex/armik_core.mexa64" \
                 "[Q, err] = armik_core($run_t)" 2>&1) ;;
    *)
      expected=$("$build/stand_in_host/mexrun" "$build/mex/${call%%(*}.mexa64" "$call" 2>&1) ;;
  esac
  if [ "$shown" = "$expected" ]; then
    echo "same as this build: $call"
  else
    echo "FAIL: $call"; echo "  expected:"; echo "$expected" | sed 's/^/    /'
    exit 1
  fi
done || failed=1
exit $failed
