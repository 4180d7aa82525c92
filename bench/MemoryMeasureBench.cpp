// What one measure of a run's memory costs (TMemoryMark), piece by piece,
// beside what Linux itself answers for the process's memory: a read of
// /proc/self/statm. A script or report run measures once the work since
// its last measure paid many times for it: the cheaper the measure, the
// sooner a run that grows is caught.
//   wine build/bench/memory_bench.exe.so
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "MemoryUse.h"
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

}  // namespace

BENCHMARK(BM_Anchor_ProcStatm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessMemoryInUse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeapMemoryInUse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoryOutsideTheHeap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharedSurfaceMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Measure)->Unit(benchmark::kMicrosecond);
