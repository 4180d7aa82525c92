// The start check's reading and comparison of data.mdb's schema.
#include "StartCheckSchema.h"

#include <sqlite3.h>
#include "ADOSqlite.h"
#include "SqliteStack.h"
#include "ConstraintTrial.h"
#include "RecordWords.h"
#include "JetSQL.h"
#include "StartCheckAdvice.h"
#include "UnwritingFile.h"
#include "Utf8.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <map>

namespace startcheck {

ColumnFamily FamilyOf(const String& declared) {
  Integer size = 0;
  switch (TypeFromDecl(declared, false, size)) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftAutoInc: return ColumnFamily::Integer;
    case ftFloat:
    case ftBCD: return ColumnFamily::Number;
    case ftWideString:
    case ftWideMemo: return ColumnFamily::Text;
    case ftDateTime: return ColumnFamily::Date;
    case ftBoolean: return ColumnFamily::Flag;
    case ftBlob: return ColumnFamily::Binary;
    default: return ColumnFamily::Unknown;
  }
}

namespace {

const char* FamilyName(ColumnFamily f) {
  switch (f) {
    case ColumnFamily::Integer: return "整数";
    case ColumnFamily::Number: return "数字";
    case ColumnFamily::Text: return "文本";
    case ColumnFamily::Date: return "日期";
    case ColumnFamily::Flag: return "是/否";
    case ColumnFamily::Binary: return "二进制数据";
    default: return "未知类型";
  }
}

// Whether a column declared `declared` has no type of its own to SQLite
// (BLOB affinity): declared with none, or as BLOB, and with no word that
// gives it another.
bool BlobAffinity(const String& declared) {
  String d = declared;
  for (char& c : d) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (const char* other : {"INT", "CHAR", "CLOB", "TEXT"})
    if (d.find(other) != String::npos) return false;
  return d.empty() || d.find("BLOB") != String::npos;
}

// Whether SQLite turns a text stored in a column declared `declared` into a
// number where it reads as one (INTEGER, REAL or NUMERIC affinity): every
// type but those with no type of their own and the texts'.
bool NumericAffinity(const String& declared) {
  String d = declared;
  for (char& c : d) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (d.find("INT") != String::npos) return true;
  for (const char* text : {"CHAR", "CLOB", "TEXT"})
    if (d.find(text) != String::npos) return false;
  return !BlobAffinity(declared);
}

// The collating sequences every SQLite connection has: those the
// program's own tables may compare by (the program's comparison of texts,
// "jet", is its connection's only, not another reader's).
bool KnownCollation(const String& name) {
  for (const char* known : {"BINARY", "NOCASE", "RTRIM"})
    if (sqlite3_stricmp(name.c_str(), known) == 0) return true;
  return false;
}

// A token of a stored CREATE statement, read as SQLite reads it: a bare
// word (a keyword or a name), a quoted name ("x", [x], `x`), a string, a
// number, or one other character. Comments and spaces are no tokens.
struct SqlToken {
  enum Kind { Word, Name, Text, Number, Symbol };
  Kind K;
  String Value;        // without its quotes
  size_t Begin, End;   // where it stands in the statement
};

std::vector<SqlToken> Tokens(const String& sql) {
  std::vector<SqlToken> out;
  size_t i = 0;
  const size_t n = sql.size();
  auto wordChar = [&](size_t at) {
    unsigned char c = static_cast<unsigned char>(sql[at]);
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
  };
  while (i < n) {
    const size_t begin = i;
    const char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      i = sql.find('\n', i);
      if (i == String::npos) i = n;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      i = sql.find("*/", i + 2);
      i = i == String::npos ? n : i + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      String value;
      for (++i; i < n; ++i) {
        if (sql[i] != close) {
          value += sql[i];
        } else if (close != ']' && i + 1 < n && sql[i + 1] == close) {   // a doubled quote
          value += close;
          ++i;
        } else {
          break;
        }
      }
      i = std::min(i + 1, n);
      out.push_back({c == '\'' ? SqlToken::Text : SqlToken::Name, value, begin, i});
    } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
      while (i < n && (wordChar(i) || sql[i] == '.' ||
                       ((sql[i] == '+' || sql[i] == '-') && (sql[i - 1] == 'e' || sql[i - 1] == 'E'))))
        ++i;
      out.push_back({SqlToken::Number, sql.substr(begin, i - begin), begin, i});
    } else if (wordChar(i)) {
      while (i < n && wordChar(i)) ++i;
      out.push_back({SqlToken::Word, sql.substr(begin, i - begin), begin, i});
    } else {
      ++i;
      out.push_back({SqlToken::Symbol, String(1, c), begin, i});
    }
  }
  return out;
}

bool IsWord(const SqlToken& t, const char* word) {
  return t.K == SqlToken::Word && sqlite3_stricmp(t.Value.c_str(), word) == 0;
}
bool IsSymbol(const SqlToken& t, char c) { return t.K == SqlToken::Symbol && t.Value[0] == c; }

// A run of tokens [Begin, End) of a statement.
struct TokenSpan {
  const std::vector<SqlToken>* All;
  size_t Begin, End;
  size_t Size() const { return End - Begin; }
  const SqlToken& operator[](size_t i) const { return (*All)[Begin + i]; }
  const SqlToken& Last() const { return (*All)[End - 1]; }
};

// The items of the bracketed list that opens at `open`, split at its own
// commas; empty when the brackets do not close.
std::vector<TokenSpan> ListAt(const std::vector<SqlToken>& t, size_t open) {
  std::vector<TokenSpan> items;
  int depth = 0;
  size_t start = open + 1;
  for (size_t i = open; i < t.size(); ++i) {
    if (IsSymbol(t[i], '(')) {
      ++depth;
    } else if (IsSymbol(t[i], ')') && --depth == 0) {
      items.push_back({&t, start, i});
      return items;
    } else if (depth == 1 && IsSymbol(t[i], ',')) {
      items.push_back({&t, start, i});
      start = i + 1;
    }
  }
  return {};
}

