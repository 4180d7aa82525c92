#pragma once

#include "VclWindows.h"

#include <string>

// The desktop a program's windows are made on, made ready before the first
// window (see WineDesktop.cpp). Called once, early in every program and test
// executable that links the window library; later calls do nothing.
// Waits two minutes at most in all, half a minute at most for each turn
// among programs starting at once to find or start the desktop process,
// and says on the standard error what it gave up waiting for; the program
// then goes on.
void WaitForTheDesktop();
constexpr DWORD kDesktopWaitMs = 120000;
constexpr DWORD kStartTurnMs = 30000;

// Takes a start turn (a mutex of the prefix's wineserver) within TimeoutMs:
// true when the caller owns it, also when its last holder ended without
// giving it back (a killed program: Wine reports the mutex abandoned, and
// the waiter owns it). False when the time ran out or Turn is null.
bool TakeStartTurn(HANDLE Turn, DWORD TimeoutMs);

// Whether a top-level window can be made at all: false when Wine has no
// display driver for the process (no display, or a desktop process that
// was not ready), and then no window of the process ever will be.
bool WindowsCanBeMade();

// Whether the X display named by DISPLAY accepts a connection
// (XDisplay_linux.cpp).
bool XDisplayReachable();

// Ends the process with exit code 1 and a message that no window can be
// made (no X display, or Wine could not load its display driver): on the
// standard error, and in a box titled Title (the program's name) where one
// can be shown. A windowed program whose display is there but that can make
// no window (it gave up waiting for a slow desktop process) has the box
// shown by a process of its own, on a desktop of its own, once that
// desktop's desktop process is ready.
[[noreturn]] void EndWithoutWindows(const std::string& Title);
