#!/usr/bin/env bash
# Peak resident memory, in bytes a DEM cell, of the suite's programs. Two stages, each program in a
# process of its own:
# 1. The channel kit (chain, node list, reaches), Dorvique's demo request set and Ulvenar on a
#    rough synthetic DEM of 10^7 cells (3200 x 3125, 10 m) that kestrand_memory_probe writes from
#    fixed seeds. The kit reports each of its stages; the programs report the peak reached before
#    each console line (the stage that line closes). MEMORY_BENCH_COLS and MEMORY_BENCH_ROWS change
#    the DEM's size.
# 2. The demo's chain (tools/run-demo with the keyword files of examples/jacksboro) on two crops of
#    10^6 and 4 x 10^6 cells, every program under GNU time; for each program the slope of its peak
#    resident memory over the cells between the two crops, in bytes a cell, and for the channel kit
#    the bytes a channel node at its peak on a dense network (the kit on the smaller crop at low
#    area-slope thresholds). The crops are 2.625 m resamplings of the Big Tujunga DEM when its
#    path is given (--dem FILE, gdalwarp as the DEM's README says, from the centre of its frame),
#    else windows of the synthetic DEM of stage 1 on 2.625 m cells (its chain at a twentieth of the
#    demo's area-slope thresholds, so that the demo's pour points find their reaches).
#    --crops SMALL LARGE takes two ready-made crops (.flt with ESRI .hdr) instead.
# Usage: bench/programs/memory.sh [--dem FILE | --crops SMALL LARGE] [--crops-only] [build folder]
# Called by tools/run-bench with the Release build folder as $1; stage 2 needs the demo's tools in
# it (make-channel-kit, make-demo-channel-inputs, make-demo-surface-inputs: -DKESTRAND_DEMO=ON),
# GNU time (/usr/bin/time) and, for --dem, gdalwarp. MEMORY_BENCH_KEEP=1 keeps the outputs.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: bench/programs/memory.sh [--dem FILE | --crops SMALL LARGE] [--crops-only] [build folder]"
dem=""
crops=()
crops_only=0
build=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --dem) dem=${2:?$usage}; shift 2 ;;
    --crops) crops=("${2:?$usage}" "${3:?$usage}"); shift 3 ;;
    --crops-only) crops_only=1; shift ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) [[ -z "$build" ]] || { echo "$usage" >&2; exit 2; }; build=$1; shift ;;
  esac
done
build=${build:-build-bench}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
[[ -n "$dem" ]] && dem=$(absolute "$dem")
for i in "${!crops[@]}"; do crops[$i]=$(absolute "${crops[$i]}"); done
probe="$build/bench/kestrand_memory_probe"
synthetic_chain=0

# Stage 1: the kit, Dorvique and Ulvenar on the synthetic DEM of 10^7 cells.
synthetic_stage() {
  local dorvique="$build/programs/dorvique/dorvique" ulvenar="$build/programs/ulvenar/ulvenar" f
  for f in "$probe" "$dorvique" "$ulvenar"; do
    if [[ ! -x "$f" ]]; then
      echo "memory.sh: $f not found" >&2
      return 1
    fi
  done
  local cols=${MEMORY_BENCH_COLS:-3200} rows=${MEMORY_BENCH_ROWS:-3125}
  local cells=$((cols * rows)) work="$work/synthetic"
  local kit="$work/kit"
  mkdir -p "$kit" "$work/grids"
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
}

# Stage 2: the demo's chain on two crops, each program under GNU time.
# crop_window NCOLS NROWS OUTBASE: the centre window of the 2.625 m resampling of the Big Tujunga
# DEM (13680 x 7348 cells; its README's recipe), made with gdalwarp from $dem, ESRI header.
crop_window() {
  local ncols=$1 nrows=$2 out=$3
  local te
  te=$(awk -v c="$ncols" -v r="$nrows" 'BEGIN {
    x0 = 376313.655454263; y1 = 3807917.827628375; s = 2.625
    xmin = x0 + int((13680 - c) / 2) * s; ymax = y1 - int((7348 - r) / 2) * s
    printf "%.9f %.9f %.9f %.9f", xmin, ymax - r * s, xmin + c * s, ymax }')
  # shellcheck disable=SC2086
  gdalwarp -q -overwrite -of EHdr -ot Float32 -r bilinear -tr 2.625 2.625 -te $te -dstnodata -9999 \
    "$dem" "$out.flt" >/dev/null
  rm -f "$out.flt.aux.xml" "$out.hdr"
  read -r xmin ymin _ _ <<<"$te"
  printf 'NCOLS %d\nNROWS %d\nXLLCORNER %s\nYLLCORNER %s\nCELLSIZE 2.625\nNODATA_VALUE -9999\nBYTEORDER LSBFIRST\n' \
    "$ncols" "$nrows" "$xmin" "$ymin" >"$out.hdr"
}

header_cells() {
  awk 'tolower($1) == "ncols" { c = $2 } tolower($1) == "nrows" { r = $2 } END { printf "%d", c * r }' "$1"
}

