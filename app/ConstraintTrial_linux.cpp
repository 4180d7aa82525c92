// The constraint trial of the start check.
#include "ConstraintTrial.h"
#include "StartCheckAdvice.h"

#include <sqlite3.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace startcheck {

String TrialFileShown;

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

}  // namespace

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
    if (bound.Stopped != TBoundStop::None) {
      outcome.Why = bound.Stopped == TBoundStop::Memory ? TTrialOutcome::Reason::Memory : TTrialOutcome::Reason::Time;
    } else if ((rc & 0xFF) == SQLITE_TOOBIG || (rc & 0xFF) == SQLITE_NOMEM) {
      outcome.Why = TTrialOutcome::Reason::Memory;
    } else {
      outcome.Function = UnknownFunctionIn(message);
      outcome.Why = outcome.Function.empty() ? TTrialOutcome::Reason::Error : TTrialOutcome::Reason::Function;
    }
    return outcome;
  };
  if (budget.Spent()) {
    bound.Stopped = TBoundStop::Time;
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
  // there, and neither is anything an application registers. The schema is
  // trusted, as the program's own connection trusts it (SQLite's default),
  // so that every built-in function a file's rule may call runs here as it
  // runs there: with the schema distrusted this SQLite refuses in a rule
  // every function not marked harmless, its JSON functions among them
  // (json_valid, json_extract, json_array), and the trial would call sound
  // rules unverifiable. Trusting it lets nothing else in: the connection
  // has no function of an application's, the guard above allows the two
  // built-ins that reach outside the database (load_extension,
  // fts3_tokenizer) nowhere, and it makes no view, trigger or virtual
  // table, the other things a distrusted schema keeps from running.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 1, nullptr);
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
  // The longest value the records' rules may compute: a record's values are
  // short, but a rule may hold a long text of its own (a pattern, a list),
  // which SQLite takes as a value too. What the rules compute for a record
  // is bounded while SQLite computes it: the budget at its progress
  // handler, SQLite's heap at its limit, and one long operation by the
  // watch (SqliteBound.h).
  size_t definitions = have.Sql.size();
  for (const IndexDef& index : have.Indexes) definitions = std::max(definitions, index.Sql.size());
  const int longest = int(std::min<size_t>(std::max<size_t>(TComputationBound::ValueLength, definitions + 1), 1000100));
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
  // (What the watch says if one record's computation runs past it: the
  // start's refusal, before the login.)
  const String computing = "数据库文件 " + TrialFileShown + " 不能使用：数据表 " + have.Name +
                           " 有本程序无法验证的约束或公式（检查约束 CHECK、公式字段、默认值或索引）：计算它们所需的时间太长（超过 " +
                           std::to_string(StartWatchCeiling / 1000000000) +
                           " 秒）。数据库文件保持上次保存时的样子。\n\n" + ConstraintAdvice;
  std::vector<String> found, emptyGenerated;
  int row = 0;
  int failure = SQLITE_OK;   // the first record whose check could not be computed
  String failureMessage;
  sqlite3_stmt* read = nullptr;    // the program's read of the table
  sqlite3_stmt* clear = nullptr;   // DELETE of its records
  // The writes of the records, one for each set of columns written (their
  // values bound): SQLite compiles what the table computes once a set.
  std::vector<std::pair<String, sqlite3_stmt*>> writes;
  auto forgetWrites = [&] {
    for (auto& w : writes) sqlite3_finalize(w.second);
    writes.clear();
  };
  struct WritesFinalizer {
    std::function<void()> Done;
    ~WritesFinalizer() { Done(); }
  } writesFinalizer{forgetWrites};
  // A value as valuesOf writes it (NULL, a number, 'text', X'hex') bound.
  auto bindValue = [](sqlite3_stmt* st, int at, const String& v) {
    if (v == "NULL") {
      sqlite3_bind_null(st, at);
    } else if (v.size() >= 2 && v[0] == '\'') {
      sqlite3_bind_text(st, at, v.c_str() + 1, int(v.size() - 2), SQLITE_TRANSIENT);
    } else if (v.size() >= 3 && v[0] == 'X' && v[1] == '\'') {
      std::string bytes;
      for (size_t k = 2; k + 2 < v.size(); k += 2) bytes += char(std::stoi(v.substr(k, 2), nullptr, 16));
      sqlite3_bind_blob(st, at, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    } else if (v.find('.') != String::npos) {
      sqlite3_bind_double(st, at, std::stod(v));
    } else {
      sqlite3_bind_int64(st, at, std::stoll(v));
    }
  };
  auto tryRecord = [&](const ColumnInfo* column, const String& value) {
    if (budget.Spent()) {
      bound.Stopped = TBoundStop::Time;
      failure = SQLITE_INTERRUPT;
      return;
    }
    ++row;
    String names, marks;
    std::vector<String> values;
    auto add = [&](const ColumnInfo& c, const String& v) {
      names += (names.empty() ? "" : ", ") + QuoteName(c.Name);
      marks += (marks.empty() ? "?" : ", ?");
      values.push_back(v);
    };
    for (const ColumnInfo* c : filled) {
      if (c == column) continue;
      if (c->KeyPosition > 0)   // a key of its own for each record
        add(*c, FamilyOf(c->Declared) == ColumnFamily::Text ? "'K" + std::to_string(row) + "'" : std::to_string(row));
      else
        add(*c, valuesOf(*c).front());
    }
    if (column) add(*column, value);
    sqlite3_stmt* write = nullptr;
    for (const auto& w : writes)
      if (w.first == names) write = w.second;
    int rc = SQLITE_OK;
    if (!write) {
      const String sql = "INSERT INTO " + QuoteName(have.Name) +
                         (names.empty() ? String(" DEFAULT VALUES") : " (" + names + ") VALUES (" + marks + ")");
      rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &write, nullptr);
      if (rc == SQLITE_OK) writes.push_back({names, write});
    }
    for (size_t k = 0; rc == SQLITE_OK && k < values.size(); ++k) bindValue(write, int(k) + 1, values[k]);
    // The record written, and read back as the program reads it.
    // (One operation that runs long is ended by the watch: the start says
    // then which table's rules cannot be computed.)
    TWatchedStep watched(nullptr, nullptr, &computing, StartWatchCeiling);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(write);
      sqlite3_reset(write);
      rc = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db);
    }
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
  // What the program reads of the table: its columns, but for those a
  // database tool added that the table computes whenever a record is read
  // (the program's "*" leaves them out; a write computes them all the same).
  String readColumns;
  for (const ColumnInfo& c : have.Columns)
    if (!c.Virtual || (findColumn(want, c.Name) && findColumn(want, c.Name)->Virtual))
      readColumns += (readColumns.empty() ? "" : ", ") + QuoteName(c.Name);
  if (readColumns.empty()) readColumns = "*";
  auto tryRecords = [&] {
    // The query that reads each record back and the one that clears the
    // table, made once for the records (the table's definitions stay
    // while they are written).
    guard.Reading = true;
    int rc = sqlite3_prepare_v2(db, ("SELECT " + readColumns + " FROM " + QuoteName(have.Name)).c_str(), -1, &read,
                                nullptr);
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
    forgetWrites();
    return failure == SQLITE_OK;
  };
  // The values of the records are short; the definitions may be long.
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, longest);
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
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, longest);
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
