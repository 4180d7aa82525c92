// Spool output in large blocks (see PrinterSpool.h).
#include "PrinterSpool.h"

#include "VclWindows.h"
#include <winspool.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VclUtils.h"
#include "WaitBox.h"

namespace {

// The driver's calls to the spooler's WritePrinter are sent here instead
// (its import table is pointed at these functions once, when a job starts);
// the bytes are kept per job handle and written in blocks, and before any
// other spooler call of the driver on the job (seeking, reading, ending,
// closing) what is kept is written first, so the spooler sees the same
// bytes in the same order. A failed write is answered at that call or the
// next one.
//
// A job's bytes wait until the job ends: its first block in memory, the
// blocks after it in a temporary file (in memory where none can be made).
// A job that keeps a document setup is split where its first page begins:
// the header before it stays in memory, the pages go in blocks to the
// temporary file, and the setup grows in memory. When the job ends (or the
// driver seeks or reads) the header, the setup and the pages are written
// in that order. A failed write to the temporary file fails the job: none
// of it goes to the spooler.
//
// The spooler's document of a job is started only when its first bytes go
// to the spooler, when the job ends: a job that fails or is cancelled before
// never reaches the spooler, which would otherwise hand the queue an empty
// or partial job when the driver ends or closes it (the spooler cancels
// nothing once started). So the spooler, and through it the print service,
// is met only where the job is ended, which EndPrinterSpoolDoc does on a
// thread of its own (see PrinterSpool.h).
//
// A page started through StartPrinterSpoolPage carries its own paper in its
// page setup, where the spooler's filters and the printer read it.
//
// Wine's spooler keeps a job in a file of its spool folder named after the
// job's number, from the start of the spooler's document until the job was
// handed to the print service, and each process numbers its jobs from 1:
// two copies of the program printing at once in one Wine prefix make the
// same file, and the second one's start is refused while the first one
// writes it, or empties it between the first one's end and its handing on.
// So the copies take turns: a job holds the turn from the start of the
// spooler's document to its end (or the printer's closing), and another
// job waits for it, as long as kTurnWait at most (or until the user stops
// the wait); a job that waited in vain fails unsent, and says why
// (TakePrinterSpoolEnd).

using TWrite = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD);
using TEndDoc = BOOL(WINAPI*)(HANDLE);
using TSeek = BOOL(WINAPI*)(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD, BOOL);
using TRead = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD);
using TStartDoc = DWORD(WINAPI*)(HANDLE, DWORD, LPBYTE);

TWrite RealWrite = nullptr;
TEndDoc RealEndDoc = nullptr, RealClose = nullptr;
TSeek RealSeek = nullptr;
TRead RealRead = nullptr;
TStartDoc RealStartDoc = nullptr;
bool Hooked = false;

constexpr size_t kBlock = 256 * 1024;
constexpr DWORD kTurnWait = 120000;   // milliseconds
const WCHAR kTurnName[] = L"TovaniSpoolerTurn";

// A job being handed over (EndPrinterSpoolDoc): what it waits for, told to
// the thread that waits for it, and the user's 取消.
enum THandOverStage { hsEnding, hsTurn, hsSpooling };
struct THandOver {
  HDC DC = nullptr;
  HANDLE Cancel = nullptr;    // set by 取消
  HANDLE Changed = nullptr;   // set when Stage changes or the job has ended
  std::atomic<int> Stage{hsEnding};
  std::atomic<bool> TurnRefused{false}, TurnCancelled{false};
  std::atomic<int> Ended{0};  // 1 ended, the spooler taking it; 2 ended, failed
  ~THandOver() {
    if (Cancel) CloseHandle(Cancel);
    if (Changed) CloseHandle(Changed);
  }
  void SetStage(int S) {
    Stage = S;
    SetEvent(Changed);
  }
};
// The hand-over the thread runs (on the thread EndPrinterSpoolDoc starts).
thread_local THandOver* HandingOver = nullptr;

