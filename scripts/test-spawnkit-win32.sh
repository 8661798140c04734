#!/usr/bin/env bash
# Cross-builds spawnkit.dll for 32-bit Windows into build-win32/, checks that it exports exactly
# the four undecorated names, and runs the library's case table under Wine.
# Needs the packages of scripts/deps.sh. Exits non-zero on any failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-win32"

cmake -S "$root/spawnkit" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"
cmake --build "$build"

expected=$'CheckRomburnStatus\nCloseStatusHandle\nExecuteAndReturn\nGetLastReadBuffer'
exports="$(i686-w64-mingw32-objdump -p "$build/spawnkit.dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)"
if [ "$exports" != "$expected" ]; then
  printf 'FAIL: spawnkit.dll exports\n%s\nexpected\n%s\n' "$exports" "$expected"
  exit 1
fi
echo "spawnkit.dll exports: $(echo $exports)"

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix (first time only)..."
  timeout 300 wineboot -i
fi
status=0
timeout 900 wine "$build/spawnkit-tests.exe" "$@" || status=$?
timeout 60 wineserver -k || true
if [ "$status" -ne 0 ]; then
  echo "FAIL: spawnkit cases under Wine (exit status $status)"
  exit 1
fi
echo "PASS: spawnkit cases under Wine"
