#!/usr/bin/env bash
# Every way a user ends the program ends it with exit status 0, on a bare X
# display without a window manager, by X input (xdotool):
#   menu       logged in, 系统 → 退出系统 (Alt+S, Up to the last item, Return)
#   main-altf4 logged in, Alt+F4 on the main window
#   login-altf4 Alt+F4 on the login dialog
#   failed     a wrong password, Return, and Return on the box "登录失败！"
# A process that dies while it ends (a signal: exit status 128 + its
# number) hides any real failure from a caller that reads the status.
#   x_exit_status.sh PROGRAM [WAYS...]   (the built tovani.exe.so; WINEPREFIX set)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:?usage: x_exit_status.sh PROGRAM [WAYS...]}
shift
ways=("$@")
[ ${#ways[@]} -gt 0 ] || ways=(menu main-altf4 login-altf4 failed)
source "$ROOT/app/tests/x_program.sh" x-exit-status
# Named apart from tovani.exe.so, for which the program tests make Wine's
# windows unmanaged: here they are managed, as under scripts/run.sh.
cp "$program" "$folder/program.exe.so"

gone_process() { ! kill -0 "$pid" 2>/dev/null; }
gone() { [ -z "$(visible "$1")" ]; }

start() {   # start WAY
  xdotool mousemove 5 5
  PROGRAM_LOG=$(program_log "$1")
  ( cd "$folder" && exec wine "$folder/program.exe.so" >"$PROGRAM_LOG" 2>&1 ) &
  pid=$!
  wait_for "the login dialog with the keyboard ($1)" has_focus "用户登录"
}
log_in() {   # log_in WAY
  xdotool key Return
  xdotool type 3627
  xdotool key Return
  wait_for "the main window with the keyboard ($1)" has_focus "Tovani订单管理软件 - "
  wait_for "the login dialog gone ($1)" gone "用户登录"
  away
  wait_for "idle program ($1)" quiet
}

failures=()
for way in "${ways[@]}"; do
  start "$way"
  case "$way" in
    menu)
      log_in "$way"
      before=$(others_shown)
      xdotool key alt+s
      wait_for "the 系统 menu" more_others_shown "$before"
      # 退出系统 is the menu's last item: Up from the first wraps to it.
      xdotool key Up Return ;;
    main-altf4)
      log_in "$way"
      xdotool key alt+F4 ;;
    login-altf4)
      wait_for "idle program ($way)" quiet
      xdotool key alt+F4 ;;
    failed)
      xdotool key Return
      xdotool type 0000
      xdotool key Return
      # (Without a window manager the box takes the keys through the
      # dialog's X window, which keeps the display's focus.)
      wait_for "the box 登录失败！" shown "^错误$"
      wait_for "idle program ($way)" quiet
      xdotool key Return ;;
    *) fail "no way to end the program called $way" ;;
  esac
  # (Bounded by the waits' bound: a program that does not end fails here.)
  WAIT_BOUND=60 wait_for "the end of the program ($way)" gone_process
  wait "$pid" 2>/dev/null
  status=$?
  echo "$way: the program ended with exit status $status"
  if [ "$status" -ne 0 ]; then
    failures+=("$way ($status)")
    echo "--- what the program printed ($way):"
    tail -n 50 "$PROGRAM_LOG"
  fi
  pid=""
done
[ ${#failures[@]} -eq 0 ] || fail "the program ended with a non-zero status: ${failures[*]}"
echo "every end of the program has exit status 0: ${ways[*]}"
exit 0
