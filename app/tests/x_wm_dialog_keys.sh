#!/usr/bin/env bash
# Keys typed right after a dialog of the main window closes reach the main
# window with a window manager running (openbox), as on a bare display: the
# dialog 更改密码 closed by Return on 退出 or by Alt+F4, then at once
# Alt+D Down Down Down Return: the 资料 menu opens and its fourth item
# (资料设置) is chosen. (Were Alt+D lost, the arrows and Return would go to
# the navigation window under the dialog: the arrows move along its
# buttons 产品管理, 客户管理, 销售管理 and 销售统计, and Return opens one.)
# And closed by the program after a successful change (its box
# "密码更改成功…" answered by Return or space, and at once Return): that
# Return presses the main window's 产品管理, and the main window keeps the
# keyboard. And closed by
# Alt+F4 with the window manager slow to act on it (stopped until the
# program has done all it could with the keys, 15 s at most): the keys
# typed after it still wait for the dialog to close and open 资料设置 (they
# reached the dialog, still on the screen, before).
#   x_wm_dialog_keys.sh PROGRAM [TRIES]   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_wm_dialog_keys.sh PROGRAM [TRIES]}
tries=${2:-2}
# (A display of its own: a window manager runs there.)
X_DISPLAY=own source "$ROOT/app/tests/x_program.sh" x-wm-dialog-keys
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

went_to_navigation() {
  local w
  for w in 产品管理 客户管理 销售管理 销售统计; do
    shown "\\[$w\\]" && fail "the keys went to the navigation window ($w opened)"
  done
  return 0
}

start_window_manager
wm_pid=${pids[-1]}

start_logged_in
for try in $(seq "$tries"); do
  for close in "Tab Tab Tab Tab Return" "alt+F4"; do
    open_password_dialog
    # shellcheck disable=SC2086
    xdotool key $close alt+d Down Down Down Return
    wait_for "资料设置 after 更改密码 closed by '$close' at try $try" shown "^资料设置"
    went_to_navigation
    wait_for "资料设置 with the keyboard" has_focus "^资料设置"
    wait_for "idle program" quiet
    xdotool key alt+F4
    wait_for "资料设置 to close" gone "^资料设置"
    wait_for "main window with the keyboard" has_focus "Tovani订单管理软件 - "
    wait_for "idle program" quiet
  done
done
open_password_dialog
# The program waits 20 s of the wall clock for a window manager that does
# not answer, and then lets the keys go on to the dialog: the window
# manager goes on before that, once the program is idle (it has done all it
# could with the keys) or, on a machine loaded so that this takes long,
# after 15 s.
stopped_at=$SECONDS
idle_or_stopped_long() { quiet || [ $((SECONDS - stopped_at)) -ge 15 ]; }
kill -STOP "$wm_pid"
xdotool key alt+F4 alt+d Down Down Down Return
wait_for "idle program, the window manager stopped" idle_or_stopped_long
stopped=$((SECONDS - stopped_at))
kill -CONT "$wm_pid"
wait_for "资料设置 after 更改密码 closed by a slow window manager's alt+F4 (stopped for $stopped s)" shown "^资料设置"
went_to_navigation
wait_for "资料设置 with the keyboard" has_focus "^资料设置"
wait_for "idle program" quiet
xdotool key alt+F4
wait_for "资料设置 to close" gone "^资料设置"
wait_for "main window with the keyboard" has_focus "Tovani订单管理软件 - "
wait_for "idle program" quiet
old=3627 new=9
for answer in Return space; do
  change_password_then_return "$old" "$new" "$answer"
  read -r old new <<<"$new $old"
done
echo "keys typed after a dialog closed reach the main window under a window manager"
exit 0
