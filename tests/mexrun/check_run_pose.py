#!/usr/bin/env python3
"""check_run_pose.py --mexrun CMD --armpose FILE MAKEFILE

`make run` hands armik's core the literal RUN_T as the pose of RUN_POSE:
checks, bit for bit through mexrun --hex, that RUN_T is armpose(RUN_POSE),
all four rows, so that a change of one without the other is caught; and
that RUN_PATH, armikpath's 10 pages side by side, is RUN_T with T(1,4) moved
by -0.05*k/9 on page k, bit for bit.
"""
import argparse
import re
import shlex
import struct
import subprocess
import sys


def variable(makefile, name):
    found = re.search(rf"^{name} := (.*)$", makefile, re.M)
    if not found:
        sys.exit(f"{name} is not set in the Makefile")
    return found.group(1).strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mexrun", required=True)
    ap.add_argument("--armpose", required=True)
    ap.add_argument("makefile")
    opts = ap.parse_args()
    with open(opts.makefile, encoding="utf-8") as f:
        makefile = f.read()
    pose, literal = variable(makefile, "RUN_POSE"), variable(makefile, "RUN_T")
    done = subprocess.run(shlex.split(opts.mexrun) + ["--hex", opts.armpose, f"armpose({pose})"],
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"mexrun armpose({pose}) exits {done.returncode}: {done.stderr}")
    rows = done.stdout.replace("\r\n", "\n").strip().split("\n")[1:5]
    T = [[struct.unpack(">d", bytes.fromhex(x))[0] for x in row.split()] for row in rows]
    given = [[float(x) for x in row.split()] for row in literal.strip("[]").split(";")]
    if given != T:
        sys.exit(f"RUN_T {given} is not armpose(RUN_POSE) {T}")
    print("RUN_T is armpose(RUN_POSE), bit for bit")
    path = [[float(x) for x in row.split()] for row in variable(makefile, "RUN_PATH").strip("[]").split(";")]
    pages = []
    for k in range(10):
        page = [row[:] for row in T]
        page[0][3] = T[0][3] - 0.05 * k / 9
        pages.append(page)
    want = [sum((page[r] for page in pages), []) for r in range(4)]
    if path != want:
        sys.exit(f"RUN_PATH {path} is not the 10 poses from RUN_T along -x {want}")
    print("RUN_PATH is the line of 10 poses from RUN_T, bit for bit")


if __name__ == "__main__":
    main()
