// The value types of the record storage.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "DBUtil.h"
#include "DateUtils.h"
#include "FormatSettings.h"
#include "SysUtils.h"
#include "cxDataStorage.h"
#include "cxVariants.h"

namespace {

// Reads a T through memcpy, so P needs no alignment for T. Value areas and text holders are raw
// bytes and are read this way throughout.
template <class T> T Get(const void* P) {
  T v;
  std::memcpy(&v, P, sizeof v);
  return v;
}
template <class T> void Put(void* P, T V) { std::memcpy(P, &V, sizeof V); }

// Three-way result without a subtraction, so operands far apart, such as the smallest and largest
// Int64, cannot overflow.
template <class T> int Order(T A, T B) { return A < B ? -1 : (A > B ? 1 : 0); }

}  // namespace

TOVANI_IMPLEMENT_CLASS(TcxValueType, TObject)

#define CX_IMPLEMENT_VALUE_TYPE(Cls, Parent) \
  TOVANI_IMPLEMENT_CLASS(Cls, Parent)        \
  TcxValueTypeClass Cls::Class() {           \
    static const Cls instance;               \
    return &instance;                        \
  }

CX_IMPLEMENT_VALUE_TYPE(TcxStringValueType, TcxValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxWideStringValueType, TcxStringValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxSmallintValueType, TcxValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxIntegerValueType, TcxValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxWordValueType, TcxValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxBooleanValueType, TcxValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxFloatValueType, TcxValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxCurrencyValueType, TcxValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxDateTimeValueType, TcxValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxLargeIntValueType, TcxValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxFMTBcdValueType, TcxValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxSQLTimeStampValueType, TcxValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxVariantValueType, TcxValueType)
CX_IMPLEMENT_VALUE_TYPE(TcxObjectValueType, TcxIntegerValueType)
TOVANI_IMPLEMENT_CLASS(TcxValueTypeClassList, TObject)

// ---------------------------------------------------------------------------
// Base

int TcxValueType::CompareBuffers(const void* A, const void* B) const {
  // Both areas are turned into keys before the comparison. Strings and variants override
  // MakeCompareKey to give the pointer held in the area, which may be null; the fixed-size types
  // read their key as the area itself. A type that changes its key must change CompareBufferValues
  // and CompareKeyValue along with it.
  return CompareBufferValues(MakeCompareKey(A), MakeCompareKey(B));
}

// Holder is a slot containing a String pointer, not the text itself. The slot is set to null after
// the delete, so freeing twice does no harm and a later write allocates a new text.
void TcxValueType::FreeTextBuffer(void* Holder) const {
  delete Get<String*>(Holder);
  Put<String*>(Holder, nullptr);
}

Variant TcxValueType::ReadBufferValue(const void*) const { return Variant::Null(); }

// A value that cannot be turned into text shows as an empty string. Other variant errors are
// passed on to the caller.
String TcxValueType::GetBufferDisplayText(const void* Area) const {
  try {
    return VarToStr(ReadBufferValue(Area));
  } catch (const EVariantError& e) {
    if (!cxIsVarConversionError(e)) throw;
    return String();
  }
}

// An empty slot reads as "", so a caller cannot tell from the result whether no text or an empty
// text is held.
String TcxValueType::ReadBufferText(const void* Holder) const {
  const String* p = Get<String*>(Holder);
  return p ? *p : String();
}

// The value passes through the virtual WriteBufferValue, so a type that overrides only the write
// still gets its own conversion on loading.
void TcxValueType::LoadValueFromStream(void* Area, TStream* S) const {
  WriteBufferValue(Area, cxReadVariant(S));
}

void TcxValueType::LoadTextFromStream(void* Holder, TStream* S) const {
  WriteBufferText(Holder, cxReadAnsiString(S));
}

void TcxValueType::WriteBufferValue(void*, const Variant&) const {}

// An existing string is assigned in place, and one is allocated only for a null slot. The slot
// must therefore hold null or a valid pointer before the first write: uninitialised bytes would be
// taken for a string.
void TcxValueType::WriteBufferText(void* Holder, const String& S) const {
  if (String* p = Get<String*>(Holder))
    *p = S;
  else
    Put<String*>(Holder, new String(S));
}

// The default stream form is a whole variant, the counterpart of LoadValueFromStream. A type that
// overrides one of the two has to override the other in the same format.
void TcxValueType::SaveValueToStream(const void* Area, TStream* S) const {
  cxWriteVariant(S, ReadBufferValue(Area));
}

