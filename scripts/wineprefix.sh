#!/usr/bin/env bash
# Creates the program's own Wine prefix (first argument) and writes the
# Chinese font replacements into its registry, so that 宋体 and the dialog
# fonts resolve to the program's CJK font. Does nothing if already made.
set -euo pipefail
PREFIX=${1:?usage: wineprefix.sh PREFIX}
# Two runs started at the same moment (two copies of the program) set up one
# prefix: the second waits until the first is done, and then finds it made.
# (Both at once wrote the same font file, and one of them failed.) The lock
# is held by flock, not by the Wine processes started here: a wineserver
# that stays up would otherwise keep it.
# A set-up that another run holds for longer than a set-up takes on a busy
# machine (ten minutes) is not waited for: this run ends, saying so.
if [ -z "${TOVANI_PREFIX_LOCKED:-}" ]; then
  mkdir -p "$PREFIX"
  rc=0
  TOVANI_PREFIX_LOCKED=1 flock -o -w "${TOVANI_PREFIX_LOCK_WAIT:-600}" -E 75 "$PREFIX/.tovani-setup.lock" bash "$0" "$@" || rc=$?
  if [ "$rc" -eq 75 ]; then
    echo "wineprefix.sh: 另一个启动正在准备 Wine 前缀 $PREFIX，已等待 ${TOVANI_PREFIX_LOCK_WAIT:-600} 秒仍未完成，不再等待。请稍后再启动。" >&2
  fi
  exit "$rc"
