#!/usr/bin/env bash
# The program's command line:
#   arguments_test.sh PROGRAM VERSION [closed_stdout]
# Run against an X display that cannot be reached: had an argument started the
# demo anyway, it would say "Could not open the ... window" and exit 1.
# With closed_stdout, only the answers given with standard output closed, which
# exits with status 77 (CTest: skipped) where the environment gives every
# program a descriptor 1 before its main runs.
set -u
program=$1 version=$2 part=${3:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

source "$(dirname "$0")/support/checks.sh"

# An answer that was lost is no success, and is said to be lost, with standard
# output closed too: the program opens /dev/null on a closed descriptor, which
# must not swallow the answer.
closed_stdout() {
  # A library preloaded into every program (LD_PRELOAD, /etc/ld.so.preload)
  # that opens a file in its constructor, as libfaketime does under reprotest,
  # takes the lowest free descriptor before main runs: 1, when the program was
  # started without it. The answer then goes into that file, and that is the
  # environment's doing, not the program's. A shell started the same way shows
  # whether it is so here; what its descriptor 1 leads to is read in a
  # subshell, as a shell moves its own descriptor 1 aside while it runs a
  # command whose output it redirects.
  local taken
  taken=$(sh -c '[ -L /proc/$$/fd/1 ] && taken=$(readlink /proc/$$/fd/1) && echo "$taken" >&2' \
    2>&1 >&-)
  if [ -n "$taken" ]; then
    echo "SKIP: a program started with standard output closed finds descriptor 1 open" \
      "on $taken before its main runs (a preloaded library's; LD_PRELOAD='${LD_PRELOAD:-}')"
    exit 77
  fi
  for answer in --help --version; do
    status=0
    "$program" "$answer" >&- 2>"$out/stderr" || status=$?
    [ "$status" -eq 1 ] || fail "$answer, stdout closed: exit status $status, expected 1"
    expected="particle-corvane: write error: Bad file descriptor"
    [ "$(cat "$out/stderr")" = "$expected" ] ||
      fail "$answer, stdout closed: stderr '$(cat "$out/stderr")', expected '$expected'"
  done
  finish_checks "closed standard output"
  exit 0
}
[ "$part" = closed_stdout ] && closed_stdout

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
help=$stdout
# What it is, its keys, the files it reads, where its lines go, its options
# and what each exit status means.
for phrase in 'Usage: particle-corvane' 'particle system' '  g  ' 'Escape' 'particleTGA.tga' \
  'icon.bmp' 'working directory' 'standard output' '-h, --help' '--version' '--  '; do
  grep -qF -- "$phrase" <<<"$help" || fail "--help does not mention '$phrase'"
done
# The statuses, read across line ends.
for phrase in '0 after quitting' '1 when no OpenGL window can be opened or when the lines or an answer could not be written' '2 for a wrong argument'; do
  grep -qF -- "$phrase" <<<"$(tr -s ' \n' '  ' <<<"$help")" || fail "--help does not say '$phrase'"
done

run --version
expect_status --version 0
[ "$stdout" = "particle-corvane $version" ] || fail "--version printed '$stdout'"
[ -z "$stderr" ] || fail "--version wrote to stderr: $stderr"

# The short form of --help, and `--` as the end of the options: each case is
# the arguments and the answer they must get, exactly that and nothing on stderr.
while IFS='|' read -r arguments answer; do
  read -ra words <<<"$arguments"
  run "${words[@]}"
  expect_status "$arguments" 0
  [ -z "$stderr" ] || fail "$arguments: wrote to stderr: $stderr"
  case $answer in
    help) [ "$stdout" = "$help" ] || fail "$arguments: did not print the help: $stdout" ;;
    version) [ "$stdout" = "particle-corvane $version" ] || fail "$arguments: printed '$stdout'" ;;
  esac
done <<'CASES'
-h|help
-h --|help
--help --|help
--version --|version
CASES

# An answer that was lost is no success, and is said to be lost: written into a
# full device here, with standard output closed in closed_stdout above.
for answer in --help --version; do
  status=0
  "$program" "$answer" >/dev/full 2>"$out/stderr" || status=$?
  [ "$status" -eq 1 ] || fail "$answer, stdout full: exit status $status, expected 1"
  expected="particle-corvane: write error: No space left on device"
  [ "$(cat "$out/stderr")" = "$expected" ] ||
    fail "$answer, stdout full: stderr '$(cat "$out/stderr")', expected '$expected'"
done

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
--version=2|--version=2
<empty>|
--help --version|--version
--version extra|extra
extra --help|extra
-H|-H
-hh|-hh
-h --help|--help
-- extra|extra
-- --help|--help
-- -h|-h
-- --|--
--help -- extra|extra
extra --|extra
CASES

# A refused argument is named as the shell would take it back, so that no
# control character reaches the terminal. Each case is the argument (in
# printf's %b escapes) and how the message has to name it; the shell must read
# that name back as the argument.
while IFS='|' read -r encoded named; do
  printf -v argument %b "$encoded"
  run "$argument"
  expect_status "$encoded" 2
  expected="particle-corvane: unknown argument $named (try --help)"
  [ "$stderr" = "$expected" ] ||
    fail "$encoded: stderr $(printf %q "$stderr"), expected $(printf %q "$expected")"
  quoted=${stderr#particle-corvane: unknown argument }
  back="" && eval "back=${quoted% (try --help)}"
  [ "$back" = "$argument" ] || fail "$encoded: the shell reads back $(printf %q "$back")"
done <<'CASES'
a\nb\x1b[31mRED|'a'$'\n''b'$'\033''[31mRED'
\t\r\x7f|''$'\t\r\177'
it's|'it'\''s'
été ☃ $HOME `x`|'été ☃ $HOME `x`'
\xe9t\xc3|''$'\351''t'$'\303'
\xc2\x9b2J|''$'\302\233''2J'
\xed\xa0\x80\xc0\xaf|''$'\355\240\200\300\257'
CASES

# No argument, or only the end of the options: the demo starts as before, and
# here finds no display.
for arguments in "" "--"; do
  run $arguments
  expect_status "'$arguments'" 1
  grep -q '^Could not open the 640 x 480 OpenGL window: ' <<<"$stdout" ||
    fail "'$arguments': did not try the window; stdout: $stdout"
done

finish_checks argument
