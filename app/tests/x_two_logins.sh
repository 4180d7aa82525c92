#!/usr/bin/env bash
# Two copies of the program started at the same moment on a bare X display
# without a window manager (the program's windows managed as under
# scripts/run.sh): the login on top of the screen takes the keys typed:
# Return 3627 Return logs in with it, and a main window comes up, maximised.
# The other login stays in sight over that main window (it was hidden under
# it), and can be used: a click on it brings it up with the keyboard, and
# Return 3627 Return logs in with it.
#   x_two_logins.sh PROGRAM [TRIES]   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_two_logins.sh PROGRAM [TRIES]}
tries=${2:-2}
source "$ROOT/app/tests/x_program.sh" x-two-logins
cp "$program" "$folder/program.exe.so"

logins() { xdotool search --onlyvisible --name "用户登录" 2>/dev/null | wc -l; }
two_logins() { [ "$(logins)" -eq 2 ]; }
# Both copies idle (see quiet).
both_quiet() { pid=${pids[0]} quiet && pid=${pids[1]} quiet; }
# A window's place and size, as X has it: sets PREFIX_X, _Y, _WIDTH, _HEIGHT.
geometry() {   # geometry WINDOW PREFIX
  eval "$(xdotool getwindowgeometry --shell "$1" | sed -n "s/^\(X\|Y\|WIDTH\|HEIGHT\)=/${2}_\1=/p")"
}
# The top-level windows on the screen from the top down.
stacking() { xwininfo -root -children | awk '/^ +0x/ {print $1}'; }
# WINDOW holds the keyboard and lies above every other window on the screen
# whose place it shares (over the main window OVER).
brought_up() {   # brought_up WINDOW OVER
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] || return 1
  local w
  for w in $(stacking); do
    w=$(printf '%d' "$w")
    [ "$w" = "$1" ] && return 0
    [ "$w" = "$2" ] && return 1
  done
  return 1
}
for try in $(seq "$tries"); do
  xdotool mousemove 5 5
  pids=()
  for copy in 1 2; do
    ( cd "$folder" && exec wine "$folder/program.exe.so" >"$(program_log "try-$try-copy-$copy")" 2>&1 ) &
    pids+=($!)
  done
  wait_for "two login dialogs at try $try" two_logins
  wait_for "both copies idle" both_quiet
  # The login a user sees: the upper of the two (xwininfo lists the root
  # window's children from the top down).
  top=$(xwininfo -root -children | grep -F '"用户登录"' | head -n 1 | awk '{print $1}')
  xdotool key Return
  xdotool type 3627
  xdotool key Return
  wait_for "a main window after the login typed at try $try (focus: $(xdotool getwindowfocus 2>&1))" shown "Tovani订单管理软件 - "
  wait_for "the login that took the keys to go" eval '[ "$(logins)" -le 1 ]'
  xwininfo -id "$top" 2>/dev/null | grep -q IsViewable && fail "the keys went to the login under the one on top (focus: $(xdotool getwindowfocus))"
  main=$(visible "Tovani订单管理软件 - ")
  pid=$(xdotool getwindowpid "$main")
  wait_for "the main window laid out and idle" settled "$main"
  # The other login lies over the maximised main window, in sight.
  wait_for "the other login on the screen" found other "用户登录"
  pid=$(xdotool getwindowpid "$other")
  in_sight() {
    local w
    xwininfo -id "$other" 2>/dev/null | grep -q IsViewable || { SEEN="the other login is not on the screen"; return 1; }
    for w in $(stacking); do
      w=$(printf '%d' "$w")
      [ "$w" = "$other" ] && return 0
      [ "$w" = "$main" ] && { SEEN="the main window lies over the other login"; return 1; }
    done
    SEEN="neither window is on the screen"
    return 1
  }
  WAIT_BOUND=30 wait_for "the other login in sight over the main window at try $try" in_sight
  wait_for "the other login idle" quiet
  geometry "$other" L
  # A click on it, along its top edge (no control there), brings it up
  # with the keyboard.
  xdotool mousemove $((L_X + L_WIDTH / 2)) $((L_Y + 6))
  xdotool click 1
  wait_for "the other login brought up with the keyboard by a click on it at try $try" brought_up "$other" "$main"
  xdotool key Return
  xdotool type 3627
  xdotool key Return
  mains_shown() { [ "$(xdotool search --onlyvisible --name "Tovani订单管理软件 - " 2>/dev/null | wc -l)" -ge 2 ]; }
  wait_for "a second main window after the other login at try $try" mains_shown
  pid=""
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  wait_for "the copies' windows to go" eval '[ -z "$(visible "Tovani订单管理软件")" ] && [ "$(logins)" -eq 0 ]'
done
echo "the login on top takes the keys when two copies start at once, and the other stays in sight and is brought up by a click"
exit 0
