// The program's own jobs on a large data.mdb (1,300,000 orders of five
// years, two lines each, 2,000 customers, 3,000 products) to which a
// database tool's user added computed columns, against the same jobs of the
// same program on the same file without them:
//   /0  an order reference padded with zeros and the order's month to the
//       orders, a total to each line;
//   /1  the same without the reference.
// The ratio (changed / plain) is what the tool's rules cost the program;
// the target is at most 1.1 for each job. A job the program refuses on a
// file (or that did not do its work) says "refused" in the table, with the
// program's words below it.
//
// The jobs, each through the program's data module and datasets set up as
// its windows set them up:
//   open       the data module made as at the program's start (the start
//              check of the file, the connection, the operation list) and
//              the login's reading of the user;
//   list       "查询" of the sales window: the orders of the last 30 days
//              (about 21,000) with their customers, and the current order's
//              lines (the footers' sums, counted in memory, are left out);
//   stat       "统计" of the statistics window over its default period (31
//              days), the footer's sum;
//   stat_year  the same over a whole year (about 260,000 orders);
//   add        the order editor opened (its customers and products read), a
//              new order with three lines, saved; the sales list and its
//              lines read again, as after every save;
//   edit       the editor opened on that order, a line's quantity changed,
//              saved; the list read again;
//   delete     the order deleted with its lines and dropped from the list.
// Besides, SQLite's own part of "list" and "stat_year" (sqlite_list,
// sqlite_stat_year): plain sqlite3 on a connection of its own running the
// texts the program's connection runs, taking every value, once the
// program's connection is closed (what the rules cost SQLite itself, which
// no program on the file avoids).
// The plain and the changed file are worked on in turn in each round (which one first
// alternates), each by a data module of its own, after a round that is not
// counted (it brings both files into the page cache). Medians of the
// thread's processor time ("ratio") and of the wall clock ("ratio_wall");
// a table of every job is printed at the end.
//
// The files are made once, from the program's own new data.mdb, and kept
// (about 400 MB each) in TOVANI_TOOLRULES_DIR, by default in the build
// folder's bench-data/toolrules; the jobs leave the files' records as they
// found them. The same source builds against the earlier builds (it uses
// only the data module, the documents' functions and the datasets), so
// that their figures are taken on the same files:
//   wine build/bench/toolrules_bench.exe.so
//   bash bench/tool_rules_beside.sh BUILD_A BUILD_B   (two builds in turn)
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ADODB.h"
#include "DatabaseFile.h"
#include "DateUtils.h"
#include "JetFunctions.h"
#include "PairTiming.h"
#include "Strings.h"
#include "SysUtils.h"
#include "benchmark.h"
#include "uDataForm.h"
#include "uSaleData.h"

namespace {

// The orders' days (712 a day, kRecords) end here.
const TDateTime kLastDay = EncodeDate(2026, 12, 31);

// What a database tool's user added, each to a copy of the plain file of
// its own: computed columns of the orders and of their lines, computed
// whenever a record is read. The second set leaves out the reference, whose
// rule formats the order's number.
struct TRuleSet {
  const char* Folder;
  const char* Columns;
  const char* Sql;
};
const TRuleSet kRuleSets[] = {
    {"changed", "O_Ref O_Month LineTotal",
     "ALTER TABLE Orders ADD COLUMN O_Ref TEXT AS (printf('%08d', O_ID)) VIRTUAL;"
     "ALTER TABLE Orders ADD COLUMN O_Month TEXT AS (substr(O_OrderDate, 1, 7)) VIRTUAL;"
     "ALTER TABLE Orders_d ADD COLUMN LineTotal REAL AS (coalesce(OD_Price, 0) * coalesce(OD_Qty, 0)) VIRTUAL;"},
    {"changed-noref", "O_Month LineTotal",
     "ALTER TABLE Orders ADD COLUMN O_Month TEXT AS (substr(O_OrderDate, 1, 7)) VIRTUAL;"
     "ALTER TABLE Orders_d ADD COLUMN LineTotal REAL AS (coalesce(OD_Price, 0) * coalesce(OD_Qty, 0)) VIRTUAL;"}};
const int kRuleSetCount = int(sizeof kRuleSets / sizeof kRuleSets[0]);

const char* const kRecords = R"SQL(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
INSERT INTO Customers (C_NO, C_Name, C_Contact, C_Addr, C_Tel, C_Fax)
SELECT printf('C%04d', i), '客户' || i || '贸易有限公司', '联系人' || i, '上海市中山路' || i || '号',
       printf('021-%08d', i), printf('021-%08d', i + 5000) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
INSERT INTO Products (CLS_ID, P_NO, P_Name, P_EName, P_Unit, P_Color, P_Price, P_Cost, P_Size, P_GWeight, P_NWeight,
                      P_Enabled, P_CreateDate)
SELECT i % 20 + 1, printf('P%05d', i), '产品名称 ' || i, 'Product ' || i, '件', '红色', 10 + i * 0.5, 5 + i * 0.25,
       '30x40', 1.5, 1.2, 1, '2021-12-01 00:00:00' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1300000),
  d(i, day) AS (SELECT i, date('2022-01-01', '+' || ((i - 1) / 712) || ' days') FROM n)
