#!/usr/bin/env bash
# The order and quotation editors on a file whose money cells a database
# tool left as texts that say no amount (P002's P_Price = '12abc', a saved
# order's line with OD_Price = '12abc'), as a user meets them on a bare X
# display: each refusal is said once, in one box; once it is answered the
# line's price is empty, a price typed reaches it, and every button answers
# (the box came back at each click before, and only Alt+F4 left the editor).
#   - 销售管理 → 添加 → C001 Return P002 Return: the box; a price typed, the line
#     and the order saved with it.
#   - 报价管理 → 添加 → 添加明细 → P002 Tab: the box; 退出 closes the editor.
#   - 修改 of the order whose line price is '12abc', its quantity typed,
#     提交保存: the box; a price typed, the line and the order saved.
#   x_money_editors.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_money_editors.sh PROGRAM}
source "$ROOT/app/tests/x_program.sh" x-money-editors
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

start_logged_in
python3 - "$folder/data.mdb" <<'PY' || fail "cannot change the file as a database tool does"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Customers (C_NO, C_Name) values ('C001', '客户甲')")
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Enabled) values "
           "(0, 'P001', '衬衫', 12.5, 1), (0, 'P002', '外套', '12abc', 1)")
db.execute("insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_JE) values "
           "(1, 'N1', date('now', 'localtime') || ' 00:00:00', 1, 1, 37.5)")
db.execute("insert into Orders_d (O_ID, P_ID, P_NO, OD_Price, OD_Qty, OD_JE) values "
           "(1, 1, 'P001', 12.5, 1, 12.5), (1, 1, 'P001', '12abc', 2, 25)")
db.execute("update Keys set AutoID = 2")
db.commit()
PY
main=$(visible "Tovani订单管理软件 - ")
wait_for "the main window laid out and idle" settled "$main"
windows=$(shown_count)
names() { xdotool search --onlyvisible --maxdepth 1 --name '' getwindowname %@ 2>/dev/null | tr '\n' '|'; }
# The program at rest with the editor and no box over it: WHAT is the step
# just made.
no_box() {   # no_box WHAT
  away
  wait_for "idle program after $1" quiet
  [ "$(shown_count)" -eq $((windows + 1)) ] || fail "$1: a box over the editor ($(names))"
}
# The refusal's box (the program's "错误", or the title's, which the class
# library's error box has), answered by Return, and no box after it. (The
# product list that drops down as the number is typed is no box.)
box_shown() { shown '^(错误|Tovani订单管理软件)$'; }
one_box() {   # one_box WHAT
  wait_for "the box of $1" box_shown
  away
  wait_for "idle program with the box of $1" quiet
  xdotool key Return
  no_box "the box of $1 answered"
}

# The order editor: the product whose price is no amount.
xdotool mousemove 265 76 click 1                 # 导航: 销售管理
wait_for "the sales window" shown "Tovani订单管理软件 - \[销售管理\]"
away
wait_for "the sales window laid out and idle" settled "$main"
at "$main" 64 39; xdotool click 1                # 添加
wait_for "the order editor" found editor "^销售单$"
wait_for "the order editor laid out and idle" settled "$editor"
xdotool type C001
xdotool key Return
xdotool type P002
xdotool key Return
one_box "P002 chosen in the order editor"
at "$editor" 380 110; xdotool click 1            # 单价
no_box "a click on 单价"
xdotool type 30
xdotool key Tab
xdotool type 2
xdotool key Tab
xdotool type n
xdotool key Return
no_box "the line typed"
at "$editor" 800 546; xdotool click 1            # 保存
wait_for "the editor to close after 保存" gone "^销售单$"
lines=$(sql "select group_concat(p.P_NO || '|' || cast(d.OD_Price as real) || '|' || cast(d.OD_Qty as real) || '|' ||
                    cast(d.OD_JE as real) || '|' || cast(o.O_JE as real), ' ')
             from Orders o join Orders_d d on d.O_ID = o.O_ID join Products p on p.P_ID = d.P_ID where o.O_ID <> 1")
[ "$lines" = "P002|30.0|2.0|60.0|60.0" ] || fail "the new order holds '$lines', not P002 at 30 twice, 60 in all"

# The quotation editor: the same product; 退出 answers.
xdotool key alt+b                                # 业务 → 报价管理
wait_for "the 业务 menu" more_shown "$windows"
xdotool key Return
wait_for "the quotation window" shown "Tovani订单管理软件 - \[报价管理\]"
away
wait_for "the quotation window laid out and idle" settled "$main"
at "$main" 93 39; xdotool click 1                # 添加
wait_for "the quotation editor" found editor "^报价单$"
wait_for "the quotation editor laid out and idle" settled "$editor"
at "$editor" 597 220; xdotool click 1            # 添加明细
xdotool type P002
xdotool key Tab
one_box "P002 chosen in the quotation editor"
[ -z "$(sql "select 1 from PriceList")" ] || fail "a quotation was stored"
at "$editor" 600 464; xdotool click 1            # 退出
wait_for "the editor to close after 退出" gone "^报价单$"
[ -z "$(sql "select 1 from PriceList")" ] || fail "退出 stored the quotation"

# The saved order whose line price is no amount: its quantity typed again.
xdotool key alt+w                                # 窗口 → 关闭当前窗口
wait_for "the 窗口 menu" more_shown "$windows"
xdotool key Return
wait_for "the quotation window closed" gone "\[报价管理\]"
away
wait_for "the sales window idle" settled "$main"
xdotool mousemove 556 39 click 1                 # 查询
away
wait_for "the orders listed" quiet
xdotool mousemove 100 107 click 1                # the order N1
xdotool mousemove 97 39 click 1                  # 修改
wait_for "the order editor" found editor "^销售单$"
wait_for "the order editor laid out and idle" settled "$editor"
at "$editor" 480 285; xdotool click 1            # its second line
at "$editor" 590 110; xdotool click 1            # 数量
xdotool key End BackSpace BackSpace BackSpace
xdotool type 3
away
wait_for "idle program after the quantity typed" quiet   # (提交保存 enabled)
at "$editor" 269 219; xdotool click 1            # 提交保存
one_box "提交保存 of the line whose price is no amount"
at "$editor" 380 110; xdotool click 1            # 单价
xdotool type 20
at "$editor" 269 219; xdotool click 1            # 提交保存
no_box "the line posted with its price"
at "$editor" 800 546; xdotool click 1            # 保存
wait_for "the editor to close after 保存" gone "^销售单$"
lines=$(sql "select group_concat(cast(d.OD_Price as real) || '|' || cast(d.OD_Qty as real) || '|' ||
                    cast(d.OD_JE as real), ' ') || ' ' || (select cast(O_JE as real) from Orders where O_ID = 1)
             from (select * from Orders_d where O_ID = 1 order by rowid) d")
[ "$lines" = "12.5|1.0|12.5 20.0|3.0|60.0 72.5" ] || fail "order N1 holds '$lines', not its second line at 20 three times"
echo "each refusal of an amount that is no amount is said once and the editors answer"
exit 0
