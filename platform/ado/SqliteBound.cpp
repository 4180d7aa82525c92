// What a SQLite connection computes from a file's definitions, bounded.
#include "SqliteBound.h"

#include <sqlite3.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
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

// ---- The bound between records ----

TComputationBound::TComputationBound(const TProcessorBudget& budget, int valueLength, int64_t memory)
    : FBudget(&budget), FValueLength(valueLength), FMemory(memory) {}

TComputationBound::~TComputationBound() { HoldHeap(false); }

void TComputationBound::Apply(sqlite3* db) {
  if (FValueLength > 0) sqlite3_limit(db, SQLITE_LIMIT_LENGTH, FValueLength);
  sqlite3_progress_handler(db, 64, &Step, this);
  FWatching = true;
  Stopped = TBoundStop::None;
  FMemoryBase = sqlite3_memory_used();
  HoldHeap(true);
}

void TComputationBound::Lift(sqlite3* db) {
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  FWatching = false;
  HoldHeap(false);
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
  if (b->FBudget->Spent()) b->Stopped = TBoundStop::Time;
  else if (sqlite3_memory_used() > b->FMemoryBase + b->FMemory) b->Stopped = TBoundStop::Memory;
  return b->Stopped != TBoundStop::None;
}

// ---- Reading a rule as SQLite reads it ----

namespace {

// A token of SQL text: a bare word, a quoted name ("x", [x], `x`), a
// string, a blob (x'..'), a number, a parameter, or an operator.
struct TToken {
  enum Kind { Word, Name, Str, Blob, Num, Param, Op, End };
  Kind K = End;
  String V;   // without quotes; an operator's characters
  size_t Begin = 0, End_ = 0;   // where it stands in the text
};

bool WordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

std::vector<TToken> Tokenize(const String& s) {
  std::vector<TToken> out;
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t before = out.size(), at = i;
    struct Mark {
      std::vector<TToken>& Out;
      size_t Before, At;
      const size_t& I;
      ~Mark() {
        if (Out.size() > Before) Out.back().Begin = At, Out.back().End_ = I;
      }
    } mark{out, before, at, i};
    if (std::isspace(c)) {
      ++i;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const size_t e = s.find("*/", i + 2);
      i = e == String::npos ? n : e + 2;
    } else if ((c == 'x' || c == 'X') && i + 1 < n && s[i + 1] == '\'') {
      const size_t e = s.find('\'', i + 2);
      const size_t end = e == String::npos ? n : e;
      out.push_back({TToken::Blob, s.substr(i + 2, end - i - 2)});
      i = std::min(n, end + 1);
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : char(c);
      String v;
      for (++i; i < n; ++i) {
        if (s[i] != close) v += s[i];
        else if (close != ']' && i + 1 < n && s[i + 1] == close) v += s[i++];
        else break;
      }
      ++i;
      out.push_back({c == '\'' ? TToken::Str : TToken::Name, v});
    } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      const size_t b = i;
      if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        while (i < n && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
      } else {
        while (i < n && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
        if (i < n && (s[i] == 'e' || s[i] == 'E')) {
          ++i;
          if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
          while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        }
      }
      out.push_back({TToken::Num, s.substr(b, i - b)});
    } else if (c == '?' || c == ':' || c == '@' || (c == '$' && i + 1 < n && WordChar(static_cast<unsigned char>(s[i + 1])))) {
      const size_t b = i++;
      while (i < n && WordChar(static_cast<unsigned char>(s[i]))) ++i;
      out.push_back({TToken::Param, s.substr(b, i - b)});
    } else if (WordChar(c)) {
      const size_t b = i;
      while (i < n && WordChar(static_cast<unsigned char>(s[i]))) ++i;
      out.push_back({TToken::Word, s.substr(b, i - b)});
    } else {
      static const char* const ops[] = {"->>", "||", "->", "<<", ">>", "<=", ">=", "==", "!=", "<>"};
      String op(1, char(c));
      for (const char* o : ops)
        if (s.compare(i, std::strlen(o), o) == 0) {
          op = o;
          break;
        }
      i += op.size();
      out.push_back({TToken::Op, op});
    }
  }
  out.push_back({TToken::End, "", n, n});
  return out;
}

bool Same(const String& a, const char* b) { return sqlite3_stricmp(a.c_str(), b) == 0; }

// A rule's expression as SQLite reads it.
struct TNode {
  enum Kind {
    Literal,    // Value holds its bound
    Column,     // Column: its place in the table
    Negate,     // unary - + ~
    Not,
    Arith,      // + - * / % & | << >>
    Compare,    // = == != <> < <= > >= IS, IS NOT
    Logic,      // AND OR
    Concat,     // ||
    Match,      // LIKE GLOB MATCH REGEXP: Args pattern first, then text, escape
    In,         // Args[0] IN (Args[1..])
    Between,
    Null,       // ISNULL NOTNULL
    Case,
    Cast,       // Name: the type
    Call,       // Name: the function
    Unknown,    // what no rule can hold (a subquery, RAISE, a parameter)
  };
  Kind K = Unknown;
  String Name;
  std::vector<std::unique_ptr<TNode>> Args;
  TValueBound Value;
  int ColumnAt = -1;
  int Wildcards = -1;   // of a pattern that is a literal
};
using TNodePtr = std::unique_ptr<TNode>;

TValueBound TextBound(double bytes) {
  return {bytes, bytes < 4 ? std::pow(10.0, bytes) : HUGE_VAL, true};
}

// Reads an expression of tokens [at, end) with SQLite's precedences;
// `column` names a column's place in the table (-1: none).
struct TParser {
  const std::vector<TToken>& T;
  size_t At;
  std::function<int(const String&)> ColumnOf;

  const TToken& Peek(size_t k = 0) const { return T[std::min(At + k, T.size() - 1)]; }
  bool IsWord(const char* w, size_t k = 0) const { return Peek(k).K == TToken::Word && Same(Peek(k).V, w); }
  bool IsOp(const char* o, size_t k = 0) const { return Peek(k).K == TToken::Op && Peek(k).V == o; }
  TNodePtr Make(TNode::Kind k, String name = String()) {
    auto n = std::make_unique<TNode>();
    n->K = k;
    n->Name = std::move(name);
    return n;
  }
  TNodePtr Binary(TNode::Kind k, String name, TNodePtr a, TNodePtr b) {
    TNodePtr n = Make(k, std::move(name));
    n->Args.push_back(std::move(a));
    n->Args.push_back(std::move(b));
    return n;
  }

