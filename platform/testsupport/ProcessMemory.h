// The process's resident memory as Linux counts it, for tests and
// benchmarks that bound or report what a piece of work takes.
#pragma once

#include <malloc.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Resets the process's peak resident memory ("VmHWM") to what it uses now.
inline void ResetPeakMemory() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// Resident memory of the process in kilobytes ("VmHWM" peak, "VmRSS" now).
inline double StatusKb(const char* Key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  const size_t n = std::strlen(Key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, Key, n) == 0 && line[n] == ':') kb = std::atof(line + n + 1);
  std::fclose(f);
  return kb;
}

// While it lives, the heap keeps what the process frees, blocks of up to
// 32 MB included, as a heap whose free pieces lie between pieces in use
// does: memory freed here stays with the process, and later work reuses it
// without the process growing. Afterwards large blocks are mapped and free
// memory is given back as by default.
struct FreedMemoryKept {
  FreedMemoryKept() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
  }
  ~FreedMemoryKept() {
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    malloc_trim(0);
  }
  FreedMemoryKept(const FreedMemoryKept&) = delete;
  FreedMemoryKept& operator=(const FreedMemoryKept&) = delete;
};
