// A typist at the order editor (销售单), measured by the program's processor
// time. The keys go the way the keyboard's do: sent as input (SendInput),
// they wait in the queue and reach the editor through the program's message
// loop as WM_KEYDOWN, WM_CHAR and WM_KEYUP, so that everything a key costs
// runs: the enabled states of the actions brought up to date, the idle
// handling, the editors' and the grid's work and their painting. Each order
// is a customer (C002 Return) and its lines, each line typed as a fast
// typist types it (P002 Tab 5 Return, the quantity, Tab, a note, "+" for
// the next line; the last line ends with Return), then Tab Return Tab Tab
// Return reach 保存, which saves the order and closes the editor.
//   TypedAhead  every key of the order sent at once as soon as the editor
//               is on the screen: the program reads them one after the
//               other without resting (a typist faster than the program, or
//               a program kept waiting for a processor);
//   KeyByKey    the next key sent each time the program rests: it shows
//               each key before the next comes (a typist it keeps up with).
// An order of 21 lines and one of a single line are typed in turn, and
// "line_cpu_ms" is the difference of their processor times over the 20
// lines more: the processor time of the program (all its threads) a line,
// the editor's opening, its first painting and the save left out (the
// median of the runs; "line_cpu_ms_least" from the least time of each
// order: on a busy machine each request to the Wine server costs the more
// the busier it is, and the least time is nearest what the work costs).
//
//   KeysOnAFormOfActions  keys typed into an edit on a form of 40 actions,
//               each served by a button and with a handler that brings its
//               enabled state up to date; "key_cpu_us" is the processor
//               time a key, "updates_a_key" how many times the handlers
//               ran a key (typed ahead and key by key).
//
// The same source builds against the build the issue compares with, so
// that both can be timed on the same work:
//   wine build/bench/ordertyping_bench.exe.so
// (with DISPLAY set to an X server, e.g. an Xvfb without window manager).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ADODB.h"
#include "ActnList.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "cxEditStartup.h"
#include "uDataForm.h"
#include "uSaleEditForm.h"
#include "benchmark.h"
#if __has_include("UnitFinalization.h")
#include "UnitFinalization.h"
#define TOVANI_UNIT_FINALIZATION 1
#endif

// The form files of the program's windows, built into its library.
void TovaniRegisterForms_app();

namespace {

// On a display without window manager, Wine waits two seconds for each
// managed window that is hidden: the benchmark's windows are unmanaged,
// as the test programs' are (a setting of this program alone).
const bool kUnmanagedWindows = [] {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER,
                      reinterpret_cast<LPCWSTR>(u"Software\\Wine\\AppDefaults\\ordertyping_bench.exe\\X11 Driver"),
                      0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"Managed"), 0, REG_SZ, reinterpret_cast<const BYTE*>(u"N"),
                   2 * sizeof(char16_t));
    RegCloseKey(key);
  }
  return true;
}();

double ProcessCpu() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Keys as the keyboard sends them: a character is its key with Shift
// around it where the layout needs Shift ("C", "+").
struct TKeys {
  // One key pressed and released (with Shift when asked), a step of its own.
  std::vector<std::vector<INPUT>> Steps;
  static INPUT Key(WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return i;
  }
  TKeys& Press(WORD vk, bool shift = false) {
    std::vector<INPUT> step;
    if (shift) step.push_back(Key(VK_SHIFT, false));
    step.push_back(Key(vk, false));
    step.push_back(Key(vk, true));
    if (shift) step.push_back(Key(VK_SHIFT, true));
    Steps.push_back(step);
    return *this;
  }
  TKeys& Type(const std::string& text) {
    for (char c : text) {
      const SHORT k = VkKeyScanW(char16_t(c));
      Press(WORD(k & 0xFF), (k & 0x100) != 0);
    }
    return *this;
  }
  static void Send(const std::vector<INPUT>& in) {
    SendInput(UINT(in.size()), const_cast<INPUT*>(in.data()), sizeof(INPUT));
  }
};