  TNodePtr Expr() { return Or(); }
  TNodePtr Or() {
    TNodePtr a = And();
    while (IsWord("OR")) {
      ++At;
      a = Binary(TNode::Logic, "OR", std::move(a), And());
    }
    return a;
  }
  TNodePtr And() {
    TNodePtr a = NotExpr();
    while (IsWord("AND")) {
      ++At;
      a = Binary(TNode::Logic, "AND", std::move(a), NotExpr());
    }
    return a;
  }
  TNodePtr NotExpr() {
    if (IsWord("NOT")) {
      ++At;
      TNodePtr n = Make(TNode::Not);
      n->Args.push_back(NotExpr());
      return n;
    }
    return Equality();
  }
  TNodePtr Equality() {
    TNodePtr a = Relational();
    for (;;) {
      if (IsOp("=") || IsOp("==") || IsOp("!=") || IsOp("<>")) {
        ++At;
        a = Binary(TNode::Compare, "=", std::move(a), Relational());
      } else if (IsWord("IS")) {
        ++At;
        if (IsWord("NOT")) ++At;
        if (IsWord("DISTINCT") && IsWord("FROM", 1)) At += 2;
        a = Binary(TNode::Compare, "IS", std::move(a), Relational());
      } else if (IsWord("ISNULL") || IsWord("NOTNULL") || (IsWord("NOT") && IsWord("NULL", 1))) {
        At += IsWord("NOT") ? 2 : 1;
        TNodePtr n = Make(TNode::Null);
        n->Args.push_back(std::move(a));
        a = std::move(n);
      } else {
        const size_t not_ = IsWord("NOT") ? 1 : 0;
        if (IsWord("LIKE", not_) || IsWord("GLOB", not_) || IsWord("MATCH", not_) || IsWord("REGEXP", not_)) {
          const String op = Peek(not_).V;
          At += not_ + 1;
          TNodePtr n = Make(TNode::Match, op);
          TNodePtr pattern = Relational();
          n->Args.push_back(std::move(pattern));
          n->Args.push_back(std::move(a));
          if (IsWord("ESCAPE")) {
            ++At;
            n->Args.push_back(Relational());
          }
          a = std::move(n);
        } else if (IsWord("BETWEEN", not_)) {
          At += not_ + 1;
          TNodePtr n = Make(TNode::Between);
          n->Args.push_back(std::move(a));
          n->Args.push_back(Relational());
          if (IsWord("AND")) ++At;
          n->Args.push_back(Relational());
          a = std::move(n);
        } else if (IsWord("IN", not_)) {
          At += not_ + 1;
          TNodePtr n = Make(TNode::In);
          n->Args.push_back(std::move(a));
          if (IsOp("(")) {
            ++At;
            if (IsWord("SELECT") || IsWord("WITH") || IsWord("VALUES")) return Unknown();
            while (!IsOp(")") && Peek().K != TToken::End) {
              n->Args.push_back(Expr());
              if (IsOp(",")) ++At;
              else break;
            }
            if (IsOp(")")) ++At;
          } else {
            return Unknown();   // a table's rows
          }
          a = std::move(n);
        } else {
          break;
        }
      }
    }
    return a;
  }
  TNodePtr Relational() {
    TNodePtr a = Bits();
    while (IsOp("<") || IsOp("<=") || IsOp(">") || IsOp(">=")) {
      ++At;
      a = Binary(TNode::Compare, "<", std::move(a), Bits());
    }
    return a;
  }
  TNodePtr Bits() {
    TNodePtr a = Additive();
    while (IsOp("&") || IsOp("|") || IsOp("<<") || IsOp(">>")) {
      const String op = Peek().V;
      ++At;
      a = Binary(TNode::Arith, op, std::move(a), Additive());
    }
    return a;
  }
  TNodePtr Additive() {
    TNodePtr a = Multiplicative();
    while (IsOp("+") || IsOp("-")) {
      const String op = Peek().V;
      ++At;
      a = Binary(TNode::Arith, op, std::move(a), Multiplicative());
    }
    return a;
  }
  TNodePtr Multiplicative() {
    TNodePtr a = Concatenation();
    while (IsOp("*") || IsOp("/") || IsOp("%")) {
      const String op = Peek().V;
      ++At;
      a = Binary(TNode::Arith, op, std::move(a), Concatenation());
    }
    return a;
  }
  TNodePtr Concatenation() {
    TNodePtr a = Unary();
    while (IsOp("||") || IsOp("->") || IsOp("->>")) {
      const String op = Peek().V;
      ++At;
      if (op == "||") {
        a = Binary(TNode::Concat, op, std::move(a), Unary());
      } else {
        TNodePtr n = Make(TNode::Call, op);
        n->Args.push_back(std::move(a));
        n->Args.push_back(Unary());
        a = std::move(n);
      }
    }
    return a;
  }
  TNodePtr Unary() {
    if (IsOp("-") || IsOp("+") || IsOp("~")) {
      ++At;
      TNodePtr n = Make(TNode::Negate);
      n->Args.push_back(Unary());
      return n;
    }
    TNodePtr a = Primary();
    while (IsWord("COLLATE")) At += 2;
    return a;
  }
  TNodePtr Unknown() {
    // (Skipped to the end of the bracket it stands in.)
    int depth = 0;
    while (Peek().K != TToken::End) {
      if (IsOp("(")) ++depth;
      else if (IsOp(")") && --depth < 0) break;
      ++At;
    }
    return Make(TNode::Unknown);
  }
  TNodePtr Literal(TValueBound v) {
    TNodePtr n = Make(TNode::Literal);
    n->Value = v;
    return n;
  }
  TNodePtr Primary() {
    const TToken& t = Peek();
    switch (t.K) {
      case TToken::Str: {
        ++At;
        TNodePtr n = Literal(TextBound(double(t.V.size())));
        n->Name = t.V;
        return n;
      }
      case TToken::Blob: ++At; return Literal({double(t.V.size() / 2), HUGE_VAL, true});
      case TToken::Num: {
        ++At;
        const double v = std::strtod(t.V.c_str(), nullptr);
        return Literal({24, std::fabs(v), false});
      }
      case TToken::Param: ++At; return Make(TNode::Unknown);
      case TToken::Op:
        if (t.V == "(") {
          ++At;
          if (IsWord("SELECT") || IsWord("WITH") || IsWord("VALUES")) return Unknown();
          TNodePtr a = Expr();
          // (A row value: its parts are computed each.)
          while (IsOp(",")) {
            ++At;
            a = Binary(TNode::Logic, ",", std::move(a), Expr());
          }
          if (IsOp(")")) ++At;
          return a;
        }
        return Unknown();
      case TToken::End: return Make(TNode::Unknown);
      default: break;
    }
    // A word or a name: a keyword, a call, or a column.
    if (t.K == TToken::Word) {
      if (Same(t.V, "NULL")) {
        ++At;
        return Literal({0, 0, false});
      }
      if (Same(t.V, "TRUE") || Same(t.V, "FALSE")) {
        ++At;
        return Literal({24, 1, false});
      }
      if (Same(t.V, "CURRENT_TIME") || Same(t.V, "CURRENT_DATE") || Same(t.V, "CURRENT_TIMESTAMP")) {
        ++At;
        return Literal(TextBound(19));
      }
      if (Same(t.V, "CASE")) return CaseExpr();
      if (Same(t.V, "CAST") && IsOp("(", 1)) {
        At += 2;
        TNodePtr n = Make(TNode::Cast);
        n->Args.push_back(Expr());
        if (IsWord("AS")) ++At;
        String type;
        while (!IsOp(")") && Peek().K != TToken::End) type += Peek(0).V + " ", ++At;
        if (IsOp(")")) ++At;
        n->Name = type;
        return n;
      }
      if (Same(t.V, "EXISTS") || Same(t.V, "SELECT") || Same(t.V, "RAISE")) return Unknown();
      if (Same(t.V, "NOT") || Same(t.V, "AND") || Same(t.V, "OR")) return Make(TNode::Unknown);
    }
    if (IsOp("(", 1)) {
      // A function call.
      TNodePtr n = Make(TNode::Call, t.V);
      At += 2;
      if (IsWord("DISTINCT")) ++At;
      if (IsOp("*")) ++At;
      while (!IsOp(")") && Peek().K != TToken::End) {
        n->Args.push_back(Expr());
        if (IsOp(",")) ++At;
        else break;
      }
      if (IsOp(")")) ++At;
      if (IsWord("FILTER") || IsWord("OVER")) return Unknown();
      return n;
    }
    // A column, maybe named with its table ("t.c").
    ++At;
    String name = t.V;
    while (IsOp(".") && (Peek(1).K == TToken::Word || Peek(1).K == TToken::Name)) {
      name = Peek(1).V;
      At += 2;
    }
    TNodePtr n = Make(TNode::Column, name);
    n->ColumnAt = ColumnOf ? ColumnOf(name) : -1;
    // A word no column has stands for a text (SQLite takes a string in
    // double quotes so).
    if (n->ColumnAt < 0) return Literal(TextBound(double(name.size())));
    return n;
  }
  TNodePtr CaseExpr() {
    ++At;
    TNodePtr n = Make(TNode::Case);
    if (!IsWord("WHEN")) n->Args.push_back(Expr());
    while (IsWord("WHEN") || IsWord("THEN") || IsWord("ELSE")) {
      ++At;
      n->Args.push_back(Expr());
    }
    if (IsWord("END")) ++At;
    return n;
  }
};

