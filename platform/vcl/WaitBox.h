// The box over a window whose thread is busy with work the user waits for:
// past about a second it says what is being done ("保存产品…"), the
// seconds so far, and offers 取消.
//
// The box lives on a thread of its own, with its own message loop, so it
// answers while the window's thread is inside the work (one long SQLite
// statement, a wait for a print job). It is shown without activation and
// never takes the keyboard: keys typed meanwhile stay queued for the busy
// window and reach it, in order, once the work ends; 取消 is a click. The
// window behind is kept painted from an image of it taken when the box
// comes (its thread cannot change it meanwhile), without running any of
// its own code.
//
// Two ways to show work in it:
//
// - Work the window's thread runs itself, which the box cannot time: the
//   layer that runs it hands it over once it has run long
//   (ShowLongWork, platform/rtl/LongWork.h; InstallWaitBox makes the box
//   the one that shows it). The data layer does so for every statement.
//
// - Work running on a thread of its own, for which the window's thread
//   waits (a print job's hand-over to the spooler, a wait for another
//   copy's turn): the waiting thread makes a TWaitBox for as long as it
//   waits, with the words and what 取消 does:
//
//       std::atomic<bool> stop{false};
//       TWaitBox box("等待另一个打印作业…", [&] { stop = true; SetEvent(wake); });
//       ... wait for the worker, or for `wake` ...
//       if (box.Cancelled()) ... nothing was sent: say so ...
//
//   The box comes a second after the TWaitBox is made (while it lives),
//   over the making thread's active window (alone, centred on the screen,
//   where that thread has none); the cancel procedure is called on the
//   box's thread, once, when 取消 is clicked, and must only tell the work
//   to stop (set a flag, signal an event, interrupt a connection). The box
//   goes when the TWaitBox goes.
#pragma once
#include <functional>
#include <memory>
#include "LongWork.h"
#include "System.h"

// Makes the box show the long work handed to ShowLongWork (the program
// calls it once, at its start).
void InstallWaitBox();

// Shows long work in the box now or at info.ShowAt (what ShowLongWork does
// once InstallWaitBox has run).
void ShowInWaitBox(TLongWorkInfo info);

class TWaitBox {
 public:
  explicit TWaitBox(const String& words, std::function<void()> onCancel = nullptr, int delayMilliseconds = 1000);
  ~TWaitBox();
  TWaitBox(const TWaitBox&) = delete;
  TWaitBox& operator=(const TWaitBox&) = delete;
  // Whether 取消 was clicked.
  bool Cancelled() const;

 private:
  struct TState;
  std::shared_ptr<TState> F;
};

// The box's layout, in pixels of its window (the tests click 取消 by it).
constexpr int WaitBoxWidth = 320, WaitBoxHeight = 104;
constexpr int WaitBoxCancelLeft = 226, WaitBoxCancelTop = 66, WaitBoxCancelRight = 306, WaitBoxCancelBottom = 92;
// The box's window class and title.
extern const char16_t* const WaitBoxClass;
extern const char* const WaitBoxTitle;
// How many times 取消 was clicked in this process (for tests).
int WaitBoxCancels();
