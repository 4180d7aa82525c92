#!/usr/bin/env bash
# The program driven as a user's keyboard and mouse drive it on a bare X
# display without a window manager: X input sent by xdotool, not messages
# posted inside Wine.
#  1. The login dialog has the keyboard at the start wherever the pointer
#     is: Return, the password and Return log in.
#  2. A second copy started on the same folder beside a logged-in one, with
#     the pointer over the first copy's window, shows its login dialog and
#     logs in the same way; neither copy dies.
#  3. In that copy, 产品管理 → 成本: a new line's 项目 list opened with
#     Alt+Down, a click on an item chooses it (Tab, a cost, 保存 store it).
#  4. Then 基本资料: the 单位 box's list opened with Alt+Down, a click on an
#     item chooses it (保存 stores it).
#   x_input.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_input.sh PROGRAM}
source "$ROOT/app/tests/x_program.sh" x-input
# Named apart from tovani.exe.so, for which the program tests make Wine's
# windows unmanaged: here they are managed, as under scripts/run.sh.
cp "$program" "$folder/program.exe.so"

start_program() {
  ( cd "$folder" && exec wine "$folder/program.exe.so" >/dev/null 2>&1 ) &
  pids+=($!)
  disown $!
}
# Visible windows of that name (a loaded machine may take a minute to
# start a copy of the program).
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
wait_count() {   # wait_count NAME N: until N windows of that name are visible
  local i
  for i in $(seq 1200); do
    [ "$(visible "$1" | wc -l)" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
alive() { kill -0 "$1" 2>/dev/null; }
# Logs in as a keyboard does, in the login dialog that is on the screen:
# the user name (the administrator) is chosen already.
keyboard_login() {   # keyboard_login COPY
  local dialog i
  wait_count "用户登录" 1 || fail "copy $1: no login dialog"
  dialog=$(visible "用户登录" | head -n 1)
  # The dialog has the keyboard once the display's input focus is on it.
  for i in $(seq 300); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] && break
    sleep 0.1
  done
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] ||
    fail "copy $1: the login dialog does not have the keyboard (focus: $(xdotool getwindowfocus 2>&1))"
  xdotool key Return
  xdotool type 3627
  xdotool key Return
}

# 1. The pointer away from where the dialog shows.
xdotool mousemove 5 5
start_program
keyboard_login 1
wait_count "Tovani订单管理软件" 1 || fail "copy 1: no main window after the keyboard login"
alive "${pids[0]}" || fail "copy 1 ended"
# (Its login dialog leaves the screen a moment after the main window came.)
no_login() { [ -z "$(visible "用户登录")" ]; }
wait_for "copy 1's login dialog to leave the screen" no_login

# 2. The pointer over the first copy's main window.
xdotool mousemove 300 300
start_program
keyboard_login 2
xdotool mousemove 350 350
wait_count "Tovani订单管理软件" 2 || fail "copy 2: no main window after the keyboard login"
wait_for "copy 2's login dialog to leave the screen" no_login
alive "${pids[0]}" || fail "copy 1 ended when copy 2 started"
alive "${pids[1]}" || fail "copy 2 ended"

# 3. A product and two cost items to choose from.
python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the product"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Cost) values (0, 'A1', '样品', 0)")
db.execute("insert into CostItems (COS_Item) values ('面料'), ('人工')")
db.execute("insert into B_Units (UnitName) values ('件'), ('双')")
db.commit()
PY
# Places inside the main window (the forms' own layout), from its corner.
main=$(visible "Tovani订单管理软件" | tail -n 1)
eval "$(xdotool getwindowgeometry --shell "$main")"
at() { xdotool mousemove $((X + $1)) $((Y + $2)); }
# The windows on the screen before a list is opened: the list is none of
# them (another copy's window or a hint of the same size is not taken for it).
note_shown() { shown_before=$(xdotool search --onlyvisible --class "" 2>/dev/null); }
# open_list FROM TO: waits for a list window, not on the screen at the last
# note_shown, whose top lies between those places of the main window; its
# place and size are then in LX, LY, LWIDTH and LHEIGHT.
open_list() {
  local i w
  for i in $(seq 600); do
    for w in $(xdotool search --onlyvisible --class "" 2>/dev/null); do
      grep -qx "$w" <<<"$shown_before" && continue
      # (A window gone meanwhile has no geometry: it is passed over.)
      LX=0 LY=0 LWIDTH=0 LHEIGHT=0
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed 's/^/L/')"
      if [ "$LWIDTH" -lt 300 ] && [ "$LHEIGHT" -gt 8 ] && [ "$LY" -gt $((Y + $1)) ] && [ "$LY" -lt $((Y + $2)) ]; then
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}
at 74 76; xdotool click 1                       # 导航: 产品管理
wait_count "产品管理" 1 || fail "the product window did not open"
# X input is taken in order: each click lands once the one before is done.
at 150 335; xdotool click 1                     # the 成本 page
at 24 366; xdotool click 1                      # 添加
at 80 417; xdotool click 1                      # the new line's 项目
note_shown
xdotool key alt+Down
# The list opens below the cell.
open_list 417 480 || fail "the 项目 list did not open with Alt+Down"
# The second of the two items, reached as a hand moves the mouse.
for y in 0 4 8; do xdotool mousemove $((LX + LWIDTH / 3)) $((LY + LHEIGHT / 2 + y)); sleep 0.05; done
xdotool click 1
xdotool key Tab
xdotool type 5
at 88 366; xdotool click 1                      # 保存
for i in $(seq 600); do
  row=$(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1], timeout=30).execute('select group_concat(COS_ID || \'|\' || PC_Cost) from ProductCosts').fetchone()[0])" "$folder/data.mdb")
  [ "$row" = "2|5.0" ] || [ "$row" = "2|5" ] && break
  sleep 0.1
done
[ "$row" = "2|5.0" ] || [ "$row" = "2|5" ] || fail "the click did not choose the item: the saved cost line is '$row'"

# 4. The second of the two units, in a combo box's own list.
at 30 334; xdotool click 1                      # the 基本资料 page
at 120 395; xdotool click 1                     # 单位
note_shown
xdotool key alt+Down
open_list 400 440 || fail "the 单位 list did not open with Alt+Down"
for y in 0 4 8; do xdotool mousemove $((LX + LWIDTH / 3)) $((LY + LHEIGHT * 3 / 4 - 8 + y)); sleep 0.05; done
xdotool click 1
for i in $(seq 600); do
  # 保存 (the toolbar's) is enabled once the program has been idle after
  # the choice: pressed again while the unit is not stored.
  [ $((i % 20)) -eq 1 ] && { at 502 41; xdotool click 1; }
  unit=$(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1], timeout=30).execute(\"select P_Unit from Products where P_NO = 'A1'\").fetchone()[0])" "$folder/data.mdb")
  [ "$unit" = "双" ] && break
  sleep 0.1
done
[ "$unit" = "双" ] || fail "the click did not choose the unit: the saved unit is '$unit'"
alive "${pids[0]}" || fail "copy 1 ended"
echo "X input: keyboard login, two copies side by side, list items chosen by a click"
