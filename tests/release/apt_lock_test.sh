#!/usr/bin/env bash
# ensure_packages while another package manager holds apt's lock (unattended
# upgrades on a person's machine): it says that it waits, waits until the lock
# is free, and installs. Installs PACKAGE (default: hello, a tiny one that must
# not be installed yet) and removes it again; needs root and the registry.
#   tests/release/apt_lock_test.sh [PACKAGE]
set -uo pipefail
unset CDPATH; cd -P -- "$(dirname -- "$0")/../.."
source tools/common.sh
package=${1:-hello}
if [ "$(id -u)" -ne 0 ]; then
  echo "apt_lock_test: needs root (it installs $package)" >&2
  exit 1
fi
if is_installed "$package"; then
  echo "apt_lock_test: $package is installed already; name a package that is not" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# apt takes an fcntl lock (flock(1) would not stop it). It is held until apt
# says it waits for it (or ensure_packages has ended without waiting), so the
# install meets it however long the package lists take to update.
"$TEST_PYTHON" - "$work" <<'PYTHON' &
import fcntl, os, sys, time
work = sys.argv[1]
with open("/var/lib/dpkg/lock-frontend", "w") as lock:
    fcntl.lockf(lock, fcntl.LOCK_EX)
    open(os.path.join(work, "held"), "w").close()
    deadline = time.monotonic() + 600
    while not os.path.exists(os.path.join(work, "release")) and time.monotonic() < deadline:
        time.sleep(0.2)
PYTHON
holder=$!
for _ in $(seq 100); do [ -e "$work/held" ] && break; sleep 0.1; done
[ -e "$work/held" ] || { echo "apt_lock_test: could not take the lock" >&2; exit 1; }

ensure_packages "$package" >"$work/out" 2>&1 &
installer=$!
while kill -0 "$installer" 2>/dev/null && ! grep -q "Waiting for cache lock" "$work/out"; do
  sleep 0.2
done
sleep 2  # still waiting a moment later
touch "$work/release"
wait "$installer"
status=$?
wait "$holder"
cat "$work/out"
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
check "ensure_packages succeeded" '[ "$status" -eq 0 ]'
check "$package is installed" 'is_installed "$package"'
check "it said that it waits for the lock" 'grep -q "apt.s lock" "$work/out"'
check "apt waited for the lock rather than giving up" \
  'grep -q "Waiting for cache lock" "$work/out" && ! grep -q "^E: Could not get lock" "$work/out"'
is_installed "$package" && apt_get remove -y -q "$package" >/dev/null
[ "$failures" -eq 0 ]
