// How much of the running thread's stack is left: the translator reads
// nested text by recursion, and stops in words before the stack runs out.
#include <windows.h>
#include <winternl.h>
#include <cstdint>
#include "JetInternal.h"

size_t ThreadStackLeft() {
  volatile char here = 0;
  const uintptr_t sp = reinterpret_cast<uintptr_t>(&here);
  // The whole reservation, its guard pages at the bottom included.
  const uintptr_t bottom = reinterpret_cast<uintptr_t>(NtCurrentTeb()->DeallocationStack);
  return sp > bottom ? sp - bottom : 0;
}
