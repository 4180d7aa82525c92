#!/usr/bin/env bash
# A test executable ends with its tests' result as its exit status, read
# by the process that started it (CTest, the test slot): 0 when they
# passed, 1 when one failed; never a signal's status or Wine's word of a
# fault while it ends, which failed a run that passed (139, 5) or hid a
# failure (0). The tests run show and hide a form as a dialog is (the
# program's units and the hide watching in use), once passing and once
# failing on purpose.
#   exit_status.sh TESTS   (the built vcl_tests.exe.so; WINEPREFIX and DISPLAY set)
set -uo pipefail
tests=${1:?usage: exit_status.sh TESTS}
failed=0
for expect in 0 1; do
  if [ "$expect" = 1 ]; then export TOVANI_TEST_FAIL_ON_PURPOSE=1; else unset TOVANI_TEST_FAIL_ON_PURPOSE; fi
  # (Into a file: a Wine process the run starts, the desktop's, may keep
  # a pipe open long after the tests ended.)
  log=$(mktemp)
  wine "$tests" --gtest_also_run_disabled_tests --gtest_filter=ProcessEnd.DISABLED_ShowsAndHidesAFormThenEnds >"$log" 2>&1
  status=$?
  out=$(cat "$log")
  rm -f "$log"
  echo "expected exit status $expect, got $status"
  if [ "$status" != "$expect" ]; then
    echo "--- what it printed:"
    echo "$out"
    failed=1
  fi
done
[ "$failed" = 0 ] || { echo "FAIL: a test executable did not end with its tests' result"; exit 1; }
echo "a test executable ends with its tests' result"
