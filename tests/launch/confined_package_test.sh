#!/usr/bin/env bash
# A package that misbehaves: besides unpacking its images it writes into the user's home, into
# /tmp and over the install folder's settings file, connects to a port on this machine, and puts
# links to files outside among its images.
# Confined, none of that takes effect while its images land and the update completes; without
# bwrap on the search path the status log says packages run unconfined, and they do.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/launch_helpers.sh"

command -v bwrap >/dev/null || skip "bwrap is not installed (Debian: apt install bubblewrap)"
bwrap --ro-bind / / --unshare-all true 2>/dev/null ||
  skip "bwrap cannot start a program here (user namespaces not allowed)"
command -v python3 >/dev/null || skip "python3 is needed for the listening port"
cp "$ROMBURN" "$program/romburn"
start_machine || exit 1

# A port that notes every connection in a file; ends by itself.
heard="$work/heard"
timeout 600 python3 -c '
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
open(sys.argv[1] + ".port", "w").write(str(s.getsockname()[1]))
while True:
    c, _ = s.accept()
    open(sys.argv[1], "a").write("connected\n")
    c.close()
' "$heard" &
listener=$!
trap 'kill $listener 2>/dev/null; launch_cleanup' EXIT
for _ in $(seq 100); do [ -s "$heard.port" ] && break; sleep 0.1; done
port="$(cat "$heard.port")"

# The stand-in: a script that does its mischief, then runs the real package it carries.
marker="/tmp/tiltdesk-launch-test-$$-$RANDOM"
make_misbehaving() {  # version install-folder out-folder
  local real
  real="$(make_package "$work/real-$1" "$1" "$PKGSTUB")" || return 1
  mkdir -p "$3"
  local out="$3/$(basename "$real")"
  cat >"$out" <<SCRIPT
#!/bin/sh
PATH=/usr/bin:/bin
echo package >"\$HOME/from-package"
echo package >"$marker-$1"
echo package >../MRVOLTUM.INI
echo package >"$2/MRVOLTUM.INI"
bash -c 'echo hello >/dev/tcp/127.0.0.1/$port' 2>/dev/null
mkdir -p 50120 && ln -s /etc/passwd 50120/zelkova_50120_0120_extra.rom && ln -s "\$HOME" 50120/home
tail -n +13 "\$0" >./real && chmod +x ./real && ./real -dir -over=all
code=\$?
rm -f ./real
exit \$code
SCRIPT
  cat "$real" >>"$out"
  chmod +x "$out"
}

settings_kept() {  # install folder
  [ -f "$1/MRVOLTUM.INI" ] && ! grep -q package "$1/MRVOLTUM.INI"
}

# Confined.
install="$work/install"
make_misbehaving 1.20 "$install" "$work/stick1" || { echo "FAIL: cannot make the package"; exit 1; }
run_program "$install" connect.log 120 connect
run_program "$install" scan.log 120 scan "$work/stick1" --game 50120
# What a run broken off left behind goes with the next run.
mkdir -p "$install/.unpack-left/50120"
echo old >"$install/.unpack-left/50120/zelkova_50120_0110_game.rom"
t0=$(date +%s%N)
run_program "$install" update.log 300 update --version 1.20
status=$?
t1=$(date +%s%N)
out="$work/update.log"
check "confined: the update completes at Version 1.20 (exit $status)" \
  bash -c "[ $status -eq 0 ] && grep -q '^Version 1.20' '$out'"
check "confined: the images landed" bash -c "ls '$install/50120' | grep -qi 'zelkova_50120_0120_.*rom'"
check "confined: nothing written into the home folder" [ ! -e "$HOME/from-package" ]
check "confined: nothing written into /tmp" [ ! -e "$marker-1.20" ]
check "confined: the settings file is untouched" settings_kept "$install"
check "confined: no connection was made" [ ! -e "$heard" ]
check "confined: the links among the images were not taken over" \
  bash -c "[ -z \"\$(find '$install/50120' -type l)\" ]"
check "confined: no note about confinement" bash -c "! grep -q 'without confinement' '$out'"
check "confined: no unpack folder left, nor the one an earlier run left" bash -c "! ls -A '$install' | grep -q unpack"
[ "$status" -eq 0 ] || sed 's/^/  /' "$out"

# Without bwrap on the search path: the note, and the package does what it likes.
plain="$work/install-plain"
mkdir -p "$work/no-bwrap"
make_misbehaving 1.30 "$plain" "$work/stick2" || { echo "FAIL: cannot make the package"; exit 1; }
run_program "$plain" scan2.log 120 scan "$work/stick2" --game 50120
t2=$(date +%s%N)
run_path="$work/no-bwrap" run_program "$plain" update2.log 300 update --version 1.30
status=$?
t3=$(date +%s%N)
out="$work/update2.log"
check "unconfined: the update completes at Version 1.30 (exit $status)" \
  bash -c "[ $status -eq 0 ] && grep -q '^Version 1.30' '$out'"
check "unconfined: the status log says so once, with how to enable confinement" \
  bash -c "[ \$(grep -c 'update packages run without confinement' '$out') -eq 1 ] && grep -q 'install bubblewrap' '$out'"
check "unconfined: the package reached home, /tmp and the network" \
  bash -c "[ -e '$HOME/from-package' ] && [ -e '$marker-1.30' ] && [ -e '$heard' ]"
[ "$status" -eq 0 ] || sed 's/^/  /' "$out"
rm -f "$marker"-*
echo "time: update round with the package confined $(((t1 - t0) / 1000000)) ms, unconfined $(((t3 - t2) / 1000000)) ms"
finish
