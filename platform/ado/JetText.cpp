// Jet's comparison of texts (JetText.h): characters folded as the collation
// "jet" folds them (case, full-width letters), UCase and LCase one
// character for one, JetCompareText, the part of a text every equal text
// begins with (JetFixedPrefix, for the bounds of an index), the texts' keys
// (JetSortKey) and Jet's LIKE patterns. The SQL functions that hand these
// to SQLite (the collation, jet_key, jet_like, jet_bound) are
// JetFunctions.cpp's; the translator's writing of patterns as GLOB in the
// file's definitions is JetDefinitions.cpp's.
#include "JetText.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "CharCase.h"
#include "JetInternal.h"
#include "SysUtils.h"
#include "Utf8.h"

namespace {

// Scripts without case: Chinese characters (with the rare extension A),
// their punctuation, kana and Hangul syllables. Most of the program's text
// is Chinese: it folds without a look at the case tables.
inline bool Caseless(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF);
}

// The characters below U+0500 (Latin, Greek, Cyrillic), folded once.
struct FoldTable {
  char32_t Map[0x500];
  FoldTable() {
    for (char32_t c = 0; c < 0x500; ++c) Map[c] = c < 0x80 ? (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) : UpperCaseChar(c);
  }
};

}  // namespace

// UTF-8 decoding over a plain buffer. A byte that begins no character
// (stray, a sequence cut short, in a longer form than its character needs,
// a surrogate or beyond U+10FFFF: only a file written elsewhere holds one)
// stands for the character of its value, as in Latin-1: so the collation,
// the index bounds of an equality and LIKE read such a text alike.
char32_t DecodeAt(const char* s, size_t n, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > n) {
    ++i;
    return c;
  }
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < len; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t >> 6) != 2) {
      ++i;
      return c;
    }
    cp = cp << 6 | (t & 0x3F);
  }
  static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++i;
    return c;
  }
  i += len;
  return cp;
}

namespace {

// A character in upper case, one character for one (ß, whose upper case
// is two letters, stays itself).
char32_t UpperChar(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  if (Caseless(c)) return c;
  static const FoldTable table;
  if (c < 0x500) return table.Map[c];
  return UpperCaseChar(c);
}

struct LowerTable {
  char32_t Map[0x500];
  LowerTable() {
    for (char32_t c = 0; c < 0x500; ++c)
      Map[c] = c < 0x80 ? (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : LowerCaseChar(c);
  }
};

// A character in lower case, one character for one (a capital sigma is
// always σ: the character alone says nothing of where a word ends).
char32_t LowerChar(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  if (Caseless(c)) return c;
  static const LowerTable table;
  if (c < 0x500) return table.Map[c];
  return LowerCaseChar(c);
}

// A text with each character mapped by `map`; bytes that begin no
// character (DecodeAt) stay as they are.
template <char32_t (*Map)(char32_t)>
String MapChars(const String& s) {
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t at = i;
    const char32_t c = DecodeAt(s.data(), s.size(), i);
    const char32_t m = Map(c);
    if (m == c || (i == at + 1 && c >= 0x80)) out.append(s, at, i - at);
    else out += Utf8Encode(m);
  }
  return out;
}

}  // namespace

String JetUpperCase(const String& s) { return MapChars<UpperChar>(s); }
String JetLowerCase(const String& s) { return MapChars<LowerChar>(s); }

// A character as Jet's comparison sees it: full-width Latin letters as
// ASCII ones, and upper case. (Full-width digits and signs stay apart: a
// text without letters then equals only itself, so a document number is
// found through its column's index.)
char32_t JetFoldChar(char32_t c) {
  if ((c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A)) c -= 0xFEE0;
  return UpperChar(c);
}

namespace {

// How many bytes from the start the two buffers have in common (at most n),
// eight at a time.
size_t CommonBytes(const char* a, const char* b, size_t n) {
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    UInt64 x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) return k + size_t(__builtin_ctzll(x ^ y) / 8);   // (little-endian: the first byte is the lowest)
  }
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

