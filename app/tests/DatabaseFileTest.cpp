#include <fcntl.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <windows.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include "ADODB.h"
#include "DatabaseFile.h"
#include "JetSQL.h"
#include "JournalRecord.h"
#include "LoggedDatabase.h"
#include "StartCheckSchema.h"
#include "StoredDefinition.h"
#include "ToolChangedSchema.h"
#include "ToolChanges.h"
#include "TempDir.h"
#include "UnwritingFile.h"
#include "Utf8.h"
#include "WorkClock_linux.h"
#include "gtest.h"

namespace {

// Rows of a query as text, one vector per row.
std::vector<std::vector<std::string>> Rows(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::vector<std::vector<std::string>> out;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      const unsigned char* t = sqlite3_column_text(st, c);
      row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
    }
    out.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

struct Db {
  explicit Db(const std::string& file) { sqlite3_open_v2(file.c_str(), &H, SQLITE_OPEN_READWRITE, nullptr); }
  ~Db() { sqlite3_close(H); }
  sqlite3* H = nullptr;
};

// Runs a statement; answers SQLite's result code. The connection knows a
// collating sequence PINYIN, as another program writing the file might.
int Exec(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_create_collation(db, "PINYIN", SQLITE_UTF8, nullptr, [](void*, int a, const void* pa, int b, const void* pb) {
    int c = std::memcmp(pa, pb, size_t(std::min(a, b)));
    return c ? c : a - b;
  });
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc;
}

}  // namespace

TEST(DatabaseFile, NewFileHasEveryTableAndTheRequiredRows) {
  TempDir dir;
  std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));

  std::vector<std::string> tables;
  for (auto& r : Rows(db, "select name from sqlite_master where type = 'table' and name not like 'sqlite%' order by name"))
    tables.push_back(r[0]);
  std::vector<std::string> expected = {"B_Colors", "B_PictureType", "B_Units", "Classes", "CostItems", "Customers",
                                       "Keys", "OP", "Orders", "Orders_d", "PriceList", "PriceList_d",
                                       "ProductCosts", "ProductPictures", "Products", "Users", "参数"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tables, expected);

  auto ops = Rows(db, "select OP_ID, OP_Name from OP order by OP_ID");
  ASSERT_EQ(ops.size(), 8u);
  EXPECT_EQ(ops[0], (std::vector<std::string>{"1", "产品管理"}));
  EXPECT_EQ(ops[7], (std::vector<std::string>{"8", "用户管理"}));
  for (const char* name : {"产品管理", "客户管理", "产品分类管理", "资料设置", "报价管理", "销售管理", "销售统计", "用户管理"})
    EXPECT_EQ(Rows(db, std::string("select 1 from OP where OP_Name = '") + name + "'").size(), 1u) << name;

  EXPECT_EQ(Rows(db, "select TableName, AutoID from Keys order by TableName"),
            (std::vector<std::vector<std::string>>{{"Orders", "1"}, {"PriceList", "1"}}));
  EXPECT_EQ(Rows(db, "select U_Name, U_Pwd, U_P, U_P1, U_P9 from Users"),
            (std::vector<std::vector<std::string>>{{"管理员", "3627", "11111111", "0", "0"}}));
  auto company = Rows(db, "select 设置 from 参数 where 参数 = '企业名称'");
  ASSERT_EQ(company.size(), 1u);
  EXPECT_FALSE(company[0][0].empty());
  // The creation leaves nothing but the database beside it.
  EXPECT_EQ(dir.List(), std::vector<std::string>{"data.mdb"});
}

// The declared types decide the field kinds the data layer gives the
// columns; a few that matter to the windows.
TEST(DatabaseFile, ColumnKinds) {
  TempDir dir;
  std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  std::map<std::string, std::string> types;
  for (const char* table : {"Orders", "Orders_d", "Products", "Customers", "ProductPictures"})
    for (auto& r : Rows(db, std::string("select name, type, pk from pragma_table_info('") + table + "')"))
      types[std::string(table) + "." + r[0]] = r[1] + (r[2] != "0" ? " pk" : "");
  EXPECT_EQ(types["Orders.O_ID"], "INT pk");              // set by the program from Keys
  EXPECT_EQ(types["Orders.O_JE"], "CURRENCY");
  EXPECT_EQ(types["Orders.O_OrderDate"], "DATETIME");
  EXPECT_EQ(types["Orders.O_IsBack"], "BIT");
  EXPECT_EQ(types["Products.P_ID"], "INTEGER pk");        // auto id
  EXPECT_EQ(types["Customers.C_Memo"], "LONGTEXT");
  EXPECT_EQ(types["ProductPictures.PP_Picture"], "BLOB");
  EXPECT_EQ(types["Orders_d.OD_Qty"], "DOUBLE");
  // A memo keeps digits as text (text affinity).
  ASSERT_EQ(Exec(db, "insert into Customers (C_Name, C_Memo) values ('x', '007')"), SQLITE_OK);
  EXPECT_EQ(Rows(db, "select typeof(C_Memo), C_Memo from Customers"),
            (std::vector<std::vector<std::string>>{{"text", "007"}}));
}

