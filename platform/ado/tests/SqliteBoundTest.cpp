// What a connection computes from a file's definitions under the bound:
// SQLite's own answers; costly work stopped while SQLite does it, in words
// that name the table whose rules were being computed, nothing written.
#include <pthread.h>
#include <sqlite3.h>
#include <time.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <mutex>
#include <thread>
#include "ADODB.h"
#include "ADOSqlite.h"
#include "LongWork.h"
#include "ProcessMemory.h"
#include "RecordWords.h"
#include "SqliteBound.h"
#include "ToolMemoRules.h"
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


namespace {

// The watch's ceiling for a test: the statement's own bound stops costly
// work here, the watch (whose ending would otherwise be tried) stays out
// of the way; put back afterwards.
struct TestCeiling {
  explicit TestCeiling(int64_t nanoseconds) { SetWatchCeiling(nanoseconds); }
  ~TestCeiling() { SetWatchCeiling(0); }
};

std::string Letters(char c, size_t n) { return std::string(n, c); }

// The records of a table as plain SQLite reads them from the file.
std::string PlainRows(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) out = std::string("error: ") + sqlite3_errmsg(db);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const unsigned char* t = sqlite3_column_text(st, c);
      out += (c ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    out += "\n";
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// The same through the program's connection, as a dataset reads it.
std::string ProgramRows(TADOConnection& conn, const std::string& sql) {
  TADODataSet d;
  d.SetConnection(&conn);
  d.SetCommandText(sql);
  d.Open();
  std::string out;
  for (; !d.Eof(); d.Next()) {
    for (Integer c = 0; c < d.Fields().Count(); ++c) {
      TField* f = d.Fields()[c];
      out += (c ? "|" : "") + (f->IsNull() ? std::string("NULL") : std::string(f->AsString()));
    }
    out += "\n";
  }
  return out;
}

}  // namespace

// Rules a database tool's user adds to a table (label and price columns
// made by printf, an id padded with zeros, JSON columns, a CASE column of
// forty keywords over the memo, nine replacements of punctuation, a LIKE of
// a long sentence, a partial index, a trigger stamping a change, a CHECK of
// 700 terms): the program's connection reads and writes them with
// SQLite's answers, over a memo of 2,000,000 characters and two dozen of
// 20,000; a record a rule refuses is refused with SQLite's words.
TEST(SqliteBound, SoundRulesOfAToolAnswerAsSQLite) {
  std::string deep;
  for (int i = 0; i < 700; ++i) deep += "P_NO = 'C" + std::to_string(i) + "' OR ";
  const TToolMemoRules rules = ToolMemoRules();
  const std::string &tag = rules.Tag, &punct = rules.Punct;
  const std::string sentence = "本产品的说明仅供参考，实际颜色、尺寸和重量以收到的货物为准，如有疑问请在收货后七日之内与我们联系。";
  struct Case {
    std::string Rule;       // statements run on the file, after its records
    std::string Write;      // run through the program's connection
    std::string Read;       // read through it afterwards (and by plain SQLite)
    std::string Refusal;    // what a refusal of the write says ("" when it must go)
  };
  const Case cases[] = {
      {"ALTER TABLE Products ADD COLUMN Label TEXT AS (printf('%s %s', P_NO, P_Name)) VIRTUAL",
       "update Products set P_Name = '新名' where P_ID = 300000", "select Label from Products order by P_ID", ""},
      {"ALTER TABLE Products ADD COLUMN PriceText TEXT AS (printf('%.2f', P_Price)) VIRTUAL",
       "update Products set P_Price = 987654.5 where P_ID = 1", "select PriceText from Products order by P_ID", ""},
      {"ALTER TABLE Products ADD COLUMN Ref TEXT AS (printf('%08d', P_ID)) VIRTUAL", "",
       "select max(Ref) from Products", ""},
      {"ALTER TABLE Products ADD COLUMN extra TEXT CHECK (extra IS NULL OR json_valid(extra));"
       "ALTER TABLE Products ADD COLUMN j TEXT AS (json_array(P_ID, P_NO)) VIRTUAL;"
       "CREATE INDEX prod_color ON Products (json_extract(extra, '$.color'))",
       "update Products set extra = '{\"color\":\"红\"}' where P_ID = 1",
       "select j || json_extract(extra, '$.color') from Products where P_ID = 1", ""},
      {"ALTER TABLE Products ADD COLUMN Tag TEXT AS (" + tag + ") VIRTUAL",
       "update Products set P_Memo = P_Memo || '丝绸2' where P_ID = 1", "select Tag from Products order by P_ID", ""},
      {"ALTER TABLE Products ADD COLUMN Punct TEXT AS (" + punct + ") VIRTUAL",
       "update Products set P_Memo = '甲，乙，' || P_Memo where P_ID = 1",
       "select length(Punct), substr(Punct, 1, 10) from Products order by P_ID", ""},
      {"ALTER TABLE Products ADD COLUMN HasDisclaimer INT AS (P_Memo LIKE '%" + sentence + "%') VIRTUAL",
       "update Products set P_Memo = P_Memo || '" + sentence + "' where P_ID = 300000",
       "select P_ID, HasDisclaimer from Products order by P_ID", ""},
      {"CREATE INDEX prod_memo_tag ON Products (substr(P_Memo, 1, 20)) WHERE P_Memo LIKE '%" + sentence + "%'",
       "delete from Products where P_Memo LIKE '%" + sentence + "%'", "select count(*) from Products", ""},
      {"ALTER TABLE Products ADD COLUMN changed_at TEXT;"
       "CREATE TRIGGER prod_changed AFTER UPDATE ON Products BEGIN UPDATE Products SET changed_at = 'changed' "
       "WHERE rowid = NEW.rowid AND changed_at IS NOT 'changed'; END",
       "update Products set P_Name = '改' where P_ID = 1", "select P_Name, changed_at from Products order by P_ID", ""},
      {"ALTER TABLE Products ADD COLUMN Code INT CONSTRAINT code_list CHECK (" + deep + "P_NO NOT LIKE 'C%')",
       "insert into Products (P_ID, P_NO, P_Name) values (5, 'C5', 'c')", "select count(*) from Products", ""},
      {"ALTER TABLE Products ADD COLUMN Code INT CONSTRAINT code_list CHECK (" + deep + "P_NO NOT LIKE 'C%')",
       "insert into Products (P_ID, P_NO, P_Name) values (5, 'C999', 'c')", "select count(*) from Products",
       "值不符合数据表的规则 (CHECK): code_list"},
  };
  TestCeiling ceiling(1000000000000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rule.substr(0, 90) + " / " + c.Write.substr(0, 60));
    TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Name TEXT, P_Price REAL, P_Memo MEMO);"
                      "INSERT INTO Products VALUES (1, 'A1', '样品', 12.5, printf('%.*c', 2000000, 'b')),"
                      "(300000, 'A2', '样品', 300000.5, '皮革0，棉布3，" + Letters('m', 300) + "');"
                      // (More than sixteen long memos: an estimate once refused every read past them.)
                      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 24) "
                      "INSERT INTO Products SELECT 400000 + i, 'B' || i, '样品', i, "
                      "substr(replace(hex(zeroblob(8000)), '00', '产品说明，丝绸2，'), 1, 20000 + i) FROM c;" + c.Rule);
    Opened program(file.Path);
    const std::string said = c.Write.empty() ? "" : Failure([&] { program.Conn.Execute(c.Write); });
    EXPECT_EQ(said, c.Refusal);
    std::string got;
    EXPECT_EQ(Failure([&] { got = ProgramRows(program.Conn, c.Read); }), "");
    EXPECT_EQ(got, PlainRows(file.Path, c.Read));
  }
}

