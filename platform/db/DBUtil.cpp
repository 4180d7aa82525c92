#include "DBUtil.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include "Collation.h"
#include "Currency.h"
#include "DateUtils.h"
#include "SysUtils.h"


String FieldTypeName(TFieldType t) {
  static const char* const names[] = {
      "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD",
      "Date", "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic",
      "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString",
      "Largeint", "ADT", "Array", "Reference", "DataSet", "OraBlob", "OraClob", "Variant",
      "Interface", "IDispatch", "Guid", "TimeStamp", "FMTBcd", "FixedWideChar", "WideMemo",
      "OraTimeStamp", "OraInterval"};
  size_t i = size_t(t);
  return i < sizeof names / sizeof names[0] ? names[i] : "Unknown";
}

String FieldTypeDisplayName(TFieldType t) { return FieldTypeName(t); }

const char* const SInvalidDateText = "(无效日期)";
const char* const SInvalidAmountText = "(无效金额)";

Variant InvalidDateVariant() { return Variant(String(SInvalidDateText)); }
Variant InvalidAmountVariant() { return Variant(String(SInvalidAmountText)); }

bool VarIsInvalidDate(const Variant& v0) {
  const Variant& v = v0.Deref();
  return v.VType() == varString && v.AsString() == SInvalidDateText;
}

bool VarIsInvalidAmount(const Variant& v0) {
  const Variant& v = v0.Deref();
  return v.VType() == varString && v.AsString() == SInvalidAmountText;
}

bool OrderInvalidValue(const Variant& a0, const Variant& b0, int& order) {
  const Variant& a = a0.Deref();
  const Variant& b = b0.Deref();
  // Only a text beside a plain value that is no text can be the case; the
  // text is looked at last (comparisons of texts are the common ones).
  auto plain = [](const Variant& v) { return !v.IsArray() && !v.IsNull() && !v.IsEmpty() && !VarIsStr(v); };
  auto invalid = [](const Variant& v) { return VarIsInvalidDate(v) || VarIsInvalidAmount(v); };
  if (a.VType() == varString && plain(b) && invalid(a)) order = 1;
  else if (b.VType() == varString && plain(a) && invalid(b)) order = -1;
  else return false;
  return true;
}

Variant DBValueToVariant(const TDBValue& v, TFieldType type) {
  const bool date = type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
  switch (v.index()) {
    case 0:
      return Variant::Null();
    case 1: {
      Int64 i = std::get<Int64>(v);
      if (StorageKindOf(type) == TStorageKind::Currency) return Variant::FromCurrencyRaw(i);
      if (type == ftLargeint || i < INT32_MIN || i > INT32_MAX) return Variant(static_cast<long long>(i));
      if (type == ftSmallint) return Variant(static_cast<int16_t>(i));
      if (type == ftWord) return Variant(static_cast<int32_t>(i));
      return Variant(static_cast<int32_t>(i));
    }
    case 2: {
      double d = std::get<double>(v);
      if (date) return Variant::FromDate(d);
      return Variant(d);
    }
    case 3:
      return Variant(std::get<bool>(v));
    default:
      if (date) return InvalidDateVariant();
      if (StorageKindOf(type) == TStorageKind::Currency) return InvalidAmountVariant();
      return Variant(std::get<String>(v));
  }
}

TDBValue VariantToDBValue(const Variant& v, TStorageKind kind) {
  if (v.IsNull() || v.IsEmpty()) return {};
  switch (kind) {
    case TStorageKind::Int:
      return v.AsInt64();
    case TStorageKind::Float:
      if (v.Kind() == varString || v.Kind() == varOleStr) {
        // Texts convert by their own rules: a date text to a date.
        return v.AsDouble();
      }
      return v.AsDouble();
    case TStorageKind::Currency:
      return v.AsCurrencyRaw();
    case TStorageKind::Bool:
      return v.AsBoolean();
    case TStorageKind::Text:
      return VarToStr(v);
    default:
      return {};
  }
}