void TcxValueType::SaveTextToStream(const void* Holder, TStream* S) const {
  cxWriteAnsiString(S, ReadBufferText(Holder));
}

// Cuts the leading "Tcx" and the 9 characters of "ValueType" out of the class name:
// "TcxSmallintValueType" becomes "Smallint". A name without these parts stays whole.
String TcxValueType::GetTypeCaption() const {
  String s = ClassName();
  if (s.compare(0, 3, "Tcx") == 0) s.erase(0, 3);
  size_t p = s.find("ValueType");
  if (p != String::npos) s.erase(p, 9);
  return s;
}

// Fallback for types without a comparison of their own: both keys become variants, which is slower
// than comparing the stored bytes.
int TcxValueType::CompareBufferValues(const void* KeyA, const void* KeyB) const {
  return cxVarCompare(CompareKeyValue(KeyA), CompareKeyValue(KeyB));
}

// Takes the key for an area, which is right only while MakeCompareKey is not overridden to return
// something else.
Variant TcxValueType::CompareKeyValue(const void* Key) const { return ReadBufferValue(Key); }

// On success V itself is replaced by the converted value. Null, and every value when the type
// stores variants, is accepted unchanged. On a conversion error V keeps its old value, since the
// assignment is not reached.
bool TcxValueType::IsValueConvertible(Variant& V) const {
  if (V.IsNull() || GetVariantType() == varVariant) return true;
  try {
    V = V.AsType(GetVariantType());
    return true;
  } catch (const EVariantError& e) {
    if (!cxIsVarConversionError(e)) throw;
    return false;
  }
}

// ---------------------------------------------------------------------------
// Texts

void TcxStringValueType::FreeValueBuffer(void* Area) const { FreeTextBuffer(Area); }

// Goes through the key, so a null pointer in the area reads as Null and not as an empty text.
Variant TcxStringValueType::ReadBufferValue(const void* Area) const {
  return CompareKeyValue(MakeCompareKey(Area));
}

void TcxStringValueType::LoadValueFromStream(void* Area, TStream* S) const {
  WriteBufferText(Area, cxReadAnsiString(S));
}

// The conversion runs before the area is touched, so if it throws, the old text remains.
void TcxStringValueType::WriteBufferValue(void* Area, const Variant& V) const {
  WriteBufferText(Area, V.AsString());
}

// A null area is written as an empty text, so it loads back as an empty string and not as Null.
void TcxStringValueType::SaveValueToStream(const void* Area, TStream* S) const {
  cxWriteAnsiString(S, ReadBufferText(Area));
}

