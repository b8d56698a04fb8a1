#!/usr/bin/env python3
"""The Octave edition in a real octave-cli, against the MATLAB edition.

    check_octave.py --octave octave-cli --mexrun MEXRUN --mex-dir MATLAB_MEX_DIR
                    --cases CASES --reference KINEMATICS_REFERENCE
                    (--package ARCHIVE [--cxxflags FLAGS] | --octave-oct-dir DIR)
                    --help-dir DIR [--preload LIBS]

With --package the archive is installed by `pkg install` into a scratch
prefix (its own local package list, a scratch HOME) and loaded, and after
the checks uninstalled by `pkg uninstall` in a further session; --cxxflags
is the CXXFLAGS the user had while it built. With --octave-oct-dir the
oct-files built by CMake are put on the path instead; --preload goes into
LD_PRELOAD (a sanitizer's runtime, which Octave itself was not built with).

In one Octave session it then checks:
  - every case of the mexrun case table that calls armpose, armvelmap or
    armik's compiled core plainly (armik_core(...) there is armik(...)
    here, through its M front end), and further shapes and classes with
    mexrun's answer: a failing call raises the same message, as
    "name: message", with the same identifier (armik's own errors) or an
    empty one (armik names a wrong class or size, which its core cannot
    see: there the message agrees up to what the input is); a result, and
    every reference row (armik's T to the last bit, written by the
    kinematics reference helper), equals `mexrun --hex` on the MATLAB
    edition bit for bit: armik's Q with one output and with two, and err;
    armikpath's (armikpath_core(X, N, ...) in the table is
    armikpath(reshape(X, 4, 4, N), ...) here) Q with one output, and Q,
    err, step and sigma with four;
  - the wrong inputs a new user gives armik, each refused with its
    identifier and exactly its message;
  - many further angle vectors, NaN, Inf, huge and subnormal angles among
    them, armik at the poses of random angles, some with q0, some with
    an entry of the rotation moved, and armikpath over short paths of such
    poses, some from q0, some within limits, bit for bit against
    `mexrun --hex`;
  - armframes (the M front end over the package's private oct-file) on the
    table's frames rows and on random angles, bit for bit against `mexrun
    --hex` on the MATLAB edition's armframes_core, all seven pages;
  - the M-code's own tests (`test armframes`, `test armplot`: the drawn
    objects against armframes, an animation, a headless print), and that
    armframes_core is private to the package's M files;
  - Octave's other forms of a double matrix (diagonal, permutation, lazy
    index) give the bits of their full copies;
  - a call without an output sets ans;
  - help shows each help file's text, from the oct-file Octave found,
    which exports G<name> alone, or for armik from armik.m, its core
    private/armik_core.oct beside it exporting Garmik_core alone;
  - subnormal numbers still exist once the oct-files are loaded;
  - armik.m over a stand-in core that refuses as the MEX core does (it
    cannot see a class or size) names the class or size itself, and passes
    the core's other refusals on as they are;
  - armkin_selftest returns true and prints "25 of 25 checks passed" (its
    armik checks included), and returns false, with FAIL lines, against
    deliberately wrong functions.
"""
import argparse
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

FUNCTIONS = {"pose": "armpose", "jacobian": "armvelmap", "frames": "armframes", "solutions": "armik"}
NAMES = ["armpose", "armvelmap", "armik", "armikpath"]
# M front ends over a private compiled core of the same name with _core:
# compared through mexrun with that core.
FRONT_ENDS = ["armik", "armikpath", "armframes"]
# The M-code whose own tests (%!) run here.
M_NAMES = ["armframes", "armplot"]
SELFTEST_CHECKS = 25
# armik's refusals whose text only the M front end can write (it names the
# class or size); the core's agrees up to "; ".
FORM_IDENTIFIERS = ("armkin:armik:badClass", "armkin:armik:badSize", "armkin:armikpath:badClass",
                    "armkin:armikpath:badSize")
failures = []


def fail(message):
    failures.append(message)


def error_of(stderr_lines):
    """(identifier, message) of mexrun's report of a failed call."""
    identifier = ""
    text = []
    for line in stderr_lines:
        if line.startswith("Error identifier: "):
            identifier = line[len("Error identifier: "):]
        elif not line.startswith("Error using"):
            text.append(line)
    return identifier, "\n".join(text)


def read_cases(path, reference):
    """(name, call, expected (identifier, message) or None) for the plain
    calls of the table."""
    cases, case = [], None
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\r\n") for line in f]
    section = None
    for line in lines:
        if line.startswith("== "):
            case = {"name": line[3:].strip(), "args": None, "exit": 0, "stderr": [], "reference": None}
            cases.append(case)
            section = None
        elif not line.strip():
            section = None
        elif section is None and line.startswith("#"):
            continue
        elif section == "stderr":
            case["stderr"].append(line)
        elif section is not None:
            continue
        else:
            key, _, value = line.partition(":")
            if key == "args":
                case["args"] = shlex.split(value)
            elif key == "exit":
                case["exit"] = int(value)
            elif key == "reference":
                case["reference"] = value.split()
            elif key in ("stdout", "stderr", "stderr~"):
                section = key
    plain = []
    for c in cases:
        if c["reference"]:
            what, angles = c["reference"][0], c["reference"][1:]
            if what in ("solutions", "within"):
                plain.append((c["name"], solutions_call(reference, angles, what), None))
            else:
                plain.append((c["name"], f"{FUNCTIONS[what]}([{'; '.join(angles)}])", None))
            continue
        args = c["args"] or []
        if len(args) == 4 and args[0] == "--outputs" and args[1] in ("1", "2", "3", "4"):
            args = args[2:]  # the output count: every call here is made with one and with two
        if len(args) != 2 or args[0].startswith("-"):
            continue  # options of mexrun's own, or not a call of ours
        match = re.fullmatch(r"\{mex\}/(armpose|armvelmap|armik_core|armikpath_core)\.\{ext\}", args[0])
        if not match or not args[1].lstrip().startswith(match.group(1)) or c["exit"] not in (0, 1):
            continue
        expected = error_of(c["stderr"]) if c["exit"] == 1 else None
        if match.group(1) == "armikpath_core" and expected and (
                expected[0].endswith(("badClass", "badSize", "notEnoughInputs")) and
                expected[1].startswith(("armikpath: T ", "armikpath: N ")) or expected[0].endswith("badLastRow")):
            continue  # what armikpath.m passes its core is never of that form
        plain.append((c["name"], octave_call(args[1].strip()), expected))
    return plain


