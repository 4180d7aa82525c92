#!/usr/bin/env bash
# A dialog closed by Alt+F4 closes nothing else: 资料设置 closed with Alt+F4
# on a display without a window manager leaves the screen, and the program
# keeps running and takes the next command. (Alt+F4 held down, its
# auto-repeat, and a click made while the dialog is still there are its
# own: the dialog leaves the screen at once now, too fast for X input to
# replay the click reliably; the forms' unit tests show them.)
# The steps are a user's: X input by xdotool on a bare Xvfb, the program's
# windows managed as when it is started by scripts/run.sh.
#   modal_close_keys.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: modal_close_keys.sh PROGRAM}
source "$ROOT/app/tests/x_program.sh" modal-close
cp "$program" "$folder/tovani.exe.so"
# The program test makes the program's windows unmanaged in the tests'
# prefix; a user's program has them managed.
for name in tovani.exe tovani.exe.so; do
  wine reg delete "HKCU\\Software\\Wine\\AppDefaults\\$name\\X11 Driver" /v Managed /f >/dev/null 2>&1
done
( cd "$folder" && exec wine "$folder/tovani.exe.so" >"$PROGRAM_LOG" 2>&1 ) &

# The X window of a top-level window of the program, by its title.
window_id() { xwininfo -root -tree 2>/dev/null | grep -F "\"$1" | head -n 1 | awk '{print $1}'; }
viewable() {   # viewable TITLE: its window is on the screen
  local id
  id=$(window_id "$1")
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'
}
gone() { ! viewable "$1"; }
geometry() {   # geometry TITLE: "X Y" of the window's top left corner
  xwininfo -id "$(window_id "$1")" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF} END {print x, y}'
}
click() { xdotool mousemove "$1" "$2" click 1; }

wait_for "login window" viewable "用户登录"
# The program's process, once its window shows (Wine's loader starts it).
pid=$(pgrep -f -- "$folder/tovani.exe.so" | head -n 1)
[ -n "$pid" ] || fail "no program process"
wait_for "login window laid out and idle program" settled_of window_id "用户登录"
read -r x y < <(geometry "用户登录")
click $((x + 140)) $((y + 18))
away
wait_for "idle program" quiet
xdotool key Return type 3627
xdotool key Return
wait_for "main window" viewable "Tovani订单管理软件 - "
wait_for "login dialog gone" gone "用户登录"
wait_for "main window laid out and idle program" settled_of window_id "Tovani订单管理软件 - "

# 资料设置 from the menu: Alt+D, the fourth item.
read -r x y < <(geometry "Tovani订单管理软件 - ")
xdotool mousemove $((x + 300)) $((y + 300))
before=$(shown_count)
xdotool key alt+d
wait_for "data menu" more_shown "$before"
xdotool key Down Down Down Return
wait_for "资料设置" viewable "资料设置"
away
wait_for "资料设置 laid out and idle program" settled_of window_id "资料设置"
read -r x y < <(geometry "资料设置")
# The 颜色 tab, then Escape.
click $((x + 60)) $((y + 18))
away
wait_for "idle program" quiet
xdotool key Escape
wait_for "idle program" quiet
xdotool key alt+F4
wait_for "资料设置 closed" gone "资料设置"
away
wait_for "idle program" quiet
# The program still runs and takes the next command: 资料设置 opens again.
viewable "Tovani订单管理软件 - " || fail "the main window left the screen"
before=$(shown_count)
xdotool key alt+d
wait_for "data menu after the dialog closed" more_shown "$before"
xdotool key Down Down Down Return
wait_for "资料设置 opened again" viewable "资料设置"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
echo "the program keeps running after the closing dialog's keys and click"
exit 0
