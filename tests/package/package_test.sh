#!/usr/bin/env bash
# Builds the Debian packages as a packager would (install prefix /usr, so that libraries and
# pkg-config files go to the multiarch folder) and checks them as Debian's tools do: lintian
# without errors and without warnings other than the one listed below, a valid desktop entry,
# dependencies found by dpkg-shlibdeps, and the files a desktop menu and man(1) look for.
#   package_test.sh SOURCE_DIR [PROGRAM]   PROGRAM: a built porvane2-sample to check the window of
set -euo pipefail
source=$1 program=${2:-}
work=$(mktemp -d) pid=
cleanup() {
  local status=$?
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
fail() { echo "package test: $*" >&2; exit 1; }

# CPack 3.25 calls ldconfig in the libraries' scripts besides the trigger they carry.
allowed='maintscript-calls-ldconfig'

{
  cmake -S "$source" -B "$work/build" -DCMAKE_INSTALL_PREFIX=/usr -DPORVANE_BUILD_TESTS=OFF &&
    cmake --build "$work/build" -j "$(nproc)" &&
    (cd "$work/build" && cpack -G DEB -B "$work/debs")
} >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; fail "building the packages failed"; }
debs=$work/debs
sample=$(ls "$debs"/porvane2-sample_*.deb) || fail "no program package"
for p in libporvane2-win2 libporvane2-engine2 libporvane2-vcl2 libporvane2-2 libporvane2-dev; do
  ls "$debs/${p}_"*.deb >/dev/null 2>&1 || fail "no package $p"
done

lintian --tag-display-limit 0 "$debs"/*.deb >"$work/lintian.log" 2>&1 || true
if grep -E '^[EW]: ' "$work/lintian.log" | grep -vE ": ($allowed)( |$)"; then
  fail "lintian reports the lines above"
fi

dpkg-deb -x "$sample" "$work/root"
desktop=$work/root/usr/share/applications/porvane2-sample.desktop
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
grep -qx 'Icon=porvane2-sample' "$desktop" || fail "the desktop entry names another icon"
for size in 48 64 128; do
  test -f "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/porvane2-sample.png" ||
    fail "no ${size}x${size} icon in the hicolor theme"
done
for page in porvane2-sample porvane2-sim; do
  man -l "$work/root/usr/share/man/man1/$page.1.gz" >/dev/null 2>&1 || fail "no readable manual page for $page"
done
test -x "$work/root/usr/bin/porvane2-sample" && test -x "$work/root/usr/bin/porvane2-sim" ||
  fail "the programs are missing"

# Dependencies are dpkg-shlibdeps' findings, so they name the toolkit's runtime library.
depends=$(dpkg-deb -f "$sample" Depends)
case "$depends" in *libfltk1.3*) ;; *) fail "Depends lacks the toolkit: $depends" ;; esac
# Key-stroke mode loads XTest and xkbcommon when it starts, which dpkg-shlibdeps cannot see.
vcl_depends=$(dpkg-deb -f "$debs"/libporvane2-vcl2_*.deb Depends)
for pkg in libxtst6 libxkbcommon0; do
  case "$depends" in *"$pkg"*) ;; *) fail "porvane2-sample Depends lacks $pkg: $depends" ;; esac
  case "$vcl_depends" in *"$pkg"*) ;; *) fail "libporvane2-vcl2 Depends lacks $pkg: $vcl_depends" ;; esac
done
engine_depends=$(dpkg-deb -f "$debs"/libporvane2-engine2_*.deb Depends)
case "$engine_depends" in *fltk* | *libx11*) fail "the engine library depends on the toolkit: $engine_depends" ;; esac
echo "packages: $(cd "$debs" && echo *.deb)"
echo "porvane2-sample Depends: $depends"

# The desktop matches a running window to its entry by the window's X class (or name).
if [ -n "$program" ] && [ -n "${DISPLAY:-}" ]; then
  "$program" &
  pid=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$pid" --onlyvisible 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "the program's window did not appear"
  class=$(xprop -id "$window" WM_CLASS)
  case "$class" in *"\"$wm_class\""*) ;; *) fail "the window's X class is not $wm_class: $class" ;; esac
fi
