// Report text that the program's PostScript writer draws with more than the
// print font: 10,000 fullwidth characters (30 KB of text) in a face that
// lacks them, and 10,000 characters of underlined and struck-out text in
// that face, twenty pages, printed to the CUPS PDF queue "TovaniPDF"
// (scripts/cups.sh) until the queue's PDF is complete.
// - BM_PrintStyledText_VsPlainText: next to the same characters printed
//   plain in the print font (the writer's own speed), in turn; the medians
//   of the turns by wall clock (ours_s, plain_s, ratio) and by the printing
//   thread's processor time (ours_cpu_s, plain_cpu_s, cpu_ratio).
//
//   wine build/bench/printtext_bench.exe.so
#include <memory>
#include <string>
#include <vector>

#include "PairTiming.h"
#include "PrintedPdf.h"
#include "Utf8.h"
#include "benchmark.h"
#include "frxClass.h"
#include "frxPreviewPages.h"
#include "frxPrinter.h"

namespace {

constexpr int kPagesEach = 10;
constexpr int kCharsAPage = 1000;

// Twenty pages of 1,000 characters: ten of fullwidth letters and digits,
// five underlined and five struck out; Styled in a face without fullwidth
// forms, else plain in the print font.
std::unique_ptr<TfrxReport> TextReport(bool Styled) {
  frxRegisterEngine();
  auto report = std::make_unique<TfrxReport>();
  report->EngineOptions()->NewSilentMode = simSilent;
  report->ShowProgress = false;
  report->PrintOptions()->ShowDialog = false;
  report->PrintOptions()->Printer = printed_pdf::Queue();
  std::u16string wide, words;
  for (int i = 0; wide.size() < kCharsAPage; ++i) {
    wide += char16_t(0xFF21 + i % 26);
    if (i % 10 == 9) wide += char16_t(0xFF10 + i / 10 % 10);
  }
  wide.resize(kCharsAPage);
  while (words.size() < kCharsAPage) words += u"Struck and underlined words 12345 ";
  words.resize(kCharsAPage);
  for (int p = 0; p < 2 * kPagesEach; ++p) {
    auto* page = new TfrxReportPage(report.get());
    page->SetName("Page" + std::to_string(p));
    page->SetPaperSize(9);
    auto* band = new TfrxReportTitle(page);
    band->SetName("Title" + std::to_string(p));
    band->SetHeight(900);
    auto* memo = new TfrxMemoView(band);
    memo->SetName("Text" + std::to_string(p));
    memo->SetBounds(0, 0, 700, 880);
    memo->WordWrap = true;
    memo->SetText(p < kPagesEach ? wide : words);
    if (Styled) {
      memo->Font()->SetName("DejaVu Sans");
      if (p >= kPagesEach) memo->Font()->SetStyle({p % 2 ? fsUnderline : fsStrikeOut});
    } else {
      memo->Font()->SetName("宋体");
    }
  }
  return report->PrepareReport() ? std::move(report) : nullptr;
}

// Prints the report and waits for the queue's PDF; its page count (0 when none came).
int PrintAndWait(TfrxReport& Report, const std::string& Stem) {
  const std::string title = printed_pdf::UniqueTitle(Stem);
  Report.ReportOptions()->Name = title;
  if (!Report.PreviewPages()->Print()) return 0;
  const std::string pdf = printed_pdf::WaitFor(title, 600);
  const int pages = pdf.empty() ? 0 : printed_pdf::PageCount(pdf);
  printed_pdf::Remove(pdf);
  return pages;
}

void BM_PrintStyledText_VsPlainText(benchmark::State& state) {
  if (frxGetPrinters()->IndexOfPrinter(printed_pdf::Queue()) < 0) {
    state.SkipWithError("no printer TovaniPDF (scripts/cups.sh sets it up)");
    for (auto _ : state) {
    }
    return;
  }
  std::unique_ptr<TfrxReport> styled = TextReport(true), plain = TextReport(false);
  if (!styled || !plain) {
    state.SkipWithError("the reports were not prepared");
    for (auto _ : state) {
    }
    return;
  }
  std::vector<double> ours, anchor, oursCpu, anchorCpu;
  for (auto _ : state) {
    int a = 0, b = 0;
    const Took t = Timed([&] { a = PrintAndWait(*styled, "tovani_bench_styled"); });
    const Took u = Timed([&] { b = PrintAndWait(*plain, "tovani_bench_plain"); });
    if (a != 2 * kPagesEach || b != 2 * kPagesEach) state.SkipWithError("a printed PDF lacks pages");
    ours.push_back(t.Wall);
    anchor.push_back(u.Wall);
    oursCpu.push_back(t.Cpu);
    anchorCpu.push_back(u.Cpu);
    state.SetIterationTime(t.Wall + u.Wall);
  }
  if (ours.empty()) return;
  state.counters["ours_s"] = Median(ours);
  state.counters["plain_s"] = Median(anchor);
  state.counters["ratio"] = Median(ours) / Median(anchor);
  state.counters["ours_cpu_s"] = Median(oursCpu);
  state.counters["plain_cpu_s"] = Median(anchorCpu);
  state.counters["cpu_ratio"] = Median(oursCpu) / Median(anchorCpu);
}
BENCHMARK(BM_PrintStyledText_VsPlainText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
