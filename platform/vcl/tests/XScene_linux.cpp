// Windows on the test's own X display made by connections that stand for a
// window manager, the program and another program. Linux code: xcb's
// headers must not meet the Windows ones.
#include "XScene.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <atomic>
#include <poll.h>
#include <thread>

namespace {

// Plays the X clients a test needs, over plain xcb. PlayWindowManager opens the three connections,
// indexed by XClient, and finds Root; the helpers that take an XClient work on these and so need
// it called first. Helpers that change the display wait for the server before they return, so
// another connection finds the change made. The slow window manager and the two questions about
// clicks open connections of their own and do without PlayWindowManager.
xcb_connection_t* Clients[3] = {};
xcb_window_t Root = XCB_NONE;
xcb_window_t Own = XCB_NONE;

// Any request with a reply makes a round trip: the server handles one connection's requests in
// order, so once the answer is here all that was sent before it has been carried out.
void Sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// The 0 has the server create a name it does not know yet, so XCB_NONE comes back only when the
// request itself fails.
xcb_atom_t AtomOn(xcb_connection_t* c, const char* Name) {
  xcb_atom_t a = XCB_NONE;
  if (auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(Name)), Name), nullptr)) {
    a = r->atom;
    std::free(r);
  }
  return a;
}
xcb_atom_t Atom(const char* Name) { return AtomOn(Clients[XWindowManager], Name); }

void SetWindows(xcb_window_t On, const char* Name, const uint32_t* Windows, size_t Count) {
  xcb_change_property(Clients[XWindowManager], XCB_PROP_MODE_REPLACE, On, Atom(Name), XCB_ATOM_WINDOW, 32,
                      uint32_t(Count), Windows);
  Sync(Clients[XWindowManager]);
}

}  // namespace

bool PlayWindowManager() {
  for (auto& c : Clients) {
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
      // Closes the connections opened so far, the failed one too: xcb_connect returns an object to
      // be disconnected even on failure.
      EndWindowManager();
      return false;
    }
  }
  Root = xcb_setup_roots_iterator(xcb_get_setup(Clients[0])).data->root;
  Own = MakeXWindow(XWindowManager, 0, false);
  // The convention wants the check window named on itself as well as on the root, so that a reader
  // can tell a living manager from a property left behind.
  SetWindows(Own, "_NET_SUPPORTING_WM_CHECK", &Own, 1);
  SetWindows(Root, "_NET_SUPPORTING_WM_CHECK", &Own, 1);
  ListSupported(true);
  return true;
}

void ListSupported(bool FrameExtents) {
  // The frame question stands last, so that a count of 2 leaves out just that one.
  const xcb_atom_t supported[3] = {Atom("_NET_SUPPORTING_WM_CHECK"), Atom("_NET_ACTIVE_WINDOW"),
                                   Atom("_NET_REQUEST_FRAME_EXTENTS")};
  xcb_change_property(Clients[XWindowManager], XCB_PROP_MODE_REPLACE, Root, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                      FrameExtents ? 3 : 2, supported);
  Sync(Clients[XWindowManager]);
}

void StopNamingWindowManager() {
  if (!Clients[XWindowManager]) return;
  xcb_delete_property(Clients[XWindowManager], Root, Atom("_NET_SUPPORTING_WM_CHECK"));
  Sync(Clients[XWindowManager]);
}

void EndWindowManager() {
  if (xcb_connection_t* c = Clients[XWindowManager]; c && !xcb_connection_has_error(c)) {
    // The root window outlives the connection, and so would these properties; Own goes with its
    // connection.
    for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST", "_NET_SUPPORTED"})
      xcb_delete_property(c, Root, Atom(name));
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    Sync(c);
  }
  for (auto& c : Clients) {
    if (c) xcb_disconnect(c);
    c = nullptr;
  }
}

uint32_t MakeXWindow(XClient By, uint32_t Parent, bool Map) {
  xcb_connection_t* c = Clients[By];
  // The id comes from the range the server gave this connection, which is what makes the window
  // By's.
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, Parent ? Parent : Root, 0, 0, 100, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  if (Map) xcb_map_window(c, w);
  Sync(c);
  return w;
}

void UnmapXWindow(XClient By, uint32_t Window) {
  xcb_unmap_window(Clients[By], Window);
  Sync(Clients[By]);
}

void ReparentXWindowToRoot(XClient By, uint32_t Window) {
  xcb_reparent_window(Clients[By], Window, Root, 0, 0);
  Sync(Clients[By]);
}

