#!/usr/bin/env bash
# The start's notice of values that are no number in the program's columns
# of numbers (a tool's '2x' for an order's customer, '3abc' for a line's
# quantity), on a bare X display without a window manager: after the login
# typed (Return 3627 Return) a box "信息" comes up over the main window with
# the program's keyboard; Return answers it, and the main window then has the
# keyboard and takes commands from it (系统 → 更改密码 fills and saves a new
# password; Return then opens 产品管理, which 窗口 → 关闭当前窗口 closes).
# With the values made numbers, the next start shows no box.
#   x_start_notice.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_start_notice.sh PROGRAM}
source "$ROOT/app/tests/x_program.sh" x-start-notice
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

run_sql() {
  python3 -c 'import sqlite3, sys
c = sqlite3.connect(sys.argv[1], timeout=30); c.executescript(sys.argv[2]); c.commit()' "$folder/data.mdb" "$1" ||
    fail "cannot change the file: $1"
}
# Starts the program and types the login; the main window comes up.
log_in() {   # log_in NAME [PASSWORD]
  xdotool mousemove 5 5
  ( cd "$folder" && exec wine "$folder/program.exe.so" >"$(program_log "$1")" 2>&1 ) &
  pid=$!
  wait_for "login dialog with the keyboard at the $1 start" has_focus "用户登录"
  xdotool key Return
  xdotool type "${2:-3627}"
  xdotool key Return
  wait_for "the main window at the $1 start" shown "Tovani订单管理软件 - "
  wait_for "login dialog gone at the $1 start" gone "用户登录"
}
end_program() {
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
}

# A database file the program made, changed by a tool.
log_in first
wait_for "idle program" quiet
end_program
run_sql "insert into Orders (O_ID, O_NO, C_ID, U_ID) values (7, '202501010001', '2x', 1);
         insert into Orders_d (O_ID, P_ID, OD_Qty) values (7, 1, 2), (7, 1, '3abc');"

log_in noticed
wait_for "the notice over the main window" shown_seeing_focus "^信息$"
# (On a bare display the keys go through the main window's X window to the
# window that has the program's keyboard.)
wait_for "idle program" quiet
xdotool key Return
wait_for "the notice gone after Return" gone "^信息$"
wait_for "the main window with the keyboard after the notice" has_focus "Tovani订单管理软件 - "
change_password_then_return 3627 4321 Return
end_program

run_sql "update Orders set C_ID = 2; update Orders_d set OD_Qty = 3 where OD_Qty = '3abc';"
log_in mended 4321
wait_for "the main window with the keyboard" has_focus "Tovani订单管理软件 - "
wait_for "idle program" quiet
shown "^信息$" && fail "a notice came up for a file of numbers only"
end_program
echo "the start's notice comes up after the login and the main window then works"
exit 0
