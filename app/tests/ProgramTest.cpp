// The real program, started as its own process over a fresh program folder
// and driven through its windows the way a user would.
#include <windows.h>
#include <commctrl.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <dirent.h>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include "DatabaseFile.h"
#include "DialogAnswerer.h"
#include "JetSQL.h"
#include "JournalRecord.h"
#include "LoggedDatabase.h"
#include "PrintedText.h"
#include "StoredDefinition.h"
#include "ToolChangedSchema.h"
#include "ToolChanges.h"
#include "Graphics.h"
#include "Jpeg.h"
#include "TempDir.h"
#include "WorkClock_linux.h"
#include "Workbook.h"
#include "gtest.h"

namespace {

std::u16string U16(const std::string& s) { return DialogAnswerer::ToUtf16(s); }

// Copies a file, making its folder first: the tests run in parts, in any
// order, and the first to keep a file in the build folder's out/ makes it.
bool CopyFileTo(const std::string& from, const std::string& to) {
  const size_t slash = to.rfind('/');
  if (slash != std::string::npos) mkdir(to.substr(0, slash).c_str(), 0755);
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in.good() && out.good() && chmod(to.c_str(), 0755) == 0;
}

// Writes 24-bit rows (top-down, BGRA as GetDIBits gives them) as a PNG.
void WritePng(const std::string& file, int w, int h, const std::vector<uint8_t>& bgra) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw += char(0);   // no filter
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &bgra[size_t(y * w + x) * 4];
      raw += char(p[2]);
      raw += char(p[1]);
      raw += char(p[0]);
    }
  }
  uLongf zlen = compressBound(uLong(raw.size()));
  std::string z(zlen, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6);
  z.resize(zlen);
  std::ofstream out(file, std::ios::binary);
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  auto chunk = [&](const char* type, const std::string& data) {
    std::string td = std::string(type, 4) + data;
    out << be32(uint32_t(data.size())) << td
        << be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(td.data()), uInt(td.size()))));
  };
  out << "\x89PNG\r\n\x1a\n";
  chunk("IHDR", be32(uint32_t(w)) + be32(uint32_t(h)) + std::string{8, 2, 0, 0, 0});
  chunk("IDAT", z);
  chunk("IEND", "");
}

// The pixels of a window as the screen shows it (the part on the screen: a
// maximised window reaches past its edges).
void WriteWindowPng(HWND hwnd, const std::string& file) {
  RECT win, display{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, r;
  GetWindowRect(hwnd, &win);
  IntersectRect(&r, &win, &display);
  int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  SelectObject(mem, old);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  GetDIBits(mem, bmp, 0, h, pixels.data(), &bi, DIB_RGB_COLORS);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  WritePng(file, w, h, pixels);
}

// The work clock of a wait watches the program the test drives (defined
// below, once the program's run is).
void WatchTheProgram(TWorkClock& clock);

// Asks `ready` again and again until it answers true, and answers whether
// it did. The seconds are only a bound for a program that never gets there
// (a failure), not a pace: every step waits for the state it needs. They
// are seconds of the work clock (WorkClock_linux.h): the time the program,
// its wineserver, its display and this test spent waiting for a processor
// is left out, so that a loaded machine makes a step slow, not failed.
// It looks often at first (most states come within a few hundredths of a
// second of the step) and every twentieth of a second once the wait has
// lasted: each look asks the program's windows and watches its processes,
// and a program starting on a loaded machine is waited for for seconds.
template <class Ready>
bool WaitFor(Ready ready, int seconds = 120) {
  TWorkClock clock;
  WatchTheProgram(clock);
  int looks = 0;
  return WaitWorking(clock, seconds, ready, [&looks] { Sleep(++looks <= 40 ? 15 : 50); });
}

// The cursor where a mouse move sent to it has put it (the system takes
// the input in turn with other work).
void WaitCursorAt(POINT p) {
  WaitFor([&] {
    POINT at{};
    return GetCursorPos(&at) && at.x == p.x && at.y == p.y;
  }, 10);
}

// One run of the program in its own folder. What it prints, and what Wine
// prints for it, goes to a file of the run's own, shown when the test has
// failed, with how the program ended: why a program ended or never showed
// a window is then known.
class ProgramRun {
 public:
  explicit ProgramRun(const std::string& folder) : FFolder(folder) {
    // Dialogs of the program are unmanaged windows here too (see
    // TestEnvironment.cpp): no withdrawal wait on a bare display.
    // (Wine names the program by its file: started as here it is
    // tovani.exe.so, started by its launcher tovani.exe.)
    for (const char16_t* name : {u"Software\\Wine\\AppDefaults\\tovani.exe\\X11 Driver",
                                 u"Software\\Wine\\AppDefaults\\tovani.exe.so\\X11 Driver"}) {
      HKEY key;
      if (RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(name), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"Managed"), 0, REG_SZ, reinterpret_cast<const BYTE*>(u"N"), 4);
        RegCloseKey(key);
      }
    }
    std::u16string cmd = u"\"" + U16(TempDir::WinName(folder + "/tovani.exe.so")) + u"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // The program's standard output and error go to the run's file: its
    // standard output through the handle given, Wine's messages through
    // the standard error it takes over from this process as it starts.
    // Wine's errors are kept (the tests run with none; its notes of what
    // it lacks are many and say nothing of a fault).
    FOutput = test_processes::NewOutputFile("tovani-program-output");
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE output = FOutput.empty() ? INVALID_HANDLE_VALUE
                                    : CreateFileW(reinterpret_cast<LPCWSTR>(U16(TempDir::WinName(FOutput)).c_str()),
                                                  FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                                  OPEN_EXISTING, 0, nullptr);
    if (output != INVALID_HANDLE_VALUE) {
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdInput = nullptr;
      si.hStdOutput = si.hStdError = output;
    }
    // The program is ended with the test process, however that ends (a
    // crash included): it runs in a job that ends its processes when its
    // last handle, the test's, is closed.
    FJob = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (FJob) SetInformationJobObject(FJob, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    {
      std::unique_ptr<test_processes::TStandardErrorTo> errors;
      if (!FOutput.empty()) errors = std::make_unique<test_processes::TStandardErrorTo>(FOutput);
      const char16_t* debug = u"WINEDEBUG";
      char16_t was[256] = u"";
      const bool had = GetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(debug), reinterpret_cast<LPWSTR>(was), 256) > 0;
      SetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(debug), reinterpret_cast<LPCWSTR>(u"fixme-all"));
      // Started from another working folder: data.mdb is found beside the program.
      Started = CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(cmd.data()), nullptr, nullptr,
                               output != INVALID_HANDLE_VALUE, CREATE_SUSPENDED, nullptr,
                               reinterpret_cast<LPCWSTR>(u"Z:\\"), &si, &FInfo);
      SetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(debug), had ? reinterpret_cast<LPCWSTR>(was) : nullptr);
    }
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (!Started) return;
    if (FJob) AssignProcessToJobObject(FJob, FInfo.hProcess);
    ResumeThread(FInfo.hThread);
    Current = this;
  }
  ~ProgramRun() {
    if (Current == this) Current = nullptr;
    std::string ended;
    if (Started) {
      DWORD code = 0;
      if (WaitForSingleObject(FInfo.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(FInfo.hProcess, 1);
        WaitForSingleObject(FInfo.hProcess, 5000);
        ended = "was still running and was ended";
      } else if (GetExitCodeProcess(FInfo.hProcess, &code)) {
        ended = FQuitAsked ? "ended where the test waited for its end" : "ended by itself while the test drove it";
        ended += ", with exit code " + std::to_string(code);
        if (code >= 0x80000000u) {
          char hex[16];
          std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(code));
          ended += std::string(" (0x") + hex + ")";
        }
      }
      CloseHandle(FInfo.hProcess);
      CloseHandle(FInfo.hThread);
    } else {
      ended = "did not start (error " + std::to_string(GetLastError()) + ")";
    }
    if (FJob) CloseHandle(FJob);
    if (::testing::Test::HasFailure()) {
      std::printf("--- the program started in %s %s; what it printed, with Wine (the last 200 lines):\n%s\n---\n",
                  FFolder.c_str(), ended.c_str(), test_processes::Tail(FOutput, 200).c_str());
      std::fflush(stdout);
    }
    if (!FOutput.empty()) unlink(FOutput.c_str());
  }
  // The program run last started and still alive: the one the input goes to.
  static ProgramRun* Current;
  // What the program's command line holds: its folder and its name.
  std::vector<std::string> Marks() const {
    return {FFolder.substr(FFolder.rfind('/') + 1), "tovani.exe"};
  }
  // Waits until the program has done what it was given: its window thread
  // answers a message (it is back at its message loop, not in the middle
  // of a command), none of its threads is running, waiting for a processor
  // or for the disk, and it then uses no processor time for a tenth of a
  // second (no work left that was posted to itself, no layout in
  // progress). On a loaded machine a program starved of processor time is
  // still runnable: it is not taken for idle.
  // A program that never comes to rest (one spinning in a loop of its
  // own, or one that stops answering) fails the test: the wait would
  // otherwise stand for a pause of its full bound. `line`: where the wait
  // was asked for.
  void WaitIdle(int line = __builtin_LINE()) {
    if (!Started || Exited()) return;
    const bool idle = WaitFor([&] {
      HWND w = AnyWindow();
      if (!w || Exited()) return true;
      // (A window gone meanwhile is looked for again; one of a program
      // that does not answer yet is asked again, within the work clock's
      // bound, which a program at work does not run out.)
      DWORD_PTR result = 0;
      if (!SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result)) return false;
      // Having answered, the window thread goes back to its wait, and on a
      // loaded machine it may wait for a processor on the way there: it is
      // looked at again for a while (some tenths of a second) before the
      // program counts as busy, rather than asked again, which would start
      // the same way every time.
      test_processes::TLoad before = test_processes::Load(UnixPid());
      for (int look = 0; before.Known && before.Busy && look < 40; ++look) {
        Sleep(5);
        before = test_processes::Load(UnixPid());
      }
      if (!before.Known) return true;
      if (before.Busy) return false;
      Sleep(100);   // the span the process must stay without work
      test_processes::TLoad after = test_processes::Load(UnixPid());
      return after.Known && !after.Busy && after.Ticks == before.Ticks;
    }, 90);
    if (!idle)
      ADD_FAILURE() << "the program was not idle within 90 s (waited for at line " << line << ")\n"
                    << test_processes::ThreadsOverASecond(UnixPid());
  }
  // A visible top-level window of the program whose caption starts with
  // `caption` (and of the class, when given), once there is one; null when
  // the program ended first or none came within `seconds`.
  HWND WaitWindow(const std::string& caption, const std::string& cls = "", int seconds = 120) {
    HWND found = nullptr;
    WaitFor([&] {
      Search s{FInfo.dwProcessId, caption, cls, nullptr};
      EnumWindows(&ProgramRun::Find, reinterpret_cast<LPARAM>(&s));
      found = s.Found;
      return found || Exited();
    }, seconds);
    return found;
  }
  // The window of the program that is there now, if any (no wait: asked
  // once the program is idle, a window it would show is already there).
  HWND WindowNow(const std::string& caption, const std::string& cls = "") {
    Search s{FInfo.dwProcessId, caption, cls, nullptr};
    EnumWindows(&ProgramRun::Find, reinterpret_cast<LPARAM>(&s));
    return s.Found;
  }
  // A panel text of a status bar of the program: the message's buffer has
  // to be in the program's memory.
  std::u16string StatusText(HWND status, int panel) {
    size_t len = size_t(SendMessageW(status, SB_GETTEXTLENGTHW, panel, 0) & 0xFFFF);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ, FALSE, FInfo.dwProcessId);
    void* remote = VirtualAllocEx(process, nullptr, (len + 1) * 2, MEM_COMMIT, PAGE_READWRITE);
    SendMessageW(status, SB_GETTEXTW, panel, reinterpret_cast<LPARAM>(remote));
    std::u16string text(len, u'\0');
    ReadProcessMemory(process, remote, text.data(), len * 2, nullptr);
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return text;
  }
  bool Exited() { return WaitForSingleObject(FInfo.hProcess, 0) == WAIT_OBJECT_0; }
  // The program's exit code once it has ended (STILL_ACTIVE before).
  DWORD ExitCode() {
    DWORD code = STILL_ACTIVE;
    if (Started) GetExitCodeProcess(FInfo.hProcess, &code);
    return code;
  }
  // Waits for the program to end, once the test has asked it to (closed
  // its main window, answered its last box).
  bool WaitExit() {
    FQuitAsked = true;
    return WaitFor([&] { return Exited(); }, 20);
  }
  // What the program has printed so far, with Wine.
  std::string Output() const { return test_processes::Tail(FOutput, 200); }
  bool Started = false;

 private:
  struct Search {
    DWORD Pid;
    std::string Caption, Cls;
    HWND Found;
  };
  static BOOL CALLBACK Find(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != s->Pid || !IsWindowVisible(h)) return TRUE;
    char16_t cls[64] = {};
    GetClassNameW(h, reinterpret_cast<LPWSTR>(cls), 64);
    std::string c = DialogAnswerer::WindowText(h);
    if (c.rfind(s->Caption, 0) != 0) return TRUE;
    if (!s->Cls.empty()) {
      std::u16string want = U16(s->Cls);
      if (std::u16string(cls) != want) return TRUE;
    }
    s->Found = h;
    return FALSE;
  }
  // A visible top-level window of the program (its window thread's).
  HWND AnyWindow() {
    Search s{FInfo.dwProcessId, "", "", nullptr};
    EnumWindows(&ProgramRun::Find, reinterpret_cast<LPARAM>(&s));
    return s.Found;
  }
  // The program's Linux process (the one whose command names the
  // program's folder), once it is there.
  int UnixPid() {
    if (FUnixPid <= 0) FUnixPid = test_processes::FindByCommand(Marks());
    return FUnixPid;
  }
  PROCESS_INFORMATION FInfo{};
  HANDLE FJob = nullptr;
  std::string FFolder, FOutput;
  int FUnixPid = 0;
  bool FQuitAsked = false;
};
ProgramRun* ProgramRun::Current = nullptr;

void WatchTheProgram(TWorkClock& clock) {
  if (ProgramRun::Current) clock.WatchCommand(ProgramRun::Current->Marks());
}

// Waits until the program the test drives has done what it was given.
void WaitProgramIdle(int line = __builtin_LINE()) {
  if (ProgramRun::Current) ProgramRun::Current->WaitIdle(line);
}

// A child window of a window just shown (its controls may still be coming).
HWND WaitChild(HWND parent, const std::string& cls, const std::string& caption = "") {
  // A loaded machine running several program tests at once can take
  // seconds to show a window that opens a query.
  HWND found = nullptr;
  if (WaitFor([&] {
        found = DialogAnswerer::FindChild(parent, cls, caption);
        return found && IsWindowVisible(found);
      }))
    return found;
  ADD_FAILURE() << "no " << cls << " " << caption;
  return nullptr;
}

// Answers the login dialog: user name, password, "登录".
void LogIn(HWND login, const std::string& user, const std::string& password) {
  DialogAnswerer::SetText(WaitChild(login, "TComboBox"), user);
  DialogAnswerer::SetText(WaitChild(login, "TEdit"), password);
  PostMessageW(WaitChild(login, "TButton", "登录"), BM_CLICK, 0, 0);
}

// Types as the keyboard does, into the window that has the focus: the
// login dialog must have focused its first control by itself.
void TypeKeys(const std::u16string& text) {
  WaitProgramIdle();
  std::vector<INPUT> in;
  for (char16_t c : text) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    if (c == u'\r') {
      i.ki.wVk = VK_RETURN;
    } else {
      i.ki.wScan = WORD(c);
      i.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    in.push_back(i);
    i.ki.dwFlags |= KEYEVENTF_KEYUP;
    in.push_back(i);
  }
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

std::vector<std::string> ComboItems(HWND combo) {
  std::vector<std::string> out;
  int n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // Wine copies the whole item back, as long as it is: the buffer is
    // made to its length.
    LRESULT len = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
    if (len < 0) continue;
    std::u16string buf(size_t(len) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf.data()));
    out.push_back(DialogAnswerer::ToUtf8(buf.c_str()));
  }
  return out;
}


