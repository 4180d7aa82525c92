#!/usr/bin/env bash
# The program starts on a fresh wineserver whose desktop process
# (explorer.exe /desktop) is slow to come up, as on a loaded machine: it
# waits for the desktop and shows its login, alone and with a second copy
# started at the same moment, instead of being left without windows by
# Wine's null display driver.
#   slow_desktop.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: slow_desktop.sh PROGRAM}
source "$ROOT/app/tests/x_program.sh" slow-desktop
source "$ROOT/scripts/prefixcopy.sh"
cp "$program" "$folder/program.exe.so"
use_own_prefix "$folder"
stopped=()
slow_desktop_cleanup() {
  local p
  for p in "${stopped[@]}"; do kill -CONT "$p" 2>/dev/null; done
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  x_program_cleanup
}
trap slow_desktop_cleanup EXIT

# The desktop processes of the test's prefix.
desktops() {
  local p
  for p in $(pgrep -f 'explorer\.exe'); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
}
# Stops the desktop processes of the prefix not yet stopped; true when one
# is held.
hold_desktops() {
  local p
  for p in $(desktops); do
    case " ${stopped[*]} " in *" $p "*) ;; *) kill -STOP "$p" && stopped+=("$p") ;; esac
  done
  [ "${#stopped[@]}" -gt 0 ]
}
# COPIES copies of the program started at once on a fresh wineserver, with
# every desktop process that comes up stopped for HOLD seconds from the
# first one's start: Wine's own wait for the desktop (about ten seconds)
# then runs out, as on a loaded machine.
start_with_slow_desktop() {   # start_with_slow_desktop HOLD COPIES
  local hold=$1 began p n
  for n in $(seq "$2"); do
    ( cd "$folder" && exec wine "$folder/program.exe.so" >"$(program_log "copy$n")" 2>&1 ) &
    pids+=($!)
  done
  pid=${pids[0]}
  wait_for "a desktop process to hold" hold_desktops
  began=$SECONDS
  while [ $((SECONDS - began)) -lt "$hold" ]; do
    hold_desktops
    sleep 0.05
  done
  echo "held ${#stopped[@]} desktop process(es) for $hold s"
  for p in "${stopped[@]}"; do kill -CONT "$p" 2>/dev/null; done
  stopped=()
}

# N login windows on the screen; a copy that ended meanwhile fails the test
# at once.
logins() {
  local p
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null || fail "a copy ended before its login showed"; done
  [ "$(xdotool search --onlyvisible --name "用户登录" 2>/dev/null | wc -l)" -ge "$1" ]
}
# Ends the copies and the test prefix's wineserver, for a fresh start.
end_all() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  pids=()
  pid=""
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
}

for copies in 1 2; do
  start_with_slow_desktop 20 "$copies"
  wait_for "$copies login window(s) after a slow desktop" logins "$copies"
  grep -l nodrv "$folder"/output/*.log && fail "a copy fell back to Wine's null display driver"
  end_all
done
echo "a slow desktop delays the start of one copy and of two started at once; it does not leave them without windows"
exit 0
