#!/usr/bin/env bash
# The main window takes the keyboard as soon as it appears after a login
# typed on a bare X display without a window manager: a menu shortcut sent
# by xdotool right after the login opens its menu, at every one of several
# starts.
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

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
shown() { [ -n "$(visible "$1")" ]; }
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(visible "$1")" ]; }
gone_process() { ! kill -0 "$pid" 2>/dev/null; }

for start in $(seq "$starts"); do
  # The pointer where a user left it, away from the dialog.
  xdotool mousemove 5 5
  ( cd "$folder" && exec wine "$folder/program.exe.so" >/dev/null 2>&1 ) &
  wait_for "login dialog with the keyboard at start $start" has_focus "用户登录"
  # The program's process, once its window shows (Wine's loader starts it).
  pid=$(pgrep -f -- "$folder/program.exe.so" | head -n 1)
  [ -n "$pid" ] || fail "no program process at start $start"
  # Typed as a user types, each key once the one before is done.
  wait_for "idle program" quiet
  xdotool key Return
  wait_for "idle program" quiet
  xdotool type 3627
  wait_for "idle program" quiet
  xdotool key Return
  wait_for "main window at start $start" shown "Tovani订单管理软件 - "
  wait_for "idle program" quiet
  # Alt+S drops the 系统 menu down at once, without a click first.
  before=$(shown_count)
  xdotool key alt+s
  wait_for "系统 menu after Alt+S at start $start (focus: $(xdotool getwindowfocus 2>&1))" more_shown "$before"
  xdotool key Escape Escape
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  wait_for "the end of the program of start $start" gone_process
  pid=""
done
echo "the main window takes the keyboard at each of $starts starts"
exit 0
