#!/usr/bin/env bash
# The program ends when its display goes away: started on an X server of
# its own, which is then ended, it must be gone within seconds (not left
# running without a display).
#   display_loss.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: display_loss.sh PROGRAM}
# As the program runs (scripts/run.sh), on a display of its own.
source "$ROOT/app/tests/x_program.sh" display-loss
cp "$program" "$folder/tovani.exe.so"
( cd "$folder" && DISPLAY=$NEW_DISPLAY exec wine "$folder/tovani.exe.so" >/dev/null 2>&1 ) &
# The program is up once its login window shows.
for _ in $(seq 600); do
  pid=$(pgrep -f -- "$folder/tovani.exe.so" | head -n 1)
  if [ -n "$pid" ] && xwininfo -display "$NEW_DISPLAY" -root -tree 2>/dev/null | grep -q '用户登录'; then break; fi
  sleep 0.1
done
[ -n "$pid" ] || { echo "FAIL: the program did not start"; exit 1; }
xwininfo -display "$NEW_DISPLAY" -root -tree 2>/dev/null | grep -q '用户登录' || { echo "FAIL: no login window"; exit 1; }
sleep 1
kill -0 "$XVFB_PID" 2>/dev/null || { echo "FAIL: the display server ended by itself"; exit 1; }
kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program ended before its display went away"; exit 1; }
kill "$XVFB_PID"
for _ in $(seq 100); do
  if ! kill -0 "$pid" 2>/dev/null; then echo "the program ended with its display"; pid=""; exit 0; fi
  sleep 0.1
done
echo "FAIL: the program still runs 10 s after its display went away ($(ps -o pcpu= -p "$pid")% CPU)"
exit 1
