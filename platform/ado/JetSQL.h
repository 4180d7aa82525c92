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
// The kinds of the columns, the comparison of texts and the functions the
// translated text calls are units of their own; their headers come with
// this one.
#include "JetFunctions.h"
#include "JetSchema.h"
#include "JetText.h"
#include "System.h"

// Raises EADOError for a malformed text, saying what is wrong without the
// text; the error keeps `shown` (the text as the caller wrote it, before
// its parameter markers were replaced) or else `jet` as its statement.
// Without a schema every column's kind is Unknown. `paramKinds` has a letter
// for each parameter marker in order, the kind of the value bound to it:
// 'I' whole number, 'N' other number, 'C' amount of money, 'T' text, 'D'
// date, '?' unknown (Null, or not given). The markers are written numbered per statement (?1, ?2,
// ...), so that a copy of a marker the translation makes stands for the
// same value. `columnKinds`, where given, gets a letter for each column of
// the answer of a SELECT whose columns the translation knows ('C' an amount
// of money, 'D' a date a view computes read by its name, 'd' a date the
// query computes, '?' any other),
// else nothing: a column the query computes has no declared type that
// would say it holds money (Sum(C), C * 2), nor one a view computes that
// it holds dates (D + 1).
String TranslateJetSQL(const String& jet, const String& shown = String(), const TJetSchema* schema = nullptr,
                       const String& paramKinds = String(), String* columnKinds = nullptr);

// SQLite's messages said in the program's words (what a text meets that
// SQLite does not know: a function, a column, its grammar, its depth; what
// the file refuses); a message of SQLite's it has no words for is said as a
// refusal of the database with SQLite's words after it. The program's own
// messages (the jet_ functions') are Chinese already and stay as they are.
// A rule's SQL (CHECK) is not said, only its name. `statement`, when given,
// is the text the user or the program wrote: a place of a syntax error is
// said only as far as that text holds it (the translation adds its own).
String JetSqliteMessage(const String& message, const String& statement = String());
extern const char* const SJetNestedTooDeeply;
