// What SQLite computes from a file's definitions, bounded while it computes
// it (SqliteBound.h). The watch's thread is in SqliteWatch.cpp.
#include "SqliteBound.h"
#include "SqliteStack.h"

#include <sqlite3.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>
#include "LongWork.h"
#include "RecordWords.h"

namespace {

int64_t Clock(clockid_t which) {
  timespec t{};
  clock_gettime(which, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The wall clock as the process reads it without a call into the system
// (a few milliseconds coarse: it only tells when the thread's own clock is
// worth reading).
int64_t WallTime() { return Clock(CLOCK_MONOTONIC_COARSE); }
// (How far the coarse clock may lag.)
constexpr int64_t WallTick = 10000000;

}  // namespace

int64_t ThreadProcessorTime() { return Clock(CLOCK_THREAD_CPUTIME_ID); }

TProcessorBudget::TProcessorBudget(int64_t nanoseconds) { Restart(nanoseconds); }

void TProcessorBudget::Restart(int64_t nanoseconds) {
  FCpu = ThreadProcessorTime();
  FWall = WallTime();
  FDeadline = FCpu + nanoseconds;
}

bool TProcessorBudget::Spent() const {
  // The thread cannot have used more processor time since the last
  // reading than the wall clock has run.
  FLastWall = WallTime();
  if (FCpu + (FLastWall - FWall) + WallTick <= FDeadline) return false;
  return Remaining() < 0;
}

int64_t TProcessorBudget::Remaining() const {
  FCpu = ThreadProcessorTime();
  FWall = WallTime();
  return FDeadline - FCpu;
}

int64_t MachineMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? int64_t(pages) * size : int64_t(1) << 30;
}

int64_t SqliteHeapLimit() { return std::clamp<int64_t>(MachineMemory() / 4, int64_t(256) << 20, int64_t(1) << 30); }

// (Asked at every text the data layer binds: the machine's memory is read
// once.)
int64_t AcceptedValueLength() {
  static const int64_t length = SqliteHeapLimit() / 16;
  return length;
}

void HoldSqliteHeap() {
  // (SQLite's allocation of large blocks is installed before main: named
  // here, it is part of every program that bounds SQLite's heap.)
  (void)SqliteLargeBlocksMapped();
  static std::once_flag once;
  std::call_once(once, [] {
    const int64_t before = sqlite3_hard_heap_limit64(-1);
    if (before <= 0 || before > SqliteHeapLimit()) sqlite3_hard_heap_limit64(SqliteHeapLimit());
  });
}

void LimitConnection(sqlite3* db) {
  HoldSqliteHeap();
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 256 << 20);
  sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 8000);
  sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 64);
  sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, 1000000);
}

// ---- The rules a statement computes, in the user's words ----

String TableInWords(const String& table) {
  const TTableWords* w = RecordWordsOf(table);
  if (w && !w->Record.empty()) return w->Record + "（数据表 " + table + "）";
  // (Every caller goes on in Chinese: the name stands apart from it.)
  return "数据表 " + table + " ";
}

namespace {

bool IsView(sqlite3* db, const String& name) {
  sqlite3_stmt* st = nullptr;
  bool view = false;
  if (SqlitePrepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'view' AND name = ?1 COLLATE NOCASE", -1, &st,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
    view = BoundStep(st) == SQLITE_ROW;
  }
  sqlite3_finalize(st);
  return view;
}

// The first character of a UTF-8 text.
char32_t FirstCharacter(const String& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  if (n == 0) return 0;
  if (p[0] < 0x80) return p[0];
  if ((p[0] & 0xE0) == 0xC0 && n >= 2) return char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
  if ((p[0] & 0xF0) == 0xE0 && n >= 3) return char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
  if ((p[0] & 0xF8) == 0xF0 && n >= 4)
    return char32_t(p[0] & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
  return 0xFFFD;
}

}  // namespace

String TableInWords(sqlite3* db, const String& table) {
  if (db && IsView(db, table)) return "视图 " + table + " ";
  return TableInWords(table);
}

String WordsThen(const String& words, const String& next) {
  if (words.empty() || next.empty()) return words + next;
  const unsigned char last = static_cast<unsigned char>(words.back());
  const char32_t first = FirstCharacter(next);
  // A name (its last letter ASCII) before a Chinese word, not before the
  // punctuation that closes or follows it (，。：、）” and the like).
  const bool chinese = first >= 0x2E80 && !(first >= 0x3000 && first <= 0x303F) && !(first >= 0xFF00 && first <= 0xFF65);
  if (last < 0x80 && last != ' ' && chinese) return words + " " + next;
  return words + next;
}

// What SQLite's authorizer is told while a statement is prepared to be
// described: the tables it writes and reads, the columns it reads, the
// triggers whose programs it codes. (The authorizer of the program's
// connections refuses the two functions that reach outside the database
// and records here while a recorder is set on the thread.)
struct TRulesRecorder {
  String Written;   // the table the statement itself writes
  int Action = 0;   // how: SQLITE_INSERT, SQLITE_UPDATE, SQLITE_DELETE (0: it reads)
  std::vector<std::pair<String, String>> Read;   // table, column (the statement's own)
  std::vector<String> Triggers;
  std::set<String> Told;   // (the names in Triggers)
  std::vector<std::pair<String, String>> Deletes;   // trigger, the table it deletes from
  std::vector<std::pair<String, String>> Writes;    // trigger, the table it inserts into or updates
  std::vector<std::pair<String, String>> Updated;   // a table and its column a trigger updates
  static thread_local TRulesRecorder* Current;
  void Note(int action, const char* a, const char* b, const char* inner) {
    // (What the program's wrapper of a statement reads, the statement
    // reads: a tool's column computed there is named as where the
    // statement is read unwrapped.)
    if (inner && std::strcmp(inner, SStatementWrapper) == 0) inner = nullptr;
    if (inner && *inner) {
      // (The name of a trigger whose program is coded, or of a view.)
      if (Told.insert(inner).second) Triggers.push_back(inner);
      if (action == SQLITE_DELETE && a) Deletes.emplace_back(inner, a);
      if ((action == SQLITE_INSERT || action == SQLITE_UPDATE) && a) Writes.emplace_back(inner, a);
      if (action == SQLITE_UPDATE && a && b) Updated.emplace_back(a, b);
      return;
    }
    switch (action) {
      case SQLITE_INSERT:
      case SQLITE_UPDATE:
      case SQLITE_DELETE:
        if (Written.empty() && a && std::strncmp(a, "sqlite_", 7) != 0) {
          Written = a;
          Action = action;
        }
        break;
      case SQLITE_READ:
        if (a && b) Read.emplace_back(a, b);
        break;
      default: break;
    }
  }
};
thread_local TRulesRecorder* TRulesRecorder::Current = nullptr;
const char* const SStatementWrapper = "__tovani_listed__";

namespace {

int AuthorizeRules(void*, int action, const char* a, const char* b, const char*, const char* inner) {
  if (action == SQLITE_FUNCTION && b &&
      (sqlite3_stricmp(b, "load_extension") == 0 || sqlite3_stricmp(b, "fts3_tokenizer") == 0))
    return SQLITE_DENY;
  if (TRulesRecorder* r = TRulesRecorder::Current) r->Note(action, a, b, inner);
  return SQLITE_OK;
}

}  // namespace

void SetRulesAuthorizer(sqlite3* db) { sqlite3_set_authorizer(db, &AuthorizeRules, nullptr); }

namespace {

String Text(sqlite3_stmt* st, int c) {
  const unsigned char* t = sqlite3_column_text(st, c);
  return t ? String(reinterpret_cast<const char*>(t)) : String();
}

}  // namespace

namespace {

// Whether the definition of the computed column `column` of `table` (what
// stands for it between the commas of its CREATE TABLE, as the file keeps
// it) matches a pattern (LIKE, GLOB): the words of a pattern refused name
// only such rules.
bool DefinitionMatches(sqlite3* db, const String& table, const String& column) {
  sqlite3_stmt* st = nullptr;
  String sql;
  if (SqlitePrepare(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE", -1, &st,
                    nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, table.c_str(), int(table.size()), SQLITE_TRANSIENT);
    if (BoundStep(st) == SQLITE_ROW) sql = Text(st, 0);
  }
  sqlite3_finalize(st);
  // The items of the outermost brackets, split at their commas (quoted
  // names and texts, and brackets within, kept whole).
  std::vector<String> items;
  String item;
  int depth = 0;
  char quote = 0;
  for (const char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"' || c == '`') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    } else if (c == '(') {
      if (++depth == 1) continue;
    } else if (c == ')') {
      if (--depth == 0) break;
    } else if (c == ',' && depth == 1) {
      items.push_back(std::move(item));
      item.clear();
      continue;
    }
    if (depth >= 1) item += c;
  }
  items.push_back(std::move(item));
  auto upper = [](String s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
  };
  for (const String& definition : items) {
    size_t at = definition.find_first_not_of(" \t\r\n");
    if (at == String::npos) continue;
    String name;
    const char open = definition[at];
    if (open == '"' || open == '`' || open == '[') {
      const size_t end = definition.find(open == '[' ? ']' : open, at + 1);
      name = definition.substr(at + 1, end == String::npos ? String::npos : end - at - 1);
    } else {
      const size_t end = definition.find_first_of(" \t\r\n", at);
      name = definition.substr(at, end == String::npos ? String::npos : end - at);
    }
    if (sqlite3_stricmp(name.c_str(), column.c_str()) != 0) continue;
    const String u = upper(definition);
    return u.find("LIKE") != String::npos || u.find("GLOB") != String::npos;
  }
  return false;
}

}  // namespace

