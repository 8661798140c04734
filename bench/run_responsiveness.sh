#!/bin/sh
# Input latency and CPU time while a flash tool runs: the window host's wait against the blocking
# loop it replaced, in one program run on Qt's offscreen platform. Builds the driver in an
# optimised build of its own. Not a test; a measurement.
#
#   bench/run_responsiveness.sh [BUILD_DIR] [OPTIONS...]   (default BUILD_DIR: build-bench)
#   OPTIONS go to the driver: --seconds N (10), --mean-ms M (100), --seed S (9)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
[ $# -gt 0 ] && shift

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$build" -G Ninja -DTILTDESK_WITH_QT=ON -DTILTDESK_WITH_TESTS=ON \
  -DCMAKE_BUILD_TYPE=Release && ninja -C "$build" -j2 run_responsiveness; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
QT_QPA_PLATFORM=offscreen "$build/tests/qt/run_responsiveness" "$@"
