#!/usr/bin/env bash
# Builds the Debian packages as a Debian maintainer does (scripts/build-packages:
# dpkg-buildpackage on a copy of the tree), twice in a fresh folder at the same path, and checks
# them as Debian's tools do: the two builds give the same bytes, lintian on the .changes reports
# no errors and no warnings, the desktop entry is valid, the dependencies are dpkg-shlibdeps'
# findings plus the libraries the program opens itself, the libraries carry a symbols or
# shlibs file and dpkg's ldconfig trigger, programs and libraries are hardened, static
# libraries carry no debug information, no file holds the build path, a desktop menu and man(1)
# find what they look for, and programs build against the development package.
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

debs=$work/deb
build_packages() {
  DEB_BUILD_DIR=$debs "$source/scripts/build-packages" >"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log" >&2; fail "building the packages failed"; }
}
build_packages
mv "$debs" "$work/first"
build_packages
for first in "$work"/first/*.deb; do
  cmp -s "$first" "$debs/${first##*/}" || fail "two builds of the same tree differ in ${first##*/}"
done
echo "two builds at $debs gave the same bytes: $(cd "$debs" && echo *.deb)"

sample=$(ls "$debs"/porvane2-sample_*.deb) || fail "no program package"
for p in porvane2 libporvane2-engine2 libporvane2-2 libporvane2-dev; do
  ls "$debs/${p}_"*.deb >/dev/null 2>&1 || fail "no package $p"
done
# The internal layers are inside the two libraries, no packages of their own.
if ls "$debs" | grep -E '^libporvane2-(win|vcl)'; then fail "an internal layer has a package (above)"; fi

lintian --tag-display-limit 0 "$debs"/*.changes >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -E '^[EW]: ' "$work/lintian.log"; then
  fail "lintian reports the lines above"
fi

for deb in "$debs"/*.deb; do
  dpkg-deb -x "$deb" "$work/root"
done
root=$work/root
if grep -rl -- "$debs" "$root"; then fail "the files above hold the build path $debs"; fi

desktop=$root/usr/share/applications/porvane2-sample.desktop
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
grep -qx 'Icon=porvane2-sample' "$desktop" || fail "the desktop entry names another icon"
for size in 16 24 32 48 64 128; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/porvane2-sample.png
  test -f "$icon" || fail "no ${size}x${size} icon in the hicolor theme"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon has another size"
done
for page in porvane2-sample porvane2-sim porvane2; do
  man -l "$root/usr/share/man/man1/$page.1.gz" >/dev/null 2>&1 || fail "no readable manual page for $page"
done
test -x "$root/usr/bin/porvane2-sample" && test -x "$root/usr/bin/porvane2-sim" &&
  test -x "$root/usr/bin/porvane2" || fail "the programs are missing"
test -f "$root/usr/share/bash-completion/completions/porvane2" || fail "no bash completion for porvane2"

# Hardened (dpkg-buildflags hardening=+all): every address fixed at load time and read-only
# after relocation, the programs position-independent.
libdir=$(dirname "$(ls "$root"/usr/lib/*/libporvane2-engine.so.2)")
for elf in "$root/usr/bin/porvane2-sample" "$root/usr/bin/porvane2-sim" "$root/usr/bin/porvane2" \
  "$libdir/libporvane2-engine.so.2" \
  "$libdir/libporvane2.so.2"; do
  readelf -d "$elf" | grep -q 'BIND_NOW' || fail "${elf##*/} is not linked with -z now"
  readelf -lW "$elf" | grep -q 'GNU_RELRO' || fail "${elf##*/} has no read-only relocations"
done
for elf in "$root/usr/bin/porvane2-sample" "$root/usr/bin/porvane2-sim" "$root/usr/bin/porvane2"; do
  readelf -h "$elf" | grep -q 'Position-Independent' || fail "${elf##*/} is not a PIE"
done
for archive in "$libdir"/*.a; do
  if readelf -S "$archive" | grep -q '\.debug_'; then fail "${archive##*/} carries debug information"; fi
done

# Dependencies are dpkg-shlibdeps' findings, so they name the toolkit's runtime library, and
# the X libraries the program opens at run time.
depends=$(dpkg-deb -f "$sample" Depends)
for d in libfltk1.3 libxtst6 libxkbcommon0; do
  case "$depends" in *"$d"*) ;; *) fail "Depends lacks $d: $depends" ;; esac
