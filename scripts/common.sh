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

# Locales the code page tests switch to.
ensure_locales() {
  local l
  for l in de_DE.ISO-8859-1:de_DE:ISO-8859-1 ja_JP.EUC-JP:ja_JP:EUC-JP; do
    IFS=: read -r name input charset <<<"$l"
    locale -a 2>/dev/null | grep -qi "^${name%%.*}\.$(echo "$charset" | tr -d '-' | tr 'A-Z' 'a-z')\$" && continue
    local sudo=(); [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    say "Generating the locale $name for the code page tests"
    "${sudo[@]}" localedef -i "$input" -f "$charset" "$name" || say "Could not generate $name; the tests that need it are skipped"
  done
}

build() {
  local type=${1:-RelWithDebInfo}; shift || true
  say "Configuring ($type) in $BUILD_DIR"
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  say "Building"
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}
