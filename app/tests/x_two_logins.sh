#!/usr/bin/env bash
# Two copies of the program started at the same moment on a bare X display
# without a window manager (the program's windows managed as under
# scripts/run.sh): the login on top of the screen takes the keys typed:
# Return 3627 Return logs in with it, and a main window comes up.
#   x_two_logins.sh PROGRAM [TRIES]   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_two_logins.sh PROGRAM [TRIES]}
tries=${2:-2}
source "$ROOT/app/tests/x_program.sh" x-two-logins
cp "$program" "$folder/program.exe.so"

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
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  wait_for "the copies' windows to go" eval '[ -z "$(visible "Tovani订单管理软件")" ] && [ "$(logins)" -eq 0 ]'
done
echo "the login on top takes the keys when two copies start at once"
exit 0
