#include "DisplaySize.h"

#include <cstdlib>
#include "XDisplay_linux.h"

bool BareDisplayWindowRect(uint32_t XWindow, TDisplayWindowRect& Rect) {
  if (!XWindow) return false;
  TXDisplay d;
  if (!d.Usable() || d.WindowManager) return false;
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
