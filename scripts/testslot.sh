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
# A test process that a fault ends outright (one Wine could not turn into a
# Windows exception: in a thread Wine did not make, on a broken stack) dies
# with a signal and says nothing of where. Its core, written to the working
# folder when the machine writes cores there, is read for the stack of every
# thread, and removed.
show_cores() {   # show_cores STAMP: the cores written since STAMP
  local core exe pattern found=""
  pattern=$(cat /proc/sys/kernel/core_pattern 2>/dev/null)
  case "$pattern" in
    "" | "|"* | */*)
      echo "testslot: no core to read: this machine writes cores elsewhere (core_pattern '$pattern')" >&2
      return ;;
  esac
  for core in core core.*; do
    [ -f "$core" ] && [ "$core" -nt "$1" ] || continue
    file -b "$core" | grep -q 'core file' || continue
    exe=$(file -b "$core" | sed -n "s/.*execfn: '\([^']*\)'.*/\1/p")
    echo "testslot: the stack of every thread of the process that ended ($core of ${exe:-?}):" >&2
    timeout 300 gdb -batch -nx ${exe:+"$exe"} -c "$core" -ex 'thread apply all bt 40' 2>&1 | grep -v '^warning' >&2
    rm -f "$core"
    found=1
  done
  [ -n "$found" ] || echo "testslot: no core to read: none was written (ulimit -c $(ulimit -c))" >&2
}
ulimit -c unlimited 2>/dev/null || true
# The command writes its output to a file of its own, passed on to CTest as
# it grows and until the command has ended. Wine starts processes of its own
# outside the command's process tree, and they keep the standard error of
# the process that made them: Wine's services when a test's process boots a
# prefix whose wineserver was started anew, the desktop process
# (explorer.exe) when a test's window is the first on the slot's display
# (later tests of the slot keep it running), a program copy a test started.
# Holding CTest's output pipe, such a process would keep CTest waiting for
# the test until its timeout although the test had ended; it holds only the
# file. What the command printed before a timeout has already been passed
# on, so CTest shows it.
#
# A command that gets nowhere is ended by its bound: TOVANI_TEST_BOUND
# seconds (default 1200) of the work clock (workclock.sh), which leaves out
# the time the command's processes and its Wine prefix's wineserver spent
# waiting for a processor. A machine loaded on every processor makes a
# test slow, not failed; CTest's own timeout, far above, only catches what
# this misses. The processes' states are shown first: where they were.
source "$(dirname "${BASH_SOURCE[0]}")/workclock.sh"
source "$(dirname "${BASH_SOURCE[0]}")/slotwine.sh"
bound_command() {   # bound_command PID OUTPUT
  local p stat state
  work_clock_start
  work_clock_tick "$1"
  while kill -0 "$1" 2>/dev/null; do
    work_clock_pause 2
    work_clock_tick "$1"
    [ "$WORK_CLOCK_MS" -ge $((${TOVANI_TEST_BOUND:-1200} * 1000)) ] || continue
    {
      echo "testslot: the command used its bound of ${TOVANI_TEST_BOUND:-1200} s ($((WORK_STARVED_MS / 1000)) s more waiting for a processor), and is ended; its processes:"
      for p in $(work_clock_tree "$1"); do
        read -r stat 2>/dev/null <"/proc/$p/stat" || continue
        state=${stat#*) }
        echo "  $p ${state%% *} $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | cut -c1-120) (in $(cat "/proc/$p/wchan" 2>/dev/null))"
      done
    } >>"$2"
    # shellcheck disable=SC2046
    kill -KILL $(work_clock_tree "$1") 2>/dev/null
    return
  done
}
# A command that fails where Wine could make no window, or whose display no
# longer answers, failed for its slot, not for what it tests: the slot says
# which (Wine's own words on why are in the output above: the tests run
# with Wine's display diagnostics on).
check_slot() {   # check_slot OUTPUT
  local p stat state
  if ! timeout 120 xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
    echo "testslot: the display $DISPLAY does not answer: the failures above are the display's, not the test's"
  fi
  grep -qE 'no driver could be loaded|nodrv_CreateWindow' "$1" || return 0
  echo "testslot: Wine made no window on the display $DISPLAY (it had no display driver, as it says above): the failures above are the Wine desktop's, not the test's. The desktop processes of $WINEPREFIX:"
  for p in $(pgrep -f 'explorer\.exe'); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    read -r stat 2>/dev/null <"/proc/$p/stat" || continue
    state=${stat#*) }
    echo "  $p ${state%% *} $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null), started $(ps -o etimes= -p "$p" | tr -d ' ') s ago"
  done
}
run_command() {   # run_command CMD...
  local out pid rc bounder
  out=$(mktemp "${TMPDIR:-/tmp}/testslot-output.XXXXXX")
  # (A command run in the background would ignore Ctrl+C. Its output is
  # appended, so that the bound's word is not written over.)
  ( trap - INT QUIT; exec "$@" ) >>"$out" 2>&1 &
  pid=$!
  bound_command "$pid" "$out" &
  bounder=$!
  tail -n +1 -s 0.2 --pid="$pid" -f "$out"
  wait "$pid"
  rc=$?
  kill "$bounder" 2>/dev/null
  wait "$bounder" 2>/dev/null
  [ "$rc" -eq 0 ] || [ -z "${DISPLAY:-}" ] || check_slot "$out" >&2
  rm -f "$out"
  return $rc
}
if [ -z "$slots" ] || [ ! -d "$slots" ]; then
  stamp=$(mktemp)
  run_command "$@"
  rc=$?
  [ "$rc" -gt 1 ] && show_cores "$stamp"
  rm -f "$stamp"
  exit $rc
fi
use_slot() {   # use_slot N: take slot N's display (and its server's process), prefix and TMPDIR
  # The tests keep their files under TMPDIR by their own names: a folder of
  # the slot's own keeps a second test run on the machine (another clone,
  # CI beside a developer's run) from removing or rewriting them meanwhile.
  # The slot's wineserver was started with the same TMPDIR (test.sh), where
  # Wine looks for it.
  TMPDIR="$slots/$1.tmp"
  # shellcheck disable=SC1090
  source "$slots/$1.env"
  mkdir -p "$TMPDIR"
  export DISPLAY WINEPREFIX TMPDIR TOVANI_SLOT_XVFB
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
      ( use_slot "$(basename "$env" .env)"; run_command "$@" ) && break
      [ "$try" -lt 3 ] || { rc=1; echo "testslot: set-up step failed in slot $(basename "$env" .env): $*" >&2; }
      sleep 1
    done
  done
  exit $rc
fi
# (A test waiting for a slot looks every half second: each look tries the
# lock of every slot.)
while :; do
  for env in "$slots"/*.env; do
    n=${env##*/}
    n=${n%.env}
    exec 8>"$slots/$n.lock"
    if flock -n 8; then
      use_slot "$n"
      stamp=$(mktemp)
      run_command "$@" 8>&-
      rc=$?
      # A test executable ends with 0 or 1; any other code is a crash or a
      # Wine failure, which may have left no output of its own.
      if [ "$rc" -gt 1 ]; then
        echo "testslot: the command ended with exit code $rc in slot $n (DISPLAY=$DISPLAY): $*" >&2
        show_cores "$stamp"
        # Whatever it started in the slot's prefix ends with it, so that the
        # next test in the slot meets no window of a program left running.
        # The slot's wineserver ends too and is started again to stay up,
        # with what scripts/test.sh starts with it.
        wineserver -k >/dev/null 2>&1 || true
        start_slot_wine
      fi
      rm -f "$stamp"
      exit $rc
    fi
    exec 8>&-
  done
  work_clock_pause 0.5
done
