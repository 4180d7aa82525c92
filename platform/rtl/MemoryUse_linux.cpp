// The process's memory as Linux tells it, read without Wine: Wine's own
// answer (GetProcessMemoryInfo) parses /proc/self/status line by line and
// took a millisecond or more a call in the program.
#include "MemoryUse_linux.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>

namespace memoryuse_linux {

int64_t ResidentPrivateBytes() {
  char text[128];
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  // Pages: size, resident, shared (files and shared memory), ...
  unsigned long long size = 0, resident = 0, shared = 0;
  if (std::sscanf(text, "%llu %llu %llu", &size, &resident, &shared) != 3 || resident < shared) return 0;
  return int64_t(resident - shared) * int64_t(sysconf(_SC_PAGESIZE));
}

void SharedSegments(std::vector<SharedSegment>& Out) {
  Out.clear();
  shm_info info{};
  const int highest = shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds*>(&info));
  if (highest < 0) return;
  const pid_t self = getpid();
  for (int index = 0; index <= highest; ++index) {
    shmid_ds ds{};
    const int id = shmctl(index, SHM_STAT, &ds);
    if (id < 0 || ds.shm_cpid != self || ds.shm_nattch == 0) continue;
    Out.push_back(SharedSegment{id, int64_t(ds.shm_segsz)});
  }
}

}  // namespace memoryuse_linux
