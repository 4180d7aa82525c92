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

// The name, on the root window, of the window of the program that gives the
// keyboard where the user clicks: the one program of the display that does
// it (the others wait for that window to go).
inline constexpr const char* ClickFocusName = "_TOVANI_CLICK_FOCUS";
// A program handles a click into a window of its own when it gets to it,
// which may be after the user went on (clicked into another program's
// window and typed there): what it does for the click on the display (its
// windows brought up, the keyboard given) it asks of that program, which
// knows the order of the presses, and does it only if no press came after
// the click into another window. Asked by a client message to the window
// named there, of type ClickedName: the action, the window clicked into,
// the window acted on.
inline constexpr const char* ClickedName = "_TOVANI_CLICKED";
enum : uint32_t { ClickedRaise = 1, ClickedFocus = 2 };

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
             ProcessId = XCB_NONE, Clicked = XCB_NONE;
  xcb_window_t Own = XCB_NONE;        // names the program on the root window
  xcb_window_t Watched = XCB_NONE;    // the window whose end is waited for
  bool Grabbed = false;
  // The top-level window of the last press since the presses were taken
  // (0: on the root window), when there was one.
  bool PressSeen = false;
  xcb_window_t LastPressed = XCB_NONE;

  bool Nobody(xcb_window_t holder) const;
  bool SameProgram(xcb_window_t holder, xcb_window_t window) const;
  bool Grab();
  void LetGo();
  void Taken();
  xcb_window_t NamedHolder() const;
  bool WatchEnd(xcb_window_t w);
  void Settle();
  bool HeldByAnother() const { return !Grabbed && !WindowManager && Watched == XCB_NONE; }
  void Pressed(xcb_window_t w, xcb_timestamp_t time);
  void ForClick(uint32_t Action, xcb_window_t ClickedInto, xcb_window_t Target);
};

// Whether the thread Tid of the process Pid is stopped (by a signal or a
// debugger), or gone.
bool ThreadStopped(int Pid, int Tid);
