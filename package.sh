#!/usr/bin/env bash
# Installs what is missing, builds in Release in build-package/ and makes the
# Debian package there with CPack. Install it with
#   sudo apt-get install ./build-package/particle-corvane_*.deb
# With --windows it makes the Windows zip instead (windows/package_windows.sh),
# with --web the page's files in build-web/release/particle-corvane/, with
# --arm64 or --armhf the Debian package for that ARM architecture, cross-built
# in build-package-ARCH/ against Debian's own ARM packages (tools/arm_sysroot.sh).
# Each is built so that the same commit gives the same bytes (release_environment
# in tools/common.sh), and SHA256SUMS beside it lists its sums.
set -euo pipefail
cd "$(dirname "$0")"
case "$#:${1:-}" in
  0:) ;;
  1:--windows) exec windows/package_windows.sh ;;
  1:--web | 1:--arm64 | 1:--armhf) ;;
  *)
    echo "package.sh: unknown arguments: $*" >&2
    echo "usage: ./package.sh [--windows | --web | --arm64 | --armhf]" >&2
    exit 2
    ;;
esac
source tools/common.sh

if [ "${1:-}" = --web ]; then
  ensure_packages "${WEB_PACKAGES[@]}" dpkg-dev  # dpkg-parsechangelog dates the release
  release_environment
  cmake --preset web >/dev/null
  cmake --build --preset web -j"$(nproc)" --target particle-corvane-page
  # A fresh folder each time: nothing of an earlier install is kept.
  rm -rf build-web/release
  cmake --install build-web --prefix build-web/release >/dev/null
  # index.html and the parts named by their build, in a fixed order.
  page=$(cd build-web/release && LC_ALL=C ls particle-corvane/* | sort)
  # shellcheck disable=SC2086  # the names have no spaces
  write_sha256sums build-web/release $page
  echo "The page: build-web/release/particle-corvane/ (sums in build-web/release/SHA256SUMS)"
  exit 0
fi

if [[ ${1:-} == --arm* ]]; then
  arch=${1#--}
  toolchain=$PWD/cmake/$([ "$arch" = arm64 ] && echo aarch64-linux-gnu || echo arm-linux-gnueabihf).cmake
  ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${ARM_PACKAGES[@]}"
  sysroot=$(tools/arm_sysroot.sh "$arch")
  dir=build-package-$arch
  (
    release_environment || exit 1
    # Debian's build flags for that architecture (dpkg-buildflags), and CPack's
    # dependencies from the ARM system's packages (tools/arm_shlibdeps.sh).
    export DEB_HOST_ARCH=$arch CORVANE_ARM_SYSROOT=$sysroot
    cmake --preset package -B "$dir" --toolchain "$toolchain" >/dev/null &&
      cmake --build "$dir" -j"$(nproc)" --target particle-corvane &&
      cpack -G DEB --config "$dir/CPackConfig.cmake" -B "$dir" \
        -D CPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch" \
        -D SHLIBDEPS_EXECUTABLE="$PWD/tools/arm_shlibdeps.sh" >/dev/null
  )
  deb=particle-corvane_$(project_version "$dir")_$arch.deb
  write_sha256sums "$dir" "$deb"
  echo "Debian package for $arch: $dir/$deb (sums in $dir/SHA256SUMS)"
  exit 0
fi

ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
make_debian_package build-package build-package  # Debian's layout and hardening flags
# This version's package only: an earlier version's may still be beside it.
deb=particle-corvane_$(project_version build-package)_$(dpkg --print-architecture).deb
write_sha256sums build-package "$deb"
echo "Debian package: build-package/$deb (sums in build-package/SHA256SUMS)"
