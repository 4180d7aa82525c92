// What SQLite computes from a file's definitions, bounded while it computes
// it. A file another tool changed may carry that tool's rules (CHECKs,
// computed columns and defaults, indexes over expressions or part of the
// rows, triggers), and a rule can be made to cost anything for a record.
// Nothing here predicts that cost: SQLite runs every statement, and what it
// does is bounded with its own means while it does it:
//
// - its progress handler, which SQLite calls between the operations of a
//   statement's program: the statement's processor time is held to its
//   allowance there (TStatementBound, TComputationBound), and past it
//   SQLite stops the statement, whose writes are rolled back; the
//   allowance grows with what the statement reads of the file, each page
//   once, as SQLite's VFS is asked for it (TReadTally), so that walking
//   the same pages again earns nothing;
// - its heap limit (the process's), its limits on a value's length, a
//   LIKE or GLOB pattern's, a trigger's depth and a program's size;
// - its authorizer, which keeps the two functions that reach outside the
//   database (load_extension, fts3_tokenizer) from running;
// - and, for what the progress handler cannot stop (one operation over
//   long values between two of its calls), a watch from another thread of
//   the processor time of the thread that runs SQLite (TWatchedStep),
//   against the statement's allowance (a step of the start check's:
//   against a ceiling of whole seconds no sound record comes near); past
//   it the process is told, in the user's words, which table's rules
//   cannot be computed (SetWatchEnding; the program ends then, SQLite's
//   journal keeping the file as the last save left it).
//
// Nothing is remembered past a statement.
#pragma once
#include <atomic>
#include <mutex>
#include <cstdint>
#include <optional>
#include <vector>
#include "System.h"

struct sqlite3;
struct sqlite3_stmt;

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
  // Moves the deadline (by a positive or negative amount).
  void Extend(int64_t nanoseconds) { FDeadline += nanoseconds; }
  // The monotonic clock (coarse) as Spent last read it.
  int64_t LastWall() const { return FLastWall; }

 private:
  int64_t FDeadline;      // on this thread's processor-time clock
  mutable int64_t FCpu;   // the thread's clock at its last reading
  mutable int64_t FWall;  // the wall clock then
  mutable int64_t FLastWall = 0;
};

// The processor time this thread has used, in nanoseconds.
int64_t ThreadProcessorTime();

// Why a statement was stopped or refused: its processor time, SQLite's
// heap, the watch; and the limits SQLite refuses a tool's rules by: a LIKE
// or GLOB pattern longer than the connection takes, triggers run one
// inside another deeper than it takes, triggers or views compiled one
// inside another deeper than the stack holds (SqliteStack.h).
// Cancel: the connection's Cancel stopped it (the wait box's 取消).
enum class TBoundStop { None, Time, Memory, Watch, Pattern, Depth, Stack, Cancel };

// The memory of the machine, in bytes (a gigabyte where the system does
// not say).
int64_t MachineMemory();

// The heap SQLite may hold in this process: a share of the machine's
// memory (a quarter, at least 256 MB and at most a gigabyte). Set as
// SQLite's hard limit by the first bound made (an allocation beyond it
// fails, and so does the statement that asked for it, as out of memory).
// What a statement holds grows with the values it computes with: SQLite
// keeps each copy of a long value an expression reads (a rule reading a
// memo forty times holds it forty times), and a tool's sound rules over
// the products' memos (a tag of forty LIKEs, nine nested replace(), forty
// instr() counts, a lower() of the memo joined to the name) hold some
// twelve times the memo while a product is saved.
int64_t SqliteHeapLimit();
void HoldSqliteHeap();

// SQLite's memory, as SQLite allocates it, except that a block of two
// megabytes or more (a copy of a long value, what a function builds from
// it) is mapped on its own and asked to be backed by the system's large
// pages: a rule that copies a memo of 12 MB forty times otherwise fills
// some 120,000 pages of 4 KB one fault each, which costs the kernel several
// times what the copies cost, more the busier the machine is, and counts
// in the statement's processor time. A few blocks a statement frees (at
// most four, of 128 MB in all) are kept for its next ones of about their
// size, as a heap reuses what was freed, and given back when the
// statement's step ends (SqliteKeptBlocksGiveBack) or a block is asked for
// that none of them fits. SQLite counts the bytes asked for, as it does
// its own. (Installed before SQLite is first used; where something used it
// first, SQLite's own allocation stays.)
bool SqliteLargeBlocksMapped();
// The large blocks in use now, and those kept (for tests).
int64_t SqliteLargeBlocks();
int64_t SqliteKeptBlocks();
void SqliteKeptBlocksGiveBack();

