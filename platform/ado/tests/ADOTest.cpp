#include <sqlite3.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>
#include "ADODB.h"
#include "DateUtils.h"
#include "FormFile.h"
#include "JetModelLog.h"
#include "JetSQL.h"
#include "JetSchema.h"
#include "RecordWords.h"
#include "Streams.h"
#include "Streaming.h"
#include "SysUtils.h"
#include "Strings.h"
#include "TypInfo.h"
#include "Utf8.h"
#include "gtest.h"

namespace {

// A database file in a temporary folder with the shop's kinds of columns.
class AdoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of the Linux temporary directory (SQLite opens Linux paths).
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani-ado-tests";
    ::mkdir(dir.c_str(), 0755);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Path = dir + "/" + info->test_suite_name() + "-" + info->name() + ".mdb";
    std::remove(Path.c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    const char* schema =
        "CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY AUTOINCREMENT, C_NO TEXT(20), C_Name TEXT(50),"
        "  C_Memo MEMO);"
        "CREATE TABLE Orders (O_ID LONG PRIMARY KEY, O_NO TEXT(20), O_OrderDate DATETIME, C_ID LONG,"
        "  O_IsBack YESNO, O_JE CURRENCY);"
        "CREATE TABLE Orders_d (O_ID LONG, P_ID LONG, OD_Price CURRENCY, OD_Qty DOUBLE, OD_Memo TEXT(100));"
        "CREATE TABLE ProductPictures (P_ID LONG, PP_Picture LONGBINARY);"
        "CREATE TABLE Keys (TableName TEXT(50), AutoID LONG);"
        "INSERT INTO Keys VALUES ('Orders', 7);"
        "INSERT INTO Customers (C_NO, C_Name) VALUES ('C1', '张三'), ('C2', 'O''Brien');"
        "INSERT INTO Orders VALUES (1, '202401050001', '2024-01-05 00:00:00', 1, 0, 12.5),"
        "  (2, '202401060001', '2024-01-06 00:00:00', 2, 1, 100),"
        "  (3, '202402010001', '2024-02-01 00:00:00', 1, 0, 0.3333);"
        "INSERT INTO Orders_d VALUES (1, 10, 12.5, 1, 'a'), (1, 11, 1, 2, NULL), (2, 10, 50, 2, 'b');";
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_close(db);
    Conn = std::make_unique<TADOConnection>();
    Conn->SetLoginPrompt(false);
    Conn->SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Path +
                              ";Persist Security Info=False;Jet OLEDB:Database Password=6140397");
    Conn->Open();
  }
  void TearDown() override {
    Conn.reset();
    std::remove(Path.c_str());
  }
  std::unique_ptr<TADODataSet> Query(const String& sql, TADOLockType lock = ltOptimistic) {
    auto ds = std::make_unique<TADODataSet>();
    ds->SetConnection(Conn.get());
    ds->SetLockType(lock);
    ds->SetCommandText(sql);
    return ds;
  }
  // A value straight from the file, past every cache.
  String Scalar(const String& sql) {
    auto q = Query(sql);
    q->Open();
    return q->IsEmpty() ? String("<none>") : q->Fields()[0]->AsString();
  }
  // Changes the file as a database tool does, through a connection of its
  // own (the program's refuses to write the schema's records), while the
  // program's is closed.
  void ChangeFileAsAToolDoes(const char* sql) {
    Conn->Close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
    Conn->Open();
  }
  std::string Path;
  std::unique_ptr<TADOConnection> Conn;
};

// What database tools leave in a file that SQLite cannot compute on the
// program's connection: a view over a table since dropped, a view calling a
// function the connection has not, a virtual table of a module it has not.
const char* const kObjectsNotComputed =
    "CREATE TABLE Gone (X LONG); CREATE VIEW OverGone AS SELECT X FROM Gone; DROP TABLE Gone;"
    "CREATE VIEW Unknowable AS SELECT nosuchfunction(1) AS X;"
    "PRAGMA writable_schema = ON;"
    "INSERT INTO sqlite_master VALUES ('table', 'Virtual', 'Virtual', 0,"
    "  'CREATE VIRTUAL TABLE Virtual USING nosuchmodule(X, Y)');";

// A line of order 1 appended for a product, with a memo or none.
void AddOrderLine(TDataSet& d, int pid, const char* memo = nullptr) {
  d.Append();
  d.FieldByName("O_ID")->SetAsInteger(1);
  d.FieldByName("P_ID")->SetAsInteger(pid);
  if (memo) d.FieldByName("OD_Memo")->SetAsString(memo);
  d.Post();
}

// The memo of the line of a product changed.
void EditOrderLineMemo(TDataSet& d, int pid, const char* memo) {
  ASSERT_TRUE(d.Locate("P_ID", Variant(pid), {}));
  d.Edit();
  d.FieldByName("OD_Memo")->SetAsString(memo);
  d.Post();
}

TEST_F(AdoFixture, ConnectionStringKeysAndMissingFile) {
  EXPECT_EQ(Conn->DataSource(), Path);
  EXPECT_EQ(Conn->ConnectionValue("jet oledb:database password"), "6140397");
  EXPECT_EQ(Conn->Provider(), "Microsoft.Jet.OLEDB.4.0");
  TADOConnection other;
  other.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Path + ".missing");
  try {
    other.Open();
    FAIL();
  } catch (EADOError& e) {
    EXPECT_NE(e.Message().find(Path + ".missing"), String::npos) << e.Message();
  }
  EXPECT_FALSE(other.Connected());
  struct stat st;
  EXPECT_NE(::stat((Path + ".missing").c_str(), &st), 0);   // never created
  // A Windows path to the same file (Wine maps Z: to the root).
  String win = "Z:" + Path;
  for (char& c : win) if (c == '/') c = '\\';
  TADOConnection viaWindowsPath;
  viaWindowsPath.SetConnectionString("Data Source=" + win);
  viaWindowsPath.Open();
  EXPECT_EQ(viaWindowsPath.Execute("update Keys set AutoID = 8"), 1);
}

TEST_F(AdoFixture, LockedDatabaseNamesTheFile) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // A write and a dataset's read; the user reads the message, so it holds
  // no SQL of the program's.
  auto customers = Query("select C_NO, C_Name from Customers where C_ID > 0");
  for (const std::function<void()>& refused : std::vector<std::function<void()>>{
           [&] { Conn->Execute("update Keys set AutoID = 9"); }, [&] { customers->Open(); }}) {
    try {
      refused();
      ADD_FAILURE() << "no error";
    } catch (EADOError& e) {
      EXPECT_EQ(e.Message(), "数据库文件 '" + Path + "' 正被其他用户锁定，请稍后再试");
    }
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(Conn->Execute("update Keys set AutoID = 9"), 1);
}

// What the connection and its datasets refuse reaches the user in the
// program's words, with the file or parameter it is about.
TEST_F(AdoFixture, ConnectionAndDatasetRefusalsAreSaidInChinese) {
  const String junk = Path + ".junk";
  {
    FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs(String(4096, 'x').c_str(), f);
    std::fclose(f);
  }
  auto openFile = [](const String& connectionString) {
    return [connectionString] {
      TADOConnection c;
      c.SetConnectionString(connectionString);
      c.Open();
    };
  };
  TADODataSet unconnected;
  unconnected.SetCommandText("select * from Orders");
  auto unset = Query("select O_ID from Orders where O_ID = :wanted");
  ASSERT_EQ(sqlite3_exec(Conn->Handle(),
                         "create table R (K INTEGER PRIMARY KEY, N TEXT NOT NULL, Q INTEGER CHECK (Q > 0));"
                         "create table R2 (P INTEGER CONSTRAINT price_positive CHECK (P > 0))",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  TADOConnection reading;
  reading.SetConnectionString("Data Source=" + Path);
  reading.SetMode(cmRead);
  for (auto& [what, said] : std::vector<std::pair<std::function<void()>, String>>{
           {openFile("Data Source=" + Path + ".missing"), "不能打开数据库文件 '" + Path + ".missing': 文件不存在或不能访问"},
           {openFile("Data Source=" + junk), "不能打开数据库文件 '" + junk + "': 不是数据库文件"},
           {openFile("Provider=Microsoft.Jet.OLEDB.4.0"), "连接字符串没有指定数据库文件 (Data Source)"},
           {[&] { Conn->CommitTrans(); }, "没有进行中的事务"},
           {[&] { Conn->RollbackTrans(); }, "没有进行中的事务"},
           {[&] { unconnected.Open(); }, "没有指定数据连接 (Connection 或 ConnectionString)"},
           {[&] { unset->Open(); }, "参数 'wanted' 没有给出值"},
           // What the file refuses to write.
           {[&] { Conn->Execute("insert into R values (1, 'a', 1), (1, 'b', 2)"); }, "值重复（唯一索引不允许）: R.K"},
           {[&] { Conn->Execute("insert into R (K, Q) values (2, 1)"); }, "字段必须有值: R.N"},
           // (A rule's SQL is the file's, not said; its name is.)
           {[&] { Conn->Execute("insert into R values (3, 'c', 0)"); }, "值不符合数据表的规则 (CHECK)"},
           {[&] { Conn->Execute("insert into R2 values (0)"); }, "值不符合数据表的规则 (CHECK): price_positive"},
           {[&] { reading.Execute("delete from R"); }, "数据库文件是只读的，不能写入"},
       }) {
    SCOPED_TRACE(said);
    try {
      what();
      ADD_FAILURE() << "no error";
    } catch (Exception& e) {
      EXPECT_EQ(e.Message().find(said), 0u) << e.Message();
      // What the file's state or its rules refuse names no statement of the
      // program's.
      if (said.find("只读") != String::npos || said.find("CHECK") != String::npos) EXPECT_EQ(e.Message(), said);
      if (said.find("SQL") == String::npos) EXPECT_EQ(e.Message().find("SQL"), String::npos) << e.Message();
    }
  }
  std::remove(junk.c_str());
}

// A statement refused says what is wrong in the program's words and never
// quotes the statement: the user reads the message, and the statement is
// the program's. The error keeps the statement apart.
TEST_F(AdoFixture, SqlErrorsSayWhatIsWrongAndKeepTheStatementApart) {
  try {
    Conn->Execute("select * from NoSuchTable");
    FAIL();
  } catch (EADOError& e) {
    EXPECT_EQ(e.Message(), "没有这个表: NoSuchTable");
    EXPECT_EQ(e.Statement(), "select * from NoSuchTable");
  }
  // What SQLite does not know, and what the functions refuse, said as the
  // program's other messages are.
  const String deep = "select " + String(150, '(') + "1" + String(150, ')');
  for (auto [sql, said] : std::vector<std::pair<String, String>>{
           {"select Year(O_OrderDate) from Orders", "没有这个函数（或它不取这么多参数）: Year"},
           {"select Mid(O_NO) from Orders", "没有这个函数（或它不取这么多参数）: Mid"},
           {"select nope from Orders", "没有这个字段: nope"},
           {"select O_ID frm Orders", "SQL 语法错误（在 \"Orders\" 附近）"},
           // The place as the user wrote it: the translation's own text
           // (its function jet_money, a parenthesis) is not said.
           {"select$sum(O_JE + 1) from Orders", "SQL 语法错误（在 \"select$sum\" 附近）"},
           {"select O_JE from Orders where$O_JE > 1", "SQL 语法错误"},
           // What the user wrote, not what the translation adds after it.
           {"select Format(#2024-01-01#, 'yyyy'", "SQL 语句不完整: 括号 ( 没有结束的 )"},
           {"select O_ID from Orders where O_NO = ')' and (O_ID = 1", "SQL 语句不完整: 括号 ( 没有结束的 )"},
           {"select O_ID) from Orders", "SQL 语句的右括号 ) 前面没有对应的 ("},
           {"select O_ID +", "SQL 语句不完整: \"+\" 之后缺少内容"},
           {"select O_ID from Orders where O_NO like", "SQL 语句不完整: \"like\" 之后缺少内容"},
           {deep, "SQL 语句嵌套太深"},
           {"select O_ID / 0 from Orders", "除数为零"},
           {"select 'abc' + 1", "类型不匹配: 'abc' 不是数字"},
           {"select Round(1, -1)", "Round 函数: 无效的过程调用或参数"},
           {"select Log(0)", "Log 函数: 无效的过程调用或参数"},
           {"select Mid('abc', 0)", "Mid 函数: 无效的过程调用或参数"},
           {"select Hex(1E12)", "Hex 函数: 溢出: 1000000000000 超出长整型 (Long) 的范围"},
           {"select CLng(1E12)", "CLng 函数: 溢出: 1000000000000 超出长整型 (Long) 的范围"},
           {"select CInt('x')", "CInt 函数: 类型不匹配: 'x' 不是数字"},
           {"select O_NO from Orders where O_NO like '[0'", "无效的模式字符串: [ 没有结束的 ]"},
           {"select #2024-02-30#", "日期 #2024-02-30# 无效"},
           {"select O_NO from Orders where O_NO = 1", "条件表达式中的数据类型不匹配（文本与数字比较）"},
           // SQLite's own refusals, in the program's words; one it has no
           // words for with words of the program before SQLite's.
           {"select O_ID from Orders union select O_ID, O_NO from Orders",
            "UNION、EXCEPT、INTERSECT 两边的 SELECT 字段个数不同"},
           {"select O_ID from Orders where O_ID in (select O_ID, O_NO from Orders)", "这里的子查询只能返回一个字段"},
           {"select O_ID from Orders order by 9", "ORDER BY 或 GROUP BY 的列号超出查询结果的字段数"},
           {"select json('{')", "数据库不能执行这条语句（SQLite: malformed JSON）"},
       }) {
    SCOPED_TRACE(sql);
    try {
      Query(sql)->Open();
      ADD_FAILURE() << "no error";
    } catch (EADOError& e) {
      EXPECT_EQ(e.Message(), said);
      EXPECT_EQ(e.Statement(), sql);
    }
  }
  // Statements run without a dataset: the same.
  for (auto [sql, said] : std::vector<std::pair<String, String>>{
           {"CREATE TABLE DY (E LONG DEFAULT (Nope))", "字段的默认值不是常量: E"},
           {"CREATE TABLE Orders (X LONG)", "数据表已经存在: Orders"},
           {"insert into Orders (O_ID, O_NO) values (1)", "给出的值的个数与字段的个数不同"},
       }) {
    SCOPED_TRACE(sql);
    try {
      Conn->Execute(sql);
      ADD_FAILURE() << "no error";
    } catch (EADOError& e) {
      EXPECT_EQ(e.Message(), said);
      EXPECT_NE(e.Statement().find(sql.substr(0, 12)), String::npos) << e.Statement();
    }
  }
  auto q = Query("select * from Orders where nope = 1");
  EXPECT_THROW(q->Open(), EADOError);
  EXPECT_FALSE(q->Active());
}

// SQL a report or a caller writes reaches the connection's own file only:
// no other database is attached (nor a copy of this one written by VACUUM
// INTO), and the schema's own records are not written as rows; the
// program's own statements, tables made among them, go on.
TEST_F(AdoFixture, TheConnectionReachesItsOwnFileOnly) {
  const std::string other = Path + ".other", copy = Path + ".copy";
  std::remove(other.c_str());
  std::remove(copy.c_str());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "create table v (x); insert into v values (1)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  for (const String& sql : {String("ATTACH '" + other + "' AS o; DELETE FROM o.v"), String("VACUUM INTO '" + copy + "'"),
                            String("PRAGMA writable_schema = 1; UPDATE sqlite_master SET sql = 'x' WHERE name = 'Keys'")}) {
    SCOPED_TRACE(sql);
    try {
      Conn->Execute(sql);
      ADD_FAILURE() << "no error";
    } catch (EADOError& e) {
      EXPECT_EQ(e.Message().find("数据"), 0u) << e.Message();
    }
  }
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "select count(*) from v", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::remove(other.c_str());
  struct stat made;
  EXPECT_NE(::stat(copy.c_str(), &made), 0);
  EXPECT_EQ(Scalar("select count(*) from Keys"), "1");
  Conn->Execute("CREATE TABLE Extra (a TEXT(10)); INSERT INTO Extra VALUES ('x')");
  EXPECT_EQ(Scalar("select a from Extra"), "x");
}

// A plain VACUUM reaches only the file itself: it runs (VACUUM INTO, a copy
// written elsewhere, stays refused above).
TEST_F(AdoFixture, APlainVacuumRebuildsTheFile) {
  Conn->Execute("delete from Orders_d");
  Conn->Execute("VACUUM");
  Conn->Execute("vacuum main;");
  EXPECT_EQ(Scalar("select count(*) & '|' & max(O_NO) from Orders"), "3|202402010001");
  try {
    Conn->Execute("VACUUM INTO '" + Path + ".copy'");
    ADD_FAILURE() << "no error";
  } catch (EADOError& e) {
    EXPECT_NE(e.Message().find("VACUUM INTO"), String::npos) << e.Message();
  }
  struct stat made;
  EXPECT_NE(::stat((Path + ".copy").c_str(), &made), 0);
}

// A dataset shows the rows of one statement: a text of two is refused
// before anything runs, rather than its second statement dropped without a
// word. Blanks, a semicolon and a remark after the statement are none.
TEST_F(AdoFixture, ADatasetGivenTwoStatementsIsRefused) {
  for (const char* sql : {"select C_NO from Customers; delete from Customers", "select 1; select 2"}) {
    SCOPED_TRACE(sql);
    auto q = Query(sql);
    try {
      q->Open();
      ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
      EXPECT_NE(e.Message().find("只能执行一条 SQL 语句"), String::npos) << e.Message();
    }
    EXPECT_FALSE(q->Active());
  }
  EXPECT_EQ(Scalar("select count(*) from Customers"), "2");
  for (const char* sql : {"select C_NO from Customers;  ", "select C_NO from Customers /* 备注 */ ;"}) {
    auto q = Query(sql);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 2) << sql;
  }
}

// A command's text ends at a NUL character, as Jet reads it (a caller's
// buffer one byte too long): the statement before it runs once. Text after
// a NUL is refused rather than dropped, by a command and by a dataset.
TEST_F(AdoFixture, AStatementEndsAtANulCharacter) {
  const String nul(1, '\0');
  EXPECT_EQ(Conn->Execute("DELETE FROM Customers WHERE 1 = 0" + nul), 0);
  EXPECT_EQ(Conn->Execute("UPDATE Customers SET C_Memo = 'x' WHERE C_ID = 1;" + nul + nul + " "), 1);
  auto q = Query("select C_NO from Customers order by C_ID" + nul);
  q->Open();
  EXPECT_EQ(q->RecordCount(), 2);
  for (const String& sql : {"UPDATE Customers SET C_Memo = 'y'" + nul + "; DELETE FROM Customers",
                            "select 1" + nul + "x", String("select 'a") + nul + "b'"}) {
    try {
      Conn->Execute(sql);
      ADD_FAILURE() << "not refused";
    } catch (EADOError& e) {
      EXPECT_NE(e.Message().find("空字符 (NUL)"), String::npos) << e.Message();
    }
  }
  EXPECT_EQ(Scalar("select count(*) from Customers where C_Memo = 'x'"), "1");
  EXPECT_EQ(Scalar("select count(*) from Customers"), "2");
}

// SQLite numbers a new record of a table with AUTOINCREMENT after its
// counter and refuses it, in the words of a full disk, once the counter or
// the largest id is at the largest integer: the user is told which table's
// ids are spent, not to free disk space.
TEST_F(AdoFixture, AWriteRefusedForASpentCounterSaysSo) {
  for (const char* spend : {"update sqlite_sequence set seq = 9223372036854775807 where name = 'Customers'",
                            "insert into Customers (C_ID, C_NO) values (9223372036854775807, 'C9'); "
                            "update sqlite_sequence set seq = 3 where name = 'Customers'"}) {
    SCOPED_TRACE(spend);
    ASSERT_EQ(sqlite3_exec(Conn->Handle(), spend, nullptr, nullptr, nullptr), SQLITE_OK);
    auto q = Query("select * from Customers");
    q->Open();
    q->Append();
    q->FieldByName("C_NO")->SetAsString("C3");
    try {
      q->Post();
      ADD_FAILURE() << "no error";
    } catch (EADOError& e) {
      EXPECT_EQ(e.Message().find("数据表 Customers 的自动编号已经用完"), 0u) << e.Message();
      EXPECT_EQ(e.Message().find("磁盘已满"), String::npos) << e.Message();
      EXPECT_EQ(e.Message().find("SQL"), String::npos) << e.Message();
    }
    q->Cancel();
  }
}

// A trigger, which Jet has not, is SQLite's text as the caller writes it,
// with SQLite's own functions, its body one statement with it; an index's
// values are Jet's text, kept in SQLite's own terms. The statements around
// them are Jet SQL as ever.
TEST_F(AdoFixture, TriggersAreStoredAsTheyAreWritten) {
  const String trigger = "CREATE TRIGGER Customers_stamp AFTER INSERT ON Customers BEGIN "
                         "UPDATE Customers SET C_Memo = CASE WHEN new.C_Name = '' THEN 'x' ELSE upper(new.C_Name) END "
                         "WHERE C_ID = new.C_ID; END";
  Conn->Execute("CREATE INDEX Customers_pre ON Customers (substr(C_NO, 1, 1), Left(C_Name, 2)); " + trigger +
                "; INSERT INTO Customers (C_NO, C_Name) VALUES (Left('C33', 2), 'ann')");
  EXPECT_EQ(Scalar("select sql from sqlite_master where name = 'Customers_pre'"),
            "CREATE INDEX Customers_pre ON Customers (substr(C_NO, 1, 1), substr(C_Name, 1, 2))");
  EXPECT_EQ(Scalar("select sql from sqlite_master where name = 'Customers_stamp'"), trigger);
  EXPECT_EQ(Scalar("select C_NO & ' ' & C_Memo from Customers where C_Name = 'ANN'"), "C3 ANN");
}

TEST_F(AdoFixture, FieldClassesFollowTheDeclaredKinds) {
  auto q = Query("select * from Customers");
  q->Open();
  EXPECT_TRUE(q->FieldByName("C_ID")->Is<TAutoIncField>());
  EXPECT_TRUE(q->FieldByName("C_NO")->Is<TWideStringField>());
  EXPECT_EQ(q->FieldByName("C_NO")->Size(), 20);
  EXPECT_TRUE(q->FieldByName("C_Memo")->Is<TWideMemoField>());
  auto o = Query("select * from Orders");
  o->Open();
  EXPECT_TRUE(o->FieldByName("O_ID")->Is<TIntegerField>());
  EXPECT_TRUE(o->FieldByName("O_OrderDate")->Is<TDateTimeField>());
  EXPECT_TRUE(o->FieldByName("O_IsBack")->Is<TBooleanField>());
  ASSERT_TRUE(o->FieldByName("O_JE")->Is<TBCDField>());
  EXPECT_EQ(static_cast<TBCDField*>(o->FieldByName("O_JE"))->Precision(), 19);
  EXPECT_EQ(o->FieldByName("O_JE")->AsCurrency().Raw(), 125000);
  EXPECT_EQ(o->FieldByName("O_OrderDate")->AsDateTime(), EncodeDate(2024, 1, 5));
  auto p = Query("select * from ProductPictures");
  p->Open();
  EXPECT_TRUE(p->FieldByName("PP_Picture")->Is<TBlobField>());
  // A persistent field of another kind than its column is refused.
  auto wrong = Query("select * from Orders");
  auto* f = new TIntegerField();
  f->SetFieldName("O_JE");
  f->SetDataSet(wrong.get());
  EXPECT_THROW(wrong->Open(), EDatabaseError);
  EXPECT_FALSE(wrong->Active());
  auto e = Query("select max(O_NO) as n, count(*) as c, sum(O_JE) as s from Orders");
  e->Open();
  EXPECT_EQ(e->FieldByName("n")->AsString(), "202402010001");
  EXPECT_TRUE(e->FieldByName("c")->Is<TIntegerField>());
  EXPECT_EQ(e->FieldByName("c")->AsInteger(), 3);
  // A total of money is money, as the column is.
  EXPECT_TRUE(e->FieldByName("s")->Is<TBCDField>());
}

TEST_F(AdoFixture, ValuesReadBackExactlyAsWritten) {
  auto q = Query("select * from Orders");
  q->Open();
  q->Append();
  q->FieldByName("O_ID")->SetAsInteger(9);
  q->FieldByName("O_NO")->SetAsString("中文单号");
  q->FieldByName("O_OrderDate")->SetAsDateTime(EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 58, 0));
  q->FieldByName("O_IsBack")->SetAsBoolean(true);
  q->FieldByName("O_JE")->SetAsString("0.9999");
  q->Post();
  auto p = Query("select * from ProductPictures");
  p->Open();
  String bytes("\xFF\xD8\x00\x01 jpeg \x00\xFF\xD9", 12);
  p->Append();
  p->FieldByName("P_ID")->SetAsInteger(1);
  static_cast<TBlobField*>(p->FieldByName("PP_Picture"))->SetAsBytes(bytes);
  p->Post();

  EXPECT_EQ(Scalar("select O_OrderDate from Orders where O_ID = 9"), "2024-12-31 23:59:58");
  EXPECT_EQ(Scalar("select typeof(O_JE) || ':' || O_JE from Orders where O_ID = 9"), "real:0.9999");
  EXPECT_EQ(Scalar("select typeof(O_IsBack) || O_IsBack from Orders where O_ID = 9"), "integer1");
  auto back = Query("select * from Orders where O_ID = 9");
  back->Open();
  EXPECT_EQ(back->FieldByName("O_NO")->AsString(), "中文单号");
  EXPECT_EQ(back->FieldByName("O_JE")->AsCurrency().Raw(), 9999);
  EXPECT_EQ(back->FieldByName("O_OrderDate")->AsDateTime(), EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 58, 0));
  EXPECT_TRUE(back->FieldByName("O_IsBack")->AsBoolean());
  EXPECT_TRUE(back->FieldByName("C_ID")->IsNull());
  auto pics = Query("select * from ProductPictures");
  pics->Open();
  EXPECT_EQ(pics->FieldByName("PP_Picture")->AsString(), bytes);
}

// A date column of a file can hold what no date field can: a number of
// days past 9999-12-31 or before 0001-01-01, a text that is no date, binary
// data. It reads as invalid (never as some other date), computing with it
// says which field and value, and saving an edit of another column keeps it.
TEST_F(AdoFixture, DatesOutsideTheCalendarReadAsInvalidAndStayStored) {
  Conn->Execute("insert into Orders (O_ID, O_NO, O_OrderDate) values (10, 'a', 3000000), (11, 'b', -700000.5),"
                " (12, 'c', 'no date'), (13, 'd', x'0102'), (14, 'e', 45000.5), (15, 'f', 2958465.5)");
  struct {
    int Id;
    const char* Stored;   // as the file answers typeof and the value
    const char* Shown;    // the value the error names; "" for a valid date
  } cases[] = {
      {10, "integer:3000000", "3000000"},
      {11, "real:-700000.5", "-700000.5"},
      {12, "text:no date", "no date"},
      {13, "blob:\x01\x02", "<2 字节的二进制数据>"},
      {14, "real:45000.5", ""},
      {15, "real:2958465.5", ""},   // 9999-12-31 12:00, the last day
  };
  auto q = Query("select * from Orders where O_ID >= 10 order by O_ID");
  q->Open();
  TField* date = q->FieldByName("O_OrderDate");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Id);
    ASSERT_TRUE(q->Locate("O_ID", Variant(c.Id), {}));
    EXPECT_FALSE(date->IsNull());
    if (*c.Shown) {
      EXPECT_EQ(date->DisplayText(), "(无效日期)");
      EXPECT_EQ(date->AsString(), "(无效日期)");
      EXPECT_EQ(VarToStr(date->Value()), "(无效日期)");
      try {
        date->AsDateTime();
        ADD_FAILURE() << "no error";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "数据表 Orders 中 O_ID 为 " + IntToStr(c.Id) + " 的记录：字段\"O_OrderDate\"保存的值\"" +
                                   c.Shown + "\"不是有效的日期");
      }
    } else {
      EXPECT_NE(date->DisplayText(), "(无效日期)");
      EXPECT_EQ(date->AsDateTime(), std::atof(c.Stored + 5));
    }
    // Another column edited and saved: the date stays as the file had it.
    q->Edit();
    q->FieldByName("O_NO")->SetAsString("x" + IntToStr(c.Id));
    q->Post();
    EXPECT_EQ(Scalar("select typeof(O_OrderDate) || ':' || O_OrderDate || O_NO from Orders where O_ID = " +
                     IntToStr(c.Id)),
              String(c.Stored) + "x" + IntToStr(c.Id));
  }
  // Sorted by the date, the invalid ones come after the dates; a look-up
  // of the value (as lists and lookup fields make it) gives the invalid
  // date, never the stored text.
  q->SetSort("O_OrderDate");
  q->First();
  EXPECT_EQ(q->FieldByName("O_ID")->AsInteger(), 14);
  q->Last();
  EXPECT_TRUE(static_cast<TDateTimeField*>(date)->StoredInvalidDate());
  EXPECT_EQ(VarToStr(q->Lookup("O_ID", Variant(12), "O_OrderDate")), "(无效日期)");
  // An invalid date replaced by a valid one is written.
  ASSERT_TRUE(q->Locate("O_ID", Variant(12), {}));
  q->Edit();
  date->SetAsDateTime(EncodeDate(2024, 3, 1));
  q->Post();
  EXPECT_EQ(Scalar("select O_OrderDate || '' from Orders where O_ID = 12"), "2024-03-01 00:00:00");
}

// Tables the program described in its words (RecordWords.h): what the
// file refuses to write names the fields by their captions, and a value
// that is no amount names its record by the field the user knows it by,
// a line by its document and place. The words told are taken back after.
TEST_F(AdoFixture, RecordsAndFieldsAreNamedInTheWordsTheProgramTold) {
  struct Untell {
    ~Untell() { SetRecordWords({}); }
  } untell;
  SetRecordWords({{"Docs", "销售单", "D_NO", "", "", {{"D_NO", "单号"}, {"C_ID", "客户"}, {"D_JE", "金额"}}},
                  {"Docs_d", "明细", "", "Docs", "D_ID", {{"D_Price", "单价"}}}});
  ChangeFileAsAToolDoes("CREATE TABLE Docs (D_ID INT PRIMARY KEY, D_NO TEXT(20), C_ID INT NOT NULL, D_JE CURRENCY);"
                        "CREATE UNIQUE INDEX Docs_NO ON Docs (D_NO);"
                        "CREATE TABLE Docs_d (D_ID INT, D_Price CURRENCY);"
                        "INSERT INTO Docs VALUES (1, 'N1', 1, 'x'), (2, NULL, 1, 'x');"
                        "INSERT INTO Docs_d VALUES (1, 2), (2, 3), (1, 'y')");
  auto said = [](const std::function<void()>& work) {
    try {
      work();
    } catch (const Exception& e) {
      return e.Message();
    }
    return String("(no error)");
  };
  EXPECT_EQ(said([&] { Conn->Execute("insert into Docs values (3, 'N1', 1, 0)"); }), "值重复（唯一索引不允许）: 单号");
  EXPECT_EQ(said([&] { Conn->Execute("insert into Docs (D_ID, D_NO) values (4, 'N4')"); }), "字段必须有值: 客户");
  const struct {
    const char* Sql;
    const char* Field;
    const char* Said;
  } cases[] = {
      {"select * from Docs where D_ID = 1", "D_JE", "单号 N1 的销售单：字段\"金额\"保存的值\"x\"不是有效的金额"},
      {"select * from Docs where D_ID = 2", "D_JE", "单号为空的销售单：字段\"金额\"保存的值\"x\"不是有效的金额"},
      {"select * from Docs_d", "D_Price",
       "单号 N1 的销售单的第 2 行明细：字段\"单价\"保存的值\"y\"不是有效的金额"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    auto q = Query(c.Sql);
    q->Open();
    // (The record that holds the value that is no amount.)
    while (!q->Eof() && q->FieldByName(c.Field)->DisplayText() != "(无效金额)") q->Next();
    EXPECT_EQ(said([&] { q->FieldByName(c.Field)->AsCurrency(); }), c.Said);
  }
}

// A money column a database tool wrote into can hold what no amount is: a
// text ('12abc', '', '￥12.50'), binary data, a number beyond the range of
// money. The rows still read (a list, a lookup, a window opens on them);
// the value shows as invalid, sorts after the amounts, computing with it
// names the table, the record and the value, and saving an edit of another
// column keeps it. A text that says an amount ('1,234.5') is that amount.
TEST_F(AdoFixture, AmountsThatAreNoAmountReadAsInvalidAndStayStored) {
  Conn->Execute("insert into Orders (O_ID, O_NO, O_JE) values (10, 'a', '12abc'), (11, 'b', ''), (12, 'c', '￥12.50'),"
                " (13, 'd', x'0102'), (14, 'e', 1e300), (15, 'f', '1,234.5'), (16, 'g', 7.25);"
                "insert into Orders_d (O_ID, P_ID, OD_Price, OD_Qty) values (10, 1, 'x', 2)");
  struct {
    int Id;
    const char* Stored;   // as the file answers typeof and the value
    const char* Shown;    // the value the error names; "" for an amount
    Int64 Raw;            // the amount of a valid one
  } cases[] = {
      {10, "text:12abc", "12abc", 0},
      {11, "text:", "", 0},
      {12, "text:￥12.50", "￥12.50", 0},
      {13, "blob:\x01\x02", "<2 字节的二进制数据>", 0},
      {14, "real:1.0e+300", "1.0e+300", 0},
      {15, "text:1,234.5", nullptr, 12345000},
      {16, "real:7.25", nullptr, 72500},
  };
  auto q = Query("select * from Orders where O_ID >= 10 order by O_ID");
  q->Open();
  TField* je = q->FieldByName("O_JE");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Id);
    ASSERT_TRUE(q->Locate("O_ID", Variant(c.Id), {}));
    EXPECT_FALSE(je->IsNull());
    if (c.Shown) {
      EXPECT_EQ(je->DisplayText(), "(无效金额)");
      EXPECT_EQ(je->Text(), "(无效金额)");
      EXPECT_EQ(je->AsString(), "(无效金额)");
      EXPECT_EQ(VarToStr(je->Value()), "(无效金额)");
      for (auto compute : std::vector<std::function<void()>>{[&] { je->AsCurrency(); }, [&] { je->AsFloat(); },
                                                            [&] { je->AsInteger(); }}) {
        try {
          compute();
          ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
          EXPECT_EQ(e.Message(), "数据表 Orders 中 O_ID 为 " + IntToStr(c.Id) + " 的记录：字段\"O_JE\"保存的值\"" +
                                     c.Shown + "\"不是有效的金额");
        }
      }
    } else {
      EXPECT_EQ(je->AsCurrency().Raw(), c.Raw);
    }
    // Another column edited and saved: the amount stays as the file had it.
    q->Edit();
    q->FieldByName("O_NO")->SetAsString("x" + IntToStr(c.Id));
    q->Post();
    EXPECT_EQ(Scalar("select typeof(O_JE) || ':' || O_JE || O_NO from Orders where O_ID = " + IntToStr(c.Id)),
              String(c.Stored) + "x" + IntToStr(c.Id));
  }
  // Sorted by the amount, the invalid ones come after the amounts, and a
  // filter over the column reads them as one value after them.
  q->SetSort("O_JE");
  q->First();
  EXPECT_EQ(q->FieldByName("O_ID")->AsInteger(), 16);
  q->Next();
  EXPECT_EQ(q->FieldByName("O_ID")->AsInteger(), 15);
  q->SetFilter("O_JE < 100");
  q->SetFiltered(true);
  EXPECT_EQ(q->RecordCount(), 1);
  q->SetFiltered(false);
  EXPECT_EQ(VarToStr(q->Lookup("O_ID", Variant(10), "O_JE")), "(无效金额)");
  // An invalid amount replaced by a valid one is written.
  ASSERT_TRUE(q->Locate("O_ID", Variant(10), {}));
  q->Edit();
  je->SetAsCurrency(Currency::FromRaw(125000));
  q->Post();
  EXPECT_EQ(Scalar("select O_JE || '' from Orders where O_ID = 10"), "12.5");
  // A table without a key names the record by its rowid; a join names the
  // table the column comes from.
  auto lines = Query("select * from Orders_d where O_ID = 10");
  lines->Open();
  try {
    lines->FieldByName("OD_Price")->AsCurrency();
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "数据表 Orders_d 中 rowid 为 " + Scalar("select rowid from Orders_d where O_ID = 10") +
                               " 的记录：字段\"OD_Price\"保存的值\"x\"不是有效的金额");
  }
  auto join = Query("select c.C_Name, o.O_JE from Customers c, Orders o where o.O_ID = 11 and c.C_ID = 1");
  join->Open();
  try {
    join->FieldByName("O_JE")->AsCurrency();
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message().substr(0, String("数据表 Orders 中的一条记录：").size()), "数据表 Orders 中的一条记录：");
  }
}

// A text a tool wrote into a column of numbers is read one way by the field
// and by the SQL: the number its leading part says ('3abc' is 3, '1e3x'
// 1000, '3.7abc' 3.7, and 4 in a column of whole numbers); max() compares
// it as the text it is, and a key written so matches no key of a join.
TEST_F(AdoFixture, ATextInAColumnOfNumbersIsReadAsTheSqlReadsIt) {
  Conn->Execute("insert into Orders (O_ID, O_NO, C_ID) values (20, 'h', '2x'), (21, 'i', '3.7abc'), (22, 'j', '1e3x');"
                "insert into Orders_d (O_ID, P_ID, OD_Qty) values (20, '3abc', '3abc'), (20, 1, 1)");
  auto lines = Query("select OD_Qty, OD_Qty * 2 as Twice, P_ID from Orders_d where O_ID = 20 order by OD_Qty");
  lines->Open();
  lines->First();
  EXPECT_EQ(lines->FieldByName("OD_Qty")->AsFloat(), 1);
  lines->Last();
  EXPECT_EQ(lines->FieldByName("OD_Qty")->AsFloat(), 3);
  EXPECT_EQ(lines->FieldByName("Twice")->AsFloat(), 6);
  EXPECT_EQ(lines->FieldByName("P_ID")->AsInteger(), 3);
  EXPECT_EQ(Scalar("select max(OD_Qty) from Orders_d where O_ID = 20"), "3abc");
  auto orders = Query("select O_ID, C_ID, C_ID + 0 as N from Orders where O_ID >= 20 order by O_ID");
  orders->Open();
  for (auto [id, whole, sql] : {std::tuple{20, 2, 2.0}, {21, 4, 3.7}, {22, 1000, 1000.0}}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(orders->Locate("O_ID", Variant(id), {}));
    EXPECT_EQ(orders->FieldByName("C_ID")->AsInteger(), whole);
    EXPECT_EQ(orders->FieldByName("N")->AsFloat(), sql);
  }
  EXPECT_EQ(Scalar("select count(*) from Orders o, Customers c where o.C_ID = c.C_ID and o.O_ID = 20"), "0");
}

TEST_F(AdoFixture, OptimisticPostWritesAtOnceByKeyOrRowid) {
  auto c = Query("select * from Customers");
  c->Open();
  c->Append();
  c->FieldByName("C_Name")->SetAsString("新客户");
  c->Post();
  EXPECT_EQ(c->FieldByName("C_ID")->AsInteger(), 3);   // the database's number
  EXPECT_EQ(Scalar("select C_Name from Customers where C_ID = 3"), "新客户");
  c->Locate("C_ID", Variant(1), {});
  c->Edit();
  c->FieldByName("C_Name")->SetAsString("李四");
  c->Post();
  EXPECT_EQ(Scalar("select C_Name from Customers where C_ID = 1"), "李四");
  c->Delete();
  EXPECT_EQ(Scalar("select count(*) from Customers"), "2");
  // Orders_d has no key: its rows are written by rowid.
  auto d = Query("select * from Orders_d where O_ID = :o_id");
  d->Parameters()->ParamByName("o_id")->SetValue(Variant(1));
  d->Open();
  ASSERT_EQ(d->RecordCount(), 2);
  d->Next();
  d->Edit();
  d->FieldByName("OD_Qty")->SetAsFloat(5);
  d->Post();
  EXPECT_EQ(Scalar("select group_concat(OD_Qty) from Orders_d where O_ID = 1"), "1.0,5.0");
  // A joined list writes its base table only.
  auto j = Query("select o.*, c.C_Name from Orders o, Customers c where o.C_ID = c.C_ID");
  j->Open();
  EXPECT_EQ(j->BaseTable(), "Orders");
  j->Locate("O_ID", Variant(2), {});
  j->Edit();
  j->FieldByName("O_NO")->SetAsString("X");
  j->Post();
  EXPECT_EQ(Scalar("select O_NO from Orders where O_ID = 2"), "X");
  // The row changed under us: the write fails and says so.
  Conn->Execute("delete from Orders where O_ID = 2");
  j->Edit();
  j->FieldByName("O_NO")->SetAsString("Y");
  EXPECT_THROW(j->Post(), EADOError);
  EXPECT_EQ(j->State(), dsEdit);
  j->Cancel();
}

TEST_F(AdoFixture, BatchModeWritesEverythingAtUpdateBatch) {
  auto d = Query("select * from Orders_d where O_ID = 1", ltBatchOptimistic);
  d->Open();
  AddOrderLine(*d, 12);
  d->First();
  d->Edit();
  d->FieldByName("OD_Memo")->SetAsString("edited");
  d->Post();
  d->Next();
  d->Delete();
  EXPECT_EQ(d->PendingCount(), 3);
  EXPECT_EQ(Scalar("select count(*) from Orders_d where O_ID = 1"), "2");   // nothing written yet
  EXPECT_EQ(Scalar("select OD_Memo from Orders_d where O_ID = 1 and P_ID = 10"), "a");
  d->UpdateBatch(arAll);
  EXPECT_EQ(d->PendingCount(), 0);
  EXPECT_EQ(Scalar("select group_concat(P_ID) from Orders_d where O_ID = 1"), "10,12");
  EXPECT_EQ(Scalar("select OD_Memo from Orders_d where O_ID = 1 and P_ID = 10"), "edited");
  // CancelBatch drops what is pending.
  d->Append();
  d->FieldByName("P_ID")->SetAsInteger(99);
  d->Post();
  d->First();
  d->Edit();
  d->FieldByName("OD_Memo")->SetAsString("again");
  d->Post();
  d->CancelBatch();
  EXPECT_EQ(d->RecordCount(), 2);
  d->First();
  EXPECT_EQ(d->FieldByName("OD_Memo")->AsString(), "edited");
}

// UpdateBatch inside a transaction of the caller's: the changes are stored
// only when that transaction commits. Rolled back, they are pending again
// (with what was changed since), and a later UpdateBatch stores them; a
// released savepoint's writes follow the enclosing transaction.
TEST_F(AdoFixture, UpdateBatchInCallersTransactionFollowsItsOutcome) {
  auto d = Query("select * from Orders_d where O_ID = 1", ltBatchOptimistic);
  d->Open();
  auto add = [&](int pid) { AddOrderLine(*d, pid); };
  auto editMemo = [&](int pid, const char* memo) { EditOrderLineMemo(*d, pid, memo); };
  const String rows = "select group_concat(P_ID || ':' || ifnull(OD_Memo, '')) from"
                      " (select * from Orders_d where O_ID = 1 order by P_ID)";
  add(12);
  editMemo(10, "edited");
  ASSERT_TRUE(d->Locate("P_ID", Variant(11), {}));
  d->Delete();
  ASSERT_EQ(d->PendingCount(), 3);

  Conn->BeginTrans();
  d->UpdateBatch();
  EXPECT_EQ(d->PendingCount(), 0);
  Conn->RollbackTrans();
  EXPECT_EQ(Scalar(rows), "10:a,11:");
  EXPECT_EQ(d->PendingCount(), 3);
  EXPECT_EQ(d->RecordCount(), 2);
  d->UpdateBatch();
  EXPECT_EQ(Scalar(rows), "10:edited,12:");
  EXPECT_EQ(d->PendingCount(), 0);

  // Committed: stored once, nothing left pending.
  add(13);
  editMemo(10, "twice");
  Conn->BeginTrans();
  d->UpdateBatch();
  Conn->CommitTrans();
  EXPECT_EQ(d->PendingCount(), 0);
  d->UpdateBatch();
  EXPECT_EQ(Scalar(rows), "10:twice,12:,13:");

  // Written at a savepoint released into the outer transaction, changed
  // and deleted afterwards, then rolled back with the outer one.
  add(14);
  add(15);
  editMemo(12, "saved");
  Conn->BeginTrans();
  Conn->BeginTrans();
  d->UpdateBatch();
  Conn->CommitTrans();
  editMemo(14, "later");
  ASSERT_TRUE(d->Locate("P_ID", Variant(15), {}));
  d->Delete();   // never stored: nothing to delete
  ASSERT_TRUE(d->Locate("P_ID", Variant(13), {}));
  d->Delete();
  Conn->RollbackTrans();
  EXPECT_EQ(Scalar(rows), "10:twice,12:,13:");
  EXPECT_EQ(d->PendingCount(), 3);   // 14 inserted, 12 edited, 13 deleted
  EXPECT_FALSE(d->Locate("P_ID", Variant(15), {}));
  d->UpdateBatch();
  EXPECT_EQ(Scalar(rows), "10:twice,12:saved,14:later");

  // A dataset closed before the rollback is left alone.
  add(16);
  Conn->BeginTrans();
  d->UpdateBatch();
  d->Close();
  Conn->RollbackTrans();
  EXPECT_EQ(Scalar(rows), "10:twice,12:saved,14:later");
}

// A row whose insert is read back (the database assigns its key) is, after
// the rollback, the record as posted again: it gets a key of its own when
// it is finally stored.
TEST_F(AdoFixture, RolledBackInsertReadBackIsPostedAgain) {
  auto c = Query("select * from Customers", ltBatchOptimistic);
  c->Open();
  c->Append();
  c->FieldByName("C_NO")->SetAsString("C3");
  c->Post();
  Conn->BeginTrans();
  c->UpdateBatch();
  EXPECT_EQ(c->FieldByName("C_ID")->AsInteger(), 3);
  Conn->RollbackTrans();
  EXPECT_TRUE(c->FieldByName("C_ID")->IsNull());
  EXPECT_EQ(c->PendingCount(), 1);
  Conn->Execute("insert into Customers (C_NO) values ('C4')");   // takes key 3 meanwhile
  c->UpdateBatch();
  EXPECT_EQ(c->FieldByName("C_ID")->AsInteger(), 4);
  EXPECT_EQ(Scalar("select C_ID from Customers where C_NO = 'C3'"), "4");
}

// Changes posted at once inside a transaction of the caller's: when it
// rolls back, the dataset shows the rows as the file has them again (no
// row the file lacks, no values it does not hold, no row missing); when it
// commits, they stay as posted.
TEST_F(AdoFixture, ImmediateWritesInCallersTransactionFollowItsOutcome) {
  const String rows = "select group_concat(P_ID || ':' || ifnull(OD_Memo, '')) from"
                      " (select * from Orders_d where O_ID = 1 order by P_ID)";
  auto shown = [](TDataSet& d) {
    String out;
    for (d.First(); !d.Eof(); d.Next())
      out += (out.empty() ? "" : ",") + d.FieldByName("P_ID")->AsString() + ":" + d.FieldByName("OD_Memo")->AsString();
    return out;
  };
  auto d = Query("select * from Orders_d where O_ID = 1 order by P_ID");
  d->Open();
  auto insert = [&](int pid, const char* memo) { AddOrderLine(*d, pid, memo); };
  auto edit = [&](int pid, const char* memo) { EditOrderLineMemo(*d, pid, memo); };
  auto remove = [&](int pid) {
    ASSERT_TRUE(d->Locate("P_ID", Variant(pid), {}));
    d->Delete();
  };
  struct Case {
    const char* Name;
    std::function<void()> Change;
    const char* Committed;   // rows after a commit (the file and the dataset)
  } cases[] = {
      {"insert", [&] { insert(12, "new"); }, "10:a,11:,12:new"},
      {"update", [&] { edit(10, "changed"); }, "10:changed,11:"},
      {"delete", [&] { remove(11); }, "10:a"},
      {"insert, edit and delete of one row", [&] { insert(12, "new"); edit(12, "x"); remove(12); }, "10:a,11:"},
      {"edit twice, delete another", [&] { edit(10, "one"); edit(10, "two"); remove(11); }, "10:two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Conn->Execute("delete from Orders_d where O_ID = 1 and P_ID > 11");
    Conn->Execute("update Orders_d set OD_Memo = (case P_ID when 10 then 'a' else null end) where O_ID = 1");
    Conn->Execute("insert into Orders_d select 1, 11, 1, 2, null where not exists"
                  " (select 1 from Orders_d where O_ID = 1 and P_ID = 11)");
    d->Requery();
    ASSERT_EQ(shown(*d), "10:a,11:");
    Conn->BeginTrans();
    c.Change();
    Conn->RollbackTrans();
    EXPECT_EQ(Scalar(rows), "10:a,11:");
    EXPECT_EQ(shown(*d), "10:a,11:");
    // The cache holds the rows as stored: a later edit finds its row.
    edit(10, "after");
    EXPECT_EQ(Scalar(rows), "10:after,11:");
    edit(10, "a");

    Conn->BeginTrans();
    c.Change();
    Conn->CommitTrans();
    EXPECT_EQ(Scalar(rows), c.Committed);
    EXPECT_EQ(shown(*d), c.Committed);
  }

  // Rolled back at a savepoint: only what was written inside it is undone.
  d->Requery();
  Conn->BeginTrans();
  insert(20, "kept");
  Conn->BeginTrans();
  insert(21, "dropped");
  Conn->RollbackTrans();
  Conn->CommitTrans();
  EXPECT_EQ(Scalar("select group_concat(P_ID) from Orders_d where P_ID >= 20"), "20");
  EXPECT_TRUE(d->Locate("P_ID", Variant(20), {}));
  EXPECT_FALSE(d->Locate("P_ID", Variant(21), {}));
}

// A rollback of the caller's transaction while the dataset edits another
// record: a row deleted at once that the rollback brings back shows once
// the edit is posted or cancelled.
TEST_F(AdoFixture, RowBroughtBackWhileEditingShowsAfterTheEdit) {
  auto d = Query("select * from Orders_d where O_ID = 1 order by P_ID");
  d->Open();
  for (bool post : {true, false}) {
    SCOPED_TRACE(post ? "posted" : "cancelled");
    Conn->BeginTrans();
    ASSERT_TRUE(d->Locate("P_ID", Variant(11), {}));
    d->Delete();
    EXPECT_EQ(d->RecordCount(), 1);
    d->First();
    d->Edit();
    d->FieldByName("OD_Memo")->SetAsString(post ? "posted" : "cancelled");
    Conn->RollbackTrans();
    if (post) d->Post();
    else d->Cancel();
    EXPECT_EQ(d->RecordCount(), 2);
    EXPECT_EQ(d->FieldByName("P_ID")->AsInteger(), 10);   // the edited record stays current
    EXPECT_TRUE(d->Locate("P_ID", Variant(11), {}));
  }
  EXPECT_EQ(Scalar("select group_concat(P_ID || ':' || ifnull(OD_Memo, '')) from"
                   " (select * from Orders_d where O_ID = 1 order by P_ID)"),
            "10:posted,11:");
}

// A clone that wrote the shared records inside a transaction of the
// caller's and was closed before it rolled back: the source, which still
// shows those records, has them pending again and writes them later.
TEST_F(AdoFixture, RollbackAfterTheWritingCloneClosedRestoresTheSource) {
  auto d = Query("select * from Orders_d where O_ID = 1", ltBatchOptimistic);
  d->Open();
  AddOrderLine(*d, 12);
  ASSERT_TRUE(d->Locate("P_ID", Variant(10), {}));
  d->Edit();
  d->FieldByName("OD_Memo")->SetAsString("edited");
  d->Post();
  ASSERT_EQ(d->PendingCount(), 2);
  auto clone = std::make_unique<TADODataSet>();
  clone->Clone(d.get());
  Conn->BeginTrans();
  clone->UpdateBatch();
  EXPECT_EQ(d->PendingCount(), 0);
  clone->Close();
  Conn->RollbackTrans();
  const String rows = "select group_concat(P_ID || ':' || ifnull(OD_Memo, '')) from"
                      " (select * from Orders_d where O_ID = 1 order by P_ID)";
  EXPECT_EQ(Scalar(rows), "10:a,11:");
  EXPECT_EQ(d->PendingCount(), 2);
  d->UpdateBatch();
  EXPECT_EQ(Scalar(rows), "10:edited,11:,12:");

  // The same with the clone freed, and with the source requeried instead
  // (the clone keeps the records and takes the work over).
  AddOrderLine(*d, 13);
  clone = std::make_unique<TADODataSet>();
  clone->Clone(d.get());
  Conn->BeginTrans();
  clone->UpdateBatch();
  clone.reset();
  Conn->RollbackTrans();
  EXPECT_EQ(d->PendingCount(), 1);
  clone = std::make_unique<TADODataSet>();
  clone->Clone(d.get());
  Conn->BeginTrans();
  d->UpdateBatch();
  d->Requery();
  Conn->RollbackTrans();
  EXPECT_EQ(clone->PendingCount(), 1);
  clone->UpdateBatch();
  EXPECT_EQ(Scalar(rows), "10:edited,11:,12:,13:");
}

// A rollback undoes the writes of several datasets, the latest first. When
// undoing one makes an event handler free another whose work is still to
// be undone, that work goes to the clone that shows the same records, or
// is dropped with a dataset that had them alone: nothing runs for a
// dataset that is gone.
TEST_F(AdoFixture, RollbackHandlerFreeingAnotherWriterHandsItsWorkOn) {
  auto source = Query("select * from Orders_d where O_ID = 1", ltBatchOptimistic);
  source->Open();
  AddOrderLine(*source, 12);
  auto clone = std::make_unique<TADODataSet>();
  clone->Clone(source.get());
  auto alone = Query("select * from Orders_d where O_ID = 2", ltBatchOptimistic);
  alone->Open();
  alone->Append();
  alone->FieldByName("O_ID")->SetAsInteger(2);
  alone->FieldByName("P_ID")->SetAsInteger(20);
  alone->Post();
  auto orders = Query("select * from Orders", ltBatchOptimistic);
  orders->Open();
  orders->Append();
  orders->FieldByName("O_ID")->SetAsInteger(10);
  orders->Post();
  TDataSource src;
  src.SetDataSet(orders.get());
  Conn->BeginTrans();
  clone->UpdateBatch();
  alone->UpdateBatch();
  orders->UpdateBatch();
  int calls = 0;
  src.OnDataChange = [&](TObject*, TField*) {
    ++calls;
    clone.reset();
    alone.reset();
  };
  Conn->RollbackTrans();
  EXPECT_GE(calls, 1);
  EXPECT_FALSE(clone);
  EXPECT_EQ(orders->PendingCount(), 1);
  EXPECT_EQ(source->PendingCount(), 1);
  EXPECT_EQ(Scalar("select count(*) from Orders_d where P_ID in (12, 20)"), "0");
  src.OnDataChange = nullptr;
  source->UpdateBatch();
  orders->UpdateBatch();
  EXPECT_EQ(Scalar("select group_concat(P_ID) from (select P_ID from Orders_d where O_ID = 1 order by P_ID)"),
            "10,11,12");
  EXPECT_EQ(Scalar("select count(*) from Orders where O_ID = 10"), "1");
}

// Every dataset that wrote in a transaction brings its cache in line when
// the transaction ends, even when an event handler raises on the way (here
// the handlers of clones editing the rows deleted, and the writers' data
// sources):
// after a rollback every deleted row is back and the first error is raised
// once all have run; after a commit every deleted row is gone (no clone
// still edits it) and the commit, which has succeeded, is not reported as
// failed: the error goes to the application, once.
TEST_F(AdoFixture, TransactionEndsAllRunWhenAHandlerRaises) {
  std::vector<String> shown;
  SetApplicationHandleException([&](TObject*) {
    try {
      throw;
    } catch (const Exception& e) {
      shown.push_back(e.Message());
    }
  });
  struct Unregister {
    ~Unregister() { SetApplicationHandleException(nullptr); }
  } unregister;
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    shown.clear();
    auto first = Query("select * from Orders_d where O_ID = 1 order by P_ID");
    auto second = Query("select * from Orders_d where O_ID = 2");
    first->Open();
    second->Open();
    TADODataSet firstEditor, secondEditor;
    firstEditor.Clone(first.get());
    secondEditor.Clone(second.get());
    ASSERT_TRUE(firstEditor.Locate("P_ID", Variant(11), {}));
    firstEditor.Edit();
    secondEditor.Edit();
    String calls;
    bool armed = false;
    auto raising = [&](const char* name) {
      return [&, name](TDataSet*) {
        if (!armed) return;
        calls += String(calls.empty() ? "" : ",") + name;
        throw EDatabaseError(String(name) + " refused");
      };
    };
    for (auto [d, name] : {std::pair<TDataSet*, const char*>{first.get(), "first"}, {second.get(), "second"},
                           {&firstEditor, "first's editor"}, {&secondEditor, "second's editor"}}) {
      d->AfterScroll = raising(name);
      d->AfterCancel = raising(name);
    }
    // (what a rollback shows again reaches the writers' data sources)
    TDataSource firstSource, secondSource;
    firstSource.SetDataSet(first.get());
    secondSource.SetDataSet(second.get());
    firstSource.OnDataChange = [&](TObject*, TField*) { raising("first")(nullptr); };
    secondSource.OnDataChange = [&](TObject*, TField*) { raising("second")(nullptr); };
    Conn->BeginTrans();
    ASSERT_TRUE(first->Locate("P_ID", Variant(11), {}));
    first->Delete();
    second->Delete();
    armed = true;
    if (commit) {
      EXPECT_NO_THROW(Conn->CommitTrans());
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], calls.substr(0, calls.find(',')) + " refused");
    } else {
      try {
        Conn->RollbackTrans();
        ADD_FAILURE() << "no error";
      } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), calls.substr(0, calls.find(',')) + " refused");
      }
      EXPECT_TRUE(shown.empty());
    }
    armed = false;
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_NE(calls.find(','), String::npos) << calls;   // more than one handler raised
    if (commit) {
      EXPECT_EQ(Scalar("select count(*) from Orders_d where O_ID in (1, 2)"), "1");
      EXPECT_EQ(first->RecordCount(), 1);
      EXPECT_EQ(second->RecordCount(), 0);
      EXPECT_EQ(firstEditor.State(), dsBrowse);
      EXPECT_EQ(secondEditor.State(), dsBrowse);
    } else {
      EXPECT_EQ(Scalar("select count(*) from Orders_d where O_ID in (1, 2)"), "3");
      EXPECT_EQ(first->RecordCount(), 2);
      EXPECT_EQ(second->RecordCount(), 1);
    }
  }
}

TEST_F(AdoFixture, FailedUpdateBatchRollsBackAndKeepsTheCache) {
  auto o = Query("select * from Orders", ltBatchOptimistic);
  o->Open();
  o->Append();
  o->FieldByName("O_ID")->SetAsInteger(10);
  o->Post();
  o->Append();
  o->FieldByName("O_ID")->SetAsInteger(1);   // duplicate key: the write fails
  o->Post();
  o->Locate("O_ID", Variant(3), {});
  o->Delete();
  EXPECT_THROW(o->UpdateBatch(arAll), EADOError);
  EXPECT_EQ(o->PendingCount(), 3);
  EXPECT_EQ(Scalar("select count(*) from Orders where O_ID = 10"), "0");   // rolled back
  EXPECT_EQ(Scalar("select count(*) from Orders where O_ID = 3"), "1");
  // The user corrects the value and saves again.
  o->Locate("O_ID", Variant(1), {});
  o->Last();
  EXPECT_EQ(o->FieldByName("O_ID")->AsInteger(), 1);
  o->Edit();
  o->FieldByName("O_ID")->SetAsInteger(11);
  o->Post();
  o->UpdateBatch(arAll);
  EXPECT_EQ(Scalar("select group_concat(O_ID) from (select O_ID from Orders order by O_ID)"), "1,2,10,11");
}

// Many appended rows are written at once: every row lands, in order, with
// its values; each record keeps its own row (later edits and a delete reach
// the right rows); a value stored in another form (a date to the second)
// is read back. The same holds where the table's rowids are near their end
// and the database may pick new ones at random.
TEST_F(AdoFixture, ManyAppendedRowsKeepTheirOwnRows) {
  Conn->Execute("create table Lines (L_No LONG, L_Memo TEXT(20), L_Date DATETIME)");
  for (bool nearEnd : {false, true}) {
    SCOPED_TRACE(nearEnd ? "rowids near their end" : "plain");
    Conn->Execute("delete from Lines");
    if (nearEnd) Conn->Execute("insert into Lines (rowid, L_No) values (9223372036854775787, -1)");
    auto d = Query("select * from Lines where L_No >= 0", ltBatchOptimistic);
    d->Open();
    String order;
    for (int i = 0; i < 75; ++i) {
      d->Append();
      d->FieldByName("L_No")->SetAsInteger(i);
      if (i % 40 != 7) d->FieldByName("L_Memo")->SetAsString("行" + IntToStr(i));   // 7 and 47: no memo
      d->FieldByName("L_Date")->SetAsDateTime(i == 20 ? EncodeDateTime(2024, 1, 5, 10, 30, 15, 400)
                                                      : EncodeDate(2024, 1, 5));
      d->Post();
      order += (i ? "," : "") + IntToStr(i);
    }
    d->UpdateBatch(arAll);
    EXPECT_EQ(d->PendingCount(), 0);
    // (Past the largest rowid the database picks rowids at random.)
    EXPECT_EQ(Scalar(nearEnd ? "select group_concat(L_No) from (select L_No from Lines where L_No >= 0 order by L_No)"
                             : "select group_concat(L_No) from (select L_No from Lines order by rowid)"),
              order);
    EXPECT_EQ(Scalar("select count(*) from Lines where L_Memo is null and L_No in (7, 47)"), "2");
    EXPECT_EQ(Scalar("select L_Memo from Lines where L_No = 74"), "行74");
    ASSERT_TRUE(d->Locate("L_No", Variant(20), {}));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", d->FieldByName("L_Date")->AsDateTime()),
              "2024-01-05 10:30:15.000");
    for (int i : {0, 8, 20, 39, 40, 60, 74}) {
      ASSERT_TRUE(d->Locate("L_No", Variant(i), {}));
      d->Edit();
      d->FieldByName("L_Memo")->SetAsString("改" + IntToStr(i));
      d->Post();
    }
    ASSERT_TRUE(d->Locate("L_No", Variant(33), {}));
    d->Delete();
    d->UpdateBatch(arAll);
    EXPECT_EQ(Scalar("select group_concat(L_Memo) from (select L_Memo from Lines where L_Memo like '改%' order by L_No)"),
              "改0,改8,改20,改39,改40,改60,改74");
    EXPECT_EQ(Scalar("select count(*) from Lines where L_No = 33"), "0");
    EXPECT_EQ(Scalar("select count(*) from Lines where L_No >= 0"), "74");
  }
}

// A row refused among many written at once: nothing is stored, every row
// stays pending, and the message names the refusal and the statement of one
// row. Corrected, the rows are written.
TEST_F(AdoFixture, RefusedRowAmongManyWritesNothing) {
  Conn->Execute("create table Codes (Code TEXT(10) COLLATE NOCASE UNIQUE, Name TEXT(20))");
  auto d = Query("select * from Codes", ltBatchOptimistic);
  d->Open();
  for (int i = 0; i < 40; ++i) {
    d->Append();
    d->FieldByName("Code")->SetAsString(i == 20 ? String("K3") : "K" + IntToStr(i));
    d->FieldByName("Name")->SetAsString("名" + IntToStr(i));
    d->Post();
  }
  try {
    d->UpdateBatch(arAll);
    ADD_FAILURE() << "a duplicate code was stored";
  } catch (const EADOError& e) {
    EXPECT_NE(e.Message().find("值重复（唯一索引不允许）: Codes.Code"), String::npos) << e.Message();
    EXPECT_EQ(e.Message().find("), ("), String::npos) << e.Message();
  }
  EXPECT_EQ(d->PendingCount(), 40);
  EXPECT_EQ(Scalar("select count(*) from Codes"), "0");
  ASSERT_TRUE(d->Locate("Name", Variant("名20"), {}));
  d->Edit();
  d->FieldByName("Code")->SetAsString("K20");
  d->Post();
  d->UpdateBatch(arAll);
  EXPECT_EQ(Scalar("select count(distinct Code) from Codes"), "40");
}

// A row posted with nulls where the table has defaults (or a trigger fills
// a column) holds what the database stored once it is written, in both
// locking modes: a later edit of it is no conflict, and a refused insert
// keeps the values the user posted.
TEST_F(AdoFixture, InsertedRowsHoldWhatTheDatabaseStored) {
  Conn->Execute("create table Costs (PC_ID INTEGER PRIMARY KEY AUTOINCREMENT, P_ID LONG, "
                "PC_Cost CURRENCY DEFAULT 0, PC_Memo TEXT(20))");
  Conn->Execute("create trigger costs_memo after insert on Costs when new.PC_Memo is null "
                "begin update Costs set PC_Memo = 'auto' where PC_ID = new.PC_ID; end");
  for (TADOLockType lock : {ltOptimistic, ltBatchOptimistic}) {
    SCOPED_TRACE(lock == ltOptimistic ? "optimistic" : "batch");
    Conn->Execute("delete from Costs");
    auto c = Query("select * from Costs", lock);
    c->Open();
    c->Append();
    c->FieldByName("P_ID")->SetAsInteger(1);
    c->Post();
    if (lock == ltBatchOptimistic) c->UpdateBatch(arAll);
    EXPECT_FALSE(c->FieldByName("PC_ID")->IsNull());
    EXPECT_FALSE(c->FieldByName("PC_Cost")->IsNull());
    EXPECT_EQ(c->FieldByName("PC_Cost")->AsFloat(), 0);
    EXPECT_EQ(c->FieldByName("PC_Memo")->AsString(), "auto");
    c->Edit();
    c->FieldByName("PC_Cost")->SetAsFloat(8.5);
    c->FieldByName("PC_Memo")->SetAsString("edited");
    c->Post();
    if (lock == ltBatchOptimistic) c->UpdateBatch(arAll);
    EXPECT_EQ(Scalar("select PC_Cost || '/' || PC_Memo from Costs"), "8.5/edited");
  }
  // A refused insert writes nothing and keeps the row being inserted.
  Conn->Execute("create trigger costs_refuse before insert on Costs when new.P_ID = 2 "
                "begin select raise(abort, 'refused'); end");
  auto c = Query("select * from Costs");
  c->Open();
  c->Append();
  c->FieldByName("P_ID")->SetAsInteger(2);
  c->FieldByName("PC_Cost")->SetAsFloat(3);
  EXPECT_THROW(c->Post(), EADOError);
  EXPECT_EQ(c->State(), dsInsert);
  EXPECT_EQ(c->FieldByName("PC_Cost")->AsFloat(), 3);
  EXPECT_EQ(Scalar("select count(*) from Costs where P_ID = 2"), "0");
  c->FieldByName("P_ID")->SetAsInteger(3);
  c->Post();
  EXPECT_EQ(Scalar("select PC_Cost || '/' || PC_Memo from Costs where P_ID = 3"), "3/auto");
}

// Inserted rows hold what the database stored also where no trigger is
// involved: a date stored to the second, a text that a numeric column keeps
// as a number, a default, the integer key the database assigns; a row the
// database stores as posted stays as posted. Checked field by field against
// the rows read anew, in both locking modes.
TEST_F(AdoFixture, InsertedRowsMatchTheRowsReadAnew) {
  Conn->Execute("create table Kinds (K_ID INTEGER PRIMARY KEY, K_When DATETIME, K_Code STRING(10), "
                "K_Price CURRENCY, K_Qty DOUBLE, K_Note TEXT(20) DEFAULT 'none', K_Flag YESNO)");
  struct Row {
    TDateTime When;
    const char* Code;
    double Price;
    const char* Note;   // nullptr: left null
  };
  const TDateTime day = EncodeDate(2024, 1, 5);
  const Row rows[] = {
      {day, "A1", 12.5, "x"},                      // stored as posted
      {day + 0.4 / 86400.0 + 0.5, "B2", 1, "y"},  // 12:00:00.4 is stored as 12:00:00
      {day, "007", 0.3333, "z"},                   // a numeric column stores 7
      {day, "C3", 2, nullptr},                     // the default applies
  };
  for (TADOLockType lock : {ltOptimistic, ltBatchOptimistic}) {
    SCOPED_TRACE(lock == ltOptimistic ? "optimistic" : "batch");
    Conn->Execute("delete from Kinds");
    auto k = Query("select * from Kinds order by K_ID", lock);
    k->Open();
    for (const Row& r : rows) {
      k->Append();
      k->FieldByName("K_When")->SetAsDateTime(r.When);
      k->FieldByName("K_Code")->SetAsString(r.Code);
      k->FieldByName("K_Price")->SetAsFloat(r.Price);
      k->FieldByName("K_Qty")->SetAsFloat(3);
      if (r.Note) k->FieldByName("K_Note")->SetAsString(r.Note);
      k->FieldByName("K_Flag")->SetAsBoolean(true);
      k->Post();
    }
    if (lock == ltBatchOptimistic) k->UpdateBatch(arAll);
    auto fresh = Query("select * from Kinds order by K_ID");
    fresh->Open();
    ASSERT_EQ(fresh->RecordCount(), 4);
    k->First();
    for (fresh->First(); !fresh->Eof(); fresh->Next(), k->Next()) {
      for (Integer f = 0; f < fresh->Fields().Count(); ++f) {
        TField* want = fresh->Fields()[f];
        SCOPED_TRACE(want->FieldName());
        EXPECT_EQ(k->FieldByName(want->FieldName())->AsVariant(), want->AsVariant());
      }
    }
    EXPECT_EQ(Scalar("select group_concat(K_Code || '/' || K_Note) from Kinds"), "A1/x,B2/y,7/z,C3/none");
    // A written row is found again by a later edit.
    k->First();
    k->Next();
    k->Edit();
    k->FieldByName("K_Qty")->SetAsFloat(4);
    k->Post();
    if (lock == ltBatchOptimistic) k->UpdateBatch(arAll);
    EXPECT_EQ(Scalar("select K_Qty from Kinds where K_Code = 'B2'"), "4");
  }
  // Order headers with the key given, written many rows a statement where
  // nothing needs reading back (a key or a default does not change a value
  // given), and read back where a default fills a null or a date is stored
  // to the second; later edits reach their own rows.
  Conn->Execute("create table Heads (H_ID INT NOT NULL PRIMARY KEY, H_NO TEXT(20), H_Date DATETIME,"
                " H_Back BIT DEFAULT 0, H_On BIT DEFAULT 1, H_JE CURRENCY DEFAULT 0)");
  Conn->Execute("create unique index Heads_NO on Heads (H_NO COLLATE NOCASE)");
  auto h = Query("select * from Heads", ltBatchOptimistic);
  h->Open();
  for (int i = 0; i < 70; ++i) {
    h->Append();
    h->FieldByName("H_ID")->SetAsInteger(100 + i);
    h->FieldByName("H_NO")->SetAsString("2024" + IntToStr(1000 + i));
    h->FieldByName("H_Date")->SetAsDateTime(day + (i == 40 ? 0.5 + 0.3 / 86400.0 : i));
    if (i != 50) h->FieldByName("H_Back")->SetAsBoolean(i % 3 == 0);   // 50: the default
    h->FieldByName("H_On")->SetAsBoolean(i % 2 == 0);
    h->FieldByName("H_JE")->SetAsCurrency(Currency::FromRaw(Int64(i) * 12500));
    h->Post();
  }
  h->UpdateBatch(arAll);
  auto fresh = Query("select * from Heads");
  fresh->Open();
  ASSERT_EQ(fresh->RecordCount(), 70);
  for (fresh->First(); !fresh->Eof(); fresh->Next()) {
    ASSERT_TRUE(h->Locate("H_ID", fresh->FieldByName("H_ID")->AsVariant(), {}));
    for (Integer f = 0; f < fresh->Fields().Count(); ++f) {
      TField* want = fresh->Fields()[f];
      SCOPED_TRACE(want->FieldName() + " of " + fresh->FieldByName("H_ID")->AsString());
      EXPECT_EQ(h->FieldByName(want->FieldName())->AsVariant(), want->AsVariant());
    }
  }
  for (int id : {100, 131, 132, 140, 150, 169}) {
    ASSERT_TRUE(h->Locate("H_ID", Variant(id), {}));
    h->Edit();
    h->FieldByName("H_JE")->SetAsFloat(id);
    h->Post();
  }
  h->UpdateBatch(arAll);
  EXPECT_EQ(Scalar("select group_concat(H_ID) from (select H_ID from Heads where H_JE = H_ID order by H_ID)"),
            "100,131,132,140,150,169");
}

// A document's lines and header written together: a header that fails
// after its lines were written leaves neither in the file and both caches
// pending; once corrected both are written and nothing stays pending.
TEST_F(AdoFixture, SeveralDatasetsWriteInOneTransaction) {
  auto header = Query("select * from Orders where O_ID = 9", ltBatchOptimistic);
  auto lines = Query("select * from Orders_d where O_ID = 9", ltBatchOptimistic);
  auto other = Query("select * from Orders_d", ltBatchOptimistic);
  header->Open();
  lines->Open();
  for (int p : {20, 21}) {
    lines->Append();
    lines->FieldByName("O_ID")->SetAsInteger(9);
    lines->FieldByName("P_ID")->SetAsInteger(p);
    lines->Post();
  }
  header->Append();
  header->FieldByName("O_ID")->SetAsInteger(1);   // taken: the header's write fails
  header->FieldByName("O_NO")->SetAsString("202401090001");
  // (lines first, so the failure comes after they were written)
  EXPECT_THROW(TCustomADODataSet::UpdateBatches({lines.get(), header.get()}), EADOError);
  EXPECT_EQ(Scalar("select count(*) from Orders_d where O_ID = 9"), "0");
  EXPECT_EQ(lines->PendingCount(), 2);
  EXPECT_EQ(header->PendingCount(), 1);   // the edit was posted into the cache
  EXPECT_FALSE(Conn->InTransaction());
  header->Edit();
  header->FieldByName("O_ID")->SetAsInteger(9);
  TCustomADODataSet::UpdateBatches({lines.get(), header.get()});
  EXPECT_EQ(Scalar("select count(*) from Orders_d where O_ID = 9"), "2");
  EXPECT_EQ(Scalar("select O_NO from Orders where O_ID = 9"), "202401090001");
  EXPECT_EQ(lines->PendingCount() + header->PendingCount(), 0);
  // Datasets without changes are passed over; another connection is refused.
  other->Open();
  TCustomADODataSet::UpdateBatches({other.get(), header.get()});
  TADOConnection second;
  second.SetConnectionString(Conn->ConnectionString());
  auto foreign = std::make_unique<TADODataSet>();
  foreign->SetConnection(&second);
  foreign->SetLockType(ltBatchOptimistic);
  foreign->SetCommandText("select * from Orders_d");
  foreign->Open();
  foreign->Delete();
  other->Delete();
  EXPECT_THROW(TCustomADODataSet::UpdateBatches({other.get(), foreign.get()}), EDatabaseError);
  EXPECT_EQ(Scalar("select count(*) from Orders_d"), "5");
}

TEST_F(AdoFixture, MasterDetailRequeriesOnMasterScrollAndFillsTheLink) {
  auto master = Query("select * from Orders order by O_ID");
  TDataSource src;
  src.SetDataSet(master.get());
  auto detail = Query("select * from Orders_d where O_ID = :o_id", ltBatchOptimistic);
  detail->SetDataSource(&src);
  detail->SetMasterFields("o_id");
  detail->SetIndexFieldNames("O_ID");
  master->Open();
  detail->Open();
  EXPECT_EQ(detail->RecordCount(), 2);
  master->Next();
  EXPECT_EQ(detail->RecordCount(), 1);
  EXPECT_EQ(detail->FieldByName("P_ID")->AsInteger(), 10);
  // The detail follows even while the master's controls are disabled.
  master->DisableControls();
  master->First();
  EXPECT_EQ(detail->RecordCount(), 2);
  master->Last();
  master->EnableControls();
  EXPECT_EQ(detail->RecordCount(), 0);
  detail->Append();
  EXPECT_EQ(detail->FieldByName("O_ID")->AsInteger(), 3);   // from the master
  detail->FieldByName("P_ID")->SetAsInteger(5);
  detail->Post();
  // Editing and posting the master (same key) keeps the pending lines.
  master->Edit();
  master->FieldByName("O_JE")->SetAsFloat(1);
  master->Post();
  EXPECT_EQ(detail->PendingCount(), 1);
  detail->UpdateBatch(arAll);
  EXPECT_EQ(Scalar("select P_ID from Orders_d where O_ID = 3"), "5");
}

TEST_F(AdoFixture, NextIdPatternAndParameters) {
  // As the data module hands out ids: read, store n + 1, post at once.
  auto k = Query("select * from Keys where TableName = :TableName");
  k->Parameters()->ParamByName("TableName")->SetValue(Variant("Orders"));
  k->Open();
  Integer n = k->FieldByName("AutoID")->AsInteger();
  k->Edit();
  k->FieldByName("AutoID")->SetAsInteger(n + 1);
  k->Post();
  EXPECT_EQ(n, 7);
  EXPECT_EQ(Scalar("select AutoID from Keys where TableName = 'Orders'"), "8");
  k->Parameters()->ParamByName("TableName")->SetValue(Variant("Nothing"));
  k->Requery();
  EXPECT_TRUE(k->IsEmpty());
  TADOQuery q;
  q.SetConnection(Conn.get());
  q.SQL()->Add("update Orders set O_JE = :je");
  q.SQL()->Add("where O_ID = :id");
  EXPECT_EQ(q.Parameters()->Count(), 2);
  q.Parameters()->ParamByName("je")->SetValue(Variant(2.5));
  q.Parameters()->ParamByName("id")->SetValue(Variant(1));
  EXPECT_EQ(q.ExecSQL(), 1);
  EXPECT_EQ(Scalar("select O_JE from Orders where O_ID = 1"), "2.5");
  // A statement that changes no rows reports none, after one that did.
  q.SQL()->SetText("create view OrdersAbove as select O_ID from Orders where O_JE > 1");
  EXPECT_EQ(q.ExecSQL(), 0);
  EXPECT_EQ(q.RowsAffected(), 0);
  EXPECT_EQ(Conn->Execute("drop view OrdersAbove"), 0);
  TADOTable t;
  t.SetConnection(Conn.get());
  t.SetTableName("Customers");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(AdoFixture, CloneHasTheRecordsWithItsOwnCursor) {
  auto c = Query("select * from Customers");
  c->Open();
  c->Last();
  TADODataSet copy;
  copy.Clone(c.get());
  EXPECT_EQ(copy.RecordCount(), 2);
  EXPECT_EQ(copy.FieldByName("C_Name")->AsString(), "张三");   // first record
  EXPECT_EQ(c->FieldByName("C_Name")->AsString(), "O'Brien");  // source cursor unmoved
  EXPECT_TRUE(copy.Locate("C_NO", Variant("C2"), {}));
}

TEST_F(AdoFixture, CloneSharesTheRecordsOfItsSource) {
  for (TADOLockType lock : {ltOptimistic, ltBatchOptimistic}) {
    SCOPED_TRACE(lock == ltOptimistic ? "optimistic" : "batch");
    auto c = Query("select * from Customers", lock);
    c->Open();
    auto copy = std::make_unique<TADODataSet>();
    copy->Clone(c.get());
    // An edit posted through the clone is seen by the source.
    copy->Last();
    copy->Edit();
    copy->FieldByName("C_Name")->SetAsString("李四");
    copy->Post();
    c->Resync();
    c->Last();
    EXPECT_EQ(c->FieldByName("C_Name")->AsString(), "李四");
    // A record appended through the source shows in the clone after it moves.
    c->Append();
    c->FieldByName("C_NO")->SetAsString("C3");
    c->Post();
    copy->First();
    EXPECT_EQ(copy->RecordCount(), 3);
    EXPECT_TRUE(copy->Locate("C_NO", Variant("C3"), {}));
    // Deleting through one leaves no trace of the record in the other, even
    // while it is the other's current record.
    c->Delete();
    if (lock == ltOptimistic) EXPECT_NE(copy->FieldByName("C_NO")->AsString(), "C3");
    copy->Resync();
    EXPECT_EQ(copy->RecordCount(), 2);
    EXPECT_FALSE(copy->Locate("C_NO", Variant("C3"), {}));
    if (lock == ltBatchOptimistic) {
      EXPECT_EQ(copy->PendingCount(), c->PendingCount());
      copy->UpdateBatch();
      EXPECT_EQ(c->PendingCount(), 0);
    }
    // Closing the source leaves the clone its records.
    c->Close();
    copy->First();
    EXPECT_EQ(copy->RecordCount(), 2);
    EXPECT_EQ(copy->FieldByName("C_NO")->AsString(), "C1");
    auto check = Query("select C_Name from Customers where C_NO = 'C2'");
    check->Open();
    EXPECT_EQ(check->FieldByName("C_Name")->AsString(), "李四");
  }
}

// A list of records with long memos reads none of them: SQLite reads a few
// pages, not the memos' (the sorted list copied each memo whole). A
// record's memo is read when something asks for it, whatever asks: a
// field, a search, a filter, a sort, an edit, a clone; binary data too.
// What it reads is the file's memo then; an edit of another field writes
// no memo, a memo the file no longer holds is none, and a record changed
// leaves the other user's memo, or is refused where it changes the memo
// that user changed.
TEST_F(AdoFixture, ALongMemoIsReadWhenItIsAskedFor) {
  auto memo = [](int i) { return String(size_t(200000), char('a' + i)) + "备注" + IntToStr(i); };
  for (int i = 0; i < 20; ++i)
    Conn->Execute("insert into Customers (C_NO, C_Name, C_Memo) values ('M" + IntToStr(100 + i) + "', '客户" +
                  IntToStr(i) + "', '" + memo(i) + "')");
  Conn->Execute("insert into ProductPictures values (7, X'FFD8000102FFD9')");
  // (Read through a connection anew: no page of the file in its cache.)
  ChangeFileAsAToolDoes("");
  const String list = "select * from Customers where C_NO like 'M%' order by C_NO desc";
  auto c = Query(list);
  c->Open();
  EXPECT_LT(TStatementBound::Of(Conn->Handle())->Read(), 400000);
  ASSERT_EQ(c->RecordCount(), 20);
  EXPECT_EQ(c->FieldByName("C_NO")->AsString(), "M119");
  EXPECT_TRUE(c->FieldByName("C_Memo")->AsString() == memo(19));
  c->Next();
  EXPECT_TRUE(c->FieldByName("C_Memo")->Value() == Variant(memo(18)));
  auto copy = std::make_unique<TADODataSet>();
  copy->Clone(c.get());
  copy->Last();
  EXPECT_TRUE(copy->FieldByName("C_Memo")->AsString() == memo(0));
  EXPECT_TRUE(c->Locate("C_Memo", Variant(memo(3)), {}));
  EXPECT_EQ(c->FieldByName("C_NO")->AsString(), "M103");
  c->SetFilter("C_Memo like '%备注1%'");
  c->SetFiltered(true);
  EXPECT_EQ(c->RecordCount(), 11);
  c->SetFiltered(false);
  c->SetSort("[C_Memo]");
  c->First();
  EXPECT_EQ(c->FieldByName("C_NO")->AsString(), "M100");
  // Edits of other fields, at once and in a batch, leave the memos as they
  // are; so does a record deleted in a batch and brought back.
  for (TADOLockType lock : {ltOptimistic, ltBatchOptimistic}) {
    auto d = Query(list, lock);
    d->Open();
    ASSERT_TRUE(d->Locate("C_NO", Variant(lock == ltOptimistic ? "M105" : "M106"), {}));
    d->Edit();
    d->FieldByName("C_Name")->SetAsString("改名");
    d->Post();
    if (lock == ltOptimistic) continue;
    d->UpdateBatch();
    ASSERT_TRUE(d->Locate("C_NO", Variant("M107"), {}));
    d->Delete();
    d->CancelBatch();
    ASSERT_TRUE(d->Locate("C_NO", Variant("M107"), {}));
    EXPECT_TRUE(d->FieldByName("C_Memo")->AsString() == memo(7));
  }
  EXPECT_EQ(Scalar("select group_concat(C_Name || length(C_Memo), ' ') from Customers where C_NO in ('M105', 'M106', "
                   "'M107')"),
            "改名200003 改名200003 客户7200003");
  // The file's memo, as it is when it is asked for.
  auto d = Query(list);
  d->Open();
  Conn->Execute("update Customers set C_Memo = '另一个用户写的' where C_NO in ('M110', 'M111', 'M112')");
  Conn->Execute("delete from Customers where C_NO = 'M113'");
  ASSERT_TRUE(d->Locate("C_NO", Variant("M110"), {}));
  EXPECT_TRUE(d->FieldByName("C_Memo")->AsString() == "另一个用户写的");
  d->Edit();
  d->FieldByName("C_Name")->SetAsString("甲");
  d->Post();
  ASSERT_TRUE(d->Locate("C_NO", Variant("M111"), {}));
  d->Edit();
  d->FieldByName("C_Name")->SetAsString("乙");
  Conn->Execute("update Customers set C_Memo = '又改了' where C_NO = 'M111'");
  d->Post();
  ASSERT_TRUE(d->Locate("C_NO", Variant("M112"), {}));
  d->Edit();
  Conn->Execute("update Customers set C_Memo = '又改了' where C_NO = 'M112'");
  d->FieldByName("C_Memo")->SetAsString("我的");
  EXPECT_THROW(d->Post(), EADOError);
  d->Cancel();
  ASSERT_TRUE(d->Locate("C_NO", Variant("M113"), {}));
  EXPECT_TRUE(d->FieldByName("C_Memo")->IsNull());
  d->Edit();
  d->FieldByName("C_Name")->SetAsString("丙");
  EXPECT_THROW(d->Post(), EADOError);
  d->Cancel();
  EXPECT_EQ(Scalar("select group_concat(C_NO || C_Name || C_Memo, ' ') from Customers where C_NO in ('M110', "
                   "'M111', 'M112')"),
            "M110甲另一个用户写的 M111乙又改了 M112客户12又改了");
  // Binary data, with its zero bytes.
  auto p = Query("select * from ProductPictures where P_ID = 7");
  p->Open();
  EXPECT_EQ(p->FieldByName("PP_Picture")->AsString(), String("\xFF\xD8\x00\x01\x02\xFF\xD9", 7));
}

// A list whose every memo is read, one record after another (a grid that
// shows them, an export), answers the file's memo of each record as it is
// when the walk reaches it or just before, found by its key or its rowid:
// a row another user deleted has none, a null memo stays null. What is
// read with a record stops past a long memo: two long ones are not read in
// one statement.
TEST_F(AdoFixture, AWalkOverEveryMemoAnswersTheFilesMemos) {
  const int longMemo = 3 << 20;
  auto memo = [&](int i) -> String {
    if (i % 11 == 0) return String();
    if (i == 40 || i == 41) return String(size_t(longMemo), char('a' + i % 26));
    return String(size_t(i * 997 % 30000), char('a' + i % 26)) + "备注" + IntToStr(i);
  };
  ChangeFileAsAToolDoes(
      ("with recursive n(i) as (select 0 union all select i + 1 from n where i < 149) "
       "insert into Customers (C_NO, C_Name, C_Memo) select 'W' || (100 + i), '客户', "
       "case when i % 11 = 0 then null "
       "when i in (40, 41) then replace(hex(zeroblob(" + std::to_string(longMemo) + ")), '00', char(97 + i % 26)) "
       "else replace(hex(zeroblob(i * 997 % 30000)), '00', char(97 + i % 26)) || '备注' || i end from n")
          .c_str());
  const char* const lists[] = {"select * from Customers where C_NO like 'W%' order by C_NO",
                               "select C_NO, C_Memo from Customers where C_NO like 'W%' order by C_NO"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(lists[k]);
    auto d = Query(lists[k]);
    d->Open();
    ASSERT_EQ(d->RecordCount(), 150 - k);
    const int deleted = 130 + k, changed = 145 + k;
    Conn->Execute("delete from Customers where C_NO = 'W" + IntToStr(100 + deleted) + "'");
    Conn->Execute("update Customers set C_Memo = '另一个用户写的' where C_NO = 'W" + IntToStr(100 + changed) + "'");
    int64_t most = 0;
    int i = 0;
    for (d->First(); !d->Eof(); d->Next(), ++i) {
      if (k == 1 && i == 130) ++i;   // (deleted before this list was read)
      const String want = i == deleted ? String() : i == changed || i == 145 ? String("另一个用户写的") : memo(i);
      const String got = d->FieldByName("C_Memo")->AsString();
      EXPECT_TRUE(got == want) << "W" << 100 + i << ": " << got.size() << " bytes, not " << want.size();
      EXPECT_EQ(d->FieldByName("C_Memo")->IsNull(), want.empty()) << "W" << 100 + i;
      most = std::max(most, TStatementBound::Of(Conn->Handle())->Read());
    }
    EXPECT_EQ(i, 150);
    EXPECT_LT(most, 2 * int64_t(longMemo));
  }
}

// The statements a list runs with its memos unread answer the rows the
// statement as written answers, in its order: with a join, parameters, a
// ';' and blanks at its end.
TEST_F(AdoFixture, AListWithoutItsMemosAnswersWhatTheStatementAnswers) {
  Conn->Execute("update Customers set C_Memo = C_NO || '的备注' where C_ID = 1");
  struct Case {
    const char* Sql;
    const char* Rows;
  } const cases[] = {
      {"select * from Customers order by C_NO desc;  \n", "2|C2|O'Brien|/1|C1|张三|C1的备注/"},
      {"select C_Memo, c.C_NO, o.O_NO from Orders o, Customers c where o.C_ID = c.C_ID and o.O_JE > :je order by o.O_NO",
       "C1的备注|C1|202401050001/|C2|202401060001/"},
      {"select C_NO, C_Memo, C_ID from Customers where C_ID = :id", "C1|C1的备注|1/"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Sql);
    auto d = Query(k.Sql);
    if (TParam* je = d->Parameters()->FindParam("je")) je->SetValue(Variant(1));
    if (TParam* id = d->Parameters()->FindParam("id")) id->SetValue(Variant(1));
    d->Open();
    String rows;
    for (d->First(); !d->Eof(); d->Next()) {
      for (Integer f = 0; f < d->FieldCount(); ++f) rows += (f ? "|" : "") + d->Fields()[f]->AsString();
      rows += "/";
    }
    EXPECT_EQ(rows, k.Rows);
  }
}

// The shapes of statements a list may be given over a file a tool changed
// (a table joined with itself, views over a UNION, a join or a grouping,
// subqueries, tables keyed by every kind of key a tool may declare holding
// every form a value may be stored in, keys compared without case or
// trailing blanks while their index tells them apart, null keys, reads
// with and without ORDER BY) answer through a dataset the rows plain
// SQLite answers for them, in its order, their memos too. Every write of a
// record (its memo or a field every row holds alike changed, the record
// deleted; at once and in a batch) changes the one row the record was
// read from, as plain SQLite's UPDATE or DELETE of that row does, or is
// refused in words and changes nothing: never another row or two rows,
// never a change posted and not written; and as nobody else writes
// meanwhile, no refusal blames another user.
TEST_F(AdoFixture, EveryReadShapeAnswersThePlainStatementsRows) {
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(plain, sqlite3_close);
  // A tool's statements, each on its own (some are refused: a key's kind
  // takes no such value, or holds it already).
  auto tool = [&](const String& sql) { return sqlite3_exec(plain, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; };
  struct Source {
    String T, K, L, N, M;
  };
  std::vector<Source> sources = {{"Products", "P_ID", "P_Name", "P_Next", "P_Memo"},
                                 {"ProductsArchive", "P_ID", "P_Name", "P_Next", "P_Memo"},
                                 {"Customers", "C_ID", "C_Name", "C_NO", "C_Memo"}};
  // (Every table has a column Z that every row holds alike: the check for
  // another user's change cannot tell its rows apart.)
  ASSERT_TRUE(tool("CREATE TABLE Products (P_ID INTEGER PRIMARY KEY AUTOINCREMENT, P_Name TEXT(50), P_Next TEXT(50),"
                   " P_Memo MEMO, Z TEXT(50));"
                   "CREATE INDEX p_name ON Products (P_Name);"
                   "CREATE TABLE ProductsArchive (P_ID INTEGER PRIMARY KEY, P_Name TEXT(50), P_Next TEXT(50),"
                   " P_Memo MEMO, Z TEXT(50));"
                   "ALTER TABLE Customers ADD COLUMN Z TEXT(50);"
                   "CREATE INDEX cust_name_nocase ON Customers (C_Name COLLATE NOCASE);"
                   "CREATE TABLE Two (G INTEGER); INSERT INTO Two VALUES (1), (2);"
                   "UPDATE Customers SET C_Memo = C_Name || ' 的备注';"
                   "INSERT INTO Customers (C_NO, C_Name, C_Memo) VALUES ('C3', 'ann', 'ann 的备注');"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5)"
                   " INSERT INTO Products (P_Name, P_Next, P_Memo) SELECT 'p' || i, 'p' || (i + 1), 'p' || i || ' 的备注'"
                   " FROM n;"
                   "INSERT INTO ProductsArchive SELECT P_ID, 'a' || P_ID, 'a' || (P_ID + 1), 'a' || P_ID || ' 的备注', NULL"
                   " FROM Products WHERE P_ID BETWEEN 2 AND 4;"));
  // Tables keyed by every kind a tool may declare, each given every form of
  // value (those its key takes), a null twice: the key column, and what
  // follows the table's columns.
  const char* const kinds[][3] = {
      {"KInteger", "K INTEGER PRIMARY KEY", ")"},
      {"KIntegerDesc", "K INTEGER PRIMARY KEY DESC", ")"},
      {"KInt", "K INT PRIMARY KEY", ")"},
      {"KLong", "K LONG PRIMARY KEY", ")"},
      {"KDate", "K DATE PRIMARY KEY", ")"},
      {"KDateTime", "K DATETIME PRIMARY KEY", ")"},
      {"KBit", "K BIT PRIMARY KEY", ")"},
      {"KText", "K TEXT PRIMARY KEY", ")"},
      {"KText20", "K TEXT(20) PRIMARY KEY", ")"},
      {"KCurrency", "K CURRENCY PRIMARY KEY", ")"},
      {"KDouble", "K DOUBLE PRIMARY KEY", ")"},
      {"KUntyped", "K PRIMARY KEY", ")"},
      {"KWithoutRowid", "K TEXT PRIMARY KEY", ") WITHOUT ROWID"},
      {"KPair", "K TEXT", ", PRIMARY KEY (K, L))"},
      {"KNone", "K TEXT", ")"},
      // Keys compared without case or trailing blanks while their index
      // tells 'A7' from 'a7' and 'a7' from 'a7 ', and the other way round.
      {"KNocase", "K TEXT COLLATE NOCASE", ", PRIMARY KEY (K COLLATE BINARY))"},
      {"KRtrim", "K TEXT COLLATE RTRIM", ", PRIMARY KEY (K COLLATE BINARY))"},
      {"KNocaseIndex", "K TEXT", ", PRIMARY KEY (K COLLATE NOCASE))"},
      {"KNocaseWithoutRowid", "K TEXT COLLATE NOCASE", ", PRIMARY KEY (K COLLATE BINARY)) WITHOUT ROWID"},
  };
  const char* const forms[] = {"12",  "'12'", "12.5", "'A7'", "'2024-01-05'", "'2024-01-05 00:00:00'", "45296",
                               "'TRUE'", "1", "0",    "NULL", "NULL",         "X'01'",                "-3", "'a7'",
                               "'a7 '"};
  for (const auto& kind : kinds) {
    const String t = kind[0];
    ASSERT_TRUE(tool("CREATE TABLE " + t + " (" + kind[1] + ", L TEXT(50), N TEXT(50), M MEMO, Z TEXT(50)" + kind[2]))
        << sqlite3_errmsg(plain);
    // (A table without rowid is read through an index of its own too.)
    if (String(kind[2]).find("WITHOUT ROWID") != String::npos)
      ASSERT_TRUE(tool("CREATE INDEX " + t + "_L ON " + t + " (L)")) << sqlite3_errmsg(plain);
    int i = 0;
    for (const char* form : forms) {
      const String l = t + ":" + IntToStr(i);
      if (tool("INSERT INTO " + t + " (K, L, N, M) VALUES (" + form + ", '" + l + "', '" + t + ":" + IntToStr(i + 1) +
               "', '" + l + " 的备注')"))
        ++i;
    }
    sources.push_back({t, "K", "L", "N", "M"});
  }
  // A pair key that holds (3, NULL) twice.
  ASSERT_TRUE(tool("CREATE TABLE PairNulls (K INT, P TEXT, L TEXT(50), N TEXT(50), M MEMO, Z TEXT(50),"
                   " PRIMARY KEY (K, P));"
                   "INSERT INTO PairNulls (K, P, L, N, M) VALUES (3, NULL, 'PairNulls:0', 'PairNulls:1', 'PairNulls:0 的备注'),"
                   " (3, NULL, 'PairNulls:1', 'PairNulls:2', 'PairNulls:1 的备注'),"
                   " (3, 'x', 'PairNulls:2', 'PairNulls:3', 'PairNulls:2 的备注'),"
                   " (4, NULL, 'PairNulls:3', 'PairNulls:4', 'PairNulls:3 的备注');"));
  sources.push_back({"PairNulls", "K", "L", "N", "M"});
  // Each table through a view of a tool's, and through one grouping its
  // rows by their key (the rows of a null key are one record there).
  for (const Source& s : sources)
    ASSERT_TRUE(tool("CREATE VIEW V_" + s.T + " AS SELECT * FROM " + s.T + "; CREATE VIEW G_" + s.T +
                     " AS SELECT * FROM " + s.T + " GROUP BY " + s.K + (s.T == "PairNulls" ? ", P" : "")))
        << sqlite3_errmsg(plain);
  ASSERT_TRUE(tool(
      "CREATE VIEW AllProducts AS SELECT * FROM Products UNION ALL SELECT * FROM ProductsArchive;"
      "CREATE VIEW AllNotes AS SELECT P_ID AS ID, P_Name AS L, P_Memo AS M FROM Products"
      " UNION ALL SELECT C_ID, C_Name, C_Memo FROM Customers;"
      "CREATE VIEW AllNotesTheOtherWay AS SELECT C_ID AS ID, C_Name AS L, C_Memo AS M FROM Customers"
      " UNION ALL SELECT P_ID, P_Name, P_Memo FROM Products;"
      "CREATE VIEW NextProducts AS SELECT a.P_ID, a.P_Name, b.P_Memo FROM Products a"
      " LEFT JOIN Products b ON b.P_Name = a.P_Next;"
      "CREATE VIEW ProductsAndNone AS SELECT P_ID, P_Name, P_Memo FROM Products UNION ALL SELECT 0, 'none', 'none';"
      "CREATE VIEW ProductsOfCustomers AS SELECT p.P_ID, p.P_Name, p.P_Memo, c.C_Name FROM Products p"
      " JOIN Customers c ON c.C_ID = p.P_ID % 2 + 1;"
      "CREATE VIEW CheapProducts AS SELECT * FROM Products WHERE P_ID < 4;"));
  const char* const shapes[] = {
      "select * from {T}",
      "select {L}, {M} from {T}",
      "select {M}, {L} from {T} order by {L} desc",
      "select {K}, {L}, {M} from {T} where {L} > ''",
      "select s.{L}, s.{M} from (select * from {T}) s",
      "select * from (select * from {T}) s",
      "select * from V_{T}",
      "select * from G_{T}",
      "select a.{L}, b.{M} from {T} a join {T} b on b.{L} = a.{N}",
      "select a.{K}, a.{L}, b.{L} as bl, b.{M}, b.Z from {T} a join {T} b on b.{L} = a.{N}",
      "select a.{K}, a.{L}, b.{M} from {T} a left join {T} b on b.{L} = a.{N} order by a.{L}",
      "select g.G, x.{L}, x.{M} from Two g, {T} x",
      "select g.G, x.{L}, x.{M} from Two g left join {T} x on g.G = 2",
      "select a.{L}, (select b.{M} from {T} b where b.{L} = a.{N}) as {M} from {T} a",
  };
  // Shapes whose records are each one row of the table, however else the
  // statement reads: their writes are never refused as of a row that
  // cannot be named (a record's key holding a null, where no rowid is
  // read, may still be).
  const char* const oneRowShapes[] = {
      "select * from {T} where {L} <> (select min({L}) from {T})",
      "select * from {T} x where exists (select 1 from {T} y where y.{L} = x.{N})",
      "select u.G, x.{K}, x.{L}, x.{M}, x.Z from (select G from Two union select G + 2 from Two) u join {T} x on u.G = 1",
      "select {K}, {L}, {M}, Z from {T} where {L} between '{T}:1' and '{T}:4'",
  };
  std::vector<String> statements = {"select * from AllProducts",
                                    "select P_Name, P_Memo from AllProducts where P_ID > 1",
                                    "select * from AllNotes",
                                    "select L, M from AllNotes order by L",
                                    "select * from AllNotesTheOtherWay",
                                    "select * from NextProducts",
                                    "select * from ProductsAndNone",
                                    "select * from ProductsOfCustomers",
                                    "select * from CheapProducts order by P_Name desc"};
  std::set<String> oneRow;
  for (const Source& s : sources)
    for (const char* shape : shapes) {
      String sql = shape;
      for (const auto& [mark, name] : {std::pair<const char*, const String*>{"{T}", &s.T}, {"{K}", &s.K},
                                       {"{L}", &s.L}, {"{N}", &s.N}, {"{M}", &s.M}})
        for (size_t at; (at = sql.find(mark)) != String::npos;) sql.replace(at, 3, *name);
      statements.push_back(sql);
    }
  for (const Source& s : sources)
    for (const char* shape : oneRowShapes) {
      String sql = shape;
      for (const auto& [mark, name] : {std::pair<const char*, const String*>{"{T}", &s.T}, {"{K}", &s.K},
                                       {"{L}", &s.L}, {"{N}", &s.N}, {"{M}", &s.M}})
        for (size_t at; (at = sql.find(mark)) != String::npos;) sql.replace(at, 3, *name);
      statements.push_back(sql);
      oneRow.insert(sql);
    }
  // The labels and memos a statement answers, row by row (the columns
  // named so), as SQLite answers them for the statement as the dataset
  // gives it SQLite (its ORDER BY compares texts as Jet does); the columns
  // they are, and of which table; and every column's table and name in its
  // table, with every row's values.
  const std::set<String> compared = {"P_Name", "P_Memo", "C_Name", "C_Memo", "L", "M"};
  struct Answer {
    std::vector<int> Columns;
    int Memo = -1;   // (of Columns)
    String MemoTable;
    std::vector<std::vector<String>> Rows;
    std::vector<String> Tables, Origins;
    std::vector<std::vector<String>> All;
  };
  auto text = [](sqlite3_stmt* st, int c) {
    return sqlite3_column_type(st, c) == SQLITE_NULL ? String("<null>")
                                                     : String(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
  };
  auto plainRows = [&](const String& sql) {
    Answer a;
    sqlite3_stmt* st = nullptr;
    const String translated = Conn->TranslateSQL(sql, sql);
    EXPECT_EQ(sqlite3_prepare_v2(Conn->Handle(), translated.c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(Conn->Handle());
    for (int c = 0; st && c < sqlite3_column_count(st); ++c) {
      const char* table = sqlite3_column_table_name(st, c);
      const char* origin = sqlite3_column_origin_name(st, c);
      a.Tables.push_back(table ? table : "");
      a.Origins.push_back(origin ? origin : "");
      const String name = sqlite3_column_name(st, c);
      if (!compared.count(name)) continue;
      if (name == "P_Memo" || name == "C_Memo" || name == "M") {
        a.Memo = int(a.Columns.size());
        a.MemoTable = a.Tables.back();
      }
      a.Columns.push_back(c);
    }
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      a.Rows.emplace_back();
      for (int c : a.Columns) a.Rows.back().push_back(text(st, c));
      a.All.emplace_back();
      for (int c = 0; c < sqlite3_column_count(st); ++c) a.All.back().push_back(text(st, c));
    }
    sqlite3_finalize(st);
    return a;
  };
  auto datasetRow = [](TDataSet& d, const std::vector<int>& columns) {
    std::vector<String> row;
    for (int c : columns) {
      TField* f = d.Fields()[c];
      row.push_back(f->IsNull() ? String("<null>") : f->AsString());
    }
    return row;
  };
  // The rows of tables as the program's connection sees them (inside its
  // transaction), each by its columns' names.
  using Row = std::map<String, String>;
  auto tableRows = [&](const std::set<String>& tables) {
    std::map<String, std::multiset<Row>> all;
    for (const String& t : tables) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(Conn->Handle(), ("select * from \"" + t + "\"").c_str(), -1, &st, nullptr);
      std::multiset<Row>& rows = all[t];
      while (st && sqlite3_step(st) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) row[sqlite3_column_name(st, c)] = text(st, c);
        rows.insert(std::move(row));
      }
      sqlite3_finalize(st);
    }
    return all;
  };
  // One write of record `i` (`column` set to `value`, or the record
  // deleted where `column` is -1) through `d`, in a transaction of the
  // test's that is rolled back after (the file as it was for the next) or
  // not; then the file: unchanged with a refusal, or exactly the row the
  // record was read from (its values those the record shows of the base
  // table) changed, as plain SQLite's UPDATE or DELETE of that row would.
  auto write = [&](TADODataSet& d, const String& sql, Integer i, int column, const String& value, bool rolledBack) {
    const bool batch = d.LockType() == ltBatchOptimistic;
    SCOPED_TRACE(String(column < 0 ? "delete" : "edit of " + d.Fields()[column]->FieldName()) +
                 (batch ? " in a batch" : " at once") + " of record " + IntToStr(i));
    const Answer now = plainRows(sql);
    std::set<String> tables{d.BaseTable()};
    for (const String& t : now.Tables)
      if (!t.empty()) tables.insert(t);
    const auto before = tableRows(tables);
    if (rolledBack) Conn->BeginTrans();
    String refusal;
    bool posted = false;
    try {
      d.First();
      d.MoveBy(i);
      if (column < 0) {
        d.Delete();
      } else {
        d.Edit();
        d.Fields()[column]->SetAsString(value);
        d.Post();
      }
      if (batch) d.UpdateBatch();
      posted = true;
    } catch (const Exception& e) {
      refusal = e.Message();
      d.Cancel();
    }
    const auto after = tableRows(tables);
    if (rolledBack) Conn->RollbackTrans();
    if (batch) d.CancelBatch();
    if (!posted) {
      EXPECT_FALSE(refusal.empty());
      EXPECT_EQ(refusal.find("找不到要"), String::npos) << refusal.c_str();
      if (oneRow.count(sql))
        EXPECT_NE(refusal.find("有空值"), String::npos) << "a record of one row of the table refused: " << refusal.c_str();
      EXPECT_EQ(after, before) << "refused: " << refusal.c_str();
      return;
    }
    for (const String& t : tables) {
      std::vector<Row> gone, come;
      std::set_difference(before.at(t).begin(), before.at(t).end(), after.at(t).begin(), after.at(t).end(),
                          std::back_inserter(gone));
      std::set_difference(after.at(t).begin(), after.at(t).end(), before.at(t).begin(), before.at(t).end(),
                          std::back_inserter(come));
      if (!SameText(t, d.BaseTable())) {
        EXPECT_TRUE(gone.empty() && come.empty()) << "another table written: " << t.c_str();
        continue;
      }
      ASSERT_EQ(gone.size(), 1u) << "rows changed in " << t.c_str();
      // The record's row: what the record shows of the base table is its.
      for (size_t c = 0; c < now.Tables.size(); ++c)
        if (SameText(now.Tables[c], t))
          EXPECT_EQ(gone[0].at(now.Origins[c]), now.All[size_t(i)][c]) << "another row written: " << now.Origins[c].c_str();
      if (column < 0) {
        EXPECT_TRUE(come.empty());
      } else {
        Row changed = gone[0];
        changed[now.Origins[size_t(column)]] = value;
        EXPECT_EQ(come, std::vector<Row>{changed});
      }
    }
  };
  int edits = 0;
  for (const String& sql : statements) {
    SCOPED_TRACE(sql);
    const Answer want = plainRows(sql);
    auto d = Query(sql);
    d->Open();
    std::vector<std::vector<String>> got;
    for (d->First(); !d->Eof(); d->Next()) got.push_back(datasetRow(*d, want.Columns));
    EXPECT_EQ(got, want.Rows);
    // Each record written in turn, the records being the statement's rows
    // in its order, whatever they show: its memo (where the statement has
    // one) and its Z changed, and it deleted, at once and in a batch.
    if (d->BaseTable().empty() || got != want.Rows) continue;
    int memo = want.Memo < 0 ? -1 : want.Columns[size_t(want.Memo)], z = -1;
    for (size_t c = 0; c < want.Origins.size(); ++c)
      if (want.Origins[c] == "Z") z = int(c);
    auto b = Query(sql, ltBatchOptimistic);
    b->Open();
    for (Integer i = 0; i < d->RecordCount(); ++i) {
      if (memo >= 0) write(*d, sql, i, memo, "改" + IntToStr(++edits), false);
      for (TADODataSet* ds : {d.get(), b.get()}) {
        if (z >= 0) write(*ds, sql, i, z, "z" + IntToStr(++edits), true);
        write(*ds, sql, i, -1, String(), true);
      }
    }
  }
  // A VACUUM renumbers the rows of a table without INTEGER PRIMARY KEY: a
  // list read before it answers the memos read as the statement read them.
  for (const Source& s : sources) {
    SCOPED_TRACE(s.T);
    // (The row written first.)
    const String first = s.T == "Customers" ? String("张三")
                         : s.T == "Products" ? String("p1")
                         : s.T == "ProductsArchive" ? String("a2")
                                                    : s.T + ":0";
    const String sql = "select " + s.L + ", " + s.M + " from " + s.T + " where " + s.L + " <> '" + first + "'";
    const Answer want = plainRows(sql);
    auto d = Query(sql);
    d->Open();
    ASSERT_TRUE(tool("DELETE FROM " + s.T + " WHERE " + s.L + " = '" + first + "'; VACUUM;")) << sqlite3_errmsg(plain);
    std::vector<std::vector<String>> got;
    for (d->First(); !d->Eof(); d->Next()) got.push_back(datasetRow(*d, want.Columns));
    EXPECT_EQ(got, want.Rows);
  }
}

// A record is written in its own row, found by its key as the file stores
// it, not as the dataset reads it ('A7' in a column of numbers reads 0, a
// date without its time reads with it, 'TRUE' in a flag reads as 1), and
// compared as the key's index compares it ('a7' and 'A7' are two keys
// where the key tells them apart, though the column compares without
// case): over tables keyed by every kind a tool may declare, each given
// every form of value its key takes, each record's change of a column
// that every row holds alike (the optimistic compare cannot tell the rows
// apart) and its delete, at once and in a batch, write that record's row
// and no other. Where a tool rebuilt the table without its key and gave
// every row a twin, a record whose key names two rows is refused in words,
// nothing written.
TEST_F(AdoFixture, EveryKeyKindAndStoredFormWritesItsOwnRow) {
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(plain, sqlite3_close);
  auto tool = [&](const String& sql) { return sqlite3_exec(plain, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; };
  // The file's rows of a table, each by its own label: its mark.
  auto rows = [&](const String& t) {
    std::map<String, String> all;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(plain, ("select N, ifnull(Z, '<null>') from " + t).c_str(), -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
      all[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
          reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    sqlite3_finalize(st);
    return all;
  };
  // The key column, and what follows the table's columns.
  const char* const kinds[][3] = {
      {"KInteger", "K INTEGER PRIMARY KEY", ")"},
      {"KInt", "K INT PRIMARY KEY", ")"},
      {"KLong", "K LONG PRIMARY KEY", ")"},
      {"KDate", "K DATE PRIMARY KEY", ")"},
      {"KDateTime", "K DATETIME PRIMARY KEY", ")"},
      {"KBit", "K BIT PRIMARY KEY", ")"},
      {"KText", "K TEXT PRIMARY KEY", ")"},
      {"KCurrency", "K CURRENCY PRIMARY KEY", ")"},
      {"KDouble", "K DOUBLE PRIMARY KEY", ")"},
      {"KUntyped", "K PRIMARY KEY", ")"},
      {"KWithoutRowid", "K TEXT PRIMARY KEY", ") WITHOUT ROWID"},
      {"KPair", "K TEXT", ", PRIMARY KEY (K, L))"},
      {"KNocase", "K TEXT COLLATE NOCASE", ", PRIMARY KEY (K COLLATE BINARY))"},
      {"KRtrim", "K TEXT COLLATE RTRIM", ", PRIMARY KEY (K COLLATE BINARY))"},
      {"KBinaryNocaseIndex", "K TEXT", ", PRIMARY KEY (K COLLATE NOCASE))"},
      {"KNocaseWithoutRowid", "K TEXT COLLATE NOCASE", ", PRIMARY KEY (K COLLATE BINARY)) WITHOUT ROWID"},
      {"KPairRtrim", "K TEXT COLLATE RTRIM", ", PRIMARY KEY (K COLLATE BINARY, L))"},
  };
  const char* const forms[] = {"12",   "'12'", "12.5", "'A7'", "'2024-01-05'", "'2024-01-05 00:00:00'", "45296",
                               "'TRUE'", "1",  "0",    "NULL", "NULL",         "X'01'",                "-3", "'a7'",
                               "'a7 '"};
  auto create = [&](const String& t, const char* const* kind) {
    if (!tool("CREATE TABLE " + t + " (" + kind[1] + ", L TEXT(50), N TEXT(50), Z TEXT(50)" + kind[2])) return 0;
    int n = 0;
    for (const char* form : forms)
      n += tool("INSERT INTO " + t + " (K, L, N) VALUES (" + form + ", 'x', '" + IntToStr(n) + "')");
    return n;
  };
  int written = 0;
  for (TADOLockType lock : {ltOptimistic, ltBatchOptimistic})
    for (const auto& kind : kinds) {
      const String t = String(kind[0]) + (lock == ltOptimistic ? "_now" : "_batch");
      SCOPED_TRACE(t);
      const int n = create(t, kind);
      ASSERT_GT(n, 0) << sqlite3_errmsg(plain);
      // Each record's Z marked with its own label.
      auto d = Query("select K, L, N, Z from " + t, lock);
      d->Open();
      ASSERT_EQ(d->RecordCount(), n);
      std::map<String, String> want = rows(t);
      for (d->First(); !d->Eof(); d->Next()) {
        const String label = d->FieldByName("N")->AsString();
        d->Edit();
        d->FieldByName("Z")->SetAsString("改" + label);
        try {
          d->Post();
        } catch (const Exception& e) {
          ADD_FAILURE() << "record " << label.c_str() << " refused: " << e.Message().c_str();
          d->Cancel();
        }
        want[label] = "改" + label;
        if (lock == ltOptimistic) EXPECT_EQ(rows(t), want) << "record " << label.c_str();
        ++written;
        // A key changed and rolled back, then changed: the record's row is
        // found by its key as the file holds it each time.
        if (lock == ltOptimistic && String(kind[0]) == "KUntyped") {
          for (const char* step : {"rolled back", "kept"}) {
            SCOPED_TRACE(step);
            if (String(step) == "rolled back") Conn->BeginTrans();
            d->Edit();
            d->FieldByName("K")->SetAsString("新" + label);
            d->Post();
            if (String(step) == "rolled back") Conn->RollbackTrans();
            ASSERT_EQ(d->FieldByName("N")->AsString(), label);
            d->Edit();
            d->FieldByName("Z")->SetAsString(String(step) + label);
            d->Post();
            want[label] = String(step) + label;
            EXPECT_EQ(rows(t), want) << "record " << label.c_str();
          }
        }
      }
      if (lock == ltBatchOptimistic) {
        d->UpdateBatch();
        EXPECT_EQ(rows(t), want);
      }
      // Each record deleted.
      for (d->First(); !d->Eof();) {
        const String label = d->FieldByName("N")->AsString();
        try {
          d->Delete();
        } catch (const Exception& e) {
          ADD_FAILURE() << "record " << label.c_str() << " not deleted: " << e.Message().c_str();
          break;
        }
        want.erase(label);
        if (lock == ltOptimistic) EXPECT_EQ(rows(t), want) << "record " << label.c_str();
      }
      if (lock == ltBatchOptimistic) {
        d->UpdateBatch();
        EXPECT_EQ(rows(t), want);
      }
    }
  EXPECT_GT(written, 200);
  // Rebuilt without its key, every row twice: each record changed or
  // deleted (at once and in a batch, in a transaction rolled back after).
  // A record found by its rowid (its key holds a null) writes its row
  // alone; any other is refused, saying so, and nothing is written.
  auto count = [&](const String& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(Conn->Handle(), sql.c_str(), -1, &st, nullptr);
    const int n = st && sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  };
  for (TADOLockType lock : {ltOptimistic, ltBatchOptimistic})
    for (const auto& kind : kinds) {
      const String t = String(kind[0]) + (lock == ltOptimistic ? "_rebuilt_now" : "_rebuilt_batch");
      SCOPED_TRACE(t);
      ASSERT_GT(create(t, kind), 0) << sqlite3_errmsg(plain);
      auto d = Query("select K, L, N, Z from " + t, lock);
      d->Open();
      ASSERT_TRUE(tool("CREATE TABLE Rebuilt AS SELECT * FROM " + t + "; DROP TABLE " + t +
                       "; ALTER TABLE Rebuilt RENAME TO " + t + "; INSERT INTO " + t + " SELECT * FROM " + t))
          << sqlite3_errmsg(plain);
      const int all = count("select count(*) from " + t);
      for (Integer i = 0; i < d->RecordCount(); ++i)
        for (bool deleting : {false, true}) {
          d->First();
          d->MoveBy(i);
          const String label = d->FieldByName("N")->AsString();
          const bool nullKey = d->FieldByName("K")->IsNull();
          SCOPED_TRACE("record " + label + (deleting ? " deleted" : " changed"));
          Conn->BeginTrans();
          String refusal;
          try {
            if (deleting) {
              d->Delete();
            } else {
              d->Edit();
              d->FieldByName("Z")->SetAsString("改");
              d->Post();
            }
            if (lock == ltBatchOptimistic) d->UpdateBatch();
          } catch (const Exception& e) {
            refusal = e.Message();
            d->Cancel();
          }
          const int left = count("select count(*) from " + t), own = count("select count(*) from " + t + " where N = '" + label + "'"),
                    marked = count("select count(*) from " + t + " where Z = '改' and N = '" + label + "'"),
                    anyMarked = count("select count(*) from " + t + " where Z is not null");
          Conn->RollbackTrans();
          if (lock == ltBatchOptimistic) d->CancelBatch();
          if (!nullKey) {
            EXPECT_NE(refusal.find("不止一行"), String::npos) << refusal.c_str();
            EXPECT_EQ(left, all);
            EXPECT_EQ(anyMarked, 0);
          } else if (deleting) {
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(left, all - 1);
            EXPECT_EQ(own, 1);
          } else {
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(marked, 1);
            EXPECT_EQ(anyMarked, 1);
          }
        }
    }
}

// Where the record's key names its memo's row (a table read once in the
// statement's FROM, joined with others or not, keyed by its primary key
// however the key is stored), the list leaves the memos unread and a memo
// is read when it is asked for: another user's change made after the list
// was read shows.
TEST_F(AdoFixture, AMemoIsReadWhenAskedForWhereTheKeyNamesItsRow) {
  ChangeFileAsAToolDoes(
      "CREATE TABLE Notes (N_Key DATE PRIMARY KEY, N_Name TEXT(50), N_Memo MEMO);"
      "INSERT INTO Notes VALUES ('2024-01-05', 'a', 'a 的备注'), (12, 'b', 'b 的备注'), ('A7', 'c', 'c 的备注'),"
      " (45296.5, 'd', 'd 的备注');"
      "UPDATE Customers SET C_Memo = C_Name || ' 的备注';"
      "CREATE INDEX cust_name_nocase ON Customers (C_Name COLLATE NOCASE);");
  const char* const lists[] = {
      "select * from Customers order by C_NO",
      "select C_Name, C_Memo from Customers where C_Name > ''",
      "select C_Memo, c.C_NO, o.O_NO from Orders o, Customers c where o.C_ID = c.C_ID order by o.O_NO",
      "select s.C_ID, s.C_NO, s.C_Memo from (select * from Customers where C_ID > 0) s",
      "select * from Notes",
      "select N_Memo, N_Key from Notes order by N_Name desc",
  };
  int round = 0;
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    auto d = Query(list);
    d->Open();
    const String changed = "又改了" + IntToStr(++round);
    Conn->Execute("update Customers set C_Memo = '" + changed + "'");
    Conn->Execute("update Notes set N_Memo = '" + changed + "'");
    TField* memo = d->FindField("C_Memo") ? d->FieldByName("C_Memo") : d->FieldByName("N_Memo");
    int records = 0;
    for (d->First(); !d->Eof(); d->Next(), ++records) EXPECT_EQ(memo->AsString(), changed);
    EXPECT_GT(records, 1);
  }
}

// What a list decided of reading its memos later is kept for the
// statement while the file's schema stays the same: once a tool has
// changed the schema (a view made a UNION of two tables keyed alike, a
// view made a join of a table with itself, a table rebuilt without its
// key and given a second row of a key), the same statement opened again
// or read again answers the rows plain SQLite answers, their memos too.
TEST_F(AdoFixture, AListsStatementIsDecidedAgainOnceAToolChangedTheSchema) {
  sqlite3* tool = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &tool, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(tool, sqlite3_close);
  auto run = [&](const char* sql) {
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(tool, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << ": " << sql;
    sqlite3_free(err);
  };
  run("CREATE TABLE Notes (N_Key TEXT PRIMARY KEY, N_Name TEXT(50), N_Memo MEMO);"
      "CREATE TABLE NotesArchive (N_Key TEXT PRIMARY KEY, N_Name TEXT(50), N_Memo MEMO);"
      "INSERT INTO Notes VALUES ('a', '甲', 'a 的备注'), ('b', '乙', 'b 的备注');"
      "INSERT INTO NotesArchive VALUES ('a', '甲', '旧的 a 的备注'), ('b', '乙', '旧的 b 的备注');"
      "CREATE VIEW AllNotes AS SELECT * FROM Notes;"
      "CREATE VIEW NamedNotes AS SELECT N_Key, N_Memo FROM Notes;");
  // The rows plain SQLite answers, and the dataset's (each memo as a list
  // shows it: read when asked for).
  auto plain = [&](const char* sql) {
    std::string out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(tool, sql, -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        out += (c ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
      out += "/";
    }
    sqlite3_finalize(st);
    return out;
  };
  auto listed = [](TDataSet& d) {
    std::string out;
    for (d.First(); !d.Eof(); d.Next()) {
      for (Integer f = 0; f < d.FieldCount(); ++f)
        out += (f ? "|" : "") + (d.Fields()[f]->IsNull() ? std::string("NULL") : std::string(d.Fields()[f]->AsString()));
      out += "/";
    }
    return out;
  };
  struct Case {
    const char* List;
    const char* Change;
  } const cases[] = {
      {"select * from AllNotes",
       "DROP VIEW AllNotes; CREATE VIEW AllNotes AS SELECT * FROM Notes UNION ALL SELECT * FROM NotesArchive"},
      {"select N_Key, N_Memo from NamedNotes",
       "DROP VIEW NamedNotes; CREATE VIEW NamedNotes AS SELECT a.N_Key, b.N_Memo FROM Notes a"
       " JOIN Notes b ON b.N_Name <> a.N_Name"},
      {"select N_Key, N_Memo from Notes order by N_Name",
       "DROP VIEW AllNotes; DROP VIEW NamedNotes;"
       "CREATE TABLE NotesNew (N_Key TEXT, N_Name TEXT(50), N_Memo MEMO); INSERT INTO NotesNew SELECT * FROM Notes;"
       "INSERT INTO NotesNew VALUES ('a', '丙', '第二个 a 的备注'); DROP TABLE Notes;"
       "ALTER TABLE NotesNew RENAME TO Notes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.List);
    auto d = Query(c.List);
    d->Open();
    EXPECT_EQ(listed(*d), plain(c.List));
    run(c.Change);
    d->Requery();
    EXPECT_EQ(listed(*d), plain(c.List)) << "read again";
    auto again = Query(c.List);
    again->Open();
    EXPECT_EQ(listed(*again), plain(c.List)) << "opened again";
  }
}

// A table's primary key may hold nulls, in several rows: a record whose
// key is null is changed and deleted in its own row alone, at once and in
// a batch.
TEST_F(AdoFixture, ARecordWhoseKeyIsNullIsWrittenInItsOwnRowAlone) {
  for (TADOLockType lock : {ltOptimistic, ltBatchOptimistic}) {
    SCOPED_TRACE(lock);
    ChangeFileAsAToolDoes(
        "DROP TABLE IF EXISTS Tags; CREATE TABLE Tags (T_Key TEXT PRIMARY KEY, T_Name TEXT(50), T_Memo MEMO);"
        "INSERT INTO Tags VALUES (NULL, 'a', 'a 的备注'), (NULL, 'b', 'b 的备注'), ('k', 'c', 'c 的备注');");
    auto d = Query("select * from Tags", lock);
    d->Open();
    d->Edit();
    d->FieldByName("T_Memo")->SetAsString("改");
    d->Post();
    d->Next();
    d->Edit();
    d->FieldByName("T_Name")->SetAsString("乙");
    d->Post();
    d->First();
    d->Delete();
    if (lock == ltBatchOptimistic) d->UpdateBatch();
    EXPECT_EQ(Scalar("select group_concat(T_Name || ':' || T_Memo, ' ') from Tags"), "乙:b 的备注 c:c 的备注");
  }
}

// A write that cannot change exactly the row its record was read from is
// refused in words that say why, and the file keeps every row: a record of
// a null key read through a view, a record of a view over a UNION, of a
// table joined with itself, a field of a joined table or one the
// statement computes (refused as it is given a value: its field cannot be
// modified), a key a tool's rebuilt table holds twice, and an update a
// tool's trigger ignores (no other user is blamed), and a delete so.
TEST_F(AdoFixture, AWriteThatCannotChangeExactlyItsRowIsRefusedInWords) {
  ChangeFileAsAToolDoes(
      "CREATE TABLE T (k TEXT PRIMARY KEY, nm TEXT(50), m MEMO, n INT, g INT);"
      "INSERT INTO T VALUES (NULL, 'x', 'x 的备注', 1, 1), (NULL, 'y', 'y 的备注', 2, 1), ('z', 'z', 'z 的备注', 3, 1);"
      "CREATE VIEW v AS SELECT * FROM T;"
      "CREATE TABLE P (k INTEGER PRIMARY KEY, nm TEXT(50)); CREATE TABLE Q (k INTEGER PRIMARY KEY, nm TEXT(50));"
      "INSERT INTO P VALUES (1, 'p'); INSERT INTO Q VALUES (1, 'q');"
      "CREATE VIEW pq AS SELECT * FROM P UNION ALL SELECT * FROM Q;"
      "CREATE TABLE I (k INTEGER PRIMARY KEY, nm TEXT(50)); INSERT INTO I VALUES (1, 'i');"
      "CREATE TRIGGER keep BEFORE UPDATE ON I BEGIN SELECT RAISE(IGNORE); END;"
      "CREATE TRIGGER keep_rows BEFORE DELETE ON I BEGIN SELECT RAISE(IGNORE); END;"
      "CREATE TABLE D (k TEXT PRIMARY KEY, nm TEXT(50)); INSERT INTO D VALUES ('d', 'd'), ('e', 'e');");
  const String file = "select (select group_concat(ifnull(k, '-') || nm || ifnull(m, '-'), ' ') from T) || '/' ||"
                      " (select group_concat(k || nm) from P) || (select group_concat(k || nm) from Q) ||"
                      " (select group_concat(k || nm) from I) || (select group_concat(k || nm) from D)";
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(plain, sqlite3_close);
  // (D keyed again, read, then rebuilt without its key, every row twice.)
  const char* const kRebuilt =
      "CREATE TABLE Rebuilt AS SELECT * FROM D; DROP TABLE D; ALTER TABLE Rebuilt RENAME TO D;"
      " INSERT INTO D SELECT * FROM D";
  struct Case {
    const char* Sql;
    const char* Field;   // the field given a value; none: the record deleted
    const char* Words;
    const char* Tool = nullptr;   // a tool's change after the list was read
  } const cases[] = {
      {"select * from v", "nm",
       "这条记录不能修改：它的关键字段 k 有空值，而查询（视图、子查询或分组）没有给出它在文件中的行号："
       "文件中可能不止一行与它相同，无法确定是哪一行。"},
      {"select * from v", nullptr,
       "这条记录不能删除：它的关键字段 k 有空值，而查询（视图、子查询或分组）没有给出它在文件中的行号："
       "文件中可能不止一行与它相同，无法确定是哪一行。"},
      {"select * from pq", "nm", "这条记录不能修改：它读自几条查询合在一起（UNION）的结果，无法确定它是哪个数据表中的哪一行。"},
      {"select * from pq", nullptr,
       "这条记录不能删除：它读自几条查询合在一起（UNION）的结果，无法确定它是哪个数据表中的哪一行。"},
      {"select a.k, a.nm, b.nm as bn, b.m, b.g from T a join T b on b.n = a.n + 1", "g",
       "这条记录不能修改：查询不止一次读取数据表 T 中的行（把它与自己连接，或在子查询中再次读取），"
       "无法确定这条记录的各个字段来自哪一行。"},
      {"select I.k, I.nm, P.nm as pnm from I join P on P.k = I.k", "pnm",
       "字段\"pnm\"不能修改：它是数据表 P 的字段，这里的修改只写入数据表 I 的记录。"},
      {"select k, nm, nm || '!' as loud from I", "loud",
       "字段\"loud\"不能修改：它是查询计算出来的值，不是数据表中的字段，修改不会写入文件。"},
      {"select * from I", "nm",
       "没有保存对数据表 I 中行号为 1 的记录的修改：数据表 I 上数据库工具另加的触发器 keep 没有让它写入。"
       "文件中的这条记录保持修改以前的样子。"},
      {"select * from I", nullptr,
       "没有删除数据表 I 中行号为 1 的记录：数据表 I 上数据库工具另加的触发器 keep_rows 没有让它删除。"
       "文件中的这条记录保持原样。"},
      {"select * from D", "nm",
       "没有保存对数据表 D 中行号为 1 的记录的修改：文件中不止一行的关键字段 k 与它的相同，修改会写入每一行。"
       "这次修改没有写入，文件保持原样。",
       kRebuilt},
      {"select * from D", nullptr,
       "没有删除数据表 D 中行号为 1 的记录：文件中不止一行的关键字段 k 与它的相同，删除会删掉每一行。"
       "这次删除没有执行，文件保持原样。",
       kRebuilt},
  };
  for (const Case& c : cases) {
    for (TADOLockType lock : {ltOptimistic, ltBatchOptimistic}) {
      SCOPED_TRACE(String(c.Sql) + (c.Field ? String(" ") + c.Field : String(" deleted")) +
                   (lock == ltOptimistic ? " at once" : " in a batch"));
      if (c.Tool)
        ASSERT_EQ(sqlite3_exec(plain,
                               "DROP TABLE D; CREATE TABLE D (k TEXT PRIMARY KEY, nm TEXT(50));"
                               " INSERT INTO D VALUES ('d', 'd'), ('e', 'e')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
      auto d = Query(c.Sql, lock);
      d->Open();
      if (c.Tool) ASSERT_EQ(sqlite3_exec(plain, c.Tool, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(plain);
      const String fileNow = Scalar(file);
      String words;
      try {
        if (c.Field) {
          TField* f = d->FieldByName(c.Field);
          d->Edit();
          f->SetAsString("改");
          d->Post();
        } else {
          d->Delete();
        }
        if (lock == ltBatchOptimistic) d->UpdateBatch();
      } catch (const Exception& e) {
        words = e.Message();
      }
      EXPECT_EQ(words, c.Words);
      EXPECT_EQ(Scalar(file), fileNow);
      if (c.Field && d->FieldByName(c.Field)->FieldNo() > 0 && String(c.Words).find("字段") == 0)
        EXPECT_FALSE(d->FieldByName(c.Field)->CanModify());
    }
  }
}

// A table without rowid read through an index of its own (the index, then
// the key's b-tree) beside another table: each record is its one row,
// edited and deleted there.
TEST_F(AdoFixture, ATableWithoutRowidReadThroughAnIndexWritesItsOwnRow) {
  ChangeFileAsAToolDoes(
      "CREATE TABLE W (k TEXT PRIMARY KEY, n INT, m MEMO) WITHOUT ROWID; CREATE INDEX w_n ON W (n);"
      "INSERT INTO W VALUES ('a', 1, 'a 的备注'), ('b', 2, 'b 的备注'), ('c', 2, 'c 的备注'), ('d', 3, 'd 的备注');"
      "CREATE TABLE G (g INT); INSERT INTO G VALUES (2);");
  const String sql = "select W.k, W.n, W.m, G.g from W join G on G.g = W.n where W.n = 2";
  String plan;
  {
    sqlite3_stmt* st = nullptr;
    const String explain = "EXPLAIN QUERY PLAN " + Conn->TranslateSQL(sql, sql);
    ASSERT_EQ(sqlite3_prepare_v2(Conn->Handle(), explain.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
  }
  ASSERT_NE(plan.find("w_n"), String::npos) << plan.c_str();
  for (TADOLockType lock : {ltOptimistic, ltBatchOptimistic}) {
    SCOPED_TRACE(lock == ltOptimistic ? "at once" : "in a batch");
    Conn->BeginTrans();
    auto d = Query(sql, lock);
    d->Open();
    d->Next();
    d->Edit();
    d->FieldByName("m")->SetAsString("改");
    d->Post();
    d->First();
    d->Delete();
    if (lock == ltBatchOptimistic) d->UpdateBatch();
    EXPECT_EQ(Scalar("select group_concat(k || n || m, ' ') from (select * from W order by k)"),
              "a1a 的备注 c2改 d3d 的备注");
    Conn->RollbackTrans();
  }
}

// The key the file numbers itself (INTEGER PRIMARY KEY) is refused in
// words as it is given a value, where a field of it a window left
// writable was posted and the key never written; ClearFields keeps what no
// field may be given (that key, a joined table's field, a read-only
// field), so that the record shows the file's values and a post writes
// only what was cleared.
TEST_F(AdoFixture, AKeyTheFileNumbersIsRefusedAtItsEditAndClearFieldsKeepsWhatCannotBeGiven) {
  ChangeFileAsAToolDoes(
      "CREATE TABLE A (k INTEGER PRIMARY KEY AUTOINCREMENT, nm TEXT(50), q INT);"
      "CREATE TABLE B (k INTEGER PRIMARY KEY, nm TEXT(50));"
      "INSERT INTO A VALUES (1, 'a', 1), (2, 'b', 2); INSERT INTO B VALUES (1, '乙1'), (2, '乙2'), (7, '乙7');");
  const String file = "select (select group_concat(k || ':' || ifnull(nm, '-') || ':' || ifnull(q, '-'), ' ') from A)"
                      " || '/' || (select group_concat(k || nm, ' ') from B)";
  for (TADOLockType lock : {ltOptimistic, ltBatchOptimistic}) {
    SCOPED_TRACE(lock == ltOptimistic ? "at once" : "in a batch");
    auto d = Query("select A.k, A.nm, A.q, B.nm as bnm from A join B on B.k = A.k order by A.k", lock);
    d->Open();
    TField* key = d->FieldByName("k");
    key->SetReadOnly(false);   // (as a window's field declared without ReadOnly)
    const String before = Scalar(file);
    d->Edit();
    EXPECT_FALSE(key->CanModify());
    String words;
    try {
      key->SetAsInteger(7);
    } catch (const Exception& e) {
      words = e.Message();
    }
    const String refused = "字段\"k\"不能修改：它是文件给数据表 A 的每一行自动编的号，不能修改。";
    EXPECT_EQ(words, refused);
    d->FieldByName("q")->SetAsInteger(5);
    d->Post();
    if (lock == ltBatchOptimistic) d->UpdateBatch();
    EXPECT_EQ(Scalar(file), "1:a:5 2:b:2/1乙1 2乙2 7乙7");
    d->Next();
    d->Edit();
    d->FieldByName("q")->SetReadOnly(true);
    d->ClearFields();
    EXPECT_EQ(key->AsInteger(), 2);
    EXPECT_EQ(d->FieldByName("bnm")->AsString(), "乙2");
    EXPECT_EQ(d->FieldByName("q")->AsInteger(), 2);
    EXPECT_TRUE(d->FieldByName("nm")->IsNull());
    d->Post();
    if (lock == ltBatchOptimistic) d->UpdateBatch();
    EXPECT_EQ(Scalar(file), "1:a:5 2:-:2/1乙1 2乙2 7乙7");
    EXPECT_EQ(d->FieldByName("bnm")->AsString(), "乙2");
    d->FieldByName("q")->SetReadOnly(false);
    // A new record's is the file's to number too.
    d->Append();
    EXPECT_FALSE(key->CanModify());
    words.clear();
    try {
      key->SetAsInteger(7);
    } catch (const Exception& e) {
      words = e.Message();
    }
    EXPECT_EQ(words, refused);
    d->FieldByName("nm")->SetAsString("g");
    d->Post();
    if (lock == ltBatchOptimistic) d->UpdateBatch();
    const String added = Scalar("select max(k) from A");
    EXPECT_EQ(Scalar(file), "1:a:5 2:-:2 " + added + ":g:-/1乙1 2乙2 7乙7");
    Conn->Execute("delete from A where k > 2; update A set nm = 'b', q = 2 where k = 2; update A set q = 1 where k = 1");
    ASSERT_EQ(Scalar(file), before);
  }
}

TEST_F(AdoFixture, TransactionsRollBack) {
  Conn->BeginTrans();
  Conn->Execute("delete from Orders");
  Conn->BeginTrans();
  Conn->Execute("delete from Customers");
  Conn->RollbackTrans();
  EXPECT_EQ(Scalar("select count(*) from Customers"), "2");
  Conn->RollbackTrans();
  EXPECT_EQ(Scalar("select count(*) from Orders"), "3");
  EXPECT_THROW(Conn->CommitTrans(), EADOError);
}

TEST_F(AdoFixture, ParametersMustHaveValuesAndDateLiteralsAreNoMarkers) {
  // The time in the date literal has colons; only :c is a parameter.
  auto q = Query("select O_ID from Orders where O_OrderDate < #2024-02-29 13:00:00# and C_ID = :c order by O_ID");
  ASSERT_EQ(q->Parameters()->Count(), 1);
  try {
    q->Open();
    FAIL() << "opened with a parameter that has no value";
  } catch (EDatabaseError& e) {
    EXPECT_NE(e.Message().find("参数 'c'"), String::npos) << e.Message();
  }
  EXPECT_FALSE(q->Active());
  q->Parameters()->ParamByName("c")->SetValue(Variant(1));
  q->Open();
  EXPECT_EQ(q->RecordCount(), 2);
  // Null is a value: it matches nothing, and says nothing.
  q->Close();
  q->Parameters()->ParamByName("c")->Clear();
  q->Open();
  EXPECT_EQ(q->RecordCount(), 0);

  TADOCommand cmd;
  cmd.SetConnection(Conn.get());
  cmd.SetCommandText("update Orders set O_NO = :no where O_ID = :id");
  cmd.Parameters()->ParamByName("id")->SetValue(Variant(1));
  try {
    cmd.Execute();
    FAIL() << "executed with a parameter that has no value";
  } catch (EADOError& e) {
    EXPECT_NE(e.Message().find("参数 'no'"), String::npos) << e.Message();
  }
  EXPECT_EQ(Scalar("select O_NO from Orders where O_ID = 1"), "202401050001");
}

TEST_F(AdoFixture, SeveralStatementsRunAsOneTransaction) {
  const char* sql = "update Keys set AutoID = 100; insert into Orders (O_ID) values (1)";   // key 1 exists
  EXPECT_THROW(Conn->Execute(sql), EADOError);
  EXPECT_EQ(Scalar("select AutoID from Keys"), "7");   // the first statement is undone too
  EXPECT_FALSE(Conn->InTransaction());
  // Inside a transaction of the caller's, a failed command undoes only itself.
  Conn->BeginTrans();
  Conn->Execute("update Keys set AutoID = 8");
  EXPECT_THROW(Conn->Execute(sql), EADOError);
  EXPECT_EQ(Conn->Execute("update Keys set AutoID = AutoID + 1; update Keys set AutoID = AutoID * 2;"), 1);
  Conn->CommitTrans();
  EXPECT_EQ(Scalar("select AutoID from Keys"), "18");
}

// The statement an error keeps is the text as the caller wrote it (its
// parameter markers, Jet's literals), not the translation; the message
// quotes neither.
TEST_F(AdoFixture, ErrorsKeepTheSqlAsWritten) {
  struct Case {
    const char* Sql;
    const char* Quoted;
  };
  for (Case c : {Case{"select * from Orders where O_IsBack = True and nope = 1", "O_IsBack = True and nope"},
                 Case{"select * from Orders where O_ID = :id and nope = #2024-01-05#", ":id and nope = #2024-01-05#"},
                 Case{"select * from Orders where O_NO = \"open", "\"open"}}) {
    SCOPED_TRACE(c.Sql);
    auto q = Query(c.Sql);
    if (q->Parameters()->Count()) q->Parameters()->Items(0)->SetValue(Variant(1));
    try {
      q->Open();
      FAIL();
    } catch (EADOError& e) {
      EXPECT_NE(e.Statement().find(c.Quoted), String::npos) << e.Statement();
      EXPECT_EQ(e.Message().find(c.Quoted), String::npos) << e.Message();
    }
    TParams params;
    params.ParseSQL(c.Sql);
    for (Integer i = 0; i < params.Count(); ++i) params[i]->SetValue(Variant(1));
    try {
      Conn->Execute(c.Sql, params);
      FAIL();
    } catch (EADOError& e) {
      EXPECT_NE(e.Statement().find(c.Quoted), String::npos) << e.Statement();
      EXPECT_EQ(e.Message().find(c.Quoted), String::npos) << e.Message();
    }
  }
}

// Two users edit the same order: B read it before A saved.
TEST_F(AdoFixture, OptimisticWriteDetectsAChangeByAnotherUser) {
  for (TADOLockType lock : {ltOptimistic, ltBatchOptimistic}) {
    SCOPED_TRACE(lock == ltOptimistic ? "optimistic" : "batch");
    Conn->Execute("update Orders set O_NO = '202401050001', O_JE = 12.5 where O_ID = 1");
    auto a = Query("select * from Orders where O_ID = 1");
    auto b = Query("select * from Orders where O_ID = 1", lock);
    a->Open();
    b->Open();
    a->Edit();
    a->FieldByName("O_NO")->SetAsString("A");
    a->Post();
    b->Edit();
    b->FieldByName("O_NO")->SetAsString("B");
    String message;
    try {
      b->Post();
      if (lock == ltBatchOptimistic) b->UpdateBatch();
    } catch (EADOError& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, "找不到要更新的行: 上次读取之后它的某些值可能已被改变");
    EXPECT_EQ(Scalar("select O_NO from Orders where O_ID = 1"), "A");   // A's change stands
    // B's edit is kept to retry: still being edited, or still pending.
    EXPECT_EQ(b->FieldByName("O_NO")->AsString(), "B");
    if (lock == ltOptimistic) EXPECT_EQ(b->State(), dsEdit);
    else EXPECT_EQ(b->PendingCount(), 1);
    b->Cancel();
    if (lock == ltBatchOptimistic) b->CancelBatch();
    // A change of another column than A changed is no conflict.
    b->Edit();
    b->FieldByName("O_JE")->SetAsFloat(99);
    b->Post();
    if (lock == ltBatchOptimistic) b->UpdateBatch();
    EXPECT_EQ(Scalar("select O_NO || '/' || O_JE from Orders where O_ID = 1"), "A/99");
  }
  // A value the database keeps in another form than this program writes
  // (more decimals, a date without time) is the same value: no conflict.
  Conn->Execute("update Orders set O_JE = 12.50000001, O_OrderDate = '2024-01-05' where O_ID = 2");
  auto c = Query("select * from Orders where O_ID = 2");
  c->Open();
  c->Edit();
  c->FieldByName("O_JE")->SetAsFloat(13);
  c->FieldByName("O_OrderDate")->SetAsDateTime(EncodeDate(2024, 1, 6));
  c->Post();
  EXPECT_EQ(Scalar("select O_JE || ' ' || O_OrderDate from Orders where O_ID = 2"), "13 2024-01-06 00:00:00");
}

struct JetCase {
  const char* Sql;
  const char* Expected;   // group_concat of the first column, or a scalar
};

TEST_F(AdoFixture, JetConstructsRun) {
  std::vector<JetCase> cases = {
      {"select O_ID from Orders where O_OrderDate >= #2024-01-06# and O_OrderDate < #2024-02-01#;", "2"},
      {"select O_ID from Orders where O_OrderDate < #01/06/2024#", "1"},
      {"select O_ID from Orders where O_IsBack = True", "2"},
      {"select O_ID from Orders where O_IsBack = False order by O_ID", "1,3"},
      {"select O_ID from Orders where InStr('1;3;', CStr(C_ID) + ';') > 0 order by O_ID", "1,3"},
      {"select [O_NO] + '-' + [C_NO] from [Orders] o, [Customers] c where o.C_ID = c.C_ID and o.O_ID = 1",
       "202401050001-C1"},
      {"select C_NO & ':' & C_Name from Customers where C_ID = 2", "C2:O'Brien"},
      {"select C_Name from Customers where C_Name = \"张三\"", "张三"},
      {"select C_NO from Customers where C_Name like '*Bri?n'", "C2"},
      {"select O_NO from Orders where O_NO like '20240105%'", "202401050001"},
      {"select top 2 O_ID from Orders order by O_ID desc", "3,2"},
      {"select Len(C_Name) from Customers where C_ID = 1", "2"},
      {"select Mid(O_NO, 9, 4) from Orders where O_ID = 2", "0001"},
      {"select Left(C_Name, 1) || Right(O_NO, 2) from Orders, Customers where Orders.C_ID = Customers.C_ID and O_ID = 1",
       "张01"},
      {"select IIf(O_IsBack, 'back', 'sale') from Orders where O_ID = 2", "back"},
      {"select Orders.O_ID from (Customers INNER JOIN Orders ON Customers.C_ID = Orders.C_ID) "
       "INNER JOIN Orders_d ON Orders.O_ID = Orders_d.O_ID where Orders_d.P_ID = 11",
       "1"},
      {"select count(*) from Orders where O_OrderDate <= Now() and O_OrderDate >= #2000-1-1#", "3"},
      {"select Format(123456789012345678, '#,##0')", "123,456,789,012,345,678"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    auto q = Query(c.Sql);
    ASSERT_NO_THROW(q->Open());
    String got;
    while (!q->Eof()) {
      got += (got.empty() ? "" : ",") + q->Fields()[0]->AsString();
      q->Next();
    }
    EXPECT_EQ(got, c.Expected);
  }
}

TEST(JetTranslator, RewritesOnlyOutsideLiterals) {
  EXPECT_EQ(TranslateJetSQL("select * from T where d = #2024-01-05# and f = True;"),
            "select * from T where d = '2024-01-05 00:00:00' and f = 1");
  EXPECT_EQ(TranslateJetSQL("select 'True & #x#' from T where a & b"),
            "select 'True & #x#' from T where jet_concat(a, b, 0)");
  EXPECT_EQ(TranslateJetSQL("select \"it's\""), "select 'it''s' AS \"\"\"it's\"\"\"");
  // A column the translation writes otherwise keeps the name it is written with.
  EXPECT_EQ(TranslateJetSQL("select a + b from T"), "select jet_arith(a, '+', b, 0) AS \"a + b\" from T");
  EXPECT_EQ(TranslateJetSQL("select 1 + 2 * 3, 'a' + 'b', 'a' & 'b', 1 - -1, 2--1"),
            "select 1 + 2 * 3, 'a' || 'b' AS \"'a' + 'b'\", 'a' || 'b' AS \"'a' & 'b'\", 1 - -1, 2- -1 AS \"2--1\"");
  EXPECT_EQ(TranslateJetSQL("select CStr(a) + ';' from T"), "select jet_cstr(a) || ';' AS \"CStr(a) + ';'\" from T");
  EXPECT_EQ(TranslateJetSQL("select CStr(a) + ';' x, b [y] from T"), "select jet_cstr(a) || ';' x, b [y] from T");
  EXPECT_EQ(TranslateJetSQL("select top 5 a from [My Table]"), "select a from [My Table] LIMIT 5");
  EXPECT_EQ(TranslateJetSQL("select * from T where n like 'a*b?'"), "select * from T where jet_like(n, 'a*b?')");
  EXPECT_THROW(TranslateJetSQL("select #2024-13-45#"), EADOError);
  EXPECT_THROW(TranslateJetSQL("select 'open"), EADOError);
}

TEST(JetTranslator, PlusJoinsTextAfterNestedCalls) {
  // Texts on both sides join; a side of unknown kind is decided by its value.
  EXPECT_EQ(TranslateJetSQL("select CStr(Len(a) + 1) + 'x' + Mid(b, (1), 2) as v from T"),
            "select jet_cstr(jet_len(a) + 1) || 'x' || jet_mid(b, (1), 2) as v from T");
  EXPECT_EQ(TranslateJetSQL("select CStr(a) + 'x' + (b + c) as v from T"),
            "select jet_arith(jet_cstr(a) || 'x', '+', jet_arith(b, '+', c, 0), 0) as v from T");
  EXPECT_EQ(TranslateJetSQL("select Mid(a, (1), 2) + b as v from T"),
            "select jet_arith(jet_mid(a, (1), 2), '+', b, 0) as v from T");
  // A chain of one level is one call, also through parentheses.
  EXPECT_EQ(TranslateJetSQL("select ((a + b) - c) + d as v from T"),
            "select jet_arith(a, '+', b, '-', c, '+', d, 0) as v from T");
}

TEST_F(AdoFixture, OutOfRangeConversionsFailInsideTheStatement) {
  struct Case {
    const char* Sql;
    const char* Result;   // nullptr: the conversion fails
  };
  std::vector<Case> cases = {
      {"select CLng(2147483647.4)", "2147483647"},
      {"select CLng(-2.5) || ' ' || CLng(3.5)", "-2 4"},   // ties to even
      {"select CInt(32767)", "32767"},
      {"select CCur(1.23456)", "1.2346"},
      {"select CLng(2147483648)", nullptr},
      {"select CLng(1e30)", nullptr},
      {"select CInt(32768)", nullptr},
      {"select CInt(-40000.2)", nullptr},
      {"select CCur(1e15)", nullptr},
      {"select CCur(-1e300)", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    if (c.Result) {
      EXPECT_EQ(Scalar(c.Sql), c.Result);
      continue;
    }
    try {
      Scalar(c.Sql);
      FAIL() << "no error";
    } catch (EADOError& e) {
      EXPECT_NE(e.Message().find("溢出"), String::npos) << e.Message();
      EXPECT_EQ(e.Statement(), c.Sql);
    }
  }
  // The connection works on after the failures.
  EXPECT_EQ(Scalar("select CLng(O_JE) from Orders where O_ID = 2"), "100");
}

TEST(JetTranslator, StorageDateForm) {
  EXPECT_EQ(DateTimeToISO(EncodeDate(2024, 1, 5) + EncodeTime(13, 4, 5, 600)), "2024-01-05 13:04:06");
  TDateTime d;
  ASSERT_TRUE(ISOToDateTime("2024-01-05 13:04:06", d));
  EXPECT_EQ(DateTimeToISO(d), "2024-01-05 13:04:06");
  ASSERT_TRUE(ISOToDateTime("2024-01-05", d));
  EXPECT_EQ(d, EncodeDate(2024, 1, 5));
  EXPECT_FALSE(ISOToDateTime("2024-02-30", d));
  EXPECT_FALSE(ISOToDateTime("hello", d));
  // The storage form is read to the very value the date functions give.
  struct Case {
    const char* Text;
    int Y, M, D, H, N, S;   // Y == 0: not a date
  };
  for (Case c : {Case{"2024-02-29 23:59:59", 2024, 2, 29, 23, 59, 59}, Case{"0001-01-01 00:00:00", 1, 1, 1, 0, 0, 0},
                 Case{"9999-12-31 12:30:01", 9999, 12, 31, 12, 30, 1}, Case{"1899-12-30 06:00:00", 1899, 12, 30, 6, 0, 0},
                 Case{"1899-12-29 06:00:00", 1899, 12, 29, 6, 0, 0}, Case{"1642-05-01 18:00:00", 1642, 5, 1, 18, 0, 0},
                 Case{"2000-03-01 00:00:00", 2000, 3, 1, 0, 0, 0}, Case{"1900-02-28 00:00:00", 1900, 2, 28, 0, 0, 0},
                 Case{"2023-02-29 00:00:00", 0}, Case{"1900-02-29 00:00:00", 0}, Case{"2024-04-31 00:00:00", 0},
                 Case{"2024-01-01 24:00:00", 0}, Case{"2024-13-01 00:00:00", 0}, Case{"0000-01-01 00:00:00", 0},
                 Case{"2024-01-0a 00:00:00", 0}, Case{"2024-0:-05 00:00:00", 0}, Case{"2024/01/05 00:00:00", 0},
                 Case{"2024-01-05 1a:00:00", 0}, Case{"2024-01-05 00:60:00", 0}, Case{"2024-01-05 00:00:60", 0},
                 Case{"2024-01-05 00:00:5/", 0}, Case{"2024-01-05 00:00:0\xb9", 0}, Case{"2024-01-00 00:00:00", 0},
                 Case{"2024-00-05 00:00:00", 0}, Case{"2000-02-29 00:00:00", 2000, 2, 29, 0, 0, 0},
                 Case{"2024-12-31 23:59:59", 2024, 12, 31, 23, 59, 59}, Case{"2024-01-31 00:00:00", 2024, 1, 31, 0, 0, 0}}) {
    SCOPED_TRACE(c.Text);
    if (c.Y == 0) {
      EXPECT_FALSE(ISOToDateTime(c.Text, d));
      continue;
    }
    ASSERT_TRUE(ISOToDateTime(c.Text, d));
    EXPECT_EQ(d, EncodeDateTime(Word(c.Y), Word(c.M), Word(c.D), Word(c.H), Word(c.N), Word(c.S), 0));
    EXPECT_EQ(DateTimeToISO(d), c.Text);
    // (the same through the general reader, past the storage form's own)
    ASSERT_TRUE(ISOToDateTime(String(c.Text).substr(0, 16), d));
    EXPECT_EQ(DateTimeToISO(d), String(c.Text).substr(0, 16) + ":00");
  }
  // Written to the nearest second, also across midnight before 1899-12-30
  // and at the end of 9999; a date before year 1 or after 9999 has no
  // storage form at all.
  EXPECT_EQ(DateTimeToISO(EncodeDateTime(1899, 12, 29, 23, 59, 59, 600)), "1899-12-30 00:00:00");
  EXPECT_EQ(DateTimeToISO(EncodeDateTime(1899, 12, 28, 23, 59, 59, 600)), "1899-12-29 00:00:00");
  EXPECT_EQ(DateTimeToISO(EncodeDateTime(2024, 12, 31, 23, 59, 59, 500)), "2025-01-01 00:00:00");
  EXPECT_EQ(DateTimeToISO(EncodeDateTime(9999, 12, 31, 23, 59, 59, 700)), "9999-12-31 23:59:59");
  EXPECT_EQ(DateTimeToISO(MinDateTime), "0001-01-01 00:00:00");
  EXPECT_EQ(DateTimeToISO(MinDateTime - 0.5), "0001-01-01 12:00:00");
  // 3/256 of a day is exactly 00:16:52.5: the half second rounds up, in
  // either sign, as milliseconds do.
  EXPECT_EQ(DateTimeToISO(2 + 3.0 / 256), "1900-01-01 00:16:53");
  EXPECT_EQ(DateTimeToISO(-1 - 3.0 / 256), "1899-12-29 00:16:53");
  for (TDateTime bad : {MinDateTime - 1, MinDateTime - 1.5, EncodeDate(9999, 12, 31) + 1, 1e300, std::nan("")})
    EXPECT_THROW(DateTimeToISO(bad), EADOError) << bad;
}

}  // namespace

// ---------------------------------------------------------------------------
// Form files: a data module's components written and read back.

namespace {

class TTestModule : public TComponent {
  TOVANI_CLASS(TTestModule, TComponent)
 public:
  using TComponent::TComponent;
  void d_OrdersAfterInsert(TDataSet* ds) { ++Inserts; ds->FieldByName("O_NO")->SetAsString("new"); }
  int Inserts = 0;
};

}  // namespace

TOVANI_IMPLEMENT_CLASS_FACTORY(TTestModule, TComponent)
TOVANI_PUBLISHED(TTestModule) { Method("d_OrdersAfterInsert", &TTestModule::d_OrdersAfterInsert); }

namespace {

TEST_F(AdoFixture, ComponentsStreamWithFieldsParametersAndHandlers) {
  TTestModule module;
  auto* conn = new TADOConnection(&module);
  conn->SetName("conn");
  conn->SetLoginPrompt(false);
  conn->SetConnectionString(Conn->ConnectionString());
  auto* orders = new TADODataSet(&module);
  orders->SetName("d_Orders");
  orders->SetConnection(conn);
  orders->SetLockType(ltBatchOptimistic);
  orders->SetCommandText("select * from Orders where O_ID >= :o_id");
  orders->Parameters()->ParamByName("o_id")->SetDataType(ftInteger);
  orders->Parameters()->ParamByName("o_id")->SetValue(Variant(2));
  SetMethodProp(orders, "AfterInsert", TMethod{{}, &module, "d_OrdersAfterInsert"});
  for (const char* name : {"O_ID", "O_NO", "O_JE"}) {
    TField* f = name == String("O_JE") ? static_cast<TField*>(new TBCDField(&module))
                                       : name == String("O_ID") ? static_cast<TField*>(new TIntegerField(&module))
                                                                : static_cast<TField*>(new TWideStringField(&module));
    f->SetName(String("d_Orders") + name);
    f->SetFieldName(name);
    f->SetDataSet(orders);
  }
  static_cast<TBCDField*>(orders->FieldByName("O_JE"))->SetDisplayFormat("\xEF\xBF\xA5#.00");
  auto* src = new TDataSource(&module);
  src->SetName("ds_Orders");
  src->SetDataSet(orders);
  conn->Open();
  orders->Open();

  TMemoryStream stream;
  WriteComponentToStream(&stream, &module);
  stream.SetPosition(0);
  TTestModule copy;
  ReadComponentFromStream(&stream, &copy);

  auto* conn2 = dynamic_cast<TADOConnection*>(copy.FindComponent("conn"));
  auto* orders2 = dynamic_cast<TADODataSet*>(copy.FindComponent("d_Orders"));
  auto* src2 = dynamic_cast<TDataSource*>(copy.FindComponent("ds_Orders"));
  ASSERT_TRUE(conn2 && orders2 && src2);
  EXPECT_TRUE(conn2->Connected());   // connected and opened once loaded
  EXPECT_TRUE(orders2->Active());
  EXPECT_EQ(orders2->Connection(), conn2);
  EXPECT_EQ(src2->DataSet(), orders2);
  EXPECT_EQ(orders2->LockType(), ltBatchOptimistic);
  EXPECT_EQ(orders2->Parameters()->ParamByName("o_id")->DataType(), ftInteger);
  EXPECT_EQ(orders2->Parameters()->Count(), 1);
  orders2->Parameters()->ParamByName("o_id")->SetValue(Variant(2));
  orders2->Requery();
  EXPECT_EQ(orders2->RecordCount(), 2);   // O_ID >= 2
  ASSERT_EQ(orders2->FieldCount(), 3);    // the persistent fields only
  EXPECT_FALSE(orders2->DefaultFields());
  EXPECT_EQ(orders2->Fields()[2]->Owner(), &copy);
  EXPECT_EQ(static_cast<TBCDField*>(orders2->FieldByName("O_JE"))->DisplayFormat(), "\xEF\xBF\xA5#.00");
  orders2->Append();
  EXPECT_EQ(copy.Inserts, 1);
  EXPECT_EQ(orders2->FieldByName("O_NO")->AsString(), "new");
  orders2->Cancel();
}

}  // namespace

namespace {

TEST_F(AdoFixture, ParameterValuesRoundTripThroughTextForms) {
  TTestModule module;
  module.SetName("Module");
  auto* q = new TADOQuery(&module);
  q->SetName("q");
  q->SQL()->SetText("select * from Orders where O_ID = :id and O_NO = :no or O_JE = :je or C_ID = :c");
  ASSERT_EQ(q->Parameters()->Count(), 4);
  q->Parameters()->ParamByName("id")->SetDataType(ftInteger);
  q->Parameters()->ParamByName("id")->SetValue(Variant::Null());
  q->Parameters()->ParamByName("no")->SetValue(Variant("单号'1"));
  q->Parameters()->ParamByName("je")->SetValue(Variant(2.5));
  q->Parameters()->ParamByName("c")->SetValue(Variant(7));
  String text = ComponentToText(&module);
  EXPECT_NE(text.find("Value = Null"), String::npos) << text;

  TTestModule copy;
  ReadComponentFromText(text, &copy);
  auto* q2 = dynamic_cast<TADOQuery*>(copy.FindComponent("q"));
  ASSERT_TRUE(q2);
  TParams* p = q2->Parameters();
  ASSERT_EQ(p->Count(), 4);
  EXPECT_TRUE(p->ParamByName("id")->Value().IsNull());
  EXPECT_EQ(p->ParamByName("id")->DataType(), ftInteger);
  EXPECT_EQ(p->ParamByName("no")->AsString(), "单号'1");
  EXPECT_DOUBLE_EQ(p->ParamByName("je")->AsFloat(), 2.5);
  EXPECT_EQ(p->ParamByName("c")->AsInteger(), 7);

  // As form files list them: the parameters before the SQL that names them.
  TTestModule hand;
  ReadComponentFromText(
      "object Module: TTestModule\n"
      "  object q: TADOQuery\n"
      "    Parameters = <\n"
      "      item\n"
      "        Name = 'id'\n"
      "        DataType = ftInteger\n"
      "        Size = -1\n"
      "        Value = Null\n"
      "      end\n"
      "      item\n"
      "        Name = 'no'\n"
      "        Value = 'A1'\n"
      "      end>\n"
      "    SQL.Strings = (\n"
      "      'select * from Orders where O_ID = :id or O_NO = :no')\n"
      "  end\n"
      "end\n",
      &hand);
  auto* q3 = dynamic_cast<TADOQuery*>(hand.FindComponent("q"));
  ASSERT_TRUE(q3);
  ASSERT_EQ(q3->Parameters()->Count(), 2);
  EXPECT_TRUE(q3->Parameters()->ParamByName("id")->Value().IsNull());
  EXPECT_EQ(q3->Parameters()->ParamByName("id")->DataType(), ftInteger);
  EXPECT_EQ(q3->Parameters()->ParamByName("no")->AsString(), "A1");
}

}  // namespace

// A table of every kind the operators meet, Nulls included.
class JetMeaning : public AdoFixture {
 protected:
  void SetUp() override {
    AdoFixture::SetUp();
    Conn->Execute(
        "CREATE TABLE Items (ID LONG PRIMARY KEY, Name TEXT(20), Code TEXT(20), Qty LONG, Price CURRENCY, "
        "D DATETIME, Flag YESNO);"
        "INSERT INTO Items VALUES (1, 'abc', 'C001', 3, 2.5, '2024-01-04 00:00:00', 1),"
        "  (2, 'abd', NULL, 4, NULL, '2024-01-05 00:00:00', 0),"
        "  (3, NULL, 'C1#', 4, 10, NULL, 1),"
        "  (4, '5', 'X', NULL, 0.25, '2024-01-03 12:00:00', 0)");
  }
  // The first column of every row, joined by ","; Null as "<null>".
  String Column(const String& sql) {
    auto q = Query(sql);
    q->Open();
    String got;
    for (; !q->Eof(); q->Next()) {
      TField* f = q->Fields()[0];
      got += (got.empty() ? "" : ",") + (f->IsNull() ? String("<null>") : f->AsString());
    }
    return got;
  }
};

TEST_F(JetMeaning, OperatorsMeanWhatJetMeans) {
  std::vector<JetCase> cases = {
      // + adds when a number is on either side, joins two texts.
      {"select Nz(Qty, 0) + 1 from Items order by ID", "4,5,5,1"},
      {"select '5' + 1", "6"},
      {"select Name + 1 from Items where ID = 4", "6"},
      {"select Name + Code from Items order by ID", "abcC001,<null>,<null>,5X"},
      {"select Qty + Price from Items where ID = 1", "5.5"},
      {"select 'a' + 'b'", "ab"},
      // / divides exactly, \ and Mod on whole numbers.
      {"select Qty / 2 from Items order by ID", "1.5,2,2,<null>"},
      {"select 7 \\ 2, 0", "3"},
      {"select -7 \\ 2", "-3"},
      {"select 7 Mod 3 + 1", "2"},
      {"select 2.5 \\ 1", "2"},
      // & takes a Null side as "".
      {"select Name & Code from Items order by ID", "abcC001,abd,C1#,5X"},
      {"select Name & Null from Items where ID = 3", "<null>"},
      {"select ';' & CStr(Qty) & ';' from Items order by ID", ";3;,;4;,;4;,;;"},
      {"select Price & '' from Items where ID = 4", "0.25"},
      // Jet's own wildcards.
      {"select ID from Items where Code like 'C0[01]*' order by ID", "1"},
      {"select ID from Items where Code like '*#*' order by ID", "1,3"},
      {"select ID from Items where Code like 'C1[#]' order by ID", "3"},
      {"select ID from Items where Code like '[!C]*' order by ID", "4"},
      {"select ID from Items where Name not like '[a-b]b[c-z]' order by ID", "4"},
      {"select ID from Items where Name like 'AB?' order by ID", "1,2"},
      {"select ID from Items where Code like 'c%' order by ID", "1,3"},
      // TOP n gives every row tied with the n-th.
      {"select top 1 ID from Items order by Qty desc, Name", "3"},
      {"select top 1 ID from Items order by Qty desc", "2,3"},
      {"select top 2 ID from Items order by ID desc", "4,3"},
      {"select top 1 ID from Items where Qty < 10 order by Qty", "1"},
      // No "--" remark: two minus signs.
      {"select ID from Items where Qty--1 = 5", "2,3"},
      {"select ID from Items where Qty = 2 -- 1", "1"},
      // A date and days make a date.
      {"select ID from Items where D + 1 > #2024-01-05# order by ID", "2"},
      {"select ID from Items where D < #2024-01-05# + 1 order by ID", "1,2,4"},
      {"select D - 1 from Items where ID = 1", "2024-01-03 00:00:00"},
      {"select #2024-01-05# - D from Items where ID = 4", "1.5"},
      {"select ID from Items where D >= #2024-01-04# and D < #2024-01-05# order by ID", "1"},
      {"select ID from Items where Flag = True order by ID", "1,3"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
}

TEST_F(JetMeaning, WhatCannotBeMeantIsRefused) {
  struct Case {
    const char* Sql;
    const char* Message;
  };
  std::vector<Case> cases = {
      {"select Code + 1 from Items where ID = 1", "类型不匹配"},
      {"select Qty / 0 from Items", "除数为零"},
      {"select Qty \\ 0 from Items", "除数为零"},
      {"select ID from Items where Name like 'a[bc'", "无效的模式字符串"},
      {"select top 1 ID from Items order by 1", "TOP"},
      {"select top 50 percent ID from Items", "PERCENT"},
      {"select Name from Items where ID = 1 /* open", "注释"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    try {
      Column(c.Sql);
      ADD_FAILURE() << "no error";
    } catch (EADOError& e) {
      EXPECT_NE(e.Message().find(c.Message), String::npos) << e.Message();
      EXPECT_EQ(e.Statement(), c.Sql);
    }
  }
  // Nesting deeper than the translator goes is an error, not a crash; the
  // deepest that SQLite itself takes still runs.
  EXPECT_THROW(Column("select " + String(100000, '(') + "1" + String(100000, ')')), EADOError);
  EXPECT_EQ(Column("select " + String(50, '(') + "1 + 1" + String(50, ')')), "2");
}

// ---------------------------------------------------------------------------
// Random expressions over a small table, each run through the translation
// on SQLite and compared with a model of Jet's rules for its operators.

struct JetModelValue {
  enum Kind { Null, Num, Text, Date, Err } K = Null;
  double N = 0;
  String S;
};
using JetRow = std::vector<JetModelValue>;   // T, I, C, D, B
using JetEval = std::function<JetModelValue(const JetRow&)>;

JetModelValue MNum(double n) { return {JetModelValue::Num, n, {}}; }
JetModelValue MText(const String& s) { return {JetModelValue::Text, 0, s}; }
JetModelValue MDate(double d) { return {JetModelValue::Date, d, {}}; }
JetModelValue MErr() { return {JetModelValue::Err, 0, {}}; }

// A number from a value: a text must read as one.
bool MToNum(const JetModelValue& v, double& n) {
  if (v.K == JetModelValue::Num || v.K == JetModelValue::Date) { n = v.N; return true; }
  Extended x;
  if (v.K == JetModelValue::Text && TryStrToFloat(Trim(v.S), x)) { n = double(x); return true; }
  return false;
}

JetModelValue MArith(char op, const JetModelValue& a, const JetModelValue& b) {
  if (a.K == JetModelValue::Err || b.K == JetModelValue::Err) return MErr();
  if (a.K == JetModelValue::Null || b.K == JetModelValue::Null) return {};
  if (op == '+' && a.K == JetModelValue::Text && b.K == JetModelValue::Text) return MText(a.S + b.S);
  double x, y;
  if (!MToNum(a, x) || !MToNum(b, y)) return MErr();
  bool ad = a.K == JetModelValue::Date, bd = b.K == JetModelValue::Date;
  // A date outside 0001-01-01 to 9999-12-31 has no value.
  auto date = [](double d) { return d > -693594.0 && d < 2958466.0 ? MDate(d) : MErr(); };
  switch (op) {
    case '+': return ad || bd ? date(x + y) : MNum(x + y);
    case '-': return ad != bd ? date(x - y) : MNum(x - y);
    case '*': return MNum(x * y);
    case '/': return y == 0 ? MErr() : MNum(x / y);
    default: {   // '\': both rounded half to even, the quotient cut toward zero
      double p = std::nearbyint(x), q = std::nearbyint(y);
      if (std::fabs(p) > 9.2e18 || std::fabs(q) > 9.2e18) return MErr();   // beyond a whole number
      return q == 0 ? MErr() : MNum(std::trunc(p / q));
    }
  }
}

// A number as Jet writes it: the digits the program writes, an exponent
// with its sign and two digits or more (1E+20, 1.5E-07).
String MNumberText(double n) {
  String s = FloatToStr(n);
  size_t e = s.find('E');
  if (e == String::npos) return s;
  int exponent = std::atoi(s.c_str() + e + 1);
  char buf[16];
  std::snprintf(buf, sizeof buf, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return s.substr(0, e) + buf;
}

String MAsText(const JetModelValue& v) {
  switch (v.K) {
    case JetModelValue::Num: return MNumberText(v.N);
    case JetModelValue::Date: return DateTimeToStr(v.N);
    case JetModelValue::Text: return v.S;
    default: return String();
  }
}

JetModelValue MConcat(const JetModelValue& a, const JetModelValue& b) {
  if (a.K == JetModelValue::Err || b.K == JetModelValue::Err) return MErr();
  if (a.K == JetModelValue::Null && b.K == JetModelValue::Null) return {};
  return MText(MAsText(a) + MAsText(b));
}

// A text as Jet compares it: full-width Latin letters (U+FF21 to U+FF3A,
// U+FF41 to U+FF5A) as ASCII ones, letters in upper case (the test's texts
// are otherwise ASCII).
String MFold(const String& s) {
  String out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = (unsigned char)s[i];
    if (c == 0xEF && i + 2 < s.size() && ((unsigned char)s[i + 1] == 0xBC || (unsigned char)s[i + 1] == 0xBD)) {
      unsigned cp = 0xF000 | ((unsigned char)s[i + 1] & 0x3F) << 6 | ((unsigned char)s[i + 2] & 0x3F);
      if ((cp >= 0xFF21 && cp <= 0xFF3A) || (cp >= 0xFF41 && cp <= 0xFF5A)) {
        out += char(std::toupper(int(cp - 0xFEE0)));
        i += 2;
        continue;
      }
    }
    out += char(std::toupper(c));
  }
  return out;
}

// Jet's LIKE, written plainly: recursion over the pattern; letters of
// either case alike (the test's texts are ASCII).
bool MLike(const String& t, size_t ti, const String& p, size_t pi) {
  if (pi == p.size()) return ti == t.size();
  char pc = p[pi];
  if (pc == '*' || pc == '%') {
    for (size_t k = ti; k <= t.size(); ++k)
      if (MLike(t, k, p, pi + 1)) return true;
    return false;
  }
  if (ti == t.size()) return false;
  char tc = char(std::toupper((unsigned char)t[ti]));
  bool ok;
  size_t next = pi + 1;
  if (pc == '?' || pc == '_') ok = true;
  else if (pc == '#') ok = std::isdigit((unsigned char)tc);
  else if (pc == '[') {
    size_t close = p.find(']', pi + 1);
    String list = p.substr(pi + 1, close - pi - 1);
    bool negate = !list.empty() && list[0] == '!';
    if (negate) list.erase(0, 1);
    bool in = false;
    for (size_t k = 0; k < list.size(); ++k) {
      char lo = char(std::toupper((unsigned char)list[k])), hi = lo;
      if (k + 2 < list.size() && list[k + 1] == '-') hi = char(std::toupper((unsigned char)list[k += 2]));
      in = in || (tc >= lo && tc <= hi);
    }
    ok = in != negate;
    next = close + 1;
  } else {
    ok = tc == char(std::toupper((unsigned char)pc));
  }
  return ok && MLike(t, ti + 1, p, next);
}

// A value as the log shows it.
String LogText(const JetModelValue& v) {
  switch (v.K) {
    case JetModelValue::Null: return "<null>";
    case JetModelValue::Text: return "'" + v.S + "'";
    default: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", v.N);
      return buf;
    }
  }
}

// The statement with the names of `names` in backquotes (outside texts and
// dates), as some database tools write every name.
String Backquoted(const String& jet, std::initializer_list<const char*> names) {
  String out;
  size_t i = 0;
  auto word = [&](size_t k) { return k < jet.size() && (std::isalnum((unsigned char)jet[k]) || jet[k] == '_'); };
  while (i < jet.size()) {
    const char c = jet[i];
    size_t e = i + 1;
    if (c == '\'' || c == '#') {
      e = jet.find(c, i + 1);
      e = e == String::npos ? jet.size() : e + 1;
    } else if (std::isalpha((unsigned char)c) || c == '_') {
      while (word(e)) ++e;
      const String w = jet.substr(i, e - i);
      bool name = e >= jet.size() || jet[e] != '(';
      bool listed = false;
      for (const char* n : names) listed = listed || w == n;
      out += name && listed ? "`" + w + "`" : w;
      i = e;
      continue;
    } else if (std::isdigit((unsigned char)c)) {
      while (word(e) || (e < jet.size() && jet[e] == '.')) ++e;
    }
    out += jet.substr(i, e - i);
    i = e;
  }
  return out;
}

struct JetGen {
  unsigned Seed;
  unsigned Next(unsigned n) {   // a small fixed generator: the same cases on every machine
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 16) % n;
  }
  struct Node {
    String first;   // the SQL text
    JetEval second;
    int Level = 0;   // the binding of its outer operator (Jet's order); 0 for a leaf or a call
  };
  // An operand's text: without parentheses where Jet's order of the
  // operators gives the same tree (now and then), else in them.
  String Operand(const Node& n, int level, bool right) {
    bool bare = n.Level == 0 || ((n.Level > level || (n.Level == level && !right)) && Next(2) == 0);
    return bare ? n.first : "(" + n.first + ")";
  }
  // An expression of any kind; `numeric` keeps to numbers (for comparisons).
  Node Expr(int depth, bool numeric) {
    if (depth == 0 || Next(3) == 0) return Leaf(numeric);
    unsigned pick = Next(numeric ? 6 : 8);
    if (pick == 5 && !numeric) {   // Nz of two numbers
      Node a = Expr(depth - 1, true), b = Expr(depth - 1, true);
      return {"Nz(" + a.first + ", " + b.first + ")", [a, b](const JetRow& r) {
                JetModelValue x = a.second(r), y = b.second(r);
                if (x.K == JetModelValue::Err || y.K == JetModelValue::Err) return MErr();
                return x.K == JetModelValue::Null ? y : x;
              }, 0};
    }
    if (pick == 6) {
      Node a = Expr(depth - 1, false), b = Expr(depth - 1, false);
      return {Operand(a, 5, false) + " & " + Operand(b, 5, true),
              [a, b](const JetRow& r) { return MConcat(a.second(r), b.second(r)); }, 5};
    }
    if (pick == 7) {
      // Nz of a column with a value of the column's own kind.
      static const char* const nz[] = {"Nz(T, 'x')", "Nz(I, 0)", "Nz(C, 1.5)", "Nz(D, #2024-01-05#)", "Nz(B, 0)"};
      unsigned c = Next(5);
      JetModelValue other = c == 0 ? MText("x") : c == 1 ? MNum(0) : c == 2 ? MNum(1.5)
                          : c == 3 ? MDate(EncodeDate(2024, 1, 5)) : MNum(0);
      return {nz[c], [c, other](const JetRow& r) { return r[c].K == JetModelValue::Null ? other : r[c]; }, 0};
    }
    if (pick == 5) {
      Node a = Expr(depth - 1, numeric), b = Expr(depth - 1, numeric);
      return {"Nz(" + a.first + ", " + b.first + ")", [a, b](const JetRow& r) {
                JetModelValue x = a.second(r), y = b.second(r);
                if (x.K == JetModelValue::Err || y.K == JetModelValue::Err) return MErr();
                return x.K == JetModelValue::Null ? y : x;
              }, 0};
    }
    static const char ops[] = {'+', '-', '*', '/', '\\'};
    static const int levels[] = {6, 6, 9, 9, 8};
    char op = ops[pick];
    int level = levels[pick];
    Node a = Expr(depth - 1, numeric), b = Expr(depth - 1, numeric);
    return {Operand(a, level, false) + " " + op + " " + Operand(b, level, true),
            [a, b, op](const JetRow& r) { return MArith(op, a.second(r), b.second(r)); }, level};
  }
  Node Leaf(bool numeric) {
    unsigned pick = Next(numeric ? 12 : 17);
    auto column = [](const char* name, size_t i) { return Node{name, [i](const JetRow& r) { return r[i]; }, 0}; };
    // A function of one column: Null for Null, else f of its value.
    auto of = [](const char* sql, size_t i, std::function<JetModelValue(double)> f) {
      return Node{sql, [i, f](const JetRow& r) { return r[i].K == JetModelValue::Null ? r[i] : f(r[i].N); }, 0};
    };
    switch (pick) {
      case 0: return column("I", 1);
      case 1: return column("C", 2);
      case 2: return column("B", 4);
      case 3: return {"3", [](const JetRow&) { return MNum(3); }, 0};
      case 4: return {"0.5", [](const JetRow&) { return MNum(0.5); }, 0};
      case 5: return {"-2", [](const JetRow&) { return MNum(-2); }, 0};
      // Conversions of a date take its day number.
      case 6: return of("CDbl(D)", 3, [](double d) { return MNum(d); });
      case 7: return of("CLng(D)", 3, [](double d) { return MNum(std::nearbyint(d)); });
      // Round to even, the natural logarithm.
      case 8: return of("Round(C, 1)", 2, [](double c) { return MNum(std::nearbyint(c * 10) / 10); });
      case 9: return of("Round(I / 2)", 1, [](double i) { return MNum(std::nearbyint(i / 2)); });
      case 10: return of("Log(Abs(I) + 1)", 1, [](double i) { return MNum(std::log(std::fabs(i) + 1)); });
      case 11: return Next(2) ? Node{"1.5E+20", [](const JetRow&) { return MNum(1.5e20); }, 0}
                              : Node{"2E-7", [](const JetRow&) { return MNum(2e-7); }, 0};
      case 12: return column("T", 0);
      case 13: return column("D", 3);
      case 14: return {"'12'", [](const JetRow&) { return MText("12"); }, 0};
      case 15:
        // Hexadecimal; a negative number in 16 bits.
        return of("Hex(I * 100)", 1, [](double i) {
          char buf[20];
          std::snprintf(buf, sizeof buf, "%X", unsigned(Int64(i) * 100) & (i < 0 ? 0xFFFFu : 0xFFFFFFFFu));
          return MText(buf);
        });
      default: return {"#2024-01-05#", [](const JetRow&) { return MDate(EncodeDate(2024, 1, 5)); }, 0};
    }
  }
};

TEST_F(AdoFixture, JetOperatorsAgreeWithTheModel) {
  Conn->Execute(
      "CREATE TABLE M (ID LONG PRIMARY KEY, T TEXT(10), I LONG, C CURRENCY, D DATETIME, B YESNO);"
      "INSERT INTO M VALUES (1, 'AB', 3, 2.5, '2024-01-04 00:00:00', 1), (2, '12', -7, 0, '2024-02-29 12:00:00', 0),"
      "  (3, NULL, 0, NULL, '2023-12-31 00:00:00', 1), (4, 'C1#', NULL, 100, NULL, 0),"
      "  (5, '7', 2, -1.25, '2024-01-05 06:00:00', NULL), (6, 'b9', 5, 0.5, '2000-01-01 00:00:00', 1)");
  auto date = [](const char* s) { TDateTime d; ISOToDateTime(s, d); return MDate(d); };
  JetModelValue null;
  std::vector<JetRow> rows = {
      {MText("AB"), MNum(3), MNum(2.5), date("2024-01-04"), MNum(1)},
      {MText("12"), MNum(-7), MNum(0), date("2024-02-29 12:00:00"), MNum(0)},
      {null, MNum(0), null, date("2023-12-31"), MNum(1)},
      {MText("C1#"), null, MNum(100), null, MNum(0)},
      {MText("7"), MNum(2), MNum(-1.25), date("2024-01-05 06:00:00"), null},
      {MText("b9"), MNum(5), MNum(0.5), date("2000-01-01"), MNum(1)},
  };
  // The same table seen through names given with AS: their kinds are
  // known only when the query runs.
  const String plain = " from M order by ID";
  const String renamed = " from (select ID, T as T, I as I, C as C, D as D, B as B from M) as M order by ID";
  // And through views a database tool made: one that renames M's columns,
  // one that computes each (the same values, of the kinds of their
  // expressions). Every third case runs once more through one of them, or
  // with its names in backquotes.
  ChangeFileAsAToolDoes("CREATE VIEW MV AS SELECT ID, T AS T, I AS I, C AS C, D AS D, B AS B FROM M;"
                        "CREATE VIEW MC AS SELECT ID, T || '' AS T, I * 1 AS I, C + 0 AS C, D AS D, B - 0 AS B FROM M");
  auto another = [](int n, const String& jet) {
    const String from = n % 2 ? " from (select ID, T as T, I as I, C as C, D as D, B as B from M) as M" : " from M";
    String other = jet;
    switch (n % 3) {
      case 0: return other.replace(other.find(from), from.size(), " from MV as M");
      case 1: return other.replace(other.find(from), from.size(), " from MC as M");
      default: return Backquoted(jet, {"ID", "T", "I", "C", "D", "B", "M"});
    }
  };
  sqlite3* db = Conn->Handle();
  // Runs `sql`; false when it fails. Each row's first column as a model value.
  auto run = [&](const String& jet, std::vector<JetModelValue>& got) {
    String sql;
    try {
      sql = Conn->TranslateSQL(jet, jet);
    } catch (EADOError& e) {
      LogJetCase(jet, "refused: " + e.Message());
      return false;   // refused as it is written
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      LogJetCase(jet, String("not prepared: ") + sqlite3_errmsg(db));
      ADD_FAILURE() << jet << " -> " << sql << ": " << sqlite3_errmsg(db);
      return false;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      switch (sqlite3_column_type(st, 0)) {
        case SQLITE_NULL: got.push_back({}); break;
        case SQLITE_TEXT: got.push_back(MText(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))); break;
        default: got.push_back(MNum(sqlite3_column_double(st, 0))); break;
      }
    }
    String answer;
    for (auto& g : got) answer += (answer.empty() ? "" : ",") + LogText(g);
    LogJetCase(jet, rc == SQLITE_DONE ? answer : String("error: ") + sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
  };
  auto same = [](const JetModelValue& want, const JetModelValue& got) {
    switch (want.K) {
      case JetModelValue::Null: return got.K == JetModelValue::Null;
      case JetModelValue::Num:
        return got.K == JetModelValue::Num && std::fabs(got.N - want.N) <= 1e-9 * std::max(1.0, std::fabs(want.N));
      case JetModelValue::Date: return got.K == JetModelValue::Text && got.S == DateTimeToISO(want.N);
      default: return got.K == JetModelValue::Text && got.S == want.S;
    }
  };
  JetGen gen{20240105u};
  int compared = 0, refused = 0;
  // Runs `jet` where the model refuses some row (`error`): the query must
  // fail. Else it must run; true then, with its rows in `got`.
  auto ranAsModelSays = [&](const String& jet, bool error, std::vector<JetModelValue>& got) {
    bool ran = run(jet, got);
    if (error) {
      EXPECT_FALSE(ran) << "the model refuses a row";
      ++refused;
      return false;
    }
    EXPECT_TRUE(ran) << sqlite3_errmsg(db);
    if (ran) ++compared;
    return ran;
  };
  // Values of expressions of every kind.
  for (int n = 0; n < 400; ++n) {
    auto e = gen.Expr(3, false);
    const String first = "select " + e.first + (n % 2 ? renamed : plain);
    std::vector<JetModelValue> want;
    bool error = false;
    for (auto& r : rows) {
      want.push_back(e.second(r));
      error = error || want.back().K == JetModelValue::Err;
    }
    for (const String& jet : {first, another(n, first)}) {
      SCOPED_TRACE(jet);
      std::vector<JetModelValue> got;
      if (!ranAsModelSays(jet, error, got)) continue;
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(same(want[i], got[i]))
            << "row " << i + 1 << ": want " << int(want[i].K) << " " << want[i].S << want[i].N << ", got " << got[i].S << got[i].N;
    }
  }
  // Comparisons of numbers and of dates, and LIKE patterns, as conditions.
  static const char* const cmps[] = {"=", "<>", "<", ">", "<=", ">="};
  static const char* const patterns[] = {"A*", "*#*", "[A-C]*", "[!A]*", "?", "1?", "*[#]", "C1#", "*", "%B", "b_",
                                         "[a-c]#", "*9", "ａ*", "*９"};
  for (int n = 0; n < 300; ++n) {
    String cond;
    std::function<JetModelValue(const JetRow&)> model;
    unsigned kind = gen.Next(6);
    // Texts compared without regard to case or width.
    static const char* const texts[] = {"ab", "AB", "c1#", "B9", "12", "Ｂ９", "７", "Ａb", "c"};
    auto text = [&] { return String(texts[gen.Next(sizeof texts / sizeof *texts)]); };
    auto holds = [](const String& op, int c) {
      return op == "=" ? c == 0 : op == "<>" ? c != 0 : op == "<" ? c < 0 : op == ">" ? c > 0 : op == "<=" ? c <= 0
                                                                                                         : c >= 0;
    };
    if (kind == 3) {
      String lit = text(), lit2 = text();
      JetModelValue (*side)(const JetRow&) = [](const JetRow& r) { return r[0]; };
      bool joined = gen.Next(2);
      String left = joined ? "T & 'x'" : "T";
      unsigned form = gen.Next(3);
      String op = cmps[gen.Next(6)];
      cond = form == 0 ? left + " " + op + " '" + lit + "'"
           : form == 1 ? left + " in ('" + lit + "', '" + lit2 + "')"
                       : left + " between '" + lit + "' and '" + lit2 + "'";
      model = [=](const JetRow& r) {
        JetModelValue t = joined ? MConcat(side(r), MText("x")) : side(r);
        if (t.K == JetModelValue::Null) return JetModelValue{};
        String v = MFold(t.S), a = MFold(lit), b = MFold(lit2);
        bool ok = form == 0 ? holds(op, v.compare(a)) : form == 1 ? (v == a || v == b) : (v >= a && v <= b);
        return MNum(ok ? 1 : 0);
      };
    } else if (kind == 4) {
      // A date against a number: its day number.
      auto days = gen.Expr(1, true);
      String op = cmps[gen.Next(6)];
      bool between = gen.Next(3) == 0;
      cond = between ? "D between 45290 and 45300 + " + days.first : "D " + op + " 45290 + " + days.first;
      model = [days, op, between, holds](const JetRow& r) {
        JetModelValue d = r[3], bound = MArith('+', MNum(45290 + (between ? 10 : 0)), days.second(r));
        if (bound.K == JetModelValue::Err) return MErr();
        if (d.K == JetModelValue::Null || bound.K == JetModelValue::Null) return JetModelValue{};
        bool ok = between ? d.N >= 45290 && d.N <= bound.N : holds(op, d.N < bound.N ? -1 : d.N > bound.N ? 1 : 0);
        return MNum(ok ? 1 : 0);
      };
    } else if (kind == 5) {
      // A text column against a number: refused.
      auto number = gen.Leaf(true);
      cond = gen.Next(2) ? "T " + String(cmps[gen.Next(6)]) + " " + number.first
                         : number.first + " " + String(cmps[gen.Next(6)]) + " T";
      model = [](const JetRow&) { return MErr(); };
    } else if (kind == 0) {
      auto a = gen.Expr(2, true), b = gen.Expr(2, true);
      String op = cmps[gen.Next(6)];
      cond = a.first + " " + op + " " + b.first;
      model = [a, b, op](const JetRow& r) {
        JetModelValue x = a.second(r), y = b.second(r);
        if (x.K == JetModelValue::Err || y.K == JetModelValue::Err) return MErr();
        if (x.K == JetModelValue::Null || y.K == JetModelValue::Null) return JetModelValue{};
        bool t = op == "=" ? x.N == y.N : op == "<>" ? x.N != y.N : op == "<" ? x.N < y.N : op == ">" ? x.N > y.N
               : op == "<=" ? x.N <= y.N : x.N >= y.N;
        return MNum(t ? 1 : 0);
      };
    } else if (kind == 1) {
      // A date moved by days against a date literal.
      auto days = gen.Expr(1, true);
      String op = cmps[gen.Next(6)];
      bool literalSide = gen.Next(2);
      cond = literalSide ? "D " + op + " #2024-01-03# + " + days.first : "D + " + days.first + " " + op + " #2024-01-05#";
      model = [days, op, literalSide](const JetRow& r) {
        JetModelValue d = r[3], n = days.second(r);
        JetModelValue l = literalSide ? d : MArith('+', d, n);
        JetModelValue g = literalSide ? MArith('+', MDate(EncodeDate(2024, 1, 3)), n) : MDate(EncodeDate(2024, 1, 5));
        if (l.K == JetModelValue::Err || g.K == JetModelValue::Err) return MErr();
        if (l.K == JetModelValue::Null || g.K == JetModelValue::Null) return JetModelValue{};
        // As stored: to the second.
        String x = DateTimeToISO(l.N), y = DateTimeToISO(g.N);
        bool t = op == "=" ? x == y : op == "<>" ? x != y : op == "<" ? x < y : op == ">" ? x > y
               : op == "<=" ? x <= y : x >= y;
        return MNum(t ? 1 : 0);
      };
    } else {
      bool joined = gen.Next(2);
      String p = patterns[gen.Next(sizeof patterns / sizeof *patterns)];
      bool negate = gen.Next(4) == 0;
      cond = String(joined ? "T & 'x'" : "T") + (negate ? " not like '" : " like '") + p + "'";
      model = [joined, p, negate](const JetRow& r) {
        JetModelValue t = joined ? MConcat(r[0], MText("x")) : r[0];
        if (t.K == JetModelValue::Null) return JetModelValue{};
        return MNum(MLike(MFold(t.S), 0, MFold(p), 0) != negate ? 1 : 0);
      };
    }
    const String first = "select ID" +
                         String(n % 2 ? " from (select ID, T as T, I as I, C as C, D as D, B as B from M) as M" : " from M") +
                         " where " + cond + " order by ID";
    String want;
    bool error = false;
    for (size_t i = 0; i < rows.size(); ++i) {
      JetModelValue v = model(rows[i]);
      error = error || v.K == JetModelValue::Err;
      if (v.K == JetModelValue::Num && v.N != 0) want += (want.empty() ? "" : ",") + IntToStr(Integer(i + 1));
    }
    for (const String& jet : {first, another(n, first)}) {
      SCOPED_TRACE(jet);
      std::vector<JetModelValue> got;
      if (!ranAsModelSays(jet, error, got)) continue;
      String ids;
      for (auto& g : got) ids += (ids.empty() ? "" : ",") + IntToStr(Integer(g.N));
      EXPECT_EQ(ids, want);
    }
  }
  // Totals of dates are totals of their day numbers, also through names
  // given with AS.
  double sum = 0, count = 0, low = 1e9, high = -1e9;
  for (auto& r : rows)
    if (r[3].K == JetModelValue::Date) {
      sum += r[3].N;
      ++count;
      low = std::min(low, r[3].N);
      high = std::max(high, r[3].N);
    }
  for (const String& from : {String(" from M"), String(" from (select D as D from M) as M")}) {
    SCOPED_TRACE(from);
    std::vector<JetModelValue> got;
    ASSERT_TRUE(run("select Sum(D)" + from + " union all select Avg(D)" + from + " union all select CDbl(Min(D))" +
                        from + " union all select Max(D) - 1" + from,
                    got));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(same(MNum(sum), got[0]));
    EXPECT_TRUE(same(MNum(sum / count), got[1]));
    EXPECT_TRUE(same(MNum(low), got[2]));
    EXPECT_TRUE(same(MDate(high - 1), got[3]));
  }
  // Most cases compare values; the refusals are checked too.
  EXPECT_GT(compared, 400);
  EXPECT_GT(refused, 20);
}


// ---------------------------------------------------------------------------
// Generated whole statements against a model of Jet's rules: joins and the
// duplicates DISTINCT and compound SELECTs remove, IN lists, currency
// arithmetic, overflow, number literals and deep nesting.

using JetRows = std::vector<std::vector<JetModelValue>>;

struct JetAnswer {
  bool Refused = false;   // by the translation
  bool Failed = false;    // by SQLite, preparing or running it
  String Message;
  size_t Size = 0;        // of the translation
  JetRows Rows;
};

// Runs `jet` as the program does (a dataset opened on it) and reads its
// rows: texts as texts, numbers as doubles.
JetAnswer AskJet(TADOConnection& conn, const String& jet) {
  JetAnswer a;
  try {
    a.Size = conn.TranslateSQL(jet, jet).size();
  } catch (EADOError& e) {
    a.Refused = true;
    a.Message = e.Message();
    LogJetCase(jet, "refused: " + a.Message);
    return a;
  }
  TADODataSet q;
  q.SetConnection(&conn);
  q.SetCommandText(jet);
  try {
    q.Open();
  } catch (EADOError& e) {
    a.Failed = true;
    a.Message = e.Message();
    LogJetCase(jet, "error: " + a.Message);
    return a;
  }
  // A value the field cannot compute with (an amount that is no amount)
  // fails where it is read, as the SQL fails where it computes with it.
  for (; !q.Eof(); q.Next()) {
    std::vector<JetModelValue> row;
    for (Integer i = 0; i < q.FieldCount(); ++i) {
      TField* f = q.Fields()[i];
      if (const String* bad = f->StoredInvalidValue()) {
        a.Failed = true;
        a.Message = "invalid stored value " + *bad;
        LogJetCase(jet, "error: " + a.Message);
        return a;
      }
      switch (f->DataType()) {
        case ftWideString: case ftWideMemo: case ftString: case ftMemo:
          row.push_back(f->IsNull() ? JetModelValue{} : MText(f->AsString()));
          break;
        case ftDateTime:
          row.push_back(f->IsNull() ? JetModelValue{} : MText(DateTimeToISO(f->AsDateTime())));
          break;
        case ftBoolean:
          row.push_back(f->IsNull() ? JetModelValue{} : MNum(f->AsBoolean() ? 1 : 0));
          break;
        default:
          row.push_back(f->IsNull() ? JetModelValue{} : MNum(f->AsFloat()));
          break;
      }
    }
    a.Rows.push_back(std::move(row));
  }
  String answer;
  for (auto& row : a.Rows) {
    answer += answer.empty() ? "" : ";";
    for (size_t i = 0; i < row.size(); ++i) answer += (i ? "|" : "") + LogText(row[i]);
  }
  LogJetCase(jet, answer);
  return a;
}

// The first `n` characters of a text.
String MLeft(const String& s, size_t n) {
  size_t i = 0;
  for (; i < s.size() && n > 0; --n) {
    ++i;
    while (i < s.size() && ((unsigned char)s[i] & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

// A row of an answer as a text that compares as Jet compares: texts folded.
String FoldedRow(const std::vector<JetModelValue>& row) {
  String out;
  for (size_t i = 0; i < row.size(); ++i) {
    out += i ? "|" : "";
    const JetModelValue& v = row[i];
    out += v.K == JetModelValue::Text ? "'" + MFold(v.S) + "'" : LogText(v);
  }
  return out;
}

std::vector<String> Sorted(std::vector<String> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// An exact amount of money in ten-thousandths as Jet writes it.
String MoneyText(Int64 scaled) {
  String sign = scaled < 0 ? "-" : "";
  UInt64 a = scaled < 0 ? UInt64(-scaled) : UInt64(scaled);
  String s = IntToStr(Int64(a / 10000));
  UInt64 frac = a % 10000;
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04u", unsigned(frac));
    String f = buf;
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return sign + s;
}

// The nearest double to an exact amount.
double MoneyValue(Int64 scaled) { return double(scaled) / 10000.0; }

// Half to even at the fourth decimal of a product of two amounts.
Int64 MoneyProduct(Int64 a, Int64 b) {
  __int128 p = __int128(a) * b;
  __int128 q = p / 10000, r = p % 10000;
  if (r < 0) { r = -r; }
  bool negative = p < 0;
  if (r > 5000 || (r == 5000 && (q % 2 != 0))) q += negative ? -1 : 1;
  return Int64(q);
}

// The small table of every kind (M) and the generator of the cases.
class JetStatements : public AdoFixture {
 protected:
  void SetUp() override {
    AdoFixture::SetUp();
    Conn->Execute(
        "CREATE TABLE M (ID LONG PRIMARY KEY, T TEXT(10), I LONG, C CURRENCY, D DATETIME, B YESNO);"
        "INSERT INTO M VALUES (1, 'AB', 3, 2.5, '2024-01-04 00:00:00', 1), (2, '12', -7, 0, '2024-02-29 12:00:00', 0),"
        "  (3, NULL, 0, NULL, '2023-12-31 00:00:00', 1), (4, 'C1#', NULL, 100, NULL, 0),"
        "  (5, '7', 2, -1.25, '2024-01-05 06:00:00', NULL), (6, 'b9', 5, 0.5, '2000-01-01 00:00:00', 1)");
    JetModelValue null;
    Rows = {
        {MText("AB"), MNum(3), MNum(2.5), Date("2024-01-04"), MNum(1)},
        {MText("12"), MNum(-7), MNum(0), Date("2024-02-29 12:00:00"), MNum(0)},
        {null, MNum(0), null, Date("2023-12-31"), MNum(1)},
        {MText("C1#"), null, MNum(100), null, MNum(0)},
        {MText("7"), MNum(2), MNum(-1.25), Date("2024-01-05 06:00:00"), null},
        {MText("b9"), MNum(5), MNum(0.5), Date("2000-01-01"), MNum(1)},
    };
    // The file as database tools leave it: objects SQLite cannot compute
    // on this connection, and a table and views whose columns have M's
    // names with other kinds. M's answers stay the same.
    ChangeFileAsAToolDoes(
        "CREATE TABLE Other (ID LONG PRIMARY KEY, T DATETIME, I TEXT(10), C DOUBLE, D TEXT(10), B CURRENCY);"
        "CREATE VIEW OtherView AS SELECT ID, I AS T, T AS I, D AS C, C AS D, B FROM Other;"
        "CREATE VIEW Computed AS SELECT ID, T * 1.5 AS C, 'x' AS D, 1 AS T, I || 'x' AS I FROM M;");
    ChangeFileAsAToolDoes(kObjectsNotComputed);
  }
  static JetModelValue Date(const char* s) {
    TDateTime d;
    ISOToDateTime(s, d);
    return MDate(d);
  }
  // Runs `jet`; where the model's `error` says so it must fail (refused,
  // or failing as it runs), else it must answer. True when it answered.
  bool Ask(const String& jet, bool error, JetAnswer& a) {
    a = AskJet(*Conn, jet);
    bool answered = !a.Refused && !a.Failed;
    if (error) {
      EXPECT_FALSE(answered) << "the model refuses it";
      ++Refused;
      return false;
    }
    EXPECT_TRUE(answered) << a.Message;
    if (answered) ++Compared;
    return answered;
  }
  // Texts of every width and case, Chinese, empty and Null.
  struct JRow {
    int ID;
    const char* S;
    int N;
  };
  void Fill(const char* table, std::vector<JRow>& rows) {
    static const char* const pool[] = {"abc", "ABC", "ＡＢＣ", "Ａbc", "abd", "x", "X", "ｘ", "12", "１２",
                                       "张三", "", nullptr, "a", "Ａ"};
    rows.clear();
    Conn->Execute(String("DELETE FROM ") + table);
    unsigned n = 3 + Gen.Next(10);
    for (unsigned i = 0; i < n; ++i) {
      JRow r{int(i + 1), pool[Gen.Next(sizeof pool / sizeof *pool)], int(Gen.Next(4))};
      rows.push_back(r);
      Conn->Execute(String("INSERT INTO ") + table + " VALUES (" + IntToStr(r.ID) + ", " +
                    (r.S ? QuotedStr(r.S) : String("NULL")) + ", " + IntToStr(r.N) + ")");
    }
  }
  JetGen Gen{20240612u};
  int Compared = 0, Refused = 0;
  std::vector<JetRow> Rows;   // M's
};

TEST_F(JetStatements, JoinsAndDuplicatesOfTextsAgreeWithTheModel) {
  // Joins on texts: every pair the comparison calls equal, whatever the
  // lengths of their spellings.
  std::vector<JRow> j1, j2;
  Conn->Execute("CREATE TABLE J1 (ID LONG PRIMARY KEY, S TEXT(20), N LONG);"
                "CREATE TABLE J2 (ID LONG PRIMARY KEY, S TEXT(20), N LONG);"
                "CREATE TABLE J3 (S TEXT(20), N LONG)");
  auto equal = [](const char* a, const char* b) { return a && b && MFold(a) == MFold(b); };
  for (int n = 0; n < 120; ++n) {
    if (n % 6 == 0) {
      Fill("J1", j1);
      Fill("J2", j2);
    }
    unsigned form = Gen.Next(6);
    int k = int(Gen.Next(4));
    String jet;
    switch (form) {
      case 0: jet = "select J1.ID, J2.ID from J1 inner join J2 on J1.S = J2.S"; break;
      case 1: jet = "select J1.ID, J2.ID from J1 left join J2 on J2.S = J1.S"; break;
      case 2: jet = "select J1.ID, J2.ID from J1, J2 where J1.S = J2.S"; break;
      case 3: jet = "select J1.ID, J2.ID from J1, J2 where J2.S = J1.S and J1.N < " + IntToStr(k); break;
      case 4: jet = "select J1.ID, J2.ID from J1 inner join J2 on J1.S = J2.S and J2.N >= " + IntToStr(k); break;
      default: jet = "select J1.ID, 0 from J1 where J1.S in (select S from J2)"; break;
    }
    SCOPED_TRACE(jet);
    std::vector<String> want;
    for (auto& a : j1) {
      bool matched = false;
      for (auto& b : j2) {
        bool pair = equal(a.S, b.S) && (form != 3 || a.N < k) && (form != 4 || b.N >= k);
        if (form == 5) pair = equal(a.S, b.S);
        if (!pair) continue;
        if (form == 5) {
          matched = true;
          break;
        }
        want.push_back(FoldedRow({MNum(a.ID), MNum(b.ID)}));
        matched = true;
      }
      if (form == 1 && !matched) want.push_back(FoldedRow({MNum(a.ID), {}}));
      if (form == 5 && matched) want.push_back(FoldedRow({MNum(a.ID), MNum(0)}));
    }
    JetAnswer a;
    if (!Ask(jet, false, a)) continue;
    std::vector<String> got;
    for (auto& row : a.Rows) got.push_back(FoldedRow(row));
    EXPECT_EQ(Sorted(got), Sorted(want));
  }

  // DISTINCT and the duplicates UNION, EXCEPT and INTERSECT remove: one row
  // for texts the comparison calls equal, over columns, names given with AS,
  // computed texts, literals and "*".
  struct Side {
    String Sql;
    std::function<JetModelValue(const JRow&)> Value;
  };
  auto side = [&](bool first) -> Side {
    auto text = [](const JRow& r) { return r.S ? MText(r.S) : JetModelValue{}; };
    switch (Gen.Next(first ? 8 : 9)) {
      case 0: return {"S", text};
      case 1: return {"S as k", text};
      case 2: return {"[S] as [k]", text};
      case 3: return {"S & ''", [](const JRow& r) { return MText(r.S ? r.S : ""); }};
      case 4: return {"UCase(S)", [](const JRow& r) { return r.S ? MText(AnsiUpperCase(r.S)) : JetModelValue{}; }};
      case 5: return {"LCase(S) as k", [](const JRow& r) { return r.S ? MText(AnsiLowerCase(r.S)) : JetModelValue{}; }};
      case 6: return {"Left(S, 1)", [](const JRow& r) { return r.S ? MText(MLeft(r.S, 1)) : JetModelValue{}; }};
      case 7: return {"S & 'x'", [](const JRow& r) { return MText(String(r.S ? r.S : "") + "x"); }};
      default: return {"'Abc'", [](const JRow&) { return MText("Abc"); }};
    }
  };
  auto valuesOf = [](const Side& s, const std::vector<JRow>& rows) {
    std::set<String> out;
    for (auto& r : rows) out.insert(FoldedRow({s.Value(r)}));
    return out;
  };
  for (int n = 0; n < 120; ++n) {
    if (n % 6 == 0) {
      Fill("J1", j1);
      Fill("J2", j2);
      Conn->Execute("DELETE FROM J3; INSERT INTO J3 SELECT S, N % 2 FROM J1");
    }
    unsigned form = Gen.Next(6);
    String jet;
    std::set<String> want;
    if (form == 0) {
      Side a = side(true);
      jet = "select distinct " + a.Sql + " from J1";
      want = valuesOf(a, j1);
    } else if (form <= 3) {
      Side a = side(true), b = side(false);
      static const char* const ops[] = {"union", "except", "intersect"};
      jet = "select " + a.Sql + " from J1 " + ops[form - 1] + " select " + b.Sql + " from J2";
      std::set<String> x = valuesOf(a, j1), y = valuesOf(b, j2);
      if (form == 1) {
        want = x;
        want.insert(y.begin(), y.end());
      } else {
        for (auto& v : x)
          if (y.count(v) == (form == 3 ? 1u : 0u)) want.insert(v);
      }
    } else {
      // Every column of a table.
      static const char* const stars[] = {"select distinct * from J3", "select distinct J3.* from J3",
                                          "select * from J3 union select * from J3 where N = 1",
                                          "select distinct q.* from (select S, N from J3) as q"};
      jet = stars[Gen.Next(4)];
      for (auto& r : j1) want.insert(FoldedRow({r.S ? MText(r.S) : JetModelValue{}, MNum(r.N % 2)}));
    }
    SCOPED_TRACE(jet);
    JetAnswer a;
    if (!Ask(jet, false, a)) continue;
    std::vector<String> got;
    for (auto& row : a.Rows) got.push_back(FoldedRow(row));
    EXPECT_EQ(Sorted(got), std::vector<String>(want.begin(), want.end()));
  }

  EXPECT_GT(Compared, 200);
}

// The translation with each text key (jet_key(x)) written as the
// collation of the text ((x) COLLATE jet), as the build before the keys
// wrote it.
String Collated(const String& sql) {
  String out;
  size_t i = 0;
  const String key = "jet_key(";
  while (i < sql.size()) {
    if (sql.compare(i, key.size(), key) != 0) {
      out += sql[i++];
      continue;
    }
    // The argument up to its ")", past quoted texts and names.
    size_t j = i + key.size(), depth = 1;
    for (; j < sql.size() && depth > 0; ++j) {
      char c = sql[j];
      if (c == '\'' || c == '"') {
        for (++j; j < sql.size() && sql[j] != c; ++j) {}
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      }
    }
    out += "(" + Collated(sql.substr(i + key.size(), j - 1 - i - key.size())) + ") COLLATE jet";
    i = j;
  }
  return out;
}

TEST_F(JetStatements, OrderAndGroupOfTextsAgreeWithTheModelAndTheCollation) {
  // ORDER BY and GROUP BY of texts of every width and case (Null and the
  // empty text among them), by the texts' keys where those serve: the
  // model's order and groups, and row for row what the collation gives
  // (the same row of each group, ties in the same order).
  std::vector<JRow> j1, j2;
  Conn->Execute("CREATE TABLE J1 (ID LONG PRIMARY KEY, S TEXT(20), N LONG);"
                "CREATE TABLE J2 (ID LONG PRIMARY KEY, S TEXT(20), N LONG)");
  struct Text {
    const char* Sql;
    std::function<JetModelValue(const JRow&)> Value;
  };
  auto of = [](const JRow& r) { return r.S ? MText(r.S) : JetModelValue{}; };
  const Text texts[] = {
      {"S", of},
      {"J1.S", of},
      {"[S]", of},
      {"UCase(S)", [](const JRow& r) { return r.S ? MText(AnsiUpperCase(r.S)) : JetModelValue{}; }},
      {"LCase(S)", [](const JRow& r) { return r.S ? MText(AnsiLowerCase(r.S)) : JetModelValue{}; }},
      {"S & 'x'", [](const JRow& r) { return MText(String(r.S ? r.S : "") + "x"); }},
      {"Left(S, 1)", [](const JRow& r) { return r.S ? MText(MLeft(r.S, 1)) : JetModelValue{}; }},
      {"Nz(S, 'zz')", [](const JRow& r) { return MText(r.S ? r.S : "zz"); }},
  };
  sqlite3* db = Conn->Handle();
  auto exact = [&](const String& sql) {
    String out;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) return "error: " + String(sqlite3_errmsg(db));
    while (sqlite3_step(q) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(q); ++i) {
        const unsigned char* t = sqlite3_column_text(q, i);
        out += (t ? String(reinterpret_cast<const char*>(t)) : String("<null>")) + "|";
      }
      out += ";";
    }
    sqlite3_finalize(q);
    return out;
  };
  // The folded value of a text, "" before every text for Null.
  auto key = [](const JetModelValue& v) { return v.K == JetModelValue::Null ? String() : "'" + MFold(v.S); };
  int keyed = 0;
  for (int n = 0; n < 300; ++n) {
    if (n % 10 == 0) {
      Fill("J1", j1);
      Fill("J2", j2);
    }
    const Text& t = texts[Gen.Next(sizeof texts / sizeof *texts)];
    String e = t.Sql;
    unsigned form = Gen.Next(10);
    bool desc = false;
    String jet;
    switch (form) {
      case 0: jet = "select ID, " + e + " from J1 order by " + e; break;
      case 1: jet = "select ID, " + e + " from J1 order by " + e + " desc"; desc = true; break;
      case 2: jet = "select " + e + ", count(*) from J1 group by " + e; break;
      case 3: jet = "select " + e + ", count(*), min(ID) from J1 group by " + e + " order by " + e; break;
      case 4: jet = "select " + e + " as k, count(*) from J1 group by " + e + " order by k"; break;
      case 5: jet = "select top 3 ID, " + e + " from J1 order by " + e; break;
      case 6: jet = "select ID, " + e + " from J1 where N < 3 order by " + e + ", N"; break;
      case 7: jet = "select N, " + e + ", count(*) from J1 group by N, " + e + " order by N"; break;
      case 8: jet = "select ID, S from J1 union select ID, S from J2 order by S"; break;
      default: jet = "select J1.ID, J2.S from J1 inner join J2 on J1.ID = J2.ID order by J2.S, J1.ID"; break;
    }
    SCOPED_TRACE(jet);
    String sql = Conn->TranslateSQL(jet, jet);
    keyed += sql.find("jet_key(") != String::npos;
    // A compound SELECT's ORDER BY and a name given with AS keep the
    // collation.
    if (form == 4 || form == 8) EXPECT_EQ(sql.find("jet_key(k"), String::npos) << sql;
    if (form == 8) EXPECT_EQ(sql.find("jet_key("), String::npos) << sql;
    EXPECT_EQ(exact(sql), exact(Collated(sql))) << sql;
    JetAnswer a;
    if (!Ask(jet, false, a)) continue;
    // The model: the texts' folded values in order, or the groups.
    if (form == 2 || form == 3 || form == 4) {
      std::map<String, int> want;
      for (auto& r : j1) ++want[key(t.Value(r))];
      std::map<String, int> got;
      for (auto& row : a.Rows) got[key(row[0])] += int(row[1].N);
      EXPECT_EQ(got, want);
      EXPECT_EQ(a.Rows.size(), want.size());
      if (form != 2)
        for (size_t k = 1; k < a.Rows.size(); ++k) EXPECT_LT(key(a.Rows[k - 1][0]), key(a.Rows[k][0]));
    } else if (form <= 1 || form == 5 || form == 6) {
      std::vector<String> want;
      for (auto& r : j1)
        if (form != 6 || r.N < 3) want.push_back(key(t.Value(r)));
      std::sort(want.begin(), want.end());
      if (desc) std::reverse(want.begin(), want.end());
      if (form == 5) {
        // TOP 3: the first three and every row tied with the third.
        size_t keep = std::min<size_t>(3, want.size());
        while (keep > 0 && keep < want.size() && want[keep] == want[keep - 1]) ++keep;
        want.resize(keep);
      }
      std::vector<String> got;
      for (auto& row : a.Rows) got.push_back(key(row[1]));
      EXPECT_EQ(got, want);
    }
  }
  EXPECT_GT(keyed, 150);
  EXPECT_GT(Compared, 250);
}

TEST_F(JetStatements, InListsAgreeWithTheModel) {
  // IN lists: each item compared as "=" compares it.
  struct Item {
    String Sql;
    JetModelValue V;
  };
  for (int n = 0; n < 300; ++n) {
    unsigned left = Gen.Next(5);
    // The left side: its text, and its value in a row.
    static const char* const lefts[] = {"D", "D + 1", "T", "I", "C"};
    std::vector<Item> items;
    unsigned count = 1 + Gen.Next(3);
    for (unsigned i = 0; i < count; ++i) {
      unsigned pick = Gen.Next(10);
      if (pick == 0) {
        items.push_back({"Null", {}});
      } else if (left <= 1) {
        static const double days[] = {45295, 45296, 45351.5, 45291, 36526, 45296.25, 45294.5};
        static const char* const texts[] = {"45295", "45296", "45351.5", "45291", "36526", "45296.25", "45294.5"};
        unsigned d = Gen.Next(7);
        if (pick < 4) items.push_back({"#2024-01-05 06:00#", Date("2024-01-05 06:00:00")});
        else items.push_back({texts[d], MNum(days[d])});
      } else if (left == 2) {
        static const char* const texts[] = {"ab", "AB", "Ｂ９", "12", "７", "c1#", "b9"};
        if (pick < 3) items.push_back({IntToStr(Integer(Gen.Next(15))), MNum(0)});   // refused
        else {
          String t = texts[Gen.Next(7)];
          items.push_back({QuotedStr(t), MText(t)});
        }
      } else {
        static const double numbers[] = {3, -7, 0, 2, 10, 2.5, 100, -1.25, 0.5};
        static const char* const texts[] = {"3", "-7", "0", "2.0", "10", "2.5", "1E+2", "-1.25", ".5"};
        unsigned k = Gen.Next(9);
        items.push_back({texts[k], MNum(numbers[k])});
      }
    }
    bool negate = Gen.Next(4) == 0;
    String list;
    for (auto& it : items) list += (list.empty() ? "" : ", ") + it.Sql;
    String jet = String("select ID from M where ") + lefts[left] + (negate ? " not in (" : " in (") + list +
                 ") order by ID";
    SCOPED_TRACE(jet);
    bool error = false;
    String want;
    for (size_t r = 0; r < Rows.size(); ++r) {
      JetModelValue x = left == 0 ? Rows[r][3] : left == 1 ? MArith('+', Rows[r][3], MNum(1))
                      : left == 2 ? Rows[r][0] : left == 3 ? Rows[r][1] : Rows[r][2];
      bool any = false, unknown = x.K == JetModelValue::Null;
      for (auto& it : items) {
        if (it.V.K == JetModelValue::Null) { unknown = true; continue; }
        if (left == 2 && it.V.K == JetModelValue::Num) { error = true; continue; }
        if (x.K == JetModelValue::Null) continue;
        if (x.K == JetModelValue::Text) any = any || MFold(x.S) == MFold(it.V.S);
        else any = any || x.N == it.V.N;
      }
      bool holds = any ? !negate : !unknown && negate;
      if (holds) want += (want.empty() ? "" : ",") + IntToStr(Integer(r + 1));
    }
    JetAnswer a;
    if (!Ask(jet, error, a)) continue;
    String ids;
    for (auto& row : a.Rows) ids += (ids.empty() ? "" : ",") + IntToStr(Integer(row[0].N));
    EXPECT_EQ(ids, want);
  }

  EXPECT_GT(Compared, 200);
  EXPECT_GT(Refused, 10);
}

// Dates against date literals and date parameters, dates sorted, and ORs
// of equalities of a text column, with an index of the columns and
// without: dates by their day numbers (before 1899-12-30 a time of day
// counts away from zero; the file keeps a date between -1 and 0 as its
// day number), texts by the comparison of texts, whatever the order of
// the OR's terms.
TEST_F(JetStatements, DatesAndOrsOfTextsAgreeWithTheModel) {
  Conn->Execute("CREATE TABLE DS (ID LONG PRIMARY KEY, D DATETIME, S TEXT(10))");
  struct Row {
    const char* Date;   // the storage text, or a day number the file keeps
    double Days;
    const char* Text;
  };
  const Row rows[] = {{"'1899-12-29 00:00:00'", -1, "abc"},     {"-0.25", -0.25, "ABC"},
                      {"'1899-12-28 12:00:00'", -2.5, "ａｂｃ"}, {"'1899-12-28 00:00:00'", -2, "1"},
                      {"'1899-12-30 06:00:00'", 0.25, "2"},     {"'2024-01-05 00:00:00'", 45296, "sa"},
                      {"NULL", 0, nullptr},                     {"'1899-12-30 00:00:00'", 0, "Sa"},
                      {"-0.75", -0.75, "x"},                    {"'1800-01-01 18:00:00'", -36522.75, "sA"}};
  const int count = int(sizeof rows / sizeof *rows);
  String insert = "INSERT INTO DS VALUES ";
  for (int r = 0; r < count; ++r)
    insert += (r ? ", (" : "(") + IntToStr(r + 1) + ", " + rows[r].Date + ", " +
              (rows[r].Text ? QuotedStr(rows[r].Text) : String("NULL")) + ")";
  ChangeFileAsAToolDoes(insert.c_str());
  const double days[] = {-2.5, -2.25, -2, -1, -0.75, -0.25, 0, 0.25, 45296, -36522.75, -36523};
  const char* const texts[] = {"abc", "ABC", "1", "2", "sa", "SA", "Sa", "x", "3", "ａｂｃ"};
  const char* const ops[] = {"<", "<=", ">", ">="};
  for (int n = 0; n < 600; ++n) {
    if (n == 300) Conn->Execute("CREATE INDEX DS_D ON DS (D); CREATE INDEX DS_S ON DS (S)");
    const unsigned kind = Gen.Next(3);
    String jet, want;
    if (kind == 0) {
      // A date against a literal or a parameter, either side.
      const double v = days[Gen.Next(11)];
      const String op = ops[Gen.Next(4)];
      // (A date between -1 and 0 has no literal: #1899-12-30 06:00# is 0.25.)
      const bool param = Gen.Next(2) == 0 || (v > -1 && v < 0), swapped = Gen.Next(3) == 0;
      const String value = param ? String(":p") : "#" + FormatDateTime("yyyy-mm-dd hh:nn:ss", TDateTime(v)) + "#";
      jet = "select ID from DS where " + (swapped ? value + " " + op + " D" : "D " + op + " " + value) + " order by ID";
      for (int r = 0; r < count; ++r) {
        if (!rows[r].Text) continue;
        const double a = swapped ? v : rows[r].Days, b = swapped ? rows[r].Days : v;
        const bool holds = op == "<" ? a < b : op == "<=" ? a <= b : op == ">" ? a > b : a >= b;
        if (holds) want += (want.empty() ? "" : ",") + IntToStr(r + 1);
      }
      SCOPED_TRACE(jet + " :p=" + FloatToStr(v));
      auto q = Query(jet);
      if (param) q->Parameters()->ParamByName("p")->SetValue(VarFromDateTime(TDateTime(v)));
      q->Open();
      String got;
      for (; !q->Eof(); q->Next()) got += (got.empty() ? "" : ",") + q->Fields()[0]->AsString();
      LogJetCase(jet + (param ? " :p=" + FloatToStr(v) : String()), got);
      EXPECT_EQ(got, want);
      ++Compared;
      continue;
    }
    if (kind == 1) {
      // Dates sorted, either way.
      const bool desc = Gen.Next(2) == 0;
      jet = String("select ID from DS order by D") + (desc ? " desc" : "") + ", ID";
      std::vector<int> ids;
      for (int r = 0; r < count; ++r) ids.push_back(r);
      std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
        const bool na = !rows[a].Text, nb = !rows[b].Text;   // (Null first, ascending)
        if (na || nb) return desc ? nb && !na : na && !nb;
        return desc ? rows[a].Days > rows[b].Days : rows[a].Days < rows[b].Days;
      });
      for (int r : ids) want += (want.empty() ? "" : ",") + IntToStr(r + 1);
    } else {
      // An OR of equalities of the text column, written either way round.
      const unsigned terms = 2 + Gen.Next(3);
      std::vector<String> asked;
      for (unsigned t = 0; t < terms; ++t) {
        const String text = texts[Gen.Next(10)];
        asked.push_back(text);
        jet += (jet.empty() ? "" : " or ") + (Gen.Next(4) == 0 ? QuotedStr(text) + " = S" : "S = " + QuotedStr(text));
      }
      jet = "select ID from DS where " + jet + " order by ID";
      for (int r = 0; r < count; ++r) {
        bool any = false;
        for (const String& t : asked) any = any || (rows[r].Text && MFold(rows[r].Text) == MFold(t));
        if (any) want += (want.empty() ? "" : ",") + IntToStr(r + 1);
      }
    }
    SCOPED_TRACE(jet);
    JetAnswer a;
    if (!Ask(jet, false, a)) continue;
    String ids;
    for (auto& row : a.Rows) ids += (ids.empty() ? "" : ",") + IntToStr(Integer(row[0].N));
    EXPECT_EQ(ids, want);
  }
  EXPECT_GT(Compared, 500);
}

TEST_F(JetStatements, MoneyAgreesWithTheModel) {
  // Money: sums, differences, products and comparisons of currency values
  // are exact to the fourth decimal.
  static const Int64 amounts[] = {1000, 2000, 3000, 7000, 11500, 25000, -500, 1, 123456, 100, 33333, 999999999, 5};
  struct KRow {
    int ID, G;
    Int64 C, C2;
    int N;
    double F;
  };
  std::vector<KRow> k;
  Conn->Execute("CREATE TABLE K (ID LONG PRIMARY KEY, G LONG, C CURRENCY, C2 CURRENCY, N LONG, F DOUBLE)");
  for (int i = 1; i <= 14; ++i) {
    static const double fs[] = {0.5, 0.1, 3, 1.25};
    KRow r{i, int(Gen.Next(3)), amounts[Gen.Next(13)], amounts[Gen.Next(13)], int(Gen.Next(14)) - 3, fs[Gen.Next(4)]};
    k.push_back(r);
    Conn->Execute("INSERT INTO K VALUES (" + IntToStr(r.ID) + ", " + IntToStr(r.G) + ", " + MoneyText(r.C) + ", " +
                  MoneyText(r.C2) + ", " + IntToStr(r.N) + ", " + FloatToStr(r.F) + ")");
  }
  auto groupSum = [&](int g, Int64 KRow::*column) {
    Int64 s = 0;
    for (auto& r : k)
      if (g < 0 || r.G == g) s += r.*column;
    return s;
  };
  for (int n = 0; n < 150; ++n) {
    unsigned form = Gen.Next(9);
    int g = int(Gen.Next(3));
    const KRow& pick = k[Gen.Next(unsigned(k.size()))];
    int times = int(Gen.Next(7)) - 2;
    String jet;
    std::vector<String> want;
    auto one = [&](double v) { want.push_back(LogText(MNum(v))); };
    auto ids = [&](auto holds) {
      for (auto& r : k)
        if (holds(r)) want.push_back(LogText(MNum(r.ID)));
    };
    switch (form) {
      case 0:
        jet = "select sum(C) from K where G = " + IntToStr(g);
        one(MoneyValue(groupSum(g, &KRow::C)));
        break;
      case 1: {
        Int64 v = groupSum(int(Gen.Next(3)), &KRow::C);
        jet = "select G from K group by G having sum(C) = " + MoneyText(v) + " order by G";
        for (int x = 0; x < 3; ++x)
          if (groupSum(x, &KRow::C) == v) {
            bool present = false;
            for (auto& r : k) present = present || r.G == x;
            if (present) one(x);
          }
        break;
      }
      case 2: {
        Int64 v = pick.C * times;
        jet = "select ID from K where C * " + IntToStr(times) + " = " + MoneyText(v) + " order by ID";
        ids([&](const KRow& r) { return r.C * times == v; });
        break;
      }
      case 3: {
        Int64 v = groupSum(int(Gen.Next(3)), &KRow::C);
        jet = "select sum(C) - CCur(" + MoneyText(v) + ") from K where G = " + IntToStr(g);
        one(MoneyValue(groupSum(g, &KRow::C) - v));
        break;
      }
      case 4: {
        bool plus = Gen.Next(2);
        Int64 v = plus ? pick.C + pick.C2 : pick.C - pick.C2;
        jet = String("select ID from K where C ") + (plus ? "+" : "-") + " C2 = " + MoneyText(v) + " order by ID";
        ids([&](const KRow& r) { return (plus ? r.C + r.C2 : r.C - r.C2) == v; });
        break;
      }
      case 5: {
        jet = "select sum(C * N) from K where G = " + IntToStr(g);
        Int64 s = 0;
        for (auto& r : k)
          if (r.G == g) s += r.C * r.N;
        one(MoneyValue(s));
        break;
      }
      case 6:
        jet = "select C * C2 from K where ID = " + IntToStr(pick.ID);
        one(MoneyValue(MoneyProduct(pick.C, pick.C2)));
        break;
      case 7:
        jet = "select sum(C) + sum(C2) - sum(C) from K";
        one(MoneyValue(groupSum(-1, &KRow::C2)));
        break;
      default: {
        // With a double the product is a double, as in Jet.
        jet = "select C * F from K where ID = " + IntToStr(pick.ID);
        one(MoneyValue(pick.C) * pick.F);
        break;
      }
    }
    SCOPED_TRACE(jet);
    JetAnswer a;
    if (!Ask(jet, false, a)) continue;
    std::vector<String> got;
    for (auto& row : a.Rows) got.push_back(LogText(row[0]));
    EXPECT_EQ(got, want);
  }
  // Avg of money is an amount: the exact mean rounded half to even at the
  // fourth decimal (Null for no rows).
  auto groupAvg = [&](int g, std::optional<Int64>& avg) {
    Int64 s = 0, n = 0;
    for (auto& r : k)
      if (r.G == g) s += r.C, ++n;
    if (n == 0) return false;
    Int64 q = s / n, twice = 2 * (s % n < 0 ? -(s % n) : s % n);
    if (twice > n || (twice == n && (q & 1))) q += s < 0 ? -1 : 1;
    avg = q;
    return true;
  };
  for (int n = 0; n < 60; ++n) {
    int g = int(Gen.Next(3));
    std::optional<Int64> avg;
    groupAvg(g, avg);
    String jet;
    std::vector<String> want;
    switch (Gen.Next(3)) {
      case 0:
        jet = "select avg(C) from K where G = " + IntToStr(g);
        want.push_back(avg ? LogText(MNum(MoneyValue(*avg))) : LogText({}));
        break;
      case 1:
        if (!avg) continue;
        jet = "select G from K group by G having avg(C) = " + MoneyText(*avg) + " order by G";
        for (int x = 0; x < 3; ++x) {
          std::optional<Int64> other;
          if (groupAvg(x, other) && *other == *avg) want.push_back(LogText(MNum(x)));
        }
        break;
      default:
        if (!avg) continue;
        jet = "select avg(C) * 3 - avg(C) from K where G = " + IntToStr(g);
        want.push_back(LogText(MNum(MoneyValue(*avg * 2))));
        break;
    }
    SCOPED_TRACE(jet);
    JetAnswer a;
    if (!Ask(jet, false, a)) continue;
    std::vector<String> got;
    for (auto& row : a.Rows) got.push_back(LogText(row[0]));
    EXPECT_EQ(got, want);
  }
  // Three amounts whose doubles do not add up to three times their mean.
  Conn->Execute("UPDATE K SET G = 9, C = 0.1 WHERE ID = 1; UPDATE K SET G = 9, C = 0.2 WHERE ID = 2;"
                "UPDATE K SET G = 9, C = 0.3 WHERE ID = 3");
  EXPECT_EQ(Scalar("select count(*) from (select G from K group by G having avg(C) = 0.2)"), "1");
  EXPECT_EQ(Scalar("select avg(C) from K where G = 9"), "0.2");

  // Amounts beyond 2^53 ten-thousandths, whose doubles are not the
  // amounts: a row's exact amount reaches its total, and the total what is
  // computed of it (a sum beyond the range of money is refused).
  static const Int64 wholes[] = {90000000000000, 45000000000000, -30000000000000, 123456789012, 900000000000000, 7};
  struct LRow {
    int ID;
    Int64 C, C2;   // in ten-thousandths
  };
  std::vector<LRow> l;
  Conn->Execute("CREATE TABLE KL (ID LONG PRIMARY KEY, C CURRENCY, C2 CURRENCY)");
  for (int i = 1; i <= 12; ++i) {
    LRow r{i, wholes[Gen.Next(6)] * 10000, Int64(Gen.Next(20000)) - 10000};
    l.push_back(r);
    Conn->Execute("INSERT INTO KL VALUES (" + IntToStr(r.ID) + ", " + MoneyText(r.C) + ", " + MoneyText(r.C2) + ")");
  }
  // The nearest double to an exact amount, however large.
  auto nearest = [](__int128 scaled) { return LogText(MNum(std::strtod(MoneyText(Int64(scaled)).c_str(), nullptr))); };
  for (int n = 0; n < 80; ++n) {
    int first = 1 + int(Gen.Next(12)), last = first + int(Gen.Next(4));   // the rows summed
    const LRow& pick = l[Gen.Next(unsigned(l.size()))];
    __int128 sum = 0, count = 0;
    for (auto& r : l)
      if (r.ID >= first && r.ID <= last) sum += r.C + r.C2, ++count;
    bool beyond = sum > INT64_MAX || sum < INT64_MIN;
    // The total, or what stays of it less its whole amount.
    __int128 value = sum;
    String jet;
    unsigned form = Gen.Next(4);
    if (form == 1 && count > 0) {
      __int128 q = sum / count, r = sum % count, twice = 2 * (r < 0 ? -r : r);
      if (twice > count || (twice == count && (q & 1))) q += sum < 0 ? -1 : 1;
      value = q;
      beyond = false;   // (the mean of amounts is one, whatever their sum)
    } else if (form == 2) {
      value = (__int128(pick.C) + pick.C2) * 3;
      beyond = value > INT64_MAX || value < INT64_MIN;
    }
    Int64 whole = beyond ? 0 : Int64(value / 10000 * 10000);
    String less = whole < 0 ? " + " + MoneyText(-whole) : " - " + MoneyText(whole);
    String rows = " from KL where ID between " + IntToStr(first) + " and " + IntToStr(last);
    switch (form) {
      case 0: jet = "select sum(C + C2)" + less + rows; break;
      case 1: jet = "select avg(C + C2)" + less + rows; break;
      case 2: jet = "select (C + C2) * 3" + less + " from KL where ID = " + IntToStr(pick.ID); break;
      default: jet = "select sum(C + C2)" + rows; break;
    }
    SCOPED_TRACE(jet);
    JetAnswer a;
    if (!Ask(jet, beyond, a)) continue;
    ASSERT_EQ(a.Rows.size(), 1u);
    String want = count == 0 && form != 2 ? LogText({}) : form == 3 ? nearest(value) : nearest(value - whole);
    EXPECT_EQ(LogText(a.Rows[0][0]), want);
  }

  // Amounts a database tool wrote as texts ('1,234.5': a NUMERIC column
  // keeps what is no plain number a text) among amounts stored as numbers,
  // read through the table, a subquery's and a view's renamed columns, now
  // and then with the names in backquotes: every operator, total,
  // comparison, sort, text and the dataset's field read the same amount. A
  // text that is no amount, and a blob, are refused by each.
  static const Int64 larger[] = {12345000, -98765432, 2500, 10000000, 1, -5000, 123456789012345, 99999999, 0};
  struct TRow {
    int ID;
    std::optional<Int64> C;
    int N;
    double F;
  };
  std::vector<TRow> t;
  // The whole part of an amount with a thousands separator every three
  // digits.
  auto grouped = [](Int64 scaled) {
    String s = MoneyText(scaled);
    size_t begin = s[0] == '-' ? 1 : 0, end = s.find('.');
    if (end == String::npos) end = s.size();
    for (size_t k = end; k > begin + 3; k -= 3) s.insert(k - 3, ",");
    return s;
  };
  Conn->Execute("CREATE TABLE KT (ID LONG PRIMARY KEY, C CURRENCY, N LONG, F DOUBLE);"
                "CREATE TABLE KX (ID LONG PRIMARY KEY, C CURRENCY, N LONG, F DOUBLE);"
                "INSERT INTO KX VALUES (1, '12abc', 1, 1), (2, X'31', 1, 1), (3, zeroblob(2), 1, 1)");
  for (int i = 1; i <= 10; ++i) {
    static const double fs[] = {0.5, 0.1, 3, 1.25};
    TRow r{i, larger[Gen.Next(9)], int(Gen.Next(9)) - 4, fs[Gen.Next(4)]};
    if (i == 4) r.C.reset();
    bool text = r.C && (*r.C >= 10000000 || *r.C <= -10000000) && Gen.Next(3) != 0;
    t.push_back(r);
    Conn->Execute("INSERT INTO KT VALUES (" + IntToStr(r.ID) + ", " +
                  (!r.C ? String("NULL") : text ? QuotedStr(grouped(*r.C)) : MoneyText(*r.C)) + ", " + IntToStr(r.N) +
                  ", " + FloatToStr(r.F) + ")");
  }
  ChangeFileAsAToolDoes("CREATE VIEW KTV AS SELECT ID, C AS C, N AS N, F AS F FROM KT;"
                        "CREATE VIEW KXV AS SELECT ID, C AS C, N AS N, F AS F FROM KX");
  auto amountText = [](Int64 scaled) { return MoneyText(scaled); };
  for (int n = 0; n < 240; ++n) {
    const bool refused = n % 6 == 5;   // over the texts that are no amount, and the blobs
    const String table = refused ? "KX" : "KT";
    static const char* const sources[] = {"%", "(select ID, C as C, N as N, F as F from %) as %", "%V as %"};
    String from = sources[Gen.Next(3)];
    for (size_t k; (k = from.find('%')) != String::npos;) from.replace(k, 1, table);
    const TRow& pick = t[Gen.Next(unsigned(t.size()))];
    const Int64 x = larger[Gen.Next(9)], y = x + Int64(Gen.Next(3)) * 50000000;
    const String one = " where ID = " + IntToStr(refused ? int(Gen.Next(3)) + 1 : pick.ID);
    std::vector<String> want;   // the rows, columns joined by "|"
    auto value = [&](std::optional<double> v) { want.push_back(v ? LogText(MNum(*v)) : LogText({})); };
    auto ids = [&](auto holds) {
      for (const TRow& r : t)
        if (r.C && holds(*r.C)) want.push_back(LogText(MNum(r.ID)));
    };
    auto amount = [&](std::function<double(Int64)> f) { value(pick.C ? std::optional<double>(f(*pick.C)) : std::nullopt); };
    String jet;
    switch (Gen.Next(18)) {
      case 0:
        // (An amount negated is an amount: no -0.)
        jet = "select -C from " + from + one;
        amount([](Int64 c) { return MoneyValue(-c); });
        break;
      case 1: jet = "select C - 0.5 from " + from + one; amount([](Int64 c) { return MoneyValue(c) - 0.5; }); break;
      case 2:
        jet = "select C * F from " + from + one;
        amount([&](Int64 c) { return MoneyValue(c) * pick.F; });
        break;
      case 3:
        jet = "select C * N from " + from + one;
        amount([&](Int64 c) { return MoneyValue(c * pick.N); });
        break;
      case 4: jet = "select C / 4 from " + from + one; amount([](Int64 c) { return MoneyValue(c) / 4; }); break;
      case 5:
        jet = "select ID from " + from + " where C < " + amountText(x) + " order by ID";
        ids([&](Int64 c) { return c < x; });
        break;
      case 6:
        jet = "select ID from " + from + " where C between " + amountText(x) + " and " + amountText(y) + " order by ID";
        ids([&](Int64 c) { return c >= x && c <= y; });
        break;
      case 7: {
        jet = "select ID from " + from + " order by C desc, ID";
        std::vector<TRow> sorted = t;
        std::stable_sort(sorted.begin(), sorted.end(), [](const TRow& a, const TRow& b) {
          return a.C && (!b.C || *a.C > *b.C);   // (Null last, as the smallest)
        });
        for (const TRow& r : sorted) want.push_back(LogText(MNum(r.ID)));
        break;
      }
      case 8: {
        jet = "select max(C), min(C) from " + from;
        Int64 high = INT64_MIN, low = INT64_MAX;
        for (const TRow& r : t)
          if (r.C) high = std::max(high, *r.C), low = std::min(low, *r.C);
        want.push_back(LogText(MNum(MoneyValue(high))) + "|" + LogText(MNum(MoneyValue(low))));
        break;
      }
      case 9: {
        jet = "select sum(C) from " + from;
        Int64 sum = 0;
        for (const TRow& r : t) sum += r.C.value_or(0);
        value(MoneyValue(sum));
        break;
      }
      case 10:
        // The field the window shows.
        jet = "select C from " + from + one;
        amount([](Int64 c) { return MoneyValue(c); });
        break;
      case 11:
        jet = "select CStr(C) from " + from + one;
        want.push_back(pick.C ? LogText(MText(MoneyText(*pick.C))) : LogText({}));
        break;
      case 12:
        jet = "select C & '' from " + from + one;
        want.push_back(LogText(MText(pick.C ? MoneyText(*pick.C) : String())));
        break;
      case 13:
      case 14:
      case 15: {
        // The amounts GROUP BY, DISTINCT and UNION keep one row of.
        static const char* const forms[] = {"select C from % group by C", "select distinct C from %",
                                            "select C from % union select C from %"};
        jet = forms[Gen.Next(3)];
        for (size_t k; (k = jet.find('%')) != String::npos;) jet.replace(k, 1, from);
        jet = "select count(*) from (" + jet + ")";
        std::set<std::optional<Int64>> groups;
        for (const TRow& r : t) groups.insert(r.C);
        value(double(groups.size()));
        break;
      }
      case 16:
        // The values IN and a comparison read of a subquery.
        jet = "select ID from " + from + " where C in (select C from " + table + one + ") order by ID";
        ids([&](Int64 c) { return pick.C && c == *pick.C; });
        break;
      default:
        jet = "select ID from " + from + " where (select C from " + table + one + ") < C order by ID";
        ids([&](Int64 c) { return pick.C && *pick.C < c; });
        break;
    }
    if (n % 4 == 1) jet = Backquoted(jet, {"ID", "C", "N", "F", "KT", "KX", "KTV", "KXV"});
    SCOPED_TRACE(jet);
    JetAnswer a;
    if (!Ask(jet, refused, a)) continue;
    std::vector<String> got;
    for (auto& row : a.Rows) {
      String line;
      for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + LogText(row[i]);
      got.push_back(line);
    }
    EXPECT_EQ(got, want);
  }
  EXPECT_GT(Compared, 400);
}

TEST_F(JetStatements, OverflowAndNumberLiteralsAgreeWithTheModel) {
  // Overflow: a result beyond the range of a double is an error, also where
  // both sides are numbers.
  for (int n = 0; n < 120; ++n) {
    static const char* const texts[] = {"5", "1E+308", "1.79E+308", "-1E+308", "2", "0.5", "I", "1E+200"};
    static const double values[] = {5, 1e308, 1.79e308, -1e308, 2, 0.5, 3, 1e200};
    static const char ops[] = {'+', '-', '*'};
    unsigned a = Gen.Next(8), b = Gen.Next(8), c = Gen.Next(8);
    char op1 = ops[Gen.Next(3)], op2 = ops[Gen.Next(3)];
    bool three = Gen.Next(2), compare = Gen.Next(3) == 0;
    String e = String(texts[a]) + " " + op1 + " " + texts[b];
    auto apply = [](char op, double x, double y) { return op == '+' ? x + y : op == '-' ? x - y : x * y; };
    double v = apply(op1, values[a], values[b]);
    bool error = !std::isfinite(v);
    if (three) {
      e = "(" + e + ") " + op2 + " " + texts[c];
      v = apply(op2, v, values[c]);
      error = error || !std::isfinite(v);
    }
    String jet = compare ? "select count(*) from M where ID = 1 and " + e + " > 0" : "select " + e + " from M where ID = 1";
    SCOPED_TRACE(jet);
    JetAnswer ans;
    if (!Ask(jet, error, ans)) continue;
    ASSERT_EQ(ans.Rows.size(), 1u);
    EXPECT_EQ(LogText(ans.Rows[0][0]), LogText(MNum(compare ? (v > 0 ? 1 : 0) : v)));
  }

  // Number literals read as the nearest double, however large or small
  // their exponent.
  for (int n = 0; n < 150; ++n) {
    String digits = IntToStr(Integer(1 + Gen.Next(9)));
    for (unsigned i = Gen.Next(17); i > 0; --i) digits += char('0' + Gen.Next(10));
    String lit = digits.size() > 1 && Gen.Next(2) ? digits.substr(0, 1) + "." + digits.substr(1) : digits;
    int exponent = Gen.Next(2) ? 150 + int(Gen.Next(159)) : -150 - int(Gen.Next(160));
    lit += "E" + String(exponent < 0 ? "-" : "+") + IntToStr(std::abs(exponent));
    if (n == 0) lit = "1.7976931348623157E+308";
    if (n == 1) lit = "2.2250738585072014E-308";
    if (n == 2) lit = "9E+307";
    double want = std::strtod(lit.c_str(), nullptr);
    if (!std::isfinite(want) || want == 0) continue;
    String jet = "select " + lit;
    SCOPED_TRACE(jet);
    JetAnswer a;
    if (!Ask(jet, false, a)) continue;
    ASSERT_EQ(a.Rows.size(), 1u);
    EXPECT_EQ(LogText(a.Rows[0][0]), LogText(MNum(want)));
  }

  EXPECT_GT(Compared, 150);
  EXPECT_GT(Refused, 20);
}

TEST_F(JetStatements, DeepNestingAndLongChainsStayWithinBounds) {
  // Deep nesting and long chains: what Jet takes runs, and the translation
  // stays within a small factor of the text.
  // SQLite's parser holds some 15 nested SELECTs and 22 nested calls: a
  // text nested deeper may be refused (with its error, at once), never
  // translated to a text that grows beyond a small factor of its own.
  const int kDeepest = 24;
  auto deep = [&](const String& jet, bool mayBeRefused, JetAnswer& a) {
    a = AskJet(*Conn, jet);
    if (!a.Refused) EXPECT_LE(a.Size, 4 * jet.size() + 400) << "translation of " << jet.size() << " bytes";
    if (!a.Refused && !a.Failed) return ++Compared, true;
    EXPECT_TRUE(mayBeRefused) << a.Message;
    return false;
  };
  // TOP n of TOP n ...: every row tied with the n-th at each level.
  for (int depth = 1; depth <= kDeepest; ++depth) {
    std::vector<std::pair<int, int>> ranked;   // ID, B (-1 for Null)
    for (size_t r = 0; r < Rows.size(); ++r)
      ranked.push_back({int(r + 1), Rows[r][4].K == JetModelValue::Null ? -1 : int(Rows[r][4].N)});
    String jet = "select ID, B from M";
    for (int level = 0; level < depth; ++level) {
      int top = 1 + int(Gen.Next(4));
      bool byFlag = level % 2 == 1;
      String inner = level == 0 ? String("M") : "(" + jet + ") as q" + IntToStr(level);
      jet = "select top " + IntToStr(top) + " ID, B from " + inner + (byFlag ? " order by B desc" : " order by ID");
      auto key = [&](const std::pair<int, int>& r) { return byFlag ? -r.second : r.first; };
      std::stable_sort(ranked.begin(), ranked.end(), [&](auto& x, auto& y) { return key(x) < key(y); });
      if (int(ranked.size()) > top) {
        int last = key(ranked[size_t(top - 1)]);
        size_t keep = size_t(top);
        while (keep < ranked.size() && key(ranked[keep]) == last) ++keep;
        ranked.resize(keep);
      }
    }
    SCOPED_TRACE(jet);
    std::vector<String> want;
    for (auto& r : ranked) want.push_back(IntToStr(r.first));
    JetAnswer a;
    if (!deep(jet, depth > 6, a)) continue;
    std::vector<String> got;
    for (auto& row : a.Rows) got.push_back(IntToStr(Integer(row[0].N)));
    EXPECT_EQ(Sorted(got), Sorted(want));
  }
  // A text column's equality with a value that holds another.
  for (int depth = 1; depth <= kDeepest; ++depth) {
    String value = "'ab'";
    for (int level = 1; level < depth; ++level) value = "UCase(T = UCase(" + value + "))";
    String jet = "select count(*) from M where T = UCase(" + value + ")";
    SCOPED_TRACE(jet);
    JetAnswer a;
    if (!deep(jet, depth > 11, a)) continue;
    ASSERT_EQ(a.Rows.size(), 1u);
    EXPECT_EQ(a.Rows[0][0].N, depth == 1 ? 1 : 0);   // (a truth value is no text of M)
  }
  // Chains of AND, OR and + - * as long as Jet takes them.
  for (int length : {20, 60, 99, 150, 400}) {
    String all = "I > -100", any = "I = 1000", sum = "I", product = "2", joined = "T";
    for (int i = 1; i < length; ++i) {
      all += " and I > " + IntToStr(-100 - i);
      any += i + 1 == length ? String(" or I = 3") : " or I = " + IntToStr(1000 + i);
      sum += i % 2 ? " + 1" : " - 1";
      product += " * 1";
      joined += i % 2 ? " & 'x'" : " + 'y'";
    }
    String sumWant = IntToStr(3 + (length % 2 == 0 ? 1 : 0));
    struct Chain {
      String Jet, Want;
    };
    for (const Chain& c : {Chain{"select count(*) from M where " + all, "5"},
                           Chain{"select count(*) from M where " + any, "1"},
                           Chain{"select " + sum + " from M where ID = 1", sumWant},
                           Chain{"select " + sum + " from (select ID, I as I from M) as q where ID = 1", sumWant},
                           Chain{"select " + product + " from M where ID = 1", "2"},
                           Chain{"select Len(" + joined + ") from M where ID = 1", IntToStr(length + 1)}}) {
      SCOPED_TRACE(c.Jet);
      JetAnswer a;
      if (!deep(c.Jet, false, a)) continue;
      ASSERT_EQ(a.Rows.size(), 1u);
      EXPECT_EQ(LogText(a.Rows[0][0]), c.Want);
    }
  }
  EXPECT_GT(Compared, 40);
}

// Random token soup through the translation and SQLite: every text ends in a
// result or an EADOError, never in a crash or another kind of failure.
TEST_F(JetMeaning, RandomTextsEndInAResultOrAnError) {
  const char* words[] = {"select", "from", "Items", "where", "order", "by", "desc", "top", "1", "2", "0", "-",
                         "+", "*", "/", "\\", "&", "Mod", "^", "(", ")", ",", "Name", "Code", "Qty", "Price", "D",
                         "Flag", "ID", "Nz(", "IIf(", "CStr(", "Len(", "Mid(", "InStr(", "Left(", "Right(", "Now()",
                         "Date()", "#2024-01-05#", "#01/05/2024 13:00#", "#bad#", "'a'", "'5'", "''", "'[a'", "'*#*'",
                         "'C0[01]*'", "'[!C]*'", "'%'", "like", "not", "and", "or", "is", "null", "Null", "True",
                         "False", "=", "<", ">", "<>", "<=", ">=", "between", "in", "as", "X", "distinct", "union",
                         "--", "/*", "*/", "[Name]", "[", "]", "\"t\"", ";", "1e308", "9223372036854775807",
                         "-9223372036854775808", "0.5", "'中文'", "percent", ":p", "?", "#"};
  const int n = int(sizeof words / sizeof *words);
  unsigned seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  int results = 0, errors = 0;
  for (int i = 0; i < 6000; ++i) {
    String sql = i % 3 == 0 ? "select " : i % 3 == 1 ? "select ID from Items where " : "select top 2 ";
    const int len = 1 + next() % 14;
    for (int k = 0; k < len; ++k) sql += String(words[next() % n]) + (next() % 4 ? " " : "");
    if (i % 3 == 2) sql += " from Items order by Qty";
    try {
      Column(sql);
      ++results;
    } catch (EADOError&) {
      ++errors;
    } catch (std::exception& e) {
      ADD_FAILURE() << sql << ": " << e.what();
    } catch (Exception& e) {
      ADD_FAILURE() << sql << ": " << e.Message();
    }
  }
  EXPECT_GT(results, 100);
  EXPECT_GT(errors, 100);
}

// ---------------------------------------------------------------------------
// Jet's rules where SQLite's differ: comparisons of texts, dates and
// numbers, names given with AS, conversions, functions, numbers' text.

namespace {

class JetRules : public JetMeaning {
 protected:
  void SetUp() override {
    JetMeaning::SetUp();
    Conn->Execute(
        "CREATE TABLE Names (ID LONG PRIMARY KEY, N TEXT(20));"
        "INSERT INTO Names VALUES (1, 'Tom'), (2, 'tom'), (3, 'ＴＯＭ'), (4, 'Ann'), (5, 'bob'), (6, '张三'),"
        "  (7, '李四'), (8, NULL)");
  }
  // The first column of every row (as Column), the parameters set first.
  String ColumnWith(const String& sql, const std::vector<std::pair<String, Variant>>& params) {
    auto q = Query(sql);
    for (auto& [name, value] : params) q->Parameters()->ParamByName(name)->SetValue(value);
    q->Open();
    String got;
    for (; !q->Eof(); q->Next()) {
      TField* f = q->Fields()[0];
      got += (got.empty() ? "" : ",") + (f->IsNull() ? String("<null>") : f->AsString());
    }
    return got;
  }
  // Each case's first column, as Column gives it.
  void ExpectColumns(const std::vector<JetCase>& cases) {
    for (auto& c : cases) {
      SCOPED_TRACE(c.Sql);
      EXPECT_EQ(Column(c.Sql), c.Expected);
    }
  }
  void ExpectRefused(const String& sql, const char* message) {
    SCOPED_TRACE(sql);
    try {
      Column(sql);
      ADD_FAILURE() << "no error";
    } catch (EADOError& e) {
      EXPECT_NE(e.Message().find(message), String::npos) << e.Message();
      EXPECT_EQ(e.Statement(), sql);
    }
  }
};

TEST_F(JetRules, TextsCompareWithoutRegardToCaseOrWidth) {
  std::vector<JetCase> cases = {
      {"select ID from Names where N = 'TOM' order by ID", "1,2,3"},
      {"select ID from Names where 'tom' = N order by ID", "1,2,3"},
      {"select ID from Names where N <> 'tom' order by ID", "4,5,6,7"},
      {"select ID from Names where N < 'b' order by ID", "4"},
      {"select ID from Names where N >= 'BOB' and N <= 'tom' order by ID", "1,2,3,5"},
      {"select ID from Names where N in ('ann', 'BOB') order by ID", "4,5"},
      {"select ID from Names where N not in ('ann', 'BOB', 'Tom') order by ID", "6,7"},
      {"select ID from Names where N between 'a' and 'C' order by ID", "4,5"},
      {"select ID from Names where N like 'to*' order by ID", "1,2,3"},
      {"select ID from Names where N like '[s-u]O_' order by ID", "1,2,3"},
      {"select N from Names where ID <= 5 order by N, ID", "Ann,bob,Tom,tom,ＴＯＭ"},
      {"select N from Names where ID <= 5 order by N desc, ID", "Tom,tom,ＴＯＭ,bob,Ann"},
      {"select count(*) from (select N from Names group by N)", "6"},
      {"select count(*) from (select distinct N from Names)", "6"},
      {"select count(*) from Names a, Names b where a.N = b.N", "13"},
      // An aggregate's DISTINCT, a simple CASE and the duplicates a UNION
      // removes.
      {"select count(distinct N) from Names", "5"},
      {"select case N when 'TOM' then 1 else 0 end from Names where ID <= 4 order by ID", "1,1,1,0"},
      {"select count(*) from (select N from Names where ID = 1 union select N from Names where ID in (2, 3))", "1"},
      {"select count(*) from (select N from Names where ID = 4 union select 'ANN' from Names)", "1"},
      {"select N from Names where ID <= 2 union all select N from Names where ID = 3", "Tom,tom,ＴＯＭ"},
      // Chinese text keeps the order it had.
      {"select N from Names where ID in (6, 7) order by N", "张三,李四"},
      {"select ID from Names where N = '张三'", "6"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
  // A parameter compared with a text column, as the program's checks write it.
  EXPECT_EQ(ColumnWith("select count(*) from Names where N = :n", {{"n", Variant(String("tOM"))}}), "3");
  // Equality with a text column still reads the column's index.
  Conn->Execute("CREATE INDEX Names_N ON Names (N)");
  String plan;
  sqlite3_stmt* st = nullptr;
  String explain = "EXPLAIN QUERY PLAN " + Conn->TranslateSQL("select ID from Names where N = ?", "");
  ASSERT_EQ(sqlite3_prepare_v2(Conn->Handle(), explain.c_str(), -1, &st, nullptr), SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
  sqlite3_finalize(st);
  EXPECT_NE(plan.find("INDEX Names_N"), String::npos) << plan;
  // So does LIKE with a pattern that begins without letters (the day's
  // document numbers).
  plan.clear();
  explain = "EXPLAIN QUERY PLAN " + Conn->TranslateSQL("select ID from Names where N like '张*'", "");
  ASSERT_EQ(sqlite3_prepare_v2(Conn->Handle(), explain.c_str(), -1, &st, nullptr), SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
  sqlite3_finalize(st);
  EXPECT_NE(plan.find("INDEX Names_N"), String::npos) << plan;
  EXPECT_EQ(Column("select ID from Names where N like '张*'"), "6");
  EXPECT_EQ(Column("select ID from Names where N like '张_' or N like 't*' order by ID"), "1,2,3,6");
  EXPECT_EQ(ColumnWith("select ID from Names where N = :n", {{"n", Variant(String("张三"))}}), "6");
  // The column of a DISTINCT keeps its name and its kind.
  auto q = Query("select distinct N from Names where ID < 3");
  q->Open();
  EXPECT_EQ(q->RecordCount(), 1);
  EXPECT_NE(q->FindField("N"), nullptr);
}

TEST_F(JetRules, DatesCompareWithNumbersByTheirDayNumber) {
  // 2024-01-04 is day 45295.
  std::vector<JetCase> cases = {
      {"select ID from Items where D < 45300 order by ID", "1,2,4"},
      {"select ID from Items where D > 50000 order by ID", ""},
      {"select ID from Items where D >= 45295 order by ID", "1,2"},
      {"select ID from Items where 45295 = D", "1"},
      {"select ID from Items where D between 45294 and 45295 order by ID", "1,4"},
      {"select ID from Items where D not between 45294 and 45295 order by ID", "2"},
      {"select ID from Items where D between #2024-01-04# and 45296 order by ID", "1,2"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
  EXPECT_EQ(ColumnWith("select ID from Items where D < :p order by ID", {{"p", Variant(45295.0)}}), "4");
  EXPECT_EQ(ColumnWith("select ID from Items where D = :d", {{"d", Variant::FromDate(EncodeDate(2024, 1, 5))}}), "2");
}

TEST_F(JetRules, TextColumnAgainstNumberIsRefused) {
  ExpectRefused("select ID from Items where Name >= 10", "数据类型不匹配");
  ExpectRefused("select ID from Items where 5 = Name", "数据类型不匹配");
  ExpectRefused("select ID from Items where Name between 1 and 9", "数据类型不匹配");
  // Texts against texts and numbers against numbers still run.
  EXPECT_EQ(Column("select ID from Items where Name = '5'"), "4");
  EXPECT_EQ(Column("select ID from Items where Qty >= 4 order by ID"), "2,3");
}

TEST_F(JetRules, NamesGivenWithAsKeepTheKindOfWhatTheyName) {
  std::vector<JetCase> cases = {
      {"select dd + '1' from (select D as dd from Items where ID = 1)", "2024-01-05 00:00:00"},
      {"select dd + 1 from (select D as dd from Items where ID = 1)", "2024-01-05 00:00:00"},
      {"select count(*) from (select D as dd from Items) where dd > 45300", "0"},
      {"select count(*) from (select D as dd from Items) where dd > 45290", "3"},
      {"select (select max(D) from Items) + 1", "2024-01-06 00:00:00"},
      {"select x.dd - 1 from (select D as dd from Items where ID = 2) as x", "2024-01-04 00:00:00"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
  EXPECT_EQ(ColumnWith("select :d + 1", {{"d", Variant::FromDate(EncodeDate(2024, 1, 5))}}), "2024-01-06 00:00:00");
}

TEST_F(JetRules, ConversionsAndTotalsOfDatesTakeTheDayNumber) {
  std::vector<JetCase> cases = {
      {"select CDbl(D) from Items where ID = 4", "45294.5"},
      {"select CLng(D) from Items order by ID", "45295,45296,<null>,45294"},   // 45294.5: half to even
      {"select CCur(D) from Items where ID = 1", "45295"},
      {"select Sum(D) from Items", "135885.5"},
      {"select Avg(D) * 3 from Items", "135885.5"},
      {"select Max(D) from Items", "2024-01-05 00:00:00"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
  ExpectRefused("select CInt(D) from Items where ID = 1", "溢出");
}

TEST_F(JetRules, RoundLogHexAndTimeAreJetsFunctions) {
  std::vector<JetCase> cases = {
      {"select Round(2.5)", "2"},
      {"select Round(3.5)", "4"},
      {"select Round(-2.5)", "-2"},
      {"select Round(1.25, 1)", "1.2"},
      {"select Round(1.35, 1)", "1.4"},
      {"select Round(Price, 1) from Items where ID = 4", "0.2"},
      {"select Round(7)", "7"},
      {"select Log(100)", "4.60517018598809"},
      {"select Hex(255)", "FF"},
      {"select Hex(-1)", "FFFF"},
      {"select Hex(2.5)", "2"},
      {"select Round(Null)", "<null>"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
  ExpectRefused("select Log(0)", "Log");
  // The local time of day, from the program's clock.
  SetClock([] { return EncodeDateTime(2024, 1, 5, 13, 4, 5, 0); });
  String time = Column("select Time()");
  ResetClock();
  EXPECT_EQ(time, "1899-12-30 13:04:05");
}

// Left, Right, Mid and InStr take Jet's Long counts (rounded half to even)
// and refuse what Jet refuses: a negative count, a start before 1, a Null
// count or start, a comparison Jet does not know, a count beyond a Long.
TEST_F(JetRules, TextFunctionsRefuseTheCountsJetRefuses) {
  for (auto [sql, said] : std::vector<std::pair<String, String>>{
           {"select Left('abc', -1)", "Left 函数: 无效的过程调用或参数"},
           {"select Right('abc', -1)", "Right 函数: 无效的过程调用或参数"},
           {"select Mid('abc', 1, -1)", "Mid 函数: 无效的过程调用或参数"},
           {"select Mid('abc', -1, 2)", "Mid 函数: 无效的过程调用或参数"},
           {"select Left(N, -1) from Names where ID = 8", "Left 函数: 无效的过程调用或参数"},
           {"select InStr(0, 'abc', 'b')", "InStr 函数: 无效的过程调用或参数"},
           {"select InStr(1, 'abc', 'b', 3)", "InStr 函数: 无效的过程调用或参数"},
           {"select InStr(Null, 'abc', 'b')", "InStr 函数: 无效使用 Null"},
           {"select Left('abc', Null)", "Left 函数: 无效使用 Null"},
           {"select Left('abc', 'x')", "Left 函数: 类型不匹配: 'x' 不是数字"},
           {"select Mid('abc', 3E9)", "Mid 函数: 溢出: 3000000000 超出长整型 (Long) 的范围"},
       })
    ExpectRefused(sql, said.c_str());
  std::vector<JetCase> cases = {
      {"select Left('abc', 0)", ""},         {"select Left('abc', 9)", "abc"},
      {"select Left('abc', 1.5)", "ab"},     {"select Left('张三丰', 2.5)", "张三"},
      {"select Right('张三丰', 2)", "三丰"}, {"select Mid('abc', 4)", ""},
      {"select Mid('abc', '2')", "bc"},      {"select InStr(4, 'abc', 'c')", "0"},
      {"select InStr(1, 'aBc', 'b', 1)", "2"}, {"select InStr(2, Null, 'b')", "<null>"},
      {"select Left(Null, 1)", "<null>"},
      // An empty text, and a start beyond the text, find nothing; an empty
      // text to find is found at any start up to just past the text's end.
      {"select InStr('', '')", "0"},           {"select InStr(1, '', '')", "0"},
      {"select InStr(5, 'abc', '')", "0"},     {"select InStr(4, 'abc', '')", "4"},
      {"select InStr(3, 'abc', '')", "3"},     {"select InStr('abc', '')", "1"},
      {"select InStr(1, '', Null)", "<null>"},
      // Without regard to case, a position is the text's own, whatever
      // the upper case of a letter is.
      {"select InStr(1, 'ßa', 'A', 1)", "2"},  {"select InStr(1, 'ﬀXﬀx', 'x', 1)", "2"},
      {"select InStr(3, 'ﬀXﬀx', 'X', 1)", "4"}, {"select InStr(1, 'ßa', 'a', 0)", "2"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
  // Generated calls over texts of every width (Null among them) against
  // the rules: the answer for every row, or the refusal.
  std::vector<const char*> names = {"Tom", "tom", "ＴＯＭ", "Ann", "bob", "张三", "李四", nullptr};
  const double counts[] = {-2, -1, 0, 1, 2, 3, 5, 0.5, 1.5, 2.5};
  auto chars = [](const String& s) { return Int64(Utf8Length(s)); };
  auto drop = [](const String& s, Int64 n) { return s.substr(MLeft(s, size_t(std::max<Int64>(n, 0))).size()); };
  unsigned seed = 90;
  auto next = [&](unsigned n) { return seed = seed * 1103515245u + 12345u, ((seed >> 16) & 0x7fff) % n; };
  for (int n = 0; n < 150; ++n) {
    double a = counts[next(10)], b = counts[next(10)];
    Int64 x = Int64(std::nearbyint(a)), y = Int64(std::nearbyint(b));
    String sql;
    bool refused = false;
    std::function<String(const String&)> model;
    switch (next(5)) {
      case 0:
        sql = "Left(N, " + FloatToStr(a) + ")";
        refused = x < 0;
        model = [=](const String& s) -> String { return MLeft(s, size_t(x)); };
        break;
      case 1:
        sql = "Right(N, " + FloatToStr(a) + ")";
        refused = x < 0;
        model = [=](const String& s) -> String { return drop(s, chars(s) - x); };
        break;
      case 2:
        sql = "Mid(N, " + FloatToStr(a) + ")";
        refused = x < 1;
        model = [=](const String& s) -> String { return drop(s, x - 1); };
        break;
      case 3:
        sql = "Mid(N, " + FloatToStr(a) + ", " + FloatToStr(b) + ")";
        refused = x < 1 || y < 0;
        model = [=](const String& s) -> String { return MLeft(drop(s, x - 1), size_t(std::max<Int64>(y, 0))); };
        break;
      default:
        sql = "InStr(" + FloatToStr(a) + ", N, 'o')";
        refused = x < 1;
        model = [=](const String& s) -> String {
          String rest = drop(s, x - 1);
          size_t at = rest.find('o');
          return IntToStr(at == String::npos ? 0 : Int64(Utf8Length(s.substr(0, s.size() - rest.size() + at))) + 1);
        };
        break;
    }
    sql = "select " + sql + " from Names order by ID";
    if (refused) {
      ExpectRefused(sql, "无效的过程调用或参数");
      continue;
    }
    String want;
    for (const char* name : names) want += (want.empty() ? "" : ",") + (name ? model(name) : String("<null>"));
    SCOPED_TRACE(sql);
    EXPECT_EQ(Column(sql), want);
  }
}

TEST_F(JetRules, NumbersInExponentFormAsJetWritesAndReadsThem) {
  std::vector<JetCase> cases = {
      {"select CStr(1E20)", "1E+20"},
      {"select CStr(1E-7)", "1E-07"},
      {"select 'x' & 1.5E-10", "x1.5E-10"},
      {"select CStr(1E+15 ^ 2)", "1E+30"},
      {"select CStr(2.5e+3 + 1)", "2501"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
}

TEST_F(JetRules, DateLiteralsBefore1899KeepTheirTimeOfDay) {
  EXPECT_EQ(Column("select #1899-12-29 06:00#"), "1899-12-29 06:00:00");
  EXPECT_EQ(Column("select #12/29/1899 18:00#"), "1899-12-29 18:00:00");
}

TEST_F(JetRules, ParametersAfterTopAndAfterTwoMinusSigns) {
  // The ties of TOP are counted with the same parameter values.
  EXPECT_EQ(ColumnWith("select top 1 ID from Items order by Qty * :a desc", {{"a", Variant(-1)}}), "1");
  EXPECT_EQ(ColumnWith("select top 1 ID from Items where Qty < :m order by Qty desc", {{"m", Variant(10)}}), "2,3");
  // n--:a is n minus minus a.
  EXPECT_EQ(ColumnWith("select ID from Items where Qty--:a = 5 order by ID", {{"a", Variant(1)}}), "2,3");
  // Several statements number their markers each from the first.
  TParams params;
  params.ParseSQL("update Items set Qty = :q where ID = :i; update Items set Qty = :q + 1 where ID = :j");
  params.ParamByName("q")->SetValue(Variant(7));
  params.ParamByName("i")->SetValue(Variant(1));
  params.ParamByName("j")->SetValue(Variant(2));
  Conn->Execute("update Items set Qty = :q where ID = :i; update Items set Qty = :q + 1 where ID = :j", params);
  EXPECT_EQ(Column("select Qty from Items where ID < 3 order by ID"), "7,8");
}

TEST_F(JetRules, LongChainsOfOperatorsOfUnknownKindRun) {
  // Columns without a declared type: what + and & do shows only when the
  // query runs, so each operator is a call. SQLite's parser takes few
  // levels of calls: a chain of one level is one call.
  Conn->Execute("CREATE TABLE U (a, b); INSERT INTO U VALUES ('abc', 'C001')");
  String expected = "abc", nested = "a";
  for (int i = 0; i < 50; ++i) {
    nested = "(" + nested + " + b)";
    expected += "C001";
  }
  EXPECT_EQ(Column("select " + nested + " from U"), expected);
  String chain = "a";
  for (int i = 0; i < 200; ++i) chain += " & b";
  EXPECT_EQ(Column("select Len(" + chain + ") from U"), "803");
}

TEST_F(JetRules, TranslationsFollowChangesOfTheSchema) {
  Conn->Execute("CREATE TABLE Z (K TEXT(5)); INSERT INTO Z VALUES ('12')");
  ExpectRefused("select count(*) from Z where K >= 10", "数据类型不匹配");
  // The table made again with a number column by another program.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "DROP TABLE Z; CREATE TABLE Z (K LONG); INSERT INTO Z VALUES (12)", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(Column("select count(*) from Z where K >= 10"), "1");
}


TEST_F(JetRules, JoinsOnTextsGiveEveryPairTheComparisonCallsEqual) {
  // Equal texts whose spellings differ in length ('ＡＢＣ' is nine bytes).
  Conn->Execute(
      "CREATE TABLE T (ID LONG PRIMARY KEY, S TEXT(20)); CREATE TABLE T2 (ID LONG PRIMARY KEY, S TEXT(20));"
      "INSERT INTO T VALUES (1, 'abc'), (2, 'x'), (3, 'Abc'), (4, 'q');"
      "INSERT INTO T2 VALUES (1, 'ＡＢＣ'), (2, 'X'), (3, 'y')");
  std::vector<JetCase> cases = {
      {"select T.ID & '-' & T2.ID from T inner join T2 on T.S = T2.S order by T.ID", "1-1,2-2,3-1"},
      {"select T.ID & '-' & T2.ID from T left join T2 on T2.S = T.S order by T.ID", "1-1,2-2,3-1,4-"},
      {"select T.ID & '-' & T2.ID from T, T2 where T.S = T2.S order by T.ID", "1-1,2-2,3-1"},
      {"select T.ID from T where exists (select * from T2 where T2.S = T.S) order by T.ID", "1,2,3"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
  // The join still reads an index SQLite makes for it.
  String plan;
  sqlite3_stmt* st = nullptr;
  String explain = "EXPLAIN QUERY PLAN " + Conn->TranslateSQL("select T.ID from T, T2 where T.S = T2.S", "");
  ASSERT_EQ(sqlite3_prepare_v2(Conn->Handle(), explain.c_str(), -1, &st, nullptr), SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
  sqlite3_finalize(st);
  EXPECT_NE(plan.find("AUTOMATIC"), String::npos) << plan;
}

TEST_F(JetRules, DuplicatesOfTextsAreOneRowWhateverComputesThem) {
  Conn->Execute(
      "CREATE TABLE Tags (N TEXT(20), K LONG);"
      "INSERT INTO Tags VALUES ('Tom', 1), ('tom', 1), ('ＴＯＭ', 1), ('tom', 2), ('Ann', 1)");
  std::vector<JetCase> cases = {
      // A name given with AS (the build before took these, the last one refused them).
      {"select count(*) from (select distinct N as k from Names)", "6"},
      {"select count(*) from (select distinct [N] as [k] from Names)", "6"},
      {"select count(*) from (select N as k from Names where ID < 3 union select N from Names where ID = 3)", "1"},
      {"select count(*) from (select N as k from Names except select N from Names where ID = 3)", "5"},
      {"select count(*) from (select N as k from Names intersect select 'TOM' from Names)", "1"},
      // Computed texts, literals and every column.
      {"select count(*) from (select distinct N & '' from Names)", "6"},
      {"select count(*) from (select distinct UCase(N) from Names)", "6"},
      {"select count(*) from (select Left(N, 2) from Names where ID <= 3 except select 'TO' from Names)", "0"},
      {"select count(*) from (select 'abc' from Names where ID = 1 union select 'ABC' from Names)", "1"},
      {"select count(*) from (select distinct * from Tags)", "3"},
      {"select count(*) from (select distinct Tags.* from Tags)", "3"},
      {"select count(*) from (select * from Tags where K = 1 union select * from Tags where K = 1)", "2"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
  // The columns keep their names.
  for (auto [sql, name] : {std::pair<const char*, const char*>{"select distinct N as k from Names", "k"},
                           {"select distinct UCase(N) from Names", "UCase(N)"},
                           {"select distinct * from Tags", "K"},
                           {"select N from Names union select 'x' from Names", "N"}}) {
    SCOPED_TRACE(sql);
    auto q = Query(sql);
    q->Open();
    EXPECT_NE(q->FindField(name), nullptr);
  }
}

TEST_F(JetRules, EachItemOfAnInListFollowsTheRulesOfEquals) {
  // 2024-01-04 is day 45295; the dates of Items are 01-04, 01-05, none and
  // 01-03 12:00.
  std::vector<JetCase> cases = {
      {"select ID from Items where D in (45295, 45296) order by ID", "1,2"},
      {"select ID from Items where D not in (45295) order by ID", "2,4"},
      {"select ID from Items where D in (#2024-01-05#, 45294.5) order by ID", "2,4"},
      {"select ID from Items where D + 1 in (45296) order by ID", "1"},
      {"select ID from Items where CDbl(D) in (#2024-01-04#, 1) order by ID", "1"},
      {"select ID from Items where D in (select 45295 from Items) order by ID", "1"},
      {"select ID from Items where Name in ('ABC', 'x', Null) order by ID", "1"},
      {"select ID from Items where Qty in (4, 2 + 1) order by ID", "1,2,3"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
  EXPECT_EQ(ColumnWith("select ID from Items where D in (:a, :b) order by ID",
                       {{"a", Variant(45295.0)}, {"b", Variant::FromDate(EncodeDate(2024, 1, 5))}}),
            "1,2");
  // A text column against a number, as with "=".
  ExpectRefused("select ID from Items where Name in (1, 2)", "数据类型不匹配");
  ExpectRefused("select ID from Items where Name not in ('5', 5)", "数据类型不匹配");
  ExpectRefused("select ID from Items where Name in (select Qty from Items)", "数据类型不匹配");
}

TEST_F(JetRules, TheFilesOwnIndexesAndRulesKeepSQLitesFunctions) {
  // An index, a CHECK and a view a database tool made with SQLite's
  // functions: SQLite's round gives 3 for 2.5 where Jet's gives 2, and
  // SQLite's hex writes the bytes of a text.
  ASSERT_EQ(sqlite3_exec(Conn->Handle(),
                         "CREATE TABLE P (ID LONG PRIMARY KEY, NO TEXT(20), Price CURRENCY, CHECK (hex(NO) <> ''));"
                         "CREATE INDEX P_round ON P (round(Price)); CREATE INDEX P_hex ON P (hex(NO));"
                         "CREATE VIEW PV AS SELECT ID, round(Price) AS R, hex(NO) AS H, instr(NO, 'b') AS I FROM P;"
                         "INSERT INTO P VALUES (1, 'A', 2.5)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto p = Query("select * from P");
  p->Open();
  p->Append();
  p->FieldByName("ID")->SetAsInteger(2);
  p->FieldByName("NO")->SetAsString("ab");
  p->FieldByName("Price")->SetAsFloat(3.5);
  ASSERT_NO_THROW(p->Post());
  ASSERT_TRUE(p->Locate("ID", Variant(1), {}));
  ASSERT_NO_THROW(p->Delete());
  EXPECT_EQ(Column("select R & ' ' & H & ' ' & I from PV"), "4 6162 2");
  EXPECT_EQ(Column("PRAGMA integrity_check"), "ok");
  // The translation's Round, Hex and InStr stay Jet's.
  EXPECT_EQ(Column("select Round(2.5) & ' ' & Hex(255) & ' ' & InStr(3, 'abcb', 'b') from P"), "2 FF 4");
}

TEST_F(JetRules, TranslationsStayWithinASmallFactorOfTheirText) {
  // Nested TOP: the ties of each level counted without writing the inner
  // text again.
  String top = "select ID from Items";
  for (int level = 1; level <= 6; ++level)
    top = "select top 2 ID from (" + top + ") as q" + IntToStr(level) + (level % 2 ? " order by ID" : " order by ID desc");
  // A text column's equality with a value that holds another.
  String equal = "'abc'";
  for (int level = 0; level < 9; ++level) equal = "UCase(Name = UCase(" + equal + "))";
  // Chains of AND, OR and + beyond what nested parentheses let SQLite read.
  String all = "ID > 0", sum = "Qty";
  for (int i = 0; i < 99; ++i) {
    all += " and ID > -" + IntToStr(i);
    sum += " + 0";
  }
  struct Case {
    String Sql, Expected;
  };
  for (const Case& c : {Case{top, "2,1"}, Case{"select count(*) from Items where Name = " + equal, "0"},
                        Case{"select count(*) from Items where " + all, "4"},
                        Case{"select " + sum + " from Items where ID = 1", "3"}}) {
    SCOPED_TRACE(c.Sql);
    EXPECT_LE(Conn->TranslateSQL(c.Sql, c.Sql).size(), 4 * c.Sql.size());
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
}

TEST_F(JetRules, MoneyAddsUpExactlyToFourDecimals) {
  Conn->Execute("CREATE TABLE Pay (ID LONG PRIMARY KEY, G LONG, C CURRENCY, Q DOUBLE)");
  for (int i = 1; i <= 10; ++i) Conn->Execute("INSERT INTO Pay VALUES (" + IntToStr(i) + ", 1, 0.1, 0.1)");
  Conn->Execute("INSERT INTO Pay VALUES (11, 2, 1.0005, 0.5)");
  std::vector<JetCase> cases = {
      // Ten amounts of 0.10 are 1.
      {"select G from Pay group by G having sum(C) = 1", "1"},
      {"select sum(C) - 1 from Pay where G = 1", "0"},
      {"select count(*) from Pay where C * 3 = 0.3", "10"},
      {"select count(*) from Pay where C + C + C - 0.3 = 0", "10"},
      {"select sum(C * 3) from Pay where G = 1", "3"},
      {"select count(*) from (select sum(C) over (partition by G order by ID) as s from Pay) where s = 1", "1"},
      // A product of two amounts is rounded half to even at the fourth
      // decimal; with a Double the product is a Double, as in Jet.
      {"select C * CCur(0.5) from Pay where ID = 11", "0.5002"},
      {"select count(*) from Pay where C * Q = 0.1 * 0.1", "10"},
      // The sums of doubles stay doubles.
      {"select count(*) from (select sum(Q) as s from Pay where G = 1) where s = 1", "0"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
  // A whole number given as a parameter, and an amount given as one.
  EXPECT_EQ(ColumnWith("select count(*) from Pay where C * :n = 0.3", {{"n", Variant(3)}}), "10");
  EXPECT_EQ(ColumnWith("select count(*) from Pay where G = 1 and C + :c = 0.3", {{"c", Variant(Currency(0.2))}}), "10");
  // Beyond the range of Jet's Currency.
  Conn->Execute("INSERT INTO Pay VALUES (12, 2, 922337203685477, 2)");
  ExpectRefused("select C * 10 from Pay where ID = 12", "溢出");
  ExpectRefused("select sum(C) from Pay", "溢出");
}

TEST_F(JetRules, NumbersBeyondADoubleOverflowAndLiteralsAreReadExactly) {
  // Both kinds numbers: Jet's overflow, not infinity.
  ExpectRefused("select 5 * 1E+308", "溢出");
  ExpectRefused("select ID from Items where 1.79E+308 * 10 > 0", "溢出");
  ExpectRefused("select Qty * 1E+308 * 1E+308 - Qty * 1E+308 * 1E+308 from Items", "溢出");
  // Times 0 an infinity would be a NaN, which SQLite calls Null.
  ExpectRefused("select Qty * 1E+308 * 0 from Items where ID = 1", "溢出");
  ExpectRefused("select ID from Items where Qty * 1E+308 * 0 is null", "溢出");
  ExpectRefused("select Price * 1E+308 * Qty * 0 from Items where ID = 1", "溢出");
  // A literal beyond a double as well.
  ExpectRefused("select ID from Items where Price < 1e400", "溢出");
  ExpectRefused("select -1.8E+308", "溢出");
  std::vector<JetCase> cases = {
      {"select CStr(1E+308 * 1.5 - 1E+308) from Items where ID = 1", "5E+307"},
      {"select Qty + 1 - 1 from Items where ID = 1", "3"},
      // Number literals read as the nearest double, however long or far.
      {"select CStr(1E-300)", "1E-300"},
      {"select CStr(9E+307)", "9E+307"},
      {"select CStr(1.7976931348623157E+308)", "1.79769313486232E+308"},
      {"select CStr(0.1000000000000000055511151231257827)", "0.1"},
      {"select Qty * 1E+308 * 0 from Items where ID = 4", "<null>"},
      {"select CStr(Qty * 1E+300 * 0.5 * 0) from Items where ID = 1", "0"},
      // And texts written as SQLite writes numbers.
      {"select CAST(CDbl('913085489273E-112') AS TEXT)", "9.13085489273e-101"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Column(c.Sql), c.Expected);
  }
}

TEST_F(JetRules, StrayBytesReadAlikeInComparisonsBoundsAndLike) {
  // Texts a file from elsewhere may hold: bytes that begin no UTF-8
  // character (Latin-1 é, a lone 0xFF, '2' in a longer form than UTF-8
  // writes it). Each stands for the character of its value.
  Conn->Execute("CREATE TABLE Raw (ID LONG PRIMARY KEY, S TEXT(20)); CREATE INDEX Raw_S ON Raw (S)");
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(Conn->Handle(), "INSERT INTO Raw VALUES (?1, ?2)", -1, &st, nullptr), SQLITE_OK);
  const char* const texts[] = {"caf\xE9", "1\xFF", "1\xC0\xB2", "caf\xC3\xA9", "12"};
  for (int i = 0; i < 5; ++i) {
    sqlite3_bind_int(st, 1, i + 1);
    sqlite3_bind_text(st, 2, texts[i], -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  // The equality through the index, the same without it, and LIKE agree.
  for (auto [value, ids] : {std::pair<const char*, const char*>{"CAFÉ", "1,4"}, {"1ÿ", "2"}, {"12", "5"}}) {
    SCOPED_TRACE(value);
    String quoted = QuotedStr(value);
    EXPECT_EQ(Column("select ID from Raw where S = " + quoted + " order by ID"), ids);
    EXPECT_EQ(Column("select ID from Raw where S & '' = " + quoted + " order by ID"), ids);
    EXPECT_EQ(Column("select ID from Raw where S like " + quoted + " order by ID"), ids);
  }
  EXPECT_EQ(Column("select ID from Raw where S like '*É' order by ID"), "1,4");
  EXPECT_EQ(Column("select ID from Raw where S like '1[ÿ]' order by ID"), "2");
}

TEST_F(JetRules, RangesOfATextColumnReadItsIndex) {
  // Texts near every bound: digits, signs on both sides of the letters,
  // letters of both cases and widths, Chinese, a stray byte.
  Conn->Execute("CREATE TABLE R (ID LONG PRIMARY KEY, S TEXT(20)); CREATE INDEX R_S ON R (S)");
  const char* const texts[] = {"2024", "20240105", "2025", "1", "A", "a", "Z", "z", "ａ", "Ｚ", "[", "^", "_", "`",
                               "{", "中", "中A", "中ａ", "张", "@", " ", "-", "9~", "2024a", "2024Ａ"};
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(Conn->Handle(), "INSERT INTO R VALUES (?1, ?2)", -1, &st, nullptr), SQLITE_OK);
  int id = 0;
  for (const char* t : texts) {
    sqlite3_bind_int(st, 1, ++id);
    sqlite3_bind_text(st, 2, t, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_reset(st);
  }
  sqlite3_bind_int(st, 1, ++id);
  sqlite3_bind_text(st, 2, "1\xFF", -1, SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  // Through the index the same rows as by the collation alone (a computed
  // value reads no index).
  for (const char* v : texts)
    for (const char* op : {"<", "<=", ">", ">="}) {
      String value = QuotedStr(v);
      SCOPED_TRACE(String(op) + " " + v);
      EXPECT_EQ(Column("select ID from R where S " + String(op) + " " + value + " order by ID"),
                Column("select ID from R where S & '' " + String(op) + " " + value + " order by ID"));
      EXPECT_EQ(Column("select ID from R where " + value + " " + String(op) + " S order by ID"),
                Column("select ID from R where " + value + " " + String(op) + " S & '' order by ID"));
      EXPECT_EQ(Column("select ID from R where S between " + value + " and '2025' order by ID"),
                Column("select ID from R where S & '' between " + value + " and '2025' order by ID"));
    }
  // A range of document numbers reads the index.
  for (const char* sql : {"select count(*) from R where S >= ? and S < ?", "select count(*) from R where S between ? and ?"}) {
    String plan;
    String explain = "EXPLAIN QUERY PLAN " + Conn->TranslateSQL(sql, "");
    ASSERT_EQ(sqlite3_prepare_v2(Conn->Handle(), explain.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
    EXPECT_NE(plan.find("USING COVERING INDEX R_S (S>? AND S<?)"), String::npos) << sql << ": " << plan;
  }
  // An equality with a text no other text equals is the file's own.
  EXPECT_EQ(Conn->TranslateSQL("select ID from R where S = '中'", ""), "select ID from R where S = '中'");
}

}  // namespace

namespace {

// The query plan SQLite makes for a Jet text, its lines joined.
String PlanOf(TADOConnection& conn, const String& jet) {
  String plan;
  sqlite3_stmt* st = nullptr;
  String explain = "EXPLAIN QUERY PLAN " + conn.TranslateSQL(jet, "");
  EXPECT_EQ(sqlite3_prepare_v2(conn.Handle(), explain.c_str(), -1, &st, nullptr), SQLITE_OK) << explain;
  while (sqlite3_step(st) == SQLITE_ROW) plan += String(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + ";";
  sqlite3_finalize(st);
  return plan;
}

TEST_F(JetRules, TextsSortAndGroupByTheirKeysUnlessAnIndexComparesByTheCollation) {
  // Texts sort and group by their keys: the order and the groups of the
  // collation.
  EXPECT_EQ(Conn->TranslateSQL("select N from Names order by N", ""), "select N from Names order by jet_key(N)");
  EXPECT_EQ(Column("select N from Names where ID < 6 order by N desc, ID"), "Tom,tom,ＴＯＭ,bob,Ann");
  EXPECT_EQ(Column("select count(*) from Names group by N order by N"), "1,1,1,3,1,1");
  // A name given to a column of the SELECT stands for that column.
  EXPECT_EQ(Column("select IIf(ID = 4, 'zz', N) as N from Names where ID in (4, 5) order by N"), "bob,zz");
  EXPECT_EQ(Column("select IIf(ID = 4, 'zz', N) N from Names where ID in (4, 5) group by N order by N"), "bob,zz");
  // An index of the file that compares by the collation (made by another
  // connection that has it, or over a column declared with it) still gives
  // the order. (The data layer stores no definition naming it.)
  ASSERT_EQ(sqlite3_exec(Conn->Handle(),
                         "CREATE TABLE X1 (ID LONG PRIMARY KEY, S TEXT(20)); CREATE INDEX X1_S ON X1 (S COLLATE jet);"
                         "CREATE TABLE X2 (ID LONG PRIMARY KEY, T TEXT(20) COLLATE jet); CREATE INDEX X2_T ON X2 (T);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  Conn->Execute("INSERT INTO X1 SELECT ID, N FROM Names; INSERT INTO X2 SELECT ID, N FROM Names");
  for (const char* jet : {"select S from X1 order by S", "select T from X2 order by T", "select T from X2 group by T"}) {
    SCOPED_TRACE(jet);
    EXPECT_EQ(Conn->TranslateSQL(jet, "").find("jet_key"), String::npos);
    EXPECT_EQ(PlanOf(*Conn, jet).find("TEMP B-TREE"), String::npos) << PlanOf(*Conn, jet);
  }
  EXPECT_EQ(Column("select S from X1 where ID < 6 order by S"), Column("select N from Names where ID < 6 order by N"));
  EXPECT_NE(PlanOf(*Conn, "select N from Names order by N").find("TEMP B-TREE"), String::npos);
  // An index over an expression by the collation: every computed text
  // sorts by the collation.
  EXPECT_NE(Conn->TranslateSQL("select N from Names order by UCase(N)", "").find("jet_key"), String::npos);
  ASSERT_EQ(sqlite3_exec(Conn->Handle(), "CREATE INDEX X1_U ON X1 (jet_ucase(S) COLLATE jet)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(Conn->TranslateSQL("select S from X1 order by UCase(S)", "").find("jet_key"), String::npos);
  EXPECT_EQ(PlanOf(*Conn, "select S from X1 order by UCase(S)").find("TEMP B-TREE"), String::npos)
      << PlanOf(*Conn, "select S from X1 order by UCase(S)");
}

TEST_F(JetRules, AFileInUtf16SortsAndGroupsTextsAsTheCollation) {
  // A file a tool made in UTF-16, where SQLite compares texts by their
  // UTF-16 bytes: texts still sort and group as the collation has them.
  const std::string path = Path + "-utf16.mdb";
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA encoding = 'UTF-16le'; CREATE TABLE Names (ID LONG PRIMARY KEY, N TEXT(20));"
                         "INSERT INTO Names VALUES (1, 'b'), (2, '张三'), (3, 'A'), (4, 'a'), (5, 'ＡＢ'), (6, NULL)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  {
    TADOConnection conn;
    conn.SetLoginPrompt(false);
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    conn.Open();
    auto column = [&](const String& sql) {
      TADODataSet q;
      q.SetConnection(&conn);
      q.SetCommandText(sql);
      q.Open();
      String got;
      for (; !q.Eof(); q.Next()) {
        TField* f = q.Fields()[0];
        got += (got.empty() ? "" : ",") + (f->IsNull() ? String("<null>") : f->AsString());
      }
      return got;
    };
    EXPECT_EQ(column("select N from Names order by N, ID"), "<null>,A,a,ＡＢ,b,张三");
    EXPECT_EQ(column("select count(*) from Names group by N order by N"), "1,2,1,1,1");
    EXPECT_EQ(column("select N from Names order by UCase(N) desc, ID"), "张三,b,ＡＢ,A,a,<null>");
  }
  std::remove(path.c_str());
}

TEST_F(JetRules, ObjectsSqliteCannotComputeLeaveTheOtherTablesTheirKinds) {
  // A view or virtual table a database tool made that SQLite cannot
  // compute is passed over; every other table keeps the kinds of its
  // columns, as long as the connection lasts.
  Conn->Execute("CREATE TABLE Pay (ID LONG PRIMARY KEY, C CURRENCY); INSERT INTO Pay VALUES (1, 0.1), (2, 0.2);"
                "CREATE INDEX Orders_NO ON Orders (O_NO)");
  ChangeFileAsAToolDoes(kObjectsNotComputed);
  const char* next = "select max(O_NO) as n from Orders where O_NO like '20240105%'";
  std::vector<JetCase> cases = {
      {"select O_ID from Orders where O_OrderDate = 45296", "1"},
      {"select count(*) from Pay having sum(C) = 0.3", "2"},
      {next, "202401050001"},
  };
  ExpectColumns(cases);
  ExpectRefused("select O_ID from Orders where O_NO = 10", "类型不匹配");
  // The program's next document number reads the index.
  EXPECT_NE(PlanOf(*Conn, next).find("INDEX Orders_NO (O_NO>? AND O_NO<?)"), String::npos) << PlanOf(*Conn, next);
  // The objects themselves say what SQLite says of them.
  for (const char* object : {"OverGone", "Unknowable", "Virtual"}) {
    SCOPED_TRACE(object);
    EXPECT_THROW(Column(String("select * from ") + object), EADOError);
  }
}

TEST_F(JetRules, AColumnHasTheKindOfTheTableItNames) {
  // Views whose columns have the names of a table's with other kinds: a
  // name reads the column of the table (or the name given to it, or the
  // subquery) it stands with.
  Conn->Execute(
      "CREATE TABLE Pay (ID LONG PRIMARY KEY, C CURRENCY, D DATETIME, A TEXT(10));"
      "INSERT INTO Pay VALUES (1, 0.1, '2024-01-05 00:00:00', '5'), (2, 0.2, '2024-01-05 00:00:00', 'x'),"
      "  (3, 0, '2024-01-06 00:00:00', 'y')");
  ChangeFileAsAToolDoes(
      "CREATE VIEW VC AS SELECT C * 1.1 AS C FROM Pay; CREATE VIEW VD AS SELECT 'x' AS D;"
      "CREATE VIEW VA AS SELECT 1 AS A");
  std::vector<JetCase> cases = {
      {"select count(*) from Pay having sum(C) = 0.3", "3"},
      {"select count(*) from Pay where D = 45296", "2"},
      {"select count(*) from Pay p where p.D = 45296", "2"},
      {"select count(*) from Pay, VD where Pay.D = 45296", "2"},
      {"select count(*) from VD inner join Pay as p on p.D = 45296", "2"},
      // A subquery's column, also read in the list before its FROM.
      {"select count(*) from (select D from Pay) as q where q.D = 45296", "2"},
      {"select IIf(q.D = 45296, 'yes', 'no') from (select D from Pay where ID = 1) as q", "yes"},
      // A column of the statement around a subquery.
      {"select ID from Pay where exists (select 1 from VA where Pay.D = 45296) order by ID", "1,2"},
      {"select ID from Pay where exists (select 1 from VA where D = 45296) order by ID", "1,2"},
      // The views' own columns.
      {"select count(*) from VA where A = 1", "1"},
      {"select count(*) from VD where D = 'X'", "1"},
  };
  ExpectColumns(cases);
  ExpectRefused("select ID from Pay where A = 5", "类型不匹配");
  ExpectRefused("select ID from VA, Pay where Pay.A = 5", "类型不匹配");
  // The table an UPDATE or DELETE writes.
  Conn->Execute("update Pay set A = 'z' where D = 45296");
  Conn->Execute("delete from Pay where D = 45296 and ID = 2");
  EXPECT_EQ(Column("select A from Pay order by ID"), "z,y");
}

TEST_F(JetRules, NamesOverManyWideSourcesAreLookedUpInBoundedWork) {
  // A table of 1,000 columns read through 60 names: a name no source has
  // is looked for among 60,000 columns. Past a bound of columns looked at
  // (40,000 such names would look at 2.4 billion), names take the kind
  // they have by the name; before it, the kind of their source.
  String wide = "CREATE TABLE Wide (D DATETIME";
  for (int i = 1; i < 1000; ++i) wide += ", c" + IntToStr(i) + " TEXT(5)";
  Conn->Execute(wide + ")");
  String from = " from Wide as w0";
  for (int k = 1; k < 60; ++k) from += ", Wide as w" + IntToStr(k);
  String list = "select w59.D = 45296";
  for (int i = 0; i < 40000; ++i) list += ", x";
  String sql = Conn->TranslateSQL(list + ", w0.D = 45296" + from, "");
  EXPECT_EQ(sql.find("jet_days(w59.D)"), 7u) << sql.substr(0, 100);
  EXPECT_NE(sql.find("jet_days(w0.D)"), String::npos);
}

TEST_F(JetRules, MoneyStaysMoneyFromTheRowToTheTotal) {
  // A text (a NUMERIC column keeps one that is no plain number) and a blob
  // in a money column: read as an operator reads them, in Sum and Avg too.
  Conn->Execute("CREATE TABLE KT (ID LONG PRIMARY KEY, C CURRENCY); INSERT INTO KT VALUES (1, 1.5), (2, '1,234.5');"
                "CREATE TABLE KB (ID LONG PRIMARY KEY, C CURRENCY); INSERT INTO KB VALUES (1, 1.5), (2, zeroblob(2));"
                "CREATE TABLE KL (ID LONG PRIMARY KEY, C CURRENCY, C2 CURRENCY);"
                "INSERT INTO KL VALUES (1, 90000000000000, 0.1234), (2, 90000000000000, 0.1234)");
  std::vector<JetCase> cases = {
      {"select sum(C) from KT", "1236"},
      {"select avg(C) from KT", "618"},
      {"select sum(C + 0) from KT", "1236"},
      {"select sum(C) over (order by ID) from KT", "1.5,1236"},
      // Beyond 2^53 ten-thousandths a row's amount would not pass through
      // a double to its total unharmed.
      {"select sum(C + C2) - 180000000000000 from KL", "0.2468"},
      {"select avg(C + C2) - 90000000000000 from KL", "0.1234"},
      {"select (C + C2) * 2 - 180000000000000 from KL where ID = 1", "0.2468"},
      {"select CCur('922337203685477.5807') - CCur('922337203685477')", "0.5807"},
      {"select CCur('-922337203685477.5808') + 922337203685477", "-0.5808"},
  };
  ExpectColumns(cases);
  for (const char* sql : {"select sum(C) from KB", "select avg(C) from KB", "select C + 0 from KB where ID = 2"})
    ExpectRefused(sql, "类型不匹配");
}

// A tool wrote texts and blobs into money columns (a NUMERIC column keeps
// '1,234.5' a text): an operator, a total, a comparison, a sort and the
// dataset's field all read the amount its digits say, and all refuse a text
// that says none and a blob.
TEST_F(JetRules, AnAmountAToolWroteAsATextIsReadOneWayEverywhere) {
  Conn->Execute(
      "CREATE TABLE KT (ID LONG PRIMARY KEY, C CURRENCY);"
      "INSERT INTO KT VALUES (1, 1.5), (2, '1,234.5'), (3, 2500), (4, 1234.5);"
      "CREATE TABLE KX (ID LONG PRIMARY KEY, C CURRENCY); INSERT INTO KX VALUES (1, '12abc');"
      "CREATE TABLE KB (ID LONG PRIMARY KEY, C CURRENCY); INSERT INTO KB VALUES (1, X'31');"
      "CREATE TABLE KC (C CURRENCY); INSERT INTO KC VALUES ('1,234.5'), (1234.5)");
  ExpectColumns({
      {"select -C from KT where ID = 2", "-1234.5"},
      {"select C - 0.5 from KT where ID = 2", "1234"},
      {"select C * 1.5 from KT where ID = 2", "1851.75"},
      {"select C / 2 from KT where ID = 2", "617.25"},
      {"select C + 0 from KT where ID = 2", "1234.5"},
      {"select Abs(C) from KT where ID = 2", "1234.5"},
      {"select CLng(C) from KT where ID = 2", "1234"},
      {"select max(C) from KT", "2500"},
      {"select min(C) from KT where ID > 1", "1234.5"},
      {"select ID from KT where C < 2000 order by ID", "1,2,4"},
      {"select ID from KT where C between 1000 and 2000 order by ID", "2,4"},
      {"select ID from KT where C in (1234.5, 7) order by ID", "2,4"},
      {"select ID from KT order by C desc, ID", "3,2,4,1"},
      {"select count(*) from (select C from KT group by C)", "3"},
      // The field the window shows.
      {"select C from KT order by ID", "1.5,1234.5,2500,1234.5"},
      // The rows DISTINCT and UNION keep, the values IN and a subquery
      // compare.
      {"select distinct C from KT order by C", "1.5,1234.5,2500"},
      {"select count(*) from (select distinct * from KC)", "1"},
      {"select count(*) from (select C from KT where ID = 2 union select C from KT where ID = 4)", "1"},
      {"select ID from KT where C in (select C from KT where ID = 2) order by ID", "2,4"},
      {"select ID from KT where 1234.5 not in (select C from KT where ID in (2, 3))", ""},
      {"select ID from KT where (select C from KT where ID = 2) > 2000", ""},
      {"select (select C from KT where ID = 2) - 0.5", "1234"},
  });
  // A statement that writes the column names it as it is.
  Conn->Execute("insert into KT (ID, C) values (5, 7); update KT set C = C * 2 where ID in (2, 5)");
  EXPECT_EQ(Column("select C from KT where ID in (2, 5) order by ID"), "2469,14");
  for (const char* table : {"KX", "KB"}) {
    for (const String& sql : {String("select -C from "), String("select C * 1.5 from "), String("select C + 0 from "),
                              String("select sum(C) from "), String("select max(C) from "),
                              String("select count(*) from ")})
      ExpectRefused(sql + table + (sql.find("count") != String::npos ? " where C < 20" : ""), "类型不匹配");
    // The field: the rows read, the value shows as invalid and computing
    // with it says which value of which column it cannot read.
    SCOPED_TRACE(table);
    EXPECT_EQ(Column(String("select C from ") + table), "(无效金额)");
    auto q = Query(String("select C from ") + table);
    q->Open();
    try {
      q->Fields()[0]->AsCurrency();
      ADD_FAILURE() << "no error";
    } catch (EDatabaseError& e) {
      EXPECT_NE(e.Message().find("\"C\""), String::npos) << e.Message();
      EXPECT_NE(e.Message().find("不是有效的金额"), String::npos) << e.Message();
    }
  }
  EXPECT_EQ(Column("select ID from KX"), "1");
}

// A name given with AS stands for what it names, a whole number as well:
// money times a whole number is money, exact, through a subquery's or a
// view's renamed columns as through the table's.
TEST_F(JetRules, MoneyTimesARenamedWholeNumberIsMoney) {
  Conn->Execute("CREATE TABLE R (ID LONG PRIMARY KEY, C CURRENCY, N INTEGER); INSERT INTO R VALUES (1, 0.1, 3);"
                "CREATE TABLE RB (ID LONG PRIMARY KEY, C CURRENCY, N INTEGER);"
                "INSERT INTO RB VALUES (2, 12.25, 9223372036854775807)");
  ChangeFileAsAToolDoes("CREATE VIEW RV AS SELECT ID, N AS Q, C AS P FROM R; "
                        "CREATE VIEW RC AS SELECT ID, N * 1 - 0 AS Q, C AS P FROM R; "
                        "CREATE VIEW RBV AS SELECT ID, N AS Q, C AS P FROM RB");
  ExpectColumns({
      {"select ID from R where C * N = 0.3", "1"},
      {"select ID from (select ID, N as q, C as p from R) where p * q = 0.3", "1"},
      {"select s.ID from (select ID, N as q, C as p from R) as s where s.p * s.q = 0.3", "1"},
      {"select ID from RV where P * Q = 0.3", "1"},
      {"select ID from (select ID, Q as q2, P as p2 from RV) where q2 * p2 = 0.3", "1"},
      // Whole numbers added, multiplied, divided by \ stay whole.
      {"select ID from R where C * (N + 0) = 0.3", "1"},
      {"select ID from R where C * -(N * 1) = -0.3", "1"},
      {"select ID from R where (N \\ 1) * C = 0.3", "1"},
      {"select ID from RC where P * Q = 0.3", "1"},
      // (Also named anew in brackets, or computed.)
      {"select ID from (select ID, (N) as q, C as p from R) as x where p * q = 0.3", "1"},
      {"select ID from (select ID, N + 1 as q, C as p from R) as x where p * q = 0.4", "1"},
      {"select ID from (select ID, (N + 1) as q, (C) as p from R) as x where p * q = 0.4", "1"},
  });
  for (const char* sql : {"select C * N from RB", "select p * q from (select N as q, C as p from RB)",
                          "select P * Q from RBV"})
    ExpectRefused(sql, "超出货币型 (Currency) 的范围");
}

// A view a tool made: a column it computes has the kind of its expression
// as SQLite computes it, through views over views.
TEST_F(JetRules, AViewsComputedColumnHasTheKindOfItsExpression) {
  Conn->Execute("CREATE TABLE R (ID LONG PRIMARY KEY, S TEXT(10), C CURRENCY, N LONG, D DATETIME);"
                "INSERT INTO R VALUES (1, 'abc', 0.1, 3, '2024-01-05 00:00:00')");
  ChangeFileAsAToolDoes(
      "CREATE VIEW V AS SELECT ID, 'x' AS D, S || '' AS T, N + 1 AS M, S + 1 AS A, upper(S) AS U, D AS E, "
      "  \"S\" AS Q, -- a remark\n C * N AS K FROM R;"
      "CREATE VIEW W (T2, K2, ID) AS SELECT T, K * 2, ID FROM V");
  for (const char* sql : {"select ID from V where D > 45296", "select ID from V where T = 5",
                          "select ID from V where U = 5", "select ID from V where Q = 5",
                          "select ID from W where T2 = 5"})
    ExpectRefused(sql, "类型不匹配");
  ExpectColumns({
      {"select ID from V where D = 'X'", "1"},
      {"select ID from V where E = 45296", "1"},
      // SQLite's + of a text and a number is a number.
      {"select ID from V where A = 1", "1"},
      {"select M * 2 from V", "8"},
      // Money times a whole number is money: 0.6, where SQLite's doubles
      // made 0.6000000000000001.
      {"select ID from W where K2 * 1 = 0.6", "1"},
  });
}

// A name in backquotes is a name, as in brackets.
TEST_F(JetRules, BackquotedNamesAreNames) {
  Conn->Execute("CREATE TABLE Pay (ID LONG PRIMARY KEY, A TEXT(10), D DATETIME);"
                "INSERT INTO Pay VALUES (1, 'b', '2024-01-05 00:00:00'), (2, 'A', '2024-01-06 00:00:00')");
  ExpectColumns({
      {"select `A` from Pay order by `A`", "A,b"},
      {"select `ID` from `Pay` where `D` = 45296", "1"},
      {"select `p`.`ID` from Pay as `p` where p.`A` = 'B'", "1"},
      {"select [x y] from (select `A` as `x y` from Pay where ID = 1)", "b"},
  });
  ExpectRefused("select ID from Pay where `A` = 5", "类型不匹配");
  ExpectRefused("select `A from Pay", "`");
}

// Text functions: InStr without regard to case folds as the comparison of
// texts folds; UCase and LCase change a character into one character.
TEST_F(JetRules, TextFunctionsFoldAsTheComparisonAndKeepTheLength) {
  ExpectColumns({
      {"select InStr(1, 'ＡＢＣ', 'b', 1)", "2"},
      {"select InStr(2, 'abc', 'Ｃ', 1)", "3"},
      {"select InStr(1, 'ＡＢＣ', 'b', 0)", "0"},
      {"select UCase('ß')", "ß"},
      {"select UCase('ﬀx')", "ﬀX"},
      {"select LCase('ΑΣ')", "ασ"},
      {"select UCase('ａbç张')", "ＡBÇ张"},
      {"select Len(UCase('ßﬀİ')) & Len(LCase('ßﬀİ'))", "33"},
      // (Characters whose full mapping is longer have a one-for-one one.)
      {"select UCase('ᾀᾳῃῳ') & LCase('İᾈ')", "ᾈᾼῌῼiᾀ"},
      {"select InStr(1, 'xᾀ', 'ᾈ', 1) & IIf('ᾈ' = 'ᾀ', 'eq', 'ne')", "2eq"},
  });
}

// Every amount reaches its field with all four decimals: the ends of
// Currency's range (held as the doubles nearest to them, just beyond),
// amounts past 2^50 ten-thousandths computed (negated, doubled, summed, a
// tool's text); a stored number beyond the range is no amount, however it
// is read.
TEST_F(JetRules, EveryAmountReachesItsFieldWithAllItsDigits) {
  Conn->Execute("CREATE TABLE Ends (ID LONG PRIMARY KEY, C CURRENCY);"
                "INSERT INTO Ends VALUES (1, 922337203685477.5807), (2, -922337203685477.5808), (3, 654504187554.7901),"
                " (4, 0), (5, 0)");
  ChangeFileAsAToolDoes("UPDATE Ends SET C = '922,337,203,685,477.5807' WHERE ID = 4");
  ChangeFileAsAToolDoes("UPDATE Ends SET C = 1e20 WHERE ID = 5");
  // (A double holds no amount so large to four decimals: a tool's text,
  // which the column's affinity keeps a text with its separators, does.)
  ChangeFileAsAToolDoes("UPDATE Ends SET C = '654,504,187,554.7901' WHERE ID = 3");
  ExpectColumns({
      {"select CCur('922337203685477.5807')", "922337203685477.5807"},
      {"select CCur('-922337203685477.5808')", "-922337203685477.5808"},
      {"select C from Ends where ID <= 2 order by ID", "922337203685477.5807,-922337203685477.5808"},
      {"select C + 0 from Ends where ID = 2", "-922337203685477.5808"},
      {"select Sum(C) from Ends where ID = 4", "922337203685477.5807"},
      {"select Max(C) from Ends where ID = 4", "922337203685477.5807"},
      {"select CCur(C) from Ends where ID = 4", "922337203685477.5807"},
      {"select CCur('654504187554.7901')", "654504187554.7901"},
      {"select -CCur('654504187554.7901')", "-654504187554.7901"},
      {"select C * 2 from Ends where ID = 3", "1309008375109.5802"},
      {"select CStr(-C) from Ends where ID = 3", "-654504187554.7901"},
      {"select Sum(C) + C from Ends where ID = 3", "1309008375109.5802"},
  });
  for (const char* sql : {"select ID from Ends where C > 0 and ID = 5", "select ID from Ends where C + 0 > 0 and ID = 5",
                          "select Sum(C) from Ends", "select CCur(C) from Ends where ID = 5"})
    ExpectRefused(sql, "货币型 (Currency) 的范围");
  // The field keeps a number beyond the range of money as the file holds
  // it, shown as invalid (its record still reads); computing with it is
  // refused there.
  EXPECT_EQ(Column("select C from Ends where ID = 5"), "(无效金额)");
  auto q = Query("select C from Ends where ID = 5");
  q->Open();
  EXPECT_THROW(q->Fields()[0]->AsCurrency(), EDatabaseError);
}

// A Currency is written with all its digits (up to four decimals).
TEST_F(JetRules, AnAmountIsWrittenWithAllItsDigits) {
  Conn->Execute("CREATE TABLE Big (ID LONG PRIMARY KEY, C CURRENCY);"
                "INSERT INTO Big VALUES (1, 123456789012.3456), (2, 0.25), (3, NULL)");
  ExpectColumns({
      {"select CStr(C) from Big order by ID", "123456789012.3456,0.25,<null>"},
      {"select C & '' from Big order by ID", "123456789012.3456,0.25,"},
      {"select Format(C, '0.0000') from Big where ID = 1", "123456789012.3456"},
      {"select Format(C) from Big where ID = 1", "123456789012.3456"},
      {"select CStr(CCur('12345678901234.56'))", "12345678901234.56"},
      {"select 'x' & CCur('922337203685477.5807')", "x922337203685477.5807"},
      {"select Format(CCur('922337203685477.5807'), 'Standard')", "922,337,203,685,477.58"},
      {"select CStr(Sum(C) * 2) from Big", "246913578025.1912"},
      {"select CStr(C * 1.5) from Big where ID = 2", "0.375"},
  });
  EXPECT_EQ(ColumnWith("select CStr(:c)", {{"c", Variant::FromCurrencyRaw(1234567890123456)}}), "123456789012.3456");
}

// An amount the query computes of money (a total, money times a whole
// number, the largest, one row of each) is a Currency field with all its
// digits, as a money column is, when opened and read again; money times a
// Double stays a Double.
TEST_F(JetRules, AnAmountComputedOfMoneyIsAMoneyField) {
  Conn->Execute("CREATE TABLE Big (ID LONG PRIMARY KEY, C CURRENCY, N LONG);"
                "INSERT INTO Big VALUES (1, 123456789012.3456, 2), (2, 0.25, 3), (3, NULL, NULL)");
  ChangeFileAsAToolDoes("UPDATE Big SET C = '0.25' WHERE ID = 2");
  Conn->Execute("CREATE TABLE P (ID LONG PRIMARY KEY, Q LONG, C CURRENCY); INSERT INTO P VALUES (1, 7, 0.3)");
  const struct {
    const char* Sql;
    const char* Expected;
    TFieldType Type;
  } cases[] = {
      {"select Sum(C) as S from Big", "123456789012.5956", ftBCD},
      {"select C * 2 from Big where ID = 1", "246913578024.6912", ftBCD},
      {"select C * N from Big order by ID", "246913578024.6912,0.75,<null>", ftBCD},
      {"select Max(C), Min(C) from Big", "123456789012.3456", ftBCD},
      {"select CCur('123456789012.3456')", "123456789012.3456", ftBCD},
      {"select distinct C from Big where ID < 3 order by C", "0.25,123456789012.3456", ftBCD},
      {"select S from (select Sum(C) as S from Big)", "123456789012.5956", ftBCD},
      {"select C from Big where ID = 1", "123456789012.3456", ftBCD},
      {"select C * 1.5 from Big where ID = 2", "0.375", ftFloat},
      // (Money times a whole number a derived table names anew.)
      {"select p * q from (select ID, (N) as p, C as q from Big) as x where ID = 2", "0.75", ftBCD},
      {"select p * q from (select ID, N + 1 as p, C as q from Big) as x where ID = 2", "1", ftBCD},
      {"select p * q from (select ID, (N + 1) as p, C as q from Big) as x where ID = 2", "1", ftBCD},
      {"select p * q from (select ID, (Q) as p, C as q from P) as x", "2.1", ftBCD},
      {"select p * q from (select ID, Q + 1 as p, C as q from P) as x", "2.4", ftBCD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    auto q = Query(c.Sql);
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0) q->Open();
      else q->Requery();
      EXPECT_EQ(q->Fields()[0]->DataType(), c.Type);
      String got;
      for (q->First(); !q->Eof(); q->Next()) {
        TField* f = q->Fields()[0];
        got += (got.empty() ? "" : ",") + (f->IsNull() ? String("<null>") : f->AsString());
      }
      EXPECT_EQ(got, c.Expected);
    }
  }
}

// An OR of equalities of one text column finds every text each of them
// equals, with an index of the column or without one, in either order
// (SQLite turns such an OR into IN under one term's collation).
TEST_F(JetRules, AnOrOfTextsFindsWhatEachOfItsTermsFinds) {
  Conn->Execute("CREATE TABLE P (ID LONG PRIMARY KEY, S TEXT(20));"
                "INSERT INTO P VALUES (1, 'abc'), (2, '1'), (3, 'ABC'), (4, 'ａｂｃ'), (5, '2'), (6, 'x')");
  for (const char* index : {"", "CREATE INDEX P_S ON P (S)"}) {
    if (*index) Conn->Execute(index);
    SCOPED_TRACE(index);
    ExpectColumns({
        {"select ID from P where S = 'abc' OR S = '1' order by ID", "1,2,3,4"},
        {"select ID from P where S = '1' OR S = 'abc' order by ID", "1,2,3,4"},
        {"select ID from P where 'ABC' = S OR '1' = S order by ID", "1,2,3,4"},
        {"select ID from P where S = '2' OR S = 'a' & 'bc' OR S = '1' order by ID", "1,2,3,4,5"},
        {"select ID from P where S = '1' OR S = '2' order by ID", "2,5"},
        {"select ID from P where (S = 'abc' OR S = '2') and ID > 1 order by ID", "3,4,5"},
    });
    EXPECT_EQ(ColumnWith("select ID from P where S = :a OR S = '1' order by ID", {{"a", Variant(String("ABC"))}}),
              "1,2,3,4");
  }
  // A text no other text equals is still found through the index.
  String plan;
  sqlite3_stmt* st = nullptr;
  const String explain = "EXPLAIN QUERY PLAN " + Conn->TranslateSQL("select ID from P where S = '1'", "");
  ASSERT_EQ(sqlite3_prepare_v2(Conn->Handle(), explain.c_str(), -1, &st, nullptr), SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
  sqlite3_finalize(st);
  EXPECT_NE(plan.find("INDEX P_S (S=?)"), String::npos) << plan;
}

// UNION ALL compares no amounts: an invalid amount reads as it does in
// its row alone; where the rows are sorted or their duplicates removed,
// the amounts are compared and an invalid one is refused, as a sort of
// the row alone refuses it.
TEST_F(JetRules, UnionAllReadsAnInvalidAmountAsItsRowAloneDoes) {
  Conn->Execute("CREATE TABLE K (ID LONG PRIMARY KEY, C CURRENCY); CREATE TABLE K2 (ID LONG PRIMARY KEY, C CURRENCY);"
                "INSERT INTO K VALUES (1, 2.5), (4, 0); INSERT INTO K2 VALUES (2, 7)");
  ChangeFileAsAToolDoes("UPDATE K SET C = '12abc' WHERE ID = 4");
  auto amounts = [&](const String& sql) {
    auto q = Query(sql);
    q->Open();
    String got;
    for (; !q->Eof(); q->Next()) got += (got.empty() ? "" : ",") + q->FieldByName("C")->AsString();
    return got;
  };
  EXPECT_EQ(amounts("select ID, C from K where ID = 4"), "(无效金额)");
  EXPECT_EQ(amounts("select ID, C from K where ID = 4 union all select ID, C from K2"), "(无效金额),7");
  EXPECT_EQ(amounts("select * from K union all select * from K2"), "2.5,(无效金额),7");
  EXPECT_EQ(amounts("select ID, C from K2 union all select ID, C from K where ID = 4"), "7,(无效金额)");
  ExpectRefused("select ID, C from K union select ID, C from K2", "12abc");
  ExpectRefused("select ID, C from K union all select ID, C from K2 order by C", "12abc");
  ExpectRefused("select ID, C from K order by C", "12abc");
}

// An amount a query computes keeps its four decimals where its rows are
// sorted, grouped or joined by UNION ALL, as where they are not.
TEST_F(JetRules, AmountsKeepTheirDigitsInSortedQueries) {
  Conn->Execute("CREATE TABLE K (ID LONG PRIMARY KEY, C CURRENCY, G LONG);"
                "INSERT INTO K VALUES (1, 0, 1), (2, 922337203685477.5807, 3), (3, 2.5, 1)");
  ChangeFileAsAToolDoes("UPDATE K SET C = '8,079,868,997,532.2863' WHERE ID = 1");
  ExpectColumns({
      {"select C - 1 from K where ID = 1", "8079868997531.2863"},
      {"select C - 1 from K where ID IN (1, 3) order by ID", "8079868997531.2863,1.5"},
      {"select C - 1 from K where ID IN (1, 3) order by ID desc", "1.5,8079868997531.2863"},
      {"select -C from K where ID = 2 order by ID", "-922337203685477.5807"},
      {"select C - 1 as X from K where ID IN (1, 3) order by C", "1.5,8079868997531.2863"},
      {"select Sum(C) from K group by G order by G", "8079868997534.7863,922337203685477.5807"},
      {"select Max(C) - 0 from K group by G order by G", "8079868997532.2863,922337203685477.5807"},
      {"select C - 1 from K where ID = 1 union all select C from K where ID = 3", "8079868997531.2863,2.5"},
      // Sorted by the answer's column: by the amount.
      {"select C - 1 as X from K where ID IN (1, 3) order by X desc", "8079868997531.2863,1.5"},
      {"select C - 1 from K where ID IN (1, 3) order by 1", "1.5,8079868997531.2863"},
  });
}

// An amount the program writes, by UPDATE and by a dataset's edit, is
// stored as the REAL nearest to it, which every reader of the file adds
// and compares: below 2^39 yuan with its four decimals, beyond with the
// digits the double holds. A Currency parameter equal to a stored amount
// finds its row, one an earlier build stored as a text of its digits too,
// and that text still reads as its amount.
TEST_F(JetRules, AnAmountTheProgramWritesIsTheRealEveryReaderSums) {
  Conn->Execute("CREATE TABLE W (ID LONG PRIMARY KEY, C CURRENCY);"
                "INSERT INTO W VALUES (1, 0), (2, 0), (3, 0), (4, 0), (5, 0)");
  Conn->Execute("UPDATE W SET C = CCur('8079868997532.2867') WHERE ID = 1");
  Conn->Execute("UPDATE W SET C = CCur('-922337203685477.5807') + 0 WHERE ID = 3");
  const std::pair<int, Int64> edited[] = {{2, -90071992546407431}, {4, 5497558138879999}};
  for (const auto& [id, raw] : edited) {
    auto t = Query("select * from W where ID = " + IntToStr(id));
    t->Open();
    t->Edit();
    t->FieldByName("C")->SetAsCurrency(Currency::FromRaw(raw));
    t->Post();
    // The record is written again as it stands (it is found by its key,
    // not by the amount the file now holds).
    t->Edit();
    t->FieldByName("C")->SetAsCurrency(Currency::FromRaw(raw));
    EXPECT_NO_THROW(t->Post());
  }
  // How the build before this one stored amounts past 2^50 ten-thousandths.
  ChangeFileAsAToolDoes("UPDATE W SET C = '8,079,868,997,532.2867' WHERE ID = 5");
  auto plain = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    String out;
    EXPECT_EQ(sqlite3_prepare_v2(Conn->Handle(), sql, -1, &st, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const unsigned char* text = sqlite3_column_text(st, c);
        out += String(out.empty() ? "" : " ") + (text ? reinterpret_cast<const char*>(text) : "NULL");
      }
    sqlite3_finalize(st);
    return out;
  };
  // Plain SQLite: numbers it adds and compares.
  EXPECT_EQ(plain("SELECT typeof(C) FROM W ORDER BY ID"), "real real real real text");
  EXPECT_EQ(plain("SELECT abs(sum(C) - -927330257108.4564) < 0.01 FROM W WHERE ID IN (1, 2)"), "1");
  EXPECT_EQ(plain("SELECT group_concat(ID) FROM W WHERE C < 0"), "2,3");
  // The program: the digits each double holds (the fourth decimal of an
  // amount past 2^39 yuan may differ), the earlier text as its amount.
  ExpectColumns({
      {"select C from W order by ID",
       "8079868997532.287,-9007199254640.742,-922337203685477.5808,549755813887.9999,8079868997532.2867"},
      {"select Sum(C) from W where ID in (1, 2)", "-927330257108.455"},
  });
  // A Currency parameter finds the row of the amount it equals.
  for (const auto& [raw, ids] : {std::pair<Int64, const char*>{80798689975322867, "1,5"}, {-90071992546407431, "2"},
                                 {5497558138879999, "4"}, {5497558138879998, ""}}) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(ColumnWith("select ID from W where C = :c order by ID", {{"c", Variant::FromCurrencyRaw(raw)}}), ids);
  }
}

// Dates compare and sort as their day numbers, as Jet compares them: a
// date before 1899-12-30 with a time of day (1899-12-28 12:00 is -2.5,
// before 1899-12-28), and one the file keeps as its day number (between
// -1 and 0), against literals, parameters and each other.
TEST_F(JetRules, DatesBeforeDayZeroCompareAndSortAsTheirDayNumbers) {
  Conn->Execute("CREATE TABLE DR (ID LONG PRIMARY KEY, D DATETIME);"
                "INSERT INTO DR VALUES (1, '1899-12-29 00:00:00'), (2, 0), (3, '2024-01-05 00:00:00'),"
                " (4, '1899-12-28 12:00:00'), (5, NULL)");
  ChangeFileAsAToolDoes("UPDATE DR SET D = -0.25 WHERE ID = 2");
  auto days = [](double d) { return VarFromDateTime(TDateTime(d)); };
  for (const char* index : {"", "CREATE INDEX DR_D ON DR (D)"}) {
    if (*index) Conn->Execute(index);
    SCOPED_TRACE(index);
    ExpectColumns({
        {"select ID from DR order by D, ID", "5,4,1,2,3"},
        {"select ID from DR order by D desc, ID", "3,2,1,4,5"},
        {"select ID from DR where D > #1899-12-28 12:00# order by ID", "1,2,3"},
        {"select ID from DR where #1899-12-28 12:00# < D order by ID", "1,2,3"},
        {"select ID from DR where D <= #1899-12-29# order by ID", "1,4"},
        {"select ID from DR where D < #2000-01-01# order by ID", "1,2,4"},
        {"select ID from DR where D >= #2000-01-01# order by ID", "3"},
    });
    const std::pair<double, const char*> params[] = {{-0.75, "1,4"}, {-0.25, "1,4"}, {-2.25, "4"}, {0.5, "1,2,4"},
                                                     {45296, "1,2,4"}, {45297, "1,2,3,4"}};
    for (const auto& [p, ids] : params) {
      SCOPED_TRACE(p);
      EXPECT_EQ(ColumnWith("select ID from DR where D < :p order by ID", {{"p", days(p)}}), ids);
    }
    EXPECT_EQ(ColumnWith("select ID from DR where D >= :p order by ID", {{"p", days(-1)}}), "1,2,3");
    EXPECT_EQ(ColumnWith("select ID from DR where :p > D order by ID", {{"p", days(-1)}}), "4");
  }
  // A later literal is compared as it stands, and a parameter within the
  // bounds of the index: both read the index.
  TParams params;
  params.CreateParam(ftDateTime, "p")->SetValue(days(45296));
  for (const char* sql : {"select ID from DR where D >= #2024-01-01#", "select ID from DR where D < ?"}) {
    SCOPED_TRACE(sql);
    String plan;
    sqlite3_stmt* st = nullptr;
    const String explain = "EXPLAIN QUERY PLAN " + Conn->TranslateSQL(sql, sql, {"p"}, params);
    ASSERT_EQ(sqlite3_prepare_v2(Conn->Handle(), explain.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
    EXPECT_NE(plan.find("INDEX DR_D"), String::npos) << plan;
  }
}

// A date column holding what a tool wrote there (an hour 24, a day past
// the month's end, a fraction of a second, a day number): a date computed
// from it in a query is the one the same expression in a view computes,
// also through views over views that step it again.
TEST_F(AdoFixture, DateArithmeticOverAToolsTextsAnswersInAQueryAsInAView) {
  ChangeFileAsAToolDoes(
      "CREATE TABLE ToolDates (ID INTEGER PRIMARY KEY, D DATETIME);"
      "INSERT INTO ToolDates (D) VALUES ('2024-01-05 12:00:00'), ('2024-01-05 24:00:00'), ('2024-02-30 00:00:00'), "
      "  ('2024-01-05 12:00:00.500'), (45296), (45296.75), ('2024-01-05'), ('1899-12-29 06:00:00'), (NULL);");
  Conn->Execute("create view ToolDates1 as select ID, D from ToolDates");
  Conn->Execute("create view ToolDates2 as select ID, D + 7 as x from ToolDates1");
  ASSERT_NO_THROW(Conn->Execute("create view ToolDates3 as select ID, x + 7 + -1 as x from ToolDates2"));
  ASSERT_NO_THROW(Conn->Execute("create view ToolDates4 as select ID, x + 7 + -1 as x from ToolDates3"));
  struct Case {
    const char* Expression;
    String View;   // the view that computes it, made here when empty
  };
  int n = 0;
  for (const Case& c : {Case{"D + 1"}, Case{"D - 1"}, Case{"D + 7 + -1"}, Case{"D + 0.5"}, Case{"1 + D"},
                        Case{"D - 1.25"}, Case{"D + 7 + 7 + -1 + 7 + -1", "ToolDates4"}}) {
    SCOPED_TRACE(c.Expression);
    String view = c.View;
    if (view.empty()) {
      view = "ToolDays" + IntToStr(++n);
      Conn->Execute("create view " + view + " as select ID, " + c.Expression + " as x from ToolDates");
    }
    auto computed = Query(String("select ID, ") + c.Expression + " as x from ToolDates order by ID");
    auto viewed = Query("select ID, x from " + view + " order by ID");
    ASSERT_NO_THROW(computed->Open());
    viewed->Open();
    for (; !viewed->Eof(); viewed->Next(), computed->Next()) {
      ASSERT_FALSE(computed->Eof());
      TField* a = computed->FieldByName("x");
      TField* b = viewed->FieldByName("x");
      EXPECT_EQ(a->IsNull(), b->IsNull()) << viewed->FieldByName("ID")->AsString();
      if (!a->IsNull() && !b->IsNull())
        EXPECT_EQ(DateTimeToStr(a->AsDateTime()), DateTimeToStr(b->AsDateTime())) << viewed->FieldByName("ID")->AsString();
    }
    EXPECT_TRUE(computed->Eof());
  }
}


// Generated reads with "*" over a program's table that carries a tool's
// computed columns (stored and not), beside a tool's archive of the same
// columns: every answer is SQLite's own for the same text, column by
// column and row by row, but that the outermost "*" of a plain read (one
// SELECT, no DISTINCT, no column named by its place, nothing written) may
// leave out the tool's columns the file computes whenever it is read.
// (TOVANI_STAR_CASES names a file that gets each answer, to compare builds.)
TEST_F(AdoFixture, GeneratedStarsReadWhatSQLitesStarsRead) {
  ChangeFileAsAToolDoes(
      "ALTER TABLE Customers ADD COLUMN Label TEXT AS (C_NO || ' ' || C_Name) VIRTUAL;"
      "ALTER TABLE Customers ADD COLUMN Stamp TEXT;"
      "CREATE TABLE CustomersArchive (C_ID INTEGER PRIMARY KEY, C_NO TEXT(20), C_Name TEXT(50), C_Memo MEMO, "
      "  Label TEXT, Stamp TEXT);"
      "INSERT INTO CustomersArchive VALUES (90, 'C90', '旧客户', NULL, 'C90 旧客户', NULL);"
      "CREATE TABLE Notes (n INT, twice INT AS (n * 2) STORED, label TEXT AS ('n' || n) VIRTUAL);"
      "INSERT INTO Notes (n) VALUES (1), (1), (2);");
  struct Untold {
    ~Untold() { SetProgramSchema(""); }
  } untold;
  ASSERT_TRUE(SetProgramSchema(
      "CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY AUTOINCREMENT, C_NO TEXT(20), C_Name TEXT(50), C_Memo MEMO);"
      "CREATE TABLE Orders (O_ID LONG PRIMARY KEY, O_NO TEXT(20), O_OrderDate DATETIME, C_ID LONG, O_IsBack YESNO,"
      "  O_JE CURRENCY);"));
  const char* const heads[] = {"select *", "select distinct *", "select c.*", "select distinct c.*",
                               "select c.*, o.O_NO", "select *, C_NO"};
  const char* const froms[] = {" from Customers c", " from Customers c left join Orders o on o.C_ID = c.C_ID",
                               " from Notes c"};
  const char* const tails[] = {"", " order by 1", " order by 5, 1", " union all select * from CustomersArchive",
                               " union select * from CustomersArchive order by 1", " where 1 = 1"};
  std::ofstream log(getenv("TOVANI_STAR_CASES") ? getenv("TOVANI_STAR_CASES") : "/dev/null");
  auto contains = [](const String& text, const char* part) { return text.find(part) != String::npos; };
  // A field's name is the column's, or the column's with "_1" after it
  // where an earlier field took the name.
  auto sameName = [](const String& field, const String& column) {
    if (SameText(field, column)) return true;
    const size_t under = field.rfind('_');
    return under != String::npos && under + 1 < field.size() &&
           std::all_of(field.begin() + ptrdiff_t(under) + 1, field.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           SameText(field.substr(0, under), column);
  };
  int cases = 0;
  for (const char* head : heads)
    for (const char* from : froms)
      for (const char* tail : tails) {
        const String sql = String(head) + from + tail;
        // SQLite's own answer: its columns and rows.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(Conn->Handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
          sqlite3_finalize(st);
          continue;   // (no statement of SQLite's: nothing to compare with)
        }
        ++cases;
        std::vector<String> columns;
        for (int i = 0; i < sqlite3_column_count(st); ++i) columns.push_back(sqlite3_column_name(st, i));
        std::vector<std::vector<String>> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
          rows.emplace_back();
          for (int i = 0; i < sqlite3_column_count(st); ++i)
            rows.back().push_back(sqlite3_column_text(st, i) ? reinterpret_cast<const char*>(sqlite3_column_text(st, i))
                                                             : "<null>");
        }
        sqlite3_finalize(st);
        // The program's answer.
        auto d = Query(sql);
        String said;
        std::vector<String> fields;
        std::vector<std::vector<String>> read;
        try {
          d->Open();
          fields = d->FieldNames();
          for (; !d->Eof(); d->Next()) {
            read.emplace_back();
            for (int i = 0; i < d->FieldCount(); ++i)
              read.back().push_back(d->Fields()[i]->IsNull() ? String("<null>") : d->Fields()[i]->AsString());
          }
        } catch (const Exception& e) {
          said = e.Message();
        }
        String line = sql + " => " + (said.empty() ? "" : "error " + said);
        for (const String& f : fields) line += f + " ";
        log << line << " rows " << read.size() << "\n";
        SCOPED_TRACE(sql);
        EXPECT_EQ(said, "");
        if (!said.empty()) continue;
        // Only a plain read may leave columns out, and only the tool's
        // columns the file computes.
        const bool plain = !contains(sql, "distinct") && !contains(sql, "union") && !contains(sql, "order by 5");
        size_t at = 0;
        std::vector<size_t> kept;
        for (size_t i = 0; i < columns.size(); ++i) {
          if (at < fields.size() && sameName(fields[at], columns[i])) {
            kept.push_back(i);
            ++at;
          } else {
            EXPECT_TRUE(plain && columns[i] == "Label") << "column " << columns[i] << " left out";
          }
        }
        EXPECT_EQ(at, fields.size());
        // The rows, each as the values of the columns kept, in any order
        // (the orders' dates, flags and amounts are written otherwise by
        // their fields: their texts and numbers are compared).
        ASSERT_EQ(read.size(), rows.size());
        std::vector<String> want, got;
        for (size_t r = 0; r < rows.size(); ++r) {
          String w, g;
          for (size_t k = 0; k < kept.size() && k < read[r].size(); ++k) {
            if (columns[kept[k]].rfind("O_", 0) == 0) continue;
            w += rows[r][kept[k]] + "|";
            g += read[r][k] + "|";
          }
          want.push_back(w);
          got.push_back(g);
        }
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
      }
  EXPECT_GT(cases, 60);
}


// A lookup by a document number in a column a tool declared without a type
// (or with one SQLite reads texts as numbers in), by the text written in
// the query or given as a parameter, reads the column's index, and every
// answer is the one of Jet's comparison over every row: numbers, texts of
// digits and of letters, full-width digits, signs and exponents, binary
// data and Null in the column; texts of digits, of letters, of numbers of
// other forms looked up.
TEST_F(AdoFixture, ALookupByADocumentNumberInAColumnOfNoKindReadsItsIndex) {
  ChangeFileAsAToolDoes(
      "CREATE TABLE Tool (ID INTEGER PRIMARY KEY, U, V ANY);"
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000) "
      "INSERT INTO Tool (U, V) SELECT printf('%d', 100000 + i), printf('%d', 100000 + i) FROM c;"
      "INSERT INTO Tool (U, V) VALUES (100005, 100005), (100005.0, '100005.0'), ('00100005', '00100005'), "
      "  ('-5', '-5'), (-5, -5), ('1e3', '1e3'), (1000, 1000), (' 12', ' 12'), (12, 12), ('ab', 'ab'), "
      "  ('AB', 'AB'), ('ａｂ', 'ａｂ'), ('１００００５', '１００００５'), (x'313030303035', x'313030303035'), "
      "  (NULL, NULL), ('', ''), ('100005 ', '100005 ');"
      "CREATE INDEX Tool_U ON Tool (U); CREATE INDEX Tool_V ON Tool (V);");
  // Jet's comparison of every row, as SQLite computes it with the
  // connection's collation.
  auto model = [&](const char* column, const String& value) {
    sqlite3_stmt* st = nullptr;
    String ids;
    sqlite3_prepare_v2(Conn->Handle(),
                       (String("SELECT ID FROM Tool WHERE ") + column + " COLLATE jet = ?1 ORDER BY ID").c_str(), -1,
                       &st, nullptr);
    sqlite3_bind_text(st, 1, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) ids += String(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + " ";
    sqlite3_finalize(st);
    return ids;
  };
  auto answer = [&](TADOQuery& q) {
    String ids;
    q.Open();
    for (; !q.Eof(); q.Next()) ids += q.FieldByName("ID")->AsString() + " ";
    q.Close();
    return ids;
  };
  auto plan = [&](const String& jet, const TParams& params, const std::vector<String>& names) {
    const String sql = Conn->TranslateSQL(jet, jet, names, params);
    sqlite3_stmt* st = nullptr;
    String said;
    sqlite3_prepare_v2(Conn->Handle(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) said += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
    return said;
  };
  for (const char* column : {"U", "V"}) {
    for (const char* value : {"100005", "00100005", "100005.0", "-5", "1e3", "1000", " 12", "12", "ab", "AB", "ａｂ",
                              "１００００５", "", "100005 ", "100009", "999999"}) {
      SCOPED_TRACE(String(column) + " = '" + value + "'");
      const String want = model(column, value);
      TADOQuery literal(nullptr);
      literal.SetConnection(Conn.get());
      literal.SQL()->SetText(String("select ID from Tool where ") + column + " = '" + value + "' order by ID");
      EXPECT_EQ(answer(literal), want);
      TADOQuery given(nullptr);
      given.SetConnection(Conn.get());
      given.SQL()->SetText(String("select ID from Tool where ") + column + " = :no order by ID");
      given.Parameters()->ParamByName("no")->SetValue(Variant(String(value)));
      EXPECT_EQ(answer(given), want);
    }
    // A document number is found in the index (not by walking all of it),
    // written or given.
    TParams none, one;
    one.CreateParam(ftWideString, "no", ptInput)->SetValue(Variant(String("100005")));
    const String where = String("select ID from Tool where ") + column;
    EXPECT_NE(plan(where + " = '100005'", none, {}).find("SEARCH"), String::npos);
    EXPECT_NE(plan(where + " = ?", one, {"no"}).find("SEARCH"), String::npos);
  }
}


// The fields of a dataset whose text reads "*" (or "q.*") of one of the
// program's tables are the program's: its own columns, computed ones
// included, and what the file stores (a database tool's stored column
// too), not a column a tool added that the file computes whenever a record
// is read. Such a column is not computed for the dataset: here one that
// cannot be computed at all (a function of another tool's) leaves the
// orders' lists readable, and reads, as SQLite reads it, where it is named.
// The lists sort and filter as the grid rewrites their text, and their
// records are added, changed and deleted; a table the program did not
// declare, and every table before the program declares its own, read every
// column.
TEST_F(AdoFixture, AStarOfTheProgramsTablesReadsTheProgramsFields) {
  ChangeFileAsAToolDoes(
      "ALTER TABLE Customers ADD COLUMN Label TEXT AS (C_NO || ' ' || C_Name) VIRTUAL;"
      "ALTER TABLE Customers ADD COLUMN Stamp TEXT;"
      "ALTER TABLE Orders ADD COLUMN O_Ref TEXT AS (printf('%08d', O_ID)) VIRTUAL;"
      "ALTER TABLE Orders_d ADD COLUMN OD_JE CURRENCY AS (OD_Price * OD_Qty) VIRTUAL;"
      "ALTER TABLE Orders_d ADD COLUMN LineText TEXT AS (OD_Memo || OD_Qty) VIRTUAL;"
      "ALTER TABLE Keys ADD COLUMN KeyText TEXT AS (TableName || AutoID) VIRTUAL;"
      "CREATE TABLE CustomersArchive (C_ID INTEGER PRIMARY KEY, C_NO TEXT(20), C_Name TEXT(50), C_Memo MEMO, "
      "  Label TEXT, Stamp TEXT);"
      "INSERT INTO CustomersArchive VALUES (90, 'C90', '旧客户', NULL, 'C90 旧客户', NULL);"
      "CREATE TABLE Notes (n INT, twice INT AS (n * 2) STORED, label TEXT AS ('n' || n) VIRTUAL);"
      "INSERT INTO Notes (n) VALUES (1), (1), (2);"
      "PRAGMA writable_schema = ON;"
      "UPDATE sqlite_master SET sql = replace(sql, 'printf(''%08d'', O_ID)', 'other_tool(O_ID)') "
      "WHERE name = 'Orders';");
  auto fields = [&](const String& sql) {
    auto d = Query(sql);
    String names;
    try {
      d->Open();
      for (const String& f : d->FieldNames()) names += (names.empty() ? "" : " ") + f;
    } catch (const Exception& e) {
      names = "error: " + e.Message();
    }
    return std::string(names);
  };
  // Before the program tells its tables, every column.
  EXPECT_EQ(fields("select * from Customers"), "C_ID C_NO C_Name C_Memo Label Stamp");
  struct Untold {
    ~Untold() { SetProgramSchema(""); }
  } untold;
  ASSERT_TRUE(SetProgramSchema(
      "CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY AUTOINCREMENT, C_NO TEXT(20), C_Name TEXT(50), C_Memo MEMO);"
      "CREATE TABLE Orders (O_ID LONG PRIMARY KEY, O_NO TEXT(20), O_OrderDate DATETIME, C_ID LONG, O_IsBack YESNO,"
      "  O_JE CURRENCY);"
      "CREATE TABLE Orders_d (O_ID LONG, P_ID LONG, OD_Price CURRENCY, OD_Qty DOUBLE, OD_Memo TEXT(100),"
      "  OD_JE CURRENCY AS (OD_Price * OD_Qty) VIRTUAL);"));
  struct {
    const char* Sql;
    const char* Fields;
  } const reads[] = {
      {"select * from Customers", "C_ID C_NO C_Name C_Memo Stamp"},
      {"SELECT * FROM [Customers] AS k WHERE k.C_ID > 0", "C_ID C_NO C_Name C_Memo Stamp"},
      {"select o.*, c.C_NO, c.C_Name from Orders o, Customers c where o.C_ID = c.C_ID",
       "O_ID O_NO O_OrderDate C_ID O_IsBack O_JE C_NO C_Name"},
      {"SELECT Orders.*, Customers.* FROM Customers INNER JOIN Orders ON Customers.C_ID = Orders.C_ID",
       "O_ID O_NO O_OrderDate C_ID O_IsBack O_JE C_ID_1 C_NO C_Name C_Memo Stamp"},
      {"select * from Orders_d where O_ID = 1", "O_ID P_ID OD_Price OD_Qty OD_Memo OD_JE"},
      {"select * from Keys", "TableName AutoID KeyText"},
      {"select count(*) as n from (select * from Orders)", "n"},
      // Where a "*" is more than what the caller reads, it reads what
      // SQLite's "*" reads: beside a tool's archive of the same columns, of
      // every distinct record, the columns of the answer named by their
      // places.
      {"select * from Customers where C_ID < 3 union all select * from CustomersArchive",
       "C_ID C_NO C_Name C_Memo Label Stamp"},
      {"select distinct * from Customers", "C_ID C_NO C_Name C_Memo Label Stamp"},
      {"select * from Customers order by 5, 1", "C_ID C_NO C_Name C_Memo Label Stamp"},
      {"select distinct * from Notes", "n twice label"},
      {"select * from Notes", "n twice label"},
  };
  for (const auto& r : reads) EXPECT_EQ(fields(r.Sql), r.Fields) << r.Sql;
  EXPECT_EQ(Scalar("select count(*) from (select distinct * from Notes)"), "2");
  EXPECT_EQ(Scalar("select group_concat(C_NO, ' ') from (select * from Customers union all select * from "
                   "CustomersArchive order by 1)"),
            "C1 C2 C90");
  // Rows written elsewhere take every column, as SQLite's "*" has them.
  EXPECT_NO_THROW(Conn->Execute("insert into CustomersArchive select * from Customers where C_ID = 1"));
  EXPECT_EQ(Scalar("select Label from CustomersArchive where C_ID = 1"), "C1 张三");
  // Named, a tool's column is read as SQLite reads it.
  EXPECT_EQ(Scalar("select Label from Customers where C_ID = 2"), "C2 O'Brien");
  EXPECT_NE(fields("select O_Ref from Orders").find("other_tool"), std::string::npos);
  // The grid's rewriting of the text: its filter line and its order.
  {
    auto d = Query("select * from Orders\r\nwhere 1 = 1 and\r\n/*FILTER*/ (O_JE > 1)\r\norder by O_NO desc");
    d->Open();
    String rows;
    for (; !d->Eof(); d->Next()) rows += d->FieldByName("O_NO")->AsString() + " ";
    EXPECT_EQ(rows, "202401060001 202401050001 ");
    EXPECT_EQ(d->FindField("O_Ref"), nullptr);
  }
  // Records added, changed and deleted through such a list; the trigger-less
  // table's computed column follows.
  {
    auto d = Query("select * from Customers");
    d->Open();
    d->Append();
    d->FieldByName("C_NO")->SetAsString("C3");
    d->FieldByName("C_Name")->SetAsString("李四");
    d->Post();
    ASSERT_TRUE(d->Locate("C_NO", Variant(String("C1")), {}));
    d->Edit();
    d->FieldByName("C_Name")->SetAsString("张三丰");
    d->FieldByName("Stamp")->SetAsString("改");
    d->Post();
    ASSERT_TRUE(d->Locate("C_NO", Variant(String("C2")), {}));
    d->Delete();
  }
  EXPECT_EQ(Scalar("select group_concat(Label || '/' || ifnull(Stamp, '-'), ', ') from (select * from Customers "
                   "order by C_ID)"),
            "C1 张三丰/改, C3 李四/-");
  // A dataset's lines of the program's own computed column.
  {
    auto d = Query("select * from Orders_d where O_ID = 1", ltBatchOptimistic);
    d->Open();
    d->Append();
    d->FieldByName("O_ID")->SetAsInteger(1);
    d->FieldByName("P_ID")->SetAsInteger(12);
    d->FieldByName("OD_Price")->SetAsFloat(2.5);
    d->FieldByName("OD_Qty")->SetAsFloat(4);
    d->Post();
    d->UpdateBatch();
  }
  EXPECT_EQ(Scalar("select OD_JE from Orders_d where P_ID = 12"), "10");
  SetProgramSchema("");
  EXPECT_EQ(fields("select * from Customers"), "C_ID C_NO C_Name C_Memo Label Stamp");
}

}  // namespace
