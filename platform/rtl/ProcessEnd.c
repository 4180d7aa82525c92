/* See ProcessEnd.h. (Plain C: the test helpers written in C end here too.) */
#include "ProcessEnd.h"

#include <windows.h>
#include <winternl.h>
#include <stdio.h>
#include <unistd.h>

void EndProcessNow(int ExitCode) {
  /* The standard output (a pipe or a file: fully buffered) and error are
   * written out first, while the other threads still run. Only those: the
   * process writes its files through Win32 and SQLite, and a flush of
   * every stream (fflush(NULL)) waits for the lock of the C library's list
   * of streams and for each stream's, which another thread may hold for
   * good: one already in the C library's exit (Xlib's own handler of a
   * lost display calls exit() from another thread as the program ends
   * itself), or one blocked in a read. */
  fflush(stdout);
  fflush(stderr);
  /* With no process handle the server ends every other thread of the
   * process and records the exit code for this one, as Wine's own
   * ExitProcess does before it detaches the libraries; this thread goes on
   * and the process is, for the server, still running. */
  NtTerminateProcess(NULL, ExitCode);
  /* The process ends now: its last thread's end reaches the server when
   * the kernel closes its connection, with the code recorded above. */
  _exit(ExitCode);
}
