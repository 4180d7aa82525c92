// The database file data.mdb: a SQLite database holding every table of the
// program and the rows it relies on (operations, id counters, the
// administrator, the company-name setting), and the operations on the file
// as a whole: creating it where none exists, copying it for a backup, and
// the id counter of the Keys table.
#pragma once
#include <functional>
#include <vector>
#include "System.h"

struct sqlite3;

// The administrator: passes every permission test; the login dialog shows
// the initial password.
extern const char* const AdminUserName;          // "管理员"
extern const char* const AdminInitialPassword;   // "3627"

// The operations that permissions refer to, in OP_ID order (OP_ID = index + 1).
const std::vector<String>& OperationNames();

// Creates the database file at `unixPath` (a Linux path) with every table
// and the required rows, unless a file of that name exists: an existing file
// is left exactly as it is. Answers true when it created the file. A
// zero-length file holds nothing and is treated as missing; a path that is
// no regular file (a folder, a pipe) is refused at once; any other
// existing file must be a database with the program's tables, each column
// of the kind the program writes there, no view or virtual table in their
// place, and no trigger on them that cannot be compiled with the file or
// that drops the program's writes without a word (the triggers a tool
// adds otherwise run with the program's writes), or EDatabaseError names
// the file and what is wrong with it. The check also refuses what the tables enforce beyond
// the program's own schema where it refuses or breaks what the program
// writes and reads (keys, NOT NULL, CHECK and unique constraints, generated
// columns, defaults and indexes that compute something, unknown collating
// sequences), trying what they compute on the program's records in a
// scratch database within about a second, and never running text the file
// carries; and it lets SQLite roll back a write that a crash interrupted
// (a journal beside the file) before it looks. A journal that
// names a super-journal (a write across several files, never the
// program's) is refused, never played back: the rollback would delete the
// file it names. A journal beside a missing or empty file is refused too,
// as is a write-ahead log (data.mdb-wal) beside a file that keeps none
// (SQLite would play another database's log into it), a journal, log or
// log index that is no regular file (a pipe would keep the start waiting),
// a table whose auto id counter leaves no id the program can keep for its
// next record (and a counter of Keys with no id left for an order or a
// quotation), a column the file computes for its records (not stored)
// that the check computes (the program's own, or one the file's schema
// refers to) and that cannot be computed within the check's time and
// memory, and a link to a file that is not there, rather than a new
// database made in its place. Each refusal says what helps for its reason.
//
// The file is built under a temporary name and moved into place only when
// complete, so a failed creation leaves no half-made database behind that a
// later start would take as it stands. Raises EDatabaseError when the file
// cannot be created. Messages name the file as `shownName` (the program's
// Windows name for it), or as `unixPath` when that is empty, and say what
// the user can do.
//
// `notice`, where given, gets what the check has to say of an existing
// file that it passes all the same (values of the program's columns of
// numbers that are no number: CheckExistingFile), for the program to show
// once it has started; empty where there is nothing to say.
bool EnsureDatabaseFile(const String& unixPath, const String& shownName = String(), String* notice = nullptr);

// That notice alone, for an existing file EnsureDatabaseFile passed without
// one: it reads every number of the program's tables, so the program says
// it once the user has logged in, not on the way to the login.
String DatabaseFileNotice(const String& unixPath, const String& shownName = String());

// The start check's words for an SQLite result code met opening, rolling
// back or reading the database file (`systemErrno`: the error number of
// the system call that failed, 0 when none is known): what went wrong and
// what the user can do about it (`unixPath`, where known, the file: what
// helps names what lies beside it).
struct TStartCheckFailure {
  String Why;
  String Advice;
};
TStartCheckFailure StartCheckFailure(int extendedCode, int systemErrno, const String& unixPath = String());

// Copies the open database `source` to the file `destUnixPath` with
// SQLite's online backup: the copy is one consistent state of the database
// even while this or another program writes to it. The copy is built under
// a temporary name beside the target and moved over it only when complete,
// so on failure a file already there is unchanged. Answers false on failure,
// with the reason in `error` when given.
bool BackupDatabase(sqlite3* source, const String& destUnixPath, String* error = nullptr);

// The id that the next new row of `tableName` receives, from the Keys
// table: answers the stored AutoID and stores AutoID + 1 in one statement,
// so two programs working on one file never receive the same id. For the
// tables the program numbers itself (Orders, PriceList) the id is also past
// the largest id of the table (a counter set back by a tool hands out no id
// in use), and a missing row is made again. Answers 0 and writes nothing
// when Keys has no row for another table. Raises EDatabaseError when the
// counter gives no id that the program keeps (a long integer), saying what
// Keys holds and why (a counter that holds no number is spoilt; one past the
// last id, or a table holding the last id, has run out) and what helps; the
// counter is then left as it is. A statement the database refuses (another
// program holds its write lock) is handed to `refused`, which raises the
// caller's error for it (the connection's, in the program's words), with
// the statement; without one EDatabaseError carries SQLite's message.
Integer TakeNextAutoID(sqlite3* db, const String& tableName,
                       const std::function<void(const String& statement)>& refused = nullptr);

// The Linux path of a file that the program names the Windows way
// ("C:\...\data.mdb"), as SQLite needs it; Linux paths pass through.
String ToUnixPath(const String& path);
