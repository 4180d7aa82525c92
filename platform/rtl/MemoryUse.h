// The memory the process holds and the share of the machine's memory one
// run of a report or a script may take. Report runs and script runs bound
// what they hold with these (TMemoryMark): what the run itself holds, not
// what the process grew by, so the bound holds whatever ran before.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "System.h"

// The private memory the process has in memory, in bytes (its resident
// pages less those of files and shared memory); 0 when the system cannot
// say. Read from Linux directly: some ten microseconds a call.
Int64 ProcessMemoryInUse();

// The bytes the process's heap has handed out and not taken back, over all
// threads: what the program's objects, texts and lists hold, without the
// free memory the heap keeps for later.
Int64 HeapMemoryInUse();

// The heap the program's C++ code takes (operator new, HeapEpochs.cpp)
// and its memory streams take (THeapBlock), known by the epoch each block
// (each piece of a stream's block) was taken in: every memory mark begins an
// epoch (TMemoryMark::Now). HeapTakenSince gives the bytes still held of
// the blocks taken in Epoch and later ones, -1 when Epoch is too old to be
// told apart from those before it (some hundreds of marks ago);
// HeapTakenInAll those of every epoch. Both add up a few hundred counters.
// What the C library's own callers take (SQLite, zlib, libjpeg) is the
// rest of HeapMemoryInUse.
void HeapEpochBegins(Int64 Epoch);
Int64 HeapTakenSince(Int64 Epoch);
Int64 HeapTakenInAll();
// Begins an epoch as a mark does, measuring nothing, and gives it: work
// that takes only the C++ heap (a script's compile) is weighed by
// HeapTakenSince of it, a sum of counters.
Int64 BeginHeapEpoch();

// A block of the C heap that grows and shrinks in place (realloc, which
// moves a large block by remapping its pages instead of copying them: a
// memory stream written a little at a time), counted with the C++ blocks
// by the epochs its bytes were taken in: what it grew by in an epoch is
// that epoch's while the block holds it, whatever it held before, so a run
// that grows an older block is charged its growth and one that frees an
// older block gains no room by it. Bytes given back are the newest first.
class THeapBlock {
 public:
  THeapBlock() = default;
  ~THeapBlock() { Resize(0); }
  THeapBlock(const THeapBlock&) = delete;
  THeapBlock& operator=(const THeapBlock&) = delete;
  void* Data() const { return FData; }
  // Makes the block Bytes long, keeping what it holds up to there (0 frees
  // it); false, and the block as it was, when the heap has no room.
  bool Resize(size_t Bytes);

 private:
  void* FData = nullptr;
  Int64 FBytes = 0;   // what the heap counts for the block
  // What each epoch gave the block, (epoch, bytes) in the order taken; the
  // epochs too old to tell apart (HeapTakenSince) share the first piece.
  std::vector<std::pair<uint32_t, Int64>> FPieces;
};

// The bytes the process has committed outside its heap: pictures' pixels,
// the system's own objects and heaps. Walks the address space: some
// hundreds of microseconds, a millisecond or more in a process of many
// regions (the program with its windows, fonts and libraries).
Int64 MemoryOutsideTheHeap();

// The bytes of the shared memory the process made and holds attached: the
// surfaces the windows it shows are drawn into (some megabytes a window),
// which neither its heap nor its committed memory counts.
Int64 SharedSurfaceMemory();

// Memory outside the heap whose owner tells when it is taken and when it is
// let go: a bitmap's pixels. A run is charged exactly what it took of such
// memory and still holds (TMemoryMark): freeing pixels that were taken
// before the run began neither gives the run room nor refunds what it took.
// Set says the owner now holds Bytes taken just now (0: none); the memory
// is let go with the object.
class TTrackedMemory {
 public:
  TTrackedMemory() = default;
  ~TTrackedMemory() { Set(0); }
  TTrackedMemory(const TTrackedMemory&) = delete;
  TTrackedMemory& operator=(const TTrackedMemory&) = delete;
  void Set(Int64 Bytes);

 private:
  Int64 FBytes = 0;
  Int64 FBorn = 0;   // the marks' count when it was taken
};

