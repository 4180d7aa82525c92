#!/usr/bin/env bash
# The program starts on a fresh wineserver whose desktop process
# (explorer.exe /desktop) is slow to come up: it waits for the desktop and
# shows its login, instead of Wine's null display driver leaving it without
# windows. And started where no window can be made (its X display is not
# there) it ends with exit code 1, saying why on its standard error.
#   slow_desktop.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: slow_desktop.sh PROGRAM}
source "$ROOT/app/tests/x_program.sh" slow-desktop
source "$ROOT/scripts/prefixcopy.sh"
cp "$program" "$folder/program.exe.so"
# A prefix of the test's own, so that its wineserver is started afresh here
# and ended at the end without touching the slot's.
copy_prefix_linked "$WINEPREFIX" "$folder/prefix"
export WINEPREFIX=$folder/prefix
wineserver -k >/dev/null 2>&1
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
# The program's start on a fresh wineserver, with every desktop process
# that comes up stopped for HOLD seconds from the first one's start: Wine's
# own wait for the desktop (about ten seconds) then runs out, as on a
# loaded machine.
start_with_slow_desktop() {   # start_with_slow_desktop HOLD
  local hold=$1 began p
  ( cd "$folder" && exec wine "$folder/program.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
  pid=$!
  wait_for "a desktop process to hold" hold_desktops
  began=$SECONDS
  while [ $((SECONDS - began)) -lt "$hold" ] && kill -0 "$pid" 2>/dev/null; do
    hold_desktops
    sleep 0.05
  done
  echo "held ${#stopped[@]} desktop process(es) for $hold s"
  for p in "${stopped[@]}"; do kill -CONT "$p" 2>/dev/null; done
  stopped=()
}

# 1. A slow desktop makes the start slow, not fatal.
start_with_slow_desktop 20
wait_for "the login window after a slow desktop" shown "用户登录"
grep -q nodrv "$PROGRAM_LOG" && fail "the program fell back to Wine's null display driver"
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=""
wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1

# 2. No display: the program ends non-zero and says why.
( cd "$folder" && DISPLAY=:65000 exec wine "$folder/program.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
pid=$!
pids+=("$pid")
ended() { ! kill -0 "${pids[0]}" 2>/dev/null; }
watched=$pid
pid=""
WATCH=$watched wait_for "the program to end without a display" ended
wait "$watched"
rc=$?
[ "$rc" = 1 ] || fail "the program without a display ended with exit code $rc, not 1"
grep -q "程序无法创建窗口" "$PROGRAM_LOG" || fail "the program without a display did not say why it ended"
echo "a slow desktop delays the start; without a display the program ends with exit code 1 and says why"
exit 0
