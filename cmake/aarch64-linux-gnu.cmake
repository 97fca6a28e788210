# Cross-building for 64-bit ARM Linux (Debian's arm64) with Debian's
# crossbuild-essential-arm64, through the `arm64` preset, against the arm64
# Debian system tools/arm_sysroot.sh unpacks; tests run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CORVANE_ARM_TRIPLET aarch64-linux-gnu)
set(CORVANE_ARM_DEBIAN_ARCH arm64)
set(CORVANE_ARM_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux-common.cmake)
