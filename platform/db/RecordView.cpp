// The record cache's lists: the store of a dataset's records and the view
// of them in the dataset's order, both kept so that removing records one by
// one stays cheap however many there are.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include "DB.h"

// ---------------------------------------------------------------------------
// TRecordValues

void TRecordValues::DropPlaced() {
  if (!FPlaced) return;
  // Only texts own memory: the other kinds need no destructor call, nor do
  // texts kept inside their string (NoteOwnsNothing).
  if (!FOwnsNothing)
    for (size_t i = 0; i < FSize; ++i)
      if (std::holds_alternative<String>(FData[i])) std::destroy_at(&FData[i]);
  FPlaced = false;
  FOwnsNothing = false;
  FData = nullptr;
  FSize = 0;
}

void TRecordValues::Place(TDBValue* at, size_t n) {
  DropPlaced();
  FOwn.reset();
  std::uninitialized_default_construct_n(at, n);   // (nulls: nothing to zero first)
  FData = at;
  FSize = Cardinal(n);
  FPlaced = true;
}

void TRecordValues::resize(size_t n) {
  FOwnsNothing = false;
  if (n == FSize) return;
  if (FPlaced) {
    auto own = std::make_unique<std::vector<TDBValue>>(std::make_move_iterator(begin()),
                                                       std::make_move_iterator(begin() + std::min(n, size())));
    DropPlaced();
    FOwn = std::move(own);
  }
  Own().resize(n);
  UseOwn();
}

void TRecordValues::PlaceMoved(TDBValue* at, std::vector<TDBValue>& from) {
  DropPlaced();
  FOwn.reset();
  for (size_t i = 0; i < from.size(); ++i) MoveDBValueTo(at + i, std::move(from[i]));
  FData = at;
  FSize = Cardinal(from.size());
  FPlaced = true;
  from.clear();
}

TRecordValues& TRecordValues::operator=(const std::vector<TDBValue>& v) {
  FOwnsNothing = false;
  if (v.size() == FSize) {
    std::copy(v.begin(), v.end(), FData);
    return *this;
  }
  DropPlaced();
  Own() = v;
  UseOwn();
  return *this;
}

TRecordValues& TRecordValues::operator=(std::vector<TDBValue>&& v) {
  FOwnsNothing = false;
  if (FPlaced && v.size() == FSize) {
    // (Values that are no text are built over in their place.)
    for (size_t i = 0; i < FSize; ++i) MoveDBValue(FData[i], std::move(v[i]));
    return *this;
  }
  DropPlaced();
  Own() = std::move(v);
  UseOwn();
  return *this;
}

std::vector<TDBValue> TRecordValues::Take() {
  std::vector<TDBValue> out;
  if (FPlaced) {
    out.assign(std::make_move_iterator(begin()), std::make_move_iterator(end()));
    DropPlaced();
  } else if (FOwn) {
    out = std::move(*FOwn);
  }
  FOwn.reset();
  UseOwn();
  return out;
}

// ---------------------------------------------------------------------------
// TRecordArena

namespace {

constexpr size_t kRecordAlign = TRecordArena::kAlign;
constexpr size_t kBlockHeader = TRecordArena::kBlockHeader;
constexpr std::align_val_t kBlockAlign{TRecordArena::kLine};
static_assert(sizeof(TRecordBlock) <= kBlockHeader);
// Blocks of one size, so that a freed block can serve any later one.
constexpr size_t kBlockSize = (size_t(64) << 10) - kBlockHeader;
static_assert(alignof(TRecordData) <= kRecordAlign && alignof(TDBValue) <= kRecordAlign);
static_assert(sizeof(TRecordData) <= 64, "a record's own fields fill one cache line");

// Freed blocks kept for the next records of this thread: reading a query
// again, or another one, then writes into memory already mapped instead of
// faulting in fresh pages. At most kKeptBlocks (64 MB) are kept, in a list
// through the blocks themselves (nothing to destroy at thread exit, so a
// record freed late in the program's end finds the list intact).
constexpr size_t kKeptBlocks = 1024;
thread_local TRecordBlock* FreeBlocks = nullptr;
thread_local size_t FreeBlockCount = 0;

TRecordBlock* NewBlock(size_t size) {
  TRecordBlock* b;
  if (size == kBlockSize && FreeBlocks) {
    b = FreeBlocks;
    FreeBlocks = b->NextFree;
    --FreeBlockCount;
  } else {
    b = static_cast<TRecordBlock*>(::operator new(kBlockHeader + size, kBlockAlign));
  }
  b->Refs = 1;
  b->Used = 0;
  b->Size = size;
  return b;
}

void ReleaseBlock(TRecordBlock* b) {
  if (--b->Refs != 0) return;
  if (b->Size == kBlockSize && FreeBlockCount < kKeptBlocks) {
    b->NextFree = FreeBlocks;
    FreeBlocks = b;
    ++FreeBlockCount;
  } else {
    ::operator delete(b, kBlockAlign);
  }
}

}  // namespace

