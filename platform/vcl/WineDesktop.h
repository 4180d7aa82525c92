#pragma once

// The desktop a program's windows are made on, made ready before the first
// window (see WineDesktop.cpp). Called once, early in every program and test
// executable that links the window library; later calls do nothing.
void WaitForTheDesktop();

// Ends the process with exit code 1 and a message that no window can be
// made (no X display, or Wine could not load its display driver): on the
// standard error, and in a box where one can still be shown.
[[noreturn]] void EndWithoutWindows();
