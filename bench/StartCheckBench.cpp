// The start check on a large data.mdb: 1,000,000 orders with 2,000,000
// order lines (about 350 MB), the orders carrying a column a tool added that
// the file computes whenever an order is read (O_Tax REAL AS (round(O_JE *
// 0.13, 2)) VIRTUAL). The check reads the schema, tries the tables' rules
// and reads every page (quick_check, which computes the typed column for
// each order), under its bound of processor time and memory (the computed
// column's work is costed from its rule: no order can ask more than its
// allowance, so no order is costed one by one), then reads the program's
// columns of numbers for values that are no number. Next to it, in turn in the
// same run, the anchor: plain sqlite3 doing the same reads without a bound
// (the schema, quick_check, the values of the program's columns of numbers
// that are no number, read as the check reads them). The counters
// print ours / anchor ("ratio" by processor time, "ratio_wall" by the wall
// clock); the bound's share of the check is the ratio less one.
//
// The same source builds against an earlier tree's start check (it calls
// only EnsureDatabaseFile), so that the check of two builds can be timed on
// the same file, which is made once in the temporary folder.
//
//   wine build/bench/startcheck_bench.exe.so
#include <sqlite3.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "BenchDatabase.h"
#include "DatabaseFile.h"
#include "PairTiming.h"
#include "benchmark.h"

namespace {

const long long kOrders = 1000000;

// The file, made once: a new data.mdb of the program's, the orders and their
// lines added, then the computed column.
const std::string& DatabasePath() {
  static const std::string path = [] {
    const std::string p = BenchTempPath("tovani-bench-startcheck.mdb");
    struct stat st{};
    if (::stat(p.c_str(), &st) == 0 && st.st_size > (150 << 20)) return p;
    std::remove(p.c_str());
    EnsureDatabaseFile(p);
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    const std::string orders = std::to_string(kOrders);
    sqlite3_exec(db,
                 ("BEGIN;"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + orders + ") "
                  "INSERT INTO Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE) "
                  "SELECT i, printf('%08d%04d', 20250000 + i / 10000, i % 10000), "
                  "printf('2025-%02d-%02d 00:00:00', i % 12 + 1, i % 28 + 1), i % 1000 + 1, 1, i % 10 = 0, 1, "
                  "(i % 5000) * 1.5 FROM n;"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2 * " + orders + ") "
                  "INSERT INTO Orders_d (O_ID, P_ID, OD_Price, OD_Qty, OD_JE, OD_Memo, P_NO, P_Name, P_Color, P_Unit, "
                  "P_Size) SELECT (i + 1) / 2, i % 3000 + 1, 12.5, i % 7 + 1, 12.5 * (i % 7 + 1), "
                  "'备注 ' || i || ' 按客户要求包装', printf('BJ-%05d', i % 3000), '产品名称 ' || (i % 3000), '红色', "
                  "'件', '30x40' FROM n;"
                  "COMMIT;"
                  "ALTER TABLE Orders ADD COLUMN O_Tax REAL AS (round(O_JE * 0.13, 2)) VIRTUAL")
                     .c_str(),
                 nullptr, nullptr, nullptr);
    if (sqlite3_errcode(db) != SQLITE_OK) std::fprintf(stderr, "%s: %s\n", p.c_str(), sqlite3_errmsg(db));
    sqlite3_close(db);
    return p;
  }();
  return path;
}

Took RunOurs(bool& passed) {
  return Timed([&] {
    try {
      if (EnsureDatabaseFile(DatabasePath())) passed = false;   // (made anew: not the file)
    } catch (...) {
      passed = false;
    }
  });
}

// Plain sqlite3 reading what the check reads.
Took RunAnchor(long long& orders) {
  return Timed([&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    auto each = [&](const std::string& sql, auto&& row) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) row(st);
      sqlite3_finalize(st);
    };
    std::vector<std::string> tables;
    each("SELECT name FROM sqlite_master WHERE type = 'table'", [&](sqlite3_stmt* st) {
      tables.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    });
    long long columns = 0;
    for (const std::string& t : tables) {
      each("SELECT name FROM pragma_table_xinfo('" + t + "')", [&](sqlite3_stmt*) { ++columns; });
      each("SELECT l.name, x.name FROM pragma_index_list('" + t + "') l, pragma_index_xinfo(l.name) x",
           [&](sqlite3_stmt*) { ++columns; });
    }
    each("PRAGMA quick_check(1)", [&](sqlite3_stmt*) {});
    // The values of the program's columns of numbers that hide a record,
    // one pass a table: texts and binary data, fractions in columns of
    // whole numbers, infinite numbers, and no value in a column by which a
    // record belongs to another.
    const char* const numbers[][2] = {
        {"OP", "OP_ID"}, {"Keys", "AutoID"}, {"Classes", "CLS_ParentID, CLS_ImageIndex"},
        {"Products", "CLS_ID, P_GWeight, P_NWeight"}, {"ProductCosts", "P_ID, COS_ID"}, {"ProductPictures", "P_ID"},
        {"PriceList", "PL_ID, C_ID"}, {"PriceList_d", "PL_ID, P_ID"}, {"Orders", "O_ID, C_ID, U_ID"},
        {"Orders_d", "O_ID, P_ID, OD_Qty, P_GWeight, P_NWeight"}};
    const std::string belongs = " Orders.C_ID Orders.U_ID Orders_d.O_ID PriceList_d.PL_ID ProductCosts.P_ID "
                                "ProductPictures.P_ID ";
    long long noNumbers = 0;
    for (const auto& [table, list] : numbers) {
      std::string where, columns = list;
      for (size_t at = 0; at < columns.size();) {
        const size_t end = std::min(columns.find(", ", at), columns.size());
        const std::string c = columns.substr(at, end - at);
        const bool weight = c == "OD_Qty" || c == "P_GWeight" || c == "P_NWeight";   // DOUBLE, the rest INT
        where += (where.empty() ? "" : " OR ") +
                 (weight ? c + " >= 9e999 OR " + c + " <= -9e999" : c + " <> CAST(" + c + " AS INTEGER)") +
                 (belongs.find(" " + std::string(table) + "." + c + " ") != std::string::npos ? " OR " + c + " IS NULL" : "");
        at = end + 2;
      }
      each("SELECT rowid, " + columns + " FROM " + table + " WHERE " + where, [&](sqlite3_stmt*) { ++noNumbers; });
    }
    benchmark::DoNotOptimize(double(noNumbers));
    each("SELECT max(rowid) FROM Orders", [&](sqlite3_stmt* st) { orders = sqlite3_column_int64(st, 0); });
    benchmark::DoNotOptimize(double(columns));
    sqlite3_close(db);
  });
}

// Both sides in turn each iteration (which one goes first alternates).
void BM_StartCheck(benchmark::State& state) {
  KeepFreedMemory();
  DatabasePath();
  std::vector<double> oc, ow, ac, aw;
  bool anchorFirst = true, passed = true;
  long long orders = 0;
  for (auto _ : state) {
    Took a, o;
    if (anchorFirst) {
      a = RunAnchor(orders);
      o = RunOurs(passed);
    } else {
      o = RunOurs(passed);
      a = RunAnchor(orders);
    }
    anchorFirst = !anchorFirst;
    state.SetIterationTime(o.Cpu);
    oc.push_back(o.Cpu), ow.push_back(o.Wall), ac.push_back(a.Cpu), aw.push_back(a.Wall);
  }
  state.counters["orders"] = double(orders);
  state.counters["ours_cpu_ms"] = Median(oc) * 1e3;
  state.counters["anchor_cpu_ms"] = Median(ac) * 1e3;
  state.counters["ratio"] = Median(oc) / Median(ac);
  state.counters["ratio_wall"] = Median(ow) / Median(aw);
  if (!passed) state.SkipWithError("the check did not pass the file");
  if (orders != kOrders) state.SkipWithError("the anchor read other orders");
}

}  // namespace

BENCHMARK(BM_StartCheck)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