INSERT INTO Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE)
SELECT i, strftime('%Y%m%d', day) || printf('%04d', (i - 1) % 712 + 1), day || ' 00:00:00', i % 2000 + 1, 1,
       i % 20 = 0, 1, (i % 5000) * 1.5 FROM d;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2 * 1300000)
INSERT INTO Orders_d (O_ID, P_ID, OD_Price, OD_Qty, OD_JE, OD_Memo, P_NO, P_Name, P_Color, P_Unit, P_Size, P_GWeight,
                      P_NWeight)
SELECT (i + 1) / 2, i % 3000 + 1, 10 + (i % 3000 + 1) * 0.5, i % 9 + 1, (10 + (i % 3000 + 1) * 0.5) * (i % 9 + 1),
       CASE WHEN i % 3 = 0 THEN '按客户要求包装' END, printf('P%05d', i % 3000 + 1), '产品名称 ' || (i % 3000 + 1),
       '红色', '件', '30x40', 1.5, 1.2 FROM n;
UPDATE Keys SET AutoID = 1300001 WHERE TableName = 'Orders';
COMMIT;
)SQL";

bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::string CacheFolder() {
  const char* dir = std::getenv("TOVANI_TOOLRULES_DIR");
  return dir && *dir ? std::string(dir) : std::string(TOVANI_BENCH_DATA) + "/toolrules";
}

bool RunSql(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "%s: %s\n", file.c_str(), db ? sqlite3_errmsg(db) : "cannot open");
  sqlite3_close(db);
  return ok;
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return bool(in) && bool(out.flush());
}

// The program folders of the files (each holds a data.mdb), made when
// missing: a new data.mdb of the program's filled with the records, and a
// copy of it with each set of the tool's rules. A file is named data.mdb
// only once it is complete.
struct TFiles {
  std::string Plain, Changed[kRuleSetCount];
  bool Made = false;
};
const TFiles& Files() {
  static const TFiles files = [] {
    TFiles f;
    const std::string root = CacheFolder();
    f.Plain = root + "/plain";
    for (const std::string& dir : {std::string(TOVANI_BENCH_DATA), root, f.Plain}) ::mkdir(dir.c_str(), 0755);
    const std::string plain = f.Plain + "/data.mdb";
    const bool plainMade = !Exists(plain);
    if (plainMade) {
      const std::string part = f.Plain + "/making.mdb";
      std::remove(part.c_str());
      EnsureDatabaseFile(part);
      if (!RunSql(part, kRecords) || std::rename(part.c_str(), plain.c_str()) != 0) return f;
    }
    for (int i = 0; i < kRuleSetCount; ++i) {
      f.Changed[i] = root + "/" + kRuleSets[i].Folder;
      ::mkdir(f.Changed[i].c_str(), 0755);
      const std::string changed = f.Changed[i] + "/data.mdb", part = f.Changed[i] + "/making.mdb";
      if (plainMade) std::remove(changed.c_str());
      if (Exists(changed)) continue;
      if (!CopyFile(plain, part) || !RunSql(part, kRuleSets[i].Sql) || std::rename(part.c_str(), changed.c_str()) != 0)
        return f;
    }
    f.Made = true;
    return f;
  }();
  return files;
}

