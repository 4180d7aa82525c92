// A small Linux program of the window library's own, started by the program
// (FocusWhereClicked, DisplayFocus_linux.cpp) from an image built into it:
// on a display without a window manager it gives the keyboard to the window
// a mouse button is pressed in, of any program of the display, as a window
// manager would.
//
// The presses come here first, through a passive grab of the buttons that
// holds the display's pointer and keyboard until the press is let go on:
// the keys typed after a press wait until the keyboard is where the press
// went. A grab held so stops every program of the display while its holder
// does not answer. That is why it is held by this process and not by the
// program: the program may be stopped (kill -STOP, Ctrl+Z in its terminal),
// and every thread of a stopped process stops with it. This process runs
// in a session of its own (the terminal's Ctrl+Z does not reach it) and
// waits for nobody: for a press in a window of a Wine process it asks the
// program which window takes the keyboard (the program makes that window
// Wine's foreground one first), only while the program's answering thread
// is not stopped, and not longer than AnswerBoundMs; else, and for a press
// in any other program's window, it gives the keyboard to the window
// pressed in at once.
//
//   tovani-click-focus PID TID ASK
// (fd 3: a SOCK_SEQPACKET socket to the program's thread TID of process
// PID; ASK 1 when the program answers questions, 0 when it only wants the
// keyboard given; fd 4, the image this was started from, is closed.) It
// ends when the program closes the socket or ends, letting go of the
// presses with its connection to the display.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include "../XDisplay_linux.h"

namespace {

// What the program and this process say to each other: three words each.
// Ask: which X window takes the keyboard for a press in the X window given
// (with a number of its own); NeverMind: the question with that number is
// no longer waited for; Answer: the program's answer to the question of
// that number.
enum : uint32_t { Ask = 1, NeverMind = 2, Answer = 3 };
const int ProgramSocket = 3;

// The longest a press waits for the program's answer: a program that runs
// answers in a few milliseconds, a busy machine makes that a few tenths of
// a second; one that does not answer at all (hung on a lock) must not hold
// the display.
constexpr long long AnswerBoundMs = 2000;
// How often the program's thread is looked at while an answer is awaited.
constexpr int LookMs = 10;

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

struct TProgram {
  int Pid = 0, Tid = 0;
  bool Asks = false;
  bool Gone = false;   // the socket closed: the program ended
  uint32_t Question = 0;

  // Whether the program's answering thread is stopped (by a signal or a
  // debugger), or gone.
  bool Stopped() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", Pid, Tid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char line[512];
    const ssize_t n = read(fd, line, sizeof line - 1);
    close(fd);
    if (n <= 0) return true;
    line[n] = '\0';
    // (The state follows the thread's name, in parentheses; the name may
    // hold any character.)
    const char* end = std::strrchr(line, ')');
    if (!end || end[1] != ' ' || end[2] == '\0') return true;
    const char state = end[2];
    return state == 'T' || state == 't' || state == 'Z' || state == 'X';
  }
  void Say(uint32_t Kind, uint32_t Number, uint32_t Window) {
    const uint32_t m[3] = {Kind, Number, Window};
    if (send(ProgramSocket, m, sizeof m, MSG_NOSIGNAL) != sizeof m && errno != EINTR) Gone = true;
  }
  // Reads what the program said (without waiting); answers the answer to
  // question Number, or 0 when none came.
  uint32_t Hear(uint32_t Number) {
    for (;;) {
      uint32_t m[3];
      const ssize_t n = recv(ProgramSocket, m, sizeof m, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      if (n <= 0) {
        Gone = true;
        return 0;
      }
      // (A late answer to a question given up is dropped.)
      if (n == sizeof m && m[0] == Answer && Number != 0 && m[1] == Number && m[2] != 0) return m[2];
    }
  }
  // The X window that takes the keyboard for a press in `w`, a window of a
  // Wine process (OfWine): the program's answer, or `w` when it is not
  // asked or does not answer. (Only a window of Wine's may be one the
  // program makes the foreground one: any other program's press never
  // waits for it.)
  uint32_t WindowFor(uint32_t w, bool OfWine) {
    if (!Asks || !OfWine || Gone || Stopped()) return w;
    const uint32_t number = ++Question ? Question : ++Question;
    Say(Ask, number, w);
    const long long asked = NowMs();
    while (!Gone) {
      pollfd p{ProgramSocket, POLLIN, 0};
      poll(&p, 1, LookMs);
      if (const uint32_t to = Hear(number)) return to;
      if (Gone) break;
      if (Stopped() || NowMs() - asked >= AnswerBoundMs) {
        Say(NeverMind, number, 0);
        break;
      }
    }
    return w;
  }
};

TProgram Program;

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

// The name, on the root window, of the window of the program that gives the
// keyboard where the user clicks: the one program of the display that does
// it (the others wait for that window to go).
const char* const ClickFocusName = "_TOVANI_CLICK_FOCUS";

struct TClickFocusDisplay : TXDisplay {
  xcb_atom_t Protocols = XCB_NONE, TakeFocus = XCB_NONE, WindowManagerCheck = XCB_NONE, Holder = XCB_NONE,
             ProcessId = XCB_NONE;
  xcb_window_t Own = XCB_NONE;        // names the program on the root window
  xcb_window_t Watched = XCB_NONE;    // the window whose end is waited for
  bool Grabbed = false;
  // The buttons a user clicks with (not the wheel, which scrolls what lies
  // under the pointer without moving the keyboard), with any modifiers.
  static constexpr uint8_t FirstButton = 1, LastButton = 3;

