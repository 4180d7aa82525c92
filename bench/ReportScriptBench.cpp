// A report of 20,000 records whose three memos each run a script handler
// before they print, the handler setting its Sender's text, font size and
// tag from the Sender's lines: the ordinary report script. In JScript and
// RodidOdazav a handler's Sender is a Variant, so every member it names is
// reached through one; in PascalScript the handler takes its Sender as a
// TfrxComponent and names the memo's members through a TfrxMemoView. Each
// benchmark prepares the report in its language and, in turn, the
// PascalScript report, in the same run (each first in turn); the time
// reported is the language's processor time, the counters give the
// PascalScript report's and the ratio.
//
//   wine build/bench/reportscript_bench.exe.so
#include <memory>
#include <string>
#include <vector>

#include "PairTiming.h"
#include "benchmark.h"
#include "frxClass.h"
#include "frxPreviewPages.h"
#include "fs_iinterpreter.h"

namespace {

constexpr Integer kRecords = 20000;

struct TSenderReport {
  TfrxReport Report;
  TfrxUserDataSet Data;

  TSenderReport(const char* Language, const char* Script) {
    frxRegisterEngine();
    Report.EngineOptions()->NewSilentMode = simReThrow;
    Data.SetName("Rows");
    Data.SetRangeEnd(reCount);
    Data.SetRangeEndCount(kRecords);
    Report.DataSets()->Add(&Data);
    auto* page = new TfrxReportPage(&Report);
    page->SetName("Page1");
    auto* band = new TfrxMasterData(page);
    band->SetName("MasterData1");
    band->SetTop(20);
    band->SetHeight(24);
    band->SetDataSet(&Data);
    const char* const names[] = {"No", "Name", "Note"};
    for (int k = 0; k < 3; ++k) {
      auto* m = new TfrxMemoView(band);
      m->SetName(names[k]);
      m->SetBounds(k * 200, 2, 190, 20);
      m->SetTextUtf8("备注");
      m->OnBeforePrint = "MemoBP";
    }
    Report.SetScriptLanguage(Language);
    Report.ScriptText()->SetText(Script);
  }

  // Prepares the report; the handler's count of its calls (0 when the
  // preparation failed).
  long long Prepare() {
    if (!Report.PrepareReport()) return 0;
    TfsCustomVariable* n = Report.Script()->Find("n");
    return n ? n->ReadValue().AsInt64() : 0;
  }
};

const char* const PascalScript =
    "var n: Integer;\n"
    "procedure MemoBP(Sender: TfrxComponent);\n"
    "var m: TfrxMemoView;\n"
    "begin\n"
    "  n := n + 1; m := TfrxMemoView(Sender);\n"
    "  m.Text := '第 ' + IntToStr(n) + ' 行'; m.Font.Size := 9 + n mod 2; m.Tag := m.Lines.Count\n"
    "end;\n"
    "begin n := 0 end.\n";

const char* const JScript =
    "var n = 0;\n"
    "function MemoBP(Sender) {\n"
    "  n = n + 1;\n"
    "  Sender.Text = \"第 \" + IntToStr(n) + \" 行\"; Sender.Font.Size = 9 + n % 2; Sender.Tag = Sender.Lines.Count;\n"
    "}\n";

const char* const RodidOdazav =
    "Dim n\n"
    "n = 0\n"
    "Sub MemoBP(Sender)\n"
    "  n = n + 1\n"
    "  Sender.Text = \"第 \" + IntToStr(n) + \" 行\" : Sender.Font.Size = 9 + n Mod 2 : Sender.Tag = Sender.Lines.Count\n"
    "End Sub\n";

void RunBeside(benchmark::State& state, const char* Language, const char* Script) {
  TSenderReport ours(Language, Script), typed("PascalScript", PascalScript);
  std::vector<double> oursCpu, typedCpu;
  long long calls = 0, typedCalls = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    Took a, b;
    if (oursFirst) {
      a = Timed([&] { calls = ours.Prepare(); });
      b = Timed([&] { typedCalls = typed.Prepare(); });
    } else {
      b = Timed([&] { typedCalls = typed.Prepare(); });
      a = Timed([&] { calls = ours.Prepare(); });
    }
    oursFirst = !oursFirst;
    if (calls != 3 * kRecords || typedCalls != 3 * kRecords) {
      static std::string message;
      message = "handlers ran " + std::to_string(calls) + " and " + std::to_string(typedCalls) + " times: " +
                ours.Report.Errors()->Text() + typed.Report.Errors()->Text();
      state.SkipWithError(message.c_str());
      return;
    }
    oursCpu.push_back(a.Cpu);
    typedCpu.push_back(b.Cpu);
    state.SetIterationTime(a.Cpu);
  }
  state.counters["pages"] = ours.Report.PreviewPages()->GetPageCount();
  if (!typedCpu.empty() && Median(typedCpu) > 0) {
    state.counters["pascal_ms"] = Median(typedCpu) * 1e3;
    state.counters["ratio"] = Median(oursCpu) / Median(typedCpu);
  }
}

void BM_PrepareSenderHandlers20K_JScript(benchmark::State& state) { RunBeside(state, "JScript", JScript); }
BENCHMARK(BM_PrepareSenderHandlers20K_JScript)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

void BM_PrepareSenderHandlers20K_RodidOdazav(benchmark::State& state) {
  RunBeside(state, "RodidOdazav", RodidOdazav);
}
BENCHMARK(BM_PrepareSenderHandlers20K_RodidOdazav)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

}  // namespace
