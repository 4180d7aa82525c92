// The end of the units' process-wide state.
//
// Under Wine the C++ static destructors of a program run after Wine has
// torn down the process's Windows side: the entry point's return goes to
// ExitProcess, which detaches the DLLs and ends the process's Windows
// state, and only then does the C library's exit run the static
// destructors. A Win32 call made from one of them (DestroyCursor,
// DeleteObject, DestroyWindow, ImageList_Destroy, FreeLibrary, ...) crashes
// the process as it ends (exit status 139), however well it worked.
//
// So a unit (a module of a library) that keeps state for the whole process
// holding Win32 objects (cursors, fonts, brushes, bitmaps, image lists,
// windows, hooks, loaded libraries) keeps it in heap objects, never in
// objects of static storage duration, and registers its finalization here
// when it makes that state. The program and every executable end through
// EndProgram (ProcessEnd.h): FinalizeUnits while Wine still runs, then the
// process ends at once, with no static destructor run. A unit starts the
// units it uses before it makes its own state, so the reverse order of
// registration is the reverse order of the units' start-ups: a unit ends
// before the units it uses.
#pragma once

// Registers Proc to run at FinalizeUnits (a unit registers when it makes
// its state; a unit whose finalization ran registers again when it makes
// its state again). A finalization still to run is registered once, in the
// place of its first registration.
void AddUnitFinalization(void (*Proc)());
void AddUnitFinalization(void (*Proc)(void*), void* Data);

// For a unit's object made at its first use and kept in Slot (a pointer of
// static storage duration): FinalizeUnits deletes it and empties Slot, so
// that a later use makes it again (and registers again).
template <class T>
void FreeAtUnitFinalization(T*& Slot) {
  AddUnitFinalization(
      [](void* Data) {
        T*& slot = *static_cast<T**>(Data);
        T* object = slot;
        slot = nullptr;
        delete object;
      },
      &Slot);
}
// Runs the registered finalizations, the last registered first, each once,
// including those registered while they run.
void FinalizeUnits();
