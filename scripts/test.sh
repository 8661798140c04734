#!/usr/bin/env bash
# Builds everything and runs every test: the native build with its CTest suite (core, link,
# update library, Qt front end on the offscreen platform, process runner library), the process
# runner library again under AddressSanitizer and UndefinedBehaviorSanitizer, and the 32-bit
# Windows library under Wine. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILTDESK_WITH_QT=ON
cmake --build build -j2
(cd build && ctest --output-on-failure -j2 --timeout 300)

bash scripts/test-spawnkit-sanitize.sh
bash scripts/test-spawnkit-win32.sh
