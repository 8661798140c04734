#!/usr/bin/env bash
# Builds the program and shows a whole round against the built-in simulated machine: the console
# simulator answers on a pseudo-terminal that stands in for COM1, a demo medium holds real update
# packages in nested folders, and the program works in build/demo (its install directory).
# With a display the window opens (Connect, pick the demo medium in the drive list, Scan, choose
# version 1.20, Update); without one the same round runs on the command line.
# Extra words are passed to the simulator, e.g. --scenario novax-flash or --game 50070.
#
#   scripts/run.sh --windows [SIMULATOR OPTIONS]
#     the same round with the maker's kind of files: Windows packages and romburn.exe (made by the
#     Windows build in build-win32), run through Wine from a program folder that holds no native
#     flash tool. The first round prepares the program's Wine prefix, which takes a while.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
windows=""
if [ "${1:-}" = "--windows" ]; then
  windows=1
  shift
fi

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILTDESK_WITH_QT=ON >/dev/null
cmake --build build -j2 --target tiltdesk consolesim mkpackage pkgstub

tiltdesk="$root/build/ui/tiltdesk"
consolesim="$root/build/tools/consolesim/consolesim"
mkpackage="$root/build/tools/mkpackage/mkpackage"
stub="$root/build/tools/mkpackage/pkgstub"
if [ -n "$windows" ]; then
  command -v wine >/dev/null || {
    echo "Wine is needed: sudo dpkg --add-architecture i386; sudo apt update;" \
      "sudo apt install wine wine32:i386" >&2
    exit 1
  }
  win32="$root/build-win32"
  cmake -S . -B "$win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
  cmake --build "$win32" -j2 --target romburn pkgstub
  stub="$win32/tools/mkpackage/pkgstub.exe"
  # The program in a folder of its own with romburn.exe beside it, so that no native flash tool
  # is found first.
  program="$root/build/demo-windows-program"
  rm -rf "$program"
  mkdir -p "$program"
  cp "$tiltdesk" "$root/build/spawnkit/libspawnkit.so" "$win32/tools/romburn/romburn.exe" "$program/"
  tiltdesk="$program/tiltdesk"
  if command -v romburn >/dev/null; then
    echo "note: $(command -v romburn) is on the search path and would be used instead of romburn.exe"
  fi
fi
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
