#!/usr/bin/env bash
# What keys typed into a long 备注 cost at its end and at its start, the way
# a user types them in 产品管理 (X input by xdotool on a bare display): a
# product whose 备注 holds one paragraph of MB megabytes; its row clicked, a
# click into 备注, Ctrl+End, `abcdefghij` in one burst; then Ctrl+Home and the
# same burst. The program's processor time (its threads', /proc) from the
# burst until it is idle again, at each end, and their ratio; this build
# beside the build before, in the same run. The box must then hold the
# letters at both ends (the burst arrives whole, in order).
#
#   bash bench/memo_keys_time.sh PROGRAM PROBE [BEFORE] [MB] [ROUNDS]
#     PROGRAM   a built tovani.exe.so
#     PROBE     the built window_layout.exe.so (it reads the box)
#     BEFORE    the build before's tovani.exe.so (optional; "" for none)
#     MB        the memo's length in megabytes of UTF-8 (default 12)
#     ROUNDS    bursts at each end (default 3; each round types at the end,
#               then at the start)
#   WINEPREFIX  a Wine prefix made by scripts/wineprefix.sh (required; it
#               is copied, and never changed)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

# --- one build on a display of its own: `--one PROGRAM PROBE OUT MB ROUNDS`
if [ "${1:-}" = --one ]; then
  program=$2 probe=$3 out=$4 mb=$5 rounds=$6
  X_DISPLAY=own
  source "$ROOT/app/tests/x_program.sh" memo-keys-time
  cp "$program" "$folder/program.exe.so"
  source "$ROOT/app/tests/x_dialogs.sh"
  start_logged_in
  python3 - "$folder/data.mdb" "$mb" <<'PY' || fail "cannot add the products"
import sqlite3, sys
words = ["订单", "Order ", "客户名称", "delivery ", "数量与单价，", "备注内容。", "ABC-123 ", "付款方式 "]
size = int(float(sys.argv[2]) * (1 << 20))
out, n, i = [], 0, 0
while n < size:
    w = words[(i * 7) % len(words)]
    out.append(w)
    n += len(w.encode())
    i += 1
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex) values (1, '服装', 0, 1)")
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Cost, P_Enabled, P_Memo) "
           "values (1, 'P001', '衬衫', 10, 0, 1, ?)", ("".join(out),))
db.commit()
PY
  echo "# a memo of $(sql "select length(P_Memo) from Products where P_NO = 'P001'") characters" >>"$out"
  main=$(visible "Tovani订单管理软件 - ")
  wait_for "the main window laid out and idle" settled "$main"
  at "$main" 73 96; xdotool click 1             # 导航: 产品管理
  wait_for "the product window" shown "Tovani订单管理软件 - \[产品管理\]"
  away
  WAIT_BOUND=600 wait_for "the product window laid out and idle" settled "$main"
  at "$main" 210 110; xdotool click 1           # P001
  away
  WAIT_BOUND=600 wait_for "idle after the row" quiet
  read -r ML MT MR MB < <(wine "$probe" "$main" TDBMemo 2>/dev/null | awk '$1 == "TDBMemo" && NF == 5 {print $2, $3, $4, $5}')
  [ -n "${MB:-}" ] || fail "no 备注 box on the product window"
  box() { wine "$probe" --edit "$main" TDBMemo 2>/dev/null | tr -d '\r'; }
  xdotool mousemove $(((ML + MR) / 2)) $(((MT + MB) / 2)) click 1
  away
  WAIT_BOUND=600 wait_for "idle after the click into 备注" quiet
  # burst KEY: the key, then the letters; the processor time from the
  # letters until idle.
  burst() {
    xdotool key "$1"
    WAIT_BOUND=600 wait_for "idle after $1" quiet >/dev/null
    cpu
    local c0=$CPU
    xdotool key a b c d e f g h i j
    WAIT_BOUND=600 wait_for "idle after the letters" quiet >/dev/null
    cpu
    TOOK=$(((CPU - c0) * 1000 / $(getconf CLK_TCK)))
  }
  for ((r = 1; r <= rounds; ++r)); do
    burst ctrl+End
    at_end=$TOOK
    burst ctrl+Home
    echo "$at_end $TOOK" >>"$out"
  done
  # The letters, all of them, at both ends.
  want=$(($(sql "select length(P_Memo) from Products where P_NO = 'P001'") + 20 * rounds))
  state=$(box)
  case "$state" in
    "length $want "*) ;;
    *) fail "after the bursts the 备注 box answers '$state', not the memo and $((20 * rounds)) letters" ;;
  esac
  exit 0
fi

usage="usage: memo_keys_time.sh PROGRAM PROBE [BEFORE] [MB] [ROUNDS]"
program=${1:?$usage}
probe=${2:?$usage}
before=${3:-}
mb=${4:-12}
rounds=${5:-3}
[ -n "${WINEPREFIX:-}" ] || { echo "memo_keys_time.sh: set WINEPREFIX" >&2; exit 1; }
work=$(mktemp -d /tmp/tovani-memo-keys.XXXXXX)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{v[NR] = $1} END {print NR ? v[int((NR + 1) / 2)] : "-"}'; }
report() {   # report NAME FILE
  echo "$1: $(grep '^#' "$2" | sed 's/^# //')"
  grep -v '^#' "$2" | awk '{printf "  round %d: %d ms at the end, %d ms at the start\n", NR, $1, $2}'
  local e s
  e=$(grep -v '^#' "$2" | awk '{print $1}' | median)
  s=$(grep -v '^#' "$2" | awk '{print $2}' | median)
  echo "  median: $e ms at the end, $s ms at the start (ten keys each)$(
    [ "$s" -gt 0 ] 2>/dev/null && awk -v e="$e" -v s="$s" 'BEGIN {printf "; end / start %.1f", e / s}')"
}
bash "$0" --one "$program" "$probe" "$work/this" "$mb" "$rounds" ||
  { echo "memo_keys_time.sh: the run of $program failed" >&2; exit 1; }
[ -z "$before" ] || bash "$0" --one "$before" "$probe" "$work/before" "$mb" "$rounds" ||
  { echo "memo_keys_time.sh: the run of $before failed" >&2; exit 1; }
echo
report "this build" "$work/this"
[ -z "$before" ] || report "the build before" "$work/before"
exit 0
