// The list report of ListReport.h: 40 rows a page, page header, group
// footer with a sum every 200 rows, page footer with the page count.
// - BM_PrepareListReport: 1,000 pages prepared; pages a second and the
//   process's memory (resident set at its peak and after the run) with the
//   size of the prepared report's XML.
// - BM_PrepareListReportInAHeapOfPieces_VsTidy: the same 1,000 pages while
//   the heap keeps 200,000 free pieces of 32 to 2,080 bytes between pieces
//   in use, beside the same run in a tidy heap (the run's memory measures
//   must not cost with the heap's pieces).
// - BM_PreparePictureRowsInAHeapOfPieces_VsTidy: the same for 300 rows
//   each showing a picture whose decoding asks for megabytes.
// - BM_PrepareListReport_VsReportLab: 10,000 and 100,000 rows prepared, next
//   to ReportLab laying out the same rows into a PDF (bench/reportlab_list.py)
//   in the same run, in turn, with the ratios; the memory the prepared pages
//   hold (heap in use after the preparation less before it, per page), and
//   the peak resident memory of each process (ours from the preparation's
//   start; run the benchmark alone for a peak not raised by the others).
// - BM_PrintListReport_VsReportLab: 1,000, 10,000 and 100,000 rows (about
//   22, 213 and 2,125 pages) printed as a user waits for it: a fresh process
//   (reportengine_print_once, PrintListOnce.cpp) prepares and prints to the
//   CUPS PDF queue "TovaniPDF" (scripts/cups.sh), timed from its start until
//   the queue's PDF is complete, next to ReportLab's whole script (interpreter
//   start included); the printed PDF is checked for every row, subtotal and
//   page footer; our process's peak memory after preparing and after printing.
// - BM_PrintListReportWarm_VsReportLab: the same, prepared and printed again
//   and again in this warm process, against ReportLab's own measure.
// - BM_PrintSaleOrder_VsReportLab: the program's one-page sales order
//   (app/reports/SaleOrder.xml, ten order lines) prepared and printed to the
//   same queue (until its PDF is complete), next to ReportLab writing the same page
//   (bench/reportlab_saleorder.py).
// ReportLab is Debian's python3-reportlab; its time is its own measure
// (imports, query, layout, writing), without the interpreter's start, except
// in BM_PrintListReport_VsReportLab.
// Each pair reports the medians of its turns by wall clock (ours_s,
// reportlab_s, ratio) and by processor time (ours_cpu_s, reportlab_cpu_s,
// cpu_ratio; ours is the printing thread's, or the printing process's,
// without the Wine server's).
//
//   wine build/bench/reportengine_bench.exe.so
#include <dirent.h>
#include <sys/resource.h>
#include <malloc.h>
#include <unistd.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ADODB.h"
#include "JpegCodec.h"
#include "ListReport.h"
#include "Streams.h"
#include "Strings.h"
#include "PairTiming.h"
#include "PrintedPdf.h"
#include "ProcessMemory.h"
#include "benchmark.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "frxPreviewPages.h"
#include "frxPrinter.h"

