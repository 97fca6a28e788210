#!/usr/bin/env bash
# Installs what is missing, builds in Release in build-package/ and makes the
# Debian package there with CPack, its version marked with the Debian release
# it is built on and for. Install it by the name it prints, e.g.
#   sudo apt-get install ./build-package/particle-corvane_1.0.0+deb12_amd64.deb
# With --windows it makes the Windows zip and the installer instead
# (windows/package_windows.sh), with --web the page's files in
# build-web/release/particle-corvane/, with --arm64 or --armhf the Debian
# package for that ARM architecture, cross-built in build-package-ARCH/ against
# Debian's own ARM packages (tools/arm_sysroot.sh).
# Each is built so that the same commit gives the same bytes (release_environment
# in tools/common.sh: compiler flags and the like from the builder's environment
# are ignored, and named), and SHA256SUMS beside it lists its sums.
set -euo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")"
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
  arch=${1#--} dir=build-package-${1#--}
  ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${ARM_PACKAGES[@]}"
  make_debian_package "$dir" "$dir" "$arch"
  echo "Debian package for $arch: $dir/$(debian_package_file "$dir" "$arch") (sums in $dir/SHA256SUMS)"
  exit 0
fi

ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
make_debian_package build-package build-package  # Debian's layout and hardening flags
deb=$(debian_package_file build-package)
echo "Debian package: build-package/$deb (sums in build-package/SHA256SUMS)"
