#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine as a technician would
# (apt-get install ./tiltdesk_*.deb), checks what it installed and that the installed program
# runs, opens its window on a virtual display, then removes it again and checks that nothing is
# left. Prints the package's size, its installed size and the time from the install to a window.
# Needs root (it installs a package); BUILD_DIR chooses the build folder (default build-pkgdeb).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="$root/${BUILD_DIR:-build-pkgdeb}"

fail() { echo "test-package: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "run as root: the package is installed on this machine"

bash scripts/deps.sh
# xwininfo tells when the window is up.
command -v xwininfo >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq x11-utils >/dev/null

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILTDESK_WITH_QT=ON >/dev/null
cmake --build "$build" -j2
rm -f "$build"/tiltdesk_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/tiltdesk_*.deb)"
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Depends | sed 's/^/Depends: /'
dpkg-deb -f "$deb" Recommends | sed 's/^/Recommends: /'
dpkg-deb -f "$deb" Recommends | grep -qw wine || fail "the package does not recommend wine"
dpkg-deb -f "$deb" Recommends | grep -qw bubblewrap || fail "the package does not recommend bubblewrap"
# Debian's own checks: neither errors nor warnings.
lintian_log="$(mktemp)"
if ! lintian --fail-on error,warning "$deb" >"$lintian_log" 2>&1; then
  cat "$lintian_log"
  rm -f "$lintian_log"
  fail "lintian reports errors or warnings"
fi
rm -f "$lintian_log"
echo "lintian: no errors, no warnings"

work="$(mktemp -d)"
sim_pid=""
xvfb_pid=""
app_pid=""
cleanup() {
  for pid in $app_pid $sim_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A clean start: no earlier copy installed.
if dpkg-query -W -f='${Status}' tiltdesk 2>/dev/null | grep -q "install ok installed"; then
  apt-get remove -y -qq tiltdesk >/dev/null
fi

# The display and the machine are ready before the clock starts: the time is the package's.
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
"$build/tools/consolesim/consolesim" --link "$work/com1" --scenario game --quiet >/dev/null &
sim_pid=$!
for _ in $(seq 100); do
  [ -e "$work/com1" ] && DISPLAY="$display" xwininfo -root >/dev/null 2>&1 && break
  sleep 0.1
done
[ -e "$work/com1" ] || fail "the console simulator did not start"
DISPLAY="$display" xwininfo -root >/dev/null 2>&1 || fail "the virtual display did not start"

start=$(date +%s%N)
cp "$deb" "$work/"
(cd "$work" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$(basename "$deb")" \
  >"$work/install.log" 2>&1) || { cat "$work/install.log"; fail "apt-get install failed"; }
installed=$(date +%s%N)

# The window, started as from the menu: in the home folder, through the link in /usr/bin. It gets
# a runtime folder of its own, so that a copy of the program running elsewhere on this machine
# does not count as another copy.
home="$work/home"
runtime="$work/runtime"
mkdir -p "$home"
mkdir -m 700 "$runtime"
(cd "$home" && HOME="$home" XDG_RUNTIME_DIR="$runtime" DISPLAY="$display" \
  TILTDESK_COM1="$work/com1" exec tiltdesk >"$work/window.log" 2>&1) &
app_pid=$!
window=""
for _ in $(seq 300); do
  window="$(DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep '"Marvolt Update Manager"' || true)"
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/window.log"; fail "the program ended early"; }
  sleep 0.05
done
shown=$(date +%s%N)
[ -n "$window" ] || fail "no window within 15 s"
ms() { echo $((($2 - $1) / 1000000)); }
echo "time: apt-get install $(ms "$start" "$installed") ms, start to window" \
  "$(ms "$installed" "$shown") ms, install to window $(ms "$start" "$shown") ms"

# The program found its own folder through the link, and works in the user's data folder.
exe="$(readlink "/proc/$app_pid/exe")"
[ "$exe" = /usr/lib/tiltdesk/tiltdesk ] || fail "the program runs as $exe"
[ -f "$(dirname "$exe")/libspawnkit.so" ] || fail "libspawnkit.so is not beside the program"
[ -f "$home/.local/share/tiltdesk/MRVOLTUM.INI" ] ||
  fail "the settings file is not in the data folder"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

# The command line.
[ "$(command -v tiltdesk)" = /usr/bin/tiltdesk ] || fail "tiltdesk is not /usr/bin/tiltdesk"
tiltdesk --help | grep -q '^usage: tiltdesk' || fail "tiltdesk --help prints no usage"
(cd "$home" && HOME="$home" XDG_RUNTIME_DIR="$runtime" TILTDESK_COM1="$work/com1" \
  tiltdesk --verbose connect --tick-ms 50) \
  >"$work/connect.log" 2>&1 || { cat "$work/connect.log"; fail "connect through the installed program failed"; }
grep -q "^COM1: $work/com1 (TILTDESK_COM1)" "$work/connect.log" || fail "--verbose shows no COM1"
grep -q "Game 50120" "$work/connect.log" || fail "connect did not identify the game"
man -w tiltdesk >/dev/null 2>&1 || [ -f /usr/share/man/man1/tiltdesk.1.gz ] || fail "no man page"
for f in /usr/bin/tiltdesk /usr/lib/tiltdesk/tiltdesk /usr/lib/tiltdesk/libspawnkit.so \
  /usr/share/applications/tiltdesk.desktop /usr/share/man/man1/tiltdesk.1.gz \
  /usr/share/doc/tiltdesk/copyright /usr/share/doc/tiltdesk/changelog.gz \
  /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/tiltdesk.png; do
  dpkg -L tiltdesk | grep -qx "$f" || fail "dpkg -L does not list $f"
  [ -e "$f" ] || fail "$f is missing"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/tiltdesk.desktop
fi

echo "package size: $(stat -c %s "$deb") bytes"
echo "installed size: $(dpkg-query -W -f='${Installed-Size}' tiltdesk) KiB" \
  "($(dpkg -L tiltdesk | while read -r f; do [ -f "$f" ] && [ ! -L "$f" ] && stat -c %s "$f"; done |
      awk '{s += $1} END {print s}') bytes in files)"

listed="$(dpkg -L tiltdesk)"
apt-get remove -y -qq tiltdesk >/dev/null
dpkg-query -W -f='${Status}' tiltdesk 2>/dev/null | grep -q "install ok installed" &&
  fail "tiltdesk is still installed"
while read -r f; do
  [ -f "$f" ] || [ -L "$f" ] || continue
  fail "$f is left after the removal"
done <<<"$listed"
[ ! -e /usr/lib/tiltdesk ] || fail "/usr/lib/tiltdesk is left after the removal"
echo "test-package: install, run and removal passed"