// Whether a column's default as SQLite gives it (without the brackets
// around an expression) is a value as it stands: none, Null, a number, a
// text, binary data, true or false, or the time of the write.
bool IsLiteral(const std::vector<SqlToken>& t) {
  if (t.empty()) return true;
  if (t.size() == 1) {
    if (t[0].K == SqlToken::Text || t[0].K == SqlToken::Number) return true;
    for (const char* w : {"NULL", "TRUE", "FALSE", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP"})
      if (IsWord(t[0], w)) return true;
    return false;
  }
  return t.size() == 2 && ((t[1].K == SqlToken::Number && (IsSymbol(t[0], '-') || IsSymbol(t[0], '+'))) ||
                           (t[1].K == SqlToken::Text && (IsWord(t[0], "X"))));
}

// The first bracketed list after the word `after` (the columns and
// constraints of CREATE TABLE after TABLE, the indexed values of CREATE
// INDEX after ON).
std::vector<TokenSpan> ListAfter(const std::vector<SqlToken>& t, const char* after) {
  size_t i = 0;
  while (i < t.size() && !IsWord(t[i], after)) ++i;
  while (i < t.size() && !IsSymbol(t[i], '(')) ++i;
  return i < t.size() ? ListAt(t, i) : std::vector<TokenSpan>();
}

// The expression that computes the generated column `column` in the
// statement `tokens` of CREATE TABLE: what stands in the brackets after AS
// in the column's definition; empty when there is none.
TokenSpan GeneratedExpression(const std::vector<SqlToken>& tokens, const String& column) {
  for (const TokenSpan& item : ListAfter(tokens, "TABLE")) {
    if (item.Size() == 0 || (item[0].K != SqlToken::Word && item[0].K != SqlToken::Name) ||
        sqlite3_stricmp(item[0].Value.c_str(), column.c_str()) != 0)
      continue;
    int depth = 0;
    for (size_t i = 1; i + 1 < item.Size(); ++i) {
      if (IsSymbol(item[i], '(')) ++depth;
      else if (IsSymbol(item[i], ')')) --depth;
      else if (depth == 0 && IsWord(item[i], "AS") && IsSymbol(item[i + 1], '(')) {
        std::vector<TokenSpan> inner = ListAt(tokens, item.Begin + i + 1);
        if (inner.size() == 1) return inner[0];
      }
    }
  }
  return {&tokens, 0, 0};
}

}  // namespace

// Reads every table and view of `db` with its columns, in schema order.
// Answers SQLite's result code. An object whose columns cannot be read (a
// virtual table of a module this program does not have) is listed without
// columns; so is every view: nothing of the check reads a view's columns,
// and SQLite reads them by expanding every view below it (each view of a
// chain of thousands, each over the one before, costs as much as all
// below it). The schema is read in one pass: a few statements, each over
// every table at once, so that the work grows with the schema and not
// with its square (a file may hold thousands of tables and indexes).
// Virtual tables are read one by one, since one that cannot be read must
// not stop the reading of the others.
int ReadTables(sqlite3* db, std::vector<TableColumns>& out, TSchemaReadWork* work) {
  auto serious = [](int code) {
    int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR ||
           primary == SQLITE_NOMEM || primary == SQLITE_READONLY;
  };
  sqlite3_stmt* st = nullptr;
  auto text = [&](int c) {
    const unsigned char* t = sqlite3_column_text(st, c);
    return t ? String(reinterpret_cast<const char*>(t)) : String();
  };
  // The rows of one statement (`object` bound to its parameter, when
  // given); answers its result code.
  auto eachRow = [&](const char* sql, const String* object, auto&& row) {
    st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return sqlite3_extended_errcode(db);
    if (object) sqlite3_bind_text(st, 1, object->c_str(), int(object->size()), SQLITE_TRANSIENT);
    int code;
    while ((code = sqlite3_step(st)) == SQLITE_ROW) row();
    if (work) {
      ++work->Statements;
      work->Steps += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 0);
    }
    sqlite3_finalize(st);
    st = nullptr;
    return code;
  };
  // Names of the schema compare without regard to ASCII case, as SQLite
  // compares them.
  auto folded = [](const String& name) {
    String f = name;
    for (char& c : f)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return f;
  };
  std::map<String, size_t> tableAt;    // place in `out` of each table, by folded name
  std::map<String, String> indexSql;   // each index's stored statement, by folded name
  int rc = eachRow("SELECT type, name, sql, sql LIKE 'CREATE VIRTUAL%' FROM sqlite_master "
                   "WHERE type IN ('table', 'view', 'index') ORDER BY rowid",
                   nullptr, [&] {
                     const String type = text(0), name = text(1);
                     if (type == "index") {
                       if (sqlite3_column_type(st, 2) != SQLITE_NULL) indexSql[folded(name)] = text(2);
                       return;
                     }
                     if (sqlite3_strnicmp(name.c_str(), "sqlite", 6) == 0) return;
                     const char* kind = type == "view" ? "view" : sqlite3_column_int(st, 3) ? "virtual" : "table";
                     tableAt[folded(name)] = out.size();
                     out.push_back({name, kind, text(2)});
                   });
  if (rc != SQLITE_DONE) return rc;
  auto tableNamed = [&](const String& name) -> TableColumns* {
    auto it = tableAt.find(folded(name));
    return it == tableAt.end() ? nullptr : &out[it->second];
  };
  // A column as pragma table_xinfo gives it, from column `first` on:
  // name, type, hidden (2 and 3 mark generated columns, virtual and
  // stored), notnull, a default other than Null, pk, the default.
  auto readColumn = [&](TableColumns& t, int first) {
    ColumnInfo c{text(first), text(first + 1), sqlite3_column_int(st, first + 2) >= 2,
                 sqlite3_column_int(st, first + 3) != 0, sqlite3_column_int(st, first + 4) != 0,
                 sqlite3_column_int(st, first + 5), "BINARY", !IsLiteral(Tokens(text(first + 6)))};
    c.Virtual = sqlite3_column_int(st, first + 2) == 2;
    const char* collation = nullptr;
    if (t.Kind == "table" &&
        sqlite3_table_column_metadata(db, "main", t.Name.c_str(), c.Name.c_str(), nullptr, &collation, nullptr,
                                      nullptr, nullptr) == SQLITE_OK &&
        collation)
      c.Collation = collation;
    t.Columns.push_back(c);
  };
  const char* const columns = "p.name, p.type, p.hidden, p.\"notnull\", "
                              "ifnull(upper(trim(p.dflt_value)), 'NULL') <> 'NULL', p.pk, p.dflt_value";
  // The tables' columns, all in one statement.
  const String ordinary = "m.type = 'table' AND m.name NOT LIKE 'sqlite%' AND m.sql NOT LIKE 'CREATE VIRTUAL%'";
  rc = eachRow(("SELECT m.name, " + String(columns) + " FROM sqlite_master m, pragma_table_xinfo(m.name) p WHERE " +
                ordinary + " ORDER BY m.rowid, p.cid").c_str(),
               nullptr, [&] {
                 if (TableColumns* t = tableNamed(text(0))) readColumn(*t, 1);
               });
  if (rc != SQLITE_DONE) return rc;
  // Virtual tables, one by one.
  for (TableColumns& t : out) {
    if (t.Kind != "virtual") continue;
    rc = eachRow(("SELECT " + String(columns) + " FROM pragma_table_xinfo(?) p ORDER BY p.cid").c_str(), &t.Name,
                 [&] { readColumn(t, 0); });
    if (serious(rc)) return rc;
  }
  // Every index of every table with its columns, in one statement.
  // key: 1 for the indexed columns (the others are the row's address);
  // cid -2: an expression.
  struct Listed {
    UniqueKey Key;
    bool Unique = false;     // unique outside the primary key
    bool Computed = false;   // over an expression, or over part of the rows (WHERE)
  };
  std::vector<std::pair<TableColumns*, Listed>> indexes;
  rc = eachRow(("SELECT m.name, l.name, l.\"unique\" AND l.origin <> 'pk', l.origin = 'pk', l.partial, "
                "x.name, x.coll, x.key, x.cid "
                "FROM sqlite_master m, pragma_index_list(m.name) l, pragma_index_xinfo(l.name) x WHERE " +
                ordinary + " ORDER BY m.rowid, l.seq, x.seqno")
                   .c_str(),
               nullptr, [&] {
                 TableColumns* t = tableNamed(text(0));
                 if (!t) return;
                 const String name = text(1);
                 if (indexes.empty() || indexes.back().first != t ||
                     sqlite3_stricmp(indexes.back().second.Key.Name.c_str(), name.c_str()) != 0) {
                   Listed index;
                   index.Key.Name = name;
                   index.Unique = sqlite3_column_int(st, 2) != 0;
                   index.Computed = sqlite3_column_int(st, 4) != 0;
                   t->KeyIndex = t->KeyIndex || sqlite3_column_int(st, 3) != 0;
                   indexes.push_back({t, index});
                 }
                 if (!sqlite3_column_int(st, 7)) return;
                 Listed& index = indexes.back().second;
                 t->IndexCollations.push_back(text(6));
                 index.Key.Columns.push_back(text(5));
                 index.Key.Collations.push_back(text(6));
                 index.Computed = index.Computed || sqlite3_column_int(st, 8) == -2;
               });
  if (rc != SQLITE_DONE) return rc;
  for (auto& [t, index] : indexes) {
    auto sql = indexSql.find(folded(index.Key.Name));
    if (sql != indexSql.end()) {
      index.Key.Sql = sql->second;
      t->Indexes.push_back({index.Key.Name, index.Key.Sql, index.Computed});
    }
    if (index.Unique) t->Uniques.push_back(index.Key);
  }
  // A table without row numbers, or STRICT, says so after its columns, as
  // SQLite reads it. (Not asked of pragma table_list: it counts the
  // columns of every view, each view's reading expanding those below it.)
  for (TableColumns& t : out) {
    if (t.Kind != "table") continue;
    const std::vector<SqlToken> tokens = Tokens(t.Sql);
    size_t i = 0;
    while (i < tokens.size() && !IsSymbol(tokens[i], '(')) ++i;
    const std::vector<TokenSpan> list = i < tokens.size() ? ListAt(tokens, i) : std::vector<TokenSpan>();
    for (size_t k = list.empty() ? tokens.size() : list.back().End + 1; k < tokens.size(); ++k) {
      t.WithoutRowid = t.WithoutRowid || (IsWord(tokens[k], "WITHOUT") && k + 1 < tokens.size() && IsWord(tokens[k + 1], "ROWID"));
      t.Strict = t.Strict || IsWord(tokens[k], "STRICT");
    }
  }
  return SQLITE_OK;
}

namespace {

// The program's tables with their columns, in schema order, read from the
// schema itself.
const std::vector<TableColumns>& ProgramTables() {
  static const std::vector<TableColumns> tables = [] {
    std::vector<TableColumns> out;
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK && sqlite3_exec(db, ProgramSchemaSql, nullptr, nullptr, nullptr) == SQLITE_OK)
      ReadTables(db, out);
    sqlite3_close(db);
    return out;
  }();
  return tables;
}

// Whether the program keeps a column unique before every save, so that a
// unique index of the file over it, comparing by `collation`, never refuses
// what the program writes; `trimmed`: the index takes the column's text
// with its spaces at either end taken off (its letters made one case keep
// every column here as unique as it is). Product and customer numbers and
// the names of the lookup lists are compared trimmed and without regard to
// case (upper(trim(...)), so an index over any of these foldings is as
// unique); user names without regard to case or width but with their
// spaces, as the database's own comparison takes them, whatever the column
// declares.
bool KeptUnique(const String& table, const String& column, const String& collation, bool trimmed) {
  auto same = [](const String& a, const char* b) { return sqlite3_stricmp(a.c_str(), b) == 0; };
  static const char* const trimmedNoCase[][2] = {{"Products", "P_NO"},       {"Customers", "C_NO"},
                                                 {"B_Units", "UnitName"},    {"B_Colors", "ColorName"},
                                                 {"CostItems", "COS_Item"},  {"B_PictureType", "TypeName"}};
  for (const auto& k : trimmedNoCase)
    if (same(table, k[0]) && same(column, k[1]))
      return same(collation, "BINARY") || same(collation, "NOCASE") || same(collation, "RTRIM");
  if (same(table, "Users") && same(column, "U_Name"))
    return !trimmed && (same(collation, "BINARY") || same(collation, "NOCASE"));
  return false;
}

// What a value that an index or a generated column computes is, as far as
// clashes go: a column of the table as it stands or passed through SQLite's
// functions that only take spaces off either end (trim, ltrim, rtrim) or
// make its letters one case (upper, lower), or Null in every row.
struct FoldedValue {
  const ColumnInfo* Column = nullptr;
  bool Trimmed = false;
  bool AlwaysNull = false;
};

