#!/usr/bin/env bash
# ./run.sh --windows: installs what is missing, builds the Windows program in
# build-windows/ and runs it there under wine, in the folder that also holds
# SDL.dll and the data files, as a double-click on the unpacked zip would. Its
# output lines are in build-windows/stdout.txt. Without a display it runs on a
# virtual X server: a screenshot of the window is saved after about three
# seconds to build-windows/screenshot.png and Escape ends it.
set -euo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")/.."
source tools/common.sh
source windows/common.sh

build_windows_program
cd build-windows
screenshot="$PWD/screenshot.png"

# The output lines, once the program has ended.
show_output() {
  if [ -s stdout.txt ]; then
    echo "Its output (build-windows/stdout.txt):"
    tr -d '\r' <stdout.txt | sed 's/^/  /'
  fi
}

# wine puts the 640 x 480 client area inside a frame of its own: the picture is
# of the client area alone.
capture_client_area() {
  local client
  client=$(xwininfo -children -id "$1" | awk '/ 640x480\+/ {print $1; exit}')
  import -window "${client:-$1}" "$2"
}

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  status=0
  ../windows/wine.sh particle-corvane.exe || status=$?
  show_output
  exit "$status"
fi

echo "No display found: running under wine on a virtual X server."
shot=$(mktemp --suffix=.png "$PWD/.screenshot.XXXXXX")
# wine's own processes on the virtual display end before it does.
trap 'timeout 30 ../windows/wine.sh wineserver -w || ../windows/wine.sh wineserver -k; stop_xvfb; rm -f "$shot"' EXIT
start_xvfb 1024x768x24
../windows/wine.sh particle-corvane.exe &
status=0
screenshot_demo $! "$shot" "$screenshot" capture_client_area || status=$?
show_output
exit "$status"
