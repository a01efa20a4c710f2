#!/usr/bin/env bash
# Builds the program and runs it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [[ -x build/bin/ardentis ]]; then
  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && $# -eq 0 ]]; then
    exec build/bin/ardentis --batch
  fi
  exec build/bin/ardentis "$@"
fi
if [[ $# -eq 0 ]]; then
  exec build/bin/vcachesim --help
fi
exec build/bin/vcachesim "$@"