// No text sorts before every text, the empty one included, and two missing texts are equal. The
// rest is a plain case-sensitive comparison without language rules, reduced to -1, 0 or 1.
int TcxStringValueType::CompareBufferValues(const void* KeyA, const void* KeyB) const {
  if (!KeyA || !KeyB) return KeyA ? 1 : (KeyB ? -1 : 0);
  int c = static_cast<const String*>(KeyA)->compare(*static_cast<const String*>(KeyB));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Variant TcxStringValueType::CompareKeyValue(const void* Key) const {
  return Key ? Variant(*static_cast<const String*>(Key)) : Variant::Null();
}

// The key is the stored pointer, not a copy of the text, so it must not be used after
// FreeValueBuffer. The wide string type inherits this method, which works because the pointer is
// passed on untyped.
const void* TcxStringValueType::MakeCompareKey(const void* Area) const {
  return Get<const void*>(Area);
}

// Needs its own version because the area holds a std::u16string: the inherited one would delete it
// as a String, which is undefined behaviour.
void TcxWideStringValueType::FreeValueBuffer(void* Area) const {
  delete Get<std::u16string*>(Area);
  Put<std::u16string*>(Area, nullptr);
}

Variant TcxWideStringValueType::ReadBufferValue(const void* Area) const {
  return CompareKeyValue(MakeCompareKey(Area));
}

namespace {
// The same slot rule as WriteBufferText: null means allocate, anything else must be a valid
// std::u16string. The text is taken by value so that it can be moved in without a second copy.
void PutWide(void* Area, std::u16string W) {
  if (auto* p = Get<std::u16string*>(Area))
    *p = std::move(W);
  else
    Put<std::u16string*>(Area, new std::u16string(std::move(W)));
}
}  // namespace

void TcxWideStringValueType::LoadValueFromStream(void* Area, TStream* S) const {
  PutWide(Area, cxReadWideString(S));
}

void TcxWideStringValueType::WriteBufferValue(void* Area, const Variant& V) const {
  PutWide(Area, V.AsWideString());
}

void TcxWideStringValueType::SaveValueToStream(const void* Area, TStream* S) const {
  // The UTF-16 text is written as it is (no detour through code page 936).
  const auto* p = Get<const std::u16string*>(Area);
  cxWriteWideString(S, p ? *p : std::u16string());
}

// Compares UTF-16 code units, not code points: a character above U+FFFF starts with a surrogate
// (D800 to DBFF) and so sorts before one such as U+FF5E.
int TcxWideStringValueType::CompareBufferValues(const void* KeyA, const void* KeyB) const {
  if (!KeyA || !KeyB) return KeyA ? 1 : (KeyB ? -1 : 0);
  int c = static_cast<const std::u16string*>(KeyA)->compare(*static_cast<const std::u16string*>(KeyB));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Variant TcxWideStringValueType::CompareKeyValue(const void* Key) const {
  return Key ? Variant(*static_cast<const std::u16string*>(Key)) : Variant::Null();
}

// ---------------------------------------------------------------------------
// Fixed-size numbers. Writes convert first and store only a value that fits,
// so a failed conversion leaves the area untouched.

Variant TcxSmallintValueType::ReadBufferValue(const void* A) const { return Variant(Get<int16_t>(A)); }
void TcxSmallintValueType::LoadValueFromStream(void* A, TStream* S) const { Put<int16_t>(A, cxReadSmallInt(S)); }
// AsType does the conversion to the 16-bit type before the narrowing cast, so the cast has nothing
// left to cut off.
void TcxSmallintValueType::WriteBufferValue(void* A, const Variant& V) const {
  Put<int16_t>(A, int16_t(V.AsType(varSmallint).AsInteger()));
}
void TcxSmallintValueType::SaveValueToStream(const void* A, TStream* S) const { cxWriteSmallInt(S, Get<int16_t>(A)); }
// Both sides are widened to int, so the difference cannot overflow: the largest is 32767 -
// (-32768) = 65535. Callers may rely on the sign only, not on -1 or 1.
int TcxSmallintValueType::CompareBufferValues(const void* A, const void* B) const {
  return int(Get<int16_t>(A)) - int(Get<int16_t>(B));
}

Variant TcxIntegerValueType::ReadBufferValue(const void* A) const { return Variant(Get<int32_t>(A)); }
void TcxIntegerValueType::LoadValueFromStream(void* A, TStream* S) const { Put<int32_t>(A, cxReadInteger(S)); }
void TcxIntegerValueType::WriteBufferValue(void* A, const Variant& V) const { Put<int32_t>(A, V.AsInteger()); }
void TcxIntegerValueType::SaveValueToStream(const void* A, TStream* S) const { cxWriteInteger(S, Get<int32_t>(A)); }
// A difference of two 32-bit values may not fit an int, so this type uses Order where the 16-bit
// types subtract.
int TcxIntegerValueType::CompareBufferValues(const void* A, const void* B) const {
  return Order(Get<int32_t>(A), Get<int32_t>(B));
}

Variant TcxWordValueType::ReadBufferValue(const void* A) const { return Variant(Get<uint16_t>(A)); }
void TcxWordValueType::LoadValueFromStream(void* A, TStream* S) const { Put<uint16_t>(A, cxReadWord(S)); }
void TcxWordValueType::WriteBufferValue(void* A, const Variant& V) const {
  Put<uint16_t>(A, uint16_t(V.AsType(varWord).AsInteger()));
}
void TcxWordValueType::SaveValueToStream(const void* A, TStream* S) const { cxWriteWord(S, Get<uint16_t>(A)); }
// The operands are widened to signed int first, so 0 against 65535 gives -65535 and not a wrapped
// positive number.
int TcxWordValueType::CompareBufferValues(const void* A, const void* B) const {
  return int(Get<uint16_t>(A)) - int(Get<uint16_t>(B));
}

Variant TcxBooleanValueType::ReadBufferValue(const void* A) const { return Variant(Get<uint8_t>(A) != 0); }
void TcxBooleanValueType::LoadValueFromStream(void* A, TStream* S) const { Put<uint8_t>(A, cxReadBoolean(S) ? 1 : 0); }
void TcxBooleanValueType::WriteBufferValue(void* A, const Variant& V) const { Put<uint8_t>(A, V.AsBoolean() ? 1 : 0); }
void TcxBooleanValueType::SaveValueToStream(const void* A, TStream* S) const { cxWriteBoolean(S, Get<uint8_t>(A) != 0); }
// Compares the bytes themselves. Writing and loading store just 0 or 1, which keeps equal values
// equal and puts False before True.
int TcxBooleanValueType::CompareBufferValues(const void* A, const void* B) const {
  return int(Get<uint8_t>(A)) - int(Get<uint8_t>(B));
}

Variant TcxFloatValueType::ReadBufferValue(const void* A) const { return Variant(Get<double>(A)); }
void TcxFloatValueType::LoadValueFromStream(void* A, TStream* S) const { Put<double>(A, cxReadExtended(S)); }
void TcxFloatValueType::WriteBufferValue(void* A, const Variant& V) const { Put<double>(A, V.AsDouble()); }
void TcxFloatValueType::SaveValueToStream(const void* A, TStream* S) const { cxWriteExtended(S, Get<double>(A)); }
// Equality is tested first, so 0.0 and -0.0 count as the same value.
int TcxFloatValueType::CompareBufferValues(const void* A, const void* B) const {
  const double a = Get<double>(A), b = Get<double>(B);
  return a == b ? 0 : (a < b ? -1 : 1);
}

namespace {
// The area is the 8-byte raw amount followed by one flag byte, nonzero for the invalid amount. It
// therefore has to be at least 9 bytes long.
bool InvalidAmountIn(const void* A) { return static_cast<const Byte*>(A)[sizeof(Int64)] != 0; }
// Both parts are written together, so a valid amount stored over an invalid one also clears the
// flag.
void PutAmount(void* A, Int64 Raw, bool Invalid) {
  Put<Int64>(A, Raw);
  static_cast<Byte*>(A)[sizeof(Int64)] = Invalid ? 1 : 0;
}
}  // namespace

// The flag decides first; the raw amount beside it is ignored when it is set.
Variant TcxCurrencyValueType::ReadBufferValue(const void* A) const {
  return InvalidAmountIn(A) ? InvalidAmountVariant() : Variant::FromCurrencyRaw(Get<Int64>(A));
}
void TcxCurrencyValueType::LoadValueFromStream(void* A, TStream* S) const { PutAmount(A, cxReadCurrency(S), false); }
// The invalid amount is recognised before any conversion is tried and is stored with a raw amount
// of 0, which is also what SaveValueToStream then writes.
void TcxCurrencyValueType::WriteBufferValue(void* A, const Variant& V) const {
  if (VarIsInvalidAmount(V)) PutAmount(A, 0, true);
  else PutAmount(A, V.AsCurrencyRaw(), false);
}
// (The stream's layout has no room for the invalid amount: it goes as 0.)
void TcxCurrencyValueType::SaveValueToStream(const void* A, TStream* S) const { cxWriteCurrency(S, Get<Int64>(A)); }
// Invalid amounts sort after all valid ones and equal each other: Order(true, false) is 1 and
// Order(true, true) is 0. Valid amounts are compared as integers, so no rounding takes part.
int TcxCurrencyValueType::CompareBufferValues(const void* A, const void* B) const {
  const bool a = InvalidAmountIn(A), b = InvalidAmountIn(B);
  if (a || b) return Order(a, b);
  return Order(Get<Int64>(A), Get<Int64>(B));
}

// A date that is no date (the invalid date) is kept as +infinity, which no
// date reaches: it reads back as the invalid date and the plain comparison
// of the stored numbers puts it after every date, all of them equal.
namespace {
constexpr double InvalidDateBits = HUGE_VAL;
}  // namespace

// The stored number is compared with the marker before it is made into a date, since +infinity is
// not a day number.
Variant TcxDateTimeValueType::ReadBufferValue(const void* A) const {
  const double d = Get<double>(A);
  return d == InvalidDateBits ? InvalidDateVariant() : Variant::FromDate(d);
}
// Unlike the base method, a conversion error does not give an empty text here: the stored number
// is formatted directly.
String TcxDateTimeValueType::GetBufferDisplayText(const void* A) const {
  try {
    return VarToStr(ReadBufferValue(A));
  } catch (const EVariantError& e) {
    if (!cxIsVarConversionError(e)) throw;
    return DateTimeToStr(Get<double>(A));
  }
}
void TcxDateTimeValueType::LoadValueFromStream(void* A, TStream* S) const { Put<double>(A, cxReadDateTime(S)); }
// Tests for the invalid date before AsDateTime, so that value becomes the marker and is not put
// through a normal conversion.
void TcxDateTimeValueType::WriteBufferValue(void* A, const Variant& V) const {
  Put<double>(A, VarIsInvalidDate(V) ? InvalidDateBits : V.AsDateTime());
}
// Hands over the stored number as it is, the +infinity marker included; loading likewise puts the
// number read straight into the area.
void TcxDateTimeValueType::SaveValueToStream(const void* A, TStream* S) const { cxWriteDateTime(S, Get<double>(A)); }
// The equality test comes first and holds for two infinities, which is what makes all invalid
// dates equal.
int TcxDateTimeValueType::CompareBufferValues(const void* A, const void* B) const {
  const double a = Get<double>(A), b = Get<double>(B);
  return a == b ? 0 : (a < b ? -1 : 1);
}

// The cast selects the long long constructor of Variant whichever built-in type Int64 stands for.
Variant TcxLargeIntValueType::ReadBufferValue(const void* A) const {
  return Variant(static_cast<long long>(Get<Int64>(A)));
}
void TcxLargeIntValueType::LoadValueFromStream(void* A, TStream* S) const { Put<Int64>(A, cxReadLargeInt(S)); }
void TcxLargeIntValueType::WriteBufferValue(void* A, const Variant& V) const { Put<Int64>(A, V.AsInt64()); }
void TcxLargeIntValueType::SaveValueToStream(const void* A, TStream* S) const { cxWriteLargeInt(S, Get<Int64>(A)); }
int TcxLargeIntValueType::CompareBufferValues(const void* A, const void* B) const {
  return Order(Get<Int64>(A), Get<Int64>(B));
}

// ---------------------------------------------------------------------------
// Binary-coded decimal

namespace {

// 64 digits at two per byte take 32 bytes, which with the two header bytes gives the 34 bytes of a
// stored decimal.
constexpr int BcdMaxDigits = 64;

// A decimal: Digits (no leading zeros; "" for zero) times 10^-Places.
struct TDecimal {
  // For -12.50 the fields are true, "1250" and 2. Zero is kept without a sign.
  bool Negative = false;
  // Zeros just after the decimal point are kept, as 0.05 is "05" with two places.
  std::string Digits;
  int Places = 0;
};

[[noreturn]] void BcdCastError() {
  throw EVariantTypeCastError("Could not convert variant of type (String) into type (FMTBcd)");
}
[[noreturn]] void BcdOverflow() {
  throw EVariantOverflowError("Overflow while converting variant of type (String) into type (FMTBcd)");
}

void Normalize(TDecimal& D) {
  // Drop trailing fraction zeros beyond what 64 digits can keep, then
  // leading zeros.
  while (D.Places > 0 && (int(D.Digits.size()) > BcdMaxDigits || D.Places > 63)) {
    // Any digit may go here, not just a zero: an overlong fraction is cut off, not rounded. The
    // limit of 63 places comes from the six bits that EncodeBcd has for them.
    D.Digits.pop_back();
    --D.Places;
  }
  // Only zeros of the integer part are removed, as the size test protects the fraction. "005" with
  // two places becomes "05" and stops there, because one more removal would turn 0.05 into 0.5.
  size_t lead = 0;
  while (lead < D.Digits.size() && int(D.Digits.size() - lead) > D.Places && D.Digits[lead] == '0') ++lead;
  D.Digits.erase(0, lead);
  // Gives zero a single form: "-0.00" ends up with no digits, no places and no sign. DecimalText
  // and CompareDecimals recognise zero by the empty digits.
  if (D.Digits.find_first_not_of('0') == std::string::npos) {
    D.Digits.clear();
    D.Places = 0;
    D.Negative = false;
  }
  // With fraction digits already cut, more than 64 digits can only mean a whole number that is too
  // long, and that is an error and not a truncation.
  if (int(D.Digits.size()) > BcdMaxDigits) BcdOverflow();
}

// "[-+]digits[.digits][E[+-]digits]", with "." or the profile's separator.
TDecimal ParseDecimal(const String& Text) {
  const String s = Trim(Text);
  // The separator is read on every call, so a change of the format settings takes effect at once.
  // The point is accepted beside it.
  const char sep = FormatSettings().DecimalSeparator;
  TDecimal d;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) d.Negative = s[i++] == '-';
  // `any` demands at least one digit, so "", "-" and "." are rejected while "5." and ".5" pass.
  // `point` lets one separator through; a second one ends the loop and fails the final length
  // check.
  bool any = false, point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      d.Digits += c;
      if (point) ++d.Places;
      any = true;
    } else if ((c == '.' || c == sep) && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) BcdCastError();
  // The exponent moves the decimal point by changing Places or by adding zeros; no arithmetic is
  // done on the digits.
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    int e = 0;
    bool digits = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      // The cap keeps a long exponent from overflowing int. It is still far above 64, so "1E99999"
      // gets 1000 zeros and ends in the overflow error, while "0E99999" is simply zero.
      e = std::min(e * 10 + (s[i] - '0'), 1000);
      digits = true;
    }
    // "1E" and "1E+" are errors: an exponent sign needs digits after it.
    if (!digits) BcdCastError();
    if (neg) {
      d.Places += e;
    } else if (e <= d.Places) {
      // The fraction is long enough to take the shift: "1.25E1" goes from two places to one,
      // giving 12.5.
      d.Places -= e;
    } else {
      // The shift passes the end of the digits, so zeros fill the gap: "1.25E4" has two places,
      // gets two zeros and becomes 12500.
      d.Digits.append(size_t(e - d.Places), '0');
      d.Places = 0;
    }
  }
  // Anything left after the number is an error, so digit grouping and trailing words are not
  // accepted.
  if (i != s.size()) BcdCastError();
  Normalize(d);
  return d;
}

