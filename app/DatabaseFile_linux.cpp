// Creation, backup and id counter of data.mdb. Compiled as Linux code: it
// works on Linux paths with the C library's file calls and includes no
// Windows header.
#include "DatabaseFile.h"

#include <sqlite3.h>
#include "ADOSqlite.h"
#include "JetSQL.h"
#include "Utf8.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const AdminUserName = "管理员";
const char* const AdminInitialPassword = "3627";

const std::vector<String>& OperationNames() {
  static const std::vector<String> names = {
      "产品管理", "客户管理", "产品分类管理", "资料设置",
      "报价管理", "销售管理", "销售统计",     "用户管理"};
  return names;
}

namespace {

// Declared types are chosen so that the data layer maps them to the field
// kinds of the original database: INTEGER PRIMARY KEY AUTOINCREMENT is an
// auto id, INT a long integer (INT PRIMARY KEY is a key the program sets
// itself), TEXT(n) text, LONGTEXT memo (text affinity, so digits stay text),
// CURRENCY currency, DATETIME date, BIT flag, BLOB long binary data.
const char* const SchemaSQL = R"SQL(
CREATE TABLE Users (
  U_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  U_Name TEXT(50),
  U_Pwd TEXT(50),
  U_Memo TEXT(255),
  U_P TEXT(255),
  U_P1 BIT DEFAULT 0, U_P2 BIT DEFAULT 0, U_P3 BIT DEFAULT 0,
  U_P4 BIT DEFAULT 0, U_P5 BIT DEFAULT 0, U_P6 BIT DEFAULT 0,
  U_P7 BIT DEFAULT 0, U_P8 BIT DEFAULT 0, U_P9 BIT DEFAULT 0
);
CREATE TABLE OP (
  OP_ID INT NOT NULL PRIMARY KEY,
  OP_Name TEXT(50)
);
CREATE TABLE Keys (
  TableName TEXT(50) NOT NULL PRIMARY KEY,
  AutoID INT NOT NULL DEFAULT 1
);
CREATE TABLE Customers (
  C_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  C_NO TEXT(50),
  C_Name TEXT(100),
  C_Contact TEXT(50),
  C_Addr TEXT(255),
  C_Zip TEXT(20),
  C_Tel TEXT(50),
  C_Fax TEXT(50),
  C_Mobile TEXT(50),
  C_Email TEXT(100),
  C_WebSite TEXT(100),
  C_Memo LONGTEXT
);
CREATE TABLE Classes (
  CLS_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  CLS_Name TEXT(50),
  CLS_ParentID INT DEFAULT 0,
  CLS_ImageIndex INT DEFAULT 1
);
CREATE TABLE Products (
  P_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  CLS_ID INT,
  P_NO TEXT(30),
  P_Name TEXT(50),
  P_EName TEXT(100),
  P_Unit TEXT(20),
  P_EUnit TEXT(20),
  P_Color TEXT(20),
  P_EColor TEXT(20),
  P_Price CURRENCY DEFAULT 0,
  P_Cost CURRENCY DEFAULT 0,
  P_Size TEXT(50),
  P_GWeight DOUBLE,
  P_NWeight DOUBLE,
  P_BarCode TEXT(50),
  P_Enabled BIT DEFAULT 0,
  P_CreateDate DATETIME,
  P_Memo LONGTEXT
);
CREATE INDEX Products_CLS_ID ON Products (CLS_ID);
CREATE TABLE CostItems (
  COS_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  COS_Item TEXT(50)
);
CREATE TABLE ProductCosts (
  PC_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  P_ID INT,
  COS_ID INT,
  PC_Cost CURRENCY DEFAULT 0
);
CREATE INDEX ProductCosts_P_ID ON ProductCosts (P_ID);
CREATE TABLE ProductPictures (
  PP_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  P_ID INT,
  PP_Picture BLOB
);
CREATE INDEX ProductPictures_P_ID ON ProductPictures (P_ID);
CREATE TABLE B_Units (
  UnitID INTEGER PRIMARY KEY AUTOINCREMENT,
  UnitName TEXT(20),
  UnitEName TEXT(20)
);
CREATE TABLE B_Colors (
  ColorID INTEGER PRIMARY KEY AUTOINCREMENT,
  ColorName TEXT(20),
  ColorEName TEXT(20)
);
CREATE TABLE B_PictureType (
  TypeID INTEGER PRIMARY KEY AUTOINCREMENT,
  TypeName TEXT(50)
);
CREATE TABLE 参数 (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  参数 TEXT(50),
  设置 TEXT(255)
);
CREATE TABLE PriceList (
  PL_ID INT NOT NULL PRIMARY KEY,
  PL_NO TEXT(20),
  PL_Date DATETIME,
  C_ID INT,
  PL_Memo LONGTEXT
);
CREATE UNIQUE INDEX PriceList_PL_NO ON PriceList (PL_NO);
CREATE TABLE PriceList_d (
  PLD_ID INTEGER PRIMARY KEY AUTOINCREMENT,
  PL_ID INT,
  P_ID INT,
  PLD_Price CURRENCY DEFAULT 0
);
CREATE INDEX PriceList_d_PL_ID ON PriceList_d (PL_ID);
CREATE TABLE Orders (
  O_ID INT NOT NULL PRIMARY KEY,
  O_NO TEXT(20),
  O_OrderDate DATETIME,
  C_ID INT,
  U_ID INT,
  O_IsBack BIT DEFAULT 0,
  O_Enabled BIT DEFAULT 1,
  O_JE CURRENCY DEFAULT 0
);
CREATE UNIQUE INDEX Orders_O_NO ON Orders (O_NO);
CREATE TABLE Orders_d (
  O_ID INT,
  P_ID INT,
  OD_Price CURRENCY DEFAULT 0,
  OD_Qty DOUBLE DEFAULT 0,
  OD_JE CURRENCY DEFAULT 0,
  OD_Memo TEXT(255),
  P_NO TEXT(30),
  P_Name TEXT(50),
  P_Color TEXT(20),
  P_Unit TEXT(20),
  P_Size TEXT(50),
  P_GWeight DOUBLE,
  P_NWeight DOUBLE
);
CREATE INDEX Orders_d_O_ID ON Orders_d (O_ID);
INSERT INTO Keys (TableName, AutoID) VALUES ('Orders', 1), ('PriceList', 1);
INSERT INTO 参数 (参数, 设置) VALUES ('企业名称', 'Tovani贸易有限公司');
)SQL";

