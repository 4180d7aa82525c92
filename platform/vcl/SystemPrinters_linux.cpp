// The machine's print queues, asked of CUPS the way Wine's spooler asks:
// through the CUPS library Wine loads (libcups.so.2, loaded at run time as
// Wine loads it, so that the program needs no more of CUPS than Wine does),
// with the scheduler the environment names (CUPS_SERVER, the user's and the
// machine's client.conf).
#include <dlfcn.h>

#include <algorithm>

#include "SystemPrinters.h"

namespace {

// A destination as the CUPS library hands it (its cups_dest_t, unchanged
// since CUPS 1.1): a queue or class, or one of its instances (the same queue
// with options of the user's, named "queue/instance" by lpoptions), which
// Wine lists as the queue itself.
struct TCupsDest {
  char* Name;
  char* Instance;
  int IsDefault;
  int NumOptions;
  void* Options;
};
using TCupsGetDests = int (*)(TCupsDest** Dests);
using TCupsFreeDests = void (*)(int Count, TCupsDest* Dests);
using TCupsLastError = int (*)();
// The status of the last request from 0x0500 on is the server's error
// (0x0502: no scheduler answers); 0x0406, no queue found, is an answer.
constexpr int kServerErrors = 0x0500;

struct TCups {
  TCupsGetDests GetDests = nullptr;
  TCupsFreeDests FreeDests = nullptr;
  TCupsLastError LastError = nullptr;
  TCups() {
    // Kept loaded for the process, as Wine keeps it.
    void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    GetDests = reinterpret_cast<TCupsGetDests>(dlsym(lib, "cupsGetDests"));
    FreeDests = reinterpret_cast<TCupsFreeDests>(dlsym(lib, "cupsFreeDests"));
    LastError = reinterpret_cast<TCupsLastError>(dlsym(lib, "cupsLastError"));
    if (!GetDests || !FreeDests || !LastError) GetDests = nullptr;
  }
};

}  // namespace

bool SystemPrintQueueNames(std::vector<std::string>& Names) {
  static const TCups cups;
  Names.clear();
  if (!cups.GetDests) return false;
  TCupsDest* dests = nullptr;
  const int n = cups.GetDests(&dests);
  // A scheduler that did not answer said nothing of its queues.
  if (n == 0 && cups.LastError() >= kServerErrors) return false;
  for (int i = 0; i < n; ++i)
    if (dests[i].Name) Names.emplace_back(dests[i].Name);
  if (dests) cups.FreeDests(n, dests);
  std::sort(Names.begin(), Names.end());
  Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
  return true;
}
