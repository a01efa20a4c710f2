#!/usr/bin/env bash
# Ardentis against its references, side by side, in one run: every bench/*/compare_rows.sh
# prints its rows into one table (see bench/compare_lib.sh for the row helpers). A new row
# goes into the compare_rows.sh of its area, or a new one; nothing here needs to change.
#
#   bench/compare.sh [BUILD_DIR]        (default build, the release build of the presets)
#
# The targets the rows need are built first (with at most 6 jobs). Nothing else should load
# the machine meanwhile; each figure is the best of several runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
export ARDENTIS_BUILD=$(realpath "${1:-$root/build}")
export ARDENTIS_BENCH_LIB="$here/compare_lib.sh"
if [[ ! -f "$ARDENTIS_BUILD/CMakeCache.txt" ]]; then
  cmake --preset default -S "$root" >/dev/null
fi

echo "| what | Ardentis | reference | ratio |"
echo "|---|---|---|---|"
for rows in "$here"/*/compare_rows.sh; do
  bash "$rows"
done
