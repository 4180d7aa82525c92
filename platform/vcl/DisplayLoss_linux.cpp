// A program whose X display goes away ends at once.
//
// Xlib's own handler for a lost display connection prints a line and calls
// exit(); under Wine that normal exit, with the display gone, faults again
// and again instead of ending, and the process is left spinning at full
// CPU without any window. Ending the process directly avoids that: the
// database writes at once, so nothing is lost that a window could still
// have asked about.
#include "DisplayLoss.h"

#include <dlfcn.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
int EndOnLostDisplay(void*) {
  // Said on the standard error first, so that whoever started the program
  // can tell this end from a crash.
  std::fprintf(stderr, "tovani: the connection to the X display was lost (%s); the program ends\n",
               std::strerror(errno));
  std::fflush(stderr);
  // This runs inside Wine's X11 driver, on whichever thread met the loss:
  // no call into Wine is made from here (EndProcessNow's call to Wine's
  // server left the program hanging there now and then). The process ends
  // as Linux ends one: its starter reads 1; Wine's server, which is not
  // told, gives a parent under Wine 0.
  _exit(1);
}
}  // namespace

void EndProcessWithItsDisplay() {
  static bool installed = false;
  if (installed) return;
  // Wine's X11 driver has loaded the library once a window exists.
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return;
  using Handler = int (*)(void*);
  if (auto set = reinterpret_cast<Handler (*)(Handler)>(dlsym(x11, "XSetIOErrorHandler"))) {
    set(&EndOnLostDisplay);
    installed = true;
  }
  dlclose(x11);
}
