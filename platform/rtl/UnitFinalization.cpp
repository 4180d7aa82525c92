#include "UnitFinalization.h"

#include <vector>

namespace {
// (Never destroyed: a unit may still register while other static objects
// are destroyed.)
std::vector<void (*)()>& Finalizations() {
  static auto* list = new std::vector<void (*)()>;
  return *list;
}
}  // namespace

void AddUnitFinalization(void (*Proc)()) {
  if (Proc) Finalizations().push_back(Proc);
}

void FinalizeUnits() {
  std::vector<void (*)()>& list = Finalizations();
  while (!list.empty()) {
    void (*proc)() = list.back();
    list.pop_back();
    proc();
  }
}