struct TJob {
  HANDLE Handle = nullptr;
  std::string Data;        // kept bytes, not yet written
  bool Failed = false;
  bool Spooled = false;    // bytes went to the spooler already
  unsigned long long Written = 0;   // bytes the driver wrote
  // The document the driver started, until the spooler's is started.
  bool Opened = true;
  std::u16string DocName, Output, Type;
  bool HasOutput = false, HasType = false;
  HDC Owner = nullptr;     // the device context the job was started on
  // With a document setup: the job's device context, its header, its setup
  // and the temporary file of its pages (Data is then the pages' last block).
  HDC DC = nullptr;
  bool Deferred = false;
  std::string Header, Setup;
  HANDLE Pages = INVALID_HANDLE_VALUE;
  // The spooler's turn, while the job holds it, and the thread that took it.
  HANDLE Turn = nullptr;
  DWORD TurnThread = 0;
  void GiveTurn() {
    if (!Turn) return;
    // (A mutex is given back by the thread that holds it; one left by a
    // thread that ended is taken by the next waiter.)
    if (TurnThread == GetCurrentThreadId()) ReleaseMutex(Turn);
    CloseHandle(Turn);
    Turn = nullptr;
  }
  ~TJob() {
    GiveTurn();
    if (Pages != INVALID_HANDLE_VALUE) CloseHandle(Pages);
  }
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

// Takes the turn for J (see above); false when another job held it all the
// time allowed, or the user stopped the wait. Where the turn cannot be made,
// the job goes as before. Called holding Lock(), which it gives up while it
// waits: the job of this process that holds the turn takes it to end.
// (J stays: only its own thread ends a job.)
bool TakeTurn(TJob& J) {
  HANDLE turn = CreateMutexW(nullptr, FALSE, kTurnName);
  if (!turn) return true;
  THandOver* h = HandingOver;
  if (h) h->SetStage(hsTurn);
  const HANDLE waits[2] = {turn, h ? h->Cancel : nullptr};
  Lock().unlock();
  DWORD r = WaitForMultipleObjects(h ? 2 : 1, waits, FALSE, kTurnWait);
  Lock().lock();
  // (A wait stopped as the turn came sends nothing either.)
  const bool cancelled = h && WaitForSingleObject(h->Cancel, 0) == WAIT_OBJECT_0;
  if (cancelled && (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED_0)) {
    ReleaseMutex(turn);
    r = WAIT_OBJECT_0 + 1;
  }
  if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED_0) {
    CloseHandle(turn);
    if (h) (cancelled ? h->TurnCancelled : h->TurnRefused) = true;
    return false;
  }
  if (h) h->SetStage(hsSpooling);
  J.Turn = turn;
  J.TurnThread = GetCurrentThreadId();
  return true;
}

std::vector<std::unique_ptr<TJob>>& Jobs() {
  static auto* jobs = new std::vector<std::unique_ptr<TJob>>;
  return *jobs;
}
TJob* Find(HANDLE H) {
  for (auto& j : Jobs())
    if (j->Handle == H) return j.get();
  return nullptr;
}
TJob* FindDC(HDC DC) {
  for (auto& j : Jobs())
    if (j->Deferred && j->DC == DC) return j.get();
  return nullptr;
}

