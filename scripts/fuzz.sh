#!/usr/bin/env bash
# Fuzzes each libFuzzer target for SECONDS (default 60) from a copy of its seed corpus in
# fuzz/corpus/. New inputs and crash files go to a scratch folder, never into the tree; a crash
# file found there belongs in the target's corpus folder as a regression seed once understood.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 600 acquire_fuzz
#
# Targets run side by side, as many at a time as there are processors (FUZZ_PARALLEL overrides).
# Prints per target the executions, executions per second, inputs added and crash files; exits
# 1 when any target crashed, 2 on a build failure.
set -uo pipefail

seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
parallel=${FUZZ_PARALLEL:-$(nproc)}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTILTDESK_FUZZ=ON -DTILTDESK_WITH_QT=OFF -DTILTDESK_WITH_TESTS=OFF >/dev/null &&
  cmake --build "$build" --target fuzz_targets >/dev/null || { echo "fuzz build failed" >&2; exit 2; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tiltdesk-fuzz.XXXXXX")
echo "fuzzing ${#targets[@]} targets for ${seconds}s each; work in $scratch"

run_one() {
  local t=$1 work=$scratch/$1
  mkdir -p "$work/corpus" "$work/crashes"
  cp "$root/fuzz/corpus/$t"/* "$work/corpus/"
  # One fuzzing process that is restarted after each crash, so a known defect does not end the
  # run; a wedged input counts as a finding after 30 s.
  "$build/fuzz/$t" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=30 -artifact_prefix="$work/crashes/" "$work/corpus" \
    >"$work/log" 2>&1
}

running=0
for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/$t" ]; then
    echo "no such fuzz target: $t" >&2
    exit 2
  fi
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
for t in "${targets[@]}"; do
  work=$scratch/$t
  # The fork mode's last progress line: "#RUNS: cov: ... time: Ns ...".
  last=$(grep -E '^#[0-9]+: cov:' "$work/log" | tail -1)
  runs=$(sed -nE 's/^#([0-9]+):.*/\1/p' <<<"$last")
  took=$(sed -nE 's/.* time: ([0-9]+)s.*/\1/p' <<<"$last")
  speed=$([ -n "$runs" ] && [ "${took:-0}" -gt 0 ] && echo $((runs / took)) || echo "?")
  seeds=$(find "$root/fuzz/corpus/$t" -type f | wc -l)
  added=$(($(find "$work/corpus" -type f | wc -l) - seeds))
  crashes=$(find "$work/crashes" -type f | sort)
  if [ -z "$crashes" ]; then
    echo "$t: ${runs:-?} executions (${speed}/s), $added inputs added, nothing found"
    continue
  fi
  failed=1
  echo "$t: ${runs:-?} executions (${speed}/s), $added inputs added, $(wc -l <<<"$crashes") failing inputs:"
  # Each failing input replayed once for its reason; one example input per reason.
  declare -A example=()
  while read -r f; do
    out=$("$build/fuzz/$t" "$f" 2>&1 || true)
    reason=$(grep -oE "fuzz check failed: .*|runtime error: .*|ERROR: [A-Za-z]+: .*" <<<"$out" |
      head -1)
    reason=${reason:-no reason printed}
    [ -n "${example[$reason]:-}" ] || example[$reason]=$f
  done <<<"$crashes"
  for reason in "${!example[@]}"; do
    echo "    $reason"
    echo "      e.g. ${example[$reason]}"
  done
  unset example
  echo "    log: $work/log"
done
exit $failed
