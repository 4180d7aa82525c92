/* Prints where the program's controls lie on the screen, for the X input
 * tests to compare with the X windows they see:
 *   wine window_layout.exe.so XWINDOW CLASS...
 * finds the top-level window whose X window is XWINDOW (a number, as
 * xdotool gives it) and prints "CLASS LEFT TOP RIGHT BOTTOM" for the first
 * visible window of each class below it, in screen coordinates, or
 * "CLASS none"; "window none" when no window has that X window.
 *   wine window_layout.exe.so --take-foreground XWINDOW TIMES
 * makes that window Wine's foreground window TIMES times, as a program does
 * that activates its window again and again; after each time it waits
 * (30 s at most) until another window has taken the foreground from it,
 * and prints "taken back N of M" (the times another
 * window did).
 *   wine window_layout.exe.so --texts XWINDOW
 * prints "CLASS TEXT" (UTF-8) for that top-level window and for each
 * visible window below it, in the order Wine lists them: what another
 * program's window holds (the text typed into it), asked as any program
 * may ask it.
 *   wine window_layout.exe.so --spooler-lock
 * prints "held" when a process of the prefix holds the lock Wine's spooler
 * keeps while the process that loaded it runs ("__WINE_WINSPOOL_MUTEX__";
 * this program loads no spooler), "free" otherwise.
 *   wine window_layout.exe.so --edit XWINDOW CLASS
 * prints, for the first visible window of that class below the top-level
 * window, what its edit messages answer: "length L lines N first F
 * selection S E" (its text's length, its lines, the first line shown, the
 * selection, in UTF-16 units), or "busy" when it answers nothing for ten
 * seconds, or "CLASS none".
 *   wine window_layout.exe.so --memo-work XWINDOW CLASS
 * prints "visited N": the units of text the program's memo windows have
 * gone over so far, as that window of the class answers it.
 *   wine window_layout.exe.so --caret XWINDOW CLASS POS
 * puts the caret of the first visible edit window of that class at unit POS
 * and scrolls it into view (EM_SETSEL, EM_SCROLLCARET), as another program
 * may, where a user's keys cannot reach in reasonable time (the middle of a
 * long paragraph); prints "caret S E" (the selection it then has), or
 * "busy".
 *   wine window_layout.exe.so --clipboard FILE
 * puts the text of FILE (UTF-8) on the clipboard, as another program's
 * copy does, and says "ready"; then stays, the clipboard's owner, until it
 * is ended.
 *   wine window_layout.exe.so --find-text XWINDOW TEXT
 * prints "LEFT TOP RIGHT BOTTOM" (on the screen) of the first visible
 * window below that top-level window whose text is TEXT (UTF-8), or
 * "text none": a field found by what it shows.
 *   wine window_layout.exe.so --focused XWINDOW
 * prints "CLASS TEXT" for the window that has the keyboard in that
 * top-level window's thread (what the field being typed into shows), or
 * "focus none".
 *   wine window_layout.exe.so --focused-edit XWINDOW
 * prints for that window what --edit prints, and where it lies on the
 * screen: "length L lines N first F selection S E at LEFT TOP RIGHT BOTTOM".
 *   wine window_layout.exe.so --serve
 * stays and answers questions read from its standard input, one a line:
 * the words after the program's name of the commands above (not
 * --clipboard), each answered as that command answers it and followed by
 * a line "."; it says "ready" first. A test that must ask the program at
 * once after an action starts it before (a Wine process's start takes
 * seconds on a loaded machine).
 * It ends as every program of the project does (ProcessEnd.h). */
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

/* Another window is the foreground window. (None is while a program takes
 * it: Wine makes the program the foreground one before its window the
 * active one.) */
static int taken_from(HWND h) {
  HWND now = GetForegroundWindow();
  return now && now != h;
}

