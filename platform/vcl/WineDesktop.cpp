// Under Wine every window of a process is made through the display driver
// Wine chose for it, once, from what the desktop process (explorer.exe
// /desktop) of its wineserver wrote when it made the desktop window. A
// process that asks for the desktop window before a desktop process has
// made it starts one and gives it about ten seconds; when that is not enough
// (a loaded machine, a fresh wineserver), Wine makes the desktop window
// itself, without the desktop process: the process settles for Wine's null
// driver ("no driver could be loaded", "The explorer process failed to
// start."), and the desktop process, finding the desktop window made by
// another, gives up and ends. Every process on that desktop is then left
// without windows for as long as any of them runs.
//
// So before anything asks for a window, the program finds the desktop
// process of its desktop, or starts it as Wine would, and waits until it is
// ready: its driver key written and input-idle, that is past making the
// desktop window and into its message loop, with windows on the program's
// desktop (a desktop process of a desktop an earlier program left, which
// Wine is closing, serves no program starting now). The wait follows the desktop
// process, not the clock: it lasts while that process runs and makes
// progress, and gives up when the process ends, stalls, or works far longer
// than a start takes; Wine then goes its own way, and a program left
// without windows says so (EndWithoutWindows).
//
// (Wine's menu builder, which a prefix's boot runs, asks for the desktop
// window the same way and can make it broken before the program runs: the
// prefixes the program's scripts make leave it out of the boot.)
#include "WineDesktop.h"

#include "VclWindows.h"
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "PlainBox.h"
#include "ProcessEnd.h"
#include "SystemPrinters.h"
#include "VclUtils.h"