// Reads `e` (tokens of the table's statement or of an index's) as such a
// value; false when it is anything else. A generated column is read as the
// expression that computes it, from the table's statement `table`.
bool ReadFolded(const TableColumns& have, const std::vector<SqlToken>& table, TokenSpan e, FoldedValue& v,
                int depth = 0) {
  // (What the program keeps unique is a few tokens long: a longer
  // expression is none of it, and is not unwrapped bracket by bracket.)
  if (e.Size() > 64) return false;
  for (;;) {
    if (e.Size() >= 1 && (IsWord(e.Last(), "ASC") || IsWord(e.Last(), "DESC"))) {
      --e.End;
    } else if (e.Size() >= 3 && IsWord((*e.All)[e.End - 2], "COLLATE")) {
      e.End -= 2;
    } else if (e.Size() >= 2 && IsSymbol(e[0], '(') && IsSymbol(e.Last(), ')') &&
               ListAt(*e.All, e.Begin).size() == 1 && ListAt(*e.All, e.Begin)[0].End == e.End - 1) {
      e = {e.All, e.Begin + 1, e.End - 1};
    } else if (e.Size() >= 3 && e[0].K == SqlToken::Word && IsSymbol(e[1], '(') && IsSymbol(e.Last(), ')')) {
      std::vector<TokenSpan> args = ListAt(*e.All, e.Begin + 1);
      if (args.size() != 1 || args[0].End != e.End - 1) return false;
      const bool trims = IsWord(e[0], "trim") || IsWord(e[0], "ltrim") || IsWord(e[0], "rtrim");
      const bool folds = IsWord(e[0], "upper") || IsWord(e[0], "lower");
      if (!trims && !folds) return false;
      v.Trimmed = v.Trimmed || trims;
      e = args[0];
    } else {
      break;
    }
  }
  if (e.Size() != 1) return false;
  if (IsWord(e[0], "NULL")) {
    v.AlwaysNull = true;
    return true;
  }
  if (e[0].K != SqlToken::Word && e[0].K != SqlToken::Name) return false;
  for (const ColumnInfo& c : have.Columns) {
    if (sqlite3_stricmp(c.Name.c_str(), e[0].Value.c_str()) != 0) continue;
    if (!c.Generated) {
      v.Column = &c;
      return true;
    }
    TokenSpan computed = GeneratedExpression(table, c.Name);
    return depth < 8 && computed.Size() > 0 && ReadFolded(have, table, computed, v, depth + 1);
  }
  return false;
}

// The primary keys and UNIQUE constraints of a table's statement `table`
// that settle a clash by replacing or ignoring (ON CONFLICT REPLACE or
// IGNORE): a write of the program that meets one deletes the record it
// clashes with, or is dropped, and the program takes it for saved. Each is
// described by its column (or columns) and what it does; `rowNumber`, a
// key the database numbers itself (the program never writes it), is left
// out.
std::vector<String> SilentConflicts(const std::vector<SqlToken>& table, const String& rowNumber) {
  std::vector<String> out;
  for (const TokenSpan& item : ListAfter(table, "TABLE")) {
    if (item.Size() == 0) continue;
    // A column's definition starts with its name; a table's constraint
    // with CONSTRAINT, PRIMARY, UNIQUE, CHECK or FOREIGN.
    const bool tableConstraint = IsWord(item[0], "CONSTRAINT") || IsWord(item[0], "PRIMARY") ||
                                 IsWord(item[0], "UNIQUE") || IsWord(item[0], "CHECK") || IsWord(item[0], "FOREIGN");
    const String column = tableConstraint ? String() : item[0].Value;
    enum { Other, Key, Unique } constraint = Other;
    String columns = column;   // what the constraint met keeps unique
    for (size_t i = tableConstraint ? 0 : 1; i < item.Size(); ++i) {
      if (IsSymbol(item[i], '(')) {
        // (A table constraint's columns; a CHECK's or a default's expression.)
        std::vector<TokenSpan> inner = ListAt(*item.All, item.Begin + i);
        if (inner.empty()) break;
        const size_t close = inner.back().End;
        if (tableConstraint && constraint != Other) {
          columns = String();
          for (size_t k = item.Begin + i + 1; k < close; ++k) {
            const SqlToken& t = (*item.All)[k];
            columns += IsSymbol(t, ',') ? String(",") : (columns.empty() ? "" : " ") + t.Value;
          }
        }
        i = close - item.Begin;
      } else if (IsWord(item[i], "PRIMARY")) {
        constraint = Key;
      } else if (IsWord(item[i], "UNIQUE")) {
        constraint = Unique;
      } else if (IsWord(item[i], "NOT") || IsWord(item[i], "CHECK") || IsWord(item[i], "DEFAULT") ||
                 IsWord(item[i], "COLLATE") || IsWord(item[i], "REFERENCES") || IsWord(item[i], "GENERATED") ||
                 IsWord(item[i], "AS")) {
        constraint = Other;
      } else if (i + 2 < item.Size() && IsWord(item[i], "ON") && IsWord(item[i + 1], "CONFLICT")) {
        const SqlToken& resolution = item[i + 2];
        const bool replaces = IsWord(resolution, "REPLACE"), ignores = IsWord(resolution, "IGNORE");
        if (constraint != Other && (replaces || ignores) &&
            !(constraint == Key && !column.empty() && sqlite3_stricmp(column.c_str(), rowNumber.c_str()) == 0))
          out.push_back(String(constraint == Key ? "主键" : "唯一约束") + "（" + columns + "）遇到重复时" +
                        (replaces ? "删除已有的记录（ON CONFLICT REPLACE）" : "不保存新的记录也不报错（ON CONFLICT IGNORE）"));
        i += 2;
      }
    }
  }
  return out;
}

// Why the trial of a table's rules could not be made, in the user's words.
String UnverifiedWhy(const TTrialOutcome& trial) {
  switch (trial.Why) {
    case TTrialOutcome::Reason::Time: return "检查所需的时间超过了 1 秒";
    case TTrialOutcome::Reason::Memory: return "计算所需的内存太多";
    case TTrialOutcome::Reason::Function: return "用到了本程序没有的函数 " + trial.Function;
    default: return "对本程序写入的数据无法计算";
  }
}