// A database file being built under a temporary name beside its target:
// closes the handle and removes the half-made file on every way out.
struct NewFile {
  explicit NewFile(const String& target) : Path(target + ".new-" + std::to_string(::getpid())) {
    ::unlink(Path.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  bool Open() {
    return sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  }
  String Error() const { return Db ? sqlite3_errmsg(Db) : "out of memory"; }

  String Path;
  sqlite3* Db = nullptr;
  bool Keep = false;
  ~NewFile() {
    if (Db) sqlite3_close(Db);
    if (!Keep) {
      ::unlink(Path.c_str());
      ::unlink((Path + "-journal").c_str());
    }
  }
};

// A new database file could not be made: what went wrong, in the user's
// words, and what to do.
[[noreturn]] void Fail(const String& path, const String& why) {
  throw EDatabaseError("无法创建数据库文件 " + path + "：" + why +
                       "。\n\n请确认程序所在的文件夹存在、可以写入，并且磁盘还有空间，然后重新启动本程序。");
}

String WhyErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return "文件夹不存在";
    case EACCES:
    case EPERM:
    case EROFS: return "没有在这个文件夹中写入文件的权限";
    case ENOSPC:
    case EDQUOT: return "磁盘已满";
    case EIO: return "写入文件时出错（磁盘或网络故障）";
    default: return "系统错误代码 " + std::to_string(e);
  }
}

// Why SQLite could not make or fill the new file.
String WhyCreate(sqlite3* db) {
  if (!db) return "内存不足";
  int rc = sqlite3_extended_errcode(db);
  switch (rc & 0xFF) {
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY: {
      int e = sqlite3_system_errno(db);
      return e ? WhyErrno(e) : String("文件夹不存在，或没有在这个文件夹中写入文件的权限");
    }
    case SQLITE_FULL: return "磁盘已满";
    case SQLITE_IOERR: return "写入文件时出错（磁盘或网络故障）";
    case SQLITE_NOMEM: return "内存不足";
    default: return "错误代码 " + std::to_string(rc);
  }
}

void Exec(NewFile& f, const String& target, const String& sql) {
  char* err = nullptr;
  if (sqlite3_exec(f.Db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    sqlite3_free(err);
    Fail(target, WhyCreate(f.Db));
  }
}

void Bind(NewFile& f, const String& target, sqlite3_stmt* st, const std::vector<String>& texts) {
  for (size_t i = 0; i < texts.size(); ++i)
    sqlite3_bind_text(st, int(i + 1), texts[i].c_str(), int(texts[i].size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) Fail(target, WhyCreate(f.Db));
}

// The rows whose texts come from the program's own lists.
void InsertRequiredRows(NewFile& f, const String& target) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(f.Db, "INSERT INTO OP (OP_ID, OP_Name) VALUES (?, ?)", -1, &st, nullptr) != SQLITE_OK)
    Fail(target, WhyCreate(f.Db));
  const auto& ops = OperationNames();
  for (size_t i = 0; i < ops.size(); ++i) {
    sqlite3_bind_int(st, 1, int(i + 1));
    sqlite3_bind_text(st, 2, ops[i].c_str(), int(ops[i].size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
      sqlite3_finalize(st);
      Fail(target, WhyCreate(f.Db));
    }
  }
  sqlite3_finalize(st);

  if (sqlite3_prepare_v2(f.Db, "INSERT INTO Users (U_Name, U_Pwd, U_Memo, U_P) VALUES (?, ?, ?, ?)", -1, &st,
                         nullptr) != SQLITE_OK)
    Fail(target, WhyCreate(f.Db));
  // The administrator passes every test by name; the permission string is
  // full all the same, so the users window shows every operation ticked.
  try {
    Bind(f, target, st, {AdminUserName, AdminInitialPassword, "系统管理员", String(ops.size(), '1')});
  } catch (...) {
    sqlite3_finalize(st);
    throw;
  }
  sqlite3_finalize(st);
}

// The kinds of value a column can hold as the data layer gives them to the
// windows: columns of one family take what the program writes there.
enum class ColumnFamily { Integer, Number, Text, Date, Flag, Binary, Unknown };

ColumnFamily FamilyOf(const String& declared) {
  Integer size = 0;
  switch (TypeFromDecl(declared, false, size)) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftAutoInc: return ColumnFamily::Integer;
    case ftFloat:
    case ftBCD: return ColumnFamily::Number;
    case ftWideString:
    case ftWideMemo: return ColumnFamily::Text;
    case ftDateTime: return ColumnFamily::Date;
    case ftBoolean: return ColumnFamily::Flag;
    case ftBlob: return ColumnFamily::Binary;
    default: return ColumnFamily::Unknown;
  }
}

const char* FamilyName(ColumnFamily f) {
  switch (f) {
    case ColumnFamily::Integer: return "整数";
    case ColumnFamily::Number: return "数字";
    case ColumnFamily::Text: return "文本";
    case ColumnFamily::Date: return "日期";
    case ColumnFamily::Flag: return "是/否";
    case ColumnFamily::Binary: return "二进制数据";
    default: return "未知类型";
  }
}

struct ColumnInfo {
  String Name;
  String Declared;
  bool Generated = false;   // its value is computed by the file: it cannot be written
  bool NotNull = false;
  bool HasDefault = false;  // a default other than Null
  int KeyPosition = 0;      // place in the primary key (1, 2 ...), 0 outside it
  String Collation;         // the collating sequence of comparisons and sorts
};

// A unique index or constraint: its columns, as written ("" for an
// expression), with the collating sequence each is compared by.
struct UniqueKey {
  std::vector<String> Columns;
  std::vector<String> Collations;
};

// A table, view or virtual table with its columns (generated columns
// included: they exist and are read like the others), and for a table
// what it enforces beyond its columns' kinds.
struct TableColumns {
  String Name;
  String Kind;   // "table", "view" or "virtual"
  String Sql;    // the CREATE statement
  std::vector<ColumnInfo> Columns;
  std::vector<UniqueKey> Uniques;        // unique indexes and UNIQUE constraints (not the primary key)
  std::vector<String> IndexCollations;   // the collating sequences the table's indexes sort by
  bool KeyIndex = false;       // the primary key is kept in an index of its own (it is no row number)
  bool WithoutRowid = false;   // the rows have no row number
};

// The collating sequences every SQLite connection has; the program
// registers none of its own.
bool KnownCollation(const String& name) {
  for (const char* known : {"BINARY", "NOCASE", "RTRIM"})
    if (sqlite3_stricmp(name.c_str(), known) == 0) return true;
  return false;
}

