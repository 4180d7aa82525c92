// A connection of the program's own to the X display it shows on, for what
// Wine's X11 driver does not tell: whether a window manager runs there, the
// place and size an X window really has, who holds the keyboard focus.
// Linux code only (xcb's headers clash with the Windows ones): included by
// sources ending in _linux.cpp.
//
// xcb, unlike Xlib, reports a request's error to the caller: Xlib would
// hand it to the process-wide handler of Wine's X11 driver, which ends the
// program.
#pragma once
#include <xcb/xcb.h>

// The atom of that name (XCB_NONE when OnlyIfExists and it does not exist).
xcb_atom_t XDisplayAtom(xcb_connection_t* C, const char* Name, bool OnlyIfExists);

// The display named by DISPLAY, its root window, and whether a window
// manager that follows the common conventions runs there.
struct TXDisplay {
  xcb_connection_t* C = nullptr;
  xcb_window_t Root = XCB_NONE;
  bool WindowManager = false;
  // The window manager's own window, where it parks the keyboard focus
  // while it gives it to no window of a program.
  xcb_window_t WindowManagerWindow = XCB_NONE;
  TXDisplay();
  ~TXDisplay();
  // Looks again whether a window manager runs (one may have started or
  // ended since the connection was made), setting the two members above.
  void LookForWindowManager();
  TXDisplay(const TXDisplay&) = delete;
  TXDisplay& operator=(const TXDisplay&) = delete;
  bool Usable() const { return !xcb_connection_has_error(C); }
};