String NamesInWords(const std::vector<String>& names, const char* by) {
  constexpr size_t Shown = 10;
  String out;
  for (size_t i = 0; i < names.size() && i < Shown; ++i) out += (i ? by : "") + names[i];
  if (names.size() > Shown) out += " 等 " + std::to_string(names.size()) + " 个";
  return out;
}

TFiredTriggers FiredTriggers(sqlite3* db, const String& sql) {
  TFiredTriggers out;
  if (!db) return out;
  TRulesRecorder recorder;
  {
    TRulesRecorder* const before = TRulesRecorder::Current;
    TRulesRecorder::Current = &recorder;
    sqlite3_stmt* st = nullptr;
    out.Compiled = SqlitePrepare(db, sql.c_str(), int(sql.size()), &st, nullptr) == SQLITE_OK && st;
    sqlite3_finalize(st);
    TRulesRecorder::Current = before;
  }
  // (Views are told as triggers are: only what the file holds as a
  // trigger is one.)
  for (String& name : recorder.Triggers) {
    sqlite3_stmt* st = nullptr;
    if (SqlitePrepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ?1", -1, &st, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(st, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
      if (BoundStep(st) == SQLITE_ROW) out.Triggers.push_back(std::move(name));
    }
    sqlite3_finalize(st);
  }
  out.Updated = std::move(recorder.Updated);
  return out;
}

