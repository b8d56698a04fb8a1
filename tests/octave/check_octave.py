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
    armik plainly, and further shapes and classes with mexrun's answer: a
    failing call raises the same message, as "name: message", with the
    same identifier (armik's own errors) or an empty one; a result, and
    every reference row (armik's T to the last bit, written by the
    kinematics reference helper), equals `mexrun --hex` on the MATLAB
    edition bit for bit: armik's Q with one output and with two, and err;
  - many further angle vectors, NaN, Inf, huge and subnormal angles among
    them, and armik at the poses of random angles, some with q0, some with
    an entry of the rotation moved, bit for bit against `mexrun --hex`;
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
    which exports G<name> alone;
  - subnormal numbers still exist once the oct-files are loaded;
  - armkin_selftest returns true and prints "19 of 19 checks passed" (its
    armik checks included), and returns false, with FAIL lines, against
    deliberately wrong functions.
"""
import argparse
import os
import random
import re
import shlex
import subprocess
import sys
import tempfile

FUNCTIONS = {"pose": "armpose", "jacobian": "armvelmap", "frames": "armframes", "solutions": "armik"}
NAMES = ["armpose", "armvelmap", "armik"]
# M front ends over a private compiled core of the same name with _core:
# compared through mexrun with that core.
FRONT_ENDS = ["armframes"]
M_NAMES = ["armframes", "armplot"]
SELFTEST_CHECKS = 19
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
            if what == "solutions":
                plain.append((c["name"], solutions_call(reference, angles), None))
            else:
                plain.append((c["name"], f"{FUNCTIONS[what]}([{'; '.join(angles)}])", None))
            continue
        args = c["args"] or []
        if len(args) == 4 and args[0] == "--outputs" and args[1] in ("1", "2"):
            args = args[2:]  # the output count: every call here is made with one and with two
        if len(args) != 2 or args[0].startswith("-"):
            continue  # options of mexrun's own, or not a call of ours
        match = re.fullmatch(r"\{mex\}/(armpose|armvelmap|armik)\.\{ext\}", args[0])
        if not match or not args[1].lstrip().startswith(match.group(1)) or c["exit"] not in (0, 1):
            continue
        plain.append((c["name"], args[1], error_of(c["stderr"]) if c["exit"] == 1 else None))
    return plain


def solutions_call(reference, angles):
    """armik's call at the pose of the angles (and the reference after
    them), T written to the last bit by the kinematics reference helper."""
    done = subprocess.run([reference, "solutions"] + [str(a) for a in angles], capture_output=True, text=True,
                          check=False, timeout=60)
    if done.returncode != 0 or not done.stdout.startswith("armik("):
        fail(f"the kinematics reference failed on {angles}: {done.stderr.strip()}")
        return "armik()"
    return done.stdout.splitlines()[0]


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
    # armik: T's shape and class, then q0's, then the values, in that order.
    "armik(zeros(3,4,2))", "armik(zeros(3,3))", "armik(zeros(2,4))", "armik(zeros(0,4))", "armik(zeros(3,0,2))",
    "armik(int32(eye(4)))", "armik(true(4))", "armik({eye(4)})", "armik(complex(eye(4)))", "armik(sparse(eye(4)))",
    "armik(zeros(3,4,2), 1)", "armik(zeros(3,3), [])", "armik(NaN(3,4), single(1))",
    "armik(eye(3,4), zeros(6,1,2))", "armik(eye(3,4), [])", "armik(eye(3,4), zeros(5,1))",
    "armik(eye(4), sparse(zeros(6,1)))", "armik(eye(4), {zeros(6,1)})", "armik(eye(4), zeros(1,6))",
    "armik([1 0 0 -Inf; 0 1 0 NaN; 0 0 1 0.5])", "armik([1 0 0 0; 0 1 0 0; 0 0 1 Inf], [NaN; 0; 0; 0; 0; 0])",
    "armik([NaN 0 0 0; 0 1 0 0; 0 0 1 0.5], [0; 0; 0; 0; 0; Inf])",
    "armik([0.6 0.8 0 0.2; -0.8 0.6 0 0.1; 0 0 1 0.5; NaN NaN NaN NaN])",
    "armik([1 0 0 0.2 NaN; 0 1 0 0.1 NaN; 0 0 1 0.5 NaN])",
    "armik(2 * eye(4))", "armik([0 1 0 0.2; 1 0 0 0; 0 0 1 0.5])", "armik([1 1e-10 0 0.2; 0 1 0 0.1; 0 0 1 0.5])",
    "armik([1 0.002 0 0.2; 0 1 0 0.1; 0 0 1 0.5], [0; 0; 0; 0; 0; NaN])",
    "armik(eye(4), [0; 0; 0; 0; 0; Inf])", "armik(eye(4), [0; 0; 0; 0; 0; 0; NaN])",
    "armik(eye(4), [zeros(6,1) NaN(6,1)], NaN)",
]


def with_outcome(args, name, call):
    """(name, call, expected error or None), the outcome taken from mexrun."""
    function = call.split("(")[0]
    done = subprocess.run([args.mexrun, os.path.join(args.mex_dir, f"{function}.mexa64"), call],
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
    return calls


def outputs_of(name):
    """The outputs a call is made with in Octave and compared: armik's Q
    with one output asked for, then Q and err with two."""
    return ["out1", "out1", "out2"] if name == "armik" else ["out1"]


def mexrun_hex(args, call):
    """[(size, bits)] of the call's outputs as Octave shows them (see
    outputs_of), from `mexrun --hex`, or None and why."""
    name = call.split("(")[0].strip()
    slots = outputs_of(name)
    if name in FRONT_ENDS:  # the MATLAB edition's compiled core gives the bits
        call = f"{name}_core{call[len(name):]}"
        name = f"{name}_core"
    mex_file = os.path.join(args.mex_dir, f"{name}.mexa64")
    done = subprocess.run([args.mexrun, "--hex", "--outputs", str(len(set(slots))), mex_file, call],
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
    (f"armik({SAMPLE_POSE}, x)", "find(ones(6, 1))"), (f"armik({SAMPLE_POSE}, x)", "eye(6) * 0.5"),
]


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
        if call.startswith("armik"):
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
    line of a function file), '%' off."""
    lines = []
    with open(path, encoding="utf-8") as f:
        for index, line in enumerate(f):
            if index == 0 and line.startswith("function"):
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
    calls += further_calls(args) + random_calls(args, args.random)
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
        done = subprocess.run([args.octave, "--no-gui", "--norc", "--no-history", "--quiet", script],
                              capture_output=True, text=True, env=env, check=False, timeout=1200)
        if done.returncode != 0:
            fail(f"octave exited with {done.returncode}:\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}")
        tagged = {}
        for line in done.stdout.splitlines():
            tag, sep, rest = line.partition("|")
            if sep and (tag.startswith(("case", "wrong", "form")) or tag in ("ans", "help", "where", "undocumented",
                                                                     "selftest", "installed", "subnormal",
                                                                     "mtest", "private")):
                key = tag if tag.startswith(("case", "wrong", "form")) or tag in ("ans", "selftest", "installed", "subnormal") \
                    else f"{tag}|{rest.split('|')[0]}"
                tagged[key] = rest
        output = done.stdout
        # The oct-files Octave found, while they still exist: one export.
        for name in NAMES:
            where = tagged.get(f"where|{name}", "").split("|")
            if len(where) >= 2 and os.path.isfile(where[1]):
                nm = subprocess.run(["nm", "-D", "--defined-only", where[1]], capture_output=True, text=True,
                                    check=False)
                exported = sorted(line.split()[-1] for line in nm.stdout.splitlines() if line.strip())
                if nm.returncode != 0 or exported != [f"G{name}"]:
                    fail(f"{where[1]} exports {exported}, expected G{name} alone")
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
            want = f"{function}: {want_text}"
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
    if tagged.get("subnormal") != "1":
        fail("after the oct-files were loaded, subnormal numbers are flushed to zero")
    if tagged.get("ans") != "11":
        fail(f"a call of armpose or armik without an output did not set ans: {tagged.get('ans')!r}")
    for name in NAMES:
        check_help(args, tagged, name)
        where = tagged.get(f"where|{name}", "").split("|")
        # exist() says 3 for a compiled function, 2 for a .m file.
        if len(where) < 3 or not where[1].endswith(f"{name}.oct") or where[2] != "3":
            fail(f"{name}: Octave does not call the oct-file: {where!r}")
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