// Work a tool's rules make costly is stopped while SQLite does it, within
// its bound (a second and a little for each byte the statement reads or is
// given), whether it loops (a trigger's query of a billion rows, stopped
// at SQLite's next look at it) or computes in one stretch (a CHECK whose
// branch for one row's number runs a LIKE of 4,000 letters over a memo of
// a million, a computed column doing the same when read, stopped when the
// stretch ends): the user is told which table's rules were being computed,
// nothing of the write is in the file (in a transaction of the caller's,
// nothing of the transaction: SQLite rolls an interrupted transaction
// back), and the next statement runs. A record the program then shortens
// reads again: nothing is remembered past its statement.
TEST(SqliteBound, CostlyWorkIsStoppedWithinItsBoundNothingWritten) {
  const std::string pattern = "'%" + Letters('a', 4000) + "b'";
  TempDatabase file(
      "CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Memo MEMO, "
      "Found INT AS (P_Memo LIKE " + pattern + ") VIRTUAL, "
      "CONSTRAINT memo_rule CHECK (P_ID <> 7 OR P_Memo NOT LIKE " + pattern + "), "
      "CONSTRAINT changes_rule CHECK (total_changes() = 0 OR P_ID <> 8 OR P_Memo NOT LIKE " + pattern + "));"
      "INSERT INTO Products (P_ID, P_NO, P_Memo) VALUES (1, 'A1', printf('%.*c', 1000000, 'a')), (2, 'A2', 'aab');"
      "CREATE TABLE Orders (O_ID INTEGER PRIMARY KEY, P_ID INT, O_Memo TEXT);"
      "CREATE TRIGGER order_busy AFTER INSERT ON Orders WHEN NEW.O_Memo = 'busy' BEGIN "
      "SELECT count(*) FROM (WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000000000) "
      "SELECT i FROM c WHERE i > (SELECT length(P_Memo) FROM Products WHERE P_ID = NEW.P_ID)); END");
  SetRecordWords({{"Products", "产品", "P_NO", "", "", {{"P_NO", "产品编号"}}}});
  TestCeiling ceiling(1000000000000);
  Opened program(file.Path);
  auto count = [&](const std::string& table) { return PlainRows(file.Path, "select count(*) from " + table); };
  struct Case {
    std::string Write;
    bool InTransaction;
    std::vector<std::string> Said;
  };
  const Case cases[] = {
      {"insert into Orders (P_ID, O_Memo) values (1, 'busy')", false,
       {"没有保存", "数据表 Orders", "order_busy", "什么也没有写入"}},
      {"insert into Orders (P_ID, O_Memo) values (1, 'busy')", true, {"没有保存", "order_busy", "什么也没有写入"}},
      {"insert into Products (P_ID, P_NO, P_Memo) select 7, 'A7', P_Memo from Products where P_ID = 1", false,
       {"没有保存", "产品（数据表 Products）", "所需的时间太长", "什么也没有写入"}},
      {"insert into Products (P_ID, P_NO, P_Memo) select 7, 'A7', P_Memo from Products where P_ID = 1", true,
       {"没有保存", "产品（数据表 Products）", "什么也没有写入"}},
      {"update Products set P_ID = 8 where P_ID = 1", false, {"没有保存", "产品（数据表 Products）", "什么也没有写入"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Write + (c.InTransaction ? " (in a transaction)" : ""));
    const std::string orders = count("Orders"), products = count("Products");
    const double start = ThreadSeconds();
    if (c.InTransaction) {
      program.Conn.BeginTrans();
      program.Conn.Execute("insert into Orders (P_ID, O_Memo) values (2, 'kept until the stop')");
    }
    const std::string said = Failure([&] { program.Conn.Execute(c.Write); });
    EXPECT_LT(ThreadSeconds() - start, 30.0);
    for (const std::string& words : c.Said) EXPECT_NE(said.find(words), std::string::npos) << words << ": " << said;
    EXPECT_EQ(said.find("SQL"), std::string::npos) << said;
    EXPECT_FALSE(program.Conn.InTransaction());
    EXPECT_EQ(count("Orders"), orders);
    EXPECT_EQ(count("Products"), products);
    // The next statement runs.
    EXPECT_EQ(program.One("select P_NO from Products where P_ID = 2"), "A2");
  }
  // A read that computes the costly column stops naming it; the record the
  // program shortens then reads, and so do the others all along.
  const double start = ThreadSeconds();
  // (The program's Jet SQL: the rules are named from what SQLite ran.)
  const std::string read =
      Failure([&] { program.One("select Found from Products where P_ID = 1 and InStr(P_NO, 'A') = 1"); });
  EXPECT_LT(ThreadSeconds() - start, 30.0);
  for (const char* words : {"无法读取", "产品（数据表 Products）", "公式字段 Found 所需的时间太长"})
    EXPECT_NE(read.find(words), std::string::npos) << words << ": " << read;
  EXPECT_EQ(program.One("select Found from Products where P_ID = 2"), "0");
  program.Conn.Execute("update Products set P_Memo = 'short' where P_ID = 1");
  EXPECT_EQ(program.One("select Found from Products where P_ID = 1"), "0");
  EXPECT_EQ(program.One("select count(*) from Products where Found = 0"), "2");
  SetRecordWords({});
}

// Work that computes far more for each record it walks than walking it
// costs, or that walks nothing of the file, earns no more than walking it:
// a read of a 20,000-row table joined with itself that builds a text of a
// kilobyte for each pair of records, a tool's view of such a join, a
// trigger on Customers whose query joins a table with itself so (fired by
// one customer added), a trigger on Orders whose query joins two tables so
// (fired by the deletion of an order with its lines, as the program
// deletes one), a recursion without end, one that looks up a record of the
// table at each turn, a recursion's own rows joined with themselves, are
// each stopped within the bound of what the file holds (a second and its
// share for each of its bytes; a tenth more for the records a join walks),
// in words naming what was computed, nothing written (the lines deleted
// before the order are back), and the next statement runs. (Each join
// walks a table 20,000 times: plain SQLite needs a hundred times the bound
// for it.)
TEST(SqliteBound, WorkThatWalksTheSamePagesAgainIsStoppedWithinItsBound) {
  // A kilobyte built for each pair of records.
  auto costly = [](const std::string& a, const std::string& b) {
    return "length(replace(printf('%.*c', 100, 'q'), 'q', " + a + " || '-' || " + b + ")) = -1";
  };
  TempDatabase file(
      "CREATE TABLE T (ID INTEGER PRIMARY KEY, X INT, Pad TEXT);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000) "
      "INSERT INTO T (X, Pad) SELECT i, printf('%.*c', 100, 'p') FROM c;"
      "CREATE VIEW Pairs AS SELECT count(*) AS n FROM T a, T b WHERE " + costly("a.X", "b.X") + ";"
      "CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY, C_NO TEXT, C_Name TEXT);"
      "INSERT INTO Customers (C_NO, C_Name) VALUES ('C01', '上海');"
      "CREATE TABLE Orders (O_ID INTEGER PRIMARY KEY, C_ID INT, O_JE REAL);"
      "INSERT INTO Orders VALUES (1, 1, 10), (2, 1, 20), (3, 1, 30), (4, 1, 40), (5, 1, 50);"
      "CREATE TABLE Orders_d (O_ID INT, P_ID INT, OD_Qty REAL);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000) "
      "INSERT INTO Orders_d SELECT 1 + i % 5, i, i FROM c;"
      "CREATE TRIGGER cust_added AFTER INSERT ON Customers BEGIN "
      "SELECT count(*) FROM Orders_d a, Orders_d b WHERE " + costly("a.OD_Qty", "b.OD_Qty") + "; END;"
      "CREATE TRIGGER order_gone AFTER DELETE ON Orders BEGIN "
      "SELECT count(*) FROM Orders_d d, T t WHERE " + costly("d.OD_Qty", "t.X") + "; END;");
  SetRecordWords({{"Customers", "客户", "C_NO", "", "", {{"C_NO", "客户编号"}}},
                  {"Orders", "销售单", "O_ID", "", "", {{"O_ID", "单号"}}}});
  TestCeiling ceiling(1000000000000);
  Opened program(file.Path);
  struct stat info{};
  ::stat(file.Path.c_str(), &info);
  // What a statement can be credited for reading: every byte of the file
  // once.
  const double bound = 1e-9 * double(TStatementBound::Floor + TStatementBound::PerByte * int64_t(info.st_size));
  auto rows = [&] {
    return PlainRows(file.Path, "select (select count(*) from Customers), (select count(*) from Orders), "
                                "(select count(*) from Orders_d)");
  };
  const std::string before = rows();
  const struct {
    std::function<void()> Run;
    std::vector<std::string> Said;
  } cases[] = {
      // (Nothing a tool added: the query itself.)
      {[&] { program.One("select count(*) from T a, T b where " + costly("a.X", "b.X")); },
       {"无法读取：这条查询本身（读取数据表 T）所需的时间太长，已经停止。"}},
      {[&] {
         program.One("with recursive c(i) as (select 1 union all select i + 1 from c) "
                     "select count(*) from c where i = 0");
       },
       {"无法读取：这条查询本身所需的时间太长，已经停止。"}},
      {[&] {
         program.One("with recursive c(i) as (select 1 union all select i + 1 from c, T where T.ID = 7) "
                     "select count(*) from c where i = 0");
       },
       {"无法读取：这条查询本身", "所需的时间太长，已经停止。"}},
      {[&] {
         program.One("with recursive c(i) as (select 1 union all select i + 1 from c where i < 1000000) "
                     "select count(*) from c a, c b where a.i + b.i = 0");
       },
       {"无法读取：这条查询本身所需的时间太长，已经停止。"}},
      {[&] { program.One("select n from Pairs"); }, {"无法读取：计算数据库工具另加的视图 Pairs 所需的时间太长"}},
      {[&] { program.Conn.Execute("insert into Customers (C_NO, C_Name) values ('C02', '杭州')"); },
       {"没有保存", "客户（数据表 Customers）", "触发器 cust_added", "什么也没有写入"}},
      {[&] { program.Conn.Execute("delete from Orders_d where O_ID = 1; delete from Orders where O_ID = 1"); },
       {"没有删除", "销售单（数据表 Orders）", "触发器 order_gone", "什么也没有写入"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Said.front());
    const double start = ThreadSeconds();
    const std::string said = Failure(c.Run);
    const double spent = ThreadSeconds() - start;
    // (Its bound, and a second for what the program does besides.)
    EXPECT_LT(spent, 1.1 * bound + 1.0) << said;
    for (const std::string& words : c.Said) EXPECT_NE(said.find(words), std::string::npos) << words << ": " << said;
    EXPECT_EQ(said.find("数据表 Pairs"), std::string::npos) << said;
    if (c.Said.front().find("本身") != std::string::npos) EXPECT_EQ(said.find("数据库工具"), std::string::npos) << said;
    EXPECT_FALSE(program.Conn.InTransaction());
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(program.One("select X from T where ID = 7"), "7");
  }
  SetRecordWords({});
}

// Sound reads that walk a table again for each record of another, as large
// as a tool's user asks for, answer the rows plain SQLite answers, in its
// order, however often they walk it: each of 300 customers' orders counted
// among 100,000 (a file of 2.9 MB); the quantities of 20,000 order lines of
// the orders' customer's kind summed for each of 500 and of 5,000 orders
// (a walk of the lines for each order: plain SQLite some five seconds for
// the 5,000, past what the file's bytes alone are credited).
TEST(SqliteBound, AReadThatWalksATableAgainForEachRecordOfAnotherAnswersAsSQLite) {
  TempDatabase file(
      "CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY, C_NO TEXT, C_Name TEXT);"
      "CREATE TABLE Orders (O_ID INTEGER PRIMARY KEY, O_NO TEXT, C_ID INT, O_JE REAL);"
      "CREATE TABLE OL (L_ID INTEGER PRIMARY KEY, T INT, qty INT);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 300) "
      "INSERT INTO Customers SELECT i, printf('C%04d', i), '客户' || i FROM c;"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 100000) "
      "INSERT INTO Orders SELECT i, printf('SO%06d', i), 1 + (i * 7919) % 300, (i * 31) % 100000 / 100.0 FROM c;"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000) "
      "INSERT INTO OL SELECT i, i % 7, i % 13 FROM c;");
  Opened program(file.Path);
  const std::string reads[] = {
      "select c.C_NO, (select count(*) from Orders o where o.C_ID = c.C_ID) from Customers c",
      "select O_ID, (select sum(qty) from OL where OL.T = Orders.C_ID Mod 7) as q from Orders where O_ID <= 500 "
      "order by O_ID",
      "select O_ID, (select sum(qty) from OL where OL.T = Orders.C_ID Mod 7) as q from Orders where O_ID <= 5000 "
      "order by O_ID",
  };
  const size_t rows[] = {300, 500, 5000};
  for (size_t i = 0; i < std::size(reads); ++i) {
    SCOPED_TRACE(reads[i]);
    std::string got;
    EXPECT_EQ(Failure([&] { got = ProgramRows(program.Conn, reads[i]); }), "");
    // (SQLite's own SQL: Jet's Mod is its %.)
    std::string plain = reads[i];
    if (plain.find(" Mod ") != std::string::npos) plain.replace(plain.find(" Mod "), 5, " % ");
    EXPECT_EQ(got, PlainRows(file.Path, plain));
    EXPECT_EQ(size_t(std::count(got.begin(), got.end(), '\n')), rows[i]);
  }
}

