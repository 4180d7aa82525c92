#include "JetSQL.h"
#include <sqlite3.h>
#include <cctype>
#include <cmath>
#include <new>
#include <set>
#include <vector>
#include "ADODB.h"
#include "ADOSqlite.h"
#include "DBUtil.h"
#include "DateUtils.h"
#include "SysUtils.h"
#include "Utf8.h"

// ---------------------------------------------------------------------------
// The kinds of the file's columns.

void TJetSchema::Refresh(sqlite3* db) {
  int version = -1;
  {
    TSqlStatement st;
    if (sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &st.S, nullptr) == SQLITE_OK &&
        sqlite3_step(st.S) == SQLITE_ROW)
      version = sqlite3_column_int(st.S, 0);
  }
  if (version == FVersion && version >= 0) return;
  FKinds.clear();
  FVersion = version;
  TSqlStatement st;
  if (sqlite3_prepare_v2(db,
                         "SELECT p.name, p.type FROM sqlite_master m, pragma_table_info(m.name) p "
                         "WHERE m.type IN ('table', 'view')",
                         -1, &st.S, nullptr) != SQLITE_OK)
    return;   // every column Unknown: the values decide
  while (sqlite3_step(st.S) == SQLITE_ROW) {
    const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st.S, 0));
    const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(st.S, 1));
    if (!name) continue;
    Integer size = 0;
    TJetKind kind = TJetKind::Unknown;
    switch (TypeFromDecl(decl ? decl : "", false, size)) {
      case ftAutoInc: case ftLargeint: case ftSmallint: case ftInteger: case ftBCD: case ftFloat: case ftBoolean:
        kind = TJetKind::Number;
        break;
      case ftDateTime:
        kind = TJetKind::Date;
        break;
      case ftWideString: case ftWideMemo:
        kind = TJetKind::Text;
        break;
      default:
        break;
    }
    auto [it, added] = FKinds.emplace(UpperCase(name), kind);
    if (!added && it->second != kind) it->second = TJetKind::Unknown;
  }
}

TJetKind TJetSchema::Kind(const String& column) const {
  auto it = FKinds.find(UpperCase(column));
  return it == FKinds.end() ? TJetKind::Unknown : it->second;
}

// ---------------------------------------------------------------------------
// The translation.

