#!/usr/bin/env bash
# Installs what is missing, builds in Release and runs the demo from data/.
# Without a display the demo runs on a virtual X server instead: a screenshot is
# saved after about three seconds to build/screenshot.png and Escape ends it;
# a failed demo or screenshot leaves none and exits non-zero.
# With --web it builds the browser version instead and serves it (web/run_web.sh);
# with --windows the Windows version, run under wine (windows/run_windows.sh).
set -euo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")"

# Anything else is refused before anything is installed or built.
case "$#:${1:-}" in
  0:) ;;
  1:--web) exec web/run_web.sh ;;
  1:--windows) exec windows/run_windows.sh ;;
  *)
    echo "run.sh: unknown arguments: $*" >&2
    echo "usage: ./run.sh [--web | --windows]" >&2
    exit 2
    ;;
esac
source tools/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}"
mkdir -p build
# Two runs at once would configure and build the same folder together.
(
  flock 9
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$(nproc)" --target particle-corvane
) 9>build/.run.lock
program="$PWD/build/particle-corvane"
screenshot="$PWD/build/screenshot.png"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  cd data && exec "$program"
fi

echo "No display found: running on a virtual X server."
shot=$(mktemp --suffix=.png "$PWD/build/.screenshot.XXXXXX")
trap 'stop_xvfb; rm -f "$shot"' EXIT
start_xvfb 640x480x24
(cd data && SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" exec "$program") &
screenshot_demo $! "$shot" "$screenshot"
