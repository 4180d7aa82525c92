#!/usr/bin/env bash
# A program test process that dies (here killed outright, as a crash that
# Wine cannot handle ends it) takes the program it started with it: a
# program left running would take the clicks and the focus meant for the
# next test's program.
#   crashed_test_ends_program.sh TESTS   (the built app_tests.exe.so;
#                                         WINEPREFIX and DISPLAY set)
set -uo pipefail
tests=$(realpath "${1:?usage: crashed_test_ends_program.sh TESTS}")
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=;mshtml='
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
test_pid="" program=""
cleanup() {
  [ -n "$test_pid" ] && kill -9 "$test_pid" >/dev/null 2>&1
  [ -n "$program" ] && kill -9 "$program" >/dev/null 2>&1
}
trap cleanup EXIT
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
wine "$tests" --gtest_filter=Program.MainWindowUnderAModalWindowIsNotClosed >/dev/null 2>&1 &
disown
# The program's process (started from a fresh folder of the test's), up to
# a minute on a loaded machine.
for _ in $(seq 600); do
  program=$(in_prefix 'tovani-app-.*tovani\.exe\.so')
  [ -n "$program" ] && break
  sleep 0.1
done
[ -n "$program" ] || { echo "FAIL: the test started no program"; exit 1; }
# Killed once the program is up and the test drives it (资料设置 shows).
for _ in $(seq 600); do
  xwininfo -root -tree 2>/dev/null | grep -qF '"资料设置"' && break
  sleep 0.1
done
xwininfo -root -tree 2>/dev/null | grep -qF '"资料设置"' || { echo "FAIL: the test did not get as far as 资料设置"; exit 1; }
test_pid=$(in_prefix "$(basename "$tests") --gtest_filter=Program.MainWindowUnderAModalWindowIsNotClosed")
[ -n "$test_pid" ] || { echo "FAIL: the test process ended before it could be killed"; exit 1; }
kill -KILL "$test_pid"
test_pid=""
for _ in $(seq 200); do
  if ! kill -0 "$program" 2>/dev/null; then
    program=""
    echo "the program ended with its test process"
    exit 0
  fi
  sleep 0.1
done
echo "FAIL: the program still runs 20 s after its test process was killed"
exit 1