namespace {

// 1,000 pages of 40 rows.
constexpr int kThousandPageRows = 40000;

using list_report::DatabasePath;
using list_report::HeapInUse;
using list_report::kRows;

// The list report over the benchmark's database.
struct TListReport : list_report::TListReport {
  explicit TListReport(Integer Rows) : list_report::TListReport(DatabasePath(), Rows) {}
};

void BM_PrepareListReport(benchmark::State& state) {
  TListReport list(kThousandPageRows);
  TfrxReport& report = list.report;
  Integer pages = 0;
  for (auto _ : state) {
    pages = list.Prepare();
    if (pages == 0) state.SkipWithError("the report was not prepared");
  }
  state.counters["pages"] = pages;
  state.counters["pages/s"] = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = StatusKb("VmHWM") / 1024;
  state.counters["rss_MB"] = StatusKb("VmRSS") / 1024;
  TMemoryStream xml;
  report.PreviewPages()->SaveToStream(&xml);
  state.counters["fp3_MB"] = double(xml.Size()) / 1048576;
}
BENCHMARK(BM_PrepareListReport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The 1,000 pages prepared while the process's heap keeps 200,000 free
// pieces between the pieces in use (a session that made and freed many
// small objects), beside the same preparation in a tidy heap: the run
// measures the memory it holds as it goes, and the heap adds up its free
// pieces at every measure (ratio: in pieces / tidy).
// While it lives, the heap keeps 200,000 free pieces of 32 to 2,080 bytes
// between pieces in use; afterwards it is tidy again.
struct THeapOfPieces {
  std::vector<void*> Kept;
  THeapOfPieces() {
    std::vector<void*> all(400000);
    for (size_t i = 0; i < all.size(); ++i) all[i] = std::malloc(32 + (i / 2 % 65) * 32);
    for (size_t i = 0; i < all.size(); ++i)
      if (i % 2) std::free(all[i]);
      else Kept.push_back(all[i]);
  }
  ~THeapOfPieces() {
    for (void* p : Kept) std::free(p);
  }
};

// Prepare once in a heap of pieces and once in a tidy heap, by turns; the
// medians of the thread's processor time and their ratio. Both sides keep
// the memory they free (a page the system gives back costs microseconds to
// fault in again), so that neither pays for what the other gave back.
template <class F>
void PiecesBesideTidy(benchmark::State& state, F&& Prepare) {
  FreedMemoryKept keep;
  Prepare();
  std::vector<double> pieces, tidy;
  for (auto _ : state) {
    {
      THeapOfPieces heap;
      pieces.push_back(Timed(Prepare).Cpu);
    }
    tidy.push_back(Timed(Prepare).Cpu);
    state.SetIterationTime(pieces.back() + tidy.back());
  }
  state.counters["pieces_cpu_s"] = Median(pieces);
  state.counters["tidy_cpu_s"] = Median(tidy);
  state.counters["ratio"] = Median(pieces) / Median(tidy);
}

void BM_PrepareListReportInAHeapOfPieces_VsTidy(benchmark::State& state) {
  TListReport list(kThousandPageRows);
  PiecesBesideTidy(state, [&] { list.Prepare(); });
}
BENCHMARK(BM_PrepareListReportInAHeapOfPieces_VsTidy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A report of 300 rows, each showing a picture from a blob field: a JPEG of
// 1024 x 1024 whose decoding asks the run's memory for some 6 MB before it
// is let into the report.
struct TPictureReport {
  static constexpr Integer kRows = 300;
  TADOConnection conn;
  TADOQuery query;
  TfrxReport report;
  TfrxDBDataset data;

  TPictureReport() {
    frxRegisterEngine();
    const std::string path = BenchTempPath("tovani-reportengine-pictures.mdb");
    sqlite3* db = CreateBenchDatabase(path, "CREATE TABLE Pictures (ID INTEGER PRIMARY KEY, Pic BLOB)");
    std::vector<uint8_t> pixels(size_t(1024) * 1024 * 3), jpeg;
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 / 3);
    std::string error;
    jpegcodec::Encode(1024, 1024, 3, pixels.data(), 1024 * 3, 75, false, jpeg, error);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Pictures VALUES (?, ?)", -1, &st, nullptr);
    for (int i = 0; i < kRows; ++i) {
      sqlite3_bind_int(st, 1, i + 1);
      sqlite3_bind_blob(st, 2, jpeg.data(), int(jpeg.size()), SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    CommitBenchRows(db, st);
    sqlite3_close(db);
    conn.SetLoginPrompt(false);
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    conn.Open();
    query.SetConnection(&conn);
    query.SQL()->SetText("SELECT ID, Pic FROM Pictures ORDER BY ID");
    report.EngineOptions()->NewSilentMode = simReThrow;
    data.SetName("Pictures");
    data.SetDataSet(&query);
    report.DataSets()->Add(&data);
    auto* page = new TfrxReportPage(&report);
    page->SetName("Page1");
    auto* band = new TfrxMasterData(page);
    band->SetName("MasterData1");
    band->SetTop(40);
    band->SetHeight(100);
    band->SetDataSet(&data);
    auto* picture = new TfrxPictureView(band);
    picture->SetName("Picture1");
    picture->SetBounds(0, 0, 100, 100);
    picture->SetDataSet(&data);
    picture->DataField = "Pic";
  }
  Integer Prepare() {
    query.Close();
    query.Open();
    if (!report.PrepareReport()) return 0;
    return report.PreviewPages()->GetPageCount();
  }
};

void BM_PreparePictureRowsInAHeapOfPieces_VsTidy(benchmark::State& state) {
  TPictureReport pictures;
  if (pictures.Prepare() == 0) return state.SkipWithError("the report was not prepared");
  PiecesBesideTidy(state, [&] { pictures.Prepare(); });
}
BENCHMARK(BM_PreparePictureRowsInAHeapOfPieces_VsTidy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// What a ReportLab anchor reported: its pages, its own time in seconds
// (negative when it could not run), its peak resident memory and its
// processor seconds.
struct TAnchorRun {
  Integer Pages = 0;
  double Seconds = -1;
  double PeakKb = 0;
  double Cpu = 0;
};

// Runs a ReportLab script of this folder with Args (Debian's interpreter,
// which has Debian's python3-reportlab).
TAnchorRun RunReportLab(const std::string& Script, const std::string& Args) {
  const std::string cmd = std::string("/usr/bin/python3 ") + TOVANI_BENCH_DIR + "/" + Script + " " + Args + " 2>/dev/null";
  TAnchorRun run;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  int pages = 0;
  double seconds = -1, peak = 0, cpu = 0;
  if (std::fscanf(p, "%d %lf %lf %lf", &pages, &seconds, &peak, &cpu) != 4) seconds = -1;
  if (pclose(p) != 0) seconds = -1;
  run.Pages = pages;
  run.Seconds = seconds;
  run.PeakKb = peak;
  run.Cpu = cpu;
  return run;
}

// ReportLab laying out the first Rows products into a PDF.
TAnchorRun RunReportLab(Integer Rows) {
  return RunReportLab("reportlab_list.py", "'" + DatabasePath() + "' " + std::to_string(Rows) + " '" +
                                               BenchTempPath("tovani-reportlab-bench.pdf") + "'");
}

// The turns of a pair: ours and the anchor's, each by wall clock and by
// processor time.
struct TPairTurns {
  std::vector<double> OursWall, OursCpu, AnchorWall, AnchorCpu;

  void Add(const Took& Ours, const TAnchorRun& Anchor) {
    OursWall.push_back(Ours.Wall);
    OursCpu.push_back(Ours.Cpu);
    AnchorWall.push_back(std::max(Anchor.Seconds, 0.0));
    AnchorCpu.push_back(Anchor.Cpu);
  }
};

void ReportPair(benchmark::State& state, const TPairTurns& Turns, Integer Pages) {
  if (Turns.OursWall.empty()) return;
  const double ours = Median(Turns.OursWall), oursCpu = Median(Turns.OursCpu);
  const double anchor = Median(Turns.AnchorWall), anchorCpu = Median(Turns.AnchorCpu);
  state.counters["pages"] = Pages;
  state.counters["ours_s"] = ours;
  state.counters["reportlab_s"] = anchor;
  state.counters["ratio"] = anchor > 0 ? ours / anchor : 0;
  state.counters["ours_cpu_s"] = oursCpu;
  state.counters["reportlab_cpu_s"] = anchorCpu;
  state.counters["cpu_ratio"] = anchorCpu > 0 ? oursCpu / anchorCpu : 0;
  state.counters["ours_pages/s"] = ours > 0 ? Pages / ours : 0;
}

// Preparing the rows against ReportLab laying out the same rows, in turn.
void BM_PrepareListReport_VsReportLab(benchmark::State& state) {
  const Integer rows = Integer(state.range(0));
  TListReport list(rows);
  double oursPeakKb = 0, anchorPeakKb = 0, heldBytes = 0;
  Integer pages = 0, anchorPages = 0;
  TPairTurns turns;
  for (auto _ : state) {
    // The prepared pages of the run before are freed first, so that the
    // peak is this preparation's.
    list.report.PreviewPages()->Clear();
    ResetPeakMemory();
    const double heapBefore = HeapInUse();
    const Took took = Timed([&] { pages = list.Prepare(); });
    heldBytes = HeapInUse() - heapBefore;
    oursPeakKb = std::max(oursPeakKb, StatusKb("VmHWM"));
    const TAnchorRun a = RunReportLab(rows);
    if (pages == 0) state.SkipWithError("the report was not prepared");
    if (a.Seconds < 0) state.SkipWithError("ReportLab did not run (Debian package python3-reportlab)");
    turns.Add(took, a);
    anchorPeakKb = std::max(anchorPeakKb, a.PeakKb);
    anchorPages = a.Pages;
    state.SetIterationTime(took.Wall + std::max(a.Seconds, 0.0));
  }
  ReportPair(state, turns, pages);
  state.counters["reportlab_pages"] = anchorPages;
  state.counters["pages_MB"] = heldBytes / 1048576;
  state.counters["page_KB"] = pages > 0 ? heldBytes / 1024 / pages : 0;
  state.counters["ours_peak_MB"] = oursPeakKb / 1024;
  state.counters["reportlab_peak_MB"] = anchorPeakKb / 1024;
}
BENCHMARK(BM_PrepareListReport_VsReportLab)
    ->Arg(10000)
    ->Arg(kRows)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// The PDF the queue makes of a job printed under Title: waits until the file
// is complete (Ghostscript writes it in place and ends it with "%%EOF"), then
// its path; empty when none came within the time limit. Polled often, so that
// the wait adds little to the time measured.
std::string WaitForPrintedPdf(const std::string& Title, int Seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
  const std::string folder = printed_pdf::Folder();
  while (std::chrono::steady_clock::now() < deadline) {
    std::string found;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, Title.size(), Title) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".pdf") == 0)
          found = folder + "/" + name;
      }
      closedir(d);
    }
    if (!found.empty()) {
      if (FILE* f = std::fopen(found.c_str(), "rb")) {
        char tail[64] = {};
        size_t n = 0;
        if (std::fseek(f, -long(sizeof tail - 1), SEEK_END) == 0) n = std::fread(tail, 1, sizeof tail - 1, f);
        std::fclose(f);
        if (n > 0 && std::string(tail, n).find("%%EOF") != std::string::npos) return found;
      }
    }
    usleep(5000);
  }
  return std::string();
}

