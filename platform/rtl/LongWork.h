// Work a user waits for on a window's thread: how the layer that runs it
// tells the layer that shows it (the wait box, platform/vcl/WaitBox.h)
// that it runs long, what it is in the user's words, and how 取消 stops
// it. The data layer runs every statement on the window's own thread; its
// watch (platform/ado/SqliteWatch.cpp) hands a statement that has run
// about a second to the box through ShowLongWork, and the box, on a
// thread of its own, shows it and calls Cancel when 取消 is clicked.
#pragma once
#include <cstdint>
#include <functional>
#include "System.h"

// One piece of long work.
struct TLongWorkInfo {
  // The Win32 id of the thread that runs it (or waits for it): the box
  // stands over that thread's active window, alone where it has none.
  uint32_t Thread = 0;
  // What is being done, in the user's words ("保存产品…").
  String Words;
  // When it began and when the box is to come, on the monotonic clock
  // (LongWorkClock): the seconds shown count from Began.
  int64_t Began = 0;
  int64_t ShowAt = 0;
  // Whether it still runs: asked from the box's thread a few times a
  // second; once false, the box goes.
  std::function<bool()> Running;
  // Stops it: called from the box's thread at 取消 (once).
  std::function<void()> Cancel;
};

// The monotonic clock, in nanoseconds (coarse: a few milliseconds).
int64_t LongWorkClock();

// What shows long work (the wait box installs it). Called from any thread.
using TLongWorkShow = void (*)(TLongWorkInfo info);
void SetLongWorkShow(TLongWorkShow show);
// Hands work to it; false where nothing shows long work (a program
// without windows, a test).
bool ShowLongWork(TLongWorkInfo info);

// The words a window gives the work it runs on this thread while one
// lives ("保存产品…", "统计…"): a statement the data layer runs meanwhile
// is shown in them. `words` is a text of the program's (static storage:
// read from another thread while the work runs). Scopes nest; the inner
// one's words count.
class TWorkWords {
 public:
  explicit TWorkWords(const char* words);
  ~TWorkWords();
  TWorkWords(const TWorkWords&) = delete;
  TWorkWords& operator=(const TWorkWords&) = delete;

 private:
  const char* FBefore;
};
// This thread's words (nullptr: none given).
const char* WorkWords();

// Input typed while the box showed work of a window's thread (until that
// work ended) was typed at the window, not at a box of words the work's end
// brings (its refusal, its 取消, its success): the layer that ran the work
// notes its end, on the thread that ran it or waited for it, and the box of
// words first hands that input to the window (platform/vcl's
// ShowMessageBox). Input typed after the work ended is the box's.
void ShownWorkEnded();
// When work of this thread that the box showed ended last, on the clock of
// the input's times (GetTickCount's), once: false where none ended since.
bool TakeShownWorkEnd(uint32_t& at);

// The busy cursor over this thread's windows while work runs on it: On
// shows it and answers the cursor it replaced, Off puts that back.
void* BusyCursorOn();
void BusyCursorOff(void* before);
