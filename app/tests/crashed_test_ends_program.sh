#!/usr/bin/env bash
# A program test process that dies (here killed outright, as a crash that
# Wine cannot handle ends it) takes the program it started with it: a
# program left running would take the clicks and the focus meant for the
# next test's program.
#   crashed_test_ends_program.sh TESTS   (the built app_tests.exe.so;
#                                         WINEPREFIX and DISPLAY set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
tests=$(realpath "${1:?usage: crashed_test_ends_program.sh TESTS}")
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=;mshtml='
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
test_pid="" program=""
output=$(mktemp /tmp/tovani-crashed-test.XXXXXX)
cleanup() {
  [ -n "$test_pid" ] && kill -9 "$test_pid" >/dev/null 2>&1
  [ -n "$program" ] && kill -9 "$program" >/dev/null 2>&1
  rm -f "$output"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- what the test process printed:"
  tail -n 200 "$output"
  exit 1
}
source "$ROOT/app/tests/waits.sh"
# A process of this test's Wine prefix (test runs side by side use others)
# whose command matches, other than those running before the test started
# (a program another test left behind in this prefix is not this test's).
in_prefix() {   # in_prefix PATTERN
  local p
  for p in $(pgrep -f -- "$1"); do
    case " $earlier " in *" $p "*) continue ;; esac
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && { echo "$p"; return 0; }
  done
  return 1
}
earlier=$(pgrep -d ' ' -f -- 'tovani\.exe\.so|app_tests\.exe\.so')
cd "$(dirname "$tests")"
wine "$tests" --gtest_filter=Program.MainWindowUnderAModalWindowIsNotClosed >"$output" 2>&1 &
disown
# The program's process (started from a fresh folder of the test's).
started() { program=$(in_prefix 'tovani-app-.*tovani\.exe\.so'); }
wait_for "the program the test started" started
# Killed once the program is up and the test drives it: its login or its
# main window shows. (A window of the program's stays there from the login
# to the test's end, where 资料设置, which the test opens and closes at once,
# came and went between two looks on a loaded machine.) The test process is
# stopped first: the program it started cannot be ended by the test itself
# between the look and the kill.
pid=$program
program_window() { xwininfo -root -tree 2>/dev/null | grep -qE '"(用户登录|Tovani订单管理软件[^"]*|资料设置)"'; }
wait_for "the program's window" program_window
test_pid=$(in_prefix "$(basename "$tests") --gtest_filter=Program.MainWindowUnderAModalWindowIsNotClosed")
[ -n "$test_pid" ] || fail "the test process ended before it could be killed"
kill -STOP "$test_pid"
kill -0 "$program" 2>/dev/null || fail "the program ended before its test process was killed"
kill -KILL "$test_pid"
test_pid=""
# (The program's end is the state waited for.)
pid=""
program_ended() { ! kill -0 "$program" 2>/dev/null; }
wait_for "the program to end with its test process" program_ended
program=""
echo "the program ended with its test process"