void TRecordData::operator delete(TRecordData* rec, std::destroying_delete_t) {
  TRecordBlock* block = rec->Block;
  rec->~TRecordData();
  if (block) ReleaseBlock(block);
  else ::operator delete(rec);
}

void TRecordArena::Fill(TRecordData* rec, std::vector<TDBValue>& values) {
  rec->Values.PlaceMoved(ValuesOf(rec), values);
}

void TRecordArena::NextBlock(size_t bytes) {
  Reset();
  FBlock = NewBlock(std::max(kBlockSize, bytes));
}

void TRecordArena::Reset() {
  if (FBlock) ReleaseBlock(FBlock);
  FBlock = nullptr;
}

// ---------------------------------------------------------------------------
// TRecordStore

TRecordData* TRecordStore::Insert(std::unique_ptr<TRecordData> rec, const TRecordData* before) {
  if (!before) return Add(std::move(rec));
  Compact();
  size_t at = before->StoreSlot;
  if (at >= Records.size() || Records[at].get() != before) return Add(std::move(rec));
  TRecordData* raw = rec.get();
  Records.insert(Records.begin() + std::ptrdiff_t(at), std::move(rec));
  for (size_t i = at; i < Records.size(); ++i) Records[i]->StoreSlot = Cardinal(i);
  return raw;
}

void TRecordStore::Discard(TRecordData* rec) {
  size_t at = rec->StoreSlot;
  if (at >= Records.size() || Records[at].get() != rec) {
    // Not where it says it is (a list replaced without renumbering).
    Renumber();
    at = rec->StoreSlot;
    if (at >= Records.size() || Records[at].get() != rec) return;
  }
  Records[at].reset();
  ++Holes;
  if (Holes > Records.size() - Holes) Compact();
}

void TRecordStore::Compact() {
  if (Holes == 0) return;
  Records.erase(std::remove(Records.begin(), Records.end(), nullptr), Records.end());
  Holes = 0;
  for (size_t i = 0; i < Records.size(); ++i) Records[i]->StoreSlot = Cardinal(i);
}

void TRecordStore::Clear() {
  // Freeing a record reads its first line and nothing more (its values only
  // when they hold memory): the lines of the records a little ahead are
  // fetched meanwhile, instead of one record's wait after another's.
  constexpr size_t kAhead = 16;
  const size_t n = Records.size();
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n)
      if (TRecordData* ahead = Records[i + kAhead].get()) __builtin_prefetch(ahead, 1);
    Records[i].reset();
  }
  Records.clear();
  Holes = 0;
  Arena.Reset();
}

void TRecordStore::Renumber() {
  Holes = 0;
  for (size_t i = 0; i < Records.size(); ++i) {
    if (Records[i]) Records[i]->StoreSlot = Cardinal(i);
    else ++Holes;
  }
  Compact();
}

// ---------------------------------------------------------------------------
// TRecordView

namespace {
inline Integer LowBit(Integer i) { return i & -i; }
}  // namespace

void TRecordView::Assign(std::vector<TRecordData*> records) {
  FSlots = std::move(records);
  FLive = Integer(FSlots.size());
  FHoles = 0;
  FTree.clear();
  FSlotIndexValid = false;
}