def split_first(arguments):
    """(first argument, the rest with its comma) of an argument list's text."""
    depth = 0
    for k, ch in enumerate(arguments):
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            return arguments[:k], arguments[k:]
    return arguments, ""


def octave_call(call):
    """The call in Octave: armik_core(...), the core as mexrun calls it, is
    armik(...); armikpath_core(X, N, ...), the pages side by side, is
    armikpath(reshape(X, 4, 4, N), ...)."""
    if call.startswith("armikpath_core(") and call.endswith(")"):
        pages, rest = split_first(call[len("armikpath_core("):-1])
        count, rest = split_first(rest[1:].lstrip())
        return f"armikpath(reshape({pages}, 4, 4, {count.strip()}){rest})"
    return "armik" + call[len("armik_core"):] if call.startswith("armik_core") else call


def mexrun_call(call):
    """(MEX file stem, call) of the MATLAB edition for a call made in Octave:
    an M front end's is its compiled core's."""
    name = call.split("(")[0].strip()
    path = re.fullmatch(r"armikpath\(reshape\((.*), 4, 4, (\d+)\)(.*)\)", call)
    if path:
        return "armikpath_core", f"armikpath_core({path.group(1)}, {path.group(2)}{path.group(3)})"
    if name in FRONT_ENDS:
        return f"{name}_core", f"{name}_core" + call[len(name):]
    return name, call


def solutions_call(reference, angles, what="solutions"):
    """armik's call at the pose of the angles (and the reference, and for
    "within" the limits, after them), T written to the last bit by the
    kinematics reference helper."""
    done = subprocess.run([reference, what] + [str(a) for a in angles], capture_output=True, text=True,
                          check=False, timeout=60)
    if done.returncode != 0 or not done.stdout.startswith("armik_core("):
        fail(f"the kinematics reference failed on {angles}: {done.stderr.strip()}")
        return "armik()"
    return octave_call(done.stdout.splitlines()[0])


def same_bits(a, b):
    """Equal bits, except that a NaN equals any NaN: which operand of a
    commutative operation comes first is the compiler's choice, and with it
    the sign of a NaN result, so that sign is not fixed even between two
    builds of the MATLAB edition."""
    def is_nan(h):
        v = int(h, 16)
        return (v >> 52) & 0x7FF == 0x7FF and v & ((1 << 52) - 1) != 0
    return a == b or (is_nan(a) and is_nan(b))