// The memory a run holds, measured from a mark taken when it began: the
// blocks of the heap taken since and still held, what the process
// committed outside its heap meanwhile, the pixels the run took and still
// holds (TTrackedMemory) and the window surfaces made since and still
// there. Memory an earlier run freed and the heap kept counts when the run
// takes it again, though the process does not grow. What the run took of
// the heap through the class library (C++ blocks, memory streams'
// blocks), the pixels and the surfaces count while they last, whatever
// older memory the run frees.
//
// The rest is weighed as a whole: the heap that SQLite, zlib, libjpeg and
// the display's libraries take for themselves, and what Wine commits
// outside the heap for the system's own objects. All of it the run takes
// counts, and less of it held than at the mark moves the mark down, so a
// run gains room there only by freeing older memory of that kind, and
// little of it is a run's to free: SQLite's is the page caches and schemas
// of the connections the program keeps open for its whole life, a few
// megabytes each at their cache size, a statement's working memory going
// with the statement; zlib's and libjpeg's last for the call that
// decodes; Wine's structures of windows, fonts and drawing objects are
// some kilobytes an object, and the large pieces it holds for the class
// library, bitmaps' pixels (TTrackedMemory) and window surfaces, are told
// apart by when they were taken. A run cannot pass its bound by more than
// those few megabytes.
//
// A measure walks the heap's free pieces (microseconds in a tidy heap,
// hundreds of milliseconds in one that keeps hundreds of thousands of
// pieces) and the address space (some hundreds of microseconds, a
// millisecond or more in the program). Every measure is therefore paced by
// what the last one cost (on this thread, whichever mark took it): the
// next comes once the work since paid 32 times for it (MeasurePaidFor),
// and checks that come sooner use the last measure's figures.
struct TMemoryMark {
  Int64 HeapInUse = 0;  // HeapMemoryInUse less HeapTakenInAll (moved down as below)
  Int64 HeapTaken = 0;  // HeapTakenInAll (moved down as below, where Born is too old to tell)
  Int64 Outside = 0;    // MemoryOutsideTheHeap less the pixels tracked (moved down as below)
  Int64 Tracked = 0;    // the pixels tracked (TTrackedMemory) then
  Int64 Process = 0;    // ProcessMemoryInUse
  Int64 Born = 0;       // the marks' count: pixels taken since are the run's
  // The window surfaces there then, by their ids.
  struct TSurface {
    int Id = 0;
    Int64 Bytes = 0;
  };
  std::vector<TSurface> Surfaces;
  // A mark of the memory now: measured, or, while the last measure is not
  // yet paid for and the process has kept its size since, that measure's
  // figures.
  static TMemoryMark Now();
  // Measures: what was taken since this mark and is still held, at least
  // 0. Less held than at the mark (in the C library's share of the heap,
  // outside it) moves the mark down to it (memory older than the run that
  // the run freed is not the run's room); the heap's C++ blocks, pixels
  // and surfaces are known by when they were taken, so what the run took
  // of them counts while it lasts, whatever older ones it frees.
  Int64 HeldSince();
  // The same from the last measure's figures, measuring nothing.
  Int64 HeldAtLastMeasure();
  // Whether the time since the last measure came to 32 times what that
  // measure took, so that measuring stays a small share of a run's work.
  static bool MeasurePaidFor();
  // Whether a check that asks for Bytes more under Limit must measure,
  // Given bytes (requests granted, values counted) having come since the
  // last measure: when that measure is paid for, or when its figure
  // (HeldAtLastMeasure) plus Given leaves no room for Bytes. Otherwise
  // that figure plus Given stands for what the run holds: what was
  // granted unmeasured counts in full until the next measure, and nothing
  // is refused but on a measure.
  bool MeasureDue(Int64 Bytes, Int64 Limit, Int64 Given);

 private:
  Int64 HeldAt(const TMemoryMark& Now);
};

// The measures (walks over the heap's pieces) taken on this thread so far.
Int64 MemoryMeasuresTaken();

// What a run may take at most: a quarter of the machine's physical memory,
// and never less than 256 MB.
Int64 MachineMemoryBound();

// What is left before a running script next asks the process what it
// holds: the script charges its loop passes and routine bodies (one each),
// Variants the texts and array elements they are given or copied (one per
// kilobyte), since a run that copies values in a loop takes memory without
// any call that could count it. Only the thread that runs scripts measures;
// relaxed updates from other threads may be lost, which only delays a
// measure.
extern std::atomic<Int64> MemoryMeasureBudget [[gnu::visibility("hidden")]];
inline void ChargeMemoryBudget(Int64 Units) {
  MemoryMeasureBudget.store(MemoryMeasureBudget.load(std::memory_order_relaxed) - Units, std::memory_order_relaxed);
}
// The bytes counted since the running script last measured (Variants'
// texts and arrays, requests below a megabyte): measures come once paid
// for (TMemoryMark::MeasurePaidFor), and sooner once these come to a 64th
// of the run's bound.
extern std::atomic<Int64> MemoryBytesUnmeasured [[gnu::visibility("hidden")]];
inline void CountUnmeasuredBytes(Int64 Bytes) {
  MemoryBytesUnmeasured.store(MemoryBytesUnmeasured.load(std::memory_order_relaxed) + Bytes, std::memory_order_relaxed);
}
inline void CountVariantBytes(UInt64 Bytes) {
  if (Bytes >= 1024) {
    ChargeMemoryBudget(Int64(Bytes >> 10));
    CountUnmeasuredBytes(Int64(Bytes));
  }
}
