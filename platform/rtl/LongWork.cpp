// Long work on a window's thread, told to what shows it (LongWork.h).
#include "LongWork.h"
#include <windows.h>
#include <time.h>
#include <atomic>

namespace {

std::atomic<TLongWorkShow> Shower{nullptr};
thread_local const char* tWords = nullptr;
// A flag of its own, since any tick count, 0 included, can be a real end time.
thread_local bool tShownEnded = false;
thread_local uint32_t tShownEnd = 0;

}  // namespace

int64_t LongWorkClock() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void SetLongWorkShow(TLongWorkShow show) { Shower.store(show); }

bool ShowLongWork(TLongWorkInfo info) {
  // Loaded once, so the pointer tested is the one called even if SetLongWorkShow stores another
  // meanwhile.
  const TLongWorkShow show = Shower.load();
  if (!show) return false;
  show(std::move(info));
  return true;
}

// Each scope keeps the words it replaced, so scopes must end in reverse order, on the thread that
// made them.
TWorkWords::TWorkWords(const char* words) : FBefore(tWords) { tWords = words; }
TWorkWords::~TWorkWords() { tWords = FBefore; }

const char* WorkWords() { return tWords; }

void ShownWorkEnded() {
  tShownEnd = GetTickCount();
  tShownEnded = true;
}

// Leaves at untouched when false; of two ends before a take, the later one counts.
bool TakeShownWorkEnd(uint32_t& at) {
  if (!tShownEnded) return false;
  tShownEnded = false;
  at = tShownEnd;
  return true;
}

void* BusyCursorOn() {
  static HCURSOR wait = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT));
  return SetCursor(wait);
}

// A null before (no cursor was shown) takes the cursor off the screen again.
void BusyCursorOff(void* before) { SetCursor(static_cast<HCURSOR>(before)); }