enum TJob { Open, List, Stat, StatYear, Add, Edit, Delete, SqliteList, SqliteStatYear, JobCount };
const char* const kJobNames[JobCount] = {"open", "list", "stat", "stat_year", "add", "edit", "delete",
                                         "sqlite_list", "sqlite_stat_year"};
// (The last two are SQLite's own part, not jobs of the program.)
const int kProgramJobs = SqliteList;

// The footer's sum of a list without lines that follow it, as its grid
// counts it (reading every record).
double FooterSum(TDataSet& ds, const char* field) {
  Currency sum;
  TField* f = ds.FieldByName(field);
  for (ds.First(); !ds.Eof(); ds.Next()) sum += f->AsCurrency();
  ds.First();
  return sum.ToDouble();
}

// A dataset as a window's form file sets it up.
void SetUp(TADODataSet& ds, const String& sql, bool batch) {
  ds.SetConnection(DataForm->conn);
  ds.SetCursorType(ctStatic);
  if (batch) ds.SetLockType(ltBatchOptimistic);
  ds.SetCommandText(sql);
}

// The lines of the current order of `orders`, following it.
void SetUpLines(TADODataSet& lines, TDataSource& source, TADODataSet& orders) {
  source.SetDataSet(&orders);
  SetUp(lines, "select * from Orders_d where O_ID = :o_id", true);
  lines.SetDataSource(&source);
  lines.SetIndexFieldNames("O_ID");
  lines.SetMasterFields("o_id");
}

// The sales window: its order list and the current order's lines.
struct TSaleWindow {
  TADODataSet Orders;
  TDataSource OrdersSource;
  TADODataSet Lines;
  TSaleWindow() {
    SetUp(Orders,
          "select o.*, c.C_NO, c.C_Name, c.C_Tel, c.C_Fax, c.C_Addr from Orders o, Customers c where o.C_ID = "
          "c.C_ID and 1 <> 1",
          true);
    SetUpLines(Lines, OrdersSource, Orders);
    Orders.Open();
    Lines.Open();
  }
  // "查询" over the last 30 days up to the day the data ends.
  static String QuerySql() {
    return "select o.*, c.C_NO, c.C_Name, c.C_Tel, c.C_Fax, c.C_Addr from Orders o, Customers c where o.C_ID = c.C_ID" +
           PeriodCondition("o.O_OrderDate", true, kLastDay - 30, true, kLastDay);
  }
  void Query() {
    Orders.Close();
    Orders.SetCommandText(QuerySql());
    Orders.Open();
  }
  // What follows a save: the list and its lines read again, on the saved
  // order. Answers whether the list shows the order.
  bool AfterSave(int id) {
    Orders.Requery();
    const bool listed = Orders.Locate("O_ID", Variant(id), {});
    Lines.Requery();
    return listed;
  }
};

