# Sourced by test.sh and testslot.sh: start_slot_wine starts the Wine of a
# test slot (DISPLAY, WINEPREFIX and TMPDIR set; no output of the caller's
# reaches what it starts):
# - the prefix's wineserver, kept up for the whole run: a test command uses
#   it instead of starting one of its own;
# - Wine's background services, booted here with no terminal or pipe of
#   CTest's: booted by a test, they would hold its output pipe open and
#   CTest would wait on them forever;
# - a process that stays on the slot's Wine desktop
#   (platform/testsupport/SlotDesktop.c; $TOVANI_SLOT_DESKTOP, the built
#   slot_desktop.exe.so), so that the desktop and its desktop process last
#   from one test to the next.
# (What it starts holds no descriptor of the caller's: a slot's lock, fd 8
# in testslot.sh, is let go when the test command ends.)
start_slot_wine() {
  wineserver -p </dev/null >/dev/null 2>&1 8>&-
  wine cmd /c exit </dev/null >/dev/null 2>&1 8>&- || true
  if [ -f "${TOVANI_SLOT_DESKTOP:-}" ]; then
    ( exec wine "$TOVANI_SLOT_DESKTOP" </dev/null >/dev/null 2>&1 8>&- ) &
  fi
}
