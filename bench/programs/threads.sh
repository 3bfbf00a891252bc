#!/usr/bin/env bash
# Thread scaling of the suite's threaded stages, whole runs on a real DEM, at KESTRAND_THREADS of
# 1, 2, 4, 8 and every core, interleaved (each round runs every count once, in turn), so that a
# machine shared with other work loads every count alike:
#   chain     the channel kit's DEM chain (conditioning, flow angles, D8, accumulation) and network
#   dorvique  Dorvique's four surface grids and its D8 grid (the flow angles the chain wrote)
#   surface   Dorvique's four surface grids alone, on the DEM alone (no inputs of earlier steps)
#   velquist  Velquist's landslide density, debris-flow routing and proportions (the demo's keywords)
# on the DEM given with --dem (a .flt with an ESRI .hdr; docs/performance.md uses the 10^7-cell
# crop of the Big Tujunga DEM at 2.625 m), else the demo's DEM (examples/jacksboro), with the demo's
# keyword files; the inputs of Dorvique and Velquist are those the demo's steps 1 to 4 leave (run
# once, on every core, before the timings). Prints, for each stage and count, the median
# wall time of the rounds and its speed-up over one thread, the processor and the load average at
# the start and the end; every run's outputs are compared with those of one thread (cmp), and a
# difference fails the script.
# Usage: bench/programs/threads.sh [--dem FILE.flt] [--rounds N] [--stages "chain dorvique velquist surface"]
#        [build folder]   (called by tools/run-bench with the Release build folder as $1)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
rounds=3
stages="chain dorvique velquist"
dem="$top/examples/jacksboro/elev_jb.flt"
build=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --dem) dem=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --stages) stages=$2; shift 2 ;;
    *) build=$1; shift ;;
  esac
