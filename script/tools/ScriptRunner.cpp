// Compiles and runs script programs and prints what each printed and how it
// ended, so that two builds of the engine can be compared on the same
// programs (scripts/script_compare.sh builds it against both).
//   script_runner run LANGUAGE FILE     one program: the text of FILE
//   script_runner gen FROM COUNT        the generated programs of the seeds
//                                       FROM .. FROM+COUNT-1, each as
//                                       "# seed language family tags",
//                                       "= model's output", "> output"
//   script_runner show SEED             the text of one generated program
//   script_runner il LANGUAGE FILE      the intermediate program of FILE's text
// A generated program that has not ended after 3 s of processor time
// (each takes milliseconds: a build whose loop never moves on) is printed
// as "> no end" and the runner ends with status 3; the caller goes on from
// the next seed.
#include <windows.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GrammarFormsHost.h"
#include "GrammarFormsPrograms.h"
#if __has_include("ProcessEnd.h")
#include "ProcessEnd.h"
#elif __has_include("UnitFinalization.h")
#include "UnitFinalization.h"
#endif
#include "Streams.h"
#include "fs_iilparser.h"
#include "fs_xml.h"

namespace {

String ArgText(const char16_t* s) {
  String out;
  for (; *s; ++s) out += char(*s < 0x80 ? *s : '?');
  return out;
}

// One line of output: line ends written as \n, so that a record stays one line.
String OneLine(const String& s) {
  String r;
  for (char c : s) {
    if (c == '\n') r += "\\n";
    else if (c == '\r') r += "\\r";
    else r += c;
  }
  return r;
}

bool ReadFile(const String& Path, String& Text) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", Path.c_str());
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  Text = text.str();
  return true;
}

// The program the runner is at, for the watch on its processor time.
struct TCurrent {
  CRITICAL_SECTION Lock;
  HANDLE Thread = nullptr;
  long Seed = -1;
  double Started = 0;   // the runner's processor time when it began
  String Head, Model;   // its record's first two lines
};
TCurrent Current;

double ProcessorSeconds(HANDLE Thread) {
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(Thread, &created, &ended, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME& t) { return double(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
  return seconds(kernel) + seconds(user);
}

DWORD WINAPI WatchCurrent(void*) {
  for (;;) {
    Sleep(200);
    EnterCriticalSection(&Current.Lock);
    if (Current.Seed >= 0 && ProcessorSeconds(Current.Thread) - Current.Started > 3) {
      std::printf("%s\n%s\n> no end\n", Current.Head.c_str(), Current.Model.c_str());
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 3);
    }
    LeaveCriticalSection(&Current.Lock);
  }
}

int Run(const std::vector<String>& Args) {
  if (Args.size() == 4 && Args[1] == "run") {
    String text;
    if (!ReadFile(Args[3], text)) return 2;
    grammarforms::Host host(Args[2]);
    std::printf("%s\n", OneLine(host.Output(text)).c_str());
    return 0;
  }
  if (Args.size() == 4 && Args[1] == "gen") {
    const long from = std::atol(Args[2].c_str()), count = std::atol(Args[3].c_str());
    InitializeCriticalSection(&Current.Lock);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &Current.Thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    CloseHandle(CreateThread(nullptr, 0, WatchCurrent, nullptr, 0, nullptr));
    for (long seed = from; seed < from + count; ++seed) {
      const grammarforms::Program p = grammarforms::Make(uint32_t(seed));
      EnterCriticalSection(&Current.Lock);
      Current.Head = "# " + std::to_string(seed) + " " + p.Language + " " + p.Family + " " + p.Tags;
      Current.Model = "= " + OneLine(p.Expected);
      Current.Started = ProcessorSeconds(Current.Thread);
      Current.Seed = seed;
      LeaveCriticalSection(&Current.Lock);
      grammarforms::Host host(p.Language, p.Extended);
      const String out = host.Output(p.Text);
      EnterCriticalSection(&Current.Lock);
      Current.Seed = -1;
      std::printf("%s\n%s\n> %s\n", Current.Head.c_str(), Current.Model.c_str(), OneLine(out).c_str());
      LeaveCriticalSection(&Current.Lock);
    }
    return 0;
  }
  if (Args.size() == 4 && Args[1] == "il") {
    String text;
    if (!ReadFile(Args[3], text)) return 2;
    TfsScript prog(nullptr);
    prog.AddRTTI();
    TfsILParser parser(&prog);
    parser.LoadGrammar(Args[2]);
    if (!parser.SourceToIntermediate(text)) {
      std::printf("error: %s @%s\n", prog.ErrorText.c_str(), prog.ErrorLocation.c_str());
    } else {
      TStringStream out;
      parser.ILScript()->SaveToStream(&out);
      std::printf("%s\n", out.DataString().c_str());
    }
    return 0;
  }
  if (Args.size() == 3 && Args[1] == "show") {
    const grammarforms::Program p = grammarforms::Make(uint32_t(std::atol(Args[2].c_str())));
    std::printf("%s %s %s%s\n%s\n= %s\n", p.Language.c_str(), p.Family.c_str(), p.Tags.c_str(),
                p.Extended ? " extended" : "", p.Text.c_str(), OneLine(p.Expected).c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: script_runner run LANGUAGE FILE | gen FROM COUNT | show SEED | il LANGUAGE FILE\n");
  return 2;
}

}  // namespace

extern "C" int wmain(int argc, char16_t** argv) {
  std::vector<String> args;
  for (int i = 0; i < argc; ++i) args.push_back(ArgText(argv[i]));
  const int result = Run(args);
#if __has_include("ProcessEnd.h")
  // The units' state goes while Wine still runs, and the process ends, as
  // the program does.
  EndProgram(result);
#else
  // A build before that end (the runner is built in the checkout of the
  // build compared): its units' state goes, if it has finalizations, and
  // the runner ends at once all the same. (It is read by a Linux parent.)
#if __has_include("UnitFinalization.h")
  FinalizeUnits();
#endif
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(result);
#endif
}
