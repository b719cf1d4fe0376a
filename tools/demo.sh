#!/usr/bin/env bash
# Runs the program on the sample in examples/ and shows the report.
set -euo pipefail
bin=${1:-build/tiecheck}
cd "$(dirname "$0")/.."
bash examples/demo.sh "$bin"
