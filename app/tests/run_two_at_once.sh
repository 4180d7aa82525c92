#!/usr/bin/env bash
# Two copies started at the same moment by the run command (README), on a
# bare display, with a Wine prefix that is not there yet: both make it and
# show their login, and the login on top takes the keys typed: Return 3627
# Return logs in with it. (Both set up the prefix at once, and one of them
# ended with an error before its program started.)
# Then the run command started again while they are open, after an update
# (a new build, fonts of the prefix to renew), and once more without a
# display, ended from outside: the open copies go on with their windows and
# what was typed in them; the new build starts beside them, and the run
# says so; the run without a display shows its copy where Wine of the
# prefix runs, and says so. (The font renewal ended the prefix's
# wineserver, the program file was written over, and the run on a display
# of its own ended the prefix's wineserver when it ended: the open copies
# ended. A copy on a display of its own beside the prefix's desktop
# process on another display was ended by Wine's X errors.) The fonts are
# renewed at the next start with no copy running.
#   run_two_at_once.sh BUILD_DIR   (a build folder with the program built)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: run_two_at_once.sh BUILD_DIR}
source "$ROOT/scripts/xvfb.sh"
work=$(mktemp -d /tmp/tovani-run-two.XXXXXX)
prefix="$work/prefix"
runs=()
cleanup() {
  local p
  # (Each run in a process group of its own, ended with all it started.)
  for p in "${runs[@]}"; do kill -- "-$p" >/dev/null 2>&1; kill "$p" >/dev/null 2>&1; done
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1
  for p in "${XVFB_PIDS[@]}"; do kill "$p" >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  # What the runs printed, and their programs and Wine with them.
  tail -n 100 "$work"/run*.log 2>/dev/null
  exit 1
}
new_xvfb || fail "no Xvfb"
start_run() {   # start_run N
  WINEPREFIX="$prefix" WINE_KEEP=30 BUILD_DIR="$build" PROGRAM_DIR="$work/program" \
    setsid bash "$ROOT/scripts/run.sh" >"$work/run$1.log" 2>&1 &
  runs+=($!)
  # (Ended by the test without a word from the shell.)
  disown
}
export DISPLAY=$NEW_DISPLAY
# The waits watch the runs, what they started and the prefix's wineserver.
export WINEPREFIX=$prefix
source "$ROOT/app/tests/waits.sh"
WATCH=""
xdotool mousemove 5 5
for copy in 1 2; do
  start_run "$copy"
  WATCH+=" ${runs[-1]}"
done
logins() { xdotool search --onlyvisible --name "用户登录" 2>/dev/null; }
# Both logins on the screen, the upper one with the keyboard (a new prefix
# on a loaded machine takes minutes).
top=""
two_logins_top_with_keys() {
  local p
  for p in "${runs[@]}"; do kill -0 "$p" 2>/dev/null || fail "a run command ended without showing the program"; done
  SEEN="logins: $(logins | xargs), focus: $(xdotool getwindowfocus 2>&1)"
  top=""
  [ "$(logins | wc -l)" -eq 2 ] || return 1
  # (xwininfo lists the root window's children from the top down.)
  top=$(printf '%d' "$(xwininfo -root -children | grep -F '"用户登录"' | head -n 1 | awk '{print $1}')")
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$top" ]
}
WAIT_BOUND=300 wait_for "two logins with the upper one holding the keyboard" two_logins_top_with_keys
xdotool key Return
xdotool type 3627
xdotool key Return
# (The main window is named so once its navigation window is in it.)
main_shown() {
  xdotool search --onlyvisible --name "Tovani订单管理软件 - " >/dev/null 2>&1 && return 0
  local focus
  focus=$(xdotool getwindowfocus 2>&1)
  SEEN="the keys typed reached no login, or its main window did not come (focus: $focus '$(xdotool getwindowname "$focus" 2>&1)'; windows from the top: $(xwininfo -root -children | grep -F '"' | head -n 8 | awk '{$2=$2; print}' | tr '\n' ';'))"
  return 1
}
wait_for "the main window of the copy logged in" main_shown
# The login that took the keys leaves the screen (a moment after the main
# window comes up); then the one left must be the other.
one_login() { [ "$(logins | wc -l)" -le 1 ]; }
wait_for "the login that took the keys to leave the screen" one_login
xwininfo -id "$top" 2>/dev/null | grep -q IsViewable &&
  fail "the keys went to the login under the one on top ($top; now from the top: $(xwininfo -root -children | grep -F '"用户登录"' | awk '{print $1}' | xargs))"
