#!/usr/bin/env bash
# A long text pasted into a product's 备注 by X input on a bare display
# (clicks and keys sent by xdotool): 产品管理 → a product's row → 修改 →
# a click into 备注 → Ctrl+A Ctrl+V of a text another program put on the
# clipboard, one paragraph of a megabyte, then of twelve → Tab and Space
# on 保存: the program answers the paste (it is idle again, the box holding
# the whole text) and the dialog's 保存 stores it whole.
#   x_memo_paste.sh PROGRAM PROBE   (the built tovani.exe.so and
#       window_layout.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_memo_paste.sh PROGRAM PROBE"
program=${1:?$usage}
probe=${2:?$usage}
source "$ROOT/app/tests/x_program.sh" x-memo-paste
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

start_logged_in
add_two_products
# The texts, of one paragraph each: Chinese and Latin words.
python3 "$ROOT/app/tests/long_note.py" "$folder/one.txt" $((1 << 20)) &&
  python3 "$ROOT/app/tests/long_note.py" "$folder/twelve.txt" $((12 << 20)) || fail "cannot make the texts"
units_of() { python3 -c 'import sys; print(len(open(sys.argv[1], encoding="utf-8").read()))' "$1"; }

main=$(visible "Tovani订单管理软件 - ")
wait_for "the main window laid out and idle" settled "$main"
at "$main" 73 96; xdotool click 1               # 导航: 产品管理
wait_for "the product window" shown "Tovani订单管理软件 - \[产品管理\]"
away
wait_for "the product window laid out and idle" settled "$main"
at "$main" 210 110; xdotool click 1             # P001
away
wait_for "idle program" quiet

clipboard_ready() { grep -q ready "$folder/clipboard.out"; }
# paste FILE: 修改, the text of FILE pasted over 备注, 保存; stored whole.
paste() {
  local want dialog state L T R B
  want=$(units_of "$1")
  wine "$probe" --clipboard "$1" >"$folder/clipboard.out" 2>&1 &
  pids+=($!)
  wait_for "$(basename "$1") on the clipboard" clipboard_ready
  at "$main" 380 41; xdotool click 1            # 修改
  wait_for "the product dialog" found dialog "^产品资料$"
  wait_for "the product dialog laid out and idle" settled "$dialog"
  read -r L T R B < <(wine "$probe" "$dialog" TDBMemo 2>/dev/null | awk '$1 == "TDBMemo" && NF == 5 {print $2, $3, $4, $5}')
  [ -n "${B:-}" ] || fail "no 备注 box in the product dialog ($(wine "$probe" --texts "$dialog" 2>&1 | cut -c1-60 | tr -d '\r'))"
  xdotool mousemove $(((L + R) / 2)) $(((T + B) / 2)) click 1
  xdotool key ctrl+a ctrl+v
  away
  wait_for "the program to answer the paste of $(basename "$1")" quiet
  state=$(wine "$probe" --edit "$dialog" TDBMemo 2>/dev/null | tr -d '\r')
  case "$state" in
    "length $want "*) ;;
    *) fail "after the paste of $(basename "$1") the 备注 box answers '$state', not the text of $want characters" ;;
  esac
  xdotool key Tab space                         # 保存
  wait_for "the product dialog to close after 保存" gone "^产品资料$"
  away
  wait_for "idle program" quiet
  local stored
  stored=$(sql "select length(P_Memo) from Products where P_NO = 'P001'")
  [ "$stored" = "$want" ] || fail "备注 stored after the paste of $(basename "$1") has ${stored:-no} characters, not $want"
  kill "${pids[-1]}" 2>/dev/null
}
paste "$folder/one.txt"
paste "$folder/twelve.txt"
echo "the pastes of a megabyte and of twelve are in the box at once and stored whole"
exit 0
