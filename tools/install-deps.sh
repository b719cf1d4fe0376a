#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
# With --ci also what CI adds: clang, its sanitizer and libFuzzer runtimes.
# With --bench also numpy, which the text-parsing benchmark compares against,
# and scipy, whose Delaunay triangulation the numpy pipeline of the run
# benchmark uses (bench/numpy_pipeline.py).
# gzip and unzip decompress ".gz" and ".zip" text inputs (the tests use gzip).
set -euo pipefail
# proj-data and sqlite3 generate the EPSG tables at build time (from proj.db);
# proj-bin (projinfo) is the tests' second opinion on their parameters.
# gdal-bin (gdal_translate, ogr2ogr) makes the raster and shapefile inputs
# of the format tests.
# chromium: the test that renders the visual report in a browser (skipped
# without it). dpkg-dev (dpkg-shlibdeps) finds the package's dependencies;
# man-db and groff-base render the man pages in the man page test.
packages=(cmake make g++ libgtest-dev libbenchmark-dev gzip unzip proj-data sqlite3 proj-bin
  chromium gdal-bin dpkg-dev man-db groff-base)
for option in "$@"; do
  case "$option" in
    --ci) packages+=(clang libclang-rt-14-dev) ;;
    --bench) packages+=(python3-numpy python3-scipy) ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
