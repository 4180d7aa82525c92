// The machine's print queues, asked of CUPS the way Wine's spooler asks:
// through the CUPS library Wine loads (libcups.so.2, loaded at run time as
// Wine loads it, so that the program needs no more of CUPS than Wine does),
// with the scheduler the environment names (CUPS_SERVER, the user's and the
// machine's client.conf).
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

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
using TCupsGetOption = const char* (*)(const char* Name, int NumOptions, void* Options);
// (http_status_t; the connection null: the default scheduler's.)
using TCupsGetPPD3 = int (*)(void* Http, const char* Name, time_t* ModTime, char* Buffer, size_t Size);
// The status of the last request from 0x0500 on is the server's error
// (0x0502: no scheduler answers); 0x0406, no queue found, is an answer.
constexpr int kServerErrors = 0x0500;
constexpr int kHttpOk = 200;
// A queue's description is bigger than no PPD a printer comes with.
constexpr size_t kMostPpdBytes = 32u << 20;

struct TCups {
  TCupsGetDests GetDests = nullptr;
  TCupsFreeDests FreeDests = nullptr;
  TCupsLastError LastError = nullptr;
  TCupsGetOption GetOption = nullptr;
  TCupsGetPPD3 GetPPD3 = nullptr;
  TCups() {
    // Kept loaded for the process, as Wine keeps it.
    void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    GetDests = reinterpret_cast<TCupsGetDests>(dlsym(lib, "cupsGetDests"));
    FreeDests = reinterpret_cast<TCupsFreeDests>(dlsym(lib, "cupsFreeDests"));
    LastError = reinterpret_cast<TCupsLastError>(dlsym(lib, "cupsLastError"));
    GetOption = reinterpret_cast<TCupsGetOption>(dlsym(lib, "cupsGetOption"));
    GetPPD3 = reinterpret_cast<TCupsGetPPD3>(dlsym(lib, "cupsGetPPD3"));
    if (!GetDests || !FreeDests || !LastError || !GetOption) GetDests = nullptr;
  }
};

const TCups& Cups() {
  static const TCups cups;
  return cups;
}

}  // namespace

TSystemPrintQueuesRead SystemPrintQueues(std::vector<TSystemPrintQueue>& Queues) {
  const TCups& cups = Cups();
  Queues.clear();
  if (!cups.GetDests) return TSystemPrintQueuesRead::NoLibrary;
  TCupsDest* dests = nullptr;
  const int n = cups.GetDests(&dests);
  // A scheduler that did not answer said nothing of its queues.
  if (n == 0 && cups.LastError() >= kServerErrors) return TSystemPrintQueuesRead::NoAnswer;
  for (int i = 0; i < n; ++i) {
    const TCupsDest& d = dests[i];
    if (!d.Name) continue;
    auto listed =
        std::find_if(Queues.begin(), Queues.end(), [&](const TSystemPrintQueue& q) { return q.Name == d.Name; });
    if (listed == Queues.end()) {
      TSystemPrintQueue q;
      q.Name = d.Name;
      if (const char* info = cups.GetOption("printer-info", d.NumOptions, d.Options)) q.Info = info;
      if (const char* location = cups.GetOption("printer-location", d.NumOptions, d.Options)) q.Location = location;
      Queues.push_back(q);
      listed = Queues.end() - 1;
    }
    if (d.IsDefault) listed->IsDefault = true;
  }
  if (dests) cups.FreeDests(n, dests);
  return TSystemPrintQueuesRead::Listed;
}

bool SystemPrintQueuePpd(const std::string& Name, std::string& Ppd) {
  const TCups& cups = Cups();
  Ppd.clear();
  if (!cups.GetDests || !cups.GetPPD3) return false;
  // (The library makes a file of its own, named here, or a link to the
  // scheduler's file when that is on this machine.)
  char file[4096] = "";
  time_t since = 0;
  if (cups.GetPPD3(nullptr, Name.c_str(), &since, file, sizeof file) != kHttpOk || !file[0]) return false;
  bool whole = false;
  if (FILE* f = std::fopen(file, "rb")) {
    char block[65536];
    size_t got;
    while (Ppd.size() <= kMostPpdBytes && (got = std::fread(block, 1, sizeof block, f)) > 0) Ppd.append(block, got);
    whole = std::feof(f) && !std::ferror(f) && Ppd.size() <= kMostPpdBytes;
    std::fclose(f);
  }
  unlink(file);
  if (!whole || Ppd.empty()) Ppd.clear();
  return !Ppd.empty();
}
