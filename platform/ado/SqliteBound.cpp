// What a SQLite connection computes from a file's definitions, bounded.
#include "SqliteBound.h"

#include <sqlite3.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include "RecordWords.h"
#include "SqliteProgram.h"

namespace {

int64_t Clock(clockid_t which) {
  timespec t{};
  clock_gettime(which, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The processor time this thread has used (a call into the system), and
// the wall clock (read in the process).
int64_t ThreadTime() { return Clock(CLOCK_THREAD_CPUTIME_ID); }
int64_t WallTime() { return Clock(CLOCK_MONOTONIC); }

}  // namespace

TProcessorBudget::TProcessorBudget(int64_t nanoseconds) { Restart(nanoseconds); }

void TProcessorBudget::Restart(int64_t nanoseconds) {
  FCpu = ThreadTime();
  FWall = WallTime();
  FDeadline = FCpu + nanoseconds;
}

bool TProcessorBudget::Spent() const {
  // The thread cannot have used more processor time since the last
  // reading than the wall clock has run.
  if (FCpu + (WallTime() - FWall) <= FDeadline) return false;
  return Remaining() < 0;
}

int64_t TProcessorBudget::Remaining() const {
  FCpu = ThreadTime();
  FWall = WallTime();
  return FDeadline - FCpu;
}

int64_t MachineMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? int64_t(pages) * size : int64_t(1) << 30;
}

// ---- The bound between records ----

TComputationBound::TComputationBound(const TProcessorBudget& budget, int valueLength, int64_t memory)
    : FBudget(&budget), FValueLength(valueLength), FMemory(memory) {}

TComputationBound::~TComputationBound() { HoldHeap(false); }

void TComputationBound::Apply(sqlite3* db) {
  if (FValueLength > 0) sqlite3_limit(db, SQLITE_LIMIT_LENGTH, FValueLength);
  sqlite3_progress_handler(db, 64, &Step, this);
  FWatching = true;
  Stopped = TBoundStop::None;
  FMemoryBase = sqlite3_memory_used();
  HoldHeap(true);
}

void TComputationBound::Lift(sqlite3* db) {
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  FWatching = false;
  HoldHeap(false);
}

namespace {

// The bounds that hold SQLite's heap now, each with its limit, and the
// limit from before the first of them: SQLite's limit is the process's, and
// bounds of several connections may watch at once and stop in any order.
struct THeapHolders {
  std::mutex Lock;
  std::vector<std::pair<const void*, int64_t>> Held;
  int64_t Before = 0;

  void Set() {
    int64_t limit = Before;
    for (auto& h : Held) limit = limit > 0 ? std::min(limit, h.second) : h.second;
    sqlite3_hard_heap_limit64(limit);
  }
  void Hold(const void* who, int64_t limit) {
    std::lock_guard<std::mutex> g(Lock);
    if (Held.empty()) Before = sqlite3_hard_heap_limit64(-1);
    Held.emplace_back(who, limit);
    Set();
  }
  void Release(const void* who) {
    std::lock_guard<std::mutex> g(Lock);
    Held.erase(std::remove_if(Held.begin(), Held.end(), [&](auto& h) { return h.first == who; }), Held.end());
    Set();
  }
};
THeapHolders& HeapHolders() {
  static THeapHolders holders;
  return holders;
}

}  // namespace

// SQLite refuses to allocate beyond the limit: what one record's
// computation holds at once is bounded where it is allocated. (The limit
// is the process's: it is held only while the bound watches.)
void TComputationBound::HoldHeap(bool on) {
  if (on == FHeapHeld) return;
  if (on && FMemory <= 0) return;
  if (on) HeapHolders().Hold(this, sqlite3_memory_used() + FMemory);
  else HeapHolders().Release(this);
  FHeapHeld = on;
}

int TComputationBound::Step(void* self) {
  auto* b = static_cast<TComputationBound*>(self);
  if (!b->FWatching) return 0;
  if (b->FBudget->Spent()) b->Stopped = TBoundStop::Time;
  else if (b->FMemory > 0 && sqlite3_memory_used() > b->FMemoryBase + b->FMemory) b->Stopped = TBoundStop::Memory;
  return b->Stopped != TBoundStop::None;
}

// ---- Reading the program's own statements ----

namespace {

// A token of SQL text: a bare word, a quoted name ("x", [x], `x`), a
// string, a blob (x'..'), a number, a parameter, or an operator.
struct TToken {
  enum Kind { Word, Name, Str, Blob, Num, Param, Op, End };
  Kind K = End;
  String V;   // without quotes; an operator's characters
  size_t Begin = 0, End_ = 0;   // where it stands in the text
};

bool WordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

std::vector<TToken> Tokenize(const String& s) {
  std::vector<TToken> out;
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t before = out.size(), at = i;
    struct Mark {
      std::vector<TToken>& Out;
      size_t Before, At;
      const size_t& I;
      ~Mark() {
        if (Out.size() > Before) Out.back().Begin = At, Out.back().End_ = I;
      }
    } mark{out, before, at, i};
    if (std::isspace(c)) {
      ++i;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const size_t e = s.find("*/", i + 2);
      i = e == String::npos ? n : e + 2;
    } else if ((c == 'x' || c == 'X') && i + 1 < n && s[i + 1] == '\'') {
      const size_t e = s.find('\'', i + 2);
      const size_t end = e == String::npos ? n : e;
      out.push_back({TToken::Blob, s.substr(i + 2, end - i - 2)});
      i = std::min(n, end + 1);
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : char(c);
      String v;
      for (++i; i < n; ++i) {
        if (s[i] != close) v += s[i];
        else if (close != ']' && i + 1 < n && s[i + 1] == close) v += s[i++];
        else break;
      }
      ++i;
      out.push_back({c == '\'' ? TToken::Str : TToken::Name, v});
    } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      const size_t b = i;
      if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        while (i < n && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
      } else {
        while (i < n && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
        if (i < n && (s[i] == 'e' || s[i] == 'E')) {
          ++i;
          if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
          while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        }
      }
      out.push_back({TToken::Num, s.substr(b, i - b)});
    } else if (c == '?' || c == ':' || c == '@' || (c == '$' && i + 1 < n && WordChar(static_cast<unsigned char>(s[i + 1])))) {
      const size_t b = i++;
      while (i < n && WordChar(static_cast<unsigned char>(s[i]))) ++i;
      out.push_back({TToken::Param, s.substr(b, i - b)});
    } else if (WordChar(c)) {
      const size_t b = i;
      while (i < n && WordChar(static_cast<unsigned char>(s[i]))) ++i;
      out.push_back({TToken::Word, s.substr(b, i - b)});
    } else {
      static const char* const ops[] = {"->>", "||", "->", "<<", ">>", "<=", ">=", "==", "!=", "<>"};
      String op(1, char(c));
      for (const char* o : ops)
        if (s.compare(i, std::strlen(o), o) == 0) {
          op = o;
          break;
        }
      i += op.size();
      out.push_back({TToken::Op, op});
    }
  }
  out.push_back({TToken::End, "", n, n});
  return out;
}

bool Same(const String& a, const char* b) { return sqlite3_stricmp(a.c_str(), b) == 0; }
TValueBound TextBound(double bytes) { return {bytes, bytes < 16 ? std::pow(10.0, bytes) : HUGE_VAL, true}; }

}  // namespace