// Whether the printed list holds what the report prints: every row's
// product number, a subtotal for every product class and every page's
// footer with the page count. Empty when it does, else what is missing.
std::string MissingFromPrintedList(const std::string& Pdf, Integer Rows, Integer Pages) {
  const std::string text = printed_pdf::Text(Pdf);
  auto count = [&](const std::string& What) {
    Integer n = 0;
    for (size_t at = text.find(What); at != std::string::npos; at = text.find(What, at + What.size())) ++n;
    return n;
  };
  // Product numbers run from P100000 on.
  Integer numbers = 0;
  for (size_t at = text.find("P1"); at != std::string::npos; at = text.find("P1", at + 1)) {
    size_t digits = 0;
    while (at + 1 + digits < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1 + digits]))) ++digits;
    if (digits == 6) ++numbers;
  }
  const Integer classes = (Rows + 199) / 200;
  std::string missing;
  if (numbers != Rows) missing += " rows " + std::to_string(numbers) + "/" + std::to_string(Rows);
  if (count("小计") != classes) missing += " subtotals " + std::to_string(count("小计")) + "/" + std::to_string(classes);
  const Integer footers = count("共 " + std::to_string(Pages) + " 页");
  if (footers != Pages) missing += " footers " + std::to_string(footers) + "/" + std::to_string(Pages);
  return missing;
}

// A command run to its end in a process of its own: the wall clock from its
// start to its end and the processor time it and its children took.
struct TSpawned {
  std::string Output;
  bool Ok = false;
  Took Time;
};

TSpawned Spawn(const std::string& Command) {
  TSpawned r;
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  const auto w0 = std::chrono::steady_clock::now();
  if (FILE* p = popen(Command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.Output.append(buf, n);
    r.Ok = pclose(p) == 0;
  }
  r.Time.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  getrusage(RUSAGE_CHILDREN, &after);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  r.Time.Cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) - seconds(before.ru_stime);
  return r;
}

// The program that prints the list once: beside this one in the build, or
// in the folder TOVANI_BENCH_BINARY_DIR names (to pair another build's).
std::string PrintOnceProgram() {
  const char* dir = std::getenv("TOVANI_BENCH_BINARY_DIR");
  return printed_pdf::Quote(std::string(dir && *dir ? dir : TOVANI_BENCH_BINARY_DIR) +
                            "/reportengine_print_once.exe.so");
}

// The list printed from a fresh process, as a user waits for it: our
// program (reportengine_print_once) starts, prepares the rows and prints
// them to the PDF queue; timed from its start until the queue's PDF is
// complete. Against ReportLab's whole script (the interpreter's start, its
// imports, the query, the layout and the PDF written), in turn. The Wine
// server is up, as it is while any Wine program runs (a start with none
// costs about half a second more). The printed PDF must hold every page,
// row, subtotal and page footer (checked after the turn, not timed).
// Also reported: the time our process took for the preparation and the
// print (prepare_s, print_s), and its peak resident memory at the end of the
// preparation and at the end of the print (prepare_peak_MB, print_peak_MB;
// print_over_prepare_MB is what printing added).
void BM_PrintListReport_VsReportLab(benchmark::State& state) {
  const Integer rows = Integer(state.range(0));
  const std::string database = DatabasePath();
  if (frxGetPrinters()->IndexOfPrinter(printed_pdf::Queue()) < 0) {
    state.SkipWithError("no printer TovaniPDF (scripts/cups.sh sets it up)");
    for (auto _ : state) {
    }
    return;
  }
  Integer pages = 0, anchorPages = 0;
  TPairTurns turns;
  std::vector<double> prepare, print, preparePeak, printPeak, over;
  for (auto _ : state) {
    const std::string title = printed_pdf::UniqueTitle("tovani_bench_list");
    std::string pdf;
    TSpawned ours;
    const Took took = Timed([&] {
      ours = Spawn("wine " + PrintOnceProgram() + " " + printed_pdf::Quote(database) +
                   " " + std::to_string(rows) + " " + title + " 2>/dev/null");
      if (ours.Ok) pdf = WaitForPrintedPdf(title, 600);
    });
    int p = 0;
    double prepKb = 0, printKb = 0, prepS = 0, printS = 0;
    if (std::sscanf(ours.Output.c_str(), "%d %lf %lf %lf %lf", &p, &prepKb, &printKb, &prepS, &printS) != 5) ours.Ok = false;
    pages = p;
    const Integer pdfPages = pdf.empty() ? 0 : printed_pdf::PageCount(pdf);
    const std::string missing = pdf.empty() ? std::string() : MissingFromPrintedList(pdf, rows, pages);
    printed_pdf::Remove(pdf);
    const TSpawned anchor = Spawn(std::string("/usr/bin/python3 ") + TOVANI_BENCH_DIR + "/reportlab_list.py '" + database + "' " +
                                  std::to_string(rows) + " '" + BenchTempPath("tovani-reportlab-bench.pdf") + "'");
    TAnchorRun a;
    if (!anchor.Ok || std::sscanf(anchor.Output.c_str(), "%d", &anchorPages) != 1) a.Seconds = -1;
    else a = TAnchorRun{anchorPages, anchor.Time.Wall, 0, anchor.Time.Cpu};
    if (!ours.Ok) state.SkipWithError("the report was not printed");
    else if (pdf.empty()) state.SkipWithError("the queue made no PDF of the job");
    else if (pdfPages != pages) state.SkipWithError("the printed PDF lacks pages");
    else if (!missing.empty()) state.SkipWithError(("the printed PDF lacks" + missing).c_str());
    if (a.Seconds < 0) state.SkipWithError("ReportLab did not run (Debian package python3-reportlab)");
    // Ours: wall clock to the complete PDF; processor time of our process.
    turns.Add(Took{ours.Time.Cpu, took.Wall}, a);
    prepare.push_back(prepS);
    print.push_back(printS);
    preparePeak.push_back(prepKb / 1024);
    printPeak.push_back(printKb / 1024);
    over.push_back((printKb - prepKb) / 1024);
    state.SetIterationTime(took.Wall + std::max(a.Seconds, 0.0));
  }
  ReportPair(state, turns, pages);
  state.counters["reportlab_pages"] = anchorPages;
  if (prepare.empty()) return;
  state.counters["prepare_s"] = Median(prepare);
  state.counters["print_s"] = Median(print);
  state.counters["prepare_peak_MB"] = Median(preparePeak);
  state.counters["print_peak_MB"] = Median(printPeak);
  state.counters["print_over_prepare_MB"] = *std::max_element(over.begin(), over.end());
}
// About 22, 213 and 2,125 pages; the largest takes a minute a turn.
BENCHMARK(BM_PrintListReport_VsReportLab)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PrintListReport_VsReportLab)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PrintListReport_VsReportLab)->Arg(kRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same list printed again and again in one warm process (the first turn
// pays for what a process's first print loads), against ReportLab's own
// measure of its work (without the interpreter's start): what printing costs
// once the program runs. The printed PDF must hold every page.
void BM_PrintListReportWarm_VsReportLab(benchmark::State& state) {
  const Integer rows = Integer(state.range(0));
  TListReport list(rows);
  TfrxPrintOptions* options = list.report.PrintOptions();
  options->ShowDialog = false;
  options->Printer = printed_pdf::Queue();
  list.report.ShowProgress = false;
  if (frxGetPrinters()->IndexOfPrinter(options->Printer) < 0) {
    state.SkipWithError("no printer TovaniPDF (scripts/cups.sh sets it up)");
    for (auto _ : state) {
    }
    return;
  }
  Integer pages = 0, anchorPages = 0;
  TPairTurns turns;
  for (auto _ : state) {
    const std::string title = printed_pdf::UniqueTitle("tovani_bench_list");
    list.report.ReportOptions()->Name = title;
    bool printed = false;
    std::string pdf;
    const Took took = Timed([&] {
      pages = list.Prepare();
      printed = pages > 0 && list.report.PreviewPages()->Print();
      if (printed) pdf = WaitForPrintedPdf(title, 600);
    });
    const Integer pdfPages = pdf.empty() ? 0 : printed_pdf::PageCount(pdf);
    printed_pdf::Remove(pdf);
    const TAnchorRun a = RunReportLab(rows);
    if (!printed) state.SkipWithError("the report was not printed");
    else if (pdf.empty()) state.SkipWithError("the queue made no PDF of the job");
    else if (pdfPages != pages) state.SkipWithError("the printed PDF lacks pages");
    if (a.Seconds < 0) state.SkipWithError("ReportLab did not run (Debian package python3-reportlab)");
    turns.Add(took, a);
    anchorPages = a.Pages;
    state.SetIterationTime(took.Wall + std::max(a.Seconds, 0.0));
  }
  ReportPair(state, turns, pages);
  state.counters["reportlab_pages"] = anchorPages;
}
BENCHMARK(BM_PrintListReportWarm_VsReportLab)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PrintListReportWarm_VsReportLab)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The sales order's own database: one order with ten lines.
const std::string& SaleOrderDatabasePath() {
  static const std::string path = [] {
    std::string p = BenchTempPath("tovani-saleorder-bench.mdb");
    sqlite3* db = CreateBenchDatabase(
        p,
        "CREATE TABLE SaleOrders (O_ID INTEGER PRIMARY KEY, O_NO TEXT(30), O_OrderDate DATETIME,"
        " C_Name TEXT(50), C_Addr TEXT(100), C_Tel TEXT(30), C_Fax TEXT(30));"
        "INSERT INTO SaleOrders VALUES (1, 'XS20261211001', '2026-12-11 00:00:00', '华东文具贸易有限公司',"
        " '上海市浦东新区世纪大道100号', '021-5888 1234', '021-5888 1235');"
        "CREATE TABLE SaleLines (OD_ID INTEGER PRIMARY KEY, P_NO TEXT(30), P_Name TEXT(50), P_Unit TEXT(10),"
        " OD_Price DOUBLE, OD_Qty DOUBLE, OD_JE DOUBLE, OD_Memo TEXT(100))");
    static const char* const names[] = {"钢笔", "铅笔", "墨水", "笔记本", "文件夹", "胶水", "剪刀", "尺子", "橡皮", "订书机"};
    static const char* const units[] = {"支", "支", "瓶", "本", "个", "瓶", "把", "把", "块", "台"};
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO SaleLines VALUES (?, ?, ?, ?, ?, ?, ?, ?)", -1, &st, nullptr);
    for (int i = 0; i < 10; ++i) {
      const std::string no = "P" + std::to_string(100001 + i);
      const double price = 2.5 + i * 3.25, qty = 10 + i * 5;
      sqlite3_bind_int(st, 1, i + 1);
      sqlite3_bind_text(st, 2, no.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, names[i], -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 4, units[i], -1, SQLITE_STATIC);
      sqlite3_bind_double(st, 5, price);
      sqlite3_bind_double(st, 6, qty);
      sqlite3_bind_double(st, 7, price * qty);
      sqlite3_bind_text(st, 8, i % 3 == 0 ? "加急" : "", -1, SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    CommitBenchRows(db, st);
    sqlite3_close(db);
    return p;
  }();
  return path;
}

// The program's sales order template over its two datasets, bound as the
// sales window binds them.
struct TSaleOrderReport {
  TADOConnection conn;
  TADOQuery order, lines;
  TfrxReport report;
  TfrxDBDataset orderData, lineData;
  bool Loaded = false;

  TSaleOrderReport() {
    frxRegisterEngine();
    conn.SetLoginPrompt(false);
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + SaleOrderDatabasePath());
    conn.Open();
    order.SetConnection(&conn);
    order.SQL()->SetText("SELECT O_NO, O_OrderDate, C_Name, C_Addr, C_Tel, C_Fax FROM SaleOrders");
    lines.SetConnection(&conn);
    lines.SQL()->SetText(
        "SELECT P_NO, P_Name, P_Unit, OD_Price, OD_Qty, OD_JE, OD_Memo FROM SaleLines ORDER BY OD_ID");
    orderData.SetName("frxDBDataset1");
    orderData.SetDataSet(&order);
    lineData.SetName("frxDBDataset2");
    lineData.SetDataSet(&lines);
    std::ifstream in(std::string(TOVANI_BENCH_DIR) + "/../app/reports/SaleOrder.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().empty()) return;
    report.EngineOptions()->UseGlobalDataSetList = false;
    TStringStream stream(text.str());
    report.LoadFromStream(&stream);
    report.EngineOptions()->DestroyForms = false;
    report.EngineOptions()->NewSilentMode = simReThrow;
    report.DataSets()->Clear();
    report.DataSets()->Add(&orderData);
    report.DataSets()->Add(&lineData);
    TList* all = report.AllObjects();
    for (Integer i = 0; i < all->Count(); ++i) {
      auto* c = static_cast<TfrxComponent*>(all->Items(i));
      if (c->Is<TfrxDataBand>()) {
        auto* band = static_cast<TfrxDataBand*>(c);
        band->SetDataSetName(band->DataSetName());
      }
    }
    Loaded = report.Errors()->Count() == 0;
  }

  // Prepares the order and prints it; the printed page count (0 on failure).
  Integer Print() {
    order.Close();
    order.Open();
    lines.Close();
    lines.Open();
    if (!report.PrepareReport()) return 0;
    const Integer pages = report.PreviewPages()->GetPageCount();
    return report.PreviewPages()->Print() ? pages : 0;
  }
};

// The one-page sales order prepared and printed to the PDF queue (until its
// PDF is complete) against ReportLab writing the same page, in turn.
void BM_PrintSaleOrder_VsReportLab(benchmark::State& state) {
  TSaleOrderReport sale;
  TfrxPrintOptions* options = sale.report.PrintOptions();
  options->ShowDialog = false;
  options->Printer = "TovaniPDF";
  sale.report.ShowProgress = false;
  if (!sale.Loaded || frxGetPrinters()->IndexOfPrinter(options->Printer) < 0) {
    state.SkipWithError(sale.Loaded ? "no printer TovaniPDF (scripts/cups.sh sets it up)"
                                    : "the sales order template did not load");
    for (auto _ : state) {
    }
    return;
  }
  Integer pages = 0, anchorPages = 0;
  TPairTurns turns;
  for (auto _ : state) {
    const std::string title = printed_pdf::UniqueTitle("tovani_bench_order");
    sale.report.ReportOptions()->Name = title;
    std::string pdf;
    const Took took = Timed([&] {
      pages = sale.Print();
      if (pages > 0) pdf = WaitForPrintedPdf(title, 120);
    });
    printed_pdf::Remove(pdf);
    const TAnchorRun a = RunReportLab("reportlab_saleorder.py", "'" + SaleOrderDatabasePath() + "' '" +
                                                                    BenchTempPath("tovani-reportlab-saleorder.pdf") + "'");
    if (pages == 0) state.SkipWithError("the sales order was not printed");
    else if (pdf.empty()) state.SkipWithError("the queue made no PDF of the job");
    if (a.Seconds < 0) state.SkipWithError("ReportLab did not run (Debian package python3-reportlab)");
    turns.Add(took, a);
    anchorPages = a.Pages;
    state.SetIterationTime(took.Wall + std::max(a.Seconds, 0.0));
  }
  ReportPair(state, turns, pages);
  state.counters["reportlab_pages"] = anchorPages;
}
BENCHMARK(BM_PrintSaleOrder_VsReportLab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
