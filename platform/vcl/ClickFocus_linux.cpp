#include "ClickFocus_linux.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The buttons a user clicks with (not the wheel, which scrolls what lies
// under the pointer without moving the keyboard), with any modifiers.
constexpr uint8_t FirstButton = 1, LastButton = 3;

// Whether the process `pid` of this machine runs Wine (its file is Wine's
// loader: wine, wine64, or their preloaders).
bool WineProcess(uint32_t pid) {
  if (pid == 0) return false;
  char path[64], file[512];
  std::snprintf(path, sizeof path, "/proc/%u/exe", pid);
  const ssize_t n = readlink(path, file, sizeof file - 1);
  if (n <= 0) return false;
  file[n] = '\0';
  const char* name = std::strrchr(file, '/');
  name = name ? name + 1 : file;
  return std::strncmp(name, "wine", 4) == 0;
}

}  // namespace

bool ThreadStopped(int Pid, int Tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", Pid, Tid);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char line[512];
  const ssize_t n = read(fd, line, sizeof line - 1);
  close(fd);
  if (n <= 0) return true;
  line[n] = '\0';
  // (The state follows the thread's name, in parentheses; the name may hold
  // any character.)
  const char* end = std::strrchr(line, ')');
  if (!end || end[1] != ' ' || end[2] == '\0') return true;
  const char state = end[2];
  return state == 'T' || state == 't' || state == 'Z' || state == 'X';
}

bool TClickFocus::Begin() {
  if (!Usable()) return false;
  Protocols = XDisplayAtom(C, "WM_PROTOCOLS", false);
  TakeFocus = XDisplayAtom(C, "WM_TAKE_FOCUS", false);
  WindowManagerCheck = XDisplayAtom(C, "_NET_SUPPORTING_WM_CHECK", false);
  Holder = XDisplayAtom(C, ClickFocusName, false);
  ProcessId = XDisplayAtom(C, "_NET_WM_PID", false);
  Clicked = XDisplayAtom(C, ClickedName, false);
  if (!Protocols || !TakeFocus || !WindowManagerCheck || !Holder || !ProcessId || !Clicked) return false;
  Own = xcb_generate_id(C);
  xcb_create_window(C, 0, Own, Root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  // A window manager coming and the program that gives the keyboard
  // changing are told by the root window's properties.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(C, Root, XCB_CW_EVENT_MASK, &mask);
  Settle();
  return true;
}

int TClickFocus::Step() {
  // (Presses held by a program that names itself nowhere are asked for
  // again each time.)
  if (HeldByAnother()) Settle();
  while (xcb_generic_event_t* e = xcb_poll_for_event(C)) {
    switch (e->response_type & 0x7F) {
      case XCB_BUTTON_PRESS: {
        // (A window manager may have come since: the press is only let go
        // on, to it.)
        const auto* p = reinterpret_cast<xcb_button_press_event_t*>(e);
        PressSeen = true;
        LastPressed = p->child;
        LookForWindowManager();
        if (!WindowManager) Pressed(p->child, p->time);
        xcb_allow_events(C, XCB_ALLOW_REPLAY_POINTER, XCB_CURRENT_TIME);
        xcb_flush(C);
        if (WindowManager) Settle();
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        if (p->window == Root && (p->atom == WindowManagerCheck || (p->atom == Holder && !Grabbed))) Settle();
        break;
      }
      case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == Watched) Settle();
        break;
      case XCB_CLIENT_MESSAGE: {
        const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        if (m->window == Own && m->type == Clicked && m->format == 32)
          ForClick(m->data.data32[0], m->data.data32[1], m->data.data32[2]);
        break;
      }
    }
    std::free(e);
  }
  return HeldByAnother() ? 2000 : -1;
}

void TClickFocus::End() {
  if (Own == XCB_NONE) return;
  // (The presses are let go with the connection as well.)
  if (Grabbed && NamedHolder() == Own) xcb_delete_property(C, Root, Holder);
  xcb_destroy_window(C, Own);
  Own = XCB_NONE;
  // A round trip: the display has done all that was asked before it
  // answers.
  std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr));
}