// What a statement reads of the file is counted each page once: a sound
// nested loop over a table many times SQLite's cache reads the table from
// the file again and again and is counted it once (its walks are credited
// apart); a sound read that needs more than the floor of a second (every
// one of 1,000,000 orders with its customer, sorted) is credited what it
// reads and answers as plain SQLite.
TEST(SqliteBound, AStatementIsCreditedWhatItReadsOnce) {
  TempDatabase file(
      "CREATE TABLE T (ID INTEGER PRIMARY KEY, X INT, Pad TEXT);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 10000) "
      "INSERT INTO T (X, Pad) SELECT i, printf('%.*c', 100, 'p') FROM c;"
      "CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY, C_NO TEXT, C_Name TEXT);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 7) "
      "INSERT INTO Customers SELECT i, 'C0' || i, '客户' || i FROM c;"
      "CREATE TABLE Orders (O_ID INTEGER PRIMARY KEY, C_ID INT, O_JE INT);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000000) "
      "INSERT INTO Orders SELECT i, 1 + i % 7, (i * 7919) % 100000 FROM c;");
  Opened program(file.Path);
  sqlite3* db = program.Conn.Handle();
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA cache_size = 16", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM (SELECT X FROM T LIMIT 50) a CROSS JOIN T b WHERE a.X + b.X = -1",
                               -1, &st, nullptr),
            SQLITE_OK);
  EXPECT_EQ(BoundStep(st), SQLITE_ROW);
  const int64_t read = TStatementBound::Of(db)->Read();
  sqlite3_finalize(st);
  // (T's records take a little more than a megabyte; read fifty times.)
  EXPECT_GE(read, 10000 * 100);
  EXPECT_LE(read, 2 * 10000 * 140);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string list = "select o.O_ID, o.O_JE, c.C_NO from Orders o, Customers c where o.C_ID = c.C_ID "
                           "order by o.O_JE, o.O_ID";
  std::string got;
  EXPECT_EQ(Failure([&] { got = ProgramRows(program.Conn, list); }), "");
  // (The first line that differs: a million of them are too many to show.)
  const std::string want = PlainRows(file.Path, list);
  const auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (at.first != got.end() || at.second != want.end()) {
    const size_t from = got.rfind('\n', size_t(at.first - got.begin()) - (at.first == got.begin() ? 0 : 1));
    const size_t line = from == std::string::npos ? 0 : from + 1;
    ADD_FAILURE() << "the rows differ from \"" << got.substr(line, 60) << "\" (program) / \""
                  << want.substr(line, 60) << "\" (SQLite); " << got.size() << " / " << want.size() << " bytes";
  }
}

// A page a statement finds in SQLite's cache, left there by the statement
// before it, is one it reads all the same, once: a read of a table is
// credited alike whether its pages come from the file or the cache, also
// where they come from a write-ahead log another program keeps; the pages
// a write makes anew are no pages read.
TEST(SqliteBound, APageInSQLitesCacheIsReadByTheStatementThatFindsItThere) {
  TempDatabase file(
      "CREATE TABLE T (ID INTEGER PRIMARY KEY, X INT, Pad TEXT);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 4000) "
      "INSERT INTO T (X, Pad) SELECT i, printf('%.*c', 100, 'p') FROM c;");
  for (const bool log : {false, true}) {
    SCOPED_TRACE(log ? "write-ahead log" : "journal");
    // (A tool's connection keeps the file's log, holding T's records
    // written anew, open meanwhile.)
    sqlite3* tool = nullptr;
    if (log) {
      ASSERT_EQ(sqlite3_open(file.Path.c_str(), &tool), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(tool, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                                   "UPDATE T SET Pad = Pad || ''",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
    }
    Opened program(file.Path);
    sqlite3* db = program.Conn.Handle();
    auto read = [&](const char* sql) {
      sqlite3_stmt* st = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK);
      while (BoundStep(st) == SQLITE_ROW) {}
      const int64_t bytes = TStatementBound::Of(db)->Read();
      sqlite3_finalize(st);
      return bytes;
    };
    const int64_t first = read("SELECT sum(length(Pad)) FROM T");
    // (T's records take half a megabyte.)
    EXPECT_GE(first, 4000 * 100);
    EXPECT_EQ(read("SELECT sum(length(Pad)) FROM T"), first);
    // Records written: the pages they fill are made, not read.
    program.Conn.Execute("with recursive c(i) as (select 1 union all select i + 1 from c where i < 4000) "
                         "insert into T (X, Pad) select 100000 + i, printf('%.*c', 100, 'q') from c");
    EXPECT_LT(TStatementBound::Of(db)->Read(), first / 4);
    program.Conn.Execute("delete from T where X > 100000");
    sqlite3_close(tool);
  }
}

// A file a tool left with a write-ahead log: the program's connection
// writes and reads it (what is read from the log is credited as from the
// file, each page once), and a self-join computing a kilobyte for each
// pair of records over it is stopped all the same.
TEST(SqliteBound, AFileWithAWriteAheadLogIsReadAndBoundAlike) {
  TempDatabase file("PRAGMA journal_mode = WAL; CREATE TABLE T (ID INTEGER PRIMARY KEY, X INT, Pad TEXT);");
  TestCeiling ceiling(1000000000000);
  Opened program(file.Path);
  program.Conn.Execute("insert into T (X, Pad) values (1, 'a')");
  sqlite3* db = program.Conn.Handle();
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_autocheckpoint = 0; WITH RECURSIVE c(i) AS (SELECT 2 UNION ALL SELECT i + 1 "
                             "FROM c WHERE i < 20000) INSERT INTO T (X, Pad) SELECT i, printf('%.*c', 100, 'p') FROM c",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(PlainRows(file.Path, "PRAGMA journal_mode"), "wal\n");
  EXPECT_EQ(program.One("select sum(X) from T"), "200010000");
  EXPECT_EQ(PlainRows(file.Path, "select sum(X) from T"), "200010000\n");
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA cache_size = 16", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM (SELECT X FROM T LIMIT 20) a CROSS JOIN T b WHERE a.X + b.X = -1",
                               -1, &st, nullptr),
            SQLITE_OK);
  EXPECT_EQ(BoundStep(st), SQLITE_ROW);
  const int64_t read = TStatementBound::Of(db)->Read();
  sqlite3_finalize(st);
  EXPECT_GE(read, 20000 * 100);
  EXPECT_LE(read, 2 * 20000 * 140);
  const std::string said = Failure([&] {
    program.One("select count(*) from T a, T b where length(replace(printf('%.*c', 100, 'q'), 'q', a.X || '-' || b.X)) "
                "= -1");
  });
  EXPECT_NE(said.find("所需的时间太长"), std::string::npos) << said;
  EXPECT_EQ(program.One("select X from T where ID = 7"), "7");
}

// One operation that runs long between two of SQLite's looks at its
// progress handler (a LIKE of 4,000 letters over a memo of a million) is
// ended by the watch at its ceiling: the process is told which table's
// rules cannot be computed, also while the program's own write holds the
// file's lock; without an ending of the program's the statement then
// stops, nothing written. A sound record far below the ceiling is not.
TEST(SqliteBound, OneLongOperationIsEndedByTheWatch) {
  TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Memo MEMO, "
                    "Found INT AS (P_Memo LIKE '%" + Letters('a', 4000) + "b') VIRTUAL);"
                    "INSERT INTO Products (P_NO, P_Memo) VALUES ('A1', printf('%.*c', 1000000, 'a')), ('A2', 'ab')");
  SetRecordWords({{"Products", "产品", "P_NO", "", "", {{"P_NO", "产品编号"}}}});
  static String told;
  SetWatchEnding([](const String& said) { told = said; });
  Opened program(file.Path);
  {
    TestCeiling ceiling(1000000000);
    const int fired = WatchFired();
    const std::string read = Failure([&] { program.One("select Found from Products where P_ID = 1"); });
    EXPECT_EQ(WatchFired(), fired + 1);
    for (const char* words : {"产品（数据表 Products）", "公式字段 Found 所需", "无法完成", "保持上次保存时的样子"}) {
      EXPECT_NE(told.find(words), String::npos) << words << ": " << told.c_str();
      EXPECT_NE(read.find(words), std::string::npos) << words << ": " << read;
    }
    EXPECT_EQ(program.One("select Found from Products where P_ID = 2"), "0");
    // The program's write of four megabytes, more than SQLite's cache
    // holds, has taken the file's lock: no other connection reads it.
    program.Conn.BeginTrans();
    EXPECT_EQ(sqlite3_exec(program.Conn.Handle(),
                           "insert into Products (P_NO, P_Memo) values ('A3', printf('%.*c', 4000000, 'c'))", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3* other = nullptr;
    sqlite3_open_v2(file.Path.c_str(), &other, SQLITE_OPEN_READONLY, nullptr);
    EXPECT_EQ(sqlite3_exec(other, "select count(*) from Products", nullptr, nullptr, nullptr), SQLITE_BUSY);
    sqlite3_close(other);
    told.clear();
    Failure([&] { program.One("select Found from Products where P_ID = 1"); });
    EXPECT_NE(told.find("产品（数据表 Products）中数据库工具另加的公式字段 Found 所需"), String::npos) << told.c_str();
    if (program.Conn.InTransaction()) program.Conn.RollbackTrans();
    EXPECT_EQ(PlainRows(file.Path, "select count(*) from Products"), "2\n");
  }
  SetWatchEnding(nullptr);
  SetRecordWords({});
}

// One long call of SQLite's own function in a tool's rule: instr() of the
// second half of a memo of 1 MB, plus a letter it lacks, in the memo:
// some seconds in one of SQLite's operations, which no look at the
// progress handler comes between. The watch ends it once the statement has
// spent its allowance (a second and its share for each byte it reads), not
// its own ceiling later nor the call's end, in words naming the table, the
// rule and that allowance.
TEST(SqliteBound, OneLongCallOfAFunctionIsEndedWhenItsStatementHasSpentItsAllowance) {
  TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Memo MEMO, "
                    "G INT AS (instr(P_Memo, substr(P_Memo, length(P_Memo) / 2) || 'x')) VIRTUAL);"
                    "INSERT INTO Products (P_NO, P_Memo) VALUES ('A1', printf('%.*c', 1000000, 'a')), ('A2', 'ab')");
  SetRecordWords({{"Products", "产品", "P_NO", "", "", {{"P_NO", "产品编号"}}}});
  struct stat info{};
  ::stat(file.Path.c_str(), &info);
  // (What the statement reads is at most the file.)
  const double allowance = 1e-9 * double(TStatementBound::Floor + TStatementBound::PerByte * int64_t(info.st_size));
  static String told;
  static double toldAt;   // the processor time of the thread inside when the watch told
  static pthread_t inside;
  told.clear();
  toldAt = 0;
  inside = pthread_self();
  SetWatchEnding([](const String& said) {
    told = said;
    clockid_t clock;
    timespec t{};
    if (pthread_getcpuclockid(inside, &clock) == 0) clock_gettime(clock, &t);
    toldAt = double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  });
  Opened program(file.Path);
  EXPECT_EQ(program.One("select G from Products where P_ID = 2"), "0");
  const int fired = WatchFired();
  const double start = ThreadSeconds();
  const std::string read = Failure([&] { program.One("select P_ID, G from Products where P_ID = 1"); });
  EXPECT_EQ(WatchFired(), fired + 1) << read;
  // (Within the allowance, and the tenth of a second a stretch is given.)
  EXPECT_LT(toldAt - start, allowance + 0.4) << told.c_str();
  for (const char* words : {"产品（数据表 Products）中数据库工具另加的公式字段 G 所需的时间太长（超过 ", " 秒），无法完成"}) {
    EXPECT_NE(told.find(words), String::npos) << words << ": " << told.c_str();
    EXPECT_NE(read.find(words), std::string::npos) << words << ": " << read;
  }
  SetWatchEnding(nullptr);
  SetRecordWords({});
}

