#!/usr/bin/env bash
# The Windows step of ./test.sh: installs what the Windows build needs, makes
# the cross-built SDL once (windows/common.sh), builds in build-windows/, runs
# its CTest tests under wine (the particle module's unit tests; the zip; the
# program of the zip on a private Xvfb) and compares what the Linux and the
# Windows build draw in frames 1, 100 and 1000. Prints how long each part took;
# exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh
source windows/common.sh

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
ctest --preset windows -j"$(nproc)" || status=1

# The same frames on both builds: the Linux frame dump comes from build/. The
# Windows one writes CR LF line ends, which are not what is compared.
build_desktop_frame_dump || status=1
for frame in 1 100 1000; do
  linux=build-windows/frame$frame.linux.txt windows=build-windows/frame$frame.windows.txt
  if build/tests/frame_dump "$frame" >"$linux" &&
     WINEPATH="Z:$WINDOWS_SDL_PREFIX/bin" windows/wine.sh build-windows/tests/frame_dump.exe \
       "$frame" | tr -d '\r' >"$windows" &&
     [ -s "$windows" ] && diff "$linux" "$windows" >"build-windows/frame${frame}_diff.txt"; then
    echo "Frame $frame: the Linux and the Windows build print the same dump" \
         "($(grep -c particle "$windows") particles drawn, colours and positions alike)."
  else
    echo "Frame $frame: the Linux and the Windows build differ (build-windows/frame${frame}_diff.txt)."
    status=1
  fi
done
windows/wine.sh wineserver -w
tested=$(elapsed "$mark")

echo "Windows step: ${installed} s install check, ${sdl} s SDL for Windows, ${built} s build," \
     "${tested} s tests, $(elapsed "$started") s in all."
exit "$status"