// The keys of an order of `Lines` lines, saved at the end.
TKeys OrderKeys(int Lines) {
  TKeys k;
  k.Type("C002").Press(VK_RETURN);
  for (int n = 1; n <= Lines; ++n) {
    char note[8];
    std::snprintf(note, sizeof note, "L%02d", n);
    k.Type("P002").Press(VK_TAB).Type("5").Press(VK_RETURN).Type(std::to_string(n)).Press(VK_TAB).Type(note);
    if (n < Lines) k.Type("+");
    else k.Press(VK_RETURN);
  }
  k.Press(VK_TAB).Press(VK_RETURN).Press(VK_TAB).Press(VK_TAB).Press(VK_RETURN);
  return k;
}

// Sends the keys to a form shown modally once it is the foreground window:
// all at once (ahead) or one each time the program rests. With `Done`, the
// form is closed once the keys are read (it has no keys of its own that
// close it).
class TTypist {
 public:
  TTypist(TCustomForm* Form, TKeys Keys, bool Ahead, bool CloseWhenRead)
      : FForm(Form), FKeys(std::move(Keys)), FAhead(Ahead), FClose(CloseWhenRead) {
    Application->OnIdle = [this](TObject*, bool& Done) { Idle(Done); };
  }
  ~TTypist() { Application->OnIdle = nullptr; }
  bool Failed = false;
  // Run once the form is the foreground window, before the first key.
  std::function<void()> OnForeground;

 private:
  void Idle(bool& Done) {
    if (!FForm->HandleAllocated() || GetForegroundWindow() != FForm->Handle()) {
      // (Not yet the window the keyboard's keys go to: looked at again soon.)
      if (++FWaits > 2000) {
        Failed = true;
        FForm->SetModalResult(mrCancel);
      } else {
        Sleep(1);
      }
      Done = false;
      return;
    }
    if (OnForeground) {
      std::exchange(OnForeground, nullptr)();
      Done = false;
      return;
    }
    if (FNext < FKeys.Steps.size()) {
      if (FAhead) {
        std::vector<INPUT> all;
        for (; FNext < FKeys.Steps.size(); ++FNext) all.insert(all.end(), FKeys.Steps[FNext].begin(), FKeys.Steps[FNext].end());
        TKeys::Send(all);
      } else {
        TKeys::Send(FKeys.Steps[FNext++]);
      }
    } else if (FClose) {
      FForm->SetModalResult(mrOk);
      Done = false;
    }
  }
  TCustomForm* FForm;
  TKeys FKeys;
  bool FAhead, FClose;
  size_t FNext = 0;
  int FWaits = 0;
};

// The program's data module over a data.mdb of its own, the administrator
// logged in, one customer and one product.
struct TProgram {
  std::string Folder;
  TProgram() {
    char tmpl[] = "/tmp/tovani-ordertyping-XXXXXX";
    if (mkdtemp(tmpl)) Folder = tmpl;
    SetProgramFolder(Folder);
    TovaniRegisterForms_app();
    cxEditFrameworkStartup();
#ifdef TOVANI_UNIT_FINALIZATION
    // (Released with the units' state, while Wine runs, as the program does.)
    AddUnitFinalization(&cxEditFrameworkShutdown);
#endif
    DataForm = TDataModule::Create<TDataForm>(nullptr);
#ifdef TOVANI_UNIT_FINALIZATION
    AddUnitFinalization([](void*) {
      delete DataForm;
      DataForm = nullptr;
    }, nullptr);
#endif
    DataForm->User->Close();
    DataForm->User->Parameters()->ParamByName("id")->SetAsString(Scalar("select U_ID from Users where U_Name = '管理员'"));
    DataForm->User->Open();
    DataForm->conn->Execute("insert into Customers (C_NO, C_Name) values ('C002', '客户乙')");
    DataForm->conn->Execute(
        "insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Enabled) values (0, 'P002', '配件', 20, 1)");
  }
  // The first value a query answers.
  static String Scalar(const String& Sql) {
    TADOQuery* q = DataForm->Query;
    q->Close();
    q->SQL()->SetText(Sql);
    q->Open();
    const String v = q->IsEmpty() ? String() : q->Fields().Fields(0)->AsString();
    q->Close();
    return v;
  }
  // The lines of the last order saved.
  int LastOrderLines() {
    return StrToIntDef(Scalar("select count(*) from Orders_d where O_ID = (select max(O_ID) from Orders)"), -1);
  }
};

