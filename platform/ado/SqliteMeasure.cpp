// What SQLite itself takes for a record's rules, measured where its work
// can be stopped.
//
// The estimate (SqliteProgram.h) knows the lengths of the values a program
// meets, not what they hold: for a search or a pattern it takes the
// costliest content those lengths could hold, and so refuses records whose
// own content ends the search early. SQLite cannot be stopped inside one
// operation, but a process can: such a record is computed in a copy of
// this process (fork), on a table made in memory from the file's own
// definitions, with an interval timer of processor time that ends the copy
// once the record's allowance is spent and a limit on SQLite's heap. The
// copy touches nothing of the file and no window: it makes its table,
// computes, writes what it measured into a pipe and ends.
#include <malloc.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "JetFunctions.h"
#include "SqliteBound.h"

TStoredValues::TStoredValues(TStoredValues&& o) noexcept
    : Columns(std::move(o.Columns)), Values(std::move(o.Values)) {
  o.Values.clear();
}

TStoredValues& TStoredValues::operator=(TStoredValues&& o) noexcept {
  if (this != &o) {
    for (sqlite3_value* v : Values) sqlite3_value_free(v);
    Columns = std::move(o.Columns);
    Values = std::move(o.Values);
    o.Values.clear();
  }
  return *this;
}

TStoredValues::~TStoredValues() {
  for (sqlite3_value* v : Values) sqlite3_value_free(v);
}

void TStoredValues::Add(const String& column, const sqlite3_value* value) {
  sqlite3_value* copy = value ? sqlite3_value_dup(value) : nullptr;
  Columns.push_back(column);
  Values.push_back(copy);
}

TStoredValues TStoredValues::Of(sqlite3_stmt* st, int first, const std::vector<String>& names) {
  TStoredValues r;
  for (size_t i = 0; i < names.size(); ++i) r.Add(names[i], sqlite3_column_value(st, first + int(i)));
  return r;
}

namespace {

int64_t ProcessTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// What the copy tells, in three writes: once its table is made and holds
// the old record (Stage 1), once its indexes are made (Stage 2), and once
// the record's statement has run (Stage 3).
struct TReport {
  int Stage = 0;
  int Rc = 0;          // the statement's answer (SQLITE_NOMEM: the memory ran out)
  double Action = 0;   // its processor time, in nanoseconds
  double Read = 0;     // that of reading the record's computed columns after a write
};

// What the copy is to do, prepared before the copy is made (the copy only
// computes).
struct TJob {
  std::vector<String> Definitions;   // the table's CREATE, then its indexes'
  String Table;
  std::vector<String> Computed;      // the columns computed when read
  std::vector<String> Generated;     // stored columns SQLite computes
  const TStoredValues* Old = nullptr;
  const TStoredValues* Now = nullptr;
  TTableRules::TWhen When = TTableRules::Read;
  int Limits[12] = {};
  double Allowed = 0;        // nanoseconds
  double Memory = 0;         // bytes
};

void Arm(double nanoseconds) {
  itimerval t{};
  const double ns = std::max(nanoseconds, 1e6);
  t.it_value.tv_sec = time_t(ns / 1e9);
  t.it_value.tv_usec = suseconds_t(std::fmod(ns, 1e9) / 1e3);
  setitimer(ITIMER_PROF, &t, nullptr);
}

void Tell(int fd, const TReport& r) {
  const char* p = reinterpret_cast<const char*>(&r);
  size_t left = sizeof r;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= size_t(n);
  }
}

bool Run(sqlite3* db, const String& sql, const TStoredValues* values, int* rc = nullptr, int64_t* spent = nullptr) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) return false;
  if (values)
    for (size_t i = 0; i < values->Values.size(); ++i)
      if (values->Values[i]) sqlite3_bind_value(st, int(i) + 1, values->Values[i]);
  const int64_t start = ProcessTime();
  int r;
  while ((r = sqlite3_step(st)) == SQLITE_ROW) {
  }
  if (spent) *spent = ProcessTime() - start;
  sqlite3_finalize(st);
  if (rc) *rc = r;
  return r == SQLITE_DONE || (rc != nullptr);
}

// The copy's statements and the file's definitions touch the table in
// memory only: no other database attached, no code loaded.
int Authorize(void*, int action, const char*, const char* b, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH: return SQLITE_DENY;
    case SQLITE_FUNCTION:
      return b && (sqlite3_stricmp(b, "load_extension") == 0 || sqlite3_stricmp(b, "fts3_tokenizer") == 0) ? SQLITE_DENY
                                                                                                           : SQLITE_OK;
    default: return SQLITE_OK;
  }
}

