// What a SQLite connection computes from a file's definitions, bounded.
#include "SqliteBound.h"

#include <sqlite3.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

int64_t Clock(clockid_t which) {
  timespec t{};
  clock_gettime(which, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The processor time this thread has used (a call into the system), and
// the wall clock (read in the process).
int64_t ThreadTime() { return Clock(CLOCK_THREAD_CPUTIME_ID); }
int64_t WallTime() { return Clock(CLOCK_MONOTONIC); }

}  // namespace

TProcessorBudget::TProcessorBudget(int64_t nanoseconds) { Restart(nanoseconds); }

void TProcessorBudget::Restart(int64_t nanoseconds) {
  FCpu = ThreadTime();
  FWall = WallTime();
  FDeadline = FCpu + nanoseconds;
}

bool TProcessorBudget::Spent() const {
  // The thread cannot have used more processor time since the last
  // reading than the wall clock has run.
  if (FCpu + (WallTime() - FWall) <= FDeadline) return false;
  return Remaining() < 0;
}

int64_t TProcessorBudget::Remaining() const {
  FCpu = ThreadTime();
  FWall = WallTime();
  return FDeadline - FCpu;
}

int64_t MachineMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? int64_t(pages) * size : int64_t(1) << 30;
}

namespace {

// ---- LIKE and GLOB ----

// A character of UTF-8 text as SQLite's functions read it: a lead byte
// takes every continuation byte after it, and what is no character (an
// overlong form, a surrogate, U+FFFE or U+FFFF) reads as U+FFFD.
const unsigned char Utf8Lead[] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};
inline uint32_t ReadChar(const unsigned char*& z) {
  uint32_t c = *z++;
  if (c >= 0xc0) {
    c = Utf8Lead[c - 0xc0];
    while ((*z & 0xc0) == 0x80) c = (c << 6) + (0x3f & *z++);
    if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
  }
  return c;
}
inline void SkipChar(const unsigned char*& z) {
  if (*z++ >= 0xc0)
    while ((*z & 0xc0) == 0x80) ++z;
}
inline uint32_t AsciiLower(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
inline uint32_t AsciiUpper(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// SQLite's matching of a pattern against a text, step by step as SQLite
// takes it (so that it answers alike and does the same work): a wildcard
// for any number of characters tries the rest of the pattern from each
// place of the text where its next character stands, and a rest that
// fails without reaching another such wildcard ends the search.
struct TMatcher {
  uint32_t MatchAll, MatchOne, MatchSet;
  bool NoCase;
  const TProcessorBudget* Budget;
  int64_t Work = 0, NextLook = 65536;
  int Depth = 0;
  TPatternMatch Abort = TPatternMatch::Match;
  enum { Match, NoMatch, NoWildcardMatch, Aborted };
  // (Each wildcard followed through is a level: a thousand is far beyond a
  // pattern of any use and still well within the stack.)
  static constexpr int MaxDepth = 1000;

  bool Tick(int64_t n) {
    Work += n;
    if (Work < NextLook) return true;
    NextLook = Work + 65536;
    if (Budget && Budget->Spent()) {
      Abort = TPatternMatch::Spent;
      return false;
    }
    return true;
  }

  int Compare(const unsigned char* pattern, const unsigned char* text, uint32_t other) {
    if (Depth >= MaxDepth) {
      Abort = TPatternMatch::TooDeep;
      return Aborted;
    }
    ++Depth;
    const int r = CompareHere(pattern, text, other);
    --Depth;
    return r;
  }

  int CompareHere(const unsigned char* zPattern, const unsigned char* zString, uint32_t other) {
    uint32_t c, c2;
    const unsigned char* zEscaped = nullptr;   // one past the last escaped pattern character
    while ((c = ReadChar(zPattern)) != 0) {
      if (!Tick(1)) return Aborted;
      if (c == MatchAll) {
        // Further wildcards; one for a single character takes one of the text.
        while ((c = ReadChar(zPattern)) == MatchAll || (c == MatchOne && MatchOne != 0)) {
          if (c == MatchOne && ReadChar(zString) == 0) return NoWildcardMatch;
        }
        if (c == 0) return Match;
        if (c == other) {
          if (MatchSet == 0) {
            c = ReadChar(zPattern);
            if (c == 0) return NoWildcardMatch;
          } else {
            // A set after the wildcard: tried from each place.
            while (*zString) {
              const int m = Compare(zPattern - 1, zString, other);
              if (m != NoMatch) return m;
              SkipChar(zString);
              if (!Tick(1)) return Aborted;
            }
            return NoWildcardMatch;
          }
        }
        if (c < 0x80) {
          char stop[3] = {char(c), 0, 0};
          if (NoCase) {
            stop[0] = char(AsciiUpper(c));
            stop[1] = char(AsciiLower(c));
          }
          for (;;) {
            const size_t n = std::strcspn(reinterpret_cast<const char*>(zString), stop);
            zString += n;
            if (!Tick(int64_t(n) + 1)) return Aborted;
            if (zString[0] == 0) break;
            ++zString;
            const int m = Compare(zPattern, zString, other);
            if (m != NoMatch) return m;
          }
        } else {
          while ((c2 = ReadChar(zString)) != 0) {
            if (!Tick(1)) return Aborted;
            if (c2 != c) continue;
            const int m = Compare(zPattern, zString, other);
            if (m != NoMatch) return m;
          }
        }
        return NoWildcardMatch;
      }
      if (c == other) {
        if (MatchSet == 0) {
          c = ReadChar(zPattern);
          if (c == 0) return NoMatch;
          zEscaped = zPattern;
        } else {
          uint32_t prior = 0;
          bool seen = false, invert = false;
          c = ReadChar(zString);
          if (c == 0) return NoMatch;
          c2 = ReadChar(zPattern);
          if (c2 == '^') {
            invert = true;
            c2 = ReadChar(zPattern);
          }
          if (c2 == ']') {
            if (c == ']') seen = true;
            c2 = ReadChar(zPattern);
          }
          while (c2 && c2 != ']') {
            if (!Tick(1)) return Aborted;
            if (c2 == '-' && zPattern[0] != ']' && zPattern[0] != 0 && prior > 0) {
              c2 = ReadChar(zPattern);
              if (c >= prior && c <= c2) seen = true;
              prior = 0;
            } else {
              if (c == c2) seen = true;
              prior = c2;
            }
            c2 = ReadChar(zPattern);
          }
          if (c2 == 0 || seen == invert) return NoMatch;
          continue;
        }
      }
      c2 = ReadChar(zString);
      if (c == c2) continue;
      if (NoCase && c < 0x80 && c2 < 0x80 && AsciiLower(c) == AsciiLower(c2)) continue;
      if (c == MatchOne && zPattern != zEscaped && c2 != 0) continue;
      return NoMatch;
    }
    return *zString == 0 ? Match : NoMatch;
  }
};

// The characters of a text up to its first zero byte, as SQLite counts
// them for LIKE's escape.
int CharCount(const unsigned char* z) {
  int n = 0;
  while (*z) {
    SkipChar(z);
    ++n;
  }
  return n;
}

}  // namespace

TPatternMatch MatchPattern(const unsigned char* pattern, const unsigned char* text, bool like, uint32_t escape,
                           const TProcessorBudget* budget) {
  TMatcher m{like ? uint32_t('%') : uint32_t('*'), like ? uint32_t('_') : uint32_t('?'), like ? 0u : uint32_t('['),
             like, budget};
  uint32_t other = like ? escape : uint32_t('[');
  if (like && escape) {
    if (escape == m.MatchAll) m.MatchAll = 0;
    if (escape == m.MatchOne) m.MatchOne = 0;
  }
  const int r = m.Compare(pattern, text, other);
  if (r == TMatcher::Aborted) return m.Abort;
  return r == TMatcher::Match ? TPatternMatch::Match : TPatternMatch::NoMatch;
}

// One of SQLite's scalar functions: its name, its number of arguments (-1:
// any number) and its flags.
struct TSqliteBuiltin {
  String Name;
  int Args;
  int Flags;
};

namespace {

// ---- What a call of a function costs before it is made ----

// Whether SQLite's printf would write a character of `argv` (the format
// and its arguments, as the SQL function takes them) more than `limit`
// times: %c with a precision repeats its character that often, one at a
// time, and goes on after the text has become too long, so that
// printf('%.*c', 2000000000, 'x') takes many seconds within one call. The
// format is read as SQLite's printf reads it: flags, a width and a
// precision written out or taken from the next argument (*), length
// modifiers, the conversion. Every other conversion fails at once where
// its text would be too long.
bool RepeatsBeyond(int argc, sqlite3_value** argv, int64_t limit) {
  if (argc < 1) return false;
  const unsigned char* f = sqlite3_value_text(argv[0]);
  if (!f) return false;
  int next = 1;   // the next argument a conversion takes
  auto intArg = [&]() -> int64_t { return next < argc ? int(sqlite3_value_int64(argv[next++])) : 0; };
  for (; *f; ++f) {
    if (*f != '%') continue;
    ++f;
    while (*f && std::strchr("-+ #!0,", *f)) ++f;
    if (*f == '*') {
      intArg();
      ++f;
    } else {
      while (*f >= '0' && *f <= '9') ++f;
    }
    int64_t precision = -1;
    if (*f == '.') {
      ++f;
      if (*f == '*') {
        precision = intArg();
        if (precision < 0) precision = -precision;
        ++f;
      } else {
        uint32_t digits = 0;
        while (*f >= '0' && *f <= '9') digits = digits * 10 + uint32_t(*f++ - '0');
        precision = digits & 0x7fffffff;
      }
    }
    while (*f == 'l') ++f;
    if (!*f) break;
    if (*f == 'c' && precision > limit) return true;
    if (*f != '%' && *f != 'n') ++next;
  }
  return false;
}

// The bytes a function of SQLite reads of an argument: a blob's own, any
// other value's text (empty for Null).
struct TArgBytes {
  const unsigned char* P = nullptr;
  int64_t N = 0;
};
TArgBytes BytesOf(sqlite3_value* v) {
  const bool blob = sqlite3_value_type(v) == SQLITE_BLOB;
  const void* p = blob ? sqlite3_value_blob(v) : sqlite3_value_text(v);
  return {static_cast<const unsigned char*>(p), p ? int64_t(sqlite3_value_bytes(v)) : 0};
}

int64_t Times(int64_t a, int64_t b) { return b != 0 && a > INT64_MAX / b ? INT64_MAX : a * b; }

// What SQLite's search for `needle` in `hay` place by place costs (instr
// up to its first match, `first`; replace through the whole text, each
// match passed over), in nanoseconds of a slow machine: followed as SQLite
// makes it, the bytes compared counted, and given up once it costs more
// than `limit`. (In a text instr looks only where a character begins, as
// a needle that begins one matches.)
int64_t SearchCost(TArgBytes hay, TArgBytes needle, bool first, int64_t limit) {
  int64_t cost = 2 * hay.N;
  if (needle.N == 0 || hay.N < needle.N || cost > limit) return cost;
  const unsigned char* end = hay.P + (hay.N - needle.N) + 1;   // past the last place a match may begin
  int64_t compared = 0;
  for (const unsigned char* p = hay.P; p < end;) {
    p = static_cast<const unsigned char*>(std::memchr(p, needle.P[0], size_t(end - p)));
    if (!p) break;
    // The bytes that agree, a block at a time as memcmp compares them.
    int64_t same = 0;
    while (same < needle.N) {
      const int64_t block = std::min<int64_t>(64, needle.N - same);
      if (std::memcmp(p + same, needle.P + same, size_t(block)) != 0) {
        while (p[same] == needle.P[same]) ++same;
        break;
      }
      same += block;
    }
    compared += same + 1;
    if (cost + compared / 4 > limit) return cost + compared / 4;
    if (same < needle.N) {
      ++p;
    } else if (first) {
      break;
    } else {
      p += needle.N;
    }
  }
  return cost + compared / 4;
}

// What trim, ltrim (`sides` 1) or rtrim (2) with the character set `set`
// costs: each step from an end looks through the set's characters in turn.
// A step takes at least one byte found somewhere in the set.
int64_t TrimCost(TArgBytes in, TArgBytes set, int sides) {
  bool inSet[256] = {};
  int64_t chars = 0;
  for (int64_t i = 0; i < set.N && set.P[i]; ++i) {   // (SQLite reads the set up to a zero byte)
    chars += (set.P[i] & 0xC0) != 0x80;
    inSet[set.P[i]] = true;
  }
  int64_t steps = 0;
  if (sides & 1) {
    int64_t run = 0;
    while (run < in.N && inSet[in.P[run]]) ++run;
    steps += run + 1;
  }
  if (sides & 2) {
    int64_t run = 0;
    while (run < in.N && inSet[in.P[in.N - 1 - run]]) ++run;
    steps += run + 1;
  }
  return in.N + set.N + Times(3 * steps, chars);
}

// The members of the objects in a JSON text (its colons outside strings):
// json_patch looks each member of the patch up among the target's one by
// one, so that its work grows with the product of the two counts.
int64_t JsonMembers(TArgBytes j) {
  int64_t members = 0;
  bool inString = false;
  for (int64_t i = 0; i < j.N; ++i) {
    const unsigned char c = j.P[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == ':') {
      ++members;
    }
  }
  return members;
}

// The work that a call may take past the budget without being costed
// against the time left: a look at the thread's clock costs more than that
// work would.
constexpr int64_t SmallCall = 1000000;

// Functions that are SQLite's and stay so under the bound: those the
// statement computes itself, taking only the arguments it needs
// (coalesce, ifnull, iif, likely, unlikely, likelihood; made a function,
// an argument that is not taken would be computed, and could fail); those
// that compare by the collating sequence of their arguments, which a
// function of ours is not told (min, max, nullif); those that read the
// connection's own state (changes, total_changes, last_insert_rowid) or an
// argument's subtype (subtype); the date and time functions, which read
// the clock ('now') only outside a definition; and loading code. Each of
// these does work that grows with its arguments alone, and takes them as
// the bound's functions or the statement made them.
bool StaysSQLites(const String& name) {
  static const char* const kept[] = {
      "coalesce", "ifnull", "iif", "likely", "unlikely", "likelihood", "min", "max", "nullif", "changes",
      "total_changes", "last_insert_rowid", "subtype", "date", "time", "datetime", "julianday", "strftime",
      "unixepoch", "current_date", "current_time", "current_timestamp", "load_extension", "sqlite_offset",
      "affinity", "implies_nonnull_row", "expr_compare", "expr_implies_expr"};
  for (const char* k : kept)
    if (sqlite3_stricmp(name.c_str(), k) == 0) return true;
  return false;
}

// SQLite's scalar functions, as this SQLite has them.
const std::vector<TSqliteBuiltin>& Builtins() {
  static const std::vector<TSqliteBuiltin> list = [] {
    std::vector<TSqliteBuiltin> out;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT DISTINCT name, narg, flags FROM pragma_function_list "
                           "WHERE builtin AND type = 's' ORDER BY name, narg",
                           -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        const String name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!StaysSQLites(name)) out.push_back({name, sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)});
      }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }();
  return list;
}

}  // namespace

