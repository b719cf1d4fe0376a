#!/usr/bin/env bash
# Runs every benchmark of the build folder given (default build/), then text
# parsing side by side with numpy.loadtxt, then the end-to-end run benchmarks
# (the run against the numpy + scipy pipeline among them).
set -euo pipefail
build=${1:-build}
found=0
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
[ "$found" -eq 1 ] || echo "no benchmarks built (is libbenchmark-dev installed?)"
echo "== text_vs_numpy.py"
# The system's Python, where apt installs numpy (another python3 may come
# first in PATH).
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$(dirname "$0")/../bench/text_vs_numpy.py" "$build"
echo "== e2e.sh"
bash "$(dirname "$0")/../bench/e2e.sh" "$build"
echo "== firstpass.sh"
bash "$(dirname "$0")/../bench/firstpass.sh" "$build"
echo "== numpy_compare.sh"
bash "$(dirname "$0")/../bench/numpy_compare.sh" "$build"
echo "== cores.sh"
bash "$(dirname "$0")/../bench/cores.sh" "$build"