done
control_depends=$(dpkg-deb -f "$debs"/libporvane2-2_*.deb Depends)
for d in libxtst6 libxkbcommon0; do
  case "$control_depends" in *"$d"*) ;; *) fail "libporvane2-2 Depends lacks $d: $control_depends" ;; esac
done
engine_depends=$(dpkg-deb -f "$debs"/libporvane2-engine2_*.deb Depends)
case "$engine_depends" in *fltk* | *libx11*) fail "the engine library depends on the toolkit: $engine_depends" ;; esac
# The command line needs the engine library and no toolkit; its wedge opens the X libraries
# that type, as the sample does.
cli_depends=$(dpkg-deb -f "$debs"/porvane2_*.deb Depends)
case "$cli_depends" in *libporvane2-engine2*) ;; *) fail "porvane2 does not depend on the engine library: $cli_depends" ;; esac
case "$cli_depends" in *fltk*) fail "porvane2 depends on the toolkit: $cli_depends" ;; esac
for d in libxtst6 libxkbcommon0; do
  case "$cli_depends" in *"$d"*) ;; *) fail "porvane2 Depends lacks $d: $cli_depends" ;; esac
done
dev_depends=$(dpkg-deb -f "$debs"/libporvane2-dev_*.deb Depends)
version=$(dpkg-deb -f "$sample" Version)
for p in libporvane2-engine2 libporvane2-2; do
  case "$dev_depends" in *"$p (= $version)"*) ;; *) fail "libporvane2-dev does not depend on $p (= $version)" ;; esac
done
# Each library tells dpkg-shlibdeps what a program built against it needs, and runs ldconfig
# through dpkg's trigger, not a script of its own.
for p in libporvane2-engine2:symbols libporvane2-2:shlibs; do
  mkdir "$work/${p%:*}"
  dpkg-deb -e "$debs/${p%:*}"_*.deb "$work/${p%:*}"
  test -s "$work/${p%:*}/${p#*:}" || fail "${p%:*} has no ${p#*:} file"
  grep -qx 'activate-noawait ldconfig' "$work/${p%:*}/triggers" || fail "${p%:*} has no ldconfig trigger"
  for script in preinst postinst prerm postrm; do
    [ ! -e "$work/${p%:*}/$script" ] || fail "${p%:*} has a $script script"
  done
done
echo "porvane2-sample Depends: $depends"

# The command both programs name when /dev/uinput is closed to them is in porvane2, at the path
# the packaged program names, and the window's package depends on it.
said=$(env -u DISPLAY -u WAYLAND_DISPLAY PORVANE2_UINPUT=/nonexistent/uinput LD_LIBRARY_PATH="$libdir" \
  "$root/usr/bin/porvane2" wedge /dev/null 2>&1 >/dev/null || true)
grant=$(echo "$said" | grep -o '/usr/share/[a-z0-9/-]*/enable-uinput-access' | sed -n 1p || true)
[ -n "$grant" ] || fail "porvane2 wedge without /dev/uinput names no enable-uinput-access: $said"
dpkg-deb -c "$debs"/porvane2_*.deb | grep " \.$grant\$" >/dev/null || fail "porvane2 does not ship $grant"
case "$depends" in *"porvane2 (= $version)"*) ;; *) fail "porvane2-sample does not depend on porvane2 (= $version)" ;; esac

# The development package's headers: where they are, the include path its CMake package and
# pkg-config files give, each header on its own, no Windows names for the engine's users.
"$source/tests/install/headers_test.sh" "$root/usr" "$libdir"

# The development package with the two runtime packages is enough to build with: the control's
# consumer through the CMake package, an example against each library through pkg-config.
{
  cmake -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root/usr" &&
    cmake --build "$work/consumer" && "$work/consumer/consumer"
} >"$work/consumer.log" 2>&1 || { cat "$work/consumer.log" >&2; fail "the control's consumer does not build against the packages"; }
# shellcheck disable=SC2046
c++ -std=c++20 "$source/examples/line_reader.cpp" -o "$work/line_reader" \
  $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs porvane2-engine) ||
  fail "line_reader does not build against the packages' pkg-config file"
readelf -d "$work/line_reader" | grep -q 'NEEDED.*libporvane2-engine\.so\.2' ||
  fail "line_reader is not linked with the engine's shared library"
# shellcheck disable=SC2046
c++ -std=c++20 "$source/examples/form_host.cpp" -o "$work/form_host" \
  $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs porvane2) ||
  fail "form_host does not build against the packages' pkg-config file"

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
