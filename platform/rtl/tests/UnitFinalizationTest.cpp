#include "UnitFinalization.h"

#include <string>

#include "gtest.h"

namespace {

std::string FinalizedUnits;

struct TUnitObject {
  static inline int Alive = 0;
  TUnitObject() { ++Alive; }
  ~TUnitObject() { --Alive; }
};
TUnitObject* UnitObject = nullptr;
void FinalizeE() { FinalizedUnits += 'e'; }

// A unit that uses the unit "a" starts it first, so that it ends before it;
// a finalization that makes a unit's state again (a unit used while another
// ends) has that state ended too.
TEST(UnitFinalization, RunsLastRegisteredFirstOnceEachWithThoseAddedMeanwhile) {
  FinalizedUnits.clear();
  AddUnitFinalization([] { FinalizedUnits += 'a'; });
  AddUnitFinalization([] { FinalizedUnits += 'b'; });
  UnitObject = new TUnitObject;
  FreeAtUnitFinalization(UnitObject);
  AddUnitFinalization([] {
    FinalizedUnits += 'c';
    EXPECT_NE(UnitObject, nullptr) << "an object of a unit that started earlier is still there";
    AddUnitFinalization([] { FinalizedUnits += 'd'; });
  });
  FinalizeUnits();
  EXPECT_EQ(FinalizedUnits, "cdba");
  EXPECT_EQ(UnitObject, nullptr);
  EXPECT_EQ(TUnitObject::Alive, 0);
  // Each ran once: a second end of the units runs nothing.
  FinalizeUnits();
  EXPECT_EQ(FinalizedUnits, "cdba");
  // An object freed and made again while the program runs is registered
  // once, and freed by the next end.
  FinalizedUnits.clear();
  AddUnitFinalization(&FinalizeE);
  for (int i = 0; i < 3; ++i) {
    delete UnitObject;
    UnitObject = new TUnitObject;
    FreeAtUnitFinalization(UnitObject);
  }
  AddUnitFinalization(&FinalizeE);
  AddUnitFinalization([] { FinalizedUnits += UnitObject ? 'o' : '-'; });
  FinalizeUnits();
  EXPECT_EQ(TUnitObject::Alive, 0);
  EXPECT_EQ(FinalizedUnits, "oe") << "each finalization once, in the place of its first registration";
}

}  // namespace
