#!/usr/bin/env bash
# Keys a fast typist sends right after closing a dialog of the main window
# reach the windows that take the keyboard after it, in their order, on a
# bare X display without a window manager (keys sent by xdotool without a
# pause, the program's windows managed as under scripts/run.sh):
#   系统 → 更改密码, Return on 退出, and at once Alt+S Return (更改密码
#   again), 3627 Return 9 Return 9 Return Return: the password is changed
#   (the pointer resting on the menu bar).
# Each Return is one the next window needs; none is a second try at closing
# the first dialog. And 更改密码 filled and its button pressed by Return,
# its box "密码更改成功…" answered by Return or space and at once Return:
# that Return reaches the main window (it presses 产品管理).
#   x_dialog_typeahead.sh PROGRAM [TRIES]   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_dialog_typeahead.sh PROGRAM [TRIES]}
tries=${2:-2}
source "$ROOT/app/tests/x_program.sh" x-dialog-typeahead
# Named apart from tovani.exe.so, whose windows the program tests make
# unmanaged: here they are managed, as under scripts/run.sh.
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

start_logged_in
# The pointer rests on the menu bar, on its first item: the windows that
# come and go make the system send a mouse move to it there, which must not
# take the menu Alt+S opened to the item under it.
at "$(visible "Tovani订单管理软件 - ")" 5 5
old=3627 new=9
for try in $(seq "$tries"); do
  open_password_dialog
  # Tab to 退出 (旧密码, 新密码, 确认密码, 更改密码, 退出), then Return and
  # the next dialog's keys in one go.
  xdotool key Tab Tab Tab Tab
  wait_for "idle program" quiet
  # shellcheck disable=SC2046
  xdotool key Return alt+s Return $(password_keys "$old" "$new")
  wait_for "the message of the changed password at try $try (stored: $(stored_password))" shown "^提示$"
  [ "$(stored_password)" = "$new" ] || fail "the password stored is '$(stored_password)', not $new"
  xdotool key Return
  wait_for "the message to close" gone "^提示$"
  wait_for "idle program" quiet
  read -r old new <<<"$new $old"
done
for answer in Return space; do
  change_password_then_return "$old" "$new" "$answer"
  read -r old new <<<"$new $old"
done
echo "keys typed after a dialog closed reach the next dialog and the main window"
exit 0
