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

// Bytes of texts and array elements that Variants were given or copied, as
// they were made (never less when they are freed). A run that copies values
// in a loop takes memory without any call that could count it; the run asks
// the process what it holds each time this count has grown by a step. Only
// the thread that runs scripts reads it; relaxed updates from other threads
// may be lost, which only delays a measure.
extern std::atomic<UInt64> VariantBytesMade;
inline void CountVariantBytes(UInt64 Bytes) {
  VariantBytesMade.store(VariantBytesMade.load(std::memory_order_relaxed) + Bytes, std::memory_order_relaxed);
}
