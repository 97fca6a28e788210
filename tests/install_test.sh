#!/usr/bin/env bash
# Installation tests, run by CTest from the build folder's tests:
#   install_test.sh tree CMAKE BUILD_DIR SOURCE_DIR
#     `cmake --install` into a temporary prefix, which is then moved; checks the
#     installed files, the menu entry and icon, and starts the launcher from
#     another folder under a private Xvfb.
#   install_test.sh deb CPACK BUILD_DIR SOURCE_DIR
#     the Debian package CPack makes: its files and control fields.
set -uo pipefail
mode=$1 tool=$2 build=$3 source=$4
source "$source/tools/common.sh"

# Every file an install holds, relative to the prefix.
INSTALLED_FILES="bin/particle-corvane
libexec/particle-corvane/particle-corvane
share/applications/particle-corvane.desktop
share/icons/hicolor/32x32/apps/particle-corvane.png
share/particle-corvane/icon.bmp
share/particle-corvane/particleTGA.tga"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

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

  same_lists "installed files" "$INSTALLED_FILES" \
    "$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)"
  for name in particleTGA.tga icon.bmp; do
    cmp -s "$source/data/$name" "$prefix/share/particle-corvane/$name" || fail "$name differs"
  done
  local differing
  differing=$(compare -metric AE "$source/data/icon.bmp" \
    "$prefix/share/icons/hicolor/32x32/apps/particle-corvane.png" null: 2>&1)
  [ "$differing" = 0 ] || fail "menu icon and window icon differ: $differing"
  desktop-file-validate "$prefix/share/applications/particle-corvane.desktop" ||
    fail "desktop-file-validate"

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

  start_xvfb 640x480x24
  start_launcher
  local status=0
  end_demo "$demo" || status=$?
  demo=
  [ "$status" -eq 0 ] ||
    fail "launcher exited $status; output: $(cat "$work/out" "$work/err")"
  grep -qx 'loadTGA succeeded.' "$work/out" || fail "sprite not loaded; output: $(cat "$work/out")"
}

test_deb() {
  "$tool" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
    fail "cpack: $(cat "$work/cpack.log")"
    return
  }
  local deb
  deb=$(echo "$work"/particle-corvane_*.deb)
  [ -f "$deb" ] || {
    fail "no package file in: $(ls "$work")"
    return
  }
  same_lists "packaged files" "$(sed 's|^|./usr/|' <<<"$INSTALLED_FILES")" \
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
}

case $mode in
  tree) test_tree ;;
  deb) test_deb ;;
  *)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all $mode checks passed"
