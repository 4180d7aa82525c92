// Talks to the X server through a connection of its own (TXDisplay).
#include "DisplayFocus.h"

#include <cstdlib>
#include <utility>
#include <vector>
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
  // Whether `holder` holds the focus for no program: no window, the root
  // window, or the window manager's own window.
  bool Nobody(xcb_window_t holder) const {
    return holder == XCB_NONE || holder == XCB_INPUT_FOCUS_POINTER_ROOT || holder == Root ||
           (WindowManagerWindow != XCB_NONE && holder == WindowManagerWindow);
  }
  // Whether `holder` is a window of the program that made `window` (a
  // window's id carries the connection of the program that made it).
  bool SameProgram(xcb_window_t holder, xcb_window_t window) const {
    return !Nobody(holder) && SameMaker(holder, window);
  }
  bool SameMaker(xcb_window_t a, xcb_window_t b) const {
    const uint32_t mask = xcb_get_setup(C)->resource_id_mask;
    return (a & ~mask) == (b & ~mask);
  }
  // Whether `holder` is a window of the window manager's own that holds no
  // window of a program other than the one that made `window`: the frame
  // of a window of that program that has just left with the keyboard (the
  // display puts the keyboard on the window's parent, the frame, until the
  // window manager passes it on), or the frame of nothing. The keyboard
  // there is with no other program.
  bool LeftFrame(xcb_window_t holder, xcb_window_t window) const {
    if (WindowManagerWindow == XCB_NONE || Nobody(holder) || !SameMaker(holder, WindowManagerWindow)) return false;
    // A frame holds the window it frames and the window manager's own
    // windows (its borders, its title), those perhaps one level down.
    std::vector<xcb_window_t> look{holder};
    for (int depth = 0; depth < 2 && !look.empty(); ++depth) {
      std::vector<xcb_window_t> next;
      for (xcb_window_t w : look) {
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(C, xcb_query_tree(C, w), nullptr);
        if (!t) continue;   // gone meanwhile
        const xcb_window_t* children = xcb_query_tree_children(t);
        for (int i = 0; i < xcb_query_tree_children_length(t); ++i) {
          if (SameMaker(children[i], WindowManagerWindow)) next.push_back(children[i]);
          else if (!SameMaker(children[i], window)) {
            std::free(t);
            return false;
          }
        }
        std::free(t);
      }
      look = std::move(next);
    }
    return true;
  }
  // Whether the keyboard is with the program that made `window`, or with
  // no program.
  bool WithProgramOf(xcb_window_t holder, xcb_window_t window) const {
    return Nobody(holder) || SameProgram(holder, window) || LeftFrame(holder, window);
  }
  // The top-level window (a child of the root window) that holds `w`.
  xcb_window_t TopLevel(xcb_window_t w) const {
    while (w != XCB_NONE && w != Root) {
      xcb_query_tree_reply_t* t = xcb_query_tree_reply(C, xcb_query_tree(C, w), nullptr);
      if (!t) return XCB_NONE;
      const xcb_window_t parent = t->parent;
      std::free(t);
      if (parent == Root) return w;
      w = parent;
    }
    return XCB_NONE;
  }
  // Whether the top-level window `window` lies above the one that holds
  // `other` on the screen (the root window lists its children from the
  // bottom up).
  bool Above(xcb_window_t window, xcb_window_t other) const {
    other = TopLevel(other);
    if (other == XCB_NONE) return true;
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(C, xcb_query_tree(C, Root), nullptr);
    if (!t) return true;
    const xcb_window_t* children = xcb_query_tree_children(t);
    int at = -1, otherAt = -1;
    for (int i = 0; i < xcb_query_tree_children_length(t); ++i) {
      if (children[i] == window) at = i;
      if (children[i] == other) otherAt = i;
    }
    std::free(t);
    return at > otherAt;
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
  // window under it), and so does it when no program holds the focus (it
  // went back to the root window with a box that left, or the window
  // manager parked it on its own window): the window manager is asked as
  // well, and learns of it from the display. (Asked alone, it may keep the
  // focus for the window that held it last, a dialog on its way off the
  // screen, and leave the keyboard with no window of the program.)
  const bool passed = d.WithProgramOf(holder, window) && d.SetFocus(window) && d.FocusHolder() == window;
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
  return d.WithProgramOf(d.FocusHolder(), window);
}

bool ManagedByWindowManager(uint32_t window) {
  if (!window) return false;
  TDisplay d;
  if (!d.Usable() || !d.WindowManager) return false;
  const xcb_atom_t list = XDisplayAtom(d.C, "_NET_CLIENT_LIST", true);
  if (list == XCB_NONE) return false;
  bool listed = false;
  if (xcb_get_property_reply_t* r =
          xcb_get_property_reply(d.C, xcb_get_property(d.C, 0, d.Root, list, XCB_ATOM_WINDOW, 0, 1u << 16), nullptr)) {
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    const int count = xcb_get_property_value_length(r) / int(sizeof(xcb_window_t));
    for (int i = 0; i < count && !listed; ++i) listed = ids[i] == window;
    std::free(r);
  }
  return listed;
}

bool TakeDisplayFocus(uint32_t window) {
  if (!window) return true;
  TDisplay d;
  if (!d.Usable()) return true;   // no display to speak of: nothing to do
  bool settled = true;
  {
    const xcb_window_t holder = d.FocusHolder();
    // Without a window manager the window that asks has the focus when it
    // lies above the window that holds it, as the newest window shown does:
    // also from a window of another program (another copy of this one)
    // that took it before; not from a window shown after it, over it, which
    // the user sees and types into. (A window of this program holding the
    // focus is Wine's own doing and left to it.)
    if (d.Nobody(holder) || (!d.WindowManager && !d.SameProgram(holder, window) && d.Above(window, holder)))
      settled = d.SetFocus(window);   // false: not viewable yet
  }
  return settled;
}

bool BringUpOnBareDisplay(const uint32_t* windows, size_t count, bool Foreground) {
  if (count == 0 || !windows[0]) return false;
  TDisplay d;
  if (!d.Usable() || d.WindowManager) return false;
  const xcb_window_t holder = d.FocusHolder();
  if (d.SameProgram(holder, windows[0])) return false;
  // The program's foreground window, with no program's window holding the
  // keyboard (it follows the pointer, or went back to the root window), is
  // left as it is: handing the display's focus to it would make Wine
  // activate it anew and put the focus back on the control it had before,
  // away from the one the click gives it.
  if (Foreground && d.Nobody(holder)) return false;
  // Each raised over the one before: the first ends under the others.
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  for (size_t i = 0; i < count; ++i) xcb_configure_window(d.C, windows[i], XCB_CONFIG_WINDOW_STACK_MODE, &above);
  return d.SetFocus(windows[0]);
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
