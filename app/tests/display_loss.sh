#!/usr/bin/env bash
# The program ends when its display goes away: started on an X server of
# its own, which is then ended, it must end (not be left running without a
# display).
#   display_loss.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: display_loss.sh PROGRAM}
# As the program runs (scripts/run.sh), on a display of its own (which is
# ended).
X_DISPLAY=own source "$ROOT/app/tests/x_program.sh" display-loss
cp "$program" "$folder/tovani.exe.so"
( cd "$folder" && DISPLAY=$NEW_DISPLAY exec wine "$folder/tovani.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
# The program is up once its login window is on the screen, laid out and
# idle.
program_pid() { pid=$(pgrep -f -- "$folder/tovani.exe.so" | head -n 1); [ -n "$pid" ]; }
wait_for "the program's process" program_pid
login_window() { xwininfo -display "$NEW_DISPLAY" -root -tree 2>/dev/null | grep -F '"用户登录"' | awk '{print $1}' | head -n 1; }
login_shown() { [ -n "$(login_window)" ]; }
wait_for "the login window" login_shown
wait_for "the login window laid out and the program idle" settled_of login_window
kill -0 "$XVFB_PID" 2>/dev/null || fail "the display server ended by itself"
kill -0 "$pid" 2>/dev/null || fail "the program ended before its display went away"
kill "$XVFB_PID"
# (Its end is the state waited for: the wait takes it for no failure.)
pids+=("$pid")
pid=""
program_ended() { ! kill -0 "${pids[0]}" 2>/dev/null; }
WAIT_BOUND=60 wait_for "the program to end without its display" program_ended
echo "the program ended with its display"
