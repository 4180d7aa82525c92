// Talks to the X server through a connection of its own (TXDisplay).
#include "DisplayFocus.h"

#include <cstdlib>
#include "XDisplay_linux.h"

namespace {

// The display, with who holds its keyboard focus.
struct TDisplay : TXDisplay {
  xcb_window_t FocusHolder() const {
    xcb_window_t holder = XCB_NONE;
    if (xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr)) {
      holder = focus->focus;
      std::free(focus);
    }
    return holder;
  }
  // Whether `holder` is a window of the program that made `window` (a
  // window's id carries the connection of the program that made it).
  bool SameProgram(xcb_window_t holder, xcb_window_t window) const {
    const uint32_t mask = xcb_get_setup(C)->resource_id_mask;
    return holder != XCB_NONE && holder != XCB_INPUT_FOCUS_POINTER_ROOT && holder != Root &&
           (holder & ~mask) == (window & ~mask);
  }
  // Sets the focus; false when the window cannot take it (not viewable yet).
  // When the window goes, the focus goes back to following the pointer.
  bool SetFocus(xcb_window_t window) const {
    xcb_void_cookie_t set = xcb_set_input_focus_checked(C, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    if (xcb_generic_error_t* error = xcb_request_check(C, set)) {
      std::free(error);
      return false;
    }
    return true;
  }
};

}  // namespace

bool HandDisplayFocus(uint32_t window, bool AskWindowManager) {
  if (!window) return true;
  TDisplay d;
  if (!d.Usable()) return true;   // no display to speak of: nothing to do
  const xcb_window_t holder = d.FocusHolder();
  if (holder == window) return true;
  if (!d.WindowManager) return d.SetFocus(window) && d.FocusHolder() == window;
  // With a window manager, a program that holds the focus passes it on to
  // a window of its own itself, at once (a dialog that closes, to the
  // window under it); the window manager is asked as well, and learns of
  // it from the display.
  const bool passed = d.SameProgram(holder, window) && d.SetFocus(window) && d.FocusHolder() == window;
  if (!AskWindowManager) return passed;
  // Else the window manager gives the focus: the program asks it to
  // activate the window, as a program does that brings up a window of its
  // own.
  if (xcb_atom_t active = XDisplayAtom(d.C, "_NET_ACTIVE_WINDOW", false)) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = active;
    e.data.data32[0] = 1;                  // asked by an application
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(d.C, 0, d.Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(d.C);
  }
  return passed;
}

bool FocusIsWithProgramOf(uint32_t window) {
  TDisplay d;
  if (!window || !d.Usable()) return false;
  const xcb_window_t holder = d.FocusHolder();
  return holder == XCB_NONE || holder == XCB_INPUT_FOCUS_POINTER_ROOT || holder == d.Root ||
         d.SameProgram(holder, window);
}

bool TakeDisplayFocus(uint32_t window) {
  if (!window) return true;
  TDisplay d;
  if (!d.Usable()) return true;   // no display to speak of: nothing to do
  xcb_window_t root = d.Root;
  bool windowManager = d.WindowManager;
  bool settled = true;
  {
    xcb_window_t holder = d.FocusHolder();
    // Without a window manager the newest window that asks has the focus,
    // as a window manager would give it: also from a window of another
    // program (another copy of this one) that took it before. (A window of
    // this program holding the focus is Wine's own doing and left to it.)
    if (holder == XCB_NONE || holder == XCB_INPUT_FOCUS_POINTER_ROOT || holder == root ||
        (!windowManager && !d.SameProgram(holder, window)))
      settled = d.SetFocus(window);   // false: not viewable yet
  }
  return settled;
}

bool MarkShownForHide(uint32_t window) {
  if (!window) return false;
  TDisplay d;
  if (!d.Usable() || d.WindowManager) return false;
  xcb_atom_t state = XDisplayAtom(d.C, "WM_STATE", false);
  if (state == XCB_NONE) return false;
  // NormalState, and no icon window: what a window manager writes for a
  // window it shows.
  const uint32_t value[2] = {1, XCB_NONE};
  xcb_void_cookie_t set = xcb_change_property_checked(d.C, XCB_PROP_MODE_REPLACE, window, state, state, 32, 2, value);
  if (xcb_generic_error_t* error = xcb_request_check(d.C, set)) {
    std::free(error);
    return false;
  }
  return true;
}

void UnmarkShown(uint32_t window) {
  if (!window) return;
  TDisplay d;
  if (!d.Usable()) return;
  if (xcb_atom_t state = XDisplayAtom(d.C, "WM_STATE", true))
    if (xcb_generic_error_t* error = xcb_request_check(d.C, xcb_delete_property_checked(d.C, window, state)))
      std::free(error);
}
