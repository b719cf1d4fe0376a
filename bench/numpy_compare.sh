#!/usr/bin/env bash
# The whole run side by side with the numpy + scipy pipeline that does the
# same job (bench/numpy_pipeline.py), on the tile of about 20 million points
# with 500 control points that bench/e2e.sh generates: interleaved, best of
# several rounds each, the statistics of both checked to agree.
#
# usage: bench/numpy_compare.sh [build folder] [number of points] [rounds]
set -euo pipefail
# shellcheck source=bench/sample_tile.sh
source "$(dirname "$0")/sample_tile.sh"
# The system's Python, where apt installs numpy and scipy.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
cat "$las" > /dev/null  # warm the page cache
"$python" "$root/bench/numpy_pipeline.py" compare "$tiecheck" "$las" "$cps" sxyz "$rounds"
