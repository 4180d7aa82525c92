// Internal helpers of the window library: text conversion at the Win32
// boundary (UTF-8 String <-> UTF-16) and small wrappers used by several units.
#pragma once
#include "VclWindows.h"
#include <string>
#include "System.h"
#include "Utf8.h"

namespace vcl {

inline std::u16string ToUtf16(const String& s) { return Utf8ToUtf16(s); }
inline String FromUtf16(const char16_t* s, int length = -1) {
  return length < 0 ? Utf16ToUtf8(s) : Utf16ToUtf8(s, size_t(length));
}
inline String FromUtf16(const std::u16string& s) { return Utf16ToUtf8(s); }
inline LPCWSTR W(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }
inline LPWSTR W(std::u16string& s) { return reinterpret_cast<LPWSTR>(s.data()); }
inline String FromW(LPCWSTR s, int length = -1) { return FromUtf16(reinterpret_cast<const char16_t*>(s), length); }

// Text handed to the system only to be drawn or measured: ExtTextOutW,
// DrawTextW, GetTextExtentPoint32W, the items of a list box or a tree. The
// system takes a glyph for each UTF-16 unit, so a character beyond the
// basic plane (a rare character of names) would show as two missing-
// character boxes and measure two characters' width. Here its first half
// stands for it alone: one box of one character's width, as the edits,
// which shape their text, show it with the fonts at hand. Every other text
// is the plain conversion.
std::u16string ToDrawnUtf16(const String& s);
std::u16string DrawnUtf16(std::u16string s);
bool HasRareChars(const String& s);

// Draws Text on DC through Draw, which hands the units it is given to the
// system's text output (ExtTextOutW, DrawTextW, DrawThemeText, ...) on the
// device context it is given. The units are the drawn text (above), laid
// out and measured as such; where the font of DC has a glyph for a
// character beyond the basic plane, that glyph is drawn in its place, as
// the edits show it, and one missing-character box where it has none. (On
// a printer the drawn text is drawn as it is.)
// (Draw is called at once: it is referred to, not copied, so that the
// text of every grid cell is drawn without making a function object.)
class TDrawUnits {
 public:
  template <class F>
  TDrawUnits(const F& Draw)
      : FDraw(&Draw), FCall([](const void* D, HDC DC, const std::u16string& U) { (*static_cast<const F*>(D))(DC, U); }) {}
  void operator()(HDC DC, const std::u16string& Units) const { FCall(FDraw, DC, Units); }

 private:
  const void* FDraw;
  void (*FCall)(const void*, HDC, const std::u16string&);
};
void DrawWholeChars(HDC DC, const String& Text, TDrawUnits Draw);
// DrawTextExW (Params may be null; DT_CALCRECT only measures) and
// ExtTextOutW of Text so drawn.
int DrawTextWhole(HDC DC, const String& Text, RECT* Rect, UINT Format, DRAWTEXTPARAMS* Params = nullptr);
BOOL ExtTextOutWhole(HDC DC, int X, int Y, UINT Options, const RECT* Rect, const String& Text);

// The glyph of the font selected into DC for a character beyond the basic
// plane, drawn with ETO_GLYPH_INDEX; 0 where it has none or where glyphs
// cannot be put in place (DrawWholeChars).
WORD RareCharGlyph(HDC DC, char32_t Char);

// Text of a window through GetWindowTextW.
String WindowText(HWND wnd);

// A device context for the screen, released at scope end.
class ScreenDC {
 public:
  ScreenDC() : FDC(GetDC(nullptr)) {}
  ~ScreenDC() { ReleaseDC(nullptr, FDC); }
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;
  operator HDC() const { return FDC; }

 private:
  HDC FDC;
};

// Logical pixels per inch of the screen (cached).
int ScreenPixelsPerInch();

// Waits until one of the Count handles is signalled, Ms milliseconds at
// most (INFINITE: as long as it takes), while the calling thread's windows
// answer: what other threads and programs send them is handled and they
// paint; input waits in its queue for after, in order. Answers as
// WaitForMultipleObjects does: WAIT_OBJECT_0 plus the index of the handle
// signalled, WAIT_TIMEOUT, ...
DWORD WaitAnswering(const HANDLE* Handles, DWORD Count, DWORD Ms);

String LowerAscii(String s);

}  // namespace vcl