done
build=${build:-build-bench}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
case "$dem" in /*) ;; *) dem="$PWD/$dem" ;; esac
cores=$(nproc)
counts=(1 2 4 8 "$cores")
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrand-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The inputs every stage starts from: the demo's steps 1 to 4 (the chain, Sarnuvo, the basins,
# Dorvique's demo requests) once, in $work/base.
base="$work/base"
examples="$work/examples"
mkdir -p "$examples"
cp "$top"/examples/jacksboro/*.txt "$examples/"
cp "$dem" "$examples/elev_jb.flt"
cp "${dem%.flt}.hdr" "$examples/elev_jb.hdr"
[[ -f "${dem%.flt}.prj" ]] && cp "${dem%.flt}.prj" "$examples/elev_jb.prj"
# The demo's thresholds and pour points go with its 180 m length scale (bench/programs/memory.sh).
printf 'LENGTH SCALE: 180\n' >>"$examples/chain_demo.txt"
mkdir -p "$base"
cat >"$base/dorvique.txt" <<'INPUT'
DATA DIRECTORY: c:\data\
DEM ID: jb
LENGTH SCALE: 180
GRID: SLOPE, OUTPUT FILE = c:\grids\slope_jb
GRID: PLAN CURVATURE, OUTPUT FILE = c:\grids\plancurv_jb
GRID: PROFILE CURVATURE, OUTPUT FILE = c:\grids\profcurv_jb
GRID: BCONTOUR, OUTPUT FILE = c:\grids\bcontour_jb
GRID: D8, OUTPUT FILE = c:\grids\d8_jb
INPUT
run_kit() {  # drive
  (cd "$1" && KESTRAND_DRIVE_C="$1" "$build/tools/make-channel-kit" "$1/data" "$1/data/elev_jb" jb \
     --chain "$examples/chain_demo.txt")
}
cat >"$base/surface.txt" <<'INPUT'
DATA DIRECTORY: c:\data\
DEM ID: jb
LENGTH SCALE: 180
GRID: SLOPE, OUTPUT FILE = c:\grids\slope_jb
GRID: PLAN CURVATURE, OUTPUT FILE = c:\grids\plancurv_jb
GRID: PROFILE CURVATURE, OUTPUT FILE = c:\grids\profcurv_jb
GRID: BCONTOUR, OUTPUT FILE = c:\grids\bcontour_jb
INPUT
mkdir -p "$base/data" "$base/grids" "$base/tables"
cp "$examples"/elev_jb.* "$base/data/"
cp "$examples/landslide_weights_demo.txt" "$base/data/"
# The surface stage needs the DEM alone; the others need what the demo's first steps leave.
if [[ " $stages " == *" chain "* || " $stages " == *" dorvique "* || " $stages " == *" velquist "* ]]; then
echo "threads.sh: the demo's steps 1 to 4 for the inputs ($(basename "$dem"))"
{
  run_kit "$base"
  for p in sarnuvo watershed dorvique; do
    [[ -x "$build/programs/$p/$p" ]] || continue
    (cd "$base" && KESTRAND_DRIVE_C="$base" "$build/programs/$p/$p" "$examples/${p}_demo.txt")
  done
} >"$work/base.log" 2>&1 || { echo "threads.sh: the inputs' steps failed:" >&2; tail -20 "$work/base.log" >&2; exit 1; }
fi

# stage_run STAGE COUNT DRIVE: one run of a stage on a fresh copy of the inputs; prints seconds.
stage_run() {
  local stage=$1 n=$2 drive=$3 start end
  rm -rf "$drive"
  mkdir -p "$drive/grids"
  case $stage in
    chain | surface) mkdir -p "$drive/data"; cp "$base/data/elev_jb".* "$drive/data/" ;;
    *) cp -r "$base/data" "$base/tables" "$drive/" ;;
  esac
  start=$(date +%s.%N)
  case $stage in
    chain) KESTRAND_THREADS=$n run_kit "$drive" ;;
    dorvique) (cd "$drive" && KESTRAND_THREADS=$n KESTRAND_DRIVE_C="$drive" "$build/programs/dorvique/dorvique" "$base/dorvique.txt") ;;
    surface) (cd "$drive" && KESTRAND_THREADS=$n KESTRAND_DRIVE_C="$drive" "$build/programs/dorvique/dorvique" "$base/surface.txt") ;;
    velquist) (cd "$drive" && KESTRAND_THREADS=$n KESTRAND_DRIVE_C="$drive" "$build/programs/velquist/velquist" "$examples/velquist_demo.txt") ;;
  esac >"$drive.log" 2>&1 || { echo "threads.sh: $stage at $n threads failed:" >&2; tail -20 "$drive.log" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

# The files of a run against those of one thread (the data files, the run's lock and temporaries aside).
same_outputs() {
  local a=$1 b=$2 f
  while IFS= read -r f; do
    cmp -s "$a/$f" "$b/$f" || { echo "threads.sh: $f differs from one thread's" >&2; return 1; }
  done < <(cd "$a" && find . -type f ! -name '.*' ! -name '*.dbf' | sort)
}

echo "threads.sh: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $cores cores; load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A times
for stage in $stages; do
  for ((round = 1; round <= rounds; round++)); do
    for n in "${counts[@]}"; do
      t=$(stage_run "$stage" "$n" "$work/$stage-$n")
      times[$stage,$n]="${times[$stage,$n]:-} $t"
      if [[ $n -ne 1 ]]; then
        same_outputs "$work/$stage-1" "$work/$stage-$n"
        rm -rf "$work/$stage-$n"
      fi
    done
  done
  rm -rf "$work/$stage-1"
done
echo "threads.sh: load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '| stage | %s |\n' "$(printf '%s threads | ' "${counts[@]}" | sed 's/ | $//')"
for stage in $stages; do
  one=$(echo "${times[$stage,1]}" | median)
  row="| $stage |"
  for n in "${counts[@]}"; do
    m=$(echo "${times[$stage,$n]}" | median)
    row+=" $(awk -v m="$m" -v o="$one" 'BEGIN { printf "%.2f s (%.2fx)", m, o / m }') |"
  done
  echo "$row"
  echo "  $stage rounds:$(for n in "${counts[@]}"; do printf ' %s:[%s ]' "$n" "${times[$stage,$n]}"; done)"
done
