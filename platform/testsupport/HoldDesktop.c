/* Preloaded (LD_PRELOAD) into the program whose desktop process is held
 * (app/tests/slow_desktop.sh), and so into the processes it and Wine
 * start: a desktop process (explorer.exe /desktop) waits, as it opens its
 * X display, until the FIFO that TOVANI_TEST_HOLD_DESKTOP names is opened
 * for writing, or is gone. It is then past its start (its maker's
 * CreateProcess has returned) and short of its display driver and desktop
 * window: never ready, and using no processor time, however the machine
 * is loaded. (Stopping it from outside as soon as it is seen lost the race
 * on a loaded machine: it was ready first, the program went on to its
 * login, and its windows waited on the stopped desktop process for ever.)
 * Other processes open their display as they would.
 * A plain Linux library: built with cc, no Wine header. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct _XDisplay Display;

/* Whether this process is a desktop process: Wine shows a process's
 * Windows command line as its own. */
static int desktop_process(void) {
  char line[4096];
  int fd = open("/proc/self/cmdline", O_RDONLY);
  if (fd < 0) return 0;
  ssize_t n = read(fd, line, sizeof line - 1);
  close(fd);
  if (n <= 0) return 0;
  for (ssize_t i = 0; i < n; ++i)
    if (!line[i]) line[i] = ' ';
  line[n] = 0;
  return strstr(line, "explorer.exe") && strstr(line, "/desktop");
}

Display *XOpenDisplay(const char *name) {
  const char *hold = getenv("TOVANI_TEST_HOLD_DESKTOP");
  if (hold && *hold && desktop_process()) {
    /* (Opening a FIFO for reading waits for a writer; once it is removed
     * the opening fails at once.) */
    int fd;
    while ((fd = open(hold, O_RDONLY)) < 0 && errno == EINTR) {
    }
    if (fd >= 0) close(fd);
  }
  Display *(*open_display)(const char *) = (Display * (*)(const char *)) dlsym(RTLD_NEXT, "XOpenDisplay");
  return open_display ? open_display(name) : NULL;
}
