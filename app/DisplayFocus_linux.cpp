// Talks to the X server through a connection of its own with xcb, whose
// requests report their errors to the caller: Xlib would hand an error to
// the process-wide handler of Wine's X11 driver, which ends the program.
#include "DisplayFocus.h"

#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>

bool TakeDisplayFocus(uint32_t window) {
  if (!window) return true;
  int screenNo = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNo);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return true;   // no display to speak of: nothing to do
  }
  xcb_window_t root = XCB_NONE;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
    if (i == screenNo) root = it.data->root;
  // A window manager that follows the common conventions names its own
  // window on the root window.
  bool windowManager = false;
  const char* const check = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(check)), check), nullptr);
  if (atom && atom->atom != XCB_NONE) {
    if (xcb_get_property_reply_t* p =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
      windowManager = xcb_get_property_value_length(p) >= 4;
      std::free(p);
    }
  }
  std::free(atom);
  bool settled = true;
  if (xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
    xcb_window_t holder = focus->focus;
    std::free(focus);
    // Without a window manager the newest window that asks has the focus,
    // as a window manager would give it: also from a window of another
    // program (another copy of this one) that took it before. (A window's
    // id carries the connection of the program that made it; a window of
    // this program holding the focus is Wine's own doing and left to it.)
    uint32_t mask = xcb_get_setup(c)->resource_id_mask;
    bool otherProgram = (holder & ~mask) != (window & ~mask);
    if (holder == XCB_NONE || holder == XCB_INPUT_FOCUS_POINTER_ROOT || holder == root ||
        (!windowManager && otherProgram)) {
      // When the window goes, the focus goes back to following the pointer.
      xcb_void_cookie_t set =
          xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
      if (xcb_generic_error_t* error = xcb_request_check(c, set)) {
        std::free(error);   // not viewable yet
        settled = false;
      }
    }
  }
  xcb_disconnect(c);
  return settled;
}
