/* Stays on the Wine desktop of a test slot for the whole test run (started
 * by scripts/slotwine.sh). Wine closes a desktop, and ends its desktop
 * process (explorer.exe /desktop), a moment after the last program on it
 * ends: every test executable then started a desktop process of its own,
 * one to five seconds of processor time each, and one that started while
 * Wine was closing the desktop of the test before it found that test's
 * desktop process still there, ready, and took it for its own.
 * It never asks for the desktop window itself (the first test executable
 * of the slot waits for the desktop process and starts it, see
 * platform/vcl/WineDesktop.cpp): joining the desktop is enough to keep it
 * open. */
#include <windows.h>

int main(void) {
  /* The process joined its desktop when user32 was loaded; it only stays. */
  GetThreadDesktop(GetCurrentThreadId());
  Sleep(INFINITE);
  return 0;
}
