#!/usr/bin/env bash
# Every executable of the project ends with the status it means, read by
# the process that started it (CTest, the test slot, a script): never a
# signal's status or Wine's word of a fault while it ends, which failed a
# run that passed (139, 5, 137) or hid a failure (0).
#
# Each runs with the C library's exit made to take a second
# (platform/testsupport/SlowExit.c, preloaded), as a machine loaded on every processor stretches what runs
# there: Wine's server kills a process about half a second after it was
# told the process's last thread had ended, so one that leaves anything
# for that exit ends with 137 here on any machine. Some ends are read by a
# parent under Wine as well (cmd, as a test that starts a process does),
# which has the status from Wine's server: a process that ended without
# telling the server (the C library's _exit alone) reads as 0 there.
#  - A test executable ends with its tests' result: 0 when they passed, 1
#    when one failed. The tests run show and hide a form as a dialog is
#    (the program's units and the hide watching in use), once passing and
#    once failing on purpose.
#  - Every other executable in the build folder, each ended by the quickest
#    way it has, ends with that way's status. (The program itself is ended
#    by a user's ways in app_x_exit_status, with the same slow exit.)
#   exit_status.sh BUILD SLOW_EXIT   (the build folder and the built
#                                     slow_exit.so; WINEPREFIX and DISPLAY set)
set -uo pipefail
build=${1:?usage: exit_status.sh BUILD SLOW_EXIT}
slow_exit=${2:?usage: exit_status.sh BUILD SLOW_EXIT}
failed=0
checked=0

# run_ended EXPECTED EXECUTABLE ARGS...: runs it with the slow exit and
# compares its exit status.
run_ended() {
  local expect=$1
  shift
  compare "$expect" "$*" env LD_PRELOAD="$slow_exit" wine "$@"
}
# through_wine EXPECTED EXECUTABLE ARGS...: the same, its status read by a
# parent under Wine (cmd passes on the status of the command it ran).
through_wine() {
  local expect=$1 exe
  shift
  exe="Z:${1//\//\\}"
  shift
  compare "$expect" "(through Wine) $exe $*" wine cmd /c "$exe $*"
}
compare() {   # compare EXPECTED WHAT COMMAND...
  local expect=$1 what=$2 log status out
  shift 2
  # (Into a file: a Wine process the run starts, the desktop's, may keep
  # a pipe open long after the executable ended.)
  log=$(mktemp)
  "$@" >"$log" 2>&1
  status=$?
  out=$(tail -n 40 "$log")
  rm -f "$log"
  checked=$((checked + 1))
  if [ "$status" != "$expect" ]; then
    echo "$what: expected exit status $expect, got $status; what it printed (the end):"
    echo "$out"
    failed=1
  fi
}

tests=$build/platform/vcl/vcl_tests.exe.so
[ -f "$tests" ] || { echo "FAIL: no $tests"; exit 1; }
for expect in 0 1; do
  if [ "$expect" = 1 ]; then export TOVANI_TEST_FAIL_ON_PURPOSE=1; else unset TOVANI_TEST_FAIL_ON_PURPOSE; fi
  run_ended "$expect" "$tests" --gtest_also_run_disabled_tests --gtest_filter=ProcessEnd.DISABLED_ShowsAndHidesAFormThenEnds
  through_wine "$expect" "$tests" --gtest_also_run_disabled_tests --gtest_filter=ProcessEnd.DISABLED_ShowsAndHidesAFormThenEnds
done
unset TOVANI_TEST_FAIL_ON_PURPOSE

# The executables the build folder's build makes (one left there by an
# older build of another tree is not one of them).
built_executables() {
  if [ -f "$build/build.ninja" ]; then
    # (An executable linked by wineg++ is the target NAME.exe, beside it
    # NAME.exe.so; one made by a command of its own is NAME.exe.so.)
    ninja -C "$build" -t targets all | sed -n 's/^\([^/][^:]*\.exe\)\(\.so\)\{0,1\}: .*/\1.so/p' | sort -u |
      while IFS= read -r exe; do if [ -f "$build/$exe" ]; then echo "$build/$exe"; fi; done
  else
    find "$build" -name '*.exe.so' -not -path '*/wineprefix*' -not -path '*/test-slots/*'
  fi
}

# Every executable Wine runs that the build made (NAME.exe.so), by its
# quickest end. One the test does not know fails it: a new executable is
# given its way here.
while IFS= read -r exe; do
  name=$(basename "$exe" .exe.so)
  case "$name" in
    *_tests) run_ended 0 "$exe" --gtest_filter=ProcessEnd.NoSuchTest ;;
    *_bench) run_ended 0 "$exe" --benchmark_filter=^NoSuchBenchmark$ ;;
    reportengine_print_once | turn_holder)   # its usage
      run_ended 2 "$exe"
      through_wine 2 "$exe" ;;
    script_runner) run_ended 0 "$exe" show 1 ;;
    window_layout)   # no window of that X window
      run_ended 1 "$exe" 0
      through_wine 1 "$exe" 0 ;;
    tovani) ;;         # the program: app_x_exit_status
    slot_desktop) ;;   # stays until the slot's wineserver ends
    *)
      echo "no way known to end $exe: give it one here"
      failed=1 ;;
  esac
done < <(built_executables | sort)

echo "$checked ends read"
[ "$failed" = 0 ] || { echo "FAIL: an executable did not end with the status it means"; exit 1; }
echo "every executable ends with the status it means"
