// The memo's own multi-line edit window (MemoWindow.h).
//
// The text is kept as UTF-16 units, as the edit messages count it, with a
// gap at the place of the last edit, so that an edit moves only the units
// between that place and its own (none while the user types on), not the
// whole text. Its display lines are kept as the positions where they
// start: a paragraph (text up to CR LF, CR or LF) begins a line, and with
// word wrap a line ends where the next word (a Chinese character is a word
// of its own) no longer fits the width. The lines are laid out when first
// needed after the text, the font or the width changed, once over the text
// with the widths of its characters (each character measured once per
// font). After an edit, the lines are laid out again from the line before
// it until a line starts where a line started before, or, in a paragraph
// whose lines all move (one of Chinese without a blank), as far as the
// screen shows beyond the edit: the rest of that paragraph is laid out
// when it is scrolled to or a message asks for its lines, and only its
// number of lines is guessed meanwhile, for the scroll bar. Drawing, the
// caret and the mouse look only at the lines on the screen.
#include "MemoWindow.h"

#include <imm.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Controls.h"
#include "VclUtils.h"

namespace vcl {
namespace memowindow {
namespace {

constexpr size_t kNone = size_t(-1);
// The units the windows went over (MemoUnitsVisited).
int64_t gVisited = 0;
// The longest text the window holds (its positions are kept in 32 bits).
constexpr size_t kMostUnits = 0x7FFFFFFE;
constexpr UINT_PTR kDragTimer = 1;

bool IsFirstHalf(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsSecondHalf(char16_t c) { return c >= 0xDC00 && c < 0xE000; }
bool IsBreakUnit(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == 0x3000; }

// Characters written in the Chinese way: any two of them may stand at the
// end of one line and the start of the next.
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c < 0x1200) || (c >= 0x2E80 && c < 0xA4D0) || (c >= 0xAC00 && c < 0xD7B0) ||
         (c >= 0xF900 && c < 0xFB00) || (c >= 0xFE30 && c < 0xFE50) || (c >= 0xFF00 && c < 0xFFF0) || c >= 0x20000;
}
// Punctuation that does not begin a line, and that does not end one.
bool NoLineStart(char32_t c) {
  static const char16_t marks[] = u"，。、；：？！）」』】》〉〕］｝”’…—·～%,.;:?!)]}";
  return c < 0x10000 && std::char_traits<char16_t>::find(marks, sizeof marks / 2 - 1, char16_t(c)) != nullptr;
}
bool NoLineEnd(char32_t c) {
  static const char16_t marks[] = u"（「『【《〈〔［｛“‘([{";
  return c < 0x10000 && std::char_traits<char16_t>::find(marks, sizeof marks / 2 - 1, char16_t(c)) != nullptr;
}

// ---------------------------------------------------------------------------
// The text's units, kept with a gap at the place of the last edit: an edit
// moves the units between the gap and its own place (none while the user
// types on at one place; after the caret went elsewhere, those between
// once), never the whole text, and the gap is made larger only when an edit
// fills it (then by a sixteenth of the text).

class TUnits {
 public:
  size_t size() const { return FSize; }
  char16_t operator[](size_t I) const { return FBuffer[I < FGapAt ? I : I + FGap]; }
  // Unit I in memory; the units from I on lie after it up to GapAt (for
  // units before the gap) or to the end.
  const char16_t* At(size_t I) const { return FBuffer.get() + (I < FGapAt ? I : I + FGap); }
  size_t GapAt() const { return FGapAt; }
  // The text lies in two parts, before the gap and after it, each whole in
  // memory: the part of unit I ends at PartEnd(I), and its units are
  // PartBase(I)[J] for J from I to there. (A loop over many units reads
  // them there, not one by one through the gap's test.)
  size_t PartEnd(size_t I) const { return I < FGapAt ? FGapAt : FSize; }
  const char16_t* PartBase(size_t I) const { return FBuffer.get() + (I < FGapAt ? 0 : FGap); }

  void Assign(const char16_t* P, size_t N) {
    const size_t room = N + N / 16 + 256;
    FBuffer.reset(new char16_t[room]);
    if (N) std::memcpy(FBuffer.get(), P, N * 2);
    FSize = FGapAt = N;
    FGap = room - N;
  }
  // The units [From, To) replaced by the N units at P (not in this text).
  void Replace(size_t From, size_t To, const char16_t* P, size_t N) {
    MoveGap(From);
    FGap += To - From;
    FSize -= To - From;
    if (FGap < N) Grow(N);
    if (N) std::memcpy(FBuffer.get() + FGapAt, P, N * 2);
    FGapAt += N;
    FGap -= N;
    FSize += N;
  }
  void CopyTo(char16_t* Out, size_t From, size_t To) const {
    if (From < std::min(To, FGapAt)) std::memcpy(Out, At(From), (std::min(To, FGapAt) - From) * 2);
    const size_t after = std::max(From, FGapAt);
    if (after < To) std::memcpy(Out + (after - From), At(after), (To - after) * 2);
  }
  // (Appended from where the units lie: a copy of 12 MB is written once,
  // not zeroed first and then written.)
  std::u16string Substr(size_t From, size_t To) const {
    std::u16string s;
    if (To <= From) return s;
    s.reserve(To - From);
    const size_t split = std::min(To, std::max(From, FGapAt));
    if (From < split) s.append(At(From), split - From);
    if (split < To) s.append(At(split), To - split);
    return s;
  }

 private:
  void MoveGap(size_t At) {
    char16_t* b = FBuffer.get();
    if (At < FGapAt) std::memmove(b + At + FGap, b + At, (FGapAt - At) * 2);
    else if (At > FGapAt) std::memmove(b + FGapAt, b + FGapAt + FGap, (At - FGapAt) * 2);
    FGapAt = At;
  }
  void Grow(size_t N) {
    const size_t gap = N + FSize / 16 + 256;
    std::unique_ptr<char16_t[]> bigger(new char16_t[FSize + gap]);
    if (FGapAt) std::memcpy(bigger.get(), FBuffer.get(), FGapAt * 2);
    if (FSize > FGapAt) std::memcpy(bigger.get() + FGapAt + gap, FBuffer.get() + FGapAt + FGap, (FSize - FGapAt) * 2);
    FBuffer = std::move(bigger);
    FGap = gap;
  }
  std::unique_ptr<char16_t[]> FBuffer{new char16_t[256]};
  size_t FSize = 0, FGapAt = 0, FGap = 256;
};

// Units of one part of a text, read where they lie: Base[I] is unit I.
struct TPartUnits {
  const char16_t* Base;
  char16_t operator[](size_t I) const { return Base[I]; }
};

// Calls Each(Units, From, To) for the units [From, To) of T, a part at a
// time: Units[I] is unit I for I in [From, To) and, where To is not the
// end, I = To too (the unit after, in the other part, read through T).
template <class F>
void ForEachPart(const TUnits& T, size_t From, size_t To, F&& Each) {
  while (From < To) {
    const size_t end = std::min(T.PartEnd(From), To);
    Each(TPartUnits{T.PartBase(From)}, From, end);
    From = end;
  }
}

// Bytes of the units [From, To) in UTF-8 (a half character alone becomes
// U+FFFD, as the conversion makes it).
int64_t Utf8Bytes(const TUnits& T, size_t From, size_t To) {
  if (From >= To) return 0;
  gVisited += int64_t(To - From);
  int64_t bytes = 0;
  size_t skip = kNone;   // the second half of a pair that began in the part before
  ForEachPart(T, From, To, [&](TPartUnits U, size_t A, size_t B) {
    for (size_t i = A == skip ? A + 1 : A; i < B; ++i) {
      const char16_t c = U[i];
      if (c < 0x80) bytes += 1;
      else if (c < 0x800) bytes += 2;
      else if (IsFirstHalf(c) && i + 1 < To && IsSecondHalf(i + 1 < B ? U[i + 1] : T[i + 1])) bytes += 4, skip = ++i;
      else bytes += 3;
    }
  });
  return bytes;
}

// ---------------------------------------------------------------------------
// The widths of a font's characters, measured once for each character.

struct TFontWidths {
  std::vector<int> Basic = std::vector<int>(0x10000, -1);   // by unit; -1: not yet measured
  struct TRare {
    int Width;
    WORD Glyph;   // 0: the font has none (a missing-character box is drawn)
  };
  std::unordered_map<char32_t, TRare> Rare;
};

std::shared_ptr<TFontWidths> WidthsOf(HFONT Font) {
  // (Kept for the process: a few fonts, and no system object.)
  static auto* kept = new std::vector<std::pair<std::u16string, std::shared_ptr<TFontWidths>>>;
  LOGFONTW lf{};
  GetObjectW(Font ? HGDIOBJ(Font) : GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  std::u16string key(reinterpret_cast<const char16_t*>(lf.lfFaceName));
  for (LONG v : {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight}) {
    key += char16_t(uint32_t(v) >> 16);
    key += char16_t(uint32_t(v) & 0xFFFF);
  }
  for (BYTE v : {lf.lfItalic, lf.lfCharSet, lf.lfOutPrecision, lf.lfQuality, lf.lfPitchAndFamily}) key += char16_t(v);
  for (const auto& [k, w] : *kept)
    if (k == key) return w;
  if (kept->size() >= 16) kept->erase(kept->begin());
  kept->emplace_back(key, std::make_shared<TFontWidths>());
  return kept->back().second;
}

// Measures the characters of the units [From, To) the widths do not know
// yet: all of them in one request to the system.
void Measure(TFontWidths& Widths, HFONT Font, const TUnits& T, size_t From, size_t To) {
  gVisited += int64_t(To > From ? To - From : 0);
  std::u16string missing;
  std::vector<char32_t> rare;
  int* const basic = Widths.Basic.data();
  size_t skip = kNone;   // the second half of a pair that began in the part before
  ForEachPart(T, From, To, [&](TPartUnits U, size_t A, size_t B) {
    for (size_t i = A == skip ? A + 1 : A; i < B; ++i) {
      const char16_t c = U[i];
      if (basic[c] != -1 && !IsFirstHalf(c)) continue;
      const char16_t next = i + 1 >= To ? 0 : i + 1 < B ? U[i + 1] : T[i + 1];
      if (IsFirstHalf(c) && IsSecondHalf(next)) {
        const char32_t r = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (next - 0xDC00);
        if (!Widths.Rare.count(r)) {
          Widths.Rare[r] = {0, 0};
          rare.push_back(r);
        }
        skip = ++i;
        continue;
      }
      if (basic[c] == -1) {
        basic[c] = 0;
        missing += c;
      }
    }
  });
  if (missing.empty() && rare.empty()) return;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font ? HGDIOBJ(Font) : GetStockObject(SYSTEM_FONT));
  constexpr size_t kPiece = 4096;
  std::vector<INT> dx(kPiece);
  for (size_t at = 0; at < missing.size(); at += kPiece) {
    const size_t n = std::min(kPiece, missing.size() - at);
    SIZE size{};
    if (!GetTextExtentExPointW(dc, reinterpret_cast<LPCWSTR>(missing.data() + at), int(n), 0, nullptr, dx.data(),
                               &size))
      continue;
    for (size_t k = 0; k < n; ++k) Widths.Basic[missing[at + k]] = std::max(0, dx[k] - (k ? dx[k - 1] : 0));
  }
  for (char32_t r : rare) {
    TFontWidths::TRare& w = Widths.Rare[r];
    w.Glyph = RareCharGlyph(dc, r);
    SIZE size{};
    if (w.Glyph) {
      GetTextExtentPointI(dc, &w.Glyph, 1, &size);
    } else {
      // One missing-character box, as the first half alone draws it.
      const char16_t half = char16_t(0xD800 + ((r - 0x10000) >> 10));
      GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(&half), 1, &size);
    }
    w.Width = std::max<LONG>(0, size.cx);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
}

// ---------------------------------------------------------------------------

class TMemoWindow;
std::unordered_map<HWND, TMemoWindow*>& Windows() {
  static auto* windows = new std::unordered_map<HWND, TMemoWindow*>;
  return *windows;
}

class TMemoWindow {
 public:
  explicit TMemoWindow(HWND Wnd) : FWnd(Wnd) { SetFont(nullptr); }

