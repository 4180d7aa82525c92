// Talks to the X server through a connection of its own (TXDisplay).
#include "DisplayFocus.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include "ClickFocus_linux.h"

namespace {

// The mark of a window another copy keeps in sight (a login waiting for
// its answer).
const char* const KeptName = "_TOVANI_KEPT_IN_SIGHT";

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
  // Whether `holder` is a window of another program kept in sight (a login
  // that waits for its answer) lying above `window`: the keys typed are
  // meant for the window the user sees on top, and it keeps the keyboard.
  bool KeptOver(xcb_window_t holder, xcb_window_t window) const {
    if (Nobody(holder) || SameMaker(holder, window)) return false;
    const xcb_atom_t kept = XDisplayAtom(C, KeptName, true);
    const xcb_window_t top = TopLevel(holder);
    if (kept == XCB_NONE || top == XCB_NONE) return false;
    bool marked = false;
    if (xcb_get_property_reply_t* p =
            xcb_get_property_reply(C, xcb_get_property(C, 0, top, kept, XCB_ATOM_CARDINAL, 0, 1), nullptr)) {
      marked = p->type == XCB_ATOM_CARDINAL;
      std::free(p);
    }
    return marked && Above(top, window);
  }
  // Whether a window of another program lies over part of the top-level
  // window `window` (not a menu or list that drops down: a window no
  // window manager would manage).
  bool CoveredByAnotherProgram(xcb_window_t window) const {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(C, xcb_query_tree(C, Root), nullptr);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(C, xcb_get_geometry(C, window), nullptr);
    bool covered = false;
    if (t && g) {
      const xcb_window_t* children = xcb_query_tree_children(t);
      const int n = xcb_query_tree_children_length(t);
      int i = 0;
      while (i < n && children[i] != window) ++i;
      for (++i; i < n && !covered; ++i) {
        const xcb_window_t w = children[i];
        if (SameMaker(w, window)) continue;
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, w), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE && !a->override_redirect;
        std::free(a);
        if (!shown) continue;
        if (xcb_get_geometry_reply_t* o = xcb_get_geometry_reply(C, xcb_get_geometry(C, w), nullptr)) {
          covered = o->x < g->x + g->width && g->x < o->x + o->width && o->y < g->y + g->height &&
                    g->y < o->y + o->height;
          std::free(o);
        }
      }
    }
    std::free(t);
    std::free(g);
    return covered;
  }
  // The window of the program that gives the keyboard where the user
  // clicks, named on the root window (0: none).
  xcb_window_t ClickFocusWindow() const {
    const xcb_atom_t name = XDisplayAtom(C, ClickFocusName, true);
    xcb_window_t named = XCB_NONE;
    if (name == XCB_NONE) return named;
    if (xcb_get_property_reply_t* p =
            xcb_get_property_reply(C, xcb_get_property(C, 0, Root, name, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
      if (xcb_get_property_value_length(p) >= 4) named = *static_cast<xcb_window_t*>(xcb_get_property_value(p));
      std::free(p);
    }
    return named;
  }
  // Asks that program, whose window is `ClickFocus`, for a click into
  // windows[0] (see ClickedName): to raise each of `windows` over the one
  // before, and, when Focus, to give windows[0] the keyboard. False when its
  // window is gone (nothing asked).
  bool AskForClick(xcb_window_t ClickFocus, const uint32_t* windows, size_t count, bool Focus) const {
    const xcb_atom_t clicked = XDisplayAtom(C, ClickedName, false);
    if (clicked == XCB_NONE) return false;
    std::vector<std::pair<uint32_t, xcb_window_t>> asks;
    for (size_t i = 0; i < count; ++i) asks.emplace_back(ClickedRaise, windows[i]);
    if (Focus) asks.emplace_back(ClickedFocus, windows[0]);
    xcb_void_cookie_t last{};
    for (size_t i = 0; i < asks.size(); ++i) {
      xcb_client_message_event_t e{};
      e.response_type = XCB_CLIENT_MESSAGE;
      e.format = 32;
      e.window = ClickFocus;
      e.type = clicked;
      e.data.data32[0] = asks[i].first;
      e.data.data32[1] = windows[0];
      e.data.data32[2] = asks[i].second;
      const char* event = reinterpret_cast<const char*>(&e);
      last = i + 1 < asks.size() ? xcb_send_event(C, 0, ClickFocus, XCB_EVENT_MASK_NO_EVENT, event)
                                 : xcb_send_event_checked(C, 0, ClickFocus, XCB_EVENT_MASK_NO_EVENT, event);
    }
    // (The window goes only with its program: one that is there for the
    // last request was there for the others.)
    if (xcb_generic_error_t* error = xcb_request_check(C, last)) {
      std::free(error);
      return false;
    }
    return true;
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
  if (!d.WindowManager) {
    // (Not from another copy's login kept in sight over the window: the
    // window goes on under it, and the keys typed to the login.)
    if (d.KeptOver(holder, window)) return true;
    return d.SetFocus(window) && d.FocusHolder() == window;
  }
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

uint32_t BareDisplayFocusHolder() {
  TDisplay d;
  if (!d.Usable() || d.WindowManager) return 0;
  const xcb_window_t holder = d.FocusHolder();
  return d.Nobody(holder) ? 0 : holder;
}

bool DisplayFocusIsOn(uint32_t window) {
  TDisplay d;
  return window && d.Usable() && d.FocusHolder() == window;
}

bool FocusIsWithProgramOf(uint32_t window) {
  TDisplay d;
  if (!window || !d.Usable()) return false;
  return d.WithProgramOf(d.FocusHolder(), window);
}

bool PassBareDisplayFocus(uint32_t From, uint32_t To) {
  if (!From || !To) return true;
  TDisplay d;
  if (!d.Usable() || d.WindowManager) return true;
  const xcb_window_t holder = d.FocusHolder();
  if (holder == To || !d.SameProgram(holder, From)) return true;
  return d.SetFocus(To);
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
  // The keyboard comes with the click from another program's window (where
  // a program of the display gives the keyboard where the user clicks, it
  // is here already). The program's foreground window, with no program's
  // window holding the keyboard (it follows the pointer, or went back to
  // the root window), is left as it is: handing the display's focus to it
  // would make Wine activate it anew and put the focus back on the control
  // it had before, away from the one the click gives it.
  const bool focus = !d.SameProgram(holder, windows[0]) && !(Foreground && d.Nobody(holder));
  if (!focus && !d.CoveredByAnotherProgram(windows[0])) return false;
  // Each raised over the one before: the first ends under the others. Where
  // a program of the display gives the keyboard where the user clicks, that
  // program is asked to do it, if no press came after the click into
  // another window: the click is handled late, when the program gets to
  // it, and the user may have clicked into another program's window since
  // and typed there.
  if (const xcb_window_t clickFocus = d.ClickFocusWindow())
    if (d.AskForClick(clickFocus, windows, count, focus)) return true;
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  for (size_t i = 0; i < count; ++i) xcb_configure_window(d.C, windows[i], XCB_CONFIG_WINDOW_STACK_MODE, &above);
  if (!focus) {
    xcb_flush(d.C);
    return true;
  }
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

// ---------------------------------------------------------------------------
// Keeping a window in sight

struct TDisplayWatch {
  int Wake = -1;   // an eventfd: written to stop the watch
  std::atomic<bool> Stopped{false};
};

TDisplayWatch* NewDisplayWatch() {
  auto* w = new TDisplayWatch;
  w->Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (w->Wake < 0) {
    delete w;
    return nullptr;
  }
  return w;
}

void StopDisplayWatch(TDisplayWatch* Watch) {
  if (!Watch) return;
  Watch->Stopped = true;
  const uint64_t one = 1;
  (void)!write(Watch->Wake, &one, sizeof one);
}

bool DisplayWatchStopped(const TDisplayWatch* Watch) { return !Watch || Watch->Stopped; }

void FreeDisplayWatch(TDisplayWatch* Watch) {
  if (!Watch) return;
  close(Watch->Wake);
  delete Watch;
}

namespace {

// Waits until the display sends something or TimeoutMs milliseconds have
// passed (-1: no end) (true), or the watch is stopped (false).
bool WaitForDisplay(xcb_connection_t* C, TDisplayWatch* Watch, int TimeoutMs = -1) {
  for (;;) {
    if (Watch->Stopped || xcb_connection_has_error(C)) return false;
    pollfd fds[2] = {{xcb_get_file_descriptor(C), POLLIN, 0}, {Watch->Wake, POLLIN, 0}};
    if (poll(fds, 2, TimeoutMs) < 0) continue;
    return !fds[1].revents;
  }
}

// The mark of the program's own top-level windows.
const char* const ProgramMarkName = "_TOVANI_PROGRAM";

// Marks a window with the mark `a` (a property holding the number 1), and
// whether it has it.
void Mark(xcb_connection_t* C, xcb_atom_t a, xcb_window_t w) {
  const uint32_t one = 1;
  if (xcb_generic_error_t* error = xcb_request_check(
          C, xcb_change_property_checked(C, XCB_PROP_MODE_REPLACE, w, a, XCB_ATOM_CARDINAL, 32, 1, &one)))
    std::free(error);
}
bool HasMark(xcb_connection_t* C, xcb_atom_t a, xcb_window_t w) {
  bool marked = false;
  if (xcb_get_property_reply_t* p = xcb_get_property_reply(C, xcb_get_property(C, 0, w, a, XCB_ATOM_CARDINAL, 0, 1), nullptr)) {
    marked = p->type == XCB_ATOM_CARDINAL;
    std::free(p);
  }
  return marked;
}

// A connection the program keeps for marking its windows (a form made is
// marked at once; a connection for each would cost more than the mark).
TXDisplay* MarkingDisplay() {
  static TXDisplay* d = new TXDisplay;   // for the program's life
  return d->Usable() ? d : nullptr;
}

}  // namespace

void MarkProgramXWindow(uint32_t window) {
  TXDisplay* d = window ? MarkingDisplay() : nullptr;
  if (!d) return;
  static const xcb_atom_t mark = XDisplayAtom(d->C, ProgramMarkName, false);
  Mark(d->C, mark, window);
}

namespace {

struct TBox {
  int Left, Top, Right, Bottom;
};

// Whether `r` is covered whole by the rectangles `over`: each cell of the
// grid their edges cut `r` into lies in one of them.
bool CoveredWhole(const TBox& r, const std::vector<TBox>& over) {
  std::vector<int> xs{r.Left, r.Right}, ys{r.Top, r.Bottom};
  for (const TBox& o : over) {
    if (o.Left > r.Left && o.Left < r.Right) xs.push_back(o.Left);
    if (o.Right > r.Left && o.Right < r.Right) xs.push_back(o.Right);
    if (o.Top > r.Top && o.Top < r.Bottom) ys.push_back(o.Top);
    if (o.Bottom > r.Top && o.Bottom < r.Bottom) ys.push_back(o.Bottom);
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  for (size_t i = 0; i + 1 < xs.size(); ++i)
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
      if (xs[i] == xs[i + 1] || ys[j] == ys[j + 1]) continue;
      // (Twice the cell's middle, against twice each rectangle's edges.)
      const int x2 = xs[i] + xs[i + 1], y2 = ys[j] + ys[j + 1];
      bool in = false;
      for (const TBox& o : over)
        if (x2 > 2 * o.Left && x2 < 2 * o.Right && y2 > 2 * o.Top && y2 < 2 * o.Bottom) {
          in = true;
          break;
        }
      if (!in) return false;
    }
  return true;
}

// The time of the monotonic clock, in milliseconds.
long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

struct TSightDisplay : TDisplay {
  xcb_atom_t Kept = XCB_NONE;   // the mark of a window kept in sight
  xcb_atom_t ProgramMark = XCB_NONE;   // the mark of the program's windows
  xcb_atom_t WindowType = XCB_NONE, DialogType = XCB_NONE;
  // Windows of other programs shown since the kept window was, not yet
  // lifted over: they came up by themselves (another copy's main window
  // after its login), not brought up by the user's click.
  std::vector<xcb_window_t> CameUp;
  // Lifts over a window that covers the kept one again at once: after a
  // few, the keeper gives way to it (a window that brings itself up
  // whenever it is covered would otherwise be fought for ever).
  struct TLifts {
    xcb_window_t Over;
    long long LastMs;
    int Quick;   // lifts in a row, each within a second of the one before
  };
  std::vector<TLifts> Lifts;
  std::vector<xcb_window_t> GivenWay;
  static constexpr int QuickLiftsBeforeGivingWay = 5;
  static constexpr long long QuickLiftMs = 1000;

  bool Viewable(xcb_window_t w, bool* OverrideRedirect = nullptr) const {
    bool viewable = false;
    if (xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, w), nullptr)) {
      viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
      if (OverrideRedirect) *OverrideRedirect = a->override_redirect;
      std::free(a);
    }
    return viewable;
  }
  bool Place(xcb_window_t w, TBox& r) const {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(C, xcb_get_geometry(C, w), nullptr);
    if (!g) return false;
    const int border = 2 * g->border_width;
    r = {g->x, g->y, g->x + g->width + border, g->y + g->height + border};
    std::free(g);
    return true;
  }
  bool Marked(xcb_window_t w) const { return HasMark(C, Kept, w); }
  // Whether `w` is a dialog or a box of its program (it stands for a
  // window of its own, or says it is a dialog): the kept window is not
  // lifted over it, as the user works in it over its main window.
  bool Dialog(xcb_window_t w) const {
    bool dialog = false;
    if (xcb_get_property_reply_t* p = xcb_get_property_reply(
            C, xcb_get_property(C, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
      dialog = xcb_get_property_value_length(p) >= 4 && *static_cast<xcb_window_t*>(xcb_get_property_value(p)) != 0;
      std::free(p);
    }
    if (dialog || WindowType == XCB_NONE || DialogType == XCB_NONE) return dialog;
    if (xcb_get_property_reply_t* p =
            xcb_get_property_reply(C, xcb_get_property(C, 0, w, WindowType, XCB_ATOM_ATOM, 0, 16), nullptr)) {
      const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(p));
      const int count = xcb_get_property_value_length(p) / int(sizeof(xcb_atom_t));
      for (int i = 0; i < count && !dialog; ++i) dialog = types[i] == DialogType;
      std::free(p);
    }
    return dialog;
  }
  // Whether `w` is a window of another copy of the program (it carries the
  // program's mark): the window is kept in sight against those only, the
  // program's copies started beside it; a window of any other program
  // stays where the user or that program put it.
  bool OfACopy(xcb_window_t w) const { return ProgramMark != XCB_NONE && HasMark(C, ProgramMark, w); }
  bool Listed(const std::vector<xcb_window_t>& l, xcb_window_t w) const {
    return std::find(l.begin(), l.end(), w) != l.end();
  }
  void Forget(xcb_window_t w) {
    CameUp.erase(std::remove(CameUp.begin(), CameUp.end(), w), CameUp.end());
    GivenWay.erase(std::remove(GivenWay.begin(), GivenWay.end(), w), GivenWay.end());
    Lifts.erase(std::remove_if(Lifts.begin(), Lifts.end(), [w](const TLifts& l) { return l.Over == w; }), Lifts.end());
  }
  // Counts a lift over `w`; false once the keeper gives way to it.
  bool MayLiftOver(xcb_window_t w) {
    const long long now = NowMs();
    auto it = std::find_if(Lifts.begin(), Lifts.end(), [w](const TLifts& l) { return l.Over == w; });
    if (it == Lifts.end()) {
      Lifts.push_back({w, now, 1});
      return true;
    }
    it->Quick = now - it->LastMs <= QuickLiftMs ? it->Quick + 1 : 1;
    it->LastMs = now;
    if (it->Quick <= QuickLiftsBeforeGivingWay) return true;
    GivenWay.push_back(w);
    return false;
  }
  // Brings `window` up over the main windows of other copies of its
  // program that cover it whole (not over their dialogs and boxes, nor over
  // a window it gave way to), with the windows of its program that lie
  // above it kept above it. When a window that covered it came up by
  // itself, the kept window takes the keyboard from that window's program:
  // the window in sight in its place is the one that waits for the keys
  // typed. Answers false once the window is gone from the screen.
  bool Keep(xcb_window_t window, bool& WasShown, bool& TookKeyboard) {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(C, xcb_query_tree(C, Root), nullptr);
    if (!t) return false;
    const xcb_window_t* children = xcb_query_tree_children(t);
    const int n = xcb_query_tree_children_length(t);
    int at = -1;
    for (int i = 0; i < n; ++i)
      if (children[i] == window) at = i;
    std::vector<xcb_window_t> above(at < 0 ? children + n : children + at + 1, children + n);
    std::free(t);
    if (at < 0) return false;   // destroyed
    TBox place{};
    if (!Viewable(window) || !Place(window, place)) return !WasShown;   // not yet shown, or hidden
    WasShown = true;
    std::vector<TBox> over;
    std::vector<xcb_window_t> covering, own;
    for (xcb_window_t w : above) {
      bool overrideRedirect = false;
      if (!Viewable(w, &overrideRedirect)) continue;
      if (SameMaker(w, window)) {
        own.push_back(w);
        continue;
      }
      // (Menus and lists that drop down come and go; another window kept
      // in sight, another copy's login, may lie over it.)
      TBox r{};
      if (overrideRedirect || Marked(w) || Listed(GivenWay, w) || Dialog(w) || !OfACopy(w) || !Place(w, r)) continue;
      if (r.Right > place.Left && r.Left < place.Right && r.Bottom > place.Top && r.Top < place.Bottom) {
        over.push_back(r);
        covering.push_back(w);
      }
    }
    if (over.empty() || !CoveredWhole(place, over)) return true;
    const xcb_window_t top = covering.back();
    if (!MayLiftOver(top)) return true;
    // Just over the highest of them: what lies above it (another program's
    // dialog over its main window) stays above.
    const uint32_t justAbove[2] = {top, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(C, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, justAbove);
    xcb_window_t below = window;
    for (xcb_window_t w : own) {
      const uint32_t onIt[2] = {below, XCB_STACK_MODE_ABOVE};
      xcb_configure_window(C, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, onIt);
      below = w;
    }
    bool cameUp = false;
    for (xcb_window_t w : covering)
      if (Listed(CameUp, w)) {
        cameUp = true;
        CameUp.erase(std::find(CameUp.begin(), CameUp.end(), w));
      }
    if (cameUp) {
      const xcb_window_t holder = FocusHolder();
      bool fromThem = Nobody(holder);
      for (xcb_window_t w : covering) fromThem = fromThem || SameMaker(holder, w);
      if (fromThem) TookKeyboard = SetFocus(window);
    }
    xcb_flush(C);
    return true;
  }
};

}  // namespace


void MarkKeptInSight(uint32_t window) {
  TXDisplay d;
  if (!window || !d.Usable() || d.WindowManager) return;
  if (xcb_atom_t kept = XDisplayAtom(d.C, KeptName, false)) Mark(d.C, kept, window);
}

void KeepInSight(TDisplayWatch* Watch, uint32_t window, void (*TookKeyboard)(void*), void* Context) {
  if (!Watch || !window) return;
  TSightDisplay d;
  if (!d.Usable() || d.WindowManager) return;   // a window manager keeps the windows
  d.Kept = XDisplayAtom(d.C, KeptName, false);
  if (d.Kept == XCB_NONE) return;
  d.WindowType = XDisplayAtom(d.C, "_NET_WM_WINDOW_TYPE", false);
  d.DialogType = XDisplayAtom(d.C, "_NET_WM_WINDOW_TYPE_DIALOG", false);
  d.ProgramMark = XDisplayAtom(d.C, ProgramMarkName, false);
  Mark(d.C, d.Kept, window);
  // The windows of the screen coming up, moving and restacking are told.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(d.C, d.Root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(d.C);
  bool shown = false;
  bool look = true;
  while (!Watch->Stopped && d.Usable()) {
    // (Events read with the replies of a look wait in the connection's
    // queue, where poll does not see them.)
    while (xcb_generic_event_t* e = xcb_poll_for_event(d.C)) {
      switch (e->response_type & 0x7F) {
        case XCB_MAP_NOTIFY: {
          const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
          if (shown && m->event == d.Root && !m->override_redirect && !d.SameMaker(m->window, window) &&
              !d.Listed(d.CameUp, m->window))
            d.CameUp.push_back(m->window);
          look = true;
          break;
        }
        case XCB_DESTROY_NOTIFY:
          d.Forget(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window);
          look = true;
          break;
        case XCB_UNMAP_NOTIFY: {
          // (A window shown again later comes up anew.)
          const xcb_window_t w = reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window;
          d.CameUp.erase(std::remove(d.CameUp.begin(), d.CameUp.end(), w), d.CameUp.end());
          look = true;
          break;
        }
        case XCB_CONFIGURE_NOTIFY:
        case XCB_CIRCULATE_NOTIFY: look = true; break;
      }
      std::free(e);
    }
    if (look) {
      look = false;
      bool took = false;
      if (!d.Keep(window, shown, took)) break;
      if (took && TookKeyboard) TookKeyboard(Context);
      continue;
    }
    if (!WaitForDisplay(d.C, Watch)) break;
  }
  if (xcb_generic_error_t* error = xcb_request_check(d.C, xcb_delete_property_checked(d.C, window, d.Kept)))
    std::free(error);
}

// ---------------------------------------------------------------------------
// The keyboard where the user clicks

// The click-focus helper's image (ClickFocusImage.cpp, made by the build
// from platform/vcl/clickfocus).
extern const unsigned char ClickFocusImage[];
extern const size_t ClickFocusImageSize;

namespace {

// What the program and the helper say to each other (clickfocus/
// ClickFocusMain.cpp): three words each.
enum : uint32_t { ClickAsk = 1, ClickNeverMind = 2, ClickAnswer = 3 };
// memfd_create's MFD_EXEC (Linux 6.3).
constexpr unsigned MemoryFileExecutable = 0x10;
const char* const HelperName = "tovani-click-focus";

// Writes the helper's image into the file open as `fd` (false and errno when
// it cannot).
bool WriteImage(int fd) {
  for (size_t at = 0; at < ClickFocusImageSize;) {
    const ssize_t n = write(fd, ClickFocusImage + at, ClickFocusImageSize - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    at += size_t(n);
  }
  return true;
}

// Closes `fd` (when open) keeping errno as it is.
void CloseKeepingError(int fd) {
  const int error = errno;
  if (fd >= 0) close(fd);
  errno = error;
}

// The helper's image in a memory file that may be executed (-1 and errno
// where the system makes none: a system that forbids executing memory
// files, vm.memfd_noexec=2, refuses it with EACCES).
int MemoryImage() {
  // (A kernel that knows of executable memory files wants to be told; an
  // older one refuses the word.)
  int image = memfd_create(HelperName, MFD_CLOEXEC | MemoryFileExecutable);
  if (image < 0 && errno == EINVAL) image = memfd_create(HelperName, MFD_CLOEXEC);
  if (image >= 0 && !WriteImage(image)) {
    CloseKeepingError(image);
    image = -1;
  }
  return image;
}

// The helper's image in a file of the temporary folder `Parent`, open for
// reading (-1 and errno when it cannot be written there). The file is
// written into a folder made for it alone (mode 0700: no other user can put
// another program in its place) and both are removed before the helper
// runs: it is run from the file still open, so nothing is left behind,
// whatever becomes of the program, and copies of the program each have
// their own.
int FileImage(const char* Parent) {
  std::string folder = std::string(Parent) + "/tovani-click.XXXXXX";
  if (!mkdtemp(folder.data())) return -1;
  const std::string file = folder + "/" + HelperName;
  int image = -1;
  const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (out >= 0) {
    const bool written = WriteImage(out);
    // (Closed before it is run: a file open for writing cannot be.)
    if (close(out) == 0 && written) image = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  const int error = errno;
  unlink(file.c_str());
  rmdir(folder.c_str());
  errno = error;
  return image;
}

// The temporary folders the helper's file may be written into, the user's
// own first.
std::vector<std::string> TemporaryFolders() {
  std::vector<std::string> folders;
  const char* const candidates[] = {std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), "/tmp", "/var/tmp",
                                    "/dev/shm"};
  for (const char* f : candidates)
    if (f && f[0] == '/' && std::find(folders.begin(), folders.end(), f) == folders.end()) folders.emplace_back(f);
  return folders;
}

// The helper, started from the image built into the program: the passive
// grab of the presses that holds the display's input until a press is let
// go on must not be held by a process that may be stopped, or every program
// of the display waits for it.
struct TClickFocusHelper {
  pid_t Pid = -1;
  int Socket = -1;   // to the helper: its questions, the answers
  ~TClickFocusHelper() { End(); }
  // Starts it, from a memory file where the system lets one be executed,
  // else from a file of a temporary folder; the calling thread answers its
  // questions (Asks) and is the one it looks at to know whether the program
  // is stopped. Answers "", or why it could not be started.
  std::string Start(bool Asks) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) < 0) return std::strerror(errno);
    Socket = pair[0];
    // (Its socket and image above the numbers they take in it, so that
    // putting one in place does not close the other.)
    const int theirs = fcntl(pair[1], F_DUPFD_CLOEXEC, 5);
    const int error = errno;
    close(pair[1]);
    if (theirs < 0) return std::strerror(error);
    std::string why;
    if (const int memory = Run(MemoryImage(), theirs, Asks))
      why = std::string("内存文件：") + std::strerror(memory);
    for (const std::string& folder : TemporaryFolders()) {
      if (Pid > 0) break;
      if (const int file = Run(FileImage(folder.c_str()), theirs, Asks))
        why += "；" + folder + " 中的文件：" + std::strerror(file);
    }
    close(theirs);
    return Pid > 0 ? std::string() : why;
  }
  // Runs the helper from the image open as `image` (closed here; -1: none,
  // with errno saying why). Answers 0, or why it could not (an errno).
  int Run(int image, int theirs, bool Asks) {
    if (image < 0) return errno;
    const int high = fcntl(image, F_DUPFD_CLOEXEC, 5);
    const int dupError = errno;
    close(image);
    if (high < 0) return dupError;
    const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Its socket as fd 3, its image as fd 4 (it is run from there), nothing
    // else of the program's (Wine's connections among them) but standard
    // error; in a session of its own, with the signals as a new program has
    // them.
    if (quiet >= 0) {
      posix_spawn_file_actions_adddup2(&actions, quiet, 0);
      posix_spawn_file_actions_adddup2(&actions, quiet, 1);
    }
    posix_spawn_file_actions_adddup2(&actions, theirs, 3);
    posix_spawn_file_actions_adddup2(&actions, high, 4);
    posix_spawn_file_actions_addclosefrom_np(&actions, 5);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char pid[16], tid[16];
    std::snprintf(pid, sizeof pid, "%d", int(getpid()));
    std::snprintf(tid, sizeof tid, "%d", int(syscall(SYS_gettid)));
    char name[] = "tovani-click-focus", ask[] = "0";
    ask[0] = Asks ? '1' : '0';
    char* argv[] = {name, pid, tid, ask, nullptr};
    const int error = posix_spawn(&Pid, "/proc/self/fd/4", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (quiet >= 0) close(quiet);
    close(high);
    if (error) Pid = -1;
    return error;
  }
  // Ends it: it ends when the socket closes, letting go of the presses and
  // naming the program on the root window no more. Waited for while it
  // runs (ten seconds at most: a machine however busy gives it the moment
  // it needs); one that is stopped, or does not end, is made to end (the
  // presses are let go with it; the root window may then go on naming its
  // window, gone, which the next program takes for no name).
  void End() {
    if (Socket >= 0) close(Socket);
    Socket = -1;
    if (Pid <= 0) return;
    for (int i = 0; i < 1000; ++i) {
      const pid_t r = waitpid(Pid, nullptr, WNOHANG);
      if (r == Pid || (r < 0 && errno != EINTR)) {
        Pid = -1;
        return;
      }
      if (r == 0 && ThreadStopped(Pid, Pid)) break;
      usleep(10000);
    }
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
    Pid = -1;
  }
};

// Where no helper can be started, the program holds the presses itself, on
// this thread, until the watch is stopped.
void HoldPressesHere(TDisplayWatch* Watch, uint32_t (*BeforeFocus)(uint32_t)) {
  TClickFocus d;
  d.Context = &BeforeFocus;
  d.WindowFor = [](void* Context, uint32_t w, bool OfWine) {
    uint32_t (*before)(uint32_t) = *static_cast<uint32_t (**)(uint32_t)>(Context);
    return before && OfWine ? before(w) : w;
  };
  if (!d.Begin()) return;
  while (!Watch->Stopped && d.Usable())
    if (!WaitForDisplay(d.C, Watch, d.Step())) break;
}

}  // namespace

void FocusWhereClicked(TDisplayWatch* Watch, uint32_t (*BeforeFocus)(uint32_t)) {
  if (!Watch) return;
  {
    TXDisplay d;
    if (!d.Usable()) return;
  }
  TClickFocusHelper helper;
  if (const std::string why = helper.Start(BeforeFocus != nullptr); !why.empty()) {
    // (Said once: the program holds them so for as long as it runs.)
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
      std::fprintf(stderr,
                   "无法启动把键盘交给被点击窗口的辅助进程（%s），改由程序自己把键盘交给被点击的窗口："
                   "程序被停住时（如在终端里按了 Ctrl+Z），显示器上其他程序的点击和按键也要等它继续。\n",
                   why.c_str());
    HoldPressesHere(Watch, BeforeFocus);
    return;
  }
  while (!Watch->Stopped) {
    pollfd fds[2] = {{helper.Socket, POLLIN, 0}, {Watch->Wake, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    // Everything the helper said meanwhile: a question it no longer waits
    // for (the program was stopped, or too slow) is not answered, and its
    // window not made the foreground one, late, after the user went on.
    std::vector<std::array<uint32_t, 3>> said;
    bool ended = false;
    for (;;) {
      std::array<uint32_t, 3> m{};
      const ssize_t n = recv(helper.Socket, m.data(), sizeof m, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        ended = true;
        break;
      }
      if (n == sizeof m) said.push_back(m);
    }
    for (size_t i = 0; i < said.size(); ++i) {
      if (said[i][0] != ClickAsk) continue;
      bool given_up = false;
      for (size_t j = i + 1; j < said.size() && !given_up; ++j)
        given_up = said[j][0] == ClickNeverMind && said[j][1] == said[i][1];
      if (given_up) continue;
      const uint32_t to = BeforeFocus ? BeforeFocus(said[i][2]) : said[i][2];
      const uint32_t answer[3] = {ClickAnswer, said[i][1], to ? to : said[i][2]};
      if (send(helper.Socket, answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) ended = true;
    }
    if (ended) break;   // (the helper ended: its display went)
  }
}

// ---------------------------------------------------------------------------
// Keys the window manager takes

namespace {

// A connection of its own that watches the root window's focus events: a
// key combination the window manager binds (its Alt+F4) grabs the keyboard
// for the moment the key is down, and the root window hears of it as a
// focus change of the grab's mode. The keys typed after it still reach the
// program's window at once, while what the window manager does with the
// combination (closing the window) comes later, the later the slower the
// window manager is.
struct TKeyGrabWatch : TXDisplay {
  bool Watching = false;
  bool Taken = false;   // a grab seen that no look has reported yet
  TKeyGrabWatch() {
    if (!Usable()) return;
    const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(C, Root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(C);
    Watching = true;
  }
  // Whether an event is a focus change a grab made (or ended).
  static bool GrabFocusChange(const xcb_generic_event_t* e) {
    const uint8_t type = e->response_type & 0x7f;
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) return false;
    const uint8_t mode = reinterpret_cast<const xcb_focus_in_event_t*>(e)->mode;
    return mode == XCB_NOTIFY_MODE_GRAB || mode == XCB_NOTIFY_MODE_UNGRAB;
  }
};

TKeyGrabWatch* KeyGrabWatch() {
  static TKeyGrabWatch* watch = new TKeyGrabWatch;   // for the program's life
  return watch->Watching ? watch : nullptr;
}

}  // namespace

bool KeyGrabSeen() {
  TKeyGrabWatch* w = KeyGrabWatch();
  if (!w) return false;
  while (xcb_generic_event_t* e = xcb_poll_for_event(w->C)) {
    w->Taken = w->Taken || TKeyGrabWatch::GrabFocusChange(e);
    std::free(e);
  }
  return w->Taken;
}

bool KeysTakenByWindowManager(bool AskDisplay) {
  TKeyGrabWatch* w = KeyGrabWatch();
  if (!w) return false;
  // (The display answers after the events it sent before.)
  if (AskDisplay) std::free(xcb_get_input_focus_reply(w->C, xcb_get_input_focus(w->C), nullptr));
  while (xcb_generic_event_t* e = xcb_poll_for_event(w->C)) {
    w->Taken = w->Taken || TKeyGrabWatch::GrabFocusChange(e);
    std::free(e);
  }
  return std::exchange(w->Taken, false);
}

namespace {
// Whether the window manager of the display lists the atom `Name` among
// what it supports.
bool WindowManagerSupports(const TXDisplay& d, const char* Name) {
  if (!d.WindowManager) return false;
  const xcb_atom_t supported = XDisplayAtom(d.C, "_NET_SUPPORTED", true);
  const xcb_atom_t wanted = XDisplayAtom(d.C, Name, true);
  if (supported == XCB_NONE || wanted == XCB_NONE) return false;
  bool listed = false;
  if (xcb_get_property_reply_t* r = xcb_get_property_reply(
          d.C, xcb_get_property(d.C, 0, d.Root, supported, XCB_ATOM_ATOM, 0, 1u << 16), nullptr)) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
    const int count = xcb_get_property_value_length(r) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count && !listed; ++i) listed = atoms[i] == wanted;
    std::free(r);
  }
  return listed;
}
}  // namespace

bool WindowManagerAnswersQuestions() {
  TXDisplay d;
  return d.Usable() && WindowManagerSupports(d, "_NET_REQUEST_FRAME_EXTENTS");
}

bool WaitForWindowManager(unsigned TimeoutMs) {
  // (A connection of its own, for the length of the wait: it may run on a
  // thread of its own beside the program's look at the grabs; and looked
  // for anew: a window manager may have started or ended since.)
  TXDisplay d;
  if (!d.Usable() || !WindowManagerSupports(d, "_NET_REQUEST_FRAME_EXTENTS")) return true;
  const xcb_atom_t ask = XDisplayAtom(d.C, "_NET_REQUEST_FRAME_EXTENTS", false);
  const xcb_atom_t answer = XDisplayAtom(d.C, "_NET_FRAME_EXTENTS", false);
  if (ask == XCB_NONE || answer == XCB_NONE) return true;
  // A window of the wait's own, for the question.
  const xcb_window_t asker = xcb_generate_id(d.C);
  const uint32_t askerMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(d.C, 0, asker, d.Root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                    XCB_CW_EVENT_MASK, &askerMask);
  // The window manager handles what reaches it in order: once it answers
  // a question asked now (the frame the window would get), it has done
  // what the keys it took before asked of it.
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = asker;
  e.type = ask;
  xcb_send_event(d.C, 0, d.Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
  xcb_flush(d.C);
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(d.C)) {
      const bool answered = (ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                            reinterpret_cast<xcb_property_notify_event_t*>(ev)->window == asker &&
                            reinterpret_cast<xcb_property_notify_event_t*>(ev)->atom == answer;
      std::free(ev);
      if (answered) return true;
    }
    if (xcb_connection_has_error(d.C)) return false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= long(TimeoutMs)) return false;
    // (Asleep until the display sends something or the time is up: on a
    // loaded machine each waking waits for a processor.)
    pollfd p{xcb_get_file_descriptor(d.C), POLLIN, 0};
    poll(&p, 1, int(long(TimeoutMs) - waited));
  }
}