# Calls beyond the table, their outcome taken from mexrun on the spot:
# shapes and classes the table leaves to the gateway test.
FURTHER_CALLS = [
    "armpose(zeros(6,1,2))", "armvelmap(zeros(2,1,2))", "armpose(zeros(6,0))", "armvelmap(zeros(6,0,2))",
    "armpose(uint8(zeros(6,1)))", "armvelmap(int16(zeros(6,1)))", "armpose(uint16(zeros(6,1)))",
    "armvelmap(int32(zeros(6,1)))", "armpose(uint32(zeros(6,1)))", "armvelmap(int64(zeros(6,1)))",
    "armvelmap(single(zeros(6,1)))", "armvelmap({1})", "armvelmap(zeros(5,1))",
    "armvelmap([0.3; 0.2; 0.1; 0; -0.1; -0.2; 99], 'more', 3)", "armpose([zeros(6,1)+0.5 ones(6,1)])",
    # armik: the number of inputs, T's shape and class with its last row,
    # then q0's, then the values, in that order.
    "armik(zeros(4,4,2))", "armik(zeros(3,3))", "armik(zeros(2,4))", "armik(zeros(0,4))", "armik(zeros(3,0,2))",
    "armik(zeros(3,4))", "armik(zeros(5,4))", "armik(zeros(4,5))",
    "armik(int32(eye(4)))", "armik(true(4))", "armik({eye(4)})", "armik(complex(eye(4)))", "armik(sparse(eye(4)))",
    "armik(zeros(3,4,2), 1)", "armik(zeros(3,3), [])", "armik(NaN(4,4), single(1))",
    "armik(eye(4), zeros(6,1,2))", "armik(eye(4), [])", "armik(eye(4), zeros(5,1))", "armik(eye(4), zeros(7,1))",
    "armik(eye(4), sparse(zeros(6,1)))", "armik(eye(4), {zeros(6,1)})", "armik(eye(4), zeros(1,6))",
    "armik(eye(4), zeros(6,2))", "armik(eye(4), zeros(2,3))", "armik(eye(4), zeros(0,6))",
    "armik(eye(4), 1, 2)", "armik(eye(4), zeros(6,1), 'limits', 3)", "armik(eye(4), [], zeros(6,2))",
    "armik(eye(4), [], zeros(7,2))", "armik(eye(4), [], zeros(6,2,2))", "armik(eye(4), [], {zeros(6,2)})",
    "armik(eye(4), [], complex(zeros(6,2)))", "armik(eye(4), [], sparse(zeros(6,2)))",
    "armik(eye(4), [], [-Inf(6,1) Inf(6,1)])", "armik(eye(4), [], [-1e4 -1e4; zeros(5,2)])",
    "armik(eye(4), [], [Inf Inf; zeros(5,2)])", "armik(eye(4), [], [Inf -Inf; zeros(5,2)])",
    "armik(eye(4), [], [-2*pi 2*pi; -2*pi 2*pi; -2*pi 2*pi; -2*pi 2*pi; -2*pi 2*pi; -2*pi 2*pi])",
    # armikpath: gaps (out of reach, or no solution within lim) and the
    # path resumed after them.
    "armikpath(reshape([eye(4) [0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4681705893302326; "
    "-0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347; -0.7915629599059877 "
    "0.038836749219445355 0.6098522668769361 0.7959102521469844; 0 0 0 1] eye(4)], 4, 4, 3), zeros(6,1))",
    "armikpath(reshape([[0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4681705893302326; "
    "-0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347; -0.7915629599059877 "
    "0.038836749219445355 0.6098522668769361 0.7959102521469844; 0 0 0 1] [1 0 0 3; 0 1 0 0; 0 0 1 0.5; 0 0 0 1] "
    "[0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4681705893302326; "
    "-0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347; -0.7915629599059877 "
    "0.038836749219445355 0.6098522668769361 0.7959102521469844; 0 0 0 1]], 4, 4, 3), [], "
    "[-Inf Inf; -Inf Inf; -Inf Inf; -Inf Inf; -Inf Inf; -1 0])",
    "armik([1 0 0 -Inf; 0 1 0 NaN; 0 0 1 0.5; 0 0 0 1])",
    "armik([1 0 0 0; 0 1 0 0; 0 0 1 Inf; 0 0 0 1], [NaN; 0; 0; 0; 0; 0])",
    "armik([NaN 0 0 0; 0 1 0 0; 0 0 1 0.5; 0 0 0 1], [0; 0; 0; 0; 0; Inf])",
    "armik([0.6 0.8 0 0.2; -0.8 0.6 0 0.1; 0 0 1 0.5; NaN NaN NaN NaN])",
    "armik([0.6 0.8 0 0.2; -0.8 0.6 0 0.1; 0 0 1 0.5; 0 0 0 1]')",
    "armik([0.6 0.8 0 0.2; -0.8 0.6 0 0.1; 0 0 1 0.5; -0 -0 -0 1])",
    "armik([0.6 0.8 0 0.2; -0.8 0.6 0 0.1; 0 0 1 0.5; 0 0 0 1], 'abcdef')",
    "armik(2 * eye(4))", "armik([0 1 0 0.2; 1 0 0 0; 0 0 1 0.5; 0 0 0 1])",
    "armik([1 1e-10 0 0.2; 0 1 0 0.1; 0 0 1 0.5; 0 0 0 1])",
    "armik([1 0.002 0 0.2; 0 1 0 0.1; 0 0 1 0.5; 0 0 0 1], [0; 0; 0; 0; 0; NaN])",
    "armik(eye(4), [0; 0; 0; 0; 0; Inf])", "armik(eye(4), [0 0 0 0 NaN 0])",
]


# The wrong inputs a new user gives armik first, each refused with its
# identifier and, to the letter, its message (the sample pose as T).
SAMPLE_T = ("[0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4681705893302326; "
            "-0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347; "
            "-0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844; 0 0 0 1]")
