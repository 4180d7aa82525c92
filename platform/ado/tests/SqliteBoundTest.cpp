// What a connection computes from a file's definitions under the bound:
// the same answers as SQLite's own functions, in bounded time and memory.
#include <sqlite3.h>
#include <time.h>
#include <cstdio>
#include <cstdlib>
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

// LIKE and GLOB, which the bound matches itself with its work counted,
// answer as SQLite's own over generated patterns and texts: wildcards,
// sets and ranges, escapes (also one that is a wildcard), letters of either
// case inside and beyond ASCII, and bytes that are no UTF-8.
TEST(SqliteBound, LikeAndGlobMatchAsSQLitesOwn) {
  Connection plain, bounded;
  const TProcessorBudget budget(int64_t(60) * 1000000000);
  TComputationBound bound(budget, 100000);
  bound.Apply(bounded.Db);
  const std::vector<std::string> pieces = {"a", "A", "b", "%", "_", "*", "?", "[", "]", "^", "-", "\\",
                                           "é", "É", "ａ", "\xC0\x80", "\xFF", "\x80", "z"};
  const std::vector<std::string> escapes = {"\\", "%", "_", "a", "é", "ab", ""};
  std::mt19937 random(20240611);
  auto text = [&](int most) {
    std::string s;
    for (int n = int(random() % unsigned(most + 1)); n > 0; --n) s += pieces[random() % pieces.size()];
    return s;
  };
  int differing = 0;
  for (int i = 0; i < 40000 && differing < 10; ++i) {
    const std::string pattern = text(7), subject = text(9);
    const int kind = int(random() % 3);
    std::string sql;
    std::vector<std::string> args = {pattern, subject};
    if (kind == 0) sql = "SELECT glob(?1, ?2)";
    else if (kind == 1) sql = "SELECT like(?1, ?2)";
    else {
      sql = "SELECT like(?1, ?2, ?3)";
      args.push_back(escapes[random() % escapes.size()]);
    }
    const std::string want = Answer(plain.Db, sql, args), got = Answer(bounded.Db, sql, args);
    if (want != got) {
      ++differing;
      ADD_FAILURE() << sql << " pattern '" << pattern << "' text '" << subject << "'"
                    << (args.size() > 2 ? " escape '" + args[2] + "'" : "") << ": SQLite " << want << ", bound " << got;
    }
  }
  EXPECT_EQ(bound.Stopped, TBoundStop::None);
}

// Every function of SQLite's under the bound is called through it and
// answers as SQLite's own: values of each type, JSON values handed from one
// function to another as JSON (also by -> and ->>), errors with SQLite's
// words, and texts beyond the connection's longest refused as too long.
TEST(SqliteBound, FunctionsAnswerAsSQLitesOwn) {
  Connection plain, bounded;
  const TProcessorBudget budget(int64_t(60) * 1000000000);
  TComputationBound bound(budget, 100000);
  bound.Apply(bounded.Db);
  sqlite3_limit(plain.Db, SQLITE_LIMIT_LENGTH, 100000);
  const char* const expressions[] = {
      "abs(-3), abs(-2.5), abs('x'), abs(NULL)",
      "abs(-9223372036854775807 - 1)",
      "hex('产品'), hex(x'00ff'), quote(x'00ff'), quote('it''s'), quote(1.5)",
      "length('产品a'), length(x'0000'), length(zeroblob(7)), typeof(zeroblob(3)), length(NULL)",
      "upper('abcé'), lower('ABCÉ'), unicode('产'), char(20135, 65)",
      "substr('产品名称', 2, 2), substr(x'010203', 2), substring('abc', -2)",
      "instr('abcabc', 'ca'), instr(x'0102', x'02'), replace('aaa', 'a', 'bb'), replace('x', '', 'y')",
      "trim('  a  '), ltrim('xxaxx', 'x'), rtrim('xxaxx', 'x'), trim('abcba', 'ab')",
      "printf('%5.2f|%d|%s|%q', 3.14159, 42, 'x', 'it''s'), format('%x', 255), printf(NULL), printf('%.3c', 'ab')",
      "round(2.5), round(1.23456, 3), sign(-4), typeof(random()), length(randomblob(5))",
      "soundex('Robert'), sqrt(16), pow(2, 10), floor(-1.5), ceil(1.2), mod(7, 3), pi() > 3",
      "json('{ \"a\" : [1, 2] }'), json_array(1, 'x', json('[2]')), json_object('a', json('[1]'), 'b', '[1]')",
      "json_extract('{\"a\":{\"b\":[1,2]}}', '$.a.b', '$.a'), json_array(json_extract('{\"a\":[3]}', '$.a'))",
      "'{\"a\":[1,2]}' -> '$.a', '{\"a\":[1,2]}' ->> '$.a[1]', json_array('{\"a\":1}' -> '$')",
      "json_set('{\"a\":1}', '$.b', json('{\"c\":2}')), json_insert('[1]', '$[#]', 2), json_remove('[1,2]', '$[0]')",
      "json_patch('{\"a\":1,\"b\":2}', '{\"b\":null,\"c\":3}'), json_type('[1]', '$[0]'), json_valid('{'), "
      "json_array_length('[1,2,3]'), json_quote('a\"b')",
      "json_extract('{', '$')",
      "coalesce(NULL, hex('a')), ifnull(NULL, 2), iif(1, 'y', 'n'), nullif(1, 1), max('a', 'B' COLLATE NOCASE)",
      "hex(zeroblob(60000))",
      "'abc' LIKE 'A%', 'abc' GLOB '[a-c]*', 'a_c' LIKE 'a\\_c' ESCAPE '\\'",
  };
  for (const char* e : expressions) {
    const std::string sql = std::string("SELECT ") + e;
    EXPECT_EQ(Answer(bounded.Db, sql), Answer(plain.Db, sql)) << e;
  }
  EXPECT_EQ(bound.Stopped, TBoundStop::None);
  // Where SQLite's printf gives Null for a text beyond the longest, the
  // bound's fails as too long, as every other function's text does: a
  // definition is not computed with Null where a connection of a longer
  // limit computes the text.
  EXPECT_EQ(Answer(plain.Db, "SELECT printf('%.*c', 200000, 'x')"), "5:|");
  EXPECT_EQ(Answer(bounded.Db, "SELECT printf('%.*c', 200000, 'x')"), "error: string or blob too big");
}

