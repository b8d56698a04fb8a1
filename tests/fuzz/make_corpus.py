#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses from the case tables.

    make_corpus.py --tool build/fuzz/fuzz/gateway_fuzz_tool [--cases tests/mexrun/cases.txt]
                   [--out tests/fuzz/corpus]

corpus/reader/: the CALL text of every case of mexrun's table, good and bad.
corpus/gateway/: every case that calls a deliverable, with its output
slot count and first count, encoded by `gateway_fuzz_tool encode`; then the
shapes and classes of the gateway tests, several inputs, and the zero pose
under each kind of injected fault (a status at each operation, each
operation missing, each answer of the unshare operation); armik's compiled
core's on poses from armpose (generic, singular, 16 solutions, free q1),
with and without q0 and with 0 to 3 output slots, and on the wrong inputs
a new user gives armik; armik's within limits; armikpath's compiled core's
on short paths of those poses (a gap among them), from q0 and within
limits, with 1 to 4 output slots, and on N and pages it refuses. armframes' compiled core reads its angles
as armpose does: it has the same shapes, classes and faults.
corpus/ik_numerics/: joint angles for the solver's harness: the same
poses' angles, the singular families, huge angles and angles near
multiples of pi/2, with and without a reference. Entries the fuzz
input cannot hold (more than 64 elements, ...) are left out and listed.
The folders are rewritten, but for the findings kept in them (finding-*);
check in the result.
"""
import argparse
import hashlib
import math
import os
import re
import shlex
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DELIVERABLES = ("armpose", "armvelmap", "armik_core", "armframes_core", "armikpath_core")
# The deliverables that read joint angles as armpose does.
ANGLE_READERS = ("armpose", "armvelmap", "armframes_core")

# Beyond the table: what the gateway tests cover by shape and class.
FURTHER = [
    "zeros(6,1,2)", "zeros(6,0)", "zeros(0,1)", "zeros(5,1)", "zeros(8,1)", "ones(6,3)", "zeros(1,6)",
    "[NaN; 0.2; Inf; -Inf; 0.5; 0.6]", "[1e300; -1e300; 1e22; 3.0e9; -7.5e15; 1e-300]",
    "[4.9e-324; -0; 2.2250738585072014e-308; -4.9e-324; pi/2; -pi]",
    "single(zeros(6,1))", "int8(zeros(6,1))", "uint8(zeros(6,1))", "int16(zeros(6,1))", "uint16(zeros(6,1))",
    "int32(zeros(6,1))", "uint32(zeros(6,1))", "int64(zeros(6,1))", "uint64(zeros(6,1))", "true(6,1)",
    "'abcdef'.'", "complex(zeros(6,1))", "complex(single(zeros(6,1)))", "sparse(zeros(6,1))",
    "sparse(true(6,1))", "sparse(complex(zeros(6,1)))", "{0, 0, 0, 0, 0, 0}", "struct()",
    "struct('f1', zeros(6,1))", "{zeros(6,1)}", "zeros(6,1), 'extra', {1}", "zeros(6,1), int32([1 2])",
]
# Poses armpose gives (the bits of T(1:3,:), row by row) for the angles named.
POSES = {
    "q 0.1 -0.4 0.3 0.2 0.5 -0.6": "3fe19223094d51c9 3fdeecbd054268b7 3fe5d25141d15727 3fddf681c687d554 "
    "bfd12a21cc056cc3 3febfd1ef3acbc49 bfd9d7fb9dce0063 bfb00b1472a440ba "
    "bfe9547bd830ad7a 3fa3e2690f8f99f0 3fe383e8e6b417cb 3fe97818c6f0b799",
    "q 0, singular": "3ff0000000000000 8000000000000000 0000000000000000 3fad2f1a9fbe76c9 "
    "0000000000000000 3ff0000000000000 8000000000000000 bf847ae147ae147a "
    "0000000000000000 0000000000000000 3ff0000000000000 3ff00d844d013a92",
    "16 solutions": "3feed083d0dfc5c2 bfd11136c283644c bfa4828fb4c30c92 3fae10b5222f0916 "
    "bfd0e4d2795406dc bfeeccf8af280692 3fafdf7f66456503 bfa579945f637a16 "
    "bfac3db6ec289a96 bfa9473ef688f29f bfefe985e714023d bf5547592765ca4c",
    "free q1": "3fef33f9c809d446 3fcc6394a8e5e162 0000000000000000 bc60000000000000 "
    "bfcc6394a8e5e162 3fef33f9c809d446 8000000000000000 0000000000000000 "
    "0000000000000000 0000000000000000 3ff0000000000000 3fefec7f02bf741c",
}


# The solver takes milliseconds at the zero pose, a singular one where roots
# coalesce (some 250 times its usual time, more under the sanitizers):
# one seed, so that the gateway harness's seeded run stays short. Its
# numerics are the ik_numerics harness's.
SLOW_POSES = ("q 0, singular",)


def matrix_text(bits, rows=3, columns=4):
    """A MATLAB literal with the doubles of `bits` (hex, row by row) and
    the last row of a pose, [0 0 0 1]."""
    values = [repr(struct.unpack(">d", bytes.fromhex(b))[0]) for b in bits.split()]
    return "[" + "; ".join(" ".join(values[r * columns:(r + 1) * columns]) for r in range(rows)) + "; 0 0 0 1]"


def armik_calls():
    """(name, slots, call) of the further seeds of armik's compiled core."""
    calls = []
    for name, bits in POSES.items():
        T = matrix_text(bits)
        if name in SLOW_POSES:
            calls.append((f"armik {name}", 2, f"armik_core({T})"))
            continue
        for slots in (0, 1, 2, 3):
            calls.append((f"armik {name} {slots} outputs", slots, f"armik_core({T})"))
        calls.append((f"armik {name} q0", 2, f"armik_core({T}, [0.1; -0.4; 0.3; 0.2; 0.5; -0.6])"))
        calls.append((f"armik {name} q0 a row", 2, f"armik_core({T}, [0.1 -0.4 0.3 0.2 0.5 -0.6])"))
        calls.append((f"armik {name} far q0", 2, f"armik_core({T}, [1e4; -30; 6.3; 0; 1e-300; -1e5])"))
        calls.append((f"armik {name} transposed", 1, f"armik_core({T}')"))
    nan = matrix_text(POSES["q 0.1 -0.4 0.3 0.2 0.5 -0.6"].replace("3fddf681c687d554", "7ff8000000000000"))
    calls += [
        ("armik eye 4", 2, "armik_core(eye(4))"),
        ("armik eye 4 q0", 2, "armik_core(eye(4), zeros(6,1))"),
        ("armik eye 4 q0 empty", 2, "armik_core(eye(4), [])"),
        ("armik a nan entry", 2, f"armik_core({nan})"),
        ("armik 4 by 4 with q0 in a 6 by 2", 2, "armik_core(eye(4), ones(6,2))"),
        ("armik 3 by 3", 1, "armik_core(eye(3))"),
        ("armik 3 by 4", 1, "armik_core([1 0 0 3; 0 1 0 0; 0 0 1 0.5])"),
        ("armik 5 by 4", 1, "armik_core([eye(4); 0 0 0 1])"),
        ("armik joint limits", 1, "armik_core(eye(4), zeros(6,1), -ones(6,1))"),
        ("armik single", 1, "armik_core(single(eye(4)))"),
        ("armik int32", 1, "armik_core(int32(eye(4)))"),
        ("armik unreachable", 2, "armik_core([1 0 0 3; 0 1 0 0; 0 0 1 0.5; 0 0 0 1])"),
    ]
    return calls


