// The constraint trial of the start check.
#include "ConstraintTrial.h"

#include <sqlite3.h>
#include <time.h>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace startcheck {

namespace {

String QuoteName(const String& name) {
  String out = "\"";
  for (char c : name) out += c == '"' ? String("\"\"") : String(1, c);
  return out + "\"";
}

bool SameName(const char* a, const String& b) { return a && sqlite3_stricmp(a, b.c_str()) == 0; }

// What the scratch connection lets a statement do: make the trial table
// (with the sequence table an auto id needs) and indexes of it, write,
// read and delete its records, and call the functions SQLite computes
// within the connection. Everything else is refused: another database
// attached (also by VACUUM INTO), a pragma, a view, a trigger, a query of
// other data, loading code.
struct TrialGuard {
  String Table;
  String Index;           // the index the statement being prepared is to make ("": the table)
  int Made = 0;           // how often it makes that table or index
  bool Refused = false;   // the statement asked for something else
  bool Reading = false;   // the trial's own query of the records is being prepared
  bool Dropping = false;  // the trial's own removal of an index it has tried is being prepared

  static int Authorize(void* self, int action, const char* a, const char* b, const char* db, const char*) {
    auto* g = static_cast<TrialGuard*>(self);
    const bool main = !db || std::strcmp(db, "main") == 0;
    bool allowed = false;
    switch (action) {
      case SQLITE_CREATE_TABLE:
        if (main && g->Index.empty() && SameName(a, g->Table)) ++g->Made;
        allowed = main && (SameName(a, g->Table) || SameName(a, "sqlite_sequence"));
        break;
      case SQLITE_CREATE_INDEX:   // (also one that keeps a key or UNIQUE of the table)
        if (main && !g->Index.empty() && SameName(a, g->Index) && SameName(b, g->Table)) ++g->Made;
        allowed = main && SameName(b, g->Table);
        break;
      case SQLITE_REINDEX:   // (a new index is filled from the table)
        allowed = main;
        break;
      case SQLITE_DROP_INDEX:
        allowed = g->Dropping && main && SameName(b, g->Table);
        break;
      case SQLITE_SELECT:
        allowed = g->Reading;
        break;
      case SQLITE_INSERT:
      case SQLITE_UPDATE:
      case SQLITE_READ:
      case SQLITE_DELETE:
        allowed = main && (SameName(a, g->Table) || SameName(a, "sqlite_master") || SameName(a, "sqlite_sequence"));
        break;
      case SQLITE_FUNCTION:
        // (Neither may run here: loading is off and the tokenizer's
        // pointer form is off, but a file has no use for them.)
        allowed = !SameName(b, "load_extension") && !SameName(b, "fts3_tokenizer");
        break;
      default: break;
    }
    if (!allowed) g->Refused = true;
    return allowed ? SQLITE_OK : SQLITE_DENY;
  }
};

// The processor time this thread has used, in nanoseconds: what a trial
// costs, whatever else the machine does meanwhile.
int64_t ThreadTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Whether SQLite's printf would write a character of `argv` (the format
// and its arguments, as the SQL function takes them) more than `limit`
// times: %c with a precision repeats its character that often, one at a
// time, and goes on after the text has become too long, so that
// printf('%.*c', 2000000000, 'x') takes many seconds within one call. The
// format is read as SQLite's printf reads it: flags, a width and a
// precision written out or taken from the next argument (*), length
// modifiers, the conversion. Every other conversion fails at once where
// its text would be too long.
bool RepeatsBeyond(int argc, sqlite3_value** argv, int64_t limit) {
  if (argc < 1) return false;
  const unsigned char* f = sqlite3_value_text(argv[0]);
  if (!f) return false;
  int next = 1;   // the next argument a conversion takes
  auto intArg = [&]() -> int64_t { return next < argc ? int(sqlite3_value_int64(argv[next++])) : 0; };
  for (; *f; ++f) {
    if (*f != '%') continue;
    ++f;
    while (*f && std::strchr("-+ #!0,", *f)) ++f;
    if (*f == '*') {
      intArg();
      ++f;
    } else {
      while (*f >= '0' && *f <= '9') ++f;
    }
    int64_t precision = -1;
    if (*f == '.') {
      ++f;
      if (*f == '*') {
        precision = intArg();
        if (precision < 0) precision = -precision;
        ++f;
      } else {
        uint32_t digits = 0;
        while (*f >= '0' && *f <= '9') digits = digits * 10 + uint32_t(*f++ - '0');
        precision = digits & 0x7fffffff;
      }
    }
    while (*f == 'l') ++f;
    if (!*f) break;
    if (*f == 'c' && precision > limit) return true;
    if (*f != '%' && *f != 'n') ++next;
  }
  return false;
}

// The bytes a function of SQLite reads of an argument: a blob's own, any
// other value's text (empty for Null).
struct TArgBytes {
  const unsigned char* P = nullptr;
  int64_t N = 0;
};
TArgBytes BytesOf(sqlite3_value* v) {
  const bool blob = sqlite3_value_type(v) == SQLITE_BLOB;
  const void* p = blob ? sqlite3_value_blob(v) : sqlite3_value_text(v);
  return {static_cast<const unsigned char*>(p), p ? int64_t(sqlite3_value_bytes(v)) : 0};
}

// The characters of a text as SQLite's functions count them: a byte that
// continues none (below 0xC0) begins one.
int64_t CharsOf(TArgBytes t) {
  int64_t n = 0;
  for (int64_t i = 0; i < t.N; ++i) n += (t.P[i] & 0xC0) != 0x80;
  return n;
}

int64_t Times(int64_t a, int64_t b) {
  return b != 0 && a > INT64_MAX / b ? INT64_MAX : a * b;
}

// What SQLite's search for `needle` in `hay` place by place costs (instr
// up to its first match, `first`; replace through the whole text, each
// match passed over), in nanoseconds of a slow machine: followed as SQLite
// makes it, the bytes compared counted, and given up once it costs more
// than `limit`. (In a text instr looks only where a character begins, as
// a needle that begins one matches.)
int64_t SearchCost(TArgBytes hay, TArgBytes needle, bool first, int64_t limit) {
  int64_t cost = 2 * hay.N;
  if (needle.N == 0 || hay.N < needle.N || cost > limit) return cost;
  const unsigned char* end = hay.P + (hay.N - needle.N) + 1;   // past the last place a match may begin
  int64_t compared = 0;
  for (const unsigned char* p = hay.P; p < end;) {
    p = static_cast<const unsigned char*>(std::memchr(p, needle.P[0], size_t(end - p)));
    if (!p) break;
    // The bytes that agree, a block at a time as memcmp compares them.
    int64_t same = 0;
    while (same < needle.N) {
      const int64_t block = std::min<int64_t>(64, needle.N - same);
      if (std::memcmp(p + same, needle.P + same, size_t(block)) != 0) {
        while (p[same] == needle.P[same]) ++same;
        break;
      }
      same += block;
    }
    compared += same + 1;
    if (cost + compared / 4 > limit) return cost + compared / 4;
    if (same < needle.N) {
      ++p;
    } else if (first) {
      break;
    } else {
      p += needle.N;
    }
  }
  return cost + compared / 4;
}

// What trim, ltrim (`sides` 1) or rtrim (2) with the character set `set`
// costs: each step from an end looks through the set's characters in turn.
// A step takes at least one byte found somewhere in the set.
int64_t TrimCost(TArgBytes in, TArgBytes set, int sides) {
  bool inSet[256] = {};
  int64_t chars = 0;
  for (int64_t i = 0; i < set.N && set.P[i]; ++i) {   // (SQLite reads the set up to a zero byte)
    chars += (set.P[i] & 0xC0) != 0x80;
    inSet[set.P[i]] = true;
  }
  int64_t steps = 0;
  if (sides & 1) {
    int64_t run = 0;
    while (run < in.N && inSet[in.P[run]]) ++run;
    steps += run + 1;
  }
  if (sides & 2) {
    int64_t run = 0;
    while (run < in.N && inSet[in.P[in.N - 1 - run]]) ++run;
    steps += run + 1;
  }
  return in.N + set.N + Times(3 * steps, chars);
}

// What LIKE or GLOB of `pattern` over `text` costs: without a wildcard for
// any number of characters the two are walked side by side; with one, the
// rest of the pattern may be tried from each place of the text.
int64_t MatchCost(TArgBytes pattern, TArgBytes text, char any) {
  const int64_t p = CharsOf(pattern), t = CharsOf(text);
  const bool wild = pattern.N > 0 && std::memchr(pattern.P, any, size_t(pattern.N));
  return text.N + 4 * (wild ? Times(p + 1, t + 1) : p + t + 1);
}

}  // namespace