// Whether a CREATE TABLE statement has a CHECK constraint: the word CHECK
// outside quoted names, string literals and comments.
bool HasCheckConstraint(const String& sql) {
  size_t i = 0, n = sql.size();
  auto skipTo = [&](char close) {
    for (++i; i < n; ++i)
      if (sql[i] == close) {
        if (close != ']' && i + 1 < n && sql[i + 1] == close) { ++i; continue; }   // a doubled quote
        break;
      }
    ++i;
  };
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') skipTo(c);
    else if (c == '[') skipTo(']');
    else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      i = sql.find('\n', i);
      if (i == String::npos) i = n;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      i = sql.find("*/", i + 2);
      i = i == String::npos ? n : i + 2;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
      size_t start = i;
      while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' || sql[i] == '$' ||
                       static_cast<unsigned char>(sql[i]) >= 0x80))
        ++i;
      if (sqlite3_strnicmp(sql.c_str() + start, "CHECK", 5) == 0 && i - start == 5) return true;
    } else {
      ++i;
    }
  }
  return false;
}

// Reads every table and view of `db` with its columns, in schema order.
// Answers SQLite's result code. An object whose columns cannot be read (a
// view over a missing table, a virtual table of a module this program does
// not have) is listed without columns.
int ReadTables(sqlite3* db, std::vector<TableColumns>& out) {
  sqlite3_stmt* st = nullptr;
  auto text = [&](int c) {
    const unsigned char* t = sqlite3_column_text(st, c);
    return t ? String(reinterpret_cast<const char*>(t)) : String();
  };
  int rc = sqlite3_prepare_v2(db,
                              "SELECT name, CASE WHEN type = 'view' THEN 'view' "
                              "WHEN sql LIKE 'CREATE VIRTUAL%' THEN 'virtual' ELSE 'table' END, sql "
                              "FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite%' "
                              "ORDER BY rowid",
                              -1, &st, nullptr);
  if (rc != SQLITE_OK) return sqlite3_extended_errcode(db);
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) out.push_back({text(0), text(1), text(2)});
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return rc;
  auto serious = [](int code) {
    int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR ||
           primary == SQLITE_NOMEM || primary == SQLITE_READONLY;
  };
  // The rows of a pragma about one object; answers the pragma's result code.
  auto eachRow = [&](const char* sql, const String& object, auto&& row) {
    st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return sqlite3_extended_errcode(db);
    sqlite3_bind_text(st, 1, object.c_str(), int(object.size()), SQLITE_TRANSIENT);
    int code;
    while ((code = sqlite3_step(st)) == SQLITE_ROW) row();
    sqlite3_finalize(st);
    return code;
  };
  for (TableColumns& t : out) {
    // hidden: 2 and 3 mark generated columns (virtual and stored).
    rc = eachRow("SELECT name, type, hidden, \"notnull\", ifnull(upper(trim(dflt_value)), 'NULL') <> 'NULL', pk "
                 "FROM pragma_table_xinfo(?) "
                 "ORDER BY cid",
                 t.Name, [&] {
                   ColumnInfo c{text(0), text(1), sqlite3_column_int(st, 2) >= 2, sqlite3_column_int(st, 3) != 0,
                                sqlite3_column_int(st, 4) != 0, sqlite3_column_int(st, 5), "BINARY"};
                   const char* collation = nullptr;
                   if (t.Kind == "table" &&
                       sqlite3_table_column_metadata(db, "main", t.Name.c_str(), c.Name.c_str(), nullptr, &collation,
                                                     nullptr, nullptr, nullptr) == SQLITE_OK &&
                       collation)
                     c.Collation = collation;
                   t.Columns.push_back(c);
                 });
    if (serious(rc)) return rc;
    if (t.Kind != "table") continue;
    std::vector<std::pair<String, bool>> indexes;   // name, unique outside the primary key
    rc = eachRow("SELECT name, \"unique\" AND origin <> 'pk', origin = 'pk' FROM pragma_index_list(?)", t.Name, [&] {
      indexes.emplace_back(text(0), sqlite3_column_int(st, 1) != 0);
      t.KeyIndex = t.KeyIndex || sqlite3_column_int(st, 2) != 0;
    });
    if (serious(rc)) return rc;
    for (const auto& [index, unique] : indexes) {
      UniqueKey key;
      // key: 1 for the indexed columns (the others are the row's address).
      rc = eachRow("SELECT name, coll, key FROM pragma_index_xinfo(?) ORDER BY seqno", index, [&] {
        if (!sqlite3_column_int(st, 2)) return;
        t.IndexCollations.push_back(text(1));
        key.Columns.push_back(text(0));
        key.Collations.push_back(text(1));
      });
      if (serious(rc)) return rc;
      if (unique) t.Uniques.push_back(key);
    }
    // (An SQLite without this pragma has no tables without row numbers.)
    eachRow("SELECT wr FROM pragma_table_list(?) WHERE schema = 'main'", t.Name,
            [&] { t.WithoutRowid = sqlite3_column_int(st, 0) != 0; });
  }
  return SQLITE_OK;
}

// The program's tables with their columns, in schema order, read from the
// schema itself.
const std::vector<TableColumns>& ProgramTables() {
  static const std::vector<TableColumns> tables = [] {
    std::vector<TableColumns> out;
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK && sqlite3_exec(db, SchemaSQL, nullptr, nullptr, nullptr) == SQLITE_OK)
      ReadTables(db, out);
    sqlite3_close(db);
    return out;
  }();
  return tables;
}

// What the user can do about a refusal. A backup helps only where the file
// itself is damaged, foreign or incomplete: it is a copy of the same
// database (so it holds the same constraints), and it does not help where
// the file cannot be reached.
const char* const RestoreAdvice =
    "请用备份恢复数据库：把 bak 文件夹中最近的备份文件复制为 data.mdb，然后重新启动本程序。";
const char* const PermissionAdvice =
    "请给 data.mdb 和它所在的文件夹读取和写入的权限（不要删除 data.mdb-journal，其中有恢复所需的数据），"
    "然后重新启动本程序。";
