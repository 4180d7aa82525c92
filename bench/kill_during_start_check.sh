#!/usr/bin/env bash
# Kills the program (kill -9) at moments spread over its start's check of a
# data.mdb on which a database tool added computed columns and what names
# them (the check sets those aside in a transaction of its own that is
# rolled back), and checks after each kill that the file is byte for byte
# what it was and that no journal or log with a page in it is left beside
# it. Each file is tried as it is and as a file that keeps a write-ahead log
# (the set-aside then runs on the check's own connection).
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
tried=0
for file in "${files[@]}"; do
  for journal in as-is wal; do
    rm -f "$folder"/data.mdb*
    cp "$file" "$folder/data.mdb"
    if [ "$journal" = wal ]; then
      python3 -c "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute('pragma journal_mode = wal'); c.close()" \
        "$folder/data.mdb" || fail "cannot make $file keep a log"
    fi
    cp "$folder/data.mdb" "$folder/kept.mdb"
    # How long from the opening to the login window.
    start
    opened_at=$(now_ms)
    wait_for "the login window on $file ($journal)" shown "用户登录"
    span=$(( $(now_ms) - opened_at ))
    kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=""
    cmp -s "$folder/data.mdb" "$folder/kept.mdb" || fail "the start changed $file ($journal) before its login"
    for k in $(seq 0 $((steps - 1))); do
      rm -f "$folder"/data.mdb-*
      cp "$folder/kept.mdb" "$folder/data.mdb"
      after=$(( span * k / steps ))
      start
      sleep "$(printf '%d.%03d' $((after / 1000)) $((after % 1000)))"
      kill -9 "$pid"; wait "$pid" 2>/dev/null; pid=""
      cmp -s "$folder/data.mdb" "$folder/kept.mdb" ||
        fail "killed $after ms after it opened $file ($journal), the program left the file changed"
      for extra in "$folder"/data.mdb-journal "$folder"/data.mdb-wal; do
        [ -s "$extra" ] && fail "killed $after ms after it opened $file ($journal), the program left $(basename "$extra") with $(stat -c %s "$extra") bytes"
      done
      tried=$((tried + 1))
    done
    echo "$file ($journal): $steps kills over ${span} ms from the opening to the login, the file unchanged each time"
  done
done
echo "$tried kills during the start's check, every file byte for byte as it was"
exit 0
