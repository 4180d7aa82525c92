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
// BM_MemoSizeThenPrice: a product's memo of 1, 5.5, 6, 7, 8 and 20 MB saved
// through a dataset of the product's fields and then its price, on a small
// file with every sound change of a tool's user (testdata/tool-changes/
// sound.sql), the three rules over the memos (ToolMemoRules) and the tool's
// timestamp trigger, beside plain sqlite3 running the two updates on a copy
// of the same file. Counters: saved (1) or refused (0), and the processor
// seconds, of each save on each side, and the most memory plain SQLite
// held. Both sides run under the heap limit the data layer sets for the
// process (a side past it is refused for memory).
//   wine build/bench/memorules_bench.exe.so --benchmark_filter=MemoSize
// The file is made once and kept (about 200 MB) in the build folder's
// bench-data/memorules (or TOVANI_MEMORULES_DIR).
//   wine build/bench/memorules_bench.exe.so
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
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

// A memo of `bytes` bytes (whole characters and some letters to fill):
// notes with the tag's keywords and the punctuation the rules replace.
std::string LongMemo(size_t bytes) {
  const std::string unit = "产品说明，丝绸2，皮革0，棉布3，本产品的说明仅供参考，";
  std::string memo;
  memo.reserve(bytes);
  while (memo.size() + unit.size() <= bytes) memo += unit;
  while (memo.size() < bytes) memo += 'x';
  return memo;
}

// The small file of the memo sizes' pair, made anew at each path.
void MakeSmallFile(const std::string& path) {
  std::remove(path.c_str());
  std::ifstream in(std::string(TOVANI_SHARED_TESTDATA) + "/tool-changes/sound.sql");
  std::stringstream sound;
  sound << in.rdbuf();
  const TToolMemoRules rules = ToolMemoRules();
  const std::string sql =
      "CREATE TABLE Products (P_ID INTEGER PRIMARY KEY AUTOINCREMENT, CLS_ID INT, P_NO TEXT(30), P_Name TEXT(50), "
      "P_Price CURRENCY DEFAULT 0, P_Enabled BIT DEFAULT 0, P_CreateDate DATETIME, P_Memo LONGTEXT);"
      "CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY AUTOINCREMENT, C_NO TEXT(50), C_Name TEXT(100), "
      "C_Memo LONGTEXT);"
      "CREATE TABLE Orders (O_ID INT NOT NULL PRIMARY KEY, O_NO TEXT(20), O_OrderDate DATETIME, C_ID INT, "
      "O_JE CURRENCY DEFAULT 0);"
      "CREATE TABLE Orders_d (O_ID INT, P_ID INT, OD_Price CURRENCY DEFAULT 0, OD_Qty DOUBLE DEFAULT 0);"
      "INSERT INTO Products (CLS_ID, P_NO, P_Name, P_Price, P_Memo) VALUES (1, 'M1', '丝绸围巾', 12.5, '短'), "
      "(1, 'M2', '皮革钱包', 30, '皮革0，');" +
      sound.str() + "ALTER TABLE Products ADD COLUMN Tag TEXT AS (" + rules.Tag + ") VIRTUAL;" +
      "ALTER TABLE Products ADD COLUMN Punct TEXT AS (" + rules.Punct + ") VIRTUAL;" +
      "ALTER TABLE Products ADD COLUMN Counts INT AS (" + rules.Counts + ") VIRTUAL;" +
      "ALTER TABLE Products ADD COLUMN changed_at TEXT;"
      "CREATE TRIGGER prod_changed AFTER UPDATE ON Products BEGIN UPDATE Products SET changed_at = datetime('now') "
      "WHERE rowid = NEW.rowid AND changed_at IS NOT datetime('now'); END;";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  sqlite3_close(db);
}

void BM_MemoSizeThenPrice(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0)) * (1 << 20) / 10;
  const std::string memo = LongMemo(bytes);
  const std::string dir = Folder() + "-sizes";
  ::mkdir(TOVANI_BENCH_DATA, 0755);
  ::mkdir(dir.c_str(), 0755);
  const std::string ours = dir + "/ours.mdb", plainPath = dir + "/plain.mdb";
  for (auto _ : state) {
    MakeSmallFile(ours);
    MakeSmallFile(plainPath);
    // Ours: the product's window's dataset.
    TADOConnection conn;
    conn.SetLoginPrompt(false);
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + ours);
    conn.Open();
    TADODataSet d;
    d.SetConnection(&conn);
    d.SetCommandText("select * from Products where P_ID = 1");
    d.Open();
    auto save = [&](const char* field, const String& value, double& cpu) {
      bool saved = true;
      cpu = Timed([&] {
              try {
                d.Edit();
                d.FieldByName(field)->SetAsString(value);
                d.Post();
              } catch (const Exception&) {
                saved = false;
              }
            }).Cpu;
      if (!saved) d.Cancel();
      return saved;
    };
    double memoCpu = 0, priceCpu = 0;
    const bool memoSaved = save("P_Memo", memo, memoCpu);
    const bool priceSaved = save("P_Price", "14", priceCpu);
    d.Close();
    conn.Close();
    // Plain sqlite3: the same two updates.
    sqlite3* db = nullptr;
    sqlite3_open(plainPath.c_str(), &db);
    auto update = [&](const char* sql, const std::string* text, double& cpu) {
      int rc = SQLITE_OK;
      cpu = Timed([&] {
              sqlite3_stmt* st = nullptr;
              rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
              if (rc == SQLITE_OK && text) sqlite3_bind_text(st, 1, text->data(), int(text->size()), SQLITE_STATIC);
              if (rc == SQLITE_OK) rc = sqlite3_step(st);
              sqlite3_finalize(st);
            }).Cpu;
      return rc == SQLITE_DONE;
    };
    sqlite3_memory_highwater(1);
    double plainMemoCpu = 0, plainPriceCpu = 0;
    const bool plainMemoSaved = update("UPDATE Products SET P_Memo = ?1 WHERE P_ID = 1", &memo, plainMemoCpu);
    const bool plainPriceSaved = update("UPDATE Products SET P_Price = 14 WHERE P_ID = 1", nullptr, plainPriceCpu);
    const double plainPeak = double(sqlite3_memory_highwater(0));
    sqlite3_close(db);
    state.SetIterationTime(memoCpu + priceCpu);
    state.counters["memo_saved"] = memoSaved;
    state.counters["memo_s"] = memoCpu;
    state.counters["price_saved"] = priceSaved;
    state.counters["price_s"] = priceCpu;
    state.counters["plain_memo_saved"] = plainMemoSaved;
    state.counters["plain_memo_s"] = plainMemoCpu;
    state.counters["plain_price_saved"] = plainPriceSaved;
    state.counters["plain_price_s"] = plainPriceCpu;
    state.counters["plain_peak_MB"] = plainPeak / (1 << 20);
  }
  std::remove(ours.c_str());
  std::remove(plainPath.c_str());
}
BENCHMARK(BM_MemoSizeThenPrice)
    ->Arg(10)
    ->Arg(55)
    ->Arg(60)
    ->Arg(70)
    ->Arg(80)
    ->Arg(200)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
