// The ADO datasets over SQLite, each measured next to an anchor doing the
// same work in the same run; the pairs print their ratio (ours / anchor):
//   ReadAll      open a 100,000-row, 8-column query and read every field of
//                every record, against a plain sqlite3 prepare/step/column
//                loop that keeps every value of every row (a vector of
//                structs, as the dataset keeps its records) and then goes
//                over them as our side goes over the records, over a
//                connection opened as ours are (without SQLite's connection
//                mutex: with it the anchor would pay a lock per call that
//                our side does not); the anchor keeps the dates as text;
//   ReadAllDates the same, the anchor turning each date's text into a
//                number of days as it reads the row (our side has dates);
//   UpdateBatch  write 10,000 appended rows with UpdateBatch, against one
//                transaction of a prepared INSERT over the same rows kept in
//                memory (a vector of structs), over a connection opened as
//                ours are. UpdateBatch writes runs of new rows of one shape
//                32 rows a statement: "_vs32rows" pairs it with an anchor
//                doing the same (the ratio is our own overhead),
//                "_vs1row" with the usual plain program, one row a
//                statement;
//   AppendAndUpdateBatch  the same with the appends (field by field) timed
//                too, and on the anchor's side the making of its rows;
//   UpdateBatchOrders  the same as UpdateBatch for 10,000 order headers: a
//                key the program gives, a unique number, a date, flags and a
//                currency with defaults (ordinary values: whole days, two
//                decimals);
//   SortRows     sort the 100,000 records (a text and a currency column, or
//                a currency and a date column), against std::sort of the
//                same rows' values kept in memory by the same comparison
//                (ICU collation keys for the text);
//   FilterRows   filter the 100,000 records and read every field of those
//                that pass, against a plain sqlite3 select of the same
//                columns with the same condition;
//   TextOrder    sort or group 100,000 names by the Jet SQL's comparison of
//                texts (by the texts' keys, jet_key, which order and group
//                as the collation "jet"), against plain sqlite3 doing the
//                same in binary order.
// The two sides of a pair run in turn in every iteration and are timed by
// the thread's processor time (a busy machine makes wall time say little);
// BM_Ratios prints the ratios over all repetitions (median and minimum).
// Both sides keep the memory they free for their next runs
// (KeepFreedMemory).
//   StatementOpen  the opens of a statement whose result has a memo
//                column, over 2,000 products with their memos (the memos
//                left unread by the dataset until asked for):
//                /0 reopen: a dataset of "select * from Products where
//                P_ID = :id" closed and opened again for 200 products in
//                turn, reading the product's number and name, against
//                sqlite3 preparing, binding and stepping the same statement
//                for each; /1 a list's first open: 产品管理's statement of
//                a class opened on a new connection and its listed fields
//                read from every record, against sqlite3 opening the file
//                and reading the same fields of the same rows.
// Besides: deleting 8,000 records of datasets of growing size (the time
// per delete must stay flat), the Jet SQL translation of growing texts
// (linear), and what the connection adds to a small program query
// (NumberLookup, against plain sqlite3 running the translated text).
//
// And the program's own jobs on a file with one CHECK a tool added, against
// the same on the file without it (ToolsCheck), and a lookup by a document
// number in a column of a tool's table that has no declared type, against
// plain sqlite3 finding the same rows by its index (ToolNumberLookup).
//
//   wine build/bench/dataaccess_bench.exe.so --benchmark_repetitions=5
#include <sqlite3.h>
#include <time.h>
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "BenchDatabase.h"
#include "ADODB.h"
#include "CxDataSortAnchorIcu.h"
#include "DateUtils.h"
#include "JetSQL.h"
#include "MemDataSet.h"
#include "PairTiming.h"
#include "PlainSqlite.h"
#include "Strings.h"
#include "benchmark.h"

namespace {

const bool kFreedMemoryKept = KeepFreedMemory();

const char* const kColumns = "O_ID, P_ID, OD_Price, OD_Qty, OD_JE, OD_Memo, P_Name, O_Date";
const std::string kQuery = std::string("select ") + kColumns + " from Orders_d where O_ID >= 0";

// A database of 100,000 order lines in the temporary folder, made once.
const std::string& DatabasePath() {
  static const std::string path = [] {
    std::string p = BenchTempPath("tovani-dataaccess-bench.mdb");
    sqlite3* db = CreateBenchDatabase(p,
                                      "CREATE TABLE Orders_d (O_ID INT, P_ID INT, OD_Price CURRENCY, OD_Qty DOUBLE,"
                                      " OD_JE CURRENCY, OD_Memo TEXT(255), P_NO TEXT(30), P_Name TEXT(50),"
                                      " O_Date DATETIME)");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Orders_d VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &st, nullptr);
    static const char* const names[] = {"钢笔", "铅笔", "墨水", "Notebook", "文件夹", "胶水", "剪刀", "尺子"};
    for (int i = 0; i < 100000; ++i) {
      sqlite3_bind_int(st, 1, i / 4);
      sqlite3_bind_int(st, 2, (i * 7919) % 1000);
      sqlite3_bind_double(st, 3, (i % 500) / 4.0);
      sqlite3_bind_double(st, 4, i % 13);
      sqlite3_bind_double(st, 5, (i % 500) / 4.0 * (i % 13));
      std::string memo = (i % 3) ? "line " + std::to_string(i) : std::string();
      if (memo.empty()) sqlite3_bind_null(st, 6);
      else sqlite3_bind_text(st, 6, memo.c_str(), -1, SQLITE_TRANSIENT);
      std::string no = "P" + std::to_string((i * 7919) % 1000);
      sqlite3_bind_text(st, 7, no.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 8, names[i % 8], -1, SQLITE_STATIC);
      char date[32];
      std::snprintf(date, sizeof date, "2024-%02d-%02d 00:00:00", 1 + i % 12, 1 + i % 28);
      sqlite3_bind_text(st, 9, date, -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    CommitBenchRows(db, st);
    sqlite3_exec(db,
                 "CREATE TABLE Orders (O_ID INT NOT NULL PRIMARY KEY, O_NO TEXT(20), O_OrderDate DATETIME,"
                 " C_ID INT, U_ID INT, O_IsBack BIT DEFAULT 0, O_Enabled BIT DEFAULT 1, O_JE CURRENCY DEFAULT 0);"
                 "CREATE UNIQUE INDEX Orders_O_NO ON Orders (O_NO)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return p;
  }();
  return path;
}

std::unique_ptr<TADOConnection> Connect() {
  auto conn = std::make_unique<TADOConnection>();
  conn->SetConnectionString("Data Source=" + DatabasePath());
  conn->Open();
  return conn;
}

// The times of each side of a pair over all runs (all repetitions).
struct PairTimes {
  std::vector<double> OursCpu, AnchorCpu, OursWall, AnchorWall;
};
std::map<std::string, PairTimes>& Times() {
  static std::map<std::string, PairTimes> m;
  return m;
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Runs a pair: each iteration runs the anchor and our side one after the
// other (in turn first), so that both meet the same conditions. `anchor`
// and `ours` answer the Took of the work they timed (set-up left out). The
// iteration time reported is ours (processor time); the counters give the
// ratios ours / anchor of the medians of this run.
template <class Anchor, class Ours>
void RunPair(benchmark::State& state, const std::string& key, Anchor&& anchor, Ours&& ours) {
  PairTimes run;
  bool anchorFirst = true;
  for (auto _ : state) {
    Took a, o;
    if (anchorFirst) {
      a = anchor();
      o = ours();
    } else {
      o = ours();
      a = anchor();
    }
    anchorFirst = !anchorFirst;
    state.SetIterationTime(o.Cpu);
    run.OursCpu.push_back(o.Cpu);
    run.AnchorCpu.push_back(a.Cpu);
    run.OursWall.push_back(o.Wall);
    run.AnchorWall.push_back(a.Wall);
  }
  state.counters["anchor_ms"] = Median(run.AnchorCpu) * 1e3;
  state.counters["ratio"] = Median(run.OursCpu) / Median(run.AnchorCpu);
  state.counters["ratio_wall"] = Median(run.OursWall) / Median(run.AnchorWall);
  PairTimes& all = Times()[key];
  auto append = [](std::vector<double>& to, const std::vector<double>& from) {
    to.insert(to.end(), from.begin(), from.end());
  };
  append(all.OursCpu, run.OursCpu);
  append(all.AnchorCpu, run.AnchorCpu);
  append(all.OursWall, run.OursWall);
  append(all.AnchorWall, run.AnchorWall);
}

// A row of kQuery as a program without datasets keeps it: every column,
// each as SQLite gives it (the date as its text), or with the date turned
// into a number of days.
struct PlainLine {
  Int64 OrderId = 0, ProductId = 0;
  double Price = 0, Qty = 0, Amount = 0, Day = 0;
  bool HasMemo = false;
  std::string Memo, Name, Date;
};

// The stored date text "YYYY-MM-DD HH:MM:SS" (or the date alone) as days
// since 1899-12-30, the way a program without datasets would turn it into
// a date: its digits read in place, the days counted by the civil calendar.
double PlainParseDate(const unsigned char* s, size_t n) {
  auto num = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len && i < n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  int y = num(0, 4);
  const int m = num(5, 2), d = num(8, 2);
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  double days = double(era) * 146097 + doe - 719468 + 25569;
  if (n >= 19) days += (num(11, 2) * 3600 + num(14, 2) * 60 + num(17, 2)) / 86400.0;
  return days;
}

// Reads every column of every row of `sql` (kQuery's columns) the way a
// program without datasets would, keeping every value (a dataset keeps its
// records too), then goes over the rows as DataSetReadAll goes over the
// records: the numbers summed, the memo and the name copied out. With
// datesAsNumbers the dates are turned into days as the rows are read.
// Answers the rows.
long PlainReadAll(sqlite3* db, const std::string& sql, bool datesAsNumbers = false) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  auto text = [&](int c) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), size_t(sqlite3_column_bytes(st, c)));
  };
  std::vector<PlainLine> lines;
  while (sqlite3_step(st) == SQLITE_ROW) {
    PlainLine& l = lines.emplace_back();
    l.OrderId = sqlite3_column_int64(st, 0);
    l.ProductId = sqlite3_column_int64(st, 1);
    l.Price = sqlite3_column_double(st, 2);
    l.Qty = sqlite3_column_double(st, 3);
    l.Amount = sqlite3_column_double(st, 4);
    l.HasMemo = sqlite3_column_type(st, 5) != SQLITE_NULL;
    if (l.HasMemo) l.Memo = text(5);
    l.Name = text(6);
    if (datesAsNumbers) l.Day = PlainParseDate(sqlite3_column_text(st, 7), size_t(sqlite3_column_bytes(st, 7)));
    else l.Date = text(7);
  }
  sqlite3_finalize(st);
  std::vector<std::string> texts;
  double sum = 0;
  for (const PlainLine& l : lines) {
    sum += double(l.OrderId + l.ProductId) + l.Qty + (datesAsNumbers ? l.Day : double(l.Date.size()));
    sum += l.Price + l.Amount;
    if (l.HasMemo) texts.push_back(l.Memo);
    texts.push_back(l.Name);
  }
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(texts.data());
  return long(lines.size());
}

