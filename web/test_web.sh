#!/usr/bin/env bash
# The browser step of ./test.sh: installs what the browser build needs, builds
# it in build-web/, runs its CTest tests (the particle module's unit tests under
# node, the installed page in headless Chromium and in firefox-esr with a window
# on a private Xvfb), compares what the desktop and the browser build draw in
# frame 100 of the demo's emitters, and runs ./run.sh --web as a user would
# (tests/web/run_web_test.sh). Prints how long each part took; exits non-zero
# when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh

started=$(now)
ensure_packages "${TEST_PACKAGES[@]}" && ensure_web_tools || exit 1
installed=$(elapsed "$started")

mark=$(now)
cmake --preset web -DBUILD_TESTING=ON -DPython3_EXECUTABLE="$TEST_PYTHON" >/dev/null &&
  cmake --build --preset web -j"$(nproc)" || exit 1
built=$(elapsed "$mark")

mark=$(now)
status=0
ctest --preset web -j"$(nproc)" || status=1

# The same frames on both builds: the desktop's frame dump comes from build/.
if build_desktop_frame_dump &&
   build/tests/frame_dump >build/frame100.txt &&
   node build-web/tests/frame_dump.js >build-web/frame100.txt &&
   diff build/frame100.txt build-web/frame100.txt >build-web/frame_diff.txt; then
  echo "Frame 100: the desktop and the browser build draw the same" \
       "$(grep -c particle build-web/frame100.txt) particles, colours and positions alike."
else
  echo "Frame 100: the desktop and the browser build differ (build-web/frame_diff.txt)."
  status=1
fi

# After the rest: it builds and installs in build-web/ itself.
tests/web/run_web_test.sh || status=1
tested=$(elapsed "$mark")

echo "Browser step: ${installed} s install check, ${built} s build, ${tested} s tests," \
     "$(elapsed "$started") s in all."
exit "$status"
