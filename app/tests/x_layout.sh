#!/usr/bin/env bash
# The program's windows are laid out for the size they have on the screen,
# on a bare X display without a window manager, where Wine maximises a
# window in its own books only (the program fills the screen with it as a
# window manager would):
#  1. A first copy logged in from the keyboard, then a second copy started
#     with the pointer over the first copy's main window and logged in from
#     the keyboard (X input by xdotool): each main window, maximised, fills
#     the screen and has its status bar along the bottom edge of its X
#     window.
#  2. The second copy's 产品管理 (a maximised MDI child) has its pages
#     (基本资料/图片资料/成本, bottom-aligned) in sight above the status bar.
#  3. That main window restored from its system menu (Alt+Space, 还原):
#     its X window is smaller than the screen, and its status bar and
#     产品管理's pages lie inside it; maximised again (Alt+Space, 最大化)
#     it fills the screen again.
#   x_layout.sh PROGRAM PROBE   (the built tovani.exe.so and
#                                window_layout.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_layout.sh PROGRAM PROBE}
probe=${2:?usage: x_layout.sh PROGRAM PROBE}
source "$ROOT/app/tests/x_program.sh" x-layout
# Named apart from tovani.exe.so, for which the program tests make Wine's
# windows unmanaged: here they are managed, as under scripts/run.sh.
cp "$program" "$folder/program.exe.so"

title="Tovani订单管理软件"
mains() { xdotool search --onlyvisible --name "$title" 2>/dev/null; }
mains_shown() { [ "$(mains | wc -l)" -ge "$1" ]; }
no_login() { ! shown "用户登录"; }
# start_copy N: starts copy N of the program and logs in from the keyboard
# (the user name, the administrator, is chosen already).
start_copy() {
  ( cd "$folder" && exec wine "$folder/program.exe.so" >"$(program_log "copy-$1")" 2>&1 ) &
  pids+=($!)
  disown $!
  wait_for "copy $1's login dialog with the keyboard" has_focus "用户登录"
  xdotool key Return
  xdotool type 3627
  xdotool key Return
  wait_for "copy $1's main window" mains_shown "$1"
  wait_for "copy $1's login dialog to leave the screen" no_login
}

# place WINDOW CLASS: "LEFT TOP RIGHT BOTTOM" on the screen of the first
# control of that class in the program's window WINDOW (an X window).
place() { wine "$probe" "$1" "$2" 2>/dev/null | awk -v c="$2" '$1 == c && NF == 5 {print $2, $3, $4, $5}'; }
# The X window's own place and size: XL XT XR XB.
x_edges() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  XL=$X XT=$Y XR=$((X + WIDTH)) XB=$((Y + HEIGHT))
}
# The main window's status bar runs along the bottom edge of its X window.
status_bar_at_bottom() {
  local l t r b
  x_edges "$1"
  seen="X window $XL $XT $XR $XB, status bar $(place "$1" TStatusBar)"
  read -r l t r b < <(place "$1" TStatusBar) || return 1
  [ "$l" -eq "$XL" ] && [ "$r" -eq "$XR" ] && [ "$b" -eq "$XB" ]
}
# The product window's pages lie inside the X window, above the status bar.
pages_in_sight() {
  local l t r b sl st sr sb
  x_edges "$1"
  seen="X window $XL $XT $XR $XB, pages $(place "$1" TPageControl), status bar $(place "$1" TStatusBar)"
  read -r l t r b < <(place "$1" TPageControl) || return 1
  read -r sl st sr sb < <(place "$1" TStatusBar) || return 1
  [ "$l" -ge "$XL" ] && [ "$r" -le "$XR" ] && [ "$t" -ge "$XT" ] && [ "$b" -le "$st" ] && [ "$sb" -eq "$XB" ]
}
# The X window fills the screen (SEEN says where it is).
screen_size=$(xdpyinfo | awk '/dimensions:/ {print $2}')
fills_screen() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  seen="X window ${WIDTH}x${HEIGHT} at $X,$Y, screen $screen_size"
  [ "$X" -eq 0 ] && [ "$Y" -eq 0 ] && [ "${WIDTH}x${HEIGHT}" = "$screen_size" ]
}
smaller_than_screen() { ! fills_screen "$1"; }
# wait_laid_out WHAT CONDITION WINDOW: waits until the condition holds;
# otherwise fails, saying where the controls lay.
laid_out() {   # laid_out CONDITION WINDOW
  "$1" "$2" && return 0
  SEEN=$seen
  return 1
}
wait_laid_out() {
  seen=""
  wait_for "$1" laid_out "$2" "$3"
}

# 1. The pointer away from where the windows show, then over the first
#    copy's main window.
xdotool mousemove 5 5
start_copy 1
first=$(mains | head -n 1)
xdotool mousemove 300 300
start_copy 2
xdotool mousemove 350 350
second=$(mains | grep -vx "$first" | head -n 1)
[ -n "$second" ] || fail "no main window of the second copy"
for copy in 1 2; do
  [ "$copy" = 1 ] && w=$first || w=$second
  wait_laid_out "copy $copy's main window filling the screen" fills_screen "$w"
  wait_laid_out "copy $copy's status bar along the bottom of its window" status_bar_at_bottom "$w"
done

# 2. 产品管理 from the navigation window of the second copy.
at "$second" 74 76
xdotool click 1
wait_for "产品管理" shown "产品管理"
wait_laid_out "产品管理's pages in sight above the status bar" pages_in_sight "$second"

# 3. The system menu from the keyboard: 还原 (R), then 最大化 (X).
pid=${pids[1]}
system_menu r
wait_laid_out "copy 2's main window restored, smaller than the screen" smaller_than_screen "$second"
wait_for "idle program" quiet
smaller_than_screen "$second" || fail "copy 2's main window was maximised again after 还原 ($seen)"
wait_laid_out "copy 2's status bar along the bottom of its restored window" status_bar_at_bottom "$second"
wait_laid_out "产品管理's pages inside the restored window" pages_in_sight "$second"
system_menu x
wait_laid_out "copy 2's main window filling the screen again" fills_screen "$second"
wait_laid_out "copy 2's status bar along the bottom of its maximised window" status_bar_at_bottom "$second"
for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null || fail "a copy of the program ended"; done
echo "the windows are laid out for the size they have on the screen"
