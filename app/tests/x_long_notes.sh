#!/usr/bin/env bash
# Notes of a megabyte a tool wrote into the file (one paragraph of Chinese
# and Latin words), met by X input on a bare display (clicks and keys sent
# by xdotool) where the program shows them:
#   order: 销售管理 → 查询 → 修改 of an order whose first line's 备注 holds
#     the note (the second line's a short one):
#     - the editor opens with the note in 备注, the whole text in the box
#       and its start drawn there;
#     - the quantity typed again and 保存: the line stored with the new
#       quantity and the note byte for byte as it was;
#     - 修改 again, in 备注 its first two characters replaced by one (N),
#       three deleted at its end, Return and 保存: stored as edited (the
#       field's length of 255 lets the note, longer already, grow no more);
#   customer: 客户管理 → 修改 (F3) of a customer whose 备注 holds the note:
#     the dialog shows it whole, a character typed at its end is stored with
#     it, and a save of its number alone keeps it;
#   quotation: 报价管理 → 修改 of a quotation whose 备注 holds the note: the
#     editor shows it whole and a character typed at its end is stored.
#   x_long_notes.sh PROGRAM PROBE STAND_IN [PARTS]   (the built tovani.exe.so,
#       window_layout.exe.so and x_stand_in; WINEPREFIX set; PARTS: "order
#       customer quotation" by default)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_long_notes.sh PROGRAM PROBE STAND_IN [PARTS]"
program=${1:?$usage}
probe=${2:?$usage}
stand_in=${3:?$usage}
parts=${4:-order customer quotation}
source "$ROOT/app/tests/x_program.sh" x-long-notes
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

start_logged_in
python3 "$ROOT/app/tests/long_note.py" "$folder/note.txt" || fail "cannot make the note"
python3 - "$folder/data.mdb" "$folder/note.txt" <<'PY' || fail "cannot add the records"
import datetime, sqlite3, sys
note = open(sys.argv[2], encoding="utf-8").read()
today = datetime.date.today().isoformat() + " 00:00:00"
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Customers (C_ID, C_NO, C_Name, C_Memo) values (1, 'C001', '客户甲', ?)", (note,))
db.execute("insert into Products (P_ID, CLS_ID, P_NO, P_Name, P_Price, P_Enabled) values (1, 0, 'P001', '样品', 10, 1)")
db.execute("insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE) "
           "values (1, 'S0001', ?, 1, 1, 0, 1, 25)", (today,))
for price, qty, memo in ((10, 2, note), (5, 1, "短备注")):
    db.execute("insert into Orders_d (O_ID, P_ID, OD_Price, OD_Qty, OD_JE, OD_Memo, P_NO, P_Name) "
               "values (1, 1, ?, ?, ?, ?, 'P001', '样品')", (price, qty, price * qty, memo))
db.execute("insert into PriceList (PL_ID, PL_NO, PL_Date, C_ID, PL_Memo) values (1, 'Q0001', ?, 1, ?)", (today, note))
db.commit()
PY
units=$(python3 -c 'import sys; print(len(open(sys.argv[1], encoding="utf-8").read()))' "$folder/note.txt")
# What the file holds of a note against the note: "same", or where it
# differs. EDIT is a Python expression of n, the note, for what it should be.
stored_note() {   # stored_note SQL EDIT
  python3 - "$folder/data.mdb" "$folder/note.txt" "$1" "$2" <<'PY'
import sqlite3, sys
n = open(sys.argv[2], encoding="utf-8").read()
want = eval(sys.argv[4])
row = sqlite3.connect(sys.argv[1], timeout=30).execute(sys.argv[3]).fetchone()
got = None if row is None else row[0]
if got == want:
    print("same")
elif got is None:
    print("none")
else:
    at = next((k for k in range(min(len(got), len(want))) if got[k] != want[k]), min(len(got), len(want)))
    print(f"{len(got)} characters, not {len(want)}, differing from character {at}")
PY
}
# The screen's place of a point of a window (as at moves the pointer there).
place() {   # place WINDOW X Y
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo $((X + $2)) $((Y + $3))
}
# What an edit of the window answers (probe --edit) is the whole note.
holds_note() {   # holds_note WHAT STATE
  case "$2" in
    "length $units "*) ;;
    *) fail "$1 answers '$2', not the note of $units characters" ;;
  esac
}
main=$(visible "Tovani订单管理软件 - ")
wait_for "the main window laid out and idle" settled "$main"
# Z typed at the end of 备注 (a click into it, Ctrl+End) in a dialog, and
# its 保存 clicked: the note stored with Z after it, in the column SQL reads.
z_at_the_end() {   # z_at_the_end DIALOG TITLE MEMO_X MEMO_Y SAVE_X SAVE_Y SQL WHAT
  at "$1" "$3" "$4"; xdotool click 1              # into 备注
  xdotool key ctrl+End
  xdotool type Z
  at "$1" "$5" "$6"; xdotool click 1              # 保存
  wait_for "$8 dialog to close after 保存" gone "^$2\$"
  away
  wait_for "idle program" quiet
  local state
  state=$(stored_note "$7" 'n + "Z"')
  [ "$state" = same ] || fail "$8 note with Z typed at its end was stored as $state"
}
# Closes the window of the program in front (窗口 → 关闭当前窗口).
close_window() {   # close_window TITLE
  local before
  before=$(shown_count)
  xdotool key alt+w
  wait_for "the 窗口 menu" more_shown "$before"
  xdotool key Return
  wait_for "$1 closed" gone "\[$1\]"
  away
  wait_for "idle program" quiet
}

