#!/usr/bin/env bash
# Runs a Windows program under wine, in a wine prefix of the project's own
# (made on first use) rather than the user's ~/.wine, and quietly: no debug
# channels, and no offer to install the .NET and HTML engines wine lacks.
#   windows/wine.sh PROGRAM.exe [ARGS...]
#   windows/wine.sh wineserver -k      (or -w: the prefix's wine server)
# CORVANE_WINEPREFIX picks another prefix. Used as CMake's emulator for the
# Windows build, so that CTest runs the unit tests through it.
export WINEPREFIX="${CORVANE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/particle-corvane/wine}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64
# Made once (15 to 20 s), under a lock: CTest may start several programs at once.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
if [ "${1:-}" = wineserver ]; then
  shift
  exec wineserver "$@"
fi
exec wine "$@"