struct TComputationBound::TOwnFunction {
  enum Kind { Printf, Search, Trim, Like, Glob };
  const char* Name;
  int Args;
  Kind K;
  int Sides = 0;   // of a trim
};

namespace {

const TComputationBound::TOwnFunction OwnFunctions[] = {
    {"printf", -1, TComputationBound::TOwnFunction::Printf},
    {"format", -1, TComputationBound::TOwnFunction::Printf},
    {"instr", 2, TComputationBound::TOwnFunction::Search},
    {"replace", 3, TComputationBound::TOwnFunction::Search},
    {"trim", 2, TComputationBound::TOwnFunction::Trim, 3},
    {"ltrim", 2, TComputationBound::TOwnFunction::Trim, 1},
    {"rtrim", 2, TComputationBound::TOwnFunction::Trim, 2},
    {"like", 2, TComputationBound::TOwnFunction::Like},
    {"like", 3, TComputationBound::TOwnFunction::Like},
    {"glob", 2, TComputationBound::TOwnFunction::Glob},
};

}  // namespace

TComputationBound::TComputationBound(const TTrialBudget& budget, int valueLength, int64_t memory)
    : FBudget(&budget), FValueLength(valueLength), FMemory(memory) {
  if (sqlite3_open(":memory:", &FOwnDb) == SQLITE_OK) {
    sqlite3_limit(FOwnDb, SQLITE_LIMIT_LENGTH, FValueLength);
    sqlite3_limit(FOwnDb, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000);
    // (Under the same time and memory as the connections it serves.)
    sqlite3_progress_handler(FOwnDb, 64, &Step, this);
  }
  for (const TOwnFunction& f : OwnFunctions) FCalls.push_back({this, &f});
}

