#!/usr/bin/env bash
# How often a detection in real time (no modeled clock) finds the software adapter's
# configured cache, with the default settings, and how long a batch run takes.
#
#   bench/app/realtime_detection.sh [PROGRAM] [RUNS]
#
# PROGRAM defaults to build/bin/ardentis (scripts/run.sh builds it), RUNS to 10.
# ARDENTIS_SOFTWARE_VCACHE picks the cache (default fifo:16). Runs go one after another,
# each from a fresh directory of its own so that no settings file is read and the reports
# do not mix; nothing else should load the machine meanwhile.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$here/build/bin/ardentis}")
runs=${2:-10}
cache=${ARDENTIS_SOFTWARE_VCACHE:-fifo:16}
libdir=$(dirname "$program")/../lib

case "$cache" in
  fifo:*) want_size=${cache#fifo:}; want_strategy=FIFO ;;
  lru:*) want_size=${cache#lru:}; want_strategy=LRU ;;
  # No classic cache to time: batch reuse, like no cache, must read "No vertex cache detected".
  none | batch:*) want_size=none; want_strategy=none ;;
  *) echo "ARDENTIS_SOFTWARE_VCACHE must be fifo:N, lru:N, none or batch:..." >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

found=0
total_ms=0
echo "program: $program"
echo "cache:   $cache (software adapter, real clock, default settings), $runs runs"
for ((i = 1; i <= runs; i++)); do
  dir="$work/run$i"
  mkdir -p "$dir/bin"
  ln "$program" "$dir/bin/ardentis" 2>/dev/null || cp "$program" "$dir/bin/ardentis"
  ln -s "$(realpath "$libdir")" "$dir/lib"
  start=$(date +%s%N)
  status=0
  ARDENTIS_ADAPTERS=software ARDENTIS_SOFTWARE_VCACHE=$cache ARDENTIS_CLOCK=real \
    QT_QPA_PLATFORM=offscreen "$dir/bin/ardentis" --batch >"$dir/out.txt" 2>"$dir/err.txt" ||
    status=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  total_ms=$((total_ms + ms))
  detected=$(sed -n '/--> Detected vertex cache <--/,$p' "$dir/out.txt" | tr -d '\r')
  size=$(sed -n 's/^ Size : //p' <<<"$detected" | head -1)
  strategy=$(sed -n 's/^ Replace strategy : //p' <<<"$detected" | head -1)
  if grep -q "No vertex cache detected" <<<"$detected"; then
    size=none
    strategy=none
  fi
  verdict=wrong
  if [[ $status -eq 0 && "$size" == "$want_size" && "$strategy" == "$want_strategy" ]]; then
    verdict=right
    found=$((found + 1))
  fi
  printf 'run %2d: exit %d, %6.1f s, detected %s %s: %s\n' "$i" "$status" \
    "$(awk -v ms="$ms" 'BEGIN { print ms / 1000 }')" "${size:-?}" "${strategy:-?}" "$verdict"
done
printf 'found the configured cache in %d of %d runs; mean run %.1f s\n' "$found" "$runs" \
  "$(awk -v ms="$total_ms" -v n="$runs" 'BEGIN { print ms / n / 1000 }')"
