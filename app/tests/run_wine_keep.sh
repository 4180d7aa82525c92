#!/usr/bin/env bash
# The run command keeps Wine up WINE_KEEP seconds after the program ends, as
# the README says, also after its first run, which makes the Wine prefix.
#   run_wine_keep.sh BUILD_DIR   (a build folder with the program built)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: run_wine_keep.sh BUILD_DIR}
source "$ROOT/scripts/xvfb.sh"
work=$(mktemp -d /tmp/tovani-run-keep.XXXXXX)
# Not there yet: the run makes it.
prefix="$work/prefix"
runpid=""
cleanup() {
  [ -n "$runpid" ] && kill "$runpid" >/dev/null 2>&1
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  local p
  for p in "${XVFB_PIDS[@]}"; do kill "$p" >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  cat "$work/run.log" 2>/dev/null
  exit 1
}
# The user's display: a bare one.
new_xvfb || fail "no Xvfb"
export DISPLAY=$NEW_DISPLAY
WINEPREFIX="$prefix" WINE_KEEP=120 BUILD_DIR="$build" PROGRAM_DIR="$work/program" \
  bash "$ROOT/scripts/run.sh" >"$work/run.log" 2>&1 &
runpid=$!
# The login dialog, answered from the keyboard: 退出 ends the program.
# (The waits watch the run, what it started, and the prefix's wineserver.)
export WINEPREFIX=$prefix
source "$ROOT/app/tests/waits.sh"
pid=$runpid
login_has_keyboard() {
  local dialog
  dialog=$(xdotool search --onlyvisible --name "用户登录" 2>/dev/null | head -n 1)
  [ -n "$dialog" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]
}
# (A new prefix on a loaded machine takes minutes.)
WAIT_BOUND=600 wait_for "the login dialog with the keyboard" login_has_keyboard
xdotool key Tab Tab Tab space
# (The run command's end is the state waited for.)
pid=""
run_ended() { ! kill -0 "$runpid" 2>/dev/null; }
wait_for "the run command to end with 退出" run_ended
runpid=""
# Wine is still up ten seconds later (a wineserver of its own would have
# ended within a few seconds of the program).
WINEPREFIX="$prefix" timeout 10 wineserver -w && fail "no wineserver is left after the first run"
echo "Wine stays up after the first run"
