// Creation, start check, backup and id counter of data.mdb. Compiled as
// Linux code: it works on Linux paths with the C library's file calls and
// includes no Windows header. The check of an existing file is made of the
// units StartCheckJournal (the journals beside it), StartCheckSchema (the
// file itself), ConstraintTrial (its rules tried on the program's records)
// and StartCheckAdvice (what a refusal says).
#include "DatabaseFile.h"
#include "TableWords.h"
#include "JetSchema.h"

#include <sqlite3.h>
#include "StartCheckAdvice.h"
#include "StartCheckJournal.h"
#include "StartCheckSchema.h"
#include "SqliteBound.h"
#include "SqliteStack.h"
#include "WaitBox.h"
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

namespace startcheck {

// Declared types are chosen so that the data layer maps them to the field
// kinds of the original database: INTEGER PRIMARY KEY AUTOINCREMENT is an
// auto id, INT a long integer (INT PRIMARY KEY is a key the program sets
// itself), TEXT(n) text, LONGTEXT memo (text affinity, so digits stay text),
// CURRENCY currency, DATETIME date, BIT flag, BLOB long binary data.
const char* const ProgramSchemaSql = R"SQL(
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

}  // namespace startcheck

using namespace startcheck;

namespace {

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

// What the data layer is told of the program's tables before it reads
// them: the words of its windows for their records and fields, and their
// columns (a "*" of the program's reads the program's fields, not a column
// a database tool added that the file computes for every record read).
void TellTheDataLayer() {
  TellTableWords();
  SetProgramSchema(ProgramSchemaSql);
}

}  // namespace

String DatabaseFileNotice(const String& unixPath, const String& shownName) {
  TellTheDataLayer();
  return WithCompileStack([&] { return NumberValuesNotice(unixPath, shownName.empty() ? unixPath : shownName); });
}

