#!/usr/bin/env bash
# The browser step of ./test.sh: installs what the browser build needs, builds
# it in build-web/, runs its CTest tests (the particle module's unit tests under
# node, the installed page in headless Chromium and in firefox-esr with a window
# on a private Xvfb, tests/web/browser_test.mjs), compares what the desktop and
# the browser build draw in frame 100 of the demo's emitters, and runs
# ./run.sh --web as a user would (tests/web/run_web_test.sh). Prints how long
# each part took; exits non-zero when anything fails.
set -uo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")/../.."
source tools/common.sh
source tests/support/steps.sh

started=$(now)
ensure_packages "${TEST_PACKAGES[@]}" && ensure_web_tools || exit 1
installed=$(elapsed "$started")

mark=$(now)
cmake --preset web -DBUILD_TESTING=ON -DPython3_EXECUTABLE="$TEST_PYTHON" >/dev/null &&
  cmake --build --preset web -j"$(nproc)" || exit 1
built=$(elapsed "$mark")

mark=$(now)
status=0
run_tests web build-web || status=1
compare_frame_dumps browser build-web 100 node build-web/tests/frame_dump.js || status=1
# After the rest: it builds and installs in build-web/ itself.
tests/web/run_web_test.sh || status=1
tested=$(elapsed "$mark")

echo "Browser step: ${installed} s install check, ${built} s build, ${tested} s tests," \
     "$(elapsed "$started") s in all."
exit "$status"