// Starts the spooler's document of the job; false (the job failed) when
// the spooler refuses it.
bool Open(TJob& J) {
  if (J.Opened) return true;
  if (J.Failed) return false;
  if (!TakeTurn(J)) {
    J.Failed = true;
    return false;
  }
  DOC_INFO_1W doc{};
  doc.pDocName = reinterpret_cast<LPWSTR>(J.DocName.data());
  doc.pOutputFile = J.HasOutput ? reinterpret_cast<LPWSTR>(J.Output.data()) : nullptr;
  doc.pDatatype = J.HasType ? reinterpret_cast<LPWSTR>(J.Type.data()) : nullptr;
  if (RealStartDoc(J.Handle, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
    J.Failed = true;
    J.GiveTurn();
  } else {
    J.Opened = true;
  }
  return J.Opened;
}

// Writes Size bytes to the spooler; false (the job failed) when it refuses.
bool Spool(TJob& J, const char* P, size_t Size) {
  if (Size > 0 && !Open(J)) return false;
  size_t at = 0;
  while (at < Size && !J.Failed) {
    DWORD written = 0;
    const DWORD n = DWORD(std::min<size_t>(Size - at, 1u << 30));
    J.Spooled = true;
    if (!RealWrite(J.Handle, const_cast<char*>(P + at), n, &written) || written == 0) J.Failed = true;
    at += written;
  }
  return !J.Failed;
}

// A temporary file that is gone when it is closed.
HANDLE TemporaryFile() {
  WCHAR folder[MAX_PATH + 1] = {}, path[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  if (n == 0 || n > MAX_PATH || !GetTempFileNameW(folder, L"prn", 0, path)) return INVALID_HANDLE_VALUE;
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) DeleteFileW(path);
  return file;
}

// Moves the kept block of a job to its temporary file.
bool SavePages(TJob& J) {
  size_t at = 0;
  while (at < J.Data.size() && !J.Failed) {
    DWORD written = 0;
    const DWORD n = DWORD(std::min<size_t>(J.Data.size() - at, kBlock));
    if (!WriteFile(J.Pages, J.Data.data() + at, n, &written, nullptr) || written == 0) J.Failed = true;
    at += written;
  }
  J.Data.clear();
  return !J.Failed;
}

// The header with the setup at the end of its setup section (one made
// when it has none).
std::string HeaderWithSetup(const TJob& J) {
  std::string setup = J.Setup;
  if (!setup.empty() && setup.back() != '\n') setup += '\n';
  std::string head = J.Header;
  if (!head.empty() && head.back() != '\n') head += '\n';
  const size_t end = head.rfind("\n%%EndSetup");
  if (end != std::string::npos) {
    head.insert(end + 1, setup);
  } else {
    head += "%%BeginSetup\n";
    head += setup;
    head += "%%EndSetup\n";
  }
  return head;
}

// Writes what a job keeps in its temporary file, in order (a deferred
// job's header and setup, then the pages), and goes on as a job keeping
// nothing; a job that failed writes nothing.
bool SpoolKept(TJob& J) {
  const bool deferred = J.Deferred;
  J.Deferred = false;
  if (!J.Failed && SavePages(J)) {
    std::string head;
    if (deferred) head = HeaderWithSetup(J);
    J.Header.clear();
    J.Header.shrink_to_fit();
    J.Setup.clear();
    J.Setup.shrink_to_fit();
    if (Spool(J, head.data(), head.size()) && SetFilePointer(J.Pages, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
      std::string block(kBlock, '\0');
      DWORD n = 0;
      while (!J.Failed) {
        if (!ReadFile(J.Pages, block.data(), DWORD(block.size()), &n, nullptr)) J.Failed = true;
        if (J.Failed || n == 0) break;
        Spool(J, block.data(), n);
      }
    } else {
      J.Failed = true;
    }
  }
  CloseHandle(J.Pages);
  J.Pages = INVALID_HANDLE_VALUE;
  J.DC = nullptr;
  J.Data.clear();
  return !J.Failed;
}

// Writes what the job keeps; false when the spooler refused it now or before.
bool Flush(TJob& J) {
  if (J.Pages != INVALID_HANDLE_VALUE) return SpoolKept(J);
  Open(J);
  Spool(J, J.Data.data(), J.Data.size());
  J.Data.clear();
  return !J.Failed;
}

// Moves a full block on: to the spooler where it has seen the job already
// (the driver read it back), else to the job's temporary file, made at its
// first full block (a job that can have none keeps its bytes in memory).
bool MoveBlock(TJob& J) {
  if (J.Deferred) return SavePages(J);
  if (J.Opened) return Flush(J);
  if (J.Pages == INVALID_HANDLE_VALUE) J.Pages = TemporaryFile();
  return J.Pages == INVALID_HANDLE_VALUE || SavePages(J);
}
bool FlushHandle(HANDLE H) {
  std::lock_guard<std::mutex> guard(Lock());
  TJob* j = Find(H);
  return !j || Flush(*j);
}
void Forget(HANDLE H) {
  std::lock_guard<std::mutex> guard(Lock());
  auto& jobs = Jobs();
  jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j->Handle == H; }), jobs.end());
}

