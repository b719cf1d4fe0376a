#!/usr/bin/env python3
"""Text point parsing side by side: the text reader (bench/io_bench) and
numpy.loadtxt on the same 5,000,000-line "x y z i c" file, interleaved, best
of several rounds each. Prints MB/s, points/s and the ratio, by processor
time (what each parser spends, also on a machine shared with other work) and
by wall-clock time.

usage: text_vs_numpy.py [build folder] [rounds]
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import time

LINES = 5_000_000


def write_file(path):
    # The same kind of lines as bench/io_bench.cpp writes for itself.
    rng = random.Random(12345)
    with open(path, "w") as f:
        chunk = []
        for _ in range(LINES):
            chunk.append("%.2f %.2f %.2f %d %d\n" % (630000 + rng.randrange(100000) / 100.0,
                                                     4830000 + rng.randrange(100000) / 100.0,
                                                     100 + rng.randrange(5000) / 100.0,
                                                     rng.randrange(4096), rng.randrange(7)))
            if len(chunk) == 100000:
                f.write("".join(chunk))
                chunk = []
        f.write("".join(chunk))


def time_reader(bench, path):
    env = dict(os.environ, TIECHECK_TEXT_BENCH_FILE=path)
    out = subprocess.run([bench, "--benchmark_filter=BM_TextParse_xyzic", "--benchmark_format=json",
                          "--benchmark_repetitions=1"],
                         env=env, check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    # milliseconds -> seconds
    return (min(b["cpu_time"] for b in runs) / 1000.0, min(b["real_time"] for b in runs) / 1000.0)


def time_numpy(numpy, path):
    start_cpu = time.process_time()
    start = time.perf_counter()
    data = numpy.loadtxt(path)
    seconds = time.perf_counter() - start
    cpu = time.process_time() - start_cpu
    assert data.shape == (LINES, 5)
    return cpu, seconds


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    bench = os.path.join(build, "bench", "io_bench")
    if not os.access(bench, os.X_OK):
        print("text_vs_numpy: %s is not built (is libbenchmark-dev installed?)" % bench)
        return 0
    try:
        import numpy
    except ImportError:
        print("text_vs_numpy: skipped, numpy is not installed (tools/install-deps.sh --bench installs it)")
        return 0
    with tempfile.TemporaryDirectory(prefix="tiecheck-bench") as folder:
        path = os.path.join(folder, "points.txt")
        write_file(path)
        megabytes = os.path.getsize(path) / 1e6
        ours, theirs = [], []
        for _ in range(rounds):
            ours.append(time_reader(bench, path))
            theirs.append(time_numpy(numpy, path))
        for kind, index in (("processor time", 0), ("wall-clock time", 1)):
            best_ours = min(t[index] for t in ours)
            best_theirs = min(t[index] for t in theirs)
            print("by %s:" % kind)
            for name, seconds in (("  text reader", best_ours), ("  numpy.loadtxt %s" % numpy.__version__,
                                                                   best_theirs)):
                print("%-24s %7.3f s  %8.1f MB/s  %12.0f points/s" % (name, seconds, megabytes / seconds,
                                                                         LINES / seconds))
            print("  file %.1f MB, %d lines, best of %d interleaved rounds: text reader %.1fx faster"
                  % (megabytes, LINES, rounds, best_theirs / best_ours))
    return 0


if __name__ == "__main__":
    sys.exit(main())
