#!/usr/bin/env bash
# Builds spawnkit, its child program and its case table with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan-spawnkit/ and runs the cases: the library on its own,
# quick. scripts/test-sanitize.sh runs the same cases within the whole suite in build-asan/.
# Exits non-zero on any failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-asan-spawnkit"

# The library's directory on its own: the rest of the project is not needed here.
cmake -S "$root/spawnkit" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTILTDESK_SANITIZE=ON
cmake --build "$build"
# The test program loads the sanitized library with dlopen, so it and the library share the
# runtime; leaks are reported at exit.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$build" -R spawnkit --output-on-failure
