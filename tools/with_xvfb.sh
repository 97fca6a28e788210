#!/usr/bin/env bash
# Runs the given command with DISPLAY on a private Xvfb, stopped afterwards.
source "$(dirname "$0")/common.sh"
trap stop_xvfb EXIT
start_xvfb
"$@"
