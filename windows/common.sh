# Shared by the Windows scripts, sourced after tools/common.sh: SDL 1.2 for
# 64-bit Windows and the configuration of the Windows build against it.
#
# SDL is cross-built with mingw-w64 from the sources of Debian's own SDL 1.2
# package (Debian ships no SDL 1.2 for mingw). The build takes minutes, so it
# is kept outside the build trees, one prefix per source version, and reused:
#   prefix=$(ensure_windows_sdl)   # then -DCMAKE_PREFIX_PATH=$prefix
# The prefix holds bin/SDL.dll, the headers and import libraries, and
# share/doc/SDL/ with SDL's licence and the version its sources came from.

WINDOWS_SDL_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/particle-corvane/sdl-mingw"
# SDL's main wrapper is built without its own redirection of the standard
# streams (the program redirects them itself, src/platform/windows.cpp), and so
# that the same sources give the same SDL.dll (build_windows_sdl); the suffix
# keeps such builds apart from cached ones made otherwise.
WINDOWS_SDL_FLAVOUR=noredirect-repro
WINDOWS_SDL_HOST=x86_64-w64-mingw32

# The sources are those of Debian 12 (bookworm), the last Debian release with
# the classic SDL 1.2 (later ones have only its compatibility layer over SDL 2),
# so that the zip holds the same SDL whichever Debian builds it. They come
# through apt with a source list of their own in the cache, from the registry
# the machine's apt uses; the machine's apt configuration is left as it is.
WINDOWS_SDL_SUITE=bookworm
WINDOWS_SDL_APT="${XDG_CACHE_HOME:-$HOME/.cache}/particle-corvane/apt-$WINDOWS_SDL_SUITE-sources"

# apt-get or apt-cache (first argument) on the private source list.
sdl_source_apt() {
  local tool=$1
  shift
  "$tool" -o Dir::Etc::SourceList="$WINDOWS_SDL_APT/sources.list" \
    -o Dir::Etc::SourceParts="$WINDOWS_SDL_APT/sources.list.d" \
    -o Dir::State::Lists="$WINDOWS_SDL_APT/lists" -o Dir::Cache="$WINDOWS_SDL_APT/cache" \
    -o APT::Sandbox::User="$(id -un)" "$@"
}

# The version of the libsdl1.2 sources in the private lists; empty when there
# are none yet.
windows_sdl_source_version() {
  sdl_source_apt apt-cache showsrc libsdl1.2 2>/dev/null | sed -n 's/^Version: //p' |
    sort -V | tail -n 1
}

# Fetches the private source lists when they are missing.
ensure_deb_src() {
  [ -n "$(windows_sdl_source_version)" ] && return 0
  local registry
  if ! registry=$(debian_registry); then
    echo "No Debian registry in /etc/apt/sources.list or /etc/apt/sources.list.d/ to fetch SDL's sources from" >&2
    return 1
  fi
  mkdir -p "$WINDOWS_SDL_APT"/{sources.list.d,lists/partial,cache/archives/partial}
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $registry" \
    "$WINDOWS_SDL_SUITE main" >"$WINDOWS_SDL_APT/sources.list"
  sdl_source_apt apt-get update -q >/dev/null || return 1
  [ -n "$(windows_sdl_source_version)" ]
}

# Unpacks Debian's sources into a scratch folder, configures them for the mingw
# host and installs into a staging copy of PREFIX, which replaces PREFIX only
# once everything is in place: an interrupted build never counts as cached.
build_windows_sdl() {
  local prefix=$1 version=$2 work
  work=$(mktemp -d)
  (
    set -e
    cd "$work"
    exec 3>&2 2>"$work/unpack.log"
    sdl_source_apt apt-get source -q --download-only libsdl1.2="$version" >/dev/null ||
      { cat "$work/unpack.log" >&3; exit 1; }
    dpkg-source -x libsdl1.2_*.dsc src >/dev/null || { cat "$work/unpack.log" >&3; exit 1; }
    exec 2>&3
    cd src
    # The same sources give the same SDL.dll wherever and whenever they are
    # built: the linker dates it from the sources' last changelog entry, the
    # scratch folder's path is mapped away, and files are made alike.
    umask 022
    export TZ=UTC LC_ALL=C
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
    export SOURCE_DATE_EPOCH
    ./configure --host="$WINDOWS_SDL_HOST" --prefix="$prefix" --disable-static \
      --disable-stdio-redirect CFLAGS="-g -O2 -ffile-prefix-map=$work/src=." \
      >"$work/configure.log" 2>&1 || { tail -n 30 "$work/configure.log" >&2; exit 1; }
    make -j"$(nproc)" >"$work/make.log" 2>&1 || { tail -n 30 "$work/make.log" >&2; exit 1; }
    make install DESTDIR="$work/stage" >"$work/install.log" 2>&1 ||
      { tail -n 30 "$work/install.log" >&2; exit 1; }
    # Its debugging symbols would make up four fifths of the zip.
    "$WINDOWS_SDL_HOST-strip" --strip-unneeded "$work/stage$prefix/bin/SDL.dll"
    mkdir -p "$work/stage$prefix/share/doc/SDL"
    cp COPYING "$work/stage$prefix/share/doc/SDL/COPYING.txt"
    echo "$version" >"$work/stage$prefix/share/doc/SDL/debian-source-version.txt"
    test -f "$work/stage$prefix/bin/SDL.dll"
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    mv "$work/stage$prefix" "$prefix"
  )
  local status=$?
  rm -rf "$work"
  return $status
}

# Prints the prefix of the cross-built SDL, building it first when the cache
# lacks the version Debian serves now.
ensure_windows_sdl() {
  ensure_deb_src || return 1
  local version prefix
  version=$(windows_sdl_source_version)
  prefix="$WINDOWS_SDL_CACHE/$version-$WINDOWS_SDL_FLAVOUR"
  if [ ! -f "$prefix/bin/SDL.dll" ]; then
    echo "Cross-building SDL $version for Windows into $prefix (a few minutes, once)" >&2
    build_windows_sdl "$prefix" "$version" || return 1
  fi
  echo "$prefix"
}

# Configures build-windows/ with the `windows` preset (extra cmake options as
# arguments) against the cross-built SDL, whose prefix the preset takes from
# $WINDOWS_SDL_PREFIX.
configure_windows_build() {
  WINDOWS_SDL_PREFIX=$(ensure_windows_sdl) || return 1
  export WINDOWS_SDL_PREFIX
  cmake --preset windows "$@" >/dev/null
}

# Installs what is missing and builds the Windows program in Release in
# build-windows/, SDL.dll and the data files beside it.
build_windows_program() {
  ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" &&
    configure_windows_build &&
    cmake --build --preset windows -j"$(nproc)" --target particle-corvane
}
