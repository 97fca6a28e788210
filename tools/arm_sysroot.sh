#!/usr/bin/env bash
# An ARM Debian system to cross-build against and to run the programs of a
# cross build in under qemu: Debian's own arm64 or armhf packages of SDL 1.2,
# GL, X11, GoogleTest, Mesa and the C and C++ runtimes, unpacked (nothing is
# configured, so no ARM program runs to make it).
#
#   tools/arm_sysroot.sh arm64|armhf [SUITE]
#
# prints the system's folder on standard output (all else goes to standard
# error). SUITE is the Debian release, by default this machine's own (bookworm
# on Debian 12, trixie on 13), so that the ARM builds meet the same SDL 1.2 and
# Mesa as the machine's own build: the classic SDL on 12, its compatibility
# layer over SDL 2 on 13, where libsdl1.2-dev is that layer.
#
# Made once with mmdebstrap from the Debian registry this machine's apt uses
# (CORVANE_DEBIAN_MIRROR names another) and kept in
# ~/.cache/particle-corvane/arm/SUITE-ARCH. It is made under a temporary name
# and renamed once whole, so an interrupted run leaves nothing that a later run
# would take for a finished system; a system made from another list of packages
# is made anew.
set -euo pipefail
unset CDPATH; checkout=$(cd -P -- "$(dirname -- "$0")/.." && pwd)
source "$checkout/tools/common.sh"

usage() {
  echo "usage: tools/arm_sysroot.sh arm64|armhf [bookworm|trixie|SUITE]" >&2
  exit 2
}
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
arch=$1
case $arch in
  arm64) triplet=aarch64-linux-gnu ;;
  armhf) triplet=arm-linux-gnueabihf ;;
  *) usage ;;
esac
suite=${2:-$(host_debian_suite)} || {
  echo "tools/arm_sysroot.sh: cannot tell this machine's Debian release; name the suite" >&2
  exit 1
}
[[ $suite =~ ^[a-z]+$ ]] || usage

# The C++ library's headers must be those of the cross compiler's own version.
if ! gcc_major=$("$triplet-gcc" -dumpversion 2>/dev/null); then
  echo "tools/arm_sysroot.sh: no $triplet-gcc (crossbuild-essential-$arch)" >&2
  exit 1
fi
gcc_major=${gcc_major%%.*}
# base-files: /etc/debian_version, whose release the Debian package's version
# names (+deb12), as the native package's names the machine's own.
packages=(base-files libc6-dev "libstdc++-$gcc_major-dev" libsdl1.2-dev libgl-dev libx11-dev
  libgtest-dev libgmock-dev libgl1-mesa-dri)

cache="${XDG_CACHE_HOME:-$HOME/.cache}/particle-corvane/arm"
root=$cache/$suite-$arch
recipe="5 $suite $arch ${packages[*]}"
if [ "$(cat "$root/.corvane-recipe" 2>/dev/null)" = "$recipe" ]; then
  echo "$root"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "tools/arm_sysroot.sh: unpacking Debian's packages needs root (mmdebstrap); try sudo" >&2
  exit 1
fi
command -v mmdebstrap >/dev/null || ensure_packages mmdebstrap >&2
mirror=${CORVANE_DEBIAN_MIRROR:-$(debian_registry)} || {
  echo "tools/arm_sysroot.sh: no Debian registry in /etc/apt/sources*; set CORVANE_DEBIAN_MIRROR" >&2
  exit 1
}

