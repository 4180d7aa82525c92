#!/usr/bin/env bash
# Text typed into the sales order editor on a bare X display without a
# window manager, sent by xdotool without a pause right after each focus
# change (Return and Tab moving through the fields), reaches the fields in
# order and the stored lines: Chinese, ASCII and a character outside the
# basic plane (U+20000, a rare character of names), which Backspace after it
# deletes whole and Left steps over whole; Tab and Return then reach 保存,
# which Return presses: the order is saved from the keyboard.
#   x_typing.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
# The keyboard has the Chinese characters on keys of their own, as a
# keyboard or an input method gives them to the display. (xdotool types a
# character the keyboard lacks by changing the keyboard map for a moment;
# a program that reads the key after the map has changed back, as any X
# program busy for a few milliseconds does, never sees that character.)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_typing.sh PROGRAM}
# (A display of its own: the keyboard map is changed below.)
X_DISPLAY=own source "$ROOT/app/tests/x_program.sh" x-typing
cp "$program" "$folder/program.exe.so"

# Keys Wine reads as keys of their own (it gives a key code a Windows key
# only while it has Windows keys left: the rarely used keys of the display's
# keyboard are taken over).
xmodmap -e "keycode 98 = U8D28" -e "keycode 99 = U91CF" -e "keycode 125 = U95EE" -e "keycode 126 = U9898" \
  -e "keycode 130 = U9000" -e "keycode 131 = U8D27" -e "keycode 136 = U20000" || fail "cannot set the keyboard map"
source "$ROOT/app/tests/x_dialogs.sh"

start_logged_in
python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the customer and the product"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Customers (C_NO, C_Name) values ('C001', '客户甲')")
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Enabled) values (0, 'P001', '样品', 12.5, 1)")
db.commit()
PY
open_sales_management
at "$main" 64 39; xdotool click 1               # 添加
wait_for "the order editor" shown "^销售单$"
xdotool mousemove 5 5
# The customer, then the product (Return moves on), the price typed over
# after Tab, the quantity, Tab into the note and the note; "+" keeps the
# line and starts the next, whose note is reached by Return alone.
xdotool type C001
xdotool key Return
xdotool type P001
xdotool key Tab
xdotool type 8
xdotool key Return
xdotool type 2
xdotool key Tab
xdotool type '𠀀质量问题退货ab'
xdotool type 'x𠀀'
xdotool key BackSpace
xdotool type y
xdotool type +
xdotool type P001
xdotool key Return Return
xdotool type 1
xdotool key Return
xdotool type '质量问题退货'
xdotool type 'w𠀀'
xdotool key Left
xdotool type z
xdotool key Return
# Saved from the keyboard, once the buttons show that no line is being
# edited (提交保存 and 撤消修改 off: the program updates them when it
# rests): Tab from the note to the date, Return on to the first button
# (添加明细), Tab past 删除明细 to 保存, and Return presses it.
away
wait_for "idle program" quiet
xdotool key Tab Return Tab Tab Return
away
wait_for "idle program" quiet
WAIT_BOUND=30 wait_for "the editor to close after Tab and Return reached 保存" gone "^销售单$"
lines=$(sql "select group_concat(cast(OD_Price as real) || '|' || cast(OD_Qty as real) || '|' || hex(OD_Memo), ' ') from (select * from Orders_d order by rowid)")
# 𠀀 = F0A08080, 质量问题退货 = E8B4A8 E9878F E997AE E9A298 E98080 E8B4A7;
# then xy = 7879 and wz𠀀 = 777A F0A08080 (half a character would be stored
# as U+FFFD, EFBFBD)
want="8.0|2.0|F0A08080E8B4A8E9878FE997AEE9A298E98080E8B4A761627879 12.5|1.0|E8B4A8E9878FE997AEE9A298E98080E8B4A7777AF0A08080"
[ "$lines" = "$want" ] || fail "the stored lines are '$lines', not '$want'"
echo "typed text reaches the sales order's lines"
