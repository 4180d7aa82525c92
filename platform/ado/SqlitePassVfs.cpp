// A VFS that hands on to another what it does not do itself
// (SqlitePassVfs.h).
#include "SqlitePassVfs.h"

#include <algorithm>

// (A namespace of their own: the sources of a library are compiled in
// batches, and the VFSes built on these use the same names for their own.)
namespace {
namespace Passing {

// Layers one SQLite VFS over another by filling method tables in which each slot holds either the
// caller's function or a forwarder from here. Register fills the tables once; SQLite then opens
// files through xOpen, which places the parent's file behind the VFS's own struct and picks the
// table for that file's version. Later file calls find the parent's file through Real, and VFS
// calls find the parent through pAppData. Both paths lead back to the caller's TPassVfs, so it
// must stay at its address while the VFS is registered.
TPassVfs& Of(sqlite3_vfs* vfs) { return *static_cast<TPassVfs*>(vfs->pAppData); }
sqlite3_vfs* Parent(sqlite3_vfs* vfs) { return Of(vfs).Parent; }
sqlite3_file* Real(sqlite3_file* f) { return RealFile(f); }

// ---- A file's calls, handed on to the parent's file ----

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), buf, amount, offset);
}
int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xWrite(Real(f), buf, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
// The shared-memory forwarders sit only in tables 2 and 3, so they run only for a parent's file
// that reports version 2 or higher.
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

// ---- The VFS's calls, handed on to the parent ----

int OpenFile(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TPassVfs& v = Of(vfs);
  auto* f = reinterpret_cast<TPassFile*>(file);
  // Cleared before anything can fail: if the parent sets no methods, SQLite sees this file as not
  // opened and does not call xClose on it.
  f->Base.pMethods = nullptr;
  // With a FileSize of 40 the parent's file starts 40 bytes in, within the space szOsFile
  // reserves. FileSize must therefore be the struct's full size, which also keeps the parent's
  // file aligned.
  f->Real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + v.FileSize);
  // The test after xOpen reads this pointer even if the parent failed before setting it, so it
  // must not hold leftover memory.
  f->Real->pMethods = nullptr;
  const int rc = v.Parent->xOpen(v.Parent, name, f->Real, flags, outFlags);
  // The outer file must not claim methods its parent's file lacks. Version 1 gets table 1, without
  // shared memory or xFetch; a version of 4 is clamped to table 3, and 0 to table 1. Methods[0]
  // stays unused.
  if (const sqlite3_io_methods* real = f->Real->pMethods) f->Base.pMethods = &v.Methods[std::clamp(real->iVersion, 1, 3)];
  return rc;
}

