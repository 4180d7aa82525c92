#!/usr/bin/env bash
# Kills the program (kill -9) at moments spread over its start's check of a
# data.mdb on which a database tool added computed columns and what names
# them (the check sets those aside in a transaction of its own that is
# rolled back), and checks after each kill that the file is byte for byte
# what it was and that no journal or log with a page in it is left beside
# it. Each file is tried as it is, as a file that keeps a write-ahead log,
# and as such a file while another program (python3) holds a pending write
# in it (BEGIN IMMEDIATE and an UPDATE not committed, as a database browser
# keeps its user's edit): the file and its log are then kept as they stand
# from one kill to the next (the other program has them open), checked
# byte for byte each time, and the other program commits its write after
# the last kill, the table it wrote then sound (PRAGMA integrity_check).
#
#   bash bench/kill_during_start_check.sh PROGRAM FILE... [-- STEPS]
#     PROGRAM  a built tovani.exe.so
#     FILE     data.mdb files to start on (memostart_bench's changed files:
#              bench-data/memostart/changed*/data.mdb)
#     STEPS    moments a file (default 12)
#   WINEPREFIX     a Wine prefix made by scripts/wineprefix.sh (required)
#
# The moments: the program is started once to learn how long it takes from
# its first opening of data.mdb to the login window (the check and the
# rest of the start); each try then waits for the opening and kills the
# program a step of that time later.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
program=${1:?usage: kill_during_start_check.sh PROGRAM FILE... [-- STEPS]}
shift
files=()
steps=12
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then steps=${2:-12}; break; fi
  files+=("$1")
  shift
done
[ ${#files[@]} -gt 0 ] || { echo "kill_during_start_check.sh: no FILE" >&2; exit 1; }
[ -n "${WINEPREFIX:-}" ] || { echo "kill_during_start_check.sh: WINEPREFIX is not set" >&2; exit 1; }
X_DISPLAY=own
source "$ROOT/app/tests/x_program.sh" kill-start-check
source "$ROOT/app/tests/x_dialogs.sh"
cp "$program" "$folder/program.exe.so"
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The program has data.mdb open.
opened() {
  local l
  for l in /proc/"$pid"/task/*/fd/* /proc/"$pid"/fd/*; do
    [ "$(readlink "$l" 2>/dev/null)" = "$folder/data.mdb" ] && return 0
  done
  # (Wine's server opens files for the program: its process is asked too.)
  for l in $(pgrep -x wineserver); do
    ls -l /proc/"$l"/fd 2>/dev/null | grep -q -- "$folder/data.mdb\$" && return 0
  done
  return 1
}
start() {
  ( cd "$folder" && exec wine "$folder/program.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
  pid=$!
  local bound=$(( $(now_ms) + 120000 ))
  until opened; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before it opened data.mdb"
    [ "$(now_ms)" -lt "$bound" ] || fail "the program did not open data.mdb"
  done
}
# Another program's pending write in data.mdb, until the file "release"
# beside it appears; it then commits, and says what the file's check says.
holder=""
hold() {
  rm -f "$folder/release" "$folder/held"
  python3 -c "
import os, sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute('BEGIN IMMEDIATE')
c.execute(\"UPDATE Users SET U_Memo = 'being edited'\")
open(sys.argv[2] + '/held', 'w').close()
while not os.path.exists(sys.argv[2] + '/release'):
    time.sleep(0.05)
c.execute('COMMIT')
print(c.execute('PRAGMA integrity_check(Users)').fetchone()[0], c.execute('SELECT count(*) FROM Users WHERE U_Memo IS NOT \\'being edited\\'').fetchone()[0])
" "$folder/data.mdb" "$folder" >"$folder/holder.out" 2>&1 &
  holder=$!
  pids=("$holder")
  local bound=$(( $(now_ms) + 60000 ))
  until [ -e "$folder/held" ]; do
    kill -0 "$holder" 2>/dev/null || fail "the pending write could not be made: $(cat "$folder/holder.out")"
    [ "$(now_ms)" -lt "$bound" ] || fail "the pending write was not made"
    sleep 0.05
  done
}
release() {
  touch "$folder/release"
  wait "$holder"
  holder=""
  pids=()
  [ "$(cat "$folder/holder.out")" = "ok 0" ] ||
    fail "after the kills beside its pending write, the other program's commit gave: $(cat "$folder/holder.out")"
}
tried=0
for file in "${files[@]}"; do
  for journal in as-is wal wal-pending; do
    rm -f "$folder"/data.mdb*
    cp "$file" "$folder/data.mdb"
    if [ "$journal" != as-is ]; then
      python3 -c "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute('pragma journal_mode = wal'); c.close()" \
        "$folder/data.mdb" || fail "cannot make $file keep a log"
    fi
    [ "$journal" = wal-pending ] && hold
    cp "$folder/data.mdb" "$folder/kept.mdb"
    [ -e "$folder/data.mdb-wal" ] && cp "$folder/data.mdb-wal" "$folder/kept.mdb-wal"
    # How long from the opening to the login window.
    start
    opened_at=$(now_ms)
    wait_for "the login window on $file ($journal)" shown "用户登录"
    span=$(( $(now_ms) - opened_at ))
    kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=""
    cmp -s "$folder/data.mdb" "$folder/kept.mdb" || fail "the start changed $file ($journal) before its login"
    for k in $(seq 0 $((steps - 1))); do
      if [ "$journal" != wal-pending ]; then
        rm -f "$folder"/data.mdb-*
        cp "$folder/kept.mdb" "$folder/data.mdb"
      fi
      after=$(( span * k / steps ))
      start
      sleep "$(printf '%d.%03d' $((after / 1000)) $((after % 1000)))"
      kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=""
      cmp -s "$folder/data.mdb" "$folder/kept.mdb" ||
        fail "killed $after ms after it opened $file ($journal), the program left the file changed"
      if [ "$journal" = wal-pending ]; then
        cmp -s "$folder/data.mdb-wal" "$folder/kept.mdb-wal" ||
          fail "killed $after ms after it opened $file ($journal), the program left the log changed"
      else
        for extra in "$folder"/data.mdb-journal "$folder"/data.mdb-wal; do
          [ -s "$extra" ] && fail "killed $after ms after it opened $file ($journal), the program left $(basename "$extra") with $(stat -c %s "$extra") bytes"
        done
      fi
      tried=$((tried + 1))
    done
    [ "$journal" = wal-pending ] && release
    echo "$file ($journal): $steps kills over ${span} ms from the opening to the login, the file unchanged each time"
  done
done
echo "$tried kills during the start's check, every file byte for byte as it was"
exit 0