TComputationBound::~TComputationBound() {
  for (auto& call : FOwnCalls) sqlite3_finalize(call.second);
  sqlite3_close(FOwnDb);
}

void TComputationBound::Apply(sqlite3* db) {
  FMemoryBase = sqlite3_memory_used();
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, FValueLength);
  sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000);
  sqlite3_progress_handler(db, 64, &Step, this);
  for (TCall& call : FCalls)
    sqlite3_create_function(db, call.Function->Name, call.Function->Args,
                            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, &call, &Call, nullptr, nullptr);
}

void TComputationBound::Lift(sqlite3* db) {
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  if (FOwnDb) sqlite3_progress_handler(FOwnDb, 0, nullptr, nullptr);
  FLifted = true;
}

int TComputationBound::Step(void* self) {
  auto* b = static_cast<TComputationBound*>(self);
  if (b->FBudget->Spent()) b->Stopped = TTrialOutcome::Reason::Time;
  else if (sqlite3_memory_used() > b->FMemoryBase + b->FMemory) b->Stopped = TTrialOutcome::Reason::Memory;
  return b->Stopped != TTrialOutcome::Reason::None;
}

// One of the functions above, called by a statement under the bound: its
// cost looked at first, then SQLite's own function called in the second
// connection with the same arguments. printf (and format, the same
// function) gives Null rather than an error when its text would be longer
// than the connection allows: a check would be computed with Null where
// the program's connection computes it with the whole text, so a printf
// that gives Null for a format fails as too long, as every other
// function's text does.
void TComputationBound::Call(sqlite3_context* c, int argc, sqlite3_value** argv) {
  const TCall* call = static_cast<const TCall*>(sqlite3_user_data(c));
  TComputationBound* self = call->Bound;
  const TOwnFunction& f = *call->Function;
  // The work a call may take: the time left of the budget (printf's is
  // the length's, and the progress handler watches the time after it).
  int64_t cost = 0, left = 0;   // in nanoseconds
  if (!self->FLifted && f.K != TOwnFunction::Printf) left = self->FBudget->Remaining();
  if (!self->FLifted) switch (f.K) {
    case TOwnFunction::Printf:
      if (RepeatsBeyond(argc, argv, self->FValueLength)) {
        sqlite3_result_error_toobig(c);
        return;
      }
      break;
    case TOwnFunction::Search: {
      // instr ends at its first match, but in a text it looks only where a
      // character begins: a needle that begins with none is looked for on.
      const TArgBytes needle = BytesOf(argv[1]);
      const bool blobs = sqlite3_value_type(argv[0]) == SQLITE_BLOB && sqlite3_value_type(argv[1]) == SQLITE_BLOB;
      const bool stops = f.Args == 2 && (blobs || needle.N == 0 || (needle.P[0] & 0xC0) != 0x80);
      cost = SearchCost(BytesOf(argv[0]), needle, stops, left);
      break;
    }
    case TOwnFunction::Trim: cost = TrimCost(BytesOf(argv[0]), BytesOf(argv[1]), f.Sides); break;
    case TOwnFunction::Like:
    case TOwnFunction::Glob: {
      // (A pattern beyond the limit is refused by the function at once.)
      const TArgBytes pattern = BytesOf(argv[0]);
      if (pattern.N <= 1000) cost = MatchCost(pattern, BytesOf(argv[1]), f.K == TOwnFunction::Like ? '%' : '*');
      break;
    }
  }
  if (cost > left) {
    self->Stopped = TTrialOutcome::Reason::Time;
    sqlite3_result_error(c, "the start check's time is spent", -1);
    return;
  }
  sqlite3_stmt* st = self->OwnCall(f.Name, argc);
  if (!st) {
    sqlite3_result_error_nomem(c);
    return;
  }
  for (int i = 0; i < argc; ++i) sqlite3_bind_value(st, i + 1, argv[i]);
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) {
    const int code = sqlite3_extended_errcode(self->FOwnDb);
    if (self->Stopped != TTrialOutcome::Reason::None || (code & 0xFF) == SQLITE_TOOBIG) sqlite3_result_error_toobig(c);
    else if ((code & 0xFF) == SQLITE_NOMEM) sqlite3_result_error_nomem(c);
    else sqlite3_result_error(c, sqlite3_errmsg(self->FOwnDb), -1);
  } else if (f.K == TOwnFunction::Printf && sqlite3_column_type(st, 0) == SQLITE_NULL && argc > 0 &&
             sqlite3_value_type(argv[0]) != SQLITE_NULL) {
    sqlite3_result_error_toobig(c);   // (a format gives a text, if an empty one)
  } else {
    sqlite3_result_value(c, sqlite3_column_value(st, 0));
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
}

