#!/usr/bin/env bash
# The program's login waiting on a bare display, xterm beside it, by X input
# as a user gives it: the clicks into xterm and the keys typed with them
# reach xterm, however the program gives the keyboard where the user clicks
# (MODE):
#   memory    as the machine allows it: by a helper process it runs from a
#             memory file;
#   file      where memory files may not be executed (vm.memfd_noexec=2,
#             played by x_stand_in no-memory-exec: memfd_create refuses an
#             executable one with EACCES): by the helper run from a file of
#             a temporary folder, which is gone once the helper runs;
#   held      where, besides, no temporary folder lets a program run
#             (noexec, in a mount namespace of the program's own): by the
#             program itself, which says so once on its standard error;
#   wm-words  another client writes the window manager's words oddly: the
#             root window's _NET_SUPPORTING_WM_CHECK names the root window,
#             then the helper's own window (naming itself), each taken away
#             after: no window manager runs, and the helper gives the
#             keyboard all along.
#  0. A click into xterm and "ne1" Return typed with it in one burst reach
#     xterm (its shell writes the line to a file) within a second; the
#     login's user stays 管理员 and its password empty. (Where memory files
#     could not be executed the program gave no keyboard at all: the keys
#     went into the login's user field.) memory, held: twelve times, a click
#     into the login's password field, a click into xterm and a line typed,
#     in one burst: the same, and once the program has handled the click
#     into its login (it is idle) the keyboard is still on xterm. (The
#     program, handling that click late, took the keyboard back from xterm,
#     now and then on a loaded machine: the keys of a later burst went into
#     the login.) wm-words: a click
#     into the login and into xterm and a line, with each word written and
#     after it was taken away. (The helper took such a window for a window
#     manager's and let go of the presses; after the root window's word it
#     heard the root window's properties no more, and never took them
#     again.)
#  1. memory, file: the program stopped (kill -STOP, what Ctrl+Z in its
#     terminal does): a click into xterm and "stop1" Return typed with it
#     reach xterm within a second.
#  2. Still stopped: a click into the stopped login, then a click into
#     xterm and "stop2" Return, in one burst: the same.
#     (The display held every press until the program, stopped, had moved
#     the keyboard: xterm got nothing, and xdotool itself waited, until the
#     program was continued. Held by the program itself, as in held, it
#     still does.)
#  3. Continued: once the program is idle, the keyboard is still on xterm,
#     clicked into last (the program, handling the click into its login
#     after it went on, took the keyboard back). A click into the login's
#     password field and 3627 Return typed with it: the main window comes
#     up, and xterm got nothing more.
#   x_stopped_program.sh PROGRAM PROBE STAND_IN [MODE]   (the built
#       tovani.exe.so, window_layout.exe.so and x_stand_in; WINEPREFIX set;
#       MODE memory by default; STOPPED_BOUND: the seconds the keys may
#       take to reach xterm, 1 by default)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_stopped_program.sh PROGRAM PROBE STAND_IN [memory|file|held|wm-words]"
program=${1:?$usage}
probe=${2:?$usage}
stand_in=${3:?$usage}
mode=${4:-memory}
case "$mode" in memory | file | held | wm-words) ;; *) echo "$usage" >&2; exit 2 ;; esac
source "$ROOT/app/tests/x_program.sh" "x-stopped-program-$mode"
cp "$program" "$folder/program.exe.so"
# (The stand-in runs from the test's folder too: where the build lies in a
# temporary folder, held mode mounts that folder where nothing may be run.)
cp "$stand_in" "$folder/x_stand_in"
stand_in=$folder/x_stand_in
# (Continued on the way out: a stopped program would not end with Wine.)
trap 'kill -CONT "${program_pid:-}" 2>/dev/null; x_program_cleanup' EXIT

