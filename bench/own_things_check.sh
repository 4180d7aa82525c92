#!/usr/bin/env bash
# The benchmarks that run beside other runs on a shared machine keep to
# their own:
#  1. memocontrol_bench, whose GTK anchor cannot start, leaves nothing of
#     the texts it wrote for it in the temporary folder (13 MB a run);
#  2. the processes the benchmark scripts measure (prefix_pids of
#     x_program.sh: typing_requests.sh's and order_burst_time.sh's notepad)
#     are those of their own Wine prefix, not a program of the same name
#     that another run started earlier in its own.
#   own_things_check.sh BENCH   (the built memocontrol_bench.exe.so; WINEPREFIX
#                                and DISPLAY set, as in a test slot)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:?usage: own_things_check.sh BENCH}
source "$ROOT/app/tests/x_program.sh" bench-own-things
export WINEDEBUG=-all

# 1. The smallest of its runs, with an anchor that is not there.
TOVANI_GTK_ANCHOR=$folder/no-such-anchor wine "$bench" --benchmark_filter='^BM_MemoControl/bytes:1024/wrap:1' \
  >"$folder/output/bench.log" 2>&1 &
run=$!
wait "$run"
status=$?
grep -q "cannot start the GTK anchor" "$folder/output/bench.log" ||
  fail "the benchmark did not say that its anchor could not start (exit status $status)"
left=$(ls /tmp/memocontrol_*_"$run".txt 2>/dev/null)
rm -f /tmp/memocontrol_*_"$run".txt
[ -z "$left" ] || fail "the benchmark left its texts in the temporary folder: $left"
echo "a benchmark whose anchor cannot start leaves nothing in the temporary folder"

# 2. A notepad of another prefix started first, then one of this prefix.
( export WINEPREFIX=$folder/another-prefix; exec -a notepad.exe sleep 600 ) &
pids+=($!)
( exec -a notepad.exe sleep 600 ) &
ours=$!
pids+=("$ours")
found=$(prefix_pids 'notepad\.exe' | tr '\n' ' ')
[ "$found" = "$ours " ] || fail "the notepad of this prefix is $ours, but the scripts would measure '${found% }'"
echo "the benchmark scripts measure the processes of their own prefix"
