// The memory the process holds and the share of the machine's memory one
// run of a report or a script may take. Report runs and script runs bound
// what they hold with these, measured as the growth of the process since
// the run began.
#pragma once
#include <atomic>

#include "System.h"

// The private memory the process has committed, in bytes (the pages it has
// in memory where the system does not tell that); 0 when the system cannot
// say. A few microseconds a call.
Int64 ProcessMemoryInUse();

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
