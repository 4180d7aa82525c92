#include "UnitFinalization.h"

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

void AddUnitFinalization(void (*Proc)()) {
  if (Proc) Finalizations().push_back({Proc, nullptr, nullptr});
}

void AddUnitFinalization(void (*Proc)(void*), void* Data) {
  if (Proc) Finalizations().push_back({nullptr, Proc, Data});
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
