// The memo control with one long paragraph, beside Wine's notepad with word
// wrap on the same text, in the same run. For each length (64 KB, 256 KB,
// 2 MB and 12 MB of UTF-8: Chinese and Latin words without a line break;
// and a short note of 1 KB, the common form, whose paste is 1 KB too)
// the same steps, each timed by processor time:
//   shown   the text given to the memo (a new one on a form, 512 x 70 as in
//           产品管理, word wrap, a vertical scroll bar) and painted;
//           notepad: started on the text's file, less its start on an
//           empty file;
//   end     Ctrl+End: the caret after the last character, the end shown;
//   typed   a character typed there;
//   paste   a paste of 1 MB (the clipboard holds a paragraph of 1 MB).
// Printed: each step's time, notepad's, and the ratio (memo / notepad);
// the memo's time per megabyte it was given (the paragraph and the paste).
// Notepad runs as a process of its own (its word wrap and font, 宋体 9 as
// the memo's, set in its settings for the run and put back after); its
// processor time is read from the system. Its steps stop at a budget of its
// processor time (TOVANI_NOTEPAD_BUDGET seconds, default 60): a step past
// it shows ">" and the budget, and its ratio is an upper bound. The system's
// edit wraps a paragraph at a cost that grows with its square: the memo's
// time per megabyte stays flat across the lengths.
//
//   wine build/bench/memocontrol_bench.exe.so
// (with DISPLAY set to an X server, e.g. an Xvfb without window manager).
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Clipbrd.h"
#include "Forms.h"
#include "PairTiming.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "benchmark.h"

namespace {

const bool kUnmanagedWindows = [] {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER,
                      reinterpret_cast<LPCWSTR>(u"Software\\Wine\\AppDefaults\\memocontrol_bench.exe\\X11 Driver"), 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"Managed"), 0, REG_SZ, reinterpret_cast<const BYTE*>(u"N"),
                   2 * sizeof(char16_t));
    RegCloseKey(key);
  }
  return true;
}();

// One paragraph of about Bytes bytes of UTF-8.
String Paragraph(size_t Bytes, unsigned Seed) {
  static const char* const words[] = {"订单", "Order ", "客户名称", "delivery ", "数量与单价，", "备注内容。",
                                      "ABC-123 ", "付款方式 "};
  String s;
  for (unsigned i = Seed; s.size() < Bytes; ++i) s += words[(i * 7) % 8];
  return s;
}

enum TStep { Shown, End, Typed, Paste, StepCount };
const char* const kStepNames[StepCount] = {"shown", "end", "typed", "paste"};

struct TSide {
  double Seconds[StepCount] = {};
  bool Stopped[StepCount] = {};   // (notepad: stopped at the budget)
  double Total() const {
    double t = 0;
    for (double s : Seconds) t += s;
    return t;
  }
  bool AnyStopped() const {
    for (bool s : Stopped)
      if (s) return true;
    return false;
  }
};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void SetClipboardText(const String& Text) { Clipboard()->SetAsText(Text); }

// Our side: a memo on a form, as 产品管理's.
TSide Memo(const String& Text, const String& Pasted) {
  TSide side;
  TForm form(nullptr);
  form.SetBounds(20, 20, 600, 200);
  form.Font()->SetName("宋体");
  form.Font()->SetSize(9);
  form.Show();
  Pump();
  auto* memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetBounds(20, 20, 512, 70);
  memo->SetScrollBars(ssVertical);
  const HWND h = memo->Handle();
  memo->SetFocus();
  Pump();
  SetClipboardText(Pasted);
  side.Seconds[Shown] = Timed([&] {
    memo->SetText(Text);
    UpdateWindow(h);
  }).Cpu;
  side.Seconds[End] = Timed([&] {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(h, WM_KEYDOWN, VK_END, 1);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    UpdateWindow(h);
  }).Cpu;
  side.Seconds[Typed] = Timed([&] {
    SendMessageW(h, WM_CHAR, u'好', 1);
    UpdateWindow(h);
  }).Cpu;
  side.Seconds[Paste] = Timed([&] {
    SendMessageW(h, WM_PASTE, 0, 0);
    UpdateWindow(h);
  }).Cpu;
  if (memo->Text().size() != Text.size() + Pasted.size() + 3) std::fprintf(stderr, "the memo lost text\n");
  form.Hide();
  Pump();
  return side;
}