  // Whether `holder` holds the focus for no program: no window, the root
  // window, or the window manager's own window.
  bool Nobody(xcb_window_t holder) const {
    return holder == XCB_NONE || holder == XCB_INPUT_FOCUS_POINTER_ROOT || holder == Root ||
           (WindowManagerWindow != XCB_NONE && holder == WindowManagerWindow);
  }
  // Whether `holder` is a window of the program that made `window` (a
  // window's id carries the connection of the program that made it).
  bool SameProgram(xcb_window_t holder, xcb_window_t window) const {
    const uint32_t mask = xcb_get_setup(C)->resource_id_mask;
    return !Nobody(holder) && (holder & ~mask) == (window & ~mask);
  }
  // The presses of those buttons anywhere on the display come here first,
  // with the display's pointer and keyboard held until they are let go on:
  // the keys typed after a press wait until the keyboard is where the press
  // went. False when another program has them (one program at a time may).
  bool Grab() {
    for (uint8_t b = FirstButton; b <= LastButton; ++b) {
      xcb_void_cookie_t grab =
          xcb_grab_button_checked(C, 0, Root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_SYNC, XCB_GRAB_MODE_SYNC,
                                  XCB_NONE, XCB_NONE, b, XCB_MOD_MASK_ANY);
      if (xcb_generic_error_t* error = xcb_request_check(C, grab)) {
        std::free(error);
        for (uint8_t u = FirstButton; u < b; ++u) xcb_ungrab_button(C, u, Root, XCB_MOD_MASK_ANY);
        xcb_flush(C);
        return false;
      }
    }
    return true;
  }
  xcb_window_t NamedHolder() const {
    xcb_window_t named = XCB_NONE;
    if (xcb_get_property_reply_t* p =
            xcb_get_property_reply(C, xcb_get_property(C, 0, Root, Holder, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
      if (xcb_get_property_value_length(p) >= 4) named = *static_cast<xcb_window_t*>(xcb_get_property_value(p));
      std::free(p);
    }
    return named;
  }
  // Hears when `w` goes (false when it is gone already).
  bool WatchEnd(xcb_window_t w) {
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
  void Settle() {
    Watched = XCB_NONE;
    // (A window manager whose window is gone by the time its end is to be
    // waited for has ended: looked at again.)
    for (int look = 0; look < 2; ++look) {
      LookForWindowManager();
      if (!WindowManager) break;
      if (Grabbed) {
        for (uint8_t b = FirstButton; b <= LastButton; ++b) xcb_ungrab_button(C, b, Root, XCB_MOD_MASK_ANY);
        if (NamedHolder() == Own) xcb_delete_property(C, Root, Holder);
        Grabbed = false;
      }
      if (WatchEnd(WindowManagerWindow)) {
        xcb_flush(C);
        return;
      }
    }
    if (WindowManager) return;   // (one that comes and goes: the next press looks again)
    if (!Grabbed && (Grabbed = Grab()))
      xcb_change_property(C, XCB_PROP_MODE_REPLACE, Root, Holder, XCB_ATOM_WINDOW, 32, 1, &Own);
    // (Another program named on the root window: its window goes when it
    // ends, and the presses are taken then. None named yet: it names itself
    // in a moment, which the root window tells.)
    if (!Grabbed)
      if (const xcb_window_t named = NamedHolder(); named != XCB_NONE && !WatchEnd(named))
        if ((Grabbed = Grab())) xcb_change_property(C, XCB_PROP_MODE_REPLACE, Root, Holder, XCB_ATOM_WINDOW, 32, 1, &Own);
    xcb_flush(C);
  }
  // Whether the presses are held by a program that names itself nowhere
  // (one that takes presses on the root window for its own ends): there is
  // no end to wait for, and they are asked for again now and then.
  bool HeldByAnother() const { return !Grabbed && !WindowManager && Watched == XCB_NONE; }
  // A press in the top-level window `w` (0: in none, on the root window):
  // the window takes the display's keyboard, unless its program (the
  // connection that made it) has it already. As a window manager gives it:
  // a window that takes the keyboard itself (it lists WM_TAKE_FOCUS among
  // its protocols, as Wine's windows do) is told to, with the time of the
  // press, and the display's keyboard is put on it at once as well, so that
  // the keys after the press go there, whenever its program gets to it; a
  // window that takes no keyboard (says so in WM_HINTS and takes it in no
  // other way) is left without it; menus and lists that drop down (windows
  // no window manager would manage) take none.
  void Pressed(xcb_window_t w, xcb_timestamp_t time) {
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
    // (The program may name another window of the same program to take
    // it: the dialog a window clicked into is disabled under.)
    if (const xcb_window_t to = Program.WindowFor(w, WineProcess(pid)); to != XCB_NONE && to != w) {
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
};

}  // namespace

int main(int argc, char** argv) {
  close(4);
  // (Its name, as the processes of the machine are listed: it is run from
  // its image, which has none.)
  prctl(PR_SET_NAME, "tovani-click");
  if (argc < 4) return 2;
  Program.Pid = std::atoi(argv[1]);
  Program.Tid = std::atoi(argv[2]);
  Program.Asks = argv[3][0] == '1';
  std::signal(SIGPIPE, SIG_IGN);
  TClickFocusDisplay d;
  if (!d.Usable()) return 0;
  d.Protocols = XDisplayAtom(d.C, "WM_PROTOCOLS", false);
  d.TakeFocus = XDisplayAtom(d.C, "WM_TAKE_FOCUS", false);
  d.WindowManagerCheck = XDisplayAtom(d.C, "_NET_SUPPORTING_WM_CHECK", false);
  d.Holder = XDisplayAtom(d.C, ClickFocusName, false);
  d.ProcessId = XDisplayAtom(d.C, "_NET_WM_PID", false);
  if (!d.Protocols || !d.TakeFocus || !d.WindowManagerCheck || !d.Holder || !d.ProcessId) return 0;
  d.Own = xcb_generate_id(d.C);
  xcb_create_window(d.C, 0, d.Own, d.Root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                    nullptr);
  // A window manager coming and the program that gives the keyboard
  // changing are told by the root window's properties.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(d.C, d.Root, XCB_CW_EVENT_MASK, &mask);
  d.Settle();
  while (!Program.Gone && d.Usable()) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(d.C)) {
      switch (e->response_type & 0x7F) {
        case XCB_BUTTON_PRESS: {
          // (A window manager may have come since: the press is only let go
          // on, to it.)
          const auto* p = reinterpret_cast<xcb_button_press_event_t*>(e);
          d.LookForWindowManager();
          if (!d.WindowManager) d.Pressed(p->child, p->time);
          xcb_allow_events(d.C, XCB_ALLOW_REPLAY_POINTER, XCB_CURRENT_TIME);
          xcb_flush(d.C);
          if (d.WindowManager) d.Settle();
          break;
        }
        case XCB_PROPERTY_NOTIFY: {
          const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
          if (p->window == d.Root && (p->atom == d.WindowManagerCheck || (p->atom == d.Holder && !d.Grabbed)))
            d.Settle();
          break;
        }
        case XCB_DESTROY_NOTIFY:
          if (reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == d.Watched) d.Settle();
          break;
      }
      std::free(e);
    }
    // Asleep until the display or the program says something (the program
    // says nothing but late answers, dropped, and its end).
    pollfd fds[2] = {{xcb_get_file_descriptor(d.C), POLLIN, 0}, {ProgramSocket, POLLIN, 0}};
    if (poll(fds, 2, d.HeldByAnother() ? 2000 : -1) < 0 && errno != EINTR) break;
    if (fds[1].revents) Program.Hear(0);
    if (d.HeldByAnother()) d.Settle();
  }
  // (The presses are let go with the connection.)
  if (d.Grabbed && d.NamedHolder() == d.Own) xcb_delete_property(d.C, d.Root, d.Holder);
  xcb_destroy_window(d.C, d.Own);
  xcb_flush(d.C);
  return 0;
}
