// The keyboard focus of the X display the program shows on.
#pragma once
#include <cstdint>

// Gives the display's keyboard focus to the top-level X window `window`
// when no window holds it: on a display without a window manager the focus
// stays on the root window or follows the pointer, and keys typed while the
// pointer is elsewhere reach no window at all. A focus that a window
// manager has given to some window is left alone. Answers true when there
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
