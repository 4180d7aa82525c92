// The display's keyboard as a window manager leaves it, played on the test's
// own display.
#include "DisplayFocus.h"

#include <windows.h>
#include <atomic>
#include <memory>
#include <string>
#include "Forms.h"
#include "XScene.h"
#include "gtest.h"

namespace {

class DisplayFocusWithWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PlayWindowManager()) GTEST_SKIP() << "no X display";
  }
  void TearDown() override { EndWindowManager(); }
};

// A box of the program had the keyboard and left: the display puts the
// keyboard on its frame, the window manager's, until the window manager
// passes it on. The program's window that comes back takes it from there.
TEST_F(DisplayFocusWithWindowManager, TheFrameOfTheProgramsWindowThatLeftHoldsTheKeyboardForNobody) {
  for (const bool stillInFrame : {true, false}) {
    SCOPED_TRACE(stillInFrame ? "the box still in its frame" : "the box taken out of its frame");
    const uint32_t frame = MakeXWindow(XWindowManager, 0, true);
    MakeXWindow(XWindowManager, frame, true);   // the frame's title
    const uint32_t box = MakeXWindow(XProgram, frame, true);
    const uint32_t mainWindow = MakeXWindow(XProgram, 0, true);
    FocusXWindow(XProgram, box);
    UnmapXWindow(XProgram, box);
    if (!stillInFrame) ReparentXWindowToRoot(XWindowManager, box);
    ASSERT_EQ(FocusedXWindow(), frame);
    EXPECT_TRUE(FocusIsWithProgramOf(mainWindow));
    EXPECT_TRUE(HandDisplayFocus(mainWindow, false));
    EXPECT_EQ(FocusedXWindow(), mainWindow);
  }
}

// The keyboard with another program, on its window or its frame, stays there.
TEST_F(DisplayFocusWithWindowManager, AnotherProgramsFrameKeepsTheKeyboard) {
  const uint32_t frame = MakeXWindow(XWindowManager, 0, true);
  const uint32_t other = MakeXWindow(XOtherProgram, frame, true);
  const uint32_t mainWindow = MakeXWindow(XProgram, 0, true);
  for (const uint32_t holder : {frame, other}) {
    FocusXWindow(XWindowManager, holder);
    EXPECT_FALSE(FocusIsWithProgramOf(mainWindow));
    EXPECT_FALSE(HandDisplayFocus(mainWindow, false));
    EXPECT_EQ(FocusedXWindow(), holder);
  }
}

TEST_F(DisplayFocusWithWindowManager, AWindowIsManagedWhileTheWindowManagerListsIt) {
  const uint32_t a = MakeXWindow(XProgram, 0, true);
  const uint32_t b = MakeXWindow(XProgram, 0, true);
  EXPECT_FALSE(ManagedByWindowManager(a));   // no list yet
  const uint32_t both[] = {b, a};
  ListManagedXWindows(both, 2);
  EXPECT_TRUE(ManagedByWindowManager(a));
  ListManagedXWindows(both, 1);
  EXPECT_FALSE(ManagedByWindowManager(a));
  // A window manager that has ended manages nothing.
  ListManagedXWindows(both + 1, 1);
  StopNamingWindowManager();
  EXPECT_FALSE(ManagedByWindowManager(a));
}

// Waits until Done() holds, 30 s at most.
template <class F>
bool WaitUntil(F Done) {
  for (int i = 0; i < 1500; ++i) {
    if (Done()) return true;
    Sleep(20);
  }
  return Done();
}

// A program that gives the keyboard where the user clicks (on a thread of
// Wine's, as the program runs it).
struct TClickFocus {
  TDisplayWatch* Watch = NewDisplayWatch();
  HANDLE Thread = CreateThread(
      nullptr, 0, [](void* w) -> DWORD WINAPI { FocusWhereClicked(static_cast<TDisplayWatch*>(w), nullptr); return 0; },
      Watch, 0, nullptr);
  ~TClickFocus() {
    StopDisplayWatch(Watch);
    WaitForSingleObject(Thread, INFINITE);
    CloseHandle(Thread);
    FreeDisplayWatch(Watch);
  }
};