def armikpath_calls():
    """(name, slots, call) of the seeds of armikpath's compiled core: at most
    two pages, the fuzz input's 8 columns a value."""
    sample, zero = matrix_text(POSES["q 0.1 -0.4 0.3 0.2 0.5 -0.6"]), matrix_text(POSES["16 solutions"])
    unreachable = "[1 0 0 3; 0 1 0 0; 0 0 1 0.5; 0 0 0 1]"
    q0 = "[0.1; -0.4; 0.3; 0.2; 0.5; -0.6]"
    lim = "[-pi pi; -Inf Inf; -2 2; -Inf Inf; -2*pi 2*pi; -4 4]"
    calls = [("armik within limits", 2, f"armik_core({sample}, [], {lim})"),
             ("armik within limits q0", 2, f"armik_core({zero}, {q0}, {lim})"),
             ("armik limits reversed", 1, f"armik_core({sample}, [], [1 -1; zeros(5,2)])")]
    for slots in (1, 2, 3, 4):
        calls.append((f"armikpath two pages {slots} outputs", slots, f"armikpath_core([{sample} {zero}], 2)"))
    calls += [
        ("armikpath from q0", 4, f"armikpath_core([{sample} {sample}], 2, {q0})"),
        ("armikpath within limits", 4, f"armikpath_core([{sample} {zero}], 2, [], {lim})"),
        ("armikpath a gap", 4, f"armikpath_core([{sample} {unreachable}], 2, {q0})"),
        ("armikpath a gap first", 3, f"armikpath_core([{unreachable} {zero}], 2, [], {lim})"),
        ("armikpath no output slot", 0, f"armikpath_core({sample}, 1)"),
        # Once read past its nodes: every sum of squares Inf.
        ("armikpath start far from a limited range", 3,
         f"armikpath_core([{sample} {zero}], 2, [1e300; 0; 0; 0; 0; 0], [-4 4; -Inf Inf; -Inf Inf; -Inf Inf; "
         "-Inf Inf; -Inf Inf])"),
        ("armikpath n missing", 1, f"armikpath_core({sample})"),
        ("armikpath n above the pages", 1, f"armikpath_core([{sample} {sample}], 3)"),
        ("armikpath n not whole", 1, f"armikpath_core({sample}, 0.5)"),
        ("armikpath n a pair", 1, f"armikpath_core({sample}, [1 1])"),
        ("armikpath page 2 transposed", 1, f"armikpath_core([{sample} {sample}'], 2)"),
        ("armikpath page 2 not a rotation", 1, f"armikpath_core([{sample} 2*eye(4)], 2)"),
        ("armikpath q0 of five", 1, f"armikpath_core({sample}, 1, zeros(5,1))"),
        ("armikpath lim of three columns", 1, f"armikpath_core({sample}, 1, [], zeros(6,3))"),
    ]
    return calls


