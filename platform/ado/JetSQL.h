// The Jet SQL that the program and the grid write, turned into SQLite SQL
// that means the same:
//   #2024-01-05# / #01/05/2024 13:00#  -> '2024-01-05 00:00:00' (storage form)
//   True / False                       -> 1 / 0
//   "text"                             -> 'text'
//   a + b   adds numbers, joins two texts, moves a date by days
//   a & b   joins texts, a Null side taken as "" (Null when both are)
//   a / b   exact division; a \ b and a Mod b on whole numbers; a ^ b
//   LIKE 'a*b?'  -> LIKE 'a%b_'; patterns with # (a digit) or [list]
//                   and patterns known only when the query runs are
//                   matched by jet_like
//   SELECT TOP n ... ORDER BY k  -> the first n rows and every row tied
//                   with the n-th
//   DISTINCTROW                        -> DISTINCT
//   Left(...), Right(...)              -> jet_left(...), jet_right(...)
//   a trailing ";"                     -> removed
// Where an operator's meaning depends on its operands' kinds, the kinds
// come from the literals, the functions and the declared types of the
// file's columns (TJetSchema). Where a kind is known only when the query
// runs, a registered function (jet_arith, jet_concat, jet_like) decides on
// the values. [bracketed names], comma joins and parenthesised INNER JOINs
// are SQLite already. The Jet functions (InStr, CStr, IIf, Len, Mid, Left,
// Right, UCase, LCase, Now, Date, Nz, CInt, CLng, CDbl, CCur, Format of
// dates) are SQL functions registered on each connection
// (RegisterJetFunctions).
#pragma once
#include <map>
#include "System.h"

struct sqlite3;

// The kind of a value as Jet's operators see it.
enum class TJetKind : unsigned char { Unknown, Number, Text, Date, Null };

// The kinds of the file's columns by name, from their declared types; a
// name whose columns differ in kind between tables is Unknown.
class TJetSchema {
 public:
  // Reads the columns again when the file's schema changed since the last
  // call (or on the first).
  void Refresh(sqlite3* db);
  TJetKind Kind(const String& column) const;

 private:
  std::map<String, TJetKind> FKinds;   // upper-case column name
  int FVersion = -1;
};

// Raises EADOError for a malformed text, quoting `shown` (the text as the
// caller wrote it, before its parameter markers were replaced) or else `jet`.
// Without a schema every column's kind is Unknown.
String TranslateJetSQL(const String& jet, const String& shown = String(), const TJetSchema* schema = nullptr);
void RegisterJetFunctions(sqlite3* db);
