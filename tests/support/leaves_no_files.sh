#!/usr/bin/env bash
# Runs COMMAND... with a temporary folder of its own and fails when anything is
# left in it afterwards, naming what was left; the command's own status is kept.
#   leaves_no_files.sh COMMAND...
set -u
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
env -u TEST_TMPDIR TMPDIR="$scratch" "$@" || status=$?
left=$(cd "$scratch" && find . -mindepth 1 | LC_ALL=C sort)
if [ -n "$left" ]; then
  echo "FAIL: left in the temporary folder ($(wc -l <<<"$left") entries):"
  sed 's/^/  /' <<<"$left" | head -n 30
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
