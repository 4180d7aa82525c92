// The definitions the file stores (CREATE TABLE, VIEW, INDEX, ALTER TABLE):
// the Translator's writing of their expressions in SQLite's own terms
// (Plain: the Stored and Plain members, the GLOB patterns of folded texts,
// the overflow checks written as CASE) so that every reader of the file
// reads what the Jet text means, or their refusal saying why; and their
// judging on SQLite's own reading of the text (JudgeStoredDefinition).
// Left to the others: the reading of the statement's expressions
// (JetSQL.cpp), the kinds of the names they read (JetNames.cpp), the
// tokens (JetTokens.cpp).
#include "JetTranslator.h"
#include <sqlite3.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>
#include "ADODB.h"
#include "ADOSqlite.h"
#include "SysUtils.h"
#include "Utf8.h"

namespace jetsql {

// The texts joined with `separator` between them.
String JoinedBy(const std::vector<String>& texts, const char* separator) {
  String out;
  for (const String& t : texts) out += (out.empty() ? "" : separator) + t;
  return out;
}

// Whether `v` begins with the text `w` (valid UTF-8), in terms an index
// of it reads: from `w` up to the least text above every text that
// begins with it, the one whose last character is the next one (UTF-8
// keeps the order of the characters). (The bound is text every reader of
// the file reads: a byte raised past 0xBF would make no UTF-8.)
String TextsBeginningWith(const String& v, const String& w) {
  String above = w;
  while (!above.empty()) {
    size_t last = above.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(above[last]) & 0xC0) == 0x80) --last;
    size_t at = last;
    const char32_t c = Utf8Decode(above, at);
    above.resize(last);
    if (c < 0x10FFFF) {
      above += Utf8Encode(c + 1 == 0xD800 ? 0xE000 : c + 1);
      break;
    }
  }
  // (After the last character there is no text above: every text from
  // `w` on.)
  return above.empty() ? v + " >= " + QuoteText(w) : v + " >= " + QuoteText(w) + " AND " + v + " < " + QuoteText(above);
}

// Every character the comparison of texts takes for another one (its
// JetFoldChar is not itself), by the one it is taken for. Characters with
// case are all in the first two planes.
const std::map<char32_t, std::vector<char32_t>>& FoldedFrom() {
  static const std::map<char32_t, std::vector<char32_t>> table = [] {
    std::map<char32_t, std::vector<char32_t>> out;
    for (char32_t c = 0; c < 0x20000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const char32_t f = JetFoldChar(c);
      if (f != c) out[f].push_back(c);
    }
    return out;
  }();
  return table;
}

// A set of characters as sorted, disjoint ranges.
using TCharRanges = std::vector<std::pair<char32_t, char32_t>>;

void AddChar(TCharRanges& set, char32_t c) { set.push_back({c, c}); }

// The ranges sorted and merged.
TCharRanges Merged(TCharRanges set) {
  std::sort(set.begin(), set.end());
  TCharRanges out;
  for (const auto& r : set) {
    if (!out.empty() && r.first <= out.back().second + 1) out.back().second = std::max(out.back().second, r.second);
    else out.push_back(r);
  }
  return out;
}

// The characters the comparison takes for a character in [low, high]
// (as it folds them): that range, less those in it that fold out of it,
// and those outside it that fold into it.
TCharRanges FoldingInto(char32_t low, char32_t high) {
  TCharRanges set;
  if (low > high) return set;
  if (low == high) {
    // One character: itself, where it is what it folds to, and every one
    // that folds to it.
    if (JetFoldChar(low) == low) AddChar(set, low);
    auto from = FoldedFrom().find(low);
    if (from != FoldedFrom().end())
      for (char32_t c : from->second) AddChar(set, c);
    return Merged(std::move(set));
  }
  std::vector<char32_t> out;   // in the range, folded out of it
  for (const auto& [folded, from] : FoldedFrom())
    for (char32_t c : from) {
      const bool in = c >= low && c <= high, into = folded >= low && folded <= high;
      if (in && !into) out.push_back(c);
      if (!in && into) AddChar(set, c);
    }
  std::sort(out.begin(), out.end());
  char32_t next = low;
  for (char32_t c : out) {
    if (c > next) set.push_back({next, c - 1});
    next = c + 1;
  }
  if (next <= high) set.push_back({next, high});
  return Merged(std::move(set));
}

// A set of characters as GLOB writes one character of it: the character
// itself where it is the only one and GLOB takes it as written, else a
// class ("[...]", "[^...]" for every character outside the set).
String GlobClass(const TCharRanges& ranges, bool negated) {
  TCharRanges set = Merged(ranges);
  auto single = [&] { return set.size() == 1 && set[0].first == set[0].second; };
  if (!negated && single() && set[0].first != '*' && set[0].first != '?' && set[0].first != '[')
    return Utf8Encode(set[0].first);
  // "]" stands first, "-" next (where neither is a range's sign) and "^"
  // last (where it is not the sign of negation): each taken out of the
  // ranges.
  bool bracket = false, dash = false, caret = false;
  TCharRanges rest;
  for (auto [lo, hi] : set) {
    for (char32_t special : {char32_t('-'), char32_t(']'), char32_t('^')}) {
      if (special < lo || special > hi) continue;
      (special == '-' ? dash : special == ']' ? bracket : caret) = true;
      if (lo < special) rest.push_back({lo, special - 1});
      lo = special + 1;
    }
    if (lo <= hi) rest.push_back({lo, hi});
  }
  String out = negated ? "[^" : "[";
  if (bracket) out += "]";
  if (dash) out += "-";
  for (const auto& [lo, hi] : Merged(rest)) {
    out += Utf8Encode(lo);
    if (hi > lo + 1) out += "-";
    if (hi > lo) out += Utf8Encode(hi);
  }
  if (caret) {
    if (out.size() == 1) return "^";   // "^" alone: GLOB takes it as written
    out += "^";
  }
  return out + "]";
}

// Jet's LIKE pattern as a GLOB pattern that matches the same texts (with
// `wild` false: a text compared with "=", each character standing for
// itself): each character of the pattern stands for every character the
// comparison takes for it, * and % for any run of characters, ? and _ for
// one, # for a digit, [list] and [!list] for one in the list or not.
// Raises Jet's error for a list that does not end.
String GlobOfJetPattern(const String& pattern, bool wild) {
  // (Each character makes a class of a few: a text long beyond what a
  // definition is kept at is refused before it is read.)
  if (pattern.size() > 50000) throw EConvertError("与之比较的文本太长：写成 SQLite 的 GLOB 模式超过 50000 字节（SQLite 的上限）");
  std::vector<char32_t> p;
  std::vector<bool> literal;   // a full-width letter, never a wildcard
  for (size_t i = 0; i < pattern.size();) {
    const char32_t original = DecodeAt(pattern.data(), pattern.size(), i);
    const char32_t folded = JetFoldChar(original);
    p.push_back(folded);
    literal.push_back(!wild || (original >= 0x80 && folded < 0x80));
  }
  auto is = [&](size_t i, char c) { return p[i] == char32_t(c) && !literal[i]; };
  String out;
  for (size_t i = 0; i < p.size(); ++i) {
    if (is(i, '*') || is(i, '%')) {
      out += "*";
    } else if (is(i, '?') || is(i, '_')) {
      out += "?";
    } else if (is(i, '#')) {
      out += GlobClass(FoldingInto('0', '9'), false);
    } else if (is(i, '[')) {
      size_t k = i + 1;
      const bool negate = k < p.size() && p[k] == '!';
      if (negate) ++k;
      const size_t first = k;
      TCharRanges set;
      for (; k < p.size() && (p[k] != ']' || k == first); ++k) {
        if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']') {
          for (const auto& r : FoldingInto(p[k], p[k + 2])) set.push_back(r);
          k += 2;
        } else {
          for (const auto& r : FoldingInto(p[k], p[k])) set.push_back(r);
        }
      }
      if (k >= p.size() || k == first) throw EConvertError("无效的模式字符串: [ 没有结束的 ]");
      // (A list of nothing, [z-a]: no character, or with "!" any.)
      out += !set.empty() ? GlobClass(set, negate) : negate ? String("?") : String("[^\x01-\xF4\x8F\xBF\xBF]");
      i = k;
    } else {
      out += GlobClass(FoldingInto(p[i], p[i]), false);
    }
  }
  // SQLite refuses a longer pattern (its limit of LIKE and GLOB patterns
  // unless a reader raises it).
  if (out.size() > 50000)
    throw EConvertError("与之比较的文本太长：写成 SQLite 的 GLOB 模式超过 50000 字节（SQLite 的上限）");
  return out;
}

// A token of SQL text as SQLite reads it: a word, a quoted name ("x", [x],
// `x`), a string, or one other character; blanks and remarks (-- to the
// end of the line, /* */) are none.
struct SqliteToken {
  enum Kind { Word, Name, Text, Other } K;
  String Value;
};

std::vector<SqliteToken> SqliteTokens(const String& s) {
  std::vector<SqliteToken> out;
  size_t i = 0;
  const size_t n = s.size();
  auto wordChar = [&](size_t at) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
  };
  while (i < n) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      i = s.find('\n', i);
      if (i == String::npos) i = n;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      i = s.find("*/", i + 2);
      i = i == String::npos ? n : i + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      String value;
      for (++i; i < n; ++i) {
        if (s[i] != close) {
          value += s[i];
        } else if (close != ']' && i + 1 < n && s[i + 1] == close) {
          value += close;
          ++i;
        } else {
          break;
        }
      }
      i = std::min(i + 1, n);
      out.push_back({c == '\'' ? SqliteToken::Text : SqliteToken::Name, value});
    } else if (wordChar(i)) {
      const size_t begin = i;
      while (i < n && wordChar(i)) ++i;
      out.push_back({SqliteToken::Word, s.substr(begin, i - begin)});
    } else {
      out.push_back({SqliteToken::Other, String(1, c)});
      ++i;
    }
  }
  return out;
}

