#!/usr/bin/env bash
# Keys a fast typist sends while a window closes reach the window that takes
# the keyboard after it, on a bare X display without a window manager (keys
# sent by xdotool without a pause, the program's windows managed as under
# scripts/run.sh):
#  1. Alt+S right after the login's Return opens the main window's 系统 menu
#     (at each of several starts).
#  2. Alt+S right after a click on 保存 in the order editor opens it too.
# What belongs to the closing window itself is still dropped (a held key's
# auto-repeat, a click on its place): see modal_close_keys.sh.
#   x_typeahead.sh PROGRAM [STARTS]   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_typeahead.sh PROGRAM [STARTS]}
starts=${2:-3}
source "$ROOT/app/tests/x_program.sh" x-typeahead
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

gone_process() { ! kill -0 "$pid" 2>/dev/null; }
start_program() {
  xdotool mousemove 5 5
  ( cd "$folder" && exec wine "$folder/program.exe.so" >"$(program_log "start-$start")" 2>&1 ) &
  pid=$!
  wait_for "login dialog with the keyboard" has_focus "用户登录"
}
end_program() {
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  wait_for "the end of the program" gone_process
  pid=""
}

# 1. The login, Return and Alt+S in one go.
for start in $(seq "$starts"); do
  start_program
  # Windows on the screen besides the login dialog: the main window and
  # the menu add two.
  before=$(others_shown)
  xdotool key Return type 3627
  xdotool key Return alt+s
  wait_for "main window at start $start" shown "Tovani订单管理软件 - "
  wait_for "系统 menu after Alt+S typed with the login's Return at start $start" more_others_shown $((before + 1))
  xdotool key Escape Escape
  [ "$start" -lt "$starts" ] && end_program
done

# 2. The order editor: a customer chosen, then 保存 clicked and Alt+S typed
# at once.
wait_for "idle program" quiet
python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the customer"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Customers (C_NO, C_Name) values ('C001', '客户甲')")
db.commit()
PY
open_sales_management
at "$main" 64 39; xdotool click 1               # 添加
wait_for "the order editor" shown "^销售单$"
editor=$(visible "^销售单$")
xdotool type C001
xdotool key Return
away
wait_for "idle program" quiet
with_editor=$(shown_count)
at "$editor" 800 546; xdotool click 1 key alt+s # 保存, Alt+S
wait_for "the editor to close after 保存" gone "^销售单$"
# The editor went, the menu came.
wait_for "系统 menu after Alt+S typed with the click on 保存" more_shown $((with_editor - 1))
[ "$(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1], timeout=30).execute('select count(*) from Orders').fetchone()[0])" "$folder/data.mdb")" = 1 ] ||
  fail "the order was not saved"
echo "keys typed while a window closes reach the next window"
exit 0
