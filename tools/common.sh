# Shared by the project's scripts (run.sh, test.sh, bench.sh, package.sh, the
# web/ and windows/ scripts, the test steps' drivers and shell tests), sourced
# from the checkout's top folder: the Debian packages each job needs and
# installing the missing ones, waiting for apt's lock (the system's SDL 1.2,
# either kind, and which one it is; the browser build's node packages), the
# tests' Python, timing a step, the release environment, the project's version,
# SHA256SUMS and the Debian package, the machine's Debian registry, a private
# Xvfb, sdl12-compat unpacked into a private prefix, and a demo on a virtual X
# server found, ended with Escape and pictured.

# Packages the project needs, named after what needs them (SDL 1.2 is added by
# ensure_packages itself).
BUILD_PACKAGES=(cmake g++ make pkg-config libgl-dev)      # building the demo
RUN_PACKAGES=(libgl1-mesa-dri x11-utils)                  # running it: Mesa, xdpyinfo
HEADLESS_PACKAGES=(xvfb xdotool imagemagick)              # running it with no display
PACKAGE_PACKAGES=(dpkg-dev file)                          # CPack's DEB generator (dpkg-shlibdeps)
TEST_PACKAGES=(libgtest-dev libgmock-dev python3 python3-pil python3-xlib
  clang libclang-rt-dev clang-format desktop-file-utils "${PACKAGE_PACKAGES[@]}"
  lintian appstream mandoc librsvg2-bin  # ./test.sh; these four judge the package
  weston                                 # a compositor for the Wayland tests
  libglib2.0-bin)                        # gio, to start the menu entry as a desktop does
BENCH_PACKAGES=(libbenchmark-dev libgtest-dev python3)    # ./bench.sh

# Debian's own interpreter, the one python3-pil and python3-xlib are made for;
# a python3 found earlier on PATH may lack them.
TEST_PYTHON=/usr/bin/python3

# Timing the steps of a test script: `started=$(now)`, later `$(elapsed "$started")`
# gives the seconds since, with one decimal.
now() { date +%s%N; }
elapsed() {
  local ms=$((($(now) - $1) / 1000000))
  echo "$((ms / 1000)).$((ms % 1000 / 100))"
}

# The environment every release artefact is built in, so that the same commit
# gives the same bytes whoever builds it, wherever and whenever, from a git
# checkout or from a source tarball alike: files made with the same permissions
# whatever the builder's umask, times taken from the changelog's last entry (as
# Debian's own tools take them; SOURCE_DATE_EPOCH when it is given), in UTC,
# and C's collation. The last commit's time would exist only in a checkout, and
# the package's changelog would then disagree with its own files. The locale is
# C.UTF-8, not C: CPack cannot read a checkout whose path holds a letter
# outside ASCII under C, and sorts the same under either.
# Run from the checkout's top folder, in the subshell or script that builds.
release_environment() {
  umask 022
  export TZ=UTC LC_ALL=C.UTF-8
  ignore_build_environment
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    if [[ ! $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]]; then
      echo "SOURCE_DATE_EPOCH must be seconds since 1970, not '$SOURCE_DATE_EPOCH'" >&2
      return 1
    fi
  elif ! SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp) ||
    [ -z "$SOURCE_DATE_EPOCH" ]; then
    echo "No release date: dpkg-parsechangelog (dpkg-dev) could not read" \
      "packaging/changelog's last entry; set SOURCE_DATE_EPOCH to give one" >&2
    return 1
  fi
  export SOURCE_DATE_EPOCH
}

# What a builder's shell may carry that CMake, the compilers, Emscripten or
# dpkg-buildflags would otherwise take into a release: the compilers and their
# flags and search paths, CMake's defaults for a new build folder, an install
# root, and every DEB_ variable (DEB_BUILD_OPTIONS=noopt, DEB_CXXFLAGS_APPEND,
# DEB_*_MAINT_*, a vendor or host architecture). The release is built with the
# project's own settings only; whatever was set is named, so that nobody takes
# the package for one built with it.
RELEASE_IGNORED_VARIABLES=(CC CXX CPP CFLAGS CXXFLAGS CPPFLAGS LDFLAGS LDLIBS
  CPATH C_INCLUDE_PATH CPLUS_INCLUDE_PATH LIBRARY_PATH COMPILER_PATH GCC_EXEC_PREFIX
  EMCC_CFLAGS CMAKE_BUILD_TYPE CMAKE_TOOLCHAIN_FILE CMAKE_PREFIX_PATH CMAKE_GENERATOR
  CMAKE_INSTALL_PREFIX DESTDIR)

