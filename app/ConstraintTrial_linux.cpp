// The constraint trial of the start check.
#include "ConstraintTrial.h"

#include <sqlite3.h>
#include "JetSQL.h"
#include <algorithm>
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
// (with the sequence table an auto id needs), write, read and delete its
// records, and call the functions SQLite computes within the connection.
// Everything else is refused: another database attached (also by VACUUM
// INTO), a pragma, a view, a trigger, a query of other data, loading code.
struct TrialGuard {
  String Table;
  int Made = 0;           // the trial table made by the statement being prepared
  bool Refused = false;   // the statement asked for something else

  static int Authorize(void* self, int action, const char* a, const char* b, const char* db, const char*) {
    auto* g = static_cast<TrialGuard*>(self);
    const bool main = !db || std::strcmp(db, "main") == 0;
    bool allowed = false;
    switch (action) {
      case SQLITE_CREATE_TABLE:
        if (main && SameName(a, g->Table)) ++g->Made;
        allowed = main && (SameName(a, g->Table) || SameName(a, "sqlite_sequence"));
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

// Runs the table's stored CREATE statement in the scratch database as
// SQLite takes it when it opens the file: its first statement only. Text
// after it, or a statement that does anything but make the table, is
// foreign: none of it runs.
enum class Definition { Made, Foreign, Failed };
Definition MakeTable(sqlite3* db, TrialGuard& guard, const String& sql) {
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

TTrialOutcome TryConstraints(const TableColumns& want, const TableColumns& have) {
  TTrialOutcome outcome;
  TrialGuard guard{have.Name};
  sqlite3* db = nullptr;
  int steps = 0;   // (declared before db: the handler's count outlives it)
  struct Closer {
    sqlite3*& Db;
    ~Closer() { sqlite3_close(Db); }
  } closer{db};
  auto unverified = [&] {
    outcome.Verified = false;
    return outcome;
  };
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return unverified();
  sqlite3_extended_result_codes(db, 1);
  // Nothing outside the scratch database: no other database attached, no
  // schema written by hand.
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_set_authorizer(db, &TrialGuard::Authorize, &guard);
  RegisterJetFunctions(db);
  // A check can be made to compute anything: one that builds texts beyond
  // what any record holds, or runs long, is not waited for.
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
  sqlite3_progress_handler(db, 1000, [](void* steps) { return ++*static_cast<int*>(steps) > 10000 ? 1 : 0; }, &steps);
  // A collating sequence unknown to the program is named on its own; the
  // scratch table takes any in its place.
  sqlite3_collation_needed(db, nullptr, [](void*, sqlite3* d, int, const char* name) {
    sqlite3_create_collation(d, name, SQLITE_UTF8, nullptr, [](void*, int a, const void* pa, int b, const void* pb) {
      int c = std::memcmp(pa, pb, size_t(std::min(a, b)));
      return c ? c : a - b;
    });
  });
  switch (MakeTable(db, guard, have.Sql)) {
    case Definition::Made: break;
    case Definition::Foreign: outcome.Foreign = true; return unverified();
    case Definition::Failed: return unverified();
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
  std::vector<String> found;
  int row = 0;
  bool verified = true;
  auto tryRecord = [&](const ColumnInfo* column, const String& value) {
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
    steps = 0;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      const int code = sqlite3_extended_errcode(db);
      if (code == SQLITE_CONSTRAINT_CHECK) {
        String message = sqlite3_errmsg(db);
        size_t at = message.find(": ");
        String name = at == String::npos ? message : message.substr(at + 2);
        if (std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
      } else if ((code & 0xFF) != SQLITE_CONSTRAINT) {
        // (Other constraints are compared on their own.) A check that
        // fails to compute fails the program's records too.
        verified = false;
      }
    }
    sqlite3_exec(db, ("DELETE FROM " + QuoteName(have.Name)).c_str(), nullptr, nullptr, nullptr);
  };
  tryRecord(nullptr, String());
  for (const ColumnInfo* c : varied)
    for (const String& v : valuesOf(*c))
      if (verified) tryRecord(c, v);
  if (!verified) return unverified();
  for (const String& f : found) outcome.Failing += (outcome.Failing.empty() ? "" : "，") + f;
  return outcome;
}

}  // namespace startcheck
