#include "EditChars.h"
#include <imm.h>
#include <algorithm>
#include <string>
#include "Controls.h"

namespace {

bool IsFirstHalf(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsSecondHalf(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// The edit's text and selection, read from its own procedure.
struct TEditState {
  std::u16string Text;
  DWORD Start = 0, End = 0;
};

TEditState StateOf(const TEditWholeChars::TDefault& Default) {
  TEditState st;
  const LRESULT n = Default(WM_GETTEXTLENGTH, 0, 0);
  st.Text.assign(size_t(std::max<LRESULT>(n, 0)) + 1, u'\0');
  const LRESULT got = Default(WM_GETTEXT, WPARAM(st.Text.size()), reinterpret_cast<LPARAM>(st.Text.data()));
  st.Text.resize(size_t(std::clamp<LRESULT>(got, 0, LRESULT(st.Text.size() - 1))));
  Default(EM_GETSEL, reinterpret_cast<WPARAM>(&st.Start), reinterpret_cast<LPARAM>(&st.End));
  return st;
}

// Position P lies between the two halves of one character.
bool Inside(const std::u16string& Text, DWORD P) {
  return P > 0 && P < Text.size() && IsFirstHalf(Text[P - 1]) && IsSecondHalf(Text[P]);
}
bool PairAt(const std::u16string& Text, DWORD P) { return Inside(Text, P + 1); }

// Units the limit leaves for what replaces the selection.
size_t Room(const TEditState& St, const TEditWholeChars::TDefault& Default) {
  const LRESULT limit = Default(EM_GETLIMITTEXT, 0, 0);
  const LRESULT kept = LRESULT(St.Text.size()) - LRESULT(St.End - St.Start);
  return size_t(std::max<LRESULT>(limit - kept, 0));
}

// Text to be inserted cut to Room units, never between two halves: answers
// whether it had to cut there (the edit would have cut one unit later).
bool CutBeforeHalf(std::u16string& Text, size_t Room) {
  if (Text.size() <= Room || Room == 0 || !IsFirstHalf(Text[Room - 1])) return false;
  Text.resize(Room - 1);
  return true;
}

// The text an input method is composing for the window.
std::u16string CompositionUnits(HWND Wnd) {
  std::u16string text;
  HIMC imc = ImmGetContext(Wnd);
  if (!imc) return text;
  const LONG bytes = ImmGetCompositionStringW(imc, GCS_COMPSTR, nullptr, 0);
  if (bytes > 0) {
    text.assign(size_t(bytes) / 2, u'\0');
    ImmGetCompositionStringW(imc, GCS_COMPSTR, text.data(), DWORD(bytes));
  }
  ImmReleaseContext(Wnd, imc);
  return text;
}

bool KeyHeld(int Key) { return KeyHeldDown(Key); }
bool ReadOnly(HWND Wnd) { return (GetWindowLongW(Wnd, GWL_STYLE) & ES_READONLY) != 0; }

// Whether a point at X, on the line of the character that position Inside
// splits, lies nearer the end of that character than its start. The edit
// gives each half of it half of its width and takes a point within the
// middle half of the character for the position between the halves: the
// point is on the side of the middle of that range.
bool NearerTheEnd(const TEditWholeChars::TDefault& Default, DWORD Inside, LONG X) {
  const LRESULT start = Default(EM_POSFROMCHAR, WPARAM(Inside - 1), 0);
  const LONG left = SHORT(LOWORD(start)), y = SHORT(HIWORD(start)) + 1;
  auto charAt = [&](LONG x) { return DWORD(LOWORD(Default(EM_CHARFROMPOS, 0, MAKELPARAM(x, y)))); };
  // The first x from the start of the character on that the edit takes for
  // a position at or after Position.
  auto firstFor = [&](DWORD position) {
    LONG lo = left, hi = left + 256;
    while (lo < hi) {
      const LONG mid = lo + (hi - lo) / 2;
      if (charAt(mid) >= position) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  };
  return 2 * X >= firstFor(Inside) + firstFor(Inside + 1);
}

enum class TSnap { Back, Forward, Widen, Mouse };

// Moves an end of the selection that lies between two halves off it. Only
// the caret can have gone there by the message just handled (the anchor was
// whole before it): it moves as Snap says, to the side nearer MouseX for the
// mouse; an anchor found there too widens the selection.
void KeepSelectionWhole(const TEditWholeChars::TDefault& Default, TSnap Snap, LONG MouseX = 0) {
  const TEditState st = StateOf(Default);
  const bool startInside = Inside(st.Text, st.Start), endInside = Inside(st.Text, st.End);
  if (!startInside && !endInside) return;
  DWORD anchor = st.Start, caret = st.End;
  if (startInside && !endInside) std::swap(anchor, caret);
  const bool collapsed = st.Start == st.End;
  if (Inside(st.Text, anchor) && !collapsed) {
    if (anchor < caret) --anchor;
    else ++anchor;
  }
  if (Inside(st.Text, caret)) {
    switch (Snap) {
      case TSnap::Back: --caret; break;
      case TSnap::Forward: ++caret; break;
      case TSnap::Widen:
        if (collapsed || caret > anchor) ++caret;
        else --caret;
        break;
      case TSnap::Mouse:
        if (NearerTheEnd(Default, caret, MouseX)) ++caret;
        else --caret;
        break;
    }
  }
  if (collapsed) anchor = caret;
  Default(EM_SETSEL, WPARAM(anchor), LPARAM(caret));
  if (Snap != TSnap::Widen) Default(EM_SCROLLCARET, 0, 0);
}

std::u16string ClipboardUnits(HWND Wnd) {
  std::u16string text;
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(Wnd)) return text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
      text = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return text;
}

// The window procedure of an edit the system made, with its keeper.
struct TAttached {
  WNDPROC Old;
  TEditWholeChars Keeper;
};
constexpr wchar_t kAttachedProp[] = L"TovaniWholeChars";

LRESULT CALLBACK AttachedProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* a = static_cast<TAttached*>(GetPropW(Wnd, kAttachedProp));
  if (!a) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  const WNDPROC old = a->Old;
  if (Msg == WM_NCDESTROY) {
    SetWindowLongPtrW(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropW(Wnd, kAttachedProp);
    delete a;
    return CallWindowProcW(old, Wnd, Msg, WParam, LParam);
  }
  if (!TEditWholeChars::Concerns(Msg)) return CallWindowProcW(old, Wnd, Msg, WParam, LParam);
  return a->Keeper.Handle(Wnd, Msg, WParam, LParam,
                          [&](UINT m, WPARAM w, LPARAM l) { return CallWindowProcW(old, Wnd, m, w, l); });
}

}  // namespace

bool TEditWholeChars::Concerns(UINT Msg) {
  switch (Msg) {
    case WM_CHAR:
    case WM_IME_COMPOSITION:
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_TIMER:
    case EM_SETSEL:
    case EM_REPLACESEL:
    case WM_PASTE:
    case WM_UNDO:
    case EM_UNDO:
      return true;
  }
  return false;
}

LRESULT TEditWholeChars::Handle(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, const TDefault& Default) {
  switch (Msg) {
    case WM_CHAR: {
      const char16_t unit = char16_t(WParam);
      if (IsFirstHalf(unit)) {
        FHeldHalf = unit;
        return 0;
      }
      const char16_t first = FHeldHalf;
      FHeldHalf = 0;
      if (IsSecondHalf(unit)) {
        // A half alone is no character.
        if (!first) return 0;
        const LONG style = GetWindowLongW(Wnd, GWL_STYLE);
        if (style & ES_READONLY) return 0;
        // A digits-only edit refuses it as it refuses any other letter.
        if (style & ES_NUMBER) return Default(Msg, first, LParam);
        const TEditState st = StateOf(Default);
        if (Room(st, Default) < 2) return 0;
        const char16_t pair[] = {first, unit, 0};
        return Default(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pair));
      }
      if (unit == VK_BACK && !KeyHeld(VK_CONTROL) && !ReadOnly(Wnd)) {
        const TEditState st = StateOf(Default);
        if (st.Start == st.End && st.Start >= 2 && PairAt(st.Text, st.Start - 2))
          Default(EM_SETSEL, st.Start - 2, st.Start);
      }
      return Default(Msg, WParam, LParam);
    }
    case WM_KEYDOWN: {
      FHeldHalf = 0;
      const bool shift = KeyHeld(VK_SHIFT), ctrl = KeyHeld(VK_CONTROL);
      TSnap snap = TSnap::Widen;
      bool moves = true;
      switch (WParam) {
        case VK_LEFT:
        case VK_UP:
        case VK_HOME:
        case VK_PRIOR:
          snap = TSnap::Back;
          break;
        case VK_RIGHT:
        case VK_DOWN:
        case VK_END:
        case VK_NEXT:
          snap = TSnap::Forward;
          break;
        case VK_INSERT:
          // The edit pastes Shift+Insert without a WM_PASTE of its own.
          if (shift && !ctrl) {
            SendMessageW(Wnd, WM_PASTE, 0, 0);
            return 0;
          }
          moves = false;
          break;
        case VK_DELETE:
          // Delete takes the character after the caret, Shift+Delete the
          // one before it (Ctrl+Delete the rest of the line).
          if (!(shift && ctrl) && !ReadOnly(Wnd)) {
            const TEditState st = StateOf(Default);
            if (st.Start == st.End) {
              if (shift && st.Start >= 2 && PairAt(st.Text, st.Start - 2))
                Default(EM_SETSEL, st.Start - 2, st.Start);
              else if (!shift && !ctrl && PairAt(st.Text, st.Start))
                Default(EM_SETSEL, st.Start, st.Start + 2);
            }
          }
          moves = false;
          break;
        default:
          moves = false;
      }
      const LRESULT r = Default(Msg, WParam, LParam);
      if (moves) KeepSelectionWhole(Default, snap);
      return r;
    }
    case WM_IME_COMPOSITION: {
      // The edit shows the text being composed in its place, in place of
      // the selection (which is what it showed of it so far), cut by the
      // limit; the composed characters come as WM_IME_CHARs. A cut that
      // would show the first half of a character comes one unit earlier.
      if (!(LParam & GCS_COMPSTR) || (LParam & GCS_RESULTSTR)) break;
      const std::u16string composed = CompositionUnits(Wnd);
      const size_t room = Room(StateOf(Default), Default);
      if (composed.size() <= room || room == 0 || !IsFirstHalf(composed[room - 1])) break;
      const LRESULT limit = Default(EM_GETLIMITTEXT, 0, 0);
      // (A limit of one unit cannot be lowered: 0 is none.)
      if (limit <= 1) return 0;
      Default(EM_SETLIMITTEXT, WPARAM(limit - 1), 0);
      const LRESULT r = Default(Msg, WParam, LParam);
      Default(EM_SETLIMITTEXT, WPARAM(limit), 0);
      return r;
    }
    case WM_MOUSEMOVE:
    case WM_TIMER: {
      const LRESULT r = Default(Msg, WParam, LParam);
      // Only a drag of the selection (and its timer, which scrolls the
      // text towards the mouse) moves it.
      if (GetCapture() == Wnd) {
        POINT p{SHORT(LOWORD(LParam)), 0};
        if (Msg == WM_TIMER) {
          GetCursorPos(&p);
          ScreenToClient(Wnd, &p);
        }
        KeepSelectionWhole(Default, TSnap::Mouse, p.x);
      }
      return r;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      const LRESULT r = Default(Msg, WParam, LParam);
      KeepSelectionWhole(Default, TSnap::Mouse, SHORT(LOWORD(LParam)));
      return r;
    }
    case WM_PASTE: {
      // What the edit pastes: the clipboard's text, in a single-line edit
      // up to its first line break.
      if (ReadOnly(Wnd)) break;
      std::u16string text = ClipboardUnits(Wnd);
      if (!(GetWindowLongW(Wnd, GWL_STYLE) & ES_MULTILINE)) {
        const size_t lf = text.find(u'\n');
        if (lf != std::u16string::npos) {
          text.resize(lf);
          if (!text.empty() && text.back() == u'\r') text.pop_back();
        }
      }
      if (!CutBeforeHalf(text, Room(StateOf(Default), Default))) break;
      return Default(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case EM_REPLACESEL: {
      const auto* given = reinterpret_cast<const char16_t*>(LParam);
      if (!given) break;
      std::u16string text = given;
      if (!CutBeforeHalf(text, Room(StateOf(Default), Default))) break;
      return Default(Msg, WParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case WM_LBUTTONDBLCLK:
    case EM_SETSEL:
    case WM_UNDO:
    case EM_UNDO: {
      const LRESULT r = Default(Msg, WParam, LParam);
      KeepSelectionWhole(Default, TSnap::Widen);
      return r;
    }
  }
  return Default(Msg, WParam, LParam);
}

void TEditWholeChars::Attach(HWND Edit) {
  if (!Edit || GetPropW(Edit, kAttachedProp)) return;
  auto* a = new TAttached{nullptr, {}};
  SetPropW(Edit, kAttachedProp, a);
  a->Old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(Edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AttachedProc)));
}