namespace {

// Whether the process has windows on this process's desktop: a desktop
// process has (its tray and the like) once it has made the desktop window.
// (Looked for without asking for the desktop window, which would make Wine
// start a desktop process of its own and wait for it as said above.)
struct WindowOf {
  DWORD process;
  bool found;
};

BOOL CALLBACK LookForWindowOf(HWND window, LPARAM param) {
  auto* look = reinterpret_cast<WindowOf*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  look->found = owner == look->process;
  return !look->found;
}

bool ServesThisDesktop(DWORD id) {
  WindowOf look{id, false};
  EnumDesktopWindows(GetThreadDesktop(GetCurrentThreadId()), LookForWindowOf, reinterpret_cast<LPARAM>(&look));
  return look.found;
}

// Starts the desktop process the way Wine itself does on the first window,
// but with the null device for its standard input and output: it outlives
// the program, and holding the program's output (a pipe a caller reads to
// its end) it would keep the caller waiting for as long as it runs. (Wine
// hands every process it starts the standard error of its maker, for its
// own messages.)
HANDLE StartDesktopProcess() {
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (null != INVALID_HANDLE_VALUE) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = null;
  }
  PROCESS_INFORMATION pi{};
  WCHAR command[] = L"C:\\windows\\system32\\explorer.exe /desktop";
  // No handle of the program is inherited (Wine gives the standard handles
  // chosen here to the new process all the same): an inherited one, such as
  // the program's own standard output, would stay open in it.
  BOOL started = CreateProcessW(L"C:\\windows\\system32\\explorer.exe", command, nullptr, nullptr, FALSE, 0,
                                nullptr, nullptr, &si, &pi);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

ULONGLONG Ticks(const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// A display driver key (with the driver, or the error why none loaded)
// written at or after the time given: the desktop process started then has
// chosen its driver. (Keys of earlier desktop processes of the same
// wineserver stay, written before.)
bool DriverKeyWrittenSince(ULONGLONG since) {
  HKEY video;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Video", 0, KEY_READ, &video))
    return false;
  bool found = false;
  WCHAR name[256];
  for (DWORD i = 0; !found; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(video, i, name, &length, nullptr, nullptr, nullptr, nullptr)) break;
    std::u16string sub = reinterpret_cast<const char16_t*>(name);
    sub += u"\\0000";
    HKEY device;
    if (RegOpenKeyExW(video, reinterpret_cast<LPCWSTR>(sub.c_str()), 0, KEY_READ, &device)) continue;
    FILETIME written{};
    if (!RegQueryInfoKeyW(device, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, &written) &&
        Ticks(written) >= since &&
        (!RegQueryValueExW(device, L"GraphicsDriver", nullptr, nullptr, nullptr, nullptr) ||
         !RegQueryValueExW(device, L"DriverError", nullptr, nullptr, nullptr, nullptr)))
      found = true;
    RegCloseKey(device);
  }
  RegCloseKey(video);
  return found;
}

// Processor time the process has used, in 100 ns units.
ULONGLONG ProcessorTime(HANDLE process) {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
  return Ticks(kernel) + Ticks(user);
}

// A desktop process is ready once it has written its display driver key
// (at or after its start: keys of earlier desktop processes of the same
// wineserver stay) and is input-idle, that is past making the desktop
// window that names the key and into its message loop. (An idle state that
// cannot be asked for leaves the key to tell.)
bool Ready(HANDLE desktop, DWORD waitMs) {
  FILETIME created{}, ended, kernel, user;
  GetProcessTimes(desktop, &created, &ended, &kernel, &user);
  // The key first: it is written once the process runs its own code, so it
  // has its input-idle state by then (before, the idle wait answers at once).
  if (!DriverKeyWrittenSince(Ticks(created))) return false;
  DWORD idle = WaitForInputIdle(desktop, waitMs);
  return idle == 0 || idle == WAIT_FAILED;
}

// The desktop process to wait for: the one with windows on this process's
// desktop, or else one still starting. A desktop process that is ready but
// has no window here serves another desktop: the one an earlier program
// left (Wine closes a desktop a moment after its last program ends, and
// its desktop process ends some time after that; a program starting in
// between is given a new desktop, with no window yet). Waiting for that
// process would be waiting for nothing, and the program's first window
// would then make Wine start a desktop process of its own and give it the
// ten seconds said above. Null if there is none to wait for.
HANDLE FindDesktopProcess() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return nullptr;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  HANDLE serving = nullptr, starting = nullptr;
  for (BOOL more = Process32FirstW(snap, &entry); more && !serving; more = Process32NextW(snap, &entry)) {
    if (lstrcmpiW(entry.szExeFile, L"explorer.exe") != 0) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (!process) continue;
    if (ServesThisDesktop(entry.th32ProcessID)) {
      serving = process;
    } else if (!starting && !Ready(process, 0)) {
      starting = process;
    } else {
      CloseHandle(process);
    }
  }
  CloseHandle(snap);
  if (serving) {
    if (starting) CloseHandle(starting);
    return serving;
  }
  return starting;
}

// What the start waits for once the wait is long, and what it gave up
// waiting for, said on the standard error (where Wine's own words on a
// start go), so that a start that takes long says why.
constexpr DWORD kSayWaitingAfterMs = 5000;
void SayAtStart(const String& Text) {
  std::fprintf(stderr, "%s\n", Text.c_str());
  std::fflush(stderr);
}

// How a wait for the desktop process ended.
enum class TDesktopWait {
  Ready,       // ready, with windows on this process's desktop
  Gone,        // ended first, or ready for another desktop
  GaveUp,      // stuck, busy with something else, or past the deadline
};

