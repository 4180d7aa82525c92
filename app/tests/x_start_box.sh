#!/usr/bin/env bash
# The box a refused database file gets at start, on a bare X display
# without a window manager, has the keyboard: Return (by xdotool, the
# pointer away from it) answers it and the program ends. At each start the
# file is refused for another reason: it is no database file; a table's
# record counter (sqlite_sequence) has reached the largest id; a tool's
# column over the products that the start computes (a CHECK of the table
# names it: SQLite cannot set it aside, and every save of the product would
# compute it) holds, for a product the tool stored, one operation that runs
# far past the watch's ceiling (three hundred additions of a memo of
# 8,000,000 digits): the watch's box says which rules cannot be computed,
# and the program ends.
#   x_start_box.sh PROGRAM [TRIES]   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_start_box.sh PROGRAM [TRIES]}
tries=${2:-3}
source "$ROOT/app/tests/x_program.sh" x-start-box
cp "$program" "$folder/program.exe.so"
source "$ROOT/app/tests/x_dialogs.sh"

start() {
  xdotool mousemove 5 5
  ( cd "$folder" && exec wine "$folder/program.exe.so" >"${PROGRAM_LOG:-/dev/null}" 2>&1 ) &
  pid=$!
}
# The program (pid_now) has ended; if not, SEEN says where the keyboard is.
ended_seeing_focus() {
  kill -0 "$pid_now" 2>/dev/null || return 0
  local focus
  focus=$(xdotool getwindowfocus 2>/dev/null)
  case "$focus" in
    "" | 0 | 1) SEEN="the keyboard is on no window" ;;
    *) SEEN="the keyboard is on X window $focus '$(xdotool getwindowname "$focus" 2>/dev/null)'" ;;
  esac
  return 1
}
# The box has the program's name as its caption (the login and the main
# window have others).
box_name="^Tovani订单管理软件$"

# A database file the program made, to spoil at the starts below.
start
wait_for "the login dialog of the first start" shown "用户登录"
kill -9 "$pid"
wait "$pid" 2>/dev/null
pid=""
cp "$folder/data.mdb" "$folder/good.mdb"
for try in $(seq "$tries"); do
  rm -f "$folder"/data.mdb*
  if [ $((try % 3)) -eq 1 ]; then
    what="a file that is no database"
    head -c 4096 /dev/urandom >"$folder/data.mdb"
  elif [ $((try % 3)) -eq 0 ]; then
    what="a tool's column the start cannot compute"
    cp "$folder/good.mdb" "$folder/data.mdb"
    python3 -c "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute(\"insert into Products (P_NO, P_Name, P_Memo) values ('A1', 'x', printf('%.*c', 8000000, '7'))\"); c.execute('alter table Products add column n INT AS (0) VIRTUAL'); c.execute('pragma writable_schema = 1'); c.execute(\"update sqlite_master set sql = replace(sql, 'n INT AS (0) VIRTUAL', 'n INT AS (' || ?1 || ') VIRTUAL, CHECK (n IS NULL OR n >= 0)') where name = 'Products'\", (' + '.join(['P_Memo'] * 300),)); c.commit()" \
      "$folder/data.mdb" || fail "cannot add the tool's column"
  else
    what="a spent record counter"
    cp "$folder/good.mdb" "$folder/data.mdb"
    python3 -c "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); n=c.execute('update sqlite_sequence set seq = 2147483647').rowcount; c.commit(); sys.exit(n == 0)" \
      "$folder/data.mdb" || fail "cannot spend the counter"
  fi
  start
  wait_for "the start's box for $what at try $try" shown "$box_name"
  wait_for "idle program" quiet
  xdotool key Return
  pid_now=$pid
  pid=""
  WAIT_BOUND=30 wait_for "the program to end after Return answered the box for $what at try $try" ended_seeing_focus
  wait "$pid_now" 2>/dev/null
  shown "用户登录" && fail "a login came up after the box for $what"
done
echo "Return answers the start's box at each of $tries starts"
exit 0
