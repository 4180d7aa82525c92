#!/usr/bin/env bash
# Other programs beside the login that waits for its answer, by X input on a
# bare display or with a window manager (openbox): each keeps the keys typed
# into it, and the login keeps the keys typed into it. The others: an X
# program of the test's own (x_stand_in typed-into, a window that takes the
# keyboard as a terminal does), Wine's notepad of the program's own prefix
# and Wine's notepad of a prefix of its own (another Wine server). For each
# in turn:
#  - a click into it and xyz12 typed at once: it holds xyz12, the login is
#    as it was (its user 管理员, its password as typed before);
#  - a click into the login's password field and BackSpace, 3627 typed at
#    once: the password reads 3627 and the other program is as it was; the
#    last time Return is typed with them, and the main window comes up.
# Then the main window's dialog 更改密码 and a box over it beside the X
# program: after a click into the main window under them the keys typed are
# the dialog's and the box's (a click into a window disabled under its
# dialog gives the keyboard to the dialog).
# On a bare display the click and its keys are made in one burst while
# every program is held (stopped) until the display has them all: however
# late a program answers, the keys go where the click went, after it. (The
# display's keyboard stayed on the login, or moved there or away only once
# the program's own loop had seen the click: the keys went to the window
# that had it, or to none.) With a window manager, the keyboard moves when
# the program clicked into takes it (a window manager asks Wine's windows to
# take it): the keys are typed once it has.
# OTHERS chooses the others clicked into, in that order, of x (the X
# program), notepad (of the program's prefix) and second (of the other
# prefix); by default notepad, x, second.
#   x_keys_beside_programs.sh PROGRAM PROBE STAND_IN bare|wm [OTHERS...]
#       (the built tovani.exe.so, window_layout.exe.so and x_stand_in;
#       WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_keys_beside_programs.sh PROGRAM PROBE STAND_IN bare|wm [x|notepad|second...]"
program=${1:?$usage}
probe=${2:?$usage}
stand_in=${3:?$usage}
mode=${4:?$usage}
shift 4
others=("$@")
[ ${#others[@]} -gt 0 ] || others=(notepad x second)
# (A display of its own: the second Wine server's desktop process shows on
# it too, and a window manager may run there.)
X_DISPLAY=own
source "$ROOT/app/tests/x_program.sh" "x-keys-beside-programs-$mode"
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"
source "$ROOT/scripts/prefixcopy.sh"
second=$folder/second-prefix
copy_prefix_linked "$WINEPREFIX" "$second"
trap 'WINEPREFIX=$second wineserver -k >/dev/null 2>&1; x_program_cleanup' EXIT
set_up_display "$mode"

# What a window shows, read through Wine of its prefix: the text of its
# first visible window of the class CLASS.
text_of() {   # text_of PREFIX XWINDOW CLASS
  WINEPREFIX=$1 wine "$probe" --texts "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^$3 //p" | head -n 1
}
# The others: their X windows, processes, what is typed into them and how
# their text is read.
declare -A window pid_of typed
read_text() {   # read_text OTHER
  case "$1" in
    x) sed -n 's/^typed //p' "$(program_log stand-in)" | tail -n 1 ;;
    notepad) text_of "$WINEPREFIX" "${window[notepad]}" Edit ;;
    second) text_of "$second" "${window[second]}" Edit ;;
  esac
}
holds() {   # holds OTHER TEXT
  local now
  now=$(read_text "$1")
  [ "$now" = "$2" ] && return 0
  SEEN="$1 holds '$now'; the keyboard is on X window $(xdotool getwindowfocus 2>&1)"
  return 1
}
# The login is on the screen with its user 管理员 and the password PASSWORD.
login_holds() {   # login_holds PASSWORD
  local user password
  xwininfo -id "$login" 2>/dev/null | grep -q IsViewable || { SEEN="the login left the screen"; return 1; }
  user=$(text_of "$WINEPREFIX" "$login" Edit)
  password=$(text_of "$WINEPREFIX" "$login" TEdit)
  [ "$user" = "管理员" ] && [ "$password" = "$1" ] && return 0
  SEEN="the login's user is '$user', its password '$password'; the keyboard is on X window $(xdotool getwindowfocus 2>&1)"
  return 1
}
all_quiet() {
  local p
  for p in "$program_pid" "${pid_of[notepad]}" "${pid_of[second]}"; do pid=$p quiet || return 1; done
}
keyboard_on() {   # keyboard_on XWINDOW
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
  SEEN="the keyboard is on X window $(xdotool getwindowfocus 2>&1)"
  return 1
}
# A click at X Y and the keys after it (xdotool's words). On a bare display
# in one burst, every program held meanwhile: the display has the click and
# the keys (a question asked after them is answered) before any program
# goes on. With a window manager the keys wait until the window clicked
# into (INTO) has the keyboard.
click_and_type() {   # click_and_type INTO X Y KEYS...
  local into=$1 x=$2 y=$3 p
  shift 3
  if [ "$mode" = bare ]; then
    for p in "$program_pid" "${pid_of[x]}" "${pid_of[notepad]}" "${pid_of[second]}"; do kill -STOP "$p"; done
    xdotool mousemove "$x" "$y" click 1 key --delay 20 "$@" getmouselocation >/dev/null
    for p in "$program_pid" "${pid_of[x]}" "${pid_of[notepad]}" "${pid_of[second]}"; do kill -CONT "$p"; done
  else
    xdotool mousemove "$x" "$y" click 1
    wait_for "the keyboard on the window clicked into" keyboard_on "$into"
    xdotool key --delay 20 "$@"
  fi
}
# A place inside an other's window where nothing covers it, away from its
# edges (a click past the end of notepad's text puts the caret at its end).
inside() {   # inside OTHER  (sets AT_X, AT_Y)
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "${window[$1]}")"
  AT_X=$((X + WIDTH - 60)) AT_Y=$((Y + HEIGHT - 60))
}

