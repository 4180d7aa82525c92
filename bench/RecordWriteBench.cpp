// Writes of records through the ADO datasets, each pair beside plain
// sqlite3 doing the same writes in the same run, timed by the thread's
// processor time; the pairs print their ratio (ours / anchor):
//   PostEdit    100 records of a list of 2,000 (keyed by INTEGER PRIMARY
//               KEY) changed one by one and posted (written at once),
//               against plain sqlite3 updating the same rows by their keys,
//               each in a transaction of its own;
//   Delete      100 records deleted one by one (written at once), against
//               plain DELETEs by key (the rows put back untimed);
//   UpdateBatch 1,000 records changed in batch mode and written with
//               UpdateBatch (the changes untimed), against one transaction
//               of plain UPDATEs by key;
//   FirstEdit   a list of one record opened, the record put in edit mode
//               and the edit cancelled, against plain sqlite3 preparing the
//               list's statement and reading its row;
//   PostEditToolKey  PostEdit over a tool's table keyed by a text whose
//               column compares without case while its key tells 'a' from
//               'A', against plain UPDATEs finding the row by the key's
//               index.
// BM_Ratios prints the ratios over all repetitions (median and minimum).
//
//   wine build/bench/recordwrite_bench.exe.so --benchmark_repetitions=5
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "ADODB.h"
#include "BenchDatabase.h"
#include "PairTiming.h"
#include "Strings.h"
#include "benchmark.h"

namespace {

const bool kFreedMemoryKept = KeepFreedMemory();
constexpr int kRows = 2000;

// The file: the program's kind of table, and a tool's with a collated key.
const std::string& DatabasePath() {
  static const std::string path = [] {
    std::string p = BenchTempPath("tovani-recordwrite-bench.mdb");
    sqlite3* db = CreateBenchDatabase(
        p,
        "CREATE TABLE Items (ID INTEGER PRIMARY KEY AUTOINCREMENT, Code TEXT(20), Name TEXT(50), Qty LONG,"
        " Price CURRENCY, Memo MEMO);"
        "CREATE TABLE ToolItems (K TEXT COLLATE NOCASE, Name TEXT(50), Qty LONG, PRIMARY KEY (K COLLATE BINARY))");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Items (ID, Code, Name, Qty, Price, Memo) VALUES (?, ?, '名称', 1, 2.5, ?)", -1,
                       &st, nullptr);
    for (int i = 1; i <= kRows; ++i) {
      sqlite3_bind_int(st, 1, i);
      const std::string code = "C" + std::to_string(i), memo = "备注 " + std::to_string(i);
      sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, memo.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "INSERT INTO ToolItems VALUES (?, '名称', 1)", -1, &st, nullptr);
    for (int i = 1; i <= kRows; ++i) {
      const std::string k = (i % 2 ? "k" : "K") + std::to_string(i / 2);
      sqlite3_bind_text(st, 1, k.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    CommitBenchRows(db, st);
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

sqlite3* OpenAnchor() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(DatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  return db;
}

std::unique_ptr<TADODataSet> List(TADOConnection* conn, const String& sql, TADOLockType lock) {
  auto ds = std::make_unique<TADODataSet>();
  ds->SetConnection(conn);
  ds->SetLockType(lock);
  ds->SetCommandText(sql);
  ds->Open();
  return ds;
}

// The processor times of each side of a pair over all runs.
struct PairTimes {
  std::vector<double> Ours, Anchor;
};
std::map<std::string, PairTimes>& Times() {
  static std::map<std::string, PairTimes> m;
  return m;
}

// Runs a pair, the two sides in turn first: `anchor` and `ours` answer the
// Took of the work they timed.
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
    run.Ours.push_back(o.Cpu);
    run.Anchor.push_back(a.Cpu);
  }
  state.counters["anchor_ms"] = Median(run.Anchor) * 1e3;
  state.counters["ratio"] = Median(run.Ours) / Median(run.Anchor);
  PairTimes& all = Times()[key];
  all.Ours.insert(all.Ours.end(), run.Ours.begin(), run.Ours.end());
  all.Anchor.insert(all.Anchor.end(), run.Anchor.begin(), run.Anchor.end());
}

// Plain sqlite3 running `sql` once for each of `keys` (bound to its one
// marker, the second marker given `value` where there is one), each in a
// transaction of its own or all in one.
template <class Key>
Took PlainWrites(sqlite3* db, const char* sql, const std::vector<Key>& keys, int value, bool oneTransaction) {
  return Timed([&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (oneTransaction) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const Key& k : keys) {
      if constexpr (std::is_same_v<Key, int>) sqlite3_bind_int(st, 1, k);
      else sqlite3_bind_text(st, 1, k.c_str(), int(k.size()), SQLITE_TRANSIENT);
      if (sqlite3_bind_parameter_count(st) > 1) sqlite3_bind_int(st, 2, value);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    if (oneTransaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
  });
}

// The records at every 20th place from the first (100 of them), and the
// rows the anchor writes: as many others, ten places on (each side's
// writes leave the other's records as it read them).
std::vector<int> Places() {
  std::vector<int> at;
  for (int i = 0; i < kRows; i += 20) at.push_back(i);
  return at;
}
std::vector<int> AnchorIds() {
  std::vector<int> ids;
  for (int p : Places()) ids.push_back(p + 11);
  return ids;
}

// Changes the Qty of the records at `places` of an open list one by one,
// each posted.
Took PostEdits(TADODataSet& ds, const std::vector<int>& places, int value) {
  return Timed([&] {
    TField* qty = ds.FieldByName("Qty");
    for (int p : places) {
      ds.SetRecNo(p + 1);
      ds.Edit();
      qty->SetAsInteger(value);
      ds.Post();
    }
  });
}

void BM_PostEdit(benchmark::State& state) {
  auto conn = Connect();
  sqlite3* db = OpenAnchor();
  auto ds = List(conn.get(), "select * from Items order by ID", ltOptimistic);
  const std::vector<int> keys = AnchorIds();
  int value = 0;
  RunPair(
      state, "PostEdit", [&] { return PlainWrites(db, "UPDATE Items SET Qty = ?2 WHERE ID = ?1", keys, ++value, false); },
      [&] { return PostEdits(*ds, Places(), ++value); });
  sqlite3_close(db);
}
BENCHMARK(BM_PostEdit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_PostEditToolKey(benchmark::State& state) {
  auto conn = Connect();
  sqlite3* db = OpenAnchor();
  auto ds = List(conn.get(), "select * from ToolItems", ltOptimistic);
  std::vector<std::string> keys;
  for (int id : AnchorIds()) keys.push_back((id % 2 ? "k" : "K") + std::to_string(id / 2));
  int value = 0;
  RunPair(
      state, "PostEditToolKey",
      [&] {
        return PlainWrites(db, "UPDATE ToolItems SET Qty = ?2 WHERE K = ?1 COLLATE BINARY", keys, ++value, false);
      },
      [&] { return PostEdits(*ds, Places(), ++value); });
  sqlite3_close(db);
}
BENCHMARK(BM_PostEditToolKey)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_Delete(benchmark::State& state) {
  auto conn = Connect();
  sqlite3* db = OpenAnchor();
  const std::vector<int> keys = AnchorIds();
  const std::vector<int> ours = [] {
    std::vector<int> ids;
    for (int p : Places()) ids.push_back(p + 1);
    return ids;
  }();
  // (The rows deleted put back, untimed.)
  auto putBackRows = [&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR IGNORE INTO Items (ID, Code, Name, Qty, Price, Memo)"
                       " VALUES (?1, 'C' || ?1, '名称', 1, 2.5, '备注 ' || ?1)",
                       -1, &st, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const std::vector<int>* ids : {&keys, &ours})
      for (int k : *ids) {
        sqlite3_bind_int(st, 1, k);
        sqlite3_step(st);
        sqlite3_reset(st);
      }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
  };
  RunPair(
      state, "Delete",
      [&] {
        const Took t = PlainWrites(db, "DELETE FROM Items WHERE ID = ?", keys, 0, false);
        putBackRows();
        return t;
      },
      [&] {
        auto ds = List(conn.get(), "select * from Items order by ID", ltOptimistic);
        const Took t = Timed([&] {
          // (Each delete moves the records after it one place up.)
          for (size_t k = 0; k < ours.size(); ++k) {
            ds->SetRecNo(ours[k] - int(k));
            ds->Delete();
          }
        });
        ds.reset();
        putBackRows();
        return t;
      });
  sqlite3_close(db);
}
BENCHMARK(BM_Delete)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_UpdateBatch(benchmark::State& state) {
  auto conn = Connect();
  sqlite3* db = OpenAnchor();
  // (The anchor writes the rows of odd keys, ours those of even ones.)
  std::vector<int> keys;
  for (int i = 1; i <= kRows; i += 2) keys.push_back(i);
  int value = 0;
  RunPair(
      state, "UpdateBatch",
      [&] { return PlainWrites(db, "UPDATE Items SET Qty = ?2 WHERE ID = ?1", keys, ++value, true); },
      [&] {
        auto ds = List(conn.get(), "select * from Items order by ID", ltBatchOptimistic);
        TField* qty = ds->FieldByName("Qty");
        ++value;
        for (int k : keys) {
          ds->SetRecNo(k + 1);
          ds->Edit();
          qty->SetAsInteger(value);
          ds->Post();
        }
        return Timed([&] { ds->UpdateBatch(); });
      });
  sqlite3_close(db);
}
BENCHMARK(BM_UpdateBatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_FirstEdit(benchmark::State& state) {
  auto conn = Connect();
  sqlite3* db = OpenAnchor();
  const char* const sql = "select * from Items where ID = 7";
  RunPair(
      state, "FirstEdit",
      [&] {
        return Timed([&] {
          sqlite3_stmt* st = nullptr;
          sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
          while (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(st, 5));
          sqlite3_finalize(st);
        });
      },
      [&] {
        return Timed([&] {
          auto ds = List(conn.get(), sql, ltOptimistic);
          ds->Edit();
          ds->Cancel();
        });
      });
  sqlite3_close(db);
}
BENCHMARK(BM_FirstEdit)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

// The ratios ours / anchor over every run of the pairs so far (all
// repetitions): of the medians and of the minimums.
void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) {}
  for (auto& [name, t] : Times()) {
    if (t.Ours.empty()) continue;
    state.counters[name + "_median"] = Median(t.Ours) / Median(t.Anchor);
    state.counters[name + "_min"] =
        *std::min_element(t.Ours.begin(), t.Ours.end()) / *std::min_element(t.Anchor.begin(), t.Anchor.end());
    state.counters[name + "_ms"] = Median(t.Ours) * 1e3;
  }
}
BENCHMARK(BM_Ratios)->Iterations(1);

}  // namespace
