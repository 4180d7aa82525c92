# Starts an Xvfb of our own on a free display and stops it (with the
# prefix's wineserver) when the calling script ends.
#
# The server is started with a resource database of one harmless entry:
# without any, libX11 looks for ~/.Xdefaults files again at every resource
# query (it caches only a database it found), and Wine's X11 driver asks at
# every font and device-context set-up, hundreds of times per grid page.
# -noreset keeps that database when the last client disconnects.
source "$(dirname "${BASH_SOURCE[0]}")/workclock.sh"
XVFB_PID=""
XVFB_PIDS=()
# new_xvfb: starts one server, lets it choose a free display (no race with
# other runs starting servers at the same time) and sets NEW_DISPLAY to ":N".
# A server that does not name its display (it ended, or its word never
# came) is ended and another started (two tries more), and what went wrong
# is shown.
new_xvfb() {
  local try
  for try in 1 2 3; do
    start_one_xvfb && return 0
    kill "$XVFB_PID" >/dev/null 2>&1
  done
  return 1
}
start_one_xvfb() {
  local fifo fd n="" said rc
  fifo=$(mktemp -u /tmp/tovani-xvfb.XXXXXX)
  said=$(mktemp /tmp/tovani-xvfb-said.XXXXXX)
  mkfifo "$fifo"
  # (Opened for reading and writing: the opening does not wait for the
  # server.)
  exec {fd}<>"$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >"$said" 2>&1 &
  XVFB_PIDS+=($!)
  XVFB_PID=$!
  # The server names its display once it is ready: at a load of 40 on
  # eight processors that took ten seconds. Two minutes of the work clock
  # (workclock.sh: the server's time waiting for a processor is left out)
  # bound a server that never gets there.
  # (It writes the number and the line's end apart: a read that timed out
  # between the two keeps what it read, and the next adds the rest.)
  local began=$SECONDS part
  work_clock_start
  until read -r -t 0.2 part <&"$fd"; do
    n+=$part
    part=""
    kill -0 "$XVFB_PID" 2>/dev/null || break
    work_clock_tick "$XVFB_PID"
    [ "$WORK_CLOCK_MS" -lt 120000 ] || break
  done
  n+=$part
  exec {fd}<&-
  rm -f "$fifo"
  if [ -z "$n" ]; then
    if kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "Xvfb 虚拟显示 $((SECONDS - began)) 秒内没有报出它的显示编号（计入 $((WORK_CLOCK_MS / 1000)) 秒，另有 $((WORK_STARVED_MS / 1000)) 秒在等待处理器）。" >&2
    else
      wait "$XVFB_PID" 2>/dev/null
      rc=$?
      echo "Xvfb 虚拟显示在报出显示编号之前就结束了（退出码 $rc），它的输出：" >&2
      tail -n 20 "$said" >&2
    fi
    rm -f "$said"
    return 1
  fi
  rm -f "$said"
  printf 'tovani.display: xvfb\n' | DISPLAY=":$n" xrdb -nocpp -load - || true
  NEW_DISPLAY=":$n"
}
start_xvfb() {
  new_xvfb || return 1
  export DISPLAY="$NEW_DISPLAY"
}
stop_all() {
  wineserver -k >/dev/null 2>&1 || true
  local p
  for p in "${XVFB_PIDS[@]}"; do kill "$p" >/dev/null 2>&1 || true; done
}
