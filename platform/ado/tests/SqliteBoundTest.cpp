// What a connection computes from a file's definitions under the bound:
// SQLite's own answers, each record's work costed before it is computed.
#include <sqlite3.h>
#include <time.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include "ADODB.h"
#include "SqliteBound.h"
#include "gtest.h"

namespace {

struct Connection {
  sqlite3* Db = nullptr;
  Connection() { sqlite3_open(":memory:", &Db); }
  ~Connection() { sqlite3_close(Db); }
};

// A value as SQLite answers it: its type and its bytes, or the error.
std::string Answer(sqlite3* db, const std::string& sql, const std::vector<std::string>& texts = {}) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "prepare: " + std::string(sqlite3_errmsg(db));
  for (size_t i = 0; i < texts.size(); ++i)
    sqlite3_bind_text(st, int(i + 1), texts[i].data(), int(texts[i].size()), SQLITE_TRANSIENT);
  std::string out;
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const int type = sqlite3_column_type(st, c);
      out += std::to_string(type) + ":";
      if (type == SQLITE_FLOAT) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(st, c));
        out += buf;
      } else if (type != SQLITE_NULL) {
        const void* p = sqlite3_column_blob(st, c);
        out.append(static_cast<const char*>(p ? p : ""), size_t(sqlite3_column_bytes(st, c)));
      }
      out += "|";
    }
  } else {
    out = "error: " + std::string(sqlite3_errmsg(db));
  }
  sqlite3_finalize(st);
  return out;
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

