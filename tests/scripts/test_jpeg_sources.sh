#!/usr/bin/env bash
# The libjpeg-turbo build derives its deb-src entries from the enabled deb
# entries of an apt folder: both source forms, options and keys kept,
# disabled stanzas and files skipped; with none it stops and says what it
# looked for.
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$work/apt/sources.list.d" "$work/empty/sources.list.d"
cat >"$work/apt/sources.list" <<'LIST'
# a comment
deb [arch=amd64 signed-by=/keys/one.gpg] http://one.example/debian bookworm main contrib # tail
deb-src http://one.example/debian bookworm main
deb http://flat.example/repo ./
LIST
cat >"$work/apt/sources.list.d/two.sources" <<'LIST'
Types: deb
URIs: http://two.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 key
 -----END PGP PUBLIC KEY BLOCK-----

Enabled: no
Types: deb
URIs: http://off.example/debian
Suites: bookworm
Components: main
LIST
echo "deb http://disabled.example/debian bookworm main" >"$work/apt/sources.list.d/three.list.disabled"

out=$("$root/scripts/build-libjpeg-turbo" --derive "$work/apt" 2>&1) || fail "derive failed: $out"
expected='Types: deb-src
URIs: http://one.example/debian
Suites: bookworm
Components: main contrib
Signed-By: /keys/one.gpg

Types: deb-src
URIs: http://flat.example/repo
Suites: ./

Types: deb-src
URIs: http://two.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: 
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 key
 -----END PGP PUBLIC KEY BLOCK-----'
[ "$out" = "$expected" ] || fail "derived entries differ:
$out"

out=$("$root/scripts/build-libjpeg-turbo" --derive "$work/empty" 2>&1) && fail "no entries, yet success: $out"
grep -q "no enabled deb entry in $work/empty/sources.list" <<<"$out" || fail "no reason given: $out"
echo "ok"