bool NumberToFieldValue(double x, TStorageKind kind, TDBValue& value, int& side) {
  side = 0;
  switch (kind) {
    case TStorageKind::Int: {
      // 2^63 is exactly representable; anything at or above it does not fit.
      if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return false;
      double whole = std::floor(x);
      value = Int64(whole);
      if (whole != x) side = 1;
      return true;
    }
    case TStorageKind::Currency: {
      Int64 raw;
      if (!CurrencyRawFromDouble(x, raw)) return false;
      value = raw;
      // The amount as a double is the nearest double to raw / 10000: the
      // number is that amount exactly when it is the same double (an
      // amount typed as "1.2346" and read as a double is).
      double amount = double(raw) / 10000.0;
      if (x != amount) side = x > amount ? 1 : -1;
      return true;
    }
    case TStorageKind::Float:
      if (std::isnan(x)) return false;
      value = x;
      return true;
    default:
      return false;
  }
}

int DecimalTextToFieldValue(const String& text, TStorageKind kind, TDBValue& value, int& side) {
  side = 0;
  if (kind != TStorageKind::Int && kind != TStorageKind::Currency) return 0;
  const int scale = kind == TStorageKind::Currency ? 4 : 0;   // digits of the field after the point
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  auto digit = [&](size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  String digits;   // the significant digits, integer part and fraction
  long pointAt = 0;   // digits before the point
  size_t start = i;
  while (digit(i)) digits += text[i++];
  pointAt = long(digits.size());
  if (i < n && text[i] == '.') {
    ++i;
    while (digit(i)) digits += text[i++];
  }
  if (digits.empty() || i - start == 0) return 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) expNegative = text[i++] == '-';
    if (!digit(i)) return 0;
    long e = 0;
    while (digit(i)) {
      if (e < 1000000) e = e * 10 + (text[i] - '0');   // (beyond: far past any range)
      ++i;
    }
    pointAt += expNegative ? -e : e;
  }
  if (i != n) return 0;
  pointAt += scale;
  // Leading zeros count for nothing.
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  pointAt -= long(lead);
  // The whole part (in the field's units) and whether a fraction is left.
  unsigned __int128 whole = 0;
  bool fraction = false, beyond = false;
  for (long k = 0; k < long(digits.size()); ++k) {
    if (k < pointAt) {
      if (whole > (unsigned __int128)(UINT64_MAX)) beyond = true;
      else whole = whole * 10 + unsigned(digits[size_t(k)] - '0');
    } else if (digits[size_t(k)] != '0') {
      fraction = true;
    }
  }
  for (long k = long(digits.size()); k < pointAt && !beyond; ++k) {
    if (whole > (unsigned __int128)(UINT64_MAX)) beyond = true;
    else whole *= 10;
  }
  // The field value at or below the number: for a negative number with a
  // fraction, one unit further from zero.
  const unsigned __int128 limit = (unsigned __int128)(INT64_MAX) + 1;   // 2^63
  if (!beyond) {
    if (negative) beyond = whole + (fraction ? 1 : 0) > limit;
    else beyond = whole >= limit;
  }
  if (beyond) {
    side = negative ? -1 : 1;
    return 2;
  }
  Int64 v;
  if (negative) {
    unsigned __int128 m = whole + (fraction ? 1 : 0);
    v = m == limit ? INT64_MIN : -Int64(m);
  } else {
    v = Int64(whole);
  }
  value = v;
  side = fraction ? 1 : 0;
  return 1;
}

bool VariantToFieldValue(const Variant& v0, TStorageKind kind, TDBValue& value) {
  const Variant& v = v0.Deref();
  if (kind == TStorageKind::Int || kind == TStorageKind::Currency) {
    double x;
    bool number = false;
    switch (v.VType()) {
      case varSingle: case varDouble: case varDate:
        x = v.AsDouble();
        number = true;
        break;
      case varCurrency:
        if (kind == TStorageKind::Int) {
          Int64 raw = v.AsCurrencyRaw();
          if (raw % 10000 != 0) return false;
          value = raw / 10000;
          return true;
        }
        break;
      case varString: case varOleStr: {
        // Digits are read exactly: "900719925474.0993" is that amount.
        String s = VarToStr(v);
        int side;
        switch (DecimalTextToFieldValue(s, kind, value, side)) {
          case 1: return side == 0;
          case 2: return false;
          default: break;
        }
        number = TryStrToFloat(s, x);   // other texts ("True") convert as they always do
        break;
      }
      default:
        break;
    }
    if (number) {
      int side;
      return NumberToFieldValue(x, kind, value, side) && side == 0;
    }
  }
  value = VariantToDBValue(v, kind);
  // Not a number equals no value (it would otherwise compare equal to all).
  const double* d = std::get_if<double>(&value);
  return !(d && std::isnan(*d));
}