// The character at s[i] folded (JetFoldChar), i moved past it. A whole
// three-byte character of a script without case, the bulk of the
// program's texts, is read here without the general decoding.
inline char32_t FoldedAt(const char* s, size_t n, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  }
  if ((c & 0xF0) == 0xE0 && i + 3 <= n) {
    const unsigned char t1 = static_cast<unsigned char>(s[i + 1]), t2 = static_cast<unsigned char>(s[i + 2]);
    const char32_t cp = char32_t(c & 0x0F) << 12 | char32_t(t1 & 0x3F) << 6 | (t2 & 0x3F);
    if ((t1 & 0xC0) == 0x80 && (t2 & 0xC0) == 0x80 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
      i += 3;
      return Caseless(cp) ? cp : JetFoldChar(cp);
    }
  }
  return JetFoldChar(DecodeAt(s, n, i));
}

// The value of a character of a script without case written in three
// bytes at s (three bytes there), or 0 where s begins none.
inline char32_t CaselessAt(const unsigned char* s) {
  if ((s[0] & 0xF0) != 0xE0 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80) return 0;
  const char32_t cp = char32_t(s[0] & 0x0F) << 12 | char32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
  return Caseless(cp) ? cp : 0;
}

// The comparison from the start of both texts (JetCompareText).
__attribute__((noinline)) int CompareFolded(const char* a, size_t na, const char* b, size_t nb);

}  // namespace

// Most comparisons of a scan or a sort are decided by the first characters:
// the same texts, or first characters that differ and are ASCII or Chinese
// (a unit against the unit asked for). Those are answered here at once;
// the others are read through (CompareFolded).
int JetCompareText(const char* a, size_t na, const char* b, size_t nb) {
  if (na != 0 && nb != 0) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    if (x[0] != y[0]) {
      char32_t cx = x[0], cy = y[0];
      if (cx < 0x80) cx = cx >= 'a' && cx <= 'z' ? cx - 'a' + 'A' : cx;
      else if (na < 3 || !(cx = CaselessAt(x))) return CompareFolded(a, na, b, nb);
      if (cy < 0x80) cy = cy >= 'a' && cy <= 'z' ? cy - 'a' + 'A' : cy;
      else if (nb < 3 || !(cy = CaselessAt(y))) return CompareFolded(a, na, b, nb);
      if (cx != cy) return cx < cy ? -1 : 1;
    } else if (na == nb && std::memcmp(a, b, na) == 0) {
      return 0;
    }
  }
  return CompareFolded(a, na, b, nb);
}

// The texts are read character by character, each folded, until two differ.
// Most texts a sort or a grouping compares share a run of the very same
// bytes (equal names, a common beginning): those are the very same
// characters, so the run is passed over at the speed of a plain comparison
// of bytes and only what follows it is read and folded. Reading goes on
// from the run's end, unless a multi-byte character that begins in the
// run's last three bytes reaches past it (it may go on differently in each
// text, and with a stray byte be read otherwise): then from that
// character's first byte. Every other character of the run ends inside it.
namespace {
int CompareFolded(const char* a, size_t na, const char* b, size_t nb) {
  size_t i = 0, j = 0;
  for (;;) {
    const size_t run = CommonBytes(a + i, b + j, std::min(na - i, nb - j));
    if (i + run == na && j + run == nb) return 0;
    size_t at = run;
    for (size_t k = run; k > 0 && k + 3 > run; --k) {
      const unsigned char c = static_cast<unsigned char>(a[i + k - 1]);
      if (c >= 0xC0) {
        const size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 1;
        if (k - 1 + len > run) at = k - 1;
        break;
      }
    }
    i += at;
    j += at;
    // One character of each after the run; on from there while they fold
    // alike.
    for (;;) {
      if (i >= na || j >= nb) return i < na ? 1 : j < nb ? -1 : 0;
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
      char32_t cx, cy;
      if ((x | y) < 0x80) {
        cx = x >= 'a' && x <= 'z' ? x - 'a' + 'A' : x;
        cy = y >= 'a' && y <= 'z' ? y - 'a' + 'A' : y;
        ++i;
        ++j;
      } else {
        cx = FoldedAt(a, na, i);
        cy = FoldedAt(b, nb, j);
      }
      if (cx != cy) return cx < cy ? -1 : 1;
      // Alike: where the same bytes follow, back to passing over the run.
      if (i < na && j < nb && a[i] == b[j]) break;
    }
  }
}

}  // namespace

