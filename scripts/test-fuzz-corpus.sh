#!/usr/bin/env bash
# Replays every fuzz target's seed corpus once (each file one run, a few seconds in all): the
# regression check for CI. Needs clang with libFuzzer and the sanitizer runtimes, which Debian's
# clang package brings; installs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTILTDESK_FUZZ=ON -DTILTDESK_WITH_QT=OFF -DTILTDESK_WITH_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_targets
ctest --test-dir "$build" -L fuzz --output-on-failure