// What a table of the file enforces that the program's table does not, and
// that refuses or breaks what the program writes: rows without row numbers
// (the program addresses rows by them), a primary key other than the
// program's (an auto id that is no row number gets no value), a NOT NULL on
// a column the program may leave empty, a further column that must be
// filled but has no default, a CHECK constraint that a record the program
// writes fails, a unique index over columns the program may repeat, a
// collating sequence unknown to the program (every sort or index on it
// fails). What the program keeps anyway passes: a unique index on a number
// it keeps unique, NOT NULL on a name it always fills, a known collating
// sequence, a key over a further column that the database numbers itself.
// Appends the faults to `faults`, and a stored definition that does more
// than make the table (the trial runs none of it) to `foreign`.
void CompareConstraints(const TableColumns& want, const TableColumns& have, const TTrialBudget& budget, String& faults,
                        String& foreign) {
  auto same = [](const String& a, const String& b) { return sqlite3_stricmp(a.c_str(), b.c_str()) == 0; };
  auto join = [](String& list, const String& item) { list += (list.empty() ? "" : "，") + item; };
  auto keyOf = [](const TableColumns& t) {
    std::vector<const ColumnInfo*> key;
    for (const ColumnInfo& c : t.Columns)
      if (c.KeyPosition > 0) key.push_back(&c);
    std::sort(key.begin(), key.end(), [](auto* a, auto* b) { return a->KeyPosition < b->KeyPosition; });
    String names;
    for (auto* c : key) names += (names.empty() ? "" : ", ") + c->Name;
    return std::make_pair(key, names);
  };
  auto findColumn = [&](const TableColumns& t, const String& name) -> const ColumnInfo* {
    for (const ColumnInfo& c : t.Columns)
      if (same(c.Name, name)) return &c;
    return nullptr;
  };
  String found;
  auto [wantKey, wantNames] = keyOf(want);
  auto [haveKey, haveNames] = keyOf(have);
  // A key that is the row number: the database numbers new rows itself.
  const bool haveNumbered =
      haveKey.size() == 1 && same(haveKey[0]->Declared, "INTEGER") && !have.KeyIndex && !have.WithoutRowid;
  const bool wantNumbered = wantKey.size() == 1 && same(wantKey[0]->Declared, "INTEGER");
  std::vector<UniqueKey> uniques = have.Uniques;
  if (have.WithoutRowid) {
    join(found, "没有行号（WITHOUT ROWID），而本程序按行号写入和读回记录");
  } else if (wantKey.empty()) {
    // The program keys these rows by their row number. A key of the file's
    // over a further column that is the row number is filled by the
    // database; any other key is a rule of uniqueness like those below.
    if (!haveKey.empty() && !(haveNumbered && !findColumn(want, haveKey[0]->Name))) {
      UniqueKey key;
      for (auto* c : haveKey) {
        key.Columns.push_back(c->Name);
        key.Collations.push_back(c->Collation);
      }
      uniques.push_back(key);
    }
  } else if (!same(wantNames, haveNames)) {
    join(found, "主键应为 " + wantNames + "，文件中" + (haveNames.empty() ? String("没有主键") : "是 " + haveNames));
  } else if (wantNumbered && !haveNumbered) {
    join(found, "主键 " + wantNames + " 应为自动编号（INTEGER PRIMARY KEY），文件中的主键不会自动编号");
  }
  for (const ColumnInfo& h : have.Columns) {
    if (h.Generated) continue;
    const bool rowNumber = haveNumbered && h.KeyPosition > 0;
    if (const ColumnInfo* w = findColumn(want, h.Name)) {
      // (The program's key holds a value in every row anyway.)
      if (h.NotNull && !w->NotNull && w->KeyPosition == 0 && !AlwaysFilled(want.Name, h.Name) &&
          (!h.HasDefault || MayStoreNull(want.Name, h.Name, FamilyOf(w->Declared))))
        join(found, "字段 " + h.Name + " 不允许为空，而本程序可能让它为空");
    } else if (h.NotNull && !h.HasDefault && !rowNumber) {
      join(found, "多出的字段 " + h.Name + " 不允许为空又没有默认值，本程序添加记录时无法填写它");
    }
    if (!KnownCollation(h.Collation)) join(found, "字段 " + h.Name + " 的排序规则 " + h.Collation + " 本程序没有");
  }
  // What the table computes when a record is written: CHECK constraints,
  // generated columns, defaults that are expressions, indexes over
  // expressions or part of the rows. A table that computes none of these
  // takes what the program writes as its columns' kinds and the rules
  // above say.
  const std::vector<SqlToken> tableTokens = Tokens(have.Sql);
  for (const String& conflict : SilentConflicts(tableTokens, haveNumbered ? haveKey[0]->Name : String()))
    join(found, conflict + "，本程序会以为记录已经保存");
  bool computes = std::any_of(tableTokens.begin(), tableTokens.end(), [](const SqlToken& t) { return IsWord(t, "CHECK"); });
  for (const ColumnInfo& c : have.Columns) computes = computes || c.Generated || c.ComputedDefault;
  for (const IndexDef& i : have.Indexes) computes = computes || i.Computed;
  TTrialOutcome trial = computes ? TryConstraints(want, have, budget) : TTrialOutcome();
  if (trial.Foreign) {
    foreign += (foreign.empty() ? "" : "；") +
               ((trial.Object.empty() ? "数据表 " + have.Name : "数据表 " + have.Name + " 的" + trial.Object) +
                " 保存的定义在建立它的语句之外还带有别的语句或操作（数据库工具不会这样保存），本程序没有执行它们");
  } else if (!trial.Verified) {
    join(found, (trial.Object.empty() ? String("有本程序无法验证的约束或公式（检查约束 CHECK、公式字段或默认值）")
                                      : trial.Object + " 无法验证") +
                    "：" + UnverifiedWhy(trial) + "，它们可能拒绝本程序写入的数据");
  } else {
    if (!trial.Failing.empty()) join(found, "检查约束（CHECK）" + Shown(trial.Failing, 200) + " 会拒绝本程序写入的数据");
    for (const String& g : trial.EmptyGenerated)
      join(found, "由公式生成的字段 " + g + " 不允许为空，而它在本程序写入的记录中为空");
  }
  // A unique index or constraint refuses nothing the program writes when
  // one of its values never repeats in what the program writes: the row
  // number; a further column without a default (empty in every record the
  // program adds, and empty values never clash); a column the program keeps
  // unique, also with its case folded or its spaces trimmed as the program
  // compares it; a generated column that computes one of these, or Null.
  for (const UniqueKey& u : uniques) {
    const std::vector<SqlToken> indexTokens = Tokens(u.Sql);
    const std::vector<TokenSpan> elements = ListAfter(indexTokens, "ON");
    bool harmless = false;
    String names;
    for (size_t i = 0; i < u.Columns.size(); ++i) {
      FoldedValue v;
      bool read = false;
      if (!u.Columns[i].empty()) {
        const std::vector<SqlToken> name{{SqlToken::Name, u.Columns[i], 0, 0}};
        read = ReadFolded(have, tableTokens, {&name, 0, 1}, v);
        names += (names.empty() ? "" : ", ") + u.Columns[i];
      } else if (elements.size() == u.Columns.size()) {
        read = ReadFolded(have, tableTokens, elements[i], v);
        const size_t from = elements[i][0].Begin, to = elements[i].Last().End;
        names += (names.empty() ? "" : ", ") + Shown(u.Sql.substr(from, to - from));
      } else {
        names += String(names.empty() ? "" : ", ") + "表达式";
      }
      if (!read || harmless) continue;
      const ColumnInfo* c = v.Column;
      harmless = v.AlwaysNull || (haveNumbered && c->KeyPosition > 0) ||
                 (!findColumn(want, c->Name) && !c->HasDefault && !c->Generated) ||
                 KeptUnique(want.Name, c->Name, u.Collations[i], v.Trimmed);
    }
    for (const UniqueKey& w : want.Uniques) {
      bool equal = w.Columns.size() == u.Columns.size();
      for (size_t i = 0; equal && i < w.Columns.size(); ++i)
        equal = !u.Columns[i].empty() && same(w.Columns[i], u.Columns[i]);
      harmless = harmless || equal;
    }
    if (!harmless) join(found, "有本程序没有定义的唯一约束（" + names + "），它会拒绝本程序写入的数据");
  }
  for (const String& c : have.IndexCollations)
    if (!c.empty() && !KnownCollation(c)) {
      join(found, "索引使用了本程序没有的排序规则 " + c);
      break;
    }
  if (!found.empty()) faults += (faults.empty() ? "" : "；") + ("数据表 " + want.Name + " " + found);
}

}  // namespace

bool AlwaysFilled(const String& table, const String& column) {
  static const char* const filled[][2] = {
      {"Users", "U_Name"},        {"Customers", "C_NO"},       {"Customers", "C_Name"}, {"Products", "P_NO"},
      {"Products", "P_Name"},     {"Classes", "CLS_Name"},     {"CostItems", "COS_Item"},
      {"B_Units", "UnitName"},    {"B_Colors", "ColorName"},   {"B_PictureType", "TypeName"},
      {"参数", "参数"},           {"ProductCosts", "COS_ID"},  {"Orders", "O_NO"},      {"Orders", "U_ID"},
      {"PriceList", "PL_NO"},     {"OP", "OP_Name"},
  };
  for (const auto& f : filled)
    if (sqlite3_stricmp(table.c_str(), f[0]) == 0 && sqlite3_stricmp(column.c_str(), f[1]) == 0) return true;
  return false;
}

bool MayStoreNull(const String& table, const String& column, ColumnFamily family) {
  if (AlwaysFilled(table, column)) return false;
  if (family != ColumnFamily::Text && family != ColumnFamily::Flag) return true;
  if (sqlite3_stricmp(table.c_str(), "Orders_d") != 0) return false;
  for (const char* copied : {"P_NO", "P_Name", "P_Color", "P_Unit", "P_Size"})
    if (sqlite3_stricmp(column.c_str(), copied) == 0) return true;
  return false;
}

bool KeepsWriteAheadLog(const String& path) {
  // The header's first 16 bytes name the format; bytes 18 and 19 are the
  // versions that write and read it: 2 with a write-ahead log.
  unsigned char header[20];
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool read = ::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
  ::close(fd);
  return read && std::memcmp(header, "SQLite format 3", 16) == 0 && header[18] == 2 && header[19] == 2;
}

namespace {

// The names of SQLite's scalar functions, as this SQLite has them.
const std::vector<String>& SqliteFunctionNames() {
  static const std::vector<String> names = [] {
    std::vector<String> out;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT DISTINCT name FROM pragma_function_list WHERE builtin AND type = 's'", -1, &st,
                           nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) out.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }();
  return names;
}

}  // namespace

