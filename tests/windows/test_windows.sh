#!/usr/bin/env bash
# The Windows step of ./test.sh: installs what the Windows build needs, makes
# the cross-built SDL once (windows/common.sh), builds in build-windows/, runs
# its CTest tests under wine (the particle module's unit tests; the zip and the
# installer, made by CPack and NSIS; the end-to-end tests of
# tests/windows/wine_e2e.py: the zip's files, the program's resources, the
# program of the zip and the installed one on a private Xvfb, its console
# answers and message box) and compares what the desktop and the Windows build
# draw in frames 1, 100 and 1000. Prints how long each part took; exits
# non-zero when anything fails.
set -uo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")/../.."
source tools/common.sh
source windows/common.sh
source tests/support/steps.sh

started=$(now)
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" \
  "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" || exit 1
installed=$(elapsed "$started")

mark=$(now)
ensure_windows_sdl >/dev/null || exit 1
sdl=$(elapsed "$mark")

mark=$(now)
configure_windows_build -DBUILD_TESTING=ON -DPython3_EXECUTABLE="$TEST_PYTHON" &&
  cmake --build --preset windows -j"$(nproc)" || exit 1
built=$(elapsed "$mark")

mark=$(now)
status=0
run_tests windows build-windows || status=1
windows_frame_dump() {
  WINEPATH="Z:$WINDOWS_SDL_PREFIX/bin" windows/wine.sh build-windows/tests/frame_dump.exe "$@"
}
compare_frame_dumps Windows build-windows "1 100 1000" windows_frame_dump || status=1
windows/wine.sh wineserver -w
tested=$(elapsed "$mark")

echo "Windows step: ${installed} s install check, ${sdl} s SDL for Windows, ${built} s build," \
     "${tested} s tests, $(elapsed "$started") s in all."
exit "$status"
