#!/usr/bin/env python3
"""Checks what a MATLAB user reads against what the built MEX files do.

- Each help file holds only comment lines, opens with its H1 line and
  points to the other function.
- The example in each help file, and the check values in README.md, equal
  what mexrun gives for the same call (read through --hex, bit for bit):
  format short values to the four decimals shown (an exact zero shows as
  0), full-precision values exactly.
- Every error message the functions give for a table of bad calls is
  quoted in the help file, and so is the identifier of each of armik's
  errors that carries one; armik's are those of its compiled core through
  mexrun, quoted in armik.m (whose help is its first comment block, after
  the function line) or, for what only the core says, in
  private/armik_core.m, line breaks and indents aside; armikpath's
  likewise through armikpath_core, in armikpath.m and
  private/armikpath_core.m.
- Contents.m carries MATLAB's version line with the project's version,
  the one mexrun --version prints, and lists the functions by their H1.
"""

import argparse
import re
import struct
import subprocess
import sys

FUNCTIONS = {"armpose": (4, "T", "armvelmap"), "armvelmap": (6, "J", "armpose")}

# Calls that fail, each with mexrun's options; the error message must be
# quoted in the help file. "{f}" stands for the function's name.
BAD_CALLS = [
    ("no input", [], "{f}()"),
    ("no output slot", ["--outputs", "0"], "{f}(zeros(6,1))"),
    ("single", [], "{f}(single(zeros(6,1)))"),
    ("int32", [], "{f}(int32(zeros(6,1)))"),
    ("uint8", [], "{f}(uint8(zeros(6,1)))"),
    ("logical", [], "{f}(logical(zeros(6,1)))"),
    ("char", [], "{f}('abcdef')"),
    ("cell", [], "{f}({{0;0;0;0;0;0}})"),
    ("struct", [], "{f}(struct())"),
    ("complex", [], "{f}(complex(zeros(6,1), zeros(6,1)))"),
    ("sparse", [], "{f}(sparse(zeros(6,1)))"),
    ("row vector", [], "{f}([0 0 0 0 0 0])"),
    ("scalar", [], "{f}(0)"),
    ("short column", [], "{f}(zeros(5,1))"),
    ("empty", [], "{f}([])"),
    ("three dimensions", [], "{f}(zeros(6,1,2))"),
]

# armik's, through its compiled core: the wrong inputs a new user tries
# first, then the other faults and its own refusals, each with the
# identifier it must carry ("" for none). The sample pose, transposed.
SAMPLE_T = ("[0.5490889722519167 0.48319936288465776 0.6819235120299013 0.4681705893302326; "
            "-0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347; "
            "-0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844; 0 0 0 1]")
