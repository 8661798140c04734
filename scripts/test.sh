#!/usr/bin/env bash
# Builds everything and runs every test: the native build with its CTest suite (core, link,
# update library, Qt front end on the offscreen platform, process runner library), the process
# runner library again under AddressSanitizer and UndefinedBehaviorSanitizer, and the 32-bit
# Windows library under Wine. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

log="$(mktemp)"
trap 'rm -f "$log"' EXIT

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILTDESK_WITH_QT=ON
cmake --build build -j2
(cd build && ctest --output-on-failure -j2 --timeout 300) | tee -a "$log"

bash scripts/test-spawnkit-sanitize.sh | tee -a "$log"
bash scripts/test-spawnkit-win32.sh | tee -a "$log"

# One line for all three runs: CTest's counts and the Wine case table's.
awk '
  { sub(/\r$/, "") }
  /^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$/ { passed += $NF - $4; failed += $4 }
  /^spawnkit cases: [0-9]+ passed, [0-9]+ failed$/ { passed += $3; failed += $5 }
  END { printf "%d passed, %d failed\n", passed, failed }
' "$log"
