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
// Gives the display's keyboard focus to the top-level X window `window` now,
// also from another window of this program that holds it: without a window
// manager it sets the focus, with one it asks the window manager to activate
// the window (when AskWindowManager). Answers true once the window holds the
// focus (or there is no display), false while it does not yet.
bool HandDisplayFocus(uint32_t window, bool AskWindowManager);

class TCustomForm;

// Lets `Form`, a top-level window the user answers from the keyboard at
// once (the login dialog, the main window), take the display's keyboard
// focus once it is on the screen and the foreground window, as
// TakeDisplayFocus does, wherever the pointer is. Call it when the form is
// shown; it tries for ten seconds at most, from a timer of the form's own.
void TakeDisplayFocusWhenShown(TCustomForm* Form);
// Gives `Form`, shown a moment ago, the display's keyboard focus from the
// window that holds it now, and waits until it has it (at most TimeoutMs
// milliseconds): a window about to leave the screen (the login dialog) is
// then left only once the keys typed go to the new one. Sent messages are
// handled meanwhile; input stays waiting for the program's message loop.
bool HandDisplayFocusNow(TCustomForm* Form, unsigned TimeoutMs);
