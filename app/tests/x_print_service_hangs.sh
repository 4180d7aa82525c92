#!/usr/bin/env bash
# A print sent while the print service hangs, as a user does it by X input
# on a bare display: the product list's preview (产品管理 → 打印) prints to
# the test's own scheduler (own_cups.sh), which is stopped (kill -STOP, a
# service that no longer answers) while the print dialog shows:
#  1. 确定: the wait box (请稍候) comes over the preview while the job is
#     handed over, the preview answers what another program asks it (its
#     title), and the print ends failed in words (错误: "打印失败：打印服务
#     没有响应…") within the program's bound;
#  2. 打印 again (the box saying the service is down answered, then the
#     print dialog's 确定): the job waits for the first one, which still
#     holds the print service, in the wait box; its 取消 says that nothing
#     was sent;
#  3. 打印 → 确定 once more, the job waiting in the wait box, and the
#     scheduler continued: the first job is printed, then the waiting one,
#     with nothing said; 打印 → 确定 then prints the next one at once; the
#     queue got those three jobs only (the cancelled one sent nothing);
#  4. the scheduler stopped again, 打印 → 确定 and 取消 in the wait box
#     while the job is being handed over: it says that the print service
#     did not confirm the job; 退出系统 then ends the program with exit
#     status 0, its hand-over still waiting for the service.
# (The job's end ran on the window's thread: with the scheduler stopped the
# window answered nothing, for as long as the scheduler was stopped.)
# The preview is asked through a probe started before (x_probe.sh): the
# program's bound is a time of its own.
#   x_print_service_hangs.sh PROGRAM PROBE   (the built tovani.exe.so and
#       window_layout.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_print_service_hangs.sh PROGRAM PROBE"
program=${1:?$usage}
probe=${2:?$usage}
# (Its own display and Wine: the printers of the prefix follow the test's
# own scheduler.)
X_DISPLAY=own
source "$ROOT/app/tests/x_program.sh" "x-print-service-hangs"
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"
source "$ROOT/app/tests/x_print_dialog.sh"
source "$ROOT/app/tests/own_cups.sh"
source "$ROOT/app/tests/x_probe.sh"
stopped=""
trap '[ -z "$stopped" ] || $own_cups_sudo kill -CONT "$OWN_CUPS_PID" 2>/dev/null; stop_own_cups; x_program_cleanup' EXIT
start_own_cups
WATCH="$OWN_CUPS_PID"
queue=TovaniHangs
add_own_queue "$queue"

start_logged_in
add_two_products
open_product_preview
start_probe

stop_scheduler() {
  $own_cups_sudo kill -STOP "$OWN_CUPS_PID" || fail "cannot stop the scheduler"
  stopped=1
}
continue_scheduler() {
  $own_cups_sudo kill -CONT "$OWN_CUPS_PID"
  stopped=""
}
# The queue's jobs, completed and not.
jobs_of() { LC_ALL=C lpstat -h "$CUPS_SERVER" -W "$1" -o "$queue" 2>/dev/null | wc -l; }
queue_holds() {   # queue_holds COMPLETED: that many jobs completed, none pending
  local done pending
  done=$(jobs_of completed) pending=$(jobs_of not-completed)
  SEEN="$done completed, $pending pending"
  [ "$done" -eq "$1" ] && [ "$pending" -eq 0 ]
}
# The 错误 box, answered by Return once it reads WORDS.
box_says() {   # box_says WHEN WORDS
  local text
  wait_for "the 错误 box $1" found box "^错误$"
  text=$(ask_probe --texts "$box")
  case "$text" in
    *"$2"*) ;;
    *) fail "the 错误 box $1 does not say '$2'; it reads:
$text" ;;
  esac
  xdotool key Return
  wait_for "the box closed" gone "^错误$"
}
# 打印 in the preview, up to the print dialog's 确定; with the scheduler
# stopped the box saying that it does not answer comes first.
print_confirmed() {   # print_confirmed WHEN
  at "$preview" 13 12; xdotool click 1
  away
  [ -n "$stopped" ] && box_says "$1, before the print dialog" "打印服务没有响应"
  wait_for "the print dialog $1" print_dialog
  wait_for "the print dialog laid out and idle" settled "$dialog"
  [ -z "$stopped" ] || [ "$(dialog_printer)" = "$queue" ] || fail "the print dialog $1 shows '$(dialog_printer)', not $queue"
  xdotool key Return                      # 确定
  wait_for "the print dialog closed" no_print_dialog
}
# 取消 in the wait box.
cancel_wait() {
  at "$waitbox" 266 79; xdotool click 1
  away
}

# 1. The scheduler stops while the print dialog shows; 确定.
at "$preview" 13 12; xdotool click 1
away
wait_for "the print dialog" print_dialog
wait_for "the print dialog laid out and idle" settled "$dialog"
stop_scheduler
xdotool key Return
wait_for "the print dialog closed" no_print_dialog
wait_for "the wait box while the job is handed to the stopped scheduler" found waitbox "^请稍候$"
title=$(ask_probe --texts "$preview" | sed -n '1s/^[^ ]* //p')
[ "$title" = 产品清单 ] ||
  fail "the preview answered nothing while the job was handed to the stopped scheduler (its title: '$title')"
shown "^请稍候$" || fail "the wait box had gone before the preview's answer came: the answer shows nothing"
box_says "of the job the stopped scheduler did not take" "打印失败：打印服务没有响应"
wait_for "idle program" quiet

# 2. The next job waits for the first one; 取消.
print_confirmed "while the first job waits for the scheduler"
wait_for "the wait box while the job waits for the first one" found waitbox "^请稍候$"
cancel_wait
box_says "after 取消 while the job waited" "打印已取消：本文档没有发送到打印机"
wait_for "idle program" quiet

# 3. Another job waits for the first one; the scheduler continues: both
# print, and so does the next.
print_confirmed "while the first job still waits for the scheduler"
wait_for "the wait box while the job waits for the first one again" found waitbox "^请稍候$"
continue_scheduler
wait_for "the first job and the one waiting for it printed once the scheduler continued" queue_holds 2
wait_for "the wait box gone" gone "^请稍候$"
wait_for "idle program" quiet
shown "^错误$" && fail "an error box came for the job that waited for the first one"
print_confirmed "with the scheduler answering again"
wait_for "the job printed with the scheduler answering" queue_holds 3
wait_for "idle program" quiet
shown "^错误$" && fail "an error box came with the scheduler answering again"
out="$OWN_CUPS/out/$queue.ps"
[ -s "$out" ] || fail "the queue $queue printed nothing into $out"

# 4. Stopped again: 取消 while the job is handed over; the program ends.
stop_scheduler
print_confirmed "with the scheduler stopped again"
wait_for "the wait box while the job is handed over again" found waitbox "^请稍候$"
cancel_wait
box_says "after 取消 while the job was handed over" "打印服务没有确认收到"
xdotool key Escape
wait_for "the preview closed" gone "^产品清单$"
wait_for "idle program" quiet
end_by_menu "with a job still waiting for the stopped scheduler"
echo "a print sent to a print service that hangs ended in words while the preview answered, and printing went on once it answered"
exit 0
