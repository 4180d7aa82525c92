// The keyboard focus of the X display the program shows on.
#pragma once
#include <cstdint>

// Gives the display's keyboard focus to the top-level X window `window`
// on a display without a window manager, or when no window holds it: the
// focus stays on the root window or follows the pointer there, and keys
// typed while the pointer is elsewhere reach no window at all. Without a
// window manager the window takes the focus also from a window of another
// program that took it before (another copy of this one), as the newest
// window would get it from a window manager. A focus that a window manager has given to some
// window is left alone. Answers true when there
// is nothing more to do, false when the window cannot take the focus yet
// (not yet on the screen): the caller tries again a moment later.
bool TakeDisplayFocus(uint32_t window);

class TCustomForm;

// Lets `Form`, a top-level window the user answers from the keyboard at
// once (the login dialog, the main window), take the display's keyboard
// focus once it is on the screen and the foreground window, as
// TakeDisplayFocus does, wherever the pointer is. Call it when the form is
// shown; it tries for ten seconds at most, from a timer of the form's own.
void TakeDisplayFocusWhenShown(TCustomForm* Form);
