#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# (Debug, Qt front end included) and runs the whole CTest suite there with leak checking on: core,
# link, update library, pseudo-terminal integration, Qt on the offscreen platform, process runner,
# spawnkit's case table, flash tool and package builder. Any sanitizer report fails the run.
# Prints how long the build and the tests took. Exits non-zero on any failure.
#
#   scripts/test-sanitize.sh [ctest arguments...]     e.g. -R link_ to run a subset
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-asan"
jobs="${JOBS:-$(nproc)}"

# The same settings for the test discovery that runs the test programs at build time and for the
# run itself. Leaks reported inside third-party libraries (Qt, fontconfig, GLib) are suppressed by
# the listed library names only; a leak in the project's own code always fails.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

start=$SECONDS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTILTDESK_SANITIZE=ON \
  -DTILTDESK_WITH_QT=ON
cmake --build "$build" -j "$jobs"
built=$SECONDS

status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 "$@" || status=$?
done_at=$SECONDS

echo "sanitizer build: $((built - start)) s, tests: $((done_at - built)) s, total: $((done_at - start)) s"
exit "$status"