void SendKeys(std::initializer_list<WORD> keys, bool alt = false) {
  WaitProgramIdle();
  std::vector<INPUT> in;
  auto key = [&](WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    in.push_back(i);
  };
  if (alt) key(VK_MENU, false);
  for (WORD k : keys) {
    key(k, false);
    key(k, true);
    if (alt) {
      key(VK_MENU, true);
      alt = false;
    }
  }
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

// Ctrl+A as the keyboard types it.
void CtrlA() {
  WaitProgramIdle();
  INPUT in[4] = {};
  for (INPUT& i : in) i.type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[3].ki.wVk = VK_CONTROL;
  in[1].ki.wVk = in[2].ki.wVk = 'A';
  in[2].ki.dwFlags = in[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, in, sizeof(INPUT));
}

void MouseTo(int x, int y, DWORD flags = 0) {
  INPUT i{};
  i.type = INPUT_MOUSE;
  i.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
  i.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
  i.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
  SendInput(1, &i, sizeof(INPUT));
}

// A left click at a point of the screen, once the program has handled
// what it was given before (a click the program has not yet taken in the
// middle of a command would be taken by whatever window is there when it
// gets to it). The hand leaves the place of the last click first: a
// control of the editor library under a resting pointer watches it with a
// timer (to see it leave), and on a loaded machine a program doing so is
// seldom seen idle.
void ClickAt(POINT p) {
  const POINT away{GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1};
  MouseTo(away.x, away.y);
  WaitCursorAt(away);
  WaitProgramIdle();
  MouseTo(p.x, p.y);
  WaitCursorAt(p);
  MouseTo(p.x, p.y, MOUSEEVENTF_LEFTDOWN);
  MouseTo(p.x, p.y, MOUSEEVENTF_LEFTUP);
}

// The window's place on the screen once it has stopped moving: a window
// just shown may still be laid out (a child maximised, a tool bar wrapped),
// and a click at where it was would land on something else.
RECT SettledRect(HWND h) {
  // A program starved of processor time may not have laid the window out
  // yet, so that it stands still where it will not stay: the place counts
  // once the program has handled what it was given and it is the same as
  // before.
  RECT r{}, last{};
  WaitProgramIdle();
  GetWindowRect(h, &last);
  WaitFor([&] {
    WaitProgramIdle();
    GetWindowRect(h, &r);
    bool same = EqualRect(&r, &last);
    last = r;
    return same;
  }, 30);
  return last;
}

// Clicks the n-th button of a tool bar whose buttons are `width` wide,
// after `separators` separators 8 wide.
void ClickToolButton(HWND bar, int index, int width, int separators) {
  RECT r = SettledRect(bar);
  ClickAt({r.left + index * width + separators * 8 + width / 2, r.top + 18});
}

// A left click in the middle of a window.
void Click(HWND h) {
  RECT r = SettledRect(h);
  ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// Waits until the window is the foreground window (input goes there).
bool WaitForeground(HWND h) {
  return WaitFor([&] { return GetForegroundWindow() == h; }, 30);
}

// Waits until a window has left the screen for good and the program has
// done with closing it (a closed modal window gives the program back to the
// window under it only then). A window whose drawing is switched off for a
// moment (WM_SETREDRAW, to it or to a window it is in) reads as hidden
// meanwhile, so it must still read as hidden once the program is idle.
bool WaitGone(HWND h) {
  return WaitFor([&] {
    if (IsWindow(h) && IsWindowVisible(h)) return false;
    WaitProgramIdle();
    return !IsWindow(h) || !IsWindowVisible(h);
  }, 30);
}

// Closes a window as its close box does, and answers whether it went.
// A closed MDI child is freed: its window is hidden first and destroyed a
// moment later, so for it this waits until it is destroyed; a window of its
// class found afterwards is then a new one, not the one going away.
bool CloseAndWait(HWND h) {
  bool mdiChild = GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_MDICHILD;
  PostMessageW(h, WM_CLOSE, 0, 0);
  if (!mdiChild) return WaitGone(h);
  WaitFor([&] { return !IsWindow(h); }, 30);
  WaitProgramIdle();
  return !IsWindow(h);
}

// The rows of a query on the program's database, columns joined by "|".
std::vector<std::string> QueryRows(const std::string& file, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
  sqlite3_busy_timeout(db, 2000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (c) row += "|";
        const unsigned char* t = sqlite3_column_text(st, c);
        row += t ? reinterpret_cast<const char*>(t) : "NULL";
      }
      out.push_back(row);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Rows of the query once they are as expected (the program writes after
// its dialog is gone), or the last rows read when they never are.
std::vector<std::string> WaitRows(const std::string& file, const std::string& sql,
                                  const std::vector<std::string>& expected) {
  std::vector<std::string> rows;
  WaitFor([&] {
    rows = QueryRows(file, sql);
    if (rows == expected) return true;
    WaitProgramIdle();
    rows = QueryRows(file, sql);
    return rows == expected;
  }, 20);
  return rows;
}

void ExpectRows(const std::string& file, const std::string& sql, const std::vector<std::string>& expected) {
  EXPECT_EQ(WaitRows(file, sql, expected), expected) << sql;
}

// A started program, logged in (as the administrator unless another user
// is given), its main window up; Main stays null when it did not come.
struct LoggedIn {
  explicit LoggedIn(const std::string& folder, const std::string& user = "管理员",
                    const std::string& password = "3627")
      : Run(folder) {
    HWND login = Run.WaitWindow("用户登录");
    if (!login) return;
    LogIn(login, user, password);
    Main = Run.WaitWindow("Tovani订单管理软件");
  }
  ~LoggedIn() { Quit(); }
  // Closes the main window; answers whether the program then ended.
  bool Quit() {
    if (Main) PostMessageW(Main, WM_CLOSE, 0, 0);
    Main = nullptr;
    return Run.WaitExit();
  }
  ProgramRun Run;
  HWND Main = nullptr;
};

// Clicks a button of the navigation window, which runs the menu command
// (the menus of another process are out of a test's reach); false when
// there is no navigation window.
bool ClickNav(HWND main, const char* button) {
  HWND nav = WaitChild(main, "TNavForm");
  if (!nav) return false;
  PostMessageW(WaitChild(nav, "TBitBtn", button), BM_CLICK, 0, 0);
  return true;
}

// Opens a window by its button on the navigation window and waits for the
// MDI child of class `cls`.
HWND OpenByNav(LoggedIn& app, const char* button, const char* cls) {
  return ClickNav(app.Main, button) ? WaitChild(app.Main, cls) : nullptr;
}

// A window of the program once it is up and in the foreground, so that
// the input that follows goes there; null, with the failure said, when it
// did not come or stayed behind.
HWND WaitActive(ProgramRun& run, const std::string& caption) {
  HWND h = run.WaitWindow(caption);
  if (!h) {
    ADD_FAILURE() << "no window " << caption;
    return nullptr;
  }
  if (!WaitForeground(h)) {
    ADD_FAILURE() << caption << " is not in the foreground";
    return nullptr;
  }
  return h;
}

// Clicks a button of a dialog that closes it ("保存", "取消", "关闭"), and
// answers whether the dialog went.
bool ClickToClose(HWND dialog, const std::string& button) {
  Click(WaitChild(dialog, "TButton", button));
  return WaitGone(dialog);
}

// A left click at a point of a window, counted from its top left corner.
void ClickIn(HWND h, int x, int y) {
  RECT r = SettledRect(h);
  ClickAt({r.left + x, r.top + y});
}

// Answers the program's question (a "确认" box) with OK once it is the
// question expected.
void Confirm(ProgramRun& run, const std::string& question) {
  HWND box = run.WaitWindow("确认", "#32770");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(DialogAnswerer::WindowText(GetDlgItem(box, 0xFFFF)), question);
  DialogAnswerer::Press(box, IDOK);
  ASSERT_TRUE(WaitGone(box));
}

// Presses OK on the error box the program shows, and answers its text.
std::string AnswerError(ProgramRun& run) {
  HWND box = run.WaitWindow("", "#32770");
  if (!box) return "<no box>";
  std::string text = DialogAnswerer::WindowText(GetDlgItem(box, 0xFFFF));
  DialogAnswerer::Press(box, IDOK);
  WaitGone(box);
  return text;
}

// Fails when the program, once it has handled what it was given, shows a
// message box within a second (after a save that should pass quietly), and
// presses OK on it.
void ExpectNoBox(ProgramRun& run) {
  run.WaitIdle();
  if (HWND box = run.WindowNow("", "#32770")) {
    ADD_FAILURE() << DialogAnswerer::WindowText(GetDlgItem(box, 0xFFFF));
    DialogAnswerer::Press(box, IDOK);
  }
}

std::string PngPath(const std::string& name) { return std::string(TOVANI_TEST_BINARY_DIR) + "/" + name; }

// A PNG of a window once it has repainted.
void Snapshot(HWND h, const std::string& name) {
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  WaitProgramIdle();
  WriteWindowPng(h, PngPath(name));
}

// The control that has the keyboard focus in the window thread of `window`.
HWND FocusOf(HWND window) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof(gui);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui)) return nullptr;
  return gui.hwndFocus;
}

// The window of `window`'s thread that holds the mouse, if any.
HWND CaptureOf(HWND window) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof(gui);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui)) return nullptr;
  return gui.hwndCapture;
}

// Waits until the keyboard focus is in `control` (or in a window inside
// it, such as a grid's cell editor), where the keys typed next must go.
bool WaitFocusIn(HWND control) {
  bool in = WaitFor([&] {
    HWND f = FocusOf(control);
    return f && (f == control || IsChild(control, f));
  }, 30);
  if (!in) {
    auto classOf = [](HWND h) {
      char16_t c[64] = {};
      if (h) GetClassNameW(h, reinterpret_cast<LPWSTR>(c), 64);
      return DialogAnswerer::ToUtf8(c);
    };
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    GetGUIThreadInfo(GetWindowThreadProcessId(control, nullptr), &gui);
    ADD_FAILURE() << "the keyboard focus is not in the " << classOf(control) << " (it is in the "
                  << classOf(gui.hwndFocus) << ", in the active window " << classOf(gui.hwndActive) << ")";
  }
  WaitProgramIdle();
  return in;
}

// The text of a control of the program (an edit box, say).
std::string ControlText(HWND h) {
  char16_t buf[512] = {};
  SendMessageW(h, WM_GETTEXT, 511, reinterpret_cast<LPARAM>(buf));
  return DialogAnswerer::ToUtf8(buf);
}

// The visible child windows of a class (with `hidden`, all of them), top to
// bottom and left to right.
struct ChildSearch {
  const char16_t* Cls;
  bool Hidden;
  std::vector<HWND> Found;
};
BOOL CALLBACK CollectChild(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<ChildSearch*>(lp);
  char16_t c[64] = {};
  GetClassNameW(h, reinterpret_cast<LPWSTR>(c), 64);
  if (std::u16string(c) == s->Cls && (s->Hidden || IsWindowVisible(h))) s->Found.push_back(h);
  return TRUE;
}
std::vector<HWND> ChildrenByPlace(HWND parent, const char16_t* cls, bool hidden = false) {
  ChildSearch s{cls, hidden, {}};
  EnumChildWindows(parent, &CollectChild, reinterpret_cast<LPARAM>(&s));
  std::sort(s.Found.begin(), s.Found.end(), [](HWND a, HWND b) {
    RECT ra, rb;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
  });
  return s.Found;
}

void ExecSql(const std::string& db, const char* sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  sqlite3_busy_timeout(h, 2000);
  EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(h);
}

// Another program holding the database file: an exclusive transaction that
// writes nothing, held until Release.
struct FileHold {
  explicit FileHold(const std::string& db) {
    if (sqlite3_open(db.c_str(), &FDb) == SQLITE_OK)
      Held = sqlite3_exec(FDb, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~FileHold() { Release(); }
  void Release() {
    if (!FDb) return;
    sqlite3_exec(FDb, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(FDb);
    FDb = nullptr;
  }
  bool Held = false;

 private:
  sqlite3* FDb = nullptr;
};

}  // namespace

// Each test runs the program from a program folder of its own, made fresh.
// Windows this test process keeps shown from the other tests it ran before
// (the main window of the window tests stays, off the screen) are hidden
// meanwhile: a shown window of another process takes the activation when a
// window of the program closes, and the program's own window then stays
// behind it.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    EnumWindows(&Program::HideOwn, reinterpret_cast<LPARAM>(&FHidden));
    ASSERT_TRUE(CopyFileTo(std::string(TOVANI_TEST_BINARY_DIR) + "/tovani.exe.so", dir.File("tovani.exe.so")));
  }
  void TearDown() override {
    for (HWND h : FHidden)
      if (IsWindow(h))
        SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  static BOOL CALLBACK HideOwn(HWND h, LPARAM lp) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(h)) {
      reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
      SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    }
    return TRUE;
  }
  std::vector<HWND> FHidden;
  TempDir dir;
  const std::string db = dir.File("data.mdb");
};

TEST_F(Program, StartsLogsInAndChecksPermissions) {
  // First start: a fresh data.mdb; a wrong password is refused and the
  // program ends without a main window.
  {
    ProgramRun run(dir.Path());
    ASSERT_TRUE(run.Started);
    HWND login = run.WaitWindow("用户登录");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(ComboItems(WaitChild(login, "TComboBox")), std::vector<std::string>{"管理员"});
    LogIn(login, "管理员", "0000");
    HWND box = run.WaitWindow("错误", "#32770");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(DialogAnswerer::WindowText(GetDlgItem(box, 0xFFFF)), "登录失败！");
    DialogAnswerer::Press(box, IDOK);
    EXPECT_TRUE(run.WaitExit());
    EXPECT_EQ(run.WaitWindow("Tovani订单管理软件"), nullptr);
  }
  // A user without permissions, added as the users window would.
  ASSERT_NO_FATAL_FAILURE(ExecSql(db, "insert into Users (U_Name, U_Pwd, U_P) values ('张三', '123', '00000000')"));
  // The administrator with the initial password: the main window with the
  // navigation window as its first MDI child.
  {
    ProgramRun run(dir.Path());
    HWND login = run.WaitWindow("用户登录");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(ComboItems(WaitChild(login, "TComboBox")),
              (std::vector<std::string>{"管理员", "张三"}));
    // No click: Enter takes the chosen user, the password is typed, Enter logs in.
    WaitChild(login, "TButton", "退出");
    EXPECT_TRUE(WaitForeground(login));
    TypeKeys(u"\r3627\r");
    HWND main = run.WaitWindow("Tovani订单管理软件");
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(IsZoomed(main));
    HWND client = FindWindowExW(main, nullptr, reinterpret_cast<LPCWSTR>(u"MDIClient"), nullptr);
    ASSERT_NE(client, nullptr);
    HWND first = reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0));
    EXPECT_EQ(DialogAnswerer::WindowText(first), "导航窗口");
    // The status bar shows the user (the text of its first panel).
    HWND status = WaitChild(main, "TStatusBar");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(run.StatusText(status, 0), u"当前用户：管理员");
    WaitProgramIdle();
    WriteWindowPng(main, PngPath("main_window_after_login.png"));
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(run.WaitExit());
  }
  // A user without the permission gets the message with the operation's name.
  {
    LoggedIn app(dir.Path(), "张三", "123");
    ASSERT_NE(app.Main, nullptr);
    ASSERT_TRUE(ClickNav(app.Main, "产品管理"));
    HWND box = app.Run.WaitWindow("错误", "#32770");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(DialogAnswerer::WindowText(GetDlgItem(box, 0xFFFF)), "您没有\"产品管理\"的操作权限.");
    DialogAnswerer::Press(box, IDOK);
    EXPECT_TRUE(app.Quit());
  }
}

// ---------------------------------------------------------------------------
// The business windows, driven by keyboard and mouse input.

TEST_F(Program, CustomersAddedInTheDialogAndExported) {
  // The program's temporary folder, where a shown workbook is saved.
  mkdir(dir.File("temp").c_str(), 0755);
  std::u16string temp = U16(TempDir::WinName(dir.File("temp")));
  // (Set for the program started now, then back to the test's own.)
  auto env = [](const char16_t* name, const char16_t* value) {
    SetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(name), reinterpret_cast<LPCWSTR>(value));
  };
  char16_t oldTemp[MAX_PATH] = {}, oldTmp[MAX_PATH] = {};
  GetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(u"TEMP"), reinterpret_cast<LPWSTR>(oldTemp), MAX_PATH);
  GetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(u"TMP"), reinterpret_cast<LPWSTR>(oldTmp), MAX_PATH);
  env(u"TEMP", temp.c_str());
  env(u"TMP", temp.c_str());
  LoggedIn app(dir.Path());
  env(u"TEMP", *oldTemp ? oldTemp : nullptr);
  env(u"TMP", *oldTmp ? oldTmp : nullptr);
  ASSERT_NE(app.Main, nullptr);
  HWND customers = OpenByNav(app, "客户管理", "TCustomerForm");
  if (!customers) {
    WriteWindowPng(GetDesktopWindow(), PngPath("debug.png"));
    HWND box = app.Run.WaitWindow("", "#32770");
    if (box) ADD_FAILURE() << DialogAnswerer::WindowText(GetDlgItem(box, 0xFFFF));
  }
  ASSERT_NE(customers, nullptr);
  HWND grid = WaitChild(customers, "TDBGridEh");
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(WaitForeground(app.Main));

  // F1 opens the dialog on a new record; Enter moves from field to field.
  // A cancelled dialog leaves no row.
  struct { const char16_t* Typed; bool Save; } customers_typed[] = {
      {u"C001\r上海贸易公司\r张三\r上海市南京路1号\r200001\r021-1234567\r\r13800000000\rzs@example.com\r", true},
      {u"X\r不要的客户\r", false},
      {u"00123\r北京商行\r李四\r", true},
  };
  bool snapped = false;
  for (const auto& c : customers_typed) {
    Click(grid);
    SendKeys({VK_F1});
    HWND edit = WaitActive(app.Run, "客户资料");
    ASSERT_NE(edit, nullptr);
    TypeKeys(c.Typed);
    WaitProgramIdle();
    if (c.Save && !snapped) {
      Snapshot(edit, "customer_dialog.png");
      snapped = true;
    }
    ASSERT_TRUE(ClickToClose(edit, c.Save ? "保存" : "取消"));
  }
  ExpectRows(db, "select C_NO, C_Name, C_Contact, C_Addr, C_Zip, C_Tel, C_Fax, C_Mobile, C_Email from Customers order by C_ID", (std::vector<std::string>{
                "C001|上海贸易公司|张三|上海市南京路1号|200001|021-1234567|NULL|13800000000|zs@example.com",
                "00123|北京商行|李四|NULL|NULL|NULL|NULL|NULL|NULL"}));

  // F3 edits the current customer (the last one added). A save while
  // another program holds the database locked fails with a message and
  // keeps the dialog with what was typed; the next save writes it.
  FileHold hold(db);
  ASSERT_TRUE(hold.Held);
  Click(grid);
  SendKeys({VK_F3});
  HWND edit = WaitActive(app.Run, "客户资料");
  ASSERT_NE(edit, nullptr);
  TypeKeys(u"\r\r\r地址二\r");
  Click(WaitChild(edit, "TButton", "保存"));
  HWND failed = app.Run.WaitWindow("", "#32770");
  ASSERT_NE(failed, nullptr);
  DialogAnswerer::Press(failed, IDOK);
  ASSERT_TRUE(WaitGone(failed));
  hold.Release();
  EXPECT_TRUE(IsWindowVisible(edit));
  ASSERT_TRUE(ClickToClose(edit, "保存"));
  ExpectRows(db, "select C_Addr from Customers where C_NO = '00123'", {"地址二"});

  // "导出": the ninth button of the tool bar (buttons 37 wide with their
  // captions, three separators 8 wide before it).
  ClickToolButton(WaitChild(customers, "TToolBar"), 8, 37, 3);
  // The workbook is saved in the program's folder (not in the temporary
  // one, where nobody finds it) and handed to the desktop; without a
  // spreadsheet program there the program says, in Chinese, where it is.
  HWND told = app.Run.WaitWindow("信息", "#32770");
  ASSERT_NE(told, nullptr) << "no message";
  std::string message = DialogAnswerer::WindowText(GetDlgItem(told, 0xFFFF));
  DialogAnswerer::Press(told, IDOK);
  std::string book;
  for (const std::string& name : dir.List())
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".xlsx") == 0) book = dir.File(name);
  ASSERT_FALSE(book.empty()) << "no workbook written beside the program";
  EXPECT_EQ(message.rfind("本机没有可以打开 Excel 工作簿的程序。", 0), 0u) << message;
  EXPECT_NE(message.find(book.substr(book.rfind('/') + 1)), std::string::npos) << message;
  EXPECT_TRUE(TempDir::Names(dir.File("temp")).empty());
  // Read back by the independent reader after the tests (app_workbook_readback).
  ASSERT_TRUE(CopyFileTo(book, std::string(TOVANI_TEST_BINARY_DIR) + "/out/customers.xlsx"));
  Snapshot(app.Main, "customers_window.png");

  // F4 deletes the current customer after the question.
  Click(grid);
  SendKeys({VK_F4});
  ASSERT_NO_FATAL_FAILURE(Confirm(app.Run, "真的要删除记录吗？"));
  ExpectRows(db, "select count(*) from Customers", {"1"});
}

namespace {

// Sends a message to a window of the program whose lParam points to a T (a
// rectangle asked for, say), and answers the T the window wrote back.
// The system's own messages (below WM_USER, a list box's LB_GETITEMRECT
// say) carry their data between the processes themselves: the answer is
// written to the address given, in this process, so they are given a T of
// this process. (Given an address of the program's memory, Wine wrote the
// answer over whatever this process had there.) The common controls'
// messages (a tree's, a tab control's) pass the address as it is, so for
// them the T is made in the program's memory.
template <class T>
T RemoteCall(HWND h, UINT msg, WPARAM w, const T& in) {
  T out = in;
  if (msg < WM_USER) {
    SendMessageW(h, msg, w, reinterpret_cast<LPARAM>(&out));
    return out;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  void* remote = VirtualAllocEx(process, nullptr, sizeof(T), MEM_COMMIT, PAGE_READWRITE);
  if (!remote) {
    if (process) CloseHandle(process);
    ADD_FAILURE() << "no memory in the program for message " << msg;
    return out;
  }
  WriteProcessMemory(process, remote, &in, sizeof(T), nullptr);
  SendMessageW(h, msg, w, reinterpret_cast<LPARAM>(remote));
  ReadProcessMemory(process, remote, &out, sizeof(T), nullptr);
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return out;
}

// The middle of a tree item on the screen.
POINT TreeItemPoint(HWND tree, HTREEITEM item) {
  WaitProgramIdle();   // the tree laid out as it stays
  RECT r{};
  *reinterpret_cast<HTREEITEM*>(&r) = item;
  r = RemoteCall(tree, TVM_GETITEMRECT, TRUE, r);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(tree, &p);
  return p;
}

// Clicks the middle of a tab of a tab or page control, and waits until its
// page is the current one and shown.
void ClickTab(HWND tabs, int index) {
  SettledRect(tabs);
  RECT r = RemoteCall(tabs, TCM_GETITEMRECT, WPARAM(index), RECT{});
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(tabs, &p);
  ClickAt(p);
  WaitFor([&] { return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == index; }, 30);
  WaitProgramIdle();
}

// The product window's cost page holds the second tool bar of the window
// (buttons 37 wide: "添加" first, "保存" third) and its second grid.
void ClickCostButton(HWND products, int index) {
  std::vector<HWND> bars;
  WaitFor([&] {
    bars = ChildrenByPlace(products, u"TToolBar");
    return bars.size() == 2;
  }, 30);
  if (bars.size() != 2) WriteWindowPng(GetDesktopWindow(), PngPath("cost_page_without_its_tool_bar.png"));
  ASSERT_EQ(bars.size(), 2u);
  ClickIn(bars[1], index * 37 + 18, 18);
}

// Types an amount into the cost of the cost page's first line.
void TypeCost(HWND products, const std::u16string& cost) {
  std::vector<HWND> grids = ChildrenByPlace(products, u"TDBGridEh");
  ASSERT_EQ(grids.size(), 2u);
  ClickIn(grids[1], 12 + 120 + 60, 28);   // the line's cost
  WaitFocusIn(grids[1]);
  TypeKeys(cost);
  WaitProgramIdle();
}

// Types the start of a cost item's name into the item of the cost page's
// first line: the item list completes it.
void TypeCostItem(HWND products, const std::u16string& item) {
  std::vector<HWND> grids = ChildrenByPlace(products, u"TDBGridEh");
  ASSERT_EQ(grids.size(), 2u);
  ClickIn(grids[1], 12 + 60, 28);   // the line's item
  WaitFocusIn(grids[1]);
  TypeKeys(item);
  WaitProgramIdle();
}

// "保存" on the cost page: saved without a message.
void SaveCosts(ProgramRun& run, HWND products) {
  ASSERT_NO_FATAL_FAILURE(ClickCostButton(products, 2));
  ExpectNoBox(run);
}

// A 120 x 80 navy picture (with a yellow square in its middle when asked)
// written as a JPEG file, as the user puts one in the Pictures folder.
void WritePicture(const std::string& file, bool square) {
  TBitmap bmp;
  bmp.SetSize(120, 80);
  bmp.Canvas()->Brush()->SetColor(clNavy);
  bmp.Canvas()->FillRect(TRect(0, 0, 120, 80));
  if (square) {
    bmp.Canvas()->Brush()->SetColor(clYellow);
    bmp.Canvas()->FillRect(TRect(30, 20, 90, 60));
  }
  TJPEGImage jpeg;
  jpeg.Assign(&bmp);
  jpeg.SaveToFile("Z:" + file);
}

HTREEITEM TreeItem(HWND tree, UINT relation, HTREEITEM from = nullptr) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(from)));
}