// While KeepPrinterSpoolSetup passes a byte through a device context, the
// handle of the job it reaches.
thread_local bool Claiming = false;
thread_local HANDLE Claimed = nullptr;
// While StartPrinterSpoolDoc starts a document, its device context; while
// StartPrinterSpoolPage starts a page, what its page setup gets.
thread_local HDC Starting = nullptr;
thread_local std::string PageSetup;
const char kBeginPageSetup[] = "%%BeginPageSetup\n";

// The job a document started on DC makes (the latest one).
TJob* FindOwner(HDC DC) {
  for (auto it = Jobs().rbegin(); it != Jobs().rend(); ++it)
    if ((*it)->Owner == DC) return it->get();
  return nullptr;
}

DWORD WINAPI StartDoc(HANDLE H, DWORD Level, LPBYTE Info) {
  if (Level != 1 || !Info) return RealStartDoc(H, Level, Info);
  const auto* doc = reinterpret_cast<const DOC_INFO_1W*>(Info);
  auto text = [](const WCHAR* s) {
    return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string();
  };
  std::lock_guard<std::mutex> guard(Lock());
  auto& jobs = Jobs();
  jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j->Handle == H; }), jobs.end());
  jobs.push_back(std::make_unique<TJob>());
  TJob& j = *jobs.back();
  j.Handle = H;
  j.Data.reserve(kBlock);
  j.Opened = false;
  j.DocName = text(doc->pDocName);
  j.HasOutput = doc->pOutputFile != nullptr;
  j.Output = text(doc->pOutputFile);
  j.HasType = doc->pDatatype != nullptr;
  j.Type = text(doc->pDatatype);
  j.Owner = Starting;
  // The driver only needs to know that the document started; the number
  // the spooler gives it is not known before the spooler starts it.
  static DWORD ids = 0;
  return ++ids;
}

