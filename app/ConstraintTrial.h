// The constraint trial of the start check: what a table of data.mdb
// computes when the program writes a record (its CHECK constraints, its
// generated columns, its defaults and the indexes over expressions or over
// part of its rows) tried on the records the program writes. It works in a
// scratch database of its own from the table as the schema reading
// (StartCheckSchema.h) describes it, and never opens the file itself.
//
// The stored CREATE statements of the table and its indexes are text from
// the file: the trial takes only the first statement of each, as SQLite
// does when it opens the file, and only when it makes that table or an
// index of it and does nothing else; the scratch connection allows nothing
// but making the table and its indexes and writing and reading its
// records.
#pragma once
#include <cstdint>
#include <vector>
#include "SqliteBound.h"
#include "StartCheckSchema.h"

namespace startcheck {

// The processor time the trials of one file may take together, about a
// second from when it is made: a file whose rules cannot be tried within
// it is refused as unverifiable rather than waited for.
using TTrialBudget = TProcessorBudget;
using ::TComputationBound;

// The watch's ceiling for one operation of the start check's (SqliteBound.h):
// two seconds, beyond the whole check's budget of a small file.
constexpr int64_t StartWatchCeiling = 2000000000;

// The file as the start check names it, for the words of a trial the
// watch ends (set by the start check before its trials).
extern String TrialFileShown;

struct TTrialOutcome {
  // The stored definition does more than make the table (or the index
  // Object names): statements after it, or reads and writes of other data.
  // Nothing of it was run.
  bool Foreign = false;
  // False when the table or an index cannot be made in the scratch
  // database, or what it computes cannot be computed there, for the reason
  // in Why. Object: "索引 <name>" when an index is the cause, "" when the
  // table's own rules are.
  bool Verified = true;
  String Object;
  enum class Reason {
    None,
    Time,       // the file's time is spent
    Memory,     // a value longer than any record holds, or too much memory
    Function,   // a function the connection does not have (Function names it)
    Error,      // it fails to compute for the program's values
  };
  Reason Why = Reason::None;
  String Function;
  // The CHECK constraints that records as the program writes them fail, as
  // SQLite names them, joined by "，"; empty when none fails.
  String Failing;
  // The generated columns that may not be Null and are Null in a record
  // the program writes.
  std::vector<String> EmptyGenerated;
};

// Makes the table again in a scratch database and gives it records: a new
// record with the values the program always fills in and the defaults for
// the rest, then the same with each column of the program's in turn
// holding the kinds of value the program puts there (an empty and a
// filled text, 0 and 1, a date, a flag, Null where it may clear the
// column); then makes each index over an expression or part of the rows in
// turn, on the table alone, and gives the table the same records again.
TTrialOutcome TryConstraints(const TableColumns& want, const TableColumns& have, const TTrialBudget& budget);

// The function that SQLite's error `message` says it does not have, or
// does not have with that many arguments; "" when it says something else.
String UnknownFunctionIn(const String& message);

}  // namespace startcheck
