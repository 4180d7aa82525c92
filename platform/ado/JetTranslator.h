// What the units of the Jet SQL translator share and nobody else reads:
// the tokens of a text (Token, Tokenize: JetTokens.cpp), a translated
// expression with its kind (Expr), the kinds of Jet's functions and
// operators, and the Translator class itself, whose members are defined in
// three units:
//   - JetSQL.cpp: queries and commands (the regions of a statement, its
//     sources, "*", compound SELECTs, operators, calls);
//   - JetNames.cpp: which column a name reads and its kind (the scopes of
//     a statement and of its subqueries);
//   - JetDefinitions.cpp: the definitions the file stores (CREATE, ALTER:
//     their expressions written in SQLite's own terms) and their judging
//     on SQLite's reading of them.
// The public entry points (TranslateJetSQL, ViewColumns, ViewNames) are
// JetSQL.h's and JetInternal.h's.
#pragma once
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>
#include "ADODB.h"
#include "ADOSqlite.h"
#include "JetInternal.h"
#include "JetSQL.h"
#include "SysUtils.h"

namespace jetsql {

struct TDateSteps;

// Whether a function of that name (in capitals) is one of SQLite's own,
// with any number of arguments: the names a definition stored in the file
// may call. Read once from the library itself.
bool IsSqliteFunction(const String& upper);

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
std::vector<Token> Tokenize(const String& s, const String& shown, bool sqlite = false);

String QuoteText(const String& v);


// A name in brackets, backquotes or double quotes without them (a doubled
// backquote or quote inside stands for one).
String Unquoted(const String& quoted);

// Words that begin or end a clause rather than stand in an expression.
bool IsClauseWord(const String& u);

// A number of either kind: a Double (or a whole number) or an amount of
// money.
inline bool IsNumeric(TJetKind k) { return k == TJetKind::Number || k == TJetKind::Currency; }

// Whether SQLite reads the number literal as the double nearest to it: it
// takes the first 19 digits and scales them by the power of ten the point
// and the exponent give, rounding once where that power is exact (10^22 at
// most) and the unit computes doubles at 53 bits (as a Wine thread does;
// the statements are prepared so).
bool ReadExactlyBySqlite(const String& text);

// Either of two values: a date where the other can only be a number (a
// text value is then a date's storage form); a currency value where the
// other is a number.
TJetKind EitherKind(TJetKind a, TJetKind b);

// What a called function answers, by its name and its arguments' kinds.
TJetKind CallKind(const String& u, const std::vector<TJetKind>& args);

// What a function of SQLite's answers, where a view a database tool made
// calls it; Jet's functions SQLite has under the same names (Upper, Round,
// IIf, Sum ...) answer as CallKind says.
TJetKind SqliteCallKind(const String& u, const std::vector<TJetKind>& args);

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
  bool IsDate = false;               // a date literal (#...#) alone, Raw its storage text
  bool CollatedEquality = false;     // a text column's equality by the collation alone (EqualText)
  bool IsSubquery = false;           // a SELECT of one column in parentheses
  // A name (alone or in parentheses) of a value that may be computed each
  // time it is read (a view's or a subquery's column, a name the sources
  // cannot tell): a form of a view that reads it more than once reads it
  // from a subquery that computes it once (Once).
  bool Computed = false;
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
  // In the file: a test that the column EqualsName (its text) is equal to
  // one of the texts EqualsTexts by Jet's comparison (EqualsText), which
  // an OR with another such test of the column joins into one test that
  // the column's index serves.
  String EqualsName;
  std::vector<String> EqualsTexts;
  TJetKind EqualsKind = TJetKind::Unknown;   // the column's
  // In the file: a date's arithmetic written as one flat chain of steps
  // (PlainArith) checks the dates its steps computed before the last one
  // against the dates' range where its value is read (StepsChecked), as
  // Jet checks each date it computes: StepBase is the chain's text at its
  // last step by a value other than a number as it stands (its first
  // operand at first), StepLow and StepHigh the least and greatest sums of
  // the numbers after it at the steps to check (none while StepLow >
  // StepHigh), StepSum their sum after the last step, StepTests the tests
  // (an OR) of the steps before StepBase.
  String StepBase, StepTests;
  double StepLow = 1, StepHigh = 0, StepSum = 0;
  bool StepsPending() const { return !StepTests.empty() || StepLow <= StepHigh; }
  // In the file: a date's arithmetic that is a date and steps by whole
  // numbers as they stand, which a view writes from the date's storage
  // text (DaysFromDate). (Kept apart: a translation nests as deep as its
  // text, each level holding expressions.)
  std::shared_ptr<const TDateSteps> DateSteps;
  bool StepsFromDate() const;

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
    NeverNull = IsText = IsNumber = IsName = IsParam = IsDate = IsSubquery = Whole = Integral = DayNumber = false;
    CollatedEquality = Computed = false;
    DateSteps.reset();
    Raw.clear();
    ChainOp = 0;
    ExactName = 0;
    EqualsName.clear();
    EqualsTexts.clear();
    StepBase.clear();
    StepTests.clear();
    StepLow = 1;
    StepHigh = StepSum = 0;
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

// A date's arithmetic by whole numbers of days (Expr::DateSteps): the date
// as it was before its day number was taken, the steps as the chain's text
// has them after the date's day number (" + 1 - 2"), and the text of the
// expression they make, while it is still that.
struct TDateSteps {
  Expr From;
  String Steps, Chain;
};
inline bool Expr::StepsFromDate() const { return DateSteps && DateSteps->Chain == Text(); }

// Text joined so that SQLite does not read "--" or "/*" across the seam.
String Joined(const String& a, const String& b);

// Appends so that SQLite does not read "--" or "/*" across the seam.
void Append(String& out, const String& piece);

// Whether a value of the kind may be a text (where texts compare by the
// collation).
inline bool MayBeText(TJetKind k) { return k == TJetKind::Text || k == TJetKind::Unknown; }

// What a name given with AS stands for: the kind of what it names, and
// whether that is a whole number (a Long column, a literal without a point).
struct TAliasKind {
  TJetKind Kind;
  bool Whole;
};
using TAliasKinds = std::map<String, TAliasKind>;

// ---------------------------------------------------------------------------
// Definitions the file stores (JetDefinitions.cpp).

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

// Judges a definition on SQLite's reading of it (JetDefinitions.cpp).
void JudgeStoredDefinition(const String& sql, const String& shown);

// The translator over one text: its members are defined in JetSQL.cpp
// (queries), JetNames.cpp (names and their kinds) and JetDefinitions.cpp
// (what the file stores), each unit naming what it holds.
class Translator {
 public:
  Translator(const String& jet, const std::vector<Token>& tokens, const String& shown, const TJetSchema* schema,
             const String& paramKinds, const Translator* prior, bool sqlite = false);