BOOL WINAPI Write(HANDLE H, LPVOID Buf, DWORD Size, LPDWORD Written) {
  std::lock_guard<std::mutex> guard(Lock());
  if (Claiming) Claimed = H;
  TJob* j = Find(H);
  if (!j) {
    Jobs().push_back(std::make_unique<TJob>());
    j = Jobs().back().get();
    j->Handle = H;
    j->Data.reserve(kBlock);
  }
  if (j->Failed) {
    if (Written) *Written = 0;
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  const size_t before = j->Data.size();
  j->Data.append(static_cast<const char*>(Buf), Size);
  j->Written += Size;
  if (!PageSetup.empty()) {
    const size_t n = sizeof kBeginPageSetup - 1;
    const size_t at = j->Data.find(kBeginPageSetup, before > n ? before - n : 0);
    if (at != std::string::npos) {
      j->Data.insert(at + n, PageSetup);
      PageSetup.clear();
    }
  }
  if (Written) *Written = Size;
  if (j->Data.size() >= kBlock && !MoveBlock(*j)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}
BOOL WINAPI EndDoc(HANDLE H) {
  bool flushed = true, opened = true;
  {
    std::lock_guard<std::mutex> guard(Lock());
    if (TJob* j = Find(H)) {
      flushed = Flush(*j);
      opened = j->Opened;
    }
  }
  // A job the spooler never saw (it failed or was cancelled first) ends here.
  const BOOL ok = opened ? RealEndDoc(H) : FALSE;
  Forget(H);
  return ok && flushed;
}
BOOL WINAPI Close(HANDLE H) {
  FlushHandle(H);
  // (The spooler ends a document still open as it closes the printer: the
  // job gives up its turn after that.)
  const BOOL closed = RealClose(H);
  Forget(H);
  return closed;
}
BOOL WINAPI Seek(HANDLE H, LARGE_INTEGER Distance, PLARGE_INTEGER Position, DWORD Method, BOOL Write) {
  if (!FlushHandle(H)) return FALSE;
  return RealSeek(H, Distance, Position, Method, Write);
}
BOOL WINAPI Read(HANDLE H, LPVOID Buf, DWORD Size, LPDWORD Read) {
  if (!FlushHandle(H)) return FALSE;
  return RealRead(H, Buf, Size, Read);
}

// Points Module's imports of the spooler's functions at the ones above;
// false (and nothing changed) when the module does not import all of them.
bool Redirect(HMODULE Module) {
  auto* base = reinterpret_cast<BYTE*>(Module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return false;
  struct TSlot {
    const char* Name;
    void* Ours;
    void** Real;
    ULONG_PTR* Thunk = nullptr;
  } slots[] = {{"WritePrinter", reinterpret_cast<void*>(&Write), reinterpret_cast<void**>(&RealWrite)},
               {"EndDocPrinter", reinterpret_cast<void*>(&EndDoc), reinterpret_cast<void**>(&RealEndDoc)},
               {"ClosePrinter", reinterpret_cast<void*>(&Close), reinterpret_cast<void**>(&RealClose)},
               {"SeekPrinter", reinterpret_cast<void*>(&Seek), reinterpret_cast<void**>(&RealSeek)},
               {"ReadPrinter", reinterpret_cast<void*>(&Read), reinterpret_cast<void**>(&RealRead)},
               {"StartDocPrinterW", reinterpret_cast<void*>(&StartDoc), reinterpret_cast<void**>(&RealStartDoc)}};
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), "winspool.drv") != 0) continue;
    if (!d->OriginalFirstThunk || !d->FirstThunk) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* addrs = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++addrs) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      for (TSlot& slot : slots)
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), slot.Name) == 0) slot.Thunk = &addrs->u1.Function;
    }
  }
  for (const TSlot& slot : slots)
    if (!slot.Thunk) return false;
  for (TSlot& slot : slots) {
    *slot.Real = reinterpret_cast<void*>(*slot.Thunk);
    DWORD old = 0;
    if (!VirtualProtect(slot.Thunk, sizeof(ULONG_PTR), PAGE_READWRITE, &old)) continue;
    *slot.Thunk = reinterpret_cast<ULONG_PTR>(slot.Ours);
    VirtualProtect(slot.Thunk, sizeof(ULONG_PTR), old, &old);
  }
  return true;
}

// How long a job being handed over may go without the spooler and the
// print service taking it (the time it waits for its turn aside). The job
// ends failed then; the thread handing it over is left to its end.
constexpr DWORD kServiceWait = PrinterServiceWaitSeconds * 1000;   // milliseconds
const char kHandOverWords[] = "正在把文档交给打印服务…";
const char kTurnWords[] = "等待另一个打印作业…";

// How the last job this thread handed over ended.
thread_local TPrinterSpoolEnd LastEnd = TPrinterSpoolEnd::Printed;

// Ends the job (the driver's end, which hands it to the spooler, and the
// spooler's, which hands it to the print service) and frees its device
// context.
DWORD WINAPI HandOver(void* Data) {
  auto* given = static_cast<std::shared_ptr<THandOver>*>(Data);
  const std::shared_ptr<THandOver> h = *given;
  delete given;
  HandingOver = h.get();
  const bool ok = ::EndDoc(h->DC) > 0;
  DeleteDC(h->DC);
  HandingOver = nullptr;
  h->Ended = ok ? 1 : 2;
  SetEvent(h->Changed);
  return 0;
}

}  // namespace

