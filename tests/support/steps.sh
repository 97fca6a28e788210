# What the browser and the Windows steps of ./test.sh (tests/web/test_web.sh,
# tests/windows/test_windows.sh) share, sourced after tools/common.sh from the
# checkout's top folder: comparing what their build draws with the desktop
# build's frame dump.

# compare_frame_dumps NAME DIR "FRAME..." COMMAND...
# For each frame number, what `COMMAND... FRAME` prints (the NAME build's frame
# dump) against what the desktop build's frame dump (build/tests/frame_dump,
# built here, build/ configured first if it is not yet) prints for that frame.
# The dumps and their differences go into DIR; line ends are not compared (the
# Windows build writes CR LF). Prints a line for each frame; returns non-zero
# when any frame differs or a dump could not be made.
compare_frame_dumps() {
  local name=$1 dir=$2 frames=$3 status=0 frame desktop other
  shift 3
  if ! { [ -f build/CMakeCache.txt ] ||
         cmake --preset release -DBUILD_TESTING=ON -DPython3_EXECUTABLE="$TEST_PYTHON" \
           >/dev/null; } ||
     ! cmake --build build --target frame_dump >/dev/null; then
    echo "The desktop build's frame dump could not be built."
    return 1
  fi
  for frame in $frames; do
    desktop=$dir/frame$frame.desktop.txt other=$dir/frame$frame.$name.txt
    if build/tests/frame_dump "$frame" >"$desktop" &&
       "$@" "$frame" | tr -d '\r' >"$other" && [ -s "$other" ] &&
       diff "$desktop" "$other" >"$dir/frame${frame}_diff.txt"; then
      echo "Frame $frame: the desktop and the $name build draw the same" \
           "$(grep -c particle "$other") particles, colours and positions alike."
    else
      echo "Frame $frame: the desktop and the $name build differ ($dir/frame${frame}_diff.txt)."
      status=1
    fi
  done
  return "$status"
}
