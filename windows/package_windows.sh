#!/usr/bin/env bash
# ./package.sh --windows: installs what is missing, makes the cross-built SDL
# once, builds the Windows program in Release in build-windows/ and packs it with
# CPack into build-windows/particle-corvane-<version>-win64.zip, and with NSIS
# into the per-user installer particle-corvane-<version>-win64-setup.exe beside it.
# Both in the release environment (tools/common.sh); the zip's sum goes into
# build-windows/SHA256SUMS.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh
source windows/common.sh

release_environment
build_windows_program
(cd build-windows && cpack -G ZIP -B "$PWD" >/dev/null)
cmake --build --preset windows --target installer >/dev/null
zip=$(cd build-windows && ls particle-corvane-*-win64.zip)
setup=$(ls build-windows/particle-corvane-*-win64-setup.exe)
write_sha256sums build-windows "$zip"
echo "Windows zip: build-windows/$zip ($(du -k "build-windows/$zip" | cut -f1) KiB;" \
     "sum in build-windows/SHA256SUMS)"
echo "Windows installer: $setup ($(du -k "$setup" | cut -f1) KiB)"
