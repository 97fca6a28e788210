#!/usr/bin/env bash
# The project's scripts started from an unusual environment, run by CTest:
#   scripts_env_test.sh SOURCE_DIR
# - CDPATH naming a folder that holds a decoy of the checkout, whose
#   tools/common.sh leaves a mark when sourced: every script's opening cd must
#   still take it to its own checkout. The entry points that stop at once
#   (a refused argument, a usage line) run as they are; every other script
#   with such an opening cd is stopped right after it (BASH_ENV below).
# - HOME unset: the same entry points answer as before.
# - tools/on_debian.sh's checks before any slow work, as root in a private
#   mount namespace: a nearly full TMPDIR or cache stops it with one line,
#   with HOME unset too, and a read-only checkout is named as such.
set -uo pipefail
unset CDPATH
source=$(cd -P -- "$1" && pwd)
source "$source/tests/support/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The checkout under a name a shell or cmd might expand, reached through a
# link, as a relative path from $work: CDPATH is consulted only for such.
name='co %PATH% & ^ !x'
ln -s "$source" "$work/$name"
decoy="$work/decoy"
mark="$work/decoy-sourced"

# The scripts whose first cd goes to their own folder, or to one above it.
mapfile -t scripts < <(cd "$source" &&
  grep -rlE --exclude-dir='build*' --exclude-dir=node_modules --exclude-dir=.git \
    '^(unset CDPATH; )?cd .*dirname (-- )?"\$0"' . | sed 's|^\./||' | LC_ALL=C sort)
for expected in run.sh test.sh package.sh .ci/run tests/web/test_web.sh; do
  [[ " ${scripts[*]} " == *" $expected "* ]] || fail "$expected not among the scripts found"
done
echo "${#scripts[@]} scripts open with a cd to their own folder"

# The decoy: each script's folder, and the files sourced after the cd.
for script in "${scripts[@]}" tools/on_debian.sh; do
  mkdir -p "$decoy/$name/$(dirname "$script")"
done
for sourced in tools/common.sh windows/common.sh tests/support/checks.sh tests/support/steps.sh; do
  mkdir -p "$decoy/$name/$(dirname "$sourced")"
  echo "echo \"$sourced\" >>'$mark'" >"$decoy/$name/$sourced"
done

# run WHAT ENV... -- COMMAND...: runs COMMAND from $work with the environment
# changes given (as for env), into $work/out, $work/err and $status.
run() {
  local what=$1
  shift
  rm -f "$mark"
  (cd "$work" && env "$@" >"$work/out" 2>"$work/err")
  status=$?
  if [ -e "$mark" ]; then
    fail "$what: sourced the decoy's $(paste -sd ' ' "$mark")"
  fi
}

# Entry points that stop at once: status, a line on standard error that says
# why, nothing on standard output (cd prints where it went when CDPATH took it).
entry_points=(
  "2|unknown step|$name/test.sh no-such-step"
  "2|unknown arguments|$name/package.sh --bogus"
  "2|unknown arguments|$name/run.sh --bogus"
  "2|^usage: tools/on_debian.sh|$name/tools/on_debian.sh"
  "2|^usage: tools/on_debian.sh|$name/tools/on_debian.sh --help"
)
# Each is named relatively from $work, as a user there would, started by its
# own #! line and by bash: its dirname is then a relative path without ./,
# which is what CDPATH acts on.
for environment in "CDPATH=$decoy" "-u HOME" "-u HOME CDPATH=$decoy"; do
  for entry in "${entry_points[@]}"; do
    IFS='|' read -r want_status want_line command_line <<<"$entry"
    read -ra arguments <<<"${command_line#"$name"/}"
    script=$name/${arguments[0]}
    for starter in "" bash; do
      what="${starter:+bash }${arguments[*]} ($environment)"
      # shellcheck disable=SC2086  # the environment's and the starter's words
      run "$what" $environment $starter "$script" "${arguments[@]:1}"
      [ "$status" -eq "$want_status" ] || fail "$what: status $status, not $want_status: $(cat "$work/err")"
      grep -qE -- "$want_line" "$work/err" || fail "$what: no '$want_line' on stderr: $(cat "$work/err")"
      [ ! -s "$work/out" ] || fail "$what: wrote to stdout: $(cat "$work/out")"
      ! grep -q 'unbound variable' "$work/err" || fail "$what: $(cat "$work/err")"
    done
  done
done

