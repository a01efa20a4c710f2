#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
# CI (.ci/run) sets ARDENTIS_WERROR=ON: a warning fails the build there.
cmake --preset asan -DARDENTIS_WERROR="${ARDENTIS_WERROR:-OFF}"
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" "$@"
