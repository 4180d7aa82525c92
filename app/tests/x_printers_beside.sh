#!/usr/bin/env bash
# The machine's print queues are listed and printed to while another Wine
# program of the program's prefix runs (notepad, which holds Wine's spooler
# lock for as long as it runs: Wine then reads the queues in no other
# process), by X input on a bare display or with a window manager
# (openbox). The print scheduler is the test's own (own_cups.sh), with no
# queue at first; notepad runs before the program starts and after it ends.
# In the product list's preview (产品管理 → 打印):
#  - 打印 says that no printer is installed (the 错误 box);
#  - the queue TovaniA added: 打印 → the print dialog → OK prints the list
#    on it;
#  - the queue TovaniB added and made the machine's default: 打印 opens
#    the print dialog showing TovaniB, and OK prints on it (the default
#    followed, not the printer that was the default before);
#  - 打印 right after that print opens the print dialog as the first did;
#    TovaniA chosen in it prints on TovaniA, and 打印 → OK again prints on
#    TovaniA (the user's choice kept, TovaniB still the default);
#  - TovaniA removed: 打印 → OK prints on TovaniB;
#  - TovaniB removed too: 打印 says that no printer is installed.
# Each print lands on its queue alone, and its pages are read back. Notepad
# then still runs; 退出系统 ends the program with exit status 0.
#   x_printers_beside.sh PROGRAM PROBE bare|wm   (the built tovani.exe.so
#       and window_layout.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: x_printers_beside.sh PROGRAM PROBE bare|wm"
program=${1:?$usage}
probe=${2:?$usage}
mode=${3:?$usage}
# (Its own display and Wine: the printers of the prefix follow the test's
# own scheduler.)
X_DISPLAY=own
source "$ROOT/app/tests/x_program.sh" "x-printers-beside-$mode"
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"
source "$ROOT/app/tests/x_print_dialog.sh"
source "$ROOT/app/tests/own_cups.sh"
trap 'stop_own_cups; x_program_cleanup' EXIT
set_up_display "$mode"
start_own_cups
WATCH="$OWN_CUPS_PID"

# Notepad of the same prefix, started first: it reads the scheduler's
# queues (none) and holds Wine's spooler lock from then on.
( cd "$folder" && exec wine notepad >"$(program_log notepad)" 2>&1 ) &
notepad_pid=$!
pids+=("$notepad_pid")
notepad_shown() {
  kill -0 "$notepad_pid" 2>/dev/null || fail "notepad ended"
  [ -n "$(xdotool search --onlyvisible --classname '^notepad' 2>/dev/null | head -n 1)" ]
}
wait_for "notepad on the screen" notepad_shown
pid=$notepad_pid wait_for "notepad idle" quiet
[ "$(wine "$probe" --spooler-lock 2>/dev/null | tr -d '\r')" = held ] ||
  fail "notepad holds no spooler lock of Wine's: the case is not shown"

start_logged_in
add_two_products
open_product_preview
# The jobs a queue has done.
done_jobs() { LC_ALL=C lpstat -h "$CUPS_SERVER" -W completed -o "$1" 2>/dev/null | grep -c "^$1-"; }
declare -A done_before=()
count_jobs() { local q; for q in TovaniA TovaniB; do done_before[$q]=$(done_jobs "$q"); done; }
# The queue has done one job more than before, and has none left.
printed_one_more() {   # printed_one_more QUEUE
  [ "$(done_jobs "$1")" -gt "${done_before[$1]}" ] && own_queue_printed "$1"
}

