# Sourced by the tests' waits and the test slot: a clock for their bounds
# that counts only the time in which the processes watched (a program, its
# Wine prefix's wineserver, its display's X server, and every process they
# started) were not kept waiting for a processor. On a quiet machine it
# runs as the wall clock; on one loaded on every processor a program that
# gets a processor a tenth of the time makes it run at a tenth of its
# pace, so a step that is merely slow there is not taken for one that is
# stuck, while a program that waits for nothing (stuck, or waiting for
# input that never comes) or keeps working without reaching the state (a
# loop) runs it at full pace. (Time a process spends waiting for a
# processor is what the kernel counts as its run delay, in
# /proc/PID/schedstat.)
#   work_clock_start                reset: WORK_CLOCK_MS and WORK_STARVED_MS 0
#   work_clock_tick PID...          advance it to now, watching those
#                                   processes and their descendants, and
#                                   the wineserver of WINEPREFIX (TMPDIR)
# After a tick: WORK_CLOCK_MS, the milliseconds counted; WORK_STARVED_MS,
# those not counted, spent waiting for a processor.
WORK_CLOCK_MS=0
WORK_STARVED_MS=0
declare -A WORK_CLOCK_DELAY=()
WORK_CLOCK_AT=""
WORK_CLOCK_TREE=""
WORK_CLOCK_TREE_AT=0
WORK_CLOCK_SERVER=""
WORK_CLOCK_SERVER_OF=""

# (The wineserver found is kept from one start to the next while it runs
# and the prefix is the same: a test's waits start the clock hundreds of
# times, and looking for the server among every process of the machine
# each time was most of what the waits cost.)
work_clock_start() {
  WORK_CLOCK_MS=0
  WORK_STARVED_MS=0
  WORK_CLOCK_DELAY=()
  WORK_CLOCK_AT=""
  WORK_CLOCK_TREE_AT=0
}
# The wineserver of WINEPREFIX: it works in a folder named after the
# prefix's device and inode, under TMPDIR.
work_clock_server() {
  [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] || return 0
  local dev ino p cwd
  read -r dev ino < <(stat -Lc '%d %i' "$WINEPREFIX" 2>/dev/null) || return 0
  local suffix
  printf -v suffix '/server-%x-%x' "$dev" "$ino"
  for p in $(pgrep -x 'wineserver(64)?' 2>/dev/null); do
    cwd=$(readlink "/proc/$p/cwd" 2>/dev/null)
    case "$cwd" in "${TMPDIR:-/tmp}"/*"$suffix") echo "$p"; return 0 ;; esac
  done
}
# The processes given and every process they started (looked up again
# every few seconds: programs come and go). Each process's children are
# read from its threads' lists in /proc by the shell itself: a listing of
# every process of the machine (ps) at each look cost a tenth of a second
# of processor time on a busy machine, and every test slot and every wait
# of a test looks every few seconds.
work_clock_tree() {   # work_clock_tree PID...
  work_clock_tree_of "$@"
  echo "$WORK_CLOCK_FOUND"
}
# The same, left in WORK_CLOCK_FOUND (a command substitution is a process
# of its own, and the clock looks every few seconds).
work_clock_tree_of() {   # work_clock_tree_of PID...
  local p list=("$@") seen=" " children
  local -a kids
  while [ ${#list[@]} -gt 0 ]; do
    p=${list[0]}
    list=("${list[@]:1}")
    [ -n "$p" ] || continue
    case "$seen" in *" $p "*) continue ;; esac
    seen+="$p "
    for children in /proc/"$p"/task/*/children; do
      # (The list ends without a line's end: read fills it and says no.)
      kids=()
      read -r -a kids 2>/dev/null <"$children"
      list+=("${kids[@]}")
    done
  done
  WORK_CLOCK_FOUND=$seen
}
work_clock_tick() {   # work_clock_tick PID...
  local now=${EPOCHREALTIME//[.,]/} p run delay most=0 step prev
  now=$((now / 1000))
  if [ $((now - WORK_CLOCK_TREE_AT)) -ge 3000 ]; then
    if [ -z "$WORK_CLOCK_SERVER" ] || [ ! -d "/proc/$WORK_CLOCK_SERVER" ] ||
       [ "$WORK_CLOCK_SERVER_OF" != "${WINEPREFIX:-}|${TMPDIR:-}" ]; then
      WORK_CLOCK_SERVER=$(work_clock_server)
      WORK_CLOCK_SERVER_OF="${WINEPREFIX:-}|${TMPDIR:-}"
    fi
    work_clock_tree_of "$@" $WORK_CLOCK_SERVER
    WORK_CLOCK_TREE=$WORK_CLOCK_FOUND
    WORK_CLOCK_TREE_AT=$now
  fi
  # The process that waited longest for a processor since the last tick
  # sets how much of that time did not count. (The longest, not the sum:
  # processes that wait side by side lose the same time once.) The kernel
  # adds a wait to the run delay only once it is over: a process runnable
  # now has waited for all of the time it did not run, as far as is known.
  local step_all=$((now - ${WORK_CLOCK_AT:-$now})) stat state
  for p in $WORK_CLOCK_TREE; do
    read -r run delay _ 2>/dev/null <"/proc/$p/schedstat" || continue
    read -r stat 2>/dev/null <"/proc/$p/stat" || continue
    state=${stat##*) }
    state=${state%% *}
    prev=${WORK_CLOCK_DELAY[$p]:-}
    WORK_CLOCK_DELAY[$p]="$run $delay"
    [ -n "$prev" ] || continue
    step=$(((delay - ${prev#* }) / 1000000))
    if [ "$state" = R ] && [ $((step_all - (run - ${prev%% *}) / 1000000)) -gt "$step" ]; then
      step=$((step_all - (run - ${prev%% *}) / 1000000))
    fi
    [ "$step" -gt "$most" ] && most=$step
  done
  if [ -n "$WORK_CLOCK_AT" ]; then
    step=$((now - WORK_CLOCK_AT))
    [ "$most" -gt "$step" ] && most=$step
    WORK_CLOCK_MS=$((WORK_CLOCK_MS + step - most))
    WORK_STARVED_MS=$((WORK_STARVED_MS + most))
  fi
  WORK_CLOCK_AT=$now
}
# A pause of some seconds (work_clock_pause SECONDS) without starting a
# process: sleep is a program, and the waits and the test slots pause
# between looks many times a second.
work_clock_pause() {
  [ -n "${WORK_CLOCK_PAUSE_FD:-}" ] || exec {WORK_CLOCK_PAUSE_FD}<> <(:)
  read -r -t "$1" -u "$WORK_CLOCK_PAUSE_FD" _ || true
}
