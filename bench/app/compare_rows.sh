#!/usr/bin/env bash
# Rows of bench/compare.sh for the program on its platform, the program against a reference:
#
#   one loaded frame on the OpenGL adapter: the median frame of the program's cache-size
#     sweep windows in a batch run on the first OpenGL adapter (llvmpipe where there is no
#     GPU), against the same draws made directly on the device (bench/platform/
#     gl_fan_vertices with the program's number of draw calls a frame)
#   the kernel's share of the processor time of a batch run on that adapter, with its page
#     faults, against the same share for the direct draws
#   real-time detections on the software adapter on a small loaded machine (two processors,
#     a busy loop on one of them) for fifo:16 and lru:24: the runs that found the cache and
#     the smallest window ratio fps(C) / fps(C + 1), against the ratio of the modeled clock
#
# Run by bench/compare.sh, or on its own (then it prints the table's head too):
#
#   bench/app/compare_rows.sh [BUILD_DIR]   (default build, the release build of the presets)
#
# APP_COMPARE_RUNS sets the real-time runs per cache (default 20), APP_COMPARE_ROWS the rows
# (default "frame kernel realtime"), BENCH_CPUS and BENCH_BUSY the processors of the
# real-time rows (default the machine's last two, the busy loop on the first of them).
# Needs gdb for the sweep's table (sweep_table.gdb beside this script).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${ARDENTIS_BUILD:-${1:-$root/build}}")
runs=${APP_COMPARE_RUNS:-20}
rows=${APP_COMPARE_ROWS:-frame kernel realtime}
last=$(($(nproc) - 1))
cpus=${BENCH_CPUS:-$((last > 0 ? last - 1 : 0)),$last}
busy=${BENCH_BUSY:-${cpus%%,*}}
program=$build/bin/ardentis
direct=$build/bench/gl_fan_vertices
sweep_table=$root/bench/app/sweep_table.gdb

if [[ -z "${ARDENTIS_BENCH_LIB:-}" ]]; then
  echo "| what | Ardentis | reference | ratio |"
  echo "|---|---|---|---|"
fi
if [[ -f "$build/CMakeCache.txt" ]]; then
  cmake --build "$build" -j 6 --target ardentis gl_fan_vertices >/dev/null
fi
if ! command -v gdb >/dev/null; then
  echo "| the program's frame and real-time rows | not run: gdb is missing | | |"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A fresh install of the program in $work/$1 (no settings file, a report of its own); prints
# the program's path.
install() {
  mkdir -p "$work/$1/bin"
  ln "$program" "$work/$1/bin/ardentis" 2>/dev/null || cp "$program" "$work/$1/bin/ardentis"
  ln -s "$build/lib" "$work/$1/lib"
  echo "$work/$1/bin/ardentis"
}

# The sweep's rates (sizes 3 … 64, comma-separated) from gdb's output in file $1.
rates() {
  sed -n 's/^sweep rates: {_M_elems = {\(.*\)}}$/\1/p' "$1" | tail -1
}

# The median frame of the measured windows, in milliseconds, from a rate list.
median_frame() {
  awk -v rates="$1" 'BEGIN {
    n = split(rates, r, ", "); m = 0;
    for (i = 1; i <= n; i++) if (r[i] > 0) f[++m] = 1000 / r[i];
    for (i = 2; i <= m; i++) {
      v = f[i]; for (j = i - 1; j > 0 && f[j] > v; j--) f[j + 1] = f[j]; f[j + 1] = v }
    if (m == 0) print 0; else printf "%.3f", (m % 2) ? f[(m + 1) / 2] : (f[m / 2] + f[m / 2 + 1]) / 2 }'
}

# The window ratio fps(C) / fps(C + 1) of cache size $2 from a rate list $1.
window_ratio() {
  awk -v rates="$1" -v c="$2" 'BEGIN {
    split(rates, r, ", "); a = r[c - 2]; b = r[c - 1];  # entry 1 is size 3
    if (b > 0) printf "%.2f", a / b; else print 0 }'
}