// Layout: byte 0 is the digit count, byte 1 has the sign in its top bit and the places in its low
// six bits, then come the digits, two per byte with the high half first. The limits apply to
// whatever bytes are found: at most 64 digits are read, places never exceed the digits, and a half
// byte above 9 counts as 9. An area of zero bytes is the number 0.
TDecimal DecodeBcd(const Byte* A) {
  TDecimal d;
  const int precision = std::min<int>(A[0], BcdMaxDigits);
  d.Negative = (A[1] & 0x80) != 0;
  d.Places = std::min(A[1] & 0x3F, precision);
  for (int i = 0; i < precision; ++i) {
    const Byte b = A[2 + i / 2];
    const int nibble = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
    d.Digits += char('0' + std::min(nibble, 9));
  }
  Normalize(d);
  return d;
}

// Needs a normalised decimal, whose digit count and places fit the header. -12.50 becomes the
// bytes 04 82 12 50, then zeros. All 34 bytes are written each time, so no digits of a longer
// earlier value remain.
void EncodeBcd(const TDecimal& D, Byte* A) {
  Byte out[34] = {0};
  out[0] = Byte(D.Digits.size());
  out[1] = Byte((D.Negative ? 0x80 : 0) | D.Places);
  for (size_t i = 0; i < D.Digits.size(); ++i) {
    const Byte nibble = Byte(D.Digits[i] - '0');
    out[2 + i / 2] |= (i % 2 == 0) ? Byte(nibble << 4) : nibble;
  }
  std::memcpy(A, out, sizeof out);
}

