#!/usr/bin/env bash
# Builds everything and runs every test, installing what is missing first:
#   - the native build with its CTest suite (core, link, update library and update runs with
#     real children, pseudo-terminal integration with the simulator, the flash tool and package
#     builder stand-ins, the platform layer, the Qt front end on the offscreen platform, spawnkit);
#   - the same suite again under AddressSanitizer, UndefinedBehaviorSanitizer and leak checking;
#   - the 32-bit Windows build (spawnkit.dll, the platform layer and the core suites) under Wine;
#   - the fuzz targets replaying their seed corpora;
#   - the Debian package installed, started and removed again (needs root, as CI is).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
step() { echo; echo "=== $* ($(date +%T))"; }

step "native build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILTDESK_WITH_QT=ON
cmake --build build -j2
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300) | tee -a "$log"

step "the whole suite under sanitizers"
bash scripts/test-sanitize.sh | tee -a "$log"

step "32-bit Windows build under Wine"
bash scripts/test-win32.sh | tee -a "$log"

step "fuzz corpora replayed"
bash scripts/test-fuzz-corpus.sh | tee -a "$log"

if [ "$(id -u)" -eq 0 ]; then
  step "Debian package: install, start, remove"
  BUILD_DIR=build bash scripts/test-package.sh
else
  echo "Not root: the package install test is skipped."
fi

# One line for all runs: CTest's counts and the Wine case table's.
awk '
  { sub(/\r$/, "") }
  /^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$/ { passed += $NF - $4; failed += $4 }
  /^spawnkit cases: [0-9]+ passed, [0-9]+ failed$/ { passed += $3; failed += $5 }
  END { printf "%d passed, %d failed\n", passed, failed }
' "$log"
