#!/usr/bin/env bash
# The Linux program with the maker's Windows programs only: a Windows package on a scanned folder
# and romburn.exe beside the program (no native flash tool anywhere on the search path). Through
# Wine, in the program's private prefix, they carry whole update rounds against the simulated
# machine, which is reached as COM1; with no Wine to be found, the program says what is needed
# and runs nothing.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/launch_helpers.sh"

command -v wine >/dev/null || skip "wine is not installed (Debian: dpkg --add-architecture i386; apt install wine wine32:i386)"
win32="${TILTDESK_WIN32_BUILD:-$SOURCE_ROOT/build-win32}"
romburn_exe="$win32/tools/romburn/romburn.exe"
stub_exe="$win32/tools/mkpackage/pkgstub.exe"
if [ ! -f "$romburn_exe" ] || [ ! -f "$stub_exe" ]; then
  command -v i686-w64-mingw32-g++ >/dev/null ||
    skip "no Windows build in $win32 and no MinGW compiler to make romburn.exe and pkgstub.exe"
  echo "Building romburn.exe and pkgstub.exe in $win32 ..."
  timeout 700 cmake -S "$SOURCE_ROOT" -B "$win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$SOURCE_ROOT/cmake/mingw-i686.cmake" >/dev/null &&
    timeout 700 cmake --build "$win32" -j2 --target romburn pkgstub >/dev/null ||
    { echo "FAIL: cannot build the Windows stand-ins"; exit 1; }
fi
cp "$romburn_exe" "$program/romburn.exe"
# Wine's own folder stays on the search path; nothing there may be called romburn.
wine_dir="$(dirname "$(command -v wine)")"
export PATH="$wine_dir:/usr/bin:/bin"
[ -z "$(command -v romburn)" ] || skip "a native romburn is on the search path: $(command -v romburn)"

start_machine || exit 1
stick="$work/stick"
make_package "$stick/updates" 1.20 "$stub_exe" >/dev/null || { echo "FAIL: mkpackage"; exit 1; }
prefix="$HOME/.local/share/tiltdesk/wine"

# No Wine to be found: the message, the written failure, and nothing started or prepared.
nowine="$work/install-nowine"
run_program "$nowine" nowine-connect.log 120 connect
run_program "$nowine" nowine-scan.log 120 scan "$stick" --game 50120
run_path="$work/empty" run_program "$nowine" nowine-update.log 300 update --version 1.20
status=$?
out="$work/nowine-update.log"
check "without Wine the update fails (exit $status)" [ "$status" -ne 0 ]
check "the message names the package and says Wine is needed" \
  grep -q "ZELKOVA_50120_0120_03152026_B_1REL0001.EXE is a Windows program. Wine is needed" "$out"
check "the message tells how to install Wine on Debian" \
  bash -c "grep -q 'dpkg --add-architecture i386' '$out' && grep -q 'wine32:i386' '$out'"
check "the written failure lines follow" \
  bash -c "grep -q 'Unable to start program: 2' '$out' && grep -q 'Unable to extract update files \[-1\]' '$out'"
check "no other cause is blamed: the package exists and was found" \
  bash -c "! grep -q 'does not exist\\|Looked in' '$out'"
grep 'does not exist\|Looked in' "$out" | sed 's/^/  /'
check "nothing ran: no images, no prefix, no unpack folder" \
  bash -c "[ ! -e '$nowine/50120' ] && [ ! -e '$prefix' ] && [ -z \"\$(ls -A '$nowine' | grep unpack)\" ]"

# The round through Wine, first use: the prefix is made, the package unpacks, romburn.exe flashes.
install="$work/install"
run_program "$install" connect.log 120 connect
check "connect finds game 50120 at 1.10" grep -q "Version 1.10" "$work/connect.log"
run_program "$install" scan.log 120 scan "$stick" --game 50120
t0=$(date +%s%N)
run_program "$install" update1.log 600 update --version 1.20
status=$?
t1=$(date +%s%N)
out="$work/update1.log"
check "the first update through Wine ends at Version 1.20 (exit $status)" \
  bash -c "[ $status -eq 0 ] && grep -q '^Version 1.20' '$out'"
check "the first use says it prepares Wine" grep -q "^Preparing to run Windows programs...$" "$out"
check "the prefix is the program's own, in its data folder" [ -f "$prefix/system.reg" ]
check "COM1 of the prefix is the device the program uses as COM1" \
  bash -c "[ \"\$(readlink '$prefix/dosdevices/com1')\" = '$link' ]"
check "the images landed in the install folder's game folder" \
  bash -c "ls '$install/50120' | grep -qi 'zelkova_50120_0120_.*rom'"
check "the package's own unpack folder is gone" bash -c "! ls -A '$install' | grep -q unpack"
[ "$status" -eq 0 ] || sed 's/^/  /' "$out"

# Later use: the prefix is there, no preparation.
make_package "$stick/updates" 1.30 "$stub_exe" >/dev/null
run_program "$install" scan2.log 120 scan "$stick" --game 50120
t2=$(date +%s%N)
run_program "$install" update2.log 600 update --version 1.30
status=$?
t3=$(date +%s%N)
out="$work/update2.log"
check "a later update through Wine ends at Version 1.30 without preparing again (exit $status)" \
  bash -c "[ $status -eq 0 ] && grep -q '^Version 1.30' '$out' && ! grep -q Preparing '$out'"
[ "$status" -eq 0 ] || sed 's/^/  /' "$out"
# A damaged Windows package: its own exit code comes through Wine and the confinement.
damaged="$work/stick-damaged/updates"
mkdir -p "$damaged"
python3 - "$(ls "$stick"/updates/*_50120_0120_*.EXE)" "$damaged" <<'PY'
import os, struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
offset, length = struct.unpack_from("<QQ", data, len(data) - 24)
data[offset + length // 2] ^= 0xFF
open(os.path.join(sys.argv[2], os.path.basename(sys.argv[1])), "wb").write(data)
PY
broken="$work/install-damaged"
run_program "$broken" scan3.log 120 scan "$work/stick-damaged" --game 50120
run_program "$broken" update3.log 300 update --version 1.20 --yes
status=$?
check "a damaged Windows package fails with its own exit code (exit $status)" \
  bash -c "[ $status -ne 0 ] && grep -q 'Unable to extract update files \[2\]' '$work/update3.log'"
[ "$status" -ne 0 ] || sed 's/^/  /' "$work/update3.log"

echo "time: update through Wine, first use $(((t1 - t0) / 1000000)) ms, later $(((t3 - t2) / 1000000)) ms"
finish
