#!/usr/bin/env bash
# Builds the program and shows a whole round against the built-in simulated machine: the console
# simulator answers on a pseudo-terminal that stands in for COM1, a demo medium holds update
# packages in nested folders, and the program works in build/demo (its install directory).
# With a display the window opens (press Connect, pick the demo medium in the drive list, press
# Scan); without one the same round runs on the command line.
# Extra words are passed to the simulator, e.g. --scenario novax-flash or --game 50070.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILTDESK_WITH_QT=ON >/dev/null
cmake --build build -j2 --target tiltdesk consolesim

tiltdesk="$root/build/ui/tiltdesk"
consolesim="$root/build/tools/consolesim/consolesim"
demo="$root/build/demo"
media="$root/build/demo-media"
mkdir -p "$demo"

# A medium as a technician might bring it: packages for the simulated game (50120) and another
# game, nested, one with a lower-case name, beside unrelated files.
rm -rf "$media"
mkdir -p "$media/updates/2026/march" "$media/updates/other" "$media/photos"
package() { printf 'update package %s\n' "$1" >"$media/$1"; }
package "updates/2026/march/ZELKOVA_50120_0120_03152026_B_1REL0001.EXE"
package "updates/2026/zelkova_50120_0115_01092026_p_1rel0002.exe"
package "updates/other/ZELKOVA_50200_0300_02202026_S_1REL0003.EXE"
printf 'not a package\n' >"$media/photos/ZELKOVA_CABINET.JPG"

link="$demo/com1"
"$consolesim" --link "$link" --quiet "$@" >/dev/null &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || { echo "the console simulator did not start" >&2; exit 1; }

cd "$demo"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Simulated machine on $link (COM1); demo medium: $media"
  TILTDESK_DRIVES="$media" "$tiltdesk" --com1 "$link" --com2 /nonexistent
else
  echo "No display: running the round on the command line."
  echo "\$ tiltdesk connect"
  "$tiltdesk" --com1 "$link" --com2 /nonexistent connect
  echo
  echo "\$ tiltdesk scan $media --game 50120"
  "$tiltdesk" scan "$media" --game 50120
fi
