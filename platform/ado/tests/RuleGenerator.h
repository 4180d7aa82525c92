// Rules a database tool's user may add to a table, made from a seed: an
// expression of SQLite's built-in functions and operators over the table
// T(id INTEGER PRIMARY KEY, a TEXT, b TEXT, n INTEGER, r REAL), placed as a
// CHECK, a generated column (computed whenever read, or stored), an index
// over the expression or the WHERE of a partial index; and a record for the
// table, with texts from empty to a few hundred thousand bytes, often made
// of the very characters the rule looks for.
//
// A record can be shrunk by a scale (0 < scale <= 1): each text's length
// and the magnitude of n are multiplied by it, a text keeping its
// beginning and a value that is there staying there. What a rule computes
// for the record is then a sum of powers of the scale of at most the
// second degree, with no branch that the scale changes:
//  - each function's work and result are bounded by a product of at most
//    two of the record's lengths (the generator keeps track of the degree
//    of every value and of every piece of work, and takes another function
//    where one would make it three);
//  - CASE, iif() and coalesce() choose by what the scale leaves alone (r,
//    whether a value is there, a text's first character, n's sign), and no
//    AND or OR stops early;
//  - a CHECK holds whatever the expression gives, so that a record is never
//    refused halfway;
//  - a text matched as a pattern is kept within SQLite's longest pattern,
//    and no value grows near SQLite's longest value (the generator bounds
//    every value's length for the record, and takes another function where
//    one could pass MaxValue), so that no record fails halfway.
// So a record's work at scale s is at least s^2 times its work at scale 1,
// and at most that work: the record's work can be bounded from below and
// above by computing it shrunk. (Up to steps where a value leaves its
// page for overflow pages or the heap maps fresh memory for it: a
// millisecond or so for values of a few hundred kilobytes, well within
// the tenfold margins the bounds decide by.)
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace rulegen {

enum class TPlace { Check, Stored, Virtual, Index, Partial };

inline const char* PlaceName(TPlace p) {
  switch (p) {
    case TPlace::Check: return "check";
    case TPlace::Stored: return "stored";
    case TPlace::Virtual: return "virtual";
    case TPlace::Index: return "index";
    case TPlace::Partial: return "partial";
  }
  return "?";
}

// What a text of the record is made of, character by character.
enum class TContent { Same, SameThenB, Alternating, Digits, Chinese, Wildcards, RunPattern, Json, Mixed };

struct TTextSpec {
  bool Null = false;
  TContent Content = TContent::Same;
  double Length = 0;   // in bytes, at scale 1
};

inline std::string TextAt(const TTextSpec& s, double scale) {
  if (s.Null || s.Length <= 0) return std::string();
  const size_t n = size_t(std::max(1.0, std::round(s.Length * scale)));
  std::string t;
  t.reserve(n + 3);
  switch (s.Content) {
    case TContent::Same: t.assign(n, 'a'); break;
    case TContent::SameThenB: t.assign(n, 'a'), t.back() = 'b'; break;
    case TContent::Alternating:
      for (size_t i = 0; i < n; ++i) t += i % 2 ? 'b' : 'a';
      break;
    case TContent::Digits:
      for (size_t i = 0; i < n; ++i) t += char('1' + (i * 7) % 9);
      break;
    case TContent::Chinese:
      while (t.size() < n) t += t.size() % 2 ? "品" : "产";
      break;
    case TContent::Wildcards:
      for (size_t i = 0; i < n; ++i) t += i % 2 ? 'a' : '%';
      break;
    case TContent::RunPattern:
      t.assign(n, 'a');
      t.front() = '%';
      if (n > 1) t.back() = 'b';
      break;
    case TContent::Json:
      t = "[";
      while (t.size() + 3 < n) t += "12,";
      t += "1]";
      break;
    case TContent::Mixed: {
      static const char kinds[] = "abcxyzAB %_\\.-";
      uint32_t h = 2166136261u;
      for (size_t i = 0; i < n; ++i) {
        h = (h ^ uint32_t(i)) * 16777619u;
        t += kinds[(h >> 7) % (sizeof kinds - 1)];
      }
      break;
    }
  }
  return t;
}

struct TRecordSpec {
  TTextSpec A, B;
  bool NNull = false;
  double N = 0;   // at scale 1
  double R = 0;   // not scaled
  int64_t NAt(double scale) const {
    if (N == 0) return 0;
    const double m = std::max(1.0, std::round(std::fabs(N) * scale));
    return int64_t(N < 0 ? -m : m);
  }
  double Largest() const {
    return std::max({A.Null ? 0.0 : A.Length, B.Null ? 0.0 : B.Length, NNull ? 0.0 : std::fabs(N)});
  }
};

struct TRule {
  uint32_t Seed = 0;
  TPlace Place = TPlace::Check;
  std::string Expression;
  std::vector<std::string> Schema;   // statements that make the table T and its index
  std::string Family;                // the costliest kind of work the rule does
  TRecordSpec Record;
};

// The longest value a generated rule computes for its record, in bytes.
constexpr double MaxValue = 4 << 20;

// The generator of one rule: every choice comes from the seed.
class TRuleMaker {
 public:
  explicit TRuleMaker(uint32_t seed) : FRandom(seed), FSeed(seed) {}

  TRule Make() {
    TRule rule;
    rule.Seed = FSeed;
    static const TPlace places[] = {TPlace::Check, TPlace::Check, TPlace::Stored, TPlace::Virtual, TPlace::Virtual,
                                    TPlace::Index, TPlace::Partial};
    FPlace = places[Below(std::size(places))];
    rule.Place = FPlace;
    FPatternB = Chance(25);
    FAdversarial = Chance(40);
    FRecord = Record();
    rule.Record = FRecord;
    const int depth = 2 + int(Below(3));
    TExpr e = Chance(55) ? Costly(depth) : (Chance(50) ? Text(depth) : Number(depth));
    if (!FUsesColumn) e = Limit({"(" + e.Sql + ") || a", std::max(e.Deg, 1), e.Max + Length(FRecord.A)}, Column("a"));
    // (A column alone computes nothing.)
    if (e.Sql.find('(') == std::string::npos) e.Sql = "upper(" + e.Sql + ")";
    rule.Expression = e.Sql;
    rule.Family = FFamily.empty() ? "linear" : FFamily;
    const std::string columns = "id INTEGER PRIMARY KEY, a TEXT, b TEXT, n INTEGER, r REAL";
    switch (FPlace) {
      case TPlace::Check:
        rule.Schema = {"CREATE TABLE T (" + columns + ", CHECK (typeof(" + e.Sql + ") <> 'x'))"};
        break;
      case TPlace::Stored: rule.Schema = {"CREATE TABLE T (" + columns + ", k AS (" + e.Sql + ") STORED)"}; break;
      case TPlace::Virtual: rule.Schema = {"CREATE TABLE T (" + columns + ", k AS (" + e.Sql + ") VIRTUAL)"}; break;
      case TPlace::Index:
        rule.Schema = {"CREATE TABLE T (" + columns + ")", "CREATE INDEX T_k ON T ((" + e.Sql + "))"};
        break;
      case TPlace::Partial:
        rule.Schema = {"CREATE TABLE T (" + columns + ")",
                       "CREATE INDEX T_k ON T (id) WHERE typeof(" + e.Sql + ") <> 'x'"};
        break;
    }
    return rule;
  }

 private:
  // An expression: its text; the degree in the scale of its bytes (of a
  // text or blob) or of its magnitude (of a number used as a length); and
  // the most those can be for the record.
  struct TExpr {
    std::string Sql;
    int Deg = 0;
    double Max = 0;
  };

  std::mt19937 FRandom;
  uint32_t FSeed;
  TPlace FPlace = TPlace::Check;
  TRecordSpec FRecord;
  bool FUsesColumn = false;
  bool FPatternB = false;     // b may be matched as a pattern: kept short
  bool FAdversarial = false;  // a is long runs of the letter patterns look for
  std::string FFamily;
  int FFamilyRank = 0;

  uint32_t Below(size_t n) { return uint32_t(FRandom() % uint32_t(n)); }
  bool Chance(int percent) { return Below(100) < uint32_t(percent); }
  // A whole number from `lo` to `hi`, spread evenly over their orders of
  // magnitude.
  double Spread(double lo, double hi) {
    const double u = double(FRandom()) / 4294967296.0;
    return std::floor(std::exp(std::log(lo) + u * (std::log(hi) - std::log(lo))));
  }
  // The length of a literal run of a pattern: short or long, within
  // SQLite's longest pattern.
  double Long() { return Chance(50) ? Spread(8, 1000) : Spread(1000, 45000); }
  void Family(const char* name, int rank) {
    if (rank > FFamilyRank) FFamily = name, FFamilyRank = rank;
  }
  static bool Fits(int degree) { return degree <= 2; }
  static TExpr Limit(TExpr e, TExpr instead) { return e.Max <= MaxValue ? e : instead; }
  // Only a CHECK may call a function whose answer changes from call to call.
  bool MayBeRandom() const { return FPlace == TPlace::Check; }
  static std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
  }
  static std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  static double Length(const TTextSpec& t) { return t.Null ? 0 : t.Length + 3; }
  // What a number's text may take (a REAL of any magnitude written out).
  static constexpr double NumberText = 400;

  // ---- Leaves ----
  TExpr Column(const char* name) {
    FUsesColumn = true;
    return {name, 1, Length(name[0] == 'a' ? FRecord.A : FRecord.B)};
  }
  TExpr TextLeaf() {
    switch (Below(8)) {
      case 0:
      case 1:
      case 2: return Column("a");
      case 3:
      case 4: return Column("b");
      case 5: {
        static const char* const words[] = {"'abc'", "''", "'产品'", "'a'", "'%'", "'Ab_c'", "'12.5'"};
        return {words[Below(std::size(words))], 0, 8};
      }
      case 6: {
        const double k = Spread(8, 3000);
        return {"'" + std::string(size_t(k), 'a') + "'", 0, k};
      }
      default: FUsesColumn = true; return {"CAST(n AS TEXT)", 0, 24};
    }
  }
  // A number that may stand for a length: the degree of its magnitude.
  TExpr SizeLeaf() {
    const double n = FRecord.NNull ? 0 : std::fabs(FRecord.N);
    switch (Below(6)) {
      case 0:
      case 1:
      case 2: FUsesColumn = true; return {"n", 1, n};
      case 3: {
        const double k = Spread(1, 40);
        return {Num(k), 0, k};
      }
      case 4: {
        const double k = Spread(1000, 200000);
        return {Num(k), 0, k};
      }
      default: FUsesColumn = true; return {"abs(n)", 1, n};
    }
  }
  TExpr NumberLeaf() {
    switch (Below(4)) {
      case 0: FUsesColumn = true; return {"r", 0, 0};
      case 1: return {Num(Spread(1, 1000)), 0, 0};
      default: return SizeLeaf();
    }
  }
  // What the scale leaves alone.
  std::string Condition() {
    static const char* const conditions[] = {"r > 0", "r < 250.5", "a IS NULL", "b IS NOT NULL",
                                             "substr(a, 1, 1) = 'a'", "n > 0", "typeof(b) = 'text'", "id = 1",
                                             "unicode(b) = 37"};
    FUsesColumn = true;
    return conditions[Below(std::size(conditions))];
  }

  // ---- Numbers ----
  // A number whose magnitude may serve as a length or a count.
  TExpr Size(int depth) {
    if (depth <= 0 || Chance(40)) return SizeLeaf();
    switch (Below(5)) {
      case 0: {
        TExpr x = Text(depth - 1);
        return {"length(" + x.Sql + ")", x.Deg, x.Max};
      }
      case 1: {
        TExpr x = Text(depth - 1);
        return {"length(CAST(" + x.Sql + " AS BLOB))", x.Deg, x.Max};
      }
      case 2: {
        // (Of magnitudes: a negative n would make the sum shrink as the
        // record grows.)
        TExpr x = Size(depth - 1), y = Size(depth - 1);
        return {"(abs(" + x.Sql + ") + abs(" + y.Sql + "))", std::max(x.Deg, y.Deg), x.Max + y.Max};
      }
      case 3: {
        TExpr x = Size(depth - 1);
        const double k = Spread(10, 100000);
        return {"min(" + x.Sql + ", " + Num(k) + ")", x.Deg, std::min(x.Max, k)};
      }
      default: {
        TExpr x = Text(depth - 1);
        return {"instr(" + x.Sql + ", 'b')", x.Deg, x.Max};
      }
    }
  }

  // A number (its Max is of no length).
  TExpr Number(int depth) {
    if (depth <= 0 || Chance(15)) return NumberLeaf();
    switch (Below(11)) {
      case 0: return Size(depth);
      case 1: return Match(depth);
      case 2: {
        TExpr x = Text(depth - 1);
        return {(Chance(50) ? "json_valid(" : "unicode(") + x.Sql + ")", 0, 0};
      }
      case 3: {
        static const char* const types[] = {"NUMERIC", "INTEGER", "REAL"};
        TExpr x = Text(depth - 1);
        return {"CAST(" + x.Sql + " AS " + types[Below(3)] + ")", 0, 0};
      }
      case 4: {
        TExpr x = Text(depth - 1), y = Text(depth - 1);
        static const char* const ops[] = {" = ", " < ", " <> ", " >= "};
        return {"(" + x.Sql + ops[Below(4)] + y.Sql + ")", 0, 0};
      }
      case 5: {
        TExpr x = Number(depth - 1), y = Number(depth - 1);
        return {(Chance(50) ? "coalesce(" : "max(") + x.Sql + ", " + y.Sql + ")", std::max(x.Deg, y.Deg), 0};
      }
      case 6: {
        TExpr x = Number(depth - 1), y = Number(depth - 1);
        return {"CASE WHEN " + Condition() + " THEN " + x.Sql + " ELSE " + y.Sql + " END", std::max(x.Deg, y.Deg), 0};
      }
      case 7: {
        TExpr x = Text(depth - 1);
        return {"(" + x.Sql + " + 0)", 0, 0};
      }
      case 8: return Instr(depth);
      case 9: {
        TExpr x = Number(depth - 1);
        return {"abs(" + x.Sql + ")", x.Deg, 0};
      }
      default: {
        TExpr x = JsonValue(Text(depth - 1));
        if (2 * x.Max + NumberText > MaxValue) x = Column("a");
        return {"json_extract(json_array(" + x.Sql + ", n), '$[1]')", 1, 0};
      }
    }
  }

  // ---- Matching ----
  // A pattern: the literal or the expression, its degree.
  TExpr Pattern(bool glob) {
    const char any = glob ? '*' : '%', one = glob ? '?' : '_';
    std::string p;
    switch (Below(9)) {
      case 0: {
        static const char* const like[] = {"%abc%", "a%", "%b", "_%", "%产%", "a_c", "%1%"};
        static const char* const globs[] = {"*a*", "[ab]*", "*[0-9]*", "a?c", "*产*", "*b", "[^a]*"};
        p = glob ? globs[Below(7)] : like[Below(7)];
        break;
      }
      case 1:
      case 2:
        // A long run of one letter: each place of the text is tried with
        // the whole run.
        Family(glob ? "glob-run" : "like-run", 5);
        p = std::string(1, any) + std::string(size_t(Long()), 'a') + "b";
        break;
      case 3:
        Family(glob ? "glob-run" : "like-run", 5);
        p = std::string(1, any) + std::string(size_t(Long()), one) + "b";
        break;
      case 4: {
        Family(glob ? "glob-wildcards" : "like-wildcards", 5);
        // (Each wildcard that matches is a level of SQLite's recursion: a
        // few thousand stay well within a thread's stack of a megabyte.)
        for (int k = int(Chance(50) ? Spread(2, 300) : Spread(300, 3000)); k > 0; --k) p += std::string(1, any) + "a";
        p += "b";
        break;
      }
      case 5:
        if (glob) {
          // A class of many letters, looked through at each place.
          Family("glob-class", 5);
          std::string cls;
          for (int k = int(Long()); k > 0; --k) cls += char('c' + Below(20));
          p = "*[" + cls + "]b*";
          break;
        }
        [[fallthrough]];
      default: {
        if (!FPatternB || Chance(30)) {
          static const char* const like[] = {"%x%y%", "%a%", "a%b%c%"};
          static const char* const globs[] = {"*x*y*", "*a*", "a*b*c*"};
          p = glob ? globs[Below(3)] : like[Below(3)];
          break;
        }
        // A text of the record matched as a pattern.
        Family(glob ? "glob-column" : "like-column", 6);
        static const char* const forms[] = {"b", "b || '%'", "'%' || b", "b"};
        return {forms[Below(std::size(forms))], Column("b").Deg, 0};
      }
    }
    return {Quoted(p), 0, 0};
  }

  TExpr Match(int depth) {
    const bool glob = Chance(40);
    // (Half the time the text is a column, which is often what the
    // pattern looks for.)
    TExpr x = Chance(50) ? Column(Chance(75) ? "a" : "b") : Text(depth - 1);
    TExpr p = Pattern(glob);
    if (!Fits(x.Deg + p.Deg)) p = {glob ? "'*a*'" : "'%a%'", 0, 0};
    switch (Below(4)) {
      case 0: return {std::string(glob ? "glob(" : "like(") + p.Sql + ", " + x.Sql + ")", 0, 0};
      case 1: return {"(" + x.Sql + (glob ? " NOT GLOB " : " NOT LIKE ") + p.Sql + ")", 0, 0};
      default: return {"(" + x.Sql + (glob ? " GLOB " : " LIKE ") + p.Sql + ")", 0, 0};
    }
  }

  TExpr Instr(int depth) {
    TExpr x = Text(depth - 1), y = Text(depth - 1);
    if (!Fits(x.Deg + y.Deg)) y = {"'ab'", 0, 2};
    if (x.Deg + y.Deg >= 2) Family("instr", 4);
    return {"instr(" + x.Sql + ", " + y.Sql + ")", x.Deg, x.Max};
  }

  // A value JSON can hold: a blob (which JSON refuses) read as a text.
  static TExpr JsonValue(TExpr x) {
    if (x.Sql.find("blob") != std::string::npos || x.Sql.find("BLOB") != std::string::npos)
      x.Sql = "CAST(" + x.Sql + " AS TEXT)";
    return x;
  }

  // ---- Texts ----
  TExpr Text(int depth) {
    if (depth <= 0 || Chance(15)) return TextLeaf();
    switch (Below(14)) {
      case 0: {
        TExpr x = Text(depth - 1);
        return {(Chance(50) ? "upper(" : "lower(") + x.Sql + ")", x.Deg, x.Max};
      }
      case 1: {
        TExpr x = Text(depth - 1);
        return Limit({(Chance(50) ? "hex(" : "quote(") + x.Sql + ")", x.Deg, 2 * x.Max + 3}, x);
      }
      case 2: {
        TExpr x = Text(depth - 1);
        switch (Below(4)) {
          case 0: return {"trim(" + x.Sql + ")", x.Deg, x.Max};
          case 1: return {"ltrim(" + x.Sql + ", 'a%')", x.Deg, x.Max};
          case 2: return {"rtrim(" + x.Sql + ", 'b产 ')", x.Deg, x.Max};
          default: {
            // (SQLite holds each character of the set apart: a dozen bytes
            // each.)
            TExpr y = Text(depth - 1);
            if (!Fits(x.Deg + y.Deg) || 16 * y.Max > MaxValue) return {"trim(" + x.Sql + ", 'xyz')", x.Deg, x.Max};
            if (x.Deg + y.Deg >= 2) Family("trim-set", 3);
            return {"trim(" + x.Sql + ", " + y.Sql + ")", x.Deg, x.Max};
          }
        }
      }
      case 3: {
        TExpr x = Text(depth - 1);
        switch (Below(4)) {
          case 0: return {"substr(" + x.Sql + ", 2)", x.Deg, x.Max};
          case 1: return {"substr(" + x.Sql + ", -3, 2)", x.Deg, x.Max};
          case 2: return {"substr(" + x.Sql + ", 1, " + Num(Spread(1, 100000)) + ")", x.Deg, x.Max};
          default: {
            TExpr s = Size(depth - 1);
            return {"substr(" + x.Sql + ", " + s.Sql + ")", x.Deg, x.Max};
          }
        }
      }
      case 4: {
        TExpr x = Text(depth - 1), y = Text(depth - 1);
        TExpr all{x.Sql + " || " + y.Sql, std::max(x.Deg, y.Deg), x.Max + y.Max};
        for (int k = int(Below(4)); k > 0; --k) {
          TExpr z = Text(depth - 1);
          if (all.Max + z.Max > MaxValue) break;
          all = {all.Sql + " || " + z.Sql, std::max(all.Deg, z.Deg), all.Max + z.Max};
        }
        all.Sql = "(" + all.Sql + ")";
        return Limit(all, x);
      }
      case 5: return Replace(depth);
      case 6:
      case 7: return Printf(depth);
      case 8: {
        if (Chance(30)) {
          TExpr x = Number(depth - 1);
          return {"CAST(" + x.Sql + (Chance(50) ? " AS TEXT)" : " AS BLOB)"), 0, NumberText};
        }
        TExpr x = Text(depth - 1);
        return {"CAST(" + x.Sql + (Chance(50) ? " AS TEXT)" : " AS BLOB)"), x.Deg, x.Max};
      }
      case 9: {
        TExpr x = JsonValue(Text(depth - 1));
        if (2 * x.Max + 2 * NumberText > MaxValue) return x;
        Family("json", 1);
        switch (Below(4)) {
          case 0: {
            TExpr y = Number(depth - 1);
            return {"json_array(" + x.Sql + ", " + y.Sql + ")", x.Deg, 2 * x.Max + NumberText};
          }
          case 1: return {"json_quote(" + x.Sql + ")", x.Deg, 2 * x.Max + 2};
          case 2: {
            TExpr y = JsonValue(Text(depth - 1));
            if (2 * (x.Max + y.Max) + 8 > MaxValue) return x;
            return {"json_extract(json_array(" + x.Sql + ", " + y.Sql + "), '$[0]')", std::max(x.Deg, y.Deg), x.Max};
          }
          default: return {"json_object('k', " + x.Sql + ")", x.Deg, 2 * x.Max + 8};
        }
      }
      case 10: {
        TExpr x = Text(depth - 1), y = Text(depth - 1);
        return {(Chance(50) ? "coalesce(" : "ifnull(") + x.Sql + ", " + y.Sql + ")", std::max(x.Deg, y.Deg),
                std::max(x.Max, y.Max)};
      }
      case 11: return Case(depth);
      case 12: return Blob(depth);
      default: {
        TExpr x = Text(depth - 1);
        return {"(" + x.Sql + " COLLATE NOCASE)", x.Deg, x.Max};
      }
    }
  }

  // Branches of very different cost, chosen by what the scale leaves alone.
  TExpr Case(int depth) {
    Family("case", 1);
    TExpr x = Chance(50) ? Costly(depth - 1) : Text(depth - 1);
    TExpr y = Text(0);
    if (Chance(50)) std::swap(x, y);
    const int deg = std::max(x.Deg, y.Deg);
    const double most = std::max({x.Max, y.Max, NumberText});
    if (Chance(30)) return {"iif(" + Condition() + ", " + x.Sql + ", " + y.Sql + ")", deg, most};
    if (Chance(50)) {
      TExpr z = Text(depth - 1);
      return {"CASE WHEN " + Condition() + " THEN " + x.Sql + " WHEN " + Condition() + " THEN " + z.Sql + " ELSE " +
                  y.Sql + " END",
              std::max(deg, z.Deg), std::max(most, z.Max)};
    }
    return {"CASE WHEN " + Condition() + " THEN " + x.Sql + " ELSE " + y.Sql + " END", deg, most};
  }

  TExpr Replace(int depth) {
    TExpr x = Text(depth - 1);
    switch (Below(3)) {
      case 0: return Limit({"replace(" + x.Sql + ", 'a', 'xy')", x.Deg, 2 * x.Max}, x);
      case 1: {
        // Each letter of the text replaced by a text: a product.
        TExpr y = Text(depth - 1);
        TExpr grown{"replace(" + x.Sql + ", " + (Chance(50) ? "'a'" : "'b'") + ", " + y.Sql + ")", x.Deg + y.Deg,
                    x.Max * std::max(y.Max, 1.0)};
        if (!Fits(grown.Deg) || grown.Max > MaxValue) return {"replace(" + x.Sql + ", 'b', '')", x.Deg, x.Max};
        if (grown.Deg >= 2) Family("replace-grow", 4);
        return grown;
      }
      default: {
        TExpr y = Text(depth - 1);
        if (!Fits(x.Deg + y.Deg)) return {"replace(" + x.Sql + ", 'ab', 'c')", x.Deg, x.Max};
        if (x.Deg + y.Deg >= 2) Family("replace-search", 3);
        return {"replace(" + x.Sql + ", " + y.Sql + ", 'z')", x.Deg, x.Max};
      }
    }
  }

  TExpr Printf(int depth) {
    const std::string f = Chance(30) ? "format(" : "printf(";
    Family("printf", 1);
    switch (Below(12)) {
      case 0: {
        TExpr x = Text(depth - 1);
        return {f + "'%s', " + x.Sql + ")", x.Deg, x.Max};
      }
      case 1: {
        TExpr x = Text(depth - 1), y = Text(depth - 1);
        return Limit({f + "'%s-%s', " + x.Sql + ", " + y.Sql + ")", std::max(x.Deg, y.Deg), x.Max + y.Max + 1}, x);
      }
      case 2: {
        TExpr x = Number(depth - 1);
        static const char* const forms[] = {"'%d items'", "'%08d'", "'%.2f'", "'%12.3f|'", "'%x'", "'%5d%%'",
                                            "'%!.20g'", "'%e'"};
        return {f + forms[Below(std::size(forms))] + ", " + x.Sql + ")", 0, NumberText};
      }
      case 3: {
        TExpr x = Number(depth - 1), y = Text(depth - 1);
        return {f + "'%-10.3f|%-8s|', " + x.Sql + ", " + y.Sql + ")", y.Deg, y.Max + NumberText};
      }
      case 4: {
        TExpr x = Text(depth - 1);
        return {f + (Chance(50) ? "'%.5s', " : "'%-20s|', ") + x.Sql + ")", x.Deg, x.Max + 21};
      }
      case 5: {
        // A width taken from a value.
        TExpr w = Size(depth - 1);
        Family("printf-width", 2);
        return Limit({f + "'%*d', " + w.Sql + ", 7)", w.Deg, w.Max + 24}, {f + "'%d', 7)", 0, 24});
      }
      case 6: {
        TExpr w = Size(depth - 1);
        Family("printf-width", 2);
        return Limit({f + "'%.*f', " + w.Sql + ", r)", w.Deg, w.Max + NumberText}, {f + "'%f', r)", 0, NumberText});
      }
      case 7: {
        TExpr w = Size(depth - 1), x = Text(depth - 1);
        Family("printf-width", 2);
        return Limit({f + "'%*s', " + w.Sql + ", " + x.Sql + ")", std::max(w.Deg, x.Deg), w.Max + x.Max}, x);
      }
      case 8: {
        // A large width written in the format.
        Family("printf-width", 2);
        TExpr x = Number(depth - 1);
        const double k = Spread(10, 200000);
        return {f + "'%" + Num(k) + "d', " + x.Sql + ")", 0, k + NumberText};
      }
      case 9: {
        TExpr w = Size(depth - 1);
        Family("printf-width", 2);
        return Limit({f + "'%.*c', " + w.Sql + ", 'x')", w.Deg, w.Max}, {f + "'%c', 'x')", 0, 1});
      }
      case 10: {
        TExpr x = Text(depth - 1);
        return Limit({f + (Chance(50) ? "'%q', " : "'%w', ") + x.Sql + ")", x.Deg, 2 * x.Max}, x);
      }
      default: {
        TExpr x = Number(depth - 1), y = Number(depth - 1);
        return {f + "'%d/%.4f', " + x.Sql + ", " + y.Sql + ")", 0, 2 * NumberText};
      }
    }
  }

  TExpr Blob(int depth) {
    TExpr s = Size(depth - 1);
    Family("blob", 2);
    if (2 * s.Max > MaxValue) s = {"n", 1, FRecord.NNull ? 0 : std::fabs(FRecord.N)};
    switch (Below(MayBeRandom() ? 4 : 3)) {
      case 0: return {"zeroblob(" + s.Sql + ")", s.Deg, s.Max};
      case 1: return {"hex(zeroblob(" + s.Sql + "))", s.Deg, 2 * s.Max};
      case 2: {
        const double k = Spread(1000, 400000);
        return {"zeroblob(" + Num(k) + ")", 0, k};
      }
      default: return {"randomblob(" + s.Sql + ")", s.Deg, std::max(s.Max, 1.0)};
    }
  }

  // A piece that may cost much for a long record.
  TExpr Costly(int depth) {
    depth = std::max(depth, 1);
    switch (Below(9)) {
      case 0:
      case 1:
      case 2: return Match(depth);
      case 3: return Instr(depth);
      case 4: return Replace(depth);
      case 5:
      case 6: return Printf(depth);
      case 7: return Blob(depth);
      default: {
        // The same text many times over, passed over by functions.
        TExpr x = Text(depth - 1);
        const double most = std::floor(MaxValue / (2 * x.Max + 2)) - 1;
        if (most < 1) return {"upper(" + x.Sql + ")", x.Deg, x.Max};
        std::string sql = x.Sql;
        const int copies = int(std::min(Spread(2, 40), most));
        for (int k = copies; k > 0; --k) sql += " || " + x.Sql;
        Family("concat", 1);
        return {"upper(hex(" + sql + "))", x.Deg, 2 * (copies + 1) * x.Max};
      }
    }
  }

  // ---- The record ----
  TTextSpec TextSpec(bool pattern, bool adversarial) {
    TTextSpec s;
    s.Null = Chance(8);
    s.Length = Chance(6)        ? 0
               : pattern        ? Spread(1, 45000)
               : adversarial    ? Spread(1000, 320000)
               : Chance(40)     ? Spread(20000, 320000)
                                : Spread(1, 320000);
    static const TContent mostly[] = {TContent::Same, TContent::Same, TContent::SameThenB, TContent::Alternating,
                                      TContent::Digits, TContent::Chinese, TContent::Json, TContent::Mixed,
                                      TContent::Mixed};
    static const TContent patterns[] = {TContent::Wildcards, TContent::RunPattern, TContent::Same,
                                        TContent::SameThenB, TContent::Mixed};
    s.Content = pattern && Chance(70) ? patterns[Below(std::size(patterns))] : mostly[Below(std::size(mostly))];
    if (adversarial && Chance(70)) s.Content = Chance(80) ? TContent::Same : TContent::SameThenB;
    if (s.Content == TContent::Wildcards) s.Length = std::min(s.Length, 6000.0);
    return s;
  }

  TRecordSpec Record() {
    TRecordSpec r;
    r.A = TextSpec(false, FAdversarial);
    r.B = TextSpec(FPatternB, false);
    // (Beside a long a of the letter a pattern looks for, b is short or
    // missing: the record's allowance is a's.)
    if (FAdversarial && !FPatternB) r.B.Length = std::min(r.B.Length, Spread(1, 2000));
    r.NNull = Chance(5);
    r.N = Chance(10) ? 0 : Spread(1, 300000) * (Chance(15) ? -1 : 1);
    r.R = (double(Below(200001)) - 50000) / 100.0;
    return r;
  }
};

inline TRule Generate(uint32_t seed) { return TRuleMaker(seed).Make(); }

}  // namespace rulegen
