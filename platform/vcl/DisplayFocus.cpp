// The Windows side of the display focus: waits for a shown form's X window.
#include "DisplayFocus.h"

#include <windows.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ExtCtrls.h"
#include "Forms.h"
#include "UnitFinalization.h"

namespace {

// Wine's X11 driver names the X window of a top-level window in this
// property once the window exists on the display.
uint32_t XWindowOf(HWND h) {
  return uint32_t(reinterpret_cast<uintptr_t>(GetPropW(h, reinterpret_cast<LPCWSTR>(u"__wine_x11_whole_window"))));
}

// The mark of the program's top-level windows on Wine's side (a window's
// properties are the Wine server's: any program of the prefix reads them).
const char16_t* const ProgramWindowProp = u"Tovani.ProgramWindow";

struct TMarkedSearch {
  DWORD Process;
  bool Found;
};
BOOL CALLBACK FindMarked(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<TMarkedSearch*>(p);
  DWORD of = 0;
  if (!GetWindowThreadProcessId(h, &of) || of != s->Process ||
      !GetPropW(h, reinterpret_cast<LPCWSTR>(ProgramWindowProp)))
    return TRUE;
  s->Found = true;
  return FALSE;
}

// Whether a process runs this program: this process, or another copy of
// it, of whatever file name or folder (a window of its carries the
// program's mark). The copies of the program bring their windows up and
// hand the display's keyboard among themselves; any other program is left
// what it took.
bool RunsThisProgram(DWORD Process) {
  if (Process == GetCurrentProcessId()) return true;
  if (!Process) return false;
  TMarkedSearch search{Process, false};
  EnumWindows(FindMarked, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// Whether `h` is the desktop window (Wine's desktop process makes it).
bool IsDesktopWindow(HWND h) {
  char cls[16] = "";
  return h == GetDesktopWindow() || (GetClassNameA(h, cls, sizeof cls) && std::strcmp(cls, "#32769") == 0);
}

// Whether the top-level window `h` is another program's: neither of this
// program nor of a copy of it, nor the desktop window.
bool OfAnotherProgram(HWND h) {
  DWORD process = 0;
  if (!h || !GetWindowThreadProcessId(h, &process) || IsDesktopWindow(h)) return false;
  return !RunsThisProgram(process);
}

// A window of the thread's own on the display (its X window), as a sign of
// which program the display's keyboard is with; 0 when none is shown.
BOOL CALLBACK FindShownXWindow(HWND h, LPARAM p) {
  if (!IsWindowVisible(h)) return TRUE;
  *reinterpret_cast<uint32_t*>(p) = XWindowOf(h);
  return *reinterpret_cast<uint32_t*>(p) == 0;
}
uint32_t ShownXWindowOfThread() {
  uint32_t xWindow = 0;
  EnumThreadWindows(GetCurrentThreadId(), FindShownXWindow, reinterpret_cast<LPARAM>(&xWindow));
  return xWindow;
}

// Another program that takes Wine's foreground from this one (it came up
// and activated itself, or the user clicked into its window where no
// program of the display gives the keyboard where clicked) is given the
// display's keyboard as well, on a display without a window manager.
// There Wine sets the display's keyboard for the windows it lets a window
// manager keep only where one runs: the display's keyboard would stay on
// the window of this program that had it, and the keys typed into the
// other program, read by this one, would reach no window (Wine gives them
// to none of a program that is not the foreground one). A hidden window
// of the thread hears that the program lost the foreground (WM_ACTIVATEAPP,
// sent to every top-level window of the thread), and looks at once and
// then every 50 ms, ten seconds at most, until the program that took it
// has a window on the display to take the keyboard (Wine makes a program
// the foreground one before its window the active one, and a program just
// started may not have shown its window yet).
class TForegroundWatch {
 public:
  static void Ensure() {
    if (Watcher) return;
    static const ATOM watchClass = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &TForegroundWatch::Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"TovaniForegroundWatch");
      return RegisterClassW(&wc);
    }();
    if (!watchClass) return;
    Watcher = CreateWindowExW(WS_EX_TOOLWINDOW, reinterpret_cast<LPCWSTR>(u"TovaniForegroundWatch"), nullptr, WS_POPUP,
                              0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (Watcher) AddUnitFinalization(&TForegroundWatch::End);
  }

 private:
  static constexpr UINT LookMsg = WM_APP + 0x3A3;
  static constexpr UINT_PTR LookTimer = 1;
  static constexpr int MostLooks = 200;
  static void End() {
    if (Watcher) DestroyWindow(Watcher);
    Watcher = nullptr;
  }
  // Hands the display's keyboard to the window of another program that has
  // the foreground; false while there is none yet to hand it to (no window
  // active yet, or not yet on the display).
  static bool HandOn() {
    const HWND foreground = GetForegroundWindow();
    if (!foreground) return false;
    // (This program, a copy of it, which gives its windows the keyboard
    // itself, or the desktop: nothing to do.)
    if (!OfAnotherProgram(foreground)) return true;
    const uint32_t to = XWindowOf(GetAncestor(foreground, GA_ROOT));
    return to && PassBareDisplayFocus(ShownXWindowOfThread(), to);
  }
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
      case WM_ACTIVATEAPP:
        if (wParam) break;
        // (Looked at once the activation is done: it goes on after this
        // message.)
        Looks = 0;
        PostMessageW(h, LookMsg, 0, 0);
        SetTimer(h, LookTimer, 50, nullptr);
        return 0;
      case LookMsg:
      case WM_TIMER:
        if (msg == WM_TIMER && wParam != LookTimer) break;
        if (HandOn() || ++Looks >= MostLooks) KillTimer(h, LookTimer);
        return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  static inline HWND Watcher = nullptr;   // (of the program's one GUI thread)
  static inline int Looks = 0;
};

// Two copies of the program started at once each bring a window up, make
// it Wine's foreground window (the one Wine gives the keys typed) and give
// it the display's keyboard. Interleaved, the display's keyboard can end
// with the window of one copy, on top, and Wine's foreground with the other
// copy's, under it: the keys typed then reach neither. So the programs of
// one Wine prefix on one display bring such a window up in turn: a window
// takes the turn before it is shown and gives it back once it holds the
// keyboard (or has given up), and the next one comes up after it, over it.
// (A program waits three seconds at most for its turn: a copy that hangs
// holds up no other for longer.)
std::u16string DisplayTurnName() {
  char16_t display[128] = u"";
  const DWORD n = GetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(u"DISPLAY"), reinterpret_cast<LPWSTR>(display), 128);
  return u"Local\\Tovani.DisplayKeyboardTurn." + std::u16string(display, n < 128 ? n : 0);
}
class TDisplayTurn {
 public:
  void Take() {
    if (FTakers++ > 0) return;
    if (!FMutex) {
      FMutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(DisplayTurnName().c_str()));
      if (!FMutex) return;
    }
    const DWORD start = GetTickCount();
    for (;;) {
      const DWORD waited = GetTickCount() - start;
      if (waited >= 3000) {
        // Said once: the program goes on, and its windows come up all the same.
        static bool said = false;
        if (!said) {
          said = true;
          std::fprintf(stderr, "等待同一显示上另一个程序的窗口取得键盘已超过 3 秒，不再等待，继续显示窗口。\n");
          std::fflush(stderr);
        }
        return;
      }
      const DWORD r = MsgWaitForMultipleObjects(1, &FMutex, FALSE, 3000 - waited, QS_SENDMESSAGE);
      if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0) {
        FOwned = true;
        return;
      }
      if (r != WAIT_OBJECT_0 + 1) return;
      // A message another thread sends is answered meanwhile.
      MSG m;
      PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  void Give() {
    if (FTakers == 0 || --FTakers > 0) return;
    if (FOwned) ReleaseMutex(FMutex);
    FOwned = false;
  }

