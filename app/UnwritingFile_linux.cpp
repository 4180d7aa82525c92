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
  // A database file that keeps a write-ahead log: its log's locks, in the
  // memory SQLite shares between the log's readers and writers.
  bool Log;             // the log's shared memory is mapped
  unsigned Reading;     // the log's read locks held (one bit a lock)
  bool Writer;          // the log's write lock granted without being taken
};

// The log's locks, as SQLite numbers them in its shared memory: the
// writer's, then the checkpointer's and recovery's, then five readers'.
constexpr int LogWriteLock = 0;
constexpr int LogFirstReadLock = 3;
constexpr int LogReadLocks = 5;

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
// a pending write stays as it is. (A file that keeps a log is written
// through its log: the file's own locks above a reader's are asked only to
// copy the log into the file or to end the log, which is refused as busy.)
int Lock(sqlite3_file* f, int level) {
  TUnwritingFile* u = Of(f);
  if (u->Kept && u->Log && level > SQLITE_LOCK_SHARED) return SQLITE_BUSY;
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

int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
  Of(f)->Log = true;
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, p);
}

// A file that keeps a log is read through the log as it stood when the
// connection began to read (SQLite's snapshot, held by one of the log's
// read locks), and written through it: a write transaction begins with the
// log's write lock, which another program holds while it has a pending
// write. Asked while the connection reads, the lock is granted without
// being taken: the connection writes nothing the other could read (its
// changes stay in its memory, Write refuses the log), and it reads nothing
// the other writes. Asked otherwise (SQLite also takes it to read the
// log's index anew while a writer changes it), it is the log's own.
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  TUnwritingFile* u = Of(f);
  if (u->Kept && offset == LogWriteLock && n == 1 && (flags & SQLITE_SHM_EXCLUSIVE)) {
    if ((flags & SQLITE_SHM_LOCK) && u->Reading != 0) {
      u->Writer = true;
      return SQLITE_OK;
    }
    if ((flags & SQLITE_SHM_UNLOCK) && u->Writer) {
      u->Writer = false;
      return SQLITE_OK;
    }
  }
  const int rc = Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
  if (rc == SQLITE_OK && (flags & SQLITE_SHM_SHARED) && n == 1 && offset >= LogFirstReadLock &&
      offset < LogFirstReadLock + LogReadLocks) {
    const unsigned bit = 1u << (offset - LogFirstReadLock);
    if (flags & SQLITE_SHM_LOCK) u->Reading |= bit;
    else u->Reading &= ~bit;
  }
  return rc;
}

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TUnwritingFile* f = Of(file);
  f->Granted = SQLITE_LOCK_NONE;
  f->Log = false;
  f->Reading = 0;
  f->Writer = false;
  // (Temporary files and statement journals are the connection's own.)
  f->Kept = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL)) != 0;
  int real = flags;
  if (f->Kept) real = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  int opened = 0;
  int rc = OpenPassFile(vfs, name, file, real, &opened);
  // The log of a file that keeps one is made where it is not there yet, as
  // every reader of such a file makes it (empty: nothing is written to it).
  if (rc == SQLITE_CANTOPEN && (flags & SQLITE_OPEN_WAL) && (flags & SQLITE_OPEN_CREATE)) {
    opened = 0;
    rc = OpenPassFile(vfs, name, file, flags, &opened);
  }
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
    file.xShmMap = ShmMap;
    file.xShmLock = ShmLock;
    sqlite3_vfs own{};
    own.xOpen = Open;
    own.xDelete = Delete;
    made = RegisterPassVfs(Vfs, "tovani-unwriting", parent, int(sizeof(TUnwritingFile)), file, own);
  });
  return made ? Vfs.Vfs.zName : nullptr;
}
