// What a statement reads of its database file, each page once
// (SqliteBound.h, TReadTally). The program's connections open their file
// through a VFS of ours that hands every call on to the system's own and,
// for the database file and its write-ahead log, notes the pages SQLite
// reads from them while a tally is set on the thread. A page read again
// within one tally (SQLite's cache let it go and a nested loop came back
// to it) is not counted again: what a statement is credited for is what
// it reads of the file, not how often it walks it.
//
// A page SQLite's cache still holds from an earlier statement (a memo the
// statement before read or wrote) is read by the statement all the same,
// from the cache: SQLite's page cache is wrapped too, and a page the
// statement finds there is counted as one it reads, once. A page SQLite
// makes anew for what the statement writes is no page it reads: it is
// marked as seen, and counted only where it is then read from the file.
// (A cache is known for a file's at its first page read from that file
// right after the page was asked of it; the caches of a statement's own
// temporary tables never are.)
//
// A page the tally has counted that the statement visits again (SQLite
// asks its cache for it once more: found there, or read from the file
// again after the cache let it go) is counted apart, each visit
// (TReadTally::Again): what a walk of a table again and again costs
// SQLite. A page it made anew is not.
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

struct TCountedCache;

struct TCountedFile {
  TPassFile Pass;
  bool Counted;         // the database file or its write-ahead log
  bool Log;             // (of the two) the log
  uint32_t* Stamps;     // per page: the tally that last counted it
  size_t Pages;
  int PageSize;         // once its cache is known (0 before)
  TCountedCache* Cache; // SQLite's cache of its pages, once known
};

// SQLite's page cache of one file (or of a temporary table), wrapped.
struct TCountedCache {
  sqlite3_pcache* Real;
  int PageSize;
  TCountedFile* File;   // the database file whose pages it holds, once known
};

TPassVfs Vfs;
sqlite3_pcache_methods2 OwnCache{};   // SQLite's page cache, as it was

thread_local TReadTally* Tally = nullptr;
std::atomic<uint32_t> Tallies{0};
// The page of a cache asked for last on this thread: a read of a page of a
// counted file right after it is that page's.
thread_local TCountedCache* LastCache = nullptr;
thread_local unsigned LastKey = 0;

// A stamp marking a page made anew by the tally's statement: seen, not
// read (generations leave the bit clear).
constexpr uint32_t Made = 0x80000000u;

TCountedFile* Of(sqlite3_file* f) { return reinterpret_cast<TCountedFile*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return RealFile(f); }
TCountedCache* Of(sqlite3_pcache* c) { return reinterpret_cast<TCountedCache*>(c); }

// The stamp of page `page` (from 0) of `f`; nullptr past what it can keep.
uint32_t* StampOf(TCountedFile* f, uint64_t page) {
  if (page >= f->Pages) {
    // (Pages past a terabyte's worth are no file this program keeps.)
    if (page >= (uint64_t(1) << 28)) return nullptr;
    const size_t grown = std::max<size_t>(size_t(page) + 1, f->Pages * 2);
    auto* stamps = static_cast<uint32_t*>(std::realloc(f->Stamps, grown * sizeof(uint32_t)));
    if (!stamps) return nullptr;
    std::memset(stamps + f->Pages, 0, (grown - f->Pages) * sizeof(uint32_t));
    f->Stamps = stamps;
    f->Pages = grown;
  }
  return &f->Stamps[page];
}

// Page `page` of `f` read, `bytes` of it: counted unless the tally has
// counted it already.
void Count(TCountedFile* f, TReadTally* t, uint64_t page, int bytes) {
  uint32_t* stamp = StampOf(f, page);
  if (!stamp || *stamp == t->Generation) return;
  *stamp = t->Generation;
  t->Bytes += bytes;
}

// A read of `amount` bytes at `offset`: a page of the file (SQLite reads
// the file a page at a time, and the log a page after each frame's
// header: the offset over the amount tells the page or frame apart; a
// page of the log read for the cache is that cache's page). Smaller reads
// (the file's header, a frame's header) are no page.
void Note(TCountedFile* f, sqlite3_int64 offset, int amount) {
  TCountedCache* const asked = std::exchange(LastCache, nullptr);
  TReadTally* t = Tally;
  if (!f->Counted || amount < 512 || offset < 0) return;
  if (f->Log) {
    if (t && asked && asked->File && amount == asked->PageSize) Count(asked->File, t, LastKey - 1, amount);
    else if (t) Count(f, t, uint64_t(offset) / uint64_t(amount), amount);
    return;
  }
  // (The cache of the page just asked for is this file's.)
  if (asked && !asked->File && !f->Cache && amount == asked->PageSize &&
      uint64_t(offset) == uint64_t(LastKey - 1) * uint64_t(amount)) {
    asked->File = f;
    f->Cache = asked;
    f->PageSize = asked->PageSize;
  }
  if (!t) return;
  // (A page's last part, read on its own, is of that page.)
  const int size = f->PageSize > 0 ? f->PageSize : amount;
  Count(f, t, uint64_t(offset) / uint64_t(size), amount);
}

