#!/usr/bin/env bash
# Keys typed at both ends of a long 备注 by X input on a bare display
# (clicks and keys sent by xdotool): 产品管理 → a product whose 备注 holds
# one paragraph of 12 MB → its row → a click into 备注 → Ctrl+End →
# `abcdefghij` in one burst (the first key puts the product in edit) →
# Ctrl+Home → the same burst → F2 (保存):
#  - each burst arrives whole at the caret, and the product is stored with
#    the letters at both ends of its note;
#  - the burst at the end goes over what the box shows, not the text: the
#    units the memo windows go over for it (as the box answers them) stay
#    within a bound of what a few screens hold, far below the note's
#    6.5 million.
#   x_memo_keys.sh PROGRAM PROBE   (the built tovani.exe.so and
#       window_layout.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_memo_keys.sh PROGRAM PROBE"
program=${1:?$usage}
probe=${2:?$usage}
source "$ROOT/app/tests/x_program.sh" x-memo-keys
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

start_logged_in
python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the product"
import sqlite3, sys
words = ["订单", "Order ", "客户名称", "delivery ", "数量与单价，", "备注内容。", "ABC-123 ", "付款方式 "]
out, n, i = [], 0, 0
while n < 12 << 20:
    w = words[(i * 7) % len(words)]
    out.append(w)
    n += len(w.encode())
    i += 1
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex) values (1, '服装', 0, 1)")
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Cost, P_Enabled, P_Memo) "
           "values (1, 'P001', '衬衫', 10, 0, 1, ?)", ("".join(out) + "（完）",))
db.commit()
PY
units=$(sql "select length(P_Memo) from Products where P_NO = 'P001'")

main=$(visible "Tovani订单管理软件 - ")
wait_for "the main window laid out and idle" settled "$main"
at "$main" 73 96; xdotool click 1               # 导航: 产品管理
wait_for "the product window" shown "Tovani订单管理软件 - \[产品管理\]"
away
wait_for "the product window laid out and idle" settled "$main"
at "$main" 210 110; xdotool click 1             # P001
away
WAIT_BOUND=300 wait_for "the program to answer the click on P001's row" quiet
read -r ML MT MR MB < <(wine "$probe" "$main" TDBMemo 2>/dev/null | awk '$1 == "TDBMemo" && NF == 5 {print $2, $3, $4, $5}')
[ -n "${MB:-}" ] || fail "no 备注 box on the product window"
box() { wine "$probe" --edit "$main" TDBMemo 2>/dev/null | tr -d '\r'; }
visited() {
  local said
  said=$(wine "$probe" --memo-work "$main" TDBMemo 2>/dev/null | tr -d '\r')
  case "$said" in
    "visited "[0-9]*) VISITED=${said#visited } ;;
    *) fail "the 备注 box does not say what it went over ('$said')" ;;
  esac
}
xdotool mousemove $(((ML + MR) / 2)) $(((MT + MB) / 2)) click 1
xdotool key ctrl+End
away
wait_for "the program idle after Ctrl+End" quiet
visited
before=$VISITED
xdotool key a b c d e f g h i j
wait_for "the program idle after the keys at the end" quiet
visited
at_end=$((VISITED - before))
state=$(box)
want=$((units + 10))
case "$state" in
  "length $want "*" selection $want $want") ;;
  *) fail "after the keys at the end the 备注 box answers '$state', not the note and the ten letters, the caret after them" ;;
esac
echo "the ten keys at the end went over $at_end units"
[ "$at_end" -le 100000 ] ||
  fail "the ten keys at the end of the 12 MB note went over $at_end units of text, not what the box shows (at most 100000)"
xdotool key ctrl+Home a b c d e f g h i j
wait_for "the program idle after the keys at the start" quiet
state=$(box)
want=$((units + 20))
case "$state" in
  "length $want "*" selection 10 10") ;;
  *) fail "after the keys at the start the 备注 box answers '$state', not the note and twenty letters, the caret after the first ten" ;;
esac
xdotool key F2                                  # 保存
wait_for "the program idle after 保存" quiet
python3 - "$folder/data.mdb" "$units" <<'PY' || fail "the stored 备注 is not the note with the letters at both ends"
import sqlite3, sys
memo = sqlite3.connect(sys.argv[1], timeout=30).execute("select P_Memo from Products where P_NO = 'P001'").fetchone()[0]
units = int(sys.argv[2])
ok = memo is not None and len(memo) == units + 20 and memo.startswith("abcdefghij订") and memo.endswith("（完）abcdefghij")
print("stored:", None if memo is None else (len(memo), memo[:14], memo[-14:]))
sys.exit(0 if ok else 1)
PY
echo "the keys typed at both ends of the 12 MB note arrive whole, are stored, and at its end go over what the box shows"
exit 0
