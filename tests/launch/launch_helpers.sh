# Shared by the launch tests: a work folder, the program in a folder of its own, the simulated
# machine, and checks that count. Every wait is bounded.
set -uo pipefail

work="$(mktemp -d)"
sim_pid=""
passed=0
total=0
launch_cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  if [ -d "$work/home/.local/share/tiltdesk/wine" ] && command -v wineserver >/dev/null; then
    WINEPREFIX="$work/home/.local/share/tiltdesk/wine" timeout 60 wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap launch_cleanup EXIT

skip() {
  echo "SKIPPED: $*"
  exit 77
}

check() {  # description, then a command that succeeds when the check holds
  local what="$1"
  shift
  total=$((total + 1))
  if "$@"; then
    passed=$((passed + 1))
    echo "PASS: $what"
  else
    echo "FAIL: $what"
  fi
}

finish() {
  echo "$passed of $total checks passed"
  [ "$passed" -eq "$total" ]
  exit $?
}

# The program as installed: its library beside it, then whatever else the test puts there.
program="$work/program"
mkdir -p "$program" "$work/home" "$work/run"
chmod 700 "$work/run"
cp "$TILTDESK" "$program/tiltdesk"
cp "$SPAWNKIT" "$program/"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
unset XDG_DATA_HOME DISPLAY WAYLAND_DISPLAY TILTDESK_COM1 TILTDESK_COM2 TILTDESK_DRIVES
link="$work/com1"

# The machine at game 50120 version 1.10 on a pseudo-terminal linked at $link.
start_machine() {
  "$CONSOLESIM" --game 50120 --version 1.10 --reboot-delay 200 --link "$link" --lifetime 800 \
    --quiet >/dev/null &
  sim_pid=$!
  for _ in $(seq 100); do [ -L "$link" ] && return 0; sleep 0.1; done
  echo "the console simulator made no terminal"
  return 1
}

# A package of game 50120 at a version into a folder; stub is the unpacker to wrap.
make_package() {  # folder version stub
  mkdir -p "$1"
  "$MKPACKAGE" --game 50120 --version "$2" --date 03152026 --parts B --program 1 --stub "$3" \
    --out "$1"
}

# The program in an install folder, with a time limit; output in $work/<log>. run_path, when set,
# is the program's search path.
run_program() {  # install log limit words...
  local install="$1" log="$2" limit="$3"
  shift 3
  mkdir -p "$install"
  (cd "$install" && timeout "$limit" env PATH="${run_path:-$PATH}" "$program/tiltdesk" --com1 "$link" --com2 /nonexistent "$@") \
    >"$work/$log" 2>&1
}
