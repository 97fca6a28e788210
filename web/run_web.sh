#!/usr/bin/env bash
# ./run.sh --web: installs what the browser build needs, builds it in build-web/,
# serves that folder on 127.0.0.1 and prints the address. Without a display it
# saves a picture of the page after about three seconds to
# build-web/screenshot.png from headless Chromium, then stops the server.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh

ensure_web_tools
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j"$(nproc)" --target particle-corvane

log=$(mktemp)
python3 -u -m http.server 0 --bind 127.0.0.1 --directory build-web >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$log"' EXIT
port=
for _ in $(seq 200); do
  port=$(grep -o 'port [0-9]*' "$log" | head -n 1 | cut -d' ' -f2) && [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { cat "$log"; echo "The web server did not start." >&2; exit 1; }
url="http://127.0.0.1:$port/"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Serving build-web/ at $url - open it in a browser; Ctrl-C stops the server."
  wait "$server"
else
  echo "Serving build-web/ at $url; no display: taking a screenshot in headless Chromium."
  node web/screenshot.mjs "$url" build-web/screenshot.png
  echo "Screenshot saved to $PWD/build-web/screenshot.png"
fi