// Waits until the desktop process is ready with windows on this process's
// desktop, until the tick count Deadline at most. Gone when it ended first
// (one started beside another gives way to it; one whose display went away
// ends) or became ready for another desktop.
TDesktopWait WaitUntilReady(HANDLE desktop, ULONGLONG Deadline) {
  // A desktop process that uses no processor time for this long while not
  // ready is stuck, and one that has worked this much more than a start
  // takes (well under a second) is busy with something else: neither is
  // waited for any longer.
  constexpr ULONGLONG kStalledMs = 60000;
  constexpr ULONGLONG kMostWork = 120ULL * 10000000ULL;  // 120 s, in 100 ns units
  const DWORD id = GetProcessId(desktop);
  const ULONGLONG began = ProcessorTime(desktop);
  const ULONGLONG start = GetTickCount64();
  ULONGLONG used = began, progressed = start;
  bool said = false;
  for (;;) {
    if (Ready(desktop, 1000)) return ServesThisDesktop(id) ? TDesktopWait::Ready : TDesktopWait::Gone;
    if (!said && GetTickCount64() - start >= kSayWaitingAfterMs) {
      said = true;
      SayAtStart("启动时正在等待 Wine 桌面进程（explorer.exe /desktop）就绪……");
    }
    if (WaitForSingleObject(desktop, 200) == WAIT_OBJECT_0) return TDesktopWait::Gone;
    ULONGLONG now = ProcessorTime(desktop);
    if (now - began > kMostWork) {
      SayAtStart("启动时等待 Wine 桌面进程（explorer.exe /desktop）就绪：它已用去 120 秒处理器时间仍未就绪，不再等待，继续启动。");
      return TDesktopWait::GaveUp;
    }
    if (now != used) {
      used = now;
      progressed = GetTickCount64();
    } else if (GetTickCount64() - progressed > kStalledMs) {
      SayAtStart("启动时等待 Wine 桌面进程（explorer.exe /desktop）就绪：它 60 秒没有进展，不再等待，继续启动。");
      return TDesktopWait::GaveUp;
    }
    if (GetTickCount64() >= Deadline) {
      SayAtStart(String("启动时等待 Wine 桌面进程（explorer.exe /desktop）就绪已超过 ") +
                std::to_string(kDesktopWaitMs / 1000) + " 秒，不再等待，继续启动。");
      return TDesktopWait::GaveUp;
    }
  }
}

// How the start's wait for the desktop process went: when it began, and
// whether it ended without the desktop process ready (said when the
// program then can make no window).
ULONGLONG DesktopWaitBegan = 0;
bool DesktopNotReady = false;

// Why no window can be made, in the words the user reads.
String WhyNoWindows() {
  const char* display = std::getenv("DISPLAY");
  String why = "程序无法创建窗口，不能启动：";
  const String again =
      "请稍后再启动一次；仍然不能启动时，请先结束这个 Wine 前缀中的所有程序（在终端中运行 wineserver -k），"
      "或者重新启动计算机。";
  if (!display || !*display) return why + "没有设置 DISPLAY，没有可以显示窗口的图形桌面。请在图形桌面中启动程序。";
  if (!XDisplayReachable())
    return why + "无法连接显示 " + display + "（显示服务器没有运行，或者拒绝了连接）。请在图形桌面中启动程序，或者检查 DISPLAY 的设置。";
  if (DesktopNotReady) {
    const ULONGLONG waited = DesktopWaitBegan ? (GetTickCount64() - DesktopWaitBegan) / 1000 : 0;
    return why + "Wine 的桌面进程（explorer.exe /desktop）等了 " + std::to_string(waited) +
           " 秒仍没有准备好，没有它程序的窗口无法显示（显示 " + display +
           " 本身可以使用）。机器繁忙时桌面进程可能准备得太慢，" + again;
  }
  return why + "Wine 无法在显示 " + display + " 上创建窗口（它的桌面进程没有准备好，或者无法加载显示驱动）。" + again;
}

