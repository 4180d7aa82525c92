// What SQLite will compute for a statement, read from what it compiled:
// the statement's program of operations as EXPLAIN lists it (the main
// program, then the program of each trigger it may fire), and what one
// pass of it may cost, walked operation by operation from the lengths of
// the values it meets (a record's columns, the values bound to it).
//
// SQLite looks at its progress handler (and at an interrupt) only where
// its program jumps back to repeat or goes on with a Goto: between two
// such places it runs straight on, however long one operation takes (a
// pattern matched along a long text, a replace, a printf of a wide
// field). The walk gives the most work any such stretch of the program may
// ask, following every branch the program may take and keeping the
// costliest, and where that work is done (which rule of the table).
#pragma once
#include <sqlite3.h>
#include <functional>
#include <memory>
#include <vector>
#include "SqliteBound.h"
#include "System.h"

namespace sqliteprogram {

struct TOp {
  int Code = 0;   // TOpcode
  int P1 = 0, P2 = 0, P3 = 0, P5 = 0;
  String P4;
  String Name;
};

// A table or index a program's cursor is opened on.
struct TCursorOn {
  String Table;
  String Index;                // "" for the table itself
  // For an index: the table's stored column of each of its columns
  // (-1 the row's number, -2 an expression).
  std::vector<int> Columns;
};

struct TSubProgram {
  std::vector<TOp> Ops;
  String Trigger;   // the trigger's name ("" for the statement's own program)
  std::vector<std::pair<int, TCursorOn>> Cursors;
  int Registers = 0;
};

// What a table's columns are to a program: their names, and which of them
// the record stores (a column computed whenever read is not stored).
struct TTableShape {
  String Name;
  std::vector<String> Columns;      // every column, in the table's order
  std::vector<int> Hidden;          // 0 a plain column, 2 computed when read, 3 computed and stored
  std::vector<int> StoredAt;        // each column's place in the stored record (-1: not stored)
  std::vector<String> Stored;       // the stored columns' names, in order
};

class TProgram {
 public:
  // The program SQLite compiles for `sql` on `db` (nullptr when it cannot
  // compile it).
  static std::shared_ptr<const TProgram> Compile(sqlite3* db, const String& sql);

  std::vector<TSubProgram> Programs;   // [0] the statement's; then the triggers'
  std::vector<TTableShape> Tables;     // every table a cursor is opened on
  std::vector<String> ResultNames;     // the statement's result columns (a caller's to fill)
  bool Writes = false;                 // it opens a table to write
  int Parameters = 0;

  const TTableShape* Shape(const String& table) const;
  // Whether some cursor of it reads or writes `table`.
  bool Touches(const String& table) const;
  bool WritesTo(const String& table) const;
};

// What the walk is given: the bound of a column of a stored record read
// through a cursor (`storedColumn` its place in the stored record; -1 the
// row's number; -2 a value an index computed), and of each value bound to
// the statement.
struct TWalkInput {
  std::function<TValueBound(const String& table, int storedColumn)> Column;
  std::function<TValueBound(int parameter)> Parameter;
  double Longest = 1e9;
};

struct TWalkCost {
  double Work = 0;       // the costliest stretch, in nanoseconds of a slow machine
  double Read = 0;       // the bytes of the distinct values the program reads
  double Peak = 0;       // the longest value computed, in bytes
  String What;           // the rule that asks most ("检查约束 c", "公式字段 k", "索引 i", "触发器 t")
};

TWalkCost Walk(const TProgram& program, const TWalkInput& input);

}  // namespace sqliteprogram