SAMPLE_Q = "[0.1; -0.4; 0.3; 0.2; 0.5; -0.6]"
T_FORM = "armik: T must be a 4-by-4 real double matrix with last row [0 0 0 1]; "
LIM_FORM = "armik: lim must be a 6-by-2 real double matrix [lower upper] in radians; "
NEW_USER_CALLS = [
    (f"armik({SAMPLE_T}')", "armkin:armik:badLastRow", T_FORM + "T(4,:) is [0.468 -0.0627 0.796 1]."),
    (f"armik({SAMPLE_T}, {SAMPLE_Q}, -pi * ones(6,1), pi * ones(6,1))", "armkin:armik:tooManyInputs",
     "armik: 4 inputs given: armik takes T and, optionally, q0 and lim."),
    (f"armik({SAMPLE_T}, [], [-pi pi])", "armkin:armik:badSize", LIM_FORM + "lim is 1-by-2."),
    (f"armik({SAMPLE_T}, [], [-pi * ones(6,1), pi * ones(6,1)]')", "armkin:armik:badSize",
     LIM_FORM + "lim is 2-by-6."),
    (f"armik({SAMPLE_T}, [], zeros(6,3))", "armkin:armik:badSize", LIM_FORM + "lim is 6-by-3."),
    (f"armik({SAMPLE_T}, [], single(zeros(6,2)))", "armkin:armik:badClass", LIM_FORM + "lim is single."),
    (f"armik({SAMPLE_T}, [], [])", "armkin:armik:badSize", LIM_FORM + "lim is 0-by-0."),
    (f"armik({SAMPLE_T}, {SAMPLE_Q}, repmat([pi -pi], 6, 1))", "armkin:armik:badLimits",
     "armik: lim(1,:) is [3.14 -3.14]: lower is above upper."),
    (f"armik({SAMPLE_T}, [], [-Inf Inf; -Inf Inf; -Inf Inf; -Inf Inf; -Inf Inf; -7 7.1])", "armkin:armik:badLimits",
     "armik: lim(6,:) is [-7 7.1]: it spans 14.1 rad, more than 4*pi (12.6): at most two turns per limited joint."),
    (f"armik({SAMPLE_T}, [], [-Inf Inf; -Inf Inf; 0 Inf; -1 1; -1 1; -1 1])", "armkin:armik:badLimits",
     "armik: lim(3,:) is [0 Inf], half-infinite: a joint is either limited on both sides or [-Inf Inf]."),
    ("armik(eye(3))", "armkin:armik:badSize", T_FORM + "T is 3-by-3."),
    (f"armik({SAMPLE_Q})", "armkin:armik:badSize", T_FORM + "T is 6-by-1."),
    (f"armik(single({SAMPLE_T}))", "armkin:armik:badClass", T_FORM + "T is single."),
    (f"armik(int32({SAMPLE_T}))", "armkin:armik:badClass", T_FORM + "T is int32."),
    ("armik()", "armkin:armik:notEnoughInputs",
     "armik: T is missing: armik needs a 4-by-4 pose T, e.g. armik(armpose(q))."),
    (f"armik({SAMPLE_T}, zeros(6,2))", "armkin:armik:badSize",
     "armik: q0 must be a real double vector of 6 joint angles, or []; q0 is 6-by-2."),
    (f"armik({SAMPLE_T}, {{{SAMPLE_Q}}})", "armkin:armik:badClass",
     "armik: q0 must be a real double vector of 6 joint angles, or []; q0 is cell."),
    ("armik(complex(eye(4)))", "armkin:armik:badClass", T_FORM + "T is complex."),
    ("armik(sparse(eye(4)))", "armkin:armik:badClass", T_FORM + "T is sparse."),
    ("armik(zeros(4,4,2))", "armkin:armik:badSize", T_FORM + "T is 4-by-4-by-2."),
    ("armik([1 1e-4 0 0.2; 0 1 0 0.1; 0 0 1 0.5; 0 0 0 1])", "armkin:armik:notRotation",
     "armik: T(1:3,1:3) is not a rotation: max |R'R - I| is 0.0001, more than 1e-05; orthonormalize it first, "
     "e.g. [U,~,V] = svd(R); R = U*V'."),
]


P_FORM = ("armikpath: T must be a 4-by-4-by-N real double array, N >= 1, with last row [0 0 0 1] on every "
          "page; ")
SAMPLE_PATH = f"repmat({SAMPLE_T}, [1 1 3])"
NEW_USER_CALLS += [
    ("armikpath(zeros(3,3,2))", "armkin:armikpath:badSize", P_FORM + "T is 3-by-3-by-2."),
    ("armikpath(zeros(4,8))", "armkin:armikpath:badSize", P_FORM + "T is 4-by-8."),
    ("armikpath(zeros(4,4,0))", "armkin:armikpath:badSize", P_FORM + "T is 4-by-4-by-0."),
    (f"armikpath(single({SAMPLE_PATH}))", "armkin:armikpath:badClass", P_FORM + "T is single."),
    (f"armikpath({{{SAMPLE_T}}})", "armkin:armikpath:badClass", P_FORM + "T is cell."),
    (f"armikpath(cat(3, {SAMPLE_T}, {SAMPLE_T}'))", "armkin:armikpath:badLastRow",
     P_FORM + "T(4,:,2) is [0.468 -0.0627 0.796 1]."),
    (f"armikpath({SAMPLE_PATH}, zeros(6,2))", "armkin:armikpath:badSize",
     "armikpath: q0 must be a real double vector of 6 joint angles, or []; q0 is 6-by-2."),
    (f"armikpath({SAMPLE_PATH}, [], [-pi pi])", "armkin:armikpath:badSize",
     "armikpath: lim must be a 6-by-2 real double matrix [lower upper] in radians; lim is 1-by-2."),
    (f"armikpath({SAMPLE_PATH}, [], repmat([-Inf Inf], 6, 1), 1)", "armkin:armikpath:tooManyInputs",
     "armikpath: 4 inputs given: armikpath takes T and, optionally, q0 and lim."),
    ("armikpath()", "armkin:armikpath:notEnoughInputs",
     "armikpath: T is missing: armikpath needs 4-by-4-by-N poses T, e.g. "
     "armikpath(cat(3, armpose(q1), armpose(q2)))."),
    (f"armikpath(cat(3, {SAMPLE_T}, {SAMPLE_T}, [1 1e-4 0 0.2; 0 1 0 0.1; 0 0 1 0.5; 0 0 0 1]))",
     "armkin:armikpath:notRotation",
     "armikpath: T(:,:,3) is not a rotation: max |R'R - I| is 0.0001, more than 1e-05; orthonormalize it first, "
     "e.g. [U,~,V] = svd(R); R = U*V'."),
    (f"armikpath({SAMPLE_PATH}, {SAMPLE_Q}, [0 1; 1 -1; zeros(4,2)])", "armkin:armikpath:badLimits",
     "armikpath: lim(2,:) is [1 -1]: lower is above upper."),
]


def new_user_calls():
    return [(f"new user {call}", call, (identifier, message)) for call, identifier, message in NEW_USER_CALLS]


