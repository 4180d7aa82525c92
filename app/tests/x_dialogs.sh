# Sourced after x_program.sh by the tests that type into the main window's
# dialogs: the program (program.exe.so in $folder) started and logged in as
# 管理员, and the steps and looks those tests share.

gone() { [ -z "$(visible "$1")" ]; }
# The window is on the screen; if not, SEEN says which X window has the
# display's keyboard (the keys typed went there).
shown_seeing_focus() {
  shown "$1" && return 0
  SEEN="the keyboard is on X window $(xdotool getwindowfocus 2>&1) '$(xdotool getwindowfocus getwindowname 2>&1)'"
  return 1
}
# The password of 管理员 as data.mdb holds it.
stored_password() {
  python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1], timeout=30).execute(\"select U_Pwd from Users where U_Name = '管理员'\").fetchone()[0])" "$folder/data.mdb"
}
# Starts the program with the pointer away from its windows and logs in
# (PROGRAM_PRELOAD, when set, is preloaded into it: SLOW_EXIT).
start_logged_in() {
  xdotool mousemove 5 5
  ( cd "$folder" && exec env ${PROGRAM_PRELOAD:+LD_PRELOAD="$PROGRAM_PRELOAD"} wine "$folder/program.exe.so" \
      >"$PROGRAM_LOG" 2>&1 ) &
  pid=$!
  wait_for "login dialog with the keyboard" has_focus "用户登录"
  xdotool key Return
  xdotool type 3627
  xdotool key Return
  wait_for "main window with the keyboard" has_focus "Tovani订单管理软件 - "
  wait_for "login dialog gone" gone "用户登录"
  wait_for "idle program" quiet
}
# A class 服装 with two products in the open file (衬衫 12.5, 外套 30).
add_two_products() {
  python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the products"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex) values (1, '服装', 0, 1)")
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Cost, P_Enabled) values "
           "(1, 'P001', '衬衫', 12.5, 0, 1), (1, 'P002', '外套', 30, 0, 1)")
db.commit()
PY
}
# 导航: 销售管理 clicked once the main window is laid out; waited for until
# the sales window is laid out and idle. Leaves `main`, the main window.
open_sales_management() {
  main=$(visible "Tovani订单管理软件 - ")
  wait_for "the main window laid out and idle" settled "$main"
  at "$main" 266 76; xdotool click 1              # 导航: 销售管理
  wait_for "the sales window" shown "Tovani订单管理软件 - \[销售管理\]"
  away
  wait_for "the sales window laid out and idle" settled "$main"
}
# 系统 → 更改密码 from the keyboard, waited for until it has the keyboard.
open_password_dialog() {
  xdotool key alt+s
  wait_for "idle program" quiet
  xdotool key Return
  wait_for "更改密码" shown "^更改密码$"
  # (With a window manager, the keyboard comes to the dialog once the
  # window manager has given it: on a loaded machine after the program is
  # idle. Without one, the keys go through the main window's X window.)
  [ -z "${window_manager:-}" ] || wait_for "更改密码 with the keyboard" has_focus "^更改密码$"
  wait_for "idle program" quiet
}
# The keys that change the password from OLD to NEW in 更改密码 (each a
# word of xdotool key).
password_keys() {   # password_keys OLD NEW
  echo "$(echo "$1" | sed 's/./& /g') Return $(echo "$2" | sed 's/./& /g') Return $(echo "$2" | sed 's/./& /g') Return Return"
}
# 更改密码 as a fast typist changes the password from OLD to NEW: the keys
# that fill it and press its button, ANSWER for the box "密码更改成功…"
# (Return or space) and at once Return, meant for the main window under
# it, whose focused 产品管理 button it presses: the product window opens.
# That window is closed again (窗口 → 关闭当前窗口), and the main window
# has the keyboard.
change_password_then_return() {   # change_password_then_return OLD NEW ANSWER
  open_password_dialog
  # shellcheck disable=SC2046
  xdotool key $(password_keys "$1" "$2") "$3" Return
  wait_for "产品管理 opened by the Return typed after the box answered by $3" shown_seeing_focus "产品管理"
  [ "$(stored_password)" = "$2" ] || fail "the password stored is '$(stored_password)', not $2"
  gone "^提示$" || fail "the box 密码更改成功 is still on the screen"
  gone "^更改密码$" || fail "更改密码 is still on the screen"
  wait_for "idle program" quiet
  # 窗口 → 关闭当前窗口
  local before
  before=$(shown_count)
  xdotool key alt+w
  wait_for "the 窗口 menu" more_shown "$before"
  xdotool key Return
  wait_for "产品管理 closed" gone "产品管理"
  wait_for "main window with the keyboard" has_focus "Tovani订单管理软件 - "
  wait_for "idle program" quiet
}
# The pointer moved to a place inside a window, counted from its corner as
# it is on the screen (xdotool's own geometry counts a window manager's
# frame twice).
at_window() {   # at_window WINDOW X Y
  local x y
  x=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
  xdotool mousemove $((x + $2)) $((y + $3))
}
# A window manager on the display (openbox), waited for until it runs.
start_window_manager() {
  command -v openbox >/dev/null || fail "openbox is not installed (scripts/setup.sh installs it)"
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  wm_runs() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_for "the window manager" wm_runs
  window_manager=1
}
# The display as MODE has it: bare (no window manager), wm (openbox runs)
# or ended-wm (openbox ran and has ended: it leaves its word on the root
# window behind, naming a window that is gone).
set_up_display() {   # set_up_display bare|wm|ended-wm
  case "$1" in
    bare) ;;
    wm) start_window_manager ;;
    ended-wm)
      start_window_manager
      kill "${pids[-1]}"
      wait "${pids[-1]}" 2>/dev/null
      wm_runs || fail "the ended window manager left no word on the root window (the case is not shown)" ;;
    *) fail "no display mode $1 (bare, wm or ended-wm)" ;;
  esac
}