String QuotedName(const String& name) {
  String q = "\"";
  for (char c : name) q += c == '"' ? String("\"\"") : String(1, c);
  return q + "\"";
}

// ---- A table's rules, as SQLite compiles them ----

TTableRules::~TTableRules() = default;

std::shared_ptr<const TTableRules> TTableRules::Of(sqlite3* db, const String& table, double longest) {
  using sqliteprogram::TProgram;
  std::shared_ptr<TTableRules> r(new TTableRules());
  r->Table = table;
  r->FLongest = longest;
  r->Key = "rowid";
  std::vector<String> generated;   // stored columns SQLite computes (no value is given them)
  {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, hidden, dflt_value, pk, type FROM pragma_table_xinfo(?1) ORDER BY cid", -1,
                           &st, nullptr) != SQLITE_OK)
      return nullptr;
    sqlite3_bind_text(st, 1, table.c_str(), int(table.size()), SQLITE_TRANSIENT);
    int keys = 0;
    String key;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto text = [&](int c) {
        const unsigned char* p = sqlite3_column_text(st, c);
        return p ? String(reinterpret_cast<const char*>(p)) : String();
      };
      const int hidden = sqlite3_column_int(st, 1);
      if (hidden == 1) continue;
      if (hidden == 2) {
        r->FComputed.push_back(text(0));
      } else {
        r->Stored.push_back(text(0));
        r->DefaultBytes.push_back(double(sqlite3_column_bytes(st, 2)));
        if (hidden == 3) generated.push_back(text(0));
      }
      if (sqlite3_column_int(st, 3) > 0) {
        ++keys;
        if (Same(text(4), "INTEGER")) key = text(0);
      }
    }
    sqlite3_finalize(st);
    if (keys == 1 && !key.empty()) r->Key = key;
  }
  if (r->Stored.empty()) return nullptr;
  // The statements whose programs show what the table's rules compute: a
  // parameter for each stored column, numbered by its place.
  String names, values, sets;
  for (size_t c = 0; c < r->Stored.size(); ++c) {
    if (std::find(generated.begin(), generated.end(), r->Stored[c]) != generated.end()) continue;
    const String p = "?" + std::to_string(c + 1);
    names += (names.empty() ? "" : ", ") + QuotedName(r->Stored[c]);
    values += (values.empty() ? "" : ", ") + p;
    sets += (sets.empty() ? "" : ", ") + QuotedName(r->Stored[c]) + " = " + p;
  }
  const String t = QuotedName(table);
  String computed;
  for (const String& c : r->FComputed) computed += (computed.empty() ? "" : ", ") + QuotedName(c);
  if (!computed.empty()) r->FPrograms[Read] = TProgram::Compile(db, "SELECT " + computed + " FROM " + t);
  r->FPrograms[Insert] = TProgram::Compile(db, names.empty() ? "INSERT INTO " + t + " DEFAULT VALUES"
                                                              : "INSERT INTO " + t + " (" + names + ") VALUES (" + values + ")");
  if (!sets.empty()) r->FPrograms[Update] = TProgram::Compile(db, "UPDATE " + t + " SET " + sets + " WHERE rowid = ?32000");
  r->FPrograms[Delete] = TProgram::Compile(db, "DELETE FROM " + t + " WHERE rowid = ?32000");
  if (r->FPrograms[Read]) {
    auto p = std::const_pointer_cast<TProgram>(r->FPrograms[Read]);
    p->ResultNames = r->FComputed;
  }
  // Whether the table has rules at all: something a write computes beyond
  // the record itself (a CHECK, a computed column or default, an index
  // over an expression or part of the rows, a trigger), or a column
  // computed when read.
  bool rules = !r->FComputed.empty() || !generated.empty();
  {
    sqlite3_stmt* st = nullptr;
    if (!rules &&
        sqlite3_prepare_v2(db,
                           "SELECT 1 FROM sqlite_master m WHERE m.tbl_name = ?1 COLLATE NOCASE AND ("
                           "m.type = 'trigger' OR (m.type = 'table' AND m.sql LIKE '%CHECK%') "
                           "OR (m.type = 'table' AND EXISTS (SELECT 1 FROM pragma_table_xinfo(m.name) x "
                           "WHERE trim(x.dflt_value) LIKE '(%')) "
                           "OR (m.type = 'index' AND EXISTS (SELECT 1 FROM pragma_index_list(m.tbl_name) l "
                           "WHERE l.name = m.name AND (l.partial OR EXISTS "
                           "(SELECT 1 FROM pragma_index_xinfo(l.name) i WHERE i.cid = -2))))) LIMIT 1",
                           -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, table.c_str(), int(table.size()), SQLITE_TRANSIENT);
      rules = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
  }
  if (!rules) return nullptr;
  return r;
}

