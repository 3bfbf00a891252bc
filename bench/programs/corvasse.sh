#!/usr/bin/env bash
# Whole-program timing of Corvasse: the sample DEM (examples/jacksboro) multiplied by itself with a
# threshold and a scalar, timed with hyperfine. Called by tools/run-bench with the Release build
# folder as $1.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-bench}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
exe="$build/programs/corvasse/corvasse"
if [[ ! -x "$exe" ]]; then
  echo "corvasse.sh: $exe not found" >&2
  exit 1
fi
if ! command -v hyperfine >/dev/null; then
  echo "corvasse.sh: hyperfine not installed; skipped" >&2
  exit 0
fi
drive="$build/corvasse-bench-drive"
rm -rf "$drive"
mkdir -p "$drive/data"
cp "$top"/examples/jacksboro/elev_jb.flt "$top"/examples/jacksboro/elev_jb.hdr "$drive/data/"
cat > "$drive/in.txt" <<'KEYS'
INPUT RASTER FILE LIST:
FILE: c:\data\elev_jb.flt
FILE: c:\data\elev_jb.flt, THRESHOLD > 300, RESET = 1
END LIST:
SCALAR: 0.001
OUTPUT RASTER FILE: c:\data\product
KEYS
cd "$drive"
KESTRAND_DRIVE_C="$drive" hyperfine --warmup 1 --runs 10 --style basic \
  -n "corvasse (jacksboro, 110789 cells, 2 rasters)" \
  "$exe $drive/in.txt"
rm -rf "$drive"
