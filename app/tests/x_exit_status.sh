#!/usr/bin/env bash
# Every way a user ends the program ends it with exit status 0, on a bare X
# display without a window manager, by X input (xdotool):
#   menu       logged in, 系统 → 退出系统 (Alt+S, Up to the last item, Return)
#   main-altf4 logged in, Alt+F4 on the main window
#   login-altf4 Alt+F4 on the login dialog
#   failed     a wrong password, Return, and Return on the box "登录失败！"
#   session    logged in, the desktop session ends (wineboot -e in the
#              program's prefix, as a session's end does to Wine's
#              programs): the program ends as by 退出系统
#   session-password  the same with 更改密码 open, the old password typed
#              into it: the password stays as it was
#   session-order     the same with a 销售单 being typed: the order is not
#              written, as at Alt+F4 on the editor
# Each way, the program's focus helper (which gives the keyboard where the
# user clicks) ends with it, and the root window names its window no more:
# another copy's helper waits for the window named there to go.
# A process that dies while it ends (a signal: exit status 128 + its
# number) hides any real failure from a caller that reads the status.
# The program runs with the C library's exit made to take a second
# (SLOW_EXIT, platform/testsupport/SlowExit.c, preloaded when given), as a
# loaded machine stretches it: a program that leaves anything to it is
# killed by Wine's server (137).
#   x_exit_status.sh PROGRAM [WAYS...]   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_exit_status.sh PROGRAM [WAYS...]}
shift
ways=("$@")
[ ${#ways[@]} -gt 0 ] || ways=(menu main-altf4 login-altf4 failed session session-password session-order)
source "$ROOT/app/tests/x_program.sh" x-exit-status
source "$ROOT/app/tests/x_dialogs.sh"
# Named apart from tovani.exe.so, for which the program tests make Wine's
# windows unmanaged: here they are managed, as under scripts/run.sh.
cp "$program" "$folder/program.exe.so"
preload=()
[ -z "${SLOW_EXIT:-}" ] || preload=(env LD_PRELOAD="$SLOW_EXIT")

gone_process() { ! kill -0 "$pid" 2>/dev/null; }
# No focus helper runs on the test's display.
no_helper() {
  local running
  running=$(focus_helpers)
  [ -z "$running" ] && return 0
  SEEN="the helper $running runs"
  return 1
}

start() {   # start WAY
  xdotool mousemove 5 5
  PROGRAM_LOG=$(program_log "$1")
  ( cd "$folder" && exec "${preload[@]}" wine "$folder/program.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
  pid=$!
  wait_for "the login dialog with the keyboard ($1)" has_focus "用户登录"
}
log_in() {   # log_in WAY
  xdotool key Return
  xdotool type 3627
  xdotool key Return
  wait_for "the main window with the keyboard ($1)" has_focus "Tovani订单管理软件 - "
  wait_for "the login dialog gone ($1)" gone "用户登录"
  away
  wait_for "idle program ($1)" quiet
}

# The desktop session ends: Wine asks every program with a window whether
# it may end and tells it that it ends (WM_QUERYENDSESSION, WM_ENDSESSION),
# then ends a program that agreed and is still running.
end_session() {
  WINEDEBUG=-all wine wineboot -e >"$(program_log "wineboot-$1")" 2>&1 &
  pids+=($!)
}
# The orders of the file, with their lines.
orders() { sql "select (select count(*) from Orders) || ' orders, ' || (select count(*) from Orders_d) || ' lines'"; }

failures=()
for way in "${ways[@]}"; do
  start "$way"
  case "$way" in
    menu)
      log_in "$way"
      before=$(others_shown)
      xdotool key alt+s
      wait_for "the 系统 menu" more_others_shown "$before"
      # 退出系统 is the menu's last item: Up from the first wraps to it.
      xdotool key Up Return ;;
    main-altf4)
      log_in "$way"
      xdotool key alt+F4 ;;
    login-altf4)
      wait_for "idle program ($way)" quiet
      xdotool key alt+F4 ;;
    failed)
      xdotool key Return
      xdotool type 0000
      xdotool key Return
      # (Without a window manager the box takes the keys through the
      # dialog's X window, which keeps the display's focus.)
      wait_for "the box 登录失败！" shown "^错误$"
      wait_for "idle program ($way)" quiet
      xdotool key Return ;;
    session)
      log_in "$way"
      end_session "$way" ;;
    session-password)
      log_in "$way"
      xdotool key alt+s
      wait_for "idle program ($way)" quiet
      xdotool key Return
      wait_for "更改密码" shown "^更改密码$"
      xdotool type 3627
      xdotool key Return
      xdotool type 1111
      away
      wait_for "idle program ($way)" quiet
      end_session "$way" ;;
    session-order)
      log_in "$way"
      python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the customer and the product"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Customers (C_NO, C_Name) values ('C001', '客户甲')")
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Enabled) values (0, 'P001', '样品', 12.5, 1)")
db.commit()
PY
      before_orders=$(orders)
      open_sales_management
      at "$main" 64 39; xdotool click 1               # 添加
      wait_for "the order editor" shown "^销售单$"
      xdotool mousemove 5 5
      xdotool type C001
      xdotool key Return
      xdotool type P001
      xdotool key Tab
      xdotool type 8
      xdotool key Return
      xdotool type 2
      away
      wait_for "idle program ($way)" quiet
      end_session "$way" ;;
    *) fail "no way to end the program called $way" ;;
  esac
  # (Bounded by the waits' bound: a program that does not end fails here.)
  WAIT_BOUND=60 wait_for "the end of the program ($way)" gone_process
  wait "$pid" 2>/dev/null
  status=$?
  echo "$way: the program ended with exit status $status"
  if [ "$status" -ne 0 ]; then
    failures+=("$way ($status)")
    echo "--- what the program printed ($way):"
    tail -n 50 "$PROGRAM_LOG"
  fi
  pid=""
  wait_for "the end of the program's focus helper ($way)" no_helper
  named=$(xprop -root _TOVANI_CLICK_FOCUS 2>&1)
  case "$named" in
    *"not found"*) ;;
    *) failures+=("$way (the root window still names the ended focus helper's window: $named)") ;;
  esac
  case "$way" in
    session-password)
      stored=$(sql "select U_Pwd from Users where U_Name = '管理员'")
      [ "$stored" = 3627 ] || failures+=("$way (the password became '$stored')") ;;
    session-order)
      [ "$(orders)" = "$before_orders" ] || failures+=("$way (an order was written: $(orders), $before_orders before)") ;;
  esac
  pid=""
done
[ ${#failures[@]} -eq 0 ] || fail "the program did not end as it should: ${failures[*]}"
echo "every end of the program has exit status 0: ${ways[*]}"
exit 0
