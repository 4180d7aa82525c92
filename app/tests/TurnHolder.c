/* Holds a named mutex of its prefix's wineserver until it is ended: a copy
 * of the program stuck while it holds a turn other copies wait for, for the
 * tests. Prints "held" once it holds the mutex.
 *   wine turn_holder.exe.so NAME */
#include <stdio.h>
#include <windows.h>

#include "ProcessEnd.h"

int main(int argc, char** argv) {
  HANDLE turn;
  DWORD got;
  if (argc != 2) {
    fprintf(stderr, "usage: turn_holder NAME\n");
    EndProcessNow(2);
  }
  turn = CreateMutexA(NULL, FALSE, argv[1]);
  got = turn ? WaitForSingleObject(turn, INFINITE) : WAIT_FAILED;
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
    fprintf(stderr, "turn_holder: cannot take %s\n", argv[1]);
    EndProcessNow(1);
  }
  printf("held\n");
  fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
