// The translation of Jet SQL into SQLite SQL that means the same
// (TranslateJetSQL, JetSQL.h): the tokens, the expressions with their
// kinds (Expr), the Translator over queries and commands, and the
// definitions the file stores (CREATE, ALTER: written in SQLite's own
// terms and judged on SQLite's reading of them); also SQLite's messages as
// the program says them. What the file's columns are comes from the schema
// (JetSchema.cpp); how texts compare and fold from JetText.cpp; the jet_
// functions the translated text calls are JetFunctions.cpp's.
#include "JetSQL.h"
#include <sqlite3.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "ADODB.h"
#include "ADOSqlite.h"
#include "DBUtil.h"
#include "DateUtils.h"
#include "FormatSettings.h"
#include "JetInternal.h"
#include "SysUtils.h"
#include "Utf8.h"

const char* const SJetNestedTooDeeply = "SQL 语句嵌套太深";

namespace {

// Whether a message is the program's own (what a jet_ function refused, in
// Chinese), not SQLite's: it holds a Chinese character.
bool SaidByTheProgram(const String& message) {
  for (size_t i = 0; i < message.size();) {
    const char32_t c = Utf8Decode(message, i);
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
  }
  return false;
}

bool StartsWith(const String& s, const char* lead) { return s.compare(0, std::strlen(lead), lead) == 0; }
bool EndsWith(const String& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

String JetSqliteMessage(const String& message) {
  if (message == "parser stack overflow" || StartsWith(message, "expression tree is too large"))
    return SJetNestedTooDeeply;
  if (message == "incomplete input") return "SQL 语句不完整";
  // What the file refuses to write, or cannot; what a statement asks that
  // SQLite cannot do.
  static const std::pair<const char*, const char*> whole[] = {
      {"FOREIGN KEY constraint failed", "值不符合表之间的关联 (FOREIGN KEY)"},
      {"attempt to write a readonly database", "数据库文件是只读的，不能写入"},
      {"disk I/O error", "读写数据库文件出错"},
      {"database or disk is full", "磁盘已满，不能写入数据库文件"},
      {"database disk image is malformed", "数据库文件已经损坏"},
      {"database is locked", "数据库文件正被其他用户锁定，请稍后再试"},
      {"string or blob too big", "文本或数据太长"},
      {"interrupted", "操作已被中断"},
      // (Also what a definition the data layer wrote raises where Jet's
      // operator or function fails: kStoredError.)
      {"integer overflow", "溢出（或除数为零、参数无效）"},
      {"out of memory", "内存不足"},
      {"datatype mismatch", "数据类型不匹配"},
      {"too many SQL variables", "SQL 语句的参数太多"},
      {"row value misused", "SQL 语句中括号里的几个值用错了地方"},
      {"no tables specified", "SELECT * 没有指定数据表"},
      {"a GROUP BY clause is required before HAVING", "HAVING 之前必须有 GROUP BY"},
      {"aggregate functions are not allowed in the GROUP BY clause", "GROUP BY 中不能用合计函数"},
      {"cannot start a transaction within a transaction", "事务中不能再开始事务"},
      {"cannot commit - no transaction is active", "没有进行中的事务"},
      {"cannot rollback - no transaction is active", "没有进行中的事务"},
      {"LIKE or GLOB pattern too complex", "LIKE 的模式太复杂"},
      {"too many columns in result set", "查询结果的字段太多"},
      {"not authorized", "数据连接不允许执行这条语句"},
      {"authorization denied", "数据连接不允许执行这条语句"},
  };
  for (const auto& [english, said] : whole)
    if (message == english) return said;
  if (StartsWith(message, "too many attached databases"))
    return "数据连接只用它自己的数据文件：不能附加别的数据库（ATTACH、VACUUM INTO）";
  if (StartsWith(message, "table ") && message.find(" may not be modified") != String::npos)
    return "数据库的结构记录不能当作数据改写: " + message.substr(6, message.find(" may not") - 6);
  // "table T has 3 columns but 2 values were supplied", "2 values for 3
  // columns"; "sub-select returns 2 columns - expected 1"; "SELECTs to the
  // left and right of UNION do not have the same number of result columns"
  if (message.find(" values were supplied") != String::npos ||
      (message.find(" values for ") != String::npos && EndsWith(message, " columns")))
    return "给出的值的个数与字段的个数不同";
  if (StartsWith(message, "sub-select returns ")) return "这里的子查询只能返回一个字段";
  if (message.find("do not have the same number of result columns") != String::npos)
    return "UNION、EXCEPT、INTERSECT 两边的 SELECT 字段个数不同";
  if (message.find(" BY term out of range") != String::npos)
    return "ORDER BY 或 GROUP BY 的列号超出查询结果的字段数";
  // "table T already exists", "view V already exists", "index I already
  // exists"
  for (const auto& [lead, said] : {std::pair<const char*, const char*>{"table ", "数据表已经存在: "},
                                   {"view ", "视图已经存在: "}, {"index ", "索引已经存在: "}})
    if (StartsWith(message, lead) && EndsWith(message, " already exists"))
      return said + message.substr(std::strlen(lead), message.size() - std::strlen(lead) - 15);
  struct Form {
    const char* Lead;
    const char* Said;
  };
  static const Form forms[] = {
      {"no such function: ", "没有这个函数（或它不取这么多参数）: "},
      {"wrong number of arguments to function ", "函数的参数个数不对: "},
      {"no such column: ", "没有这个字段: "},
      {"no such table: ", "没有这个表: "},
      {"no such view: ", "没有这个视图: "},
      {"no such index: ", "没有这个索引: "},
      {"no such collation sequence: ", "没有这个排序规则: "},
      {"ambiguous column name: ", "字段名不明确（几个表都有）: "},
      {"duplicate column name: ", "字段名重复: "},
      {"UNIQUE constraint failed: ", "值重复（唯一索引不允许）: "},
      {"NOT NULL constraint failed: ", "字段必须有值: "},
      {"CHECK constraint failed: ", "值不符合数据表的规则 (CHECK): "},
      {"default value of column ", "字段的默认值不是常量: "},
      {"misuse of aggregate function ", "合计函数用错了地方: "},
      {"misuse of aggregate: ", "合计函数用错了地方: "},
      {"misuse of window function ", "窗口函数用错了地方: "},
      {"unrecognized token: ", "SQL 语句中有无法识别的符号: "},
      {"there is already an index named ", "索引已经存在: "},
      {"there is already another table or index with this name: ", "已经有同名的数据表或索引: "},
      {"cannot modify ", "视图不能写入: "},
  };
  for (const Form& f : forms) {
    size_t n = std::strlen(f.Lead);
    if (message.compare(0, n, f.Lead) != 0) continue;
    String name = message.substr(n);
    // ("default value of column [E] is not constant", "cannot modify V
    // because it is a view")
    for (const char* tail : {" is not constant", " because it is a view"})
      if (EndsWith(name, tail)) name.resize(name.size() - std::strlen(tail));
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    // The translation's name of a Jet function: Jet's.
    if (name.compare(0, 4, "jet_") == 0) name.erase(0, 4);
    return f.Said + name;
  }
  // near "X": syntax error
  const String syntax = ": syntax error";
  if (message.compare(0, 5, "near ") == 0 && message.size() > syntax.size() &&
      message.compare(message.size() - syntax.size(), syntax.size(), syntax) == 0)
    return "SQL 语法错误（在 " + message.substr(5, message.size() - 5 - syntax.size()) + " 附近）";
  // The program's own words as they are; SQLite's others with words of the
  // program before them.
  if (message.empty() || SaidByTheProgram(message)) return message;
  return "数据库不能执行这条语句（SQLite: " + message + "）";
}

namespace {

// Whether a function of that name (in capitals) is one of SQLite's own,
// with any number of arguments: the names a definition stored in the file
// may call. Read once from the library itself.
bool IsSqliteFunction(const String& upper) {
  static const std::set<String> names = [] {
    std::set<String> out;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT DISTINCT name FROM pragma_function_list", -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        if (const unsigned char* name = sqlite3_column_text(st, 0))
          out.insert(UpperCase(String(reinterpret_cast<const char*>(name))));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }();
  return names.count(upper) != 0;
}

struct Token {
  enum Kind { Word, String, Number, Date, Bracket, Symbol, Param, End } K;
  ::String Text;
  ::String Pre;   // the blanks (and /* */ remarks) before the token
  size_t At = 0, Stop = 0;   // where it stands in the text
};

bool InList(const String& upper, std::initializer_list<const char*> names);

// Splits the text into tokens; errors quote `shown`. Jet has no "--"
// remark: two minus signs are two operators. With `sqlite`, the text is
// SQLite's (a view a database tool made): "--" begins a remark to the end
// of the line, and "name" is a name.
std::vector<Token> Tokenize(const String& s, const String& shown, bool sqlite = false) {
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

// A name in brackets, backquotes or double quotes without them (a doubled
// backquote or quote inside stands for one).
String Unquoted(const String& quoted) {
  String name = quoted.substr(1, quoted.size() - 2);
  const char q = quoted[0];
  if (q == '`' || q == '"')
    for (size_t k = name.find(String(2, q)); k != String::npos; k = name.find(String(2, q), k + 1)) name.erase(k, 1);
  return name;
}

// Words that begin or end a clause rather than stand in an expression.
bool IsClauseWord(const String& u) {
  return InList(u, {"SELECT", "DISTINCT", "DISTINCTROW", "ALL", "FROM", "WHERE", "GROUP", "BY", "HAVING", "ORDER",
                    "ASC", "DESC", "AS", "INNER", "OUTER", "FULL", "CROSS", "NATURAL", "JOIN", "ON", "USING", "UNION",
                    "EXCEPT", "INTERSECT", "INSERT", "INTO", "VALUES", "UPDATE", "SET", "DELETE", "CASE", "WHEN",
                    "THEN", "ELSE", "END", "COLLATE", "LIMIT", "OFFSET", "TOP", "PERCENT", "CREATE", "TABLE", "DROP",
                    "ALTER", "INDEX", "VIEW", "PRIMARY", "KEY", "UNIQUE", "DEFAULT", "REFERENCES", "CONSTRAINT",
                    "ESCAPE", "WITH", "AND", "OR", "XOR", "EQV", "IMP", "LIKE", "IS", "IN", "BETWEEN", "MOD"});
}

// A number of either kind: a Double (or a whole number) or an amount of
// money.
bool IsNumeric(TJetKind k) { return k == TJetKind::Number || k == TJetKind::Currency; }

// Whether SQLite reads the number literal as the double nearest to it: it
// takes the first 19 digits and scales them by the power of ten the point
// and the exponent give, rounding once where that power is exact (10^22 at
// most) and the unit computes doubles at 53 bits (as a Wine thread does;
// the statements are prepared so).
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

// Either of two values: a date where the other can only be a number (a
// text value is then a date's storage form); a currency value where the
// other is a number.
TJetKind EitherKind(TJetKind a, TJetKind b) {
  if (a == TJetKind::Null) return b;
  if (b == TJetKind::Null || a == b) return a;
  if ((a == TJetKind::Date && IsNumeric(b)) || (IsNumeric(a) && b == TJetKind::Date)) return TJetKind::Date;
  if (IsNumeric(a) && IsNumeric(b)) return TJetKind::Currency;
  return TJetKind::Unknown;
}

// What a called function answers, by its name and its arguments' kinds.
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

// What a function of SQLite's answers, where a view a database tool made
// calls it; Jet's functions SQLite has under the same names (Upper, Round,
// IIf, Sum ...) answer as CallKind says.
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

// Jet's levels of binding, loosest first. Comparisons, LIKE, IS, IN and
// BETWEEN share one; "||" (SQLite's own joining, which some callers write)
// binds tightest, as in SQLite.
enum Level { lNone = 0, lOr = 1, lAnd, lNot, lCompare, lConcat, lAdd, lMod, lIntDiv, lMul, lNeg, lPower, lJoin };

// The most operands one call of jet_arith or jet_concat takes (SQLite takes
// at most 127 arguments); a longer chain nests a new call.
constexpr int kChainOperands = 40;

// A translated expression.
struct Expr {
  String Pre;                        // the blanks before it
  // The SQLite text: the prefixes in Front (the last one outermost), then
  // Sql. An operator or a call around a left operand adds a prefix instead
  // of copying the operand, so a long chain a + b + c ... is written in
  // time linear in its length.
  std::vector<String> Front;
  String Sql;
  TJetKind Kind = TJetKind::Unknown;
  int Prec = lNone;                  // the level of its outer operator written as an operator
  int Group = 0;                     // that operator's level in SQLite's grammar (0: none shared)
  bool NeverNull = false;            // a literal, or text joined to one
  bool IsText = false, IsNumber = false, IsName = false;   // a text or number literal, a column name alone
  bool IsParam = false;              // a parameter marker alone
  bool IsSubquery = false;           // a SELECT of one column in parentheses
  bool Whole = false;                // a whole number by its kind (a literal without a point, a Long column)
  // Written for the file, a value SQLite computes as an integer (or Null,
  // or the error): \, Mod, CInt, CLng, Len, InStr. (A Long column may hold
  // what a tool wrote there, a sum of them too: those are only Whole.)
  bool Integral = false;
  // A date (Kind Date) written as its day number rather than its storage
  // text: in the file, what a date's arithmetic computes; in a query, a
  // date IIf or Nz chooses among computed ones. It is kept a number until
  // a text is needed (Materialize), so that a step through the days before
  // 1899-12-31 keeps its sign, and (in the file) a chain of steps is
  // written once.
  bool DayNumber = false;
  // A call of jet_num around a chain of + - or * of that level in SQLite's
  // grammar (0: none), which a further operator of the level joins.
  int Checked = 0;
  String Raw;                        // a text literal's value; a name's last part
  // A call of jet_arith ('a') or jet_concat ('c') that a further operator
  // of the same level extends with one more operand, instead of nesting a
  // call in a call (SQLite's parser takes only a few levels of calls).
  // Sql ends with ", <hints>)" from ChainTail on; bit i of ChainHints says
  // operand i is a date, bit i of ChainDays that it is one given as its day
  // number (jet_arith's last argument, where there is one).
  char ChainOp = 0;
  int ChainLevel = lNone, ChainCount = 0;
  size_t ChainTail = 0;
  Int64 ChainHints = 0, ChainDays = 0;
  TJetKind ChainHinted = TJetKind::Date;
  // A call of a function of money that has a form giving its amount
  // exactly to another one (jet_ccur, jet_money_sum, jet_money_avg): the
  // length of its name in Sql (0: none). A chain call of jet_money has
  // that form as well.
  size_t ExactName = 0;

  String Text() const {
    String s;
    for (auto it = Front.rbegin(); it != Front.rend(); ++it) s += *it;
    return s + Sql;
  }
  // Puts the expression between `prefix` and `suffix`; keeps its Pre.
  void Wrap(const String& prefix, const String& suffix) {
    Front.push_back(prefix);
    Sql += suffix;
  }
  // What stays of the expression as an operand of a new one: its text and Pre.
  void BecomeOperandOf(TJetKind kind, int prec) {
    Kind = kind;
    Prec = prec;
    Group = 0;
    Checked = 0;
    NeverNull = IsText = IsNumber = IsName = IsParam = IsSubquery = Whole = Integral = DayNumber = false;
    Raw.clear();
    ChainOp = 0;
    ExactName = 0;
  }
  // As an operand of another function of money: a call of one asks it for
  // its amount exactly (its _exact form), so that the amount stays money
  // from the row to the total, however large.
  void AskExact() {
    if (ChainOp == 'm' && !Front.empty() && Front.back() == "jet_money(") Front.back() = "jet_money_exact(";
    else if (ExactName) Sql.insert(ExactName, "_exact");
    ExactName = 0;
    if (ChainOp == 'm') ChainOp = 0;   // (no more operands: "_exact" is the operand's)
  }
  String ExactText() const {
    Expr e = *this;
    e.AskExact();
    return e.Text();
  }
  // Starts a chain call `name(<this>, <rest>, <hints>)`.
  // Bit i of the hints says operand i is of the kind `hinted` (a date for
  // jet_arith, an amount of money for jet_money).
  void StartChain(char op, int level, const String& name, const String& rest, const Expr& r, TJetKind kind,
                  TJetKind hinted = TJetKind::Date) {
    Int64 hints = (Kind == hinted ? 1 : 0) | (r.Kind == hinted ? 2 : 0);
    Int64 days = (DayNumber ? 1 : 0) | (r.DayNumber ? 2 : 0);
    BecomeOperandOf(kind, lNone);
    Front.push_back(name + "(");
    Sql += rest;
    ChainOp = op;
    ChainLevel = level;
    ChainCount = 2;
    ChainHints = hints;
    ChainDays = days;
    ChainHinted = hinted;
    ChainTail = Sql.size();
    Sql += ChainHintsText();
  }
  bool CanExtend(char op, int level) const { return ChainOp == op && ChainLevel == level && ChainCount < kChainOperands; }
  // Adds one more operand to the chain call.
  void Extend(const String& rest, const Expr& r, TJetKind kind) {
    if (r.Kind == ChainHinted) ChainHints |= Int64(1) << ChainCount;
    if (r.DayNumber) ChainDays |= Int64(1) << ChainCount;
    ++ChainCount;
    Sql.resize(ChainTail);
    Sql += rest;
    ChainTail = Sql.size();
    Sql += ChainHintsText();
    Kind = kind;
    NeverNull = false;
  }
  String ChainHintsText() const {
    return ", " + IntToStr(ChainHints) + (ChainDays ? ", " + IntToStr(ChainDays) : String()) + ")";
  }
};

// Text joined so that SQLite does not read "--" or "/*" across the seam.
String Joined(const String& a, const String& b) {
  if (!a.empty() && !b.empty() && ((a.back() == '-' && b.front() == '-') || (a.back() == '/' && b.front() == '*')))
    return a + " " + b;
  return a + b;
}

// Appends so that SQLite does not read "--" or "/*" across the seam.
void Append(String& out, const String& piece) {
  if (!out.empty() && !piece.empty() &&
      ((out.back() == '-' && piece.front() == '-') || (out.back() == '/' && piece.front() == '*')))
    out += ' ';
  out += piece;
}

// Whether a value of the kind may be a text (where texts compare by the
// collation).
bool MayBeText(TJetKind k) { return k == TJetKind::Text || k == TJetKind::Unknown; }

// What a name given with AS stands for: the kind of what it names, and
// whether that is a whole number (a Long column, a literal without a point).
struct TAliasKind {
  TJetKind Kind;
  bool Whole;
};
using TAliasKinds = std::map<String, TAliasKind>;

// ---------------------------------------------------------------------------
// Definitions the file stores: written in SQLite's own terms.

// What every refusal of a definition begins with.
const char* const SDefinitionOnlySqlite =
    "数据库文件中保存的定义只能用 SQLite 自己的函数和排序规则，而且读出的含义要与 Jet SQL 的相同"
    "（数据库工具和本程序启动时的检查只有这些）: ";

// The error SQLite raises where Jet's operator or function raises one (an
// overflow, a division by zero, an argument outside what a function takes)
// in an expression stored in the file: the absolute value of the least
// integer, which SQLite refuses as an overflow. (SQLite has no other way
// for an expression to fail; it computes the branch of a CASE only when
// the branch is taken.)
const char* const kStoredError = "abs(-9223372036854775807 - 1)";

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

class Translator {
 public:
  // `prior` is an earlier run over the same text (or nullptr on the first
  // run): the kinds of the names given with AS and the columns of the
  // subqueries it found.
  //
  // With `sqlite` the text is a SELECT of SQLite's (a view a database tool
  // made), run only for the kinds of its columns (Columns): its operators
  // and functions have SQLite's meaning.
  Translator(const String& jet, const std::vector<Token>& tokens, const String& shown, const TJetSchema* schema,
             const String& paramKinds, const Translator* prior, bool sqlite = false)
      : Jet(jet), T(tokens), Shown(shown), Schema(schema), ParamKinds(paramKinds),
        Known(prior ? &prior->Found : nullptr), Match(tokens.size(), String::npos), Sqlite(sqlite) {
    if (prior) PriorSubqueryColumns = &prior->SubqueryColumns;
    // Each "(" with its ")".
    std::vector<size_t> open;
    for (size_t i = 0; i < T.size(); ++i) {
      if (IsSym(i, "(")) {
        open.push_back(i);
      } else if (IsSym(i, ")") && !open.empty()) {
        Match[open.back()] = i;
        open.pop_back();
      }
    }
    // Names given with AS may stand for any expression: their kind is
    // known only from what they name.
    for (size_t i = 0; i + 1 < T.size(); ++i)
      if (T[i].K == Token::Word && UpperCase(T[i].Text) == "AS" &&
          (T[i + 1].K == Token::Word || T[i + 1].K == Token::Bracket))
        Aliases.insert(UpperCase(Bare(T[i + 1])));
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
  String Definition() {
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

  // The tokens [from, to) as the caller wrote them.
  String AsWritten(size_t from, size_t to) const {
    if (from >= to) return String();
    return T[from].Pre + Jet.substr(T[from].At, T[to - 1].Stop - T[from].At);
  }
  // Where the statement that begins at `first` ends: its ";" or the end
  // of the text (a trigger's body with it).
  size_t StatementEnd(size_t first) const {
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
  String StatementAsWritten() {
    const size_t first = P, end = StatementEnd(P);
    for (; P < end; ++P)
      if (T[P].K == Token::Param) ++ParamsSeen;
    return AsWritten(first, P);
  }
  // The token after a name at `i` (a word, [name], "name", `name`, and a
  // schema's name before "."), or `i` where no name stands there.
  size_t AfterName(size_t i) const {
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
  // The name (its last part) of the name ending before token `end`.
  String NameBefore(size_t end) const {
    if (IsSym(end - 1, "`")) return T[end - 2].Text;
    return Bare(T[end - 1]);
  }
  // After IF NOT EXISTS at `i`, if it stands there.
  size_t AfterIfNotExists(size_t i) const {
    return IsWordAt(i, "IF") && IsWordAt(i + 1, "NOT") && IsWordAt(i + 2, "EXISTS") ? i + 3 : i;
  }
  // The items of the list in the brackets that open at `open`, split at its
  // own commas: [begin, end) of each.
  std::vector<std::pair<size_t, size_t>> ListItems(size_t open) const {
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
  String StoredRegion() {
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
  Expr StoredTerm(int level) {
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
  String ViewDefinition(size_t i) {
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

  // A column's definition in CREATE TABLE or ALTER TABLE ... ADD: its name,
  // its type and its constraints.
  struct ColumnDef {
    size_t Begin = 0, End = 0;            // its tokens
    size_t TypeBegin = 0, TypeEnd = 0;    // its type's
    String Name, Declared;
    bool Counter = false;                 // Jet's auto number (COUNTER, AUTOINCREMENT, IDENTITY)
    bool Key = false, Unique = false, Collated = false, Descending = false;
  };
  static bool IsConstraintWord(const String& u) {
    return InList(u, {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT", "COLLATE", "REFERENCES",
                      "GENERATED", "AS"});
  }
  ColumnDef ReadColumn(size_t begin, size_t end) const {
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
  // Whether a key over a column of this declared type compares texts.
  static bool TextKey(const String& declared) {
    Integer size = 0;
    const TFieldType type = TypeFromDecl(declared, false, size);
    return type == ftWideString || type == ftWideMemo || type == ftUnknown;
  }
  [[noreturn]] void RefuseTextKey(const String& table, const String& column) const {
    RefuseStored("数据表 " + table + " 的字段 " + column +
                 " 上的主键或唯一约束：Jet 的索引比较文本时不区分大小写和全角半角（'abc' 与 'ABC' 算作重复），SQLite "
                 "的索引做不到；要按 SQLite 的方式比较，请在字段后写明 COLLATE NOCASE 或 COLLATE BINARY");
  }
  // A column's definition written for the file: its CHECK, default and
  // generated value in SQLite's own terms, a Jet auto number as SQLite's
  // (`key`: it becomes the key, with `keyName` the name of the key's
  // constraint).
  String StoredColumn(const ColumnDef& c, bool key, const String& keyName) {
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
  String TableDefinition(size_t i) {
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
  String StoredConstraint(size_t b, size_t e) {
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
  String AsWrittenAndJudged() {
    String out = StatementAsWritten();
    JudgeStoredDefinition(out, Shown);
    return out;
  }

  // CREATE TABLE name AS SELECT ...: the table of the query's columns, each
  // declared as its kind (so that a date stays a date), filled with the
  // rows the Jet query gives (the rows are data, not a definition: they
  // are computed now, as Jet computes them).
  String TableOfQuery(size_t first, size_t nameAt, size_t nameEnd) {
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
  String IndexDefinition(size_t i) {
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
  String AlterDefinition(size_t i) {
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

  // The columns of the answer of the text, a single SELECT; false where
  // they are not known.
  bool Columns(std::vector<TJetSchema::TColumn>& out) {
    RegionResult r = Region(false);
    if (T[P].K != Token::End || !r.HasColumns || r.Selects != 1) return false;
    out = std::move(r.Columns);
    return true;
  }

  // The SQLite text; with `columnKinds`, a letter for each column of the
  // answer of a SELECT (see TranslateJetSQL).
  String Run(String* columnKinds = nullptr) {
    ExactOutput = ReadsAmountsExactly();
    RegionResult first = Region(false);
    String out = std::move(first.Sql);
    if (columnKinds) {
      columnKinds->clear();
      if (T[P].K == Token::End && first.HasColumns)
        for (const OutColumn& c : first.Columns)
          *columnKinds += c.Kind == TJetKind::Currency ? 'C' : c.Kind == TJetKind::Date && c.Read ? 'D' : '?';
    }
    while (T[P].K != Token::End) {
      // A ")" without its "(": left for SQLite to refuse.
      out += T[P].Pre + T[P].Text;
      ++P;
      Append(out, Region(false).Sql);
    }
    while (!out.empty() && (out.back() == ';' || std::isspace((unsigned char)out.back()))) out.pop_back();
    return out;
  }

  // Whether the answer's amounts of money are written exactly: those of
  // one SELECT read by the caller (a field), whose order SQLite does not
  // decide (exact amounts beyond 2^50 ten-thousandths are texts) and whose
  // rows go nowhere else (INSERT, INTO).
  bool ReadsAmountsExactly() const {
    if (Plain || Sqlite || !IsWordAt(0, "SELECT")) return false;
    int depth = 0;
    for (size_t i = 0; T[i].K != Token::End; ++i) {
      if (IsSym(i, "(")) ++depth;
      else if (IsSym(i, ")")) --depth;
      else if (depth == 0 && (IsSym(i, ";") || IsWordAt(i, "ORDER") || IsWordAt(i, "UNION") ||
                              IsWordAt(i, "EXCEPT") || IsWordAt(i, "INTERSECT") || IsWordAt(i, "INTO")))
        return false;
    }
    return true;
  }
  bool ExactOutput = false;

  // The kinds of the expressions named with AS in this run; a name given
  // to expressions of different kinds is Unknown.
  TAliasKinds Found;
  bool FoundAnyKind() const {
    for (auto& [name, alias] : Found)
      if (alias.Kind != TJetKind::Unknown) return true;
    return false;
  }
  // Whether a second run would know more: kinds of names given with AS, or
  // the columns of a subquery a name read before it was translated.
  bool KnowsMoreNextRun() const { return FoundAnyKind() || (MissedSubquery && !SubqueryColumns.empty()); }

 private:
  const String& Jet;
  const std::vector<Token>& T;
  size_t P = 0;
  const String& Shown;
  const TJetSchema* Schema;
  const String& ParamKinds;
  const TAliasKinds* Known;
  std::set<String> Aliases;
  std::vector<size_t> Match;   // the ")" of each "(" (npos for other tokens)
  const bool Sqlite;           // SQLite's text, for its kinds only
  // The columns of the answer of each subquery translated, by its "(".
  int Depth = 0;
  size_t ParamsSeen = 0, StatementParams = 0;   // markers in all, and before this statement
  bool KeepParens = false;   // the next group is the list of IN
  bool ValuesListed = false;   // the next region is the SELECT of IN (...): its values are compared
  // The expressions being translated are kept in the file (a view, a
  // default, a CHECK, a generated column, an index): they are written with
  // SQLite's own functions, operators and collating sequences only, so
  // that every reader (a database tool, the start check) reads what Jet's
  // text means; what has no such writing is refused.
  bool Plain = false;
  // A part of a definition is being read: its regions end where its
  // statement ends.
  bool InDefinition = false;
  [[noreturn]] void RefuseStored(const String& what) const {
    throw EADOError(String(SDefinitionOnlySqlite) + what, Shown);
  }

  // Deep nesting ends in an error, not in an overflowing stack; SQLite's
  // own parser refuses far less.
  struct Nest {
    Translator& Owner;
    explicit Nest(Translator& t) : Owner(t) {
      if (++Owner.Depth > 400) {
        --Owner.Depth;
        throw EADOError(String(SJetNestedTooDeeply), Owner.Shown);
      }
    }
    ~Nest() { --Owner.Depth; }
  };

  // A name without its brackets or quotes.
  static String Bare(const Token& t) { return t.K == Token::Bracket ? Unquoted(t.Text) : t.Text; }
  bool IsSym(size_t i, const char* s) const { return T[i].K == Token::Symbol && T[i].Text == s; }
  bool IsWordAt(size_t i, const char* w) const { return T[i].K == Token::Word && UpperCase(T[i].Text) == w; }
  bool AsFollows() const {
    return IsWordAt(P, "AS") && (T[P + 1].K == Token::Word || T[P + 1].K == Token::Bracket);
  }

  // A column of a SELECT's answer as an outer SELECT sees it (a column of
  // a table as well).
  using OutColumn = TJetSchema::TColumn;
  using OutColumns = std::vector<OutColumn>;
  // The columns of the answer of each subquery translated, by its "(".
  std::map<size_t, OutColumns> SubqueryColumns;

  // An item of a SELECT's list: where it stands in the region's text.
  struct SelectItem {
    size_t Begin = String::npos, End = 0;   // the value
    size_t NameEnd = 0;                     // with the name given with AS
    size_t FirstToken = 0, LastToken = 0;
    int Exprs = 0;
    bool Other = false;   // holds clause words (CASE ... END)
    bool Named = false;   // with AS
    bool Star = false;    // "*" or "q.*"
    String Qualifier;     // of "q.*"
    String Name;          // what the answer calls it
    TJetKind Kind = TJetKind::Unknown;
    bool Whole = false;   // a whole number by its kind
    bool Read = false;    // a column read as it is (a name)
  };
  // One SELECT of a statement (a compound statement has several).
  struct Core {
    size_t FromToken = String::npos;
    std::vector<SelectItem> Items;
    bool Collated = false;   // its texts' duplicates are removed by the collation
    bool InList = false;     // its list is being read
    bool Ended = false;
  };

  // A run of clauses and expressions up to a ")" (not taken) or the end,
  // or with `arg` up to a "," too: a statement, a subquery, a list in
  // parentheses or an argument of a call.
  struct RegionResult {
    String Sql;
    int Exprs = 0;
    bool Other = false;   // holds clause words or separators too
    Expr Last;
    // A single SELECT of one column: the kind of that column.
    int Selects = 0, SelectColumns = 0;
    TJetKind SelectKind = TJetKind::Unknown;
    // The columns of the answer of a SELECT, where they are known.
    bool HasColumns = false;
    OutColumns Columns;
  };
  RegionResult Region(bool arg) {
    Nest nest(*this);
    RegionResult r;
    // The SELECT of IN (SELECT ...): the values of its list are compared.
    const bool listed = std::exchange(ValuesListed, false);
    // The sources of the statements begun in this region are read by the
    // names in it, until it ends (a subquery's, while it lasts).
    struct ScopesKept {
      std::vector<Scope>& Kept;
      size_t Size;
      ~ScopesKept() { Kept.resize(Size); }
    } scopes{Scopes, Scopes.size()};
    auto enterScope = [&](size_t sourcesAt) {
      Scopes.resize(scopes.Size);
      Scopes.push_back(ScopeAt(sourcesAt));
    };
    // SELECT TOP n: the first n rows in the order asked for, and every
    // row tied with the n-th.
    String top;
    bool selectSeen = false, distinct = false, unionSeen = false, orderUnsafe = false, inOrder = false;
    bool inKeys = false;   // in the keys of ORDER BY or GROUP BY
    bool inSet = false, target = false;   // in SET of UPDATE; a column to assign comes next
    // Texts whose duplicates a compound SELECT removes (UNION, EXCEPT,
    // INTERSECT) compare as the collation of its first SELECT's columns;
    // the next expression is the argument of an aggregate's DISTINCT, or
    // the value a simple CASE compares with its WHEN values.
    bool compound = false, collateNext = false;
    size_t fromPos = String::npos, orderPos = String::npos, keysPos = String::npos, selectPos = String::npos;
    std::vector<Core> cores;   // the SELECTs of the statement
    // Puts `text` in place of `erase` bytes at `at`; what stands after
    // moves with it.
    auto splice = [&](size_t at, size_t erase, const String& text) {
      r.Sql.replace(at, erase, text);
      auto move = [&](size_t& pos) {
        if (pos != String::npos && pos >= at + erase) pos = pos + text.size() - erase;
      };
      for (size_t* pos : {&fromPos, &orderPos, &keysPos, &selectPos}) move(*pos);
      for (Core& c : cores)
        for (SelectItem& item : c.Items) {
          move(item.Begin);
          move(item.End);
          move(item.NameEnd);
        }
    };
    // The item of the list being read, when there is one.
    auto item = [&]() -> SelectItem* {
      return !cores.empty() && cores.back().InList && !cores.back().Items.empty() ? &cores.back().Items.back() : nullptr;
    };
    // The text of the list just appended belongs to its item.
    auto took = [&](size_t length, size_t lastToken) {
      if (SelectItem* i = item()) {
        if (i->Begin == String::npos) i->Begin = r.Sql.size() - length;
        i->End = i->NameEnd = r.Sql.size();
        i->LastToken = lastToken;
      }
    };
    // The item ends: a value without a name of its own is called as it is
    // written (the translation writes it otherwise).
    auto endItem = [&] {
      SelectItem* i = item();
      if (!i || i->Begin == String::npos || i->Named || i->Star) return;
      String written = Jet.substr(T[i->FirstToken].At, T[i->LastToken].Stop - T[i->FirstToken].At);
      if (r.Sql.compare(i->Begin, i->End - i->Begin, written) != 0) {
        if (i->Name.empty()) i->Name = written;
        splice(i->End, 0, " AS " + QuoteName(i->Name));
        i->NameEnd = i->End + 4 + QuoteName(i->Name).size();
        i->Named = true;
      } else if (i->Name.empty()) {
        i->Name = written;
      }
    };
    auto endList = [&] {
      if (cores.empty() || !cores.back().InList) return;
      endItem();
      cores.back().InList = false;
    };
    // The SELECT's list, FROM and conditions are complete: "*" stands for
    // the columns named one by one where their texts are collated, and
    // the answer's columns are known.
    auto endCore = [&] {
      if (cores.empty() || cores.back().Ended) return;
      endList();
      Core& c = cores.back();
      c.Ended = true;
      bool known = true;
      if (c.Collated) known = ExpandStars(c, true, splice);
      OutColumns columns;
      for (const SelectItem& i : c.Items) {
        if (!i.Star) {
          columns.push_back({i.Name, i.Kind, i.Whole, i.Read});
          continue;
        }
        std::vector<std::pair<String, OutColumn>> star;
        known = known && StarColumns(c, i, star);
        for (auto& s : star) columns.push_back(s.second);
      }
      if (cores.size() == 1 && known && !c.Items.empty()) {
        r.HasColumns = true;
        r.Columns = std::move(columns);
      }
    };
    auto finish = [&] {
      endCore();
      if (!top.empty()) {
        if (orderPos == String::npos) {
          r.Sql += " LIMIT " + top;
        } else {
          if (orderUnsafe || distinct || unionSeen || fromPos == String::npos || fromPos > orderPos)
            throw EADOError("带 ORDER BY 的 SELECT TOP 只能用于一个没有 DISTINCT 的 SELECT，并按表达式排序（不按列号或 "
                            "AS 给的名称）", Shown);
          // The rows ranked at most n are the first n and those tied with
          // the n-th. Where the rows come from a SELECT TOP of their own,
          // the ranking is a column of a SELECT around the statement (its
          // rows are not read twice, nor is the inner text written twice);
          // else the ranking is the statement's own, once more (its
          // parameter markers are numbered: the copies take the same
          // values).
          String from = r.Sql.substr(fromPos, orderPos - fromPos);
          if (from.find("jet_rank") == String::npos || cores.size() != 1 || !RankAround(cores[0], r, top, selectPos,
                                                                                        fromPos, orderPos, keysPos,
                                                                                        splice)) {
            String keys = r.Sql.substr(keysPos);
            r.Sql += " LIMIT (SELECT count(*) FROM (SELECT rank() OVER (ORDER BY" + keys + ") AS jet_rank" + from +
                     ") WHERE jet_rank <= " + top + ")";
          }
        }
      }
      top.clear();
      selectSeen = distinct = unionSeen = orderUnsafe = inOrder = inKeys = compound = false;
      fromPos = orderPos = keysPos = selectPos = String::npos;
      cores.clear();
    };
    for (;;) {
      const Token& k = T[P];
      if (k.K == Token::End || (k.K == Token::Symbol && k.Text == ")")) break;
      if (arg && k.K == Token::Symbol && k.Text == ",") break;
      if (InDefinition && k.K == Token::Symbol && k.Text == ";") break;
      if (k.K == Token::Symbol && (k.Text == "," || k.Text == ";")) {
        if (k.Text == ";") {
          finish();
          StatementParams = ParamsSeen;   // the next statement numbers its markers from 1
          Scopes.resize(scopes.Size);
        }
        bool nextItem = k.Text == "," && item();
        if (nextItem) endItem();
        r.Sql += k.Pre + k.Text;
        r.Other = true;
        target = inSet && k.Text == ",";
        ++P;
        if (nextItem) cores.back().Items.push_back({});
        continue;
      }
      if (Depth == 1 && (P == 0 || IsSym(P - 1, ";")) && (IsWordAt(P, "CREATE") || IsWordAt(P, "ALTER"))) {
        r.Sql += Definition();
        r.Other = true;
        continue;
      }
      String u = k.K == Token::Word ? UpperCase(k.Text) : String();
      bool joinSide = (u == "LEFT" || u == "RIGHT") && !IsSym(P + 1, "(");
      if (k.K == Token::Word && (IsClauseWord(u) || joinSide)) {
        r.Other = true;
        if (!InList(u, {"ASC", "DESC", "COLLATE", "AS"})) inKeys = false;
        inSet = target = u == "SET";
        if (u == "AS" && (T[P + 1].K == Token::Word || T[P + 1].K == Token::Bracket)) {
          // A name given with AS stands as it is written.
          r.Sql += k.Pre + k.Text + T[P + 1].Pre + T[P + 1].Text;
          if (SelectItem* i = item()) {
            i->Named = true;
            i->Name = Bare(T[P + 1]);
            i->NameEnd = r.Sql.size();
          }
          P += 2;
          continue;
        }
        if (item() && InList(u, {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "EXCEPT", "INTERSECT",
                                 "LIMIT", "INTO"})) {
          endList();
          if (u == "FROM") cores.back().FromToken = P;
        }
        if (InList(u, {"UNION", "EXCEPT", "INTERSECT"})) endCore();
        if (u == "DISTINCTROW" || u == "DISTINCT") {
          r.Sql += k.Pre + "DISTINCT";
          if (item() && item()->Begin == String::npos) {
            distinct = true;
            cores.back().Collated = true;
          } else if (arg) {
            collateNext = true;   // count(DISTINCT x) and the like
          }
        } else {
          if (u == "SELECT" && selectSeen && fromPos == String::npos) unionSeen = true;   // (odd; refused with TOP)
          if (u == "FROM" && selectSeen && fromPos == String::npos) fromPos = r.Sql.size();
          if (u == "UNION" || u == "EXCEPT" || u == "INTERSECT") unionSeen = true;
          if ((u == "ORDER" || u == "GROUP") && IsWordAt(P + 1, "BY")) {
            if (u == "ORDER" && orderPos == String::npos) {
              orderPos = r.Sql.size();
              r.Sql += k.Pre + k.Text + T[P + 1].Pre + T[P + 1].Text;
              keysPos = r.Sql.size();
              inOrder = true;
            } else {
              r.Sql += k.Pre + k.Text + T[P + 1].Pre + T[P + 1].Text;
            }
            P += 2;
            inKeys = true;
            continue;
          }
          r.Sql += k.Pre + k.Text;
          if (item() && u != "SELECT" && !(u == "ALL" && item()->Begin == String::npos)) {
            // CASE ... END and the like in the list.
            took(k.Text.size(), P);
            item()->Other = true;
            if (item()->Exprs == 0) item()->FirstToken = P;
          }
        }
        ++P;
        if (u == "SELECT") {
          endCore();
          if (!selectSeen) selectPos = r.Sql.size() - k.Text.size();
          selectSeen = true;
          ++r.Selects;
          r.SelectColumns = 0;
          compound = compound || CompoundFollows(Plain);
          cores.push_back({});
          cores.back().Collated = compound;
          cores.back().InList = true;
          cores.back().Items.push_back({});
          enterScope(FromOf(P));
        }
        // The table an UPDATE, DELETE or INSERT writes.
        if (u == "UPDATE" || u == "INSERT" || u == "DELETE") {
          size_t at = P;
          if (IsWordAt(at, "OR") && T[at + 1].K == Token::Word) at += 2;   // UPDATE OR IGNORE
          if (u == "DELETE" ? IsWordAt(at, "FROM") : u == "INSERT" ? IsWordAt(at, "INTO") : true)
            enterScope(u == "UPDATE" ? at : at + 1);
        }
        // CASE x WHEN a: x is compared with each value.
        if (u == "CASE" && !IsWordAt(P, "WHEN")) collateNext = true;
        // TOP n right after SELECT (and DISTINCT or ALL).
        if ((u == "SELECT" || u == "DISTINCT" || u == "DISTINCTROW" || u == "ALL") && selectSeen &&
            fromPos == String::npos && top.empty() && IsWordAt(P, "TOP") && T[P + 1].K == Token::Number) {
          top = T[P + 1].Text;
          for (char c : top)
            if (!std::isdigit((unsigned char)c)) throw EADOError("TOP 后的行数 " + top + " 无效", Shown);
          P += 2;
          if (IsWordAt(P, "PERCENT")) throw EADOError("不支持 SELECT TOP n PERCENT", Shown);
        }
        continue;
      }
      if (target) {
        // column = value: an assignment, not a comparison.
        target = false;
        Expr column = Parse(lCompare + 1);
        Append(r.Sql, column.Pre + column.Text());
        if (IsSym(P, "=")) {
          r.Sql += T[P].Pre + "=";
          ++P;
        }
        r.Other = true;
        continue;
      }
      size_t firstToken = P;
      Expr e = Parse(lOr);
      SelectItem* listItem = item();
      if (listItem) {
        ++r.SelectColumns;
        r.SelectKind = e.Kind;
        if (listItem->Exprs++ == 0 && !listItem->Other) listItem->FirstToken = firstToken;
        listItem->Kind = listItem->Exprs == 1 && !listItem->Other ? e.Kind : TJetKind::Unknown;
        listItem->Whole = listItem->Exprs == 1 && !listItem->Other && e.Whole;
        listItem->Read = listItem->Exprs == 1 && !listItem->Other && e.IsName;
        if (listItem->Exprs == 1 && !listItem->Other && (e.Sql == "*" || (e.IsName && e.Raw.empty()))) {
          listItem->Star = true;
          if (e.Sql != "*") listItem->Qualifier = Bare(T[P - 3]);
        } else if (e.IsName && !AsFollows()) {
          listItem->Name = e.Raw;
        }
      }
      if (AsFollows()) {
        // What the name stands for, for the next run over the text.
        String name = UpperCase(Bare(T[P + 1]));
        auto [it, added] = Found.emplace(name, TAliasKind{e.Kind, e.Whole});
        if (!added && it->second.Kind != e.Kind) it->second.Kind = TJetKind::Unknown;
        if (!added) it->second.Whole = it->second.Whole && e.Whole;
      }
      if (inOrder && inKeys && (e.IsNumber || (e.IsName && Aliases.count(UpperCase(e.Raw))))) orderUnsafe = true;
      if (inKeys && MayBeText(e.Kind) && !e.IsNumber) {
        // Texts sort and group without regard to case: by their key in the
        // file's own order (SQLite sorts it as fast as the texts
        // themselves), or by the collation where the key would not do.
        if (Plain) RefuseStored("按文本排序或分组（ORDER BY、GROUP BY）不区分大小写和全角半角，SQLite 没有这样的次序");
        if (KeyServes(e, inOrder && unionSeen, cores)) SortKey(e);
        else Collate(e);
      } else if (collateNext && MayBeText(e.Kind) && !e.IsNumber) {
        if (Plain) RefuseStored("CASE x WHEN 或 DISTINCT 按文本比较时不区分大小写和全角半角，SQLite 没有这样的比较");
        Collate(e);
      } else if (((inKeys && !(inOrder && unionSeen)) || collateNext) && e.IsName && !NamesOtherColumn(e, cores)) {
        // A money column sorts, groups and is compared by its amount (not
        // in the ORDER BY of a compound SELECT, which names only its
        // columns).
        ReadAmount(e);
      } else if (listItem && cores.back().Collated && MayBeText(e.Kind) && !e.IsNumber && !listItem->Star &&
                 listItem->Exprs == 1 && !listItem->Other) {
        // DISTINCT and the duplicates a compound SELECT removes: one row
        // for texts that differ in case only, whatever computes them. The
        // column keeps its name.
        if (Plain) RefuseTextDuplicates();
        Collate(e);
      } else if (listItem && (listed || (cores.back().Collated && !Plain)) && e.IsName &&
                 e.Kind == TJetKind::Currency && !listItem->Star && listItem->Exprs == 1 && !listItem->Other) {
        // The values IN compares with, and those DISTINCT and a compound
        // SELECT keep one row of: a money column's amounts as every reading
        // of an amount reads them ('1,234.5' a tool wrote and 1234.5 are
        // one). The column keeps its name. (Not in a view the file keeps:
        // its column would lose its kind.)
        ReadAmount(e);
      }
      collateNext = false;
      // A column of the answer a date computes is its storage text; one
      // the file keeps that computes an amount of money says so by its
      // type, for whoever reads the view's text (the program's schema).
      // (So is, in a query, a date kept as its day number among clause
      // words, whatever reads it there.)
      if (listItem || (r.Other && !Plain)) Materialize(e);
      if (listItem && Plain && e.Kind == TJetKind::Currency && !e.IsName) {
        e.BecomeOperandOf(TJetKind::Currency, lNone);
        e.Wrap("CAST(", " AS CURRENCY)");
      }
      // An amount the answer gives, with all its digits, for its field.
      if (ExactOutput && Depth == 1 && listItem && e.Kind == TJetKind::Currency && listItem->Exprs == 1 &&
          !listItem->Other)
        e.AskExact();
      Append(r.Sql, e.Pre + e.Text());
      took(e.Text().size(), P - 1);
      ++r.Exprs;
      r.Last = std::move(e);
      if (listItem && (T[P].K == Token::Bracket ||
                       (T[P].K == Token::Word && !IsClauseWord(UpperCase(T[P].Text)) && BinaryLevel() == lNone))) {
        // A name given without AS.
        r.Sql += T[P].Pre + T[P].Text;
        listItem->Named = true;
        listItem->Name = Bare(T[P]);
        listItem->NameEnd = r.Sql.size();
        ++P;
      }
    }
    finish();
    if (r.Selects != 1 || r.SelectColumns != 1) r.SelectKind = TJetKind::Unknown;
    return r;
  }

  // The tables and subqueries a FROM clause reads: the name that
  // qualifies their columns, and the columns.
  struct Source {
    String Name;
    const OutColumns* Columns = nullptr;   // the schema's or a translated subquery's; nullptr: not known
    size_t Open = String::npos;            // the "(" of a subquery
  };
  // Reads the list of a FROM clause from token `i`; false where a source's
  // columns are not known (or are merged, as NATURAL and USING do). With
  // `any`, the sources whose columns are not known (a subquery not yet
  // translated, a name the file has no readable table of) are kept as
  // such, and NATURAL and USING read on: what the names of the statement's
  // clauses may read.
  bool ReadSources(size_t& i, std::vector<Source>& out, bool any = false) const {
    auto joinWord = [&](size_t j) {
      return InList(UpperCase(T[j].Text), {"INNER", "OUTER", "FULL", "CROSS", "JOIN", "NATURAL"}) ||
             ((IsWordAt(j, "LEFT") || IsWordAt(j, "RIGHT")) && !IsSym(j + 1, "("));
    };
    for (;;) {
      Source s;
      bool group = false;
      if (IsSym(i, "(")) {
        size_t close = Match[i];
        if (close == String::npos) return false;
        if (IsWordAt(i + 1, "SELECT")) {
          auto it = SubqueryColumns.find(i);
          if (it != SubqueryColumns.end()) s.Columns = &it->second;
          else if (any) s.Open = i;
          else return false;
        } else {
          // (a JOIN b ON ...) JOIN c: the sources in the parentheses.
          size_t j = i + 1;
          if (!ReadSources(j, out, any) || j != close) return false;
          group = true;
        }
        i = close + 1;
      } else if ((T[i].K == Token::Word && !IsClauseWord(UpperCase(T[i].Text)) && !joinWord(i)) ||
                 T[i].K == Token::Bracket) {
        s.Name = Bare(T[i]);
        ++i;
        while (IsSym(i, ".") && (T[i + 1].K == Token::Word || T[i + 1].K == Token::Bracket)) {
          s.Name = Bare(T[i + 1]);   // main.T
          i += 2;
        }
        s.Columns = Schema ? Schema->Columns(s.Name) : nullptr;
        if (!s.Columns && !any) return false;
      } else {
        return false;
      }
      if (!group) {
        if (IsWordAt(i, "AS")) ++i;
        if ((T[i].K == Token::Word && !IsClauseWord(UpperCase(T[i].Text)) && !joinWord(i)) ||
            T[i].K == Token::Bracket) {
          s.Name = Bare(T[i]);
          ++i;
        }
        if (s.Name.empty() && !any) return false;
        out.push_back(std::move(s));
      }
      if (IsWordAt(i, "USING") || IsWordAt(i, "NATURAL")) {
        if (!any) return false;
        if (IsWordAt(i, "USING") && IsSym(i + 1, "(") && Match[i + 1] != String::npos) i = Match[i + 1] + 1;
      }
      if (IsWordAt(i, "ON")) {
        // Its condition, up to the next source or the clause's end.
        for (++i; T[i].K != Token::End && !IsSym(i, ")") && !IsSym(i, ";") && !IsSym(i, ",") && !joinWord(i) &&
                  !(T[i].K == Token::Word && InList(UpperCase(T[i].Text), {"WHERE", "GROUP", "HAVING", "ORDER",
                                                                           "UNION", "EXCEPT", "INTERSECT"}));
             ++i)
          if (IsSym(i, "(") && Match[i] != String::npos) i = Match[i];
      }
      if (IsSym(i, ",")) {
        ++i;
        continue;
      }
      if (IsWordAt(i, "NATURAL") && !any) return false;
      bool joined = false;
      while (joinWord(i)) {
        joined = true;
        ++i;
      }
      if (!joined) return true;
    }
  }

  // The sources whose columns the names of a statement read: those of the
  // SELECT, UPDATE, DELETE or INSERT being translated; the scopes of the
  // statements around it (a subquery reads the columns of its own sources
  // first, then those of the statement around it) stand before it.
  struct Scope {
    std::vector<Source> Sources;
    bool Complete = true;   // every source of its list was read
  };
  std::vector<Scope> Scopes;
  // The columns of a table as a source of the names in its definition's
  // expressions.
  struct ScopePushed {
    std::vector<Scope>& Scopes;
    ScopePushed(std::vector<Scope>& scopes, const String& table, const OutColumns* columns) : Scopes(scopes) {
      Scope s;
      s.Sources.push_back({table, columns});
      s.Complete = columns != nullptr;
      Scopes.push_back(std::move(s));
    }
    ~ScopePushed() { Scopes.pop_back(); }
  };
  // A name read a subquery's columns before the subquery was translated:
  // a second run over the text knows them (from this run's).
  bool MissedSubquery = false;
  const std::map<size_t, OutColumns>* PriorSubqueryColumns = nullptr;
  // Columns looked at for the names of the text, up to a bound.
  size_t NamesCompared = 0;
  static constexpr size_t kNamesCompared = size_t(1) << 22;

  // The sources read from the list at token `i` (the FROM of a SELECT or
  // DELETE, the table of an UPDATE or INSERT); npos for none.
  Scope ScopeAt(size_t i) const {
    Scope scope;
    if (i == String::npos) return scope;
    size_t j = i;
    scope.Complete = ReadSources(j, scope.Sources, true);
    for (const Source& s : scope.Sources) scope.Complete = scope.Complete && (s.Columns || s.Open != String::npos);
    return scope;
  }
  // The FROM of the SELECT whose list begins at token `i`: the first FROM
  // at its level of parentheses before the SELECT ends; npos for none.
  size_t FromOf(size_t i) const {
    for (; i < T.size() && T[i].K != Token::End; ++i) {
      if (IsSym(i, "(")) {
        if (Match[i] == String::npos) return String::npos;
        i = Match[i];
      } else if (IsSym(i, ")") || IsSym(i, ";")) {
        return String::npos;
      } else if (T[i].K == Token::Word) {
        String u = UpperCase(T[i].Text);
        if (u == "FROM") return i + 1;
        if (InList(u, {"UNION", "EXCEPT", "INTERSECT", "WHERE", "GROUP", "HAVING", "ORDER", "LIMIT"}))
          return String::npos;
      }
    }
    return String::npos;
  }
  // The columns of a source where they are known by now (a subquery's once
  // it is translated, in this run or the one before).
  const OutColumns* ColumnsOf(const Source& s) {
    if (s.Columns) return s.Columns;
    if (s.Open == String::npos) return nullptr;
    auto it = SubqueryColumns.find(s.Open);
    if (it != SubqueryColumns.end()) return &it->second;
    if (PriorSubqueryColumns) {
      auto prior = PriorSubqueryColumns->find(s.Open);
      if (prior != PriorSubqueryColumns->end()) return &prior->second;
    }
    MissedSubquery = true;
    return nullptr;
  }
  // The kind of the column a name reads, `qualifier.name` or `name` alone:
  // the column of that source (a table, a view, a subquery, by its name or
  // the name given to it) or of the one source that has such a column,
  // among the sources of the statement the name stands in, then of those
  // around it. Where the sources cannot tell (one of them is not known, a
  // name outside every statement's sources), the kind the name has in
  // every table and view of the file.
  TJetKind ColumnKind(const String& qualifier, const String& name, bool& whole) {
    whole = false;
    if (!Schema) return TJetKind::Unknown;
    // (Names as SQLite matches them: ASCII letters without regard to case.)
    auto same = [](const String& a, const String& b) {
      return a.size() == b.size() && sqlite3_strnicmp(a.data(), b.data(), int(a.size())) == 0;
    };
    auto byName = [&] {
      whole = Schema->Whole(name);
      return Schema->Kind(name);
    };
    bool unsure = false;   // a source that may have the column is not known
    for (size_t k = Scopes.size(); k-- > 0;) {
      int found = 0;
      TJetKind kind = TJetKind::Unknown;
      bool named = false;
      for (const Source& s : Scopes[k].Sources) {
        if (!qualifier.empty() && !same(s.Name, qualifier)) continue;
        named = true;
        const OutColumns* columns = ColumnsOf(s);
        if (!columns) {
          unsure = true;
          continue;
        }
        // A text of many names over many wide tables is not read column
        // by column past a bound: its names are then taken by the name.
        if ((NamesCompared += columns->size()) > kNamesCompared) return byName();
        for (const OutColumn& c : *columns) {
          if (!same(c.Name, name)) continue;
          if (found++ == 0) {
            kind = c.Kind;
            whole = c.Whole;
          } else if (c.Kind != kind || c.Whole != whole) {
            kind = TJetKind::Unknown;   // (SQLite calls the name ambiguous)
            whole = false;
          }
        }
      }
      if (found) return kind;
      if (!qualifier.empty() && named) return unsure ? byName() : TJetKind::Unknown;
      if (unsure || !Scopes[k].Complete) return byName();
    }
    if (!qualifier.empty()) {
      // A table named outside the statements' sources.
      if (const auto* columns = Schema->Columns(qualifier)) {
        for (const OutColumn& c : *columns)
          if (same(c.Name, name)) {
            whole = c.Whole;
            return c.Kind;
          }
        return TJetKind::Unknown;
      }
    }
    // Outside every statement's sources (a statement without FROM, the
    // columns of CREATE INDEX): by the name.
    return Scopes.empty() || !qualifier.empty() ? byName() : TJetKind::Unknown;
  }

  // The columns a "*" or "q.*" of the SELECT stands for, each with the
  // name of its source.
  bool StarColumns(const Core& c, const SelectItem& star, std::vector<std::pair<String, OutColumn>>& out) const {
    if (c.FromToken == String::npos) return false;
    std::vector<Source> sources;
    size_t i = c.FromToken + 1;
    if (!ReadSources(i, sources)) return false;
    for (const Source& s : sources) {
      if (!star.Qualifier.empty() && UpperCase(star.Qualifier) != UpperCase(s.Name)) continue;
      for (const OutColumn& col : *s.Columns) out.push_back({s.Name, col});
    }
    return !out.empty();
  }

  // Writes each "*" of the SELECT's list as its columns one by one, the
  // texts collated where `collate` says; false where a source is not known
  // (that "*" stays).
  template <class Splice>
  bool ExpandStars(Core& c, bool collate, Splice& splice) {
    bool all = true;
    for (size_t n = c.Items.size(); n-- > 0;) {
      SelectItem star = c.Items[n];
      if (!star.Star) continue;
      std::vector<std::pair<String, OutColumn>> columns;
      if (!StarColumns(c, star, columns)) {
        all = false;
        continue;
      }
      String text;
      std::vector<SelectItem> items;
      for (auto& [source, col] : columns) {
        if (!text.empty()) text += ", ";
        SelectItem one;
        one.Begin = star.Begin + text.size();
        const String column = QuoteName(source) + "." + QuoteName(col.Name);
        const bool amount = collate && col.Kind == TJetKind::Currency && !Plain;   // (as a column named)
        text += amount ? "jet_amount(" + column + ")" : column;
        one.End = star.Begin + text.size();
        if (collate && MayBeText(col.Kind)) {
          if (Plain) RefuseTextDuplicates();
          text += " COLLATE jet AS " + QuoteName(col.Name);
          one.Named = true;
        } else if (amount) {
          text += " AS " + QuoteName(col.Name);
          one.Named = true;
        }
        one.NameEnd = star.Begin + text.size();
        one.Name = col.Name;
        one.Kind = col.Kind;
        one.Whole = col.Whole;
        one.Exprs = 1;
        items.push_back(std::move(one));
      }
      c.Items.erase(c.Items.begin() + ptrdiff_t(n));
      splice(star.Begin, star.End - star.Begin, text);
      c.Items.insert(c.Items.begin() + ptrdiff_t(n), items.begin(), items.end());
    }
    return all;
  }

  // SELECT TOP n ... ORDER BY k as a SELECT around the statement that keeps
  // the rows ranked n or better by k; false where its list has a "*" whose
  // columns are not known.
  template <class Splice>
  bool RankAround(Core& c, RegionResult& r, const String& top, size_t& selectPos, size_t& fromPos,
                  size_t& orderPos, size_t& keysPos, Splice& splice) {
    if (!ExpandStars(c, false, splice) || selectPos == String::npos) return false;
    String inner, outer;
    for (size_t n = 0; n < c.Items.size(); ++n) {
      const SelectItem& i = c.Items[n];
      if (i.Begin == String::npos) return false;
      String column = "jet_c" + IntToStr(Int64(n + 1));
      inner += (n ? ", " : "") + r.Sql.substr(i.Begin, i.End - i.Begin) + " AS " + column;
      outer += (n ? ", " : "") + column + " AS " + QuoteName(i.Name);
    }
    String keys = r.Sql.substr(keysPos);
    String from = r.Sql.substr(fromPos, orderPos - fromPos);
    r.Sql = r.Sql.substr(0, selectPos) + "SELECT " + outer + " FROM (SELECT " + inner +
            ", rank() OVER (ORDER BY" + keys + ") AS jet_rank" + from + ") WHERE jet_rank <= " + top +
            " ORDER BY jet_rank";
    return true;
  }

  [[noreturn]] void RefuseTextDuplicates() const {
    RefuseStored("DISTINCT、UNION、EXCEPT、INTERSECT 去掉的重复文本不区分大小写和全角半角，SQLite 没有这样的比较");
  }
  // Whether UNION, EXCEPT or INTERSECT follows at this level before the
  // statement or the parentheses end; with `removing`, one that removes
  // duplicates (not UNION ALL).
  bool CompoundFollows(bool removing = false) const {
    for (size_t i = P; i < T.size() && T[i].K != Token::End; ++i) {
      const Token& t = T[i];
      if (t.K == Token::Symbol) {
        if (t.Text == "(") {
          if (Match[i] == String::npos) return false;
          i = Match[i];
        } else if (t.Text == ")" || t.Text == ";") {
          return false;
        }
      } else if (t.K == Token::Word && InList(UpperCase(t.Text), {"UNION", "EXCEPT", "INTERSECT"})) {
        if (!removing || !(IsWordAt(i, "UNION") && IsWordAt(i + 1, "ALL"))) return true;
      }
    }
    return false;
  }

  static String QuoteName(const String& name) {
    String out = "\"";
    for (char c : name) {
      if (c == '"') out += '"';
      out += c;
    }
    return out + "\"";
  }

  // The operator at P, its level and whether it takes NOT before it.
  int BinaryLevel() const {
    const Token& k = T[P];
    if (k.K == Token::Symbol) {
      const String& s = k.Text;
      if (s == "=" || s == "<>" || s == "<" || s == ">" || s == "<=" || s == ">=" || s == "!=") return lCompare;
      if (s == "&") return lConcat;
      if (s == "+" || s == "-") return lAdd;
      if (s == "\\") return lIntDiv;
      if (s == "*" || s == "/") return lMul;
      if (s == "^") return lPower;
      if (s == "||") return lJoin;
      return lNone;
    }
    if (k.K != Token::Word) return lNone;
    String u = UpperCase(k.Text);
    if (u == "OR") return lOr;
    if (u == "AND") return lAnd;
    if (u == "LIKE" || u == "IS" || u == "IN" || u == "BETWEEN") return lCompare;
    if (u == "NOT" && (IsWordAt(P + 1, "LIKE") || IsWordAt(P + 1, "IN") || IsWordAt(P + 1, "BETWEEN"))) return lCompare;
    if (u == "MOD") return lMod;
    return lNone;
  }

  // An operand of an operator written as a SQLite operator at `level`.
  static bool NeedsParens(const Expr& e, int level) { return e.Prec != lNone && e.Prec <= level; }
  static String Operand(const Expr& e, int level) {
    return NeedsParens(e, level) ? "(" + e.Text() + ")" : e.Text();
  }
  // The level of an operator in SQLite's grammar, where operators of one
  // level bind left to right (a chain a AND b AND c needs no parentheses,
  // which SQLite's parser could hold only a few levels of); 0 for the
  // others.
  static int SqlGroup(const String& op) {
    String o = UpperCase(Trim(op));
    if (o == "OR") return 1;
    if (o == "AND") return 2;
    if (o == "=" || o == "<>") return 3;
    if (o == "<" || o == "<=" || o == ">" || o == ">=") return 4;
    if (o == "+" || o == "-") return 5;
    if (o == "*") return 6;
    if (o == "||") return 7;
    return 0;
  }
  static Expr Native(Expr l, const String& op, const Expr& r, int level, TJetKind kind) {
    int group = SqlGroup(op);
    bool parens = NeedsParens(l, level) && !(group != 0 && l.Prec == level && l.Group == group);
    Expr e = std::move(l);
    e.BecomeOperandOf(kind, level);
    e.Group = group;
    if (parens) e.Wrap("(", ")");
    Append(e.Sql, op);
    Append(e.Sql, r.Pre + Operand(r, level));
    return e;
  }
  // name(l, rest): a call around the left operand.
  static Expr CallAround(Expr l, const String& name, const String& rest, TJetKind kind) {
    l.BecomeOperandOf(kind, lNone);
    l.Wrap(name + "(", rest + ")");
    return l;
  }
  // Whether ORDER BY or GROUP BY may take a text's key (jet_key) instead of
  // the text under the collation: the same order, the same groups and the
  // same rows of each group, but not where
  //  - the keys are a compound SELECT's ORDER BY, which names only its
  //    columns;
  //  - the key is a name a column of the SELECT is given (SQLite takes a
  //    name alone for that column, a name in a call for the file's);
  //  - an index that compares by the collation may give the order (a file
  //    whose tool made one: a column of that name, or an expression);
  //  - the file's texts are UTF-16, whose order of bytes is not that of
  //    the characters.
  bool KeyServes(const Expr& e, bool compoundOrder, const std::vector<Core>& cores) const {
    if (compoundOrder || (Schema && !Schema->KeysSort())) return false;
    if (e.IsName) {
      String name = UpperCase(e.Raw);
      if (Aliases.count(name)) return false;
      if (!cores.empty())
        for (const SelectItem& i : cores.back().Items)
          if (i.Named && UpperCase(i.Name) == name) return false;
      return !Schema || !Schema->JetIndexed(e.Raw);
    }
    return !Schema || !Schema->JetIndexedExpressions();
  }
  // Whether a name alone stands for a column of the SELECT given that name
  // with AS whose value is not the source's column of that name (SQLite
  // takes a name alone in ORDER BY or GROUP BY for that column, a name in
  // a call for the source's).
  bool NamesOtherColumn(const Expr& e, const std::vector<Core>& cores) const {
    if (cores.empty()) return false;
    const String name = UpperCase(e.Raw);
    for (const SelectItem& i : cores.back().Items)
      if (i.Named && UpperCase(i.Name) == name &&
          !(i.Exprs == 1 && !i.Other && i.FirstToken == i.LastToken && UpperCase(Bare(T[i.FirstToken])) == name))
        return true;
    return false;
  }
  // The text's key: a text whose order in bytes is the collation's order
  // of texts, equal where the collation calls them equal (jet_key).
  static void SortKey(Expr& e) {
    e.BecomeOperandOf(e.Kind, lNone);
    e.Wrap("jet_key(", ")");
  }
  // The expression compared by Jet's collation of texts.
  static void Collate(Expr& e) {
    TJetKind kind = e.Kind;
    bool parens = e.Prec != lNone;
    e.BecomeOperandOf(kind, lNone);
    if (parens) e.Wrap("(", ")");
    e.Sql += " COLLATE jet";
  }
  // A date's day number, for a comparison with a number.
  static void Days(Expr& e) {
    if (e.Kind != TJetKind::Date) return;
    if (e.DayNumber) {
      e.BecomeOperandOf(TJetKind::Number, lNone);   // (one already)
      return;
    }
    if (IsComputedDate(e)) {
      // A date computed step by step: its day number as it is (-0.25 is
      // below 0, though its storage text is that of 0.25).
      e.Front.back() = "jet_arith_days(";
      e.BecomeOperandOf(TJetKind::Number, lNone);
      return;
    }
    e.BecomeOperandOf(TJetKind::Number, lNone);
    e.Wrap("jet_days(", ")");
  }
  // Whether a date is one its arithmetic computes step by step in a query
  // (jet_arith), whose day number may be below 0 with the storage text of
  // one above it.
  static bool IsComputedDate(const Expr& e) {
    return e.Kind == TJetKind::Date && e.ChainOp == 'a' && !e.Front.empty() && e.Front.back() == "jet_arith(";
  }
  // A text column against a number: Jet refuses the comparison rather
  // than compare the text's characters with the number's.
  void CheckComparable(const Expr& a, const Expr& b) const {
    if (Sqlite) return;   // (SQLite compares them)
    auto textColumn = [](const Expr& e) { return e.IsName && e.Kind == TJetKind::Text; };
    auto number = [](const Expr& e) { return IsNumeric(e.Kind) && !e.IsParam; };
    if ((textColumn(a) && number(b)) || (number(a) && textColumn(b)))
      throw EADOError("条件表达式中的数据类型不匹配（文本与数字比较）", Shown);
  }
  // l op r for = <> < > <= >=.
  Expr Compare(Expr l, const String& op, Expr r) {
    CheckComparable(l, r);
    ReadAmount(l);
    ReadAmount(r);
    if ((l.Kind == TJetKind::Date && IsNumeric(r.Kind)) || (IsNumeric(l.Kind) && r.Kind == TJetKind::Date) ||
        (l.Kind == TJetKind::Date && r.Kind == TJetKind::Date && (l.DayNumber || r.DayNumber))) {
      // (Dates one of which is a day number: by their day numbers.)
      Days(l);
      Days(r);
    } else if (MayBeText(l.Kind) && MayBeText(r.Kind)) {
      auto textColumn = [](const Expr& e) { return e.IsName && e.Kind == TJetKind::Text; };
      String o = Trim(op);
      if (o == "=" && (textColumn(l) || textColumn(r))) return EqualText(std::move(l), op, std::move(r));
      bool range = o == "<" || o == "<=" || o == ">" || o == ">=";
      bool lColumn = textColumn(l);
      bool above = (o[0] == '>') == lColumn;   // the column above the value
      if (range && (textColumn(l) || textColumn(r)) && Simple(lColumn ? r : l) &&
          !BoundHoldsAll(lColumn ? r : l, above ? 0 : 2)) {
        // column >= value, column < value: also within the bounds every
        // text so placed lies in, which an index of the column reads (a
        // range of document numbers).
        String c = (lColumn ? l : r).Text(), v = (lColumn ? r : l).Text();
        Collate(l);
        Expr e = Native(std::move(l), op, r, lCompare, TJetKind::Number);
        e.Wrap("(", String(" AND ") + c + (above ? " >= jet_bound(" + v + ", 0))" : " < jet_bound(" + v + ", 2))"));
        e.BecomeOperandOf(TJetKind::Number, lNone);
        return e;
      }
      Collate(l);
    }
    return Native(std::move(l), op, r, lCompare, TJetKind::Number);
  }
  // A value whose text the bounds of an index may hold again: a literal, a
  // parameter or a column.
  static bool Simple(const Expr& e) { return e.IsText || e.IsParam || e.IsName; }
  // Whether jet_bound(value, which) of a text literal holds every text (a
  // text that begins with a letter): the bound would only cost a
  // comparison more at every row.
  static bool BoundHoldsAll(const Expr& value, int which) {
    if (!value.IsText) return false;
    if (which == 2) return value.Raw.empty() || static_cast<unsigned char>(value.Raw[0]) >= 'A';
    return JetFixedPrefix(value.Raw.data(), value.Raw.size()) == 0;
  }
  // column = value for a text column: by the collation, and within the
  // bounds (jet_bound) every equal text lies in, which an index of the
  // column reads (a document number, a name without letters, is found at
  // once).
  static Expr EqualText(Expr l, const String& op, Expr r) {
    bool lColumn = l.IsName && l.Kind == TJetKind::Text;
    const Expr& column = lColumn ? l : r;
    const Expr& value = lColumn ? r : l;
    if (!Simple(value) || BoundHoldsAll(value, 0)) {
      // A computed value is written once: the bounds would write it three
      // times, and a value holding another such comparison nine. A text
      // that begins with a letter has bounds that hold every text.
      Collate(l);
      return Native(std::move(l), op, r, lCompare, TJetKind::Number);
    }
    if (value.IsText && JetFixedPrefix(value.Raw.data(), value.Raw.size()) == value.Raw.size()) {
      // A text that no other text equals (no letters: a Chinese name, a
      // number): the file's own equality, as fast as ever.
      return Native(std::move(l), op, r, lCompare, TJetKind::Number);
    }
    String c = column.Text(), v = value.Prec != lNone ? "(" + value.Text() + ")" : value.Text();
    Expr e;
    e.Pre = l.Pre;
    e.Sql = "(" + Operand(l, lCompare) + " COLLATE jet" + op + r.Pre + Operand(r, lCompare) + " AND " + c +
            " >= jet_bound(" + v + ", 0) AND " + c + " < jet_bound(" + v + ", 1))";
    e.Kind = TJetKind::Number;
    return e;
  }

  // An amount of money as the text & and LIKE read: Jet's text of a
  // Currency, all its digits (jet_money_text).
  static void AmountAsText(Expr& e) {
    if (e.Kind != TJetKind::Currency) return;
    e.AskExact();
    e.BecomeOperandOf(TJetKind::Text, lNone);
    e.Wrap("jet_money_text(", ")");
  }
  // A money column's value as every reading of an amount reads it
  // (jet_amount): a text a database tool wrote there is the amount its
  // digits say, a blob none. The functions of money (jet_money, its totals,
  // jet_money_text) read the column so themselves.
  // In the file (Plain) SQLite cannot read an amount from a text's digits:
  // a number is the amount, a text or a blob fails to be read.
  void ReadAmount(Expr& e) const {
    if (!(e.IsName || e.IsSubquery) || e.Kind != TJetKind::Currency) return;
    if (Plain) {
      const String c = e.Text();
      e = Stored(e.Pre, "CASE WHEN typeof(" + c + ") IN ('text', 'blob') THEN " + kStoredError + " ELSE " + c + " END",
                 TJetKind::Currency);
      return;
    }
    e.BecomeOperandOf(TJetKind::Currency, lNone);
    e.Wrap("jet_amount(", ")");
  }
  // a & b: a Null side is "", Null only when both are.
  static Expr Concat(Expr l, const String& opPre, Expr r) {
    AmountAsText(l);
    AmountAsText(r);
    bool neverNull = l.NeverNull || r.NeverNull;
    if (l.Kind == TJetKind::Text && r.Kind == TJetKind::Text && neverNull) {
      // One side is never Null: SQLite's joining, the other side's Null as "".
      auto side = [](const Expr& e) {
        return e.NeverNull ? (e.Prec != lNone ? "(" + e.Text() + ")" : e.Text()) : "coalesce(" + e.Text() + ", '')";
      };
      bool lNever = l.NeverNull, lParens = l.Prec != lNone;
      Expr e = std::move(l);
      e.BecomeOperandOf(TJetKind::Text, lConcat);
      if (!lNever) e.Wrap("coalesce(", ", '')");
      else if (lParens) e.Wrap("(", ")");
      Append(e.Sql, opPre + "||");
      Append(e.Sql, r.Pre + side(r));
      e.NeverNull = true;
      return e;
    }
    String rest = ", " + r.Text();
    if (l.CanExtend('c', lConcat)) {
      l.Extend(rest, r, TJetKind::Text);
    } else {
      l.StartChain('c', lConcat, "jet_concat", rest, r, TJetKind::Text);
    }
    l.NeverNull = neverNull;
    return l;
  }

  // A number literal that cannot take a sum or product past the range
  // of a double: |x| below 1E+290 for + and -, at most 1 for *.
  static bool HarmlessLiteral(const Expr& e, const String& op) {
    if (!e.IsNumber) return false;
    double v = std::strtod(e.Raw.c_str(), nullptr);
    return op == "*" ? std::fabs(v) <= 1 : std::fabs(v) < 1e290;
  }
  // + - * / \ Mod ^: jet_money where amounts of money meet each other or
  // whole numbers (exact to four decimals, as Jet's Currency); SQLite's
  // own operator where both kinds are otherwise numbers (and "+" of two
  // texts joins them), with jet_num around it where its value could pass
  // the range of a double (Jet's "Overflow", not infinity); else jet_arith
  // decides on the values when the query runs.
  Expr Arith(Expr l, const Token& op, Expr r, int level) {
    String o = UpperCase(op.Text);
    TJetKind lk = l.Kind, rk = r.Kind;
    bool numbers = (IsNumeric(lk) || lk == TJetKind::Null) && (IsNumeric(rk) || rk == TJetKind::Null);
    // Money with money or with a whole number is money, exact (jet_money);
    // with a Double the value is a Double (as SQLite computes it: the
    // amount is stored as the double nearest to it).
    auto exact = [](const Expr& e) { return e.Kind == TJetKind::Currency || e.Kind == TJetKind::Null || e.Whole; };
    const bool money = (o == "+" || o == "-" || o == "*") && numbers &&
                       (lk == TJetKind::Currency || rk == TJetKind::Currency) && exact(l) && exact(r);
    // + - * of whole numbers is a whole number (Jet's Long), and so are \
    // and Mod.
    const bool whole = (o == "+" || o == "-" || o == "*") ? l.Whole && r.Whole : o == "\\" || o == "MOD";
    // SQLite's operators answer numbers, whatever they are given.
    if (Sqlite) {
      Expr e = Native(std::move(l), op.Pre + op.Text, r, level, money ? TJetKind::Currency : TJetKind::Number);
      e.Whole = whole;
      return e;
    }
    if (!money) {
      ReadAmount(l);
      ReadAmount(r);
    }
    if (o == "+" || o == "-" || o == "*") {
      if (money) {
        String rest = ", '" + o + "', " + r.ExactText();
        if (l.CanExtend('m', level)) {
          l.Extend(rest, r, TJetKind::Currency);
        } else {
          l.AskExact();
          l.StartChain('m', level, "jet_money", rest, r, TJetKind::Currency, TJetKind::Currency);
        }
        return l;
      }
      if (numbers) {
        int group = SqlGroup(o);
        bool checked = l.Checked == group;
        // A product that may already be beyond a double goes on inside its
        // check only with a factor that keeps an infinity one (a literal
        // other than 0): times 0 it would be a NaN, which SQLite calls
        // Null, and the overflow would be lost. Else it goes on in
        // jet_arith, which checks each step.
        bool keepsInfinity = o != "*" || (r.IsNumber && std::strtod(r.Raw.c_str(), nullptr) != 0);
        if (l.CanExtend('n', level) || (checked && !keepsInfinity)) {
          String rest = ", '" + o + "', " + r.Text();
          if (l.CanExtend('n', level)) l.Extend(rest, r, TJetKind::Number);
          else l.StartChain('n', level, "jet_arith", rest, r, TJetKind::Number);
          l.Whole = whole;
          return l;
        }
        if (checked) {
          // The chain goes on inside its check.
          l.Front.pop_back();
          l.Sql.pop_back();
          l.Prec = level;
          l.Group = group;
        }
        bool harmless = HarmlessLiteral(l, o) || HarmlessLiteral(r, o);
        if (l.IsNumber && r.IsNumber) {
          double x = std::strtod(l.Raw.c_str(), nullptr), y = std::strtod(r.Raw.c_str(), nullptr);
          harmless = std::isfinite(o == "+" ? x + y : o == "-" ? x - y : x * y);
        }
        Expr e = Native(std::move(l), op.Pre + op.Text, r, level, TJetKind::Number);
        if (checked || !harmless) {
          e.BecomeOperandOf(TJetKind::Number, lNone);
          e.Wrap("jet_num(", ")");
          e.Checked = group;
        }
        e.Whole = whole;
        return e;
      }
      if (o == "+" && (lk == TJetKind::Text || lk == TJetKind::Null) && (rk == TJetKind::Text || rk == TJetKind::Null))
        return Native(std::move(l), op.Pre + "||", r, level, TJetKind::Text);
    }
    TJetKind kind = TJetKind::Number;
    bool ld = lk == TJetKind::Date, rd = rk == TJetKind::Date;
    if (o == "+") kind = ld || rd ? TJetKind::Date : IsNumeric(lk) || IsNumeric(rk) ? TJetKind::Number : TJetKind::Unknown;
    else if (o == "-") kind = ld != rd ? TJetKind::Date : TJetKind::Number;
    String code = o == "MOD" ? String("M") : o;
    String rest = ", '" + code + "', " + r.Text();
    if (l.CanExtend('a', level)) l.Extend(rest, r, kind);
    else l.StartChain('a', level, "jet_arith", rest, r, kind);
    l.Whole = whole;
    return l;
  }

  Expr Parse(int minLevel) {
    Nest nest(*this);
    Expr left = Unary();
    for (;;) {
      int level = BinaryLevel();
      if (level == lNone || level < minLevel) return left;
      const Token& op = T[P];
      String u = UpperCase(op.Text);
      if (level == lCompare && op.K == Token::Word) {
        left = Comparison(std::move(left));
        continue;
      }
      ++P;
      Expr right = Parse(level + 1);
      if (u == "OR" || u == "AND") left = Native(std::move(left), op.Pre + op.Text, right, level, TJetKind::Number);
      else if (level == lCompare && Plain)
        left = PlainCompare(std::move(left), op.Pre + (u == "!=" ? String("<>") : op.Text), std::move(right));
      else if (level == lCompare)
        left = Compare(std::move(left), op.Pre + (u == "!=" ? String("<>") : op.Text), std::move(right));
      else if (u == "&" && Sqlite) left = Native(std::move(left), op.Pre + op.Text, right, level, TJetKind::Number);
      else if (u == "&" && Plain) left = PlainConcat(std::move(left), op.Pre, std::move(right));
      else if (u == "&") left = Concat(Materialized(std::move(left)), op.Pre, Materialized(std::move(right)));
      else if (u == "||")
        left = Native(Materialized(std::move(left)), op.Pre + op.Text, Materialized(std::move(right)), level, TJetKind::Text);
      else left = Plain ? PlainArith(std::move(left), op, std::move(right), level) : Arith(std::move(left), op, right, level);
    }
  }

  // The expression with a date kept as its day number written as its
  // storage text (Materialize).
  Expr Materialized(Expr e) const {
    Materialize(e);
    return e;
  }

  // LIKE, IS [NOT] NULL, [NOT] IN (...), [NOT] BETWEEN a AND b after `left`.
  Expr Comparison(Expr left) {
    String words;   // "NOT" and the operator as written
    bool negated = false;
    if (IsWordAt(P, "NOT")) {
      negated = true;
      words += T[P].Pre + T[P].Text;
      ++P;
    }
    const Token& op = T[P];
    String u = UpperCase(op.Text);
    words += op.Pre + op.Text;
    ++P;
    if (u == "LIKE") {
      // Jet's wildcards and the collation's folding: jet_like.
      Expr pattern = Parse(lConcat);
      if (Plain) {
        Materialize(left);
        return PlainLike(std::move(left), pattern, negated);
      }
      Materialize(left);
      AmountAsText(left);
      String column = left.IsName && left.Kind == TJetKind::Text ? left.Text() : String();
      Expr e = CallAround(std::move(left), "jet_like", ", " + pattern.Text(), TJetKind::Number);
      if (negated) {
        e.Front.push_back("NOT ");
        e.Prec = lNot;
      } else if (!column.empty() && pattern.IsText) {
        // A text column against a pattern that begins with characters
        // without case ('20240105*', the day's document numbers): the
        // matching texts lie in a range of the column's index.
        size_t wild = pattern.Raw.find_first_of("*%?_#[");
        String lead = pattern.Raw.substr(0, wild);
        lead.resize(JetFixedPrefix(lead.data(), lead.size()));
        if (!lead.empty()) {
          String quoted = QuoteText(lead);
          e.Wrap("(", " AND " + column + " >= jet_bound(" + quoted + ", 0) AND " + column + " < jet_bound(" +
                          quoted + ", 1))");
        }
      }
      return e;
    }
    if (u == "IS") {
      if (IsWordAt(P, "NOT")) {
        words += T[P].Pre + T[P].Text;
        ++P;
      }
      Expr r = Parse(lConcat);
      // (A computed date: in the file, checked against the dates' range.)
      if (left.DayNumber && Plain) PlainDays(left);
      else if (left.DayNumber) Days(left);
      return Native(std::move(left), words, r, lCompare, TJetKind::Number);
    }
    if (u == "IN") {
      if (IsSym(P, "(") && !IsWordAt(P + 1, "SELECT")) return In(std::move(left), words);
      KeepParens = true;
      Expr r = Unary();
      KeepParens = false;
      // A subquery of one column: its kind against the value's, as "="
      // has them.
      CheckComparable(left, r);
      ReadAmount(left);
      Materialize(left);
      if (Plain && left.Kind == TJetKind::Date && IsNumeric(r.Kind)) PlainDays(left);
      else if (left.Kind == TJetKind::Date && IsNumeric(r.Kind)) Days(left);
      else if (Plain && MayBeText(left.Kind)) RefuseTextComparison();
      else if (MayBeText(left.Kind)) Collate(left);
      return Native(std::move(left), words, r, lCompare, TJetKind::Number);
    }
    // BETWEEN
    Expr low = Parse(lConcat);
    if (!IsWordAt(P, "AND")) throw EADOError("BETWEEN 缺少 AND", Shown);
    String andWord = T[P].Pre + T[P].Text;
    ++P;
    Expr high = Parse(lConcat);
    CheckComparable(left, low);
    CheckComparable(left, high);
    ReadAmount(left);
    ReadAmount(low);
    ReadAmount(high);
    auto is = [&](TJetKind k) { return left.Kind == k || low.Kind == k || high.Kind == k; };
    bool computed = left.DayNumber || low.DayNumber || high.DayNumber;
    if (computed && (is(TJetKind::Text) || is(TJetKind::Unknown))) {
      for (Expr* e : {&left, &low, &high}) Materialize(*e);
      computed = false;
    }
    if (is(TJetKind::Date) && (is(TJetKind::Number) || is(TJetKind::Currency) || computed)) {
      for (Expr* e : {&left, &low, &high}) {
        if (Plain) PlainDays(*e);
        else Days(*e);
      }
    } else if (MayBeText(left.Kind) && MayBeText(low.Kind) && MayBeText(high.Kind)) {
      if (Plain) RefuseStored("文本的大小比较（<、>、BETWEEN）不区分大小写和全角半角，SQLite 没有这样的比较");
      // A text column between two values: also within the bounds an
      // index of the column reads.
      String bounds;
      if (left.IsName && left.Kind == TJetKind::Text && Simple(low) && Simple(high) &&
          UpperCase(words).find("NOT") == String::npos && !(BoundHoldsAll(low, 0) && BoundHoldsAll(high, 2)))
        bounds = " AND " + left.Text() + " >= jet_bound(" + low.Text() + ", 0) AND " + left.Text() + " < jet_bound(" +
                 high.Text() + ", 2)";
      Collate(left);
      if (!bounds.empty()) {
        Expr e = Native(std::move(left), words, low, lCompare, TJetKind::Number);
        Append(e.Sql, andWord);
        Append(e.Sql, high.Pre + Operand(high, lCompare));
        e.Wrap("(", bounds + ")");
        e.BecomeOperandOf(TJetKind::Number, lNone);
        return e;
      }
    }
    Expr e = Native(std::move(left), words, low, lCompare, TJetKind::Number);
    Append(e.Sql, andWord);
    Append(e.Sql, high.Pre + Operand(high, lCompare));
    return e;
  }

  // value [NOT] IN (a, b, ...): each item compared with the value as "="
  // compares them (a date with numbers by its day number, a text column
  // with a number refused, texts by the collation).
  Expr In(Expr left, const String& words) {
    Expr list;
    list.Pre = T[P].Pre;
    ++P;
    std::vector<Expr> items;
    std::vector<String> separators;
    while (T[P].K != Token::End && !IsSym(P, ")")) {
      RegionResult a = Region(true);
      if (a.Exprs == 1 && !a.Other) {
        items.push_back(std::move(a.Last));
      } else {
        Expr other;
        other.Sql = a.Sql;
        items.push_back(std::move(other));
      }
      separators.push_back(IsSym(P, ",") ? T[P].Pre + "," : String());
      if (IsSym(P, ",")) ++P;
    }
    String close;
    if (IsSym(P, ")")) {
      close = T[P].Pre + ")";
      ++P;
    }
    bool dates = false, numbers = false;
    for (Expr& item : items) {
      CheckComparable(left, item);
      ReadAmount(item);
      dates = dates || item.Kind == TJetKind::Date;
      numbers = numbers || IsNumeric(item.Kind);
    }
    ReadAmount(left);
    bool computed = left.DayNumber;
    for (const Expr& item : items) computed = computed || item.DayNumber;
    if ((left.Kind == TJetKind::Date && numbers) || (IsNumeric(left.Kind) && dates) ||
        (computed && left.Kind == TJetKind::Date && dates)) {
      if (Plain) {
        PlainDays(left);
        for (Expr& item : items) PlainDays(item);
      } else {
        Days(left);
        for (Expr& item : items) Days(item);
      }
    } else if (Plain && MayBeText(left.Kind)) {
      return PlainTextIn(left, words, items);
    } else if (MayBeText(left.Kind)) {
      Collate(left);
    }
    list.Sql = "(";
    for (size_t i = 0; i < items.size(); ++i) {
      list.Sql += items[i].Pre + items[i].Text();
      list.Sql += separators[i];
    }
    list.Sql += close;
    Expr r = std::move(list);
    return Native(std::move(left), words, r, lCompare, TJetKind::Number);
  }

  // -------------------------------------------------------------------------
  // Expressions kept in the file (Plain): SQLite's own text that means what
  // Jet's means, or a refusal that says why there is none.

  // The longest expression written so; duplicated operands (a CASE reads
  // its value more than once) must not grow without end.
  static constexpr size_t kStoredLength = 256 * 1024;

  // An operand as it stands in a longer text written around it.
  static String Atom(const Expr& e) { return e.Prec != lNone ? "(" + e.Text() + ")" : e.Text(); }

  // SQLite's text `sql`, a term that needs no brackets, of the kind given.
  Expr Stored(const String& pre, const String& sql, TJetKind kind) const {
    if (sql.size() > kStoredLength)
      RefuseStored("表达式写成 SQLite 的形式后超过 " + IntToStr(Int64(kStoredLength / 1024)) + " KB");
    Expr e;
    e.Pre = pre;
    e.Sql = sql;
    e.Kind = kind;
    return e;
  }

  [[noreturn]] void RefuseTextComparison(const String& op = "=") const {
    if (op == "<" || op == "<=" || op == ">" || op == ">=")
      RefuseStored("文本的大小比较（<、>、BETWEEN）不区分大小写和全角半角，SQLite 没有这样的比较");
    RefuseStored("两个文本值的比较不区分大小写和全角半角，SQLite 没有这样的比较（与文本常量的 =、<>、IN、LIKE 除外）");
  }
  [[noreturn]] void RefuseMoney() const {
    RefuseStored("货币型（Currency）的运算在 Jet 中精确到小数点后四位，SQLite 只有双精度数的运算");
  }

  // A form that reads each of its values more than once (a CASE), written
  // with each value computed once: in a view, where a value is more than a
  // name or a literal, a subquery computes it and the form reads it by
  // name, so that a form nested in another grows the text by its own
  // length, not by the times the outer one reads it. (A CHECK, a default,
  // a generated column and an index hold no subquery: there the values
  // stand in the form; nor does a total of the view's rows stand in one.)
  using TForm = std::function<String(const std::vector<String>&)>;
  String Once(const std::vector<const Expr*>& values, const TForm& form) const {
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
      if (ViewBinds && reads > 1 && !(v->IsName || v->IsNumber || v->IsText || v->IsParam) && atom.size() > 24 &&
          Bindable(atom)) {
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
  static bool Bindable(const String& sql) {
    const String u = UpperCase(sql);
    for (const char* total : {"SUM(", "AVG(", "COUNT(", "MIN(", "MAX(", "TOTAL(", "GROUP_CONCAT(", "STRING_AGG(", "OVER"})
      if (u.find(total) != String::npos) return false;
    return true;
  }
  // (A subquery nests its value a few levels deeper than the form would:
  // SQLite reads a text nested about a hundred deep, some seven forms
  // nested in each other, each reading its value more than once; a
  // deeper one is refused as nested too deeply, SQLite's own bound.)
  // Set while a view's SELECT is written (Once).
  bool ViewBinds = false;

  // A date's day number (what jet_days gives) from its storage text `d`:
  // the days from 1899-12-30, and the time of day as a fraction of a day,
  // counted away from zero before that day, as a date's number is.
  static String DaysOf(const String& d) {
    return "(julianday(substr(" + d + ", 1, 10)) - 2415018.5 + (1 - 2 * (" + d + " < '1899-12-30')) * ((substr(" + d +
           ", 12, 2) * 3600 + substr(" + d + ", 15, 2) * 60 + substr(" + d + ", 18, 2)) / 86400.0))";
  }
  // A date operand as its day number (Days, for the file). A value that
  // may be a date or a number (IIf, Nz of both) is a date where it is a
  // text. A day number a date's arithmetic computed (DayNumber) is one
  // already: it is checked against the dates' range where it leaves their
  // arithmetic (`checked`), as Jet checks each date it computes.
  void PlainDays(Expr& e, bool checked = true) const {
    if (e.Kind != TJetKind::Date) return;
    if (e.DayNumber) {
      if (!checked) {
        e.BecomeOperandOf(TJetKind::Number, e.Prec);
        return;
      }
      e = Stored(e.Pre, Once({&e}, [](const std::vector<String>& x) {
                   const String& v = x[0];
                   return "CASE WHEN " + v + " > -693594.0 AND " + v + " < 2958466.0 THEN " + v + " WHEN " + v +
                          " IS NOT NULL THEN " + kStoredError + " END";
                 }),
                 TJetKind::Number);
      return;
    }
    const bool text = e.IsName || (e.NeverNull && !e.Sql.empty() && e.Sql[0] == '\'');
    e = Stored(e.Pre, Once({&e}, [text](const std::vector<String>& x) {
                 const String& d = x[0];
                 return text ? DaysOf(d) : "CASE WHEN typeof(" + d + ") = 'text' THEN " + DaysOf(d) + " ELSE " + d + " END";
               }),
               TJetKind::Number);
  }
  // A date kept as its day number (DayNumber) written as its storage text,
  // where a text is what takes it (a view's column, a function, &).
  void Materialize(Expr& e) const {
    if (!e.DayNumber) return;
    if (!Plain) {
      // (In a query: the date of the day number, as jet_arith writes one.)
      e.BecomeOperandOf(TJetKind::Date, lNone);
      e.Wrap("jet_arith(", ", '+', 0, 1, 1)");
      return;
    }
    e = Stored(e.Pre, Once({&e}, [](const std::vector<String>& v) { return StorageOf(v[0]); }), TJetKind::Date);
  }
  // A day number `v` computed by a date's arithmetic (DayNumber).
  Expr DayNumberOf(const String& pre, const String& v) const {
    Expr e = Stored(pre, v, TJetKind::Date);
    e.DayNumber = true;
    return e;
  }
  // A day number `v` as the storage text of its date and time, to the
  // nearest second (as DateTimeToStorageForm writes it), or the error for
  // one outside 0001-01-01 to 9999-12-31. Before 1899-12-30 a day number's
  // time of day counts away from zero (-1.25 is 1899-12-29 06:00): the
  // instant is its day plus that time.
  // (Written as SQLite's datetime of it, so that whoever reads the view's
  // text, the program's schema too, knows a date's storage text by it.)
  static String StorageOf(const String& v) {
    return "datetime(CASE WHEN " + v + " > -693594.0 AND " + v + " < 2958466.0 THEN coalesce(datetime(2415018.5 + CASE WHEN " + v +
           " < 0 THEN 2 * CAST(" + v + " AS INTEGER) - " + v + " ELSE " + v +
           " END, '+0.5 seconds'), '9999-12-31 23:59:59') WHEN " + v + " IS NOT NULL THEN " + kStoredError + " END)";
  }
  // A number rounded half to even to a whole number, as Jet rounds the
  // operands of \ and Mod and the argument of CInt, CLng and Hex; a double
  // beyond the whole numbers is the error. (The rounding reads the number
  // twice or more, unless it is an integer SQLite computes: a chain of \
  // and Mod, which holds no subquery in a CHECK or a generated column,
  // reads each step once.)
  static String RoundedWhole(const Expr& e, const String& x) {
    if (e.IsNumber && e.Whole) return e.Text();
    if (e.Integral) return x;
    if (IsSqliteFunction("MOD"))
      return "CASE WHEN abs(" + x + ") > 9.2e18 THEN " + kStoredError + " ELSE CAST(" + HalfEven(x) + " AS INTEGER) END";
    const String t = "CAST(" + x + " AS INTEGER)", f = "(" + x + " - " + t + ")";
    return "CASE WHEN typeof(" + x + ") = 'real' AND abs(" + x + ") > 9.2e18 THEN " + kStoredError + " ELSE " + t +
           " + CASE WHEN " + f + " > 0.5 OR (" + f + " = 0.5 AND " + t + " % 2 <> 0) THEN 1 WHEN " + f +
           " < -0.5 OR (" + f + " = -0.5 AND " + t + " % 2 <> 0) THEN -1 ELSE 0 END END";
  }

  // x rounded half to even, x read twice: SQLite's round (half away from
  // zero), one less where x is a half above an even number (mod(x, 2) is
  // 0.5 then, exactly; round also takes 0.49999999999999994 up, which
  // Jet's rounding takes down), one more below an even negative one.
  static String HalfEven(const String& x) {
    return "round(" + x + ") + CASE mod(" + x + ", 2) WHEN 0.5 THEN -1 WHEN 0.49999999999999994 THEN -1 WHEN -0.5 THEN 1 " +
           "WHEN -0.49999999999999994 THEN 1 ELSE 0 END";
  }

  // Whether a value is equal to the text `text` by Jet's comparison, in
  // SQLite's terms that read an index of the column in the file's own
  // order, as the query of the same text does:
  //   - a text few others equal ('BJ-00300': 16 in all): IN those texts;
  //   - else the ranges that begin with each of the few ways its first
  //     characters may be written (the index reads them), and GLOB with
  //     each character standing for every character the comparison takes
  //     for it, in patterns of at most kGlobBytes each (every reader of
  //     the file, the program's start check too, takes patterns so long;
  //     SQLite counts a text's characters as GLOB does).
  // A value of a kind not known may be a number, which no text equals.
  static constexpr size_t kEqualTexts = 16;
  static constexpr size_t kGlobBytes = 1000;
  String EqualsText(const Expr& value, const String& text) const {
    if (text.size() > 50000) RefuseStored("与之比较的文本太长（超过 50000 字节）");
    return Once({&value}, [&](const std::vector<String>& v) { return EqualsTextOf(value, v[0], text); });
  }
  // The same, the value written `v`.
  String EqualsTextOf(const Expr& value, const String& v, const String& text) const {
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
    const String guard = value.Kind != TJetKind::Text ? " AND " + v + " >= ''" : String();
    if (lead == alike.size()) {
      const std::vector<String> all = ways(lead);
      if (all.size() == 1) return v + " = " + QuoteText(all[0]) + guard;
      String in;
      for (const String& w : all) in += (in.empty() ? "" : ", ") + QuoteText(w);
      return v + " IN (" + in + ")" + guard;
    }
    String test;
    if (lead > 0) {
      // Each way of the first characters, and the texts that begin with it:
      // from it to it with its last byte raised (UTF-8 keeps the order of
      // the characters, and no byte of it is 0xFF).
      String ranges;
      for (const String& w : ways(lead)) {
        String above = w;
        above.back() = char(static_cast<unsigned char>(above.back()) + 1);
        ranges += (ranges.empty() ? "" : " OR ") + v + " >= " + QuoteText(w) + " AND " + v + " < " + QuoteText(above);
      }
      test = "(" + ranges + ") AND ";
    }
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
    if (chunks.size() == 1) return test + v + " GLOB " + QuoteText(chunks[0]) + guard;
    size_t at = 1;
    for (size_t k = 0; k < chunks.size(); ++k) {
      const bool last = k + 1 == chunks.size();
      test += (k ? " AND " : "") + ("substr(" + v + ", " + IntToStr(Int64(at)) +
                                    (last ? String() : ", " + IntToStr(Int64(lengths[k]))) + ") GLOB " + QuoteText(chunks[k]));
      at += lengths[k];
    }
    return test + guard;
  }
  // a = b, a <> b where texts compare by Jet's comparison: one of them a
  // text as it stands.
  String TextEquality(const Expr& a, const Expr& b) const {
    if (a.IsText && b.IsText) return JetCompareText(a.Raw.data(), a.Raw.size(), b.Raw.data(), b.Raw.size()) == 0 ? "1" : "0";
    if (b.IsText && a.Kind != TJetKind::Null) return EqualsText(a, b.Raw);
    if (a.IsText && b.Kind != TJetKind::Null) return EqualsText(b, a.Raw);
    if (a.Kind == TJetKind::Null || b.Kind == TJetKind::Null) return "NULL";
    RefuseTextComparison();
  }

  // l op r for = <> < > <= >= (Compare, for the file).
  Expr PlainCompare(Expr l, const String& op, Expr r) {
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
  Expr PlainTextIn(const Expr& left, const String& words, const std::vector<Expr>& items) {
    String tests;
    for (const Expr& item : items) tests += (tests.empty() ? "" : " OR ") + ("(" + TextEquality(left, item) + ")");
    if (tests.empty()) tests = "0";
    const bool negated = UpperCase(words).find("NOT") != String::npos;
    return Stored(left.Pre, negated ? "(NOT (" + tests + "))" : "(" + tests + ")", TJetKind::Number);
  }

  // value [NOT] LIKE pattern (for the file): GLOB over the characters the
  // comparison takes for the pattern's, where the pattern is a text as it
  // stands and the value's text is what Jet's LIKE reads (a text, a date's
  // storage text, a whole number's digits).
  Expr PlainLike(Expr left, const Expr& pattern, bool negated) {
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
  String TextForm(const Expr& e) const {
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
  Expr PlainConcat(Expr l, const String& opPre, Expr r) {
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
  Expr PlainArith(Expr l, const Token& op, Expr r, int level) {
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
        PlainDays(l, !date);
        PlainDays(r, !date);
        // (A chain of steps is written flat: each step in brackets would
        // nest as deep as the chain is long.)
        const bool flat = date && l.Prec == lAdd;
        const String v = (flat ? l.Text() : Atom(l)) + " " + o + " " + Atom(r);
        if (!date) return Stored(l.Pre, "(" + v + ")", TJetKind::Number);
        Expr e = DayNumberOf(l.Pre, v);
        e.Prec = lAdd;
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
  static String QuotientForm(const String& o, const Expr& l, const Expr& r, const String& a, const String& b,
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
  String ExpandOverflowChecks(const String& sql) const {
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
  Expr PlainCall(const Token& name, const String& u, std::vector<Expr> args, const std::vector<String>& written,
                 const std::vector<TJetKind>& kinds) {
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

  Expr Unary() {
    Nest nest(*this);
    const Token& k = T[P];
    if (k.K == Token::Symbol && (k.Text == "-" || k.Text == "+")) {
      ++P;
      KeepParens = false;
      Expr x = Parse(lNeg);
      if (k.Text == "+") {
        x.Pre = k.Pre + x.Pre;
        return x;
      }
      if (x.Kind == TJetKind::Currency && !Plain && !Sqlite) {
        // An amount of money negated exactly (its double may hold fewer
        // digits than the amount; jet_money reads a tool's text itself).
        Expr e;
        e.Pre = k.Pre;
        e.Front.push_back("jet_money(");
        e.Sql = "0, '-', " + x.ExactText() + ", 2)";
        e.Kind = TJetKind::Currency;
        e.ChainOp = 'm';
        e.ChainCount = kChainOperands;   // (extended by no further operand)
        return e;
      }
      if (IsNumeric(x.Kind) || x.Kind == TJetKind::Null) {
        ReadAmount(x);
        Expr e;
        e.Pre = k.Pre;
        e.Sql = Joined("-", x.Pre + (x.Prec != lNone ? "(" + x.Text() + ")" : x.Text()));
        e.Kind = x.Kind;
        e.Whole = x.Whole;
        e.Prec = lNeg;
        return e;
      }
      if (Plain) RefuseStored("类型不是数字的值取负（-x），SQLite 的运算与 Jet 的不同");
      Expr e;
      e.Pre = k.Pre;
      e.Sql = "jet_arith(0, '-', " + x.Text() + ", " + String(x.Kind == TJetKind::Date ? "2" : "0") +
              (x.DayNumber ? ", 2)" : ")");
      e.Kind = x.Kind == TJetKind::Date && !Sqlite ? TJetKind::Date : TJetKind::Number;
      return e;
    }
    if (k.K == Token::Word && UpperCase(k.Text) == "NOT") {
      ++P;
      KeepParens = false;
      Expr x = Parse(lNot);
      Expr e;
      e.Pre = k.Pre;
      e.Sql = k.Text + x.Pre + (x.Prec != lNone && x.Prec < lCompare ? "(" + x.Text() + ")" : x.Text());
      e.Kind = TJetKind::Number;
      e.Prec = lNot;
      return e;
    }
    return Primary();
  }

  Expr Primary() {
    const Token& k = T[P];
    Expr e;
    e.Pre = k.Pre;
    bool keepParens = std::exchange(KeepParens, false);
    switch (k.K) {
      case Token::End:
        return e;
      case Token::String:
        ++P;
        e.Sql = QuoteText(k.Text);
        e.Kind = TJetKind::Text;
        e.NeverNull = e.IsText = true;
        e.Raw = k.Text;
        return e;
      case Token::Number:
        // A literal beyond a double overflows, as a result beyond it does.
        if (std::isinf(std::strtod(k.Text.c_str(), nullptr)))
          throw EADOError("溢出: 数字 " + k.Text + " 超出双精度型 (Double) 的范围", Shown);
        ++P;
        // SQLite reads a literal as the nearest double only when its
        // digits and exponent are few (its scaling is rounded twice
        // otherwise): those others are read by jet_number.
        if (Plain && !ReadExactlyBySqlite(k.Text))
          RefuseStored("数字 " + k.Text + " 的位数或指数太多，SQLite 读出的值会与它差一点");
        e.Sql = ReadExactlyBySqlite(k.Text) ? k.Text : "jet_number('" + k.Text + "')";
        e.Raw = k.Text;
        e.Kind = TJetKind::Number;
        e.NeverNull = e.IsNumber = true;
        e.Whole = k.Text.find_first_not_of("0123456789") == String::npos;
        return e;
      case Token::Date: {
        ++P;
        TDateTime d;
        if (!ParseJetDateLiteral(k.Text, d)) throw EADOError("日期 #" + k.Text + "# 无效", Shown);
        e.Sql = "'" + DateTimeToISO(d) + "'";
        e.Kind = TJetKind::Date;
        e.NeverNull = true;
        return e;
      }
      case Token::Param: {
        ++P;
        // The kind of the value bound to it; numbered within its statement.
        size_t index = ParamsSeen++;
        char kind = index < ParamKinds.size() ? ParamKinds[index] : '?';
        e.Sql = "?" + IntToStr(Int64(ParamsSeen - StatementParams));
        e.Kind = kind == 'N' || kind == 'I' ? TJetKind::Number : kind == 'C' ? TJetKind::Currency
               : kind == 'T' ? TJetKind::Text : kind == 'D' ? TJetKind::Date : TJetKind::Unknown;
        e.Whole = kind == 'I';
        e.IsParam = true;
        return e;
      }
      case Token::Symbol:
        if (k.Text == "(") return Group(keepParens);
        if (k.Text == ")") return e;
        ++P;
        e.Sql = k.Text;   // "*" of count(*) or SELECT *; anything else SQLite judges
        return e;
      case Token::Word: {
        String u = UpperCase(k.Text);
        // (Yes and No are Jet's words for True and False too, as a Yes/No
        // column's values.)
        if (u == "TRUE" || u == "FALSE" || u == "YES" || u == "NO") {
          ++P;
          e.Sql = u == "TRUE" || u == "YES" ? "1" : "0";
          e.Kind = TJetKind::Number;
          e.NeverNull = true;
          e.Whole = Plain;
          return e;
        }
        if (u == "NULL") {
          ++P;
          e.Sql = k.Text;
          e.Kind = TJetKind::Null;
          return e;
        }
        if (IsSym(P + 1, "(")) return FunctionCall();
        if (IsClauseWord(u)) {
          // A clause word where an operand belongs: left for SQLite to judge.
          ++P;
          e.Sql = k.Text;
          return e;
        }
        return Name();
      }
      case Token::Bracket:
        return Name();
    }
    return e;
  }

  // A column, possibly qualified: Orders.O_ID, [Orders].[O_NO], o.*.
  Expr Name() {
    Expr e;
    e.Pre = T[P].Pre;
    e.Sql = T[P].Text;
    e.Raw = Bare(T[P]);
    String qualifier;   // the table (or the name given to it) before the last "."
    ++P;
    while (IsSym(P, ".") && T[P].Pre.empty() &&
           (T[P + 1].K == Token::Word || T[P + 1].K == Token::Bracket || IsSym(P + 1, "*"))) {
      e.Sql += "." + T[P + 1].Text;
      qualifier = e.Raw;
      e.Raw = T[P + 1].K == Token::Symbol ? String() : Bare(T[P + 1]);
      P += 2;
    }
    e.IsName = true;
    if (e.Raw.empty()) return e;
    String upper = UpperCase(e.Raw);
    bool whole = false;
    TJetKind column = ColumnKind(qualifier, e.Raw, whole);
    if (!Aliases.count(upper) || AsFollows()) {
      // A column (also the one named anew in "D as D").
      e.Kind = column;
      e.Whole = column == TJetKind::Number && whole;
    } else {
      // A name given with AS: the kind of what it names, unless a column
      // of that name has another; a whole number stays one (money times
      // it is money). Where the name reads a column of a source it is that
      // column's: SQLite reads the column ((Q) in "select (Q) as p, C as q
      // from P" is P's Q, not C).
      auto it = Known ? Known->find(upper) : TAliasKinds::const_iterator();
      if (Known && it != Known->end() && (column == TJetKind::Unknown || column == it->second.Kind)) {
        e.Kind = it->second.Kind;
        e.Whole = e.Kind == TJetKind::Number && (column != TJetKind::Unknown ? whole : it->second.Whole);
      } else if (column != TJetKind::Unknown) {
        e.Kind = column;
        e.Whole = column == TJetKind::Number && whole;
      }
    }
    return e;
  }

  Expr FunctionCall() {
    const Token& name = T[P];
    String u = UpperCase(name.Text);
    const size_t open = P + 1, close = Match[open];
    // Conversions and totals of a date take its day number (SQLite would
    // read the leading number of its storage text, the year).
    bool days = InList(u, {"CDBL", "CLNG", "CINT", "CCUR", "SUM", "AVG"});
    bool money = u == "SUM" || u == "AVG";
    // CStr and Format write an amount of money with all its digits.
    const bool written = u == "CSTR" || u == "FORMAT";
    // A function (not the table of INSERT INTO T (columns)): the amounts
    // of money it is given are read as amounts.
    auto function = [&] {
      bool known = u == "LEFT" || u == "RIGHT" || IsSqliteFunction(u);
      for (size_t args = 0; args <= 4 && !known; ++args) known = IsJetFunction(u, args);
      return known;
    };
    bool amountWritten = false;
    Expr e;
    e.Pre = name.Pre;
    e.Sql = T[P + 1].Pre + "(";   // (the name goes before it once the arguments are counted)
    P += 2;
    std::vector<TJetKind> kinds;
    std::vector<Expr> args;        // (for a call kept in the file)
    std::vector<String> argTexts;   // (the same, as translated)
    // The arguments, each with the "," after it.
    std::vector<std::pair<RegionResult, String>> read;
    while (T[P].K != Token::End && !IsSym(P, ")")) {
      read.emplace_back(Region(true), String());
      if (IsSym(P, ",")) {
        read.back().second = T[P].Pre + ",";
        ++P;
      }
    }
    const bool dayNumbers = ChoosesAmongComputedDates(u, read);
    for (size_t n = 0; n < read.size(); ++n) {
      RegionResult& a = read[n].first;
      bool single = a.Exprs == 1 && !a.Other;
      kinds.push_back(single ? a.Last.Kind : TJetKind::Unknown);
      if (Plain) {
        argTexts.push_back(a.Sql);
        Expr arg;
        if (single && a.Sql == a.Last.Pre + a.Last.Text()) {
          arg = a.Last;
        } else {
          arg.Sql = a.Sql;
          arg.Prec = lOr;   // (parenthesized where it is an operand)
        }
        args.push_back(std::move(arg));
      }
      // (Min and Max of texts stay binary: with the collation they could not
      // read the last number of a day from the index, as the program's next
      // document number does.)
      if (dayNumbers && (u == "NZ" || n > 0)) {
        Days(a.Last);   // (IIf's and Nz's dates as their day numbers)
        e.Sql += a.Last.Pre + a.Last.Text();
      } else if (!Plain && a.Last.DayNumber && single && !days) {
        Materialize(a.Last);
        e.Sql += a.Last.Pre + a.Last.Text();
      } else if (days && single && a.Last.Kind == TJetKind::Date) {
        Days(a.Last);   // (a computed date's day number as it is: -0.25 is below 0)
        e.Sql += a.Last.Pre + a.Last.Text();
      } else if ((money || (written && kinds.size() == 1)) && single && a.Last.Kind == TJetKind::Currency &&
               a.Sql == a.Last.Pre + a.Last.Text()) {
        e.Sql += a.Last.Pre + a.Last.ExactText();   // (the amounts of the rows exactly)
        amountWritten = written;
      } else if (single && a.Last.IsName && a.Last.Kind == TJetKind::Currency && !InList(u, {"COUNT", "TYPEOF"}) &&
                 a.Sql == a.Last.Pre + a.Last.Text() && function()) {
        Expr amount = std::move(a.Last);
        ReadAmount(amount);
        e.Sql += amount.Pre + amount.Text();
      } else {
        e.Sql += a.Sql;
      }
      e.Sql += read[n].second;
    }
    if (IsSym(P, ")")) {
      e.Sql += T[P].Pre + ")";
      ++P;
    }
    if (Plain) return PlainCall(name, u, std::move(args), argTexts, kinds);
    // Jet's functions by the names the connection knows them under; LEFT
    // and RIGHT are join words in SQLite whatever follows them.
    if (amountWritten && IsJetFunction(u, kinds.size())) {
      e.Sql = (u == "CSTR" ? "jet_cstr_money" : "jet_format_money") + e.Sql;
    } else if (IsJetFunction(u, kinds.size()) || u == "LEFT" || u == "RIGHT") {
      e.Sql = "jet_" + LowerCase(u) + e.Sql;
      if (u == "CCUR") e.ExactName = strlen("jet_ccur");
    } else if (money && kinds.size() == 1 && kinds[0] == TJetKind::Currency) {
      e.Sql = (u == "SUM" ? "jet_money_sum" : "jet_money_avg") + e.Sql;
      e.ExactName = strlen("jet_money_sum");
    } else {
      e.Sql = name.Text + e.Sql;
    }
    // The blanks inside the call stay; the call itself needs none before it.
    e.Kind = Sqlite ? SqliteCallKind(u, kinds) : CallKind(u, kinds);
    e.DayNumber = dayNumbers;
    if (Sqlite && u == "CAST" && close != String::npos) {
      // CAST(x AS type): the kind of the type.
      size_t as = String::npos;
      int depth = 0;
      for (size_t i = open + 1; i < close; ++i) {
        if (IsSym(i, "(")) ++depth;
        else if (IsSym(i, ")")) --depth;
        else if (depth == 0 && IsWordAt(i, "AS")) as = i;
      }
      bool whole = false;
      if (as != String::npos && as + 1 < close)
        e.Kind = KindOfDecl(Jet.substr(T[as + 1].At, T[close - 1].Stop - T[as + 1].At), whole);
      e.Whole = e.Kind == TJetKind::Number && whole;
    }
    return e;
  }

  // Whether a query's IIf or Nz of dates chooses among dates one of which
  // is computed (or chosen so): then it chooses among their day numbers and
  // gives one (DayNumber), as the file's definitions do: a computed date's
  // storage text would lose the sign of a day number between -1 and 0.
  // (Where a value may also be a number, Jet's IIf gives that number as it
  // is: the storage texts stay.)
  bool ChoosesAmongComputedDates(const String& u, const std::vector<std::pair<RegionResult, String>>& args) const {
    if (Plain || Sqlite || !((u == "IIF" && args.size() == 3) || (u == "NZ" && args.size() == 2))) return false;
    bool computed = false;
    for (size_t n = u == "IIF" ? 1 : 0; n < args.size(); ++n) {
      const RegionResult& a = args[n].first;
      if (a.Exprs != 1 || a.Other || a.Sql != a.Last.Pre + a.Last.Text()) return false;
      if (a.Last.Kind != TJetKind::Date && a.Last.Kind != TJetKind::Null) return false;
      computed = computed || a.Last.DayNumber || IsComputedDate(a.Last);
    }
    return computed;
  }

  // ( expression ), ( list ), ( subquery ), ( joins ). `keep`: the list of
  // IN, which keeps its parentheses whatever it holds.
  Expr Group(bool keep) {
    Expr e;
    e.Pre = T[P].Pre;
    size_t open = P++;
    ValuesListed = keep && IsWordAt(P, "SELECT");
    RegionResult inner = Region(false);
    if (inner.HasColumns) SubqueryColumns[open] = std::move(inner.Columns);
    bool closed = IsSym(P, ")");
    if (!keep && closed && inner.Exprs == 1 && !inner.Other && inner.Last.ChainOp) {
      // (a + b) of a chain call: the call needs no parentheses, and a
      // further operator of its level extends it instead of nesting calls.
      ++P;
      Expr x = std::move(inner.Last);
      x.Pre = e.Pre;
      return x;
    }
    e.Sql = "(" + inner.Sql;
    if (closed) {
      e.Sql += T[P].Pre + ")";
      ++P;
    }
    if (inner.Exprs == 1 && !inner.Other) {
      e.Kind = inner.Last.Kind;
      e.Whole = inner.Last.Whole;
      e.NeverNull = inner.Last.NeverNull;
      e.DayNumber = inner.Last.DayNumber;
      e.Integral = inner.Last.Integral;
    } else if (inner.Selects == 1) {
      // A subquery of one column: the kind of that column.
      e.Kind = inner.SelectKind;
      e.IsSubquery = closed && inner.SelectColumns == 1;
    }
    return e;
  }
};

}  // namespace

bool ViewColumns(const String& sql, const TJetSchema& schema, std::vector<TJetSchema::TColumn>& out) {
  try {
    // CREATE [TEMP] VIEW [IF NOT EXISTS] name [(columns)] AS select
    const std::vector<Token> all = Tokenize(sql, sql, true);
    size_t as = String::npos;
    int depth = 0;
    for (size_t i = 0; i < all.size() && as == String::npos; ++i) {
      const Token& t = all[i];
      if (t.K == Token::Symbol && t.Text == "(") ++depth;
      else if (t.K == Token::Symbol && t.Text == ")") --depth;
      else if (depth == 0 && t.K == Token::Word && UpperCase(t.Text) == "AS") as = i + 1;
    }
    if (as == String::npos || all[as].K == Token::End) return false;
    const String select = sql.substr(all[as].At);
    const std::vector<Token> tokens = Tokenize(select, select, true);
    // (A query reads each of the view's columns as it is.)
    auto read = [&](bool known) {
      for (TJetSchema::TColumn& c : out) c.Read = true;
      return known;
    };
    Translator first(select, tokens, select, &schema, String(), nullptr, true);
    if (!first.Columns(out)) return false;
    if (!first.KnowsMoreNextRun()) return read(true);
    Translator second(select, tokens, select, &schema, String(), &first, true);
    out.clear();
    return read(second.Columns(out));
  } catch (...) {
    return false;   // (not told: the values decide, as before)
  }
}

bool ViewNames(const String& sql, const std::set<String>& upperNames) {
  try {
    for (const Token& t : Tokenize(sql, sql, true))
      if ((t.K == Token::Word && upperNames.count(UpperCase(t.Text))) ||
          (t.K == Token::Bracket && upperNames.count(UpperCase(Unquoted(t.Text)))))
        return true;
  } catch (...) {
  }
  return false;
}

String TranslateJetSQL(const String& text, const String& shown, const TJetSchema* schema, const String& paramKinds,
                       String* columnKinds) {
  // Jet reads a command's text up to its first NUL character (a caller's
  // buffer one byte too long ends so): NULs and blanks after it are no
  // part of it. Anything else after a NUL is refused rather than dropped
  // without a word; SQLite would stop reading at the NUL.
  const size_t nul = text.find('\0');
  const String jet = text.substr(0, nul);
  const String quoted = shown.empty() ? jet : shown.substr(0, shown.find('\0'));
  if (nul != String::npos && text.find_first_not_of(String(" \t\r\n\f\v\0", 7), nul) != String::npos)
    throw EADOError("SQL 语句中有空字符 (NUL)，其后的内容无法执行", quoted);
  std::vector<Token> tokens = Tokenize(jet, quoted);
  Translator first(jet, tokens, quoted, schema, paramKinds, nullptr);
  String sql = first.Run(columnKinds);
  if (!first.KnowsMoreNextRun()) return sql;
  // Names given with AS keep the kind of what they name (a date stays a
  // date), and the columns of a subquery in FROM the kinds of what they
  // are (read in the SELECT's list before the subquery): a second run
  // knows them wherever they are used.
  Translator second(jet, tokens, quoted, schema, paramKinds, &first);
  return second.Run(columnKinds);
}
