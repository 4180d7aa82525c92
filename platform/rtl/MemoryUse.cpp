#include "MemoryUse.h"

#include <malloc.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

#include "MemoryUse_linux.h"

std::atomic<Int64> MemoryMeasureBudget{0};
std::atomic<Int64> MemoryBytesUnmeasured{0};

Int64 ProcessMemoryInUse() { return memoryuse_linux::ResidentPrivateBytes(); }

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

Int64 SharedSurfaceMemory() {
  std::vector<memoryuse_linux::SharedSegment> segments;
  memoryuse_linux::SharedSegments(segments);
  Int64 bytes = 0;
  for (const auto& s : segments) bytes += s.Bytes;
  return bytes;
}

namespace {
// The pixels tracked (TTrackedMemory), by the marks' count when they were
// taken: a mark is one more in the count, so the pixels a run took are
// those of its mark's count and later ones.
struct TTracked {
  std::mutex Lock;
  std::map<Int64, Int64> BytesBorn;
  Int64 Total = 0;
};
TTracked& Tracked() {
  static TTracked* t = new TTracked;   // (used by bitmaps freed at exit)
  return *t;
}
std::atomic<Int64> MarksMade{1};

Int64 TrackedTotal() {
  TTracked& t = Tracked();
  std::lock_guard<std::mutex> hold(t.Lock);
  return t.Total;
}

Int64 TrackedSince(Int64 Born) {
  TTracked& t = Tracked();
  std::lock_guard<std::mutex> hold(t.Lock);
  Int64 bytes = 0;
  for (auto it = t.BytesBorn.lower_bound(Born); it != t.BytesBorn.end(); ++it) bytes += it->second;
  return bytes;
}

// Pixels are committed in whole pages, as the address space shows them.
Int64 Pages(Int64 Bytes) { return (Bytes + 4095) & ~Int64(4095); }
}  // namespace

void TTrackedMemory::Set(Int64 Bytes) {
  TTracked& t = Tracked();
  std::lock_guard<std::mutex> hold(t.Lock);
  if (FBytes > 0) {
    auto it = t.BytesBorn.find(FBorn);
    if (it != t.BytesBorn.end() && (it->second -= FBytes) <= 0) t.BytesBorn.erase(it);
    t.Total -= FBytes;
  }
  FBytes = Bytes > 0 ? Pages(Bytes) : 0;
  if (FBytes > 0) {
    FBorn = MarksMade.load(std::memory_order_relaxed);
    t.BytesBorn[FBorn] += FBytes;
    t.Total += FBytes;
  }
}

namespace {
Int64 SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The figures a measure walks the heap and the address space for.
TMemoryMark Walk() {
  TMemoryMark m;
  m.HeapTaken = HeapTakenInAll();
  m.HeapInUse = HeapMemoryInUse() - m.HeapTaken;
  m.Outside = MemoryOutsideTheHeap();
  m.Tracked = TrackedTotal();
  m.Outside -= m.Tracked;
  m.Process = ProcessMemoryInUse();
  std::vector<memoryuse_linux::SharedSegment> segments;
  memoryuse_linux::SharedSegments(segments);
  for (const auto& s : segments) m.Surfaces.push_back(TMemoryMark::TSurface{s.Id, s.Bytes});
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

Int64 BeginHeapEpoch() {
  const Int64 born = MarksMade.fetch_add(1, std::memory_order_relaxed) + 1;
  HeapEpochBegins(born);
  return born;
}

bool TMemoryMark::MeasurePaidFor() { return SteadyNanoseconds() - tLast.EndedAt >= 32 * tLast.Cost; }

TMemoryMark TMemoryMark::Now() {
  // Marks come at the start of every run (a report's script, its engine,
  // each script handler a window fires): right after a measure they take
  // its figures, unless the process changed its size since.
  TMemoryMark m = tLast.Taken && !MeasurePaidFor() &&
                          std::abs(ProcessMemoryInUse() - tLast.Figures.Process) <= kMarkSlack
                      ? tLast.Figures
                      : Measure();
  // Pixels and heap blocks taken from now on are the run's.
  m.Born = MarksMade.fetch_add(1, std::memory_order_relaxed) + 1;
  HeapEpochBegins(m.Born);
  return m;
}

Int64 TMemoryMark::HeldAt(const TMemoryMark& now) {
  // Memory older than the run that the run frees (an earlier report's
  // script values, objects an earlier run kept) is no room for the run to
  // fill: a measure that finds less held than at the mark moves the mark
  // down to it, so that what the run builds afterwards counts in full.
  // Heap an earlier run freed and the run reuses counts as what the heap
  // hands out, whether its pages stayed in memory or the system took them
  // back meanwhile. Moving the mark down cannot tell what the run took
  // before such a free from what it freed: the heap's C++ blocks, pixels
  // (most of what a run holds outside the heap) and window surfaces are
  // told apart by when they were taken instead, so a run that builds,
  // frees an earlier run's memory and builds more is charged all it built.
  if (now.HeapInUse < HeapInUse) HeapInUse = now.HeapInUse;
  if (now.Outside < Outside) Outside = now.Outside;
  Int64 taken = HeapTakenSince(Born);
  if (taken < 0) {
    if (now.HeapTaken < HeapTaken) HeapTaken = now.HeapTaken;
    taken = now.HeapTaken - HeapTaken;
  }
  Int64 surfaces = 0;
  for (const TSurface& s : now.Surfaces)
    if (std::none_of(Surfaces.begin(), Surfaces.end(), [&](const TSurface& o) { return o.Id == s.Id; }))
      surfaces += s.Bytes;
  return taken + now.HeapInUse - HeapInUse + now.Outside - Outside + TrackedSince(Born) + surfaces;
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
