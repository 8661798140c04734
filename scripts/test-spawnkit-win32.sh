#!/usr/bin/env bash
# Cross-builds spawnkit.dll for 32-bit Windows into build-win32/ (the one Windows build, see
# test-win32.sh), checks that it exports exactly the four undecorated names, and runs the
# library's case table under Wine; arguments go to the case table.
# Needs the packages of scripts/deps.sh. Exits non-zero on any failure.
set -euo pipefail
exec bash "$(dirname "${BASH_SOURCE[0]}")/test-win32.sh" --only spawnkit "$@"
