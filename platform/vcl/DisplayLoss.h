#pragma once

// Has the process end at once when its X display goes away (the display
// server ended), instead of Xlib's exit, which Wine cannot finish then.
// Does nothing before the first window (the display not yet opened).
void EndProcessWithItsDisplay();
