// The Jet SQL that the program and the grid write, turned into SQLite SQL
// that means the same:
//   #2024-01-05# / #01/05/2024 13:00#  -> '2024-01-05 00:00:00' (storage form)
//   True / False                       -> 1 / 0
//   "text"                             -> 'text'
//   a + b   adds numbers, joins two texts, moves a date by days
//   a & b   joins texts, a Null side taken as "" (Null when both are)
//   amounts of money (CURRENCY columns, CCur) with each other or with whole
//           numbers add, subtract, multiply, Sum and Avg exactly to four
//           decimals (jet_money, jet_money_sum, jet_money_avg); a value
//           beyond the range of a double is Jet's overflow (jet_num), not
//           infinity; a text a database tool wrote into a money column
//           ('1,234.5') is the amount its digits say wherever the column
//           is computed with, compared or sorted (jet_amount), a blob no
//           amount; CStr, & and Format write an amount with all its
//           digits (jet_money_text, jet_format_money)
//   1E-300  -> jet_number('1E-300') where SQLite would read it a unit off
//   a / b   exact division; a \ b and a Mod b on whole numbers; a ^ b
//   a = b, <, IN, BETWEEN, ORDER BY, GROUP BY, DISTINCT on texts
//           without regard to case (COLLATE jet; ORDER BY and GROUP BY by
//           the texts' keys, jet_key, in SQLite's fast binary order,
//           where no index of the file compares by the collation); a date
//           against a number compares its day number; a text column
//           against a number is refused, as Jet refuses it
//   LIKE 'a*b?'  -> jet_like, with Jet's wildcards (# a digit, [lists])
//                   and the collation's folding of case and width
//   SELECT TOP n ... ORDER BY k  -> the first n rows and every row tied
//                   with the n-th
//   DISTINCT, UNION, EXCEPT, INTERSECT  -> one row for texts the collation
//                   takes for equal, whatever computes them ("*" is written
//                   as its columns one by one)
//   a column the translation writes otherwise keeps the name it is
//   written with (AS "Len(x)")
//   DISTINCTROW                        -> DISTINCT
//   `name`                             -> a name, as [name]
//   InStr(...), Left(...), Round(...)  -> jet_instr(...), jet_left(...),
//                   jet_round(...): Jet's functions under names of their
//                   own, SQLite's names keep SQLite's meaning
//   a trailing ";"                     -> removed
//   CREATE ..., ALTER TABLE ...        -> what the file keeps means for
//                   every reader (a database tool, the program's start
//                   check) what the Jet text means: the expressions of a
//                   view, a default, a CHECK, a generated column and an
//                   index in SQLite's own terms (texts compared with GLOB
//                   over the characters the comparison takes for alike,
//                   Round to even, dates by their day numbers, Jet's
//                   errors as SQLite's), a Jet auto number (COUNTER) as
//                   SQLite's, a table made from a query filled with the
//                   Jet query's rows; what SQLite cannot mean (Format,
//                   UCase, the order of texts, exact money, a unique text
//                   key) is refused with the reason, and every definition
//                   is judged on SQLite's own reading of its text
// Where an operator's meaning depends on its operands' kinds, the kinds
// come from the literals, the functions, the parameters' values, the names
// given with AS (a whole number stays one) and the declared types of the
// file's columns (TJetSchema).
// Where a kind is known only when the query runs, a registered function
// (jet_arith, jet_concat, jet_like) decides on the values. [bracketed
// names], comma joins and parenthesised INNER JOINs are SQLite already. The
// Jet functions (InStr, CStr, IIf, Len, Mid, Left, Right, UCase, LCase,
// Now, Date, Time, Nz, CInt, CLng, CDbl, CCur, Round, Log, Hex, Format:
// JetFormat.h) are SQL functions registered on each connection as jet_ and
// the name in small letters (RegisterJetFunctions); a file's indexes, CHECK
// constraints, views and triggers that call SQLite's round, hex, instr,
// date, ... get SQLite's.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <vector>
#include "System.h"

struct sqlite3;
struct sqlite3_stmt;

// The kind of a value as Jet's operators see it.
// Currency: an amount of money (CURRENCY columns, CCur), exact to four
// decimals.
enum class TJetKind : unsigned char { Unknown, Number, Text, Date, Null, Currency };

