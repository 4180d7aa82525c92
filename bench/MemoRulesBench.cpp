// The data layer's reads of a file a database tool changed (2,000 products
// with memos of 1 to 200 KB; a tag column of forty LIKE keywords over the
// memo, a column of nine replacements of its punctuation, a column of a
// LIKE of a 50-character sentence, a partial index over the memos and a
// trigger stamping a change), each next to its anchor: plain sqlite3 on a
// connection of its own running the same statement on the same file and
// taking every value. The ratio (ours / anchor, the thread's processor time)
// is what the data layer adds to SQLite's own work, its bound included;
// the target is at most 1.1.
//   /0  the three columns of every product
//   /1  every column of every product (the product window's read)
//   /2  one product by its number
// The file is made once and kept (about 200 MB) in the build folder's
// bench-data/memorules (or TOVANI_MEMORULES_DIR).
//   wine build/bench/memorules_bench.exe.so
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include "ADODB.h"
#include "PairTiming.h"
#include "ToolMemoRules.h"
#include "benchmark.h"

namespace {

std::string Folder() {
  const char* d = std::getenv("TOVANI_MEMORULES_DIR");
  return d && *d ? std::string(d) : std::string(TOVANI_BENCH_DATA) + "/memorules";
}

// The file, made when missing.
std::string File() {
  const std::string dir = Folder(), path = dir + "/data.mdb";
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
  ::mkdir(TOVANI_BENCH_DATA, 0755);
  ::mkdir(dir.c_str(), 0755);
  const TToolMemoRules rules = ToolMemoRules();
  const std::string &tag = rules.Tag, &punct = rules.Punct;
  const std::string sentence = "本产品的说明仅供参考，实际颜色、尺寸和重量以收到的货物为准，如有疑问请在收货后七日之内联系。";
  sqlite3* db = nullptr;
  sqlite3_open((path + ".new").c_str(), &db);
  const std::string sql =
      "CREATE TABLE Products (P_ID INTEGER PRIMARY KEY AUTOINCREMENT, CLS_ID INT, P_NO TEXT(30), P_Name TEXT(50), "
      "P_Price CURRENCY, P_Memo MEMO, changed_at TEXT);"
      "BEGIN;"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000) "
      "INSERT INTO Products (CLS_ID, P_NO, P_Name, P_Price, P_Memo) SELECT i % 7, printf('P%05d', i), '产品' || i, "
      "i * 1.25, substr(replace(hex(zeroblob(1 + (340 + (i * 7919) % 66000) / 8)), '00', '产品说明，丝绸2，'), 1, "
      "340 + (i * 7919) % 66000) || CASE WHEN i % 3 = 0 THEN '" + sentence + "' ELSE '' END FROM c;"
      "COMMIT;"
      "ALTER TABLE Products ADD COLUMN Tag TEXT AS (" + tag + ") VIRTUAL;"
      "ALTER TABLE Products ADD COLUMN Punct TEXT AS (" + punct + ") VIRTUAL;"
      "ALTER TABLE Products ADD COLUMN HasDisclaimer INT AS (P_Memo LIKE '%" + sentence + "%') VIRTUAL;"
      "CREATE INDEX prod_memo_short ON Products (substr(P_Memo, 1, 20)) WHERE P_Memo IS NOT NULL AND P_Memo <> '';"
      "CREATE TRIGGER prod_changed AFTER UPDATE ON Products BEGIN UPDATE Products SET changed_at = datetime('now') "
      "WHERE rowid = NEW.rowid AND changed_at IS NOT datetime('now'); END;";
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_close(db);
  std::rename((path + ".new").c_str(), path.c_str());
  return path;
}

const char* const Statements[] = {
    "select P_ID, Tag, Punct, HasDisclaimer from Products",
    "select * from Products",
    "select * from Products where P_NO = 'P01234'",
};

// Plain sqlite3: every value of every row taken as the dataset takes it
// (texts and numbers).
Took Plain(sqlite3* db, const char* sql) {
  return Timed([&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT) bytes += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))).size();
        else benchmark::DoNotOptimize(sqlite3_column_double(st, c));
      }
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(st);
  });
}

void BM_MemoRulesRead(benchmark::State& state) {
  static const bool kept = KeepFreedMemory();
  (void)kept;
  const std::string path = File();
  const char* sql = Statements[state.range(0)];
  TADOConnection conn;
  conn.SetLoginPrompt(false);
  conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
  conn.Open();
  sqlite3* plain = nullptr;
  sqlite3_open_v2(path.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr);
  std::vector<double> ours, anchor;
  bool anchorFirst = true;
  for (auto _ : state) {
    Took a, o;
    auto runOurs = [&] {
      return Timed([&] {
        TADODataSet d;
        d.SetConnection(&conn);
        d.SetCommandText(sql);
        d.Open();
        benchmark::DoNotOptimize(d.RecordCount());
      });
    };
    if (anchorFirst) {
      a = Plain(plain, sql);
      o = runOurs();
    } else {
      o = runOurs();
      a = Plain(plain, sql);
    }
    anchorFirst = !anchorFirst;
    state.SetIterationTime(o.Cpu);
    ours.push_back(o.Cpu);
    anchor.push_back(a.Cpu);
  }
  sqlite3_close(plain);
  state.counters["anchor_ms"] = Median(anchor) * 1e3;
  state.counters["ratio"] = Median(ours) / Median(anchor);
}
BENCHMARK(BM_MemoRulesRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace
