#!/usr/bin/env bash
# The program stopped (kill -STOP, what Ctrl+Z in its terminal does) while
# its login waits, on a bare display, by X input as a user gives it: the
# other programs of the display take their clicks and keys at once all the
# same, and the program, continued, takes the keys typed into its login.
#  1. Stopped: a click into xterm and "stop1" Return typed with it reach
#     xterm (its shell writes the line to a file) within a second.
#  2. Still stopped: a click into the stopped login, then a click into
#     xterm and "stop2" Return, in one burst: the same.
#  3. Continued: a click into the login's password field and 3627 Return
#     typed with it: the main window comes up, and xterm got nothing more.
# (The display held every press until the program, stopped, had moved the
# keyboard: xterm got nothing, and xdotool itself waited, until the program
# was continued.)
#   x_stopped_program.sh PROGRAM PROBE   (the built tovani.exe.so and
#       window_layout.exe.so; WINEPREFIX set; STOPPED_BOUND: the seconds
#       the keys may take to reach xterm, 1 by default)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_stopped_program.sh PROGRAM PROBE"
program=${1:?$usage}
probe=${2:?$usage}
source "$ROOT/app/tests/x_program.sh" x-stopped-program
cp "$program" "$folder/program.exe.so"
# (Continued on the way out: a stopped program would not end with Wine.)
trap 'kill -CONT "${program_pid:-}" 2>/dev/null; x_program_cleanup' EXIT

xdotool mousemove 5 5
( cd "$folder" && exec wine "$folder/program.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
program_pid=$!
pid=$program_pid
wait_for "the login with the keyboard" has_focus "用户登录"
wait_for "idle program" quiet
login=$(visible "用户登录")
read -r _ left top right bottom < <(wine "$probe" "$login" TEdit 2>/dev/null | tr -d '\r' | grep '^TEdit ')
[ -n "${bottom:-}" ] || fail "no password field in the login"

# xterm in a corner away from the login, its shell writing each line typed
# into it to a file.
typed=$folder/typed-into-xterm
: >"$typed"
xterm -geometry 50x8+20+20 -T "xterm beside the program" \
  -e sh -c 'while IFS= read -r line; do printf "%s\n" "$line" >>"$1"; done' sh "$typed" \
  >"$(program_log xterm)" 2>&1 &
xterm_pid=$!
pids+=("$xterm_pid")
wait_for "xterm on the screen" found term "^xterm beside the program$"
eval "$(xdotool getwindowgeometry --shell "$term" | sed 's/^/TERM_/')"
term_x=$((TERM_X + TERM_WIDTH / 2)) term_y=$((TERM_Y + TERM_HEIGHT / 2))
wait_for "xterm's shell waiting for a line" eval 'pgrep -P "$xterm_pid" -x sh >/dev/null'
has_focus "用户登录" || fail "xterm took the keyboard from the login by itself"

# xterm's file holds these lines, and nothing else. (Read by the shell
# itself: it is looked at every few hundredths of a second.)
xterm_holds() {   # xterm_holds LINE...
  local -a now
  mapfile -t now <"$typed"
  [ "${now[*]}" = "$*" ] && [ ${#now[@]} = $# ] && return 0
  SEEN="xterm's shell wrote '${now[*]}'; the keyboard is on X window $(xdotool getwindowfocus 2>&1)"
  return 1
}
stopped() { case "$(sed 's/.*) //' "/proc/$program_pid/stat" 2>/dev/null)" in T*) return 0 ;; esac; return 1; }
# A click and the keys typed with it, in one burst (xdotool's words), sent
# by an xdotool started before (its own start is no part of what is
# measured), reading them from a pipe: the display could make it wait.
mkfifo "$folder/typist"
xdotool - <"$folder/typist" >/dev/null 2>&1 &
typist=$!
pids+=("$typist")
exec {to_typist}>"$folder/typist"
burst() {   # burst WORDS...
  echo "$*" >&"$to_typist"
}
# Waited for a second at most, of the work clock (time xdotool, xterm and
# its shell, the display and the program spent waiting for a processor is
# left out). The keys go from xdotool through the display and whatever holds
# it to xterm and its shell, each waiting for a processor in turn on a busy
# machine: the clock is read at each look, every few hundredths of a second
# (a wait's clock, read each second, leaves out only the longest of those
# waits in that second).
within_a_second() {   # within_a_second WHAT CONDITION...
  local what=$1 bound=$((${STOPPED_BOUND:-1} * 1000)) began=$EPOCHREALTIME
  shift
  work_clock_start
  while :; do
    work_clock_tick "$pid" "$xterm_pid" "$typist" "${XVFB_PID:-}"
    "$@" && break
    [ "$WORK_CLOCK_MS" -lt "$bound" ] || fail "no $what within $((bound / 1000)) s ($SEEN)"
    work_clock_pause 0.02
  done
  began=${began//[.,]/}
  local now=${EPOCHREALTIME//[.,]/}
  echo "waited $((WORK_CLOCK_MS)) ms of the work clock ($(((now - began) / 1000)) ms) for $what"
}

kill -STOP "$program_pid"
wait_for "the program stopped" stopped
# 1. Into xterm.
burst mousemove "$term_x" "$term_y" click 1 key --delay 0 s t o p 1 Return
within_a_second "stop1 Return typed into xterm with the program stopped" xterm_holds stop1
# 2. Into the stopped login first, then xterm, in one burst.
burst mousemove $((right - 4)) $(((top + bottom) / 2)) click 1 mousemove "$term_x" "$term_y" click 1 \
  key --delay 0 s t o p 2 Return
within_a_second "stop2 Return typed into xterm after a click into the stopped login" xterm_holds stop1 stop2
stopped || fail "the program went on by itself"

# 3. Continued: into the login's password field.
kill -CONT "$program_pid"
wait_for "the program idle after it was continued" quiet
went_into_main() {
  shown "^错误$" && fail "the login failed (its password was not 3627: $(xdotool getwindowfocus getwindowname 2>&1))"
  shown "Tovani订单管理软件 - "
}
xdotool mousemove $((right - 4)) $(((top + bottom) / 2)) click 1 key 3 6 2 7 Return
wait_for "the main window after a click into the login's password field and 3627 Return" went_into_main
wait_for "idle program" quiet
xterm_holds stop1 stop2 || fail "keys typed into the login reached xterm ($SEEN)"
echo "a stopped program holds no other program's clicks and keys"
exit 0
