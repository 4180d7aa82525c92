#!/usr/bin/env bash
# What the run command (scripts/run.sh) says to its user is said in Chinese:
#  - started on a display other than the one where Wine of its prefix runs
#    (a copy of the program open there), it refuses, naming both displays
#    and what to do, and ends with 1;
#  - started without a display while Wine of its prefix runs, it says where
#    the program shows; and when the build fails it says that the program
#    was not built and does not start it, ending with 1 after the build's
#    own output.
# Every line the run command and the scripts it calls print is Chinese
# (the build tool's own lines aside).
#   run_words.sh   (WINEPREFIX set: a prefix the test command made, copied)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
source "$ROOT/scripts/xvfb.sh"
source "$ROOT/scripts/prefixcopy.sh"
source "$ROOT/scripts/wineprograms.sh"
work=$(mktemp -d /tmp/tovani-run-words.XXXXXX)
prefix=$work/prefix
desktop=""
cleanup() {
  [ -n "$desktop" ] && kill "$desktop" >/dev/null 2>&1
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
  WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1
  local p
  for p in "${XVFB_PIDS[@]}"; do kill "$p" >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  local f
  for f in "$work"/run*.log; do
    [ -f "$f" ] && { echo "--- $(basename "$f"):"; cat "$f"; }
  done
  exit 1
}
[ -n "${WINEPREFIX:-}" ] || fail "no WINEPREFIX to copy"
copy_prefix_linked "$WINEPREFIX" "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all
new_xvfb || fail "no Xvfb"
wine_display=$NEW_DISPLAY
new_xvfb || fail "no Xvfb"
other_display=$NEW_DISPLAY
# Wine of the prefix runs on one display: its desktop process there.
DISPLAY=$wine_display wine explorer.exe /desktop >/dev/null 2>&1 &
desktop=$!
source "$ROOT/app/tests/waits.sh"
WATCH=$desktop
wine_shows_on() { [ "$(wine_desktop_display "$prefix")" = "$wine_display" ]; }
wait_for "the prefix's desktop process on $wine_display" wine_shows_on
# A build folder whose build fails (the packages counted as installed).
build=$work/build
mkdir -p "$build"
touch "$build/.setup-done"
printf 'rule fail\n  command = false\nbuild tovani: fail\n' >"$build/build.ninja"
run() {   # run LOG [ENV...]: the run command, with what it printed in LOG
  local log=$1
  shift
  env "$@" WINE_KEEP=5 BUILD_DIR="$build" PROGRAM_DIR="$work/program" \
    bash "$ROOT/scripts/run.sh" >"$work/$log" 2>&1 </dev/null
}
# Every line is Chinese but the build tool's (ninja's progress, its FAILED
# line, the command that failed, its closing line).
all_chinese() {   # all_chinese LOG
  local line
  while IFS= read -r line; do
    case "$line" in "FAILED: "* | "ninja: "* | "["*"] "* | false | "") continue ;; esac
    printf '%s' "$line" | LC_ALL=C.UTF-8 grep -qP '\p{Han}' || fail "the run command said a line that is not Chinese in $1: '$line'"
  done <"$work/$1"
}

run run1.log DISPLAY="$other_display"
rc=$?
[ "$rc" = 1 ] || fail "the run on another display ended with $rc, not 1"
grep -q "程序不能在显示 $other_display 上启动" "$work/run1.log" ||
  fail "the run on another display did not refuse in Chinese, naming the display"
grep -q "DISPLAY=$wine_display" "$work/run1.log" || fail "the refusal does not say to start on $wine_display"
all_chinese run1.log

run run2.log DISPLAY=
rc=$?
[ "$rc" = 1 ] || fail "the run whose build failed ended with $rc, not 1"
grep -q "没有设置 DISPLAY：程序显示在显示 $wine_display 上" "$work/run2.log" ||
  fail "the run without a display did not say in Chinese where the program shows"
[ "$(tail -n 1 "$work/run2.log")" != "" ] && tail -n 1 "$work/run2.log" | grep -q "程序没有构建成功" ||
  fail "the run whose build failed did not say so in Chinese after the build's output"
[ -e "$work/program/tovani.exe.so" ] && fail "the run whose build failed put a program file in the program's folder"
all_chinese run2.log
echo "the run command says its refusals and notes in Chinese"
exit 0