std::vector<String> TTableRules::ComputedColumns() const { return FComputed; }

TTableRules::TVerdict TTableRules::Verdict(double work, double peak, double bytes, const String& what) const {
  TVerdict v;
  v.Work = work;
  v.Peak = peak;
  v.What = what;
  v.Allowed = Floor + PerByte * bytes;
  if (peak > MemoryFloor + MemoryPerByte * bytes) v.Why = TBoundStop::Memory;
  else if (!(work <= v.Allowed)) v.Why = TBoundStop::Time;
  v.Within = v.Why == TBoundStop::None;
  return v;
}

namespace {

sqliteprogram::TWalkCost CostOf(const sqliteprogram::TProgram& program, const String& table, double longest,
                                const std::vector<TValueBound>& old,
                                const std::function<TValueBound(int)>& parameter, double largest) {
  sqliteprogram::TWalkInput in;
  in.Longest = longest;
  in.Column = [&](const String& t, int stored) -> TValueBound {
    if (stored == -1) return {24, 9.3e18, false};
    if (sqlite3_stricmp(t.c_str(), table.c_str()) == 0 && stored >= 0 && size_t(stored) < old.size())
      return old[size_t(stored)];
    // (A value of another table's, or one an index computed: taken to be
    // as long as the longest of the record's.)
    return TextBound(largest);
  };
  in.Parameter = parameter;
  return sqliteprogram::Walk(program, in);
}

}  // namespace

TTableRules::TVerdict TTableRules::JudgeProgram(const sqliteprogram::TProgram& program,
                                                const std::vector<TValueBound>& old,
                                                const std::vector<TValueBound>& parameters) const {
  double largest = 24, bytes = 0;
  for (const TValueBound& b : old) largest = std::max(largest, b.Bytes), bytes += b.Bytes;
  for (const TValueBound& b : parameters) largest = std::max(largest, b.Bytes), bytes += b.Bytes;
  const sqliteprogram::TWalkCost c = CostOf(program, Table, FLongest, old, [&](int p) -> TValueBound {
    if (p >= 1 && size_t(p) <= parameters.size()) return parameters[size_t(p - 1)];
    return {24, 9.3e18, false};
  }, largest);
  return Verdict(c.Work, c.Peak, bytes, c.What);
}

TTableRules::TVerdict TTableRules::Judge(TWhen when, const std::vector<TValueBound>& old,
                                         const std::vector<TValueBound>& now) const {
  const sqliteprogram::TProgram* p = FPrograms[when].get();
  const std::vector<TValueBound>& record = when == Insert ? now : old;
  double bytes = 0, largest = 24;
  for (size_t i = 0; i < record.size(); ++i) {
    const double b = std::max(record[i].Bytes, i < now.size() ? now[i].Bytes : 0.0);
    bytes += b;
    largest = std::max(largest, b);
  }
  TVerdict v = Verdict(0, 0, bytes, String());
  if (p) {
    // (The parameters are numbered by the stored column they give.)
    const bool gives = when == Insert || when == Update;
    const sqliteprogram::TWalkCost c = CostOf(*p, Table, FLongest, record, [&](int k) -> TValueBound {
      if (gives && k >= 1 && size_t(k) <= now.size()) return now[size_t(k - 1)];
      return {24, 9.3e18, false};
    }, largest);
    v = Verdict(c.Work, c.Peak, bytes, c.What);
  }
  // A record written must be readable.
  if (v.Within && (when == Insert || when == Update) && FPrograms[Read]) {
    const TVerdict read = JudgeProgram(*FPrograms[Read], now, {});
    if (!read.Within) return read;
  }
  return v;
}

