#!/usr/bin/env bash
# The reproducibility step of ./test.sh: builds every release artefact twice,
# with ./package.sh as a user would, and compares the bytes: the Debian package,
# the arm64 and armhf Debian packages, the Windows zip and installer, and the
# page's files. In a git checkout the
# first build is in a clone of HEAD and the second in a `git archive` export of
# it, as a source tarball holds it; elsewhere (a source tarball) both are in
# copies of this tree. The two builds differ in everything a builder does not
# choose on purpose: the folder's path (the first one's holds a space, the
# second one's a letter outside ASCII), its length, the umask (002, then 022),
# the time (copies made at least a second apart, so every file's time differs),
# git's presence, an earlier version's artefacts left in the second one's build
# folders, which its sums must not list, and what a builder's shell and hands
# leave behind in the second: compiler and linker flags, dpkg-buildflags'
# variables, and build-package/ configured by hand with other flags, all of
# which the release must ignore and name. SOURCE_DATE_EPOCH is left to
# ./package.sh, which takes the changelog's date; the package's own files and
# its changelog must agree on it. When the sums differ, diffoscope shows what
# differs.
#
# The two builds run at the same time, each with half of the machine's
# processors (nproc, which the scripts' make -j follows, honours
# OMP_NUM_THREADS): much of a build is one process at a time (configuring,
# CPack, NSIS, Emscripten's linker), so one build alone leaves processors idle.
#
# The cross-built SDL comes from the shared cache (windows/common.sh) in both
# builds, made before they start if it is missing: a fresh one takes minutes;
# so do the ARM systems (tools/arm_sysroot.sh).
# CORVANE_REPRO_SDL=1 has the second build cross-build SDL afresh into a
# private cache and compares its SDL.dll with the cached one as well.
set -uo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")/../.."
source tools/common.sh
source windows/common.sh

started=$(now)
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${WEB_PACKAGES[@]}" \
  "${WINDOWS_PACKAGES[@]}" "${ARM_PACKAGES[@]}" diffoscope-minimal || exit 1
# Both builds find them in the cache; neither makes one while the other waits.
ensure_windows_sdl >/dev/null || exit 1
for arch in arm64 armhf; do tools/arm_sysroot.sh "$arch" >/dev/null || exit 1; done
work=$(mktemp -d)
builds=()
trap 'kill "${builds[@]}" 2>/dev/null; wait; rm -rf "$work"' EXIT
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

# What a builder's shell and hands may leave, given to the second build: the
# release must give the same bytes and name each variable.
LEFT_BY_THE_BUILDER=(CFLAGS=-O0 CXXFLAGS=-O0 CPPFLAGS=-UNDEBUG LDFLAGS=-Wl,-z,norelro
  DEB_BUILD_OPTIONS=noopt DEB_CXXFLAGS_MAINT_APPEND=-g3 DEB_LDFLAGS_APPEND=-Wl,--build-id=none
  EMCC_CFLAGS=-O0)

# make_tree DIR COPY: makes the tree with COPY in DIR; the second one also gets
# an earlier version's artefacts and a package build configured by hand, as a
# person's build folders keep them.
make_tree() {
  local dir=$1 copy=$2 arch release
  mkdir -p "$(dirname "$dir")"
  "$copy" "$dir" || return 1
  [ "$copy" = copy_second ] || return 0
  arch=$(dpkg --print-architecture) release=$(cut -d. -f1 /etc/debian_version)
  mkdir -p "$dir/build-package" "$dir/build-windows"
  echo old >"$dir/build-package/particle-corvane_0.9.0+deb${release}_$arch.deb"
  echo old >"$dir/build-package/particle-corvane_1.0.0_$arch.deb"  # named as before +deb
  echo old >"$dir/build-windows/particle-corvane-0.9.0-win64.zip"
  echo old >"$dir/build-windows/particle-corvane-0.9.0-win64-setup.exe"
  (cd "$dir" && cmake --preset package -DCMAKE_CXX_FLAGS=-O0 -DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,lazy \
    >"$dir.configure.log" 2>&1) || {
    echo "Configuring build-package/ by hand in '$dir' failed:"
    cat "$dir.configure.log"
    return 1
  }
}

# build_all DIR UMASK [CACHE [VARIABLE=VALUE...]]: the five artefacts in the
# tree in DIR under UMASK, with CACHE as XDG_CACHE_HOME when it is not empty
# and the variables given, and half of the processors; the log goes to DIR.log.
build_all() {
  local dir=$1 mask=$2 cache=${3:-} mark
  shift $(($# < 3 ? $# : 3))
  mark=$(now)
  (
    unset SOURCE_DATE_EPOCH
    # The builder's own flags, if any, are not the first build's: the first
    # is the one built as the project says.
    for name in $(compgen -e); do
      [[ $name == DEB_* || " ${RELEASE_IGNORED_VARIABLES[*]} " == *" $name "* ]] && unset "$name"
    done
    [ -z "$cache" ] || export XDG_CACHE_HOME=$cache
    [ $# -eq 0 ] || export "$@"
    export OMP_NUM_THREADS=$half
    cd "$dir" && umask "$mask" && ./package.sh && ./package.sh --windows && ./package.sh --web &&
      ./package.sh --arm64 && ./package.sh --armhf
  ) >"$dir.log" 2>&1 || {
    echo "Building in '$dir' under umask $mask failed:"
    tail -n 30 "$dir.log"
    return 1
  }
  echo "Built in '$dir' under umask $mask in $(elapsed "$mark") s."
}

one="$work/first clone/particle-corvane"
two="$work/the second, longer/josé/particle-corvane"
half=$((($(nproc) + 1) / 2))
echo "First build: $first_kind; second: $second_kind; both at once with $half processors each"
make_tree "$one" copy_first || status=1
sleep 1  # the second clone's files are a second younger at least
make_tree "$two" copy_second || status=1
fresh_cache=
[ "${CORVANE_REPRO_SDL:-0}" = 1 ] && fresh_cache=$work/cache
if [ "$status" -eq 0 ]; then
  build_all "$one" 002 &
  builds+=($!)
  build_all "$two" 022 "$fresh_cache" "${LEFT_BY_THE_BUILDER[@]}" &
  builds+=($!)
  for build in "${builds[@]}"; do
    wait "$build" || status=1
  done
  builds=()
fi

# Each of the second build's five ./package.sh named every variable it ignored.
for setting in "${LEFT_BY_THE_BUILDER[@]}"; do
  named=$(grep '^The release ignores these variables of the environment:' "$two.log" 2>/dev/null |
    grep -c " ${setting%%=*}\( \|$\)")
  if [ "$named" -ne 5 ]; then
    echo "${setting%%=*}: named as ignored by $named of the second build's five ./package.sh"
    status=1
  fi
done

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
for sums in build-package/SHA256SUMS build-package-arm64/SHA256SUMS \
  build-package-armhf/SHA256SUMS build-windows/SHA256SUMS build-web/release/SHA256SUMS; do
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
