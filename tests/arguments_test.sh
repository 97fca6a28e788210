#!/usr/bin/env bash
# The program's command line:
#   arguments_test.sh PROGRAM VERSION
# Run against an X display that cannot be reached: had an argument started the
# demo anyway, it would say "Could not open the ... window" and exit 1.
set -u
program=$1 version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

source "$(dirname "$0")/support/checks.sh"

# run ARGS...: the program's status, stdout and stderr in $status, $stdout, $stderr.
run() {
  status=0
  env SDL_VIDEODRIVER=x11 DISPLAY=:unreachable "$program" "$@" >"$out/stdout" 2>"$out/stderr" ||
    status=$?
  stdout=$(cat "$out/stdout") stderr=$(cat "$out/stderr")
}

# expect WHAT STATUS: the last run ended with STATUS.
expect_status() {
  [ "$status" -eq "$2" ] || fail "$1: exit status $status, expected $2; stdout: $stdout; stderr: $stderr"
}

run --help
expect_status --help 0
[ -z "$stderr" ] || fail "--help wrote to stderr: $stderr"
# What it is, its keys, the files it reads and where its lines go.
for phrase in 'Usage: particle-corvane' 'particle system' '  g  ' 'Escape' 'particleTGA.tga' \
  'icon.bmp' 'working directory' 'standard output' '--version'; do
  grep -qF -- "$phrase" <<<"$stdout" || fail "--help does not mention '$phrase'"
done

run --version
expect_status --version 0
[ "$stdout" = "particle-corvane $version" ] || fail "--version printed '$stdout'"
[ -z "$stderr" ] || fail "--version wrote to stderr: $stderr"

# An answer that was lost is no success.
status=0
"$program" --version >/dev/full 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "--version into a full device: exit status $status, expected 1"

# Refused: one line on stderr naming the argument, nothing on stdout, status 2.
# Each case is the arguments, then the one that has to be named.
while IFS='|' read -r arguments named; do
  read -ra words <<<"$arguments"
  [ "$arguments" = "<empty>" ] && words=("")
  run "${words[@]}"
  expect_status "$arguments" 2
  [ -z "$stdout" ] || fail "$arguments: wrote to stdout: $stdout"
  [ "$(wc -l <"$out/stderr")" -eq 1 ] || fail "$arguments: not one line on stderr: $stderr"
  grep -qF -- "'$named'" <<<"$stderr" || fail "$arguments: message does not name '$named': $stderr"
done <<'CASES'
--bogus|--bogus
--Help|--Help
-h|-h
--version=2|--version=2
<empty>|
--help --version|--version
--version extra|extra
extra --help|extra
CASES

# No argument: the demo starts as before, and here finds no display.
run
expect_status "no argument" 1
grep -q '^Could not open the 640 x 480 OpenGL window: ' <<<"$stdout" ||
  fail "no argument: did not try the window; stdout: $stdout"

finish_checks argument
