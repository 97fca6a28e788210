#!/usr/bin/env bash
# Installs what is missing, builds in Release and runs the demo from data/.
# Without a display the demo runs on a virtual X server instead: a screenshot is
# saved after about three seconds to build/screenshot.png and Escape ends it;
# a failed demo or screenshot leaves none and exits non-zero.
# With --web it builds the browser version instead and serves it (web/run_web.sh);
# with --windows the Windows version, run under wine (windows/run_windows.sh).
set -euo pipefail
cd "$(dirname "$0")"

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
# This run's picture, under a name of its own until it is complete: another run
# in the same checkout neither deletes it nor sees half of it.
shot=$(mktemp --suffix=.png "$PWD/build/.screenshot.XXXXXX")
trap 'stop_xvfb; rm -f "$shot"' EXIT
start_xvfb 640x480x24
(cd data && SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" exec "$program") &
demo=$!
taken=no
# A screenshot is only taken of a running demo with its window on the screen.
if find_demo_window "$demo" >/dev/null; then
  sleep 3
  if kill -0 "$demo" 2>/dev/null && import -window root "$shot" && [ -s "$shot" ]; then
    taken=yes
  fi
fi
status=0
end_demo "$demo" || status=$?
if [ "$status" -ne 0 ]; then
  echo "The demo failed (exit status $status); no screenshot was saved." >&2
  exit "$status"
fi
if [ "$taken" != yes ]; then
  echo "The demo ran and ended normally, but the screenshot could not be taken." >&2
  exit 1
fi
chmod 644 "$shot"  # as the other build outputs, not mktemp's private mode
mv -f "$shot" "$screenshot"
echo "Screenshot saved to $screenshot"
