// The constraint trial of the start check: the CHECK constraints of a table
// of data.mdb tried on the records the program writes. It works in a
// scratch database of its own from the table as the schema reading
// (StartCheckSchema.h) describes it, and never opens the file itself.
//
// The table's stored CREATE statement is text from the file: the trial
// takes only its first statement, as SQLite does when it opens the file,
// and only when it makes that table and does nothing else; the scratch
// connection allows nothing but making the table and writing and reading
// its records.
#pragma once
#include <cstdint>
#include "StartCheckSchema.h"

namespace startcheck {

// The processor time the trials of one file may take together, about a
// second from when it is made: a file whose rules cannot be tried within
// it is refused as unverifiable rather than waited for.
class TTrialBudget {
 public:
  TTrialBudget();
  bool Spent() const;

 private:
  int64_t Deadline;   // on this thread's processor-time clock, in nanoseconds
};

struct TTrialOutcome {
  // The stored definition does more than make the table: statements after
  // it, or reads and writes of other data. Nothing of it was run.
  bool Foreign = false;
  // False when the table cannot be made in the scratch database, or a
  // check cannot be computed there, for the reason in Why.
  bool Verified = true;
  enum class Reason {
    None,
    Time,       // the file's time is spent
    Memory,     // a value longer than any record holds, or too much memory
    Function,   // a function the connection does not have (Function names it)
    Error,      // the check fails to compute for the program's values
  };
  Reason Why = Reason::None;
  String Function;
  // The CHECK constraints that records as the program writes them fail, as
  // SQLite names them, joined by "，"; empty when none fails.
  String Failing;
};

// Makes the table again in a scratch database and gives it records: a new
// record with the values the program always fills in and the defaults for
// the rest, then the same with each column of the program's in turn
// holding the kinds of value the program puts there (an empty and a
// filled text, 0 and 1, a date, a flag, Null where it may clear the
// column).
TTrialOutcome TryConstraints(const TableColumns& want, const TableColumns& have, const TTrialBudget& budget);

// The function that SQLite's error `message` says it does not have, or
// does not have with that many arguments; "" when it says something else.
String UnknownFunctionIn(const String& message);

}  // namespace startcheck
