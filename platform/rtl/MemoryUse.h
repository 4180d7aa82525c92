// The memory the process holds and the share of the machine's memory one
// run of a report or a script may take. Report runs and script runs bound
// what they hold with these (TMemoryMark): what the run itself holds, not
// what the process grew by, so the bound holds whatever ran before.
#pragma once
#include <atomic>

#include "System.h"

// The private memory the process has committed, in bytes (the pages it has
// in memory where the system does not tell that); 0 when the system cannot
// say. A few microseconds a call.
Int64 ProcessMemoryInUse();

// The bytes the process's heap has handed out and not taken back, over all
// threads: what the program's objects, texts and lists hold, without the
// free memory the heap keeps for later.
Int64 HeapMemoryInUse();

// The bytes the process has committed outside its heap: pictures' pixels,
// the system's own objects and heaps. Walks the address space: a
// millisecond or so.
Int64 MemoryOutsideTheHeap();

// The memory a run holds, measured from a mark taken when it began: what
// the heap handed out since and did not take back, plus what the process
// committed outside its heap meanwhile (pictures' pixels, system objects).
// Memory an earlier run freed and the heap kept counts when the run takes
// it again, though the process does not grow.
//
// A measure walks the heap's free pieces: microseconds in a tidy heap,
// hundreds of milliseconds in one that keeps hundreds of thousands of
// pieces. Every measure is therefore paced by what the last one cost (on
// this thread, whichever mark took it): the next comes once the work since
// paid 32 times for it (MeasurePaidFor), and checks that come sooner use
// the last measure's figures.
struct TMemoryMark {
  Int64 HeapInUse = 0;  // HeapMemoryInUse (moved down as below)
  Int64 Outside = 0;    // MemoryOutsideTheHeap (moved down as below)
  Int64 Process = 0;    // ProcessMemoryInUse
  // A mark of the memory now: measured, or, while the last measure is not
  // yet paid for and the process has kept its size since, that measure's
  // figures.
  static TMemoryMark Now();
  // Measures: what was taken since this mark and is still held, at least
  // 0. Less held than at the mark (in the heap, outside it) moves the mark
  // down to it (memory older than the run that the run freed is not the
  // run's room).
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
