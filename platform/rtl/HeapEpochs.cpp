// The program's own operator new and delete: every block C++ code takes
// from the heap is known by the epoch it was taken in (a run's memory mark
// begins one, TMemoryMark::Now), so that a run is charged exactly the heap
// it took and still holds, whatever older blocks it frees meanwhile
// (HeapTakenSince). A block carries its epoch and its size in front of it;
// the live bytes of the last kEpochs epochs are counted one by one, older
// ones together. Blocks that grow in place (THeapBlock: the memory
// streams') are counted with them, by what each epoch gave them.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "MemoryUse.h"

namespace {
struct alignas(16) TBlockHead {
  uint64_t Bytes;    // what the heap counts for the block: its whole piece
  uint32_t Epoch;
  uint32_t Unused;
};
static_assert(sizeof(TBlockHead) == 16, "blocks stay aligned as the heap aligns them");

constexpr uint32_t kEpochs = 256;
// Zero before any code runs (static storage), so blocks taken while the
// program starts are counted too.
std::atomic<int64_t> gLive[kEpochs];
std::atomic<int64_t> gOlder{0};   // of epochs that left the ring
std::atomic<uint32_t> gEpoch{0};

void* Take(size_t Size) noexcept {
  if (Size > SIZE_MAX - sizeof(TBlockHead)) return nullptr;
  auto* head = static_cast<TBlockHead*>(std::malloc(Size + sizeof(TBlockHead)));
  if (!head) return nullptr;
  // The heap's own count (HeapMemoryInUse) takes the whole piece: what it
  // hands out and the word in front of it.
  const uint32_t epoch = gEpoch.load(std::memory_order_relaxed);
  head->Bytes = malloc_usable_size(head) + sizeof(size_t);
  head->Epoch = epoch;
  gLive[epoch % kEpochs].fetch_add(int64_t(head->Bytes), std::memory_order_relaxed);
  return head + 1;
}

// Bytes of Epoch's given back.
void Untake(uint32_t Epoch, int64_t Bytes) noexcept {
  if (gEpoch.load(std::memory_order_relaxed) - Epoch < kEpochs)
    gLive[Epoch % kEpochs].fetch_sub(Bytes, std::memory_order_relaxed);
  else
    gOlder.fetch_sub(Bytes, std::memory_order_relaxed);
}

void Give(void* Block) noexcept {
  if (!Block) return;
  auto* head = static_cast<TBlockHead*>(Block) - 1;
  Untake(head->Epoch, int64_t(head->Bytes));
  std::free(head);
}

void* TakeOrThrow(size_t Size) {
  for (;;) {
    if (void* block = Take(Size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}
}  // namespace

void HeapEpochBegins(Int64 Epoch) {
  const uint32_t epoch = uint32_t(Epoch);
  // The slot the new epoch takes held the epoch kEpochs before it: its
  // blocks count with the older ones from now on.
  gOlder.fetch_add(gLive[epoch % kEpochs].exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
  gEpoch.store(epoch, std::memory_order_relaxed);
}

Int64 HeapTakenSince(Int64 Epoch) {
  const uint32_t now = gEpoch.load(std::memory_order_relaxed), since = uint32_t(Epoch);
  if (now - since >= kEpochs) return -1;
  int64_t bytes = 0;
  for (uint32_t e = since;; ++e) {
    bytes += gLive[e % kEpochs].load(std::memory_order_relaxed);
    if (e == now) break;
  }
  return bytes > 0 ? bytes : 0;
}

Int64 HeapTakenInAll() {
  int64_t bytes = gOlder.load(std::memory_order_relaxed);
  for (const auto& live : gLive) bytes += live.load(std::memory_order_relaxed);
  return bytes > 0 ? bytes : 0;
}

bool THeapBlock::Resize(size_t Bytes) {
  if (Bytes == 0) {
    std::free(FData);
    FData = nullptr;
    for (const auto& piece : FPieces) Untake(piece.first, piece.second);
    FPieces.clear();
    FBytes = 0;
    return true;
  }
  // (Room for a piece more first: once the block moved, nothing may fail.)
  FPieces.reserve(FPieces.size() + 1);
  void* block = std::realloc(FData, Bytes);
  if (!block) return false;
  FData = block;
  // The heap counts the whole piece, as for the C++ blocks.
  const int64_t bytes = int64_t(malloc_usable_size(block) + sizeof(size_t));
  const uint32_t now = gEpoch.load(std::memory_order_relaxed);
  if (bytes > FBytes) {
    // Grown: the growth is this epoch's. Pieces of epochs that left the
    // ring are all counted together: they become one.
    while (FPieces.size() >= 2 && now - FPieces[0].first >= kEpochs && now - FPieces[1].first >= kEpochs) {
      FPieces[1].second += FPieces[0].second;
      FPieces.erase(FPieces.begin());
    }
    gLive[now % kEpochs].fetch_add(bytes - FBytes, std::memory_order_relaxed);
    if (!FPieces.empty() && FPieces.back().first == now) FPieces.back().second += bytes - FBytes;
    else FPieces.emplace_back(now, bytes - FBytes);
  } else {
    // Shrunk: the newest bytes go first, so that what an epoch gave the
    // block and took back again counts no more.
    for (int64_t left = FBytes - bytes; left > 0;) {
      auto& piece = FPieces.back();
      const int64_t given = std::min(left, piece.second);
      Untake(piece.first, given);
      left -= given;
      if ((piece.second -= given) == 0) FPieces.pop_back();
    }
  }
  FBytes = bytes;
  return true;
}

// Only the two that every other form goes through (the C++ library's own
// array, sized and nothrow forms call these), and weak, so that a test
// that counts allocations with its own pair keeps it.
[[gnu::weak]] void* operator new(size_t Size) { return TakeOrThrow(Size); }
[[gnu::weak]] void operator delete(void* Block) noexcept { Give(Block); }
