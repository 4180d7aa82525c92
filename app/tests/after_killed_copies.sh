#!/usr/bin/env bash
# Two copies of the program started at once on a display where two copies
# had been ended by kill -9 show their logins: at each round, two copies
# come up, are killed (kill -9) while their windows are on the screen, and
# two more are started at once, once right after the kill (Wine's desktop
# process of the killed ones still there) and once after that desktop
# process has ended. Then two copies are started beside a program stuck
# while it holds the turn the copies take at their start to find or start
# Wine's desktop process (a copy whose wait never ended kept the others
# waiting for ever): they give up that turn within its bound, say so, and
# show their logins. A copy that shows no login within the bound fails the
# test, saying whether it lives, what it waits on and what it printed (the
# program says what it gave up waiting for), with the windows on the
# screen.
#   after_killed_copies.sh PROGRAM TURN_HOLDER [ROUNDS]
#     (the built tovani.exe.so and turn_holder.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: after_killed_copies.sh PROGRAM TURN_HOLDER [ROUNDS]}
holder=${2:?usage: after_killed_copies.sh PROGRAM TURN_HOLDER [ROUNDS]}
rounds=${3:-2}
source "$ROOT/app/tests/x_program.sh" after-killed
source "$ROOT/scripts/prefixcopy.sh"
cp "$program" "$folder/program.exe.so"
# A prefix and a wineserver of the test's own: the copies' desktop process
# is the test's to watch end.
use_own_prefix "$folder"
after_killed_cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  x_program_cleanup
}
trap after_killed_cleanup EXIT

started=0
start_copy() {   # start_copy: one more copy, its log named by its number
  started=$((started + 1))
  ( cd "$folder" && exec wine "$folder/program.exe.so" >"$(program_log "copy$started")" 2>&1 ) &
  pids+=($!)
}
# The desktop processes of the test's prefix.
desktops() {
  local p item
  local -a environ
  for p in $(pgrep -f 'explorer\.exe'); do
    mapfile -d "" -t environ 2>/dev/null <"/proc/$p/environ" || continue
    for item in "${environ[@]}"; do
      [ "$item" = "WINEPREFIX=$WINEPREFIX" ] && echo "$p"
    done
  done
}
no_desktop() { [ -z "$(desktops)" ]; }
# What a copy is doing: alive or not, its threads' states and where in the
# kernel each waits, and its windows on the screen.
describe_copy() {   # describe_copy PID
  local t line state
  if ! kill -0 "$1" 2>/dev/null; then
    echo "  process $1 has ended"
    return
  fi
  echo "  process $1 lives; its threads (state, kernel wait):"
  for t in /proc/"$1"/task/*; do
    read -r line 2>/dev/null <"$t/stat" || continue
    state=${line##*) }
    echo "    thread ${t##*/}: ${state%% *} in $(cat "$t/wchan" 2>/dev/null) ($(tr -d '\0' <"$t/comm" 2>/dev/null))"
  done
  echo "  its windows on the screen:"
  xdotool search --all --onlyvisible --pid "$1" --name '' 2>/dev/null | while read -r w; do
    echo "    $w '$(xdotool getwindowname "$w" 2>/dev/null)'"
  done
}
# Every copy started last shows its login; a copy that ended fails the
# test at once.
logins_of_last_two() {
  local p n=0
  for p in "${pids[@]: -2}"; do
    kill -0 "$p" 2>/dev/null || { SEEN="copy $p ended"; return 1; }
    [ -n "$(xdotool search --all --onlyvisible --pid "$p" --name "用户登录" 2>/dev/null | head -n 1)" ] && n=$((n + 1))
  done
  [ "$n" -eq 2 ] || { SEEN="$n of 2 logins on the screen"; return 1; }
}
# (A failure describes the copies started last first.)
fail() {
  local p
  echo "FAIL: $*"
  for p in "${pids[@]: -2}"; do describe_copy "$p"; done
  show_output
  exit 1
}
start_two_and_wait() {   # start_two_and_wait WHAT
  start_copy
  start_copy
  wait_for "both logins $1" logins_of_last_two
}
kill_all() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  pids=()
}

start_two_and_wait "of the first two copies"
for round in $(seq "$rounds"); do
  kill_all
  start_two_and_wait "started at once right after two copies were killed (round $round)"
  kill_all
  wait_for "the killed copies' desktop process to end (round $round)" no_desktop
  start_two_and_wait "started at once after the killed copies' desktop process ended (round $round)"
done
kill_all

# A program stuck while it holds the start's turn.
( exec wine "$holder" TovaniDesktopStart >"$(program_log turn-holder)" 2>&1 ) &
holder_pid=$!
pids+=("$holder_pid")
holds() { grep -q held "$(program_log turn-holder)"; }
pid=$holder_pid wait_for "the stuck program to hold the start's turn" holds
# (The copies give the turn up after half a minute of the wall clock.)
WAIT_BOUND=150 start_two_and_wait "beside a program stuck while it holds the start's turn"
for log in "$folder"/output/copy$((started - 1)).log "$folder"/output/copy$started.log; do
  grep -q "不再等待它，继续启动" "$log" || fail "a copy did not say that it gave up waiting for the turn ($log)"
done
kill "$holder_pid" 2>/dev/null
echo "two copies started at once after two were killed show their logins ($rounds rounds), and beside a program stuck with the start's turn"
exit 0
