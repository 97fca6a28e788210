#!/usr/bin/env bash
# ./package.sh --windows: installs what is missing, makes the cross-built SDL
# once, builds the Windows program in Release in build-windows/ and packs it with
# CPack into build-windows/particle-corvane-<version>-win64.zip, and with NSIS
# into the per-user installer particle-corvane-<version>-win64-setup.exe beside it.
# Both in the release environment (tools/common.sh); their sums go into
# build-windows/SHA256SUMS.
set -euo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")/.."
source tools/common.sh
source windows/common.sh

ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"  # dpkg-dev dates the release
release_environment
build_windows_program
(cd build-windows && cpack -G ZIP -B "$PWD" >/dev/null)
cmake --build --preset windows --target installer >/dev/null
# This version's artefacts only: an earlier version's may still be beside them.
name=particle-corvane-$(project_version build-windows)-win64
write_sha256sums build-windows "$name.zip" "$name-setup.exe"
kib() { du -k "build-windows/$1" | cut -f1; }
echo "Windows zip: build-windows/$name.zip ($(kib "$name.zip") KiB)"
echo "Windows installer: build-windows/$name-setup.exe ($(kib "$name-setup.exe") KiB)"
echo "Their sums: build-windows/SHA256SUMS"