# What the program says where it gives the keyboard itself.
holds_itself="无法启动把键盘交给被点击窗口的辅助进程"
# The temporary folders the helper's file may be written into.
temporary_folders=(${XDG_RUNTIME_DIR:-} ${TMPDIR:-} /tmp /var/tmp /dev/shm)
# What the program's focus helper runs from (its process's file), where it
# should: a memory file; a file of a temporary folder, removed with its
# folder (file); none runs (held).
helper_runs_from_where_it_should() {
  local helper from
  helper=$(focus_helpers)
  if [ "$mode" = held ]; then
    [ -z "$helper" ] && return 0
    SEEN="a focus helper runs: $helper"
    return 1
  fi
  [ -n "$helper" ] || { SEEN="no focus helper runs"; return 1; }
  from=$(readlink "/proc/$helper/exe")
  SEEN="the focus helper runs from '$from'"
  case "$mode" in
    file) [[ "$from" == */tovani-click.*/tovani-click-focus" (deleted)" ]] && [ ! -e "$(dirname "$from")" ] ;;
    *) [ "$from" = "/memfd:tovani-click-focus (deleted)" ] ;;
  esac
}
start=(wine "$folder/program.exe.so")
case "$mode" in
  file) start=("$stand_in" no-memory-exec "${start[@]}") ;;
  held)
    # (In a mount namespace of its own, with the temporary folders mounted
    # noexec there; the test's folder, which holds the program, is not.)
    start=(unshare --mount sh -c '
      folder=$1
      shift
      for d in $TEMPORARY_FOLDERS; do
        [ -d "$d" ] || continue
        mount --bind "$d" "$d" && mount -o remount,bind,noexec "$d" ||
          { echo "cannot make $d a folder where nothing may be run" >&2; exit 1; }
      done
      mount --bind "$folder" "$folder" && mount -o remount,bind,exec "$folder" ||
        { echo "cannot let the program run from $folder" >&2; exit 1; }
      exec "$@"' sh "$folder" "$stand_in" no-memory-exec "${start[@]}") ;;
esac

xdotool mousemove 5 5
( cd "$folder" && TEMPORARY_FOLDERS="${temporary_folders[*]}" exec "${start[@]}" >"$PROGRAM_LOG" 2>&1 ) &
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

# The login is as it came up: its user 管理员, its password empty (SEEN
# says what it holds instead).
login_untouched() {
  local user password
  user=$(wine "$probe" --texts "$login" 2>/dev/null | tr -d '\r' | sed -n 's/^Edit //p' | head -n 1)
  password=$(wine "$probe" --edit "$login" TEdit 2>/dev/null | tr -d '\r')
  [ "$user" = "管理员" ] && [[ "$password" == "length 0 "* ]] && return 0
  SEEN="the login's user is '$user', its password field answers '$password'"
  return 1
}
# The lines typed into xterm so far.
lines=()
# A click into xterm (with "login" first: after a click into the login's
# password field) and LINE Return typed with it, in one burst, as a user
# types it: xterm takes them within a second, and nothing of them reaches
# the login (looked at while the program runs: a stopped one answers no
# question).
into_xterm() {   # into_xterm [login] LINE WHEN
  local first=()
  if [ "$1" = login ]; then
    first=(mousemove $((right - 4)) $(((top + bottom) / 2)) click 1)
    shift
  fi
  # shellcheck disable=SC2046
  burst "${first[@]}" mousemove "$term_x" "$term_y" click 1 key --delay 0 $(sed 's/./& /g' <<<"$1") Return
  lines+=("$1")
  within_a_second "$1 Return typed into xterm $2" xterm_holds "${lines[@]}"
  stopped || login_untouched || fail "keys typed into xterm $2 reached the login ($SEEN)"
}
# The keyboard is on xterm.
keyboard_on_xterm() {
  local focus
  focus=$(xdotool getwindowfocus -f 2>&1)
  [ "$focus" = "$term" ] && return 0
  SEEN="the keyboard is on X window $focus ('$(xdotool getwindowname "$focus" 2>&1)')"
  return 1
}

if [ "$mode" = held ]; then
  wait_for "the program saying it gives the keyboard itself" grep -q "$holds_itself" "$PROGRAM_LOG"
fi
# 0. Into xterm with the program running; then into the login and xterm in
# one burst, again and again: once the program has handled the click into
# its login, late, the keyboard is still on xterm.
into_xterm ne1 "with the program running"
helper_runs_from_where_it_should || fail "$SEEN"
if [ "$mode" = memory ] || [ "$mode" = held ]; then
  for n in $(seq 12); do
    into_xterm login "login$n" "after a click into the login (burst $n of 12)"
    wait_for "the program idle after burst $n" quiet
    keyboard_on_xterm || fail "the keyboard left xterm after burst $n, a click into the login and into xterm ($SEEN)"
  done
fi
if [ "$mode" = wm-words ]; then
  helper_window=$(xprop -root _TOVANI_CLICK_FOCUS | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$helper_window" ] || fail "no helper named on the root window"
  set_window() { "$stand_in" set-window "$@" || fail "cannot write the window manager's words"; }
  set_window root _NET_SUPPORTING_WM_CHECK root
  into_xterm login root1 "with the root window named the window manager's"
  set_window root _NET_SUPPORTING_WM_CHECK
  into_xterm login root2 "after the root window was named the window manager's and no more"
  set_window "$helper_window" _NET_SUPPORTING_WM_CHECK "$helper_window"
  set_window root _NET_SUPPORTING_WM_CHECK "$helper_window"
  into_xterm login helper1 "with the helper's window named the window manager's"
  set_window root _NET_SUPPORTING_WM_CHECK
  set_window "$helper_window" _NET_SUPPORTING_WM_CHECK
  into_xterm login helper2 "after the helper's window was named the window manager's and no more"
fi

if [ "$mode" = memory ] || [ "$mode" = file ]; then
  kill -STOP "$program_pid"
  wait_for "the program stopped" stopped
  # 1. Into xterm.
  into_xterm stop1 "with the program stopped"
  # 2. Into the stopped login first, then xterm, in one burst.
  into_xterm login stop2 "after a click into the stopped login"
  stopped || fail "the program went on by itself"
fi

# 3. (Continued:) into the login's password field.
kill -CONT "$program_pid"
wait_for "the program idle after it was continued" quiet
login_untouched || fail "keys typed into xterm reached the login ($SEEN)"
keyboard_on_xterm || fail "the keyboard left xterm, clicked into last, once the program went on ($SEEN)"
went_into_main() {
  shown "^错误$" && fail "the login failed (its password was not 3627: $(xdotool getwindowfocus getwindowname 2>&1))"
  shown "Tovani订单管理软件 - "
}
xdotool mousemove $((right - 4)) $(((top + bottom) / 2)) click 1 key 3 6 2 7 Return
wait_for "the main window after a click into the login's password field and 3627 Return" went_into_main
wait_for "idle program" quiet
xterm_holds "${lines[@]}" || fail "keys typed into the login reached xterm ($SEEN)"

said=$(grep -c "$holds_itself" "$PROGRAM_LOG")
case "$mode" in
  held) [ "$said" = 1 ] || fail "the program said $said times that it gives the keyboard itself, not once" ;;
  *) [ "$said" = 0 ] || fail "the program gave the keyboard itself: $(grep "$holds_itself" "$PROGRAM_LOG")" ;;
esac
echo "xterm beside the program takes the clicks and keys made into it ($mode)"
exit 0
