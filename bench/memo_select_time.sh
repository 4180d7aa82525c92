#!/usr/bin/env bash
# What selecting a product with a long memo costs in 产品管理, the way a user
# selects it: a click on its row (X input by xdotool), until the program is
# idle again with the memo in 备注; this build beside the build before, in
# the same run.
#
#   bash bench/memo_select_time.sh PROGRAM [BEFORE] [ROUNDS] [BEFORE_ROUNDS]
#     PROGRAM        a built tovani.exe.so
#     BEFORE         the build before's tovani.exe.so (optional)
#     ROUNDS         selections timed of each build (default 5; the build
#                    before: BEFORE_ROUNDS, default ROUNDS)
#   WINEPREFIX  a Wine prefix made by scripts/wineprefix.sh (required; it
#               is copied, and never changed)
#
# The file: the program's own data.mdb with 2,000 products whose memos are
# of 340 to 66,340 characters (about 1 to 200 KB) in one paragraph each (as
# bench/MemoStartBench.cpp makes them); the product with the longest memo
# is the list's second row, the first row's memo is of 8,259 characters.
# Each round clicks the first row (the program then idle), then the second:
# the program's processor time from that click until it is idle again (its
# threads' time, /proc), and the wall time until it is idle (less the 0.3 s
# of rest that tells it is). Prints each round and the medians.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

# --- one build on a display of its own: `--one PROGRAM OUT ROUNDS`
if [ "${1:-}" = --one ]; then
  program=$2 out=$3 rounds=$4
  X_DISPLAY=own
  source "$ROOT/app/tests/x_program.sh" memo-select-time
  cp "$program" "$folder/program.exe.so"
  source "$ROOT/app/tests/x_dialogs.sh"
  start_logged_in
  python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the products"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.executescript("""
BEGIN;
INSERT INTO Classes (CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex) VALUES (1, '产品', 0, 1), (2, '布艺', 1, 1);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000)
INSERT INTO Products (P_ID, CLS_ID, P_NO, P_Name, P_Unit, P_Color, P_Price, P_Cost, P_Size, P_GWeight, P_NWeight,
                      P_Enabled, P_CreateDate, P_Memo)
SELECT i, 1 + i % 2, printf('M%04d', i), '产品' || i, '件', '红色', i * 1.25, i * 0.5, '30x40', 1.5, 1.2, 1,
       '2026-03-01 00:00:00',
       substr(replace(hex(zeroblob(1 + (340 + (i * 7919) % 66000) / 8)), '00', '产品说明，丝绸2，'), 1,
              340 + (i * 7919) % 66000) FROM c;
COMMIT;
""")
# The longest memo to the second product.
longest = db.execute("SELECT P_ID FROM Products ORDER BY length(P_Memo) DESC LIMIT 1").fetchone()[0]
db.execute("UPDATE Products SET P_Memo = (SELECT P_Memo FROM Products WHERE P_ID = ?) WHERE P_ID = 2", (longest,))
db.commit()
PY
  echo "# memo of row 2: $(sql "select length(P_Memo) from Products where P_ID = 2") characters" >>"$out"
  main=$(visible "Tovani订单管理软件 - ")
  wait_for "the main window laid out and idle" settled "$main"
  at "$main" 73 96; xdotool click 1             # 导航: 产品管理
  wait_for "the product window" shown "Tovani订单管理软件 - \[产品管理\]"
  away
  WAIT_BOUND=600 wait_for "the product window laid out and idle" settled "$main"
  for ((r = 1; r <= rounds; ++r)); do
    at "$main" 210 110; xdotool click 1         # row 1
    away
    WAIT_BOUND=600 wait_for "idle after row 1" quiet >/dev/null
    cpu
    c0=$CPU
    t0=$(date +%s%N)
    at "$main" 210 128; xdotool click 1         # row 2: the longest memo
    away
    WAIT_BOUND=600 wait_for "idle after row 2" quiet >/dev/null
    t1=$(date +%s%N)
    cpu
    echo "$(((CPU - c0) * 1000 / $(getconf CLK_TCK))) $(((t1 - t0) / 1000000 - 300))" >>"$out"
  done
  exit 0
fi

program=${1:?usage: memo_select_time.sh PROGRAM [BEFORE] [ROUNDS] [BEFORE_ROUNDS]}
before=${2:-}
rounds=${3:-5}
before_rounds=${4:-$rounds}
[ -n "${WINEPREFIX:-}" ] || { echo "memo_select_time.sh: set WINEPREFIX" >&2; exit 1; }
work=$(mktemp -d /tmp/tovani-memo-select.XXXXXX)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : "-"}'; }
report() {   # report NAME FILE
  echo "$1: $(grep '^#' "$2" | sed 's/^# //')"
  grep -v '^#' "$2" | awk '{printf "  round %d: %d ms of processor time, %d ms until idle\n", NR, $1, $2}'
  echo "  median: $(grep -v '^#' "$2" | awk '{print $1}' | median) ms of processor time," \
       "$(grep -v '^#' "$2" | awk '{print $2}' | median) ms until idle"
}
bash "$0" --one "$program" "$work/this" "$rounds" || { echo "memo_select_time.sh: the run of $program failed" >&2; exit 1; }
[ -z "$before" ] || bash "$0" --one "$before" "$work/before" "$before_rounds" ||
  { echo "memo_select_time.sh: the run of $before failed" >&2; exit 1; }
echo
report "this build" "$work/this"
[ -z "$before" ] || report "the build before" "$work/before"
if [ -n "$before" ]; then
  a=$(grep -v '^#' "$work/this" | awk '{print $1}' | median)
  b=$(grep -v '^#' "$work/before" | awk '{print $1}' | median)
  [ "$a" -gt 0 ] 2>/dev/null && echo "the build before / this build (processor time): $(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.1f", b / a}')"
fi