TRulesInWords DescribeRules(sqlite3* db, const char* sql) {
  TRulesInWords out;
  if (!db || !sql) return out;
  TRulesRecorder recorder;
  {
    TRulesRecorder* const before = TRulesRecorder::Current;
    TRulesRecorder::Current = &recorder;
    sqlite3_stmt* st = nullptr;
    SqlitePrepare(db, sql, -1, &st, nullptr);
    sqlite3_finalize(st);
    TRulesRecorder::Current = before;
  }
  out.Doing = recorder.Action == SQLITE_DELETE ? "删除" : recorder.Action ? "保存" : "读取";
  // The triggers among the names told (views are named so too), with the
  // table each is on, and whether its text raises an error.
  std::vector<String> triggers, raising, matching, replacing;
  for (const String& name : recorder.Triggers) {
    sqlite3_stmt* st = nullptr;
    if (SqlitePrepare(db,
                      "SELECT tbl_name, sql LIKE '%RAISE%', sql LIKE '%LIKE%' OR sql LIKE '%GLOB%', "
                      "sql LIKE '%REPLACE%' FROM sqlite_master WHERE type = 'trigger' AND name = ?1",
                      -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
      if (BoundStep(st) == SQLITE_ROW) {
        triggers.push_back(name);
        if (sqlite3_column_int(st, 1)) raising.push_back(name);
        if (sqlite3_column_int(st, 2)) matching.push_back(name);
        if (sqlite3_column_int(st, 3)) replacing.push_back(name);
      }
    }
    sqlite3_finalize(st);
  }
  out.Triggers = NamesInWords(triggers, "、");
  out.RaisingTriggers = NamesInWords(raising, " 或 ");
  // Those that delete from the table the statement writes.
  std::vector<String> deleting;
  for (const String& t : triggers) {
    const bool deletes = std::any_of(recorder.Deletes.begin(), recorder.Deletes.end(), [&](const auto& d) {
      return d.first == t && sqlite3_stricmp(d.second.c_str(), recorder.Written.c_str()) == 0;
    });
    if (deletes) deleting.push_back(t);
  }
  // Else those that write the table with REPLACE (INSERT OR REPLACE, an
  // UPDATE OR REPLACE): SQLite deletes a record whose key the written one
  // meets, and tells the authorizer of no delete.
  auto writesTable = [&](const String& t) {
    return std::any_of(recorder.Writes.begin(), recorder.Writes.end(), [&](const auto& w) {
      return w.first == t && sqlite3_stricmp(w.second.c_str(), recorder.Written.c_str()) == 0;
    });
  };
  if (deleting.empty())
    for (const String& t : replacing)
      if (writesTable(t)) deleting.push_back(t);
  out.DeletingTriggers = NamesInWords(deleting, "、");
  // The computed columns the statement reads (those computed whenever they
  // are read, and those stored).
  std::map<String, std::vector<String>> computedColumns;   // (asked once a table)
  auto computedOf = [&](const String& table) {
    const auto known = computedColumns.find(table);
    if (known != computedColumns.end()) return known->second;
    std::vector<String>& columns = computedColumns[table];
    sqlite3_stmt* st = nullptr;
    if (SqlitePrepare(db, "SELECT name FROM pragma_table_xinfo(?1) WHERE hidden IN (2, 3)", -1, &st, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(st, 1, table.c_str(), int(table.size()), SQLITE_TRANSIENT);
      while (BoundStep(st) == SQLITE_ROW) columns.push_back(Text(st, 0));
    }
    sqlite3_finalize(st);
    return columns;
  };
  // The rules named: computed columns and triggers; of a pattern
  // refused, those whose definition matches one (LIKE, GLOB).
  auto rulesOf = [&](const std::vector<String>& columns, const std::vector<String>& fired) {
    String rules;
    for (const String& c : columns) rules += (rules.empty() ? "公式字段 " : "、") + c;
    if (!fired.empty()) rules += (rules.empty() ? "" : "，") + String("触发器 ") + NamesInWords(fired, "、");
    return rules;
  };
  if (!recorder.Written.empty()) {
    out.Table = recorder.Written;
    const std::vector<String> computed = computedOf(recorder.Written);
    std::vector<String> patterned;
    for (const String& c : computed)
      if (DefinitionMatches(db, recorder.Written, c)) patterned.push_back(c);
    out.Computed = true;
    const String lead = TableInWords(db, recorder.Written) + "上数据库工具另加的";
    const String rules = rulesOf(computed, triggers), withPatterns = rulesOf(patterned, matching);
    out.Rules = lead + (rules.empty() ? String("规则（检查约束、索引或默认值）") : "规则（" + rules + "）");
    out.PatternRules = withPatterns.empty() ? lead + "规则（检查约束或索引）" : lead + "规则（" + withPatterns + "）";
    return out;
  }
  String read, patterned, table;
  for (const auto& [t, column] : recorder.Read) {
    const std::vector<String> computed = computedOf(t);
    if (std::find_if(computed.begin(), computed.end(),
                     [&](const String& c) { return sqlite3_stricmp(c.c_str(), column.c_str()) == 0; }) == computed.end())
      continue;
    if (table.empty()) table = t;
    if (sqlite3_stricmp(t.c_str(), table.c_str()) != 0 || read.find(column) != String::npos) continue;
    read += (read.empty() ? "" : "、") + column;
    if (DefinitionMatches(db, t, column)) patterned += (patterned.empty() ? "" : "、") + column;
  }
  if (!table.empty()) {
    out.Table = table;
    out.Computed = true;
    out.Rules = TableInWords(table) + "中数据库工具另加的公式字段 " + read;
    out.PatternRules = patterned.empty() ? out.Rules : TableInWords(table) + "中数据库工具另加的公式字段 " + patterned;
    return out;
  }
  // A view read is itself what a tool added (the program makes none).
  if (!recorder.Read.empty() && IsView(db, recorder.Read.front().first)) {
    out.Table = recorder.Read.front().first;
    out.Rules = "数据库工具另加的视图 " + out.Table;
    return out;
  }
  for (const String& name : recorder.Triggers)
    if (IsView(db, name)) {
      out.Table = name;
      out.Rules = "数据库工具另加的视图 " + name;
      return out;
    }
  // Nothing a tool added: what the statement does itself (a join, a
  // recursion), reading the tables it names.
  out.Plain = true;
  std::vector<String> tables;
  for (const auto& [t, column] : recorder.Read)
    if (std::none_of(tables.begin(), tables.end(), [&](const String& n) { return sqlite3_stricmp(n.c_str(), t.c_str()) == 0; }))
      tables.push_back(t);
  if (!tables.empty()) out.Table = tables.front();
  std::vector<String> named;
  for (const String& t : tables) {
    String words = TableInWords(t);
    while (!words.empty() && words.back() == ' ') words.pop_back();
    named.push_back(words);
  }
  out.Rules = "这条查询本身" + (named.empty() ? String() : "（读取" + NamesInWords(named, "、") + "）");
  return out;
}

// ---- The bound of one connection's statements ----

namespace {

// The bounds of the connections, by connection (a statement stepped
// anywhere finds its connection's: TBoundSteps).
std::mutex BoundsLock;
std::vector<std::pair<sqlite3*, TStatementBound*>>& Bounds() {
  static auto* bounds = new std::vector<std::pair<sqlite3*, TStatementBound*>>;
  return *bounds;
}

// The progress handler of the bound whose statement runs on this thread
// (StatementBeat).
struct TBeat {
  sqlite3* Db = nullptr;
  int (*Handler)(void*) = nullptr;
  void* Bound = nullptr;
};
thread_local TBeat tBeat;

void ForgetBeat(const void* bound) {
  if (tBeat.Bound == bound) tBeat = TBeat{};
}

}  // namespace

bool StatementBeat(sqlite3* db) { return db && tBeat.Db == db && tBeat.Handler(tBeat.Bound) != 0; }

TStatementBound::TStatementBound(sqlite3* db, const String& file) : FDb(db), FFile(file), FBudget(0) {
  LimitConnection(db);
  // (SQLite calls the handler at a jump of the statement's program once
  // eight operations have run since the last call, and at its end.)
  sqlite3_progress_handler(db, 8, &Progress, this);
  sqlite3_commit_hook(db, &Commit, this);
  SetRulesAuthorizer(db);
  std::lock_guard<std::mutex> g(BoundsLock);
  Bounds().emplace_back(db, this);
}

TStatementBound::~TStatementBound() {
  ForgetBeat(this);
  {
    std::lock_guard<std::mutex> g(BoundsLock);
    std::erase_if(Bounds(), [&](const auto& b) { return b.second == this; });
  }
  if (FActive) Finish();
  BusyCursorEnd();
  sqlite3_progress_handler(FDb, 0, nullptr, nullptr);
  sqlite3_commit_hook(FDb, nullptr, nullptr);
  sqlite3_set_authorizer(FDb, nullptr, nullptr);
}

TStatementBound* TStatementBound::Of(sqlite3* db) {
  if (!db) return nullptr;
  std::lock_guard<std::mutex> g(BoundsLock);
  for (const auto& [d, bound] : Bounds())
    if (d == db) return bound;
  return nullptr;
}

void TStatementBound::Start(sqlite3_stmt* st) {
  {
    std::lock_guard<std::mutex> g(FInsideLock);
    FInside = true;
  }
  FOuterTally = CountReadsInto(&FTally);
  // (A statement whose steps go on is the one started before.)
  if (st == FStatement && sqlite3_stmt_busy(st)) {
    tBeat = {FDb, &Progress, this};
    FActive = true;
    if (WatchAllowance(FStarted, FBase, &FTally, false)) Cancel();
    return;
  }
  tBeat = {FDb, &Progress, this};
  FStatement = st;
  FActive = true;
  FWrites = !sqlite3_stmt_readonly(st);
  FFailed.clear();
  // (What it walks is counted from here: SQLite counts a statement's
  // records walked for as long as it lives.)
  FStepsAtStart = uint32_t(sqlite3_stmt_status(st, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0));
  FAgainAtStart = FTally.Again;
  FWalkedBefore = FTally.Walked;
  FCancelled.store(false, std::memory_order_relaxed);
  BusyCursorEnd();
  FBeganWall = LongWorkClock();
  if (FOperation > 0 && FOperationStarted) {
    // (Another statement of the operation: its allowance goes on.)
    FStopped = FOperationStopped ? TBoundStop::Time : TBoundStop::None;
    if (WatchAllowance(FStarted, FBase, &FTally, true)) Cancel();
    return;
  }
  FOperationStarted = FOperation > 0;
  FStopped = TBoundStop::None;
  FTally.Begin();
  FAgainAtStart = 0;
  FWalkedBefore = 0;
  FCredited = 0;
  FGiven = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_MEMUSED, 0);
  FBudget.Restart(Floor + PerByte * FGiven);
  // (Where the budget ends on the thread's clock before it is credited
  // what the statement reads.)
  FStarted = ThreadProcessorTime();
  FBase = FStarted + Floor + PerByte * FGiven;
  if (WatchAllowance(FStarted, FBase, &FTally, true)) Cancel();
}

void TStatementBound::Finish() {
  {
    std::lock_guard<std::mutex> g(FInsideLock);
    FInside = false;
  }
  FActive = false;
  CountReadsInto(FOuterTally == &FTally ? nullptr : FOuterTally);
  FOuterTally = nullptr;
  // (The busy cursor stays between the steps of a statement that goes on.)
  if (FBusy && !(FStatement && sqlite3_stmt_busy(FStatement))) BusyCursorEnd();
}

void TStatementBound::Cancel() {
  FCancelled.store(true);
  // (Between two steps the statement stops at its next one, at its
  // progress handler; a statement that has ended is not stopped, nor is
  // one that starts after it: Start.)
  std::lock_guard<std::mutex> g(FInsideLock);
  if (FInside) sqlite3_interrupt(FDb);
}

void TStatementBound::BusyCursorEnd() {
  if (!FBusy) return;
  FBusy = false;
  BusyCursorOff(FCursorBefore);
  FCursorBefore = nullptr;
}

void TStatementBound::NoteFailure(sqlite3_stmt* st) {
  const char* text = sqlite3_sql(st);
  FFailed = text ? text : "";
}

String TStatementBound::TakeFailure() { return std::exchange(FFailed, String()); }

// Whether the statement has spent its allowance: its processor time past a
// second and its share for each byte read (each page once) or given, and
// for what it walked again. (What it read is credited only when the time
// is near: most statements never look.)
bool TStatementBound::Spent() {
  if (!FActive || !FBudget.Spent()) return false;
  const int64_t read = FTally.Bytes - FCredited;
  if (read > 0) {
    FBudget.Extend(PerByte * read);
    FCredited = FTally.Bytes;
  }
  // The records its walks stepped over, as far as it visited pages of the
  // file again (SQLite counts the steps of a walk of a table it made for
  // itself too).
  const uint32_t steps = uint32_t(sqlite3_stmt_status(FStatement, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0)) - FStepsAtStart;
  const int64_t walked =
      FWalkedBefore + std::min(PerRowWalked * int64_t(steps), PerByteAgain * (FTally.Again - FAgainAtStart));
  if (walked > FTally.Walked) {
    FBudget.Extend(walked - FTally.Walked);
    __atomic_store_n(&FTally.Walked, walked, __ATOMIC_RELAXED);
  }
  return FBudget.Remaining() < 0;
}

// (How long a statement runs before its thread's windows show the busy
// cursor: long enough that a statement a user does not notice costs no
// call into the system, short enough to show at once.)
constexpr int64_t BusyAfter = 100000000;

int TStatementBound::Progress(void* self) {
  auto* b = static_cast<TStatementBound*>(self);
  if (b->FCancelled.load(std::memory_order_relaxed)) {
    b->FStopped = TBoundStop::Cancel;
    b->FOperationStopped = b->FOperation > 0;
    return 1;
  }
  if (WatchBeat()) {
    b->FStopped = TBoundStop::Watch;
    return 1;
  }
  if (!b->FOperationStopped && !b->Spent()) {
    // (Spent read the coarse clock: no other reading for the cursor.)
    if (!b->FBusy && b->FActive && b->FBudget.LastWall() - b->FBeganWall >= BusyAfter) {
      b->FBusy = true;
      b->FCursorBefore = BusyCursorOn();
    }
    return 0;
  }
  b->FStopped = TBoundStop::Time;
  b->FOperationStopped = b->FOperation > 0;
  return 1;
}

TStatementBound::TOperation::TOperation(sqlite3* db) : FBound(TStatementBound::Of(db)) {
  if (FBound && FBound->FOperation++ == 0) {
    FBound->FOperationStarted = false;
    FBound->FOperationStopped = false;
  }
}

TStatementBound::TOperation::~TOperation() {
  if (FBound && --FBound->FOperation == 0) FBound->FOperationStarted = FBound->FOperationStopped = false;
}

bool TStatementBound::TOperation::Stopped() const { return FBound && FBound->FOperationStopped; }

// A statement that did its work past its allowance in one stretch (SQLite
// looks at the progress handler only between operations) commits nothing.
int TStatementBound::Commit(void* self) {
  auto* b = static_cast<TStatementBound*>(self);
  if (b->FCancelled.load()) {
    b->FStopped = TBoundStop::Cancel;
    return 1;
  }
  if (!b->Spent()) return 0;
  b->FStopped = TBoundStop::Time;
  return 1;
}

String TStatementBound::Said(const String& sql, TBoundStop stop) const {
  if (stop == TBoundStop::Watch) return WatchSaid();
  const TRulesInWords w = DescribeRules(FDb, sql.c_str());
  if (stop == TBoundStop::Cancel) {
    if (w.Doing == "读取") return "没有读取：已经取消。";
    return "没有" + w.Doing + "：已经取消，什么也没有写入，数据库文件保持原样。";
  }
  String what, advice = "请用数据库工具检查这些规则。";
  switch (stop) {
    case TBoundStop::Pattern:
      what = WordsThen(w.PatternRules.empty() ? w.Rules : w.PatternRules, "中有 LIKE 或 GLOB 的模式超过 ") +
             std::to_string(sqlite3_limit(FDb, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) + " 个字节，本程序不计算它";
      advice = "请用数据库工具缩短这个模式。";
      break;
    case TBoundStop::Depth:
      what = WordsThen(w.Rules, "中的触发器一个引发另一个，超过了 ") +
             std::to_string(sqlite3_limit(FDb, SQLITE_LIMIT_TRIGGER_DEPTH, -1)) + " 层，本程序不再执行下去";
      break;
    case TBoundStop::Stack:
      what = WordsThen(w.Rules, "一个套一个太深，SQLite 编译它们所需的栈超过 ") +
             std::to_string(SqliteLargeStack >> 20) + " MB，本程序无法执行";
      break;
    default:
      what = WordsThen((w.Plain ? String() : String("计算")) + w.Rules,
                       stop == TBoundStop::Memory ? "所需的内存太多" : "所需的时间太长") +
             "，已经停止";
      // (Nothing a tool added was computed: no rule to check.)
      if (w.Plain) advice.clear();
      break;
  }
  if (w.Doing == "读取") return "无法读取：" + what + "。" + advice;
  return "没有" + w.Doing + "：" + what + "，什么也没有写入。" + advice;
}

// ---- Every statement of a bound connection, stepped under its bound ----

TBoundSteps::TBoundSteps(sqlite3_stmt* st) : TBoundSteps(st ? TStatementBound::Of(sqlite3_db_handle(st)) : nullptr, st) {}

TBoundSteps::TBoundSteps(TStatementBound* bound, sqlite3_stmt* st) : FSt(st), FBound(st ? bound : nullptr) {
  if (!FBound) return;
  FWatched.emplace(st, FBound->File().c_str());
  FBound->Start(st);
}

TBoundSteps::~TBoundSteps() {
  if (FBound) FBound->Finish();
}

int TBoundSteps::Step() {
  const int rc = SqliteStep(FSt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && FBound) FBound->NoteFailure(FSt);
  return rc;
}

int BoundStep(sqlite3_stmt* st) { return TBoundSteps(st).Step(); }

int BoundExec(sqlite3* db, const char* sql) {
  const char* tail = sql;
  int rc = SQLITE_OK;
  while (rc == SQLITE_OK && tail && *tail) {
    sqlite3_stmt* st = nullptr;
    const char* at = tail;
    rc = SqlitePrepare(db, tail, -1, &st, &tail);
    if (rc != SQLITE_OK) break;
    if (!st) {
      // (Blanks or a remark: nothing to run.)
      if (!tail || tail <= at) break;
      continue;
    }
    int stepped;
    {
      TBoundSteps steps(st);
      while ((stepped = steps.Step()) == SQLITE_ROW) {}
    }
    // (The step's failure, its message kept on the connection.)
    rc = sqlite3_finalize(st);
    if (rc == SQLITE_OK && stepped != SQLITE_DONE) rc = stepped;
  }
  return rc;
}

// ---- A computation of the start check's, bounded ----

TComputationBound::TComputationBound(const TProcessorBudget& budget, int valueLength)
    : FBudget(&budget), FValueLength(valueLength) {
  HoldSqliteHeap();
}

void TComputationBound::Apply(sqlite3* db) {
  if (FValueLength > 0) sqlite3_limit(db, SQLITE_LIMIT_LENGTH, FValueLength);
  sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 8000);
  sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 64);
  sqlite3_progress_handler(db, 64, &Step, this);
  tBeat = {db, &Step, this};
  FWatching = true;
  Stopped = TBoundStop::None;
}

void TComputationBound::Lift(sqlite3* db) {
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  ForgetBeat(this);
  FWatching = false;
}

TComputationBound::~TComputationBound() { ForgetBeat(this); }

namespace {
std::atomic<bool> ComputationsStopped{false};
}

void CancelComputations() { ComputationsStopped.store(true); }
void ResumeComputations() { ComputationsStopped.store(false); }
bool ComputationsCancelled() { return ComputationsStopped.load(); }

int TComputationBound::Step(void* self) {
  auto* b = static_cast<TComputationBound*>(self);
  if (!b->FWatching) return 0;
  if (ComputationsStopped.load(std::memory_order_relaxed)) b->Stopped = TBoundStop::Cancel;
  else if (WatchBeat()) b->Stopped = TBoundStop::Watch;
  else if (b->FBudget->Spent()) b->Stopped = TBoundStop::Time;
  return b->Stopped != TBoundStop::None;
}
