// The box over a window whose thread is busy (WaitBox.h): one thread of its
// own with one window, shown for the newest work that has come to its time.
#include "WaitBox.h"
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>
#include "UnitFinalization.h"
#include "Utf8.h"

const char16_t* const WaitBoxClass = u"TovaniWaitBox";
const char* const WaitBoxTitle = "请稍候";

namespace {

constexpr UINT WM_WAITBOX_LOOK = WM_APP + 1;
constexpr UINT_PTR LookTimer = 1;
constexpr UINT LookEvery = 100;                  // milliseconds
constexpr int64_t RepaintEvery = 500000000;      // the window behind, nanoseconds

struct TItem {
  TLongWorkInfo Info;
  bool Cancelled = false;
  // Whether the box has shown it (set on the box's thread).
  std::atomic<bool> Shown{false};
};

struct TBox {
  std::mutex Lock;   // Items, Window
  std::vector<std::shared_ptr<TItem>> Items;
  HWND Window = nullptr;
  HANDLE Thread = nullptr;
  HANDLE Ready = nullptr;
  // The box's thread only:
  std::shared_ptr<TItem> Shown;
  HWND Over = nullptr;       // the window it stands over
  HBITMAP Image = nullptr;   // that window as it stood when the box came
  int ImageWidth = 0, ImageHeight = 0;
  int64_t Repainted = 0;
  bool Pressed = false;
  bool Timing = false;
  HFONT Font = nullptr;
};
TBox* Box = nullptr;
std::mutex BoxMade;
std::atomic<int> Cancels{0};

const RECT CancelRect{WaitBoxCancelLeft, WaitBoxCancelTop, WaitBoxCancelRight, WaitBoxCancelBottom};

BOOL CALLBACK FirstShown(HWND h, LPARAM p) {
  if (!IsWindowVisible(h) || IsIconic(h) || h == Box->Window) return TRUE;
  *reinterpret_cast<HWND*>(p) = h;
  return FALSE;
}

// The window the box stands over: the busy thread's active window, else a
// visible top-level window of it; none before the thread has one.
HWND OverWindow(DWORD thread) {
  GUITHREADINFO gi{};
  gi.cbSize = sizeof gi;
  if (thread && GetGUIThreadInfo(thread, &gi) && gi.hwndActive && IsWindowVisible(gi.hwndActive)) return gi.hwndActive;
  HWND found = nullptr;
  if (thread) EnumThreadWindows(thread, &FirstShown, reinterpret_cast<LPARAM>(&found));
  return found;
}

void DropImage(TBox& b) {
  if (b.Image) DeleteObject(b.Image);
  b.Image = nullptr;
  b.Over = nullptr;
}

// The window behind as it stands now (its thread is inside the work: it
// cannot change until the work ends).
void TakeImage(TBox& b, HWND over) {
  DropImage(b);
  RECT r{};
  if (!over || !GetWindowRect(over, &r)) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  HDC from = GetDCEx(over, nullptr, DCX_WINDOW | DCX_CACHE);
  if (!from) return;
  HDC mem = CreateCompatibleDC(from);
  HBITMAP image = CreateCompatibleBitmap(from, w, h);
  HGDIOBJ old = SelectObject(mem, image);
  BitBlt(mem, 0, 0, w, h, from, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(over, from);
  b.Image = image;
  b.ImageWidth = w;
  b.ImageHeight = h;
  b.Over = over;
}

// Paints the window behind from its image: what another window uncovered
// of it meanwhile is shown again, though its thread does not paint.
void PaintBehind(TBox& b) {
  if (!b.Image || !b.Over || !IsWindow(b.Over)) return;
  HDC to = GetDCEx(b.Over, nullptr, DCX_WINDOW | DCX_CACHE);
  if (!to) return;
  HDC mem = CreateCompatibleDC(to);
  HGDIOBJ old = SelectObject(mem, b.Image);
  BitBlt(to, 0, 0, b.ImageWidth, b.ImageHeight, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(b.Over, to);
}

void Place(TBox& b, HWND over) {
  RECT r{};
  if (over && GetWindowRect(over, &r)) {
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  }
  int x = (r.left + r.right - WaitBoxWidth) / 2, y = (r.top + r.bottom - WaitBoxHeight) / 2;
  x = std::max<int>(x, 0);
  y = std::max<int>(y, 0);
  SetWindowPos(b.Window, HWND_TOP, x, y, WaitBoxWidth, WaitBoxHeight, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// Looks at the work handed over: the box shows the newest that has come to
// its time and still runs, and goes when none does.
void Look(TBox& b) {
  std::vector<std::shared_ptr<TItem>> items;
  {
    std::lock_guard<std::mutex> g(b.Lock);
    items = b.Items;
  }
  // (Asked without the lock: Running may take the lock of the layer that
  // runs the work, which may be handing more work over.)
  std::vector<std::shared_ptr<TItem>> ended;
  for (const auto& i : items)
    if (!i->Info.Running || !i->Info.Running()) ended.push_back(i);
  const int64_t now = LongWorkClock();
  std::shared_ptr<TItem> show;
  {
    std::lock_guard<std::mutex> g(b.Lock);
    std::erase_if(b.Items, [&](const auto& i) { return std::find(ended.begin(), ended.end(), i) != ended.end(); });
    for (const auto& i : b.Items)
      if (i->Info.ShowAt <= now) show = i;
    const bool waiting = !b.Items.empty();
    if (waiting != b.Timing) {
      b.Timing = waiting;
      if (waiting) SetTimer(b.Window, LookTimer, LookEvery, nullptr);
      else KillTimer(b.Window, LookTimer);
    }
  }
  if (!show) {
    if (b.Shown) {
      ShowWindow(b.Window, SW_HIDE);
      b.Shown = nullptr;
      DropImage(b);
    }
    return;
  }
  if (show != b.Shown) {
    b.Shown = show;
    show->Shown.store(true);
    b.Pressed = false;
    const HWND over = OverWindow(show->Info.Thread);
    TakeImage(b, over);
    Place(b, over);
    b.Repainted = now;
  } else if (now - b.Repainted >= RepaintEvery) {
    PaintBehind(b);
    b.Repainted = now;
  }
  InvalidateRect(b.Window, nullptr, FALSE);
}

void Cancel(TBox& b) {
  const std::shared_ptr<TItem> item = b.Shown;
  if (!item || item->Cancelled) return;
  item->Cancelled = true;
  Cancels.fetch_add(1);
  if (item->Info.Cancel) item->Info.Cancel();
  InvalidateRect(b.Window, nullptr, FALSE);
}

void Paint(TBox& b, HDC dc) {
  RECT client{};
  GetClientRect(b.Window, &client);
  // (Drawn off screen and put up at once: the seconds change every second.)
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bits = CreateCompatibleBitmap(dc, client.right, client.bottom);
  HGDIOBJ oldBits = SelectObject(mem, bits);
  FillRect(mem, &client, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ oldFont = SelectObject(mem, b.Font);
  SetBkMode(mem, TRANSPARENT);
  SetTextColor(mem, GetSysColor(COLOR_BTNTEXT));
  String words, seconds;
  bool cancelled = false;
  if (const std::shared_ptr<TItem> item = b.Shown) {
    words = item->Info.Words.empty() ? String("正在处理…") : item->Info.Words;
    cancelled = item->Cancelled;
    const int64_t s = std::max<int64_t>(0, (LongWorkClock() - item->Info.Began) / 1000000000);
    seconds = cancelled ? String("正在取消…") : "已用时 " + std::to_string(s) + " 秒";
  }
  RECT line{16, 16, client.right - 16, 40};
  std::u16string w = Utf8ToUtf16(words);
  DrawTextW(mem, reinterpret_cast<LPCWSTR>(w.c_str()), int(w.size()), &line,
            DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  line = {16, 42, WaitBoxCancelLeft - 8, 62};
  w = Utf8ToUtf16(seconds);
  DrawTextW(mem, reinterpret_cast<LPCWSTR>(w.c_str()), int(w.size()), &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  RECT button = CancelRect;
  DrawFrameControl(mem, &button, DFC_BUTTON,
                   DFCS_BUTTONPUSH | (b.Pressed ? DFCS_PUSHED : 0) | (cancelled ? DFCS_INACTIVE : 0));
  if (cancelled) SetTextColor(mem, GetSysColor(COLOR_GRAYTEXT));
  const std::u16string cancel = u"取消";
  if (b.Pressed) OffsetRect(&button, 1, 1);
  DrawTextW(mem, reinterpret_cast<LPCWSTR>(cancel.c_str()), int(cancel.size()), &button,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  FrameRect(mem, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
  BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldFont);
  SelectObject(mem, oldBits);
  DeleteObject(bits);
  DeleteDC(mem);
}

bool OnCancel(LPARAM lp) {
  const POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
  return PtInRect(&CancelRect, p) != FALSE;
}

LRESULT CALLBACK BoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  TBox& b = *Box;
  switch (msg) {
    case WM_MOUSEACTIVATE:
      // (A click on the box leaves the keyboard where it is.)
      return MA_NOACTIVATE;
    case WM_WAITBOX_LOOK:
    case WM_TIMER:
      Look(b);
      return 0;
    case WM_LBUTTONDOWN:
      b.Pressed = OnCancel(lp);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP:
      if (b.Pressed && OnCancel(lp)) Cancel(b);
      b.Pressed = false;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_MOUSEMOVE:
      if (b.Pressed && !(wp & MK_LBUTTON)) {
        b.Pressed = false;
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(b, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_CLOSE:
      // (Only the program's end takes the box away: FinishBox.)
      return 0;
    default:
      return DefWindowProcW(h, msg, wp, lp);
  }
}

DWORD WINAPI BoxThread(void*) {
  TBox& b = *Box;
  WNDCLASSW wc{};
  wc.lpfnWndProc = &BoxProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(WaitBoxClass);
  RegisterClassW(&wc);
  b.Font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"宋体");
  const std::u16string title = Utf8ToUtf16(WaitBoxTitle);
  // A pop-up without caption shown without activation: Wine puts it on the
  // display as a window no window manager manages, which never takes the
  // keyboard.
  HWND w = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, reinterpret_cast<LPCWSTR>(WaitBoxClass),
                           reinterpret_cast<LPCWSTR>(title.c_str()), WS_POPUP, 0, 0, WaitBoxWidth, WaitBoxHeight,
                           nullptr, nullptr, wc.hInstance, nullptr);
  {
    std::lock_guard<std::mutex> g(b.Lock);
    b.Window = w;
  }
  SetEvent(b.Ready);
  if (!w) return 0;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  DropImage(b);
  DestroyWindow(w);
  DeleteObject(b.Font);
  UnregisterClassW(reinterpret_cast<LPCWSTR>(WaitBoxClass), wc.hInstance);
  return 0;
}

void FinishBox() {
  TBox* b = Box;
  if (!b) return;
  DWORD id = 0;
  {
    std::lock_guard<std::mutex> g(b->Lock);
    b->Items.clear();
    if (b->Thread) id = GetThreadId(b->Thread);
  }
  if (id) {
    PostThreadMessageW(id, WM_QUIT, 0, 0);
    WaitForSingleObject(b->Thread, 5000);
    CloseHandle(b->Thread);
  }
  if (b->Ready) CloseHandle(b->Ready);
  std::lock_guard<std::mutex> g(BoxMade);
  Box = nullptr;
  delete b;
}

// The box's thread, started at the first work handed over.
TBox* TheBox() {
  std::lock_guard<std::mutex> g(BoxMade);
  if (Box) return Box;
  auto* b = new TBox;
  b->Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Box = b;
  b->Thread = CreateThread(nullptr, 0, &BoxThread, nullptr, 0, nullptr);
  if (b->Thread) WaitForSingleObject(b->Ready, INFINITE);
  AddUnitFinalization(&FinishBox);
  return b;
}

void Wake(TBox* b) {
  HWND w;
  {
    std::lock_guard<std::mutex> g(b->Lock);
    w = b->Window;
  }
  if (w) PostMessageW(w, WM_WAITBOX_LOOK, 0, 0);
}

}  // namespace

namespace {
std::shared_ptr<TItem> Hand(TLongWorkInfo info) {
  TBox* b = TheBox();
  if (!info.Began) info.Began = LongWorkClock();
  if (!info.Thread) info.Thread = GetCurrentThreadId();
  auto item = std::make_shared<TItem>();
  item->Info = std::move(info);
  {
    std::lock_guard<std::mutex> g(b->Lock);
    b->Items.push_back(item);
  }
  Wake(b);
  return item;
}
}  // namespace

void ShowInWaitBox(TLongWorkInfo info) { Hand(std::move(info)); }

void InstallWaitBox() { SetLongWorkShow(&ShowInWaitBox); }

int WaitBoxCancels() { return Cancels.load(); }

struct TWaitBox::TState {
  std::atomic<bool> Running{true};
  std::atomic<bool> Cancelled{false};
  std::function<void()> OnCancel;
  std::shared_ptr<TItem> Item;
};

TWaitBox::TWaitBox(const String& words, std::function<void()> onCancel, int delayMilliseconds)
    : F(std::make_shared<TState>()) {
  F->OnCancel = std::move(onCancel);
  TLongWorkInfo info;
  info.Thread = GetCurrentThreadId();
  info.Words = words;
  info.Began = LongWorkClock();
  info.ShowAt = info.Began + int64_t(std::max(delayMilliseconds, 0)) * 1000000;
  std::shared_ptr<TState> s = F;
  info.Running = [s] { return s->Running.load(); };
  info.Cancel = [s] {
    s->Cancelled.store(true);
    if (s->OnCancel) s->OnCancel();
  };
  F->Item = Hand(std::move(info));
}

TWaitBox::~TWaitBox() {
  F->Running.store(false);
  // (Keys typed while the box showed were typed at the window: LongWork.h.)
  if (F->Item->Shown.load()) ShownWorkEnded();
  // (The box goes at once, not at its next look.)
  if (TBox* b = Box) Wake(b);
}

bool TWaitBox::Cancelled() const { return F->Cancelled.load(); }