// Shows Text in a box titled Title without Wine's windows (PlainBox.h),
// drawn as a message box of the program's: the stop icon, the words, the
// button 确定. Wine draws it in memory (that needs no display driver), in
// the program's font. Returns once it is answered (or could not be shown).
void ShowRefusalWithoutWine(const String& Title, const String& Text) {
  const std::u16string text = vcl::ToUtf16(Text);
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, vcl::W(u"宋体"));
  HGDIOBJ oldFont = SelectObject(dc, font);
  constexpr int kMargin = 12, kIcon = 32, kButtonWidth = 75, kButtonHeight = 23, kTextWidth = 400;
  constexpr UINT kTextFormat = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
  RECT words{0, 0, kTextWidth, 0};
  DrawTextW(dc, vcl::W(text), -1, &words, kTextFormat | DT_CALCRECT);
  const int textLeft = 2 * kMargin + kIcon;
  const int content = std::max<int>(kIcon, words.bottom);
  const int width = std::max<int>(textLeft + words.right + 2 * kMargin, kButtonWidth + 2 * kMargin);
  const int height = kMargin + content + 2 * kMargin + kButtonHeight + kMargin;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;   // rows from the top
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (picture && bits) {
    HGDIOBJ oldBitmap = SelectObject(dc, picture);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    if (HICON stop = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_HAND)))
      DrawIconEx(dc, kMargin, kMargin, stop, kIcon, kIcon, 0, nullptr, DI_NORMAL);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT at{textLeft, kMargin + (content - words.bottom) / 2, textLeft + words.right,
            kMargin + (content - words.bottom) / 2 + words.bottom};
    DrawTextW(dc, vcl::W(text), -1, &at, kTextFormat);
    RECT button{(width - kButtonWidth) / 2, height - kMargin - kButtonHeight, (width + kButtonWidth) / 2,
                height - kMargin};
    DrawFrameControl(dc, &button, DFC_BUTTON, DFCS_BUTTONPUSH);
    DrawTextW(dc, vcl::W(u"确定"), -1, &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    RECT focus = button;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
    GdiFlush();
    TPlainBoxPicture box;
    box.Pixels = static_cast<const uint32_t*>(bits);
    box.Width = width;
    box.Height = height;
    box.ButtonLeft = button.left;
    box.ButtonTop = button.top;
    box.ButtonRight = button.right;
    box.ButtonBottom = button.bottom;
    box.Title = Title;
    box.Program = ProgramFileName(GetCurrentProcessId());
    ShowPlainBox(box);
    SelectObject(dc, oldBitmap);
  }
  if (picture) DeleteObject(picture);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  DeleteDC(dc);
}

// Whether this process is a windowed program (a console program's user
// reads its standard error on the console it was started from).
bool WindowedProgram() {
  const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
  if (!base) return false;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

}  // namespace

std::string ProgramFileName(DWORD Process) {
  char16_t path[MAX_PATH];
  DWORD n = 0;
  if (Process == GetCurrentProcessId()) {
    n = GetModuleFileNameW(nullptr, reinterpret_cast<LPWSTR>(path), MAX_PATH);
  } else if (HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Process)) {
    n = MAX_PATH;
    if (!QueryFullProcessImageNameW(p, 0, reinterpret_cast<LPWSTR>(path), &n)) n = 0;
    CloseHandle(p);
  }
  if (n == 0 || n >= MAX_PATH) return {};
  std::u16string name(path, n);
  name.erase(0, name.find_last_of(u"\\/") + 1);
  for (char16_t& c : name)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return vcl::FromUtf16(name);
}