order() {
  open_sales_management
  at "$main" 556 39; xdotool click 1              # 查询
  away
  wait_for "the orders listed" quiet
  local editor state x y ink
  open_order() {
    at "$main" 101 39; xdotool click 1            # 修改
    wait_for "the order editor" found editor "^销售单$"
    away
    wait_for "the order editor laid out and idle" settled "$editor"
  }
  open_order
  # 备注 (its box at 66, 136 of the editor, 577 × 20, framed) shows the
  # note's start: dark pixels inside the frame.
  read -r x y < <(place "$editor" 72 142)
  ink=$("$stand_in" dark "$x" "$y" 500 9)
  [ "${ink:-0}" -ge 100 ] || fail "备注 of the order's first line shows nothing of its note (${ink:-no} dark pixels)"
  at "$editor" 354 146; xdotool click 1          # into 备注
  away
  wait_for "idle program" quiet
  state=$(wine "$probe" --focused-edit "$editor" 2>/dev/null | tr -d '\r')
  holds_note "备注 of the order's first line" "$state"
  # The quantity typed again (数量 at 522, 100), 保存.
  at "$editor" 582 110; xdotool click 1
  xdotool key ctrl+a
  xdotool type 3
  at "$editor" 800 546; xdotool click 1          # 保存
  wait_for "the editor to close after 保存" gone "^销售单$"
  away
  wait_for "idle program" quiet
  [ "$(sql "select cast(OD_Qty as real) from Orders_d where O_ID = 1 order by rowid")" = 3.0 ] ||
    fail "the quantity typed was not stored: $(sql "select OD_Qty from Orders_d where O_ID = 1 order by rowid")"
  state=$(stored_note "select OD_Memo from Orders_d where O_ID = 1 order by rowid" n)
  [ "$state" = same ] || fail "the save of the line's quantity changed its note: $state"
  echo "the order line's note is shown in 备注 and kept by a save of its quantity"

  # Edited: its first two characters replaced by N, three deleted at its end.
  open_order
  at "$editor" 354 146; xdotool click 1          # into 备注
  xdotool key Home shift+Right shift+Right
  xdotool type N
  xdotool key End BackSpace BackSpace BackSpace Return
  away
  wait_for "idle program" quiet
  at "$editor" 800 546; xdotool click 1          # 保存
  wait_for "the editor to close after 保存" gone "^销售单$"
  away
  wait_for "idle program" quiet
  state=$(stored_note "select OD_Memo from Orders_d where O_ID = 1 order by rowid" '"N" + n[2:-3]')
  [ "$state" = same ] || fail "the note edited in 备注 was stored as $state"
  echo "the order line's note edited in 备注 is stored as edited"
  close_window 销售管理
}

customer() {
  at "$main" 169 96; xdotool click 1              # 导航: 客户管理
  wait_for "the customer window" shown "Tovani订单管理软件 - \[客户管理\]"
  away
  wait_for "the customer window laid out and idle" settled "$main"
  local dialog state
  xdotool key F3                                  # 修改
  wait_for "the customer dialog" found dialog "^客户资料$"
  wait_for "the customer dialog laid out and idle" settled "$dialog"
  state=$(wine "$probe" --edit "$dialog" TDBMemo 2>/dev/null | tr -d '\r')
  holds_note "备注 of the customer dialog" "$state"
  z_at_the_end "$dialog" 客户资料 243 331 157 392 "select C_Memo from Customers where C_ID = 1" "the customer's"
  # A save of its number alone keeps the note.
  xdotool key F3
  wait_for "the customer dialog" found dialog "^客户资料$"
  wait_for "the customer dialog laid out and idle" settled "$dialog"
  xdotool key ctrl+a
  xdotool type C009
  at "$dialog" 157 392; xdotool click 1           # 保存
  wait_for "the customer dialog to close after 保存" gone "^客户资料$"
  away
  wait_for "idle program" quiet
  [ "$(sql "select C_NO from Customers where C_ID = 1")" = C009 ] || fail "the customer's number typed was not stored"
  state=$(stored_note "select C_Memo from Customers where C_ID = 1" 'n + "Z"')
  [ "$state" = same ] || fail "the save of the customer's number changed its note: $state"
  echo "the customer's note is shown, edited and kept"
  close_window 客户管理
}

quotation() {
  local before editor state
  before=$(shown_count)
  xdotool key alt+b                               # 业务 → 报价管理
  wait_for "the 业务 menu" more_shown "$before"
  xdotool key Return
  wait_for "the quotation window" shown "Tovani订单管理软件 - \[报价管理\]"
  away
  wait_for "the quotation window laid out and idle" settled "$main"
  at "$main" 146 39; xdotool click 1              # 修改
  wait_for "the quotation editor" found editor "^报价单$"
  wait_for "the quotation editor laid out and idle" settled "$editor"
  state=$(wine "$probe" --edit "$editor" TDBMemo 2>/dev/null | tr -d '\r')
  holds_note "备注 of the quotation editor" "$state"
  z_at_the_end "$editor" 报价单 358 138 496 464 "select PL_Memo from PriceList where PL_ID = 1" "the quotation's"
  echo "the quotation's note is shown and edited"
  close_window 报价管理
}

for part in $parts; do
  case "$part" in
    order | customer | quotation) "$part" ;;
    *) fail "no part $part (order, customer, quotation)" ;;
  esac
done
echo "notes of a megabyte are shown, edited and kept in the order, customer and quotation windows"
exit 0
