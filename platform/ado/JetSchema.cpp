// What the file's schema says about each column (TJetSchema, JetSchema.h):
// the tables' and views' columns read from the file, the kind of each by
// its declared type (a view's column by its expression, which the
// translator reads: ViewColumns, JetSQL.cpp), the indexes that compare by
// the collation "jet", and the translations kept while the schema stays the
// same. The translation itself is JetSQL.cpp's; the comparison of texts
// JetText.cpp's; the SQL functions JetFunctions.cpp's.
#include "JetSchema.h"
#include "SqliteStack.h"
#include <sqlite3.h>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include "ADODB.h"
#include "ADOSqlite.h"
#include "JetInternal.h"
#include "SqliteBound.h"
#include "SysUtils.h"

TJetSchema::~TJetSchema() { Release(); }

void TJetSchema::Release() {
  sqlite3_finalize(FVersionStatement);
  FVersionStatement = nullptr;
  FDb = nullptr;
}

namespace {
// What the file's header says of changes: its change counter, which every
// transaction that writes the file moves on (in a rollback-journal file).
// Read through SQLite's own handle of the file, without a lock: one read,
// where asking the schema's version locks and unlocks the file. False when
// the header cannot tell (a write-ahead-log file keeps its changes in the
// log; an empty file).
bool ChangeCounter(sqlite3* db, uint32_t& counter) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
    return false;
  unsigned char h[10];   // bytes 18 to 27: the format's versions, then the counter
  if (file->pMethods->xRead(file, h, sizeof h, 18) != SQLITE_OK) return false;
  if (h[0] == 2 || h[1] == 2) return false;
  counter = uint32_t(h[6]) << 24 | uint32_t(h[7]) << 16 | uint32_t(h[8]) << 8 | h[9];
  return true;
}

// The connection's own count of the changes it saw to the file (its own
// writes, and others' it met at the start of a read).
unsigned DataVersion(sqlite3* db) {
  unsigned v = 0;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &v);
  return v;
}
}  // namespace

namespace {
// The program's tables (upper-case names) with their columns (upper-case
// names), and how often they were told anew.
struct TProgramSchema {
  std::map<String, std::set<String>> Tables;
  unsigned Version = 1;
};
TProgramSchema& ProgramSchema() {
  static TProgramSchema schema;
  return schema;
}
}  // namespace

