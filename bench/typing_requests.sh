#!/usr/bin/env bash
# What a typed key costs in requests to the Wine server, the program beside
# Wine's own edit control (notepad), and what a line of an order costs in
# processor time, this build beside the build before.
#
#   bash bench/typing_requests.sh PROGRAM [BEFORE] [ROUNDS]
#     PROGRAM  a built tovani.exe.so
#     BEFORE   the build before's tovani.exe.so (optional): counted and
#              timed the same way, in the same run
#     ROUNDS   orders timed by bench/order_burst_time.sh, a build after the
#              other (default 3 each; 0: no timing)
#   WINEPREFIX  a Wine prefix made by scripts/wineprefix.sh (required; it
#               is copied, and never changed)
#
# Requests: each program runs on a bare Xvfb of its own with a wineserver
# of its own started to trace every request (`wineserver -d1`); keys are
# typed by X input (xdotool), one at a time with the program at rest before
# and after, and the requests its threads made from a key's press until it
# rests again are counted. The views and their keys (the keys a typist
# types there, as the X-input tests type them):
#   销售单     customer lookup (C002 Return), product lookup (P002 Tab), the
#              line's price (5 Return) and quantity (12 Tab), 备注 (L01 +),
#              and a whole line of them (P002 Tab 5 Return 2 Tab L02 +)
#   报价单     customer lookup (C002 Return), 备注 memo (urgent), product
#              lookup (P002 Tab), price (1150)
#   成本       a new cost line's item (人工费 Tab) and cost (30 Return)
# Notepad (`wine notepad`, the same display) gets the same keys. The caret
# blinks every 5 s in both (a blink between two counts is no key's).
# Prints, for each view, the requests a key (ours, notepad's, the ratio;
# the build before's too), then the processor time a line of a 20-line
# order typed in one burst (order_burst_time.sh's median) of each build and
# their ratio, and the time from the last key to the order on the screen;
# beside them, as their anchor, the processor time notepad and its
# wineserver take for the same keys a line (order_burst_time.sh notepad:
# the same burst typed into notepad on a display and a wineserver of its
# own, in the same rounds), and each build's ratio to it.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

# --- one program (or notepad) on a display of its own: `--count WHO VIEW OUT`
if [ "${1:-}" = --count ]; then
  who=$2 view=$3 out=$4
  source "$ROOT/app/tests/x_program.sh" typing-requests
  # (x_program.sh gave the run a copy of the prefix, booted with a
  # wineserver kept up: that one is ended for the traced one below.)
  wineserver -k >/dev/null 2>&1
  wineserver -w
  trace=$folder/trace.log
  wine reg add 'HKCU\Control Panel\Desktop' /v CursorBlinkRate /d 5000 /f >/dev/null 2>&1
  wineserver -w
  wineserver -f -d1 2>"$trace" &
  trap 'kill -9 $pid 2>/dev/null; wineserver -k >/dev/null 2>&1; x_program_cleanup' EXIT
  # The cost items' characters on keys of their own (see x_cost_lines.sh).
  xmodmap -e "keycode 98 = U4EBA" -e "keycode 99 = U5DE5" -e "keycode 125 = U8D39" || fail "cannot set the keyboard map"
  source "$ROOT/app/tests/x_dialogs.sh"
  lines() { wc -l <"$trace"; }
  # count FIELD KEYS...: each key alone, the program at rest before and after.
  count() {
    local field=$1 k a b ranges=""
    shift
    for k in "$@"; do
      away
      wait_for "idle" quiet >/dev/null
      a=$(lines)
      xdotool key "$k"
      wait_for "idle" quiet >/dev/null
      b=$(lines)
      ranges+=" $a:$b"
    done
    echo "$field $# $(python3 "$ROOT/bench/server_requests.py" "$trace" "$pid" "$ranges")" >>"$out"
  }
  sale_keys() {
    count "销售单:客户" C 0 0 2 Return
    count "销售单:产品" P 0 0 2 Tab
    count "销售单:单价" 5 Return
    count "销售单:数量" 1 2 Tab
    count "销售单:备注" L 0 1 plus
    count "销售单:一行" P 0 0 2 Tab 5 Return 2 Tab L 0 2 plus
  }
  quote_keys() {
    count "报价单:客户" C 0 0 2 Return
    [ "$who" = notepad ] || { at "$editor" 300 130; xdotool click 1; }          # 备注
    count "报价单:备注" u r g e n t
    [ "$who" = notepad ] || { at "$editor" 597 220; xdotool click 1; }          # 添加明细
    count "报价单:产品" P 0 0 2 Tab
    count "报价单:单价" 1 1 5 0
  }
  cost_keys() {
    count "成本:项目" U4EBA U5DE5 U8D39 Tab
    count "成本:成本" 3 0 Return
  }
  if [ "$who" = notepad ]; then
    ( cd "$folder" && exec wine notepad >"$PROGRAM_LOG" 2>&1 ) &
    pid=$!
    wait_for "notepad" found pad "记事本"
    wait_for "notepad at rest" settled "$pad"
    at "$pad" 200 150
    xdotool click 1
    # (The one of this run's prefix: other runs on the machine may have theirs.)
    pid=$(prefix_pids 'notepad\.exe' | head -n 1)
    [ -n "$pid" ] || fail "no notepad process of $WINEPREFIX"
    # (The pointer stays over notepad's edit: without a window manager the
    # display's keyboard follows it.)
    away() { :; }
    sale_keys
    quote_keys
    cost_keys
    exit 0
  fi
  cp "$who" "$folder/program.exe.so"
  start_logged_in
  python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the customers, the products and the cost items"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex) values (1, '服装', 0, 1)")
