// The bells rung on the test's X display: the system's beep (MessageBeep)
// rings the display's bell under Wine, and a listener of the test's own
// counts them. Linux code (XBells_linux.cpp): X's headers must not meet the
// Windows ones.
#pragma once
#include <memory>

class TXBells {
 public:
  // Counts the bells rung from now on (none where the display cannot tell
  // of them: Listening() is then false).
  TXBells();
  ~TXBells();
  TXBells(const TXBells&) = delete;
  TXBells& operator=(const TXBells&) = delete;
  bool Listening() const;
  // The bells the display has told of so far (those a program rang before
  // the display answered the listener's last question).
  int Rung();

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};
