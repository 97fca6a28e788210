#!/usr/bin/env bash
# Runs one of the project's commands on a fresh Debian system made on the spot:
#
#   tools/on_debian.sh 13 ./test.sh
#   tools/on_debian.sh 12 ./run.sh --web
#
# The system is a minimal one (mmdebstrap's minbase variant, plus git and the CA
# certificates) from the Debian registry this machine's apt already uses. It is
# made once and kept as a pristine tarball in ~/.cache/particle-corvane/debian/;
# every run unpacks it afresh into a scratch folder under $TMPDIR (or /var/tmp),
# clones the checkout's committed state into it (/root/particle-corvane; from a
# source tarball without git, a copy of its files but the build folders) and
# runs the command there as root, with no display. The scratch system is deleted
# afterwards; the screenshot ./run.sh leaves there is copied out first, into the
# checkout's build/ folder.
#
# Everything runs in private mount and PID namespaces: the mounts the system
# needs (/proc, /sys, /dev) exist only there and vanish with the last of its
# processes, however the run ends (failure, Ctrl-C, kill), and no process of it
# outlives the run. Downloaded .deb files are kept between runs in the cache
# (apt's archive folder is a bind mount), which saves downloading, not work.
#
# Options: --refresh makes the tarball anew; --keep leaves the scratch system in
# place and says where. CORVANE_DEBIAN_MIRROR names another registry.
#
# Before any slow work it stops with one line when $TMPDIR or the cache lacks
# room (SCRATCH_MIB_BEYOND_SYSTEM, CACHE_MIB below) and says when the
# checkout is read-only, which only keeps the screenshot in the system.
set -euo pipefail
unset CDPATH; checkout=$(cd -P -- "$(dirname -- "$0")/.." && pwd)
# Without HOME (env -i, some service managers) the account's home folder from
# the password database, as a login would have set it.
if [ -z "${HOME:-}" ]; then
  HOME=$(getent passwd "$(id -u)" | cut -d: -f6) || true
  if [ -z "$HOME" ]; then
    echo "tools/on_debian.sh: HOME is not set and the password database gives account" \
      "$(id -un) no home folder; set HOME" >&2
    exit 1
  fi
  export HOME
fi
source "$checkout/tools/common.sh"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/particle-corvane/debian"

# Room the run needs, in MiB: in the scratch folder, for the command's work
# (packages installed, builds) beyond the unpacked system; in the cache, for
# the .deb files downloaded, and for the tarball when it is made (its own
# size is not known then: SYSTEM_MIB_GUESS, about a minbase trixie with git).
SCRATCH_MIB_BEYOND_SYSTEM=1024
CACHE_MIB=512
SYSTEM_MIB_GUESS=400

usage() {
  echo "usage: tools/on_debian.sh [--refresh] [--keep] 12|13 COMMAND [ARGUMENTS...]" >&2
  exit 2
}

refresh=no keep=no
while [ $# -gt 0 ]; do
  case $1 in
    --refresh) refresh=yes ;;
    --keep) keep=yes ;;
    -*) usage ;;
    *) break ;;
  esac
  shift
done
[ $# -ge 2 ] || usage
case $1 in
  12) suite=bookworm ;;
  13) suite=trixie ;;
  *) usage ;;
esac
shift
command_line=$*
if [ "$(id -u)" -ne 0 ]; then
  echo "tools/on_debian.sh: needs root (chroot, mounts); try: sudo $0 ..." >&2
  exit 1
fi

