// The ADO datasets: rows read into memory on Open, changes written to the
// statement's base table at once or in one batch.
#include <sqlite3.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include "ADODB.h"
#include "SqliteStack.h"
#include "ADOSqlite.h"
#include "RecordWords.h"
#include "SqliteBound.h"
#include "DBUtil.h"
#include "DateUtils.h"
#include "JetFormat.h"
#include "JetSQL.h"
#include "Strings.h"
#include "SysUtils.h"
#include "TypInfo.h"

TOVANI_IMPLEMENT_CLASS(TCustomADODataSet, TDataSet)
TOVANI_IMPLEMENT_CLASS_FACTORY(TADODataSet, TCustomADODataSet)
TOVANI_IMPLEMENT_CLASS_FACTORY(TADOQuery, TCustomADODataSet)
TOVANI_IMPLEMENT_CLASS_FACTORY(TADOTable, TCustomADODataSet)

namespace {
const char* const SRowNotFoundUpdate =
    "找不到要更新的行: 上次读取之后它的某些值可能已被改变";
const char* const SRowNotFoundDelete =
    "找不到要删除的行: 上次读取之后它的某些值可能已被改变";
const char* const SHiddenRowId = "__tovani_rowid__";
}  // namespace

TFieldType TypeFromDecl(const String& decl, bool autoInc, Integer& size) {
  String u = UpperCase(Trim(decl));
  size = 0;
  size_t paren = u.find('(');
  if (paren != String::npos) {
    size = Integer(std::atoi(u.c_str() + paren + 1));
    u = Trim(u.substr(0, paren));
  }
  auto has = [&](const char* w) { return u.find(w) != String::npos; };
  if (autoInc || has("COUNTER") || has("AUTOINC") || has("AUTONUMBER") || has("IDENTITY")) return ftAutoInc;
  if (has("BIGINT") || has("INT64")) return ftLargeint;
  if (has("SMALLINT") || has("SHORT") || has("TINYINT") || u == "BYTE") return ftSmallint;
  if (has("INT") || u == "LONG") return ftInteger;
  if (has("CURRENCY") || has("MONEY") || has("DECIMAL") || has("NUMERIC")) return ftBCD;
  if (has("DOUBLE") || has("FLOAT") || has("REAL") || has("SINGLE") || u == "NUMBER") return ftFloat;
  if (has("DATE") || has("TIME")) return ftDateTime;
  if (u == "BIT" || has("YESNO") || has("BOOL") || has("LOGICAL")) return ftBoolean;
  if (has("MEMO") || has("LONGTEXT") || has("NOTE") || has("CLOB") || has("HYPERLINK")) return ftWideMemo;
  if (has("BLOB") || has("BINARY") || has("OLE") || has("IMAGE") || has("GENERAL")) return ftBlob;
  if (has("CHAR") || has("TEXT") || has("STRING")) {
    if (size == 0) size = 255;
    return ftWideString;
  }
  return ftUnknown;
}

namespace {

bool IsDateType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp; }

// Makes a null value (one just made, holding nothing to free) a value of
// kind T, built in its place: no reset of what it held first.
template <class T, class... Args>
inline void SetNull(TDBValue& out, Args&&... args) {
  std::construct_at(&out, std::in_place_type<T>, std::forward<Args>(args)...);
}

// The stored text of a value of a money or date column that is no value of
// its kind, as the field keeps it: binary data by its size, anything else
// as SQLite writes it as text.
[[gnu::noinline]] void KeepStoredText(TDBValue& out, sqlite3_value* cv, int vt) {
  if (vt == SQLITE_BLOB) {
    SetNull<String>(out, "<" + IntToStr(sqlite3_value_bytes(cv)) + " 字节的二进制数据>");
    return;
  }
  SetNull<String>(out, String(reinterpret_cast<const char*>(sqlite3_value_text(cv)), size_t(sqlite3_value_bytes(cv))));
}

// Reads a date column's value into `out`, a null value. The file may hold
// what is no date in the calendar the fields know (0001-01-01 to
// 9999-12-31): a number of days outside it, a text that reads as no date,
// binary data. Such a value is kept as the text of what is stored, so that
// the field shows it as invalid and refuses to compute with it, and an edit
// of another column of the row leaves it as it is (only changed columns are
// written).
[[gnu::always_inline]] inline void ReadDateInto(TDBValue& out, sqlite3_value* cv, int vt) {
  if (vt == SQLITE_TEXT) {
    std::string_view s(reinterpret_cast<const char*>(sqlite3_value_text(cv)), size_t(sqlite3_value_bytes(cv)));
    TDateTime d;
    if (ISOToDateTime(s, d) || TryStrToDateTime(String(s), d)) SetNull<double>(out, d);
    else SetNull<String>(out, s);
    return;
  }
  double d = vt == SQLITE_BLOB ? 0 : sqlite3_value_double(cv);
  if (vt != SQLITE_BLOB && d > MinDateTime - 1 && d < std::trunc(MaxDateTime) + 1) {
    SetNull<double>(out, d);
    return;
  }
  KeepStoredText(out, cv, vt);
}

// Reads a money column's value into `out`, a null value. A text a database
// tool wrote there ('1,234.5': a NUMERIC column keeps what is no plain
// number a text) is the amount its digits say, as the Jet SQL reads it in
// an operator, a total or a comparison (JetReadScaled). What says no amount
// (a text such as '12abc', '' or '￥12.50', binary data, a number beyond the
// range of money) is kept as the stored text, as a date that is no date
// is: the field shows it as invalid and refuses to compute with it, naming
// the record (the SQL refuses it where it computes with it too), and an
// edit of another column of the row leaves it as it is.
[[gnu::noinline]] void ReadAmountText(TDBValue& out, sqlite3_value* cv, int vt) {
  Int64 raw;
  if (vt == SQLITE_TEXT &&
      JetReadScaled(String(reinterpret_cast<const char*>(sqlite3_value_text(cv)), size_t(sqlite3_value_bytes(cv))), 4,
                    raw) == TJetRead::Read)
    SetNull<Int64>(out, raw);
  else
    KeepStoredText(out, cv, vt);
}
[[gnu::always_inline]] inline void ReadAmountInto(TDBValue& out, sqlite3_value* cv, int vt) {
  Int64 raw;
  if (vt == SQLITE_INTEGER ? !__builtin_mul_overflow(sqlite3_value_int64(cv), Int64(10000), &raw)
      : vt == SQLITE_FLOAT ? CurrencyRawFromDouble(sqlite3_value_double(cv), raw)
                           : false)
    SetNull<Int64>(out, raw);
  else
    ReadAmountText(out, cv, vt);
}

// A whole number from a stored number, the nearest (ties to even), held
// to the range of a long long.
Int64 WholeOf(double d) {
  if (!(d > -9223372036854775808.0)) return std::isnan(d) ? 0 : INT64_MIN;
  if (!(d < 9223372036854775808.0)) return INT64_MAX;
  return Int64(std::nearbyint(d));
}

// Reads an integer column's value into `out`, a null value. A number with
// a fraction is the nearest whole number; a text a database tool wrote
// there ('3abc', '3.7 kg') the number its leading part says, as SQLite's
// arithmetic reads it (C_ID * 2, OD_Qty + 0), so that the field and the
// SQL read the same value; a text with no such part is 0, as there.
[[gnu::always_inline]] inline void ReadWholeInto(TDBValue& out, sqlite3_value* cv, int vt) {
  if (vt == SQLITE_INTEGER) {
    SetNull<Int64>(out, sqlite3_value_int64(cv));
    return;
  }
  const double d = sqlite3_value_double(cv);
  if (vt == SQLITE_TEXT) {
    // (A whole number read as a double may have lost digits: its digits.)
    const Int64 i = sqlite3_value_int64(cv);
    if (double(i) == d) {
      SetNull<Int64>(out, i);
      return;
    }
  }
  SetNull<Int64>(out, WholeOf(d));
}

// How a column's values are read: the storage kind of its field type, with
// dates and binary data apart (worked out once per column, not per value).
// (Raw: a column without declared type, its value as SQLite has it.)
enum class TColumnRead : uint8_t { None, Int, Float, Date, Currency, Bool, Text, Blob, Raw };

TColumnRead ColumnReadOf(TFieldType type) {
  switch (StorageKindOf(type)) {
    case TStorageKind::Int: return TColumnRead::Int;
    case TStorageKind::Float: return IsDateType(type) ? TColumnRead::Date : TColumnRead::Float;
    case TStorageKind::Currency: return TColumnRead::Currency;
    case TStorageKind::Bool: return TColumnRead::Bool;
    case TStorageKind::Text: return IsBlobType(type) ? TColumnRead::Blob : TColumnRead::Text;
    default: return TColumnRead::None;
  }
}

// Reads one column of the current row into `out`, a null value, as `how`
// (ColumnReadOf the field type) says. A null or unreadable column leaves it
// null.
[[gnu::always_inline]] inline void ReadColumnInto(TDBValue& out, sqlite3_stmt* st, int col, TColumnRead how) {
  // The column's value is read through one look-up of the column (each
  // sqlite3_column_* call looks it up again); the statement belongs to this
  // thread.
  sqlite3_value* cv = sqlite3_column_value(st, col);
  int vt = sqlite3_value_type(cv);
  if (vt == SQLITE_NULL) return;
  switch (how) {
    case TColumnRead::Int:
      ReadWholeInto(out, cv, vt);
      return;
    case TColumnRead::Date:
      ReadDateInto(out, cv, vt);
      return;
    case TColumnRead::Float:
      SetNull<double>(out, sqlite3_value_double(cv));
      return;
    case TColumnRead::Currency:
      ReadAmountInto(out, cv, vt);
      return;
    case TColumnRead::Bool:
      if (vt == SQLITE_TEXT) {
        String u = UpperCase(String(reinterpret_cast<const char*>(sqlite3_value_text(cv))));
        SetNull<bool>(out, u == "TRUE" || u == "YES" || u == "-1" || u == "1");
      } else {
        SetNull<bool>(out, sqlite3_value_int64(cv) != 0);
      }
      return;
    case TColumnRead::Text:
      if (vt != SQLITE_BLOB) {
        const unsigned char* p = sqlite3_value_text(cv);
        int n = sqlite3_value_bytes(cv);
        SetNull<String>(out, reinterpret_cast<const char*>(p), size_t(n));
        return;
      }
      [[fallthrough]];
    case TColumnRead::Blob: {
      const void* p = sqlite3_value_blob(cv);
      int n = sqlite3_value_bytes(cv);
      SetNull<String>(out, static_cast<const char*>(p), size_t(n));
      return;
    }
    default:
      return;
  }
}

TDBValue ReadColumn(sqlite3_stmt* st, int col, TFieldType type) {
  TDBValue v;
  ReadColumnInto(v, st, col, ColumnReadOf(type));
  return v;
}

// A column without declared type (an expression): the raw SQLite value.
TDBValue ReadRaw(sqlite3_stmt* st, int col) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return Int64(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: return sqlite3_column_double(st, col);
    case SQLITE_BLOB:
      return String(static_cast<const char*>(sqlite3_column_blob(st, col)), size_t(sqlite3_column_bytes(st, col)));
    default:
      return String(reinterpret_cast<const char*>(sqlite3_column_text(st, col)), size_t(sqlite3_column_bytes(st, col)));
  }
}

// Reads the current row's columns into `values`, null values, each as
// `reads` says; answers whether none of them holds memory of its own.
// (A function of its own: the loop keeps what it uses in registers.)
[[gnu::noinline]] bool ReadRowInto(TDBValue* values, sqlite3_stmt* st, const TColumnRead* reads, size_t ncols) {
  bool ownsNothing = true;
  for (size_t c = 0; c < ncols; ++c) {
    if (reads[c] != TColumnRead::Raw) ReadColumnInto(values[c], st, int(c), reads[c]);
    else values[c] = ReadRaw(st, int(c));
    ownsNothing = ownsNothing && !DBValueHoldsMemory(values[c]);
  }
  return ownsNothing;
}

// A value of a column without declared type, read raw, in the storage kind
// of the type decided for the column.
void ConvertUntyped(TDBValue& v, TFieldType t) {
  if (DBValueIsNull(v)) return;
  switch (StorageKindOf(t)) {
    case TStorageKind::Text:
      if (v.index() == 1) v = IntToStr(std::get<Int64>(v));
      else if (v.index() == 2) v = FloatToStr(std::get<double>(v));
      break;
    case TStorageKind::Float:
      if (v.index() == 1) v = double(std::get<Int64>(v));
      else if (v.index() == 4) v = StrToFloatDef(std::get<String>(v), 0);
      break;
    case TStorageKind::Int:
      if (v.index() == 2) v = Int64(std::nearbyint(std::get<double>(v)));
      else if (v.index() == 4) v = StrToInt64Def(std::get<String>(v), 0);
      break;
    default:
      break;
  }
}

// Binds a date in its storage form; a date that has none (before year 1,
// after 9999) is refused rather than stored as something else.
void BindDate(sqlite3_stmt* st, int index, double d) {
  if (DateStoredAsDayNumber(d)) {
    sqlite3_bind_double(st, index, d);
    return;
  }
  char iso[19];
  if (!DateTimeToStorageForm(d, iso)) DateTimeToISO(d);   // (raises)
  sqlite3_bind_text(st, index, iso, 19, SQLITE_TRANSIENT);
}

// Binds a cached value in the storage forms of the database.
void BindValue(sqlite3_stmt* st, int index, const TDBValue& v, TFieldType type) {
  switch (v.index()) {
    case 0: sqlite3_bind_null(st, index); return;
    case 1:
      if (StorageKindOf(type) == TStorageKind::Currency)
        BindAmount(st, index, std::get<Int64>(v));
      else
        sqlite3_bind_int64(st, index, std::get<Int64>(v));
      return;
    case 2:
      if (IsDateType(type)) {
        BindDate(st, index, std::get<double>(v));
      } else {
        sqlite3_bind_double(st, index, std::get<double>(v));
      }
      return;
    case 3: sqlite3_bind_int(st, index, std::get<bool>(v) ? 1 : 0); return;
    default: {
      BindText(st, index, std::get<String>(v),
               IsBlobType(type) && type != ftMemo && type != ftWideMemo && type != ftFmtMemo);
      return;
    }
  }
}

String QuoteName(const String& n) {
  String out = "\"";
  for (char c : n) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool IsSqlWordChar(char c) { return std::isalnum((unsigned char)c) || c == '_' || (unsigned char)c >= 0x80; }

// Whether the upper-cased SQL contains the keyword outside quotes.
bool HasKeyword(const String& sql, const char* kw) {
  String u = UpperCase(sql);
  size_t n = strlen(kw);
  char quote = 0;
  for (size_t i = 0; i < u.size(); ++i) {
    char c = u[i];
    if (quote) { if (c == quote) quote = 0; continue; }
    if (c == '\'' || c == '"') { quote = c; continue; }
    if (c == '[') { quote = ']'; continue; }
    if (u.compare(i, n, kw) == 0 && (i == 0 || !IsSqlWordChar(u[i - 1])) &&
        (i + n >= u.size() || !IsSqlWordChar(u[i + n])))
      return true;
  }
  return false;
}

// The statement with the base table's rowid added as the last column: put
// before the statement's own FROM (outside quotes and parentheses), so that
// ORDER BY items given by column number keep meaning the same columns.
// Empty when the statement has no such FROM.
String WithHiddenRowId(const String& sql, const String& qualifier) {
  String u = UpperCase(sql);
  size_t sel = u.find("SELECT");
  if (sel == String::npos) return String();
  char quote = 0;
  int depth = 0;
  for (size_t i = sel + 6; i < u.size(); ++i) {
    char c = u[i];
    if (quote) { if (c == quote) quote = 0; continue; }
    if (c == '\'' || c == '"') { quote = c; continue; }
    if (c == '[') { quote = ']'; continue; }
    if (c == '(') { ++depth; continue; }
    if (c == ')') { --depth; continue; }
    if (depth == 0 && u.compare(i, 4, "FROM") == 0 && !IsSqlWordChar(u[i - 1]) &&
        (i + 4 >= u.size() || !IsSqlWordChar(u[i + 4])))
      return sql.substr(0, i) + ", " + qualifier + ".rowid AS " + SHiddenRowId + " " + sql.substr(i);
  }
  return String();
}

// The name by which the FROM clause refers to a table: its alias when it
// has one ("Orders o", "Orders AS o"), else the table name.
String TableQualifier(const String& sql, const String& table) {
  static const char* const keywords[] = {"WHERE", "INNER", "LEFT", "RIGHT", "JOIN", "ON", "ORDER", "GROUP",
                                         "HAVING", "UNION", "LIMIT", "CROSS", "OUTER", "NATURAL", "FULL"};
  String u = UpperCase(sql);
  String t = UpperCase(table);
  size_t from = u.find("FROM");
  size_t i = from == String::npos ? 0 : from;
  while ((i = u.find(t, i)) != String::npos) {
    size_t e = i + t.size();
    bool bracket = i > 0 && (u[i - 1] == '[' || u[i - 1] == '"');
    if (bracket) ++e;
    bool wordStart = i == 0 || !IsSqlWordChar(u[i - 1]);
    if (!wordStart || (e < u.size() && IsSqlWordChar(u[e]) && !bracket)) { i += t.size(); continue; }
    size_t p = e;
    while (p < u.size() && u[p] == ' ') ++p;
    if (u.compare(p, 3, "AS ") == 0) { p += 3; while (p < u.size() && u[p] == ' ') ++p; }
    size_t q = p;
    while (q < u.size() && IsSqlWordChar(u[q])) ++q;
    if (q > p) {
      String word = u.substr(p, q - p);
      bool kw = false;
      for (const char* k : keywords) kw = kw || word == k;
      if (!kw) return sql.substr(p, q - p);
    }
    return QuoteName(table);
  }
  return QuoteName(table);
}

// The statement (its text up to its end) with the columns marked in `left`
// left unread where the row's key columns (`key`) hold values: SQLite
// folds the statement into the one around it, which reads them only where
// the key is null, and so does not read them from the file for the others
// (a long memo is otherwise read whole, page by page, for each row). The
// columns stay named, so SQLite reads the same rows in the same order
// (with the memo named by nothing, an index holding the other columns
// could be read in its order instead of the table); the columns keep their
// places.
String WithColumnsUnread(const String& statement, const std::vector<bool>& left, const std::vector<int>& key) {
  size_t end = statement.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(statement[end - 1]))) --end;
  if (end > 0 && statement[end - 1] == ';') --end;
  auto name = [](size_t c) { return "c" + IntToStr(Integer(c) + 1); };
  String keyless;
  for (int k : key) keyless += (keyless.empty() ? "" : " OR ") + name(size_t(k)) + " IS NULL";
  String names, listed;
  for (size_t c = 0; c < left.size(); ++c) {
    names += (c ? ", " : "") + name(c);
    listed += (c ? ", " : "") + (left[c] ? "CASE WHEN " + keyless + " THEN " + name(c) + " END" : name(c));
  }
  // (On a line of its own: the statement may end in a remark.)
  return "WITH " + String(SStatementWrapper) + "(" + names + ") AS (\n" + statement.substr(0, end) + "\n) SELECT " +
         listed + " FROM " + SStatementWrapper;
}