# Joint angles for the solver's harness (ik_numerics_fuzzer.cpp decodes
# them): q*, then the family (0 none, 1 det J = 0 for q5, 2 wrist,
# 3 elbow, 4 shoulder, 5 free q1), the joint moved (6: all), the move's
# byte (10^-(b % 17), 16: none; +128 negative), the reference (0 none,
# 1 q*, 2 q* plus the turns that follow, 3 the six doubles that follow),
# then the tilt byte (odd: a near-rotation, see the harness).
PI = math.pi
IK_SEEDS = [
    ("generic", [0.1, -0.4, 0.3, 0.2, 0.5, -0.6], 0, 0, 16, 0, []),
    ("generic-reference", [0.1, -0.4, 0.3, 0.2, 0.5, -0.6], 0, 0, 16, 1, []),
    ("generic-turns", [0.1, -0.4, 0.3, 0.2, 0.5, -0.6], 0, 0, 16, 2, [1, -3, 7, 0, 100, -128]),
    ("zero", [0.0] * 6, 0, 0, 16, 0, []),
    ("sixteen", [-1.00457, -2.74036, -2.66662, 2.43163, -3.14105, 1.69599], 0, 0, 16, 0, []),
    ("det-zero", [0.4, 1.1, -0.7, 2.0, 0.0, -1.3], 1, 0, 16, 0, []),
    ("det-zero-moved-1e-8", [0.4, 1.1, -0.7, 2.0, 0.0, -1.3], 1, 6, 8, 0, []),
    ("wrist", [0.4, 1.1, -0.7, 2.0, 0.0, -1.3], 2, 0, 16, 0, []),
    ("wrist-moved-1e-6", [0.4, 1.1, -0.7, 2.0, 0.0, -1.3], 2, 4, 6 + 128, 1, []),
    ("elbow", [-2.1, 0.3, 1.4, -0.9, 0.6, 2.2], 3, 0, 16, 0, []),
    ("elbow-moved-1e-4", [-2.1, 0.3, 1.4, -0.9, 0.6, 2.2], 3, 2, 4, 0, []),
    ("shoulder", [1.3, -0.5, 2.6, 0.4, -0.8, 0.9], 4, 0, 16, 0, []),
    ("shoulder-moved-1e-2", [1.3, -0.5, 2.6, 0.4, -0.8, 0.9], 4, 1, 2 + 128, 0, []),
    ("free-q1", [0.7, 0, 0, 0, 0, -1.1], 5, 0, 16, 0, []),
    ("free-q1-reference", [0.7, 0, 0, 0, 0, -1.1], 5, 0, 16, 1, []),
    ("free-q1-moved-1e-10", [0.7, 0, 0, 0, 0, -1.1], 5, 6, 10, 0, []),
    ("huge", [1e22, -3e15, 7.5e9, 1e300, -2.5e8, 4e18], 0, 0, 16, 0, []),
    ("half-pi", [math.pi / 2, -math.pi / 2, math.pi, 0.0, math.pi / 2, -math.pi], 0, 0, 16, 0, []),
    ("far-reference", [0.1, -0.4, 0.3, 0.2, 0.5, -0.6], 0, 0, 16, 3, [1e4, -30.0, 6.3, 0.0, 1e-300, -1e5]),
    # Poses where solutions were once lost: four branches vanishing at one
    # q1, F exactly 0 at a grid point, a dip at q1 = pi, the arm upright.
    ("shared-q1", [0.7, -1.0802496466013001e+207, 0.22858668881885891, -34.557519189487721,
                   -1.5707963267948966, -34.557519189487721], 0, 0, 16, 0, []),
    ("grid-zero", [PI, -PI / 2, -PI / 2, 0.0, 0.0, PI], 0, 0, 16, 0, []),
    ("seam-dip", [PI, 0.0, -PI, 1.5104188664601708, -PI, PI], 0, 0, 16, 0, []),
    ("upright", [1.3999794841755842, PI, PI, PI, -PI / 2, -PI], 0, 0, 16, 0, []),
    ("near-rotation", [0.1, -0.4, 0.3, 0.2, 0.5, -0.6], 0, 0, 16, 0, [], 3),
]


