// What a SQLite connection computes from a file's definitions, bounded: the
// start check's reading of data.mdb and its trial of a table's rules, and
// the program's own reads and writes of a file whose tables carry rules of
// a tool's (CHECK constraints, computed columns and defaults, indexes over
// expressions or part of the rows, triggers), compute what a file says,
// and a file can make that cost anything.
//
// SQLite looks at its progress handler only where its program jumps back
// or goes on with a Goto: a rule's expression it computes for a record in
// one stretch, and one call of a function may do work that grows with the
// product of its arguments' lengths. So what a statement asks of a record
// is costed before SQLite runs it, from the program SQLite compiled for it
// (SqliteProgram.h): each operation by the lengths of the values it meets.
// A record whose costliest stretch may take more than its allowance, which
// grows with the record, is computed first where SQLite can be stopped (a
// copy of the process, SqliteMeasure.cpp) and refused when it takes more
// there, naming the rule and the record, before anything of it is written
// or read; every other record is computed by SQLite itself, so that every
// answer is SQLite's. What many records (or a
// trigger's loops) take together is bounded in processor time at the
// progress handler (TComputationBound).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "System.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;
namespace sqliteprogram {
class TProgram;
}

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

// A statement's work between records, and what it holds at once: SQLite's
// progress handler looks at the budget (between records and at the
// statement's other jumps), the connection's longest value is bounded, and
// SQLite's heap is held at the allocation. What one record computes is
// costed before it is computed (TTableRules).
class TComputationBound {
 public:
  static constexpr int ValueLength = 4096;
  static constexpr int64_t Memory = 64 << 20;
  // `valueLength` 0 leaves the connection's longest value as it is;
  // `memory` 0 leaves SQLite's memory unwatched (what one record may take
  // is costed before it runs).
  explicit TComputationBound(const TProcessorBudget& budget, int valueLength = ValueLength, int64_t memory = Memory);
  ~TComputationBound();
  TComputationBound(const TComputationBound&) = delete;
  TComputationBound& operator=(const TComputationBound&) = delete;
  // Bounds what `db` computes from now on; `db` is closed before the bound
  // goes.
  void Apply(sqlite3* db);
  // Lets `db` compute as without the bound until another is applied.
  void Lift(sqlite3* db);
  // Why the bound stopped a statement; None while it stopped none.
  TBoundStop Stopped = TBoundStop::None;

 private:
  static int Step(void* self);
  void HoldHeap(bool on);
  const TProcessorBudget* FBudget;
  int FValueLength;
  int64_t FMemory;
  int64_t FMemoryBase = 0;
  bool FWatching = false;
  bool FHeapHeld = false;
};

// ---- What a record asks of a table's rules ----

// What a value may be, as far as computing with it goes: its bytes as
// SQLite stores it (a number's as its text), the largest number it may
// stand for (a text that holds digits is a number to arithmetic), and
// whether it may be a text or a blob (which arithmetic converts, byte by
// byte).
struct TValueBound {
  double Bytes = 0;
  double Magnitude = 0;
  bool Text = false;
};

// The bound of the value in column `col` of the current row of `st`, as
// SQLite holds it in a file of encoding UTF-16 (`utf16`) or UTF-8.
TValueBound BoundOfColumn(sqlite3_stmt* st, int col, bool utf16);

// A table's or a column's name as SQL writes it, in double quotes.
String QuotedName(const String& name);

// A record's values as SQLite holds them, by column: copies, freed with it.
class TStoredValues {
 public:
  TStoredValues() = default;
  TStoredValues(TStoredValues&& o) noexcept;
  TStoredValues& operator=(TStoredValues&& o) noexcept;
  TStoredValues(const TStoredValues&) = delete;
  TStoredValues& operator=(const TStoredValues&) = delete;
  ~TStoredValues();
  void Add(const String& column, const sqlite3_value* value);
  // The columns `names` of the current row of `st`, from its column `first` on.
  static TStoredValues Of(sqlite3_stmt* st, int first, const std::vector<String>& names);
  std::vector<String> Columns;
  std::vector<sqlite3_value*> Values;
};

class TTableRules {
 public:
  enum TWhen { Read, Insert, Update, Delete };
  // The work a record may ask of its table's rules, in nanoseconds of a
  // slow machine: a few milliseconds, and a microsecond for each byte the
  // record holds (a thousand times what reading the record costs SQLite);
  // and the memory, 64 MB and sixteen times the record.
  static constexpr double Floor = 4e6, PerByte = 1024;
  static constexpr double MemoryFloor = 64 << 20, MemoryPerByte = 16;

  // The rules of table `table` of `db` (its stored definition and those of
  // its indexes), null when it has none that computes. `longest`: the
  // connection's longest value (what SQLite stops a value growing at).
  static std::shared_ptr<const TTableRules> Of(sqlite3* db, const String& table, double longest);

  String Table;
  // The columns a record stores, in the table's order: the values a
  // record's bounds are given for (a generated column that is stored has
  // one too; the others are computed).
  std::vector<String> Stored;
  String Key;   // the column that is the row's number, or "rowid"
  bool HasComputedRead() const { return !FComputed.empty(); }
  // The names of the columns computed whenever they are read.
  std::vector<String> ComputedColumns() const;
  // The bytes of each stored column's default as the table declares it
  // (0: none); a default that is an expression is computed (a rule).
  std::vector<double> DefaultBytes;

  // Whether some record could ask more than its allowance when it is read,
  // inserted, updated or deleted (false: no record can, whatever it holds).
  bool MayExceed(TWhen when) const;
  // Whether some record of the table could ask more than its allowance of
  // what `program` computes of it.
  bool MayExceedThrough(const sqliteprogram::TProgram& program) const;

