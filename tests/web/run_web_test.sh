#!/usr/bin/env bash
# ./run.sh --web as a user runs it, on this checkout's build-web/: with no
# display it pictures a running demo and nothing else (a browser without WebGL
# gives a failure and no picture), SIGTERM during the picture ends its browser
# script too, and with a display its server shows the page's files and none of
# the build tree. Exits non-zero when anything fails.
#   tests/web/run_web_test.sh
set -uo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")/../.."

screenshot=build-web/screenshot.png
work=$(mktemp -d)
started=()  # processes of ours to end on the way out, should a case leave any
trap 'for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT

source tests/support/checks.sh

# Waits up to $1 tenths of a second for the command after it to succeed.
poll() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The process $1 and everything it started, one id a line.
process_tree() {
  echo "$1"
  for child in $(pgrep -P "$1"); do process_tree "$child"; done
}

gone() {
  for pid in "$@"; do kill -0 "$pid" 2>/dev/null && return 1; done
  return 0
}

# The processes of the process group $1 still running, one id a line (a
# zombie has ended; only its parent's wait is left).
group_running() {
  local pid
  for pid in $(pgrep -g "$1"); do
    case $(ps -o stat= -p "$pid") in Z* | '') ;; *) echo "$pid" ;; esac
  done
}
no_group() { [ -z "$(group_running "$1")" ]; }

headless_run() {
  env -u DISPLAY -u WAYLAND_DISPLAY "$@" ./run.sh --web >"$work/out" 2>&1
}

# A browser without WebGL: the page says the demo ended with status 1.
cat >"$work/chromium" <<EOF
#!/bin/sh
exec "${CORVANE_CHROMIUM:-/usr/bin/chromium}" --disable-webgl "\$@"
EOF
chmod +x "$work/chromium"
echo "stale" >"$screenshot"
status=0
headless_run CORVANE_CHROMIUM="$work/chromium" || status=$?
[ "$status" -eq 1 ] || fail "without WebGL: exit status $status, expected the demo's 1"
grep -q '^Could not open the 640 x 480 OpenGL window: ' "$work/out" ||
  fail "without WebGL: the program's line is not shown"
grep -q 'no screenshot was saved' "$work/out" || fail "without WebGL: no word of the failure"
[ ! -e "$screenshot" ] || fail "without WebGL: $screenshot is there"
[ "$failures" -eq 0 ] || cat "$work/out"