// The wildcards of a LIKE or GLOB pattern that is a literal: each is a
// place where the matching tries the rest of the pattern along the text.
int WildcardsOf(const String& pattern) {
  int n = 0;
  for (char c : pattern) n += c == '%' || c == '_' || c == '*' || c == '?' || c == '[';
  return n;
}

void MarkPatterns(TNode& n) {
  if (n.K == TNode::Match && !n.Args.empty() && n.Args[0]->K == TNode::Literal)
    n.Wildcards = WildcardsOf(n.Args[0]->Name);
  if (n.K == TNode::Call && (Same(n.Name, "like") || Same(n.Name, "glob")) && !n.Args.empty() &&
      n.Args[0]->K == TNode::Literal)
    n.Wildcards = WildcardsOf(n.Args[0]->Name);
  for (auto& a : n.Args) MarkPatterns(*a);
}

}  // namespace

// ---- What computing a rule costs ----

// A rule of a table: a generated column, a CHECK, a computed default, or
// what an index computes (its expressions and its WHERE).
struct TTableRules::TRule {
  String What;
  std::vector<TNodePtr> Parts;
  int Column = -1;        // of a generated column
  bool Virtual = false;   // a generated column computed whenever read
};

TTableRules::~TTableRules() = default;

namespace {

// Nanoseconds of a slow machine: what an operator costs beside its values,
// and what each byte of a value costs the kinds of work SQLite does on it.
constexpr double NodeWork = 16;
constexpr double CompareByte = 2;    // comparing, copying, searching for a byte
constexpr double NumberByte = 48;    // reading a number out of a text
constexpr double ScanByte = 8;       // a function that passes over its text once
constexpr double RewriteByte = 64;   // one that reads and writes each character (upper, hex, quote, replace)
constexpr double CountByte = 24;     // counting characters
constexpr double ColumnByte = 16;    // reading a value out of a record

struct TEval {
  TValueBound V;
  double Work = 0;
};

double NumberWork(const TValueBound& v) { return v.Text ? NumberByte * v.Bytes : 0; }
TValueBound NumberOf(const TValueBound& v, double magnitude) { return {24, magnitude, false}; }

}  // namespace

// What a record's rules compute, from the bounds of its stored values.
struct TCostEnv {
  const TTableRules& R;
  const std::vector<TValueBound>& Record;
  bool ComputeStored;   // a stored generated column is computed (a write), not read
  bool Registers;       // a generated column is computed once, and read from where it was put
  double Peak = 0;
  std::vector<int> State;   // of each column: 0 not yet, 1 being computed, 2 computed
  std::vector<TEval> Computed;

  TCostEnv(const TTableRules& r, const std::vector<TValueBound>& record, bool computeStored, bool registers)
      : R(r), Record(record), ComputeStored(computeStored), Registers(registers),
        State(r.FColumns.size(), 0), Computed(r.FColumns.size()) {}

  double Cap(double bytes) const { return std::min(bytes, R.FLongest); }
  TEval Out(TValueBound v, double work) {
    v.Bytes = Cap(v.Bytes);
    Peak = std::max(Peak, v.Bytes);
    return {v, work};
  }

  TEval Column(int at) {
    const TTableRules::TRule* rule = R.FColumnRule[size_t(at)];
    const int stored = R.FStoredAt[size_t(at)];
    if (!rule || (stored >= 0 && !ComputeStored)) {
      // (Read out of the record at each mention, a long value copied out
      // of its pages each time; a write has the record's values at hand.)
      const TValueBound v = stored >= 0 && size_t(stored) < Record.size() ? Record[size_t(stored)] : TValueBound{};
      return {v, NodeWork + (Registers ? 0 : ColumnByte * v.Bytes)};
    }
    if (State[size_t(at)] == 1) return {TextBound(R.FLongest), HUGE_VAL};   // (SQLite refuses such a loop)
    if (State[size_t(at)] == 2) return {Computed[size_t(at)].V, Registers ? NodeWork : Computed[size_t(at)].Work};
    State[size_t(at)] = 1;
    TEval e = rule->Parts.empty() ? TEval{} : Eval(*rule->Parts[0]);
    State[size_t(at)] = 2;
    Computed[size_t(at)] = e;
    return {e.V, Registers ? NodeWork : e.Work};
  }
  // The work of a generated column's computation, once.
  double ColumnWork(int at) {
    Column(at);
    return Computed[size_t(at)].Work;
  }

  TEval Eval(const TNode& n) {
    std::vector<TEval> a;
    double work = NodeWork;
    if (n.K != TNode::Column && n.K != TNode::Literal) {
      a.reserve(n.Args.size());
      for (const auto& arg : n.Args) {
        a.push_back(Eval(*arg));
        work += a.back().Work;
      }
    }
    auto arg = [&](size_t i) { return i < a.size() ? a[i].V : TValueBound{}; };
    double bytes = 0;
    for (const TEval& e : a) bytes += e.V.Bytes;
    switch (n.K) {
      case TNode::Literal: return Out(n.Value, NodeWork);
      case TNode::Column: return Column(n.ColumnAt);
      case TNode::Negate: return Out(NumberOf(arg(0), arg(0).Magnitude), work + NumberWork(arg(0)));
      case TNode::Not:
      case TNode::Null: return Out({24, 1, false}, work);
      case TNode::Logic: return Out({24, 1, false}, work);
      case TNode::Arith: {
        const TValueBound x = arg(0), y = arg(1);
        double m = HUGE_VAL;
        if (n.Name == "+" || n.Name == "-") m = x.Magnitude + y.Magnitude;
        else if (n.Name == "*") m = x.Magnitude * y.Magnitude;
        else if (n.Name == "/" || n.Name == "%") m = x.Magnitude;
        else m = 9.3e18;
        return Out(NumberOf(x, m), work + NumberWork(x) + NumberWork(y));
      }
      case TNode::Compare: {
        // (A text compared with a number may be read as one first.)
        const TValueBound x = arg(0), y = arg(1);
        const double convert = x.Text != y.Text ? NumberWork(x) + NumberWork(y) : 0;
        return Out({24, 1, false}, work + CompareByte * (x.Bytes + y.Bytes) + convert);
      }
      case TNode::Between: {
        const double convert = NumberWork(arg(0)) + NumberWork(arg(1)) + NumberWork(arg(2));
        return Out({24, 1, false}, work + CompareByte * (2 * arg(0).Bytes + arg(1).Bytes + arg(2).Bytes) + convert);
      }
      case TNode::In: {
        double compare = 0;
        for (size_t i = 1; i < a.size(); ++i)
          compare += CompareByte * (arg(0).Bytes + arg(i).Bytes) + NumberWork(arg(0)) + NumberWork(arg(i));
        return Out({24, 1, false}, work + compare);
      }
      case TNode::Concat: return Out(TextBound(arg(0).Bytes + arg(1).Bytes), work + CompareByte * (arg(0).Bytes + arg(1).Bytes) * 2);
      case TNode::Match: return Out({24, 1, false}, work + PatternWork(n, arg(0), arg(1)));
      case TNode::Case: {
        double out = 0;
        // (The results: every THEN and the ELSE; the operand and the WHENs
        // are compared.)
        const bool operand = n.Args.size() % 2 == 1 && !n.Args.empty();
        for (size_t i = 0; i < a.size(); ++i) {
          out = std::max(out, a[i].V.Bytes);
          if (operand && i > 0 && i % 2 == 1) work += CompareByte * (arg(0).Bytes + a[i].V.Bytes);
        }
        TValueBound v = TextBound(out);
        for (const TEval& e : a) v.Magnitude = std::max(v.Magnitude, e.V.Magnitude);
        return Out(v, work);
      }
      case TNode::Cast: {
        const TValueBound x = arg(0);
        String type = n.Name;
        for (char& c : type) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (type.find("INT") != String::npos || type.find("REAL") != String::npos || type.find("FLOA") != String::npos ||
            type.find("DOUB") != String::npos || type.find("NUM") != String::npos || type.find("DEC") != String::npos)
          return Out(NumberOf(x, x.Magnitude), work + NumberWork(x));
        return Out({std::max(x.Bytes, 24.0), x.Magnitude, true}, work + CompareByte * x.Bytes);
      }
      case TNode::Call: return Call(n, a, work, bytes);
      case TNode::Unknown:
      default: return Out(TextBound(R.FLongest), HUGE_VAL);
    }
  }

