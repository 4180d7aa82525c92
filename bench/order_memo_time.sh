#!/usr/bin/env bash
# What opening an order in 销售单 costs when a line's 备注 holds a note of a
# megabyte a tool wrote, beside the same order with a short note, the way a
# user opens it: its row clicked in 销售管理 and 修改 (X input by xdotool),
# until the editor is idle; this build beside the build before, in the same
# run.
#
#   bash bench/order_memo_time.sh PROGRAM [BEFORE] [ROUNDS]
#     PROGRAM   a built tovani.exe.so
#     BEFORE    the build before's tovani.exe.so (optional)
#     ROUNDS    openings timed of each order (default 5)
#   WINEPREFIX  a Wine prefix made by scripts/wineprefix.sh (required; it
#               is copied, and never changed)
#
# The file: the program's own data.mdb with two orders of two lines each,
# the first line's note of 12 characters in the one ("short") and of a
# megabyte (Chinese and Latin words, one paragraph) in the other ("long").
# Each round opens the short order, then the long one, each closed again by
# 取消: the program's processor time from the click on 修改 until it is idle
# again (its threads' time, /proc), and the wall time until it is idle
# (less the 0.3 s of rest that tells it is). Prints each round, the medians
# and long / short of each build.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

# --- one build on a display of its own: `--one PROGRAM OUT ROUNDS`
if [ "${1:-}" = --one ]; then
  program=$2 out=$3 rounds=$4
  X_DISPLAY=own
  source "$ROOT/app/tests/x_program.sh" order-memo-time
  cp "$program" "$folder/program.exe.so"
  source "$ROOT/app/tests/x_dialogs.sh"
  start_logged_in
  python3 "$ROOT/app/tests/long_note.py" "$folder/note.txt" || fail "cannot make the note"
  python3 - "$folder/data.mdb" "$folder/note.txt" <<'PY' || fail "cannot add the orders"
import datetime, sqlite3, sys
note = open(sys.argv[2], encoding="utf-8").read()
today = datetime.date.today().isoformat() + " 00:00:00"
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Customers (C_ID, C_NO, C_Name) values (1, 'C001', '客户甲')")
db.execute("insert into Products (P_ID, CLS_ID, P_NO, P_Name, P_Price, P_Enabled) values (1, 0, 'P001', '样品', 10, 1)")
for o, note in ((1, "短备注：样品已寄出。"), (2, note)):
    db.execute("insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE) "
               "values (?, ?, ?, 1, 1, 0, 1, 25)", (o, "S000%d" % o, today))
    for memo in (note, "短备注"):
        db.execute("insert into Orders_d (O_ID, P_ID, OD_Price, OD_Qty, OD_JE, OD_Memo, P_NO, P_Name) "
                   "values (?, 1, 10, 2, 20, ?, 'P001', '样品')", (o, memo))
db.commit()
PY
  open_sales_management
  at "$main" 556 39; xdotool click 1            # 查询
  away
  WAIT_BOUND=600 wait_for "the orders listed" quiet >/dev/null
  # open ROW_Y NAME: the row clicked, 修改 timed until idle, 取消.
  open() {
    local editor c0 t0 t1
    at "$main" 300 "$1"; xdotool click 1
    away
    WAIT_BOUND=600 wait_for "idle after the row" quiet >/dev/null
    cpu
    c0=$CPU
    t0=$(date +%s%N)
    at "$main" 101 39; xdotool click 1          # 修改
    WAIT_BOUND=600 wait_for "the order editor" found editor "^销售单$" >/dev/null
    away
    WAIT_BOUND=600 wait_for "the editor idle" quiet >/dev/null
    t1=$(date +%s%N)
    cpu
    echo "$2 $(((CPU - c0) * 1000 / $(getconf CLK_TCK))) $(((t1 - t0) / 1000000 - 300))" >>"$out"
    at "$editor" 896 546; xdotool click 1       # 取消
    WAIT_BOUND=600 wait_for "the editor closed" gone "^销售单$" >/dev/null
    away
    WAIT_BOUND=600 wait_for "idle after 取消" quiet >/dev/null
  }
  for ((r = 1; r <= rounds; ++r)); do
    open 110 short
    open 128 long
  done
  exit 0
fi

program=${1:?usage: order_memo_time.sh PROGRAM [BEFORE] [ROUNDS]}
before=${2:-}
rounds=${3:-5}
[ -n "${WINEPREFIX:-}" ] || { echo "order_memo_time.sh: set WINEPREFIX" >&2; exit 1; }
work=$(mktemp -d /tmp/tovani-order-memo.XXXXXX)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : "-"}'; }
of() { awk -v k="$1" -v c="$2" '$1 == k {print $c}' "$3" | median; }   # of ORDER COLUMN FILE
report() {   # report NAME FILE
  echo "$1:"
  awk '{printf "  %-5s %6d ms of processor time, %6d ms until idle\n", $1, $2, $3}' "$2"
  local s l
  s=$(of short 2 "$2") l=$(of long 2 "$2")
  echo "  median: short $s ms, long $l ms of processor time ($(of short 3 "$2") / $(of long 3 "$2") ms until idle);" \
       "long / short $(awk -v a="$l" -v b="$s" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')"
}
bash "$0" --one "$program" "$work/this" "$rounds" || { echo "order_memo_time.sh: the run of $program failed" >&2; exit 1; }
[ -z "$before" ] || bash "$0" --one "$before" "$work/before" "$rounds" ||
  { echo "order_memo_time.sh: the run of $before failed" >&2; exit 1; }
echo
report "this build" "$work/this"
[ -z "$before" ] || report "the build before" "$work/before"
if [ -n "$before" ]; then
  a=$(of long 2 "$work/this") b=$(of long 2 "$work/before")
  [ "$a" -gt 0 ] 2>/dev/null &&
    echo "the long order, the build before / this build (processor time): $(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.1f", b / a}')"
fi
