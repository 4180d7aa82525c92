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
#include "SqlitePassVfs.h"

namespace {

struct TCountedFile {
  TPassFile Pass;
  bool Counted;         // the database file or its write-ahead log
  uint32_t* Stamps;     // per page: the tally that last counted it
  size_t Pages;
};

TPassVfs Vfs;

thread_local TReadTally* Tally = nullptr;
std::atomic<uint32_t> Tallies{0};

TCountedFile* Of(sqlite3_file* f) { return reinterpret_cast<TCountedFile*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return RealFile(f); }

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
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** p) {
  const int rc = Real(f)->pMethods->xFetch(Real(f), offset, amount, p);
  if (rc == SQLITE_OK && p && *p) Note(Of(f), offset, amount);
  return rc;
}

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TCountedFile* f = Of(file);
  f->Counted = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) != 0;
  f->Stamps = nullptr;
  f->Pages = 0;
  return OpenPassFile(vfs, name, file, flags, outFlags);
}

}  // namespace

const char* ReadCountingVfs() {
  static std::once_flag once;
  static bool made = false;
  std::call_once(once, [] {
    sqlite3_io_methods file{};
    file.xClose = Close;
    file.xRead = Read;
    file.xFetch = Fetch;
    sqlite3_vfs own{};
    own.xOpen = Open;
    made = RegisterPassVfs(Vfs, "tovani-counted", sqlite3_vfs_find(nullptr), int(sizeof(TCountedFile)), file, own);
  });
  return made ? Vfs.Vfs.zName : nullptr;
}

void TReadTally::Begin() {
  // (0 is no tally's: a page never counted holds it.)
  uint32_t g;
  do g = Tallies.fetch_add(1, std::memory_order_relaxed) + 1; while (g == 0);
  Generation = g;
  Bytes = 0;
}

TReadTally* CountReadsInto(TReadTally* tally) { return std::exchange(Tally, tally); }
