#!/usr/bin/env bash
# 打印 while the print service is down, as a user does it by X input on a
# bare display: the product list's preview (产品管理 → 打印) is open and
# printed to the test's own scheduler (own_cups.sh), which then
#  - is stopped (kill -STOP, as a service that no longer answers): 打印 is
#    clicked, and while the printers are read the preview answers what
#    another program asks it (its title); then a 错误 box says that the
#    print service does not answer; after it the print dialog opens with
#    the printer as before (Escape leaves it);
#  - ends (not running), once it has answered, continued, the reading left
#    waiting for it: 打印 says so at once in the box (that answer, given
#    before it ended, is not taken for one now), and the print dialog opens
#    after it.
# (The reading of the printers ran on the program's one thread: with the
# scheduler stopped the window answered nothing for two minutes, and with
# it ended the dialog opened and nothing said why the print would fail.)
# The preview is asked through a probe started before the click: one
# started after it took longer to come up on a loaded machine than the
# program's ten seconds for the scheduler, and found the box there.
# 退出系统 then ends the program with exit status 0.
#   x_print_service_down.sh PROGRAM PROBE   (the built tovani.exe.so and
#       window_layout.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_print_service_down.sh PROGRAM PROBE"
program=${1:?$usage}
probe=${2:?$usage}
# (Its own display and Wine: the printers of the prefix follow the test's
# own scheduler.)
X_DISPLAY=own
source "$ROOT/app/tests/x_program.sh" "x-print-service-down"
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"
source "$ROOT/app/tests/x_print_dialog.sh"
source "$ROOT/app/tests/own_cups.sh"
source "$ROOT/app/tests/x_probe.sh"
stopped=""
trap '[ -z "$stopped" ] || $own_cups_sudo kill -CONT "$OWN_CUPS_PID" 2>/dev/null; stop_own_cups; x_program_cleanup' EXIT
start_own_cups
WATCH="$OWN_CUPS_PID"
queue=TovaniDown
add_own_queue "$queue"

start_logged_in
add_two_products

open_product_preview
start_probe

# The title of the preview as the program answers it to another program
# (empty when it answers nothing within ten seconds).
preview_title() {
  ask_probe --texts "$preview" | sed -n '1s/^[^ ]* //p'
}
# The box that says the print service is down, answered; the print dialog
# then opens with the queue and is left by Escape.
said_down_then_dialog() {   # said_down_then_dialog WHEN
  local text
  print_dialog && fail "the print dialog opened $1 before anything said the print service is down"
  text=$(ask_probe --texts "$box")
  case "$text" in
    *打印服务没有响应*) ;;
    *) fail "the 错误 box $1 does not say that the print service is down; it reads:
$text" ;;
  esac
  wait_for "idle program" quiet
  xdotool key Return
  wait_for "the box closed" gone "^错误$"
  wait_for "the print dialog after the box $1" print_dialog
  wait_for "the print dialog laid out and idle" settled "$dialog"
  [ "$(dialog_printer)" = "$queue" ] || fail "the print dialog $1 shows '$(dialog_printer)', not $queue"
  xdotool key Escape
  wait_for "the print dialog closed" no_print_dialog
  wait_for "idle program" quiet
}

# A first print dialog while the scheduler answers (Escape leaves it).
at "$preview" 13 12; xdotool click 1
away
wait_for "the print dialog" print_dialog
shown "^错误$" && fail "an error box came with the scheduler running"
xdotool key Escape
wait_for "the print dialog closed" no_print_dialog
wait_for "idle program" quiet

# The scheduler stopped. The preview must answer while the printers are
# read, before the box: the box came first (the program itself too busy to
# answer in ten seconds) is tried again, twice.
asked=$(wc -l <"$OWN_CUPS/log/access_log")
$own_cups_sudo kill -STOP "$OWN_CUPS_PID" || fail "cannot stop the scheduler"
stopped=1
for try in 1 2 3; do
  at "$preview" 13 12; xdotool click 1
  away
  title=$(preview_title)
  early=""
  shown "^错误$" && early=1
  [ "$title" = 产品清单 ] ||
    fail "the preview answered nothing while the printers were read with the scheduler stopped (its title: '$title')"
  wait_for "the box saying the print service is down, with the scheduler stopped" found box "^错误$"
  said_down_then_dialog "with the scheduler stopped"
  [ -n "$early" ] || break
  [ "$try" -lt 3 ] || fail "the box came before the preview could be asked, three times"
done

# The scheduler ended: said at once. It first answers, continued, the
# reading of the printers left waiting for it (its log shows the last
# request of it), and the program is done with that answer: 打印 must not
# take it, given before the scheduler ended, for one now.
$own_cups_sudo kill -CONT "$OWN_CUPS_PID"
stopped=""
answered_since() { tail -n +$((asked + 1)) "$OWN_CUPS/log/access_log" | grep -q "CUPS-Get-Printers"; }
wait_for "the reading left waiting answered by the scheduler continued" answered_since
wait_for "idle program" quiet
stop_own_cups
at "$preview" 13 12; xdotool click 1
away
wait_for "the box saying the print service is down, with the scheduler ended" found box "^错误$"
said_down_then_dialog "with the scheduler ended"

xdotool key Escape
wait_for "the preview closed" gone "^产品清单$"
wait_for "idle program" quiet
end_by_menu "after the print service was down"
echo "打印 said the print service was down, and the preview answered while the printers were read"
exit 0
