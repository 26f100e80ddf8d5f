# Shared by ./run and ./test: installs what is missing and builds.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

say() { printf '==> %s\n' "$*"; }

# Debian packages that building and running the program need (./run, scripts/install-library):
# the compiler and build tools, the toolkit's, X's and fontconfig's headers, GLib's for the
# examples, the fonts the window shows text with, and a virtual display for ./run --headless.
RUN_PACKAGES=(cmake g++ make pkg-config libfltk1.3-dev libx11-dev libxtst-dev libxkbcommon-dev
  libfontconfig-dev libglib2.0-dev fonts-dejavu-core fonts-droid-fallback xvfb xauth
  x11-xkb-utils xkb-data)
# What the tests need besides (./test): the test framework, tools that drive and look at
# windows, the code page locales, a network serial port server, the packaging checks, the
# command line's completion, the wedge's service, and the test machine of the "vm" tests
# (tests/vm/).
TEST_PACKAGES=(googletest libgtest-dev xdotool imagemagick x11-utils locales netbase ser2net
  dpkg-dev lintian desktop-file-utils man-db bash-completion
  qemu-system-x86 busybox-static xz-utils zstd
  sway seatd wev xwayland udev  # the test machine's Wayland desktop (tests/vm/wayland-session)
  systemd)  # the wedge's user unit and udev rule: systemd-analyze, systemd-escape

# as_root COMMAND...: runs COMMAND as root, through sudo when not root.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "This step needs root and there is no sudo here; run it as root: $*" >&2
    return 1
  fi
}

# ensure_packages [PACKAGE...]: installs what is missing of RUN_PACKAGES and those given.
ensure_packages() {
  local missing=() p
  for p in "${RUN_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "Installing missing Debian packages: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
}

# Locales the code page tests switch to.
ensure_locales() {
  local l
  for l in de_DE.ISO-8859-1:de_DE:ISO-8859-1 ja_JP.EUC-JP:ja_JP:EUC-JP; do
    IFS=: read -r name input charset <<<"$l"
    locale -a 2>/dev/null | grep -qi "^${name%%.*}\.$(echo "$charset" | tr -d '-' | tr 'A-Z' 'a-z')\$" && continue
    say "Generating the locale $name for the code page tests"
    as_root localedef -i "$input" -f "$charset" "$name" || say "Could not generate $name; the tests that need it are skipped"
  done
}

# Sanitizer and fuzzing builds (./test --sanitize, ./test --fuzz) use clang, in build dirs of their own.
# The release's default clang (14 on Debian 12, 19 on Debian 13).
CLANG_PACKAGES=(clang libclang-rt-dev)
CLANG_CMAKE_ARGS=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
SANITIZE_BUILD_DIR=${SANITIZE_BUILD_DIR:-$ROOT/build-asan}
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-10}
FUZZ_TARGETS=(form_text property_bag escapes codepage block_framer telnet)
# Files of the program a target reads, seeds besides its corpus (the replay test names them too).
declare -A FUZZ_SEEDS=([form_text]=$ROOT/ui/PorvaneSample.dfm)

# Any sanitizer report fails the run; leaks inside the X and font libraries are theirs, not ours.
export_sanitizer_options() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp:print_suppressions=0
}

# Builds the libFuzzer targets and runs each for FUZZ_SECONDS over its committed seeds and its
# FUZZ_SEEDS. New inputs found go to the build dir, not the committed corpus; a crash's input is
# kept under $FUZZ_BUILD_DIR/fuzz-crashes/<target>/ to be added to tests/fuzz/corpus/<target>/
# once fixed.
run_fuzzers() {
  local t failed=()
  BUILD_DIR=$FUZZ_BUILD_DIR build RelWithDebInfo "${CLANG_CMAKE_ARGS[@]}" -DPORVANE_FUZZ=ON \
    --target fuzz_targets
  export_sanitizer_options
  for t in "${FUZZ_TARGETS[@]}"; do
    local work=$FUZZ_BUILD_DIR/fuzz-corpus/$t crashes=$FUZZ_BUILD_DIR/fuzz-crashes/$t/
    local seeds=()
    [ -n "${FUZZ_SEEDS[$t]:-}" ] && seeds=(-seed_inputs="${FUZZ_SEEDS[$t]}")
    mkdir -p "$work" "$crashes"
    say "Fuzzing $t for ${FUZZ_SECONDS}s"
    if ! "$FUZZ_BUILD_DIR/tests/fuzz/${t}_fuzz" -max_total_time="$FUZZ_SECONDS" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes" "${seeds[@]}" \
      "$work" "$ROOT/tests/fuzz/corpus/$t" 2>"$FUZZ_BUILD_DIR/fuzz-$t.log"; then
      tail -n 60 "$FUZZ_BUILD_DIR/fuzz-$t.log" >&2
      failed+=("$t")
    fi
    grep -E '^stat::number_of_executed_units|^Done' "$FUZZ_BUILD_DIR/fuzz-$t.log" || true
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]} (inputs in $FUZZ_BUILD_DIR/fuzz-crashes/)" >&2
    return 1
  fi
  say "Fuzzing: no faults in ${FUZZ_TARGETS[*]}"
}

# build TYPE [cmake options...] [--target TARGET...]: everything unless targets are named.
build() {
  local type=${1:-RelWithDebInfo}; shift || true
  local options=() targets=()
  while [ $# -gt 0 ]; do
    if [ "$1" = --target ]; then shift; targets=("$@"); break; fi
    options+=("$1"); shift
  done
  say "Configuring ($type) in $BUILD_DIR"
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="$type" "${options[@]}" >/dev/null
  if [ ${#targets[@]} -eq 0 ]; then
    say "Building"
    cmake --build "$BUILD_DIR" -j "$(nproc)"
  else
    say "Building ${targets[*]}"
    cmake --build "$BUILD_DIR" -j "$(nproc)" --target "${targets[@]}"
  fi
}