// The part of a text before its first character that another character
// equals (a letter, or anything with case): every text the collation takes
// for equal to it begins with that part, byte for byte.
size_t JetFixedPrefix(const char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return i;
      ++i;
      continue;
    }
    size_t at = i;
    if (!Caseless(DecodeAt(s, n, i))) return at;
  }
  return n;
}

// Jet's LIKE: * or % any run of characters, ? or _ one character, # one
// digit, [abc] [a-z] one of a list, [!abc] one not in it; characters
// compared as the collation folds them (case and width). (LikePattern:
// JetInternal.h.)
LikePattern FoldLikePattern(const String& pattern) {
  LikePattern lp;
  for (size_t i = 0; i < pattern.size();) {
    char32_t original = DecodeAt(pattern.data(), pattern.size(), i);
    char32_t folded = JetFoldChar(original);
    lp.P.push_back(folded);
    lp.Literal.push_back(original >= 0x80 && folded < 0x80);
  }
  // The lists of the whole pattern are checked first, so a bad one is
  // refused whatever the text.
  const auto& p = lp.P;
  for (size_t pi = 0; pi < p.size(); ++pi) {
    if (p[pi] != '[' || lp.Literal[pi]) continue;
    size_t k = pi + 1;
    if (k < p.size() && p[k] == '!') ++k;
    size_t first = k;
    while (k < p.size() && (p[k] != ']' || k == first)) ++k;
    if (k >= p.size() || k == first) throw EConvertError("无效的模式字符串: [ 没有结束的 ]");
    pi = k;
  }
  return lp;
}

// The text is read where it stands, each character decoded and folded
// where the match looks at it: a long memo costs no copy. A mismatch after
// a wildcard tries the wildcard one character longer (the greedy match with
// one place to go back to), which takes steps up to the text's length times
// the pattern's: `stop` is asked every so many steps whether to give up.
TLikeMatch JetLikeMatch(const char* s, size_t n, const LikePattern& lp, bool (*stop)(void*), void* arg) {
  const auto& p = lp.P;
  auto wild = [&](size_t pi, char w) { return p[pi] == char32_t(w) && !lp.Literal[pi]; };
  auto star = [&](size_t pi) { return wild(pi, '*') || wild(pi, '%'); };
  // Whether p[pi...] (one element) matches ch; `next` is the element after.
  auto one = [&](size_t pi, char32_t ch, size_t& next) -> bool {
    char32_t pc = p[pi];
    next = pi + 1;
    if (wild(pi, '?') || wild(pi, '_')) return true;
    if (wild(pi, '#')) return ch >= '0' && ch <= '9';
    if (!wild(pi, '[')) return pc == ch;
    size_t k = pi + 1;
    bool negate = k < p.size() && p[k] == '!';
    if (negate) ++k;
    size_t first = k;
    bool in = false;
    for (; k < p.size() && (p[k] != ']' || k == first); ++k) {
      if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']') {
        if (ch >= p[k] && ch <= p[k + 2]) in = true;
        k += 2;
      } else if (p[k] == ch) {
        in = true;
      }
    }
    next = k + 1;
    return in != negate;
  };
  const size_t none = size_t(-1);
  // ti and mark are byte offsets of characters of the text.
  size_t ti = 0, pi = 0, starAt = none, mark = 0;
  unsigned steps = 0;
  while (ti < n) {
    if ((++steps & 0xFFFF) == 0 && stop && stop(arg)) return TLikeMatch::Stopped;
    if (pi < p.size() && star(pi)) {
      starAt = ++pi;
      mark = ti;
      continue;
    }
    size_t next, after = ti;
    const char32_t ch = FoldedAt(s, n, after);
    if (pi < p.size() && one(pi, ch, next)) {
      ti = after;
      pi = next;
      continue;
    }
    if (starAt == none) return TLikeMatch::No;
    pi = starAt;
    FoldedAt(s, n, mark);
    ti = mark;
  }
  while (pi < p.size() && star(pi)) ++pi;
  return pi == p.size() ? TLikeMatch::Yes : TLikeMatch::No;
}