# 打印 clicked in the preview: the print dialog comes (into dialog), not
# the box saying that no printer is installed.
open_print_dialog() {   # open_print_dialog WHEN
  at_window "$preview" 13 12; xdotool click 1
  away
  dialog_or_box() {
    shown "^错误$" && fail "打印 clicked $1 says no printer is installed (错误), not the print dialog"
    print_dialog
  }
  wait_for "the print dialog $1" dialog_or_box "$1"
  wait_for "the print dialog laid out and idle" settled "$dialog"
}
# 打印 clicked: the box saying that no printer is installed, answered.
no_printer_box() {   # no_printer_box WHEN
  at_window "$preview" 13 12; xdotool click 1
  away
  wait_for "the box saying no printer is installed $1" found box "^错误$"
  print_dialog && fail "the print dialog opened $1, though the scheduler has no queue"
  wait_for "idle program" quiet
  xdotool key Return
  wait_for "the box closed" gone "^错误$"
  wait_for "idle program" quiet
}
# The print dialog confirmed (OK, its default button): the list prints on
# QUEUE alone; its pages are kept to be read back at the end (read now,
# the next 打印 would come later than a user's). The preview is idle after.
prints=0
declare -A printed_when=()
ok_prints_on() {   # ok_prints_on QUEUE WHEN
  local q
  count_jobs
  xdotool key Return
  wait_for "the print dialog closed" no_print_dialog
  wait_for "the job printed on the queue $1 $2" printed_one_more "$1"
  wait_for "idle program" quiet
  shown "^错误$" && fail "an error box came after the print $2"
  for q in TovaniA TovaniB; do
    [ "$q" = "$1" ] || [ "$(done_jobs "$q")" = "${done_before[$q]}" ] ||
      fail "the print $2 went to the queue $q as well as $1"
  done
  prints=$((prints + 1))
  cp "$OWN_CUPS/out/$1.ps" "$folder/printed-$prints.ps" || fail "the queue $1 printed nothing into $OWN_CUPS/out/$1.ps"
  printed_when[$prints]="on $1 $2"
}

no_printer_box "before any queue was added"

add_own_queue TovaniA
open_print_dialog "after the queue TovaniA was added"
ok_prints_on TovaniA "after it was added"

add_own_queue TovaniB
$own_cups_sudo lpadmin -h "$CUPS_SERVER" -d TovaniB || fail "lpadmin could not make TovaniB the default"
open_print_dialog "after the queue TovaniB was added and made the default"
shows=$(dialog_printer)
[ "$shows" = TovaniB ] || fail "the print dialog shows the printer '$shows', not the default TovaniB"
ok_prints_on TovaniB "after it was made the default"

# 打印 right after the print; TovaniA chosen in the dialog's printer box
# (the list dropped down by a click, its first printer taken).
open_print_dialog "right after a print"
at_window "$dialog" 234 34; xdotool click 1
wait_for "idle program" quiet
xdotool key Home Return
wait_for "idle program" quiet
shows=$(dialog_printer)
[ "$shows" = TovaniA ] || fail "TovaniA was chosen in the print dialog, which shows '$shows'"
ok_prints_on TovaniA "once the user chose it"
open_print_dialog "after the print on the printer chosen"
shows=$(dialog_printer)
[ "$shows" = TovaniA ] || fail "the print dialog shows '$shows', not TovaniA, which the user chose"
ok_prints_on TovaniA "again, TovaniB still the default"

$own_cups_sudo lpadmin -h "$CUPS_SERVER" -x TovaniA || fail "lpadmin could not remove TovaniA"
open_print_dialog "after TovaniA, the printer chosen, was removed"
ok_prints_on TovaniB "after TovaniA was removed"

$own_cups_sudo lpadmin -h "$CUPS_SERVER" -x TovaniB || fail "lpadmin could not remove TovaniB"
no_printer_box "after every queue was removed"

for n in $(seq 1 "$prints"); do
  ps2pdf "$folder/printed-$n.ps" "$folder/printed-$n.pdf" || fail "the print ${printed_when[$n]} does not read"
  text=$(pdftotext -layout "$folder/printed-$n.pdf" - 2>/dev/null |
         python3 -c 'import sys, unicodedata; sys.stdout.write(unicodedata.normalize("NFKC", sys.stdin.read()))')
  for word in P001 衬衫 P002 外套; do
    case "$text" in *"$word"*) ;; *) fail "the print ${printed_when[$n]} lacks $word; it reads:
$text" ;; esac
  done
done

xdotool key Escape
wait_for "the preview closed" gone "^产品清单$"
wait_for "idle program" quiet
kill -0 "$notepad_pid" 2>/dev/null || fail "notepad ended while the program printed"
end_by_menu "after printing"
echo "the queues added, made the default and removed beside notepad were followed: $prints prints read back"
exit 0