const char* const LockedAdvice = "请关闭正在使用 data.mdb 的其他程序（例如数据库工具），然后重新启动本程序。";
const char* const DiskAdvice = "请检查存放 data.mdb 的磁盘或网络连接（例如运行磁盘检查），然后重新启动本程序。";
const char* const DiskFullAdvice = "请在存放 data.mdb 的磁盘上腾出空间，然后重新启动本程序。";
const char* const MemoryAdvice = "请关闭其他程序，然后重新启动本程序。";
const char* const ConstraintAdvice =
    "请用数据库工具删除上面所列的约束（备份文件是同一个数据库的副本，其中也有这些约束），然后重新启动本程序。";
const char* const TriggerAdvice =
    "请用数据库工具删除上面所列的触发器（备份文件是同一个数据库的副本，其中也有这些触发器），然后重新启动本程序。";
const char* const ForeignJournalAdvice =
    "请把 data.mdb-journal 移出这个文件夹（不要删除它，也不要用它恢复），再用备份恢复数据库：把 bak "
    "文件夹中最近的备份文件复制为 data.mdb，然后重新启动本程序。";
const char* const StrayJournalAdvice =
    "如果 data.mdb 被移走了，请把它放回这个文件夹；否则请把 data.mdb-journal 移出这个文件夹。然后重新启动本程序。";

// What an SQLite result code met opening, rolling back or reading the file
// means to the user, and what helps. `systemErrno` is the error number of
// the system call that failed (0 when none is known).
TStartCheckFailure ReadFailure(int rc, int systemErrno) {
  const bool denied = systemErrno == EACCES || systemErrno == EPERM || systemErrno == EROFS;
  // A write interrupted in the middle (the program or the machine died)
  // left a journal beside the file, and the file can be made sound again
  // only by writing to it and removing the journal.
  if (rc == SQLITE_READONLY_ROLLBACK || (rc == SQLITE_IOERR_DELETE && denied))
    return {"上次写入数据时程序或电脑中断了，文件需要用旁边的日志文件（data.mdb-journal）恢复，"
            "但本程序不能写入这个文件或它所在的文件夹（只读，或没有写入权限）",
            PermissionAdvice};
  switch (rc & 0xFF) {
    case SQLITE_NOTADB: return {"这个文件不是数据库文件，或者文件头已经损坏", RestoreAdvice};
    case SQLITE_CORRUPT: return {"文件已经损坏", RestoreAdvice};
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_READONLY: return {"无法打开文件（没有读取或写入的权限，或文件不可访问）", PermissionAdvice};
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return {"文件正被另一个程序占用，等待 2 秒后仍未释放", LockedAdvice};
    case SQLITE_IOERR:
      if (denied) return {"无法读写文件（没有读取或写入的权限）", PermissionAdvice};
      return {"读写文件时出错（磁盘或网络故障）", DiskAdvice};
    case SQLITE_FULL: return {"磁盘已满", DiskFullAdvice};
    case SQLITE_NOMEM: return {"内存不足", MemoryAdvice};
    default: return {"无法读取文件（错误代码 " + std::to_string(rc) + "）", DiskAdvice};
  }
}

[[noreturn]] void Refuse(const String& shownName, const String& why, const String& advice) {
  throw EDatabaseError("数据库文件 " + shownName + " 不能使用：" + why + "。\n\n" + advice);
}