// The key of a text (JetSortKey), in two parts: the bytes from the start
// that stand in the key as they are (ASCII other than small letters, and
// whole characters the collation takes as they are, a Chinese character
// read without the general decoding), and the rest written folded.
size_t KeySame(const char* s, size_t n) {
  size_t same = 0;
  while (same < n) {
    const unsigned char b = static_cast<unsigned char>(s[same]);
    if (b < 0x80) {
      if (b >= 'a' && b <= 'z') break;
      ++same;
      continue;
    }
    if ((b & 0xF0) == 0xE0 && same + 3 <= n) {
      const unsigned char t1 = static_cast<unsigned char>(s[same + 1]), t2 = static_cast<unsigned char>(s[same + 2]);
      const char32_t cp = char32_t(b & 0x0F) << 12 | char32_t(t1 & 0x3F) << 6 | (t2 & 0x3F);
      if ((t1 & 0xC0) == 0x80 && (t2 & 0xC0) == 0x80 && Caseless(cp)) {
        same += 3;
        continue;
      }
    }
    size_t next = same;
    const char32_t cp = DecodeAt(s, n, next);
    // (A byte read alone stands for a character written otherwise.)
    if (next == same + 1 || JetFoldChar(cp) != cp) break;
    same = next;
  }
  return same;
}

// Writes the key of s[0, n) to out (KeyRoom(n) bytes), the first `same`
// bytes as they are; answers its length.
size_t WriteKey(const char* s, size_t n, size_t same, char* out) {
  std::memcpy(out, s, same);
  size_t k = same;
  for (size_t i = same; i < n;) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out[k++] = char(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
      ++i;
      continue;
    }
    const char32_t f = JetFoldChar(DecodeAt(s, n, i));
    if (f < 0x80) {
      out[k++] = char(f);
    } else if (f < 0x800) {
      out[k++] = char(0xC0 | (f >> 6));
      out[k++] = char(0x80 | (f & 0x3F));
    } else if (f < 0x10000) {
      out[k++] = char(0xE0 | (f >> 12));
      out[k++] = char(0x80 | ((f >> 6) & 0x3F));
      out[k++] = char(0x80 | (f & 0x3F));
    } else {
      out[k++] = char(0xF0 | (f >> 18));
      out[k++] = char(0x80 | ((f >> 12) & 0x3F));
      out[k++] = char(0x80 | ((f >> 6) & 0x3F));
      out[k++] = char(0x80 | (f & 0x3F));
    }
  }
  return k;
}

// The characters the collation compares (each read as JetCompareText reads
// it, folded by JetFoldChar) written in UTF-8: UTF-8 keeps the order of the
// characters' values byte for byte, and no character's bytes begin
// another's, so two keys compare byte for byte (the shorter first where one
// begins the other) as the collation compares their texts, and are equal
// where it calls them equal. Most texts (Chinese, digits, capitals) are
// their own key.
String JetSortKey(const char* s, size_t n) {
  String key(KeyRoom(n), '\0');
  key.resize(WriteKey(s, n, KeySame(s, n), &key[0]));
  return key;
}