  static LRESULT CALLBACK Procedure(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  int64_t Bytes() const { return FBytes; }
  std::u16string UserText() const {
    if (!FComposing || !FCompLength) return FText.Substr(0, FText.size());
    return FText.Substr(0, FCompStart) + FText.Substr(FCompStart + FCompLength, FText.size());
  }
  bool UserTextIs(const std::string& Utf8) const;
  int64_t Bytes(size_t From, size_t To) const { return Utf8Bytes(FText, From, std::min(To, FText.size())); }

 private:
  LRESULT Handle(UINT Msg, WPARAM WParam, LPARAM LParam);

  // --- style
  LONG Style() const { return GetWindowLongW(FWnd, GWL_STYLE); }
  // Without ES_MULTILINE the window is a one-line edit, as the system's:
  // its text one line however many line breaks it holds.
  bool MultiLine() const { return (Style() & ES_MULTILINE) != 0; }
  bool Wraps() const { return MultiLine() && !(Style() & ES_AUTOHSCROLL); }
  bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }

  // --- text and selection
  size_t SelStart() const { return std::min(FAnchor, FCaret); }
  size_t SelEnd() const { return std::max(FAnchor, FCaret); }
  size_t Prev(size_t P) const;
  size_t Next(size_t P) const;
  bool Inside(size_t P) const;
  size_t WordLeft(size_t P) const;
  size_t WordRight(size_t P) const;
  // Text in place of the units [From, To), cut by the limit (never between
  // the halves of a character or the two units of a line break): whether
  // anything changed. The caret then follows what was put in.
  bool Replace(size_t From, size_t To, std::u16string Text, bool CanUndo, bool Notify);
  bool ReplaceSelection(const std::u16string& Text, bool CanUndo = true, bool Notify = true) {
    return Replace(SelStart(), SelEnd(), Text, CanUndo, Notify);
  }
  void SetText(const char16_t* Text);
  // The units [From, To) replaced by Text, and the lines laid out again.
  void PutText(size_t From, size_t To, const std::u16string& Text);
  // A position in the text as shown and in the user's text (without what an
  // input method is composing); one of the composition's own positions is
  // its place.
  size_t ToUserPos(size_t P) const;
  size_t ToTextPos(size_t P) const;
  void Select(size_t Anchor, size_t Caret, bool AfterWrap = false);
  void MoveCaret(size_t P, bool Extend, bool AfterWrap = false);
  void Undo();
  void EmptyUndo() {
    FUndoPos = FUndoInserted = 0;
    FUndoText.clear();
    FUndoOpen = false;
  }
  void Copy();
  void Paste();
  void TypeChar(char16_t C);
  void DeleteBack(bool Word);
  std::u16string Room(std::u16string Text, size_t Kept, bool& Cut) const;

  // --- lines
  void LayoutChanged() { FLaidOut = false; }
  void EnsureLayout();
  // Whether lines end where the words no longer fit (else only at the
  // line breaks).
  bool Wrapping() const { return Wraps() && WrapWidth() > 0; }
  // Before the units [From, To) are replaced: the lines starting up to
  // From are kept as positions, those after it as distances from the
  // text's end (which the edit leaves as they are).
  void BeforeEdit(size_t From, size_t To);
  // After the units from From on that the edit took out became Inserted
  // units.
  void Relayout(size_t From, size_t Removed, size_t Inserted);
  // (LinesBefore: the number of lines before the edit; Added: the units it
  // added, less those it took out.)
  void RelayoutWrapped(size_t NewEnd, size_t LinesBefore, int64_t Added);
  void RelayoutUnwrapped(size_t From, size_t NewEnd);
  // How the lines end, read once for the many lines of a layout (the
  // window's style is asked of the system each time): one line in all, at
  // the line breaks, or (Width > 0) also where the next word no longer fits.
  struct TLineRule {
    bool Multi = false;
    int Width = 0;
  };
  TLineRule LineRule() const {
    const LONG style = Style();
    const bool multi = (style & ES_MULTILINE) != 0;
    return {multi, multi && !(style & ES_AUTOHSCROLL) ? std::max(0, WrapWidth()) : 0};
  }
  size_t NextLineStart(size_t S) const { return NextLineStart(S, LineRule()); }
  size_t NextLineStart(size_t S, const TLineRule& Rule) const;
  size_t ScanLine(size_t S, const TLineRule& Rule) const;
  // ScanLine over the units of T (the text, or one part of it read where it
  // lies) up to Stop: false where the line may go on at Stop (not the end).
  template <class TText>
  bool ScanLineIn(const TText& T, size_t S, size_t Stop, const TLineRule& Rule, size_t& Next) const;
  bool BreakBefore(size_t I) const { return BreakBeforeIn(FText, I); }
  template <class TText>
  bool BreakBeforeIn(const TText& T, size_t I) const;
  int WidthAt(size_t I, int X, size_t& Units) const { return WidthIn(FText, I, X, Units); }
  template <class TText>
  int WidthIn(const TText& T, size_t I, int X, size_t& Units) const;
  int TabWidth() const { return FTabWidth > 0 ? FTabWidth : std::max(1, FAveWidth * 8); }
  int WrapWidth() const { return FFormat.right - FFormat.left; }
  // The number of lines, its part not yet laid out guessed (what the
  // scroll bar shows); and the number as the whole text laid out has it.
  size_t LineCount() {
    EnsureLayout();
    return FHead.size() + FGuessed + FTail.size();
  }
  size_t ExactLineCount() {
    EnsureLayout();
    while (FStale) LayOutNext();
    return LineCount();
  }
  // Whether line L exists, laid out as far as it.
  bool HasLine(size_t L) {
    EnsureLayout();
    while (FStale && FHead.size() <= L) LayOutNext();
    return L < LineCount();
  }
  size_t LineStart(size_t L) {
    if (L < FHead.size()) return FHead[L];
    HasLine(L);
    return L < FHead.size() ? FHead[L] : TailStart(L - FHead.size());
  }
  // Line K of those after the part not laid out (when there is none, after
  // the lines kept as positions).
  size_t TailStart(size_t K) const { return FText.size() - FTail[FTail.size() - 1 - K]; }
  // The stretch not laid out becomes one line shorter (or ends).
  void LayOutNext();
  void EndStale() {
    FStale = false;
    FGuessed = 0;
    FBarsDue = true;
  }
  size_t LineEnd(size_t L);
  bool StartsParagraph(size_t L) { return L == 0 || IsBreakUnit(FText[LineStart(L) - 1]); }
  size_t LineOf(size_t P, bool AfterWrap = false);
  int XOf(size_t L, size_t P);
  int LineWidth(size_t L) { return XOf(L, LineEnd(L)); }
  int LineLeft(size_t L);
  // The position nearest X on line L: whole characters, or (Units) any unit
  // boundary, each half of a character taking half its width.
  size_t PosAt(size_t L, int X, bool Units = false);
  size_t PosAtPoint(POINT P, bool Units, bool* AfterWrap = nullptr);
  size_t VisibleLines() const { return size_t(std::max(1, int(FFormat.bottom - FFormat.top) / FLineHeight)); }
  int TextWidth();

  // --- view
  void SetFont(HFONT Font);
  void UpdateFormat();
  void ScrollTo(size_t Top, int XOffset);
  void ScrollCaretIntoView();
  void UpdateScrollBars();
  void UpdateCaret();
  void Changed() {
    InvalidateRect(FWnd, nullptr, FALSE);
    UpdateScrollBars();
    UpdateCaret();
  }
  void Paint(HDC Target, const RECT* Update);
  void PaintLine(HDC DC, size_t L, int Y, size_t S0, size_t S1, const RECT& Clip);
  void Notify(WORD Code);
  void VScroll(WORD Code);
  void HScroll(WORD Code);
  void ContextMenu(LPARAM LParam);
  void BeginComposition();
  void ShowComposition(std::u16string Composed);
  // The composition ends here and its input method is told to drop it.
  void CancelComposition();
  void DragTo(POINT P);