ARMIK_BAD_CALLS = [
    ("a transposed pose", [], f"armik_core({SAMPLE_T}')", "armkin:armik:badLastRow"),
    ("joint limits as inputs", [], "armik_core(eye(4), zeros(6,1), -ones(6,1), ones(6,1))",
     "armkin:armik:tooManyInputs"),
    ("T 3x3", [], "armik_core(eye(3))", "armkin:armik:badSize"),
    ("the angles for T", [], "armik_core([0.1; -0.4; 0.3; 0.2; 0.5; -0.6])", "armkin:armik:badSize"),
    ("T single", [], "armik_core(single(eye(4)))", "armkin:armik:badClass"),
    ("T int32", [], "armik_core(int32(eye(4)))", "armkin:armik:badClass"),
    ("no input", [], "armik_core()", "armkin:armik:notEnoughInputs"),
    ("no output slot", ["--outputs", "0"], "armik_core(eye(4))", ""),
    ("T cell", [], "armik_core({eye(4)})", "armkin:armik:badClass"),
    ("T complex", [], "armik_core(complex(eye(4), eye(4)))", "armkin:armik:badClass"),
    ("T 3x4", [], "armik_core([1 0 0 0.2; 0 1 0 0.1; 0 0 1 0.5])", "armkin:armik:badSize"),
    ("T 5x4", [], "armik_core([eye(4); 0 0 0 1])", "armkin:armik:badSize"),
    ("T 4x5", [], "armik_core([eye(4) zeros(4,1)])", "armkin:armik:badSize"),
    ("T empty", [], "armik_core([])", "armkin:armik:badSize"),
    ("T three dimensions", [], "armik_core(zeros(4,4,2))", "armkin:armik:badSize"),
    ("q0 char", [], "armik_core(eye(4), 'abcdef')", "armkin:armik:badClass"),
    ("q0 short", [], "armik_core(eye(4), zeros(5,1))", "armkin:armik:badSize"),
    ("q0 long", [], "armik_core(eye(4), zeros(7,1))", "armkin:armik:badSize"),
    ("q0 6x2", [], "armik_core(eye(4), zeros(6,2))", "armkin:armik:badSize"),
    ("q0 a long row", [], "armik_core(eye(4), zeros(1,7))", "armkin:armik:badSize"),
    ("T NaN", [], "armik_core([1 0 0 0.2; 0 1 NaN 0.1; 0 0 1 0.5; 0 0 0 1])", "armkin:armik:nonFinite"),
    ("q0 Inf", [], "armik_core(eye(4), [0; 0; 0; Inf; 0; 0])", "armkin:armik:nonFinite"),
    ("not orthonormal", [], "armik_core([1.0061312 0 0 0.2; 0 1 0 0.1; 0 0 1 0.5; 0 0 0 1])",
     "armkin:armik:notRotation"),
    ("a mirror", [], "armik_core([1 0 0 0.2; 0 1 0 0.1; 0 0 -1 0.5; 0 0 0 1])", "armkin:armik:notRotation"),
    ("lim single", [], "armik_core(eye(4), [], single(zeros(6,2)))", "armkin:armik:badClass"),
    ("lim 6x1", [], "armik_core(eye(4), [], zeros(6,1))", "armkin:armik:badSize"),
    ("lim 7x2", [], "armik_core(eye(4), [], zeros(7,2))", "armkin:armik:badSize"),
    ("lim 6x3", [], "armik_core(eye(4), [], zeros(6,3))", "armkin:armik:badSize"),
    ("lim NaN", [], "armik_core(eye(4), [], [-1 1; -1 1; NaN 2; -1 1; -1 1; -1 1])", "armkin:armik:badLimits"),
    ("lim reversed", [], "armik_core(eye(4), [], [-1 1; -1 1; 1 -1; -1 1; -1 1; -1 1])", "armkin:armik:badLimits"),
    ("lim half-infinite", [], "armik_core(eye(4), [], [-1 1; -1 1; 0 Inf; -1 1; -1 1; -1 1])",
     "armkin:armik:badLimits"),
    ("lim too far", [], "armik_core(eye(4), [], [-1 1; -1 1; 1e4 2e4; -1 1; -1 1; -1 1])", "armkin:armik:badLimits"),
    ("lim too wide", [], "armik_core(eye(4), [], [-1 1; -1 1; -7 7.1; -1 1; -1 1; -1 1])",
     "armkin:armik:badLimits"),
]

failures = []


def fail(case, message):
    failures.append(f"[{case}] {message}")


_runs = {}


def run_mexrun(args, options, mexfile, call):
    """(exit code, stdout, stderr) of one mexrun run; each run made once."""
    command = list(args.emulator or []) + [args.mexrun] + options + ([mexfile, call] if mexfile else [])
    key = tuple(command)
    if key not in _runs:
        done = subprocess.run(command, capture_output=True, text=True, check=False)
        _runs[key] = (done.returncode, done.stdout.replace("\r\n", "\n"),
                      done.stderr.replace("\r\n", "\n"))
    return _runs[key]


def parse_result(stdout):
    """mexrun --hex's first output: (rows, cols, list of rows of floats).
    The bits, not the decimal display, which is laid out for people."""
    lines = stdout.strip("\n").split("\n")
    head = re.fullmatch(r"out1 = (\d+)x(\d+) double", lines[0])
    if not head:
        raise ValueError(f"unexpected header {lines[0]!r}")
    rows, cols = int(head.group(1)), int(head.group(2))
    values = [[struct.unpack(">d", bytes.fromhex(x))[0] for x in line.split(" ")]
              for line in lines[1:1 + rows]]
    return rows, cols, values


def shown_matches(token, value):
    """One value of MATLAB's format short display against the true value."""
    if token == "0":
        return value == 0.0
    if not re.fullmatch(r"-?\d+\.\d{4}", token):
        return False
    return abs(float(token) - value) <= 0.5e-4 * (1 + 1e-9)


def check_display(case, block, expected):
    """block: the display's rows of tokens; expected: mexrun's rows."""
    if [len(r) for r in block] != [len(r) for r in expected]:
        fail(case, f"shows a {len(block)}-row display of shape "
                   f"{[len(r) for r in block]}, mexrun gives {len(expected)}x{len(expected[0])}")
        return
    for r, (shown, true) in enumerate(zip(block, expected)):
        for c, (token, value) in enumerate(zip(shown, true)):
            if not shown_matches(token, value):
                fail(case, f"({r + 1},{c + 1}) shows {token}, mexrun gives {value!r}")