bool SetProgramSchema(const String& createStatements) {
  std::map<String, std::set<String>> tables;
  sqlite3* db = nullptr;
  bool read = sqlite3_open(":memory:", &db) == SQLITE_OK &&
              sqlite3_exec(db, createStatements.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  TSqlStatement st;
  read = read && SqlitePrepare(db,
                                    "SELECT m.name, x.name FROM sqlite_master m, pragma_table_xinfo(m.name) x "
                                    "WHERE m.type = 'table'",
                                    -1, &st.S, nullptr) == SQLITE_OK;
  while (read && sqlite3_step(st.S) == SQLITE_ROW)
    tables[UpperCase(reinterpret_cast<const char*>(sqlite3_column_text(st.S, 0)))].insert(
        UpperCase(reinterpret_cast<const char*>(sqlite3_column_text(st.S, 1))));
  sqlite3_finalize(st.S);
  st.S = nullptr;
  sqlite3_close(db);
  if (!read) return false;
  TProgramSchema& program = ProgramSchema();
  if (tables != program.Tables) {
    program.Tables = std::move(tables);
    ++program.Version;   // (the schemas read so far read it again)
  }
  return true;
}

// The kind a declared type gives a column, and whether it holds whole
// numbers (Long, Integer, Yes/No).
TJetKind KindOfDecl(const String& decl, bool& whole) {
  Integer size = 0;
  whole = false;
  switch (TypeFromDecl(decl, false, size)) {
    case ftAutoInc: case ftLargeint: case ftSmallint: case ftInteger: case ftBoolean:
      whole = true;
      return TJetKind::Number;
    case ftFloat: return TJetKind::Number;
    case ftBCD: return TJetKind::Currency;
    case ftDateTime: return TJetKind::Date;
    case ftWideString: case ftWideMemo: return TJetKind::Text;
    default: return TJetKind::Unknown;
  }
}

String TJetSchema::Collation(const String& table, const String& column) const {
  const char* collation = nullptr;
  if (!FDb || sqlite3_table_column_metadata(FDb, nullptr, table.c_str(), column.c_str(), nullptr, &collation, nullptr,
                                            nullptr, nullptr) != SQLITE_OK || !collation)
    return String();
  return collation;
}

void TJetSchema::Refresh(sqlite3* db) {
  if (db != FDb) {
    Release();
    FDb = db;
    FVersion = -1;
  }
  if (FProgramVersion != ProgramSchema().Version) {
    FProgramVersion = ProgramSchema().Version;
    FVersion = -1;
  }
  // Nothing written to the file since the last look (by this connection or
  // another program): the schema is the same. The common case costs a read
  // of the file's header.
  uint32_t counter = 0;
  bool counted = ChangeCounter(db, counter);
  if (FVersion >= 0 && counted && FCounted && counter == FCounter && DataVersion(db) == FDataVersion) return;
  // Preparing the question costs more than asking it: it is prepared once.
  if (!FVersionStatement) SqlitePrepare(db, "PRAGMA schema_version", -1, &FVersionStatement, nullptr);
  int version = -1;
  if (FVersionStatement) {
    if (BoundStep(FVersionStatement) == SQLITE_ROW) version = sqlite3_column_int(FVersionStatement, 0);
    sqlite3_reset(FVersionStatement);
  }
  // (As the file stands now: asking may have met another program's change.)
  FCounted = ChangeCounter(db, FCounter);
  FDataVersion = DataVersion(db);
  if (version == FVersion && version >= 0) return;
  FKinds.clear();
  FWhole.clear();
  FTables.clear();
  FStars.clear();
  FEvery.clear();
  FViews.clear();
  FJetIndexed.clear();
  FJetIndexedExpressions = false;
  FTranslations.clear();
  FTranslationBytes = 0;
  FReadDecisions.clear();
  FReadDecisionBytes = 0;
  FVersion = version;
  TSqlStatement encoding;
  FKeysSort = SqlitePrepare(db, "PRAGMA encoding", -1, &encoding.S, nullptr) == SQLITE_OK &&
              BoundStep(encoding.S) == SQLITE_ROW && sqlite3_column_text(encoding.S, 0) &&
              sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(encoding.S, 0)), "UTF-8") == 0;
  // The tables and views, then each table's columns on its own: a virtual
  // table SQLite cannot compute (one of a module no connection has) says so
  // at its own turn and is passed over, and the others are read. A view's
  // columns are read when a statement first names it (Columns): SQLite
  // reads them by expanding every view below it, so that reading each view
  // of a chain of thousands, each over the one before, costs the square of
  // their number. The reading is one operation under one allowance.
  TStatementBound::TOperation reading(db);
  struct Object {
    String Name, ViewSql;   // (a view's text)
  };
  std::vector<Object> objects;
  {
    TSqlStatement names;
    if (SqlitePrepare(db,
                           "SELECT name, CASE type WHEN 'view' THEN sql END FROM sqlite_master "
                           "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite!_%' ESCAPE '!'",
                           -1, &names.S, nullptr) != SQLITE_OK) {
      FJetIndexedExpressions = true;   // (every column Unknown: the values decide)
      return;
    }
    while (BoundStep(names.S) == SQLITE_ROW)
      if (const unsigned char* name = sqlite3_column_text(names.S, 0)) {
        const unsigned char* view = sqlite3_column_text(names.S, 1);
        objects.push_back({reinterpret_cast<const char*>(name), view ? reinterpret_cast<const char*>(view) : ""});
      }
  }
  // (A column's `hidden`: 0 an ordinary one, 1 one a virtual table hides,
  // 2 one computed whenever it is read, 3 one computed when written.
  // Columns() has the ordinary ones.)
  TSqlStatement st;
  if (SqlitePrepare(db, "SELECT name, type, hidden FROM pragma_table_xinfo(?1)", -1, &st.S, nullptr) != SQLITE_OK) {
    FJetIndexedExpressions = true;
    return;
  }
  const TProgramSchema& program = ProgramSchema();
  for (const Object& object : objects) {
    const String& table = object.Name;
    if (!object.ViewSql.empty()) {
      FViews[UpperCase(table)] = object.ViewSql;
      continue;
    }
    if (reading.Stopped()) break;
    sqlite3_bind_text(st.S, 1, table.data(), int(table.size()), SQLITE_STATIC);
    std::vector<TColumn> columns, star, every;
    bool unread = false;   // a column "*" leaves out
    const auto own = object.ViewSql.empty() ? program.Tables.find(UpperCase(table)) : program.Tables.end();
    int rc;
    while ((rc = BoundStep(st.S)) == SQLITE_ROW) {
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st.S, 0));
      const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(st.S, 1));
      const int hidden = sqlite3_column_int(st.S, 2);
      if (!name || hidden == 1) continue;
      TColumn c{name, TJetKind::Unknown, false};
      c.Kind = KindOfDecl(decl ? decl : "", c.Whole);
      if (own != program.Tables.end()) {
        if (hidden == 2 && !own->second.count(UpperCase(c.Name))) unread = true;
        else star.push_back(c);
      }
      // (SQLite's "*" reads a table's computed columns too, not those a
      // virtual table hides.)
      if (hidden == 2 || hidden == 3) {
        TColumn g = c;
        g.Computed = hidden == 2;
        every.push_back(std::move(g));
        continue;
      }
      if (hidden != 0) continue;
      every.push_back(c);
      columns.push_back(std::move(c));
    }
    sqlite3_reset(st.S);
    if (rc != SQLITE_DONE) continue;
    if (every.size() != columns.size()) FEvery[UpperCase(table)] = std::move(every);
    FTables[UpperCase(table)] = std::move(columns);
    if (unread) FStars[UpperCase(table)] = std::move(star);
  }
  for (const auto& [table, columns] : FTables)
    for (const TColumn& c : columns) {
      auto [it, added] = FKinds.emplace(UpperCase(c.Name), c.Kind);
      if (!added && it->second != c.Kind) it->second = TJetKind::Unknown;
      auto [w, first] = FWhole.emplace(UpperCase(c.Name), c.Whole);
      if (!first && !c.Whole) w->second = false;
    }
  TSqlStatement indexed;
  if (SqlitePrepare(db,
                         "SELECT x.name FROM sqlite_master m, pragma_index_list(m.name) l, pragma_index_xinfo(l.name) x "
                         "WHERE m.type = 'table' AND x.key AND x.coll = 'jet' COLLATE NOCASE",
                         -1, &indexed.S, nullptr) != SQLITE_OK) {
    FJetIndexedExpressions = true;   // not known: the collation wherever it was
    return;
  }
  int rc;
  while ((rc = BoundStep(indexed.S)) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(indexed.S, 0));
    if (name) FJetIndexed.insert(UpperCase(name));
    else FJetIndexedExpressions = true;
  }
  if (rc != SQLITE_DONE) FJetIndexedExpressions = true;   // not all known: the collation wherever it was
  if (reading.Stopped()) {
    FVersion = -1;   // (read again for the next statement)
    throw EADOError("无法读取数据库文件的结构（数据表的名字、字段和索引）：所需的时间太长，已经停止。"
                    "请用数据库工具检查这个文件。",
                    String());
  }
}

