#!/usr/bin/env bash
# A test command that leaves a process behind holding its output (a program
# a test started that is slow to go, a Wine service a test's process
# started) ends for its caller when the command itself ends: the caller
# reads the command's output to its end without waiting for the process
# left behind, as CTest reads a test's output through a pipe.
#   slot_output.sh
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/tovani-slot-output.XXXXXX)
release="$work/release"
mkfifo "$release"
cleanup() {
  # The process left behind ends once the fifo is opened for writing.
  timeout 5 bash -c "echo > '$release'" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
bash "$ROOT/scripts/testslot.sh" bash -c "echo started; (read -r x < '$release'; echo late) & echo done" |
  cat > "$work/out" &
reader=$!
# The reader ends at the end of the output; the process left behind waits
# until the fifo is opened, which happens only after this wait.
for i in $(seq 600); do
  kill -0 "$reader" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$reader" 2>/dev/null && fail "the output did not end with the command: the process it left behind holds it"
grep -qx done "$work/out" || fail "the command's output was not passed on: $(cat "$work/out")"
echo "a test command's output ends when the command ends"
