// The start and the windows that list every product, on a data.mdb the
// program made and filled (2,000 products whose memos are of 1 to 200 KB,
// 200 customers, 20,000 orders of two lines: about 170 MB), against the
// same on a copy a database tool's user changed: every sound block of
// testdata/tool-changes/sound.sql, and three columns over the products'
// memos (a tag of forty keywords, nine replacements of punctuation, forty
// keywords counted by instr: ToolMemoRules.h), which the file computes
// whenever a record is read. The ratio (changed / plain, the thread's
// processor time) is what the tool's rules cost the program; the target is
// at most 1.2 for each job:
//   start      the data module made as at the program's start (the start
//              check of the file, the connection, the operation list);
//   products   产品管理 opened on the class above every product (its
//              products read, the first one's memo shown in its 备注 box);
//   products_list  产品管理's list alone: its dataset opened as the window
//              opens it on that class, and the fields its grid shows read
//              from every record (what the grid can show of the list);
//   products_memos the same list with every field of every record read,
//              its memo too (a report or an export of the list that shows
//              the memos): its ratio to sqlite3 reading the program's
//              fields of every product from the same file is printed;
//   order      销售管理 → 添加: 销售单 made and its new order begun (its
//              customers and every product read);
//   quotation  报价管理 → 添加: 报价单 made and its new quotation begun.
// Beside them the anchors: plain sqlite3 on a connection of its own reading
// the program's fields of every product (what the windows read) from the
// changed file, taking each value ("sqlite_products"; the windows' ratio to
// it is "over_sqlite"), and reading the fields 产品管理 lists, its grid's
// columns, from each file ("sqlite_listed"; 产品管理's ratio to it on each
// file is printed under the table: the list reads what it shows, the
// memos none of them, the target is at most 2).
// The two files are worked on in turn in each round (which one first
// alternates), after a round that is not counted (it brings both files
// into the page cache). Medians; a table of every job is printed at the end.
//
// BM_MemoStartShapes times the start alone in the shapes where a tool's
// column cannot simply be dropped for the start's check of every page,
// each against the plain file in the same state (target: at most 1.2):
//   none        the changed file as it is (beside them: what the tool's
//               rules cost the start anyway);
//   index       the changed file with an index over a tool's column
//               (CREATE INDEX ix_counts ON Products (Counts));
//   view        with a view over tool's columns;
//   pending     each file while another process (python3) holds a write
//               transaction with a pending write (BEGIN IMMEDIATE and an
//               UPDATE not committed), as a database browser does until its
//               user writes the changes;
//   wal_pending each file keeping a write-ahead log (journal_mode WAL), the
//               changed one with the index over a tool's column, while
//               another process holds a pending write;
//   unwritable  each file made immutable (chattr +i: read-only even to
//               root); skipped where the file system does not take it;
//   wal_unwritable  each file keeping a write-ahead log (the changed one
//               with the index over a tool's column) after a tool's three
//               commits and its write killed in the middle (the log and
//               its shared memory left), and then the file, the log, the
//               shared memory and their folder made immutable.
//
// The files are made once and kept in the build folder's
// bench-data/memostart (or TOVANI_MEMOSTART_DIR). The same source builds
// against earlier builds (it uses the data module, the windows and
// EnsureDatabaseFile), so that both are timed on the same files:
//   wine build/bench/memostart_bench.exe.so
// (with DISPLAY set to an X server, e.g. an Xvfb without window manager).
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ADODB.h"
#include "DatabaseFile.h"
#include "Forms.h"
#include "PairTiming.h"
#include "SysUtils.h"
#include "ToolMemoRules.h"
#include "benchmark.h"
#include "cxEditStartup.h"
#include "dxdbtree.h"
#include "uDataForm.h"
#include "uPriceListEditForm.h"
#include "uProductForm.h"
#include "uSaleEditForm.h"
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
                      reinterpret_cast<LPCWSTR>(u"Software\\Wine\\AppDefaults\\memostart_bench.exe\\X11 Driver"), 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"Managed"), 0, REG_SZ, reinterpret_cast<const BYTE*>(u"N"),
                   2 * sizeof(char16_t));
    RegCloseKey(key);
  }
  return true;
}();

// The records: two classes (the products in the lower one and the one
// above), the products and their memos (each a text of 340 to 66,340
// characters, a third ending in a sentence), the customers and the orders.
const char* const kRecords = R"SQL(
BEGIN;
INSERT INTO Classes (CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex) VALUES (1, '产品', 0, 1), (2, '布艺', 1, 1);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000)
INSERT INTO Products (CLS_ID, P_NO, P_Name, P_Unit, P_Color, P_Price, P_Cost, P_Size, P_GWeight, P_NWeight, P_Enabled,
                      P_CreateDate, P_Memo)
SELECT 1 + i % 2, printf('M%04d', i), '产品' || i, '件', '红色', i * 1.25, i * 0.5, '30x40', 1.5, 1.2, 1,
       '2026-03-01 00:00:00',
       substr(replace(hex(zeroblob(1 + (340 + (i * 7919) % 66000) / 8)), '00', '产品说明，丝绸2，'), 1,
              340 + (i * 7919) % 66000) ||
       CASE WHEN i % 3 = 0 THEN '本产品的说明仅供参考，实际颜色、尺寸和重量以收到的货物为准。' ELSE '' END FROM c;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO Customers (C_NO, C_Name, C_Contact, C_Addr, C_Tel)
SELECT printf('C%04d', i), '客户' || i || '贸易有限公司', '联系人' || i, '上海市中山路' || i || '号',
       printf('021-%08d', i) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE)
SELECT i, printf('2026%04d%04d', 100 + i / 1000, i % 1000), '2026-03-01 00:00:00', i % 200 + 1, 1, 0, 1,
       (i % 5000) * 1.5 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000)
INSERT INTO Orders_d (O_ID, P_ID, OD_Price, OD_Qty, OD_JE, OD_Memo, P_NO, P_Name, P_Color, P_Unit, P_Size, P_GWeight,
                      P_NWeight)
SELECT (i + 1) / 2, i % 2000 + 1, 12.5, i % 9 + 1, 12.5 * (i % 9 + 1), '按客户要求包装', printf('M%04d', i % 2000 + 1),
       '产品' || (i % 2000 + 1), '红色', '件', '30x40', 1.5, 1.2 FROM n;
UPDATE Keys SET AutoID = 20001 WHERE TableName = 'Orders';
COMMIT;
)SQL";

// The tool's changes: every block of sound.sql, then the three columns.
std::string ToolChanges() {
  std::ifstream in(std::string(TOVANI_SHARED_TESTDATA) + "/tool-changes/sound.sql");
  std::string sql, line;
  while (std::getline(in, line)) sql += line + "\n";
  if (sql.empty()) return sql;
  const TToolMemoRules rules = ToolMemoRules();
  return sql + "ALTER TABLE Products ADD COLUMN Tag TEXT AS (" + rules.Tag + ") VIRTUAL;" +
         "ALTER TABLE Products ADD COLUMN Punct TEXT AS (" + rules.Punct + ") VIRTUAL;" +
         "ALTER TABLE Products ADD COLUMN Counts INT AS (" + rules.Counts + ") VIRTUAL;";
}

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

bool RunSql(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "%s: %s\n", file.c_str(), db ? sqlite3_errmsg(db) : "cannot open");
  sqlite3_close(db);
  return ok;
}

// The program folders of the two files (each holds a data.mdb), made when
// missing. A file is named data.mdb only once it is complete.
struct TFiles {
  std::string Plain, Changed;
  bool Made = false;
};
const TFiles& Files() {
  static const TFiles files = [] {
    TFiles f;
    const char* dir = std::getenv("TOVANI_MEMOSTART_DIR");
    const std::string root = dir && *dir ? std::string(dir) : std::string(TOVANI_BENCH_DATA) + "/memostart";
    f.Plain = root + "/plain";
    f.Changed = root + "/changed";
    for (const std::string& d : {std::string(TOVANI_BENCH_DATA), root, f.Plain, f.Changed}) ::mkdir(d.c_str(), 0755);
    const std::string plain = f.Plain + "/data.mdb", changed = f.Changed + "/data.mdb";
    if (!Exists(plain)) {
      std::remove(changed.c_str());
      const std::string part = f.Plain + "/making.mdb";
      std::remove(part.c_str());
      EnsureDatabaseFile(part);
      if (!RunSql(part, kRecords) || std::rename(part.c_str(), plain.c_str()) != 0) return f;
    }
    if (!Exists(changed)) {
      const std::string part = f.Changed + "/making.mdb", sql = ToolChanges();
      std::ifstream in(plain, std::ios::binary);
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out << in.rdbuf();
      out.close();
      if (sql.empty() || !RunSql(part, sql) || std::rename(part.c_str(), changed.c_str()) != 0) return f;
    }
    f.Made = true;
    return f;
  }();
  return files;
}

enum TJob {
  Start, ProductsWindow, ProductsList, ProductsMemos, OrderEditor, QuotationEditor, SqliteProducts, SqliteListed, JobCount
};
const char* const kJobNames[JobCount] = {"start", "products", "products_list", "products_memos", "order", "quotation",
                                         "sqlite_products", "sqlite_listed"};
// The fields 产品管理's grid shows.
const char* const kListedNames[] = {"P_NO", "P_Name", "P_Unit", "P_Price", "P_Cost", "P_Color", "P_Size",
                                    "P_GWeight", "P_NWeight", "P_BarCode", "P_Enabled", "P_CreateDate"};

// The windows of the program, as its start sets them up.
void SetUpOnce() {
  static const bool done = [] {
    TovaniRegisterForms_app();
    cxEditFrameworkStartup();
#ifdef TOVANI_UNIT_FINALIZATION
    AddUnitFinalization(&cxEditFrameworkShutdown);
#endif
    return true;
  }();
  (void)done;
}

// A job that did not do what it should have is a failed job.
void Expect(bool done, const char* what) {
  if (!done) throw std::runtime_error(std::string("the job went wrong: ") + what);
}

// The number of products in the file, as plain SQLite counts them.
int ProductCount(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  int n = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT count(*) FROM Products", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

struct TJobRun {
  Took Time;
  std::string Error;
};

template <class F>
TJobRun RunJob(F&& job) {
  TJobRun run;
  try {
    run.Time = Timed(job);
  } catch (const std::exception& e) {
    run.Error = e.what();
  }
  return run;
}

// Plain sqlite3 on its own connection reading the program's fields of every
// product (the columns of a new file's Products), each value taken as text
// or number.
const char* const kProgramFields =
    "SELECT P_ID, CLS_ID, P_NO, P_Name, P_EName, P_Unit, P_EUnit, P_Color, P_EColor, P_Price, P_Cost, P_Size, "
    "P_GWeight, P_NWeight, P_BarCode, P_Enabled, P_CreateDate, P_Memo FROM Products";
// The same for the fields 产品管理's list shows (its grid's columns).
const char* const kListedFields =
    "SELECT P_NO, P_Name, P_Unit, P_Price, P_Cost, P_Color, P_Size, P_GWeight, P_NWeight, P_BarCode, P_Enabled, "
    "P_CreateDate FROM Products";
TJobRun SqliteReads(const std::string& file, const char* sql = kProgramFields) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  TJobRun run;
  long rows = 0;
  run.Time = Timed([&] {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return;
    const int columns = sqlite3_column_count(st);
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT)
          sum += double(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))).size());
        else
          sum += sqlite3_column_double(st, c);
      }
      ++rows;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
  });
  if (rows == 0) run.Error = std::string("sqlite3 read no row: ") + sqlite3_errmsg(db);
  sqlite3_close(db);
  return run;
}

// One round of every job on the data.mdb in `folder`.
std::vector<TJobRun> Round(const std::string& folder) {
  std::vector<TJobRun> runs(JobCount);
  const int products = ProductCount(folder + "/data.mdb");
  SetProgramFolder(folder);
  struct TEnd {
    ~TEnd() {
      ProductForm = nullptr;
      delete DataForm;
      DataForm = nullptr;
      SetProgramFolder("");
    }
  } end;
  runs[Start] = RunJob([&] { DataForm = TDataModule::Create<TDataForm>(nullptr); });
  if (!DataForm) {
    for (int j = ProductsWindow; j < SqliteProducts; ++j) runs[size_t(j)].Error = "no start: " + runs[Start].Error;
  } else {
    TADOQuery* q = DataForm->Query;
    q->Close();
    q->SQL()->SetText("select U_ID from Users where U_Name = '管理员'");
    q->Open();
    const Variant user = q->Fields().Fields(0)->Value();
    q->Close();
    DataForm->User->Close();
    DataForm->User->Parameters()->ParamByName("id")->SetValue(user);
    DataForm->User->Open();
    runs[ProductsWindow] = RunJob([&] {
      std::unique_ptr<TProductForm> f(TCustomForm::Create<TProductForm>(nullptr));
      ProductForm = f.get();
      f->Show();
      f->tvClasses->DBNodes()->FindNodeByKey(Variant(1))->SetSelected(true);
      Expect(f->d_Products->RecordCount() == products, "产品管理 lists every product");
      ProductForm = nullptr;
    });
    String listCommand;
    {
      std::unique_ptr<TProductForm> f(TCustomForm::Create<TProductForm>(nullptr));
      listCommand = f->d_Products->CommandText();
    }
    runs[ProductsList] = RunJob([&] {
      TADODataSet d;
      d.SetConnection(DataForm->conn);
      d.SetCommandText(listCommand);
      d.Parameters()->ParamByName("id")->SetValue(Variant(1));
      d.Parameters()->ParamByName("IncludeChild")->SetValue(Variant(1));
      d.Parameters()->ParamByName("cls_id")->SetValue(Variant(String(";2;")));
      d.Open();
      std::vector<TField*> shown;
      for (const char* name : kListedNames) shown.push_back(d.FieldByName(name));
      size_t length = 0;
      for (d.First(); !d.Eof(); d.Next())
        for (TField* f : shown) length += f->DisplayText().size();
      benchmark::DoNotOptimize(length);
      Expect(d.RecordCount() == products, "the list holds every product");
    });
    runs[ProductsMemos] = RunJob([&] {
      TADODataSet d;
      d.SetConnection(DataForm->conn);
      d.SetCommandText(listCommand);
      d.Parameters()->ParamByName("id")->SetValue(Variant(1));
      d.Parameters()->ParamByName("IncludeChild")->SetValue(Variant(1));
      d.Parameters()->ParamByName("cls_id")->SetValue(Variant(String(";2;")));
      d.Open();
      size_t length = 0, memos = 0;
      TField* memo = d.FieldByName("P_Memo");
      for (d.First(); !d.Eof(); d.Next()) {
        for (Integer i = 0; i < d.FieldCount(); ++i) length += d.Fields()[i]->AsString().size();
        memos += memo->AsString().empty() ? 0 : 1;
      }
      benchmark::DoNotOptimize(length);
      Expect(d.RecordCount() == products && memos == size_t(products), "every product's memo is read");
    });
    runs[OrderEditor] = RunJob([&] {
      std::unique_ptr<TSaleEditForm> f(TCustomForm::Create<TSaleEditForm>(nullptr));
      f->NewOrder();
      Expect(f->d_Products->RecordCount() == products, "销售单 lists every product");
    });
    runs[QuotationEditor] = RunJob([&] {
      std::unique_ptr<TPriceListEditForm> f(TCustomForm::Create<TPriceListEditForm>(nullptr));
      f->NewPriceList();
      Expect(f->d_Products->RecordCount() == products, "报价单 lists every product");
    });
  }
  runs[SqliteProducts] = SqliteReads(folder + "/data.mdb");
  runs[SqliteListed] = SqliteReads(folder + "/data.mdb", kListedFields);
  return runs;
}

void BM_MemoStart(benchmark::State& state) {
  static const bool kept = KeepFreedMemory();
  (void)kept;
  SetUpOnce();
  const TFiles& files = Files();
  if (!files.Made) {
    state.SkipWithError("the files could not be made");
    for (auto _ : state) {}
    return;
  }
  // [0] the plain file, [1] the changed one; the first error of each job.
  std::vector<double> cpu[2][JobCount], wall[2][JobCount];
  std::string error[2][JobCount];
  auto keep = [&](int side, const std::vector<TJobRun>& runs) {
    double total = 0;
    for (int j = 0; j < JobCount; ++j) {
      const TJobRun& r = runs[size_t(j)];
      if (!r.Error.empty()) {
        if (error[side][j].empty()) error[side][j] = r.Error;
        continue;
      }
      cpu[side][j].push_back(r.Time.Cpu);
      wall[side][j].push_back(r.Time.Wall);
      if (j < SqliteProducts) total += r.Time.Cpu;
    }
    return total;
  };
  // (Not counted: both files brought into the page cache.)
  Round(files.Plain);
  Round(files.Changed);
  int round = 0;
  for (auto _ : state) {
    ++round;
    const bool plainFirst = round % 2 == 1;
    const std::vector<TJobRun> first = Round(plainFirst ? files.Plain : files.Changed);
    const std::vector<TJobRun> second = Round(plainFirst ? files.Changed : files.Plain);
    const double firstTotal = keep(plainFirst ? 0 : 1, first);
    const double secondTotal = keep(plainFirst ? 1 : 0, second);
    state.SetIterationTime(plainFirst ? secondTotal : firstTotal);
  }
  // The table: each job's medians (milliseconds), changed / plain, and for
  // the windows the changed file's time over plain sqlite3's read of the
  // program's fields there.
  std::printf("\n%-16s %12s %12s %8s %12s %12s %10s %12s\n", "job", "plain_ms", "changed_ms", "ratio", "plain_wall",
              "changed_wall", "ratio_wall", "over_sqlite");
  bool complete = true;
  const double anchor = error[1][SqliteProducts].empty() ? Median(cpu[1][SqliteProducts]) : 0;
  for (int j = 0; j < JobCount; ++j) {
    if (!error[0][j].empty() || !error[1][j].empty()) {
      complete = false;
      std::printf("%-16s %12s %12s %8s\n", kJobNames[j], error[0][j].empty() ? "-" : "refused",
                  error[1][j].empty() ? "-" : "refused", "refused");
      continue;
    }
    const double pc = Median(cpu[0][j]), cc = Median(cpu[1][j]), pw = Median(wall[0][j]), cw = Median(wall[1][j]);
    char over[32] = "-";
    if (anchor > 0 && j >= ProductsWindow && j <= QuotationEditor) std::snprintf(over, sizeof over, "%.3f", cc / anchor);
    std::printf("%-16s %12.1f %12.1f %8.3f %12.1f %12.1f %10.3f %12s\n", kJobNames[j], pc * 1e3, cc * 1e3, cc / pc,
                pw * 1e3, cw * 1e3, cw / pw, over);
    state.counters[kJobNames[j]] = cc / pc;
  }
  // The list read with its memos over sqlite3 reading the program's fields,
  // on each file.
  for (int side = 0; side < 2; ++side) {
    if (!error[side][SqliteProducts].empty() || !error[side][ProductsMemos].empty()) continue;
    const double all = Median(cpu[side][SqliteProducts]), memos = Median(cpu[side][ProductsMemos]);
    if (all <= 0) continue;
    std::printf("products_memos over sqlite3 reading the program's fields, %s file: %.1f ms / %.1f ms = %.3f\n",
                side ? "changed" : "plain", memos * 1e3, all * 1e3, memos / all);
    state.counters[std::string("products_memos_over_sqlite") + (side ? "_changed" : "_plain")] = memos / all;
  }
  // 产品管理 and its list over sqlite3 reading the fields it lists, on each
  // file.
  for (int side = 0; side < 2; ++side) {
    if (!error[side][SqliteListed].empty()) continue;
    const double listed = Median(cpu[side][SqliteListed]);
    for (int j : {ProductsWindow, ProductsList}) {
      if (!error[side][j].empty() || listed <= 0) continue;
      const double ratio = Median(cpu[side][j]) / listed;
      std::printf("%s over sqlite3 reading the listed fields, %s file: %.1f ms / %.1f ms = %.3f\n", kJobNames[j],
                  side ? "changed" : "plain", Median(cpu[side][j]) * 1e3, listed * 1e3, ratio);
      state.counters[std::string(kJobNames[j]) + (side ? "_over_listed_changed" : "_over_listed_plain")] = ratio;
    }
  }
  for (int side = 0; side < 2; ++side)
    for (int j = 0; j < JobCount; ++j)
      if (!error[side][j].empty())
        std::printf("%s on the %s file: %s\n", kJobNames[j], side ? "changed" : "plain", error[side][j].c_str());
  std::printf("\n");
  if (!complete) state.SkipWithError("a job failed (see the table)");
}

// A copy of the file of folder `from` with `sql` run on it, in a program
// folder `name` beside it, made when missing.
std::string CopyOf(const std::string& from, const std::string& name, const std::string& sql) {
  const std::string folder = from + "-" + name, file = folder + "/data.mdb";
  ::mkdir(folder.c_str(), 0755);
  if (!Exists(file)) {
    const std::string part = folder + "/making.mdb";
    std::ifstream in(from + "/data.mdb", std::ios::binary);
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    if (!RunSql(part, sql) || std::rename(part.c_str(), file.c_str()) != 0) return "";
  }
  return folder;
}
std::string ChangedCopy(const TFiles& files, const std::string& name, const std::string& sql) {
  return CopyOf(files.Changed, name, sql);
}

// Another process holding a pending write on the data.mdb of `folder`
// while it lives (python3: BEGIN IMMEDIATE, an UPDATE not committed).
struct TPendingWrite {
  explicit TPendingWrite(const std::string& folder) : Release(folder + "/release") {
    std::remove(Release.c_str());
    const std::string script = folder + "/pending.py";
    std::ofstream(script) << "import os, sqlite3, sys, time\n"
                             "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                             "c.execute('BEGIN IMMEDIATE')\n"
                             "c.execute(\"UPDATE Users SET U_Memo = 'being edited'\")\n"
                             "print('held', flush=True)\n"
                             "while not os.path.exists(sys.argv[2]):\n"
                             "    time.sleep(0.02)\n"
                             "c.execute('ROLLBACK')\n";
    Tool = popen(("/usr/bin/python3 " + script + " " + folder + "/data.mdb " + Release + " 2>&1").c_str(), "r");
    char line[64] = "";
    Held = Tool && fgets(line, sizeof line, Tool) && std::string(line) == "held\n";
  }
  ~TPendingWrite() {
    std::ofstream(Release) << "done";
    if (Tool) pclose(Tool);
    std::remove(Release.c_str());
  }
  std::string Release;
  FILE* Tool = nullptr;
  bool Held = false;
};

// The data.mdb of `folder` immutable (FS_IMMUTABLE_FL) while it lives.
struct TUnwritable {
  explicit TUnwritable(const std::string& folder) : Fd(::open((folder + "/data.mdb").c_str(), O_RDONLY)) {
    long flags = 0;
    if (Fd >= 0 && ioctl(Fd, _IOR('f', 1, long), &flags) == 0) {   // FS_IOC_GETFLAGS
      flags |= 0x10;                                                  // FS_IMMUTABLE_FL
      Held = ioctl(Fd, _IOW('f', 2, long), &flags) == 0;              // FS_IOC_SETFLAGS
    }
  }
  ~TUnwritable() {
    long flags = 0;
    if (Held && ioctl(Fd, _IOR('f', 1, long), &flags) == 0) {
      flags &= ~0x10L;
      ioctl(Fd, _IOW('f', 2, long), &flags);
    }
    if (Fd >= 0) ::close(Fd);
  }
  int Fd;
  bool Held = false;
};