  // What LIKE or GLOB costs: each wildcard of the pattern tries the rest of
  // it along the text (a pattern that is no literal: at most one a byte).
  double PatternWork(const TNode& n, const TValueBound& pattern, const TValueBound& text) const {
    const double tries = n.Wildcards >= 0 ? n.Wildcards + 1.0 : pattern.Bytes + 1;
    return CompareByte * tries * (text.Bytes + 1) + ScanByte * pattern.Bytes;
  }

  TEval Call(const TNode& n, const std::vector<TEval>& a, double work, double bytes) {
    auto arg = [&](size_t i) { return i < a.size() ? a[i].V : TValueBound{}; };
    const String& f = n.Name;
    auto is = [&](std::initializer_list<const char*> names) {
      for (const char* name : names)
        if (Same(f, name)) return true;
      return false;
    };
    double numbers = 0;
    for (const TEval& e : a) numbers += NumberWork(e.V);
    double largest = 0;
    for (const TEval& e : a) largest = std::max(largest, e.V.Bytes);
    if (is({"length", "octet_length"})) return Out({24, arg(0).Bytes, false}, work + CountByte * arg(0).Bytes);
    if (is({"abs", "sign", "round", "ceil", "ceiling", "floor", "trunc", "sqrt", "exp", "ln", "log", "log2", "log10",
            "pow", "power", "mod", "pi", "acos", "asin", "atan", "atan2", "cos", "sin", "tan", "acosh", "asinh",
            "atanh", "cosh", "sinh", "tanh", "degrees", "radians", "random", "unicode", "typeof", "instr_count"}))
      return Out(NumberOf(arg(0), is({"abs", "sign", "round", "ceil", "ceiling", "floor", "trunc"}) ? arg(0).Magnitude : HUGE_VAL),
                 work + numbers + (is({"unicode", "typeof"}) ? 0 : 0));
    if (is({"upper", "lower"})) return Out(TextBound(arg(0).Bytes), work + RewriteByte * arg(0).Bytes);
    if (is({"hex"})) return Out(TextBound(2 * arg(0).Bytes), work + RewriteByte * arg(0).Bytes);
    if (is({"quote"})) return Out(TextBound(2 * arg(0).Bytes + 3), work + RewriteByte * arg(0).Bytes);
    if (is({"soundex"})) return Out(TextBound(4), work + ScanByte * arg(0).Bytes);
    if (is({"substr", "substring"})) return Out(TextBound(arg(0).Bytes), work + ScanByte * arg(0).Bytes + numbers);
    if (is({"trim", "ltrim", "rtrim"})) {
      // (With a set of characters, each step from an end looks through it.)
      const double set = a.size() > 1 ? arg(1).Bytes : 0;
      return Out(TextBound(arg(0).Bytes), work + ScanByte * arg(0).Bytes + CompareByte * (arg(0).Bytes + 1) * set);
    }
    if (is({"instr"}))
      return Out({24, arg(0).Bytes, false},
                 work + ScanByte * (arg(0).Bytes + arg(1).Bytes) +
                     CompareByte * arg(0).Bytes * std::min(arg(1).Bytes, arg(0).Bytes));
    if (is({"replace"})) {
      const double text = arg(0).Bytes, from = arg(1).Bytes, to = arg(2).Bytes;
      const double out = from == 0 ? text : text + std::floor(text / from) * to;
      return Out(TextBound(out), work + CompareByte * text * std::min(from, text) + RewriteByte * Cap(out));
    }
    if (is({"char"})) return Out(TextBound(4.0 * a.size()), work + numbers);
    if (is({"zeroblob", "randomblob"})) {
      const double out = Cap(arg(0).Magnitude);
      return Out({out, HUGE_VAL, true}, work + numbers + ScanByte * out);
    }
    if (is({"printf", "format"})) {
      // The format's own text, each value's, and the widths and
      // precisions written in the format or taken from a value.
      double out = bytes, repeats = 0;
      if (!n.Args.empty() && n.Args[0]->K == TNode::Literal) {
        const String& format = n.Args[0]->Name;
        for (size_t i = 0; i < format.size(); ++i)
          if (std::isdigit(static_cast<unsigned char>(format[i]))) {
            size_t e = i;
            while (e < format.size() && std::isdigit(static_cast<unsigned char>(format[e]))) ++e;
            out += std::min(std::strtod(format.substr(i, e - i).c_str(), nullptr), 1e18);
            i = e;
          }
      } else if (!a.empty()) {
        out = HUGE_VAL;
      }
      for (size_t i = 1; i < a.size(); ++i) repeats += std::min(a[i].V.Magnitude, 2147483647.0);
      out += repeats;
      // (A character repeated goes on, one at a time, past the longest
      // text, before the text is refused.)
      return Out(TextBound(out), work + numbers + ScanByte * (Cap(out) + std::min(repeats, 4294967296.0)));
    }
    if (is({"like", "glob"})) return Out({24, 1, false}, work + PatternWork(n, arg(0), arg(1)));
    if (is({"coalesce", "ifnull", "iif", "nullif", "likely", "unlikely", "likelihood", "min", "max"})) {
      TValueBound v = TextBound(largest);
      for (const TEval& e : a) v.Magnitude = std::max(v.Magnitude, e.V.Magnitude);
      v.Text = std::any_of(a.begin(), a.end(), [](const TEval& e) { return e.V.Text; });
      return Out(v, work + CompareByte * bytes);
    }
    if (is({"json_patch"}))
      return Out(TextBound(6 * bytes + 16), work + ScanByte * bytes + CompareByte * arg(0).Bytes * arg(1).Bytes / 4);
    if (f.size() >= 4 && sqlite3_strnicmp(f.c_str(), "json", 4) == 0)
      return Out(TextBound(6 * bytes + 16), work + 2 * ScanByte * bytes);
    if (is({"->", "->>"})) return Out(TextBound(6 * bytes + 16), work + 2 * ScanByte * bytes);
    if (is({"date", "time", "datetime", "julianday", "strftime", "unixepoch", "timediff"}))
      return Out(TextBound(64 + 32 * bytes), work + RewriteByte * bytes);
    if (is({"sqlite_version", "sqlite_source_id", "changes", "total_changes", "last_insert_rowid",
            "sqlite_compileoption_used", "sqlite_compileoption_get", "sqlite_offset", "subtype"}))
      return Out(TextBound(128), work + ScanByte * bytes);
    // A function of SQLite's not listed, or one registered on the
    // connection: taken to pass over each value and give at most all of
    // them together, doubled.
    return Out(TextBound(2 * bytes + 32), work + RewriteByte * bytes + numbers);
  }
};

