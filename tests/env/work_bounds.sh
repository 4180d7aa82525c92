#!/usr/bin/env bash
# The tests' bounds follow the work of the processes they watch, not the
# wall clock (scripts/workclock.sh):
#  1. a wait for a program that works a third of a second for the state, on a
#     processor it shares with six busy loops, ends with the state, though
#     it takes several times its bound of two seconds;
#  2. a wait for a program that waits for nothing ends at its bound, and
#     one for a program that ends says so, with its exit code;
#  3. a test command in its slot, as starved, runs past its bound in wall
#     seconds and ends by itself; one that is stuck is ended at its bound,
#     saying so.
#   work_bounds.sh
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/tovani-work-bounds.XXXXXX)
loops=()
cleanup() {
  local p
  for p in "${loops[@]}" ${pid:-}; do kill "$p" >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
# A wait that fails ends the shell it runs in: each runs in a shell of its
# own, whose output is read.
waiting() {   # waiting SCRIPT: runs it after waits.sh in a shell of its own
  ( unset WINEPREFIX XVFB_PID
    pid=""
    fail() { echo "FAILED: $*"; exit 1; }
    source "$ROOT/app/tests/waits.sh"
    eval "$1" ) 2>&1
}
cpu=$(( $(nproc) - 1 ))
for i in 1 2 3 4 5 6; do
  taskset -c "$cpu" sh -c 'while :; do :; done' >/dev/null 2>&1 &
  loops+=($!)
done
# A third of a second of work on a processor of its own, then a file.
worker="i=0; while [ \$i -lt 100000 ]; do i=\$((i + 1)); done; touch '$work/done'"

# 1.
out=$(waiting "
  taskset -c $cpu bash -c \"\$worker; exec sleep 600\" >/dev/null 2>&1 &
  pid=\$!
  began=\$SECONDS
  done_() { [ -f '$work/done' ]; }
  WAIT_BOUND=2 wait_for 'the work done' done_
  echo \"took \$((SECONDS - began)) s\"
  kill \$pid")
echo "$out"
grep -q "waited .* s for the work done" <<<"$out" || fail "the wait for a starved program ended before its state"
took=$(sed -n 's/^took \([0-9]*\) s$/\1/p' <<<"$out")
[ "${took:-0}" -gt 2 ] || echo "(the program was not starved here: it took ${took:-?} s)"
rm -f "$work/done"

# 2.
out=$(waiting "
  sleep 600 >/dev/null 2>&1 &
  pid=\$!
  trap 'kill \$pid' EXIT
  never() { false; }
  WAIT_BOUND=2 wait_for 'a state that never comes' never")
echo "$out"
grep -q "FAILED: no a state that never comes within 2 s" <<<"$out" || fail "the wait for a program that waits for nothing did not end at its bound"
out=$(waiting "
  bash -c 'sleep 1; exit 3' >/dev/null 2>&1 &
  pid=\$!
  never() { false; }
  wait_for 'a state that never comes' never")
echo "$out"
grep -q "FAILED: the program ended with exit code 3 while waiting for a state that never comes" <<<"$out" ||
  fail "the wait did not say that the program ended, with its exit code"

# 3.
unset TOVANI_TEST_SLOTS
out=$(TOVANI_TEST_BOUND=3 taskset -c "$cpu" bash "$ROOT/scripts/testslot.sh" bash -c "$worker; echo 'the command ended by itself'" 2>&1)
echo "$out"
grep -q "the command ended by itself" <<<"$out" || fail "a starved command in its slot was ended before it was done"
out=$(TOVANI_TEST_BOUND=3 bash "$ROOT/scripts/testslot.sh" bash -c "echo 'the command began'; exec sleep 600" 2>&1)
echo "$out"
grep -q "testslot: the command used its bound of 3 s" <<<"$out" || fail "a stuck command in its slot was not ended at its bound"
grep -q "sleep 600" <<<"$out" || fail "the bound did not show the command's processes"
echo "the bounds follow the work of the processes watched"