int Close(sqlite3_file* f) {
  const int rc = Real(f)->pMethods->xClose(Real(f));
  std::free(Of(f)->Stamps);
  Of(f)->Stamps = nullptr;
  Of(f)->Pages = 0;
  if (Of(f)->Cache) Of(f)->Cache->File = nullptr;
  Of(f)->Cache = nullptr;
  return rc;
}
int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  const int rc = Real(f)->pMethods->xRead(Real(f), buf, amount, offset);
  if (rc == SQLITE_OK) Note(Of(f), offset, amount);
  else LastCache = nullptr;
  return rc;
}

// ---- SQLite's page cache, wrapped ----

sqlite3_pcache* CacheCreate(int pageSize, int extra, int purgeable) {
  auto* c = static_cast<TCountedCache*>(std::malloc(sizeof(TCountedCache)));
  if (!c) return nullptr;
  c->Real = OwnCache.xCreate(pageSize, extra, purgeable);
  if (!c->Real) {
    std::free(c);
    return nullptr;
  }
  c->PageSize = pageSize;
  c->File = nullptr;
  return reinterpret_cast<sqlite3_pcache*>(c);
}
void CacheSize(sqlite3_pcache* c, int pages) { OwnCache.xCachesize(Of(c)->Real, pages); }
int CachePageCount(sqlite3_pcache* c) { return OwnCache.xPagecount(Of(c)->Real); }
// A page asked for. One the cache holds with its content (SQLite's header
// of it set up: its first word, zero in a page the cache has just made) is
// read from there; one it makes is read from the file next, or is made
// anew by a write (it is seen then, not read).
sqlite3_pcache_page* CacheFetch(sqlite3_pcache* p, unsigned key, int create) {
  TCountedCache* c = Of(p);
  sqlite3_pcache_page* page = OwnCache.xFetch(c->Real, key, create);
  LastCache = c;
  LastKey = key;
  TReadTally* t = Tally;
  if (page && t && c->File && key > 0) {
    if (uint32_t* stamp = StampOf(c->File, key - 1)) {
      if ((*stamp & ~Made) != t->Generation) {
        if (*static_cast<void* const*>(page->pExtra)) {
          *stamp = t->Generation;
          t->Bytes += c->PageSize;
        } else {
          *stamp = t->Generation | Made;
        }
      } else if (*stamp == t->Generation) {
        t->Again += c->PageSize;
      }
    }
  }
  return page;
}
void CacheUnpin(sqlite3_pcache* c, sqlite3_pcache_page* page, int discard) { OwnCache.xUnpin(Of(c)->Real, page, discard); }
void CacheRekey(sqlite3_pcache* c, sqlite3_pcache_page* page, unsigned from, unsigned to) {
  OwnCache.xRekey(Of(c)->Real, page, from, to);
}
void CacheTruncate(sqlite3_pcache* c, unsigned limit) { OwnCache.xTruncate(Of(c)->Real, limit); }
void CacheDestroy(sqlite3_pcache* p) {
  TCountedCache* c = Of(p);
  OwnCache.xDestroy(c->Real);
  if (c->File) c->File->Cache = nullptr;
  if (LastCache == c) LastCache = nullptr;
  std::free(c);
}
void CacheShrink(sqlite3_pcache* c) { OwnCache.xShrink(Of(c)->Real); }

// Before main: SQLite is not yet used.
[[maybe_unused]] const bool cacheWrapped = [] {
  if (sqlite3_config(SQLITE_CONFIG_GETPCACHE2, &OwnCache) != SQLITE_OK || !OwnCache.xFetch) return false;
  sqlite3_pcache_methods2 own = OwnCache;
  own.xCreate = CacheCreate;
  own.xCachesize = CacheSize;
  own.xPagecount = CachePageCount;
  own.xFetch = CacheFetch;
  own.xUnpin = CacheUnpin;
  own.xRekey = CacheRekey;
  own.xTruncate = CacheTruncate;
  own.xDestroy = CacheDestroy;
  own.xShrink = CacheShrink;
  return sqlite3_config(SQLITE_CONFIG_PCACHE2, &own) == SQLITE_OK;
}();
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** p) {
  const int rc = Real(f)->pMethods->xFetch(Real(f), offset, amount, p);
  if (rc == SQLITE_OK && p && *p) Note(Of(f), offset, amount);
  return rc;
}

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TCountedFile* f = Of(file);
  f->Counted = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) != 0;
  f->Log = (flags & SQLITE_OPEN_WAL) != 0;
  f->Stamps = nullptr;
  f->Pages = 0;
  f->PageSize = 0;
  f->Cache = nullptr;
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
  // (0 is no tally's: a page never counted holds it; nor is one with the
  // bit of a page made.)
  uint32_t g;
  do g = (Tallies.fetch_add(1, std::memory_order_relaxed) + 1) & ~Made; while (g == 0);
  Generation = g;
  Bytes = 0;
  Again = 0;
  Walked = 0;
}

TReadTally* CountReadsInto(TReadTally* tally) { return std::exchange(Tally, tally); }
