#!/usr/bin/env bash
# Runs the given command with DISPLAY on a private Xvfb, stopped afterwards
# (CTest's XVFB tests, cmake/Testing.cmake).
source "$(dirname "$0")/../../tools/common.sh"
trap stop_xvfb EXIT
start_xvfb
"$@"
