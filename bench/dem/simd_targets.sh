#!/usr/bin/env bash
# The DEM chain and Dorvique's SLOPE on every SIMD target this processor runs, side by side: for
# each target (best first: AVX3, that is AVX-512; AVX2; SSE4; the scalar fallback; NEON and SVE
# on arm64) kestrand_chain_compare runs with KESTRAND_SIMD set to it, so the library chain and the
# Dorvique it starts take that target's lanes, interleaved with the reference chain and with
# `gdaldem slope` on the same pinned core. Prints each target's rounds and then one table of the
# medians. A target the processor lacks is named and skipped.
# Usage: bench/dem/simd_targets.sh [--dem BASE] [--rounds N] [--core K] [--targets "AVX2 SSE4"] [--cpu]
#                                  [build]
#   BASE as kestrand_chain_compare takes it (a DEM without its .flt extension); build: the Release
#   build folder (build-bench by default, as `make bench` makes it); --cpu times in processor
#   seconds (kestrand_chain_compare --cpu).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
rounds=3
core=""
dem=""
targets="AVX3 AVX2 SSE4 SSSE3 EMU128 SCALAR NEON SVE SVE2"
build=""
cpu=0
usage='usage: bench/dem/simd_targets.sh [--dem BASE] [--rounds N] [--core K] [--targets "LIST"] [--cpu] [build]'
while [[ $# -gt 0 ]]; do
  case "$1" in
    --dem) dem=${2:?$usage}; shift 2 ;;
    --rounds) rounds=${2:?$usage}; shift 2 ;;
    --core) core=${2:?$usage}; shift 2 ;;
    --targets) targets=${2:?$usage}; shift 2 ;;
    --cpu) cpu=1; shift ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
build=${build:-build-bench}
case "$build" in /*) ;; *) build="$top/$build" ;; esac
exe="$build/bench/kestrand_chain_compare"
if [[ ! -x "$exe" ]]; then
  echo "simd_targets.sh: $exe not found (make bench builds it)" >&2
  exit 1
fi
args=(--only chain,slope --rounds "$rounds")
[[ -n "$dem" ]] && args+=(--dem "$dem")
[[ -n "$core" ]] && args+=(--core "$core")
[[ $cpu -eq 1 ]] && args+=(--cpu)
summary=()
for t in $targets; do
  set +e
  out=$(KESTRAND_SIMD=$t "$exe" "${args[@]}" 2>&1)
  rc=$?
  set -e
  if [[ $rc -eq 3 ]]; then
    echo "target $t: not on this processor, skipped"
    continue
  fi
  printf '%s\n' "$out"
  if [[ $rc -ne 0 ]]; then
    echo "simd_targets.sh: kestrand_chain_compare failed on target $t" >&2
    exit 1
  fi
  # The medians from the closing table: A seconds, B seconds and the ratio of each pair.
  chain=$(awk '$1 == "chain" && NF >= 8 {print $(NF-4), $(NF-3), $(NF-2)}' <<<"$out" | tail -1)
  slope=$(awk '$1 == "slope" && NF >= 8 {print $(NF-4), $(NF-3), $(NF-2)}' <<<"$out" | tail -1)
  summary+=("$t $chain $slope")
done
echo
printf '%-8s %10s %10s %8s %10s %10s %8s\n' target "chain s" "ref s" ratio "SLOPE s" "gdaldem s" ratio
for line in "${summary[@]}"; do
  # shellcheck disable=SC2086
  printf '%-8s %10s %10s %8s %10s %10s %8s\n' $line
done
