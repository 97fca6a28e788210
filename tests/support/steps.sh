# What the steps of ./test.sh share, sourced after tools/common.sh from the
# checkout's top folder: running a build's CTest tests (./test.sh and the
# browser and the Windows steps, tests/web/test_web.sh and
# tests/windows/test_windows.sh) and comparing what the browser and the Windows
# build draw with the desktop build's frame dump.

# run_tests PRESET DIR: the CTest tests of that preset's build (in DIR), on
# every core, once. A test that fails fails its step: nothing is run again, as a
# crash or a sanitizer report that shows one time in ten is a fault, not bad
# luck; a test that can be hurt by a busy machine is mended where it waits. The
# names of the failed tests go to DIR/Testing/Temporary/ThisRun.log, which
# ./test.sh repeats in its last lines: it lists the records of its own run in
# the file CORVANE_TEST_RECORDS names (another run may share the checkout).
run_tests() {
  local preset=$1 dir=$2 record=$2/Testing/Temporary/ThisRun.log failed
  mkdir -p "${record%/*}" && : >"$record" && rm -f "${record%/*}"/LastTestsFailed*.log
  [ -z "${CORVANE_TEST_RECORDS:-}" ] || echo "$record" >>"$CORVANE_TEST_RECORDS"
  ctest --preset "$preset" -j"$(nproc)" && return 0
  failed=$(failed_tests "$dir")
  echo "failed: ${failed:-CTest itself (no test named)}" >>"$record"
  return 1
}

# failed_tests DIR: the names of the tests CTest's last run in DIR failed.
failed_tests() {
  local log=$1/Testing/Temporary/LastTestsFailed.log
  [ -f "$log" ] && cut -d: -f2- "$log" | paste -sd' '
}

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
