#!/usr/bin/env bash
# The first pass of a run side by side with the least work it could do.
#
# On a tile of about 20 million points with 500 control points (the one
# bench/e2e.sh generates), measures interleaved, best of several rounds:
#   - fread_xy: an fread loop that touches X and Y of every record,
#   - the whole run, lean first pass (the default),
#   - the whole run, plain first pass (TIECHECK_PLAIN_FIRST_PASS set),
# the lean run with a spatial index beside the file (written once by
# tieindex beside a link to it) against the lean run without,
# and on a project of 400 tiles of 50,000 points with control points in 10
# of them (bench/make_tiles.cpp), the lean run, which does not read the
# tiles far from every control point, against the plain one, which reads
# every tile, and the lean run over the same tiles each with its own
# index beside it. Checks that the runs wrote the same control-point outputs,
# and prints the times and their ratios; and the collection pass alone
# (bench/collection_pass.py) with and without the index. The machine may be
# shared: read the ratios.
#
# usage: bench/firstpass.sh [build folder] [number of points] [rounds]
set -euo pipefail
# shellcheck source=bench/sample_tile.sh
source "$(dirname "$0")/sample_tile.sh"
g++ -O2 -o "$work/fread_xy" "$root/bench/fread_xy.cpp"
cmake --build "$build" -j2 --target tieindex >/dev/null
mkdir -p "$work/indexed_$points"
ln -sf "$las" "$work/indexed_$points/bench.las"
# An index written by default settings, rewritten when the points or the
# indexing program are newer.
if [ ! -s "$work/indexed_$points/bench.lax" ] || [ "$las" -nt "$work/indexed_$points/bench.lax" ] ||
  [ "$build/tieindex" -nt "$work/indexed_$points/bench.lax" ]; then
  "$build/tieindex" -i "$work/indexed_$points/bench.las" >/dev/null 2>&1
fi
tiles=/tmp/tiecheck-tiles-bench
if [ ! -s "$tiles/cp.csv" ] || [ ! -s "$tiles/tile_399.las" ]; then
  echo "generating 400 tiles in $tiles ..."
  mkdir -p "$tiles"
  g++ -O2 -o "$work/make_tiles" "$root/bench/make_tiles.cpp"
  "$work/make_tiles" "$tiles" 20 50000 10
fi
# The same tiles, each with its own index (links beside their indexes).
if [ ! -s "$tiles/indexed/tile_399.lax" ] || [ "$build/tieindex" -nt "$tiles/indexed/tile_399.lax" ]; then
  mkdir -p "$tiles/indexed"
  for t in "$tiles"/tile_*.las; do
    ln -sf "$t" "$tiles/indexed/$(basename "$t")"
    "$build/tieindex" -i "$tiles/indexed/$(basename "$t")" >/dev/null 2>&1
  done
fi
cat "$las" > /dev/null  # warm the page cache

# Wall seconds of one command, its output thrown away.
seconds_of() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}
lean_run() { "$tiecheck" -i "$las" -cp "$cps" -parse sxyz -cp_out "$work/lean.csv"; }
plain_run() { TIECHECK_PLAIN_FIRST_PASS=1 "$tiecheck" -i "$las" -cp "$cps" -parse sxyz -cp_out "$work/plain.csv"; }
indexed_run() { "$tiecheck" -i "$work/indexed_$points/bench.las" -cp "$cps" -parse sxyz -cp_out "$work/indexed.csv"; }
lean_tiles() { "$tiecheck" -i "$tiles/tile_*.las" -cp "$tiles/cp.csv" -parse sxyz -cp_out "$work/lean_tiles.csv"; }
indexed_tiles() {
  "$tiecheck" -i "$tiles/indexed/tile_*.las" -cp "$tiles/cp.csv" -parse sxyz -cp_out "$work/indexed_tiles.csv"
}
plain_tiles() {
  TIECHECK_PLAIN_FIRST_PASS=1 "$tiecheck" -i "$tiles/tile_*.las" -cp "$tiles/cp.csv" -parse sxyz \
    -cp_out "$work/plain_tiles.csv"
}