// The plan SQLite makes for a statement (EXPLAIN QUERY PLAN), a line for
// each of its steps: the step's depth in the plan and SQLite's words for
// it. Empty where the statement does not prepare. (`unanswered` is set
// where SQLite could not answer: no prepare, a failed step.)
template <class Prepare>
std::vector<String> QueryPlan(const String& statement, Prepare&& prepare, bool* unanswered = nullptr) {
  std::vector<String> plan;
  TSqlStatement st;
  if (!prepare("EXPLAIN QUERY PLAN " + statement, st)) {
    if (unanswered) *unanswered = true;
    return plan;
  }
  std::unordered_map<int, size_t> depths;
  int rc;
  while ((rc = BoundStep(st.S)) == SQLITE_ROW) {
    const int id = sqlite3_column_int(st.S, 0), parent = sqlite3_column_int(st.S, 1);
    const auto above = depths.find(parent);
    const size_t depth = above == depths.end() ? 0 : above->second + 1;
    depths[id] = depth;
    const char* words = reinterpret_cast<const char*>(sqlite3_column_text(st.S, 3));
    plan.push_back(String(depth, ' ') + (words ? words : ""));
  }
  if (rc != SQLITE_DONE && unanswered) *unanswered = true;
  return plan;
}

// Whether a plan is of loops over the tables of the statement's FROM alone,
// each reading the rows of one: no compound of statements, no subquery, no
// view or common table SQLite runs apart (each of which may answer rows
// that are of no table's, or of another), with at most the temporary
// b-trees of an ORDER BY, a GROUP BY or a DISTINCT and the filters of a
// join.
bool PlanOfTableLoops(const std::vector<String>& plan) {
  static const char* const loops[] = {"SCAN ", "SEARCH ", "USE TEMP B-TREE FOR ", "BLOOM FILTER ON "};
  for (const String& line : plan) {
    bool loop = false;
    for (const char* l : loops) loop = loop || line.compare(0, std::strlen(l), l) == 0;
    if (!loop) return false;
  }
  return !plan.empty();
}

// Whether the program SQLite compiles for a statement (EXPLAIN) reads the
// table whose b-tree is at page `table` of the main database as one table
// of its FROM: its b-tree opened by one cursor at most, its indexes
// (`indexes`) by one at most, and where both are, the index cursor finding
// the row in the table's (a table joined with itself opens it twice, or
// reads one of them in an index alone).
template <class Prepare>
bool ReadsTableOnce(const String& statement, Prepare&& prepare, int table, const std::vector<int>& indexes,
                    bool* unanswered = nullptr) {
  TSqlStatement st;
  if (!prepare("EXPLAIN " + statement, st)) {
    if (unanswered) *unanswered = true;
    return false;
  }
  std::vector<int> tableCursors, indexCursors;
  std::vector<std::pair<int, int>> seeks;
  auto add = [](std::vector<int>& to, int cursor) {
    if (std::find(to.begin(), to.end(), cursor) == to.end()) to.push_back(cursor);
  };
  constexpr int kRootInRegister = 0x10;   // (OPFLAG_P2ISREG: the b-tree's page is computed)
  int rc;
  while ((rc = BoundStep(st.S)) == SQLITE_ROW) {
    const char* op = reinterpret_cast<const char*>(sqlite3_column_text(st.S, 1));
    if (!op) continue;
    const int p1 = sqlite3_column_int(st.S, 2), p2 = sqlite3_column_int(st.S, 3), p3 = sqlite3_column_int(st.S, 4);
    if (std::strcmp(op, "OpenRead") == 0 || std::strcmp(op, "OpenWrite") == 0 || std::strcmp(op, "ReopenIdx") == 0) {
      if (sqlite3_column_int(st.S, 6) & kRootInRegister) return false;
      if (p3 != 0) continue;   // (another database's)
      if (p2 == table) add(tableCursors, p1);
      else if (std::find(indexes.begin(), indexes.end(), p2) != indexes.end()) add(indexCursors, p1);
    } else if (std::strcmp(op, "DeferredSeek") == 0) {
      seeks.emplace_back(p1, p3);
    }
  }
  if (rc != SQLITE_DONE) {
    if (unanswered) *unanswered = true;
    return false;
  }
  if (tableCursors.size() > 1 || indexCursors.size() > 1 || (tableCursors.empty() && indexCursors.empty()))
    return false;
  return tableCursors.empty() || indexCursors.empty() ||
         std::find(seeks.begin(), seeks.end(), std::make_pair(indexCursors[0], tableCursors[0])) != seeks.end();
}

// How a statement's plan (QueryPlan) reads a table of the main database
// (`table`), told by the loops SQLite lists: those that give the
// statement's rows (at the top, or in a view or subquery of its FROM that
// SQLite runs apart), and whether one of them is in a compound of
// statements (UNION, UNION ALL, INTERSECT, EXCEPT), whose rows are of
// several tables that the columns' origins (SQLite names one of them) do
// not tell apart. A loop in a subquery of a condition or of a value gives
// no rows. A loop is the table's where SQLite names it or one of its
// indexes; one named by a name that is no table, view or subquery of the
// plan (an alias) may be: counted as the table's.
struct TTableLoops {
  int Rows = 0;              // loops over the table that give the statement's rows
  int All = 0;               // every loop over the table
  bool InCompound = false;   // one of the row loops is in a compound
};

TTableLoops LoopsOverTable(sqlite3* db, const std::vector<String>& plan, const String& table) {
  TTableLoops loops;
  // The names of the schema: tables and views, and each index's table.
  std::unordered_map<String, String> indexTables;
  std::vector<String> others;
  {
    TSqlStatement q;
    const char* const sql = "SELECT type, name, tbl_name FROM main.sqlite_schema WHERE type IN ('table', 'view', 'index')";
    if (SqlitePrepare(db, sql, -1, &q.S, nullptr) == SQLITE_OK)
      while (BoundStep(q.S) == SQLITE_ROW) {
        auto text = [&](int c) {
          const char* t = reinterpret_cast<const char*>(sqlite3_column_text(q.S, c));
          return String(t ? t : "");
        };
        if (text(0) == "index") indexTables[UpperCase(text(1))] = text(2);
        else if (!SameText(text(1), table)) others.push_back(UpperCase(text(1)));
      }
  }
  // The subqueries SQLite runs apart, by the names their loops are given.
  for (const String& line : plan) {
    const String words = line.substr(std::min(line.size(), line.find_first_not_of(' ')));
    for (const char* apart : {"CO-ROUTINE ", "MATERIALIZE "})
      if (words.compare(0, std::strlen(apart), apart) == 0) others.push_back(UpperCase(words.substr(std::strlen(apart))));
  }
  others.push_back("CONSTANT ROW");   // (a SELECT without FROM)
  enum Kind { kRows, kCompound, kAside, kOneLoop };
  struct Above {
    size_t Depth;
    Kind Under;
    bool Counted;   // (kOneLoop: the loop of a MULTI-INDEX OR, counted at its first search)
  };
  std::vector<Above> above;
  for (const String& line : plan) {
    const size_t depth = line.find_first_not_of(' ');
    if (depth == String::npos) continue;
    while (!above.empty() && above.back().Depth >= depth) above.pop_back();
    const Kind under = above.empty() ? kRows : above.back().Under;
    const String words = line.substr(depth);
    auto starts = [&](const char* w) { return words.compare(0, std::strlen(w), w) == 0; };
    Kind kind = under;
    if (under != kAside && under != kOneLoop) {
      if (starts("COMPOUND QUERY") || starts("MERGE (")) kind = kCompound;
      else if (starts("SCALAR SUBQUERY") || starts("CORRELATED SCALAR SUBQUERY") || starts("LIST SUBQUERY") ||
               starts("CORRELATED LIST SUBQUERY"))
        kind = kAside;
      else if (starts("MULTI-INDEX OR")) kind = kOneLoop;
    }
    above.push_back({depth, kind, false});
    const bool scan = starts("SCAN "), search = starts("SEARCH ");
    if (!scan && !search) continue;
    String name = words.substr(scan ? 5 : 7);
    String index;
    if (const size_t using_ = name.find(" USING "); using_ != String::npos) {
      const String how = name.substr(using_ + 7);
      name.resize(using_);
      for (const char* by : {"INDEX ", "COVERING INDEX "})
        if (how.compare(0, std::strlen(by), by) == 0) index = how.substr(std::strlen(by), how.find(" (") - std::strlen(by));
    }
    bool ours;
    if (const auto i = indexTables.find(UpperCase(index)); !index.empty() && i != indexTables.end())
      ours = SameText(i->second, table);
    else
      ours = SameText(name, table) ||
             std::find(others.begin(), others.end(), UpperCase(name)) == others.end();
    if (!ours) continue;
    // (The searches of a MULTI-INDEX OR are one loop.)
    size_t multi = 0;
    while (multi < above.size() && above[multi].Under != kOneLoop) ++multi;
    Kind of = under;
    if (multi < above.size()) {
      if (above[multi].Counted) continue;
      above[multi].Counted = true;
      of = multi == 0 ? kRows : above[multi - 1].Under;
    }
    ++loops.All;
    if (of == kRows) ++loops.Rows;
    if (of == kCompound) {
      ++loops.Rows;
      loops.InCompound = true;
    }
  }
  return loops;
}

// The cursors the program SQLite compiles for a statement (EXPLAIN) opens
// on the b-tree at page `root` of the main database (a table's own; for a
// table WITHOUT ROWID, its primary key's): one for each loop over the table
// that reads the table itself rather than an index alone.
template <class Prepare>
int CursorsOnBTree(const String& statement, Prepare&& prepare, int root) {
  TSqlStatement st;
  if (!prepare("EXPLAIN " + statement, st)) return -1;
  std::vector<int> cursors;
  while (BoundStep(st.S) == SQLITE_ROW) {
    const char* op = reinterpret_cast<const char*>(sqlite3_column_text(st.S, 1));
    if (!op || (std::strcmp(op, "OpenRead") != 0 && std::strcmp(op, "ReopenIdx") != 0)) continue;
    const int p1 = sqlite3_column_int(st.S, 2), p2 = sqlite3_column_int(st.S, 3), p3 = sqlite3_column_int(st.S, 4);
    if (p3 == 0 && p2 == root && std::find(cursors.begin(), cursors.end(), p1) == cursors.end()) cursors.push_back(p1);
  }
  return int(cursors.size());
}

// The b-trees of a table of the main database: its own page, and its
// indexes' (ReadsTableOnce); false where the file has no such table.
bool TableBTrees(sqlite3* db, const String& table, int& root, std::vector<int>& indexes) {
  root = 0;
  indexes.clear();
  TSqlStatement q;
  const char* const sql =
      "SELECT type = 'table', rootpage FROM main.sqlite_schema WHERE rootpage > 0 AND"
      " ((type = 'table' AND name = ?1 COLLATE NOCASE) OR (type = 'index' AND tbl_name = ?1 COLLATE NOCASE))";
  if (SqlitePrepare(db, sql, -1, &q.S, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(q.S, 1, table.data(), int(table.size()), SQLITE_TRANSIENT);
  while (BoundStep(q.S) == SQLITE_ROW) {
    if (sqlite3_column_int(q.S, 0)) root = sqlite3_column_int(q.S, 1);
    else indexes.push_back(sqlite3_column_int(q.S, 1));
  }
  return root > 0;
}

// The columns of a table's primary key that `column = ?` compares by
// another collation than the key's own index does (the column declared
// COLLATE NOCASE or RTRIM, its key COLLATE BINARY: 'a' and 'A' are two
// keys, yet `k = 'A'` finds both rows), each with the index's collation.
// Empty where every key column compares as its index: a key that is the
// rowid (an integer), a table whose key has no index (a tool rebuilt it
// without one), or the same collation on both.
std::vector<std::pair<String, String>> KeyIndexCollations(sqlite3* db, const String& table) {
  std::vector<std::pair<String, String>> differing;
  TSqlStatement st;
  const char* const sql =
      "SELECT x.name, x.coll FROM pragma_index_list(?1, 'main') l, pragma_index_xinfo(l.name, 'main') x"
      " WHERE l.origin = 'pk' AND x.key = 1 AND x.cid >= 0 ORDER BY x.seqno";
  if (SqlitePrepare(db, sql, -1, &st.S, nullptr) != SQLITE_OK) return differing;
  sqlite3_bind_text(st.S, 1, table.data(), int(table.size()), SQLITE_TRANSIENT);
  while (BoundStep(st.S) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st.S, 0));
    const char* coll = reinterpret_cast<const char*>(sqlite3_column_text(st.S, 1));
    if (!name || !coll) continue;
    const char* own = nullptr;
    if (sqlite3_table_column_metadata(db, "main", table.c_str(), name, nullptr, &own, nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        !own || sqlite3_stricmp(own, coll) != 0)
      differing.emplace_back(name, coll);
  }
  return differing;
}

// Whether `key = ?` over a table's primary key columns (`key`) finds one
// row at most, the row the index of the key tells apart (see
// KeyIndexCollations): only there does a record's key name the row its
// memo is read from later. A column compared exactly (BINARY, as the
// program's tables all are) does, whatever its index compares: only
// another comparison has the index asked.
bool KeyComparesAsItsIndex(sqlite3* db, const String& table, const std::vector<String>& key) {
  for (const String& k : key) {
    const char* own = nullptr;
    if (sqlite3_table_column_metadata(db, "main", table.c_str(), k.c_str(), nullptr, &own, nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        !own || sqlite3_stricmp(own, "BINARY") != 0)
      return KeyIndexCollations(db, table).empty();
  }
  return true;
}

}  // namespace

struct TCustomADODataSet::Column {
  String Origin;          // column name in the base table
  String Table;           // the table the column comes from ("" for an expression)
  bool TableKey = false;  // part of that table's primary key
  bool Writable = false;  // belongs to the base table
  bool Key = false;       // part of the base table's primary key
  bool AutoInc = false;   // the integer primary key the database assigns
  bool Typed = true;      // declared type known (else decided from the values)
  bool Deferred = false;  // read when first asked for (ColumnDeferred)
};

// ---------------------------------------------------------------------------

TCustomADODataSet::TCustomADODataSet(TComponent* owner) : TDataSet(owner), FParameters(this) {}

TCustomADODataSet::~TCustomADODataSet() {
  if (FConnection) {
    ReleaseTransactionEnds();
    FConnection->UnregisterDataSet(this);
  }
}

void TCustomADODataSet::ReleaseTransactionEnds() {
  if (!FConnection) return;
  auto* heir = dynamic_cast<TCustomADODataSet*>(RecordsSharedWith());
  if (heir && heir->FConnection == FConnection) FConnection->HandOverTransactionEnds(this, heir);
  else FConnection->ForgetTransactionEnds(this);
}

void TCustomADODataSet::SetConnection(TADOConnection* c) {
  if (c == FConnection) return;
  if (Active()) Close();
  if (FConnection) FConnection->UnregisterDataSet(this);
  FConnection = c;
  if (c) c->RegisterDataSet(this);
}

void TCustomADODataSet::SetLockType(TADOLockType v) {
  CheckInactive();
  FLockType = v;
}

void TCustomADODataSet::SetCommandText(const String& v) {
  if (Active()) Close();
  FCommandText = v;
  FParameters.ParseSQL(GetCommandSQL());
}

bool TCustomADODataSet::CanModify() const { return !ReadOnly() && FLockType != ltReadOnly; }

String TCustomADODataSet::GetCommandSQL() const {
  if (FCommandType == cmdTable || FCommandType == cmdTableDirect) return "select * from " + QuoteName(Trim(FCommandText));
  return FCommandText;
}

void TCustomADODataSet::ParamsChanged() {}

String TCustomADODataSet::DescribeRecord(const TField* field) const {
  const Integer c = field ? field->FieldNo() - 1 : -1;
  if (c < 0 || size_t(c) >= FColumns.size() || FColumns[size_t(c)].Table.empty()) return {};
  const String& table = FColumns[size_t(c)].Table;
  String keys, where;
  std::vector<const TField*> keyFields;
  for (size_t k = 0; k < FColumns.size(); ++k) {
    if (!FColumns[k].TableKey || !SameText(FColumns[k].Table, table)) continue;
    const TField* key = Fields().FieldByNumber(Integer(k) + 1);
    if (!key) continue;
    keys += (keys.empty() ? "" : "、") + FColumns[k].Origin + " 为 " + (key->IsNull() ? String("Null") : key->AsString());
    where += (where.empty() ? "" : " AND ") + QuoteName(FColumns[k].Origin) + " = ?";
    keyFields.push_back(key);
  }
  const TRecordData* rec = FHasRowIdColumn && SameText(table, FBaseTable) ? ActiveRecordData() : nullptr;
  // In the words of the program's windows where it told them: the record
  // as the file names it, found by its row number or its key.
  if (HasRecordWords(table) && FConnection && FConnection->Handle()) {
    sqlite3* db = FConnection->Handle();
    if (rec) return StoredRecordInWords(db, table, rec->RowKey);
    sqlite3_stmt* st = nullptr;
    sqlite3_int64 rowid = 0;
    bool found = false;
    if (!keyFields.empty() &&
        SqlitePrepare(db, ("SELECT rowid FROM " + QuoteName(table) + " WHERE " + where).c_str(), -1, &st,
                           nullptr) == SQLITE_OK) {
      for (size_t k = 0; k < keyFields.size(); ++k) {
        const String v = keyFields[k]->AsString();
        if (keyFields[k]->IsNull()) sqlite3_bind_null(st, int(k) + 1);
        else sqlite3_bind_text(st, int(k) + 1, v.data(), int(v.size()), SQLITE_TRANSIENT);
      }
      if (BoundStep(st) == SQLITE_ROW) {
        rowid = sqlite3_column_int64(st, 0);
        found = true;
      }
    }
    sqlite3_finalize(st);
    if (found) return StoredRecordInWords(db, table, rowid);
  }
  if (keys.empty() && rec) keys = "rowid 为 " + IntToStr(rec->RowKey);
  return "数据表 " + table + " 中" + (keys.empty() ? String("的一条记录") : " " + keys + " 的记录");
}

String TCustomADODataSet::DescribeField(const TField* field) const {
  const Integer c = field ? field->FieldNo() - 1 : -1;
  if (c >= 0 && size_t(c) < FColumns.size() && HasRecordWords(FColumns[size_t(c)].Table))
    return FieldInWords(FColumns[size_t(c)].Table, FColumns[size_t(c)].Origin);
  return TDataSet::DescribeField(field);
}

Int64 TCustomADODataSet::LongestValueBytes(const TField*) const { return AcceptedValueLength(); }

void TCustomADODataSet::InternalOpen() {
  if (FCloning) {
    // A clone: the source's records (shared: changes posted through one are
    // seen by the other) with a cursor of its own.
    TCustomADODataSet* src = FCloneSource;
    FieldDefs().Clear();
    for (Integer i = 0; i < src->FieldDefs().Count(); ++i) {
      const TFieldDef& d = src->FieldDefs()[i];
      TFieldDef& nd = FieldDefs().Add(d.Name, d.DataType, d.Size, d.Required);
      nd.Precision = d.Precision;
      nd.ReadOnly = d.ReadOnly;
    }
    FBaseTable = src->FBaseTable;
    FColumns = src->FColumns;
    FKeyByRowId = src->FKeyByRowId;
    FHasRowIdColumn = src->FHasRowIdColumn;
    FDeferKeyNames = src->FDeferKeyNames;
    FDeferKeyColumns = src->FDeferKeyColumns;
    FDeferredKeys = src->FDeferredKeys;
    FStoredKeys = src->FStoredKeys;
    FKeyCollations = src->FKeyCollations;
    FKeyCollationsKnown = src->FKeyCollationsKnown;
    FReadStatement = src->FReadStatement;
    FRowsNamed = src->FRowsNamed;
    FRowsUnnamed = src->FRowsUnnamed;
    ShareRecords(src);
    return;
  }
  if (!FConnection) DatabaseError("没有指定数据连接 (Connection 或 ConnectionString)", this);
  if (GetDataSource()) SetParamsFromMaster();
  ReadRows(true);
}

void TCustomADODataSet::InternalClose() {
  FHaveMasterValues = false;
  FDeferredRead.reset();
  FDeferredAhead.reset();
  FDeferredKeys.reset();
  FStoredKeys.reset();
  FDeferredNextPos = -1;
  FDeferredRun = 0;
  ReleaseTransactionEnds();
}

bool TCustomADODataSet::ColumnDeferred(Integer column) const {
  return column >= 0 && size_t(column) < FColumns.size() && FColumns[size_t(column)].Deferred;
}

namespace {
// Records read in order (a grid or an export walking the list) have the
// deferred columns of the records after them read with theirs, in one
// statement: at most this many records, and no more once this many bytes
// have been read ahead (the one memo that passes it is the last).
constexpr size_t kReadAheadRecords = 64;
constexpr size_t kReadAheadBytes = size_t(2) << 20;
// A walk, not a look: the records read in order before the read ahead
// starts (a user stepping through the list to a record sees its memo as the
// file holds it when it is shown).
constexpr int kReadAheadAfter = 3;
}  // namespace

// The view position of a record asked for: the one after the record read
// before, the current one or the first (where walks go); -1 for another.
Integer TCustomADODataSet::DeferredViewPos(const TRecordData* rec) const {
  const Integer n = ViewCount();
  for (Integer pos : {FDeferredNextPos, RecNo() - 1, Integer(0)})
    if (pos >= 0 && pos < n && ViewRecord(pos) == rec) return pos;
  return -1;
}

// Each record's key as the file stores it, by the record's identity (the
// records a statement read have identities one after another): the values
// of the key's columns appended (AppendStoredValue); empty for a record
// whose key is null.
struct TCustomADODataSet::TDeferredKeys {
  UInt64 FirstId = 0;
  std::vector<String> Keys;
};

namespace {
// A value as the file stores it, appended to `key`: its kind and its bytes.
void AppendStoredValue(String& key, sqlite3_value* v) {
  const int type = sqlite3_value_type(v);
  key += char(type);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    char bytes[8];
    if (type == SQLITE_INTEGER) {
      const sqlite3_int64 i = sqlite3_value_int64(v);
      std::memcpy(bytes, &i, 8);
    } else {
      const double d = sqlite3_value_double(v);
      std::memcpy(bytes, &d, 8);
    }
    key.append(bytes, 8);
  } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
    const void* p = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(v)) : sqlite3_value_blob(v);
    const uint32_t n = uint32_t(sqlite3_value_bytes(v));
    key.append(reinterpret_cast<const char*>(&n), 4);
    key.append(static_cast<const char*>(p), n);
  }
}