// Relies on there being at least Places digits, which DecodeBcd ensures for its callers. "1250"
// with two places is split into "12" and "50" and gives 12.5; "05" with two places has no integer
// part and gives 0.05.
String DecimalText(const TDecimal& D, char Sep) {
  if (D.Digits.empty()) return "0";
  std::string intPart = D.Digits.substr(0, D.Digits.size() - size_t(D.Places));
  std::string frac = D.Digits.substr(D.Digits.size() - size_t(D.Places));
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  String s = D.Negative ? "-" : "";
  s += intPart.empty() ? "0" : intPart;
  if (!frac.empty()) s += Sep + frac;
  return s;
}

int CompareDecimals(const TDecimal& A, const TDecimal& B) {
  // The signs, -1, 0 or 1, settle most unlike cases before any digits are looked at, and two zeros
  // end here as equal.
  const int sa = A.Digits.empty() ? 0 : (A.Negative ? -1 : 1);
  const int sb = B.Digits.empty() ? 0 : (B.Negative ? -1 : 1);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  // Same sign: compare magnitudes with the fractions aligned.
  const int places = std::max(A.Places, B.Places);
  // Padding with zeros gives both the same number of places: 0.5 ("5") against 0.05 ("05") becomes
  // "50" against "05".
  std::string a = A.Digits + std::string(size_t(places - A.Places), '0');
  std::string b = B.Digits + std::string(size_t(places - B.Places), '0');
  // Once aligned, the longer string has more integer digits and is larger, because the integer
  // part has no leading zeros. Strings of equal length compare digit by digit.
  int c = a.size() != b.size() ? (a.size() < b.size() ? -1 : 1) : (a < b ? -1 : (a > b ? 1 : 0));
  // Of two negative numbers the one with the larger magnitude is the smaller.
  return sa < 0 ? -c : c;
}

}  // namespace