// Whether some record could ask more than its allowance: records whose
// values are all of one length, and records with one long value, of
// lengths from none to beyond any file's (a rule's work grows with its
// values' lengths, at most as a product of a few of them, and a product
// shows on records of values of one length; the allowance grows with the
// record's bytes).
bool TTableRules::MayExceedThrough(const sqliteprogram::TProgram& program) const {
  const size_t n = Stored.size();
  for (double s : {4096.0, 1048576.0, FLongest}) {
    const std::vector<TValueBound> all(n, TextBound(s));
    if (!JudgeProgram(program, all, {}).Within) return true;
  }
  for (double s : {1048576.0, std::min(FLongest, 268435456.0)})
    for (size_t i = 0; i < n; ++i) {
      std::vector<TValueBound> one(n, TextBound(8));
      one[i] = TextBound(s);
      if (!JudgeProgram(program, one, {}).Within) return true;
    }
  return false;
}

bool TTableRules::MayExceed(TWhen when) const {
  if (!FProbed) Probe();
  return FMayExceed[when];
}

void TTableRules::Probe() const {
  FProbed = true;
  const size_t n = Stored.size();
  for (int when = Read; when <= Delete; ++when) {
    bool exceeds = false;
    if (FPrograms[when]) {
      for (double s : {0.0, 4096.0, 1048576.0, FLongest}) {
        const std::vector<TValueBound> all(n, TextBound(s));
        exceeds = exceeds || !Judge(TWhen(when), all, all).Within;
      }
      // (One long value among short ones: the allowance is the record's,
      // so a rule's work over that value weighs most; below the longest,
      // where values stop growing.)
      for (double s : {1048576.0, std::min(FLongest, 268435456.0)})
        for (size_t i = 0; !exceeds && i < n; ++i) {
          std::vector<TValueBound> one(n, TextBound(8));
          one[i] = TextBound(s);
          exceeds = !Judge(TWhen(when), one, one).Within;
        }
    }
    FMayExceed[when] = exceeds;
  }
}

TValueBound BoundOfColumn(sqlite3_stmt* st, int col, bool utf16) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return {24, std::fabs(sqlite3_column_double(st, col)), false};
    case SQLITE_TEXT: return TextBound(double(utf16 ? sqlite3_column_bytes16(st, col) : sqlite3_column_bytes(st, col)));
    case SQLITE_BLOB: return {double(sqlite3_column_bytes(st, col)), HUGE_VAL, true};
    default: return {};
  }
}

TTableRules::TVerdict TTableRules::TScan::Judge(const std::vector<TValueBound>& record) {
  // The record with each length and number rounded up to a power of two:
  // what it asks is at most what that one asks, so that one within the
  // record's own allowance is enough; otherwise the record is costed as
  // it is.
  std::vector<double> key;
  std::vector<TValueBound> rounded(record);
  double bytes = 0;
  for (TValueBound& b : rounded) {
    bytes += b.Bytes;
    b.Bytes = b.Bytes <= 0 ? 0 : std::exp2(std::ceil(std::log2(b.Bytes)));
    b.Magnitude = b.Magnitude <= 0 ? 0 : std::isinf(b.Magnitude) ? b.Magnitude : std::exp2(std::ceil(std::log2(b.Magnitude)));
    key.push_back(b.Bytes);
    key.push_back(b.Magnitude);
    key.push_back(b.Text);
  }
  const TVerdict* known = nullptr;
  for (const auto& k : FKnown)
    if (k.first == key) known = &k.second;
  if (!known) {
    if (FKnown.size() > 4096) FKnown.clear();
    FKnown.emplace_back(key, FRules.Judge(FWhen, rounded, rounded));
    known = &FKnown.back().second;
  }
  const double allowed = Floor + PerByte * bytes;
  if (known->Work <= allowed && known->Peak <= MemoryFloor + MemoryPerByte * bytes) {
    TVerdict v = *known;
    v.Within = true;
    v.Why = TBoundStop::None;
    v.Allowed = allowed;
    return v;
  }
  return FRules.Judge(FWhen, record, record);
}

// ---- The program's connection ----

struct TRecordGuard::TTable {
  std::shared_ptr<const TTableRules> Rules;
  bool Scanned = false;
  // The records a read cannot compute within their allowance, by their row
  // numbers, with what they ask; and how many there are.
  std::vector<std::pair<sqlite3_int64, TTableRules::TVerdict>> Costly;
  size_t CostlyCount = 0;
};

TRecordGuard::TRecordGuard(sqlite3* db) : FDb(db), FBudget(0) {}

TRecordGuard::~TRecordGuard() {
  if (FBound) FBound->Lift(FDb);
  sqlite3_finalize(FVersions);
}

std::unique_ptr<TRecordGuard> TRecordGuard::Of(sqlite3* db) {
  std::unique_ptr<TRecordGuard> g(new TRecordGuard(db));
  sqlite3_prepare_v2(db, "SELECT * FROM pragma_schema_version, pragma_data_version", -1, &g->FVersions, nullptr);
  g->Refresh();
  return g;
}

