#!/usr/bin/env bash
# Decoding compressed input on every core: the whole run on the sample tile
# (bench/sample_tile.sh, about 20 million points, 500 control points) stored
# compressed as point type 1 (LAS 1.2) and point type 6 (LAS 1.4),
# "-cores 2" against "-cores 1", interleaved, best of several rounds. Checks
# that both wrote the same control-point output and prints the times and
# their ratio. The machine may be shared: read the ratio.
#
# usage: bench/cores.sh [build folder] [number of points] [rounds]
set -euo pipefail
# shellcheck source=bench/sample_tile.sh
source "$(dirname "$0")/sample_tile.sh"
cmake --build "$build" -j2 --target qpk_formats >/dev/null
mkdir -p "$work/qpk"
for format in 1 6; do
  qpk="$work/qpk/bench_${points}_$format.qpk"
  if [ ! -s "$qpk" ] || [ "$las" -nt "$qpk" ]; then
    "$build/bench/qpk_formats" "$format" "$las" "$qpk"
  fi
  cat "$qpk" > /dev/null  # warm the page cache
done

seconds_of() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}
run_cores() {
  "$tiecheck" -i "$work/qpk/bench_${points}_$1.qpk" -cp "$cps" -parse sxyz -cores "$2" -cp_out "$work/cores_$1_$2.csv"
}
min() { if [ -z "$1" ] || awk -v a="$2" -v b="$1" 'BEGIN { exit !(a < b) }'; then echo "$2"; else echo "$1"; fi; }

best_1_1="" best_1_2="" best_6_1="" best_6_2=""
for ((i = 0; i < rounds; i++)); do
  best_1_1=$(min "$best_1_1" "$(seconds_of run_cores 1 1)")
  best_1_2=$(min "$best_1_2" "$(seconds_of run_cores 1 2)")
  best_6_1=$(min "$best_6_1" "$(seconds_of run_cores 6 1)")
  best_6_2=$(min "$best_6_2" "$(seconds_of run_cores 6 2)")
done
for format in 1 6; do
  if ! cmp -s "$work/cores_${format}_1.csv" "$work/cores_${format}_2.csv"; then
    echo "point type $format: -cores 1 and -cores 2 wrote different control-point outputs" >&2
    exit 1
  fi
done
awk -v n="$points" -v r="$rounds" -v a="$best_1_1" -v b="$best_1_2" -v c="$best_6_1" -v d="$best_6_2" 'BEGIN {
  printf "%d points compressed, best of %d interleaved rounds\n", n, r
  printf "point type 1, -cores 1: %.3f s   -cores 2: %.3f s  (%.2fx faster); outputs identical\n", a, b, a / b
  printf "point type 6, -cores 1: %.3f s   -cores 2: %.3f s  (%.2fx faster); outputs identical\n", c, d, c / d
}'
