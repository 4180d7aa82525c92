# Sourced by the tests that drive or watch the program from outside: waits
# for a state, and the program's idleness.
#   source waits.sh     (the caller defines fail MESSAGE, which prints FAIL
#                        and exits 1, and sets pid to the program watched)
pid=${pid:-}

# Waits until CONDITION holds; the program in $pid, when set, must not end
# meanwhile. Each wait says what it waited for and how long, so that the
# output of a test shows where it was and whether it was slow or stuck.
# WAIT_BOUND seconds (default 120: a program starting on a loaded two-core
# machine) end a wait for a state that never comes with its own failure:
# seconds of the work clock (scripts/workclock.sh), which leaves out the
# time the program (pid, and the copies in pids), its wineserver, its
# display server (XVFB_PID) and the processes in WATCH spent waiting for a
# processor: a machine loaded
# on every processor makes a step slow, not failed, while a program that
# is stuck, or busy without reaching the state, ends the wait as on a
# quiet machine. A condition may say in SEEN what it found instead, for
# the failure. WAIT_PAUSE seconds lie between two looks: 0 for a state to
# be acted on the moment it comes (a title a fast typist types at as soon
# as it shows). By default a tenth of a second in a wait's first two
# seconds, a quarter up to its tenth, then half a second: a look (a search
# of the screen's windows) costs the display server and the shell more
# than the program's own steps, and the long waits (a program starting on
# a loaded machine) would otherwise take more processor time than what
# they wait for.
WAIT_BOUND=${WAIT_BOUND:-120}
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/workclock.sh"
waits_tick() {
  # shellcheck disable=SC2086
  work_clock_tick $pid ${pids[*]:-} ${WATCH:-} ${XVFB_PID:-}
}
# How much of a wait went to waiting for a processor, when it did.
starved_note() {
  [ "$WORK_STARVED_MS" -ge 1000 ] && echo " ($((WORK_STARVED_MS / 1000)) s of it waiting for a processor)"
}
wait_for() {   # wait_for WHAT CONDITION...
  local what=$1 began=$SECONDS ticked=$SECONDS rc
  shift
  SEEN=""
  work_clock_start
  waits_tick
  while :; do
    if "$@"; then
      waits_tick
      echo "waited $((SECONDS - began)) s for $what$(starved_note)"
      return 0
    fi
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      # (Its exit code, when this shell started it.)
      wait "$pid" 2>/dev/null
      rc=$?
      [ "$rc" = 127 ] && rc="" || rc=" with exit code $rc"
      fail "the program ended$rc while waiting for $what"
    fi
    if [ "$SECONDS" != "$ticked" ]; then
      ticked=$SECONDS
      waits_tick
      [ "$WORK_CLOCK_MS" -lt $((WAIT_BOUND * 1000)) ] ||
        fail "no $what within $WAIT_BOUND s${SEEN:+ ($SEEN)}$(starved_note)"
    fi
    if [ -n "${WAIT_PAUSE:-}" ]; then
      [ "$WAIT_PAUSE" = 0 ] || work_clock_pause "$WAIT_PAUSE"
    elif [ $((SECONDS - began)) -lt 2 ]; then
      work_clock_pause 0.1
    elif [ $((SECONDS - began)) -lt 10 ]; then
      work_clock_pause 0.25
    else
      work_clock_pause 0.5
    fi
  done
}
# The program in $pid has done what it was given: none of its threads is
# running or waiting for a processor or the disk, and it uses no processor
# time for three tenths of a second (no work left that it posted to itself,
# no layout in progress). On a loaded machine a program starved of
# processor time is still runnable: it is not taken for idle. (Asked with
# the pointer away from the program: see away.)
# (Left in CPU: a command substitution is a process of its own.)
cpu() {
  local line f
  CPU=""
  read -r line 2>/dev/null <"/proc/$pid/stat" || return 0
  read -r -a f <<<"${line##*) }"
  CPU=$((f[11] + f[12]))
}
resting() {
  local t line
  for t in /proc/"$pid"/task/*/stat; do
    # (Read by the shell itself: a command started for each thread took
    # seconds a look on a loaded machine.)
    read -r line 2>/dev/null <"$t" || continue
    case "${line##*) }" in R* | D*) return 1 ;; esac
  done
}
quiet() {
  local a b
  resting || return 1
  cpu
  a=$CPU
  work_clock_pause 0.3
  cpu
  b=$CPU
  [ -n "$a" ] && [ "$a" = "$b" ] && resting
}
# The pointer away from the program's windows, in the screen's far corner,
# while the program is waited for idle: a control under the pointer may
# answer it a while later (its hint, shown after a pause and hidden after
# another), and a program doing so is not idle yet.
away() { xdotool mousemove 1279 1023; }
# xwininfo given an empty window id (a search made while windows come and
# go can find none) would wait for a click on the screen, for ever: it
# answers that there is no window instead.
xwininfo() {
  local a prev=""
  for a; do
    if [ "$prev" = -id ] && [ -z "$a" ]; then
      echo "xwininfo: no window id" >&2
      return 1
    fi
    prev=$a
  done
  command xwininfo "$@"
}
# The window (an X window id) is on the screen, laid out at its size and
# ready for input: its place and size are the same before and after the
# program in $pid was idle, and it is still on the screen.
settled() {   # settled WINDOW
  local before after
  # (No window, as when a search made while windows come and go finds
  # none: xwininfo given no id would wait for a click on the screen.)
  [ -n "$1" ] || { SEEN="no such window on the screen"; return 1; }
  before=$(xwininfo -id "$1" 2>/dev/null | grep -E 'Absolute|Width|Height|Map State')
  case "$before" in *IsViewable*) ;; *) return 1 ;; esac
  quiet || return 1
  after=$(xwininfo -id "$1" 2>/dev/null | grep -E 'Absolute|Width|Height|Map State')
  [ "$before" = "$after" ]
}
# The same for the window a command names, looked for anew at each try.
settled_of() {   # settled_of COMMAND...
  settled "$("$@")"
}
