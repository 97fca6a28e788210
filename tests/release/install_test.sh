#!/usr/bin/env bash
# Installation tests, run by CTest from the build folder's tests:
#   install_test.sh tree CMAKE BUILD_DIR SOURCE_DIR
#     `cmake --install` into a temporary prefix, which is then moved; checks the
#     installed files, the menu entry and icons, the manual page and the
#     software-centre entry, and starts the launcher from another folder under a
#     private Xvfb.
#   install_test.sh deb CMAKE BUILD_DIR SOURCE_DIR
#     the Debian package as ./package.sh makes it, built in BUILD_DIR/debian-package:
#     its files and control fields, lintian's verdict, the hardening of the
#     program and the launcher's places.
#   install_test.sh quoting CMAKE BUILD_DIR SOURCE_DIR
#     the launcher made for absolute install folders whose names a shell would
#     expand: it has to take them literally.
set -uo pipefail
mode=$1 tool=$2 build=$3 source=$4
source "$source/tools/common.sh"

# Every file an install holds besides the launcher and the data, relative to
# the prefix.
COMMON_FILES="libexec/particle-corvane/particle-corvane
share/applications/particle-corvane.desktop
share/doc/particle-corvane/changelog.gz
share/doc/particle-corvane/copyright
$(for size in 128 16 256 32 48 64; do
  echo "share/icons/hicolor/${size}x${size}/apps/particle-corvane.png"
done)
share/icons/hicolor/scalable/apps/particle-corvane.svg
share/man/man6/particle-corvane.6.gz
share/metainfo/org.example.particle_corvane.metainfo.xml"

# all_files LAUNCHER_DIR DATA_DIR: every installed file, sorted as find | sort gives them.
all_files() {
  { echo "$COMMON_FILES"; echo "$1/particle-corvane"
    echo "$2/icon.bmp"; echo "$2/particleTGA.tga"; } | LC_ALL=C sort
}

source "$source/tests/support/checks.sh"

work=$(mktemp -d)
demo=
cleanup() {
  [ -n "$demo" ] && kill "$demo" 2>/dev/null
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

# same_lists WHAT EXPECTED ACTUAL
same_lists() {
  [ "$2" = "$3" ] || fail "$1 differ:"$'\n'"$(diff <(echo "$2") <(echo "$3"))"
}

# Starts the launcher found on PATH, as the menu entry does, from an unrelated
# folder; its output goes to $work/out and $work/err.
start_launcher() {
  (cd "$work/elsewhere" && SDL_AUDIODRIVER=dummy exec particle-corvane \
    </dev/null >"$work/out" 2>"$work/err") &
  demo=$!
}

# Starts the launcher on a private Xvfb, ends the demo with Escape and fails
# unless it exited 0 having loaded the sprite, which it finds only in the data
# folder the launcher went into.
launcher_runs_the_demo() {
  start_xvfb 640x480x24
  start_launcher
  local status=0
  end_demo "$demo" || status=$?
  demo=
  [ "$status" -eq 0 ] ||
    fail "launcher exited $status; output: $(cat "$work/out" "$work/err")"
  grep -qx 'loadTGA succeeded.' "$work/out" ||
    fail "sprite not loaded from the data folder; output: $(cat "$work/out" "$work/err")"
}

# The version CMake's project() gives.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt"
}

# The menu icons: every size with its glow fading into transparency (no square
# of black around it), the 32 px one laid over black the same as the window
# icon, and the scalable one, as librsvg draws it, the same as the 256 px one.
check_icons() {
  local icons=$1 size png found
  for size in 16 32 48 64 128 256; do
    png=$icons/${size}x${size}/apps/particle-corvane.png
    found=$(identify -format '%w %h %[channels] %[fx:p{0,0}.a] %[fx:p{w/2,h/2}.a>0.95]' "$png" 2>&1)
    # ImageMagick 7 (Debian 13) follows the channels' name with their count.
    [[ $found =~ ^"$size $size srgba"( 4(\.0)?)?" 0 1"$ ]] ||
      fail "$png: width, height, channels, corner alpha, centre opaque: '$found'"
  done
  local differing
  differing=$(convert "$icons/32x32/apps/particle-corvane.png" -background black -flatten \
    PNG24:- | compare -metric AE -fuzz 1% - "$source/data/icon.bmp" null: 2>&1)
  [ "$differing" = 0 ] || fail "menu icon over black and window icon differ in $differing pixels"
  differing=$(rsvg-convert -w 256 -h 256 "$icons/scalable/apps/particle-corvane.svg" |
    compare -metric AE -fuzz 2% - "$icons/256x256/apps/particle-corvane.png" null: 2>&1)
  [ "$differing" = 0 ] || fail "scalable and 256 px icon differ in $differing pixels"
}