struct TComputationBound::TWrapped {
  enum Kind { Plain, Printf, Search, Trim, Like, Glob, JsonPatch };
  TComputationBound* Bound;
  TSqliteBuiltin Function;
  Kind K = Plain;
  int Sides = 0;       // of a trim
  bool Json = false;   // takes JSON values, which carry their kind as a subtype
  struct TOwn {
    int Argc;
    String Json;   // '1' for each argument given as JSON
    sqlite3_stmt* St;
  };
  std::vector<TOwn> Calls;
};

TComputationBound::TComputationBound(const TProcessorBudget& budget, int valueLength, int64_t memory)
    : FBudget(&budget), FValueLength(valueLength), FMemory(memory) {
  // (Used by the thread of the statements it serves only: no lock around
  // each call.)
  if (sqlite3_open_v2(":memory:", &FOwnDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
      FValueLength > 0)
    sqlite3_limit(FOwnDb, SQLITE_LIMIT_LENGTH, FValueLength);
  for (const TSqliteBuiltin& b : Builtins()) {
    auto f = std::make_unique<TWrapped>();
    f->Bound = this;
    f->Function = b;
    auto is = [&](const char* n) { return sqlite3_stricmp(b.Name.c_str(), n) == 0; };
    if (is("printf") || is("format")) f->K = TWrapped::Printf;
    else if (is("instr") || is("replace")) f->K = TWrapped::Search;
    else if (b.Args == 2 && is("trim")) f->K = TWrapped::Trim, f->Sides = 3;
    else if (b.Args == 2 && is("ltrim")) f->K = TWrapped::Trim, f->Sides = 1;
    else if (b.Args == 2 && is("rtrim")) f->K = TWrapped::Trim, f->Sides = 2;
    else if (is("like")) f->K = TWrapped::Like;
    else if (is("glob")) f->K = TWrapped::Glob;
    else if (is("json_patch")) f->K = TWrapped::JsonPatch;
    f->Json = sqlite3_strnicmp(b.Name.c_str(), "json", 4) == 0 || is("->") || is("->>");
    FWrapped.push_back(std::move(f));
  }
}

TComputationBound::~TComputationBound() {
  HoldHeap(false);
  for (auto& f : FWrapped)
    for (auto& call : f->Calls) sqlite3_finalize(call.St);
  sqlite3_close(FOwnDb);
}

void TComputationBound::Apply(sqlite3* db, bool watching) {
  if (FValueLength > 0) sqlite3_limit(db, SQLITE_LIMIT_LENGTH, FValueLength);
  sqlite3_progress_handler(db, 64, &Step, this);
  FDb = db;
  // (Innocuous as SQLite's own are in a definition; deterministic where
  // SQLite's is, so that a definition takes what it would take.)
  for (auto& f : FWrapped)
    sqlite3_create_function(db, f->Function.Name.c_str(), f->Function.Args,
                            SQLITE_UTF8 | SQLITE_INNOCUOUS | (f->Function.Flags & SQLITE_DETERMINISTIC), f.get(),
                            &Call, nullptr, nullptr);
  Watch(watching);
}

void TComputationBound::Lift(sqlite3* db) {
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  Watch(false);
}

void TComputationBound::Watch(bool on) {
  FWatching = on;
  if (on) {
    Stopped = TBoundStop::None;
    FMemoryBase = sqlite3_memory_used();
  }
  HoldHeap(on);
}

namespace {

// The bounds that hold SQLite's heap now, each with its limit, and the
// limit from before the first of them: SQLite's limit is the process's, and
// bounds of several connections may watch at once and stop in any order.
struct THeapHolders {
  std::mutex Lock;
  std::vector<std::pair<const void*, int64_t>> Held;
  int64_t Before = 0;

  void Set() {
    int64_t limit = Before;
    for (auto& h : Held) limit = limit > 0 ? std::min(limit, h.second) : h.second;
    sqlite3_hard_heap_limit64(limit);
  }
  void Hold(const void* who, int64_t limit) {
    std::lock_guard<std::mutex> g(Lock);
    if (Held.empty()) Before = sqlite3_hard_heap_limit64(-1);
    Held.emplace_back(who, limit);
    Set();
  }
  void Release(const void* who) {
    std::lock_guard<std::mutex> g(Lock);
    Held.erase(std::remove_if(Held.begin(), Held.end(), [&](auto& h) { return h.first == who; }), Held.end());
    Set();
  }
};
THeapHolders& HeapHolders() {
  static THeapHolders holders;
  return holders;
}

}  // namespace

// SQLite refuses to allocate beyond the limit: what one record's
// computation holds at once is bounded where it is allocated. (The limit
// is the process's: it is held only while the bound watches.)
void TComputationBound::HoldHeap(bool on) {
  if (on == FHeapHeld) return;
  if (on) HeapHolders().Hold(this, sqlite3_memory_used() + FMemory);
  else HeapHolders().Release(this);
  FHeapHeld = on;
}

int TComputationBound::Step(void* self) {
  auto* b = static_cast<TComputationBound*>(self);
  if (!b->FWatching) return 0;
  if (b->InterruptOnlyOutsideTransactions && !sqlite3_get_autocommit(b->FDb)) return 0;
  if (b->FBudget->Spent()) b->Stopped = TBoundStop::Time;
  else if (sqlite3_memory_used() > b->FMemoryBase + b->FMemory) b->Stopped = TBoundStop::Memory;
  return b->Stopped != TBoundStop::None;
}

// A function of SQLite's, called by a statement under the bound: the
// budget looked at first and a costly call's cost, then SQLite's own
// function called in the second connection with the same arguments (LIKE
// and GLOB matched here). printf (and format, the same function) gives
// Null rather than an error when its text would be longer than the
// connection allows: a check would be computed with Null where the
// program's connection computes it with the whole text, so a printf that
// gives Null for a format fails as too long, as every other function's
// text does.
void TComputationBound::Call(sqlite3_context* c, int argc, sqlite3_value** argv) {
  TWrapped& f = *static_cast<TWrapped*>(sqlite3_user_data(c));
  TComputationBound* self = f.Bound;
  auto stopForTime = [&] {
    self->Stopped = TBoundStop::Time;
    sqlite3_result_error(c, "the computation's time is spent", -1);
  };
  if (self->FWatching) {
    if (self->FBudget->Spent()) return stopForTime();
    // The work of a call whose work is not linear in its arguments, in
    // nanoseconds of a slow machine, against the time left.
    int64_t cost = 0;
    switch (f.K) {
      case TWrapped::Printf:
        if (RepeatsBeyond(argc, argv, sqlite3_limit(sqlite3_context_db_handle(c), SQLITE_LIMIT_LENGTH, -1)))
          return sqlite3_result_error_toobig(c);
        break;
      case TWrapped::Search: {
        // instr ends at its first match, but in a text it looks only where
        // a character begins: a needle that begins with none is looked for on.
        const TArgBytes needle = BytesOf(argv[1]);
        const bool blobs = sqlite3_value_type(argv[0]) == SQLITE_BLOB && sqlite3_value_type(argv[1]) == SQLITE_BLOB;
        const bool stops = argc == 2 && (blobs || needle.N == 0 || (needle.P[0] & 0xC0) != 0x80);
        const TArgBytes hay = BytesOf(argv[0]);
        cost = SearchCost(hay, needle, stops, SmallCall);
        if (cost > SmallCall) cost = SearchCost(hay, needle, stops, std::max(SmallCall, self->FBudget->Remaining()));
        break;
      }
      case TWrapped::Trim: cost = TrimCost(BytesOf(argv[0]), BytesOf(argv[1]), f.Sides); break;
      case TWrapped::JsonPatch: {
        const TArgBytes a = BytesOf(argv[0]), b = BytesOf(argv[1]);
        cost = a.N + b.N + 4 * Times(JsonMembers(a) + 1, JsonMembers(b) + 1);
        break;
      }
      default: break;
    }
    if (cost > SmallCall && cost > self->FBudget->Remaining()) return stopForTime();
  }
  if (f.K == TWrapped::Like || f.K == TWrapped::Glob) {
    // As SQLite's like and glob take their arguments: the pattern first,
    // at most as long as the connection allows, and LIKE's escape of one
    // character.
    const bool like = f.K == TWrapped::Like;
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    if (patternBytes > sqlite3_limit(sqlite3_context_db_handle(c), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))
      return sqlite3_result_error(c, "LIKE or GLOB pattern too complex", -1);
    uint32_t escape = 0;
    if (argc == 3) {
      const unsigned char* e = sqlite3_value_text(argv[2]);
      if (!e) return;
      if (CharCount(e) != 1) return sqlite3_result_error(c, "ESCAPE expression must be a single character", -1);
      escape = ReadChar(e);
    }
    const unsigned char* pattern = sqlite3_value_text(argv[0]);
    const unsigned char* text = sqlite3_value_text(argv[1]);
    if (!pattern || !text) return;
    switch (MatchPattern(pattern, text, like, escape, self->FWatching ? self->FBudget : nullptr)) {
      case TPatternMatch::Match: return sqlite3_result_int(c, 1);
      case TPatternMatch::NoMatch: return sqlite3_result_int(c, 0);
      case TPatternMatch::Spent: return stopForTime();
      case TPatternMatch::TooDeep: return sqlite3_result_error(c, "LIKE or GLOB pattern too complex", -1);
    }
    return;
  }
  sqlite3_stmt* st = self->OwnCall(f, argc, argv);
  if (!st) return sqlite3_result_error_nomem(c);
  for (int i = 0; i < argc; ++i) {
    // (The arguments stay as they are while the call lasts: not copied.)
    sqlite3_value* a = argv[i];
    switch (sqlite3_value_type(a)) {
      case SQLITE_INTEGER: sqlite3_bind_int64(st, i + 1, sqlite3_value_int64(a)); break;
      case SQLITE_FLOAT: sqlite3_bind_double(st, i + 1, sqlite3_value_double(a)); break;
      case SQLITE_TEXT: {
        const char* t = reinterpret_cast<const char*>(sqlite3_value_text(a));
        sqlite3_bind_text(st, i + 1, t, sqlite3_value_bytes(a), SQLITE_STATIC);
        break;
      }
      case SQLITE_BLOB: {
        const void* b = sqlite3_value_blob(a);
        const int n = sqlite3_value_bytes(a);
        if (n == 0 || !b) sqlite3_bind_zeroblob(st, i + 1, 0);
        else sqlite3_bind_blob(st, i + 1, b, n, SQLITE_STATIC);
        break;
      }
      default: break;   // (Null: unbound)
    }
  }
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) {
    const int code = sqlite3_extended_errcode(self->FOwnDb) & 0xFF;
    if (code == SQLITE_TOOBIG) sqlite3_result_error_toobig(c);
    else if (code == SQLITE_NOMEM) sqlite3_result_error_nomem(c);
    else sqlite3_result_error(c, sqlite3_errmsg(self->FOwnDb), -1);
  } else if (f.K == TWrapped::Printf && sqlite3_column_type(st, 0) == SQLITE_NULL && argc > 0 &&
             sqlite3_value_type(argv[0]) != SQLITE_NULL) {
    sqlite3_result_error_toobig(c);   // (a format gives a text, if an empty one)
  } else {
    sqlite3_value* v = sqlite3_column_value(st, 0);
    sqlite3_result_value(c, v);
    if (const unsigned subtype = sqlite3_value_subtype(v)) sqlite3_result_subtype(c, subtype);
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
}

// "SELECT name(?1, ..., ?n)", made once for each number of arguments (and
// for a JSON function each set of arguments that are JSON values: given to
// SQLite's function as json(?k), they are taken as JSON, not as texts).
sqlite3_stmt* TComputationBound::OwnCall(TWrapped& f, int argc, sqlite3_value** argv) {
  if (!FOwnDb || argc < 0) return nullptr;
  String json;
  if (f.Json)
    for (int i = 0; i < argc; ++i) json += sqlite3_value_subtype(argv[i]) == 'J' ? '1' : '0';
  for (auto& call : f.Calls)
    if (call.Argc == argc && call.Json == json) return call.St;
  auto arg = [&](int i) {
    const String marker = "?" + std::to_string(i + 1);
    return !json.empty() && json[size_t(i)] == '1' ? "json(" + marker + ")" : marker;
  };
  const String& name = f.Function.Name;
  String sql = "SELECT ";
  if (name == "->" || name == "->>") {
    if (argc != 2) return nullptr;
    sql += arg(0) + " " + name + " " + arg(1);
  } else {
    sql += name + "(";
    for (int i = 0; i < argc; ++i) sql += (i > 0 ? ", " : "") + arg(i);
    sql += ")";
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(FOwnDb, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return nullptr;
  f.Calls.push_back({argc, json, st});
  return st;
}
