#!/bin/sh
# Connect time against the console simulator: ticks and wall time of a command-line connect for
# every path of the dialogue. Not a test; a measurement.
#
#   bench/connect_ticks.sh [BUILD_DIR]        (default: build)
#   TICK_MS=50 bench/connect_ticks.sh build   (faster ticks; the tick counts stay the same)
set -u
build=${1:-build}
tick_ms=${TICK_MS:-500}
sim="$build/tools/consolesim/consolesim"
program="$build/ui/tiltdesk"
for f in "$sim" "$program"; do
  [ -x "$f" ] || { echo "missing $f (build first)" >&2; exit 2; }
done
sim=$(cd "$(dirname "$sim")" && pwd)/consolesim
program=$(cd "$(dirname "$program")" && pwd)/tiltdesk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work" || exit 2

printf '%-34s %6s %6s %9s\n' "path (simulator options)" "exit" "ticks" "time ms"
run() {
  label=$1
  shift
  "$sim" --quiet --link "$work/com1" "$@" >"$work/sim.out" 2>&1 &
  pid=$!
  n=0
  while [ ! -e "$work/com1" ] && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
  # A runtime folder of its own: a copy of the program running elsewhere is not another copy.
  XDG_RUNTIME_DIR="$work" "$program" --com1 "$work/com1" --com2 "$work/no-com2" connect \
    --tick-ms "$tick_ms" --stats >"$work/out" 2>"$work/err"
  status=$?
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  stats=$(grep '^ticks:' "$work/err")
  ticks=$(echo "$stats" | sed 's/ticks: \([0-9-]*\),.*/\1/')
  ms=$(echo "$stats" | sed 's/.*time: \([0-9]*\) ms/\1/')
  printf '%-34s %6s %6s %9s\n' "$label" "$status" "$ticks" "$ms"
}
run "ordinary game" --scenario game
run "50070/0.10 without NOVAX ROM" --scenario proto
run "NOVAX ROM, flash check fails" --scenario novax-broken
run "NOVAX ROM, update in flash" --scenario novax-flash
run "prompt split across reads" --scenario split
run "100 KB replies" --pad 102400
run "machine restarting (2 s)" --scenario restart
run "no answer at all" --scenario silent
run "noise without prompt" --scenario noise
run "slow trickle without prompt" --scenario trickle
