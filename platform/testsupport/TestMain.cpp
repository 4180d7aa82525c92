// Entry point of every test executable. Test programs are linked with
// -municode, so Wine calls wmain with UTF-16 arguments; they are turned into
// UTF-8 for GoogleTest's flag parser.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <cstdio>
#include <unistd.h>

#include "ProcessEnd.h"

static std::string Utf16ToUtf8Arg(const char16_t* s) {
  std::string out;
  for (; *s; ++s) {
    char32_t c = *s;
    if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
      ++s;
    }
    if (c < 0x80) out += char(c);
    else if (c < 0x800) { out += char(0xC0 | (c >> 6)); out += char(0x80 | (c & 0x3F)); }
    else if (c < 0x10000) { out += char(0xE0 | (c >> 12)); out += char(0x80 | ((c >> 6) & 0x3F)); out += char(0x80 | (c & 0x3F)); }
    else { out += char(0xF0 | (c >> 18)); out += char(0x80 | ((c >> 12) & 0x3F)); out += char(0x80 | ((c >> 6) & 0x3F)); out += char(0x80 | (c & 0x3F)); }
  }
  return out;
}

// A long test executable runs as several CTest entries side by side, each
// one part of its tests: --tovani_part=I/N runs the tests I, I+N, I+2N, ...
// (from 1) of the executable's list, so that every test, including ones
// added later, runs in exactly one part. The part is chosen here, in the
// process that runs it (no second start of the executable to list its
// tests), and by a flag, not by GoogleTest's sharding variables: those
// would be inherited by the test executables and programs a test starts.
// False when the part has no tests.
static bool ChoosePart(int index, int count) {
  std::string filter;
  int n = 0;
  const testing::UnitTest* unit = testing::UnitTest::GetInstance();
  for (int i = 0; i < unit->total_test_suite_count(); ++i) {
    const testing::TestSuite* suite = unit->GetTestSuite(i);
    for (int j = 0; j < suite->total_test_count(); ++j)
      if (n++ % count == index - 1) {
        if (!filter.empty()) filter += ':';
        filter += std::string(suite->name()) + "." + suite->GetTestInfo(j)->name();
      }
  }
  GTEST_FLAG_SET(filter, filter);
  return !filter.empty();
}

extern "C" int wmain(int argc, char16_t** argv) {
  // With --tovani_normal_exit (see ChildTestRun.h) what the process prints
  // while it ends (stderr) goes where stdout goes, so that the test that
  // started it can read it.
  bool joinOutput = false;
  int partIndex = 0, partCount = 0;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::string a = Utf16ToUtf8Arg(argv[i]);
    if (i > 0 && a == "--tovani_normal_exit") {
      joinOutput = true;
    } else if (i > 0 && a.rfind("--tovani_part=", 0) == 0) {
      if (std::sscanf(a.c_str() + 14, "%d/%d", &partIndex, &partCount) != 2 || partCount < 1 || partIndex < 1 ||
          partIndex > partCount) {
        std::fprintf(stderr, "bad part %s: --tovani_part=I/N with 1 <= I <= N\n", a.c_str() + 14);
        EndProgram(2);
      }
    } else {
      args.push_back(std::move(a));
    }
  }
  if (joinOutput) dup2(1, 2);
  std::vector<char*> ptrs;
  for (auto& a : args) ptrs.push_back(a.data());
  ptrs.push_back(nullptr);
  int n = int(args.size());
  testing::InitGoogleTest(&n, ptrs.data());
  int result = 0;
  if (partCount && !ChoosePart(partIndex, partCount)) {
    std::printf("part %d of %d has no tests\n", partIndex, partCount);
  } else {
    result = RUN_ALL_TESTS();
  }
  // The process ends as the program does (ProcessEnd.h): the units' state
  // goes while Wine still runs, and a fault there ends the process with a
  // signal's status, which the test run reads as a failure; then nothing
  // runs that a loaded machine could stretch past Wine's patience.
  EndProgram(result);
}
