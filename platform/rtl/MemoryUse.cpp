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

namespace {
Int64 SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The figures a measure walks the heap for.
TMemoryMark Walk() {
  const struct mallinfo2 info = mallinfo2();
  TMemoryMark m;
  m.HeapInUse = Int64(info.uordblks) + Int64(info.hblkhd);
  m.HeapTaken = Int64(info.arena) + Int64(info.hblkhd);
  m.Process = ProcessMemoryInUse();
  m.HeapMarked = m.HeapInUse;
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
  // script values, objects an earlier run kept) is no room for the run to
  // fill: a measure that finds less held than at the mark moves the mark
  // down to it, so that what the run builds afterwards counts in full.
  if (now.HeapInUse < HeapInUse) HeapInUse = now.HeapInUse;
  // The process's growth beside its heap's: memory outside the heap. The
  // heap grew by what it took from the system, or by what it handed out
  // where it handed out pages it had kept and the system had taken back
  // (written again, they count once, not also as the process's growth).
  // The figure falls short while the heap holds blocks it took and nobody
  // has written yet (a list grown past a doubling): such a shortfall lasts
  // only until they are written or given back, and is not carried into the
  // mark, where it would hide memory taken later.
  const Int64 heapGrown = std::max(now.HeapTaken - HeapTaken, now.HeapInUse - HeapMarked);
  const Int64 outside = now.Process > 0 && Process > 0 ? now.Process - Process - heapGrown : 0;
  return now.HeapInUse - HeapInUse + std::max<Int64>(outside, 0);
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