// Opens a menu of the main window's bar by its Alt key and waits until its
// drop-down is on the screen, so that the keys that follow reach it.
void OpenMenu(HWND main, WORD key) {
  SetForegroundWindow(main);
  WaitForeground(main);
  SendKeys({key}, true);
  WaitFor([] {
    HWND popup = FindWindowW(L"#32768", nullptr);
    return popup && IsWindowVisible(popup);
  }, 30);
  WaitProgramIdle();
}

// Opens an item of the "资料(&D)" menu by keyboard: Alt+D opens the menu on
// its first item, Down moves on (the separator is skipped).
void DataMenuItem(HWND main, int downs) {
  OpenMenu(main, 'D');
  for (int i = 0; i < downs; ++i) SendKeys({VK_DOWN});
  SendKeys({VK_RETURN});
}

// Opens the quotation window ("业务(&B)" → "报价管理", the menu's first item).
HWND OpenQuotations(HWND main) {
  OpenMenu(main, 'B');
  SendKeys({VK_RETURN});
  return WaitChild(main, "TPriceListForm");
}

// Answers the text prompt with a name (typed over the text it offers).
void AnswerPrompt(ProgramRun& run, const char* caption, const std::u16string& name) {
  HWND prompt = WaitActive(run, caption);
  ASSERT_NE(prompt, nullptr);
  TypeKeys(name + u"\r");
  ASSERT_TRUE(WaitGone(prompt));
}

}  // namespace

TEST_F(Program, ProductClassesAddedRenamedMovedAndDeleted) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  DataMenuItem(app.Main, 2);
  HWND dialog = app.Run.WaitWindow("产品分类");
  ASSERT_NE(dialog, nullptr);
  HWND tree = WaitChild(dialog, "TdxDBTreeView");
  ASSERT_NE(tree, nullptr);

  // Each new class goes below the current one; the first is a top class.
  for (const char16_t* name : {u"服装", u"男装", u"女装"}) {
    Click(WaitChild(dialog, "TButton", "添加..."));
    AnswerPrompt(app.Run, "添加分类", name);
  }
  ExpectRows(db, "select CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex from Classes order by CLS_ID", {"1|服装|0|1", "2|男装|1|1", "3|女装|2|1"});

  // "女装" dragged onto "服装" goes under it.
  HTREEITEM top = TreeItem(tree, TVGN_ROOT);
  HTREEITEM men = TreeItem(tree, TVGN_CHILD, top);
  HTREEITEM women = TreeItem(tree, TVGN_CHILD, men);
  ASSERT_TRUE(top && men && women);
  POINT from = TreeItemPoint(tree, women), to = TreeItemPoint(tree, top);
  // As a hand drags: the program takes each move before the next. Until
  // the hand has moved far enough for a drag, the tree holds the mouse and
  // watches it without rest (it is never idle then), and moves within that
  // distance change nothing; the moves after it are waited for.
  MouseTo(from.x, from.y);
  WaitCursorAt(from);
  MouseTo(from.x, from.y, MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(WaitFor([&] { return CaptureOf(tree) == tree; }, 30)) << "the tree did not take the press";
  const int dragX = GetSystemMetrics(SM_CXDRAG), dragY = GetSystemMetrics(SM_CYDRAG);
  bool dragging = false;
  for (int i = 1; i <= 10; ++i) {
    POINT at{from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10};
    MouseTo(at.x, at.y);
    WaitCursorAt(at);
    dragging = dragging || std::abs(at.x - from.x) > dragX || std::abs(at.y - from.y) > dragY;
    if (dragging) WaitProgramIdle();
  }
  MouseTo(to.x, to.y, MOUSEEVENTF_LEFTUP);
  ExpectRows(db, "select CLS_ParentID from Classes where CLS_ID = 3", {"1"});

  // Renaming the current class ("女装", just dragged).
  Click(WaitChild(dialog, "TButton", "修改..."));
  AnswerPrompt(app.Run, "修改分类", u"女士服装");
  ExpectRows(db, "select CLS_Name from Classes where CLS_ID = 3", {"女士服装"});
  Snapshot(dialog, "classes_dialog.png");

  // The Delete key does nothing.
  SendKeys({VK_DELETE});
  app.Run.WaitIdle();
  EXPECT_EQ(app.Run.WindowNow("确认", "#32770"), nullptr);
  // The sub-classes go first; when the top class then cannot be deleted
  // (here a trigger refuses it), nothing is deleted and the error shows.
  ExecSql(db, "create trigger keep_top before delete on Classes when old.CLS_ID = 1 "
              "begin select raise(abort, 'top class kept'); end");
  // The focus leaves the tree first: a click on a node focuses the tree and
  // makes the node current all the same.
  SendKeys({VK_TAB});
  WaitFor([&] { return FocusOf(tree) != tree; }, 30);
  ClickAt(TreeItemPoint(tree, TreeItem(tree, TVGN_ROOT)));
  for (bool refused : {true, false}) {
    Click(WaitChild(dialog, "TButton", "删除"));
    ASSERT_NO_FATAL_FAILURE(Confirm(app.Run, "确定要删除分类吗?"));
    if (refused) {
      HWND error = app.Run.WaitWindow("", "#32770");
      ASSERT_NE(error, nullptr);
      EXPECT_NE(DialogAnswerer::WindowText(GetDlgItem(error, 0xFFFF)).find("top class kept"), std::string::npos);
      DialogAnswerer::Press(error, IDOK);
      ASSERT_TRUE(WaitGone(error));
      ExpectRows(db, "select count(*) from Classes", {"3"});
      EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 3);
      ExecSql(db, "drop trigger keep_top");
    }
  }
  ExpectRows(db, "select count(*) from Classes", {"0"});
  ASSERT_TRUE(ClickToClose(dialog, "关闭"));
}

TEST_F(Program, LookupListsEditedByTab) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  DataMenuItem(app.Main, 3);
  HWND dialog = app.Run.WaitWindow("资料设置");
  ASSERT_NE(dialog, nullptr);
  HWND grid = WaitChild(dialog, "TDBGridEh");
  HWND tabs = WaitChild(dialog, "TTabControl");
  ASSERT_TRUE(grid && tabs);

  // A unit added on the first tab with the buttons and typed in the grid.
  Click(WaitChild(dialog, "TButton", "添加"));
  ClickIn(grid, 40, 28);   // the new row's first cell
  WaitFocusIn(grid);
  TypeKeys(u"件");
  SendKeys({VK_TAB});
  TypeKeys(u"PCS");
  Click(WaitChild(dialog, "TButton", "保存"));
  ExpectRows(db, "select UnitName, UnitEName from B_Units", {"件|PCS"});

  // The settings tab shows the settings (the key column is never shown).
  ClickTab(tabs, 4);
  Snapshot(dialog, "lookup_lists_dialog.png");
  ASSERT_TRUE(CloseAndWait(dialog));
}

// ---------------------------------------------------------------------------
// Sales: orders, a return, a failed save, the statistics and a quotation.

namespace {

// Clicks a tool button that opens a modal window and answers the window
// once it is in the foreground (null, with the failure said, when it did
// not come or stayed behind). A click the program did not take (it was
// still busy with the previous step) is given again; once the window is up,
// the program's other windows take no clicks, so a second click can open
// nothing twice.
HWND OpenByToolButton(ProgramRun& run, HWND bar, int index, int width, int separators, const std::string& caption) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    ClickToolButton(bar, index, width, separators);
    run.WaitIdle();
    if (HWND h = run.WindowNow(caption)) {
      if (WaitForeground(h)) return h;
      ADD_FAILURE() << caption << " is not in the foreground";
      return nullptr;
    }
  }
  ADD_FAILURE() << "no window " << caption;
  return nullptr;
}

// Adds a line in the order editor ("添加明细") and types it.
void AddOrderLine(HWND editor, const std::u16string& keys) {
  Click(WaitChild(editor, "TcxButton", "添加明细"));
  TypeKeys(keys);
  WaitProgramIdle();
}

// Types a new quantity for the order editor's current line into its
// quantity box (FQty: the second of the editor's three text edits by place,
// after the product box and the price).
void ChangeQuantity(HWND editor, const std::u16string& quantity, bool selectAll = false) {
  std::vector<HWND> edits = ChildrenByPlace(editor, u"TcxDBTextEdit", true);
  ASSERT_EQ(edits.size(), 3u);
  Click(edits[1]);
  if (selectAll) {
    // As a user replaces a value: Ctrl+A, wherever the caret is, then the
    // new value.
    SendKeys({VK_END});
    CtrlA();
  } else {
    SendKeys({VK_END, VK_BACK, VK_BACK, VK_BACK, VK_BACK, VK_BACK});
  }
  TypeKeys(quantity + u"\r\r");
  WaitProgramIdle();
}

std::string Today() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
  return buf;
}

}  // namespace

TEST_F(Program, SalesOrdersReturnsStatisticsAndQuotation) {
  for (const char* d : {"mb", "price", "Pictures"}) mkdir(dir.File(d).c_str(), 0755);
  {
    // The quotation template: a title, the header labels, the block of a line.
    auto t = TWorkbook::CreateNew();
    TWorksheet& s = t->Sheet(1);
    s.SetText(1, 1, "报价单");
    s.SetText(4, 1, "编号");
    s.SetText(5, 1, "名称");
    s.SetText(6, 1, "报价");
    t->SaveAs(dir.File("mb/price.xlsx"));
  }
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);

  // A customer, added in the customer window.
  HWND customers = OpenByNav(app, "客户管理", "TCustomerForm");
  ASSERT_NE(customers, nullptr);
  ASSERT_TRUE(WaitForeground(app.Main));
  Click(WaitChild(customers, "TDBGridEh"));
  SendKeys({VK_F1});
  HWND customer = WaitActive(app.Run, "客户资料");
  ASSERT_NE(customer, nullptr);
  TypeKeys(u"C01\r上海贸易公司\r王经理\r");
  ASSERT_TRUE(ClickToClose(customer, "保存"));
  ExpectRows(db, "select C_NO, C_Name from Customers", {"C01|上海贸易公司"});
  ASSERT_TRUE(CloseAndWait(customers));
  // Two products (the product window is not part of the program yet: they
  // are written as it would write them).
  ASSERT_NO_FATAL_FAILURE(ExecSql(db, "insert into Products (P_NO, P_Name, P_Unit, P_Color, P_Size, P_Price, P_GWeight, P_NWeight)"
                                      " values ('P01', '茶杯', '个', '白', '10x10', 12.5, 1.5, 1.2),"
                                      " ('P02', '茶壶', '只', '青', '20x20', 20, 2.5, 2)"));

  // The sales window: "查询" first, so that saved orders are listed.
  HWND sales = OpenByNav(app, "销售管理", "TSaleForm");
  ASSERT_NE(sales, nullptr);
  Click(WaitChild(sales, "TButton", "查询"));
  HWND bar = WaitChild(sales, "TToolBar");

  // A new order: the customer typed into its box, two lines added with the
  // keyboard ("+" in the note posts the line and starts the next), then
  // the second line's quantity changed.
  HWND editor = OpenByToolButton(app.Run, bar, 1, 37, 1, "销售单");   // "添加"
  ASSERT_NE(editor, nullptr);
  TypeKeys(u"C01\r");
  AddOrderLine(editor, u"P01\r\r3\r备注一+");
  TypeKeys(u"P02\r\r2\r\r");
  ASSERT_NO_FATAL_FAILURE(ChangeQuantity(editor, u"5"));
  Snapshot(editor, "sales_order_editor.png");
  ASSERT_TRUE(ClickToClose(editor, "保存"));
  std::string first = Today() + "0001";
  ExpectRows(db, "select O_NO, O_JE, O_IsBack, C_ID from Orders", {first + "|137.5|0|1"});
  ExpectRows(db, "select P_NO, P_Name, OD_Price, OD_Qty, OD_JE, ifnull(OD_Memo, '') from Orders_d order by P_NO",
             {"P01|茶杯|12.5|3.0|37.5|备注一", "P02|茶壶|20|5.0|100|"});

  // A return: the flag ticked, one line.
  editor = OpenByToolButton(app.Run, bar, 1, 37, 1, "销售单");
  ASSERT_NE(editor, nullptr);
  TypeKeys(u"C01\r");
  Click(WaitChild(editor, "TcxDBCheckBox"));
  AddOrderLine(editor, u"P01\r\r1\r\r");
  ASSERT_TRUE(ClickToClose(editor, "保存"));
  ExpectRows(db, "select O_NO, O_JE, O_IsBack from Orders order by O_ID",
             {first + "|137.5|0", Today() + "0002|12.5|1"});

  // A save while another program holds the file: the error is shown,
  // nothing is written, the editor stays open with its lines; once the file
  // is free the same editor saves.
  editor = OpenByToolButton(app.Run, bar, 1, 37, 1, "销售单");
  ASSERT_NE(editor, nullptr);
  TypeKeys(u"C01\r");
  AddOrderLine(editor, u"P02\r\r4\r\r");
  {
    FileHold hold(db);
    ASSERT_TRUE(hold.Held);
    Click(WaitChild(editor, "TButton", "保存"));
    std::string error = AnswerError(app.Run);
    EXPECT_NE(error.find("正被其他用户锁定"), std::string::npos) << error;
  }
  EXPECT_TRUE(IsWindowVisible(editor));
  ExpectRows(db, "select count(*) from Orders", {"2"});
  ExpectRows(db, "select count(*) from Orders_d", {"3"});
  ASSERT_TRUE(ClickToClose(editor, "保存"));
  ExpectRows(db, "select O_NO, O_JE from Orders where O_ID = 3", {Today() + "0003|80"});
  ExpectRows(db, "select count(*) from Orders_d where O_ID = 3", {"1"});
  Snapshot(app.Main, "sales_window.png");

  // The statistics of the period: every order, with their sum.
  HWND statistics = OpenByNav(app, "销售统计", "TSaleStatForm");
  ASSERT_NE(statistics, nullptr);
  Click(WaitChild(statistics, "TButton", "统计"));
  Snapshot(app.Main, "sales_statistics_window.png");

  // A quotation, written to its workbook.
  HWND quotes = OpenQuotations(app.Main);
  ASSERT_NE(quotes, nullptr);
  HWND qbar = WaitChild(quotes, "TToolBar");
  Snapshot(app.Main, "quotation_window_empty.png");
  ClickToolButton(qbar, 1, 55, 1);   // "添加"
  HWND qedit = WaitActive(app.Run, "报价单");
  ASSERT_NE(qedit, nullptr);
  TypeKeys(u"C01");
  Click(WaitChild(qedit, "TButton", "添加明细"));
  {
    // The product box: the lower of the two lookup boxes.
    HWND boxes[2] = {};
    int n = 0;
    for (HWND h = nullptr; n < 2 && (h = FindWindowExW(qedit, h, reinterpret_cast<LPCWSTR>(u"TcxDBLookupComboBox"), nullptr));)
      boxes[n++] = h;
    ASSERT_EQ(n, 2);
    RECT a, b;
    GetWindowRect(boxes[0], &a);
    GetWindowRect(boxes[1], &b);
    Click(a.top > b.top ? boxes[0] : boxes[1]);
  }
  TypeKeys(u"P01\r\r+");
  TypeKeys(u"P02\r\r");
  WaitProgramIdle();
  Snapshot(qedit, "quotation_editor.png");
  ASSERT_TRUE(ClickToClose(qedit, "保存"));
  std::string quote = Today() + "0001";
  ExpectRows(db, "select PL_NO, C_ID from PriceList", {quote + "|1"});
  ExpectRows(db, "select group_concat(PLD_Price, ' ') from (select PLD_Price from PriceList_d order by PLD_ID)",
             {"12.5 20"});
  ClickToolButton(qbar, 4, 55, 2);   // "导出" ("发送邮件" before it is hidden)
  // Saved under price\, then handed to the desktop; without a spreadsheet
  // program there the program says so.
  std::string book = dir.File("price/" + quote + ".xlsx");
  struct stat st;
  WaitFor([&] { return stat(book.c_str(), &st) == 0; }, 60);
  app.Run.WaitIdle();
  if (HWND box = app.Run.WindowNow("错误", "#32770")) DialogAnswerer::Press(box, IDOK);
  ASSERT_EQ(stat(book.c_str(), &st), 0) << "no workbook written";
  // Read back by the independent reader after the tests (app_quotation_readback).
  ASSERT_TRUE(CopyFileTo(book, std::string(TOVANI_TEST_BINARY_DIR) + "/out/quotation_program.xlsx"));
  Snapshot(app.Main, "quotation_window.png");
}


TEST_F(Program, ProductsListedByClassAndAddedInTheDialog) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  // Class 15 below class 1, class 5 beside it; two colours to choose from.
  ExecSql(db, "insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '服装', 0), (5, '鞋类', 0), (15, '男装', 1);"
              "insert into Products (CLS_ID, P_NO, P_Name) values (1, 'A1', '服装样品'), (15, 'A15', '男装样品'), (5, 'A5', '鞋样品');"
              "insert into B_Units (UnitName, UnitEName) values ('件', 'PCS');"
              "insert into B_Colors (ColorName, ColorEName) values ('红', 'Red'), ('蓝', 'Blue');"
              "insert into CostItems (COS_Item) values ('材料');");
  // The picture of the product added below.
  mkdir(dir.File("Pictures").c_str(), 0755);
  WritePicture(dir.File("Pictures/B1.jpg"), true);
  ASSERT_EQ(access(dir.File("Pictures/B1.jpg").c_str(), R_OK), 0);
  HWND products = OpenByNav(app, "产品管理", "TProductForm");
  ASSERT_NE(products, nullptr);
  HWND grid = WaitChild(products, "TDBGridEh");
  ASSERT_TRUE(grid && WaitForeground(app.Main));
  WaitProgramIdle();

  // The first class (服装) with its sub-classes: A1 and A15, not A5.
  std::vector<HWND> edits = ChildrenByPlace(products, u"TDBEdit");
  ASSERT_FALSE(edits.empty());
  HWND number = edits.front();
  ClickIn(grid, 60, 48);   // the first record, below the titles and the filter row
  WaitFocusIn(grid);
  std::vector<std::string> listed;
  for (int i = 0; i < 4; ++i) {
    std::string no = ControlText(number);
    if (!listed.empty() && listed.back() == no) break;
    listed.push_back(no);
    SendKeys({VK_DOWN});
    WaitProgramIdle();
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"A1", "A15"}));

  // F1: a new product of the current class in the dialog; Enter moves on.
  SendKeys({VK_F1});
  HWND edit = WaitActive(app.Run, "产品资料");
  ASSERT_NE(edit, nullptr);
  std::vector<HWND> combos = ChildrenByPlace(edit, u"TDBComboBox");
  ASSERT_EQ(combos.size(), 2u);
  EXPECT_EQ(ComboItems(combos[1]), (std::vector<std::string>{"红", "蓝"}));
  Click(ChildrenByPlace(edit, u"TDBEdit").front());
  TypeKeys(u"B1\r新产品\r件\r690001\r蓝\r");
  WaitProgramIdle();
  Snapshot(edit, "product_dialog.png");
  ASSERT_TRUE(ClickToClose(edit, "保存"));
  ExpectRows(db, "select CLS_ID, P_NO, P_Name, P_Unit, P_BarCode, P_Color, P_Enabled, date(P_CreateDate) = date('now', 'localtime') "
                 "from Products where P_NO = 'B1'", {"1|B1|新产品|件|690001|蓝|0|1"});

  // Its picture on the picture page.
  HWND pages = WaitChild(products, "TPageControl");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(ControlText(number), "B1");
  // (Restored to a size that fits the part of the screen the test draws.)
  ShowWindow(products, SW_RESTORE);
  SetWindowPos(products, nullptr, 0, 0, 780, 500, SWP_NOZORDER);
  SettledRect(products);
  Snapshot(products, "products_window_data.png");
  ClickTab(pages, 1);
  Snapshot(products, "products_window.png");

  // A cost line on the cost page: the product's cost follows it.
  ClickTab(pages, 2);
  ASSERT_NO_FATAL_FAILURE(ClickCostButton(products, 0));   // "添加"
  WaitProgramIdle();
  ASSERT_NO_FATAL_FAILURE(TypeCostItem(products, u"材"));
  ASSERT_NO_FATAL_FAILURE(TypeCost(products, u"8.5"));
  Snapshot(products, "products_costs.png");
  ASSERT_NO_FATAL_FAILURE(SaveCosts(app.Run, products));
  ExpectRows(db, "select c.PC_Cost, p.P_Cost from ProductCosts c join Products p on p.P_ID = c.P_ID where p.P_NO = 'B1'",
             {"8.5|8.5"});
}

