#pragma once

// The desktop a program's windows are made on, made ready before the first
// window (see WineDesktop.cpp). Called once, early in every program and test
// executable that links the window library; later calls do nothing.
void WaitForTheDesktop();

// Whether a top-level window can be made at all: false when Wine has no
// display driver for the process (no display, or a desktop process that
// was not ready), and then no window of the process ever will be.
bool WindowsCanBeMade();

// Ends the process with exit code 1 and a message that no window can be
// made (no X display, or Wine could not load its display driver): on the
// standard error, and in a box where one can still be shown.
[[noreturn]] void EndWithoutWindows();