ignore_build_environment() {
  local name ignored=()
  for name in $(compgen -e); do
    [[ $name == DEB_* || " ${RELEASE_IGNORED_VARIABLES[*]} " == *" $name "* ]] || continue
    ignored+=("$name")
    unset "$name"
  done
  [ ${#ignored[@]} -eq 0 ] ||
    echo "The release ignores these variables of the environment: ${ignored[*]}" >&2
}

# The version of the project configured in BUILD_DIR, as CMake's project() has it.
project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# The file name of the Debian package configured in BUILD_DIR: its version
# carries the Debian release it is built on and for (+deb12), which
# cmake/Install.cmake works out; the architecture is ARCH when given (the ARM
# packages), else dpkg's, as CPack's.
debian_package_file() {
  local version
  version=$(sed -n 's/^CORVANE_DEBIAN_VERSION:INTERNAL=//p' "$1/CMakeCache.txt")
  [ -n "$version" ] || return 1
  echo "particle-corvane_${version}_${2:-$(dpkg --print-architecture)}.deb"
}

# write_sha256sums DIR FILE...: DIR/SHA256SUMS lists the files, named relative
# to DIR, with their SHA-256 sums (check them with `sha256sum -c SHA256SUMS`).
# Written beside and then renamed, under a name of its own, so that two runs at
# once each leave a whole list.
write_sha256sums() {
  local dir=$1
  shift
  (
    cd "$dir" && new=$(mktemp .SHA256SUMS.XXXXXX) || exit 1
    if sha256sum -- "$@" >"$new" && chmod 644 "$new" && mv -f "$new" SHA256SUMS; then
      exit 0
    fi
    rm -f "$new"
    exit 1
  )
}

# make_debian_package BUILD_DIR OUT_DIR [ARCH]: the Debian package as
# ./package.sh makes it, built with the `package` preset in BUILD_DIR and
# written by CPack into OUT_DIR with its sum in OUT_DIR/SHA256SUMS (this
# version's package only: an earlier version's may still be beside it), in the
# release environment (in a subshell: the caller keeps its own umask and
# variables). The folder is configured afresh each time, so that nothing set by
# hand in an earlier configuration (other flags, another compiler or layout) is
# kept: CMake then builds the program again, a matter of seconds.
# dpkg-buildflags reads no configuration of the builder's own (XDG_CONFIG_HOME,
# ~/.config/dpkg/buildflags.conf). A second run in the same folder waits for the
# first: CPack's staging folder cannot be shared, and the sum is of the package
# this run wrote. ARCH (arm64, armhf) cross-builds
# for that ARM architecture against Debian's own ARM packages
# (tools/arm_sysroot.sh), with that architecture's Debian build flags and the
# dependencies read from that system's packages (tools/arm_shlibdeps.sh).
make_debian_package() (
  arch=${3:-} configure=() pack=()
  release_environment || exit 1
  if [ -n "$arch" ]; then
    sysroot=$(tools/arm_sysroot.sh "$arch") || exit 1
    export DEB_HOST_ARCH=$arch CORVANE_ARM_SYSROOT=$sysroot
    configure=(--toolchain "$PWD/cmake/$(arm_triplet "$arch").cmake")
    pack=(-D CPACK_DEBIAN_PACKAGE_ARCHITECTURE="$arch"
      -D SHLIBDEPS_EXECUTABLE="$PWD/tools/arm_shlibdeps.sh")
  fi
  mkdir -p "$1" && exec 9>"$1/.package.lock" && flock 9 || exit 1
  XDG_CONFIG_HOME=/dev/null cmake --preset package --fresh -B "$1" "${configure[@]}" >/dev/null &&
    cmake --build "$1" -j"$(nproc)" --target particle-corvane &&
    cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2" "${pack[@]}" >/dev/null &&
    write_sha256sums "$2" "$(debian_package_file "$1" "$arch")"
)

# The GNU triplet of an ARM architecture of Debian's, as the toolchain files
# in cmake/ are named.
arm_triplet() {
  case $1 in
    arm64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    *) echo "no ARM architecture: '$1' (arm64 or armhf)" >&2; return 1 ;;
  esac
}

# The first Debian registry among this machine's apt sources that is not the
# security archive, from one-line entries (sources.list) or deb822 files.
debian_registry() {
  local file uri
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    if [[ $file == *.sources ]]; then
      uri=$(sed -n 's/^URIs:[[:space:]]*//p' "$file" | tr ' ' '\n')
    else
      uri=$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\2/p' "$file")
    fi
    uri=$(grep -v -e security -e '^$' <<<"$uri" | grep -i debian | head -n 1)
    [ -n "$uri" ] && echo "$uri" && return 0
  done
  return 1
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# apt-get as root, without questions, waiting for the package manager's lock
# when something else holds it (unattended upgrades, another install) instead
# of failing at once: apt says "Waiting for cache lock" while it waits.
APT_LOCK_TIMEOUT=${CORVANE_APT_LOCK_TIMEOUT:-900}
apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout="$APT_LOCK_TIMEOUT" "$@"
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
  echo "Installing: ${missing[*]} (waiting up to $APT_LOCK_TIMEOUT s for apt's lock" \
    "if another package manager holds it)"
  apt_get update -q
  apt_get install -y -q "${missing[@]}"
}

# Which SDL 1.2 the machine has installed, with its Debian version: the classic
# library, or the compatibility layer over SDL 2, which numbers its releases
# from 1.2.50 (Debian 13 ships it as libsdl1.2-dev).
system_sdl() {
  local version
  version=$(dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' libsdl1.2-dev \
    libsdl1.2-compat-dev 2>/dev/null | sed -n 's/^ii *//p' | head -n 1)
  if dpkg --compare-versions "${version:-0}" ge 1.2.50; then
    echo "sdl12-compat $version"
  else
    echo "the classic SDL $version"
  fi
}

# Starts Xvfb on a display it picks itself, exports DISPLAY and XVFB_PID.
# -noreset: a server that resets when its last client disconnects makes SDL 1.2's
# second connection fail now and then.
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

# The compatibility layer that provides SDL 1.2's API over SDL 2, and the SDL 2
# libraries it needs, unpacked into PREFIX without being installed: it conflicts
# with the classic library the rest of the build uses. Build against it with
# -DCMAKE_PREFIX_PATH=PREFIX/usr and run with LD_LIBRARY_PATH=$(sdl12_compat_libdir PREFIX).
SDL12_COMPAT_PACKAGES=(libsdl1.2-compat libsdl1.2-compat-dev libsdl1.2-compat-shim
  libsdl2-2.0-0 libdecor-0-0 libsamplerate0 libwayland-cursor0 libwayland-egl1)

sdl12_compat_libdir() {
  echo "$1/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
}

fetch_sdl12_compat() {
  local prefix=$1 libdir
  libdir=$(sdl12_compat_libdir "$prefix")
  [ -e "$libdir/libSDL-1.2.so.0" ] && [ -e "$libdir/libSDL2-2.0.so.0" ] && return 0
  local downloads
  downloads=$(mktemp -d)
  # apt-get download needs the package lists, which a fresh machine may lack.
  if ! (cd "$downloads" && apt-get download -q "${SDL12_COMPAT_PACKAGES[@]}" >/dev/null 2>&1); then
    apt_get update -q >/dev/null
    (cd "$downloads" && apt-get download -q "${SDL12_COMPAT_PACKAGES[@]}" >/dev/null) || return 1
  fi
  mkdir -p "$prefix"
  for deb in "$downloads"/*.deb; do dpkg-deb -x "$deb" "$prefix" || return 1; done
  rm -rf "$downloads"
  # Anything SDL 2 links against that the machine lacks would only show at run time.
  if LD_LIBRARY_PATH="$libdir" ldd "$libdir/libSDL2-2.0.so.0" | grep 'not found'; then
    echo "SDL 2 in $prefix lacks the libraries above" >&2
    return 1
  fi
}

# Prints the id of the demo's window on $DISPLAY once it is there; fails after
# about 20 s, or at once when the process given as $1 has ended.
find_demo_window() {
  local pid=$1 window
  for _ in $(seq 200); do
    window=$(xdotool search --name "Particle Corvane" 2>/dev/null | head -n 1)
    [ -n "$window" ] && echo "$window" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Ends the demo running as process $1 (a child of this shell) the way a user
# would, with Escape, and returns its exit status. A demo without a window, or
# one still running 20 s after Escape, is killed and counts as failed (status
# 124 when Escape was not heeded).
end_demo() {
  local pid=$1 window status=0
  if ! window=$(find_demo_window "$pid"); then
    kill "$pid" 2>/dev/null
    wait "$pid" || status=$?
    return $((status == 0 ? 1 : status))
  fi
  xdotool key --window "$window" Escape 2>/dev/null
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 124
  fi
  wait "$pid" || status=$?
  return "$status"
}

# The picture a run without a display leaves of the demo on the virtual X server:
#   screenshot_demo PID SHOT SCREENSHOT [CAPTURE]
# Once the window of the demo running as process PID is up, waits three seconds,
# has `CAPTURE WINDOW FILE` take the picture into SHOT (by default the whole
# screen), then ends the demo with Escape. Only when the demo ended with status 0
# and the picture was taken does SHOT become SCREENSHOT; otherwise it says which
# of the two failed and returns non-zero. SHOT is the caller's own temporary file
# (the caller removes it if the run is interrupted), so another run in the same
# folder neither deletes this run's picture nor sees half of it.
capture_screen() { import -window root "$2"; }

screenshot_demo() {
  local demo=$1 shot=$2 screenshot=$3 capture=${4:-capture_screen} window taken=no status=0
  if window=$(find_demo_window "$demo"); then
    sleep 3
    if kill -0 "$demo" 2>/dev/null && "$capture" "$window" "$shot" && [ -s "$shot" ]; then
      taken=yes
    fi
  fi
  end_demo "$demo" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "The demo failed (exit status $status); no screenshot was saved." >&2
    return "$status"
  fi
  if [ "$taken" != yes ]; then
    echo "The demo ran and ended normally, but the screenshot could not be taken." >&2
    return 1
  fi
  chmod 644 "$shot"  # as the other build outputs, not mktemp's private mode
  mv -f "$shot" "$screenshot"
  echo "Screenshot saved to $screenshot"
}

# The Windows build (windows/): the mingw-w64 cross compiler (its POSIX-threads
# variant), what cross-builds SDL 1.2 from Debian's sources (dpkg-dev unpacks
# them), wine with the host's Mesa to run and test the result, NSIS for the
# installer, a PE reader for the tests of the program's resources, python3
# that writes the zip again with fixed dates and modes (cmake/normalize_zip.py),
# and what ./run.sh --windows asks the X server with (xdpyinfo, xwininfo).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 make dpkg-dev python3
  wine wine64 libgl1-mesa-dri xvfb xdotool imagemagick nsis python3-pefile x11-utils)

# The browser build (Emscripten) and its tests in headless Chromium, and
# firefox-esr with a window on Xvfb (headless it has no WebGL), and xdpyinfo
# that ./run.sh --web asks whether a display answers with. node and
# npm come from Debian unless the machine already has them from elsewhere;
# googletest holds the GoogleTest sources that the unit tests are built with.
WEB_PACKAGES=(emscripten chromium firefox-esr xvfb googletest python3 x11-utils)

# Installs the browser build's packages, then the node packages pinned in
# package-lock.json, again only when the lock file has changed. No install
# script runs and no browser is downloaded: puppeteer-core drives Debian's
# chromium.
ensure_web_tools() {
  local wanted=("${WEB_PACKAGES[@]}")
  command -v node >/dev/null || wanted+=(nodejs)
  command -v npm >/dev/null || wanted+=(npm)
  ensure_packages "${wanted[@]}" || return 1
  local stamp=node_modules/.installed-package-lock.json
  cmp -s package-lock.json "$stamp" 2>/dev/null && return 0
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund || return 1
  cp package-lock.json "$stamp"
}

# The ARM builds (tests/arm/, tools/arm_sysroot.sh): the cross compilers, qemu
# to run what they make (binfmt-support registers it for programs started
# directly), and mmdebstrap, which unpacks Debian's ARM packages into the
# system the builds are made against.
ARM_PACKAGES=(crossbuild-essential-arm64 crossbuild-essential-armhf qemu-user-static
  binfmt-support mmdebstrap)

# This machine's Debian release by its code name (bookworm, trixie).
host_debian_suite() {
  local codename
  codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2>/dev/null | tr -d '"')
  [ -n "$codename" ] && echo "$codename"
}

# ensure_qemu_binfmt NAME...: the kernel hands programs of each named kind
# (qemu-aarch64, qemu-arm) to qemu when they are started directly, as the tests
# start the program of a cross build. binfmt-support registers qemu when it is
# installed, but only on a machine whose init mounts binfmt_misc and enables
# what it lists (systemd does); where nothing has, this does, and says so.
ensure_qemu_binfmt() {
  local dir=/proc/sys/fs/binfmt_misc name
  if [ ! -e "$dir/status" ]; then
    echo "Mounting binfmt_misc on $dir: nothing has, so the kernel cannot hand ARM programs to qemu"
    as_root mount -t binfmt_misc binfmt_misc "$dir" || return 1
  fi
  for name in "$@"; do
    [ "$(head -n 1 "$dir/$name" 2>/dev/null)" = enabled ] && continue
    echo "Registering qemu with the kernel for $name programs (update-binfmts --enable $name)"
    # Another run may have registered it in the meantime: what counts is that it is.
    as_root update-binfmts --enable "$name" ||
      [ "$(head -n 1 "$dir/$name" 2>/dev/null)" = enabled ] || return 1
  done
}