// The longest text or binary value the program hands SQLite to store: a
// sixteenth of SQLite's heap (64 MB with a heap of a gigabyte), so that a
// value the program saved saves again and reads under a tool's sound rules
// within the heap. (What the file holds is read up to the connection's
// longest value, LimitConnection.)
int64_t AcceptedValueLength();

// The limits a connection to a file from elsewhere runs under: values
// (texts, blobs) of at most 256 MB, LIKE and GLOB patterns of at most
// 8,000 bytes (SQLite's matcher recurses once for each wildcard), triggers
// at most 64 deep, a statement's program at most a million operations.
void LimitConnection(sqlite3* db);

// ---- What a statement reads of the file ----

// The pages SQLite reads from a database file (or its write-ahead log)
// while a tally is set on the thread, each page once a tally, in bytes: a
// page SQLite finds in its cache is read too, one it makes anew for a
// write is not. Only files opened through ReadCountingVfs are counted.
// Again: the pages it visits again after that (found in the cache, or
// read from the file once more), in bytes, each visit.
struct TReadTally {
  uint32_t Generation = 0;
  int64_t Bytes = 0;
  int64_t Again = 0;
  // What the statement's bound has credited it for walking what it read
  // again (TStatementBound::PerRowWalked), in nanoseconds: the watch's
  // allowance counts it too.
  int64_t Walked = 0;
  // Starts anew: no page counted yet.
  void Begin();
};
// The name of the VFS that counts (the system's own, each call handed on
// to it); nullptr when it could not be made (the system's own is then
// used, and nothing is counted).
const char* ReadCountingVfs();
// Makes `tally` the one this thread's reads are counted into (nullptr:
// none) and answers the one before.
TReadTally* CountReadsInto(TReadTally* tally);

// ---- The watch over one of SQLite's operations ----

// The processor time one stretch of SQLite's work between two calls of its
// progress handler may take before the watch ends it, for a step whose
// statement has no allowance of its own (the start check's: ten seconds,
// or the step's own ceiling). A data layer's step is ended where its
// statement has spent its allowance (WatchAllowance) within such a
// stretch: SQLite would stop it at its next look, which one long call of
// a function (an instr() of a long text in a long text) puts off for as
// long as the call runs.
int64_t WatchCeiling();
// (For tests: another ceiling; 0 puts back the ten seconds.)
void SetWatchCeiling(int64_t nanoseconds);

// What the process does when a stretch passes its ceiling, told in the
// user's words which table's rules could not be computed. The program's
// shows it and ends the program (it does not come back). Without one, or
// when it comes back, the statement is stopped as soon as SQLite looks at
// its progress handler again and fails with those words.
using TWatchEnding = void (*)(const String& said);
void SetWatchEnding(TWatchEnding ending);

// How often a watch passed its ceiling in this process (for tests).
int WatchFired();

// One call of sqlite3_step watched: while it lives the calling thread is
// inside SQLite. `file`: the database file whose rules are named if the
// watch ends it (from the statement's own text); `said`, when given, is
// instead all the watch says then (the start check's refusal); `ceiling`
// 0: the watch's ceiling.
class TWatchedStep {
 public:
  TWatchedStep(sqlite3_stmt* st, const char* file, const String* said = nullptr, int64_t ceiling = 0);
  ~TWatchedStep();
  TWatchedStep(const TWatchedStep&) = delete;
  TWatchedStep& operator=(const TWatchedStep&) = delete;
};