// The copy's work: never returns.
[[noreturn]] void Copy(const TJob& job, int fd) {
  // (The timers end the copy: processor time past its allowance, or a wall
  // clock far beyond it should it wait for something it will not get.)
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPROF);
  sigaddset(&set, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  signal(SIGPROF, SIG_DFL);
  signal(SIGALRM, SIG_DFL);
  // (Memory freed stays with the copy, and large values are taken from it
  // as well: a second run uses the pages the first one touched.)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  alarm(unsigned(std::min(3600.0, 30 + 40 * job.Allowed / 1e9)));
  Arm(job.Allowed + 500e6);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) _exit(1);
  for (int i = 0; i < 12; ++i) sqlite3_limit(db, i, job.Limits[i]);
  // (What the program's connection computes with, and nothing beyond the
  // table in memory.)
  RegisterJetFunctions(db);
  sqlite3_set_authorizer(db, &Authorize, nullptr);
  if (job.Definitions.empty() || !Run(db, job.Definitions[0], nullptr)) _exit(1);
  const String t = QuotedName(job.Table);
  auto insertOf = [&](const TStoredValues& r) {
    String names, marks;
    for (const String& c : r.Columns) {
      names += (names.empty() ? "" : ", ") + QuotedName(c);
      marks += marks.empty() ? "?" : ", ?";
    }
    return names.empty() ? "INSERT INTO " + t + " DEFAULT VALUES"
                         : "INSERT INTO " + t + " (" + names + ") VALUES (" + marks + ")";
  };
  // The old record, as the file holds it (its rules were the file's
  // concern when it was written).
  if (job.Old && !job.Old->Columns.empty()) {
    Run(db, "PRAGMA ignore_check_constraints = ON", nullptr);
    if (!Run(db, insertOf(*job.Old), job.Old)) _exit(1);
    Run(db, "PRAGMA ignore_check_constraints = OFF", nullptr);
  }
  TReport r;
  r.Stage = 1;
  Tell(fd, r);
  // (The indexes computed over the old record: what an update or a delete
  // computes of it again.)
  if (job.When != TTableRules::Read)
    for (size_t i = 1; i < job.Definitions.size(); ++i)
      if (!Run(db, job.Definitions[i], nullptr)) _exit(1);
  r.Stage = 2;
  Tell(fd, r);
  sqlite3_hard_heap_limit64(sqlite3_memory_used() + int64_t(job.Memory));
  // (The copy's first use of memory, its pages copied from this process's
  // as they are written, is given half a second beyond the allowance: on a
  // busy machine each page copied costs many times what SQLite does with
  // it.)
  Arm(job.Allowed + 500e6);
  String computed;
  for (const String& c : job.Computed) computed += (computed.empty() ? "" : ", ") + QuotedName(c);
  String statement;
  switch (job.When) {
    case TTableRules::Read: statement = "SELECT " + computed + " FROM " + t; break;
    case TTableRules::Insert: statement = insertOf(*job.Now); break;
    case TTableRules::Update: {
      String sets;
      for (const String& c : job.Now->Columns) sets += (sets.empty() ? "" : ", ") + QuotedName(c) + " = ?";
      statement = sets.empty() ? String() : "UPDATE " + t + " SET " + sets;
      break;
    }
    // (With a condition, as the program's own: without one SQLite empties
    // the table and its indexes at once, computing nothing of the record.)
    case TTableRules::Delete: statement = "DELETE FROM " + t + " WHERE 1"; break;
  }
  // The record computed, and read after a write; again, up to four times,
  // while it takes more than the allowance but not many times more, or a
  // few hundredths of a second more on a small record (the
  // copy's first uses of its
  // memory cost what the program's own connection, long running, no longer
  // pays: pages copied from this process's as they are written, the heap
  // grown): the least counts.
  auto once = [&](TReport& m) {
    int64_t spent = 0;
    if (!statement.empty() &&
        !Run(db, statement, job.When == TTableRules::Insert || job.When == TTableRules::Update ? job.Now : nullptr,
             &m.Rc, &spent))
      _exit(1);
    m.Action = double(spent);
    // (A record written must be readable.)
    if (m.Rc != SQLITE_NOMEM && job.When != TTableRules::Read && job.When != TTableRules::Delete && !computed.empty()) {
      int rc = 0;
      if (Run(db, "SELECT " + computed + " FROM " + t, nullptr, &rc, &spent)) {
        m.Read = double(spent);
        if (rc == SQLITE_NOMEM) m.Rc = rc;
      }
    }
  };
  Run(db, "SAVEPOINT measured", nullptr);
  once(r);
  for (int run = 1; run < 4 && r.Rc != SQLITE_NOMEM && std::max(r.Action, r.Read) > job.Allowed &&
                    std::max(r.Action, r.Read) <= 4 * job.Allowed + 50e6;
       ++run) {
    Run(db, "ROLLBACK TO measured", nullptr);
    TReport again;
    Arm(job.Allowed + 100e6);
    once(again);
    if (again.Rc == SQLITE_NOMEM || std::max(again.Action, again.Read) < std::max(r.Action, r.Read)) r = again;
  }
  r.Stage = 3;
  Tell(fd, r);
  _exit(0);
}

}  // namespace

