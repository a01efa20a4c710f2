#!/usr/bin/env bash
# How often a detection in real time (no modeled clock) finds the software adapter's
# configured cache, with the default settings, how long a batch run takes, and the sweep's
# window ratio fps(C) / fps(C + 1) at the configured size C.
#
#   bench/app/realtime_detection.sh [PROGRAM] [RUNS]
#
# PROGRAM defaults to build/bin/ardentis (scripts/run.sh builds it), RUNS to 10.
# ARDENTIS_SOFTWARE_VCACHE picks the cache (default fifo:16). Runs go one after another,
# each from a fresh directory of its own so that no settings file is read and the reports
# do not mix.
#
# A small loaded machine:
#   BENCH_CPUS=LIST   run the program on these processors only (taskset -c LIST), e.g. 6,7
#   BENCH_BUSY=LIST   keep a busy loop running on each of these processors meanwhile, e.g. 6
#
# The window ratio is read from the sweep's table at its end with gdb (sweep_table.gdb beside
# this script; it changes no measurement); without gdb it shows "?".
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
program=$(realpath "${1:-$here/build/bin/ardentis}")
runs=${2:-10}
cache=${ARDENTIS_SOFTWARE_VCACHE:-fifo:16}
libdir=$(dirname "$program")/../lib
cpus=${BENCH_CPUS:-}
busy=${BENCH_BUSY:-}

case "$cache" in
  fifo:*) want_size=${cache#fifo:}; want_strategy=FIFO ;;
  lru:*) want_size=${cache#lru:}; want_strategy=LRU ;;
  # No classic cache to time: batch reuse, like no cache, must read "No vertex cache detected".
  none | batch:*) want_size=none; want_strategy=none ;;
  *) echo "ARDENTIS_SOFTWARE_VCACHE must be fifo:N, lru:N, none or batch:..." >&2; exit 2 ;;
esac

work=$(mktemp -d)
busy_pids=()
cleanup() {
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

pin=()
if [[ -n "$cpus" ]]; then
  pin=(taskset -c "$cpus")
fi
if [[ -n "$busy" ]]; then
  IFS=, read -ra busy_list <<<"$busy"
  for cpu in "${busy_list[@]}"; do
    taskset -c "$cpu" bash -c 'while :; do :; done' &
    busy_pids+=($!)
  done
fi

gdb_script="$here/bench/app/sweep_table.gdb"
use_gdb=0
if command -v gdb >/dev/null; then
  use_gdb=1
fi

found=0
total_ms=0
min_ratio=
echo "program: $program"
echo "cache:   $cache (software adapter, real clock, default settings), $runs runs"
[[ -n "$cpus" ]] && echo "on processors $cpus${busy:+, a busy loop on $busy}"
for ((i = 1; i <= runs; i++)); do
  dir="$work/run$i"
  mkdir -p "$dir/bin"
  ln "$program" "$dir/bin/ardentis" 2>/dev/null || cp "$program" "$dir/bin/ardentis"
  ln -s "$(realpath "$libdir")" "$dir/lib"
  command=("$dir/bin/ardentis" --batch)
  if ((use_gdb)); then
    command=(gdb -q -batch -nx -x "$gdb_script" --args "${command[@]}")
  fi
  start=$(date +%s%N)
  status=0
  ARDENTIS_ADAPTERS=software ARDENTIS_SOFTWARE_VCACHE=$cache ARDENTIS_CLOCK=real \
    QT_QPA_PLATFORM=offscreen "${pin[@]}" "${command[@]}" >"$dir/out.txt" 2>"$dir/err.txt" ||
    status=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  total_ms=$((total_ms + ms))
  ratio="?"
  if ((use_gdb)); then
    # gdb's own exit status is 0 whatever the program's: the program's comes on a line.
    status=$(sed -n 's/^program exit: //p' "$dir/out.txt" | tail -1)
    [[ "$status" =~ ^[0-9]+$ ]] || status=1
    rates=$(sed -n 's/^sweep rates: {_M_elems = {\(.*\)}}$/\1/p' "$dir/out.txt" | tail -1)
    if [[ -n "$rates" && "$want_size" != none ]]; then
      ratio=$(awk -v rates="$rates" -v c="$want_size" 'BEGIN {
        n = split(rates, r, ", ");
        a = r[c - 2]; b = r[c - 1];  # entry 1 is size 3
        if (b > 0) printf "%.2f (%.1f / %.1f fps)", a / b, a, b; else print "?" }')
    fi
  fi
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
  if [[ "$ratio" != "?" ]]; then
    value=${ratio%% *}
    if [[ -z "$min_ratio" ]] || awk -v a="$value" -v b="$min_ratio" 'BEGIN { exit !(a < b) }'; then
      min_ratio=$value
    fi
  fi
  printf 'run %2d: exit %d, %6.1f s, detected %s %s, window ratio %s: %s\n' "$i" "$status" \
    "$(awk -v ms="$ms" 'BEGIN { print ms / 1000 }')" "${size:-?}" "${strategy:-?}" "$ratio" \
    "$verdict"
done
printf 'found the configured cache in %d of %d runs; mean run %.1f s; smallest window ratio %s\n' \
  "$found" "$runs" "$(awk -v ms="$total_ms" -v n="$runs" 'BEGIN { print ms / n / 1000 }')" \
  "${min_ratio:-?}"
