// A VFS over the system's own whose database files cannot be written
// (UnwritingFile.h).
#include "UnwritingFile.h"

#include <sqlite3.h>
#include <algorithm>
#include <mutex>

namespace {

struct TUnwritingFile {
  sqlite3_file Base;
  sqlite3_file* Real;   // the system VFS's file, right after this one
  bool Kept;            // the database file, its journal or its log: never written
  int Granted;          // the lock SQLite holds by its own account (above SHARED: not taken on the file)
};

sqlite3_vfs* Parent = nullptr;
sqlite3_vfs Vfs;
sqlite3_io_methods Methods[4];   // by the system file's version

TUnwritingFile* Of(sqlite3_file* f) { return reinterpret_cast<TUnwritingFile*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return Of(f)->Real; }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), buf, amount, offset);
}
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
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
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
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** p) {
  return Real(f)->pMethods->xFetch(Real(f), offset, amount, p);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), offset, p); }

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TUnwritingFile* f = Of(file);
  f->Base.pMethods = nullptr;
  f->Real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->Real->pMethods = nullptr;
  f->Granted = SQLITE_LOCK_NONE;
  // (Temporary files and statement journals are the connection's own.)
  f->Kept = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL)) != 0;
  int real = flags;
  if (f->Kept) real = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
  int opened = 0;
  const int rc = Parent->xOpen(Parent, name, f->Real, real, &opened);
  if (outFlags) *outFlags = f->Kept && (flags & SQLITE_OPEN_READWRITE) ? (opened & ~SQLITE_OPEN_READONLY) | SQLITE_OPEN_READWRITE
                                                                       : opened;
  // (SQLite closes a file whose methods are set, also after a failed open.)
  if (const sqlite3_io_methods* methods = f->Real->pMethods) f->Base.pMethods = &Methods[std::clamp(methods->iVersion, 1, 3)];
  return rc;
}
int Delete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return Parent->xAccess(Parent, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return Parent->xFullPathname(Parent, name, n, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return Parent->xDlOpen(Parent, name); }
void DlError(sqlite3_vfs*, int n, char* out) { Parent->xDlError(Parent, n, out); }
void (*DlSym(sqlite3_vfs*, void* h, const char* name))(void) { return Parent->xDlSym(Parent, h, name); }
void DlClose(sqlite3_vfs*, void* h) { Parent->xDlClose(Parent, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return Parent->xRandomness(Parent, n, out); }
int SleepFor(sqlite3_vfs*, int microseconds) { return Parent->xSleep(Parent, microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return Parent->xCurrentTime(Parent, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return Parent->xGetLastError ? Parent->xGetLastError(Parent, n, out) : 0; }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return Parent->xCurrentTimeInt64(Parent, out); }
int SetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p) { return Parent->xSetSystemCall(Parent, name, p); }
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs*, const char* name) { return Parent->xGetSystemCall(Parent, name); }
const char* NextSystemCall(sqlite3_vfs*, const char* name) { return Parent->xNextSystemCall(Parent, name); }

}  // namespace

const char* UnwritingVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    // (The system's own, not a VFS another part of the program registered
    // as the default.)
    Parent = sqlite3_vfs_find("unix");
    if (!Parent) Parent = sqlite3_vfs_find(nullptr);
    if (!Parent) return;
    for (int version = 1; version <= 3; ++version) {
      sqlite3_io_methods& m = Methods[version];
      m = sqlite3_io_methods{};
      m.iVersion = version;
      m.xClose = Close;
      m.xRead = Read;
      m.xWrite = Write;
      m.xTruncate = Truncate;
      m.xSync = Sync;
      m.xFileSize = FileSize;
      m.xLock = Lock;
      m.xUnlock = Unlock;
      m.xCheckReservedLock = CheckReservedLock;
      m.xFileControl = FileControl;
      m.xSectorSize = SectorSize;
      m.xDeviceCharacteristics = DeviceCharacteristics;
      if (version >= 2) {
        m.xShmMap = ShmMap;
        m.xShmLock = ShmLock;
        m.xShmBarrier = ShmBarrier;
        m.xShmUnmap = ShmUnmap;
      }
      if (version >= 3) {
        m.xFetch = Fetch;
        m.xUnfetch = Unfetch;
      }
    }
    Vfs = sqlite3_vfs{};
    Vfs.iVersion = std::min(Parent->iVersion, 3);
    Vfs.szOsFile = int(sizeof(TUnwritingFile)) + Parent->szOsFile;
    Vfs.mxPathname = Parent->mxPathname;
    Vfs.zName = "tovani-unwriting";
    Vfs.xOpen = Open;
    Vfs.xDelete = Delete;
    Vfs.xAccess = Access;
    Vfs.xFullPathname = FullPathname;
    Vfs.xDlOpen = Parent->xDlOpen ? DlOpen : nullptr;
    Vfs.xDlError = Parent->xDlError ? DlError : nullptr;
    Vfs.xDlSym = Parent->xDlSym ? DlSym : nullptr;
    Vfs.xDlClose = Parent->xDlClose ? DlClose : nullptr;
    Vfs.xRandomness = Randomness;
    Vfs.xSleep = SleepFor;
    Vfs.xCurrentTime = CurrentTime;
    Vfs.xGetLastError = GetLastError;
    if (Vfs.iVersion >= 2) Vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    if (Vfs.iVersion >= 3) {
      Vfs.xSetSystemCall = SetSystemCall;
      Vfs.xGetSystemCall = GetSystemCall;
      Vfs.xNextSystemCall = NextSystemCall;
    }
    if (sqlite3_vfs_register(&Vfs, 0) != SQLITE_OK) Parent = nullptr;
  });
  return Parent ? Vfs.zName : nullptr;
}
