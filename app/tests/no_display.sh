#!/usr/bin/env bash
# Started where no window can be made (its X display is not there, so Wine
# settles for its null display driver) the program ends with exit code 1,
# saying why on its standard error, not with 0 as if it had run.
#   no_display.sh PROGRAM   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: no_display.sh PROGRAM}
source "$ROOT/app/tests/x_program.sh" no-display
source "$ROOT/scripts/prefixcopy.sh"
cp "$program" "$folder/program.exe.so"
use_own_prefix "$folder"
no_display_cleanup() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  x_program_cleanup
}
trap no_display_cleanup EXIT

( cd "$folder" && DISPLAY=:65000 exec wine "$folder/program.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
pid=$!
pids+=("$pid")
ended() { ! kill -0 "${pids[0]}" 2>/dev/null; }
watched=$pid
pid=""
WATCH=$watched wait_for "the program to end without a display" ended
wait "$watched"
rc=$?
[ "$rc" = 1 ] || fail "the program without a display ended with exit code $rc, not 1"
grep -q "程序无法创建窗口" "$PROGRAM_LOG" || fail "the program without a display did not say why it ended"
echo "without a display the program ends with exit code 1 and says why"
exit 0
