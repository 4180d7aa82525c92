/* Preloaded (LD_PRELOAD) into a process whose end is tested: the C
 * library's exit takes a second, as a machine loaded on every processor
 * stretches the little an exit does (static destructors, the libraries'
 * clean-up). Wine's server kills a process about half a second after it
 * was told that the process's last thread ended, so a process that still
 * runs the C library's exit after telling it ends with status 137 (SIGKILL)
 * here, on any machine; one that ends at once (ProcessEnd.h) never runs it.
 * A plain Linux library: built with cc, no Wine header. */
#include <stdlib.h>
#include <time.h>

static void slow_exit(void) {
  struct timespec second = {1, 0};
  nanosleep(&second, NULL);
}

__attribute__((constructor)) static void make_exit_slow(void) { atexit(slow_exit); }
