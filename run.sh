#!/usr/bin/env bash
# Installs what is missing, builds in Release and runs the demo from data/.
# Without a display the demo runs on a virtual X server instead: a screenshot is
# saved after about three seconds to build/screenshot.png and Escape ends it.
# With --web it builds the browser version instead and serves it (web/run_web.sh).
set -euo pipefail
cd "$(dirname "$0")"
[ "${1:-}" = "--web" ] && exec web/run_web.sh
source tools/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target particle-corvane
program="$PWD/build/particle-corvane"
screenshot="$PWD/build/screenshot.png"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  cd data && exec "$program"
fi

echo "No display found: running on a virtual X server."
trap stop_xvfb EXIT
start_xvfb 640x480x24
(cd data && SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" exec "$program") &
demo=$!
sleep 3
import -window root "$screenshot"
window=$(xdotool search --name "Particle Corvane" 2>/dev/null | head -n 1)
xdotool key --window "$window" Escape 2>/dev/null
status=0
wait "$demo" || status=$?
echo "Screenshot saved to $screenshot"
exit "$status"