// A read the program's dataset runs as its own statement (one with a memo
// left to be read when shown, `*` included) is refused or stopped in the
// words of the statement as it was written: the table and the tool's
// computed column at fault, and what to do, not SQLite's bare words nor
// the query itself. (A LIKE over a memo of 9,000 letters as its pattern;
// an instr() of half a memo of 1 MB in it, stopped by the watch.)
TEST(SqliteBound, AReadOfEveryShapeNamesTheComputedColumnAtFault) {
  TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Name TEXT, P_Memo MEMO);"
                    "INSERT INTO Products (P_NO, P_Name, P_Memo) VALUES ('A1', 'n', 'ab'), "
                    "('A2', 'm', printf('%.*c', 9000, 'a'));"
                    "ALTER TABLE Products ADD COLUMN Hit INT AS (P_Name LIKE P_Memo) VIRTUAL;"
                    "CREATE TABLE Notes (N_ID INTEGER PRIMARY KEY, N_NO TEXT, N_Memo MEMO);"
                    "INSERT INTO Notes (N_NO, N_Memo) VALUES ('B1', 'ab'), ('B2', printf('%.*c', 1000000, 'a'));"
                    "ALTER TABLE Notes ADD COLUMN G INT AS "
                    "(instr(N_Memo, substr(N_Memo, length(N_Memo) / 2) || 'x')) VIRTUAL");
  SetRecordWords({{"Products", "产品", "P_NO", "", "", {{"P_NO", "产品编号"}}}});
  Opened program(file.Path);
  const struct {
    const char* Read;
    const char* Said;
  } cases[] = {
      {"select * from Products",
       "无法读取：产品（数据表 Products）中数据库工具另加的公式字段 Hit 中有 LIKE 或 GLOB 的模式超过 8000 个字节，"
       "本程序不计算它。请用数据库工具缩短这个模式。"},
      {"select p.* from Products p where P_ID > 0 order by P_NO", "公式字段 Hit 中有 LIKE 或 GLOB 的模式超过 8000 个字节"},
      {"select P_NO, P_Memo, Hit from Products", "公式字段 Hit 中有 LIKE 或 GLOB 的模式超过 8000 个字节"},
      {"select P_ID, Hit from Products", "公式字段 Hit 中有 LIKE 或 GLOB 的模式超过 8000 个字节"},
      {"select * from Notes", "无法读取：计算数据表 Notes 中数据库工具另加的公式字段 G 所需的时间太长"},
      {"select N_NO, N_Memo, G from Notes", "计算数据表 Notes 中数据库工具另加的公式字段 G 所需的时间太长"},
      {"select N_ID, G from Notes", "计算数据表 Notes 中数据库工具另加的公式字段 G 所需的时间太长"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Read);
    const std::string said = Failure([&] { program.One(c.Read); });
    EXPECT_NE(said.find(c.Said), std::string::npos) << said;
    EXPECT_EQ(said.find("这条查询本身"), std::string::npos) << said;
  }
  // (The rows without the rules' fault read as the file holds them.)
  EXPECT_EQ(program.One("select P_Memo from Products where P_ID = 1"), "ab");
  EXPECT_EQ(program.One("select G from Notes where N_ID = 1"), "0");
  SetRecordWords({});
}

// A stretch between two looks at the progress handler may take, beyond the
// watch's ceiling, what its statement is allowed for what it reads: each
// page once. A tool's column searching a blob of 6 MB twenty-four times in
// one expression (each search some seconds) has read 6 MB: 9 s beyond a
// ceiling of 1 s, not 216 s for 144 MB. The watch ends it. (The copies
// SQLite keeps of the blob stay within the smallest heap.)
TEST(SqliteBound, TheWatchCreditsAValueReadAgainInOneStretchOnce) {
  const std::string search = "instr(t, x'" + std::string(2 * 15999, '0') + "01')";
  std::string reads;
  for (int i = 0; i < 24; ++i) reads += (i ? " + " : "") + search;
  TempDatabase file("CREATE TABLE Notes (ID INTEGER PRIMARY KEY, t BLOB);"
                    "INSERT INTO Notes (t) VALUES (zeroblob(6000000));"
                    "ALTER TABLE Notes ADD COLUMN n INT AS (" + reads + ") VIRTUAL");
  static String told;
  told.clear();
  SetWatchEnding([](const String& said) { told = said; });
  Opened program(file.Path);
  {
    TestCeiling ceiling(1000000000);
    const int fired = WatchFired();
    const std::string read = Failure([&] { program.One("select n from Notes"); });
    EXPECT_EQ(WatchFired(), fired + 1) << read;
    for (const char* words : {"数据表 Notes 中数据库工具另加的公式字段 n 所需的时间太长", "无法完成"}) {
      EXPECT_NE(told.find(words), String::npos) << words << ": " << told.c_str();
      EXPECT_NE(read.find(words), std::string::npos) << words << ": " << read;
    }
  }
  SetWatchEnding(nullptr);
  EXPECT_EQ(program.One("select length(t) from Notes"), "6000000");
}

// A tool's trigger in the program's words: its RAISE names the trigger and
// the record, not the library; a trigger that deletes the record just
// added is said (the record is not shown as saved, the file holds nothing
// of it); a trigger's stamp on a changed record is shown as the file holds
// it.
TEST(SqliteBound, WhatAToolsTriggerDoesIsSaidAndShownAsTheFileHasIt) {
  TempDatabase file("CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY, C_NO TEXT, C_Name TEXT, changed_at TEXT);"
                    "INSERT INTO Customers (C_NO, C_Name) VALUES ('C01', '上海');"
                    "CREATE TRIGGER cust_code_check BEFORE INSERT ON Customers WHEN NEW.C_NO GLOB '*[ ]*' "
                    "BEGIN SELECT RAISE(ABORT, 'code rule'); END;"
                    "CREATE TRIGGER t2 AFTER INSERT ON Customers WHEN NEW.C_NO = 'N2' "
                    "BEGIN DELETE FROM Customers WHERE C_ID = NEW.C_ID; END;"
                    "CREATE TRIGGER cust_changed AFTER UPDATE ON Customers BEGIN UPDATE Customers SET changed_at = "
                    "'stamped' WHERE rowid = NEW.rowid AND changed_at IS NOT 'stamped'; END");
  SetRecordWords({{"Customers", "客户", "C_NO", "", "", {{"C_NO", "客户编号"}, {"C_Name", "客户名称"}}}});
  Opened program(file.Path);
  TADODataSet d;
  d.SetConnection(&program.Conn);
  d.SetCommandText("select * from Customers");
  d.Open();
  d.Append();
  d.FieldByName("C_NO")->SetAsString("C 03");
  std::string said = Failure([&] { d.Post(); });
  for (const char* words : {"没有保存新的客户编号 C 03 的客户", "客户（数据表 Customers）", "cust_code_check", "code rule"})
    EXPECT_NE(said.find(words), std::string::npos) << words << ": " << said;
  EXPECT_EQ(said.find("SQLite"), std::string::npos) << said;
  EXPECT_EQ(d.State(), dsInsert);
  d.FieldByName("C_NO")->SetAsString("N2");
  said = Failure([&] { d.Post(); });
  // (Naming the trigger that deleted it, not the one that refuses codes.)
  for (const char* words : {"没有保存新的客户编号 N2 的客户", "触发器 t2 在添加它的同时又把它删除了", "文件中没有这条记录"})
    EXPECT_NE(said.find(words), std::string::npos) << words << ": " << said;
  EXPECT_EQ(said.find("cust_code_check"), std::string::npos) << said;
  EXPECT_EQ(d.State(), dsInsert);
  d.Cancel();
  EXPECT_EQ(PlainRows(file.Path, "select C_NO from Customers order by C_ID"), "C01\n");
  ASSERT_TRUE(d.Locate("C_NO", Variant(String("C01")), {}));
  d.Edit();
  d.FieldByName("C_Name")->SetAsString("上海贸易");
  d.Post();
  EXPECT_EQ(d.FieldByName("changed_at")->AsString(), "stamped");
  d.Edit();
  d.FieldByName("C_Name")->SetAsString("上海贸易公司");
  d.Post();   // (the stamp the trigger wrote is no change of another user's)
  EXPECT_EQ(ProgramRows(program.Conn, "select * from Customers order by C_ID"),
            PlainRows(file.Path, "select * from Customers order by C_ID"));
  SetRecordWords({});
}

