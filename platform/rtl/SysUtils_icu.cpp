// Unicode case mapping through ICU; compiled as Linux code (see
// CMakeLists.txt).
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include "CharCase.h"
#include "SysUtils.h"
#include "Utf8.h"

namespace {

// Works in UTF-16, the form ICU maps. If ICU reports another failure, or both attempts overflow,
// the input comes back unchanged.
String MapCase(const String& s, bool upper) {
  const std::u16string src = Utf8ToUtf16(s);
  std::u16string dst(src.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Reset for each attempt, because ICU returns at once when handed a failing status.
    UErrorCode status = U_ZERO_ERROR;
    auto* d = reinterpret_cast<UChar*>(dst.data());
    auto* sp = reinterpret_cast<const UChar*>(src.data());
    const auto cap = static_cast<int32_t>(dst.size());
    const auto len = static_cast<int32_t>(src.size());
    const int32_t n = upper ? u_strToUpper(d, cap, sp, len, "", &status)
                            : u_strToLower(d, cap, sp, len, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow n is the full length needed: ten ß need 20 units against a capacity of 18, so
      // the second attempt gets 21, with room for the terminator.
      dst.assign(n + 1, u'\0');   // case mapping may lengthen the text (ß -> SS)
      continue;
    }
    if (U_FAILURE(status)) return s;
    dst.resize(n);
    return Utf16ToUtf8(dst);
  }
  return s;
}

}  // namespace

String AnsiUpperCase(const String& s) { return MapCase(s, true); }
String AnsiLowerCase(const String& s) { return MapCase(s, false); }

// Maps one code point to one code point, so ß stays ß here, unlike in AnsiUpperCase.
char32_t UpperCaseChar(char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); }
char32_t LowerCaseChar(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }
