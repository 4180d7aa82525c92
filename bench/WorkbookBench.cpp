// Writing a workbook of 100,000 rows of 8 columns (a number, an order
// number, a customer and a product name, a quantity, a price, an amount and
// a date) next to XlsxWriter writing the same rows (xlsxwriter_rows.py,
// Debian's python3-xlsxwriter), the two in turn, which one goes first
// alternating. Both make their rows before the clock starts; both are timed
// from an empty workbook to the closed file. The counters give the medians
// of both sides' wall and processor times, their ratios, and the memory:
// the peak resident memory of the process and how far the writing raised it
// above where it was when the writing began ("_growth_MB"). After the runs
// the last workbook of ours is read back with openpyxl (xlsx_readback.py),
// every cell compared.
//
//   wine build/bench/workbook_bench.exe.so
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchDatabase.h"
#include "PairTiming.h"
#include "ProcessMemory.h"
#include "Workbook.h"
#include "benchmark.h"

namespace {

const char* const kCustomers[] = {"上海贸易公司", "北京文具店", "广州办公用品", "深圳科技", "杭州商行", "南京书店", "成都批发部"};
const char* const kProducts[] = {"钢笔", "铅笔", "墨水", "笔记本", "文件夹", "胶水", "剪刀", "尺子", "Notebook A4", "订书机", "橡皮"};

struct TRow {
  double No;
  String Order, Customer, Product;
  double Qty, Price, Amount, Date;
};

std::vector<TRow> MakeRows(int n) {
  std::vector<TRow> rows;
  rows.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    char order[16];
    std::snprintf(order, sizeof order, "XS%08d", i + 1);
    const double qty = 1 + i % 13, price = (i % 500) / 4.0;
    rows.push_back({double(i + 1), order, kCustomers[i % 7], kProducts[i % 11], qty, price, qty * price,
                    double(45000 + i % 3650)});
  }
  return rows;
}

struct TAnchorRun {
  double Seconds = -1, Cpu = 0, PeakKb = 0, BaseKb = 0;
};

TAnchorRun RunXlsxWriter(int rows, const std::string& output) {
  const std::string cmd = std::string("/usr/bin/python3 ") + TOVANI_BENCH_DIR + "/xlsxwriter_rows.py " + std::to_string(rows) +
                          " '" + output + "' 2>/dev/null";
  TAnchorRun run;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  if (std::fscanf(p, "%lf %lf %lf %lf", &run.Seconds, &run.Cpu, &run.PeakKb, &run.BaseKb) != 4) run.Seconds = -1;
  if (pclose(p) != 0) run.Seconds = -1;
  return run;
}

void WriteRows(const std::vector<TRow>& rows, const std::string& path) {
  auto book = TWorkbook::CreateNew();
  TWorksheet& s = book->Sheet(1);
  int r = 0;
  for (const TRow& row : rows) {
    ++r;
    s.SetNumber(r, 1, row.No);
    s.SetText(r, 2, row.Order);
    s.SetText(r, 3, row.Customer);
    s.SetText(r, 4, row.Product);
    s.SetNumber(r, 5, row.Qty);
    s.SetNumber(r, 6, row.Price);
    s.SetNumber(r, 7, row.Amount);
    s.SetDate(r, 8, row.Date);
  }
  book->SaveAs(path);
}

void BM_WriteRows_VsXlsxWriter(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::vector<TRow> rows = MakeRows(n);
  const std::string ours = BenchTempPath("tovani-workbook-bench.xlsx"), theirs = BenchTempPath("tovani-xlsxwriter-bench.xlsx");
  std::vector<double> ow, oc, aw, ac;
  double oursPeak = 0, oursGrowth = 0, anchorPeak = 0, anchorGrowth = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    Took o;
    TAnchorRun a;
    auto runOurs = [&] {
      malloc_trim(0);
      ResetPeakMemory();
      const double base = StatusKb("VmRSS");
      o = Timed([&] { WriteRows(rows, ours); });
      const double peak = StatusKb("VmHWM");
      oursPeak = std::max(oursPeak, peak);
      oursGrowth = std::max(oursGrowth, peak - base);
    };
    if (oursFirst) runOurs();
    a = RunXlsxWriter(n, theirs);
    if (!oursFirst) runOurs();
    oursFirst = !oursFirst;
    if (a.Seconds < 0) {
      state.SkipWithError("XlsxWriter did not run (Debian package python3-xlsxwriter)");
      return;
    }
    ow.push_back(o.Wall), oc.push_back(o.Cpu), aw.push_back(a.Seconds), ac.push_back(a.Cpu);
    anchorPeak = std::max(anchorPeak, a.PeakKb);
    anchorGrowth = std::max(anchorGrowth, a.PeakKb - a.BaseKb);
    state.SetIterationTime(o.Wall);
  }
  state.counters["ours_s"] = Median(ow);
  state.counters["xlsxwriter_s"] = Median(aw);
  state.counters["ratio_wall"] = Median(ow) / Median(aw);
  state.counters["ratio"] = Median(oc) / Median(ac);
  state.counters["ours_peak_MB"] = oursPeak / 1024;
  state.counters["xlsxwriter_peak_MB"] = anchorPeak / 1024;
  state.counters["ours_growth_MB"] = oursGrowth / 1024;
  state.counters["xlsxwriter_growth_MB"] = anchorGrowth / 1024;
  // Every cell of our last workbook, read back by openpyxl.
  const std::string cmd = std::string("/usr/bin/python3 ") + TOVANI_BENCH_DIR + "/xlsx_readback.py " + std::to_string(n) + " '" +
                          ours + "' 2>&1";
  std::string said;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) said += buf;
    pclose(p);
  }
  if (said.rfind("ok ", 0) != 0) {
    static std::string message;
    message = "openpyxl read back other cells: " + said;
    state.SkipWithError(message.c_str());
  }
}
BENCHMARK(BM_WriteRows_VsXlsxWriter)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
