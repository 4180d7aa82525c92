#!/usr/bin/env bash
# A quotation line typed after a click on 添加明细 reaches the line, on a
# bare X display without a window manager (clicks and keys sent by xdotool
# without a pause): 报价管理 → 添加, the customer typed and Return, a click
# on 备注 and a note typed, a click on 添加明细, the product number, Tab, the
# price, a click on 保存明细; then a second line from the keyboard: a click
# on 添加明细, the product number, Tab, the price, Tab Tab to 保存明细 and
# Return, Tab past 撤消修改 and 删除明细 to 保存 and Return: the quotation
# is stored with its two lines, with those products and prices.
#   x_quotation_line.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_quotation_line.sh PROGRAM}
source "$ROOT/app/tests/x_program.sh" x-quotation-line
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

start_logged_in
python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the customers and the products"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Customers (C_NO, C_Name) values ('C001', '客户甲'), ('C002', '客户乙')")
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Enabled) values "
           "(0, 'P001', '衬衫', 12.5, 1), (0, 'P002', '外套', 30, 1)")
db.commit()
PY
main=$(visible "Tovani订单管理软件 - ")
wait_for "the main window laid out and idle" settled "$main"
# 业务 → 报价管理 (its first item)
before=$(shown_count)
xdotool key alt+b
wait_for "the 业务 menu" more_shown "$before"
xdotool key Return
wait_for "the quotation window" shown "Tovani订单管理软件 - \[报价管理\]"
away
wait_for "the quotation window laid out and idle" settled "$main"
at "$main" 93 39; xdotool click 1               # 添加
wait_for "the quotation editor" found editor "^报价单$"
wait_for "the quotation editor laid out and idle" settled "$editor"
# The steps as a user makes them, without a pause.
xdotool type C002
xdotool key Return
at "$editor" 300 130; xdotool click 1           # 备注
xdotool type 'urgent'
at "$editor" 597 220; xdotool click 1           # 添加明细
xdotool type P002
xdotool key Tab
xdotool type 1150
at "$editor" 597 252; xdotool click 1           # 保存明细
away
wait_for "idle program" quiet
# The line's buttons are tab stops after the price; Return presses the
# focused one.
at "$editor" 597 220; xdotool click 1           # 添加明细
xdotool type P001
xdotool key Tab
xdotool type 880
xdotool key Tab Tab Return
away
wait_for "idle program" quiet
xdotool key Tab Tab Tab Return
wait_for "the editor to close after Tab and Return reached 保存" gone "^报价单$"
header=$(sql "select c.C_NO || '|' || p.PL_Memo from PriceList p join Customers c on c.C_ID = p.C_ID")
[ "$header" = "C002|urgent" ] || fail "the quotation stored is '$header', not C002's with the note 'urgent'"
lines=$(sql "select group_concat(ifnull(p.P_NO, '(none)') || '|' || ifnull(cast(d.PLD_Price as real), '(none)'), ' ')
             from (select * from PriceList_d order by PLD_ID) d left join Products p on p.P_ID = d.P_ID")
[ "$lines" = "P002|1150.0 P001|880.0" ] || fail "the quotation's lines are '$lines', not P002 at 1150 and P001 at 880"
echo "a quotation line typed after a click on 添加明细 is stored with its product and price, and Tab and Return reach the line's buttons and 保存"
exit 0