bool BufferPrinterSpool() {
  std::lock_guard<std::mutex> guard(Lock());
  if (Hooked) return true;
  if (HMODULE driver = GetModuleHandleW(L"wineps.drv")) Hooked = Redirect(driver);
  return Hooked;
}

bool KeepPrinterSpoolSetup(HDC DC) {
  {
    std::lock_guard<std::mutex> guard(Lock());
    if (!Hooked) return false;
    if (FindDC(DC)) return true;
  }
  // A blank line passed through the context names the handle of its job.
  const char blank[] = {1, 0, '\n'};
  Claiming = true;
  Claimed = nullptr;
  const int passed = ExtEscape(DC, PASSTHROUGH, sizeof blank, blank, 0, nullptr);
  Claiming = false;
  std::lock_guard<std::mutex> guard(Lock());
  TJob* j = passed > 0 && Claimed ? Find(Claimed) : nullptr;
  if (!j || j->Failed || j->Spooled || j->Deferred || j->Pages != INVALID_HANDLE_VALUE) return false;
  // The header ends where the first page begins.
  size_t page = j->Data.compare(0, 7, "%%Page:") == 0 ? 0 : j->Data.find("\n%%Page:");
  if (page == std::string::npos) return false;
  if (page > 0) ++page;
  j->Pages = TemporaryFile();
  if (j->Pages == INVALID_HANDLE_VALUE) return false;
  j->Header.assign(j->Data, 0, page);
  j->Data.erase(0, page);
  j->DC = DC;
  j->Deferred = true;
  return true;
}

bool AddPrinterSpoolSetup(HDC DC, const std::string& Text) {
  std::lock_guard<std::mutex> guard(Lock());
  TJob* j = FindDC(DC);
  if (!j || j->Failed) return false;
  j->Setup += Text;
  return true;
}

unsigned long long PrinterSpoolWritten(HDC DC) {
  std::lock_guard<std::mutex> guard(Lock());
  TJob* j = FindDC(DC);
  return j ? j->Written : 0;
}

int StartPrinterSpoolDoc(HDC DC, const DOCINFOW* Info) {
  LastEnd = TPrinterSpoolEnd::Printed;
  Starting = DC;
  const int id = StartDocW(DC, Info);
  Starting = nullptr;
  return id;
}

TPrinterSpoolEnd EndPrinterSpoolDoc(HDC DC) {
  auto h = std::make_shared<THandOver>();
  h->DC = DC;
  h->Cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  h->Changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE thread = nullptr;
  if (h->Cancel && h->Changed) {
    auto* given = new std::shared_ptr<THandOver>(h);
    thread = CreateThread(nullptr, 0, &HandOver, given, 0, nullptr);
    if (!thread) delete given;
  }
  if (!thread) {
    // (Without a thread of its own the job is handed over here.)
    const bool ok = ::EndDoc(DC) > 0;
    DeleteDC(DC);
    return LastEnd = ok ? TPrinterSpoolEnd::Printed : TPrinterSpoolEnd::Failed;
  }
  // The box comes a second after the wait began, in the words of what the
  // job waits for now; 取消 stops the wait for the turn (the job is then
  // not sent) or, once the job is being handed over, the waiting for it.
  const ULONGLONG began = GetTickCount64();
  ULONGLONG bound = began + kServiceWait;
  std::unique_ptr<TWaitBox> box;
  int shown = -1;
  bool cancelSeen = false, stopped = false;
  while (!h->Ended) {
    const int stage = h->Stage;
    const ULONGLONG now = GetTickCount64();
    if (stage != shown) {
      box.reset();
      const int delay = int(std::max<LONGLONG>(0, LONGLONG(began + 1000) - LONGLONG(now)));
      box = std::make_unique<TWaitBox>(stage == hsTurn ? kTurnWords : kHandOverWords,
                                       [h] { SetEvent(h->Cancel); }, delay);
      // (The turn's wait has a bound of its own.)
      if (shown == hsTurn) bound = now + kServiceWait;
      shown = stage;
    }
    if (cancelSeen && stage == hsSpooling) {
      stopped = true;
      break;
    }
    const HANDLE waits[3] = {thread, h->Changed, h->Cancel};
    const DWORD left = stage == hsTurn ? INFINITE : now >= bound ? 0 : DWORD(bound - now);
    const DWORD r = vcl::WaitAnswering(waits, cancelSeen ? 2 : 3, left);
    if (r == WAIT_OBJECT_0 + 2) cancelSeen = true;
    else if (r != WAIT_OBJECT_0 && r != WAIT_OBJECT_0 + 1) break;
  }
  box.reset();
  CloseHandle(thread);
  if (!h->Ended) LastEnd = stopped ? TPrinterSpoolEnd::Unconfirmed : TPrinterSpoolEnd::NoAnswer;
  else if (h->TurnCancelled) LastEnd = TPrinterSpoolEnd::Cancelled;
  else if (h->TurnRefused) LastEnd = TPrinterSpoolEnd::TurnRefused;
  else LastEnd = h->Ended == 1 ? TPrinterSpoolEnd::Printed : TPrinterSpoolEnd::Failed;
  return LastEnd;
}

