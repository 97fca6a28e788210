#!/usr/bin/env bash
# The ARM step of ./test.sh: installs what the ARM builds need, makes the arm64
# and armhf Debian systems they are built against once (tools/arm_sysroot.sh),
# has the kernel hand ARM programs to qemu when nothing has, then for each of
# arm64 and armhf, the two side by side: builds in build-ARCH/, compares what it
# draws in frames 1, 100 and 1000 with the desktop build's frame dump, runs its
# CTest tests under qemu (the unit tests, the GL tests and the end-to-end tests
# on private Xvfb servers, the installed tree; not the tests that build for this
# machine), then makes its Debian package and tries it
# (tests/arm/package_test.sh). Prints how long each part took; exits non-zero
# when anything fails.
#
#   tests/arm/test_arm.sh [arm64] [armhf]   (both unless named)
set -uo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")/../.." || exit 1
source tools/common.sh
source tests/support/steps.sh

arches=("$@")
[ ${#arches[@]} -eq 0 ] && arches=(arm64 armhf)
for arch in "${arches[@]}"; do
  case $arch in
    arm64 | armhf) ;;
    *) echo "usage: tests/arm/test_arm.sh [arm64] [armhf]" >&2 && exit 2 ;;
  esac
done

started=$(now)
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${HEADLESS_PACKAGES[@]}" \
  "${TEST_PACKAGES[@]}" "${ARM_PACKAGES[@]}" || exit 1
ensure_qemu_binfmt qemu-aarch64 qemu-arm || exit 1
installed=$(elapsed "$started")

qemu_for() { [ "$1" = arm64 ] && echo qemu-aarch64-static || echo qemu-arm-static; }

# test_arch ARCH: the system, the build, the frames, the tests and the package
# of one architecture; its times come last.
test_arch() {
  local arch=$1 dir=build-$1 status=0 mark sysroot system built tested packaged qemu deb
  mark=$(now)
  sysroot=$(tools/arm_sysroot.sh "$arch") || return 1
  system=$(elapsed "$mark")

  mark=$(now)
  if ! cmake --preset "$arch" -DCORVANE_ARM_SYSROOT="$sysroot" -DBUILD_TESTING=ON \
    -DPython3_EXECUTABLE="$TEST_PYTHON" >/dev/null ||
    ! cmake --build --preset "$arch" -j"$(nproc)"; then
    echo "The $arch build failed."
    return 1
  fi
  built=$(elapsed "$mark")

  mark=$(now)
  qemu=$(qemu_for "$arch")
  arm_frame_dump() { "$qemu" -L "$sysroot" "$dir/tests/frame_dump" "$@"; }
  compare_frame_dumps "$arch" "$dir" "1 100 1000" arm_frame_dump || status=1
  run_tests "$arch" "$dir" || status=1
  tested=$(elapsed "$mark")

  # The package, made as a release is (its own build, in build-package-ARCH/).
  mark=$(now)
  if ./package.sh --"$arch" >/dev/null; then
    deb=build-package-$arch/$(awk '{ print $2 }' "build-package-$arch/SHA256SUMS")
    tests/arm/package_test.sh "$arch" "$sysroot" "$deb" || status=1
  else
    echo "./package.sh --$arch failed."
    status=1
  fi
  packaged=$(elapsed "$mark")
  echo "$arch: ${system} s system, ${built} s build, ${tested} s tests, ${packaged} s package"
  return "$status"
}

# The desktop's frame dump, which both compare with, is built before they start.
if ! { [ -f build/CMakeCache.txt ] ||
       cmake --preset release -DBUILD_TESTING=ON -DPython3_EXECUTABLE="$TEST_PYTHON" \
         >/dev/null; } ||
   ! cmake --build build --target frame_dump >/dev/null; then
  echo "The desktop build's frame dump could not be built."
  exit 1
fi

# The architectures side by side: most of their tests wait on programs under
# qemu rather than use the processors. Each one's output follows as it ends.
logs=() pids=()
trap 'rm -f "${logs[@]}"' EXIT
echo "Building and testing ${arches[*]} side by side; each one's output follows when it ends."
for arch in "${arches[@]}"; do
  logs+=("$(mktemp)")
  test_arch "$arch" >"${logs[-1]}" 2>&1 &
  pids+=($!)
done
status=0 times=()
for i in "${!arches[@]}"; do
  wait "${pids[$i]}" || status=1
  echo "--- ${arches[$i]} ---"
  cat "${logs[$i]}"
  times+=("$(tail -n 1 "${logs[$i]}")")
done

echo "ARM step: ${installed} s install check; $(printf '%s; ' "${times[@]}")$(elapsed "$started") s in all."
exit "$status"
