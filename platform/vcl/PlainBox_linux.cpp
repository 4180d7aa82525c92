// A box shown on the X display without Wine (see WineDesktop.h,
// ShowPlainBox): a window of the program's own X connection showing a
// picture drawn beforehand, answered from the keyboard or by a click on its
// button.
#include "PlainBox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "XDisplay_linux.h"

namespace {

void SetText(xcb_connection_t* C, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
  xcb_change_property(C, XCB_PROP_MODE_REPLACE, w, property, type, 8, uint32_t(text.size()), text.data());
}

void SetCardinals(xcb_connection_t* C, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                  const std::vector<uint32_t>& values) {
  xcb_change_property(C, XCB_PROP_MODE_REPLACE, w, property, type, 32, uint32_t(values.size()), values.data());
}

// The key symbol of a key code without shift (the keyboard's map read once).
struct TKeyMap {
  xcb_keycode_t First = 0;
  int PerCode = 0;
  std::vector<xcb_keysym_t> Symbols;
  explicit TKeyMap(xcb_connection_t* C) {
    const xcb_setup_t* setup = xcb_get_setup(C);
    First = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    if (xcb_get_keyboard_mapping_reply_t* m =
            xcb_get_keyboard_mapping_reply(C, xcb_get_keyboard_mapping(C, First, uint8_t(count)), nullptr)) {
      PerCode = m->keysyms_per_keycode;
      const xcb_keysym_t* s = xcb_get_keyboard_mapping_keysyms(m);
      Symbols.assign(s, s + xcb_get_keyboard_mapping_keysyms_length(m));
      std::free(m);
    }
  }
  xcb_keysym_t Of(xcb_keycode_t code) const {
    const size_t at = size_t(code - First) * size_t(PerCode);
    return code >= First && PerCode > 0 && at < Symbols.size() ? Symbols[at] : 0;
  }
};

// Return, Enter of the number pad, Escape and Space answer the box, as they
// answer a message box's only button.
bool AnswerKey(xcb_keysym_t k) { return k == 0xff0d || k == 0xff8d || k == 0xff1b || k == 0x20; }

// The picture's pixels (blue, green, red and a byte unused, as a 32-bit DIB
// holds them) in the format of the screen's visual, for a ZPixmap image of
// 32 bits a pixel; false for a visual of another kind.
bool ToScreenPixels(const xcb_setup_t* setup, const xcb_screen_t* screen, const TPlainBoxPicture& picture,
                    std::vector<uint32_t>& out) {
  const xcb_visualtype_t* visual = nullptr;
  for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
    for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == screen->root_visual) {
        visual = v.data;
        break;
      }
  bool thirtyTwo = false;
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == screen->root_depth) thirtyTwo = f.data->bits_per_pixel == 32;
  if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || !thirtyTwo) return false;
  // Each channel placed where the visual's mask says.
  auto place = [](uint32_t value8, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while ((mask >> (shift + bits)) & 1) ++bits;
    return ((bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits)) << shift) & mask;
  };
  const size_t n = size_t(picture.Width) * size_t(picture.Height);
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = picture.Pixels[i];
    out[i] = place((p >> 16) & 0xff, visual->red_mask) | place((p >> 8) & 0xff, visual->green_mask) |
             place(p & 0xff, visual->blue_mask);
  }
  return true;
}

}  // namespace

