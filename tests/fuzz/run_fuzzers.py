#!/usr/bin/env python3
"""`make fuzz`: each harness of the fuzz build for a while, then a summary.

    run_fuzzers.py --build build/fuzz --seconds 300

The harnesses are those of BUILD/fuzz/harnesses.txt (tests/fuzz/CMakeLists.txt).
Each libFuzzer harness runs for SECONDS on its growing corpus BUILD/corpus/<name>
(kept between runs) plus its checked-in seeds; the Octave replay then runs
the whole gateway corpus through octave-cli. Per harness it prints the
executions, their rate, the edges covered, the corpus size, and every
finding: a file under BUILD/findings/ and the command that replays it.
Logs go to BUILD/logs/. Exits 1 when anything was found.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import time


def read_harnesses(path):
    harnesses = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                name, program, corpus, options = line.split("|")
                harnesses.append((name, program, corpus, shlex.split(options)))
    return harnesses


def run_libfuzzer(name, program, seeds, options, seconds, build):
    corpus = os.path.join(build, "corpus", name)
    findings = os.path.join(build, "findings")
    log = os.path.join(build, "logs", f"{name}.log")
    os.makedirs(corpus, exist_ok=True)
    os.makedirs(findings, exist_ok=True)
    before = set(os.listdir(findings))
    command = [program] + options + [f"-max_total_time={seconds}", "-print_final_stats=1",
                                     f"-artifact_prefix={findings}/{name}-", corpus, seeds]
    with open(log, "w", encoding="utf-8") as out:
        subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, check=False)
    text = open(log, encoding="utf-8", errors="replace").read()
    executions = re.findall(r"stat::number_of_executed_units:\s*(\d+)", text)
    rate = re.findall(r"stat::average_exec_per_sec:\s*(\d+)", text)
    edges = re.findall(r"\bcov: (\d+)", text)
    found = sorted(set(os.listdir(findings)) - before)
    print(f"{name}: {executions[-1] if executions else '?'} executions "
          f"({rate[-1] if rate else '?'}/s), {edges[-1] if edges else '?'} edges, "
          f"corpus {len(os.listdir(corpus))} new + {len(os.listdir(seeds))} seeds; log {log}")
    for f in found:
        path = os.path.join(findings, f)
        print(f"  FINDING {path}\n    replay: {shlex.join([program] + options + [path])}")
    return found


def run_octave(name, command, replayed, build):
    corpus = os.path.join(build, "corpus", replayed)
    seeds = next(c for n, _, c, _ in HARNESSES if n == replayed)
    log = os.path.join(build, "logs", f"{name}.log")
    findings = os.path.join(build, "findings")
    os.makedirs(findings, exist_ok=True)
    start = time.monotonic()
    done = subprocess.run(command + [seeds] + ([corpus] if os.path.isdir(corpus) else []),
                          capture_output=True, text=True, check=False)
    with open(log, "w", encoding="utf-8") as out:
        out.write(done.stdout + done.stderr)
    lines = done.stdout.splitlines()
    print(f"{name}: {lines[-1] if lines else 'no summary'} in {time.monotonic() - start:.0f} s; log {log}")
    found = []
    for line in lines:
        m = re.match(r"(\S+): \w+\(", line)
        if m and os.path.isfile(m.group(1)):
            path = os.path.join(findings, f"{name}-{os.path.basename(m.group(1))}")
            shutil.copyfile(m.group(1), path)
            found.append(path)
            print(f"  FINDING {path}\n    replay: {shlex.join(command + [path])}")
    if done.returncode != 0 and not found:
        found.append(log)
        print(f"  FAILED, see {log}")
    return found


def main():
    global HARNESSES
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--seconds", type=int, default=300)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.makedirs(os.path.join(build, "logs"), exist_ok=True)
    HARNESSES = read_harnesses(os.path.join(build, "fuzz", "harnesses.txt"))
    found = []
    for name, program, corpus, options in HARNESSES:
        if name == "octave":
            found += run_octave(name, shlex.split(program), corpus, build)
        else:
            found += run_libfuzzer(name, program, corpus, options, args.seconds, build)
    print(f"fuzz: {len(found)} finding(s)" + (f" under {os.path.join(build, 'findings')}" if found else ""))
    return 1 if found else 0


HARNESSES = []

if __name__ == "__main__":
    sys.exit(main())