def display_after(lines, start, var):
    """Rows of the display that follows 'VAR =' after line index start."""
    i = start
    while i < len(lines) and lines[i].strip() != f"{var} =":
        i += 1
    i += 1
    while i < len(lines) and not lines[i].strip():
        i += 1
    rows = []
    while i < len(lines) and re.fullmatch(r"[-+0-9. ]+", lines[i].strip() or "x"):
        rows.append(lines[i].split())
        i += 1
    return rows


def check_help_file(args, name, text):
    size, var, other = FUNCTIONS[name]
    lines = check_help_form(name, text, other)
    check_example(args, name, lines, size, var)


def check_help_form(name, text, other):
    """Comment lines only, the H1 line, 'See also'; the file's lines."""
    lines = text.split("\n")
    if not text.endswith("\n"):
        fail(name, "help file does not end with a line feed")
    for number, line in enumerate(lines[:-1], start=1):
        if not line.startswith("%"):
            fail(name, f"line {number} is not a comment: {line!r}")
    if not re.fullmatch(rf"%{name.upper()}  \S.*\S\.", lines[0]):
        fail(name, f"H1 line {lines[0]!r} is not '%{name.upper()}  Description.'")
    if not any(re.fullmatch(rf"%   See also (\w+, )*{other.upper()}(, \w+)*\.", line) for line in lines):
        fail(name, f"no 'See also {other.upper()}.' line")
    return lines


def check_example(args, name, lines, size, var):
    # The example: its call, then MATLAB's format short display.
    body = [line[1:] for line in lines[:-1]]
    calls = [i for i, line in enumerate(body)
             if re.fullmatch(rf"\s+{var} = {name}\(.*\)", line)]
    if len(calls) != 1:
        fail(name, f"expected one example call '{var} = {name}(...)', found {len(calls)}")
        return
    call = body[calls[0]].split("=", 1)[1].strip()
    code, out, err = run_mexrun(args, ["--hex"], getattr(args, name), call)
    if code != 0:
        fail(name, f"mexrun {call} exits {code}: {err.strip()}")
        return
    rows, cols, values = parse_result(out)
    if (rows, cols) != (size, size):
        fail(name, f"mexrun {call} gives {rows}x{cols}")
    check_display(f"{name} example", display_after(body, calls[0], var), values)


def check_errors(args, name, text, calls, function=None, documented=None):
    """calls: (label, options, call, identifier) each. FUNCTION is the name
    mexrun reports (default NAME); DOCUMENTED(message) says whether a
    message is quoted (default: as one whole line of the help file)."""
    function = function or name
    quoted = {line[1:].strip() for line in text.split("\n")}
    documented = documented or (lambda message: message in quoted)
    for label, options, call, identifier in calls:
        case = f"{name}: {label}: {call}"
        code, out, err = run_mexrun(args, options, getattr(args, name), call)
        lines = err.strip("\n").split("\n")
        if code != 1 or out or len(lines) < 2 or lines[0] != f"Error using {function}":
            fail(case, f"expected a failed call (exit 1, 'Error using {function}'), "
                       f"got exit {code}, stdout {out!r}, stderr {err!r}")
            continue
        if not documented(lines[1]):
            fail(case, f"message {lines[1]!r} is not quoted in {name}.m")
        shown = lines[2:]
        wanted = [f"Error identifier: {identifier}"] if identifier else []
        if shown != wanted:
            fail(case, f"expected {wanted!r} after the message, mexrun shows {shown!r}")
        elif identifier and not documented(identifier):
            fail(case, f"identifier {identifier} is not quoted in {name}.m")


def help_block(text):
    """The help of an M function: the comment block after its function
    line, each line's '%' kept."""
    lines = text.split("\n")
    if not lines[0].startswith("function "):
        fail("armik", f"line 1 {lines[0]!r} is not a function line")
    block = []
    for line in lines[1:]:
        if not line.startswith("%"):
            break
        block.append(line)
    return "\n".join(block) + "\n"


def flat(text):
    """Help text without its '%', line breaks and indents: one line of words."""
    return " ".join(line.lstrip("%").strip() for line in text.split("\n") if line.strip("% "))


def armik_documented(front_end_help, core_help):
    """Whether a message of armik's core is quoted: whole in armik.m, or
    its first half (what the input must be) there or in the core's help
    (what only the core takes, armikpath's N) and the rest, what the input
    is, after another first half there ("T must be ...; T is ...") or in
    the core's help."""
    front, core = flat(front_end_help), flat(core_help)

    def documented(message):
        if message in front or message in core:
            return True
        must, sep, rest = message.partition("; ")
        return bool(sep) and (must in front or must in core) and (rest in core or f"; {rest}" in front)
    return documented