# The manual page: free of mandoc's and groff's complaints, with the sections a
# reader looks for, and every option the program's --help names.
check_manual() {
  local page=$1 complaints section option
  complaints=$(mandoc -T lint -W all "$page" 2>&1)
  [ -z "$complaints" ] || fail "mandoc -T lint: $complaints"
  complaints=$(zcat "$page" | groff -ww -z -man 2>&1)
  [ -z "$complaints" ] || fail "groff -ww: $complaints"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES 'EXIT STATUS'; do
    zgrep -Eqx "\.SH \"?$section\"?" "$page" || fail "manual page lacks the section $section"
  done
  for option in $("$build/particle-corvane" --help | grep -o -- '--[a-z]*' | sort -u); do
    zgrep -qF -- "${option//-/\\-}" "$page" || fail "manual page does not document $option"
  done
  zgrep -qF "Particle Corvane $(project_version)" "$page" || fail "manual page's version"
}

# appstream_accepts COMMAND FILE: appstreamcli finds no error and no warning.
appstream_accepts() {
  local verdict
  verdict=$(appstreamcli "$1" --no-net --pedantic "$2" 2>&1) && ! grep -Eq '^[EW]:' <<<"$verdict" ||
    fail "appstreamcli $1: $verdict"
}

# The software-centre entry: no error or warning from appstreamcli, alone and
# in the installed tree (its desktop entry and icons), and the project's
# version as its release.
check_metainfo() {
  local prefix=$1 metainfo=$1/share/metainfo/org.example.particle_corvane.metainfo.xml
  appstream_accepts validate "$metainfo"
  appstream_accepts validate-tree "$prefix"
  grep -qF "<release version=\"$(project_version)\"" "$metainfo" ||
    fail "metainfo has no release $(project_version)"
}

test_tree() {
  "$tool" --install "$build" --prefix "$work/staged" >/dev/null || {
    fail "cmake --install"
    return
  }
  # Moved after installing: the launcher has to find its files from its own place.
  mv "$work/staged" "$work/prefix"
  local prefix=$work/prefix
  mkdir "$work/elsewhere"
  export PATH="$prefix/bin:$PATH"

  same_lists "installed files" "$(all_files bin share/particle-corvane)" \
    "$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)"
  for name in particleTGA.tga icon.bmp; do
    cmp -s "$source/data/$name" "$prefix/share/particle-corvane/$name" || fail "$name differs"
  done
  desktop-file-validate "$prefix/share/applications/particle-corvane.desktop" ||
    fail "desktop-file-validate"
  check_icons "$prefix/share/icons/hicolor"
  check_manual "$prefix/share/man/man6/particle-corvane.6.gz"
  check_metainfo "$prefix"
  [ "$(cd "$work/elsewhere" && particle-corvane --version)" = \
    "particle-corvane $(project_version)" ] || fail "--version through the launcher"

  # No GL window to be had: the program fails, and the launcher must hand on its
  # status. SDL's dummy video driver has no OpenGL, whichever SDL 1.2 this is.
  local direct=0 launched=0
  (cd "$prefix/share/particle-corvane" && env -u DISPLAY SDL_VIDEODRIVER=dummy \
    SDL_AUDIODRIVER=dummy "$prefix/libexec/particle-corvane/particle-corvane" \
    </dev/null >/dev/null 2>&1) || direct=$?
  (cd "$work/elsewhere" && env -u DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    particle-corvane </dev/null >/dev/null 2>&1) || launched=$?
  [ "$direct" -ne 0 ] && [ "$launched" -eq "$direct" ] ||
    fail "without OpenGL: program exited $direct, launcher $launched"

  launcher_runs_the_demo
}