// An update a tool's trigger turns into a delete is not shown as saved: the
// change is rolled back and said as an insert the trigger deletes is, at a
// save at once (alone and inside a transaction of the program's, whose
// other work stays) and at UpdateBatch (which writes nothing then); the
// record stays as posted, to be changed again or given up, and the file
// holds it as before. An update the trigger keeps, UpdateBatch's too, is
// shown as the file holds it.
TEST(SqliteBound, AnUpdateATriggerTurnsIntoADeleteIsSaidAndWritesNothing) {
  TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Name TEXT, P_Price CURRENCY, "
                    "changed_at TEXT);"
                    "INSERT INTO Products (P_NO, P_Name, P_Price) VALUES ('P01', '丝绸', 10), ('P02', '棉布', 20);"
                    "CREATE TRIGGER prod_gone AFTER UPDATE OF P_Price ON Products WHEN NEW.P_Price = 9999 "
                    "BEGIN DELETE FROM Products WHERE P_ID = NEW.P_ID; END;"
                    "CREATE TRIGGER prod_rule BEFORE UPDATE ON Products WHEN NEW.P_Name = '' "
                    "BEGIN SELECT RAISE(ABORT, 'name rule'); END;"
                    "CREATE TRIGGER prod_stamp AFTER UPDATE OF P_Name ON Products "
                    "BEGIN UPDATE Products SET changed_at = NEW.P_Name || ' stamped' WHERE rowid = NEW.rowid; END");
  SetRecordWords({{"Products", "产品", "P_NO", "", "", {{"P_NO", "产品编号"}, {"P_Price", "单价"}}}});
  Opened program(file.Path);
  const std::string rows = "select * from Products order by P_ID";
  // The records a dataset shows, as ProgramRows writes a file's rows.
  auto shown = [](TADODataSet& d) {
    std::string out;
    for (d.First(); !d.Eof(); d.Next()) {
      for (Integer c = 0; c < d.Fields().Count(); ++c) {
        TField* f = d.Fields()[c];
        out += (c ? "|" : "") + (f->IsNull() ? std::string("NULL") : std::string(f->AsString()));
      }
      out += "\n";
    }
    return out;
  };
  auto said = [](const std::string& m) {
    for (const char* words : {"没有保存对产品编号 P01 的产品的修改", "产品（数据表 Products）", "触发器 prod_gone ",
                              "在修改它的同时又把它删除了", "没有写入"})
      EXPECT_NE(m.find(words), std::string::npos) << words << ": " << m;
    EXPECT_EQ(m.find("prod_rule"), std::string::npos) << m;
    // (The stamp deletes nothing.)
    EXPECT_EQ(m.find("prod_stamp"), std::string::npos) << m;
  };
  auto priced = [](TADODataSet& d, const char* no, const char* field, const Variant& v) {
    ASSERT_TRUE(d.Locate("P_NO", Variant(String(no)), {}));
    d.Edit();
    d.FieldByName(field)->SetValue(v);
  };
  // Saved at once (the product window).
  TADODataSet d;
  d.SetConnection(&program.Conn);
  d.SetCommandText("select * from Products");
  d.Open();
  const std::string before = PlainRows(file.Path, rows);
  priced(d, "P01", "P_Price", Variant(9999));
  said(Failure([&] { d.Post(); }));
  EXPECT_EQ(d.State(), dsEdit);
  EXPECT_EQ(d.FieldByName("P_Price")->AsString(), "9999");
  EXPECT_EQ(PlainRows(file.Path, rows), before);
  d.FieldByName("P_Price")->SetValue(Variant(12));   // (changed again, it is saved)
  d.Post();
  EXPECT_EQ(shown(d), PlainRows(file.Path, rows));
  // Inside a transaction of the program's: its other work stays in it.
  program.Conn.BeginTrans();
  priced(d, "P02", "P_Name", Variant(String("棉布二")));
  d.Post();
  priced(d, "P01", "P_Price", Variant(9999));
  said(Failure([&] { d.Post(); }));
  EXPECT_TRUE(program.Conn.InTransaction());
  d.Cancel();
  program.Conn.CommitTrans();
  EXPECT_EQ(PlainRows(file.Path, "select P_NO, P_Name, P_Price, changed_at from Products order by P_ID"),
            "P01|丝绸|12|NULL\nP02|棉布二|20|棉布二 stamped\n");
  EXPECT_EQ(shown(d), PlainRows(file.Path, rows));
  // UpdateBatch (the editors): nothing of the batch is written, its
  // changes stay pending.
  TADODataSet b;
  b.SetConnection(&program.Conn);
  b.SetLockType(ltBatchOptimistic);
  b.SetCommandText("select * from Products");
  b.Open();
  const std::string kept = PlainRows(file.Path, rows);
  priced(b, "P02", "P_Name", Variant(String("棉布三")));
  b.Post();
  priced(b, "P01", "P_Price", Variant(9999));
  b.Post();
  said(Failure([&] { b.UpdateBatch(); }));
  EXPECT_EQ(PlainRows(file.Path, rows), kept);
  b.CancelBatch();
  EXPECT_EQ(shown(b), kept);
  // An update the trigger keeps is shown as the file holds it.
  priced(b, "P01", "P_Name", Variant(String("丝绸二")));
  b.Post();
  b.UpdateBatch();
  EXPECT_EQ(b.FieldByName("changed_at")->AsString(), "丝绸二 stamped");
  EXPECT_EQ(shown(b), PlainRows(file.Path, rows));
  SetRecordWords({});
}

// An update a tool's trigger turns into a delete with a REPLACE (its
// insert meets the record's key, and SQLite deletes the record to make
// room; the authorizer is told of no delete): the words name that trigger,
// not one beside it that only stamps the record.
TEST(SqliteBound, AnUpdateATriggerReplacesIsSaidNamingThatTrigger) {
  TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT UNIQUE, P_Name TEXT, "
                    "P_Price CURRENCY, changed_at TEXT);"
                    "INSERT INTO Products (P_NO, P_Name, P_Price) VALUES ('P01', '丝绸', 10);"
                    "CREATE TRIGGER prod_merge AFTER UPDATE OF P_Price ON Products WHEN NEW.P_Price = 9999 "
                    "BEGIN INSERT OR REPLACE INTO Products (P_NO, P_Name, P_Price) VALUES (NEW.P_NO, NEW.P_Name, 0); END;"
                    "CREATE TRIGGER prod_stamp AFTER UPDATE ON Products "
                    "BEGIN UPDATE Products SET changed_at = 'stamped' WHERE rowid = NEW.rowid; END");
  SetRecordWords({{"Products", "产品", "P_NO", "", "", {{"P_NO", "产品编号"}, {"P_Price", "单价"}}}});
  Opened program(file.Path);
  const std::string rows = "select * from Products order by P_ID";
  TADODataSet d;
  d.SetConnection(&program.Conn);
  d.SetCommandText("select * from Products");
  d.Open();
  const std::string before = PlainRows(file.Path, rows);
  d.Edit();
  d.FieldByName("P_Price")->SetValue(Variant(9999));
  const std::string said = Failure([&] { d.Post(); });
  for (const char* words : {"没有保存对产品编号 P01 的产品的修改", "触发器 prod_merge ", "在修改它的同时又把它删除了"})
    EXPECT_NE(said.find(words), std::string::npos) << words << ": " << said;
  EXPECT_EQ(said.find("prod_stamp"), std::string::npos) << said;
  EXPECT_EQ(PlainRows(file.Path, rows), before);
  d.Cancel();
  SetRecordWords({});
}

// A tool's rules refused by a limit or stopped by the bound while the
// program writes inside a transaction of its own: the words name the rules
// at fault (of a pattern longer than SQLite takes, the computed column that
// matches it, not its neighbour), and every refusal leaves nothing of the
// transaction, the record written before it included, as a stop for time
// does (SQLite rolls back a transaction it interrupts).
TEST(SqliteBound, ARefusedRuleLeavesNothingOfTheTransactionAndNamesTheRuleAtFault) {
  TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Memo MEMO, "
                    "Size INT AS (length(P_Memo)) STORED, "
                    "Said INT AS (P_Memo LIKE '%" + Letters('a', 9000) + "') STORED);"
                    "CREATE TABLE Items (I TEXT);"
                    "CREATE TRIGGER slow_rule AFTER INSERT ON Items BEGIN "
                    "SELECT count(*) FROM (WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) "
                    "SELECT i FROM c WHERE i = 0); END;"
                    "CREATE TABLE Notes (N TEXT);"
                    "INSERT INTO Products (P_NO, P_Memo) VALUES ('A1', NULL)");
  SetRecordWords({{"Products", "产品", "P_NO", "", "", {{"P_NO", "产品编号"}}}});
  TestCeiling ceiling(1000000000000);
  Opened program(file.Path);
  const struct {
    const char* Write;
    std::vector<const char*> Said;
    const char* NotSaid;
  } cases[] = {
      {"update Products set P_Memo = 'x' where P_ID = 1",
       {"没有保存", "产品（数据表 Products）上数据库工具另加的规则（公式字段 Said）中有 LIKE 或 GLOB 的模式超过 8000 个字节",
        "什么也没有写入"},
       "Size"},
      {"insert into Items (I) values ('slow')", {"没有保存", "触发器 slow_rule", "所需的时间太长", "什么也没有写入"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Write);
    program.Conn.BeginTrans();
    program.Conn.Execute("insert into Notes (N) values ('before')");
    const std::string said = Failure([&] { program.Conn.Execute(c.Write); });
    for (const char* words : c.Said) EXPECT_NE(said.find(words), std::string::npos) << words << ": " << said;
    if (c.NotSaid) EXPECT_EQ(said.find(c.NotSaid), std::string::npos) << said;
    EXPECT_FALSE(program.Conn.InTransaction());
    EXPECT_EQ(PlainRows(file.Path, "select count(*) from Notes"), "0\n");
    EXPECT_EQ(PlainRows(file.Path, "select P_NO, P_Memo from Products"), "A1|NULL\n");
  }
  SetRecordWords({});
}

// A GLOB pattern of as many wildcards as the pattern's length allows is
// matched (SQLite's matcher recurses once for each: the thread's stack
// holds them); a longer pattern is refused in the program's words.
TEST(SqliteBound, PatternsUpToTheirLimitAreMatched) {
  TempDatabase file("CREATE TABLE T (ID INTEGER PRIMARY KEY, S TEXT)");
  Opened program(file.Path);
  std::string stars;
  for (int i = 0; i < 3999; ++i) stars += "*a";
  EXPECT_EQ(program.One("select '" + Letters('a', 3999) + "' GLOB '" + stars + "'"), "1");
  EXPECT_NE(Failure([&] { program.One("select 'a' GLOB '" + stars + stars + "'"); }).find("LIKE 的模式太复杂"),
            std::string::npos);
}

