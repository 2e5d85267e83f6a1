# Shared by the two entry scripts: the Debian packages this project needs, installed
# when we are root, or the one apt-get line to run when we are not.
SOLMIRADA_PACKAGES="build-essential cmake pkg-config clang libclang-rt-14-dev clang-format-14 clang-tidy-14 googletest libgtest-dev libgmock-dev libbenchmark-dev libstb-dev zlib1g-dev libsdl2-dev unifont xvfb xauth xdotool libx11-dev tidy tmux"

solmirada_install_deps() { solmirada_install_packages $SOLMIRADA_PACKAGES; }

# Installs those of the named packages that are missing (as root), or says how.
solmirada_install_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "Some packages are missing. Run this once, then run this script again:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

solmirada_jobs() { nproc 2>/dev/null || echo 2; }

# The browser build and its test: emscripten, Debian's chromium, npm (a Node.js from
# elsewhere may bring its own), and what the native build of the demo magazine needs.
SOLMIRADA_WEB_PACKAGES="build-essential cmake pkg-config libstb-dev unifont python3 emscripten chromium"

solmirada_install_web_deps() {
  local packages=$SOLMIRADA_WEB_PACKAGES
  command -v npm >/dev/null 2>&1 || packages="$packages npm"
  solmirada_install_packages $packages
}

# The Windows build: the cross compiler, Wine to run what it builds, GoogleTest's sources
# and zlib to build the tests for Windows, and what the demo magazine needs.
SOLMIRADA_WINDOWS_PACKAGES="cmake g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 libstb-dev libz-mingw-w64-dev googletest unifont"

solmirada_install_windows_deps() { solmirada_install_packages $SOLMIRADA_WINDOWS_PACKAGES; }

# The Linux cross builds (scripts/build-cross): the cross compilers, qemu-user to run what
# they build, GoogleTest's and zlib's sources (binutils-source holds a copy of zlib) for
# the tests, and the host's SDL2 and Xlib headers for the window backend (SDL2 is looked
# up at run time: no package of the other machine is needed).
SOLMIRADA_CROSS_PACKAGES="cmake g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user googletest binutils-source libstb-dev libsdl2-dev libx11-dev unifont dpkg-dev"

solmirada_install_cross_deps() { solmirada_install_packages $SOLMIRADA_CROSS_PACKAGES; }

# One Wine session for a whole build or test run, in the build's own prefix (WINEPREFIX):
# its server stays up until solmirada_wine_session_end, and the prefix and its services are
# made before anything runs in parallel. A first start with several programs at once can
# take a minute or hang, and a server that ends between two programs (3 s after its last
# one) can meet a program that starts at that moment.
solmirada_wine_session_start() {
  mkdir -p "$1/wineprefix"
  export WINEPREFIX="$(cd "$1/wineprefix" && pwd)" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  /usr/lib/wine/wineserver -p
  /usr/lib/wine/wine64 wineboot -u >/dev/null 2>&1
}

solmirada_wine_session_end() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
}
