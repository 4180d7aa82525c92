// The start check's reading of data.mdb: the one part of the check that
// opens the file. It reads the file's tables, columns, keys, indexes and
// triggers, compares them with the program's own schema, has the
// constraint trial (ConstraintTrial.h) try the file's rules on the records
// the program writes, and reads every page once. The tables as it reads
// them, and what it knows of the program's writes, are declared here for
// the trial.
#pragma once
#include <cstdint>
#include <vector>
#include "System.h"

struct sqlite3;

namespace startcheck {

// The CREATE statements of the program's own tables and their required
// rows (DatabaseFile_linux.cpp): what a new data.mdb is made of.
extern const char* const ProgramSchemaSql;

// The kinds of value a column can hold as the data layer gives them to the
// windows: columns of one family take what the program writes there.
enum class ColumnFamily { Integer, Number, Text, Date, Flag, Binary, Unknown };

ColumnFamily FamilyOf(const String& declared);

struct ColumnInfo {
  String Name;
  String Declared;
  bool Generated = false;   // its value is computed by the file: it cannot be written
  bool NotNull = false;
  bool HasDefault = false;  // a default other than Null
  int KeyPosition = 0;      // place in the primary key (1, 2 ...), 0 outside it
  String Collation;         // the collating sequence of comparisons and sorts
  bool ComputedDefault = false;   // the default is an expression (in brackets), computed for each new record
  bool Virtual = false;     // generated and not stored: computed whenever it is read
};

// A unique index or constraint: its columns, as written ("" for an
// expression), with the collating sequence each is compared by.
struct UniqueKey {
  std::vector<String> Columns;
  std::vector<String> Collations;
  String Name;   // the index's name
  String Sql;    // its stored CREATE statement ("" for a constraint of the table)
};

// An index of a table with the stored statement that made it.
struct IndexDef {
  String Name;
  String Sql;
  bool Computed = false;   // over an expression, or over part of the rows (WHERE)
};

// A table, view or virtual table with its columns (generated columns
// included: they exist and are read like the others), and for a table
// what it enforces beyond its columns' kinds.
struct TableColumns {
  String Name;
  String Kind;   // "table", "view" or "virtual"
  String Sql;    // the CREATE statement
  std::vector<ColumnInfo> Columns;
  std::vector<UniqueKey> Uniques;        // unique indexes and UNIQUE constraints (not the primary key)
  std::vector<String> IndexCollations;   // the collating sequences the table's indexes sort by
  std::vector<IndexDef> Indexes;         // the indexes made by a statement of their own
  bool KeyIndex = false;       // the primary key is kept in an index of its own (it is no row number)
  bool WithoutRowid = false;   // the rows have no row number
  bool Strict = false;         // each value must be of its column's type (STRICT)
};

// The work of reading a file's schema: the statements prepared and the
// steps SQLite's virtual machine took for them, a measure that grows with
// the schema whatever the machine's speed.
struct TSchemaReadWork {
  int64_t Statements = 0;
  int64_t Steps = 0;
};

// Reads every table, view and virtual table of the open database `db` with
// its columns, keys and indexes, in schema order, adding to `work` what it
// took when given. Answers SQLite's result code.
int ReadTables(sqlite3* db, std::vector<TableColumns>& out, TSchemaReadWork* work = nullptr);

// Columns the program never leaves empty: it refuses to save a record
// without them (names and numbers), or fills them itself in every record
// it adds and never clears them.
bool AlwaysFilled(const String& table, const String& column);

// Whether the program may store Null in a column of its own when it
// changes a record: an emptied box stores Null in a number, date or binary
// column (a text it stores as an empty text, a flag as false), and an order
// line takes the empty values of its product as Null. (A new record leaves
// Null out: the column's default applies.)
bool MayStoreNull(const String& table, const String& column, ColumnFamily family);

// Whether the header of the database file at `path` says that it keeps a
// write-ahead log (a database tool set it so; the program never does).
bool KeepsWriteAheadLog(const String& path);

// An existing database file must be a sound one of the program's: a file
// that is no database, is damaged anywhere (a quick check reads every
// page), or lacks a table or a column the program uses, or enforces rules
// that refuse what the program writes, or numbers a table's new records
// (or its orders and quotations) past the ids the program keeps, is
// reported by name before any window opens, with what the user can do about it, rather
// than failing or hanging later with the database's own words. The file
// is opened for writing as the program's connection opens it, so that a
// write interrupted by a crash is rolled back from its journal, as it
// would be then (unless the journal is none of the program's); the check
// itself writes nothing to the file. A column a database tool added that
// the file computes whenever a record is read (not stored) is not computed
// here: the program reads none of them, and what its own writes compute
// is tried by the constraint trial. (One the rest of the file's schema
// refers to is computed for each record, within the check's bound.)
//
// A value of the program's columns of numbers that SQLite reads as no
// number (a tool's '2x' for a customer id, binary data) is no reason to
// refuse the file: the answer is a notice that names the first such
// values by their records and counts the records, for the program to show
// once it has started; empty where there are none. That notice reads every
// number the program's tables hold: `notice` false leaves it to
// NumberValuesNotice, later.
String CheckExistingFile(const String& path, const String& shownName, bool notice = true);

// The notice of CheckExistingFile alone, on a file that passed the check.
String NumberValuesNotice(const String& path, const String& shownName);

}  // namespace startcheck