xdotool mousemove 5 5
( cd "$folder" && exec wine "$folder/program.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
program_pid=$!
pid=$program_pid
pids+=("$program_pid")
wait_for "the login with the keyboard" has_focus "用户登录"
wait_for "idle program" quiet
login=$(visible "用户登录")

# The others, each in a corner of the screen, away from the login.
"$stand_in" typed-into 20 20 360 240 >"$(program_log stand-in)" 2>&1 &
pid_of[x]=$!
pids+=("${pid_of[x]}")
wait_for "the X program's window" grep -q '^shown' "$(program_log stand-in)"
window[x]=$(xdotool search --onlyvisible --name '^typed into me$' | head -n 1)
( cd "$folder" && exec wine notepad >"$(program_log notepad)" 2>&1 ) &
pids+=($!)
wait_for "notepad on the screen" found "window[notepad]" " - 记事本$"
( cd "$folder" && WINEPREFIX=$second exec wine notepad >"$(program_log second-notepad)" 2>&1 ) &
pids+=($!)
others_notepad() {
  local w
  for w in $(xdotool search --onlyvisible --name " - 记事本$" 2>/dev/null); do
    [ "$w" = "${window[notepad]}" ] || { window[second]=$w; return 0; }
  done
  return 1
}
wait_for "the second prefix's notepad on the screen" others_notepad
xdotool windowsize "${window[notepad]}" 400 300 windowmove "${window[notepad]}" 20 700
xdotool windowsize "${window[second]}" 400 300 windowmove "${window[second]}" 860 20
for other in notepad second; do
  pid_of[$other]=$(xdotool getwindowpid "${window[$other]}")
  pids+=("${pid_of[$other]}")
done
placed() {   # placed OTHER LEFT TOP
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "${window[$1]}")"
  [ "$X" -lt $(($2 + 40)) ] && [ "$Y" -lt $(($3 + 40)) ] && [ "$WIDTH" -le 400 ]
}
wait_for "notepad put aside" placed notepad 20 700
wait_for "the second notepad put aside" placed second 860 20
wait_for "every program idle" all_quiet
for other in x notepad second; do typed[$other]=$(read_text "$other"); done

