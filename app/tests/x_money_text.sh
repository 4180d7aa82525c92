#!/usr/bin/env bash
# A file whose money cells a database tool left as texts that say no amount
# (P_Price = '12abc' of a product, O_JE = '12abc' of an order), as a user
# meets it on a bare X display: every window opens and lists what it holds
# with no box (销售管理 and its 查询 and 添加, 报价管理 and its 添加, the
# product window with the class's products, 销售统计 and its 统计).
#   x_money_text.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_money_text.sh PROGRAM}
source "$ROOT/app/tests/x_program.sh" x-money-text
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

start_logged_in
python3 - "$folder/data.mdb" <<'PY' || fail "cannot change the file as a database tool does"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Customers (C_NO, C_Name) values ('C01', '上海贸易公司')")
db.execute("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex) values (1, '茶具', 0, 1)")
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Cost, P_Enabled) values "
           "(1, 'P01', '茶杯', 12.5, 0, 1), (1, 'P02', '茶壶', 30, 0, 1)")
db.execute("insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_JE) values "
           "(1, 'N1', date('now', 'localtime') || ' 00:00:00', 1, 1, 25)")
db.execute("insert into Orders_d (O_ID, P_ID, OD_Price, OD_Qty, OD_JE) values (1, 1, 12.5, 2, 25)")
db.execute("insert into PriceList (PL_ID, PL_NO, PL_Date, C_ID) values (1, 'Q1', date('now', 'localtime') || ' 00:00:00', 1)")
db.execute("update Keys set AutoID = 2")
db.execute("update Products set P_Price = '12abc' where P_NO = 'P02'")
db.execute("update Orders set O_JE = '12abc'")
db.commit()
PY

main=$(visible "Tovani订单管理软件 - ")
wait_for "the main window laid out and idle" settled "$main"
windows=$(shown_count)
# Each step ends idle with as many windows as it should leave: a box that
# came up instead (the refusal) is one more, and its text is said.
no_box() {   # no_box WHAT EXPECTED
  away
  wait_for "idle program after $1" quiet
  local count box
  count=$(shown_count)
  if [ "$count" -ne "$2" ]; then
    box=$(xdotool search --onlyvisible --maxdepth 1 --name '' getwindowname %@ 2>/dev/null | tr '\n' '|')
    fail "$1: $count windows on the screen, not $2 ($box)"
  fi
}
# An editor opened by a click: its window, or a box in its place.
editor_shown() {   # editor_shown WHAT CAPTION X Y
  xdotool mousemove "$3" "$4" click 1
  wait_for "$1 or a box" more_shown "$windows"
  away
  wait_for "idle program" quiet
  shown "^$2\$" || fail "$1 did not open ($(xdotool search --onlyvisible --maxdepth 1 --name '' getwindowname %@ 2>/dev/null | tr '\n' '|'))"
  no_box "$1" $((windows + 1))
  xdotool key alt+F4
  wait_for "$1 to close" gone "^$2\$"
  no_box "$1 closed" "$windows"
}
# (The main window fills the screen: its menu bar, the navigation window's
# buttons and each child's tool bar lie at the top of the screen.)
xdotool mousemove 265 76 click 1                 # 导航: 销售管理
wait_for "the sales window" shown "Tovani订单管理软件 - \[销售管理\]"
no_box "销售管理" "$windows"
xdotool mousemove 556 39 click 1                 # 查询
no_box "查询 over an order whose total is no amount" "$windows"
editor_shown "添加: the order editor over a product whose price is no amount" "销售单" 65 40

xdotool key alt+b                                # 业务 → 报价管理
wait_for "idle program" quiet
xdotool key Return
wait_for "the quotation window" shown "Tovani订单管理软件 - \[报价管理\]"
no_box "报价管理" "$windows"
editor_shown "添加: the quotation editor" "报价单" 94 40

xdotool key alt+d                                # 资料 → 产品管理
wait_for "idle program" quiet
xdotool key Return
wait_for "the product window" shown "Tovani订单管理软件 - \[产品管理\]"
no_box "产品管理" "$windows"
xdotool mousemove 52 70 click 1                  # the class 茶具
no_box "the class's products" "$windows"
xdotool mousemove 313 128 click 1                # P02, whose price is no amount
no_box "the product whose price is no amount" "$windows"

xdotool key alt+b                                # 业务 → 销售统计
wait_for "idle program" quiet
xdotool key Down Down Return
wait_for "the statistics window" shown "Tovani订单管理软件 - \[销售统计\]"
no_box "销售统计" "$windows"
xdotool mousemove 750 41 click 1                 # 统计
no_box "统计 over an order whose total is no amount" "$windows"
echo "every window opens on the money cells that are no amount, with no box"
exit 0
