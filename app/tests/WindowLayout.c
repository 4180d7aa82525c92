/* Prints where the program's controls lie on the screen, for the X input
 * tests to compare with the X windows they see:
 *   wine window_layout.exe.so XWINDOW CLASS...
 * finds the top-level window whose X window is XWINDOW (a number, as
 * xdotool gives it) and prints "CLASS LEFT TOP RIGHT BOTTOM" for the first
 * visible window of each class below it, in screen coordinates, or
 * "CLASS none"; "window none" when no window has that X window. It ends as
 * every program of the project does (ProcessEnd.h). */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ProcessEnd.h"

struct search {
  ULONG_PTR xwindow;
  const char* cls;
  HWND found;
};

static BOOL CALLBACK find_top(HWND h, LPARAM p) {
  struct search* s = (struct search*)p;
  if ((ULONG_PTR)GetPropA(h, "__wine_x11_whole_window") != s->xwindow) return TRUE;
  s->found = h;
  return FALSE;
}

static BOOL CALLBACK find_child(HWND h, LPARAM p) {
  struct search* s = (struct search*)p;
  char cls[128];
  if (!IsWindowVisible(h) || !GetClassNameA(h, cls, sizeof(cls)) || strcmp(cls, s->cls)) return TRUE;
  s->found = h;
  return FALSE;
}

static int print_layout(int argc, char** argv) {
  struct search top = {0, NULL, NULL};
  int i;
  if (argc < 2) return 2;
  top.xwindow = (ULONG_PTR)strtoull(argv[1], NULL, 0);
  EnumWindows(find_top, (LPARAM)&top);
  if (!top.found) {
    printf("window none\n");
    return 1;
  }
  for (i = 2; i < argc; ++i) {
    struct search child = {0, argv[i], NULL};
    RECT r;
    EnumChildWindows(top.found, find_child, (LPARAM)&child);
    if (child.found && GetWindowRect(child.found, &r))
      printf("%s %d %d %d %d\n", argv[i], (int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
    else
      printf("%s none\n", argv[i]);
  }
  return 0;
}

int main(int argc, char** argv) { EndProcessNow(print_layout(argc, argv)); }