def with_outcome(args, name, call):
    """(name, call, expected error or None), the outcome taken from mexrun."""
    function, mex_call = mexrun_call(call)
    done = subprocess.run([args.mexrun, os.path.join(args.mex_dir, f"{function}.mexa64"), mex_call],
                          capture_output=True, text=True, check=False, timeout=60)
    if done.returncode not in (0, 1):
        fail(f"mexrun refused {call}: {done.stderr.strip()}")
    return name, call, error_of(done.stderr.splitlines()) if done.returncode == 1 else None


def further_calls(args):
    return [with_outcome(args, f"further {call}", call) for call in FURTHER_CALLS]


def angle_text(x):
    if x != x:
        return "NaN"
    if x in (float("inf"), float("-inf")):
        return "Inf" if x > 0 else "-Inf"
    return repr(x)


def random_calls(args, count):
    rng = random.Random(20261211)
    special = [float("nan"), float("inf"), float("-inf"), 1e300, -1e300, 1e15, 5e-324, -0.0, 0.0,
               3.141592653589793, -3.141592653589793, 1.5707963267948966, 2.0 ** 60]
    calls = []
    for k in range(count):
        q = [rng.uniform(-4.0, 4.0) for _ in range(6)]
        if k % 3 == 0:
            q[rng.randrange(6)] = rng.choice(special)
        if k % 7 == 0:
            q = [rng.uniform(-1e7, 1e7) for _ in range(6)]
        if k % 11 == 0:
            q[2] = q[1]
        function = ("armpose", "armvelmap", "armframes")[k % 3]
        calls.append((f"random {k}", f"{function}([{'; '.join(angle_text(x) for x in q)}])", None))
    # armik at the poses of angles over the whole circle, some with a
    # reference, some with an entry of the rotation moved: within the
    # tolerance of a rotation, or beyond it.
    for k in range(count // 5):
        q = [rng.uniform(-3.2, 3.2) for _ in range(6)]
        if k % 3 == 1:
            q += [rng.uniform(-10.0, 10.0) for _ in range(6)]
        call = solutions_call(args.reference, q)
        if k % 4 == 3:
            match = re.fullmatch(r"armik\(\[([^\]]*)\](.*)\)", call)
            rows = [row.split() for row in match.group(1).split("; ")]
            r, c = rng.randrange(3), rng.randrange(3)
            rows[r][c] = repr(float(rows[r][c]) + rng.choice([1e-13, -4e-10, 3e-9, 0.02]))
            call = f"armik([{'; '.join(' '.join(row) for row in rows)}]{match.group(2)})"
        calls.append(with_outcome(args, f"random armik {k}", call))
    # armikpath over a few poses of random angles near each other, some from
    # q0, some within limits, bit for bit (Q, err, step, sigma).
    for k in range(count // 30):
        base = [rng.uniform(-3.0, 3.0) for _ in range(6)]
        pages = []
        for _ in range(1 + k % 4):
            q = [x + rng.uniform(-0.05, 0.05) for x in base]
            pages.append(re.fullmatch(r"armik\((\[[^\]]*\])\)", solutions_call(args.reference, q)).group(1))
        flat = "[" + " ".join(pages) + "]"
        call = f"armikpath(reshape({flat}, 4, 4, {len(pages)})"
        if k % 2 == 1:
            call += f", [{'; '.join(repr(x) for x in base)}]"
        elif k % 3 == 0:
            call += ", []"
        if k % 3 == 0:
            call += ", [-pi pi; -Inf Inf; -2 2; -Inf Inf; -2*pi 2*pi; -4 4]"
        calls.append(with_outcome(args, f"random armikpath {k}", call + ")"))
    return calls


def outputs_of(name):
    """The outputs a call is made with in Octave and compared: armik's Q
    with one output asked for, then Q and err with two; armikpath's Q, then
    Q, err, step and sigma."""
    if name == "armikpath":
        return ["out1", "out1", "out2", "out3", "out4"]
    return ["out1", "out1", "out2"] if name == "armik" else ["out1"]


def mexrun_hex(args, call):
    """[(size, bits)] of the call's outputs as Octave shows them (see
    outputs_of), from `mexrun --hex`, or None and why."""
    name = call.split("(")[0].strip()
    slots = outputs_of(name)
    stem, mex_call = mexrun_call(call)
    done = subprocess.run([args.mexrun, "--hex", "--outputs", str(len(set(slots))),
                           os.path.join(args.mex_dir, f"{stem}.mexa64"), mex_call],
                          capture_output=True, text=True, check=False, timeout=60)
    if done.returncode != 0:
        return None, f"mexrun failed ({done.returncode}): {done.stderr.strip()}"
    outputs, current = {}, None
    for line in done.stdout.splitlines():
        header = re.fullmatch(r"(out\d+) = (\d+(?:x\d+)+) double", line)
        if header:
            current = outputs.setdefault(header.group(1), [header.group(2), []])
        elif re.fullmatch(r"out\d+\(:,:(?:,\d+)+\) =", line):
            continue  # a page's name; its rows follow
        elif current is not None:
            current[1] += line.lower().split()
        else:
            return None, f"unexpected mexrun output {done.stdout!r}"
    if any(slot not in outputs for slot in slots):
        return None, f"unexpected mexrun output {done.stdout!r}"
    return [outputs[slot] for slot in slots], None


# Octave's own forms of a double matrix, which a gateway reading storage
# directly would get wrong: each must give what its full copy gives. The
# call with x in it, and x.
SAMPLE_POSE = "armpose([0.1; -0.4; 0.3; 0.2; 0.5; -0.6])"
REPRESENTATIONS = [(f"{name}(x)", expression) for name in ("armpose", "armvelmap")
                   for expression in ("eye(6) * 0.5", "eye(6)([2 1 3 4 5 6], :)", "find(ones(6, 1))",
                                      "find(ones(7, 2))")] + [
    ("armik(x)", "eye(4)"), ("armik(x)", "eye(4)([2 3 1 4], :)"),
    (f"armik({SAMPLE_POSE}, x)", "find(ones(6, 1))"), (f"armik({SAMPLE_POSE}, x)", "0.5:0.5:3"),
]


# A stand-in for armik's core that refuses as the MEX core does: it cannot
# see a class or a size, and says only what the host told it.
MEX_LIKE_CORE = """function varargout = armik_core(varargin)
if ~isa(varargin{1}, 'double')
  error('armkin:armik:badClass', 'armik: T must be a 4-by-4 real double matrix with last row [0 0 0 1]; T is not a real double array.');
elseif nargin > 1
  error('armkin:armik:badSize', 'armik: q0 must be a real double vector of 6 joint angles, or []; q0 has more than one column.');
end
error('armkin:armik:notRotation', 'armik: T(1:3,1:3) is not a rotation: det R is -1, not positive.');
end
"""
# Calls of armik.m over that core, and what armik must raise.
MEX_LIKE_CALLS = [
    ("armik(int32(eye(4)))", "armkin:armik:badClass",
     "armik: T must be a 4-by-4 real double matrix with last row [0 0 0 1]; T is int32."),
    ("armik(eye(4), zeros(6,2))", "armkin:armik:badSize",
     "armik: q0 must be a real double vector of 6 joint angles, or []; q0 is 6-by-2."),
    ("armik(eye(4))", "armkin:armik:notRotation", "armik: T(1:3,1:3) is not a rotation: det R is -1, not positive."),
]


def mex_like_script(folder):
    """Octave lines calling armik.m in FOLDER over the MEX-like core."""
    out = [f"addpath('{folder}');"]
    for index, (call, _, _) in enumerate(MEX_LIKE_CALLS):
        out.append(f"try, {call}; printf('mexlike{index}|ok\\n'); catch err, "
                   f"printf('mexlike{index}|%s|%s\\n', err.identifier, err.message); end")
    out.append(f"rmpath('{folder}');")
    return "\n".join(out) + "\n"


def octave_script(calls, help_names, wrong_calls):
    """One Octave session: a tagged line for every call and check."""
    out = ["1;", "function show(tag, varargin)",
           "  printf('%s|ok', tag);",
           "  for k = 1:numel(varargin)",
           "    R = varargin{k};",
           "    dims = strjoin(arrayfun(@num2str, size(R), 'UniformOutput', false), 'x');",
           "    % page after page, each row by row, as mexrun --hex prints them",
           "    rowwise = reshape(permute(R, [2 1 3:ndims(R)]), 1, []);",
           "    printf('|%s|%s', dims, strjoin(cellstr(num2hex(rowwise)).', ' '));",
           "  end",
           "  printf('\\n');",
           "end"]
    for index, (_, call, _) in enumerate(calls):
        if call.startswith("armikpath"):
            body = f"R = {call}; [R2, E, S, G] = {call}; show('case{index}', R, R2, E, S, G);"
        elif call.startswith("armik"):
            body = f"R = {call}; [R2, E] = {call}; show('case{index}', R, R2, E);"
        else:
            body = f"R = {call}; show('case{index}', R);"
        out.append(f"try, {body} "
                   f"catch err, printf('case{index}|error|%s|%s\\n', err.identifier, strrep(err.message, \"\\n\", '\\n')); end")
    for index, (call, expression) in enumerate(REPRESENTATIONS):
        full_call = call.replace("x)", "full(x))")
        out.append(f"x = {expression}; a = {call}; b = {full_call}; "
                   f"printf('form{index}|%s|%d\\n', typeinfo(x), isequal(size(a), size(b)) && isequal(num2hex(a(:)), num2hex(b(:))));")
    out.append("clear ans; armpose(zeros(6,1)); printf('ans|%d', isequal(num2hex(ans), num2hex(armpose(zeros(6,1)))));")
    out.append(f"clear ans; armik({SAMPLE_POSE}); Q = armik({SAMPLE_POSE}); "
               "printf('%d\\n', isequal(size(ans), size(Q), [6 columns(Q)]) && isequal(num2hex(ans), num2hex(Q)));")
    for name in help_names:
        out.append(f"[text, format] = get_help_text('{name}'); "
                   f"printf('help|{name}|%s|%s\\n', format, strrep(text, \"\\n\", '\\n'));")
        out.append(f"printf('where|{name}|%s|%d\\n', which('{name}'), exist('{name}'));")
        out.append(f"h = evalc('help {name}'); printf('undocumented|{name}|%d\\n', "
                   f"!isempty(strfind(h, 'not documented')));")
    for name in M_NAMES:
        out.append(f"[text, format] = get_help_text('{name}'); "
                   f"printf('help|{name}|%s|%s\\n', format, strrep(text, \"\\n\", '\\n'));")
        out.append(f"[passed, tests] = test('{name}', 'quiet'); printf('mtest|{name}|%d|%d\\n', passed, tests);")
    for name in FRONT_ENDS:
        out.append(f"printf('private|{name}|%d\\n', exist('{name}_core'));")
    out.append("ok = armkin_selftest(); printf('selftest|%d\\n', ok);")
    # Loading the oct-files must not switch the process to flushing subnormals.
    out.append("tiny = realmin; printf('subnormal|%d\\n', tiny / 4 > 0);")
    for index, functions in enumerate(wrong_calls):
        out.append(f"ok = armkin_selftest({', '.join(functions)}); printf('wrong{index}|%d\\n', ok);")
    return "\n".join(out) + "\n"


def help_text(path):
    """The help a .m file gives: its first comment block (after the function
    line of an M function), '%' off."""
    lines = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f):
            if number == 0 and line.startswith("function "):
                continue
            if not line.startswith("%"):
                break
            lines.append(line.rstrip("\n")[1:])
    return "\n".join(lines)


def check_help(args, tagged, name):
    """help <name> in the session showed the text of its help file."""
    got = tagged.get(f"help|{name}", "").split("|", 2)
    want = help_text(os.path.join(args.help_dir, f"{name}.m"))
    if len(got) < 3 or got[2].replace("\\n", "\n").rstrip("\n") != want:
        fail(f"help {name}: got {got!r}, expected the text of {name}.m")


def package_commands(root):
    """The scratch prefix and package list, for every session."""
    prefix = os.path.join(root, "packages")
    return f"pkg prefix '{prefix}' '{prefix}'; pkg local_list '{os.path.join(root, 'octave_packages')}'; "


def install_commands(args, root):
    return (package_commands(root) + f"pkg install -local '{os.path.abspath(args.package)}'; pkg load armkin; "
            f"printf('installed|%s\\n', pkg('list'){{1}}.version);\n")


def uninstall(args, root, env):
    """pkg uninstall in a later session: the package leaves the list and the disk."""
    script = package_commands(root) + ("pkg uninstall -local armkin; "
                                       "printf('uninstalled|%d|%d\\n', numel(pkg('list')), exist('armpose'));\n")
    done = subprocess.run([args.octave, "--no-gui", "--norc", "--no-history", "--quiet", "--eval", script],
                          capture_output=True, text=True, env=env, check=False, timeout=300)
    left = [d for d in os.listdir(os.path.join(root, "packages")) if d.startswith("armkin")] \
        if os.path.isdir(os.path.join(root, "packages")) else []
    if done.returncode != 0 or "uninstalled|0|0" not in done.stdout or left:
        fail(f"pkg uninstall: exit {done.returncode}, {done.stdout.strip()!r} {done.stderr.strip()[-1500:]!r}, "
             f"left on disk: {left}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--octave", required=True)
    parser.add_argument("--mexrun", required=True)
    parser.add_argument("--mex-dir", required=True)
    parser.add_argument("--cases", required=True)
    parser.add_argument("--reference", required=True, help="mexrun_kinematics_reference, which writes armik's T")
    parser.add_argument("--package")
    parser.add_argument("--cxxflags")
    parser.add_argument("--octave-oct-dir")
    parser.add_argument("--help-dir", required=True, help="the folder of the help files, armpose.m, ...")
    parser.add_argument("--preload", default="")
    parser.add_argument("--random", type=int, default=300)
    args = parser.parse_args()
    if bool(args.package) == bool(args.octave_oct_dir):
        parser.error("give exactly one of --package and --octave-oct-dir")

    calls = read_cases(args.cases, args.reference)
    if len(calls) < 20 or not any(call.startswith("armik") for _, call, _ in calls):
        fail(f"only {len(calls)} plain calls found in {args.cases}, or none of armik")
    calls += further_calls(args) + random_calls(args, args.random) + new_user_calls()
    wrong = [
        # q6 reaching the Jacobian, and no refusals of its own.
        ("@armpose", "@(q) armvelmap(q) + 1e-9 * q(6)"),
        # the pose a few bits off in T(1,4): the zero pose and the shared entries.
        ("@(varargin) armpose(varargin{:}) + [zeros(4,3) [eps; 0; 0; 0]]", "@armvelmap"),
        # armik that ignores q0: the order, the turns and the refusal of a NaN.
        ("@armpose", "@armvelmap", "@(T, varargin) armik(T)"),
    ]

    with tempfile.TemporaryDirectory(prefix="armkin-octave-") as root:
        env = dict(os.environ, HOME=root)
        if args.preload:
            env["LD_PRELOAD"] = args.preload
        if args.cxxflags is not None:
            env["CXXFLAGS"] = args.cxxflags
        if args.package:
            head = install_commands(args, root)
        else:
            head = f"addpath('{os.path.abspath(args.octave_oct_dir)}');\n"
        script = os.path.join(root, "session.m")
        with open(script, "w", encoding="utf-8") as f:
            f.write(head + octave_script(calls, NAMES, wrong))
            # Last, so that no other call meets it: armik.m over the MEX-like core.
            mex_like = os.path.join(root, "mex_like")
            os.makedirs(os.path.join(mex_like, "private"))
            shutil.copy(os.path.join(args.help_dir, "armik.m"), mex_like)
            with open(os.path.join(mex_like, "private", "armik_core.m"), "w", encoding="utf-8") as core:
                core.write(MEX_LIKE_CORE)
            f.write(mex_like_script(mex_like))
        done = subprocess.run([args.octave, "--no-gui", "--norc", "--no-history", "--quiet", script],
                              capture_output=True, text=True, env=env, check=False, timeout=1200)
        if done.returncode != 0:
            fail(f"octave exited with {done.returncode}:\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}")
        tagged = {}
        for line in done.stdout.splitlines():
            tag, sep, rest = line.partition("|")
            if sep and (tag.startswith(("case", "wrong", "form", "mexlike")) or
                        tag in ("ans", "help", "where", "undocumented", "selftest", "installed", "subnormal",
                                "mtest", "private")):
                key = tag if tag.startswith(("case", "wrong", "form", "mexlike")) or \
                    tag in ("ans", "selftest", "installed", "subnormal") \
                    else f"{tag}|{rest.split('|')[0]}"
                tagged[key] = rest
        output = done.stdout
        # The oct-files Octave found, while they still exist: one export.
        for name in NAMES:
            where = tagged.get(f"where|{name}", "").split("|")
            if len(where) >= 2 and os.path.isfile(where[1]):
                compiled, exported_name = where[1], name
                if where[1].endswith(".m"):  # a front end: its core in private/
                    exported_name = f"{name}_core"
                    compiled = os.path.join(os.path.dirname(where[1]), "private", f"{exported_name}.oct")
                nm = subprocess.run(["nm", "-D", "--defined-only", compiled], capture_output=True, text=True,
                                    check=False)
                exported = sorted(line.split()[-1] for line in nm.stdout.splitlines() if line.strip())
                if nm.returncode != 0 or exported != [f"G{exported_name}"]:
                    fail(f"{compiled} exports {exported}, expected G{exported_name} alone")
        if args.package:
            uninstall(args, root, env)

    if args.package and tagged.get("installed") is None:
        fail("pkg install or pkg load did not finish")

    compared = 0
    for index, (name, call, message) in enumerate(calls):
        got = tagged.get(f"case{index}")
        if got is None:
            fail(f"{name}: {call}: no answer from octave")
            continue
        kind, _, rest = got.partition("|")
        function = call.split("(")[0].strip()
        if message is not None:
            want_identifier, want_text = message
            identifier, _, text = rest.partition("|")
            want = want_text if want_text.startswith(f"{function}: ") else f"{function}: {want_text}"
            if want_identifier in FORM_IDENTIFIERS and kind == "error" and identifier == want_identifier and \
                    not name.startswith("new user"):
                # What the input must be agrees; what it is, armik names.
                want, text = want.partition("; ")[0], text.partition("; ")[0]
            if kind != "error" or identifier != want_identifier or text != want:
                fail(f"{name}: {call}: got {got!r}, expected the error {want!r} "
                     f"with the identifier {want_identifier!r}")
            continue
        outputs, why = mexrun_hex(args, call)
        if outputs is None:
            fail(f"{name}: {call}: {why}")
            continue
        fields = rest.split("|")
        shown = [(fields[k], fields[k + 1].lower().split()) for k in range(0, len(fields) - 1, 2)]
        if kind != "ok" or len(shown) != len(outputs) or not all(
                size == want_size and len(hexes) == len(bits) and all(map(same_bits, hexes, bits))
                for (size, hexes), (want_size, bits) in zip(shown, outputs)):
            fail(f"{name}: {call}:\n  octave {got}\n  mexrun {outputs}")
        compared += 1

    for index, (call, expression) in enumerate(REPRESENTATIONS):
        form = tagged.get(f"form{index}", "")
        if not form.endswith("|1") or form.startswith("matrix|"):
            fail(f"{call} with x = {expression}: not the bits of its full copy, or not a form of its own: {form!r}")
    for index, (call, identifier, message) in enumerate(MEX_LIKE_CALLS):
        if tagged.get(f"mexlike{index}") != f"{identifier}|{message}":
            fail(f"armik.m over a MEX-like core: {call} raised {tagged.get(f'mexlike{index}')!r}, "
                 f"expected {identifier}|{message}")
    if tagged.get("subnormal") != "1":
        fail("after the oct-files were loaded, subnormal numbers are flushed to zero")
    if tagged.get("ans") != "11":
        fail(f"a call of armpose or armik without an output did not set ans: {tagged.get('ans')!r}")
    for name in NAMES:
        check_help(args, tagged, name)
        where = tagged.get(f"where|{name}", "").split("|")
        # exist() says 3 for a compiled function, 2 for a .m file: armik is
        # its M front end.
        kind = ("m", "2") if name in FRONT_ENDS else ("oct", "3")
        if len(where) < 3 or not where[1].endswith(f"{name}.{kind[0]}") or where[2] != kind[1]:
            fail(f"{name}: Octave does not call the {kind[0]} file: {where!r}")
        if tagged.get(f"undocumented|{name}", "").split("|")[-1] != "0":
            fail(f"help {name} says it is not documented")
    for name in M_NAMES:
        check_help(args, tagged, name)
        result = tagged.get(f"mtest|{name}", "").split("|")
        if len(result) != 3 or result[1] != result[2] or result[2] in ("", "0"):
            fail(f"test {name}: passed|of {result[1:]!r}")
    for name in FRONT_ENDS:
        if tagged.get(f"private|{name}", "").split("|")[-1] != "0":
            fail(f"{name}_core is reachable from outside the package's M files: {tagged.get(f'private|{name}')!r}")
    if tagged.get("selftest") != "1" or f"{SELFTEST_CHECKS} of {SELFTEST_CHECKS} checks passed" not in output:
        fail("armkin_selftest did not pass:\n" + output[output.find("armkin self-test"):][:2000])
    for index in range(len(wrong)):
        if tagged.get(f"wrong{index}") != "0":
            fail(f"armkin_selftest passed against wrong functions {index}: {wrong[index]}")
    if output.count("  FAIL  ") < len(wrong):
        fail("armkin_selftest printed no FAIL line against the wrong functions")

    for line in failures[:20]:
        print(line, file=sys.stderr)
    if len(failures) > 20:
        print(f"... and {len(failures) - 20} more", file=sys.stderr)
    print(f"{len(calls)} calls, {compared} compared bit for bit with mexrun, {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