static int take_foreground(ULONG_PTR xwindow, int times) {
  struct search top = {xwindow, NULL, NULL};
  int i, back = 0;
  EnumWindows(find_top, (LPARAM)&top);
  if (!top.found) {
    printf("window none\n");
    return 1;
  }
  for (i = 0; i < times; ++i) {
    DWORD start;
    SetForegroundWindow(top.found);
    start = GetTickCount();
    while (!taken_from(top.found) && GetTickCount() - start < 30000) Sleep(10);
    if (!taken_from(top.found)) break;
    ++back;
  }
  printf("taken back %d of %d\n", back, times);
  return 0;
}

/* A window's class and text on a line (the text's line ends shown as \n). */
static void print_text(HWND h) {
  WCHAR text[4096];
  char cls[128], utf8[3 * 4096 + 1];
  DWORD_PTR length = 0;
  int i, n;
  if (!GetClassNameA(h, cls, sizeof(cls))) strcpy(cls, "?");
  if (!SendMessageTimeoutW(h, WM_GETTEXT, 4096, (LPARAM)text, SMTO_ABORTIFHUNG, 10000, &length)) length = 0;
  text[length < 4096 ? length : 4095] = 0;
  for (i = 0; text[i]; ++i)
    if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
  n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), NULL, NULL);
  if (n <= 0) utf8[0] = 0;
  printf("%s %s\n", cls, utf8);
}

static BOOL CALLBACK print_child_text(HWND h, LPARAM p) {
  (void)p;
  if (IsWindowVisible(h)) print_text(h);
  return TRUE;
}

static int print_texts(ULONG_PTR xwindow) {
  struct search top = {xwindow, NULL, NULL};
  EnumWindows(find_top, (LPARAM)&top);
  if (!top.found) {
    printf("window none\n");
    return 1;
  }
  print_text(top.found);
  EnumChildWindows(top.found, print_child_text, 0);
  return 0;
}

struct text_search {
  const WCHAR* text;
  HWND found;
};

static BOOL CALLBACK find_text(HWND h, LPARAM p) {
  struct text_search* s = (struct text_search*)p;
  WCHAR text[256];
  DWORD_PTR length = 0;
  if (!IsWindowVisible(h)) return TRUE;
  if (!SendMessageTimeoutW(h, WM_GETTEXT, 256, (LPARAM)text, SMTO_ABORTIFHUNG, 10000, &length)) return TRUE;
  text[length < 256 ? length : 255] = 0;
  if (lstrcmpW(text, s->text) != 0) return TRUE;
  s->found = h;
  return FALSE;
}

static int print_text_place(ULONG_PTR xwindow, const char* utf8) {
  struct search top = {xwindow, NULL, NULL};
  WCHAR wanted[256];
  struct text_search s = {wanted, NULL};
  RECT r;
  if (!MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wanted, 256)) return 2;
  EnumWindows(find_top, (LPARAM)&top);
  if (!top.found) {
    printf("window none\n");
    return 1;
  }
  EnumChildWindows(top.found, find_text, (LPARAM)&s);
  if (!s.found || !GetWindowRect(s.found, &r)) {
    printf("text none\n");
    return 0;
  }
  printf("%d %d %d %d\n", (int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
  return 0;
}

static int print_spooler_lock(void) {
  HANDLE lock = OpenMutexA(SYNCHRONIZE, FALSE, "__WINE_WINSPOOL_MUTEX__");
  printf("%s\n", lock ? "held" : "free");
  if (lock) CloseHandle(lock);
  return 0;
}

/* What the edit messages of the window answer (print_edit); with WHERE,
 * also where the window lies on the screen. */
static int print_edit_state(HWND h, int where) {
  DWORD_PTR length = 0, lines = 0, first = 0;
  DWORD start = 0, end = 0;
  RECT r;
  if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &length) ||
      !SendMessageTimeoutW(h, EM_GETLINECOUNT, 0, 0, SMTO_ABORTIFHUNG, 10000, &lines) ||
      !SendMessageTimeoutW(h, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_ABORTIFHUNG, 10000, &first)) {
    printf("busy\n");
    return 0;
  }
  /* (The selection's ends come back in the answer's two halves up to 65535
   * units, beyond that only through the two places it writes: its own
   * process's memory here, which Wine hands across.) */
  if (!SendMessageTimeoutW(h, EM_GETSEL, (WPARAM)&start, (LPARAM)&end, SMTO_ABORTIFHUNG, 10000, NULL)) {
    printf("busy\n");
    return 0;
  }
  printf("length %lu lines %lu first %lu selection %lu %lu", (unsigned long)length, (unsigned long)lines,
         (unsigned long)first, (unsigned long)start, (unsigned long)end);
  if (where && GetWindowRect(h, &r)) printf(" at %d %d %d %d", (int)r.left, (int)r.top, (int)r.right, (int)r.bottom);
  printf("\n");
  return 0;
}