  struct TVerdict {
    bool Within = true;
    TBoundStop Why = TBoundStop::None;
    String What;        // the rule that asks most: "公式字段 k", "检查约束 c", "索引 X", "默认值（字段 d）", "触发器 t"
    double Work = 0;    // in nanoseconds
    double Allowed = 0;
    double Peak = 0;    // the longest value computed, in bytes
  };
  // What `when` asks of the rules for a record whose stored values are
  // bounded by `old` (as stored: a read, an update or a delete) and `now`
  // (as written: an insert or an update); a write asks also that the
  // record written can be read.
  TVerdict Judge(TWhen when, const std::vector<TValueBound>& old, const std::vector<TValueBound>& now) const;

  // What SQLite itself takes for `when` of a record the estimate refused
  // (`estimate`), measured where its work can be stopped: in a copy of
  // this process, on a table of this one's definitions (with its indexes,
  // without its triggers) made in memory, its processor time and SQLite's
  // memory held to the record's allowance. `old`: the record's stored
  // values (a read, an update, a delete); `now`: the columns a write
  // gives. The record is let through (Within, Work the time measured) only
  // when SQLite computed it within its allowance; where it cannot be
  // measured so (a trigger's work, a table the copy cannot make), the
  // estimate stands.
  TVerdict Measure(sqlite3* db, TWhen when, const TStoredValues& old, const TStoredValues& now,
                   const TVerdict& estimate) const;

  // Judges records one after another, each as Judge would: records whose
  // values' lengths round up to the same powers of two are costed once.
  class TScan {
   public:
    TScan(const TTableRules& rules, TWhen when) : FRules(rules), FWhen(when) {}
    TVerdict Judge(const std::vector<TValueBound>& record);

   private:
    const TTableRules& FRules;
    TWhen FWhen;
    std::vector<std::pair<std::vector<double>, TVerdict>> FKnown;
  };

  ~TTableRules();
  // What `when` asks of a record through `program` (a statement of the
  // program's on this table): `old` the record as stored, `parameters`
  // the values bound to the statement (1-based; missing ones are short).
  TVerdict JudgeProgram(const sqliteprogram::TProgram& program, const std::vector<TValueBound>& old,
                        const std::vector<TValueBound>& parameters) const;

 private:
  TTableRules() = default;
  TVerdict Verdict(double work, double peak, double bytes, const String& what) const;
  void Probe() const;
  double FLongest = 1e9;
  // The programs SQLite compiles for a read of the computed columns, an
  // insert and an update of every stored column, and a delete.
  std::shared_ptr<const sqliteprogram::TProgram> FPrograms[4];
  std::vector<String> FComputed;          // the columns computed whenever read
  std::vector<int> FParameterColumn[4];   // the stored column each parameter of a program gives
  mutable bool FProbed = false;
  mutable bool FMayExceed[4] = {};
};

// The program's connection to a file whose tables may carry rules of a
// tool's (also ones another tool adds while the program runs): each
// statement is looked at before SQLite runs it, through the program SQLite
// compiled for it. A statement that writes records is refused when a
// record it writes (or deletes) asks more of what the statement computes
// for it than the record's allowance: the records are read first, the
// values bound to the statement with them, and nothing is written. A
// statement that reads a column computed whenever it is read is refused
// while its table holds a record whose computation asks more than its
// allowance (a tool wrote it so); the records of each such table are
// costed when one is first read and again after another connection changed
// the file (what this connection writes is costed as it is written). A
// write that fires a trigger, or computes rules over many records, is
// bounded in processor time: as long as reading the file a thousand times.
class TRecordGuard {
 public:
  static std::unique_ptr<TRecordGuard> Of(sqlite3* db);
  ~TRecordGuard();
  // Before the first step of `st`, its values bound: "" when it may run;
  // otherwise why not, in the user's words, naming the rule and the
  // records.
  String Check(sqlite3_stmt* st);
  // Why the last statement checked was stopped while it ran ("" when it
  // was not): its processor time ran out.
  String Stopped() const;
  // After the statement checked last ran: what bounded it is let go.
  void Done();
  struct TTable;

 private:
  explicit TRecordGuard(sqlite3* db);
  void Load();
  void Refresh();
  std::shared_ptr<const sqliteprogram::TProgram> ProgramOf(sqlite3_stmt* st);
  std::vector<TValueBound> ParametersOf(sqlite3_stmt* st);
  String CheckReads(const sqliteprogram::TProgram& program, const TTable* written = nullptr);
  String CheckWrite(sqlite3_stmt* st, const sqliteprogram::TProgram& program);
  void Scan(TTable& t);
  String InWords(const String& table, long long rowid);
  sqlite3* FDb;
  bool FUtf16 = false;
  long long FDataVersion = -1;
  int FSchemaVersion = -1;
  sqlite3_stmt* FVersions = nullptr;   // the file's schema version and data version
  std::vector<std::unique_ptr<TTable>> FTables;
  std::vector<std::pair<String, std::shared_ptr<const sqliteprogram::TProgram>>> FPrograms;
  TProcessorBudget FBudget;
  std::unique_ptr<TComputationBound> FBound;
  String FStoppedWhat;
  double FWriting = 0;   // the allowances of the records the statement checked writes
  // The records of one statement, or of one table's reading, that SQLite
  // computes where it can be stopped when the estimate refuses them; the
  // others the estimate refuses stay refused.
  static constexpr int MeasuredRecords = 16;
};
