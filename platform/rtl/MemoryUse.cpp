#include "MemoryUse.h"

#include <malloc.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>

std::atomic<Int64> MemoryMeasureBudget{0};

Int64 ProcessMemoryInUse() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return Int64(counters.PagefileUsage ? counters.PagefileUsage : counters.WorkingSetSize);
}

// The C library's heap, which every C++ allocation of the program goes to:
// what its arenas have handed out (and took from the system) plus its
// separately mapped blocks.
Int64 HeapMemoryInUse() {
  const struct mallinfo2 info = mallinfo2();
  return Int64(info.uordblks) + Int64(info.hblkhd);
}

TMemoryMark TMemoryMark::Now() {
  const struct mallinfo2 info = mallinfo2();
  TMemoryMark m;
  m.HeapInUse = Int64(info.uordblks) + Int64(info.hblkhd);
  m.HeapTaken = Int64(info.arena) + Int64(info.hblkhd);
  m.Process = ProcessMemoryInUse();
  return m;
}

namespace {
Int64 SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

bool TMemoryMark::MeasurePaidFor() const { return SteadyNanoseconds() - FMeasuredAt >= 32 * FMeasureCost; }

Int64 TMemoryMark::HeldSince() {
  const Int64 started = SteadyNanoseconds();
  const TMemoryMark now = Now();
  FMeasuredAt = SteadyNanoseconds();
  FMeasureCost = FMeasuredAt - started;
  // Memory older than the run that the run frees (an earlier report's
  // script values, objects an earlier run kept) is no room for the run to
  // fill: a measure that finds less held than at the mark moves the mark
  // down to it, so that what the run builds afterwards counts in full.
  if (now.HeapInUse < HeapInUse) HeapInUse = now.HeapInUse;
  // The process's growth beside its heap's: memory outside the heap. It
  // falls short of that while the heap holds blocks it took and nobody has
  // written yet (a list grown past a doubling): such a shortfall lasts
  // only until they are written or given back, and is not carried into
  // the mark, where it would hide memory taken later.
  const Int64 outside = now.Process > 0 && Process > 0 ? (now.Process - Process) - (now.HeapTaken - HeapTaken) : 0;
  return now.HeapInUse - HeapInUse + std::max<Int64>(outside, 0);
}

Int64 MachineMemoryBound() {
  static const Int64 bound = [] {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    Int64 physical = Int64(4) << 30;  // when the machine does not say
    if (GlobalMemoryStatusEx(&status) && status.ullTotalPhys > 0) physical = Int64(status.ullTotalPhys);
    return std::max<Int64>(physical / 4, Int64(256) << 20);
  }();
  return bound;
}