namespace {

// The values of the program's columns of numbers (ids, counters,
// quantities, weights: not amounts of money, which have a reading of their
// own) that hide a record or take another number than the one stored:
// binary data and texts that SQLite's numeric reading of the column's type
// leaves texts ('2x', '', not ' 12 '), a number with a fraction in a column
// of whole numbers (3.5 read as 3), an infinite number, and no value at all
// in a column by which a record belongs to another (an order to its
// customer and user, a line to its order), which the program always
// fills. Read in one pass a table. The notice names the first of them by
// their records and fields, as the windows call them (RecordWords.h), and
// counts the records; empty where there are none. The program reads such a
// value as its leading number in some places and finds no record by it in
// others: the record may be missing from the lists.
String NumbersNotice(sqlite3* db, const std::vector<TableColumns>& present, const String& shownName) {
  auto same = [](const String& a, const String& b) { return sqlite3_stricmp(a.c_str(), b.c_str()) == 0; };
  auto quoted = [](const String& name) {
    String q = "\"";
    for (char c : name) q += c == '"' ? String("\"\"") : String(1, c);
    return q + "\"";
  };
  // A value as the notice shows it: a number as SQLite writes it, a text
  // in quotes and shortened, its bytes that are no text by their codes.
  auto shown = [](sqlite3_stmt* st, int column) {
    switch (sqlite3_column_type(st, column)) {
      case SQLITE_NULL: return String("空值");
      case SQLITE_BLOB: return String("二进制数据");
      case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, column);
        if (std::isinf(d)) return String(d > 0 ? "无穷大" : "负无穷大");
        return String(reinterpret_cast<const char*>(sqlite3_column_text(st, column)));
      }
      case SQLITE_TEXT: break;
      default: return String(reinterpret_cast<const char*>(sqlite3_column_text(st, column)));
    }
    const String text(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                      std::min<size_t>(size_t(sqlite3_column_bytes(st, column)), 200));
    String escaped;
    for (char c : Utf8Escaped(text)) {
      if (static_cast<unsigned char>(c) >= 0x20) {
        escaped += c;
        continue;
      }
      static const char hex[] = "0123456789ABCDEF";
      escaped += String("\\x") + hex[(c >> 4) & 15] + hex[c & 15];
    }
    return "\"" + Shown(escaped, 20) + "\"";
  };
  // The columns by which a record belongs to another, which the program
  // fills whenever it writes the record.
  static const char* const belongs[][2] = {{"Orders", "C_ID"},        {"Orders", "U_ID"},
                                           {"Orders_d", "O_ID"},      {"PriceList_d", "PL_ID"},
                                           {"ProductCosts", "P_ID"},  {"ProductPictures", "P_ID"}};
  const size_t kNamed = 10;
  std::vector<String> named;
  int64_t records = 0;
  bool more = false;   // values not named
  for (const TableColumns& want : ProgramTables()) {
    const TableColumns* have = nullptr;
    for (const TableColumns& p : present)
      if (p.Kind == "table" && same(p.Name, want.Name)) have = &p;
    if (!have) continue;
    std::vector<String> keys;
    struct Checked {
      String Name;
      bool Numeric;    // SQLite reads its texts as numbers
      bool Whole;      // a column of whole numbers
      bool Belongs;    // never without a value
    };
    std::vector<Checked> columns;
    for (const ColumnInfo& c : want.Columns) {
      if (c.KeyPosition > 0) keys.push_back(c.Name);
      // (A key the file numbers itself holds nothing else.)
      if (c.KeyPosition > 0 && same(c.Declared, "INTEGER")) continue;
      Integer size = 0;
      const TFieldType type = TypeFromDecl(c.Declared, false, size);
      const bool whole = FamilyOf(c.Declared) == ColumnFamily::Integer;
      if (type != ftFloat && !whole) continue;
      bool belongsTo = false;
      for (const auto& b : belongs) belongsTo = belongsTo || (same(want.Name, b[0]) && same(c.Name, b[1]));
      for (const ColumnInfo& h : have->Columns)
        if (same(h.Name, c.Name) && !h.Generated) columns.push_back({c.Name, NumericAffinity(h.Declared), whole, belongsTo});
    }
    if (columns.empty()) continue;
    // The records by their row number, as the program's words name them;
    // in the database's terms by their key, or their row number where the
    // table has none (under a name no column of the file's takes).
    const bool inWords = HasRecordWords(want.Name) && !have->WithoutRowid;
    String rowNumber;
    if (!have->WithoutRowid)
      for (const char* name : {"rowid", "_rowid_", "oid"})
        if (rowNumber.empty() && std::none_of(have->Columns.begin(), have->Columns.end(),
                                               [&](const ColumnInfo& h) { return same(h.Name, name); }))
          rowNumber = name;
    std::vector<String> by = inWords || keys.empty() ? std::vector<String>{} : keys;
    if (by.empty()) {
      if (rowNumber.empty()) continue;
      by.push_back(rowNumber);
    }
    // Texts and binary data sort after every number; a column of INTEGER,
    // REAL or NUMERIC affinity keeps no text that it could read as a
    // number, one of another type keeps every text as it is, and a
    // comparison with a number reads it as SQLite reads a number. (One
    // pass a table, with as few operations a record as the rules allow:
    // the start reads every record of every table.)
    String select, where;
    for (const String& k : by) select += (select.empty() ? "" : ", ") + (k == rowNumber ? k : quoted(k));
    for (const Checked& c : columns) {
      const String q = quoted(c.Name);
      // (In a column that reads texts as numbers, one comparison finds
      // texts and binary data with the rest: they differ from every whole
      // number and lie beyond every number.)
      String unusable;
      if (c.Numeric && c.Whole) unusable = q + " <> CAST(" + q + " AS INTEGER)";
      else if (c.Numeric) unusable = q + " >= 9e999 OR " + q + " <= -9e999";
      else
        unusable = "(" + q + " >= '' AND NOT " + q + " = CAST(" + q + " AS NUMERIC)) OR " +
                   (c.Whole ? "(typeof(" + q + ") = 'real' AND " + q + " <> CAST(" + q + " AS INTEGER))"
                            : "abs(" + q + ") = 9e999");
      if (c.Belongs) unusable += " OR " + q + " IS NULL";
      unusable = "(" + unusable + ")";
      select += ", " + q + ", (" + unusable + ")";
      where += (where.empty() ? "" : " OR ") + unusable;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT " + select + " FROM " + quoted(have->Name) + " WHERE " + where).c_str(), -1,
                           &st, nullptr) != SQLITE_OK)
      continue;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++records;
      if (named.size() >= kNamed) {
        more = true;
        continue;
      }
      String record;
      if (inWords) {
        record = StoredRecordInWords(db, want.Name, sqlite3_column_int64(st, 0)) + "的";
      } else {
        for (size_t k = 0; k < by.size(); ++k)
          record += by[k] == rowNumber ? "行号为 " + shown(st, int(k))
                                       : (record.empty() ? " " : "、") + by[k] + " 为 " + shown(st, int(k));
        record = "数据表 " + want.Name + " 中" + record + " 的记录的 ";
      }
      for (size_t c = 0; c < columns.size(); ++c) {
        const int at = int(by.size() + 2 * c);
        if (!sqlite3_column_int(st, at + 1)) continue;
        if (named.size() >= kNamed) more = true;
        else named.push_back(record + FieldInWords(want.Name, columns[c].Name) + "（" + shown(st, at) + "）");
      }
    }
    sqlite3_finalize(st);
  }
  if (records == 0) return String();
  String list;
  for (const String& n : named) list += (list.empty() ? "" : "；\n") + n;
  return "数据库文件 " + shownName + " 中有 " + std::to_string(records) +
         " 条记录的数字字段保存的值本程序不能当作其中的数字使用（是数据库工具写入的文本、二进制数据、"
         "整数字段中带小数的数、无穷大，或者应有编号的字段为空）：\n" +
         list + (more ? String("；\n……") : String()) +
         "。\n\n本程序照常使用这个文件，但读这些值时有的地方取它开头的数字（如 \"2x\" 读作 2，没有数字时读作 0），"
         "有的地方按它找不到记录：这样的单据可能不出现在单据列表和统计中，它的明细也可能不出现在单据中。"
         "请用数据库工具把这些值改为正确的数字。";
}

}  // namespace

