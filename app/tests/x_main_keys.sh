#!/usr/bin/env bash
# Keys typed on a bare X display without a window manager, sent by xdotool
# without a pause right after each window takes the keyboard, reach the
# program at every one of several starts: the login (Return in the user
# box, the password, Return) logs in, and a menu shortcut sent as soon as
# the main window has the keyboard opens its menu.
#   x_main_keys.sh PROGRAM [STARTS]   (the built tovani.exe.so; WINEPREFIX set)
# The pointer rests in the top left corner of the screen, where the display
# alone would send the keys to no window of the program.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_main_keys.sh PROGRAM [STARTS]}
starts=${2:-10}
source "$ROOT/app/tests/x_program.sh" x-main-keys
# Named apart from tovani.exe.so, for which the program tests make Wine's
# windows unmanaged: here they are managed, as under scripts/run.sh.
cp "$program" "$folder/program.exe.so"

gone_process() { ! kill -0 "$pid" 2>/dev/null; }

began=$SECONDS
for start in $(seq "$starts"); do
  # The pointer where a user left it, away from the dialog.
  xdotool mousemove 5 5
  # The started process is the program's own (Wine's loader keeps its id;
  # its command line is Wine's to rewrite, so it is not looked up by name).
  ( cd "$folder" && exec wine "$folder/program.exe.so" >"$(program_log "start-$start")" 2>&1 ) &
  pid=$!
  wait_for "login dialog with the keyboard at start $start" has_focus "用户登录"
  # Typed at once, as a user types who sees the dialog.
  xdotool key Return
  xdotool type 3627
  xdotool key Return
  wait_for "main window with the keyboard at start $start (a failed login ends the program)" has_focus "Tovani订单管理软件 - "
  # Alt+S drops the 系统 menu down at once, without a click first.
  before=$(others_shown)
  xdotool key alt+s
  wait_for "系统 menu after Alt+S at start $start (focus: $(xdotool getwindowfocus 2>&1))" more_others_shown "$before"
  xdotool key Escape Escape
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  wait_for "the end of the program of start $start" gone_process
  pid=""
done
echo "the keys reach the program at each of $starts starts ($((SECONDS - began)) s)"
exit 0