// Binds the values of a key AppendStoredValue made to the markers from
// `i` on, each as the file stores it.
void BindStoredKey(sqlite3_stmt* st, int i, const String& key) {
  for (size_t at = 0; at < key.size(); ++i) {
    const int type = key[at++];
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
      if (type == SQLITE_INTEGER) {
        sqlite3_int64 v;
        std::memcpy(&v, key.data() + at, 8);
        sqlite3_bind_int64(st, i, v);
      } else {
        double v;
        std::memcpy(&v, key.data() + at, 8);
        sqlite3_bind_double(st, i, v);
      }
      at += 8;
    } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
      uint32_t n;
      std::memcpy(&n, key.data() + at, 4);
      at += 4;
      if (type == SQLITE_TEXT) sqlite3_bind_text(st, i, key.data() + at, int(n), SQLITE_TRANSIENT);
      else sqlite3_bind_blob(st, i, key.data() + at, int(n), SQLITE_TRANSIENT);
      at += n;
    } else {
      sqlite3_bind_null(st, i);
    }
  }
}
}  // namespace

namespace {
// The place of a record's key among keys kept by the records' identities
// (TDeferredKeys); null for a record not among them.
template <class Keys>
auto* KeyPlace(Keys* keys, const TRecordData* rec) {
  decltype(&keys->Keys[0]) place = nullptr;
  if (keys && rec->Id >= keys->FirstId && rec->Id - keys->FirstId < keys->Keys.size())
    place = &keys->Keys[rec->Id - keys->FirstId];
  return place;
}
}  // namespace

// The key of a record's deferred columns' row as read; null where it has none.
const String* TCustomADODataSet::DeferredKey(const TRecordData* rec) const {
  const String* key = KeyPlace(FDeferredKeys.get(), rec);
  return key && !key->empty() ? key : nullptr;
}

// " WHERE <key>" of a record's deferred columns' row.
String TCustomADODataSet::DeferredKeyCondition() const {
  String where;
  for (const String& k : FDeferKeyNames) where += (where.empty() ? " WHERE " : " AND ") + QuoteName(k) + " = ?";
  return where;
}

// The deferred columns of `st`'s row from column `col` on, into `rec`;
// answers the bytes read.
size_t TCustomADODataSet::TakeDeferredValues(sqlite3_stmt* st, int col, TRecordData* rec) {
  size_t bytes = 0;
  for (size_t c = 0; c < FColumns.size(); ++c) {
    if (!FColumns[c].Deferred) continue;
    bytes += size_t(sqlite3_column_bytes(st, col));
    TDBValue v = ReadColumn(st, col++, FieldDefs()[Integer(c)].DataType);
    // (Also the values kept to find the row: they are those read.)
    if (rec->Original) (*rec->Original)[c] = v;
    rec->Values[c] = std::move(v);
  }
  return bytes;
}

// Reads a record's deferred columns from its row, found by its primary
// key as the file stores it. A row the file no longer holds leaves them
// null: a change of the record then finds no row to write either. A record
// asked for right after the one before it in the dataset's order has the
// records after it read with it (ReadAhead).
void TCustomADODataSet::ReadDeferredValues(TRecordData* rec) {
  rec->Deferred = false;
  const String* key = DeferredKey(rec);
  if (!FConnection || FBaseTable.empty() || !key) return;
  const Integer pos = DeferredViewPos(rec);
  FDeferredRun = pos >= 0 && pos == FDeferredNextPos ? FDeferredRun + 1 : 0;
  FDeferredNextPos = pos >= 0 ? pos + 1 : -1;
  if (FDeferredRun >= kReadAheadAfter && ReadAhead(rec, pos)) return;
  if (!FDeferredRead) {
    auto st = std::make_unique<TSqlStatement>();
    String cols;
    for (const Column& c : FColumns)
      if (c.Deferred) cols += (cols.empty() ? "" : ", ") + QuoteName(c.Origin);
    const String text = "SELECT " + cols + " FROM main." + QuoteName(FBaseTable) + DeferredKeyCondition();
    if (SqlitePrepare(FConnection->Handle(), text.c_str(), int(text.size()), &st->S, nullptr) != SQLITE_OK)
      FConnection->RaiseError(text);
    FDeferredRead = std::move(st);
  }
  sqlite3_stmt* st = FDeferredRead->S;
  BindStoredKey(st, 1, *key);
  int rc;
  {
    TSqlNumbers numbers;
    rc = FConnection->Step(st);
  }
  if (rc == SQLITE_ROW) TakeDeferredValues(st, 0, rec);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    const String text = sqlite3_sql(st);
    sqlite3_reset(st);
    FConnection->RaiseError(text);
  }
  sqlite3_reset(st);
}

// Reads the deferred columns of `rec` (at view position `pos`) and of the
// deferred records after it, each row found as ReadDeferredValues finds
// it, in one statement: a SELECT for each record, joined by UNION ALL,
// whose first column says which record the row is of. The records not
// reached stay deferred. False when `rec` was not read so (the statement
// failed, or does not prepare): it is then read on its own, which says why
// it cannot be.
bool TCustomADODataSet::ReadAhead(TRecordData* rec, Integer pos) {
  std::vector<TRecordData*> batch{rec};
  std::vector<const String*> keys{DeferredKey(rec)};
  const Integer end = std::min<Integer>(ViewCount(), pos + Integer(kReadAheadRecords));
  for (Integer p = pos + 1; p < end; ++p) {
    TRecordData* next = ViewRecord(p);
    const String* key = next->Deferred ? DeferredKey(next) : nullptr;
    if (key) {
      batch.push_back(next);
      keys.push_back(key);
    }
  }
  if (!keys[0]) return false;
  if (batch.size() < 2) return false;
  if (!FDeferredAhead) {
    String cols;
    for (const Column& c : FColumns)
      if (c.Deferred) cols += ", " + QuoteName(c.Origin);
    const String from = " FROM main." + QuoteName(FBaseTable) + DeferredKeyCondition();
    String text;
    for (size_t i = 0; i < kReadAheadRecords; ++i)
      text += (i ? " UNION ALL SELECT " : "SELECT ") + std::to_string(i) + cols + from;
    auto st = std::make_unique<TSqlStatement>();
    if (SqlitePrepare(FConnection->Handle(), text.c_str(), int(text.size()), &st->S, nullptr) != SQLITE_OK)
      return false;
    FDeferredAhead = std::move(st);
  }
  sqlite3_stmt* st = FDeferredAhead->S;
  // (The records past the batch's find no row: their keys are null.)
  sqlite3_clear_bindings(st);
  const int parts = int(FDeferKeyNames.size());
  for (size_t i = 0; i < batch.size(); ++i) BindStoredKey(st, 1 + int(i) * parts, *keys[i]);
  sqlite3* db = FConnection->Handle();
  const bool inTransaction = !sqlite3_get_autocommit(db);
  size_t ahead = 0;
  bool first = false;
  int rc = SQLITE_DONE;
  {
    TSqlNumbers numbers;
    TADOConnection::TSteps steps(FConnection, st);
    while (ahead < kReadAheadBytes && (rc = steps.Step()) == SQLITE_ROW) {
      const sqlite3_int64 i = sqlite3_column_int64(st, 0);
      if (i < 0 || size_t(i) >= batch.size() || (i > 0 && !batch[size_t(i)]->Deferred)) continue;
      TRecordData* r = batch[size_t(i)];
      r->Deferred = false;
      const size_t bytes = TakeDeferredValues(st, 1, r);
      if (i == 0) first = true;
      else ahead += bytes;
    }
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE && inTransaction && sqlite3_get_autocommit(db)) {
    // (SQLite ended the transaction as it failed: that is told now.)
    const String text = sqlite3_sql(st);
    sqlite3_reset(st);
    FConnection->RaiseError(text);
  }
  sqlite3_reset(st);
  // (Another failure is the asked record's to tell, read on its own, or a
  // record's read ahead, read on its own when it is asked for.)
  if (!first) {
    FDeferredRun = 0;
    return false;
  }
  // The walk goes on at the first record it has still to read.
  FDeferredNextPos = end;
  for (Integer p = pos + 1; p < end; ++p)
    if (ViewRecord(p)->Deferred) {
      FDeferredNextPos = p;
      break;
    }
  return true;
}

