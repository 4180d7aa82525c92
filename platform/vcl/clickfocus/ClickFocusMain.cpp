// A small Linux program of the window library's own, started by the program
// (FocusWhereClicked, DisplayFocus_linux.cpp) from an image built into it:
// on a display without a window manager it gives the keyboard to the window
// a mouse button is pressed in, of any program of the display, as a window
// manager would.
//
// The presses come here first, through a passive grab of the buttons that
// holds the display's pointer and keyboard until the press is let go on:
// the keys typed after a press wait until the keyboard is where the press
// went. A grab held so stops every program of the display while its holder
// does not answer. That is why it is held by this process and not by the
// program: the program may be stopped (kill -STOP, Ctrl+Z in its terminal),
// and every thread of a stopped process stops with it. This process runs
// in a session of its own (the terminal's Ctrl+Z does not reach it) and
// waits for nobody: for a press in a window of a Wine process it asks the
// program which window takes the keyboard (the program makes that window
// Wine's foreground one first), only while the program's answering thread
// is not stopped, and not longer than AnswerBoundMs; else, and for a press
// in any other program's window, it gives the keyboard to the window
// pressed in at once. (What it does with the presses is TClickFocus's,
// ClickFocus_linux.cpp, which the program runs itself where this process
// cannot be started.)
//
//   tovani-click-focus PID TID ASK
// (fd 3: a SOCK_SEQPACKET socket to the program's thread TID of process
// PID; ASK 1 when the program answers questions, 0 when it only wants the
// keyboard given; fd 4, the image this was started from, is closed.) It
// ends when the program closes the socket or ends, letting go of the
// presses with its connection to the display.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include "../ClickFocus_linux.h"

namespace {

// What the program and this process say to each other: three words each.
// Ask: which X window takes the keyboard for a press in the X window given
// (with a number of its own); NeverMind: the question with that number is
// no longer waited for; Answer: the program's answer to the question of
// that number.
enum : uint32_t { Ask = 1, NeverMind = 2, Answer = 3 };
const int ProgramSocket = 3;

// The longest a press waits for the program's answer: a program that runs
// answers in a few milliseconds, a busy machine makes that a few tenths of
// a second; one that does not answer at all (hung on a lock) must not hold
// the display.
constexpr long long AnswerBoundMs = 2000;
// How often the program's thread is looked at while an answer is awaited.
constexpr int LookMs = 10;

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

struct TProgram {
  int Pid = 0, Tid = 0;
  bool Asks = false;
  bool Gone = false;   // the socket closed: the program ended
  uint32_t Question = 0;

  // Whether the program's answering thread is stopped (by a signal or a
  // debugger), or gone.
  bool Stopped() const { return ThreadStopped(Pid, Tid); }
  void Say(uint32_t Kind, uint32_t Number, uint32_t Window) {
    const uint32_t m[3] = {Kind, Number, Window};
    if (send(ProgramSocket, m, sizeof m, MSG_NOSIGNAL) != sizeof m && errno != EINTR) Gone = true;
  }
  // Reads what the program said (without waiting); answers the answer to
  // question Number, or 0 when none came.
  uint32_t Hear(uint32_t Number) {
    for (;;) {
      uint32_t m[3];
      const ssize_t n = recv(ProgramSocket, m, sizeof m, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      if (n <= 0) {
        Gone = true;
        return 0;
      }
      // (A late answer to a question given up is dropped.)
      if (n == sizeof m && m[0] == Answer && Number != 0 && m[1] == Number && m[2] != 0) return m[2];
    }
  }
  // The X window that takes the keyboard for a press in `w`, a window of a
  // Wine process (OfWine): the program's answer, or `w` when it is not
  // asked or does not answer. (Only a window of Wine's may be one the
  // program makes the foreground one: any other program's press never
  // waits for it.)
  uint32_t WindowFor(uint32_t w, bool OfWine) {
    if (!Asks || !OfWine || Gone || Stopped()) return w;
    const uint32_t number = ++Question ? Question : ++Question;
    Say(Ask, number, w);
    const long long asked = NowMs();
    while (!Gone) {
      pollfd p{ProgramSocket, POLLIN, 0};
      poll(&p, 1, LookMs);
      if (const uint32_t to = Hear(number)) return to;
      if (Gone) break;
      if (Stopped() || NowMs() - asked >= AnswerBoundMs) {
        Say(NeverMind, number, 0);
        break;
      }
    }
    return w;
  }
};

TProgram Program;

}  // namespace

int main(int argc, char** argv) {
  close(4);
  // (Its name, as the processes of the machine are listed: it is run from
  // its image, which has none.)
  prctl(PR_SET_NAME, "tovani-click");
  if (argc < 4) return 2;
  Program.Pid = std::atoi(argv[1]);
  Program.Tid = std::atoi(argv[2]);
  Program.Asks = argv[3][0] == '1';
  std::signal(SIGPIPE, SIG_IGN);
  TClickFocus d;
  d.WindowFor = [](void*, uint32_t w, bool OfWine) { return Program.WindowFor(w, OfWine); };
  if (!d.Begin()) return 0;
  while (!Program.Gone && d.Usable()) {
    const int wait = d.Step();
    // Asleep until the display or the program says something (the program
    // says nothing but late answers, dropped, and its end).
    pollfd fds[2] = {{xcb_get_file_descriptor(d.C), POLLIN, 0}, {ProgramSocket, POLLIN, 0}};
    if (poll(fds, 2, wait) < 0 && errno != EINTR) break;
    if (fds[1].revents) Program.Hear(0);
  }
  // (The presses are let go, and the program named no more, as d goes.)
  return 0;
}