# armikpath's, through its compiled core (the pages side by side, then N):
# the message of each refusal the core can give, quoted in armikpath.m or,
# for what only the core says, in private/armikpath_core.m.
PATH_T = "[1 0 0 0.2; 0 1 0 0.1; 0 0 1 0.5; 0 0 0 1]"
ARMIKPATH_BAD_CALLS = [
    ("no input", [], "armikpath_core()", "armkin:armikpath:notEnoughInputs"),
    ("N missing", [], "armikpath_core(eye(4))", "armkin:armikpath:notEnoughInputs"),
    ("a fifth input", [], f"armikpath_core({PATH_T}, 1, [], [], 1)", "armkin:armikpath:tooManyInputs"),
    ("N not whole", [], f"armikpath_core([{PATH_T} {PATH_T}], 2.5)", "armkin:armikpath:badSize"),
    ("N of another class", [], f"armikpath_core({PATH_T}, 'a')", "armkin:armikpath:badClass"),
    ("N a pair", [], f"armikpath_core({PATH_T}, [1 1])", "armkin:armikpath:badSize"),
    ("N empty", [], f"armikpath_core({PATH_T}, [])", "armkin:armikpath:badSize"),
    ("N above the pages", [], f"armikpath_core([{PATH_T} {PATH_T}], 3)", "armkin:armikpath:badSize"),
    ("T wider than N pages", [], f"armikpath_core([{PATH_T} {PATH_T}], 1)", "armkin:armikpath:badSize"),
    ("T with a fifth row", [], f"armikpath_core([{PATH_T}; 0 0 0 1], 1)", "armkin:armikpath:badSize"),
    ("T single", [], f"armikpath_core(single({PATH_T}), 1)", "armkin:armikpath:badClass"),
    ("T empty", [], "armikpath_core([], 1)", "armkin:armikpath:badSize"),
    ("T three dimensions", [], "armikpath_core(zeros(4,4,2), 2)", "armkin:armikpath:badSize"),
    ("page 2 transposed", [], "armikpath_core([eye(4) [0.5490889722519167 0.48319936288465776 0.6819235120299013 "
     "0.4681705893302326; -0.26819653438515106 0.8746485480568335 -0.40380754862417784 -0.06266906546466347; "
     "-0.7915629599059877 0.038836749219445355 0.6098522668769361 0.7959102521469844; 0 0 0 1]'], 2)",
     "armkin:armikpath:badLastRow"),
    ("NaN in page 3", [], f"armikpath_core([eye(4) eye(4) [1 0 0 0; 0 1 0 NaN; 0 0 1 0; 0 0 0 1]], 3)",
     "armkin:armikpath:nonFinite"),
    ("page 3 not a rotation", [], f"armikpath_core([eye(4) eye(4) [1 1e-4 0 0.2; 0 1 0 0.1; 0 0 1 0.5; 0 0 0 1]], 3)",
     "armkin:armikpath:notRotation"),
    ("page 2 a mirror", [], f"armikpath_core([eye(4) [1 0 0 0.2; 0 1 0 0.1; 0 0 -1 0.5; 0 0 0 1]], 2)",
     "armkin:armikpath:notRotation"),
    ("q0 Inf", [], f"armikpath_core({PATH_T}, 1, [0; 0; 0; Inf; 0; 0])", "armkin:armikpath:nonFinite"),
    ("lim reversed", [], f"armikpath_core({PATH_T}, 1, [], [-1 1; -1 1; 1 -1; -1 1; -1 1; -1 1])",
     "armkin:armikpath:badLimits"),
    ("no output slot", ["--outputs", "0"], f"armikpath_core({PATH_T}, 1)", ""),
]


def check_readme(args, readme):
    lines = readme.split("\n")
    if f"# Armkin {args.version} for MATLAB and GNU Octave" not in lines:
        fail("README", f"title does not carry version {args.version}")
    for name, (size, var, _) in FUNCTIONS.items():
        call = f"{name}(zeros(6,1))"
        code, out, err = run_mexrun(args, ["--hex"], getattr(args, name), call)
        if code != 0:
            fail("README", f"mexrun {call} exits {code}: {err.strip()}")
            continue
        values = parse_result(out)[2]
        starts = [i for i, line in enumerate(lines) if line == f">> {var} = {call}"]
        if len(starts) != 1:
            fail("README", f"expected one '>> {var} = {call}' display")
        else:
            check_display(f"README {name} display", display_after(lines, starts[0], var), values)
        # isequal(NAME(zeros(6,1)), [..]) with every value to the last bit.
        exact = [line for line in lines if line.startswith(f"isequal({call}, [")]
        if len(exact) != 1:
            fail("README", f"expected one 'isequal({call}, [...])' line")
            continue
        literal = exact[0][len(f"isequal({call}, ["):].rstrip(")]")
        given = [[float(x) for x in row.split()] for row in literal.split(";")]
        # isequal, like ==, takes -0 and 0 as equal.
        if given != values:
            fail("README", f"isequal values for {call} {given} differ from mexrun's {values}")


