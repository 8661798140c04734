#!/usr/bin/env bash
# Cross-builds the 32-bit Windows parts into build-win32/ (spawnkit.dll, the platform layer, the
# core and their test programs), checks that spawnkit.dll exports exactly the four undecorated
# names, and runs every test program under Wine, each with a time limit. One closing line per
# suite; exits non-zero on any failure.
#
#   scripts/test-win32.sh                  everything
#   scripts/test-win32.sh --only spawnkit [ARGS...]
#                                          only spawnkit's case table, ARGS passed to it
# Needs the packages of scripts/deps.sh.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-win32"
only=""
if [ "${1:-}" = "--only" ]; then
  only="$2"
  shift 2
fi

# An older build-win32 made from spawnkit/ alone cannot be reconfigured from the top.
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
start=$(date +%s)
if [ "$only" = "spawnkit" ]; then
  cmake --build "$build" -j2 --target spawnkit spawnkit-child spawnkit-tests
else
  cmake --build "$build" -j2
fi
echo "Built in $(($(date +%s) - start)) s"

expected=$'CheckRomburnStatus\nCloseStatusHandle\nExecuteAndReturn\nGetLastReadBuffer'
exports="$(i686-w64-mingw32-objdump -p "$build/spawnkit/spawnkit.dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)"
if [ "$exports" != "$expected" ]; then
  printf 'FAIL: spawnkit.dll exports\n%s\nexpected\n%s\n' "$exports" "$expected"
  exit 1
fi
echo "spawnkit.dll exports: $(echo $exports)"

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The same regional settings on every machine: the locale checks know what to expect.
export LC_ALL=C
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix (first time only)..."
  timeout 300 wineboot -i
fi

echo_pid=""
cleanup() {
  if [ -n "$echo_pid" ]; then kill "$echo_pid" 2>/dev/null || true; fi
  rm -f "$WINEPREFIX/dosdevices/com9"
  timeout 60 wineserver -k || true
}
trap cleanup EXIT

