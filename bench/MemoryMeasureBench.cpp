// What one measure of a run's memory costs (TMemoryMark), piece by piece,
// beside what Linux itself answers for the process's memory: a read of
// /proc/self/statm. A script or report run measures once the work since
// its last measure paid many times for it: the cheaper the measure, the
// sooner a run that grows is caught.
// A memory stream's block is counted by the runs that grew it (THeapBlock):
// writes into a stream beside the same writes into a stream that grows its
// block by the C heap's realloc alone, as it did before it was counted.
//   wine build/bench/memory_bench.exe.so
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "MemoryUse.h"
#include "PairTiming.h"
#include "Streams.h"
#include "benchmark.h"

namespace {

// Linux's own figures for the process: one read of a short file.
void BM_Anchor_ProcStatm(benchmark::State& State) {
  char buffer[256];
  for (auto _ : State) {
    const int fd = open("/proc/self/statm", O_RDONLY);
    const ssize_t n = fd >= 0 ? read(fd, buffer, sizeof buffer) : 0;
    if (fd >= 0) close(fd);
    benchmark::DoNotOptimize(n);
  }
}

void BM_ProcessMemoryInUse(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(ProcessMemoryInUse());
}

void BM_HeapMemoryInUse(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(HeapMemoryInUse());
}

void BM_MemoryOutsideTheHeap(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(MemoryOutsideTheHeap());
}

void BM_SharedSurfaceMemory(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(SharedSurfaceMemory());
}

// A whole measure, as a run takes it.
void BM_Measure(benchmark::State& State) {
  TMemoryMark mark = TMemoryMark::Now();
  for (auto _ : State) benchmark::DoNotOptimize(mark.HeldSince());
}

// A memory stream whose block is not counted: the C heap's realloc in the
// stream's steps, as the stream grew before its block was counted.
class TUncountedStream : public TMemoryStream {
 public:
  ~TUncountedStream() override { Clear(); }

 protected:
  void* Realloc(Int64& NewCapacity) override {
    if (NewCapacity > 0 && NewCapacity != FSize) NewCapacity = (NewCapacity + 8191) & ~Int64(8191);
    if (NewCapacity == FCapacity) return FMemory;
    if (NewCapacity == 0) {
      std::free(FMemory);
      return nullptr;
    }
    return std::realloc(FMemory, size_t(NewCapacity));
  }
};

// 64 MB written in pieces of State.range(0) bytes into a memory stream,
// and into one whose block is not counted; each side timed alike by
// medians, the ratio ours / anchor.
void BM_MemoryStreamWrites(benchmark::State& State) {
  const size_t piece = size_t(State.range(0));
  const size_t total = size_t(64) << 20;
  std::vector<char> data(piece, 'x');
  auto write = [&](TMemoryStream& m) {
    for (size_t at = 0; at < total; at += piece) m.Write(data.data(), LongInt(piece));
    benchmark::DoNotOptimize(m.Memory());
  };
  std::vector<double> ours, anchor;
  for (auto _ : State) {
    ours.push_back(Timed([&] {
                     TMemoryStream m;
                     write(m);
                   }).Cpu);
    anchor.push_back(Timed([&] {
                       TUncountedStream m;
                       write(m);
                     }).Cpu);
  }
  State.counters["ours_ms"] = Median(ours) * 1e3;
  State.counters["anchor_ms"] = Median(anchor) * 1e3;
  State.counters["ratio"] = Median(ours) / Median(anchor);
}

}  // namespace

BENCHMARK(BM_MemoryStreamWrites)->Arg(100)->Arg(4096)->Arg(1 << 20)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Anchor_ProcStatm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessMemoryInUse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeapMemoryInUse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoryOutsideTheHeap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedSurfaceMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Measure)->Unit(benchmark::kMicrosecond);
