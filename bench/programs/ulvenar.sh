#!/usr/bin/env bash
# Whole-program timing of Ulvenar on the channel kit of the Jacksboro sample (examples/jacksboro,
# data ID jb): Dorvique's SLOPE as the gradient raster, the elevations as cover classes (one class
# per metre, so wings hold many runs to consolidate) and the kit's precipitation raster as soil
# classes, target width 50 m; timed with hyperfine, then the wing cells per second of the mean run.
# The kit is made by make-channel-kit of a test build ($KESTRAND_KIT_TOOL, else build/tools/);
# called by tools/run-bench with the Release build folder as $1.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-bench}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
exe="$build/programs/ulvenar/ulvenar"
dorvique="$build/programs/dorvique/dorvique"
kit_tool=${KESTRAND_KIT_TOOL:-$top/build/tools/make-channel-kit}
for f in "$exe" "$dorvique"; do
  if [[ ! -x "$f" ]]; then
    echo "ulvenar.sh: $f not found" >&2
    exit 1
  fi
done
if [[ ! -x "$kit_tool" ]]; then
  echo "ulvenar.sh: $kit_tool not found (make configure && cmake --build build --target make-channel-kit); skipped" >&2
  exit 0
fi
if ! command -v hyperfine >/dev/null; then
  echo "ulvenar.sh: hyperfine not installed; skipped" >&2
  exit 0
fi
work="$build/ulvenar-bench"
rm -rf "$work"
mkdir -p "$work/kit"
kit="$work/kit"
"$kit_tool" "$kit/" >/dev/null
printf 'DATA DIRECTORY: %s/\nDEM ID: jb\nLENGTH SCALE: 30\nGRID: SLOPE, OUTPUT FILE = %s/slope_jb\n' "$kit" "$kit" >"$work/slope.txt"
"$dorvique" "$work/slope.txt" >/dev/null
cp "$kit/elev_jb.flt" "$kit/cover_jb.flt"
cp "$kit/elev_jb.hdr" "$kit/cover_jb.hdr"
cat >"$work/ulvenar.txt" <<INPUT
PATH: $kit/
DEM ID: jb
INPUT SHAPEFILE: $kit/reaches_jb
PARAMETER FILE DIRECTORY: $kit/
PARAMETER FILE EXTENSION: txt
COVER RASTER: $kit/cover_jb
SOIL RASTER: $kit/precip_jb
SLOPE RASTER: $kit/slope_jb
TARGET DRAINAGE WING WIDTH: 50
INPUT
cd "$work"
hyperfine --warmup 1 --runs 10 --style basic --export-csv "$work/times.csv" \
  -n "ulvenar (jacksboro kit; 50 m wings)" "$exe $work/ulvenar.txt"
# Wing cells: cells of the wing-ID raster holding a wing number.
cells=$(od -An -v -f "$kit/wingID_jb.flt" | tr -s ' ' '\n' | awk '$1 > 0 { n++ } END { print n + 0 }')
mean=$(awk -F, 'NR == 2 { print $2 }' "$work/times.csv")
awk -v c="$cells" -v t="$mean" 'BEGIN { printf "ulvenar: %d wing cells, %.0f wing cells per second (whole run)\n", c, c / t }'
rm -rf "$work"
