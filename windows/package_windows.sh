#!/usr/bin/env bash
# ./package.sh --windows: installs what is missing, makes the cross-built SDL
# once, builds the Windows program in Release in build-windows/ and packs it with
# CPack into build-windows/particle-corvane-<version>-win64.zip.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh
source windows/common.sh

build_windows_program
(cd build-windows && cpack -G ZIP -B "$PWD" >/dev/null)
zip=$(ls build-windows/particle-corvane-*-win64.zip)
echo "Windows zip: $zip ($(du -k "$zip" | cut -f1) KiB)"
