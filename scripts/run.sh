#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it under Wine.
#   PROGRAM_DIR  the program's folder (default: ~/tovani): the program file,
#                data.mdb (made by the program when missing) and the folders
#                bak, Pictures, mb and price
#   BUILD_DIR    build folder (default: build)
#   JOBS         parallel compile jobs (default: all processors)
#   WINE_KEEP    seconds Wine stays up after the program ends (default: 300),
#                so that a start soon after does not boot Wine again
# The program shows on the display in DISPLAY; without one it runs on an
# Xvfb display of its own (nothing to see, but it runs), or on the display
# where Wine of its prefix already runs.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
PROGRAM_DIR=${PROGRAM_DIR:-$HOME/tovani}
# The package check runs once, and again when the set-up script changes.
SETUP_STAMP="$BUILD_DIR/.setup-done"
# (What the run command says to its user is said in Chinese; the tools it
# runs, the build's compiler among them, speak for themselves.)
refuse() {
  echo "$*" >&2
  exit 1
}
if [ ! -f "$SETUP_STAMP" ] || [ "$ROOT/scripts/setup.sh" -nt "$SETUP_STAMP" ]; then
  bash "$ROOT/scripts/setup.sh" || refuse "无法安装程序所需的软件包（见上面的输出），程序没有启动。"
  mkdir -p "$BUILD_DIR"
  touch "$SETUP_STAMP"
fi

# Paths relative to the build folder, so clones, worktrees and build
# folders share cache hits.
source "$ROOT/scripts/buildpaths.sh"
export CXX=wineg++ CC=winegcc

# A prefix of its own: the tests' prefix keeps settings meant for a display
# without window manager. Of Wine's messages only its display diagnostics
# are shown: why no window could be made, where none can.
export WINEPREFIX=${WINEPREFIX:-$BUILD_DIR/wineprefix-run} WINEDEBUG=-all,err+winediag WINEDLLOVERRIDES='mscoree=;mshtml='
# A Chinese program runs under a Chinese locale: Wine's own dialogs (open,
# save, print) and the date pickers then follow Chinese conventions.
# (wineprefix.sh generates the locale when the system lacks it.)
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
source "$ROOT/scripts/xvfb.sh"
source "$ROOT/scripts/wineprograms.sh"
DESKTOP_PID=""
PROGRAM_PID=""
at_exit() {
  # Wine's desktop started ahead for a program that never came (a failed
  # build) is ended; the wineserver then ends WINE_KEEP seconds later.
  if [ -n "$DESKTOP_PID" ] && grep -qa 'explorer\.exe' "/proc/$DESKTOP_PID/cmdline" 2>/dev/null; then
    kill "$DESKTOP_PID" >/dev/null 2>&1 || true
  fi
  if [ -n "$XVFB_PID" ]; then
    # The program on our own display ends with it; Wine with it, unless
    # another copy (on another display) runs in the prefix.
    if [ -n "$(wine_programs "$WINEPREFIX" | grep -vx "${PROGRAM_PID:-0}")" ]; then
      [ -z "$PROGRAM_PID" ] || kill "$PROGRAM_PID" >/dev/null 2>&1 || true
      XVFB_PIDS=()
      kill "$XVFB_PID" >/dev/null 2>&1 || true
    else
      stop_all
    fi
  fi
}
trap at_exit EXIT
# Interrupted or ended from outside (Ctrl+C, kill, the terminal closed), the
# run ends the same way: the program on its own display goes with it.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# A program and its prefix's desktop process (explorer.exe /desktop, which
# the prefix's first program starts on its own display) share one display:
# Wine's X11 driver uses the X ids of the desktop process's windows on the
# program's display, where they name another window or none ("BadWindow",
# which ends the program). Where Wine of the prefix already runs on a
# display, the program shows there.
WINE_DISPLAY=$(wine_desktop_display "$WINEPREFIX")
if [ -n "$WINE_DISPLAY" ] && [ "$WINE_DISPLAY" != "${DISPLAY:-}" ]; then
  if [ -z "${DISPLAY:-}" ]; then
    echo "没有设置 DISPLAY：程序显示在显示 $WINE_DISPLAY 上，Wine 前缀 $WINEPREFIX 的 Wine 正在那里运行。"
    export DISPLAY=$WINE_DISPLAY
  else
    refuse "程序不能在显示 $DISPLAY 上启动：Wine 前缀 $WINEPREFIX 的 Wine 正在显示 $WINE_DISPLAY 上运行（那里开着这个程序，或者它刚结束不久），这个前缀的程序只能显示在 $WINE_DISPLAY 上。请在那里启动（DISPLAY=$WINE_DISPLAY），或者用另一个 Wine 前缀启动（WINEPREFIX=…）。"
  fi
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "没有设置 DISPLAY：程序在一个自己的 Xvfb 虚拟显示上运行（看不到它的窗口）。"
  start_xvfb || refuse "无法启动 Xvfb 虚拟显示（见上面的输出），程序没有启动。"
