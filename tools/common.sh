# Shared by run.sh, test.sh and bench.sh: installing what is missing from
# Debian's packages, and starting a private virtual X server.

# Packages the project needs, by purpose.
BUILD_PACKAGES=(cmake g++ make pkg-config libgl-dev libgtest-dev libgmock-dev)
RUN_PACKAGES=(libgl1-mesa-dri xvfb xdotool imagemagick x11-utils)
TEST_PACKAGES=(python3 python3-pil python3-xlib clang libclang-rt-dev clang-format)
BENCH_PACKAGES=(libbenchmark-dev)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Installs every named package that is not installed yet; SDL 1.2 comes either
# as the classic library or as its compatibility layer over SDL 2, whichever the
# machine already has.
ensure_packages() {
  local wanted=("$@") missing=()
  if ! is_installed libsdl1.2-dev && ! is_installed libsdl1.2-compat-dev; then
    wanted+=(libsdl1.2-dev)
  fi
  for package in "${wanted[@]}"; do
    is_installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# Starts Xvfb on a display it picks itself, exports DISPLAY and XVFB_PID.
# -noreset: a server that resets when its last client leaves makes SDL 1.2's
# second open of the display fail now and then.
start_xvfb() {
  local size="${1:-1024x768x24}" displayfile
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$displayfile" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    sleep 0.05
  done
  export DISPLAY=":$(tr -d '\n' <"$displayfile")"
  rm -f "$displayfile"
  export XVFB_PID
}

stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  return 0
}
