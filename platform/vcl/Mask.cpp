/*
 * Parses an edit mask into one entry for each character place and keeps an edit control's text in
 * step with it. The mask object converts between the shown text, with its literals and blanks, and
 * the value callers read and set. Keys, paste, cut and clear all work on the shown text as whole
 * characters, write it back through one method and then announce the change. Positions in the mask
 * and in the shown text are the same numbers, while the window counts UTF-16 units, so selections
 * are converted both ways. Leaving a modified control checks that the required places are filled.
 */
#include "Mask.h"
#include <algorithm>
#include "FormatSettings.h"
#include "Utf8.h"
#include "VclUtils.h"

TOVANI_IMPLEMENT_CLASS(EDBEditError, Exception)
TOVANI_IMPLEMENT_CLASS(TCustomMaskEdit, TCustomEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TMaskEdit, TCustomMaskEdit)

TOVANI_PUBLISHED(TMaskEdit) { Property("EditMask", &TMaskEdit::EditMask, &TMaskEdit::SetEditMask); }

namespace {

std::u32string ToChars(const String& s) {
  std::u32string out;
  size_t pos = 0;
  while (pos < s.size()) out.push_back(Utf8Decode(s, pos));
  return out;
}

String FromChars(const std::u32string& s) {
  String out;
  for (char32_t c : s) Utf8Append(out, c);
  return out;
}

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
// Letters: ASCII letters and every character beyond ASCII (Chinese counts as a letter).
bool IsLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c >= 0x80; }

// Only ASCII letters change case; the characters beyond ASCII that IsLetter accepts pass through
// as typed.
char32_t Upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; }
char32_t Lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

}  // namespace

// For "0000-00-00;1;_" the mask part ends at index 10, the save field is "1" and the blank is the
// character after the second ';'. That gives ten positions, with literals at 4 and 7.
TEditMaskInfo::TEditMaskInfo(const String& Mask) {
  std::u32string m = ToChars(Mask);
  // The mask part ends at the first ';' that no '\' escapes.
  size_t end = 0;
  for (; end < m.size(); ++end) {
    if (m[end] == U'\\') {
      ++end;
      continue;
    }
    if (m[end] == U';') break;
  }
  if (end < m.size()) {
    size_t second = m.find(U';', end + 1);
    std::u32string save = m.substr(end + 1, second == std::u32string::npos ? std::u32string::npos : second - end - 1);
    // An empty save field keeps the default, which saves literals; otherwise only a field starting
    // with '0' turns saving off.
    if (!save.empty()) FSaveLiterals = save[0] != U'0';
    if (second != std::u32string::npos && second + 1 < m.size()) FBlank = m[second + 1];
  }
  // The case mode holds for all input positions after it until another case sign changes it;
  // literals ignore it.
  int caseMode = 0;
  for (size_t i = 0; i < end; ++i) {
    char32_t c = m[i];
    Position p;
    switch (c) {
      case U'!': continue;
      case U'>':
        if (i + 1 < end && m[i + 1] == U'<') {
          caseMode = 0;
          ++i;
        } else {
          caseMode = 1;
        }
        continue;
      case U'<': caseMode = -1; continue;
      case U'\\':
        if (i + 1 < end) {
          p.Literal = m[++i];
          FPositions.push_back(p);
        }
        continue;
      case U'0': case U'9': case U'#': case U'L': case U'l': case U'A': case U'a': case U'C': case U'c':
        // A nonzero Kind marks an input position. Literals, escaped ones included, leave it 0, and
        // the other methods tell the two apart by that alone.
        p.Kind = int(c);
        p.Case = caseMode;
        p.Required = c == U'0' || c == U'L' || c == U'A' || c == U'C';
        FPositions.push_back(p);
        continue;
      // The separators are read while the mask is parsed, so a later change of the format settings
      // does not reach a mask already parsed.
      case U':': p.Literal = char32_t(FormatSettings().TimeSeparator); break;
      case U'/': p.Literal = char32_t(FormatSettings().DateSeparator); break;
      case U'_': p.Literal = U' '; break;
      default: p.Literal = c; break;
    }
    FPositions.push_back(p);
  }
}