// Judges a definition on SQLite's own reading of it, as the file keeps it
// and every reader reads it: it must call no function of the program's own
// (jet_...), no function of Jet SQL that SQLite does not have, nor one that
// loads code or reaches outside the file, and compare by no collating
// sequence other than SQLite's own (BINARY, NOCASE, RTRIM; a string names
// one too). Raises EADOError naming what it found.
void JudgeStoredDefinition(const String& sql, const String& shown) {
  const std::vector<SqliteToken> t = SqliteTokens(sql);
  auto word = [&](size_t i, const char* w) {
    return i < t.size() && t[i].K == SqliteToken::Word && sqlite3_stricmp(t[i].Value.c_str(), w) == 0;
  };
  // The table CREATE INDEX names stands after the first ON, before its
  // columns' brackets; any other ON is a join's, before an expression.
  size_t indexOn = t.size();
  if (word(0, "CREATE") && (word(1, "INDEX") || (word(1, "UNIQUE") && word(2, "INDEX"))))
    for (size_t i = 2; i < t.size() && indexOn == t.size(); ++i)
      if (word(i, "ON")) indexOn = i;
  for (size_t i = 0; i < t.size(); ++i) {
    const SqliteToken& k = t[i];
    if (word(i, "COLLATE") && i + 1 < t.size() && t[i + 1].K != SqliteToken::Other) {
      const String& name = t[i + 1].Value;
      bool known = false;
      for (const char* own : {"BINARY", "NOCASE", "RTRIM"}) known = known || sqlite3_stricmp(name.c_str(), own) == 0;
      if (!known)
        throw EADOError(String(SDefinitionOnlySqlite) + "排序规则 " + name + " 不是 SQLite 自己的（" +
                        (sqlite3_stricmp(name.c_str(), "jet") == 0 ? String("是本程序自己的") : String("数据库工具没有")) +
                        "）", shown);
    }
    const bool call = (k.K == SqliteToken::Word || k.K == SqliteToken::Name) && i + 1 < t.size() &&
                      t[i + 1].K == SqliteToken::Other && t[i + 1].Value == "(" &&
                      !(i > 0 && (word(i - 1, "TABLE") || word(i - 1, "VIEW") || i - 1 == indexOn ||
                                  word(i - 1, "INTO") || word(i - 1, "REFERENCES") || word(i - 1, "EXISTS") ||
                                  word(i - 1, "USING")));
    if (!call) continue;
    const String upper = UpperCase(k.Value);
    if (upper.compare(0, 4, "JET_") == 0)
      throw EADOError(String(SDefinitionOnlySqlite) + k.Value + " 是本程序自己的函数", shown);
    if (upper == "LOAD_EXTENSION" || upper == "FTS3_TOKENIZER")
      throw EADOError(String(SDefinitionOnlySqlite) + k.Value + " 会载入或改动程序代码", shown);
    bool jet = upper == "LEFT" || upper == "RIGHT";
    for (size_t args = 0; args <= 4 && !jet; ++args) jet = IsJetFunction(upper, args);
    if (jet && !IsSqliteFunction(upper))
      throw EADOError(String(SDefinitionOnlySqlite) + k.Value + " 是 Jet SQL 的函数，SQLite 没有它", shown);
  }
}

// Whether SQL text is one literal value as it stands: a number (with its
// sign), a string, NULL.
bool IsSqlLiteral(const String& s) {
  const String v = Trim(s);
  if (v.empty()) return false;
  if (UpperCase(v) == "NULL") return true;
  if (v.front() == '\'' && v.back() == '\'' && v.size() >= 2) {
    for (size_t i = 1; i + 1 < v.size(); ++i)
      if (v[i] == '\'' && v[++i] != '\'') return false;
    return true;
  }
  size_t i = v[0] == '-' || v[0] == '+' ? 1 : 0;
  return i < v.size() && v.find_first_not_of("0123456789.eE+-", i) == String::npos &&
         (std::isdigit(static_cast<unsigned char>(v[i])) || v[i] == '.');
}

// A statement that makes or changes what the file stores (CREATE ...,
// ALTER TABLE ...). The file keeps its text, and every reader (a database
// tool, the program's start check, SQLite on any connection) computes
// what it defines with SQLite's own functions and collating sequences: it
// is written so that what it keeps means what the same Jet text means when
// asked directly, or it is refused with the reason. The expressions of a
// view, a default, a CHECK, a generated column and an index are written
// in SQLite's own terms (Plain); a Jet auto number becomes SQLite's; a
// unique text key, which Jet compares without regard to case and width,
// is refused unless it names a collating sequence of SQLite's; CREATE
// TABLE ... AS SELECT makes the table of the columns' kinds and fills it
// with the rows the Jet query gives. Triggers and virtual tables, which
// Jet has not, are SQLite's text as written. Whatever is kept is judged
// last on SQLite's own reading of the text (JudgeStoredDefinition). Reads
// up to the end of the statement (a trigger's body with it).
String Translator::Definition() {
  const size_t first = P;
  struct Restore {
    bool& Flag;
    bool Was;
    ~Restore() { Flag = Was; }
  } inDefinition{InDefinition, std::exchange(InDefinition, true)};
  // Two minus signs side by side are two operators to Jet and a remark
  // to SQLite, which would keep something else than Jet reads.
  for (size_t k = first; k < StatementEnd(first); ++k)
    if (IsSym(k, "-") && IsSym(k + 1, "-") && T[k + 1].Pre.empty())
      RefuseStored("两个相连的减号 -- 在 Jet SQL 中是两个运算符，在 SQLite 中是注释的开始");
  size_t i = P + 1;
  if (IsWordAt(i, "TEMP") || IsWordAt(i, "TEMPORARY")) ++i;
  const bool create = IsWordAt(first, "CREATE");
  if (create && IsWordAt(i, "VIEW")) return ViewDefinition(i + 1);
  if (create && IsWordAt(i, "TABLE")) return TableDefinition(i + 1);
  if (create && (IsWordAt(i, "INDEX") || (IsWordAt(i, "UNIQUE") && IsWordAt(i + 1, "INDEX"))))
    return IndexDefinition(i);
  if (!create && IsWordAt(i, "TABLE")) return AlterDefinition(i + 1);
  String out = StatementAsWritten();
  JudgeStoredDefinition(out, Shown);
  return out;
}

// Where the statement that begins at `first` ends: its ";" or the end
// of the text (a trigger's body with it).
size_t Translator::StatementEnd(size_t first) const {
  bool trigger = false;
  for (size_t i = first + 1; i < first + 4 && T[i].K == Token::Word; ++i) trigger = trigger || IsWordAt(i, "TRIGGER");
  int depth = 0, block = 0;
  size_t k = first;
  for (; T[k].K != Token::End; ++k) {
    if (IsSym(k, "(")) ++depth;
    else if (IsSym(k, ")")) --depth;
    else if (IsSym(k, ";") && depth <= 0 && block <= 0) break;
    else if (trigger && (IsWordAt(k, "BEGIN") || IsWordAt(k, "CASE"))) ++block;
    else if (trigger && IsWordAt(k, "END")) --block;
  }
  return k;
}

// The statement from P on as written, up to its end; P at its end.
String Translator::StatementAsWritten() {
  const size_t first = P, end = StatementEnd(P);
  for (; P < end; ++P)
    if (T[P].K == Token::Param) ++ParamsSeen;
  return AsWritten(first, P);
}

// The token after a name at `i` (a word, [name], "name", `name`, and a
// schema's name before "."), or `i` where no name stands there.
size_t Translator::AfterName(size_t i) const {
  auto one = [&](size_t j) -> size_t {
    if (T[j].K == Token::Word || T[j].K == Token::Bracket) return j + 1;
    if (T[j].K == Token::String && Jet[T[j].At] == '"') return j + 1;
    if (IsSym(j, "`") && T[j + 1].K == Token::Word && IsSym(j + 2, "`")) return j + 3;
    return j;
  };
  size_t e = one(i);
  if (e > i && IsSym(e, ".")) {
    const size_t f = one(e + 1);
    if (f > e + 1) e = f;
  }
  return e;
}

// The items of the list in the brackets that open at `open`, split at its
// own commas: [begin, end) of each.
std::vector<std::pair<size_t, size_t>> Translator::ListItems(size_t open) const {
  std::vector<std::pair<size_t, size_t>> items;
  const size_t close = Match[open];
  size_t begin = open + 1;
  for (size_t k = open + 1; k < close; ++k) {
    if (IsSym(k, "(") && Match[k] != String::npos) k = Match[k];
    else if (IsSym(k, ",")) {
      items.push_back({begin, k});
      begin = k + 1;
    }
  }
  items.push_back({begin, close});
  return items;
}

// The expression or SELECT from P on, to the ")" that ends it or the end
// of the statement, written for the file.
String Translator::StoredRegion() {
  const bool plain = std::exchange(Plain, true);
  RegionResult r = Region(false);
  if (r.Exprs == 1 && !r.Other && r.Last.DayNumber && r.Sql == r.Last.Pre + r.Last.Text()) {
    // (A value the file keeps, a date's storage text.)
    Materialize(r.Last);
    r.Sql = r.Last.Pre + r.Last.Text();
  }
  Plain = plain;
  return ExpandOverflowChecks(r.Sql);
}

// The expression at P (a value, an operand: no operator at its level
// after it) written for the file, as a term.
Expr Translator::StoredTerm(int level) {
  const bool plain = std::exchange(Plain, true);
  Expr e = level == lNeg ? Unary() : Parse(level);
  Materialize(e);
  Plain = plain;
  e.Sql = ExpandOverflowChecks(e.Text());
  e.Front.clear();
  return e;
}

// CREATE VIEW name [(columns)] AS SELECT ...: the SELECT written for the
// file.
String Translator::ViewDefinition(size_t i) {
  const size_t first = P;
  const bool always = AfterIfNotExists(i) == i;
  i = AfterIfNotExists(i);
  const size_t nameEnd = AfterName(i);
  size_t j = nameEnd;
  if (j > i && IsSym(j, "(") && Match[j] != String::npos) j = Match[j] + 1;
  if (j == i || !IsWordAt(j, "AS")) {
    String out = StatementAsWritten();
    JudgeStoredDefinition(out, Shown);
    return out;
  }
  P = j + 1;
  const bool binds = std::exchange(ViewBinds, true);
  const String out = AsWritten(first, j + 1) + StoredRegion();
  ViewBinds = binds;
  JudgeStoredDefinition(out, Shown);
  // The view read at once, in the same unit of work: one that would fail
  // at every use (a name of nothing in the file) is refused with SQLite's
  // word for what it lacks, and not kept.
  if (!always) return out;
  return out + "; SELECT * FROM " + Trim(AsWritten(i, nameEnd)) + " LIMIT 0";
}

