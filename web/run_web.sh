#!/usr/bin/env bash
# ./run.sh --web: installs what the browser build needs, builds it in build-web/,
# installs the page into build-web/site/ and serves that folder, which holds the
# page's files only, on 127.0.0.1 with a deployer's headers (web/serve.py) and
# prints the address. Without a display
# it saves a picture of the page after about three seconds to
# build-web/screenshot.png from headless Chromium, then stops the server; when
# the demo failed or never started it says so, keeps no picture and exits
# non-zero.
set -euo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")/.."
source tools/common.sh

ensure_web_tools
cmake --preset web >/dev/null
cmake --build --preset web -j"$(nproc)" --target particle-corvane-page

# A fresh install each time: nothing left over from an earlier one is served.
rm -rf build-web/site
cmake --install build-web --prefix build-web/site >/dev/null
site=build-web/site/particle-corvane
screenshot="$PWD/build-web/screenshot.png"

log=$(mktemp)
server=
shooter=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -f "$log"
}
# Stopped by a signal: the screenshot script (and its browser) ends with the
# server, not later on its own.
stop() {
  trap - TERM INT HUP
  [ -n "$shooter" ] && kill -TERM "$shooter" 2>/dev/null && { wait "$shooter" || true; }
  exit "$1"
}
trap cleanup EXIT
trap 'stop 143' TERM
trap 'stop 130' INT
trap 'stop 129' HUP

python3 -u web/serve.py "$site" >"$log" 2>&1 &
server=$!
port=
for _ in $(seq 200); do
  port=$(grep -o 'port [0-9]*' "$log" | head -n 1 | cut -d' ' -f2) && [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { cat "$log"; echo "The web server did not start." >&2; exit 1; }
url="http://127.0.0.1:$port/"

# A display that answers, as ./run.sh and ./run.sh --windows ask it: an X
# server xdpyinfo reaches, or a Wayland compositor's socket. A DISPLAY that no
# server answers on (a session since closed) gets the picture instead.
display_answers() {
  local socket=${WAYLAND_DISPLAY:-}
  [[ -z $socket || $socket == /* ]] || socket=${XDG_RUNTIME_DIR:-/nonexistent}/$socket
  [ -n "$socket" ] && [ -S "$socket" ] && return 0
  [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}

if display_answers; then
  echo "Serving $site/ at $url - open it in a browser; Ctrl-C stops the server."
  wait "$server"
  exit
fi

echo "Serving $site/ at $url; no display: taking a screenshot in headless Chromium."
rm -f "$screenshot"
# In the background, so that a signal to this script reaches the trap at once.
# Headless Chromium given a DISPLAY that does not answer gives the page no WebGL.
env -u DISPLAY -u WAYLAND_DISPLAY node web/screenshot.mjs "$url" "$screenshot" &
shooter=$!
status=0
wait "$shooter" || status=$?
shooter=
if [ "$status" -ne 0 ]; then
  echo "The demo failed in the browser; no screenshot was saved." >&2
  exit "$status"
fi
echo "Screenshot saved to $screenshot"
