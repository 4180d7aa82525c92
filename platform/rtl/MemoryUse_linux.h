// Linux's answers for the process's memory (MemoryUse_linux.cpp includes
// Linux headers and no Windows header).
#pragma once
#include <cstdint>
#include <vector>

namespace memoryuse_linux {

// The process's resident private pages, in bytes (0 when Linux does not
// say): one read of /proc/self/statm.
int64_t ResidentPrivateBytes();

// The System V shared memory segments the process made and that are still
// attached: the surfaces Wine's X11 driver draws windows into (the X
// server's shared memory extension), a few megabytes a shown window.
struct SharedSegment {
  int Id = 0;
  int64_t Bytes = 0;
};
void SharedSegments(std::vector<SharedSegment>& Out);

}  // namespace memoryuse_linux