// The result is a double, so a decimal with more digits than a double can hold is rounded here,
// though display and comparison use the full digits. The text is built with '.' because strtod
// does not follow the FormatSettings separator.
Variant TcxFMTBcdValueType::ReadBufferValue(const void* A) const {
  return Variant(std::strtod(DecimalText(DecodeBcd(static_cast<const Byte*>(A)), '.').c_str(), nullptr));
}

String TcxFMTBcdValueType::GetBufferDisplayText(const void* A) const {
  return DecimalText(DecodeBcd(static_cast<const Byte*>(A)), FormatSettings().DecimalSeparator);
}

// Goes through text, so digits of a string value are kept beyond what a double could hold. Parsing
// finishes before encoding starts, and a bad text or an overflow leaves the area as it was.
void TcxFMTBcdValueType::WriteBufferValue(void* A, const Variant& V) const {
  EncodeBcd(ParseDecimal(V.AsString()), static_cast<Byte*>(A));
}

// Compares decoded values, not bytes, since 1.5 and 1.50 are stored differently but are equal.
int TcxFMTBcdValueType::CompareBufferValues(const void* A, const void* B) const {
  return CompareDecimals(DecodeBcd(static_cast<const Byte*>(A)), DecodeBcd(static_cast<const Byte*>(B)));
}

