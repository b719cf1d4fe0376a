#!/usr/bin/env python3
"""The collection pass of runs side by side: each command is run with -v,
its verbose lines timed as they arrive; the collection pass is the time
from the line that begins it ("collecting all points ...") to the line that
ends it ("collected ..."), the run the time to the program's end. Anything
before the pass (reading control points, an index) counts in the run only.

usage: collection_pass.py rounds label=command ...   (interleaved rounds,
best of each; prints the pass and the run of every command in ms)
"""
import subprocess
import sys
import time


def timed(command):
    start = time.perf_counter()
    process = subprocess.Popen(command + " -v", shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True, bufsize=1)
    begun = ended = None
    for line in process.stderr:
        now = time.perf_counter()
        if line.startswith("collecting all points"):
            begun = now
        elif line.startswith("collected "):
            ended = now
    process.wait()
    run = time.perf_counter() - start
    if process.returncode != 0 or begun is None or ended is None:
        sys.exit("no collection pass in: " + command)
    return ended - begun, run


def main():
    rounds = int(sys.argv[1])
    commands = [spec.split("=", 1) for spec in sys.argv[2:]]
    best = {}
    for _ in range(rounds):
        for label, command in commands:
            collection, run = timed(command)
            pass_best, run_best = best.get(label, (float("inf"), float("inf")))
            best[label] = (min(pass_best, collection), min(run_best, run))
    for label, _ in commands:
        print(f"{label} {best[label][0] * 1000:.1f} {best[label][1] * 1000:.1f}")


if __name__ == "__main__":
    main()
