// The keyboard given to the window a mouse button is pressed in, on a display
// without a window manager, as a window manager would give it (see
// FocusWhereClicked in DisplayFocus.h). Held by the click-focus helper, a
// process of its own the program starts (clickfocus/ClickFocusMain.cpp), and,
// where no such process can be started, by the program itself
// (DisplayFocus_linux.cpp): both run this code.
// Linux code only (xcb): included by sources ending in _linux.cpp and by the
// helper.
#pragma once
#include <cstdint>
#include "XDisplay_linux.h"

// The presses of the buttons a user clicks with come to this connection
// first, through a passive grab on the root window that holds the display's
// pointer and keyboard until the press is let go on: the keys typed after a
// press wait until the keyboard is where the press went. One program of the
// display does it at a time (it names a window of its own on the root
// window; the others wait for that window to go), and none while a window
// manager runs.
struct TClickFocus : TXDisplay {
  // Which X window takes the keyboard for a press in the top-level X window
  // `Window` (of a Wine process when OfWine): the window itself, or another
  // one of the same program (the dialog it is disabled under). Called on the
  // thread that runs Step; unset: the window itself.
  uint32_t (*WindowFor)(void* Context, uint32_t Window, bool OfWine) = nullptr;
  void* Context = nullptr;

  // Makes the window that names the program and takes the presses when no
  // window manager runs and no other program has them. False when the
  // display cannot be used for it.
  bool Begin();
  // Handles what the display has sent; answers how long (milliseconds) the
  // caller may wait for the display to send more before calling Step again
  // (-1: until it does).
  int Step();
  // Lets go of the presses and names the program no more (also when the
  // object goes). Waits until the display has done it: a connection closed
  // right after its last requests may be dropped by the display before it
  // reads them, and the root window would go on naming a window that is
  // gone.
  void End();
  ~TClickFocus() { End(); }

 private:
  xcb_atom_t Protocols = XCB_NONE, TakeFocus = XCB_NONE, WindowManagerCheck = XCB_NONE, Holder = XCB_NONE,
             ProcessId = XCB_NONE;
  xcb_window_t Own = XCB_NONE;        // names the program on the root window
  xcb_window_t Watched = XCB_NONE;    // the window whose end is waited for
  bool Grabbed = false;

  bool Nobody(xcb_window_t holder) const;
  bool SameProgram(xcb_window_t holder, xcb_window_t window) const;
  bool Grab();
  void LetGo();
  void Name();
  xcb_window_t NamedHolder() const;
  bool WatchEnd(xcb_window_t w);
  void Settle();
  bool HeldByAnother() const { return !Grabbed && !WindowManager && Watched == XCB_NONE; }
  void Pressed(xcb_window_t w, xcb_timestamp_t time);
};

// Whether the thread Tid of the process Pid is stopped (by a signal or a
// debugger), or gone.
bool ThreadStopped(int Pid, int Tid);
