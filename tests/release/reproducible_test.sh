#!/usr/bin/env bash
# The reproducibility step of ./test.sh: builds every release artefact twice,
# with ./package.sh as a user would, and compares the bytes: the Debian package,
# the Windows zip and installer, and the page's files. In a git checkout the
# first build is in a clone of HEAD and the second in a `git archive` export of
# it, as a source tarball holds it; elsewhere (a source tarball) both are in
# copies of this tree. The two builds differ in everything a builder does not
# choose on purpose: the folder's path (the first one's holds a space), its
# length, the umask (002, then 022), the time (copies made at least a second
# apart, so every file's time differs), git's presence, and an earlier
# version's artefacts left in the second one's build folders, which its sums
# must not list. SOURCE_DATE_EPOCH is left to ./package.sh, which takes the
# changelog's date; the package's own files and its changelog must agree on it.
# When the sums differ, diffoscope shows what differs.
#
# The cross-built SDL comes from the shared cache (windows/common.sh) in both
# builds: a fresh one takes minutes. CORVANE_REPRO_SDL=1 has the second build
# cross-build SDL afresh into a private cache and compares its SDL.dll with the
# cached one as well.
set -uo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")/../.."
source tools/common.sh
source windows/common.sh

started=$(now)
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${WEB_PACKAGES[@]}" \
  "${WINDOWS_PACKAGES[@]}" diffoscope-minimal || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# The sources of the two builds. A checkout git refuses to read (another
# user's, to root without SUDO_UID) stops the step here rather than building
# something else.
if [ -e .git ]; then
  commit=$(git rev-parse HEAD) || {
    echo "git cannot read this checkout (see above); the builds would not be of its HEAD" >&2
    exit 1
  }
  changes=$(git status --porcelain --untracked-files=all)
  if [ -n "$changes" ]; then
    echo "Building commit ${commit:0:12}; these changes are not in it:"
    sed 's/^/  /' <<<"$changes"
  fi
  first_kind="a clone of ${commit:0:12}" second_kind="a git archive export of it"
  copy_first() { git clone -q --no-hardlinks . "$1" && git -C "$1" checkout -q "$commit"; }
  copy_second() { mkdir -p "$1" && git archive "$commit" | tar -x -C "$1"; }
else
  echo "No git checkout here: both builds are in copies of this tree (no build folders)"
  first_kind="a copy of this tree" second_kind="another copy"
  copy_tree() {
    mkdir -p "$1" && tar -c --exclude='./build*' --exclude=./node_modules . | tar -x -C "$1"
  }
  copy_first() { copy_tree "$1"; }
  copy_second() { copy_tree "$1"; }
fi

# build_all DIR UMASK COPY [CACHE]: makes the tree with COPY in DIR and the three
# artefacts there under UMASK (with CACHE as XDG_CACHE_HOME when given); the log
# goes to DIR.log.
build_all() {
  local dir=$1 mask=$2 copy=$3 cache=${4:-} mark
  mark=$(now)
  mkdir -p "$(dirname "$dir")"
  "$copy" "$dir" || return 1
  if [ "$copy" = copy_second ]; then
    # An earlier version's artefacts, as a person's build folders keep them.
    mkdir -p "$dir/build-package" "$dir/build-windows"
    echo old >"$dir/build-package/particle-corvane_0.9.0_$(dpkg --print-architecture).deb"
    echo old >"$dir/build-windows/particle-corvane-0.9.0-win64.zip"
    echo old >"$dir/build-windows/particle-corvane-0.9.0-win64-setup.exe"
  fi
  (
    unset SOURCE_DATE_EPOCH
    [ -z "$cache" ] || export XDG_CACHE_HOME=$cache
    cd "$dir" && umask "$mask" && ./package.sh && ./package.sh --windows && ./package.sh --web
  ) >"$dir.log" 2>&1 || {
    echo "Building in '$dir' under umask $mask failed:"
    tail -n 30 "$dir.log"
    return 1
  }
  echo "Built in '$dir' under umask $mask in $(elapsed "$mark") s."
}

one="$work/first clone/particle-corvane"
two="$work/the second, longer/path/particle-corvane"
echo "First build: $first_kind; second: $second_kind"
build_all "$one" 002 copy_first || status=1
sleep 1  # the second clone's files are a second younger at least
fresh_cache=
[ "${CORVANE_REPRO_SDL:-0}" = 1 ] && fresh_cache=$work/cache
build_all "$two" 022 copy_second "$fresh_cache" || status=1

# The package's files are dated as its changelog's last entry (Debian's rule),
# which is also the date every artefact was built with.
if read -r _ deb <"$one/build-package/SHA256SUMS" 2>/dev/null; then
  deb=$one/build-package/$deb
  dated=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time --numeric-owner |
    awk '{print $4 "T" $5}' | sort -u)
  changelog=$(dpkg-deb --fsys-tarfile "$deb" |
    tar -xO ./usr/share/doc/particle-corvane/changelog.gz | zcat |
    dpkg-parsechangelog -l - -S Timestamp)
  if [ "$dated" = "$(date -u -d "@$changelog" +%Y-%m-%dT%H:%M:%S)" ]; then
    echo "The package's files are dated as its changelog's last entry: $dated"
  else
    echo "The package's files are dated $dated, its changelog's last entry @$changelog"
    status=1
  fi
fi

# Each artefact's SHA256SUMS, from both builds: the same lines, or diffoscope
# on each artefact whose sum differs.
for sums in build-package/SHA256SUMS build-windows/SHA256SUMS build-web/release/SHA256SUMS; do
  folder=$(dirname "$sums")
  if [ ! -f "$one/$sums" ] || [ ! -f "$two/$sums" ]; then
    echo "$sums: missing from a build"
    status=1
    continue
  fi
  if cmp -s "$one/$sums" "$two/$sums"; then
    echo "$sums: the same from $first_kind and from $second_kind:"
    sed 's/^/  /' "$one/$sums"
    continue
  fi
  status=1
  echo "$sums: the builds differ:"
  diff "$one/$sums" "$two/$sums" | sed 's/^/  /'
  while read -r _ name; do
    cmp -s "$one/$folder/$name" "$two/$folder/$name" && continue
    echo "diffoscope $folder/$name (first build, then second):"
    diffoscope --no-progress --text - "$one/$folder/$name" "$two/$folder/$name" | head -n 200
  done <"$one/$sums"
done

if [ "${CORVANE_REPRO_SDL:-0}" = 1 ]; then
  cached=$(ensure_windows_sdl)/bin/SDL.dll
  fresh=$(ls "$work"/cache/particle-corvane/sdl-mingw/*/bin/SDL.dll)
  if cmp -s "$cached" "$fresh"; then
    echo "SDL.dll: the cached and a fresh cross-build are the same: $(sha256sum <"$fresh")"
  else
    status=1
    diffoscope --no-progress --text - "$cached" "$fresh" | head -n 200
  fi
fi

echo "Reproducibility step: $(elapsed "$started") s in all."
exit "$status"