# | what | ours | reference | ours / reference |
print_row() {
  awk -v what="$1" -v ours="$2" -v ref="$3" -v a="$4" -v b="$5" 'BEGIN {
    ratio = (a + 0 > 0 && b + 0 > 0) ? sprintf("%5.2fx", a / b) : "";
    printf "| %-52s | %s | %s | %s |\n", what, ours, ref, ratio }'
}

gl=(env ARDENTIS_ADAPTERS=gl QT_QPA_PLATFORM=offscreen)

if [[ " $rows " == *" frame "* ]]; then
  bin=$(install frame)
  "${gl[@]}" gdb -q -batch -nx -x "$sweep_table" --args "$bin" --batch >"$work/frame.txt" 2>&1 ||
    true
  calls=$(sed -n 's/^sweep draw calls: //p' "$work/frame.txt" | tail -1)
  ours=$(median_frame "$(rates "$work/frame.txt")")
  "$direct" 300 "${calls:-11}" >"$work/direct.txt" 2>&1 || true
  ref=$(sed -n 's/^  median window of 20 frames *\([0-9.]*\) ms.*/\1/p' "$work/direct.txt")
  print_row "one loaded frame, OpenGL (llvmpipe), ${calls:-?} draw calls" "$ours ms" \
    "${ref:-?} ms gl_fan_vertices" "$ours" "${ref:-0}"
fi

if [[ " $rows " == *" kernel "* ]]; then
  bin=$(install kernel)
  /usr/bin/time -f '%U %S %R' -o "$work/ours.time" "${gl[@]}" "$bin" --batch >/dev/null 2>&1 ||
    true
  /usr/bin/time -f '%U %S %R' -o "$work/ref.time" "$direct" 300 >/dev/null 2>&1 || true
  share() { awk '{ printf "%.1f", 100 * $2 / ($1 + $2) }' "$1"; }
  detail() {
    awk '{ printf "%.1f %% (%.1f of %.1f s, %d faults)", 100 * $2 / ($1 + $2), $2, $1 + $2, $3 }' \
      "$1"
  }
  print_row "kernel share of a batch run on llvmpipe" "$(detail "$work/ours.time")" \
    "$(detail "$work/ref.time") gl_fan_vertices" "$(share "$work/ours.time")" \
    "$(share "$work/ref.time")"
fi

if [[ " $rows " == *" realtime "* ]]; then
  bin=$(install modeled)
  for cache in fifo:16 lru:24; do
    ARDENTIS_ADAPTERS=software ARDENTIS_SOFTWARE_VCACHE=$cache ARDENTIS_CLOCK=modeled \
      QT_QPA_PLATFORM=offscreen gdb -q -batch -nx -x "$sweep_table" --args "$bin" --batch \
      >"$work/modeled.txt" 2>&1 || true
    modeled=$(window_ratio "$(rates "$work/modeled.txt")" "${cache#*:}")
    ARDENTIS_SOFTWARE_VCACHE=$cache BENCH_CPUS=$cpus BENCH_BUSY=$busy \
      "$root/bench/app/realtime_detection.sh" "$program" "$runs" >"$work/realtime.txt" 2>&1 ||
      true
    summary=$(tail -1 "$work/realtime.txt")
    found=$(sed -n 's/^found the configured cache in \([0-9]* of [0-9]*\) runs.*/\1/p' <<<"$summary")
    smallest=$(sed -n 's/.*smallest window ratio \([0-9.?]*\)$/\1/p' <<<"$summary")
    print_row "real time $cache, cpus $cpus, busy loop on $busy" \
      "${found:-?} right, window ratio >= ${smallest:-?}" "ratio $modeled, modeled clock" \
      "${smallest:-0}" "$modeled"
  done
fi
