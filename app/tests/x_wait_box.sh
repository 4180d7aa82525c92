#!/usr/bin/env bash
# Long work on a window's thread shows the wait box over the window, whose
# 取消 stops it with nothing written, by X input on a bare display:
#  1. 产品管理, a product whose 备注 holds 24 MB, beside a tool's trigger
#     on its price that never ends (a recursive query without end):
#     价格 12.5 → 13 and F2: the box 保存产品… over the window; 取消: the
#     refusal says so ("已经取消，什么也没有写入"), the price is still 12.5,
#     and the window answers;
#  2. 销售统计 over 1,000,000 orders: 统计 shows the box 统计…; 取消 says
#     the reading was cancelled and the window answers.
# Each box is waited for (a state), then its 取消 clicked: the work never
# ends by itself before its allowance, so the test passes only through it.
# Keys typed while a box shows stay with the window behind (the box never
# has the keyboard).
#   x_wait_box.sh PROGRAM PROBE   (the built tovani.exe.so and
#       window_layout.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_wait_box.sh PROGRAM PROBE"
program=${1:?$usage}
probe=${2:?$usage}
source "$ROOT/app/tests/x_program.sh" x-wait-box
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

# The wait box on the screen (its X window into BOX).
box_shown() { found BOX "^请稍候$"; }
# 取消 clicked in it (the box's layout: platform/vcl/WaitBox.h).
click_cancel() {
  at "$BOX" 266 79
  xdotool click 1
}
# The keyboard is not on the box.
keys_not_on_box() {
  [ "$(xdotool getwindowfocus 2>/dev/null)" != "$BOX" ] || fail "the wait box took the keyboard"
}
# A message box of the program whose text holds WORDS (into BOXTEXT).
said() {   # said XWINDOW_NAME WORDS
  local w
  w=$(visible "$1")
  [ -n "$w" ] || return 1
  BOXTEXT=$(wine "$probe" --texts "$w" 2>/dev/null | tr -d '\r')
  case "$BOXTEXT" in *"$2"*) return 0 ;; esac
  SEEN="the box says: $BOXTEXT"
  return 1
}
digest() { md5sum <"$folder/data.mdb"; }

# (The program makes the file, then ends.)
end_program() {
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
}
start_logged_in
end_program

# 1. A product's save under a trigger that never ends.
python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the product and the trigger"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex) values (1, '服装', 0, 1)")
memo = ("备注内容。" * (24 * 1024 * 1024 // 15 + 1))[: 8 * 1024 * 1024]
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Cost, P_Enabled, P_Memo) "
           "values (1, 'P001', '衬衫', 12.5, 0, 1, ?)", (memo,))
db.execute("create trigger price_history after update of P_Price on Products begin "
           "select count(*) from (with recursive c(i) as (select 1 union all select i + 1 from c) select i from c); end")
db.commit()
PY
before=$(digest)
start_logged_in
main=$(visible "Tovani订单管理软件 - ")
wait_for "the main window laid out and idle" settled "$main"
at "$main" 73 96; xdotool click 1               # 导航: 产品管理
wait_for "the product window" shown "Tovani订单管理软件 - \[产品管理\]"
away
wait_for "the product window laid out and idle" settled "$main"
place() { wine "$probe" --find-text "$main" "$1" 2>/dev/null | tr -d '\r'; }
read -r L T R B < <(place 12.5)
[ -n "${B:-}" ] && [ "$L" != text ] || fail "no field showing the price 12.5 in 产品管理"
xdotool mousemove $(((L + R) / 2)) $(((T + B) / 2)) click 1
xdotool key End BackSpace BackSpace BackSpace BackSpace
xdotool type 13
xdotool key F2
wait_for "the box over 产品管理 after F2" box_shown
wait_for "the box to say what is being done" eval '[ "$(wine "$probe" --texts "$BOX" 2>/dev/null | head -n 1)" != "" ]'
keys_not_on_box
click_cancel
wait_for "the refusal after 取消" said "^Tovani订单管理软件$" "已经取消，什么也没有写入"
xdotool key Return
away
wait_for "the program to answer after the refusal" quiet
[ "$(sql "select cast(P_Price as real) from Products where P_NO = 'P001'")" = "12.5" ] ||
  fail "the price was written although its save was cancelled"
xdotool key Escape
away
wait_for "the program to answer after Escape" quiet
[ "$(digest)" = "$before" ] || fail "the file changed after the save was cancelled"
echo "the save under the endless trigger showed its box; 取消 said so, nothing written, the window answers"
end_program

# 2. 销售统计 over 1,000,000 orders.
python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the orders"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("drop trigger price_history")
db.execute("insert into Customers (C_ID, C_NO, C_Name) values (1, 'C001', '客户甲')")
db.execute("with recursive c(i) as (select 1 union all select i + 1 from c where i < 1000000) "
           "insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE) "
           "select i, printf('S%09d', i), date('now', 'localtime') || ' 00:00:00', 1, 1, 0, 1, i % 1000 from c")
db.commit()
PY
start_logged_in
main=$(visible "Tovani订单管理软件 - ")
wait_for "the main window laid out and idle" settled "$main"
notice=$(visible "^信息$")
[ -z "$notice" ] || fail "a notice at the start: $(wine "$probe" --texts "$notice" 2>/dev/null | tr -d '\r')"
at "$main" 362 76; xdotool click 1              # 导航: 销售统计
wait_for "the statistics window" shown "Tovani订单管理软件 - \[销售统计\]"
away
wait_for "the statistics window laid out and idle" settled "$main"
xdotool mousemove 750 41 click 1                 # 统计
wait_for "the box over 销售统计 after 统计" box_shown
keys_not_on_box
click_cancel
wait_for "the words after 取消" said "^Tovani订单管理软件$" "没有读取：已经取消"
xdotool key Return
away
wait_for "the program to answer after the words" quiet
echo "统计 over 1,000,000 orders showed its box; 取消 stopped the reading and the window answers"
exit 0