Translator::ColumnDef Translator::ReadColumn(size_t begin, size_t end) const {
  ColumnDef c;
  c.Begin = begin;
  c.End = end;
  size_t k = AfterName(begin);
  c.Name = k > begin ? NameBefore(k) : String();
  c.TypeBegin = k;
  while (k < end && T[k].K == Token::Word && !IsConstraintWord(UpperCase(T[k].Text))) ++k;
  if (k > c.TypeBegin && k < end && IsSym(k, "(") && Match[k] != String::npos) k = Match[k] + 1;
  c.TypeEnd = k;
  c.Declared = c.TypeEnd > c.TypeBegin ? Trim(AsWritten(c.TypeBegin, c.TypeEnd)) : String();
  Integer size = 0;
  c.Counter = TypeFromDecl(c.Declared, false, size) == ftAutoInc;
  for (; k < end; ++k) {
    if (IsSym(k, "(") && Match[k] != String::npos) {
      k = Match[k];
    } else if (IsWordAt(k, "PRIMARY")) {
      c.Key = true;
      if (IsWordAt(k + 2, "DESC")) c.Descending = true;
    } else if (IsWordAt(k, "UNIQUE")) {
      c.Unique = true;
    } else if (IsWordAt(k, "COLLATE")) {
      c.Collated = true;
    }
  }
  return c;
}

// A column's definition written for the file: its CHECK, default and
// generated value in SQLite's own terms, a Jet auto number as SQLite's
// (`key`: it becomes the key, with `keyName` the name of the key's
// constraint).
String Translator::StoredColumn(const ColumnDef& c, bool key, const String& keyName) {
  String out = AsWritten(c.Begin, c.TypeBegin);
  if (c.Counter) out += (T[c.TypeBegin].Pre.empty() ? " " : T[c.TypeBegin].Pre) + "INTEGER";
  else out += AsWritten(c.TypeBegin, c.TypeEnd);
  size_t k = c.TypeEnd;
  while (k < c.End) {
    if ((IsWordAt(k, "CHECK") && IsSym(k + 1, "(")) || (IsWordAt(k, "AS") && IsSym(k + 1, "(")) ||
        (IsWordAt(k, "DEFAULT") && IsSym(k + 1, "("))) {
      // An expression in brackets.
      out += AsWritten(k, k + 2);
      P = k + 2;
      out += StoredRegion();
      if (!IsSym(P, ")")) RefuseStored("括号没有结束");
      out += AsWritten(P, P + 1);
      k = P + 1;
    } else if (IsWordAt(k, "DEFAULT")) {
      // A value as it stands: a literal, a signed number, a call.
      out += AsWritten(k, k + 1);
      P = k + 1;
      Expr e = StoredTerm(lNeg);
      const String value = e.Text();
      out += (e.Pre.empty() ? " " : e.Pre) +
             (IsSqlLiteral(value) || InList(UpperCase(value), {"CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP"})
                  ? value
                  : "(" + value + ")");
      k = P;
    } else if (IsWordAt(k, "PRIMARY") && IsWordAt(k + 1, "KEY") && c.Counter) {
      // SQLite numbers the rows by a key "INTEGER PRIMARY KEY", with
      // AUTOINCREMENT never again a number once given (as Jet's auto
      // number).
      size_t e = k + 2;
      if (IsWordAt(e, "ASC")) ++e;
      if (IsWordAt(e, "ON") && IsWordAt(e + 1, "CONFLICT")) e += 3;
      out += AsWritten(k, e);
      if (!IsWordAt(e, "AUTOINCREMENT")) out += " AUTOINCREMENT";
      k = e;
    } else if (IsSym(k, "(") && Match[k] != String::npos) {
      out += AsWritten(k, Match[k] + 1);
      k = Match[k] + 1;
    } else {
      out += AsWritten(k, k + 1);
      ++k;
    }
  }
  if (key) out += (keyName.empty() ? String() : " CONSTRAINT " + keyName) + " PRIMARY KEY AUTOINCREMENT";
  return out;
}

// CREATE TABLE name (columns and constraints) [options], or CREATE TABLE
// name AS SELECT ...
String Translator::TableDefinition(size_t i) {
  const size_t first = P;
  const size_t nameAt = AfterIfNotExists(i);
  const size_t nameEnd = AfterName(nameAt);
  if (nameEnd == nameAt) return AsWrittenAndJudged();
  const String table = NameBefore(nameEnd);
  if (IsWordAt(nameEnd, "AS")) {
    if (nameAt != i) RefuseStored("CREATE TABLE IF NOT EXISTS ... AS SELECT：表已有时 Jet 的查询不能不写入行");
    return TableOfQuery(first, nameAt, nameEnd);
  }
  if (!IsSym(nameEnd, "(") || Match[nameEnd] == String::npos) return AsWrittenAndJudged();
  const size_t close = Match[nameEnd];
  // The columns, then the table's constraints.
  std::vector<ColumnDef> columns;
  std::vector<std::pair<size_t, size_t>> constraints;
  for (const auto& [b, e] : ListItems(nameEnd)) {
    const size_t k = IsWordAt(b, "CONSTRAINT") ? AfterName(b + 1) : b;
    if (IsWordAt(b, "CONSTRAINT") || IsWordAt(k, "PRIMARY") || IsWordAt(k, "UNIQUE") || IsWordAt(k, "CHECK") ||
        IsWordAt(k, "FOREIGN"))
      constraints.push_back({b, e});
    else
      columns.push_back(ReadColumn(b, e));
  }
  auto columnNamed = [&](const String& name) -> const ColumnDef* {
    for (const ColumnDef& c : columns)
      if (sqlite3_stricmp(c.Name.c_str(), name.c_str()) == 0) return &c;
    return nullptr;
  };
  bool withoutRowid = false;
  size_t end = close + 1;
  for (; T[end].K != Token::End && !IsSym(end, ";"); ++end) withoutRowid = withoutRowid || IsWordAt(end, "WITHOUT");
  // The table's keys: a unique text key compares as SQLite compares
  // unless it names a collating sequence; the auto number's key.
  const ColumnDef* counter = nullptr;
  bool keyed = false;
  for (const ColumnDef& c : columns) {
    if ((c.Key || c.Unique) && !c.Collated && TextKey(c.Declared)) RefuseTextKey(table, c.Name);
    keyed = keyed || c.Key;
    if (!c.Counter) continue;
    if (counter) RefuseStored("数据表 " + table + " 有两个自动编号字段，Jet 只允许一个");
    counter = &c;
  }
  size_t movedKey = String::npos;   // the table's constraint that is the auto number's key
  String keyName;
  for (size_t n = 0; n < constraints.size(); ++n) {
    const auto [b, e] = constraints[n];
    size_t k = b;
    String name;
    if (IsWordAt(k, "CONSTRAINT")) {
      k = AfterName(b + 1);
      name = Trim(AsWritten(b + 1, k));
    }
    const bool key = IsWordAt(k, "PRIMARY");
    if (!(key || IsWordAt(k, "UNIQUE"))) continue;
    while (k < e && !IsSym(k, "(")) ++k;
    if (k >= e || Match[k] == String::npos) continue;
    std::vector<std::pair<size_t, size_t>> listed = ListItems(k);
    for (const auto& [lb, le] : listed) {
      const ColumnDef* c = columnNamed(NameBefore(AfterName(lb)));
      bool collated = false;
      for (size_t m = lb; m < le; ++m) collated = collated || IsWordAt(m, "COLLATE");
      if (c && !collated && !c->Collated && TextKey(c->Declared)) RefuseTextKey(table, c->Name);
    }
    if (!key) continue;
    keyed = true;
    if (counter && !counter->Key && listed.size() == 1 &&
        columnNamed(NameBefore(AfterName(listed[0].first))) == counter) {
      // PRIMARY KEY (ID) of the auto number: its own key.
      for (size_t m = Match[k] + 1; m < e; ++m)
        if (IsWordAt(m, "ON")) RefuseStored("自动编号字段的主键不能带 ON CONFLICT");
      for (size_t m = listed[0].first; m < listed[0].second; ++m)
        if (IsWordAt(m, "DESC")) RefuseStored("自动编号字段的主键不能按降序 (DESC)");
      movedKey = n;
      keyName = name;
    }
  }
  if (counter) {
    if (withoutRowid) RefuseStored("没有行号的数据表 (WITHOUT ROWID) 不能有自动编号字段");
    if (counter->Descending) RefuseStored("自动编号字段的主键不能按降序 (DESC)");
    if (keyed && !counter->Key && movedKey == String::npos)
      RefuseStored("自动编号字段 " + counter->Name + " 不是数据表 " + table +
                   " 唯一的主键：SQLite 只给作为主键的整数字段自动编号");
    // (Jet's seed and step, where written, must be the first numbers.)
    const String declared = UpperCase(counter->Declared);
    const size_t open = declared.find('(');
    if (open != String::npos) {
      String args;
      for (char ch : declared.substr(open)) if (!std::isspace(static_cast<unsigned char>(ch))) args += ch;
      if (args != "(1)" && args != "(1,1)")
        RefuseStored("自动编号字段 " + counter->Name + " 的起始值和步长只能是 1（SQLite 的自动编号从 1 开始，每次加 1）");
    }
  }
  // The names of the definition's expressions are the table's columns.
  OutColumns own;
  for (const ColumnDef& c : columns) {
    bool whole = false;
    const TJetKind kind = c.Counter ? TJetKind::Number : KindOfDecl(c.Declared, whole);
    own.push_back({c.Name, kind, c.Counter || whole});
  }
  ScopePushed scope(Scopes, table, &own);
  String out = AsWritten(first, nameEnd + 1);
  bool firstItem = true;
  for (const auto& [b, e] : ListItems(nameEnd)) {
    size_t n = 0;
    for (; n < constraints.size() && constraints[n].first != b; ++n) {}
    if (n < constraints.size() && n == movedKey) continue;
    String item;
    if (n < constraints.size()) {
      item = StoredConstraint(b, e);
    } else {
      const ColumnDef* c = nullptr;
      for (const ColumnDef& d : columns)
        if (d.Begin == b) c = &d;
      const bool key = c == counter && counter && !counter->Key;
      item = StoredColumn(*c, key, movedKey == String::npos ? String() : keyName);
    }
    out += (firstItem ? "" : ",") + item;
    firstItem = false;
  }
  out += AsWritten(close, end);
  P = end;
  JudgeStoredDefinition(out, Shown);
  return out;
}