  String Definition();

  // The tokens [from, to) as the caller wrote them.
  String AsWritten(size_t from, size_t to) const {
    if (from >= to) return String();
    return T[from].Pre + Jet.substr(T[from].At, T[to - 1].Stop - T[from].At);
  }
  size_t StatementEnd(size_t first) const;
  String StatementAsWritten();
  size_t AfterName(size_t i) const;
  // The name (its last part) of the name ending before token `end`.
  String NameBefore(size_t end) const {
    if (IsSym(end - 1, "`")) return T[end - 2].Text;
    return Bare(T[end - 1]);
  }
  // After IF NOT EXISTS at `i`, if it stands there.
  size_t AfterIfNotExists(size_t i) const {
    return IsWordAt(i, "IF") && IsWordAt(i + 1, "NOT") && IsWordAt(i + 2, "EXISTS") ? i + 3 : i;
  }
  std::vector<std::pair<size_t, size_t>> ListItems(size_t open) const;
  String StoredRegion();
  Expr StoredTerm(int level);

  String ViewDefinition(size_t i);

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
  ColumnDef ReadColumn(size_t begin, size_t end) const;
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
  String StoredColumn(const ColumnDef& c, bool key, const String& keyName);

  String TableDefinition(size_t i);
  String StoredConstraint(size_t b, size_t e);
  String AsWrittenAndJudged() {
    String out = StatementAsWritten();
    JudgeStoredDefinition(out, Shown);
    return out;
  }

  String TableOfQuery(size_t first, size_t nameAt, size_t nameEnd);

  String IndexDefinition(size_t i);

  String AlterDefinition(size_t i);

  bool Columns(std::vector<TJetSchema::TColumn>& out);

  String Run(String* columnKinds = nullptr);

