#!/usr/bin/env bash
# Installs the build into a scratch prefix (as an ordinary user when run as root), checks what
# came there, and builds programs against it as another project would: the control's consumer
# and the examples with CMake, and the examples with pkg-config. The examples then run against a
# pty and a TCP server of the test's own (test_examples, given as the third argument).
set -euo pipefail
build=$1 source=$2 examples_test=$3
CXX=${CXX:-c++}
LDFLAGS=${LDFLAGS:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install test: $*" >&2; exit 1; }

as_user=()
nobody=(setpriv --reuid=nobody --regid="$(id -g nobody 2>/dev/null || true)" --clear-groups)
# Only where nobody can read the build (not in root's own home, which is closed to others).
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 &&
  "${nobody[@]}" test -r "$build/cmake_install.cmake" -a -r "$source/CMakeLists.txt"; then
  chmod 755 "$work"
  mkdir "$prefix" && chown nobody "$prefix"
  # The install writes its manifest into the build folder, which here is root's.
  touch "$build/install_manifest.txt" && chown nobody "$build/install_manifest.txt"
  as_user=("${nobody[@]}")
fi
"${as_user[@]}" cmake --install "$build" --prefix "$prefix" >/dev/null ||
  fail "cmake --install into $prefix failed"

libdir=$(find "$prefix" -name libporvane2-engine.so -printf '%h\n' | head -1)
[ -n "$libdir" ] || fail "no libporvane2-engine.so under $prefix"
for f in bin/porvane2-sample bin/porvane2 share/bash-completion/completions/porvane2 \
  share/man/man1/porvane2.1 include/porvane2/control/device/porvane2.h include/porvane2/device.h \
  include/porvane2/error.h include/porvane2/settings.h; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
for lib in porvane2-engine porvane2-win porvane2-keys porvane2-vcl porvane2; do
  [ -f "$libdir/lib$lib.a" ] || fail "lib$lib.a is not installed"
done
# Shared libraries only for the two that other programs use; the internal layers are inside them.
for lib in porvane2-engine porvane2; do
  [ -f "$libdir/pkgconfig/$lib.pc" ] || fail "$lib.pc is not installed"
  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.2" ] || fail "lib$lib.so has soname '$soname', not lib$lib.so.2"
  if readelf -d "$libdir/lib$lib.so" | grep -E 'NEEDED.*porvane2|R(UN)?PATH'; then
    fail "lib$lib.so loads another Porvane2 library or has a search path (above)"
  fi
done
for lib in porvane2-win porvane2-keys porvane2-vcl; do
  [ ! -e "$libdir/lib$lib.so" ] || fail "the internal layer lib$lib.so is installed as a shared library"
done
# The engine exports its API and nothing else (its internals and the layer it carries stay local).
if nm -D --defined-only -C "$libdir/libporvane2-engine.so" | grep -v ' porvane2::'; then
  fail "libporvane2-engine.so exports more than its API (above)"
fi
# A program may load both libraries: each carries its own copy of the layers below, so no name
# may be exported by both (the loader would bind one library's calls into the other's copy).
exported() { nm -D --defined-only "$libdir/lib$1.so" | awk '{print $3}' | sort; }
both=$(comm -12 <(exported porvane2-engine) <(exported porvane2))
[ -z "$both" ] || fail "both libraries export: $both"

# The engine needs no toolkit and no display library, directly or through what it loads.
if LD_LIBRARY_PATH=$libdir ldd "$libdir/libporvane2-engine.so" | grep -Ei 'fltk|libX|xcb|fontconfig'; then
  fail "libporvane2-engine.so depends on a toolkit or X11 library (above)"
fi

"$source/tests/install/headers_test.sh" "$prefix" "$libdir"

cmake -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer"

cmake -S "$source/examples" -B "$work/examples-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/examples-cmake" >/dev/null

# The targets the README and scripts/install-library's closing words name are among those the
# examples just linked.
for name in $(grep -ho 'Porvane2::[a-z_]*' "$source/README.md" "$source/scripts/install-library" | sort -u); do
  grep -qw "$name" "$source/examples/CMakeLists.txt" ||
    fail "$name, named in the README or scripts/install-library, is not a target the examples link"
done

# pkg-config, as a Makefile would use it, with the README's run path for a prefix outside the
# loader's folders.
export PKG_CONFIG_PATH=$libdir/pkgconfig
out=$work/examples-pkgconfig
mkdir -p "$out"
cc() { local name=$1 src=$2; shift 2
  # shellcheck disable=SC2046,SC2086
  $CXX -std=c++20 "$source/examples/$src" -o "$out/$name" $(pkg-config --cflags --libs "$@") \
    -Wl,-rpath,"$(pkg-config --variable=libdir "$1")" $LDFLAGS
}
cc line_reader line_reader.cpp porvane2-engine
cc port_lines port_lines.cpp porvane2-engine
cc many_devices many_devices.cpp porvane2-engine
cc glib_reader glib_reader.cpp porvane2-engine glib-2.0
cc form_host form_host.cpp porvane2
# shellcheck disable=SC2046,SC2086
$CXX -std=c++20 "$source/examples/line_reader.cpp" -o "$out/line_reader_static" \
  $(pkg-config --cflags porvane2-engine) -L"$libdir" -l:libporvane2-engine.a $LDFLAGS
if ldd "$out/line_reader_static" | grep porvane2; then fail "line_reader_static loads a Porvane2 library"; fi

for dir in "$work/examples-cmake" "$out"; do
  PORVANE_EXAMPLES_DIR=$dir "$examples_test" --gtest_brief=1 >"$work/run.log" 2>&1 ||
    { cat "$work/run.log" >&2; fail "the examples built in $dir do not work"; }
done
echo "installed package works: control, engine, examples (CMake and pkg-config)"
