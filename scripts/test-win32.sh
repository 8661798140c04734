#!/usr/bin/env bash
# Cross-builds the 32-bit Windows parts into build-win32/ (spawnkit.dll, the platform layer, the
# core and their test programs), checks that spawnkit.dll exports exactly the four undecorated
# names, and runs every test program under Wine, each with a time limit. One closing line per
# suite; exits non-zero on any failure.
#
#   scripts/test-win32.sh                  everything
#   scripts/test-win32.sh --only spawnkit [ARGS...]
#                                          only spawnkit's case table, ARGS passed to it
# Needs the packages of scripts/deps.sh.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-win32"
only=""
if [ "${1:-}" = "--only" ]; then
  only="$2"
  shift 2
fi

# An older build-win32 made from spawnkit/ alone cannot be reconfigured from the top.
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
start=$(date +%s)
if [ "$only" = "spawnkit" ]; then
  cmake --build "$build" -j2 --target spawnkit spawnkit-child spawnkit-tests
else
  cmake --build "$build" -j2
fi
echo "Built in $(($(date +%s) - start)) s"

expected=$'CheckRomburnStatus\nCloseStatusHandle\nExecuteAndReturn\nGetLastReadBuffer'
exports="$(i686-w64-mingw32-objdump -p "$build/spawnkit/spawnkit.dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)"
if [ "$exports" != "$expected" ]; then
  printf 'FAIL: spawnkit.dll exports\n%s\nexpected\n%s\n' "$exports" "$expected"
  exit 1
fi
echo "spawnkit.dll exports: $(echo $exports)"

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The same regional settings on every machine: the locale checks know what to expect.
export LC_ALL=C
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix (first time only)..."
  timeout 300 wineboot -i
fi

echo_pid=""
cleanup() {
  if [ -n "$echo_pid" ]; then kill "$echo_pid" 2>/dev/null || true; fi
  rm -f "$WINEPREFIX/dosdevices/com9"
  timeout 60 wineserver -k || true
}
trap cleanup EXIT

failed=0
wine_env=()
# Runs one test program under Wine with a time limit and prints its closing line.
run_suite() {
  local name="$1" limit="$2"
  shift 2
  local log status=0
  log="$(mktemp)"
  local t0=$(date +%s%N)
  timeout "$limit" env "${wine_env[@]}" wine "$@" >"$log" 2>&1 || status=$?
  local ms=$((($(date +%s%N) - t0) / 1000000))
  tr -d '\r' <"$log" | grep -vE '^\[ +(RUN|OK) +\]' || true
  # GoogleTest's counts as CTest's closing line, so scripts/test.sh can add them up.
  local passed failed_count
  passed=$(tr -d '\r' <"$log" | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\.$/\1/p')
  failed_count=$(tr -d '\r' <"$log" | sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below:$/\1/p')
  rm -f "$log"
  if [ -n "$passed" ] || [ -n "$failed_count" ]; then
    passed=${passed:-0}
    failed_count=${failed_count:-0}
    # A program that ended badly after its summary still counts as one failure.
    if [ "$status" -ne 0 ] && [ "$failed_count" -eq 0 ]; then failed_count=1; fi
    local total=$((passed + failed_count))
    echo "$((total ? passed * 100 / total : 100))% tests passed, $failed_count tests failed out of $total"
  fi
  if [ "$status" -eq 124 ]; then echo "FAIL: $name ran past ${limit}s"; fi
  if [ "$status" -ne 0 ]; then
    echo "FAIL: $name under Wine (exit status $status, ${ms} ms)"
    failed=1
  else
    echo "PASS: $name under Wine (${ms} ms)"
  fi
}

run_suite "spawnkit cases" 900 "$build/spawnkit/spawnkit-tests.exe" "$@"
if [ "$only" = "spawnkit" ]; then exit "$failed"; fi

# A line for the serial tests: Wine's COM9 is a pseudo-terminal whose other side echoes every
# byte back. Ends by itself after the time limit should this script be killed.
com9="$WINEPREFIX/dosdevices/com9"
timeout 900 python3 -c '
import os, pty, sys, tty
master, slave = pty.openpty()
tty.setraw(slave)
os.symlink(os.ttyname(slave), sys.argv[1])
while True:
    data = os.read(master, 4096)
    if not data:
        break
    os.write(master, data)
' "$com9" &
echo_pid=$!
for _ in $(seq 50); do [ -L "$com9" ] && break; sleep 0.1; done
if [ -L "$com9" ]; then
  export TILTDESK_TEST_ECHO_COM=9
else
  echo "FAIL: no echo line on COM9"
  failed=1
fi

for suite in core_tests link_tests updates_tests platform_win32_tests; do
  run_suite "$suite" 300 "$build/tests/win32/$suite.exe"
done
# The locale once more in a language with a decimal comma.
wine_env=(LC_ALL=de_DE.UTF-8)
run_suite "locale de_DE" 120 "$build/tests/win32/platform_win32_tests.exe" \
  --gtest_filter='Win32Locale.*'

exit "$failed"