// Each of `paths` immutable (FS_IMMUTABLE_FL) while it lives.
struct TUnwritablePaths {
  explicit TUnwritablePaths(const std::vector<std::string>& paths) {
    Held = true;
    for (const std::string& path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      long flags = 0;
      bool held = false;
      if (fd >= 0 && ioctl(fd, _IOR('f', 1, long), &flags) == 0) {   // FS_IOC_GETFLAGS
        flags |= 0x10;                                                  // FS_IMMUTABLE_FL
        held = ioctl(fd, _IOW('f', 2, long), &flags) == 0;              // FS_IOC_SETFLAGS
      }
      if (held) Fds.push_back(fd);
      else if (fd >= 0) ::close(fd);
      Held = Held && held;
    }
  }
  ~TUnwritablePaths() {
    for (auto fd = Fds.rbegin(); fd != Fds.rend(); ++fd) {
      long flags = 0;
      if (ioctl(*fd, _IOR('f', 1, long), &flags) == 0) {
        flags &= ~0x10L;
        ioctl(*fd, _IOW('f', 2, long), &flags);
      }
      ::close(*fd);
    }
  }
  std::vector<int> Fds;
  bool Held = false;
};

// A copy of the file of folder `from` keeping a write-ahead log (with
// `sql` run on it first), after a tool's three commits and its write
// killed in the middle (python3: the log and its shared memory left
// beside the file), in a program folder `name` beside it, made when
// missing.
std::string KilledWriteCopy(const std::string& from, const std::string& name, const std::string& sql) {
  const std::string folder = CopyOf(from, name, sql + " PRAGMA journal_mode = WAL;");
  if (folder.empty()) return "";
  const std::string killed = folder + "/killed";
  if (Exists(killed)) return folder;
  const std::string script = folder + "/killed.py";
  std::ofstream(script) << "import os, signal, sqlite3, sys\n"
                           "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                           "c.execute('PRAGMA wal_autocheckpoint = 0')\n"
                           "c.execute('PRAGMA cache_size = 8')\n"
                           "for i in range(3):\n"
                           "    c.execute(\"UPDATE Users SET U_Memo = 'commit %d'\" % i)\n"
                           "c.execute('BEGIN IMMEDIATE')\n"
                           "c.execute(\"UPDATE Products SET P_Memo = P_Memo || 'b' WHERE P_ID % 4 = 0\")\n"
                           "os.kill(os.getpid(), signal.SIGKILL)\n";
  std::system(("/usr/bin/python3 " + script + " " + folder + "/data.mdb >/dev/null 2>&1").c_str());
  if (!Exists(folder + "/data.mdb-wal") || !Exists(folder + "/data.mdb-shm")) return "";
  std::ofstream(killed) << "killed";
  return folder;
}

// The program's start on the data.mdb of `folder`, timed: the data module
// made as at the start.
TJobRun StartOn(const std::string& folder) {
  SetProgramFolder(folder);
  TJobRun run = RunJob([&] { DataForm = TDataModule::Create<TDataForm>(nullptr); });
  if (run.Error.empty() && !DataForm) run.Error = "no data module";
  delete DataForm;
  DataForm = nullptr;
  SetProgramFolder("");
  return run;
}

