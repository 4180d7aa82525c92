#!/usr/bin/env bash
# Products whose 备注 is one long paragraph, in 产品管理 by X input on a bare
# display (clicks and keys sent by xdotool): a product of a short note,
# one of 300,000 characters and one of two megabytes, each row clicked in
# turn, then a product of a short note after them:
#  - the program answers each click (it is idle again, as after any row)
#    and the 备注 box shows the product's note: the whole text is in the
#    box and its start is drawn there;
#  - a click into the box and Ctrl+End show the note's end (a run of
#    black squares), the caret after its last character;
#  - the product after the long ones shows its note too.
#   x_long_memo.sh PROGRAM PROBE STAND_IN   (the built tovani.exe.so,
#       window_layout.exe.so and x_stand_in; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_long_memo.sh PROGRAM PROBE STAND_IN"
program=${1:?$usage}
probe=${2:?$usage}
stand_in=${3:?$usage}
source "$ROOT/app/tests/x_program.sh" x-long-memo
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

start_logged_in
python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the products"
import sqlite3, sys
words = ["订单", "Order ", "客户名称", "delivery ", "数量与单价，", "备注内容。", "ABC-123 ", "付款方式 "]
def note(chars, seed):
    out, n, i = [], 0, seed
    while n < chars:
        w = words[(i * 7 + seed) % len(words)]
        out.append(w)
        n += len(w)
        i += 1
    return "".join(out)[:chars - 2000] + "■" * 2000
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex) values (1, '服装', 0, 1)")
rows = [("P001", "衬衫", "短备注：样品已寄出。"), ("P002", "外套", note(300000, 1)),
        ("P003", "长裤", note(2 * 1024 * 1024, 2)), ("P004", "帽子", "最后一个产品的备注。")]
for no, name, memo in rows:
    db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Cost, P_Enabled, P_Memo) "
               "values (1, ?, ?, 10, 0, 1, ?)", (no, name, memo))
db.commit()
PY
# The notes' lengths in UTF-16 units, as the box counts them.
units() { sql "select length(P_Memo) from Products where P_NO = '$1'"; }

main=$(visible "Tovani订单管理软件 - ")
wait_for "the main window laid out and idle" settled "$main"
at "$main" 73 96; xdotool click 1               # 导航: 产品管理
wait_for "the product window" shown "Tovani订单管理软件 - \[产品管理\]"
away
wait_for "the product window laid out and idle" settled "$main"
read -r ML MT MR MB < <(wine "$probe" "$main" TDBMemo 2>/dev/null | awk '$1 == "TDBMemo" && NF == 5 {print $2, $3, $4, $5}')
[ -n "${MB:-}" ] || fail "no 备注 box on the product window"
# Dark pixels inside the box's border: its drawn text.
ink() { "$stand_in" dark $((ML + 3)) $((MT + 3)) $((MR - ML - 6)) $((MB - MT - 6)); }
# What the box's edit answers: length L lines N first F selection S E.
box() { wine "$probe" --edit "$main" TDBMemo 2>/dev/null | tr -d '\r'; }

# show ROW_Y NO: the product's row clicked; the program idle again, the box
# holds the product's whole note and shows its start.
show() {
  at "$main" 210 "$1"; xdotool click 1
  away
  wait_for "the program to answer the click on $2's row" quiet
  local state want
  state=$(box)
  want=$(units "$2")
  case "$state" in
    "length $want lines "*" first 0 "*) ;;
    *) fail "the 备注 box of $2 answers '$state', not its note of $want characters from its start" ;;
  esac
  SHOWN_INK=$(ink)
  [ "${SHOWN_INK:-0}" -ge 100 ] || fail "the 备注 box of $2 shows no text (${SHOWN_INK:-no} dark pixels)"
}

show 110 P001
show 128 P002
# Its end: a click into the box, Ctrl+End.
start_ink=$SHOWN_INK
xdotool mousemove $(((ML + MR) / 2)) $(((MT + MB) / 2)) click 1
xdotool key ctrl+End
away
wait_for "the program idle after Ctrl+End in P002's note" quiet
want=$(units P002)
state=$(box)
case "$state" in
  "length $want lines "*" selection $want $want") ;;
  *) fail "after Ctrl+End the 备注 box answers '$state', not the caret after the note's $want characters" ;;
esac
read -r _ _ _ lines _ first _ < <(echo "$state")
[ "$first" -gt 0 ] && [ "$first" -lt "$lines" ] || fail "after Ctrl+End the box shows line $first of $lines"
end_ink=$(ink)
[ "${end_ink:-0}" -gt $((3 * start_ink / 2)) ] ||
  fail "after Ctrl+End the box does not show the note's end of black squares (${end_ink:-no} dark pixels, ${start_ink} at its start)"
show 146 P003
show 164 P004
echo "each long note is shown from its start at the click on its row, its end after Ctrl+End, and the note after them too"
exit 0