  HWND FWnd;
  TUnits FText;
  int64_t FBytes = 0;
  size_t FAnchor = 0, FCaret = 0;
  bool FAfterWrap = false;   // the caret at the end of a wrapped line, not the start of the next
  size_t FLimit = 30000;
  bool FModified = false;
  // Undo as the system's edit keeps it: one step, which an undo turns into
  // its inverse.
  size_t FUndoPos = 0, FUndoInserted = 0;
  std::u16string FUndoText;
  bool FUndoOpen = false;   // the last edit made the step, and nothing came after it
  HFONT FFont = nullptr;
  std::shared_ptr<TFontWidths> FWidths;
  int FLineHeight = 16, FAveWidth = 8, FTabWidth = 0;
  int FLeftMargin = 1, FRightMargin = 1;
  bool FMarginsGiven = false, FFormatGiven = false;
  RECT FFormat{};
  // The starts of the lines: those up to the place of the last edit as
  // positions (FHead, from line 0), those after it as distances from the
  // text's end, the last line first (FTail), so that an edit leaves the
  // lines after it as they are. Between them, after an edit whose lines
  // did not meet those laid out before within what the screen shows, a
  // stretch not laid out again (FStale): from the last line of FHead to the
  // first of FTail (the start of a paragraph) or the text's end. Its lines
  // are laid out when something asks for them; their number is guessed
  // from the lines the stretch had before, scaled by its length.
  std::vector<uint32_t> FHead = {0};
  std::vector<uint32_t> FTail;
  bool FStale = false;
  size_t FGuessed = 0;          // lines guessed inside the stretch, after its first
  double FUnitsPerLine = 1;     // the stretch's units for each line, as it was laid out before
  bool FBarsDue = false;        // the number of lines became exact: the scroll bar is set again
  bool FLaidOut = false;
  // Places whose x is known on lines without word wrap (one such line may
  // be the whole text): the caret's x, the drawing and the text's width go
  // on from the nearest one before what they look for, not from the line's
  // start. A change forgets those after it.
  struct TMarks {
    struct TMark {
      size_t Line = kNone, Pos = 0;
      int X = 0;
      uint64_t Used = 0;
    } Items[4];
    uint64_t Uses = 0;
    void Forget(size_t From) {
      for (TMark& m : Items)
        if (m.Pos > From) m.Line = kNone;
    }
    void Clear() {
      for (TMark& m : Items) m.Line = kNone;
    }
    // The nearest mark on line L at or before P (by position) or X (by x).
    const TMark* Before(size_t L, size_t P, int X) {
      TMark* best = nullptr;
      for (TMark& m : Items)
        if (m.Line == L && m.Pos <= P && m.X <= X && (!best || m.Pos > best->Pos)) best = &m;
      if (best) best->Used = ++Uses;
      return best;
    }
    // (The mark used longest ago gives its place: the one at the window's
    // left edge, used at each drawing, stays while those of the caret
    // move on with it.)
    void Keep(size_t L, size_t P, int X) {
      TMark *unused = nullptr, *oldest = &Items[0];
      for (TMark& m : Items) {
        if (m.Line == L && m.Pos == P) {
          m.Used = ++Uses;
          return;
        }
        if (m.Line == kNone) unused = unused ? unused : &m;
        else if (m.Used < oldest->Used) oldest = &m;
      }
      *(unused ? unused : oldest) = {L, P, X, ++Uses};
    }
  };
  mutable TMarks FMarks;
  // Lines shorter than this are measured from their start.
  static constexpr size_t kMarkedLine = 2048;
  int FTextWidth = -1;
  // What the scroll bars were last given.
  struct TBar {
    int Max = -1, Page = -1, Pos = -1;
  } FVertBar, FHorzBar;
  size_t FTopLine = 0;
  int FXOffset = 0;
  char16_t FHeldHalf = 0;
  bool FFocused = false, FDragging = false, FCaretMade = false;
  int FWheel = 0;
  bool FComposing = false;
  size_t FCompStart = 0, FCompLength = 0;
  bool FCancelling = false;   // the input method being told to drop its composition
  // Messages being handled (a notice may end the window meanwhile).
  int FDepth = 0;
  bool FDestroyed = false;
};

// ---------------------------------------------------------------------------
// Text and selection

size_t TMemoWindow::Prev(size_t P) const {
  if (P == 0) return 0;
  if (P >= 2 && FText[P - 1] == u'\n' && FText[P - 2] == u'\r') return P - 2;
  if (P >= 2 && IsSecondHalf(FText[P - 1]) && IsFirstHalf(FText[P - 2])) return P - 2;
  return P - 1;
}

size_t TMemoWindow::Next(size_t P) const {
  const size_t n = FText.size();
  if (P >= n) return n;
  if (P + 1 < n && FText[P] == u'\r' && FText[P + 1] == u'\n') return P + 2;
  if (P + 1 < n && IsFirstHalf(FText[P]) && IsSecondHalf(FText[P + 1])) return P + 2;
  return P + 1;
}

// P lies between the two halves of a character or the two units of a line break.
bool TMemoWindow::Inside(size_t P) const {
  if (P == 0 || P >= FText.size()) return false;
  return (IsFirstHalf(FText[P - 1]) && IsSecondHalf(FText[P])) || (FText[P - 1] == u'\r' && FText[P] == u'\n');
}

namespace {
// Kinds of characters for the word keys: blanks, letters and digits,
// other signs; a Chinese character is a word of its own.
int WordKind(char32_t c) {
  if (c == u' ' || c == u'\t' || c == 0x3000) return 0;
  if (IsWide(c)) return 3;
  if (c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 0x80)
    return 1;
  return 2;
}
}  // namespace

size_t TMemoWindow::WordRight(size_t P) const {
  const size_t n = FText.size();
  if (P >= n) return n;
  if (IsBreakUnit(FText[P])) return Next(P);
  auto kind = [&](size_t i) { return WordKind(IsFirstHalf(FText[i]) ? 0x20000 : FText[i]); };
  const int k = kind(P);
  if (k == 3) P = Next(P);
  else if (k != 0)
    while (P < n && !IsBreakUnit(FText[P]) && kind(P) == k) P = Next(P);
  while (P < n && IsBlank(FText[P])) ++P;
  return P;
}

size_t TMemoWindow::WordLeft(size_t P) const {
  while (P > 0 && IsBlank(FText[P - 1])) --P;
  if (P == 0) return 0;
  if (IsBreakUnit(FText[P - 1])) return Prev(P);
  auto kindBefore = [&](size_t i) {
    const size_t p = Prev(i);
    return WordKind(IsFirstHalf(FText[p]) ? 0x20000 : FText[p]);
  };
  const int k = kindBefore(P);
  if (k == 3) return Prev(P);
  while (P > 0 && !IsBreakUnit(FText[P - 1]) && kindBefore(P) == k) P = Prev(P);
  return P;
}

std::u16string TMemoWindow::Room(std::u16string Text, size_t Kept, bool& Cut) const {
  // (A text past the limit, a value from elsewhere, is edited but never
  // made longer: what is put in has the room of what it takes the place of.)
  const size_t limit = std::min(std::max(FLimit, FText.size()), kMostUnits);
  const size_t room = limit > Kept ? limit - Kept : 0;
  Cut = Text.size() > room;
  if (Cut) {
    size_t n = room;
    if (n > 0 && n < Text.size() &&
        ((IsFirstHalf(Text[n - 1]) && IsSecondHalf(Text[n])) || (Text[n - 1] == u'\r' && Text[n] == u'\n')))
      --n;
    Text.resize(n);
  }
  return Text;
}

bool TMemoWindow::Replace(size_t From, size_t To, std::u16string Text, bool CanUndo, bool Notify) {
  To = std::min(To, FText.size());
  From = std::min(From, To);
  // What an input method is composing is not the user's text: the edit is
  // made on the text without it (the undo keeps only the user's), and it
  // is shown again where the edit leaves its place, so that its next
  // update replaces its own characters. Its place moves with the edit even
  // while it shows nothing (an input method's empty string, or all of it
  // cut by the limit): its next update goes in there, never where the
  // edit left another character.
  if (From == To && Text.empty()) return false;
  const bool composing = FComposing;
  std::u16string composed;
  if (composing) {
    From = ToUserPos(From);
    To = ToUserPos(To);
    if (FCompLength > 0) {
      composed = FText.Substr(FCompStart, FCompStart + FCompLength);
      PutText(FCompStart, FCompStart + FCompLength, u"");
      FCompLength = 0;
    }
  }
  bool cut = false;
  Text = Room(std::move(Text), FText.size() - (To - From), cut);
  const LONG style = Style();
  if (style & (ES_UPPERCASE | ES_LOWERCASE)) {
    if (style & ES_UPPERCASE) CharUpperBuffW(reinterpret_cast<LPWSTR>(Text.data()), DWORD(Text.size()));
    else CharLowerBuffW(reinterpret_cast<LPWSTR>(Text.data()), DWORD(Text.size()));
  }
  const bool changes = From != To || !Text.empty();
  if (changes && CanUndo) {
    // As the system's edit: a deletion next to the last one, or an
    // insertion after the last one, adds to the step, as long as nothing
    // came between them (the caret moved, a selection made, an undo).
    if (To > From) {
      const std::u16string removed = FText.Substr(From, To);
      if (FUndoOpen && !FUndoInserted && !FUndoText.empty() && From == FUndoPos) {
        FUndoText += removed;
      } else if (FUndoOpen && !FUndoInserted && !FUndoText.empty() && To == FUndoPos) {
        FUndoText.insert(0, removed);
        FUndoPos = From;
      } else {
        FUndoText = removed;
        FUndoPos = From;
      }
      FUndoInserted = 0;
      FUndoOpen = true;
    }
    if (!Text.empty()) {
      if (FUndoOpen && (From == FUndoPos || (FUndoInserted && From == FUndoPos + FUndoInserted))) {
        FUndoInserted += Text.size();
      } else {
        FUndoPos = From;
        FUndoInserted = Text.size();
        FUndoText.clear();
      }
    }
    FUndoOpen = true;
  }
  if (changes) PutText(From, To, Text);
  // (A half put in beside a half alone makes a character of the two: the
  // caret goes after it.)
  size_t caret = From + Text.size() + (changes && Inside(From + Text.size()) ? 1 : 0);
  if (composing) {
    // Its place moves with the text before it; an edit over its place
    // leaves it where the edit ends, at the caret; one after it (at the
    // caret, which stands after it) leaves it where it is.
    size_t place = FCompStart;
    if (From < place) place = To <= place ? place + Text.size() - (To - From) : From + Text.size();
    bool compCut = false;
    composed = Room(std::move(composed), FText.size(), compCut);
    if (!composed.empty()) PutText(place, place, composed);
    FCompStart = place;
    FCompLength = composed.size();
    if (caret >= place) caret += FCompLength;
  }
  if (!changes) {
    // (All of it cut by the limit.)
    if (!composed.empty()) {
      FAnchor = FCaret = caret;
      Changed();
    }
    if (cut && Notify) this->Notify(EN_MAXTEXT);
    return false;
  }
  FAnchor = FCaret = caret;
  FAfterWrap = false;
  FModified = true;
  ScrollCaretIntoView();
  Changed();
  if (Notify) {
    this->Notify(EN_UPDATE);
    if (!FDestroyed) this->Notify(EN_CHANGE);
    if (cut && !FDestroyed) this->Notify(EN_MAXTEXT);
  }
  return true;
}

size_t TMemoWindow::ToUserPos(size_t P) const {
  if (!FComposing || P <= FCompStart) return P;
  return P >= FCompStart + FCompLength ? P - FCompLength : FCompStart;
}

size_t TMemoWindow::ToTextPos(size_t P) const {
  return FComposing && FCompLength > 0 && P >= FCompStart ? P + FCompLength : P;
}

void TMemoWindow::PutText(size_t From, size_t To, const std::u16string& Text) {
  // The UTF-8 length changes by what the units around the change make
  // before and after it (a half character beside it may pair with a half
  // put in or taken out).
  const size_t around = From > 0 ? From - 1 : 0;
  FBytes -= Utf8Bytes(FText, around, std::min(To + 1, FText.size()));
  BeforeEdit(From, To);
  FText.Replace(From, To, Text.data(), Text.size());
  FBytes += Utf8Bytes(FText, around, std::min(From + Text.size() + 1, FText.size()));
  Relayout(From, To - From, Text.size());
}

// Compared unit by unit with the UTF-8 decoded as it goes: a text that is
// not plain UTF-8 is taken as another (the caller then sets it, which
// converts it as it converts any text).
bool TMemoWindow::UserTextIs(const std::string& Utf8) const {
  const int64_t composed = FComposing && FCompLength ? Bytes(FCompStart, FCompStart + FCompLength) : 0;
  if (FBytes - composed != int64_t(Utf8.size())) return false;
  gVisited += int64_t(FText.size());
  const auto* p = reinterpret_cast<const unsigned char*>(Utf8.data());
  const unsigned char* const end = p + Utf8.size();
  const size_t skipFrom = FComposing ? FCompStart : kNone, skipTo = FComposing ? FCompStart + FCompLength : kNone;
  for (size_t i = 0; i < FText.size();) {
    if (i == skipFrom && skipTo > skipFrom) {
      i = skipTo;
      continue;
    }
    if (p == end) return false;
    char32_t c = *p;
    size_t n = 1;
    if (c >= 0x80) {
      if (c >= 0xF0 && c < 0xF5) n = 4, c &= 0x07;
      else if (c >= 0xE0) n = 3, c &= 0x0F;
      else if (c >= 0xC2 && c < 0xE0) n = 2, c &= 0x1F;
      else return false;
      if (size_t(end - p) < n) return false;
      for (size_t k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80) return false;
        c = (c << 6) | (p[k] & 0x3F);
      }
      if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
        return false;
    }
    p += n;
    if (c >= 0x10000) {
      if (i + 1 >= FText.size() || FText[i] != char16_t(0xD800 + ((c - 0x10000) >> 10)) ||
          FText[i + 1] != char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)))
        return false;
      i += 2;
    } else {
      if (FText[i] != char16_t(c)) return false;
      ++i;
    }
  }
  return p == end;
}

void TMemoWindow::SetText(const char16_t* Text) {
  // A text given anew (a data memo on another record) ends what an input
  // method was composing for the text before: nothing of it is shown in
  // the new text or typed into it.
  if (FComposing) CancelComposition();
  const size_t n = Text ? std::min(std::char_traits<char16_t>::length(Text), kMostUnits) : 0;
  const LONG style = Style();
  if (style & (ES_UPPERCASE | ES_LOWERCASE)) {
    std::u16string text(Text ? Text : u"", n);
    if (style & ES_UPPERCASE) CharUpperBuffW(reinterpret_cast<LPWSTR>(text.data()), DWORD(n));
    else CharLowerBuffW(reinterpret_cast<LPWSTR>(text.data()), DWORD(n));
    FText.Assign(text.data(), n);
  } else {
    FText.Assign(Text, n);
  }
  gVisited += int64_t(n);
  FBytes = Utf8Bytes(FText, 0, n);
  FAnchor = FCaret = 0;
  FAfterWrap = false;
  FTopLine = 0;
  FXOffset = 0;
  FModified = false;
  EmptyUndo();
  LayoutChanged();
  Changed();
}

void TMemoWindow::Select(size_t Anchor, size_t Caret, bool AfterWrap) {
  const size_t n = FText.size();
  Anchor = std::min(Anchor, n);
  Caret = std::min(Caret, n);
  // An end between the halves of a character takes the whole character.
  const bool collapsed = Anchor == Caret;
  if (Inside(Anchor) && !collapsed) Anchor = Anchor < Caret ? Anchor - 1 : Anchor + 1;
  if (Inside(Caret)) Caret = (collapsed || Caret > Anchor) ? Caret + 1 : Caret - 1;
  if (collapsed) Anchor = Caret;
  if (Anchor == FAnchor && Caret == FCaret && AfterWrap == FAfterWrap) return;
  // (An edit after the caret moved is a step of its own.)
  if (Anchor != FAnchor || Caret != FCaret) FUndoOpen = false;
  FAnchor = Anchor;
  FCaret = Caret;
  FAfterWrap = AfterWrap;
  InvalidateRect(FWnd, nullptr, FALSE);
  UpdateCaret();
}

void TMemoWindow::MoveCaret(size_t P, bool Extend, bool AfterWrap) {
  Select(Extend ? FAnchor : P, P, AfterWrap);
  ScrollCaretIntoView();
  UpdateCaret();
}

void TMemoWindow::Undo() {
  if (!FUndoInserted && FUndoText.empty()) return;
  const std::u16string text = FUndoText;
  // (The step's places are in the user's text, without what is being
  // composed.)
  const size_t pos = FUndoPos, inserted = FUndoInserted;
  EmptyUndo();
  Replace(ToTextPos(pos), ToTextPos(pos + inserted), text, true, false);
  // The text brought back is selected.
  Select(ToTextPos(pos), ToTextPos(pos + text.size()));
  ScrollCaretIntoView();
  Notify(EN_UPDATE);
  if (!FDestroyed) Notify(EN_CHANGE);
}

void TMemoWindow::Copy() {
  const size_t s = SelStart(), e = SelEnd();
  if (s == e || !OpenClipboard(FWnd)) return;
  gVisited += int64_t(e - s);
  EmptyClipboard();
  if (HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (e - s + 1) * 2)) {
    if (auto* p = static_cast<char16_t*>(GlobalLock(h))) {
      FText.CopyTo(p, s, e);
      p[e - s] = 0;
      GlobalUnlock(h);
      if (!SetClipboardData(CF_UNICODETEXT, h)) GlobalFree(h);
    } else {
      GlobalFree(h);
    }
  }
  CloseClipboard();
}

void TMemoWindow::Paste() {
  if (ReadOnly()) return;
  std::u16string text;
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(FWnd)) return;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
      // (Up to its end mark, and never past the block.)
      const size_t most = GlobalSize(h) / 2;
      text.assign(p, std::find(p, p + most, u'\0'));
      // (A one-line edit takes the first line, as the system's does.)
      if (!MultiLine()) text.resize(size_t(std::find_if(text.begin(), text.end(), IsBreakUnit) - text.begin()));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  ReplaceSelection(text);
}

void TMemoWindow::TypeChar(char16_t C) {
  if (ReadOnly()) return;
  if ((Style() & ES_NUMBER) && !(C >= u'0' && C <= u'9')) {
    MessageBeep(MB_OK);
    return;
  }
  ReplaceSelection(std::u16string(1, C));
}

void TMemoWindow::DeleteBack(bool Word) {
  if (ReadOnly()) return;
  if (FAnchor != FCaret) ReplaceSelection(u"");
  else if (FCaret > 0) Replace(Word ? WordLeft(FCaret) : Prev(FCaret), FCaret, u"", true, true);
}

// ---------------------------------------------------------------------------
// Lines

template <class TText>
int TMemoWindow::WidthIn(const TText& T, size_t I, int X, size_t& Units) const {
  const char16_t c = T[I];
  Units = 1;
  if (c == u'\t') {
    const int tab = TabWidth();
    return tab - X % tab;
  }
  if (IsFirstHalf(c) && I + 1 < FText.size() && IsSecondHalf(T[I + 1])) {
    Units = 2;
    auto it = FWidths->Rare.find(0x10000 + ((char32_t(c) - 0xD800) << 10) + (T[I + 1] - 0xDC00));
    return it != FWidths->Rare.end() ? it->second.Width : 0;
  }
  return std::max(0, FWidths->Basic[c]);
}

template <class TText>
bool TMemoWindow::BreakBeforeIn(const TText& T, size_t I) const {
  const char16_t prev = T[I - 1], cur = T[I];
  if (IsBlank(prev)) return true;
  const char32_t p = IsSecondHalf(prev) ? 0x20000 : prev, c = IsFirstHalf(cur) ? 0x20000 : cur;
  return (IsWide(p) || IsWide(c)) && !NoLineStart(c) && !NoLineEnd(p);
}

size_t TMemoWindow::NextLineStart(size_t S, const TLineRule& Rule) const {
  const size_t next = ScanLine(S, Rule);
  gVisited += int64_t((next == kNone ? FText.size() : next) - S);
  return next;
}

size_t TMemoWindow::ScanLine(size_t S, const TLineRule& Rule) const {
  if (!Rule.Multi) return kNone;
  // The line is looked for in the part of the text it starts in, read where
  // it lies, short of that part's last unit (which may pair with the next
  // part's first); one that goes on past it is looked for again over the
  // whole text (without word wrap, only the rest of it: a line break is
  // all that is looked for).
  const size_t n = FText.size(), end = FText.PartEnd(S), stop = end == n ? n : end - 1;
  size_t next = kNone;
  if (ScanLineIn(TPartUnits{FText.PartBase(S)}, S, stop, Rule, next)) return next;
  ScanLineIn(FText, Rule.Width > 0 ? S : stop, n, Rule, next);
  return next;
}

template <class TText>
bool TMemoWindow::ScanLineIn(const TText& t, size_t S, size_t Stop, const TLineRule& Rule, size_t& Next) const {
  const size_t n = FText.size();
  // (The units up to Stop are read, and the one after each of them.)
  auto afterBreak = [&](size_t i) { return t[i] == u'\r' && i + 1 < n && t[i + 1] == u'\n' ? i + 2 : i + 1; };
  const bool atEnd = Stop >= n;
  Next = kNone;
  if (Rule.Width <= 0) {
    for (size_t i = S; i < Stop; ++i)
      if (IsBreakUnit(t[i])) {
        Next = afterBreak(i);
        return true;
      }
    return atEnd;
  }
  const int width = Rule.Width;
  const int* widths = FWidths->Basic.data();
  int x = 0;
  size_t lastBreak = kNone;
  for (size_t i = S; i < Stop;) {
    const char16_t c = t[i];
    if (c == u' ') {
      // Blanks hang past the edge: the line ends after them.
      x += std::max(0, widths[c]);
      lastBreak = ++i;
      continue;
    }
    if (IsBreakUnit(c)) {
      Next = afterBreak(i);
      return true;
    }
    size_t units = 1;
    const int w = (c >= 0xD800 && c < 0xE000) || c == u'\t' ? WidthIn(t, i, x, units) : std::max(0, widths[c]);
    if (c == u'\t') {
      x += w;
      lastBreak = ++i;
      continue;
    }
    if (i > S && lastBreak != i && BreakBeforeIn(t, i)) lastBreak = i;
    if (x + w > width && i > S) {
      Next = lastBreak != kNone && lastBreak > S ? lastBreak : i;
      return true;
    }
    x += w;
    i += units;
  }
  return atEnd;
}

void TMemoWindow::EnsureLayout() {
  if (FLaidOut) return;
  if (!FWidths) FWidths = WidthsOf(FFont);
  Measure(*FWidths, FFont, FText, 0, FText.size());
  FHead.assign(1, 0);
  FTail.clear();
  FStale = false;
  FGuessed = 0;
  const TLineRule rule = LineRule();
  for (size_t s = 0;;) {
    const size_t next = NextLineStart(s, rule);
    if (next == kNone) break;
    FHead.push_back(uint32_t(next));
    s = next;
  }
  FLaidOut = true;
  FTextWidth = -1;
  FMarks.Clear();
  FTopLine = std::min(FTopLine, FHead.size() - 1);
}

void TMemoWindow::LayOutNext() {
  if (!FStale) return;
  const size_t next = NextLineStart(FHead.back());
  if (next == kNone) {
    FTail.clear();
    EndStale();
    return;
  }
  // (The stretch ends where a paragraph starts: no line of FTail lies
  // before the line found.)
  while (!FTail.empty() && TailStart(0) < next) FTail.pop_back();
  if (!FTail.empty() && TailStart(0) == next) {
    EndStale();
    return;
  }
  FHead.push_back(uint32_t(next));
  if (FGuessed) --FGuessed;
}

void TMemoWindow::BeforeEdit(size_t From, size_t To) {
  if (!FLaidOut) return;
  if (FStale) {
    const size_t join = FTail.empty() ? FText.size() : TailStart(0);
    if (From >= join || To > join) {
      // (An edit after the stretch: it is laid out first.)
      while (FStale) LayOutNext();
    } else {
      // The lines laid out after the edit's line go into the stretch.
      while (FHead.size() > 1 && FHead.back() > From) {
        FHead.pop_back();
        ++FGuessed;
      }
      return;
    }
  }
  while (!FTail.empty() && TailStart(0) <= From) {
    FHead.push_back(uint32_t(TailStart(0)));
    FTail.pop_back();
  }
  while (FHead.size() > 1 && FHead.back() > From) {
    FTail.push_back(uint32_t(FText.size() - FHead.back()));
    FHead.pop_back();
  }
}

// The lines of FHead start at or before the edit (or the stretch not laid
// out begins there); those of FTail after what it took out, where the edit
// left them.
void TMemoWindow::Relayout(size_t From, size_t Removed, size_t Inserted) {
  FMarks.Forget(From);
  if (!FLaidOut) return;
  const size_t linesBefore = LineCount();
  Measure(*FWidths, FFont, FText, From, From + Inserted);
  const size_t newEnd = From + Inserted;
  // (Lines that started inside what was taken out start nowhere now.
  // Their distances from the end are compared, not their starts: one
  // that started inside a removal longer than what follows the edit's
  // end is farther from the end than the text is long.)
  while (!FTail.empty() && FTail.back() > FText.size() - newEnd) FTail.pop_back();
  if (Wrapping()) RelayoutWrapped(newEnd, linesBefore, int64_t(Inserted) - int64_t(Removed));
  else RelayoutUnwrapped(From, newEnd);
}

// The lines from the one before the edit's line are laid out again, until
// a line starts where one started before (moved by the edit); the lines
// after it stay. Where none does within twice what the screen shows after
// the edit, the rest of the paragraph is left to be laid out when asked.
void TMemoWindow::RelayoutWrapped(size_t NewEnd, size_t LinesBefore, int64_t Added) {
  // (A word of the edit's line may now fit the line before it.)
  if (FHead.size() > 1) FHead.pop_back();
  const size_t enough = 2 * VisibleLines() + 8;
  size_t after = 0;
  const TLineRule rule = LineRule();
  for (size_t s = FHead.back();;) {
    const size_t next = NextLineStart(s, rule);
    if (next == kNone) {
      FTail.clear();
      if (FStale) EndStale();
      return;
    }
    while (!FTail.empty() && TailStart(0) < next) FTail.pop_back();
    if (!FTail.empty() && TailStart(0) == next && next >= NewEnd) {
      if (FStale) EndStale();
      return;
    }
    FHead.push_back(uint32_t(next));
    s = next;
    if (next > NewEnd && ++after >= enough) break;
  }
  // The stretch left ends at the next paragraph's start: the lines before
  // it moved, those of the paragraphs after it did not.
  size_t before = 0;
  while (!FTail.empty() && !IsBreakUnit(FText[TailStart(0) - 1])) {
    FTail.pop_back();
    ++before;
  }
  const size_t units = (FTail.empty() ? FText.size() : TailStart(0)) - FHead.back();
  if (!FStale) {
    FStale = true;
    FUnitsPerLine = std::max(1.0, double(units) / double(before + 1));
  }
  // (The number of lines moves by the lines the units added or taken out
  // fill: a key typed leaves it, and the scroll bar, as they were, where a
  // guess from the stretch's length would move them by a line now and
  // then, and the bar drawn again would cost the key more than its lines.)
  const int64_t lines = int64_t(LinesBefore) + std::llround(double(Added) / FUnitsPerLine);
  FGuessed = size_t(std::max<int64_t>(0, lines - int64_t(FHead.size() + FTail.size())));
}

// Without word wrap a line starts after each line break, and only there:
// only the units of the edit and those beside it are looked at.
void TMemoWindow::RelayoutUnwrapped(size_t From, size_t NewEnd) {
  const size_t n = FText.size();
  // (A one-line edit has one line whatever breaks its text holds.)
  const bool multi = MultiLine();
  auto startsLine = [&](size_t s) {
    return multi && s > 0 && IsBreakUnit(FText[s - 1]) && !(FText[s - 1] == u'\r' && s < n && FText[s] == u'\n');
  };
  if (FHead.size() > 1 && FHead.back() == From) FHead.pop_back();
  while (!FTail.empty() && TailStart(0) <= NewEnd + 1) FTail.pop_back();
  const size_t firstMade = FHead.size() - 1, last = std::min(NewEnd + 1, n);
  gVisited += int64_t(last + 1 - From);
  for (size_t s = std::max<size_t>(From, 1); s <= last; ++s)
    if (startsLine(s)) FHead.push_back(uint32_t(s));
  // (The widest line's width, for the scroll bar: the lines the edit made
  // are counted; what the caret shows of a long line is counted when it
  // is placed; a line that became narrower leaves the width as it was, as
  // in the system's edit.)
  if (FTextWidth >= 0)
    for (size_t l = firstMade; l < FHead.size(); ++l)
      if (LineEnd(l) - FHead[l] < kMarkedLine) FTextWidth = std::max(FTextWidth, LineWidth(l));
}

size_t TMemoWindow::LineEnd(size_t L) {
  if (!HasLine(L + 1)) return FText.size();
  const size_t s = LineStart(L), e = LineStart(L + 1);
  if (!StartsParagraph(L + 1)) return e;
  // (Less the line break.)
  if (e >= s + 2 && FText[e - 1] == u'\n' && FText[e - 2] == u'\r') return e - 2;
  return e - 1;
}

size_t TMemoWindow::LineOf(size_t P, bool AfterWrap) {
  EnsureLayout();
  P = std::min(P, FText.size());
  while (FStale && FHead.back() < P) LayOutNext();
  size_t l;
  if (FTail.empty() || P < TailStart(0)) {
    l = size_t(std::upper_bound(FHead.begin(), FHead.end(), uint32_t(P)) - FHead.begin()) - 1;
  } else {
    // (The line of FTail nearest before P: the least distance from the end
    // at or past P's.)
    const size_t k = size_t(std::lower_bound(FTail.begin(), FTail.end(), uint32_t(FText.size() - P)) - FTail.begin());
    l = FHead.size() + FGuessed + (FTail.size() - 1 - k);
  }
  if (AfterWrap && l > 0 && LineStart(l) == P && !StartsParagraph(l)) --l;
  return l;
}

int TMemoWindow::XOf(size_t L, size_t P) {
  int x = 0;
  size_t i = LineStart(L);
  const size_t end = std::min(P, FText.size());
  const bool marked = !Wraps() && end - i >= kMarkedLine;
  if (marked)
    if (const auto* m = FMarks.Before(L, end, INT_MAX)) i = m->Pos, x = m->X;
  gVisited += int64_t(end > i ? end - i : 0);
  while (i < end) {
    size_t units = 1;
    const int w = WidthAt(i, x, units);
    // (A position between two halves is half-way through the character.)
    if (i + units > end) break;
    x += w;
    i += units;
  }
  if (marked) FMarks.Keep(L, i, x);
  if (i < end) {
    size_t units = 1;
    return x + WidthAt(i, x, units) / 2;
  }
  return x;
}

int TMemoWindow::LineLeft(size_t L) {
  int left = FFormat.left - FXOffset;
  const LONG align = Style() & (ES_CENTER | ES_RIGHT);
  if (align) {
    const int room = WrapWidth() - std::min(LineWidth(L), WrapWidth());
    left += align == ES_RIGHT ? room : room / 2;
  }
  return left;
}

size_t TMemoWindow::PosAt(size_t L, int X, bool Units) {
  const size_t end = LineEnd(L);
  int x = 0;
  size_t i = LineStart(L);
  if (!Wraps() && end - i >= kMarkedLine)
    if (const auto* m = FMarks.Before(L, end, X)) i = m->Pos, x = m->X;
  const size_t from = i;
  struct TCount {
    const size_t& At;
    size_t From;
    ~TCount() { gVisited += int64_t(At - From); }
  } count{i, from};
  while (i < end) {
    size_t units = 1;
    const int w = WidthAt(i, x, units);
    if (Units && units == 2) {
      // Each half of the character takes half its width.
      const int half = w / 2;
      if (X < x + half / 2) return i;
      if (X < x + half + (w - half) / 2) return i + 1;
    } else if (X < x + (w + 1) / 2) {
      return i;
    }
    x += w;
    i += units;
  }
  return end;
}

size_t TMemoWindow::PosAtPoint(POINT P, bool Units, bool* AfterWrap) {
  EnsureLayout();
  const int row = P.y < FFormat.top ? -1 - (FFormat.top - P.y - 1) / FLineHeight : (P.y - FFormat.top) / FLineHeight;
  const int64_t wanted = std::max<int64_t>(0, int64_t(FTopLine) + row);
  const size_t line = HasLine(size_t(wanted)) ? size_t(wanted) : LineCount() - 1;
  const size_t pos = PosAt(line, P.x - LineLeft(line), Units);
  if (AfterWrap) *AfterWrap = HasLine(line + 1) && pos == LineStart(line + 1);
  return pos;
}

int TMemoWindow::TextWidth() {
  EnsureLayout();
  if (FTextWidth < 0) {
    FTextWidth = 0;
    for (size_t l = 0, n = ExactLineCount(); l < n; ++l) FTextWidth = std::max(FTextWidth, LineWidth(l));
  }
  return FTextWidth;
}

// ---------------------------------------------------------------------------
// View

void TMemoWindow::SetFont(HFONT Font) {
  FFont = Font;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font ? HGDIOBJ(Font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  FLineHeight = std::max<LONG>(1, tm.tmHeight);
  FAveWidth = std::max<LONG>(1, tm.tmAveCharWidth);
  if (!FMarginsGiven) FLeftMargin = FRightMargin = std::clamp(FAveWidth / 4, 1, 4);
  FWidths = WidthsOf(Font);
  UpdateFormat();
  LayoutChanged();
}

void TMemoWindow::UpdateFormat() {
  if (FFormatGiven) return;
  RECT r{};
  GetClientRect(FWnd, &r);
  r.left += FLeftMargin;
  r.right = std::max(r.left, r.right - FRightMargin);
  if (WrapWidth() != r.right - r.left) LayoutChanged();
  FFormat = r;
}

void TMemoWindow::ScrollTo(size_t Top, int XOffset) {
  const size_t visible = VisibleLines();
  // (The lines it shows laid out: the number of lines is then known as far
  // as they are.)
  HasLine(Top + visible - 1);
  const size_t count = LineCount();
  Top = std::min(Top, count > visible ? count - visible : 0);
  XOffset = Wraps() ? 0 : std::max(0, XOffset);
  if (Top == FTopLine && XOffset == FXOffset) return;
  FTopLine = Top;
  FXOffset = XOffset;
  Changed();
}

void TMemoWindow::ScrollCaretIntoView() {
  const size_t line = LineOf(FCaret, FAfterWrap), visible = VisibleLines();
  size_t top = FTopLine;
  if (line < top) top = line;
  else if (line >= top + visible) top = line - visible + 1;
  int xOffset = FXOffset;
  if (!Wraps()) {
    const int caretX = XOf(line, FCaret);
    if (FTextWidth >= 0) FTextWidth = std::max(FTextWidth, caretX);
    const int x = LineLeft(line) + FXOffset - FFormat.left + caretX, width = std::max(1, WrapWidth());
    if (x < xOffset) xOffset = std::max(0, x - width / 3);
    else if (x >= xOffset + width) xOffset = x - width * 2 / 3;
  }
  ScrollTo(top, xOffset);
}

void TMemoWindow::UpdateScrollBars() {
  const LONG style = Style();
  if (!(style & (WS_VSCROLL | WS_HSCROLL))) return;
  // (Set only when they change: a scroll bar set is drawn again, at the
  // cost of many requests to the system, and most keys leave them as
  // they were.)
  auto set = [&](int Bar, TBar& Was, int Max, int Page, int Pos) {
    if (Was.Max == Max && Was.Page == Page && Was.Pos == Pos) return;
    Was = {Max, Page, Pos};
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, Max, UINT(Page), Pos, 0};
    SetScrollInfo(FWnd, Bar, &si, TRUE);
  };
  if (style & WS_VSCROLL)
    set(SB_VERT, FVertBar, int(std::min<size_t>(LineCount(), INT_MAX)) - 1, int(VisibleLines()), int(FTopLine));
  if ((style & WS_HSCROLL) && !Wraps()) set(SB_HORZ, FHorzBar, TextWidth(), std::max(1, WrapWidth()), FXOffset);
}

void TMemoWindow::UpdateCaret() {
  if (!FFocused || !FCaretMade) return;
  const size_t line = LineOf(FCaret, FAfterWrap);
  if (line < FTopLine || line >= FTopLine + VisibleLines() + 1) {
    SetCaretPos(-10000, -10000);
    return;
  }
  const int x = LineLeft(line) + XOf(line, FCaret);
  const int y = FFormat.top + int(line - FTopLine) * FLineHeight;
  SetCaretPos(x, y);
  // (An input method shows what it composes at the caret.)
  if (HIMC imc = ImmGetContext(FWnd)) {
    COMPOSITIONFORM cf{CFS_POINT, {x, y}, {}};
    ImmSetCompositionWindow(imc, &cf);
    ImmReleaseContext(FWnd, imc);
  }
}

void TMemoWindow::Notify(WORD Code) {
  HWND parent = GetParent(FWnd);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(WORD(GetWindowLongPtrW(FWnd, GWLP_ID)), Code), LPARAM(FWnd));
}

void TMemoWindow::Paint(HDC Target, const RECT* Update) {
  EnsureLayout();
  RECT client{};
  GetClientRect(FWnd, &client);
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  HDC dc = CreateCompatibleDC(Target);
  HBITMAP bmp = CreateCompatibleBitmap(Target, w, h);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HGDIOBJ oldFont = SelectObject(dc, FFont ? HGDIOBJ(FFont) : GetStockObject(SYSTEM_FONT));
  // The colours the parent gives, as for the system's edit.
  const bool disabled = !IsWindowEnabled(FWnd);
  const UINT msg = ReadOnly() || disabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  HWND parent = GetParent(FWnd);
  HBRUSH brush = parent ? HBRUSH(SendMessageW(parent, msg, WPARAM(dc), LPARAM(FWnd))) : nullptr;
  if (!brush) brush = HBRUSH(DefWindowProcW(parent ? parent : FWnd, msg, WPARAM(dc), LPARAM(FWnd)));
  FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
  if (disabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  const bool showSel = FFocused || (Style() & ES_NOHIDESEL);
  const size_t s0 = showSel ? SelStart() : 0, s1 = showSel ? SelEnd() : 0;
  RECT clip{FFormat.left, 0, FFormat.right, h};
  if (Update) IntersectRect(&clip, &clip, Update);
  const size_t first = FTopLine + size_t(std::max(0, int(clip.top - FFormat.top) / FLineHeight));
  for (size_t l = first;; ++l) {
    const int y = FFormat.top + int(l - FTopLine) * FLineHeight;
    if (y >= clip.bottom || !HasLine(l)) break;
    PaintLine(dc, l, y, s0, s1, clip);
  }
  const RECT& r = Update ? *Update : client;
  BitBlt(Target, r.left, r.top, r.right - r.left, r.bottom - r.top, dc, r.left, r.top, SRCCOPY);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
  DeleteDC(dc);
}

void TMemoWindow::PaintLine(HDC DC, size_t L, int Y, size_t S0, size_t S1, const RECT& Clip) {
  const size_t end = LineEnd(L);
  const int left = LineLeft(L);
  const COLORREF text = GetTextColor(DC);
  const COLORREF selText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  HBRUSH selBrush = GetSysColorBrush(COLOR_HIGHLIGHT);
  std::vector<INT> dx;
  int x = 0;
  size_t i = LineStart(L);
  // What lies left of the window is passed over.
  const bool marked = !Wraps() && end - i >= kMarkedLine;
  if (marked)
    if (const auto* m = FMarks.Before(L, end, Clip.left - left)) i = m->Pos, x = m->X;
  const size_t drawnFrom = i;
  struct TCount {
    const size_t& At;
    size_t From;
    ~TCount() { gVisited += int64_t(At - From); }
  } count{i, drawnFrom};
  while (i < end) {
    size_t units = 1;
    const int w = WidthAt(i, x, units);
    if (left + x + w > Clip.left) break;
    x += w;
    i += units;
  }
  if (marked) FMarks.Keep(L, i, x);
  while (i < end && left + x < Clip.right) {
    const bool selected = i >= S0 && i < S1;
    const size_t runEnd = selected ? std::min(end, S1) : (S0 > i && S0 < end ? S0 : end);
    // A run of characters drawn by one call; a tab and a character beyond
    // the basic plane are drawn on their own.
    size_t j = i;
    int runWidth = 0;
    dx.clear();
    // (The units of a run lie together: it ends at the text's gap.)
    while (j < runEnd && dx.size() < 512 && left + x + runWidth < Clip.right && (j == i || j != FText.GapAt())) {
      const char16_t c = FText[j];
      if (c == u'\t' || (c >= 0xD800 && c < 0xE000)) break;
      const int w = std::max(0, FWidths->Basic[c]);
      dx.push_back(w);
      runWidth += w;
      ++j;
    }
    size_t units = 1;
    int width = runWidth;
    if (j == i) width = WidthAt(i, x, units);
    const RECT box{left + x, Y, left + x + width, Y + FLineHeight};
    if (selected) {
      FillRect(DC, &box, selBrush);
      SetTextColor(DC, selText);
    }
    if (j > i) {
      ExtTextOutW(DC, left + x, Y, 0, nullptr, reinterpret_cast<LPCWSTR>(FText.At(i)), UINT(j - i), dx.data());
      i = j;
    } else {
      const char16_t c = FText[i];
      if (units == 2) {
        auto it = FWidths->Rare.find(0x10000 + ((char32_t(c) - 0xD800) << 10) + (FText[i + 1] - 0xDC00));
        const WORD glyph = it != FWidths->Rare.end() ? it->second.Glyph : 0;
        if (glyph) ExtTextOutW(DC, left + x, Y, ETO_GLYPH_INDEX, nullptr, reinterpret_cast<LPCWSTR>(&glyph), 1, nullptr);
        else ExtTextOutW(DC, left + x, Y, 0, nullptr, reinterpret_cast<LPCWSTR>(&c), 1, nullptr);
      } else if (c != u'\t') {
        // (A half character alone: its missing-character box.)
        ExtTextOutW(DC, left + x, Y, 0, nullptr, reinterpret_cast<LPCWSTR>(&c), 1, nullptr);
      }
      i += units;
    }
    if (selected) SetTextColor(DC, text);
    x += width;
  }
}

void TMemoWindow::VScroll(WORD Code) {
  const size_t visible = VisibleLines();
  size_t top = FTopLine;
  switch (Code) {
    case SB_LINEUP: top = top > 0 ? top - 1 : 0; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top = top > visible ? top - visible : 0; break;
    case SB_PAGEDOWN: top += visible; break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = LineCount(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      if (GetScrollInfo(FWnd, SB_VERT, &si)) top = size_t(std::max(0, si.nTrackPos));
      break;
    }
    default: return;
  }
  ScrollTo(top, FXOffset);
}

void TMemoWindow::HScroll(WORD Code) {
  const int width = std::max(1, WrapWidth()), step = FAveWidth;
  int x = FXOffset;
  switch (Code) {
    case SB_LINELEFT: x -= step; break;
    case SB_LINERIGHT: x += step; break;
    case SB_PAGELEFT: x -= width; break;
    case SB_PAGERIGHT: x += width; break;
    case SB_LEFT: x = 0; break;
    case SB_RIGHT: x = TextWidth(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      if (GetScrollInfo(FWnd, SB_HORZ, &si)) x = si.nTrackPos;
      break;
    }
    default: return;
  }
  ScrollTo(FTopLine, std::min(x, std::max(0, TextWidth() - width + 1)));
}

void TMemoWindow::ContextMenu(LPARAM LParam) {
  if (GetFocus() != FWnd) SetFocus(FWnd);
  POINT p{short(LOWORD(LParam)), short(HIWORD(LParam))};
  if (LParam == -1) {
    // From the keyboard: at the caret.
    GetCaretPos(&p);
    ClientToScreen(FWnd, &p);
  }
  const bool ro = ReadOnly(), sel = FAnchor != FCaret;
  const bool canUndo = FUndoInserted || !FUndoText.empty();
  HMENU menu = CreatePopupMenu();
  auto add = [&](UINT id, const char16_t* caption, bool enabled) {
    AppendMenuW(menu, MF_STRING | (enabled ? 0 : MF_GRAYED), id, reinterpret_cast<LPCWSTR>(caption));
  };
  add(EM_UNDO, u"撤消(&U)", canUndo && !ro);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(WM_CUT, u"剪切(&T)", sel && !ro);
  add(WM_COPY, u"复制(&C)", sel);
  add(WM_PASTE, u"粘贴(&P)", !ro && IsClipboardFormatAvailable(CF_UNICODETEXT));
  add(WM_CLEAR, u"删除(&D)", sel && !ro);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(EM_SETSEL, u"全选(&A)", FText.size() > 0 && !(SelStart() == 0 && SelEnd() == FText.size()));
  const UINT chosen = UINT(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                          p.x, p.y, 0, FWnd, nullptr));
  DestroyMenu(menu);
  // (Sent to the window, so that the control over it sees the command.)
  if (chosen == EM_SETSEL) SendMessageW(FWnd, EM_SETSEL, 0, -1);
  else if (chosen) SendMessageW(FWnd, chosen, 0, 0);
}

// What an input method composes is shown in the text in place of the
// selection, cut by the limit; what it completes is typed, character by
// character (WM_CHAR, which the control over the window sees as keys).
void TMemoWindow::BeginComposition() {
  if (FAnchor != FCaret) Replace(SelStart(), SelEnd(), u"", true, true);
  if (FDestroyed) return;
  FComposing = true;
  FCompStart = FCaret;
  FCompLength = 0;
}

void TMemoWindow::ShowComposition(std::u16string Composed) {
  const size_t start = std::min(FCompStart, FText.size()), end = std::min(start + FCompLength, FText.size());
  bool cut = false;
  Composed = Room(std::move(Composed), FText.size() - (end - start), cut);
  PutText(start, end, Composed);
  FCompLength = Composed.size();
  FAnchor = FCaret = start + Composed.size();
  FAfterWrap = false;
  ScrollCaretIntoView();
  Changed();
}

