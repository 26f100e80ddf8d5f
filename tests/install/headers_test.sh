#!/usr/bin/env bash
# Checks the installed headers (a `cmake --install` prefix or the unpacked development package):
# the engine's API in include/porvane2/, the control's in include/porvane2/control/ and nothing
# else; ${includedir} the only folder the CMake targets and pkg-config files put on a program's
# path; every header compiles on its own with that path alone; and none of the engine's headers
# declares a Windows name (LONG, S_OK, SUCCEEDED, ...: those the control's headers declare).
#   headers_test.sh PREFIX LIBDIR
set -euo pipefail
prefix=$1 libdir=$2
CXX=${CXX:-c++}
include=$prefix/include
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "headers test: $*" >&2; exit 1; }

(cd "$include" && find . -type f -printf '%P\n' | sort) >"$work/headers"
grep -q '^porvane2/control/' "$work/headers" || fail "no control headers in $include/porvane2/control"
if grep -vE '^porvane2/([^/]+|control/.+)\.h$' "$work/headers"; then
  fail "installed under $include, outside porvane2/*.h and porvane2/control/ (above)"
fi
engine_headers=$(grep -E '^porvane2/[^/]+$' "$work/headers")
echo "headers installed: $(echo "$engine_headers" | wc -l) of the engine, $(grep -c '^porvane2/control/' "$work/headers") of the control"

# shellcheck disable=SC2016  # the literal text of the files
for targets in "$libdir"/cmake/Porvane2/*Targets.cmake; do
  if grep 'INTERFACE_INCLUDE_DIRECTORIES' "$targets" | grep -vF '"${_IMPORT_PREFIX}/include"'; then
    fail "${targets##*/} puts more than \${includedir} on a program's path (above)"
  fi
done
# shellcheck disable=SC2016
for pc in "$libdir"/pkgconfig/porvane2*.pc; do
  [ "$(sed -n 's/^Cflags: *//p' "$pc")" = '-I${includedir}' ] || fail "${pc##*/}: Cflags are not -I\${includedir} alone"
  [ "$(realpath "$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --variable=includedir "$(basename "$pc" .pc)")")" = \
    "$(realpath "$include")" ] || fail "${pc##*/}: includedir is not $include"
done

# As a program with the usual warnings would include each, alone.
compile_alone() {
  echo "#include <$1>" | $CXX -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$include" -x c++ - ||
    { echo "headers test: <$1> does not compile on its own with -I$include" >&2; return 1; }
}
export -f compile_alone
export CXX include
xargs -P 4 -I{} bash -c 'compile_alone {}' <"$work/headers" || fail "headers do not compile on their own (above)"

# The Windows names: the global declarations of the control's code page layer.
sed -nE 's/^(using|struct|class|#define|inline constexpr [^ ]+) ([A-Za-z_][A-Za-z0-9_]*).*/\2/p;
  s/^[A-Za-z_][A-Za-z0-9_:<>]* \**([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/p' \
  "$include"/porvane2/control/platform/win/*.h | sort -u >"$work/windows_names"
for name in LONG S_OK SUCCEEDED BSTR VARIANT; do
  grep -qx "$name" "$work/windows_names" || fail "$name is not among the Windows names found: $(tr '\n' ' ' <"$work/windows_names")"
done
# A program with names of its own of the same spelling, which any of those declarations breaks.
probe() {
  for h in "$@"; do echo "#include <$h>"; done
  echo "template <int> struct Own {};"
  awk '{ printf "#ifdef %s\n#error \"%s is a macro\"\n#endif\nusing %s = Own<%d>;\n", $1, $1, $1, NR }' \
    "$work/windows_names"
  echo "int main() { return 0; }"
}
cflags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags porvane2-engine)
# shellcheck disable=SC2086
compile_probe() { $CXX -std=c++20 -fsyntax-only $cflags -x c++ - 2>"$work/probe.log"; }
# shellcheck disable=SC2086
probe $engine_headers | compile_probe ||
  { head -40 "$work/probe.log" >&2; fail "the engine's headers declare Windows names (above)"; }
# The probe sees such a name where one is declared.
if probe porvane2/device.h porvane2/control/platform/win/types.h | compile_probe; then
  fail "the probe of Windows names compiles beside the control's types.h: it would miss a leak"
fi
echo "the engine's headers declare no Windows name ($(wc -l <"$work/windows_names") checked)"
