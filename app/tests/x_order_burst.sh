#!/usr/bin/env bash
# Orders typed by a fast typist into the sales order editor on a bare X
# display, each in one burst of keys 12 ms apart (xdotool, one call, no
# rest in between):
#   ahead: the editor open and at rest, the keys that fill an order and save
#     it after a rest (C001 Return P001 Tab 8 Return 2 Tab ab Return, then
#     Tab Return Tab Tab Return: the date, 添加明细, 删除明细, 保存): the
#     buttons' enabled states follow the keys before them, so Tab reaches
#     保存 and the order is stored.
#   burst: typed as soon as a just-opened editor's title shows: the customer
#     (C002 Return) and 20 lines (P002 Tab price Return quantity Tab note +):
#     no key is lost; after a rest the 21st line is filled and the order
#     saved, and it is stored whole.
#   x_order_burst.sh PROGRAM [PARTS]   (the built tovani.exe.so; WINEPREFIX
#                                       set; PARTS: "ahead burst" by default)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_order_burst.sh PROGRAM [PARTS]}
parts=${2:-ahead burst}
source "$ROOT/app/tests/x_program.sh" x-order-burst
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

start_logged_in
python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the customers and the products"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
for no, name in (("C001", "客户甲"), ("C002", "客户乙")):
    db.execute("insert into Customers (C_NO, C_Name) values (?, ?)", (no, name))
for no, name, price in (("P001", "样品", 12.5), ("P002", "配件", 20)):
    db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Enabled) values (0, ?, ?, ?, 1)",
               (no, name, price))
db.commit()
PY
open_sales_management

# The keys of TEXT, one word of xdotool key each.
keys_of() { echo "$1" | sed 's/./& /g; s/+/plus/g'; }
# The stored lines of the last order of the customer numbered NO, in their
# order: price|quantity|note, one line a word.
stored_lines() {   # stored_lines NO
  sql "select group_concat(line, ' ') from (select cast(d.OD_Price as real) || '|' || cast(d.OD_Qty as real) || '|' || d.OD_Memo as line from Orders_d d where d.O_ID = (select max(o.O_ID) from Orders o join Customers c on c.C_ID = o.C_ID where c.C_NO = '$1') order by d.rowid)"
}
open_editor() {
  at "$main" 64 39; xdotool click 1             # 添加
  # (Typed at as soon as its title shows.)
  WAIT_PAUSE=0 wait_for "the order editor" shown "^销售单$"
}
editor_closed() {   # editor_closed HOW
  away
  WAIT_BOUND=60 wait_for "the editor to close after $1" gone "^销售单$"
  wait_for "idle program" quiet
}

for part in $parts; do
  case "$part" in
    ahead)
      open_editor
      xdotool mousemove 5 5
      wait_for "the order editor laid out and idle" settled_of visible "^销售单$"
      # shellcheck disable=SC2046
      xdotool key --delay 12 $(keys_of C001) Return $(keys_of P001) Tab 8 Return 2 Tab a b Return \
        Tab Return Tab Tab Return
      editor_closed "the order typed ahead and Tab Return Tab Tab Return"
      lines=$(stored_lines C001)
      [ "$lines" = "8.0|2.0|ab" ] ||
        fail "the order typed ahead was not saved: its stored lines are '$lines', not '8.0|2.0|ab'"
      echo "an order typed ahead is saved by the Tab and Return that reach 保存"
      ;;
    burst)
      burst=$(keys_of C002)" Return"
      want=""
      for n in $(seq 1 20); do
        nn=$(printf '%02d' "$n")
        burst+=" $(keys_of P002) Tab 5 Return $(keys_of "$n") Tab $(keys_of "L$nn") plus"
        want+="5.0|$n.0|L$nn "
      done
      want+="7.0|1.0|end"
      open_editor
      # shellcheck disable=SC2086
      xdotool key --delay 12 $burst
      away
      wait_for "idle program" quiet
      # The 21st line the last + began, and the order saved, after a rest.
      # shellcheck disable=SC2046
      xdotool key $(keys_of P002) Tab 7 Return 1 Tab e n d Return
      wait_for "idle program" quiet
      xdotool key Tab Return Tab Tab Return
      editor_closed "the burst's order was saved"
      lines=$(stored_lines C002)
      [ "$lines" = "$want" ] || fail "the burst typed into the just-opened editor stored the lines '$lines', not '$want'"
      echo "a burst typed into a just-opened order editor reaches it whole"
      ;;
    *) fail "no part $part (ahead, burst)" ;;
  esac
done
echo "orders typed in a burst reach the order editor and are saved"