/* The first visible window of class cls below the top-level window of
 * xwindow, in *found: 1; otherwise "window none" (-1: the caller ends with 1)
 * or "CLASS none" (0) printed. */
static int find_below(ULONG_PTR xwindow, const char* cls, HWND* found) {
  struct search top = {xwindow, NULL, NULL}, child = {0, cls, NULL};
  EnumWindows(find_top, (LPARAM)&top);
  if (!top.found) {
    printf("window none\n");
    return -1;
  }
  EnumChildWindows(top.found, find_child, (LPARAM)&child);
  if (!child.found) {
    printf("%s none\n", cls);
    return 0;
  }
  *found = child.found;
  return 1;
}

static int print_edit(ULONG_PTR xwindow, const char* cls) {
  HWND edit = NULL;
  const int found = find_below(xwindow, cls, &edit);
  if (found <= 0) return found < 0;
  return print_edit_state(edit, 0);
}

/* The units of text the program's memo windows have gone over so far (laid
 * out, measured, compared, drawn): "visited N", or "visited none" where the
 * box does not say. */
static int print_memo_work(ULONG_PTR xwindow, const char* cls) {
  struct search top = {xwindow, NULL, NULL}, child = {0, cls, NULL};
  DWORD_PTR answer = 0;
  EnumWindows(find_top, (LPARAM)&top);
  if (!top.found) {
    printf("window none\n");
    return 1;
  }
  EnumChildWindows(top.found, find_child, (LPARAM)&child);
  if (!child.found ||
      !SendMessageTimeoutW(child.found, RegisterWindowMessageW(L"TovaniMemoUnitsVisited"), 0, 0, SMTO_ABORTIFHUNG,
                           10000, &answer) ||
      answer == 0) {
    printf("visited none\n");
    return 0;
  }
  printf("visited %llu\n", (unsigned long long)(answer - 1));
  return 0;
}

static int put_caret(ULONG_PTR xwindow, const char* cls, unsigned long pos) {
  HWND edit = NULL;
  DWORD start = 0, end = 0;
  const int found = find_below(xwindow, cls, &edit);
  if (found <= 0) return found < 0;
  if (!SendMessageTimeoutW(edit, EM_SETSEL, pos, pos, SMTO_ABORTIFHUNG, 10000, NULL) ||
      !SendMessageTimeoutW(edit, EM_SCROLLCARET, 0, 0, SMTO_ABORTIFHUNG, 10000, NULL) ||
      !SendMessageTimeoutW(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end, SMTO_ABORTIFHUNG, 10000, NULL)) {
    printf("busy\n");
    return 0;
  }
  printf("caret %lu %lu\n", (unsigned long)start, (unsigned long)end);
  return 0;
}

