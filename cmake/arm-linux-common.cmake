# What the two ARM toolchain files share (cmake/aarch64-linux-gnu.cmake,
# cmake/arm-linux-gnueabihf.cmake, which set CORVANE_ARM_TRIPLET,
# CORVANE_ARM_DEBIAN_ARCH and CORVANE_ARM_QEMU first): Debian's cross compilers,
# built against an ARM Debian system unpacked into a folder by
# tools/arm_sysroot.sh, and qemu to run what they make.
#
# The system is CORVANE_ARM_SYSROOT (a cache variable, or the variable of the
# same name in the environment); without either, the one tools/arm_sysroot.sh
# makes for this machine's Debian release.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${CORVANE_ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CORVANE_ARM_TRIPLET}-g++)

if(NOT CORVANE_ARM_SYSROOT AND DEFINED ENV{CORVANE_ARM_SYSROOT})
  set(CORVANE_ARM_SYSROOT "$ENV{CORVANE_ARM_SYSROOT}")
endif()
if(NOT CORVANE_ARM_SYSROOT)
  file(STRINGS /etc/os-release codename REGEX "^VERSION_CODENAME=")
  string(REGEX REPLACE "^VERSION_CODENAME=\"?([a-z]*)\"?$" "\\1" codename "${codename}")
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(cache "$ENV{XDG_CACHE_HOME}")
  else()
    set(cache "$ENV{HOME}/.cache")
  endif()
  set(CORVANE_ARM_SYSROOT "${cache}/particle-corvane/arm/${codename}-${CORVANE_ARM_DEBIAN_ARCH}")
endif()
if(NOT EXISTS "${CORVANE_ARM_SYSROOT}/usr/lib/${CORVANE_ARM_TRIPLET}")
  message(FATAL_ERROR "No ${CORVANE_ARM_DEBIAN_ARCH} Debian system at '${CORVANE_ARM_SYSROOT}': "
                      "make one with tools/arm_sysroot.sh ${CORVANE_ARM_DEBIAN_ARCH} and pass "
                      "its folder as CORVANE_ARM_SYSROOT")
endif()
set(CORVANE_ARM_SYSROOT "${CORVANE_ARM_SYSROOT}" CACHE PATH
    "The ${CORVANE_ARM_DEBIAN_ARCH} Debian system the build is made against (tools/arm_sysroot.sh)")
# The compiler checks run in projects of their own, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_ARM_SYSROOT)

set(CMAKE_SYSROOT "${CORVANE_ARM_SYSROOT}")
# Debian's multiarch folder (usr/lib/TRIPLET), named outright: CMake would
# read it from the compiler's link line, where a system folder whose path
# holds a space falls apart.
set(CMAKE_LIBRARY_ARCHITECTURE ${CORVANE_ARM_TRIPLET})
# Every library comes from the ARM system's own folders, which its loader
# searches anyway: a run path could only name a folder of this machine. (CMake
# would add one where it misreads the system's folders as above.)
set(CMAKE_SKIP_RPATH ON CACHE BOOL "No run paths: the ARM system's loader finds every library")
# The system's headers named in debugging information as they are on the ARM
# machine (/usr/include/...), not by the folder this build found them in, which
# would also make the program's build ID differ from builder to builder.
add_compile_options("-ffile-prefix-map=${CORVANE_ARM_SYSROOT}=")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# What the build makes runs under qemu, its libraries, its GL driver and its
# data files looked up in the system first (-L). A program the tests start
# themselves goes to qemu through the kernel's binfmt handler, which reads the
# same prefix from QEMU_LD_PREFIX (tests/CMakeLists.txt sets it).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVANE_ARM_QEMU} -L "${CORVANE_ARM_SYSROOT}")
