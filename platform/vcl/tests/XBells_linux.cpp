// The bells rung on the test's X display (XBells.h), told by the display's
// keyboard extension.
#include "XBells.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

// Counts XKB bell events on a display connection of its own: the constructor selects them, and
// Rung drains the queue and adds up what it finds. D stays null when the setup fails, and the
// other methods go by that.
struct TXBells::TState {
  Display* D = nullptr;
  int EventBase = 0;
  int Bells = 0;
};

TXBells::TXBells() : FState(new TState) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(d, &opcode, &FState->EventBase, &error, &major, &minor) ||
      !XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask)) {
    XCloseDisplay(d);
    return;
  }
  XSync(d, False);
  FState->D = d;
}

TXBells::~TXBells() {
  if (FState->D) XCloseDisplay(FState->D);
}

bool TXBells::Listening() const { return FState->D != nullptr; }

int TXBells::Rung() {
  Display* d = FState->D;
  if (!d) return 0;
  // The round trip brings in the events the server sent before its answer, so XPending sees them.
  XSync(d, False);
  while (XPending(d)) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == FState->EventBase && reinterpret_cast<XkbEvent*>(&e)->any.xkb_type == XkbBellNotify) ++FState->Bells;
  }
  return FState->Bells;
}
