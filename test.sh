#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, step by step, or
# only the steps named; exits non-zero when any step fails. The steps are
# ALL_STEPS below; what each checks, its driver and its labels: docs/testing.md.
#
#   ./test.sh                  every step
#   ./test.sh release web      only the steps named
set -uo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")"
source tools/common.sh
source tests/support/steps.sh

ALL_STEPS=(release compat asan fuzz web windows arm repro docs format)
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
# Where each of this run's steps records its failed tests (run_tests).
CORVANE_TEST_RECORDS=$(mktemp) || exit 1
export CORVANE_TEST_RECORDS
trap 'rm -f "$CORVANE_TEST_RECORDS"' EXIT

# run_step NAME COMMAND...: one step, its time, and its line in the summary.
results=()
run_step() {
  local name=$1 started=$SECONDS result
  shift
  echo "=== $name ==="
  if "$@"; then
    result="$name: passed in $((SECONDS - started)) s"
  else
    result="$name: FAILED after $((SECONDS - started)) s"
    failed+=("$name")
  fi
  echo "=== $result ==="
  results+=("$result")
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

# The check of the documents first proves on a planted document that it finds
# what it looks for, then reads the real ones.
check_docs() {
  "$TEST_PYTHON" tests/docs/check_docs.py --self-test && "$TEST_PYTHON" tests/docs/check_docs.py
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
wanted docs && run_step "Documents" check_docs
wanted format && run_step "Code format" check_format

# The summary, last, so that the end of a long run's output says what to look
# at: each step's result, then the tests that failed, by build folder, whichever
# step ran them (.ci/run repeats this block from both Debians).
failed_tests_of_this_run() {
  local log
  sort -u "$CORVANE_TEST_RECORDS" | while read -r log; do
    [ -s "$log" ] && sed "s|^|  in ${log%%/*}, |" "$log"
  done
}

echo "=== Summary: ./test.sh ${steps[*]} on Debian $(cat /etc/debian_version) ==="
printf '%s\n' "${results[@]}"
failed_tests_of_this_run
if [ ${#failed[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "All tests passed in $SECONDS s."