// An expression of many calls stops at most one call past the budget
// (SQLite's progress handler is not called between them), a call whose
// work grows with the product of its arguments is not made when it would
// not end within the time left, and what one statement holds at once is
// refused at the allocation past the memory bound.
TEST(SqliteBound, ManyCallsCostlyCallsAndMemoryStopWithinTheBound) {
  std::string many = "SELECT 0";
  for (int i = 0; i < 400; ++i) many += " + length(hex(?1))";
  std::string keys = "{";
  for (int i = 0; i < 40000; ++i) keys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  keys += "}";
  std::string large = "SELECT length(max(";
  for (int i = 0; i < 40; ++i) large += std::string(i ? ", " : "") + "hex(zeroblob(2000000 + " + std::to_string(i) + "))";
  large += "))";
  struct Case {
    std::string Sql;
    std::vector<std::string> Args;
    TBoundStop Stop;
    int64_t Budget = 500000000;   // nanoseconds (the memory case is given time enough to reach its bound)
    int64_t Memory = 512 << 20;   // (the time cases memory enough to reach theirs)
  };
  const Case cases[] = {
      {many, {std::string(4000000, 'x')}, TBoundStop::Time},
      {"SELECT json_patch(?1, ?1)", {keys}, TBoundStop::Time},
      {large, {}, TBoundStop::Memory, int64_t(30) * 1000000000, 64 << 20},
      // The same shapes of a size that ends within the bound.
      {many, {std::string(1000, 'x')}, TBoundStop::None},
      {"SELECT length(json_patch(?1, '{\"k1\":2}'))", {keys}, TBoundStop::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql.substr(0, 80));
    Connection db;
    const TProcessorBudget budget(c.Budget);
    TComputationBound bound(budget, 10000000, c.Memory);
    bound.Apply(db.Db);
    const int64_t before = sqlite3_memory_used();
    sqlite3_memory_highwater(1);
    const double start = ThreadSeconds();
    const std::string answer = Answer(db.Db, c.Sql, c.Args);
    const double took = ThreadSeconds() - start;
    EXPECT_LT(took, 3.0);
    EXPECT_LE(sqlite3_memory_highwater(0), before + c.Memory + (1 << 20));
    if (c.Stop == TBoundStop::None) {
      EXPECT_EQ(answer.rfind("error", 0), std::string::npos) << answer;
      EXPECT_EQ(bound.Stopped, TBoundStop::None);
    } else {
      EXPECT_EQ(answer.rfind("error", 0), 0u) << answer.substr(0, 200);
      // (A refused allocation is SQLite's "out of memory".)
      EXPECT_TRUE(bound.Stopped == c.Stop || (c.Stop == TBoundStop::Memory && answer.find("out of memory") != std::string::npos))
          << answer.substr(0, 200);
    }
  }
}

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

// The program's writes to a table whose index a tool made to grow with a
// note (cheap for the short values the start check tries): a record saved
// with a long note is refused within the bound, saying why, and nothing of
// it is stored; the connection answers at once afterwards, and a record
// with a short note saves, also in a transaction of the caller's.
TEST(SqliteBound, TheProgramsWritesThroughATablesRulesAreBounded) {
  std::string grows = "0";
  for (int i = 0; i < 200; ++i) grows += " + length(upper(hex(zeroblob(length(P_Memo) * 500 + " + std::to_string(i) + "))))";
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
  EXPECT_THROW(conn.Execute("update Products set P_Memo = '" + std::string(20000, 'n') + "'"), EADOError);
  conn.Execute("insert into Plain (t) values ('kept too')");
  conn.CommitTrans();
  TADODataSet plain;
  plain.SetConnection(&conn);
  plain.SetCommandText("select count(*) from Plain");
  plain.Open();
  EXPECT_EQ(plain.Fields()[0]->AsString(), "2");
}
