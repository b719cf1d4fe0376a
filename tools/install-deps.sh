#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
# With --ci also what CI adds: clang, its sanitizer and libFuzzer runtimes.
set -euo pipefail
# chromium: the test that renders the visual report in a browser (skipped
# without it).
packages=(cmake make g++ libgtest-dev libbenchmark-dev chromium)
if [ "${1:-}" = "--ci" ]; then
  packages+=(clang libclang-rt-14-dev)
fi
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
