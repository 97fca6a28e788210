#!/usr/bin/env bash
# The menu entry as `cmake --install` writes it, run by CTest:
#   desktop_entry_test.sh CMAKE BUILD_DIR
# Exec names the launcher by its full path under the install prefix: a menu
# started where the launcher's folder is on no PATH (games/ is on neither
# systemd's default PATH nor sudo's secure_path) must still find it. Checked
# for the package's prefix (/usr, staged with DESTDIR), and, through GLib's
# own launcher (gio launch) with a PATH of the system's folders only, for a
# prefix whose name a shell would split or expand; desktop-file-validate
# accepts every entry.
set -uo pipefail
unset CDPATH
tool=$1 build=$2
source "$(dirname -- "$0")/../support/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# install ROOT PREFIX [DESTDIR]: installs the build; prints where the launcher
# went, as the menu sees it (without DESTDIR).
install_build() {
  local root=$1 prefix=$2 launcher
  if ! DESTDIR=${3:-} "$tool" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    fail "cmake --install --prefix $prefix: $(cat "$work/install.log")"
    return 1
  fi
  launcher=$(cd "$root" && find . -name particle-corvane -type f ! -path '*/libexec/*')
  echo "${launcher#.}"
}

valid() {
  desktop-file-validate "$1" >"$work/validate.log" 2>&1 || fail "desktop-file-validate $1: $(cat "$work/validate.log")"
}

# The package's prefix: the path as it is.
launcher=$(install_build "$work/staged" /usr "$work/staged") && {
  entry=$work/staged/usr/share/applications/particle-corvane.desktop
  valid "$entry"
  [ "$launcher" = /usr/games/particle-corvane ] || [ "$launcher" = /usr/bin/particle-corvane ] ||
    fail "the launcher went to $launcher"
  exec_line=$(grep '^Exec=' "$entry")
  [ "$exec_line" = "Exec=$launcher" ] || fail "prefix /usr: '$exec_line', not 'Exec=$launcher'"
}

# Prefixes a shell would split or expand: GLib parses Exec, finds the program
# and starts it, and the demo says why it has no window (no display here).
for name in "a b\"c\$d\`e'f é;g&(h)|<i>" "~x #y *?z"; do
  prefix="$work/$name"
  launcher=$(install_build "$prefix" "$prefix") || continue
  entry=$prefix/share/applications/particle-corvane.desktop
  valid "$entry"
  # Read to its end: the demo writes into the pipe after gio itself has returned.
  said=$(env -i PATH=/usr/bin:/bin HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    gio launch "$entry" 2>&1 | cat)
  grep -q "^Could not open the 640 x 480 OpenGL window" <<<"$said" ||
    fail "gio launch through the entry for prefix $prefix: $said ($(grep '^Exec=' "$entry"))"
done

# A % would begin a field code: it is doubled (GLib's own check that the
# program exists takes it as it stands, so gio cannot start this one).
prefix="$work/100% sure"
if install_build "$prefix" "$prefix" >/dev/null; then
  entry=$prefix/share/applications/particle-corvane.desktop
  valid "$entry"
  grep -qF "Exec=\"$work/100%% sure/" "$entry" || fail "% in the prefix: $(grep '^Exec=' "$entry")"
fi

finish_checks desktop_entry
