#!/usr/bin/env bash
# How long the program takes from its start to the login window on a large
# data.mdb (about 200 MB: 600,000 orders with 1,200,000 lines, the orders
# carrying a column a tool added that the file computes, as the start
# check's benchmark makes them), for two builds in turn on the same file:
# the wall time until the login window is on the screen and the program's
# processor time then (once it rests with the window shown).
#
#   bash bench/start_large_file.sh PROGRAM_A PROGRAM_B [ROUNDS]
#     PROGRAM_A/B  built tovani.exe.so files (this tree's and an earlier one)
#     ROUNDS       starts of each, in turn (default 5)
#   WINEPREFIX     a Wine prefix made by scripts/wineprefix.sh (required)
#   COLD_FILE=1    the copy is left out of the page cache instead (as after
#                  a reboot): the start reads it from the disk
#   LARGE_FILE     a data.mdb of the caller's to start on instead (for
#                  example one of memostart_bench's files)
#
# The file is made once under TMPDIR (tovani-start-large.mdb) and copied into
# the program folder before each start, so that no start finds what an
# earlier one wrote; the copy is read once before the start (the page cache
# holds it, as after the copy a user makes or the program's last run).
# Prints each start and the medians.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
a=${1:?usage: start_large_file.sh PROGRAM_A PROGRAM_B [ROUNDS]}
b=${2:?usage: start_large_file.sh PROGRAM_A PROGRAM_B [ROUNDS]}
rounds=${3:-5}
[ -n "${WINEPREFIX:-}" ] || { echo "start_large_file.sh: WINEPREFIX is not set" >&2; exit 1; }
source "$ROOT/app/tests/x_program.sh" start-large
source "$ROOT/app/tests/x_dialogs.sh"
large=${LARGE_FILE:-${TMPDIR:-/tmp}/tovani-start-large.mdb}
hz=$(getconf CLK_TCK)
now_ms() { echo $(($(date +%s%N) / 1000000)); }
ticks_of() {
  local line f
  read -r line <"/proc/$1/stat" || { echo 0; return; }
  read -r -a f <<<"${line##*) }"
  echo $((f[11] + f[12]))
}

# The file: a new data.mdb of the program's (made by PROGRAM_A in an empty
# folder), the orders and their lines added, then the computed column.
if [ ! -s "$large" ]; then
  cp "$a" "$folder/program.exe.so"
  ( cd "$folder" && exec wine "$folder/program.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
  pid=$!
  wait_for "the login window of the program making the file" shown "用户登录"
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  pid=""
  python3 - "$folder/data.mdb" <<'PY' || fail "cannot fill the file"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
n = 600000
db.executescript(f"""
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {n})
INSERT INTO Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE)
SELECT i, printf('%08d%04d', 20250000 + i / 10000, i % 10000), printf('2025-%02d-%02d 00:00:00', i % 12 + 1, i % 28 + 1),
       i % 1000 + 1, 1, i % 10 = 0, 1, (i % 5000) * 1.5 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2 * {n})
INSERT INTO Orders_d (O_ID, P_ID, OD_Price, OD_Qty, OD_JE, OD_Memo, P_NO, P_Name, P_Color, P_Unit, P_Size)
SELECT (i + 1) / 2, i % 3000 + 1, 12.5, i % 7 + 1, 12.5 * (i % 7 + 1), '备注 ' || i || ' 按客户要求包装',
       printf('BJ-%05d', i % 3000), '产品名称 ' || (i % 3000), '红色', '件', '30x40' FROM n;
COMMIT;
ALTER TABLE Orders ADD COLUMN O_Tax REAL AS (round(O_JE * 0.13, 2)) VIRTUAL;
""")
db.close()
PY
  mv "$folder/data.mdb" "$large"
fi
echo "the file: $(du -m "$large" | cut -f1) MB"

# One start: the time until the login window shows, and the processor time
# the program has used once it rests with it shown.
start_once() {   # start_once PROGRAM -> sets WALL_MS CPU_MS
  rm -f "$folder"/data.mdb*
  cp "$large" "$folder/data.mdb"
  if [ -n "${COLD_FILE:-}" ]; then
    sync "$folder/data.mdb"
    dd if="$folder/data.mdb" iflag=nocache count=0 status=none
  else
    cat "$folder/data.mdb" >/dev/null
  fi
  cp "$1" "$folder/program.exe.so"
  local t0 t1
  t0=$(now_ms)
  ( cd "$folder" && exec wine "$folder/program.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
  pid=$!
  WAIT_PAUSE=0 wait_for "the login window" shown "用户登录"
  t1=$(now_ms)
  wait_for "idle program" quiet
  WALL_MS=$((t1 - t0))
  CPU_MS=$(($(ticks_of "$pid") * 1000 / hz))
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  pid=""
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
aw=() ac=() bw=() bc=()
for r in $(seq 1 "$rounds"); do
  start_once "$a" >/dev/null
  aw+=("$WALL_MS") ac+=("$CPU_MS")
  echo "round $r A: login shown after $WALL_MS ms, processor time $CPU_MS ms"
  start_once "$b" >/dev/null
  bw+=("$WALL_MS") bc+=("$CPU_MS")
  echo "round $r B: login shown after $WALL_MS ms, processor time $CPU_MS ms"
done
echo "median A ($a): $(median "${aw[@]}") ms to the login, processor time $(median "${ac[@]}") ms"
echo "median B ($b): $(median "${bw[@]}") ms to the login, processor time $(median "${bc[@]}") ms"