bool TakeStartTurn(HANDLE Turn, DWORD TimeoutMs) {
  if (!Turn) return false;
  // A mutex whose holder ended without giving it back (killed) is handed
  // to the next waiter as abandoned: that waiter owns it as any other.
  const DWORD r = WaitForSingleObject(Turn, TimeoutMs);
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void WaitForTheDesktop() {
  static bool waited = false;
  if (waited) return;
  waited = true;
  // The turns and the desktop process are waited for until this deadline
  // at most, so that copies started at once come to their windows (or to
  // the message that none can be made) within it and a moment more.
  DesktopWaitBegan = GetTickCount64();
  DesktopNotReady = true;
  const ULONGLONG deadline = DesktopWaitBegan + kDesktopWaitMs;
  // Programs starting at once (two copies, a test and its helper) take
  // turns to find the desktop process or start it, so that one is started,
  // not one each; each then waits for the one it found, beside the others.
  // (A turn held for the whole wait made the copies wait one after the
  // other for a desktop process that was slow or stuck.)
  HANDLE turn = CreateMutexW(nullptr, FALSE, L"TovaniDesktopStart");
  for (int tries = 0; tries < 3; ++tries) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    // (A turn is held for a look at the processes and a start of one: far
    // less than this, however loaded the machine.)
    const DWORD turnMs = DWORD(std::min<ULONGLONG>(kStartTurnMs, deadline - now));
    bool ownsTurn = TakeStartTurn(turn, std::min(turnMs, kSayWaitingAfterMs));
    if (turn && !ownsTurn && turnMs > kSayWaitingAfterMs) {
      SayAtStart("启动时正在等待同时启动的另一个程序找到或启动 Wine 桌面进程……");
      ownsTurn = TakeStartTurn(turn, turnMs - kSayWaitingAfterMs);
    }
    if (turn && !ownsTurn)
      SayAtStart(String("启动时等待同时启动的另一个程序找到或启动 Wine 桌面进程已超过 ") + std::to_string(turnMs / 1000) +
                " 秒，不再等待它，继续启动。");
    HANDLE desktop = FindDesktopProcess();
    if (!desktop) desktop = StartDesktopProcess();
    if (ownsTurn) ReleaseMutex(turn);
    if (!desktop) break;
    const TDesktopWait ended = WaitUntilReady(desktop, deadline);
    CloseHandle(desktop);
    DesktopNotReady = ended != TDesktopWait::Ready;
    if (ended != TDesktopWait::Gone) break;
  }
  if (turn) CloseHandle(turn);
  // The libraries the program loads at their first use (the window
  // library's link says which) are loaded now that the desktop is there:
  // what they do when loaded (the common controls' classes, the printers
  // and the default printer that printing reads) is then done before the
  // program needs it, as when they were loaded with the program.
  for (const wchar_t* name : {L"comctl32.dll", L"uxtheme.dll", L"comdlg32.dll", L"winspool.drv"})
    LoadLibraryW(name);
  // The spooler has read the machine's print queues: a queue added later is
  // read by the next program that loads it, not held back while this one runs.
  LetOthersReadSystemPrinters();
}

bool WindowsCanBeMade() {
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return true;
}

void EndWithoutWindows(const std::string& Title) {
  const String message = WhyNoWindows();
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // Shown in a box as well, as the start's other refusals are: its user may
  // have started it from a launcher, with no console to read. Where this
  // process can make no window (Wine settled for its null driver, whose
  // boxes show nowhere and still answer) but its display is there, the box
  // is made without Wine, on the display itself: it needs no desktop
  // process, which may never come. (Only for a windowed program: a console
  // program's user reads its standard error.)
  const String title = Title.empty() ? String("Tovani") : Title;
  const char* display = std::getenv("DISPLAY");
  if (WindowsCanBeMade())
    MessageBoxW(nullptr, vcl::W(vcl::ToUtf16(message)), vcl::W(vcl::ToUtf16(title)), MB_OK | MB_ICONSTOP);
  else if (display && *display && WindowedProgram() && XDisplayReachable())
    ShowRefusalWithoutWine(title, message);
  // Ended at once (ProcessEnd.h): nothing has been opened yet that would
  // need closing, and the clean-up of an ordinary exit (the window
  // library's globals) ended such a process with exit code 0.
  EndProcessNow(1);
}

// Before any other start-up code of the program: the window library's own
// globals (Application, Screen) and the units' registrations may already
// touch windows.
namespace {
struct DesktopFirst {
  DesktopFirst() { WaitForTheDesktop(); }
};
DesktopFirst desktopFirst __attribute__((init_priority(101)));
}  // namespace
