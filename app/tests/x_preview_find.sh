#!/usr/bin/env bash
# The report preview as a user works in it: 保存 opens the save dialog
# (另存为), Escape closes it, and the user clicks 寻找 a moment later, while
# the dialog may still be leaving the screen: the find dialog (寻找文本)
# opens. X input by xdotool, on a bare X display, with a window manager
# (openbox), or on a display where a window manager ran and has ended (it
# leaves its word on the root window behind; Wine then kept the closed
# dialog for two seconds waiting for it, and a click 0.3 to 1 s after the
# Escape did nothing).
# The click comes after the pauses a user leaves (PAUSES, in seconds, one
# round each): whether it was lost depended on when it came. What lost it
# is checked at every round as a state: the closed dialog is off the screen
# before the program rests.
# The find dialog is then waited for: on a machine loaded on every
# processor (a load of 35 to 40 on eight) about one round in 50 found it
# not yet on the screen when the program rested, though the program had
# opened it (the system had it shown and active, with the keyboard in its
# text field, and the program waited for input); it reached the screen
# within about two seconds. A round where that happened says so.
#   x_preview_find.sh PROGRAM bare|wm|ended-wm [PAUSES]   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_preview_find.sh PROGRAM bare|wm|ended-wm [PAUSES]}
mode=${2:?usage: x_preview_find.sh PROGRAM bare|wm|ended-wm [PAUSES]}
pauses=${3:-0.3 0.4 0.5 0.3 0.4 0.5}
# (A display of its own where a window manager runs or ran.)
[ "$mode" = bare ] || X_DISPLAY=own
source "$ROOT/app/tests/x_program.sh" "x-preview-find-$mode"
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"
source "$ROOT/app/tests/x_print_dialog.sh"

set_up_display "$mode"

start_logged_in
add_two_products
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
# The closed dialog (an X window) leaves the screen; a program at rest while
# it is still there waits for it to go.
left() {   # left WINDOW
  mapped "$1" || return 0
  quiet && mapped "$1" && fail "the save dialog stayed on the screen after its Escape while the program waited"
  return 1
}

open_product_preview

# 寻找's place on the screen, taken once: looking it up after the Escape
# took longer than the pauses on a loaded machine, and the click came
# seconds later than meant.
find_x=$(($(xwininfo -id "$preview" | awk '/Absolute upper-left X/ {print $4}') + 80))
find_y=$(($(xwininfo -id "$preview" | awk '/Absolute upper-left Y/ {print $4}') + 10))
for pause in $pauses; do
  at_window "$preview" 57 10; xdotool click 1   # 保存
  wait_for "the save dialog" found dialog "^另存为$"
  away
  wait_for "idle program" quiet
  xdotool key Escape sleep "$pause" mousemove "$find_x" "$find_y" click 1   # 寻找
  away
  wait_for "the save dialog off the screen" left "$dialog"
  wait_for "idle program" quiet
  if ! shown "^寻找文本$"; then
    echo "the find dialog was not yet on the screen when the program rested ($pause s)"
    wait_for "the find dialog opened by 寻找 clicked $pause s after the save dialog's Escape" shown "^寻找文本$"
  fi
  xdotool key Escape
  wait_for "the find dialog to close" gone "^寻找文本$"
  wait_for "idle program" quiet
done
echo "寻找 clicked after the save dialog's Escape opens the find dialog (after $pauses s)"
exit 0
