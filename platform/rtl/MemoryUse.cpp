#include "MemoryUse.h"

#include <malloc.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

std::atomic<Int64> MemoryMeasureBudget{0};
std::atomic<Int64> MemoryBytesUnmeasured{0};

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

// What the system's own allocations committed (VirtualAlloc and what stands
// on it: device-independent bitmaps, the system's heaps, thread stacks).
// The C library's heap takes its pages from Linux directly: Wine does not
// know them as memory of the process, so they are not among these.
Int64 MemoryOutsideTheHeap() {
  Int64 committed = 0;
  MEMORY_BASIC_INFORMATION region;
  const char* at = nullptr;
  while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) committed += Int64(region.RegionSize);
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return committed;
}

namespace {
Int64 SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The figures a measure walks the heap and the address space for.
TMemoryMark Walk() {
  TMemoryMark m;
  m.HeapInUse = HeapMemoryInUse();
  m.Outside = MemoryOutsideTheHeap();
  m.Process = ProcessMemoryInUse();
  return m;
}

// The last measure on this thread: its figures, when it ended and what it
// took (steady clock, ns). Runs measure on the thread they run on.
struct TLastMeasure {
  TMemoryMark Figures;
  Int64 EndedAt = 0;
  Int64 Cost = 0;
  bool Taken = false;
  Int64 Count = 0;
};
thread_local TLastMeasure tLast;

const TMemoryMark& Measure() {
  const Int64 started = SteadyNanoseconds();
  tLast.Figures = Walk();
  tLast.EndedAt = SteadyNanoseconds();
  tLast.Cost = tLast.EndedAt - started;
  tLast.Taken = true;
  ++tLast.Count;
  return tLast.Figures;
}

// A mark may take the last measure's figures for memory that came and went
// while it was not yet paid for; a process grown or shrunk by more than
// this since is measured again.
constexpr Int64 kMarkSlack = Int64(1) << 20;
}  // namespace

Int64 MemoryMeasuresTaken() { return tLast.Count; }

bool TMemoryMark::MeasurePaidFor() { return SteadyNanoseconds() - tLast.EndedAt >= 32 * tLast.Cost; }

TMemoryMark TMemoryMark::Now() {
  // Marks come at the start of every run (a report's script, its engine,
  // each script handler a window fires): right after a measure they take
  // its figures, unless the process changed its size since.
  if (tLast.Taken && !MeasurePaidFor() && std::abs(ProcessMemoryInUse() - tLast.Figures.Process) <= kMarkSlack)
    return tLast.Figures;
  return Measure();
}

Int64 TMemoryMark::HeldAt(const TMemoryMark& now) {
  // Memory older than the run that the run frees (an earlier report's
  // script values, objects an earlier run kept, its pictures) is no room
  // for the run to fill: a measure that finds less held than at the mark
  // moves the mark down to it, so that what the run builds afterwards
  // counts in full. Heap an earlier run freed and the run reuses counts
  // as what the heap hands out, whether its pages stayed in memory or the
  // system took them back meanwhile.
  if (now.HeapInUse < HeapInUse) HeapInUse = now.HeapInUse;
  if (now.Outside < Outside) Outside = now.Outside;
  return now.HeapInUse - HeapInUse + now.Outside - Outside;
}

Int64 TMemoryMark::HeldSince() { return HeldAt(Measure()); }

Int64 TMemoryMark::HeldAtLastMeasure() { return tLast.Taken ? HeldAt(tLast.Figures) : HeldSince(); }

bool TMemoryMark::MeasureDue(Int64 Bytes, Int64 Limit, Int64 Given) {
  return MeasurePaidFor() || Bytes > Limit - (HeldAtLastMeasure() + Given);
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
