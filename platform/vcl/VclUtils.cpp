#include "VclUtils.h"

namespace vcl {

String WindowText(HWND wnd) {
  int len = GetWindowTextLengthW(wnd);
  if (len <= 0) return {};
  std::u16string buf(size_t(len) + 1, u'\0');
  int got = GetWindowTextW(wnd, reinterpret_cast<LPWSTR>(buf.data()), len + 1);
  return FromUtf16(buf.data(), got);
}

std::u16string ToDrawnUtf16(const String& s) {
  // Only a four-byte sequence makes a character beyond the basic plane.
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0xF0) return DrawnUtf16(Utf8ToUtf16(s));
  return Utf8ToUtf16(s);
}

std::u16string DrawnUtf16(std::u16string s) {
  size_t out = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    s[out++] = s[i];
    if (s[i] >= 0xD800 && s[i] < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) ++i;
  }
  s.resize(out);
  return s;
}

int ScreenPixelsPerInch() {
  static int ppi = [] {
    ScreenDC dc;
    int v = GetDeviceCaps(dc, LOGPIXELSY);
    return v > 0 ? v : 96;
  }();
  return ppi;
}

String LowerAscii(String s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

}  // namespace vcl
