#!/usr/bin/env bash
# Runs one test command in a free test slot: a display and a Wine prefix of
# its own, so that test executables running at the same time neither overlap
# their windows nor share a wineserver or registry. scripts/test.sh makes the
# slots and names their folder in TOVANI_TEST_SLOTS; without it the command
# runs as it is, on the caller's DISPLAY and WINEPREFIX.
#   testslot.sh CMD ...          run CMD in a free slot
#   testslot.sh --each CMD ...   run CMD once in every slot (set-up steps)
set -uo pipefail
slots=${TOVANI_TEST_SLOTS:-}
if [ -z "$slots" ] || [ ! -d "$slots" ]; then
  exec "$@"
fi
use_slot() {   # use_slot N: take slot N's display, prefix and TMPDIR
  # The tests keep their files under TMPDIR by their own names: a folder of
  # the slot's own keeps a second test run on the machine (another clone,
  # CI beside a developer's run) from removing or rewriting them meanwhile.
  # The slot's wineserver was started with the same TMPDIR (test.sh), where
  # Wine looks for it.
  TMPDIR="$slots/$1.tmp"
  # shellcheck disable=SC1090
  source "$slots/$1.env"
  mkdir -p "$TMPDIR"
  export DISPLAY WINEPREFIX TMPDIR
}
if [ "${1:-}" = "--each" ]; then
  # Set-up steps (registry settings) go to every slot's prefix at once,
  # without waiting for a test running there: its wineserver serves both.
  # A step that fails while another program starts in that slot's prefix
  # (seen now and then under load) is tried again before it counts.
  shift
  rc=0
  for env in "$slots"/*.env; do
    for try in 1 2 3; do
      ( use_slot "$(basename "$env" .env)"; "$@" ) && break
      [ "$try" -lt 3 ] || { rc=1; echo "testslot: set-up step failed in slot $(basename "$env" .env): $*" >&2; }
      sleep 1
    done
  done
  exit $rc
fi
while :; do
  for env in "$slots"/*.env; do
    n=$(basename "$env" .env)
    exec 8>"$slots/$n.lock"
    if flock -n 8; then
      use_slot "$n"
      "$@" 8>&-
      rc=$?
      # A test executable ends with 0 or 1; any other code is a crash or a
      # Wine failure, which may have left no output of its own.
      if [ "$rc" -gt 1 ]; then
        echo "testslot: the command ended with exit code $rc in slot $n (DISPLAY=$DISPLAY): $*" >&2
        # Whatever it started in the slot's prefix ends with it, so that the
        # next test in the slot meets no window of a program left running.
        # The slot's wineserver ends too and is started again to stay up.
        wineserver -k >/dev/null 2>&1 || true
        wineserver -p </dev/null >/dev/null 2>&1 || true
      fi
      exit $rc
    fi
    exec 8>&-
  done
  sleep 0.2
done
