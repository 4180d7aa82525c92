#!/usr/bin/env bash
# 销售单's 单价 while it has the keyboard shows the price with every digit
# it holds, as a user meets it on a bare X display (it showed the price
# rounded to one decimal: 99.95 as 100, a typed 12.34 as 12.3):
#   - 销售管理 → 添加 → C001 Return P001 Return: 单价 has the keyboard and
#     shows 99.95, the product's price;
#   - 12.34 typed over it, the line's quantity and Return in 备注: the line
#     posted; a click on 单价 again shows 12.34;
#   - 保存: the order holds the line at 12.34.
#   x_price_digits.sh PROGRAM PROBE   (the built tovani.exe.so and
#       window_layout.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_price_digits.sh PROGRAM PROBE"
program=${1:?$usage}
probe=${2:?$usage}
source "$ROOT/app/tests/x_program.sh" x-price-digits
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

start_logged_in
python3 - "$folder/data.mdb" <<'PY' || fail "cannot change the file as a database tool does"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Customers (C_NO, C_Name) values ('C001', '客户甲')")
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Enabled) values (0, 'P001', '衬衫', 99.95, 1)")
db.commit()
PY
# What the field that has the keyboard in the window shows, read through
# Wine as any program may read it.
focused_text() {   # focused_text XWINDOW
  wine "$probe" --focused "$1" 2>/dev/null | tr -d '\r' | head -n 1 | sed 's/^[^ ]* //'
}
# 单价 has the keyboard and shows TEXT (SEEN says what has it and shows what).
price_shows() {   # price_shows TEXT
  local now
  now=$(focused_text "$editor")
  [ "$now" = "$1" ] && return 0
  SEEN="the field with the keyboard shows '$now' ($(wine "$probe" --focused "$editor" 2>/dev/null | tr -d '\r' | cut -d' ' -f1))"
  return 1
}

open_sales_management
at "$main" 64 39; xdotool click 1                # 添加
wait_for "the order editor" found editor "^销售单$"
wait_for "the order editor laid out and idle" settled "$editor"
xdotool type C001
xdotool key Return
xdotool type P001
xdotool key Return
away
wait_for "idle program after P001 chosen" quiet
wait_for "单价 showing 99.95" price_shows 99.95
xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type 12.34
xdotool key Return
xdotool type 2
xdotool key Return
xdotool key Return                               # 备注: the line posted
away
wait_for "idle program after the line posted" quiet
at "$editor" 380 110; xdotool click 1            # 单价
away
wait_for "单价 showing 12.34" price_shows 12.34
at "$editor" 800 546; xdotool click 1            # 保存
wait_for "the editor to close after 保存" gone "^销售单$"
line=$(sql "select p.P_NO || '|' || cast(d.OD_Price as real) || '|' || cast(d.OD_Qty as real) || '|' ||
                   cast(d.OD_JE as real) from Orders_d d join Products p on p.P_ID = d.P_ID")
[ "$line" = "P001|12.34|2.0|24.68" ] || fail "the order's line holds '$line', not P001 at 12.34 twice"
echo "单价 shows every digit of the price while it has the keyboard"
exit 0
