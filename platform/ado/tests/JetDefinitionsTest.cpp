// Definitions written in Jet SQL through the data layer (views, defaults,
// CHECK constraints, generated columns, indexes, auto numbers, tables made
// from a query): what the file keeps means for every reader (SQLite alone,
// a database tool) what the same Jet text means when the data layer is
// asked it directly, or the definition is refused with a message that says
// why.
#include <sqlite3.h>
#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "ADODB.h"
#include "JetModelLog.h"
#include "SysUtils.h"
#include "gtest.h"

namespace {

using DefRows = std::vector<std::vector<std::string>>;

// A value as every reader compares it: "null", a number as the double it
// is (a whole number as its digits, so 2 and 2.0 read alike), a text as it
// is.
std::string DefValue(sqlite3_stmt* st, int c) {
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL: return "null";
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT: {
      const double v = sqlite3_column_double(st, c);
      char buf[40];
      if (v == std::trunc(v) && std::fabs(v) < 9e18) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
      else std::snprintf(buf, sizeof buf, "%.17g", v);
      return buf;
    }
    default: {
      const unsigned char* t = sqlite3_column_text(st, c);
      return "'" + std::string(t ? reinterpret_cast<const char*>(t) : "") + "'";
    }
  }
}

// The rows of `sql` on `db`, or one row "error" where SQLite refuses to
// prepare or to run it.
DefRows DefRead(sqlite3* db, const std::string& sql) {
  DefRows rows;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return {{"error"}};
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    rows.emplace_back();
    for (int c = 0; c < sqlite3_column_count(st); ++c) rows.back().push_back(DefValue(st, c));
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return {{"error"}};
  return rows;
}

std::string DefShown(const DefRows& rows) {
  std::string s;
  for (const auto& r : rows) {
    s += s.empty() ? "" : " ";
    for (size_t i = 0; i < r.size(); ++i) s += (i ? "|" : "") + r[i];
  }
  return s;
}

// A file with a table of every kind of column and rows at the edges of
// what the definitions compute (texts of every case and width, halves,
// dates before 1899-12-30, Nulls), the program's connection to it, and a
// connection of SQLite alone, which knows none of the program's functions
// and collating sequences: the reader a database tool is.
class JetDefinitions : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani-ado-tests";
    ::mkdir(dir.c_str(), 0755);
    Path = dir + "/JetDefinitions-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mdb";
    std::remove(Path.c_str());
    ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &Plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Plain,
                           "CREATE TABLE R (ID LONG PRIMARY KEY, S TEXT(20), N LONG, F DOUBLE, C CURRENCY, D DATETIME, "
                           "B YESNO);"
                           "INSERT INTO R VALUES"
                           " (1, 'abc', 10, 2.5, 2.5, '2024-01-05 00:00:00', 1),"
                           " (2, 'ABC', -3, -2.5, 0.5, '2024-01-05 06:30:00', 0),"
                           " (3, 'ＡＢＣ', 0, 3.5, 1234.5678, '1899-12-29 06:00:00', 1),"
                           " (4, NULL, 7, 0.49999999999999994, NULL, NULL, NULL),"
                           " (5, '', 2147483647, 100, 0, '1899-12-30 00:00:00', 0),"
                           " (6, 'a*b', -32768, -0.5, -1.25, '2000-02-29 23:59:59', 1),"
                           " (7, '张三', NULL, NULL, 10, '2024-12-31 12:00:00', 0),"
                           " (8, 'x', 2, 1e20, 0.1, '0100-01-01 00:00:00', 1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    Conn = std::make_unique<TADOConnection>();
    Conn->SetLoginPrompt(false);
    Conn->SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Path);
    Conn->Open();
  }
  void TearDown() override {
    Conn.reset();
    sqlite3_close(Plain);
    std::remove(Path.c_str());
  }
  // Runs a definition through the data layer: "" where it ran, else the
  // message it was refused with.
  std::string Define(const std::string& sql) {
    try {
      Conn->Execute(sql);
      return "";
    } catch (EADOError& e) {
      return e.Message();
    }
  }
  static bool Refused(const std::string& message) { return message.find("数据库文件中保存的定义") != std::string::npos; }
  // The rows of a Jet query as the data layer answers it: its translation
  // run on the program's connection.
  DefRows Ask(const std::string& jet) {
    std::string sql;
    try {
      sql = Conn->TranslateSQL(jet, jet);
    } catch (EADOError&) {
      return {{"error"}};
    }
    return DefRead(Conn->Handle(), sql);
  }
  // The rows as SQLite alone reads the file.
  DefRows Read(const std::string& sql) { return DefRead(Plain, sql); }
  // The stored text of the schema's object `name`.
  std::string Stored(const std::string& name) {
    DefRows r = Read("SELECT sql FROM sqlite_master WHERE name = '" + name + "'");
    return r.empty() || r[0][0].size() < 2 ? std::string() : r[0][0].substr(1, r[0][0].size() - 2);
  }
  std::string Path;
  std::unique_ptr<TADOConnection> Conn;
  sqlite3* Plain = nullptr;
};