TEST_F(Program, UserGivenTwoPermissionsHasExactlyThoseCommands) {
  {
    LoggedIn app(dir.Path());
    ASSERT_NE(app.Main, nullptr);
    ASSERT_TRUE(ClickNav(app.Main, "用户管理"));
    HWND dialog = WaitActive(app.Run, "用户管理");
    ASSERT_NE(dialog, nullptr);
    HWND grid = WaitChild(dialog, "TDBGridEh");
    HWND bar = WaitChild(dialog, "TToolBar");
    HWND list = WaitChild(dialog, "TcxDBCheckListBox");
    ASSERT_TRUE(grid && bar && list);
    HWND inner = GetWindow(list, GW_CHILD);
    ASSERT_NE(inner, nullptr);
    // Tool bar buttons are 37 wide, separators 8: "添加" is the sixth
    // button after two separators, "保存" the ninth after three.
    auto toolButton = [&](int buttons, int separators) {
      ClickToolButton(bar, buttons, 37, separators);
      WaitProgramIdle();
    };
    toolButton(5, 2);
    ClickIn(grid, 60, 28);   // the new row's name
    WaitFocusIn(grid);
    TypeKeys(u"李四");
    SendKeys({VK_TAB});
    TypeKeys(u"1");
    WaitProgramIdle();
    // The first two operations ticked from the keyboard: Space ticks the
    // selected item, Down selects the next.
    RECT r{};
    r = RemoteCall(inner, LB_GETITEMRECT, 0, r);
    ASSERT_GT(r.bottom, r.top) << "the first operation's place in the list";
    POINT p{r.left + 40, (r.top + r.bottom) / 2};
    ClientToScreen(inner, &p);
    ClickAt(p);
    WaitFocusIn(list);
    SendKeys({VK_SPACE});
    SendKeys({VK_DOWN});
    SendKeys({VK_SPACE});
    WaitProgramIdle();
    Snapshot(dialog, "users_dialog.png");
    toolButton(8, 3);
    std::vector<std::string> ops = QueryRows(db, "select count(*) from OP");
    ASSERT_EQ(ops.size(), 1u);
    ExpectRows(db, "select U_Name, U_Pwd, U_P from Users where U_Name <> '管理员'",
               {"李四|1|11" + std::string(size_t(std::stoi(ops[0]) - 2), '0')});
    toolButton(0, 0);   // "关闭"
    ASSERT_TRUE(WaitGone(dialog));
  }
  // 李四 may open the first two operations' windows and no other.
  std::vector<std::string> allowed = QueryRows(db, "select OP_Name from OP where OP_ID <= 2 order by OP_ID");
  LoggedIn app(dir.Path(), "李四", "1");
  ASSERT_NE(app.Main, nullptr);
  for (const char* op : {"产品管理", "客户管理", "销售管理", "销售统计", "用户管理"}) {
    bool may = std::find(allowed.begin(), allowed.end(), std::string(op)) != allowed.end();
    ASSERT_TRUE(ClickNav(app.Main, op));
    app.Run.WaitIdle();
    HWND box = may ? app.Run.WindowNow("", "#32770") : app.Run.WaitWindow("", "#32770");
    if (may) {
      EXPECT_EQ(box, nullptr) << op;
      if (box) DialogAnswerer::Press(box, IDOK);
    } else {
      ASSERT_NE(box, nullptr) << op;
      EXPECT_EQ(DialogAnswerer::WindowText(GetDlgItem(box, 0xFFFF)), std::string("您没有\"") + op + "\"的操作权限.");
      DialogAnswerer::Press(box, IDOK);
      ASSERT_TRUE(WaitGone(box));
    }
  }
}

// ---------------------------------------------------------------------------
// Reports: the sales order and the product sheet previewed from their
// windows' print commands and printed from the preview to the test set-up's
// PDF queue.

namespace {

// The report's preview window, once its page is built and drawn.
HWND WaitPreview(ProgramRun& run) {
  HWND preview = run.WaitWindow("", "TfrxPreviewForm");
  if (preview) {
    run.WaitIdle();
  } else {
    WriteWindowPng(GetDesktopWindow(), PngPath("report_preview_missing.png"));
    if (HWND box = run.WindowNow("", "#32770")) ADD_FAILURE() << DialogAnswerer::WindowText(GetDlgItem(box, 0xFFFF));
  }
  return preview;
}

std::set<std::string> PrintedFiles() {
  std::set<std::string> files;
  if (DIR* d = opendir(printed_pdf::Folder().c_str())) {
    while (dirent* e = readdir(d)) files.insert(e->d_name);
    closedir(d);
  }
  return files;
}

// Prints from the preview as the user does (Ctrl+P; the print dialog is
// answered with Enter: OK on the default printer) and answers
// the text of the PDF the queue writes for it: the first new file holding
// Marker, whose first page is kept as PngName. Empty when none came within
// three minutes of the work clock (the queue prints the jobs of every test
// run on the machine one after another).
std::string PrintFromPreview(ProgramRun& run, HWND preview, const std::string& marker, const std::string& pngName) {
  std::set<std::string> before = PrintedFiles();
  INPUT keys[4] = {};
  for (INPUT& i : keys) i.type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[3].ki.wVk = VK_CONTROL;
  keys[1].ki.wVk = keys[2].ki.wVk = 'P';
  keys[2].ki.dwFlags = keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
  // The preview takes Ctrl+P only once its pages are built; on a loaded
  // machine the build may still be under way when the window first looks
  // idle (it waits for the database, not the processor). While no print
  // dialog came, the keys are pressed again: a press the preview refused
  // did nothing, and one that is only late finds the dialog in front.
  HWND dialog = nullptr;
  for (int attempt = 0; attempt < 12 && !dialog && !run.Exited(); ++attempt) {
    SetForegroundWindow(preview);
    WaitForeground(preview);
    run.WaitIdle();
    SendInput(4, keys, sizeof(INPUT));
    run.WaitIdle();
    dialog = run.WindowNow("", "TfrxPrintDialog");
  }
  if (dialog) {
    WaitForeground(dialog);
    // Enter is pressed again while the dialog stays (a press made before
    // its OK button had the focus is lost).
    for (int attempt = 0; attempt < 10 && IsWindow(dialog) && IsWindowVisible(dialog); ++attempt) {
      SendKeys({VK_RETURN});
      WaitGone(dialog);
    }
  }
  // (The queue's scheduler and its filters do the work waited for here.)
  std::string printed;
  TWorkClock clock;
  WatchTheProgram(clock);
  clock.WatchNamed("cupsd");
  WaitWorking(clock, 180, [&] {
    for (const std::string& name : PrintedFiles()) {
      if (before.count(name) || name.size() < 4 || name.compare(name.size() - 4, 4, ".pdf") != 0) continue;
      std::string pdf = printed_pdf::Folder() + "/" + name;
      int rc = 1;
      printed_pdf::Run("pdfinfo " + printed_pdf::Quote(pdf) + " 2>/dev/null", &rc);
      if (rc != 0) continue;   // still being written
      std::string text = PrintedText(pdf);
      if (text.find(marker) == std::string::npos) {
        before.insert(name);   // another run's job
        continue;
      }
      printed_pdf::RenderPng(pdf, PngPath(pngName));
      printed_pdf::Remove(pdf);
      printed = text;
      return true;
    }
    return false;
  }, [] { Sleep(100); });
  return printed;
}

// Money as the reports print it, "￥" and two decimals with thousands
// separators, as it reads in the normalised PDF text (where "￥" is "¥").
std::string Money(const std::string& value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", std::stod(value));
  std::string digits = buf, out;
  size_t dot = digits.find('.');
  for (size_t i = 0; i < dot; ++i) {
    if (i > 0 && (dot - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return "¥" + out + digits.substr(dot);
}

}  // namespace

TEST_F(Program, ReportsPreviewedAndPrintedFromTheirWindows) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  // A company name of this run, two customers, three products in two
  // classes and one order of two lines (as the windows would write them).
  std::string company = "测试贸易" + std::to_string(GetCurrentProcessId()) + "有限公司";
  ExecSql(db, ("update 参数 set 设置 = '" + company + "' where 参数 = '企业名称';"
               "insert into Customers (C_NO, C_Name, C_Addr, C_Tel, C_Fax) values "
               "('C01', '上海贸易公司', '上海市南京路1号', '021-1234567', '021-7654321'), ('C02', '北京商行', null, null, null);"
               "insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '茶具', 0), (2, '家具', 0);"
               "insert into Products (CLS_ID, P_NO, P_Name, P_EName, P_Unit, P_EUnit, P_Color, P_EColor, P_Price) values "
               "(1, 'P01', '茶杯', 'Cup', '个', 'PCS', '白', 'White', 12.5),"
               "(1, 'P02', '茶壶', 'Teapot" + std::to_string(GetCurrentProcessId()) + "', '只', 'PCS', '青', 'Green', 1234.5),"
               "(2, 'F01', '茶几', 'Table', '张', 'PCS', '黑', 'Black', 800);"
               "insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE) values "
               "(1, '" + Today() + "0001', date('now', 'localtime') || ' 00:00:00', 1, 1, 0, 1, 1272);"
               "insert into Orders_d (O_ID, P_ID, P_NO, P_Name, P_Unit, OD_Price, OD_Qty, OD_JE, OD_Memo) values "
               "(1, 1, 'P01', '茶杯', '个', 12.5, 3, 37.5, '加急'), (1, 2, 'P02', '茶壶', '只', 1234.5, 1, 1234.5, null);")
                  .c_str());

  // The sales window: "查询", then "打印" previews the current order.
  HWND sales = OpenByNav(app, "销售管理", "TSaleForm");
  ASSERT_NE(sales, nullptr);
  ASSERT_TRUE(WaitForeground(app.Main));
  Click(WaitChild(sales, "TButton", "查询"));
  WaitProgramIdle();
  ClickToolButton(WaitChild(sales, "TToolBar"), 4, 37, 2);   // "打印"
  HWND preview = WaitPreview(app.Run);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(DialogAnswerer::WindowText(preview), "销售单");
  Snapshot(preview, "sales_order_preview.png");
  // Printed from the preview: the same figures as the database holds.
  std::string printed = PrintFromPreview(app.Run, preview, company, "sales_order_printed");
  ASSERT_FALSE(printed.empty()) << "no sales order printed";
  std::vector<std::string> head = QueryRows(db, "select o.O_NO, c.C_Name, c.C_Addr, c.C_Tel, c.C_Fax, o.O_JE "
                                           "from Orders o join Customers c on c.C_ID = o.C_ID");
  ASSERT_EQ(head.size(), 1u);
  std::vector<std::string> expected;
  for (size_t from = 0, bar; from <= head[0].size(); from = bar + 1) {
    bar = head[0].find('|', from);
    if (bar == std::string::npos) bar = head[0].size();
    expected.push_back(head[0].substr(from, bar - from));
  }
  expected.back() = Money(expected.back());   // the total of the lines
  for (const std::string& line : QueryRows(db, "select P_NO || '|' || P_Name || '|' || P_Unit, OD_Price, OD_Qty, OD_JE "
                                          "from Orders_d order by OD_ID")) {
    size_t a = line.find('|', line.find('|', line.find('|') + 1) + 1);
    size_t b = line.find('|', a + 1), c = line.find('|', b + 1);
    for (size_t from = 0, bar; from < a; from = bar + 1) {
      bar = std::min(line.find('|', from), a);
      expected.push_back(line.substr(from, bar - from));
    }
    expected.push_back(Money(line.substr(a + 1, b - a - 1)));
    expected.push_back(std::to_string(int(std::stod(line.substr(b + 1, c - b - 1)))));
    expected.push_back(Money(line.substr(c + 1)));
  }
  for (const std::string& want : expected) EXPECT_NE(printed.find(want), std::string::npos) << want << "\n" << printed;
  CloseAndWait(preview);
  ASSERT_TRUE(CloseAndWait(sales));

  // The product window lists the first class: its "打印" previews that list.
  HWND products = OpenByNav(app, "产品管理", "TProductForm");
  ASSERT_NE(products, nullptr);
  ASSERT_TRUE(WaitForeground(app.Main));
  // (The buttons are as wide as the widest caption, "查看子类".)
  ClickToolButton(WaitChild(products, "TToolBar"), 10, 56, 4);   // "打印"
  preview = WaitPreview(app.Run);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(DialogAnswerer::WindowText(preview), "产品清单");
  Snapshot(preview, "product_list_preview.png");
  printed = PrintFromPreview(app.Run, preview, "Teapot" + std::to_string(GetCurrentProcessId()), "product_list_printed");
  ASSERT_FALSE(printed.empty()) << "no product list printed";
  for (const std::string& product : QueryRows(db, "select P_NO, P_Name, P_EName, P_Color, P_EColor, P_Unit, P_EUnit, P_Price "
                                             "from Products where CLS_ID = 1")) {
    size_t from = 0;
    for (int column = 0; column < 8; ++column) {
      size_t bar = std::min(product.find('|', from), product.size());
      std::string value = product.substr(from, bar - from);
      if (column == 7) value = Money(value);
      EXPECT_NE(printed.find(value), std::string::npos) << value << "\n" << printed;
      from = bar + 1;
    }
  }
  EXPECT_EQ(printed.find("F01"), std::string::npos);
  CloseAndWait(preview);
}

// ---------------------------------------------------------------------------
// Records other records refer to, duplicate codes and empty rows: refused
// with a message, nothing lost and nothing hidden.

TEST_F(Program, ReferencedRecordsDuplicateCodesAndEmptyRowsAreRefused) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  ExecSql(db, "insert into Customers (C_ID, C_NO, C_Name) values (1, 'C01', '上海贸易公司'), (2, 'C02', '北京商行');"
              "insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE) values "
              "(1, '202401010001', '2024-01-01 00:00:00', 1, 1, 0, 1, 10);"
              "insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '服装', 0), (2, '男装', 1);"
              "insert into Products (CLS_ID, P_NO, P_Name) values (2, 'A1', '衬衫');");

  // A customer with an order is not deleted: the message names the order.
  HWND customers = OpenByNav(app, "客户管理", "TCustomerForm");
  ASSERT_NE(customers, nullptr);
  HWND grid = WaitChild(customers, "TDBGridEh");
  ASSERT_TRUE(grid && WaitForeground(app.Main));
  Click(grid);
  SendKeys({VK_F4});
  EXPECT_EQ(AnswerError(app.Run), "客户\"上海贸易公司\"还有 1 张销售单，不能删除。");
  ExpectRows(db, "select count(*) from Customers", {"2"});
  // A new customer with a number another has is refused on save; the
  // dialog stays with what was typed.
  Click(grid);
  SendKeys({VK_F1});
  HWND edit = WaitActive(app.Run, "客户资料");
  ASSERT_NE(edit, nullptr);
  TypeKeys(u"c02\r重复的客户\r");
  Click(WaitChild(edit, "TButton", "保存"));
  EXPECT_EQ(AnswerError(app.Run), "编号\"C02\"已被客户\"北京商行\"使用，请换一个编号。");
  EXPECT_TRUE(IsWindowVisible(edit));
  ASSERT_TRUE(ClickToClose(edit, "取消"));
  ExpectRows(db, "select group_concat(C_NO) from Customers", {"C01,C02"});
  ASSERT_TRUE(CloseAndWait(customers));

  // A class whose sub-class has a product is not deleted.
  DataMenuItem(app.Main, 2);
  HWND classes = app.Run.WaitWindow("产品分类");
  ASSERT_NE(classes, nullptr);
  HWND tree = WaitChild(classes, "TdxDBTreeView");
  ASSERT_NE(tree, nullptr);
  ClickAt(TreeItemPoint(tree, TreeItem(tree, TVGN_ROOT)));
  WaitFor([&] { return TreeItem(tree, TVGN_CARET) == TreeItem(tree, TVGN_ROOT); }, 30);
  Click(WaitChild(classes, "TButton", "删除"));
  EXPECT_EQ(AnswerError(app.Run), "分类\"服装\"及其子分类下还有 1 个产品，不能删除。");
  ExpectRows(db, "select count(*) from Classes", {"2"});
  ASSERT_TRUE(ClickToClose(classes, "关闭"));

  // 资料设置: "添加" puts the cursor in the new row, so typing goes there;
  // a row added and left empty is not stored.
  DataMenuItem(app.Main, 3);
  HWND lists = WaitActive(app.Run, "资料设置");
  ASSERT_NE(lists, nullptr);
  Click(WaitChild(lists, "TButton", "添加"));
  WaitFocusIn(WaitChild(lists, "TDBGridEh"));
  TypeKeys(u"件");
  SendKeys({VK_TAB});
  TypeKeys(u"PCS");
  Click(WaitChild(lists, "TButton", "保存"));
  ExpectRows(db, "select UnitName, UnitEName from B_Units", {"件|PCS"});
  Click(WaitChild(lists, "TButton", "添加"));
  Click(WaitChild(lists, "TButton", "保存"));
  app.Run.WaitIdle();
  EXPECT_EQ(app.Run.WindowNow("", "#32770"), nullptr);
  ExpectRows(db, "select count(*) from B_Units", {"1"});
  ASSERT_TRUE(CloseAndWait(lists));
}

// A product on an order's or a quotation's lines is kept: the quotation
// window lists lines joined with their products, and the dialogs show a
// line's product through its id. A product nothing uses is deleted.
TEST_F(Program, ProductsOnOrderOrQuotationLinesAreNotDeleted) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  ExecSql(db, "insert into Customers (C_ID, C_NO, C_Name) values (1, 'C01', '上海贸易公司');"
              "insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '茶具', 0);"
              "insert into Products (P_ID, CLS_ID, P_NO, P_Name) values "
              "(1, 1, 'A1', '茶杯'), (2, 1, 'A2', '茶壶'), (3, 1, 'A3', '茶盘'), (4, 1, 'A4', '茶匙');"
              "insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE) values "
              "(1, '202401010001', '2024-01-01 00:00:00', 1, 1, 0, 1, 30),"
              "(2, '202401010002', '2024-01-01 00:00:00', 1, 1, 1, 1, 10);"
              "insert into Orders_d (O_ID, P_ID, OD_Price, OD_Qty, OD_JE, P_NO, P_Name) values "
              "(1, 1, 10, 2, 20, 'A1', '茶杯'), (1, 2, 10, 1, 10, 'A2', '茶壶'), (2, 1, 10, 1, 10, 'A1', '茶杯');"
              "insert into PriceList (PL_ID, PL_NO, PL_Date, C_ID) values (1, 'Q0001', '2024-03-01 00:00:00', 1);"
              "insert into PriceList_d (PL_ID, P_ID, PLD_Price) values (1, 2, 12.5), (1, 3, 8);");
  HWND products = OpenByNav(app, "产品管理", "TProductForm");
  ASSERT_NE(products, nullptr);
  HWND grid = WaitChild(products, "TDBGridEh");
  ASSERT_TRUE(grid && WaitForeground(app.Main));
  ClickIn(grid, 60, 48);   // the first product
  WaitFocusIn(grid);

  // F4 on each product in turn, from the first row down.
  const char* const refused[] = {
      "产品\"茶杯\"还有 2 张销售单，不能删除。",   // an order and a return
      "产品\"茶壶\"还有 1 张销售单和 1 张报价单，不能删除。",
      "产品\"茶盘\"还有 1 张报价单，不能删除。",
  };
  for (const char* message : refused) {
    SendKeys({VK_F4});
    EXPECT_EQ(AnswerError(app.Run), message);
    SendKeys({VK_DOWN});
    WaitProgramIdle();
  }
  ExpectRows(db, "select count(*) from Products", {"4"});
  // The last one no line uses: deleted after the question.
  SendKeys({VK_F4});
  ASSERT_NO_FATAL_FAILURE(Confirm(app.Run, "真的要删除记录吗？"));
  ExpectRows(db, "select group_concat(P_NO) from Products", {"A1,A2,A3"});
  ExpectRows(db, "select count(*) from Orders_d", {"3"});
  ExpectRows(db, "select count(*) from PriceList_d", {"2"});
}