missing=()
tools=(mmdebstrap unshare chroot findmnt)
[ ! -e "$checkout/.git" ] || tools+=(git)
for command in "${tools[@]}"; do
  command -v "$command" >/dev/null || missing+=("$command")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing mmdebstrap, util-linux and git (needed: ${missing[*]}; waiting up to" \
    "$APT_LOCK_TIMEOUT s for apt's lock if another package manager holds it)"
  apt_get update -q >/dev/null
  apt_get install -y -q mmdebstrap util-linux git >/dev/null
fi

# Ends the run on a signal with the shell's status for it (130 for Ctrl-C) and
# a closing line; the EXIT trap set later removes what the run made.
interrupted() {
  trap - INT TERM HUP
  echo "tools/on_debian.sh: interrupted (signal $1)" >&2
  exit $((128 + $1))
}
trap 'interrupted 2' INT
trap 'interrupted 15' TERM
trap 'interrupted 1' HUP

# What goes into the system, settled before any slow work: a clone of the
# committed state, which git must be willing to read (it refuses another
# user's checkout to root unless sudo says whose it is), or a copy of a tree
# without git. Changes that are not committed are named, as they are left out.
if [ -e "$checkout/.git" ]; then
  if ! head=$(git -C "$checkout" rev-parse --short HEAD); then
    echo "tools/on_debian.sh: git will not read $checkout (see above), so it cannot be cloned." \
      "It belongs to $(stat -c %U "$checkout"): run this through sudo from that account (git" \
      "then trusts the checkout), or as that user, or declare it safe with" \
      "git config --global --add safe.directory $checkout" >&2
    exit 1
  fi
  changes=$(git -C "$checkout" status --porcelain --untracked-files=all)
  if [ -n "$changes" ]; then
    echo "Left out, as they are not committed (the system gets a clone of $head):"
    sed 's/^/  /' <<<"$changes" | head -n 20
    count=$(wc -l <<<"$changes")
    [ "$count" -le 20 ] || echo "  ... and $((count - 20)) more"
  fi
  source_kind="a clone of $head"
else
  echo "No git checkout at $checkout: the system gets a copy of its files (without build*/ and node_modules/)"
  source_kind="a copy of $checkout"
fi

# The scratch system needs a file system it can run programs and use devices from.
scratch=${TMPDIR:-/var/tmp}
if [ ! -d "$scratch" ] || [ ! -w "$scratch" ]; then
  echo "tools/on_debian.sh: the scratch folder $scratch (\$TMPDIR) is not a writable folder;" \
    "set TMPDIR to one" >&2
  exit 1
fi
if findmnt -n -o OPTIONS --target "$scratch" | tr , '\n' | grep -qx -e noexec -e nodev; then
  echo "tools/on_debian.sh: $scratch (\$TMPDIR) is on a file system mounted noexec or nodev," \
    "where the system cannot run; set TMPDIR to a folder elsewhere, e.g. TMPDIR=/var/tmp" >&2
  exit 1
fi

# The checkout is only read, but for the screenshot copied out at the end.
if [ ! -w "$checkout" ] || { [ -e "$checkout/build" ] && [ ! -w "$checkout/build" ]; }; then
  echo "tools/on_debian.sh: the checkout $checkout is read-only: the run goes ahead, but a" \
    "screenshot the command leaves in the system will not be copied out"
fi

# MiB free in FOLDER's file system, or in that of the nearest folder above it
# that exists.
free_mib() {
  local folder=$1
  until [ -d "$folder" ]; do folder=$(dirname -- "$folder"); done
  df -Pk -- "$folder" | awk 'NR == 2 { print int($4 / 1024) }'
}
# need_room FOLDER MIB WHAT: stops the run, in one line, when FOLDER lacks MIB.
need_room() {
  local free
  free=$(free_mib "$1")
  if [ "$free" -lt "$2" ]; then
    echo "tools/on_debian.sh: $1 has $free MiB free, too little for $3 ($2 MiB);" \
      "make room there or point ${4:-TMPDIR} elsewhere" >&2
    exit 1
  fi
}

tarball="$cache/$suite-minbase.tar"
make_tarball=no
[ "$refresh" = no ] && [ -s "$tarball" ] || make_tarball=yes
if [ "$make_tarball" = yes ]; then
  system_mib=$SYSTEM_MIB_GUESS
  need_room "$cache" $((CACHE_MIB + system_mib)) "the system's tarball and the downloads" \
    XDG_CACHE_HOME
else
  system_mib=$(($(stat -c %s -- "$tarball") / 1024 / 1024 + 1))
  need_room "$cache" "$CACHE_MIB" "the downloads" XDG_CACHE_HOME
fi
need_room "$scratch" $((system_mib + SCRATCH_MIB_BEYOND_SYSTEM)) \
  "the Debian $suite system ($system_mib MiB) and the command's work"

if [ "$make_tarball" = yes ]; then
  mirror=${CORVANE_DEBIAN_MIRROR:-$(debian_registry)} || {
    echo "tools/on_debian.sh: no Debian registry found in /etc/apt/sources*; set CORVANE_DEBIAN_MIRROR" >&2
    exit 1
  }
  echo "Making a minimal Debian $suite from $mirror into $tarball (a few minutes, once)"
  mkdir -p "$cache"
  # Made under a temporary name and renamed once whole: an interrupted run
  # leaves no tarball that a later run would take for a good one.
  partial=$(mktemp "$cache/.$suite-minbase.XXXXXX.partial")
  trap 'rm -f "$partial"' EXIT
  mmdebstrap --quiet --format=tar --variant=minbase --include=git,ca-certificates \
    "$suite" "$partial" "$mirror"
  mv -f "$partial" "$tarball"
  trap - EXIT
fi

root=$(mktemp -d "$scratch/on-debian-$suite.XXXXXX")
cleanup() {
  if [ "$keep" = yes ]; then
    echo "The system is kept in $root"
  else
    # The mounts lived in the run's own namespace, so nothing of the host's is
    # reachable from here; --one-file-system guards that all the same.
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
# tar's errors cut short: on a disk that fills up meanwhile it has one for each file.
if ! tar -xf "$tarball" -C "$root" 2>&1 | head -n 3 >&2; then
  echo "tools/on_debian.sh: unpacking the system into $root failed (see above);" \
    "$(free_mib "$root") MiB are free there" >&2
  exit 1
fi

# Only what the package clients need to reach their registries as they do on
# this machine: name resolution, the extra CA certificates, npm's settings.
echo "Copying in for the package clients: /etc/resolv.conf, extra CA certificates, ~/.npmrc"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  # In the system's own clean environment: the host's (its TMPDIR above all)
  # names folders the system does not have.
  if ! output=$(chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    update-ca-certificates 2>&1); then
    echo "$output" >&2
    echo "tools/on_debian.sh: update-ca-certificates failed in the system" >&2
    exit 1
  fi
fi
[ -f "$HOME/.npmrc" ] && cp "$HOME/.npmrc" "$root/root/.npmrc"

inside_checkout=$root/root/particle-corvane
if [ -e "$checkout/.git" ]; then
  git -c advice.detachedHead=false clone -q "$checkout" "$inside_checkout"
else
  mkdir "$inside_checkout"
  tar -C "$checkout" -c --exclude='./build*' --exclude=./node_modules . |
    tar -x -C "$inside_checkout"
fi
echo "Debian $(cat "$root/etc/debian_version") in $root: $* (in $source_kind)"

# Two runs at once would take each other's apt lock in a shared archive
# folder: a run that finds it in use downloads into its own.
archives="$cache/$suite-archives"
mkdir -p "$archives/partial"
exec 8>"$archives.lock"
if ! flock -n 8; then
  echo "Another run uses the package cache $archives; this one downloads afresh"
  archives="$root/var/cache/apt/archives"
fi

# The namespace's first process mounts what a running system has, then runs the
# command in the clone, in a clean environment.
run_inside=$(cat <<'EOF'
set -e
root=$1 archives=$2
shift 2
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount --bind "$archives" "$root/var/cache/apt/archives"
exec chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt ${CI:+CI="$CI"} \
  /bin/bash -c 'cd /root/particle-corvane && exec "$@"' on_debian "$@"
EOF
)
# unshare holds off SIGINT and SIGTERM while it waits; when it is killed, its
# child, the first process of the namespace, is killed with it, and with that
# every process of the run and its mounts.
unshare --mount --propagation private --pid --fork --kill-child \
  bash -c "$run_inside" run_inside "$root" "$archives" "$@" &
inside=$!
# The screenshot ./run.sh leaves in the system, copied out before the system
# goes, into the checkout's build/ folder and made its owner's.
# A checkout it cannot be written into keeps it from nothing but that: the
# command's status stands.
copy_screenshot_out() {
  local shot=$inside_checkout/build/screenshot.png out
  [ -f "$shot" ] || return 0
  out=$checkout/build/screenshot-debian-$suite.png
  if mkdir -p "$checkout/build" 2>/dev/null && cp "$shot" "$out" 2>/dev/null; then
    chown "$(stat -c %u:%g "$checkout")" "$checkout/build" "$out" || true
    echo "The screenshot is copied out of the system to $out"
  else
    echo "tools/on_debian.sh: the screenshot cannot be copied out: $checkout/build cannot be" \
      "written (a read-only checkout?)" >&2
  fi
}

stop_inside() {
  trap - INT TERM HUP
  kill -KILL "$inside" 2>/dev/null || true
  wait "$inside" 2>/dev/null || true
  echo "tools/on_debian.sh: $command_line on Debian $suite interrupted (signal $1);" \
    "ended with status $((128 + $1))" >&2
  exit $((128 + $1))
}
trap 'stop_inside 2' INT
trap 'stop_inside 15' TERM
trap 'stop_inside 1' HUP
status=0
wait "$inside" || status=$?
copy_screenshot_out
echo "tools/on_debian.sh: $command_line on Debian $suite ended with status $status"
exit "$status"
