// The tokens of a Jet (or SQLite) text and the small rules every part of
// the translator reads: quoting, clause words, which of SQLite's functions
// exist, the kinds Jet's and SQLite's functions give, and the joining of
// translated texts. The Translator (JetSQL.cpp, JetNames.cpp,
// JetDefinitions.cpp) reads them; JetTranslator.h declares them.
#include "JetTranslator.h"
#include "SqliteStack.h"
#include <sqlite3.h>
#include <set>
#include <vector>
#include "SysUtils.h"
#include "Utf8.h"

namespace jetsql {

bool IsSqliteFunction(const String& upper) {
  static const std::set<String> names = [] {
    std::set<String> out;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
        SqlitePrepare(db, "SELECT DISTINCT name FROM pragma_function_list", -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        if (const unsigned char* name = sqlite3_column_text(st, 0))
          out.insert(UpperCase(String(reinterpret_cast<const char*>(name))));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }();
  return names.count(upper) != 0;
}

std::vector<Token> Tokenize(const String& s, const String& shown, bool sqlite) {
  std::vector<Token> out;
  size_t i = 0, n = s.size();
  String pre;
  auto push = [&](Token::Kind k, String text, size_t at, size_t end) {
    out.push_back({k, std::move(text), std::move(pre), at, end});
    pre.clear();
  };
  auto digit = [&](size_t k) { return k < n && std::isdigit((unsigned char)s[k]); };
  while (i < n) {
    char c = s[i];
    if (std::isspace((unsigned char)c)) {
      size_t e = i;
      while (e < n && std::isspace((unsigned char)s[e])) ++e;
      pre += s.substr(i, e - i);
      i = e;
    } else if (sqlite && c == '-' && i + 1 < n && s[i + 1] == '-') {
      size_t e = s.find('\n', i);
      if (e == String::npos) e = n;
      pre += s.substr(i, e - i);
      i = e;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      // The grid marks the line of its filter with a remark.
      size_t e = s.find("*/", i + 2);
      if (e == String::npos) throw EADOError("SQL 语句的注释 /* 没有结束的 */", shown);
      pre += s.substr(i, e + 2 - i);
      i = e + 2;
    } else if (c == '\'' || (c == '"' && !sqlite)) {
      // A text literal; a doubled quote inside stands for one quote.
      ::String v;
      size_t e = i + 1;
      for (;;) {
        if (e >= n) throw EADOError("SQL 语句的文本没有结束的引号", shown);
        if (s[e] == c) {
          if (e + 1 < n && s[e + 1] == c) { v += c; e += 2; continue; }
          break;
        }
        v += s[e++];
      }
      push(Token::String, v, i, e + 1);
      i = e + 1;
    } else if (c == '[') {
      size_t e = s.find(']', i + 1);
      if (e == String::npos) throw EADOError("SQL 语句的名称 [ 没有结束的 ]", shown);
      push(Token::Bracket, s.substr(i, e - i + 1), i, e + 1);
      i = e + 1;
    } else if (c == '`' || c == '"') {
      // A name in backquotes, as in brackets (a doubled backquote inside
      // stands for one, as SQLite reads it); in SQLite's text, in double
      // quotes too.
      size_t e = i + 1;
      for (;; e += 2) {
        e = s.find(c, e);
        if (e == String::npos) throw EADOError(String("SQL 语句的名称 ") + c + " 没有结束的 " + c, shown);
        if (e + 1 >= n || s[e + 1] != c) break;
      }
      push(Token::Bracket, s.substr(i, e - i + 1), i, e + 1);
      i = e + 1;
    } else if (c == '#') {
      size_t e = s.find('#', i + 1);
      if (e == String::npos) throw EADOError("SQL 语句的日期 # 没有结束的 #", shown);
      push(Token::Date, s.substr(i + 1, e - i - 1), i, e + 1);
      i = e + 1;
    } else if (std::isdigit((unsigned char)c) || (c == '.' && digit(i + 1))) {
      // Digits and a point, then an exponent with its sign (1E+15, 2.5e-3).
      size_t e = i;
      while (e < n && (std::isdigit((unsigned char)s[e]) || s[e] == '.')) ++e;
      if (e < n && (s[e] == 'e' || s[e] == 'E')) {
        size_t f = e + 1;
        if (f < n && (s[f] == '+' || s[f] == '-')) ++f;
        if (digit(f)) e = f;
      }
      while (e < n && (std::isalnum((unsigned char)s[e]) || s[e] == '.')) ++e;
      push(Token::Number, s.substr(i, e - i), i, e);
      i = e;
    } else if (std::isalpha((unsigned char)c) || c == '_' || (unsigned char)c >= 0x80) {
      size_t e = i;
      while (e < n && (std::isalnum((unsigned char)s[e]) || s[e] == '_' || (unsigned char)s[e] >= 0x80)) ++e;
      push(Token::Word, s.substr(i, e - i), i, e);
      i = e;
    } else if (c == '?') {
      push(Token::Param, "?", i, i + 1);
      ++i;
    } else {
      // Two-character operators stay together.
      if (i + 1 < n) {
        ::String two = s.substr(i, 2);
        if (two == "<>" || two == "<=" || two == ">=" || two == "!=" || two == "||") {
          push(Token::Symbol, two, i, i + 2);
          i += 2;
          continue;
        }
      }
      push(Token::Symbol, String(1, c), i, i + 1);
      ++i;
    }
  }
  // Parentheses the text leaves open (or closes without opening) are said
  // here: SQLite would name a word the translation wrote after them.
  int depth = 0;
  for (const Token& t : out) {
    if (t.K != Token::Symbol) continue;
    if (t.Text == "(") ++depth;
    else if (t.Text == ")" && --depth < 0) throw EADOError("SQL 语句的右括号 ) 前面没有对应的 (", shown);
  }
  if (depth > 0) throw EADOError("SQL 语句不完整: 括号 ( 没有结束的 )", shown);
  // So is an operator the text ends with (the translation writes its
  // operands into a call); "*" ends "select *".
  if (!out.empty()) {
    const Token& last = out.back();
    String upper = UpperCase(last.Text);
    bool open = last.K == Token::Symbol ? InList(last.Text, {"+", "-", "/", "\\", "&", "^", "=", "<", ">", "<>", "<=",
                                                             ">=", "!=", "||", ","})
                                        : last.K == Token::Word && InList(upper, {"LIKE", "MOD"});
    if (open) throw EADOError("SQL 语句不完整: \"" + last.Text + "\" 之后缺少内容", shown);
  }
  push(Token::End, String(), n, n);
  return out;
}

String QuoteText(const String& v) {
  String out = "'";
  for (char c : v) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

bool InList(const String& upper, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (upper == n) return true;
  return false;
}

String Unquoted(const String& quoted) {
  String name = quoted.substr(1, quoted.size() - 2);
  const char q = quoted[0];
  if (q == '`' || q == '"')
    for (size_t k = name.find(String(2, q)); k != String::npos; k = name.find(String(2, q), k + 1)) name.erase(k, 1);
  return name;
}

bool IsClauseWord(const String& u) {
  return InList(u, {"SELECT", "DISTINCT", "DISTINCTROW", "ALL", "FROM", "WHERE", "GROUP", "BY", "HAVING", "ORDER",
                    "ASC", "DESC", "AS", "INNER", "OUTER", "FULL", "CROSS", "NATURAL", "JOIN", "ON", "USING", "UNION",
                    "EXCEPT", "INTERSECT", "INSERT", "INTO", "VALUES", "UPDATE", "SET", "DELETE", "CASE", "WHEN",
                    "THEN", "ELSE", "END", "COLLATE", "LIMIT", "OFFSET", "TOP", "PERCENT", "CREATE", "TABLE", "DROP",
                    "ALTER", "INDEX", "VIEW", "PRIMARY", "KEY", "UNIQUE", "DEFAULT", "REFERENCES", "CONSTRAINT",
                    "ESCAPE", "WITH", "AND", "OR", "XOR", "EQV", "IMP", "LIKE", "IS", "IN", "BETWEEN", "MOD"});
}

bool ReadExactlyBySqlite(const String& text) {
  size_t i = 0, n = text.size();
  int digits = 0, fraction = 0;
  bool point = false, leading = true;
  for (; i < n && (std::isdigit((unsigned char)text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      if (point) return true;   // (no number: SQLite's own error)
      point = true;
      continue;
    }
    if (point) ++fraction;
    if (text[i] != '0') leading = false;
    if (!leading) ++digits;
  }
  long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool negative = j < n && text[j] == '-';
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j == n) return true;
    for (; j < n && std::isdigit((unsigned char)text[j]); ++j)
      if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
    if (j != n) return true;
    if (negative) exponent = -exponent;
  } else if (i != n) {
    return true;   // (no number: SQLite's own error)
  }
  if (digits == 0) return true;   // zero
  if (!point && i == n) {
    // A whole number within 64 bits is SQLite's integer.
    String whole = text.substr(text.find_first_not_of('0'));
    if (whole.size() < 19 || (whole.size() == 19 && whole <= "9223372036854775807")) return true;
  }
  long scale = exponent - fraction;
  return digits <= 18 && scale >= -22 && scale <= 22;
}

TJetKind EitherKind(TJetKind a, TJetKind b) {
  if (a == TJetKind::Null) return b;
  if (b == TJetKind::Null || a == b) return a;
  if ((a == TJetKind::Date && IsNumeric(b)) || (IsNumeric(a) && b == TJetKind::Date)) return TJetKind::Date;
  if (IsNumeric(a) && IsNumeric(b)) return TJetKind::Currency;
  return TJetKind::Unknown;
}

TJetKind CallKind(const String& u, const std::vector<TJetKind>& args) {
  const auto same = EitherKind;
  if (InList(u, {"CSTR", "LEFT", "RIGHT", "MID", "TRIM", "LTRIM", "RTRIM", "UCASE", "LCASE", "FORMAT", "CHR",
                 "STR", "SPACE", "STRING", "UPPER", "LOWER", "HEX"}))
    return TJetKind::Text;
  if (u == "CCUR") return TJetKind::Currency;
  if (InList(u, {"LEN", "INSTR", "CINT", "CLNG", "CDBL", "COUNT", "ABS", "INT", "FIX", "ROUND", "SGN", "SQR",
                 "EXISTS", "LENGTH", "LOG"}))
    return TJetKind::Number;
  if ((u == "NOW" || u == "DATE" || u == "TIME") && args.empty()) return TJetKind::Date;
  if (u == "NZ" && args.size() == 2) return same(args[0], args[1]);
  if (u == "NZ" && args.size() == 1) return IsNumeric(args[0]) ? args[0] : TJetKind::Unknown;
  if (u == "IIF" && args.size() == 3) return same(args[1], args[2]);
  // The sum and the average of dates are numbers of days; the sum and the
  // average of amounts of money are amounts.
  if ((u == "SUM" || u == "AVG") && args.size() == 1 && args[0] == TJetKind::Currency) return TJetKind::Currency;
  if ((u == "SUM" || u == "AVG") && args.size() == 1 && (IsNumeric(args[0]) || args[0] == TJetKind::Date))
    return TJetKind::Number;
  if ((u == "MIN" || u == "MAX") && args.size() == 1) return args[0];
  return TJetKind::Unknown;
}

TJetKind SqliteCallKind(const String& u, const std::vector<TJetKind>& args) {
  if (InList(u, {"SUBSTR", "SUBSTRING", "REPLACE", "PRINTF", "QUOTE", "CHAR", "GROUP_CONCAT", "STRING_AGG",
                 "TYPEOF", "SOUNDEX", "CONCAT", "CONCAT_WS", "UNISTR", "UNISTR_QUOTE"}))
    return TJetKind::Text;
  if (InList(u, {"UNICODE", "TOTAL", "RANDOM", "OCTET_LENGTH", "SIGN", "CEIL", "CEILING", "FLOOR", "TRUNC", "EXP",
                 "LN", "LOG10", "LOG2", "POW", "POWER", "SQRT", "MOD", "PI", "JULIANDAY", "UNIXEPOCH", "LIKE",
                 "GLOB"}))
    return TJetKind::Number;
  // SQLite's datetime writes a date's storage text ('2024-01-05 00:00:00',
  // as a date the data layer computes in a view is written); its other
  // texts of dates and times have forms of their own.
  if (u == "DATETIME") return TJetKind::Date;
  if (InList(u, {"DATE", "TIME", "STRFTIME", "TIMEDIFF"})) return TJetKind::Unknown;
  if (InList(u, {"COALESCE", "IFNULL", "MIN", "MAX"}) && args.size() >= 2) {
    TJetKind k = args[0];
    for (size_t i = 1; i < args.size(); ++i) k = EitherKind(k, args[i]);
    return k;
  }
  if (u == "NULLIF" && args.size() == 2) return args[0];
  return CallKind(u, args);
}

String Joined(const String& a, const String& b) {
  if (!a.empty() && !b.empty() && ((a.back() == '-' && b.front() == '-') || (a.back() == '/' && b.front() == '*')))
    return a + " " + b;
  return a + b;
}

void Append(String& out, const String& piece) {
  if (!out.empty() && !piece.empty() &&
      ((out.back() == '-' && piece.front() == '-') || (out.back() == '/' && piece.front() == '*')))
    out += ' ';
  out += piece;
}

}  // namespace jetsql
