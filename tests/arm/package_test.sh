#!/usr/bin/env bash
# The ARM Debian package as ./package.sh --arm64 or --armhf makes it, tried on
# the ARM Debian system it was built against, as far as qemu lets it be:
#   tests/arm/package_test.sh ARCH SYSROOT DEB
# its control fields (the architecture; every dependency installed in that
# system, in a version that meets it), lintian's verdict, and the package's
# files unpacked and started through the launcher from another folder under
# qemu: --version, then the demo on a private Xvfb, its five lines on standard
# output (the sprite loaded from the data folder the launcher went into, the
# four emitters' particles allocated), ended with Escape, status 0.
set -uo pipefail
# The system and the package named from where the caller stands, before the cd.
arch=${1:-} sysroot=${2:+$(realpath -m -- "$2")} deb=${3:+$(realpath -m -- "$3")}
unset CDPATH; cd -P -- "$(dirname -- "$0")/../.." || exit 1
[ $# -eq 3 ] || { echo "usage: tests/arm/package_test.sh ARCH SYSROOT DEB" >&2; exit 2; }
source tools/common.sh
source tests/support/checks.sh

work=$(mktemp -d)
demo=
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

# The programs of the package run under qemu, their libraries from the system.
export QEMU_LD_PREFIX=$sysroot SDL_AUDIODRIVER=dummy
# Mesa's llvmpipe under qemu-arm draws blended sprites black (tests/CMakeLists.txt).
[ "$arch" = armhf ] && export GALLIUM_DRIVER=softpipe

[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] ||
  fail "Architecture: '$(dpkg-deb -f "$deb" Architecture)', not $arch"

# satisfied NAME [OP VERSION]: NAME is installed in the system, in a version
# that meets the relation.
admin=$sysroot/var/lib/dpkg
satisfied() {
  local version
  version=$(dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev} ${Version}\n' "$1" \
    2>/dev/null | sed -n 's/^ii *//p' | head -n 1)
  [ -n "$version" ] || return 1
  [ $# -eq 1 ] || dpkg --compare-versions "$version" "$2" "$3"
}
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "no Depends field"
while IFS= read -r relation; do
  met=no
  while IFS= read -r choice; do
    # "libc6 (>= 2.34)" -> libc6 >= 2.34
    read -r -a words <<<"$(sed 's/[()]//g' <<<"$choice")"
    satisfied "${words[@]}" && met=yes && break
  done < <(sed 's/ *| */\n/g' <<<"$relation")
  [ "$met" = yes ] || fail "dependency '$relation' not met by the $arch system's packages"
done < <(sed 's/, */\n/g' <<<"$depends")

verdict=$(lintian --pedantic --fail-on error,warning,info,pedantic "$deb" \
  2>"$work/lintian.err") && [ -z "$verdict" ] ||
  fail "lintian --pedantic: $verdict $(cat "$work/lintian.err")"
echo "lintian --pedantic: ${verdict:-no tags}"

root=$work/root
mkdir -p "$root" "$work/elsewhere"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
launcher=$root/usr/games/particle-corvane
version=$(sed -n 's/^Version: //p' <(dpkg-deb -f "$deb"))
answer=$(cd "$work/elsewhere" && "$launcher" --version 2>&1)
[ "$answer" = "particle-corvane ${version%%[+~-]*}" ] ||
  fail "--version through the launcher: '$answer'"

start_xvfb 640x480x24
(cd "$work/elsewhere" && exec "$launcher" </dev/null >"$work/out" 2>"$work/err") &
demo=$!
status=0
end_demo "$demo" || status=$?
demo=
[ "$status" -eq 0 ] || fail "the demo exited $status; output: $(cat "$work/out" "$work/err")"
expected=$(printf 'loadTGA succeeded.\n'; printf 'Memory allocation finished.\n%.0s' 1 2 3 4)
[ "$(cat "$work/out")" = "$expected" ] ||
  fail "standard output: '$(cat "$work/out")'; standard error: $(cat "$work/err")"
finish_checks "$arch package"
