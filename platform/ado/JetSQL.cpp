// The translation of Jet SQL into SQLite SQL that means the same
// (TranslateJetSQL, JetSQL.h): the Translator's reading of queries and
// commands (the regions of a statement, its sources, "*", compound
// SELECTs, operators, comparisons, calls and groups), the entry points,
// and SQLite's messages as the program says them. Left to the others: the
// tokens (JetTokens.cpp), which column a name reads and its kind
// (JetNames.cpp), the definitions the file stores and their judging
// (JetDefinitions.cpp); what the file's columns are comes from the schema
// (JetSchema.cpp), how texts compare and fold from JetText.cpp, and the
// jet_ functions the translated text calls are JetFunctions.cpp's.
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
#include "RecordWords.h"
#include "DBUtil.h"
#include "DateUtils.h"
#include "FormatSettings.h"
#include "JetInternal.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "JetTranslator.h"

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

String JetSqliteMessage(const String& message, const String& statement) {
  if (message == "parser stack overflow" || StartsWith(message, "Expression tree is too large"))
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
  // A view, trigger, CHECK, default, computed column or index of the file
  // calls one of the functions the program keeps to its own statements.
  if (StartsWith(message, "unsafe use of "))
    return "数据库文件中保存的定义（视图、触发器、检查约束、默认值、公式字段或索引）调用了本程序自己的函数 " +
           message.substr(14) + "，它只能用在本程序自己的语句中";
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
    // A rule's own text is the file's SQL, not the user's words: only a
    // rule's name is said.
    // The fields a UNIQUE or NOT NULL constraint names ("Customers.C_NO,
    // Customers.C_Name") as the program's windows call them.
    if (std::strcmp(f.Lead, "UNIQUE constraint failed: ") == 0 ||
        std::strcmp(f.Lead, "NOT NULL constraint failed: ") == 0) {
      String fields;
      for (size_t at = 0; at <= name.size();) {
        size_t end = name.find(", ", at);
        if (end == String::npos) end = name.size();
        const String item = name.substr(at, end - at);
        const size_t dot = item.find('.');
        String said = item;
        if (dot != String::npos && item.compare(0, 6, "index ") != 0) {
          const String table = item.substr(0, dot), field = item.substr(dot + 1);
          const String caption = FieldInWords(table, field);
          if (caption != field) said = caption;
        }
        fields += (fields.empty() ? "" : "、") + said;
        at = end + 2;
      }
      return f.Said + fields;
    }
    if (std::strcmp(f.Lead, "CHECK constraint failed: ") == 0) {
      const bool plainName = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return c == '_' || static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c));
      });
      return plainName ? f.Said + name : String(f.Said, std::strlen(f.Said) - 2);
    }
    return f.Said + name;
  }
  // near "X": syntax error
  const String syntax = ": syntax error";
  if (message.compare(0, 5, "near ") == 0 && message.size() > syntax.size() &&
      message.compare(message.size() - syntax.size(), syntax.size(), syntax) == 0) {
    // The place is said as the statement has it: a token that runs on into
    // the translation's own text ("select$sum" before jet_money) is cut
    // where the statement's text ends, and one the statement does not hold
    // at all is not said.
    String place = message.substr(5, message.size() - 5 - syntax.size());
    if (!statement.empty()) {
      const bool quoted = place.size() >= 2 && place.front() == '"' && place.back() == '"';
      const String token = quoted ? place.substr(1, place.size() - 2) : place;
      // (The longest start of it, in whole characters, that the statement
      // holds.)
      size_t n = token.size();
      for (; n > 0; --n)
        if ((n == token.size() || (static_cast<unsigned char>(token[n]) & 0xC0) != 0x80) &&
            statement.find(token.substr(0, n)) != String::npos)
          break;
      if (n == 0) return "SQL 语法错误";
      place = quoted ? "\"" + token.substr(0, n) + "\"" : token.substr(0, n);
    }
    return "SQL 语法错误（在 " + place + " 附近）";
  }
  // The program's own words as they are; SQLite's others with words of the
  // program before them.
  if (message.empty() || SaidByTheProgram(message)) return message;
  return "数据库不能执行这条语句（SQLite: " + message + "）";
}

