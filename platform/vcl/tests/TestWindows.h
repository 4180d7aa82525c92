// Helpers for tests that show real windows under Xvfb.
#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>
#include "Forms.h"

class TWorkClock;

// Runs the application's pending messages (and a little time for X). What
// the messages posted and sent so far do is done after it; a state that
// comes through a timer, the display or another process may not be.
void PumpMessages(int rounds = 3);
// Runs the application's messages until Ready answers true, and answers
// whether it did: for a state that comes through a timer, the display or
// another process, which a fixed number of rounds is a time for (and a
// loaded machine outlasts a time). Seconds of the work clock
// (WorkClock_linux.h) bound a state that never comes, not a pace.
bool PumpUntil(const std::function<bool()>& Ready, double Seconds = 60);
// A bound on something a test runs that should end by itself (a modal
// dialog or popup answered by what the test posted): when Seconds of the
// work clock pass while the bound lives, Stop runs once, from a timer of
// the thread, so that a test whose input went nowhere ends and fails
// instead of waiting for ever, while a loaded machine makes it slow, not
// failed.
class TWorkBound {
 public:
  TWorkBound(double Seconds, std::function<void()> Stop);
  ~TWorkBound();
  TWorkBound(const TWorkBound&) = delete;
  TWorkBound& operator=(const TWorkBound&) = delete;
  bool Fired() const { return FFired; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR Timer, DWORD);
  std::unique_ptr<TWorkClock> FClock;
  double FSeconds;
  std::function<void()> FStop;
  UINT_PTR FTimer = 0;
  bool FFired = false;
};
// Writes what the window shows on the screen into the build tree.
std::string WriteWindowPng(TWinControl* control, const std::string& name);
// Colour of a screen pixel at a client point of the control.
COLORREF ClientPixel(TWinControl* control, int x, int y);
// What the window shows in the client rectangle R (all of it when R is
// empty), pixel by pixel, read from the window's own device context once
// its painting is done.
std::vector<COLORREF> WindowPixels(HWND Window, RECT R = {});

// What a drawing shows of its text: the pixels darker than mid-grey, cut to
// the box around them, a row a string ('#' ink, '.' none). Drawings of the
// same glyph compare equal wherever they were drawn.
std::vector<std::string> InkOf(const std::vector<COLORREF>& Pixels, int Width);
// A character beyond the basic plane that DejaVu Sans has a glyph for
// (U+1F600), and that glyph as an edit window shows it at Height: the
// edits shape their text and reach such glyphs.
constexpr char32_t kGlyphedRareChar = 0x1F600;
std::vector<std::string> EditInkOfGlyphedRareChar(int Height);

// A character beyond the basic plane (U+20000, a rare character of names)
// in edit windows: two UTF-16 units there.
constexpr char32_t kRareChar = 0x20000;
std::u16string UnitsOf(const std::u32string& Chars);
// An edit window's text and selection in whole characters. A half
// character in the text, or an end of the selection between two halves,
// fails the test.
struct TWholeText {
  std::u32string Chars;
  int Start = 0, End = 0;
  bool operator==(const TWholeText&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TWholeText& t);
TWholeText WholeText(HWND Edit);
// Sets the text and selects from Anchor to Caret (in characters).
void SetWholeText(HWND Edit, const std::u32string& Chars, int Anchor, int Caret);
// Keys posted as the keyboard gives them (the message loop's translation
// adds the characters of Backspace, Ctrl+X and Ctrl+V), with Shift and Ctrl
// held as asked; then the queue is run.
void PostKeys(HWND Edit, std::initializer_list<WORD> Keys, bool Shift = false, bool Ctrl = false);
// The rare character typed: its two halves posted as WM_CHARs.
void PostRareChar(HWND Edit);
void SetClipboardUnits(const std::u16string& Text);
std::u16string ClipboardUnits();

// What ExpectRareCharsStayWhole may do to an edit: editors that take some
// keys for themselves (a grid's cell editor moves between cells on Ctrl+
// Left) leave them out.
struct TRareCharChecks {
  bool WordKeys = true;     // Ctrl+Left, Ctrl+Right, Ctrl+Backspace
  bool CtrlDelete = true;   // Ctrl+Delete deletes to the end of the line
  bool Mouse = true;
  bool Limit = true;        // typing and pasting against the length limit
  // Sets the text and the selection (default: SetWholeText on the window).
  std::function<void(const std::u32string& Chars, int Anchor, int Caret)> SetText;
  // Sets the length limit in units, 0 for none (default: EM_LIMITTEXT).
  std::function<void(size_t Units)> SetLimit;
};
// The rare character at the start, in the middle and at the end of an
// edit's text ("ab" around it) under the keys, the mouse and the length
// limit: it stays whole, and what the keys do is what they do to any other
// character.
void ExpectRareCharsStayWhole(HWND Edit, const TRareCharChecks& Checks = {});