def ik_seed(angles, family, joint, move, reference, extra, tilt=0):
    data = b"".join(b"\x00" + struct.pack("<d", a) for a in angles) + bytes([family, joint, move, reference])
    if reference == 2:
        data += bytes(t & 0xFF for t in extra)
    elif reference == 3:
        data += b"".join(struct.pack("<d", a) for a in extra)
    return data + bytes([tilt])


# Operation numbers of the host's data library (host_abi.hpp).
STATUS_OPS = [1, 14, 16, 49, 53, 56, 59, 93, 95]
MISSABLE_OPS = [1, 14, 15, 16, 23, 49, 53, 55, 56, 59, 93, 95]
STATUSES = [1, 5, 8, 19, 21, 22, 28, 2, 20, -1]


def read_cases(path):
    """(name, argv) of every case with args."""
    cases, name = [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("== "):
                name = line[3:].strip()
            elif line.startswith("args:") and name:
                cases.append((name, shlex.split(line[5:])))
    return cases


def slug(text):
    s = re.sub(r"[^A-Za-z0-9]+", "-", text).strip("-").lower()
    return s[:60] or "empty"


def call_and_counts(argv):
    """The CALL and the output slots and first count of a mexrun command line."""
    slots, first, positional, i = 1, None, [], 0
    while i < len(argv):
        a = argv[i]
        for option in ("--outputs", "--first-count"):
            if a == option and i + 1 < len(argv):
                value, i = argv[i + 1], i + 1
            elif a.startswith(option + "="):
                value = a.split("=", 1)[1]
            else:
                continue
            if not value.isdigit():
                return None
            if option == "--outputs":
                slots = int(value)
            else:
                first = int(value)
            break
        else:
            if not a.startswith("--"):
                positional.append(a)
        i += 1
    if len(positional) != 2:
        return None
    return positional[1], slots, slots if first is None else first


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--cases", default=os.path.join(ROOT, "tests", "mexrun", "cases.txt"))
    parser.add_argument("--out", default=os.path.join(HERE, "corpus"))
    args = parser.parse_args()

    reader, gateway = os.path.join(args.out, "reader"), os.path.join(args.out, "gateway")
    ik = os.path.join(args.out, "ik_numerics")
    # Findings kept as corpus entries (named finding-*) stay; the rest is rewritten.
    for folder in (reader, gateway, ik):
        os.makedirs(folder, exist_ok=True)
        for entry in os.listdir(folder):
            if not entry.startswith("finding-"):
                os.remove(os.path.join(folder, entry))

    lines, names = [], set()

    def add(name, slots, first, fault, call):
        lines.append(f"{slot_name(name)}|{slots}|{max(-128, min(127, first))}|{fault}|{call}")

    def slot_name(name):
        base, n = slug(name), 2
        unique = base
        while unique in names:
            unique, n = f"{base}-{n}", n + 1
        names.add(unique)
        return unique

    for name, argv in read_cases(args.cases):
        parsed = call_and_counts(argv)
        if parsed is None:
            continue
        call, slots, first = parsed
        data = call.encode("utf-8")
        write(reader, slug(name) + "-" + hashlib.sha1(data).hexdigest()[:8], data)
        function = re.match(r"\s*([A-Za-z]\w*)", call)
        if function and function.group(1) in DELIVERABLES and slots <= 4:
            add(name, slots, first, "0|0|1|1", call)

    for name, slots, call in armik_calls() + armikpath_calls():
        add(name, slots, slots, "0|0|1|1", call)
    for function in ANGLE_READERS:
        for inputs in FURTHER:
            add(f"{function} {inputs}", 1, 1, "0|0|1|1", f"{function}({inputs})")
        good = f"{function}([0.1; -0.4; 0.9; 0.3; 1.2; -2.0])"
        for k, op in enumerate(STATUS_OPS):
            for call_number in (1, 2, 7):
                status = STATUSES[(k + call_number) % len(STATUSES)]
                add(f"{function} op {op} call {call_number} status {status}", 2, 1,
                    f"1|{op}|{call_number}|{status}", good)
        for op in MISSABLE_OPS:
            add(f"{function} op {op} missing", 1, 1, f"2|{op}|1|1", good)
        for mode in range(3):
            add(f"{function} unshare mode {mode}", 1, 1, f"3|{mode}|1|1", good)

    done = subprocess.run([args.tool, "encode", gateway], input="\n".join(lines) + "\n",
                          capture_output=True, text=True, check=False)
    for line in done.stderr.splitlines():
        print(f"left out: {line}", file=sys.stderr)
    for name, *seed in IK_SEEDS:
        write(ik, name, ik_seed(*seed))
    print(f"{len(os.listdir(reader))} reader seeds, {len(os.listdir(gateway))} gateway seeds, "
          f"{len(os.listdir(ik))} ik_numerics seeds")


if __name__ == "__main__":
    main()