// A table's constraint written for the file: its CHECK in SQLite's own
// terms, the others as written.
String Translator::StoredConstraint(size_t b, size_t e) {
  String out;
  for (size_t k = b; k < e;) {
    if (IsWordAt(k, "CHECK") && IsSym(k + 1, "(")) {
      out += AsWritten(k, k + 2);
      P = k + 2;
      out += StoredRegion();
      if (!IsSym(P, ")")) RefuseStored("括号没有结束");
      out += AsWritten(P, P + 1);
      k = P + 1;
    } else if (IsSym(k, "(") && Match[k] != String::npos) {
      out += AsWritten(k, Match[k] + 1);
      k = Match[k] + 1;
    } else {
      out += AsWritten(k, k + 1);
      ++k;
    }
  }
  return out;
}

// CREATE TABLE name AS SELECT ...: the table of the query's columns, each
// declared as its kind (so that a date stays a date), filled with the
// rows the Jet query gives (the rows are data, not a definition: they
// are computed now, as Jet computes them).
String Translator::TableOfQuery(size_t first, size_t nameAt, size_t nameEnd) {
  P = nameEnd + 1;
  RegionResult r = Region(false);
  if (!r.HasColumns || r.Selects != 1)
    RefuseStored("CREATE TABLE ... AS SELECT 的查询结果有不知道类型的字段（来源不明的表或 *）");
  String columns;
  for (const OutColumn& c : r.Columns) {
    const char* type = c.Kind == TJetKind::Text       ? " TEXT"
                       : c.Kind == TJetKind::Currency ? " CURRENCY"
                       : c.Kind == TJetKind::Date     ? " DATETIME"
                       : c.Kind == TJetKind::Number   ? (c.Whole ? " INTEGER" : " DOUBLE")
                                                      : "";
    columns += (columns.empty() ? "" : ", ") + QuoteName(c.Name) + type;
  }
  const String create = AsWritten(first, nameEnd) + " (" + columns + ")";
  JudgeStoredDefinition(create, Shown);
  return create + "; INSERT INTO" + AsWritten(nameAt, nameEnd) + r.Sql;
}

// CREATE [UNIQUE] INDEX name ON table (values) [WHERE ...]: its values
// and condition written for the file; a unique index over a text refused
// unless it names a collating sequence.
String Translator::IndexDefinition(size_t i) {
  const size_t first = P;
  const bool unique = IsWordAt(i, "UNIQUE");
  const size_t nameAt = AfterIfNotExists(unique ? i + 2 : i + 1);
  const size_t on = AfterName(nameAt);
  const size_t tableEnd = on > nameAt && IsWordAt(on, "ON") ? AfterName(on + 1) : on;
  if (tableEnd <= on + 1 || !IsSym(tableEnd, "(") || Match[tableEnd] == String::npos) return AsWrittenAndJudged();
  const String table = NameBefore(tableEnd);
  const OutColumns* columns = Schema ? Schema->Columns(table) : nullptr;
  ScopePushed scope(Scopes, table, columns);
  String out = AsWritten(first, tableEnd + 1);
  bool firstItem = true;
  for (const auto& [b, e] : ListItems(tableEnd)) {
    P = b;
    Expr value = StoredTerm(lOr);
    bool collated = false;
    for (size_t m = P; m < e; ++m) collated = collated || IsWordAt(m, "COLLATE");
    if (unique && !collated && MayBeText(value.Kind)) {
      // A column declared with a collating sequence of SQLite's keeps it
      // in the index.
      const String own = value.IsName && Schema ? Schema->Collation(table, value.Raw) : String();
      if (sqlite3_stricmp(own.c_str(), "NOCASE") != 0 && sqlite3_stricmp(own.c_str(), "RTRIM") != 0)
        RefuseTextKey(table, value.IsName ? value.Raw : Trim(AsWritten(b, P)));
    }
    out += (firstItem ? "" : ",") + value.Pre + value.Text() + AsWritten(P, e);
    firstItem = false;
  }
  P = Match[tableEnd];
  out += AsWritten(P, P + 1);
  ++P;
  if (IsWordAt(P, "WHERE")) {
    out += AsWritten(P, P + 1);
    ++P;
    out += StoredRegion();
  }
  if (!IsSym(P, ";") && T[P].K != Token::End) out += StatementAsWritten();
  JudgeStoredDefinition(out, Shown);
  return out;
}

// ALTER TABLE name ADD [COLUMN] definition: the column written for the
// file; other changes (RENAME, DROP) as written.
String Translator::AlterDefinition(size_t i) {
  const size_t first = P;
  const size_t nameEnd = AfterName(i);
  size_t k = nameEnd;
  if (nameEnd == i || !IsWordAt(k, "ADD")) return AsWrittenAndJudged();
  ++k;
  if (IsWordAt(k, "COLUMN")) ++k;
  if (IsWordAt(k, "CONSTRAINT") || IsWordAt(k, "PRIMARY") || IsWordAt(k, "UNIQUE") || IsWordAt(k, "CHECK") ||
      IsWordAt(k, "FOREIGN"))
    return AsWrittenAndJudged();
  size_t end = k;
  for (; T[end].K != Token::End && !IsSym(end, ";"); ++end)
    if (IsSym(end, "(") && Match[end] != String::npos) end = Match[end];
  const String table = NameBefore(nameEnd);
  const ColumnDef c = ReadColumn(k, end);
  if (c.Counter) RefuseStored("不能给已有的数据表 " + table + " 添加自动编号字段（SQLite 只给建表时的整数主键自动编号）");
  if ((c.Key || c.Unique) && !c.Collated && TextKey(c.Declared)) RefuseTextKey(table, c.Name);
  OutColumns own;
  if (const OutColumns* have = Schema ? Schema->Columns(table) : nullptr) own = *have;
  bool whole = false;
  const TJetKind kind = KindOfDecl(c.Declared, whole);
  own.push_back({c.Name, kind, whole});
  ScopePushed scope(Scopes, table, &own);
  const String out = AsWritten(first, k) + StoredColumn(c, false, String());
  P = end;
  JudgeStoredDefinition(out, Shown);
  return out;
}

// SQLite's text `sql`, a term that needs no brackets, of the kind given.
Expr Translator::Stored(const String& pre, const String& sql, TJetKind kind) const {
  if (sql.size() > kStoredLength)
    RefuseStored("表达式写成 SQLite 的形式后超过 " + IntToStr(Int64(kStoredLength / 1024)) + " KB");
  Expr e;
  e.Pre = pre;
  e.Sql = sql;
  e.Kind = kind;
  return e;
}

String Translator::Once(const std::vector<const Expr*>& values, const TForm& form) const {
  // (How many times the form reads each value: a value read once stands
  // in it.)
  std::vector<String> marks;
  for (size_t i = 0; i < values.size(); ++i) marks.push_back("\x01" + IntToStr(Int64(i)) + "\x01");
  const String marked = form(marks);
  std::vector<String> atoms;
  String from;
  for (const Expr* v : values) {
    String atom = Atom(*v);
    size_t reads = 0;
    const String& mark = marks[atoms.size()];
    for (size_t at = marked.find(mark); at != String::npos; at = marked.find(mark, at + 1)) ++reads;
    // (A name of a view's computed column stands for its whole expression:
    // read more than once, it is computed more than once, and a view over
    // such views would cost each level so many times the one below.)
    const bool costly = v->Computed || (!(v->IsName || v->IsNumber || v->IsText || v->IsParam) && atom.size() > 24);
    if (ViewBinds && reads > 1 && costly && Bindable(atom)) {
      const String name = "jet_v" + IntToStr(Int64(atoms.size() + 1));
      from += (from.empty() ? "" : ", ") + atom + " AS " + name;
      atom = name;
    }
    atoms.push_back(atom);
  }
  const String text = form(atoms);
  return from.empty() ? text : "(SELECT " + text + " FROM (SELECT " + from + "))";
}

// Whether SQL text may be computed in a subquery of its own: it holds
// no total (nor a word that may be one).
bool Translator::Bindable(const String& sql) {
  const String u = UpperCase(sql);
  for (const char* total : {"SUM(", "AVG(", "COUNT(", "MIN(", "MAX(", "TOTAL(", "GROUP_CONCAT(", "STRING_AGG(", "OVER"})
    if (u.find(total) != String::npos) return false;
  return true;
}

// A date operand as its day number (Days, for the file): a text is a
// date's storage text; a number (a value that may be a date or a number:
// IIf, Nz of both; the file's form of a date between -1 and 0) is one
// already. A day number a date's arithmetic computed (DayNumber) is one
// already: it is checked against the dates' range where it leaves their
// arithmetic (`checked`), as Jet checks each date it computes.
void Translator::PlainDays(Expr& e, bool checked) const {
  if (e.Kind != TJetKind::Date) return;
  if (e.DayNumber) {
    if (!checked) {
      StepsChecked(e);
      e.BecomeOperandOf(TJetKind::Number, e.Prec);
      return;
    }
    const TStepRange range = StepRange(e);
    e = Stored(e.Pre, Once({&e}, [&](const std::vector<String>& x) {
                 const String& v = x[0];
                 return range.Tests + "CASE WHEN " + v + " > " + range.Low + " AND " + v + " < " + range.High + " THEN " +
                        v + " WHEN " + v + " IS NOT NULL THEN " + kStoredError + " END" + range.TestsEnd;
               }),
               TJetKind::Number);
    return;
  }
  e = Stored(e.Pre, Once({&e}, [](const std::vector<String>& x) { return DaysOf(x[0]); }), TJetKind::Number);
}

// Whether a day number `base` plus each of the sums from `low` to `high`
// is out of the dates' range (beyond 0001-01-01 to 9999-12-31), with
// `base` written once.
String Translator::StepTest(const String& base, double low, double high) {
  const double below = -693594.0 - low, above = 2958466.0 - high;
  const double middle = (below + above) / 2, half = (above - below) / 2;
  auto number = [](double x) {
    char buf[40];
    const auto end = std::to_chars(buf, buf + sizeof buf, x).ptr;
    String t(buf, end);
    return t.find_first_of(".e") == String::npos ? t + ".0" : t;
  };
  return "abs(" + base + " - " + number(middle) + ") >= " + number(half);
}

// The range a chain of date steps' value must lie in for each of its
// steps to have computed a date (StepBase): that of the dates, narrowed by
// the steps by numbers since StepBase (the value less the sum after each
// of them); and the tests of the steps before StepBase, as the head and
// tail of a CASE around the check of the value. The range's ends written
// as SQLite numbers.
Translator::TStepRange Translator::StepRange(const Expr& e) {
  auto number = [](double x) {
    char buf[40];
    const auto end = std::to_chars(buf, buf + sizeof buf, x).ptr;
    String t(buf, end);
    return t.find_first_of(".en") == String::npos ? t + ".0" : t;
  };
  double low = -693594.0, high = 2958466.0;
  if (e.StepLow <= e.StepHigh) {
    low += std::max(0.0, e.StepSum - e.StepLow);
    high -= std::max(0.0, e.StepHigh - e.StepSum);
  }
  TStepRange r{number(low), number(high), String(), String(), low, high};
  if (!e.StepTests.empty()) {
    r.Tests = "CASE WHEN " + e.StepTests + " THEN " + kStoredError + " ELSE ";
    r.TestsEnd = " END";
  }
  return r;
}

// The steps of a chain of date steps before its last one checked against
// the dates' range where the chain's value passes on unchecked (IIf, Nz):
// the value, or the error where one of them is out of it.
void Translator::StepsChecked(Expr& e) const {
  if (!e.StepsPending()) return;
  const TStepRange range = StepRange(e);
  const bool narrowed = e.StepLow <= e.StepHigh;
  Expr value = e;
  value.StepBase.clear();
  value.StepTests.clear();
  value.StepLow = 1;
  value.StepHigh = 0;
  if (!narrowed) {
    e = DayNumberOf(e.Pre, range.Tests + value.Text() + range.TestsEnd);
    return;
  }
  e = DayNumberOf(e.Pre, Once({&value}, [&](const std::vector<String>& x) {
                    const String& v = x[0];
                    return range.Tests + "CASE WHEN " + v + " <= " + range.Low + " OR " + v + " >= " + range.High +
                           " THEN " + kStoredError + " ELSE " + v + " END" + range.TestsEnd;
                  }));
}

// A date kept as its day number (DayNumber) written as its storage text,
// where a text is what takes it (a view's column, a function, &).
void Translator::Materialize(Expr& e) const {
  if (!e.DayNumber) return;
  if (!Plain) {
    // (In a query: the date of the day number, as jet_arith writes one.)
    e.BecomeOperandOf(TJetKind::Date, lNone);
    e.Wrap("jet_arith(", ", '+', 0, 1, 1)");
    return;
  }
  const TStepRange range = StepRange(e);
  if (ViewBinds && e.StepsFromDate()) {
    const String sql = DaysFromDate(e, range);
    if (!sql.empty()) {
      e = Stored(e.Pre, sql, TJetKind::Date);
      return;
    }
  }
  const String failing = e.StepTests;
  e = Stored(e.Pre, Once({&e}, [&](const std::vector<String>& v) {
               return StorageOf(v[0], range.Low, range.High, failing);
             }),
             TJetKind::Date);
}

// A date's arithmetic by whole days from a date (StepsFromDate), as a view
// writes it: from the date's storage text, named once. Where that text is
// a date's and a time's digits ('2024-01-05 06:30:00') from 1899-12-30
// on, and the result and each step's date are in range, SQLite's datetime
// steps it by the days: what the day numbers give, to the second (both
// read the date's fields with SQLite's reading of dates, the time's as
// the numbers they are). Any other value (Null, a number, a text of
// another form, a date before 1899-12-30, whose time of day counts away
// from zero, one a step takes out of range, where datetime gives Null)
// is computed from its day number as ever. Empty where no such text could
// take the first way.
String Translator::DaysFromDate(const Expr& e, const TStepRange& range) const {
  const double sum = e.StepSum;
  auto whole = [](double x) { return std::isfinite(x) && x == std::trunc(x); };
  if (!range.Tests.empty() || !whole(sum) || !whole(range.LowValue) || !whole(range.HighValue)) return String();
  // The date's day numbers x stepped so: x and x + sum from 0 (day
  // 1899-12-30) on; x + sum within (LowValue, HighValue).
  const double from = std::max(0.0, -sum), above = range.LowValue - sum, below = range.HighValue - sum;
  const double least = std::max(from, above);
  if (least >= below || least > 2958465.0) return String();
  auto day = [](double x) {
    char buf[20];
    DateTimeToStorageForm(x, buf);
    return QuoteText(String(buf, 19));
  };
  String tests = above >= from ? " > " + day(above) : " >= " + day(from);
  const bool bounded = below <= 2958465.0;
  // (A modifier even for no days: SQLite's datetime then computes the
  // date, as julianday does for the day number: '2024-02-30' is
  // '2024-03-01' both ways.)
  const String steps = String(", '") + (sum >= 0 ? "+" : "") + IntToStr(Int64(sum)) + " days'";
  return Once({&e.DateSteps->From}, [&](const std::vector<String>& d) {
    const String& b = d[0];
    // The text of a date and a time of day in fields of their own: where
    // SQLite's datetime reads it at all, it reads digits in each, as the
    // day number reads them.
    const String own = "CASE WHEN " + b + tests + (bounded ? " AND " + b + " < " + day(below) : String()) + " AND " + b +
                       " GLOB '\?\?\?\?-\?\?-\?\? \?\?:\?\?:\?\?' THEN " + b + " END";
    Expr v = Stored(String(), DaysOf(b) + e.DateSteps->Steps, TJetKind::Date);
    v.Prec = lAdd;
    const String other = Once({&v}, [&](const std::vector<String>& x) { return StorageOf(x[0], range.Low, range.High); });
    return "coalesce(datetime(" + own + steps + "), " + other + ")";
  });
}

// A number rounded half to even to a whole number, as Jet rounds the
// operands of \ and Mod and the argument of CInt, CLng and Hex; a double
// beyond the whole numbers is the error. (The rounding reads the number
// twice or more, unless it is an integer SQLite computes: a chain of \
// and Mod, which holds no subquery in a CHECK or a generated column,
// reads each step once.)
String Translator::RoundedWhole(const Expr& e, const String& x) {
  if (e.IsNumber && e.Whole) return e.Text();
  if (e.Integral) return x;
  if (IsSqliteFunction("MOD"))
    return "CASE WHEN abs(" + x + ") > 9.2e18 THEN " + kStoredError + " ELSE CAST(" + HalfEven(x) + " AS INTEGER) END";
  const String t = "CAST(" + x + " AS INTEGER)", f = "(" + x + " - " + t + ")";
  return "CASE WHEN typeof(" + x + ") = 'real' AND abs(" + x + ") > 9.2e18 THEN " + kStoredError + " ELSE " + t +
         " + CASE WHEN " + f + " > 0.5 OR (" + f + " = 0.5 AND " + t + " % 2 <> 0) THEN 1 WHEN " + f +
         " < -0.5 OR (" + f + " = -0.5 AND " + t + " % 2 <> 0) THEN -1 ELSE 0 END END";
}

// The same, the value written `v`.
Translator::TTextTest Translator::TextTestOf(const String& v, const String& text) const {
  TTextTest out;
  // The characters the comparison takes for each character of the text.
  std::vector<std::vector<char32_t>> alike;
  for (size_t i = 0; i < text.size();) {
    const char32_t folded = JetFoldChar(DecodeAt(text.data(), text.size(), i));
    alike.emplace_back();
    for (const auto& [lo, hi] : FoldingInto(folded, folded))
      for (char32_t c = lo; c <= hi; ++c) alike.back().push_back(c);
  }
  // The texts made of the first `n` characters' ways.
  auto ways = [&](size_t n) {
    std::vector<String> out{String()};
    for (size_t k = 0; k < n; ++k) {
      std::vector<String> next;
      for (const String& w : out)
        for (char32_t c : alike[k]) next.push_back(w + Utf8Encode(c));
      out = std::move(next);
    }
    return out;
  };
  // The first characters whose ways make at most kEqualTexts texts.
  size_t lead = 0, count = 1;
  for (; lead < alike.size() && count * alike[lead].size() <= kEqualTexts; ++lead) count *= alike[lead].size();
  if (lead == alike.size()) {
    out.Texts = ways(lead);
    return out;
  }
  // Each way of the first characters, and the texts that begin with it:
  // from it to the least text above them (TextsBeginningWith).
  if (lead > 0)
    for (const String& w : ways(lead)) out.Ranges.push_back(TextsBeginningWith(v, w));
  // The patterns, character by character, cut where they would pass
  // kGlobBytes: each but the last of a stretch of characters (substr).
  std::vector<String> chunks{String()};
  std::vector<size_t> lengths{0};
  for (const auto& chars : alike) {
    TCharRanges set;
    for (char32_t c : chars) AddChar(set, c);
    const String piece = GlobClass(set, false);
    if (chunks.back().size() + piece.size() > kGlobBytes) {
      chunks.emplace_back();
      lengths.push_back(0);
    }
    chunks.back() += piece;
    ++lengths.back();
  }
  if (chunks.size() == 1) {
    out.Rest = v + " GLOB " + QuoteText(chunks[0]);
    return out;
  }
  size_t at = 1;
  for (size_t k = 0; k < chunks.size(); ++k) {
    const bool last = k + 1 == chunks.size();
    out.Rest += (k ? " AND " : "") + ("substr(" + v + ", " + IntToStr(Int64(at)) +
                                      (last ? String() : ", " + IntToStr(Int64(lengths[k]))) + ") GLOB " +
                                      QuoteText(chunks[k]));
    at += lengths[k];
  }
  return out;
}

String Translator::EqualsTextOf(const Expr& value, const String& v, const std::vector<String>& texts) const {
  // What an index of the value reads: every text the texts equal, and the
  // ranges their first characters begin; and whether that is all.
  std::vector<String> equal, ranges, tests;
  bool indexed = true, exact = true;
  for (const String& text : texts) {
    const TTextTest t = TextTestOf(v, text);
    for (const String& w : t.Texts) equal.push_back(QuoteText(w));
    for (const String& r : t.Ranges) ranges.push_back(r);
    indexed = indexed && !(t.Texts.empty() && t.Ranges.empty());
    exact = exact && t.Rest.empty();
    tests.push_back(t.Rest.empty() ? String() : t.Ranges.empty() ? t.Rest : "(" + JoinedBy(t.Ranges, " OR ") + ") AND " + t.Rest);
  }
  auto in = [&] {
    return equal.size() == 1 ? v + " = " + equal[0] : v + " IN (" + JoinedBy(equal, ", ") + ")";
  };
  String index;
  if (!equal.empty()) index = in();
  for (const String& r : ranges) index += (index.empty() ? "" : " OR ") + r;
  String test;
  if (exact) {
    test = index.empty() ? String("0") : index;
  } else {
    // Each text's test: the texts it equals, or its ranges and patterns.
    // (Where each has its ranges or texts, the index reads them all
    // first: SQLite reads an index for an OR only where each of its terms
    // is one the index reads.)
    String each;
    for (size_t k = 0; k < texts.size(); ++k) {
      String t = tests[k];
      if (t.empty()) {
        const TTextTest own = TextTestOf(v, texts[k]);
        std::vector<String> q;
        for (const String& w : own.Texts) q.push_back(QuoteText(w));
        t = q.size() == 1 ? v + " = " + q[0] : v + " IN (" + JoinedBy(q, ", ") + ")";
      }
      each += (each.empty() ? "" : " OR ") + (texts.size() > 1 ? "(" + t + ")" : t);
    }
    test = texts.size() > 1 && indexed ? "(" + index + ") AND (" + each + ")" : each;
    if (texts.size() > 1 && !indexed) test = "(" + test + ")";   // (an OR)
  }
  // (A value of a kind not known may be a number, which no text equals.)
  return value.Kind != TJetKind::Text ? test + " AND " + v + " >= ''" : test;
}

// a = b, a <> b where texts compare by Jet's comparison: one of them a
// text as it stands.
String Translator::TextEquality(const Expr& a, const Expr& b) const {
  if (a.IsText && b.IsText) return JetCompareText(a.Raw.data(), a.Raw.size(), b.Raw.data(), b.Raw.size()) == 0 ? "1" : "0";
  if (b.IsText && a.Kind != TJetKind::Null) return EqualsText(a, {b.Raw});
  if (a.IsText && b.Kind != TJetKind::Null) return EqualsText(b, {a.Raw});
  if (a.Kind == TJetKind::Null || b.Kind == TJetKind::Null) return "NULL";
  RefuseTextComparison();
}

// l op r for = <> < > <= >= (Compare, for the file).
Expr Translator::PlainCompare(Expr l, const String& op, Expr r) {
  CheckComparable(l, r);
  ReadAmount(l);
  ReadAmount(r);
  const String o = Trim(op);
  if (l.Kind == TJetKind::Date && r.Kind == TJetKind::Date && (l.DayNumber || r.DayNumber)) {
    // Dates one of which is computed: by their day numbers.
    PlainDays(l);
    PlainDays(r);
  } else if ((l.Kind == TJetKind::Date && IsNumeric(r.Kind)) || (IsNumeric(l.Kind) && r.Kind == TJetKind::Date)) {
    PlainDays(l);
    PlainDays(r);
  } else if (MayBeText(l.Kind) && MayBeText(r.Kind)) {
    if (l.IsText && r.IsText) {
      // Two texts as they stand: compared now.
      const int c = JetCompareText(l.Raw.data(), l.Raw.size(), r.Raw.data(), r.Raw.size());
      const bool v = o == "=" ? c == 0 : o == "<>" ? c != 0 : o == "<" ? c < 0 : o == "<=" ? c <= 0 : o == ">" ? c > 0 : c >= 0;
      return Stored(l.Pre, v ? "1" : "0", TJetKind::Number);
    }
    if (o != "=" && o != "<>") RefuseTextComparison(o);
    if (o == "=" && ((l.IsName && r.IsText) || (l.IsText && r.IsName)))
      return PlainEqualsTexts(l.IsName ? l : r, l.Pre, {(l.IsText ? l : r).Raw});
    const String test = TextEquality(l, r);
    return Stored(l.Pre, o == "=" ? "(" + test + ")" : "(NOT (" + test + "))", TJetKind::Number);
  } else {
    Materialize(l);
    Materialize(r);
  }
  return Native(std::move(l), op, r, lCompare, TJetKind::Number);
}

// value [NOT] IN (texts) (In, for the file): each item compared with the
// value as "=" compares them.
Expr Translator::PlainTextIn(const Expr& left, const String& words, const std::vector<Expr>& items) {
  const bool negated = UpperCase(words).find("NOT") != String::npos;
  bool texts = !left.IsText && left.Kind != TJetKind::Null && !items.empty();
  for (const Expr& item : items) texts = texts && item.IsText;
  if (texts) {
    // Texts as they stand: one test, which an index of the value serves.
    std::vector<String> raw;
    for (const Expr& item : items) raw.push_back(item.Raw);
    if (!negated && left.IsName) return PlainEqualsTexts(left, left.Pre, raw);
    const String test = EqualsText(left, raw);
    return Stored(left.Pre, negated ? "(NOT (" + test + "))" : "(" + test + ")", TJetKind::Number);
  }
  String tests;
  for (const Expr& item : items) tests += (tests.empty() ? "" : " OR ") + ("(" + TextEquality(left, item) + ")");
  if (tests.empty()) tests = "0";
  return Stored(left.Pre, negated ? "(NOT (" + tests + "))" : "(" + tests + ")", TJetKind::Number);
}

Expr Translator::PlainEqualsTexts(const Expr& column, const String& pre, const std::vector<String>& texts) const {
  Expr e = Stored(pre, "(" + EqualsText(column, texts) + ")", TJetKind::Number);
  e.EqualsName = column.Text();
  e.EqualsTexts = texts;
  e.EqualsKind = column.Kind;
  return e;
}

// value [NOT] LIKE pattern (for the file): GLOB over the characters the
// comparison takes for the pattern's, where the pattern is a text as it
// stands and the value's text is what Jet's LIKE reads (a text, a date's
// storage text, a whole number's digits).
Expr Translator::PlainLike(Expr left, const Expr& pattern, bool negated) {
  if (!pattern.IsText)
    RefuseStored("LIKE 的模式不是文本常量，SQLite 的 GLOB 只能照常量写出 Jet 的通配符和不区分大小写的比较");
  const TJetKind k = left.Kind;
  if (!(k == TJetKind::Text || k == TJetKind::Date || k == TJetKind::Null || (k == TJetKind::Number && left.Whole)))
    RefuseStored("LIKE 比较的值不是文本（小数或类型不定的值写成的文本 SQLite 与 Jet 不同）");
  String glob;
  try {
    glob = GlobOfJetPattern(pattern.Raw, true);
  } catch (EConvertError& e) {
    RefuseStored(e.Message());
  }
  if (glob.size() > kGlobBytes)
    RefuseStored("LIKE 的模式写成 SQLite 的 GLOB 模式后超过 " + IntToStr(Int64(kGlobBytes)) +
                 " 字节（读这个文件的程序，包括本程序启动时的检查，只取这么长的模式）");
  const String test = Atom(left) + " GLOB " + QuoteText(glob);
  return Stored(left.Pre, negated ? "(NOT " + test + ")" : "(" + test + ")", TJetKind::Number);
}

// The text Jet's & writes of a value (for the file): a text as it is, a
// whole number's digits, a date as the program's format writes it
// (without its time at midnight).
String Translator::TextForm(const Expr& e) const {
  switch (e.Kind) {
    case TJetKind::Text:
    case TJetKind::Null:
      return Atom(e);
    case TJetKind::Number:
      if (e.Whole) return "CAST(" + Atom(e) + " AS TEXT)";
      RefuseStored("& 或 CStr 把小数写成文本：Jet 写出 15 位有效数字，SQLite 写法不同");
    case TJetKind::Date: {
      const TFormatSettings& fs = FormatSettings();
      if (fs.ShortDateFormat != "yyyy-mm-dd" || fs.LongTimeFormat != "h:nn:ss" || fs.TimeSeparator != ':')
        RefuseStored("& 把日期写成文本：程序的日期格式 SQLite 写不出");
      return Once({&e}, [](const std::vector<String>& v) {
        const String &d = v[0], digits = "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]";
        return "CASE WHEN " + d + " GLOB '" + digits + "' OR " + d + " GLOB '" + digits + " 00:00:00' THEN substr(" + d +
               ", 1, 10) WHEN " + d + " GLOB '" + digits + " [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' THEN substr(" + d +
               ", 1, 11) || CAST(substr(" + d + ", 12, 2) AS INTEGER) || substr(" + d + ", 14) ELSE " + d + " END";
      });
    }
    case TJetKind::Currency:
      RefuseStored("& 或 CStr 把货币型的值写成文本，SQLite 写法不同");
    default:
      RefuseStored("& 或 CStr 把类型不定的值写成文本（数字与文本写法不同），SQLite 做不到");
  }
}

// a & b (Concat, for the file): a Null side as "", Null only when both
// are.
Expr Translator::PlainConcat(Expr l, const String& opPre, Expr r) {
  Materialize(l);
  Materialize(r);
  if (l.Kind == TJetKind::Text && r.Kind == TJetKind::Text && (l.NeverNull || r.NeverNull))
    return Concat(std::move(l), opPre, r);   // (SQLite's own joining already)
  const String a = TextForm(l), b = TextForm(r);
  const String sql = l.NeverNull   ? a + " || coalesce(" + b + ", '')"
                     : r.NeverNull ? "coalesce(" + a + ", '') || " + b
                                   : "coalesce(" + a + " || coalesce(" + b + ", ''), " + b + ")";
  Expr e = Stored(l.Pre, "(" + sql + ")", TJetKind::Text);
  e.NeverNull = l.NeverNull || r.NeverNull;
  return e;
}

// + - * / \ Mod ^ (Arith, for the file).
Expr Translator::PlainArith(Expr l, const Token& op, Expr r, int level) {
  const String o = UpperCase(op.Text);
  const TJetKind lk = l.Kind, rk = r.Kind;
  auto number = [](TJetKind k) { return IsNumeric(k) || k == TJetKind::Null; };
  auto dayNumber = [&](TJetKind k) { return number(k) || k == TJetKind::Date; };
  auto exact = [](const Expr& e) { return e.Kind == TJetKind::Currency || e.Kind == TJetKind::Null || e.Whole; };
  if (o == "+" || o == "-" || o == "*") {
    if (number(lk) && number(rk)) {
      if ((lk == TJetKind::Currency || rk == TJetKind::Currency) && exact(l) && exact(r)) RefuseMoney();
      // A product already checked goes on outside its check where the
      // next factor could turn an infinity into a NaN (Arith's jet_arith
      // step by step): the checks nest.
      if (o == "*" && l.Checked && !(r.IsNumber && std::strtod(r.Raw.c_str(), nullptr) != 0)) l.Checked = 0;
      return Arith(std::move(l), op, r, level);   // (jet_num: ExpandOverflowChecks)
    }
    if (o == "+" && (lk == TJetKind::Text || lk == TJetKind::Null) && (rk == TJetKind::Text || rk == TJetKind::Null))
      return Arith(std::move(l), op, r, level);
    if (o != "*" && dayNumber(lk) && dayNumber(rk)) {
      // A date and days: a date; a date less a date: days.
      const bool date = o == "+" || (lk == TJetKind::Date) != (rk == TJetKind::Date);
      // A date stepped by whole numbers as they stand, kept as it was before
      // its day number is taken (StepsFromDate).
      std::shared_ptr<TDateSteps> from;
      const double by = r.IsNumber ? std::strtod(r.Raw.c_str(), nullptr) : 0.5;
      if (date && lk == TJetKind::Date && r.IsNumber && std::fabs(by) < 1e15 && by == std::trunc(by)) {
        if (!l.DayNumber) from = std::make_shared<TDateSteps>(TDateSteps{l, String(), String()});
        else if (l.StepsFromDate()) from = std::make_shared<TDateSteps>(*l.DateSteps);
      }
      // The date each step computes is checked against the dates' range,
      // as Jet checks it: the steps before the last where the chain's value
      // is read (StepsChecked).
      Expr steps;
      const bool chained = date && !l.StepBase.empty();
      const bool unchecked = date && l.DayNumber && !chained;   // (IIf's or Nz's date, checked where read)
      if (chained) {
        steps = l;
        l.StepBase.clear();
        l.StepTests.clear();
        l.StepLow = 1;
        l.StepHigh = 0;
      }
      PlainDays(l, !date);
      PlainDays(r, !date);
      // (A chain of steps is written flat: each step in brackets would
      // nest as deep as the chain is long.)
      const bool flat = date && l.Prec == lAdd;
      const String v = (flat ? l.Text() : Atom(l)) + " " + o + " " + Atom(r);
      if (!date) return Stored(l.Pre, "(" + v + ")", TJetKind::Number);
      if (!chained) {
        steps.StepBase = Atom(l);
        steps.StepSum = 0;
      }
      if (chained || unchecked) {
        // The date before this step is one to check.
        const bool any = steps.StepLow <= steps.StepHigh;
        steps.StepLow = any ? std::min(steps.StepLow, steps.StepSum) : steps.StepSum;
        steps.StepHigh = any ? std::max(steps.StepHigh, steps.StepSum) : steps.StepSum;
      }
      const double number = r.IsNumber ? std::strtod(r.Raw.c_str(), nullptr) : 0;
      if (r.IsNumber && std::isfinite(number) && std::fabs(number) < 1e15) {
        steps.StepSum += o == "+" ? number : -number;
      } else {
        // A step by another value: the steps so far are tested, and those
        // after it count from here.
        if (steps.StepLow <= steps.StepHigh)
          steps.StepTests += (steps.StepTests.empty() ? "" : " OR ") +
                             StepTest("(" + steps.StepBase + ")", steps.StepLow, steps.StepHigh);
        steps.StepBase = v;
        steps.StepSum = 0;
        steps.StepLow = 1;
        steps.StepHigh = 0;
      }
      Expr e = DayNumberOf(l.Pre, v);
      e.Prec = lAdd;
      if (from) {
        from->Steps += " " + o + " " + Atom(r);
        from->Chain = e.Text();
        e.DateSteps = std::move(from);
      }
      e.StepBase = steps.StepBase;
      e.StepTests = steps.StepTests;
      e.StepLow = steps.StepLow;
      e.StepHigh = steps.StepHigh;
      e.StepSum = steps.StepSum;
      return e;
    }
  } else if ((o == "/" || o == "\\" || o == "MOD" || o == "^") && dayNumber(lk) && dayNumber(rk)) {
    PlainDays(l);
    PlainDays(r);
    const double literal = r.IsNumber ? std::strtod(r.Raw.c_str(), nullptr) : 0;
    if (o == "^" && !IsSqliteFunction("POW")) RefuseStored("SQLite 没有乘方的函数 pow");
    Expr e = Stored(l.Pre, Once({&l, &r}, [&](const std::vector<String>& ab) { return QuotientForm(o, l, r, ab[0], ab[1], literal); }),
                    TJetKind::Number);
    e.Whole = e.Integral = o == "\\" || o == "MOD";
    return e;
  }
  RefuseStored("运算符 " + op.Text + " 的运算对象类型不定或不是数字（Jet 把文本读成数字，SQLite 读法不同）");
}

// / \ Mod ^ of the day numbers or numbers `a` and `b` (l and r as
// written; `literal` r's value where it is a number as it stands).
String Translator::QuotientForm(const String& o, const Expr& l, const Expr& r, const String& a, const String& b,
                                double literal) {
  {
    if (o == "/") {
      // Jet divides exactly (SQLite divides whole numbers as whole
      // numbers); by zero is an error, as is a quotient beyond a double.
      const String quotient = "CAST(" + a + " AS REAL) / " + b;
      if (literal != 0) return std::fabs(literal) >= 1 ? "(" + quotient + ")" : "jet_num(" + quotient + ")";
      return "jet_num(CASE WHEN " + a + " IS NULL THEN NULL WHEN " + b + " = 0 THEN " + kStoredError + " ELSE " +
             quotient + " END)";
    }
    if (o == "^") {
      const String p = "pow(" + a + ", " + b + ")";
      return "CASE WHEN " + a + " IS NULL OR " + b + " IS NULL THEN NULL WHEN " + p + " IS NULL OR " + p +
             " IN (9e999, -9e999) THEN " + kStoredError + " ELSE " + p + " END";
    }
    // \ and Mod: whole numbers, each rounded half to even first.
    const String x = RoundedWhole(l, a), y = RoundedWhole(r, b), sign = o == "MOD" ? " % " : " / ";
    if (r.IsNumber && r.Whole && literal != 0) return "(" + x + sign + y + ")";
    return "CASE WHEN " + a + " IS NULL THEN NULL WHEN " + y + " = 0 THEN " + kStoredError + " ELSE (" + x + ")" + sign +
           "(" + y + ") END";
  }
}

// The overflow checks (jet_num) of text written for the file, as
// SQLite's own CASE: the value, or the error where it is beyond the range
// of a double (an infinity).
String Translator::ExpandOverflowChecks(const String& sql) const {
  static const String mark = "jet_num(";
  if (sql.find(mark) == String::npos) return sql;
  String out;
  size_t i = 0;
  // The end of the quoted text (or name) that starts at `at`.
  auto quoted = [&](size_t at) {
    const char close = sql[at] == '[' ? ']' : sql[at];
    size_t e = at + 1;
    while (e < sql.size() && (sql[e] != close || (close != ']' && e + 1 < sql.size() && sql[e + 1] == close && ++e)))
      ++e;
    return std::min(e + 1, sql.size());
  };
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '[' || c == '`') {
      const size_t e = quoted(i);
      out.append(sql, i, e - i);
      i = e;
      continue;
    }
    const bool wordBefore = i > 0 && (std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_');
    if (!wordBefore && sql.compare(i, mark.size(), mark) == 0) {
      size_t k = i + mark.size();
      int depth = 1;
      while (k < sql.size() && depth > 0) {
        const char d = sql[k];
        if (d == '\'' || d == '"' || d == '[' || d == '`') {
          k = quoted(k);
          continue;
        }
        if (d == '(') ++depth;
        if (d == ')') --depth;
        ++k;
      }
      const String inner = ExpandOverflowChecks(sql.substr(i + mark.size(), k - 1 - i - mark.size()));
      if (out.size() + 2 * inner.size() > kStoredLength)
        RefuseStored("表达式写成 SQLite 的形式后超过 " + IntToStr(Int64(kStoredLength / 1024)) + " KB");
      if (ViewBinds && inner.size() > 24 && Bindable(inner))
        out += "(SELECT CASE WHEN jet_v1 IN (9e999, -9e999) THEN " + String(kStoredError) + " ELSE jet_v1 END FROM (SELECT " +
               inner + " AS jet_v1))";
      else
        out += "CASE WHEN " + inner + " IN (9e999, -9e999) THEN " + kStoredError + " ELSE " + inner + " END";
      i = k;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// A call of a function (for the file): Jet's functions written with
// SQLite's own where they mean the same, SQLite's as they are.
Expr Translator::PlainCall(const Token& name, const String& u, std::vector<Expr> args,
                           const std::vector<String>& written, const std::vector<TJetKind>& kinds) {
  const size_t n = args.size();
  TJetKind kind = CallKind(u, kinds);
  for (Expr& arg : args)
    if (!InList(u, {"COUNT", "TYPEOF"})) ReadAmount(arg);
  bool computed = false;
  for (const Expr& arg : args) computed = computed || arg.DayNumber;
  if (computed && kind == TJetKind::Date && InList(u, {"IIF", "NZ", "MIN", "MAX"})) {
    // A date of dates one of which is computed: of their day numbers (a
    // number among them is one already).
    std::vector<String> numbers = written;
    // (Each date Min and Max read is checked against the dates' range, as
    // the query checks it; IIf and Nz pass theirs on to be checked where
    // they are read.)
    for (size_t i = u == "IIF" ? 1 : 0; i < n; ++i) {
      PlainDays(args[i], u == "MIN" || u == "MAX");
      numbers[i] = args[i].Pre + args[i].Text();
    }
    Expr e = PlainCall(name, u, std::move(args), numbers, kinds);
    e.DayNumber = true;
    e.Kind = TJetKind::Date;
    return e;
  }
  if (computed && !InList(u, {"CDBL", "CINT", "CLNG", "SUM", "AVG"})) {
    // Any other function takes a date as its storage text.
    std::vector<String> texts = written;
    for (size_t i = 0; i < n; ++i)
      if (args[i].DayNumber) {
        Materialize(args[i]);
        texts[i] = args[i].Pre + args[i].Text();
      }
    return PlainCall(name, u, std::move(args), texts, kinds);
  }
  auto a = [&](size_t i) { return Atom(args[i]); };
  auto number = [&](size_t i) {
    const TJetKind k = args[i].Kind;
    return IsNumeric(k) || k == TJetKind::Null;
  };
  // (Len, InStr, CInt and CLng give whole numbers.)
  const bool whole = InList(u, {"LEN", "INSTR", "CINT", "CLNG"});
  auto result = [&](const String& sql) {
    Expr e = Stored(name.Pre, sql, kind);
    e.Whole = e.Integral = whole;
    return e;
  };
  // A count or a position written as a number as it stands, rounded half
  // to even as Jet rounds it, at least `least`.
  auto count = [&](size_t i, Int64 least) -> Int64 {
    if (!args[i].IsNumber) RefuseStored(name.Text + " 的位置或长度不是数字常量（SQLite 的 substr 对其他的值读法不同）");
    const double v = std::nearbyint(std::strtod(args[i].Raw.c_str(), nullptr));
    if (v < double(least)) RefuseStored(name.Text + ": 无效的过程调用或参数");
    if (v > 2147483647.0) RefuseStored(name.Text + ": 溢出: 超出长整型 (Long) 的范围");
    return Int64(v);
  };
  bool jetName = u == "LEFT" || u == "RIGHT";
  for (size_t k = 0; k <= 4 && !jetName; ++k) jetName = IsJetFunction(u, k);
  if (jetName && !IsJetFunction(u, n)) RefuseStored(name.Text + " 的参数个数不对");
  if (jetName) {
    if (u == "LEN") return result("length(" + a(0) + ")");
    if (u == "LEFT") return result("substr(" + a(0) + ", 1, " + IntToStr(count(1, 0)) + ")");
    if (u == "RIGHT") {
      const Int64 c = count(1, 0);
      return result(c == 0 ? "substr(" + a(0) + ", 1, 0)" : "substr(" + a(0) + ", -" + IntToStr(c) + ")");
    }
    if (u == "MID") {
      const Int64 start = count(1, 1);
      return result("substr(" + a(0) + ", " + IntToStr(start) + (n == 3 ? ", " + IntToStr(count(2, 0)) : String()) + ")");
    }
    if (u == "INSTR") {
      Int64 start = 1;
      size_t s = 0;
      if (n >= 3) {
        start = count(0, 1);
        s = 1;
      }
      if (n == 4 && !(args[3].IsNumber && std::strtod(args[3].Raw.c_str(), nullptr) == 0))
        RefuseStored("InStr 只有按二进制比较（compare 为 0）才能写成 SQLite 的 instr：按文本比较不区分大小写和全角半角");
      // A Null text is Null before an empty text or a start past its
      // end is 0; an empty text to find is found at the start, up to
      // just past the end (VBA's InStr).
      const bool neverNull = args[s + 1].NeverNull;
      return result(Once({&args[s], &args[s + 1]}, [&](const std::vector<String>& v) {
        const String &text = v[0], &find = v[1];
        const String nulls = neverNull ? String() : " WHEN " + find + " IS NULL THEN NULL";
        if (start == 1) return "CASE" + nulls + " WHEN length(" + text + ") = 0 THEN 0 ELSE instr(" + text + ", " + find + ") END";
        const String at = "instr(substr(" + text + ", " + IntToStr(start) + "), " + find + ")";
        return "CASE" + nulls + " WHEN length(" + text + ") = 0 OR length(" + text + ") + 1 < " + IntToStr(start) +
               " THEN 0 WHEN " + at + " > 0 THEN " + at + " + " + IntToStr(start - 1) + " ELSE " + at + " END";
      }));
    }
    if (u == "IIF" && IsSqliteFunction("IIF"))
      return result("iif(" + args[0].Text() + ", " + args[1].Text() + ", " + args[2].Text() + ")");
    if (u == "IIF") return result("CASE WHEN " + a(0) + " THEN " + a(1) + " ELSE " + a(2) + " END");
    if (u == "NZ") return result("coalesce(" + a(0) + ", " + (n == 2 ? a(1) : String("0")) + ")");
    if (u == "CSTR") {
      if (args[0].Kind == TJetKind::Date) return result(a(0));   // (its storage text, as jet_cstr gives it)
      return result(TextForm(args[0]));
    }
    if (u == "CDBL" || u == "CINT" || u == "CLNG") {
      if (!number(0) && args[0].Kind != TJetKind::Date)
        RefuseStored(name.Text + " 把文本或类型不定的值读成数字（Jet 的读法，SQLite 没有）");
      PlainDays(args[0]);
      if (u == "CDBL") return result("CAST(" + a(0) + " AS REAL)");
      const char* range = u == "CINT" ? "-32768 OR (" : "-2147483648 OR (";
      const char* top = u == "CINT" ? ") > 32767" : ") > 2147483647";
      return result(Once({&args[0]}, [&](const std::vector<String>& x) {
        const String w = RoundedWhole(args[0], x[0]);
        return "CASE WHEN (" + w + ") < " + range + w + top + " THEN " + kStoredError + " ELSE " + w + " END";
      }));
    }
    if (u == "ROUND") {
      if (!number(0)) RefuseStored("Round 的值不是数字（Jet 把文本读成数字，SQLite 读法不同）");
      if (n == 2 && !(args[1].IsNumber && std::strtod(args[1].Raw.c_str(), nullptr) == 0))
        RefuseStored("Round 保留小数时按十进制的数字舍入到偶数，SQLite 的 round 做不到");
      Expr whole = args[0];
      whole.IsNumber = false;
      // (Round of an amount of money is one: a view's column says so.)
      if (args[0].Kind == TJetKind::Currency) kind = TJetKind::Currency;
      return result(Once({&args[0]}, [&](const std::vector<String>& v) {
        const String& x = v[0];
        if (IsSqliteFunction("MOD")) return "(" + HalfEven(x) + ")";
        return "CASE WHEN typeof(" + x + ") = 'integer' THEN " + x + " WHEN abs(" + x + ") >= 4503599627370496.0 THEN " +
               x + " ELSE CAST(" + RoundedWhole(whole, x) + " AS REAL) END";
      }));
    }
    if (u == "LOG") {
      if (!number(0)) RefuseStored("Log 的值不是数字（Jet 把文本读成数字，SQLite 读法不同）");
      if (!IsSqliteFunction("LN")) RefuseStored("SQLite 没有自然对数的函数 ln");
      return result(Once({&args[0]}, [](const std::vector<String>& v) {
        return "CASE WHEN " + v[0] + " > 0 THEN ln(" + v[0] + ") WHEN " + v[0] + " IS NULL THEN NULL ELSE " +
               kStoredError + " END";
      }));
    }
    if (u == "HEX") {
      if (!number(0)) RefuseStored("Hex 的值不是数字（Jet 把文本读成数字，SQLite 读法不同）");
      // A negative number in the width of Jet's Integer (16 bits) or
      // Long (32).
      return result(Once({&args[0]}, [&](const std::vector<String>& v) {
        const String w = "(" + RoundedWhole(args[0], v[0]) + ")";
        return "CASE WHEN " + v[0] + " IS NULL THEN NULL WHEN " + w + " > 2147483647 OR " + w + " < -2147483648 THEN " +
               kStoredError + " ELSE printf('%X', " + w + " & CASE WHEN " + w + " < 0 AND " + w +
               " >= -32768 THEN 65535 ELSE 4294967295 END) END";
      }));
    }
    if (u == "NOW") return result("datetime('now', 'localtime', '+0.5 seconds')");
    if (u == "DATE") return result("date('now', 'localtime') || ' 00:00:00'");
    if (u == "TIME")
      return result("datetime(julianday('now', 'localtime') - julianday('now', 'localtime', 'start of day') + "
                    "2415018.5, '+0.5 seconds')");
    if (u == "FORMAT") RefuseStored("Format（Jet 的格式）SQLite 没有");
    if (u == "UCASE" || u == "LCASE")
      RefuseStored(name.Text + " 改变每个字母的大小写，SQLite 的 upper、lower 只改 ASCII 字母");
    if (u == "CCUR") RefuseMoney();
    RefuseStored("Jet 的函数 " + name.Text + " 没有同样含义的 SQLite 写法");
  }
  // Totals of dates are of their day numbers; of money, exact.
  if ((u == "SUM" || u == "AVG") && n == 1 && args[0].Kind == TJetKind::Currency) RefuseMoney();
  if ((u == "SUM" || u == "AVG") && n == 1 && args[0].Kind == TJetKind::Date) {
    PlainDays(args[0]);
    return result(name.Text + "(" + a(0) + ")");
  }
  if (!IsSqliteFunction(u) || u == "LOAD_EXTENSION" || u == "FTS3_TOKENIZER")
    RefuseStored("SQLite 没有函数 " + name.Text + "（数据库工具读不出它）");
  String call = name.Text + "(";
  for (size_t i = 0; i < written.size(); ++i) call += (i ? "," : "") + written[i];
  return result(call + ")");
}

}  // namespace jetsql
