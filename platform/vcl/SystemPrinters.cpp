#include "VclWindows.h"
#include <winspool.h>
#include <winternl.h>
#include "SystemPrinters.h"

#include <algorithm>
#include <vector>

#include "UnitFinalization.h"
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

// Wine's printers on the machine's queues (their port is "CUPS:" and the
// queue's name), by name.
std::vector<std::string> WineQueuePrinters() {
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
  return names;
}

bool Has(const std::vector<std::string>& Names, const std::string& Name) {
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

bool IsFolder(const WCHAR* Path) {
  const DWORD attributes = GetFileAttributesW(Path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder of the program's own for the files it hands the spooler, inside
// the program's temporary folder, or Windows' own where that is not there
// (a TMP naming a folder that is missing); made, and empty. Empty: none
// could be made.
std::u16string SpoolerFilesFolder() {
  WCHAR temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  std::u16string base;
  if (n > 0 && n <= MAX_PATH && IsFolder(temp)) {
    base.assign(reinterpret_cast<const char16_t*>(temp), n);
  } else {
    WCHAR windows[MAX_PATH];
    const UINT w = GetWindowsDirectoryW(windows, MAX_PATH);
    if (w == 0 || w >= MAX_PATH) return std::u16string();
    base.assign(reinterpret_cast<const char16_t*>(windows), w);
    base += u"\\Temp\\";
    CreateDirectoryW(vcl::W(base), nullptr);
  }
  if (!base.empty() && base.back() != u'\\') base += u'\\';
  // (By the process: two copies of the program adding queues at once keep
  // their files apart.)
  base += vcl::ToUtf16("tovani-ppd-" + std::to_string(GetCurrentProcessId()));
  CreateDirectoryW(vcl::W(base), nullptr);
  return IsFolder(vcl::W(base)) ? base : std::u16string();
}

// Wine's lock on the reading of the queues (see SystemPrinters.h), held
// while the object lives when it was had within ten seconds (a process of
// the prefix that holds it longer, reading the queues of a scheduler that
// does not answer, is not waited for: the list stays as it is).
class TWineSpoolerLock {
 public:
  TWineSpoolerLock() {
    FHandle = CreateMutexW(nullptr, FALSE, L"__WINE_WINSPOOL_MUTEX__");
    if (!FHandle) return;
    const DWORD r = WaitForSingleObject(FHandle, 10000);
    FHeld = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
  ~TWineSpoolerLock() {
    if (FHeld) ReleaseMutex(FHandle);
    if (FHandle) CloseHandle(FHandle);
  }
  TWineSpoolerLock(const TWineSpoolerLock&) = delete;
  TWineSpoolerLock& operator=(const TWineSpoolerLock&) = delete;
  bool Held() const { return FHeld; }

 private:
  HANDLE FHandle = nullptr;
  bool FHeld = false;
};

// The PPD of a queue as Wine takes it: the one CUPS hands, else Wine's own
// generic PPD (a resource of its spooler library). Empty: neither.
std::string QueuePpd(const std::string& Name) {
  std::string ppd;
  if (SystemPrintQueuePpd(Name, ppd)) return ppd;
  HMODULE spooler = GetModuleHandleW(L"winspool.drv");
  HRSRC found = spooler ? FindResourceW(spooler, MAKEINTRESOURCEW(1), L"PPDFILE") : nullptr;
  HGLOBAL loaded = found ? LoadResource(spooler, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (data) ppd.assign(static_cast<const char*>(data), SizeofResource(spooler, found));
  return ppd;
}

bool WriteWholeFile(const std::u16string& Path, const std::string& Data) {
  HANDLE file = CreateFileW(vcl::W(Path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, Data.data(), DWORD(Data.size()), &written, nullptr) && written == Data.size();
  return CloseHandle(file) && ok;
}

// The printer of a queue, added as Wine's reading adds it: a driver of the
// queue's name (the PostScript driver, the queue's PPD its data file, for
// every environment Wine knows) and the printer on the queue's port. False
// when it could not be.
bool AddQueuePrinter(const TSystemPrintQueue& Queue, const std::u16string& Folder) {
  const std::string ppd = QueuePpd(Queue.Name);
  if (ppd.empty() || Folder.empty()) return false;
  std::u16string name = vcl::ToUtf16(Queue.Name);
  std::u16string file = Folder + u"\\" + name + u".ppd";
  if (!WriteWholeFile(file, ppd)) return false;
  std::u16string driverFile = u"wineps.drv", raw = u"RAW";
  DRIVER_INFO_3W driver{};
  driver.cVersion = 3;
  driver.pName = vcl::W(name);
  driver.pDriverPath = vcl::W(driverFile);
  driver.pDataFile = vcl::W(file);
  driver.pConfigFile = vcl::W(driverFile);
  driver.pDefaultDataType = vcl::W(raw);
  // (The file is copied into the spooler's driver folder of each.) This
  // program's environment (none named) is needed; each environment Wine
  // knows then serves the Wine programs of its kind in the prefix, as
  // Wine's reading serves them (this one's again among them).
  constexpr DWORD kCopy = APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY;
  bool added = AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), kCopy);
  if (added) {
    for (const char16_t* environment :
         {u"Windows NT x86", u"Windows x64", u"Windows ARM", u"Windows ARM64", u"Windows 4.0"}) {
      std::u16string e = environment;
      driver.pEnvironment = vcl::W(e);
      AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), kCopy);
    }
  }
  DeleteFileW(vcl::W(file));
  if (!added) return false;
  std::u16string processor = u"WinPrint", port = u"CUPS:" + name, empty;
  std::u16string comment = vcl::ToUtf16(Queue.Info), location = vcl::ToUtf16(Queue.Location);
  PRINTER_INFO_2W printer{};
  printer.pPrinterName = vcl::W(name);
  printer.pDatatype = vcl::W(raw);
  printer.pPrintProcessor = vcl::W(processor);
  printer.pDriverName = vcl::W(name);
  printer.pComment = vcl::W(comment);
  printer.pLocation = vcl::W(location);
  printer.pPortName = vcl::W(port);
  printer.pParameters = vcl::W(empty);
  printer.pShareName = vcl::W(empty);
  printer.pSepFile = vcl::W(empty);
  HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&printer));
  if (handle) {
    ClosePrinter(handle);
    return true;
  }
  return GetLastError() == ERROR_PRINTER_ALREADY_EXISTS;
}

