# Sourced by the tests that run the program on a bare X display: the
# program's environment as scripts/run.sh gives it (its window names are
# then readable), the display in DISPLAY, a scratch folder, and a clean-up
# on exit that ends the programs started and the folder.
#   source x_program.sh STEM      (ROOT set to the checkout)
# Leaves: folder (the scratch folder), pid / pids (programs the caller
# starts, ended on exit), PROGRAM_LOG and program_log (where a program
# started writes what it and Wine print), fail MESSAGE (prints FAIL, with
# what the programs printed and the windows on the screen, and exits 1),
# the waits of waits.sh and the looks at windows below.
# Tests run at once each need a Wine prefix of their own (scripts/test.sh
# gives each slot one): one wineserver keeps one foreground window for all
# its programs, whatever display they show on, so a program coming up on
# another display takes the keyboard from this one and the keys typed here
# go to that program.
# A program and the desktop process of its prefix (explorer.exe /desktop,
# started by the prefix's first program on that program's display) share
# one display: Wine's X11 driver uses the X ids of the desktop process's
# windows (its cursor-clip window) on the program's own display, where they
# name another window or none ("BadWindow", which ends the program). So:
#  - in a test slot the program shows on the slot's display, a bare Xvfb
#    whose Wine (the slot's wineserver and desktop process) lasts for the
#    whole run;
#  - a test that changes its display for good (a window manager that runs
#    or ran there, the keyboard's map, the display's end) sets
#    X_DISPLAY=own before it sources this, as does every test run outside a
#    slot: it gets a fresh Xvfb and Wine of its own on it (a copy of the
#    prefix, booted as a slot's), both ended with the test.
# Either way the desktop processes of the prefix are checked to be on the
# test's display when it starts and when it ends.
# Wine's own errors are kept (its notes of what it lacks are many and say
# nothing of a fault).
export WINEDEBUG=fixme-all WINEDLLOVERRIDES='mscoree=;mshtml='
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
source "$ROOT/scripts/xvfb.sh"
folder=$(mktemp -d "/tmp/tovani-$1.XXXXXX")
pid=""
pids=()
own_wine=""
x_program_cleanup() {
  local p apart=""
  desktops_on_display "at the end" || apart=1
  for p in $pid "${pids[@]}"; do kill -9 "$p" >/dev/null 2>&1; done
  if [ -n "$own_wine" ]; then
    WINEPREFIX=$own_wine wineserver -k >/dev/null 2>&1
    WINEPREFIX=$own_wine wineserver -w >/dev/null 2>&1
  fi
  for p in "${XVFB_PIDS[@]}"; do kill "$p" >/dev/null 2>&1; done
  rm -rf "$folder"
  [ -z "$apart" ] || exit 1
}
trap x_program_cleanup EXIT
# The desktop processes of the prefix (its wineserver's) are on DISPLAY;
# when one is not, says which and where (with WHEN) and answers false.
desktops_on_display() {   # desktops_on_display WHEN
  local p shown item ok=0
  local -a environ
  for p in $(pgrep -f 'explorer\.exe /desktop'); do
    mapfile -d "" -t environ 2>/dev/null <"/proc/$p/environ" || continue
    shown="" item=""
    for item in "${environ[@]}"; do
      case "$item" in DISPLAY=*) shown=${item#DISPLAY=} ;; esac
    done
    for item in "${environ[@]}"; do
      [ "$item" = "WINEPREFIX=$WINEPREFIX" ] || continue
      [ "$shown" = "$DISPLAY" ] && continue
      echo "FAIL: the desktop process $p of $WINEPREFIX is on the display '$shown', not on the test's display $DISPLAY ($1)"
      ok=1
    done
  done
  return $ok
}
# The processes of the test's Wine prefix (WINEPREFIX in their environment)
# whose command line matches PATTERN (as pgrep -f reads it), in the order
# they started: a program of the same name that another run on the machine
# started in a prefix of its own is not one of them.
prefix_pids() {   # prefix_pids PATTERN
  local p item
  local -a environ
  for p in $(pgrep -f -- "$1"); do
    mapfile -d "" -t environ 2>/dev/null <"/proc/$p/environ" || continue
    for item in "${environ[@]}"; do
      [ "$item" = "WINEPREFIX=$WINEPREFIX" ] && { echo "$p"; break; }
    done
  done
}
# What each program the test starts prints, and Wine with it, goes to a
# file of its own here (program_log NAME names it; PROGRAM_LOG is the one
# of a test that starts one program), shown when the test fails: why a
# program ended or did not come up is then known.
mkdir -p "$folder/output"
PROGRAM_LOG=${PROGRAM_LOG:-$folder/output/program.log}
program_log() { echo "$folder/output/$1.log"; }
show_output() {
  local f focus
  for f in "$folder"/output/*; do
    [ -s "$f" ] || continue
    echo "--- what $(basename "$f" .log) printed (the last 200 lines):"
    tail -n 200 "$f"
  done
  [ -n "${DISPLAY:-}" ] || return 0
  echo "--- the named windows, from the top down (a window manager's frames hold the program's):"
  xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' | grep -v ' 1x1+'
  focus=$(xdotool getwindowfocus 2>/dev/null)
  echo "--- the keyboard: on X window ${focus:-none} '$(xdotool getwindowname "${focus:-0}" 2>/dev/null)'"
}
fail() {
  echo "FAIL: $*"
  show_output
  exit 1
}
if [ "${X_DISPLAY:-}" != own ] && [ -n "${TOVANI_TEST_SLOTS:-}" ] && [ -n "${TOVANI_SLOT_XVFB:-}" ] &&
   [ -n "${DISPLAY:-}" ]; then
  # The slot's display (its server's time counts for the waits' bounds).
  XVFB_PID=$TOVANI_SLOT_XVFB
else
  new_xvfb || fail "no Xvfb"
  export DISPLAY=$NEW_DISPLAY
  # Wine of its own on it: a copy of the prefix, with its wineserver, Wine's
  # background services and a process that keeps its desktop open booted
  # as a test slot's are (scripts/slotwine.sh), so that the programs the
  # test starts find them as in a slot.
  source "$ROOT/scripts/prefixcopy.sh"
  source "$ROOT/scripts/slotwine.sh"
  copy_prefix_linked "$WINEPREFIX" "$folder/prefix"
  export WINEPREFIX=$folder/prefix
  own_wine=$WINEPREFIX
  start_slot_wine
fi
desktops_on_display "at the start" || fail "the prefix's desktop process is on another display"

source "$ROOT/app/tests/waits.sh"

# The focus helpers of the programs on the test's display (the processes
# that give the keyboard where the user clicks, started by the program).
focus_helpers() {
  local p
  for p in $(pgrep -x tovani-click); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "DISPLAY=$DISPLAY" && echo "$p"
  done
  return 0
}

# Top-level windows on the screen (a menu that drops down is one more).
shown_count() { xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | wc -l; }
more_shown() { [ "$(shown_count)" -gt "$1" ]; }
# The same without the login dialog, which stays on the screen a moment
# after the main window comes up with the keyboard (Wine hides it slowly on
# a display without a window manager). (Looked at before the windows are
# counted: a dialog leaving in between makes one wait more, never a wrong
# count.)
others_shown() {
  local login=0
  [ -n "$(xdotool search --onlyvisible --name "用户登录" 2>/dev/null | head -n 1)" ] && login=1
  echo $(($(shown_count) - login))
}
more_others_shown() { [ "$(others_shown)" -gt "$1" ]; }
# The first window on the screen of that name, and whether there is one.
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
# The same into VARIABLE, as a condition to wait for: a search made while
# windows come and go can find none for a moment, and an empty id handed to
# xwininfo makes it wait for a click on the screen.
found() {   # found VARIABLE NAME
  printf -v "$1" '%s' "$(visible "$2")"
  [ -n "${!1}" ]
}
shown() { [ -n "$(visible "$1")" ]; }
# The pointer moved to a place inside a window (the forms' own layout),
# counted from the window's corner.
at() {   # at WINDOW X Y
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3))
}
# The display's keyboard focus is on the window of that name. (Before the
# window is on the screen there is none to compare with: keys sent then go
# to no window of the program, and the wait goes on.)
has_focus() {
  local window
  window=$(visible "$1")
  [ -n "$window" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]
}
# The system menu of the window with the keyboard (Alt+Space) in the program
# in $pid, and the item of that key chosen (r: 还原, x: 最大化).
system_menu() {   # system_menu KEY
  local before
  away
  wait_for "idle program" quiet
  before=$(shown_count)
  xdotool key alt+space
  wait_for "the system menu" more_shown "$before"
  xdotool key "$1"
}
# The first value of the first row a query of the program's data file
# answers ("" for none or NULL).
sql() {
  python3 -c 'import sqlite3, sys
row = sqlite3.connect(sys.argv[1], timeout=30).execute(sys.argv[2]).fetchone()
print("" if row is None or row[0] is None else row[0])' "$folder/data.mdb" "$1"
}