// A product's number names its picture file: a second product with the
// number is refused. A cost line saved without an amount can be edited
// afterwards (the line holds what the database stored), and a damaged
// picture file clears the picture and says so on the page.
TEST_F(Program, ProductCodesCostLinesAndDamagedPictures) {
  mkdir(dir.File("Pictures").c_str(), 0755);
  WritePicture(dir.File("Pictures/A1.jpg"), false);
  {
    std::ofstream bad(dir.File("Pictures/A2.jpg"), std::ios::binary);
    bad << "\xFF\xD8\xFF\xE0 not a picture";
  }
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  ExecSql(db, "insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '服装', 0);"
              "insert into Products (P_ID, CLS_ID, P_NO, P_Name) values (1, 1, 'A1', '衬衫'), (2, 1, 'A2', '外套');"
              "insert into CostItems (COS_Item) values ('材料');");
  HWND products = OpenByNav(app, "产品管理", "TProductForm");
  ASSERT_NE(products, nullptr);
  HWND grid = WaitChild(products, "TDBGridEh");
  ASSERT_TRUE(grid && WaitForeground(app.Main));
  WaitProgramIdle();
  ShowWindow(products, SW_RESTORE);
  SetWindowPos(products, nullptr, 0, 0, 780, 560, SWP_NOZORDER);
  SettledRect(products);

  // The picture page of A1, then of A2 (whose file is damaged).
  HWND pages = WaitChild(products, "TPageControl");
  ASSERT_NE(pages, nullptr);
  ClickIn(grid, 60, 48);   // the first product
  WaitFocusIn(grid);
  ClickTab(pages, 1);
  HWND image = WaitChild(products, "TcxImage");
  ASSERT_NE(image, nullptr);
  ClickIn(grid, 60, 48);
  SendKeys({VK_DOWN});
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(image); }, 30))
      << "the picture of the previous product stays";
  // The message is on the page: red text at its top left.
  RECT pr;
  GetWindowRect(pages, &pr);
  Snapshot(products, "products_damaged_picture.png");
  int red = 0;
  WaitFor([&] {
    HDC screen = GetDC(nullptr);
    red = 0;
    for (int y = pr.top + 30; y < pr.top + 60; ++y)
      for (int x = pr.left + 8; x < pr.left + 300; ++x) {
        COLORREF c = GetPixel(screen, x, y);
        if (GetRValue(c) > 160 && GetGValue(c) < 90 && GetBValue(c) < 90) ++red;
      }
    ReleaseDC(nullptr, screen);
    return red > 20;
  }, 30);
  EXPECT_GT(red, 20) << "no error text on the picture page";

  // F1 with the number of another product: refused, the editor stays.
  Click(grid);
  SendKeys({VK_F1});
  HWND edit = WaitActive(app.Run, "产品资料");
  ASSERT_NE(edit, nullptr);
  Click(ChildrenByPlace(edit, u"TDBEdit").front());
  TypeKeys(u"a1\r新产品\r");
  Click(WaitChild(edit, "TButton", "保存"));
  EXPECT_EQ(AnswerError(app.Run), "编号\"A1\"已被产品\"衬衫\"使用，请换一个编号。");
  EXPECT_TRUE(IsWindowVisible(edit));
  ASSERT_TRUE(ClickToClose(edit, "取消"));
  ExpectRows(db, "select count(*) from Products", {"2"});

  // A cost line saved without an amount (its item typed), then given one.
  ClickTab(pages, 2);
  ASSERT_NO_FATAL_FAILURE(ClickCostButton(products, 0));   // "添加"
  WaitProgramIdle();
  ASSERT_NO_FATAL_FAILURE(TypeCostItem(products, u"材"));
  ASSERT_NO_FATAL_FAILURE(SaveCosts(app.Run, products));
  ExpectRows(db, "select PC_Cost from ProductCosts where P_ID = 2", {"0"});
  ASSERT_NO_FATAL_FAILURE(TypeCost(products, u"8.5"));
  ASSERT_NO_FATAL_FAILURE(SaveCosts(app.Run, products));
  ExpectRows(db, "select c.PC_Cost, p.P_Cost from ProductCosts c join Products p on p.P_ID = c.P_ID", {"8.5|8.5"});
}

// With 产品管理 open, a class added in 产品分类 and a unit and a cost item
// added in 资料设置 show in it once the dialog is closed: the class tree
// and the product list follow, the unit is in the unit box, and a cost line
// takes the new item.
TEST_F(Program, ListsEditedWhileTheProductWindowIsOpenShowInIt) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  ExecSql(db, "insert into Products (P_ID, CLS_ID, P_NO, P_Name) values (1, 1, 'A1', '衬衫')");
  HWND products = OpenByNav(app, "产品管理", "TProductForm");
  ASSERT_NE(products, nullptr);
  HWND tree = WaitChild(products, "TdxDBTreeView");
  HWND grid = WaitChild(products, "TDBGridEh");
  ASSERT_TRUE(tree && grid && WaitForeground(app.Main));
  WaitProgramIdle();
  ASSERT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);

  // 产品分类: the first class (it takes the id 1 of the product's class).
  DataMenuItem(app.Main, 2);
  HWND classes = WaitActive(app.Run, "产品分类");
  ASSERT_NE(classes, nullptr);
  Click(WaitChild(classes, "TButton", "添加..."));
  AnswerPrompt(app.Run, "添加分类", u"服装");
  ASSERT_TRUE(ClickToClose(classes, "关闭"));
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(tree, TVM_GETCOUNT, 0, 0) == 1; }, 30))
      << "the class tree shows " << SendMessageW(tree, TVM_GETCOUNT, 0, 0) << " classes";
  // The list follows the class now current: A1 is its product.
  std::vector<HWND> edits = ChildrenByPlace(products, u"TDBEdit");
  ASSERT_FALSE(edits.empty());
  EXPECT_TRUE(WaitFor([&] { return ControlText(edits.front()) == "A1"; }, 30))
      << "the current product is '" << ControlText(edits.front()) << "'";

  // 资料设置: a unit on the first tab, a cost item on the third.
  DataMenuItem(app.Main, 3);
  HWND settings = WaitActive(app.Run, "资料设置");
  ASSERT_NE(settings, nullptr);
  HWND lists = WaitChild(settings, "TDBGridEh");
  HWND tabs = WaitChild(settings, "TTabControl");
  ASSERT_TRUE(lists && tabs);
  for (auto [tab, typed] : {std::pair{0, u"件"}, std::pair{2, u"人工费"}}) {
    if (tab) ClickTab(tabs, tab);
    Click(WaitChild(settings, "TButton", "添加"));
    ClickIn(lists, 40, 28);   // the new row's first cell
    WaitFocusIn(lists);
    TypeKeys(typed);
    Click(WaitChild(settings, "TButton", "保存"));
  }
  ExpectRows(db, "select (select group_concat(UnitName) from B_Units) || '|' || "
                 "(select group_concat(COS_ID || ' ' || COS_Item) from CostItems)", {"件|1 人工费"});
  ASSERT_TRUE(CloseAndWait(settings));
  ASSERT_TRUE(WaitForeground(app.Main));
  WaitProgramIdle();
  std::vector<HWND> boxes = ChildrenByPlace(products, u"TDBComboBox", true);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(ComboItems(boxes.front()), std::vector<std::string>{"件"});

  // A cost line of A1 with the new item.
  HWND pages = WaitChild(products, "TPageControl");
  ASSERT_NE(pages, nullptr);
  ClickIn(grid, 60, 48);   // A1
  WaitFocusIn(grid);
  ClickTab(pages, 2);
  ASSERT_NO_FATAL_FAILURE(ClickCostButton(products, 0));   // "添加"
  WaitProgramIdle();
  ASSERT_NO_FATAL_FAILURE(TypeCostItem(products, u"人"));
  ASSERT_NO_FATAL_FAILURE(TypeCost(products, u"3"));
  ASSERT_NO_FATAL_FAILURE(SaveCosts(app.Run, products));
  ExpectRows(db, "select c.COS_ID, c.PC_Cost, p.P_Cost from ProductCosts c join Products p on p.P_ID = c.P_ID",
             {"1|3|3"});
}

// A fresh program folder has no quotation template: the export makes the
// program's own and writes the quotation on it; a template the user puts
// there instead is kept and used.
TEST_F(Program, QuotationTemplateMadeWhenMissingAndTheUsersKept) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  ExecSql(db, "insert into Customers (C_ID, C_NO, C_Name) values (1, 'C01', '上海贸易公司');"
              "insert into Products (P_ID, P_NO, P_Name, P_Color, P_Size, P_GWeight, P_NWeight) values "
              "(1, 'P01', '茶杯', '白', '10x10', 1.5, 1.2);"
              "insert into PriceList (PL_ID, PL_NO, PL_Date, C_ID) values (1, 'Q0001', '2024-03-01 00:00:00', 1);"
              "insert into PriceList_d (PL_ID, P_ID, PLD_Price) values (1, 1, 12.5);");
  HWND quotes = OpenQuotations(app.Main);
  ASSERT_NE(quotes, nullptr);
  HWND bar = WaitChild(quotes, "TToolBar");
  std::string out = dir.File("price/Q0001.xlsx");
  for (const char* own : {"", "我们自己的报价单"}) {
    if (*own) {
      auto t = TWorkbook::CreateNew();
      t->Sheet(1).SetText(1, 1, own);
      t->SaveAs(dir.File("mb/price.xlsx"));
      unlink(out.c_str());
    }
    ClickToolButton(bar, 4, 55, 2);   // "导出"
    HWND told = app.Run.WaitWindow("信息", "#32770");
    ASSERT_NE(told, nullptr) << "no message";
    EXPECT_NE(DialogAnswerer::WindowText(GetDlgItem(told, 0xFFFF)).find("Q0001.xlsx"), std::string::npos);
    DialogAnswerer::Press(told, IDOK);
    ASSERT_TRUE(WaitGone(told));
    ASSERT_EQ(access(out.c_str(), R_OK), 0) << "no workbook written";
    auto book = TWorkbook::Open(out);
    TWorksheet& s = book->Sheet(1);
    auto text = [&](int r, int c) { return std::string(s.Cell(r, c).Text); };
    EXPECT_EQ(text(2, 2), "上海贸易公司");
    EXPECT_EQ(text(4, 2), "P01");
    EXPECT_EQ(text(5, 2), "茶杯");
    EXPECT_EQ(s.Cell(6, 6).Number, 12.5);
    if (*own) {
      EXPECT_EQ(text(1, 1), own);
      EXPECT_EQ(text(4, 1), "");
      auto kept = TWorkbook::Open(dir.File("mb/price.xlsx"));
      EXPECT_EQ(std::string(kept->Sheet(1).Cell(1, 1).Text), own);
    } else {
      ASSERT_EQ(access(dir.File("mb/price.xlsx").c_str(), R_OK), 0) << "no template made";
      for (auto [r, c, label] : {std::tuple{1, 1, "报价单"}, {4, 1, "编号"}, {5, 1, "名称"}, {4, 3, "颜色"},
                                 {5, 3, "尺寸"}, {4, 5, "毛重"}, {5, 5, "净重"}, {6, 5, "单价"}})
        EXPECT_EQ(text(r, c), label) << r << "," << c;
      EXPECT_GT(s.ColumnWidthPoints(7), 110);
    }
  }
}

// After an order is changed in the editor, the sales window shows and
// prints what was saved, not the lines it had read before.
TEST_F(Program, SalesWindowShowsAndPrintsAnEditedOrder) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  std::string marker = "编辑" + std::to_string(GetCurrentProcessId()) + "公司";
  ExecSql(db, ("update 参数 set 设置 = '" + marker + "' where 参数 = '企业名称';"
               "insert into Customers (C_ID, C_NO, C_Name) values (1, 'C01', '上海贸易公司');"
               "insert into Products (P_ID, P_NO, P_Name, P_Price) values (1, 'P01', '茶杯', 12.5);"
               "insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE) values "
               "(1, '" + Today() + "0001', date('now', 'localtime') || ' 00:00:00', 1, 1, 0, 1, 37.5);"
               "insert into Orders_d (O_ID, P_ID, P_NO, P_Name, OD_Price, OD_Qty, OD_JE) values "
               "(1, 1, 'P01', '茶杯', 12.5, 3, 37.5);").c_str());
  HWND sales = OpenByNav(app, "销售管理", "TSaleForm");
  ASSERT_NE(sales, nullptr);
  ASSERT_TRUE(WaitForeground(app.Main));
  Click(WaitChild(sales, "TButton", "查询"));
  HWND bar = WaitChild(sales, "TToolBar");
  HWND editor = OpenByToolButton(app.Run, bar, 2, 37, 1, "销售单");   // "修改"
  ASSERT_NE(editor, nullptr);
  // The dialog is kept on the screen, though wider than the main window.
  RECT er = SettledRect(editor);
  EXPECT_GE(er.left, 0);
  EXPECT_LE(er.right, GetSystemMetrics(SM_CXSCREEN));
  Snapshot(editor, "sales_dialog.png");
  ASSERT_NO_FATAL_FAILURE(ChangeQuantity(editor, u"5"));
  ASSERT_TRUE(ClickToClose(editor, "保存"));
  ExpectRows(db, "select O_JE from Orders", {"62.5"});
  ClickToolButton(bar, 4, 37, 2);   // "打印"
  HWND preview = WaitPreview(app.Run);
  ASSERT_NE(preview, nullptr);
  std::string printed = PrintFromPreview(app.Run, preview, marker, "sales_order_edited_printed");
  ASSERT_FALSE(printed.empty()) << "nothing printed";
  EXPECT_NE(printed.find("¥62.50"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("¥37.50"), std::string::npos) << printed;
  CloseAndWait(preview);
  // A second preview of the window prints the same lines and total.
  ClickToolButton(bar, 4, 37, 2);   // "打印"
  preview = WaitPreview(app.Run);
  ASSERT_NE(preview, nullptr);
  printed = PrintFromPreview(app.Run, preview, marker, "sales_order_printed_again");
  ASSERT_FALSE(printed.empty()) << "nothing printed the second time";
  EXPECT_NE(printed.find("茶杯"), std::string::npos) << printed;
  EXPECT_NE(printed.find("¥62.50"), std::string::npos) << printed;
  CloseAndWait(preview);
}

// The navigation window stays maximised when a window opened over it closes.
TEST_F(Program, NavigationWindowStaysMaximisedAfterAChildCloses) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  HWND nav = WaitChild(app.Main, "TNavForm");
  ASSERT_NE(nav, nullptr);
  EXPECT_TRUE(IsZoomed(nav));
  for (auto [window, cls] : {std::pair{"客户管理", "TCustomerForm"}, {"销售管理", "TSaleForm"}}) {
    HWND child = OpenByNav(app, window, cls);
    ASSERT_NE(child, nullptr);
    WaitProgramIdle();
    ASSERT_TRUE(CloseAndWait(child));
    EXPECT_TRUE(IsZoomed(nav)) << window;
  }
  Snapshot(app.Main, "main_window_after_a_child_closed.png");
}

namespace {

// The products window opened from the navigation window, with its class
// tree and tool bar, settled in place; nulls where a part did not come.
struct ProductsPage {
  HWND Window = nullptr, Tree = nullptr, Bar = nullptr;
};
ProductsPage OpenProductsPage(LoggedIn& app) {
  ProductsPage page;
  page.Window = OpenByNav(app, "产品管理", "TProductForm");
  if (!page.Window) return page;
  page.Tree = WaitChild(page.Window, "TdxDBTreeView");
  page.Bar = WaitChild(page.Window, "TToolBar");
  if (!page.Tree || !page.Bar || !WaitForeground(app.Main)) return ProductsPage{};
  SettledRect(page.Window);
  return page;
}

}  // namespace

// A click in the class tree leaves the mouse free: the next click on the
// tool bar is taken at once, and a new product is entered in its dialog.
TEST_F(Program, ProductToolBarTakesTheFirstClickAfterTheClassTree) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  ExecSql(db, "insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '服装', 0), (2, '男装', 1), (3, '鞋类', 0);"
              "insert into Products (CLS_ID, P_NO, P_Name) values (2, 'A1', '衬衫');");
  auto [products, tree, bar] = OpenProductsPage(app);
  ASSERT_TRUE(products && tree && bar);
  HTREEITEM top = TreeItem(tree, TVGN_ROOT);
  HTREEITEM shoes = TreeItem(tree, TVGN_NEXT, top);
  ASSERT_TRUE(top && shoes);
  int round = 0;
  for (HTREEITEM item : {shoes, top, shoes}) {
    ++round;
    ClickAt(TreeItemPoint(tree, item));
    WaitFor([&] { return TreeItem(tree, TVGN_CARET) == item; }, 30);
    ClickToolButton(bar, 5, 56, 2);   // "添加" (buttons as wide as "查看子类")
    HWND edit = app.Run.WaitWindow("产品资料");
    ASSERT_NE(edit, nullptr) << "round " << round << ": the click on 添加 was not taken";
    ASSERT_TRUE(WaitForeground(edit));
    // The typing goes into the dialog, not the page below.
    Click(ChildrenByPlace(edit, u"TDBEdit").front());
    TypeKeys(u"N" + U16(std::to_string(round)) + u"\r新品\r");
    WaitProgramIdle();
    ASSERT_TRUE(ClickToClose(edit, "保存"));
  }
  ExpectRows(db, "select CLS_ID, P_NO, P_Name from Products where P_ID > 1 order by P_ID",
             {"3|N1|新品", "1|N2|新品", "3|N3|新品"});
  ExpectRows(db, "select count(*) from Products where P_NO is null or P_NO = ''", {"0"});
}

namespace {

// A point on the expand button of a tree item, on the screen.
POINT TreeButtonPoint(HWND tree, HTREEITEM item) {
  WaitProgramIdle();   // the tree laid out as it stays
  RECT r{};
  *reinterpret_cast<HTREEITEM*>(&r) = item;
  r = RemoteCall(tree, TVM_GETITEMRECT, TRUE, r);
  int y = (r.top + r.bottom) / 2;
  for (int x = r.left - 1; x >= 0; --x) {
    TVHITTESTINFO hit{};
    hit.pt = {x, y};
    hit = RemoteCall(tree, TVM_HITTEST, 0, hit);
    if (hit.flags & TVHT_ONITEMBUTTON) {
      POINT p{x, y};
      ClientToScreen(tree, &p);
      return p;
    }
  }
  ADD_FAILURE() << "no expand button";
  return POINT{};
}

}  // namespace

// Collapsing a class while one of its sub-classes is selected selects the
// class: the list shows the class's products, and 添加 files the new
// product under it.
TEST_F(Program, CollapsingAClassTakesTheProductListAndNewProductsToIt) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  ExecSql(db, "insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '灯具', 0), (2, '吊灯', 1), (3, '家具', 0);"
              "insert into Products (CLS_ID, P_NO, P_Name) values (1, 'L1', '灯具样品'), (2, 'D1', '水晶吊灯');");
  auto [products, tree, bar] = OpenProductsPage(app);
  ASSERT_TRUE(products && tree && bar);
  std::vector<HWND> edits = ChildrenByPlace(products, u"TDBEdit");
  ASSERT_FALSE(edits.empty());
  HWND number = edits.front();
  HTREEITEM lamps = TreeItem(tree, TVGN_ROOT);
  HTREEITEM pendants = TreeItem(tree, TVGN_CHILD, lamps);
  ASSERT_TRUE(lamps && pendants);
  if (!(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(lamps), TVIS_EXPANDED) & TVIS_EXPANDED)) {
    ClickAt(TreeButtonPoint(tree, lamps));   // opened
    WaitFor([&] { return (SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(lamps), TVIS_EXPANDED) & TVIS_EXPANDED) != 0; }, 30);
  }
  // (The list takes the sub-classes' products too: L1 leads it for 灯具.)
  ClickAt(TreeItemPoint(tree, pendants));
  WaitFor([&] { return TreeItem(tree, TVGN_CARET) == pendants && ControlText(number) == "D1"; }, 30);
  EXPECT_EQ(TreeItem(tree, TVGN_CARET), pendants);
  EXPECT_EQ(ControlText(number), "D1");
  ClickAt(TreeButtonPoint(tree, lamps));
  WaitFor([&] { return TreeItem(tree, TVGN_CARET) == lamps && ControlText(number) == "L1"; }, 30);
  EXPECT_EQ(TreeItem(tree, TVGN_CARET), lamps);
  EXPECT_EQ(ControlText(number), "L1");
  ClickToolButton(bar, 5, 56, 2);   // "添加"
  HWND edit = app.Run.WaitWindow("产品资料");
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(WaitForeground(edit));
  Click(ChildrenByPlace(edit, u"TDBEdit").front());
  TypeKeys(u"N1\r新灯\r");
  WaitProgramIdle();
  ASSERT_TRUE(ClickToClose(edit, "保存"));
  ExpectRows(db, "select CLS_ID from Products where P_NO = 'N1'", {"1"});
}

