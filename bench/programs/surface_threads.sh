#!/usr/bin/env bash
# Thread scaling of Dorvique's four surface grids (SLOPE, PLAN CURVATURE, PROFILE CURVATURE and
# BCONTOUR at a length scale of 180 m), whole runs, at KESTRAND_THREADS of 1, 2, 4, 8 and every
# core, interleaved (each round runs every count once, in turn), so that a machine shared with
# other work loads every count alike. Prints each count's median wall time over the rounds and its
# speed-up over one thread, the processor and the load average before and after; every run's four
# files are compared with one thread's (cmp), and a difference fails the script.
# Usage: bench/programs/surface_threads.sh [--rounds N] [build folder] DEM.flt
#        (the DEM a .flt with its ESRI .hdr, such as tools/import-dem writes)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
rounds=3
build="$top/build-bench"
dem=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    *.flt) dem=$1; shift ;;
    *) build=$1; shift ;;
  esac
done
[[ -n "$dem" ]] || { echo "usage: $0 [--rounds N] [build folder] DEM.flt" >&2; exit 2; }
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
case "$dem" in /*) ;; *) dem="$PWD/$dem" ;; esac
cores=$(nproc)
counts=(1 2 4 8 "$cores")
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrand-surface.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data"
cp "$dem" "$work/data/elev_sf.flt"
cp "${dem%.flt}.hdr" "$work/data/elev_sf.hdr"
cat >"$work/dorvique.txt" <<'INPUT'
DATA DIRECTORY: c:\data\
DEM ID: sf
LENGTH SCALE: 180
GRID: SLOPE, OUTPUT FILE = c:\grids\slope_sf
GRID: PLAN CURVATURE, OUTPUT FILE = c:\grids\plancurv_sf
GRID: PROFILE CURVATURE, OUTPUT FILE = c:\grids\profcurv_sf
GRID: BCONTOUR, OUTPUT FILE = c:\grids\bcontour_sf
INPUT
echo "processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $cores cores"
echo "cells: $(awk 'toupper($1)=="NCOLS"{c=$2} toupper($1)=="NROWS"{r=$2} END{print c " x " r}' "${dem%.flt}.hdr")"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A times
for ((round = 1; round <= rounds; ++round)); do
  for n in "${counts[@]}"; do
    rm -rf "$work/grids"
    mkdir -p "$work/grids"
    start=$(date +%s.%N)
    (cd "$work" && KESTRAND_THREADS=$n KESTRAND_DRIVE_C="$work" "$build/programs/dorvique/dorvique" "$work/dorvique.txt" >/dev/null)
    end=$(date +%s.%N)
    times[$n]+="$(echo "$end - $start" | bc) "
    if [[ $n == 1 ]]; then
      rm -rf "$work/one"
      cp -r "$work/grids" "$work/one"
    else
      for f in "$work/one"/*; do cmp "$f" "$work/grids/$(basename "$f")"; done
    fi
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END{print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
one=$(echo "${times[1]}" | median)
for n in "${counts[@]}"; do
  m=$(echo "${times[$n]}" | median)
  printf '%2s threads: median %6.2f s (%s) %5.2fx\n' "$n" "$m" "$(echo "${times[$n]}" | xargs)" "$(echo "$one / $m" | bc -l)"
done
echo "every run's files byte for byte those of one thread"
