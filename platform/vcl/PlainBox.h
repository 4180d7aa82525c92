// A box shown on the X display without Wine (PlainBox_linux.cpp): for a
// start that can make no window of Wine's (its desktop process never got
// ready), whose user must still be told why. The picture is drawn
// beforehand (Wine draws into memory without a display driver); the box
// shows it in the middle of the screen, takes the keyboard, and is answered
// by Return, Enter, Escape or Space, a click on its button, or the window
// manager's close. Plain types only: included by Windows and Linux code.
#pragma once
#include <cstdint>
#include <string>

struct TPlainBoxPicture {
  // Width x Height pixels, rows from the top, each blue, green, red and a
  // byte unused (a 32-bit DIB's).
  const uint32_t* Pixels = nullptr;
  int Width = 0, Height = 0;
  // Where its button lies in the picture.
  int ButtonLeft = 0, ButtonTop = 0, ButtonRight = 0, ButtonBottom = 0;
  std::string Title;     // UTF-8
  std::string Program;   // the program's name on the display (its windows' class)
};

// Shows the box on the display in DISPLAY until it is answered: true then,
// false when it could not be shown (no display, a screen it cannot draw on)
// or the display went away first.
bool ShowPlainBox(const TPlainBoxPicture& Box);