  bool ReadsAmountsExactly() const;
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
  // own parser refuses far less. A level of nesting takes up to 12 KB of
  // stack (the frames of Parse, Unary and Region), so the depth alone does
  // not keep a thread's 1 MB stack whole: the stack left is measured too,
  // and what remains below a level keeps room for the next level's frames
  // and for the error's unwinding.
  static constexpr size_t kStackKept = 64 * 1024;
  struct Nest {
    Translator& Owner;
    explicit Nest(Translator& t) : Owner(t) {
      if (++Owner.Depth > 400 || ThreadStackLeft() < kStackKept) {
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
    bool Computed = true; // not a name of a column that is not Computed
  };
  // One SELECT of a statement (a compound statement has several).
  struct Core {
    size_t FromToken = String::npos;
    std::vector<SelectItem> Items;
    bool Collated = false;   // its texts' duplicates are removed by the collation
    // Its amounts of money are compared (DISTINCT, a compound SELECT
    // that removes duplicates or sorts its rows): read as every reading
    // of an amount reads them. (UNION ALL alone compares none.)
    bool Amounts = false;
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
  RegionResult Region(bool arg);

  // The tables and subqueries a FROM clause reads: the name that
  // qualifies their columns, and the columns.
  struct Source {
    String Name;
    const OutColumns* Columns = nullptr;   // the schema's or a translated subquery's; nullptr: not known
    size_t Open = String::npos;            // the "(" of a subquery
    String Table;                          // the table or view it reads by name ("" for a subquery)
  };
  bool ReadSources(size_t& i, std::vector<Source>& out, bool any = false) const;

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

  Scope ScopeAt(size_t i) const;
  size_t FromOf(size_t i) const;
  const OutColumns* ColumnsOf(const Source& s);
  TJetKind ColumnKind(const String& qualifier, const String& name, bool& whole, bool& computed);

  bool StarColumns(const Core& c, const SelectItem& star, std::vector<std::pair<String, OutColumn>>& out) const;

  template <class Splice>
  bool ExpandStars(Core& c, bool collate, Splice& splice);
  template <class Splice>
  void StarsOfStoredColumns(Core& c, Splice& splice);
  bool ReadsOneAnswer() const;

  template <class Splice>
  bool RankAround(Core& c, RegionResult& r, const String& top, size_t& selectPos, size_t& fromPos,
                  size_t& orderPos, size_t& keysPos, Splice& splice);

  [[noreturn]] void RefuseTextDuplicates() const {
    RefuseStored("DISTINCT、UNION、EXCEPT、INTERSECT 去掉的重复文本不区分大小写和全角半角，SQLite 没有这样的比较");
  }
  bool CompoundFollows(bool removing = false, bool sorting = false) const;

  static String QuoteName(const String& name);

  int BinaryLevel() const;

  // An operand of an operator written as a SQLite operator at `level`.
  static bool NeedsParens(const Expr& e, int level) { return e.Prec != lNone && e.Prec <= level; }
  static String Operand(const Expr& e, int level) {
    return NeedsParens(e, level) ? "(" + e.Text() + ")" : e.Text();
  }
  static int SqlGroup(const String& op);
  static Expr Native(Expr l, const String& op, const Expr& r, int level, TJetKind kind);
  // name(l, rest): a call around the left operand.
  static Expr CallAround(Expr l, const String& name, const String& rest, TJetKind kind) {
    l.BecomeOperandOf(kind, lNone);
    l.Wrap(name + "(", rest + ")");
    return l;
  }
  bool KeyServes(const Expr& e, bool compoundOrder, const std::vector<Core>& cores) const;
  bool NamesOtherColumn(const Expr& e, const std::vector<Core>& cores) const;
  const SelectItem* AnswerAmount(const Expr& e, const std::vector<Core>& cores) const;
  // The text's key: a text whose order in bytes is the collation's order
  // of texts, equal where the collation calls them equal (jet_key).
  static void SortKey(Expr& e) {
    e.BecomeOperandOf(e.Kind, lNone);
    e.Wrap("jet_key(", ")");
  }
  static void Collate(Expr& e);
  static void Days(Expr& e);
  // Whether a date is one its arithmetic computes step by step in a query
  // (jet_arith), whose day number may be below 0 with the storage text of
  // one above it.
  static bool IsComputedDate(const Expr& e) {
    return e.Kind == TJetKind::Date && e.ChainOp == 'a' && !e.Front.empty() && e.Front.back() == "jet_arith(";
  }
  void CheckComparable(const Expr& a, const Expr& b) const;
  Expr Compare(Expr l, const String& op, Expr r);
  bool DatesByDayNumber(Expr& l, const String& op, Expr& r, Expr& out);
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
  static Expr EqualText(Expr l, const String& op, Expr r);

  static void AmountAsText(Expr& e);
  void ReadAmount(Expr& e) const;
  static Expr Concat(Expr l, const String& opPre, Expr r);

  // A number literal that cannot take a sum or product past the range
  // of a double: |x| below 1E+290 for + and -, at most 1 for *.
  static bool HarmlessLiteral(const Expr& e, const String& op) {
    if (!e.IsNumber) return false;
    double v = std::strtod(e.Raw.c_str(), nullptr);
    return op == "*" ? std::fabs(v) <= 1 : std::fabs(v) < 1e290;
  }
  Expr Arith(Expr l, const Token& op, Expr r, int level);

  Expr Parse(int minLevel);

  // The expression with a date kept as its day number written as its
  // storage text (Materialize).
  Expr Materialized(Expr e) const {
    Materialize(e);
    return e;
  }

  Expr Comparison(Expr left);

  Expr In(Expr left, const String& words);

  // -------------------------------------------------------------------------
  // Expressions kept in the file (Plain): SQLite's own text that means what
  // Jet's means, or a refusal that says why there is none.

  // The longest expression written so; duplicated operands (a CASE reads
  // its value more than once) must not grow without end.
  static constexpr size_t kStoredLength = 256 * 1024;

  // An operand as it stands in a longer text written around it.
  static String Atom(const Expr& e) { return e.Prec != lNone ? "(" + e.Text() + ")" : e.Text(); }

  Expr Stored(const String& pre, const String& sql, TJetKind kind) const;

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
  // name or a literal, or a name of a computed column (Computed), a
  // subquery computes it and the form reads it by name, so that a form
  // nested in another grows the text by its own length, not by the times
  // the outer one reads it, and a view over a view costs what its own
  // forms cost, not so many times the one below. (A CHECK, a default,
  // a generated column and an index hold no subquery: there the values
  // stand in the form; nor does a total of the view's rows stand in one.)
  using TForm = std::function<String(const std::vector<String>&)>;
  String Once(const std::vector<const Expr*>& values, const TForm& form) const;
  static bool Bindable(const String& sql);
  // (A subquery nests its value a few levels deeper than the form would:
  // SQLite reads a text nested about a hundred deep, some seven forms
  // nested in each other, each reading its value more than once; a
  // deeper one is refused as nested too deeply, SQLite's own bound.)
  // Set while a view's SELECT is written (Once).
  bool ViewBinds = false;

  // A date's day number (what jet_days gives) from its storage form `d`:
  // of a text, the days from 1899-12-30, and the time of day as a fraction
  // of a day, counted away from zero before that day, as a date's number
  // is; a number (which SQLite orders before every text) is the day number
  // itself, as the file keeps a date between -1 and 0 and a tool may write
  // one. (julianday would take the text of a number for a Julian day: with
  // a time after it, it takes none. Written without a CASE around it:
  // SQLite's parser reads only so many levels.)
  static String DaysOf(const String& d) {
    return "ifnull(julianday(substr(" + d + ", 1, 10) || ' 00:00') - 2415018.5 + (1 - 2 * (" + d +
           " < '1899-12-30')) * ((substr(" + d + ", 12, 2) * 3600 + substr(" + d + ", 15, 2) * 60 + substr(" + d +
           ", 18, 2)) / 86400.0), nullif(" + d + " < '', 0) * " + d + ")";
  }
  void PlainDays(Expr& e, bool checked = true) const;
  void StepsChecked(Expr& e) const;
  struct TStepRange {
    String Low, High, Tests, TestsEnd;
    double LowValue = 0, HighValue = 0;
  };
  static TStepRange StepRange(const Expr& e);
  static String StepTest(const String& base, double low, double high);
  void Materialize(Expr& e) const;
  String DaysFromDate(const Expr& e, const TStepRange& range) const;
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
  // A time of 9999-12-31 that rounds to its last second or past it is that
  // second. A day number between -1 and 0 stays that
  // number, as the file keeps such a date (DateStoredAsDayNumber): its
  // text would be that of the day number above 0.
  // (Written as SQLite's datetime of it, or else the number as a REAL, so
  // that whoever reads the view's text, the program's schema too, knows a
  // date by it.)
  // (`low` and `high`: a narrower range, where the steps of a chain that
  // computed the value must have computed dates too: StepRange.)
  // (`failing`: a further condition under which the value is the error,
  // the tests of earlier steps: inside the form, so that a view over the
  // view still reads a date by it.)
  static String StorageOf(const String& v, const String& low = "-693594.0", const String& high = "2958466.0",
                          const String& failing = String()) {
    return "coalesce(datetime(CASE WHEN " + (failing.empty() ? String() : "(" + failing + ") OR ") + v + " <= " + low +
           " OR " + v + " >= " + high + " THEN " + kStoredError +
           " WHEN " + v + " >= 2958465.99999 THEN '9999-12-31 23:59:59' ELSE datetime(2415018.5 + CASE WHEN " + v +
           " <= -1 THEN 2 * CAST(" + v + " AS INTEGER) - " + v + " WHEN " + v + " >= 0 THEN " + v +
           " END, '+0.5 seconds') END), CAST(" + v + " AS REAL))";
  }
  static String RoundedWhole(const Expr& e, const String& x);

  // x rounded half to even, x read twice: SQLite's round (half away from
  // zero), one less where x is a half above an even number (mod(x, 2) is
  // 0.5 then, exactly; round also takes 0.49999999999999994 up, which
  // Jet's rounding takes down), one more below an even negative one.
  static String HalfEven(const String& x) {
    return "round(" + x + ") + CASE mod(" + x + ", 2) WHEN 0.5 THEN -1 WHEN 0.49999999999999994 THEN -1 WHEN -0.5 THEN 1 " +
           "WHEN -0.49999999999999994 THEN 1 ELSE 0 END";
  }

  // Whether a value is equal to one of the texts `texts` by Jet's
  // comparison, in SQLite's terms that read an index of the column in the
  // file's own order, as the query of the same text does:
  //   - a text few others equal ('BJ-00300': 16 in all): IN those texts;
  //   - else the ranges that begin with each of the few ways its first
  //     characters may be written (the index reads them), and GLOB with
  //     each character standing for every character the comparison takes
  //     for it, in patterns of at most kGlobBytes each (every reader of
  //     the file, the program's start check too, takes patterns so long;
  //     SQLite counts a text's characters as GLOB does).
  // Of several texts (IN, OR), what the index reads for each of them
  // comes first, as one OR, so that the index serves them all.
  // A value of a kind not known may be a number, which no text equals.
  static constexpr size_t kEqualTexts = 16;
  static constexpr size_t kGlobBytes = 1000;
  String EqualsText(const Expr& value, const std::vector<String>& texts) const {
    for (const String& text : texts)
      if (text.size() > 50000) RefuseStored("与之比较的文本太长（超过 50000 字节）");
    return Once({&value}, [&](const std::vector<String>& v) { return EqualsTextOf(value, v[0], texts); });
  }
  String EqualsTextOf(const Expr& value, const String& v, const std::vector<String>& texts) const;
  // One text's test (EqualsTextOf): the texts equal to it, where they are
  // few; else the ranges an index reads and the patterns that must hold
  // too (Rest).
  struct TTextTest {
    std::vector<String> Texts, Ranges;
    String Rest;
  };
  TTextTest TextTestOf(const String& v, const String& text) const;
  String TextEquality(const Expr& a, const Expr& b) const;

  Expr PlainCompare(Expr l, const String& op, Expr r);

  Expr PlainTextIn(const Expr& left, const String& words, const std::vector<Expr>& items);
  // A test that a column equals one of `texts` (EqualsText), which an OR
  // with another of the column joins.
  Expr PlainEqualsTexts(const Expr& column, const String& pre, const std::vector<String>& texts) const;

  Expr PlainLike(Expr left, const Expr& pattern, bool negated);

  String TextForm(const Expr& e) const;

  Expr PlainConcat(Expr l, const String& opPre, Expr r);

  Expr PlainArith(Expr l, const Token& op, Expr r, int level);
  static String QuotientForm(const String& o, const Expr& l, const Expr& r, const String& a, const String& b,
                             double literal);

  String ExpandOverflowChecks(const String& sql) const;

  Expr PlainCall(const Token& name, const String& u, std::vector<Expr> args, const std::vector<String>& written,
                 const std::vector<TJetKind>& kinds);

  Expr Unary();

  Expr Primary();

  Expr Name();

  Expr FunctionCall();

  bool ChoosesAmongComputedDates(const String& u, const std::vector<std::pair<RegionResult, String>>& args) const;

  Expr Group(bool keep);
};

}  // namespace jetsql
