#!/usr/bin/env bash
# Whole-program timing of Dorvique: the demo run (examples/jacksboro, six grids at a length scale
# of 180 m) timed with hyperfine. Called by tools/run-bench with the Release build folder as $1.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-bench}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
exe="$build/programs/dorvique/dorvique"
if [[ ! -x "$exe" ]]; then
  echo "dorvique.sh: $exe not found" >&2
  exit 1
fi
if ! command -v hyperfine >/dev/null; then
  echo "dorvique.sh: hyperfine not installed; skipped" >&2
  exit 0
fi
drive="$build/dorvique-bench-drive"
rm -rf "$drive"
mkdir -p "$drive/data" "$drive/grids"
cp "$top"/examples/jacksboro/elev_jb.flt "$top"/examples/jacksboro/elev_jb.hdr "$drive/data/"
cd "$drive"
KESTRAND_DRIVE_C="$drive" hyperfine --warmup 1 --runs 10 --style basic \
  -n "dorvique demo (jacksboro, 110789 cells, 6 grids)" \
  "$exe $top/examples/jacksboro/dorvique_demo.txt"
rm -rf "$drive"
