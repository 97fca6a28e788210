#!/usr/bin/env bash
# The reproducibility step of ./test.sh: builds every release artefact twice
# from the checkout's HEAD commit, with ./package.sh as a user would, and
# compares the bytes: the Debian package, the Windows zip and the page's files.
# The two builds differ in everything a builder does not choose on purpose:
# the clone's path (the first one's holds a space), its length, the umask
# (002, then 022) and the time (clones made at least a second apart, so every
# file's time differs). SOURCE_DATE_EPOCH is left to ./package.sh, which takes
# the commit's time. When the sums differ, diffoscope shows what differs.
#
# The cross-built SDL comes from the shared cache (windows/common.sh) in both
# builds: a fresh one takes minutes. CORVANE_REPRO_SDL=1 has the second build
# cross-build SDL afresh into a private cache and compares its SDL.dll with the
# cached one as well.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tools/common.sh
source windows/common.sh

started=$(now)
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${WEB_PACKAGES[@]}" \
  "${WINDOWS_PACKAGES[@]}" diffoscope-minimal || exit 1
commit=$(git rev-parse HEAD) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# build_all DIR UMASK [CACHE]: clones HEAD into DIR and makes the three
# artefacts there under UMASK (with CACHE as XDG_CACHE_HOME when given); the log
# goes to DIR.log.
build_all() {
  local dir=$1 mask=$2 cache=${3:-} mark
  mark=$(now)
  mkdir -p "$(dirname "$dir")"
  git clone -q --no-hardlinks . "$dir" && git -C "$dir" checkout -q "$commit" || return 1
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
build_all "$one" 002 || status=1
sleep 1  # the second clone's files are a second younger at least
fresh_cache=
[ "${CORVANE_REPRO_SDL:-0}" = 1 ] && fresh_cache=$work/cache
build_all "$two" 022 "$fresh_cache" || status=1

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
    echo "$sums: the same in both builds:"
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