bool ShowPlainBox(const TPlainBoxPicture& picture) {
  if (!picture.Pixels || picture.Width <= 0 || picture.Height <= 0) return false;
  TXDisplay d;
  if (!d.Usable()) return false;
  xcb_connection_t* C = d.C;
  const xcb_setup_t* setup = xcb_get_setup(C);
  const xcb_screen_t* screen = nullptr;
  for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
    if (it.data->root == d.Root) screen = it.data;
  if (!screen) return false;
  std::vector<uint32_t> pixels;
  if (!ToScreenPixels(setup, screen, picture, pixels)) return false;

  // In the middle of the screen, as a message box comes up.
  const int x = std::max(0, (screen->width_in_pixels - picture.Width) / 2);
  const int y = std::max(0, (screen->height_in_pixels - picture.Height) / 2);
  const xcb_window_t w = xcb_generate_id(C);
  const uint32_t values[2] = {screen->black_pixel,
                              XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                  XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(C, XCB_COPY_FROM_PARENT, w, d.Root, int16_t(x), int16_t(y), uint16_t(picture.Width),
                    uint16_t(picture.Height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  // What a window manager and the user's tools read of it: its title, the
  // program it belongs to, a dialog of a fixed size and place that takes
  // the keyboard, closed by the window manager's close.
  const xcb_atom_t utf8 = XDisplayAtom(C, "UTF8_STRING", false);
  SetText(C, w, XCB_ATOM_WM_NAME, utf8, picture.Title);
  SetText(C, w, XDisplayAtom(C, "_NET_WM_NAME", false), utf8, picture.Title);
  const std::string cls = picture.Program + '\0' + picture.Program + '\0';
  SetText(C, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, cls);
  SetCardinals(C, w, XDisplayAtom(C, "_NET_WM_PID", false), XCB_ATOM_CARDINAL, {uint32_t(getpid())});
  SetCardinals(C, w, XDisplayAtom(C, "_NET_WM_WINDOW_TYPE", false), XCB_ATOM_ATOM,
               {XDisplayAtom(C, "_NET_WM_WINDOW_TYPE_DIALOG", false)});
  // WM_NORMAL_HINTS: its place given by the program, its size fixed.
  std::vector<uint32_t> hints(18, 0);
  hints[0] = 4 | 16 | 32;   // PPosition, PMinSize, PMaxSize
  hints[1] = uint32_t(x);
  hints[2] = uint32_t(y);
  hints[5] = hints[7] = uint32_t(picture.Width);
  hints[6] = hints[8] = uint32_t(picture.Height);
  SetCardinals(C, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, hints);
  SetCardinals(C, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, {1, 1, 0, 0, 0, 0, 0, 0, 0});   // InputHint: takes keys
  const xcb_atom_t protocols = XDisplayAtom(C, "WM_PROTOCOLS", false);
  const xcb_atom_t deleteWindow = XDisplayAtom(C, "WM_DELETE_WINDOW", false);
  SetCardinals(C, w, protocols, XCB_ATOM_ATOM, {deleteWindow});

  // The picture, kept on the display (drawn again from there whenever the
  // window is exposed), sent a band of rows at a time: a request may not
  // exceed the display's largest.
  const xcb_pixmap_t picturePixmap = xcb_generate_id(C);
  xcb_create_pixmap(C, screen->root_depth, picturePixmap, w, uint16_t(picture.Width), uint16_t(picture.Height));
  const xcb_gcontext_t gc = xcb_generate_id(C);
  xcb_create_gc(C, gc, picturePixmap, 0, nullptr);
  const size_t mostBytes = size_t(xcb_get_maximum_request_length(C)) * 4 - 64;
  const int rowsAtOnce = std::max<int>(1, int(mostBytes / (size_t(picture.Width) * 4)));
  for (int row = 0; row < picture.Height; row += rowsAtOnce) {
    const int rows = std::min(rowsAtOnce, picture.Height - row);
    xcb_put_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP, picturePixmap, gc, uint16_t(picture.Width), uint16_t(rows), 0,
                  int16_t(row), 0, screen->root_depth, uint32_t(size_t(rows) * size_t(picture.Width) * 4),
                  reinterpret_cast<const uint8_t*>(pixels.data() + size_t(row) * size_t(picture.Width)));
  }
  xcb_map_window(C, w);
  xcb_flush(C);

  const TKeyMap keys(C);
  bool pressedOnButton = false, answered = false, focused = false;
  auto onButton = [&](int px, int py) {
    return px >= picture.ButtonLeft && px < picture.ButtonRight && py >= picture.ButtonTop && py < picture.ButtonBottom;
  };
  while (!answered) {
    xcb_generic_event_t* e = xcb_wait_for_event(C);
    if (!e) break;   // the display went away
    switch (e->response_type & 0x7f) {
      case XCB_EXPOSE: {
        const auto* x = reinterpret_cast<xcb_expose_event_t*>(e);
        xcb_copy_area(C, picturePixmap, w, gc, int16_t(x->x), int16_t(x->y), int16_t(x->x), int16_t(x->y), x->width,
                      x->height);
        break;
      }
      case XCB_MAP_NOTIFY:
        // On the screen: it takes the keyboard, as the box the user is to
        // answer. Without a window manager the program gives it; a window
        // manager is asked to.
        if (!focused) {
          focused = true;
          if (!d.WindowManager) {
            xcb_set_input_focus(C, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
          } else if (xcb_atom_t active = XDisplayAtom(C, "_NET_ACTIVE_WINDOW", false)) {
            xcb_client_message_event_t m{};
            m.response_type = XCB_CLIENT_MESSAGE;
            m.format = 32;
            m.window = w;
            m.type = active;
            m.data.data32[0] = 1;   // asked by an application
            xcb_send_event(C, 0, d.Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&m));
          }
        }
        break;
      case XCB_KEY_PRESS:
        answered = AnswerKey(keys.Of(reinterpret_cast<xcb_key_press_event_t*>(e)->detail));
        break;
      case XCB_BUTTON_PRESS: {
        const auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
        pressedOnButton = b->detail == 1 && onButton(b->event_x, b->event_y);
        // A click into it gives it the keyboard again (taken meanwhile by
        // another program); a window manager does so itself.
        if (!d.WindowManager) xcb_set_input_focus(C, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        break;
      }
      case XCB_BUTTON_RELEASE: {
        const auto* b = reinterpret_cast<xcb_button_release_event_t*>(e);
        answered = pressedOnButton && b->detail == 1 && onButton(b->event_x, b->event_y);
        pressedOnButton = false;
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        answered = m->type == protocols && m->data.data32[0] == deleteWindow;
        break;
      }
    }
    std::free(e);
    xcb_flush(C);
  }
  xcb_free_gc(C, gc);
  xcb_free_pixmap(C, picturePixmap);
  xcb_destroy_window(C, w);
  xcb_flush(C);
  return answered;
}
