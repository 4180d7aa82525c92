#!/usr/bin/env bash
# Keys typed at both ends of a long 备注 by X input on a bare display
# (clicks and keys sent by xdotool): 产品管理 → a product whose 备注 holds
# one paragraph of 12 MB of Chinese without a blank (a key typed before
# its lines moves them all) → its row → a click into 备注 → Ctrl+End →
# `abcdefghij` in one burst (the first key puts the product in edit) →
# Ctrl+Home → the same burst → the caret put in the middle → the same
# burst → F2 (保存):
#  - each burst arrives whole at the caret, and the product is stored with
#    the letters at both ends and in the middle of its note;
#  - each burst, at the end, at the start and in the middle, goes over
#    what the box shows, not the text: the units the memo windows go over
#    for it (as the box answers them) stay within a bound of what a few
#    screens hold, far below the note's 4 million.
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
words = ["订单", "客户名称", "数量与单价，", "备注内容。", "交货日期", "付款方式", "（含税）", "规格型号、"]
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
# The ten letters typed in one burst at the caret (PLACE: "at the end",
# ...): then the box holds LENGTH units, the caret at CARET, and the burst
# went over what the box shows.
burst() {   # burst PLACE LENGTH CARET
  local place=$1 want=$2 caret=$3 before went state
  visited
  before=$VISITED
  xdotool key a b c d e f g h i j
  wait_for "the program idle after the keys $place" quiet
  visited
  went=$((VISITED - before))
  state=$(box)
  case "$state" in
    "length $want "*" selection $caret $caret") ;;
    *) fail "after the keys $place the 备注 box answers '$state', not the note with the letters ($want units), the caret at $caret" ;;
  esac
  echo "the ten keys $place went over $went units"
  [ "$went" -le 100000 ] ||
    fail "the ten keys $place of the 12 MB note went over $went units of text, not what the box shows (at most 100000)"
}
xdotool mousemove $(((ML + MR) / 2)) $(((MT + MB) / 2)) click 1
xdotool key ctrl+End
away
wait_for "the program idle after Ctrl+End" quiet
burst "at the end" $((units + 10)) $((units + 10))
xdotool key ctrl+Home
wait_for "the program idle after Ctrl+Home" quiet
burst "at the start" $((units + 20)) 10
# The middle: out of reach of a user's keys in a box without a scroll bar
# in reasonable time, the caret is put there as another program may, and
# the keys typed there by X input.
mid=$(((units + 20) / 2))
said=$(wine "$probe" --caret "$main" TDBMemo "$mid" 2>/dev/null | tr -d '\r')
[ "$said" = "caret $mid $mid" ] || fail "the caret cannot be put in the middle of the 备注 box ('$said')"
wait_for "the program idle after the caret went to the middle" quiet
burst "in the middle" $((units + 30)) $((mid + 10))
xdotool key F2                                  # 保存
wait_for "the program idle after 保存" quiet
python3 - "$folder/data.mdb" "$units" "$mid" <<'PY' || fail "the stored 备注 is not the note with the letters at both ends and in the middle"
import sqlite3, sys
memo = sqlite3.connect(sys.argv[1], timeout=30).execute("select P_Memo from Products where P_NO = 'P001'").fetchone()[0]
units, mid = int(sys.argv[2]), int(sys.argv[3])
ok = (memo is not None and len(memo) == units + 30 and memo.startswith("abcdefghij订")
      and memo.endswith("（完）abcdefghij") and memo[mid:mid + 10] == "abcdefghij")
print("stored:", None if memo is None else (len(memo), memo[:14], memo[mid - 2:mid + 12], memo[-14:]))
sys.exit(0 if ok else 1)
PY
echo "the keys typed at both ends and in the middle of the 12 MB note arrive whole, are stored, and go over what the box shows"
exit 0
