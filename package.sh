#!/usr/bin/env bash
# Installs what is missing, builds in Release in build-package/ and makes the
# Debian package there with CPack. Install it with
#   sudo apt-get install ./build-package/particle-corvane_*.deb
# With --windows it makes the Windows zip instead (windows/package_windows.sh).
set -euo pipefail
cd "$(dirname "$0")"
case "$#:${1:-}" in
  0:) ;;
  1:--windows) exec windows/package_windows.sh ;;
  *)
    echo "package.sh: unknown arguments: $*" >&2
    echo "usage: ./package.sh [--windows]" >&2
    exit 2
    ;;
esac
source tools/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
cmake --preset package >/dev/null  # Debian's layout and hardening flags
cmake --build --preset package -j"$(nproc)" --target particle-corvane
(cd build-package && cpack -G DEB)