// The kinds of the file's columns, table by table (and view by view), from
// their declared types; a column a view computes has the kind of its
// expression as SQLite computes it (a text joined by ||, a number of + on
// texts, a view's column over another view's). A table or view whose
// columns cannot be read (a
// view over a table since dropped, a view calling a function no connection
// has, a virtual table of a module no connection has: a database tool made
// them) is passed over: it has no columns here. It also keeps the
// translations made while the schema stays the same: the program sends the
// same few texts again and again.
class TJetSchema {
 public:
  TJetSchema() = default;
  TJetSchema(const TJetSchema&) = delete;
  TJetSchema& operator=(const TJetSchema&) = delete;
  ~TJetSchema();
  // Reads the columns again when the file's schema changed since the last
  // call (or on the first). The schema's version is asked only when the
  // file was written since (its header's change counter moved, or the
  // connection saw a change); forgets the translations when it changed.
  void Refresh(sqlite3* db);
  // The kind of the columns of that name in every table and view that has
  // one, where they agree (else Unknown): only for a name whose table the
  // translation cannot tell.
  TJetKind Kind(const String& column) const;
  // Whether the columns of that name hold whole numbers (Long, Integer,
  // Yes/No), the same way.
  bool Whole(const String& column) const;
  // A table's (or view's) columns in their order, each with its kind and
  // whether it holds whole numbers; nullptr for a name the file has no
  // table of (or one whose columns could not be read).
  struct TColumn {
    String Name;
    TJetKind Kind;
    bool Whole = false;
  };
  const std::vector<TColumn>* Columns(const String& table) const;
  // The collating sequence a table's column compares by ("" where the file
  // has no such column).
  String Collation(const String& table, const String& column) const;
  // Whether an index of the file compares a column of that name by the
  // collation "jet" (an index a tool made through the connection, or one
  // of a column declared with it), or an expression by it: SQLite may read
  // such an index for an ORDER BY or GROUP BY by the collation.
  bool JetIndexed(const String& column) const;
  bool JetIndexedExpressions() const { return FJetIndexedExpressions; }
  // Whether texts' keys (jet_key) sort in the file's own order of texts:
  // in a UTF-8 file (every file the program makes), not in one a tool made
  // in UTF-16, whose texts SQLite compares by their UTF-16 bytes.
  bool KeysSort() const { return FKeysSort; }
  // A translation made earlier under `key` (the text and its parameters'
  // kinds), or nullptr.
  const String* Translation(const String& key) const;
  void Remember(const String& key, const String& sql);
  // Finalizes the prepared statement (before the file is closed).
  void Release();

 private:
  std::map<String, TJetKind> FKinds;   // upper-case column name
  std::map<String, bool> FWhole;
  std::map<String, std::vector<TColumn>> FTables;   // upper-case table name
  std::set<String> FJetIndexed;                      // upper-case column name
  bool FJetIndexedExpressions = false;
  bool FKeysSort = true;
  std::map<String, String> FTranslations;
  size_t FTranslationBytes = 0;
  int FVersion = -1;
  // The file's change counter and the connection's data version when the
  // version was last asked (see Refresh).
  uint32_t FCounter = 0;
  unsigned FDataVersion = 0;
  bool FCounted = false;
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FVersionStatement = nullptr;
};

// Raises EADOError for a malformed text, quoting `shown` (the text as the
// caller wrote it, before its parameter markers were replaced) or else `jet`.
// Without a schema every column's kind is Unknown. `paramKinds` has a letter
// for each parameter marker in order, the kind of the value bound to it:
// 'I' whole number, 'N' other number, 'C' amount of money, 'T' text, 'D'
// date, '?' unknown (Null, or not given). The markers are written numbered per statement (?1, ?2,
// ...), so that a copy of a marker the translation makes stands for the
// same value.
String TranslateJetSQL(const String& jet, const String& shown = String(), const TJetSchema* schema = nullptr,
                       const String& paramKinds = String());
void RegisterJetFunctions(sqlite3* db);

// SQLite's messages where a text meets what SQLite does not know (a
// function, a column, its grammar, its depth), said as the program's other
// messages are; other messages as they are.
String JetSqliteMessage(const String& message);
extern const char* const SJetNestedTooDeeply;

// Jet's comparison of texts, the collation "jet" of every connection:
// without regard to case, and full-width Latin letters, digits and signs
// the same as their ASCII forms; otherwise by code point (Chinese text in
// the order it always had). Negative, 0 or positive.
int JetCompareText(const char* a, size_t na, const char* b, size_t nb);
// One character as that comparison sees it.
char32_t JetFoldChar(char32_t c);
// A text in upper or lower case as Jet's UCase and LCase write it: each
// character changed into one character (ß, whose upper case is two
// letters, stays ß), so the text keeps its length.
String JetUpperCase(const String& s);
String JetLowerCase(const String& s);
// A text's key under that comparison (the SQL function jet_key, by which
// the translation sorts and groups texts): two keys compare byte for byte
// as the comparison compares their texts, equal where it calls them equal.
String JetSortKey(const char* s, size_t n);