TProgram& Program() {
  static TProgram* p = new TProgram();   // (kept: freed with the process)
  return *p;
}

// One order typed into a new editor; its processor time, or a negative
// number when the order was not saved whole.
double TypeOrder(int Lines, bool Ahead) {
  std::unique_ptr<TSaleEditForm> editor(TCustomForm::Create<TSaleEditForm>(nullptr));
  editor->NewOrder();
  TTypist typist(editor.get(), OrderKeys(Lines), Ahead, false);
  const double t0 = ProcessCpu();
  const Integer result = editor->ShowModal();
  const double t1 = ProcessCpu();
  if (typist.Failed || result != mrOk || Program().LastOrderLines() != Lines) return -1;
  return t1 - t0;
}

void BM_OrderTyping(benchmark::State& state) {
  const bool ahead = state.range(0) == 0;
  Program();
  std::vector<double> perLine, longOrder, shortOrder;
  for (auto _ : state) {
    const double one = TypeOrder(1, ahead);
    const double many = TypeOrder(21, ahead);
    if (one < 0 || many < 0) {
      state.SkipWithError("an order typed was not saved whole");
      return;
    }
    perLine.push_back((many - one) / 20);
    longOrder.push_back(many);
    shortOrder.push_back(one);
    state.SetIterationTime(many);
  }
  state.counters["line_cpu_ms"] = MedianOf(perLine) * 1e3;
  state.counters["line_cpu_ms_least"] =
      (*std::min_element(longOrder.begin(), longOrder.end()) - *std::min_element(shortOrder.begin(), shortOrder.end())) /
      20 * 1e3;
  state.counters["order21_cpu_ms"] = MedianOf(longOrder) * 1e3;
}

// A form of 40 actions, each served by a button, and an edit with the
// keyboard.
struct TFormOfActions {
  std::unique_ptr<TForm> Form{new TForm(nullptr)};
  TEdit* Edit = nullptr;
  long Updates = 0;
  TFormOfActions() {
    Form->SetBounds(40, 40, 900, 420);
    auto* list = new TActionList(Form.get());
    for (int i = 0; i < 40; ++i) {
      auto* a = new TAction(Form.get());
      a->SetActionList(list);
      a->SetCaption("命令" + std::to_string(i + 1));
      a->OnUpdate = [this, a](TObject*) {
        ++Updates;
        a->SetEnabled(Edit && !Edit->Text().empty());
      };
      a->OnExecute = [](TObject*) {};
      auto* b = new TButton(Form.get());
      b->SetBounds(10 + (i % 10) * 88, 50 + (i / 10) * 32, 84, 26);
      b->SetParent(Form.get());
      b->SetAction(a);
    }
    Edit = new TEdit(Form.get());
    Edit->SetBounds(10, 10, 300, 24);
    Edit->SetParent(Form.get());
    Edit->SetTabOrder(0);
  }
};

void BM_KeysOnAFormOfActions(benchmark::State& state) {
  const bool ahead = state.range(0) == 0;
  const int keys = 200;
  Program();
  std::vector<double> perKey, updates;
  for (auto _ : state) {
    TFormOfActions f;
    TKeys k;
    for (int i = 0; i < keys; ++i) k.Type(std::string(1, char('a' + i % 26)));
    TTypist typist(f.Form.get(), k, ahead, true);
    typist.OnForeground = [&] { f.Edit->SetFocus(); };
    const double t0 = ProcessCpu();
    f.Form->ShowModal();
    const double t1 = ProcessCpu();
    if (typist.Failed || f.Edit->Text().size() != size_t(keys)) {
      state.SkipWithError("the keys did not reach the edit");
      return;
    }
    perKey.push_back((t1 - t0) / keys);
    updates.push_back(double(f.Updates) / keys);
    state.SetIterationTime(t1 - t0);
  }
  state.counters["key_cpu_us"] = MedianOf(perKey) * 1e6;
  state.counters["key_cpu_us_least"] = *std::min_element(perKey.begin(), perKey.end()) * 1e6;
  state.counters["updates_a_key"] = MedianOf(updates);
}

}  // namespace

BENCHMARK(BM_OrderTyping)->ArgName("key_by_key")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_KeysOnAFormOfActions)->ArgName("key_by_key")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
