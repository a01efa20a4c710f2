#!/usr/bin/env bash
# Rows of bench/compare.sh for the reuse models: the FIFO model against meshoptimizer's
# analyser per cache size, and `vcachesim simulate` on a file of 10 M indices against
# splitting the same file into words with `wc -w`.
set -euo pipefail
source "$ARDENTIS_BENCH_LIB"
build=$ARDENTIS_BUILD

targets=(vcachesim)
if cmake --build "$build" --target help 2>/dev/null | grep -q "^reuse_compare:"; then
  targets+=(reuse_compare)
fi
cmake --build "$build" -j 6 --target "${targets[@]}" >/dev/null

if [[ -x "$build/bench/reuse_compare" ]]; then
  "$build/bench/reuse_compare" ${REUSE_COMPARE_ARGS:-}
else
  echo "| FIFO model vs meshopt_analyzeVertexCache | not built: libmeshoptimizer-dev is missing | | |"
fi

# 9,999,999 indices from 0 to 63, three to a line (28 MB), the same every run.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk 'BEGIN { srand(1); for (t = 0; t < 3333333; t++)
  printf "%d %d %d\n", int(rand() * 64), int(rand() * 64), int(rand() * 64) }' >"$work/indices.txt"
ours=$(best_seconds 7 "$build/bin/vcachesim" simulate --size 32 "$work/indices.txt")
# wc in the C locale, its fastest way of splitting words.
reference=$(LC_ALL=C best_seconds 7 wc -w "$work/indices.txt")
row "vcachesim simulate --size 32, 10 M indices, vs wc -w" "$ours" "$reference" s
ours=$(best_seconds 5 "$build/bin/vcachesim" simulate --size 32 --policy lru "$work/indices.txt")
row "  the same with --policy lru" "$ours" "$reference" s
ours=$(best_seconds 5 "$build/bin/vcachesim" simulate --policy batch:96 "$work/indices.txt")
row "  the same with --policy batch:96" "$ours" "$reference" s
