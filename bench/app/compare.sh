#!/usr/bin/env bash
# The program's speed on its platform side by side with a reference, one row each:
#
#   frame    one loaded frame on the OpenGL adapter: the median frame of the program's
#            cache-size sweep windows (a batch run on the first OpenGL adapter, llvmpipe
#            where there is no GPU) against the same draws made directly on the device
#            (bench/platform/gl_fan_vertices with the program's number of draw calls)
#   kernel   the kernel's share of the processor time of that batch run, with its page
#            faults, against the same share for the direct draws
#   realtime a real-time detection on the software adapter on a small loaded machine (two
#            processors, a busy loop on one of them), for fifo:16 and lru:24: how many runs
#            found the cache and the smallest window ratio fps(C) / fps(C + 1), against the
#            ratio the modeled clock gives
#
#   bench/app/compare.sh [BUILD]
#
# BUILD is the release build directory (default build/, as scripts/run.sh builds it, with
# its benchmarks). COMPARE_RUNS sets the real-time runs per cache (default 20), COMPARE_ROWS
# the rows to run (default "frame kernel realtime"), BENCH_CPUS and BENCH_BUSY the
# processors of the real-time rows (default the machine's last two, the busy loop on the
# first of them). Needs gdb for the sweep's table (bench/app/sweep_table.gdb).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$here/build}")
program=$build/bin/ardentis
direct=$build/bench/gl_fan_vertices
runs=${COMPARE_RUNS:-20}
rows=${COMPARE_ROWS:-frame kernel realtime}
last=$(($(nproc) - 1))
cpus=${BENCH_CPUS:-$((last > 0 ? last - 1 : 0)),$last}
busy=${BENCH_BUSY:-${cpus%%,*}}

for tool in gdb "$program" "$direct"; do
  if ! command -v "$tool" >/dev/null; then
    echo "compare.sh: $tool is missing" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A fresh install of the program in $work/$1: no settings file, a report of its own.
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
    for (i = 2; i <= m; i++) { v = f[i]; for (j = i - 1; j > 0 && f[j] > v; j--) f[j + 1] = f[j]; f[j + 1] = v }
    if (m == 0) print "?"; else printf "%.2f", (m % 2) ? f[(m + 1) / 2] : (f[m / 2] + f[m / 2 + 1]) / 2 }'
}

# The window ratio fps(C) / fps(C + 1) from a rate list.
window_ratio() {
  awk -v rates="$1" -v c="$2" 'BEGIN {
    split(rates, r, ", "); a = r[c - 2]; b = r[c - 1];
    if (b > 0) printf "%.2f", a / b; else print "?" }'
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f×", a / b; else print "?" }'
}

printf '%-44s | %-34s | %-34s | %s\n' "what" "Ardentis" "reference" "ratio"
printf '%-44s-+-%-34s-+-%-34s-+-%s\n' "$(printf '%.0s-' {1..44})" "$(printf '%.0s-' {1..34})" \
  "$(printf '%.0s-' {1..34})" "------"

gl_env=(env ARDENTIS_ADAPTERS=gl QT_QPA_PLATFORM=offscreen)

if [[ " $rows " == *" frame "* ]]; then
  bin=$(install frame)
  "${gl_env[@]}" gdb -q -batch -nx -x "$here/bench/app/sweep_table.gdb" --args "$bin" --batch \
    >"$work/frame.txt" 2>&1 || true
  list=$(rates "$work/frame.txt")
  calls=$(sed -n 's/^sweep draw calls: //p' "$work/frame.txt" | tail -1)
  mine=$(median_frame "$list")
  "$direct" 300 "${calls:-11}" >"$work/direct.txt" 2>&1 || true
  theirs=$(sed -n 's/^  median window of 20 frames *\([0-9.]*\) ms.*/\1/p' "$work/direct.txt")
  printf '%-44s | %-34s | %-34s | %s\n' "one loaded frame on OpenGL (llvmpipe)" \
    "$mine ms ($calls draw calls)" "${theirs:-?} ms (gl_fan_vertices)" \
    "$(ratio "$mine" "${theirs:-0}")"
fi

if [[ " $rows " == *" kernel "* ]]; then
  bin=$(install kernel)
  /usr/bin/time -f '%U %S %R %e' -o "$work/kernel.time" "${gl_env[@]}" "$bin" --batch \
    >/dev/null 2>&1 || true
  /usr/bin/time -f '%U %S %R %e' -o "$work/direct.time" "$direct" 300 >/dev/null 2>&1 || true
  share() {
    awk '{ printf "%.1f %% (%.1f s of %.1f s, %d faults, %.1f s run)", 100 * $2 / ($1 + $2), $2,
           $1 + $2, $3, $4 }' "$1"
  }
  printf '%-44s | %-34s | %-34s | %s\n' "kernel share of a batch run on llvmpipe" \
    "$(share "$work/kernel.time")" "$(share "$work/direct.time")" ""
fi

if [[ " $rows " == *" realtime "* ]]; then
  bin=$(install modeled)
  for cache in fifo:16 lru:24; do
    size=${cache#*:}
    ARDENTIS_ADAPTERS=software ARDENTIS_SOFTWARE_VCACHE=$cache ARDENTIS_CLOCK=modeled \
      QT_QPA_PLATFORM=offscreen gdb -q -batch -nx -x "$here/bench/app/sweep_table.gdb" \
      --args "$bin" --batch >"$work/modeled.txt" 2>&1 || true
    modeled=$(window_ratio "$(rates "$work/modeled.txt")" "$size")
    ARDENTIS_SOFTWARE_VCACHE=$cache BENCH_CPUS=$cpus BENCH_BUSY=$busy \
      "$here/bench/app/realtime_detection.sh" "$program" "$runs" >"$work/realtime.txt" 2>&1 || true
    summary=$(sed -n 's/^found the configured cache in \([0-9]*\) of \([0-9]*\) runs.*smallest window ratio \(.*\)$/\1 of \2 right, ratio ≥ \3/p' \
      "$work/realtime.txt")
    smallest=$(sed -n 's/.*smallest window ratio //p' "$work/realtime.txt")
    printf '%-44s | %-34s | %-34s | %s\n' "real time $cache, cpus $cpus, busy $busy" \
      "${summary:-?}" "ratio $modeled (modeled clock)" "$(ratio "$smallest" "$modeled")"
  done
fi
