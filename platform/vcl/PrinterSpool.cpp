// Spool output in large blocks (see PrinterSpool.h).
#include "PrinterSpool.h"

#include "VclWindows.h"
#include <winspool.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The driver's calls to the spooler's WritePrinter are sent here instead
// (its import table is pointed at these functions once, when a job starts);
// the bytes are kept per job handle and written in blocks, and before any
// other spooler call of the driver on the job (seeking, reading, ending,
// closing) what is kept is written first, so the spooler sees the same
// bytes in the same order. A failed write is answered at that call or the
// next one.

using TWrite = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD);
using TEndDoc = BOOL(WINAPI*)(HANDLE);
using TSeek = BOOL(WINAPI*)(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD, BOOL);
using TRead = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD);

TWrite RealWrite = nullptr;
TEndDoc RealEndDoc = nullptr, RealClose = nullptr;
TSeek RealSeek = nullptr;
TRead RealRead = nullptr;

constexpr size_t kBlock = 256 * 1024;

struct TJob {
  HANDLE Handle;
  std::string Data;
  bool Failed = false;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
std::vector<TJob>& Jobs() {
  static auto* jobs = new std::vector<TJob>;
  return *jobs;
}
TJob* Find(HANDLE H) {
  for (TJob& j : Jobs())
    if (j.Handle == H) return &j;
  return nullptr;
}
// Writes what the job keeps; false when the spooler refused it now or before.
bool Flush(TJob& J) {
  size_t at = 0;
  while (at < J.Data.size() && !J.Failed) {
    DWORD written = 0;
    const DWORD n = DWORD(std::min<size_t>(J.Data.size() - at, 1u << 30));
    if (!RealWrite(J.Handle, J.Data.data() + at, n, &written) || written == 0) J.Failed = true;
    at += written;
  }
  J.Data.clear();
  return !J.Failed;
}
bool FlushHandle(HANDLE H) {
  std::lock_guard<std::mutex> guard(Lock());
  TJob* j = Find(H);
  return !j || Flush(*j);
}
void Forget(HANDLE H) {
  std::lock_guard<std::mutex> guard(Lock());
  auto& jobs = Jobs();
  jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [&](const TJob& j) { return j.Handle == H; }), jobs.end());
}

BOOL WINAPI Write(HANDLE H, LPVOID Buf, DWORD Size, LPDWORD Written) {
  std::lock_guard<std::mutex> guard(Lock());
  TJob* j = Find(H);
  if (!j) {
    Jobs().push_back(TJob{H, std::string()});
    j = &Jobs().back();
    j->Data.reserve(kBlock);
  }
  if (j->Failed) {
    if (Written) *Written = 0;
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  j->Data.append(static_cast<const char*>(Buf), Size);
  if (Written) *Written = Size;
  if (j->Data.size() >= kBlock && !Flush(*j)) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}
BOOL WINAPI EndDoc(HANDLE H) {
  const bool flushed = FlushHandle(H);
  const BOOL ok = RealEndDoc(H);
  Forget(H);
  return ok && flushed;
}
BOOL WINAPI Close(HANDLE H) {
  FlushHandle(H);
  Forget(H);
  return RealClose(H);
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
               {"ReadPrinter", reinterpret_cast<void*>(&Read), reinterpret_cast<void**>(&RealRead)}};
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

}  // namespace

bool BufferPrinterSpool() {
  static bool done = false;
  std::lock_guard<std::mutex> guard(Lock());
  if (done) return true;
  if (HMODULE driver = GetModuleHandleW(L"wineps.drv")) done = Redirect(driver);
  return done;
}