void TRecordView::Clear() { Assign({}); }

// Fenwick tree over the slots: FTree[i] counts the shown records of the
// slots (i - LowBit(i), i], numbered from 1.
void TRecordView::BuildTree() const {
  Integer n = Integer(FSlots.size());
  FTree.assign(size_t(n) + 1, 0);
  for (Integer i = 1; i <= n; ++i) {
    FTree[size_t(i)] += FSlots[size_t(i - 1)] ? 1 : 0;
    Integer j = i + LowBit(i);
    if (j <= n) FTree[size_t(j)] += FTree[size_t(i)];
  }
}

Integer TRecordView::LiveBefore(Integer slot) const {
  if (FHoles == 0) return slot;
  Integer sum = 0;
  for (Integer i = slot; i > 0; i -= LowBit(i)) sum += FTree[size_t(i)];
  return sum;
}

Integer TRecordView::SlotAt(Integer pos) const {
  // The slot of the (pos + 1)-th shown record: descend the tree.
  Integer n = Integer(FSlots.size());
  Integer step = 1;
  while (step * 2 <= n) step *= 2;
  Integer idx = 0, rest = pos + 1;
  for (; step > 0; step /= 2) {
    if (idx + step <= n && FTree[size_t(idx + step)] < rest) {
      idx += step;
      rest -= FTree[size_t(idx)];
    }
  }
  return idx;
}

void TRecordView::BuildSlotIndex() const {
  UInt64 maxId = 0;
  for (TRecordData* r : FSlots)
    if (r) maxId = std::max(maxId, r->Id);
  FSlotById.assign(size_t(maxId) + 1, 0);
  for (size_t i = 0; i < FSlots.size(); ++i)
    if (FSlots[i]) FSlotById[size_t(FSlots[i]->Id)] = Integer(i) + 1;
  FSlotIndexValid = true;
}

Integer TRecordView::PosOfId(UInt64 id) const {
  if (!FSlotIndexValid) BuildSlotIndex();
  if (id >= FSlotById.size() || FSlotById[size_t(id)] == 0) return -1;
  return LiveBefore(FSlotById[size_t(id)] - 1);
}

void TRecordView::Insert(Integer pos, TRecordData* rec) {
  pos = std::clamp(pos, Integer(0), FLive);
  if (pos < FLive) {
    // In the middle: the slots after it move, so the view is made anew.
    Squeeze();
    FSlots.insert(FSlots.begin() + pos, rec);
    ++FLive;
    FSlotIndexValid = false;
    return;
  }
  FSlots.push_back(rec);
  ++FLive;
  Integer n = Integer(FSlots.size());
  if (FHoles > 0) {
    // The new tree node counts its own slot and the slots it covers.
    FTree.push_back(1 + LiveBefore(n - 1) - LiveBefore(n - LowBit(n)));
  }
  if (FSlotIndexValid) {
    if (rec->Id >= FSlotById.size()) FSlotById.resize(size_t(rec->Id) + 1, 0);
    FSlotById[size_t(rec->Id)] = n;
  }
}

bool TRecordView::Remove(const TRecordData* rec) {
  if (!FSlotIndexValid) BuildSlotIndex();
  if (rec->Id >= FSlotById.size() || FSlotById[size_t(rec->Id)] == 0) return false;
  Integer slot = FSlotById[size_t(rec->Id)] - 1;
  if (FSlots[size_t(slot)] != rec) return false;
  if (FHoles == 0) BuildTree();
  FSlots[size_t(slot)] = nullptr;
  FSlotById[size_t(rec->Id)] = 0;
  --FLive;
  ++FHoles;
  for (Integer i = slot + 1; i <= Integer(FSlots.size()); i += LowBit(i)) --FTree[size_t(i)];
  if (FHoles > FLive) Squeeze();
  return true;
}

void TRecordView::Squeeze() {
  if (FHoles == 0) return;
  FSlots.erase(std::remove(FSlots.begin(), FSlots.end(), nullptr), FSlots.end());
  FHoles = 0;
  FTree.clear();
  FSlotIndexValid = false;
}
