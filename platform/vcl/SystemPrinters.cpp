#include "VclWindows.h"
#include <winspool.h>
#include <winternl.h>
#include "SystemPrinters.h"

#include <algorithm>
#include <vector>

#include "VclUtils.h"

namespace {

// The lock Wine's spooler keeps open in every process that loaded it (see
// SystemPrinters.h), by the end of its name.
constexpr char16_t kSpoolerLockName[] = u"\\BaseNamedObjects\\__WINE_WINSPOOL_MUTEX__";
constexpr NTSTATUS kInfoLengthMismatch = NTSTATUS(0xC0000004);

bool IsSpoolerLock(HANDLE Handle) {
  alignas(OBJECT_NAME_INFORMATION) BYTE buffer[1024];
  ULONG size = 0;
  if (NtQueryObject(Handle, ObjectNameInformation, buffer, sizeof buffer, &size) != 0) return false;
  const UNICODE_STRING& name = reinterpret_cast<OBJECT_NAME_INFORMATION*>(buffer)->Name;
  if (!name.Buffer) return false;
  const std::u16string text(reinterpret_cast<const char16_t*>(name.Buffer), name.Length / sizeof(WCHAR));
  const std::u16string end(kSpoolerLockName);
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// This process's handles (the system's list of every process's handles, of
// which only ours are kept).
std::vector<HANDLE> OwnHandles() {
  std::vector<HANDLE> own;
  const ULONG_PTR self = GetCurrentProcessId();
  std::vector<BYTE> buffer(64 * 1024);
  for (int tries = 0; tries < 8; ++tries) {
    ULONG needed = 0;
    const NTSTATUS status = NtQuerySystemInformation(SystemExtendedHandleInformation, buffer.data(),
                                                     ULONG(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, size_t(needed) + 4096));
      continue;
    }
    if (status != 0) return own;
    const auto* info = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION_EX*>(buffer.data());
    for (ULONG_PTR i = 0; i < info->NumberOfHandles; ++i)
      if (info->Handles[i].UniqueProcessId == self) own.push_back(HANDLE(info->Handles[i].HandleValue));
    return own;
  }
  return own;
}

// The names of the printers Wine lists for the machine's queues (their port
// is "CUPS:" and the queue's name), sorted.
std::vector<std::string> WineQueueNames() {
  std::vector<std::string> names;
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &count);
  if (needed == 0) return names;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, buffer.data(), needed, &needed, &count)) return names;
  const auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (!info[i].pPrinterName || !info[i].pPortName) continue;
    const String port = vcl::FromW(info[i].pPortName);
    if (port.compare(0, 5, "CUPS:") == 0) names.push_back(vcl::FromW(info[i].pPrinterName));
  }
  std::sort(names.begin(), names.end());
  return names;
}

ULONGLONG WorkTime(HANDLE Process) {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(Process, &created, &ended, &kernel, &user)) return 0;
  auto value = [](const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return value(kernel) + value(user);
}