TPrinterSpoolEnd TakePrinterSpoolEnd() {
  const TPrinterSpoolEnd end = LastEnd;
  LastEnd = TPrinterSpoolEnd::Printed;
  return end;
}

bool CancelPrinterSpool(HDC DC) {
  std::lock_guard<std::mutex> guard(Lock());
  TJob* j = FindOwner(DC);
  if (!j) return false;
  j->Failed = true;
  return !j->Opened;
}

int StartPrinterSpoolPage(HDC DC, bool Landscape, double Width, double Height) {
  const int dpiX = GetDeviceCaps(DC, LOGPIXELSX), dpiY = GetDeviceCaps(DC, LOGPIXELSY);
  if (dpiX > 0 && dpiY > 0) {
    // PostScript points, in the paper's portrait sense: the driver turns a
    // landscape page on it itself.
    const bool given = Width > 0 && Height > 0;
    long w = std::lround(given ? Width * 72.0 / 25.4 : GetDeviceCaps(DC, PHYSICALWIDTH) * 72.0 / dpiX);
    long h = std::lround(given ? Height * 72.0 / 25.4 : GetDeviceCaps(DC, PHYSICALHEIGHT) * 72.0 / dpiY);
    if (Landscape) std::swap(w, h);
    if (w > 0 && h > 0) {
      // Changing the paper costs an interpreter about as much as a page of
      // text: it is changed only where the sheet is not the page's paper
      // already (its whole area, within a point and a half; failing that,
      // the device's paper size). A device that cannot take the size keeps
      // its own paper, as with the driver's own paper setting.
      const std::string W = std::to_string(w), H = std::to_string(h);
      const std::string differs = " " + H + " sub abs 1.5 gt exch " + W + " sub abs 1.5 gt or";
      PageSetup = std::string("%%PageOrientation: ") + (Landscape ? "Landscape" : "Portrait") + "\n" +
                  "gsave initmatrix initclip clippath pathbbox grestore" + differs + " 3 1 roll pop pop\n" +
                  "{ currentpagedevice /PageSize get aload pop" + differs + " } { false } ifelse\n" +
                  "{ mark { << /PageSize [" + W + " " + H +
                  "] /ImagingBBox null >> setpagedevice } stopped cleartomark } if\n";
      // The driver's set-up that follows puts the top of a portrait page at
      // the height of the paper its context has, which for a paper given
      // here is another: the page is moved to come out at its own top. (A
      // landscape page is turned about its corner, whatever its height.)
      const double contextHeight = GetDeviceCaps(DC, PHYSICALHEIGHT) * 72.0 / dpiY;
      if (given && !Landscape && std::fabs(contextHeight - double(h)) > 0.01)
        PageSetup += "0 " + std::to_string(double(h) - contextHeight) + " translate\n";
    }
  }
  const int r = StartPage(DC);
  PageSetup.clear();
  return r;
}