// Closing a modal window by keyboard closes that window only: Escape in
// 资料设置, then Alt+F4 (or the window manager's close), then clicks on the
// main window leave the program running.
TEST_F(Program, ModalWindowClosedByAltF4LeavesTheProgramRunning) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  HWND nav = WaitChild(app.Main, "TNavForm");
  ASSERT_NE(nav, nullptr);
  for (int way = 0; way < 2; ++way) {
    DataMenuItem(app.Main, 3);
    HWND lists = WaitActive(app.Run, "资料设置");
    ASSERT_NE(lists, nullptr) << way;
    HWND grid = WaitChild(lists, "TDBGridEh");
    Click(grid);
    WaitFocusIn(grid);
    SendKeys({VK_ESCAPE});
    if (way == 0) SendKeys({VK_F4}, true);
    else PostMessageW(lists, WM_SYSCOMMAND, SC_CLOSE, 0);
    // The dialog is gone (freed), its owner enabled and active again.
    WaitFor([&] { return !IsWindow(lists); }, 30);
    EXPECT_FALSE(IsWindow(lists)) << way;
    EXPECT_TRUE(WaitForeground(app.Main)) << way;
    for (int i = 0; i < 3; ++i) {
      Click(nav);
      WaitProgramIdle();
    }
    ASSERT_FALSE(app.Run.Exited()) << way;
    EXPECT_TRUE(IsWindowVisible(app.Main)) << way;
    EXPECT_TRUE(IsWindowEnabled(app.Main)) << way;
  }
}

// A close request reaching the main window while 资料设置 runs modally (a
// window disabled under it) closes nothing: the dialog stays and the
// program keeps running; once the dialog is closed the main window closes
// as usual.
TEST_F(Program, MainWindowUnderAModalWindowIsNotClosed) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  DataMenuItem(app.Main, 3);
  HWND lists = WaitActive(app.Run, "资料设置");
  ASSERT_NE(lists, nullptr);
  ASSERT_FALSE(IsWindowEnabled(app.Main));
  PostMessageW(app.Main, WM_CLOSE, 0, 0);
  app.Run.WaitIdle();
  ASSERT_FALSE(app.Run.Exited());
  EXPECT_TRUE(IsWindowVisible(lists));
  ASSERT_TRUE(CloseAndWait(lists));
  EXPECT_TRUE(WaitForeground(app.Main));
  app.Run.WaitIdle();
  ASSERT_FALSE(app.Run.Exited());
  EXPECT_TRUE(IsWindowEnabled(app.Main));
  EXPECT_TRUE(app.Quit());
}

// The login dialog has the keyboard at every start: what is typed as soon
// as it is the foreground window reaches its user box and logs in, and the
// user box holds the focus.
TEST_F(Program, LoginDialogHasTheKeyboardAtEveryStart) {
  for (int start = 0; start < 6; ++start) {
    ProgramRun run(dir.Path());
    HWND login = run.WaitWindow("用户登录");
    ASSERT_NE(login, nullptr) << start;
    ASSERT_TRUE(WaitForeground(login)) << start;
    HWND user = DialogAnswerer::FindChild(login, "TComboBox", "");
    ASSERT_NE(user, nullptr) << start;
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    bool focused = WaitFor([&] {
      return GetGUIThreadInfo(GetWindowThreadProcessId(login, nullptr), &gui) && gui.hwndActive == login &&
             (gui.hwndFocus == user || IsChild(user, gui.hwndFocus));
    }, 30);
    EXPECT_TRUE(focused) << start << " focus " << gui.hwndFocus;
    TypeKeys(u"\r3627\r");
    HWND main = run.WaitWindow("Tovani订单管理软件");
    ASSERT_NE(main, nullptr) << start;
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.WaitExit()) << start;
  }
}

// A dialog border has a close box only: no minimise or maximise box, which
// a window manager would otherwise offer on the frame.
TEST_F(Program, DialogsHaveNeitherMinimiseNorMaximiseBox) {
  auto expectDialogFrame = [](HWND h, const char* caption) {
    ASSERT_NE(h, nullptr) << caption;
    LONG style = GetWindowLongW(h, GWL_STYLE);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0) << caption << " style " << std::hex << style;
    EXPECT_EQ(style & WS_THICKFRAME, 0) << caption;
    EXPECT_EQ(style & WS_SYSMENU, WS_SYSMENU) << caption;
    EXPECT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) << caption;
  };
  ProgramRun run(dir.Path());
  HWND login = run.WaitWindow("用户登录");
  expectDialogFrame(login, "用户登录");
  LogIn(login, "管理员", "3627");
  HWND main = run.WaitWindow("Tovani订单管理软件");
  ASSERT_NE(main, nullptr);
  ExecSql(db, "insert into Customers (C_NO, C_Name) values ('C01', '上海贸易公司')");

  OpenMenu(main, 'S');
  SendKeys({VK_RETURN});
  HWND password = WaitActive(run, "更改密码");
  expectDialogFrame(password, "更改密码");
  ASSERT_TRUE(CloseAndWait(password));
  ASSERT_TRUE(WaitForeground(main));
  WaitProgramIdle();

  DataMenuItem(main, 3);
  HWND lists = WaitActive(run, "资料设置");
  expectDialogFrame(lists, "资料设置");
  ASSERT_TRUE(CloseAndWait(lists));

  HWND nav = WaitChild(main, "TNavForm");
  ASSERT_NE(nav, nullptr);
  PostMessageW(WaitChild(nav, "TBitBtn", "销售管理"), BM_CLICK, 0, 0);
  HWND sales = WaitChild(main, "TSaleForm");
  ASSERT_NE(sales, nullptr);
  HWND editor = OpenByToolButton(run, WaitChild(sales, "TToolBar"), 1, 37, 1, "销售单");
  expectDialogFrame(editor, "销售单");
  ASSERT_TRUE(CloseAndWait(editor));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(run.WaitExit());
}

// The customer list with a few customers: all rows fit, so the grid shows
// no vertical scroll bar; it comes when the rows no longer fit.
TEST_F(Program, CustomerGridScrollsOnlyWhenRowsDoNotFit) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  ExecSql(db, "insert into Customers (C_NO, C_Name) values ('C01', '上海贸易公司'), ('C02', '北京商行'),"
              " ('C03', '广州百货')");
  HWND customers = OpenByNav(app, "客户管理", "TCustomerForm");
  ASSERT_NE(customers, nullptr);
  HWND grid = WaitChild(customers, "TDBGridEh");
  ASSERT_NE(grid, nullptr);
  SettledRect(grid);
  WaitProgramIdle();
  EXPECT_FALSE(GetWindowLongW(grid, GWL_STYLE) & WS_VSCROLL);
  ASSERT_TRUE(CloseAndWait(customers));
  std::string many = "insert into Customers (C_NO, C_Name) values ('C04', '客户4')";
  for (int i = 5; i <= 80; ++i) many += ", ('C" + std::to_string(i) + "', '客户" + std::to_string(i) + "')";
  ExecSql(db, many.c_str());
  customers = OpenByNav(app, "客户管理", "TCustomerForm");
  ASSERT_NE(customers, nullptr);
  grid = WaitChild(customers, "TDBGridEh");
  ASSERT_NE(grid, nullptr);
  SettledRect(grid);
  WaitProgramIdle();
  EXPECT_TRUE(GetWindowLongW(grid, GWL_STYLE) & WS_VSCROLL);
}

namespace {

RECT ScreenRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

// The visible part of a window's client area on the screen.
RECT VisibleClient(HWND h) {
  RECT c{};
  GetClientRect(h, &c);
  MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&c), 2);
  return c;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

}  // namespace

// The windows' controls are laid out for the window they are in when they
// first show: nothing is cut off at the right or the bottom.
TEST_F(Program, WindowsShowTheirControlsWhole) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  ExecSql(db, "insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '服装', 0);"
              "insert into Products (CLS_ID, P_NO, P_Name, P_BarCode, P_Size, P_Price) "
              "values (1, 'A1', '衬衫', '690001', 'XL', 12.5);");
  HWND client = FindWindowExW(app.Main, nullptr, reinterpret_cast<LPCWSTR>(u"MDIClient"), nullptr);
  ASSERT_NE(client, nullptr);
  // The part of the screen the windows show in, once the main window and
  // the window just opened have their sizes.
  RECT shown{};
  auto settle = [&](HWND child) {
    SettledRect(app.Main);
    SettledRect(client);
    SettledRect(child);
    shown = VisibleClient(client);
  };

  // 基本资料, first shown: the right column (条形码, 尺寸, 价格) lies inside
  // the page, and the page fills the page control.
  HWND products = OpenByNav(app, "产品管理", "TProductForm");
  ASSERT_NE(products, nullptr);
  settle(products);
  HWND pages = WaitChild(products, "TPageControl");
  HWND page = WaitChild(pages, "TTabSheet");
  ASSERT_TRUE(pages && page);
  Snapshot(app.Main, "products_basic_page.png");
  RECT pageRect = ScreenRect(page), pagesRect = VisibleClient(pages);
  EXPECT_TRUE(Inside(pageRect, pagesRect)) << Describe(pageRect) << " in " << Describe(pagesRect);
  EXPECT_GE(pageRect.right, pagesRect.right - 8) << Describe(pageRect) << " in " << Describe(pagesRect);
  std::vector<HWND> edits = ChildrenByPlace(page, u"TDBEdit");
  ASSERT_GE(edits.size(), 7u);
  RECT visiblePage;
  IntersectRect(&visiblePage, &pageRect, &shown);
  for (HWND e : edits) {
    RECT r = ScreenRect(e);
    EXPECT_TRUE(Inside(r, visiblePage)) << ControlText(e) << " " << Describe(r) << " in " << Describe(visiblePage);
  }
  ASSERT_TRUE(CloseAndWait(products));

  // The quotation window: the line grid reaches the picture, the picture
  // (201 wide) the right edge of the window; both are on the screen.
  HWND quotes = OpenQuotations(app.Main);
  ASSERT_NE(quotes, nullptr);
  settle(quotes);
  std::vector<HWND> panels = ChildrenByPlace(quotes, u"TPanel");
  ASSERT_EQ(panels.size(), 1u);
  HWND lines = WaitChild(panels[0], "TDBGridEh");
  ASSERT_NE(lines, nullptr);
  Snapshot(app.Main, "quotation_window_layout.png");
  RECT panel = ScreenRect(panels[0]), grid = ScreenRect(lines), form = VisibleClient(quotes);
  EXPECT_EQ(panel.right, form.right) << Describe(panel) << " in " << Describe(form);
  EXPECT_EQ(grid.right, panel.right - 201) << Describe(grid) << " in " << Describe(panel);
  EXPECT_EQ(panel.bottom, form.bottom);
  EXPECT_TRUE(Inside(panel, shown)) << Describe(panel) << " on " << Describe(shown);
  ASSERT_TRUE(CloseAndWait(quotes));

  // The statistics window: "统计" whole, inside its panel and on the screen.
  HWND statistics = OpenByNav(app, "销售统计", "TSaleStatForm");
  ASSERT_NE(statistics, nullptr);
  settle(statistics);
  HWND button = WaitChild(statistics, "TButton", "统计");
  ASSERT_NE(button, nullptr);
  Snapshot(app.Main, "sales_statistics_layout.png");
  RECT b = ScreenRect(button), bar = VisibleClient(GetParent(button));
  EXPECT_TRUE(Inside(b, bar)) << Describe(b) << " in " << Describe(bar);
  EXPECT_TRUE(Inside(b, shown)) << Describe(b) << " on " << Describe(shown);
  std::vector<HWND> grids = ChildrenByPlace(statistics, u"TDBGridEh");
  ASSERT_EQ(grids.size(), 2u);
  EXPECT_TRUE(Inside(ScreenRect(grids[1]), shown)) << Describe(ScreenRect(grids[1])) << " on " << Describe(shown);
}

// ---------------------------------------------------------------------------
// Records that could not be found again: a user without a name, a customer
// or product without number and name, a cost line without an item.

TEST_F(Program, RecordsWithoutANameOrAnItemAreRefused) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  ExecSql(db, "insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '服装', 0);"
              "insert into Products (P_ID, CLS_ID, P_NO, P_Name) values (1, 1, 'A1', '衬衫');"
              "insert into CostItems (COS_ID, COS_Item) values (1, '人工费'), (2, '材料费');");

  // 用户管理: "添加" while the permission list has the focus puts the
  // cursor in the new user's name; "保存" with no name is refused.
  ASSERT_TRUE(ClickNav(app.Main, "用户管理"));
  HWND users = WaitActive(app.Run, "用户管理");
  ASSERT_NE(users, nullptr);
  HWND bar = WaitChild(users, "TToolBar");
  HWND list = WaitChild(users, "TcxDBCheckListBox");
  ASSERT_TRUE(bar && list);
  auto toolButton = [&](int buttons, int separators) {
    ClickToolButton(bar, buttons, 37, separators);
    WaitProgramIdle();
  };
  {
    RECT lr = SettledRect(list);   // below the items: the focus, no tick
    // (用户管理 was opened as the main window came up: it stays over it.)
    const POINT at{lr.right - 30, lr.bottom - 20};
    EXPECT_EQ(GetAncestor(WindowFromPoint(at), GA_ROOT), users) << "another window lies over 用户管理";
    ClickAt(at);
  }
  WaitFocusIn(list);
  toolButton(5, 2);   // "添加"
  TypeKeys(u"王五");
  SendKeys({VK_TAB});
  TypeKeys(u"5");
  WaitProgramIdle();
  toolButton(8, 3);   // "保存"
  ExpectNoBox(app.Run);
  ExpectRows(db, "select U_Name, U_Pwd from Users where U_Name <> '管理员'", {"王五|5"});
  toolButton(5, 2);   // "添加", nothing typed
  toolButton(8, 3);   // "保存"
  EXPECT_EQ(AnswerError(app.Run), "用户名不能为空，请输入用户名。");
  toolButton(9, 3);   // "撤消"
  toolButton(0, 0);   // "关闭"
  ASSERT_TRUE(WaitGone(users));
  ExpectRows(db, "select ifnull(U_Name, 'NULL') from Users order by U_ID", {"管理员", "王五"});

  // A customer and a product saved with nothing typed: refused, naming the
  // field; the dialog stays until it is cancelled.
  struct {
    const char* Nav;
    const char* Cls;
    const char* Dialog;
    const char* Message;
  } windows[] = {
      {"客户管理", "TCustomerForm", "客户资料", "客户编号不能为空，请输入编号。"},
      {"产品管理", "TProductForm", "产品资料", "产品编号不能为空，请输入编号。"},
  };
  HWND products = nullptr;
  for (const auto& w : windows) {
    HWND window = OpenByNav(app, w.Nav, w.Cls);
    ASSERT_NE(window, nullptr) << w.Nav;
    ASSERT_TRUE(WaitForeground(app.Main));
    Click(WaitChild(window, "TDBGridEh"));
    SendKeys({VK_F1});
    HWND edit = WaitActive(app.Run, w.Dialog);
    ASSERT_NE(edit, nullptr) << w.Dialog;
    Click(WaitChild(edit, "TButton", "保存"));
    EXPECT_EQ(AnswerError(app.Run), w.Message);
    EXPECT_TRUE(IsWindowVisible(edit)) << w.Dialog;
    ASSERT_TRUE(ClickToClose(edit, "取消"));
    if (std::string(w.Cls) == "TProductForm") products = window;
    else ASSERT_TRUE(CloseAndWait(window));
  }
  ExpectRows(db, "select count(*) from Customers", {"0"});
  ExpectRows(db, "select group_concat(ifnull(P_NO, 'NULL')) from Products", {"A1"});

  // 产品管理 → 成本: the item list opened with Alt+Down, an item clicked,
  // Tab: the click chose the item. A line without an item is refused and
  // not counted into the product's cost.
  ShowWindow(products, SW_RESTORE);
  SetWindowPos(products, nullptr, 0, 0, 780, 560, SWP_NOZORDER);
  SettledRect(products);
  HWND pages = WaitChild(products, "TPageControl");
  ASSERT_NE(pages, nullptr);
  ClickTab(pages, 2);
  ASSERT_NO_FATAL_FAILURE(ClickCostButton(products, 0));   // "添加"
  WaitProgramIdle();
  std::vector<HWND> grids = ChildrenByPlace(products, u"TDBGridEh");
  ASSERT_EQ(grids.size(), 2u);
  ClickIn(grids[1], 12 + 60, 28);   // the line's item
  WaitFocusIn(grids[1]);
  SendKeys({VK_DOWN}, true);
  // The item list: the drop-down grid on the screen (the program keeps
  // others hidden or empty), once the program has done with showing it (it
  // may show it before it gives it its size and place).
  DWORD pid = 0;
  GetWindowThreadProcessId(app.Main, &pid);
  HWND drop = nullptr;
  WaitFor([&] {
    WaitProgramIdle();
    drop = nullptr;
    for (HWND h = nullptr; (h = FindWindowExW(nullptr, h, reinterpret_cast<LPCWSTR>(u"TPopupDataGridEh"), nullptr));) {
      DWORD owner = 0;
      GetWindowThreadProcessId(h, &owner);
      RECT r{};
      GetClientRect(h, &r);
      if (owner == pid && IsWindowVisible(h) && r.bottom > 4) drop = h;
    }
    return drop != nullptr;
  }, 30);
  ASSERT_NE(drop, nullptr) << "no item list";
  RECT dr{};
  GetClientRect(drop, &dr);
  POINT second{dr.right / 3, dr.bottom * 3 / 4};   // the second of two items
  ClientToScreen(drop, &second);
  {
    // The mouse goes there as a hand moves it, over the list's first item.
    POINT from{};
    GetCursorPos(&from);
    for (int i = 1; i <= 10; ++i) {
      POINT at{from.x + (second.x - from.x) * i / 10, from.y + (second.y - from.y) * i / 10};
      MouseTo(at.x, at.y);
      WaitCursorAt(at);
      WaitProgramIdle();
    }
  }
  ClickAt(second);
  WaitFor([&] { return !IsWindowVisible(drop); }, 30);
  WaitProgramIdle();
  SendKeys({VK_TAB});
  TypeKeys(u"5");
  WaitProgramIdle();
  ASSERT_NO_FATAL_FAILURE(SaveCosts(app.Run, products));
  ExpectRows(db, "select ifnull(COS_ID, 'NULL'), PC_Cost from ProductCosts", {"2|5"});
  ExpectRows(db, "select P_Cost from Products", {"5"});
  ASSERT_NO_FATAL_FAILURE(ClickCostButton(products, 0));   // "添加"
  WaitProgramIdle();
  ClickIn(grids[1], 12 + 120 + 60, 48);   // the new line's cost
  WaitFocusIn(grids[1]);
  TypeKeys(u"3");
  WaitProgramIdle();
  ASSERT_NO_FATAL_FAILURE(ClickCostButton(products, 2));   // "保存"
  EXPECT_EQ(AnswerError(app.Run), "请选择成本项目。");
  // After the refusal, "撤消" drops the line whatever the user did in it
  // first, and nothing asks for the item again: Alt+Down opens the item
  // cell's list and moves to no other line.
  ASSERT_NO_FATAL_FAILURE(ClickCostButton(products, 3));   // "撤消"
  ExpectNoBox(app.Run);
  ExpectRows(db, "select ifnull(COS_ID, 'NULL'), PC_Cost from ProductCosts", {"2|5"});
  ExpectRows(db, "select P_Cost from Products", {"5"});
  const char* const steps[] = {"click the item cell", "Alt+Down in the cost cell",
                               "click the item cell, Alt+Down"};
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(steps[step]);
    ASSERT_NO_FATAL_FAILURE(ClickCostButton(products, 0));   // "添加"
    WaitProgramIdle();
    ClickIn(grids[1], 12 + 120 + 60, 48);   // the new line's cost
    WaitFocusIn(grids[1]);
    TypeKeys(u"4");
    ASSERT_NO_FATAL_FAILURE(ClickCostButton(products, 2));   // "保存"
    EXPECT_EQ(AnswerError(app.Run), "请选择成本项目。");
    if (step != 1) {
      ClickIn(grids[1], 12 + 60, 48);   // the item cell
      ExpectNoBox(app.Run);
    }
    if (step != 0) {
      SendKeys({VK_DOWN}, true);
      ExpectNoBox(app.Run);
    }
    ASSERT_NO_FATAL_FAILURE(ClickCostButton(products, 3));   // "撤消"
    ExpectNoBox(app.Run);
    ExpectRows(db, "select ifnull(COS_ID, 'NULL'), PC_Cost from ProductCosts", {"2|5"});
  }
}

