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

// The memory a run holds, measured from a mark taken when it began: what
// the heap handed out since and did not take back, plus what the process
// took outside its heap meanwhile (pictures' pixels, system objects).
// Memory an earlier run freed and the heap kept is neither, though the run
// may reuse it without the process growing. Some microseconds a measure
// (more when the heap keeps many free pieces).
struct TMemoryMark {
  Int64 HeapInUse = 0;   // HeapMemoryInUse
  Int64 HeapTaken = 0;   // what the heap took from the system
  Int64 Process = 0;     // ProcessMemoryInUse
  static TMemoryMark Now();
  // What was taken since this mark and is still held, at least 0. A
  // measure that finds less held than the mark moves the mark down to it
  // (memory older than the run that the run freed is not the run's room).
  Int64 HeldSince();
  // Whether the time since the last measure (HeldSince) came to 32 times
  // what that measure took: the heap adds up its free pieces at every
  // measure, microseconds in a tidy heap, tens of milliseconds in one that
  // keeps a million pieces, and a run that measures as it goes may wait
  // for this so that measuring stays a small share of its work.
  bool MeasurePaidFor() const;

 private:
  // When the last measure ended and what it took (steady clock, ns).
  Int64 FMeasuredAt = 0;
  Int64 FMeasureCost = 0;
};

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
inline void CountVariantBytes(UInt64 Bytes) {
  if (Bytes >= 1024) ChargeMemoryBudget(Int64(Bytes >> 10));
}