namespace {

struct Token {
  enum Kind { Word, String, Number, Date, Bracket, Symbol, Param, End } K;
  ::String Text;
  ::String Pre;   // the blanks (and /* */ remarks) before the token
};

// Splits the text into tokens; errors quote `shown`. Jet has no "--"
// remark: two minus signs are two operators.
std::vector<Token> Tokenize(const String& s, const String& shown) {
  std::vector<Token> out;
  size_t i = 0, n = s.size();
  String pre;
  auto push = [&](Token::Kind k, String text) {
    out.push_back({k, std::move(text), std::move(pre)});
    pre.clear();
  };
  while (i < n) {
    char c = s[i];
    if (std::isspace((unsigned char)c)) {
      size_t e = i;
      while (e < n && std::isspace((unsigned char)s[e])) ++e;
      pre += s.substr(i, e - i);
      i = e;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      // The grid marks the line of its filter with a remark.
      size_t e = s.find("*/", i + 2);
      if (e == String::npos) throw EADOError("Unterminated /* remark */ in SQL: " + shown);
      pre += s.substr(i, e + 2 - i);
      i = e + 2;
    } else if (c == '\'' || c == '"') {
      // A text literal; a doubled quote inside stands for one quote.
      ::String v;
      size_t e = i + 1;
      for (;;) {
        if (e >= n) throw EADOError("Unterminated text literal in SQL: " + shown);
        if (s[e] == c) {
          if (e + 1 < n && s[e + 1] == c) { v += c; e += 2; continue; }
          break;
        }
        v += s[e++];
      }
      push(Token::String, v);
      i = e + 1;
    } else if (c == '[') {
      size_t e = s.find(']', i + 1);
      if (e == String::npos) throw EADOError("Unterminated [name] in SQL: " + shown);
      push(Token::Bracket, s.substr(i, e - i + 1));
      i = e + 1;
    } else if (c == '#') {
      size_t e = s.find('#', i + 1);
      if (e == String::npos) throw EADOError("Unterminated #date# in SQL: " + shown);
      push(Token::Date, s.substr(i + 1, e - i - 1));
      i = e + 1;
    } else if (std::isdigit((unsigned char)c) || (c == '.' && i + 1 < n && std::isdigit((unsigned char)s[i + 1]))) {
      size_t e = i;
      while (e < n && (std::isalnum((unsigned char)s[e]) || s[e] == '.')) ++e;
      push(Token::Number, s.substr(i, e - i));
      i = e;
    } else if (std::isalpha((unsigned char)c) || c == '_' || (unsigned char)c >= 0x80) {
      size_t e = i;
      while (e < n && (std::isalnum((unsigned char)s[e]) || s[e] == '_' || (unsigned char)s[e] >= 0x80)) ++e;
      push(Token::Word, s.substr(i, e - i));
      i = e;
    } else if (c == '?') {
      push(Token::Param, "?");
      ++i;
    } else {
      // Two-character operators stay together.
      if (i + 1 < n) {
        ::String two = s.substr(i, 2);
        if (two == "<>" || two == "<=" || two == ">=" || two == "!=" || two == "||") {
          push(Token::Symbol, two);
          i += 2;
          continue;
        }
      }
      push(Token::Symbol, String(1, c));
      ++i;
    }
  }
  push(Token::End, String());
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

// Words that begin or end a clause rather than stand in an expression.
bool IsClauseWord(const String& u) {
  return InList(u, {"SELECT", "DISTINCT", "DISTINCTROW", "ALL", "FROM", "WHERE", "GROUP", "BY", "HAVING", "ORDER",
                    "ASC", "DESC", "AS", "INNER", "OUTER", "FULL", "CROSS", "NATURAL", "JOIN", "ON", "USING", "UNION",
                    "EXCEPT", "INTERSECT", "INSERT", "INTO", "VALUES", "UPDATE", "SET", "DELETE", "CASE", "WHEN",
                    "THEN", "ELSE", "END", "COLLATE", "LIMIT", "OFFSET", "TOP", "PERCENT", "CREATE", "TABLE", "DROP",
                    "ALTER", "INDEX", "VIEW", "PRIMARY", "KEY", "UNIQUE", "DEFAULT", "REFERENCES", "CONSTRAINT",
                    "ESCAPE", "WITH", "AND", "OR", "XOR", "EQV", "IMP", "LIKE", "IS", "IN", "BETWEEN", "MOD"});
}

// What a called function answers, by its name and its arguments' kinds.
TJetKind CallKind(const String& u, const std::vector<TJetKind>& args) {
  // Either of two values: a date where the other can only be a number
  // (a text value is then a date's storage form).
  auto same = [](TJetKind a, TJetKind b) {
    if (a == TJetKind::Null) return b;
    if (b == TJetKind::Null || a == b) return a;
    if ((a == TJetKind::Date && b == TJetKind::Number) || (a == TJetKind::Number && b == TJetKind::Date))
      return TJetKind::Date;
    return TJetKind::Unknown;
  };
  if (InList(u, {"CSTR", "JET_LEFT", "JET_RIGHT", "MID", "TRIM", "LTRIM", "RTRIM", "UCASE", "LCASE", "FORMAT", "CHR",
                 "STR", "SPACE", "STRING", "UPPER", "LOWER"}))
    return TJetKind::Text;
  if (InList(u, {"LEN", "INSTR", "CINT", "CLNG", "CDBL", "CCUR", "COUNT", "ABS", "INT", "FIX", "ROUND", "SGN", "SQR",
                 "EXISTS", "LENGTH"}))
    return TJetKind::Number;
  if ((u == "NOW" || u == "DATE") && args.empty()) return TJetKind::Date;
  if (u == "NZ" && args.size() == 2) return same(args[0], args[1]);
  if (u == "NZ" && args.size() == 1) return args[0] == TJetKind::Number ? TJetKind::Number : TJetKind::Unknown;
  if (u == "IIF" && args.size() == 3) return same(args[1], args[2]);
  if ((u == "SUM" || u == "AVG") && args.size() == 1 && args[0] == TJetKind::Number) return TJetKind::Number;
  if ((u == "MIN" || u == "MAX") && args.size() == 1) return args[0];
  return TJetKind::Unknown;
}

// Jet's levels of binding, loosest first. Comparisons, LIKE, IS, IN and
// BETWEEN share one; "||" (SQLite's own joining, which some callers write)
// binds tightest, as in SQLite.
enum Level { lNone = 0, lOr = 1, lAnd, lNot, lCompare, lConcat, lAdd, lMod, lIntDiv, lMul, lNeg, lPower, lJoin };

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
  bool NeverNull = false;            // a literal, or text joined to one
  bool IsText = false, IsNumber = false, IsName = false;   // a text or number literal, a column name alone
  String Raw;                        // a text literal's value; a name's last part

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
    NeverNull = IsText = IsNumber = IsName = false;
    Raw.clear();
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

// A Jet LIKE pattern as a SQLite one, when SQLite's LIKE means the same:
// no digit (#) and no [list]. "*" and "%" match any run of characters,
// "?" and "_" any one character.
bool NativeLikePattern(const String& jet, String& sqlite) {
  sqlite = jet;
  for (char& c : sqlite) {
    if (c == '#' || c == '[') return false;
    if (c == '*') c = '%';
    else if (c == '?') c = '_';
  }
  return true;
}

class Translator {
 public:
  Translator(std::vector<Token> tokens, const String& shown, const TJetSchema* schema)
      : T(std::move(tokens)), Shown(shown), Schema(schema) {
    // Names given with AS may stand for any expression: their kind is
    // known only when the query runs.
    for (size_t i = 0; i + 1 < T.size(); ++i)
      if (T[i].K == Token::Word && UpperCase(T[i].Text) == "AS" &&
          (T[i + 1].K == Token::Word || T[i + 1].K == Token::Bracket))
        Aliases.insert(UpperCase(Bare(T[i + 1])));
  }

  String Run() {
    String out = Region(false).Sql;
    while (T[P].K != Token::End) {
      // A ")" without its "(": left for SQLite to refuse.
      out += T[P].Pre + T[P].Text;
      ++P;
      Append(out, Region(false).Sql);
    }
    while (!out.empty() && (out.back() == ';' || std::isspace((unsigned char)out.back()))) out.pop_back();
    return out;
  }

 private:
  std::vector<Token> T;
  size_t P = 0;
  const String& Shown;
  const TJetSchema* Schema;
  std::set<String> Aliases;
  int Depth = 0;
  size_t ParamsSeen = 0;

  // Deep nesting ends in an error, not in an overflowing stack; SQLite's
  // own parser refuses far less.
  struct Nest {
    Translator& Owner;
    explicit Nest(Translator& t) : Owner(t) {
      if (++Owner.Depth > 400) {
        --Owner.Depth;
        throw EADOError("SQL nested too deeply: " + Owner.Shown);
      }
    }
    ~Nest() { --Owner.Depth; }
  };

  static String Bare(const Token& t) {
    return t.K == Token::Bracket ? t.Text.substr(1, t.Text.size() - 2) : t.Text;
  }
  bool IsSym(size_t i, const char* s) const { return T[i].K == Token::Symbol && T[i].Text == s; }
  bool IsWordAt(size_t i, const char* w) const { return T[i].K == Token::Word && UpperCase(T[i].Text) == w; }

  // A run of clauses and expressions up to a ")" (not taken) or the end,
  // or with `arg` up to a "," too: a statement, a subquery, a list in
  // parentheses or an argument of a call.
  struct RegionResult {
    String Sql;
    int Exprs = 0;
    bool Other = false;   // holds clause words or separators too
    Expr Last;
  };
  RegionResult Region(bool arg) {
    Nest nest(*this);
    RegionResult r;
    // SELECT TOP n: the first n rows in the order asked for, and every
    // row tied with the n-th.
    String top;
    bool selectSeen = false, distinct = false, unionSeen = false, orderUnsafe = false, inOrder = false;
    size_t fromPos = String::npos, orderPos = String::npos, keysPos = String::npos;
    size_t paramsAtFrom = 0, paramsAtOrder = 0;
    auto finish = [&] {
      if (!top.empty()) {
        if (orderPos == String::npos) {
          r.Sql += " LIMIT " + top;
        } else {
          if (orderUnsafe || distinct || unionSeen || fromPos == String::npos || fromPos > orderPos ||
              paramsAtFrom != paramsAtOrder)
            throw EADOError("SELECT TOP with ORDER BY is supported only on a single SELECT without DISTINCT or "
                            "parameters, ordered by expressions (not by column numbers or AS names): " + Shown);
          // The rows ranked at most n are the first n and those tied with
          // the n-th; the ranking is the statement's own, once more.
          String keys = r.Sql.substr(keysPos);
          String from = r.Sql.substr(fromPos, orderPos - fromPos);
          r.Sql += " LIMIT (SELECT count(*) FROM (SELECT rank() OVER (ORDER BY" + keys + ") AS jet_rank" + from +
                   ") WHERE jet_rank <= " + top + ")";
        }
      }
      top.clear();
      selectSeen = distinct = unionSeen = orderUnsafe = inOrder = false;
      fromPos = orderPos = keysPos = String::npos;
    };
    for (;;) {
      const Token& k = T[P];
      if (k.K == Token::End || (k.K == Token::Symbol && k.Text == ")")) break;
      if (arg && k.K == Token::Symbol && k.Text == ",") break;
      if (k.K == Token::Symbol && (k.Text == "," || k.Text == ";")) {
        if (k.Text == ";") finish();
        r.Sql += k.Pre + k.Text;
        r.Other = true;
        ++P;
        continue;
      }
      String u = k.K == Token::Word ? UpperCase(k.Text) : String();
      bool joinSide = (u == "LEFT" || u == "RIGHT") && !IsSym(P + 1, "(");
      if (k.K == Token::Word && (IsClauseWord(u) || joinSide)) {
        r.Other = true;
        if (u == "DISTINCTROW" || u == "DISTINCT") {
          r.Sql += k.Pre + "DISTINCT";
          if (selectSeen && fromPos == String::npos) distinct = true;
        } else {
          if (u == "SELECT" && selectSeen && fromPos == String::npos) unionSeen = true;   // (odd; refused with TOP)
          if (u == "FROM" && selectSeen && fromPos == String::npos) {
            fromPos = r.Sql.size();
            paramsAtFrom = ParamsSeen;
          }
          if (u == "UNION" || u == "EXCEPT" || u == "INTERSECT") unionSeen = true;
          if (u == "ORDER" && IsWordAt(P + 1, "BY") && orderPos == String::npos) {
            orderPos = r.Sql.size();
            paramsAtOrder = ParamsSeen;
            r.Sql += k.Pre + k.Text + T[P + 1].Pre + T[P + 1].Text;
            P += 2;
            keysPos = r.Sql.size();
            inOrder = true;
            continue;
          }
          r.Sql += k.Pre + k.Text;
        }
        ++P;
        if (u == "SELECT") selectSeen = true;
        // TOP n right after SELECT (and DISTINCT or ALL).
        if ((u == "SELECT" || u == "DISTINCT" || u == "DISTINCTROW" || u == "ALL") && selectSeen &&
            fromPos == String::npos && top.empty() && IsWordAt(P, "TOP") && T[P + 1].K == Token::Number) {
          top = T[P + 1].Text;
          for (char c : top)
            if (!std::isdigit((unsigned char)c)) throw EADOError("Invalid TOP count " + top + " in SQL: " + Shown);
          P += 2;
          if (IsWordAt(P, "PERCENT")) throw EADOError("SELECT TOP n PERCENT is not supported in SQL: " + Shown);
        }
        continue;
      }
      Expr e = Parse(lOr);
      if (inOrder && (e.IsNumber || (e.IsName && Aliases.count(UpperCase(e.Raw))))) orderUnsafe = true;
      Append(r.Sql, e.Pre + e.Text());
      ++r.Exprs;
      r.Last = std::move(e);
    }
    finish();
    return r;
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
  static Expr Native(Expr l, const String& op, const Expr& r, int level, TJetKind kind) {
    bool parens = NeedsParens(l, level);
    Expr e = std::move(l);
    e.BecomeOperandOf(kind, level);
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
  static String DateHints(const Expr& l, const Expr& r) {
    return IntToStr((l.Kind == TJetKind::Date ? 1 : 0) | (r.Kind == TJetKind::Date ? 2 : 0));
  }

  // a & b: a Null side is "", Null only when both are.
  static Expr Concat(Expr l, const String& opPre, const Expr& r) {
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
    String hints = DateHints(l, r);
    Expr e = CallAround(std::move(l), "jet_concat", ", " + r.Text() + ", " + hints, TJetKind::Text);
    e.NeverNull = neverNull;
    return e;
  }

  // + - * / \ Mod ^: SQLite's own operator where both kinds are numbers
  // (and "+" of two texts joins them); else jet_arith decides on the
  // values when the query runs.
  static Expr Arith(Expr l, const Token& op, const Expr& r, int level) {
    String o = UpperCase(op.Text);
    TJetKind lk = l.Kind, rk = r.Kind;
    bool numbers = (lk == TJetKind::Number || lk == TJetKind::Null) && (rk == TJetKind::Number || rk == TJetKind::Null);
    if (o == "+" || o == "-" || o == "*") {
      if (numbers) return Native(std::move(l), op.Pre + op.Text, r, level, TJetKind::Number);
      if (o == "+" && (lk == TJetKind::Text || lk == TJetKind::Null) && (rk == TJetKind::Text || rk == TJetKind::Null))
        return Native(std::move(l), op.Pre + "||", r, level, TJetKind::Text);
    }
    TJetKind kind = TJetKind::Number;
    bool ld = lk == TJetKind::Date, rd = rk == TJetKind::Date;
    if (o == "+") kind = ld || rd ? TJetKind::Date : lk == TJetKind::Number || rk == TJetKind::Number ? TJetKind::Number : TJetKind::Unknown;
    else if (o == "-") kind = ld != rd ? TJetKind::Date : TJetKind::Number;
    String code = o == "MOD" ? String("M") : o;
    String hints = DateHints(l, r);
    l.Front.push_back("'" + code + "', ");   // the operator goes before the left operand
    return CallAround(std::move(l), "jet_arith", ", " + r.Text() + ", " + hints, kind);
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
      else if (level == lCompare)
        left = Native(std::move(left), op.Pre + (u == "!=" ? String("<>") : op.Text), right, level, TJetKind::Number);
      else if (u == "&") left = Concat(std::move(left), op.Pre, right);
      else if (u == "||") left = Native(std::move(left), op.Pre + op.Text, right, level, TJetKind::Text);
      else left = Arith(std::move(left), op, right, level);
    }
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
      Expr pattern = Parse(lConcat);
      String native;
      if (pattern.IsText && NativeLikePattern(pattern.Raw, native)) {
        Expr p = pattern;
        p.Sql = QuoteText(native);
        return Native(std::move(left), words, p, lCompare, TJetKind::Number);
      }
      Expr e = CallAround(std::move(left), "jet_like", ", " + pattern.Text(), TJetKind::Number);
      if (negated) {
        e.Front.push_back("NOT ");
        e.Prec = lNot;
      }
      return e;
    }
    if (u == "IS") {
      if (IsWordAt(P, "NOT")) {
        words += T[P].Pre + T[P].Text;
        ++P;
      }
      Expr r = Parse(lConcat);
      return Native(std::move(left), words, r, lCompare, TJetKind::Number);
    }
    if (u == "IN") {
      Expr r = Unary();
      return Native(std::move(left), words, r, lCompare, TJetKind::Number);
    }
    // BETWEEN
    Expr low = Parse(lConcat);
    if (!IsWordAt(P, "AND")) throw EADOError("BETWEEN without AND in SQL: " + Shown);
    String andWord = T[P].Pre + T[P].Text;
    ++P;
    Expr high = Parse(lConcat);
    Expr e = Native(std::move(left), words, low, lCompare, TJetKind::Number);
    Append(e.Sql, andWord);
    Append(e.Sql, high.Pre + Operand(high, lCompare));
    return e;
  }

  Expr Unary() {
    Nest nest(*this);
    const Token& k = T[P];
    if (k.K == Token::Symbol && (k.Text == "-" || k.Text == "+")) {
      ++P;
      Expr x = Parse(lNeg);
      if (k.Text == "+") {
        x.Pre = k.Pre + x.Pre;
        return x;
      }
      if (x.Kind == TJetKind::Number || x.Kind == TJetKind::Null) {
        Expr e;
        e.Pre = k.Pre;
        e.Sql = Joined("-", x.Pre + (x.Prec != lNone ? "(" + x.Text() + ")" : x.Text()));
        e.Kind = x.Kind;
        e.Prec = lNeg;
        return e;
      }
      Expr e;
      e.Pre = k.Pre;
      e.Sql = "jet_arith('-', 0, " + x.Text() + ", " + String(x.Kind == TJetKind::Date ? "2" : "0") + ")";
      e.Kind = x.Kind == TJetKind::Date ? TJetKind::Date : TJetKind::Number;
      return e;
    }
    if (k.K == Token::Word && UpperCase(k.Text) == "NOT") {
      ++P;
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
        ++P;
        e.Sql = k.Text;
        e.Kind = TJetKind::Number;
        e.NeverNull = e.IsNumber = true;
        return e;
      case Token::Date: {
        ++P;
        TDateTime d;
        if (!ParseJetDateLiteral(k.Text, d)) throw EADOError("Invalid date literal #" + k.Text + "# in SQL: " + Shown);
        e.Sql = "'" + DateTimeToISO(d) + "'";
        e.Kind = TJetKind::Date;
        e.NeverNull = true;
        return e;
      }
      case Token::Param:
        ++P;
        ++ParamsSeen;
        e.Sql = "?";
        return e;
      case Token::Symbol:
        if (k.Text == "(") return Group();
        if (k.Text == ")") return e;
        ++P;
        e.Sql = k.Text;   // "*" of count(*) or SELECT *; anything else SQLite judges
        return e;
      case Token::Word: {
        String u = UpperCase(k.Text);
        if (u == "TRUE" || u == "FALSE") {
          ++P;
          e.Sql = u == "TRUE" ? "1" : "0";
          e.Kind = TJetKind::Number;
          e.NeverNull = true;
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
    ++P;
    while (IsSym(P, ".") && T[P].Pre.empty() &&
           (T[P + 1].K == Token::Word || T[P + 1].K == Token::Bracket || IsSym(P + 1, "*"))) {
      e.Sql += "." + T[P + 1].Text;
      e.Raw = T[P + 1].K == Token::Symbol ? String() : Bare(T[P + 1]);
      P += 2;
    }
    e.IsName = true;
    if (Schema && !e.Raw.empty() && !Aliases.count(UpperCase(e.Raw))) e.Kind = Schema->Kind(e.Raw);
    return e;
  }

  Expr FunctionCall() {
    const Token& name = T[P];
    String u = UpperCase(name.Text);
    String called = name.Text;
    if (u == "LEFT" || u == "RIGHT") {
      called = "jet_" + LowerCase(name.Text);   // LEFT and RIGHT are join keywords in SQLite
      u = "JET_" + u;
    }
    Expr e;
    e.Pre = name.Pre;
    e.Sql = called + T[P + 1].Pre + "(";
    P += 2;
    std::vector<TJetKind> kinds;
    while (T[P].K != Token::End && !IsSym(P, ")")) {
      RegionResult a = Region(true);
      kinds.push_back(a.Exprs == 1 && !a.Other ? a.Last.Kind : TJetKind::Unknown);
      e.Sql += a.Sql;
      if (IsSym(P, ",")) {
        e.Sql += T[P].Pre + ",";
        ++P;
      }
    }
    if (IsSym(P, ")")) {
      e.Sql += T[P].Pre + ")";
      ++P;
    }
    // The blanks inside the call stay; the call itself needs none before it.
    e.Kind = CallKind(u, kinds);
    return e;
  }

  // ( expression ), ( list ), ( subquery ), ( joins ).
  Expr Group() {
    Expr e;
    e.Pre = T[P].Pre;
    ++P;
    RegionResult inner = Region(false);
    e.Sql = "(" + inner.Sql;
    if (IsSym(P, ")")) {
      e.Sql += T[P].Pre + ")";
      ++P;
    }
    if (inner.Exprs == 1 && !inner.Other) {
      e.Kind = inner.Last.Kind;
      e.NeverNull = inner.Last.NeverNull;
    }
    return e;
  }
};

}  // namespace

String TranslateJetSQL(const String& jet, const String& shown, const TJetSchema* schema) {
  const String& quoted = shown.empty() ? jet : shown;
  Translator t(Tokenize(jet, quoted), quoted, schema);
  return t.Run();
}

// ---------------------------------------------------------------------------
// Jet functions for SQLite.

namespace {

String ArgText(sqlite3_value* v) {
  const unsigned char* p = sqlite3_value_text(v);
  return p ? String(reinterpret_cast<const char*>(p), size_t(sqlite3_value_bytes(v))) : String();
}
bool ArgNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }
void ResultText(sqlite3_context* c, const String& s) {
  sqlite3_result_text(c, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

// InStr([start,] text, find [, compare]): 1-based character position, 0
// when absent, Null when an argument is Null.
void FnInStr(sqlite3_context* c, int argc, sqlite3_value** argv) {
  int base = 0;
  Int64 start = 1;
  if (argc >= 3) {
    if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
    start = sqlite3_value_int64(argv[0]);
    base = 1;
  }
  if (ArgNull(argv[base]) || ArgNull(argv[base + 1])) { sqlite3_result_null(c); return; }
  bool textCompare = argc == 4 && sqlite3_value_int(argv[3]) == 1;
  String s = ArgText(argv[base]), f = ArgText(argv[base + 1]);
  if (textCompare) { s = AnsiUpperCase(s); f = AnsiUpperCase(f); }
  if (start < 1) start = 1;
  size_t offset = Utf8CharOffset(s, size_t(start - 1));
  if (offset > s.size()) { sqlite3_result_int(c, 0); return; }
  size_t p = s.find(f, offset);
  sqlite3_result_int64(c, p == String::npos ? 0 : Int64(Utf8Length(s.substr(0, p)) + 1));
}

void FnCStr(sqlite3_context* c, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(c); return;
    case SQLITE_INTEGER: ResultText(c, IntToStr(sqlite3_value_int64(argv[0]))); return;
    case SQLITE_FLOAT: ResultText(c, FloatToStr(sqlite3_value_double(argv[0]))); return;
    default: ResultText(c, ArgText(argv[0])); return;
  }
}

void FnIIf(sqlite3_context* c, int, sqlite3_value** argv) {
  bool cond = !ArgNull(argv[0]) && sqlite3_value_double(argv[0]) != 0;
  sqlite3_result_value(c, argv[cond ? 1 : 2]);
}

void FnLen(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  sqlite3_result_int64(c, Int64(Utf8Length(ArgText(argv[0]))));
}

// Characters [from, from + count) of a text, by whole characters.
String Chars(const String& s, Int64 from, Int64 count) {
  size_t len = Utf8Length(s);
  if (from < 0) from = 0;
  if (size_t(from) >= len || count <= 0) return {};
  size_t a = Utf8CharOffset(s, size_t(from));
  size_t b = size_t(from + count) >= len ? s.size() : Utf8CharOffset(s, size_t(from + count));
  return s.substr(a, b - a);
}

void FnMid(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  String s = ArgText(argv[0]);
  Int64 start = sqlite3_value_int64(argv[1]);
  if (start < 1) { sqlite3_result_error(c, "Invalid procedure call or argument (Mid)", -1); return; }
  Int64 count = argc >= 3 ? sqlite3_value_int64(argv[2]) : INT32_MAX;
  ResultText(c, Chars(s, start - 1, count));
}

void FnLeft(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  ResultText(c, Chars(ArgText(argv[0]), 0, sqlite3_value_int64(argv[1])));
}

void FnRight(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  String s = ArgText(argv[0]);
  Int64 n = sqlite3_value_int64(argv[1]);
  Int64 len = Int64(Utf8Length(s));
  ResultText(c, Chars(s, std::max<Int64>(0, len - n), n));
}

void FnUCase(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  ResultText(c, AnsiUpperCase(ArgText(argv[0])));
}
void FnLCase(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  ResultText(c, AnsiLowerCase(ArgText(argv[0])));
}
void FnNow(sqlite3_context* c, int, sqlite3_value**) { ResultText(c, DateTimeToISO(Now())); }
void FnDate(sqlite3_context* c, int, sqlite3_value**) { ResultText(c, DateTimeToISO(Date())); }
void FnNz(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (!ArgNull(argv[0])) sqlite3_result_value(c, argv[0]);
  else if (argc > 1) sqlite3_result_value(c, argv[1]);
  else sqlite3_result_int(c, 0);
}
// CInt and CLng: the nearest whole number (ties to even), within the range
// of the Jet type; beyond it the conversion overflows, as Jet's does.
template <Int64 Lo, Int64 Hi>
void FnCWhole(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
    Int64 i = sqlite3_value_int64(argv[0]);
    if (i < Lo || i > Hi) throw EConvertError("Overflow: " + IntToStr(i) + " is out of range");
    sqlite3_result_int64(c, i);
    return;
  }
  double v = std::nearbyint(sqlite3_value_double(argv[0]));
  if (!(v >= double(Lo) && v <= double(Hi)))
    throw EConvertError("Overflow: " + FloatToStr(sqlite3_value_double(argv[0])) + " is out of range");
  sqlite3_result_int64(c, Int64(v));
}
void FnCDbl(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  sqlite3_result_double(c, sqlite3_value_double(argv[0]));
}
void FnCCur(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  double v = sqlite3_value_double(argv[0]);
  Currency cur;
  try {
    cur = Currency(v);
  } catch (EMathError&) {
    throw EConvertError("Overflow: " + FloatToStr(v) + " is out of range");
  }
  sqlite3_result_double(c, cur.ToDouble());
}
// Format(date, "yyyy-mm-dd") and Format(number, "0.00"); a fixed picture
// given by the SQL text, never handed to printf.
void FnFormat(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  String fmt = argc > 1 ? ArgText(argv[1]) : String();
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    TDateTime d;
    String s = ArgText(argv[0]);
    if (ISOToDateTime(s, d)) {
      ResultText(c, fmt.empty() ? DateTimeToStr(d) : FormatDateTime(fmt, d));
      return;
    }
    ResultText(c, s);
    return;
  }
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
    ResultText(c, FormatInt(fmt, sqlite3_value_int64(argv[0])));
    return;
  }
  double v = sqlite3_value_double(argv[0]);
  ResultText(c, fmt.empty() ? FloatToStr(v) : FormatFloat(fmt, v));
}

// The operands of Jet's operators as the values of one row show them: a
// date is known by its declared kind (the hint), never by its text alone.
struct JetValue {
  enum Kind { Null, Whole, Real, Text, Date } K = Null;
  Int64 I = 0;
  double D = 0;
  String S;
};

JetValue ValueOf(sqlite3_value* v, bool date) {
  JetValue r;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return r;
    case SQLITE_INTEGER:
      r.K = JetValue::Whole;
      r.I = sqlite3_value_int64(v);
      r.D = double(r.I);
      return r;
    case SQLITE_FLOAT:
      r.K = JetValue::Real;
      r.D = sqlite3_value_double(v);
      return r;
    default:
      r.S = ArgText(v);
      r.K = JetValue::Text;
      if (date) {
        TDateTime d;
        if (ISOToDateTime(r.S, d)) {
          r.K = JetValue::Date;
          r.D = d;
        }
      }
      return r;
  }
}

// A number from an operand: a text must read as one, as in Jet.
double NumberOf(const JetValue& v) {
  if (v.K != JetValue::Text) return v.D;
  Extended x;
  if (!TryStrToFloat(Trim(v.S), x)) throw EConvertError("Type mismatch: '" + v.S + "' is not a number");
  return double(x);
}

String TextOf(const JetValue& v) {
  switch (v.K) {
    case JetValue::Null: return String();
    case JetValue::Whole: return IntToStr(v.I);
    case JetValue::Real: return FloatToStr(v.D);
    case JetValue::Date: return DateTimeToStr(v.D);
    default: return v.S;
  }
}

// Whole numbers for \ and Mod: rounded half to even, as Jet rounds them.
Int64 WholeOf(const JetValue& v) {
  if (v.K == JetValue::Whole) return v.I;
  double x = std::nearbyint(NumberOf(v));
  if (!(x >= -9.2e18 && x <= 9.2e18)) throw EConvertError("Overflow");
  return Int64(x);
}

// jet_arith(op, a, b, dates): + - * / \ M(od) ^ with Jet's meaning; bit 0
// of `dates` says a is a date, bit 1 that b is. Null on either side is
// Null; "+" of two texts joins them; a date plus or minus days is a date,
// a date minus a date is days.
void FnArith(sqlite3_context* c, int, sqlite3_value** argv) {
  String op = ArgText(argv[0]);
  int dates = sqlite3_value_int(argv[3]);
  JetValue a = ValueOf(argv[1], dates & 1), b = ValueOf(argv[2], dates & 2);
  if (a.K == JetValue::Null || b.K == JetValue::Null) { sqlite3_result_null(c); return; }
  char o = op.empty() ? '?' : op[0];
  if (o == '+' && a.K == JetValue::Text && b.K == JetValue::Text) { ResultText(c, a.S + b.S); return; }
  bool ad = a.K == JetValue::Date, bd = b.K == JetValue::Date;
  if (a.K == JetValue::Whole && b.K == JetValue::Whole && (o == '+' || o == '-' || o == '*')) {
    Int64 r;
    bool overflow = o == '+' ? __builtin_add_overflow(a.I, b.I, &r)
                  : o == '-' ? __builtin_sub_overflow(a.I, b.I, &r)
                             : __builtin_mul_overflow(a.I, b.I, &r);
    if (!overflow) { sqlite3_result_int64(c, r); return; }
  }
  if (o == '\\' || o == 'M') {
    Int64 x = WholeOf(a), y = WholeOf(b);
    if (y == 0) throw EZeroDivide("Division by zero");
    if (x == INT64_MIN && y == -1) throw EConvertError("Overflow");
    sqlite3_result_int64(c, o == 'M' ? x % y : x / y);
    return;
  }
  double x = NumberOf(a), y = NumberOf(b), r;
  bool date = false;
  switch (o) {
    case '+': r = x + y; date = ad || bd; break;
    case '-': r = x - y; date = ad != bd; break;
    case '*': r = x * y; break;
    case '/':
      if (y == 0) throw EZeroDivide("Division by zero");
      r = x / y;
      break;
    case '^': r = std::pow(x, y); break;
    default: throw EConvertError("Unknown operator " + op);
  }
  if (date) {
    char buf[20];
    if (!DateTimeToStorageForm(r, buf)) throw EConvertError("Overflow: the date is out of range");
    sqlite3_result_text(c, buf, 19, SQLITE_TRANSIENT);
    return;
  }
  if (!std::isfinite(r)) throw EConvertError("Overflow");
  sqlite3_result_double(c, r);
}

// jet_concat(a, b, dates): a & b. A Null side is "", both Null is Null;
// numbers and dates are written as Jet writes them.
void FnConcat(sqlite3_context* c, int, sqlite3_value** argv) {
  int dates = sqlite3_value_int(argv[2]);
  JetValue a = ValueOf(argv[0], dates & 1), b = ValueOf(argv[1], dates & 2);
  if (a.K == JetValue::Null && b.K == JetValue::Null) { sqlite3_result_null(c); return; }
  ResultText(c, TextOf(a) + TextOf(b));
}

// Jet's LIKE: * or % any run of characters, ? or _ one character, # one
// digit, [abc] [a-z] one of a list, [!abc] one not in it; letters of
// either case (A to Z) alike, as SQLite's own LIKE has them.
char32_t FoldAscii(char32_t ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; }

bool JetLikeMatch(const String& text, const String& pattern) {
  std::vector<char32_t> t, p;
  for (size_t i = 0; i < text.size();) t.push_back(FoldAscii(Utf8Decode(text, i)));
  for (size_t i = 0; i < pattern.size();) p.push_back(FoldAscii(Utf8Decode(pattern, i)));
  // Whether p[pi...] (one element) matches ch; `next` is the element after.
  auto one = [&](size_t pi, char32_t ch, size_t& next) -> bool {
    char32_t pc = p[pi];
    next = pi + 1;
    if (pc == '?' || pc == '_') return true;
    if (pc == '#') return ch >= '0' && ch <= '9';
    if (pc != '[') return pc == ch;
    size_t k = pi + 1;
    bool negate = k < p.size() && p[k] == '!';
    if (negate) ++k;
    size_t first = k;
    bool in = false;
    for (; k < p.size() && (p[k] != ']' || k == first); ++k) {
      if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']') {
        if (ch >= p[k] && ch <= p[k + 2]) in = true;
        k += 2;
      } else if (p[k] == ch) {
        in = true;
      }
    }
    if (k >= p.size() || k == first) throw EConvertError("Invalid pattern string");
    next = k + 1;
    return in != negate;
  };
  // Checks the lists of the whole pattern first, so a bad one is refused
  // whatever the text.
  for (size_t pi = 0, next; pi < p.size(); pi = next)
    if (p[pi] == '*' || p[pi] == '%') next = pi + 1;
    else one(pi, 0, next);
  const size_t none = size_t(-1);
  size_t ti = 0, pi = 0, star = none, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '*' || p[pi] == '%')) {
      star = ++pi;
      mark = ti;
      continue;
    }
    size_t next;
    if (pi < p.size() && one(pi, t[ti], next)) {
      ++ti;
      pi = next;
      continue;
    }
    if (star == none) return false;
    pi = star;
    ti = ++mark;
  }
  while (pi < p.size() && (p[pi] == '*' || p[pi] == '%')) ++pi;
  return pi == p.size();
}

// jet_like(value, pattern): Null when either is Null.
void FnLike(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0]) || ArgNull(argv[1])) { sqlite3_result_null(c); return; }
  sqlite3_result_int(c, JetLikeMatch(TextOf(ValueOf(argv[0], false)), ArgText(argv[1])) ? 1 : 0);
}

using TSqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

// SQLite calls the functions from C: an exception must not unwind through
// its frames. The function's error becomes the statement's error, named by
// the function ("clng: Overflow: ..."), and reaches the caller as EADOError.
template <TSqlFunction Fn>
void Guarded(sqlite3_context* c, int argc, sqlite3_value** argv) {
  auto fail = [c](const String& message) {
    String text = String(static_cast<const char*>(sqlite3_user_data(c))) + ": " + message;
    sqlite3_result_error(c, text.data(), int(text.size()));
  };
  try {
    Fn(c, argc, argv);
  } catch (Exception& e) {
    fail(e.Message());
  } catch (std::bad_alloc&) {
    sqlite3_result_error_nomem(c);
  } catch (std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("unexpected error");
  }
}

template <TSqlFunction Fn>
void Add(sqlite3* db, const char* name, int args, bool deterministic = true) {
  sqlite3_create_function(db, name, args, SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0),
                          const_cast<char*>(name), Guarded<Fn>, nullptr, nullptr);
}

}  // namespace

void RegisterJetFunctions(sqlite3* db) {
  Add<FnInStr>(db, "instr", 2);
  Add<FnInStr>(db, "instr", 3);
  Add<FnInStr>(db, "instr", 4);
  Add<FnCStr>(db, "cstr", 1);
  Add<FnIIf>(db, "iif", 3);
  Add<FnLen>(db, "len", 1);
  Add<FnMid>(db, "mid", 2);
  Add<FnMid>(db, "mid", 3);
  Add<FnLeft>(db, "jet_left", 2);
  Add<FnRight>(db, "jet_right", 2);
  Add<FnUCase>(db, "ucase", 1);
  Add<FnLCase>(db, "lcase", 1);
  Add<FnNow>(db, "now", 0, false);
  Add<FnDate>(db, "date", 0, false);
  Add<FnNz>(db, "nz", 1);
  Add<FnNz>(db, "nz", 2);
  Add<FnCWhole<-32768, 32767>>(db, "cint", 1);
  Add<FnCWhole<INT32_MIN, INT32_MAX>>(db, "clng", 1);
  Add<FnCDbl>(db, "cdbl", 1);
  Add<FnCCur>(db, "ccur", 1);
  Add<FnFormat>(db, "format", 1);
  Add<FnFormat>(db, "format", 2);
  Add<FnArith>(db, "jet_arith", 4);
  Add<FnConcat>(db, "jet_concat", 3);
  Add<FnLike>(db, "jet_like", 2);
}