fi
# (A prefix made here is left with no wineserver of its set-up running:
# the lasting one below could not start beside it.)
bash "$ROOT/scripts/wineprefix.sh" "$WINEPREFIX" || refuse "无法准备 Wine 前缀 $WINEPREFIX（见上面的输出），程序没有启动。"

# Wine boots (or, while it is still up from a run a moment ago, brings up its
# desktop again) while the build is looked at: the program's first window
# waits for Wine's desktop process, started here instead. The wineserver
# stays WINE_KEEP seconds after the program ends, with the services Wine
# booted, so that the next start skips the boot; on a display of our own it
# ends with the display.
# (A wineserver already running is left as it is: the one a run a moment
# ago started, which lasts the same way, or another copy's started at the
# same moment. Waiting here for it to end held this copy back until the
# other copy ended.)
if [ -z "$XVFB_PID" ]; then
  wineserver -p"${WINE_KEEP:-300}" >/dev/null 2>&1 || true
fi
DESKTOP_PID=$(sh -c 'wine explorer.exe /desktop </dev/null >/dev/null 2>&1 & echo $!')

# Configured once; the build itself configures again when a CMakeLists.txt
# changes. An unchanged tree then costs one look of ninja's.
no_build() {
  refuse "程序没有构建成功（上面是构建的输出），无法启动。请改正构建的错误后再运行；程序文件夹 $PROGRAM_DIR 中的文件没有改动。"
}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S "$SOURCE_LINK" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || no_build
fi
ninja -C "$BUILD_DIR" -j "${JOBS:-$(nproc)}" tovani || no_build

mkdir -p "$PROGRAM_DIR"/{bak,Pictures,mb,price}
# A new build replaces the program file, never writes over it: a copy of
# the program that runs from it (the user's, with what was typed in it)
# keeps the file it started with and goes on until the user ends it; the
# new build starts beside it.
PROGRAM="$PROGRAM_DIR/tovani.exe.so"
if ! cmp -s "$BUILD_DIR/app/tovani.exe.so" "$PROGRAM"; then
  running=$(wine_programs_using "$PROGRAM" | xargs)
  if [ -n "$running" ]; then
    echo "程序的一个副本正在从 $PROGRAM_DIR 运行（进程 $running）：它继续使用它启动时的版本，新构建的程序在它旁边启动。"
  fi
  # (A file of this run's own first: two runs started at once each copy.)
  cp -f "$BUILD_DIR/app/tovani.exe.so" "$PROGRAM.new$$"
  mv -f "$PROGRAM.new$$" "$PROGRAM"
fi

cd "$PROGRAM_DIR"
# The desktop process ends by itself a second after the program's windows.
DESKTOP_PID=""
if [ -n "$XVFB_PID" ]; then
  # Waited for in the background, so that a signal ends the wait at once
  # (a foreground command would hold the traps until it ended); at_exit
  # then ends the program (wineserver -k) and the display.
  wine "$PROGRAM" &
  PROGRAM_PID=$!
  wait $PROGRAM_PID
else
  trap - EXIT
  exec wine "$PROGRAM"
fi