// The statement of the watched data layer's step on this thread started
// at `started` on the thread's processor-time clock and may run to `base`
// on it and its share (TStatementBound::PerByte) for each byte it reads,
// as `read` counts them: past that, in a stretch of at least a tenth of a
// second between two looks at the progress handler, the watch ends it.
// `fresh`: the statement starts now (not a step of it that goes on). A
// statement that runs about a second is handed to what shows long work
// (LongWork.h: the wait box), in the words the window gave it
// (TWorkWords) or else in what it does to which records ("保存产品…").
// Answers true when the wait box's 取消 came for the statement while it
// was between two steps: the statement is to stop.
bool WatchAllowance(int64_t started, int64_t base, const TReadTally* read, bool fresh);
// How long a statement runs before the box shows it (for tests: another
// delay, in nanoseconds; 0 puts back the second).
void SetLongWorkDelay(int64_t nanoseconds);

// From a progress handler: SQLite is between two operations. True when
// the statement is to stop (the watch passed its ceiling meanwhile).
bool WatchBeat();

// From a long loop of one of the program's own SQL functions (a LIKE or a
// search over a long text, in one of SQLite's operations): what the
// progress handler of the bound running a statement on `db` on this thread
// says, as if SQLite had called it between two operations. True when the
// statement is to stop: the function then fails as interrupted, and the
// bound says why.
bool StatementBeat(sqlite3* db);

// The words of the watch that stopped a statement last ("" when none has).
String WatchSaid();

// ---- The bound of one connection's statements ----

// A statement's work on a connection a tool's file may have given rules,
// bounded at SQLite's progress handler, at its commit and by its heap
// limit: every statement started through Start (every statement stepped on
// the connection: TBoundSteps) may take a second of processor time and
// 1.5 microseconds for each byte it reads of the file, each page once
// (TReadTally), or is given (its bound values); sound rules over a long
// memo cost SQLite a fraction of that a byte. A statement that walks what
// it has read again (a sum over 100,000 order lines for each of 5,000
// orders, which SQLite runs as a walk of the lines for each order) is
// credited that work too: each record a walk of a table steps over (its
// full scans: SQLite's count of them) earns 300 nanoseconds, as long as
// each page it visits again (TReadTally::Again) earns 12 nanoseconds a
// byte. Plain SQLite's own cost of such a walk is some 50 nanoseconds a
// record of a few numbers and 110 one of 120 bytes (4 and 1 a byte), and
// the program's progress handler and tally add a third: a walk earns
// about twice what it costs. A loop that visits the same page over and
// over without walking the table (a recursion looking up one record at
// each turn: SQLite counts no walk) or walks only tables SQLite made for
// itself (a recursion's own rows joined with themselves: no page of the
// file) earns nothing more, and one that walks a table of one record at
// each turn (some 450 nanoseconds a turn) less than it costs. So a sound
// read answers however often it walks a table, for as long as it walks
// (the user's 取消 stops it), while work that computes more for each
// record than walking it costs is stopped.
// Past it SQLite stops the statement (also one that finished its work in
// one operation: its commit is refused), and Stopped says so; Said then
// names what was being computed.
class TStatementBound {
 public:
  static constexpr int64_t Floor = 1000000000;
  static constexpr int64_t PerByte = 1500;
  static constexpr int64_t PerRowWalked = 300;
  static constexpr int64_t PerByteAgain = 12;

  // Bounds `db` from now on (its progress handler, commit hook and
  // authorizer are this bound's): `file` is its database file. The reads
  // of a connection opened through ReadCountingVfs are counted.
  TStatementBound(sqlite3* db, const String& file);
  // The bound of `db` (nullptr: it has none).
  static TStatementBound* Of(sqlite3* db);
  ~TStatementBound();
  TStatementBound(const TStatementBound&) = delete;
  TStatementBound& operator=(const TStatementBound&) = delete;

  // Several statements run as one operation (the reading of the file's
  // schema): while one lives, every statement started on the connection
  // goes on with the allowance the first was given, each page read credited
  // once for them all; past it the statement running is stopped, and so
  // is each one after it.
  class TOperation {
   public:
    explicit TOperation(sqlite3* db);
    ~TOperation();
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;
    // Whether the operation's allowance was spent.
    bool Stopped() const;

   private:
    TStatementBound* FBound;
  };

