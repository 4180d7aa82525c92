// The place and size of a top-level window's X window, on a display
// without a window manager.
#pragma once
#include <cstdint>

struct TDisplayWindowRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// Answers the X window's place on the screen and its size when the display
// has no window manager: there nothing but the program itself places or
// sizes its windows. False where a window manager runs (it sizes the
// windows, and Wine follows what it does), for a window Wine keeps from a
// window manager (Wine places its X window itself), without a display, or
// for an unknown window.
bool BareDisplayWindowRect(uint32_t XWindow, TDisplayWindowRect& Rect);

// Does on a display without a window manager what a window manager does for
// a top-level window's X window that is maximised (Maximized: the X window
// fills the screen, and its state names it maximised) or restored (its
// state no longer does, so that Wine keeps the size it gives it back).
// Wine leaves both to a window manager. False where a window manager runs,
// for a window Wine keeps from a window manager, without a display, or for
// an unknown window.
bool BareDisplayMaximize(uint32_t XWindow, bool Maximized);
