// A VFS over the system's own whose database files cannot be written
// (UnwritingFile.h).
#include "UnwritingFile.h"

#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "SqlitePassVfs.h"

namespace {

// A region of the log's shared memory as the connection sees it: a view
// of its own of the region SQLite maps for the file (the same memory, at
// another address), which is made a copy of the connection's own while it
// holds the log's write lock without having taken it.
struct TLogRegion {
  void* Shared;         // the region as the system's VFS mapped it
  void* Own;            // the connection's view of it
  size_t Size;
};

struct TUnwritingFile {
  TPassFile Pass;
  bool Kept;            // the database file, its journal or its log: never written
  int Granted;          // the lock SQLite holds by its own account (above SHARED: not taken on the file)
  // A database file that keeps a write-ahead log: its log's locks, in the
  // memory SQLite shares between the log's readers and writers.
  bool Log;             // the log's shared memory is mapped
  unsigned Reading;     // the log's read locks held (one bit a lock)
  bool Writer;          // the log's write lock granted without being taken
  TLogRegion* Regions;  // the log's shared memory, as the connection sees it
  int RegionCount;
  bool Unviewable;      // a region the connection has no view of its own of
  bool Broken;          // a view that could not be made the shared memory again
  // The log's shared memory the system could map for reading only, which
  // no other program has mapped: the connection's own memory instead (see
  // ShmMap), fenced by a reader's lock of the log held on the file.
  bool OwnMemory;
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

// The log's shared memory holds what its readers and writers tell each
// other: the log's extent (its header), where each page's latest copy
// lies in it (its index), how much of it is copied into the file, which
// snapshot each reader holds. A connection holding the log's write lock
// keeps the header and the index as its writes go, and puts back, when
// it rolls its transaction back, the header as the memory holds it then
// and the index past it (SQLite does so without asking the VFS first):
// where it holds the lock without having taken it, the memory belongs to
// the program that did, and what the connection put back there would
// undo that program's writes (its index of the pages it has written into
// the log so far, after a commit of its own meanwhile). So while the lock
// is granted so, the connection reads and writes a copy of the memory of
// its own, as it stood when the lock was granted: nothing it does there
// reaches another program, and it goes on reading the snapshot its read
// lock holds (which the copy's index holds as the memory did). When it
// lets the lock go its view is the shared memory again.
//
// The connection's view of a region is made at its mapping, of the same
// memory (a mapping of a shared mapping's pages at another address), so
// that the copy can take its place at the address SQLite holds, and the
// shared memory again afterwards; other connections of the process keep
// the system's mapping as it is.
size_t PageSize() {
  static const size_t size = size_t(sysconf(_SC_PAGESIZE));
  return size;
}

// The region's view made a copy of its own (false: it could not be).
bool OwnCopy(TLogRegion& r) {
  void* copy = std::malloc(r.Size);
  if (!copy) return false;
  std::memcpy(copy, r.Own, r.Size);
  const bool made = mmap(r.Own, r.Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == r.Own;
  if (made) std::memcpy(r.Own, copy, r.Size);
  std::free(copy);
  return made;
}
// The region's view the shared memory again.
bool SharedAgain(TLogRegion& r) {
  return mremap(r.Shared, 0, r.Size, MREMAP_MAYMOVE | MREMAP_FIXED, r.Own) == r.Own;
}

void Unview(TUnwritingFile* u) {
  for (int i = 0; i < u->RegionCount; ++i) munmap(u->Regions[i].Own, u->Regions[i].Size);
  std::free(u->Regions);
  u->Regions = nullptr;
  u->RegionCount = 0;
}

// A log whose shared memory the system maps for reading only (the file,
// its log and their folder cannot be written, and nothing else has them
// open: another program that had them was killed in the middle of a
// write) would leave SQLite reading the log for itself, refusing every
// write transaction of the connection, its own rolled-back one too. Where
// no other program has the memory mapped, what is in it is nobody's: the
// connection builds its index of the log in memory of its own instead, as
// SQLite does for the first reader of a log, reading the log through (the
// log and the file are never written). Meanwhile it holds the lock of a
// reader that reads the log from its start (SQLite's first read lock, on
// the file): a program that comes to write the file meanwhile cannot copy
// the log into the file, nor start it anew, under the connection's reads.
constexpr int LogFirstReaderLock = 3;

// Region `region` of the connection's own memory (each region where it
// is in the log's memory, those before it made too), zeroed when made.
void* OwnRegion(TUnwritingFile* u, int region, int size) {
  if (region < 0 || size <= 0) return nullptr;
  while (u->RegionCount <= region) {
    void* own = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (own == MAP_FAILED) return nullptr;
    auto* grown = static_cast<TLogRegion*>(std::realloc(u->Regions, sizeof(TLogRegion) * (u->RegionCount + 1)));
    if (!grown) {
      munmap(own, size_t(size));
      return nullptr;
    }
    u->Regions = grown;
    u->Regions[u->RegionCount++] = {nullptr, own, size_t(size)};
  }
  return u->Regions[region].Own;
}

int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
  TUnwritingFile* u = Of(f);
  u->Log = true;
  if (u->OwnMemory) {
    *p = OwnRegion(u, region, size);
    return *p ? SQLITE_OK : SQLITE_IOERR_SHMMAP;
  }
  void volatile* shared = nullptr;
  const int rc = Real(f)->pMethods->xShmMap(Real(f), region, size, extend, &shared);
  *p = shared;
  // (SQLite's word that the memory is mapped for reading only, and that
  // no other program has it: its content cannot be trusted.)
  if (u->Kept && !shared && rc == SQLITE_READONLY_CANTINIT && region == 0 && u->RegionCount == 0 &&
      Real(f)->pMethods->xShmLock(Real(f), LogFirstReaderLock, 1, SQLITE_SHM_LOCK | SQLITE_SHM_SHARED) == SQLITE_OK) {
    u->OwnMemory = true;
    *p = OwnRegion(u, region, size);
    if (*p) return SQLITE_OK;
    // (No memory for it: as the system maps it.)
    Real(f)->pMethods->xShmLock(Real(f), LogFirstReaderLock, 1, SQLITE_SHM_UNLOCK | SQLITE_SHM_SHARED);
    u->OwnMemory = false;
    return rc;
  }
  if (!u->Kept || !shared) return rc;
  // (Memory SQLite may only read, as the system says: no view of its own.)
  if (rc != SQLITE_OK) {
    u->Unviewable = true;
    return rc;
  }
  for (int i = 0; i < u->RegionCount; ++i)
    if (u->Regions[i].Shared == shared) {
      *p = u->Regions[i].Own;
      return rc;
    }
  // (A region the system maps on its own page is viewed on its own; on a
  // system whose pages hold several regions it is not, and the write lock
  // is then not granted without being taken.)
  void* own = MAP_FAILED;
  if (size > 0 && size_t(size) % PageSize() == 0 && reinterpret_cast<uintptr_t>(shared) % PageSize() == 0)
    own = mremap(const_cast<void*>(shared), 0, size_t(size), MREMAP_MAYMOVE);
  auto* grown = own == MAP_FAILED ? nullptr
                                  : static_cast<TLogRegion*>(std::realloc(u->Regions, sizeof(TLogRegion) * (u->RegionCount + 1)));
  if (!grown) {
    if (own != MAP_FAILED) munmap(own, size_t(size));
    u->Unviewable = true;
    return rc;
  }
  u->Regions = grown;
  TLogRegion& r = u->Regions[u->RegionCount++] = {const_cast<void*>(shared), own, size_t(size)};
  if (u->Writer && !OwnCopy(r)) u->Broken = true;
  *p = r.Own;
  return rc;
}

// The connection's own memory goes, and the reader's lock that fenced it.
void OwnMemoryEnds(sqlite3_file* f) {
  TUnwritingFile* u = Of(f);
  if (!u->OwnMemory) return;
  u->OwnMemory = false;
  Real(f)->pMethods->xShmLock(Real(f), LogFirstReaderLock, 1, SQLITE_SHM_UNLOCK | SQLITE_SHM_SHARED);
}

int ShmUnmap(sqlite3_file* f, int deleteFlag) {
  Unview(Of(f));
  OwnMemoryEnds(f);
  // (Nothing of the log's memory on the file is deleted: SQLite asks so
  // only of the last connection, which may write it.)
  return Real(f)->pMethods->xShmUnmap(Real(f), Of(f)->Kept ? 0 : deleteFlag);
}

// A file that keeps a log is read through the log as it stood when the
// connection began to read (SQLite's snapshot, held by one of the log's
// read locks), and written through it: a write transaction begins with the
// log's write lock, which another program holds while it has a pending
// write. Asked while the connection reads, the lock is granted without
// being taken: the connection writes nothing the other could read (its
// changes stay in its memory, Write refuses the log, and the log's shared
// memory is its own copy meanwhile), and it reads nothing the other
// writes. Meanwhile every other lock SQLite would take to change the
// log's shared memory for all (to start the log anew, to copy it into the
// file) is refused as to a read-only file: the write that asks for it
// fails at once. Asked otherwise (SQLite also takes it to read the log's
// index anew while a writer changes it), it is the log's own.
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  TUnwritingFile* u = Of(f);
  const bool lock = (flags & SQLITE_SHM_LOCK) != 0, exclusive = (flags & SQLITE_SHM_EXCLUSIVE) != 0;
  // (The connection's own memory is shared with nobody: its locks are its
  // own too.)
  if (u->OwnMemory) return SQLITE_OK;
  if (u->Kept) {
    // (A view that could not be made the shared memory again is no view
    // of the log to read by.)
    if (u->Broken && lock) return SQLITE_IOERR_SHMLOCK;
    if (offset == LogWriteLock && n == 1 && exclusive) {
      if (lock && u->Reading != 0 && !u->Unviewable && !u->Writer) {
        for (int i = 0; i < u->RegionCount; ++i)
          if (!OwnCopy(u->Regions[i])) {
            // (Those made copies go back to the shared memory.)
            for (int j = 0; j < i; ++j)
              if (!SharedAgain(u->Regions[j])) u->Broken = true;
            return SQLITE_BUSY;
          }
        u->Writer = true;
        return SQLITE_OK;
      }
      if (!lock && u->Writer) {
        u->Writer = false;
        for (int i = 0; i < u->RegionCount; ++i)
          if (!SharedAgain(u->Regions[i])) u->Broken = true;
        return SQLITE_OK;
      }
    }
    if (u->Writer && lock && exclusive) return SQLITE_READONLY;
  }
  const int rc = Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
  if (rc == SQLITE_OK && (flags & SQLITE_SHM_SHARED) && n == 1 && offset >= LogFirstReadLock &&
      offset < LogFirstReadLock + LogReadLocks) {
    const unsigned bit = 1u << (offset - LogFirstReadLock);
    if (lock) u->Reading |= bit;
    else u->Reading &= ~bit;
  }
  return rc;
}

int Close(sqlite3_file* f) {
  Unview(Of(f));
  OwnMemoryEnds(f);
  return Real(f)->pMethods->xClose(Real(f));
}

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TUnwritingFile* f = Of(file);
  f->Granted = SQLITE_LOCK_NONE;
  f->Log = false;
  f->Reading = 0;
  f->Writer = false;
  f->Regions = nullptr;
  f->RegionCount = 0;
  f->Unviewable = false;
  f->Broken = false;
  f->OwnMemory = false;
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
    file.xShmUnmap = ShmUnmap;
    file.xClose = Close;
    sqlite3_vfs own{};
    own.xOpen = Open;
    own.xDelete = Delete;
    made = RegisterPassVfs(Vfs, "tovani-unwriting", parent, int(sizeof(TUnwritingFile)), file, own);
  });
  return made ? Vfs.Vfs.zName : nullptr;
}
