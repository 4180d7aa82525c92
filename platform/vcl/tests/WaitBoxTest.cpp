// The wait box over a window whose thread is busy: it comes, answers a
// click on 取消 and keeps the window behind painted while that thread
// handles no message at all, and it never takes the keyboard.
#include <windows.h>
#include <atomic>
#include <memory>
#include "Forms.h"
#include "Graphics.h"
#include "TestWindows.h"
#include "WaitBox.h"
#include "WorkClock_linux.h"
#include "gtest.h"

namespace {

HWND ShownBox() {
  HWND box = FindWindowW(reinterpret_cast<LPCWSTR>(WaitBoxClass), nullptr);
  return box && IsWindowVisible(box) ? box : nullptr;
}

// Waits, without handling any message of this thread (it stands for a
// thread busy inside a statement), until Ready answers true.
template <class F>
bool BusyUntil(F&& Ready) {
  for (TWorkClock clock; clock.Within(60);) {
    if (Ready()) return true;
    Sleep(10);
  }
  return Ready();
}

COLORREF PixelOf(HWND w, int x, int y) {
  HDC dc = GetDC(w);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(w, dc);
  return c;
}

}  // namespace

TEST(WaitBox, ItAnswersTakesNoKeyboardAndKeepsTheBusyWindowPainted) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  form->SetBounds(100, 100, 400, 300);
  form->SetColor(clRed);
  form->Show();
  SetForegroundWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle() && PixelOf(form->Handle(), 20, 20) == RGB(255, 0, 0); }))
      << "the form is not up, red, with the keyboard";
  const HWND focus = GetFocus();

  // From here on this thread handles no message until the box is gone.
  std::atomic<int> cancels{0};
  {
    TWaitBox box("保存产品…", [&] { cancels.fetch_add(1); }, 0);
    HWND shown = nullptr;
    ASSERT_TRUE(BusyUntil([&] { return (shown = ShownBox()) != nullptr; })) << "no box over the busy window";
    RECT b{}, f{};
    GetWindowRect(shown, &b);
    GetWindowRect(form->Handle(), &f);
    const POINT middle{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    EXPECT_TRUE(PtInRect(&f, middle)) << "the box stands apart from the busy window";
    EXPECT_EQ(GetForegroundWindow(), form->Handle()) << "the box took the foreground";
    EXPECT_EQ(GetFocus(), focus) << "the box moved the keyboard";

    // Another window's drawing over the busy window is painted over again
    // from the box's image of it: the window's own thread paints nothing.
    HDC dc = GetDCEx(form->Handle(), nullptr, DCX_WINDOW | DCX_CACHE);
    RECT spoilt{0, 0, 60, 60};
    FillRect(dc, &spoilt, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(form->Handle(), dc);
    ASSERT_EQ(PixelOf(form->Handle(), 20, 20), RGB(0, 0, 0));
    EXPECT_TRUE(BusyUntil([&] { return PixelOf(form->Handle(), 20, 20) == RGB(255, 0, 0); }))
        << "the busy window was not painted again behind the box";

    // A click on 取消: handled on the box's thread.
    const LPARAM at = MAKELPARAM((WaitBoxCancelLeft + WaitBoxCancelRight) / 2, (WaitBoxCancelTop + WaitBoxCancelBottom) / 2);
    PostMessageW(shown, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(shown, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(BusyUntil([&] { return cancels.load() == 1; })) << "取消 was not told";
    EXPECT_TRUE(box.Cancelled());
    // A click on the box elsewhere cancels nothing more.
    PostMessageW(shown, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageW(shown, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    PostMessageW(shown, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(shown, WM_LBUTTONUP, 0, at);
    Sleep(0);
  }
  EXPECT_TRUE(BusyUntil([&] { return ShownBox() == nullptr; })) << "the box stayed after its work";
  EXPECT_EQ(cancels.load(), 1) << "取消 was told more than once";
  PumpMessages();
  EXPECT_EQ(GetForegroundWindow(), form->Handle());
}

// Work handed over by the layer that runs it: shown while it runs, gone
// once it does not; 取消 calls its stop.
TEST(WaitBox, WorkHandedOverShowsWhileItRuns) {
  std::atomic<bool> running{true};
  std::atomic<int> stops{0};
  TLongWorkInfo info;
  info.Words = "统计…";
  info.Running = [&] { return running.load(); };
  info.Cancel = [&] { stops.fetch_add(1); };
  ShowInWaitBox(info);
  HWND shown = nullptr;
  ASSERT_TRUE(BusyUntil([&] { return (shown = ShownBox()) != nullptr; }));
  const LPARAM at = MAKELPARAM(WaitBoxCancelLeft + 5, WaitBoxCancelTop + 5);
  PostMessageW(shown, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(shown, WM_LBUTTONUP, 0, at);
  EXPECT_TRUE(BusyUntil([&] { return stops.load() == 1; }));
  running = false;
  EXPECT_TRUE(BusyUntil([&] { return ShownBox() == nullptr; })) << "the box stayed after the work ended";
}
