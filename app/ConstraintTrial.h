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
#include "StartCheckSchema.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

namespace startcheck {

// The processor time the trials of one file may take together, about a
// second from when it is made: a file whose rules cannot be tried within
// it is refused as unverifiable rather than waited for. (Processor time of
// this thread: what the work costs, however busy the machine is.)
class TTrialBudget {
 public:
  explicit TTrialBudget(int64_t nanoseconds = 1000000000);
  bool Spent() const;
  // The processor time left, in nanoseconds (negative once spent).
  int64_t Remaining() const;

 private:
  int64_t Deadline;   // on this thread's processor-time clock, in nanoseconds
};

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

// What a connection computes from the file's definitions, bounded: each
// text or binary value at most `valueLength` bytes (ValueLength for the
// trial: a record of the program's values is far shorter), LIKE patterns
// at most 1,000 characters, and every statement stopped once the budget is
// spent or SQLite holds `memory` bytes more than when the bound was
// applied. For the trial's scratch connection and, with the bounds of the
// file's own records, for the check's reading of the file.
//
// The progress handler that watches the budget runs only between the
// steps of a statement, and some of SQLite's functions do work in one call
// that grows with the product of their arguments' lengths: instr and
// replace (a search of the text for the other at each place), trim, ltrim
// and rtrim with a set of characters (each character taken off is looked
// for in the set), LIKE and GLOB (a pattern tried from each place of the
// text), and printf, which writes a character a precision repeats one at a
// time. Under the bound these are SQLite's own functions still, run in a
// second connection under the same bound, after a look at their arguments
// in time that grows with their lengths alone: a call whose work would not
// end within the time left of the budget is not made, and the statement
// stops as for time; printf failing beyond the length rather than giving
// Null.
class TComputationBound {
 public:
  static constexpr int ValueLength = 4096;
  static constexpr int64_t Memory = 64 << 20;
  explicit TComputationBound(const TTrialBudget& budget, int valueLength = ValueLength, int64_t memory = Memory);
  ~TComputationBound();
  TComputationBound(const TComputationBound&) = delete;
  TComputationBound& operator=(const TComputationBound&) = delete;
  // Bounds what `db` computes from now on; `db` is closed before the bound
  // goes.
  void Apply(sqlite3* db);
  // Lets `db` compute as without the bound until another is applied: no
  // handler, no look at a call's cost (the functions stay the bound's,
  // calling SQLite's own).
  void Lift(sqlite3* db);
  // Why the bound stopped a statement; None while it stopped none.
  TTrialOutcome::Reason Stopped = TTrialOutcome::Reason::None;

  // One of SQLite's functions the bound calls itself.
  struct TOwnFunction;

 private:
  struct TCall {
    TComputationBound* Bound;
    const TOwnFunction* Function;
  };
  static int Step(void* self);
  static void Call(sqlite3_context* c, int argc, sqlite3_value** argv);
  sqlite3_stmt* OwnCall(const char* name, int argc);
  const TTrialBudget* FBudget;
  int FValueLength;
  int64_t FMemory;
  int64_t FMemoryBase = 0;
  bool FLifted = false;
  sqlite3* FOwnDb = nullptr;   // where SQLite's own functions are called
  std::vector<TCall> FCalls;
  std::vector<std::pair<String, sqlite3_stmt*>> FOwnCalls;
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