// ---------------------------------------------------------------------------
// SQL time stamp

namespace {
// Stored byte for byte in the area, so order and sizes of the fields are the storage format.
// Fractions holds milliseconds.
struct TTimeStamp {
  int16_t Year;
  uint16_t Month, Day, Hour, Minute, Second;
  uint32_t Fractions;
};
// Seven 2-byte fields would not fit this size: six of them and the 4-byte Fractions make exactly
// 16 bytes, with no padding.
static_assert(sizeof(TTimeStamp) == 16);
}  // namespace

Variant TcxSQLTimeStampValueType::ReadBufferValue(const void* A) const {
  const TTimeStamp t = Get<TTimeStamp>(A);
  TDateTime d, tm;
  // Year is tested before the cast to the unsigned Word, where -1 would turn into 65535. An area
  // of zero bytes has year 0 and so reads as Null, as does any impossible date or time. Fractions
  // above 999 are read as 999.
  if (t.Year < 1 || !TryEncodeDate(Word(t.Year), t.Month, t.Day, d) ||
      !TryEncodeTime(t.Hour, t.Minute, t.Second, Word(std::min<uint32_t>(t.Fractions, 999)), tm))
    return Variant::Null();
  // In a TDateTime before day 0 the time counts away from zero, so it is subtracted: day -2 at
  // 06:00 is -2.25, not -1.75.
  return Variant::FromDate(d >= 0 ? d + tm : d - tm);
}

void TcxSQLTimeStampValueType::WriteBufferValue(void* A, const Variant& V) const {
  const TDateTime value = V.AsDateTime();
  Word y, m, d, h, n, s, ms;
  DecodeDateTime(value, y, m, d, h, n, s, ms);
  Put<TTimeStamp>(A, TTimeStamp{int16_t(y), m, d, h, n, s, ms});
}

// Goes from the year down to the fractions, and the first difference decides. It works on the
// fields alone, so stamps that read as Null still have a fixed order.
int TcxSQLTimeStampValueType::CompareBufferValues(const void* A, const void* B) const {
  const TTimeStamp a = Get<TTimeStamp>(A), b = Get<TTimeStamp>(B);
  if (a.Year != b.Year) return Order(a.Year, b.Year);
  if (a.Month != b.Month) return Order(a.Month, b.Month);
  if (a.Day != b.Day) return Order(a.Day, b.Day);
  if (a.Hour != b.Hour) return Order(a.Hour, b.Hour);
  if (a.Minute != b.Minute) return Order(a.Minute, b.Minute);
  if (a.Second != b.Second) return Order(a.Second, b.Second);
  return Order(a.Fractions, b.Fractions);
}

// ---------------------------------------------------------------------------
// Variants and objects

void TcxVariantValueType::FreeValueBuffer(void* Area) const {
  delete Get<Variant*>(Area);
  Put<Variant*>(Area, nullptr);
}

