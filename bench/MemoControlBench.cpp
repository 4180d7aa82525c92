// The memo control beside a GTK text view, on the same text and the same
// steps, in the same run. For each length (1 KB, the common note; 64 KB,
// 2 MB and 12 MB of UTF-8: one paragraph of Chinese and Latin words without
// a line break), wrapped and not, each step timed by processor time:
//   shown     the text given to the box (a new memo on a form, 512 x 70 as
//             in 产品管理, a vertical scroll bar, and a horizontal one where
//             it does not wrap) and painted;
//   end       Ctrl+End: the caret after the last character, the end shown;
//   pageup    ten PageUps, each handled and painted before the next;
//   pagedown  ten PageDowns;
//   keyend    a character typed at the end of the text;
//   keystart  a character typed at its start;
//   paste     a paste of 1 MB at the end;
//   copyall   Ctrl+A and Ctrl+C.
// Printed: each step's time, the GTK view's, and the ratio (memo / GTK).
//
// BM_MemoKeys: keys typed into 12 MB where a user types them, at the start,
// in the middle and at the end of
//   chinese   one paragraph of Chinese without a blank (a key typed before
//             its lines moves every one of them),
//   lines     short lines (about forty characters each, CR LF),
// wrapped and not: the text shown (shown), then at each place the caret put
// there and shown (not timed), and ten Chinese characters typed, each
// handled and painted before the next (keystart, keymid, keyend).
//
// The GTK view is bench/GtkTextAnchor.c, a native program built beside this
// one (gtk_text_anchor; TOVANI_GTK_ANCHOR names another), given the same
// texts in files; it times its own steps by its thread's processor time.
// Its run stops at a budget of its processor time (TOVANI_GTK_BUDGET
// seconds, default 120): a step past it shows ">" and the budget, and its
// ratio is an upper bound.
//
//   wine build/bench/memocontrol_bench.exe.so [--benchmark_filter=Keys]
// (with DISPLAY set to an X server, e.g. an Xvfb without window manager).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Clipbrd.h"
#include "Forms.h"
#include "PairTiming.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "benchmark.h"

extern char** environ;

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

// One paragraph of about Bytes bytes of UTF-8 Chinese, its punctuation
// without a blank.
String ChineseParagraph(size_t Bytes) {
  static const char* const words[] = {"订单", "客户名称", "数量与单价，", "备注内容。", "交货日期", "付款方式",
                                      "（含税）", "规格型号、"};
  String s;
  for (unsigned i = 0; s.size() < Bytes; ++i) s += words[(i * 7) % 8];
  return s;
}

// Short lines of about forty characters, to about Bytes bytes.
String ShortLines(size_t Bytes) {
  static const char* const words[] = {"订单", "Order ", "客户名称", "delivery ", "数量与单价，", "备注内容。",
                                      "ABC-123 ", "付款方式 "};
  String s;
  for (unsigned i = 0, n = 0; s.size() < Bytes; ++i) {
    s += words[(i * 7) % 8];
    if (++n == 6 + i % 5) {
      s += "\r\n";
      n = 0;
    }
  }
  return s;
}

enum TStep { Shown, End, PageUp, PageDown, KeyEnd, KeyStart, Paste, CopyAll, StepCount };
const char* const kStepNames[StepCount] = {"shown", "end", "pageup", "pagedown", "keyend", "keystart", "paste",
                                           "copyall"};
enum TKeyStep { KeysShown, KeysStart, KeysMiddle, KeysEnd, KeyStepCount };
const char* const kKeyStepNames[KeyStepCount] = {"shown", "keystart", "keymid", "keyend"};

struct TSide {
  explicit TSide(size_t Steps) : Seconds(Steps), Done(Steps) {}
  std::vector<double> Seconds;
  std::vector<bool> Done;
  double Total() const {
    double t = 0;
    for (double s : Seconds) t += s;
    return t;
  }
  bool AllDone() const {
    for (bool d : Done)
      if (!d) return false;
    return true;
  }
};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A key sent to the box as the keyboard gives it (Ctrl held or not), then
// the box painted.
void Key(HWND Box, WORD VK, bool Ctrl) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = Ctrl ? 0x80 : 0;
  SetKeyboardState(keys);
  SendMessageW(Box, WM_KEYDOWN, VK, 1);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  UpdateWindow(Box);
}

// Our side: a memo on a form, as 产品管理's.
struct TMemoForm {
  TForm Form{nullptr};
  TMemo* Memo;
  HWND H;
  explicit TMemoForm(bool Wrap) {
    Form.SetBounds(20, 20, 600, 200);
    Form.Font()->SetName("宋体");
    Form.Font()->SetSize(9);
    Form.Show();
    Pump();
    Memo = new TMemo(&Form);
    Memo->SetParent(&Form);
    Memo->SetBounds(20, 20, 512, 70);
    Memo->SetWordWrap(Wrap);
    Memo->SetScrollBars(Wrap ? ssVertical : ssBoth);
    H = Memo->Handle();
    Memo->SetFocus();
    Pump();
  }
  ~TMemoForm() {
    Form.Hide();
    Pump();
  }
};

TSide Memo(const String& Text, const String& Pasted, bool Wrap) {
  TSide side(StepCount);
  TMemoForm made(Wrap);
  TMemo* memo = made.Memo;
  const HWND h = made.H;
  auto step = [&](TStep Step, auto&& Work) {
    side.Seconds[Step] += Timed(Work).Cpu;
    side.Done[Step] = true;
  };
  step(Shown, [&] {
    memo->SetText(Text);
    UpdateWindow(h);
  });
  step(End, [&] { Key(h, VK_END, true); });
  for (int i = 0; i < 10; ++i) step(PageUp, [&] { Key(h, VK_PRIOR, false); });
  for (int i = 0; i < 10; ++i) step(PageDown, [&] { Key(h, VK_NEXT, false); });
  Key(h, VK_END, true);
  step(KeyEnd, [&] {
    SendMessageW(h, WM_CHAR, u'好', 1);
    UpdateWindow(h);
  });
  Key(h, VK_HOME, true);
  step(KeyStart, [&] {
    SendMessageW(h, WM_CHAR, u'好', 1);
    UpdateWindow(h);
  });
  Key(h, VK_END, true);
  Clipboard()->SetAsText(Pasted);
  step(Paste, [&] {
    SendMessageW(h, WM_PASTE, 0, 0);
    UpdateWindow(h);
  });
  step(CopyAll, [&] {
    Key(h, 'A', true);
    SendMessageW(h, WM_COPY, 0, 0);
    UpdateWindow(h);
  });
  if (memo->Text().size() != Text.size() + Pasted.size() + 6) std::fprintf(stderr, "the memo lost text\n");
  if (Clipboard()->AsText() != memo->Text()) std::fprintf(stderr, "the memo's copy is not its text\n");
  return side;
}

// The keys of BM_MemoKeys: Chinese characters, each as wide as those of
// the paragraph (a Latin letter, half as wide, moves the lines after it
// only at every other key).
const char16_t kTenKeys[] = u"订单已经发货请查收谢";

// Our side of BM_MemoKeys.
TSide MemoKeys(const String& Text, bool Wrap) {
  TSide side(KeyStepCount);
  TMemoForm made(Wrap);
  const HWND h = made.H;
  side.Seconds[KeysShown] = Timed([&] {
                              made.Memo->SetText(Text);
                              UpdateWindow(h);
                            }).Cpu;
  side.Done[KeysShown] = true;
  const LRESULT units = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
  for (int place = KeysStart; place <= KeysEnd; ++place) {
    const LRESULT at = place == KeysStart ? 0 : place == KeysMiddle ? units / 2 : units;
    SendMessageW(h, EM_SETSEL, WPARAM(at), LPARAM(at));
    SendMessageW(h, EM_SCROLLCARET, 0, 0);
    UpdateWindow(h);
    side.Seconds[place] = Timed([&] {
                            for (char16_t c : std::u16string(kTenKeys)) {
                              SendMessageW(h, WM_CHAR, c, 1);
                              UpdateWindow(h);
                            }
                          }).Cpu;
    side.Done[place] = true;
  }
  if (SendMessageW(h, WM_GETTEXTLENGTH, 0, 0) != units + 30) std::fprintf(stderr, "the memo lost keys\n");
  return side;
}

// ---------------------------------------------------------------------------
// The anchor: a GTK text view (GtkTextAnchor.c), a process of its own.

// A text in a file of the temporary folder for the anchor to read, removed
// with it however the run ends (the anchor may not start at all).
struct TTextFile {
  std::string Path;
  TTextFile(const std::string& Name, const String& Text)
      : Path("/tmp/" + Name + "_" + std::to_string(getpid()) + ".txt") {
    std::ofstream(Path, std::ios::binary) << Text;
  }
  ~TTextFile() { unlink(Path.c_str()); }
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;
};

// A process's processor time as the system counts it (/proc).
double UnixProcessSeconds(pid_t Pid) {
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

// Runs the anchor in Mode ("steps" or "keys") and reads the times of the
// steps Names.
TSide Gtk(const String& Text, const String& Pasted, bool Wrap, double Budget, const char* Mode,
          const char* const* Names, size_t Steps) {
  TSide side(Steps);
  const char* given = std::getenv("TOVANI_GTK_ANCHOR");
  const std::string anchor = given && *given ? given : TOVANI_GTK_ANCHOR;
  const TTextFile textFile("memocontrol_text", Text), pastedFile("memocontrol_paste", Pasted);
  const std::string& text = textFile.Path;
  const std::string& pasted = pastedFile.Path;
  int out[2];
  if (pipe(out) != 0) return side;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string wrap = Wrap ? "1" : "0";
  char* argv[] = {const_cast<char*>(anchor.c_str()), const_cast<char*>(text.c_str()),
                  const_cast<char*>(pasted.c_str()), const_cast<char*>(wrap.c_str()), const_cast<char*>(Mode),
                  nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, anchor.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start the GTK anchor %s\n", anchor.c_str());
    close(out[0]);
    return side;
  }
  // Its lines, as its steps end; stopped past the budget.
  std::string said;
  bool ended = false;
  while (!ended) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 200) > 0) {
      char buffer[4096];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      said.append(buffer, size_t(n));
      ended = said.find("done\n") != std::string::npos;
    } else if (UnixProcessSeconds(pid) > Budget) {
      break;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(out[0]);
  std::istringstream lines(said);
  std::string name;
  double seconds;
  while (lines >> name >> seconds)
    for (size_t s = 0; s < Steps; ++s)
      if (name == Names[s]) {
        side.Seconds[s] = seconds;
        side.Done[s] = true;
      }
  // (The step it was in when stopped: at least the rest of the budget.)
  double used = 0;
  for (size_t s = 0; s < Steps; ++s) used += side.Seconds[s];
  for (size_t s = 0; s < Steps; ++s)
    if (!side.Done[s]) {
      side.Seconds[s] = std::max(0.0, Budget - used);
      break;
    }
  return side;
}

double GtkBudget() {
  const char* given = std::getenv("TOVANI_GTK_BUDGET");
  return given && std::atof(given) > 0 ? std::atof(given) : 120;
}

// The table of steps: ours, the GTK view's, the ratio; a step after the one
// the GTK view was stopped at was not run by it.
void PrintSteps(const TSide& Ours, const TSide& Gtk, const char* const* Names, size_t Steps) {
  std::printf("  %-9s %10s %12s %10s\n", "step", "memo_s", "gtk_s", "ratio");
  auto row = [&](const char* name, double o, double g, bool stopped, bool ran) {
    if (!ran) {
      std::printf("  %-9s %10.4f %12s %10s\n", name, o, "(not run)", "-");
      return;
    }
    char gs[32], ratio[32];
    std::snprintf(gs, sizeof gs, "%s%.4f", stopped ? ">" : "", g);
    if (g > 0) std::snprintf(ratio, sizeof ratio, "%s%.3f", stopped ? "<" : "", o / g);
    else std::snprintf(ratio, sizeof ratio, "-");
    std::printf("  %-9s %10.4f %12s %10s\n", name, o, gs, ratio);
  };
  bool stopped = false;
  for (size_t s = 0; s < Steps; ++s) {
    row(Names[s], Ours.Seconds[s], Gtk.Seconds[s], !Gtk.Done[s], !stopped);
    stopped = stopped || !Gtk.Done[s];
  }
  row("total", Ours.Total(), Gtk.Total(), !Gtk.AllDone(), true);
}

void BM_MemoControl(benchmark::State& state) {
  static const bool kept = KeepFreedMemory();
  (void)kept;
  const size_t bytes = size_t(state.range(0));
  const bool wrap = state.range(1) != 0;
  const String text = Paragraph(bytes, 1), pasted = Paragraph(1 << 20, 3);
  TSide ours(StepCount);
  for (auto _ : state) {
    ours = Memo(text, pasted, wrap);
    state.SetIterationTime(ours.Total());
  }
  const TSide gtk = Gtk(text, pasted, wrap, GtkBudget(), "steps", kStepNames, StepCount);
  std::printf("\n%s of one paragraph (%zu characters), %s:\n",
              bytes >= (1 << 20) ? (std::to_string(bytes >> 20) + " MB").c_str()
                                 : (std::to_string(bytes >> 10) + " KB").c_str(),
              Utf8Length(text), wrap ? "wrapped" : "not wrapped");
  PrintSteps(ours, gtk, kStepNames, StepCount);
  state.counters["memo_s"] = ours.Total();
  state.counters["gtk_s"] = gtk.Total();
  if (gtk.Total() > 0) state.counters["ratio"] = ours.Total() / gtk.Total();
}

void BM_MemoKeys(benchmark::State& state) {
  static const bool kept = KeepFreedMemory();
  (void)kept;
  const bool lines = state.range(0) != 0, wrap = state.range(1) != 0;
  const String text = lines ? ShortLines(12 << 20) : ChineseParagraph(12 << 20);
  TSide ours(KeyStepCount);
  for (auto _ : state) {
    ours = MemoKeys(text, wrap);
    state.SetIterationTime(ours.Total() - ours.Seconds[KeysShown]);
  }
  const TSide gtk = Gtk(text, "", wrap, GtkBudget(), "keys", kKeyStepNames, KeyStepCount);
  std::printf("\nten keys at each place of 12 MB of %s (%zu characters), %s:\n",
              lines ? "short lines" : "one paragraph of Chinese", Utf8Length(text), wrap ? "wrapped" : "not wrapped");
  PrintSteps(ours, gtk, kKeyStepNames, KeyStepCount);
  for (int s = KeysStart; s <= KeysEnd; ++s) state.counters[std::string(kKeyStepNames[s]) + "_s"] = ours.Seconds[s];
}

}  // namespace

BENCHMARK(BM_MemoKeys)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"lines", "wrap"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

BENCHMARK(BM_MemoControl)
    ->ArgsProduct({{1 << 10, 64 << 10, 2 << 20, 12 << 20}, {1, 0}})
    ->ArgNames({"bytes", "wrap"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
