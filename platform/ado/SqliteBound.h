// What a SQLite connection computes from a file's definitions, bounded in
// processor time and memory: the start check's reading of data.mdb and its
// trial of a table's rules, and the program's own writes to a file whose
// tables carry rules of a tool's (CHECK constraints, computed columns and
// defaults, indexes over expressions), compute what a file says, and a file
// can make that cost anything.
//
// SQLite looks at its progress handler only between the steps of a
// statement, at its jumps: an expression of many function calls runs whole
// between two looks, and one call may do work that grows with the product
// of its arguments' lengths. So under the bound every scalar function of
// SQLite's that a definition can call is the bound's own: it looks at the
// budget before it runs (an expression stops at most one call past it),
// then calls SQLite's function in a second connection of the bound's with
// the same arguments. Those whose work is not linear in their arguments are
// costed first (instr, replace, trim with a set of characters, printf's
// repeated characters, json_patch), and LIKE and GLOB are matched here, as
// SQLite matches them, with the work counted as it is done. Memory is held
// at the allocation (SQLite's heap limit), not only between steps.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "System.h"

struct sqlite3;
struct sqlite3_context;
struct sqlite3_stmt;
struct sqlite3_value;

// Processor time of this thread that a piece of work may take: what the
// work costs, however busy the machine is. Looking at it is cheap: the
// thread's clock (a call into the system) is read only when the wall clock
// since the last reading leaves the deadline within reach, processor time
// never running faster than the wall clock.
class TProcessorBudget {
 public:
  explicit TProcessorBudget(int64_t nanoseconds = 1000000000);
  bool Spent() const;
  // The processor time left, in nanoseconds (negative once spent), read
  // from the thread's clock.
  int64_t Remaining() const;
  // The budget given anew from now.
  void Restart(int64_t nanoseconds);

 private:
  int64_t FDeadline;      // on this thread's processor-time clock
  mutable int64_t FCpu;   // the thread's clock at its last reading
  mutable int64_t FWall;  // the wall clock then
};

enum class TBoundStop { None, Time, Memory };

// The memory of the machine, in bytes (a gigabyte where the system does
// not say).
int64_t MachineMemory();

class TComputationBound {
 public:
  static constexpr int ValueLength = 4096;
  static constexpr int64_t Memory = 64 << 20;
  // `valueLength` 0 leaves the connection's longest value as it is.
  explicit TComputationBound(const TProcessorBudget& budget, int valueLength = ValueLength, int64_t memory = Memory);
  ~TComputationBound();
  TComputationBound(const TComputationBound&) = delete;
  TComputationBound& operator=(const TComputationBound&) = delete;
  // Bounds what `db` computes from now on; `db` is closed before the bound
  // goes. With `watching` false the bound's functions are in place but
  // look at nothing until Watch(true).
  void Apply(sqlite3* db, bool watching = true);
  // Lets `db` compute as without the bound until another is applied: no
  // handler, no look at a call's cost (the functions stay the bound's,
  // calling SQLite's own).
  void Lift(sqlite3* db);
  // Starts or ends watching: the budget, the calls' costs, and the memory
  // SQLite may hold beyond what it holds now.
  void Watch(bool on);
  bool Watching() const { return FWatching; }
  // Why the bound stopped a statement; None while it stopped none.
  TBoundStop Stopped = TBoundStop::None;
  // Interrupts a statement from the progress handler only while `db` is in
  // no transaction of its caller's: SQLite rolls a whole transaction back
  // for an interrupted write, and a caller that holds one expects its
  // statement to fail alone. (A function call stopped fails its statement
  // only.)
  bool InterruptOnlyOutsideTransactions = false;

  struct TWrapped;

 private:
  static int Step(void* self);
  static void Call(sqlite3_context* c, int argc, sqlite3_value** argv);
  sqlite3_stmt* OwnCall(TWrapped& f, int argc, sqlite3_value** argv);
  void HoldHeap(bool on);
  const TProcessorBudget* FBudget;
  int FValueLength;
  int64_t FMemory;
  int64_t FMemoryBase = 0;
  bool FWatching = false;
  bool FHeapHeld = false;
  sqlite3* FDb = nullptr;      // the connection bounded
  sqlite3* FOwnDb = nullptr;   // where SQLite's own functions are called
  std::vector<std::unique_ptr<TWrapped>> FWrapped;
};

// LIKE and GLOB as SQLite matches them (`like` false: GLOB), with the work
// counted as it is done: the budget is looked at every 64 KB of work, and a
// match whose budget is spent is given up. `escape` is LIKE's escape
// character (0: none).
enum class TPatternMatch { Match, NoMatch, Spent, TooDeep };
TPatternMatch MatchPattern(const unsigned char* pattern, const unsigned char* text, bool like, uint32_t escape,
                           const TProcessorBudget* budget);