namespace {

// A database file in the temporary folder, removed when the test ends.
struct TempDatabase {
  std::string Path;
  explicit TempDatabase(const std::string& schema) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani-ado-tests";
    ::mkdir(dir.c_str(), 0755);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Path = dir + "/" + info->test_suite_name() + "-" + info->name() + ".mdb";
    std::remove(Path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(Path.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  ~TempDatabase() { std::remove(Path.c_str()); }
};

}  // namespace

namespace {

// A balanced sum of `n` copies of `term`: an expression of operators only,
// no deeper than SQLite allows.
std::string Sum(const std::string& term, int n) {
  return n == 1 ? term : "(" + Sum(term, n / 2) + " + " + Sum(term, n - n / 2) + ")";
}

struct Opened {
  TADOConnection Conn;
  explicit Opened(const std::string& path) {
    Conn.SetLoginPrompt(false);
    Conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    Conn.Open();
  }
  std::string One(const std::string& sql) {
    TADODataSet d;
    d.SetConnection(&Conn);
    d.SetCommandText(sql);
    d.Open();
    return d.Fields()[0]->AsString();
  }
};

std::string Failure(const std::function<void()>& run) {
  try {
    run();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

}  // namespace

// The program's connection to a file whose tables carry a tool's rules
// computes them with SQLite's own functions: its answers are plain
// SQLite's on the same file, in UTF-8 and UTF-16 files, over generated
// texts, blobs and numbers (hex of a text gives the file's bytes, LIKE and
// GLOB over a blob answer as this SQLite does, a GLOB of a thousand
// wildcards is matched). An index over hex() of a name in a UTF-16 file
// gets SQLite's keys from the program: its records are deleted and the
// file stays sound.
TEST(SqliteBound, AFilesRulesAnswerAsSQLitesOwnInEveryEncoding) {
  const char* const expressions[] = {
      "hex(?1)", "quote(?1)", "length(?1)", "upper(?1)", "lower(?1)", "substr(?1, 2, 3)", "instr(?1, ?2)",
      "replace(?1, ?2, 'x')", "trim(?1, ?2)", "unicode(?1)", "typeof(?1)", "?1 LIKE ?2", "?1 GLOB ?2",
      "like(?2, ?1, '\\')", "?1 = ?2", "?1 || ?2", "?1 + 0", "abs(?1)", "round(?1, 1)", "printf('%s|%.3s', ?1, ?2)",
      "json_quote(?1)", "json_valid(?1)", "soundex(?1)", "CAST(?1 AS TEXT)", "CAST(?1 AS INTEGER)", "zeroblob(2) = ?1",
      "coalesce(?1, ?2)", "max(?1, ?2)", "char(unicode(?1))", "?1 < ?2 COLLATE NOCASE"};
  const std::vector<std::string> pieces = {"a", "A", "%", "_", "*", "?", "[", "]", "é", "产", "ａ", "1", "0", "\\", " "};
  for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
    SCOPED_TRACE(encoding);
    TempDatabase file(std::string("PRAGMA encoding = '") + encoding +
                      "'; CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY, C_Name TEXT, CHECK (length(C_Name) < 100));"
                      "CREATE INDEX Customers_hex ON Customers (hex(C_Name))");
    Opened program(file.Path);
    sqlite3* plain = nullptr;
    sqlite3_open(file.Path.c_str(), &plain);
    sqlite3_exec(plain, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);   // (the file's encoding)
    std::mt19937 random(20261215);
    auto value = [&](sqlite3_stmt* st, int at) {
      std::string s;
      for (int n = int(random() % 6); n > 0; --n) s += pieces[random() % pieces.size()];
      switch (random() % 4) {
        case 0: sqlite3_bind_blob(st, at, s.data(), int(s.size()), SQLITE_TRANSIENT); break;
        case 1: sqlite3_bind_int64(st, at, int64_t(random() % 2000) - 1000); break;
        default: sqlite3_bind_text(st, at, s.data(), int(s.size()), SQLITE_TRANSIENT); break;
      }
    };
    auto answer = [&](sqlite3* db, const std::string& sql, uint32_t seed) {
      random.seed(seed);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "prepare: " + std::string(sqlite3_errmsg(db));
      value(st, 1);
      value(st, 2);
      std::string out;
      if (sqlite3_step(st) == SQLITE_ROW) {
        out = std::to_string(sqlite3_column_type(st, 0)) + ":";
        const void* p = sqlite3_column_blob(st, 0);
        out.append(static_cast<const char*>(p ? p : ""), size_t(sqlite3_column_bytes(st, 0)));
      } else {
        out = "error: " + std::string(sqlite3_errmsg(db));
      }
      sqlite3_finalize(st);
      return out;
    };
    int differing = 0;
    for (uint32_t seed = 1; seed <= 6000 && differing < 10; ++seed) {
      const std::string sql = std::string("SELECT ") + expressions[seed % std::size(expressions)];
      const std::string want = answer(plain, sql, seed), got = answer(program.Conn.Handle(), sql, seed);
      if (want != got) ++differing, ADD_FAILURE() << sql << " (values of seed " << seed << "): SQLite " << want << ", program " << got;
    }
    const std::string stars = "SELECT '" + std::string(1001, 'a') + "' GLOB '" + [] {
      std::string p;
      for (int i = 0; i < 1001; ++i) p += "*a";
      return p;
    }() + "'";
    EXPECT_EQ(answer(program.Conn.Handle(), stars, 1), answer(plain, stars, 1));
    program.Conn.Execute("insert into Customers (C_Name) values ('abc')");
    program.Conn.Execute("delete from Customers where C_Name = 'abc'");
    sqlite3_close(plain);
    EXPECT_EQ(program.One("select count(*) from Customers"), "0");
    EXPECT_EQ(program.One("pragma integrity_check"), "ok");
  }
}

// What a record asks of its table's rules is costed before SQLite computes
// it, and a record that asks more than its allowance (which grows with the
// record) is refused before anything of it is written, naming the rule and
// the record: a text grown by replace(), a search whose work is a product.
// Rules whose work grows as the record does (an expression of operators
// alone, arithmetic on a long number, concatenations, many calls) save a
// record of a sound size, and a sound rule a long memo.
TEST(SqliteBound, WhatARecordAsksIsCostedBeforeItIsComputed) {
  std::string concatenations = "P_Memo";
  for (int i = 0; i < 500; ++i) concatenations += " || 'x'";
  std::string calls = "0";
  for (int i = 0; i < 400; ++i) calls += " + length(hex(P_Memo))";
  struct Case {
    std::string Rule;     // added to Products
    size_t Refused;       // the length of memo refused
    size_t Sound;         // one that saves
  };
  const Case cases[] = {
      {"k INT AS (" + Sum("(P_Memo = P_Memo)", 20000) + ") VIRTUAL", 0, 20},
      {"k AS (" + Sum("(P_Memo + 0)", 3000) + ") VIRTUAL", 0, 20},
      {"CHECK (length(" + concatenations + ") > 0)", 0, 20},
      {"k INT AS (length(replace(P_Memo, 'm', P_Memo))) VIRTUAL", 20000, 100},
      {"k INT AS (instr(P_Memo || 'b', substr(P_Memo, 1, length(P_Memo) / 2) || 'b')) VIRTUAL", 1000000, 300},
      {"k INT AS (" + calls + ") STORED", 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rule.substr(0, 60));
    TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Memo MEMO, " + c.Rule + ")");
    Opened program(file.Path);
    TADODataSet products;
    products.SetConnection(&program.Conn);
    products.SetCommandText("select P_ID, P_NO, P_Memo from Products");
    products.Open();
    for (size_t length : {c.Refused, c.Sound}) {
      if (length == 0) continue;
      const double start = ThreadSeconds();
      products.Append();
      products.FieldByName("P_NO")->SetAsString("P1");
      products.FieldByName("P_Memo")->SetAsString(std::string(length, 'm'));
      const std::string refused = Failure([&] { products.Post(); });
      EXPECT_LT(ThreadSeconds() - start, 3.0);
      if (length == c.Refused) {
        EXPECT_NE(refused.find("没有保存"), std::string::npos) << refused;
        EXPECT_NE(refused.find(c.Rule.rfind("CHECK", 0) == 0 ? "检查约束" : "公式字段 k"), std::string::npos) << refused;
        products.Cancel();
      } else {
        EXPECT_EQ(refused, "");
      }
    }
    EXPECT_EQ(program.One("select count(*) from Products"), "1");
  }
  // A sound rule's work grows with the record, and so does the record's
  // allowance: a memo of 60 MB under the rules of a careful user.
  TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Memo MEMO, "
                    "n INT AS (length(P_Memo)) VIRTUAL, g INT AS (P_Memo GLOB '*[sS][pP][eE][cC]*') VIRTUAL, "
                    "CHECK (upper(trim(P_NO)) <> ''));"
                    "CREATE INDEX Products_no ON Products (upper(trim(P_NO))) WHERE P_Memo IS NOT NULL");
  Opened program(file.Path);
  TADODataSet products;
  products.SetConnection(&program.Conn);
  products.SetCommandText("select * from Products");
  products.Open();
  products.Append();
  products.FieldByName("P_NO")->SetAsString("A1");
  products.FieldByName("P_Memo")->SetAsString(std::string(60000000, 'm'));
  products.Post();
  EXPECT_EQ(program.One("select n from Products"), "60000000");
}

// Reading a record whose column a tool made too costly to compute fails
// the statement that reads it, naming the column and the record, and no
// other; a stored record whose index asks too much is not deleted, and
// the user is told so, the record kept (what the file holds and what the
// user is told agree).
TEST(SqliteBound, ReadsAndDeletesOfACostlyRecordAreRefusedBeforeTheyRun) {
  TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Memo MEMO);"
                    "INSERT INTO Products (P_NO, P_Memo) VALUES ('long', printf('%.*c', 20000, 'm')), ('short', 'mm');"
                    "ALTER TABLE Products ADD COLUMN k INT AS (length(replace(P_Memo, 'm', P_Memo))) VIRTUAL;"
                    "CREATE TABLE Orders_d (O_ID INTEGER, OD_Memo TEXT);"
                    "INSERT INTO Orders_d VALUES (1, printf('%.*c', 100000, 'o')), (2, 'o');"
                    "CREATE INDEX Orders_d_ops ON Orders_d (OD_Memo LIKE '%' || substr(OD_Memo, 1, 5000) || 'x')");
  Opened program(file.Path);
  const double start = ThreadSeconds();
  const std::string read = Failure([&] { program.One("select * from Products where P_ID = 2"); });
  EXPECT_NE(read.find("无法读取"), std::string::npos) << read;
  EXPECT_NE(read.find("公式字段 k"), std::string::npos) << read;
  EXPECT_NE(read.find("行号为 1 的记录"), std::string::npos) << read;
  EXPECT_EQ(program.One("select P_NO from Products where P_ID = 2"), "short");
  const std::string deleted = Failure([&] { program.Conn.Execute("delete from Orders_d where O_ID = 1"); });
  EXPECT_NE(deleted.find("没有删除"), std::string::npos) << deleted;
  EXPECT_NE(deleted.find("索引 Orders_d_ops"), std::string::npos) << deleted;
  program.Conn.Execute("delete from Orders_d where O_ID = 2");
  EXPECT_LT(ThreadSeconds() - start, 3.0);
  EXPECT_EQ(program.One("select count(*) from Orders_d"), "1");
}

