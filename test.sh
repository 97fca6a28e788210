#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the plain Release
# build, the same tests on SDL 1.2's compatibility layer over SDL 2 and on a
# build with AddressSanitizer and UBSan, a bounded fuzzing run of the TGA loader,
# the browser build in headless Chromium and the Windows build under wine, every
# release artefact built twice and compared; then a check that the code follows
# .clang-format. Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")"
source tools/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" \
  "${TEST_PACKAGES[@]}" || exit 1
jobs=$(nproc)
failed=()

# build_and_test NAME PRESET [cmake options...]: configures, builds and tests
# with the CMake preset of that name (CMakePresets.json).
build_and_test() {
  local name=$1 preset=$2 started=$SECONDS
  shift 2
  echo "=== $name ==="
  if cmake --preset "$preset" "$@" >/dev/null &&
     cmake --build --preset "$preset" -j"$jobs" &&
     ctest --preset "$preset" -j"$jobs"; then
    echo "=== $name: passed in $((SECONDS - started)) s ==="
    return 0
  fi
  failed+=("$name")
}

# The machine's own SDL 1.2: the classic library where Debian still has it
# (Debian 12), else the compatibility layer over SDL 2 (from Debian 13 on).
sdl=$(system_sdl)
echo "SDL 1.2 of this machine: $sdl"

# The release preset leaves the tests off, so that ./run.sh needs no test packages.
build_and_test "Release build ($sdl)" release -DBUILD_TESTING=ON -DPython3_EXECUTABLE="$TEST_PYTHON"
# The same tests on SDL 1.2's API over SDL 2, as newer distributions ship it,
# unpacked where the compat preset looks for it; where that is the machine's
# own SDL 1.2 already, the build above tested it.
if [[ $sdl == sdl12-compat* ]]; then
  echo "=== Release build on sdl12-compat: done above, it is this machine's SDL 1.2 ==="
else
  compat_prefix="$PWD/build-compat/sdl12-compat"
  if fetch_sdl12_compat "$compat_prefix"; then
    LD_LIBRARY_PATH="$(sdl12_compat_libdir "$compat_prefix")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
      build_and_test "Release build on sdl12-compat" compat
  else
    failed+=("Fetching sdl12-compat")
  fi
fi
build_and_test "Sanitized build ($sdl)" asan
build_and_test "TGA loader fuzzing" fuzz

echo "=== Browser build ==="
started=$SECONDS
web/test_web.sh || failed+=("Browser build")
echo "=== Browser build: $((SECONDS - started)) s ==="

echo "=== Windows build ==="
started=$SECONDS
windows/test_windows.sh || failed+=("Windows build")
echo "=== Windows build: $((SECONDS - started)) s ==="

# Every release artefact built twice, from two clones, and compared byte for byte.
echo "=== Reproducible releases ==="
started=$SECONDS
tests/reproducible_test.sh || failed+=("Reproducible releases")
echo "=== Reproducible releases: $((SECONDS - started)) s ==="

echo "=== Code format ==="
if ! find src tests fuzz bench tools web \( -name '*.cpp' -o -name '*.h' \) -print0 |
     xargs -0 clang-format --dry-run -Werror; then
  failed+=("Code format (clang-format)")
fi

if [ ${#failed[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "All tests passed in $SECONDS s."
