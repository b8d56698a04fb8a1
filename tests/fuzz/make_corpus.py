#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses from the case tables.

    make_corpus.py --tool build/fuzz/fuzz/gateway_fuzz_tool [--cases tests/mexrun/cases.txt]
                   [--out tests/fuzz/corpus]

corpus/reader/: the CALL text of every case of mexrun's table, good and bad.
corpus/gateway/: every case that calls armpose or armvelmap, with its output
slot count and first count, encoded by `gateway_fuzz_tool encode`; then the
shapes and classes of the gateway tests, several inputs, and the zero pose
under each kind of injected fault (a status at each operation, each
operation missing, each answer of the unshare operation). Entries the fuzz
input cannot hold (more than 64 elements, ...) are left out and listed.
The folders are rewritten; check in the result.
"""
import argparse
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DELIVERABLES = ("armpose", "armvelmap")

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
    for folder in (reader, gateway):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)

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
        if function and function.group(1) in DELIVERABLES and slots <= 3:
            add(name, slots, first, "0|0|1|1", call)

    for function in DELIVERABLES:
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
    print(f"{len(os.listdir(reader))} reader seeds, {len(os.listdir(gateway))} gateway seeds")


if __name__ == "__main__":
    main()
