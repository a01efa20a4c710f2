#!/usr/bin/env bash
# Screenshots of the program as a user sees it on a 1366x768 screen, under Xvfb with openbox:
#   scripts/screenshots.sh [--scale F] [--display :N] [--out DIR]
# writes into DIR (default docs/) main-window.png (the main window during the size sweep),
# curves-window.png (the Curves window once the detection is done) and screen.png (the
# whole screen then). With --scale, Qt scales by F (QT_SCALE_FACTOR) and the names end in
# -F (main-window-1.5.png). The detection runs on the software adapter in real time.
# Installs what it needs with scripts/setup.sh --screenshots; messages go to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

scale=1
display=:97
out=docs
while (($#)); do
  case "$1" in
    --scale) scale=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *)
      echo "usage: scripts/screenshots.sh [--scale F] [--display :N] [--out DIR]" >&2
      exit 2
      ;;
  esac
done
if ! [[ $scale =~ ^[0-9]+(\.[0-9]+)?$ && $display =~ ^:[0-9]+$ ]]; then
  echo "scripts/screenshots.sh: --scale takes a number, --display a display such as :97" >&2
  exit 2
fi
suffix=""
[[ $scale == 1 ]] || suffix="-$scale"

{
  scripts/setup.sh --screenshots
  cmake --preset default
  cmake --build --preset default --target ardentis
} >&2
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

if [[ -e /tmp/.X11-unix/X${display#:} ]]; then
  echo "scripts/screenshots.sh: display $display is taken; choose another with --display" >&2
  exit 1
fi
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X${display#:} ]] && break
  sleep 0.2
done
export DISPLAY=$display
unset WAYLAND_DISPLAY
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# A place in the main window, in its own pixels at 100 %, as xdotool takes it at this scale.
at() { awk -v s="$scale" -v x="$1" -v y="$2" 'BEGIN { printf "%d %d", x * s, y * s }'; }

ARDENTIS_ADAPTERS=software ARDENTIS_CLOCK=real QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
  build/bin/ardentis --report "$work/VCache_Report.txt" >"$work/ardentis.log" 2>&1 &
pids+=($!)
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ardentis$' | head -n 1)
# The size sweep is under way a few seconds after the start.
sleep 5
import -frame -window "$main" "$out/main-window$suffix.png"
echo "wrote $out/main-window$suffix.png" >&2

# The detection takes about nine seconds; then the "Reuse analysis" page and its Curves...
# button.
sleep 10
# shellcheck disable=SC2046
xdotool mousemove --window "$main" $(at 228 97) click 1
sleep 0.5
# shellcheck disable=SC2046
xdotool mousemove --window "$main" $(at 268 229) click 1
curves=$(timeout 20 xdotool search --sync --onlyvisible --name '^Curves' | head -n 1)
sleep 2
import -frame -window "$curves" "$out/curves-window$suffix.png"
import -window root "$out/screen$suffix.png"
echo "wrote $out/curves-window$suffix.png and $out/screen$suffix.png" >&2
