#!/usr/bin/env bash
# dpkg-shlibdeps for the program of an ARM cross build, as CPack runs it for
# ./package.sh --arm64 and --armhf (its SHLIBDEPS_EXECUTABLE): the libraries the
# program needs are looked up in the ARM Debian system it was built against
# ($CORVANE_ARM_SYSROOT, made by tools/arm_sysroot.sh) and their packages in
# that system's own dpkg database, for the architecture in $DEB_HOST_ARCH. The
# host's database knows nothing of ARM libraries.
#
# dpkg-shlibdeps finds a library by its path in the system's folder, and asks
# dpkg which package owns that path: it runs on a copy of the database whose
# file lists name each file by that same path.
set -euo pipefail
sysroot=${CORVANE_ARM_SYSROOT:?the ARM system (tools/arm_sysroot.sh)}
triplet=$(dpkg-architecture -a "${DEB_HOST_ARCH:?the Debian architecture}" \
  -qDEB_HOST_MULTIARCH 2>/dev/null)
if [ ! -s "$sysroot/var/lib/dpkg/status" ]; then
  echo "arm_shlibdeps.sh: no packages registered in $sysroot (make it with tools/arm_sysroot.sh)" >&2
  exit 1
fi
admin=$(mktemp -d)
trap 'rm -rf "$admin"' EXIT
cp -R "$sysroot/var/lib/dpkg/." "$admin/"
for list in "$admin"/info/*.list; do
  # ENVIRON, not -v: awk would read backslashes in the folder's name as escapes.
  PREFIX=$sysroot awk '{ print ENVIRON["PREFIX"] $0 }' "$list" >"$list.new"
  mv "$list.new" "$list"
done
dpkg-shlibdeps --admindir="$admin" -l"$sysroot/lib/$triplet" -l"$sysroot/usr/lib/$triplet" "$@"
