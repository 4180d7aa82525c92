#!/usr/bin/env bash
# Two copies started at the same moment by the run command (README), on a
# bare display, with a Wine prefix that is not there yet: both make it and
# show their login, and the login on top takes the keys typed: Return 3627
# Return logs in with it. (Both set up the prefix at once, and one of them
# ended with an error before its program started.)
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
  for p in "${runs[@]}"; do kill -- "-$p" >/dev/null 2>&1; done
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1
  for p in "${XVFB_PIDS[@]}"; do kill "$p" >/dev/null 2>&1; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  tail -n 5 "$work"/run*.log 2>/dev/null
  exit 1
}
new_xvfb || fail "no Xvfb"
export DISPLAY=$NEW_DISPLAY
xdotool mousemove 5 5
for copy in 1 2; do
  WINEPREFIX="$prefix" WINE_KEEP=30 BUILD_DIR="$build" PROGRAM_DIR="$work/program" \
    setsid bash "$ROOT/scripts/run.sh" >"$work/run$copy.log" 2>&1 &
  runs+=($!)
done
logins() { xdotool search --onlyvisible --name "用户登录" 2>/dev/null; }
# Both logins on the screen, the upper one with the keyboard (a new prefix
# on a loaded machine takes minutes).
top=""
for i in $(seq 3000); do
  for p in "${runs[@]}"; do kill -0 "$p" 2>/dev/null || fail "a run command ended without showing the program"; done
  if [ "$(logins | wc -l)" -eq 2 ]; then
    # (xwininfo lists the root window's children from the top down.)
    top=$(printf '%d' "$(xwininfo -root -children | grep -F '"用户登录"' | head -n 1 | awk '{print $1}')")
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$top" ] && break
  fi
  top=""
  sleep 0.1
done
[ -n "$top" ] || fail "not two logins with the upper one holding the keyboard (logins: $(logins | xargs), focus: $(xdotool getwindowfocus 2>&1))"
xdotool key Return
xdotool type 3627
xdotool key Return
for i in $(seq 600); do
  xdotool search --onlyvisible --name "Tovani订单管理软件 - " >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool search --onlyvisible --name "Tovani订单管理软件 - " >/dev/null 2>&1 ||
  fail "the keys typed reached no login (focus: $(xdotool getwindowfocus 2>&1))"
# The login that took the keys leaves the screen (a moment after the main
# window comes up); then the one left must be the other.
for i in $(seq 600); do
  [ "$(logins | wc -l)" -le 1 ] && break
  sleep 0.1
done
xwininfo -id "$top" 2>/dev/null | grep -q IsViewable &&
  fail "the keys went to the login under the one on top ($top; now from the top: $(xwininfo -root -children | grep -F '"用户登录"' | awk '{print $1}' | xargs))"
echo "two copies started at once by the run command take the keys typed"
exit 0