db.execute("insert into Customers (C_NO, C_Name) values ('C001', '客户甲'), ('C002', '客户乙')")
db.execute("insert into Products (P_ID, CLS_ID, P_NO, P_Name, P_Price, P_Cost, P_Enabled) values "
           "(1, 1, 'P001', '衬衫', 12.5, 0, 1), (2, 1, 'P002', '配件', 20, 0, 1)")
db.execute("insert into CostItems (COS_ID, COS_Item) values (1, '运费'), (2, '材料费'), (3, '人工费')")
db.commit()
PY
  main=$(visible "Tovani订单管理软件 - ")
  case "$view" in
    sale)
      open_sales_management
      at "$main" 64 39; xdotool click 1             # 添加
      wait_for "the order editor" found editor "^销售单$"
      away
      wait_for "the order editor laid out and at rest" settled "$editor"
      sale_keys
      ;;
    quote)
      wait_for "the main window laid out and at rest" settled "$main"
      before=$(shown_count)
      xdotool key alt+b                             # 业务 → 报价管理
      wait_for "the 业务 menu" more_shown "$before"
      xdotool key Return
      wait_for "the quotation window" shown "Tovani订单管理软件 - \[报价管理\]"
      away
      wait_for "the quotation window laid out and at rest" settled "$main"
      at "$main" 93 39; xdotool click 1             # 添加
      wait_for "the quotation editor" found editor "^报价单$"
      wait_for "the quotation editor laid out and at rest" settled "$editor"
      quote_keys
      ;;
    cost)
      wait_for "the main window laid out and at rest" settled "$main"
      down=$(($(xdotool getwindowgeometry --shell "$main" | sed -n 's/^HEIGHT=//p') - 573))
      at "$main" 73 96; xdotool click 1             # 导航: 产品管理
      wait_for "the product window" shown "Tovani订单管理软件 - \[产品管理\]"
      away
      wait_for "the product window laid out and at rest" settled "$main"
      at "$main" 150 $((334 + down)); xdotool click 1   # 成本
      away; wait_for "idle program" quiet
      at "$main" 210 110; xdotool click 1           # P001
      away; wait_for "idle program" quiet
      at "$main" 24 $((366 + down)); xdotool click 1    # 添加
      cost_keys
      ;;
  esac
  exit 0
fi

program=${1:?usage: typing_requests.sh PROGRAM [BEFORE] [ROUNDS]}
before=${2:-}
rounds=${3:-3}
[ -n "${WINEPREFIX:-}" ] || { echo "typing_requests.sh: WINEPREFIX is not set" >&2; exit 1; }
work=$(mktemp -d /tmp/tovani-typing-requests.XXXXXX)
trap 'rm -rf "$work"' EXIT
# (Each count in a run of its own: its output is shown when it fails.)
counted() {   # counted WHO VIEW OUT
  bash "$0" --count "$1" "$2" "$3" >"$work/run.log" 2>&1 ||
    { cat "$work/run.log"; echo "typing_requests.sh: counting $2 for $1 failed" >&2; exit 1; }
}
counted notepad all "$work/notepad"
builds=("$program")
[ -z "$before" ] || builds+=("$before")
for b in "${!builds[@]}"; do
  for view in sale quote cost; do counted "${builds[$b]}" "$view" "$work/build$b"; done
done
python3 - "$work" "${#builds[@]}" <<'PY'
import sys, unicodedata
work, n = sys.argv[1], int(sys.argv[2])
def pad(text, width):
    # (Chinese characters take two columns.)
    shown = sum(2 if unicodedata.east_asian_width(c) in 'WF' else 1 for c in text)
    return text + ' ' * max(0, width - shown)
def read(path):
    d = {}
    for line in open(path, encoding='utf-8'):
        field, keys, req = line.split()
        d[field] = (int(keys), int(req))
    return d
