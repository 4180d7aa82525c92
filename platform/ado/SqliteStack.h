// SQLite's work on a stack that holds it (SqliteStack.cpp). SQLite compiles
// a statement by recursion over what the file's schema makes of it: a
// tool's trigger that writes a table with a trigger of its own is compiled
// inside the one that fires it (some 1.3 KB of stack for each), a view over
// a view is expanded inside it (some 0.5 KB for each), and neither has a
// bound of SQLite's own. A chain of 1,500 triggers takes 2 MB, more than
// the program's main thread has (1 MB, which stays as it is). So:
//
// - a statement is compiled, and started (where a schema changed by
//   another program has it compiled again), on a large stack of the
//   thread's own (a fiber of 8 MB: the stack sqlite3 and database tools
//   read such a file with); its further steps run where they are called
//   while the caller's stack holds the deepest work of a step (a LIKE or
//   GLOB of the longest pattern recurses once for each wildcard), and on
//   the large stack otherwise;
// - whatever the stack, SQLite's allocations are refused where less than
//   a margin of it is left (SqliteMemory.cpp): every level of a trigger
//   or view compiled allocates, so a chain deeper than the large stack
//   holds fails as short of memory, and the thread remembers that the
//   stack ran short (SqliteStackRanShort) for the words of the refusal.
#pragma once
#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// The bytes of the running thread's stack (or fiber's) below the caller;
// as good as unlimited on a thread whose stack Wine does not know (one a
// library made itself).
size_t StackLeft();

// What a step of SQLite's needs of the stack beyond the caller's: a LIKE or
// GLOB of the longest pattern the connections take (8,000 bytes, half of
// them wildcards) recurses some 520 KB deep, with no allocation on the way.
constexpr size_t SqliteStepStack = 768 * 1024;
// The stack SQLite's allocations leave below them: the deepest work of a
// compilation between two of its allocations is a few KB.
constexpr size_t SqliteStackKept = 128 * 1024;
// The large stack of a thread.
constexpr size_t SqliteLargeStack = size_t(8) << 20;

// Runs `work(data)` on the thread's large stack, unless the caller's stack
// has `need` bytes left (or the caller is on the large stack already). An
// exception `work` throws is thrown again to the caller.
void RunWithStack(size_t need, void (*work)(void*), void* data);

// `f()` so, with its result.
template <class F>
auto WithStack(size_t need, F&& f) -> decltype(f()) {
  using R = decltype(f());
  if constexpr (std::is_void_v<R>) {
    RunWithStack(need, [](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); }, &f);
  } else {
    struct Call {
      std::remove_reference_t<F>* F_;
      std::optional<R> Result;
    } call{&f, std::nullopt};
    RunWithStack(need, [](void* p) {
      auto* c = static_cast<Call*>(p);
      c->Result.emplace((*c->F_)());
    }, &call);
    return std::move(*call.Result);
  }
}

// Runs `f()` with the stack a compilation of SQLite's may take.
template <class F>
auto WithCompileStack(F&& f) -> decltype(f()) {
  return WithStack(SqliteLargeStack, std::forward<F>(f));
}

// sqlite3_prepare_v2 on the large stack.
int SqlitePrepare(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** st, const char** tail);
// sqlite3_step: a statement starting (which SQLite may compile again) on
// the large stack, a further step where the caller's stack holds it.
int SqliteStep(sqlite3_stmt* st);

// Whether SQLite's allocations were refused on this thread for want of
// stack since the last SqliteStackForget (SqliteMemory.cpp notes it).
bool SqliteStackRanShort();
void SqliteStackForget();
void SqliteStackNoteShort();