// The program's writes to a table whose index a tool made to grow with a
// note (cheap for the short values the start check tries): a record saved
// with a long note is refused before it is written, saying why, and
// nothing of it is stored; a record with a short note saves, also in a
// transaction of the caller's, whose other writes stand.
TEST(SqliteBound, TheProgramsWritesThroughATablesRulesAreBounded) {
  const std::string grows = "length(replace(P_Memo, 'm', P_Memo))";
  TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY AUTOINCREMENT, P_NO TEXT(20), P_Memo MEMO);"
                    "CREATE INDEX Products_memo ON Products ((" + grows + "));"
                    "CREATE TABLE Plain (ID INTEGER PRIMARY KEY, t MEMO)");
  TADOConnection conn;
  conn.SetLoginPrompt(false);
  conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.Path);
  conn.Open();
  TADODataSet products;
  products.SetConnection(&conn);
  products.SetCommandText("select * from Products");
  products.Open();
  for (const std::string& memo : {std::string(20000, 'm'), std::string("短备注")}) {
    SCOPED_TRACE(memo.size());
    const double start = ThreadSeconds();
    products.Append();
    products.FieldByName("P_NO")->SetAsString("P1");
    products.FieldByName("P_Memo")->SetAsString(memo);
    try {
      products.Post();
      EXPECT_LT(memo.size(), 100u) << "a long note was saved";
    } catch (const EADOError& e) {
      EXPECT_GT(memo.size(), 100u) << e.Message();
      EXPECT_NE(e.Message().find("没有保存"), std::string::npos) << e.Message();
      EXPECT_EQ(e.Message().find("SQL"), std::string::npos) << e.Message();
      products.Cancel();
    }
    EXPECT_LT(ThreadSeconds() - start, 6.0);
  }
  TADODataSet count;
  count.SetConnection(&conn);
  count.SetCommandText("select count(*), max(length(P_Memo)) from Products");
  count.Open();
  EXPECT_EQ(count.Fields()[0]->AsString(), "1");
  EXPECT_EQ(count.Fields()[1]->AsString(), "3");
  // In a transaction of the caller's the refused write fails alone: the
  // rest of the transaction commits.
  conn.BeginTrans();
  conn.Execute("insert into Plain (t) values ('kept')");
  EXPECT_THROW(conn.Execute("update Products set P_Memo = '" + std::string(20000, 'm') + "'"), EADOError);
  conn.Execute("insert into Plain (t) values ('kept too')");
  conn.CommitTrans();
  TADODataSet plain;
  plain.SetConnection(&conn);
  plain.SetCommandText("select count(*) from Plain");
  plain.Open();
  EXPECT_EQ(plain.Fields()[0]->AsString(), "2");
}