def check_contents(args, contents, h1):
    lines = contents.split("\n")
    version = re.fullmatch(r"% Version (\S+) \(R2024a\) (\d{2}-[A-Z][a-z]{2}-\d{4})", lines[1])
    if not lines[0].startswith("% ") or not version:
        fail("Contents.m", f"first lines {lines[:2]!r} are not MATLAB's "
                           "'% Description' / '% Version x.y.z (R2024a) dd-Mmm-yyyy'")
    elif version.group(1) != args.version:
        fail("Contents.m", f"version {version.group(1)} is not the project's {args.version}")
    for name, description in h1.items():
        entry = [line for line in lines if re.match(rf"%   {name} +- ", line)]
        if len(entry) != 1 or not entry[0].split("- ", 1)[1].startswith(description.rstrip(".")):
            fail("Contents.m", f"no entry '{name} - {description}'")
    code, out, err = run_mexrun(args, ["--version"], None, None)
    if code != 0 or args.version not in out.split():
        fail("mexrun --version", f"exit {code}, {out!r} {err!r}: expected {args.version}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mexrun", required=True)
    parser.add_argument("--armpose", required=True)
    parser.add_argument("--armvelmap", required=True)
    parser.add_argument("--armik", required=True)
    parser.add_argument("--armikpath", required=True)
    parser.add_argument("--folder", required=True, help="the configured help folder")
    parser.add_argument("--version", required=True)
    parser.add_argument("--emulator", action="append",
                        help="runs mexrun (repeat for each word)")
    parser.add_argument("--no-error-calls", action="store_true",
                        help="skip the table of failing calls (slow under an emulator)")
    args = parser.parse_args()

    h1 = {}
    for name in FUNCTIONS:
        with open(f"{args.folder}/{name}.m", encoding="utf-8", newline="") as f:
            text = f.read()
        h1[name] = text.split("\n", 1)[0].split("  ", 1)[-1]
        check_help_file(args, name, text)
        if not args.no_error_calls:
            check_errors(args, name, text, [(label, options, template.format(f=name), "")
                                            for label, options, template in BAD_CALLS])
    with open(f"{args.folder}/armik.m", encoding="utf-8", newline="") as f:
        text = help_block(f.read())
    with open(f"{args.folder}/private/armik_core.m", encoding="utf-8", newline="") as f:
        core_text = f.read()
    h1["armik"] = text.split("\n", 1)[0].split("  ", 1)[-1]
    check_help_form("armik", text, "armpose")
    check_help_form("armik_core", core_text, "armik")
    if not args.no_error_calls:
        check_errors(args, "armik", text, ARMIK_BAD_CALLS, "armik_core", armik_documented(text, core_text))
    # The M-code's H1 lines, after their function lines.
    for name in ("armframes", "armplot"):
        with open(f"{args.folder}/{name}.m", encoding="utf-8", newline="") as f:
            first = next(line for line in f if line.startswith("%"))
        h1[name] = first.rstrip("\n").split("  ", 1)[-1]
    with open(f"{args.folder}/armikpath.m", encoding="utf-8", newline="") as f:
        text = help_block(f.read())
    with open(f"{args.folder}/private/armikpath_core.m", encoding="utf-8", newline="") as f:
        core_text = f.read()
    h1["armikpath"] = text.split("\n", 1)[0].split("  ", 1)[-1]
    check_help_form("armikpath", text, "armik")
    check_help_form("armikpath_core", core_text, "armikpath")
    if not args.no_error_calls:
        check_errors(args, "armikpath", text, ARMIKPATH_BAD_CALLS, "armikpath_core",
                     armik_documented(text, core_text))
    with open(f"{args.folder}/README.md", encoding="utf-8") as f:
        check_readme(args, f.read())
    with open(f"{args.folder}/Contents.m", encoding="utf-8") as f:
        check_contents(args, f.read(), h1)

    for line in failures:
        print(line, file=sys.stderr)
    print(f"{len(failures)} failure(s)" if failures else "help files agree with the MEX files")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
