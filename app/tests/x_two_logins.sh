#!/usr/bin/env bash
# Two copies of the program started at the same moment on a bare X display
# without a window manager (the program's windows managed as under
# scripts/run.sh): the login on top of the screen takes the keys typed:
# Return 3627 Return logs in with it, and a main window comes up. The other
# login can be brought up and used: lying partly beside that main window
# (restored when it fills the screen), a click on the part in sight brings
# it up with the keyboard, and Return 3627 Return logs in with it.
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
  # Maximised, it fills the screen, over the other login: it is restored.
  geometry "$main" M
  screen=$(xdpyinfo | awk '/dimensions:/ {print $2}')
  if [ "${M_WIDTH}x${M_HEIGHT}" = "$screen" ]; then
    restored() { geometry "$main" M; [ "${M_WIDTH}x${M_HEIGHT}" != "$screen" ]; }
    system_menu r
    wait_for "the main window restored" restored
    wait_for "the main window restored and idle" settled "$main"
    geometry "$main" M
  fi
  # The other login is placed with its right half beside the main window,
  # whatever size of screen Wine laid the windows out for (centred on
  # 1280×1024 it lies wholly under the restored window; on a laptop's
  # 1366×768 its edge shows).
  other=$(visible "用户登录")
  [ -n "$other" ] || fail "the other login is not on the screen"
  pid=$(xdotool getwindowpid "$other")
  geometry "$other" L
  x=$((M_X + M_WIDTH - L_WIDTH / 2))
  y=$((M_Y + 40))
  [ $((x + L_WIDTH)) -le "${screen%x*}" ] || fail "no room for the other login beside the main window"
  xdotool windowmove "$other" "$x" "$y"
  placed() { geometry "$other" L; [ "$L_X" = "$x" ] && [ "$L_Y" = "$y" ]; }
  wait_for "the other login beside the main window" placed
  wait_for "the other login placed and idle" settled "$other"
  # A click on the part in sight, along its top edge (no control there),
  # brings it up with the keyboard.
  xdotool mousemove $(((M_X + M_WIDTH + L_X + L_WIDTH) / 2)) $((L_Y + 6))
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
echo "the login on top takes the keys when two copies start at once, and the other is brought up by a click"
exit 0