TTableRules::TVerdict TTableRules::Measure(sqlite3* db, TWhen when, const TStoredValues& old,
                                           const TStoredValues& now, const TVerdict& estimate) const {
  if (estimate.Within) return estimate;
  TJob job;
  job.Table = Table;
  job.When = when;
  job.Old = &old;
  job.Now = &now;
  job.Allowed = estimate.Allowed;
  job.Memory = MemoryFloor + MemoryPerByte * std::max(0.0, (estimate.Allowed - Floor) / PerByte);
  for (int i = 0; i < 12; ++i) job.Limits[i] = sqlite3_limit(db, i, -1);
  sqlite3_stmt* st = nullptr;
  bool triggers = false;
  if (sqlite3_prepare_v2(db,
                         "SELECT type, sql FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE AND sql IS NOT NULL "
                         "AND type IN ('table', 'index', 'trigger') ORDER BY type <> 'table', rowid",
                         -1, &st, nullptr) != SQLITE_OK)
    return estimate;
  sqlite3_bind_text(st, 1, Table.c_str(), int(Table.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const String type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (type == "trigger") triggers = true;
    else job.Definitions.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  }
  sqlite3_finalize(st);
  // (A write fires the table's triggers, whose work the copy has not: the
  // estimate stands.)
  if (job.Definitions.empty() || (triggers && when != Read)) return estimate;
  job.Computed = FComputed;
  // The stored columns SQLite computes take no value.
  if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_xinfo(?1) WHERE hidden = 3", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, Table.c_str(), int(Table.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) job.Generated.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  TStoredValues givenOld, givenNow;
  auto given = [&](const TStoredValues& from, TStoredValues& to) {
    for (size_t i = 0; i < from.Columns.size(); ++i) {
      bool generated = false;
      for (const String& g : job.Generated) generated = generated || sqlite3_stricmp(g.c_str(), from.Columns[i].c_str()) == 0;
      if (!generated) to.Add(from.Columns[i], from.Values[i]);
    }
  };
  given(old, givenOld);
  given(now, givenNow);
  job.Old = &givenOld;
  job.Now = &givenNow;
  if (when == Read && givenOld.Columns.empty()) return estimate;

  int fds[2];
  if (::pipe(fds) != 0) return estimate;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return estimate;
  }
  if (pid == 0) {
    ::close(fds[0]);
    Copy(job, fds[1]);
  }
  ::close(fds[1]);
  TReport got;
  TReport part;
  size_t have = 0;
  for (;;) {
    const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&part) + have, sizeof part - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += size_t(n);
    if (have == sizeof part) {
      got = part;
      have = 0;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  TVerdict v = estimate;
  const bool spent = WIFSIGNALED(status) && WTERMSIG(status) == SIGPROF;
  if (got.Stage == 3 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    const double work = std::max(got.Action, got.Read);
    if (got.Rc == SQLITE_NOMEM) {
      v.Why = TBoundStop::Memory;
    } else if (work <= estimate.Allowed) {
      v.Within = true;
      v.Why = TBoundStop::None;
      v.Work = work;
      v.Peak = 0;
    } else {
      v.Why = TBoundStop::Time;
      v.Work = work;
    }
  } else if (spent && (got.Stage == 2 || (got.Stage == 1 && old.Values.size() > 0 && when != Read))) {
    // (Its processor time ran out while it computed the record, or the
    // old record's index entries, which an update or a delete computes
    // again.)
    v.Why = TBoundStop::Time;
  }
  return v;
}