void TRecordGuard::Load() {
  FTables.clear();
  FPrograms.clear();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(FDb, "PRAGMA encoding", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* e = sqlite3_column_text(st, 0);
    FUtf16 = e && sqlite3_strnicmp(reinterpret_cast<const char*>(e), "UTF-16", 6) == 0;
  }
  sqlite3_finalize(st);
  std::vector<String> names;
  if (sqlite3_prepare_v2(FDb,
                         "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                         "AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY rowid",
                         -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      if (const unsigned char* n = sqlite3_column_text(st, 0)) names.push_back(reinterpret_cast<const char*>(n));
  sqlite3_finalize(st);
  const double longest = sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, -1);
  for (const String& name : names)
    if (auto rules = TTableRules::Of(FDb, name, longest)) {
      auto t = std::make_unique<TTable>();
      t->Rules = rules;
      FTables.push_back(std::move(t));
    }
}

// The file's definitions are read again when they changed (also by another
// tool while the program runs); its records are costed again when another
// connection wrote (what this connection writes is costed as it is
// written).
void TRecordGuard::Refresh() {
  // (When the file cannot be read now, another program writing it, what
  // was read last stands: the statement itself meets the lock.)
  if (!FVersions || sqlite3_step(FVersions) != SQLITE_ROW) {
    if (FVersions) sqlite3_reset(FVersions);
    return;
  }
  const int schema = sqlite3_column_int(FVersions, 0);
  const long long data = sqlite3_column_int64(FVersions, 1);
  sqlite3_reset(FVersions);
  if (schema != FSchemaVersion) {
    FSchemaVersion = schema;
    Load();
  }
  if (data != FDataVersion) {
    FDataVersion = data;
    for (auto& t : FTables) t->Scanned = false;
  }
}

namespace {

String Seconds(double nanoseconds) {
  char buf[32];
  if (nanoseconds < 1e9) std::snprintf(buf, sizeof buf, "%.0f 毫秒", nanoseconds / 1e6);
  else std::snprintf(buf, sizeof buf, "%.1f 秒", nanoseconds / 1e9);
  return buf;
}

// Why a record is refused, in the user's words.
String Asks(const TTableRules::TVerdict& v) {
  return "文件中由数据库工具另加的" + v.What + " 对这条记录的计算" +
         (v.Why == TBoundStop::Memory ? String("所需的内存太多")
                                      : "所需的时间太长（超过这条记录可用的 " + Seconds(v.Allowed) + "）");
}

// The columns of a record as a statement's columns [first, first + n).
std::vector<TValueBound> RecordAt(sqlite3_stmt* st, int first, size_t n, bool utf16) {
  std::vector<TValueBound> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = BoundOfColumn(st, first + int(i), utf16);
  return out;
}

}  // namespace

String TRecordGuard::InWords(const String& table, long long rowid) {
  return StoredRecordInWords(FDb, table, rowid);
}

std::shared_ptr<const sqliteprogram::TProgram> TRecordGuard::ProgramOf(sqlite3_stmt* st) {
  const char* text = sqlite3_sql(st);
  if (!text) return nullptr;
  const String sql = text;
  for (const auto& p : FPrograms)
    if (p.first == sql) return p.second;
  auto program = sqliteprogram::TProgram::Compile(FDb, sql);
  if (program) {
    auto p = std::const_pointer_cast<sqliteprogram::TProgram>(program);
    for (int c = 0; c < sqlite3_column_count(st); ++c)
      p->ResultNames.push_back(sqlite3_column_name(st, c) ? sqlite3_column_name(st, c) : "");
  }
  // (The program's statements are few; a caller that makes ever new ones
  // finds them compiled again.)
  if (FPrograms.size() >= 256) FPrograms.erase(FPrograms.begin());
  FPrograms.emplace_back(sql, program);
  return program;
}

// The bounds of the values bound to `st`: taken over by a query of them and
// given back.
std::vector<TValueBound> TRecordGuard::ParametersOf(sqlite3_stmt* st) {
  const int n = sqlite3_bind_parameter_count(st);
  if (n <= 0 || n > 999) return {};
  String sql = "SELECT ";
  for (int i = 1; i <= n; ++i) sql += (i > 1 ? ", ?" : "?") + std::to_string(i);
  sqlite3_stmt* q = nullptr;
  std::vector<TValueBound> out(size_t(n), TValueBound{});
  if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) return out;
  if (sqlite3_transfer_bindings(st, q) == SQLITE_OK) {
    if (sqlite3_step(q) == SQLITE_ROW) out = RecordAt(q, 0, size_t(n), FUtf16);
    sqlite3_reset(q);
    sqlite3_transfer_bindings(q, st);
  }
  sqlite3_finalize(q);
  return out;
}

void TRecordGuard::Scan(TTable& t) {
  t.Costly.clear();
  t.CostlyCount = 0;
  t.Scanned = true;
  const TTableRules& r = *t.Rules;
  String columns;
  for (const String& c : r.Stored) columns += (columns.empty() ? "" : ", ") + QuotedName(c);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(FDb, ("SELECT " + columns + ", rowid FROM " + QuotedName(r.Table)).c_str(), -1, &st, nullptr) !=
      SQLITE_OK)
    return;
  TTableRules::TScan scan(r, TTableRules::Read);
  // (A record the estimate refuses is computed by SQLite where it can be
  // stopped; a table with many such records has the rest refused.)
  int measured = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    TTableRules::TVerdict v = scan.Judge(RecordAt(st, 0, r.Stored.size(), FUtf16));
    if (!v.Within && measured < MeasuredRecords) {
      ++measured;
      v = r.Measure(FDb, TTableRules::Read, TStoredValues::Of(st, 0, r.Stored), {}, v);
    }
    if (v.Within) continue;
    ++t.CostlyCount;
    if (t.Costly.size() < 5) t.Costly.push_back({sqlite3_column_int64(st, int(r.Stored.size())), v});
  }
  sqlite3_finalize(st);
}

