# Helpers for the rows of bench/compare.sh; sourced, not run. A row compares Ardentis with
# its reference on one figure:
#
#   row "what is measured" OURS REFERENCE UNIT
#
# prints "| what | OURS UNIT | REFERENCE UNIT | OURS/REFERENCE x |". best_seconds RUNS CMD...
# prints the shortest wall time of RUNS runs of CMD (its output discarded), in seconds.

row() {
  awk -v what="$1" -v ours="$2" -v ref="$3" -v unit="$4" 'BEGIN {
    printf "| %-52s | %9.3f %-5s | %9.3f %-5s | %5.2fx |\n", what, ours, unit, ref, unit,
           (ref > 0 ? ours / ref : 0) }'
}

best_seconds() {
  local runs=$1 best="" start end elapsed
  shift
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    elapsed=$((end - start))
    if [[ -z "$best" || $elapsed -lt $best ]]; then
      best=$elapsed
    fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}
