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

// The name of the program file the process runs, without its folder, in
// lower case ("tovani.exe"; UTF-8): the class Wine gives its windows on the
// display. Empty when it cannot be read.
std::string ProgramFileName(DWORD Process);

// Whether a top-level window can be made at all: false when Wine has no
// display driver for the process (no display, or a desktop process that
// was not ready), and then no window of the process ever will be.
bool WindowsCanBeMade();

// Whether the X display named by DISPLAY accepts a connection
// (XDisplay_linux.cpp).
bool XDisplayReachable();

// Ends the process with exit code 1 and the words why no window can be made
// (no X display, a display that refuses the connection, or a desktop
// process of the prefix that never got ready, which Wine needs to load its
// display driver), in Chinese: on the standard error, and, for a windowed
// program, in a box titled Title (the program's name), answered before the
// process ends. Where the process can make no window of Wine's but its
// display is there, that box is made on the display without Wine
// (PlainBox.h).
[[noreturn]] void EndWithoutWindows(const std::string& Title);
