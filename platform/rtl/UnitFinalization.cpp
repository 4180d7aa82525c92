#include "UnitFinalization.h"

#include "ProcessEnd.h"

#include <vector>

namespace {
struct TFinalization {
  void (*Plain)();
  void (*WithData)(void*);
  void* Data;
};
// (Never destroyed: a unit may still register while other static objects
// are destroyed.)
std::vector<TFinalization>& Finalizations() {
  static auto* list = new std::vector<TFinalization>;
  return *list;
}
}  // namespace

namespace {
// A finalization still to run is not registered again: an object freed and
// made again and again while the program runs (a cache that goes with the
// last control using it) would otherwise grow the list each time.
void Add(const TFinalization& F) {
  std::vector<TFinalization>& list = Finalizations();
  for (const TFinalization& f : list)
    if (f.Plain == F.Plain && f.WithData == F.WithData && f.Data == F.Data) return;
  list.push_back(F);
}
}  // namespace

void AddUnitFinalization(void (*Proc)()) {
  if (Proc) Add({Proc, nullptr, nullptr});
}

void AddUnitFinalization(void (*Proc)(void*), void* Data) {
  if (Proc) Add({nullptr, Proc, Data});
}

void FinalizeUnits() {
  std::vector<TFinalization>& list = Finalizations();
  while (!list.empty()) {
    const TFinalization f = list.back();
    list.pop_back();
    if (f.Plain) f.Plain();
    else f.WithData(f.Data);
  }
}

void EndProgram(int ExitCode) {
  FinalizeUnits();
  EndProcessNow(ExitCode);
}