// The definitions of the data layer's earlier faults: each stores what the
// same Jet text means, or is refused saying what.
TEST_F(JetDefinitions, WhatAViewADefaultOrACheckKeepsMeansWhatJetMeans) {
  struct Case {
    const char* Item;       // a column of a view over R
    const char* Expected;   // its values in the order of ID
  };
  const Case items[] = {
      // Round to even, the natural logarithm, Hex of a whole number.
      {"Round(F)", "2 -2 4 0 100 0 null 1e+20"},
      {"Log(100)", "4.6051701859880918 4.6051701859880918 4.6051701859880918 4.6051701859880918 4.6051701859880918 "
                   "4.6051701859880918 4.6051701859880918 4.6051701859880918"},
      {"Hex(N)", "'A' 'FFFD' '0' '7' '7FFFFFFF' '8000' null '2'"},
      // & joins texts (a Null as ""), + joins two texts, / divides exactly.
      {"S & 'x'", "'abcx' 'ABCx' 'ＡＢＣx' 'x' 'x' 'a*bx' '张三x' 'xx'"},
      {"S + 'x'", "'abcx' 'ABCx' 'ＡＢＣx' null 'x' 'a*bx' '张三x' 'xx'"},
      {"N / 4", "2.5 -0.75 0 1.75 536870911.75 -8192 null 0.5"},
      // A date and days make a date; before 1899-12-30 its time counts
      // away from zero, as Jet's numbers of dates do (-1.25 + 1 is kept as
      // the day number -0.25, whose text would be that of 0.25).
      {"D + 1", "'2024-01-06 00:00:00' '2024-01-06 06:30:00' -0.25 null '1899-12-31 00:00:00' "
                "'2000-03-01 23:59:59' '2025-01-01 12:00:00' '0100-01-02 00:00:00'"},
      // Steps through the days before 1899-12-31 keep their sign: -1.25
      // + 1 is -0.25 (1899-12-30 06:00), and + 1 more 0.75.
      {"D + 1 + 1", "'2024-01-07 00:00:00' '2024-01-07 06:30:00' '1899-12-30 18:00:00' null '1900-01-01 00:00:00' "
                    "'2000-03-02 23:59:59' '2025-01-02 12:00:00' '0100-01-03 00:00:00'"},
      {"IIf(N > 0, D + 1, D) - 0.5 + 0.5",
       "'2024-01-06 00:00:00' '2024-01-05 06:30:00' '1899-12-29 06:00:00' null '1899-12-31 00:00:00' "
       "'2000-02-29 23:59:59' '2024-12-31 12:00:00' '0100-01-02 00:00:00'"},
      {"InStr(2, S, 'b')", "2 0 0 null 0 3 0 0"},
      {"Mid(S, 2, 1) & Left(S, 1) & Right(S, 1) & Len(S)", "'bac3' 'BAC3' 'ＢＡＣ3' null '0' '*ab3' '三张三2' 'xx1'"},
  };
  for (const Case& c : items) {
    SCOPED_TRACE(c.Item);
    ASSERT_EQ(Define(std::string("CREATE VIEW V AS SELECT ID, ") + c.Item + " AS X FROM R"), "");
    EXPECT_EQ(DefShown(Read("SELECT X FROM V ORDER BY ID")), c.Expected) << Stored("V");
    EXPECT_EQ(DefShown(Ask(std::string("SELECT ") + c.Item + " FROM R ORDER BY ID")), c.Expected);
    Define("DROP VIEW V");
  }
  // An empty text is found at any start up to just past the end, as VBA's
  // InStr finds it.
  ASSERT_EQ(Define("CREATE VIEW V AS SELECT InStr(4, 'abc', '') AS A, InStr(5, 'abc', '') AS B, InStr(1, '', '') AS E"),
            "");
  EXPECT_EQ(DefShown(Read("SELECT * FROM V")), "4|0|0");
  Define("DROP VIEW V");
  // Texts compare without regard to case or width; LIKE takes Jet's
  // wildcards; a date compares with a number by its day number.
  const std::pair<const char*, const char*> conditions[] = {
      {"S = 'ABC'", "1 2 3"},
      {"S <> 'abc'", "5 6 7 8"},
      {"S LIKE 'A*'", "1 2 3 6"},
      {"S LIKE '[a-b]?[!x]'", "1 2 3 6"},
      {"S IN ('x', 'abc')", "1 2 3 8"},
      {"D = 45296", "1"},
      {"D < 1", "3 5 8"},
      {"D BETWEEN #2024-01-05# AND 45296.5", "1 2"},
      {"B = Yes AND NOT B = No", "1 3 6 8"},
      {"D + 1 < 0", "3 8"},
      {"D + 1 + 1 > #1899-12-30 12:00#", "1 2 3 5 6 7"},
  };
  for (const auto& [condition, ids] : conditions) {
    SCOPED_TRACE(condition);
    ASSERT_EQ(Define(std::string("CREATE VIEW W AS SELECT ID FROM R WHERE ") + condition), "");
    EXPECT_EQ(DefShown(Read("SELECT ID FROM W ORDER BY ID")), ids) << Stored("W");
    Define("DROP VIEW W");
  }
  // Views of totals, groups, the first rows and joins read what the same
  // query answers.
  for (const char* query : {"SELECT B, Count(*) AS K, Sum(N) AS T, Max(D) AS M, Avg(D) AS A FROM R GROUP BY B",
                            "SELECT TOP 3 ID, N FROM R ORDER BY N DESC",
                            "SELECT R.ID, Q.F * 2 AS X FROM R INNER JOIN R AS Q ON R.ID = Q.ID + 1 WHERE Q.S = 'abc'",
                            "SELECT ID FROM R WHERE N IN (SELECT N FROM R WHERE D >= #2024-01-01#) AND NOT S LIKE 'x*'"}) {
    SCOPED_TRACE(query);
    ASSERT_EQ(Define(std::string("CREATE VIEW V AS ") + query), "");
    EXPECT_EQ(DefShown(Read("SELECT * FROM V ORDER BY 1, 2")),
              DefShown(Ask(std::string("SELECT * FROM (") + query + ") AS Q ORDER BY 1, 2")))
        << Stored("V");
    Define("DROP VIEW V");
  }
  // A CHECK refuses what Jet's comparison calls equal; a default is the
  // value Jet's text gives.
  ASSERT_EQ(Define("CREATE TABLE K (ID COUNTER PRIMARY KEY, T TEXT(10) CHECK (T <> 'abc'), "
                   "E DATETIME DEFAULT #2024-01-05#, Y YESNO DEFAULT True, Q DOUBLE DEFAULT (7 / 2), Z YESNO DEFAULT No)"),
            "");
  EXPECT_NE(sqlite3_exec(Plain, "INSERT INTO K (T) VALUES ('ＡBC')", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(Plain, "INSERT INTO K (T) VALUES ('abd')", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(DefShown(Read("SELECT * FROM K")), "1|'abd'|'2024-01-05 00:00:00'|1|3.5|0");
  // A table made by a query holds the rows Jet's query gives, its columns
  // of their kinds.
  ASSERT_EQ(Define("CREATE TABLE T AS SELECT ID, Round(F) AS X, D + 1 AS E, S & '!' AS Y FROM R WHERE ID <= 2"), "");
  EXPECT_EQ(DefShown(Read("SELECT * FROM T ORDER BY ID")),
            "1|2|'2024-01-06 00:00:00'|'abc!' 2|-2|'2024-01-06 06:30:00'|'ABC!'");
  auto t = std::make_unique<TADODataSet>();
  t->SetConnection(Conn.get());
  t->SetCommandText("select * from T");
  t->Open();
  EXPECT_EQ(t->FieldByName("E")->DataType(), ftDateTime);
  EXPECT_EQ(t->FieldByName("X")->DataType(), ftFloat);
  EXPECT_EQ(t->FieldByName("Y")->DataType(), ftWideString);
  t.reset();
  // What SQLite cannot mean is refused, saying what.
  const std::pair<const char*, const char*> refused[] = {
      {"CREATE VIEW V AS SELECT Format(C, '0.00') AS X FROM R", "Format"},
      {"CREATE VIEW V AS SELECT UCase(S) AS X FROM R", "UCase"},
      {"CREATE VIEW V AS SELECT Round(F, 1) AS X FROM R", "Round"},
      {"CREATE VIEW V AS SELECT InStr(1, S, 'b', 1) AS X FROM R", "InStr"},
      {"CREATE VIEW V AS SELECT S FROM R WHERE S < 'b'", "文本的大小比较"},
      {"CREATE VIEW V AS SELECT S FROM R ORDER BY S", "按文本排序"},
      {"CREATE VIEW V AS SELECT DISTINCT S FROM R", "DISTINCT"},
      {"CREATE VIEW V AS SELECT C + C AS X FROM R", "货币型"},
      {"CREATE VIEW V AS SELECT F & '' AS X FROM R", "15 位有效数字"},
      {"CREATE TABLE K2 (ID LONG, T TEXT(10), CHECK (T = UCase(T)))", "UCase"},
  };
  for (const auto& [sql, said] : refused) {
    const std::string m = Define(sql);
    EXPECT_TRUE(Refused(m)) << sql << ": " << m;
    EXPECT_NE(m.find(said), std::string::npos) << m;
  }
  EXPECT_EQ(Read("SELECT count(*) FROM sqlite_master WHERE name IN ('V', 'K2')"), DefRows{{"0"}});
  // A view that would fail at every use is refused when it is sent.
  EXPECT_EQ(Define("CREATE VIEW V AS SELECT ID FROM R WHERE Nope = 1").find("没有这个字段: Nope"), 0u);
  EXPECT_EQ(Read("SELECT count(*) FROM sqlite_master WHERE name = 'V'"), DefRows{{"0"}});
  // A text a tool wrote into a money column is an amount to Jet, read from
  // its digits, which SQLite cannot read: the definition fails there rather
  // than compare the text.
  ASSERT_EQ(Define("CREATE VIEW W AS SELECT ID FROM R WHERE C > 1000"), "");
  EXPECT_EQ(DefShown(Read("SELECT ID FROM W")), "3");
  sqlite3_exec(Plain, "UPDATE R SET C = '1,234.5' WHERE ID = 7", nullptr, nullptr, nullptr);
  EXPECT_EQ(DefShown(Ask("SELECT ID FROM R WHERE C > 1000 ORDER BY ID")), "3 7");
  EXPECT_EQ(DefShown(Read("SELECT ID FROM W")), "error");
}


// Jet's auto number numbers the rows (never again a number once given),
// whether the key is the column's or the table's constraint; a unique text
// key compares texts as Jet's comparison does, or, where SQLite cannot, the
// definition is refused unless it names SQLite's own collating sequence.
TEST_F(JetDefinitions, AnAutoNumberNumbersRowsAndATextKeyIsJetsOrRefused) {
  for (const char* table : {"CREATE TABLE J (ID COUNTER PRIMARY KEY, N TEXT(10))",
                            "CREATE TABLE J (ID COUNTER, N TEXT(10), CONSTRAINT pk PRIMARY KEY (ID))",
                            "CREATE TABLE J (ID AUTOINCREMENT PRIMARY KEY, N TEXT(10))",
                            "CREATE TABLE J (ID IDENTITY(1, 1) NOT NULL, N TEXT(10))"}) {
    SCOPED_TRACE(table);
    ASSERT_EQ(Define(table), "");
    // By the data layer and by SQLite alone: 1, 2, 3; the last deleted, 4.
    Define("INSERT INTO J (N) VALUES ('a')");
    sqlite3_exec(Plain, "INSERT INTO J (N) VALUES ('b')", nullptr, nullptr, nullptr);
    Define("INSERT INTO J (N) VALUES ('c'); DELETE FROM J WHERE N = 'c'; INSERT INTO J (N) VALUES ('d')");
    EXPECT_EQ(DefShown(Read("SELECT ID, N FROM J ORDER BY ID")), "1|'a' 2|'b' 4|'d'");
    auto j = std::make_unique<TADODataSet>();
    j->SetConnection(Conn.get());
    j->SetCommandText("select * from J");
    j->Open();
    EXPECT_EQ(j->FieldByName("ID")->DataType(), ftAutoInc);
    j.reset();
    Define("DROP TABLE J");
  }
  const std::pair<const char*, const char*> refused[] = {
      {"CREATE TABLE J (ID COUNTER, K LONG PRIMARY KEY)", "主键"},
      {"CREATE TABLE J (ID COUNTER, K LONG, PRIMARY KEY (ID, K))", "主键"},
      {"CREATE TABLE J (ID COUNTER(100, 5) PRIMARY KEY)", "起始值和步长"},
      {"CREATE TABLE J (ID COUNTER PRIMARY KEY DESC)", "降序"},
      {"CREATE TABLE J (ID COUNTER, I2 COUNTER)", "两个自动编号"},
      {"ALTER TABLE R ADD COLUMN Q COUNTER", "自动编号"},
      {"CREATE TABLE J (ID COUNTER PRIMARY KEY, N TEXT(10) UNIQUE)", "字段 N"},
      {"CREATE TABLE J (N TEXT(10) PRIMARY KEY)", "字段 N"},
      {"CREATE TABLE J (ID LONG, N MEMO, CONSTRAINT u UNIQUE (ID, N))", "字段 N"},
      {"CREATE TABLE J (ID LONG, U, PRIMARY KEY (U))", "字段 U"},
      {"CREATE UNIQUE INDEX RS ON R (S)", "字段 S"},
      {"CREATE UNIQUE INDEX RS ON R (N, Left(S, 2))", "Left(S, 2)"},
  };
  for (const auto& [sql, said] : refused) {
    const std::string m = Define(sql);
    EXPECT_TRUE(Refused(m)) << sql << ": " << m;
    EXPECT_NE(m.find(said), std::string::npos) << m;
  }
  EXPECT_EQ(Read("SELECT count(*) FROM sqlite_master WHERE name IN ('J', 'RS')"), DefRows{{"0"}});
  // Keys of numbers, dates and texts compared as SQLite compares them,
  // where the definition says so.
  ASSERT_EQ(Define("CREATE TABLE J (ID COUNTER PRIMARY KEY, N TEXT(10) COLLATE NOCASE UNIQUE, E DATETIME UNIQUE, "
                   "K LONG UNIQUE)"),
            "");
  ASSERT_EQ(Define("CREATE UNIQUE INDEX JN ON J (N, K)"), "");   // (N keeps its NOCASE)
  ASSERT_EQ(Define("CREATE UNIQUE INDEX RB ON R (S COLLATE BINARY)"), "");
  Define("INSERT INTO J (N, K) VALUES ('abc', 1)");
  EXPECT_NE(Define("INSERT INTO J (N, K) VALUES ('ABC', 2)").find("值重复"), std::string::npos);
}

// What the file keeps is judged on SQLite's own reading of its text, as
// every reader reads it: a string after COLLATE names a collating
// sequence, a bracketed or quoted name before "(" is a function's; "--"
// begins a remark (where Jet reads two minus signs, and a quote after them
// that hides what follows), so a definition with one is refused.
TEST_F(JetDefinitions, DefinitionsAreJudgedOnSqlitesReadingOfTheirText) {
  const std::pair<const char*, const char*> refused[] = {
      {"ALTER TABLE R ADD COLUMN P_Extra TEXT(20) COLLATE 'jet'", "排序规则 jet"},
      {"CREATE TABLE W (T TEXT COLLATE \"JET\")", "排序规则 JET"},
      {"CREATE INDEX RJ ON R (S COLLATE [jet])", "排序规则 jet"},
      {"CREATE TRIGGER RT AFTER INSERT ON R BEGIN SELECT 1 -- '\n, jet_num(new.N) -- '\n; END", "--"},
      {"ALTER TABLE R ADD COLUMN X LONG -- '\n REFERENCES R (ID) CHECK (jet_num(X)) -- '", "--"},
      {"CREATE VIEW V AS SELECT N --1 AS X FROM R", "--"},
      {"CREATE TRIGGER RT AFTER INSERT ON R BEGIN SELECT [jet_num](new.N); END", "jet_num"},
      // (A join's ON stands before an expression, not a table.)
      {"CREATE TRIGGER RT AFTER INSERT ON R BEGIN INSERT INTO R (ID) SELECT a.ID + 100 FROM R a "
       "INNER JOIN R b ON jet_num(a.N) = b.N WHERE a.ID = new.ID; END",
       "jet_num"},
      {"CREATE VIEW V AS SELECT [jet_num](N) AS X FROM R", "jet_num"},
      {"CREATE VIEW V AS SELECT jet_round(F) AS X FROM R", "jet_round"},
      {"CREATE TRIGGER RT AFTER INSERT ON R BEGIN UPDATE R SET S = Left(S, 1); END", "Left"},
  };
  for (const auto& [sql, said] : refused) {
    const std::string m = Define(sql);
    EXPECT_TRUE(Refused(m)) << sql << ": " << m;
    EXPECT_NE(m.find(said), std::string::npos) << m;
  }
  EXPECT_EQ(Read("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%jet%' OR name = 'X'"), DefRows{{"0"}});
  // SQLite's own collating sequences and functions pass; a trigger, which
  // Jet has not, is SQLite's text.
  EXPECT_EQ(Define("ALTER TABLE R ADD COLUMN Note TEXT(20) COLLATE NOCASE"), "");
  EXPECT_EQ(Define("CREATE TRIGGER RT AFTER INSERT ON R BEGIN UPDATE R SET Note = upper(new.S) WHERE ID = new.ID; END"), "");
  EXPECT_EQ(Stored("RT"), "CREATE TRIGGER RT AFTER INSERT ON R BEGIN UPDATE R SET Note = upper(new.S) WHERE ID = new.ID; END");
}

// Files whose definitions earlier builds of the data layer stored open and
// read as before: views written as the caller wrote them, with SQLite's
// functions, and views, defaults and indexes written with the program's
// own functions and collating sequence, which only the program computes.
TEST_F(JetDefinitions, DefinitionsEarlierBuildsStoredStillRead) {
  // (As those builds wrote them: on a connection that has the program's
  // functions.)
  ASSERT_EQ(sqlite3_exec(Conn->Handle(),
                         "CREATE VIEW AsWritten AS SELECT ID, round(F) AS X, hex(N) AS H FROM R;"
                         "CREATE VIEW Translated AS SELECT ID, jet_round(F) AS X, S COLLATE jet AS T FROM R "
                         "WHERE jet_like(S, 'A*');"
                         "CREATE INDEX R_S ON R (S COLLATE jet);"
                         "CREATE TABLE Old (ID INTEGER PRIMARY KEY, L LONG DEFAULT (jet_len('abc')))",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  Conn->Close();
  Conn->Open();
  EXPECT_EQ(DefShown(Ask("select X, H from AsWritten where ID <= 2 order by ID")), "3|'3130' -3|'2D33'");
  EXPECT_EQ(DefShown(Ask("select ID, X from Translated order by ID")), "1|2 2|-2 3|4 6|0");
  EXPECT_EQ(DefShown(Ask("select ID from R where S = 'abc' order by ID")), "1 2 3");
  Define("INSERT INTO Old (ID) VALUES (1)");
  EXPECT_EQ(DefShown(Ask("select L from Old")), "3");
}

// A definition SQLite's text would make large (a long text compared, a
// value a CASE reads more than once, nested in itself) is written within
// SQLite's bounds or refused at once, saying so; the longest sound ones are
// kept and read.
TEST_F(JetDefinitions, LargeDefinitionsAreKeptWithinABoundOrRefused) {
  // Each letter a class of four in 10 bytes ("[AaＡａ]"): a text of 5,000
  // letters is kept in patterns of at most 1,000 bytes, as every reader of
  // the file takes them (the program's start check too); a LIKE pattern,
  // which cannot be cut, up to that.
  const std::string letters(5000, 'a');
  ASSERT_EQ(Define("CREATE VIEW V AS SELECT ID FROM R WHERE S = '" + letters + "' OR S LIKE '*" + letters.substr(0, 99) + "'"),
            "");
  sqlite3_limit(Plain, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000);
  sqlite3_exec(Plain, ("UPDATE R SET S = '" + std::string(5000, 'A') + "' WHERE ID = 7").c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(Plain, ("UPDATE R SET S = 'x" + std::string(99, 'A') + "' WHERE ID = 6").c_str(), nullptr, nullptr, nullptr);
  EXPECT_EQ(DefShown(Read("SELECT ID FROM V")), "6 7");
  EXPECT_EQ(DefShown(Ask("SELECT ID FROM R WHERE S = '" + letters + "' OR S LIKE '*" + letters.substr(0, 99) + "'")),
            "6 7");
  sqlite3_exec(Plain, ("UPDATE R SET S = '" + std::string(4999, 'A') + "b' WHERE ID = 7").c_str(), nullptr, nullptr, nullptr);
  EXPECT_EQ(DefShown(Read("SELECT ID FROM V")), "6");
  EXPECT_LT(Stored("V").size(), 60000u);
  std::string nested = "N";
  for (int i = 0; i < 40; ++i) nested = "(" + nested + " * N)";
  const std::pair<std::string, const char*> refused[] = {
      {"CREATE VIEW W AS SELECT ID FROM R WHERE S = '" + std::string(50001, 'a') + "'", "50000"},
      {"CREATE VIEW W AS SELECT ID FROM R WHERE S LIKE '" + std::string(1 << 20, 'a') + "'", "50000"},
      {"CREATE VIEW W AS SELECT ID FROM R WHERE S LIKE '*" + std::string(100, 'a') + "'", "1000 字节"},
  };
  for (const auto& [sql, said] : refused) {
    const std::string m = Define(sql);
    EXPECT_TRUE(Refused(m)) << m.substr(0, 300);
    EXPECT_NE(m.find(said), std::string::npos) << m.substr(0, 300);
  }
  // Each product's check computes it once: forty of them nested are
  // deeper than SQLite reads a view.
  EXPECT_EQ(Define("CREATE VIEW W AS SELECT " + nested + " AS X FROM R").find("SQL 语句嵌套太深"), 0u);
  EXPECT_EQ(Read("SELECT count(*) FROM sqlite_master WHERE name = 'W'"), DefRows{{"0"}});
}

// Nesting is read by recursion on the thread's stack (1 MB, the program's
// as the tests'): the deepest text SQLite reads is kept, deeper text is
// refused in words however much stack a level of it takes, before the
// stack runs out.
TEST_F(JetDefinitions, DeepNestingIsRefusedInWordsBeforeTheStackRunsOut) {
  auto nested = [](const std::string& open, const std::string& inner, const std::string& close, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += inner;
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  // The deepest each form SQLite still reads: kept, and read as the query
  // answers. (A level of the first takes 10 KB of stack, 940 KB in all.)
  const std::string textIn = nested("(S = 'a' OR ", "S = 'abc'", ")", 98);
  ASSERT_EQ(Define("CREATE VIEW V AS SELECT ID FROM R WHERE " + textIn), "");
  EXPECT_EQ(DefShown(Read("SELECT ID FROM V ORDER BY ID")), DefShown(Ask("SELECT ID FROM R WHERE S = 'abc' ORDER BY ID")));
  EXPECT_EQ(Ask("SELECT ID FROM R WHERE " + nested("ID IN (", "1", ")", 30)), DefRows{{"1"}});
  // Deeper, with levels of up to 12 KB each (a thread's stack ran out at
  // a hundred of them): refused in words, nothing stored.
  const std::string refused[] = {
      "SELECT ID FROM R WHERE " + nested("(N BETWEEN ", "1", " AND 2)", 100),
      "SELECT ID FROM R WHERE " + nested("(S LIKE ", "'a'", ")", 100),
      "SELECT ID FROM R WHERE " + nested("ID IN (", "1", ")", 133),
      "SELECT ID FROM R WHERE 1 IN (" + nested("(1 IN (", "1", "))", 100) + ", 2)",
      "SELECT ID FROM R WHERE " + nested("(", "N = 10", ")", 5000),
  };
  for (const std::string& jet : refused) {
    SCOPED_TRACE(jet.substr(0, 40));
    std::string said;
    try {
      Conn->TranslateSQL(jet, jet);
    } catch (EADOError& e) {
      said = e.Message();
    }
    EXPECT_EQ(said.find("SQL 语句嵌套太深"), 0u) << said.substr(0, 200);
    EXPECT_EQ(Define("CREATE VIEW W AS " + jet).find("SQL 语句嵌套太深"), 0u);
  }
  // A long chain of operators is no nesting of ours, but deeper than
  // SQLite's expression trees go: said in the same words.
  std::string chain = "ID";
  for (int i = 0; i < 3000; ++i) chain += " + 1";
  EXPECT_EQ(Define("CREATE VIEW W AS SELECT " + chain + " AS X FROM R"), "SQL 语句嵌套太深");
  EXPECT_EQ(Read("SELECT count(*) FROM sqlite_master WHERE name = 'W'"), DefRows{{"0"}});
}

// A definition's stored form grows in proportion to its Jet text: a chain
// of date steps is one day number written once, and a form that reads its
// value more than once (Round, \, Mod, CLng, a date's text) reads it from
// a subquery that computes it once; the view reads what the query answers.
TEST_F(JetDefinitions, StoredFormsGrowInProportionToTheirText) {
  // (Each form read from a subquery nests a few levels deeper: SQLite
  // reads some five to seven of them nested, its parser's bound.)
  struct Nest {
    const char* Start;
    std::string (*Step)(const std::string&);
    int Depth;
  };
  const Nest nests[] = {
      {"D", [](const std::string& x) { return x + " + 1"; }, 12},
      // (Each IIf checks the date its chosen chain computed before the next
      // step by it, reading it once in a subquery of its own.)
      {"D", [](const std::string& x) { return "IIf(N > 0, " + x + " + 0.5, D) + 1"; }, 4},
      {"F", [](const std::string& x) { return "Round(" + x + ") / 2"; }, 6},
      {"F", [](const std::string& x) { return x + " \\ 2"; }, 6},
      {"N", [](const std::string& x) { return "(" + x + " Mod 7) * N"; }, 3},
      {"F", [](const std::string& x) { return "CLng(" + x + " / 3)"; }, 5},
      {"D", [](const std::string& x) { return "CDbl(" + x + " + 1) + D"; }, 4},
  };
  for (const Nest& nest : nests) {
    std::string jet = nest.Start;
    for (int k = 1; k <= nest.Depth; ++k) {
      jet = nest.Step(jet);
      SCOPED_TRACE(jet);
      ASSERT_EQ(Define("CREATE VIEW V AS SELECT ID, " + jet + " AS X FROM R"), "");
      const std::string stored = Stored("V");
      EXPECT_LT(stored.size(), 2000 + 80 * jet.size()) << stored.size();
      EXPECT_EQ(DefShown(Read("SELECT X FROM V ORDER BY ID")), DefShown(Ask("SELECT " + jet + " FROM R ORDER BY ID")))
          << stored;
      Define("DROP VIEW V");
    }
  }
  // Where a definition holds no subquery, a chain of date steps is still
  // written once.
  std::string steps = "D";
  for (int k = 0; k < 40; ++k) steps += " + 1";
  ASSERT_EQ(Define("ALTER TABLE R ADD COLUMN E DATETIME AS (" + steps + ") VIRTUAL"), "");
  EXPECT_LT(Stored("R").size(), 4000u);
  EXPECT_EQ(DefShown(Read("SELECT E FROM R WHERE ID = 3")), "'1900-02-06 18:00:00'");
  EXPECT_EQ(DefShown(Read("SELECT E FROM R ORDER BY ID")), DefShown(Ask("SELECT " + steps + " FROM R ORDER BY ID")));
  // So is a chain of \ and Mod by numbers as they stand: each step's
  // operand an integer already, read once.
  std::string whole = "F";
  for (int k = 0; k < 30; ++k) whole = "(" + whole + (k % 3 == 2 ? ") Mod 7" : ") \\ " + std::to_string(1 + k % 2));
  ASSERT_EQ(Define("ALTER TABLE R ADD COLUMN W LONG AS (" + whole + ") VIRTUAL"), "");
  EXPECT_LT(Stored("R").size(), 8000u);
  EXPECT_EQ(DefShown(Read("SELECT W FROM R ORDER BY ID")), DefShown(Ask("SELECT " + whole + " FROM R ORDER BY ID")));
}

// What a view the data layer wrote computes keeps its kind for the
// program: a date is a date (compared with a number by its day number,
// Format's date, a view over it computes with it), an amount of money is
// one; a dataset's fields say so.
TEST_F(JetDefinitions, AViewsComputedDatesAndAmountsKeepTheirKinds) {
  ASSERT_EQ(Define("CREATE VIEW A1 AS SELECT ID, D + 1 AS E, Round(C) AS M FROM R"), "");
  ASSERT_EQ(Define("CREATE VIEW A2 AS SELECT ID, E + 1 AS E2 FROM A1"), "");
  EXPECT_EQ(DefShown(Ask("SELECT ID FROM A1 WHERE E = 45297")), "1");
  EXPECT_EQ(DefShown(Ask("SELECT ID FROM A1 WHERE E > 45000 ORDER BY ID")), "1 2 7");
  EXPECT_EQ(DefShown(Ask("SELECT Format(E + 1, 'yyyy-mm-dd') FROM A1 WHERE ID = 1")), "'2024-01-07'");
  EXPECT_EQ(DefShown(Read("SELECT E2 FROM A2 ORDER BY ID")), DefShown(Ask("SELECT E + 1 FROM A1 ORDER BY ID")));
  auto t = std::make_unique<TADODataSet>();
  t->SetConnection(Conn.get());
  t->SetCommandText("select * from A1 where ID = 3");
  t->Open();
  EXPECT_EQ(t->FieldByName("E")->DataType(), ftDateTime);
  EXPECT_EQ(t->FieldByName("M")->DataType(), ftBCD);
  EXPECT_EQ(t->FieldByName("M")->AsString(), "1235");
}

// A text compared in a definition reads an index of its column, as the
// query of the same text does: a document number as the few texts equal
// to it, a name by the ranges its first letters begin; a long text in
// patterns every reader of the file takes (at most 1,000 bytes).
TEST_F(JetDefinitions, AComparisonWithATextReadsTheColumnsIndex) {
  ASSERT_EQ(Define("CREATE TABLE P (ID LONG PRIMARY KEY, P_NO TEXT(200)); CREATE INDEX P_P_NO ON P (P_NO)"), "");
  const std::string longer = "Q" + std::string(119, 'w');
  const char* const texts[] = {"BJ-00300", "bj-00300", "ＢＪ-00300", "BJ-00301", "BJ-0030", "BX-00300", "Smith",
                               "SMITH",    "ſmith",    "smit",      "中文",    "",         "a*b",      "A*B"};
  int id = 0;
  for (const char* t : texts) Define("INSERT INTO P VALUES (" + std::to_string(++id) + ", '" + t + "')");
  Define("INSERT INTO P VALUES (99, '" + longer + "'), (98, 'q" + longer.substr(1) + "'), (97, '" + longer + "x')");
  sqlite3_limit(Plain, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000);
  for (const std::string& text : {std::string("BJ-00300"), std::string("smith"), std::string("中文"), std::string("a*b"),
                                   std::string(""), longer}) {
    SCOPED_TRACE(text);
    for (const char* op : {"=", "<>"}) {
      const std::string where = std::string("P_NO ") + op + " '" + text + "'";
      ASSERT_EQ(Define("CREATE VIEW PV AS SELECT ID FROM P WHERE " + where), "");
      EXPECT_EQ(DefShown(Read("SELECT ID FROM PV ORDER BY ID")), DefShown(Ask("SELECT ID FROM P WHERE " + where + " ORDER BY ID")))
          << Stored("PV");
      if (*op == '=' && !text.empty()) {
        std::string plan;
        for (const auto& row : Read("EXPLAIN QUERY PLAN SELECT ID FROM PV")) plan += row.back();
        EXPECT_NE(plan.find("INDEX P_P_NO"), std::string::npos) << plan << "\n" << Stored("PV");
      }
      Define("DROP VIEW PV");
    }
  }
  // Several texts (IN, an OR of them) as one: the index reads what each
  // of them reads. Every definition is text every reader of the file
  // reads: UTF-8 (the range of 'ſ...' too, whose last byte is 0xBF).
  const std::string several[] = {
      "P_NO IN ('smith', 'BJ-00300')", "P_NO = 'smith' OR P_NO = '中文'", "P_NO = 'BJ-00300' OR P_NO = 'smit'",
      "P_NO IN ('a*b', 'smith') OR P_NO = 'bj-00301'", "(P_NO = 'smith') OR (P_NO = 'BX-00300')",
      "P_NO = 'smith' OR P_NO = 'a*b' OR P_NO = '中文'", "P_NO IN ('smith', '中文', '')",
      "P_NO NOT IN ('smith', 'BJ-00300')", "P_NO IN ('" + longer + "', 'smith')"};
  auto utf8 = [](const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (n == 0 || i + n > s.size()) return false;
      for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
      i += n;
    }
    return true;
  };
  for (const std::string where : several) {
    SCOPED_TRACE(where);
    ASSERT_EQ(Define("CREATE VIEW PV AS SELECT ID FROM P WHERE " + where), "");
    EXPECT_TRUE(utf8(Stored("PV"))) << Stored("PV");
    EXPECT_EQ(DefShown(Read("SELECT ID FROM PV ORDER BY ID")), DefShown(Ask("SELECT ID FROM P WHERE " + where + " ORDER BY ID")))
        << Stored("PV");
    if (where.find("NOT") == std::string::npos) {
      std::string plan;
      for (const auto& row : Read("EXPLAIN QUERY PLAN SELECT ID FROM PV")) plan += row.back();
      EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan << "\n" << Stored("PV");
    }
    Define("DROP VIEW PV");
  }
  // What the file keeps of a long text, in a computed column and an
  // index's condition, opens and reads with patterns so bounded.
  ASSERT_EQ(Define("ALTER TABLE P ADD COLUMN K LONG AS (IIf(P_NO = '" + longer + "', 1, 0)) VIRTUAL"), "");
  ASSERT_EQ(Define("CREATE INDEX P_LONG ON P (ID) WHERE P_NO <> '" + longer + "'"), "");
  EXPECT_EQ(DefShown(Read("SELECT ID FROM P WHERE K = 1 ORDER BY ID")), "98 99");
  EXPECT_EQ(sqlite3_exec(Plain, ("INSERT INTO P (ID, P_NO) VALUES (96, 'q" + longer.substr(1) + "')").c_str(), nullptr,
                         nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(Plain);
  EXPECT_EQ(DefShown(Read("PRAGMA integrity_check")), "'ok'");
  EXPECT_EQ(DefShown(Read("SELECT ID FROM P WHERE K = 1 ORDER BY ID")), "96 98 99");
}

// Each date a chain of date steps computes is checked against the dates'
// range, as the query of the same text checks it: a view of a chain that
// passes 9999-12-31 (or 0001-01-01) on its way is refused where it is
// read, as the query is, whatever it comes back to.
TEST_F(JetDefinitions, EachDateAChainOfStepsComputesIsInRange) {
  const char* const chains[] = {"D + 2958465 - 2958465", "D + (-693593) - (-693593)", "D - 693593 + 693593",
                                "D + N - N", "D - N + N", "(D + 2958465) - 2958465", "D + 1 - 1 + N - N",
                                "IIf(N > 0, D + 2958465, D) - 2958465", "D + 1 - 1 + 0.5", "D + 1 + N * 0 - 1",
                                "D + 100000 - 200000 + 100000"};
  for (const char* chain : chains) {
    SCOPED_TRACE(chain);
    ASSERT_EQ(Define(std::string("CREATE VIEW VD AS SELECT ID, ") + chain + " AS X FROM R"), "");
    const DefRows asked = Ask(std::string("SELECT ID, ") + chain + " FROM R ORDER BY ID");
    EXPECT_EQ(DefShown(Read("SELECT ID, X FROM VD ORDER BY ID")), DefShown(asked)) << Stored("VD");
    // (Row by row: the rows that are in range read as the query's.)
    for (int id = 1; id <= 8; ++id)
      EXPECT_EQ(DefShown(Read("SELECT X FROM VD WHERE ID = " + std::to_string(id))),
                DefShown(Ask(std::string("SELECT ") + chain + " FROM R WHERE ID = " + std::to_string(id))))
          << id << " " << Stored("VD");
    Define("DROP VIEW VD");
  }
  EXPECT_EQ(DefShown(Ask("SELECT D + 2958465 - 2958465 FROM R WHERE ID = 1")), "error");
  EXPECT_EQ(DefShown(Ask("SELECT D + 2958465 - 2958465 FROM R WHERE ID = 3")), "'1899-12-29 06:00:00'");
}

// ---------------------------------------------------------------------------
// Generated definitions over the functions and operators the translation
// knows, each kept in the file as a view's column, a view's condition, a
// CHECK, a default, a generated column and a table made from a query, and
// read by SQLite alone; the model of Jet's reading is the data layer asked
// the same Jet text directly (itself checked against models of Jet's rules
// by the tests of the Jet statements and functions). Every definition must
// read what the query answers, or be refused saying why. With
// JET_MODEL_LOG naming a file every case and its outcome is written there,
// to be compared line by line with another build's.

struct DefGen {
  unsigned Seed;
  unsigned Next(unsigned n) {   // a small fixed generator: the same cases on every machine
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 16) % n;
  }
  template <size_t N>
  const char* Pick(const char* const (&list)[N]) {
    return list[Next(N)];
  }
  bool Constant = false;   // no column (a default)

  std::string Leaf() {
    static const char* const columns[] = {"S", "N", "F", "C", "D", "B", "S", "N", "D"};
    static const char* const literals[] = {"'abc'", "'ABC'", "'ａBc'", "'x'", "''", "'张三'", "'a*b'", "3", "0", "-2",
                                           "7", "32767", "2.5", "0.5", "-1.5", "1E+15", "0.1", "#2024-01-05#",
                                           "#1899-12-29 06:00#", "#2024-02-29 13:45:10#", "Null", "True", "False"};
    if (!Constant && Next(2) == 0) return Pick(columns);
    return Pick(literals);
  }
  std::string Count() {
    static const char* const counts[] = {"0", "1", "2", "3", "5", "2.5", "-1", "N"};
    std::string c = Pick(counts);
    return Constant && c == "N" ? "2" : c;
  }
  std::string Text(int depth) {
    if (depth > 0 && Next(3) == 0) return Value(depth - 1);
    static const char* const texts[] = {"S", "S", "'abc'", "'ＡbC'", "'a*b'", "''", "Null"};
    std::string t = Pick(texts);
    return Constant && t == "S" ? "'Abc'" : t;
  }
  std::string Value(int depth) {
    if (depth <= 0) return Leaf();
    const unsigned k = Next(10);
    if (k < 2) return Leaf();
    if (k < 6) {
      static const char* const ops[] = {"+", "-", "*", "/", "\\", "Mod", "^", "&", "&", "+"};
      std::string op = Pick(ops);
      return Value(depth - 1) + " " + op + " " + (Next(2) ? Leaf() : "(" + Value(depth - 1) + ")");
    }
    if (k == 6) return "-" + Leaf();
    switch (Next(21)) {
      case 0: return "Len(" + Text(depth - 1) + ")";
      case 1: return "Left(" + Text(depth - 1) + ", " + Count() + ")";
      case 2: return "Right(" + Text(depth - 1) + ", " + Count() + ")";
      case 3: return "Mid(" + Text(depth - 1) + ", " + Count() + (Next(2) ? ", " + Count() : std::string()) + ")";
      case 4: return "InStr(" + Text(depth - 1) + ", " + Text(0) + ")";
      case 5:
        return "InStr(" + Count() + ", " + Text(depth - 1) + ", " + Text(0) +
               (Next(2) ? std::string(", ") + (Next(2) ? "0" : "1") : std::string()) + ")";
      case 6: return "IIf(" + Condition(depth - 1) + ", " + Leaf() + ", " + Leaf() + ")";
      case 7: return "Nz(" + Value(depth - 1) + (Next(2) ? ", " + Leaf() : std::string()) + ")";
      case 8: return "CStr(" + Value(depth - 1) + ")";
      case 9: return "CDbl(" + Value(depth - 1) + ")";
      case 10: return "CInt(" + Value(depth - 1) + ")";
      case 11: return "CLng(" + Value(depth - 1) + ")";
      case 12: return "CCur(" + Value(depth - 1) + ")";
      case 13: return "Round(" + Value(depth - 1) + (Next(2) ? std::string(", ") + (Next(2) ? "0" : "2") : std::string()) + ")";
      case 14: return "Log(" + Value(depth - 1) + ")";
      case 15: return "Hex(" + Value(depth - 1) + ")";
      case 16: return "Format(" + Value(depth - 1) + ", '0.00')";
      case 17: return "UCase(" + Text(depth - 1) + ")";
      case 18: return "LCase(" + Text(depth - 1) + ")";
      case 19: return "Abs(" + Value(depth - 1) + ")";
      default: return "Nz(" + Text(depth - 1) + ", 'none')";
    }
  }
  std::string Condition(int depth) {
    static const char* const comparisons[] = {"=", "<>", "<", ">", "<=", ">=", "=", "="};
    static const char* const patterns[] = {"'A*'", "'*B?'", "'[a-c]*'", "'#*'", "'ａ*'", "'*'",  "'abc'",
                                           "'[!a]*'", "'*[*]*'", "'x'", "'?'", "'张*'", "'[z-a]'", "S"};
    switch (Next(depth > 0 ? 9 : 6)) {
      case 0: case 1: return Value(depth) + " " + Pick(comparisons) + " " + Leaf();
      case 2: return Text(depth) + (Next(3) == 0 ? " NOT" : "") + " LIKE " + Pick(patterns);
      case 3: return Value(depth) + (Next(3) == 0 ? " NOT" : "") + " IN (" + Leaf() + ", " + Leaf() + ")";
      case 4: return Value(depth) + " BETWEEN " + Leaf() + " AND " + Leaf();
      case 5: return Value(depth) + (Next(2) ? " IS NULL" : " IS NOT NULL");
      case 6: return "NOT (" + Condition(depth - 1) + ")";
      case 7: return Condition(depth - 1) + " AND " + Condition(depth - 1);
      default: return Condition(depth - 1) + " OR " + Condition(depth - 1);
    }
  }
};

// The message of a refusal without what every one says first.
std::string DefReason(const std::string& m) {
  const size_t lead = m.find("）: ");
  return lead == std::string::npos ? m : m.substr(lead + strlen("）: "));
}

TEST_F(JetDefinitions, GeneratedDefinitionsReadWhatTheJetQueryAnswers) {
  const std::string columns = "ID LONG PRIMARY KEY, S TEXT(20), N LONG, F DOUBLE, C CURRENCY, D DATETIME, B YESNO";
  const DefRows ids = Read("SELECT ID FROM R ORDER BY ID");
  std::map<std::string, int> agreed, refused;
  int differed = 0;
  // Compares what SQLite alone reads with the model's answer; the outcome
  // as the log has it.
  auto outcome = [&](const std::string& form, const std::string& definition, const std::string& defined, DefRows got,
                     DefRows want) {
    std::string out;
    // (A failure of every row is the failure of the whole.)
    auto whole = [](DefRows rows) {
      if (rows.empty()) return rows;
      for (const auto& r : rows)
        if (r != std::vector<std::string>{"error"}) return rows;
      return DefRows{{"error"}};
    };
    got = whole(got);
    want = whole(want);
    if (Refused(defined)) {
      out = "refused: " + DefReason(defined);
      ++refused[form];
    } else if (got == want) {
      out = "agrees: " + DefShown(got);
      ++agreed[form];
    } else {
      out = "differs: read " + DefShown(got) + ", Jet " + DefShown(want) + (defined.empty() ? "" : " (" + defined + ")");
      ++differed;
      ADD_FAILURE() << form << ": " << definition << "\n  " << out;
    }
    LogJetCase(form + "\t" + definition, out);
  };
  // A CHECK over each row of R: whether SQLite keeps it, refuses it or
  // fails computing it; Jet keeps a row whose condition is not false.
  auto checked = [&](const std::string& table) {
    DefRows rows;
    for (const auto& id : ids) {
      char* err = nullptr;
      const int rc = sqlite3_exec(Plain, ("INSERT INTO " + table + " SELECT * FROM R WHERE ID = " + id[0]).c_str(),
                                  nullptr, nullptr, &err);
      sqlite3_free(err);
      rows.push_back({rc == SQLITE_OK ? "kept" : rc == SQLITE_CONSTRAINT ? "refused" : "error"});
    }
    return rows;
  };
  auto judged = [&](const std::string& condition) {
    DefRows rows;
    for (const auto& id : ids) {
      DefRows v = Ask("SELECT " + condition + " FROM R WHERE ID = " + id[0]);
      if (v.size() != 1 || v[0][0] == "error") rows.push_back({"error"});
      else rows.push_back({v[0][0] == "0" ? "refused" : "kept"});
    }
    return rows;
  };
  DefGen gen{20260105u};
  for (int n = 0; n < 360; ++n) {
    gen.Constant = false;
    const std::string value = gen.Value(1 + int(gen.Next(2)));
    const std::string condition = gen.Condition(int(gen.Next(3)));
    const DefRows items = Ask("SELECT ID, " + value + " AS X FROM R ORDER BY ID");
    // A view's column and a view's condition.
    std::string d = "CREATE VIEW GV AS SELECT ID, " + value + " AS X FROM R";
    std::string m = Define(d);
    outcome("view", d, m, m.empty() ? Read("SELECT ID, X FROM GV ORDER BY ID") : DefRows{{"error"}}, items);
    Define("DROP VIEW IF EXISTS GV");
    d = "CREATE VIEW GW AS SELECT ID FROM R WHERE " + condition;
    m = Define(d);
    outcome("where", d, m, m.empty() ? Read("SELECT ID FROM GW ORDER BY ID") : DefRows{{"error"}},
            Ask("SELECT ID FROM R WHERE " + condition + " ORDER BY ID"));
    Define("DROP VIEW IF EXISTS GW");
    // A CHECK, and a generated column.
    d = "CREATE TABLE GK (" + columns + ", CHECK (" + condition + "))";
    m = Define(d);
    outcome("check", d, m, m.empty() ? checked("GK") : DefRows{{"error"}}, judged(condition));
    Define("DROP TABLE IF EXISTS GK");
    d = "CREATE TABLE GG (" + columns + ", X AS (" + value + "))";
    m = Define(d);
    const bool filled = m.empty() && sqlite3_exec(Plain, "INSERT INTO GG SELECT * FROM R", nullptr, nullptr, nullptr) == SQLITE_OK;
    outcome("generated", d, m, filled ? Read("SELECT ID, X FROM GG ORDER BY ID") : DefRows{{"error"}}, items);
    Define("DROP TABLE IF EXISTS GG");
    // A table made from the query.
    d = "CREATE TABLE GT AS SELECT ID, " + value + " AS X FROM R";
    m = Define(d);
    outcome("table", d, m, m.empty() ? Read("SELECT ID, X FROM GT ORDER BY ID") : DefRows{{"error"}}, items);
    Define("DROP TABLE IF EXISTS GT");
    // A default of a value without columns.
    gen.Constant = true;
    const std::string constant = gen.Value(int(gen.Next(3)));
    d = "CREATE TABLE GD (ID LONG PRIMARY KEY, X DEFAULT (" + constant + "))";
    m = Define(d);
    DefRows stored{{"error"}};
    if (m.empty() && sqlite3_exec(Plain, "INSERT INTO GD (ID) VALUES (1)", nullptr, nullptr, nullptr) == SQLITE_OK)
      stored = Read("SELECT X FROM GD");
    outcome("default", d, m, stored, Ask("SELECT " + constant));
    Define("DROP TABLE IF EXISTS GD");
  }
  // Every form keeps definitions that read what Jet answers, and refuses
  // some.
  for (const char* form : {"view", "where", "check", "generated", "table", "default"}) {
    EXPECT_GT(agreed[form], 0) << form;
    std::printf("%s: %d read as Jet answers, %d refused\n", form, agreed[form], refused[form]);
  }
  EXPECT_EQ(differed, 0);
}

// Dates IIf and Nz choose among dates a step computed, through the days
// between -1 and 0 (whose storage text is that of the day number above 0:
// -0.25 and 0.25 are both 1899-12-30 06:00): a query, a view and a model
// of Jet's rules (a date is its day number; a date and days make a date;
// IIf and Nz give the date they choose) agree over generated cases.
struct DayCase {
  std::string Jet;
  std::function<std::optional<double>(int id, std::optional<double> d)> Value;
};

// The storage form of a day number as Jet reads one: its whole days from
// 1899-12-30, and the time of day as its fraction, counted away from zero
// before that day; a day number between -1 and 0, whose text would be that
// of the one above 0, as the number.
std::string DayText(double v) {
  if (v > -1 && v < 0) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
  }
  const double whole = std::trunc(v);
  long long seconds = std::llround(std::fabs(v - whole) * 86400);
  long long z = static_cast<long long>(whole) + 693899;   // days from 0000-03-01
  const long long era = (z >= 0 ? z : z - 146096) / 146097, doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  const long long day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buf[40];
  std::snprintf(buf, sizeof buf, "'%04lld-%02lld-%02lld %02lld:%02lld:%02lld'", year, month, day, seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return buf;
}

TEST_F(JetDefinitions, DatesChosenByIIfAndNzKeepTheirDayNumbers) {
  ASSERT_EQ(sqlite3_exec(Plain,
                         "CREATE TABLE DZ (ID LONG PRIMARY KEY, D DATETIME);"
                         "INSERT INTO DZ VALUES (1, '1899-12-28 18:00:00'), (2, '1899-12-29 06:00:00'),"
                         " (3, '1899-12-29 18:00:00'), (4, '1899-12-30 00:00:00'), (5, '1899-12-30 06:00:00'),"
                         " (6, '1899-12-30 18:00:00'), (7, '1899-12-31 12:00:00'), (8, NULL)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  Conn->Close();
  Conn->Open();
  const double stored[] = {-2.75, -1.25, -1.75, 0, 0.25, 0.75, 1.5};
  auto dayOf = [&](int id) { return id <= 7 ? std::optional<double>(stored[id - 1]) : std::nullopt; };
  struct Condition {
    const char* Jet;
    std::function<bool(int, std::optional<double>)> Holds;
  };
  const Condition conditions[] = {{"ID > 4", [](int id, auto) { return id > 4; }},
                                  {"ID Mod 2 = 0", [](int id, auto) { return id % 2 == 0; }},
                                  {"D IS NULL", [](int, auto d) { return !d; }},
                                  {"True", [](int, auto) { return true; }}};
  const char* const steps[] = {"0.25", "0.5", "0.75", "1", "1.5", "2"};
  DefGen gen{20260117u};
  using Value = std::optional<double>;
  std::function<DayCase(int)> date = [&](int depth) -> DayCase {
    const unsigned k = depth > 0 ? gen.Next(6) : gen.Next(2);
    if (k == 0) return {"D", [](int, Value d) { return d; }};
    if (k == 1 || k == 2) {
      DayCase a = date(depth > 0 ? depth - 1 : 0);
      const std::string step = gen.Pick(steps);
      const double by = std::strtod(step.c_str(), nullptr) * (gen.Next(2) ? 1 : -1);
      auto f = a.Value;
      return {a.Jet + (by > 0 ? " + " : " - ") + step, [f, by](int id, Value d) -> Value {
                const Value v = f(id, d);
                return v ? Value(*v + by) : std::nullopt;
              }};
    }
    DayCase a = date(depth - 1), b = date(depth - 1);
    auto fa = a.Value, fb = b.Value;
    if (k == 5) return {"Nz(" + a.Jet + ", " + b.Jet + ")", [fa, fb](int id, Value d) { return fa(id, d) ? fa(id, d) : fb(id, d); }};
    const Condition& c = conditions[gen.Next(4)];
    auto holds = c.Holds;
    return {"IIf(" + std::string(c.Jet) + ", " + a.Jet + ", " + b.Jet + ")",
            [fa, fb, holds](int id, Value d) { return holds(id, d) ? fa(id, d) : fb(id, d); }};
  };
  auto number = [](double v) {
    char buf[40];
    if (v == std::trunc(v)) std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    else std::snprintf(buf, sizeof buf, "%.17g", v);
    return std::string(buf);
  };
  int differed = 0, cases = 0;
  auto compare = [&](const std::string& form, const std::string& sql, const DefRows& got, const DefRows& want) {
    ++cases;
    const std::string out = got == want ? "agrees: " + DefShown(got) : "differs: got " + DefShown(got) + ", Jet " + DefShown(want);
    if (got != want) {
      ++differed;
      ADD_FAILURE() << form << ": " << sql << "\n  " << out;
    }
    LogJetCase(form + "\t" + sql, out);
  };
  for (int n = 0; n < 120; ++n) {
    DayCase c = date(1 + int(gen.Next(3)));
    if (c.Jet.find("IIf") == std::string::npos && c.Jet.find("Nz") == std::string::npos) continue;
    // A step after the choice, and the choice as a value, as a day number
    // and against a number.
    const std::string step = gen.Pick(steps);
    const double by = std::strtod(step.c_str(), nullptr);
    const std::string expr = c.Jet + " + " + step;
    const double bound = gen.Next(2) ? 0.5 : -0.5;
    DefRows values, days, below;
    for (int id = 1; id <= 8; ++id) {
      const Value v = c.Value(id, dayOf(id));
      values.push_back({std::to_string(id), v ? DayText(*v + by) : "null"});
      days.push_back({v ? number(*v) : "null"});
      if (v && *v + by < bound) below.push_back({std::to_string(id)});
    }
    std::string sql = "SELECT ID, " + expr + " FROM DZ ORDER BY ID";
    compare("date query", sql, Ask(sql), values);
    sql = "SELECT CDbl(" + c.Jet + ") FROM DZ ORDER BY ID";
    compare("date query", sql, Ask(sql), days);
    sql = "SELECT ID FROM DZ WHERE " + expr + " < " + number(bound) + " ORDER BY ID";
    compare("date query", sql, Ask(sql), below);
    sql = "CREATE VIEW GZ AS SELECT ID, " + expr + " AS X FROM DZ";
    const std::string m = Define(sql);
    compare("date view", sql, m.empty() ? Read("SELECT ID, X FROM GZ ORDER BY ID") : DefRows{{m}}, values);
    Define("DROP VIEW IF EXISTS GZ");
  }
  EXPECT_GT(cases, 200);
  EXPECT_EQ(differed, 0);
}

// Generated date expressions over every kind of operand (a date column,
// a date a view computes, a date literal, Null, numbers, steps by whole
// and by part days, steps nested, IIf and Nz, days between two dates,
// comparisons) and dates at the edges (Null, texts no date reads, times,
// days before and around 1899-12-30, the first and the last day, day
// numbers a tool wrote): a view's column, a view over that view and a
// view's condition read, row by row, what the same texts read kept as
// generated columns of a table (whose forms name a column as often as
// they read it), over the table's columns and over those a view computes.
// With JET_MODEL_LOG every case is logged with its values and the query's
// answer, to be compared with another build's.
TEST_F(JetDefinitions, GeneratedDateExpressionsReadAsTheFilesOtherFormsRead) {
  const std::string columns = "ID LONG PRIMARY KEY, D DATETIME, E DATETIME, N LONG, F DOUBLE";
  ASSERT_EQ(sqlite3_exec(Plain,
                         ("CREATE TABLE DT (" + columns + ");"
                          "INSERT INTO DT VALUES"
                          " (1, '2024-01-05 00:00:00', '2024-01-06 12:00:00', 1, 0.5),"
                          " (2, '2024-01-05 06:30:00', '1899-12-30 00:00:00', -1, -1.25),"
                          " (3, '1899-12-30 00:00:00', '2000-02-29 23:59:59', 0, 0.25),"
                          " (4, '1899-12-29 18:00:00', NULL, 2, 1.75),"
                          " (5, '1899-12-29 06:00:00', '1899-12-31 06:00:00', NULL, NULL),"
                          " (6, -0.25, '2024-01-05 00:00:00', 3, 2.5),"
                          " (7, NULL, '1899-12-28 12:00:00', 1, 0.5),"
                          " (8, '0100-01-01 00:00:00', '0100-03-01 12:00:00', -2, 366.5),"
                          " (9, '9999-12-31 23:59:59', '9999-12-30 12:00:00', 1, -0.5),"
                          " (10, '0001-01-01 00:00:00', '1900-01-01 00:00:00', -1, 0.75),"
                          " (11, '2000-02-29 23:59:59', -0.75, 30, 1),"
                          " (12, '1899-12-31 00:00:00', 45296.25, 0, -2),"
                          " (13, 'abc', '2024-01-05', 1, 1),"
                          " (14, '2024-13-01 00:00:00', '2024-02-30 00:00:00', 1, 1),"
                          " (15, '2024-01-05', '2024-01-05 25:00:00', 1, 1),"
                          " (16, '2024-01-05T10:00:00', '', 1, 1),"
                          " (17, '2024-01-05 10:00', '2024-01-05  10:00  ', 1, 1),"
                          " (18, 45000.5, '2024-01-05 10:00:00.750', 1, 1),"
                          " (19, '2024-02-30 00:00:00', '1899-12-30 12:00:00', 1, 1),"
                          " (20, '2024-01-05 24:00:00', '2024-01-05 10:00:00Z', 1, 1);"
                          "CREATE TABLE DW (" + columns + ")")
                             .c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  Conn->Close();
  Conn->Open();
  // (Thousands of definitions: none waits for the disk.)
  for (sqlite3* db : {Plain, Conn->Handle()}) sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  // The dates as a view computes them (from the rows that hold dates),
  // and a table holding what it computes.
  ASSERT_EQ(Define("CREATE VIEW DV AS SELECT ID, D + 0 AS D, E - 0 AS E, N, F FROM DT WHERE ID <= 12"), "");
  ASSERT_EQ(sqlite3_exec(Plain, "INSERT INTO DW SELECT * FROM DV", nullptr, nullptr, nullptr), SQLITE_OK);
  DefGen gen{20260311u};
  const char* const steps[] = {"0", "1", "2", "30", "365", "0.5", "1.25", "2958465", "693593", "100000"};
  const char* const literals[] = {"#2024-01-05#", "#1899-12-29 18:00#", "#1899-12-30#", "#9999-12-31#",
                                  "#0100-01-01 12:00#", "#2024-02-29 13:45:10#"};
  std::function<std::string(int)> date = [&](int depth) -> std::string {
    switch (depth > 0 ? gen.Next(12) : gen.Next(4)) {
      case 0: case 1: return gen.Next(3) ? "D" : "E";
      case 2: return gen.Pick(literals);
      case 3: return gen.Next(2) ? "D" : "Null";
      case 4: case 5: case 6: return date(depth - 1) + (gen.Next(3) ? " + " : " - ") + gen.Pick(steps);
      case 7: return date(depth - 1) + (gen.Next(2) ? " + N" : " - F");
      case 8: return std::string(gen.Pick(steps)) + " + " + date(depth - 1);
      case 9: return "IIf(N > 0, " + date(depth - 1) + ", " + date(depth - 1) + ")";
      case 10: return "Nz(" + date(depth - 1) + ", " + date(depth - 1) + ")";
      default: return "(" + date(depth - 1) + ")";
    }
  };
  auto number = [&](int depth) -> std::string {
    switch (gen.Next(3)) {
      // (The date subtracted in parentheses: D - 1 + E, bare, adds E to
      // the date D - 1, a date, which a DOUBLE column does not keep.)
      case 0: return date(depth) + " - (" + date(depth) + ")";
      case 1: return "CDbl(" + date(depth) + ")";
      default: return date(depth) + " - " + gen.Pick(literals);
    }
  };
  auto condition = [&](int depth) -> std::string {
    static const char* const comparisons[] = {"=", "<>", "<", ">", "<=", ">="};
    static const char* const numbers[] = {"45296", "0.5", "-0.25", "0", "1.5"};
    switch (gen.Next(7)) {
      case 0: return date(depth) + " " + gen.Pick(comparisons) + " " + date(depth);
      case 1: return date(depth) + " " + gen.Pick(comparisons) + " " + gen.Pick(literals);
      case 2: return date(depth) + " " + gen.Pick(comparisons) + " " + gen.Pick(numbers);
      case 3: return date(depth) + " BETWEEN " + gen.Pick(literals) + " AND " + gen.Pick(literals);
      case 4: return date(depth) + (gen.Next(2) ? " IS NULL" : " IS NOT NULL");
      case 5: return date(depth) + " IN (" + gen.Pick(literals) + ", " + gen.Pick(literals) + ")";
      default: return number(depth) + " " + gen.Pick(comparisons) + " " + gen.Pick(numbers);
    }
  };
  int differed = 0;
  std::map<std::string, int> agreed;
  auto compare = [&](const std::string& form, const std::string& sql, const DefRows& got, const DefRows& want) {
    std::string out;
    if (got == want) {
      out = "agrees: " + DefShown(got);
      ++agreed[form];
    } else {
      out = "differs: read " + DefShown(got) + ", stored " + DefShown(want);
      ++differed;
      ADD_FAILURE() << form << ": " << sql << "\n  " << out;
    }
    LogJetCase(form + "\t" + sql, out);
  };
  // The value `what` of each row of `from` up to ID `last`, as SQLite
  // alone reads it: of all rows at once, or where one of them fails (which
  // fails the whole), of each row on its own.
  auto rows = [&](const std::string& what, const std::string& from, int last) {
    const std::string head = "SELECT " + what + " FROM " + from + " WHERE ID ";
    DefRows out = Read(head + "<= " + std::to_string(last) + " ORDER BY ID");
    if (out.size() == size_t(last) && out[0].size() == 1) {
      for (int id = 1; id <= last; ++id) out[id - 1].insert(out[id - 1].begin(), std::to_string(id));
      return out;
    }
    out.clear();
    for (int id = 1; id <= last; ++id) {
      const DefRows r = Read(head + "= " + std::to_string(id));
      out.push_back({std::to_string(id), r.empty() ? "none" : DefShown(r)});
    }
    return out;
  };
  for (int n = 0; n < 100; ++n) {
    const bool dated = gen.Next(4) != 0;
    const std::string value = dated ? date(1 + int(gen.Next(3))) : number(1 + int(gen.Next(3)));
    const std::string type = dated ? " DATETIME" : " DOUBLE";
    const std::string again = gen.Next(2) ? "X + 1" : gen.Next(2) ? "X - 0.5 + 2" : "IIf(N > 0, X + 1, X)";
    const std::string test = condition(int(gen.Next(3)));
    for (const auto& [source, table] : {std::pair<std::string, std::string>{"DT", "DT"}, {"DV", "DW"}}) {
      const int last = source == "DT" ? 20 : 12;
      // Generated columns of a table holding the source's rows, filled row
      // by row (a row whose value fails is not kept: "error"); none where
      // the definition is refused.
      auto stored = [&](const std::string& generated, const char* column) {
        const std::string made = Define("CREATE TABLE GG (" + columns + ", " + generated + ")");
        DefRows out;
        if (!made.empty()) {
          LogJetCase("refused\t" + generated, made);
          return out;
        }
        const std::string insert = "INSERT INTO GG SELECT * FROM " + table + " WHERE ID ";
        if (sqlite3_exec(Plain, (insert + "<= " + std::to_string(last)).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
          for (int id = 1; id <= last; ++id)
            sqlite3_exec(Plain, (insert + "= " + std::to_string(id)).c_str(), nullptr, nullptr, nullptr);
        out = rows(column, "GG", last);
        for (auto& r : out)
          if (r[1] == "none") r[1] = "error";
        sqlite3_exec(Plain, "DROP TABLE GG", nullptr, nullptr, nullptr);
        return out;
      };
      const DefRows x = stored("X" + type + " AS (" + value + ")", "X");
      const DefRows y = stored("X" + type + " AS (" + value + "), Y" + type + " AS (" + again + ")", "Y");
      const DefRows z = stored("Z AS (" + test + ")", "Z");
      if (!x.empty()) {
        ASSERT_EQ(Define("CREATE VIEW GX AS SELECT ID, " + value + " AS X FROM " + source), "") << value;
        compare("view " + source, value, rows("X", "GX", last), x);
        // A view over it, stepping its column again (where the view's
        // column has a kind: not that of a constant).
        const std::string join = " FROM GX INNER JOIN " + source + " AS S ON GX.ID = S.ID";
        if (!y.empty() && Define("CREATE VIEW GY AS SELECT GX.ID, " + again + " AS Y" + join).empty())
          compare("view over view " + source, value + "; " + again, rows("Y", "GY", last), y);
        sqlite3_exec(Plain, "DROP VIEW IF EXISTS GY; DROP VIEW GX", nullptr, nullptr, nullptr);
      }
      if (z.empty()) continue;
      ASSERT_EQ(Define("CREATE VIEW GW AS SELECT ID FROM " + source + " WHERE " + test), "") << test;
      DefRows held;
      for (const auto& r : z) held.push_back({r[0], r[1] == "error" ? "error" : r[1] == "1" ? "1" : "0"});
      compare("where " + source, test, rows("(SELECT count(*) FROM GW WHERE GW.ID = " + table + ".ID)", table, last),
              held);
      sqlite3_exec(Plain, "DROP VIEW GW", nullptr, nullptr, nullptr);
    }
  }
  for (const auto& [form, count] : agreed) std::printf("%s: %d read as stored\n", form.c_str(), count);
  EXPECT_GT(agreed["view DV"], 80);
  EXPECT_GT(agreed["view over view DV"], 60);
  EXPECT_EQ(differed, 0);
}

// A date between 1899-12-29 and 1899-12-30 (a day number between -1 and
// 0) has the storage text of the day number above 0: -0.25 and 0.25 are
// both 1899-12-30 06:00. The file keeps it as its day number, wherever it
// is written: a view's column, a query's answer, a dataset's edit, a
// parameter. A view over such dates then finds the rows the query of the
// same text finds, gives the same values, a view over it too, and SQLite
// alone still reads it.
TEST_F(JetDefinitions, ADateJustBeforeDayZeroKeepsItsSign) {
  // (Row 5 holds the day number -0.25 as the file now keeps it.)
  ASSERT_EQ(sqlite3_exec(Plain,
                         "CREATE TABLE DZ (ID LONG PRIMARY KEY, D DATETIME);"
                         "INSERT INTO DZ VALUES (1, '1899-12-31 06:00:00'), (2, '1899-12-30 18:00:00'),"
                         " (3, '1900-01-01 00:00:00'), (4, NULL), (5, -0.25)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  Conn->Close();
  Conn->Open();
  ASSERT_EQ(Define("CREATE VIEW V AS SELECT ID, D - 1.5 AS E FROM DZ"), "");
  ASSERT_EQ(Define("CREATE VIEW V2 AS SELECT ID, E + 1 AS E2 FROM V"), "");
  const std::string values = "1|-0.25 2|-0.75 3|'1899-12-30 12:00:00' 4|null 5|'1899-12-29 18:00:00'";
  EXPECT_EQ(DefShown(Read("SELECT ID, E FROM V ORDER BY ID")), values) << Stored("V");
  EXPECT_EQ(DefShown(Ask("SELECT ID, D - 1.5 FROM DZ ORDER BY ID")), values);
  EXPECT_EQ(DefShown(Ask("SELECT ID, E FROM V ORDER BY ID")), values);
  const std::string after = "1|'1899-12-30 18:00:00' 2|'1899-12-30 06:00:00' 3|'1899-12-31 12:00:00' 4|null 5|-0.75";
  EXPECT_EQ(DefShown(Read("SELECT ID, E2 FROM V2 ORDER BY ID")), after) << Stored("V2");
  EXPECT_EQ(DefShown(Ask("SELECT ID, D - 1.5 + 1 FROM DZ ORDER BY ID")), after);
  EXPECT_EQ(DefShown(Ask("SELECT ID, E + 1 FROM V ORDER BY ID")), after);
  // (At the other end, a time rounding past 9999-12-31 23:59:59 stays that
  // second's text.)
  ASSERT_EQ(Define("CREATE VIEW VE AS SELECT #9999-12-31 23:59:59# + 0.0000099 AS E"), "");
  EXPECT_EQ(DefShown(Read("SELECT E FROM VE")), "'9999-12-31 23:59:59'") << Stored("VE");
  EXPECT_EQ(DefShown(Ask("SELECT #9999-12-31 23:59:59# + 0.0000099")), "'9999-12-31 23:59:59'");
  // The same rows, asked of the view, of the table and kept in a view.
  const std::pair<const char*, const char*> conditions[] = {
      {"E < 0", "1 2 5"}, {"E > -0.5", "1 3"}, {"E + 1 < 0.5", "2 5"}, {"CDbl(E) = -0.75", "2"}};
  for (const auto& [condition, ids] : conditions) {
    SCOPED_TRACE(condition);
    std::string asked = condition;
    asked.replace(asked.find('E'), 1, "(D - 1.5)");
    EXPECT_EQ(DefShown(Ask(std::string("SELECT ID FROM V WHERE ") + condition + " ORDER BY ID")), ids);
    EXPECT_EQ(DefShown(Ask("SELECT ID FROM DZ WHERE " + asked + " ORDER BY ID")), ids);
    ASSERT_EQ(Define(std::string("CREATE VIEW W AS SELECT ID FROM V WHERE ") + condition), "");
    EXPECT_EQ(DefShown(Read("SELECT ID FROM W ORDER BY ID")), ids) << Stored("W");
    Define("DROP VIEW W");
  }
  // A dataset's date field reads each with its sign; the query's column of
  // the same dates is their text, as ever.
  auto t = std::make_unique<TADODataSet>();
  t->SetConnection(Conn.get());
  std::string days;
  t->SetCommandText("select ID, E from V order by ID");
  t->Open();
  EXPECT_EQ(t->FieldByName("E")->DataType(), ftDateTime);
  for (; !t->Eof(); t->Next())
    days += (t->FieldByName("E")->IsNull() ? "null" : FloatToStr(t->FieldByName("E")->AsDateTime())) + " ";
  EXPECT_EQ(days, "-0.25 -0.75 0.5 null -1.75 ");
  t->Close();
  t->SetCommandText("select ID, D - 1.5 as E from DZ where ID <= 2 order by ID");
  t->Open();
  EXPECT_EQ(t->FieldByName("E")->AsString(), "1899-12-30 06:00:00");
  t->Close();
  // A date edited through a dataset, and one bound as a parameter, are
  // kept as their day numbers, and read back so.
  t->SetCommandText("select * from DZ");
  t->Open();
  t->Append();
  t->FieldByName("ID")->SetAsInteger(6);
  t->FieldByName("D")->SetAsDateTime(-0.75);
  t->Post();
  t->Close();
  auto q = std::make_unique<TADOQuery>();
  q->SetConnection(Conn.get());
  q->SQL()->SetText("INSERT INTO DZ (ID, D) VALUES (7, :d)");
  q->Parameters()->ParamByName("d")->SetValue(Variant::FromDate(-0.5));
  q->ExecSQL();
  EXPECT_EQ(DefShown(Read("SELECT ID, D FROM DZ WHERE ID >= 6 ORDER BY ID")), "6|-0.75 7|-0.5");
  EXPECT_EQ(DefShown(Ask("SELECT ID FROM DZ WHERE D < 0 ORDER BY ID")), "5 6 7");
  t->SetCommandText("select * from DZ where ID = 6");
  t->Open();
  EXPECT_EQ(t->FieldByName("D")->AsDateTime(), -0.75);
}

// Where a definition holds no subquery (a generated column, a CHECK, an
// index, a default), Round and \ or Mod by a computed divisor read their
// operand twice (SQLite has no rounding half to even, and the divisor is
// checked before it divides), so each level nested in another doubles the
// stored text. Nested as deep as SQLite reads them they are kept and read
// what the query answers; deeper ones are refused saying why, and nothing
// is stored.
TEST_F(JetDefinitions, NestedFormsWithoutASubqueryAreKeptToSqlitesBoundThenRefused) {
  struct Nest {
    const char* Start;
    std::string (*Step)(const std::string&);
  };
  const Nest nests[] = {
      {"F", [](const std::string& x) { return "Round(" + x + " / 2)"; }},
      {"N", [](const std::string& x) { return "(" + x + ") \\ (ID + 1)"; }},
      {"N", [](const std::string& x) { return "(" + x + ") Mod (ID + 1)"; }},
      {"2.5", [](const std::string& x) { return "Round(" + x + " / 3)"; }},
  };
  for (const Nest& nest : nests) {
    const bool constant = nest.Start == std::string("2.5");
    std::string jet = nest.Start, deepest, refusal;
    int kept = 0;
    for (int k = 1; k <= 12 && refusal.empty(); ++k) {
      const std::string next = nest.Step(jet);
      SCOPED_TRACE(next);
      const std::string made =
          constant ? Define("CREATE TABLE GD (ID LONG PRIMARY KEY, X DOUBLE DEFAULT (" + next + "))")
                   : Define("CREATE TABLE GG (ID LONG PRIMARY KEY, F DOUBLE, N LONG, X AS (" + next + "), CHECK (" +
                            next + " > -1000000 OR " + next + " IS NULL))");
      const std::string indexed = constant ? made : Define("CREATE INDEX GI ON R (" + next + ")");
      EXPECT_EQ(made.empty(), indexed.empty()) << DefReason(made) << " / " << DefReason(indexed);
      if (made.empty()) {
        jet = next;
        kept = k;
      } else {
        refusal = made;
        for (const std::string& m : {made, indexed})
          EXPECT_TRUE(m == "SQL 语句嵌套太深" ||
                      (Refused(m) && DefReason(m) == "表达式写成 SQLite 的形式后超过 256 KB"))
              << m.substr(0, 300);
        EXPECT_EQ(Read("SELECT count(*) FROM sqlite_master WHERE name IN ('GD', 'GG', 'GI')"), DefRows{{"0"}});
        break;
      }
      // The deepest kept reads what the query answers.
      if (constant) {
        ASSERT_EQ(sqlite3_exec(Plain, "INSERT INTO GD (ID) VALUES (1)", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(Read("SELECT X FROM GD"), Ask("SELECT " + next));
      } else {
        ASSERT_EQ(sqlite3_exec(Plain, "INSERT INTO GG (ID, F, N) SELECT ID, F, N FROM R", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(DefShown(Read("SELECT ID, X FROM GG ORDER BY ID")),
                  DefShown(Ask("SELECT ID, " + next + " FROM R ORDER BY ID")));
      }
      Define("DROP TABLE IF EXISTS GD; DROP TABLE IF EXISTS GG; DROP INDEX IF EXISTS GI");
    }
    // (Eight of them are kept; the ninth passes SQLite's parser's depth, or
    // the bound of 256 KB an expression's stored text has.)
    EXPECT_GE(kept, 8) << jet;
    EXPECT_FALSE(refusal.empty()) << jet;
  }
}

}  // namespace

// The data layer's own date definitions (a computed column D - 1, views
// over views, a view with a condition) read through its datasets over a
// thousand records, each with SQLite's answer: nothing of them is refused
// for what it might cost.
TEST_F(JetDefinitions, DateDefinitionsReadOverAThousandRecords) {
  ASSERT_EQ(sqlite3_exec(Plain,
                         "WITH RECURSIVE n(i) AS (SELECT 9 UNION ALL SELECT i + 1 FROM n WHERE i < 1008) "
                         "INSERT INTO R (ID, S, N, D) SELECT i, 'r' || i, i, date('2020-01-01', '+' || i || ' days') "
                         "|| ' 00:00:00' FROM n",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(Define("ALTER TABLE R ADD COLUMN G DATETIME AS (D - 1) VIRTUAL"), "");
  ASSERT_EQ(Define("CREATE VIEW V1 AS SELECT ID, D + 1 AS E FROM R"), "");
  ASSERT_EQ(Define("CREATE VIEW V2 AS SELECT ID, E - 1 AS E2 FROM V1"), "");
  ASSERT_EQ(Define("CREATE VIEW W AS SELECT ID, G FROM R WHERE G > #2021-01-01#"), "");
  auto read = [&](const std::string& sql) {
    auto d = std::make_unique<TADODataSet>();
    d->SetConnection(Conn.get());
    d->SetCommandText(sql);
    d->Open();
    return d;
  };
  auto r = read("SELECT R.ID, R.D, R.G, V2.E2 FROM R INNER JOIN V2 ON V2.ID = R.ID ORDER BY R.ID");
  EXPECT_EQ(r->RecordCount(), 1008);
  int differing = 0;
  for (; !r->Eof(); r->Next()) {
    if (r->FieldByName("D")->IsNull()) continue;
    const double d = r->FieldByName("D")->AsFloat();
    if (r->FieldByName("G")->AsFloat() != d - 1 || r->FieldByName("E2")->AsFloat() != d) ++differing;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(std::to_string(read("SELECT ID FROM W")->RecordCount()),
            DefShown(Read("SELECT count(*) FROM W")));
}

// The data layer's own views of dates over views (each a day after the one
// below) over 100,000 orders: each names the date of the view below once,
// so each costs what its own step costs, and the fourth reads through a
// dataset within a statement's bound what the query of four days after the
// order's date answers, row by row (dates with times, before 1899-12-30,
// Nulls among them).
TEST_F(JetDefinitions, NestedDateViewsReadOverAHundredThousandOrders) {
  ASSERT_EQ(sqlite3_exec(Plain,
                         "CREATE TABLE Orders (O_ID LONG PRIMARY KEY, O_NO TEXT(20), O_OrderDate DATETIME);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                         "INSERT INTO Orders SELECT i, 'O' || i, CASE WHEN i % 1000 = 0 THEN NULL "
                         "WHEN i % 997 = 0 THEN '1899-12-29 18:00:00' WHEN i % 991 = 0 THEN -0.25 "
                         "ELSE datetime('2020-01-01', '+' || (i % 2000) || ' days', '+' || (i % 7) || ' hours') END FROM n",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  Conn->Close();
  Conn->Open();
  ASSERT_EQ(Define("CREATE VIEW V1 AS SELECT O_ID, O_OrderDate + 1 AS D1 FROM Orders"), "");
  for (int k = 2; k <= 4; ++k) {
    const std::string below = "D" + std::to_string(k - 1), name = "V" + std::to_string(k);
    ASSERT_EQ(Define("CREATE VIEW " + name + " AS SELECT O_ID, " + below + " + 1 AS D" + std::to_string(k) + " FROM V" +
                     std::to_string(k - 1)),
              "");
    const std::string stored = Stored(name);
    size_t named = 0;
    for (size_t at = stored.find(below); at != std::string::npos; at = stored.find(below, at + 1)) ++named;
    EXPECT_EQ(named, 1u) << stored;
  }
  auto read = [&](const std::string& sql) {
    auto d = std::make_unique<TADODataSet>();
    d->SetConnection(Conn.get());
    d->SetCommandText(sql);
    d->Open();
    return d;
  };
  auto v4 = read("SELECT O_ID, D4 FROM V4 ORDER BY O_ID");
  auto asked = read("SELECT O_ID, O_OrderDate + 4 AS D FROM Orders ORDER BY O_ID");
  ASSERT_EQ(v4->RecordCount(), 100000);
  ASSERT_EQ(asked->RecordCount(), 100000);
  EXPECT_EQ(v4->FieldByName("D4")->DataType(), ftDateTime);
  int differing = 0, nulls = 0;
  for (; !v4->Eof(); v4->Next(), asked->Next()) {
    TField* got = v4->FieldByName("D4");
    TField* want = asked->FieldByName("D");
    nulls += got->IsNull();
    if (got->IsNull() != want->IsNull() || (!got->IsNull() && got->AsDateTime() != want->AsDateTime())) ++differing;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(nulls, 100);
  // A view an earlier build wrote (its step names the date it steps seven
  // times) reads as it did, a date, and views over it name its date once.
  ASSERT_EQ(
      sqlite3_exec(
          Plain,
          "CREATE VIEW W1 AS SELECT O_ID, (SELECT coalesce(datetime(CASE WHEN jet_v1 <= -693594.0 OR jet_v1 >= 2958466.0 "
          "THEN abs(-9223372036854775807 - 1) WHEN jet_v1 >= 2958465.99999 THEN '9999-12-31 23:59:59' ELSE "
          "datetime(2415018.5 + CASE WHEN jet_v1 <= -1 THEN 2 * CAST(jet_v1 AS INTEGER) - jet_v1 WHEN jet_v1 >= 0 THEN "
          "jet_v1 END, '+0.5 seconds') END), CAST(jet_v1 AS REAL)) FROM (SELECT (ifnull(julianday(substr(O_OrderDate, 1, "
          "10) || ' 00:00') - 2415018.5 + (1 - 2 * (O_OrderDate < '1899-12-30')) * ((substr(O_OrderDate, 12, 2) * 3600 + "
          "substr(O_OrderDate, 15, 2) * 60 + substr(O_OrderDate, 18, 2)) / 86400.0), nullif(O_OrderDate < '', 0) * "
          "O_OrderDate) + 1) AS jet_v1)) AS D1 FROM Orders",
          nullptr, nullptr, nullptr),
      SQLITE_OK);
  ASSERT_EQ(Define("CREATE VIEW W2 AS SELECT O_ID, D1 + 1 AS D2 FROM W1"), "");
  ASSERT_EQ(Define("CREATE VIEW W3 AS SELECT O_ID, D2 + 2 AS D3 FROM W2"), "");
  EXPECT_EQ(Stored("W3").find("D2"), Stored("W3").rfind("D2")) << Stored("W3");
  auto w3 = read("SELECT O_ID, D3 FROM W3 ORDER BY O_ID");
  ASSERT_EQ(w3->RecordCount(), 100000);
  EXPECT_EQ(w3->FieldByName("D3")->DataType(), ftDateTime);
  differing = 0;
  for (asked->First(); !w3->Eof(); w3->Next(), asked->Next()) {
    TField* got = w3->FieldByName("D3");
    TField* want = asked->FieldByName("D");
    if (got->IsNull() != want->IsNull() || (!got->IsNull() && got->AsDateTime() != want->AsDateTime())) ++differing;
  }
  EXPECT_EQ(differing, 0);
}
