#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the plain Release
# build, the same tests on SDL 1.2's compatibility layer over SDL 2 and on a
# build with AddressSanitizer and UBSan, a bounded fuzzing run of the TGA loader,
# the browser build in headless Chromium and the Windows build under wine; then
# a check that the code follows .clang-format. Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")"
source tools/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" \
  "${TEST_PACKAGES[@]}" || exit 1
jobs=$(nproc)
failed=()

# build_and_test NAME BUILD_DIR [cmake options...]
build_and_test() {
  local name=$1 dir=$2 started=$SECONDS
  shift 2
  echo "=== $name ==="
  if cmake -S . -B "$dir" -DPython3_EXECUTABLE="$TEST_PYTHON" "$@" >/dev/null &&
     cmake --build "$dir" -j"$jobs" &&
     ctest --test-dir "$dir" -j"$jobs" --output-on-failure; then
    echo "=== $name: passed in $((SECONDS - started)) s ==="
    return 0
  fi
  failed+=("$name")
}

build_and_test "Release build" build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
# The same tests on SDL 1.2's API over SDL 2, as newer distributions ship it.
compat_prefix="$PWD/build-compat/sdl12-compat"
if fetch_sdl12_compat "$compat_prefix"; then
  LD_LIBRARY_PATH="$(sdl12_compat_libdir "$compat_prefix")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    build_and_test "Release build on sdl12-compat" build-compat -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=ON \
    -DCMAKE_PREFIX_PATH="$compat_prefix/usr"
else
  failed+=("Fetching sdl12-compat")
fi
build_and_test "Sanitized build" build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DCORVANE_SANITIZE=ON
build_and_test "TGA loader fuzzing" build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_FUZZ=ON

echo "=== Browser build ==="
started=$SECONDS
web/test_web.sh || failed+=("Browser build")
echo "=== Browser build: $((SECONDS - started)) s ==="

echo "=== Windows build ==="
started=$SECONDS
windows/test_windows.sh || failed+=("Windows build")
echo "=== Windows build: $((SECONDS - started)) s ==="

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
