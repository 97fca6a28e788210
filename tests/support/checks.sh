# The bookkeeping of the shell tests, sourced by them: `fail WHAT...` reports a
# failed check and counts it, so that a test goes on to its other checks;
# `finish_checks NAME` then ends the test, with status 1 when any check failed.
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

finish_checks() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all $1 checks passed"
}
