/*
 * Walks, checks and converts UTF-8 text, with DecodeAt as the single judge of what a well-formed
 * character is. The stepping functions turn its 0 result into a step of one byte, which keeps
 * their loops moving over malformed input, and the index functions are built on those steps.
 * Conversion to UTF-16 decodes through the same path, while the way back measures the result
 * before writing it. Positions are byte offsets and indexes count characters, so finding a
 * character by index scans from the start.
 */
#include "Utf8.h"

namespace {

bool IsTrail(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed sequence at `pos` and its code point; 0 when the
// bytes there are not a well-formed character.
size_t DecodeAt(const String& s, size_t pos, char32_t& cp) {
  // The caller must ensure pos < s.size(). On a 0 result cp may hold a partial value and must not
  // be used.
  const size_t n = s.size();
  const unsigned char c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    // A trail byte without a lead, or a byte from 0xF8 up, cannot start a character.
    return 0;
  }
  // Tested before the trail bytes are read, so a sequence cut off by the end of the text counts as
  // malformed.
  if (pos + len > n) return 0;
  for (size_t i = 1; i < len; ++i) {
    const unsigned char t = static_cast<unsigned char>(s[pos + i]);
    if (!IsTrail(t)) return 0;
    // Each trail byte adds six bits: C3 9F starts with 3 and gives (3 << 6) | 0x1F = 0xDF.
    cp = (cp << 6) | (t & 0x3F);
  }
  // min rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

size_t Utf8NextChar(const String& s, size_t pos) {
  if (pos >= s.size()) return s.size();
  char32_t cp;
  const size_t len = DecodeAt(s, pos, cp);
  return pos + (len ? len : 1);
}

size_t Utf8CharStart(const String& s, size_t pos) {
  if (pos >= s.size()) return s.size();
  // Back over at most three trail bytes to a lead byte whose sequence covers
  // `pos`; otherwise the byte stands alone.
  size_t start = pos;
  for (int i = 0; i < 3 && start > 0 && IsTrail(static_cast<unsigned char>(s[start])); ++i) --start;
  char32_t cp;
  const size_t len = DecodeAt(s, start, cp);
  // For E2 82 AC with pos 2, start goes back to 0 and the length 3 covers pos, so 0 is returned. A
  // stray trail byte after "a" is not covered by that one-byte character and keeps its own offset.
  return (len && start + len > pos) ? start : pos;
}

size_t Utf8PrevChar(const String& s, size_t pos) {
  if (pos == 0) return 0;
  // A position past the end is treated as the end, giving the start of the last character.
  if (pos > s.size()) pos = s.size();
  return Utf8CharStart(s, pos - 1);
}

size_t Utf8Length(const String& s) {
  size_t count = 0;
  for (size_t p = 0; p < s.size(); p = Utf8NextChar(s, p)) ++count;
  return count;
}

size_t Utf8CharOffset(const String& s, size_t index) {
  size_t p = 0;
  for (; index > 0 && p < s.size(); --index) p = Utf8NextChar(s, p);
  return p;
}

String Utf8CharAt(const String& s, size_t index) {
  const size_t p = Utf8CharOffset(s, index);
  // Beyond the last character p equals s.size(), which substr accepts, and the length is 0.
  return s.substr(p, Utf8NextChar(s, p) - p);
}

String Utf8Left(const String& s, size_t count) { return s.substr(0, Utf8CharOffset(s, count)); }

char32_t Utf8Decode(const String& s, size_t& pos) {
  // pos does not move here, so a loop must test for the end itself rather than wait for a special
  // result.
  if (pos >= s.size()) return 0xFFFD;
  char32_t cp;
  const size_t len = DecodeAt(s, pos, cp);
  pos += len ? len : 1;
  return len ? cp : 0xFFFD;
}

void Utf8Append(String& out, char32_t cp) {
  // Replaced before the length is chosen, so what is appended is always well-formed.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

String Utf8Encode(char32_t cp) {
  String out;
  Utf8Append(out, cp);
  return out;
}

bool Utf8IsValid(const String& s) {
  char32_t cp;
  for (size_t p = 0; p < s.size();) {
    const size_t len = DecodeAt(s, p, cp);
    if (!len) return false;
    p += len;
  }
  return true;
}

String Utf8Escaped(const String& s) {
  static const char kHex[] = "0123456789ABCDEF";
  String out;
  out.reserve(s.size());
  char32_t cp;
  for (size_t p = 0; p < s.size();) {
    const size_t len = DecodeAt(s, p, cp);
    if (len) {
      out.append(s, p, len);
      p += len;
    } else {
      // One byte is escaped at a time and decoding resumes at the next, so a good character after
      // a bad byte is kept. A backslash already in the text is not escaped, so the result cannot
      // be reliably turned back.
      const unsigned char b = static_cast<unsigned char>(s[p++]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(const String& s) {
  std::u16string out;
  // Enough for any input, since no character takes more UTF-16 units than it has bytes.
  out.reserve(s.size());
  for (size_t p = 0; p < s.size();) {
    const char32_t cp = Utf8Decode(s, p);
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten,
      // 0x200, give DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

String Utf16ToUtf8(const char16_t* s, size_t length) {
  // The length first, then the bytes written in place (an edit's text of a
  // megabyte is read back after every key).
  auto paired = [&](size_t i) { return i + 1 < length && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF; };
  // This pass must count exactly what the second one writes, as the second writes through a bare
  // pointer without a bounds check.
  size_t bytes = 0;
  for (size_t i = 0; i < length; ++i) {
    const char16_t c = s[i];
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xD800 && c <= 0xDBFF && paired(i)) bytes += 4, ++i;
    else bytes += 3;   // (a lone surrogate becomes U+FFFD)
  }
  String out(bytes, '\0');
  char* p = out.data();
  for (size_t i = 0; i < length; ++i) {
    char32_t cp = s[i];
    if (cp < 0x80) {
      *p++ = char(cp);
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && paired(i)) {
      // Undoes the split into a pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
      // extra step of i skips the low half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    // The branches write the lead and middle bytes; the last trail byte is common to all and
    // follows them.
    if (cp < 0x800) {
      *p++ = char(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      *p++ = char(0xE0 | (cp >> 12));
      *p++ = char(0x80 | ((cp >> 6) & 0x3F));
    } else {
      *p++ = char(0xF0 | (cp >> 18));
      *p++ = char(0x80 | ((cp >> 12) & 0x3F));
      *p++ = char(0x80 | ((cp >> 6) & 0x3F));
    }
    *p++ = char(0x80 | (cp & 0x3F));
  }
  return out;
}

String Utf16ToUtf8(const std::u16string& s) { return Utf16ToUtf8(s.data(), s.size()); }

String Utf16ToUtf8(const char16_t* s) {
  // A null pointer counts as empty text; otherwise the text must end with a zero unit.
  if (!s) return String();
  size_t n = 0;
  while (s[n]) ++n;
  return Utf16ToUtf8(s, n);
}
