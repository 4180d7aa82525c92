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

// Field type from a declared column type, as the Jet provider maps the
// database's kinds: long integer, auto-number, text, memo, currency, date,
// yes/no, OLE object; ftUnknown for a type it does not know. `size` is the
// declared length of a text ("TEXT(50)"), 255 when none is given.
TFieldType TypeFromDecl(const String& decl, bool autoInc, Integer& size);

// Writes the storage form of a date, "YYYY-MM-DD HH:MM:SS" (to the nearest
// second), into buf[0..18]; false for a date outside 0001-01-01 to
// 9999-12-31, which has none.
bool DateTimeToStorageForm(TDateTime v, char* buf);

// Binds a parameter value in the storage forms of the database.
void BindVariant(sqlite3_stmt* st, int index, const Variant& v);

// Binds the statement's markers to the parameters named by names[first...]
// and answers how many names it used. A parameter that is missing or was
// never given a value raises EADOError naming it and the SQL text `shown`
// (the text the caller wrote); Null is a value.
size_t BindParameters(sqlite3_stmt* st, const std::vector<String>& names, size_t first, const TParams& params,
                      const String& shown);
