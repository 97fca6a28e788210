#!/usr/bin/env bash
# ./package.sh --windows: installs what is missing, makes the cross-built SDL
# once, builds the Windows program in Release in build-windows/ and packs it with
# CPack into build-windows/particle-corvane-<version>-win64.zip, in the release
# environment (tools/common.sh), with its sum in build-windows/SHA256SUMS.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh
source windows/common.sh

release_environment
build_windows_program
(cd build-windows && cpack -G ZIP -B "$PWD" >/dev/null)
zip=$(cd build-windows && ls particle-corvane-*-win64.zip)
write_sha256sums build-windows "$zip"
echo "Windows zip: build-windows/$zip ($(du -k "build-windows/$zip" | cut -f1) KiB;" \
     "sum in build-windows/SHA256SUMS)"