min() { if [ -z "$1" ] || awk -v a="$2" -v b="$1" 'BEGIN { exit !(a < b) }'; then echo "$2"; else echo "$1"; fi; }
cat "$tiles"/*.las > /dev/null
best_fread="" best_lean="" best_plain="" best_indexed="" best_lean_tiles="" best_plain_tiles=""
best_indexed_tiles=""
for ((i = 0; i < rounds; i++)); do
  best_fread=$(min "$best_fread" "$(seconds_of "$work/fread_xy" "$las")")
  best_lean=$(min "$best_lean" "$(seconds_of lean_run)")
  best_plain=$(min "$best_plain" "$(seconds_of plain_run)")
  best_indexed=$(min "$best_indexed" "$(seconds_of indexed_run)")
  best_lean_tiles=$(min "$best_lean_tiles" "$(seconds_of lean_tiles)")
  best_plain_tiles=$(min "$best_plain_tiles" "$(seconds_of plain_tiles)")
  best_indexed_tiles=$(min "$best_indexed_tiles" "$(seconds_of indexed_tiles)")
done
for pair in "lean.csv plain.csv" "lean.csv indexed.csv" "lean_tiles.csv plain_tiles.csv" \
  "lean_tiles.csv indexed_tiles.csv"; do
  read -r a b <<< "$pair"
  if ! cmp -s "$work/$a" "$work/$b"; then
    echo "the lean and the plain run wrote different control-point outputs ($a, $b)" >&2
    exit 1
  fi
done
awk -v n="$points" -v f="$best_fread" -v l="$best_lean" -v p="$best_plain" -v r="$rounds" 'BEGIN {
  printf "%d points, best of %d interleaved rounds\n", n, r
  printf "fread loop touching x and y:  %.3f s  (%.1f ns a point)\n", f, f / n * 1e9
  printf "run, lean first pass:         %.3f s  (%.1f ns a point)  %.2fx the fread loop\n", l, l / n * 1e9, l / f
  printf "run, plain first pass:        %.3f s  (%.1f ns a point)  %.2fx the fread loop\n", p, p / n * 1e9, p / f
  printf "lean is %.2fx faster than plain; outputs identical\n", p / l
}'
awk -v l="$best_lean" -v i="$best_indexed" 'BEGIN {
  printf "run, lean, with a spatial index:  %.3f s, %.2fx faster than without; outputs identical\n", i, l / i
}'
# The collection pass alone, with and without the index (the rest of the
# run, the TIN above all, costs the same in both).
read -r _ pass_lean run_lean _ pass_indexed run_indexed < <(python3 "$root/bench/collection_pass.py" "$rounds" \
  "lean=$tiecheck -i $las -cp $cps -parse sxyz -cp_out $work/lean.csv" \
  "indexed=$tiecheck -i $work/indexed_$points/bench.las -cp $cps -parse sxyz -cp_out $work/indexed.csv" | tr '\n' ' '
  echo)
awk -v pl="$pass_lean" -v rl="$run_lean" -v pi="$pass_indexed" -v ri="$run_indexed" 'BEGIN {
  printf "collection pass alone: %.1f ms without the index, %.1f ms with it: %.2fx faster\n", pl, pi, pl / pi
  printf "  (same rounds, whole run %.1f ms and %.1f ms: %.2fx; the index is read before the pass)\n", rl, ri, rl / ri
}'
awk -v l="$best_lean_tiles" -v p="$best_plain_tiles" 'BEGIN {
  printf "400 tiles of 50,000 points, control points in 10:\n"
  printf "run, lean (tiles far from control points not read): %.3f s\n", l
  printf "run, plain (every tile read):                       %.3f s\n", p
  printf "lean is %.1fx faster than plain; outputs identical\n", p / l
}'
awk -v l="$best_lean_tiles" -v i="$best_indexed_tiles" 'BEGIN {
  printf "run, lean, every tile with its own index:           %.3f s, %.2fx faster than without; outputs identical\n", i, l / i
}'