Variant TcxVariantValueType::ReadBufferValue(const void* Area) const {
  return CompareKeyValue(MakeCompareKey(Area));
}

// Follows the slot rule of the text types: null allocates, otherwise the existing Variant is
// overwritten. Both branches store V.Deref() and not V.
void TcxVariantValueType::WriteBufferValue(void* Area, const Variant& V) const {
  if (Variant* p = Get<Variant*>(Area))
    *p = V.Deref();
  else
    Put<Variant*>(Area, new Variant(V.Deref()));
}

// An area with no Variant sorts before one that has a Variant, even if that one holds Null. Two
// stored values are left to cxVarCompare.
int TcxVariantValueType::CompareBufferValues(const void* KeyA, const void* KeyB) const {
  if (!KeyA || !KeyB) return KeyA ? 1 : (KeyB ? -1 : 0);
  return cxVarCompare(*static_cast<const Variant*>(KeyA), *static_cast<const Variant*>(KeyB));
}

Variant TcxVariantValueType::CompareKeyValue(const void* Key) const {
  return Key ? *static_cast<const Variant*>(Key) : Variant::Null();
}

// The key is the stored Variant itself, so it is valid only until the area is freed.
const void* TcxVariantValueType::MakeCompareKey(const void* Area) const {
  return Get<const void*>(Area);
}

// The area owns its object. One object must not be put in two areas, as it would then be deleted
// twice.
void TcxObjectValueType::FreeValueBuffer(void* Area) const {
  delete static_cast<TObject*>(Get<void*>(Area));
  Put<void*>(Area, nullptr);
}

Variant TcxObjectValueType::ReadBufferValue(const void* A) const {
  return Variant::FromObject(Get<void*>(A));
}

// Objects are not streamed: this reads nothing and SaveValueToStream writes nothing, and the two
// must stay matched or later values would be read from the wrong position.
void TcxObjectValueType::LoadValueFromStream(void*, TStream*) const {}

// Stores the pointer without deleting the object it replaces. That object remains the caller's
// concern.
void TcxObjectValueType::WriteBufferValue(void* A, const Variant& V) const {
  Put<void*>(A, V.AsObject());
}

void TcxObjectValueType::SaveValueToStream(const void*, TStream*) const {}

// Orders by address, which keeps equal pointers together but says nothing about the objects'
// contents. The addresses are compared as integers because < on unrelated pointers has no
// guaranteed order.
int TcxObjectValueType::CompareBufferValues(const void* A, const void* B) const {
  return Order(reinterpret_cast<uintptr_t>(Get<void*>(A)), reinterpret_cast<uintptr_t>(Get<void*>(B)));
}

// ---------------------------------------------------------------------------

void TcxValueTypeClassList::Register(TcxValueTypeClass AClass) {
  // Comparing pointers is enough, as each class's Class() returns the address of its single static
  // instance. A second registration is ignored, and the list keeps the order of registration.
  for (TcxValueTypeClass c : FItems)
    if (c == AClass) return;
  FItems.push_back(AClass);
}

void TcxValueTypeClassList::Unregister(TcxValueTypeClass AClass) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if (*it == AClass) {
      // Leaves at once after the erase, which makes the iterator invalid; Register lets in no
      // duplicates, so there is nothing more to find. A class that is not listed is ignored.
      FItems.erase(it);
      return;
    }
}

// The list is a local static, built on first call, so static initialisers in any source file can
// use it whatever order they run in.
TcxValueTypeClassList* cxGetValueTypeClassList() {
  static TcxValueTypeClassList list;
  return &list;
}

namespace {
// The variable exists for its initialiser, which registers the types at program start. A new value
// type has to be added to this list as well as to the class macros above.
const bool ValueTypesRegistered = [] {
  TcxValueTypeClassList* list = cxGetValueTypeClassList();
  for (TcxValueTypeClass c :
       {TcxStringValueType::Class(), TcxWideStringValueType::Class(), TcxSmallintValueType::Class(),
        TcxIntegerValueType::Class(), TcxWordValueType::Class(), TcxBooleanValueType::Class(),
        TcxFloatValueType::Class(), TcxCurrencyValueType::Class(), TcxDateTimeValueType::Class(),
        TcxLargeIntValueType::Class(), TcxFMTBcdValueType::Class(), TcxSQLTimeStampValueType::Class(),
        TcxVariantValueType::Class(), TcxObjectValueType::Class()})
    list->Register(c);
  return true;
}();
}  // namespace