// Without a window manager a program of the display takes the presses of
// the mouse's buttons, to give the keyboard where they go; while a window
// manager runs none does (it gives the keyboard), and once it has ended one
// does again. (Another part of this test program may be one of them: it
// may still be answering the window manager played a moment before, letting
// go of the presses and then naming itself no more, and taking them again:
// each state is waited for whole, a program named and the presses held.)
TEST(ClickFocus, NoProgramTakesTheClicksWhileAWindowManagerRuns) {
  if (!PlayWindowManager()) GTEST_SKIP() << "no X display";
  EndWindowManager();
  TClickFocus program;
  ASSERT_TRUE(program.Thread);
  const auto taken = [] { return ClickFocusHolder() != 0 && !ClickButtonsFree(); };
  ASSERT_TRUE(WaitUntil(taken)) << "no program takes the clicks";
  ASSERT_TRUE(PlayWindowManager());
  EXPECT_TRUE(WaitUntil([] { return ClickFocusHolder() == 0 && ClickButtonsFree(); }))
      << "a program takes the clicks beside the window manager";
  EndWindowManager();
  EXPECT_TRUE(WaitUntil(taken)) << "no program takes the clicks after the window manager";
}

// A window that comes up with the keyboard (a login) while another copy of
// the program brings up one of its own on the same display comes up after
// it, once the other holds the keyboard: interleaved, the display's keyboard
// could end with one copy's window and Wine's foreground, which the keys
// typed go to, with the other's. The other copy is played by a thread that
// holds the display's turn until the form's thread, waiting for it, has
// answered a message it sent.
std::atomic<int> shownWhenAsked{-1};
HWND watched = nullptr;
LRESULT CALLBACK NoteShown(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP) shownWhenAsked = IsWindowVisible(watched) ? 1 : 0;
  return DefWindowProcW(h, m, w, l);
}

TEST(DisplayTurn, AWindowComingUpWithTheKeyboardWaitsForTheOtherCopysWindow) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  form->SetBounds(100, 100, 300, 200);
  form->OnShow = [&](TObject*) { TakeDisplayFocusWhenShown(form.get()); };
  form->HandleNeeded();
  const HWND window = form->Handle();
  // A window of the form's thread notes whether the form was on the screen
  // when the other copy's message came.
  shownWhenAsked = -1;
  watched = window;
  WNDCLASSW wc{};
  wc.lpfnWndProc = NoteShown;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(u"DisplayTurnTestListener");
  RegisterClassW(&wc);
  const HWND listener = CreateWindowExW(0, wc.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(listener);

  char16_t display[128] = u"";
  GetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(u"DISPLAY"), reinterpret_cast<LPWSTR>(display), 128);
  // (A thread of Wine's: the C++ library's threads are not Wine's.)
  struct TOtherCopy {
    std::u16string Name;
    HWND Listener;
    HANDLE Held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> TookTurn{false};
  } other{u"Local\\Tovani.DisplayKeyboardTurn." + std::u16string(display), listener};
  HANDLE held = other.Held;
  HANDLE otherCopy = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD WINAPI {
        auto* o = static_cast<TOtherCopy*>(p);
        HANDLE turn = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(o->Name.c_str()));
        o->TookTurn = turn && WaitForSingleObject(turn, 5000) == WAIT_OBJECT_0;
        // (Sent without waiting for the answer: the form's thread answers
        // it where it next looks at the messages sent to it.)
        SendNotifyMessageW(o->Listener, WM_APP, 0, 0);
        SetEvent(o->Held);
        while (shownWhenAsked < 0) Sleep(1);
        if (o->TookTurn) ReleaseMutex(turn);
        if (turn) CloseHandle(turn);
        return 0;
      },
      &other, 0, nullptr);
  ASSERT_TRUE(otherCopy);
  WaitForSingleObject(held, INFINITE);
  form->Show();
  while (shownWhenAsked < 0) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  WaitForSingleObject(otherCopy, INFINITE);
  CloseHandle(otherCopy);
  CloseHandle(held);
  DestroyWindow(listener);
  ASSERT_TRUE(other.TookTurn);
  EXPECT_EQ(shownWhenAsked, 0) << "the form came up while the other copy's window was coming up";
  EXPECT_TRUE(IsWindowVisible(window));
}

}  // namespace