char32_t TEditMaskInfo::Accept(Integer Pos, char32_t Ch) const {
  // One past the last position is a normal argument here: NextInput returns it when no input
  // position is left, and the key is then refused.
  if (Pos < 0 || Pos >= Length()) return 0;
  const Position& p = FPositions[size_t(Pos)];
  bool ok = false;
  switch (p.Kind) {
    case '0': case '9': ok = IsDigit(Ch); break;
    case '#': ok = IsDigit(Ch) || Ch == U'+' || Ch == U'-'; break;
    case 'L': case 'l': ok = IsLetter(Ch); break;
    case 'A': case 'a': ok = IsLetter(Ch) || IsDigit(Ch); break;
    case 'C': case 'c': ok = Ch >= 32; break;
    default: return 0;
  }
  if (!ok) return 0;
  return p.Case > 0 ? Upper(Ch) : p.Case < 0 ? Lower(Ch) : Ch;
}

std::u32string TEditMaskInfo::BlankText() const {
  std::u32string s;
  for (const Position& p : FPositions) s.push_back(p.Kind == 0 ? p.Literal : FBlank);
  return s;
}

// Literals are optional in the value, since one is skipped only where it matches: with
// "0000-00-00;1;_" both "20240115" and "2024-01-15" give "2024-01-15". A character the mask
// refuses still uses up its position and leaves a blank, so "2x" in the mask "00" gives "2_".
std::u32string TEditMaskInfo::EditTextOf(const std::u32string& Value) const {
  std::u32string s = BlankText();
  size_t v = 0;
  for (size_t i = 0; i < FPositions.size() && v < Value.size(); ++i) {
    const Position& p = FPositions[i];
    if (p.Kind == 0) {
      // A value with literals carries them in place.
      if (FSaveLiterals && Value[v] == p.Literal) ++v;
      continue;
    }
    char32_t c = Value[v++];
    char32_t a = Accept(Integer(i), c);
    s[i] = a ? a : FBlank;
  }
  return s;
}

// Inner blanks become spaces so that later characters keep their places. With saved literals an
// unfilled "0000-00-00" therefore gives four spaces, '-', two spaces and '-', not an empty string.
// The final trim goes by the character alone, so it also takes spaces from required positions and
// literal spaces.
std::u32string TEditMaskInfo::ValueOf(const std::u32string& EditText) const {
  std::u32string v;
  for (size_t i = 0; i < FPositions.size(); ++i) {
    const Position& p = FPositions[i];
    char32_t c = i < EditText.size() ? EditText[i] : FBlank;
    if (p.Kind == 0) {
      if (FSaveLiterals) v.push_back(p.Literal);
    } else {
      v.push_back(c == FBlank ? U' ' : c);
    }
  }
  // Trailing blanks of optional positions are dropped.
  while (!v.empty() && v.back() == U' ') v.pop_back();
  return v;
}

Integer TEditMaskInfo::FirstMissing(const std::u32string& EditText) const {
  for (size_t i = 0; i < FPositions.size(); ++i)
    if (FPositions[i].Required && (i >= EditText.size() || EditText[i] == FBlank || EditText[i] == U' ')) return Integer(i);
  return -1;
}

String FormatMaskText(const String& EditMask, const String& Value) {
  TEditMaskInfo info(EditMask);
  if (info.Empty()) return Value;
  // The value passes through the edit text and back, so the result has literals only when the mask
  // saves them.
  return FromChars(info.ValueOf(info.EditTextOf(ToChars(Value))));
}

// ---------------------------------------------------------------------------

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

std::u32string TCustomMaskEdit::WindowChars() { return ToChars(TCustomEdit::GetText()); }

// The caret is placed last because SetCursor converts its position using the text then in the
// window. Only changes made by the user set Modified, which decides whether leaving the control
// validates it.
void TCustomMaskEdit::SetWindowChars(const std::u32string& s, Integer caret, bool byUser) {
  FSettingText = true;
  TCustomEdit::SetTextValue(FromChars(s));
  FSettingText = false;
  Perform(CM_TEXTCHANGED);
  if (byUser) SetModified(true);
  SetCursor(caret);
}

void TCustomMaskEdit::SetEditMask(const String& v) {
  // The value must be read before FMask is replaced, because GetText takes the shown text apart by
  // the old mask.
  String value = GetText();
  FEditMask = v;
  FMask = TEditMaskInfo(v);
  if (IsMasked()) {
    SetMaxLength(FMask.Length());
    SetWindowChars(FMask.EditTextOf(ToChars(value)), 0);
  } else {
    SetMaxLength(0);
    TCustomEdit::SetTextValue(value);
  }
}

String TCustomMaskEdit::EditText() { return TCustomEdit::GetText(); }

void TCustomMaskEdit::SetEditText(const String& v) {
  if (!IsMasked()) {
    TCustomEdit::SetTextValue(v);
    return;
  }
  std::u32string chars = ToChars(v);
  // The text is cut or filled up to the mask's length so that the positions of both still agree;
  // its characters do not go through Accept.
  chars.resize(size_t(FMask.Length()), FMask.BlankChar());
  SetWindowChars(chars, 0);
}

String TCustomMaskEdit::GetText() {
  if (!IsMasked()) return TCustomEdit::GetText();
  return FromChars(FMask.ValueOf(WindowChars()));
}

void TCustomMaskEdit::SetTextValue(const String& v) {
  // Text written while FSettingText is set is already edit text. Masking it twice would spoil it:
  // with literals not saved, "2024-01-15" would come out as "2024-_0-1_".
  if (!IsMasked() || FSettingText) {
    TCustomEdit::SetTextValue(v);
    return;
  }
  FSettingText = true;
  TCustomEdit::SetTextValue(FromChars(FMask.EditTextOf(ToChars(v))));
  FSettingText = false;
}

void TCustomMaskEdit::Clear() { SetText(""); }

// The text stays as it is; clearing Modified is what lets the control be left without validation.
void TCustomMaskEdit::Reset() { SetModified(false); }

void TCustomMaskEdit::SetCursor(Integer Pos) { SelectChars(Pos, Pos); }

namespace {
// The UTF-16 units the first Count characters take.
Integer UnitsOf(const std::u32string& chars, Integer Count) {
  Integer units = 0;
  for (Integer i = 0; i < Count && i < Integer(chars.size()); ++i) units += chars[size_t(i)] > 0xFFFF ? 2 : 1;
  return units;
}

// The characters the first Units units hold; a unit count inside a pair
// takes in the whole character.
Integer CharsOf(const std::u32string& chars, DWORD Units) {
  // For a plain character followed by one that takes two units, 2 units end inside the pair and
  // give 2 characters.
  Integer i = 0;
  DWORD units = 0;
  while (i < Integer(chars.size()) && units < Units) units += chars[size_t(i++)] > 0xFFFF ? 2 : 1;
  return i;
}
}  // namespace

void TCustomMaskEdit::SelectChars(Integer Start, Integer End) {
  if (!HandleAllocated()) return;
  std::u32string chars = WindowChars();
  SendMessageW(Handle(), EM_SETSEL, WPARAM(UnitsOf(chars, Start)), LPARAM(UnitsOf(chars, End)));
}

void TCustomMaskEdit::CharSelection(Integer& Start, Integer& End) {
  Start = End = 0;
  if (!HandleAllocated()) return;
  DWORD s = 0, e = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  std::u32string chars = WindowChars();
  Start = CharsOf(chars, s);
  End = CharsOf(chars, e);
}

// Finds the nearest input position, Pos itself included. When there is none it returns the mask's
// length going forward and -1 going backward, and callers must allow for both.
Integer TCustomMaskEdit::NextInput(Integer Pos, bool Forward) {
  if (Forward) {
    while (Pos < FMask.Length() && FMask.IsLiteral(Pos)) ++Pos;
    return Pos;
  }
  while (Pos >= 0 && FMask.IsLiteral(Pos)) --Pos;
  return Pos;
}

void TCustomMaskEdit::ClearRange(Integer Start, Integer End) {
  std::u32string chars = WindowChars();
  std::u32string blank = FMask.BlankText();
  // Copying from the blank text puts literals back in place, so a range may run across them.
  for (Integer i = Start; i < End && i < Integer(chars.size()); ++i) chars[size_t(i)] = blank[size_t(i)];
  SetWindowChars(chars, Start, true);
  Change();
}

