#!/usr/bin/env bash
# Builds the program and its tools (not the tests) and runs the program; arguments go to it.
# Without a display and without arguments it runs batch mode. Set-up and build messages go to
# standard error, so that standard output is the program's alone.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  scripts/setup.sh
  cmake --preset default
  cmake --build --preset default --target ardentis vcachesim -j "$(nproc)"
} >&2
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && $# -eq 0 ]]; then
  exec build/bin/ardentis --batch
fi
exec build/bin/ardentis "$@"
