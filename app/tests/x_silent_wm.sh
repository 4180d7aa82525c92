#!/usr/bin/env bash
# A window manager that never answers the program's question: it names its
# own window as the conventions say and binds Alt+F1, and answers nothing
# (x_stand_in silent-wm). The user presses Alt+F1 in the main window, then
# at once Alt+D Down Down Down Return (资料 → 资料设置), and a window of
# another program is shown over the main window and taken away:
#   none: the window manager lists no supported requests (nor the question
#     of a window's frame, which the program asks a window manager that took
#     a key): the program does not wait for it, 资料设置 opens at once;
#   with: it lists the question and never answers it: the keys typed after
#     Alt+F1 wait for the answer (20 s at most, once for the combination),
#     and meanwhile the program paints what the other window uncovered.
#   x_silent_wm.sh PROGRAM X_STAND_IN   (the built tovani.exe.so and the
#                                        built x_stand_in; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_silent_wm.sh PROGRAM X_STAND_IN}
stand_in=${2:?usage: x_silent_wm.sh PROGRAM X_STAND_IN}
# (A display of its own: a window manager stands in there.)
X_DISPLAY=own source "$ROOT/app/tests/x_program.sh" x-silent-wm
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

start_silent_wm() {   # start_silent_wm none|with
  local log
  log=$(program_log "silent-wm-$1")
  "$stand_in" silent-wm "$1" >"$log" 2>&1 &
  wm_pid=$!
  pids+=("$wm_pid")
  wait_for "the silent window manager ($1)" grep -q '^ready' "$log"
}
# The screen's colour at X Y is not the magenta of the window taken away.
painted_at() { [ "$("$stand_in" pixel "$1" "$2")" != ff00ff ]; }

start_silent_wm none
start_logged_in
main=$(visible "Tovani订单管理软件 - ")
wait_for "the main window laid out and idle" settled "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2))
for mode in none with; do
  if [ "$mode" = with ]; then
    kill "$wm_pid"
    wait "$wm_pid" 2>/dev/null
    start_silent_wm with
  fi
  xdotool key alt+F1
  xdotool key alt+d Down Down Down Return
  "$stand_in" show-and-go $((cx - 100)) $((cy - 100)) 200 200 || fail "cannot show the other program's window"
  WAIT_BOUND=15 wait_for "the main window painted where the other program's window was, after Alt+F1 ($mode)" \
    painted_at "$cx" "$cy"
  # (none: at once; with: after the one wait for Alt+F1, 20 s of the wall
  # clock; two such waits would be 40 s.)
  WAIT_BOUND=35 wait_for "资料设置 after Alt+F1 and the keys typed after it ($mode)" shown "^资料设置"
  # (This window manager manages no window: the display's keyboard stays
  # with the main window's X window, through which the dialog gets it.)
  wait_for "idle program" quiet
  xdotool key alt+F4
  wait_for "资料设置 to close" gone "^资料设置"
  wait_for "main window with the keyboard" has_focus "Tovani订单管理软件 - "
  wait_for "idle program" quiet
done
echo "the program paints and takes the keys after Alt+F1 with a window manager that never answers"
exit 0
