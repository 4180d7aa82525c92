#include "XDisplay_linux.h"

#include <cstdlib>
#include <cstring>

xcb_atom_t XDisplayAtom(xcb_connection_t* C, const char* Name, bool OnlyIfExists) {
  xcb_atom_t a = XCB_NONE;
  if (xcb_intern_atom_reply_t* r =
          xcb_intern_atom_reply(C, xcb_intern_atom(C, OnlyIfExists, uint16_t(std::strlen(Name)), Name), nullptr)) {
    a = r->atom;
    std::free(r);
  }
  return a;
}

TXDisplay::TXDisplay() {
  int screenNo = 0;
  C = xcb_connect(nullptr, &screenNo);
  if (xcb_connection_has_error(C)) return;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(C));
  for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
    if (i == screenNo) Root = it.data->root;
  LookForWindowManager();
}

void TXDisplay::LookForWindowManager() {
  WindowManager = false;
  WindowManagerWindow = XCB_NONE;
  // A window manager that follows the common conventions names its own
  // window on the root window, and names it again on that window itself.
  // One that has ended leaves the root window's word behind, naming a
  // window that no longer exists (or, later, a window of another program
  // that got its number): only a window that names itself counts.
  if (xcb_atom_t check = XDisplayAtom(C, "_NET_SUPPORTING_WM_CHECK", true)) {
    auto named = [&](xcb_window_t w) {
      xcb_window_t n = XCB_NONE;
      if (xcb_get_property_reply_t* p =
              xcb_get_property_reply(C, xcb_get_property(C, 0, w, check, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
        if (xcb_get_property_value_length(p) >= 4) n = *static_cast<xcb_window_t*>(xcb_get_property_value(p));
        std::free(p);
      }
      return n;
    };
    // (Nor does the root window, or a window of this connection's own,
    // which another client may name there: no window manager runs in
    // either, and neither ends while the connection runs.)
    const xcb_window_t own = named(Root);
    const uint32_t idMask = xcb_get_setup(C)->resource_id_mask;
    const bool ours = (own & ~idMask) == (xcb_get_setup(C)->resource_id_base & ~idMask);
    WindowManager = own != XCB_NONE && own != Root && !ours && named(own) == own;
    if (WindowManager) WindowManagerWindow = own;
  }
}

TXDisplay::~TXDisplay() { xcb_disconnect(C); }

bool XDisplayReachable() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool reached = !xcb_connection_has_error(c);
  xcb_disconnect(c);
  return reached;
}