void FocusXWindow(XClient By, uint32_t Window) {
  // The server refuses the focus to a window that is not viewable, so Window and its ancestors
  // must be mapped.
  xcb_set_input_focus(Clients[By], XCB_INPUT_FOCUS_PARENT, Window, XCB_CURRENT_TIME);
  Sync(Clients[By]);
}

uint32_t FocusedXWindow() {
  xcb_window_t w = XCB_NONE;
  if (auto* r = xcb_get_input_focus_reply(Clients[0], xcb_get_input_focus(Clients[0]), nullptr)) {
    w = r->focus;
    std::free(r);
  }
  return w;
}

void ListManagedXWindows(const uint32_t* Windows, size_t Count) { SetWindows(Root, "_NET_CLIENT_LIST", Windows, Count); }

void TakeKeyCombination(XClient By) {
  xcb_connection_t* c = Clients[By];
  if (auto* r = xcb_grab_keyboard_reply(
          c, xcb_grab_keyboard(c, 0, Root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr))
    std::free(r);
  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  Sync(c);
}

namespace {
std::thread SlowManager;
std::atomic<bool> SlowManagerEnds{false}, SlowManagerAnswered{false};

void RunSlowManager(xcb_connection_t* c, xcb_window_t window) {
  const xcb_atom_t ask = AtomOn(c, "_NET_REQUEST_FRAME_EXTENTS"), answer = AtomOn(c, "_NET_FRAME_EXTENTS");
  const xcb_atom_t protocols = AtomOn(c, "WM_PROTOCOLS"), close = AtomOn(c, "WM_DELETE_WINDOW");
  while (!SlowManagerEnds) {
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    // Waits 50 ms at most, so that a wish to end is noticed soon even when no event comes.
    poll(&p, 1, 50);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
      // The top bit marks an event sent by another client rather than by the server, so it is
      // masked off before comparing. Only the first question is answered.
      if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE && m->type == ask && !SlowManagerAnswered) {
        xcb_client_message_event_t d{};
        d.response_type = XCB_CLIENT_MESSAGE;
        d.format = 32;
        d.window = window;
        d.type = protocols;
        d.data.data32[0] = close;
        d.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&d));
        // The request to close must be out before the property changes: that order is what the
        // scene is for.
        Sync(c);
        const uint32_t extents[4] = {};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m->window, answer, XCB_ATOM_CARDINAL, 32, 4, extents);
        Sync(c);
        SlowManagerAnswered = true;
      }
      std::free(e);
    }
    if (xcb_connection_has_error(c)) break;
  }
  xcb_disconnect(c);
}
}  // namespace

bool StartSlowWindowManager(uint32_t Window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // The server lets one client at a time select this on the root window, so a refusal tells of
  // another window manager. It also brings here the messages sent to the root under this mask.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  if (xcb_generic_error_t* err =
          xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask))) {
    std::free(err);
    xcb_disconnect(c);
    return false;
  }
  SlowManagerEnds = false;
  SlowManagerAnswered = false;
  SlowManager = std::thread(RunSlowManager, c, Window);
  return true;
}

bool EndSlowWindowManager() {
  SlowManagerEnds = true;
  // The thread may be in the middle of answering, so the flag is read after it has ended.
  if (SlowManager.joinable()) SlowManager.join();
  return SlowManagerAnswered;
}

uint32_t ClickFocusHolder() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_window_t named = XCB_NONE;
  if (!xcb_connection_has_error(c)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (auto* p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, AtomOn(c, "_TOVANI_CLICK_FOCUS"), XCB_ATOM_WINDOW, 0, 1), nullptr)) {
      // Four bytes are one window id; a property that is absent or of another type has length 0.
      if (xcb_get_property_value_length(p) >= 4) named = *static_cast<xcb_window_t*>(xcb_get_property_value(p));
      std::free(p);
    }
    if (named != XCB_NONE) {
      // The property can outlive its window: one that has no attributes to give is gone and counts
      // as none.
      auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, named), nullptr);
      if (!a) named = XCB_NONE;
      std::free(a);
    }
  }
  xcb_disconnect(c);
  return named;
}

bool ClickButtonsFree() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  bool free = false;
  if (!xcb_connection_has_error(c)) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // A grab of the same button and modifiers on the same window by another client makes this one
    // fail. If it succeeds, it ends with the connection below.
    xcb_generic_error_t* e = xcb_request_check(
        c, xcb_grab_button_checked(c, 0, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                   XCB_NONE, XCB_NONE, 1, XCB_MOD_MASK_ANY));
    free = !e;
    std::free(e);
  }
  xcb_disconnect(c);
  return free;
}
