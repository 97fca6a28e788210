# Cross-building for 32-bit ARM Linux with hardware floating point (Debian's
# armhf: ARMv7, VFPv3-D16, Thumb-2) with Debian's crossbuild-essential-armhf,
# through the `armhf` preset, against the armhf Debian system
# tools/arm_sysroot.sh unpacks; tests run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CORVANE_ARM_TRIPLET arm-linux-gnueabihf)
set(CORVANE_ARM_DEBIAN_ARCH armhf)
set(CORVANE_ARM_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux-common.cmake)
