#!/usr/bin/env bash
# The program starts on a fresh wineserver whose desktop process
# (explorer.exe /desktop) is slow to come up, as on a loaded machine: it
# waits for the desktop and shows its login, alone and with a second copy
# started at the same moment, instead of being left without windows by
# Wine's null display driver. A start whose desktop process never gets
# ready (every one held for good) says why, in Chinese, on its standard
# error and in a box that needs no desktop process (its user may have
# started it from a launcher, with no console to read); answered, the
# program ends with exit code 1.
#   slow_desktop.sh PROGRAM X_STAND_IN   (the built tovani.exe.so and
#       x_stand_in; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: slow_desktop.sh PROGRAM X_STAND_IN}
stand_in=${2:?usage: slow_desktop.sh PROGRAM X_STAND_IN}
source "$ROOT/app/tests/x_program.sh" slow-desktop
source "$ROOT/scripts/prefixcopy.sh"
cp "$program" "$folder/program.exe.so"
use_own_prefix "$folder"
stopped=()
slow_desktop_cleanup() {
  local p
  for p in "${stopped[@]}"; do kill -CONT "$p" 2>/dev/null; done
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  x_program_cleanup
}
trap slow_desktop_cleanup EXIT

# The desktop processes of the test's prefix.
# (Read by the shell itself: a desktop process that makes the desktop
# window before it is held is not slow.)
desktops() {
  local p item
  local -a environ
  for p in $(pgrep -f 'explorer\.exe'); do
    mapfile -d "" -t environ 2>/dev/null <"/proc/$p/environ" || continue
    for item in "${environ[@]}"; do
      [ "$item" = "WINEPREFIX=$WINEPREFIX" ] && echo "$p"
    done
  done
}
# Stops the desktop processes of the prefix not yet stopped; true when one
# is held.
hold_desktops() {
  local p
  for p in $(desktops); do
    case " ${stopped[*]} " in *" $p "*) ;; *) kill -STOP "$p" && stopped+=("$p") ;; esac
  done
  [ "${#stopped[@]}" -gt 0 ]
}
# COPIES copies of the program started at once on a fresh wineserver, with
# every desktop process that comes up stopped for HOLD seconds from the
# first one's start: Wine's own wait for the desktop (about ten seconds)
# then runs out, as on a loaded machine.
# (One already there, of another desktop, is held before they start, and
# the desktop processes they start are held as soon as they are seen.)
start_with_slow_desktop() {   # start_with_slow_desktop HOLD COPIES
  local hold=$1 began p n
  hold_desktops
  for n in $(seq "$2"); do
    ( cd "$folder" && exec wine "$folder/program.exe.so" >"$(program_log "copy$n")" 2>&1 ) &
    pids+=($!)
  done
  pid=${pids[0]}
  hold_desktops || wait_for "a desktop process to hold" hold_desktops
  began=$SECONDS
  while [ $((SECONDS - began)) -lt "$hold" ]; do
    hold_desktops
    sleep 0.02
  done
  echo "held ${#stopped[@]} desktop process(es) for $hold s"
  for p in "${stopped[@]}"; do kill -CONT "$p" 2>/dev/null; done
  stopped=()
}

# N login windows on the screen; a copy that ended meanwhile fails the test
# at once.
logins() {
  local p
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null || fail "a copy ended before its login showed"; done
  [ "$(xdotool search --onlyvisible --name "用户登录" 2>/dev/null | wc -l)" -ge "$1" ]
}
# Ends the copies and the test prefix's wineserver, for a fresh start.
end_all() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  pids=()
  pid=""
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
}