bool IsFolder(const WCHAR* Path) {
  const DWORD attributes = GetFileAttributesW(Path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The environment of the process that reads the queues: the program's,
// where its temporary folder is there; else with TMP and TEMP naming
// Windows' own temporary folder (made where missing). (With a TMP naming a
// folder that is not there, a queue added was seen to leave Wine listing no
// printer at all, those listed before included.) Empty: the program's own,
// unchanged.
std::u16string SpoolerEnvironment() {
  WCHAR temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n > 0 && n <= MAX_PATH && IsFolder(temp)) return std::u16string();
  WCHAR windows[MAX_PATH];
  const UINT w = GetWindowsDirectoryW(windows, MAX_PATH);
  if (w == 0 || w >= MAX_PATH) return std::u16string();
  std::u16string folder(reinterpret_cast<const char16_t*>(windows), w);
  folder += u"\\Temp";
  CreateDirectoryW(vcl::W(folder), nullptr);
  if (!IsFolder(vcl::W(folder))) return std::u16string();
  std::u16string block;
  if (LPWCH env = GetEnvironmentStringsW()) {
    for (const WCHAR* entry = env; *entry; entry += lstrlenW(entry) + 1) {
      const int length = lstrlenW(entry);
      auto named = [&](const WCHAR* name, int size) {
        return length >= size && CompareStringOrdinal(entry, size, name, size, TRUE) == CSTR_EQUAL;
      };
      if (named(L"TMP=", 4) || named(L"TEMP=", 5)) continue;
      block.append(reinterpret_cast<const char16_t*>(entry), size_t(length));
      block += u'\0';
    }
    FreeEnvironmentStringsW(env);
  }
  for (const char16_t* name : {u"TMP=", u"TEMP="}) {
    block += name;
    block += folder;
    block += u'\0';
  }
  block += u'\0';
  return block;
}

// Runs a process of Wine's own that loads the spooler library and ends
// ("rundll32 winspool.drv,SpoolerInit": the library reads the queues as it
// is loaded; the call itself does nothing more), and waits for its end while
// it makes progress. False when it could not be started.
bool LoadSpoolerInAnotherProcess() {
  WCHAR system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  std::u16string program = reinterpret_cast<const char16_t*>(system);
  program += u"\\rundll32.exe";
  std::u16string command = u"rundll32.exe winspool.drv,SpoolerInit";
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  if (null != INVALID_HANDLE_VALUE) {
    si.dwFlags |= STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = null;
  }
  std::u16string environment = SpoolerEnvironment();
  PROCESS_INFORMATION pi{};
  const BOOL started =
      CreateProcessW(vcl::W(program), vcl::W(command), nullptr, nullptr, FALSE,
                     environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                     environment.empty() ? nullptr : static_cast<LPVOID>(vcl::W(environment)), nullptr, &si, &pi);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) return false;
  CloseHandle(pi.hThread);
  // It reads a few queues in well under a second. One that uses no
  // processor time for this long (a scheduler that does not answer) or
  // works this much is not waited for any longer: the list stays as it is.
  constexpr ULONGLONG kStalledMs = 10000;
  constexpr ULONGLONG kMostWork = 30ULL * 10000000ULL;   // 30 s, in 100 ns units
  const ULONGLONG began = WorkTime(pi.hProcess);
  ULONGLONG used = began, progressed = GetTickCount64();
  while (WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT) {
    const ULONGLONG now = WorkTime(pi.hProcess);
    if (now - began > kMostWork) break;
    if (now != used) {
      used = now;
      progressed = GetTickCount64();
    } else if (GetTickCount64() - progressed > kStalledMs) {
      break;
    }
  }
  CloseHandle(pi.hProcess);
  return true;
}

// The spooler library keeps its handle of the lock (Held) and waits on it,
// and gives it back, whenever a printer is opened (a printer's driver is
// then set up where needed, one process at a time). Held is given up and
// at once stands for a lock of the program's own copies instead, of the
// same kind: the library's handle then still names a lock, and the copies
// still set up drivers one at a time. (Handles are given out lowest free
// slot first: the free slots below Held are taken first, so that Held is
// the slot its replacement gets; another thread of the process taking a
// handle in between, which is not seen to happen, would take it instead.)
void TakeOverSpoolerLock(HANDLE Held) {
  HANDLE own = CreateMutexW(nullptr, FALSE, L"TovaniSpoolerLock");
  if (!own) return;
  const HANDLE self = GetCurrentProcess();
  auto copy = [&] {
    HANDLE h = nullptr;
    return DuplicateHandle(self, own, self, &h, 0, FALSE, DUPLICATE_SAME_ACCESS) ? h : nullptr;
  };
  std::vector<HANDLE> taken;
  HANDLE h = copy();
  while (h && uintptr_t(h) < uintptr_t(Held)) {
    taken.push_back(h);
    h = copy();
  }
  if (h) {
    taken.push_back(h);
    CloseHandle(Held);
    // (Kept for the process: the library's handle from now on.)
    copy();
  }
  for (HANDLE t : taken) CloseHandle(t);
  CloseHandle(own);
}

}  // namespace

void LetOthersReadSystemPrinters() {
  static bool done = false;
  if (done) return;
  // (Loading the library, where it was not yet, reads the queues and takes
  // the lock: there is then a hold to give up.)
  if (!GetModuleHandleW(L"winspool.drv") && !LoadLibraryW(L"winspool.drv")) return;
  done = true;
  for (HANDLE h : OwnHandles())
    if (IsSpoolerLock(h)) TakeOverSpoolerLock(h);
}

bool ReadSystemPrintersAgain() {
  LetOthersReadSystemPrinters();
  std::vector<std::string> system;
  if (!SystemPrintQueueNames(system)) return false;
  const std::vector<std::string> before = WineQueueNames();
  if (before == system) return false;
  if (!LoadSpoolerInAnotherProcess()) return false;
  return WineQueueNames() != before;
}
