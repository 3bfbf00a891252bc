#!/usr/bin/env bash
# Velquist's peak resident memory in bytes a DEM cell (GNU time), on crops of a real DEM, each run in
# a process of its own: the demo's keyword files (examples/jacksboro) moved onto each crop, which
# takes the demo's DEM ID, its channel kit built by make-channel-kit with the demo's chain and its
# node precipitation stored by Sarnuvo, then Velquist timed on a fresh copy of that folder. Prints
# cells, peak RSS, seconds and bytes a cell for each crop, and the slope of peak RSS over cells
# between the first and the last crop.
#   memory.sh BUILD DEM...        BUILD the Release build folder (make demo: build-demo), DEM the
#                                 crops' base names without extension (.flt/.hdr, optional .prj)
#   VELQUIST_LIMIT_KB=6291456     runs Velquist under that address-space limit (ulimit -v)
#   VELQUIST_KEEP=folder          keeps the work folders there (default: a temporary folder, removed)
# bench/programs/memory.sh may run it for its Velquist case: memory.sh BUILD DEM... as above.
set -euo pipefail
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:?usage: memory.sh BUILD DEM...}
shift
case "$build" in /*) ;; *) build="$top/$build" ;; esac
kit="$build/tools/make-channel-kit"
sarnuvo="$build/programs/sarnuvo/sarnuvo"
velquist="$build/programs/velquist/velquist"
for f in "$kit" "$sarnuvo" "$velquist" /usr/bin/time; do
  if [[ ! -x "$f" ]]; then
    echo "velquist/memory.sh: $f not found" >&2
    exit 1
  fi
done
examples="$top/examples/jacksboro"
if [[ -n "${VELQUIST_KEEP:-}" ]]; then
  work=$VELQUIST_KEEP
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# prepare FOLDER DEM: the kit and Sarnuvo's node attributes of one crop (kept when already there).
prepare() {
  local drive=$1 dem=$2
  [[ -f "$drive/.prepared" ]] && return 0
  rm -rf "$drive"
  mkdir -p "$drive/data" "$drive/tables"
  for e in flt hdr prj; do
    [[ -f "$dem.$e" ]] && cp "$dem.$e" "$drive/data/elev_jb.$e"
  done
  cp "$examples/landslide_weights_demo.txt" "$drive/data/"
  (cd "$drive" && KESTRAND_DRIVE_C="$drive" "$kit" "$drive/data" "$drive/data/elev_jb" jb \
    --chain "$examples/chain_demo.txt" >"$drive/kit.log" 2>&1)
  (cd "$drive" && KESTRAND_DRIVE_C="$drive" "$sarnuvo" "$examples/sarnuvo_demo.txt" >"$drive/sarnuvo.log" 2>&1)
  touch "$drive/.prepared"
}

# measure DEM: prints "cells rss_kb seconds" of one Velquist run on a fresh copy of the prepared crop.
measure() {
  local dem=$1 name
  name=$(basename "$dem")
  local base="$work/$name"
  prepare "$base/kit" "$dem"
  rm -rf "$base/run"
  cp -r "$base/kit" "$base/run"
  local drive="$base/run"
  local cols rows
  cols=$(awk 'toupper($1)=="NCOLS"{print $2}' "$dem.hdr")
  rows=$(awk 'toupper($1)=="NROWS"{print $2}' "$dem.hdr")
  (
    cd "$drive"
    [[ -n "${VELQUIST_LIMIT_KB:-}" ]] && ulimit -v "$VELQUIST_LIMIT_KB"
    KESTRAND_DRIVE_C="$drive" /usr/bin/time -v -o "$drive/time.txt" "$velquist" \
      "$examples/velquist_demo.txt" >"$drive/velquist.log" 2>&1
  ) || {
    echo "velquist/memory.sh: Velquist failed on $dem (console in $drive/velquist.log)" >&2
    tail -5 "$drive/velquist.log" >&2
    exit 1
  }
  local rss secs
  rss=$(awk -F': ' '/Maximum resident set size/{print $2}' "$drive/time.txt")
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/{print $2}' "$drive/time.txt" |
    awk -F: '{s=0; for (i=1;i<=NF;i++) s=s*60+$i; print s}')
  echo "$((cols * rows)) $rss $secs"
}

first=""
last=""
printf '%-12s %12s %10s %9s %12s\n' crop cells "peak MB" seconds "bytes/cell"
for dem in "$@"; do
  read -r cells rss secs < <(measure "$dem")
  awk -v n="$(basename "$dem")" -v c="$cells" -v r="$rss" -v s="$secs" \
    'BEGIN{printf "%-12s %12d %10.1f %9.1f %12.1f\n", n, c, r/1024, s, r*1024/c}'
  [[ -z "$first" ]] && first="$cells $rss"
  last="$cells $rss"
done
if [[ $# -ge 2 ]]; then
  read -r c1 r1 <<<"$first"
  read -r c2 r2 <<<"$last"
  awk -v c1="$c1" -v r1="$r1" -v c2="$c2" -v r2="$r2" \
    'BEGIN{printf "Velquist: slope of peak RSS over cells %.1f bytes a cell\n", (r2-r1)*1024/(c2-c1)}'
fi
