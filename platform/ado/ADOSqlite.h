// Helpers the ADO sources share over the SQLite interface: an owner of a
// prepared statement and the binding of parameter values.
#pragma once
#include <sqlite3.h>
#include <vector>
#include "DB.h"

// Owns a prepared statement; finalizes it when it goes out of scope.
struct TSqlStatement {
  sqlite3_stmt* S = nullptr;
  TSqlStatement() = default;
  TSqlStatement(const TSqlStatement&) = delete;
  TSqlStatement& operator=(const TSqlStatement&) = delete;
  ~TSqlStatement() { sqlite3_finalize(S); }
};

// SQLite turns texts into numbers and numbers into texts (CAST, a number
// stored in a text column, a text compared with a number column) by
// scaling in long double. A Wine thread starts with the x87 unit at 53-bit
// precision, where that goes wrong for many values (1.4% of doubles are
// written with a wrong 15th digit, most texts with an exponent beyond 100
// read a unit off); at 64 bits far fewer. While a TSqlNumbers lives, the
// unit works at 64 bits (on other processors it does nothing); it is
// there while statements run, not while they are prepared: a literal's
// few digits are read exactly at 53 bits, and the translation writes the
// others for jet_number (JetSQL.cpp). Our own code computes in double and
// reads and writes numbers through the C library, which the setting does
// not reach.
class TSqlNumbers {
 public:
#if defined(__i386__) || defined(__x86_64__)
  TSqlNumbers() {
    __asm__ volatile("fnstcw %0" : "=m"(FSaved));
    unsigned short extended = FSaved | 0x0300;   // precision control: 64 bits
    if (extended != FSaved) __asm__ volatile("fldcw %0" : : "m"(extended));
  }
  ~TSqlNumbers() {
    unsigned short now;
    __asm__ volatile("fnstcw %0" : "=m"(now));
    if (now != FSaved) __asm__ volatile("fldcw %0" : : "m"(FSaved));
  }

 private:
  unsigned short FSaved;
#endif
 public:
  TSqlNumbers(const TSqlNumbers&) = delete;
  TSqlNumbers& operator=(const TSqlNumbers&) = delete;
};

// How an amount of money (in ten-thousandths) is stored: as the REAL
// nearest to it, which every reader of the file (the sqlite3 shell, a
// script) adds and compares as a number. A REAL holds about 15 to 16
// significant digits: every amount below 2^53 ten-thousandths (about
// 900,719,925,474 yuan) reads back as written; larger ones keep the
// digits the double holds. The nearest double, not raw / 10000 (which
// rounds twice past 2^53): a Currency parameter is bound as the same
// double, and a text of digits a tool (or an earlier build) wrote there
// is read as it too. (JetFunctions.cpp.)
// Whether the amount reads back from the REAL as it was.
bool AmountReadsBack(Int64 raw);
// Binds an amount of money so.
void BindAmount(sqlite3_stmt* st, int index, Int64 raw);

// Field type from a declared column type, as the Jet provider maps the
// database's kinds: long integer, auto-number, text, memo, currency, date,
// yes/no, OLE object; ftUnknown for a type it does not know. `size` is the
// declared length of a text ("TEXT(50)"), 255 when none is given.
TFieldType TypeFromDecl(const String& decl, bool autoInc, Integer& size);

// Writes the storage form of a date, "YYYY-MM-DD HH:MM:SS" (to the nearest
// second), into buf[0..18]; false for a date outside 0001-01-01 to
// 9999-12-31, which has none.
bool DateTimeToStorageForm(TDateTime v, char* buf);

// Whether a date is stored as its day number (a REAL) rather than its text:
// one between 1899-12-29 and 1899-12-30 (a day number between -1 and 0),
// whose text would be that of the day number above 0 (-0.25 and 0.25 are
// both 1899-12-30 06:00:00). Every reader of a date column, earlier builds
// too, takes a number there for the day number it is.
inline bool DateStoredAsDayNumber(TDateTime v) { return v > -1.0 && v < 0.0; }

// Binds a text (`blob`: binary data) the program hands SQLite. A text
// without a zero byte is bound as ending with one: SQLite's own functions
// then read it where it is kept, where each copy a rule makes of a text
// not so marked is copied once more to end it (a tool's rule reading a
// memo forty times held it eighty times while a product was saved). A
// value longer than AcceptedValueLength (SqliteBound.h), or one SQLite
// cannot take, is refused in the user's words: EADOError, nothing bound.
void BindText(sqlite3_stmt* st, int index, const String& s, bool blob = false);

// Binds a parameter value in the storage forms of the database.
void BindVariant(sqlite3_stmt* st, int index, const Variant& v);

// Binds the statement's markers to the parameters named by names[first...]
// and answers how many names it used. A parameter that is missing or was
// never given a value raises EADOError naming it, the SQL text `shown` (the
// text the caller wrote) its statement; Null is a value.
size_t BindParameters(sqlite3_stmt* st, const std::vector<String>& names, size_t first, const TParams& params,
                      const String& shown);
