// Runs one test of the current test executable again, in a process of its
// own, which ends as the program does (the units' finalizations, then the
// end of ProcessEnd.h) and whose output, with what it printed while it
// ended, the test reads: a test that must prove a process ends cleanly
// after some work runs that work through here.
#pragma once
#include <windows.h>

#include <string>
#include "WorkClock_linux.h"

struct TChildTestRun {
  bool Started = false;
  bool Finished = false;  // ended within the time allowed (killed otherwise)
  DWORD ExitCode = 0;
  std::string Output;     // what it wrote to stdout and stderr, in order
  // The output after GoogleTest's summary line: what the process printed
  // while it was ending. A clean end prints nothing there.
  std::string AfterSummary() const {
    size_t at = Output.rfind("[  PASSED  ]");
    if (at == std::string::npos) return Output;
    size_t eol = Output.find('\n', at);
    return eol == std::string::npos ? std::string() : Output.substr(eol + 1);
  }
};

// The flag TestMain takes to end through a normal exit, with stderr joined to stdout.
inline constexpr const char* kTestNormalExitFlag = "--tovani_normal_exit";

// True in a process started by RunTestInChildProcess: a test that only
// prepares what such a process does before it ends skips itself otherwise.
inline bool IsChildTestRun() {
  std::u16string cmd(reinterpret_cast<const char16_t*>(GetCommandLineW()));
  std::u16string flag;
  for (const char* p = kTestNormalExitFlag; *p; ++p) flag += char16_t(*p);
  return cmd.find(flag) != std::u16string::npos;
}

// The command line that runs the test(s) Filter of the current test
// executable in a process of its own (empty when the executable is not found).
inline std::u16string ChildTestCommand(const std::string& Filter) {
  char16_t name[MAX_PATH];
  if (!GetModuleFileNameW(nullptr, reinterpret_cast<LPWSTR>(name), MAX_PATH)) return {};
  // The module is NAME.exe, a start-up script beside the program itself
  // (NAME.exe.so), which is what Wine runs as a Windows process.
  std::u16string exe(name);
  if (GetFileAttributesW(reinterpret_cast<LPCWSTR>((exe + u".so").c_str())) != INVALID_FILE_ATTRIBUTES) exe += u".so";
  std::u16string cmd = u"\"" + exe + u"\" --gtest_filter=";
  for (char c : Filter) cmd += char16_t(static_cast<unsigned char>(c));
  cmd += u" ";
  for (const char* p = kTestNormalExitFlag; *p; ++p) cmd += char16_t(*p);
  return cmd;
}

// Starts the test(s) Filter in a process of its own and returns at once:
// the process's handle (null when it could not be started), for the
// caller to watch, end and close. Its output goes where the caller's goes.
inline HANDLE StartTestInChildProcess(const std::string& Filter) {
  std::u16string cmd = ChildTestCommand(Filter);
  if (cmd.empty()) return nullptr;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(cmd.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// `Seconds` of the work clock (WorkClock_linux.h) bound a process that
// never ends, not its pace: its time waiting for a processor is left out.
inline TChildTestRun RunTestInChildProcess(const std::string& Filter, int Seconds = 120) {
  TChildTestRun run;
  std::u16string cmd = ChildTestCommand(Filter);
  if (cmd.empty()) return run;
  char16_t dir[MAX_PATH], file[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, reinterpret_cast<LPWSTR>(dir)) ||
      !GetTempFileNameW(reinterpret_cast<LPCWSTR>(dir), reinterpret_cast<LPCWSTR>(u"tst"), 0,
                        reinterpret_cast<LPWSTR>(file)))
    return run;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE out = CreateFileW(reinterpret_cast<LPCWSTR>(file), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY,
                           nullptr);
  if (out == INVALID_HANDLE_VALUE) return run;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  run.Started = CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(cmd.data()), nullptr, nullptr, TRUE, 0, nullptr,
                               nullptr, &si, &pi);
  if (run.Started) {
    TWorkClock clock;
    clock.WatchCommand({"--gtest_filter=" + Filter, kTestNormalExitFlag});
    run.Finished = WaitWorking(
        clock, Seconds, [&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; },
        [&] { WaitForSingleObject(pi.hProcess, 100); });
    if (!run.Finished) {
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, 5000);
    }
    GetExitCodeProcess(pi.hProcess, &run.ExitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    SetFilePointer(out, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(out, buffer, sizeof buffer, &got, nullptr) && got > 0) run.Output.append(buffer, got);
  }
  CloseHandle(out);
  DeleteFileW(reinterpret_cast<LPCWSTR>(file));
  return run;
}