String CheckExistingFile(const String& path, const String& shownName, bool withNotice) {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  auto fail = [&](const String& why, const char* advice) {
    sqlite3_finalize(st);
    sqlite3_close(db);
    Refuse(shownName, why, advice);
  };
  auto failCode = [&](int rc) {
    TStartCheckFailure f = StartCheckFailure(rc, db ? sqlite3_system_errno(db) : 0, path);
    sqlite3_finalize(st);
    sqlite3_close(db);
    Refuse(shownName, f.Why, f.Advice);
  };
  SqliteStackForget();
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) failCode(db ? sqlite3_extended_errcode(db) : rc);
  sqlite3_extended_result_codes(db, 1);
  // (The check's connections end without copying a write-ahead log into
  // the file: the start writes nothing.)
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // Another copy of the program may be writing: wait for it a little.
  sqlite3_busy_timeout(db, 2000);
  sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  // An earlier build of the data layer let a caller keep the program's own
  // comparison of texts ("jet", which the program's connection has) in an
  // index or a column of a table of the user's: the check opens such an
  // index with it (it only reads the pages; the order of their keys is not
  // compared), as the program's connection would. (The program's own
  // tables do not take it: see CompareConstraints.)
  sqlite3_create_collation(db, "jet", SQLITE_UTF8, nullptr, [](void*, int a, const void* pa, int b, const void* pb) {
    return JetCompareText(static_cast<const char*>(pa), size_t(a), static_cast<const char*>(pb), size_t(b));
  });
  // What the check computes from the file (a column that is not stored is
  // computed whenever it is read) it computes in bounded time and memory:
  // in processor time that grows with the file (a second, and one more for
  // every 16 MB: a sound file takes a small part of it, also for its
  // schema, each table and index of which takes a page), each value at
  // most as long as a record of the file holds, or a share of the
  // machine's memory where that is more (a 128th, at most 256 MB: a value
  // computed from a record may be several times as long, a text repeated,
  // its hex digits), never beyond SQLite's own longest, and memory in
  // proportion to the machine's (a sixteenth, at least 256 MB), whatever
  // the file's size, held at each allocation within a record.
  struct stat file{};
  ::stat(path.c_str(), &file);
  const int64_t fileSize = std::max<int64_t>(file.st_size, 0);
  const int64_t share = std::min<int64_t>(MachineMemory() / 128, 256 << 20);
  const int longest =
      int(std::min<int64_t>(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1), std::max((1 << 20) + 2 * fileSize, share)));
  auto stopped = [](TBoundStop why) {
    if (why == TBoundStop::Stack)
      return "其中的触发器或视图一个套一个太深，SQLite 编译它们所需的栈超过 " + std::to_string(SqliteLargeStack >> 20) + " MB";
    return why == TBoundStop::Memory ? String("所需的内存太多") : String("所需的时间太长");
  };
  // SQLite reads the file's statistics (sqlite_stat1) with its schema, at
  // the first statement, and computes what a tool made their columns
  // compute: that first statement runs under the bound. (Being the first
  // to read the file, it also rolls back a write a crash interrupted, or
  // waits for another program's.)
  // A connection of its own reads the schema first, every function of
  // SQLite's failing there (what it computes for the statistics is for its
  // plans only, and it is closed at once), so that no call runs long before
  // a file whose statistics or counters compute is refused by name; the
  // check's own connection then reads statistics that compute nothing.
  {
    sqlite3* first = nullptr;
    if (sqlite3_open_v2(path.c_str(), &first, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_db_config(first, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      sqlite3_busy_timeout(first, 2000);
      auto refuse = [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_error(c, "not while opening", -1); };
      for (const String& f : SqliteFunctionNames())
        sqlite3_create_function(first, f.c_str(), -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                refuse, nullptr, nullptr);
      const TTrialBudget firstBudget(1000000000 + fileSize * 60);
      TComputationBound reading(firstBudget, longest);
      reading.Apply(first);
      String computing;
      sqlite3_stmt* q = nullptr;
      if (sqlite3_prepare_v2(first,
                             "SELECT group_concat(m.name || '.' || x.name, ', ') FROM sqlite_master m, "
                             "pragma_table_xinfo(m.name) x WHERE m.type = 'table' AND m.name IN ('sqlite_sequence', "
                             "'sqlite_stat1', 'sqlite_stat4') AND x.hidden IN (2, 3)",
                             -1, &q, nullptr) == SQLITE_OK &&
          sqlite3_step(q) == SQLITE_ROW && sqlite3_column_text(q, 0))
        computing = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      sqlite3_finalize(q);
      reading.Lift(first);
      sqlite3_close(first);
      if (!computing.empty())
        fail("SQLite 自己记录自动编号或统计数据的数据表中有公式字段 " + computing +
                 "（数据库自己不会这样建立它们），本程序打开文件或添加记录时都要计算它们",
             RestoreAdvice);
    }
  }
  // (The opening and the reading of the tables, their columns and indexes
  // are one operation under one bound.)
  const TTrialBudget openingBudget(1000000000 + fileSize * 60);
  TComputationBound opening(openingBudget, longest);
  opening.Apply(db);
  rc = sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
  std::vector<TableColumns> present;
  const bool opened = rc == SQLITE_OK;
  if (opened) rc = ReadTables(db, present);
  opening.Lift(db);
  if (opening.Stopped == TBoundStop::None && (rc & 0xFF) == SQLITE_NOMEM)
    opening.Stopped = SqliteStackRanShort() ? TBoundStop::Stack : TBoundStop::Memory;
  if (opening.Stopped != TBoundStop::None)
    fail("打开文件时 SQLite 读取文件的结构和统计数据（sqlite_stat1）无法完成：" + stopped(opening.Stopped) +
             "，本程序无法检查这个文件",
         RestoreAdvice);
  if (!opened) failCode(sqlite3_extended_errcode(db));
  if (rc != SQLITE_OK) failCode(rc);
  // The tables SQLite keeps for itself, the counters of AUTOINCREMENT read
  // and written at each new record and the statistics read at each
  // opening, are none of SQLite's when a tool made them with columns the
  // file computes.
  rc = sqlite3_prepare_v2(db,
                          "SELECT group_concat(m.name || '.' || x.name, ', ') FROM sqlite_master m, "
                          "pragma_table_xinfo(m.name) x WHERE m.type = 'table' AND m.name IN ('sqlite_sequence', "
                          "'sqlite_stat1', 'sqlite_stat4') AND x.hidden IN (2, 3)",
                          -1, &st, nullptr);
  if (rc != SQLITE_OK) failCode(sqlite3_extended_errcode(db));
  rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) failCode(rc);
  const unsigned char* generated = sqlite3_column_text(st, 0);
  const String ownComputed = generated ? reinterpret_cast<const char*>(generated) : "";
  sqlite3_finalize(st);
  st = nullptr;
  if (!ownComputed.empty())
    fail("SQLite 自己记录自动编号或统计数据的数据表中有公式字段 " + ownComputed +
             "（数据库自己不会这样建立它们），本程序打开文件或添加记录时都要计算它们",
         RestoreAdvice);
  // SQLite numbers the new records of a table with AUTOINCREMENT through
  // its own table sqlite_sequence, which it reads and writes at each such
  // record as a table with row numbers of exactly two columns, name and
  // seq, as it makes it. One of another shape (a further column, a view or
  // a table without row numbers by that name, an index or a trigger on it:
  // a tool that writes the schema by hand made it) fails every new record
  // as a damaged file.
  rc = sqlite3_prepare_v2(db,
                          "SELECT m.type, m.sql, (SELECT count(*) FROM sqlite_master i WHERE i.type IN ('index', "
                          "'trigger') AND i.tbl_name = m.name COLLATE NOCASE) FROM sqlite_master m "
                          "WHERE m.name = 'sqlite_sequence' COLLATE NOCASE",
                          -1, &st, nullptr);
  if (rc != SQLITE_OK) failCode(sqlite3_extended_errcode(db));
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const unsigned char* type = sqlite3_column_text(st, 0);
    const unsigned char* sql = sqlite3_column_text(st, 1);
    const String definition = sql ? reinterpret_cast<const char*>(sql) : "";
    const std::vector<SqlToken> t = Tokens(definition);
    auto named = [&](size_t i, const char* name) {
      return (t[i].K == SqlToken::Word || t[i].K == SqlToken::Name) && sqlite3_stricmp(t[i].Value.c_str(), name) == 0;
    };
    const bool asSQLiteMakesIt = type && std::strcmp(reinterpret_cast<const char*>(type), "table") == 0 &&
                                 sqlite3_column_int(st, 2) == 0 && t.size() == 8 && IsWord(t[0], "CREATE") &&
                                 IsWord(t[1], "TABLE") && named(2, "sqlite_sequence") && IsSymbol(t[3], '(') &&
                                 named(4, "name") && IsSymbol(t[5], ',') && named(6, "seq") && IsSymbol(t[7], ')');
    if (!asSQLiteMakesIt)
      fail("SQLite 记录自动编号的数据表 sqlite_sequence 不是 SQLite 建立的样子（应为只有 name 和 seq 两个字段的数据表，"
           "文件中是“" + Shown(definition) + "”" + (sqlite3_column_int(st, 2) ? "，另有建在它上面的索引或触发器" : "") +
               "），本程序添加记录时 SQLite 会报告文件已经损坏",
           "请用数据库工具把 sqlite_sequence 改回 SQLite 建立的样子（CREATE TABLE sqlite_sequence(name,seq)，"
           "保留其中各数据表的计数），然后重新启动本程序。");
  }
  if (rc != SQLITE_DONE) failCode(rc);
  sqlite3_finalize(st);
  st = nullptr;
  auto same = [](const String& a, const String& b) { return sqlite3_stricmp(a.c_str(), b.c_str()) == 0; };
  auto isProgramTable = [&](const String& name) {
    for (const TableColumns& t : ProgramTables())
      if (same(t.Name, name)) return true;
    return false;
  };
  auto join = [](String& list, const String& item, const char* sep) { list += (list.empty() ? "" : sep) + item; };
  String missingTables, wrongObjects, columnFaults, constraintFaults, foreignDefinitions;
  TrialFileShown = shownName;
  const TTrialBudget budget;
  for (const TableColumns& want : ProgramTables()) {
    const TableColumns* have = nullptr;
    for (const TableColumns& p : present)
      if (same(p.Name, want.Name)) have = &p;
    if (!have) {
      join(missingTables, want.Name, ", ");
      continue;
    }
    // A view or a virtual table in a table's place answers reads but does
    // not keep what the program writes as a table does.
    if (have->Kind != "table") {
      join(wrongObjects, (have->Kind == "view" ? "视图 " : "虚拟表 ") + have->Name + "（应为数据表）", "；");
      continue;
    }
    String missing, wrongKinds;
    for (const ColumnInfo& c : want.Columns) {
      const ColumnInfo* h = nullptr;
      for (const ColumnInfo& hc : have->Columns)
        if (same(hc.Name, c.Name)) h = &hc;
      if (!h) {
        join(missing, c.Name, ", ");
        continue;
      }
      // The program writes every column of its tables: one whose value the
      // file computes would fail each save of it.
      if (h->Generated) {
        join(wrongKinds, c.Name + " 是由公式生成的字段，本程序无法写入", "，");
        continue;
      }
      ColumnFamily wanted = FamilyOf(c.Declared), found = FamilyOf(h->Declared);
      if (wanted != found)
        join(wrongKinds,
             c.Name + " 应为" + FamilyName(wanted) + "，文件中是" +
                 (h->Declared.empty() ? String("未声明类型") : FamilyName(found) + (" " + Shown(h->Declared))),
             "，");
    }
    if (!missing.empty()) join(columnFaults, "数据表 " + want.Name + " 缺少字段 " + missing, "；");
    if (!wrongKinds.empty()) join(columnFaults, "数据表 " + want.Name + " 的字段类型不对：" + wrongKinds, "；");
    CompareConstraints(want, *have, budget, constraintFaults, foreignDefinitions);
  }
  if (!missingTables.empty()) fail("缺少本程序的数据表 " + missingTables, RestoreAdvice);
  if (!wrongObjects.empty()) fail(wrongObjects, RestoreAdvice);
  if (!columnFaults.empty()) fail(columnFaults, RestoreAdvice);
  if (!foreignDefinitions.empty()) fail(foreignDefinitions, RestoreAdvice);
  if (!constraintFaults.empty()) fail(constraintFaults, ConstraintAdvice);
  auto quoted = [](const String& name) {
    String q = "\"";
    for (char c : name) q += c == '"' ? String("\"\"") : String(1, c);
    return q + "\"";
  };
  // Triggers a database tool added to the program's tables (a rule that
  // refuses a customer code, a column stamped with the time of a change)
  // run with the program's writes as with the tool's: the program shows
  // the error a trigger raises and keeps the record the user was saving,
  // and reads back what a trigger set in a record it adds. Two kinds would
  // break the program, and are refused: one that cannot be compiled with
  // the file (a table or column it names is not there, a function SQLite
  // does not have), which fails every write of the program to its table
  // with the database's words; and one that drops the write it fires for
  // without a word (RAISE(IGNORE) before the write), where the program
  // would take a record for saved, or deleted, that is not (a new one is
  // read back as the record added before it).
  rc = sqlite3_prepare_v2(db,
                          "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger' "
                          "ORDER BY tbl_name COLLATE NOCASE, name",
                          -1, &st, nullptr);
  if (rc != SQLITE_OK) failCode(sqlite3_extended_errcode(db));
  struct TableTriggers {
    String Table;
    std::vector<String> Names;
  };
  std::vector<TableTriggers> triggered;   // the program's tables with triggers, with their names
  std::vector<String> ignoring;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    auto col = [&](int c) {
      const unsigned char* t = sqlite3_column_text(st, c);
      return t ? String(reinterpret_cast<const char*>(t)) : String();
    };
    const String name = col(0), table = col(1);
    if (!isProgramTable(table)) continue;
    if (triggered.empty() || !same(triggered.back().Table, table)) triggered.push_back({table, {}});
    triggered.back().Names.push_back(name);
    // CREATE [TEMP] TRIGGER [IF NOT EXISTS] [schema.]name, then AFTER, or
    // BEFORE, INSTEAD OF or nothing (before the write); a name may be any
    // of these words.
    const std::vector<SqlToken> t = Tokens(col(2));
    size_t at = 1;
    while (at < t.size() && !IsWord(t[at], "TRIGGER")) ++at;
    at += 1;
    if (at + 2 < t.size() && IsWord(t[at], "IF") && IsWord(t[at + 1], "NOT") && IsWord(t[at + 2], "EXISTS")) at += 3;
    at += at + 1 < t.size() && IsSymbol(t[at + 1], '.') ? 3 : 1;
    const bool before = at < t.size() && !IsWord(t[at], "AFTER");
    bool ignores = false;
    for (size_t i = at; i + 2 < t.size(); ++i)
      ignores = ignores || (IsWord(t[i], "RAISE") && IsSymbol(t[i + 1], '(') && IsWord(t[i + 2], "IGNORE"));
    if (before && ignores) ignoring.push_back(name + "（数据表 " + table + "）");
  }
  if (rc != SQLITE_DONE) failCode(rc);
  sqlite3_finalize(st);
  st = nullptr;
  // The program's writes to a table with triggers, prepared as its data
  // layer prepares them (every column of the program's written, a record
  // addressed by its row number): SQLite compiles the triggers they fire
  // with them. Nothing is run.
  String uncompiled;
  for (const TableTriggers& tt : triggered) {
    const TableColumns* want = nullptr;
    for (const TableColumns& t : ProgramTables())
      if (same(t.Name, tt.Table)) want = &t;
    String names, marks, sets;
    for (const ColumnInfo& c : want->Columns) {
      join(names, quoted(c.Name), ", ");
      join(marks, "?", ", ");
      join(sets, quoted(c.Name) + " = ?", ", ");
    }
    const String table = quoted(want->Name);
    for (const String& write : {"INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")",
                                "UPDATE " + table + " SET " + sets + " WHERE rowid = ?",
                                "DELETE FROM " + table + " WHERE rowid = ?"}) {
      if (SqlitePrepare(db, write.c_str(), int(write.size()), &st, nullptr) != SQLITE_OK) {
        // (SQLite's allocations refused for want of stack: the triggers
        // they fire, each compiled inside the one before, go too deep.)
        const String why = SqliteStackRanShort()
                               ? "它们引发的触发器一个套一个太深，SQLite 编译它们所需的栈超过 " +
                                     std::to_string(SqliteLargeStack >> 20) + " MB"
                               : "SQLite: " + Shown(sqlite3_errmsg(db), 200);
        join(uncompiled, "数据表 " + tt.Table + " 的触发器 " + WordsThen(NamesInWords(tt.Names, "、"), "无法执行（" + why + "）"),
             "；");
        break;
      }
      sqlite3_finalize(st);
      st = nullptr;
    }
  }
  if (!uncompiled.empty())
    fail(uncompiled + "，本程序写入这些数据表时都会出错", TriggerAdvice);
  if (!ignoring.empty())
    fail("文件中的触发器 " + NamesInWords(ignoring, "，") +
             " 会用 RAISE(IGNORE) 不声不响地丢下本程序要写入的记录，本程序会以为记录已经保存或删除",
         TriggerAdvice);
  // From here on the check reads the file's records, under the bound. The
  // stored records' CHECK constraints are not computed: the trial has
  // tried those of the program's tables on what the program writes, and a
  // file can make one cost anything for a record it holds.
  sqlite3_exec(db, "PRAGMA ignore_check_constraints = 1", nullptr, nullptr, nullptr);
  TTrialBudget readingBudget(1000000000 + fileSize * 60);   // and a second for every 16 MB
  TComputationBound bound(readingBudget, longest);
  bound.Apply(db);
  // A computation the bound stopped, or that failed for a record, names
  // the columns that compute it; one that calls a function SQLite does not
  // have cannot be checked (a tool that registers functions of its own
  // made it).
  auto failComputing = [&](int rc, const String& columns) {
    // (SQLite refuses what the bound's memory does not hold as short of
    // memory.)
    if (bound.Stopped == TBoundStop::None && (rc & 0xFF) == SQLITE_NOMEM)
      bound.Stopped = SqliteStackRanShort() ? TBoundStop::Stack : TBoundStop::Memory;
    // What took the time or memory: the columns that compute it, or with
    // none the reading of every page.
    const String subject = columns.empty() ? String("检查文件的每一页时")
                                           : "文件中不保存的公式字段 " + columns + " 对文件中的记录";
    if (bound.Stopped != TBoundStop::None || (rc & 0xFF) == SQLITE_TOOBIG)
      fail(subject + "无法计算：" + stopped(bound.Stopped == TBoundStop::None ? TBoundStop::Memory : bound.Stopped) +
               "，本程序无法检查这个文件",
           columns.empty() ? RestoreAdvice : ConstraintAdvice);
    const String message = sqlite3_errmsg(db);
    if (message.find("pattern too complex") != String::npos)
      fail(subject + "无法计算：LIKE 或 GLOB 的模式超过 " +
               std::to_string(sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) +
               " 个字节，或其中任意匹配的 * 或 % 太多，本程序无法检查这个文件",
           ConstraintAdvice);
    // An index sorted by a collating sequence SQLite does not have (a tool
    // that registers its own made it): named with its table and columns.
    if (rc == SQLITE_ERROR_MISSING_COLLSEQ) {
      const String collation = message.substr(message.rfind(' ') + 1);
      String users;
      sqlite3_finalize(st);
      int code = sqlite3_prepare_v2(db,
                                    "SELECT m.name, l.name, group_concat(ifnull(x.name, '表达式'), ', ') "
                                    "FROM sqlite_master m, pragma_index_list(m.name) l, pragma_index_xinfo(l.name) x "
                                    "WHERE m.type = 'table' AND x.key AND x.coll = ?1 COLLATE NOCASE "
                                    "GROUP BY m.name, l.name ORDER BY m.rowid, l.seq",
                                    -1, &st, nullptr);
      if (code == SQLITE_OK) {
        sqlite3_bind_text(st, 1, collation.c_str(), int(collation.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
          auto col = [&](int c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            return t ? String(reinterpret_cast<const char*>(t)) : String();
          };
          const String index = sqlite3_strnicmp(col(1).c_str(), "sqlite_autoindex", 16) == 0 ? String("唯一约束")
                                                                                               : "索引 " + col(1);
          users += (users.empty() ? "" : "；") + ("数据表 " + col(0) + " 的" + index + "（字段 " + col(2) + "）");
        }
      }
      fail((users.empty() ? String("文件中的索引") : users) + "的排序规则 " + collation +
               " 本程序没有，本程序无法检查这个文件",
           IndexAdvice);
    }
    String function = UnknownFunctionIn(message);
    if (!function.empty())
      fail("文件中的公式字段或索引用到了本程序没有的函数 " + function +
               "，本程序无法检查这个文件，它们也可能拒绝本程序写入的数据",
           ConstraintAdvice);
    failCode(rc);
  };
  // The rows of a query, read to their end; answers SQLite's result code
  // and leaves the last row's first column in `last`.
  auto readAll = [&](const String& sql, const String& parameter, sqlite3_int64* last) {
    int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (code != SQLITE_OK) return sqlite3_extended_errcode(db);
    sqlite3_bind_text(st, 1, parameter.c_str(), int(parameter.size()), SQLITE_TRANSIENT);
    while ((code = sqlite3_step(st)) == SQLITE_ROW)
      if (last) *last = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    st = nullptr;
    return code == SQLITE_DONE ? SQLITE_OK : code;
  };
  // The ids the database numbers the program's new records by: one more
  // than the larger of the table's counter (sqlite_sequence, with
  // AUTOINCREMENT) and its largest id. The program keeps an id as a long
  // integer: a table with no room for its next id would refuse every
  // record the program adds (SQLite says so as of a full disk, once the
  // counter is at the largest integer it has) or give one the program
  // cannot keep.
  rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'", -1, &st,
                          nullptr);
  if (rc != SQLITE_OK) failCode(sqlite3_extended_errcode(db));
  const bool counters = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_finalize(st);
  st = nullptr;
  String spent;
  for (const TableColumns& want : ProgramTables()) {
    const bool numbered = std::any_of(want.Columns.begin(), want.Columns.end(), [](const ColumnInfo& c) {
      return c.KeyPosition > 0 && sqlite3_stricmp(c.Declared.c_str(), "INTEGER") == 0;
    });
    if (!numbered) continue;
    // (Each read from its b-tree's end, however many records.)
    const String sql = "SELECT max(ifnull((SELECT max(rowid) FROM " + quoted(want.Name) + "), 0), " +
                       String(counters ? "ifnull((SELECT max(seq) FROM sqlite_sequence WHERE name = ?1 COLLATE NOCASE), 0)"
                                       : "0") +
                       ")";
    sqlite3_int64 last = 0;
    rc = readAll(sql, want.Name, &last);
    if (rc != SQLITE_OK) failComputing(rc, "sqlite_sequence.seq");
    if (last >= 2147483647)
      join(spent, "数据表 " + want.Name + " 的自动编号已经到了 " + std::to_string(last), "；");
  }
  if (!spent.empty())
    fail(spent + "，本程序添加的下一条记录得不到它能保存的编号（最大为 2147483647）",
         "请用数据库工具把 sqlite_sequence 中这个数据表的计数改回它已有的最大编号（编号本身过大时，请把记录改用较小的编号），"
         "然后重新启动本程序。");
  // (The ids the program hands out itself, to orders and quotations, come
  // from the counters of Keys: one that has run out refuses only a new
  // order or quotation, when it is asked for, TakeNextAutoID.)
  // Every page of the file, and the values its records store against their
  // columns' NOT NULL and types (SQLite's quick check): a damaged page that
  // the look at the schema did not read shows here.
  //
  // A column that is not stored, which the file computes whenever a record
  // is read (VIRTUAL), is no part of what the program reads or writes of a
  // record unless it is one of the program's own: the windows read the
  // program's fields, and a record the program writes is tried against
  // what its table computes by the constraint trial. The quick check would
  // compute each such column with a declared type for every record of the
  // file, at every start: those a database tool added are set aside for it
  // (dropped in a transaction of the check's own that is rolled back,
  // journal and dirty pages kept in memory: nothing reaches the file), and
  // with them what names them: the views and triggers (none of which has a
  // page the check reads), and an index over such a column (its pages are
  // read as SQLite frees them, and the check reads the list of free pages
  // they join). The file is read for that through a connection that cannot
  // write it (UnwritingFile.h), so that another program's pending write, or
  // a file the program may not write, is checked alike, and so is a file
  // that keeps a write-ahead log (its log as it stood when the check began
  // to read it). A column its own table's definition
  // names (a CHECK of the table, a stored column computed from it, a UNIQUE
  // constraint: SQLite computes it with each write of the table) cannot be
  // set aside so, nor any where the set-aside fails: those are computed for
  // the file's records as the quick check computes them (checked against
  // their NOT NULL, their declared type, and their type in a STRICT table),
  // within the check's budget and under the watch.
  struct TComputedColumn {
    String Table, Column;
  };
  std::vector<TComputedColumn> toolComputed;   // a database tool's, to set aside
  String computed;                             // those computed, as the words name them
  for (const TableColumns& t : present) {
    if (t.Kind != "table") continue;
    const TableColumns* own = nullptr;
    for (const TableColumns& p : ProgramTables())
      if (same(p.Name, t.Name)) own = &p;
    for (const ColumnInfo& c : t.Columns) {
      if (!c.Virtual || !(c.NotNull || t.Strict || !BlobAffinity(c.Declared))) continue;
      const bool programs = own && std::any_of(own->Columns.begin(), own->Columns.end(), [&](const ColumnInfo& o) {
                              return o.Virtual && same(o.Name, c.Name);
                            });
      if (programs) join(computed, t.Name + "." + c.Name, ", ");
      else toolComputed.push_back({t.Name, c.Name});
    }
  }
  bool setAside = false;   // in the transaction that set columns aside
  if (!toolComputed.empty()) {
    // (A file that keeps a write-ahead log keeps the transaction's pages in
    // memory by itself; changing its journal would change the file.)
    bool log = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      log = sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal") == 0;
    sqlite3_finalize(st);
    st = nullptr;
    // The rest of the check reads the file through the connection that
    // cannot write it, set up as the check's own.
    sqlite3* unwriting = nullptr;
    const char* vfs = UnwritingVfs();
    if (vfs && sqlite3_open_v2(path.c_str(), &unwriting, SQLITE_OPEN_READWRITE, vfs) == SQLITE_OK) {
      sqlite3_close(db);
      db = unwriting;
      sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      sqlite3_extended_result_codes(db, 1);
      sqlite3_busy_timeout(db, 2000);
      sqlite3_create_collation(db, "jet", SQLITE_UTF8, nullptr, [](void*, int a, const void* pa, int b, const void* pb) {
        return JetCompareText(static_cast<const char*>(pa), size_t(a), static_cast<const char*>(pb), size_t(b));
      });
      sqlite3_exec(db, "PRAGMA ignore_check_constraints = 1", nullptr, nullptr, nullptr);
      bound.Apply(db);
    } else {
      sqlite3_close(unwriting);
    }
    sqlite3_exec(db, "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
    if (!log) sqlite3_exec(db, "PRAGMA journal_mode = MEMORY", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA cache_spill = 0", nullptr, nullptr, nullptr);
    setAside = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    bool lost = false;
    auto exec = [&](const String& sql) {
      const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
      // (Anything but SQLite's error for the statement alone may have
      // ended the transaction.)
      if (code != SQLITE_OK && ((code & 0xFF) != SQLITE_ERROR || sqlite3_get_autocommit(db))) lost = true;
      return code;
    };
    // The views and triggers, all at once: the schema read again without
    // them, in the transaction.
    if (setAside) {
      sqlite3_int64 named = 0;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type IN ('view', 'trigger')", -1, &st,
                             nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW)
        named = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
      st = nullptr;
      if (named > 0 && (exec("PRAGMA writable_schema = ON") != SQLITE_OK ||
                        exec("DELETE FROM sqlite_master WHERE type IN ('view', 'trigger')") != SQLITE_OK ||
                        exec("PRAGMA writable_schema = RESET") != SQLITE_OK))
        lost = true;
    }
    // Rounds, until one drops nothing more: a computed column another one
    // computes from goes once that one went. An index over a column is
    // named by SQLite's refusal to drop it ("error in index ... after drop
    // column"), and goes first.
    for (bool dropped = setAside && !lost; dropped && !lost;) {
      dropped = false;
      for (auto c = toolComputed.begin(); c != toolComputed.end() && !lost;) {
        const TableColumns* table = nullptr;
        for (const TableColumns& t : present)
          if (t.Kind == "table" && same(t.Name, c->Table)) table = &t;
        int code = SQLITE_OK;
        for (size_t indexes = 0; !lost; ++indexes) {
          code = exec("ALTER TABLE " + quoted(c->Table) + " DROP COLUMN " + quoted(c->Column));
          if (code == SQLITE_OK || lost || !table || indexes >= table->Indexes.size()) break;
          const String said = sqlite3_errmsg(db);
          const IndexDef* over = nullptr;
          for (const IndexDef& i : table->Indexes)
            if (said.rfind("error in index " + i.Name + " after drop column", 0) == 0) over = &i;
          if (!over || exec("DROP INDEX " + quoted(over->Name)) != SQLITE_OK) break;
        }
        if (code == SQLITE_OK) {
          c = toolComputed.erase(c);
          dropped = true;
        } else {
          ++c;
        }
      }
    }
    if (lost) {
      // Every column as the file has it: computed.
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      setAside = false;
      toolComputed.clear();
      for (const TableColumns& t : present)
        if (t.Kind == "table")
          for (const ColumnInfo& c : t.Columns)
            if (c.Virtual && (c.NotNull || t.Strict || !BlobAffinity(c.Declared)) &&
                computed.find(t.Name + "." + c.Name) == String::npos)
              toolComputed.push_back({t.Name, c.Name});
    }
    if (!setAside) sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    for (const TComputedColumn& c : toolComputed) join(computed, c.Table + "." + c.Column, ", ");
  }
  const int64_t ceiling = std::max<int64_t>(StartWatchCeiling, 1000000000 + fileSize * 60);
  // (What the watch says if one record's computation runs past it: the
  // start's refusal, before the login.)
  const String computing =
      "数据库文件 " + shownName + " 不能使用：" +
      (computed.empty() ? String("检查文件的每一页时") : "文件中不保存的公式字段 " + computed + " 对文件中的记录") +
      "无法计算：所需的时间太长（超过 " + std::to_string(ceiling / 1000000000) +
      " 秒），本程序无法检查这个文件。数据库文件保持上次保存时的样子。\n\n" + (computed.empty() ? RestoreAdvice : ConstraintAdvice);
  // (The check reads each page of the file once: it is given a second and
  // 500 ns for each byte, a third of what a statement of the program's
  // connection is given for what it reads, TStatementBound, which may walk
  // what it reads again.)
  readingBudget.Restart(TStatementBound::Floor + 500 * fileSize);
  bound.Apply(db);
  rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr);
  if (rc != SQLITE_OK) failComputing(sqlite3_extended_errcode(db), computed);
  {
    TWatchedStep watched(st, nullptr, &computing, ceiling);
    rc = sqlite3_step(st);
  }
  if (rc != SQLITE_ROW) failComputing(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc, computed);
  {
    const unsigned char* verdict = sqlite3_column_text(st, 0);
    if (!verdict || std::strcmp(reinterpret_cast<const char*>(verdict), "ok") != 0) fail("文件已经损坏", RestoreAdvice);
  }
  sqlite3_finalize(st);
  st = nullptr;
  if (setAside) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  }
  // (The values are read as the file stores them: nothing is computed, and
  // the bound stops nothing of a sound file's.)
  readingBudget.Restart(1000000000 + fileSize * 60);
  const String notice = withNotice ? NumbersNotice(db, present, shownName) : String();
  sqlite3_close(db);
  return notice;
}

String NumberValuesNotice(const String& path, const String& shownName) {
  sqlite3* db = nullptr;
  String notice;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_create_collation(db, "jet", SQLITE_UTF8, nullptr, [](void*, int a, const void* pa, int b, const void* pb) {
      return JetCompareText(static_cast<const char*>(pa), size_t(a), static_cast<const char*>(pb), size_t(b));
    });
    // (The values are read as the file stores them: nothing is computed.)
    sqlite3_exec(db, "PRAGMA ignore_check_constraints = 1", nullptr, nullptr, nullptr);
    std::vector<TableColumns> present;
    if (ReadTables(db, present, nullptr) == SQLITE_OK) notice = NumbersNotice(db, present, shownName);
  }
  sqlite3_close(db);
  return notice;
}

}  // namespace startcheck