// The order editor's datasets, opened as it opens them when it is made.
struct TOrderEditor {
  TADODataSet Customers, Products, Order;
  TDataSource OrderSource;
  TADODataSet Lines;
  TOrderEditor() {
    SetUp(Customers, "select C_ID, C_NO, C_Name from Customers", true);
    SetUp(Products, "select * from Products", false);
    SetUp(Order, "select * from Orders where o_id = :o_id", true);
    SetUpLines(Lines, OrderSource, Order);
    Customers.Open();
    Products.Open();
    Customers.Insert();
    Customers.FieldByName("C_NO")->Clear();
    Customers.FieldByName("C_Name")->Clear();
    Customers.Post();
    Order.Parameters()->ParamByName("o_id")->SetValue(Variant(0));
    Order.Open();
    Lines.Open();
  }
  void NewOrder(int customer) {
    Order.Insert();
    Order.FieldByName("O_IsBack")->SetAsBoolean(false);
    Order.FieldByName("O_Enabled")->SetAsBoolean(true);
    Order.FieldByName("U_ID")->SetValue(DataForm->User->FieldByName("U_ID")->Value());
    // (Dated the last listed day, so that the list read after the save shows it.)
    Order.FieldByName("O_OrderDate")->SetAsDateTime(kLastDay);
    Order.FieldByName("O_ID")->SetAsInteger(DataForm->NextAutoID("Orders"));
    String number;
    DataForm->NextDocumentNo("Orders", "O_NO", number);
    Order.FieldByName("O_NO")->SetAsString(number);
    Order.Post();
    Order.Edit();
    Order.FieldByName("C_ID")->SetAsInteger(customer);
  }
  void EditOrder(int id) {
    Order.Parameters()->ParamByName("o_id")->SetValue(Variant(id));
    Order.Requery();
    Order.Edit();
    FooterSum(Lines, "OD_JE");
  }
  // The line's amount as the editor computes it when its price or quantity
  // changes.
  void Amount() {
    const double price = Lines.FieldByName("OD_Price")->AsCurrency().ToDouble();
    Lines.FieldByName("OD_JE")->SetAsCurrency(Currency(price * Lines.FieldByName("OD_Qty")->AsFloat()));
  }
  void AddLine(int product, double qty) {
    Lines.Append();
    Lines.FieldByName("P_ID")->SetAsInteger(product);
    Products.Locate("P_ID", Variant(product), {});
    for (const char* f : {"P_NO", "P_Name", "P_Color", "P_Unit", "P_Size", "P_GWeight", "P_NWeight"})
      Lines.FieldByName(f)->SetValue(Products.FieldByName(f)->Value());
    Lines.FieldByName("OD_Price")->SetAsCurrency(Products.FieldByName("P_Price")->AsCurrency());
    Lines.FieldByName("OD_Qty")->SetAsFloat(qty);
    Amount();
    Lines.Post();
  }
  void ChangeFirstQuantity(double qty) {
    Lines.First();
    Lines.Edit();
    Lines.FieldByName("OD_Qty")->SetAsFloat(qty);
    Amount();
    Lines.Post();
  }
  // "保存": the total into the order, then the order and its lines in one
  // transaction.
  int Save() {
    Order.FieldByName("O_JE")->SetAsCurrency(Currency(FooterSum(Lines, "OD_JE")));
    SaveDocument(OrderTables, &Order, &Lines);
    return Order.FieldByName("O_ID")->AsInteger();
  }
};

// What a job did in a round: its time, or the error that stopped it (the
// program refused the file, or a record of it).
struct TJobRun {
  Took Time;
  std::string Error;
};

// A job that did not do what it should have is a failed job.
void Expect(bool done, const char* what) {
  if (!done) throw std::runtime_error(std::string("the job went wrong: ") + what);
}
// The number a query on the file answers (as the program reads it).
int Count(const std::string& sql) { return DataForm->FirstValue(sql).AsInteger(); }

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

// Plain sqlite3 on its own connection to `file` stepping through every
// column of every row of `sql`, each value taken as text or number: what
// SQLite itself takes, rules and all. (Nothing is kept: keeping the values
// would time the memory that holds them.)
TJobRun SqliteReads(const std::string& file, const String& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  RegisterJetFunctions(db);
  TJobRun run;
  long rows = 0;
  run.Time = Timed([&] {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) return;
    const int columns = sqlite3_column_count(st);
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
          benchmark::DoNotOptimize(sqlite3_column_text(st, c));
          sum += sqlite3_column_bytes(st, c);
        } else {
          sum += sqlite3_column_double(st, c);
        }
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

// A check after a job, not timed: what it finds wrong is the job's failure.
template <class F>
void CheckAfter(TJobRun& run, F&& check) {
  if (!run.Error.empty()) return;
  try {
    check();
  } catch (const std::exception& e) {
    run.Error = e.what();
  }
}

// One round of every job on the data.mdb in `folder`. A job that fails does
// not keep the others from running where they can; the order added is
// taken out of the file in the end whatever failed.
std::vector<TJobRun> Round(const std::string& folder, int round) {
  std::vector<TJobRun> runs(JobCount);
  SetProgramFolder(folder);
  struct TEnd {
    ~TEnd() {
      delete DataForm;
      DataForm = nullptr;
      SetProgramFolder("");
    }
  } end;
  runs[Open] = RunJob([&] {
    DataForm = TDataModule::Create<TDataForm>(nullptr);
    TADOQuery* q = DataForm->Query;
    q->Close();
    q->SQL()->SetText("select U_ID from Users where U_Name = '管理员'");
    q->Open();
    const Variant user = q->Fields().Fields(0)->Value();
    q->Close();
    DataForm->User->Close();
    DataForm->User->Parameters()->ParamByName("id")->SetValue(user);
    DataForm->User->Open();
  });
  if (!DataForm) {
    for (int j = Open + 1; j < JobCount; ++j) runs[size_t(j)].Error = "not run: the file was not opened";
    return runs;
  }
  std::unique_ptr<TSaleWindow> window;
  runs[List] = RunJob([&] {
    window = std::make_unique<TSaleWindow>();
    window->Query();
  });
  auto stat = [](TDateTime from) {
    TADODataSet orders;
    SetUp(orders, SaleStatQuery(true, from, true, kLastDay, Variant::Null(), 0), false);
    orders.Open();
    FooterSum(orders, "O_JE");
  };
  runs[Stat] = RunJob([&] { stat(kLastDay - 31); });
  runs[StatYear] = RunJob([&] { stat(kLastDay - 365); });
  // SQLite's own part of the list and of the year's statistics: the texts
  // the program runs, as its connection translates them.
  String listSql, statSql;
  try {
    listSql = DataForm->conn->TranslateSQL(TSaleWindow::QuerySql(), "list");
    const String stat = SaleStatQuery(true, kLastDay - 365, true, kLastDay, Variant::Null(), 0);
    statSql = DataForm->conn->TranslateSQL(stat, stat);
  } catch (const std::exception& e) {
    runs[SqliteList].Error = runs[SqliteStatYear].Error = e.what();
  }
  // (Run once the program's connection is closed: SQLite's own part.)
  auto sqliteReads = [&] {
    if (!listSql.empty()) runs[SqliteList] = SqliteReads(folder + "/data.mdb", listSql);
    if (!statSql.empty()) runs[SqliteStatYear] = SqliteReads(folder + "/data.mdb", statSql);
  };
  if (!window) {
    for (int j : {Add, Edit, Delete}) runs[size_t(j)].Error = "not run: no sales list";
    delete DataForm;
    DataForm = nullptr;
    sqliteReads();
    return runs;
  }
  int id = 0;
  bool deleted = false;
  runs[Add] = RunJob([&] {
    TOrderEditor editor;
    editor.NewOrder(1 + round % 2000);
    for (int line = 0; line < 3; ++line) editor.AddLine(1 + (round * 7 + line * 131) % 3000, 2 + line);
    id = editor.Save();
    Expect(window->AfterSave(id) && window->Lines.RecordCount() == 3, "the new order is not listed with its lines");
  });
  if (id != 0) {
    runs[Edit] = RunJob([&] {
      TOrderEditor editor;
      editor.EditOrder(id);
      editor.ChangeFirstQuantity(9);
      editor.Save();
      Expect(window->AfterSave(id), "the order is no longer listed");
    });
    CheckAfter(runs[Edit], [&] {
      Expect(Count("select count(*) from Orders_d where O_ID = " + std::to_string(id) + " and OD_Qty = 9") == 1,
             "the changed quantity was not saved");
    });
    runs[Delete] = RunJob([&] {
      DeleteDocument(OrderTables, id);
      deleted = true;
      if (window->Orders.Locate("O_ID", Variant(id), {})) window->Orders.Delete();
    });
    CheckAfter(runs[Delete], [&] {
      const std::string key = std::to_string(id);
      Expect(Count("select count(*) from Orders where O_ID = " + key) +
                     Count("select count(*) from Orders_d where O_ID = " + key) ==
                 0,
             "the order or its lines are still in the file");
    });
  } else {
    runs[Edit].Error = runs[Delete].Error = "not run: no order added";
  }
  window.reset();
  delete DataForm;
  DataForm = nullptr;
  if (id != 0 && !deleted) {
    // (The program could not delete it: taken out past it, so that the
    // next round finds the records it found.)
    const std::string key = std::to_string(id);
    RunSql(folder + "/data.mdb",
           ("DELETE FROM Orders_d WHERE O_ID = " + key + "; DELETE FROM Orders WHERE O_ID = " + key).c_str());
  }
  sqliteReads();
  return runs;
}

// The jobs on the plain file and on the file with the rule set
// state.range(0).
void BM_ToolRules(benchmark::State& state) {
  KeepFreedMemory();
  const TFiles& files = Files();
  const TRuleSet& rules = kRuleSets[state.range(0)];
  state.SetLabel(rules.Columns);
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
      if (j < kProgramJobs) total += r.Time.Cpu;
    }
    return total;
  };
  // (Not counted: both files brought into the page cache.)
  Round(files.Plain, 0);
  const std::string& changed = files.Changed[state.range(0)];
  Round(changed, 0);
  int round = 0;
  for (auto _ : state) {
    ++round;
    const bool plainFirst = round % 2 == 1;
    const std::vector<TJobRun> first = Round(plainFirst ? files.Plain : changed, round);
    const std::vector<TJobRun> second = Round(plainFirst ? changed : files.Plain, round);
    const double firstTotal = keep(plainFirst ? 0 : 1, first);
    const double secondTotal = keep(plainFirst ? 1 : 0, second);
    state.SetIterationTime(plainFirst ? secondTotal : firstTotal);
  }
  // The table: the medians of each job (milliseconds) and their ratios,
  // "all" the program's jobs together, then SQLite's own part; a job that
  // failed on a file in any round says "refused" there.
  std::printf("\nrules: %s\n%-16s %12s %12s %8s %12s %12s %10s\n", rules.Columns, "job", "plain_ms", "changed_ms",
              "ratio", "plain_wall", "changed_wall", "ratio_wall");
  const char* const row = "%-16s %12.1f %12.1f %8.3f %12.1f %12.1f %10.3f\n";
  double sums[2] = {}, wallSums[2] = {};
  bool complete = true;
  for (int j = 0; j < JobCount; ++j) {
    if (j == kProgramJobs && complete) {
      std::printf(row, "all", sums[0] * 1e3, sums[1] * 1e3, sums[1] / sums[0], wallSums[0] * 1e3, wallSums[1] * 1e3,
                  wallSums[1] / wallSums[0]);
      state.counters["all"] = sums[1] / sums[0];
      state.counters["all_wall"] = wallSums[1] / wallSums[0];
    }
    const bool done[2] = {error[0][j].empty(), error[1][j].empty()};
    if (!done[0] || !done[1]) {
      if (j < kProgramJobs) complete = false;
      auto ms = [&](int side, const std::vector<double>& times) {
        if (!done[side]) return std::string("refused");
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", Median(times) * 1e3);
        return std::string(text);
      };
      std::printf("%-16s %12s %12s %8s %12s %12s %10s\n", kJobNames[j], ms(0, cpu[0][j]).c_str(),
                  ms(1, cpu[1][j]).c_str(), "refused", ms(0, wall[0][j]).c_str(), ms(1, wall[1][j]).c_str(), "refused");
      continue;
    }
    const double pc = Median(cpu[0][j]), cc = Median(cpu[1][j]), pw = Median(wall[0][j]), cw = Median(wall[1][j]);
    if (j < kProgramJobs) sums[0] += pc, sums[1] += cc, wallSums[0] += pw, wallSums[1] += cw;
    std::printf(row, kJobNames[j], pc * 1e3, cc * 1e3, cc / pc, pw * 1e3, cw * 1e3, cw / pw);
    state.counters[kJobNames[j]] = cc / pc;
  }
  for (int side = 0; side < 2; ++side)
    for (int j = 0; j < JobCount; ++j)
      if (!error[side][j].empty())
        std::printf("%s on the %s file: %s\n", kJobNames[j], side ? "changed" : "plain", error[side][j].c_str());
  std::printf("\n");
  if (!complete) state.SkipWithError("a job failed (see the table)");
}

}  // namespace

BENCHMARK(BM_ToolRules)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
