// Views of dates the data layer wrote over views of dates, as a user's
// database tool or the program builds them: V1 = O_OrderDate + 1 over
// 100,000 orders, V2 = D1 + 1 over V1, V3 = D2 + 1 over V2, V4 = D3 + 1
// over V3. Each level names the date of the one below once, so V4 costs
// four steps, not the level below so many times over. Each read is timed
// next to its anchor: plain sqlite3 on a connection of its own computing
// the same dates with SQLite's own datetime,
//   SELECT O_ID, datetime(O_OrderDate, '+4 days') FROM Orders,
// taking every value. Ratio: ours / anchor, the thread's processor time
// (median of 6).
//   /0  the data layer reads V4 into a dataset (the program's read)
//   /1  plain sqlite3 reads V4 (a database tool's read)
//   /2  the data layer reads "select O_ID, O_OrderDate + 4 from Orders"
//   wine build/bench/nesteddates_bench.exe.so
#include <sqlite3.h>

#include <string>
#include <vector>
#include "ADODB.h"
#include "BenchDatabase.h"
#include "PairTiming.h"
#include "benchmark.h"

namespace {

const std::string& File() {
  static const std::string path = [] {
    const std::string p = BenchTempPath("tovani-nesteddates-bench.mdb");
    sqlite3* db = CreateBenchDatabase(p, "CREATE TABLE Orders (O_ID LONG PRIMARY KEY, O_NO TEXT(20), O_OrderDate DATETIME)");
    sqlite3_exec(db,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                 "INSERT INTO Orders SELECT i, printf('%012d', i), datetime('2020-01-01', '+' || (i % 2000) || ' days') "
                 "FROM n;"
                 "COMMIT",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    TADOConnection conn;
    conn.SetLoginPrompt(false);
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + p);
    conn.Open();
    conn.Execute("CREATE VIEW V1 AS SELECT O_ID, O_OrderDate + 1 AS D1 FROM Orders");
    conn.Execute("CREATE VIEW V2 AS SELECT O_ID, D1 + 1 AS D2 FROM V1");
    conn.Execute("CREATE VIEW V3 AS SELECT O_ID, D2 + 1 AS D3 FROM V2");
    conn.Execute("CREATE VIEW V4 AS SELECT O_ID, D3 + 1 AS D4 FROM V3");
    return p;
  }();
  return path;
}

// Plain sqlite3: every value of every row taken (the key as a number, the
// date as its text); answers the rows.
size_t PlainRead(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  size_t rows = 0, bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
    if (const unsigned char* t = sqlite3_column_text(st, 1)) bytes += std::string(reinterpret_cast<const char*>(t)).size();
    ++rows;
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_finalize(st);
  return rows;
}

void BM_NestedDateViews(benchmark::State& state) {
  static const bool kept = KeepFreedMemory();
  (void)kept;
  const int side = int(state.range(0));
  TADOConnection conn;
  conn.SetLoginPrompt(false);
  conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + File());
  conn.Open();
  sqlite3* plain = nullptr;
  sqlite3_open_v2(File().c_str(), &plain, SQLITE_OPEN_READONLY, nullptr);
  const char* anchorSql = "SELECT O_ID, datetime(O_OrderDate, '+4 days') FROM Orders";
  std::vector<double> ours, anchor;
  size_t ourRows = 0, anchorRows = 0;
  bool anchorFirst = true;
  for (auto _ : state) {
    auto runOurs = [&] {
      return Timed([&] {
        if (side == 1) {
          ourRows = PlainRead(plain, "SELECT O_ID, D4 FROM V4");
          return;
        }
        TADODataSet d;
        d.SetConnection(&conn);
        d.SetCommandText(side == 0 ? "select O_ID, D4 from V4" : "select O_ID, O_OrderDate + 4 from Orders");
        d.Open();
        ourRows = size_t(d.RecordCount());
      });
    };
    auto runAnchor = [&] { return Timed([&] { anchorRows = PlainRead(plain, anchorSql); }); };
    Took a, o;
    if (anchorFirst) {
      a = runAnchor();
      o = runOurs();
    } else {
      o = runOurs();
      a = runAnchor();
    }
    anchorFirst = !anchorFirst;
    state.SetIterationTime(o.Cpu);
    ours.push_back(o.Cpu);
    anchor.push_back(a.Cpu);
  }
  sqlite3_close(plain);
  state.counters["ours_ms"] = Median(ours) * 1e3;
  state.counters["anchor_ms"] = Median(anchor) * 1e3;
  state.counters["ratio"] = Median(ours) / Median(anchor);
  if (ourRows != anchorRows || ourRows != 100000) state.SkipWithError("the two sides read different rows");
}
BENCHMARK(BM_NestedDateViews)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace
