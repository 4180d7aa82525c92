// Whole characters in the system's edit windows.
//
// The system edit counts its caret, its selection, what Backspace and
// Delete remove and its length limit in UTF-16 units, and a character beyond
// the basic plane (a rare character of a name, U+20000 and up) takes two of
// them. Left alone, the caret stops between the two halves, a selection or a
// deletion takes one half, and a limit with one unit left keeps the first
// half; the half left over becomes U+FFFD in the stored text. Every edit
// window of the system the class library shows hands its messages to the
// system's procedure through this keeper: the edits and masked edits (and so
// every edit of the libraries built on them), the edit of a combo box and a
// tree's label editor. (The memos' own window, MemoWindow.h, keeps
// characters whole itself.)
#pragma once
#include <functional>
#include "VclWindows.h"

class TEditWholeChars {
 public:
  // The system edit's own procedure for a message.
  using TDefault = std::function<LRESULT(UINT Msg, WPARAM WParam, LPARAM LParam)>;

  // True for the messages Handle does more with than pass them on.
  static bool Concerns(UINT Msg);
  // Hands a message to the edit's procedure (Default) so that no edit
  // leaves a half character in the text or the caret or an end of the
  // selection between two halves:
  // - a typed character comes as its two halves (WM_CHAR): the first is
  //   held until the second comes and both go in at once, or not at all
  //   when the limit leaves room for one only; a half alone is dropped.
  //   What an input method composed comes as WM_IME_CHARs, which the
  //   system turns into WM_CHARs in their order; the text it is composing,
  //   which the edit shows in place, is cut before a character the limit
  //   would halve;
  // - Backspace, Delete and Shift+Delete without a selection take the whole
  //   character;
  // - a paste or an EM_REPLACESEL the limit cuts stops before the character
  //   it would halve, and Shift+Insert pastes through WM_PASTE, as Ctrl+V
  //   does, so that the edit's own paste handling applies;
  // - a caret the keys left inside a character moves on in the key's
  //   direction, one the mouse left there to the nearer side; an
  //   EM_SETSEL or anything else that leaves an end of the selection inside
  //   a character widens the selection over it.
  LRESULT Handle(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, const TDefault& Default);
  // Keeps an edit window the system made (a tree's label editor) on whole
  // characters, until the window goes.
  static void Attach(HWND Edit);

 private:
  char16_t FHeldHalf = 0;
};
