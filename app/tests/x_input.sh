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

start_program() {   # start_program COPY
  ( cd "$folder" && exec wine "$folder/program.exe.so" >"$(program_log "copy-$1")" 2>&1 ) &
  pids+=($!)
  disown $!
}
# Visible windows of that name (a loaded machine may take a minute to
# start a copy of the program).
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
counted() { [ "$(visible "$1" | wc -l)" -ge "$2" ]; }   # counted NAME N
alive() { kill -0 "$1" 2>/dev/null; }
# The visible window of that name that belongs to the program in $pid
# (Wine names each X window's process).
window_of() { xdotool search --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -n 1; }
# Logs in as a keyboard does, in the login dialog of the copy in $pid: the
# user name (the administrator) is chosen already. The dialog has the
# keyboard once the display's input focus is on it.
login_has_keyboard() {
  local dialog
  dialog=$(window_of "用户登录")
  [ -n "$dialog" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]
}
keyboard_login() {   # keyboard_login COPY
  wait_for "copy $1's login dialog with the keyboard" login_has_keyboard
  xdotool key Return
  xdotool type 3627
  xdotool key Return
}

# 1. The pointer away from where the dialog shows.
xdotool mousemove 5 5
start_program 1
pid=${pids[0]}
keyboard_login 1
wait_for "copy 1's main window after the keyboard login" counted "Tovani订单管理软件" 1
# (Its login dialog leaves the screen a moment after the main window came.)
no_login() { [ -z "$(visible "用户登录")" ]; }
wait_for "copy 1's login dialog to leave the screen" no_login

# 2. The pointer over the first copy's main window.
xdotool mousemove 300 300
start_program 2
pid=${pids[1]}
keyboard_login 2
xdotool mousemove 350 350
wait_for "copy 2's main window after the keyboard login" counted "Tovani订单管理软件" 2
wait_for "copy 2's login dialog to leave the screen" no_login
alive "${pids[0]}" || fail "copy 1 ended when copy 2 started"

# 3. A product and two cost items to choose from.
python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the product"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Cost) values (0, 'A1', '样品', 0)")
db.execute("insert into CostItems (COS_Item) values ('面料'), ('人工')")
db.execute("insert into B_Units (UnitName) values ('件'), ('双')")
db.commit()
PY
# Places inside copy 2's main window (the forms' own layout), from its
# corner, once it is laid out.
main=$(window_of "Tovani订单管理软件")
[ -n "$main" ] || fail "copy 2 shows no main window of its own"
away
wait_for "copy 2's main window laid out and idle" settled "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
at() { xdotool mousemove $((X + $1)) $((Y + $2)); }
# The product window's pages lie along the bottom edge of the main window,
# which fills the screen: their places are given as in a main window of
# the designed height (573), and follow its bottom edge.
down=$((HEIGHT - 573))
atb() { at "$1" $(($2 + down)); }
# The windows on the screen before a list is opened: the list is none of
# them (another copy's window or a hint of the same size is not taken for it).
note_shown() { shown_before=$(xdotool search --onlyvisible --class "" 2>/dev/null); }
# list_open FROM TO: a list window, not on the screen at the last
# note_shown, whose top lies between those places of the main window is on
# the screen; its place and size are then in LX, LY, LWIDTH and LHEIGHT.
list_open() {
  local w
  for w in $(xdotool search --onlyvisible --class "" 2>/dev/null); do
    grep -qx "$w" <<<"$shown_before" && continue
    # (A window gone meanwhile has no geometry: it is passed over.)
    LX=0 LY=0 LWIDTH=0 LHEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed 's/^/L/')"
    if [ "$LWIDTH" -lt 300 ] && [ "$LHEIGHT" -gt 8 ] && [ "$LY" -gt $((Y + $1)) ] && [ "$LY" -lt $((Y + $2)) ]; then
      return 0
    fi
  done
  return 1
}
at 74 76; xdotool click 1                       # 导航: 产品管理
wait_for "the product window" shown "产品管理"
away
wait_for "the product window laid out and idle" settled_of window_of "产品管理"
# X input is taken in order: each click lands once the one before is done.
atb 150 335; xdotool click 1                    # the 成本 page
atb 24 366; xdotool click 1                     # 添加
atb 80 417; xdotool click 1                     # the new line's 项目
note_shown
xdotool key alt+Down
# The list opens below the cell.
wait_for "the 项目 list opened by Alt+Down" list_open $((417 + down)) $((480 + down))
# The second of the two items, reached as a hand moves the mouse.
# (The moves reach the program in order, before the click.)
for y in 0 4 8; do xdotool mousemove $((LX + LWIDTH / 3)) $((LY + LHEIGHT / 2 + y)); done
xdotool click 1
xdotool key Tab
xdotool type 5
atb 88 366; xdotool click 1                     # 保存
stored() {   # stored SQL VALUE...: the data's answer is one of the values
  local sql=$1 answer value
  shift
  answer=$(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1], timeout=30).execute(sys.argv[2]).fetchone()[0])" "$folder/data.mdb" "$sql")
  for value; do [ "$answer" = "$value" ] && return 0; done
  SEEN="the data says '$answer'"
  return 1
}
cost_line() { stored "select group_concat(COS_ID || '|' || PC_Cost) from ProductCosts" "2|5.0" "2|5"; }
wait_for "the cost line of the item chosen by the click (2|5) saved" cost_line

# 4. The second of the two units, in a combo box's own list.
atb 30 334; xdotool click 1                     # the 基本资料 page
atb 120 395; xdotool click 1                    # 单位
note_shown
xdotool key alt+Down
wait_for "the 单位 list opened by Alt+Down" list_open $((400 + down)) $((440 + down))
for y in 0 4 8; do xdotool mousemove $((LX + LWIDTH / 3)) $((LY + LHEIGHT * 3 / 4 - 8 + y)); done
xdotool click 1
# 保存 (the toolbar's) is enabled once the program has been idle after the
# choice.
away
wait_for "idle program after the choice of the unit" quiet
at 502 41; xdotool click 1                      # 保存
unit() { stored "select P_Unit from Products where P_NO = 'A1'" "双"; }
wait_for "the unit chosen by the click (双) saved" unit
alive "${pids[0]}" || fail "copy 1 ended"
echo "X input: keyboard login, two copies side by side, list items chosen by a click"
