// The processes a test waits on, as Linux sees them: a clock for the bounds
// of the tests' waits, and what a started program is doing and printing.
// (WorkClock_linux.cpp reads /proc and includes no Windows header; process
// ids here are Linux's, not Wine's.)
#pragma once
#include <memory>
#include <string>
#include <vector>

// A clock for the bounds of the tests' waits that counts only the time in
// which the processes watched were not kept waiting for a processor: this
// test process, the wineserver of its Wine prefix (WINEPREFIX), the X
// server of its display (DISPLAY), and whatever the test adds (a program it
// started, a server the work goes through), each with every process it
// started. On a quiet machine it runs as the wall clock; on one loaded on
// every processor a program that gets a processor a tenth of the time makes
// it run at a tenth of its pace, so a step that is merely slow there is not
// taken for one that is stuck, while a program that waits for nothing
// (stuck, or waiting for input that never comes) or keeps working without
// reaching the state (a loop) runs it at full pace. (The time a thread
// spends waiting for a processor is what the kernel counts as its run
// delay, in /proc/PID/task/TID/schedstat; scripts/workclock.sh is the same
// clock for the shell tests.)
//
// A bound is then a number of seconds of work, as before, only no longer
// lost to a machine that is busy with other things:
//   for (TWorkClock clock; !done && clock.Within(5);) PumpMessages(1);
class TWorkClock {
 public:
  TWorkClock();
  ~TWorkClock();
  TWorkClock(const TWorkClock&) = delete;
  TWorkClock& operator=(const TWorkClock&) = delete;

  // Also watches the processes whose command line holds every one of
  // `Marks` (a program the test started: Wine starts a program outside the
  // process tree of the process that asks for it), looked for again every
  // few seconds while the clock runs (a program comes up a moment later).
  void WatchCommand(const std::vector<std::string>& Marks);
  // Also watches the processes named `Name` (their command, as ps shows
  // it): a server the work goes through, as the print queue's scheduler.
  void WatchNamed(const std::string& Name);

  // Advances the clock to now (reading /proc at most ten times a second)
  // and answers whether fewer than `Seconds` have been counted.
  bool Within(double Seconds);
  // The seconds counted, and those left out (spent waiting for a
  // processor), at the last advance.
  double Counted() const;
  double Starved() const;
  // For a failure: " (N s more waiting for a processor)", when there were.
  std::string StarvedNote() const;

 private:
  struct TState;
  std::unique_ptr<TState> F;
  void Tick();
};

// Asks `Ready` until it answers true, doing `Pause` between asks, and
// answers whether it did. `Seconds` of the work clock bound a state that
// never comes (a failure), not a pace: a caller that waits for a program
// of its own lets the clock watch it first.
template <class Ready, class Pause>
bool WaitWorking(TWorkClock& Clock, double Seconds, Ready&& IsReady, Pause&& DoPause) {
  for (;;) {
    if (IsReady()) return true;
    if (!Clock.Within(Seconds)) return IsReady();
    DoPause();
  }
}

namespace test_processes {

// The first process (other than this one) whose command line holds every
// one of `Marks`; 0 when there is none.
int FindByCommand(const std::vector<std::string>& Marks);

// What a process is doing now: the processor time it has used (clock
// ticks, all its threads), and whether a thread of it runs or waits to (R)
// or waits for the disk (D).
struct TLoad {
  bool Known = false, Busy = false;
  long Ticks = 0;
};
TLoad Load(int Pid);

// What the threads of a process do over a second: for each, its name, the
// states it was seen in and the processor time it took (in ticks), so that
// a wait that failed shows a busy program from a starved one.
std::string ThreadsOverASecond(int Pid);

// While it lives, this process's standard error goes to the end of
// `File`: a program started meanwhile keeps it as its own (Wine gives a
// program the standard error of the process that starts it, whatever
// handles it is given), and with it what Wine prints for that program.
class TStandardErrorTo {
 public:
  explicit TStandardErrorTo(const std::string& File);
  ~TStandardErrorTo();
  TStandardErrorTo(const TStandardErrorTo&) = delete;
  TStandardErrorTo& operator=(const TStandardErrorTo&) = delete;

 private:
  int FSaved = -1;
};

// A new empty file under TMPDIR for a program's output; "" when none could
// be made.
std::string NewOutputFile(const std::string& Stem);
// The last `Lines` lines of a file ("" when it is empty or missing).
std::string Tail(const std::string& File, int Lines);

}  // namespace test_processes
