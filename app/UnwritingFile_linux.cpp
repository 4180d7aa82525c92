// A VFS over the system's own whose database files cannot be written
// (UnwritingFile.h).
#include "UnwritingFile.h"

#include <sqlite3.h>
#include <algorithm>
#include <mutex>
#include "SqlitePassVfs.h"

namespace {

struct TUnwritingFile {
  TPassFile Pass;
  bool Kept;            // the database file, its journal or its log: never written
  int Granted;          // the lock SQLite holds by its own account (above SHARED: not taken on the file)
};

TPassVfs Vfs;

TUnwritingFile* Of(sqlite3_file* f) { return reinterpret_cast<TUnwritingFile*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return RealFile(f); }

int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  if (Of(f)->Kept) return SQLITE_READONLY;
  return Real(f)->pMethods->xWrite(Real(f), buf, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (Of(f)->Kept) return SQLITE_READONLY;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (Of(f)->Kept) return SQLITE_OK;   // (nothing of its was written)
  return Real(f)->pMethods->xSync(Real(f), flags);
}
// The shared lock of a reader is the file's own: no writer of another
// program commits while the connection reads. What SQLite asks beyond it
// it is granted, since it writes nothing: another program's reservation of
// a pending write stays as it is.
int Lock(sqlite3_file* f, int level) {
  TUnwritingFile* u = Of(f);
  if (!u->Kept || level <= SQLITE_LOCK_SHARED) {
    const int rc = Real(f)->pMethods->xLock(Real(f), std::min(level, int(SQLITE_LOCK_SHARED)));
    if (rc == SQLITE_OK) u->Granted = std::max(u->Granted, level);
    return rc;
  }
  u->Granted = level;
  return SQLITE_OK;
}
int Unlock(sqlite3_file* f, int level) {
  TUnwritingFile* u = Of(f);
  if (u->Kept && level == SQLITE_LOCK_SHARED) {
    u->Granted = level;
    return SQLITE_OK;
  }
  const int rc = Real(f)->pMethods->xUnlock(Real(f), level);
  if (rc == SQLITE_OK) u->Granted = level;
  return rc;
}

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TUnwritingFile* f = Of(file);
  f->Granted = SQLITE_LOCK_NONE;
  // (Temporary files and statement journals are the connection's own.)
  f->Kept = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL)) != 0;
  int real = flags;
  if (f->Kept) real = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  int opened = 0;
  const int rc = OpenPassFile(vfs, name, file, real, &opened);
  if (outFlags) *outFlags = f->Kept && (flags & SQLITE_OPEN_READWRITE) ? (opened & ~SQLITE_OPEN_READONLY) | SQLITE_OPEN_READWRITE
                                                                       : opened;
  return rc;
}
int Delete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }

}  // namespace

const char* UnwritingVfs() {
  static std::once_flag once;
  static bool made = false;
  std::call_once(once, [] {
    // (The system's own, not a VFS another part of the program registered
    // as the default.)
    sqlite3_vfs* parent = sqlite3_vfs_find("unix");
    if (!parent) parent = sqlite3_vfs_find(nullptr);
    sqlite3_io_methods file{};
    file.xWrite = Write;
    file.xTruncate = Truncate;
    file.xSync = Sync;
    file.xLock = Lock;
    file.xUnlock = Unlock;
    sqlite3_vfs own{};
    own.xOpen = Open;
    own.xDelete = Delete;
    made = RegisterPassVfs(Vfs, "tovani-unwriting", parent, int(sizeof(TUnwritingFile)), file, own);
  });
  return made ? Vfs.Vfs.zName : nullptr;
}