void TMemoWindow::CancelComposition() {
  if (FCompLength) PutText(FCompStart, FCompStart + FCompLength, u"");
  FComposing = false;
  FCompLength = 0;
  // (What it answers meanwhile is not for this text.)
  FCancelling = true;
  if (HIMC imc = ImmGetContext(FWnd)) {
    ImmNotifyIME(imc, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    ImmReleaseContext(FWnd, imc);
  }
  FCancelling = false;
}

namespace {
std::u16string CompositionString(HWND Wnd, DWORD Which) {
  std::u16string s;
  if (HIMC imc = ImmGetContext(Wnd)) {
    const LONG bytes = ImmGetCompositionStringW(imc, Which, nullptr, 0);
    if (bytes > 0) {
      s.assign(size_t(bytes) / 2, u'\0');
      ImmGetCompositionStringW(imc, Which, s.data(), DWORD(bytes));
    }
    ImmReleaseContext(Wnd, imc);
  }
  return s;
}
}  // namespace

void TMemoWindow::DragTo(POINT P) {
  bool afterWrap = false;
  const size_t pos = PosAtPoint(P, false, &afterWrap);
  Select(FAnchor, pos, afterWrap);
  ScrollCaretIntoView();
}

// ---------------------------------------------------------------------------
// Messages

LRESULT TMemoWindow::Handle(UINT Msg, WPARAM WParam, LPARAM LParam) {
  // (Asked by the tests that drive the program from outside: the units
  // gone over so far, one more, so that 0 is no answer.)
  static const UINT unitsVisited = RegisterWindowMessageW(reinterpret_cast<LPCWSTR>(u"TovaniMemoUnitsVisited"));
  if (Msg == unitsVisited) return LRESULT(gVisited + 1);
  switch (Msg) {
    case WM_CREATE:
      UpdateFormat();
      return 0;
    case WM_SETTEXT:
      SetText(reinterpret_cast<const char16_t*>(LParam));
      return TRUE;
    case WM_GETTEXT: {
      if (WParam == 0 || !LParam) return 0;
      const size_t n = std::min(FText.size(), size_t(WParam) - 1);
      gVisited += int64_t(n);
      auto* out = reinterpret_cast<char16_t*>(LParam);
      FText.CopyTo(out, 0, n);
      out[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(FText.size());
    case WM_SETFONT:
      SetFont(HFONT(WParam));
      Changed();
      if (LOWORD(LParam)) UpdateWindow(FWnd);
      return 0;
    case WM_GETFONT: return LRESULT(FFont);
    case WM_SIZE:
      UpdateFormat();
      ScrollTo(FTopLine, FXOffset);
      Changed();
      return 0;
    case WM_STYLECHANGED: {
      // Only word wrap turned on or off lays the lines out anew (read-only
      // turned on and off as a data memo's record is edited does not).
      const auto* change = reinterpret_cast<const STYLESTRUCT*>(LParam);
      if (WParam != WPARAM(GWL_STYLE) || !change || ((change->styleOld ^ change->styleNew) & ES_AUTOHSCROLL))
        LayoutChanged();
      FVertBar = FHorzBar = {};
      Changed();
      return 0;
    }
    case WM_ENABLE: InvalidateRect(FWnd, nullptr, FALSE); return 0;
    case WM_PAINT: {
      if (WParam) {
        Paint(HDC(WParam), nullptr);
        return 0;
      }
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(FWnd, &ps);
      if (!IsRectEmpty(&ps.rcPaint)) Paint(dc, &ps.rcPaint);
      EndPaint(FWnd, &ps);
      UpdateCaret();
      return 0;
    }
    case WM_PRINTCLIENT: Paint(HDC(WParam), nullptr); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (MultiLine() ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
      FFocused = true;
      CreateCaret(FWnd, nullptr, 1, FLineHeight);
      FCaretMade = true;
      UpdateCaret();
      ShowCaret(FWnd);
      InvalidateRect(FWnd, nullptr, FALSE);
      Notify(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      FFocused = false;
      FHeldHalf = 0;
      if (FCaretMade) DestroyCaret();
      FCaretMade = false;
      InvalidateRect(FWnd, nullptr, FALSE);
      Notify(EN_KILLFOCUS);
      return 0;

    // --- keys
    case WM_KEYDOWN: {
      FHeldHalf = 0;
      const bool shift = KeyHeldDown(VK_SHIFT), ctrl = KeyHeldDown(VK_CONTROL);
      EnsureLayout();
      switch (WParam) {
        case VK_LEFT: MoveCaret(ctrl ? WordLeft(FCaret) : Prev(FCaret), shift); break;
        case VK_RIGHT: MoveCaret(ctrl ? WordRight(FCaret) : Next(FCaret), shift); break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
          // (A one-line edit: up and down as left and right, no pages.)
          if (!MultiLine()) {
            const bool back = WParam == VK_UP;
            if (WParam == VK_UP || WParam == VK_DOWN)
              MoveCaret(ctrl ? (back ? WordLeft(FCaret) : WordRight(FCaret)) : back ? Prev(FCaret) : Next(FCaret), shift);
            break;
          }
          const size_t line = LineOf(FCaret, FAfterWrap);
          const size_t step = WParam == VK_UP || WParam == VK_DOWN ? 1 : std::max<size_t>(1, VisibleLines() - 0);
          const bool up = WParam == VK_UP || WParam == VK_PRIOR;
          const size_t target =
              up ? (line > step ? line - step : 0) : HasLine(line + step) ? line + step : LineCount() - 1;
          const int x = LineLeft(line) + XOf(line, FCaret);
          const size_t pos = PosAt(target, x - LineLeft(target));
          const bool afterWrap = HasLine(target + 1) && pos == LineStart(target + 1);
          if (WParam == VK_PRIOR || WParam == VK_NEXT) {
            const size_t top = up ? (FTopLine > step ? FTopLine - step : 0) : FTopLine + step;
            ScrollTo(top, FXOffset);
          }
          MoveCaret(pos, shift, afterWrap);
          break;
        }
        case VK_HOME:
          MoveCaret(ctrl ? 0 : LineStart(LineOf(FCaret, FAfterWrap)), shift);
          break;
        case VK_END:
          if (ctrl) {
            MoveCaret(FText.size(), shift);
          } else {
            const size_t line = LineOf(FCaret, FAfterWrap), end = LineEnd(line);
            MoveCaret(end, shift, HasLine(line + 1) && end == LineStart(line + 1));
          }
          break;
        case VK_DELETE:
          if (ReadOnly() || (shift && ctrl)) break;
          if (FAnchor != FCaret) {
            SendMessageW(FWnd, shift ? WM_CUT : WM_CLEAR, 0, 0);
          } else if (shift) {
            DeleteBack(false);
          } else if (ctrl) {
            Replace(FCaret, LineEnd(LineOf(FCaret, FAfterWrap)), u"", true, true);
          } else {
            Replace(FCaret, Next(FCaret), u"", true, true);
          }
          break;
        case VK_INSERT:
          if (ctrl && !shift) SendMessageW(FWnd, WM_COPY, 0, 0);
          else if (shift && !ctrl) SendMessageW(FWnd, WM_PASTE, 0, 0);
          break;
      }
      return 0;
    }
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
        if (!first || ReadOnly()) return 0;
        const char16_t pair[] = {first, unit};
        ReplaceSelection(std::u16string(pair, 2));
        return 0;
      }
      switch (unit) {
        case 0x08: DeleteBack(false); break;
        case 0x7F: DeleteBack(true); break;   // Ctrl+Backspace
        case u'\r':
        case u'\n':
          if (!ReadOnly() && MultiLine()) ReplaceSelection(u"\r\n");
          break;
        case 0x01: Select(0, FText.size()); break;   // Ctrl+A
        case 0x03: SendMessageW(FWnd, WM_COPY, 0, 0); break;
        case 0x16: SendMessageW(FWnd, WM_PASTE, 0, 0); break;
        case 0x18:
          if (ReadOnly()) SendMessageW(FWnd, WM_COPY, 0, 0);
          else SendMessageW(FWnd, WM_CUT, 0, 0);
          break;
        case 0x1A: SendMessageW(FWnd, WM_UNDO, 0, 0); break;
        default:
          if (unit >= 0x20 || unit == u'\t') TypeChar(unit);
      }
      return 0;
    }
    case WM_SYSKEYDOWN:
      // Alt+Backspace undoes, as in the system's edit.
      if (WParam == VK_BACK && (LParam & (1 << 29))) {
        SendMessageW(FWnd, WM_UNDO, 0, 0);
        return 0;
      }
      break;

    // --- commands
    case WM_COPY: Copy(); return 0;
    case WM_CUT:
      if (ReadOnly() || FAnchor == FCaret) return 0;
      Copy();
      ReplaceSelection(u"");
      return 0;
    case WM_CLEAR:
      if (!ReadOnly() && FAnchor != FCaret) ReplaceSelection(u"");
      return 0;
    case WM_PASTE: Paste(); return 0;
    case WM_UNDO:
    case EM_UNDO: Undo(); return TRUE;
    case EM_CANUNDO: return FUndoInserted || !FUndoText.empty();
    case EM_EMPTYUNDOBUFFER: EmptyUndo(); return 0;
    case EM_REPLACESEL:
      ReplaceSelection(LParam ? std::u16string(reinterpret_cast<const char16_t*>(LParam)) : std::u16string(),
                       WParam != 0);
      return 0;
    case EM_GETSEL: {
      const DWORD s = DWORD(SelStart()), e = DWORD(SelEnd());
      if (WParam) *reinterpret_cast<DWORD*>(WParam) = s;
      if (LParam) *reinterpret_cast<DWORD*>(LParam) = e;
      return s > 0xFFFF || e > 0xFFFF ? -1 : MAKELONG(s, e);
    }
    case EM_SETSEL: {
      const size_t n = FText.size();
      if (int(WParam) == -1) Select(FCaret, FCaret);
      else Select(std::min<size_t>(DWORD(WParam), n), int(LParam) < 0 ? n : std::min<size_t>(DWORD(LParam), n));
      return 0;
    }
    case EM_GETMODIFY: return FModified;
    case EM_SETMODIFY: FModified = WParam != 0; return 0;
    case EM_SETREADONLY:
      SetWindowLongW(FWnd, GWL_STYLE, WParam ? Style() | ES_READONLY : Style() & ~LONG(ES_READONLY));
      InvalidateRect(FWnd, nullptr, FALSE);
      return TRUE;
    case EM_SETLIMITTEXT:
      FLimit = WParam ? size_t(DWORD(WParam)) : size_t(0xFFFFFFFF);
      return 0;
    case EM_GETLIMITTEXT: return LRESULT(DWORD(FLimit));
    case EM_GETLINECOUNT: return LRESULT(ExactLineCount());
    case EM_LINEINDEX: {
      const size_t line = int(WParam) == -1 ? LineOf(FCaret, FAfterWrap) : size_t(DWORD(WParam));
      return HasLine(line) ? LRESULT(LineStart(line)) : -1;
    }
    case EM_LINEFROMCHAR:
      // (-1: the caret's line, or with a selection the line its first
      // character is on.)
      if (int(WParam) != -1) return LRESULT(LineOf(size_t(DWORD(WParam))));
      return LRESULT(FAnchor != FCaret ? LineOf(SelStart()) : LineOf(FCaret, FAfterWrap));
    case EM_LINELENGTH: {
      EnsureLayout();
      if (int(WParam) == -1) {
        // The units not selected on the lines the selection touches.
        const size_t a = LineOf(SelStart()), b = LineOf(SelEnd());
        return LRESULT((SelStart() - LineStart(a)) + (LineEnd(b) - std::min(LineEnd(b), SelEnd())));
      }
      const size_t line = LineOf(size_t(DWORD(WParam)));
      return LRESULT(LineEnd(line) - LineStart(line));
    }
    case EM_GETLINE: {
      const size_t line = size_t(DWORD(WParam));
      if (!LParam || !HasLine(line)) return 0;
      auto* out = reinterpret_cast<char16_t*>(LParam);
      const size_t room = *reinterpret_cast<const WORD*>(LParam);
      const size_t start = LineStart(line), n = std::min(room, LineEnd(line) - start);
      FText.CopyTo(out, start, start + n);
      return LRESULT(n);
    }
    case EM_GETFIRSTVISIBLELINE: return LRESULT(std::min(FTopLine, LineCount() - 1));
    case EM_GETTHUMB: return LRESULT(FTopLine);
    case EM_SCROLLCARET: ScrollCaretIntoView(); return TRUE;
    case EM_LINESCROLL: {
      const int64_t top = std::max<int64_t>(0, int64_t(FTopLine) + int(LParam));
      ScrollTo(size_t(top), FXOffset + int(WParam) * FAveWidth);
      return TRUE;
    }
    case EM_SCROLL: {
      const size_t before = FTopLine;
      VScroll(WORD(WParam));
      return MAKELONG(WORD(int(FTopLine) - int(before)), TRUE);
    }
    case EM_POSFROMCHAR: {
      EnsureLayout();
      if (WParam > FText.size()) return -1;
      const size_t line = LineOf(size_t(WParam));
      const int x = LineLeft(line) + XOf(line, size_t(WParam));
      const int y = FFormat.top + (int(line) - int(FTopLine)) * FLineHeight;
      return LRESULT(DWORD(uint16_t(x)) | DWORD(uint16_t(y)) << 16);
    }
    case EM_CHARFROMPOS: {
      const POINT p{short(LOWORD(LParam)), short(HIWORD(LParam))};
      const size_t pos = PosAtPoint(p, true);
      return MAKELONG(WORD(pos), WORD(LineOf(pos)));
    }
    case EM_GETRECT:
      if (LParam) *reinterpret_cast<RECT*>(LParam) = FFormat;
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (LParam) {
        const RECT r = *reinterpret_cast<const RECT*>(LParam);
        FFormatGiven = true;
        if (r.right - r.left != WrapWidth()) LayoutChanged();
        FFormat = r;
      } else {
        FFormatGiven = false;
        UpdateFormat();
      }
      if (Msg == EM_SETRECT) Changed();
      return 0;
    case EM_SETMARGINS: {
      auto margin = [&](WORD v) { return v == EC_USEFONTINFO ? std::clamp(FAveWidth / 4, 1, 4) : int(v); };
      if (WParam & EC_LEFTMARGIN) FLeftMargin = margin(LOWORD(LParam));
      if (WParam & EC_RIGHTMARGIN) FRightMargin = margin(HIWORD(LParam));
      FMarginsGiven = true;
      UpdateFormat();
      Changed();
      return 0;
    }
    case EM_GETMARGINS: return MAKELONG(FLeftMargin, FRightMargin);
    case EM_SETTABSTOPS:
      // One stop: every that many dialog units (a fourth of the average
      // width each); none: every eight average widths.
      FTabWidth = WParam >= 1 && LParam ? *reinterpret_cast<const INT*>(LParam) * FAveWidth / 4 : 0;
      LayoutChanged();
      Changed();
      return TRUE;
    case EM_SETPASSWORDCHAR:
    case EM_GETPASSWORDCHAR:
    case EM_FMTLINES:
    case EM_GETHANDLE:
    case EM_SETHANDLE:
    case EM_SETWORDBREAKPROC:
    case EM_GETWORDBREAKPROC:
      return 0;

    // --- scrolling
    case WM_VSCROLL: {
      VScroll(LOWORD(WParam));
      if (LOWORD(WParam) != SB_ENDSCROLL && LOWORD(WParam) != SB_THUMBTRACK) Notify(EN_VSCROLL);
      return 0;
    }
    case WM_HSCROLL: {
      HScroll(LOWORD(WParam));
      if (LOWORD(WParam) != SB_ENDSCROLL && LOWORD(WParam) != SB_THUMBTRACK) Notify(EN_HSCROLL);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      if (GET_KEYSTATE_WPARAM(WParam) & (MK_SHIFT | MK_CONTROL)) break;
      UINT lines = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
      FWheel += GET_WHEEL_DELTA_WPARAM(WParam);
      const int steps = FWheel / WHEEL_DELTA;
      FWheel -= steps * WHEEL_DELTA;
      if (steps && lines) {
        const int64_t by = lines == WHEEL_PAGESCROLL ? int64_t(VisibleLines()) : int64_t(lines);
        ScrollTo(size_t(std::max<int64_t>(0, int64_t(FTopLine) - steps * by)), FXOffset);
      }
      return 0;
    }

    // --- mouse
    case WM_LBUTTONDOWN: {
      if (GetFocus() != FWnd) SetFocus(FWnd);
      if (FDestroyed) return 0;
      bool afterWrap = false;
      const size_t pos = PosAtPoint({short(LOWORD(LParam)), short(HIWORD(LParam))}, false, &afterWrap);
      Select((WParam & MK_SHIFT) ? FAnchor : pos, pos, afterWrap);
      ScrollCaretIntoView();
      FDragging = true;
      SetCapture(FWnd);
      SetTimer(FWnd, kDragTimer, 100, nullptr);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (FDragging && GetCapture() == FWnd) DragTo({short(LOWORD(LParam)), short(HIWORD(LParam))});
      return 0;
    case WM_TIMER:
      if (WParam == kDragTimer && FDragging) {
        // The text scrolls towards a pointer dragged past the edge.
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(FWnd, &p);
        RECT r{};
        GetClientRect(FWnd, &r);
        if (!PtInRect(&r, p)) DragTo(p);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (FDragging) {
        FDragging = false;
        KillTimer(FWnd, kDragTimer);
        if (GetCapture() == FWnd) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (FDragging && HWND(LParam) != FWnd) {
        FDragging = false;
        KillTimer(FWnd, kDragTimer);
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      // The word under the pointer.
      const size_t pos = PosAtPoint({short(LOWORD(LParam)), short(HIWORD(LParam))}, false);
      size_t end = WordRight(pos);
      while (end > pos && IsBlank(FText[end - 1])) --end;
      const size_t start = pos < FText.size() && !IsBlank(FText[pos]) ? WordLeft(Next(pos)) : pos;
      Select(std::min(start, pos), std::max(end, pos));
      return 0;
    }
    case WM_RBUTTONDOWN:
      if (GetFocus() != FWnd) SetFocus(FWnd);
      return 0;
    case WM_CONTEXTMENU: ContextMenu(LParam); return 0;

    // --- input methods
    case WM_IME_STARTCOMPOSITION:
      if (FCancelling) return 0;
      if (ReadOnly()) break;
      BeginComposition();
      return 0;
    case WM_IME_COMPOSITION: {
      if (FCancelling) return 0;
      if (ReadOnly() && !FComposing) break;
      if (!FComposing) BeginComposition();
      if (FDestroyed) return 0;
      if (!(LParam & GCS_RESULTSTR)) {
        ShowComposition(LParam & GCS_COMPSTR ? CompositionString(FWnd, GCS_COMPSTR) : std::u16string());
        return 0;
      }
      ShowComposition(u"");
      FComposing = false;
      // (What it completes is typed as one step of its own.)
      FUndoOpen = false;
      const std::u16string result = CompositionString(FWnd, GCS_RESULTSTR);
      for (char16_t unit : result) {
        SendMessageW(FWnd, WM_CHAR, unit, 1);
        if (FDestroyed) break;
      }
      return 0;
    }
    case WM_IME_ENDCOMPOSITION:
      if (FCancelling) return 0;
      if (FComposing) {
        ShowComposition(u"");
        FComposing = false;
      }
      return 0;
  }
  return DefWindowProcW(FWnd, Msg, WParam, LParam);
}

LRESULT CALLBACK TMemoWindow::Procedure(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  auto* self = reinterpret_cast<TMemoWindow*>(GetWindowLongPtrW(Wnd, 0));
  if (Msg == WM_NCCREATE) {
    self = new TMemoWindow(Wnd);
    SetWindowLongPtrW(Wnd, 0, LONG_PTR(self));
    Windows()[Wnd] = self;
    // The text goes to the memo, not to the window's title.
    CREATESTRUCTW cs = *reinterpret_cast<const CREATESTRUCTW*>(LParam);
    self->SetText(reinterpret_cast<const char16_t*>(cs.lpszName));
    cs.lpszName = nullptr;
    return DefWindowProcW(Wnd, Msg, WParam, LPARAM(&cs));
  }
  if (!self) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  if (Msg == WM_NCDESTROY) {
    SetWindowLongPtrW(Wnd, 0, 0);
    Windows().erase(Wnd);
    self->FDestroyed = true;
    if (self->FDepth == 0) delete self;
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
  }
  if (self->FDestroyed) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  ++self->FDepth;
  const LRESULT r = self->Handle(Msg, WParam, LParam);
  // (The stretch not laid out was laid out meanwhile: the scroll bar shows
  // the number of lines as it is.)
  if (self->FBarsDue && !self->FDestroyed) {
    self->FBarsDue = false;
    self->UpdateScrollBars();
  }
  if (--self->FDepth == 0 && self->FDestroyed) delete self;
  return r;
}

}  // namespace
}  // namespace memowindow

using memowindow::TMemoWindow;
using memowindow::Windows;

const char16_t* MemoWindowClassName() {
  static const char16_t* const name = [] {
    static const char16_t kName[] = u"TovaniMemoEdit";
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &TMemoWindow::Procedure;
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_IBEAM));
    wc.lpszClassName = reinterpret_cast<LPCWSTR>(kName);
    RegisterClassW(&wc);
    return kName;
  }();
  return name;
}

bool IsMemoWindow(HWND Window) { return Window && Windows().count(Window) != 0; }

int64_t MemoTextBytes(HWND Memo) {
  auto it = Windows().find(Memo);
  return it != Windows().end() ? it->second->Bytes() : 0;
}

int64_t MemoTextBytes(HWND Memo, size_t From, size_t To) {
  auto it = Windows().find(Memo);
  return it != Windows().end() ? it->second->Bytes(From, To) : 0;
}

std::string MemoUserText(HWND Memo) {
  auto it = Windows().find(Memo);
  return it != Windows().end() ? FromUtf16(it->second->UserText()) : std::string();
}

int64_t MemoUnitsVisited() { return memowindow::gVisited; }

bool MemoUserTextIs(HWND Memo, const std::string& Utf8) {
  auto it = Windows().find(Memo);
  return it != Windows().end() && it->second->UserTextIs(Utf8);
}

}  // namespace vcl