fi
unset TOVANI_PREFIX_LOCKED
export WINEPREFIX="$PREFIX" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree=;mshtml='
# On a loaded machine a Wine program started here now and then fails while
# the prefix's wineserver is still starting or going down: such a step is
# tried again, and a step that keeps failing says which it was.
retry() {
  local n
  for n in 1 2 3 4 5; do
    "$@" >/dev/null 2>&1 && return 0
    sleep "$n"
  done
  echo "wineprefix.sh: 准备 Wine 前缀的这一步连续失败了五次：$*" >&2
  return 1
}
# A font the prefix has is renewed (after an update of Wine or of this
# checkout) only while no program runs in the prefix: the renewal ends the
# prefix's wineserver, since a running one keeps the fonts it has loaded,
# and that would end a copy of the program a user has open, losing what
# was typed in it. With a program running the renewal waits for a start
# when none runs, and says so; the fonts the prefix has serve meanwhile.
source "$(dirname "$0")/wineprograms.sh"
FONTS_RENEWED=""
FONTS_WAIT=""
may_renew_fonts() {
  local running
  [ -z "$FONTS_WAIT" ] || return 1
  running=$(wine_programs "$PREFIX" | xargs)
  if [ -n "$running" ]; then
    echo "wineprefix.sh: Wine 前缀 $PREFIX 中有程序正在运行（进程 $running）：它的字体等到没有程序运行时的下一次启动再更新。"
    FONTS_WAIT=1
    return 1
  fi
}
# Wine draws the caption buttons of windows (minimise, maximise, close) with
# the symbol font Marlett; this Wine does not find the copy in its own data
# folder, so the buttons showed the letters "0 1 r". The prefix's font
# folder gets the font from Debian's fonts-wine (prefixes made before this
# step get it too).
install_marlett() {
  local src=/usr/share/wine/fonts/marlett.ttf
  if [ ! -f "$src" ]; then
    echo "wineprefix.sh: 缺少 $src（软件包 fonts-wine）。" >&2
    exit 1
  fi
  mkdir -p "$PREFIX/drive_c/windows/Fonts"
  if ! cmp -s "$src" "$PREFIX/drive_c/windows/Fonts/marlett.ttf"; then
    may_renew_fonts || return 0
    # (Replaced, not written over, as printfont.py does: a program that
    # reads the font keeps the file it opened.)
    cp -f "$src" "$PREFIX/drive_c/windows/Fonts/marlett.ttf.new"
    mv -f "$PREFIX/drive_c/windows/Fonts/marlett.ttf.new" "$PREFIX/drive_c/windows/Fonts/marlett.ttf"
    FONTS_RENEWED=1
  fi
}
# The program runs under a Chinese locale (scripts/run.sh, the tests), so
# that Wine's own dialogs and date pickers follow Chinese conventions; the
# locale is generated here when the system does not have it yet.
ensure_chinese_locale() {
  locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8' && return 0
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 >/dev/null 2>&1 ||
    echo "wineprefix.sh: 无法生成中文区域设置 zh_CN.UTF-8（需要软件包 locales，并以 root 运行）。" >&2
}
ensure_chinese_locale
# The CJK font the replacements name: the installed collection's face as a
# TrueType file of its own with a smaller glyph-name table (printfont.py says
# why: printing fetched the whole table once per glyph).
CJK_SOURCE=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
CJK_FILE="$PREFIX/drive_c/windows/Fonts/tovani-song.ttf"
FONT="Tovani Song"
install_cjk() {
  mkdir -p "$PREFIX/drive_c/windows/Fonts"
  if [ ! -f "$CJK_FILE" ] || [ "$CJK_SOURCE" -nt "$CJK_FILE" ] || [ "$(dirname "$0")/printfont.py" -nt "$CJK_FILE" ]; then
    may_renew_fonts || return 0
    python3 "$(dirname "$0")/printfont.py" "$CJK_SOURCE" "$CJK_FILE" "$FONT"
    FONTS_RENEWED=1
  fi
}
# The first program started after the wineserver stops waits while Wine
# boots the prefix, and the boot starts the automatic services and the
# drivers of the root devices one after another: most of a cold start. The
# program uses none of these: the event log, plug and play, the network
# information drivers (NDIS, nsiproxy) and the HID and USB buses (game
# controllers, USB devices). The services are left to start on demand; the
# two bus devices are removed, since the service manager starts the drivers
# of root devices at every boot whatever their start type. The drive manager
# stays (drives, volume names). The boot's menu builder, which makes menu
# entries and icons for the desktop environment, is left out too: it asks
# for Wine's desktop window, and on a loaded machine a freshly started
# wineserver's desktop process is not ready within the ten seconds Wine
# waits for it, so Wine made the desktop window without it and every
# program on that desktop (the program the boot was for) was left without
# windows. A prefix that wineboot updates (after an upgrade of Wine) gets
# them back, so the step runs again after each update.
TRIMMED="$PREFIX/.tovani-boot-2"
trim_boot() {
  if [ -f "$TRIMMED" ] && ! [ "$PREFIX/.update-timestamp" -nt "$TRIMMED" ]; then return 0; fi
  local reg="$PREFIX/drive_c/windows/temp/tovani-boot.reg" s
  mkdir -p "$(dirname "$reg")"
  {
    printf 'REGEDIT4\r\n\r\n'
    for s in Eventlog PlugPlay NDIS nsiproxy; do
      printf '[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\%s]\r\n"Start"=dword:00000003\r\n\r\n' "$s"
    done
    for s in WINEBUS WINEUSB; do
      printf '[-HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\ROOT\\WINE\\%s]\r\n\r\n' "$s"
    done
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\RunServices]\r\n"winemenubuilder"=-\r\n\r\n'
  } >"$reg"
  retry wine regedit /S 'C:\windows\temp\tovani-boot.reg'
  rm -f "$reg"
  touch "$TRIMMED"
}
# The set-up's wineserver ends a few seconds after its last program; one
# that some program keeps up (a copy of the program started in the prefix
# meanwhile) is not waited for longer than five minutes.
wait_server_end() {
  timeout "${TOVANI_SERVER_END_WAIT:-300}" wineserver -w >/dev/null 2>&1 && return 0
  [ $? -ne 124 ] ||
    echo "wineprefix.sh: 等待 Wine 前缀 $PREFIX 的 wineserver 结束已超过 ${TOVANI_SERVER_END_WAIT:-300} 秒，不再等待，继续。" >&2
  return 0
}
# The programs that run in the prefix load its fonts anew after its
# wineserver ended (with no program running, only Wine's own background
# programs end).
end_server_for_fonts() {
  if [ -n "$FONTS_RENEWED" ]; then
    wineserver -k >/dev/null 2>&1 || true
    FONTS_RENEWED=""
  fi
}
if [ -f "$PREFIX/.tovani-fonts-2" ]; then
  install_marlett
  install_cjk
  end_server_for_fonts
  trim_boot
  exit 0
fi
mkdir -p "$PREFIX"
wineboot -i >/dev/null 2>&1 || true
install_cjk
end_server_for_fonts
for face in 宋体 新宋体 SimSun NSimSun Tahoma "MS Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2" 微软雅黑 "Microsoft YaHei" 黑体 SimHei Arial "Courier New" "Times New Roman"; do
  retry wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "$FONT" /f
done
wait_server_end
install_marlett
end_server_for_fonts
trim_boot
touch "$PREFIX/.tovani-fonts-2"
# The set-up's wineserver ends a few seconds after its last program; it is
# let end here, while no other copy may start Wine on the new prefix (they
# wait for the lock), so that the run command's lasting one can start.
wait_server_end