// ---------------------------------------------------------------------------
// The anchor: Wine's notepad.

// A process's processor time as the system counts it (/proc; Wine's
// GetProcessTimes for another process gives only its start's), found by a
// text of its command line.
long UnixPidOf(const std::string& CommandLinePart) {
  long found = 0;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const long pid = std::atol(e->d_name);
      if (pid <= 0) continue;
      std::ifstream in("/proc/" + std::string(e->d_name) + "/cmdline", std::ios::binary);
      const std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (cmd.find(CommandLinePart) != std::string::npos && cmd.find("notepad") != std::string::npos) found = pid;
    }
    closedir(d);
  }
  return found;
}

double UnixProcessSeconds(long Pid) {
  std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  // (After the name: state, then 10 fields, then user and system time.)
  for (int i = 0; i < 13 && rest >> field; ++i)
    if (i >= 11) ticks += std::atof(field.c_str());
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// Notepad's settings for the run: word wrap, the memo's font, a window
// whose edit is about as wide as the memo. The settings it had come back
// when the run ends.
class TNotepadSettings {
 public:
  TNotepadSettings() {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(u"Software\\Microsoft\\Notepad"), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &FKey, nullptr) != ERROR_SUCCESS)
      return;
    SetDword(u"fWrap", 1);
    SetDword(u"fStatusBar", 0);
    SetDword(u"iPointSize", 90);
    SetDword(u"iWindowPosX", 40);
    SetDword(u"iWindowPosY", 300);
    SetDword(u"iWindowPosDX", 540);
    SetDword(u"iWindowPosDY", 140);
    Keep(u"lfFaceName");
    const char16_t face[] = u"宋体";
    RegSetValueExW(FKey, reinterpret_cast<LPCWSTR>(u"lfFaceName"), 0, REG_SZ, reinterpret_cast<const BYTE*>(face),
                   sizeof face);
  }
  ~TNotepadSettings() {
    if (!FKey) return;
    for (const auto& [name, value] : FKept) {
      if (value.empty()) RegDeleteValueW(FKey, reinterpret_cast<LPCWSTR>(name.c_str()));
      else RegSetValueExW(FKey, reinterpret_cast<LPCWSTR>(name.c_str()), 0, FTypes.at(name), value.data(), DWORD(value.size()));
    }
    RegCloseKey(FKey);
  }

 private:
  void Keep(const char16_t* Name) {
    DWORD type = 0, size = 0;
    std::vector<BYTE> value;
    if (RegQueryValueExW(FKey, reinterpret_cast<LPCWSTR>(Name), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      value.resize(size);
      RegQueryValueExW(FKey, reinterpret_cast<LPCWSTR>(Name), nullptr, &type, value.data(), &size);
    }
    FKept.emplace_back(Name, value);
    FTypes[Name] = type;
  }
  void SetDword(const char16_t* Name, DWORD Value) {
    Keep(Name);
    RegSetValueExW(FKey, reinterpret_cast<LPCWSTR>(Name), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value),
                   sizeof Value);
  }
  HKEY FKey = nullptr;
  std::vector<std::pair<std::u16string, std::vector<BYTE>>> FKept;
  std::map<std::u16string, DWORD> FTypes;
};

struct TFindNotepad {
  DWORD Process;
  HWND Found;
};

BOOL CALLBACK FindNotepad(HWND Window, LPARAM Param) {
  auto* f = reinterpret_cast<TFindNotepad*>(Param);
  DWORD pid = 0;
  GetWindowThreadProcessId(Window, &pid);
  char16_t cls[32] = {};
  GetClassNameW(Window, reinterpret_cast<LPWSTR>(cls), 32);
  if (pid != f->Process || std::u16string(cls) != u"Notepad") return TRUE;
  f->Found = Window;
  return FALSE;
}

// Notepad started on a file, with the way to run its steps.
class TNotepad {
 public:
  TNotepad(const std::string& File, double Budget) : FBudget(Budget) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::u16string cmd = u"notepad.exe \"" + Utf8ToUtf16(File) + u"\"";
    if (!CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(cmd.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &FInfo))
      return;
    FStarted = true;
    // (The file's name is the run's own.)
    const std::string name = File.substr(File.find_last_of("\\/") + 1);
    for (int i = 0; i < 1000 && !FPid; ++i) {
      FPid = UnixPidOf(name);
      if (!FPid) Sleep(10);
    }
  }
  ~TNotepad() {
    if (!FStarted) return;
    TerminateProcess(FInfo.hProcess, 0);
    WaitForSingleObject(FInfo.hProcess, 10000);
    CloseHandle(FInfo.hThread);
    CloseHandle(FInfo.hProcess);
  }
  double Seconds() const { return FPid ? UnixProcessSeconds(FPid) : 0; }
  bool Over() const { return Seconds() > FBudget; }
  // Waits until its window holds the file (it waits for input with its
  // edit made); false when it stopped at the budget.
  bool Shown() {
    if (!FStarted) return false;
    for (;;) {
      if (WaitForInputIdle(FInfo.hProcess, 200) == 0) {
        TFindNotepad f{FInfo.dwProcessId, nullptr};
        EnumWindows(FindNotepad, LPARAM(&f));
        if (f.Found) FEdit = FindWindowExW(f.Found, nullptr, reinterpret_cast<LPCWSTR>(u"Edit"), nullptr);
        if (FEdit) return Answered();
      }
      if (Over()) return false;
      Pump();
    }
  }
  // Sends its edit a message and waits until it is done (false: stopped at
  // the budget).
  bool Send(UINT Msg, WPARAM WParam, LPARAM LParam) {
    // (Sent with a short wait: a step past the budget is stopped, not
    // waited for.)
    DWORD_PTR r = 0;
    SendMessageTimeoutW(FEdit, Msg, WParam, LParam, SMTO_NORMAL, 200, &r);
    return Answered();
  }
  LRESULT Length() {
    DWORD_PTR n = 0;
    SendMessageTimeoutW(FEdit, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &n);
    return LRESULT(n);
  }

 private:
  // It answers a message (it has done what it was sent before, and
  // painted): or stopped at the budget.
  bool Answered() {
    for (;;) {
      DWORD_PTR r = 0;
      if (SendMessageTimeoutW(FEdit, WM_NULL, 0, 0, SMTO_NORMAL, 200, &r)) {
        RedrawWindow(FEdit, nullptr, nullptr, RDW_UPDATENOW);
        if (SendMessageTimeoutW(FEdit, WM_NULL, 0, 0, SMTO_NORMAL, 200, &r)) return true;
      }
      if (Over()) return false;
      Pump();
    }
  }
  PROCESS_INFORMATION FInfo{};
  long FPid = 0;
  bool FStarted = false;
  HWND FEdit = nullptr;
  double FBudget;
};

// A file in the system's temporary folder (a Windows path, as notepad is
// given it) holding Text as UTF-8 with its mark, as notepad reads it.
std::string WriteTextFile(const std::string& Name, const String& Text) {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  const std::string path = std::string(folder) + Name;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    const String all = "\xEF\xBB\xBF" + Text;
    DWORD written = 0;
    WriteFile(f, all.data(), DWORD(all.size()), &written, nullptr);
    CloseHandle(f);
  }
  return path;
}

TSide Notepad(const String& Text, const String& Pasted, double Budget) {
  TSide side;
  TNotepadSettings settings;
  // Its start, on an empty file, is not the text's.
  double start = 0;
  {
    TNotepad empty(WriteTextFile("memocontrol_empty_" + std::to_string(getpid()) + ".txt", ""), Budget);
    if (empty.Shown()) start = empty.Seconds();
  }
  TNotepad pad(WriteTextFile("memocontrol_text_" + std::to_string(getpid()) + ".txt", Text), Budget);
  SetClipboardText(Pasted);
  auto step = [&](TStep Step, double Before, bool Done) {
    side.Seconds[Step] = std::max(0.0, pad.Seconds() - Before);
    side.Stopped[Step] = !Done;
    return Done;
  };
  if (!step(Shown, start, pad.Shown())) return side;
  double before = pad.Seconds();
  const WPARAM end = WPARAM(pad.Length());
  const bool ended = pad.Send(EM_SETSEL, end, end) && pad.Send(EM_SCROLLCARET, 0, 0);
  if (!step(End, before, ended)) return side;
  before = pad.Seconds();
  if (!step(Typed, before, pad.Send(WM_CHAR, u'好', 1))) return side;
  before = pad.Seconds();
  step(Paste, before, pad.Send(WM_PASTE, 0, 0));
  return side;
}

void BM_MemoControl(benchmark::State& state) {
  static const bool kept = KeepFreedMemory();
  (void)kept;
  const size_t bytes = size_t(state.range(0));
  const char* budgetGiven = std::getenv("TOVANI_NOTEPAD_BUDGET");
  const double budget = budgetGiven && std::atof(budgetGiven) > 0 ? std::atof(budgetGiven) : 60;
  // (A short note, the common form, is given a paste of its own length.)
  const String text = Paragraph(bytes, 1), pasted = Paragraph(bytes < (64 << 10) ? bytes : 1 << 20, 3);
  TSide ours, pad;
  for (auto _ : state) {
    ours = Memo(text, pasted);
    state.SetIterationTime(ours.Total());
  }
  pad = Notepad(text, pasted, budget);
  const double mb = double(bytes) / (1 << 20);
  std::printf("\n%s of one paragraph (%zu characters):\n", bytes >= (1 << 20) ? (std::to_string(bytes >> 20) + " MB").c_str()
                                                                                : (std::to_string(bytes >> 10) + " KB").c_str(),
              Utf8Length(text));
  std::printf("  %-6s %12s %14s %10s\n", "step", "memo_s", "notepad_s", "ratio");
  auto row = [&](const char* name, double o, double n, bool stopped) {
    char np[32], ratio[32];
    std::snprintf(np, sizeof np, "%s%.3f", stopped ? ">" : "", n);
    if (n > 0) std::snprintf(ratio, sizeof ratio, "%s%.4f", stopped ? "<" : "", o / n);
    else std::snprintf(ratio, sizeof ratio, "-");
    std::printf("  %-6s %12.4f %14s %10s\n", name, o, np, ratio);
  };
  bool stopped = false;
  for (int s = 0; s < StepCount; ++s) {
    // (A step after one stopped at the budget was not run.)
    const bool ran = !stopped;
    stopped = stopped || pad.Stopped[s];
    if (ran) row(kStepNames[s], ours.Seconds[s], pad.Seconds[s], pad.Stopped[s]);
    else std::printf("  %-6s %12.4f %14s %10s\n", kStepNames[s], ours.Seconds[s], "(not run)", "-");
  }
  row("total", ours.Total(), pad.Total(), pad.AnyStopped());
  // (Per megabyte of what the memo was given: the paragraph and the paste.)
  const double given = mb + double(pasted.size()) / (1 << 20);
  std::printf("  memo: %.4f s of processor time per MB given (the paragraph and the paste)\n", ours.Total() / given);
  state.counters["memo_s"] = ours.Total();
  state.counters["memo_s_per_MB"] = ours.Total() / given;
  state.counters["notepad_s"] = pad.Total();
  if (pad.Total() > 0) state.counters["ratio"] = ours.Total() / pad.Total();
}

}  // namespace

BENCHMARK(BM_MemoControl)
    ->Arg(1 << 10)
    ->Arg(64 << 10)
    ->Arg(256 << 10)
    ->Arg(2 << 20)
    ->Arg(12 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