  // Before a step of `st`: a statement starting now is given its
  // allowance.
  void Start(sqlite3_stmt* st);
  // Stops the statement running now on the connection, from any thread
  // (SQLite's interrupt): it fails as stopped (TBoundStop::Cancel), a
  // write leaving nothing of its transaction. Nothing happens where no
  // statement runs: the next one starts as usual, and so does one of
  // another statement still open on the connection (SQLite's interrupt
  // would stop every statement of the connection until none is open, so
  // it is sent only while a step is inside).
  void Cancel();
  // Whether Cancel stopped the statement last started.
  bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }
  // After each of its steps: what runs on the connection until the next
  // step is no statement of the data layer's.
  void Finish();
  // Why the statement last started was stopped; None while it was not.
  TBoundStop Stopped() const { return FStopped; }
  // Once the stop is told.
  void ForgetStop() { FStopped = TBoundStop::None; }
  // Whether the statement last started writes.
  bool Writes() const { return FWrites; }
  // A step of `st` failed: its text is kept for the words of the failure.
  void NoteFailure(sqlite3_stmt* st);
  // The text of the statement whose step failed last, once ("" when none
  // has since it was taken).
  String TakeFailure();
  // What the stop `stop` (Stopped, taken before anything else ran on the
  // connection, or the refusal of one of SQLite's limits) means for the
  // statement `sql`, in the user's words: which table's rules were being
  // computed, and that nothing was written (a write stopped rolls back its
  // whole transaction, as SQLite does when a statement is interrupted; the
  // caller rolls it back after a refusal).
  String Said(const String& sql, TBoundStop stop) const;
  // The bytes of the file the statement last started has read so far,
  // each page once (for tests).
  int64_t Read() const { return FTally.Bytes; }
  // The database file.
  const String& File() const { return FFile; }

 private:
  static int Progress(void* self);
  static int Commit(void* self);
  static int Authorize(void* self, int action, const char* a, const char* b, const char* db, const char* inner);
  bool Spent();
  sqlite3* FDb;
  String FFile;
  TProcessorBudget FBudget;
  TReadTally FTally;             // what the statement has read of the file
  TReadTally* FOuterTally = nullptr;   // the thread's tally before its step
  int64_t FCredited = 0;         // of it, what the budget has been given for
  uint32_t FStepsAtStart = 0;    // SQLite's count of records walked (full scans), at its start
  int64_t FAgainAtStart = 0;     // the tally's pages visited again then
  int64_t FWalkedBefore = 0;     // what the operation's statements before it were credited for walking
  int64_t FGiven = 0;            // the bytes of the statement and its values
  int64_t FStarted = 0;          // its start on the thread's processor-time clock
  int64_t FBase = 0;             // its allowance's end there, before what it reads
  sqlite3_stmt* FStatement = nullptr;
  int FOperation = 0;              // operations open (TOperation)
  bool FOperationStarted = false;  // its allowance given
  bool FOperationStopped = false;  // and spent
  bool FActive = false;
  bool FWrites = false;
  std::atomic<bool> FCancelled{false};
  // A step is inside SQLite (Start to Finish), as Cancel sees it.
  std::mutex FInsideLock;
  bool FInside = false;
  // The busy cursor, shown once a statement has run a tenth of a second.
  int64_t FBeganWall = 0;   // its start on the monotonic clock
  bool FBusy = false;
  void* FCursorBefore = nullptr;
  void BusyCursorEnd();
  String FFailed;
  TBoundStop FStopped = TBoundStop::None;
  friend struct TRulesRecorder;
};

// The steps of one statement under the bound of its connection (when it
// has one: TStatementBound::Of) and the watch; a statement of a connection
// without a bound is stepped as it is. Every statement the data layer and
// the program run on their connections is stepped so.
class TBoundSteps {
 public:
  explicit TBoundSteps(sqlite3_stmt* st);
  TBoundSteps(TStatementBound* bound, sqlite3_stmt* st);
  ~TBoundSteps();
  TBoundSteps(const TBoundSteps&) = delete;
  TBoundSteps& operator=(const TBoundSteps&) = delete;
  // sqlite3_step, so.
  int Step();

