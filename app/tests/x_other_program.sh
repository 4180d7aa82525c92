#!/usr/bin/env bash
# Another program of the same Wine prefix (Wine's notepad) beside the login
# that waits for its answer, by X input on a bare display or with a window
# manager (openbox): a window of that program keeps the keys typed into it.
#  - Notepad started while the login waits comes up over it and takes the
#    keyboard: the keys typed at once reach it; so do the keys typed after
#    a click into it. The login stays under it, its fields as they were.
#  - Notepad put aside, the login in sight: a click into the login's
#    password field and a digit of the password typed, then a click into
#    notepad and keys typed, once for each digit of 3627; then a click into
#    the login and Return: the main window comes up (every digit reached
#    the login, in order) and notepad holds all that was typed into it.
# (On a bare display a click into a Wine window moves no keyboard focus of
# the display: the login kept it, and took Wine's foreground back from
# notepad each time, or the keys typed reached no window at all.)
#   x_other_program.sh PROGRAM PROBE bare|wm   (the built tovani.exe.so
#       and window_layout.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_other_program.sh PROGRAM PROBE bare|wm"
program=${1:?$usage}
probe=${2:?$usage}
mode=${3:?$usage}
# (A display of its own where a window manager runs.)
[ "$mode" = bare ] || X_DISPLAY=own
source "$ROOT/app/tests/x_program.sh" "x-other-program-$mode"
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"
set_up_display "$mode"

# What a window of the display shows, read through Wine as any program may
# read it: the text of its first visible window of the class CLASS.
text_of() {   # text_of XWINDOW CLASS
  wine "$probe" --texts "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^$2 //p" | head -n 1
}
# Notepad's text is TEXT (SEEN says what it is instead).
notepad_holds() {   # notepad_holds TEXT
  local now
  now=$(text_of "$notepad" Edit)
  [ "$now" = "$1" ] && return 0
  SEEN="notepad holds '$now'; the keyboard is on X window $(xdotool getwindowfocus 2>&1)"
  return 1
}
# The login is on the screen, not answered: its user is 管理员 and its
# password field is empty.
login_untouched() {   # login_untouched WHEN
  xwininfo -id "$login" 2>/dev/null | grep -q IsViewable || fail "the login left the screen ($1)"
  local user password
  user=$(text_of "$login" Edit)
  password=$(text_of "$login" TEdit)
  [ "$user" = "管理员" ] && [ -z "$password" ] ||
    fail "keys typed into notepad reached the login: its user is '$user', its password '$password' ($1)"
}
# Both programs idle.
both_quiet() { pid=$notepad_pid quiet && pid=$program_pid quiet; }
# The display's keyboard is with the X window. (After a click into another
# window the keys are typed once it is: with a window manager, keys typed
# before it has moved the keyboard still reach the window that had it; on a
# bare display the program hands it on once Wine has told it that another
# program took the foreground.)
keyboard_on() {   # keyboard_on XWINDOW
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
  SEEN="the keyboard is on X window $(xdotool getwindowfocus 2>&1)"
  return 1
}
# A click into notepad's text, past its end (the caret goes to the end),
# where the login does not cover it.
click_into_notepad() {
  local X Y WIDTH HEIGHT SCREEN WINDOW L_X L_Y L_WIDTH L_HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$login" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/L_&/p')"
  eval "$(xdotool getwindowgeometry --shell "$notepad")"
  local x=$((X + WIDTH - 60)) y=$((Y + HEIGHT - 60))
  if [ "$x" -ge "$L_X" ] && [ "$x" -lt $((L_X + L_WIDTH)) ] && [ "$y" -ge "$L_Y" ] && [ "$y" -lt $((L_Y + L_HEIGHT)) ]; then
    fail "the login covers notepad's corner (notepad at $X,$Y ${WIDTH}x$HEIGHT, the login at $L_X,$L_Y)"
  fi
  xdotool mousemove "$x" "$y" click 1
  wait_for "notepad with the keyboard after a click into it" keyboard_on "$notepad"
}

xdotool mousemove 5 5
( cd "$folder" && exec wine "$folder/program.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
program_pid=$!
pid=$program_pid
pids+=("$program_pid")
wait_for "the login with the keyboard" has_focus "用户登录"
wait_for "idle program" quiet
login=$(visible "用户登录")

( cd "$folder" && exec wine notepad >"$(program_log notepad)" 2>&1 ) &
notepad_pid=$!
pids+=("$notepad_pid")
notepad=""
notepad_shown() {
  kill -0 "$notepad_pid" 2>/dev/null || fail "notepad ended"
  notepad=$(xdotool search --onlyvisible --classname '^notepad' 2>/dev/null | head -n 1)
  [ -n "$notepad" ]
}
wait_for "notepad on the screen" notepad_shown
wait_for "both programs idle" both_quiet
typed=""
# Notepad came up and took the keyboard: the keys typed at once are its.
xdotool type "a0"
typed+="a0"
wait_for "the keys typed after notepad came up in notepad" notepad_holds "$typed"
wait_for "both programs idle" both_quiet
click_into_notepad
xdotool type "a1"
typed+="a1"
wait_for "the keys typed after a click into notepad over the login in notepad" notepad_holds "$typed"
wait_for "both programs idle" both_quiet
login_untouched "after the keys typed into notepad over it"
notepad_holds "$typed" || fail "notepad's text changed once the programs rested ($SEEN)"

# Notepad put aside: the login under it is in sight again.
xdotool windowsize "$notepad" 300 200
xdotool windowmove "$notepad" 0 0
put_aside() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$notepad")"
  [ $((X + WIDTH)) -le 400 ] && [ $((Y + HEIGHT)) -le 400 ]
}
wait_for "notepad put aside" put_aside
wait_for "both programs idle" both_quiet
read -r _ left top right bottom < <(wine "$probe" "$login" TEdit 2>/dev/null | tr -d '\r' | grep '^TEdit ')
[ -n "${bottom:-}" ] || fail "no password field in the login"
# A click into the password field, past its text (the caret goes to the end).
click_into_password() {
  xdotool mousemove $((right - 4)) $(((top + bottom) / 2)) click 1
  wait_for "the login with the keyboard after a click into it" keyboard_on "$login"
}
for digit in 3 6 2 7; do
  click_into_password
  xdotool type "$digit"
  wait_for "both programs idle" both_quiet
  click_into_notepad
  xdotool type "b$digit"
  typed+="b$digit"
  wait_for "the keys typed after a click into notepad beside the login in notepad (digit $digit)" notepad_holds "$typed"
done
click_into_password
xdotool key Return
wait_for "the main window after the password typed into the login between the keys typed into notepad" \
  shown "Tovani订单管理软件 - "
notepad_holds "$typed" || fail "notepad's text changed after the keys typed into the login ($SEEN)"
echo "another program's window keeps the keys typed into it beside the waiting login ($mode)"
exit 0