bool TJetSchema::JetIndexed(const String& column) const { return FJetIndexed.count(UpperCase(column)) != 0; }

TJetKind TJetSchema::Kind(const String& column) const {
  auto it = FKinds.find(UpperCase(column));
  return it == FKinds.end() ? TJetKind::Unknown : it->second;
}

bool TJetSchema::Whole(const String& column) const {
  auto it = FWhole.find(UpperCase(column));
  return it != FWhole.end() && it->second;
}

const std::vector<TJetSchema::TColumn>* TJetSchema::Columns(const String& table) const {
  const String upper = UpperCase(table);
  auto it = FTables.find(upper);
  if (it != FTables.end()) return &it->second;
  auto view = FViews.find(upper);
  if (view == FViews.end()) return nullptr;
  // A view named for the first time: its columns are read now, once.
  const String sql = std::move(view->second);
  FViews.erase(view);
  std::vector<TColumn> columns;
  if (!ReadView(table, sql, columns)) return nullptr;
  return &(FTables[upper] = std::move(columns));
}

bool TJetSchema::ReadView(const String& name, const String& sql, std::vector<TColumn>& columns) const {
  if (!FDb) return false;
  TSqlStatement st;
  if (SqlitePrepare(FDb, "SELECT name, type FROM pragma_table_xinfo(?1) WHERE hidden = 0", -1, &st.S, nullptr) !=
      SQLITE_OK)
    return false;
  sqlite3_bind_text(st.S, 1, name.data(), int(name.size()), SQLITE_STATIC);
  // (A view SQLite cannot compute, one a database tool made over a table
  // since dropped or with a function no connection has, has no columns.)
  int rc;
  bool computed = false;
  while ((rc = BoundStep(st.S)) == SQLITE_ROW) {
    const char* column = reinterpret_cast<const char*>(sqlite3_column_text(st.S, 0));
    const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(st.S, 1));
    if (!column) continue;
    TColumn c{column, TJetKind::Unknown, false};
    c.Kind = KindOfDecl(decl ? decl : "", c.Whole);
    // (A view's column without a declared type is an expression: SQLite
    // gives a column the type of the table's column it reads, through
    // every view and subquery between.)
    c.Computed = !(decl && *decl);
    computed = computed || c.Kind == TJetKind::Unknown;
    columns.push_back(std::move(c));
  }
  if (rc != SQLITE_DONE) return false;
  // A column whose declared type says no kind (one the view computes has
  // none, or one SQLite makes of its affinity) has the kind of its
  // expression, which the translator tells from the view's text (reading
  // the views that text names in turn, so many deep: views nest only so
  // deep, and a chain of thousands is read by SQLite, not told here).
  if (!computed || FViewsTelling >= 16) return true;
  ++FViewsTelling;
  std::vector<TColumn> told;
  const bool known = ViewColumns(sql, *this, told) && told.size() == columns.size();
  --FViewsTelling;
  if (!known) return true;
  for (size_t i = 0; i < columns.size(); ++i) {
    TColumn& c = columns[i];
    if (c.Kind != TJetKind::Unknown) continue;
    c.Kind = told[i].Kind;
    c.Whole = told[i].Kind == TJetKind::Number && told[i].Whole;
  }
  return true;
}

