#!/usr/bin/env bash
# The engine uses no other layer of the tree: no file of it includes the control's device/ or
# platform/, but for the code page layer's header-only rule of the locale's character set
# (platform/win/locale_code_set.h); and its shared library holds no object of the code page layer
# (no name the static win layer defines is in it).
#   engine_layers_test.sh SOURCE_DIR LIBPORVANE2_ENGINE_SO LIBPORVANE2_WIN_A
set -euo pipefail
source=$1 engine_so=$2 win_a=$3
fail() { echo "engine layers test: $*" >&2; exit 1; }

cd "$source"
includes=$(grep -rnE '^\s*#\s*include\s*"' device/engine device/ports)
if grep -vE '#\s*include\s*"(device/engine/|device/ports/|platform/win/locale_code_set\.h"|porvane2/)' <<<"$includes"; then
  fail "an engine file includes a header outside the engine (above)"
fi

# The layer's own functions and data, by their names (the standard library's, which every
# object instantiates for itself, and the compiler's and sanitizers' local labels, named alike
# in every object, left out).
defined() {
  nm --defined-only -C "$1" 2>/dev/null | sed -nE 's/^[0-9a-f]+ [TtDdBbRr] //p' |
    grep -vE '^(\.|std::|__gnu_cxx::|_GLOBAL__|typeinfo|vtable|guard variable|GCC_except_table|__unnamed_|asan\.|_*asan_|__odr_asan|__sancov)|\[clone ' | sort -u
}
win_names=$(defined "$win_a")
[ -n "$win_names" ] || fail "no names found in $win_a"
both=$(comm -12 <(echo "$win_names") <(defined "$engine_so"))
[ -z "$both" ] || fail "$(basename "$engine_so") holds names of the code page layer: $(head -20 <<<"$both")"
echo "engine layers test: the engine includes no other layer, and its library holds none"
