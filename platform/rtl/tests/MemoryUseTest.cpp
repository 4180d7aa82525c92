// What a run holds, measured from a mark taken when it began: the heap's
// share and the memory the process holds outside its heap.
#include <windows.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MemoryUse.h"
#include "ProcessMemory.h"
#include "Streams.h"
#include "gtest.h"

namespace {
constexpr Int64 kMB = Int64(1) << 20;

// Memory outside the heap, as pictures' pixels take it: pages of the
// system's, every one of them written.
struct OutsideTheHeap {
  explicit OutsideTheHeap(Int64 Bytes) : Size(SIZE_T(Bytes)) {
    Block = VirtualAlloc(nullptr, Size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (Block) std::memset(Block, 0x5A, Size);
  }
  ~OutsideTheHeap() {
    if (Block) VirtualFree(Block, 0, MEM_RELEASE);
  }
  SIZE_T Size;
  void* Block = nullptr;
};

// Heap in pieces of a megabyte, every byte written, freed with the object.
struct HeapPieces {
  explicit HeapPieces(Int64 Bytes) {
    for (Int64 i = 0; i < Bytes / kMB; ++i) {
      Pieces.push_back(std::malloc(size_t(kMB)));
      if (Pieces.back()) std::memset(Pieces.back(), 0x3C, size_t(kMB));
    }
  }
  ~HeapPieces() {
    for (void* p : Pieces) std::free(p);
  }
  std::vector<void*> Pieces;
};
}  // namespace

// A run that holds heap and memory outside the heap is charged both, once
// each, whatever an earlier run left in the heap: nothing (the heap takes
// new memory from the system), free memory the heap kept in memory (the
// run reuses it and the process does not grow), or free memory whose pages
// the system took back (the process grows again as the run writes them).
TEST(MemoryMark, ARunIsChargedItsHeapAndTheMemoryOutsideItOnce) {
  enum Earlier { Nothing, FreedAndKept, FreedAndTakenBack };
  const struct {
    const char* Case;
    Earlier Before;
    Int64 Heap, Outside;
  } cases[] = {
      {"memory outside the heap", Nothing, 0, 48 * kMB},
      {"new heap and memory outside it", Nothing, 64 * kMB, 48 * kMB},
      {"heap an earlier run freed, kept in memory", FreedAndKept, 64 * kMB, 48 * kMB},
      {"heap an earlier run freed, its pages taken back", FreedAndTakenBack, 64 * kMB, 48 * kMB},
  };
  for (const auto& c : cases) {
    FreedMemoryKept keep;
    std::unique_ptr<HeapPieces> earlier;
    if (c.Before != Nothing) earlier = std::make_unique<HeapPieces>(96 * kMB);
    // The earlier run's pieces, once freed, stay with the heap under a piece
    // still in use (as in a heap of many pieces), and the run reuses them.
    HeapPieces above(2 * kMB);
    const Int64 taken = Int64(mallinfo2().arena), process = ProcessMemoryInUse();
    earlier.reset();
    if (c.Before == FreedAndTakenBack) malloc_trim(0);
    if (c.Before != Nothing) {
      ASSERT_GE(Int64(mallinfo2().arena), taken - 8 * kMB) << c.Case << ": the heap gave its memory back";
      if (c.Before == FreedAndKept)
        ASSERT_GE(ProcessMemoryInUse(), process - 8 * kMB) << c.Case;
      else
        ASSERT_LE(ProcessMemoryInUse(), process - 64 * kMB) << c.Case << ": the pages were not taken back";
    }
    TMemoryMark mark = TMemoryMark::Now();
    HeapPieces heap(c.Heap);
    OutsideTheHeap outside(c.Outside);
    ASSERT_TRUE(c.Outside == 0 || outside.Block) << c.Case;
    const Int64 held = mark.HeldSince();
    EXPECT_GE(held, c.Heap + c.Outside - 8 * kMB) << c.Case << ": " << held / kMB << " MB";
    EXPECT_LE(held, c.Heap + c.Outside + 8 * kMB) << c.Case << ": " << held / kMB << " MB";
  }
}

// A list grown past a doubling holds a block whose second half the heap
// took and nobody has written yet: for a moment the process grew less than
// its heap, which is no memory given back. A run that measured then, freed
// the list and went on to hold memory outside the heap (pictures) is
// charged that memory in full, neither less (the shortfall carried into
// the mark once hid every later picture) nor more.
TEST(MemoryMark, AShortfallOfOneMeasureIsNotCarriedIntoTheMark) {
  TMemoryMark mark = TMemoryMark::Now();
  {
    // 2^23 + 1 entries: a block of 128 MB of which half is written.
    std::vector<Int64> list;
    for (Int64 i = 0; i <= (Int64(1) << 23); ++i) list.push_back(i);
    ASSERT_EQ(list.capacity(), size_t(1) << 24);
    const Int64 held = mark.HeldSince();
    EXPECT_GE(held, 64 * kMB);
    EXPECT_LE(held, 150 * kMB);
  }
  EXPECT_LT(mark.HeldSince(), 16 * kMB);
  OutsideTheHeap pictures(96 * kMB);
  ASSERT_TRUE(pictures.Block);
  const Int64 held = mark.HeldSince();
  EXPECT_GE(held, 88 * kMB);
  EXPECT_LE(held, 112 * kMB);
}

// What a run took of the heap counts while it holds it, whatever older
// memory it frees meanwhile: a run that built 64 MB of texts, then freed
// the 96 MB an earlier run kept, was charged nothing for its own (the mark
// moved down to what was left), and could build as much again. Texts are
// made inside the C++ library (its own allocation of a string's block)
// and by new[] here alike; what the run frees of its own counts no more.
TEST(MemoryMark, WhatARunTookBeforeFreeingOlderHeapStillCounts) {
  FreedMemoryKept keep;
  auto texts = [](Int64 Bytes) {
    std::vector<std::string> t;
    for (Int64 i = 0; i < Bytes / kMB; ++i) t.emplace_back(size_t(kMB), char('a' + i % 26));
    return t;
  };
  std::vector<std::string> earlier = texts(96 * kMB);
  TMemoryMark mark = TMemoryMark::Now();
  std::vector<std::string> own = texts(48 * kMB);
  std::vector<std::unique_ptr<char[]>> arrays;
  for (int i = 0; i < 16; ++i) {
    arrays.emplace_back(new char[size_t(kMB)]);
    std::memset(arrays.back().get(), 0x5A, size_t(kMB));
  }
  earlier.clear();
  earlier.shrink_to_fit();
  Int64 held = mark.HeldSince();
  EXPECT_GE(held, 60 * kMB) << held / kMB << " MB";
  EXPECT_LE(held, 72 * kMB) << held / kMB << " MB";
  own.clear();
  own.shrink_to_fit();
  held = mark.HeldSince();
  EXPECT_GE(held, 12 * kMB) << held / kMB << " MB";
  EXPECT_LE(held, 20 * kMB) << held / kMB << " MB";
}

// A memory stream's block grows in place, and each run is charged what it
// gave the block: a run that makes a stream of 48 MB and grows an older
// one by 16 MB holds 64 MB; the older stream shrunk back gives back the
// run's 16 MB first; the older stream freed gives the run no room.
TEST(MemoryMark, AMemoryStreamIsChargedWhatEachRunGaveIt) {
  auto older = std::make_unique<TMemoryStream>();
  older->SetSize(96 * kMB);
  TMemoryMark mark = TMemoryMark::Now();
  TMemoryStream own;
  own.SetSize(48 * kMB);
  older->SetSize(112 * kMB);
  const struct {
    const char* Step;
    std::function<void()> Do;
    Int64 Held;
  } steps[] = {
      {"an older stream grown", [] {}, 64 * kMB},
      {"the older stream shrunk back", [&] { older->SetSize(96 * kMB); }, 48 * kMB},
      {"the older stream freed", [&] { older.reset(); }, 48 * kMB},
      {"the run's own stream emptied", [&] { own.Clear(); }, 0},
  };
  for (const auto& s : steps) {
    s.Do();
    const Int64 held = mark.HeldSince();
    EXPECT_GE(held, s.Held - 8 * kMB) << s.Step << ": " << held / kMB << " MB";
    EXPECT_LE(held, s.Held + 8 * kMB) << s.Step << ": " << held / kMB << " MB";
  }
}