void TCustomMaskEdit::KeyDown(Word& Key, TShiftState Shift) {
  TCustomEdit::KeyDown(Key, Shift);
  if (!IsMasked() || Key == 0 || ReadOnly()) return;
  if (Key == VK_DELETE) {
    if (!EditCanModify()) {
      Key = 0;
      return;
    }
    Integer s, e;
    CharSelection(s, e);
    // Without a selection the one character after the caret is cleared; on a literal that leaves
    // the text the same.
    ClearRange(s, e == s ? s + 1 : e);
    Key = 0;
  }
}

void TCustomMaskEdit::KeyPress(char32_t& Key) {
  TCustomEdit::KeyPress(Key);
  if (!IsMasked() || Key == 0) return;
  if (Key == 27) {
    Reset();
    Key = 0;
    return;
  }
  if (ReadOnly()) return;
  std::u32string chars = WindowChars();
  Integer s, e;
  CharSelection(s, e);
  if (Key == 8) {   // backspace: the previous input character becomes blank
    Key = 0;
    if (!EditCanModify()) return;
    if (e > s) {
      ClearRange(s, e);
      return;
    }
    // The search steps over literals: with "0000-00-00" and the caret at 5, backspace clears
    // position 3 and the caret goes there.
    Integer p = NextInput(s - 1, false);
    if (p >= 0) ClearRange(p, p + 1);
    return;
  }
  if (Key < 32) return;
  Integer p = NextInput(s, true);
  // The key is tested before EditCanModify is asked, so a refused key beeps without starting an
  // edit.
  char32_t accepted = FMask.Accept(p, Key);
  Key = 0;
  if (!accepted) {
    MessageBeep(0);
    return;
  }
  if (!EditCanModify()) return;
  std::u32string blank = FMask.BlankText();
  // The selection is blanked before the new character is stored, since the character's position
  // may lie inside it.
  for (Integer i = s; i < e && i < Integer(chars.size()); ++i) chars[size_t(i)] = blank[size_t(i)];
  chars[size_t(p)] = accepted;
  // The caret moves on past literals: a digit typed at position 3 of "0000-00-00" leaves it at 5.
  SetWindowChars(chars, NextInput(p + 1, true), true);
  Change();
}

void TCustomMaskEdit::ValidateEdit() {
  if (!IsMasked()) return;
  // Focus and caret are set before the exception is raised, so the user is already at the position
  // to fill.
  Integer missing = FMask.FirstMissing(WindowChars());
  if (missing >= 0) {
    if (CanFocus()) SetFocus();
    SetCursor(missing);
    throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
  }
}

void TCustomMaskEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_EXIT:
      // An exception raised here keeps the message from the inherited handler. Text set by the
      // program leaves Modified alone and does not cause a check.
      if (IsMasked() && Modified()) ValidateEdit();
      break;
    case WM_PASTE:
      if (IsMasked()) {
        // Pasted text is typed character by character through the mask.
        if (!OpenClipboard(Handle())) return;
        String text;
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
          text = vcl::FromUtf16(static_cast<const char16_t*>(GlobalLock(h)));
          GlobalUnlock(h);
        }
        CloseClipboard();
        // A refused character leaves the caret where it was, so "2024-01-15" pasted into an empty
        // "0000-00-00" fills correctly: each '-' is refused with a beep and the digits after it
        // continue.
        for (char32_t c : ToChars(text)) {
          char32_t k = c;
          KeyPress(k);
        }
        return;
      }
      break;
    case WM_CUT:
    case WM_CLEAR:
      if (IsMasked()) {
        // The copy must come first, because ClearRange blanks the selected text and collapses the
        // selection.
        if (Message.Msg == WM_CUT) SendMessageW(Handle(), WM_COPY, 0, 0);
        Integer s, e;
        CharSelection(s, e);
        if (e > s && EditCanModify()) ClearRange(s, e);
        return;
      }
      break;
  }
  TCustomEdit::Dispatch(Message);
}