 private:
  sqlite3_stmt* FSt;
  TStatementBound* FBound;
  std::optional<TWatchedStep> FWatched;
};
// One step of `st`, so.
int BoundStep(sqlite3_stmt* st);
// Each statement of `sql` run to its end, so (sqlite3_exec without
// rows): SQLite's result code, its message left on `db`.
int BoundExec(sqlite3* db, const char* sql);

// What the rules of the tables a statement touches are, in the user's
// words, from the statement's text prepared again on `db` (which is not
// run): which table's rules a write computes, or which computed columns a
// read computes. `how` is "保存", "删除" or "读取" by what the statement
// does (empty: it is not known).
struct TRulesInWords {
  String Rules;   // "产品（数据表 Products）上数据库工具另加的公式字段 Tag"
  String Doing;   // "保存", "删除", "读取"
  String Triggers;   // the tool's triggers the statement fires, joined by "、"
  String RaisingTriggers;   // those of them whose text raises an error (RAISE), joined by " 或 "
  String DeletingTriggers;   // those of them that delete from the table the statement writes, joined by "、"
  String Table;   // the table it writes (or reads)
  bool Computed = false;   // it writes a table, or reads computed columns
  // Rules as Rules says them, of those only the ones whose definition
  // matches a pattern (LIKE, GLOB): what a pattern too long is in.
  String PatternRules;
  // A read computing nothing a tool added, neither computed column nor
  // view: Rules then says the statement itself ("这条查询本身（读取数据表 T）").
  bool Plain = false;
};
TRulesInWords DescribeRules(sqlite3* db, const char* sql);
// The triggers a statement fires, as SQLite tells its authorizer while it
// compiles the statement on `db` (which is not run): their names, and the
// columns they update (a trigger's own statements, and those of the
// triggers they fire in turn), each as its table and column.
struct TFiredTriggers {
  std::vector<String> Triggers;
  std::vector<std::pair<String, String>> Updated;   // table, column
  bool Compiled = false;   // the statement compiled
};
TFiredTriggers FiredTriggers(sqlite3* db, const String& sql);
// The name under which the program's datasets wrap a statement of their own
// to leave its memos unread (WITH <name>(...) AS (statement) SELECT ...):
// what SQLite reads inside it is the statement's own reading, and
// DescribeRules says it as the statement's.
extern const char* const SStatementWrapper;
// Names joined by `by` as words name them: of a long list (a chain of
// hundreds of triggers) the first ten, and how many there are
// ("t0、t1、…、t9 等 1501 个").
String NamesInWords(const std::vector<String>& names, const char* by);
// Makes `db`'s authorizer the one DescribeRules reads (it also keeps the two
// functions that reach outside the database from running). A bound's
// connection has it already.
void SetRulesAuthorizer(sqlite3* db);

// A table in the user's words, to go on in Chinese: "产品（数据表 Products）",
// "数据表 T ". With the connection, a view is said as one: "视图 V ".
String TableInWords(const String& table);
String TableInWords(sqlite3* db, const String& table);

// Words followed by more words, a name at the end of the first set apart
// from the Chinese that follows it: "公式字段 Found" and "所需的时间太长"
// give "公式字段 Found 所需的时间太长".
String WordsThen(const String& words, const String& next);

// ---- A computation of the start check's, bounded ----

// Stops, from any thread, every computation bounded so (TComputationBound)
// that runs now or starts later, as its budget's end would, with
// TBoundStop::Cancel: the start check's 取消. Until ResumeComputations.
void CancelComputations();
void ResumeComputations();
bool ComputationsCancelled();

// A piece of work on a connection of its own: SQLite's progress handler
// looks at the budget, the connection's longest value is bounded, and
// SQLite's heap is held at its limit (HoldSqliteHeap).
class TComputationBound {
 public:
  static constexpr int ValueLength = 4096;
  // `valueLength` 0 leaves the connection's longest value as it is.
  explicit TComputationBound(const TProcessorBudget& budget, int valueLength = ValueLength);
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
  const TProcessorBudget* FBudget;
  int FValueLength;
  bool FWatching = false;
};
