#!/usr/bin/env bash
# Runs one of the project's commands on a fresh Debian system made on the spot:
#
#   tools/on_debian.sh 13 ./test.sh
#   tools/on_debian.sh 12 ./run.sh --web
#
# The system is a minimal one (mmdebstrap's minbase variant, plus git and the CA
# certificates) from the Debian registry this machine's apt already uses. It is
# made once and kept as a pristine tarball in ~/.cache/particle-corvane/debian/;
# every run unpacks it afresh into a scratch folder, clones the checkout's
# committed state into it (/root/particle-corvane) and runs the command there as
# root, with no display. The scratch system is deleted afterwards.
#
# Everything runs in private mount and PID namespaces: the mounts the system
# needs (/proc, /sys, /dev) exist only there and vanish with the last of its
# processes, however the run ends (failure, Ctrl-C, kill), and no process of it
# outlives the run. Downloaded .deb files are kept between runs in the cache
# (apt's archive folder is a bind mount), which saves downloading, not work.
#
# Options: --refresh makes the tarball anew; --keep leaves the scratch system in
# place and says where. CORVANE_DEBIAN_MIRROR names another registry.
set -euo pipefail
checkout=$(cd "$(dirname "$0")/.." && pwd)
source "$checkout/tools/common.sh"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/particle-corvane/debian"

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
if [ "$(id -u)" -ne 0 ]; then
  echo "tools/on_debian.sh: needs root (chroot, mounts); try: sudo $0 ..." >&2
  exit 1
fi

missing=()
for command in mmdebstrap unshare chroot git; do
  command -v "$command" >/dev/null || missing+=("$command")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing mmdebstrap (needed: ${missing[*]})"
  DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q mmdebstrap git util-linux >/dev/null
fi

tarball="$cache/$suite-minbase.tar"
if [ "$refresh" = yes ] || [ ! -s "$tarball" ]; then
  mirror=${CORVANE_DEBIAN_MIRROR:-$(debian_registry)} || {
    echo "tools/on_debian.sh: no Debian registry found in /etc/apt/sources*; set CORVANE_DEBIAN_MIRROR" >&2
    exit 1
  }
  echo "Making a minimal Debian $suite from $mirror into $tarball (a few minutes, once)"
  mkdir -p "$cache"
  partial=$(mktemp "$cache/.$suite.XXXXXX.tar")
  trap 'rm -f "$partial"' EXIT
  mmdebstrap --quiet --variant=minbase --include=git,ca-certificates \
    "$suite" "$partial" "$mirror"
  mv -f "$partial" "$tarball"
  trap - EXIT
fi

root=$(mktemp -d "${TMPDIR:-/var/tmp}/on-debian-$suite.XXXXXX")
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
trap 'exit 130' INT
trap 'exit 143' TERM
tar -xf "$tarball" -C "$root"

# Only what the package clients need to reach their registries as they do on
# this machine: name resolution, the extra CA certificates, npm's settings.
echo "Copying in for the package clients: /etc/resolv.conf, extra CA certificates, ~/.npmrc"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  chroot "$root" update-ca-certificates >/dev/null 2>&1
fi
[ -f "$HOME/.npmrc" ] && cp "$HOME/.npmrc" "$root/root/.npmrc"

git clone -q "$checkout" "$root/root/particle-corvane"
echo "Debian $(cat "$root/etc/debian_version") in $root: $* (in a clone of $(git -C "$checkout" rev-parse --short HEAD))"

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
stop_inside() {
  kill -KILL "$inside" 2>/dev/null
  wait "$inside" 2>/dev/null
  exit "$1"
}
trap 'stop_inside 130' INT
trap 'stop_inside 143' TERM
status=0
wait "$inside" || status=$?
echo "tools/on_debian.sh: $* on Debian $suite ended with status $status"
exit "$status"
