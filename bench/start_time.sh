#!/usr/bin/env bash
# How long a start of the program takes, the way a user starts it: from
# `scripts/run.sh` until the login window is on the screen.
#
#   bash bench/start_time.sh [RUNS]     (default 5 runs of each kind)
#
# Runs on an Xvfb display of its own, with a program folder of its own. The
# first start installs, builds and makes the prefix as needed and is not
# counted. Then the unchanged, installed tree is started RUNS times in two
# ways:
#   cold  with no Wine server left from the start before (as after a reboot,
#         or once the server has ended, WINE_KEEP seconds after the program)
#   warm  two seconds after the program before it ended, with the Wine server
#         run.sh keeps up for a while
# Prints each time, the medians and whether each is within the target of
# 1.5 s.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-5}
TARGET_MS=1500
command -v xwininfo >/dev/null || { echo "start_time.sh: xwininfo is missing (package x11-utils)" >&2; exit 1; }

export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
export WINEPREFIX=${WINEPREFIX:-$BUILD_DIR/wineprefix-run}
WORK=$(mktemp -d /tmp/tovani-start.XXXXXX)
export PROGRAM_DIR="$WORK/program"
source "$ROOT/scripts/xvfb.sh"
start_xvfb
RUN_PID=""
# Ends the program: run.sh ends by starting the program in its own process,
# so run.sh's process is the program's. Its windows are gone when it is.
end_program() {
  if [ -n "$RUN_PID" ]; then
    kill "$RUN_PID" >/dev/null 2>&1 || true
    wait "$RUN_PID" 2>/dev/null || true
    RUN_PID=""
  fi
  local n=0
  while login_shown; do
    n=$((n + 1))
    if [ "$n" -gt 200 ]; then echo "start_time.sh: the program did not end" >&2; return 1; fi
    sleep 0.05
  done
}
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
cleanup() {
  end_program
  stop_wine
  stop_all
  rm -rf "$WORK"
}
trap cleanup EXIT

# The login window: a mapped top-level window with the login caption.
login_shown() {
  local id
  for id in $(xwininfo -root -children 2>/dev/null | grep -F '"用户登录"' | awk '{print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
  done
  return 1
}

# Starts run.sh in a process group of its own and sets START_MS to the
# milliseconds until the login window shows (or fails after 60 s).
START_MS=""
start_once() {
  local t0 t1
  t0=$(date +%s%N)
  setsid bash "$ROOT/scripts/run.sh" >"$WORK/run.log" 2>&1 &
  RUN_PID=$!
  until login_shown; do
    if ! kill -0 "$RUN_PID" 2>/dev/null; then
      echo "start_time.sh: the program ended before its login window showed:" >&2
      cat "$WORK/run.log" >&2
      return 1
    fi
    if [ $(( ($(date +%s%N) - t0) / 1000000 )) -gt 60000 ]; then
      echo "start_time.sh: no login window within 60 s" >&2
      return 1
    fi
    sleep 0.01
  done
  t1=$(date +%s%N)
  START_MS=$(( (t1 - t0) / 1000000 ))
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
verdict() { if [ "$1" -le "$TARGET_MS" ]; then echo "within"; else echo "OVER"; fi; }

echo "Warming up (installs, builds and makes the prefix when needed)..."
stop_wine
start_once
end_program
stop_wine

cold=()
for i in $(seq 1 "$RUNS"); do
  start_once
  end_program
  stop_wine
  echo "cold start $i: $START_MS ms"
  cold+=("$START_MS")
done

# The first warm start follows one that leaves the server up.
start_once
end_program
warm=()
for i in $(seq 1 "$RUNS"); do
  sleep 2
  start_once
  end_program
  echo "warm start $i: $START_MS ms"
  warm+=("$START_MS")
done

c=$(median "${cold[@]}")
w=$(median "${warm[@]}")
echo "median cold: $c ms ($(verdict "$c") the target of $TARGET_MS ms)"
echo "median warm: $w ms ($(verdict "$w") the target of $TARGET_MS ms)"
