#!/usr/bin/env bash
# Builds the program and shows a whole round against the built-in simulated machine: the console
# simulator answers on a pseudo-terminal that stands in for COM1, a demo medium holds real update
# packages in nested folders, and the program works in build/demo (its install directory).
# With a display the window opens (Connect, pick the demo medium in the drive list, Scan, choose
# version 1.20, Update); without one the same round runs on the command line.
# Extra words are passed to the simulator, e.g. --scenario novax-flash or --game 50070.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILTDESK_WITH_QT=ON >/dev/null
cmake --build build -j2 --target tiltdesk consolesim mkpackage pkgstub

tiltdesk="$root/build/ui/tiltdesk"
consolesim="$root/build/tools/consolesim/consolesim"
mkpackage="$root/build/tools/mkpackage/mkpackage"
stub="$root/build/tools/mkpackage/pkgstub"
demo="$root/build/demo"
media="$root/build/demo-media"
mkdir -p "$demo"
# Each round starts from the machine's old version: unpacked images of an earlier round go.
rm -rf "$demo"/[0-9][0-9][0-9][0-9][0-9]

# A medium as a technician might bring it: packages for the simulated game (50120) and another
# game, nested, one with a lower-case name, beside unrelated files.
rm -rf "$media"
mkdir -p "$media/updates/2026/march" "$media/updates/2026/jan" "$media/updates/other" \
  "$media/photos"
package() {  # folder game version date parts
  "$mkpackage" --game "$2" --version "$3" --date "$4" --parts "$5" --program 1 \
    --stub "$stub" --out "$media/$1" >/dev/null
}
package updates/2026/march 50120 1.20 03152026 B
package updates/2026/jan 50120 1.15 01092026 P
package updates/other 50200 3.00 02202026 S
older="$(ls "$media/updates/2026/jan")"
mv "$media/updates/2026/jan/$older" "$media/updates/2026/jan/${older,,}"
printf 'not a package\n' >"$media/photos/ZELKOVA_CABINET.JPG"

link="$demo/com1"
# The machine takes 20 ms to write each block to flash, so the progress bar has time to move.
"$consolesim" --link "$link" --quiet --flash-block-ms 20 "$@" >/dev/null &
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
  echo
  echo "\$ tiltdesk update --version 1.20"
  "$tiltdesk" --com1 "$link" --com2 /nonexistent update --version 1.20
fi