echo "two copies started at once by the run command take the keys typed"

source "$ROOT/scripts/wineprograms.sh"
# The two copies (each run became its program) and their windows: the main
# window of the one logged in, the login of the other.
main=$(xdotool search --onlyvisible --name "Tovani订单管理软件 - " | head -n 1)
copies=$(xdotool getwindowpid "$main" 2>/dev/null)
other=""
for w in $(logins); do
  p=$(xdotool getwindowpid "$w" 2>/dev/null)
  [ -n "$p" ] && [ "$p" != "$copies" ] && other=$w && copies="$copies $p" && break
done
[ -n "$main" ] && [ -n "$other" ] || fail "not the main window of one copy and the login of the other on the screen"
open_copies() {   # both copies running, their windows on the screen
  local p w
  for p in $copies; do kill -0 "$p" 2>/dev/null || fail "a copy that was open ended ($1)"; done
  for w in "$main" "$other"; do
    xwininfo -id "$w" 2>/dev/null | grep -q IsViewable || fail "a window of an open copy left the screen ($1)"
  done
}
fonts="$prefix/drive_c/windows/Fonts"
printf 'an older build' >>"$work/program/tovani.exe.so"
printf 'x' >>"$fonts/marlett.ttf"
touch -d '2000-01-01' "$fonts/tovani-song.ttf"
start_run 3
WATCH+=" ${runs[-1]}"
new_login() {
  local w p
  open_copies "while the new build started"
  for w in $(logins); do
    p=$(xdotool getwindowpid "$w" 2>/dev/null)
    [ -n "$p" ] || continue
    case " $copies " in *" $p "*) ;; *) return 0 ;; esac
  done
  return 1
}
wait_for "the new build's login beside the open copies" new_login
open_copies "after the new build started"
grep -q "程序的一个副本正在从 $work/program 运行" "$work/run3.log" || fail "the run did not say that the new build starts beside a running copy"
grep -q "它的字体等到没有程序运行时的下一次启动再更新" "$work/run3.log" || fail "the run did not say that the fonts wait"
cmp -s "$build/app/tovani.exe.so" "$work/program/tovani.exe.so" || fail "the new build is not the program's file"
# A start without a display shows the program where Wine of the prefix
# runs: here, beside the open copies; ended from outside, it ends its own
# copy only.
DISPLAY= start_run 4
WATCH+=" ${runs[-1]}"
four_copies() {
  kill -0 "${runs[3]}" 2>/dev/null || fail "the run without a display ended by itself"
  [ "$(wine_programs_using "$work/program/tovani.exe.so" | wc -l)" -ge 4 ] && [ "$(logins | wc -l)" -ge 3 ]
}
wait_for "the copy of the run without a display, on the display where Wine runs" four_copies
grep -q "没有设置 DISPLAY：程序显示在显示 $DISPLAY 上" "$work/run4.log" ||
  fail "the run without a display did not say where its copy shows"
kill -TERM "${runs[3]}"
wait_for "the run without a display to end" eval '! kill -0 "${runs[3]}" 2>/dev/null'
open_copies "after the run without a display ended"
# With no copy left, the next start renews the fonts.
kill -9 $(wine_programs "$prefix") >/dev/null 2>&1
wait_for "the copies to end" eval '[ -z "$(wine_programs "$prefix")" ]'
bash "$ROOT/scripts/wineprefix.sh" "$prefix" >"$work/prefix.log" 2>&1 ||
  fail "the prefix's set-up failed: $(cat "$work/prefix.log")"
cmp -s /usr/share/wine/fonts/marlett.ttf "$fonts/marlett.ttf" || fail "Marlett was not renewed once no copy ran"
[ "$fonts/tovani-song.ttf" -nt "$ROOT/scripts/printfont.py" ] || fail "the CJK font was not renewed once no copy ran"
echo "a later start leaves the open copies running and starts the new build beside them"
exit 0
