#!/usr/bin/env bash
# Builds the 32-bit Windows program folder, ready to copy to a Windows PC: build-win32/tiltdesk/
# with tiltdesk.exe (the window program; also the command-line mode from a console), spawnkit.dll
# and the development stand-in romburn.exe. Installs what is missing first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-win32"

bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build" -j2 --target tiltdesk
echo "The folder to copy: $build/tiltdesk"
ls -l "$build/tiltdesk"