// Whether the record's key names the row of its deferred columns (the
// base table's memos) as the statement `text` (run by `st`) reads it, as
// SQLite answers for the statement: the table is a table of the file with
// a primary key (the rowid of a table without one may be renumbered by a
// VACUUM), the statement answers each of the key's columns (a column of
// that name, or the hidden rowid column where the rowid is the key), which
// is bound as the file stores it (a key the program reads as a date, a
// flag or a number may be stored in another form) and read later only
// where it is not null, and the statement reads the table as one table of
// its FROM, in loops over tables alone (a table joined with itself, a view
// over a UNION, a subquery may answer a memo of another row than the key's,
// or of none). Sets FDeferKeyNames and FDeferKeyColumns, and `plan` to the
// statement's plan.
template <class Prepare>
bool TCustomADODataSet::KeyNamesRowsOnce(sqlite3_stmt* st, const String& text, Prepare&& prepare,
                                         std::vector<String>& plan) {
  FDeferKeyNames.clear();
  FDeferKeyColumns.clear();
  int table = 0;
  std::vector<String> key;
  std::vector<int> indexes;
  {
    TSqlStatement q;
    const char* const keyed =
        "SELECT x.name, s.rootpage FROM main.sqlite_schema s, pragma_table_xinfo(?1, 'main') x"
        " WHERE s.type = 'table' AND s.name = ?1 COLLATE NOCASE AND s.rootpage > 0 AND x.pk > 0"
        " UNION ALL SELECT NULL, rootpage FROM main.sqlite_schema"
        " WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE AND rootpage > 0";
    FDecisionUnanswered = true;
    if (SqlitePrepare(FConnection->Handle(), keyed, -1, &q.S, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_text(q.S, 1, FBaseTable.data(), int(FBaseTable.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = BoundStep(q.S)) == SQLITE_ROW) {
      if (const unsigned char* name = sqlite3_column_text(q.S, 0)) {
        key.emplace_back(reinterpret_cast<const char*>(name));
        table = sqlite3_column_int(q.S, 1);
      } else {
        indexes.push_back(sqlite3_column_int(q.S, 1));
      }
    }
    if (rc != SQLITE_DONE) return false;
    FDecisionUnanswered = false;
  }
  if (key.empty() || !KeyComparesAsItsIndex(FConnection->Handle(), FBaseTable, key)) return false;
  std::vector<int> columns;
  for (const String& k : key) {
    int found = -1;
    for (int c = 0; c < sqlite3_column_count(st) && found < 0; ++c) {
      const char* database = sqlite3_column_database_name(st, c);
      const char* t = sqlite3_column_table_name(st, c);
      const char* origin = sqlite3_column_origin_name(st, c);
      if (database && t && origin && std::strcmp(database, "main") == 0 && SameText(t, FBaseTable) &&
          SameText(origin, k))
        found = c;
    }
    if (found < 0) return false;
    columns.push_back(found);
  }
  plan = QueryPlan(text, prepare, &FDecisionUnanswered);
  if (!PlanOfTableLoops(plan) || !ReadsTableOnce(text, prepare, table, indexes, &FDecisionUnanswered)) return false;
  FDeferKeyNames = std::move(key);
  FDeferKeyColumns = std::move(columns);
  return true;
}

void TCustomADODataSet::ReadRows(bool defineFields) {
  // The records read replace those a transaction's outcome would change.
  FConnection->ForgetTransactionEnds(this);
  sqlite3* db = FConnection->Handle();
  String command = GetCommandSQL();
  if (Trim(command).empty()) DatabaseError("CommandText 不返回结果集", this);
  TParsedSQL parsed = ParseSQLParams(command);
  // Errors quote the text as the caller wrote it, not the rewritten one.
  // (The kinds of the answer's columns: a column computed of money, which
  // no declared type says, is money.)
  String columnKinds;
  String sql = FConnection->TranslateSQL(parsed.Text, command, parsed.Names, FParameters, &columnKinds);

  auto prepare = [&](const String& text, TSqlStatement& st, const char** tail = nullptr) {
    if (SqlitePrepare(db, text.c_str(), int(text.size()), &st.S, tail) != SQLITE_OK) return false;
    BindParameters(st.S, parsed.Names, 0, FParameters, command);
    return true;
  };

  TSqlStatement st;
  const char* tail = nullptr;
  if (!prepare(sql, st, &tail)) FConnection->RaiseError(command);
  // The text of the statement `st` runs (the rowid added below), and where
  // the statement ends in it.
  String running = sql;
  size_t runningEnd = tail ? size_t(tail - sql.c_str()) : sql.size();
  // A dataset shows the rows of one statement: a second one would be left
  // unrun without a word. (Blanks and remarks after it are no statement.)
  if (tail && tail < sql.c_str() + sql.size()) {
    TSqlStatement next;
    if (SqlitePrepare(db, tail, int(sql.c_str() + sql.size() - tail), &next.S, nullptr) != SQLITE_OK || next.S)
      throw EADOError("数据集只能执行一条 SQL 语句，这段 SQL 在第一条语句之后还有别的语句", command);
  }
  int cols = sqlite3_column_count(st.S);
  if (cols == 0) DatabaseError("CommandText 不返回结果集", this);

  if (defineFields) {
    // The base table: the table of the first column that comes from one.
    FBaseTable.clear();
    for (int c = 0; c < cols && FBaseTable.empty(); ++c)
      if (const char* t = sqlite3_column_table_name(st.S, c)) FBaseTable = t;
    bool simple = !FBaseTable.empty() && !HasKeyword(sql, "GROUP") && !HasKeyword(sql, "DISTINCT") &&
                  !HasKeyword(sql, "UNION") && !HasKeyword(sql, "EXCEPT") && !HasKeyword(sql, "INTERSECT");
    if (!simple) FBaseTable.clear();
    // Fetch the rowid of the base table as a hidden last column, so that
    // tables without a key can be written too.
    FHasRowIdColumn = false;
    if (!FBaseTable.empty()) {
      String injected = WithHiddenRowId(sql, TableQualifier(sql, FBaseTable));
      if (!injected.empty()) {
        TSqlStatement st2;
        const char* end = nullptr;
        if (prepare(injected, st2, &end) && sqlite3_column_count(st2.S) == cols + 1) {
          std::swap(st.S, st2.S);
          runningEnd = end ? size_t(end - injected.c_str()) : injected.size();
          running = std::move(injected);
          // The hidden column comes last in the statement.
          FHasRowIdColumn = true;
        }
      }
    }
    FieldDefs().Clear();
    FColumns.clear();
    bool anyKey = false;
    for (int c = 0; c < cols; ++c) {
      const char* name = sqlite3_column_name(st.S, c);
      const char* decl = sqlite3_column_decltype(st.S, c);
      const char* table = sqlite3_column_table_name(st.S, c);
      const char* origin = sqlite3_column_origin_name(st.S, c);
      Column col;
      int pk = 0, autoinc = 0, notnull = 0;
      if (table && origin) {
        const char* dt = nullptr;
        const char* coll = nullptr;
        sqlite3_table_column_metadata(db, nullptr, table, origin, &dt, &coll, &notnull, &pk, &autoinc);
        col.Origin = origin;
        col.Table = table;
        col.TableKey = pk != 0;
        col.Writable = !FBaseTable.empty() && SameText(table, FBaseTable);
        col.Key = col.Writable && pk;
        // An INTEGER PRIMARY KEY is the rowid: the database assigns it.
        col.AutoInc = col.Writable && pk && decl && UpperCase(Trim(decl)) == "INTEGER";
        if (col.AutoInc) autoinc = 1;
      }
      Integer size = 0;
      TFieldType type = decl ? TypeFromDecl(decl, autoinc != 0, size) : ftUnknown;
      // An amount computed of money (Sum(C), C * 2, DISTINCT C read as its
      // amount) is money, as Jet's answer says: a Currency field with all
      // its digits, not a Double of fifteen.
      if (!decl && columnKinds.size() == size_t(cols) && columnKinds[size_t(c)] == 'C') type = ftBCD;
      // So is a date the query or a view computes (D + 1): a date field.
      if (!decl && columnKinds.size() == size_t(cols) && columnKinds[size_t(c)] == 'D') type = ftDateTime;
      if (type == ftUnknown) {
        col.Typed = false;
        type = ftWideString;   // decided from the values below
      }
      String fname = name ? name : ("Column" + IntToStr(c + 1));
      // Duplicate names (o.ID, c.ID) get a suffix, as the provider does.
      String unique = fname;
      for (int k = 1; FieldDefs().IndexOf(unique) >= 0; ++k) unique = fname + "_" + IntToStr(k);
      TFieldDef& d = FieldDefs().Add(unique, type, size, false);
      if (type == ftBCD) d.Precision = 19;
      if (type == ftAutoInc) d.ReadOnly = true;
      anyKey = anyKey || col.Key;
      FColumns.push_back(col);
    }
    // Key by the primary key only when every key column is in the result.
    FKeyByRowId = true;
    if (anyKey) {
      TSqlStatement info;
      String pragma = "PRAGMA table_info(" + QuoteName(FBaseTable) + ")";
      if (SqlitePrepare(db, pragma.c_str(), -1, &info.S, nullptr) == SQLITE_OK) {
        bool all = true;
        while (BoundStep(info.S) == SQLITE_ROW) {
          if (sqlite3_column_int(info.S, 5) == 0) continue;
          String kname = reinterpret_cast<const char*>(sqlite3_column_text(info.S, 1));
          bool found = false;
          for (auto& c : FColumns) found = found || (c.Key && SameText(c.Origin, kname));
          all = all && found;
        }
        FKeyByRowId = !all;
      }
    }
    if (FKeyByRowId && !FHasRowIdColumn) FBaseTable.clear();   // cannot be written
  } else {
    // Requery: same statement shape as on Open.
    if (FHasRowIdColumn) {
      String injected = WithHiddenRowId(sql, TableQualifier(sql, FBaseTable));
      TSqlStatement st2;
      const char* end = nullptr;
      if (injected.empty() || !prepare(injected, st2, &end)) FConnection->RaiseError(command);
      std::swap(st.S, st2.S);
      runningEnd = end ? size_t(end - injected.c_str()) : injected.size();
      running = std::move(injected);
    }
  }
  // (What a write asks of the statement and the table, once.)
  FReadStatement = running.substr(0, runningEnd);
  if (defineFields) {
    FRowsNamed = -1;
    FRowsUnnamed.clear();
    FKeyCollationsKnown = false;
  }
  // The base table's memo and binary columns are left to SQLite unread
  // (ColumnDeferred) where the record's key names their row
  // (KeyNamesRowsOnce) and SQLite runs the statement so changed as it runs
  // the statement itself (the same plan: the same rows in the same order);
  // else they are read with the rows as the statement reads them.
  bool deferring = false;
  if (defineFields) {
    for (Column& col : FColumns) col.Deferred = false;
    if (!FBaseTable.empty())
      for (size_t c = 0; c < FColumns.size(); ++c) {
        Column& col = FColumns[c];
        const char* database = sqlite3_column_database_name(st.S, int(c));
        col.Deferred = col.Writable && col.Typed && !col.Key && IsBlobType(FieldDefs()[Integer(c)].DataType) &&
                       database && std::strcmp(database, "main") == 0;
      }
  }
  FDeferredRead.reset();
  FDeferredAhead.reset();
  FDeferredKeys.reset();
  FDeferredNextPos = -1;
  FDeferredRun = 0;
  if (std::any_of(FColumns.begin(), FColumns.end(), [](const Column& c) { return c.Deferred; })) {
    // (Decided once for the statement's text while the file's schema
    // stays the same: the translation just made looked at the schema.)
    const String plain = running.substr(0, runningEnd);
    TJetSchema& schema = *FConnection->FJetSchema;
    const TJetSchema::TReadDecision* known = schema.ReadDecision(plain);
    TJetSchema::TReadDecision decided;
    std::vector<bool> left;
    for (const Column& c : FColumns) left.push_back(c.Deferred);
    left.resize(size_t(sqlite3_column_count(st.S)), false);
    std::vector<String> plan;
    if (known) {
      if (known->Defers) {
        // (Decided so only where its loops read the table once, and nothing
        // else: its records' rows are named for a write too.)
        FRowsNamed = 1;
        FDeferKeyNames = known->KeyNames;
        FDeferKeyColumns = known->KeyColumns;
        TSqlStatement st2;
        if (prepare(known->Listed, st2) && sqlite3_column_count(st2.S) == int(left.size())) {
          std::swap(st.S, st2.S);
          deferring = true;
        }
      } else {
        FDeferKeyNames.clear();
        FDeferKeyColumns.clear();
      }
    } else if (FDecisionUnanswered = false; KeyNamesRowsOnce(st.S, plain, prepare, plan)) {
      // (Its loops read the table once, and nothing else: its records'
      // rows are named for a write too, see RowUnnamedInWords.)
      FRowsNamed = 1;
      const String listed = WithColumnsUnread(plain, left, FDeferKeyColumns);
      TSqlStatement st2;
      if (prepare(listed, st2) && sqlite3_column_count(st2.S) == int(left.size()) &&
          QueryPlan(listed, prepare, &FDecisionUnanswered) == plan) {
        std::swap(st.S, st2.S);
        deferring = true;
        decided = {true, FDeferKeyNames, FDeferKeyColumns, listed};
      } else {
        // (A wrapper that does not prepare is no answer either.)
        FDecisionUnanswered = FDecisionUnanswered || !st2.S;
      }
    }
    // (Not where SQLite left a question unanswered: another program's
    // lock a moment long, a want of memory.)
    if (!known && !FDecisionUnanswered) schema.RememberReadDecision(plain, std::move(decided));
  }
  std::shared_ptr<TDeferredKeys> keys;
  if (deferring) keys = std::make_shared<TDeferredKeys>();
  const std::vector<int>& keyColumns = FDeferKeyColumns;
  // The primary key a write finds a record's row by, as stored.
  std::shared_ptr<TDeferredKeys> storedKeys;
  std::vector<int> writeKeyColumns;
  if (!FBaseTable.empty() && !FKeyByRowId) {
    for (size_t c = 0; c < FColumns.size(); ++c)
      if (FColumns[c].Key) writeKeyColumns.push_back(int(c));
    storedKeys = std::make_shared<TDeferredKeys>();
  }

  const size_t ncols = FColumns.size();
  std::vector<TColumnRead> how(ncols);
  for (size_t c = 0; c < ncols; ++c)
    how[c] = FColumns[c].Typed ? ColumnReadOf(FieldDefs()[Integer(c)].DataType) : TColumnRead::Raw;
  // A record's key (the values of `columns`) kept as the file stores it,
  // under the record's identity; empty where one of them is null.
  auto keepStoredKey = [](TDeferredKeys& keys, const TRecordData* rec, sqlite3_stmt* rows,
                          const std::vector<int>& columns) -> const String& {
    if (keys.Keys.empty()) keys.FirstId = rec->Id;
    String& key = keys.Keys.emplace_back();
    for (int k : columns) {
      sqlite3_value* v = sqlite3_column_value(rows, k);
      if (sqlite3_value_type(v) == SQLITE_NULL) {
        key.clear();
        break;
      }
      AppendStoredValue(key, v);
    }
    return key;
  };
  // (Kept in locals: the loop calls out for every value, and members would
  // be read again after each call.)
  sqlite3_stmt* const rows = st.S;
  const TColumnRead* const reads = how.data();
  const bool rowIds = FHasRowIdColumn;
  int rc;
  {
    // (SQLite turns texts into numbers and numbers into texts as it runs.)
    TSqlNumbers numbers;
    TADOConnection::TSteps steps(FConnection, rows);
    while ((rc = steps.Step()) == SQLITE_ROW) {
      TRecordData* rec = AddRecord();
      if (keys) {
        // (A row with a null in its key, as a LEFT JOIN gives where
        // nothing matches, has its values read with it.)
        rec->Deferred = !keepStoredKey(*keys, rec, rows, keyColumns).empty();
      }
      if (storedKeys) keepStoredKey(*storedKeys, rec, rows, writeKeyColumns);
      if (rowIds) rec->RowKey = sqlite3_column_int64(rows, int(ncols));
      rec->Values.NoteOwnsNothing(ReadRowInto(rec->Values.data(), rows, reads, ncols));
    }
  }
  FDeferredKeys = std::move(keys);
  FStoredKeys = std::move(storedKeys);
  if (rc != SQLITE_DONE) FConnection->RaiseError(command);

  // Columns without declared type take the type their values have. (A
  // date the query computes is its storage text there, as the answer's
  // other dates are, also one kept as its day number.)
  for (size_t c = 0; c < ncols; ++c) {
    if (FColumns[c].Typed) continue;
    if (columnKinds.size() == ncols && columnKinds[c] == 'd')
      for (auto& r : RecordStore()) {
        TDBValue& v = r->Values[c];
        char iso[19];
        if (v.index() == 2 && DateTimeToStorageForm(std::get<double>(v), iso)) v = String(iso, 19);
      }
    bool anyText = false, anyFloat = false, anyInt = false, big = false;
    for (auto& r : Records()) {
      const TDBValue& v = r->Values[c];
      if (v.index() == 4) anyText = true;
      else if (v.index() == 2) anyFloat = true;
      else if (v.index() == 1) {
        anyInt = true;
        Int64 i = std::get<Int64>(v);
        big = big || i < INT32_MIN || i > INT32_MAX;
      }
    }
    TFieldType t = anyText ? ftWideString : anyFloat ? ftFloat : anyInt ? (big ? ftLargeint : ftInteger) : ftWideString;
    if (defineFields) {
      FieldDefs()[Integer(c)].DataType = t;
      if (t == ftWideString) FieldDefs()[Integer(c)].Size = 255;
    } else {
      t = FieldDefs()[Integer(c)].DataType;
    }
    for (auto& r : RecordStore()) ConvertUntyped(r->Values[c], t);
  }
  RecordsJustRead();
}

namespace {
// The forms a value is bound in (see BindValue), by the column's type.
enum TBindHow : uint8_t { bhInt, bhCurrency, bhFloat, bhDate, bhBool, bhText, bhBlob };

// How a column is bound: the kind of value it keeps (a value of another
// kind takes the general way) and the form it is bound in.
struct TBindStep {
  uint32_t Col;
  uint8_t Kind;
  uint8_t How;
};

TBindStep BindStepOf(uint32_t col, TFieldType type) {
  switch (StorageKindOf(type)) {
    case TStorageKind::Int: return {col, 1, bhInt};
    case TStorageKind::Currency: return {col, 1, bhCurrency};
    case TStorageKind::Float: return {col, 2, uint8_t(IsDateType(type) ? bhDate : bhFloat)};
    case TStorageKind::Bool: return {col, 3, bhBool};
    default:
      return {col, 4,
              uint8_t(IsBlobType(type) && type != ftMemo && type != ftWideMemo && type != ftFmtMemo ? bhBlob : bhText)};
  }
}

// Whether a date reads back from its storage form as it was (it is stored
// to the second): a whole day always does.
bool DateKeeps(double d) {
  if (d == std::trunc(d) || DateStoredAsDayNumber(d)) return true;
  char iso[19];
  TDateTime back;
  return DateTimeToStorageForm(d, iso) && ISOToDateTime(std::string_view(iso, 19), back) && back == d;
}

// Whether a value bound by BindValue reads back as it was: a float that is
// no number is bound as null, a date is stored to the second, an amount of
// money past 2^53 ten-thousandths keeps the digits its REAL holds.
bool ReadsBackAsBound(const TDBValue& v, TFieldType type) {
  if (v.index() == 2) {
    const double d = *std::get_if<double>(&v);
    return !std::isnan(d) && (!IsDateType(type) || DateKeeps(d));
  }
  if (v.index() == 1 && StorageKindOf(type) == TStorageKind::Currency) return AmountReadsBack(*std::get_if<Int64>(&v));
  return true;
}

// Which of the columns hold a value (one bit each; at most 64 columns).
uint64_t NonNullMask(const TDBValue* values, const std::vector<uint32_t>& columns) {
  uint64_t mask = 0;
  for (size_t k = 0; k < columns.size(); ++k) mask |= uint64_t(!DBValueIsNull(values[columns[k]])) << k;
  return mask;
}

// Binds a row's values to the markers from `first` on, column by column as
// `steps` says; answers whether every value reads back as it was bound.
bool BindInsertRow(sqlite3_stmt* st, int first, const std::vector<TBindStep>& steps, const TDBValue* values,
                   const std::vector<TFieldType>& types) {
  int i = first;
  bool asBound = true;
  for (const TBindStep& step : steps) {
    const TDBValue& v = values[step.Col];
    if (v.index() != step.Kind) {
      BindValue(st, i, v, types[step.Col]);
      asBound = asBound && ReadsBackAsBound(v, types[step.Col]);
    } else {
      switch (step.How) {
        case bhInt: sqlite3_bind_int64(st, i, *std::get_if<Int64>(&v)); break;
        case bhCurrency: {
          const Int64 raw = *std::get_if<Int64>(&v);
          BindAmount(st, i, raw);
          asBound = asBound && AmountReadsBack(raw);
          break;
        }
        case bhFloat: {
          const double d = *std::get_if<double>(&v);
          sqlite3_bind_double(st, i, d);
          asBound = asBound && !std::isnan(d);
          break;
        }
        case bhBool: sqlite3_bind_int(st, i, *std::get_if<bool>(&v) ? 1 : 0); break;
        case bhText: BindText(st, i, *std::get_if<String>(&v)); break;
        case bhDate: {
          const double d = *std::get_if<double>(&v);
          BindDate(st, i, d);
          asBound = asBound && DateKeeps(d);
          break;
        }
        default:   // binary data
          BindValue(st, i, v, types[step.Col]);
          asBound = asBound && ReadsBackAsBound(v, types[step.Col]);
          break;
      }
    }
    ++i;
  }
  return asBound;
}
}  // namespace

void TCustomADODataSet::CheckWritable() const {
  if (FBaseTable.empty())
    DatabaseError("关键字段的信息不足，不能更新或刷新", this);
}

// The statements of one write-back (a Post, an UpdateBatch), prepared once
// and kept by the shape of the change they write: a batch of rows that set
// the same columns runs one statement.
class TCustomADODataSet::WriteSession {
 public:
  explicit WriteSession(TADOConnection* conn) : FConn(conn) {}
  // The statement of a shape; `sql` makes its text the first time.
  template <class MakeSQL>
  sqlite3_stmt* Statement(const String& shape, MakeSQL&& sql) {
    // A batch mostly writes one shape row after row.
    if (FLast && shape == FLastShape) return FLast;
    auto it = FStatements.find(shape);
    if (it == FStatements.end()) {
      auto st = std::make_unique<TSqlStatement>();
      String text = sql();
      if (SqlitePrepare(FConn->Handle(), text.c_str(), int(text.size()), &st->S, nullptr) != SQLITE_OK)
        FConn->RaiseError(text);
      it = FStatements.emplace(shape, std::move(st)).first;
    }
    FLastShape = shape;
    FLast = it->second->S;
    return FLast;
  }
  // Room for the shape of the row being written, kept from row to row.
  String Shape;
  // The field type of each column, read at the first row.
  std::vector<TFieldType> Types;
  // Per column of the dataset, what an insert into the base table keeps
  // as posted (InsertKeeps*), learnt at the first insert of the session.
  std::vector<uint8_t> InsertKeeps;
  bool InsertKeepsKnown = false;
  // Inserts: the dataset's columns of the base table, found at the first
  // insert, and the shape of the row being inserted (kept from row to row).
  std::vector<uint32_t> WritableColumns;
  bool WritableKnown = false;
  String InsertShape;
  // What an insert statement (one per shape) binds, and whether the rows it
  // writes are stored as posted (-1: not yet known; see StoredAsPosted).
  struct InsertPlan {
    sqlite3_stmt* S = nullptr;
    std::vector<uint32_t> Bound;     // the columns bound, in order
    int8_t AsPosted = -1;
    // How each bound column is bound, worked out once for the plan.
    std::vector<TBindStep> Steps;
    // The statement inserting MultiRows rows of this shape at once (see
    // InsertRecords); 0: not made yet.
    sqlite3_stmt* Multi = nullptr;
    size_t MultiRows = 0;
  };
  // Whether the table keeps an insert as posted at all (no trigger), and
  // whether the rowids it gives new rows are known to run on one by one
  // (-1: not yet asked; see InsertRecords).
  bool TableKeepsPosted = false;
  int8_t RowIdsInTurn = -1;
  // Whether an update is read back (-1: not yet asked; UpdateReadsBack).
  int8_t UpdateReadsBack = -1;
  // Whether an update carries long values (-1: not yet asked;
  // UpdateCarriesLongValues), and of the dataset's columns those it may
  // carry: the base table's texts it stores itself.
  int8_t CarriesLongValues = -1;
  std::vector<bool> Carriable;
  // Of the table's rules: whether it has triggers, and the columns it
  // computes (never written); the triggers every update of it fires, and
  // per column of the dataset whether a long value written back unchanged
  // fires no other trigger and is written by none (-1: not yet asked; see
  // CarryLeavesTriggersAlone).
  bool HasTriggers = false;
  std::vector<String> Computed;
  std::vector<String> AlwaysFired;
  bool AlwaysKnown = false;
  std::vector<int8_t> CarrySafe;
  // The update statement run last (its text names the tool's triggers it
  // fires).
  sqlite3_stmt* LastUpdate = nullptr;
  // The inserts of the session still to come (UpdateBatch).
  size_t InsertsToCome = 0;
  // Whether every value of the row last bound reads back as it was bound
  // (see StoredAsPosted).
  bool RowAsBound = true;
  template <class MakeSQL>
  InsertPlan& Insert(const String& shape, MakeSQL&& sql) {
    if (FLastInsert && shape == FLastInsertShape) return *FLastInsert;
    auto it = FInsertPlans.find(shape);
    if (it == FInsertPlans.end()) {
      InsertPlan plan;
      plan.S = Statement(shape, std::forward<MakeSQL>(sql));
      for (size_t c = 1; c < shape.size(); ++c)
        if (shape[c] == '1') plan.Bound.push_back(uint32_t(c - 1));
      for (uint32_t c : plan.Bound) plan.Steps.push_back(BindStepOf(c, Types[c]));
      it = FInsertPlans.emplace(shape, std::move(plan)).first;
    }
    FLastInsertShape = shape;
    FLastInsert = &it->second;
    return it->second;
  }
  // The plan of the insert run last.
  InsertPlan* LastInsert() const { return FLastInsert; }
  // Which of the base table's columns the last insert bound (one bit per
  // column of WritableColumns; only with at most 64 of them): a row of the
  // same shape finds its plan without working the shape out again.
  uint64_t LastInsertMask = 0;
  bool LastInsertMaskValid = false;
  // Runs a bound statement to its end and makes it ready for the next row.
  void Run(sqlite3_stmt* st) {
    int rc = FConn->Step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
      String text = sqlite3_sql(st);
      sqlite3_reset(st);
      FConn->RaiseError(text);
    }
    sqlite3_reset(st);
  }
 private:
  TADOConnection* FConn;
  std::unordered_map<String, std::unique_ptr<TSqlStatement>> FStatements;
  String FLastShape;
  sqlite3_stmt* FLast = nullptr;
  std::unordered_map<String, InsertPlan> FInsertPlans;
  String FLastInsertShape;
  InsertPlan* FLastInsert = nullptr;
};

namespace {
// A value an update leaves as it is is carried from a megabyte on (up to
// the longest value the program hands SQLite): shorter, its copies cost
// SQLite's rules little.
constexpr int kCarriedFrom = 1 << 20;

// A long value an update leaves as it is, carried (see WriteRecordOf).
struct TCarried {
  size_t Col;
  bool Blob;
  String Bytes;
};
}  // namespace

// The primary key of a record read from the file, as the file stores it;
// null for a record the dataset added or whose key it changed (the file
// holds the key as the dataset bound it), or whose key holds a null.
const String* TCustomADODataSet::StoredKey(const TRecordData* rec) const {
  const String* key = KeyPlace(FStoredKeys.get(), rec);
  return key && !key->empty() ? key : nullptr;
}

// Whether a record's key changes from `old` to `values`: once written, the
// file holds the key as the dataset bound it (TakeStoredKey).
bool TCustomADODataSet::KeyChanges(const TDBValue* old, const TDBValue* values) const {
  for (size_t c = 0; c < FColumns.size(); ++c)
    if (FColumns[c].Key && values[c] != old[c]) return true;
  return false;
}

// Forgets the key of a record as read, answering it (to be put back with
// PutStoredKey should the write that changed the key roll back).
String TCustomADODataSet::TakeStoredKey(const TRecordData* rec) {
  String* key = KeyPlace(FStoredKeys.get(), rec);
  return key ? std::exchange(*key, String()) : String();
}

void TCustomADODataSet::PutStoredKey(const TRecordData* rec, String key) {
  if (String* place = KeyPlace(FStoredKeys.get(), rec); place && !key.empty()) *place = std::move(key);
}

// Whether the primary key of the row as the database has it (`old`) holds
// a null, which is no key: a table's primary key may hold nulls, in as
// many rows as it likes, and a write by it would write each of them. A
// key the file stores without a null is one, whatever the program reads
// of it.
bool TCustomADODataSet::KeyHoldsNull(const TRecordData* rec, const TDBValue* old) const {
  if (FKeyByRowId || StoredKey(rec)) return false;
  for (size_t c = 0; c < FColumns.size(); ++c)
    if (FColumns[c].Key && DBValueIsNull(old[c])) return true;
  return false;
}

// Whether the row as the database has it (`old`) is found by its rowid: a
// table keyed so, or a key with a null in it (where the statement gave no
// rowid, such a record is not written at all: CheckRowNamed).
bool TCustomADODataSet::KeyedByRowId(const TRecordData* rec, const TDBValue* old) const {
  return FKeyByRowId || (FHasRowIdColumn && KeyHoldsNull(rec, old));
}

// The collations the key columns are compared by in a write: the primary
// key index's, where the column's own compares otherwise (KeyIndexCollations),
// so that `k = ?` finds the one row the index holds for the key, by the
// index (a column compared without case while its key tells 'a' from 'A'
// found both rows, and read the whole table to find them).
void TCustomADODataSet::KnowKeyCollations() {
  if (FKeyCollationsKnown) return;
  FKeyCollationsKnown = true;
  FKeyCollations.assign(FColumns.size(), String());
  if (FKeyByRowId || FBaseTable.empty()) return;
  for (const auto& [column, collation] : KeyIndexCollations(FConnection->Handle(), FBaseTable))
    for (size_t c = 0; c < FColumns.size(); ++c)
      if (FColumns[c].Key && SameText(FColumns[c].Origin, column)) FKeyCollations[c] = collation;
}

// " WHERE <key>" for the row as the database has it (`old`): its rowid, or
// its primary key values, compared as the key's index compares them (a
// null key value, where the row has no rowid, is matched by IS NULL).
String TCustomADODataSet::KeyCondition(const TRecordData* rec, const TDBValue* old) const {
  if (KeyedByRowId(rec, old)) return " WHERE rowid = ?";
  const bool stored = StoredKey(rec) != nullptr;
  String sql = " WHERE ";
  bool first = true;
  for (size_t c = 0; c < FColumns.size(); ++c) {
    if (!FColumns[c].Key) continue;
    if (!first) sql += " AND ";
    first = false;
    sql += QuoteName(FColumns[c].Origin);
    if (!stored && DBValueIsNull(old[c])) {
      sql += " IS NULL";
      continue;
    }
    sql += " = ?";
    if (c < FKeyCollations.size() && !FKeyCollations[c].empty()) sql += " COLLATE " + QuoteName(FKeyCollations[c]);
  }
  return sql;
}

bool TCustomADODataSet::ColumnWritable(Integer column) const {
  // (Where the dataset writes no table, its writes say so: CheckWritable.)
  if (FBaseTable.empty() || column < 0 || size_t(column) >= FColumns.size()) return true;
  // The integer primary key is the rowid, which the file numbers: an
  // update never writes it (the program's windows show it read-only).
  return FColumns[size_t(column)].Writable && !FColumns[size_t(column)].AutoInc;
}

String TCustomADODataSet::ColumnRefusal(const TField* field) const {
  const Integer c = field ? field->FieldNo() - 1 : -1;
  const String refused = "字段\"" + DescribeField(field) + "\"不能修改：";
  if (c >= 0 && size_t(c) < FColumns.size() && FColumns[size_t(c)].AutoInc)
    return refused + "它是文件给" + TableInWords(FBaseTable) + "的每一行自动编的号，不能修改。";
  if (c < 0 || size_t(c) >= FColumns.size() || FColumns[size_t(c)].Table.empty())
    return refused + "它是查询计算出来的值，不是数据表中的字段，修改不会写入文件。";
  return refused + "它是" + TableInWords(FColumns[size_t(c)].Table) + "的字段，这里的修改只写入" +
         TableInWords(FBaseTable) + "的记录。";
}

// Why the row a record was read from cannot be named: the statement's rows
// are a compound's (the origin SQLite gives a column of a view over a
// UNION is one of its tables, whichever the row came from); the statement
// reads the base table more than once (a table joined with itself: which
// of its rows each field is of, the columns do not say); the record's key
// holds a null and the statement gave no rowid (a view, a subquery, a
// grouping), so that the key may name several rows. Asked of the statement
// once, at the first edit or delete.
String TCustomADODataSet::RowUnnamedInWords(const TRecordData* rec) {
  if (FBaseTable.empty() || !FConnection) return String();
  if (FRowsNamed < 0) {
    FRowsNamed = 1;
    sqlite3* db = FConnection->Handle();
    auto prepare = [db](const String& text, TSqlStatement& st) {
      return SqlitePrepare(db, text.c_str(), int(text.size()), &st.S, nullptr) == SQLITE_OK;
    };
    int root = 0;
    std::vector<int> indexes;
    // (A statement that no longer prepares, or a table gone, is refused by
    // the write itself.)
    // (A plan of one loop over one table alone reads it once: the program
    // asks no more of a list of one table.)
    const std::vector<String> plan = QueryPlan(FReadStatement, prepare);
    const bool oneLoop =
        PlanOfTableLoops(plan) && std::count_if(plan.begin(), plan.end(), [](const String& line) {
          return line.compare(0, 5, "SCAN ") == 0 || line.compare(0, 7, "SEARCH ") == 0;
        }) == 1;
    if (!plan.empty() && !oneLoop && TableBTrees(db, FBaseTable, root, indexes)) {
      // Decided from the loops SQLite lists (LoopsOverTable): a record is
      // one row of the table where one loop over it gives the statement's
      // rows, outside a compound; the table read again in a condition or a
      // value (`where n = (select max(n) from T)`), a subquery of the FROM
      // over other tables (a UNION among them), a table WITHOUT ROWID read
      // through an index name it still. (Where the table is read once, its
      // loop is the one, whatever SQLite calls the others; where it is read
      // more often than the loops named its own say, one hides behind a
      // name: not named.)
      const TTableLoops loops = LoopsOverTable(db, plan, FBaseTable);
      if (loops.InCompound) {
        FRowsNamed = 0;
        FRowsUnnamed = "它读自几条查询合在一起（UNION）的结果，无法确定它是哪个数据表中的哪一行";
      } else if (!ReadsTableOnce(FReadStatement, prepare, root, indexes) &&
                 (loops.Rows != 1 || loops.All < CursorsOnBTree(FReadStatement, prepare, root))) {
        FRowsNamed = 0;
        FRowsUnnamed = "查询不止一次读取" + TableInWords(FBaseTable) +
                       "中的行（把它与自己连接，或在子查询中再次读取），无法确定这条记录的各个字段来自哪一行";
      }
    }
  }
  if (FRowsNamed == 0) return FRowsUnnamed;
  const TDBValue* old = rec->Original ? rec->Original->data() : rec->Values.data();
  if (FHasRowIdColumn || !KeyHoldsNull(rec, old)) return String();
  String names;
  for (const Column& c : FColumns)
    if (c.Key) names += (names.empty() ? "" : "、") + c.Origin;
  return "它的关键字段 " + names +
         " 有空值，而查询（视图、子查询或分组）没有给出它在文件中的行号：文件中可能不止一行与它相同，无法确定是哪一行";
}

void TCustomADODataSet::CheckRowNamed(const TRecordData* rec, bool deleting) {
  // (A new record not yet written has no row to name.)
  if (rec->Status == TRecordStatus::Inserted && rec->Pending) return;
  const String why = RowUnnamedInWords(rec);
  if (!why.empty()) throw EADOError(String(deleting ? "这条记录不能删除：" : "这条记录不能修改：") + why + "。");
}

void TCustomADODataSet::InternalEditRecord(TRecordData* rec) { CheckRowNamed(rec, false); }

String TCustomADODataSet::NotOneRowInWords(const TRecordData* rec, TRecordStatus status) const {
  String names;
  for (const Column& c : FColumns)
    if (c.Key) names += (names.empty() ? "" : "、") + c.Origin;
  const String same = "文件中不止一行的关键字段 " + names + " 与它的相同";
  if (status == TRecordStatus::Deleted)
    return "没有删除" + WrittenInWords(rec, nullptr, status) + "：" + same +
           "，删除会删掉每一行。这次删除没有执行，文件保持原样。";
  return "没有保存对" + WrittenInWords(rec, nullptr, status) + "的修改：" + same +
         "，修改会写入每一行。这次修改没有写入，文件保持原样。";
}

// (A delete so ignored, `statement` a DELETE, is said as not deleted.)
String TCustomADODataSet::UpdateIgnoredInWords(const TRecordData* rec, const char* statement) const {
  const TRulesInWords w = DescribeRules(FConnection->Handle(), statement);
  const String triggers = TableInWords(FBaseTable) + "上数据库工具另加的触发器" +
                          (w.Triggers.empty() ? String() : " " + w.Triggers + " ");
  if (std::strncmp(statement, "DELETE ", 7) == 0)
    return "没有删除" + WrittenInWords(rec, nullptr, TRecordStatus::Deleted) + "：" + triggers +
           "没有让它删除。文件中的这条记录保持原样。";
  return "没有保存对" + WrittenInWords(rec, nullptr, TRecordStatus::Modified) + "的修改：" + triggers +
         "没有让它写入。文件中的这条记录保持修改以前的样子。";
}

// Binds the values KeyCondition asks for from index i on: the key as the
// file stores it where it was read so (a key 'A7' in a column of numbers
// reads 0, a date '2024-01-05' reads with its time: bound as read, they
// would find the row keyed 0, or none).
void TCustomADODataSet::BindKey(sqlite3_stmt* st, int i, const TRecordData* rec, const TDBValue* old) const {
  if (KeyedByRowId(rec, old)) {
    sqlite3_bind_int64(st, i, rec->RowKey);
    return;
  }
  if (const String* key = StoredKey(rec)) {
    BindStoredKey(st, i, *key);
    return;
  }
  for (size_t c = 0; c < FColumns.size(); ++c)
    if (FColumns[c].Key && !DBValueIsNull(old[c])) BindValue(st, i++, old[c], FieldDefs()[Integer(c)].DataType);
}

// Inserts a row (nulls are left out: the database default applies);
// answers its rowid. Rows are mostly inserted one after another in one
// session: only what changes from row to row is worked out per row.
void TCustomADODataSet::SelectInsertPlan(const TDBValue* values, WriteSession& session) {
  CheckWritable();
  const size_t n = FColumns.size();
  if (!session.WritableKnown) {
    session.WritableKnown = true;
    session.Types.resize(n);
    session.WritableColumns.clear();
    for (size_t c = 0; c < n; ++c) {
      session.Types[c] = FieldDefs()[Integer(c)].DataType;
      if (FColumns[c].Writable) session.WritableColumns.push_back(uint32_t(c));
    }
  }
  const std::vector<uint32_t>& writable = session.WritableColumns;
  uint64_t mask = 0;
  const bool masked = writable.size() <= 64;
  if (masked) {
    mask = NonNullMask(values, writable);
    if (session.LastInsertMaskValid && mask == session.LastInsertMask && session.LastInsert()) return;
  }
  String& shape = session.InsertShape;
  shape.assign(n + 1, '0');
  shape[0] = 'I';
  for (uint32_t c : writable) shape[c + 1] = DBValueIsNull(values[c]) ? '0' : '1';
  session.Insert(shape, [&] {
    String names, marks;
    for (size_t c = 0; c < n; ++c) {
      if (shape[c + 1] != '1') continue;
      names += (names.empty() ? "" : ", ") + QuoteName(FColumns[c].Origin);
      marks += marks.empty() ? "?" : ", ?";
    }
    return "INSERT INTO " + QuoteName(FBaseTable) +
           (names.empty() ? String(" DEFAULT VALUES") : " (" + names + ") VALUES (" + marks + ")");
  });
  session.LastInsertMask = mask;
  session.LastInsertMaskValid = masked;
}

// Inserts a row (nulls are left out: the database default applies);
// answers its rowid. Rows are mostly inserted one after another in one
// session: only what changes from row to row is worked out per row.
Int64 TCustomADODataSet::InsertRow(const TDBValue* values, WriteSession& session) {
  SelectInsertPlan(values, session);
  WriteSession::InsertPlan* plan = session.LastInsert();
  session.RowAsBound = BindInsertRow(plan->S, 1, plan->Steps, values, session.Types);
  session.Run(plan->S);
  return sqlite3_last_insert_rowid(FConnection->Handle());
}

// The record being written, in the user's words: a new one by the field
// the user knows it by, a stored one as the file names it.
String TCustomADODataSet::WrittenInWords(const TRecordData* rec, const TDBValue* values, TRecordStatus status) const {
  if (status == TRecordStatus::Inserted) {
    const TTableWords* words = RecordWordsOf(FBaseTable);
    if (words && values && !words->KnownBy.empty())
      for (size_t c = 0; c < FColumns.size(); ++c)
        if (FColumns[c].Writable && SameText(FColumns[c].Origin, words->KnownBy)) {
          const bool null = DBValueIsNull(values[c]);
          const String known = null ? String() : VarToStr(DBValueToVariant(values[c], FieldDefs()[Integer(c)].DataType));
          const String named = RecordInWords(FBaseTable, known, null);
          if (!named.empty()) return "新的" + named;
        }
    return TableInWords(FBaseTable) + "的新记录";
  }
  if (rec && FHasRowIdColumn && FConnection && FConnection->Handle())
    return StoredRecordInWords(FConnection->Handle(), FBaseTable, rec->RowKey);
  return TableInWords(FBaseTable) + "中的一条记录";
}

// Writes one record change (see WriteRecordOf); a rule of a tool's trigger
// that refuses it is said naming the record.
Int64 TCustomADODataSet::WriteRecord(TRecordData* rec, const TDBValue* values, TRecordStatus status,
                                     WriteSession& session) {
  try {
    return WriteRecordOf(rec, values, status, session);
  } catch (const EADOError& e) {
    if (!e.TriggerRule) throw;
    throw EADOError(String(status == TRecordStatus::Deleted ? "没有删除" : "没有保存") +
                        WrittenInWords(rec, values, status) + "：它" + e.Message() + "。",
                    e.Statement());
  }
}

// Writes one record change; answers the rowid of an inserted row.
//
// An update is optimistic: besides the key, the columns it changes must
// still hold the values they had when the row was read; when another user
// changed one of them meanwhile, the write fails ("找不到要更新的行")
// instead of silently overwriting that user's change. The values
// are compared as this dataset reads them, so a value stored in another
// form (a currency with more decimals, a date without time) is no conflict.
Int64 TCustomADODataSet::WriteRecordOf(TRecordData* rec, const TDBValue* values, TRecordStatus status,
                                       WriteSession& session) {
  CheckWritable();
  sqlite3* db = FConnection->Handle();
  KnowKeyCollations();
  // The values as the database has them identify the row.
  const TDBValue* old = rec->Original ? rec->Original->data() : rec->Values.data();
  size_t n = FColumns.size();
  if (session.Types.size() != n) {
    session.Types.resize(n);
    for (size_t c = 0; c < n; ++c) session.Types[c] = FieldDefs()[Integer(c)].DataType;
  }
  auto type = [&](size_t c) { return session.Types[c]; };
  // The shape of the statement: its kind, the columns it writes and which
  // key values are null.
  String& shape = session.Shape;
  shape.clear();
  auto addKeyShape = [&] {
    const bool stored = StoredKey(rec) != nullptr;
    if (!FKeyByRowId)
      for (size_t c = 0; c < n; ++c)
        if (FColumns[c].Key) shape += !stored && DBValueIsNull(old[c]) ? 'n' : 'k';
  };
  switch (status) {
    case TRecordStatus::Inserted:
      return InsertRow(values, session);
    case TRecordStatus::Modified: {
      shape.assign(n + 1, '0');
      shape[0] = 'U';
      bool any = false;
      for (size_t c = 0; c < n; ++c) {
        // Only changed columns are written (and checked).
        bool changed = FColumns[c].Writable && !FColumns[c].AutoInc && values[c] != old[c];
        if (changed) shape[c + 1] = '1';
        any = any || changed;
      }
      if (!any) return rec->RowKey;
      // A table that computes columns of the rows it writes has SQLite
      // compute every one of them for the row an update writes, over the
      // values the row keeps as they are too. Each rule reading a long text
      // read from the file works on a copy of it (forty rules over a memo
      // of 64 MB: forty copies, gigabytes), where a text the statement is
      // given is read where it is kept. So the update carries the long
      // texts and binary data it leaves as they are, as the file holds them
      // (read by the check below, in the same transaction): it writes them
      // back unchanged, and a save of other fields costs SQLite what a
      // save of the memo costs, not more. (Beside a tool's triggers only
      // where the value written back fires no other trigger and none of
      // them writes it: CarryLeavesTriggersAlone.)
      if (UpdateCarriesLongValues(session))
        for (size_t c = 0; c < n; ++c)
          if (shape[c + 1] == '0' && session.Carriable[c]) shape[c + 1] = '3';
      addKeyShape();
      // (The caller runs the write in a transaction level of its own: the
      // check below and the update are one step, and a write refused after
      // its statement ran is undone whole.)
      String checkShape = "S" + shape.substr(1);
      sqlite3_stmt* check = session.Statement(checkShape, [&] {
        String cols;
        for (size_t c = 0; c < n; ++c)
          if (shape[c + 1] == '1' || shape[c + 1] == '3')
            cols += (cols.empty() ? "" : ", ") + QuoteName(FColumns[c].Origin);
        return "SELECT " + cols + " FROM " + QuoteName(FBaseTable) + KeyCondition(rec, old);
      });
      BindKey(check, 1, rec, old);
      int rc = FConnection->Step(check);
      bool same = rc == SQLITE_ROW;
      std::vector<TCarried> carried;
      for (size_t c = 0, col = 0; same && c < n; ++c) {
        if (shape[c + 1] == '3') {
          // (Carried from a megabyte on, up to the longest value the
          // program hands SQLite.)
          const int kind = sqlite3_column_type(check, int(col));
          const char* at = kind == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_column_text(check, int(col)))
                           : kind == SQLITE_BLOB ? static_cast<const char*>(sqlite3_column_blob(check, int(col)))
                                                 : nullptr;
          const int bytes = at ? sqlite3_column_bytes(check, int(col)) : 0;
          if (bytes >= kCarriedFrom && bytes <= AcceptedValueLength() && CarryLeavesTriggersAlone(session, c))
            carried.push_back({c, kind == SQLITE_BLOB, String(at, size_t(bytes))});
          shape[c + 1] = '0';
          ++col;
          continue;
        }
        if (shape[c + 1] != '1') continue;
        TDBValue now = FColumns[c].Typed ? ReadColumn(check, int(col), type(c)) : ReadRaw(check, int(col));
        if (!FColumns[c].Typed) ConvertUntyped(now, type(c));
        same = now == old[c];
        ++col;
      }
      for (const TCarried& k : carried) shape[k.Col + 1] = '2';
      // A row that differs may be one of several the key names (a tool
      // rebuilt the table without its key and added a row of the same key):
      // said so, not as another user's change. (Where the row found is as
      // read, the update's own count of the rows it changed tells.)
      const bool more = !same && rc == SQLITE_ROW && (rc = FConnection->Step(check)) == SQLITE_ROW;
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        String text = sqlite3_sql(check);
        sqlite3_reset(check);
        FConnection->RaiseError(text);
      }
      sqlite3_reset(check);
      if (more) throw EADOError(NotOneRowInWords(rec, status));
      if (!same) throw EADOError(SRowNotFoundUpdate);
      sqlite3_stmt* st = session.Statement(shape, [&] {
        String sets;
        for (size_t c = 0; c < n; ++c)
          if (shape[c + 1] == '1' || shape[c + 1] == '2')
            sets += (sets.empty() ? "" : ", ") + QuoteName(FColumns[c].Origin) + " = ?";
        return "UPDATE " + QuoteName(FBaseTable) + " SET " + sets + KeyCondition(rec, old);
      });
      int i = 1;
      for (size_t c = 0, k = 0; c < n; ++c) {
        if (shape[c + 1] == '1') {
          BindValue(st, i++, values[c], type(c));
        } else if (shape[c + 1] == '2') {
          // As the file holds it (a text ending with a zero byte, so that
          // the rules read it where it is kept), and copied into the
          // statement as a value the user typed is: the statement's
          // allowance counts the bytes it is given, and a save of other
          // fields then has the allowance and the memory of the value's
          // own save.
          const TCarried& v = carried[k++];
          if (v.Blob)
            sqlite3_bind_blob64(st, i++, v.Bytes.data(), v.Bytes.size(), SQLITE_TRANSIENT);
          else if (!std::memchr(v.Bytes.data(), 0, v.Bytes.size()))
            sqlite3_bind_text(st, i++, v.Bytes.c_str(), -1, SQLITE_TRANSIENT);
          else
            sqlite3_bind_text64(st, i++, v.Bytes.data(), v.Bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
      }
      BindKey(st, i, rec, old);
      {
        // (The carried copies go once the update has run.)
        struct TUnbind {
          sqlite3_stmt* St;
          bool Any;
          ~TUnbind() { if (Any) sqlite3_clear_bindings(St); }
        } unbind{st, !carried.empty()};
        session.Run(st);
      }
      session.LastUpdate = st;
      // The row the check found, in the same step: none changed is a tool's
      // trigger that ignored the update (RAISE(IGNORE)), not another user.
      const int changed = sqlite3_changes(db);
      if (changed == 0) throw EADOError(UpdateIgnoredInWords(rec, sqlite3_sql(st)));
      if (changed > 1) throw EADOError(NotOneRowInWords(rec, status));
      if (FHasRowIdColumn) TryLaterSaves(session, rec->RowKey, values, shape);
      return rec->RowKey;
    }
    case TRecordStatus::Deleted: {
      shape += 'D';
      addKeyShape();
      sqlite3_stmt* st = session.Statement(
          shape, [&] { return "DELETE FROM " + QuoteName(FBaseTable) + KeyCondition(rec, old); });
      BindKey(st, 1, rec, old);
      session.Run(st);
      // (The caller runs the delete in a transaction level of its own,
      // which a refusal undoes.)
      const int changed = sqlite3_changes(db);
      if (changed == 0) {
        // The row still there is one a tool's trigger kept (RAISE(IGNORE)),
        // not one another user changed or deleted.
        TSqlStatement still;
        const String sql = "SELECT 1 FROM " + QuoteName(FBaseTable) + KeyCondition(rec, old);
        if (SqlitePrepare(db, sql.c_str(), int(sql.size()), &still.S, nullptr) == SQLITE_OK) {
          BindKey(still.S, 1, rec, old);
          if (BoundStep(still.S) == SQLITE_ROW) throw EADOError(UpdateIgnoredInWords(rec, sqlite3_sql(st)));
        }
        throw EADOError(SRowNotFoundDelete);
      }
      if (changed > 1) throw EADOError(NotOneRowInWords(rec, status));
      return rec->RowKey;
    }
    default:
      return rec->RowKey;
  }
}

// An inserted row as the database stored it: its defaults, the values a
// trigger set and the integer primary key the database assigned. The record
// then holds what a later optimistic update compares with the table, so an
// edit of a row posted with a null where the column has a default finds it.
void TCustomADODataSet::TakeInserted(WriteSession& session, Int64 rowid, TDBValue* values) const {
  size_t n = FColumns.size();
  bool anyWritable = false;
  for (size_t c = 0; c < n; ++c) anyWritable = anyWritable || FColumns[c].Writable;
  if (anyWritable) {
    sqlite3_stmt* st = session.Statement("R", [&] {
      String cols;
      for (size_t c = 0; c < n; ++c)
        if (FColumns[c].Writable) cols += (cols.empty() ? "" : ", ") + QuoteName(FColumns[c].Origin);
      return "SELECT " + cols + " FROM " + QuoteName(FBaseTable) + " WHERE rowid = ?";
    });
    sqlite3_bind_int64(st, 1, rowid);
    int rc = FConnection->Step(st);
    if (rc == SQLITE_ROW) {
      for (size_t c = 0, col = 0; c < n; ++c) {
        if (!FColumns[c].Writable) continue;
        TFieldType t = FieldDefs()[Integer(c)].DataType;
        values[c] = FColumns[c].Typed ? ReadColumn(st, int(col), t) : ReadRaw(st, int(col));
        if (!FColumns[c].Typed) ConvertUntyped(values[c], t);
        ++col;
      }
    } else if (rc != SQLITE_DONE) {
      String text = sqlite3_sql(st);
      sqlite3_reset(st);
      FConnection->RaiseError(text);
    } else {
      // The row is not in the file: a trigger of a tool's deleted it as it
      // was added. The program must not show it as saved.
      sqlite3_reset(st);
      WriteSession::InsertPlan* plan = session.LastInsert();
      const TRulesInWords w =
          DescribeRules(FConnection->Handle(), plan && plan->S ? sqlite3_sql(plan->S) : nullptr);
      // (The triggers that delete from the table, not every one the insert
      // fires: one that refuses codes has no part in it.)
      const String triggers = !w.DeletingTriggers.empty() ? w.DeletingTriggers : w.Triggers;
      throw EADOError("没有保存" + WrittenInWords(nullptr, values, TRecordStatus::Inserted) + "：" +
                      WordsThen(TableInWords(FBaseTable) + "上数据库工具另加的触发器" +
                                    (triggers.empty() ? String() : " " + triggers),
                                "在添加它的同时又把它删除了，文件中没有这条记录。"));
    }
    sqlite3_reset(st);
  }
  // (A row a trigger moved away keeps the values posted, with its key.)
  for (size_t c = 0; c < n; ++c)
    if (FColumns[c].AutoInc && DBValueIsNull(values[c])) values[c] = rowid;
}

namespace {
enum : uint8_t {
  InsertKeepsNull = 1,    // a null stays null: no default, key or generated value
  InsertKeepsValue = 2,   // a value of the field's kind reads back as it was bound
};

// The column affinity SQLite gives a declared type.
char AffinityOf(const String& declared) {
  String u = UpperCase(declared);
  auto has = [&](const char* w) { return u.find(w) != String::npos; };
  if (has("INT")) return 'I';
  if (has("CHAR") || has("CLOB") || has("TEXT")) return 'T';
  if (u.empty() || has("BLOB")) return 'B';
  if (has("REAL") || has("FLOA") || has("DOUB")) return 'R';
  return 'N';
}

// Whether a value of the kind, bound as BindValue binds it, reads back
// unchanged from a column of the affinity (values with a form of their own
// are checked one by one in StoredAsPosted).
bool AffinityKeeps(TFieldType type, char affinity) {
  if (IsDateType(type)) return true;   // ISO text, which no affinity converts
  switch (StorageKindOf(type)) {
    case TStorageKind::Int: return affinity == 'I' || affinity == 'N' || affinity == 'B';
    case TStorageKind::Float:
    case TStorageKind::Currency: return affinity != 'T';
    case TStorageKind::Bool: return true;
    case TStorageKind::Text:
      return affinity == 'T' || affinity == 'B' ||
             (IsBlobType(type) && type != ftMemo && type != ftWideMemo && type != ftFmtMemo);
    default: return false;
  }
}
}  // namespace

bool TCustomADODataSet::UpdateCarriesLongValues(WriteSession& session) {
  if (session.CarriesLongValues < 0) {
    session.CarriesLongValues = 0;
    session.Carriable.assign(FColumns.size(), false);
    session.CarrySafe.assign(FColumns.size(), -1);
    sqlite3* db = FConnection->Handle();
    // (The table's computed columns, and whether a trigger is on it.)
    TSqlStatement rules;
    const char* computed =
        "SELECT name FROM pragma_table_xinfo(?1) WHERE hidden IN (2, 3) UNION ALL"
        " SELECT NULL FROM (SELECT 1 FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE"
        " UNION ALL SELECT 1 FROM sqlite_temp_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE LIMIT 1)";
    if (SqlitePrepare(db, computed, -1, &rules.S, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_text(rules.S, 1, FBaseTable.data(), int(FBaseTable.size()), SQLITE_TRANSIENT);
    std::vector<String>& names = session.Computed;
    int rc;
    while ((rc = BoundStep(rules.S)) == SQLITE_ROW) {
      if (const unsigned char* name = sqlite3_column_text(rules.S, 0)) names.emplace_back(reinterpret_cast<const char*>(name));
      else session.HasTriggers = true;
    }
    if (rc != SQLITE_DONE || names.empty()) return false;
    // Only what the table stores itself is carried: a column it computes
    // (stored or not) cannot be written, and reading it for the carry
    // would compute it once more.
    for (size_t c = 0; c < FColumns.size(); ++c) {
      const Column& col = FColumns[c];
      session.Carriable[c] =
          col.Writable && !col.AutoInc && !col.Key && col.Typed &&
          StorageKindOf(FieldDefs()[Integer(c)].DataType) == TStorageKind::Text &&
          std::none_of(names.begin(), names.end(), [&](const String& name) { return SameText(name, col.Origin); });
    }
    session.CarriesLongValues = 1;
  }
  return session.CarriesLongValues == 1;
}

// Whether a value of column `column` written back as it is leaves what the
// table's triggers do as it was: every trigger an update of the column
// fires is one every update of the table fires (none is on an update of
// that column alone: a log of its changes would be written at a save of
// another field), and none of them writes the column (what it wrote would
// be written over). Asked of SQLite while it compiles an update of each of
// the table's columns (the triggers every update fires are those all of
// them fire); once per session and column.
bool TCustomADODataSet::CarryLeavesTriggersAlone(WriteSession& session, size_t column) {
  if (!session.HasTriggers) return true;
  int8_t& safe = session.CarrySafe[column];
  if (safe >= 0) return safe == 1;
  safe = 0;
  sqlite3* db = FConnection->Handle();
  // (The triggers are told by the connection's authorizer, which its bound
  // sets.)
  if (!TStatementBound::Of(db)) return false;
  auto update = [&](const String& name) {
    return "UPDATE main." + QuoteName(FBaseTable) + " SET " + QuoteName(name) + " = " + QuoteName(name);
  };
  auto sorted = [](std::vector<String> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  if (!session.AlwaysKnown) {
    TSqlStatement columns;
    if (SqlitePrepare(db, "SELECT name FROM pragma_table_xinfo(?1) WHERE hidden NOT IN (2, 3)", -1, &columns.S,
                      nullptr) != SQLITE_OK)
      return false;
    sqlite3_bind_text(columns.S, 1, FBaseTable.data(), int(FBaseTable.size()), SQLITE_TRANSIENT);
    std::vector<String> names;
    int rc;
    while ((rc = BoundStep(columns.S)) == SQLITE_ROW)
      if (const unsigned char* name = sqlite3_column_text(columns.S, 0))
        names.emplace_back(reinterpret_cast<const char*>(name));
    if (rc != SQLITE_DONE || names.empty()) return false;
    std::vector<String> always;
    for (size_t i = 0; i < names.size(); ++i) {
      const TFiredTriggers fired = FiredTriggers(db, update(names[i]));
      if (!fired.Compiled) return false;
      std::vector<String> now = sorted(fired.Triggers);
      if (i == 0) {
        always = std::move(now);
      } else {
        std::vector<String> both;
        std::set_intersection(always.begin(), always.end(), now.begin(), now.end(), std::back_inserter(both));
        always = std::move(both);
      }
    }
    session.AlwaysFired = std::move(always);
    session.AlwaysKnown = true;
  }
  const TFiredTriggers fired = FiredTriggers(db, update(FColumns[column].Origin));
  if (!fired.Compiled) return false;
  const std::vector<String> now = sorted(fired.Triggers);
  if (!std::includes(session.AlwaysFired.begin(), session.AlwaysFired.end(), now.begin(), now.end())) return false;
  for (const auto& [table, name] : fired.Updated)
    if (SameText(table, FBaseTable) && SameText(name, FColumns[column].Origin)) return false;
  safe = 1;
  return true;
}

// A long text or binary value the write put into the row `rowid` (the
// columns `written` marks '1', as a write's shape does) whose later saves
// of the record's other fields could not carry it (see WriteRecordOf: the
// table computes columns of the rows it writes, and a tool's trigger is
// on an update of the value's column, or writes it) would leave SQLite
// copying it for every rule at each of those saves, more than a save of
// the value itself costs: a value those saves could not hold would be
// taken, and every later save of the record refused. So such a save is
// run now, as the file's rules run it (every other field of the record
// written as it is, which fires what any save of them fires), and undone:
// where it fails, the write fails with its words, and nothing of it is
// written.
void TCustomADODataSet::TryLaterSaves(WriteSession& session, Int64 rowid, const TDBValue* values,
                                      const String& written) {
  if (!UpdateCarriesLongValues(session) || !session.HasTriggers) return;
  const size_t n = FColumns.size();
  bool tried = false;
  for (size_t c = 0; c < n && !tried; ++c) {
    if (written.size() <= c + 1 || written[c + 1] != '1' || !session.Carriable[c]) continue;
    const String* text = std::get_if<String>(&values[c]);
    tried = text && Int64(text->size()) >= kCarriedFrom && !CarryLeavesTriggersAlone(session, c);
  }
  if (!tried) return;
  String sets;
  for (size_t c = 0; c < n; ++c) {
    const Column& col = FColumns[c];
    const String* text = std::get_if<String>(&values[c]);
    if (!col.Writable || col.AutoInc || col.Key || col.Origin.empty() ||
        std::any_of(session.Computed.begin(), session.Computed.end(),
                    [&](const String& name) { return SameText(name, col.Origin); }) ||
        (text && Int64(text->size()) >= kCarriedFrom))
      continue;
    sets += (sets.empty() ? "" : ", ") + QuoteName(col.Origin) + " = " + QuoteName(col.Origin);
  }
  if (sets.empty()) return;
  sqlite3_stmt* st = session.Statement("L" + written.substr(1), [&] {
    return "UPDATE " + QuoteName(FBaseTable) + " SET " + sets + " WHERE rowid = ?";
  });
  FConnection->BeginTrans();
  try {
    sqlite3_bind_int64(st, 1, rowid);
    session.Run(st);
  } catch (...) {
    // (A stop of the bound has ended the whole transaction already.)
    if (FConnection->InTransaction()) {
      try { FConnection->RollbackTrans(); } catch (...) {}
    }
    throw;
  }
  FConnection->RollbackTrans();
}

bool TCustomADODataSet::UpdateReadsBack(WriteSession& session) {
  if (session.UpdateReadsBack < 0) {
    session.UpdateReadsBack = 0;
    if (!FHasRowIdColumn) return false;
    TSqlStatement st;
    const char* computes =
        "SELECT 1 FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE"
        " UNION ALL SELECT 1 FROM pragma_table_xinfo(?1) WHERE hidden IN (2, 3)";
    if (SqlitePrepare(FConnection->Handle(), computes, -1, &st.S, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_text(st.S, 1, FBaseTable.data(), int(FBaseTable.size()), SQLITE_TRANSIENT);
    session.UpdateReadsBack = BoundStep(st.S) == SQLITE_ROW ? 1 : 0;
  }
  return session.UpdateReadsBack == 1;
}

// The base table's columns of a record (those it computes too) read back
// from the file by the row's number; false where the file no longer holds
// the row (its values are left as they are).
bool TCustomADODataSet::ReadBack(WriteSession& session, Int64 rowid, TDBValue* values) const {
  const size_t n = FColumns.size();
  std::vector<size_t> columns;
  for (size_t c = 0; c < n; ++c)
    if (!FColumns[c].Origin.empty() && SameText(FColumns[c].Table, FBaseTable)) columns.push_back(c);
  // (Without such a column, the row's number alone says whether it is there.)
  sqlite3_stmt* st = session.Statement("B", [&] {
    String cols;
    for (size_t c : columns) cols += (cols.empty() ? "" : ", ") + QuoteName(FColumns[c].Origin);
    return "SELECT " + (cols.empty() ? String("1") : cols) + " FROM " + QuoteName(FBaseTable) + " WHERE rowid = ?";
  });
  sqlite3_bind_int64(st, 1, rowid);
  const int rc = FConnection->Step(st);
  if (rc == SQLITE_ROW) {
    for (size_t k = 0; k < columns.size(); ++k) {
      const size_t c = columns[k];
      TFieldType t = FieldDefs()[Integer(c)].DataType;
      values[c] = FColumns[c].Typed ? ReadColumn(st, int(k), t) : ReadRaw(st, int(k));
      if (!FColumns[c].Typed) ConvertUntyped(values[c], t);
    }
  } else if (rc != SQLITE_DONE) {
    String text = sqlite3_sql(st);
    sqlite3_reset(st);
    FConnection->RaiseError(text);
  }
  sqlite3_reset(st);
  return rc == SQLITE_ROW;
}

namespace {
// An update a tool's trigger turned into a delete (see ReadBack): said
// once the write is rolled back, when the file holds the record again.
struct TUpdateDeleted {
  const TCustomADODataSet* Owner;
  const TRecordData* Rec;
  String Statement;
};
}  // namespace

String TCustomADODataSet::UpdateDeletedInWords(const TRecordData* rec, const String& statement) const {
  const TRulesInWords w = DescribeRules(FConnection->Handle(), statement.c_str());
  // (A trigger that raised an error would have stopped the update: the
  // others are those that may have deleted the record.)
  auto split = [](const String& joined, const char* by) {
    std::vector<String> parts;
    for (size_t from = 0; !joined.empty();) {
      const size_t to = std::min(joined.find(by, from), joined.size());
      parts.push_back(joined.substr(from, to - from));
      if (to == joined.size()) break;
      from = to + std::strlen(by);
    }
    return parts;
  };
  // (Those that delete from the table where the authorizer saw a delete;
  // else those that did not raise one, which may have deleted it another
  // way: a REPLACE.)
  String named = w.DeletingTriggers;
  const std::vector<String> raising = split(w.RaisingTriggers, " 或 ");
  if (named.empty())
    for (const String& t : split(w.Triggers, "、"))
      if (std::find(raising.begin(), raising.end(), t) == raising.end()) named += (named.empty() ? "" : "、") + t;
  if (named.empty()) named = w.Triggers;
  return "没有保存对" + WrittenInWords(rec, nullptr, TRecordStatus::Modified) + "的修改：" + TableInWords(FBaseTable) +
         "上数据库工具另加的触发器" + (named.empty() ? String() : " " + named + " ") +
         "在修改它的同时又把它删除了。这次修改没有写入，文件中的这条记录保持修改以前的样子。";
}

// Whether the database stores the posted values of an insert of the last
// insert plan's shape as they are, values of a form of their own aside: the
// table has no trigger, and every null lands in a column without default,
// key or generated value, every value where it reads back as bound (asked
// of the table once per session, decided once per shape).
bool TCustomADODataSet::PlanStoredAsPosted(WriteSession& session) {
  const size_t n = FColumns.size();
  if (!session.InsertKeepsKnown) {
    session.InsertKeepsKnown = true;
    session.InsertKeeps.assign(n, 0);
    sqlite3* db = FConnection->Handle();
    TSqlStatement st;
    const char* triggers =
        "SELECT 1 FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE"
        " UNION ALL SELECT 1 FROM sqlite_temp_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE";
    if (SqlitePrepare(db, triggers, -1, &st.S, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_text(st.S, 1, FBaseTable.data(), int(FBaseTable.size()), SQLITE_TRANSIENT);
    if (BoundStep(st.S) != SQLITE_DONE) return false;   // a trigger (or an error): read back
    session.TableKeepsPosted = true;
    TSqlStatement info;
    String pragma = "PRAGMA table_xinfo(" + QuoteName(FBaseTable) + ")";
    if (SqlitePrepare(db, pragma.c_str(), -1, &info.S, nullptr) != SQLITE_OK) return false;
    while (BoundStep(info.S) == SQLITE_ROW) {
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(info.S, 1));
      const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(info.S, 2));
      const bool hasDefault = sqlite3_column_type(info.S, 4) != SQLITE_NULL;
      const bool key = sqlite3_column_int(info.S, 5) != 0;
      const bool hidden = sqlite3_column_int(info.S, 6) != 0;   // generated (or a virtual table's own)
      for (size_t c = 0; c < n; ++c) {
        if (!name || !FColumns[c].Writable || !FColumns[c].Typed || !SameText(FColumns[c].Origin, name)) continue;
        uint8_t keeps = 0;
        // A null left out of the insert takes a default or a key's value.
        if (!hasDefault && !key && !hidden) keeps |= InsertKeepsNull;
        // A value given is stored as bound whatever default or key the
        // column has, where its affinity keeps the value's kind; the integer
        // primary key is the row's rowid, which rows written together must
        // leave to the database (see InsertRecords).
        if (!hidden && !FColumns[c].AutoInc && AffinityKeeps(FieldDefs()[Integer(c)].DataType, AffinityOf(decl ? decl : "")))
          keeps |= InsertKeepsValue;
        session.InsertKeeps[c] = keeps;
      }
    }
  }
  // What the shape of the insert decides, once per shape: every null lands
  // where a null stays null, every value where it reads back as bound.
  WriteSession::InsertPlan* plan = session.LastInsert();
  if (!plan || !session.TableKeepsPosted) return false;
  if (plan->AsPosted < 0) {
    bool keeps = true;
    for (uint32_t c : session.WritableColumns) {
      const bool bound = std::find(plan->Bound.begin(), plan->Bound.end(), c) != plan->Bound.end();
      keeps = keeps && (session.InsertKeeps[c] & (bound ? InsertKeepsValue : InsertKeepsNull));
    }
    plan->AsPosted = keeps ? 1 : 0;
  }
  return plan->AsPosted == 1;
}

bool TCustomADODataSet::StoredAsPosted(WriteSession& session) {
  // Values with a form of their own were checked one by one as they were
  // bound (InsertRow).
  return PlanStoredAsPosted(session) && session.RowAsBound;
}

// Inserts a record; answers the rowid of the new row. `stored` receives the
// row as the database stored it (its defaults, the values a trigger set,
// the integer primary key the database assigned), or stays empty where that
// is the row as posted.
Int64 TCustomADODataSet::InsertRecord(TRecordData* rec, const TDBValue* values, WriteSession& session,
                                      std::vector<TDBValue>& stored) {
  (void)rec;
  stored.clear();
  Int64 rowid;
  try {
    rowid = InsertRow(values, session);
    if (FHasRowIdColumn) TryLaterSaves(session, rowid, values, session.InsertShape);
  } catch (const EADOError& e) {
    if (!e.TriggerRule) throw;
    throw EADOError("没有保存" + WrittenInWords(rec, values, TRecordStatus::Inserted) + "：它" + e.Message() + "。",
                    e.Statement());
  }
  if (!StoredAsPosted(session)) {
    stored.assign(values, values + FColumns.size());
    TakeInserted(session, rowid, stored.data());
  }
  return rowid;
}

// Whether the rowids the table gives the session's new rows run on one by
// one from the largest rowid it has (asked once per session): so they do in
// an ordinary table while that one stays below the largest possible rowid
// (past it the database picks rowids at random); a table without rowids
// never does, and a virtual table gives what its module gives.
bool TCustomADODataSet::RowIdsRunInTurn(WriteSession& session) {
  if (session.RowIdsInTurn < 0) {
    session.RowIdsInTurn = 0;
    TSqlStatement ordinary;
    const char* tables =
        "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE"
        " AND sql NOT LIKE 'CREATE VIRTUAL%'"
        " UNION ALL SELECT 1 FROM sqlite_temp_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE"
        " AND sql NOT LIKE 'CREATE VIRTUAL%'";
    if (SqlitePrepare(FConnection->Handle(), tables, -1, &ordinary.S, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_text(ordinary.S, 1, FBaseTable.data(), int(FBaseTable.size()), SQLITE_TRANSIENT);
    if (BoundStep(ordinary.S) != SQLITE_ROW) return false;
    TSqlStatement st;
    String sql = "SELECT max(rowid) FROM " + QuoteName(FBaseTable);
    if (SqlitePrepare(FConnection->Handle(), sql.c_str(), int(sql.size()), &st.S, nullptr) == SQLITE_OK &&
        BoundStep(st.S) == SQLITE_ROW) {
      const Int64 largest = sqlite3_column_type(st.S, 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(st.S, 0);
      if (largest >= 0 && uint64_t(largest) + session.InsertsToCome < uint64_t(INT64_MAX)) session.RowIdsInTurn = 1;
    }
  }
  return session.RowIdsInTurn == 1;
}

// Inserts new records from recs[0] on (at most `count`, all inserted ones)
// and adds them to `written`; answers how many it inserted.
//
// Runs of rows of one shape that the table stores as posted go in one
// statement of several rows: one statement per row would spend most of
// the time starting and ending statements. Such a table gives the rows
// of one statement rowids one after another (see RowIdsRunInTurn), so the
// last one tells all; a row whose values do not read back as bound is read
// back by its rowid as a single insert would be.
size_t TCustomADODataSet::InsertRecords(TRecordData* const* recs, size_t count, WriteSession& session,
                                        std::vector<TWritten>& written) {
  const TDBValue* values = recs[0]->Values.data();
  SelectInsertPlan(values, session);
  WriteSession::InsertPlan* plan = session.LastInsert();
  size_t run = 1;
  if (count > 1 && !plan->Bound.empty() && session.LastInsertMaskValid && PlanStoredAsPosted(session)) {
    if (plan->MultiRows == 0) {
      // Within SQLite's oldest limit of 999 markers per statement.
      plan->MultiRows = std::min<size_t>(32, 999 / plan->Bound.size());
      if (plan->MultiRows < 2) plan->MultiRows = 1;
    }
    if (plan->MultiRows > 1 && count >= plan->MultiRows && RowIdsRunInTurn(session)) {
      const uint64_t mask = session.LastInsertMask;
      while (run < plan->MultiRows && recs[run]->Status == TRecordStatus::Inserted &&
             NonNullMask(recs[run]->Values.data(), session.WritableColumns) == mask)
        ++run;
    }
  }
  if (run < plan->MultiRows || plan->MultiRows < 2) {
    // One by one: a single row, or a run too short for a statement of many.
    for (size_t k = 0; k < run; ++k) {
      TWritten& w = written.emplace_back();
      w.Rec = recs[k];
      w.RowId = InsertRecord(recs[k], recs[k]->Values.data(), session, w.Stored);
    }
    return run;
  }
  if (!plan->Multi) {
    const size_t rows = plan->MultiRows;
    String sql = sqlite3_sql(plan->S);
    const size_t at = sql.rfind(" VALUES (");
    const String row = sql.substr(at + 8);   // "(?, ?, ...)"
    for (size_t k = 1; k < rows; ++k) sql += ", " + row;
    plan->Multi = session.Statement(session.InsertShape + "*" + IntToStr(Integer(rows)), [&] { return sql; });
  }
  const size_t rows = plan->MultiRows;
  const int markers = int(plan->Steps.size());
  bool asBound[32];
  for (size_t k = 0; k < rows; ++k)
    asBound[k] = BindInsertRow(plan->Multi, 1 + int(k) * markers, plan->Steps, recs[k]->Values.data(), session.Types);
  const int rc = FConnection->Step(plan->Multi);
  sqlite3_reset(plan->Multi);
  // A refusal names the statement of one row: the rows of the statement
  // differ only in their values.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) FConnection->RaiseError(sqlite3_sql(plan->S));
  const Int64 last = sqlite3_last_insert_rowid(FConnection->Handle());
  for (size_t k = 0; k < rows; ++k) {
    TWritten& w = written.emplace_back();
    w.Rec = recs[k];
    w.RowId = last - Int64(rows - 1 - k);
    if (!asBound[k]) {
      w.Stored.assign(recs[k]->Values.data(), recs[k]->Values.data() + FColumns.size());
      TakeInserted(session, w.RowId, w.Stored.data());
    }
  }
  return rows;
}

void TCustomADODataSet::InternalPostRecord(TRecordData* rec, std::vector<TDBValue>& values, bool inserting) {
  if (FLockType == ltBatchOptimistic) {
    // Kept in the cache until UpdateBatch; the values as read are kept to
    // find the row then.
    if (!inserting && rec->Status != TRecordStatus::Inserted && !rec->Original)
      rec->Original = std::make_unique<std::vector<TDBValue>>(rec->Values.ToVector());
    if (!inserting && rec->Status == TRecordStatus::Unmodified) rec->Status = TRecordStatus::Modified;
    rec->Pending = true;
    return;
  }
  WriteSession session(FConnection);
  // Inside a transaction of the caller's the change is stored only once
  // that transaction commits: should it roll back, the cache is put back.
  const bool callers = FConnection->InTransaction();
  if (!inserting) {
    const bool keyChanges = KeyChanges(rec->Values.data(), values.data());
    TImmediateWrite undo;
    if (callers) {
      undo.Rec = rec;
      undo.Change = TRecordStatus::Modified;
      undo.Status = rec->Status;
      undo.Values = rec->Values.ToVector();
    }
    // The write runs in a transaction level of its own (a savepoint of the
    // caller's transaction, or one of its own): the check for another
    // user's change and the update are one step, and an update refused
    // after it ran (it changed another number of rows than one) is undone.
    // What a trigger or a computed column made of the record is read back
    // as the file holds it in the same step: where a tool's trigger deleted
    // the record as it was changed, the change is rolled back and said, and
    // the record stays in edit mode with the values posted, as an insert a
    // trigger deletes does.
    const bool readsBack = UpdateReadsBack(session);
    FConnection->BeginTrans();
    try {
      session.LastUpdate = nullptr;
      WriteRecord(rec, values.data(), TRecordStatus::Modified, session);
      // (Where nothing changed, nothing was written.)
      if (readsBack && session.LastUpdate && !ReadBack(session, rec->RowKey, values.data()))
        throw TUpdateDeleted{this, rec, sqlite3_sql(session.LastUpdate)};
      FConnection->CommitTrans();
    } catch (const TUpdateDeleted& deleted) {
      try { FConnection->RollbackTrans(); } catch (...) {}
      throw EADOError(UpdateDeletedInWords(rec, deleted.Statement));
    } catch (...) {
      try { FConnection->RollbackTrans(); } catch (...) {}
      throw;
    }
    if (keyChanges) undo.StoredKey = TakeStoredKey(rec);
    if (callers) KeepImmediateWrite(std::move(undo));
    return;
  }
  // The insert and the reading of what was stored are one step: a failure
  // of either writes nothing, and the record stays in insert mode with the
  // values posted, for another try.
  std::vector<TDBValue> stored;
  const bool own = !callers;
  if (own) FConnection->BeginTrans();
  try {
    Int64 rowid = InsertRecord(rec, values.data(), session, stored);
    if (own) FConnection->CommitTrans();
    rec->RowKey = rowid;
  } catch (...) {
    if (own) {
      try { FConnection->RollbackTrans(); } catch (...) {}
    }
    throw;
  }
  if (!stored.empty()) values = std::move(stored);
  if (callers) KeepImmediateWrite({rec, TRecordStatus::Inserted, rec->Status, {}});
}

void TCustomADODataSet::InternalDeleteRecord(TRecordData* rec) {
  if (FLockType == ltBatchOptimistic) {
    if (rec->Status == TRecordStatus::Inserted && rec->Pending) {
      DiscardRecord(rec);   // never written: nothing to delete
      return;
    }
    CheckRowNamed(rec, true);
    if (!rec->Original) rec->Original = std::make_unique<std::vector<TDBValue>>(rec->Values.ToVector());
    rec->Status = TRecordStatus::Deleted;
    rec->Pending = true;
    return;
  }
  CheckRowNamed(rec, true);
  // In a transaction level of its own: a delete that removed another
  // number of rows than one is undone.
  WriteSession session(FConnection);
  FConnection->BeginTrans();
  try {
    WriteRecord(rec, nullptr, TRecordStatus::Deleted, session);
    FConnection->CommitTrans();
  } catch (...) {
    try { FConnection->RollbackTrans(); } catch (...) {}
    throw;
  }
  if (FConnection->InTransaction()) {
    // Deleted inside a transaction of the caller's: the record stays,
    // hidden, until that transaction commits (or comes back should it roll
    // back).
    KeepImmediateWrite({rec, TRecordStatus::Deleted, rec->Status, {}});
    rec->Status = TRecordStatus::Deleted;
    rec->Pending = false;
    return;
  }
  DiscardRecord(rec);
}

void TCustomADODataSet::KeepImmediateWrite(TImmediateWrite write) {
  auto kept = std::make_shared<TImmediateWrite>(std::move(write));
  FConnection->OnTransactionEnd(
      this, [kept](TCustomADODataSet* owner, bool committed) { owner->FinishImmediateWrite(*kept, committed); });
}

// The outcome of the caller's transaction that a change was written in at
// once. Committed: a deleted record goes. Rolled back: the cache shows the
// rows as the database has them again: an inserted record goes, an updated
// one takes its values back, a deleted one comes back.
void TCustomADODataSet::FinishImmediateWrite(TImmediateWrite& write, bool committed) {
  TRecordData* r = write.Rec;
  if (committed) {
    if (write.Change == TRecordStatus::Deleted && r->Status == TRecordStatus::Deleted && !r->Pending) {
      DiscardRecord(r);
      StoreChanged();
    }
    return;
  }
  TRecordData* current = State() == dsBrowse ? ActiveRecordData() : nullptr;
  switch (write.Change) {
    case TRecordStatus::Inserted:
      // The row was never stored.
      if (State() == dsEdit && ActiveRecordData() == r) Cancel();
      if (current == r) current = nullptr;
      DiscardRecord(r);
      break;
    case TRecordStatus::Modified:
      r->Values = std::move(write.Values);
      r->Status = write.Status;
      PutStoredKey(r, std::move(write.StoredKey));
      break;
    case TRecordStatus::Deleted:
      r->Status = write.Status;
      break;
    default:
      break;
  }
  StoreChanged();
  if (State() == dsBrowse) ChangeView(current);
  else ViewChangedWhileEditing();
}

Integer TCustomADODataSet::PendingCount() const {
  Integer n = 0;
  for (auto& r : Records()) n += r->Pending ? 1 : 0;
  return n;
}

void TCustomADODataSet::UpdateBatch(TAffectRecords) { UpdateBatches({this}); }

void TCustomADODataSet::UpdateBatches(const std::vector<TCustomADODataSet*>& dataSets) {
  // Pending edits are posted (into the caches) first.
  std::vector<TCustomADODataSet*> work;
  std::vector<std::vector<TRecordData*>> pending;   // per dataset, in the order of its cache
  for (TCustomADODataSet* ds : dataSets) {
    ds->CheckActive();
    ds->CheckBrowseMode();
    std::vector<TRecordData*> records;
    for (auto& up : ds->RecordStore())
      if (up->Pending) records.push_back(up.get());
    if (records.empty()) continue;
    ds->CheckWritable();
    if (!work.empty() && ds->FConnection != work.front()->FConnection)
      DatabaseError("在一个事务中写入的数据集必须使用同一个数据连接", ds);
    work.push_back(ds);
    pending.push_back(std::move(records));
  }
  if (work.empty()) return;
  // Everything is written inside one transaction; the caches change only
  // after the commit, so a failure leaves every change of every dataset
  // pending.
  TADOConnection* conn = work.front()->FConnection;
  std::vector<std::vector<TWritten>> written(work.size());
  conn->BeginTrans();
  try {
    for (size_t i = 0; i < work.size(); ++i) {
      WriteSession session(conn);
      written[i].reserve(pending[i].size());
      const std::vector<TRecordData*>& recs = pending[i];
      for (TRecordData* r : recs) session.InsertsToCome += r->Status == TRecordStatus::Inserted;
      size_t insertsEnd = 0;   // the end of the run of inserted records k is in
      for (size_t k = 0; k < recs.size();) {
        TRecordData* r = recs[k];
        if (r->Status == TRecordStatus::Inserted) {
          if (insertsEnd <= k) {
            insertsEnd = k + 1;
            while (insertsEnd < recs.size() && recs[insertsEnd]->Status == TRecordStatus::Inserted) ++insertsEnd;
          }
          k += work[i]->InsertRecords(recs.data() + k, insertsEnd - k, session, written[i]);
          continue;
        }
        TWritten& w = written[i].emplace_back();
        w.Rec = r;
        session.LastUpdate = nullptr;
        w.RowId = work[i]->WriteRecord(r, r->Values.data(), r->Status, session);
        // An update read back as the file holds it (see InternalPostRecord):
        // one a tool's trigger turned into a delete rolls everything back.
        if (r->Status == TRecordStatus::Modified && session.LastUpdate && work[i]->UpdateReadsBack(session)) {
          w.Stored = r->Values.ToVector();
          if (!work[i]->ReadBack(session, r->RowKey, w.Stored.data()))
            throw TUpdateDeleted{work[i], r, sqlite3_sql(session.LastUpdate)};
        }
        ++k;
      }
    }
    conn->CommitTrans();
  } catch (const TUpdateDeleted& deleted) {
    try { conn->RollbackTrans(); } catch (...) {}
    throw EADOError(deleted.Owner->UpdateDeletedInWords(deleted.Rec, deleted.Statement));
  } catch (...) {
    try { conn->RollbackTrans(); } catch (...) {}
    throw;
  }
  // Inside a transaction of the caller's, the rows are stored only once
  // that transaction commits.
  const bool callers = conn->InTransaction();
  for (size_t i = 0; i < work.size(); ++i) work[i]->TakeWritten(written[i], callers);
}

// After a committed write-back: the written records are the database's rows.
// Inside a transaction of the caller's they are so only until it rolls back:
// each record then keeps what it takes to make it pending again, and deleted
// ones stay (hidden, no longer pending) until it commits.
void TCustomADODataSet::TakeWritten(std::vector<TWritten>& written, bool inCallersTransaction) {
  std::vector<TRecordData*> deleted;
  std::vector<TUnwritten> unwritten;
  if (inCallersTransaction) unwritten.reserve(written.size());
  for (TWritten& w : written) {
    TRecordData* r = w.Rec;
    if (inCallersTransaction) {
      TUnwritten& u = unwritten.emplace_back();
      u.Rec = r;
      u.Status = r->Status;
      u.Original = std::move(r->Original);
      u.RowKey = r->RowKey;
      if (!w.Stored.empty()) u.Posted = r->Values.ToVector();
    }
    if (r->Status == TRecordStatus::Modified && r->Original && KeyChanges(r->Original->data(), r->Values.data())) {
      String key = TakeStoredKey(r);
      if (inCallersTransaction) unwritten.back().StoredKey = std::move(key);
    }
    if (r->Status == TRecordStatus::Deleted) {
      if (inCallersTransaction) r->Pending = false;
      else deleted.push_back(r);
      continue;
    }
    if (!w.Stored.empty()) r->Values = std::move(w.Stored);
    if (r->Status == TRecordStatus::Inserted) r->RowKey = w.RowId;
    r->Status = TRecordStatus::Unmodified;
    r->Pending = false;
    r->Original.reset();
  }
  for (TRecordData* r : deleted) DiscardRecord(r);
  if (!unwritten.empty()) {
    auto kept = std::make_shared<std::vector<TUnwritten>>(std::move(unwritten));
    FConnection->OnTransactionEnd(
        this, [kept](TCustomADODataSet* owner, bool committed) { owner->FinishWritten(*kept, committed); });
  }
  StoreChanged();
  Resync();
}

// The outcome of the caller's transaction that records were written in.
// Committed: the deleted ones go. Rolled back: every record is pending
// again as it was before the write, keeping the changes made to it since.
void TCustomADODataSet::FinishWritten(std::vector<TUnwritten>& records, bool committed) {
  if (committed) {
    for (TUnwritten& u : records) {
      TRecordData* r = u.Rec;
      if (u.Status == TRecordStatus::Deleted && r->Status == TRecordStatus::Deleted && !r->Pending)
        DiscardRecord(r);
    }
    StoreChanged();
    return;
  }
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    TUnwritten& u = *it;
    TRecordData* r = u.Rec;
    if (r->Status == TRecordStatus::Deleted && r->Pending) {
      // Deleted since: a row whose insert was undone has nothing to delete;
      // another one is found by the values it has again.
      if (u.Status == TRecordStatus::Inserted) DiscardRecord(r);
      else r->Original = std::move(u.Original);
      continue;
    }
    const bool changedSince = r->Pending;
    r->Status = u.Status;
    r->Original = std::move(u.Original);
    r->RowKey = u.RowKey;
    PutStoredKey(r, std::move(u.StoredKey));
    if (!changedSince && !u.Posted.empty()) r->Values = std::move(u.Posted);
    r->Pending = true;
  }
  StoreChanged();
  if (State() == dsBrowse) Resync();
  else ViewChangedWhileEditing();
}

void TCustomADODataSet::CancelBatch(TAffectRecords) {
  CheckActive();
  Cancel();
  std::vector<TRecordData*> dropped;
  for (auto& up : RecordStore()) {
    TRecordData* r = up.get();
    if (!r->Pending) continue;
    if (r->Status == TRecordStatus::Inserted) { dropped.push_back(r); continue; }
    if (r->Original) r->Values = *r->Original;
    r->Original.reset();
    r->Status = TRecordStatus::Unmodified;
    r->Pending = false;
  }
  for (TRecordData* r : dropped) DiscardRecord(r);
  StoreChanged();
  RebuildView();
  Resync();
}

void TCustomADODataSet::Requery() {
  if (!Active()) {
    Open();
    return;
  }
  CheckBrowseMode();
  if (GetDataSource()) SetParamsFromMaster();
  ReleaseTransactionEnds();
  ReplaceRecords([this] { ReadRows(false); }, false);
}

void TCustomADODataSet::InternalRefresh() {
  if (FCloning) { TDataSet::InternalRefresh(); return; }
  ReleaseTransactionEnds();
  ReplaceRecords([this] { ReadRows(false); }, true);
}

void TCustomADODataSet::Clone(TCustomADODataSet* source, TADOLockType lockType) {
  if (!source || !source->Active()) DatabaseError("Cannot perform this operation on a closed dataset", source);
  Close();
  SetConnection(source->FConnection);
  FLockType = lockType == ltUnspecified ? source->FLockType : lockType;
  FCloning = true;
  FCloneSource = source;
  try {
    Open();
  } catch (...) {
    FCloning = false;
    FCloneSource = nullptr;
    throw;
  }
  FCloneSource = nullptr;
}

// The master's values of the fields named like the parameters.
std::vector<Variant> TCustomADODataSet::MasterValues() const {
  TDataSource* src = GetDataSource();
  TDataSet* master = src ? src->DataSet() : nullptr;
  std::vector<Variant> values;
  for (Integer i = 0; i < FParameters.Count(); ++i) {
    TParam* p = FParameters[i];
    Variant v = Variant::Null();
    if (master && master->Active())
      if (TField* f = master->FindField(p->Name())) v = f->AsVariant();
    values.push_back(v);
  }
  return values;
}

// Parameter values from the master's fields of the same names.
void TCustomADODataSet::SetParamsFromMaster() {
  FLastMasterValues = MasterValues();
  FHaveMasterValues = true;
  size_t i = 0;
  for (Integer k = 0; k < FParameters.Count(); ++k) FParameters[k]->SetValue(FLastMasterValues[i++]);
}

void TCustomADODataSet::MasterChanged() {
  if (!Active() || FCloning) return;
  // Requery only when the master's key values really changed: a master
  // that is merely posted or redrawn must not drop this dataset's pending
  // batch changes.
  std::vector<Variant> values = MasterValues();
  bool same = FHaveMasterValues && values.size() == FLastMasterValues.size();
  for (size_t i = 0; same && i < values.size(); ++i) same = VarSameValue(values[i], FLastMasterValues[i]);
  if (same) return;
  CheckBrowseMode();
  SetParamsFromMaster();
  ReleaseTransactionEnds();
  ReplaceRecords([this] { ReadRows(false); }, false);
}

// A new detail record takes its link values from the master.
void TCustomADODataSet::DoOnNewRecord() {
  TDataSource* src = GetDataSource();
  TDataSet* master = src ? src->DataSet() : nullptr;
  if (master && master->Active() && !master->IsEmpty()) {
    std::vector<String> masterNames = SplitFieldNames(FMasterFields);
    std::vector<String> detailNames = SplitFieldNames(FIndexFieldNames);
    if (masterNames.empty()) {
      for (Integer k = 0; k < FParameters.Count(); ++k) {
        masterNames.push_back(FParameters[k]->Name());
        detailNames.push_back(FParameters[k]->Name());
      }
    }
    for (size_t i = 0; i < masterNames.size(); ++i) {
      TField* mf = master->FindField(masterNames[i]);
      TField* df = FindField(i < detailNames.size() ? detailNames[i] : masterNames[i]);
      if (mf && df && df->CanModify() && !mf->IsNull()) df->SetAsVariant(mf->AsVariant());
    }
  }
  TDataSet::DoOnNewRecord();
}

// ---------------------------------------------------------------------------

TADODataSet::TADODataSet(TComponent* owner) : TCustomADODataSet(owner) {}

TADOQuery::TADOQuery(TComponent* owner) : TCustomADODataSet(owner), FSQL(std::make_unique<TStringList>()) {
  FSQL->OnChange = [this](TObject*) { SQLChanged(); };
}
TADOQuery::~TADOQuery() = default;

TStrings* TADOQuery::SQL() const { return FSQL.get(); }
void TADOQuery::SetSQL(TStrings* v) { FSQL->Assign(v); }

void TADOQuery::SQLChanged() {
  if (Active()) Close();
  Parameters()->ParseSQL(GetCommandSQL());
}

String TADOQuery::GetCommandSQL() const { return FSQL->Text(); }

Integer TADOQuery::ExecSQL() {
  if (!Connection()) DatabaseError("没有指定数据连接 (Connection 或 ConnectionString)", this);
  FRowsAffected = Connection()->Execute(GetCommandSQL(), *Parameters());
  return FRowsAffected;
}

TADOTable::TADOTable(TComponent* owner) : TCustomADODataSet(owner) { SetCommandType(cmdTable); }

void TCustomADODataSet::Notification(TComponent* c, TOperation op) {
  TDataSet::Notification(c, op);
  if (op == opRemove && c == FConnection) {
    FConnection->UnregisterDataSet(this);
    FConnection = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Published properties.

TOVANI_IMPLEMENT_ENUM_INFO(TCursorType, "ctUnspecified", "ctOpenForwardOnly", "ctKeyset", "ctDynamic", "ctStatic")
TOVANI_IMPLEMENT_ENUM_INFO(TADOLockType, "ltUnspecified", "ltReadOnly", "ltPessimistic", "ltOptimistic",
                           "ltBatchOptimistic")
TOVANI_IMPLEMENT_ENUM_INFO(TCursorLocation, "clUseServer", "clUseClient")
TOVANI_IMPLEMENT_ENUM_INFO(TCommandType, "cmdUnknown", "cmdText", "cmdTable", "cmdStoredProc", "cmdFile",
                           "cmdTableDirect")

TOVANI_PUBLISHED(TCustomADODataSet) {
  Property("Connection", &TCustomADODataSet::Connection, &TCustomADODataSet::SetConnection);
  Property("CursorLocation", &TCustomADODataSet::CursorLocation, &TCustomADODataSet::SetCursorLocation)
      .Default(clUseClient);
  Property("CursorType", &TCustomADODataSet::CursorType, &TCustomADODataSet::SetCursorType).Default(ctKeyset);
  Property("LockType", &TCustomADODataSet::LockType, &TCustomADODataSet::SetLockType).Default(ltOptimistic);
  Property<TDataSource*>("DataSource", [](TCustomADODataSet* d) { return d->DataSource(); },
                         [](TCustomADODataSet* d, TDataSource* v) { d->SetDataSource(v); });
  Property("MasterFields", &TCustomADODataSet::MasterFields, &TCustomADODataSet::SetMasterFields);
  Property("IndexFieldNames", &TCustomADODataSet::IndexFieldNames, &TCustomADODataSet::SetIndexFieldNames);
  Property<TParams*>("Parameters", [](TCustomADODataSet* d) { return d->Parameters(); }, nullptr);
  Property("Sort", &TDataSet::Sort, &TDataSet::SetSort);
}

TOVANI_PUBLISHED(TADODataSet) {
  Property("CommandText", &TCustomADODataSet::CommandText, &TCustomADODataSet::SetCommandText);
  Property("CommandType", &TCustomADODataSet::CommandType, &TCustomADODataSet::SetCommandType).Default(cmdText);
}

TOVANI_PUBLISHED(TADOQuery) {
  Property<TStrings*>("SQL", [](TADOQuery* q) { return q->SQL(); }, [](TADOQuery* q, TStrings* v) { q->SetSQL(v); });
}

TOVANI_PUBLISHED(TADOTable) {
  Property("TableName", &TADOTable::TableName, &TADOTable::SetTableName);
}
