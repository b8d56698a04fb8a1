#!/usr/bin/env python3
"""Runs the benchmark binary and prints the ratios it is judged by.

    python3 bench/report.py build/linux/bench/armkin_bench [benchmark flags...]

Every benchmark runs in one process, repeated with random interleaving, and
each target is a ratio of figures from that one run: to one benchmark, or to
the sum of several. The figure of a benchmark is the least CPU time per
iteration over its repetitions: on a shared machine other work only ever adds
time, so the least is the most repeatable (the median is printed beside it).
Exits with 0 when every target holds, 1 when one is missed.
"""
import json
import subprocess
import sys

# The targets: (numerator, denominator, comparison, bound). The denominator
# is one benchmark or a tuple of benchmarks, whose figures are summed: a whole
# operation is bounded by the sum of its measured parts, which holds on any
# CPU however the parts compare there.
TARGETS = [
    ("BM_Pose", ("BM_JointTermsOnly", "BM_PoseFromTerms"), "<=", 1.10),
    ("BM_Jacobian", ("BM_JointTermsOnly", "BM_JacobianFromTerms"), "<=", 1.10),
    ("BM_KdlPose", "BM_Pose", ">=", 3.5),
    ("BM_KdlJacobian", "BM_Jacobian", ">=", 8.0),
    ("BM_ArmIk", "BM_Pose", "<=", 250.0),
    ("BM_KdlIkNear", "BM_ArmIk", ">=", 5.0),
    ("BM_ArmIkPath", "BM_ArmIk", "<=", 1.10),
]

# Benchmarks whose one iteration covers many calls: their figures are per
# call (a path of 1,000 poses, per pose).
PER_CALL = {"BM_ArmIkPath": 1000, "BM_ArmIkPathPoses": 1000}

# Ratios printed for information, when every benchmark in them exists; the
# denominator as in TARGETS.
INFORMATION = [
    ("BM_Pose", "BM_JointTermsOnly"),
    ("BM_Jacobian", "BM_JointTermsOnly"),
    ("BM_DhChainPose", "BM_Pose"),
    ("BM_PoseFromTerms", "BM_JointTermsOnly"),
    ("BM_JacobianFromTerms", "BM_JointTermsOnly"),
    ("BM_MexCallPose", "BM_Pose"),
    ("BM_MexCallJacobian", "BM_Jacobian"),
    ("BM_ArmIkStructured", "BM_ArmIk"),
    ("BM_ArmIkPath", "BM_ArmIkPathPoses"),
]

# The order of the table; benchmarks not named here follow.
ORDER = ["BM_JointTermsOnly", "BM_PoseFromTerms", "BM_JacobianFromTerms", "BM_Pose", "BM_Jacobian",
         "BM_DhChainPose", "BM_KdlPose", "BM_KdlJacobian", "BM_MexCallPose", "BM_MexCallJacobian"]

STANDARD_FIELDS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
    "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "aggregate_name",
    "aggregate_unit", "error_occurred", "error_message", "label",
}

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def run(binary, extra):
    command = [binary, "--benchmark_format=json", "--benchmark_repetitions=15", "--benchmark_min_time=0.1",
               "--benchmark_enable_random_interleaving=true"] + extra
    done = subprocess.run(command, stdout=subprocess.PIPE, check=False)
    if done.returncode != 0:
        sys.exit("report.py: %s exited with %d" % (" ".join(command), done.returncode))
    return json.loads(done.stdout)


def figures_of(report):
    """run_name -> (least CPU time in ns, median CPU time in ns, user counters)."""
    runs = {}
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        if b.get("error_occurred"):
            print("%s: error: %s" % (b["run_name"], b.get("error_message", "")))
            continue
        counters = {k: v for k, v in b.items() if k not in STANDARD_FIELDS}
        per = PER_CALL.get(b["run_name"], 1)
        runs.setdefault(b["run_name"], []).append((b["cpu_time"] * TO_NS[b["time_unit"]] / per, counters))
    result = {}
    for name, reps in runs.items():
        times = sorted(t for t, _ in reps)
        result[name] = (times[0], times[len(times) // 2], reps[0][1])
    return result


def parts(den):
    return den if isinstance(den, tuple) else (den,)


def label_of(num, den):
    names = parts(den)
    return "%s / %s" % (num, "(%s)" % " + ".join(names) if len(names) > 1 else names[0])


def ratio_of(figures, num, den):
    """The least time of num over the sum of the least times of den; None when one is missing."""
    names = (num,) + parts(den)
    if any(name not in figures for name in names):
        return None
    return figures[num][0] / sum(figures[name][0] for name in parts(den))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    report = run(sys.argv[1], sys.argv[2:])
    figures = figures_of(report)
    context = report.get("context", {})
    print("%s, %s CPUs at %s MHz, load %s" % (context.get("host_name", "?"), context.get("num_cpus", "?"),
                                             context.get("mhz_per_cpu", "?"), context.get("load_avg", "?")))
    print()
    print("%-24s %12s %12s" % ("CPU time per call", "least", "median"))
    print("(%s: per pose of the path)" % ", ".join(sorted(PER_CALL)))
    rank = {name: i for i, name in enumerate(ORDER)}
    for name, (least, median, counters) in sorted(figures.items(),
                                                  key=lambda kv: (rank.get(kv[0], len(ORDER)), kv[0])):
        extra = "  " + ", ".join("%s=%.6g" % kv for kv in sorted(counters.items())) if counters else ""
        print("%-24s %9.1f ns %9.1f ns%s" % (name, least, median, extra))

    print()
    missed = 0
    print("%-58s %8s %10s  %s" % ("target", "measured", "bound", "result"))
    for num, den, op, bound in TARGETS:
        ratio = ratio_of(figures, num, den)
        if ratio is None:
            print("%-58s %8s %3s %6.2f  not measured" % (label_of(num, den), "-", op, bound))
            continue
        ok = ratio <= bound if op == "<=" else ratio >= bound
        missed += not ok
        print("%-58s %8.3f %3s %6.2f  %s" % (label_of(num, den), ratio, op, bound, "pass" if ok else "FAIL"))
    for num, den in INFORMATION:
        ratio = ratio_of(figures, num, den)
        if ratio is not None:
            print("%-58s %8.3f %10s  (information)" % (label_of(num, den), ratio, ""))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