void BM_MemoStartShapes(benchmark::State& state) {
  static const bool kept = KeepFreedMemory();
  (void)kept;
  SetUpOnce();
  const TFiles& files = Files();
  const std::string indexed = files.Made ? ChangedCopy(files, "index", "CREATE INDEX ix_counts ON Products (Counts);") : "";
  const std::string viewed =
      files.Made ? ChangedCopy(files, "view", "CREATE VIEW tool_tags AS SELECT P_NO, Tag, Punct, Counts FROM Products;")
                 : "";
  // (The log is made by a pending write's connection, and ended with it.)
  const std::string logged =
      files.Made ? ChangedCopy(files, "index-wal", "CREATE INDEX ix_counts ON Products (Counts); PRAGMA journal_mode = WAL;")
                 : "";
  const std::string plainLogged = files.Made ? CopyOf(files.Plain, "wal", "PRAGMA journal_mode = WAL;") : "";
  const std::string killed =
      files.Made ? KilledWriteCopy(files.Changed, "index-wal-killed", "CREATE INDEX ix_counts ON Products (Counts);") : "";
  const std::string plainKilled = files.Made ? KilledWriteCopy(files.Plain, "wal-killed", "") : "";
  if (!files.Made || indexed.empty() || viewed.empty() || logged.empty() || plainLogged.empty() || killed.empty() ||
      plainKilled.empty()) {
    state.SkipWithError("the files could not be made");
    for (auto _ : state) {}
    return;
  }
  enum { None, Index, View, Pending, LogPending, Unwritable, LogUnwritable, ShapeCount };
  const char* const names[ShapeCount] = {"none", "index", "view", "pending", "wal_pending", "unwritable",
                                         "wal_unwritable"};
  // One start of the plain (0) or changed (1) side of a shape.
  auto start = [&](int shape, int side) {
    const std::string& folder = shape == LogPending      ? (side == 0 ? plainLogged : logged)
                                : shape == LogUnwritable ? (side == 0 ? plainKilled : killed)
                                : side == 0          ? files.Plain
                                : shape == Index     ? indexed
                                : shape == View      ? viewed
                                                     : files.Changed;
    TJobRun run;
    if (shape == Pending || shape == LogPending) {
      TPendingWrite held(folder);
      if (!held.Held) run.Error = "the other process holds no write";
      else run = StartOn(folder);
    } else if (shape == Unwritable) {
      TUnwritable held(folder);
      if (!held.Held) run.Error = "skipped: the file cannot be made immutable here";
      else run = StartOn(folder);
    } else if (shape == LogUnwritable) {
      const std::string file = folder + "/data.mdb";
      TUnwritablePaths held({file, file + "-wal", file + "-shm", folder});
      if (!held.Held) run.Error = "skipped: the files cannot be made immutable here";
      else run = StartOn(folder);
    } else {
      run = StartOn(folder);
    }
    return run;
  };
  std::vector<double> cpu[ShapeCount][2], wall[ShapeCount][2];
  std::string error[ShapeCount][2];
  for (int shape = 0; shape < ShapeCount; ++shape) start(shape, 0), start(shape, 1);   // (not counted)
  int round = 0;
  for (auto _ : state) {
    ++round;
    double total = 0;
    for (int shape = 0; shape < ShapeCount; ++shape)
      for (int k = 0; k < 2; ++k) {
        const int side = (round + k) % 2;   // which side first alternates
        const TJobRun run = start(shape, side);
        if (!run.Error.empty()) {
          if (error[shape][side].empty()) error[shape][side] = run.Error;
          continue;
        }
        cpu[shape][side].push_back(run.Time.Cpu);
        wall[shape][side].push_back(run.Time.Wall);
        if (side == 1) total += run.Time.Cpu;
      }
    state.SetIterationTime(total);
  }
  std::printf("\n%-12s %12s %12s %8s %12s %12s %10s\n", "start", "plain_ms", "changed_ms", "ratio", "plain_wall",
              "changed_wall", "ratio_wall");
  bool complete = true;
  for (int shape = 0; shape < ShapeCount; ++shape) {
    if (!error[shape][0].empty() || !error[shape][1].empty()) {
      complete = false;
      std::printf("%-12s %s\n", names[shape], (error[shape][0].empty() ? error[shape][1] : error[shape][0]).c_str());
      continue;
    }
    const double pc = Median(cpu[shape][0]), cc = Median(cpu[shape][1]), pw = Median(wall[shape][0]),
                 cw = Median(wall[shape][1]);
    std::printf("%-12s %12.1f %12.1f %8.3f %12.1f %12.1f %10.3f\n", names[shape], pc * 1e3, cc * 1e3, cc / pc, pw * 1e3,
                cw * 1e3, cw / pw);
    state.counters[names[shape]] = cc / pc;
  }
  std::printf("\n");
  if (!complete) state.SkipWithError("a start failed or was skipped (see the table)");
}

}  // namespace

BENCHMARK(BM_MemoStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_MemoStartShapes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
