#include "WineDesktop.h"

#include <memory>

#include "ChildTestRun.h"
#include "DisplayFocus.h"
#include "Forms.h"
#include "WorkClock_linux.h"
#include "gtest.h"

namespace {

LPCWSTR TestTurnName() { return reinterpret_cast<LPCWSTR>(u"TovaniTestStartTurn"); }
LPCWSTR TestTurnHeldName() { return reinterpret_cast<LPCWSTR>(u"TovaniTestStartTurnHeld"); }

// Run in a process of its own: takes the turn, says so and holds it until
// the process is killed.
TEST(StartTurn, HeldUntilKilled) {
  if (!IsChildTestRun()) GTEST_SKIP() << "run by StartTurn.ALiveHolderIsWaitedForWithinTheBoundAKilledOnesTurnIsTaken";
  HANDLE turn = CreateMutexW(nullptr, FALSE, TestTurnName());
  ASSERT_TRUE(TakeStartTurn(turn, 10000));
  HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, TestTurnHeldName());
  ASSERT_TRUE(held);
  SetEvent(held);
  Sleep(INFINITE);
}

// A copy of the program that holds the start turn and is killed (kill -9)
// leaves it to the next one; one that lives and holds it keeps the other
// waiting only for the wait's bound.
TEST(StartTurn, ALiveHolderIsWaitedForWithinTheBoundAKilledOnesTurnIsTaken) {
  HANDLE turn = CreateMutexW(nullptr, FALSE, TestTurnName());
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, TestTurnHeldName());
  ASSERT_TRUE(turn && held);
  for (int round = 0; round < 2; ++round) {
    ResetEvent(held);
    HANDLE child = StartTestInChildProcess("StartTurn.HeldUntilKilled");
    ASSERT_TRUE(child);
    TWorkClock clock;
    clock.WatchCommand({"--gtest_filter=StartTurn.HeldUntilKilled"});
    const bool holds = WaitWorking(
        clock, 120, [&] { return WaitForSingleObject(held, 0) == WAIT_OBJECT_0; },
        [&] { WaitForSingleObject(child, 100); });
    if (!holds) TerminateProcess(child, 1);
    ASSERT_TRUE(holds) << "the other process did not take the turn";
    const ULONGLONG began = GetTickCount64();
    EXPECT_FALSE(TakeStartTurn(turn, 300)) << "taken from a live holder";
    EXPECT_GE(GetTickCount64() - began, 250u);
    // Killed as kill -9 kills (Wine's server ends it by SIGKILL).
    TerminateProcess(child, 9);
    WaitForSingleObject(child, 30000);
    CloseHandle(child);
    if (round == 0) {
      // How Wine reports the turn of a killed holder: abandoned, and the
      // waiter owns it.
      EXPECT_EQ(WaitForSingleObject(turn, 0), DWORD(WAIT_ABANDONED));
    } else {
      EXPECT_TRUE(TakeStartTurn(turn, 0)) << "the turn a killed program left is not taken";
    }
    EXPECT_TRUE(ReleaseMutex(turn)) << "the turn is not the test's";
  }
  CloseHandle(held);
  CloseHandle(turn);
}

}  // namespace

namespace {

// Run by tests/env/exit_status.sh as a test executable of its own, which
// reads the process's exit status: a form shown and hidden as a dialog is
// (the hide watched), then the test passes, or fails when
// TOVANI_TEST_FAIL_ON_PURPOSE is set.
TEST(ProcessEnd, DISABLED_ShowsAndHidesAFormThenEnds) {
  {
    std::unique_ptr<TForm> form(new TForm(nullptr));
    form->SetBounds(50, 50, 200, 100);
    form->Show();
    // (On the display first: the hide of a window that has no X window yet
    // is not watched.)
    TWorkClock clock;
    ASSERT_TRUE(WaitWorking(
        clock, 60, [&] { return XWindowOfForm(form.get()) != 0; },
        [] { Application->ProcessMessages(); Sleep(10); }));
    THideAtOnceScope hide;
    form->Hide();
  }
  if (GetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(u"TOVANI_TEST_FAIL_ON_PURPOSE"), nullptr, 0) > 0)
    ADD_FAILURE() << "failed on purpose";
}

}  // namespace
