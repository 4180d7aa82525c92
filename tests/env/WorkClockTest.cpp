// The work clock of the tests' waits (WorkClock_linux.h): a wait for a
// program starved of processor time runs past its bound in wall seconds and
// ends with the state; a wait for a program that waits for nothing ends at
// its bound.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PrintedPdf.h"
#include "WorkClock_linux.h"
#include "gtest.h"

namespace {

using printed_pdf::Quote;
using printed_pdf::Run;

// Processes of the test's own, each a shell command started in a process
// group of its own, ended with the test (the group: what the command
// started goes with it).
struct TStarted {
  std::vector<std::string> Groups;
  void Start(const std::string& command) {
    std::string pid = Run("setsid " + command + " >/dev/null 2>&1 & echo $!");
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    if (!pid.empty()) Groups.push_back(pid);
  }
  ~TStarted() {
    for (const std::string& group : Groups) Run("kill -- -" + group + " 2>/dev/null");
  }
};

TEST(WorkClock, AStarvedProgramIsWaitedForPastItsBoundAndAStuckOneIsNot) {
  printed_pdf::TempFolder folder;
  ASSERT_FALSE(folder.Unix.empty());
  // Six busy loops and the program share the last processor: the program
  // gets a seventh of it.
  const std::string cpu = std::to_string(sysconf(_SC_NPROCESSORS_ONLN) - 1);
  TStarted started;
  for (int i = 0; i < 6; ++i) started.Start("taskset -c " + cpu + " sh -c 'while :; do :; done'");
  // Half a second of work, then a file, then nothing to do. (Its
  // command line names its file, by which the clock finds it.)
  const std::string done = folder.Unix + "/done";
  started.Start("taskset -c " + cpu + " sh -c " +
                Quote("i=0; while [ $i -lt 400000 ]; do i=$((i + 1)); done; touch " + done + "; sleep 600"));
  {
    TWorkClock clock;
    clock.WatchCommand({done});
    const DWORD began = GetTickCount();
    EXPECT_TRUE(WaitWorking(clock, 2, [&] { return access(done.c_str(), F_OK) == 0; }, [] { Sleep(50); }))
        << "the wait for a starved program ended before its state, " << clock.Counted() << " s counted";
    const DWORD took = GetTickCount() - began;
    std::printf("the starved program took %lu ms, %.1f s of it counted\n", static_cast<unsigned long>(took),
                clock.Counted());
    if (took <= 2000) std::printf("(it was not starved here)\n");
  }
  // A program that waits for nothing: the bound ends the wait.
  const std::string never = folder.Unix + "/never";
  started.Start("sh -c " + Quote("sleep 600; touch " + never));
  {
    TWorkClock clock;
    clock.WatchCommand({never});
    EXPECT_FALSE(WaitWorking(clock, 2, [&] { return access(never.c_str(), F_OK) == 0; }, [] { Sleep(50); }));
    EXPECT_GE(clock.Counted(), 2);
  }
}

}  // namespace