// Whether `holder` holds the focus for no program: no window, the root
// window, or the window manager's own window.
bool TClickFocus::Nobody(xcb_window_t holder) const {
  return holder == XCB_NONE || holder == XCB_INPUT_FOCUS_POINTER_ROOT || holder == Root ||
         (WindowManagerWindow != XCB_NONE && holder == WindowManagerWindow);
}

// Whether `holder` is a window of the program that made `window` (a
// window's id carries the connection of the program that made it).
bool TClickFocus::SameProgram(xcb_window_t holder, xcb_window_t window) const {
  const uint32_t mask = xcb_get_setup(C)->resource_id_mask;
  return !Nobody(holder) && (holder & ~mask) == (window & ~mask);
}

// The presses of those buttons anywhere on the display come here first,
// with the display's pointer and keyboard held until they are let go on.
// False when another program has them (one program at a time may).
bool TClickFocus::Grab() {
  for (uint8_t b = FirstButton; b <= LastButton; ++b) {
    xcb_void_cookie_t grab = xcb_grab_button_checked(C, 0, Root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_SYNC,
                                                     XCB_GRAB_MODE_SYNC, XCB_NONE, XCB_NONE, b, XCB_MOD_MASK_ANY);
    if (xcb_generic_error_t* error = xcb_request_check(C, grab)) {
      std::free(error);
      for (uint8_t u = FirstButton; u < b; ++u) xcb_ungrab_button(C, u, Root, XCB_MOD_MASK_ANY);
      xcb_flush(C);
      return false;
    }
  }
  return true;
}

void TClickFocus::LetGo() {
  for (uint8_t b = FirstButton; b <= LastButton; ++b) xcb_ungrab_button(C, b, Root, XCB_MOD_MASK_ANY);
  if (NamedHolder() == Own) xcb_delete_property(C, Root, Holder);
  Grabbed = false;
}

