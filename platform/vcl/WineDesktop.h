#pragma once

// Ends the process with exit code 1 and a message that no window can be
// made (no X display, or Wine could not load its display driver): on the
// standard error, and in a box where one can still be shown.
[[noreturn]] void EndWithoutWindows();
