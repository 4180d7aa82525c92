#!/usr/bin/env bash
# A printer installed while the program runs is printed to, as a user does
# it by X input: the program starts on a machine whose print scheduler has
# no queue; the product list's preview (产品管理 → 打印) says so when its
# 打印 is clicked (a 错误 box: "在你的系统没有安装打印机"); a queue is then
# added to the scheduler, and 打印 clicked again opens the print dialog,
# whose OK prints the list on that queue. The pages are read back. 打印
# right after the print opens the print dialog as the first did (without a
# window manager the click was lost: the preview, still waiting for the
# printing's progress window to leave the screen, took no commands). The
# queue removed while the print dialog shows it: OK says that the print
# failed. Once
# the scheduler has ended, 打印 says that the print service does not answer
# and still opens the print dialog. 退出系统 then ends
# the program with exit status 0 (the C library's exit made slow, SLOW_EXIT,
# as in the exit test: nothing of the printers is left for it).
# The scheduler is the test's own (own_cups.sh): the machine's, which other
# tests print to meanwhile, is left alone; so is the prefix of the test
# slot (Wine of its own, whose printers follow that scheduler).
#   x_added_printer.sh PROGRAM     (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_added_printer.sh PROGRAM}
X_DISPLAY=own
source "$ROOT/app/tests/x_program.sh" "x-added-printer"
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"
source "$ROOT/app/tests/x_print_dialog.sh"
source "$ROOT/app/tests/own_cups.sh"
trap 'stop_own_cups; x_program_cleanup' EXIT
start_own_cups
WATCH="$OWN_CUPS_PID"
queue=TovaniAdded

PROGRAM_PRELOAD=${SLOW_EXIT:-} start_logged_in
add_two_products

open_product_preview

# No queue yet: 打印 is refused with the error box.
at "$preview" 13 12; xdotool click 1     # the preview's 打印
away
wait_for "the box saying no printer is installed" found box "^错误$"
print_dialog && fail "the print dialog opened though the scheduler has no queue"
wait_for "idle program" quiet
xdotool key Return
wait_for "the box closed" gone "^错误$"
wait_for "idle program" quiet

add_own_queue "$queue"
# 打印 again: the print dialog comes, not the box.
dialog_or_box() {   # dialog_or_box WHEN
  shown "^错误$" && fail "打印 clicked $1 says no printer is installed (错误), not the print dialog"
  print_dialog
}
at "$preview" 13 12; xdotool click 1
away
wait_for "the print dialog" dialog_or_box "after the queue $queue was added"
wait_for "the print dialog laid out and idle" settled "$dialog"
xdotool key Return                      # 确定: the printer the dialog shows
wait_for "the print dialog closed" no_print_dialog
# 打印 again as soon as the job has reached the queue and the program
# rests, as a user clicks it once the preview is back (Escape leaves the
# dialog).
job_sent() { [ -n "$(LC_ALL=C lpstat -h "$CUPS_SERVER" -W all -o "$queue" 2>/dev/null)" ]; }
wait_for "the job sent to the queue $queue" job_sent
wait_for "idle program" quiet
at "$preview" 13 12; xdotool click 1
away
wait_for "the print dialog right after the print" dialog_or_box "right after the print"
wait_for "the print dialog laid out and idle" settled "$dialog"
xdotool key Escape
wait_for "the print dialog closed" no_print_dialog
wait_for "the job printed on the queue $queue" own_queue_printed "$queue"
wait_for "idle program" quiet
shown "^错误$" && fail "an error box came after the print"

out="$OWN_CUPS/out/$queue.ps"
[ -s "$out" ] || fail "the queue $queue printed nothing into $out"
ps2pdf "$out" "$folder/printed.pdf" || fail "the printed PostScript does not read ($out)"
text=$(pdftotext -layout "$folder/printed.pdf" - 2>/dev/null |
       python3 -c 'import sys, unicodedata; sys.stdout.write(unicodedata.normalize("NFKC", sys.stdin.read()))')
for word in P001 衬衫 P002 外套; do
  case "$text" in *"$word"*) ;; *) fail "the printed list lacks $word; it reads:
$text" ;; esac
done
pages=$(pdfinfo "$folder/printed.pdf" | awk '/^Pages:/ {print $2}')

# The queue removed while the print dialog shows it: OK says that the
# print failed (the 错误 box) and the program goes on; the queue is added
# again.
at "$preview" 13 12; xdotool click 1
away
wait_for "the print dialog for a queue then removed" dialog_or_box "to print on a queue then removed"
wait_for "the print dialog laid out and idle" settled "$dialog"
$own_cups_sudo lpadmin -h "$CUPS_SERVER" -x "$queue" || fail "lpadmin could not remove the queue $queue"
xdotool key Return
wait_for "the print dialog closed" no_print_dialog
wait_for "the box saying the print on the queue removed failed" found box "^错误$"
wait_for "idle program" quiet
xdotool key Return
wait_for "the box closed" gone "^错误$"
add_own_queue "$queue"

# A scheduler that stops answering (ended, restarting) takes no printer
# away: 打印 says that the print service does not answer (the 错误 box) and
# still opens the print dialog after it (Escape leaves it), in a preview
# opened again.
xdotool key Escape
wait_for "the preview closed" gone "^产品清单$"
wait_for "idle program" quiet
stop_own_cups
at "$main" 622 55; xdotool click 1      # 打印: the preview again
wait_for "the preview again" found preview "^产品清单$"
away
wait_for "the preview laid out and idle" settled "$preview"
at "$preview" 13 12; xdotool click 1
away
wait_for "the box saying the print service is down" found box "^错误$"
print_dialog && fail "the print dialog opened before the box saying the print service is down"
wait_for "idle program" quiet
xdotool key Return
wait_for "the box closed" gone "^错误$"
wait_for "the print dialog with the scheduler ended" dialog_or_box "once the scheduler has ended"
wait_for "the print dialog laid out and idle" settled "$dialog"
xdotool key Escape
wait_for "the print dialog closed" no_print_dialog
xdotool key Escape
wait_for "the preview closed" gone "^产品清单$"
wait_for "idle program" quiet
end_by_menu "after printing"
echo "the product list printed on the queue added while the program ran: $pages page(s)"
exit 0
