// Talks to the X server through a connection of its own with xcb, whose
// requests report their errors to the caller: Xlib would hand an error to
// the process-wide handler of Wine's X11 driver, which ends the program.
#include "DisplayFocus.h"

#include <xcb/xcb.h>
#include <cstdlib>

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
  bool settled = true;
  if (xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
    xcb_window_t holder = focus->focus;
    std::free(focus);
    if (holder == XCB_NONE || holder == XCB_INPUT_FOCUS_POINTER_ROOT || holder == root) {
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