TEST(DatabaseFile, KeysTheProgramCannotTypeAreNumberedAndNumbersAreUnique) {
  TempDir dir;
  std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  // The lookup-list dialog appends cost items with no key to type.
  ASSERT_EQ(Exec(db, "insert into CostItems (COS_Item) values ('运费'); insert into CostItems (COS_Item) values ('包装')"),
            SQLITE_OK);
  EXPECT_EQ(Rows(db, "select COS_ID from CostItems order by COS_ID"),
            (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
  // A duplicate order or quotation number is refused, not stored.
  ASSERT_EQ(Exec(db, "insert into Orders (O_ID, O_NO) values (1, '202401010001')"), SQLITE_OK);
  EXPECT_EQ(Exec(db, "insert into Orders (O_ID, O_NO) values (2, '202401010001')"), SQLITE_CONSTRAINT);
  ASSERT_EQ(Exec(db, "insert into PriceList (PL_ID, PL_NO) values (1, '202401010001')"), SQLITE_OK);
  EXPECT_EQ(Exec(db, "insert into PriceList (PL_ID, PL_NO) values (2, '202401010001')"), SQLITE_CONSTRAINT);
  // Order ids come from Keys: the database does not invent one.
  EXPECT_NE(Exec(db, "insert into Orders (O_NO) values ('202401010002')"), SQLITE_OK);
}

TEST(DatabaseFile, ExistingFileIsNeverTouched) {
  TempDir dir;
  std::string db = dir.File("data.mdb");
  {
    std::ofstream out(db, std::ios::binary);
    out << "not a database";
  }
  // A file that is no database of the program's is reported by name and
  // left as it is.
  try {
    EnsureDatabaseFile(db);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.Message()).find(db), std::string::npos) << e.Message();
  }
  std::ifstream in(db, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "not a database");

  // A database the user has changed keeps its rows.
  std::string db2 = dir.File("other.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db2));
  ASSERT_EQ(Exec(db2, "update Users set U_Pwd = 'secret'"), SQLITE_OK);
  EXPECT_FALSE(EnsureDatabaseFile(db2));
  EXPECT_EQ(Rows(db2, "select U_Pwd from Users"), (std::vector<std::vector<std::string>>{{"secret"}}));
}

TEST(DatabaseFile, AnEmptyFileIsReplacedAndAForeignDatabaseIsRefused) {
  TempDir dir;
  // Zero length, as a crash or a full disk leaves it: made anew.
  std::string db = dir.File("data.mdb");
  { std::ofstream out(db, std::ios::binary); }
  EXPECT_TRUE(EnsureDatabaseFile(db));
  EXPECT_EQ(Rows(db, "select U_Name from Users"), (std::vector<std::vector<std::string>>{{"管理员"}}));
  EXPECT_EQ(dir.List().size(), 1u);

  // A database of something else: the missing tables are named.
  std::string other = dir.File("other.mdb");
  {
    sqlite3* h = nullptr;
    sqlite3_open(other.c_str(), &h);
    sqlite3_exec(h, "create table Users (U_ID integer); create table Notes (t text)", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  try {
    EnsureDatabaseFile(other);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    std::string m = e.Message();
    EXPECT_NE(m.find(other), std::string::npos) << m;
    EXPECT_NE(m.find("OP"), std::string::npos) << m;
    EXPECT_EQ(m.find("Users"), std::string::npos) << m;
  }
  EXPECT_EQ(Rows(other, "select name from sqlite_master where type = 'table' order by name"),
            (std::vector<std::vector<std::string>>{{"Notes"}, {"Users"}}));
}

// The message of the start check for the file, or "" when it passes.
std::string StartCheck(const std::string& file) {
  try {
    EnsureDatabaseFile(file);
    return "";
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
}

// A file whose columns hold other kinds than the program writes there, or
// that carries objects acting on the program's tables behind its back, is
// refused at the start with the column or object named, as is a column
// whose value the file computes; a differently spelt type of the same kind
// passes.
TEST(DatabaseFile, StartCheckComparesKindsAndRefusesForeignObjects) {
  const std::string users = "drop table Users; create table Users (U_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "U_Name %NAME%, U_Pwd %PWD%, U_Memo TEXT(255), U_P TEXT(255), U_P1 BIT, U_P2 BIT, "
                            "U_P3 BIT, U_P4 BIT, U_P5 BIT, U_P6 BIT, U_P7 BIT, U_P8 BIT, U_P9 BIT)";
  auto usersWith = [&](const std::string& name, const std::string& pwd) {
    std::string sql = users;
    sql.replace(sql.find("%NAME%"), 6, name);
    sql.replace(sql.find("%PWD%"), 5, pwd);
    return sql;
  };
  struct Case {
    std::string Sql;
    std::vector<std::string> Named;   // empty: the file passes
    bool Log = false;                 // the file keeps a write-ahead log
  };
  const Case cases[] = {
      {usersWith("DATETIME", "TEXT(50)"), {"Users", "U_Name", "文本", "日期"}},
      {usersWith("BLOB", "TEXT(50)"), {"Users", "U_Name", "二进制"}},
      {usersWith("TEXT(50)", "INT"), {"U_Pwd", "整数"}},
      {"drop table Orders_d; create table Orders_d (O_ID INT, P_ID INT, OD_Price CURRENCY, OD_Qty, OD_JE CURRENCY, OD_Memo TEXT, "
       "P_NO TEXT, P_Name TEXT, P_Color TEXT, P_Unit TEXT, P_Size TEXT, P_GWeight DOUBLE, P_NWeight DOUBLE)",
       {"Orders_d", "OD_Qty", "未声明类型"}},
      // A trigger on a table of the program that drops the program's write
      // without a word (before it), or that cannot run with the file.
      {"create trigger skip_old before insert on Orders when NEW.O_NO < '2020' begin select raise(ignore); end",
       {"skip_old", "Orders", "RAISE(IGNORE)"}},
      {"create trigger after before delete on Customers begin select raise(ignore); end",
       {"after", "Customers", "RAISE(IGNORE)"}},
      {"create trigger log_price after update of P_Price on products begin "
       "insert into PriceLog values (NEW.P_ID, NEW.P_Price); end",
       {"log_price", "products", "PriceLog"}},
      {"drop table 参数; create view 参数 as select 1 as ID, '企业名称' as 参数, 'x' as 设置", {"视图", "参数"}},
      {"drop table CostItems; create virtual table CostItems using fts4(COS_ID, COS_Item)", {"虚拟表", "CostItems"}},
      // A generated password exists, but the program could never save one.
      {usersWith("TEXT(50)", "TEXT GENERATED ALWAYS AS ('3627') STORED"), {"U_Pwd", "公式生成"}},
      {usersWith("TEXT(50)", "TEXT GENERATED ALWAYS AS ('3627') VIRTUAL"), {"U_Pwd", "公式生成"}},
      // Sound: another spelling of the same kinds, a trigger and a view of
      // the user's own, triggers on the program's tables that run with its
      // writes (one that ignores what follows the write, after it).
      {usersWith("VARCHAR(80)", "TEXT"), {}},
      {"create trigger keep_price before update on products begin select 1; end", {}},
      {"create table PriceLog (P_ID int, price real); create trigger log_price after update of P_Price on Products "
       "begin insert into PriceLog values (NEW.P_ID, NEW.P_Price); select raise(ignore); end",
       {}},
      {"create table Notes (t text); create view MyOrders as select * from Orders; "
       "create trigger notes_stamp after insert on Notes begin select 1; end",
       {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string db = dir.File("data.mdb");
    ASSERT_TRUE(EnsureDatabaseFile(db));
    ASSERT_EQ(Exec(db, c.Sql), SQLITE_OK) << c.Sql;
    std::string m = StartCheck(db);
    if (c.Named.empty()) {
      EXPECT_EQ(m, "") << c.Sql;
      continue;
    }
    EXPECT_NE(m.find(db), std::string::npos) << m;
    for (const std::string& n : c.Named) EXPECT_NE(m.find(n), std::string::npos) << c.Sql << "\n" << m;
  }
}

// What a table enforces beyond its columns' kinds. Rules that refuse or
// break what the program writes are refused at the start, with the table,
// the column or constraint named and a database tool as the help (the
// backup holds them too); rules the program keeps anyway, or that never
// meet what it writes, pass.
TEST(DatabaseFile, StartCheckRefusesOnlyConstraintsThatBreakWhatTheProgramWrites) {
  struct Case {
    const char* Table;   // rebuilt with the replacements, when given
    std::vector<std::pair<std::string, std::string>> Replace;
    const char* Sql;     // run afterwards, when given
    std::vector<std::string> Named;   // empty: the file passes
    bool Log = false;                 // the file keeps a write-ahead log
  };
  const std::string longIndex =
      "create unique index Products_long on Products (P_NO || '" + std::string(2000000, 'x') + "')";
  const Case cases[] = {
      // Kept anyway: numbers the program keeps unique, names it always
      // fills, a further column it never writes, a known collation, a key
      // the database numbers itself, a text with a default it never empties
      // to Null.
      {nullptr, {}, "create unique index Products_P_NO on Products (P_NO)", {}},
      {nullptr, {}, "create unique index Customers_C_NO on Customers (C_NO COLLATE NOCASE)", {}},
      {nullptr, {}, "create unique index Users_Name on Users (U_Name COLLATE NOCASE)", {}},
      {"Users", {{"U_Name TEXT(50)", "U_Name TEXT(50) COLLATE NOCASE UNIQUE"}}, nullptr, {}},
      {nullptr, {}, "alter table Products add column Grade INT DEFAULT 0 CHECK (Grade >= 0)", {}},
      {nullptr, {}, "alter table Customers add column C_Region TEXT CHECK (C_Region <> '')", {}},
      {"Customers", {{"C_Name TEXT(100)", "C_Name TEXT(100) COLLATE NOCASE CHECK (C_Name <> '')"}}, nullptr, {}},
      {"Orders_d", {{"O_ID INT,", "OD_ID INTEGER PRIMARY KEY, O_ID INT,"}}, nullptr, {}},
      {"Users", {{"U_Name TEXT(50)", "U_Name TEXT(50) NOT NULL"}}, nullptr, {}},
      {"Customers", {{"C_Tel TEXT(50)", "C_Tel TEXT(50) NOT NULL DEFAULT ''"}}, nullptr, {}},
      {"Customers", {{"C_ID INTEGER PRIMARY KEY AUTOINCREMENT", "C_ID INTEGER PRIMARY KEY NOT NULL"}},
       "alter table Customers add column C_Code TEXT; create unique index Customers_Code on Customers (C_Code)", {}},
      // A clash the program's writes never meet may be settled in any way.
      {"Customers",
       {{"C_ID INTEGER PRIMARY KEY AUTOINCREMENT", "C_ID INTEGER PRIMARY KEY ON CONFLICT REPLACE AUTOINCREMENT"},
        {"C_Tel TEXT(50)", "C_Tel TEXT(50) NOT NULL ON CONFLICT REPLACE DEFAULT ''"},
        {"C_Memo LONGTEXT", "C_Memo LONGTEXT, UNIQUE (C_NO) ON CONFLICT ABORT"}},
       nullptr, {}},
      // Refused: a text the program may leave empty, a number it empties to
      // Null, names it may repeat, checks its records fail, an unknown
      // collation, keys it cannot fill or address rows by.
      {"Customers", {{"C_Tel TEXT(50)", "C_Tel TEXT(50) NOT NULL"}}, nullptr, {"Customers", "C_Tel", "不允许为空"}},
      {"Products", {{"P_Price CURRENCY DEFAULT 0", "P_Price CURRENCY NOT NULL DEFAULT 0"}}, nullptr,
       {"Products", "P_Price", "不允许为空"}},
      {nullptr, {}, "create unique index Customers_Name on Customers (C_Name)", {"Customers", "唯一约束", "C_Name"}},
      {nullptr, {}, "create unique index Users_Name on Users (U_Name COLLATE RTRIM)", {"Users", "唯一约束", "U_Name"}},
      {"Orders_d", {{"O_ID INT,", "O_ID INT PRIMARY KEY,"}}, nullptr, {"Orders_d", "唯一约束", "O_ID"}},
      // A key or unique number that settles a clash by deleting the record
      // there (an order whose id the Keys counter gives again, two copies of
      // the program numbering an order alike) or by dropping the new one:
      // the program would take the record for saved.
      {"Orders", {{"O_ID INT NOT NULL PRIMARY KEY", "O_ID INT NOT NULL PRIMARY KEY ON CONFLICT REPLACE"}}, nullptr,
       {"Orders", "主键（O_ID）", "REPLACE"}},
      {"Orders", {{"O_NO TEXT(20)", "O_NO TEXT(20) CONSTRAINT one_number UNIQUE ON CONFLICT REPLACE"}}, nullptr,
       {"Orders", "唯一约束（O_NO）", "REPLACE"}},
      {"Customers", {{"C_Memo LONGTEXT", "C_Memo LONGTEXT, UNIQUE (C_NO, C_Name) ON CONFLICT IGNORE"}}, nullptr,
       {"Customers", "唯一约束（C_NO, C_Name）", "IGNORE"}},
      {nullptr, {}, "alter table Products add column Grade INT DEFAULT -1 CHECK (Grade >= 0)",
       {"Products", "CHECK", "Grade >= 0"}},
      {"Customers", {{"C_Tel TEXT(50)", "C_Tel TEXT(50) CHECK (C_Tel <> '')"}}, nullptr, {"Customers", "C_Tel <> ''"}},
      {"Customers", {{"C_Memo LONGTEXT", "C_Memo LONGTEXT, CONSTRAINT long_name CHECK (length(C_Name) > 100)"}},
       nullptr, {"Customers", "long_name"}},
      {"Customers", {{"C_Name TEXT(100)", "C_Name TEXT(100) COLLATE PINYIN"}}, nullptr, {"C_Name", "PINYIN"}},
      // A check that computes half a gigabyte for each record is not waited for.
      {nullptr, {}, "alter table Products add column Grade INT DEFAULT 0 CHECK (length(randomblob(500000000)) > 0)",
       {"Products", "无法验证"}},
      {"Customers", {{"C_ID INTEGER PRIMARY KEY AUTOINCREMENT", "C_ID INTEGER"}}, nullptr, {"主键", "没有主键"}},
      {"Customers", {{"C_ID INTEGER PRIMARY KEY AUTOINCREMENT", "C_ID INT PRIMARY KEY"}}, nullptr, {"C_ID", "自动编号"}},
      {"Customers", {{"C_ID INTEGER PRIMARY KEY AUTOINCREMENT", "C_ID INTEGER PRIMARY KEY DESC"}}, nullptr, {"C_ID", "自动编号"}},
      {"Customers",
       {{"C_ID INTEGER PRIMARY KEY AUTOINCREMENT", "C_ID INTEGER PRIMARY KEY"}, {"C_Memo LONGTEXT\n)", "C_Memo LONGTEXT\n) WITHOUT ROWID"}},
       nullptr, {"Customers", "WITHOUT ROWID"}},
      // Generated columns by the values they have in the records the
      // program writes: never Null, or Null in every record, under a unique
      // index only as unique as what they compute.
      {nullptr, {}, "alter table Products add column z INT AS (NULL) NOT NULL", {"Products", "z", "为空"}},
      {nullptr, {}, "alter table Products add column z REAL AS (P_Price * 2) NOT NULL", {"Products", "z", "为空"}},
      {nullptr, {}, "alter table Products add column z INT AS (1); create unique index Products_z on Products (z)",
       {"Products", "唯一约束", "z"}},
      {nullptr, {}, "alter table Products add column z TEXT AS (P_Name); create unique index Products_z on Products (z)",
       {"Products", "唯一约束", "z"}},
      {nullptr, {}, "alter table Products add column z INT AS (NULL); create unique index Products_z on Products (z)", {}},
      {nullptr, {},
       "alter table Products add column P_Key TEXT AS (upper(trim(P_NO))) NOT NULL; "
       "create unique index Products_Key on Products (P_Key)",
       {}},
      // Indexes over expressions compute for every record the program
      // writes; unique ones are as unique as the program keeps them: the
      // numbers trimmed and without regard to case, user names without
      // regard to case but with their spaces.
      {nullptr, {}, "create index Products_memo on Products (json(P_Memo))", {"Products", "索引 Products_memo", "无法验证"}},
      {nullptr, {}, "create index Products_hex on Products (hex(P_NO)); create index Products_cheap on Products "
                    "(P_NO) where P_Price > 0",
       {}},
      {nullptr, {}, "create unique index Products_key on Products (upper(trim(P_NO)))", {}},
      {nullptr, {}, "create unique index Customers_key on Customers (lower(ltrim(C_NO)) COLLATE NOCASE DESC)", {}},
      {nullptr, {}, "create unique index Users_key on Users (upper(U_Name))", {}},
      {nullptr, {}, "create unique index Users_key on Users (trim(U_Name))", {"Users", "唯一约束", "trim(U_Name)"}},
      {nullptr, {}, "create unique index Products_sub on Products (substr(P_NO, 1, 3))",
       {"Products", "唯一约束", "substr(P_NO, 1, 3)"}},
      // A definition of megabytes is named by its start.
      {nullptr, {}, longIndex.c_str(), {"Products", "唯一约束", "P_NO || 'xxxxxxxx"}},
      // A generated column the program only reads.
      {nullptr, {}, "alter table Products add column z TEXT AS (json(P_Memo))", {"Products", "无法验证"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string db = dir.File("data.mdb");
    ASSERT_TRUE(EnsureDatabaseFile(db));
    std::string sql;
    if (c.Table) {
      auto made = Rows(db, std::string("select sql from sqlite_master where name = '") + c.Table + "'");
      ASSERT_EQ(made.size(), 1u) << c.Table;
      std::string create = made[0][0];
      for (const auto& [from, to] : c.Replace) {
        size_t at = create.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        create.replace(at, from.size(), to);
      }
      sql = std::string("drop table ") + c.Table + "; " + create + ";";
    }
    if (c.Sql) sql += c.Sql;
    ASSERT_EQ(Exec(db, sql), SQLITE_OK) << sql;
    std::string m = StartCheck(db);
    if (c.Named.empty()) {
      EXPECT_EQ(m, "") << sql;
      continue;
    }
    EXPECT_NE(m.find("不能使用"), std::string::npos) << m.substr(0, 1000);
    EXPECT_LT(m.size(), 2000u) << m.substr(0, 1000);
    for (const std::string& n : c.Named) EXPECT_NE(m.find(n), std::string::npos) << sql.substr(0, 1000) << "\n" << m;
    // A key where the program has none is not reported as a wrong one.
    EXPECT_EQ(m.find("应为 ，"), std::string::npos) << m;
    // The backup is a copy of the same file: a tool removes the rule.
    EXPECT_NE(m.find("数据库工具"), std::string::npos) << m;
    EXPECT_EQ(m.find("bak"), std::string::npos) << m;
  }
}

// The changes a database tool's user makes soundly (ToolChanges.h), each
// on a filled file of its own, pass the start check: JSON rules and
// indexes, triggers on the customers, label and total columns, a view.
TEST(DatabaseFile, FilesAToolChangedSoundlyPassTheStartCheck) {
  const std::vector<ToolChange> changes = SoundToolChanges();
  ASSERT_EQ(changes.size(), 16u);
  for (const ToolChange& change : changes) {
    TempDir dir;
    const std::string db = dir.File("data.mdb");
    ASSERT_EQ(MakeToolChangedFile(db, change), "") << change.Number;
    const std::string m = StartCheck(db);
    EXPECT_TRUE(m.empty()) << "block " << change.Number << ": " << change.Title << "\n" << m;
  }
}

// A rule as deep as SQLite takes one (an OR of 700 terms) is read by the
// start check without running out of stack: the check answers, passing
// the file or refusing it in words.
TEST(DatabaseFile, ADeepRuleIsCheckedWithoutRunningOutOfStack) {
  std::string terms;
  for (int i = 0; i < 700; ++i) terms += "P_NO = 'C" + std::to_string(i) + "' OR ";
  TempDir dir;
  const std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  ASSERT_EQ(Exec(db, "alter table Products add column Code INT CONSTRAINT code_list CHECK (" + terms +
                         "P_NO NOT LIKE 'C%')"),
            SQLITE_OK);
  const std::string m = StartCheck(db);
  if (!m.empty()) EXPECT_NE(m.find("不能使用"), std::string::npos) << m;
}

namespace {

std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool Exists(const std::string& file) { return access(file.c_str(), F_OK) == 0; }

// data.mdb and its journal in `dir` as a writer killed in the middle of a
// transaction leaves them: 300 customers of 2000-character memos in the file
// half changed by `writes`, their pages from before in the journal. Answers
// the file.
std::string CrashedDatabase(const TempDir& dir,
                            const char* writes = "delete from Customers; delete from Users") {
  TempDir made;
  std::string db = made.File("data.mdb");
  EXPECT_TRUE(EnsureDatabaseFile(db));
  EXPECT_EQ(Exec(db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
                     "insert into Customers (C_NO, C_Memo) select 'C' || i, printf('%.2000c', 'a') from n"),
            SQLITE_OK);
  auto copy = [](const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
  };
  // The writer's cache is too small for its changes, so they reach the file
  // before the commit; the files are taken as the crash leaves them.
  Db writer(db);
  EXPECT_EQ(sqlite3_exec(writer.H, (std::string("pragma cache_size = 2; begin; ") + writes).c_str(), nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  copy(db, dir.File("data.mdb"));
  copy(db + "-journal", dir.File("data.mdb-journal"));
  sqlite3_exec(writer.H, "rollback", nullptr, nullptr, nullptr);
  return dir.File("data.mdb");
}

}  // namespace

// A writer killed inside a transaction leaves the file half written and a
// journal beside it: the start rolls the journal back, as the program's
// own connection would, and the file passes with the rows it had before.
TEST(DatabaseFile, AWriteInterruptedByACrashIsRolledBackAtStart) {
  TempDir left;
  std::string crashed =
      CrashedDatabase(left, "update Customers set C_Memo = printf('%.3000c', 'b'); delete from Users");
  EXPECT_EQ(StartCheck(crashed), "");
  EXPECT_EQ(Rows(crashed, "select count(*), sum(length(C_Memo)) from Customers"),
            (std::vector<std::vector<std::string>>{{"300", "600000"}}));
  EXPECT_EQ(Rows(crashed, "select U_Name from Users"), (std::vector<std::vector<std::string>>{{"管理员"}}));
  EXPECT_EQ(left.List(), std::vector<std::string>{"data.mdb"});
}


// A journal whose end names a super-journal is none of the program's (it
// writes one file only); rolling it back would make SQLite delete the file
// it names, any file at all, or data.mdb itself. The start refuses it,
// names both files and deletes or changes nothing. A name whose checksum
// does not add up names nothing to SQLite either: that journal is rolled
// back as any other, and the file stays.
TEST(DatabaseFile, AJournalThatNamesASuperJournalIsRefusedAndNothingDeleted) {
  for (bool itself : {false, true}) {
    TempDir dir, elsewhere;
    std::string db = CrashedDatabase(dir);
    std::string named = itself ? db : elsewhere.File("笔记.txt");
    if (!itself) std::ofstream(named) << "keep me";
    NameSuperJournal(db + "-journal", named);
    const std::string file = ReadBytes(db), journal = ReadBytes(db + "-journal");
    std::string m = StartCheck(db);
    EXPECT_NE(m.find("data.mdb-journal"), std::string::npos) << m;
    EXPECT_NE(m.find(named), std::string::npos) << m;
    EXPECT_NE(m.find("移出"), std::string::npos) << m;
    ASSERT_TRUE(Exists(named)) << named << " was deleted";
    if (!itself) {
      EXPECT_EQ(ReadBytes(named), "keep me");
    }
    EXPECT_TRUE(ReadBytes(db) == file) << "the file was played back into";
    EXPECT_TRUE(ReadBytes(db + "-journal") == journal);
  }
  // The longest name SQLite reads is refused alike; a length beyond any
  // name, or a checksum that does not add up, names nothing (to SQLite
  // either): those journals are rolled back as any other, and the file stays.
  for (int record = 0; record < 3; ++record) {
    TempDir dir, elsewhere;
    std::string db = CrashedDatabase(dir);
    std::string named = elsewhere.File("笔记.txt");
    if (record == 0) {   // a path of 512 bytes
      std::string folder = elsewhere.Path();
      for (char c : {'d', 'e'}) {
        folder += "/" + std::string(200, c);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
      }
      named = folder + "/" + std::string(512 - folder.size() - 1, 'n');
    }
    std::ofstream(named) << "keep me";
    NameSuperJournal(db + "-journal", named, record == 1 ? 1 : 0, record == 2 ? 0xFFFFFFF0u : 0);
    std::string m = StartCheck(db);
    if (record == 0) {
      // (Named whole, in lines a box holds: a break in each run of letters
      // longer than a line.)
      std::string lines = m;
      lines.erase(std::remove(lines.begin(), lines.end(), '\n'), lines.end());
      EXPECT_NE(lines.find(named), std::string::npos) << m;
    } else {
      EXPECT_EQ(m, "");
      EXPECT_EQ(Rows(db, "select count(*) from Customers"), (std::vector<std::vector<std::string>>{{"300"}}));
    }
    EXPECT_TRUE(Exists(named)) << record;
  }
}

// A journal beside a data.mdb that is missing or empty belongs to another
// database: a new file made in its place would get the journal rolled
// back into it. The start says so and makes nothing.
TEST(DatabaseFile, AJournalBesideAMissingOrEmptyFileIsRefused) {
  TempDir crashed;
  const std::string journal = ReadBytes(CrashedDatabase(crashed) + "-journal");
  for (bool empty : {false, true}) {
    TempDir dir;
    std::string db = dir.File("data.mdb");
    if (empty) std::ofstream(db, std::ios::binary);
    std::ofstream(db + "-journal", std::ios::binary) << journal;
    std::string m = StartCheck(db);
    EXPECT_NE(m.find(empty ? "文件是空的" : "文件不存在"), std::string::npos) << m;
    EXPECT_NE(m.find("data.mdb-journal"), std::string::npos) << m;
    EXPECT_EQ(ReadBytes(db), "");
    EXPECT_TRUE(ReadBytes(db + "-journal") == journal);
    EXPECT_EQ(dir.List().size(), empty ? 2u : 1u);
  }
}

// A received data.mdb may carry text after the statement that makes a
// table, in the definition SQLite keeps of it: SQLite itself reads only
// that statement when it opens the file, and the start check, which tries
// the table's rules in a scratch database, takes no more of it either. The
// file is refused; another database of the user keeps its rows, and no
// file is made.
TEST(DatabaseFile, StatementsStoredAfterATablesDefinitionAreNeverRun) {
  TempDir dir, elsewhere;
  const std::string db = dir.File("data.mdb"), other = elsewhere.File("其他.db"), copy = elsewhere.File("副本.db");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "create table v (x); insert into v values (1), (2), (3)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
  }
  const std::string otherBytes = ReadBytes(other);
  const std::string after = "; ATTACH '" + other + "' AS o; DELETE FROM o.v; VACUUM INTO '" + copy + "'";
  // After a table's statement, and after an index's.
  ASSERT_TRUE(StoreDefinition(db, "Users", WithStatementsAfter(StoredDefinition(db, "Users"), "CHECK (1)", after)));
  ASSERT_EQ(Exec(db, "create index Products_Name on Products (lower(P_Name))"), SQLITE_OK);
  ASSERT_TRUE(StoreDefinition(db, "Products_Name", StoredDefinition(db, "Products_Name") + after));
  const std::string before = ReadBytes(db);
  std::string m = StartCheck(db);
  for (const char* said : {"数据表 Users 保存的定义", "数据表 Products 的索引 Products_Name 保存的定义", "别的语句", "bak"})
    EXPECT_NE(m.find(said), std::string::npos) << m;
  EXPECT_TRUE(ReadBytes(other) == otherBytes) << "the other database was changed";
  EXPECT_EQ(elsewhere.List(), std::vector<std::string>{"其他.db"});
  EXPECT_TRUE(ReadBytes(db) == before);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"data.mdb"});
}

// SQLite plays a write-ahead log (data.mdb-wal) into the file beside it
// whatever the file's header says, and deletes one beside an empty file:
// another database's log beside a missing, empty or ordinary data.mdb
// would become its content. The start refuses it, says to move it aside
// and changes nothing. Beside a file that keeps a log it is the file's
// own, and it is played back.
TEST(DatabaseFile, AWriteAheadLogBesideAFileThatKeepsNoneIsRefused) {
  TempDir work, logged;
  ASSERT_TRUE(MakeLoggedDatabase(work.Path(), logged.Path()));
  const std::string other = logged.File("data.mdb");
  const std::string wal = ReadBytes(other + "-wal"), shm = ReadBytes(other + "-shm");
  ASSERT_GT(wal.size(), 20000u);
  for (const char* kind : {"文件不存在", "文件是空的", "文件不使用预写日志"}) {
    TempDir dir;
    const std::string db = dir.File("data.mdb");
    if (kind == std::string("文件是空的")) std::ofstream(db, std::ios::binary);
    if (kind == std::string("文件不使用预写日志")) {
      ASSERT_TRUE(EnsureDatabaseFile(db));
    }
    std::ofstream(db + "-wal", std::ios::binary) << wal;
    std::ofstream(db + "-shm", std::ios::binary) << shm;
    const std::string before = ReadBytes(db);
    const size_t files = dir.List().size();
    std::string m = StartCheck(db);
    for (const char* said : {kind, "data.mdb-wal", "移出", "不要删除"})
      EXPECT_NE(m.find(said), std::string::npos) << kind << ": " << m;
    EXPECT_TRUE(ReadBytes(db) == before) << kind;
    EXPECT_TRUE(ReadBytes(db + "-wal") == wal) << kind;
    EXPECT_TRUE(ReadBytes(db + "-shm") == shm) << kind;
    EXPECT_EQ(dir.List().size(), files) << kind;
  }
  // The file the log belongs to starts with the rows in it.
  EXPECT_EQ(StartCheck(other), "");
  EXPECT_EQ(Rows(other, "select count(*) from Customers"), (std::vector<std::vector<std::string>>{{"300"}}));
}

namespace {

// A folder in which nothing can be created or removed, or a file that
// cannot be written, even by root (the tests may run as root, for whom
// permissions do not count): made immutable, and read-only for anyone
// else. Undone when it goes.
struct LockedPath {
  explicit LockedPath(const std::string& path) : Path(path) {
    struct stat st{};
    stat(path.c_str(), &st);
    Mode = st.st_mode & 07777;
    const bool folder = S_ISDIR(st.st_mode);
    chmod(path.c_str(), folder ? 0555 : 0444);
    Fd = open(path.c_str(), O_RDONLY);
    long flags = 0;
    if (Fd >= 0 && ioctl(Fd, _IOR('f', 1, long), &flags) == 0) {   // FS_IOC_GETFLAGS
      flags |= 0x10;                                                  // FS_IMMUTABLE_FL
      Immutable = ioctl(Fd, _IOW('f', 2, long), &flags) == 0;         // FS_IOC_SETFLAGS
    }
    // Whether it holds: a file cannot be made in it, or it cannot be
    // opened for writing.
    if (folder) {
      std::string probe = path + "/probe";
      int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
      Holds = fd < 0;
      if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
      }
    } else {
      int fd = open(path.c_str(), O_WRONLY);
      Holds = fd < 0;
      if (fd >= 0) close(fd);
    }
  }
  ~LockedPath() {
    long flags = 0;
    if (Immutable && ioctl(Fd, _IOR('f', 1, long), &flags) == 0) {
      flags &= ~0x10L;
      ioctl(Fd, _IOW('f', 2, long), &flags);
    }
    if (Fd >= 0) close(Fd);
    chmod(Path.c_str(), Mode);
  }
  std::string Path;
  int Fd = -1;
  mode_t Mode = 0755;
  bool Immutable = false, Holds = false;
};

}  // namespace

// Each refusal says what helps for its reason. A backup restored is the
// help only for a damaged or foreign file: a file held by another program,
// one the program may not read or write, a disk fault, a full disk and
// short memory each get their own.
TEST(DatabaseFile, EachReasonForARefusalGetsItsOwnHelp) {
  struct Case {
    int Code, Errno;
    const char* Why;
    const char* Help;
  } cases[] = {
      {SQLITE_CORRUPT, 0, "损坏", "备份"},
      {SQLITE_NOTADB, 0, "不是数据库文件", "备份"},
      {SQLITE_BUSY, 0, "另一个程序", "关闭正在使用"},
      {SQLITE_CANTOPEN, EACCES, "权限", "读取和写入的权限"},
      {SQLITE_READONLY_ROLLBACK, 0, "data.mdb-journal", "读取和写入的权限"},
      {SQLITE_IOERR_DELETE, EACCES, "data.mdb-journal", "读取和写入的权限"},
      {SQLITE_IOERR_DELETE, EIO, "磁盘或网络故障", "检查"},
      {SQLITE_IOERR_READ, EIO, "磁盘或网络故障", "检查"},
      {SQLITE_FULL, ENOSPC, "磁盘已满", "腾出空间"},
      {SQLITE_NOMEM, 0, "内存不足", "关闭其他程序"},
  };
  for (const Case& c : cases) {
    TStartCheckFailure f = StartCheckFailure(c.Code, c.Errno);
    EXPECT_NE(f.Why.find(c.Why), std::string::npos) << c.Code << ": " << f.Why;
    EXPECT_NE(f.Advice.find(c.Help), std::string::npos) << c.Code << ": " << f.Advice;
    EXPECT_EQ(f.Advice.find("bak") != std::string::npos, std::string(c.Help) == "备份") << c.Code << ": " << f.Advice;
  }

  // The program's start on such files. Another program holds the file
  // for longer than the start waits:
  TempDir dir;
  std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  {
    Db other(db);
    ASSERT_EQ(sqlite3_exec(other.H, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string m = StartCheck(db);
    EXPECT_NE(m.find("另一个程序"), std::string::npos) << m;
    EXPECT_NE(m.find("关闭正在使用"), std::string::npos) << m;
    EXPECT_EQ(m.find("bak"), std::string::npos) << m;
  }
  // A write a crash interrupted, in a folder where the journal cannot be
  // removed once the file is rolled back: no disk fault, and no backup.
  TempDir crashed;
  std::string half = CrashedDatabase(crashed);
  LockedPath locked(crashed.Path());
  if (!locked.Holds) GTEST_SKIP() << "the folder cannot be locked here";
  std::string m = StartCheck(half);
  EXPECT_NE(m.find("data.mdb-journal"), std::string::npos) << m;
  EXPECT_NE(m.find("读取和写入的权限"), std::string::npos) << m;
  EXPECT_EQ(m.find("磁盘或网络"), std::string::npos) << m;
  EXPECT_EQ(m.find("bak"), std::string::npos) << m;
  EXPECT_TRUE(Exists(half + "-journal"));
  // A file that keeps a write-ahead log, none beside it now, in a folder
  // where the log cannot be made: what helps names no file it does not
  // have.
  TempDir logged;
  const std::string keeps = logged.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(keeps));
  ASSERT_EQ(Exec(keeps, "PRAGMA journal_mode = WAL"), SQLITE_OK);
  ASSERT_FALSE(Exists(keeps + "-wal"));
  {
    LockedPath file(keeps), folder(logged.Path());
    m = StartCheck(keeps);
  }
  EXPECT_NE(m.find("读取和写入的权限"), std::string::npos) << m;
  EXPECT_EQ(m.find("data.mdb-journal"), std::string::npos) << m;
  EXPECT_EQ(m.find("data.mdb-wal"), std::string::npos) << m;
}

// A record saved while the file's folder takes no new file (SQLite makes
// its journal there as a write begins): the save is refused in words that
// say why and that nothing was written, the record stays as typed, and it
// saves once the folder takes files again.
TEST(DatabaseFile, ASaveInAFolderThatTakesNoFileIsRefusedInWordsNothingLost) {
  TempDir dir;
  const std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  TADOConnection conn;
  conn.SetLoginPrompt(false);
  conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + db);
  conn.Open();
  TADODataSet d;
  d.SetConnection(&conn);
  d.SetCommandText("select * from Customers");
  d.Open();
  d.Append();
  d.FieldByName("C_NO")->SetAsString("C01");
  d.FieldByName("C_Name")->SetAsString("上海贸易公司");
  {
    LockedPath locked(dir.Path());
    if (!locked.Holds) GTEST_SKIP() << "the folder cannot be locked here";
    std::string said;
    try {
      d.Post();
    } catch (const Exception& e) {
      said = e.Message();
    }
    for (const char* words : {"没有保存", "data.mdb-journal", "只读", "什么也没有写入"})
      EXPECT_NE(said.find(words), std::string::npos) << words << ": " << said;
    EXPECT_EQ(said.find("SQLite"), std::string::npos) << said;
    EXPECT_EQ(d.State(), dsInsert);
  }
  d.Post();
  EXPECT_EQ(Rows(db, "select C_NO, C_Name from Customers"), (std::vector<std::vector<std::string>>{{"C01", "上海贸易公司"}}));
}

// A start refusal naming 3,000 triggers of a tool's, each with a name of a
// hundred letters, that SQLite cannot compile (they write a table that is
// not there): the box names the first ten and how many there are, and no
// line of it runs longer than a line can be without a place to break (a
// box holds such a line whole, wider than the display).
TEST(DatabaseFile, ARefusalNamingThousandsOfTriggersStaysWithinTheDisplay) {
  TempDir dir;
  const std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  ASSERT_EQ(Exec(db, "BEGIN; PRAGMA writable_schema = ON;"
                     "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 2999) "
                     "INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) "
                     "SELECT 'trigger', printf('stamp_%.*c_%d', 100, 'x', i), 'Products', 0, "
                     "printf('CREATE TRIGGER stamp_%.*c_%d AFTER UPDATE ON Products BEGIN UPDATE Gone SET x = 1; END', "
                     "100, 'x', i) FROM c;"
                     "PRAGMA schema_version = 987654; COMMIT"),
            SQLITE_OK);
  const std::string m = StartCheck(db);
  for (const char* words : {"数据表 Products 的触发器 stamp_", "等 3000 个无法执行"})
    EXPECT_NE(m.find(words), std::string::npos) << words << ": " << m;
  EXPECT_LT(m.size(), 3000u) << m;
  size_t run = 0, longest = 0;
  for (const char c : m) {
    run = c == ' ' || c == '\n' || static_cast<unsigned char>(c) >= 0x80 ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  EXPECT_LE(longest, 60u) << m;
}

// A data.mdb that links to a file no longer there (a disk or share not
// connected) is refused in the user's words, naming the file the Windows
// way, and no new database takes the link's place.
TEST(DatabaseFile, ALinkToAMissingFileIsRefusedNotReplaced) {
  TempDir dir;
  std::string db = dir.File("data.mdb");
  ASSERT_EQ(symlink(dir.File("gone/data.mdb").c_str(), db.c_str()), 0);
  const std::string shown = TempDir::WinName(db);
  try {
    EnsureDatabaseFile(db, shown);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    std::string m = e.Message();
    EXPECT_NE(m.find("数据库文件 " + shown + " 不能使用"), std::string::npos) << m;
    EXPECT_NE(m.find("链接"), std::string::npos) << m;
    EXPECT_NE(m.find("重新启动"), std::string::npos) << m;
  }
  struct stat st;
  ASSERT_EQ(lstat(db.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.List(), std::vector<std::string>{"data.mdb"});
}

namespace {

// The start check on a thread of its own, made the Windows way: this test
// process is a Wine program, and Wine sets up only the threads it makes. A
// thread made by std::async or std::thread shares the main thread's Windows
// state, and a fault in it ends the process with SIGSEGV and no word of where.
struct CheckThread {
  std::string Path, Message;
  double Processor = 0;   // the seconds of processor time the check took
  static DWORD WINAPI Run(LPVOID p) {
    auto* self = static_cast<CheckThread*>(p);
    try {
      self->Message = StartCheck(self->Path);
    } catch (const std::exception& e) {
      // Nothing may leave a thread procedure.
      self->Message = std::string("unexpected error: ") + e.what();
    }
    FILETIME created, ended, kernel, user;
    if (GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) {
      auto seconds = [](const FILETIME& t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
      self->Processor = seconds(kernel) + seconds(user);
    }
    return 0;
  }
};

// Waits for a thread of this process to end: `seconds` of the work clock
// (WorkClock_linux.h) bound one that never does, not its pace.
bool WaitThread(HANDLE thread, int seconds) {
  TWorkClock clock;
  return WaitWorking(
      clock, seconds, [&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; },
      [&] { WaitForSingleObject(thread, 100); });
}

// The start check of `path` on a thread of its own, its message or "" and
// the processor time it took. A check still running after two minutes (a
// bound for one that never ends, not a pace) fails the test; each of
// `pipes` is then opened for writing, to release a check stuck opening it.
CheckThread CheckOnAThread(const std::string& path, const std::vector<std::string>& pipes = {}) {
  CheckThread check{path, ""};
  HANDLE thread = CreateThread(nullptr, 0, &CheckThread::Run, &check, 0, nullptr);
  EXPECT_NE(thread, nullptr);
  if (!thread) return check;
  if (!WaitThread(thread, 120)) {
    ADD_FAILURE() << "the start check still runs on " << path;
    for (const std::string& pipe : pipes) {
      int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    WaitForSingleObject(thread, INFINITE);
  }
  CloseHandle(thread);
  return check;
}

}  // namespace

// A pipe named data.mdb would keep the start waiting for a writer; a
// folder is no file either. Both are refused at once.
TEST(DatabaseFile, APathThatIsNoRegularFileIsRefusedAtOnce) {
  TempDir dir;
  std::string fifo = dir.File("data.mdb"), folder = dir.File("folder.mdb");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  for (const std::string& path : {fifo, folder}) {
    CheckThread check{path, ""};
    HANDLE thread = CreateThread(nullptr, 0, &CheckThread::Run, &check, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    if (!WaitThread(thread, 60)) {
      // Release a start stuck opening the pipe, so the test can end.
      int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << "the start check still waits on " << path;
      WaitForSingleObject(thread, INFINITE);
    }
    CloseHandle(thread);
    const std::string& m = check.Message;
    EXPECT_NE(m.find(path), std::string::npos) << m;
    EXPECT_NE(m.find("不是一个普通文件"), std::string::npos) << m;
  }
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

namespace {

// Runs statements as a program with functions of its own would: the
// program's Jet SQL functions, and one of another tool's.
int ExecWithFunctions(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  RegisterJetFunctions(db);
  sqlite3_create_function(db, "my_rule", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                          [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, 1); }, nullptr, nullptr);
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc;
}

// `clause` `times` times, joined by AND in a balanced tree of brackets:
// SQLite counts a chain of ANDs as nesting, of at most 1,000.
std::string Repeated(const std::string& clause, int times) {
  if (times == 1) return clause;
  return "(" + Repeated(clause, times / 2) + ") AND (" + Repeated(clause, times - times / 2) + ")";
}

// `count` indexes over expressions of the products' text columns.
std::string ManyIndexes(int count) {
  const char* const columns[] = {"P_NO", "P_Name", "P_EName", "P_Unit", "P_EUnit",
                                 "P_Color", "P_EColor", "P_BarCode", "P_Size", "P_Memo"};
  std::string sql;
  for (int i = 0; i < count; ++i)
    sql += "create index Products_" + std::to_string(i) + " on Products (lower(" + columns[i % 10] + ") || '" +
           std::to_string(i) + "');";
  return sql;
}

}  // namespace

// A CHECK can be made to compute anything. One the start cannot try on the
// program's records within about a second of processor time, or within a
// few megabytes, or that calls a function SQLite does not have (the
// program's own functions for its Jet SQL included: a database tool has
// none of them either) is refused as unverifiable, with the help for
// constraints, and without waiting on it; so is a column computed for each
// stored record that cannot be computed within a second (and more for a
// larger file). The largest checks a database tool writes pass.
TEST(DatabaseFile, ChecksThatCannotBeTriedInASecondAreRefusedAsUnverifiable) {
  const std::string grade = "alter table Products add column Grade INT DEFAULT 0 CHECK ";
  struct Case {
    std::string Sql;
    std::vector<std::string> Named;   // empty: the file passes
    std::string Notes;                // stored as the definition of Notes afterwards, when given
  };
  const Case cases[] = {
      // A million characters searched for half a million, by a function
      // whose time grows with the product of the two: tried on values as
      // long as the trial's (SQLite's printf gives Null beyond them), the
      // file opens, and each save of a product is refused before it is
      // computed, naming the check (SqliteBound tests).
      {grade + "(instr(printf('%.*c', 1000000, 'a'), printf('%.*c', 500000, 'a') || 'b') = 0)", {}},
      // Thousands of such searches in each record, each within the
      // length of a value.
      {grade + "(" + Repeated("instr(printf('%.*c', 4000, P_NO), printf('%.*c', 2000, P_NO) || 'b') = 0", 3000) + ")",
       {"Products", "无法验证", "时间"}},
      // Twenty thousand texts of 4,000 characters held at once.
      {grade + "(" + Repeated("length(printf('%.*c', 4000, 'x')) > 0", 20000) + ")", {"Products", "无法验证", "内存"}},
      // (One call of printf that writes a character two thousand million
      // times, one operation of seconds: the watch ends the program at its
      // ceiling; a test process without the program's ending waits for it.)
      // Functions of the program's Jet SQL, and of another tool.
      {grade + "(jet_len(P_NO) <= 30)", {"Products", "无法验证", "jet_len"}},
      {grade + "(jet_like(P_NO, 'A%') OR Grade = 0)", {"Products", "无法验证", "jet_like"}},
      {grade + "(my_rule(P_NO))", {"Products", "无法验证", "my_rule"}},
      {"create index Products_rule on Products (my_rule(P_NO))", {"Products", "索引 Products_rule", "my_rule"}},
      {"alter table Products add column Grade INT DEFAULT (my_rule(1))", {"Products", "无法验证", "my_rule"}},
      // A table of the user's own: the program never writes it, and the
      // check of every page computes no CHECK of its records (one that
      // would search ten million characters for five million, a function
      // of another program), nor a column it computes whenever a record is
      // read (the program never reads it), however long its records take or
      // whatever it calls.
      {"create table Notes (t TEXT CHECK (instr(printf('%.*c', 10000000, 'a'), printf('%.*c', 5000000, 'a') || 'b') = "
       "0)); pragma ignore_check_constraints = 1; insert into Notes values ('x')",
       {}},
      {"create table Notes (t TEXT CHECK (jet_len(t) < 100)); insert into Notes values ('x')", {}},
      {"create table Notes (t TEXT, z AS (jet_len(t)) NOT NULL)", {}},
      // (Stored as the definition of a table of records; computing it made
      // the records.)
      {"create table Notes (t TEXT, z AS (NULL)); with recursive n(i) as (select 1 union all select i + 1 from n "
       "where i < 1000) insert into Notes (t) select 'b' from n",
       {},
       "CREATE TABLE Notes (t TEXT, z AS (" +
           Repeated("printf('%.*c', 4000, t) LIKE '%' || printf('%.*c', 990, t) || 'c'", 30) + ") NOT NULL)"},
      // Columns computed for each record of the file's own from values as
      // long as the file stores them: a product's note of 5,000
      // characters, a text of the user's of three million.
      {"alter table Products add column MemoLength INT AS (ifnull(length(P_Memo), 0)) VIRTUAL NOT NULL; "
       "insert into Products (P_NO, P_Name, P_Memo) values ('A1', '长备注', printf('%.*c', 5000, 'm'))",
       {}},
      {"create table Notes (t TEXT, n INT AS (length(t)) VIRTUAL NOT NULL); "
       "insert into Notes (t) values (printf('%.*c', 5000, 'n')), (printf('%.*c', 3000000, 'n'))",
       {}},
      // The largest checks a database tool writes: a careful one over every
      // column, a column computed for each of 20,000 records, four hundred
      // rules in one, and a hundred and fifty indexes over expressions of
      // the products' columns (each tried on the table alone).
      {ToolChangedSchemaSql, {}},
      {"create table Notes (t TEXT, z AS (upper(t) || length(t)) NOT NULL); with recursive n(i) as (select 1 union "
       "all select i + 1 from n where i < 20000) insert into Notes (t) select printf('%.*c', 100, 'n') || i from n",
       {}},
      {grade + "(" +
           Repeated("(P_Name IS NULL OR length(trim(P_Name)) <= 255) AND (P_Price IS NULL OR abs(P_Price) < 1e12) AND "
                    "(P_Memo IS NULL OR instr(P_Memo, char(0)) = 0)",
                    130) +
           ")",
       {}},
      {ManyIndexes(150), {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string db = dir.File("data.mdb");
    ASSERT_TRUE(EnsureDatabaseFile(db));
    ASSERT_EQ(ExecWithFunctions(db, c.Sql), SQLITE_OK) << c.Sql.substr(0, 200);
    if (!c.Notes.empty()) ASSERT_TRUE(StoreDefinition(db, "Notes", c.Notes));
    const std::string before = ReadBytes(db);
    const CheckThread check = CheckOnAThread(db);
    // What the check may take is about a second for the rules and a second
    // for the records of a small file: a few times that, however busy the
    // machine, is a check that was not bounded.
    EXPECT_LT(check.Processor, 8.0) << c.Sql.substr(0, 200);
    const std::string& m = check.Message;
    if (c.Named.empty()) {
      EXPECT_EQ(m, "") << c.Sql.substr(0, 200);
      continue;
    }
    for (const std::string& n : c.Named) EXPECT_NE(m.find(n), std::string::npos) << c.Sql.substr(0, 200) << "\n" << m;
    EXPECT_NE(m.find("数据库工具"), std::string::npos) << m;
    EXPECT_EQ(m.find("磁盘"), std::string::npos) << m;
    EXPECT_TRUE(ReadBytes(db) == before);
  }
}

TEST(DatabaseFile, UncreatableFileIsAnErrorAndLeavesNothing) {
  TempDir dir;
  std::string db = dir.File("missing-folder/data.mdb");
  try {
    EnsureDatabaseFile(db);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.Message()).find("missing-folder/data.mdb"), std::string::npos) << e.Message();
  }
  EXPECT_THROW(EnsureDatabaseFile(""), EDatabaseError);
  EXPECT_TRUE(dir.List().empty());
}

TEST(DatabaseFile, NextAutoIDTakesAndAdvancesTheCounter) {
  TempDir dir;
  std::string file = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(file));
  ASSERT_EQ(Exec(file, "update Keys set AutoID = 41 where TableName = 'Orders'"), SQLITE_OK);
  Db a(file), b(file);
  struct Case {
    sqlite3* db;
    const char* table;
    Integer expected;
  } cases[] = {
      {a.H, "Orders", 41},    {a.H, "Orders", 42},   // two in a row: n, n + 1
      {b.H, "Orders", 43},                           // a second program on the file goes on from there
      {a.H, "PriceList", 1},  {b.H, "priceList", 2}, // the name matches as Jet does, ignoring case
      {a.H, "Customers", 0},                         // no Keys row: 0
  };
  for (auto& c : cases) EXPECT_EQ(TakeNextAutoID(c.db, c.table), c.expected) << c.table;
  EXPECT_EQ(Rows(file, "select TableName, AutoID from Keys order by TableName"),
            (std::vector<std::vector<std::string>>{{"Orders", "44"}, {"PriceList", "3"}}));
  EXPECT_THROW(TakeNextAutoID(nullptr, "Orders"), EDatabaseError);
  ASSERT_EQ(Exec(file, "drop table Keys"), SQLITE_OK);
  EXPECT_THROW(TakeNextAutoID(a.H, "Orders"), EDatabaseError);
}

TEST(DatabaseFile, BackupIsACompleteDatabaseAndReplacesAnOldBackup) {
  TempDir dir;
  std::string file = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(file));
  ASSERT_EQ(Exec(file, "insert into Customers (C_NO, C_Name) values ('C001', '张三'), ('C002', '李四')"), SQLITE_OK);
  std::string copy = dir.File("备份.mdb");
  {
    std::ofstream old(copy, std::ios::binary);
    old << "an old backup";
  }
  Db src(file);
  // The program keeps its connection open, in the middle of its work.
  ASSERT_EQ(sqlite3_exec(src.H, "select * from Customers", nullptr, nullptr, nullptr), SQLITE_OK);
  std::string error;
  ASSERT_TRUE(BackupDatabase(src.H, copy, &error)) << error;
  EXPECT_EQ(Rows(copy, "select C_NO, C_Name from Customers order by C_NO"),
            (std::vector<std::vector<std::string>>{{"C001", "张三"}, {"C002", "李四"}}));
  EXPECT_EQ(Rows(copy, "select U_Name, U_Pwd from Users"), Rows(file, "select U_Name, U_Pwd from Users"));
  EXPECT_EQ(Rows(copy, "pragma integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
  std::vector<std::string> names = dir.List();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"data.mdb", "备份.mdb"}));
}

TEST(DatabaseFile, FailedBackupChangesNothing) {
  TempDir dir;
  std::string file = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(file));
  Db src(file);
  std::string error;
  EXPECT_FALSE(BackupDatabase(src.H, dir.File("no-such-folder/copy.mdb"), &error));
  EXPECT_FALSE(error.empty());
  // The database itself as the target: refused, the database stays whole.
  error.clear();
  EXPECT_FALSE(BackupDatabase(src.H, file, &error));
  EXPECT_FALSE(error.empty());
  ASSERT_EQ(sqlite3_exec(src.H, "insert into Customers (C_NO) values ('C9')", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(Rows(file, "select C_NO from Customers"), (std::vector<std::vector<std::string>>{{"C9"}}));
  EXPECT_FALSE(BackupDatabase(nullptr, dir.File("x.mdb")));
  EXPECT_EQ(dir.List(), std::vector<std::string>{"data.mdb"});
}

TEST(DatabaseFile, WindowsPathsBecomeLinuxPaths) {
  EXPECT_EQ(ToUnixPath("/tmp/data.mdb"), "/tmp/data.mdb");
  // Wine's drive Z: is the Linux root; the file itself need not exist yet.
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("订单").c_str(), 0700), 0);
  std::string win = "Z:" + dir.File("订单/data.mdb");
  std::replace(win.begin(), win.end(), '/', '\\');
  EXPECT_EQ(ToUnixPath(win), dir.File("订单/data.mdb"));
}

namespace {

// A data.mdb with `count` further tables of the user's own, each with an
// index (and a view of each tenth), as a tool that keeps a table a month
// leaves it.
std::string FileOfManyTables(const TempDir& dir, int count) {
  std::string db = dir.File("data.mdb");
  EXPECT_TRUE(EnsureDatabaseFile(db));
  std::string sql = "begin;";
  for (int i = 0; i < count; ++i) {
    const std::string t = "Month" + std::to_string(i);
    sql += "create table " + t + " (id INTEGER PRIMARY KEY, name TEXT, amount CURRENCY);"
           "create index " + t + "_name on " + t + " (name);";
    if (i % 10 == 0) sql += "create view " + t + "_v as select * from " + t + ";";
  }
  EXPECT_EQ(Exec(db, sql + "commit"), SQLITE_OK);
  return db;
}

}  // namespace

// The schema is read in one pass: the statements the reading prepares do
// not grow with the number of tables, indexes and views (a view's columns
// are not read), and the steps SQLite takes for them grow in proportion. A
// file of thousands of tables starts as fast as its pages can be read.
TEST(DatabaseFile, TheSchemaIsReadInWorkThatGrowsInProportionToIt) {
  auto work = [](int tables) {
    TempDir dir;
    const std::string db = FileOfManyTables(dir, tables);
    Db h(db);
    std::vector<startcheck::TableColumns> read;
    startcheck::TSchemaReadWork w;
    EXPECT_EQ(startcheck::ReadTables(h.H, read, &w), SQLITE_OK);
    EXPECT_EQ(read.size(), size_t(17 + tables + tables / 10));
    // (What was read is what the file holds.)
    for (const auto& t : read)
      if (t.Name == "Month7") {
        EXPECT_EQ(t.Columns.size(), 3u);
        EXPECT_EQ(t.Indexes.size(), 1u);
        EXPECT_EQ(t.Kind, "table");
      }
    return w;
  };
  const startcheck::TSchemaReadWork small = work(400), large = work(1600);
  EXPECT_EQ(large.Statements, small.Statements);
  EXPECT_LT(large.Steps, small.Steps * 4 * 5 / 4) << small.Steps << " " << large.Steps;
  EXPECT_GT(large.Steps, small.Steps * 2);
}

// A journal, a write-ahead log or its index beside data.mdb that is no
// regular file: a pipe (SQLite would open it looking for a journal and
// wait for a writer that never comes), a folder, a link (SQLite would
// refuse it as a file it may not open), a device. Each is refused before
// SQLite opens anything, with what it is, beside a sound file and beside
// none; nothing is changed or made.
TEST(DatabaseFile, CompanionFilesOfAnotherKindAreRefusedBeforeAnythingIsOpened) {
  TempDir elsewhere;
  const std::string journal = elsewhere.File("journal");
  std::ofstream(journal) << "not a journal";
  struct Kind {
    const char* Said;
    std::function<bool(const std::string&)> Make;
  };
  const Kind kinds[] = {
      {"命名管道", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }},
      {"文件夹", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }},
      {"链接（指向 ", [&](const std::string& p) { return symlink(journal.c_str(), p.c_str()) == 0; }},
      {"设备", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; }},
  };
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    for (const Kind& kind : kinds)
      for (bool sound : {true, false}) {
        SCOPED_TRACE(std::string(suffix) + " " + kind.Said + (sound ? " beside a sound file" : " beside none"));
        TempDir dir;
        const std::string db = dir.File("data.mdb"), companion = db + suffix;
        if (sound) ASSERT_TRUE(EnsureDatabaseFile(db));
        if (!kind.Make(companion)) {
          EXPECT_EQ(std::string(kind.Said), "设备") << "cannot be made: " << companion;
          continue;   // (devices are made only where the system lets us)
        }
        const std::string before = ReadBytes(db);
        const std::string m = CheckOnAThread(db, {companion}).Message;
        for (const std::string said : {"data.mdb" + std::string(suffix), std::string(kind.Said), std::string("移出")})
          EXPECT_NE(m.find(said), std::string::npos) << m;
        EXPECT_EQ(m.find("权限"), std::string::npos) << m;
        EXPECT_TRUE(ReadBytes(db) == before);
        EXPECT_EQ(dir.List().size(), sound ? 2u : 1u);
      }
}

// SQLite gives a new record of a table with AUTOINCREMENT the id after the
// larger of its counter and its largest id; the program keeps ids as long
// integers. A file whose counter (or largest id) leaves no next id the
// program can keep is refused, the table named, instead of every product
// added failing as if the disk were full; a counter with room passes.
TEST(DatabaseFile, AnAutoIdCounterWithoutRoomForTheNextIdIsRefused) {
  struct Case {
    const char* Sql;
    const char* Named;   // nullptr: the file passes
  };
  const Case cases[] = {
      {"insert into sqlite_sequence (name, seq) values ('Products', 9223372036854775807)", "Products"},
      {"insert into sqlite_sequence (name, seq) values ('Products', 2147483647)", "Products"},
      {"update sqlite_sequence set seq = 9223372036854775807 where name = 'Users'", "Users"},
      {"insert into Customers (C_ID, C_NO) values (9223372036854775807, 'C1'); "
       "update sqlite_sequence set seq = 5 where name = 'Customers'",
       "Customers"},
      {"insert into sqlite_sequence (name, seq) values ('Products', 2147483646)", nullptr},
      {"insert into Products (P_ID, P_NO) values (1000, 'A1')", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    TempDir dir;
    const std::string db = dir.File("data.mdb");
    ASSERT_TRUE(EnsureDatabaseFile(db));
    ASSERT_EQ(Exec(db, c.Sql), SQLITE_OK);
    const std::string m = StartCheck(db);
    if (!c.Named) {
      EXPECT_EQ(m, "");
      continue;
    }
    for (const std::string said : {std::string("数据表 ") + c.Named, std::string("自动编号"), std::string("数据库工具")})
      EXPECT_NE(m.find(said), std::string::npos) << m;
    EXPECT_EQ(m.find("磁盘"), std::string::npos) << m;
  }
}

// What a caller writes into the file through the program's data layer
// (an index, a column, a table, a view, a trigger) keeps SQLite's own
// functions and collating sequences, meaning what its Jet text means, or is
// refused and says why, judged on SQLite's own reading of the text: the
// file the layer wrote then passes the program's own start check, and reads
// the same in SQLite alone.
TEST(DatabaseFile, DefinitionsWrittenThroughTheDataLayerPassTheStartCheck) {
  TempDir dir;
  const std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  {
    TADOConnection conn;
    conn.SetLoginPrompt(false);
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + db);
    conn.Open();
    for (const char* sql : {"create index Products_pre on Products (Left(P_NO, 3), substr(P_Name, 1, 2))",
                            "alter table Products add column Grade INT DEFAULT 0 CHECK (Grade >= 0)",
                            "alter table Products add column Grade2 INT DEFAULT (Len('ab'))",
                            "alter table Customers add column C_Kind TEXT(10) DEFAULT 'A' CHECK (C_Kind IN ('a', 'b'))",
                            "create table Notes (ID COUNTER PRIMARY KEY, t TEXT, n INT AS (Len(t)) VIRTUAL NOT NULL, "
                            "CHECK (t <> ''))",
                            "create view Short as select P_NO from Products where Len(P_NO) < 3 and P_NO like 'p*'",
                            "create trigger Notes_upper after insert on Notes begin "
                            "update Notes set t = upper(t) where rowid = new.rowid; end",
                            "insert into Notes (t) values ('abc')",
                            "insert into Products (P_NO, P_Name, CLS_ID) values ('P1', 'a', 0)"})
      EXPECT_NO_THROW(conn.Execute(sql)) << sql;
    const std::pair<const char*, const char*> refused[] = {
        {"create index Products_jet on Products (jet_left(P_NO, 3))", "jet_left"},
        {"create index Customers_name on Customers (C_Name COLLATE jet)", "排序规则 jet"},
        {"create table Words (w TEXT COLLATE \"JET\")", "排序规则 JET"},
        {"alter table Products add column P_Extra TEXT(20) COLLATE 'jet'", "排序规则 jet"},
        {"alter table Customers add column C_Key TEXT AS ([jet_ucase](C_NO))", "jet_ucase"},
        {"create trigger Notes_num after insert on Notes begin select 1 -- '\n, jet_num(new.t) -- '\n; end", "--"},
        {"create trigger Notes_num after insert on Notes begin select \"jet_num\"(new.t); end", "jet_num"},
        {"create view Named as select UCase(P_Name) as N from Products", "UCase"},
    };
    for (const auto& [sql, said] : refused) {
      try {
        conn.Execute(sql);
        ADD_FAILURE() << "not refused: " << sql;
      } catch (const EADOError& e) {
        EXPECT_NE(e.Message().find(said), std::string::npos) << e.Message();
      }
    }
  }
  EXPECT_EQ(Rows(db, "select ID, t || n from Notes"), (std::vector<std::vector<std::string>>{{"1", "ABC3"}}));
  EXPECT_EQ(Rows(db, "select Short.P_NO, Grade2 from Short, Products where Short.P_NO = Products.P_NO"),
            (std::vector<std::vector<std::string>>{{"P1", "2"}}));
  EXPECT_EQ(Rows(db, "select count(*) from sqlite_master where sql like '%jet%'"),
            (std::vector<std::vector<std::string>>{{"0"}}));
  EXPECT_EQ(StartCheck(db), "");
}

// A file whose views and tables of the user's own an earlier build of the
// data layer stored (as the caller wrote them, or with the program's own
// functions and collating sequence, in a CHECK, a column, an index) still
// starts.
TEST(DatabaseFile, DefinitionsEarlierBuildsStoredStillStart) {
  TempDir dir;
  const std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  {
    TADOConnection conn;
    conn.SetLoginPrompt(false);
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + db);
    conn.Open();
    ASSERT_EQ(sqlite3_exec(conn.Handle(),
                           "create view AsWritten as select P_NO, round(P_Price) as R from Products;"
                           "create view Translated as select P_NO, jet_round(P_Price) as R from Products "
                           "where jet_like(P_NO, 'p*');"
                           "create table Notes (ID INTEGER PRIMARY KEY, t TEXT, n INT DEFAULT (jet_len('abc')), "
                           "CHECK (t COLLATE jet <> 'x'));"
                           "create table Words (w TEXT COLLATE 'jet' UNIQUE, k TEXT);"
                           "insert into Words values ('a', 'x'), ('B', 'y');"
                           "create index Words_k on Words (k COLLATE jet);"
                           "create index Words_left on Words (jet_left(k, 2))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  EXPECT_EQ(StartCheck(db), "");
}

// An index sorted by a collating sequence neither SQLite nor the program
// has (a tool that registers its own made it) cannot be checked: the start
// says so, naming the table, the index and its columns, and not as a fault
// of reading the file.
TEST(DatabaseFile, AnIndexByACollationTheProgramLacksIsNamedAtTheStart) {
  TempDir dir;
  const std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  sqlite3* tool = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &tool), SQLITE_OK);
  sqlite3_create_collation(tool, "toolorder", SQLITE_UTF8, nullptr, [](void*, int a, const void* pa, int b, const void* pb) {
    const int c = std::memcmp(pa, pb, size_t(std::min(a, b)));
    return c ? c : a - b;
  });
  ASSERT_EQ(sqlite3_exec(tool,
                         "create table Tags (t TEXT, u TEXT); insert into Tags values ('a', 'b');"
                         "create index Tags_tu on Tags (t COLLATE toolorder, u)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(tool);
  const std::string said = StartCheck(db);
  for (const char* part : {"数据表 Tags 的索引 Tags_tu（字段 t）的排序规则 toolorder 本程序没有", "删除上面所列的索引"})
    EXPECT_NE(said.find(part), std::string::npos) << said;
  EXPECT_EQ(said.find("错误代码"), std::string::npos) << said;
}

namespace {

// A table of the user's own whose column `expression`, not stored and
// never empty, the file computes for each record, of the one text `text`:
// made with the record and a column that computes nothing (writing the
// record computes the column), then given the expression as a tool
// changes a definition.
struct TNotes {
  std::string Sql, Definition;
};
TNotes NotesComputing(const std::string& expression, const std::string& text) {
  return {"create table Notes (t TEXT, n INT AS (0) VIRTUAL NOT NULL); insert into Notes (t) values (" + text + ")",
          "CREATE TABLE Notes (t TEXT, n INT AS (" + expression + ") VIRTUAL NOT NULL)"};
}

// The same with a CHECK of the table that names the column: SQLite cannot
// drop the column from the table without it, so the check computes it.
TNotes Checked(TNotes notes) {
  notes.Definition.insert(notes.Definition.rfind(')'), ", CHECK (n IS NULL OR n >= 0)");
  return notes;
}

}  // namespace

// A column not stored, computed whenever a record is read, that a
// database tool added is not computed by the start: the program reads none
// of them, and a file starts however long, or whatever impossible, they
// are to compute for its records. What the check still computes for the
// file's own records (such a column its own table's definition names,
// here a CHECK of the table) it computes under its bound: a record whose computation
// takes far longer or far more memory refuses the file, naming the
// column, in bounded time; the tables SQLite reads for itself at each
// opening and each new record are SQLite's own. Beside them, sound files
// of the same shape start: long texts searched, trimmed and repeated.
TEST(DatabaseFile, WhatTheFileComputesForItsRecordsIsBoundedAndSoundValuesPass) {
  const std::string million = "printf('%.*c', 1000000, 'a')", three = "printf('%.*c', 3000000, 'a')",
                    ten = "printf('%.*c', 10000000, 'a')";
  const std::string slowTrim = "length(trim(" + million + ", printf('%.*c', 40000, 'b') || 'a'))";
  // Many calls in one expression, each of a few milliseconds: SQLite looks
  // at nothing between them.
  std::string manyCalls = "0";
  for (int i = 0; i < 400; ++i) manyCalls += " + length(hex(t))";
  // Objects of 100,000 members: json_patch looks each member of one up
  // among the other's in turn.
  const std::string members =
      "(WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 99999) "
      "SELECT '{' || group_concat('\"k' || i || '\":1', ',') || '}' FROM k)";
  // What the data layer stores for a memo LIKE '*special*' (each letter in
  // either case and width), over a memo of ten million characters; and
  // what an earlier data layer stored for a text of 120 letters compared
  // as Jet compares (a pattern of 1,200 bytes).
  std::string special, longName;
  for (const char* l : {"[sSｓＳ]", "[pPｐＰ]", "[eEｅＥ]", "[cCｃＣ]", "[iIｉＩ]", "[aAａＡ]", "[lLｌＬ]"}) special += l;
  for (int i = 0; i < 120; ++i) longName += "[aAａＡ]";
  const std::string tenMillion = "printf('%.*c', 10000000, 'm') || 'special'";
  struct Case {
    TNotes File;                      // and the definition stored for the table it names afterwards, when given
    std::vector<std::string> Named;   // empty: the file passes
    bool Log = false;                 // the file keeps a write-ahead log
  };
  const Case cases[] = {
      // A pattern of a thousand tried at each of three million places, in
      // one operation (the watch would end the program there): not
      // computed.
      {NotesComputing("t LIKE '%' || substr(t, 1, 998) || 'b'", "printf('%.*c', 3000000, 'a')"), {}},
      {NotesComputing("length(ltrim(t, ' ' || char(9, 10, 13))) + length(rtrim(t, 'a'))", million), {}},
      {NotesComputing("instr(t, 'ab') + length(replace(t, 'aa', 'b')) + instr(t, substr(t, 1, 1500000))", three), {}},
      {NotesComputing("t LIKE '%' || substr(t, 1, 20) || '%' AND t GLOB '*b*' = 0", ten), {}},
      // A column with a declared type, which the check of every page would
      // compute though it may be empty: 800 MB of hex digits; with a CHECK
      // of the table naming it, computed and refused.
      {{"create table Notes (t TEXT, n INT AS (NULL) VIRTUAL); insert into Notes (t) values ('x')",
        "CREATE TABLE Notes (t TEXT, n INT AS (length(hex(zeroblob(400000000)))) VIRTUAL)"},
       {}},
      {Checked({"create table Notes (t TEXT, n INT AS (NULL) VIRTUAL); insert into Notes (t) values ('x')",
                "CREATE TABLE Notes (t TEXT, n INT AS (length(hex(zeroblob(400000000)))) VIRTUAL)"}),
       {"Notes.n", "内存"}},
      // Values far longer than the file: a text of two million characters
      // three times over, and its hex digits' hex digits.
      {{"create table Notes (t TEXT, n INT AS (length(t || t || t)) VIRTUAL NOT NULL, h TEXT AS (hex(hex(t))) "
        "VIRTUAL); insert into Notes (t) values (printf('%.*c', 2100000, 'n'))"},
       {}},
      // A column of the users, without a type and empty for the records
      // the program writes, that the login computes for each user.
      {{"update Users set U_Memo = 'x'; alter table Users add column g AS (CASE WHEN U_Memo = 'x' THEN " + slowTrim +
        " END) VIRTUAL"},
       {}},
      {{"update Users set U_Memo = 'x'; alter table Users add column g AS (CASE WHEN U_Memo = 'x' THEN "
        "length(hex(zeroblob(400000000))) END) VIRTUAL"},
       {}},
      {{"update Users set U_Memo = 'x'; alter table Users add column g AS (upper(U_Memo) || length(U_Name)) VIRTUAL"}, {}},
      // The tables SQLite keeps for itself made with columns the file
      // computes: the counters of AUTOINCREMENT, read at each new record,
      // and the statistics, read at each opening.
      {{"insert into Products (P_NO) values ('A1')", "CREATE TABLE sqlite_sequence(name, seq AS (" + slowTrim + ") VIRTUAL)"},
       {"sqlite_sequence.seq", "公式字段"}},
      {{"insert into Products (P_NO) values ('A1'); analyze",
        "CREATE TABLE sqlite_stat1(tbl, idx, stat AS (" + slowTrim + ") VIRTUAL)"},
       {"sqlite_stat1", "公式字段"}},
      // Four hundred calls of a few milliseconds each in one expression,
      // in a table of the user's own and in the users the login reads; a
      // call whose work grows with the square of its arguments (json_patch
      // of two objects of 100,000 members). Beside them, the same of a
      // size a record holds. (With a CHECK of the table naming the column,
      // the check computes the first and refuses it.)
      {NotesComputing(manyCalls, "zeroblob(5000000)"), {}},
      {Checked(NotesComputing(manyCalls, "zeroblob(5000000)")), {"Notes.n", "时间"}},
      {{"update Users set U_Memo = 'x'; alter table Users add column t AS (CASE WHEN U_Memo = 'x' THEN "
        "zeroblob(12000000) END) VIRTUAL; "
        "alter table Users add column g AS (CASE WHEN U_Memo = 'x' THEN " + manyCalls + " END) VIRTUAL"},
       {}},
      {NotesComputing(manyCalls, "zeroblob(1000)"), {}},
      // One record of a table of the user's own: a blob of 8 MB whose hex
      // digits eighty times over one expression holds at once (more than
      // SQLite's heap may hold), and three thousand additions of a text of
      // 40,000 digits in each of fifty records (each a conversion of the
      // whole text: some twenty times what the check gives a byte): not
      // computed; with a CHECK of the table naming the column, computed and
      // refused, naming it.
      {{"create table Notes (t BLOB, n INT AS (0) VIRTUAL NOT NULL); insert into Notes (t) values (zeroblob(8000000))",
        "CREATE TABLE Notes (t BLOB, n INT AS (length(max(" + [] {
          std::string hexes;
          for (int i = 0; i < 80; ++i) hexes += (i ? ", hex(t)" : "hex(t)");
          return hexes;
        }() + "))) VIRTUAL NOT NULL)"},
       {}},
      {{"create table Notes (t TEXT, n INT AS (0) VIRTUAL NOT NULL); with recursive c(i) as (select 1 union all "
        "select i + 1 from c where i < 50) insert into Notes (t) select printf('%.*c', 40000, '7') from c",
        "CREATE TABLE Notes (t TEXT, n INT AS (" + [] {
          // (A balanced sum: no deeper than SQLite takes an expression.)
          std::function<std::string(int)> sum = [&](int n) {
            return n == 1 ? std::string("t") : "(" + sum(n / 2) + " + " + sum(n - n / 2) + ")";
          };
          return sum(3000);
        }() + ") VIRTUAL NOT NULL)"},
       {}},
      {Checked({"create table Notes (t BLOB, n INT AS (0) VIRTUAL NOT NULL); insert into Notes (t) values "
                "(zeroblob(8000000))",
                "CREATE TABLE Notes (t BLOB, n INT AS (length(max(" + [] {
                  std::string hexes;
                  for (int i = 0; i < 80; ++i) hexes += (i ? ", hex(t)" : "hex(t)");
                  return hexes;
                }() + "))) VIRTUAL NOT NULL)"}),
       {"Notes.n", "无法计算"}},
      {NotesComputing("length(json_patch(t, '{\"k1\":{\"a\":2}}'))", members), {}},
      // A GLOB the data layer writes over a memo of ten million characters,
      // and patterns of an earlier data layer past a thousand bytes, in a
      // column and an index of the products: what the program wrote, its
      // start opens. A pattern longer than the connection takes one (made
      // of the memo) is not matched at the start: a save of that product
      // is refused by the statement's words.
      {{"alter table Products add column k INT AS (P_Memo GLOB '*" + special + "*') VIRTUAL; "
        "insert into Products (P_NO, P_Name, P_Memo) values ('A1', 'x', " + tenMillion + ")"},
       {}},
      {{"alter table Products add column n INT AS (CASE WHEN P_Name GLOB '" + longName + "' THEN 1 ELSE 0 END) "
        "VIRTUAL; create index Products_long on Products (P_NO) WHERE NOT (P_Name GLOB '" + longName + "'); "
        "insert into Products (P_NO, P_Name) values ('A1', 'x')"},
       {}},
      {{"insert into Products (P_NO, P_Name, P_Memo) values ('A1', 'x', " + tenMillion + "); "
        "alter table Products add column k INT AS (P_Memo GLOB '*' || substr(P_Memo, 1, 20000) || 'x*') VIRTUAL"},
       {}},
      // SQLite's counters of AUTOINCREMENT kept in a table of another
      // shape, or a view by its name: every new record would fail as a
      // damaged file. (The files above keep SQLite's own, and start.)
      {{"insert into Products (P_NO) values ('A1')", "CREATE TABLE sqlite_sequence(name,seq,x)"},
       {"sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq,x)"}},
      {{"insert into Products (P_NO) values ('A1'); pragma writable_schema = 1; update sqlite_master set type = "
        "'view', rootpage = 0, sql = 'CREATE VIEW sqlite_sequence AS SELECT 1 AS name, 2 AS seq' where name = "
        "'sqlite_sequence'"},
       {"sqlite_sequence", "CREATE VIEW"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.File.Definition.empty() ? c.File.Sql : c.File.Definition).substr(0, 200));
    TempDir dir;
    std::string db = dir.File("data.mdb");
    ASSERT_TRUE(EnsureDatabaseFile(db));
    ASSERT_EQ(Exec(db, c.File.Sql), SQLITE_OK);
    if (!c.File.Definition.empty()) {
      const std::string table = c.File.Definition.substr(13, c.File.Definition.find_first_of(" (", 13) - 13);
      ASSERT_TRUE(StoreDefinition(db, table, c.File.Definition)) << table;
    }
    const std::string before = ReadBytes(db);
    const CheckThread check = CheckOnAThread(db);
    // The check's time is a few seconds for these small files (one that
    // fills SQLite's heap pays for its pages, seconds on a busy machine):
    // many times that is a check that was not bounded.
    EXPECT_LT(check.Processor, 15.0);
    const std::string& m = check.Message;
    if (c.Named.empty()) {
      EXPECT_EQ(m, "");
      continue;
    }
    EXPECT_NE(m.find("不能使用"), std::string::npos) << m;
    for (const std::string& n : c.Named) EXPECT_NE(m.find(n), std::string::npos) << m;
    EXPECT_EQ(m.find("磁盘"), std::string::npos) << m;
    EXPECT_TRUE(ReadBytes(db) == before);
  }
}

namespace {

// Another program holding a write it has not made yet, as a database tool
// keeps an edit until its user writes the changes: a process of its own
// that has begun a write transaction (BEGIN IMMEDIATE) and changed a
// record, until this one goes; it then rolls the change back, or commits
// it. `first`: statements it runs before (each committed; in a file that
// keeps a write-ahead log, the log is copied into the file only where one
// of them asks).
struct PendingWrite {
  PendingWrite(const std::string& file, const TempDir& dir, const std::vector<std::string>& first = {},
               bool commit = false)
      : Release(dir.File("release")) {
    const std::string script = dir.File("pending.py");
    std::string statements;
    for (const std::string& s : first) statements += "\"\"\"" + s + "\"\"\", ";
    std::ofstream(script) << "import os, sqlite3, sys, time\n"
                             "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                             "c.execute('PRAGMA wal_autocheckpoint = 0')\n"
                             "for s in [" << statements << "]:\n"
                             "    c.execute(s)\n"
                             "c.execute('BEGIN IMMEDIATE')\n"
                             "c.execute(\"UPDATE Users SET U_Memo = 'being edited'\")\n"
                             "print('held', flush=True)\n"
                             "while not os.path.exists(sys.argv[2]):\n"
                             "    time.sleep(0.02)\n"
                             "c.execute('" << (commit ? "COMMIT" : "ROLLBACK") << "')\n";
    Tool = popen(("/usr/bin/python3 " + script + " " + file + " " + Release + " 2>&1").c_str(), "r");
    char line[256] = "";
    Held = Tool && fgets(line, sizeof line, Tool) && std::string(line) == "held\n";
    Said = line;
  }
  ~PendingWrite() {
    std::ofstream(Release) << "done";
    if (Tool) pclose(Tool);
  }
  std::string Release, Said;
  FILE* Tool = nullptr;
  bool Held = false;
};

// A tool that committed `first` (each on its own, the log never copied into
// the file) and was killed in the middle of its next write, which had
// reached the log: its log and the log's shared memory are left beside the
// file, as they were when it died.
bool KilledWhileWriting(const std::string& file, const TempDir& dir, const std::vector<std::string>& first) {
  const std::string script = dir.File("killed.py");
  std::string statements;
  for (const std::string& s : first) statements += "\"\"\"" + s + "\"\"\", ";
  std::ofstream(script) << "import os, signal, sqlite3, sys\n"
                           "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                           "c.execute('PRAGMA wal_autocheckpoint = 0')\n"
                           "c.execute('PRAGMA cache_size = 8')\n"
                           "for s in [" << statements << "]:\n"
                           "    c.execute(s)\n"
                           "c.execute('BEGIN IMMEDIATE')\n"
                           "c.execute(\"UPDATE Users SET U_Memo = printf('%.*c', 200000, 'w')\")\n"
                           "os.kill(os.getpid(), signal.SIGKILL)\n";
  const int rc = std::system(("/usr/bin/python3 " + script + " " + file + " >/dev/null 2>&1").c_str());
  // (Killed: the shell says so by the signal.)
  return rc != 0 && ::access((file + "-wal").c_str(), F_OK) == 0 && ::access((file + "-shm").c_str(), F_OK) == 0;
}

}  // namespace

// A column a database tool added to one of the program's tables, which the
// file computes whenever a record is read, is set aside by the start with
// whatever names it (an index over it, a partial index, a view, a trigger;
// a view the tool left broken elsewhere), and where the start cannot
// write the file (another program's pending write, a file that cannot be
// written), also in a file that keeps a write-ahead log (a tool's pending
// write; a tool killed in the middle of a write after three commits, its
// log and the log's shared memory left, and then nothing there writable:
// folder, file, log, shared memory): the start computes none of it (for the record the tool stored, a memo of three million
// letters each replaced by the whole memo: past what SQLite makes), and
// the file and its log stay as they were (in each state the log may be in
// beside the pending write: empty, partly copied into the file, wholly
// copied), and the other program's write, committed afterwards, is whole.
// A column that its own table's CHECK names is still computed, and
// refused.
TEST(DatabaseFile, AToolsColumnIsSetAsideWithWhatNamesItAndWhereTheFileCannotBeWritten) {
  enum THolding { Free, Pending, Unwritable, KilledUnwritable };
  struct Case {
    std::string Sql;
    THolding Holding = Free;
    std::vector<std::string> Named;   // empty: the file passes
    bool Log = false;                 // the file keeps a write-ahead log
    std::vector<std::string> First;   // what the pending write's program committed before it
  };
  const std::string add = "insert into Products (P_NO, P_Name, P_Memo) values ('A1', '杯', "
                          "printf('%.*c', 3000000, 'a')); alter table Products add column n INT AS (0) VIRTUAL";
  const Case cases[] = {
      {add + "; create index Products_n on Products (n)"},
      {add + "; create index Products_n on Products (P_NO, n + 1) where n >= 0; "
             "create index Products_no on Products (upper(P_NO))"},
      {add + "; create view Tool_n as select P_NO, n from Products; create view Tool_n2 as select n from Tool_n"},
      {add + "; create trigger Tool_n after update on Products when NEW.n < 0 begin select raise(abort, 'n'); end"},
      {add + "; create table Gone (x); create view Broken as select * from Gone; drop table Gone"},
      {add, Pending},
      {add + "; create index Products_n on Products (n); create view Tool_n as select n from Products", Pending},
      {add, Unwritable},
      {add + "; create index Products_n on Products (n)", Unwritable},
      {add + "; create index Products_n on Products (n); create view Tool_n as select n from Products", Free, {}, true},
      {add + "; create index Products_n on Products (n)", Pending, {}, true},
      {add + "; create index Products_n on Products (n)", Pending, {}, true,
       {"UPDATE Users SET U_Memo = 'first'", "PRAGMA wal_checkpoint(PASSIVE)", "UPDATE Users SET U_Memo = 'second'"}},
      {add + "; create index Products_n on Products (n)", Pending, {}, true,
       {"UPDATE Users SET U_Memo = 'first'", "PRAGMA wal_checkpoint(PASSIVE)"}},
      {add + "; create index Products_n on Products (n)", KilledUnwritable, {}, true,
       {"UPDATE Users SET U_Memo = 'first'", "UPDATE Users SET U_Memo = 'second'", "UPDATE Users SET U_Memo = 'third'"}},
      {"create table Notes (t TEXT, n INT AS (0) VIRTUAL, CHECK (n IS NULL OR n >= 0)); insert into Notes (t) "
       "values ('x')",
       Free,
       {"Notes.n", "内存"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql + (c.Holding == Pending ? " (pending write)" : c.Holding == Unwritable ? " (unwritable)"
                          : c.Holding == KilledUnwritable ? " (a killed write, all unwritable)" : "") +
                 (c.Log ? " (write-ahead log" + std::string(c.First.empty() ? "" : c.First.size() > 2 ? ", partly copied"
                                                                                                       : ", wholly copied") + ")"
                        : ""));
    TempDir dir;
    const std::string db = dir.File("data.mdb");
    ASSERT_TRUE(EnsureDatabaseFile(db));
    ASSERT_EQ(Exec(db, c.Sql), SQLITE_OK);
    // The column made costly once the tool's objects stand over it: each
    // 'a' of the stored memo replaced by the whole memo (the record the
    // program writes has a short one).
    const std::string table = c.Named.empty() ? "Products" : "Notes";
    std::string definition = StoredDefinition(db, table);
    const std::string cheap = "n INT AS (0) VIRTUAL";
    ASSERT_NE(definition.find(cheap), std::string::npos) << definition;
    definition.replace(definition.find(cheap), cheap.size(),
                       c.Named.empty() ? "n INT AS (length(replace(P_Memo, 'a', P_Memo))) VIRTUAL"
                                       : "n INT AS (length(hex(zeroblob(400000000)))) VIRTUAL");
    ASSERT_TRUE(StoreDefinition(db, table, definition));
    if (c.Log) ASSERT_EQ(Exec(db, "PRAGMA journal_mode = WAL"), SQLITE_OK);
    std::unique_ptr<PendingWrite> pending;
    std::unique_ptr<LockedPath> locked;
    std::vector<std::unique_ptr<LockedPath>> everything;
    if (c.Holding == Pending) {
      pending = std::make_unique<PendingWrite>(db, dir, c.First, c.Log);
      ASSERT_TRUE(pending->Held) << pending->Said;
    } else if (c.Holding == Unwritable) {
      locked = std::make_unique<LockedPath>(db);
      if (!locked->Holds) GTEST_SKIP() << "the file cannot be made unwritable here";
    } else if (c.Holding == KilledUnwritable) {
      ASSERT_TRUE(KilledWhileWriting(db, dir, c.First));
      for (const std::string& path : {db, db + "-wal", db + "-shm", dir.Path()}) {
        everything.push_back(std::make_unique<LockedPath>(path));
        if (!everything.back()->Holds) GTEST_SKIP() << "the files cannot be made unwritable here";
      }
    }
    const std::string before = ReadBytes(db), log = ReadBytes(db + "-wal"), memory = ReadBytes(db + "-shm");
    const CheckThread check = CheckOnAThread(db);
    const std::string& m = check.Message;
    if (c.Named.empty()) {
      EXPECT_EQ(m, "");
    } else {
      EXPECT_NE(m.find("不能使用"), std::string::npos) << m;
      for (const std::string& n : c.Named) EXPECT_NE(m.find(n), std::string::npos) << m;
    }
    EXPECT_TRUE(ReadBytes(db) == before);
    EXPECT_TRUE(ReadBytes(db + "-wal") == log);
    if (c.Holding == KilledUnwritable) EXPECT_TRUE(ReadBytes(db + "-shm") == memory);
    everything.clear();
    const bool committed = pending && c.Log;
    pending.reset();
    locked.reset();
    if (committed) {
      // (The table it wrote: the whole file's check would compute the
      // costly column.)
      EXPECT_EQ(Rows(db, "PRAGMA integrity_check(Users)"), (std::vector<std::vector<std::string>>{{"ok"}}));
      EXPECT_EQ(Rows(db, "select distinct U_Memo from Users"), (std::vector<std::vector<std::string>>{{"being edited"}}));
    } else {
      EXPECT_TRUE(ReadBytes(db) == before);
    }
  }
}

namespace {

// The log's shared memory beside `file` but for its readers' marks (which
// every reader of the log sets as it begins to read).
std::string LogMemory(const std::string& file) {
  std::string m = ReadBytes(file + "-shm");
  if (m.size() >= 120) m.replace(104, 16, 16, '.');
  return m;
}

}  // namespace

// The connection that cannot write a file (the start check's), over a
// file that keeps a write-ahead log beside another connection's pending
// write there, in each state the log may be in (empty, partly copied into
// the file, wholly copied): its own transaction writes (the lock of the
// log's writer granted it without being taken), and nothing of it reaches
// the other. A write of its own that would reach the log (a page its
// cache cannot hold, a commit) fails at once, the file, the log and the
// log's shared memory as they were. The other commits meanwhile and goes
// on with a write of more pages than its cache holds (written into the
// log as it goes, its index of them in the shared memory): the rollback of
// the connection's transaction leaves that index whole, and the other
// reads back what it wrote, commits it, and the file is sound.
TEST(DatabaseFile, TheConnectionThatCannotWriteAFileWithALogLeavesAnotherOnesWriteWhole) {
  ASSERT_NE(UnwritingVfs(), nullptr);
  for (const char* state : {"empty", "partly copied", "wholly copied"}) {
    SCOPED_TRACE(state);
    TempDir dir;
    const std::string db = dir.File("data.mdb");
    std::ofstream(db).flush();
    ASSERT_EQ(Exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE T (id INTEGER PRIMARY KEY, x INT, pad TEXT); "
                       "CREATE INDEX T_x ON T (x); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                       "WHERE i < 3000) INSERT INTO T (x, pad) SELECT i, printf('%.*c', 200, 'p') FROM c"),
              SQLITE_OK);
    // The other connection: the log in its state, then a pending write.
    Db tool(db);
    auto run = [](sqlite3* on, const char* sql) {
      const int rc = sqlite3_exec(on, sql, nullptr, nullptr, nullptr);
      return rc == SQLITE_OK ? std::string("ok") : std::string(sqlite3_errstr(rc)) + ": " + sqlite3_errmsg(on);
    };
    ASSERT_EQ(run(tool.H, "PRAGMA wal_autocheckpoint = 0; PRAGMA cache_size = 8"), "ok");
    if (std::string(state) != "empty")
      ASSERT_EQ(run(tool.H, "UPDATE T SET pad = 'q' || pad WHERE id <= 400; PRAGMA wal_checkpoint(PASSIVE)"), "ok");
    if (std::string(state) == "partly copied") ASSERT_EQ(run(tool.H, "UPDATE T SET pad = 'r' || pad WHERE id <= 200"), "ok");
    ASSERT_EQ(run(tool.H, "BEGIN IMMEDIATE; UPDATE T SET x = -x WHERE id = 1"), "ok");
    const std::string file = ReadBytes(db), log = ReadBytes(db + "-wal"), memory = LogMemory(db);

    sqlite3* own = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &own, SQLITE_OPEN_READWRITE, UnwritingVfs()), SQLITE_OK);
    sqlite3_db_config(own, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Writes that would reach the log.
    EXPECT_EQ(run(own, "PRAGMA cache_size = 8; BEGIN; UPDATE T SET pad = pad || 's'").substr(0, 2), "at") << "spilled";
    EXPECT_EQ(run(own, "ROLLBACK"), "ok");
    EXPECT_EQ(run(own, "BEGIN; DELETE FROM T WHERE id = 5"), "ok");
    EXPECT_NE(run(own, "COMMIT"), "ok");
    run(own, "ROLLBACK");
    EXPECT_TRUE(ReadBytes(db) == file);
    EXPECT_TRUE(ReadBytes(db + "-wal") == log);
    EXPECT_TRUE(LogMemory(db) == memory);
    // A transaction of its own, beside the other's commit and its next
    // write.
    EXPECT_EQ(run(own, "PRAGMA cache_spill = 0; BEGIN; DELETE FROM T WHERE id > 2900"), "ok");
    EXPECT_EQ(run(tool.H, "COMMIT; BEGIN; UPDATE T SET x = x + 1000000"), "ok");
    EXPECT_EQ(run(own, "ROLLBACK"), "ok");
    sqlite3_close(own);
    const std::string sum = "SELECT count(*), sum(x) FROM T";
    auto rows = [&](sqlite3* on) {
      std::string out;
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(on, sum.c_str(), -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW)
        out += std::to_string(sqlite3_column_int64(st, 0)) + "|" + std::to_string(sqlite3_column_int64(st, 1));
      sqlite3_finalize(st);
      return out;
    };
    // (Every x but the first moved up by a million, the first by one less.)
    const std::string moved = "3000|" + std::to_string(3000LL * 3001 / 2 - 2 + 3000LL * 1000000);
    EXPECT_EQ(rows(tool.H), moved);
    EXPECT_EQ(run(tool.H, "COMMIT"), "ok");
    EXPECT_EQ(Rows(db, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
    EXPECT_EQ(Rows(db, sum), (std::vector<std::vector<std::string>>{{"3000", moved.substr(5)}}));
  }
}

// What the program saved, its next start opens: a tool's column over the
// products' notes that the program's saves would make too costly to
// compute refuses the save that would, naming it, and the file the saves
// made opens. A record a tool wrote too costly to compute: the statement
// that reads the column fails, naming the column, the rest of the file is
// read as ever, and once the program deleted the record it reads.
TEST(DatabaseFile, WhatTheProgramSavedItsNextStartOpens) {
  TempDir dir;
  const std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  // (Each 'm' of a note is replaced by the whole note: the work and the
  // memory grow as the square of the note.)
  const std::string terms = "length(replace(P_Memo, 'm', P_Memo))";
  ASSERT_EQ(Exec(db, "insert into Customers (C_NO, C_Name) values ('C1', '客户'); "
                     "insert into Products (P_NO, P_Name, P_Memo) values ('P0', '长备注', printf('%.*c', 3000000, 'm')); "
                     "alter table Products add column k INT AS (" + terms + ") VIRTUAL"),
            SQLITE_OK);
  {
    TADOConnection conn;
    conn.SetLoginPrompt(false);
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + db);
    conn.Open();
    TADODataSet products;
    products.SetConnection(&conn);
    products.SetCommandText("select P_ID, P_NO, P_Name, P_Memo from Products");
    products.Open();
    int saved = 0;
    for (size_t length : {100, 1000, 3000, 30000, 300000, 3000000}) {
      products.Append();
      products.FieldByName("P_NO")->SetAsString("P" + std::to_string(length));
      products.FieldByName("P_Name")->SetAsString("产品");
      products.FieldByName("P_Memo")->SetAsString(std::string(length, 'm'));
      try {
        products.Post();
        ++saved;
      } catch (const EDatabaseError& e) {
        EXPECT_NE(String(e.Message()).find("公式字段 k"), String::npos) << e.Message();
        products.Cancel();
      }
    }
    EXPECT_GT(saved, 0);
    EXPECT_LT(saved, 6);
    // The record the tool wrote: the program's list of every product reads
    // it (the column is none of the program's fields); the column is
    // refused where it is read, naming it; once the program deleted the
    // record, never again.
    TADODataSet all;
    all.SetConnection(&conn);
    all.SetCommandText("select * from Products");
    all.Open();
    EXPECT_EQ(all.RecordCount(), saved + 1);
    EXPECT_EQ(all.FindField("k"), nullptr);
    TADODataSet named;
    named.SetConnection(&conn);
    named.SetCommandText("select P_NO, k from Products");
    std::string refused;
    try {
      named.Open();
    } catch (const EDatabaseError& e) {
      refused = e.Message();
    }
    EXPECT_NE(refused.find("公式字段 k"), std::string::npos) << refused;
    conn.Execute("delete from Products where P_NO = 'P0'");
    named.Open();
    EXPECT_EQ(named.RecordCount(), saved);
    TADODataSet customers;
    customers.SetConnection(&conn);
    customers.SetCommandText("select * from Customers");
    customers.Open();
    EXPECT_EQ(customers.RecordCount(), 1);
  }
  const CheckThread check = CheckOnAThread(db);
  EXPECT_EQ(check.Message, "");
  EXPECT_LT(check.Processor, 8.0);
}

// The ids of orders and quotations come from the counters of Keys, the
// program keeps them as long integers. A counter with no id left leaves
// the file usable (customers, products, the lists): only a new order or
// quotation is refused, saying what ran out. The last id there is is
// given, and the one after it is refused with the same words (no id that
// wraps to a negative one or repeats, no SQL shown), the counter kept.
TEST(DatabaseFile, OrderAndQuotationIdsThatRunOutAreSaidAndNeverWrap) {
  const std::pair<const char*, const char*> spent[] = {
      {"Orders", "9223372036854775807"}, {"PriceList", "2147483648"}};
  for (const auto& [table, value] : spent) {
    SCOPED_TRACE(std::string(table) + " " + value);
    TempDir dir;
    const std::string db = dir.File("data.mdb");
    ASSERT_TRUE(EnsureDatabaseFile(db));
    ASSERT_EQ(Exec(db, std::string("update Keys set AutoID = ") + value + " where TableName = '" + table + "'"),
              SQLITE_OK);
    EXPECT_EQ(StartCheck(db), "");
    Db program(db);
    try {
      TakeNextAutoID(program.H, table);
      ADD_FAILURE() << "an id was given";
    } catch (const EDatabaseError& e) {
      const std::string m = e.Message();
      for (const std::string said : {"数据表 " + std::string(table) + " 的编号已经用完", std::string(value),
                                     std::string(table[0] == 'O' ? "销售单" : "报价单"), std::string("数据库工具")})
        EXPECT_NE(m.find(said), std::string::npos) << m;
    }
  }
  TempDir dir;
  const std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  ASSERT_EQ(Exec(db, "update Keys set AutoID = 2147483647 where TableName = 'Orders'"), SQLITE_OK);
  EXPECT_EQ(StartCheck(db), "");
  {
    Db program(db);
    EXPECT_EQ(TakeNextAutoID(program.H, "Orders"), 2147483647);
    for (int i = 0; i < 2; ++i) {
      try {
        TakeNextAutoID(program.H, "orders");
        ADD_FAILURE() << "an id past the last one was given";
      } catch (const EDatabaseError& e) {
        const std::string m = e.Message();
        for (const char* said : {"数据表 orders 的编号已经用完", "2147483648", "销售单", "数据库工具"})
          EXPECT_NE(m.find(said), std::string::npos) << m;
        for (const char* sql : {"SQL", "UPDATE", "Keys SET"}) EXPECT_EQ(m.find(sql), std::string::npos) << m;
      }
    }
    EXPECT_EQ(TakeNextAutoID(program.H, "PriceList"), 1);
  }
  EXPECT_EQ(Rows(db, "select TableName, AutoID from Keys order by TableName"),
            (std::vector<std::vector<std::string>>{{"Orders", "2147483648"}, {"PriceList", "2"}}));
  EXPECT_EQ(StartCheck(db), "");
}

// A counter of Keys that a tool set behind the ids in use, or whose row it
// deleted, never hands out an id in use: the next id is past the largest
// one of the table (also when the largest is past the counter), and a
// missing row of the orders or quotations is made again. A table the
// program counts nothing for has no id (0), as before.
TEST(DatabaseFile, NextAutoIDGoesPastTheIdsInUse) {
  TempDir dir;
  const std::string file = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(file));
  ASSERT_EQ(Exec(file, "insert into Orders (O_ID, O_NO) values (1, 'a'), (2000, 'b'), (3, 'c'), (4, 'x4');"
                       "insert into PriceList (PL_ID, PL_NO) values (7, 'p'), (8, 'q');"
                       "update Keys set AutoID = 5 where TableName = 'Orders';"
                       "delete from Keys where TableName = 'PriceList'"),
            SQLITE_OK);
  EXPECT_EQ(StartCheck(file), "");
  Db program(file);
  struct Case {
    const char* Table;
    Integer Expected;
  } cases[] = {{"Orders", 2001}, {"Orders", 2002}, {"PriceList", 9}, {"pricelist", 10}, {"Customers", 0}};
  for (const Case& c : cases) EXPECT_EQ(TakeNextAutoID(program.H, c.Table), c.Expected) << c.Table;
  // A counter ahead of the ids stays ahead; one far below them (below the
  // long integers) is behind them as any other.
  ASSERT_EQ(Exec(file, "update Keys set AutoID = 5000 where TableName = 'Orders'"), SQLITE_OK);
  EXPECT_EQ(TakeNextAutoID(program.H, "Orders"), 5000);
  ASSERT_EQ(Exec(file, "insert into Orders (O_ID, O_NO) values (5000, 'y');"
                       "update Keys set AutoID = -2147483649 where TableName = 'Orders'"),
            SQLITE_OK);
  EXPECT_EQ(TakeNextAutoID(program.H, "Orders"), 5001);
  EXPECT_EQ(Rows(file, "select TableName, AutoID from Keys order by TableName"),
            (std::vector<std::vector<std::string>>{{"Orders", "5002"}, {"PriceList", "11"}}));
  // The largest id there is in use: the next one is refused with the words
  // of ids run out, naming the id in use and what Keys holds.
  ASSERT_EQ(Exec(file, "insert into Orders (O_ID, O_NO) values (2147483647, 'z')"), SQLITE_OK);
  try {
    TakeNextAutoID(program.H, "Orders");
    ADD_FAILURE() << "an id past the last one was given";
  } catch (const EDatabaseError& e) {
    const std::string m = e.Message();
    for (const char* said : {"数据表 Orders 的编号已经用完：其中已有编号 2147483647", "计数 AutoID 是 5002", "销售单"})
      EXPECT_NE(m.find(said), std::string::npos) << m;
    EXPECT_EQ(m.find("2147483648"), std::string::npos) << m;
  }
}

// The start check's notice for a file it passes ("" when it has none).
std::string StartNotice(const std::string& file) {
  String notice = "(not set)";
  try {
    EXPECT_FALSE(EnsureDatabaseFile(file, String(), &notice));
  } catch (const EDatabaseError& e) {
    ADD_FAILURE() << "refused: " << e.Message();
  }
  return notice;
}

// A value that a database tool wrote into one of the program's columns of
// numbers (ids, quantities, weights, counters) and that SQLite reads as no
// number, by its own rules for the column's declared type, keeps no window
// from the file: the file opens, and the start check's notice names each
// such value by its record and field as the windows call them (an order by
// its 单号, a line by its order and place; by the table's key, or its row
// number, where the program's words do not reach), the value shortened,
// binary data and bytes that are no text said in words. Numbers kept as text by a column
// of another type, amounts of money (which read texts of their own),
// flags, texts and a tool's own columns are not named.
TEST(DatabaseFile, ValuesOfNumberColumnsThatAreNoNumberAreNamedAndTheFileStillOpens) {
  const std::string order =
      "insert into Orders (O_ID, O_NO, C_ID, U_ID) values (7, '202501010001', 1, 1);"
      "insert into Orders_d (O_ID, P_ID, OD_Price, OD_Qty) values (7, 1, 2.5, 2), (7, 1, 2.5, 5);";
  // Columns of numbers with a type SQLite gives no numeric affinity (the
  // program reads SHORT as a whole number).
  const std::string classes = "drop table Classes; create table Classes (CLS_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "CLS_Name TEXT(50), CLS_ParentID SHORT TEXT DEFAULT 0, CLS_ImageIndex SHORT BLOB DEFAULT 1);";
  struct Case {
    std::string Sql;
    std::vector<std::string> Named;   // empty: no notice
  };
  const Case cases[] = {
      {order, {}},
      {order + "update Orders set C_ID = '2x'; update Orders_d set OD_Qty = '3abc' where rowid = 2",
       {"2 条记录", "单号 202501010001 的销售单的客户（\"2x\"）", "单号 202501010001 的销售单的第 2 行明细的数量（\"3abc\"）",
        "数据库工具"}},
      {order + "update Orders_d set P_ID = '' where rowid = 1; update Orders_d set P_GWeight = x'00ff' where rowid = 1;"
               "update Keys set AutoID = 'x' where TableName = 'PriceList'",
       {"2 条记录", "单号 202501010001 的销售单的第 1 行明细的产品（\"\"）", "第 1 行明细的毛重（二进制数据）",
        "数据表 Keys 中 TableName 为 \"PriceList\" 的记录的 AutoID（\"x\"）"}},
      // A long value is shortened; bytes that are no UTF-8 are written as
      // their codes; a line whose order cannot be found, and a record of a
      // table the windows do not show, are named by the file's own terms.
      {order + "update Orders set U_ID = '件" + std::string(300, 'x') + "';"
               "update Orders_d set O_ID = cast(x'35ff78' as text) where rowid = 1;"
               "insert into OP (OP_ID, OP_Name) values ('1a', '查看')",
       {"3 条记录", "单号 202501010001 的销售单的开单人（\"件" + std::string(19, 'x') + "……\"）",
        "数据表 Orders_d 中行号为 1 的记录的销售单（\"5\\xFFx\"）", "数据表 OP 中 OP_ID 为 \"1a\" 的记录的 OP_ID（\"1a\"）"}},
      {classes + "insert into Classes (CLS_Name, CLS_ParentID, CLS_ImageIndex) values "
                 "('a', ' 12 ', '1e3'), ('b', '0', 3), ('c', '5kg', 'abc')",
       {"1 条记录", "分类名称 c 的产品分类的上级分类（\"5kg\"）", "分类名称 c 的产品分类的图标（\"abc\"）"}},
      // Numbers that hide a record the same way: a fraction in a column of
      // whole numbers, an infinite quantity, an order line that belongs to
      // no order, an order of no customer. (A whole number kept as a REAL,
      // and a quotation without a customer, which the program saves, are
      // not named.)
      {order + "update Orders set C_ID = 3.5, U_ID = 1.0; update Orders_d set OD_Qty = 9e999 where rowid = 1;"
               "update Orders_d set O_ID = NULL where rowid = 2;"
               "insert into PriceList (PL_ID, PL_NO, C_ID) values (1, 'Q1', NULL)",
       {"3 条记录", "单号 202501010001 的销售单的客户（3.5）", "单号 202501010001 的销售单的第 1 行明细的数量（无穷大）",
        "数据表 Orders_d 中行号为 2 的记录的销售单（空值）"}},
      {order + "update Orders set C_ID = NULL", {"1 条记录", "单号 202501010001 的销售单的客户（空值）"}},
      {order + "update Orders_d set OD_Price = '12abc', OD_JE = x'01', P_NO = 'x' where rowid = 1;"
               "update Orders set O_Enabled = 'yes', O_OrderDate = 'x';"
               "alter table Orders add column Extra INT; update Orders set Extra = 'x'",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sql);
    TempDir dir;
    const std::string db = dir.File("data.mdb");
    ASSERT_TRUE(EnsureDatabaseFile(db));
    ASSERT_EQ(Exec(db, c.Sql), SQLITE_OK);
    const std::string notice = StartNotice(db);
    if (c.Named.empty()) {
      EXPECT_EQ(notice, "");
      continue;
    }
    EXPECT_NE(notice.find(db), std::string::npos) << notice;
    for (const std::string& n : c.Named) EXPECT_NE(notice.find(n), std::string::npos) << n << "\n" << notice;
    EXPECT_TRUE(Utf8IsValid(notice)) << notice;
    EXPECT_EQ(notice.find(std::string(30, 'x')), std::string::npos) << notice;
  }
}

// Many such records: the notice names the first ten and counts them all,
// and stays short.
TEST(DatabaseFile, ManyValuesOfNumberColumnsThatAreNoNumberAreCounted) {
  TempDir dir;
  const std::string db = dir.File("data.mdb");
  ASSERT_TRUE(EnsureDatabaseFile(db));
  ASSERT_EQ(Exec(db, "insert into Orders (O_ID, O_NO, C_ID, U_ID) values (1, '202501010001', 1, 1);"
                     "with recursive n(i) as (select 1 union all select i + 1 from n where i < 50000) "
                     "insert into Orders_d (O_ID, P_ID, OD_Qty, P_NWeight) select 1, i, 'q' || i, 'w' from n"),
            SQLITE_OK);
  const std::string notice = StartNotice(db);
  EXPECT_NE(notice.find("50000 条记录"), std::string::npos) << notice;
  for (int row = 1; row <= 5; ++row)
    EXPECT_NE(notice.find("单号 202501010001 的销售单的第 " + std::to_string(row) + " 行明细的数量（\"q" +
                          std::to_string(row) + "\"）"),
              std::string::npos)
        << notice;
  EXPECT_NE(notice.find("第 5 行明细的净重（\"w\"）"), std::string::npos) << notice;
  EXPECT_EQ(notice.find("第 6 行"), std::string::npos) << notice;
  EXPECT_NE(notice.find("……"), std::string::npos) << notice;
  EXPECT_LT(notice.size(), 2000u) << notice;
}