// Reads every field of every record of an open dataset of kQuery's columns
// through field pointers, by the field's own type, keeping the texts;
// answers the records read.
long DataSetReadAll(TDataSet& ds) {
  TField* id = ds.FieldByName("O_ID");
  TField* pid = ds.FieldByName("P_ID");
  TField* price = ds.FieldByName("OD_Price");
  TField* qty = ds.FieldByName("OD_Qty");
  TField* je = ds.FieldByName("OD_JE");
  TField* memo = ds.FieldByName("OD_Memo");
  TField* name = ds.FieldByName("P_Name");
  TField* date = ds.FieldByName("O_Date");
  std::vector<std::string> texts;
  double sum = 0;
  long rows = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    sum += id->AsInteger() + pid->AsInteger() + qty->AsFloat() + date->AsDateTime();
    sum += double(price->AsCurrency().Raw() + je->AsCurrency().Raw());
    if (!memo->IsNull()) texts.push_back(memo->AsString());
    texts.push_back(name->AsString());
    ++rows;
  }
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(texts.data());
  return rows;
}

// ---------------------------------------------------------------------------
// Reading every field.

// The anchor's connection is opened in the mode TADOConnection opens its
// (each used by one thread only, without SQLite's own locking), so that
// both sides do the same work.
// (range 0: the anchor keeps the dates as text; 1: it turns them into days.)
void BM_ReadAll(benchmark::State& state) {
  const bool datesAsNumbers = state.range(0) != 0;
  auto conn = Connect();
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  long anchorRows = 0, ourRows = 0;
  RunPair(
      state, datesAsNumbers ? "ReadAllDates" : "ReadAll",
      // Reads every column of every row the way a program without datasets
      // would, keeping every value (a dataset keeps its records too).
      [&] {
        return Timed([&] {
          anchorRows = PlainReadAll(db, kQuery, datesAsNumbers);
        });
      },
      // Opens the query and reads every field of every record through field
      // pointers, by the field's own type.
      [&] {
        return Timed([&] {
          TADOQuery q;
          q.SetConnection(conn.get());
          q.SQL()->SetText(kQuery);
          q.Open();
          ourRows = DataSetReadAll(q);
        });
      });
  state.counters["rows"] = double(ourRows);
  if (anchorRows != ourRows) state.SkipWithError("the two sides read different rows");
  sqlite3_close(db);
}
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Arg(0)->Arg(1);

// ---------------------------------------------------------------------------
// Writing 10,000 new rows.

const int kNewRows = 10000;

// Appends the rows field by field (batch mode keeps them in memory).
void AppendRows(TADODataSet& ds) {
  TField* f[5] = {ds.FieldByName("O_ID"), ds.FieldByName("P_ID"), ds.FieldByName("OD_Price"),
                  ds.FieldByName("OD_Qty"), ds.FieldByName("OD_Memo")};
  for (int i = 0; i < kNewRows; ++i) {
    ds.Append();
    f[0]->SetAsInteger(-1 - i % 5);
    f[1]->SetAsInteger(i);
    f[2]->SetAsFloat(1.25);
    f[3]->SetAsFloat(2);
    f[4]->SetAsString("批量");
    ds.Post();
  }
}

std::unique_ptr<TADODataSet> NewRowsDataSet(TADOConnection* conn) {
  conn->Execute("delete from Orders_d where O_ID < 0");
  auto ds = std::make_unique<TADODataSet>();
  ds->SetConnection(conn);
  ds->SetLockType(ltBatchOptimistic);
  ds->SetCommandText("select * from Orders_d where O_ID = -1");
  ds->Open();
  return ds;
}

// The anchor's rows: kept in memory as a program without datasets keeps
// the rows a user enters until they are saved (the dataset keeps its
// records too).
struct PlainRow {
  Int64 OrderId, ProductId;
  double Price, Qty;
  std::string Memo;
};