namespace {

// The sound changes a tool's user makes (testdata/tool-changes/sound.sql),
// every block in turn.
std::string SoundChanges() {
  std::ifstream in(std::string(TOVANI_SHARED_TESTDATA) + "/tool-changes/sound.sql");
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A memo of about `bytes` bytes (whole characters): notes with the tag's
// keywords and the punctuation the rules replace.
std::string LongMemo(size_t bytes) {
  const std::string unit = "产品说明，丝绸2，皮革0，棉布3，本产品的说明仅供参考，";
  std::string memo;
  memo.reserve(bytes);
  while (memo.size() + unit.size() <= bytes) memo += unit;
  while (memo.size() < bytes) memo += 'x';
  return memo;
}

// The program's tables with two products, every sound change of a tool's
// user and the three rules over the products' memos.
std::string ProductsWithSoundRules() {
  const TToolMemoRules rules = ToolMemoRules();
  return "CREATE TABLE Products (P_ID INTEGER PRIMARY KEY AUTOINCREMENT, CLS_ID INT, P_NO TEXT(30), P_Name TEXT(50), "
         "P_Price CURRENCY DEFAULT 0, P_Enabled BIT DEFAULT 0, P_CreateDate DATETIME, P_Memo LONGTEXT);"
         "CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY AUTOINCREMENT, C_NO TEXT(50), C_Name TEXT(100), "
         "C_Memo LONGTEXT);"
         "CREATE TABLE Orders (O_ID INT NOT NULL PRIMARY KEY, O_NO TEXT(20), O_OrderDate DATETIME, C_ID INT, "
         "O_JE CURRENCY DEFAULT 0);"
         "CREATE TABLE Orders_d (O_ID INT, P_ID INT, OD_Price CURRENCY DEFAULT 0, OD_Qty DOUBLE DEFAULT 0);"
         "INSERT INTO Products (CLS_ID, P_NO, P_Name, P_Price, P_Memo) VALUES (1, 'M1', '丝绸围巾', 12.5, '短'), "
         "(1, 'M2', '皮革钱包', 30, '皮革0，');" +
         SoundChanges() +
         "ALTER TABLE Products ADD COLUMN Tag TEXT AS (" + rules.Tag + ") VIRTUAL;"
         "ALTER TABLE Products ADD COLUMN Punct TEXT AS (" + rules.Punct + ") VIRTUAL;"
         "ALTER TABLE Products ADD COLUMN Counts INT AS (" + rules.Counts + ") VIRTUAL;";
}

}  // namespace

// Every sound change of a tool's user, with the three rules over the
// products' memos (the tag of forty LIKEs, nine nested replacements, forty
// keyword counts by instr): a memo of 12 MB, and one as long as the
// program takes, is saved through a dataset of the product's fields and
// read back, the rules reading as plain SQLite computes them, and so is
// the product's price after it. A save computes every rule of the table:
// SQLite holds each copy of the memo a rule reads (of the memo saved, some
// twelve times it) within its heap, and the nine replacements run for
// seconds in one operation, within what the statement is given for the
// memo. Rules whose copies the heap cannot hold (the forty counts read
// straight over the longest memo: forty copies) are refused naming them
// and the memory they need, not the memo; a memo longer than the program
// takes is refused in words, nothing written.
// Beside them, a hostile rule (a blob of 32 MB whose hex digits eighty
// times over one expression holds at once) fails in words within SQLite's
// heap. (The blob is long enough for the statement's allowance for reading
// it, 49 s, to be well past the time the copies take to fill the heap:
// with a blob of 8 MB the two came within a second of each other, and the
// rule was stopped by either.)
TEST(SqliteBound, SoundRulesOverTheLongestMemoSaveAndReadBesideAHostileRule) {
  TempDatabase file(
      ProductsWithSoundRules() +
      // (The hostile column added after its record, which SQLite would
      // compute as it stores it.)
      "CREATE TABLE Notes (t BLOB); INSERT INTO Notes (t) VALUES (zeroblob(32000000));"
      "ALTER TABLE Notes ADD COLUMN n INT AS (length(max(" + [] {
        std::string hexes;
        for (int i = 0; i < 80; ++i) hexes += (i ? ", hex(t)" : "hex(t)");
        return hexes;
      }() + "))) VIRTUAL");
  SetRecordWords({{"Products", "产品", "P_NO", "", "", {{"P_NO", "产品编号"}, {"P_Memo", "备注"}}}});
  Opened program(file.Path);
  TADODataSet d;
  d.SetConnection(&program.Conn);
  d.SetCommandText("select P_ID, CLS_ID, P_NO, P_Name, P_Price, P_Memo from Products where P_ID = 1");
  d.Open();
  // Each column read on its own, as a view of it shows it (SQLite computes
  // a column anew wherever a statement names it).
  const char* const columns[] = {"Tag", "MemoLen", "length(Punct)", "substr(Search, 1, 20)"};
  const size_t longest = size_t(AcceptedValueLength());
  for (size_t bytes : {size_t(12) << 20, longest}) {
    SCOPED_TRACE(bytes);
    const std::string memo = LongMemo(bytes);
    d.Edit();
    d.FieldByName("P_Memo")->SetAsString(memo);
    EXPECT_EQ(Failure([&] { d.Post(); }), "");
    EXPECT_EQ(program.One("select length(CAST(P_Memo AS BLOB)) from Products where P_ID = 1"),
              std::to_string(memo.size()));
    {
      TADODataSet again;
      again.SetConnection(&program.Conn);
      again.SetCommandText("select P_ID, P_NO, P_Memo from Products where P_ID = 1");
      again.Open();
      EXPECT_TRUE(again.FieldByName("P_Memo")->AsString() == memo);
    }
    for (const char* column : columns) {
      const std::string read = std::string("select ") + column + " from Products order by P_ID";
      std::string got;
      EXPECT_EQ(Failure([&] { got = ProgramRows(program.Conn, read); }), "") << column;
      EXPECT_EQ(got, PlainRows(file.Path, read));
    }
    // Another field of the product: the save computes the rules over the
    // memo too, which it carries as the file holds it (read from the file,
    // where each rule would copy it: plain SQLite holds 3.5 GB over the
    // longest memo so). It costs what the memo's save costs: both saves
    // pass, the memo as it was.
    const std::string price = "select P_Price || ' ' || length(CAST(P_Memo AS BLOB)) from Products where P_ID = 1";
    d.Edit();
    d.FieldByName("P_Price")->SetAsFloat(double(bytes >> 20));
    EXPECT_EQ(Failure([&] { d.Post(); }), "");
    EXPECT_EQ(PlainRows(file.Path, price), std::to_string(bytes >> 20) + " " + std::to_string(memo.size()) + "\n");
  }
  // The forty counts read straight over the longest memo: forty copies of
  // it, more than SQLite's heap holds. The rule is refused, the memo reads.
  const std::string counts = Failure([&] { program.One("select Counts from Products where P_ID = 1"); });
  for (const char* words : {"无法读取", "产品（数据表 Products）", "Counts", "所需的内存太多"})
    EXPECT_NE(counts.find(words), std::string::npos) << words << ": " << counts;
  EXPECT_EQ(program.One("select Counts from Products where P_ID = 2"), "1");
  // One byte more than the program takes.
  d.Edit();
  d.FieldByName("P_Memo")->SetAsString(LongMemo(longest + 1));
  const std::string tooLong = Failure([&] { d.Post(); });
  EXPECT_NE(tooLong.find("文本或数据太长"), std::string::npos) << tooLong;
  EXPECT_NE(tooLong.find(std::to_string(longest >> 20) + " MB"), std::string::npos) << tooLong;
  // (In bytes: one byte over is as many MB as the longest.)
  EXPECT_NE(tooLong.find("多 1 个字节"), std::string::npos) << tooLong;
  EXPECT_EQ(d.State(), dsEdit);
  d.Cancel();
  EXPECT_EQ(PlainRows(file.Path, "select length(CAST(P_Memo AS BLOB)) from Products where P_ID = 1"),
            std::to_string(LongMemo(longest).size()) + "\n");
  // The hostile rule, beside the largest sound case.
  ResetPeakMemory();
  const double before = StatusKb("VmHWM");
  const std::string hostile = Failure([&] { program.One("select n from Notes"); });
  EXPECT_NE(hostile.find("所需的内存太多"), std::string::npos) << hostile;
  EXPECT_LT(StatusKb("VmHWM") - before, double(SqliteHeapLimit() + (256 << 20)) / 1024);
  EXPECT_EQ(program.One("select count(*) from Notes"), "1");
  SetRecordWords({});
}

// A tool's timestamp trigger on the products (its own update of the record
// the program saved, over which SQLite computes the rules once more,
// reading the memo from its cache), with every sound change and the three
// rules over the memos: a memo is taken only where the product's later
// saves pass. For each memo size (1 to 20 MB) the memo's save either
// passes and so does the price's after it, the trigger's stamp and the
// rules as plain SQLite computes them, or it is refused in words naming
// the trigger and what it needs, nothing written, and the price then
// saves. A price's save carries the memo as the file holds it (the
// trigger writes no memo), so it costs what the memo's own save cost;
// beside a tool's log of memo changes (a trigger on an update of the memo
// alone, which a carried memo would fire) it cannot, and a memo whose
// later saves would not pass is refused at its own save instead. (Plain
// SQLite holds some 160 copies of a 20 MB memo for the trigger's two
// updates of the record, 3.3 GB: past SQLite's heap here.)
TEST(SqliteBound, AMemoIsTakenBesideAToolsTriggerOnlyWhereThePriceThenSaves) {
  struct Case {
    const char* Triggers;
    std::vector<double> Megabytes;
  };
  const Case cases[] = {
      {"", {1, 5.5, 6, 7, 8, 20}},
      {"CREATE TABLE MemoLog (P_ID INT, At TEXT);"
       "CREATE TRIGGER memo_logged AFTER UPDATE OF P_Memo ON Products BEGIN "
       "INSERT INTO MemoLog VALUES (NEW.P_ID, datetime('now')); END;",
       {1, 3, 5.5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.Triggers ? "beside a log of memo changes" : "beside the timestamp trigger");
    TempDatabase file(ProductsWithSoundRules() +
                      "ALTER TABLE Products ADD COLUMN changed_at TEXT;"
                      "CREATE TRIGGER prod_changed AFTER UPDATE ON Products BEGIN UPDATE Products SET changed_at = "
                      "datetime('now') WHERE rowid = NEW.rowid AND changed_at IS NOT datetime('now'); END;" +
                      c.Triggers);
    SetRecordWords({{"Products", "产品", "P_NO", "", "", {{"P_NO", "产品编号"}, {"P_Memo", "备注"}}}});
    Opened program(file.Path);
    // (A cache that keeps every page of the memo the saves write.)
    ASSERT_EQ(sqlite3_exec(program.Conn.Handle(), "PRAGMA cache_size = -32000", nullptr, nullptr, nullptr), SQLITE_OK);
    TADODataSet d;
    d.SetConnection(&program.Conn);
    d.SetCommandText("select * from Products where P_ID = 1");
    d.Open();
    // (A save refused leaves the record in edit mode, as posted: taken
    // back then.)
    bool keptEditing = false;
    auto save = [&](const char* field, const String& value) {
      const std::string said = Failure([&] {
        d.Edit();
        d.FieldByName(field)->SetAsString(value);
        d.Post();
      });
      keptEditing = d.State() == dsEdit;
      if (!said.empty()) d.Cancel();
      return said;
    };
    auto stored = [&] {
      return PlainRows(file.Path, "select P_Price, length(CAST(P_Memo AS BLOB)) from Products where P_ID = 1");
    };
    int saved = 0, refused = 0;
    double price = 10;
    for (const double mb : c.Megabytes) {
      SCOPED_TRACE(std::to_string(mb) + " MB");
      const std::string memo = LongMemo(size_t(mb * (1 << 20)));
      const std::string before = stored();
      ResetPeakMemory();
      const double peak = StatusKb("VmHWM");
      const std::string memoSaid = save("P_Memo", memo);
      if (memoSaid.empty()) {
        ++saved;
        price += 1;
        EXPECT_EQ(save("P_Price", std::to_string(int(price))), "");
        EXPECT_EQ(stored(), std::to_string(int(price)) + "|" + std::to_string(memo.size()) + "\n");
        const std::string rules = "select P_Price, length(CAST(P_Memo AS BLOB)), Tag, length(Punct), "
                                  "changed_at IS NOT NULL from Products where P_ID = 1";
        EXPECT_EQ(ProgramRows(program.Conn, rules), PlainRows(file.Path, rules));
        // (The log has the memo's changes alone: the price's save wrote
        // none.)
        if (*c.Triggers) EXPECT_EQ(PlainRows(file.Path, "select count(*) from MemoLog"), std::to_string(saved) + "\n");
      } else {
        ++refused;
        for (const char* words : {"没有保存", "产品（数据表 Products）", "触发器 prod_changed", "什么也没有写入"})
          EXPECT_NE(memoSaid.find(words), std::string::npos) << words << ": " << memoSaid;
        EXPECT_TRUE(memoSaid.find("所需的内存太多") != std::string::npos ||
                    memoSaid.find("所需的时间太长") != std::string::npos)
            << memoSaid;
        // (Within SQLite's heap.)
        EXPECT_LT(StatusKb("VmHWM") - peak, double(SqliteHeapLimit() + (256 << 20)) / 1024);
        EXPECT_TRUE(keptEditing);
        EXPECT_EQ(stored(), before);
        // The product's other fields save beside the memo the file holds.
        price += 1;
        EXPECT_EQ(save("P_Price", std::to_string(int(price))), "");
        EXPECT_EQ(PlainRows(file.Path, "select P_Price from Products where P_ID = 1"),
                  std::to_string(int(price)) + "\n");
      }
      if (mb == 1 && saved == 1) {
        // The price's update reads the memo from SQLite's cache: credited.
        program.Conn.Execute("update Products set P_Price = P_Price where P_ID = 1");
        EXPECT_GE(TStatementBound::Of(program.Conn.Handle())->Read(), int64_t(memo.size()));
        d.Requery();
      }
    }
    // The smallest saves; the largest (past the heap) never does.
    EXPECT_EQ(Failure([&] { d.Requery(); }), "");
    EXPECT_GE(saved, 1);
    if (!*c.Triggers) EXPECT_GE(refused, 1);
    SetRecordWords({});
  }
}

// The program's own functions that a file's rules may call (the views,
// checks and indexes an earlier build stored call them; a tool's trigger
// added while the program runs may) are held to what SQLite's own are
// held to: a LIKE pattern to the length of SQLite's, the work of a LIKE or
// a search over a long text to the statement's bound (stopped there, not
// at the end of one long call), the text read where SQLite keeps it (a
// memo of 120 MB costs no copy of the program's), what the others build
// counted in SQLite's heap. Each refusal names the table, nothing is
// written and the next statement runs; sound calls over the 120 MB memo
// answer. The functions no stored definition ever called
// cannot be called from one; those an earlier build stored compute.
// Copies of a long value a statement holds at once (a rule's arguments)
// are filled a large page at a time, not one fault for each 4 KB: the
// kernel's work filling fresh pages, counted in the statement's processor
// time, grows several times over on a busy machine, and a save of sound
// rules over a memo of 12 MB was refused for time under load. The blocks
// are given back when the statement ends, and SQLite counts what it asked.
TEST(SqliteBound, CopiesOfALongValueAreFilledALargePageAtATime) {
  std::ifstream modes("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string mode;
  std::getline(modes, mode);
  if (mode.empty() || mode.find("[never]") != std::string::npos)
    GTEST_SKIP() << "the system gives no large pages (" << mode << ")";
  EXPECT_TRUE(SqliteLargeBlocksMapped());
  TempDatabase file("CREATE TABLE Notes (t TEXT); INSERT INTO Notes (t) VALUES (hex(zeroblob(6291456)));");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.Path.c_str(), &db), SQLITE_OK);
  // Ten copies of 12 MB at once: 30,720 pages of 4 KB.
  std::string copies;
  for (int i = 0; i < 10; ++i) copies += i ? ", t" : "t";
  const auto faults = [] {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return int64_t(r.ru_minflt);
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int64_t before = faults();
    EXPECT_EQ(Answer(db, "select length(max(" + copies + ")) from Notes"), "1:12582912|");
    const int64_t filled = faults() - before;
    EXPECT_LT(filled, 30720 / 8) << "page faults filling the copies";
    EXPECT_EQ(SqliteLargeBlocks(), 0);
  }
  sqlite3_close(db);
  // A statement of the program's gives back what it kept when it ends.
  Opened program(file.Path);
  EXPECT_EQ(program.One("select count(*) from Notes where t like '*y*'"), "0");
  EXPECT_EQ(SqliteKeptBlocks(), 0);
}

TEST(SqliteBound, TheProgramsFunctionsInAFilesRulesAreHeldToSQLitesLimits) {
  TempDatabase file("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Memo MEMO);"
                    "INSERT INTO Products VALUES (1, 'A1', printf('%.*c', 120000000, 'a') || 'b'), "
                    "(2, 'A2', printf('%.*c', 3000000, 'a')), (3, 'A3', 'ab');"
                    "CREATE VIEW Earlier AS SELECT P_ID, jet_like(P_NO, 'a*') AS L, jet_instr(1, P_NO, '3', 0) AS I, "
                    "jet_round(P_ID / 2.0) AS R, jet_concat(P_NO, P_ID, 0) AS C, jet_arith(P_ID, '+', 1, 0) AS A, "
                    "jet_ucase(P_NO) AS U FROM Products WHERE P_NO > 'a0' COLLATE jet;"
                    "CREATE VIEW Later AS SELECT jet_money_text(P_ID) AS M FROM Products");
  SetRecordWords({{"Products", "产品", "P_NO", "", "", {{"P_NO", "产品编号"}}}});
  TestCeiling ceiling(1000000000000);
  Opened program(file.Path);
  const std::string stars = Letters('a', 4000);
  struct Case {
    std::string Rule;                 // a trigger's condition on the record changed
    int Product;                      // the record changed
    std::vector<std::string> Said;    // what the refusal says
  };
  const Case cases[] = {
      {"jet_like(NEW.P_Memo, '%" + Letters('a', 9000) + "')", 3,
       {"没有保存", "产品（数据表 Products）", "LIKE 或 GLOB 的模式超过 8000 个字节", "什么也没有写入"}},
      {"jet_like(NEW.P_Memo, '%" + stars + "b')", 2, {"没有保存", "产品（数据表 Products）", "所需的时间太长", "什么也没有写入"}},
      {"jet_instr(1, NEW.P_Memo, substr(NEW.P_Memo, 1, 1000000) || 'b', 0)", 2, {"所需的时间太长", "什么也没有写入"}},
      {"jet_instr(1, NEW.P_Memo, substr(NEW.P_Memo, 1, 100000) || 'B', 1)", 2, {"所需的时间太长", "什么也没有写入"}},
      // Sound calls over the memo of 120 MB: the trigger's RAISE says they
      // answered.
      {"jet_like(NEW.P_Memo, '%B') AND jet_instr(NEW.P_Memo, 'b') = 120000001 AND "
       "jet_instr(1, NEW.P_Memo, 'B', 1) = 120000001 AND NOT jet_like(NEW.P_Memo, 'b%')",
       1, {"产品（数据表 Products）", "memo_rule", "“answered”"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rule.substr(0, 80));
    // Added while the program runs, as a tool adds it.
    sqlite3* tool = nullptr;
    sqlite3_open(file.Path.c_str(), &tool);
    EXPECT_EQ(sqlite3_exec(tool,
                           ("DROP TRIGGER IF EXISTS memo_rule; CREATE TRIGGER memo_rule AFTER UPDATE OF P_NO ON "
                            "Products WHEN " + c.Rule + " BEGIN SELECT RAISE(ABORT, 'answered'); END").c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(tool);
    const std::string names = PlainRows(file.Path, "select P_NO from Products order by P_ID");
    ResetPeakMemory();
    const double peak = StatusKb("VmHWM");
    sqlite3_int64 now = 0, high = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &high, 1);
    const double start = ThreadSeconds();
    const std::string said = Failure(
        [&] { program.Conn.Execute("update Products set P_NO = P_NO || 'x' where P_ID = " + std::to_string(c.Product)); });
    EXPECT_LT(ThreadSeconds() - start, 20.0);
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &high, 0);
    // What the statement held beyond SQLite's own heap: the program's
    // functions build no copy of the memo.
    EXPECT_LT(StatusKb("VmHWM") - peak, double(high) / 1024 + 64 * 1024);
    for (const std::string& words : c.Said) EXPECT_NE(said.find(words), std::string::npos) << words << ": " << said;
    EXPECT_EQ(PlainRows(file.Path, "select P_NO from Products order by P_ID"), names);
    EXPECT_EQ(program.One("select P_NO from Products where P_ID = 3"), "A3");
  }
  // What the other functions build is counted in SQLite's heap while they
  // run: under a heap of 64 MB, UCase of a text of 8 MB in a view answers,
  // of 20 MB (and the text SQLite holds) is refused as the rules' memory.
  {
    const sqlite3_int64 heap = sqlite3_hard_heap_limit64(-1);
    sqlite3_hard_heap_limit64(64 << 20);
    sqlite3* tool = nullptr;
    sqlite3_open(file.Path.c_str(), &tool);
    EXPECT_EQ(sqlite3_exec(tool,
                           "CREATE VIEW Upper AS SELECT n, jet_ucase(printf('%.*c', n * 1000000, 'a')) AS U "
                           "FROM (SELECT 8 AS n UNION ALL SELECT 20)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(tool);
    EXPECT_EQ(program.One("select length(U) from Upper where n = 8"), "8000000");
    const std::string upper = Failure([&] { program.One("select length(U) from Upper where n = 20"); });
    EXPECT_NE(upper.find("所需的内存太多"), std::string::npos) << upper;
    sqlite3_hard_heap_limit64(heap);
  }
  // What an earlier build stored computes as the program's statements do;
  // a function only the program's statements call is refused in a view.
  EXPECT_EQ(ProgramRows(program.Conn, "select L, I, R, C, A, U from Earlier where P_ID = 3"), "1|2|2|A33|4|A3\n");
  EXPECT_EQ(ProgramRows(program.Conn, "select count(*) from Earlier"), "3\n");
  const std::string later = Failure([&] { ProgramRows(program.Conn, "select M from Later"); });
  EXPECT_NE(later.find("jet_money_text"), std::string::npos) << later;
  EXPECT_NE(later.find("本程序自己的函数"), std::string::npos) << later;
  SetRecordWords({});
}


namespace {

// A statement that never ends by itself, stopped from another thread. The
// statement calls gate() once it runs; gate() waits there (using no
// processor time, so that the allowance stays far off) until the other
// thread has stopped it, then SQLite goes on, to its next look.
std::atomic<bool> tInside{false}, tReleased{false};

void Gate(sqlite3_context* c, int, sqlite3_value**) {
  tInside = true;
  for (int i = 0; i < 120000 && !tReleased; ++i) ::usleep(1000);
  sqlite3_result_int(c, 1);
}

// What the long work handed to the box was (LongWork.h).
std::mutex tShownLock;
std::vector<TLongWorkInfo> tShown;
void Shown(TLongWorkInfo info) {
  std::lock_guard<std::mutex> g(tShownLock);
  tShown.push_back(std::move(info));
}

}  // namespace

// The connection's Cancel, called from another thread while a statement
// runs (a write that never ends by itself, alone or in a transaction, a
// read that never ends), stops it at once: it fails in words that say it
// was cancelled and that nothing was written, no transaction is left open,
// the file is as before, and the next statement runs. The same through
// the wait box's 取消: a statement running past the box's delay is handed
// over in the window's words, or else in what it does to which records,
// and the box's Cancel stops it. A Cancel while nothing runs stops nothing.
TEST(SqliteBound, CancelFromAnotherThreadStopsTheStatementRunningNowNothingWritten) {
  TempDatabase file(
      "CREATE TABLE Orders (O_ID INTEGER PRIMARY KEY, O_NO TEXT, O_Memo TEXT);"
      "INSERT INTO Orders (O_NO, O_Memo) VALUES ('A1', 'first');"
      "CREATE TRIGGER endless AFTER INSERT ON Orders WHEN NEW.O_Memo = 'busy' BEGIN "
      "SELECT count(*) FROM (WITH RECURSIVE c(i) AS (SELECT gate() UNION ALL SELECT i + 1 FROM c) SELECT i FROM c); END");
  SetRecordWords({{"Orders", "销售单", "O_NO", "", "", {{"O_NO", "单号"}}}});
  Opened program(file.Path);
  ASSERT_EQ(sqlite3_create_function(program.Conn.Handle(), "gate", 0, SQLITE_UTF8, nullptr, &Gate, nullptr, nullptr),
            SQLITE_OK);
  SetLongWorkShow(&Shown);
  SetLongWorkDelay(1);
  auto count = [&] { return PlainRows(file.Path, "select count(*) from Orders"); };
  const std::string endlessRead = "select count(*) from (with recursive c(i) as (select gate() union all select i + 1 from c) select i from c)";
  struct Case {
    const char* Run;
    bool InTransaction;
    const char* WindowWords;   // the words the window gives the work (nullptr: none)
    const char* BoxWords;      // cancelled through the box shown in these words (nullptr: the connection's Cancel)
    const char* Said;
  };
  const Case cases[] = {
      {"insert into Orders (O_NO, O_Memo) values ('B1', 'busy')", false, nullptr, nullptr,
       "没有保存：已经取消，什么也没有写入"},
      {"insert into Orders (O_NO, O_Memo) values ('B1', 'busy')", true, nullptr, nullptr, "没有保存：已经取消，什么也没有写入"},
      {"", false, nullptr, nullptr, "没有读取：已经取消"},
      {"insert into Orders (O_NO, O_Memo) values ('B1', 'busy')", false, nullptr, "保存销售单…",
       "没有保存：已经取消，什么也没有写入"},
      {"insert into Orders (O_NO, O_Memo) values ('B1', 'busy')", true, "保存产品…", "保存产品…",
       "没有保存：已经取消，什么也没有写入"},
      {"", false, "统计…", "统计…", "没有读取：已经取消"},
  };
  for (const Case& c : cases) {
    const std::string run = *c.Run ? c.Run : endlessRead;
    SCOPED_TRACE(run + (c.InTransaction ? " (in a transaction)" : "") + (c.BoxWords ? " through the box" : ""));
    const std::string before = count();
    tInside = false;
    tReleased = false;
    {
      std::lock_guard<std::mutex> g(tShownLock);
      tShown.clear();
    }
    if (c.InTransaction) {
      program.Conn.BeginTrans();
      program.Conn.Execute("insert into Orders (O_NO, O_Memo) values ('B0', 'kept until the stop')");
    }
    bool stopped = false;
    std::thread other([&] {
      // (Waits for the state, never for a time: the statement inside, or
      // handed to the box in its words.)
      for (int i = 0; i < 120000; ++i, ::usleep(1000)) {
        if (!tInside) continue;
        if (!c.BoxWords) {
          program.Conn.Cancel();
          stopped = true;
          break;
        }
        std::function<void()> cancel;
        {
          std::lock_guard<std::mutex> g(tShownLock);
          for (const TLongWorkInfo& info : tShown)
            if (info.Words == c.BoxWords && info.Running()) cancel = info.Cancel;
        }
        if (!cancel) continue;
        cancel();
        stopped = true;
        break;
      }
      tReleased = true;
    });
    std::string said;
    {
      TWorkWords words(c.WindowWords);
      said = Failure([&] {
        if (*c.Run) program.Conn.Execute(run);
        else program.One(run);
      });
    }
    other.join();
    EXPECT_TRUE(stopped) << "the statement was not seen running, or not handed to the box as " << (c.BoxWords ? c.BoxWords : "");
    EXPECT_NE(said.find(c.Said), std::string::npos) << said;
    EXPECT_EQ(said.find("时间太长"), std::string::npos) << said;
    EXPECT_FALSE(program.Conn.InTransaction());
    EXPECT_EQ(count(), before);
    EXPECT_EQ(program.One("select O_NO from Orders where O_ID = 1"), "A1");
  }
  // Nothing runs: nothing is stopped.
  program.Conn.Cancel();
  EXPECT_EQ(program.Conn.Execute("insert into Orders (O_NO, O_Memo) values ('C1', 'after')"), 1);
  EXPECT_EQ(program.One("select count(*) from Orders"), "2");
  SetLongWorkDelay(0);
  SetLongWorkShow(nullptr);
  SetRecordWords({});
}

namespace {

// A Cancel that comes as one statement of a save ends or as the next one
// begins (a test's hook, run by SQLite on the program's thread).
struct TCancelAt {
  TADOConnection* Conn = nullptr;
  const char* At = "";   // "write's end": the UPDATE's end; "next": the next statement's start
  bool Written = false;
  int Done = 0;
};
int CancelHook(unsigned type, void* self, void* p, void*) {
  auto* h = static_cast<TCancelAt*>(self);
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p));
  if (!sql || h->Done) return 0;
  const bool update = sqlite3_strnicmp(sql, "UPDATE", 6) == 0;
  if (type == SQLITE_TRACE_PROFILE && update) {
    h->Written = true;
    if (std::string(h->At) == "write's end") h->Done = 1, h->Conn->Cancel();
  } else if (type == SQLITE_TRACE_STMT && h->Written && !update && std::string(h->At) == "next") {
    h->Done = 1;
    h->Conn->Cancel();
  }
  return 0;
}

}  // namespace

// A 取消 that lands between two statements of one save never reports
// something false: as a record's UPDATE ends (its write done, its read-back
// of what a tool's trigger made of it to come) or as the read-back begins,
// the save either completes (no error, the file holds the change) or is
// refused in words that say it was cancelled with the file as before and
// the record still in edit. The same for a table the save does not read
// back, whose UPDATE commits alone. The connection's next save is not
// stopped by a cancel that came for one before it, even while a read of
// the same connection is open.
TEST(SqliteBound, CancelBetweenTwoStatementsOfASaveReportsWhatIsTrue) {
  TempDatabase file(
      "CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY, C_NO TEXT, C_Name TEXT, changed_at TEXT);"
      "INSERT INTO Customers (C_NO, C_Name) VALUES ('C01', '上海');"
      "CREATE TRIGGER cust_changed AFTER UPDATE ON Customers BEGIN UPDATE Customers SET changed_at = "
      "'stamped' WHERE rowid = NEW.rowid AND changed_at IS NOT 'stamped'; END;"
      "CREATE TABLE Plain (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Name TEXT);"
      "INSERT INTO Plain (P_NO, P_Name) VALUES ('P01', '螺丝'), ('P02', '螺母');");
  SetRecordWords({{"Customers", "客户", "C_NO", "", "", {{"C_NO", "客户编号"}, {"C_Name", "客户名称"}}},
                  {"Plain", "产品", "P_NO", "", "", {{"P_NO", "产品编号"}, {"P_Name", "产品名称"}}}});
  Opened program(file.Path);
  struct Case {
    const char* Table;
    const char* Name;   // the column changed
    const char* At;
  };
  const Case cases[] = {
      {"Customers", "C_Name", "write's end"},
      {"Customers", "C_Name", "next"},
      {"Plain", "P_Name", "write's end"},
      {"Plain", "P_Name", "next"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Table) + ", cancelled at " + c.At);
    TADODataSet d;
    d.SetConnection(&program.Conn);
    d.SetCommandText(std::string("select * from ") + c.Table);
    d.Open();
    const std::string before = PlainRows(file.Path, std::string("select * from ") + c.Table + " order by 1");
    const std::string value = "新名称" + std::to_string(++n);
    d.Edit();
    d.FieldByName(c.Name)->SetAsString(value);
    TCancelAt hook{&program.Conn, c.At};
    sqlite3_trace_v2(program.Conn.Handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &CancelHook, &hook);
    const std::string said = Failure([&] { d.Post(); });
    sqlite3_trace_v2(program.Conn.Handle(), 0, nullptr, nullptr);
    const std::string stored = PlainRows(file.Path, std::string("select ") + c.Name + " from " + c.Table + " where rowid = 1");
    EXPECT_TRUE(hook.Written) << "the save wrote nothing to cancel after";
    if (said.empty()) {
      EXPECT_EQ(stored, value + "\n") << "the save said nothing, but the file does not hold its change";
      EXPECT_EQ(d.State(), dsBrowse);
    } else {
      EXPECT_NE(said.find("已经取消"), std::string::npos) << said;
      EXPECT_EQ(PlainRows(file.Path, std::string("select * from ") + c.Table + " order by 1"), before)
          << "refused (" << said << "), but the file holds the change";
      EXPECT_EQ(d.State(), dsEdit);
      d.Cancel();
    }
    EXPECT_FALSE(program.Conn.InTransaction());
    // The next save, a read of the connection open meanwhile: no cancel
    // of the one before stops it.
    TSqlStatement open;
    ASSERT_EQ(sqlite3_prepare_v2(program.Conn.Handle(), "select rowid from Plain", -1, &open.S, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(open.S), SQLITE_ROW);
    program.Conn.Cancel();   // (nothing runs: it stops nothing)
    d.First();
    d.Edit();
    d.FieldByName(c.Name)->SetAsString(value + "再");
    EXPECT_EQ(Failure([&] { d.Post(); }), "");
    EXPECT_EQ(sqlite3_step(open.S), SQLITE_ROW) << "the open read was stopped by a cancel nobody made";
    EXPECT_EQ(PlainRows(file.Path, std::string("select ") + c.Name + " from " + c.Table + " where rowid = 1"),
              value + "再\n");
  }
  SetRecordWords({});
}
