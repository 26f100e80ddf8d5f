#!/usr/bin/env bash
# scripts/change-apt-suite on the forms of apt sources a machine has: each case is the input
# line, the suites FROM and TO, and the line expected.
set -euo pipefail
change=$1/scripts/change-apt-suite
failed=0
check() {
  local from=$1 to=$2 input=$3 expected=$4 got
  got=$(printf '%s\n' "$input" | "$change" "$from" "$to")
  if [ "$got" != "$expected" ]; then
    printf 'change-apt-suite %s %s\n  input:    %s\n  expected: %s\n  got:      %s\n' \
      "$from" "$to" "$input" "$expected" "$got" >&2
    failed=1
  fi
}
# deb822
check bookworm trixie 'Suites: bookworm bookworm-updates' 'Suites: trixie trixie-updates'
check bookworm trixie 'Suites: bookworm-security' 'Suites: trixie-security'
check bookworm trixie 'Suites:	bookworm   bookworm-backports' 'Suites: trixie trixie-backports'
check bookworm trixie 'Suites: nodistro' 'Suites: nodistro'
check bookworm trixie 'URIs: http://mirror.example/bookworm/debian' 'URIs: http://mirror.example/bookworm/debian'
check bookworm trixie '# Suites: bookworm' '# Suites: bookworm'
# one-line
check bookworm trixie 'deb http://deb.debian.org/debian bookworm main contrib' \
  'deb http://deb.debian.org/debian trixie main contrib'
check bookworm trixie 'deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://a/debian bookworm-updates main' \
  'deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://a/debian trixie-updates main'
check bookworm trixie '  deb-src http://a/debian-security bookworm-security main' \
  '  deb-src http://a/debian-security trixie-security main'
check bookworm trixie 'deb https://packages.example/apt cloud-sdk-bookworm main' \
  'deb https://packages.example/apt cloud-sdk-bookworm main'
check bookworm trixie 'deb http://a/debian bookwormish main' 'deb http://a/debian bookwormish main'
check bookworm trixie '# deb http://a/debian bookworm main' '# deb http://a/debian bookworm main'
# the other way, from a Debian 13 machine
check trixie bookworm 'Suites: trixie trixie-updates' 'Suites: bookworm bookworm-updates'
check trixie bookworm 'deb http://a/debian trixie-security main' 'deb http://a/debian bookworm-security main'
exit "$failed"
