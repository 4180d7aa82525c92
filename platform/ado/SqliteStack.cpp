// SQLite's work on a stack that holds it (SqliteStack.h): a fiber of the
// thread's own with a large stack, switched to and back in the same thread,
// so that what SQLite does there is the thread's as before (its processor
// time, its thread-local state, the watch over it).
#include "SqliteStack.h"

#include <windows.h>
#include <winternl.h>
#include <sqlite3.h>
#include <cstdint>

size_t StackLeft() {
  volatile char here = 0;
  const uintptr_t sp = reinterpret_cast<uintptr_t>(&here);
  const TEB* teb = NtCurrentTeb();
  // The whole reservation, its guard pages at the bottom included.
  const uintptr_t bottom = reinterpret_cast<uintptr_t>(teb->DeallocationStack);
  const uintptr_t top = reinterpret_cast<uintptr_t>(teb->Tib.StackBase);
  if (bottom == 0 || sp <= bottom || sp > top) return SIZE_MAX;
  return sp - bottom;
}

namespace {

// The thread's two fibers: the one it runs on (the thread made one) and
// the large one, with the work handed to it.
struct TStacks {
  void* Home = nullptr;
  void* Large = nullptr;
  void (*Work)(void*) = nullptr;
  void* Data = nullptr;
  std::exception_ptr Error;
};

// (Made when a thread first needs them: a thread's own state here has no
// destructor to run when the thread ends, FreeStacks does the work.)
thread_local TStacks* tStacks = nullptr;
// An allocation of SQLite's refused for want of stack.
thread_local bool tShort = false;

void WINAPI LargeFiber(void* p) {
  auto* s = static_cast<TStacks*>(p);
  for (;;) {
    try {
      s->Work(s->Data);
    } catch (...) {
      s->Error = std::current_exception();
    }
    SwitchToFiber(s->Home);
  }
}

// The large fiber of a thread is given back when the thread ends (the
// value of a fiber-local slot is handed to its callback then).
void WINAPI FreeStacks(void* p) {
  auto* s = static_cast<TStacks*>(p);
  if (!s) return;
  if (s->Large) DeleteFiber(s->Large);
  if (tStacks == s) tStacks = nullptr;
  delete s;
}

DWORD StacksSlot() {
  static const DWORD slot = FlsAlloc(&FreeStacks);
  return slot;
}

}  // namespace

void RunWithStack(size_t need, void (*work)(void*), void* data) {
  if (StackLeft() >= need || (tStacks && tStacks->Large && GetCurrentFiber() == tStacks->Large)) {
    work(data);
    return;
  }
  if (!tStacks) tStacks = new TStacks;
  TStacks& s = *tStacks;
  if (!s.Home) {
    s.Home = ConvertThreadToFiber(nullptr);
    // (A thread some other code made a fiber of.)
    if (!s.Home && GetLastError() == ERROR_ALREADY_FIBER) s.Home = GetCurrentFiber();
  }
  if (s.Home && !s.Large) {
    s.Large = CreateFiberEx(SqliteLargeStack, SqliteLargeStack, FIBER_FLAG_FLOAT_SWITCH, &LargeFiber, &s);
    const DWORD slot = StacksSlot();
    if (slot != FLS_OUT_OF_INDEXES) FlsSetValue(slot, &s);
  }
  if (!s.Large) {
    // (No fiber to be had: the work runs here, SQLite's allocations
    // refused where the stack runs short.)
    work(data);
    return;
  }
  // (The work may run on the large fiber of another call of this thread's
  // that is waiting: it is handed over and taken back whole.)
  void* const home = s.Home;
  s.Home = GetCurrentFiber();
  s.Work = work;
  s.Data = data;
  SwitchToFiber(s.Large);
  s.Home = home;
  if (s.Error) {
    std::exception_ptr e = std::move(s.Error);
    s.Error = nullptr;
    std::rethrow_exception(e);
  }
}

int SqlitePrepare(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** st, const char** tail) {
  SqliteStackForget();
  return WithCompileStack([&] { return sqlite3_prepare_v2(db, sql, bytes, st, tail); });
}

int SqliteStep(sqlite3_stmt* st) {
  // (A statement that has not started may be compiled again first.)
  const bool starting = !sqlite3_stmt_busy(st);
  if (starting) SqliteStackForget();
  const size_t need = starting ? SqliteLargeStack : SqliteStepStack;
  return WithStack(need, [&] { return sqlite3_step(st); });
}

bool SqliteStackRanShort() { return tShort; }
void SqliteStackForget() { tShort = false; }
void SqliteStackNoteShort() { tShort = true; }