// ---------------------------------------------------------------------------
// After a save the list windows show, export and sum what was saved.

namespace {

// The pixels of a strip of a window's bottom (a grid's footer row) as the
// screen shows them.
std::vector<COLORREF> BottomStrip(HWND h, int height) {
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  WaitProgramIdle();
  RECT r = VisibleClient(h);
  std::vector<COLORREF> out;
  HDC screen = GetDC(nullptr);
  for (int y = r.bottom - height; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.push_back(GetPixel(screen, x, y));
  ReleaseDC(nullptr, screen);
  return out;
}

}  // namespace

TEST_F(Program, EditedQuotationIsExportedAndEditedOrderSummedAsSaved) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  ExecSql(db, ("insert into Customers (C_ID, C_NO, C_Name) values (1, 'C01', '上海贸易公司');"
               "insert into Products (P_ID, P_NO, P_Name, P_Price) values (1, 'P01', '茶杯', 12.5), (2, 'P02', '茶壶', 20);"
               "insert into PriceList (PL_ID, PL_NO, PL_Date, C_ID) values (1, 'Q0001', '2024-03-01 00:00:00', 1);"
               "insert into PriceList_d (PL_ID, P_ID, PLD_Price) values (1, 1, 12.5);"
               "insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE) values "
               "(1, '" + Today() + "0001', date('now', 'localtime') || ' 00:00:00', 1, 1, 0, 1, 25);"
               "insert into Orders_d (O_ID, P_ID, P_NO, P_Name, OD_Price, OD_Qty, OD_JE) values "
               "(1, 1, 'P01', '茶杯', 12.5, 2, 25);").c_str());

  // 报价管理: the only quotation edited (a line added, saved), then
  // exported: the workbook holds both lines.
  HWND quotes = OpenQuotations(app.Main);
  ASSERT_NE(quotes, nullptr);
  HWND qbar = WaitChild(quotes, "TToolBar");
  ASSERT_NE(qbar, nullptr);
  HWND qedit = OpenByToolButton(app.Run, qbar, 2, 55, 1, "报价单");   // "修改"
  ASSERT_NE(qedit, nullptr);
  Click(WaitChild(qedit, "TButton", "添加明细"));
  WaitProgramIdle();
  {
    std::vector<HWND> boxes = ChildrenByPlace(qedit, u"TcxDBLookupComboBox");
    ASSERT_EQ(boxes.size(), 2u);
    Click(boxes[1]);   // the product box, below the customer box
  }
  TypeKeys(u"P02\r\r");
  WaitProgramIdle();
  ASSERT_TRUE(ClickToClose(qedit, "保存"));
  ExpectRows(db, "select group_concat(P_ID) from (select P_ID from PriceList_d order by PLD_ID)", {"1,2"});
  // P02's picture is a file the program cannot read: the workbook is made
  // without it, and the user is told which picture was left out.
  mkdir(dir.File("Pictures").c_str(), 0755);
  {
    std::ofstream bad(dir.File("Pictures/P02.jpg"), std::ios::binary);
    bad << "\xFF\xD8\xFF\xE0 not a picture";
  }
  ClickToolButton(qbar, 4, 55, 2);   // "导出"
  HWND error = app.Run.WaitWindow("错误", "#32770");
  ASSERT_NE(error, nullptr) << "the left-out picture is not named";
  std::string said = DialogAnswerer::WindowText(GetDlgItem(error, 0xFFFF));
  EXPECT_EQ(said.find("报价单已保存，但以下图片无法读取，没有放入工作簿："), 0u) << said;
  EXPECT_NE(said.find("P02"), std::string::npos) << said;
  DialogAnswerer::Press(error, IDOK);
  ASSERT_TRUE(WaitGone(error));
  HWND told = app.Run.WaitWindow("信息", "#32770");
  ASSERT_NE(told, nullptr) << "no message";
  DialogAnswerer::Press(told, IDOK);
  ASSERT_TRUE(WaitGone(told));
  {
    auto book = TWorkbook::Open(dir.File("price/Q0001.xlsx"));
    TWorksheet& s = book->Sheet(1);
    EXPECT_EQ(std::string(s.Cell(4, 2).Text), "P01");
    EXPECT_EQ(std::string(s.Cell(8, 2).Text), "P02") << "the workbook holds the lines read before the edit";
    EXPECT_EQ(s.Cell(10, 6).Number, 20);
    EXPECT_TRUE(s.Pictures().empty());
  }
  ASSERT_TRUE(CloseAndWait(quotes));

  // 销售管理: after an order's quantity is changed (2 -> 3) and saved, the
  // list's footer shows the new sum as "查询" would.
  HWND sales = OpenByNav(app, "销售管理", "TSaleForm");
  ASSERT_NE(sales, nullptr);
  ASSERT_TRUE(WaitForeground(app.Main));
  Click(WaitChild(sales, "TButton", "查询"));
  WaitProgramIdle();
  std::vector<HWND> grids = ChildrenByPlace(sales, u"TDBGridEh");
  ASSERT_EQ(grids.size(), 2u);
  std::vector<COLORREF> before = BottomStrip(grids[0], 24);
  HWND bar = WaitChild(sales, "TToolBar");
  HWND editor = OpenByToolButton(app.Run, bar, 2, 37, 1, "销售单");   // "修改"
  ASSERT_NE(editor, nullptr);
  ASSERT_NO_FATAL_FAILURE(ChangeQuantity(editor, u"3", true));
  ASSERT_TRUE(ClickToClose(editor, "保存"));
  ExpectRows(db, "select O_JE from Orders", {"37.5"});
  std::vector<COLORREF> saved = BottomStrip(grids[0], 24);
  Click(WaitChild(sales, "TButton", "查询"));
  WaitProgramIdle();
  std::vector<COLORREF> queried = BottomStrip(grids[0], 24);
  EXPECT_TRUE(before != queried) << "the footer does not show the sum";
  EXPECT_TRUE(saved == queried) << "the footer kept the sum from before the save";
}

// ---------------------------------------------------------------------------
// A damaged data.mdb is refused at start, before the login, with a message
// in Chinese that says what is wrong and what the user can do; the file is
// left as it was.