// ---- A table's rules ----

namespace {

// Splits the bracketed list opening at `open` at its own commas: the
// tokens of each item, [begin, end).
std::vector<std::pair<size_t, size_t>> Items(const std::vector<TToken>& t, size_t open) {
  std::vector<std::pair<size_t, size_t>> out;
  int depth = 0;
  size_t start = open + 1;
  for (size_t i = open; i < t.size(); ++i) {
    if (t[i].K != TToken::Op) continue;
    if (t[i].V == "(") {
      ++depth;
    } else if (t[i].V == ")") {
      if (--depth == 0) {
        out.push_back({start, i});
        return out;
      }
    } else if (t[i].V == "," && depth == 1) {
      out.push_back({start, i});
      start = i + 1;
    }
  }
  return out;
}

// The place of the bracket that closes the one opening at `open`.
size_t Closing(const std::vector<TToken>& t, size_t open) {
  int depth = 0;
  for (size_t i = open; i < t.size(); ++i) {
    if (t[i].K != TToken::Op) continue;
    if (t[i].V == "(") ++depth;
    else if (t[i].V == ")" && --depth == 0) return i;
  }
  return t.size() - 1;
}

}  // namespace

std::shared_ptr<const TTableRules> TTableRules::Of(sqlite3* db, const String& table, double longest) {
  std::shared_ptr<TTableRules> r(new TTableRules());
  r->Table = table;
  r->FLongest = longest;
  r->Key = "rowid";
  // The columns: name, hidden (2 virtual, 3 stored generated), the
  // default, whether the row's number.
  std::vector<String> defaults;
  {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, hidden, dflt_value, pk, type FROM pragma_table_xinfo(?1) ORDER BY cid", -1,
                           &st, nullptr) != SQLITE_OK)
      return nullptr;
    sqlite3_bind_text(st, 1, table.c_str(), int(table.size()), SQLITE_TRANSIENT);
    int keys = 0;
    String key;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto text = [&](int c) {
        const unsigned char* p = sqlite3_column_text(st, c);
        return p ? String(reinterpret_cast<const char*>(p)) : String();
      };
      const int hidden = sqlite3_column_int(st, 1);
      if (hidden == 1) continue;
      r->FColumns.push_back(text(0));
      r->FStoredAt.push_back(hidden == 2 ? -1 : int(r->Stored.size()));
      if (hidden != 2) {
        r->Stored.push_back(text(0));
        r->DefaultBytes.push_back(double(sqlite3_column_bytes(st, 2)));
      }
      defaults.push_back(text(2));
      if (sqlite3_column_int(st, 3) > 0) {
        ++keys;
        if (Same(text(4), "INTEGER")) key = text(0);
      }
    }
    sqlite3_finalize(st);
    if (keys == 1 && !key.empty()) r->Key = key;
  }
  if (r->FColumns.empty()) return nullptr;
  r->FColumnRule.assign(r->FColumns.size(), nullptr);
  auto columnOf = [rp = r.get()](const String& name) {
    for (size_t i = 0; i < rp->FColumns.size(); ++i)
      if (sqlite3_stricmp(rp->FColumns[i].c_str(), name.c_str()) == 0) return int(i);
    return -1;
  };
  auto parse = [&](const std::vector<TToken>& t, size_t from, size_t to) {
    std::vector<TToken> part(t.begin() + std::ptrdiff_t(from), t.begin() + std::ptrdiff_t(to));
    part.push_back({TToken::End, ""});
    TParser p{part, 0, columnOf};
    TNodePtr e = p.Expr();
    MarkPatterns(*e);
    return e;
  };
  auto add = [&](String what, TNodePtr e) {
    auto rule = std::make_unique<TRule>();
    rule->What = std::move(what);
    rule->Parts.push_back(std::move(e));
    r->FRules.push_back(std::move(rule));
    return r->FRules.back().get();
  };
  // The table's statement: generated columns and CHECKs.
  auto definitionOf = [&](const char* type, const String& name, std::vector<String>* more) {
    String sql;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           more ? "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                                  "COLLATE NOCASE AND sql IS NOT NULL ORDER BY rowid"
                                : "SELECT name, sql FROM sqlite_master WHERE type = ?2 AND name = ?1 COLLATE NOCASE",
                           -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
      if (!more) sqlite3_bind_text(st, 2, type, -1, SQLITE_STATIC);
      while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* p = sqlite3_column_text(st, 1);
        const unsigned char* n = sqlite3_column_text(st, 0);
        if (more) {
          more->push_back(n ? reinterpret_cast<const char*>(n) : "");
          more->push_back(p ? reinterpret_cast<const char*>(p) : "");
        } else if (p) {
          sql = reinterpret_cast<const char*>(p);
        }
      }
    }
    sqlite3_finalize(st);
    return sql;
  };
  const std::vector<TToken> t = Tokenize(definitionOf("table", table, nullptr));
  size_t open = 0;
  while (open < t.size() && !(t[open].K == TToken::Op && t[open].V == "(")) ++open;
  if (open < t.size())
    for (auto [begin, end] : Items(t, open)) {
      if (begin >= end) continue;
      const bool constraint = t[begin].K == TToken::Word &&
                              (Same(t[begin].V, "CONSTRAINT") || Same(t[begin].V, "PRIMARY") ||
                               Same(t[begin].V, "UNIQUE") || Same(t[begin].V, "CHECK") || Same(t[begin].V, "FOREIGN"));
      const int column = constraint ? -1 : columnOf(t[begin].V);
      for (size_t i = begin; i + 1 < end; ++i) {
        if (t[i].K == TToken::Op && t[i].V == "(") {
          i = Closing(t, i);
          continue;
        }
        if (t[i].K != TToken::Word || !(t[i + 1].K == TToken::Op && t[i + 1].V == "(")) continue;
        const size_t close = Closing(t, i + 1);
        if (Same(t[i].V, "CHECK")) {
          add("检查约束", parse(t, i + 2, close));
        } else if (Same(t[i].V, "AS") && column >= 0) {
          TRule* rule = add("公式字段 " + r->FColumns[size_t(column)], parse(t, i + 2, close));
          rule->Column = column;
          rule->Virtual = r->FStoredAt[size_t(column)] < 0;
          r->FColumnRule[size_t(column)] = rule;
        }
        i = close;
      }
    }
  // Defaults that are expressions (in brackets), computed for each new
  // record that leaves their column out.
  for (size_t c = 0; c < defaults.size(); ++c) {
    const std::vector<TToken> d = Tokenize(defaults[c]);
    if (d.size() > 1 && d[0].K == TToken::Op && d[0].V == "(")
      add("默认值（字段 " + r->FColumns[c] + "）", parse(d, 1, Closing(d, 0)));
  }
  // Indexes over expressions or part of the rows.
  std::vector<String> indexes;
  definitionOf("index", table, &indexes);
  for (size_t k = 0; k + 1 < indexes.size(); k += 2) {
    const std::vector<TToken> it = Tokenize(indexes[k + 1]);
    size_t on = 0;
    while (on < it.size() && !(it[on].K == TToken::Word && Same(it[on].V, "ON"))) ++on;
    size_t bracket = on;
    while (bracket < it.size() && !(it[bracket].K == TToken::Op && it[bracket].V == "(")) ++bracket;
    if (bracket >= it.size()) continue;
    auto rule = std::make_unique<TRule>();
    rule->What = "索引 " + indexes[k];
    bool computes = false;
    for (auto [begin, end] : Items(it, bracket)) {
      size_t e = end;
      while (e > begin && it[e - 1].K == TToken::Word && (Same(it[e - 1].V, "ASC") || Same(it[e - 1].V, "DESC"))) --e;
      rule->Parts.push_back(parse(it, begin, e));
      computes = computes || rule->Parts.back()->K != TNode::Column;
    }
    const size_t close = Closing(it, bracket);
    if (close + 1 < it.size() && it[close + 1].K == TToken::Word && Same(it[close + 1].V, "WHERE")) {
      rule->Parts.push_back(parse(it, close + 2, it.size() - 1));
      computes = true;
    }
    if (computes) {
      r->FIndexes.push_back(rule.get());
      r->FRules.push_back(std::move(rule));
    }
  }
  for (const auto& rule : r->FRules) {
    if (rule->Column >= 0) {
      r->FGenerated.push_back(rule.get());
      if (rule->Virtual) r->FVirtual.push_back(rule.get());
    } else if (rule->What.compare(0, 3, "索") == 0) {
    } else if (rule->What == "检查约束") {
      r->FChecks.push_back(rule.get());
    } else {
      r->FDefaults.push_back(rule.get());
    }
  }
  if (r->FRules.empty()) return nullptr;
  r->Probe();
  return r;
}

std::vector<String> TTableRules::ComputedColumns() const {
  std::vector<String> out;
  for (const TRule* rule : FVirtual) out.push_back(FColumns[size_t(rule->Column)]);
  return out;
}

TTableRules::TVerdict TTableRules::Cost(const std::vector<const TRule*>& rules, const std::vector<TValueBound>& record,
                                        bool computeStored, bool registers) const {
  TCostEnv env(*this, record, computeStored, registers);
  TVerdict v;
  double most = -1;
  for (const TRule* rule : rules) {
    double work = 0;
    if (rule->Column >= 0) {
      work = env.ColumnWork(rule->Column);
    } else {
      for (const auto& part : rule->Parts) work += env.Eval(*part).Work;
    }
    v.Work += work;
    if (work > most) {
      most = work;
      v.What = rule->What;
    }
  }
  double bytes = 0;
  for (const TValueBound& b : record) bytes += b.Bytes;
  v.Allowed = Floor + PerByte * bytes;
  if (env.Peak > MemoryFloor + MemoryPerByte * bytes) v.Why = TBoundStop::Memory;
  else if (!(v.Work <= v.Allowed)) v.Why = TBoundStop::Time;
  v.Within = v.Why == TBoundStop::None;
  return v;
}

TTableRules::TVerdict TTableRules::Judge(TWhen when, const std::vector<TValueBound>& old,
                                         const std::vector<TValueBound>& now) const {
  if (when == Read) return Cost(FVirtual, old, false, false);
  if (when == Delete) return Cost(FIndexes, old, false, false);
  // A write computes the record's generated columns once, its CHECKs, its
  // defaults and its indexes (an update the indexes of the record as it
  // was, too); and what it writes is read afterwards.
  std::vector<const TRule*> writes = FGenerated;
  writes.insert(writes.end(), FChecks.begin(), FChecks.end());
  writes.insert(writes.end(), FIndexes.begin(), FIndexes.end());
  if (when == Insert) writes.insert(writes.end(), FDefaults.begin(), FDefaults.end());
  TVerdict v = Cost(writes, now, true, true);
  if (when == Update) {
    const TVerdict before = Cost(FIndexes, old, false, false);
    if (!before.Within) return before;
    v.Work += before.Work;
    v.Allowed = std::max(v.Allowed, before.Allowed);
    if (v.Within && !(v.Work <= v.Allowed)) v.Within = false, v.Why = TBoundStop::Time;
  }
  if (!v.Within) return v;
  const TVerdict read = Cost(FVirtual, now, true, false);
  return read.Within ? v : read;
}

// Whether some record could ask more than its allowance: records whose
// values are all of one length, and records with one long value, of
// lengths from none to beyond any file's (what an operator asks grows with
// its values' lengths, at most as a product of two of them, and a product
// shows on records of values of one length).
void TTableRules::Probe() {
  const size_t n = Stored.size();
  for (int when = Read; when <= Delete; ++when) {
    bool exceeds = false;
    for (double s = 0; !exceeds && s <= 1e13; s = s == 0 ? 1 : s * 8) {
      const TValueBound v = TextBound(s);
      std::vector<TValueBound> all(n, v);
      exceeds = !Judge(TWhen(when), all, all).Within;
      for (size_t i = 0; !exceeds && i < n; ++i) {
        std::vector<TValueBound> one(n, TextBound(0));
        one[i] = v;
        exceeds = !Judge(TWhen(when), one, one).Within;
      }
    }
    FMayExceed[when] = exceeds;
  }
}

TValueBound BoundOfColumn(sqlite3_stmt* st, int col, bool utf16) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return {24, std::fabs(sqlite3_column_double(st, col)), false};
    case SQLITE_TEXT: return TextBound(double(utf16 ? sqlite3_column_bytes16(st, col) : sqlite3_column_bytes(st, col)));
    case SQLITE_BLOB: return {double(sqlite3_column_bytes(st, col)), HUGE_VAL, true};
    default: return {};
  }
}

TTableRules::TVerdict TTableRules::TScan::Judge(const std::vector<TValueBound>& record) {
  // The record with each length and number rounded up to a power of two:
  // what it asks is at most what that one asks, so that one within the
  // record's own allowance is enough; otherwise the record is costed as
  // it is.
  std::vector<double> key;
  std::vector<TValueBound> rounded(record);
  double bytes = 0;
  for (TValueBound& b : rounded) {
    bytes += b.Bytes;
    b.Bytes = b.Bytes <= 0 ? 0 : std::exp2(std::ceil(std::log2(b.Bytes)));
    b.Magnitude = b.Magnitude <= 0 ? 0 : std::isinf(b.Magnitude) ? b.Magnitude : std::exp2(std::ceil(std::log2(b.Magnitude)));
    key.push_back(b.Bytes);
    key.push_back(b.Magnitude);
    key.push_back(b.Text);
  }
  const TVerdict* known = nullptr;
  for (const auto& k : FKnown)
    if (k.first == key) known = &k.second;
  if (!known) {
    if (FKnown.size() > 4096) FKnown.clear();
    FKnown.emplace_back(key, FRules.Judge(FWhen, rounded, rounded));
    known = &FKnown.back().second;
  }
  const double allowed = Floor + PerByte * bytes;
  if (known->Work <= allowed && known->Peak <= MemoryFloor + MemoryPerByte * bytes) {
    TVerdict v = *known;
    v.Within = true;
    v.Why = TBoundStop::None;
    v.Allowed = allowed;
    return v;
  }
  return FRules.Judge(FWhen, record, record);
}

// ---- The program's connection ----

struct TRecordGuard::TTable {
  std::shared_ptr<const TTableRules> Rules;
  bool Scanned = false;
  // The records a read cannot compute within their allowance, named by
  // their key, with what they ask.
  std::vector<std::pair<String, TTableRules::TVerdict>> Costly;
};

TRecordGuard::TRecordGuard(sqlite3* db) : FDb(db) {}
TRecordGuard::~TRecordGuard() = default;

std::unique_ptr<TRecordGuard> TRecordGuard::Of(sqlite3* db) {
  std::unique_ptr<TRecordGuard> g(new TRecordGuard(db));
  g->Refresh();
  if (g->FTables.empty()) return nullptr;
  return g;
}