const std::vector<TJetSchema::TColumn>* TJetSchema::EveryColumn(const String& table) const {
  auto it = FEvery.find(UpperCase(table));
  return it == FEvery.end() ? Columns(table) : &it->second;
}

const std::vector<TJetSchema::TColumn>* TJetSchema::StarColumns(const String& table) const {
  auto it = FStars.find(UpperCase(table));
  return it == FStars.end() ? nullptr : &it->second;
}

const String* TJetSchema::Translation(const String& key) const {
  auto it = FTranslations.find(key);
  return it == FTranslations.end() ? nullptr : &it->second;
}

const TJetSchema::TReadDecision* TJetSchema::ReadDecision(const String& statement) const {
  auto it = FReadDecisions.find(statement);
  return it == FReadDecisions.end() ? nullptr : &it->second;
}

void TJetSchema::RememberReadDecision(const String& statement, TReadDecision decision) {
  // (Kept within bounds as the translations are.)
  const size_t kLongest = 16 * 1024, kStore = 2 * 1024 * 1024;
  const size_t size = statement.size() + decision.Listed.size();
  if (size > kLongest) return;
  if (FReadDecisionBytes + size > kStore) {
    FReadDecisions.clear();
    FReadDecisionBytes = 0;
  }
  if (FReadDecisions.emplace(statement, std::move(decision)).second) FReadDecisionBytes += size;
}

void TJetSchema::Remember(const String& key, const String& sql) {
  // The program sends a few dozen short texts again and again. Texts made
  // anew each time (a filter typed) or very long ones must not make the
  // kept translations grow without end: a long text is translated each
  // time, and the whole store is dropped when it reaches its size.
  const size_t kLongest = 16 * 1024, kStore = 2 * 1024 * 1024;
  size_t size = key.size() + sql.size();
  if (size > kLongest) return;
  if (FTranslationBytes + size > kStore) {
    FTranslations.clear();
    FTranslationBytes = 0;
  }
  if (FTranslations.emplace(key, sql).second) FTranslationBytes += size;
}