read -r _ left top right bottom < <(wine "$probe" "$login" TEdit 2>/dev/null | tr -d '\r' | grep '^TEdit ')
[ -n "${bottom:-}" ] || fail "no password field in the login"
password=""
last=${others[-1]}
for other in "${others[@]}"; do
  inside "$other"
  click_and_type "${window[$other]}" "$AT_X" "$AT_Y" x y z 1 2
  typed[$other]+=xyz12
  wait_for "xyz12 typed into $other after a click into it" holds "$other" "${typed[$other]}"
  wait_for "every program idle" all_quiet
  login_holds "$password" || fail "keys typed into $other reached the login ($SEEN)"
  # Back into the login's password field, past its text.
  keys=(BackSpace BackSpace BackSpace BackSpace 3 6 2 7)
  [ "$other" = "$last" ] && keys+=(Return)
  click_and_type "$login" $((right - 4)) $(((top + bottom) / 2)) "${keys[@]}"
  password=3627
  if [ "$other" != "$last" ]; then
    wait_for "3627 typed into the login's password field after a click into it (from $other)" login_holds 3627
  else
    went_into_main() {
      shown "^提示$" && fail "the login said its password was wrong (a key was lost: $(xdotool getwindowfocus getwindowname 2>&1))"
      shown "Tovani订单管理软件 - "
    }
    wait_for "the main window after 3627 Return typed into the login's password field (from $other)" went_into_main
  fi
  wait_for "every program idle" all_quiet
  for o in x notepad second; do
    holds "$o" "${typed[$o]}" || fail "keys typed into the login reached $o ($SEEN)"
  done
done

# The main window under its modal dialog 更改密码 and then under the box
# the dialog shows: a click into the X program and keys typed, then a click
# into the main window (disabled under them) and keys typed: the keys are the
# dialog's and then the box's, as the keyboard goes where a click into the
# main window leads, and the password changes from 3627 to 12.
open_password_dialog
dialog=$(visible "^更改密码$")
typed_into_dialog() {   # typed_into_dialog TEXT
  local now
  now=$(text_of "$WINEPREFIX" "$dialog" TEdit)
  [ "$now" = "$1" ] && return 0
  SEEN="the dialog's first field holds '$now'; the keyboard is on X window $(xdotool getwindowfocus 2>&1)"
  return 1
}
# Below the dialog, away from the other programs' windows.
main_x=640 main_y=$(($(xdotool getdisplaygeometry | cut -d' ' -f2) - 100))
# The X program, under the main window, brought up over it (a window
# manager does so in a moment: its list of windows from the bottom up ends
# with it then).
on_top() {   # on_top XWINDOW
  [ "$(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed 's/.*, //; s/.* //')" = "$(printf '0x%x' "$1")" ]
}
raise_x() {
  xdotool windowraise "${window[x]}"
  [ "$mode" = bare ] || wait_for "the X program brought up" on_top "${window[x]}"
}
raise_x
inside x
click_and_type "${window[x]}" "$AT_X" "$AT_Y" u v w
typed[x]+=uvw
wait_for "uvw typed into the X program beside 更改密码" holds x "${typed[x]}"
wait_for "every program idle" all_quiet
typed_into_dialog "" || fail "keys typed into the X program reached 更改密码 ($SEEN)"
click_and_type "$dialog" "$main_x" "$main_y" 3 6 2 7
wait_for "3627 typed into 更改密码 after a click into the main window under it" typed_into_dialog 3627
wait_for "every program idle" all_quiet
# (The rest of the dialog's keys: the new password twice, 更改密码 pressed.)
xdotool key Return 1 2 Return 1 2 Return Return
wait_for "the box that says the password changed" found box "^提示$"
wait_for "every program idle" all_quiet
# (A window manager brought the main window up over it with the click.)
raise_x
click_and_type "${window[x]}" "$AT_X" "$AT_Y" r s
typed[x]+=rs
wait_for "rs typed into the X program beside the box" holds x "${typed[x]}"
wait_for "every program idle" all_quiet
shown "^提示$" || fail "the box left with keys typed into the X program"
click_and_type "$box" "$main_x" "$main_y" Return
wait_for "the box answered by Return after a click into the main window under it" gone "^提示$"
wait_for "更改密码 gone" gone "^更改密码$"
[ "$(stored_password)" = 12 ] || fail "the password stored is '$(stored_password)', not 12"
wait_for "every program idle" all_quiet
for o in x notepad second; do
  holds "$o" "${typed[$o]}" || fail "keys typed into the program's dialog or box reached $o ($SEEN)"
done
echo "the keys typed with a click go where it went beside the waiting login ($mode)"
exit 0