// Rules a database tool's user adds to a table (label and price columns
// made by printf, an id padded with zeros, JSON columns, a CASE whose
// branches each take their time, a CHECK an update does not touch): what
// SQLite computes for them the program's connection reads and writes
// with SQLite's answers. Costly ones are refused naming the rule and the
// record, also a rule behind a CAST's type, and one added by another tool
// while the connection is open; a rule as deep as SQLite takes is computed.
TEST(SqliteBound, SoundRulesOfAToolAnswerAndCostlyOnesAreRefused) {
  const std::string manyA(4000, 'a'), oneA(300, 'm');
  std::string deep;
  for (int i = 0; i < 700; ++i) deep += "P_NO = 'C" + std::to_string(i) + "' OR ";
  struct Case {
    std::string Rule;       // statements run on the file, after its records
    std::string Write;      // run through the program's connection
    std::string Read;       // read through it afterwards
    std::string Answer;     // what the read gives ("" for a refusal)
    std::string Refusal;    // what a refusal names ("" when it must go)
  };
  const Case cases[] = {
      {"ALTER TABLE Products ADD COLUMN Label TEXT AS (printf('%s %s', P_NO, P_Name)) VIRTUAL",
       "update Products set P_Name = '新名' where P_ID = 300000", "select Label from Products where P_ID = 300000",
       "A2 新名", ""},
      {"ALTER TABLE Products ADD COLUMN PriceText TEXT AS (printf('%.2f', P_Price)) VIRTUAL",
       "update Products set P_Price = 987654.5 where P_ID = 1", "select group_concat(PriceText, ',') from Products",
       "987654.50,300000.50", ""},
      {"ALTER TABLE Products ADD COLUMN Ref TEXT AS (printf('%08d', P_ID)) VIRTUAL", "",
       "select max(Ref) from Products", "00300000", ""},
      {"ALTER TABLE Products ADD COLUMN Checked INT CHECK (printf('%s', P_NO) <> '')",
       "update Products set P_Name = 'x' where P_ID = 1", "select P_Name from Products where P_ID = 1", "x", ""},
      {"ALTER TABLE Products ADD COLUMN extra TEXT CHECK (extra IS NULL OR json_valid(extra));"
       "ALTER TABLE Products ADD COLUMN j TEXT AS (json_array(P_ID, P_NO)) VIRTUAL;"
       "CREATE INDEX prod_color ON Products (json_extract(extra, '$.color'))",
       "update Products set extra = '{\"color\":\"红\"}' where P_ID = 1",
       "select j || json_extract(extra, '$.color') from Products where P_ID = 1", "[1,\"A1\"]红", ""},
      // Each branch alone within the record's allowance; SQLite takes one.
      {"ALTER TABLE Products ADD COLUMN Found INT AS (CASE WHEN P_NO = 'A1' THEN instr(P_Memo, substr(P_Memo, 2, 600)) "
       "WHEN P_NO = 'A2' THEN instr(P_Memo, substr(P_Memo, 3, 600)) ELSE instr(P_Memo, substr(P_Memo, 4, 600)) END) VIRTUAL",
       "", "select sum(Found) from Products", "2", ""},
      // An update that leaves the memo alone computes nothing of its CHECK.
      {"ALTER TABLE Products ADD COLUMN Checked INT CONSTRAINT memo_pattern CHECK (P_Memo NOT LIKE '%" + manyA + "b')",
       "update Products set P_Name = '改' where P_ID = 1", "select P_Name from Products where P_ID = 1", "改", ""},
      // The same rule over a memo whose content ends the search at once
      // (a pattern of 'a's over 'b's): SQLite computes it quickly, and the
      // memo saves.
      {"ALTER TABLE Products ADD COLUMN Checked INT CONSTRAINT memo_pattern CHECK (P_Memo NOT LIKE '%" + manyA + "b')",
       "update Products set P_Memo = P_Memo || 'x' where P_ID = 1", "select length(P_Memo) from Products where P_ID = 1",
       "2000001", ""},
      {"UPDATE Products SET P_Memo = printf('%.*c', 200000, 'a') WHERE P_ID = 1;"
       "ALTER TABLE Products ADD COLUMN Checked INT CONSTRAINT memo_pattern CHECK (P_Memo NOT LIKE '%" + manyA + "b')",
       "update Products set P_Memo = P_Memo || 'x' where P_ID = 1", "", "", "检查约束 memo_pattern"},
      {"UPDATE Products SET P_Memo = printf('%.*c', 200000, 'a') WHERE P_ID = 1;"
       "ALTER TABLE Products ADD COLUMN Checked INT CONSTRAINT cast_first CHECK (CAST(P_NO AS NUMERIC(1)) IS NULL "
       "OR P_Memo NOT LIKE '%" + manyA + "b')",
       "update Products set P_Memo = P_Memo || 'x' where P_ID = 1", "", "", "检查约束 cast_first"},
      // An index over a column computed when read is computed at a delete.
      {"UPDATE Products SET P_Memo = printf('%.*c', 200000, 'b') WHERE P_ID = 1;"
       "ALTER TABLE Products ADD COLUMN v INT AS (P_Memo LIKE '%' || substr(P_Memo, 1, 5000) || 'c') VIRTUAL;"
       "CREATE INDEX prod_v ON Products (v)",
       "delete from Products where P_ID = 1", "", "", "索引 prod_v"},
      {"ALTER TABLE Products ADD COLUMN Code INT CONSTRAINT code_list CHECK (" + deep + "P_NO NOT LIKE 'C%')",
       "insert into Products (P_ID, P_NO, P_Name) values (5, 'C5', 'c')", "select count(*) from Products", "3", ""},
      {"ALTER TABLE Products ADD COLUMN Code INT CONSTRAINT code_list CHECK (" + deep + "P_NO NOT LIKE 'C%')",
       "insert into Products (P_ID, P_NO, P_Name) values (5, 'C999', 'c')", "", "", "code_list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rule.substr(0, 90) + " / " + c.Write.substr(0, 60));
    TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Name TEXT, P_Price REAL, P_Memo MEMO);"
                      "INSERT INTO Products VALUES (1, 'A1', '样品', 12.5, printf('%.*c', 2000000, 'b')),"
                      "(300000, 'A2', '样品', 300000.5, '" + oneA + "');" + c.Rule);
    Opened program(file.Path);
    const double start = ThreadSeconds();
    const std::string said = c.Write.empty() ? "" : Failure([&] { program.Conn.Execute(c.Write); });
    if (c.Refusal.empty()) {
      EXPECT_EQ(said, "");
      std::string got;
      const std::string read = Failure([&] { got = program.One(c.Read); });
      EXPECT_EQ(read, "");
      EXPECT_EQ(got, c.Answer);
    } else {
      EXPECT_NE(said.find(c.Refusal), std::string::npos) << said;
      if (c.Write.rfind("insert", 0) != 0) EXPECT_NE(said.find("行号为 1 的记录"), std::string::npos) << said;
    }
    EXPECT_LT(ThreadSeconds() - start, 5.0);
  }
  // A rule another tool adds while the connection is open is guarded at
  // the next statement.
  TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Memo MEMO);"
                    "INSERT INTO Products VALUES (1, 'A1', printf('%.*c', 30000, 'm')), (2, 'A2', 'mm')");
  Opened program(file.Path);
  EXPECT_EQ(program.One("select count(*) from Products"), "2");
  sqlite3* tool = nullptr;
  sqlite3_open(file.Path.c_str(), &tool);
  ASSERT_EQ(sqlite3_exec(tool, "ALTER TABLE Products ADD COLUMN k INT AS (length(replace(P_Memo, 'm', P_Memo))) VIRTUAL",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(tool);
  const double start = ThreadSeconds();
  const std::string read = Failure([&] { program.One("select k from Products where P_ID = 2"); });
  EXPECT_NE(read.find("公式字段 k"), std::string::npos) << read;
  EXPECT_LT(ThreadSeconds() - start, 3.0);
}

// The records of a table whose computed column may cost more than a
// record's allowance are costed when one is first read, and again only
// after another connection wrote the file: what the program saves is
// costed as it is saved, so the read after a save does not pass over the
// whole table again.
TEST(SqliteBound, RecordsAreCostedAgainOnlyAfterAnotherConnectionWrote) {
  TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Memo MEMO, "
                    "k INT AS (instr(P_Memo, substr(P_Memo, 2))) VIRTUAL);"
                    "INSERT INTO Products (P_NO, P_Memo) VALUES ('A1', 'abc'), ('A2', 'abd')");
  Opened program(file.Path);
  int scans = 0;
  sqlite3_trace_v2(
      program.Conn.Handle(), SQLITE_TRACE_STMT,
      [](unsigned, void* count, void*, void* sql) {
        // (The pass over the table reads every record: no WHERE.)
        const std::string text = static_cast<const char*>(sql), whole = ", rowid FROM \"Products\"";
        if (text.size() >= whole.size() && text.compare(text.size() - whole.size(), whole.size(), whole) == 0)
          ++*static_cast<int*>(count);
        return 0;
      },
      &scans);
  EXPECT_EQ(program.One("select k from Products where P_ID = 1"), "2");
  EXPECT_EQ(scans, 1);
  program.Conn.Execute("update Products set P_Memo = 'xyz' where P_ID = 1");
  EXPECT_EQ(program.One("select k from Products where P_ID = 2"), "2");
  EXPECT_EQ(scans, 1);
  sqlite3* tool = nullptr;
  sqlite3_open(file.Path.c_str(), &tool);
  ASSERT_EQ(sqlite3_exec(tool, "UPDATE Products SET P_Memo = 'bbbb' WHERE P_ID = 2", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(tool);
  EXPECT_EQ(program.One("select k from Products where P_ID = 2"), "1");
  EXPECT_EQ(scans, 2);
  sqlite3_trace_v2(program.Conn.Handle(), 0, nullptr, nullptr);
}
