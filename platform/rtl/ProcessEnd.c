/* See ProcessEnd.h. (Plain C: the test helpers written in C end here too.) */
#include "ProcessEnd.h"

#include <windows.h>
#include <winternl.h>
#include <stdio.h>
#include <unistd.h>

void EndProcessNow(int ExitCode) {
  /* The C library's streams (standard output a pipe or a file: fully
   * buffered) are written out first, before any other thread is ended:
   * one of them could hold a stream's lock. */
  fflush(NULL);
  /* With no process handle the server ends every other thread of the
   * process and records the exit code for this one, as Wine's own
   * ExitProcess does before it detaches the libraries; this thread goes on
   * and the process is, for the server, still running. */
  NtTerminateProcess(NULL, ExitCode);
  /* The process ends now: its last thread's end reaches the server when
   * the kernel closes its connection, with the code recorded above. */
  _exit(ExitCode);
}
