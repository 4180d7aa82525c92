#include "DisplaySize.h"

#include <cstdlib>
#include <vector>
#include "XDisplay_linux.h"

namespace {
// A window Wine keeps out of a window manager's hands (an unmanaged one, as
// the program's Wine settings can make all its windows) has its X window
// placed and sized by Wine itself, always where the window is. Moved behind
// Wine's back, its X window would no longer be where Wine reckons, and Wine
// would take the X server's word about the parts that came into view for
// other places: where those fell on a dialog over the window, Wine put the
// window over the dialog.
bool PlacedByWine(TXDisplay& d, uint32_t XWindow) {
  xcb_get_window_attributes_reply_t* a =
      xcb_get_window_attributes_reply(d.C, xcb_get_window_attributes(d.C, XWindow), nullptr);
  if (!a) return true;
  const bool overrideRedirect = a->override_redirect;
  std::free(a);
  return overrideRedirect;
}
}  // namespace

bool BareDisplayWindowRect(uint32_t XWindow, TDisplayWindowRect& Rect) {
  if (!XWindow) return false;
  TXDisplay d;
  if (!d.Usable() || d.WindowManager || PlacedByWine(d, XWindow)) return false;
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(d.C, xcb_get_geometry(d.C, XWindow), nullptr);
  if (!g) return false;
  Rect.Width = g->width;
  Rect.Height = g->height;
  std::free(g);
  // Its place on the root window (a top-level window's parent there).
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(d.C, xcb_translate_coordinates(d.C, XWindow, d.Root, 0, 0), nullptr);
  if (!t) return false;
  Rect.Left = t->dst_x;
  Rect.Top = t->dst_y;
  std::free(t);
  return true;
}

bool BareDisplayMaximize(uint32_t XWindow, bool Maximized) {
  if (!XWindow) return false;
  TXDisplay d;
  if (!d.Usable() || d.WindowManager || PlacedByWine(d, XWindow)) return false;
  const xcb_atom_t state = XDisplayAtom(d.C, "_NET_WM_STATE", false);
  const xcb_atom_t vert = XDisplayAtom(d.C, "_NET_WM_STATE_MAXIMIZED_VERT", false);
  const xcb_atom_t horz = XDisplayAtom(d.C, "_NET_WM_STATE_MAXIMIZED_HORZ", false);
  if (!state || !vert || !horz) return false;
  // The window's state as Wine wrote it, with the two maximised states
  // added or taken out.
  std::vector<xcb_atom_t> atoms;
  xcb_get_property_reply_t* p =
      xcb_get_property_reply(d.C, xcb_get_property(d.C, 0, XWindow, state, XCB_ATOM_ATOM, 0, 64), nullptr);
  if (!p) return false;
  const auto* value = static_cast<const xcb_atom_t*>(xcb_get_property_value(p));
  for (int i = 0; i < xcb_get_property_value_length(p) / 4; ++i)
    if (value[i] != vert && value[i] != horz) atoms.push_back(value[i]);
  std::free(p);
  if (Maximized) {
    atoms.push_back(vert);
    atoms.push_back(horz);
  }
  xcb_change_property(d.C, XCB_PROP_MODE_REPLACE, XWindow, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                      atoms.data());
  if (Maximized) {
    // The whole screen: there is no panel or frame of a window manager's.
    const xcb_screen_t* screen = nullptr;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d.C)); it.rem; xcb_screen_next(&it))
      if (it.data->root == d.Root) screen = it.data;
    if (!screen) return false;
    const uint32_t place[4] = {0, 0, screen->width_in_pixels, screen->height_in_pixels};
    xcb_configure_window(d.C, XWindow,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         place);
  }
  // Done before the caller reads the window's place back.
  if (xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(d.C, xcb_get_input_focus(d.C), nullptr)) std::free(r);
  return !xcb_connection_has_error(d.C);
}
