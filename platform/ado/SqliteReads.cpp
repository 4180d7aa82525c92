// What a statement reads of its database file, each page once
// (SqliteBound.h, TReadTally). The program's connections open their file
// through a VFS of ours that hands every call on to the system's own and,
// for the database file and its write-ahead log, notes the pages SQLite
// reads from them while a tally is set on the thread. A page read again
// within one tally (SQLite's cache let it go and a nested loop came back
// to it) is not counted again: what a statement is credited for is what
// it reads of the file, not how often it walks it.
//
// Each file keeps, for each page, the tally that last counted it (four
// bytes a page, a thousandth of the file), so that a new tally needs no
// clearing.
#include <sqlite3.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include "SqliteBound.h"

namespace {

struct TCountedFile {
  sqlite3_file Base;
  sqlite3_file* Real;   // the system VFS's file, right after this one
  bool Counted;         // the database file or its write-ahead log
  uint32_t* Stamps;     // per page: the tally that last counted it
  size_t Pages;
};

sqlite3_vfs* Parent = nullptr;
sqlite3_vfs Vfs;
sqlite3_io_methods Methods[4];   // by the system file's version

thread_local TReadTally* Tally = nullptr;
std::atomic<uint32_t> Tallies{0};

TCountedFile* Of(sqlite3_file* f) { return reinterpret_cast<TCountedFile*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return Of(f)->Real; }

// A read of `amount` bytes at `offset`: a page of the file (SQLite reads
// the file a page at a time, and the log a page after each frame's
// header: the offset over the amount tells the page or frame apart).
// Smaller reads (the file's header, a frame's header) are no page.
void Note(TCountedFile* f, sqlite3_int64 offset, int amount) {
  TReadTally* t = Tally;
  if (!t || !f->Counted || amount < 512 || offset < 0) return;
  const uint64_t page = uint64_t(offset) / uint64_t(amount);
  if (page >= f->Pages) {
    // (Pages past a terabyte's worth are no file this program keeps.)
    if (page >= (uint64_t(1) << 28)) return;
    const size_t grown = std::max<size_t>(size_t(page) + 1, f->Pages * 2);
    auto* stamps = static_cast<uint32_t*>(std::realloc(f->Stamps, grown * sizeof(uint32_t)));
    if (!stamps) return;
    std::memset(stamps + f->Pages, 0, (grown - f->Pages) * sizeof(uint32_t));
    f->Stamps = stamps;
    f->Pages = grown;
  }
  if (f->Stamps[page] == t->Generation) return;
  f->Stamps[page] = t->Generation;
  t->Bytes += amount;
}

int Close(sqlite3_file* f) {
  const int rc = Real(f)->pMethods->xClose(Real(f));
  std::free(Of(f)->Stamps);
  Of(f)->Stamps = nullptr;
  Of(f)->Pages = 0;
  return rc;
}
int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  const int rc = Real(f)->pMethods->xRead(Real(f), buf, amount, offset);
  if (rc == SQLITE_OK) Note(Of(f), offset, amount);
  return rc;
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
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** p) {
  const int rc = Real(f)->pMethods->xFetch(Real(f), offset, amount, p);
  if (rc == SQLITE_OK && p && *p) Note(Of(f), offset, amount);
  return rc;
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), offset, p); }

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TCountedFile* f = Of(file);
  f->Base.pMethods = nullptr;
  f->Real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->Real->pMethods = nullptr;
  f->Counted = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) != 0;
  f->Stamps = nullptr;
  f->Pages = 0;
  const int rc = Parent->xOpen(Parent, name, f->Real, flags, outFlags);
  // (SQLite closes a file whose methods are set, also after a failed open.)
  if (const sqlite3_io_methods* real = f->Real->pMethods) f->Base.pMethods = &Methods[std::clamp(real->iVersion, 1, 3)];
  return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return Parent->xDelete(Parent, name, syncDir); }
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

const char* ReadCountingVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    Parent = sqlite3_vfs_find(nullptr);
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
    Vfs.szOsFile = int(sizeof(TCountedFile)) + Parent->szOsFile;
    Vfs.mxPathname = Parent->mxPathname;
    Vfs.zName = "tovani-counted";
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

void TReadTally::Begin() {
  // (0 is no tally's: a page never counted holds it.)
  uint32_t g;
  do g = Tallies.fetch_add(1, std::memory_order_relaxed) + 1; while (g == 0);
  Generation = g;
  Bytes = 0;
}

TReadTally* CountReadsInto(TReadTally* tally) { return std::exchange(Tally, tally); }