for copies in 1 2; do
  start_with_slow_desktop 20 "$copies"
  wait_for "$copies login window(s) after a slow desktop" logins "$copies"
  grep -l nodrv "$folder"/output/*.log && fail "a copy fell back to Wine's null display driver"
  end_all
done
# A desktop process that is ready but serves another desktop: as the one of
# a desktop an earlier program left, which Wine closes a moment after that
# program ends while its desktop process takes its time to end on a loaded
# machine; a program starting in between is given a new desktop. (Here a
# desktop of another name, which stays.) The copy does not take that
# process for its own: it starts its desktop process and waits for it,
# slow as it is. Had it taken it, its first window would have Wine start a
# desktop process and give it ten seconds, which a held one does not use
# unless it made the desktop window before it was held: Wine's trace of
# its windows says whether Wine started one.
( cd "$folder" && exec wine explorer /desktop=other,640x480 >"$(program_log other-desktop)" 2>&1 ) &
other=$!
# (Its window on the screen, and the process at rest: past its start.)
other_desktop_ready() {
  local p
  [ -n "$(visible "other - Wine desktop")" ] || return 1
  p=$(desktops | head -n 1)
  [ -n "$p" ] && (pid=$p && quiet)
}
wait_for "the other desktop's desktop process" other_desktop_ready
WINEDEBUG=fixme-all,trace+win start_with_slow_desktop 20 1
wait_for "a login window beside another desktop's desktop process" logins 1
grep -l nodrv "$folder"/output/*.log && fail "the copy fell back to Wine's null display driver"
grep -q "get_desktop_window started explorer" "$(program_log copy1)" &&
  fail "the copy took another desktop's desktop process for its own: Wine started one at its first window"
kill -9 "$other" 2>/dev/null
end_all

# Every desktop process held for good: the program gives up waiting (the
# held one makes no progress), Wine's own wait for the one it starts at the
# first window runs out, and the program can make no window of Wine's. It
# says why (the desktop process, not the display, which is there) and shows
# it in a box made on the display itself, with the keyboard; Return answers
# it, and the program ends with exit code 1, with no login.
# (Held from within, HOLD_DESKTOP preloaded: a desktop process waits at its
# display's opening while the FIFO is there. Stopped from outside once
# seen, one was ready first on a loaded machine, and the program went on to
# its login and waited on the stopped one for ever.)
[ -f "${HOLD_DESKTOP:-}" ] || fail "no library to hold the desktop processes (HOLD_DESKTOP='${HOLD_DESKTOP:-}')"
hold=$folder/hold-desktop
mkfifo "$hold" || fail "no FIFO to hold the desktop processes"
release_desktops() {
  # (Opened for writing, the FIFO lets the waiting ones go; removed, it
  # holds none after.)
  [ -p "$hold" ] || return 0
  exec {release}<>"$hold"
  rm -f "$hold"
  exec {release}>&-
}
held_cleanup() {
  release_desktops
  slow_desktop_cleanup
}
trap held_cleanup EXIT
log=$(program_log gave-up)
( cd "$folder" && LD_PRELOAD=$HOLD_DESKTOP TOVANI_TEST_HOLD_DESKTOP=$hold \
    exec wine "$folder/program.exe.so" >"$log" 2>&1 ) &
held=$!
pids=("$held")
# The box: of the program's title, made by the program itself, on the
# screen with the keyboard. (A minute and more of the program's waiting
# first: it waits for the held desktop process to make progress.)
box=""
refusal_box() {
  found box "^Tovani订单管理软件$" || return 1
  [ "$(xdotool getwindowpid "$box" 2>/dev/null)" = "$held" ] || { SEEN="a window of that title not the program's"; return 1; }
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$box" ] || { SEEN="the box without the keyboard"; return 1; }
}
pid=$held WATCH=$held WAIT_BOUND=600 wait_for "the box that says why the program could not start" refusal_box
grep -q "程序无法创建窗口" "$log" || fail "the program that could make no window did not say why on its standard error"
grep -q "桌面进程.*没有准备好" "$log" || fail "the program did not say that the desktop process never got ready"
grep -q "没有可用的显示" "$log" && fail "the program said there was no usable display, though there was one"
# (A heap or stack the program broke as it made the box shows in what the
# C library and Wine say of it.)
grep -E "malloc\(\)|free\(\)|corrupted|err:seh|stack overflow" "$log" &&
  fail "the program that could make no window broke down as it ended"
# The words are drawn in it: dark pixels over its face (its icon, text and
# button's edges).
eval "$(xdotool getwindowgeometry --shell "$box")"
drawn=$("$stand_in" dark "$X" "$Y" "$WIDTH" "$HEIGHT")
[ "${drawn:-0}" -ge 500 ] || fail "the box shows no words (${drawn:-no} dark pixels in its ${WIDTH}x$HEIGHT)"
shown "用户登录" && fail "the program that could not start showed its login"
xdotool key Return
pid=""
gave_up() { ! kill -0 "$held" 2>/dev/null; }
WATCH=$held wait_for "the program to end once its box was answered" gave_up
wait "$held"
status=$?
pids=()
[ "$status" = 1 ] || fail "the program that could make no window ended with exit code $status, not 1"
shown "^Tovani订单管理软件$" && fail "the box stayed on the screen after its Return"
release_desktops
end_all
echo "a slow desktop delays the start of one copy and of two started at once, and another desktop's desktop process is not taken for it; it does not leave them without windows; a start whose desktop never gets ready says why in a box"
exit 0
