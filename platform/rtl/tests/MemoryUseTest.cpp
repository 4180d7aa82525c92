// What a run holds, measured from a mark taken when it began: the heap's
// share and the memory the process holds outside its heap.
#include <windows.h>

#include <cstring>
#include <vector>

#include "MemoryUse.h"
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
}  // namespace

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
