// SQLite's memory: its own allocation, with large blocks mapped on their own
// over large pages (SqliteBound.h).
#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "SqliteBound.h"
#include "SqliteStack.h"

namespace {

// The system's large page, and the smallest block mapped on its own.
constexpr uintptr_t LargePage = uintptr_t(2) << 20;
constexpr int Large = int(LargePage);
constexpr uintptr_t SmallPage = 4096;
// A mapped block begins with its header: the bytes SQLite asked for and the
// length of the mapping (16 bytes, which keeps what follows aligned).
constexpr uintptr_t Header = 16;

// Blocks freed while a statement runs, kept for its next ones of about
// their size: at most four, of 128 MB in all.
constexpr size_t MostKept = 4;
constexpr int64_t KeptCeiling = int64_t(128) << 20;

struct TMapped {
  sqlite3_mem_methods Own{};   // SQLite's allocation, as it was
  bool Installed = false;
  std::mutex Lock;
  std::unordered_set<void*> Blocks;   // mapped, kept ones included
  void* Kept[MostKept]{};
  size_t KeptCount = 0;
  int64_t KeptBytes = 0;
};

TMapped& Mapped() {
  static TMapped* mapped = new TMapped;   // (SQLite may free during the process's end)
  return *mapped;
}

int64_t& Asked(void* p) { return reinterpret_cast<int64_t*>(static_cast<char*>(p) - Header)[0]; }
int64_t& Length(void* p) { return reinterpret_cast<int64_t*>(static_cast<char*>(p) - Header)[1]; }

// Whether `p` is a block mapped here. (Every one lies `Header` past a large
// page's start; a block of SQLite's own rarely does, and is told apart by
// the list.)
bool IsMapped(void* p) {
  if ((reinterpret_cast<uintptr_t>(p) & (LargePage - 1)) != Header) return false;
  TMapped& m = Mapped();
  std::lock_guard<std::mutex> g(m.Lock);
  return m.Blocks.count(p) != 0;
}

// A block of `n` bytes mapped at a large page's start, the whole large pages
// of it backed by large pages where the system has them (the rest, less than
// one, by small pages, so that no more is held than is asked for).
// Every kept block unmapped (the lock held).
void GiveBackLocked(TMapped& m) {
  for (size_t i = 0; i < m.KeptCount; ++i) {
    void* p = m.Kept[i];
    m.Blocks.erase(p);
    ::munmap(static_cast<char*>(p) - Header, size_t(Length(p)));
  }
  m.KeptCount = 0;
  m.KeptBytes = 0;
}

// A kept block for `n` bytes: one that holds them with less than a large
// page (or an eighth of them) to spare. None fitting, every kept block is
// given back, so that a block mapped anew never adds to them.
void* TakeKept(int n) {
  TMapped& m = Mapped();
  std::lock_guard<std::mutex> g(m.Lock);
  const int64_t need = int64_t(n) + int64_t(Header);
  const int64_t spare = std::max<int64_t>(int64_t(LargePage), n / 8);
  for (size_t i = 0; i < m.KeptCount; ++i) {
    void* p = m.Kept[i];
    if (Length(p) >= need && Length(p) - need < spare) {
      m.KeptBytes -= Length(p);
      m.Kept[i] = m.Kept[--m.KeptCount];
      Asked(p) = n;
      return p;
    }
  }
  GiveBackLocked(m);
  return nullptr;
}

void* MapBlock(int n) {
  if (void* kept = TakeKept(n)) return kept;
  const uintptr_t length = (uintptr_t(n) + Header + SmallPage - 1) & ~(SmallPage - 1);
  const uintptr_t span = length + LargePage - SmallPage;
  void* at = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  const uintptr_t from = reinterpret_cast<uintptr_t>(at);
  const uintptr_t start = (from + LargePage - 1) & ~(LargePage - 1);
  if (start > from) ::munmap(at, start - from);
  if (from + span > start + length) ::munmap(reinterpret_cast<void*>(start + length), from + span - start - length);
  ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  void* p = reinterpret_cast<char*>(start) + Header;
  Asked(p) = n;
  Length(p) = int64_t(length);
  TMapped& m = Mapped();
  std::lock_guard<std::mutex> g(m.Lock);
  m.Blocks.insert(p);
  return p;
}

// A mapped block freed: kept while there is room, else unmapped.
void UnmapBlock(void* p) {
  {
    TMapped& m = Mapped();
    std::lock_guard<std::mutex> g(m.Lock);
    if (m.KeptCount < MostKept && m.KeptBytes + Length(p) <= KeptCeiling) {
      m.Kept[m.KeptCount++] = p;
      m.KeptBytes += Length(p);
      return;
    }
    m.Blocks.erase(p);
  }
  ::munmap(static_cast<char*>(p) - Header, size_t(Length(p)));
}

// Whether an allocation is refused for want of stack: SQLite allocates at
// every level of what it compiles by recursion (a trigger inside the one
// that fires it, a view inside the one over it), and fails the statement
// as short of memory where one is refused (SqliteStack.h).
bool StackShort() {
  if (StackLeft() >= SqliteStackKept) return false;
  SqliteStackNoteShort();
  return true;
}

void* Malloc(int n) {
  if (StackShort()) return nullptr;
  return n >= Large ? MapBlock(n) : Mapped().Own.xMalloc(n);
}

void Free(void* p) {
  if (!p) return;
  if (IsMapped(p)) UnmapBlock(p);
  else Mapped().Own.xFree(p);
}

int Size(void* p) { return IsMapped(p) ? int(Asked(p)) : Mapped().Own.xSize(p); }

void* Realloc(void* p, int n) {
  if (StackShort()) return nullptr;
  TMapped& m = Mapped();
  const bool mapped = IsMapped(p);
  if (!mapped && n < Large) return m.Own.xRealloc(p, n);
  // (A mapped block that holds `n` bytes and is not much larger stays.)
  if (mapped && n >= Large && int64_t(n) + int64_t(Header) <= Length(p) && Length(p) - int64_t(n) < int64_t(LargePage)) {
    Asked(p) = n;
    return p;
  }
  void* q = Malloc(n);
  if (!q) return nullptr;
  const int had = mapped ? int(Asked(p)) : m.Own.xSize(p);
  std::memcpy(q, p, size_t(had < n ? had : n));
  Free(p);
  return q;
}

int Roundup(int n) { return n >= Large ? (n + 7) & ~7 : Mapped().Own.xRoundup(n); }
int Init(void* data) { return Mapped().Own.xInit(data); }
void Shutdown(void* data) { Mapped().Own.xShutdown(data); }

// Before main: SQLite is not yet used.
[[maybe_unused]] const bool installed = [] {
  TMapped& m = Mapped();
  if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &m.Own) != SQLITE_OK || !m.Own.xMalloc) return false;
  sqlite3_mem_methods methods = m.Own;
  methods.xMalloc = &Malloc;
  methods.xFree = &Free;
  methods.xRealloc = &Realloc;
  methods.xSize = &Size;
  methods.xRoundup = &Roundup;
  methods.xInit = &Init;
  methods.xShutdown = &Shutdown;
  m.Installed = sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
  return m.Installed;
}();

}  // namespace

bool SqliteLargeBlocksMapped() { return Mapped().Installed; }

int64_t SqliteLargeBlocks() {
  TMapped& m = Mapped();
  std::lock_guard<std::mutex> g(m.Lock);
  return int64_t(m.Blocks.size() - m.KeptCount);
}

void SqliteKeptBlocksGiveBack() {
  TMapped& m = Mapped();
  std::lock_guard<std::mutex> g(m.Lock);
  GiveBackLocked(m);
}

int64_t SqliteKeptBlocks() {
  TMapped& m = Mapped();
  std::lock_guard<std::mutex> g(m.Lock);
  return int64_t(m.KeptCount);
}