bool VarIsNullOrEmpty(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

Integer VarElementCount(const Variant& v) {
  if (!v.IsArray()) return 1;
  return v.HighBound(1) - v.LowBound(1) + 1;
}

Variant VarElement(const Variant& v, Integer i) {
  if (!v.IsArray()) return v;
  Integer lo = v.LowBound(1);
  if (lo + i > v.HighBound(1)) return Variant::Null();
  return v.GetElement(lo + i);
}

Variant VarArrayFromList(const std::vector<Variant>& items) { return VarArrayOf(items); }

// The values near a half (and those out of the fast path's range): the exact
// conversion.
bool CurrencyRawFromDoubleSlow(double v, Int64& raw) {
  if (!std::isfinite(v)) return false;
  try {
    raw = Currency(v).Raw();
    return true;
  } catch (EMathError&) {
    return false;
  }
}

std::vector<String> SplitFieldNames(const String& names) {
  std::vector<String> out;
  size_t start = 0;
  while (start <= names.size()) {
    size_t e = names.find(';', start);
    if (e == String::npos) e = names.size();
    String n = Trim(names.substr(start, e - start));
    if (!n.empty()) out.push_back(n);
    start = e + 1;
  }
  return out;
}

int CompareDBValues(const TDBValue& a, const TDBValue& b, TStorageKind kind, bool ignoreCase) {
  bool an = DBValueIsNull(a), bn = DBValueIsNull(b);
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  switch (kind) {
    case TStorageKind::Int:
    case TStorageKind::Currency: {
      // An amount column keeps the stored text of a value that is no amount
      // (TBCDField): the invalid amount, one value after every amount.
      if (a.index() != b.index()) return a.index() < b.index() ? -1 : 1;
      if (a.index() == 4) return 0;
      Int64 x = std::get<Int64>(a), y = std::get<Int64>(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TStorageKind::Float: {
      // A date column keeps the stored text of a value that is no date
      // (TDateTimeField::StoredInvalidDate): the invalid date, one value
      // after every date.
      if (a.index() != b.index()) return a.index() < b.index() ? -1 : 1;
      if (a.index() == 4) return 0;
      double x = std::get<double>(a), y = std::get<double>(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TStorageKind::Bool: {
      // False before True, as the class library orders Booleans (True is -1
      // numerically, but sorts by its ordinal).
      bool x = std::get<bool>(a), y = std::get<bool>(b);
      return x == y ? 0 : (x ? 1 : -1);
    }
    case TStorageKind::Text: {
      const String& x = std::get<String>(a);
      const String& y = std::get<String>(b);
      return ignoreCase ? AnsiCompareText(x, y) : AnsiCompareStr(x, y);
    }
    default:
      return 0;
  }
}

String DBValueToText(const TDBValue& v, TFieldType type) {
  if (DBValueIsNull(v)) return {};
  return VarToStr(DBValueToVariant(v, type));
}

namespace {
// Whether the character is one of the scripts that know no case: Chinese
// characters (with the rare extension A), their punctuation, kana and
// Hangul syllables.
bool Caseless(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF);
}
}  // namespace

String FoldCase(const String& s) {
  // ASCII and Chinese text (most names, keys and codes) fold the same
  // without the Unicode case tables: only ASCII letters change. A filter
  // folds every record's text, so this is the common case.
  String out = s;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      if (c >= 'a' && c <= 'z') out[i] = char(c - 'a' + 'A');
      continue;
    }
    // A well-formed three-byte character of a caseless script stays.
    if ((c >> 4) == 0xE && i + 2 < out.size()) {
      unsigned char c1 = static_cast<unsigned char>(out[i + 1]), c2 = static_cast<unsigned char>(out[i + 2]);
      char32_t cp = char32_t(c & 0x0F) << 12 | char32_t(c1 & 0x3F) << 6 | char32_t(c2 & 0x3F);
      if ((c1 >> 6) == 2 && (c2 >> 6) == 2 && Caseless(cp)) {
        i += 2;
        continue;
      }
    }
    return AnsiUpperCase(s);
  }
  return out;
}

namespace {
// Length in bytes of the UTF-8 character at s[i] (a stray byte is one).
size_t CharLength(const String& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return std::min(len, s.size() - i);
}
}  // namespace

bool LikeMatch(const String& text, const String& pattern, bool ignoreCase) {
  if (ignoreCase) return LikeMatch(FoldCase(text), FoldCase(pattern), false);
  const String& t = text;
  const String& p = pattern;
  // Iterative wildcard matching over whole characters, back-tracking to the
  // last star; a wildcard in the pattern is always a wildcard.
  const size_t none = String::npos;
  size_t ti = 0, pi = 0, star = none, mark = 0;
  while (ti < t.size()) {
    char pc = pi < p.size() ? p[pi] : '\0';
    if (pi < p.size() && (pc == '*' || pc == '%')) {
      star = ++pi;
      mark = ti;
      continue;
    }
    size_t tl = CharLength(t, ti);
    if (pi < p.size() && (pc == '?' || pc == '_')) {
      ti += tl;
      ++pi;
      continue;
    }
    if (pi < p.size()) {
      size_t pl = CharLength(p, pi);
      if (pl == tl && t.compare(ti, tl, p, pi, pl) == 0) {
        ti += tl;
        pi += pl;
        continue;
      }
    }
    if (star == none) return false;
    pi = star;
    mark += CharLength(t, mark);
    ti = mark;
  }
  while (pi < p.size() && (p[pi] == '*' || p[pi] == '%')) ++pi;
  return pi == p.size();
}

bool ParseJetDateLiteral(const String& text, TDateTime& value) {
  String s = Trim(text);
  size_t p = 0;
  auto number = [&](int& out, int& digits) {
    digits = 0;
    out = 0;
    while (p < s.size() && std::isdigit((unsigned char)s[p]) && digits < 5) {
      out = out * 10 + (s[p] - '0');
      ++p;
      ++digits;
    }
    return digits > 0;
  };
  auto skipBlanks = [&] { while (p < s.size() && s[p] == ' ') ++p; };
  TDateTime date = 0, time = 0;
  bool haveDate = false;
  int a, b, c, da, db, dc;
  size_t save = p;
  if (number(a, da) && p < s.size() && (s[p] == '-' || s[p] == '/')) {
    char sep = s[p++];
    if (!number(b, db) || p >= s.size() || s[p] != sep) return false;
    ++p;
    if (!number(c, dc)) return false;
    int y, m, d;
    if (da == 4) { y = a; m = b; d = c; }
    else {
      m = a; d = b; y = c;
      if (dc <= 2) y += (y < 50 ? 2000 : 1900);
    }
    if (!TryEncodeDate(Word(y), Word(m), Word(d), date)) return false;
    haveDate = true;
    skipBlanks();
  } else {
    p = save;
  }
  if (p < s.size()) {
    int h, n, sec = 0, dh, dn, ds;
    if (!number(h, dh) || p >= s.size() || s[p] != ':') return false;
    ++p;
    if (!number(n, dn)) return false;
    if (p < s.size() && s[p] == ':') {
      ++p;
      if (!number(sec, ds)) return false;
    }
    skipBlanks();
    String rest = UpperCase(s.substr(p));
    if (rest == "PM" && h < 12) h += 12;
    else if (rest == "AM" && h == 12) h = 0;
    else if (!rest.empty() && rest != "AM" && rest != "PM") return false;
    if (!TryEncodeTime(Word(h), Word(n), Word(sec), 0, time)) return false;
  } else if (!haveDate) {
    return false;
  }
  // Before 1899-12-30 the day counts back and the time of day away from
  // zero, as everywhere else dates are made.
  value = date < 0 ? date - time : date + time;
  return true;
}