String TRecordGuard::CheckReads(const sqliteprogram::TProgram& program, const TTable* written) {
  for (auto& tp : FTables) {
    TTable& t = *tp;
    // (What a write computes of its own table's records is judged record
    // by record.)
    if (&t == written) continue;
    const TTableRules& r = *t.Rules;
    if (!r.HasComputedRead() || !r.MayExceed(TTableRules::Read) || !program.Touches(r.Table)) continue;
    // Whether what the statement computes of the table's records may
    // pass their allowance at all (a read of the stored columns only, or of
    // computed ones whose work grows as the record does, cannot).
    if (!r.MayExceedThrough(program)) continue;
    if (!t.Scanned) Scan(t);
    if (t.Costly.empty()) continue;
    String records;
    for (size_t i = 0; i < t.Costly.size() && i < 3; ++i) records += (i ? "；" : "") + InWords(r.Table, t.Costly[i].first);
    if (t.CostlyCount > 3) records += " 等 " + std::to_string(t.CostlyCount) + " 条记录";
    return "无法读取：" + records + "：" + Asks(t.Costly[0].second) + "。请用数据库工具缩短这些记录中的长文本，或者删除" +
           t.Costly[0].second.What + "。";
  }
  return String();
}

String TRecordGuard::Check(sqlite3_stmt* st) {
  if (FBound) FBound->Lift(FDb);
  FStoppedWhat.clear();
  FWriting = 0;
  Refresh();
  if (FTables.empty()) return String();
  const auto program = ProgramOf(st);
  // (What SQLite cannot compile it says itself.)
  if (!program) return String();
  bool touches = false;
  for (auto& t : FTables) touches = touches || program->Touches(t->Rules->Table);
  if (!touches) return String();
  if (sqlite3_stmt_readonly(st) || !program->Writes) return CheckReads(*program);
  String refused = CheckWrite(st, *program);
  if (refused.empty()) {
    // What many records, or a trigger's loops, take together: as long as
    // reading the file a thousand times.
    sqlite3_int64 pages = 0, size = 0;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(FDb, "SELECT * FROM pragma_page_count, pragma_page_size", -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW) {
      pages = sqlite3_column_int64(q, 0);
      size = sqlite3_column_int64(q, 1);
    }
    sqlite3_finalize(q);
    // (And, beside, the allowance of each record it writes.)
    FBudget.Restart(int64_t(TTableRules::Floor * 250 + TTableRules::PerByte * double(pages * size) +
                            std::min(FWriting, 1e13)));
    if (!FBound) FBound = std::make_unique<TComputationBound>(FBudget, 0, 0);
    FBound->Apply(FDb);
    for (auto& t : FTables)
      if (program->WritesTo(t->Rules->Table)) FStoppedWhat = t->Rules->Table;
  }
  return refused;
}

void TRecordGuard::Done() {
  if (FBound) FBound->Lift(FDb);
}

String TRecordGuard::Stopped() const {
  if (!FBound || FBound->Stopped != TBoundStop::Time) return String();
  return "没有保存：数据表 " + FStoppedWhat +
         " 带有数据库工具另加的触发器或规则，这次写入在它们上面计算的时间太长，已经停止，什么也没有写入。"
         "请用数据库工具检查这些触发器和规则。";
}

String TRecordGuard::CheckWrite(sqlite3_stmt* st, const sqliteprogram::TProgram& program) {
  const String sql = sqlite3_sql(st);
  const std::vector<TToken> t = Tokenize(sql);
  auto word = [&](size_t i, const char* w) { return i < t.size() && t[i].K == TToken::Word && Same(t[i].V, w); };
  auto op = [&](size_t i, const char* o) { return i < t.size() && t[i].K == TToken::Op && t[i].V == o; };
  auto nameAt = [&](size_t i) { return i < t.size() && (t[i].K == TToken::Word || t[i].K == TToken::Name); };
  auto text = [&](size_t from, size_t to) {   // the statement's text of tokens [from, to)
    return from >= to ? String() : sql.substr(t[from].Begin, t[to - 1].End_ - t[from].Begin);
  };
  size_t i = 0;
  TTableRules::TWhen when;
  if (word(0, "INSERT") || word(0, "REPLACE")) {
    when = TTableRules::Insert;
    while (i < t.size() && !word(i, "INTO")) ++i;
    ++i;
  } else if (word(0, "UPDATE")) {
    when = TTableRules::Update;
    i = 1;
    if (word(i, "OR")) i += 2;
  } else if (word(0, "DELETE") && word(1, "FROM")) {
    when = TTableRules::Delete;
    i = 2;
  } else {
    // (Another kind of statement, or one that begins with WITH: the
    // records it writes cannot be read first.)
    if (word(0, "WITH")) {
      for (auto& tp : FTables)
        for (const TToken& k : t)
          if (nameAt(0) && (k.K == TToken::Word || k.K == TToken::Name) &&
              sqlite3_stricmp(k.V.c_str(), tp->Rules->Table.c_str()) == 0)
            return "无法执行：这条语句写入的数据表 " + tp->Rules->Table +
                   " 带有数据库工具另加的约束、公式字段或索引，本程序无法预先估计它对所写记录的计算。";
    }
    return CheckReads(program);
  }
  if (!nameAt(i)) return CheckReads(program);
  size_t nameAt_ = i;
  if (op(i + 1, ".") && nameAt(i + 2)) nameAt_ = i + 2;
  const String table = t[nameAt_].V;
  TTable* target = nullptr;
  for (auto& tp : FTables)
    if (sqlite3_stricmp(tp->Rules->Table.c_str(), table.c_str()) == 0) target = tp.get();
  if (!target || !program.WritesTo(target->Rules->Table) ||
      (!target->Rules->MayExceed(when) && !target->Rules->MayExceed(TTableRules::Read)))
    return CheckReads(program);
  const TTableRules& r = *target->Rules;
  const size_t afterName = nameAt_ + 1;
  const String cannot = "无法执行：这条语句写入的数据表 " + r.Table +
                        " 带有数据库工具另加的约束、公式字段或索引，本程序无法预先估计它对所写记录的计算。";
  // The statement read as a query of the records it writes: their stored
  // values, the values it gives them, and their key.
  auto depth0 = [&](size_t from, auto&& stop) {
    int depth = 0;
    for (size_t k = from; k < t.size(); ++k) {
      if (depth == 0 && stop(k)) return k;
      if (op(k, "(")) ++depth;
      else if (op(k, ")")) --depth;
    }
    return t.size() - 1;
  };
  auto returning = [&](size_t from) { return depth0(from, [&](size_t k) { return word(k, "RETURNING"); }) < t.size() - 1; };
  String stored;
  for (const String& c : r.Stored) stored += (stored.empty() ? "" : ", ") + QuotedName(c);
  String query;
  std::vector<int> given;   // the stored column each given value goes to
  bool defaults = false;    // an insert of DEFAULT VALUES: no query
  if (when == TTableRules::Delete) {
    if (returning(afterName)) return cannot;
    query = "SELECT " + stored + ", rowid FROM " + QuotedName(r.Table) + " " + text(afterName, t.size() - 1);
  } else if (when == TTableRules::Update) {
    size_t k = afterName;
    if (word(k, "INDEXED") || word(k, "NOT")) return cannot;
    if (!word(k, "SET")) return cannot;
    ++k;
    const size_t end = depth0(k, [&](size_t m) {
      return word(m, "WHERE") || word(m, "FROM") || word(m, "RETURNING") || word(m, "ORDER") || word(m, "LIMIT");
    });
    if (word(end, "FROM") || returning(end)) return cannot;
    String values;
    while (k < end) {
      if (!nameAt(k) || !op(k + 1, "=")) return cannot;
      int column = -1;
      for (size_t c = 0; c < r.Stored.size(); ++c)
        if (sqlite3_stricmp(r.Stored[c].c_str(), t[k].V.c_str()) == 0) column = int(c);
      const size_t e = depth0(k + 2, [&](size_t m) { return m >= end || op(m, ","); });
      const size_t stop = std::min(e, end);
      values += "(" + text(k + 2, stop) + "), ";
      given.push_back(column);
      k = stop < end ? stop + 1 : end;
    }
    query = "SELECT " + values + stored + ", rowid FROM " + QuotedName(r.Table) + " " + text(end, t.size() - 1);
  } else {
    size_t k = afterName;
    if (word(k, "AS")) k += 2;
    std::vector<String> named;
    if (op(k, "(")) {
      const size_t close = depth0(k + 1, [&](size_t m) { return op(m, ")"); });
      for (size_t m = k + 1; m < close; ++m)
        if (nameAt(m)) named.push_back(t[m].V);
      k = close + 1;
    } else {
      // Without names: every column but the generated ones, in order.
      for (const String& c : r.Stored) named.push_back(c);
    }
    for (const String& n : named) {
      int column = -1;
      for (size_t c = 0; c < r.Stored.size(); ++c)
        if (sqlite3_stricmp(r.Stored[c].c_str(), n.c_str()) == 0) column = int(c);
      given.push_back(column);
    }
    const size_t end = depth0(k, [&](size_t m) { return (word(m, "ON") && word(m + 1, "CONFLICT")) || word(m, "RETURNING"); });
    if (end < t.size() - 1) return cannot;
    if (word(k, "DEFAULT") && word(k + 1, "VALUES")) {
      defaults = true;
      given.clear();
    } else if (word(k, "VALUES") || word(k, "SELECT") || word(k, "WITH")) {
      query = "SELECT * FROM (" + text(k, end) + ")";
    } else {
      return cannot;
    }
  }
  if (String refused = CheckReads(program, target); !refused.empty()) return refused;
  const std::vector<TValueBound> parameters = ParametersOf(st);
  // The records, with the values bound to the statement; one the estimate
  // refuses is computed by SQLite where it can be stopped.
  int measured = 0;
  auto measure = [&](TTableRules::TVerdict& v, const TStoredValues& old, const TStoredValues& now) {
    if (v.Within || measured >= MeasuredRecords) return;
    ++measured;
    v = r.Measure(FDb, when, old, now, v);
  };
  auto judge = [&](const std::vector<TValueBound>& old, const std::vector<TValueBound>& now, const String& record,
                   const TStoredValues& oldValues, const TStoredValues& nowValues) {
    TTableRules::TVerdict v = r.JudgeProgram(program, old, parameters);
    // (A record written must be readable.)
    if (v.Within && when != TTableRules::Delete) v = r.Judge(TTableRules::Read, now, now);
    measure(v, oldValues, nowValues);
    if (v.Within) return String();
    return String(when == TTableRules::Delete ? "没有删除" : "没有保存") + record + "：" + Asks(v) +
           "。请缩短这条记录中的长文本，或者用数据库工具删除" + v.What + "。";
  };
  // A new record, by the value the user knows it by where it is given.
  auto newRecord = [&](sqlite3_stmt* values) {
    const TTableWords* words = RecordWordsOf(r.Table);
    if (words && values && !words->KnownBy.empty())
      for (size_t c = 0; c < given.size() && int(c) < sqlite3_column_count(values); ++c)
        if (given[c] >= 0 && sqlite3_stricmp(r.Stored[size_t(given[c])].c_str(), words->KnownBy.c_str()) == 0) {
          const unsigned char* k = sqlite3_column_text(values, int(c));
          const String named = RecordInWords(r.Table, k ? reinterpret_cast<const char*>(k) : "", !k);
          if (!named.empty()) return "新的" + named;
        }
    return "数据表 " + r.Table + " 的新记录";
  };
  auto fresh = [&] {
    std::vector<TValueBound> now(r.Stored.size());
    for (size_t c = 0; c < r.Stored.size(); ++c)
      now[c] = sqlite3_stricmp(r.Stored[c].c_str(), r.Key.c_str()) == 0 ? TValueBound{24, 9.3e18, false}
                                                                         : TextBound(r.DefaultBytes[c]);
    return now;
  };
  if (defaults) return judge({}, fresh(), newRecord(nullptr), {}, {});
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(FDb, query.c_str(), -1, &q, nullptr) != SQLITE_OK) return cannot;
  const int count = sqlite3_bind_parameter_count(st);
  bool same = sqlite3_bind_parameter_count(q) == count;
  for (int p = 1; same && p <= count; ++p) {
    const char* a = sqlite3_bind_parameter_name(st, p);
    const char* b = sqlite3_bind_parameter_name(q, p);
    same = (!a && !b) || (a && b && std::strcmp(a, b) == 0);
  }
  if (!same || (count > 0 && sqlite3_transfer_bindings(st, q) != SQLITE_OK)) {
    sqlite3_finalize(q);
    return cannot;
  }
  String refused;
  const size_t n = r.Stored.size();
  int rc;
  // The columns the statement gives, with their values in the query's row.
  auto givenValues = [&] {
    TStoredValues now;
    for (size_t c = 0; c < given.size() && int(c) < sqlite3_column_count(q); ++c)
      if (given[c] >= 0) now.Add(r.Stored[size_t(given[c])], sqlite3_column_value(q, int(c)));
    return now;
  };
  while (refused.empty() && (rc = sqlite3_step(q)) == SQLITE_ROW) {
    if (when == TTableRules::Insert) {
      std::vector<TValueBound> now = fresh();
      for (size_t c = 0; c < given.size() && int(c) < sqlite3_column_count(q); ++c)
        if (given[c] >= 0) {
          TValueBound v = BoundOfColumn(q, int(c), FUtf16);
          if (v.Bytes == 0 && v.Magnitude == 0 && sqlite3_stricmp(r.Stored[size_t(given[c])].c_str(), r.Key.c_str()) == 0)
            v = {24, 9.3e18, false};
          now[size_t(given[c])] = v;
        }
      TTableRules::TVerdict v = r.JudgeProgram(program, {}, parameters);
      FWriting += v.Allowed;
      if (v.Within) v = r.Judge(TTableRules::Read, now, now);
      // (Values are copied, and words read, only for a record the estimate
      // refuses.)
      if (!v.Within) refused = judge({}, now, newRecord(q), {}, givenValues());
    } else {
      const int first = int(given.size());
      const std::vector<TValueBound> old = RecordAt(q, first, n, FUtf16);
      std::vector<TValueBound> now = old;
      for (size_t c = 0; c < given.size(); ++c)
        if (given[c] >= 0) now[size_t(given[c])] = BoundOfColumn(q, int(c), FUtf16);
      const sqlite3_int64 rowid = sqlite3_column_int64(q, first + int(n));
      const TTableRules::TVerdict v = r.JudgeProgram(program, old, parameters);
      FWriting += v.Allowed;
      if (!v.Within || (when != TTableRules::Delete && !r.Judge(TTableRules::Read, now, now).Within))
        refused = judge(old, now, InWords(r.Table, rowid), TStoredValues::Of(q, first, r.Stored), givenValues());
    }
  }
  if (count > 0) sqlite3_transfer_bindings(q, st);
  sqlite3_finalize(q);
  return refused;
}
