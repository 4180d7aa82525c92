// The window of the memos: a multi-line edit of our own, which answers the
// messages of the system's multi-line edit (its text, selection, lines,
// limit, undo, clipboard and scrolling messages, and the notifications it
// sends its parent), so that the edit classes, their users and tests drive
// it as they drive the system's.
//
// Why not the system's: under Wine its word wrap lays a paragraph out
// again for each line it makes, so that a long paragraph (a memo of one
// paragraph of 200 KB) took a minute to show, a minute again for each
// key typed into it, and from about a megabyte was not shown at all. This
// window lays out the text once when it is shown, in time that grows with
// the text's length; after a change, only the lines the change moves, and
// of a long paragraph whose lines all move only those the screen shows,
// the rest when they are scrolled to or asked for; it draws and scrolls
// what is on the screen.
//
// Without ES_MULTILINE it is a one-line edit as the system's is (one line
// whatever breaks the text holds; Return types nothing; a paste takes the
// first line): the edits show a long value in it (StdCtrls.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "VclWindows.h"

namespace vcl {

// The window class's name; the class is registered in the program at the
// first call.
const char16_t* MemoWindowClassName();

// Whether Window is a memo window.
bool IsMemoWindow(HWND Window);

// The length in bytes of the memo window's text in UTF-8 (what a data-aware
// memo stores), all of it or of its units From to To; 0 for another window.
int64_t MemoTextBytes(HWND Memo);
int64_t MemoTextBytes(HWND Memo, size_t From, size_t To);

// The memo window's own text, in UTF-8, without what an input method is
// composing in it (what the user typed); and whether it is Utf8, compared
// where it stands, without a copy. Another window: "" and false.
std::string MemoUserText(HWND Memo);
bool MemoUserTextIs(HWND Memo, const std::string& Utf8);

// The units of text the memo windows of the process have gone over so far
// (laid out, measured, counted, compared, drawn, handed out): what a step
// cost them, for its tests.
int64_t MemoUnitsVisited();

}  // namespace vcl
