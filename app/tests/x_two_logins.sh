#!/usr/bin/env bash
# Two copies of the program started at the same moment on a bare X display
# without a window manager (the program's windows managed as under
# scripts/run.sh): the login on top of the screen takes the keys typed:
# Return 3627 Return logs in with it, and a main window comes up. The other
# login can be brought up and used: that main window restored (Alt+Space,
# 还原) leaves a part of it in sight, a click there brings it up, and
# Return 3627 Return logs in with it.
#   x_two_logins.sh PROGRAM [TRIES]   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_two_logins.sh PROGRAM [TRIES]}
tries=${2:-2}
# A laptop's screen, on which a login lies partly beside a restored main
# window.
XVFB_SCREEN=1366x768x24
source "$ROOT/app/tests/x_program.sh" x-two-logins
cp "$program" "$folder/program.exe.so"
# Wine's desktop takes the size of the display its server started on: a
# server left running by an earlier test on another display is ended.
wineserver -k >/dev/null 2>&1

logins() { xdotool search --onlyvisible --name "用户登录" 2>/dev/null | wc -l; }
two_logins() { [ "$(logins)" -eq 2 ]; }
both_quiet() {   # both copies used no processor time for three tenths of a second
  local a b
  a=$(awk '{s += $14 + $15} END {print s}' "/proc/${pids[0]}/stat" "/proc/${pids[1]}/stat" 2>/dev/null)
  sleep 0.3
  b=$(awk '{s += $14 + $15} END {print s}' "/proc/${pids[0]}/stat" "/proc/${pids[1]}/stat" 2>/dev/null)
  [ -n "$a" ] && [ "$a" = "$b" ]
}
for try in $(seq "$tries"); do
  xdotool mousemove 5 5
  pids=()
  for copy in 1 2; do
    ( cd "$folder" && exec wine "$folder/program.exe.so" >/dev/null 2>&1 ) &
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
  screen_size=$(xdpyinfo | awk '/dimensions:/ {print $2}')
  filling() { [ "$(xdotool getwindowgeometry "$main" | awk '/Geometry/ {print $2}')" = "$screen_size" ]; }
  restored() { ! filling; }
  wait_for "the main window filling the screen" filling
  wait_for "the main window laid out and idle" settled "$main"
  system_menu r
  wait_for "the main window restored" restored
  wait_for "the main window restored and idle" settled "$main"
  # A point of the other login outside the main window, near its edge
  # (no button of its there).
  other=$(visible "用户登录")
  [ -n "$other" ] || fail "the other login is not on the screen"
  eval "$(xdotool getwindowgeometry --shell "$main" | sed 's/^/M/')"
  eval "$(xdotool getwindowgeometry --shell "$other" | sed 's/^/L/')"
  if [ $((LX + LWIDTH)) -gt $((MX + MWIDTH)) ]; then
    xdotool mousemove $(((MX + MWIDTH + LX + LWIDTH) / 2)) $((LY + 6))
  elif [ $((LY + LHEIGHT)) -gt $((MY + MHEIGHT)) ]; then
    xdotool mousemove $((LX + 6)) $(((MY + MHEIGHT + LY + LHEIGHT) / 2))
  else
    fail "the other login lies wholly under the restored main window"
  fi
  xdotool click 1
  pid=""
  wait_for "the other login with the keyboard after a click on it at try $try" has_focus "用户登录"
  xdotool key Return
  xdotool type 3627
  xdotool key Return
  mains_shown() { [ "$(xdotool search --onlyvisible --name "Tovani订单管理软件 - " 2>/dev/null | wc -l)" -ge 2 ]; }
  wait_for "a second main window after the other login at try $try" mains_shown
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  wait_for "the copies' windows to go" eval '[ -z "$(visible "Tovani订单管理软件")" ] && [ "$(logins)" -eq 0 ]'
done
echo "the login on top takes the keys when two copies start at once, and the other is brought up by a click"
exit 0