# The programs of the demo that the chain runs, each wrapped so that GNU time records its peak
# (kilobytes, one line a run) in the case's peaks folder.
demo_programs=(sarnuvo watershed dorvique velquist ulvenar mirrabel halbrune pashtel quenfall corvasse
               tavrenne jessamor brisemont gavrel)
demo_tools=(make-channel-kit make-demo-channel-inputs make-demo-surface-inputs)

# crop_case NAME FLT: the demo's chain on the DEM FLT (with its .hdr and .prj) as elev_jb, in
# $work/NAME; GNU time's figures in $work/NAME/peaks/<program>.
crop_case() {
  local name=$1 flt=$2
  local case_dir="$work/$name"
  local examples="$case_dir/examples" wrapped="$case_dir/build" peaks="$case_dir/peaks"
  mkdir -p "$examples" "$peaks" "$wrapped/tools" "$wrapped/programs"
  cp "$top"/examples/jacksboro/*.txt "$examples/"
  # The demo's thresholds and pour points (reaches up to 233) go with the 180 m length scale of its
  # 90 m cells; the kit's default of two cell sizes gives a sparser network on 2.625 m cells that
  # lacks those reaches, so the crops keep the demo's scale (and the figures stay comparable).
  printf 'LENGTH SCALE: 180\n' >>"$examples/chain_demo.txt"
  if [[ $synthetic_chain -eq 1 ]]; then
    sed -i -e 's/^AREA SLOPE THRESHOLD LOW GRADIENT:.*/AREA SLOPE THRESHOLD LOW GRADIENT: 100/' \
      -e 's/^AREA SLOPE THRESHOLD HIGH GRADIENT:.*/AREA SLOPE THRESHOLD HIGH GRADIENT: 50/' "$examples/chain_demo.txt"
  fi
  cp "$flt" "$examples/elev_jb.flt"
  cp "${flt%.flt}.hdr" "$examples/elev_jb.hdr"
  [[ -f "${flt%.flt}.prj" ]] && cp "${flt%.flt}.prj" "$examples/elev_jb.prj"
  local p exe real
  for p in "${demo_tools[@]}" "${demo_programs[@]}"; do
    if [[ -x "$build/tools/$p" ]]; then
      exe="$wrapped/tools/$p"
      real="$build/tools/$p"
    else
      mkdir -p "$wrapped/programs/$p"
      exe="$wrapped/programs/$p/$p"
      real="$build/programs/$p/$p"
    fi
    printf '#!/usr/bin/env bash\nexec /usr/bin/time -a -o %q -f %%M %q "$@"\n' "$peaks/$p" "$real" >"$exe"
    chmod +x "$exe"
  done
  echo "memory.sh: the demo's chain on $name ($(header_cells "$examples/elev_jb.hdr") cells)"
  bash "$top/tools/run-demo" --no-solvaire --examples "$examples" --out "$case_dir/out" "$wrapped" \
    >"$case_dir/console.log" 2>&1 || {
    echo "memory.sh: the demo's chain failed on $name; its console is $case_dir/console.log" >&2
    return 1
  }
  /usr/bin/time -o "$peaks/d8-to-esri" -f %M python3 "$top/tools/d8-to-esri" "$case_dir/out/grids/d8_jb" \
    "$case_dir/dir_jb.rst" >/dev/null
  sed -n 's/^Channel kit in .*: \([0-9]*\) nodes,.*/\1/p' "$case_dir/console.log" >"$case_dir/nodes"
}

# dense_case DEMBASE KB NODES: the channel kit alone on the smaller crop with the demo's chain at
# area-slope thresholds of 5 and 2 (the demo's: 2000 and 1000), a dense network of about one node
# in three cells. A channel node's bytes: the rise of the kit's peak over the nodes it holds more
# than at the demo's thresholds on the same crop (KB and NODES: that run's peak and nodes); and,
# as an upper bound, the whole peak over the nodes.
dense_case() {
  local dem=$1 demo_kb=$2 demo_nodes=$3
  local d="$work/dense"
  mkdir -p "$d/data"
  cp "$dem.flt" "$d/data/elev_jb.flt"
  cp "$dem.hdr" "$d/data/elev_jb.hdr"
  sed -e 's/^AREA SLOPE THRESHOLD LOW GRADIENT:.*/AREA SLOPE THRESHOLD LOW GRADIENT: 5/' \
      -e 's/^AREA SLOPE THRESHOLD HIGH GRADIENT:.*/AREA SLOPE THRESHOLD HIGH GRADIENT: 2/' \
      "$top/examples/jacksboro/chain_demo.txt" >"$d/chain.txt"
  printf 'LENGTH SCALE: 180\n' >>"$d/chain.txt"
  (cd "$d" && KESTRAND_DRIVE_C="$d" /usr/bin/time -o "$d/peak" -f %M "$build/tools/make-channel-kit" "$d/data" \
     "$d/data/elev_jb" jb --chain "$d/chain.txt" >"$d/console.log" 2>&1) || {
    echo "memory.sh: the dense network's kit failed; its console is $d/console.log" >&2
    return 1
  }
  local nodes kb
  nodes=$(sed -n 's/^Channel kit in .*: \([0-9]*\) nodes,.*/\1/p' "$d/console.log")
  kb=$(peak_kb "$d/peak")
  awk -v n="$nodes" -v k="$kb" -v n0="$demo_nodes" -v k0="$demo_kb" 'BEGIN {
    printf "Dense network (the smaller crop, area-slope thresholds 5 and 2): %d channel nodes, the kit'"'"'s peak %.1f MB\n", n, k * 1024 / 1e6
    printf "  %8.1f bytes a channel node: the peak'"'"'s rise over the %d nodes more than in the smaller crop'"'"'s chain\n", (k - k0) * 1024 / (n - n0), n - n0
    printf "  %8.1f bytes a channel node counting the whole peak (grids too) against the nodes\n", k * 1024 / n }'
}

