#!/usr/bin/env bash
# Closing 产品分类 and 客户资料 from the keyboard, as X input by xdotool on a
# bare X display, with the pointer over the dialog: Escape closes neither
# (no button of theirs is a cancel button); Alt+F4 closes each, as its close
# box does, also while the keyboard is in 产品分类's class tree. 客户资料
# closed so for a new customer leaves no new row.
#   x_dialog_close.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_dialog_close.sh PROGRAM}
source "$ROOT/app/tests/x_program.sh" x-dialog-close
# Managed windows, as under scripts/run.sh (tovani.exe.so is unmanaged in
# the tests' prefix).
cp "$program" "$folder/program.exe.so"
( cd "$folder" && exec wine "$folder/program.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
pids+=($!)
disown $!
gone() { ! shown "$1"; }
customers() {
  python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1], timeout=30).execute('select count(*) from Customers').fetchone()[0])" \
    "$folder/data.mdb"
}

wait_for "the login dialog with the keyboard" has_focus "用户登录"
xdotool key Return
xdotool type 3627
xdotool key Return
wait_for "the main window" shown "Tovani订单管理软件"
wait_for "the login dialog to leave the screen" gone "用户登录"
pid=$(pgrep -f -- "$folder/program.exe.so" | head -n 1)
[ -n "$pid" ] || fail "no program process"
wait_for "an idle program" quiet

# escape_then_alt_f4 TITLE: Escape leaves the dialog open, Alt+F4 closes it.
escape_then_alt_f4() {
  wait_for "$1" shown "$1"
  wait_for "an idle program" quiet
  at "$(visible "$1")" 60 60
  xdotool key Escape
  wait_for "an idle program" quiet
  shown "$1" || fail "Escape closed $1"
  xdotool key alt+F4
  wait_for "$1 closed by Alt+F4" gone "$1"
  wait_for "an idle program" quiet
}

# 产品分类: 资料 (Alt+D), its third item; the keyboard is in the class tree.
main=$(visible "Tovani订单管理软件")
at "$main" 300 300
before=$(shown_count)
xdotool key alt+d
wait_for "the 资料 menu" more_shown "$before"
xdotool key Down Down Return
escape_then_alt_f4 "产品分类"

# 客户资料: 客户管理 (资料's second item), then 添加 (F1).
rows=$(customers)
before=$(shown_count)
xdotool key alt+d
wait_for "the 资料 menu" more_shown "$before"
xdotool key Down Return
wait_for "客户管理" shown "客户管理"
wait_for "an idle program" quiet
xdotool key F1
escape_then_alt_f4 "客户资料"
[ "$(customers)" = "$rows" ] || fail "客户资料 closed by Alt+F4 left a new customer row"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
echo "Escape leaves them open, Alt+F4 closes 产品分类 and 客户资料"