// What a program asks for a click into `ClickedInto` it handles (see
// ClickedName): done while the presses are here, only if the last press
// went into that window (or none was seen since they were taken). The
// messages and the presses come in the display's order: a press that came
// after the program asked is handled after it.
void TClickFocus::ForClick(uint32_t Action, xcb_window_t ClickedInto, xcb_window_t Target) {
  if (!Grabbed || WindowManager || Target == XCB_NONE || (PressSeen && LastPressed != ClickedInto)) return;
  if (Action == ClickedRaise) {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(C, Target, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  } else if (Action == ClickedFocus) {
    xcb_set_input_focus(C, XCB_INPUT_FOCUS_POINTER_ROOT, Target, XCB_CURRENT_TIME);
  }
  xcb_flush(C);
}

// The presses were taken: the program is named on the root window, and no
// press was seen since.
void TClickFocus::Taken() {
  PressSeen = false;
  LastPressed = XCB_NONE;
  xcb_change_property(C, XCB_PROP_MODE_REPLACE, Root, Holder, XCB_ATOM_WINDOW, 32, 1, &Own);
}

xcb_window_t TClickFocus::NamedHolder() const {
  xcb_window_t named = XCB_NONE;
  if (xcb_get_property_reply_t* p =
          xcb_get_property_reply(C, xcb_get_property(C, 0, Root, Holder, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
    if (xcb_get_property_value_length(p) >= 4) named = *static_cast<xcb_window_t*>(xcb_get_property_value(p));
    std::free(p);
  }
  return named;
}

// Hears when `w` goes (false when it is gone already, or is no window that
// can go while this connection runs: the root window, or this connection's
// own). (Hearing of the root window's end would also put this mask in place
// of the root window's own, and its properties changing would be heard no
// more.)
bool TClickFocus::WatchEnd(xcb_window_t w) {
  if (w == Root || w == Own) return false;
  const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  if (xcb_generic_error_t* error =
          xcb_request_check(C, xcb_change_window_attributes_checked(C, w, XCB_CW_EVENT_MASK, &mask))) {
    std::free(error);
    return false;
  }
  Watched = w;
  return true;
}

// Takes the presses when no window manager runs and no other program has
// them, and gives them up when a window manager has come; otherwise waits
// for the end of what holds them.
void TClickFocus::Settle() {
  Watched = XCB_NONE;
  // (A window manager whose window is gone by the time its end is to be
  // waited for has ended: looked at again.)
  for (int look = 0; look < 2; ++look) {
    LookForWindowManager();
    if (!WindowManager) break;
    if (Grabbed) LetGo();
    if (WatchEnd(WindowManagerWindow)) {
      xcb_flush(C);
      return;
    }
  }
  if (WindowManager) return;   // (one that comes and goes: the next press looks again)
  if (!Grabbed && (Grabbed = Grab())) Taken();
  // (Another program named on the root window: its window goes when it
  // ends, and the presses are taken then. None named yet: it names itself
  // in a moment, which the root window tells.)
  if (!Grabbed)
    if (const xcb_window_t named = NamedHolder(); named != XCB_NONE && !WatchEnd(named))
      if ((Grabbed = Grab())) Taken();
  xcb_flush(C);
}

// A press in the top-level window `w` (0: in none, on the root window): the
// window takes the display's keyboard, unless its program (the connection
// that made it) has it already. As a window manager gives it: a window that
// takes the keyboard itself (it lists WM_TAKE_FOCUS among its protocols, as
// Wine's windows do) is told to, with the time of the press, and the
// display's keyboard is put on it at once as well, so that the keys after
// the press go there, whenever its program gets to it; a window that takes
// no keyboard (says so in WM_HINTS and takes it in no other way) is left
// without it; menus and lists that drop down (windows no window manager
// would manage) take none.
void TClickFocus::Pressed(xcb_window_t w, xcb_timestamp_t time) {
  if (w == XCB_NONE) return;
  const xcb_get_input_focus_cookie_t focus = xcb_get_input_focus(C);
  const xcb_get_window_attributes_cookie_t attributes = xcb_get_window_attributes(C, w);
  const xcb_get_property_cookie_t hints = xcb_get_property(C, 0, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9);
  const xcb_get_property_cookie_t protocols = xcb_get_property(C, 0, w, Protocols, XCB_ATOM_ATOM, 0, 32);
  const xcb_get_property_cookie_t process = xcb_get_property(C, 0, w, ProcessId, XCB_ATOM_CARDINAL, 0, 1);
  xcb_window_t holder = XCB_NONE;
  if (xcb_get_input_focus_reply_t* f = xcb_get_input_focus_reply(C, focus, nullptr)) {
    holder = f->focus;
    std::free(f);
  }
  bool overrideRedirect = true, input = true, takesFocus = false;
  if (xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(C, attributes, nullptr)) {
    overrideRedirect = a->override_redirect;
    std::free(a);
  }
  // (WM_HINTS: flags, then input; bit 0 of the flags says input is given.)
  if (xcb_get_property_reply_t* p = xcb_get_property_reply(C, hints, nullptr)) {
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(p));
    if (xcb_get_property_value_length(p) >= 8 && (v[0] & 1)) input = v[1] != 0;
    std::free(p);
  }
  if (xcb_get_property_reply_t* p = xcb_get_property_reply(C, protocols, nullptr)) {
    const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(p));
    for (int i = 0; i < xcb_get_property_value_length(p) / 4 && !takesFocus; ++i) takesFocus = v[i] == TakeFocus;
    std::free(p);
  }
  uint32_t pid = 0;
  if (xcb_get_property_reply_t* p = xcb_get_property_reply(C, process, nullptr)) {
    if (xcb_get_property_value_length(p) >= 4) pid = *static_cast<const uint32_t*>(xcb_get_property_value(p));
    std::free(p);
  }
  if (overrideRedirect || (!input && !takesFocus)) return;
  if (holder == w || SameProgram(holder, w)) return;
  // (The program may name another window of the same program to take it:
  // the dialog a window clicked into is disabled under.)
  if (WindowFor)
    if (const xcb_window_t to = WindowFor(Context, w, WineProcess(pid)); to != XCB_NONE && to != w) {
      if (to == holder) return;
      w = to;
    }
  xcb_set_input_focus(C, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
  if (takesFocus) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = Protocols;
    e.data.data32[0] = TakeFocus;
    e.data.data32[1] = time;
    xcb_send_event(C, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
  }
}
