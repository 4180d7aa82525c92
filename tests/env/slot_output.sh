#!/usr/bin/env bash
# What a test prints reaches CTest while the test runs, and a process a test
# leaves behind does not keep CTest waiting. A small CTest project runs test
# commands through the test slot, as scripts/test.sh runs the tests:
#  1. a command that prints and then runs past its timeout: CTest shows
#     what it printed;
#  2. a test executable that prints a line and keeps running: the line is
#     in CTest's output while the test still runs;
#  3. a command that ends and leaves behind a process holding its output
#     (as Wine's services or desktop process, or a program copy, hold the
#     output of the test process that started them): CTest takes the test
#     as ended when the command ends.
#  4. a command that fails after Wine said it had no display driver: the
#     slot says that the failure is the Wine desktop's, not the test's, and
#     not that its display (which answers) is gone.
#   slot_output.sh TESTS   (the built env_tests.exe.so; WINEPREFIX set, as
#                           in a test slot)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
tests=$(realpath "${1:?usage: slot_output.sh TESTS}")
work=$(mktemp -d /tmp/tovani-slot-output.XXXXXX)
ctest_pid=""
cleanup() {
  [ -n "$ctest_pid" ] && kill "$ctest_pid" >/dev/null 2>&1
  [ -s "$work/left.pid" ] && kill "$(cat "$work/left.pid")" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- CTest's output:"
  cat "$work/ctest.out"
  exit 1
}
# Four slots, all this test's own display, prefix and wineserver.
mkdir -p "$work/slots" "$work/project"
for n in 0 1 2 3; do
  printf 'DISPLAY=%s\nWINEPREFIX=%s\nTMPDIR=%s\n' "${DISPLAY:-}" "$WINEPREFIX" "${TMPDIR:-/tmp}" >"$work/slots/$n.env"
done
slot="$ROOT/scripts/testslot.sh"
cat >"$work/project/CTestTestfile.cmake" <<EOF
add_test(prints_then_runs_past_its_timeout bash [=[$slot]=] bash -c [=[echo "printed before the timeout"; exec sleep 300]=])
set_tests_properties(prints_then_runs_past_its_timeout PROPERTIES TIMEOUT 15)
add_test(test_executable_prints_while_it_runs bash [=[$slot]=] wine [=[$tests]=]
         --gtest_also_run_disabled_tests --gtest_filter=Environment.DISABLED_PrintsThenRuns)
set_tests_properties(test_executable_prints_while_it_runs PROPERTIES TIMEOUT 600
                     ENVIRONMENT [=[TOVANI_RELEASE=Z:$work/release]=])
add_test(leaves_a_process_holding_its_output bash [=[$slot]=] bash -c [=[sleep 600 & echo \$! > '$work/left.pid'; echo "the command ended"]=])
set_tests_properties(leaves_a_process_holding_its_output PROPERTIES TIMEOUT 120)
add_test(fails_without_windows bash [=[$slot]=] bash -c [=[echo "0024:err:winediag:nodrv_CreateWindow Application tried to create a window, but no driver could be loaded."; exit 1]=])
set_tests_properties(fails_without_windows PROPERTIES TIMEOUT 300)
EOF
# -V: CTest shows each line of a test's output as it reads it.
(cd "$work/project" && TOVANI_TEST_SLOTS="$work/slots" exec ctest -V -j 4 --output-on-failure) >"$work/ctest.out" 2>&1 &
ctest_pid=$!
# 2. The test executable's line, while it waits to be released (a loaded
# machine may take a minute to start it).
began=$SECONDS
while [ $((SECONDS - began)) -lt 300 ]; do
  grep -q "a line the test printed while it runs" "$work/ctest.out" && break
  kill -0 "$ctest_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "a line the test printed while it runs" "$work/ctest.out" ||
  fail "the line a running test executable printed did not reach CTest while it ran"
echo "the running test executable's line reached CTest after $((SECONDS - began)) s"
touch "$work/release"
wait "$ctest_pid"
ctest_pid=""
echo "CTest ended after $((SECONDS - began)) s"
result() { grep -E "Test +#[0-9]+: $1 " "$work/ctest.out"; }
# 1.
grep -q "printed before the timeout" "$work/ctest.out" ||
  fail "what a command printed before its timeout ended it is not in CTest's output"
result prints_then_runs_past_its_timeout | grep -q 'Timeout' ||
  fail "the command that runs past its timeout was not ended by it: $(result prints_then_runs_past_its_timeout)"
result test_executable_prints_while_it_runs | grep -q 'Passed' ||
  fail "the test executable did not pass once released: $(result test_executable_prints_while_it_runs)"
# 3. Ended with the command, while the process it left still runs.
result leaves_a_process_holding_its_output | grep -q 'Passed' ||
  fail "a process the command left behind kept CTest waiting: $(result leaves_a_process_holding_its_output)"
kill -0 "$(cat "$work/left.pid" 2>/dev/null)" 2>/dev/null ||
  fail "the process the command left behind did not outlive it: the case shows nothing"
# 4.
grep -q "testslot: Wine made no window on the display .*the failures above are the Wine desktop's, not the test's" \
  "$work/ctest.out" || fail "the slot did not say that the failure without windows was the Wine desktop's"
grep -q "testslot: the display .* does not answer" "$work/ctest.out" &&
  fail "the slot said that its display, which answers, does not"
echo "a test's output reaches CTest while it runs, and ends with the test"