namespace jetsql {

// `prior` is an earlier run over the same text (or nullptr on the first
// run): the kinds of the names given with AS and the columns of the
// subqueries it found.
//
// With `sqlite` the text is a SELECT of SQLite's (a view a database tool
// made), run only for the kinds of its columns (Columns): its operators
// and functions have SQLite's meaning.
Translator::Translator(const String& jet, const std::vector<Token>& tokens, const String& shown,
                       const TJetSchema* schema, const String& paramKinds, const Translator* prior, bool sqlite)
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

// The columns of the answer of the text, a single SELECT; false where
// they are not known.
bool Translator::Columns(std::vector<TJetSchema::TColumn>& out) {
  RegionResult r = Region(false);
  if (T[P].K != Token::End || !r.HasColumns || r.Selects != 1) return false;
  out = std::move(r.Columns);
  return true;
}

// The SQLite text; with `columnKinds`, a letter for each column of the
// answer of a SELECT (see TranslateJetSQL).
String Translator::Run(String* columnKinds) {
  ExactOutput = ReadsAmountsExactly();
  RegionResult first = Region(false);
  String out = std::move(first.Sql);
  if (columnKinds) {
    columnKinds->clear();
    if (T[P].K == Token::End && first.HasColumns)
      for (const OutColumn& c : first.Columns)
        *columnKinds += c.Kind == TJetKind::Currency ? 'C' : c.Kind != TJetKind::Date ? '?' : c.Read ? 'D' : 'd';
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
// the SELECT read by the caller (a field), whose rows go nowhere else
// (INSERT, INTO) and whose duplicates SQLite does not remove by them: not
// in a compound SELECT but UNION ALL without ORDER BY, which names only
// its columns. (An exact amount beyond 2^50 ten-thousandths is a text,
// which SQLite sorts after every number: ORDER BY of an expression
// computes it again for itself, and ORDER BY of a column of the answer
// sorts by its amounts, AnswerAmount.)
bool Translator::ReadsAmountsExactly() const {
  if (Plain || Sqlite || !IsWordAt(0, "SELECT")) return false;
  bool compound = false, allUnionAll = true, ordered = false;
  int depth = 0;
  for (size_t i = 0; T[i].K != Token::End; ++i) {
    if (IsSym(i, "(")) ++depth;
    else if (IsSym(i, ")")) --depth;
    if (depth != 0) continue;
    if (IsSym(i, ";") || IsWordAt(i, "INTO")) return false;
    if (IsWordAt(i, "UNION") || IsWordAt(i, "EXCEPT") || IsWordAt(i, "INTERSECT")) {
      compound = true;
      allUnionAll = allUnionAll && IsWordAt(i, "UNION") && IsWordAt(i + 1, "ALL");
    }
    if (IsWordAt(i, "ORDER") && IsWordAt(i + 1, "BY")) ordered = true;
  }
  return !compound || (allUnionAll && !ordered);
}

// Whether the statement is one SELECT whose answer's columns are what the
// caller reads, and nothing else: its columns take part in no comparison
// or count of another SELECT (a compound SELECT matches its SELECTs' columns
// one by one), go nowhere else (INSERT, INTO), and none is named by its
// place (ORDER BY 2, GROUP BY 2). Only there may a "*" leave out columns
// the caller does not read (StarsOfStoredColumns) without changing an
// answer; DISTINCT, which compares every column, names its columns anyway
// (ExpandStars).
bool Translator::ReadsOneAnswer() const {
  if (!IsWordAt(0, "SELECT")) return false;
  int depth = 0;
  bool keys = false;   // in the terms of ORDER BY or GROUP BY
  for (size_t i = 0; T[i].K != Token::End; ++i) {
    if (IsSym(i, "(")) ++depth;
    else if (IsSym(i, ")")) --depth;
    if (depth != 0) continue;
    if (IsSym(i, ";") || IsWordAt(i, "INTO") || IsWordAt(i, "UNION") || IsWordAt(i, "EXCEPT") ||
        IsWordAt(i, "INTERSECT"))
      return false;
    if (IsWordAt(i, "BY") && i > 0 && (IsWordAt(i - 1, "ORDER") || IsWordAt(i - 1, "GROUP"))) keys = true;
    else if (IsWordAt(i, "LIMIT") || IsWordAt(i, "HAVING") || IsWordAt(i, "WINDOW")) keys = false;
    else if (keys && T[i].K == Token::Number && (IsWordAt(i - 1, "BY") || IsSym(i - 1, ","))) return false;
  }
  return true;
}

Translator::RegionResult Translator::Region(bool arg) {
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
  bool assignsAmount = false;            // the value assigned to a money column comes next
  // Texts whose duplicates a compound SELECT removes (UNION, EXCEPT,
  // INTERSECT) compare as the collation of its first SELECT's columns;
  // the next expression is the argument of an aggregate's DISTINCT, or
  // the value a simple CASE compares with its WHEN values.
  bool compound = false, collateNext = false;
  bool amounts = false;   // the amounts of the compound SELECT's columns are compared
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
    else if (Depth == 1 && !InDefinition && !Plain && !Sqlite && ReadsOneAnswer()) StarsOfStoredColumns(c, splice);
    OutColumns columns;
    for (const SelectItem& i : c.Items) {
      if (!i.Star) {
        columns.push_back({i.Name, i.Kind, i.Whole, i.Read, i.Computed});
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
    selectSeen = distinct = unionSeen = orderUnsafe = inOrder = inKeys = compound = amounts = false;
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
          cores.back().Amounts = true;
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
        amounts = amounts || CompoundFollows(true, true);
        cores.push_back({});
        cores.back().Collated = compound;
        cores.back().Amounts = amounts;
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
        assignsAmount = column.IsName && column.Kind == TJetKind::Currency && !Plain && !Sqlite;
      }
      r.Other = true;
      continue;
    }
    size_t firstToken = P;
    Expr e = Parse(lOr);
    if (std::exchange(assignsAmount, false) && e.Kind == TJetKind::Currency && !e.IsName) {
      // An amount assigned to a money column, computed exactly and stored
      // as a dataset stores it (BindAmount).
      e.AskExact();
      e.BecomeOperandOf(TJetKind::Currency, lNone);
      e.Wrap("jet_money_store(", ")");
    }
    SelectItem* listItem = item();
    if (listItem) {
      ++r.SelectColumns;
      r.SelectKind = e.Kind;
      if (listItem->Exprs++ == 0 && !listItem->Other) listItem->FirstToken = firstToken;
      listItem->Kind = listItem->Exprs == 1 && !listItem->Other ? e.Kind : TJetKind::Unknown;
      listItem->Whole = listItem->Exprs == 1 && !listItem->Other && e.Whole;
      listItem->Read = listItem->Exprs == 1 && !listItem->Other && e.IsName;
      listItem->Computed = !(listItem->Read && !e.Computed);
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
    } else if (const SelectItem* amount = inKeys && inOrder && !unionSeen && ExactOutput && Depth == 1
                                              ? AnswerAmount(e, cores) : nullptr) {
      // A column of the answer that holds amounts, written with all their
      // digits: sorted by its amounts.
      String value = r.Sql.substr(amount->Begin, amount->End - amount->Begin);
      const String named = " AS " + QuoteName(amount->Name);   // (the name the translation gave it)
      if (EndsWith(value, named.c_str())) value.resize(value.size() - named.size());
      Expr key;
      key.Pre = e.Pre;
      key.Sql = "jet_money_key(" + value + ")";
      key.Kind = TJetKind::Number;
      e = std::move(key);
    } else if (inKeys && inOrder && !unionSeen && !Plain && !Sqlite && e.IsName && e.Kind == TJetKind::Date &&
               !NamesOtherColumn(e, cores)) {
      // A date column sorts by its day number, as Jet sorts dates (a date
      // before 1899-12-30 with a time of day, and one kept as its day
      // number, do not sort so as the file keeps them).
      Days(e);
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
    } else if (listItem && (listed || (cores.back().Amounts && !Plain)) && e.IsName &&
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

// Reads the list of a FROM clause from token `i`; false where a source's
// columns are not known (or are merged, as NATURAL and USING do). With
// `any`, the sources whose columns are not known (a subquery not yet
// translated, a name the file has no readable table of) are kept as
// such, and NATURAL and USING read on: what the names of the statement's
// clauses may read.
bool Translator::ReadSources(size_t& i, std::vector<Source>& out, bool any) const {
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
      s.Table = s.Name;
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

// The columns a "*" or "q.*" of the SELECT stands for, each with the
// name of its source.
bool Translator::StarColumns(const Core& c, const SelectItem& star,
                             std::vector<std::pair<String, OutColumn>>& out) const {
  if (c.FromToken == String::npos) return false;
  std::vector<Source> sources;
  size_t i = c.FromToken + 1;
  if (!ReadSources(i, sources)) return false;
  for (const Source& s : sources) {
    if (!star.Qualifier.empty() && UpperCase(star.Qualifier) != UpperCase(s.Name)) continue;
    // (A table's "*" reads its computed columns too, as SQLite's does.)
    const OutColumns* columns = !s.Table.empty() && Schema ? Schema->EveryColumn(s.Table) : nullptr;
    for (const OutColumn& col : columns ? *columns : *s.Columns) out.push_back({s.Name, col});
  }
  return !out.empty();
}

// Writes each "*" of the SELECT's list as its columns one by one, the
// texts collated where `collate` says; false where a source is not known
// (that "*" stays).
template <class Splice>
bool Translator::ExpandStars(Core& c, bool collate, Splice& splice) {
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
      const bool amount = collate && c.Amounts && col.Kind == TJetKind::Currency && !Plain;   // (as a column named)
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

// Writes each "*" of the answer's list (the statement's own SELECTs, whose
// columns are the dataset's fields) over one of the program's tables whose
// file computes columns a database tool added (VIRTUAL) as the columns it
// stands for to the program (TJetSchema::StarColumns), one by one: SQLite
// computes a column of the answer for every row, and the program reads
// none of those. The other sources of the "*" keep theirs ("q.*"). A "*"
// whose sources are not all known by name (a subquery without one, columns
// merged by USING or NATURAL) stays as written, and so does one of a
// subquery, whose columns are what the statement around it reads, and one
// of a statement whose answer is more than what the caller reads
// (ReadsOneAnswer).
template <class Splice>
void Translator::StarsOfStoredColumns(Core& c, Splice& splice) {
  if (!Schema || c.FromToken == String::npos) return;
  std::vector<Source> sources;
  size_t from = c.FromToken + 1;
  if (!ReadSources(from, sources)) return;
  for (size_t n = c.Items.size(); n-- > 0;) {
    const SelectItem star = c.Items[n];
    if (!star.Star) continue;
    std::vector<const Source*> read;
    bool stored = false, named = true;
    for (const Source& s : sources) {
      if (!star.Qualifier.empty() && UpperCase(star.Qualifier) != UpperCase(s.Name)) continue;
      read.push_back(&s);
      stored = stored || (!s.Table.empty() && Schema->StarColumns(s.Table));
      named = named && !s.Name.empty();
    }
    if (!stored || !named) continue;
    String text;
    std::vector<SelectItem> items;
    auto add = [&](const String& written, SelectItem one) {
      if (!text.empty()) text += ", ";
      one.Begin = star.Begin + text.size();
      text += written;
      one.End = one.NameEnd = star.Begin + text.size();
      one.Exprs = 1;
      items.push_back(std::move(one));
    };
    for (const Source* s : read) {
      const OutColumns* columns = s->Table.empty() ? nullptr : Schema->StarColumns(s->Table);
      if (!columns) {
        SelectItem all;
        all.Star = true;
        all.Qualifier = s->Name;
        add(QuoteName(s->Name) + ".*", std::move(all));
        continue;
      }
      for (const OutColumn& col : *columns) {
        SelectItem one;
        one.Name = col.Name;
        one.Kind = col.Kind;
        one.Whole = col.Whole;
        one.Read = true;
        add(QuoteName(s->Name) + "." + QuoteName(col.Name), std::move(one));
      }
    }
    c.Items.erase(c.Items.begin() + ptrdiff_t(n));
    splice(star.Begin, star.End - star.Begin, text);
    c.Items.insert(c.Items.begin() + ptrdiff_t(n), items.begin(), items.end());
  }
}

// SELECT TOP n ... ORDER BY k as a SELECT around the statement that keeps
// the rows ranked n or better by k; false where its list has a "*" whose
// columns are not known.
template <class Splice>
bool Translator::RankAround(Core& c, RegionResult& r, const String& top, size_t& selectPos, size_t& fromPos,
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

// Whether UNION, EXCEPT or INTERSECT follows at this level before the
// statement or the parentheses end; with `removing`, one that removes
// duplicates (not UNION ALL), or with `sorting` any, where the compound
// statement ends with ORDER BY.
bool Translator::CompoundFollows(bool removing, bool sorting) const {
  if (sorting && CompoundFollows(false)) {
    for (size_t i = P; i < T.size() && T[i].K != Token::End; ++i) {
      if (IsSym(i, "(") && Match[i] != String::npos) i = Match[i];
      else if (IsSym(i, ")") || IsSym(i, ";")) break;
      else if (IsWordAt(i, "ORDER") && IsWordAt(i + 1, "BY")) return true;
    }
  }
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

String Translator::QuoteName(const String& name) {
  String out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The operator at P, its level and whether it takes NOT before it.
int Translator::BinaryLevel() const {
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

// The level of an operator in SQLite's grammar, where operators of one
// level bind left to right (a chain a AND b AND c needs no parentheses,
// which SQLite's parser could hold only a few levels of); 0 for the
// others.
int Translator::SqlGroup(const String& op) {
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

Expr Translator::Native(Expr l, const String& op, const Expr& r, int level, TJetKind kind) {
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
bool Translator::KeyServes(const Expr& e, bool compoundOrder, const std::vector<Core>& cores) const {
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

// The column of the SELECT's answer that holds amounts of money which a
// key of ORDER BY names by its number or by the name given to it, if any.
const Translator::SelectItem* Translator::AnswerAmount(const Expr& e, const std::vector<Core>& cores) const {
  if (cores.empty()) return nullptr;
  const std::vector<SelectItem>& items = cores.back().Items;
  const SelectItem* item = nullptr;
  if (e.IsNumber && e.Whole) {
    const size_t n = size_t(std::strtoull(e.Raw.c_str(), nullptr, 10));
    for (size_t k = 0; k < items.size() && k < n; ++k)
      if (items[k].Star) return nullptr;   // (its columns are not counted)
    if (n >= 1 && n <= items.size()) item = &items[n - 1];
  } else if (e.IsName && NamesOtherColumn(e, cores)) {
    for (const SelectItem& i : items)
      if (i.Named && UpperCase(i.Name) == UpperCase(e.Raw)) item = &i;
  }
  return item && item->Kind == TJetKind::Currency && item->Begin != String::npos && item->End > item->Begin ? item
                                                                                                             : nullptr;
}

// Whether a name alone stands for a column of the SELECT given that name
// with AS whose value is not the source's column of that name (SQLite
// takes a name alone in ORDER BY or GROUP BY for that column, a name in
// a call for the source's).
bool Translator::NamesOtherColumn(const Expr& e, const std::vector<Core>& cores) const {
  if (cores.empty()) return false;
  const String name = UpperCase(e.Raw);
  for (const SelectItem& i : cores.back().Items)
    if (i.Named && UpperCase(i.Name) == name &&
        !(i.Exprs == 1 && !i.Other && i.FirstToken == i.LastToken && UpperCase(Bare(T[i.FirstToken])) == name))
      return true;
  return false;
}

// The expression compared by Jet's collation of texts.
void Translator::Collate(Expr& e) {
  TJetKind kind = e.Kind;
  bool parens = e.Prec != lNone;
  e.BecomeOperandOf(kind, lNone);
  if (parens) e.Wrap("(", ")");
  e.Sql += " COLLATE jet";
}

// A date's day number, for a comparison with a number.
void Translator::Days(Expr& e) {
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

// A text column against a number: Jet refuses the comparison rather
// than compare the text's characters with the number's.
void Translator::CheckComparable(const Expr& a, const Expr& b) const {
  if (Sqlite) return;   // (SQLite compares them)
  auto textColumn = [](const Expr& e) { return e.IsName && e.Kind == TJetKind::Text; };
  auto number = [](const Expr& e) { return IsNumeric(e.Kind) && !e.IsParam; };
  if ((textColumn(a) && number(b)) || (number(a) && textColumn(b)))
    throw EADOError("条件表达式中的数据类型不匹配（文本与数字比较）", Shown);
}

// l op r for = <> < > <= >=.
Expr Translator::Compare(Expr l, const String& op, Expr r) {
  CheckComparable(l, r);
  ReadAmount(l);
  ReadAmount(r);
  if (Expr e; DatesByDayNumber(l, op, r, e)) return e;
  if ((l.Kind == TJetKind::Date && IsNumeric(r.Kind)) || (IsNumeric(l.Kind) && r.Kind == TJetKind::Date) ||
      (l.Kind == TJetKind::Date && r.Kind == TJetKind::Date && (l.DayNumber || r.DayNumber))) {
    // (Dates one of which is a day number: by their day numbers.)
    Days(l);
    Days(r);
  } else if (MayBeText(l.Kind) && MayBeText(r.Kind)) {
    auto textColumn = [](const Expr& e) { return e.IsName && e.Kind == TJetKind::Text; };
    String o = Trim(op);
    if (o == "=" && (textColumn(l) || textColumn(r))) return EqualText(std::move(l), op, std::move(r));
    // A column of no known kind (one a tool declared without a type, or
    // with one SQLite reads as a number's) against a text of digits (a
    // document number): no other text equals it, and where the column's
    // type reads texts as numbers SQLite reads the text as one whether it
    // is collated or not; the file's own equality, which an index of the
    // column reads.
    auto unknownColumn = [](const Expr& e) { return e.IsName && e.Kind == TJetKind::Unknown; };
    auto digits = [](const Expr& e) {
      return e.IsText && !e.Raw.empty() &&
             std::all_of(e.Raw.begin(), e.Raw.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (o == "=" && ((unknownColumn(l) && digits(r)) || (unknownColumn(r) && digits(l))))
      return Native(std::move(l), op, r, lCompare, TJetKind::Number);
    // Against a text given as a parameter: by the collation, and within the
    // bounds an index of the column reads where the text is one of digits
    // (jet_bound 3 and 4; any other text bounds nothing).
    auto textParam = [](const Expr& e) { return e.IsParam && e.Kind == TJetKind::Text; };
    if (o == "=" && ((unknownColumn(l) && textParam(r)) || (unknownColumn(r) && textParam(l)))) {
      const bool lColumn = unknownColumn(l) && textParam(r);
      const String c = (lColumn ? l : r).Text(), v = (lColumn ? r : l).Text();
      Collate(l);
      Expr e = Native(std::move(l), op, r, lCompare, TJetKind::Number);
      e.Wrap("(", " AND " + c + " >= jet_bound(" + v + ", 3) AND " + c + " < jet_bound(" + v + ", 4))");
      e.BecomeOperandOf(TJetKind::Number, lNone);
      return e;
    }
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

// A date column against a date before 1899-12-30 or a date parameter, by
// < > <= >=: by their day numbers, as Jet compares dates, and within the
// bounds an index of the column reads (jet_date_bound). (Their storage
// texts do not sort so before that day: 1899-12-28 12:00 is -2.5, before
// 1899-12-28 00:00, and the file keeps a date between -1 and 0 as its day
// number, which SQLite sorts before every text. From that day on they
// do: a later date literal is compared as it stands.)
bool Translator::DatesByDayNumber(Expr& l, const String& op, Expr& r, Expr& out) {
  const String o = Trim(op);
  if (Sqlite || !(o == "<" || o == "<=" || o == ">" || o == ">=")) return false;
  auto column = [](const Expr& e) { return e.IsName && e.Kind == TJetKind::Date && !e.DayNumber; };
  auto early = [](const Expr& e) {
    return (e.IsParam && e.Kind == TJetKind::Date) || (e.IsDate && e.Raw < "1899-12-30");
  };
  const bool lColumn = column(l) && early(r);
  if (!lColumn && !(column(r) && early(l))) return false;
  const String c = (lColumn ? l : r).Text(), v = (lColumn ? r : l).Text();
  const bool above = (o[0] == '>') == lColumn;   // the column above the value
  Days(l);
  Days(r);
  out = Native(std::move(l), op, r, lCompare, TJetKind::Number);
  out.Wrap("(", " AND " + c + (above ? " >= jet_date_bound(" + v + ", 0))" : " <= jet_date_bound(" + v + ", 1))"));
  out.BecomeOperandOf(TJetKind::Number, lNone);
  return true;
}

// column = value for a text column: by the collation, and within the
// bounds (jet_bound) every equal text lies in, which an index of the
// column reads (a document number, a name without letters, is found at
// once).
Expr Translator::EqualText(Expr l, const String& op, Expr r) {
  bool lColumn = l.IsName && l.Kind == TJetKind::Text;
  const Expr& column = lColumn ? l : r;
  const Expr& value = lColumn ? r : l;
  if (!Simple(value) || BoundHoldsAll(value, 0)) {
    // A computed value is written once: the bounds would write it three
    // times, and a value holding another such comparison nine. A text
    // that begins with a letter has bounds that hold every text.
    Collate(l);
    Expr e = Native(std::move(l), op, r, lCompare, TJetKind::Number);
    e.CollatedEquality = true;
    return e;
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
void Translator::AmountAsText(Expr& e) {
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
void Translator::ReadAmount(Expr& e) const {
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
Expr Translator::Concat(Expr l, const String& opPre, Expr r) {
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

// + - * / \ Mod ^: jet_money where amounts of money meet each other or
// whole numbers (exact to four decimals, as Jet's Currency); SQLite's
// own operator where both kinds are otherwise numbers (and "+" of two
// texts joins them), with jet_num around it where its value could pass
// the range of a double (Jet's "Overflow", not infinity); else jet_arith
// decides on the values when the query runs.
Expr Translator::Arith(Expr l, const Token& op, Expr r, int level) {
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

Expr Translator::Parse(int minLevel) {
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
    if (u == "OR" && Plain && !left.EqualsName.empty() && left.EqualsName == right.EqualsName &&
        left.EqualsKind == right.EqualsKind) {
      // Texts a column is equal to, one OR the other: one test.
      std::vector<String> texts = left.EqualsTexts;
      texts.insert(texts.end(), right.EqualsTexts.begin(), right.EqualsTexts.end());
      Expr column;
      column.Sql = left.EqualsName;
      column.Kind = left.EqualsKind;
      column.IsName = true;
      left = PlainEqualsTexts(column, left.Pre, texts);
    } else if (u == "OR" || u == "AND") {
      if (u == "OR") {
        // An equality of a text column by the collation alone is a term of
        // its own: SQLite turns an OR of equalities of one column into IN,
        // under the collation of one of them, and would read this one by
        // the file's own equality of another ('abc' = 'ABC' lost).
        for (Expr* term : {&left, &right})
          if (term->CollatedEquality) {
            term->Wrap("(", " AND 1)");
            term->BecomeOperandOf(TJetKind::Number, lNone);
          }
      }
      left = Native(std::move(left), op.Pre + op.Text, right, level, TJetKind::Number);
    }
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

// LIKE, IS [NOT] NULL, [NOT] IN (...), [NOT] BETWEEN a AND b after `left`.
Expr Translator::Comparison(Expr left) {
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
Expr Translator::In(Expr left, const String& words) {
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

Expr Translator::Unary() {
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

Expr Translator::Primary() {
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
      e.Raw = DateTimeToISO(d);
      e.Sql = "'" + e.Raw + "'";
      e.Kind = TJetKind::Date;
      e.NeverNull = e.IsDate = true;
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

Expr Translator::FunctionCall() {
  const Token& name = T[P];
  String u = UpperCase(name.Text);
  const size_t open = P + 1, close = Match[open];
  // Conversions and totals of a date take its day number (SQLite would
  // read the leading number of its storage text, the year).
  bool days = InList(u, {"CDBL", "CLNG", "CINT", "CCUR", "SUM", "AVG"});
  bool money = u == "SUM" || u == "AVG";
  // Max and Min of amounts compare them exactly (not as a window: the
  // frame's rows would come and go).
  const bool extreme = (u == "MAX" || u == "MIN") && !Plain && !Sqlite && close != String::npos &&
                       !IsWordAt(close + 1, "OVER");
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
    } else if ((money || (extreme && read.size() == 1) || (written && kinds.size() == 1)) && single &&
               a.Last.Kind == TJetKind::Currency && a.Sql == a.Last.Pre + a.Last.Text()) {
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
  } else if (extreme && kinds.size() == 1 && kinds[0] == TJetKind::Currency) {
    e.Sql = (u == "MAX" ? "jet_money_max" : "jet_money_min") + e.Sql;
    e.ExactName = strlen("jet_money_max");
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
bool Translator::ChoosesAmongComputedDates(const String& u,
                                           const std::vector<std::pair<RegionResult, String>>& args) const {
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
Expr Translator::Group(bool keep) {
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
    e.EqualsName = inner.Last.EqualsName;
    e.EqualsTexts = inner.Last.EqualsTexts;
    e.EqualsKind = inner.Last.EqualsKind;
    e.CollatedEquality = inner.Last.CollatedEquality;
    e.Kind = inner.Last.Kind;
    e.Whole = inner.Last.Whole;
    e.NeverNull = inner.Last.NeverNull;
    e.DayNumber = inner.Last.DayNumber;
    e.StepBase = inner.Last.StepBase;
    e.StepTests = inner.Last.StepTests;
    e.StepLow = inner.Last.StepLow;
    e.StepHigh = inner.Last.StepHigh;
    e.StepSum = inner.Last.StepSum;
    e.Integral = inner.Last.Integral;
    e.Computed = inner.Last.IsName && inner.Last.Computed;
    if (inner.Last.StepsFromDate() && inner.Sql == inner.Last.Pre + inner.Last.Text())
      e.DateSteps = std::make_shared<const TDateSteps>(TDateSteps{inner.Last.DateSteps->From, inner.Last.DateSteps->Steps, e.Text()});
  } else if (inner.Selects == 1) {
    // A subquery of one column: the kind of that column.
    e.Kind = inner.SelectKind;
    e.IsSubquery = closed && inner.SelectColumns == 1;
  }
  return e;
}

}  // namespace jetsql


bool ViewColumns(const String& sql, const TJetSchema& schema, std::vector<TJetSchema::TColumn>& out) {
  using namespace jetsql;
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
  using namespace jetsql;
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
  using namespace jetsql;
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