std::vector<PlainRow> PlainRows() {
  std::vector<PlainRow> rows;
  for (int i = 0; i < kNewRows; ++i) rows.push_back({-1 - i % 5, i, 1.25, 2, "批量"});
  return rows;
}

// The same rows as AppendRows, from memory: one transaction, one prepared
// INSERT of `perStatement` rows. With `timeRows` the rows are made inside
// the time too.
Took PlainInserts(sqlite3* db, bool timeRows, int perStatement) {
  sqlite3_exec(db, "delete from Orders_d where O_ID < 0", nullptr, nullptr, nullptr);
  std::vector<PlainRow> rows;
  if (!timeRows) rows = PlainRows();
  return Timed([&] {
    if (timeRows) rows = PlainRows();
    PlainInsert(db, "Orders_d", "O_ID, P_ID, OD_Price, OD_Qty, OD_Memo", 5, rows, perStatement,
                [](sqlite3_stmt* st, int i, const PlainRow& r) {
                  sqlite3_bind_int64(st, i, r.OrderId);
                  sqlite3_bind_int64(st, i + 1, r.ProductId);
                  sqlite3_bind_double(st, i + 2, r.Price);
                  sqlite3_bind_double(st, i + 3, r.Qty);
                  sqlite3_bind_text(st, i + 4, r.Memo.data(), int(r.Memo.size()), SQLITE_TRANSIENT);
                });
  });
}

// The writing pairs run against an anchor writing state.range(0) rows per
// statement: 32 as UpdateBatch writes runs of new rows (the ratio is then
// our own overhead), or 1 as the usual plain program does. The name under
// which BM_Ratios reports the pair says which.
std::string WritePair(const char* name, const benchmark::State& state) {
  return std::string(name) + "_vs" + std::to_string(state.range(0)) + (state.range(0) == 1 ? "row" : "rows");
}

sqlite3* OpenAnchor() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  return db;
}

// Writes the appended rows (appending untimed).
void BM_UpdateBatch(benchmark::State& state) {
  auto conn = Connect();
  sqlite3* db = OpenAnchor();
  RunPair(
      state, WritePair("UpdateBatch", state), [&] { return PlainInserts(db, false, int(state.range(0))); },
      [&] {
        auto ds = NewRowsDataSet(conn.get());
        AppendRows(*ds);
        return Timed([&] { ds->UpdateBatch(arAll); });
      });
  sqlite3_exec(db, "delete from Orders_d where O_ID < 0", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}
BENCHMARK(BM_UpdateBatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Arg(1)->Arg(32);

// Appends the rows field by field and writes them, all timed.
void BM_AppendAndUpdateBatch(benchmark::State& state) {
  auto conn = Connect();
  sqlite3* db = OpenAnchor();
  RunPair(
      state, WritePair("AppendAndUpdateBatch", state), [&] { return PlainInserts(db, true, int(state.range(0))); },
      [&] {
        auto ds = NewRowsDataSet(conn.get());
        return Timed([&] {
          AppendRows(*ds);
          ds->UpdateBatch(arAll);
        });
      });
  sqlite3_exec(db, "delete from Orders_d where O_ID < 0", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}
BENCHMARK(BM_AppendAndUpdateBatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Arg(1)->Arg(32);

// Order headers: a key the program gives, a unique number, a date, a
// customer and a user, two flags with defaults and a currency amount with
// a default; ordinary values (whole days, two decimals).
struct PlainOrder {
  Int64 Id;
  std::string No, Date;   // (the date as the text it is stored as)
  Int64 Customer, User;
  bool Back, Enabled;
  Int64 Amount;           // in ten-thousandths
};

PlainOrder Order(int i) {
  char no[24], date[24];
  std::snprintf(no, sizeof no, "2024%08d", i + 1);
  std::snprintf(date, sizeof date, "2024-%02d-%02d 00:00:00", 1 + i % 12, 1 + i % 28);
  return {i + 1, no, date, 1 + i % 50, 1 + i % 3, i % 10 == 0, true, Int64((i * 37) % 100000) * 100};
}

// Writes 10,000 new order headers with UpdateBatch (appended untimed, in
// batch mode, field by field as the order window does), against the same
// rows from memory (a vector of structs) written by plain sqlite3.
void BM_UpdateBatchOrders(benchmark::State& state) {
  auto conn = Connect();
  sqlite3* db = OpenAnchor();
  std::vector<PlainOrder> rows;
  for (int i = 0; i < kNewRows; ++i) rows.push_back(Order(i));
  RunPair(
      state, WritePair("UpdateBatchOrders", state),
      [&] {
        sqlite3_exec(db, "delete from Orders", nullptr, nullptr, nullptr);
        return Timed([&] {
          PlainInsert(db, "Orders", "O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE", 8, rows,
                      int(state.range(0)), [](sqlite3_stmt* st, int i, const PlainOrder& r) {
                        sqlite3_bind_int64(st, i, r.Id);
                        sqlite3_bind_text(st, i + 1, r.No.data(), int(r.No.size()), SQLITE_TRANSIENT);
                        sqlite3_bind_text(st, i + 2, r.Date.data(), int(r.Date.size()), SQLITE_TRANSIENT);
                        sqlite3_bind_int64(st, i + 3, r.Customer);
                        sqlite3_bind_int64(st, i + 4, r.User);
                        sqlite3_bind_int(st, i + 5, r.Back);
                        sqlite3_bind_int(st, i + 6, r.Enabled);
                        sqlite3_bind_double(st, i + 7, double(r.Amount) / 10000.0);
                      });
        });
      },
      [&] {
        conn->Execute("delete from Orders");
        TADODataSet ds;
        ds.SetConnection(conn.get());
        ds.SetLockType(ltBatchOptimistic);
        ds.SetCommandText("select * from Orders where O_ID = -1");
        ds.Open();
        TField* f[8] = {ds.FieldByName("O_ID"),  ds.FieldByName("O_NO"),      ds.FieldByName("O_OrderDate"),
                        ds.FieldByName("C_ID"),  ds.FieldByName("U_ID"),      ds.FieldByName("O_IsBack"),
                        ds.FieldByName("O_Enabled"), ds.FieldByName("O_JE")};
        for (int i = 0; i < kNewRows; ++i) {
          ds.Append();
          f[0]->SetAsInteger(i + 1);
          f[1]->SetAsString(rows[size_t(i)].No);
          f[2]->SetAsDateTime(EncodeDate(2024, Word(1 + i % 12), Word(1 + i % 28)));
          f[3]->SetAsInteger(1 + i % 50);
          f[4]->SetAsInteger(1 + i % 3);
          f[5]->SetAsBoolean(i % 10 == 0);
          f[6]->SetAsBoolean(true);
          f[7]->SetAsCurrency(Currency::FromRaw(rows[size_t(i)].Amount));
          ds.Post();
        }
        return Timed([&] { ds.UpdateBatch(arAll); });
      });
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "select count(*), sum(O_JE), count(distinct O_OrderDate) from Orders", -1, &st, nullptr);
  sqlite3_step(st);
  if (sqlite3_column_int(st, 0) != kNewRows) state.SkipWithError("the rows were not all written");
  sqlite3_finalize(st);
  sqlite3_exec(db, "delete from Orders", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}
BENCHMARK(BM_UpdateBatchOrders)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Arg(1)->Arg(32);

// ---------------------------------------------------------------------------
// Other work over the records.

// The anchor's rows for sorting: the sorted columns of the 100,000 rows,
// read once and kept in memory (the dataset keeps its records too).
struct SortRow {
  std::string Name;
  Int64 Price, Amount;   // currency, in ten-thousandths
  double Date;
};

std::vector<SortRow> SortRows() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "select P_Name, OD_Price, OD_JE, O_Date from Orders_d where O_ID >= 0", -1, &st, nullptr);
  std::vector<SortRow> rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    SortRow r;
    r.Name.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), size_t(sqlite3_column_bytes(st, 0)));
    r.Price = std::llround(sqlite3_column_double(st, 1) * 10000);
    r.Amount = std::llround(sqlite3_column_double(st, 2) * 10000);
    TDateTime d = 0;
    ISOToDateTime(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)), d);
    r.Date = d;
    rows.push_back(std::move(r));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// Sorts the 100,000 records by "[P_Name], [OD_JE] DESC" (state.range(0)
// 0) or by "[OD_Price] DESC, [O_Date]" (1), against std::sort of the same
// rows by the same comparison: the names by their collation keys (made each
// time, as the dataset makes them; case ignored as the dataset compares),
// ties kept in the rows' order. Each run sorts from the other order first
// (untimed), so that both sides sort the same input every time.
void BM_SortRows(benchmark::State& state) {
  const bool byName = state.range(0) == 0;
  auto conn = Connect();
  TADODataSet ds;
  ds.SetConnection(conn.get());
  ds.SetCommandText(kQuery);
  ds.Open();
  const std::vector<SortRow> rows = SortRows();
  const char* const sort = byName ? "[P_Name], [OD_JE] DESC" : "[OD_Price] DESC, [O_Date]";
  RunPair(
      state, byName ? "SortRows_ByName" : "SortRows_ByPrice",
      [&] {
        return Timed([&] {
          std::vector<int> order(rows.size());
          for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
          if (byName) {
            std::vector<std::string> names;
            names.reserve(rows.size());
            for (const SortRow& r : rows) names.push_back(r.Name);
            std::vector<std::string> keys = IcuSortKeys(names, true);
            std::sort(order.begin(), order.end(), [&](int a, int b) {
              if (int c = keys[size_t(a)].compare(keys[size_t(b)])) return c < 0;
              if (rows[size_t(a)].Amount != rows[size_t(b)].Amount)
                return rows[size_t(a)].Amount > rows[size_t(b)].Amount;
              return a < b;
            });
          } else {
            std::sort(order.begin(), order.end(), [&](int a, int b) {
              const SortRow& x = rows[size_t(a)];
              const SortRow& y = rows[size_t(b)];
              if (x.Price != y.Price) return x.Price > y.Price;
              if (x.Date != y.Date) return x.Date < y.Date;
              return a < b;
            });
          }
          benchmark::DoNotOptimize(order.data());
        });
      },
      [&] {
        ds.SetSort("");   // (the records back in the order read)
        return Timed([&] { ds.SetSort(sort); });
      });
}
BENCHMARK(BM_SortRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Arg(0)->Arg(1);

// Filters the 100,000 records by "[P_Name] Like '*笔' AND [OD_Qty] >= 3"
// (state.range(0) 0) or by "([OD_Price] > 50 OR [OD_Memo] IS NULL) AND
// [P_ID] <> 7" (1) and reads every field of the records that pass, against
// a plain sqlite3 select of the same columns with the same condition,
// reading every column of the rows that pass (as BM_ReadAll reads them).
void BM_FilterRows(benchmark::State& state) {
  const int which = int(state.range(0));
  auto conn = Connect();
  TADODataSet ds;
  ds.SetConnection(conn.get());
  ds.SetCommandText(kQuery);
  ds.Open();
  ds.SetFiltered(true);
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  static const char* const filters[2] = {"[P_Name] Like '*笔' AND [OD_Qty] >= 3",
                                         "([OD_Price] > 50 OR [OD_Memo] IS NULL) AND [P_ID] <> 7"};
  static const char* const wheres[2] = {"P_Name LIKE '%笔' AND OD_Qty >= 3",
                                        "(OD_Price > 50 OR OD_Memo IS NULL) AND P_ID <> 7"};
  const std::string sql = kQuery + " AND (" + wheres[which] + ")";
  long anchorRows = -1, ourRows = -2;
  RunPair(
      state, which == 0 ? "FilterRows_Like" : "FilterRows_Or",
      [&] {
        return Timed([&] {
          anchorRows = PlainReadAll(db, sql);
        });
      },
      [&] {
        ds.SetFilter("");   // (every record again)
        return Timed([&] {
          ds.SetFilter(filters[which]);
          ourRows = DataSetReadAll(ds);
        });
      });
  state.counters["rows"] = double(ourRows);
  if (ourRows != anchorRows) state.SkipWithError("the two sides passed different rows");
  sqlite3_close(db);
}
BENCHMARK(BM_FilterRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Arg(0)->Arg(1);

// 100,000 names of people and goods, as a shop's lists hold them: Chinese
// names, Latin names of either case with a number, and codes.
const std::string& NamesPath() {
  static const std::string path = [] {
    std::string p = BenchTempPath("tovani-names-bench.mdb");
    sqlite3* db = CreateBenchDatabase(p, "CREATE TABLE Names (ID INT PRIMARY KEY, N TEXT(50))");
    static const char* const surnames[] = {"李", "王", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴",
                                           "徐", "孙", "胡", "朱", "高", "林", "何", "郭", "马", "罗"};
    static const char* const given[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军",
                                        "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "秀兰", "霞"};
    static const char* const latin[] = {"Smith", "johnson", "Williams", "brown", "Jones", "Garcia",
                                        "miller", "Davis", "Wang Lei", "Li Na"};
    unsigned seed = 12345;
    auto next = [&](unsigned n) { return (seed = seed * 1103515245u + 12345u, (seed >> 16) % n); };
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Names VALUES (?, ?)", -1, &st, nullptr);
    for (int i = 0; i < 100000; ++i) {
      std::string name;
      unsigned kind = next(8);
      if (kind == 0) {
        name = std::string(latin[next(10)]) + " " + std::to_string(next(1000));
      } else if (kind == 1) {
        name = "P" + std::to_string(next(5000));
      } else {
        name = std::string(surnames[next(20)]) + given[next(20)];
        if (next(3) == 0) name += given[next(20)];
        if (next(5) == 0) name += "A" + std::to_string(next(100));
      }
      sqlite3_bind_int(st, 1, i);
      sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    CommitBenchRows(db, st);
    sqlite3_close(db);
    return p;
  }();
  return path;
}

// Steps through every row of `sql`, answering the bytes of its first column.
long PlainTextRows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  long bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    sqlite3_column_text(st, 0);
    bytes += sqlite3_column_bytes(st, 0);
  }
  sqlite3_finalize(st);
  return bytes;
}

// The 100,000 names sorted by "select N from Names order by N" (state.range(0)
// 0) or grouped by "select N, count(*) from Names group by N" (1): the Jet
// text as the connection translates it (texts sorted and grouped without
// regard to case or width, by their keys), run on a connection with the Jet
// functions, against plain sqlite3 running the same query in the file's own
// binary order. Both read every row.
void BM_TextOrder(benchmark::State& state) {
  const bool group = state.range(0) != 0;
  const std::string plain = group ? "select N, count(*) from Names group by N" : "select N from Names order by N";
  TADOConnection conn;
  conn.SetConnectionString("Data Source=" + NamesPath());
  conn.Open();
  const std::string translated = conn.TranslateSQL(plain, plain);
  sqlite3* ours = nullptr;
  sqlite3* anchor = nullptr;
  sqlite3_open_v2(NamesPath().c_str(), &ours, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_open_v2(NamesPath().c_str(), &anchor, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  RegisterJetFunctions(ours);
  long ourBytes = 0, anchorBytes = 0;
  RunPair(
      state, group ? "TextOrder_GroupBy" : "TextOrder_OrderBy",
      [&] { return Timed([&] { anchorBytes = PlainTextRows(anchor, plain); }); },
      [&] { return Timed([&] { ourBytes = PlainTextRows(ours, translated); }); });
  sqlite3_close(ours);
  sqlite3_close(anchor);
  if (translated.find("jet") == std::string::npos) state.SkipWithError("the translation compares texts in binary");
  if (!group && ourBytes != anchorBytes) state.SkipWithError("the two sides read different rows");
}
BENCHMARK(BM_TextOrder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Arg(0)->Arg(1);

// The ratios ours / anchor over every run of the pairs so far (all
// repetitions): of the medians and of the minimums, by processor time.
void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) {}
  for (auto& [name, t] : Times()) {
    if (t.OursCpu.empty()) continue;
    state.counters[name + "_median"] = Median(t.OursCpu) / Median(t.AnchorCpu);
    state.counters[name + "_min"] = Min(t.OursCpu) / Min(t.AnchorCpu);
    state.counters[name + "_ms"] = Median(t.OursCpu) * 1e3;
    state.counters[name + "_anchor_ms"] = Median(t.AnchorCpu) * 1e3;
  }
}
BENCHMARK(BM_Ratios)->Iterations(1);

// ---------------------------------------------------------------------------
// Opening a statement whose result has a memo column (see the head).

const std::string& ProductsPath() {
  static const std::string path = [] {
    std::string p = BenchTempPath("tovani-open-bench.mdb");
    sqlite3* db = CreateBenchDatabase(
        p,
        "CREATE TABLE Products (P_ID INTEGER PRIMARY KEY AUTOINCREMENT, CLS_ID INT, P_NO TEXT(30), P_Name TEXT(50),"
        " P_EName TEXT(50), P_Unit TEXT(20), P_EUnit TEXT(20), P_Color TEXT(20), P_EColor TEXT(20),"
        " P_Price CURRENCY DEFAULT 0, P_Cost CURRENCY DEFAULT 0, P_Size TEXT(50), P_GWeight TEXT(20),"
        " P_NWeight TEXT(20), P_BarCode TEXT(50), P_Enabled BIT DEFAULT 0, P_CreateDate DATETIME, P_Memo LONGTEXT)");
    sqlite3_exec(db,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                 "INSERT INTO Products (CLS_ID, P_NO, P_Name, P_Unit, P_Color, P_Price, P_Cost, P_Size, P_Enabled,"
                 " P_CreateDate, P_Memo) "
                 "SELECT 1 + i % 20, printf('BJ-%05d', i), '产品名称 ' || i, '件', '红', i * 1.5, i, '10x20', i % 2,"
                 " '2024-01-05 00:00:00', '产品说明，' || printf('%.*c', 200 + i % 400, 'm') FROM n",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return p;
  }();
  return path;
}

void BM_StatementOpen(benchmark::State& state) {
  const bool reopen = state.range(0) == 0;
  const std::string path = ProductsPath();
  auto connect = [&](TADOConnection& conn) {
    conn.SetLoginPrompt(false);
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    conn.Open();
  };
  const String reopened = "select * from Products where P_ID = :id";
  const String listed = "select * from Products where CLS_ID = :id \r\n"
                        "or (1 = :IncludeChild and InStr(:cls_id, CStr(CLS_ID) + \";\") > 0)";
  const int n = reopen ? 200 : 4;
  // The anchor's statements, as SQLite runs ours (the Jet SQL translated).
  TADOConnection own;
  connect(own);
  const std::string plainReopened = own.TranslateSQL(ParseSQLParams(reopened).Text, reopened);
  const std::string plainListed = "SELECT P_NO, P_Name, P_Unit, P_Price, P_Cost, P_Color, P_Size, P_GWeight, "
                                  "P_NWeight, P_BarCode, P_Enabled, P_CreateDate FROM Products WHERE CLS_ID = ?1";
  sqlite3* db = nullptr;
  if (reopen) sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  TADODataSet kept;
  kept.SetConnection(&own);
  kept.SetCommandText(reopened);
  Int64 ours = 0, anchor = 0;
  const char* const shown[] = {"P_NO", "P_Name", "P_Unit", "P_Price", "P_Cost", "P_Color", "P_Size", "P_GWeight",
                               "P_NWeight", "P_BarCode", "P_Enabled", "P_CreateDate"};
  const std::string key = std::string("StatementOpen_") + (reopen ? "reopen" : "first_list");
  RunPair(
      state, key,
      [&] {
        return Timed([&] {
          for (int i = 0; i < n; ++i) {
            if (reopen) {
              sqlite3_stmt* st = nullptr;
              sqlite3_prepare_v2(db, plainReopened.c_str(), -1, &st, nullptr);
              sqlite3_bind_int(st, 1, 1 + (i * 7) % 2000);
              if (sqlite3_step(st) == SQLITE_ROW)
                anchor += sqlite3_column_bytes(st, 2) + sqlite3_column_bytes(st, 3);
              sqlite3_finalize(st);
              continue;
            }
            sqlite3* first = nullptr;
            sqlite3_open_v2(path.c_str(), &first, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(first, plainListed.c_str(), -1, &st, nullptr);
            sqlite3_bind_int(st, 1, 1 + i % 20);
            std::vector<std::string> texts;
            while (sqlite3_step(st) == SQLITE_ROW) {
              for (int c = 0; c < 12; ++c)
                texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                   size_t(sqlite3_column_bytes(st, c)));
              ++anchor;
            }
            sqlite3_finalize(st);
            sqlite3_close(first);
            benchmark::DoNotOptimize(texts.data());
          }
        });
      },
      [&] {
        return Timed([&] {
          for (int i = 0; i < n; ++i) {
            if (reopen) {
              kept.Close();
              kept.Parameters()->ParamByName("id")->SetValue(Variant(1 + (i * 7) % 2000));
              kept.Open();
              ours += Int64(kept.FieldByName("P_NO")->AsString().size() + kept.FieldByName("P_Name")->AsString().size());
              continue;
            }
            TADOConnection conn;
            connect(conn);
            TADODataSet list;
            list.SetConnection(&conn);
            list.SetCommandText(listed);
            list.Parameters()->ParamByName("id")->SetValue(Variant(1 + i % 20));
            list.Parameters()->ParamByName("IncludeChild")->SetValue(Variant(0));
            list.Parameters()->ParamByName("cls_id")->SetValue(Variant(String()));
            list.Open();
            TField* fields[12];
            for (int c = 0; c < 12; ++c) fields[c] = list.FieldByName(shown[c]);
            std::vector<std::string> texts;
            for (list.First(); !list.Eof(); list.Next()) {
              for (TField* f : fields) texts.push_back(f->AsString());
              ++ours;
            }
            benchmark::DoNotOptimize(texts.data());
          }
        });
      });
  if (db) sqlite3_close(db);
  state.counters["ours_us"] = Median(Times()[key].OursCpu) * 1e6 / n;
  state.counters["anchor_us"] = Median(Times()[key].AnchorCpu) * 1e6 / n;
  if (!reopen && ours != anchor) state.SkipWithError("the two sides read different products");
  if (reopen && (ours != anchor || ours == 0)) state.SkipWithError("the two sides read different products");
}
BENCHMARK(BM_StatementOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

// The first list open of a process: 产品管理's statement opened on the
// process's first connection and its listed fields read, nothing of the
// data layer's used before (the process's own start left out). Run alone,
// one process a measure:
//   wine build/bench/dataaccess_bench.exe.so --benchmark_filter=FirstListOpen
// and compared across processes (and builds); the anchor beside it is
// sqlite3 doing the same after it in the same process.
void BM_FirstListOpen(benchmark::State& state) {
  const std::string path = ProductsPath();
  const String listed = "select * from Products where CLS_ID = :id \r\n"
                        "or (1 = :IncludeChild and InStr(:cls_id, CStr(CLS_ID) + \";\") > 0)";
  const char* const shown[] = {"P_NO", "P_Name", "P_Unit", "P_Price", "P_Cost", "P_Color", "P_Size", "P_GWeight",
                               "P_NWeight", "P_BarCode", "P_Enabled", "P_CreateDate"};
  Int64 ours = 0, anchor = 0;
  for (auto _ : state) {
    const Took o = Timed([&] {
      TADOConnection conn;
      conn.SetLoginPrompt(false);
      conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
      conn.Open();
      TADODataSet list;
      list.SetConnection(&conn);
      list.SetCommandText(listed);
      list.Parameters()->ParamByName("id")->SetValue(Variant(3));
      list.Parameters()->ParamByName("IncludeChild")->SetValue(Variant(0));
      list.Parameters()->ParamByName("cls_id")->SetValue(Variant(String()));
      list.Open();
      TField* fields[12];
      for (int c = 0; c < 12; ++c) fields[c] = list.FieldByName(shown[c]);
      std::vector<std::string> texts;
      for (list.First(); !list.Eof(); list.Next()) {
        for (TField* f : fields) texts.push_back(f->AsString());
        ++ours;
      }
      benchmark::DoNotOptimize(texts.data());
    });
    const Took a = Timed([&] {
      sqlite3* db = nullptr;
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db,
                         "SELECT P_NO, P_Name, P_Unit, P_Price, P_Cost, P_Color, P_Size, P_GWeight, P_NWeight, "
                         "P_BarCode, P_Enabled, P_CreateDate FROM Products WHERE CLS_ID = 3",
                         -1, &st, nullptr);
      std::vector<std::string> texts;
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 12; ++c)
          texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), size_t(sqlite3_column_bytes(st, c)));
        ++anchor;
      }
      sqlite3_finalize(st);
      sqlite3_close(db);
      benchmark::DoNotOptimize(texts.data());
    });
    state.SetIterationTime(o.Cpu);
    state.counters["ours_ms"] = o.Cpu * 1e3;
    state.counters["anchor_ms"] = a.Cpu * 1e3;
  }
  if (ours != anchor || ours == 0) state.SkipWithError("the two sides read different products");
}
BENCHMARK(BM_FirstListOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Deletes 8,000 records, evenly spread, of an in-memory dataset of
// state.range(0) records: the time must not grow with the dataset.
void BM_Delete8000(benchmark::State& state) {
  const int n = int(state.range(0));
  const int k = 8000;
  std::unique_ptr<TMemDataSet> ds;
  for (auto _ : state) {
    state.PauseTiming();
    ds = std::make_unique<TMemDataSet>();   // the previous one is freed untimed
    ds->FieldDefs().Add("ID", ftInteger);
    ds->FieldDefs().Add("Name", ftWideString, 20);
    ds->CreateDataSet();
    for (int i = 0; i < n; ++i) ds->AppendRecord({Variant(i), Variant("n")});
    ds->First();
    state.ResumeTiming();
    int step = n / k - 1;
    for (int i = 0; i < k; ++i) {
      ds->MoveBy(step);
      ds->Delete();
    }
    state.PauseTiming();
    state.counters["left"] = double(ds->RecordCount());
    state.ResumeTiming();
  }
  ds.reset();
  state.SetComplexityN(n);
}
BENCHMARK(BM_Delete8000)->Unit(benchmark::kMillisecond)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)
    ->Iterations(2)->Complexity();

// What the connection adds to the small SQL texts the program sends, over
// 10,000 orders with a unique index on O_NO:
//   /0  the order window's check that a document number is free, sent at
//       every save: "select count(*) from Orders where O_NO = :no and
//       O_ID <> :id";
//   /1  the next document number of the day, asked for every new order:
//       "select max(O_NO) as n from Orders where O_NO like '20240105%'".
// Ours opens the text as the program does (a TADOQuery made for it: the
// text translated with the file's column kinds, prepared, the parameters
// bound, the row read); the anchor prepares the translated text with plain
// sqlite3, binds, steps and finalizes. The counters give microseconds a
// query on each side, ours / anchor, and the microseconds of the
// translation alone (TADOConnection::TranslateSQL).
void BM_NumberLookup(benchmark::State& state) {
  static const bool filled = [] {
    sqlite3* db = nullptr;
    sqlite3_open(DatabasePath().c_str(), &db);
    sqlite3_exec(db,
                 "DELETE FROM Orders; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                 "INSERT INTO Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID) "
                 "SELECT i, printf('%d%06d', 20240101 + i % 10, i), '2024-01-05 00:00:00', 1, 1 FROM n",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
  }();
  benchmark::DoNotOptimize(filled);
  const bool check = state.range(0) == 0;
  TADOConnection conn;
  conn.SetLoginPrompt(false);
  conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + DatabasePath());
  conn.Open();
  const String jet = check ? "select count(*) from Orders where O_NO = :no and O_ID <> :id"
                           : "select max(O_NO) as n from Orders where O_NO like '20240105%'";
  const String parsed = ParseSQLParams(jet).Text;
  const String translated = conn.TranslateSQL(parsed, jet);
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  RegisterJetFunctions(db);   // (the translated text may call them)
  const int n = check ? 1000 : 100;
  // The numbers looked up: every order's in turn.
  auto number = [](int i) {
    char no[32];
    std::snprintf(no, sizeof no, "%d%06d", 20240101 + (i % 10000 + 1) % 10, i % 10000 + 1);
    return std::string(no);
  };
  Int64 ours = 0, anchor = 0;
  std::vector<double> oc, ac, tc;
  for (auto _ : state) {
    Took o = Timed([&] {
      for (int i = 0; i < n; ++i) {
        TADOQuery q;
        q.SetConnection(&conn);
        q.SQL()->SetText(jet);
        if (check) {
          q.Parameters()->ParamByName("no")->SetValue(Variant(String(number(i))));
          q.Parameters()->ParamByName("id")->SetValue(Variant(-1));
        }
        q.Open();
        ours += check ? q.Fields()[0]->AsInteger() : Int64(q.Fields()[0]->AsString().size());
      }
    });
    Took a = Timed([&] {
      for (int i = 0; i < n; ++i) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, translated.c_str(), -1, &st, nullptr);
        std::string no = number(i);
        if (check) {
          sqlite3_bind_text(st, 1, no.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_int(st, 2, -1);
        }
        if (sqlite3_step(st) == SQLITE_ROW) anchor += check ? sqlite3_column_int(st, 0) : sqlite3_column_bytes(st, 0);
        sqlite3_finalize(st);
      }
    });
    // The translation alone, as every open and command asks for it.
    Took t = Timed([&] {
      for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(conn.TranslateSQL(parsed, jet));
    });
    state.SetIterationTime(o.Cpu);
    oc.push_back(o.Cpu);
    ac.push_back(a.Cpu);
    tc.push_back(t.Cpu);
  }
  sqlite3_close(db);
  state.counters["translate_us"] = Median(tc) * 1e6 / n;
  state.counters["ours_us"] = Median(oc) * 1e6 / n;
  state.counters["anchor_us"] = Median(ac) * 1e6 / n;
  state.counters["ratio"] = Median(oc) / Median(ac);
  if (ours != anchor || ours == 0) state.SkipWithError("the two sides found different orders");
}
BENCHMARK(BM_NumberLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// Lookups on text columns the program and its callers send, over 100,000
// orders (a unique index on O_NO) and 10,000 products:
//   /0  a range of document numbers, one day's: "select count(*) from
//       Orders where O_NO >= :from and O_NO < :to";
//   /1  资料设置's count of the products of a unit before the unit is
//       deleted: "select count(*) from Products where P_Unit = '箱'";
//   /2  the same for a colour with letters: "... where P_Color = 'Red'".
// Ours opens the text as the program does (a TADOQuery: translated with the
// file's column kinds, texts compared without regard to case); the anchor
// is plain sqlite3 running the same text in the file's own binary order, as
// the build before the collation ran it. Microseconds a query on each side,
// ours / anchor.
const std::string& LookupPath() {
  static const std::string path = [] {
    std::string p = BenchTempPath("tovani-lookup-bench.mdb");
    sqlite3* db = CreateBenchDatabase(p,
                                      "CREATE TABLE Orders (O_ID INT NOT NULL PRIMARY KEY, O_NO TEXT(20),"
                                      " O_OrderDate DATETIME, C_ID INT);"
                                      "CREATE UNIQUE INDEX Orders_O_NO ON Orders (O_NO);"
                                      "CREATE TABLE Products (P_ID INT NOT NULL PRIMARY KEY, P_NO TEXT(30),"
                                      " P_Name TEXT(50), P_Unit TEXT(10), P_Color TEXT(20), P_Price CURRENCY)");
    sqlite3_exec(db,
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
                 "INSERT INTO Orders SELECT i, printf('%s%04d', strftime('%Y%m%d', '2024-01-01', '+' || (i / 300) || "
                 "' days'), i % 300 + 1), '2024-01-01 00:00:00', i % 1000 FROM n;"
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                 "INSERT INTO Products SELECT i, 'P' || i, '产品' || i, "
                 "  CASE i % 6 WHEN 0 THEN '个' WHEN 1 THEN '箱' WHEN 2 THEN 'kg' WHEN 3 THEN 'PCS' WHEN 4 THEN '只' "
                 "  ELSE '套' END, "
                 "  CASE i % 6 WHEN 0 THEN '红' WHEN 1 THEN '蓝' WHEN 2 THEN 'Red' WHEN 3 THEN 'Blue' WHEN 4 THEN '黑' "
                 "  ELSE 'White' END, i % 100 FROM n",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return p;
  }();
  return path;
}

void BM_TextLookup(benchmark::State& state) {
  const int kind = int(state.range(0));
  static const char* const texts[] = {"select count(*) from Orders where O_NO >= :from and O_NO < :to",
                                      "select count(*) from Products where P_Unit = '箱'",
                                      "select count(*) from Products where P_Color = 'Red'"};
  const String jet = texts[kind];
  const String plain = ParseSQLParams(jet).Text;
  TADOConnection conn;
  conn.SetLoginPrompt(false);
  conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + LookupPath());
  conn.Open();
  sqlite3* db = nullptr;
  sqlite3_open_v2(LookupPath().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  const int n = kind == 0 ? 200 : 20;
  // The days looked up: each a day of the year in turn.
  auto day = [](int i, int plus) {
    char no[32];
    std::snprintf(no, sizeof no, "%s0001",
                  std::string(FormatDateTime("yyyymmdd", EncodeDate(2024, 1, 1) + (i * 37) % 330 + plus)).c_str());
    return std::string(no);
  };
  Int64 ours = 0, anchor = 0;
  RunPair(
      state, "TextLookup_" + std::to_string(kind),
      [&] {
        return Timed([&] {
          for (int i = 0; i < n; ++i) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, plain.c_str(), -1, &st, nullptr);
            std::string from = day(i, 0), to = day(i, 1);
            if (kind == 0) {
              sqlite3_bind_text(st, 1, from.c_str(), -1, SQLITE_TRANSIENT);
              sqlite3_bind_text(st, 2, to.c_str(), -1, SQLITE_TRANSIENT);
            }
            if (sqlite3_step(st) == SQLITE_ROW) anchor += sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
          }
        });
      },
      [&] {
        return Timed([&] {
          for (int i = 0; i < n; ++i) {
            TADOQuery q;
            q.SetConnection(&conn);
            q.SQL()->SetText(jet);
            if (kind == 0) {
              q.Parameters()->ParamByName("from")->SetValue(Variant(String(day(i, 0))));
              q.Parameters()->ParamByName("to")->SetValue(Variant(String(day(i, 1))));
            }
            q.Open();
            ours += q.Fields()[0]->AsInteger();
          }
        });
      });
  sqlite3_close(db);
  auto& t = Times()["TextLookup_" + std::to_string(kind)];
  state.counters["ours_us"] = Median(t.OursCpu) * 1e6 / n;
  state.counters["anchor_us"] = Median(t.AnchorCpu) * 1e6 / n;
  if (ours != anchor || ours == 0) state.SkipWithError("the two sides found different rows");
}
BENCHMARK(BM_TextLookup)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// A lookup by a document number in a table a database tool made, whose
// column has no declared type (SQLite keeps each value as given) and a
// plain index, over 100,000 rows: "select ID from Tool where U = :no" (/0)
// and the same with the number written in the text (/1), each opened as
// the program opens a query (a TADOQuery, the text translated with Jet's
// comparison of texts). The anchor is plain sqlite3 finding the same rows
// by the same index ("SELECT ID FROM Tool WHERE U = ?1"). Microseconds a
// query on each side, ours / anchor.
const std::string& ToolLookupPath() {
  static const std::string path = [] {
    std::string p = BenchTempPath("tovani-tool-lookup-bench.mdb");
    sqlite3* db = CreateBenchDatabase(p, "CREATE TABLE Tool (ID INTEGER PRIMARY KEY, U)");
    sqlite3_exec(db,
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
                 "INSERT INTO Tool (ID, U) SELECT i, printf('%d', 100000 + i) FROM n;"
                 "CREATE INDEX Tool_U ON Tool (U)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return p;
  }();
  return path;
}

void BM_ToolNumberLookup(benchmark::State& state) {
  const bool given = state.range(0) == 0;
  TADOConnection conn;
  conn.SetLoginPrompt(false);
  conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + ToolLookupPath());
  conn.Open();
  sqlite3* db = nullptr;
  sqlite3_open_v2(ToolLookupPath().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  const int n = 200;
  // The numbers looked up: spread over the table.
  auto number = [](int i) { return std::to_string(100000 + (i * 7919) % 100000); };
  Int64 ours = 0, anchor = 0;
  const std::string key = "ToolNumberLookup_" + std::to_string(state.range(0));
  RunPair(
      state, key,
      [&] {
        return Timed([&] {
          for (int i = 0; i < n; ++i) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT ID FROM Tool WHERE U = ?1", -1, &st, nullptr);
            const std::string no = number(i);
            sqlite3_bind_text(st, 1, no.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) anchor += sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
          }
        });
      },
      [&] {
        return Timed([&] {
          for (int i = 0; i < n; ++i) {
            TADOQuery q;
            q.SetConnection(&conn);
            if (given) {
              q.SQL()->SetText("select ID from Tool where U = :no");
              q.Parameters()->ParamByName("no")->SetValue(Variant(String(number(i))));
            } else {
              q.SQL()->SetText("select ID from Tool where U = '" + String(number(i)) + "'");
            }
            q.Open();
            for (; !q.Eof(); q.Next()) ours += q.Fields()[0]->AsInteger();
          }
        });
      });
  sqlite3_close(db);
  auto& t = Times()[key];
  state.counters["ours_us"] = Median(t.OursCpu) * 1e6 / n;
  state.counters["anchor_us"] = Median(t.AnchorCpu) * 1e6 / n;
  if (ours != anchor || ours == 0) state.SkipWithError("the two sides found different rows");
}
BENCHMARK(BM_ToolNumberLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// A view the data layer stored, read by plain sqlite3 as a database tool
// (or the program) reads it: "P_NO = 'BJ-00300'" over 100,000 products with
// an index on P_NO, n reads of "SELECT count(*) FROM PV".
//   /0  against the same read of the form earlier builds stored (GLOB over
//       the characters the comparison takes for each: no index);
//   /1  against plain sqlite3 asked "P_NO = 'BJ-00300'" in the file's own
//       binary order (the index, as the view read before texts were
//       compared without regard to case).
// Microseconds a read on each side, ours / anchor.
const std::string& ViewPath() {
  static const std::string path = [] {
    std::string p = BenchTempPath("tovani-view-bench.mdb");
    sqlite3* db = CreateBenchDatabase(p,
                                      "CREATE TABLE Products (P_ID INT NOT NULL PRIMARY KEY, P_NO TEXT(30));"
                                      "CREATE INDEX Products_P_NO ON Products (P_NO)");
    sqlite3_exec(db,
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
                 "INSERT INTO Products SELECT i, printf('BJ-%05d', i) FROM n;"
                 "CREATE VIEW Earlier AS SELECT P_ID FROM Products WHERE P_NO GLOB '[BbＢｂ][JjＪｊ]-00300';"
                 "CREATE VIEW Plain AS SELECT P_ID FROM Products WHERE P_NO = 'BJ-00300'",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    TADOConnection conn;
    conn.SetLoginPrompt(false);
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + p);
    conn.Open();
    conn.Execute("CREATE VIEW PV AS SELECT P_ID FROM Products WHERE P_NO = 'BJ-00300'");
    return p;
  }();
  return path;
}

void BM_StoredViewLookup(benchmark::State& state) {
  const int against = int(state.range(0));
  sqlite3* db = nullptr;
  sqlite3_open_v2(ViewPath().c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  const int n = 200;
  auto reads = [&](const char* sql, Int64& found) {
    return Timed([&] {
      for (int i = 0; i < n; ++i) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW) found += sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
      }
    });
  };
  Int64 ours = 0, anchor = 0;
  const std::string key = against == 0 ? "StoredView_Earlier" : "StoredView_Plain";
  RunPair(
      state, key,
      [&] { return reads(against == 0 ? "SELECT count(*) FROM Earlier" : "SELECT count(*) FROM Plain", anchor); },
      [&] { return reads("SELECT count(*) FROM PV", ours); });
  sqlite3_close(db);
  auto& t = Times()[key];
  state.counters["ours_us"] = Median(t.OursCpu) * 1e6 / n;
  state.counters["anchor_us"] = Median(t.AnchorCpu) * 1e6 / n;
  if (ours != anchor || ours == 0) state.SkipWithError("the two sides found different rows");
}
BENCHMARK(BM_StoredViewLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Translates a Jet SELECT of state.range(0) bytes full of "+" after calls.
void BM_TranslateJetSQL(benchmark::State& state) {
  std::string sql = "select ";
  while (sql.size() < size_t(state.range(0)))
    sql += "CStr(Len(Mid(a, 1, 2))) + ';' + Left(b, (3)) + c + ";
  sql += "'end' from T where d = #2024-01-05#";
  for (auto _ : state) benchmark::DoNotOptimize(TranslateJetSQL(sql));
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sql.size()));
}
BENCHMARK(BM_TranslateJetSQL)->Unit(benchmark::kMillisecond)->Arg(1 << 14)->Arg(1 << 16)->Arg(170 << 10)
    ->Complexity();

}  // namespace

// The program's own jobs on a file to whose products a database tool added
// one CHECK, against the same jobs of the same program on the same file
// without it (the ratio is what the tool's rule costs the program):
// 10,000 products; 200 checks of a code before a save as 产品管理 makes
// them ("select P_NO, P_Name from Products where upper(trim(P_NO, :blanks))
// = upper(:code) ...", which reads every product), 200 products saved
// through a dataset, and the product list read whole.
namespace {

std::string ToolsCheckPath(bool check) {
  const std::string path = BenchTempPath(check ? "tovani-bench-toolcheck.mdb" : "tovani-bench-toolplain.mdb");
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               (std::string("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY AUTOINCREMENT, CLS_ID INTEGER, "
                            "P_NO TEXT(50), P_Name TEXT(100), P_Unit TEXT(20), P_Price CURRENCY, P_Memo MEMO") +
                (check ? ", CHECK (length(trim(P_NO)) BETWEEN 1 AND 50)" : "") +
                ");"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                "INSERT INTO Products (CLS_ID, P_NO, P_Name, P_Unit, P_Price, P_Memo) "
                "SELECT i % 20, printf('BJ-%05d', i), '产品名称 ' || i, '件', i * 1.5, '备注 ' || i FROM n")
                   .c_str(),
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

double ProgramJobs(const std::string& path, int round) {
  TADOConnection conn;
  conn.SetLoginPrompt(false);
  conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
  conn.Open();
  String blanks;
  for (char c = 1; c <= ' '; ++c) blanks += c;
  return Timed([&] {
           for (int i = 0; i < 200; ++i) {
             TADOQuery q;
             q.SetConnection(&conn);
             q.SQL()->SetText("select P_NO, P_Name from Products where upper(trim(P_NO, :blanks)) = upper(:code) "
                              "and P_ID <> :key order by P_ID");
             q.Parameters()->ParamByName("blanks")->SetValue(Variant(blanks));
             q.Parameters()->ParamByName("code")->SetValue(Variant(String("bj-" + std::to_string(round * 1000 + i))));
             q.Parameters()->ParamByName("key")->SetValue(Variant(-1));
             q.Open();
             benchmark::DoNotOptimize(q.IsEmpty());
           }
           TADODataSet products;
           products.SetConnection(&conn);
           products.SetCommandText("select * from Products where CLS_ID = 3");
           products.Open();
           for (int i = 0; i < 200; ++i) {
             products.Append();
             products.FieldByName("CLS_ID")->SetValue(Variant(3));
             products.FieldByName("P_NO")->SetAsString("N-" + std::to_string(round) + "-" + std::to_string(i));
             products.FieldByName("P_Name")->SetAsString("新产品");
             products.Post();
           }
           TADODataSet all;
           all.SetConnection(&conn);
           all.SetCommandText("select * from Products");
           all.Open();
           benchmark::DoNotOptimize(all.RecordCount());
         })
      .Cpu;
}

}  // namespace

void BM_ToolsCheck(benchmark::State& state) {
  const std::string checked = ToolsCheckPath(true), plain = ToolsCheckPath(false);
  std::vector<double> oc, ac;
  int round = 0;
  for (auto _ : state) {
    ++round;
    const bool anchorFirst = round % 2 == 0;
    double a = anchorFirst ? ProgramJobs(plain, round) : 0;
    const double o = ProgramJobs(checked, round);
    if (!anchorFirst) a = ProgramJobs(plain, round);
    state.SetIterationTime(o);
    oc.push_back(o);
    ac.push_back(a);
  }
  state.counters["ours_ms"] = Median(oc) * 1e3;
  state.counters["anchor_ms"] = Median(ac) * 1e3;
  state.counters["ratio"] = Median(oc) / Median(ac);
  std::remove(checked.c_str());
  std::remove(plain.c_str());
}
BENCHMARK(BM_ToolsCheck)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