int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) { return Parent(vfs)->xDelete(Parent(vfs), name, syncDir); }
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return Parent(vfs)->xAccess(Parent(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  return Parent(vfs)->xFullPathname(Parent(vfs), name, n, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return Parent(vfs)->xDlOpen(Parent(vfs), name); }
void DlError(sqlite3_vfs* vfs, int n, char* out) { Parent(vfs)->xDlError(Parent(vfs), n, out); }
void (*DlSym(sqlite3_vfs* vfs, void* h, const char* name))(void) { return Parent(vfs)->xDlSym(Parent(vfs), h, name); }
void DlClose(sqlite3_vfs* vfs, void* h) { Parent(vfs)->xDlClose(Parent(vfs), h); }
int Randomness(sqlite3_vfs* vfs, int n, char* out) { return Parent(vfs)->xRandomness(Parent(vfs), n, out); }
int SleepFor(sqlite3_vfs* vfs, int microseconds) { return Parent(vfs)->xSleep(Parent(vfs), microseconds); }
int CurrentTime(sqlite3_vfs* vfs, double* out) { return Parent(vfs)->xCurrentTime(Parent(vfs), out); }
int GetLastError(sqlite3_vfs* vfs, int n, char* out) {
  // This slot is filled even over a parent without xGetLastError, so the check happens at the call
  // and gives 0.
  return Parent(vfs)->xGetLastError ? Parent(vfs)->xGetLastError(Parent(vfs), n, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) { return Parent(vfs)->xCurrentTimeInt64(Parent(vfs), out); }
int SetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr p) {
  return Parent(vfs)->xSetSystemCall(Parent(vfs), name, p);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs* vfs, const char* name) { return Parent(vfs)->xGetSystemCall(Parent(vfs), name); }
const char* NextSystemCall(sqlite3_vfs* vfs, const char* name) { return Parent(vfs)->xNextSystemCall(Parent(vfs), name); }

// The VFS's own method where it has one, else the one handing on.
template <typename F> F Either(F own, F passing) { return own ? own : passing; }

// Copies the function pointers out of `file` and `own`, so both may be temporaries; `v` and `name`
// are kept by address and must outlive the registration.
bool Register(TPassVfs& v, const char* name, sqlite3_vfs* parent, int fileSize, const sqlite3_io_methods& file,
              const sqlite3_vfs& own) {
  if (!parent) return false;
  v.Parent = parent;
  v.FileSize = fileSize;
  // A file's version is known only once the parent has opened it, so a table is prepared for each
  // of the three.
  for (int version = 1; version <= 3; ++version) {
    sqlite3_io_methods& m = v.Methods[version];
    m = sqlite3_io_methods{};
    m.iVersion = version;
    m.xClose = Either(file.xClose, Close);
    m.xRead = Either(file.xRead, Read);
    m.xWrite = Either(file.xWrite, Write);
    m.xTruncate = Either(file.xTruncate, Truncate);
    m.xSync = Either(file.xSync, Sync);
    m.xFileSize = Either(file.xFileSize, FileSize);
    m.xLock = Either(file.xLock, Lock);
    m.xUnlock = Either(file.xUnlock, Unlock);
    m.xCheckReservedLock = Either(file.xCheckReservedLock, CheckReservedLock);
    m.xFileControl = Either(file.xFileControl, FileControl);
    m.xSectorSize = Either(file.xSectorSize, SectorSize);
    m.xDeviceCharacteristics = Either(file.xDeviceCharacteristics, DeviceCharacteristics);
    // Below version 2 these slots stay null, even where `file` sets them.
    if (version >= 2) {
      m.xShmMap = Either(file.xShmMap, ShmMap);
      m.xShmLock = Either(file.xShmLock, ShmLock);
      m.xShmBarrier = Either(file.xShmBarrier, ShmBarrier);
      m.xShmUnmap = Either(file.xShmUnmap, ShmUnmap);
    }
    if (version >= 3) {
      m.xFetch = Either(file.xFetch, Fetch);
      m.xUnfetch = Either(file.xUnfetch, Unfetch);
    }
  }
  sqlite3_vfs& s = v.Vfs;
  s = sqlite3_vfs{};
  // A parent of version 2 gives a VFS of version 2; a higher one than 3 is cut to 3, the last
  // version whose slots are filled here.
  s.iVersion = std::min(parent->iVersion, 3);
  // SQLite allocates this much for each file: 40 bytes of its own and 120 of the parent's make
  // 160, matching the offset OpenFile uses.
  s.szOsFile = fileSize + parent->szOsFile;
  s.mxPathname = parent->mxPathname;
  s.zName = name;
  s.pAppData = &v;
  s.xOpen = Either(own.xOpen, OpenFile);
  s.xDelete = Either(own.xDelete, Delete);
  s.xAccess = Either(own.xAccess, Access);
  s.xFullPathname = Either(own.xFullPathname, FullPathname);
  // The four library-loading slots mirror the parent: where it has none, the slot is null even if
  // `own` supplies a function.
  s.xDlOpen = parent->xDlOpen ? Either(own.xDlOpen, DlOpen) : nullptr;
  s.xDlError = parent->xDlError ? Either(own.xDlError, DlError) : nullptr;
  s.xDlSym = parent->xDlSym ? Either(own.xDlSym, DlSym) : nullptr;
  s.xDlClose = parent->xDlClose ? Either(own.xDlClose, DlClose) : nullptr;
  s.xRandomness = Either(own.xRandomness, Randomness);
  s.xSleep = Either(own.xSleep, SleepFor);
  s.xCurrentTime = Either(own.xCurrentTime, CurrentTime);
  s.xGetLastError = Either(own.xGetLastError, GetLastError);
  // At version 1 SQLite uses xCurrentTime instead, so the null slot is not called.
  if (s.iVersion >= 2) s.xCurrentTimeInt64 = Either(own.xCurrentTimeInt64, CurrentTimeInt64);
  if (s.iVersion >= 3) {
    s.xSetSystemCall = Either(own.xSetSystemCall, SetSystemCall);
    s.xGetSystemCall = Either(own.xGetSystemCall, GetSystemCall);
    s.xNextSystemCall = Either(own.xNextSystemCall, NextSystemCall);
  }
  if (sqlite3_vfs_register(&s, 0) != SQLITE_OK) {
    v.Parent = nullptr;
    return false;
  }
  return true;
}

}  // namespace Passing
}  // namespace

bool RegisterPassVfs(TPassVfs& vfs, const char* name, sqlite3_vfs* parent, int fileSize,
                     const sqlite3_io_methods& file, const sqlite3_vfs& own) {
  return Passing::Register(vfs, name, parent, fileSize, file, own);
}

// Writes only the TPassFile part and the parent's file behind the struct, so fields the caller set
// up beforehand survive. `vfs` must be one filled by RegisterPassVfs, since its pAppData is read
// as a TPassVfs.
int OpenPassFile(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  return Passing::OpenFile(vfs, name, file, flags, outFlags);
}