# Every other script, stopped as soon as its working directory has changed:
# the folder it is in then must be the checkout's own.
cat >"$work/stop_after_cd.sh" <<'EOF'
trap '[ "$PWD" = "$STARTED_IN" ] || { pwd -P >"$LANDED_IN"; exit 0; }' DEBUG
EOF
for script in "${scripts[@]}"; do
  rm -f "$work/landed"
  run "$script" CDPATH="$decoy" BASH_ENV="$work/stop_after_cd.sh" STARTED_IN="$work" \
    LANDED_IN="$work/landed" bash "$name/$script"
  # Each goes to the checkout's top folder, from its own or from one below.
  if [ ! -s "$work/landed" ]; then
    fail "$script: its working directory never changed (status $status): $(cat "$work/err")"
  elif [ "$(cat "$work/landed")" != "$source" ]; then
    fail "$script: went to $(cat "$work/landed"), not $source"
  fi
  [ ! -s "$work/out" ] || fail "$script: wrote to stdout: $(cat "$work/out")"
done

# tools/on_debian.sh's early checks need root (as the script itself does) and
# a mount namespace of their own, for a small file system and a read-only view
# of the checkout that no one else sees.
# The probe makes the same kind of namespace and mount as the checks do: in a
# chroot (tools/on_debian.sh's own systems) the root is no mount point whose
# propagation can change, and unshare refuses.
if [ "$(id -u)" -ne 0 ] ||
   ! unshare --mount --propagation private sh -c 'mount -t tmpfs -o size=1m tmpfs "$1"' \
       probe "$work" 2>/dev/null; then
  echo "SKIPPED: not root, or no private mount namespace here (a chroot):" \
       "tools/on_debian.sh's early checks not run"
  finish_checks scripts_env
  exit 0
fi

# A stand-in for the cached system: only its size is read before the checks.
cache="$work/cache"
mkdir -p "$cache/particle-corvane/debian" "$work/small"
truncate -s 3M "$cache/particle-corvane/debian/trixie-minbase.tar"

# on_debian PREPARE ENV...: tools/on_debian.sh 13 true in a mount namespace
# where $work/small is a 1 MiB file system and PREPARE has run. Should a check
# let it through to making a system, the registry it is given answers nothing,
# and its session of its own keeps a failing mmdebstrap's signals to it.
on_debian() {
  local prepare=$1
  shift
  rm -f "$mark"
  CORVANE_DEBIAN_MIRROR=http://127.0.0.1:9/debian setsid --wait \
    unshare --mount --propagation private bash -c '
    mount -t tmpfs -o size=1m tmpfs "$1" && eval "$2" && shift 2 &&
      exec env "$@" "$0/tools/on_debian.sh" 13 true' \
    "$source" "$work/small" "$prepare" "$@" >"$work/out" 2>"$work/err"
  status=$?
}

# one_line WHAT PATTERN: checks that the run stopped with status 1 and a
# single line on stderr matching PATTERN, leaving nothing in $work/small.
one_line() {
  [ "$status" -eq 1 ] || fail "$1: status $status, not 1"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$1: not one line on stderr: $(head -c 2000 "$work/err")"
  grep -qE -- "$2" "$work/err" || fail "$1: no '$2' on stderr: $(cat "$work/err")"
  ! grep -q 'unbound variable' "$work/err" || fail "$1: $(cat "$work/err")"
  [ -z "$(ls -A "$work/small")" ] || fail "$1: left $(ls -A "$work/small") in TMPDIR"
}

room="^tools/on_debian.sh: $work/small has [0-9]+ MiB free, too little for the Debian trixie system"
for environment in "TMPDIR=$work/small XDG_CACHE_HOME=$cache" \
  "-u HOME TMPDIR=$work/small XDG_CACHE_HOME=$cache"; do
  # shellcheck disable=SC2086
  on_debian true $environment
  one_line "a nearly full TMPDIR ($environment)" "$room \\(4 MiB\\) and the command's work"
done
# HOME and XDG_CACHE_HOME both unset: the cache of the account's home folder,
# only read here (whether it holds a system or not, the small TMPDIR stops it).
on_debian true -u HOME -u XDG_CACHE_HOME TMPDIR="$work/small"
one_line "HOME and XDG_CACHE_HOME unset" " has [0-9]+ MiB free, too little for "

# The cache on the small file system, with no system made yet: mmdebstrap
# must not start.
on_debian true TMPDIR="$work" XDG_CACHE_HOME="$work/small"
one_line "a nearly full cache" \
  "^tools/on_debian.sh: .*/small/particle-corvane/debian has [0-9]+ MiB free, too little for the system's tarball"

on_debian 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" "$0"' \
  TMPDIR="$work/small" XDG_CACHE_HOME="$cache"
one_line "a read-only checkout" "$room"
grep -q "^tools/on_debian.sh: the checkout $source is read-only: the run goes ahead" "$work/out" ||
  fail "a read-only checkout: not named as such: $(cat "$work/out")"

finish_checks scripts_env