// The printer of a queue the machine no longer has goes, with its driver,
// as Wine's reading removes it.
bool RemoveQueuePrinter(const std::string& Name) {
  std::u16string name = vcl::ToUtf16(Name);
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE handle = nullptr;
  if (!OpenPrinterW(vcl::W(name), &handle, &access)) return false;
  const bool removed = DeletePrinter(handle);
  ClosePrinter(handle);
  DeletePrinterDriverExW(nullptr, nullptr, vcl::W(name), 0, 0);
  return removed;
}

String WineDefaultPrinter() {
  WCHAR name[512] = {};
  DWORD size = 512;
  return GetDefaultPrinterW(name, &size) ? vcl::FromW(name) : String();
}

// Wine's default printer follows the machine's default queue when that is
// another than when it was last looked at, as Wine's reading makes it the
// default; a default chosen in Wine meanwhile stays while the machine's
// stays. True when it changed.
bool FollowSystemDefault(const std::vector<TSystemPrintQueue>& Queues) {
  static bool looked = false;
  static std::string seen;
  std::string system;
  for (const TSystemPrintQueue& q : Queues)
    if (q.IsDefault) system = q.Name;
  const bool changed = !looked || system != seen;
  looked = true;
  seen = system;
  if (!changed || system.empty() || WineDefaultPrinter() == system) return false;
  return SetDefaultPrinterW(vcl::W(vcl::ToUtf16(system)));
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

bool ReadSystemPrintersAgain(bool* ServiceDown) {
  LetOthersReadSystemPrinters();
  std::vector<TSystemPrintQueue> system;
  const TSystemPrintQueuesRead read = SystemPrintQueues(system);
  if (ServiceDown) *ServiceDown = read == TSystemPrintQueuesRead::NoAnswer;
  if (read != TSystemPrintQueuesRead::Listed) return false;
  std::vector<std::string> queues;
  for (const TSystemPrintQueue& q : system) queues.push_back(q.Name);
  auto differs = [&](const std::vector<std::string>& Wine) {
    return std::any_of(queues.begin(), queues.end(), [&](const std::string& q) { return !Has(Wine, q); }) ||
           std::any_of(Wine.begin(), Wine.end(), [&](const std::string& w) { return !Has(queues, w); });
  };
  bool changed = false;
  if (differs(WineQueuePrinters())) {
    const TWineSpoolerLock lock;
    if (lock.Held()) {
      // (Read again under the lock: another process may have read the
      // queues meanwhile.)
      const std::vector<std::string> wine = WineQueuePrinters();
      std::u16string folder;
      for (const TSystemPrintQueue& q : system) {
        if (Has(wine, q.Name)) continue;
        if (folder.empty()) folder = SpoolerFilesFolder();
        if (AddQueuePrinter(q, folder)) changed = true;
      }
      if (!folder.empty()) RemoveDirectoryW(vcl::W(folder));
      for (const std::string& name : wine)
        if (!Has(queues, name) && RemoveQueuePrinter(name)) changed = true;
    }
  }
  if (FollowSystemDefault(system)) changed = true;
  return changed;
}

namespace {

// How long a scheduler may take to answer before it is taken as down.
constexpr DWORD kServiceAnswerWait = 10000;   // milliseconds

// The thread that reads the queues, kept for the process once made (a
// thread of its own for each reading cost Wine a thread's start and CUPS
// its connection again, each time): it reads when asked (Ask) and says so
// when done (Done), its findings written before; Quit ends it.
struct TQueuesReader {
  HANDLE Thread = nullptr, Ask = nullptr, Done = nullptr;
  bool Reading = false;  // asked and not yet done (the scheduler may not answer)
  bool Quit = false;
  TSystemPrintersRead Found;
};
TQueuesReader* Reader = nullptr;

DWORD WINAPI ReadWhenAsked(void* Data) {
  auto* reader = static_cast<TQueuesReader*>(Data);
  while (WaitForSingleObject(reader->Ask, INFINITE) == WAIT_OBJECT_0 && !reader->Quit) {
    bool down = false;
    reader->Found.Changed = ReadSystemPrintersAgain(&down);
    reader->Found.ServiceDown = down;
    SetEvent(reader->Done);
  }
  return 0;
}

// The reader's end: an idle reader ends at once and goes; one that still
// waits for a scheduler is left to the process's end (it writes into its
// state): only the handles go.
void EndReader() {
  TQueuesReader* reader = Reader;
  Reader = nullptr;
  bool ended = !reader->Thread;
  if (reader->Thread && !reader->Reading) {
    reader->Quit = true;
    SetEvent(reader->Ask);
    ended = WaitForSingleObject(reader->Thread, 5000) == WAIT_OBJECT_0;
  }
  for (HANDLE h : {reader->Thread, reader->Ask, reader->Done})
    if (h) CloseHandle(h);
  if (ended) delete reader;
}

TQueuesReader* StartedReader() {
  if (Reader) return Reader;
  auto* reader = new TQueuesReader;
  reader->Ask = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  reader->Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (reader->Ask && reader->Done) reader->Thread = CreateThread(nullptr, 0, ReadWhenAsked, reader, 0, nullptr);
  Reader = reader;
  AddUnitFinalization(&EndReader);
  return reader;
}

}  // namespace

TSystemPrintersRead ReadSystemPrintersAnswering() {
  // (On this thread: it gives up a handle of the process's own, which no
  // other thread may take meanwhile.)
  LetOthersReadSystemPrinters();
  TQueuesReader* reader = StartedReader();
  // Without a thread of its own the reading is done here.
  if (!reader->Thread) {
    TSystemPrintersRead found;
    found.Changed = ReadSystemPrintersAgain(&found.ServiceDown);
    return found;
  }
  // A reading still waiting for the scheduler is waited for again; one
  // that ended after the last call gave up on it tells of the scheduler as
  // it was then (answering just before it ended, say): the queues are read
  // anew.
  if (reader->Reading && WaitForSingleObject(reader->Done, 0) == WAIT_OBJECT_0) reader->Reading = false;
  if (!reader->Reading) {
    reader->Reading = true;
    ResetEvent(reader->Done);
    SetEvent(reader->Ask);
  }
  if (vcl::WaitAnswering(&reader->Done, 1, kServiceAnswerWait) != WAIT_OBJECT_0) {
    TSystemPrintersRead down;
    down.ServiceDown = true;
    return down;
  }
  reader->Reading = false;
  return reader->Found;
}