mkdir -p "$cache"
controls=
partial=$(mktemp -d "$cache/.$suite-$arch.XXXXXX.partial")
old=
cleanup() { rm -rf --one-file-system "$partial" ${old:+"$old"} ${controls:+"$controls"}; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
echo "Unpacking Debian $suite's $arch packages from $mirror into $root (once):" \
  "${packages[*]} and what they depend on" >&2
started=$(now)
# The downloaded packages are kept until they are registered below.
if ! mmdebstrap --quiet --arch="$arch" --variant=extract --skip=cleanup/apt/cache \
  --include="$(IFS=,; echo "${packages[*]}")" "$suite" "$partial" "$mirror" >&2; then
  echo "tools/arm_sysroot.sh: mmdebstrap could not make Debian $suite for $arch" >&2
  exit 1
fi
# From Debian 13 on the packages keep everything under usr/ and the system's
# /bin, /sbin and /lib are links into it, which an install makes and an unpack
# does not: without them qemu finds no /lib/ld-linux-*.so.
for top in bin sbin lib; do
  [ -e "$partial/$top" ] || [ ! -d "$partial/usr/$top" ] || ln -s "usr/$top" "$partial/$top"
done
# The packages are unpacked, not installed, so dpkg knows nothing of them. Its
# database is written as an install would leave it (each package installed, the
# files it owns, its shlibs and symbols files), so that dpkg-shlibdeps can tell
# which package, and which version of it, a library of the system comes from
# (the ARM Debian packages' dependencies, tools/arm_shlibdeps).
admin=$partial/var/lib/dpkg
controls=$(mktemp -d "$cache/.$suite-$arch.XXXXXX.control")
: >"$admin/status"
echo 1 >"$admin/info/format"  # file lists named pkg:arch for Multi-Arch: same packages
for deb in "$partial"/var/cache/apt/archives/*.deb; do
  fields=$(dpkg-deb -f "$deb") || exit 1
  package=$(sed -n 's/^Package: //p' <<<"$fields")
  name=$package
  if grep -qx 'Multi-Arch: same' <<<"$fields"; then
    name=$package:$(sed -n 's/^Architecture: //p' <<<"$fields")
  fi
  sed '/^Package: /a Status: install ok installed' <<<"$fields" >>"$admin/status"
  echo >>"$admin/status"
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./$|/.|' -e 's|^\./|/|' -e 's|/$||' \
    >"$admin/info/$name.list" || exit 1
  rm -rf "${controls:?}"/*
  dpkg-deb -e "$deb" "$controls" || exit 1
  for control in shlibs symbols; do
    [ ! -f "$controls/$control" ] || cp "$controls/$control" "$admin/info/$name.$control"
  done
done
rm -rf "$controls" "$partial"/var/cache/apt/archives/*.deb
# qemu looks every path up in the prefix first; the device nodes an unpacked
# system may hold there would stand in for the host's own (/dev/null above all).
rm -rf --one-file-system "${partial:?}/dev"
# Links made with absolute targets (libz.so -> /lib/.../libz.so.1) would lead a
# linker working in the system out of it to the host's files: each is made
# relative, within the system.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$partial$target")" "$link"
done < <(find "$partial" -lname '/*' -print0)
# What the build and its tests take from the system, checked before it counts
# as made.
libdir=$partial/usr/lib/$triplet
for library in libSDL-1.2.so.0 libGL.so.1 libX11.so.6 libgtest.a; do
  if [ ! -e "$libdir/$library" ]; then
    echo "tools/arm_sysroot.sh: Debian $suite's $arch packages left no $library in $libdir" >&2
    exit 1
  fi
done
echo "$recipe" >"$partial/.corvane-recipe"
chmod 755 "$partial"

# Renamed into place only once whole. A run that finds a finished system of
# the same recipe there (another run at the same time came first) keeps that
# one, which a build may already be using; one of another recipe (or one
# unfinished from before this script checked) is moved aside and removed.
if [ "$(cat "$root/.corvane-recipe" 2>/dev/null)" != "$recipe" ]; then
  if [ -e "$root" ]; then
    old=$(mktemp -d "$cache/.$suite-$arch.XXXXXX.old")
    mv -T "$root" "$old/system" 2>/dev/null || true
  fi
  if ! mv -T "$partial" "$root" 2>/dev/null &&
    [ "$(cat "$root/.corvane-recipe" 2>/dev/null)" != "$recipe" ]; then
    echo "tools/arm_sysroot.sh: could not put the system in place at $root" >&2
    exit 1
  fi
fi
echo "Debian $suite for $arch in $root ($(du -sm "$root" | cut -f1) MB, $(elapsed "$started") s)" >&2
echo "$root"