// The file that a rollback journal names as its super-journal, "" when it
// names none. SQLite ends the journal of a write that spans several
// database files with that file's name: the name's bytes, its length and
// a checksum (4 bytes each, big-endian), and the journal's 8-byte magic.
// Rolling such a journal back deletes the named file when no journal it
// lists names it in turn: whatever file it is. Read as SQLite reads it: a
// name whose checksum does not add up names nothing. Only the end of the
// journal is read, however large it is.
String SuperJournalOf(const String& journal) {
  int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return String();
  struct Closer {
    int Fd;
    ~Closer() { ::close(Fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 16) return String();
  unsigned char tail[16];
  if (::pread(fd, tail, sizeof tail, st.st_size - 16) != 16) return String();
  static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
  if (std::memcmp(tail + 8, magic, 8) != 0) return String();
  auto bigEndian = [](const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  };
  const uint32_t length = bigEndian(tail), checksum = bigEndian(tail + 4);
  // SQLite takes names up to the longest path of its file layer.
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  const uint32_t longest = vfs ? uint32_t(vfs->mxPathname) : 512;
  if (length == 0 || length > longest || off_t(length) > st.st_size - 16) return String();
  String name(length, '\0');
  if (::pread(fd, name.data(), length, st.st_size - 16 - off_t(length)) != ssize_t(length)) return String();
  // The checksum adds the name's bytes as the C compiler's char: signed on
  // most machines, unsigned on some.
  uint32_t signedSum = 0, unsignedSum = 0;
  for (char c : name) {
    signedSum += uint32_t(int32_t(static_cast<signed char>(c)));
    unsignedSum += static_cast<unsigned char>(c);
  }
  if (signedSum != checksum && unsignedSum != checksum) return String();
  return name.substr(0, name.find('\0'));
}

// The journals SQLite may roll back into the file: beside the file, and
// beside the file a link leads to.
std::vector<String> JournalsOf(const String& path) {
  std::vector<String> out{path + "-journal"};
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    String resolved = String(real) + "-journal";
    std::free(real);
    if (resolved != out[0]) out.push_back(resolved);
  }
  return out;
}

// Refuses a journal beside the file that names a super-journal: the program
// writes one file only, so the journal is none of its own, and rolling it
// back would delete the file it names (data.mdb itself, or any file the
// user may write). Nothing is deleted or played back.
void RefuseForeignJournal(const String& path, const String& shownName) {
  for (const String& journal : JournalsOf(path)) {
    String named = SuperJournalOf(journal);
    if (named.empty()) continue;
    Refuse(shownName,
           "旁边的日志文件 data.mdb-journal 不是本程序写下的：它要求在恢复数据时删除另一个文件 " + Utf8Escaped(named) +
               "。本程序没有用它恢复数据，也没有删除那个文件",
           ForeignJournalAdvice);
  }
}

// Columns the program never leaves empty: it refuses to save a record
// without them (names and numbers), or fills them itself in every record
// it adds and never clears them.
bool AlwaysFilled(const String& table, const String& column) {
  static const char* const filled[][2] = {
      {"Users", "U_Name"},        {"Customers", "C_NO"},       {"Customers", "C_Name"}, {"Products", "P_NO"},
      {"Products", "P_Name"},     {"Classes", "CLS_Name"},     {"CostItems", "COS_Item"},
      {"B_Units", "UnitName"},    {"B_Colors", "ColorName"},   {"B_PictureType", "TypeName"},
      {"参数", "参数"},           {"ProductCosts", "COS_ID"},  {"Orders", "O_NO"},      {"Orders", "U_ID"},
      {"PriceList", "PL_NO"},     {"OP", "OP_Name"},
  };
  for (const auto& f : filled)
    if (sqlite3_stricmp(table.c_str(), f[0]) == 0 && sqlite3_stricmp(column.c_str(), f[1]) == 0) return true;
  return false;
}

// Whether the program may store Null in a column of its own when it
// changes a record: an emptied box stores Null in a number, date or binary
// column (a text it stores as an empty text, a flag as false), and an order
// line takes the empty values of its product as Null. (A new record leaves
// Null out: the column's default applies.)
bool MayStoreNull(const String& table, const String& column, ColumnFamily family) {
  if (AlwaysFilled(table, column)) return false;
  if (family != ColumnFamily::Text && family != ColumnFamily::Flag) return true;
  if (sqlite3_stricmp(table.c_str(), "Orders_d") != 0) return false;
  for (const char* copied : {"P_NO", "P_Name", "P_Color", "P_Unit", "P_Size"})
    if (sqlite3_stricmp(column.c_str(), copied) == 0) return true;
  return false;
}

// Whether the program keeps a column unique before every save, so that a
// unique index of the file over it, comparing by `collation`, never refuses
// what the program writes. Product and customer numbers and the names of
// the lookup lists are compared trimmed and without regard to case; user
// names without regard to case or width but with their spaces, as the
// database's own comparison takes them, whatever the column declares.
bool KeptUnique(const String& table, const String& column, const String& collation) {
  auto same = [](const String& a, const char* b) { return sqlite3_stricmp(a.c_str(), b) == 0; };
  static const char* const trimmedNoCase[][2] = {{"Products", "P_NO"},       {"Customers", "C_NO"},
                                                 {"B_Units", "UnitName"},    {"B_Colors", "ColorName"},
                                                 {"CostItems", "COS_Item"},  {"B_PictureType", "TypeName"}};
  for (const auto& k : trimmedNoCase)
    if (same(table, k[0]) && same(column, k[1]))
      return same(collation, "BINARY") || same(collation, "NOCASE") || same(collation, "RTRIM");
  if (same(table, "Users") && same(column, "U_Name"))
    return same(collation, "BINARY") || same(collation, "NOCASE");
  return false;
}

String QuoteName(const String& name) {
  String out = "\"";
  for (char c : name) out += c == '"' ? String("\"\"") : String(1, c);
  return out + "\"";
}

// The CHECK constraints of a table that records as the program writes them
// fail, as SQLite names them, joined by "，"; empty when none fails. The
// table is made again from the file's own statement in a scratch database
// (nothing is written to the file) and given records: a new record with
// the values the program always fills in and the defaults for the rest,
// then the same with each column of the program's in turn holding the
// kinds of value the program puts there (an empty and a filled text, 0 and
// 1, a date, a flag, Null where it may clear the column). False when the
// table cannot be made there, or a check cannot be computed (within a
// megabyte and a bounded number of steps).
bool FailingChecks(const TableColumns& want, const TableColumns& have, String& failing) {
  sqlite3* db = nullptr;
  int steps = 0;   // (declared before db: the handler's count outlives it)
  struct Closer {
    sqlite3*& Db;
    ~Closer() { sqlite3_close(Db); }
  } closer{db};
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return false;
  sqlite3_extended_result_codes(db, 1);
  RegisterJetFunctions(db);
  // A check can be made to compute anything: one that builds texts beyond
  // what any record holds, or runs long, is not waited for.
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
  sqlite3_progress_handler(db, 1000, [](void* steps) { return ++*static_cast<int*>(steps) > 10000 ? 1 : 0; }, &steps);
  // A collating sequence unknown to the program is named on its own; the
  // scratch table takes any in its place.
  sqlite3_collation_needed(db, nullptr, [](void*, sqlite3* d, int, const char* name) {
    sqlite3_create_collation(d, name, SQLITE_UTF8, nullptr, [](void*, int a, const void* pa, int b, const void* pb) {
      int c = std::memcmp(pa, pb, size_t(std::min(a, b)));
      return c ? c : a - b;
    });
  });
  if (sqlite3_exec(db, have.Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  auto findColumn = [&](const TableColumns& t, const String& name) -> const ColumnInfo* {
    for (const ColumnInfo& c : t.Columns)
      if (sqlite3_stricmp(c.Name.c_str(), name.c_str()) == 0) return &c;
    return nullptr;
  };
  auto valuesOf = [&](const ColumnInfo& c) {
    std::vector<String> v;
    const ColumnFamily family = FamilyOf(c.Declared);
    switch (family) {
      case ColumnFamily::Text:
        if (!AlwaysFilled(want.Name, c.Name)) v.push_back("''");
        v.insert(v.end(), {"'A'", "'产品'"});
        break;
      case ColumnFamily::Integer: v = {"1", "0"}; break;
      case ColumnFamily::Number: v = {"1", "0", "0.5"}; break;
      case ColumnFamily::Date: v = {"'2024-01-02 00:00:00'"}; break;
      case ColumnFamily::Flag: v = {"0", "1"}; break;
      case ColumnFamily::Binary: v = {"X'FFD8FF'"}; break;
      default: break;
    }
    if (MayStoreNull(want.Name, c.Name, family)) v.push_back("NULL");
    return v;
  };
  // The columns of a record the program always gives a value: its own key
  // (unless the database numbers it) and the columns it always fills.
  const bool numbered = [&] {
    for (const ColumnInfo& c : want.Columns)
      if (c.KeyPosition > 0) return sqlite3_stricmp(c.Declared.c_str(), "INTEGER") == 0;
    return true;
  }();
  std::vector<const ColumnInfo*> filled, varied;
  for (const ColumnInfo& w : want.Columns) {
    const ColumnInfo* h = findColumn(have, w.Name);
    if (!h || h->Generated) continue;
    if (w.KeyPosition > 0) {
      if (!numbered) filled.push_back(&w);
    } else {
      if (AlwaysFilled(want.Name, w.Name)) filled.push_back(&w);
      varied.push_back(&w);
    }
  }
  std::vector<String> found;
  int row = 0;
  bool verified = true;
  auto tryRecord = [&](const ColumnInfo* column, const String& value) {
    ++row;
    String names, values;
    auto add = [&](const ColumnInfo& c, const String& v) {
      names += (names.empty() ? "" : ", ") + QuoteName(c.Name);
      values += (values.empty() ? "" : ", ") + v;
    };
    for (const ColumnInfo* c : filled) {
      if (c == column) continue;
      if (c->KeyPosition > 0)   // a key of its own for each record
        add(*c, FamilyOf(c->Declared) == ColumnFamily::Text ? "'K" + std::to_string(row) + "'" : std::to_string(row));
      else
        add(*c, valuesOf(*c).front());
    }
    if (column) add(*column, value);
    String sql = "INSERT INTO " + QuoteName(have.Name) +
                 (names.empty() ? String(" DEFAULT VALUES") : " (" + names + ") VALUES (" + values + ")");
    steps = 0;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      const int code = sqlite3_extended_errcode(db);
      if (code == SQLITE_CONSTRAINT_CHECK) {
        String message = sqlite3_errmsg(db);
        size_t at = message.find(": ");
        String name = at == String::npos ? message : message.substr(at + 2);
        if (std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
      } else if ((code & 0xFF) != SQLITE_CONSTRAINT) {
        // (Other constraints are compared on their own.) A check that
        // fails to compute fails the program's records too.
        verified = false;
      }
    }
    sqlite3_exec(db, ("DELETE FROM " + QuoteName(have.Name)).c_str(), nullptr, nullptr, nullptr);
  };
  tryRecord(nullptr, String());
  for (const ColumnInfo* c : varied)
    for (const String& v : valuesOf(*c))
      if (verified) tryRecord(c, v);
  if (!verified) return false;
  failing.clear();
  for (const String& f : found) failing += (failing.empty() ? "" : "，") + f;
  return true;
}

// What a table of the file enforces that the program's table does not, and
// that refuses or breaks what the program writes: rows without row numbers
// (the program addresses rows by them), a primary key other than the
// program's (an auto id that is no row number gets no value), a NOT NULL on
// a column the program may leave empty, a further column that must be
// filled but has no default, a CHECK constraint that a record the program
// writes fails, a unique index over columns the program may repeat, a
// collating sequence unknown to the program (every sort or index on it
// fails). What the program keeps anyway passes: a unique index on a number
// it keeps unique, NOT NULL on a name it always fills, a known collating
// sequence, a key over a further column that the database numbers itself.
// Appends the faults to `faults`.
void CompareConstraints(const TableColumns& want, const TableColumns& have, String& faults) {
  auto same = [](const String& a, const String& b) { return sqlite3_stricmp(a.c_str(), b.c_str()) == 0; };
  auto join = [](String& list, const String& item) { list += (list.empty() ? "" : "，") + item; };
  auto keyOf = [](const TableColumns& t) {
    std::vector<const ColumnInfo*> key;
    for (const ColumnInfo& c : t.Columns)
      if (c.KeyPosition > 0) key.push_back(&c);
    std::sort(key.begin(), key.end(), [](auto* a, auto* b) { return a->KeyPosition < b->KeyPosition; });
    String names;
    for (auto* c : key) names += (names.empty() ? "" : ", ") + c->Name;
    return std::make_pair(key, names);
  };
  auto findColumn = [&](const TableColumns& t, const String& name) -> const ColumnInfo* {
    for (const ColumnInfo& c : t.Columns)
      if (same(c.Name, name)) return &c;
    return nullptr;
  };
  String found;
  auto [wantKey, wantNames] = keyOf(want);
  auto [haveKey, haveNames] = keyOf(have);
  // A key that is the row number: the database numbers new rows itself.
  const bool haveNumbered =
      haveKey.size() == 1 && same(haveKey[0]->Declared, "INTEGER") && !have.KeyIndex && !have.WithoutRowid;
  const bool wantNumbered = wantKey.size() == 1 && same(wantKey[0]->Declared, "INTEGER");
  std::vector<UniqueKey> uniques = have.Uniques;
  if (have.WithoutRowid) {
    join(found, "没有行号（WITHOUT ROWID），而本程序按行号写入和读回记录");
  } else if (wantKey.empty()) {
    // The program keys these rows by their row number. A key of the file's
    // over a further column that is the row number is filled by the
    // database; any other key is a rule of uniqueness like those below.
    if (!haveKey.empty() && !(haveNumbered && !findColumn(want, haveKey[0]->Name))) {
      UniqueKey key;
      for (auto* c : haveKey) {
        key.Columns.push_back(c->Name);
        key.Collations.push_back(c->Collation);
      }
      uniques.push_back(key);
    }
  } else if (!same(wantNames, haveNames)) {
    join(found, "主键应为 " + wantNames + "，文件中" + (haveNames.empty() ? String("没有主键") : "是 " + haveNames));
  } else if (wantNumbered && !haveNumbered) {
    join(found, "主键 " + wantNames + " 应为自动编号（INTEGER PRIMARY KEY），文件中的主键不会自动编号");
  }
  for (const ColumnInfo& h : have.Columns) {
    if (h.Generated) continue;
    const bool rowNumber = haveNumbered && h.KeyPosition > 0;
    if (const ColumnInfo* w = findColumn(want, h.Name)) {
      // (The program's key holds a value in every row anyway.)
      if (h.NotNull && !w->NotNull && w->KeyPosition == 0 && !AlwaysFilled(want.Name, h.Name) &&
          (!h.HasDefault || MayStoreNull(want.Name, h.Name, FamilyOf(w->Declared))))
        join(found, "字段 " + h.Name + " 不允许为空，而本程序可能让它为空");
    } else if (h.NotNull && !h.HasDefault && !rowNumber) {
      join(found, "多出的字段 " + h.Name + " 不允许为空又没有默认值，本程序添加记录时无法填写它");
    }
    if (!KnownCollation(h.Collation)) join(found, "字段 " + h.Name + " 的排序规则 " + h.Collation + " 本程序没有");
  }
  if (HasCheckConstraint(have.Sql)) {
    String failing;
    if (!FailingChecks(want, have, failing))
      join(found, "有本程序无法验证的检查约束（CHECK），它可能拒绝本程序写入的数据");
    else if (!failing.empty())
      join(found, "检查约束（CHECK）" + failing + " 会拒绝本程序写入的数据");
  }
  for (const UniqueKey& u : uniques) {
    bool harmless = false;
    for (size_t i = 0; i < u.Columns.size() && !harmless; ++i) {
      const ColumnInfo* h = findColumn(have, u.Columns[i]);
      if (!h) continue;   // an expression
      // The row number never repeats; a further column without a default
      // is empty in every record the program adds, and empty values never
      // clash; a column the program keeps unique does not repeat.
      harmless = (haveNumbered && h->KeyPosition > 0) || (!findColumn(want, h->Name) && !h->HasDefault) ||
                 KeptUnique(want.Name, h->Name, u.Collations[i]);
    }
    for (const UniqueKey& w : want.Uniques) {
      bool equal = w.Columns.size() == u.Columns.size();
      for (size_t i = 0; equal && i < w.Columns.size(); ++i) equal = same(w.Columns[i], u.Columns[i]);
      harmless = harmless || equal;
    }
    if (!harmless) {
      String names;
      for (const String& c : u.Columns) names += (names.empty() ? "" : ", ") + (c.empty() ? String("表达式") : c);
      join(found, "有本程序没有定义的唯一约束（" + names + "），它会拒绝本程序写入的数据");
    }
  }
  for (const String& c : have.IndexCollations)
    if (!c.empty() && !KnownCollation(c)) {
      join(found, "索引使用了本程序没有的排序规则 " + c);
      break;
    }
  if (!found.empty()) faults += (faults.empty() ? "" : "；") + ("数据表 " + want.Name + " " + found);
}

// An existing database file must be a sound one of the program's: a file
// that is no database, is damaged anywhere (a quick check reads every
// page), or lacks a table or a column the program uses, or enforces rules
// that refuse what the program writes, is reported by name before any
// window opens, with what the user can do about it, rather than failing
// later in a window with the database's own words. The file is opened for
// writing as the program's connection opens it, so that a write interrupted
// by a crash is rolled back from its journal, as it would be then (unless
// the journal is none of the program's); the check itself writes nothing.
void CheckExistingFile(const String& path, const String& shownName) {
  RefuseForeignJournal(path, shownName);
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  auto fail = [&](const String& why, const char* advice) {
    sqlite3_finalize(st);
    sqlite3_close(db);
    Refuse(shownName, why, advice);
  };
  auto failCode = [&](int rc) {
    TStartCheckFailure f = ReadFailure(rc, db ? sqlite3_system_errno(db) : 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    Refuse(shownName, f.Why, f.Advice);
  };
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) failCode(db ? sqlite3_extended_errcode(db) : rc);
  sqlite3_extended_result_codes(db, 1);
  // Another copy of the program may be writing: wait for it a little.
  sqlite3_busy_timeout(db, 2000);
  sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  std::vector<TableColumns> present;
  rc = ReadTables(db, present);
  if (rc != SQLITE_OK) failCode(rc);
  auto same = [](const String& a, const String& b) { return sqlite3_stricmp(a.c_str(), b.c_str()) == 0; };
  auto isProgramTable = [&](const String& name) {
    for (const TableColumns& t : ProgramTables())
      if (same(t.Name, name)) return true;
    return false;
  };
  auto join = [](String& list, const String& item, const char* sep) { list += (list.empty() ? "" : sep) + item; };
  String missingTables, wrongObjects, columnFaults, constraintFaults;
  for (const TableColumns& want : ProgramTables()) {
    const TableColumns* have = nullptr;
    for (const TableColumns& p : present)
      if (same(p.Name, want.Name)) have = &p;
    if (!have) {
      join(missingTables, want.Name, ", ");
      continue;
    }
    // A view or a virtual table in a table's place answers reads but does
    // not keep what the program writes as a table does.
    if (have->Kind != "table") {
      join(wrongObjects, (have->Kind == "view" ? "视图 " : "虚拟表 ") + have->Name + "（应为数据表）", "；");
      continue;
    }
    String missing, wrongKinds;
    for (const ColumnInfo& c : want.Columns) {
      const ColumnInfo* h = nullptr;
      for (const ColumnInfo& hc : have->Columns)
        if (same(hc.Name, c.Name)) h = &hc;
      if (!h) {
        join(missing, c.Name, ", ");
        continue;
      }
      // The program writes every column of its tables: one whose value the
      // file computes would fail each save of it.
      if (h->Generated) {
        join(wrongKinds, c.Name + " 是由公式生成的字段，本程序无法写入", "，");
        continue;
      }
      ColumnFamily wanted = FamilyOf(c.Declared), found = FamilyOf(h->Declared);
      if (wanted != found)
        join(wrongKinds,
             c.Name + " 应为" + FamilyName(wanted) + "，文件中是" +
                 (h->Declared.empty() ? String("未声明类型") : FamilyName(found) + (" " + h->Declared)),
             "，");
    }
    if (!missing.empty()) join(columnFaults, "数据表 " + want.Name + " 缺少字段 " + missing, "；");
    if (!wrongKinds.empty()) join(columnFaults, "数据表 " + want.Name + " 的字段类型不对：" + wrongKinds, "；");
    CompareConstraints(want, *have, constraintFaults);
  }
  if (!missingTables.empty()) fail("缺少本程序的数据表 " + missingTables, RestoreAdvice);
  if (!wrongObjects.empty()) fail(wrongObjects, RestoreAdvice);
  if (!columnFaults.empty()) fail(columnFaults, RestoreAdvice);
  if (!constraintFaults.empty()) fail(constraintFaults, ConstraintAdvice);
  // The program's schema defines no triggers: one on its tables would
  // change or delete rows whenever the program writes (a file restored from
  // elsewhere may carry one).
  rc = sqlite3_prepare_v2(db, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'trigger' ORDER BY name", -1,
                          &st, nullptr);
  if (rc != SQLITE_OK) failCode(sqlite3_extended_errcode(db));
  String triggers;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    auto col = [&](int c) {
      const unsigned char* t = sqlite3_column_text(st, c);
      return t ? String(reinterpret_cast<const char*>(t)) : String();
    };
    if (isProgramTable(col(1))) join(triggers, col(0) + "（数据表 " + col(1) + "）", ", ");
  }
  if (rc != SQLITE_DONE) failCode(rc);
  sqlite3_finalize(st);
  st = nullptr;
  if (!triggers.empty())
    fail("文件中有本程序没有定义的触发器 " + triggers + "，它们会在本程序写入数据时改动数据", TriggerAdvice);
  // Every page of the file, and the indexes against their tables: a damaged
  // page that the look at the schema did not read shows here.
  rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr);
  if (rc != SQLITE_OK) failCode(sqlite3_extended_errcode(db));
  rc = sqlite3_step(st);
  if (rc != SQLITE_ROW) failCode(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
  const unsigned char* verdict = sqlite3_column_text(st, 0);
  if (!verdict || std::strcmp(reinterpret_cast<const char*>(verdict), "ok") != 0) fail("文件已经损坏", RestoreAdvice);
  sqlite3_finalize(st);
  st = nullptr;
  sqlite3_close(db);
}

}  // namespace

TStartCheckFailure StartCheckFailure(int extendedCode, int systemErrno) {
  return ReadFailure(extendedCode, systemErrno);
}

bool EnsureDatabaseFile(const String& unixPath, const String& shownName) {
  const String& shown = shownName.empty() ? unixPath : shownName;
  if (unixPath.empty()) Fail(shown, "没有文件名");
  // A zero-length file (left by a crash or a full disk) holds nothing: it is
  // replaced like a missing one.
  struct stat existing;
  bool empty = false;
  if (::stat(unixPath.c_str(), &existing) == 0) {
    // A folder, a pipe or a device is no database file; opening a pipe
    // would wait for a writer that never comes.
    if (!S_ISREG(existing.st_mode))
      Refuse(shown, "这不是一个普通文件（而是文件夹、管道或设备）",
             "请删除它，或把数据库文件复制为 data.mdb，然后重新启动本程序。");
    if (existing.st_size > 0) {
      CheckExistingFile(unixPath, shown);
      return false;
    }
    empty = true;
  } else if (::lstat(unixPath.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
    // A link to a file that is gone (a disk or a share no longer there):
    // no new database is made in its place, since the data is elsewhere.
    char target[4096];
    ssize_t n = ::readlink(unixPath.c_str(), target, sizeof target - 1);
    String to = n > 0 ? String(target, size_t(n)) : String();
    Refuse(shown, "它是一个链接，指向的文件" + (to.empty() ? String() : " " + to + " ") + "不存在或无法访问",
           "请连接存放数据库的磁盘或网络位置，或删除这个链接并把数据库文件复制为 data.mdb，然后重新启动本程序。");
  }
  // A journal beside a missing or empty file belongs to a database that is
  // not there: the program's connection would roll it back into the new
  // file (and delete the file it names as its super-journal).
  RefuseForeignJournal(unixPath, shown);
  struct stat journal;
  if (::lstat((unixPath + "-journal").c_str(), &journal) == 0)
    Refuse(shown,
           String(empty ? "文件是空的" : "文件不存在") +
               "，旁边却有上次写入中断时留下的日志文件 data.mdb-journal：它属于另一个数据库文件，"
               "本程序不会把它恢复到新建的数据库中",
           StrayJournalAdvice);

  NewFile f(unixPath);
  if (!f.Open()) Fail(shown, WhyCreate(f.Db));
  Exec(f, shown, "BEGIN");
  Exec(f, shown, SchemaSQL);
  InsertRequiredRows(f, shown);
  Exec(f, shown, "COMMIT");
  if (sqlite3_close(f.Db) != SQLITE_OK) Fail(shown, WhyCreate(f.Db));
  f.Db = nullptr;

  if (empty) {
    // The empty file is replaced, unless another copy of the program has
    // filled it meanwhile.
    struct stat now;
    if (::stat(unixPath.c_str(), &now) == 0 && now.st_size > 0) return false;
    if (::rename(f.Path.c_str(), unixPath.c_str()) != 0) Fail(shown, WhyErrno(errno));
    f.Keep = true;
    return true;
  }
  // link() refuses an existing name: when another copy of the program made
  // the file meanwhile, its file stays and ours is dropped.
  if (::link(f.Path.c_str(), unixPath.c_str()) != 0) {
    int e = errno;
    if (e == EEXIST) return false;
    // File systems without hard links: rename, which is not exclusive, so
    // look once more just before.
    if (e != EPERM && e != EOPNOTSUPP && e != ENOSYS) Fail(shown, WhyErrno(e));
    if (::access(unixPath.c_str(), F_OK) == 0) return false;
    if (::rename(f.Path.c_str(), unixPath.c_str()) != 0) Fail(shown, WhyErrno(errno));
    f.Keep = true;
  }
  return true;   // f's destructor removes the temporary name
}

bool BackupDatabase(sqlite3* source, const String& destUnixPath, String* error) {
  auto fail = [&](const String& why) {
    if (error) *error = why;
    return false;
  };
  if (!source) return fail("没有打开的数据库");
  if (destUnixPath.empty()) return fail("没有文件名");
  // Moving a copy over the open database itself would leave the program
  // writing to a removed file.
  const char* srcName = sqlite3_db_filename(source, "main");
  struct stat a, b;
  if (srcName && *srcName && ::stat(srcName, &a) == 0 && ::stat(destUnixPath.c_str(), &b) == 0 &&
      a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return fail("备份文件不能是数据库文件本身");

  NewFile f(destUnixPath);
  if (!f.Open()) return fail(f.Error());
  sqlite3_backup* backup = sqlite3_backup_init(f.Db, "main", source, "main");
  if (!backup) return fail(f.Error());
  // All pages in one step; a writer of another program holding its lock
  // makes the step wait a little and try again (about ten seconds at most).
  int rc;
  for (int tries = 0;; ++tries) {
    rc = sqlite3_backup_step(backup, -1);
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || tries >= 200) break;
    sqlite3_sleep(50);
  }
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return fail(sqlite3_errstr(rc));
  if (sqlite3_close(f.Db) != SQLITE_OK) return fail(f.Error());
  f.Db = nullptr;
  if (::rename(f.Path.c_str(), destUnixPath.c_str()) != 0) return fail(std::strerror(errno));
  return true;
}

Integer TakeNextAutoID(sqlite3* db, const String& tableName) {
  if (!db) throw EDatabaseError("没有打开的数据库");
  // Jet compares text without regard to case; so does the look-up here.
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "UPDATE Keys SET AutoID = AutoID + 1 WHERE TableName = ? COLLATE NOCASE "
                         "RETURNING AutoID - 1",
                         -1, &st, nullptr) != SQLITE_OK)
    throw EDatabaseError(String(sqlite3_errmsg(db)));
  sqlite3_bind_text(st, 1, tableName.c_str(), int(tableName.size()), SQLITE_TRANSIENT);
  Integer id = 0;
  int rc;
  bool first = true;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (first) id = Integer(sqlite3_column_int64(st, 0));
    first = false;
  }
  String msg = rc == SQLITE_DONE ? String() : String(sqlite3_errmsg(db));
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw EDatabaseError(msg);
  return id;
}
