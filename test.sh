#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the plain Release
# build, the same tests on SDL 1.2's compatibility layer over SDL 2 and on a
# build with AddressSanitizer and UBSan, a bounded fuzzing run of the TGA loader,
# the browser build in headless Chromium and the Windows build under wine, every
# release artefact built twice and compared; then a check that the code follows
# .clang-format. Exits non-zero when anything fails.
#
#   ./test.sh                  every step
#   ./test.sh release web      only the steps named (release compat asan fuzz
#                              web windows repro format)
set -uo pipefail
cd "$(dirname "$0")"
source tools/common.sh
source tests/support/steps.sh

ALL_STEPS=(release compat asan fuzz web windows arm repro format)
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=("${ALL_STEPS[@]}")
for step in "${steps[@]}"; do
  if [[ " ${ALL_STEPS[*]} " != *" $step "* ]]; then
    echo "test.sh: unknown step '$step'; the steps are: ${ALL_STEPS[*]}" >&2
    exit 2
  fi
done
wanted() { [[ " ${steps[*]} " == *" $1 "* ]]; }

ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" \
  "${TEST_PACKAGES[@]}" || exit 1
jobs=$(nproc)
failed=()
# Records of the tests' runs (run_tests) newer than this file are this run's.
run_started=$(mktemp)
trap 'rm -f "$run_started"' EXIT

# run_step NAME COMMAND...: one step, its time, and its name among the failed.
run_step() {
  local name=$1 started=$SECONDS
  shift
  echo "=== $name ==="
  if "$@"; then
    echo "=== $name: passed in $((SECONDS - started)) s ==="
  else
    echo "=== $name: FAILED after $((SECONDS - started)) s ==="
    failed+=("$name")
  fi
}

# build_and_test PRESET DIR [cmake options...]: configures, builds and tests
# with the CMake preset of that name (CMakePresets.json), whose build is in DIR.
build_and_test() {
  local preset=$1 dir=$2
  shift 2
  cmake --preset "$preset" "$@" >/dev/null &&
    cmake --build --preset "$preset" -j"$jobs" &&
    run_tests "$preset" "$dir"
}

# The same tests on SDL 1.2's API over SDL 2, unpacked where the compat preset
# looks for it.
compat_build_and_test() {
  local prefix="$PWD/build-compat/sdl12-compat"
  fetch_sdl12_compat "$prefix" || return 1
  LD_LIBRARY_PATH="$(sdl12_compat_libdir "$prefix")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    build_and_test compat build-compat
}

check_format() {
  find src tests fuzz bench cmake web \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run -Werror
}

# The machine's own SDL 1.2: the classic library where Debian still has it
# (Debian 12), else the compatibility layer over SDL 2 (from Debian 13 on).
sdl=$(system_sdl)
echo "SDL 1.2 of this machine: $sdl"

# The release preset leaves the tests off, so that ./run.sh needs no test packages.
wanted release && run_step "Release build ($sdl)" \
  build_and_test release build -DBUILD_TESTING=ON -DPython3_EXECUTABLE="$TEST_PYTHON"
if wanted compat; then
  if [[ $sdl == sdl12-compat* ]]; then
    echo "=== Release build on sdl12-compat: done above, it is this machine's SDL 1.2 ==="
  else
    run_step "Release build on sdl12-compat" compat_build_and_test
  fi
fi
wanted asan && run_step "Sanitized build ($sdl)" build_and_test asan build-asan
wanted fuzz && run_step "TGA loader fuzzing" build_and_test fuzz build-fuzz
wanted web && run_step "Browser build" tests/web/test_web.sh
wanted windows && run_step "Windows build" tests/windows/test_windows.sh
wanted arm && run_step "ARM builds (arm64, armhf)" tests/arm/test_arm.sh
# Every release artefact built twice, from a clone and from an export (or from
# two copies of a tree without git), and compared byte for byte.
wanted repro && run_step "Reproducible releases" tests/release/reproducible_test.sh
wanted format && run_step "Code format" check_format

# Names the tests that failed in this run, or passed only on a second run,
# whichever step ran them, so that the last lines of a long run say what to
# look at.
report_tests() {
  local log
  find build* -path '*/Testing/Temporary/ThisRun.log' -newer "$run_started" -size +0 \
    -print 2>/dev/null | sort | while read -r log; do
    sed "s|^|  in ${log%%/*}, |" "$log"
  done
}

report_tests
if [ ${#failed[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "All tests passed in $SECONDS s."