# The package as ./package.sh makes it (make_debian_package: the `package`
# preset, Debian's layout and hardening flags), in a build folder of its own
# that each run configures afresh. Built under umask 002, as many
# desktop users have it: the package's modes must not follow it.
test_deb() {
  local package_build=$build/debian-package
  (cd "$source" && umask 002 && make_debian_package "$package_build" "$work") \
    >"$work/build.log" 2>&1 || {
    fail "building the package: $(cat "$work/build.log")"
    return
  }
  # The file ./package.sh lists in its sums is the one CPack wrote.
  local deb
  deb=$work/$(debian_package_file "$package_build")
  [ -f "$deb" ] || {
    fail "no package file $deb in: $(ls "$work")"
    return
  }
  same_lists "packaged files" "$(all_files games share/games/particle-corvane | sed 's|^|./usr/|')" \
    "$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)"
  [ "$(dpkg-deb -f "$deb" Package)" = particle-corvane ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
  # A summary line and a paragraph under it.
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || fail "description too short"
  # From dpkg-shlibdeps: SDL 1.2, GL dispatch, the C and C++ runtimes; libgl1 by hand.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for package in 'libsdl1\.2(debian|-compat-shim)' libopengl0 libc6 'libstdc\+\+6' libgl1; do
    grep -Eq "(^|[ ,|])$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
  done

  # Nothing at all to report, the pedantic tags included.
  local verdict
  verdict=$(lintian --pedantic --fail-on error,warning,info,pedantic "$deb" \
    2>"$work/lintian.err") && [ -z "$verdict" ] ||
    fail "lintian --pedantic: $verdict $(cat "$work/lintian.err")"
  echo "lintian --pedantic: ${verdict:-no tags}"

  local root=$work/root
  dpkg-deb -x "$deb" "$root"
  local version changelog release
  version=$(dpkg-deb -f "$deb" Version)
  # Built on and for this Debian release, which its version says: Debian 12's
  # and 13's packages depend on different libraries.
  release=$(cut -d. -f1 /etc/debian_version)
  if [[ $release =~ ^[0-9]+$ ]]; then
    [ "$version" = "$(project_version)+deb$release" ] ||
      fail "version $version, not $(project_version)+deb$release on Debian $release"
  fi
  changelog=$(zcat "$root/usr/share/doc/particle-corvane/changelog.gz" | dpkg-parsechangelog -l - -S Version)
  [ "$changelog" = "$version" ] || fail "changelog's last version $changelog, package $version"
  check_hardening "$root/usr/libexec/particle-corvane/particle-corvane"
  # The launcher finds the program and the data folder in the package's places.
  [ "$("$root/usr/games/particle-corvane" --version)" = "particle-corvane $(project_version)" ] ||
    fail "the packaged launcher does not run the packaged program"
}

# Built with Debian's hardening flags: relocations read-only after start-up and
# bound at once, and the stack protector in place.
check_hardening() {
  local program=$1 dynamic segments symbols
  dynamic=$(readelf -d "$program") segments=$(readelf -lW "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  grep -Eq '\(FLAGS\).*BIND_NOW|Flags:.* NOW' <<<"$dynamic" || fail "$program: no BIND_NOW"
  grep -q GNU_RELRO <<<"$segments" || fail "$program: no GNU_RELRO"
  grep -q ' __stack_chk_fail@' <<<"$symbols" || fail "$program: no stack protector (__stack_chk_fail)"
}

# An absolute data folder whose name holds a variable, a command, quotes and a
# space. The launcher is made when the project is configured; building the
# program again would only take time, so the built one is put where the launcher
# looks for it, and the data beside it, as `cmake --install` would.
test_quoting() {
  local prefix=$work/prefix
  local datadir="$prefix/share \$HOME \`touch ran-by-launcher\` it's \"so\""
  "$tool" -S "$source" -B "$work/build" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_DATADIR="$datadir" >"$work/configure.log" 2>&1 || {
    fail "configure: $(cat "$work/configure.log")"
    return
  }
  mkdir -p "$prefix/bin" "$prefix/libexec/particle-corvane" "$datadir/particle-corvane" \
    "$work/elsewhere"
  install -m 755 "$work/build/launcher/particle-corvane" "$prefix/bin/"
  cp "$build/particle-corvane" "$prefix/libexec/particle-corvane/"
  cp "$source/data/particleTGA.tga" "$source/data/icon.bmp" "$datadir/particle-corvane/"
  export PATH="$prefix/bin:$PATH"

  # The sprite loads only when the launcher went into the folder named.
  launcher_runs_the_demo
  local ran
  ran=$(find "$work" -name ran-by-launcher)
  [ -z "$ran" ] || fail "the launcher ran a command from its data folder's name: $ran"
}

case $mode in
  tree) test_tree ;;
  deb) test_deb ;;
  quoting) test_quoting ;;
  *)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
finish_checks "$mode"