static int hold_clipboard(const char* file) {
  FILE* f = fopen(file, "rb");
  long size;
  char* utf8;
  int units;
  HGLOBAL h;
  MSG msg;
  if (!f) return 1;
  fseek(f, 0, SEEK_END);
  size = ftell(f);
  fseek(f, 0, SEEK_SET);
  utf8 = malloc((size_t)size + 1);
  if (!utf8 || fread(utf8, 1, (size_t)size, f) != (size_t)size) return 1;
  fclose(f);
  units = size ? MultiByteToWideChar(CP_UTF8, 0, utf8, (int)size, NULL, 0) : 0;
  h = GlobalAlloc(GMEM_MOVEABLE, ((size_t)units + 1) * sizeof(WCHAR));
  if (!h) return 1;
  {
    WCHAR* w = GlobalLock(h);
    if (units) MultiByteToWideChar(CP_UTF8, 0, utf8, (int)size, w, units);
    w[units] = 0;
    GlobalUnlock(h);
  }
  free(utf8);
  if (!OpenClipboard(NULL)) return 1;
  EmptyClipboard();
  if (!SetClipboardData(CF_UNICODETEXT, h)) return 1;
  CloseClipboard();
  printf("ready\n");
  fflush(stdout);
  while (GetMessageW(&msg, NULL, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

static int print_focused(ULONG_PTR xwindow, int edit) {
  struct search top = {xwindow, NULL, NULL};
  GUITHREADINFO gui;
  EnumWindows(find_top, (LPARAM)&top);
  if (!top.found) {
    printf("window none\n");
    return 1;
  }
  memset(&gui, 0, sizeof(gui));
  gui.cbSize = sizeof(gui);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(top.found, NULL), &gui) || !gui.hwndFocus) {
    printf("focus none\n");
    return 1;
  }
  if (edit) return print_edit_state(gui.hwndFocus, 1);
  print_text(gui.hwndFocus);
  return 0;
}

/* One question, as the command line asks it (argv[0] the program). */
static int answer(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--spooler-lock") == 0) return print_spooler_lock();
  if (argc == 4 && strcmp(argv[1], "--edit") == 0) return print_edit((ULONG_PTR)strtoull(argv[2], NULL, 0), argv[3]);
  if (argc == 4 && strcmp(argv[1], "--memo-work") == 0)
    return print_memo_work((ULONG_PTR)strtoull(argv[2], NULL, 0), argv[3]);
  if (argc == 5 && strcmp(argv[1], "--caret") == 0)
    return put_caret((ULONG_PTR)strtoull(argv[2], NULL, 0), argv[3], strtoul(argv[4], NULL, 0));
  if (argc == 4 && strcmp(argv[1], "--find-text") == 0)
    return print_text_place((ULONG_PTR)strtoull(argv[2], NULL, 0), argv[3]);
  if (argc == 3 && strcmp(argv[1], "--texts") == 0) return print_texts((ULONG_PTR)strtoull(argv[2], NULL, 0));
  if (argc == 3 && strcmp(argv[1], "--focused") == 0) return print_focused((ULONG_PTR)strtoull(argv[2], NULL, 0), 0);
  if (argc == 3 && strcmp(argv[1], "--focused-edit") == 0)
    return print_focused((ULONG_PTR)strtoull(argv[2], NULL, 0), 1);
  if (argc == 4 && strcmp(argv[1], "--take-foreground") == 0)
    return take_foreground((ULONG_PTR)strtoull(argv[2], NULL, 0), atoi(argv[3]));
  return print_layout(argc, argv);
}

/* --serve: each line read is a question (the words of a command line
 * above, without the program's name), answered as that command line
 * answers it and followed by a line "."; "ready" first. */
static int serve(void) {
  char line[1024];
  printf("ready\n");
  fflush(stdout);
  while (fgets(line, sizeof(line), stdin)) {
    char* args[16];
    int n = 1;
    char* word = strtok(line, " \t\r\n");
    args[0] = "window_layout";
    while (word && n < 16) {
      args[n++] = word;
      word = strtok(NULL, " \t\r\n");
    }
    if (n > 1 && strcmp(args[1], "--clipboard") && strcmp(args[1], "--serve")) answer(n, args);
    printf(".\n");
    fflush(stdout);
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--clipboard") == 0) EndProcessNow(hold_clipboard(argv[2]));
  if (argc == 2 && strcmp(argv[1], "--serve") == 0) EndProcessNow(serve());
  EndProcessNow(answer(argc, argv));
}