namespace {

std::string ReadFileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WriteBytes(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace

TEST_F(Program, DamagedDatabaseFilesAreRefusedAtStart) {
  {
    LoggedIn app(dir.Path());   // a sound file, made by the program
    ASSERT_NE(app.Main, nullptr);
  }
  const std::string sound = ReadFileBytes(db);
  ASSERT_GT(sound.size(), 8 * 4096u);
  // A page of table data in the middle of the file: the look at the
  // tables' names and columns does not read it.
  std::string damagedPage = sound;
  for (size_t i = 6 * 4096; i < 7 * 4096; ++i) damagedPage[i] = char(0xA5);
  // Each refusal says what helps for its reason: a backup only for a
  // damaged or foreign file.
  struct {
    const char* What;
    std::string Bytes;
    const char* Sql;      // run on the sound file instead, when given
    const char* Reason;
    const char* Help;
    bool Held = false;    // another program holds the file meanwhile
  } cases[] = {
      {"not a database", std::string(9000, 'x'), nullptr, "不是数据库文件", "备份"},
      {"damaged page", damagedPage, nullptr, "文件已经损坏", "备份"},
      {"missing column", sound, "alter table Users drop column U_Pwd", "数据表 Users 缺少字段 U_Pwd", "备份"},
      // Every new customer would fail on a column the program does not fill.
      {"column that must be filled", sound,
       "alter table Customers add column C_Region TEXT DEFAULT '' CHECK (C_Region <> '')", "CHECK", "数据库工具"},
      {"held by another program", sound, nullptr, "另一个程序", "关闭正在使用", true},
      // A link to a file on a disk that is not there: no database is made.
      {"link to a missing file", "", nullptr, "链接", "重新启动"},
  };
  for (const auto& c : cases) {
    if (c.Bytes.empty()) {
      unlink(db.c_str());
      ASSERT_EQ(symlink(dir.File("网络盘/data.mdb").c_str(), db.c_str()), 0);
    } else {
      unlink(db.c_str());
      WriteBytes(db, c.Bytes);
    }
    if (c.Sql) ASSERT_NO_FATAL_FAILURE(ExecSql(db, c.Sql));
    const std::string before = ReadFileBytes(db);
    std::unique_ptr<FileHold> hold;
    if (c.Held) {
      hold = std::make_unique<FileHold>(db);
      ASSERT_TRUE(hold->Held);
    }
    ProgramRun run(dir.Path());
    ASSERT_TRUE(run.Started);
    HWND box = run.WaitWindow("", "#32770");
    if (!box) {
      ADD_FAILURE() << c.What << ": no message at start";
      if (HWND login = run.WindowNow("用户登录")) LogIn(login, "管理员", "3627");
      if (HWND error = run.WaitWindow("", "#32770", 10)) {
        ADD_FAILURE() << c.What << ": " << DialogAnswerer::WindowText(GetDlgItem(error, 0xFFFF));
        DialogAnswerer::Press(error, IDOK);
      }
      continue;
    }
    EXPECT_EQ(run.WindowNow("用户登录"), nullptr) << c.What;
    std::string text = DialogAnswerer::WindowText(GetDlgItem(box, 0xFFFF));
    EXPECT_NE(text.find("不能使用"), std::string::npos) << c.What << ": " << text;
    EXPECT_NE(text.find(c.Reason), std::string::npos) << c.What << ": " << text;
    EXPECT_NE(text.find(c.Help), std::string::npos) << c.What << ": " << text;
    EXPECT_EQ(text.find("bak") != std::string::npos, std::string(c.Help) == "备份") << c.What << ": " << text;
    // The file as the program names its files.
    EXPECT_NE(text.find("数据库文件 " + TempDir::WinName(db)), std::string::npos) << c.What << ": " << text;
    // The database's own English words stay out of it.
    for (const char* english : {"file is not a database", "malformed", "not found", "no such", "Cannot open"})
      EXPECT_EQ(text.find(english), std::string::npos) << c.What << ": " << text;
    DialogAnswerer::Press(box, IDOK);
    EXPECT_TRUE(run.WaitExit()) << c.What;
    EXPECT_TRUE(ReadFileBytes(db) == before) << c.What << ": the file was changed";
  }
  struct stat link;
  ASSERT_EQ(lstat(db.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << "a database was made in the link's place";
}

namespace {

// The program's data.mdb with 300 customers, and the file and its journal
// as a writer killed in the middle of deleting them all leaves them, in
// `crashed`.
void CrashedCopy(const std::string& db, const TempDir& crashed) {
  ExecSql(db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
              "insert into Customers (C_NO, C_Name, C_Memo) select 'C' || i, '客户' || i, printf('%.2000c', 'a') from n");
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
  // Its cache is too small for its changes: they reach the file before
  // the commit that never comes.
  EXPECT_EQ(sqlite3_exec(writer, "pragma cache_size = 2; begin; delete from Customers; delete from Users", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  EXPECT_TRUE(CopyFileTo(db, crashed.File("data.mdb")));
  EXPECT_TRUE(CopyFileTo(db + "-journal", crashed.File("data.mdb-journal")));
  sqlite3_exec(writer, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
}

}  // namespace

// The program or the machine died while a write was under way: the file
// and its journal as a killed writer leaves them. The start rolls the
// write back and the user logs in to the data from before it.
TEST_F(Program, AWriteInterruptedByACrashIsRolledBackAtStart) {
  {
    LoggedIn app(dir.Path());   // a sound file, made by the program
    ASSERT_NE(app.Main, nullptr);
  }
  TempDir crashed;
  ASSERT_NO_FATAL_FAILURE(CrashedCopy(db, crashed));
  ASSERT_TRUE(CopyFileTo(crashed.File("data.mdb"), db));
  ASSERT_TRUE(CopyFileTo(crashed.File("data.mdb-journal"), db + "-journal"));
  {
    LoggedIn app(dir.Path());
    ASSERT_NE(app.Main, nullptr) << "no login after the crash";
    EXPECT_TRUE(app.Quit());
  }
  ExpectRows(db, "select count(*) from Customers", {"300"});
  EXPECT_NE(access((db + "-journal").c_str(), F_OK), 0);
}

// A journal whose end names a super-journal is none of the program's: the
// rollback would delete the file it names, a file beside the program's
// folder or data.mdb itself. The start says so before the login, and the
// named file, the database and the journal stay as they were.
TEST_F(Program, AJournalNamingAnotherFileIsRefusedAtStartAndNothingDeleted) {
  {
    LoggedIn app(dir.Path());
    ASSERT_NE(app.Main, nullptr);
  }
  TempDir crashed;
  ASSERT_NO_FATAL_FAILURE(CrashedCopy(db, crashed));
  const std::string beside = dir.Path() + "-笔记.txt";
  struct Removed {
    std::string Path;
    ~Removed() { unlink(Path.c_str()); }
  } removed{beside};
  for (bool itself : {false, true}) {
    ASSERT_TRUE(CopyFileTo(crashed.File("data.mdb"), db));
    ASSERT_TRUE(CopyFileTo(crashed.File("data.mdb-journal"), db + "-journal"));
    const std::string named = itself ? db : beside;
    if (!itself) WriteBytes(beside, "keep me");
    NameSuperJournal(db + "-journal", named);
    const std::string before = ReadFileBytes(db), journal = ReadFileBytes(db + "-journal");
    {
      ProgramRun run(dir.Path());
      ASSERT_TRUE(run.Started);
      HWND box = run.WaitWindow("", "#32770");
      ASSERT_NE(box, nullptr) << named << ": no message at start";
      EXPECT_EQ(run.WindowNow("用户登录"), nullptr);
      std::string text = DialogAnswerer::WindowText(GetDlgItem(box, 0xFFFF));
      EXPECT_NE(text.find("data.mdb-journal"), std::string::npos) << text;
      EXPECT_NE(text.find(named), std::string::npos) << text;
      DialogAnswerer::Press(box, IDOK);
      EXPECT_TRUE(run.WaitExit());
    }
    EXPECT_EQ(access(named.c_str(), F_OK), 0) << named << " was deleted";
    if (!itself) {
      EXPECT_EQ(ReadFileBytes(beside), "keep me");
    }
    EXPECT_TRUE(ReadFileBytes(db) == before) << "the journal was played back";
    EXPECT_TRUE(ReadFileBytes(db + "-journal") == journal);
  }
}

// Files received from elsewhere that the start refuses before the login,
// each with its reason and what helps for it: the file, and a database of
// the user's outside the program's folder that such a file aims at, stay
// as they were, and no file is made.
namespace {

// A trim of a million characters, each looked for among forty thousand:
// minutes of one call.
const std::string SlowTrim = "length(trim(printf('%.*c', 1000000, 'a'), printf('%.*c', 40000, 'b') || 'a'))";

}  // namespace

TEST_F(Program, FilesFromElsewhereAreRefusedAtStartAndNothingOutsideIsTouched) {
  const std::string other = dir.Path() + "-其他.db", copy = dir.Path() + "-副本.db";
  struct Removed {
    std::vector<std::string> Paths;
    ~Removed() {
      for (const std::string& p : Paths) unlink(p.c_str());
    }
  } removed{{other, copy}};
  ASSERT_NO_FATAL_FAILURE(ExecSql(other, "create table v (x); insert into v values (1), (2), (3)"));
  const std::string otherBytes = ReadFileBytes(other);
  // A database a tool keeps with a write-ahead log, outside the folder.
  TempDir work, logged;
  ASSERT_TRUE(MakeLoggedDatabase(work.Path(), logged.Path()));
  const std::string loggedDb = logged.File("data.mdb");
  const std::string loggedBytes = ReadFileBytes(loggedDb), wal = ReadFileBytes(loggedDb + "-wal");
  auto copyLog = [&] {
    ASSERT_TRUE(CopyFileTo(loggedDb + "-wal", db + "-wal"));
    ASSERT_TRUE(CopyFileTo(loggedDb + "-shm", db + "-shm"));
  };
  struct Case {
    const char* What;
    std::function<void()> Make;   // changes the program's sound data.mdb
    std::vector<const char*> Said;
    const char* Help;
  };
  const Case cases[] = {
      {"statements stored after a table's definition",
       [&] {
         ASSERT_TRUE(StoreDefinition(db, "Users",
                                     WithStatementsAfter(StoredDefinition(db, "Users"), "CHECK (1)",
                                                         "; ATTACH '" + other + "' AS o; DELETE FROM o.v; VACUUM INTO '" +
                                                             copy + "'")));
       },
       {"数据表 Users", "别的语句"}, "备份"},
      // A check whose functions take minutes inside one call each.
      {"a check that cannot be tried within a second",
       [&] {
         ExecSql(db, "alter table Products add column Grade INT DEFAULT 0 CHECK "
                     "(length(printf('%.*c', 2000000000, 'x')) > 0)");
       },
       {"数据表 Products", "无法验证"}, "数据库工具"},
      // A check a tool made with the program's own functions for its Jet
      // SQL: no database tool has them.
      {"a check calling a function SQLite does not have",
       [&] {
         sqlite3* h = nullptr;
         ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
         RegisterJetFunctions(h);
         EXPECT_EQ(sqlite3_exec(h, "alter table Products add column Grade INT DEFAULT 0 CHECK (jet_len(P_NO) <= 30)",
                                nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(h);
       },
       {"数据表 Products", "无法验证", "jet_len"}, "数据库工具"},
      // Columns the file computes that refuse every product, or the
      // second one.
      {"a generated column that is Null where it may not be",
       [&] { ExecSql(db, "alter table Products add column z INT AS (NULL) NOT NULL"); }, {"数据表 Products", "z", "为空"},
       "数据库工具"},
      {"a generated column under a unique index",
       [&] { ExecSql(db, "alter table Products add column z INT AS (1); create unique index Products_z on Products (z)"); },
       {"数据表 Products", "唯一约束（z）"}, "数据库工具"},
      // A named pipe in the journal's place: the start would wait for a
      // writer that never comes.
      {"a pipe as the journal", [&] { ASSERT_EQ(mkfifo((db + "-journal").c_str(), 0644), 0); },
       {"data.mdb-journal", "命名管道"}, "移出"},
      // A counter that leaves no id for the next product.
      {"an auto id counter at its end",
       [&] { ExecSql(db, "insert into sqlite_sequence (name, seq) values ('Products', 9223372036854775807)"); },
       {"数据表 Products", "自动编号"}, "数据库工具"},
      // What the file computes for its records is costed at the start: a
      // record that would ask too much is not computed there (a read of it
      // names it: SqliteBound and DatabaseFile tests), and the tables SQLite
      // reads for itself at each opening and each new record are refused
      // when they compute: the counters of AUTOINCREMENT and the statistics.
      {"counters the file computes",
       [&] {
         ASSERT_TRUE(StoreDefinition(db, "sqlite_sequence",
                                     "CREATE TABLE sqlite_sequence(name, seq AS (" + SlowTrim + ") VIRTUAL)"));
       },
       {"sqlite_sequence", "公式字段"}, "备份"},
      {"statistics the file computes at each opening",
       [&] {
         ExecSql(db, "insert into Products (P_NO) values ('A1'); analyze");
         ASSERT_TRUE(StoreDefinition(db, "sqlite_stat1",
                                     "CREATE TABLE sqlite_stat1(tbl, idx, stat AS (" + SlowTrim + ") VIRTUAL)"));
       },
       {"sqlite_stat1", "公式字段"}, "备份"},
      // Another database's write-ahead log beside the program's file, and
      // beside none.
      {"another database's log", copyLog, {"文件不使用预写日志", "data.mdb-wal"}, "不要删除"},
      {"a log without its file",
       [&] {
         unlink(db.c_str());
         copyLog();
       },
       {"文件不存在", "data.mdb-wal"}, "不要删除"},
  };
  for (const Case& c : cases) {
    unlink(db.c_str());
    ASSERT_TRUE(EnsureDatabaseFile(db));
    ASSERT_NO_FATAL_FAILURE(c.Make()) << c.What;
    const std::string before = ReadFileBytes(db);
    {
      ProgramRun run(dir.Path());
      ASSERT_TRUE(run.Started);
      // The refusal, or the login dialog of a start that let the file in.
      HWND box = nullptr;
      WaitFor([&] { return (box = run.WindowNow("", "#32770")) != nullptr || run.WindowNow("用户登录") || run.Exited(); });
      if (!box) ADD_FAILURE() << c.What << ": no message at start";
      std::string text = box ? DialogAnswerer::WindowText(GetDlgItem(box, 0xFFFF)) : "";
      EXPECT_NE(text.find("数据库文件 " + TempDir::WinName(db) + " 不能使用"), std::string::npos) << c.What << ": " << text;
      for (const char* said : c.Said) EXPECT_NE(text.find(said), std::string::npos) << c.What << ": " << text;
      EXPECT_NE(text.find(c.Help), std::string::npos) << c.What << ": " << text;
      for (const char* other : {"磁盘", "错误代码"}) EXPECT_EQ(text.find(other), std::string::npos) << c.What << ": " << text;
      if (box) {
        DialogAnswerer::Press(box, IDOK);
        EXPECT_TRUE(run.WaitExit()) << c.What;
      }
    }
    EXPECT_TRUE(ReadFileBytes(db) == before) << c.What << ": the file was changed";
    EXPECT_TRUE(ReadFileBytes(other) == otherBytes) << c.What << ": the database outside the folder was changed";
    EXPECT_NE(access(copy.c_str(), F_OK), 0) << c.What << ": a file was made outside the folder";
    EXPECT_TRUE(ReadFileBytes(loggedDb) == loggedBytes && ReadFileBytes(loggedDb + "-wal") == wal) << c.What;
    if (access((db + "-wal").c_str(), F_OK) == 0) {
      EXPECT_TRUE(ReadFileBytes(db + "-wal") == wal) << c.What << ": the log was changed";
    }
    unlink((db + "-wal").c_str());
    unlink((db + "-shm").c_str());
    unlink((db + "-journal").c_str());
  }
}

// A data.mdb that a database tool keeps with a write-ahead log, as the tool
// leaves it when it is ended: the log is the file's own, and the program
// starts with the rows in it.
TEST_F(Program, AFileKeptWithAWriteAheadLogStartsWithTheRowsInItsLog) {
  TempDir work;
  ASSERT_TRUE(MakeLoggedDatabase(work.Path(), dir.Path()));
  {
    LoggedIn app(dir.Path());
    ASSERT_NE(app.Main, nullptr) << "no login on the file with its log";
    EXPECT_TRUE(app.Quit());
  }
  ExpectRows(db, "select count(*) from Customers", {"300"});
}

// Sound files a database tool changed: with rules the program keeps anyway
// (StartCheckTest.cpp writes through them), with columns the file computes
// for each record from a product's long note or a long text of the user's
// own, with thousands of tables of the user's own, with a column of the
// users the login computes, with computed values far longer than the file. The program starts on
// each to the login and the main window.
TEST_F(Program, AFileWithRulesTheProgramKeepsAnywayStartsAsEver) {
  std::string tables = "begin;";
  for (int i = 0; i < 2000; ++i)
    tables += "create table Month" + std::to_string(i) + " (id INTEGER PRIMARY KEY, name TEXT); create index Month" +
              std::to_string(i) + "_name on Month" + std::to_string(i) + " (name);";
  tables += "commit";
  const std::pair<const char*, std::string> files[] = {
      {"rules kept anyway", ToolChangedSchemaSql},
      {"a product's long note",
       "alter table Products add column MemoLength INT AS (ifnull(length(P_Memo), 0)) VIRTUAL NOT NULL; "
       "insert into Products (P_NO, P_Name, P_Memo) values ('A1', '长备注', printf('%.*c', 5000, 'm'))"},
      {"a long text of the user's",
       "create table Notes (t TEXT, n INT AS (length(t)) VIRTUAL NOT NULL); "
       "insert into Notes (t) values (printf('%.*c', 5000, 'n'))"},
      {"thousands of tables", tables},
      // Columns the file computes for each record, sound beside the
      // refused ones: one of the users the login computes; values far
      // longer than the file; a long text searched and trimmed by a long set.
      {"a column of the users", "alter table Users add column g AS (upper(U_Memo) || length(U_Name)) VIRTUAL"},
      {"values longer than the file",
       "create table Notes (t TEXT, n INT AS (length(t || t || t)) VIRTUAL NOT NULL, h TEXT AS (hex(hex(t))) VIRTUAL); "
       "insert into Notes (t) values (printf('%.*c', 2100000, 'n'))"},
      {"a long text trimmed by a long set",
       "create table Notes (t TEXT, n INT AS (length(trim(t, printf('%.*c', 40000, 'b'))) + instr(t, 'ab')) VIRTUAL NOT "
       "NULL); insert into Notes (t) values (printf('%.*c', 1000000, 'a'))"},
      // The last order and quotation ids handed out: only a new order or
      // quotation is refused (when asked for), the rest of the file is in
      // reach.
      {"order and quotation ids at their end", "update Keys set AutoID = 2147483648"},
  };
  for (const auto& [what, sql] : files) {
    SCOPED_TRACE(what);
    unlink(db.c_str());
    ASSERT_TRUE(EnsureDatabaseFile(db));
    ASSERT_NO_FATAL_FAILURE(ExecSql(db, sql.c_str()));
    LoggedIn app(dir.Path());
    ASSERT_NE(app.Main, nullptr) << "no login on the changed file";
    EXPECT_TRUE(app.Quit());
  }
  // A table of the user's own that an earlier build's data layer kept with
  // the program's comparison of texts in a column, its unique key and an
  // index, and the program's function in an index.
  unlink(db.c_str());
  ASSERT_TRUE(EnsureDatabaseFile(db));
  sqlite3* layer = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &layer), SQLITE_OK);
  RegisterJetFunctions(layer);
  EXPECT_EQ(sqlite3_exec(layer,
                         "create table Words (w TEXT COLLATE 'jet' UNIQUE, k TEXT); insert into Words values ('a', 'x');"
                         "create index Words_k on Words (k COLLATE jet); create index Words_left on Words (jet_left(k, 2))",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(layer);
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr) << "no login on the file an earlier build wrote";
  EXPECT_TRUE(app.Quit());
}

// ---------------------------------------------------------------------------
// Lookup items and classes keep their meaning: an item that products or
// cost lines name is not deleted, a name is not in a list twice, an item
// and a class have a name, a setting the program reads stays.

TEST_F(Program, LookupItemsInUseRepeatedNamesAndEmptyNamesAreRefused) {
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  ExecSql(db, "insert into B_Units (UnitName, UnitEName) values ('个', 'PC'), ('箱', 'CTN');"
              "insert into B_Colors (ColorName) values ('红');"
              "insert into CostItems (COS_ID, COS_Item) values (1, '人工费'), (2, '材料费'), (3, '包装费');"
              "insert into Products (P_ID, CLS_ID, P_NO, P_Name, P_Unit, P_Color) values "
              "(1, 1, 'A1', '衬衫', '个', '红'), (2, 1, 'A2', '长裤', '箱', NULL);"
              "insert into ProductCosts (P_ID, COS_ID, PC_Cost) values (1, 2, 5), (2, 2, 6), (2, 1, 3);");
  DataMenuItem(app.Main, 3);
  HWND lists = WaitActive(app.Run, "资料设置");
  ASSERT_NE(lists, nullptr);
  HWND grid = WaitChild(lists, "TDBGridEh");
  HWND tabs = WaitChild(lists, "TTabControl");
  ASSERT_TRUE(grid && tabs);
  auto button = [&](const char* caption) {
    Click(WaitChild(lists, "TButton", caption));
    WaitProgramIdle();
  };
  // The row-th row of the grid current (counted from 0), the grid focused.
  auto selectRow = [&](int row) {
    ClickIn(grid, 40, 28);
    WaitFocusIn(grid);
    for (int i = 0; i < row; ++i) SendKeys({VK_DOWN});
    WaitProgramIdle();
  };

  // Tab, row, the message of "删除" ("" when deleted), and what the table
  // then holds.
  struct {
    int Tab, Row;
    const char* Message;
    const char* Sql;
    const char* Left;
  } deletes[] = {
      {0, 0, "单位\"个\"还有 1 个产品，不能删除。", "select group_concat(UnitName) from B_Units", "个,箱"},
      {1, 0, "颜色\"红\"还有 1 个产品，不能删除。", "select group_concat(ColorName) from B_Colors", "红"},
      {2, 1, "成本项目\"材料费\"还有 2 条产品成本，不能删除。", "select group_concat(COS_Item) from CostItems",
       "人工费,材料费,包装费"},
      {2, 2, "", "select group_concat(COS_Item) from CostItems", "人工费,材料费"},
  };
  for (const auto& d : deletes) {
    SCOPED_TRACE(d.Left);
    ClickTab(tabs, d.Tab);
    selectRow(d.Row);
    button("删除");
    if (*d.Message) EXPECT_EQ(AnswerError(app.Run), d.Message);
    else ExpectNoBox(app.Run);
    ExpectRows(db, d.Sql, {d.Left});
  }
  ExpectRows(db, "select count(*) from ProductCosts where COS_ID = 2", {"2"});

  // A name already in its list is refused (also with other case and
  // spaces), naming it; the row stays for correcting, and "撤消" drops it.
  struct {
    int Tab;
    const char16_t* Typed;
    const char* Message;
    const char* Sql;
    const char* Stored;
  } repeats[] = {
      {0, u"个", "单位\"个\"已经存在，请换一个名称。", "select group_concat(UnitName) from B_Units", "个,箱"},
      {2, u" 人工费 ", "成本项目\"人工费\"已经存在，请换一个名称。", "select group_concat(COS_Item) from CostItems",
       "人工费,材料费"},
      {3, u"正面", "", "select group_concat(TypeName) from B_PictureType", "正面"},
      {3, u"正面", "图片类型\"正面\"已经存在，请换一个名称。", "select group_concat(TypeName) from B_PictureType",
       "正面"},
  };
  for (const auto& r : repeats) {
    SCOPED_TRACE(r.Stored);
    ClickTab(tabs, r.Tab);
    button("添加");
    TypeKeys(r.Typed);
    WaitProgramIdle();
    button("保存");
    if (*r.Message) {
      EXPECT_EQ(AnswerError(app.Run), r.Message);
      button("撤消");
    } else {
      ExpectNoBox(app.Run);
    }
    ExpectRows(db, r.Sql, {r.Stored});
  }
  // Saving an item under its own name again is no repeat.
  ClickTab(tabs, 0);
  selectRow(1);
  SendKeys({VK_TAB});
  TypeKeys(u"CASE");
  WaitProgramIdle();
  button("保存");
  ExpectNoBox(app.Run);
  ExpectRows(db, "select UnitEName from B_Units where UnitName = '箱'", {"CASE"});

  // Every item has a name: a new unit with only its English name and a
  // picture type renamed to blanks are refused; renamed, the editor's text
  // is replaced through Ctrl+A with the caret at its end.
  struct {
    int Tab;
    bool NewRow;
    const char16_t* Typed;
    const char* Message;   // "" when stored
    const char* Sql;
    const char* Stored;
  } names[] = {
      {0, true, u"PCS", "单位名称不能为空，请输入单位名称。",
       "select group_concat(ifnull(UnitName, '<null>') || '/' || ifnull(UnitEName, '<null>')) from B_Units",
       "个/PC,箱/CASE"},
      {3, false, u"  ", "图片类型名称不能为空，请输入图片类型名称。", "select group_concat(TypeName) from B_PictureType",
       "正面"},
      {3, false, u"背面", "", "select group_concat(TypeName) from B_PictureType", "背面"},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.Stored);
    ClickTab(tabs, n.Tab);
    if (n.NewRow) {
      button("添加");
      SendKeys({VK_TAB});
    } else {
      selectRow(0);
      SendKeys({VK_F2, VK_END});
      CtrlA();
    }
    TypeKeys(n.Typed);
    button("保存");
    if (*n.Message) {
      EXPECT_EQ(AnswerError(app.Run), n.Message);
      button("撤消");
    } else {
      ExpectNoBox(app.Run);
    }
    ExpectRows(db, n.Sql, {n.Stored});
  }

  // 参数: the company name is not deleted, and no setting without a name
  // is added.
  const char* const settings = "select group_concat(ifnull(参数, '<null>') || '=' || ifnull(设置, '<null>')) from 参数";
  const std::vector<std::string> before = QueryRows(db, settings);
  ClickTab(tabs, 4);
  selectRow(0);
  button("删除");
  EXPECT_EQ(AnswerError(app.Run), "参数\"企业名称\"是本程序使用的设置，不能删除；可以修改它的设置。");
  ExpectRows(db, settings, before);
  button("添加");
  SendKeys({VK_TAB});
  TypeKeys(u"x");
  button("保存");
  EXPECT_EQ(AnswerError(app.Run), "参数名称不能为空：参数由本程序设定，这里只能修改已有参数的设置。");
  button("撤消");
  ExpectRows(db, settings, before);
  ASSERT_TRUE(CloseAndWait(lists));

  // 产品分类: a new class with no name and a rename to spaces are refused.
  DataMenuItem(app.Main, 2);
  HWND classes = WaitActive(app.Run, "产品分类");
  ASSERT_NE(classes, nullptr);
  Click(WaitChild(classes, "TButton", "添加..."));
  AnswerPrompt(app.Run, "添加分类", u"");
  EXPECT_EQ(AnswerError(app.Run), "分类名称不能为空，请输入分类名称。");
  ExpectRows(db, "select count(*) from Classes", {"0"});
  Click(WaitChild(classes, "TButton", "添加..."));
  AnswerPrompt(app.Run, "添加分类", u"服装");
  ExpectNoBox(app.Run);
  Click(WaitChild(classes, "TButton", "修改..."));
  AnswerPrompt(app.Run, "修改分类", u"  ");
  EXPECT_EQ(AnswerError(app.Run), "分类名称不能为空，请输入分类名称。");
  ExpectRows(db, "select group_concat(CLS_Name) from Classes", {"服装"});
  ASSERT_TRUE(ClickToClose(classes, "关闭"));
}

// ---------------------------------------------------------------------------
// Files a user's database tool changed (ToolChanges.h): ToolChangesTest.cpp
// works through every window on each change on its own, and the start
// check reads each (DatabaseFileTest.cpp); the program itself starts on a
// file carrying every change at once, logs in and opens its list windows
// without a word. (A start of the program for each change, sixteen, did
// again what those tests do, at the cost of a program's start each.)

TEST_F(Program, FilesAToolChangedSoundlyStartAndOpenTheirWindows) {
  ToolChange every{0, "every sound change at once", ""};
  for (const ToolChange& change : SoundToolChanges()) every.Sql += change.Sql;
  ASSERT_FALSE(every.Sql.empty()) << "testdata/tool-changes/sound.sql";
  unlink(db.c_str());
  ASSERT_EQ(MakeToolChangedFile(db, every), "");
  ProgramRun run(dir.Path());
  // The login, or the box of a refused file, or the program's end.
  HWND login = nullptr;
  WaitFor([&] {
    login = run.WindowNow("用户登录");
    return login || run.WindowNow("", "#32770") || run.Exited();
  });
  ASSERT_NE(login, nullptr) << "no login: " << (run.Exited() ? "the program ended" : AnswerError(run));
  LogIn(login, "管理员", "3627");
  HWND main = run.WaitWindow("Tovani订单管理软件");
  ASSERT_NE(main, nullptr);
  for (const auto& [button, cls] : {std::pair{"产品管理", "TProductForm"}, std::pair{"客户管理", "TCustomerForm"},
                                    std::pair{"销售管理", "TSaleForm"}, std::pair{"销售统计", "TSaleStatForm"}}) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(ClickNav(main, button));
    // The window, or the box that says why it is not there.
    WaitFor([&] { return DialogAnswerer::FindChild(main, cls, "") || run.WindowNow("", "#32770"); });
    ExpectNoBox(run);
    EXPECT_NE(DialogAnswerer::FindChild(main, cls, ""), nullptr);
  }
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(run.WaitExit());
  EXPECT_EQ(run.ExitCode(), 0u);
}

// A tool's rule as deep as SQLite takes (an OR of 700 product numbers):
// added by the tool while the program runs, the program's next save goes
// through it; the program starts on the file, and refuses, in words naming
// the rule, only a product the rule refuses.
TEST_F(Program, ADeepRuleOfAToolStartsAndRefusesOnlyWhatItRefuses) {
  std::string terms;
  for (int i = 0; i < 700; ++i) terms += "P_NO = 'C" + std::to_string(i) + "' OR ";
  const std::string rule = "CHECK (" + terms + "P_NO NOT LIKE 'C%')";
  ASSERT_TRUE(EnsureDatabaseFile(db));
  ASSERT_NO_FATAL_FAILURE(ExecSql(db, "insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '服装', 0);"
                                      "insert into Products (CLS_ID, P_NO, P_Name) values (1, 'A1', '样品')"));
  // A product added in the product window's dialog: what the program
  // said, or "" when the product was saved.
  auto add = [&](LoggedIn& app, const char16_t* number) -> std::string {
    HWND products = OpenByNav(app, "产品管理", "TProductForm");
    if (!products) return "no product window";
    HWND grid = WaitChild(products, "TDBGridEh");
    if (!grid || !WaitForeground(app.Main)) return "no product list";
    ClickIn(grid, 60, 48);
    WaitFocusIn(grid);
    SendKeys({VK_F1});
    HWND edit = WaitActive(app.Run, "产品资料");
    if (!edit) return "no product dialog";
    Click(ChildrenByPlace(edit, u"TDBEdit").front());
    TypeKeys(std::u16string(number) + u"\r新产品\r");
    WaitProgramIdle();
    Click(WaitChild(edit, "TButton", "保存"));
    WaitFor([&] { return !IsWindowVisible(edit) || app.Run.WindowNow("", "#32770") || app.Run.Exited(); });
    if (app.Run.Exited()) return "the program ended";
    if (!app.Run.WindowNow("", "#32770")) return "";
    const std::string said = AnswerError(app.Run);
    ClickToClose(edit, "取消");
    return said;
  };
  {
    LoggedIn app(dir.Path());
    ASSERT_NE(app.Main, nullptr);
    ASSERT_NO_FATAL_FAILURE(
        ExecSql(db, ("alter table Products add column Code INT CONSTRAINT code_list " + rule).c_str()));
    EXPECT_EQ(add(app, u"C5"), "");
    EXPECT_TRUE(app.Quit());
    EXPECT_EQ(app.Run.ExitCode(), 0u);
  }
  // (Each product added in a program of its own: the product window is
  // opened once a run.)
  for (const char16_t* number : {u"C6", u"C999"}) {
    LoggedIn app(dir.Path());
    ASSERT_NE(app.Main, nullptr) << "no login on the file with the deep rule";
    const std::string said = add(app, number);
    if (number == std::u16string(u"C6")) EXPECT_EQ(said, "");
    else EXPECT_NE(said.find("code_list"), std::string::npos) << said;
    EXPECT_TRUE(app.Quit());
    EXPECT_EQ(app.Run.ExitCode(), 0u);
  }
  ExpectRows(db, "select group_concat(P_NO) from (select P_NO from Products order by P_ID)", {"A1,C5,C6"});
}

// What the start check has to say of values that are no number (a tool's
// '2x' for an order's customer) the program says once the user has logged
// in, over the main window: the login does not wait for it.
TEST_F(Program, TheNoticeOfValuesThatAreNoNumberComesAfterTheLogin) {
  ASSERT_TRUE(EnsureDatabaseFile(db));
  ASSERT_NO_FATAL_FAILURE(
      ExecSql(db, "insert into Customers (C_ID, C_NO, C_Name) values (1, 'C1', '客户');"
                  "insert into Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_JE) "
                  "values (1, '202601010001', '2026-01-01', '2x', 1, 0)"));
  LoggedIn app(dir.Path());
  ASSERT_NE(app.Main, nullptr);
  WaitFor([&] { return app.Run.WindowNow("", "#32770") || app.Run.Exited(); });
  const std::string said = AnswerError(app.Run);
  EXPECT_NE(said.find("不能当作其中的数字使用"), std::string::npos) << said;
  EXPECT_NE(said.find("2x"), std::string::npos) << said;
  EXPECT_TRUE(app.Quit());
  EXPECT_EQ(app.Run.ExitCode(), 0u);
}
