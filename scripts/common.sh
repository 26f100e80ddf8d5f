# Shared by ./run and ./test: installs what is missing and builds.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

say() { printf '==> %s\n' "$*"; }

# Debian packages the build, the program and the tests need.
PACKAGES=(cmake g++ make pkg-config libfltk1.3-dev googletest libgtest-dev
  xvfb xauth xdotool imagemagick x11-utils fonts-dejavu-core locales)

ensure_packages() {
  local missing=() p
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Missing packages: ${missing[*]}; install them as root (no sudo here)." >&2; exit 1; }
    sudo=(sudo)
  fi
  say "Installing missing Debian packages: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  local type=${1:-RelWithDebInfo}; shift || true
  say "Configuring ($type) in $BUILD_DIR"
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  say "Building"
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}