 private:
  HANDLE FMutex = nullptr;
  int FTakers = 0;      // the windows of the program that hold the turn
  bool FOwned = false;  // whether the program has it (not when the wait ended)
};
TDisplayTurn DisplayTurn;   // the windows come up in the program's one GUI thread

// The timer of one form: removed with the form, or once it is done.
class TDisplayFocusTimer : public TTimer {
 public:
  explicit TDisplayFocusTimer(TCustomForm* Form) : TTimer(Form), FForm(Form) {
    SetEnabled(false);
    SetInterval(50);
    OnTimer = [this](TObject*) { Tick(); };
  }
  ~TDisplayFocusTimer() override { Done(); }
  void Start() {
    FTries = 0;
    if (!FHoldsTurn) DisplayTurn.Take();
    FHoldsTurn = true;
    SetEnabled(true);
  }
  void Done() {
    SetEnabled(false);
    if (FHoldsTurn) DisplayTurn.Give();
    FHoldsTurn = false;
  }

 private:
  void Tick() {
    // A window that cannot be shown within ten seconds is not waited for.
    if (++FTries > 200) return Done();
    if (!FForm->HandleAllocated()) return;
    HWND h = FForm->Handle();
    // (Not only once it is the foreground window: of two copies started at
    // once, the one shown last, on top, may not be, and the keys typed
    // would go to the one under it, which took the focus first.)
    uint32_t xWindow = XWindowOf(h);
    if (xWindow && TakeDisplayFocus(xWindow)) Done();
  }
  TCustomForm* FForm;
  int FTries = 0;
  bool FHoldsTurn = false;
};

TDisplayFocusTimer* TimerOf(TCustomForm* Form) {
  for (Integer i = 0; i < Form->ComponentCount(); ++i)
    if (auto* timer = dynamic_cast<TDisplayFocusTimer*>(Form->Components(i))) return timer;
  return nullptr;
}

// Wine, told by the display that the keyboard went from a window of this
// program that had the foreground to a window of another program, gives the
// foreground to the desktop (it knows no window of that program): the keys
// typed would then reach no window. The foreground goes to the window that
// holds the display's keyboard, found by its X window.
struct TXWindowSearch {
  uint32_t XWindow;
  HWND Found;
};
BOOL CALLBACK FindByXWindow(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<TXWindowSearch*>(p);
  if (XWindowOf(h) != s->XWindow) return TRUE;
  s->Found = h;
  return FALSE;
}
// The window of the Wine server whose X window is `XWindow`, found among the
// top-level windows (0: none, a window of another server's or none of
// Wine's).
HWND WindowOfXWindow(uint32_t XWindow) {
  TXWindowSearch search{XWindow, nullptr};
  if (XWindow) EnumWindows(FindByXWindow, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

void HandForegroundFromDesktop(HWND Foreground) {
  if (Foreground && !IsDesktopWindow(Foreground)) return;
  const HWND holder = WindowOfXWindow(BareDisplayFocusHolder());
  if (holder && IsWindowVisible(holder) && IsWindowEnabled(holder) && GetForegroundWindow() == Foreground)
    SetForegroundWindow(holder);
}

// The thread that keeps a form's window in sight, owned by the form: it
// waits for the form's X window, then runs the keeper until the window
// leaves the screen or the form goes.
class TSightKeeperThread : public TComponent {
 public:
  explicit TSightKeeperThread(TCustomForm* Form) : TComponent(Form), FWindow(Form->Handle()) {
    // A hidden window of the program's thread: it hears when the program
    // loses the foreground, and takes the keeper's word that the form got
    // the keyboard.
    static const ATOM watcherClass = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &TSightKeeperThread::WatcherProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"TovaniKeptWindow");
      return RegisterClassW(&wc);
    }();
    if (watcherClass)
      FWatcher = CreateWindowExW(WS_EX_TOOLWINDOW, reinterpret_cast<LPCWSTR>(u"TovaniKeptWindow"), nullptr, WS_POPUP,
                                 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (FWatcher) SetWindowLongPtrW(FWatcher, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~TSightKeeperThread() override {
    StopDisplayWatch(FKeeper);
    if (FThread) {
      WaitForSingleObject(FThread, INFINITE);
      CloseHandle(FThread);
    }
    FreeDisplayWatch(FKeeper);
    if (FWatcher) DestroyWindow(FWatcher);
  }
  void Start() {
    if (FThread || !(FKeeper = NewDisplayWatch())) return;
    FThread = CreateThread(nullptr, 0, &TSightKeeperThread::Run, this, 0, nullptr);
  }

 private:
  static constexpr UINT TookKeyboardMsg = WM_APP + 0x3A1, LostForegroundMsg = WM_APP + 0x3A2;
  static constexpr UINT_PTR LookAgainTimer = 1;
  static DWORD WINAPI Run(LPVOID self) {
    auto* t = static_cast<TSightKeeperThread*>(self);
    // Wine names the X window once the window is on the display (ten
    // seconds at most).
    uint32_t xWindow = 0;
    for (int tries = 0; tries < 200 && !DisplayWatchStopped(t->FKeeper); ++tries) {
      if (!IsWindow(t->FWindow)) return 0;
      if ((xWindow = XWindowOf(t->FWindow))) break;
      Sleep(50);
    }
    KeepInSight(t->FKeeper, xWindow, &TSightKeeperThread::TookKeyboard, t);
    return 0;
  }
  // The keeper gave the window the display's keyboard (on its own thread).
  static void TookKeyboard(void* self) {
    auto* t = static_cast<TSightKeeperThread*>(self);
    if (t->FWatcher) PostMessageW(t->FWatcher, TookKeyboardMsg, 0, 0);
  }
  // The keys the display gives the window reach the program's foreground
  // window (Wine takes the display's focus for a sign only from a window
  // manager): a window that holds the display's keyboard is made the
  // foreground window, and made it again whenever another copy of the
  // program takes the foreground while the keyboard stays here. The other
  // copy, whose window came up over this one, takes it several times as its
  // login leaves the screen and its main window comes up (showing,
  // activating and bringing up its window each take it), how many of them
  // after this window got the keyboard depending on how the two were
  // scheduled; the keys typed meanwhile must not go to a window under this
  // one. (Only once the keeper gave it the keyboard: two logins shown at
  // once leave it to the one on top. A program that takes the keyboard from
  // this window, as the user's click into the other copy does, leaves
  // nothing to take back. Against a copy that takes the foreground back
  // each time, it gives way after twenty losses in a row each within a
  // second of the last.) Any other program that takes the foreground keeps
  // it, and the display's keyboard goes to it (TForegroundWatch): the user
  // clicked into its window, or it came up and took the keyboard.
  // Again: a look again at a loss (see LookAgainTimer).
  void FollowDisplayFocus(bool Took, bool Again = false) {
    const DWORD now = GetTickCount();
    if (Took) {
      FTook = true;
      FQuickLosses = 0;
    } else if (!FTook) {
      return;
    } else if (!Again) {
      FQuickLosses = FQuickLosses > 0 && now - FLastLoss <= 1000 ? FQuickLosses + 1 : 1;
      FLastLoss = now;
      FLooksAgain = 0;
      if (FQuickLosses > 20) return;
    }
    if (!IsWindow(FWindow) || !IsWindowVisible(FWindow)) return;
    // Which program took the foreground is known once its window is the
    // active one: Wine makes the program the foreground one first. Until
    // then it is looked for again every 10 ms (half a second at most).
    if (!Took && !GetForegroundWindow() && ++FLooksAgain <= 50) {
      SetTimer(FWatcher, LookAgainTimer, 10, nullptr);
      return;
    }
    const uint32_t xWindow = XWindowOf(FWindow);
    // (Looked at again once taken: Wine makes the program the foreground one
    // first and its window the active one after, and another program taking
    // the foreground in between is told of no window it took it from, nor
    // is this one told.)
    for (int tries = 0; tries < 5; ++tries) {
      const HWND was = GetForegroundWindow();
      if (was == FWindow || OfAnotherProgram(was)) return;
      if (!DisplayFocusIsOn(xWindow)) return HandForegroundFromDesktop(was);
      SetForegroundWindow(FWindow);
      // The keyboard taken from it just now (a click into the other
      // program's window): the foreground goes back with it. (Wine, told
      // by the display that the keyboard went to a window not of this
      // program while this one had the foreground, may have given the
      // foreground to the desktop meanwhile.)
      if (!DisplayFocusIsOn(xWindow)) {
        if (was && IsWindow(was) && GetForegroundWindow() != was) SetForegroundWindow(was);
        return HandForegroundFromDesktop(GetForegroundWindow());
      }
    }
  }
  static LRESULT CALLBACK WatcherProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* t = reinterpret_cast<TSightKeeperThread*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (t && msg == WM_ACTIVATEAPP && !wParam) PostMessageW(h, LostForegroundMsg, 0, 0);
    if (t && (msg == TookKeyboardMsg || msg == LostForegroundMsg)) {
      t->FollowDisplayFocus(msg == TookKeyboardMsg);
      return 0;
    }
    if (t && msg == WM_TIMER && wParam == LookAgainTimer) {
      KillTimer(h, LookAgainTimer);
      t->FollowDisplayFocus(false, true);
      return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
  }
  HWND FWindow;
  HWND FWatcher = nullptr;
  bool FTook = false;   // the keeper gave the window the keyboard
  int FQuickLosses = 0;  // foregrounds lost in a row, each within a second
  int FLooksAgain = 0;   // looks again at the last loss
  DWORD FLastLoss = 0;
  TDisplayWatch* FKeeper = nullptr;
  HANDLE FThread = nullptr;
};

// A shown window that `Owner` owns, an enabled one before a disabled one
// (0: none).
struct TOwnedSearch {
  HWND Owner;
  HWND Found;
};
BOOL CALLBACK FindOwned(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<TOwnedSearch*>(p);
  if (GetWindow(h, GW_OWNER) != s->Owner || !IsWindowVisible(h)) return TRUE;
  if (!s->Found) s->Found = h;
  if (!IsWindowEnabled(h)) return TRUE;
  s->Found = h;
  return FALSE;
}
// The window a click into the top-level window `h` activates: `h`, or,
// where `h` is disabled under a window it owns that the user works in (a
// modal dialog, a message box over it), that window, as a click into a
// disabled owner brings up the window over it. 0: none to activate.
HWND ActivatedByClick(HWND h) {
  for (int depth = 0; h && !IsWindowEnabled(h); ++depth) {
    if (depth == 16) return nullptr;   // (owners that own each other)
    HWND popup = GetLastActivePopup(h);
    if (!popup || popup == h || !IsWindowVisible(popup)) {
      TOwnedSearch search{h, nullptr};
      EnumWindows(FindOwned, reinterpret_cast<LPARAM>(&search));
      popup = search.Found;
    }
    h = popup;
  }
  return h;
}

// A press that gives the keyboard to a window of a program of the Wine
// server (this one, a copy, another program of the prefix) makes it Wine's
// foreground window before the display's keyboard moves: the program that
// had the foreground, told that the keyboard went to a window not of its
// own, hands the foreground to the desktop only while it still has it,
// and the keys after the press would reach no window if it did so after the
// window clicked into had taken it. A press into a window disabled under a
// dialog or a box it owns gives the keyboard to that dialog or box (the
// keys typed after it are the dialog's): answers the X window that takes
// the keyboard (`XWindow` itself for any other).
uint32_t BeforeClickFocus(uint32_t XWindow) {
  const HWND clicked = WindowOfXWindow(XWindow);
  if (!clicked || !IsWindowVisible(clicked)) return XWindow;
  const HWND h = ActivatedByClick(clicked);
  const uint32_t to = h ? XWindowOf(h) : 0;
  if (!to || (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) return XWindow;
  if (GetForegroundWindow() != h) SetForegroundWindow(h);
  return to;
}

// The thread of FocusWhereClicked (one for the program's life).
class TClickFocusThread {
 public:
  static void Ensure() {
    if (Started) return;
    Started = true;
    if (!(Watch = NewDisplayWatch())) return;
    Thread = CreateThread(nullptr, 0, &TClickFocusThread::Run, nullptr, 0, nullptr);
    if (Thread) AddUnitFinalization(&TClickFocusThread::End);
  }

 private:
  static DWORD WINAPI Run(LPVOID) {
    FocusWhereClicked(Watch, &BeforeClickFocus);
    return 0;
  }
  static void End() {
    StopDisplayWatch(Watch);
    WaitForSingleObject(Thread, INFINITE);
    CloseHandle(Thread);
    FreeDisplayWatch(Watch);
    Thread = nullptr;
    Watch = nullptr;
  }
  static inline bool Started = false;
  static inline TDisplayWatch* Watch = nullptr;
  static inline HANDLE Thread = nullptr;
};

}  // namespace

void FocusWhereClickedWhileRunning() { TClickFocusThread::Ensure(); }

void MarkProgramWindow(HWND Window) {
  if (!Window) return;
  SetPropW(Window, reinterpret_cast<LPCWSTR>(ProgramWindowProp), reinterpret_cast<HANDLE>(1));
  MarkProgramXWindow(XWindowOf(Window));
}

void KeepInSightWhileShown(TCustomForm* Form) {
  if (!Form) return;
  TForegroundWatch::Ensure();
  FocusWhereClickedWhileRunning();
  for (Integer i = 0; i < Form->ComponentCount(); ++i)
    if (dynamic_cast<TSightKeeperThread*>(Form->Components(i))) return;
  // Marked before it is shown: a window kept in sight coming up over
  // another one must not be taken for one to come up over.
  if (const uint32_t xWindow = XWindowOf(Form->Handle())) MarkKeptInSight(xWindow);
  (new TSightKeeperThread(Form))->Start();
}

uint32_t XWindowOfForm(TCustomForm* Form) {
  return Form && Form->HandleAllocated() ? XWindowOf(Form->Handle()) : 0;
}

void TakeDisplayFocusWhenShown(TCustomForm* Form) {
  if (!Form) return;
  TForegroundWatch::Ensure();
  FocusWhereClickedWhileRunning();
  TDisplayFocusTimer* timer = TimerOf(Form);
  if (!timer) timer = new TDisplayFocusTimer(Form);
  timer->Start();
}

namespace {

// The window of the thread that waits to take the display's keyboard (one
// at a time: a box is answered before the next one comes).
thread_local HWND FocusWaiter = nullptr;
thread_local UINT_PTR FocusWaitTimer = 0;
thread_local int FocusWaitTries = 0;

void StopFocusWait() {
  if (FocusWaitTimer) KillTimer(nullptr, FocusWaitTimer);
  FocusWaitTimer = 0;
  FocusWaiter = nullptr;
}

void CALLBACK FocusWaitTick(HWND, UINT, UINT_PTR, DWORD) {
  // A window that cannot be shown within ten seconds is not waited for.
  if (!IsWindow(FocusWaiter) || ++FocusWaitTries > 200) return StopFocusWait();
  if (!IsWindowVisible(FocusWaiter)) return;
  const uint32_t xWindow = XWindowOf(FocusWaiter);
  if (xWindow && TakeDisplayFocus(xWindow)) StopFocusWait();
}

}  // namespace

void TakeDisplayFocusWhenWindowShown(HWND Window) {
  StopFocusWait();
  if (!Window) return;
  TForegroundWatch::Ensure();
  FocusWhereClickedWhileRunning();
  FocusWaiter = Window;
  FocusWaitTries = 0;
  FocusWaitTimer = SetTimer(nullptr, 0, 50, FocusWaitTick);
}

bool HandDisplayFocusNow(TCustomForm* Form, unsigned TimeoutMs) {
  if (!Form || !Form->HandleAllocated()) return false;
  TForegroundWatch::Ensure();
  const DWORD start = GetTickCount();
  DWORD asked = start - 1000;
  for (;;) {
    // Wine maps the window and reads the display's focus events while it
    // looks for sent messages.
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    if (uint32_t xWindow = XWindowOf(Form->Handle())) {
      // (A window manager is asked again now and then, not at every look.)
      const DWORD now = GetTickCount();
      const bool ask = now - asked >= 200;
      if (ask) asked = now;
      if (HandDisplayFocus(xWindow, ask)) {
        // Its own wait for the focus is over: the focus, once given, is
        // not taken again later from a window that took it meanwhile.
        if (TDisplayFocusTimer* timer = TimerOf(Form)) timer->Done();
        return true;
      }
    }
    if (GetTickCount() - start >= TimeoutMs) return false;
    // Waits a moment, handling what the display sends meanwhile (the
    // window manager's word that gives the window the focus).
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
  }
}
void WaitUntilWindowManagerLetGo(uint32_t XWindow, unsigned TimeoutMs) {
  const DWORD start = GetTickCount();
  while (ManagedByWindowManager(XWindow) && GetTickCount() - start < TimeoutMs) {
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
  }
}

namespace {
// The thread that waits for the window manager's answer (ends with it).
HANDLE WindowManagerWait = nullptr;
DWORD WINAPI RunWindowManagerWait(LPVOID TimeoutMs) {
  const unsigned ms = unsigned(reinterpret_cast<uintptr_t>(TimeoutMs));
  if (!WaitForWindowManager(ms)) {
    // Said once: the keys typed meanwhile go on to the program all the same.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
      std::fprintf(stderr, "窗口管理器 %u 秒没有回答，不再等待它。\n", ms / 1000);
      std::fflush(stderr);
    }
  }
  return 0;
}
}  // namespace

bool BeginWaitForWindowManager(unsigned TimeoutMs) {
  if (WaitingForWindowManager()) return true;
  if (!WindowManagerAnswersQuestions()) return false;
  WindowManagerWait = CreateThread(nullptr, 0, RunWindowManagerWait,
                                   reinterpret_cast<LPVOID>(uintptr_t(TimeoutMs)), 0, nullptr);
  return WindowManagerWait != nullptr;
}

bool WaitingForWindowManager() {
  if (!WindowManagerWait) return false;
  if (WaitForSingleObject(WindowManagerWait, 0) == WAIT_TIMEOUT) return true;
  CloseHandle(WindowManagerWait);
  WindowManagerWait = nullptr;
  // The combination's grab and its end, and what else the window manager
  // took meanwhile, are answered by this wait.
  KeysTakenByWindowManager(true);
  // Wine reads what the window manager sent meanwhile (the close it was
  // asked for), and posts it.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
  return false;
}

void WaitForMessageOrWindowManager() {
  if (!WindowManagerWait) return;
  HANDLE wait = WindowManagerWait;
  MsgWaitForMultipleObjects(1, &wait, FALSE, INFINITE, QS_SENDMESSAGE | QS_POSTMESSAGE | QS_PAINT | QS_TIMER | QS_HOTKEY);
}

void ClickedIntoWindow(HWND Window) {
  HWND top = Window ? GetAncestor(Window, GA_ROOT) : nullptr;
  if (!top || !IsWindowEnabled(top) || (GetWindowLongW(top, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) return;
  std::vector<uint32_t> windows{XWindowOf(top)};
  if (!windows.front()) return;
  TForegroundWatch::Ensure();
  // The program's windows that lie above it (the windows it owns) come up
  // with it and stay above it, as they do in the program's own order.
  DWORD process = 0;
  GetWindowThreadProcessId(top, &process);
  for (HWND w = GetWindow(top, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
    DWORD of = 0;
    GetWindowThreadProcessId(w, &of);
    if (of == process && IsWindowVisible(w))
      if (const uint32_t x = XWindowOf(w)) windows.push_back(x);
  }
  BringUpOnBareDisplay(windows.data(), windows.size(), GetForegroundWindow() == top);
  // A program whose window held the display's keyboard until now (another
  // copy's login kept in sight) may have taken the foreground back after
  // the click took it, having looked before the keyboard came here: with the
  // keyboard here, the window clicked into is the foreground window again.
  if (HWND foreground = GetForegroundWindow(); foreground != top && DisplayFocusIsOn(windows.front())) {
    DWORD of = 0;
    GetWindowThreadProcessId(foreground, &of);
    if (of != process) SetForegroundWindow(top);
  }
}

// ---------------------------------------------------------------------------
// The system's own modal dialogs

namespace {

// The windows marked as shown for their hide, until the hide is done.
struct THiding {
  HWND Window;
  uint32_t XWindow;
};
thread_local HHOOK HideHook = nullptr;
thread_local int HideScopes = 0;
// Made by the outermost scope and freed by its end. (A thread-local object
// with a destructor is destroyed at the thread's end, and at the process's
// end after Wine's own teardown; GCC 12 also registered this vector's
// destructor with the address of its TLS slot in place of the function, so
// that the process's end jumped into data.)
thread_local std::vector<THiding>* Hiding = nullptr;

// The window that comes back when the top-level window `h` leaves: its
// owner, else the main form.
HWND ComingBack(HWND h) {
  HWND owner = GetWindow(h, GW_OWNER);
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  if (owner && IsWindowVisible(owner)) return owner;
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  return main && main->HandleAllocated() && main->Handle() != h ? main->Handle() : nullptr;
}

// A top-level window on the screen is about to be hidden: the window that
// comes back takes the display's keyboard first (at once: this runs inside
// the hide), and the window is marked as shown so that Wine takes it off
// the display without waiting.
void BeforeHide(HWND h) {
  if (GetAncestor(h, GA_PARENT) != GetDesktopWindow() || !IsWindowVisible(h)) return;
  const uint32_t xWindow = XWindowOf(h);
  if (!xWindow) return;
  // Only the window the user answered, the active one, passes the keyboard
  // on: a window that never had it (a hint, a drop-down list) leaving
  // meanwhile must not take it from the dialog still on the screen.
  HWND next = GetActiveWindow() == h ? ComingBack(h) : nullptr;
  // (Only while the keyboard is with the program: a box a timer closes
  // while the user works in another program takes nothing from it.)
  if (next && IsWindowVisible(next) && !IsIconic(next) && IsWindowEnabled(next))
    if (uint32_t nextX = XWindowOf(next); nextX && FocusIsWithProgramOf(nextX)) HandDisplayFocus(nextX, true);
  if (Hiding && MarkShownForHide(xWindow)) Hiding->push_back({h, xWindow});
}

void AfterHide(HWND h) {
  if (!Hiding) return;
  for (auto it = Hiding->begin(); it != Hiding->end(); ++it)
    if (it->Window == h) {
      UnmarkShown(it->XWindow);
      Hiding->erase(it);
      return;
    }
}

// Sees the hides of the thread's windows (SetWindowPos, ShowWindow and
// EndDialog all send these two around the hide).
LRESULT CALLBACK WatchHides(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (m->message == WM_WINDOWPOSCHANGING || m->message == WM_WINDOWPOSCHANGED) {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(m->lParam);
      if (pos && (pos->flags & SWP_HIDEWINDOW)) {
        if (m->message == WM_WINDOWPOSCHANGING) BeforeHide(m->hwnd);
        else AfterHide(m->hwnd);
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

THideAtOnceScope::THideAtOnceScope() {
  if (HideScopes++ > 0) return;
  Hiding = new std::vector<THiding>;
  HideHook = SetWindowsHookExW(WH_CALLWNDPROC, WatchHides, nullptr, GetCurrentThreadId());
}

THideAtOnceScope::~THideAtOnceScope() {
  if (--HideScopes > 0) return;
  if (HideHook) UnhookWindowsHookEx(HideHook);
  HideHook = nullptr;
  // A hide that did not happen after all (refused by the window) leaves
  // no mark behind.
  std::unique_ptr<std::vector<THiding>> left(std::exchange(Hiding, nullptr));
  for (const THiding& h : *left)
    if (IsWindow(h.Window)) UnmarkShown(h.XWindow);
}