notepad = read(f'{work}/notepad')
builds = [read(f'{work}/build{i}') for i in range(n)]
head = f"{pad('view', 14)}{'keys':>5}{'notepad':>9}{'this build':>12}{'ratio':>7}"
if n > 1: head += f"{'before':>9}{'ratio':>7}"
print('requests to the Wine server a key (each key alone, the program at rest before and after)')
print(head)
views = {}
for field, (keys, req) in notepad.items():
    view = field.split(':')[0]
    row = f"{pad(field, 14)}{keys:>5}{req / keys:>9.1f}"
    for i, b in enumerate(builds):
        k, r = b[field]
        row += f"{r / k:>{12 if i == 0 else 9}.1f}{r / k / (req / keys):>7.2f}"
        if field.endswith('一行'): continue
        views.setdefault((view, i), [0, 0])
        views[(view, i)][0] += r
        views[(view, i)][1] += k
    if not field.endswith('一行'):
        views.setdefault((view, 'pad'), [0, 0])
        views[(view, 'pad')][0] += req
        views[(view, 'pad')][1] += keys
    print(row)
print('each view, all its keys:')
for view in dict.fromkeys(f.split(':')[0] for f in notepad):
    pr, pk = views[(view, 'pad')]
    row = f"{pad(view, 14)}{pk:>5}{pr / pk:>9.1f}"
    for i in range(n):
        r, k = views[(view, i)]
        row += f"{r / k:>{12 if i == 0 else 9}.1f}{r / k / (pr / pk):>7.2f}"
    print(row)
PY
[ "$rounds" -gt 0 ] || exit 0
# Processor time a line: order_burst_time.sh, the builds in turn, each round
# of each on the same machine at about the same load.
echo "processor time a line (a 20-line order typed in one burst; load $(cut -d' ' -f1 /proc/loadavg) at the start)"
declare -A cpu wait srv m
# (Notepad is timed as entry "pad", after the builds in each round.)
for r in $(seq 1 "$rounds"); do
  for b in "${!builds[@]}" pad; do
    [ "$b" = pad ] && what=notepad || what=${builds[$b]}
    bash "$ROOT/bench/order_burst_time.sh" "$what" 1 >"$work/burst.log" 2>&1
    line=$(grep '^median:' "$work/burst.log") ||
      { cat "$work/burst.log"; echo "typing_requests.sh: order_burst_time.sh failed for $what" >&2; exit 1; }
    # median: shown W ms after the last key; program P ms (L ms a line), wineserver S ms (M ms a line)
    read -r w p s <<<"$(echo "$line" | sed -E 's/.*shown ([0-9]+) ms.*program ([0-9]+) ms.*wineserver ([0-9]+) ms.*/\1 \2 \3/')"
    cpu[$b]+=" $p" wait[$b]+=" $w" srv[$b]+=" $s"
    [ "$b" = pad ] && who=notepad || who=program
    echo "  round $r, $what: $who $((p / 20)) ms a line, wineserver $((s / 20)) ms a line, shown $w ms after the last key (load $(cut -d' ' -f1 /proc/loadavg))"
  done
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for b in "${!builds[@]}"; do
  # shellcheck disable=SC2086
  m[$b]=$(median ${cpu[$b]})
  # shellcheck disable=SC2086
  echo "median of ${builds[$b]}: program $((m[$b] / 20)) ms a line, wineserver $(($(median ${srv[$b]}) / 20)) ms a line, shown $(median ${wait[$b]}) ms after the last key"
done
[ "${#builds[@]}" -lt 2 ] || awk -v a="${m[0]}" -v b="${m[1]}" 'BEGIN { printf "this build / the build before, processor time a line: %.2f\n", (b > 0 ? a / b : 0) }'
# shellcheck disable=SC2086
m[pad]=$(median ${cpu[pad]}) pad_server=$(median ${srv[pad]})
# shellcheck disable=SC2086
echo "median of notepad (the same keys a line): notepad $((m[pad] / 20)) ms a line, wineserver $((pad_server / 20)) ms a line, shown $(median ${wait[pad]}) ms after the last key"
for b in "${!builds[@]}"; do
  [ "$b" = 0 ] && name="this build" || name="the build before"
  # shellcheck disable=SC2086
  awk -v a="${m[$b]}" -v aserver="$(median ${srv[$b]})" -v p="${m[pad]}" -v pserver="$pad_server" -v name="$name" 'BEGIN {
    printf "%s / notepad, processor time a line: %.2f (the process), %.2f (with its wineserver)\n",
      name, (p > 0 ? a / p : 0), (p + pserver > 0 ? (a + aserver) / (p + pserver) : 0) }'
done
