// The display's keyboard as a window manager leaves it, played on the test's
// own display.
#include "DisplayFocus.h"
#include "XScene.h"
#include "gtest.h"

namespace {

class DisplayFocusWithWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PlayWindowManager()) GTEST_SKIP() << "no X display";
  }
  void TearDown() override { EndWindowManager(); }
};

// A box of the program had the keyboard and left: the display puts the
// keyboard on its frame, the window manager's, until the window manager
// passes it on. The program's window that comes back takes it from there.
TEST_F(DisplayFocusWithWindowManager, TheFrameOfTheProgramsWindowThatLeftHoldsTheKeyboardForNobody) {
  for (const bool stillInFrame : {true, false}) {
    SCOPED_TRACE(stillInFrame ? "the box still in its frame" : "the box taken out of its frame");
    const uint32_t frame = MakeXWindow(XWindowManager, 0, true);
    MakeXWindow(XWindowManager, frame, true);   // the frame's title
    const uint32_t box = MakeXWindow(XProgram, frame, true);
    const uint32_t mainWindow = MakeXWindow(XProgram, 0, true);
    FocusXWindow(XProgram, box);
    UnmapXWindow(XProgram, box);
    if (!stillInFrame) ReparentXWindowToRoot(XWindowManager, box);
    ASSERT_EQ(FocusedXWindow(), frame);
    EXPECT_TRUE(FocusIsWithProgramOf(mainWindow));
    EXPECT_TRUE(HandDisplayFocus(mainWindow, false));
    EXPECT_EQ(FocusedXWindow(), mainWindow);
  }
}

// The keyboard with another program, on its window or its frame, stays there.
TEST_F(DisplayFocusWithWindowManager, AnotherProgramsFrameKeepsTheKeyboard) {
  const uint32_t frame = MakeXWindow(XWindowManager, 0, true);
  const uint32_t other = MakeXWindow(XOtherProgram, frame, true);
  const uint32_t mainWindow = MakeXWindow(XProgram, 0, true);
  for (const uint32_t holder : {frame, other}) {
    FocusXWindow(XWindowManager, holder);
    EXPECT_FALSE(FocusIsWithProgramOf(mainWindow));
    EXPECT_FALSE(HandDisplayFocus(mainWindow, false));
    EXPECT_EQ(FocusedXWindow(), holder);
  }
}

TEST_F(DisplayFocusWithWindowManager, AWindowIsManagedWhileTheWindowManagerListsIt) {
  const uint32_t a = MakeXWindow(XProgram, 0, true);
  const uint32_t b = MakeXWindow(XProgram, 0, true);
  EXPECT_FALSE(ManagedByWindowManager(a));   // no list yet
  const uint32_t both[] = {b, a};
  ListManagedXWindows(both, 2);
  EXPECT_TRUE(ManagedByWindowManager(a));
  ListManagedXWindows(both, 1);
  EXPECT_FALSE(ManagedByWindowManager(a));
  // A window manager that has ended manages nothing.
  ListManagedXWindows(both + 1, 1);
  StopNamingWindowManager();
  EXPECT_FALSE(ManagedByWindowManager(a));
}

}  // namespace
