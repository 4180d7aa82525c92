// What the cost of a record's rules is judged at before the program's
// connection lets SQLite compute them (the estimate, and where it refuses,
// SQLite's own work measured where it can be stopped), beside the processor
// time SQLite takes to compute them, over ten thousand generated rules and
// records (RuleGenerator.h): a record refused must take SQLite at least a
// tenth of its allowance, and a record let through at most ten times its
// allowance.
//
// A record's work is measured on the thread's processor clock, the least
// of a few runs where it decides the outcome, less the same statement on a
// table without the rule. A record whose work could take long is not run
// whole: it is first computed shrunk (every length and n's magnitude times
// a scale s, RuleGenerator.h), where its work W(s) bounds the whole
// record's W(1) from both sides, W(s) <= W(1) <= W(s) / s^2 (and, W being
// convex, W(1) lies above the line through two scales' work); the scale
// grows as far as a run's processor time stays bounded, until the bounds
// decide the outcome. Costly records are so judged without computing them
// whole, and no run takes much more than a second however wrong the
// estimate is.
//
// BOUND_ESTIMATE_SEEDS=3,17 runs the rules of those seeds only and prints
// each one's figures.
#include <malloc.h>
#include <sqlite3.h>
#include <time.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "RuleGenerator.h"
#include "SqliteBound.h"
#include "gtest.h"

namespace {

using rulegen::TPlace;
using rulegen::TRule;

constexpr uint32_t RuleCount = 10000;
// The longest value the connection computes: what SQLite stops a value
// growing at (and the estimate is told).
constexpr int Longest = 16 << 20;
// A run's processor time, at most, as its bound foresees it; and where the
// progress handler stops a statement whose work ran past its bound anyway
// (it is looked at only between SQLite's steps).
constexpr double RunCap = 1e9;
constexpr double RunStop = 3e9;

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

const char* ContentName(rulegen::TContent c) {
  static const char* const names[] = {"a…", "a…b", "abab", "digits", "产品", "%a%a", "%a…b", "json", "mixed"};
  return names[int(c)];
}

std::string Describe(const rulegen::TTextSpec& t) {
  if (t.Null) return "NULL";
  return std::to_string(int64_t(t.Length)) + " " + ContentName(t.Content);
}

// A rule's table in a database in memory, with a twin table without the
// rule, and what writing (or, for a column computed when read, reading)
// a record costs beyond what it costs without the rule.
class TTrial {
 public:
  explicit TTrial(const TRule& rule) : FRule(rule) {
    sqlite3_open(":memory:", &FDb);
    sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, Longest);
    std::vector<std::string> schema = rule.Schema;
    schema.push_back("CREATE TABLE P (id INTEGER PRIMARY KEY, a TEXT, b TEXT, n INTEGER, r REAL)");
    for (const std::string& sql : schema)
      if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        Error = sqlite3_errmsg(FDb);
        return;
      }
    FWrite = Prepare("INSERT INTO T (id, a, b, n, r) VALUES (?1, ?2, ?3, ?4, ?5)");
    FPlainWrite = Prepare("INSERT INTO P (id, a, b, n, r) VALUES (?1, ?2, ?3, ?4, ?5)");
    if (rule.Place == TPlace::Virtual) {
      FRead = Prepare("SELECT k FROM T WHERE id = 1");
      FPlainRead = Prepare("SELECT id FROM T WHERE id = 1");
    }
    sqlite3_progress_handler(FDb, 1000, &TTrial::Progress, this);
  }
  ~TTrial() {
    for (sqlite3_stmt* st : {FWrite, FPlainWrite, FRead, FPlainRead}) sqlite3_finalize(st);
    sqlite3_close(FDb);
  }
  TTrial(const TTrial&) = delete;
  TTrial& operator=(const TTrial&) = delete;

  sqlite3* Db() const { return FDb; }
  std::string Error;    // why SQLite would not make the table
  bool Stopped = false; // the last measurement ran past RunStop and was stopped
  double Whole = 0;     // the last measurement's time of the statement with the rule
  std::string Failed;   // what SQLite answered the statement, when not a success

  // The bounds of each stored column of the whole record, as the program
  // forms them from the values it writes.
  std::vector<TValueBound> RecordBound(const std::vector<String>& stored) {
    sqlite3_stmt* st = Prepare("SELECT ?1, ?2, ?3, ?4, ?5");
    const std::string a = rulegen::TextAt(FRule.Record.A, 1), b = rulegen::TextAt(FRule.Record.B, 1);
    Bind(st, 1.0, a, b);
    sqlite3_step(st);
    static const char* const names[] = {"id", "a", "b", "n", "r"};
    std::vector<TValueBound> record;
    for (const String& column : stored) {
      TValueBound v{0, 1, true};   // a stored generated column: not yet computed
      for (int c = 0; c < 5; ++c)
        if (sqlite3_stricmp(column.c_str(), names[c]) == 0) v = BoundOfColumn(st, c, false);
      record.push_back(v);
    }
    sqlite3_finalize(st);
    return record;
  }

  // The whole record's values, as the program binds them.
  TStoredValues RecordValues() {
    sqlite3_stmt* st = Prepare("SELECT ?1, ?2, ?3, ?4, ?5");
    const std::string a = rulegen::TextAt(FRule.Record.A, 1), b = rulegen::TextAt(FRule.Record.B, 1);
    Bind(st, 1.0, a, b);
    sqlite3_step(st);
    TStoredValues values = TStoredValues::Of(st, 0, {"id", "a", "b", "n", "r"});
    sqlite3_finalize(st);
    return values;
  }

  // The processor time, in nanoseconds, that the rule takes for the record
  // at `scale`: the least of `runs` runs.
  double Measure(double scale, int runs) {
    const std::string a = rulegen::TextAt(FRule.Record.A, scale), b = rulegen::TextAt(FRule.Record.B, scale);
    Bind(FWrite, scale, a, b);
    Bind(FPlainWrite, scale, a, b);
    double with = HUGE_VAL, without = HUGE_VAL;
    Stopped = false;
    for (int i = 0; i < runs; ++i) {
      sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
      if (FRead) {
        Step(FWrite);
        with = std::min(with, Step(FRead));
        without = std::min(without, Step(FPlainRead));
      } else {
        with = std::min(with, Step(FWrite));
        without = std::min(without, Step(FPlainWrite));
      }
      sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Whole = with;
    return std::max(0.0, with - without);
  }

 private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(FDb, sql, -1, &st, nullptr) != SQLITE_OK) Error = sqlite3_errmsg(FDb);
    return st;
  }
  // Binds the record at `scale`, whose texts `a` and `b` outlive the
  // statement's use of them.
  void Bind(sqlite3_stmt* st, double scale, const std::string& a, const std::string& b) {
    const rulegen::TRecordSpec& r = FRule.Record;
    sqlite3_bind_int(st, 1, 1);
    const rulegen::TTextSpec* texts[] = {&r.A, &r.B};
    const std::string* values[] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
      if (texts[i]->Null) sqlite3_bind_null(st, 2 + i);
      else sqlite3_bind_text(st, 2 + i, values[i]->data(), int(values[i]->size()), SQLITE_STATIC);
    }
    if (r.NNull) sqlite3_bind_null(st, 4);
    else sqlite3_bind_int64(st, 4, r.NAt(scale));
    sqlite3_bind_double(st, 5, r.R);
  }
  double Step(sqlite3_stmt* st) {
    FDeadline = CpuNow() + RunStop;
    const double start = CpuNow();
    const int rc = sqlite3_step(st);
    const double spent = CpuNow() - start;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && st != FPlainWrite) Failed = sqlite3_errmsg(FDb);
    sqlite3_reset(st);
    return spent;
  }
  static int Progress(void* self) {
    auto* t = static_cast<TTrial*>(self);
    if (CpuNow() < t->FDeadline) return 0;
    t->Stopped = true;
    return 1;
  }

  const TRule& FRule;
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FWrite = nullptr;
  sqlite3_stmt* FPlainWrite = nullptr;
  sqlite3_stmt* FRead = nullptr;
  sqlite3_stmt* FPlainRead = nullptr;
  double FDeadline = 0;
};

enum class TOutcome { Held, RefusedCheap, AcceptedCostly, Open };

struct TCase {
  TRule Rule;
  TTableRules::TVerdict Verdict;
  double Estimated = -1;             // the estimate's work where SQLite's was measured
  double Low = 0, High = HUGE_VAL;   // the whole record's measured work lies between
  double Scale = 0;                  // the largest scale computed
  int Runs = 0;
  TOutcome Outcome = TOutcome::Open;
  std::string Failed;
};

// The outcome the bounds decide, Open while they do not.
TOutcome Decide(const TCase& c) {
  const double allowed = c.Verdict.Allowed;
  if (!c.Verdict.Within) {
    if (c.Low >= allowed / 10) return TOutcome::Held;
    if (c.High < allowed / 10) return TOutcome::RefusedCheap;
  } else {
    if (c.High <= allowed * 10) return TOutcome::Held;
    if (c.Low > allowed * 10) return TOutcome::AcceptedCostly;
  }
  return TOutcome::Open;
}

// Measures the record of `c` on `trial` until its outcome is decided: from
// a scale where every value is short, up as far as each run's bound allows.
void Judge(TTrial& trial, TCase& c) {
  const double allowed = c.Verdict.Allowed;
  const double largest = c.Rule.Record.Largest();
  double scale = largest <= 64 ? 1.0 : 64 / largest;
  double before = 0, workBefore = 0;   // the scale measured before, and its work
  for (;;) {
    double work = trial.Measure(scale, 1);
    ++c.Runs;
    c.Scale = scale;
    auto bound = [&] {
      c.Low = work;
      // (The work is convex in the scale: it lies above the line through
      // two scales' work beyond them.)
      if (before > 0 && scale < 1 && !trial.Stopped)
        c.Low = std::max(work, work + (1 - scale) * (work - workBefore) / (scale - before));
      // (Above, the statement's own time with the rule's: a difference of
      // two short times can come out too small.)
      c.High = trial.Stopped ? HUGE_VAL : scale >= 1 ? work : trial.Whole / (scale * scale);
      return Decide(c);
    };
    TOutcome o = bound();
    // (Where the bound says the whole record is cheap, it is measured
    // whole.)
    auto whole = [&] {
      before = scale;
      workBefore = work;
      scale = 1;
    };
    if (o == TOutcome::RefusedCheap && scale < 1) {
      whole();
      continue;
    }
    // (A bound from shrunk records that says a record let through is
    // costly may rest on work the record's lengths do not drive, a rule's
    // own constants, which shrinking leaves as they are: such a record is
    // measured whole, SQLite's progress handler behind it.)
    if (o == TOutcome::AcceptedCostly && scale < 1 && !trial.Stopped) {
      whole();
      continue;
    }
    // A busy machine, or the heap's state, makes a statement's time look
    // larger now and then, the one with the rule's work or the one without
    // it (which the work is less): where the outcome rests on a time that
    // may look too large (a record refused that takes long enough; one let
    // through that takes too long), or one that may look too small, the
    // least of more runs decides, of three near a threshold.
    const bool larger = (!c.Verdict.Within && o == TOutcome::Held) || o == TOutcome::AcceptedCostly;
    const bool narrow = larger && (c.Verdict.Within ? c.Low < 30 * allowed : c.Low < 3 * allowed / 10);
    if ((larger || o == TOutcome::RefusedCheap) && !trial.Stopped) {
      const int more = narrow || o == TOutcome::RefusedCheap ? 2 : 1;
      work = std::min(work, trial.Measure(scale, more));
      c.Runs += more;
      o = bound();
      if (o == TOutcome::RefusedCheap && scale < 1) {
        whole();
        continue;
      }
    }
    c.Failed = trial.Failed;
    if (o != TOutcome::Open || scale >= 1) {
      c.Outcome = o;
      return;
    }
    // The next scale: its run takes at most work * (next / scale)^2, kept
    // within what deciding needs and RunCap. (The statement's own time,
    // with the rule's, is its bound: the work alone is a difference of
    // two times, which a busy machine can make too small.)
    const double want = c.Verdict.Within ? 10 * allowed : 4 * allowed / 10;
    const double budget = std::min(RunCap, std::max(want, 4 * work));
    const double next = std::min(1.0, scale * std::sqrt(budget / std::max(trial.Whole, 2000.0)));
    if (trial.Stopped || next <= scale * 1.05) {
      c.Outcome = TOutcome::Open;
      return;
    }
    before = scale;
    workBefore = work;
    scale = next;
  }
}

// Figures of a group of rules, for the summary.
struct TTally {
  int Rules = 0, Refused = 0, Accepted = 0, RefusedCheap = 0, AcceptedCostly = 0, Open = 0, Errors = 0;
  int Measured = 0;   // refused by the estimate, and so measured
  double Over = 0;    // the largest estimate / measured work (of records measured whole or bounded above)
  double Under = 0;   // the largest measured / estimated work
  uint32_t OverSeed = 0, UnderSeed = 0;
  void Add(const TCase& c) {
    ++Rules;
    ++(c.Verdict.Within ? Accepted : Refused);
    Measured += c.Estimated >= 0;
    RefusedCheap += c.Outcome == TOutcome::RefusedCheap;
    AcceptedCostly += c.Outcome == TOutcome::AcceptedCostly;
    Open += c.Outcome == TOutcome::Open;
    Errors += !c.Failed.empty();
    // (Work below 20 microseconds is mostly the statement's own.)
    const double high = std::max(c.High, 2e4), low = std::max(c.Low, 2e4);
    const double work = std::max(c.Verdict.Work, 2e4);
    if (std::isfinite(c.High) && work / high > Over) Over = work / high, OverSeed = c.Rule.Seed;
    if (low / work > Under) Under = low / work, UnderSeed = c.Rule.Seed;
  }
  std::string Line(const std::string& name) const {
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "%-16s %6d rules %6d refused %6d accepted (%5d measured) | refused cheap %5d, accepted costly %5d, "
                  "open %4d, SQLite errors %5d | estimate/measured up to %.3g (seed %u), measured/estimate up to %.3g "
                  "(seed %u)",
                  name.c_str(), Rules, Refused, Accepted, Measured, RefusedCheap, AcceptedCostly, Open, Errors, Over,
                  OverSeed, Under, UnderSeed);
    return buf;
  }
};

std::string CaseLine(const TCase& c) {
  const rulegen::TRecordSpec& r = c.Rule.Record;
  std::ostringstream out;
  char figures[260];
  char estimated[64] = "";
  if (c.Estimated >= 0) std::snprintf(estimated, sizeof estimated, " (the estimate %.3g ns)", c.Estimated);
  std::snprintf(figures, sizeof figures,
                "judged %.3g ns%s, allowed %.3g ns, measured %.3g..%.3g ns (scale %.3g, %d runs)", c.Verdict.Work,
                estimated, c.Verdict.Allowed, c.Low, c.High, c.Scale, c.Runs);
  static const char* const outcomes[] = {"held", "refused cheap", "accepted costly", "undecided"};
  out << "seed " << c.Rule.Seed << " [" << rulegen::PlaceName(c.Rule.Place) << ", " << c.Rule.Family << "] "
      << (c.Verdict.Within ? "accepted" : "refused") << " (" << outcomes[int(c.Outcome)] << "): " << figures << "; a " << Describe(r.A) << ", b "
      << Describe(r.B) << ", n " << (r.NNull ? std::string("NULL") : std::to_string(r.NAt(1))) << ", r " << r.R;
  if (!c.Failed.empty()) out << "; SQLite: " << c.Failed;
  std::string sql = c.Rule.Expression;
  if (sql.size() > 300) sql = sql.substr(0, 140) + " … " + sql.substr(sql.size() - 140);
  out << "\n    " << sql;
  return out.str();
}

std::vector<uint32_t> Seeds() {
  std::vector<uint32_t> seeds;
  if (const char* chosen = std::getenv("BOUND_ESTIMATE_SEEDS"); chosen && *chosen) {
    std::istringstream in(chosen);
    std::string s;
    while (std::getline(in, s, ','))
      if (!s.empty()) seeds.push_back(uint32_t(std::strtoul(s.c_str(), nullptr, 10)));
    return seeds;
  }
  for (uint32_t s = 1; s <= RuleCount; ++s) seeds.push_back(s);
  return seeds;
}

}  // namespace

// Over ten thousand rules of a tool's user, sound and costly, each with a
// record for it: no record that SQLite computes within a tenth of its
// allowance is refused, and none that takes SQLite more than ten times its
// allowance is let through. The figures of each place a rule stands in and
// of each kind of work are printed.
TEST(BoundEstimate, RefusesWhatIsCostlyAndOnlyThat) {
  // (Large values are taken from the heap and memory freed is kept, as in
  // the copy that measures a record: what is measured is SQLite's work on
  // a heap in use, not the system's handing over of fresh pages, which on
  // a busy machine costs many times more.)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  const std::vector<uint32_t> seeds = Seeds();
  const bool chosen = seeds.size() < RuleCount;
  const auto started = std::chrono::steady_clock::now();
  const double cpuStarted = CpuNow();
  std::vector<TCase> cases;
  cases.reserve(seeds.size());
  int unmade = 0;
  for (uint32_t seed : seeds) {
    TCase c;
    c.Rule = rulegen::Generate(seed);
    TTrial trial(c.Rule);
    if (!trial.Error.empty()) {
      if (++unmade <= 10) ADD_FAILURE() << "SQLite refuses the rule of seed " << seed << ": " << trial.Error << "\n"
                                        << c.Rule.Schema.back();
      continue;
    }
    const std::shared_ptr<const TTableRules> rules = TTableRules::Of(trial.Db(), "T", Longest);
    if (rules) {
      const std::vector<TValueBound> record = trial.RecordBound(rules->Stored);
      const TTableRules::TWhen when = c.Rule.Place == TPlace::Virtual ? TTableRules::Read : TTableRules::Insert;
      c.Verdict = when == TTableRules::Read ? rules->Judge(when, record, {}) : rules->Judge(when, {}, record);
      // (A record the estimate refuses is computed by SQLite where it can
      // be stopped, as the program's connection does.)
      if (!c.Verdict.Within) {
        c.Estimated = c.Verdict.Work;
        const TStoredValues values = trial.RecordValues();
        c.Verdict = when == TTableRules::Read ? rules->Measure(trial.Db(), when, values, {}, c.Verdict)
                                              : rules->Measure(trial.Db(), when, {}, values, c.Verdict);
      }
    } else {
      // No rule that computes, as the estimate sees the table: every
      // record is let through.
      double bytes = 0;
      for (const TValueBound& v : trial.RecordBound({"id", "a", "b", "n", "r"})) bytes += v.Bytes;
      c.Verdict.Allowed = TTableRules::Floor + TTableRules::PerByte * bytes;
    }
    Judge(trial, c);
    if (chosen) std::printf("%s\n", CaseLine(c).c_str());
    c.Rule.Schema.clear();
    cases.push_back(std::move(c));
  }
  EXPECT_EQ(unmade, 0) << "rules SQLite refuses to make";

  // The summary: by the place of the rule, and by the costliest work it does.
  TTally all;
  std::map<std::string, TTally> byPlace, byFamily;
  for (const TCase& c : cases) {
    all.Add(c);
    byPlace[rulegen::PlaceName(c.Rule.Place)].Add(c);
    byFamily[c.Rule.Family].Add(c);
  }
  std::string summary;
  auto line = [&](const std::string& text) { summary += text + "\n"; };
  char head[160];
  std::snprintf(head, sizeof head, "Estimate of a record's rules beside SQLite's processor time (%.0f s, %.0f s of processor time):",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                (CpuNow() - cpuStarted) / 1e9);
  line(head);
  line(all.Line("all"));
  for (const auto& [name, t] : byPlace) line(t.Line(name));
  for (const auto& [name, t] : byFamily) line(t.Line(name));
  std::string seedsOf[4], failed;
  for (const TCase& c : cases) {
    seedsOf[int(c.Outcome)] += " " + std::to_string(c.Rule.Seed);
    if (!c.Failed.empty()) failed += " " + std::to_string(c.Rule.Seed);
  }
  const std::string& open = seedsOf[int(TOutcome::Open)];
  if (!open.empty()) line("Undecided within a run's processor time (seeds):" + open);
  if (!failed.empty()) line("SQLite answered an error (seeds):" + failed);
  std::printf("%s", summary.c_str());
#ifdef TOVANI_TEST_BINARY_DIR
  // (Kept beside the test, with the seeds of the records on the wrong
  // side, for whoever compares two estimates.)
  if (!chosen)
    if (FILE* f = std::fopen((std::string(TOVANI_TEST_BINARY_DIR) + "/BoundEstimate.txt").c_str(), "w")) {
      std::fprintf(f, "%sRefused cheap (seeds):%s\nAccepted costly (seeds):%s\n", summary.c_str(),
                   seedsOf[int(TOutcome::RefusedCheap)].c_str(), seedsOf[int(TOutcome::AcceptedCostly)].c_str());
      std::fclose(f);
    }
#endif

  // The records on the wrong side, a few of each kind of work in full.
  for (TOutcome wrong : {TOutcome::RefusedCheap, TOutcome::AcceptedCostly}) {
    std::map<std::string, int> shown;
    int count = 0;
    std::string details;
    for (const TCase& c : cases) {
      if (c.Outcome != wrong) continue;
      ++count;
      if (++shown[c.Rule.Family] <= 3) details += CaseLine(c) + "\n";
    }
    const char* what = wrong == TOutcome::RefusedCheap ? "refused though SQLite computes them within a tenth of the allowance"
                                                         : "let through though SQLite takes more than ten times the allowance";
    // No record costlier than ten times its allowance is let through, and
    // none that SQLite computes within a tenth of it is refused (the
    // estimate takes, for a search or a pattern, the costliest content the
    // record's lengths could hold; what it refuses SQLite computes where it
    // can be stopped).
    EXPECT_EQ(count, 0) << count << " records " << what << "; seeds:" << seedsOf[int(wrong)] << "\n" << details;
  }
}