// "SELECT name(?1, ..., ?n)", made once for each function and number of
// arguments.
sqlite3_stmt* TComputationBound::OwnCall(const char* name, int argc) {
  if (!FOwnDb || argc < 0) return nullptr;
  const String key = String(name) + "/" + std::to_string(argc);
  for (auto& call : FOwnCalls)
    if (call.first == key) return call.second;
  String sql = "SELECT " + String(name) + "(";
  for (int i = 1; i <= argc; ++i) sql += (i > 1 ? ", ?" : "?") + std::to_string(i);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(FOwnDb, (sql + ")").c_str(), -1, &st, nullptr) != SQLITE_OK) return nullptr;
  FOwnCalls.emplace_back(key, st);
  return st;
}

namespace {

// Runs a stored CREATE statement of the table or of an index of it in the
// scratch database as SQLite takes it when it opens the file: its first
// statement only. Text after it, or a statement that does anything but
// make the one table or index, is foreign: none of it runs.
enum class Definition { Made, Foreign, Failed };
Definition MakeDefinition(sqlite3* db, TrialGuard& guard, const String& sql) {
  guard.Made = 0;
  guard.Refused = false;
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, &tail);
  bool more = false;   // text after the statement (SQLite stores none)
  for (const char* p = tail; p && p < sql.c_str() + sql.size(); ++p)
    more = more || !(*p == ';' || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r');
  if (guard.Refused || more || (rc == SQLITE_OK && (!st || guard.Made != 1))) {
    sqlite3_finalize(st);
    return Definition::Foreign;
  }
  if (rc != SQLITE_OK) return Definition::Failed;
  rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (guard.Refused) return Definition::Foreign;
  return rc == SQLITE_DONE ? Definition::Made : Definition::Failed;
}

}  // namespace

TTrialBudget::TTrialBudget(int64_t nanoseconds) : Deadline(ThreadTime() + nanoseconds) {}

bool TTrialBudget::Spent() const { return ThreadTime() > Deadline; }

int64_t TTrialBudget::Remaining() const { return Deadline - ThreadTime(); }

String UnknownFunctionIn(const String& message) {
  for (const char* lead : {"no such function: ", "unknown function: ", "wrong number of arguments to function "})
    if (message.compare(0, std::strlen(lead), lead) == 0) {
      String name = message.substr(std::strlen(lead));
      if (name.size() >= 2 && name.compare(name.size() - 2, 2, "()") == 0) name.resize(name.size() - 2);
      return name;
    }
  return String();
}

TTrialOutcome TryConstraints(const TableColumns& want, const TableColumns& have, const TTrialBudget& budget) {
  TTrialOutcome outcome;
  TrialGuard guard{have.Name};
  // (Declared before db: the handlers' state outlives the connection.)
  TComputationBound bound(budget);
  sqlite3* db = nullptr;
  struct Closer {
    sqlite3*& Db;
    ~Closer() { sqlite3_close(Db); }
  } closer{db};
  // Why a statement failed: the watch's reason, a function the
  // connection does not have, or a value too long.
  auto unverified = [&](int rc = SQLITE_OK, const String& message = String()) {
    outcome.Verified = false;
    if (bound.Stopped != TTrialOutcome::Reason::None) {
      outcome.Why = bound.Stopped;
    } else if ((rc & 0xFF) == SQLITE_TOOBIG || (rc & 0xFF) == SQLITE_NOMEM) {
      outcome.Why = TTrialOutcome::Reason::Memory;
    } else {
      outcome.Function = UnknownFunctionIn(message);
      outcome.Why = outcome.Function.empty() ? TTrialOutcome::Reason::Error : TTrialOutcome::Reason::Function;
    }
    return outcome;
  };
  if (budget.Spent()) {
    bound.Stopped = TTrialOutcome::Reason::Time;
    return unverified();
  }
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return unverified();
  sqlite3_extended_result_codes(db, 1);
  // Nothing outside the scratch database: no other database attached, no
  // schema written by hand.
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_set_authorizer(db, &TrialGuard::Authorize, &guard);
  // The rules are computed by SQLite's own functions only, as any database
  // tool computes them: the program's functions for its Jet SQL are not
  // there, and neither is anything an application registers.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // A check can be made to compute anything: one that builds texts beyond
  // what any record holds, runs long or takes much memory is not waited
  // for. (The definition itself may be long: it is only stored.)
  bound.Apply(db);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1000000);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000100);
  // A collating sequence unknown to the program is named on its own; the
  // scratch table takes any in its place.
  sqlite3_collation_needed(db, nullptr, [](void*, sqlite3* d, int, const char* name) {
    sqlite3_create_collation(d, name, SQLITE_UTF8, nullptr, [](void*, int a, const void* pa, int b, const void* pb) {
      int c = std::memcmp(pa, pb, size_t(std::min(a, b)));
      return c ? c : a - b;
    });
  });
  switch (MakeDefinition(db, guard, have.Sql)) {
    case Definition::Made: break;
    case Definition::Foreign: outcome.Foreign = true; return unverified();
    case Definition::Failed: return unverified(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  }
  auto findColumn = [&](const TableColumns& t, const String& name) -> const ColumnInfo* {
    for (const ColumnInfo& c : t.Columns)
      if (sqlite3_stricmp(c.Name.c_str(), name.c_str()) == 0) return &c;
    return nullptr;
  };
  auto valuesOf = [&](const ColumnInfo& c) {
    std::vector<String> v;
    const ColumnFamily family = FamilyOf(c.Declared);
    switch (family) {
      case ColumnFamily::Text:
        if (!AlwaysFilled(want.Name, c.Name)) v.push_back("''");
        v.insert(v.end(), {"'A'", "'产品'"});
        break;
      case ColumnFamily::Integer: v = {"1", "0"}; break;
      case ColumnFamily::Number: v = {"1", "0", "0.5"}; break;
      case ColumnFamily::Date: v = {"'2024-01-02 00:00:00'"}; break;
      case ColumnFamily::Flag: v = {"0", "1"}; break;
      case ColumnFamily::Binary: v = {"X'FFD8FF'"}; break;
      default: break;
    }
    if (MayStoreNull(want.Name, c.Name, family)) v.push_back("NULL");
    return v;
  };
  // The columns of a record the program always gives a value: its own key
  // (unless the database numbers it) and the columns it always fills.
  const bool numbered = [&] {
    for (const ColumnInfo& c : want.Columns)
      if (c.KeyPosition > 0) return sqlite3_stricmp(c.Declared.c_str(), "INTEGER") == 0;
    return true;
  }();
  std::vector<const ColumnInfo*> filled, varied;
  for (const ColumnInfo& w : want.Columns) {
    const ColumnInfo* h = findColumn(have, w.Name);
    if (!h || h->Generated) continue;
    if (w.KeyPosition > 0) {
      if (!numbered) filled.push_back(&w);
    } else {
      if (AlwaysFilled(want.Name, w.Name)) filled.push_back(&w);
      varied.push_back(&w);
    }
  }
  std::vector<String> found, emptyGenerated;
  int row = 0;
  int failure = SQLITE_OK;   // the first record whose check could not be computed
  String failureMessage;
  sqlite3_stmt* read = nullptr;    // SELECT * of the table
  sqlite3_stmt* clear = nullptr;   // DELETE of its records
  auto tryRecord = [&](const ColumnInfo* column, const String& value) {
    if (budget.Spent()) {
      bound.Stopped = TTrialOutcome::Reason::Time;
      failure = SQLITE_INTERRUPT;
      return;
    }
    ++row;
    String names, values;
    auto add = [&](const ColumnInfo& c, const String& v) {
      names += (names.empty() ? "" : ", ") + QuoteName(c.Name);
      values += (values.empty() ? "" : ", ") + v;
    };
    for (const ColumnInfo* c : filled) {
      if (c == column) continue;
      if (c->KeyPosition > 0)   // a key of its own for each record
        add(*c, FamilyOf(c->Declared) == ColumnFamily::Text ? "'K" + std::to_string(row) + "'" : std::to_string(row));
      else
        add(*c, valuesOf(*c).front());
    }
    if (column) add(*column, value);
    String sql = "INSERT INTO " + QuoteName(have.Name) +
                 (names.empty() ? String(" DEFAULT VALUES") : " (" + names + ") VALUES (" + values + ")");
    // The record written, and read back as the program reads it (a
    // generated column that is not stored is computed then).
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
      }
      rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
      sqlite3_reset(read);
    }
    if (rc != SQLITE_OK) {
      const int code = sqlite3_extended_errcode(db);
      const String message = sqlite3_errmsg(db);
      const size_t at = message.find(": ");
      const String name = at == String::npos ? message : message.substr(at + 2);
      if (code == SQLITE_CONSTRAINT_CHECK) {
        if (std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
      } else if (code == SQLITE_CONSTRAINT_NOTNULL) {
        // "Table.column": a generated column that computes Null (the
        // others' NOT NULL are compared on their own).
        const ColumnInfo* c = findColumn(have, name.substr(std::min(name.size(), name.find('.') + 1)));
        if (c && c->Generated && std::find(emptyGenerated.begin(), emptyGenerated.end(), c->Name) == emptyGenerated.end())
          emptyGenerated.push_back(c->Name);
      } else if ((code & 0xFF) != SQLITE_CONSTRAINT) {
        // (Other constraints are compared on their own.) A check that
        // fails to compute fails the program's records too.
        failure = code;
        failureMessage = sqlite3_errmsg(db);
      }
    }
    sqlite3_step(clear);
    sqlite3_reset(clear);
  };
  auto tryRecords = [&] {
    // The query that reads each record back and the one that clears the
    // table, made once for the records (the table's definitions stay
    // while they are written).
    guard.Reading = true;
    int rc = sqlite3_prepare_v2(db, ("SELECT * FROM " + QuoteName(have.Name)).c_str(), -1, &read, nullptr);
    guard.Reading = false;
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db, ("DELETE FROM " + QuoteName(have.Name)).c_str(), -1, &clear, nullptr);
    if (rc != SQLITE_OK) {
      failure = sqlite3_extended_errcode(db);
      failureMessage = sqlite3_errmsg(db);
      sqlite3_finalize(read);
      read = nullptr;
      return false;
    }
    tryRecord(nullptr, String());
    for (const ColumnInfo* c : varied)
      for (const String& v : valuesOf(*c))
        if (failure == SQLITE_OK) tryRecord(c, v);
    // (Made again for the next index.)
    sqlite3_finalize(read);
    sqlite3_finalize(clear);
    read = clear = nullptr;
    return failure == SQLITE_OK;
  };
  // The values of the records are short; the definitions may be long.
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, TComputationBound::ValueLength);
  if (!tryRecords()) return unverified(failure, failureMessage);
  // Each index over an expression or part of the rows in turn, so that
  // one that cannot be made or computed is named.
  for (const IndexDef& index : have.Indexes) {
    if (!index.Computed) continue;
    outcome.Object = "索引 " + index.Name;
    guard.Index = index.Name;
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000100);
    switch (MakeDefinition(db, guard, index.Sql)) {
      case Definition::Made: break;
      case Definition::Foreign: outcome.Foreign = true; return unverified();
      case Definition::Failed: return unverified(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
    }
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, TComputationBound::ValueLength);
    if (!tryRecords()) return unverified(failure, failureMessage);
    // The next index is tried on the table alone: each index computes its
    // own values, and the records' cost stays that of one index, however
    // many the table has.
    guard.Dropping = true;
    const int dropped = sqlite3_exec(db, ("DROP INDEX " + QuoteName(index.Name)).c_str(), nullptr, nullptr, nullptr);
    guard.Dropping = false;
    if (dropped != SQLITE_OK) return unverified(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  }
  outcome.Object.clear();
  for (const String& f : found) outcome.Failing += (outcome.Failing.empty() ? "" : "，") + f;
  outcome.EmptyGenerated = emptyGenerated;
  return outcome;
}

}  // namespace startcheck
