#!/usr/bin/env bash
# The system's dialogs answered from the keyboard leave the screen at once,
# and the keys typed right after them reach the window under them, in
# order: X input by xdotool, on a bare X display or with a window manager
# (openbox), the program's windows managed as under scripts/run.sh, or on a
# display where a window manager ran and has ended (it leaves its word on
# the root window behind). (On a bare display Wine kept each for two
# seconds, waiting for a window manager; with one, keys typed as a box left
# were lost.)
#   系统 → 备份数据库: a name typed in the save dialog and Return; then the
#   message "备份成功." answered by Return and at once Alt+D Down Down
#   Return: 产品分类 opens.
#   In 产品分类, Tab to 删除 and Space: "确定要删除分类吗?"; then at once
#   Return (deletes the class), Tab Tab Tab Space (删除 again) and Return:
#   two classes are gone.
# Each dialog is off the screen before the program rests after its Return.
#   x_box_keys.sh PROGRAM bare|wm|ended-wm [TRIES]   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_box_keys.sh PROGRAM bare|wm|ended-wm [TRIES]}
mode=${2:?usage: x_box_keys.sh PROGRAM bare|wm|ended-wm [TRIES]}
tries=${3:-2}
# (A display of its own where a window manager runs or ran.)
[ "$mode" = bare ] || X_DISPLAY=own
source "$ROOT/app/tests/x_program.sh" "x-box-keys-$mode"
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

set_up_display "$mode"

start_logged_in
classes() {
  python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1], timeout=30).execute('select count(*) from Classes').fetchone()[0])" \
    "$folder/data.mdb"
}
# Classes without products, one more than the tries delete, so that the
# tree always has one selected for 删除.
python3 -c "
import sqlite3, sys
c = sqlite3.connect(sys.argv[1], timeout=30)
c.executemany('insert into Classes (CLS_Name, CLS_ParentID) values (?, 0)', [('分类%d' % i,) for i in range(int(sys.argv[2]))])
c.commit()" "$folder/data.mdb" $((2 * tries + 1))
[ "$(classes)" -eq $((2 * tries + 1)) ] || fail "the classes were not added"

mapped() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
# The dialog (an X window) leaves the screen; a program at rest while it is
# still there waits for it to go (the keys were sent by then).
left() {   # left WINDOW NAME
  mapped "$1" || return 0
  quiet && mapped "$1" && fail "$2 stayed on the screen after its Return while the program waited"
  return 1
}

# 系统 → 备份数据库 (its third item).
mkdir -p "$folder/bak"
xdotool key alt+s
wait_for "idle program" quiet
xdotool key Down Down Return
wait_for "the save dialog" found dialog "^另存为$"
wait_for "idle program" quiet
xdotool type "copy"
wait_for "idle program" quiet
xdotool key Return
wait_for "the save dialog to leave the screen" left "$dialog" "the save dialog"
wait_for "the message of the backup" shown "^信息$"
wait_for "idle program" quiet
[ -f "$folder/bak/copy.mdb" ] || fail "no backup bak/copy.mdb"
box=$(visible "^信息$")
xdotool key Return alt+d Down Down Return
wait_for "the message to leave the screen" left "$box" "the message 备份成功."
wait_for "产品分类 opened by the keys typed after the message" shown "^产品分类$"
wait_for "idle program" quiet
for try in $(seq "$tries"); do
  count=$(classes)
  xdotool key Tab Tab Tab space
  wait_for "the box 确认 at try $try" shown "^确认$"
  wait_for "idle program" quiet
  box=$(visible "^确认$")
  xdotool key Return Tab Tab Tab space Return
  wait_for "the box to leave the screen at try $try" left "$box" "the box 确认"
  wait_for "no box on the screen at try $try" gone "^确认$"
  wait_for "idle program" quiet
  gone "^修改分类$" || fail "the keys after the box pressed 修改 (a key was lost)"
  [ "$(classes)" -eq $((count - 2)) ] || fail "$((count - $(classes))) classes deleted at try $try, not 2 (a key was lost)"
done
echo "the dialogs leave at once and the keys typed after them reach the window under them"
exit 0
