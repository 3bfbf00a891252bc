#!/usr/bin/env bash
# Peak resident memory, in bytes a DEM cell, of the channel kit (chain, node list, reaches),
# Dorvique's demo request set and Ulvenar, each in a process of its own, on a rough synthetic DEM
# of 10^7 cells (3200 x 3125, 10 m) that kestrand_memory_probe writes from fixed seeds. The kit
# reports each of its stages; the programs report the peak reached before each console line (the
# stage that line closes). Called by tools/run-bench with the Release build folder as $1;
# MEMORY_BENCH_COLS and MEMORY_BENCH_ROWS change the DEM's size.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build-bench}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
probe="$build/bench/kestrand_memory_probe"
dorvique="$build/programs/dorvique/dorvique"
ulvenar="$build/programs/ulvenar/ulvenar"
for f in "$probe" "$dorvique" "$ulvenar"; do
  if [[ ! -x "$f" ]]; then
    echo "memory.sh: $f not found" >&2
    exit 1
  fi
done
cols=${MEMORY_BENCH_COLS:-3200}
rows=${MEMORY_BENCH_ROWS:-3125}
cells=$((cols * rows))
work="$build/memory-bench"
rm -rf "$work"
mkdir -p "$work/kit" "$work/grids"
kit="$work/kit"
"$probe" dem "$kit" rr "$cols" "$rows"
"$probe" kit "$kit" rr

# Dorvique's demo request set (examples/jacksboro/dorvique_demo.txt) on the synthetic kit.
cat >"$work/dorvique.txt" <<INPUT
DATA DIRECTORY: $kit/
DEM ID: rr
LENGTH SCALE: 180
GRID: SLOPE, OUTPUT FILE = $work/grids/slope_rr
GRID: PLAN CURVATURE, OUTPUT FILE = $work/grids/plancurv_rr
GRID: PROFILE CURVATURE, OUTPUT FILE = $work/grids/profcurv_rr
GRID: BCONTOUR, OUTPUT FILE = $work/grids/bcontour_rr
GRID: PIN, OUTPUT FILE = $work/grids/pin_rr
GRID: GEP, MAX VALUE = 50, MASK CHANNEL NODES = y, OUTPUT FILE = $work/grids/gep_rr
GRID: D8, OUTPUT FILE = $work/grids/d8_rr
GRID: CHANNEL NODE MASK, MASK VALUE = 5, OUTPUT FILE = $work/grids/nodes_rr
GRID: WINGS, BY REACH, REACH SHAPEFILE = $kit/reaches_rr, OUTPUT FILE = $work/grids/wings_rr
INPUT
(cd "$work" && "$probe" run dorvique "$cells" -- "$dorvique" "$work/dorvique.txt")

# Ulvenar as bench/programs/ulvenar.sh runs it: Dorvique's SLOPE as the gradient raster, the
# elevations as cover classes and the kit's precipitation raster as soil classes, 50 m wings.
cp "$work/grids/slope_rr.flt" "$kit/slope_rr.flt"
cp "$work/grids/slope_rr.hdr" "$kit/slope_rr.hdr"
cp "$kit/elev_rr.flt" "$kit/cover_rr.flt"
cp "$kit/elev_rr.hdr" "$kit/cover_rr.hdr"
cat >"$work/ulvenar.txt" <<INPUT
PATH: $kit/
DEM ID: rr
INPUT SHAPEFILE: $kit/reaches_rr
PARAMETER FILE DIRECTORY: $kit/
PARAMETER FILE EXTENSION: txt
COVER RASTER: $kit/cover_rr
SOIL RASTER: $kit/precip_rr
SLOPE RASTER: $kit/slope_rr
TARGET DRAINAGE WING WIDTH: 50
INPUT
(cd "$work" && "$probe" run ulvenar "$cells" -- "$ulvenar" "$work/ulvenar.txt")
rm -rf "$work"
