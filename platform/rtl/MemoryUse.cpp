#include "MemoryUse.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>

std::atomic<Int64> MemoryMeasureBudget{0};

Int64 ProcessMemoryInUse() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return Int64(counters.PagefileUsage ? counters.PagefileUsage : counters.WorkingSetSize);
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