bool EnsureDatabaseFile(const String& unixPath, const String& shownName, String* notice) {
  if (notice) notice->clear();
  // What the check and the data connection say of records and fields is
  // said in the words of the program's windows.
  TellTheDataLayer();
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
      RefuseCompanionsOfOtherKinds(unixPath, shown);
      RefuseForeignJournal(unixPath, shown);
      RefuseForeignLog(unixPath, shown, KeepsWriteAheadLog(unixPath) ? TFileKind::WriteAhead : TFileKind::Rollback);
      // (SQLite compiles what the file's schema makes of the check's
      // statements on a stack that holds it: SqliteStack.h.) A check that
      // runs past a second shows the wait box, alone before any window;
      // its 取消 stops the check's computations, and the start ends as at
      // a refusal, the file untouched (the check writes nothing).
      String said;
      {
        TWaitBox box("检查数据库文件…", [] { CancelComputations(); });
        struct TResume {
          ~TResume() { ResumeComputations(); }
        } resume;
        auto cancelled = [&] {
          return EDatabaseError("检查数据库文件 " + shown + " 时已经取消，本程序没有启动。数据库文件没有改变，"
                                "需要时请重新启动本程序。");
        };
        try {
          said = WithCompileStack([&] { return CheckExistingFile(unixPath, shown, notice != nullptr); });
        } catch (const EDatabaseError&) {
          if (box.Cancelled()) throw cancelled();
          throw;
        }
        if (box.Cancelled()) throw cancelled();
      }
      if (notice) *notice = said;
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
  // A journal or a log beside a missing or empty file belongs to a
  // database that is not there: the program's connection would play it
  // back into the new file (and delete the file a journal names as its
  // super-journal).
  RefuseCompanionsOfOtherKinds(unixPath, shown);
  RefuseForeignJournal(unixPath, shown);
  RefuseStrayJournal(unixPath, shown, empty);
  RefuseForeignLog(unixPath, shown, empty ? TFileKind::Empty : TFileKind::Missing);

  NewFile f(unixPath);
  if (!f.Open()) Fail(shown, WhyCreate(f.Db));
  Exec(f, shown, "BEGIN");
  Exec(f, shown, ProgramSchemaSql);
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

namespace {

// The tables whose ids the program takes from Keys, with their key column.
struct TCountedTable {
  const char* Name;
  const char* Key;
};
const TCountedTable CountedTables[] = {{"Orders", "O_ID"}, {"PriceList", "PL_ID"}};

}  // namespace

Integer TakeNextAutoID(sqlite3* db, const String& tableName, const std::function<void(const String&)>& refused) {
  if (!db) throw EDatabaseError("没有打开的数据库");
  // Jet compares text without regard to case; so does the look-up here. A
  // counter beyond the long integers the program keeps ids as has none left
  // to give: it stays as it is.
  const TCountedTable* counted = nullptr;
  for (const TCountedTable& t : CountedTables)
    if (sqlite3_stricmp(t.Name, tableName.c_str()) == 0) counted = &t;
  // For the program's own documents the id given is also past the largest
  // id of the table: a counter a tool set back, or a file whose documents
  // came from elsewhere, never hands out an id in use. (The largest whole
  // number of the key, read from the end of its index.)
  const String largest = counted ? "(SELECT " + String(counted->Key) + " FROM " + counted->Name + " WHERE " +
                                       counted->Key + " <= 9223372036854775806 ORDER BY " + counted->Key +
                                       " DESC LIMIT 1)"
                                 : String("NULL");
  const String next = counted ? "max(AutoID, ifnull(" + largest + ", 0) + 1)" : String("AutoID");
  const String take = "UPDATE Keys SET AutoID = " + next + " + 1 WHERE TableName = ?1 COLLATE NOCASE AND " + next +
                      " BETWEEN -2147483648 AND 2147483647 RETURNING AutoID - 1";
  sqlite3_stmt* st = nullptr;
  // A statement the database refused (another program's write lock held
  // past the wait, a full disk): said in the caller's words where it has
  // them (the connection's), else SQLite's.
  auto failed = [&](const String& sql) {
    String msg = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    st = nullptr;
    if (refused) refused(sql);
    throw EDatabaseError(msg);
  };
  auto run = [&](const String& sql, Integer* id) {
    if (SqlitePrepare(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) failed(sql);
    sqlite3_bind_text(st, 1, tableName.c_str(), int(tableName.size()), SQLITE_TRANSIENT);
    int rc;
    bool row = false;
    // (On the program's connection, under its bound and the watch as every
    // statement there: a tool's trigger on Keys may make it cost anything.)
    {
      TBoundSteps steps(st);
      while ((rc = steps.Step()) == SQLITE_ROW) {
        if (id && !row) *id = Integer(sqlite3_column_int64(st, 0));
        row = true;
      }
    }
    if (rc != SQLITE_DONE) failed(sql);
    sqlite3_finalize(st);
    st = nullptr;
    return row;
  };
  // What Keys holds for the table, and the table's largest id, as the
  // refusal says them; false when the table has no counter.
  auto standing = [&](TKeysCounter& counter) {
    const String sql = "SELECT typeof(AutoID), AutoID, " + (counted ? "ifnull(" + largest + ", 0)" : largest) +
                       " FROM Keys WHERE TableName = ?1 COLLATE NOCASE";
    if (SqlitePrepare(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) failed(sql);
    sqlite3_bind_text(st, 1, tableName.c_str(), int(tableName.size()), SQLITE_TRANSIENT);
    const int rc = BoundStep(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) failed(sql);
    auto text = [&](int column) {
      const unsigned char* t = rc == SQLITE_ROW ? sqlite3_column_text(st, column) : nullptr;
      return t ? String(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, column))) : String();
    };
    counter = {text(0), text(1), text(2)};
    sqlite3_finalize(st);
    st = nullptr;
    return rc == SQLITE_ROW;
  };
  Integer id = 0;
  if (run(take, &id)) return id;
  // No id taken: the table has no counter, or its counter gives none. A
  // document table whose row is missing (a tool deleted it) gets it back,
  // counting on from its largest id; any other table has none (0).
  TKeysCounter counter;
  if (!standing(counter)) {
    if (!counted) return 0;
    run("INSERT INTO Keys (TableName, AutoID) SELECT '" + String(counted->Name) +
            "', 1 WHERE NOT EXISTS (SELECT 1 FROM Keys WHERE TableName = ?1 COLLATE NOCASE)",
        nullptr);
    if (run(take, &id)) return id;
    standing(counter);
  }
  throw EDatabaseError(KeysCounterRefusal(tableName, counter));
}
