#!/usr/bin/env bash
# Two copies of the program started at the same moment on a bare X display
# without a window manager (the program's windows managed as under
# scripts/run.sh): the login on top of the screen takes the keys typed:
# Return 3627 Return logs in with it, and a main window comes up, maximised.
# The other login stays in sight over that main window (it was hidden under
# it), with the keyboard: the keys typed next log in with it (odd tries),
# also after the first copy's main window took the foreground again and
# again (as that copy does while its login leaves the screen, as often after
# the other login got the keyboard as the two happen to be scheduled).
# Or the user works in the first copy first (even tries): a click into its
# main window gives it the keyboard, the other login stays in sight over it,
# and the first copy's dialog (资料设置, centred) lies over the login, not
# under it; once it is closed, a click on the login brings it up with the
# keyboard, and Return 3627 Return logs in with it.
# Then one copy's login beside another program's window that came up over
# it (a window that brings itself up whenever covered): the login is kept in
# sight against the program's own copies only, and is left under it (the
# copy rests, and the other program is never covered by it).
# SECOND says how the second copy is started, try by try in turn: from the
# same file (same), from a copy of it of another name (copy) or from a link
# of another name to it (link): a copy of the program is the same program,
# whatever its file's name.
#   x_two_logins.sh PROGRAM X_STAND_IN PROBE [TRIES [SECOND...]]   (the built
#       tovani.exe.so, x_stand_in and window_layout.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_two_logins.sh PROGRAM X_STAND_IN PROBE [TRIES [same|copy|link...]]"
program=${1:?$usage}
stand_in=${2:?$usage}
probe=${3:?$usage}
tries=${4:-2}
shift $(($# < 4 ? $# : 4))
seconds=("${@:-same}")
source "$ROOT/app/tests/x_program.sh" x-two-logins
cp "$program" "$folder/program.exe.so"
cp "$program" "$folder/orders.exe.so"
ln -s program.exe.so "$folder/linked.exe.so"

logins() { xdotool search --onlyvisible --name "用户登录" 2>/dev/null | wc -l; }
gone() { [ -z "$(visible "$1")" ]; }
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
  second=${seconds[$(((try - 1) % ${#seconds[@]}))]}
  case "$second" in
    same) files=(program program) ;;
    copy) files=(program orders) ;;
    link) files=(program linked) ;;
    *) fail "no way '$second' to start the second copy (same, copy or link)" ;;
  esac
  echo "try $try: the copies started from ${files[0]}.exe.so and ${files[1]}.exe.so"
  for copy in 1 2; do
    ( cd "$folder" && exec wine "$folder/${files[$((copy - 1))]}.exe.so" >"$(program_log "try-$try-copy-$copy")" 2>&1 ) &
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
  wait_for "both copies idle" both_quiet
  mains_shown() { [ "$(xdotool search --onlyvisible --name "Tovani订单管理软件 - " 2>/dev/null | wc -l)" -ge 2 ]; }
  if [ $((try % 2)) = 1 ]; then
    # The first copy's main window takes Wine's foreground six times, each
    # once the login in sight has taken it back.
    took=$(wine "$probe" --take-foreground "$main" 6 2>/dev/null | tr -d '\r')
    case "$took" in
      *"taken back 6 of 6"*) ;;
      *) fail "the login in sight did not take Wine's foreground back each time the first copy's main window took it at try $try (${took:-the probe printed nothing})" ;;
    esac
    wait_for "both copies idle" both_quiet
    # The keys typed at the login in sight go to it.
    xdotool key Return
    xdotool type 3627
    xdotool key Return
    went_to_main() {
      shown "\\[产品管理\\]" && fail "the keys typed at the login in sight went to the first copy's main window (产品管理 opened) at try $try"
      mains_shown
    }
    wait_for "a second main window after the keys typed at the login in sight at try $try" went_to_main
  else
    # The user works in the first copy: a click into its main window, on
    # its status bar, away from the login.
    geometry "$main" M
    xdotool mousemove $((M_X + 40)) $((M_Y + M_HEIGHT - 8))
    xdotool click 1
    wait_for "the first copy's main window with the keyboard after a click at try $try" \
      eval '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$main" ]'
    WAIT_BOUND=30 wait_for "the other login in sight over the main window clicked into at try $try" in_sight
    wait_for "both copies idle" both_quiet
    xdotool key alt+d Down Down Down Return
    wait_for "the first copy's 资料设置 at try $try" found dialog "^资料设置"
    wait_for "both copies idle" both_quiet
    dialog_over_login() {
      local w
      xwininfo -id "$other" 2>/dev/null | grep -q IsViewable || { SEEN="the other login is not on the screen"; return 1; }
      for w in $(stacking); do
        w=$(printf '%d' "$w")
        [ "$w" = "$dialog" ] && return 0
        [ "$w" = "$other" ] && { SEEN="the other login lies over 资料设置"; return 1; }
      done
      SEEN="资料设置 is not on the screen"
      return 1
    }
    WAIT_BOUND=5 wait_for "the first copy's 资料设置 over the other login at try $try" dialog_over_login
    xdotool key alt+F4
    wait_for "资料设置 to close" gone "^资料设置"
    wait_for "both copies idle" both_quiet
    in_sight || fail "the other login is not in sight after 资料设置 closed ($SEEN)"
    geometry "$other" L
    # A click on it, along its top edge (no control there), brings it up
    # with the keyboard.
    xdotool mousemove $((L_X + L_WIDTH / 2)) $((L_Y + 6))
    xdotool click 1
    wait_for "the other login brought up with the keyboard by a click on it at try $try" brought_up "$other" "$main"
    xdotool key Return
    xdotool type 3627
    xdotool key Return
    wait_for "a second main window after the other login at try $try" mains_shown
  fi
  pid=""
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  wait_for "the copies' windows to go" eval '[ -z "$(visible "Tovani订单管理软件")" ] && [ "$(logins)" -eq 0 ]'
done

# One copy's login beside another program's window (one that brings itself
# up whenever covered).
xdotool mousemove 5 5
( cd "$folder" && exec wine "$folder/program.exe.so" >"$(program_log fighter-copy)" 2>&1 ) &
pid=$!
pids=("$pid")
wait_for "the login dialog" found login "用户登录"
wait_for "idle program" quiet
fighter_log=$(program_log raise-when-covered)
"$stand_in" raise-when-covered >"$fighter_log" 2>&1 &
WATCH=$!
pids+=("$WATCH")
wait_for "the window that brings itself up" grep -q '^shown' "$fighter_log"
WAIT_BOUND=60 wait_for "the login's copy at rest beside a window that brings itself up whenever covered" quiet
raised=$(sed -n 's/^raised //p' "$fighter_log" | tail -n 1)
[ "${raised:-0}" -eq 0 ] || fail "the login was lifted over another program's window: it brought itself up $raised times"
xwininfo -id "$login" 2>/dev/null | grep -q IsViewable || fail "the login left the screen"
echo "the login on top takes the keys when two copies start at once, and the other stays in sight and is brought up by a click"
exit 0