# The largest of a program's runs (kilobytes); empty when it did not run.
peak_kb() { [[ -f "$1" ]] && grep -E '^[0-9]+$' "$1" | sort -n | tail -1; }

crops_stage() {
  local p
  for p in "${demo_tools[@]}" "${demo_programs[@]}"; do
    if [[ ! -x "$build/tools/$p" && ! -x "$build/programs/$p/$p" ]]; then
      echo "memory.sh: $p not found in $build (the crops need a build with -DKESTRAND_DEMO=ON)" >&2
      return 1
    fi
  done
  [[ -x /usr/bin/time ]] || { echo "memory.sh: GNU time (/usr/bin/time) not found" >&2; return 1; }
  local small large source
  mkdir -p "$work/crops"
  if [[ ${#crops[@]} -eq 2 ]]; then
    small=${crops[0]}
    large=${crops[1]}
    source="the crops $small and $large"
  elif [[ -n "$dem" ]]; then
    command -v gdalwarp >/dev/null || { echo "memory.sh: gdalwarp not found (Debian package gdal-bin)" >&2; return 1; }
    crop_window 1000 1000 "$work/crops/c1m"
    crop_window 2000 2000 "$work/crops/c4m"
    [[ -f "${dem%.flt}.prj" ]] && cp "${dem%.flt}.prj" "$work/crops/c1m.prj" && cp "${dem%.flt}.prj" "$work/crops/c4m.prj"
    small="$work/crops/c1m.flt"
    large="$work/crops/c4m.flt"
    source="2.625 m crops of $dem"
  else
    [[ -x "$probe" ]] || { echo "memory.sh: $probe not found (needed for the synthetic crops)" >&2; return 1; }
    "$probe" dem "$work/crops" c1m 1000 1000 >/dev/null
    "$probe" dem "$work/crops" c4m 2000 2000 >/dev/null
    # On 2.625 m cells, as the Big Tujunga crops; the chain then starts channels at a twentieth of the
    # demo's area-slope thresholds, for a network of as many reaches as the demo's pour points
    # name (reach 233 and below).
    sed -i 's/^cellsize 10$/cellsize 2.625/' "$work/crops/elev_c1m.hdr" "$work/crops/elev_c4m.hdr"
    synthetic_chain=1
    small="$work/crops/elev_c1m.flt"
    large="$work/crops/elev_c4m.flt"
    source="windows of the synthetic DEM (2.625 m cells, area-slope thresholds 100 and 50)"
  fi
  crop_case small "$small"
  crop_case large "$large"
  local c1 c2 n2
  c1=$(header_cells "$work/small/examples/elev_jb.hdr")
  c2=$(header_cells "$work/large/examples/elev_jb.hdr")
  n2=$(cat "$work/large/nodes")
  echo
  echo "Peak resident memory on $source: $c1 and $c2 cells"
  printf '  %-26s %10s %10s %14s\n' program "small MB" "large MB" "bytes/cell"
  for p in make-channel-kit "${demo_programs[@]}" d8-to-esri; do
    local k1 k2
    k1=$(peak_kb "$work/small/peaks/$p")
    k2=$(peak_kb "$work/large/peaks/$p")
    [[ -n "$k1" && -n "$k2" ]] || continue
    awk -v p="$p" -v k1="$k1" -v k2="$k2" -v c1="$c1" -v c2="$c2" 'BEGIN {
      printf "  %-26s %10.1f %10.1f %14.2f\n", p, k1 * 1024 / 1e6, k2 * 1024 / 1e6, (k2 - k1) * 1024 / (c2 - c1) }'
  done
  dense_case "$work/small/examples/elev_jb" "$(peak_kb "$work/small/peaks/make-channel-kit")" "$(cat "$work/small/nodes")"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrand-memory.XXXXXX")
# MEMORY_BENCH_KEEP=1 keeps the work folder (the crops' outputs) and names it at the end.
if [[ "${MEMORY_BENCH_KEEP:-0}" == 1 ]]; then
  trap 'echo "memory.sh: the work folder is $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
if [[ $crops_only -eq 0 ]]; then
  if [[ -x "$probe" ]]; then
    synthetic_stage
  else
    echo "memory.sh: $probe not found; the synthetic DEM's stage is skipped" >&2
  fi
fi
crops_stage
