#!/usr/bin/env bash
# How long a fast typist waits for the order editor (销售单): a customer
# and 20 lines typed in one burst of keys 12 ms apart by X input on a bare
# Xvfb (xdotool, one call), the way app/tests/x_order_burst.sh types them,
# into an editor laid out and at rest. Measures, for each round: the time
# from the last key to the program having shown it all (its last processor
# time spent, found by looking every 10 ms), and the processor time the
# program and its wineserver took for the burst, in all and a line.
#
#   bash bench/order_burst_time.sh PROGRAM [ROUNDS]
#     PROGRAM   a built tovani.exe.so (of this tree or of an earlier one),
#               or the word notepad: the same keys typed into Wine's own
#               notepad (a new empty document each round), measured the
#               same way, as the anchor of what the keys cost in Wine's own
#               edit control (Tab and Return are characters there; each
#               round's text is saved after the burst and checked whole)
#     ROUNDS    orders typed, one editor each (default 3)
#   WINEPREFIX  a Wine prefix made by scripts/wineprefix.sh (required)
#   PERF=FILE   also records the program's stacks with perf for the bursts
#
# Prints one line a round and the medians.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
program=${1:?usage: order_burst_time.sh PROGRAM|notepad [ROUNDS]}
rounds=${2:-3}
[ -n "${WINEPREFIX:-}" ] || { echo "order_burst_time.sh: WINEPREFIX is not set" >&2; exit 1; }
source "$ROOT/app/tests/x_program.sh" order-burst-time
source "$ROOT/app/tests/x_dialogs.sh"

if [ "$program" = notepad ]; then
  xdotool mousemove 5 5
  ( cd "$folder" && exec wine notepad >"$PROGRAM_LOG" 2>&1 ) &
  # (Waited for without a process to watch: the one started ends once it
  # has handed notepad on, below.)
  pid=""
  wait_for "notepad" found pad "记事本"
  # The process that shows it (the one of this prefix: other runs may have
  # theirs).
  pid=$(prefix_pids 'notepad\.exe' | head -n 1)
  [ -n "$pid" ] || fail "no notepad process of $WINEPREFIX"
  # The pointer stays over notepad's edit: without a window manager the
  # display's keyboard follows it.
  at "$pad" 200 150
  xdotool click 1
else
  cp "$program" "$folder/program.exe.so"
  start_logged_in
  python3 - "$folder/data.mdb" <<'PY' || fail "cannot add the customer and the product"
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], timeout=30)
db.execute("insert into Customers (C_NO, C_Name) values ('C002', '客户乙')")
db.execute("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Enabled) values (0, 'P002', '配件', 20, 1)")
db.commit()
PY
  open_sales_management
fi
server=$(work_clock_server)
[ -n "$server" ] || fail "no wineserver of $WINEPREFIX"

keys_of() { echo "$1" | sed 's/./& /g; s/+/plus/g'; }
# Clock ticks of processor time of process $1 (all its threads).
ticks_of() {
  local line f
  read -r line <"/proc/$1/stat" || { echo 0; return; }
  read -r -a f <<<"${line##*) }"
  echo $((f[11] + f[12]))
}
hz=$(getconf CLK_TCK)
now_ms() { echo $(($(date +%s%N) / 1000000)); }

burst=$(keys_of C002)" Return"
text="C002\n"
for n in $(seq 1 20); do
  nn=$(printf '%02d' "$n")
  burst+=" $(keys_of P002) Tab 5 Return $(keys_of "$n") Tab $(keys_of "L$nn") plus"
  text+="P002\t5\n$n\tL$nn+"
done

waits=() cpus=() servers=()
for round in $(seq 1 "$rounds"); do
  if [ "$program" = notepad ]; then
    wait_for "notepad's empty document laid out and idle" settled_of visible "^\(未命名\) - 记事本$"
  else
    at "$main" 64 39; xdotool click 1           # 添加
    wait_for "the order editor" shown "^销售单$"
    xdotool mousemove 5 5
    wait_for "the order editor laid out and idle" settled_of visible "^销售单$"
  fi
  p0=$(ticks_of "$pid") s0=$(ticks_of "$server")
  perf_pid=""
  if [ -n "${PERF:-}" ]; then
    perf record -q -g -o "$PERF.$round" -p "$pid" >/dev/null 2>&1 &
    perf_pid=$!
  fi
  # shellcheck disable=SC2086
  xdotool key --delay 12 $burst
  last=$(now_ms)
  # The program has shown the burst once its processor time stops growing
  # (for half a second): the time it last grew.
  seen=$(ticks_of "$pid") grew=$last
  while :; do
    sleep 0.01
    t=$(ticks_of "$pid")
    if [ "$t" != "$seen" ]; then
      seen=$t grew=$(now_ms)
    elif [ $(($(now_ms) - grew)) -ge 500 ] && resting; then
      break
    fi
  done
  p1=$(ticks_of "$pid") s1=$(ticks_of "$server")
  if [ -n "$perf_pid" ]; then kill -INT "$perf_pid"; wait "$perf_pid"; fi
  wait_ms=$((grew - last))
  [ "$wait_ms" -ge 0 ] || wait_ms=0
  cpu_ms=$(((p1 - p0) * 1000 / hz)) server_ms=$(((s1 - s0) * 1000 / hz))
  echo "round $round: shown $wait_ms ms after the last key; program $cpu_ms ms ($((cpu_ms / 20)) ms a line), wineserver $server_ms ms ($((server_ms / 20)) ms a line)"
  waits+=("$wait_ms") cpus+=("$cpu_ms") servers+=("$server_ms")
  if [ "$program" = notepad ]; then
    # The text saved and checked whole; a new empty document for the next.
    saved=$folder/round$round.txt
    xdotool key ctrl+s
    wait_for "notepad's 另存为" shown "^另存为$"
    wait_for "idle notepad" quiet
    xdotool type "Z:${saved//\//\\}"
    xdotool key Return
    wait_for "round $round's text saved" shown "^round$round.* - 记事本$"
    wait_for "idle notepad" quiet
    got=$(tr -d '\r' <"$saved")
    want=$(printf '%b' "$text")
    [ "$got" = "$want" ] || fail "notepad got '$got' of the burst, not '$want'"
    xdotool key ctrl+n
    continue
  fi
  # The 21st line the last + began is filled and the order saved, after a
  # rest, as app_x_order_burst does; the order stored is checked.
  away
  wait_for "idle program" quiet
  # shellcheck disable=SC2046
  xdotool key $(keys_of P002) Tab 7 Return 1 Tab e n d Return
  wait_for "idle program" quiet
  xdotool key Tab Return Tab Tab Return
  WAIT_BOUND=60 wait_for "the editor closed" gone "^销售单$"
  wait_for "idle program" quiet
  stored=$(sql "select count(*) from Orders_d where O_ID = (select max(O_ID) from Orders)")
  [ "$stored" = 21 ] || fail "round $round stored $stored lines, not 21"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m=$(median "${cpus[@]}")
s=$(median "${servers[@]}")
echo "median: shown $(median "${waits[@]}") ms after the last key; program $m ms ($((m / 20)) ms a line), wineserver $s ms ($((s / 20)) ms a line)"