failed=0
wine_env=()
# Runs one test program under Wine with a time limit and prints its closing line.
run_suite() {
  local name="$1" limit="$2"
  shift 2
  local log status=0
  log="$(mktemp)"
  local t0=$(date +%s%N)
  timeout "$limit" env "${wine_env[@]}" wine "$@" >"$log" 2>&1 || status=$?
  local ms=$((($(date +%s%N) - t0) / 1000000))
  tr -d '\r' <"$log" | grep -vE '^\[ +(RUN|OK) +\]' || true
  # GoogleTest's counts as CTest's closing line, so scripts/test.sh can add them up.
  local passed failed_count
  passed=$(tr -d '\r' <"$log" | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\.$/\1/p')
  failed_count=$(tr -d '\r' <"$log" | sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below:$/\1/p')
  rm -f "$log"
  if [ -n "$passed" ] || [ -n "$failed_count" ]; then
    passed=${passed:-0}
    failed_count=${failed_count:-0}
    # A program that ended badly after its summary still counts as one failure.
    if [ "$status" -ne 0 ] && [ "$failed_count" -eq 0 ]; then failed_count=1; fi
    local total=$((passed + failed_count))
    echo "$((total ? passed * 100 / total : 100))% tests passed, $failed_count tests failed out of $total"
  fi
  if [ "$status" -eq 124 ]; then echo "FAIL: $name ran past ${limit}s"; fi
  if [ "$status" -ne 0 ]; then
    echo "FAIL: $name under Wine (exit status $status, ${ms} ms)"
    failed=1
  else
    echo "PASS: $name under Wine (${ms} ms)"
  fi
}

run_suite "spawnkit cases" 900 "$build/spawnkit/spawnkit-tests.exe" "$@"
if [ "$only" = "spawnkit" ]; then exit "$failed"; fi

# A line for the serial tests: Wine's COM9 is a pseudo-terminal whose other side echoes every
# byte back. Ends by itself after the time limit should this script be killed.
com9="$WINEPREFIX/dosdevices/com9"
timeout 900 python3 -c '
import os, pty, sys, tty
master, slave = pty.openpty()
tty.setraw(slave)
os.symlink(os.ttyname(slave), sys.argv[1])
while True:
    data = os.read(master, 4096)
    if not data:
        break
    os.write(master, data)
' "$com9" &
echo_pid=$!
for _ in $(seq 50); do [ -L "$com9" ] && break; sleep 0.1; done
if [ -L "$com9" ]; then
  export TILTDESK_TEST_ECHO_COM=9
else
  echo "FAIL: no echo line on COM9"
  failed=1
fi

for suite in core_tests link_tests updates_tests platform_win32_tests run_win32_tests; do
  run_suite "$suite" 300 "$build/tests/win32/$suite.exe"
done
# The locale once more in a language with a decimal comma.
wine_env=(LC_ALL=de_DE.UTF-8)
run_suite "locale de_DE" 120 "$build/tests/win32/platform_win32_tests.exe" \
  --gtest_filter='Win32Locale.*'

# The Linux programs the Wine steps work with (package builder, console simulator), built in the
# native build folder; configures it when it has never been.
native_tools() {
  local native="$1"
  if [ ! -f "$native/CMakeCache.txt" ] &&
    ! cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null; then
    echo "FAIL: cannot configure the native build in $native"
    return 1
  fi
  if ! cmake --build "$native" -j2 --target mkpackage consolesim >/dev/null; then
    echo "FAIL: cannot build the native mkpackage and consolesim in $native"
    return 1
  fi
}

# The Windows outside programs: a package built by the development machine's mkpackage around the
# cross-built unpacker, unpacked under Wine; then romburn.exe writes the unpacked images into the
# console simulator over Wine's COM3, and the machine comes back with the new version. Runs in a
# subshell with its own clean-up, so it stands apart from the steps around it.
tools_step() {
  # Called as a condition, where errexit does not apply: every step checks its own result.
  local native="${TILTDESK_NATIVE_BUILD:-$root/build}"
  native_tools "$native" || return 1

  # Not local: the clean-up runs when the subshell ends, after this function has returned.
  sim_pid=""
  work="$(mktemp -d)"
  com3="$WINEPREFIX/dosdevices/com3"
  link="$work/console"
  tools_cleanup() {
    if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
    rm -f "$com3"
    rm -rf "$work"
  }
  trap tools_cleanup EXIT

  local passed=0 total=0
  check() {
    total=$((total + 1))
    if [ "$2" = ok ]; then
      passed=$((passed + 1))
      echo "PASS: $1"
    else
      echo "FAIL: $1"
    fi
  }

  # The package: a PE named .EXE, its payload behind the program.
  mkdir -p "$work/out" "$work/game" "$work/bad"
  local package="" status=0
  package="$("$native/tools/mkpackage/mkpackage" --game 50120 --version 1.20 --date 03152026 \
    --parts B --program 1 --stub "$build/tools/mkpackage/pkgstub.exe" --out "$work/out")" ||
    status=$?
  local verdict=no
  if [ "$status" -eq 0 ] && [[ "$package" == */ZELKOVA_50120_0120_03152026_B_1REL0001.EXE ]] &&
    python3 - "$package" <<'EOF'; then verdict=ok; fi
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
sys.exit(0 if data[:2] == b"MZ" and data[pe:pe + 4] == b"PE\0\0" and
         data[-32:-24] == b"TDPKGTRL" else 1)
EOF
  check "mkpackage builds a Windows package (PE named .EXE)" "$verdict"

  # Unpacked under Wine: every file of the payload, byte for byte, and nothing else.
  status=0
  (cd "$work/game" && timeout 120 wine "$package" -dir -over=all) || status=$?
  verdict=no
  if [ "$status" -eq 0 ] && python3 - "$package" "$work/game" <<'EOF'; then verdict=ok; fi
import io, os, struct, sys, tarfile
data = open(sys.argv[1], "rb").read()
offset, length = struct.unpack_from("<QQ", data, len(data) - 24)
expected = {}
with tarfile.open(fileobj=io.BytesIO(data[offset:offset + length])) as archive:
    for entry in archive:
        if entry.isfile() and entry.name != "MANIFEST":
            expected[entry.name] = archive.extractfile(entry).read()
found = {}
for folder, _, files in os.walk(sys.argv[2]):
    for name in files:
        path = os.path.join(folder, name)
        found[os.path.relpath(path, sys.argv[2])] = open(path, "rb").read()
images = [name for name in expected if name.endswith(".rom")]
if len(images) != 2 or found != expected:
    print("unpacked:", sorted(found), "payload:", sorted(expected))
    sys.exit(1)
EOF
  check "the package unpacks its images under Wine (exit $status)" "$verdict"

  # A damaged payload: refused with code 2 before anything is written.
  python3 - "$package" "$work/bad/damaged.exe" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
offset, length = struct.unpack_from("<QQ", data, len(data) - 24)
data[offset + length // 2] ^= 0xFF
open(sys.argv[2], "wb").write(data)
EOF
  status=0
  (cd "$work/bad" && timeout 120 wine ./damaged.exe -dir -over=all 2>/dev/null) || status=$?
  verdict=no
  if [ "$status" -eq 2 ] && [ "$(ls -A "$work/bad")" = damaged.exe ]; then verdict=ok; fi
  check "a damaged package exits 2 and writes nothing (exit $status)" "$verdict"

  # The machine on a pseudo-terminal, reached by Wine as COM3.
  "$native/tools/consolesim/consolesim" --game 50120 --version 1.10 --reboot-delay 500 \
    --link "$link" --lifetime 600 --quiet >/dev/null &
  sim_pid=$!
  for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.1; done
  ln -sfn "$link" "$com3"

  status=0
  (cd "$work/game" && timeout 120 wine "$build/tools/romburn/romburn.exe" -b115200 -p.\\50120 \
    -fzelkova_50120_0120_ com3 >"$work/romburn.out") || status=$?
  verdict=no
  if [ "$status" -eq 0 ] && python3 - "$work/romburn.out" <<'EOF'; then verdict=ok; fi
import sys
out = open(sys.argv[1], "rb").read()
lines = [out[i:i + 128] for i in range(0, len(out), 128)]
whole = len(out) % 128 == 0 and all(l.endswith(b"\n") and l.count(b"\n") == 1 for l in lines)
counters = [l[68:76].strip() for l in lines]
if not lines or not whole or counters[-1] != b"0" or b"accepted the new images" not in out:
    sys.stdout.write(out.decode("ascii", "replace"))
    sys.exit(1)
EOF
  check "romburn.exe writes the images over COM3 in 128-byte lines (exit $status)" "$verdict"

  # The machine restarted: asked over its line until it reports 1.20, for at most 30 s.
  verdict=no
  if python3 - "$link" <<'EOF'; then verdict=ok; fi
import os, re, select, sys, time, tty
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd)
deadline = time.monotonic() + 30
while time.monotonic() < deadline:
    os.write(fd, b"bootdata current\r")
    reply, until = b"", min(deadline, time.monotonic() + 2)
    while b"sound_version:" not in reply or not reply.endswith(b"% "):
        ready, _, _ = select.select([fd], [], [], max(0, until - time.monotonic()))
        if not ready:
            break
        reply += os.read(fd, 4096)
    text = reply.decode("ascii", "replace")
    versions = re.findall(r"(game|sound)_version:\s*(\S+)", text)
    if ("game", "1.20") in versions and ("sound", "1.20") in versions:
        sys.exit(0)
print("machine answered:", text)
sys.exit(1)
EOF
  check "the machine comes back with game and sound 1.20" "$verdict"

  # A port with no device behind it: code 4 before anything is sent.
  status=0
  (cd "$work/game" && timeout 120 wine "$build/tools/romburn/romburn.exe" -b115200 -p.\\50120 \
    -fzelkova_50120_0120_ com7 >"$work/romburn-com7.out") || status=$?
  verdict=no
  if [ "$status" -eq 4 ] && grep -q "cannot open com7" "$work/romburn-com7.out"; then verdict=ok; fi
  check "romburn.exe on a port without a device exits 4 (exit $status)" "$verdict"

  echo "$((passed * 100 / total))% tests passed, $((total - passed)) tests failed out of $total"
  [ "$passed" -eq "$total" ]
}
if (tools_step); then
  echo "PASS: Windows package and romburn.exe under Wine"
else
  echo "FAIL: Windows package and romburn.exe under Wine"
  failed=1
fi

# The window program under Wine on a virtual display: COM1 is the console simulator's
# pseudo-terminal, tiltdesk.exe runs from build-win32/tiltdesk/, and gui_round_tests.exe drives it
# through its native controls: Connect until the game and its version show; then a scan of a demo
# stick holding a Windows package of version 1.20 and the update with romburn.exe until the
# machine reports 1.20; the About box, the Shift+Ctrl gesture's question, then the close. Pictures
# of the connected and the updated window are kept in build-win32/gui-round/. Every wait is
# bounded.
gui_step() {
  local native="${TILTDESK_NATIVE_BUILD:-$root/build}"
  native_tools "$native" || return 1

  # Not local: the clean-up runs when the subshell ends, after this function has returned.
  gui_sim_pid="" gui_x_pid="" gui_program_pid=""
  gui_work="$build/gui-round"
  rm -rf "$gui_work"
  mkdir -p "$gui_work/install"

  # The demo stick: a Windows package of game 50120 version 1.20 (both parts) a folder deep.
  local media="$gui_work/stick"
  mkdir -p "$media/updates"
  if ! "$native/tools/mkpackage/mkpackage" --game 50120 --version 1.20 --date 03152026 \
    --parts B --program 1 --stub "$build/tools/mkpackage/pkgstub.exe" --out "$media/updates" \
    >/dev/null; then
    echo "FAIL: cannot build the demo package"
    return 1
  fi
  gui_cleanup() {
    if [ -n "$gui_program_pid" ]; then kill "$gui_program_pid" 2>/dev/null || true; fi
    timeout 60 wine reg delete 'HKLM\Software\Wine\Ports' /v COM1 /f >/dev/null 2>&1 || true
    # Wine's own processes leave the display before it goes.
    timeout 60 wineserver -k 2>/dev/null || true
    local pid
    for pid in "$gui_sim_pid" "$gui_x_pid"; do
      if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    done
  }
  trap gui_cleanup EXIT

  # A display number that no server holds.
  local display=""
  for n in $(seq 90 160); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      display=":$n"
      break
    fi
  done
  if [ -z "$display" ]; then
    echo "FAIL: no free X display"
    return 1
  fi
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  gui_x_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  if [ ! -e "/tmp/.X11-unix/X${display#:}" ]; then
    echo "FAIL: Xvfb did not start on $display"
    return 1
  fi
  export DISPLAY="$display"
  # Wine processes left by the earlier steps run without a display: the window would have none.
  timeout 60 wineserver -k 2>/dev/null || true

  local link="$gui_work/com1"
  # Each flashed block takes a moment, so that the progress bar has something to show.
  "$native/tools/consolesim/consolesim" --game 50120 --version 1.10 --flash-block-ms 2 \
    --link "$link" --lifetime 600 --quiet >/dev/null &
  gui_sim_pid=$!
  for _ in $(seq 100); do [ -L "$link" ] && break; sleep 0.1; done
  if [ ! -L "$link" ]; then
    echo "FAIL: the console simulator made no terminal"
    return 1
  fi
  # Wine's device manager makes dosdevices/com1 from this key whenever it starts; the link is
  # set as well for the Wine already running. Without a window manager, Wine draws the frames.
  timeout 60 wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$link" /f >/dev/null
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
  ln -sfn "$link" "$WINEPREFIX/dosdevices/com1"
  # The program's drive list offers the stick by its Windows path (Wine's Z: is the Unix root).
  local media_win
  media_win="$(timeout 60 winepath -w "$media" 2>/dev/null | tr -d '\r')"
  if [ -z "$media_win" ]; then
    echo "FAIL: no Windows path for $media"
    return 1
  fi

  # The windows driven in-process by keys, before the program starts: its window would be the one
  # a second copy looks for.
  wine_env=(DISPLAY="$display")
  failed=0
  run_suite "window keyboard and names" 120 "$build/tests/win32/win32_window_tests.exe"
  local window_tests_failed="$failed"

  (cd "$gui_work/install" && TILTDESK_DRIVES="$media_win" exec timeout 420 \
    wine "$build/tiltdesk/tiltdesk.exe") >"$gui_work/tiltdesk.log" 2>&1 &
  gui_program_pid=$!

  # The test program gets processes of its own: the window program keeps its state between them.
  failed="$window_tests_failed"
  wine_env=(DISPLAY="$display" TILTDESK_DRIVES="$media_win")
  local tests="$build/tests/win32/gui_round/gui_round_tests.exe"
  run_suite "gui round: connect" 120 "$tests" --gtest_filter='GuiRound.Connect*'
  import -display "$display" -window root -trim +repage "$gui_work/main-window.png" || true
  run_suite "gui round: scan the stick and update" 200 "$tests" \
    --gtest_filter='GuiRound.ScanAndUpdate*'
  import -display "$display" -window root -trim +repage "$gui_work/after-update.png" || true
  run_suite "gui round: About box, disable gesture, close" 120 "$tests" \
    --gtest_filter='-GuiRound.Connect*:GuiRound.ScanAndUpdate*'

  # The program itself ends, and ends well, once its window is closed.
  local status=0
  wait "$gui_program_pid" || status=$?
  gui_program_pid=""
  if [ "$status" -ne 0 ]; then
    echo "FAIL: tiltdesk.exe ended with status $status"
    sed 's/^/  /' "$gui_work/tiltdesk.log"
    failed=1
  fi
  return "$failed"
}
if (gui_step); then
  echo "PASS: the window program under Wine"
else
  echo "FAIL: the window program under Wine"
  failed=1
fi

exit "$failed"
