# Sourced by the run benchmarks, whose arguments are [build folder]
# [number of points] [rounds]: sets root, build, points and rounds from
# them, builds the program and the sample writer, and writes (once) a tile
# of about `points` points with 500 control points in /tmp. Sets work,
# tiecheck, las and cps.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
points=${2:-20000000}
rounds=${3:-5}
work=/tmp/tiecheck-e2e-bench
mkdir -p "$work"

cmake --build "$build" -j2 --target tiecheck make_sample >/dev/null
tiecheck="$build/tiecheck"
las="$work/bench_$points.las"
cps="$work/bench_$points.csv"
if [ ! -s "$las" ] || [ ! -s "$cps" ]; then
  echo "generating $las ..."
  "$build/tools/make_sample" -points "$points" -cps 500 -seed 11 "$las" "$cps"
fi