void TRecordGuard::Load() {
  FTables.clear();
  FAnyMayExceed = false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(FDb, "PRAGMA encoding", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* e = sqlite3_column_text(st, 0);
    FUtf16 = e && sqlite3_strnicmp(reinterpret_cast<const char*>(e), "UTF-16", 6) == 0;
  }
  sqlite3_finalize(st);
  std::vector<String> names;
  if (sqlite3_prepare_v2(FDb,
                         "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                         "AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY rowid",
                         -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      if (const unsigned char* n = sqlite3_column_text(st, 0)) names.push_back(reinterpret_cast<const char*>(n));
  sqlite3_finalize(st);
  const double longest = sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, -1);
  for (const String& name : names)
    if (auto rules = TTableRules::Of(FDb, name, longest)) {
      auto t = std::make_unique<TTable>();
      t->Rules = rules;
      for (int w = TTableRules::Read; w <= TTableRules::Delete; ++w)
        FAnyMayExceed = FAnyMayExceed || rules->MayExceed(TTableRules::TWhen(w));
      FTables.push_back(std::move(t));
    }
}

// The file changed (a write of this connection's or of another's): its
// records are costed again when next read; its rules are read again when
// its schema changed.
void TRecordGuard::Refresh() {
  unsigned version = 0;
  sqlite3_file_control(FDb, "main", SQLITE_FCNTL_DATA_VERSION, &version);
  if (version == FDataVersion && FSchemaVersion >= 0) return;
  FDataVersion = version;
  for (auto& t : FTables) t->Scanned = false;
  sqlite3_stmt* st = nullptr;
  int schema = -1;
  if (sqlite3_prepare_v2(FDb, "PRAGMA schema_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    schema = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  if (schema != FSchemaVersion) {
    FSchemaVersion = schema;
    Load();
  }
}

namespace {

String Quoted(const String& name) {
  String q = "\"";
  for (char c : name) q += c == '"' ? String("\"\"") : String(1, c);
  return q + "\"";
}

String Seconds(double nanoseconds) {
  char buf[32];
  if (nanoseconds < 1e9) std::snprintf(buf, sizeof buf, "%.0f 毫秒", nanoseconds / 1e6);
  else std::snprintf(buf, sizeof buf, "%.1f 秒", nanoseconds / 1e9);
  return buf;
}

// Why a record is refused, in the user's words.
String Asks(const TTableRules::TVerdict& v) {
  return "文件中由数据库工具另加的" + v.What + " 对这条记录的计算" +
         (v.Why == TBoundStop::Memory ? String("所需的内存太多")
                                      : "所需的时间太长（超过这条记录可用的 " + Seconds(v.Allowed) + "）");
}

// The columns of a record as a statement's columns [first, first + n).
std::vector<TValueBound> RecordAt(sqlite3_stmt* st, int first, size_t n, bool utf16) {
  std::vector<TValueBound> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = BoundOfColumn(st, first + int(i), utf16);
  return out;
}

}  // namespace

void TRecordGuard::Scan(TTable& t) {
  t.Costly.clear();
  t.Scanned = true;
  const TTableRules& r = *t.Rules;
  String columns;
  for (const String& c : r.Stored) columns += (columns.empty() ? "" : ", ") + Quoted(c);
  int key = -1;
  for (size_t i = 0; i < r.Stored.size(); ++i)
    if (sqlite3_stricmp(r.Stored[i].c_str(), r.Key.c_str()) == 0) key = int(i);
  sqlite3_stmt* st = nullptr;
  const String sql = "SELECT " + columns + ", rowid FROM " + Quoted(r.Table);
  const bool rowid = sqlite3_prepare_v2(FDb, sql.c_str(), -1, &st, nullptr) == SQLITE_OK;
  if (!rowid && sqlite3_prepare_v2(FDb, ("SELECT " + columns + " FROM " + Quoted(r.Table)).c_str(), -1, &st,
                                   nullptr) != SQLITE_OK)
    return;
  TTableRules::TScan scan(r, TTableRules::Read);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const std::vector<TValueBound> record = RecordAt(st, 0, r.Stored.size(), FUtf16);
    const TTableRules::TVerdict v = scan.Judge(record);
    if (v.Within) continue;
    const int at = key >= 0 ? key : rowid ? int(r.Stored.size()) : -1;
    const unsigned char* k = at >= 0 ? sqlite3_column_text(st, at) : nullptr;
    t.Costly.push_back({k ? String(reinterpret_cast<const char*>(k)) : String("?"), v});
  }
  sqlite3_finalize(st);
}

String TRecordGuard::CheckReads(const String& sql) {
  std::vector<TToken> tokens;
  bool tokenized = false;
  for (auto& tp : FTables) {
    TTable& t = *tp;
    const TTableRules& r = *t.Rules;
    if (!r.HasComputedRead() || !r.MayExceed(TTableRules::Read)) continue;
    if (!tokenized) tokens = Tokenize(sql), tokenized = true;
    bool named = false, star = false, computed = false;
    const std::vector<String> columns = r.ComputedColumns();
    for (const TToken& k : tokens) {
      if (k.K == TToken::Op && k.V == "*") star = true;
      if (k.K != TToken::Word && k.K != TToken::Name) continue;
      named = named || sqlite3_stricmp(k.V.c_str(), r.Table.c_str()) == 0;
      for (const String& c : columns) computed = computed || sqlite3_stricmp(k.V.c_str(), c.c_str()) == 0;
    }
    if (!named || !(star || computed)) continue;
    if (!t.Scanned) Scan(t);
    if (t.Costly.empty()) continue;
    String keys;
    for (size_t i = 0; i < t.Costly.size() && i < 5; ++i) keys += (i ? "、" : "") + t.Costly[i].first;
    if (t.Costly.size() > 5) keys += " 等";
    return "无法读取：数据表 " + r.Table + " 中 " + r.Key + " 为 " + keys + " 的记录：" + Asks(t.Costly[0].second) +
           "。请用数据库工具缩短这些记录中的长文本，或者删除" + t.Costly[0].second.What + "。";
  }
  return String();
}

String TRecordGuard::Check(sqlite3_stmt* st) {
  Refresh();
  if (!FAnyMayExceed) return String();
  const char* sql = sqlite3_sql(st);
  if (!sql) return String();
  if (sqlite3_stmt_readonly(st)) return CheckReads(sql);
  return CheckWrite(st);
}

String TRecordGuard::CheckWrite(sqlite3_stmt* st) {
  const String sql = sqlite3_sql(st);
  const std::vector<TToken> t = Tokenize(sql);
  auto word = [&](size_t i, const char* w) { return i < t.size() && t[i].K == TToken::Word && Same(t[i].V, w); };
  auto op = [&](size_t i, const char* o) { return i < t.size() && t[i].K == TToken::Op && t[i].V == o; };
  auto nameAt = [&](size_t i) { return i < t.size() && (t[i].K == TToken::Word || t[i].K == TToken::Name); };
  auto text = [&](size_t from, size_t to) {   // the statement's text of tokens [from, to)
    return from >= to ? String() : sql.substr(t[from].Begin, t[to - 1].End_ - t[from].Begin);
  };
  size_t i = 0;
  TTableRules::TWhen when;
  if (word(0, "INSERT") || word(0, "REPLACE")) {
    when = TTableRules::Insert;
    while (i < t.size() && !word(i, "INTO")) ++i;
    ++i;
  } else if (word(0, "UPDATE")) {
    when = TTableRules::Update;
    i = 1;
    if (word(i, "OR")) i += 2;
  } else if (word(0, "DELETE") && word(1, "FROM")) {
    when = TTableRules::Delete;
    i = 2;
  } else {
    // (Another kind of statement, or one that begins with WITH: the
    // records it writes cannot be read first.)
    if (word(0, "WITH")) {
      for (auto& tp : FTables)
        for (const TToken& k : t)
          if (nameAt(0) && (k.K == TToken::Word || k.K == TToken::Name) &&
              sqlite3_stricmp(k.V.c_str(), tp->Rules->Table.c_str()) == 0)
            return "无法执行：这条语句写入的数据表 " + tp->Rules->Table +
                   " 带有数据库工具另加的约束、公式字段或索引，本程序无法预先估计它对所写记录的计算。";
    }
    return CheckReads(sql);
  }
  if (!nameAt(i)) return String();
  size_t nameAt_ = i;
  if (op(i + 1, ".") && nameAt(i + 2)) nameAt_ = i + 2;
  const String table = t[nameAt_].V;
  TTable* target = nullptr;
  for (auto& tp : FTables)
    if (sqlite3_stricmp(tp->Rules->Table.c_str(), table.c_str()) == 0) target = tp.get();
  if (!target || !target->Rules->MayExceed(when)) return CheckReads(sql);
  const TTableRules& r = *target->Rules;
  const size_t afterName = nameAt_ + 1;
  const String cannot = "无法执行：这条语句写入的数据表 " + r.Table +
                        " 带有数据库工具另加的约束、公式字段或索引，本程序无法预先估计它对所写记录的计算。";
  // The statement read as a query of the records it writes: their stored
  // values, the values it gives them, and their key.
  auto depth0 = [&](size_t from, auto&& stop) {
    int depth = 0;
    for (size_t k = from; k < t.size(); ++k) {
      if (depth == 0 && stop(k)) return k;
      if (op(k, "(")) ++depth;
      else if (op(k, ")")) --depth;
    }
    return t.size() - 1;
  };
  auto returning = [&](size_t from) { return depth0(from, [&](size_t k) { return word(k, "RETURNING"); }) < t.size() - 1; };
  String stored;
  for (const String& c : r.Stored) stored += (stored.empty() ? "" : ", ") + Quoted(c);
  String query;
  std::vector<int> given;   // the stored column each given value goes to
  bool defaults = false;    // an insert of DEFAULT VALUES: no query
  if (when == TTableRules::Delete) {
    if (returning(afterName)) return cannot;
    query = "SELECT " + stored + ", rowid FROM " + Quoted(r.Table) + " " + text(afterName, t.size() - 1);
  } else if (when == TTableRules::Update) {
    size_t k = afterName;
    if (word(k, "INDEXED") || word(k, "NOT")) return cannot;
    if (!word(k, "SET")) return cannot;
    ++k;
    const size_t end = depth0(k, [&](size_t m) {
      return word(m, "WHERE") || word(m, "FROM") || word(m, "RETURNING") || word(m, "ORDER") || word(m, "LIMIT");
    });
    if (word(end, "FROM") || returning(end)) return cannot;
    String values;
    while (k < end) {
      if (!nameAt(k) || !op(k + 1, "=")) return cannot;
      int column = -1;
      for (size_t c = 0; c < r.Stored.size(); ++c)
        if (sqlite3_stricmp(r.Stored[c].c_str(), t[k].V.c_str()) == 0) column = int(c);
      const size_t e = depth0(k + 2, [&](size_t m) { return m >= end || op(m, ","); });
      const size_t stop = std::min(e, end);
      values += "(" + text(k + 2, stop) + "), ";
      given.push_back(column);
      k = stop < end ? stop + 1 : end;
    }
    query = "SELECT " + values + stored + ", rowid FROM " + Quoted(r.Table) + " " + text(end, t.size() - 1);
  } else {
    size_t k = afterName;
    if (word(k, "AS")) k += 2;
    std::vector<String> named;
    if (op(k, "(")) {
      const size_t close = depth0(k + 1, [&](size_t m) { return op(m, ")"); });
      for (size_t m = k + 1; m < close; ++m)
        if (nameAt(m)) named.push_back(t[m].V);
      k = close + 1;
    } else {
      // Without names: every column but the generated ones, in order.
      for (const String& c : r.Stored) named.push_back(c);
    }
    for (const String& n : named) {
      int column = -1;
      for (size_t c = 0; c < r.Stored.size(); ++c)
        if (sqlite3_stricmp(r.Stored[c].c_str(), n.c_str()) == 0) column = int(c);
      given.push_back(column);
    }
    const size_t end = depth0(k, [&](size_t m) { return (word(m, "ON") && word(m + 1, "CONFLICT")) || word(m, "RETURNING"); });
    if (end < t.size() - 1) return cannot;
    if (word(k, "DEFAULT") && word(k + 1, "VALUES")) {
      defaults = true;
      given.clear();
    } else if (word(k, "VALUES") || word(k, "SELECT") || word(k, "WITH")) {
      query = "SELECT * FROM (" + text(k, end) + ")";
    } else {
      return cannot;
    }
  }
  if (!defaults) {
    if (String refused = CheckReads(query); !refused.empty()) return refused;
  }
  // The records, with the values bound to the statement.
  auto judge = [&](const std::vector<TValueBound>& old, const std::vector<TValueBound>& now, const String& key) {
    const TTableRules::TVerdict v = r.Judge(when, old, now);
    if (v.Within) return String();
    return String(when == TTableRules::Delete ? "没有删除：" : "没有保存：") + "数据表 " + r.Table +
           (key.empty() ? String(" 的新记录：") : " 中 " + r.Key + " 为 " + key + " 的记录：") + Asks(v) +
           "。请缩短这条记录中的长文本，或者用数据库工具删除" + v.What + "。";
  };
  auto fresh = [&] {
    std::vector<TValueBound> now(r.Stored.size());
    for (size_t c = 0; c < r.Stored.size(); ++c)
      now[c] = sqlite3_stricmp(r.Stored[c].c_str(), r.Key.c_str()) == 0 ? TValueBound{24, 9.3e18, false}
                                                                         : TextBound(r.DefaultBytes[c]);
    return now;
  };
  if (defaults) return judge({}, fresh(), String());
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(FDb, query.c_str(), -1, &q, nullptr) != SQLITE_OK) return cannot;
  const int parameters = sqlite3_bind_parameter_count(st);
  bool same = sqlite3_bind_parameter_count(q) == parameters;
  for (int p = 1; same && p <= parameters; ++p) {
    const char* a = sqlite3_bind_parameter_name(st, p);
    const char* b = sqlite3_bind_parameter_name(q, p);
    same = (!a && !b) || (a && b && std::strcmp(a, b) == 0);
  }
  if (!same || (parameters > 0 && sqlite3_transfer_bindings(st, q) != SQLITE_OK)) {
    sqlite3_finalize(q);
    return cannot;
  }
  String refused;
  const size_t n = r.Stored.size();
  int rc;
  while (refused.empty() && (rc = sqlite3_step(q)) == SQLITE_ROW) {
    if (when == TTableRules::Insert) {
      std::vector<TValueBound> now = fresh();
      for (size_t c = 0; c < given.size() && int(c) < sqlite3_column_count(q); ++c)
        if (given[c] >= 0) {
          TValueBound v = BoundOfColumn(q, int(c), FUtf16);
          if (v.Bytes == 0 && v.Magnitude == 0 && sqlite3_stricmp(r.Stored[size_t(given[c])].c_str(), r.Key.c_str()) == 0)
            v = {24, 9.3e18, false};
          now[size_t(given[c])] = v;
        }
      refused = judge({}, now, String());
    } else {
      const int first = int(given.size());
      const std::vector<TValueBound> old = RecordAt(q, first, n, FUtf16);
      std::vector<TValueBound> now = old;
      for (size_t c = 0; c < given.size(); ++c)
        if (given[c] >= 0) now[size_t(given[c])] = BoundOfColumn(q, int(c), FUtf16);
      int key = first + int(n);
      for (size_t c = 0; c < n; ++c)
        if (sqlite3_stricmp(r.Stored[c].c_str(), r.Key.c_str()) == 0) key = first + int(c);
      const unsigned char* k = sqlite3_column_text(q, key);
      refused = judge(old, now, k ? String(reinterpret_cast<const char*>(k)) : String("?"));
    }
  }
  if (parameters > 0) sqlite3_transfer_bindings(q, st);
  sqlite3_finalize(q);
  return refused;
}