# The healthy demo: a picture, and the status 0.
status=0
headless_run || status=$?
[ "$status" -eq 0 ] || { cat "$work/out"; fail "healthy demo: exit status $status"; }
grep -q "^Screenshot saved to $PWD/$screenshot\$" "$work/out" || fail "healthy demo: no saved line"
[ "$(head -c 8 "$screenshot" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "healthy demo: $screenshot is no PNG file"

# SIGTERM while the screenshot is being taken, as its browser starts and a
# little later (the page loaded): nothing of it outlives run.sh, not even the
# browser's profile folder or a file of the browser's. env and run.sh exec, so
# $! is the script that starts the screenshot's node. The browser's processes
# are a process group of their own, led by the one node started: those it
# starts after the moment of the signal are in it too.
for delay in 0 2; do
  mkdir -p "$work/tmp"
  env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR="$work/tmp" ./run.sh --web >"$work/out" 2>&1 &
  runner=$!
  started+=("$runner")
  node= browser=
  browser_started() {
    node=$(pgrep -P "$runner" -x node) && browser=$(pgrep -P "$node" | head -n 1) &&
      [ -n "$browser" ]
  }
  if ! poll 1200 browser_started; then
    cat "$work/out"
    fail "SIGTERM: the screenshot script never started its browser"
    continue
  fi
  sleep "$delay"
  mapfile -t tree < <(process_tree "$node")
  started+=("${tree[@]}")
  kill -TERM "$runner"
  status=0
  wait "$runner" || status=$?
  [ "$status" -eq 143 ] || fail "SIGTERM after ${delay} s: run.sh ended with $status, not 143"
  poll 100 gone "${tree[@]}" || fail "SIGTERM after ${delay} s: still running:" \
    "$(ps -o pid=,comm= -p "$(IFS=,; echo "${tree[*]}")" | xargs)"
  poll 100 no_group "$browser" || fail "SIGTERM after ${delay} s: the browser's processes" \
    "still running: $(group_running "$browser" | xargs)"
  grep -E 'Error|ECONNREFUSED|    at ' "$work/out" && fail "SIGTERM after ${delay} s: an error"
  [ -z "$(ls -A "$work/tmp")" ] || fail "SIGTERM after ${delay} s: left in TMPDIR:" "$(ls "$work/tmp")"
done

# A DISPLAY that no server answers on is no display: the page is pictured, as
# without one, rather than served to nobody (a time limit, should it serve).
status=0
timeout 300 env -u WAYLAND_DISPLAY DISPLAY=:none ./run.sh --web >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/out"; fail "a display that does not answer: exit status $status"; }
grep -q "^Screenshot saved to $PWD/$screenshot\$" "$work/out" ||
  fail "a display that does not answer: no picture saved"

# With a display: the server's folder is the installed page, served with a
# deployer's headers: index.html revalidated on every visit, the parts (named
# by their build) kept for good, the page's files compressed for a browser that
# takes gzip, and the strict Content-Security-Policy the page runs under.
source tools/common.sh
start_xvfb 640x480x24
started+=("$XVFB_PID")
env -u WAYLAND_DISPLAY ./run.sh --web >"$work/out" 2>&1 &
runner=$!
started+=("$runner")
if poll 1200 grep -q ' at http://' "$work/out"; then
  url=$(grep -o 'http://[0-9.:]*/' "$work/out" | head -n 1)
  answers=$(python3 - "$url" build-web/site/particle-corvane <<'EOF'
import gzip, os, re, sys, urllib.error, urllib.request
url, folder = sys.argv[1:]
def get(path, **headers):
    try:
        response = urllib.request.urlopen(urllib.request.Request(url + path, headers=headers))
        return response.status, response.headers, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, b""
generic = lambda path: re.sub(r"[.][0-9a-f]{16}[.]", ".BUILD.", path)  # the build varies
parts = sorted(name for name in os.listdir(folder) if name != "index.html")
print("parts:", " ".join(map(generic, parts)))
for path in ["", "index.html"] + parts + ["CMakeCache.txt", "Makefile", "CMakeFiles/",
                                          "libcorvane.a", "site/", "../CMakeCache.txt"]:
    status, headers, _ = get(path)
    print(f"/{generic(path)} {status}" + (f" {headers['Cache-Control']}" if status == 200 else ""))
print("policy:", get("")[1]["Content-Security-Policy"])
for path in ["", parts[-1]]:
    wanted = open(os.path.join(folder, path or "index.html"), "rb").read()
    status, headers, body = get(path, **{"Accept-Encoding": "gzip"})
    print(f"/{generic(path)} gzip:", headers["Content-Encoding"],
          gzip.decompress(body) == wanted and len(body) < len(wanted))
    status, headers, body = get(path)
    print(f"/{generic(path)} plain:", headers["Content-Encoding"], body == wanted)
    for encoding in ["gzip", "identity"]:
        status, _, _ = get(path, **{"Accept-Encoding": encoding,
                                    "If-Modified-Since": headers["Last-Modified"]})
        print(f"/{generic(path)} revalidated, {encoding}: {status}")
EOF
)
  expected="parts: page.BUILD.js particle-corvane.BUILD.data particle-corvane.BUILD.js particle-corvane.BUILD.wasm
/ 200 no-cache
/index.html 200 no-cache
/page.BUILD.js 200 public, max-age=31536000, immutable
/particle-corvane.BUILD.data 200 public, max-age=31536000, immutable
/particle-corvane.BUILD.js 200 public, max-age=31536000, immutable
/particle-corvane.BUILD.wasm 200 public, max-age=31536000, immutable
/CMakeCache.txt 404
/Makefile 404
/CMakeFiles/ 404
/libcorvane.a 404
/site/ 404
/../CMakeCache.txt 404
policy: script-src 'self' 'wasm-unsafe-eval'; object-src 'none'; base-uri 'none'
/ gzip: gzip True
/ plain: None True
/ revalidated, gzip: 304
/ revalidated, identity: 304
/particle-corvane.BUILD.wasm gzip: gzip True
/particle-corvane.BUILD.wasm plain: None True
/particle-corvane.BUILD.wasm revalidated, gzip: 304
/particle-corvane.BUILD.wasm revalidated, identity: 304"
  [ "$answers" = "$expected" ] || fail "served files:"$'\n'"$(diff <(echo "$expected") <(echo "$answers"))"
  kill -TERM "$runner"
  wait "$runner"
  python3 -c "import urllib.request, sys; urllib.request.urlopen(sys.argv[1])" "$url" 2>/dev/null &&
    fail "the server still answers after run.sh ended"
else
  cat "$work/out"
  fail "with a display: no address printed"
fi

finish_checks "run.sh --web"
