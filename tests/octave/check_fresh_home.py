#!/usr/bin/env python3
"""A new user's first contact with the Octave package, as dist/ lays it out.

    check_fresh_home.py --octave octave-cli --pack-octave PACK_SCRIPT
                        --matlab-folder HELP_FOLDER --version X.Y.Z

A scratch dist/ holds the Octave package where `make dist` puts it,
dist/octave/armkin-X.Y.Z.tar.gz with its README.md, and the MATLAB folder's
M files in dist/matlab/. With a fresh, empty HOME and from dist/octave/,
the commands the README there shows must work as written: pkg install,
pkg load armkin, armpose(zeros(6,1)) and armkin_selftest (as root, pkg
install takes -local, which the README names, so that nothing is installed
for every user of the machine). Then, installed:
  - help armkin shows the package's overview, lookfor kinematics finds it,
    and README.md lies in the package folder that `pkg list armkin` shows;
  - started in dist/matlab/, where MATLAB's help files would hide the
    installed functions, armkin_selftest names the file that hides armpose
    and runs no check.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)


def octave(args, home, cwd, script):
    """(exit code, stdout + stderr) of one octave-cli session, as a user
    starts it: the HOME given, nothing of the caller's Octave settings."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("OCTAVE", "XDG_"))}
    env["HOME"] = home
    done = subprocess.run([args.octave, "--no-gui", "--quiet", "--eval", script], cwd=cwd, env=env,
                          capture_output=True, text=True, check=False, timeout=900)
    return done.returncode, done.stdout + done.stderr


def readme_commands(readme, archive):
    """The Octave lines of the README's first code block, their comments off."""
    block = re.search(r"```octave\n(.*?)```", readme, re.S)
    if not block:
        fail("dist/octave/README.md shows no ```octave block")
        return []
    lines = [line.split("%")[0].strip() for line in block.group(1).splitlines()]
    expected = [f"pkg install {archive}", "pkg load armkin", "armpose(zeros(6,1))", "armkin_selftest"]
    if lines != expected:
        fail(f"dist/octave/README.md shows {lines}, expected {expected}")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--octave", required=True)
    parser.add_argument("--pack-octave", required=True)
    parser.add_argument("--matlab-folder", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    archive = f"armkin-{args.version}.tar.gz"

    with tempfile.TemporaryDirectory(prefix="armkin-first-contact-") as root:
        dist = os.path.join(root, "dist")
        home = os.path.join(root, "home")
        os.makedirs(home)
        done = subprocess.run(["sh", args.pack_octave, os.path.join(dist, "octave")], capture_output=True,
                              text=True, check=False)
        if done.returncode != 0:
            fail(f"pack-octave failed: {done.stderr.strip()}")
        shutil.copytree(args.matlab_folder, os.path.join(dist, "matlab"))
        octave_dir = os.path.join(dist, "octave")
        if sorted(os.listdir(octave_dir)) != ["README.md", archive]:
            fail(f"dist/octave/ holds {sorted(os.listdir(octave_dir))}, expected the archive and README.md")

        with open(os.path.join(octave_dir, "README.md"), encoding="utf-8") as f:
            commands = readme_commands(f.read(), archive)
        if os.geteuid() == 0:
            commands = [c.replace("pkg install ", "pkg install -local ") for c in commands]
        script = "\n".join(commands) + "\ndisp(['selftest|' num2str(ans)])"
        code, out = octave(args, home, octave_dir, script)
        if code != 0 or "ans =" not in out or not re.search(r"(\d+) of \1 checks passed", out) \
                or "selftest|1" not in out:
            fail(f"in dist/octave/ with a fresh HOME, {script!r} gave exit {code}:\n{out[-3000:]}")
        if not re.search(r"1\.0000\s+0\s+0\s+0\.0570", out):
            fail(f"armpose(zeros(6,1)) did not show the zero pose:\n{out[-3000:]}")

        code, out = octave(args, home, octave_dir, (
            "pkg load armkin; help armkin; lookfor kinematics; "
            "p = pkg('list', 'armkin'); printf('readme|%d\\n', exist(fullfile(p{1}.dir, 'README.md'), 'file'));"))
        if "Closed-form kinematics of one six-axis arm" not in out:
            fail(f"help armkin does not show the overview:\n{out[-2000:]}")
        if not re.search(r"^armkin\s+armkin\s+Closed-form kinematics", out, re.M):
            fail(f"lookfor kinematics does not find armkin:\n{out[-2000:]}")
        if "readme|2" not in out:
            fail(f"no README.md in the package folder:\n{out[-2000:]}")

        matlab_dir = os.path.join(dist, "matlab")
        code, out = octave(args, home, matlab_dir, "pkg load armkin; ok = armkin_selftest()")
        hidden = os.path.join(matlab_dir, "armpose.m")
        if f"`which armpose` finds {hidden}, a file that is not the compiled function" not in out \
                or "0 checks run" not in out or "ok = 0" not in out:
            fail(f"armkin_selftest in dist/matlab/ does not name {hidden} as hiding armpose:\n{out[-2000:]}")

    for line in failures:
        print(line, file=sys.stderr)
    print(f"{len(failures)} failure(s)" if failures else "a fresh HOME gets the package working from dist/octave/")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
