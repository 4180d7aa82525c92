// The SQL functions of Jet's dialect registered on each connection
// (RegisterJetFunctions, JetFunctions.h): Jet's functions under jet_ names
// (InStr, CStr, Mid, the conversions, Format's entry, Round, ...), the
// translation's own (jet_arith, jet_concat, jet_money and the totals of
// money, jet_amount, jet_like, jet_bound, jet_days, jet_key) and the
// collation "jet"; also how Jet writes a number as text (JetNumberText,
// JetFormat.h). How texts compare, fold, match a LIKE pattern and make
// their keys is JetText.cpp's; Format itself JetFormat.cpp's; the text that
// calls the functions is the translator's (JetSQL.cpp).
#include "JetFunctions.h"
#include <sqlite3.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include "ADODB.h"
#include "ADOSqlite.h"
#include "DBUtil.h"
#include "Currency.h"
#include "DateUtils.h"
#include "FormatSettings.h"
#include "JetFormat.h"
#include "JetInternal.h"
#include "JetText.h"
#include "SqliteBound.h"
#include "SysUtils.h"
#include "Utf8.h"

// How Jet writes a number as text: an exponent with its sign and at least
// two digits (1E+20, 1E-07).
String JetNumberText(double v) {
  String s = FloatToStr(v);
  size_t e = s.find('E');
  if (e == String::npos) return s;
  String digits = s.substr(e + 1);
  char sign = '+';
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    sign = digits[0];
    digits.erase(0, 1);
  }
  while (digits.size() < 2) digits = "0" + digits;
  return s.substr(0, e) + "E" + sign + digits;
}

namespace {

String ArgText(sqlite3_value* v) {
  const unsigned char* p = sqlite3_value_text(v);
  return p ? String(reinterpret_cast<const char*>(p), size_t(sqlite3_value_bytes(v))) : String();
}
bool ArgNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }
void ResultText(sqlite3_context* c, const String& s) {
  sqlite3_result_text(c, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

// A long loop of a function asks now and then whether the statement is to
// stop, as SQLite asks its progress handler between two operations (the
// statement's allowance spent, the watch past its ceiling).
bool StatementStops(void* db) { return StatementBeat(static_cast<sqlite3*>(db)); }
// The call stopped so: the statement ends as one SQLite interrupts.
void ResultStopped(sqlite3_context* c) {
  sqlite3_result_error(c, "interrupted", -1);
  sqlite3_result_error_code(c, SQLITE_INTERRUPT);
}

// What Jet says of an argument outside what its function takes: a negative
// count, a start before the first character, an unknown comparison.
const char* const SInvalidCall = "无效的过程调用或参数";

// A position or count a text function takes (defined with Jet's values).
Int64 CountArg(sqlite3_value* v);

// The text of an argument where SQLite keeps it (no copy).
struct TArgText {
  const char* S;
  size_t N;
  explicit TArgText(sqlite3_value* v) {
    const unsigned char* p = sqlite3_value_text(v);
    S = p ? reinterpret_cast<const char*>(p) : "";
    N = p ? size_t(sqlite3_value_bytes(v)) : 0;
  }
};

// The characters of s[0, n) (Utf8Length); `at`, when given, is set to the
// byte offset of the character of index `index` (n beyond the last).
size_t CharCount(const char* s, size_t n, size_t index = 0, size_t* at = nullptr) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++count) {
    if (at && count == index) *at = i;
    DecodeAt(s, n, i);
  }
  if (at && index >= count) *at = n;
  return count;
}

// Where `find` first stands in `text` from byte `from` on (npos: nowhere),
// asking now and then whether to stop (then `stopped`): the work of a
// search grows with the text's length times the found text's.
const size_t kNowhere = size_t(-1);
size_t FindBytes(const TArgText& text, size_t from, const TArgText& find, void* db, bool& stopped) {
  const size_t n = text.N, m = find.N;
  size_t work = 0;
  for (size_t i = from; i + m <= n;) {
    const void* hit = std::memchr(text.S + i, find.S[0], n - m + 1 - i);
    if (!hit) return kNowhere;
    const size_t at = size_t(static_cast<const char*>(hit) - text.S);
    if (std::memcmp(text.S + at, find.S, m) == 0) return at;
    work += at - i + m;
    if (work > (size_t(1) << 20)) {
      work = 0;
      if (StatementStops(db)) {
        stopped = true;
        return kNowhere;
      }
    }
    i = at + 1;
  }
  return kNowhere;
}

// InStr([start,] text, find [, compare]): the 1-based character position
// of `find` in `text` from `start` on, 0 when absent; as Jet's table has
// it, 0 for an empty text or a start beyond the text's length, and an
// empty `find` found at `start` up to just past the text's end; Null when
// a text is Null. The text comparison (1) finds what the comparison of
// texts calls equal (case and width), counting the text's own characters.
// A start before 1, a Null start and a comparison other than -1, 0, 1, 2
// are refused, as Jet refuses them. The text is searched where SQLite
// keeps it.
void FnInStr(sqlite3_context* c, int argc, sqlite3_value** argv) {
  int base = 0;
  Int64 start = 1;
  if (argc >= 3) {
    start = CountArg(argv[0]);
    if (start < 1) throw EConvertError(SInvalidCall);
    base = 1;
  }
  bool textCompare = false;
  if (argc == 4) {
    if (ArgNull(argv[3])) throw EConvertError("无效使用 Null: 比较方式是 Null");
    Int64 compare = CountArg(argv[3]);
    if (compare < -1 || compare > 2) throw EConvertError(SInvalidCall);
    textCompare = compare == 1;
  }
  if (ArgNull(argv[base]) || ArgNull(argv[base + 1])) { sqlite3_result_null(c); return; }
  const TArgText s(argv[base]), f(argv[base + 1]);
  void* db = sqlite3_context_db_handle(c);
  if (s.N == 0) { sqlite3_result_int(c, 0); return; }
  if (f.N == 0) {
    sqlite3_result_int64(c, size_t(start) <= CharCount(s.S, s.N) + 1 ? start : 0);
    return;
  }
  if (textCompare) {
    // Both texts' characters folded as the search reads them (JetFoldChar),
    // from the start's character on.
    size_t i = 0, pos = 0;
    for (; pos + 1 < size_t(start) && i < s.N; ++pos) DecodeAt(s.S, s.N, i);
    if (pos + 1 < size_t(start) || i >= s.N) { sqlite3_result_int(c, 0); return; }
    size_t first = 0;
    const char32_t lead = JetFoldChar(DecodeAt(f.S, f.N, first));
    size_t work = 0;
    for (; i < s.N; ++pos) {
      size_t j = i, k = 0;
      bool same = JetFoldChar(DecodeAt(s.S, s.N, j)) == lead;
      const size_t next = j;
      for (k = first; same && k < f.N && j < s.N;)
        same = JetFoldChar(DecodeAt(s.S, s.N, j)) == JetFoldChar(DecodeAt(f.S, f.N, k));
      if (same && k >= f.N) {
        sqlite3_result_int64(c, Int64(pos + 1));
        return;
      }
      // (The text ran out before the found text did: found nowhere further
      // on.)
      if (same) break;
      work += j - i;
      if (work > (size_t(1) << 20)) {
        work = 0;
        if (StatementStops(db)) { ResultStopped(c); return; }
      }
      i = next;
    }
    sqlite3_result_int(c, 0);
    return;
  }
  size_t from = 0;
  if (size_t(start) > CharCount(s.S, s.N, size_t(start - 1), &from)) { sqlite3_result_int(c, 0); return; }
  bool stopped = false;
  const size_t p = FindBytes(s, from, f, db, stopped);
  if (stopped) ResultStopped(c);
  else sqlite3_result_int64(c, p == kNowhere ? 0 : Int64(CharCount(s.S, p) + 1));
}

void FnCStr(sqlite3_context* c, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(c); return;
    case SQLITE_INTEGER: ResultText(c, IntToStr(sqlite3_value_int64(argv[0]))); return;
    case SQLITE_FLOAT: ResultText(c, JetNumberText(sqlite3_value_double(argv[0]))); return;
    default: ResultText(c, ArgText(argv[0])); return;
  }
}

void FnIIf(sqlite3_context* c, int, sqlite3_value** argv) {
  bool cond = !ArgNull(argv[0]) && sqlite3_value_double(argv[0]) != 0;
  sqlite3_result_value(c, argv[cond ? 1 : 2]);
}

void FnLen(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  sqlite3_result_int64(c, Int64(Utf8Length(ArgText(argv[0]))));
}

// Characters [from, from + count) of a text, by whole characters.
String Chars(const String& s, Int64 from, Int64 count) {
  size_t len = Utf8Length(s);
  if (from < 0) from = 0;
  if (size_t(from) >= len || count <= 0) return {};
  size_t a = Utf8CharOffset(s, size_t(from));
  size_t b = size_t(from + count) >= len ? s.size() : Utf8CharOffset(s, size_t(from + count));
  return s.substr(a, b - a);
}

// Mid, Left and Right take their counts before they look at the text: a
// negative count (or a start before 1) is refused even of Null.
void FnMid(sqlite3_context* c, int argc, sqlite3_value** argv) {
  Int64 start = CountArg(argv[1]);
  if (start < 1) throw EConvertError(SInvalidCall);
  Int64 count = argc >= 3 ? CountArg(argv[2]) : INT32_MAX;
  if (count < 0) throw EConvertError(SInvalidCall);
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  ResultText(c, Chars(ArgText(argv[0]), start - 1, count));
}

void FnLeft(sqlite3_context* c, int, sqlite3_value** argv) {
  Int64 n = CountArg(argv[1]);
  if (n < 0) throw EConvertError(SInvalidCall);
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  ResultText(c, Chars(ArgText(argv[0]), 0, n));
}

void FnRight(sqlite3_context* c, int, sqlite3_value** argv) {
  Int64 n = CountArg(argv[1]);
  if (n < 0) throw EConvertError(SInvalidCall);
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  String s = ArgText(argv[0]);
  Int64 len = Int64(Utf8Length(s));
  ResultText(c, Chars(s, std::max<Int64>(0, len - n), n));
}

// UCase and LCase change each character into one character (Len(UCase(s))
// is Len(s)): ß, whose upper case is two letters, stays ß.
void FnUCase(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  ResultText(c, JetUpperCase(ArgText(argv[0])));
}
void FnLCase(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  ResultText(c, JetLowerCase(ArgText(argv[0])));
}
void FnNow(sqlite3_context* c, int, sqlite3_value**) { ResultText(c, DateTimeToISO(Now())); }
void FnDate(sqlite3_context* c, int, sqlite3_value**) { ResultText(c, DateTimeToISO(Date())); }
void FnNz(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (!ArgNull(argv[0])) sqlite3_result_value(c, argv[0]);
  else if (argc > 1) sqlite3_result_value(c, argv[1]);
  else sqlite3_result_int(c, 0);
}
// The number a conversion (CInt, CLng, CDbl, CCur) takes: a text must read
// as a number as Jet reads it (JetReadNumber), else it is Jet's "type
// mismatch"; a date's storage text, which reaches the function where the
// translation could not tell a date, is its day number.
double ConvertedNumber(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    default: break;
  }
  String s = ArgText(v);
  TDateTime d;
  if (s.size() == 19 && ISOToDateTime(s, d)) return d;
  double x;
  if (!JetReadNumber(s, x)) throw EConvertError("类型不匹配: '" + s + "' 不是数字");
  return x;
}

// The text a conversion reads its number from: a text that is not a date's
// storage form (a date is its day number, ConvertedNumber).
bool ConvertedText(sqlite3_value* v, String& s) {
  const int type = sqlite3_value_type(v);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT || type == SQLITE_NULL) return false;
  s = ArgText(v);
  TDateTime d;
  return !(s.size() == 19 && ISOToDateTime(s, d));
}

// A text's number beyond the range of a conversion (`range` names it):
// the error says the number read, as Jet writes it.
[[noreturn]] void TextOverflows(const String& s, const String& range) {
  double x = 0;
  JetReadNumber(s, x);   // (beyond a double, it says so itself)
  throw EConvertError("溢出: " + JetNumberText(x) + " 超出" + range + " 的范围");
}

// A text's number from its own digits, times 10^scale, rounded half to
// even (JetReadScaled).
Int64 ScaledText(const String& s, int scale, const String& range) {
  Int64 v = 0;
  switch (JetReadScaled(s, scale, v)) {
    case TJetRead::NoNumber: throw EConvertError("类型不匹配: '" + s + "' 不是数字");
    case TJetRead::Overflow: TextOverflows(s, range);
    case TJetRead::Read: break;
  }
  return v;
}

// CInt and CLng: the nearest whole number (ties to even), within the range
// of the Jet type; beyond it the conversion overflows, as Jet's does. A
// text is rounded from its own digits ('2.5000000000000001' is above the
// half, though its nearest double is not).
template <Int64 Lo, Int64 Hi>
void FnCWhole(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  const char* range = Lo == -32768 ? "整型 (Integer)" : "长整型 (Long)";
  String text;
  if (ConvertedText(argv[0], text)) {
    Int64 i = ScaledText(text, 0, range);
    if (i < Lo || i > Hi) TextOverflows(text, range);
    sqlite3_result_int64(c, i);
    return;
  }
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
    Int64 i = sqlite3_value_int64(argv[0]);
    if (i < Lo || i > Hi) throw EConvertError("溢出: " + IntToStr(i) + " 超出" + range + " 的范围");
    sqlite3_result_int64(c, i);
    return;
  }
  double x = ConvertedNumber(argv[0]);
  double v = std::nearbyint(x);
  if (!(v >= double(Lo) && v <= double(Hi)))
    throw EConvertError("溢出: " + JetNumberText(x) + " 超出" + range + " 的范围");
  sqlite3_result_int64(c, Int64(v));
}
void FnCDbl(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  sqlite3_result_double(c, ConvertedNumber(argv[0]));
}
// An amount of money as a function's value: the double nearest to it. For
// another money function of the translation (the functions' _exact forms)
// the amount itself, where its double would not read back as it (from
// 2^50 ten-thousandths on): its digits, as a text, which an amount of
// money read from a text keeps (MoneyOf).
template <bool Exact>
void ResultMoney(sqlite3_context* c, Currency m) {
  const Int64 raw = m.Raw(), limit = Int64(1) << 50;
  if (!Exact || (raw > -limit && raw < limit)) {
    sqlite3_result_double(c, m.ToDouble());
    return;
  }
  const UInt64 a = raw < 0 ? UInt64(0) - UInt64(raw) : UInt64(raw);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%llu%c%04llu", raw < 0 ? "-" : "", static_cast<unsigned long long>(a / 10000),
                FormatSettings().DecimalSeparator, static_cast<unsigned long long>(a % 10000));
  ResultText(c, buf);
}

// CCur: an amount of money, a text's read from its own digits (through a
// double, '922337203685477.5807', the largest amount, would overflow, and
// a text of more than 15 digits be rounded twice).
template <bool Exact>
void FnCCur(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  const char* range = "货币型 (Currency)";
  String text;
  Currency cur;
  if (ConvertedText(argv[0], text)) {
    cur = Currency::FromRaw(ScaledText(text, 4, range));
  } else {
    double v = ConvertedNumber(argv[0]);
    try {
      cur = Currency(v);
    } catch (EMathError&) {
      throw EConvertError("溢出: " + JetNumberText(v) + " 超出" + range + " 的范围");
    }
  }
  ResultMoney<Exact>(c, cur);
}
// Format(value [, picture]): Jet's Format (JetFormat.h). A date's storage
// text is a date. (jet_format_money: an amount of money, with all its
// digits; below.)
void FormatValue(sqlite3_context* c, int argc, sqlite3_value** argv, const TJetFormatValue& v) {
  if (argc > 1 && ArgNull(argv[1])) throw EConvertError("无效使用 Null: Format 的格式是 Null");
  String out;
  if (JetFormat(v, argc > 1 ? ArgText(argv[1]) : String(), out)) ResultText(c, out);
  else sqlite3_result_null(c);
}
void FnFormat(sqlite3_context* c, int argc, sqlite3_value** argv) {
  TJetFormatValue v;
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: break;
    case SQLITE_INTEGER:
      v.K = TJetFormatValue::Whole;
      v.I = sqlite3_value_int64(argv[0]);
      break;
    case SQLITE_FLOAT:
      v.K = TJetFormatValue::Real;
      v.D = sqlite3_value_double(argv[0]);
      break;
    default: {
      v.S = ArgText(argv[0]);
      TDateTime d = 0;
      v.K = ISOToDateTime(v.S, d) ? TJetFormatValue::Date : TJetFormatValue::Text;
      v.D = d;
      break;
    }
  }
  FormatValue(c, argc, argv, v);
}

// The operands of Jet's operators as the values of one row show them: a
// date is known by its declared kind (the hint), never by its text alone.
struct JetValue {
  enum Kind { Null, Whole, Real, Text, Date } K = Null;
  Int64 I = 0;
  double D = 0;
  String S;
};

JetValue ValueOf(sqlite3_value* v, bool date) {
  JetValue r;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return r;
    case SQLITE_INTEGER:
      r.K = JetValue::Whole;
      r.I = sqlite3_value_int64(v);
      r.D = double(r.I);
      return r;
    case SQLITE_FLOAT:
      r.K = JetValue::Real;
      r.D = sqlite3_value_double(v);
      // A date between -1 and 0 is kept as its day number.
      if (date && DateStoredAsDayNumber(r.D)) r.K = JetValue::Date;
      return r;
    default:
      r.S = ArgText(v);
      r.K = JetValue::Text;
      if (date) {
        TDateTime d;
        if (ISOToDateTime(r.S, d)) {
          r.K = JetValue::Date;
          r.D = d;
        }
      }
      return r;
  }
}

// A number from an operand: a text must read as one, as in Jet.
double NumberOf(const JetValue& v) {
  if (v.K != JetValue::Text) return v.D;
  double x;
  if (!JetReadNumber(v.S, x)) throw EConvertError("类型不匹配: '" + v.S + "' 不是数字");
  return x;
}

String TextOf(const JetValue& v) {
  switch (v.K) {
    case JetValue::Null: return String();
    case JetValue::Whole: return IntToStr(v.I);
    case JetValue::Real: return JetNumberText(v.D);
    case JetValue::Date: return DateTimeToStr(v.D);
    default: return v.S;
  }
}

// Whole numbers for \ and Mod: rounded half to even, as Jet rounds them.
Int64 WholeOf(const JetValue& v) {
  if (v.K == JetValue::Whole) return v.I;
  double x = std::nearbyint(NumberOf(v));
  if (!(x >= -9.2e18 && x <= 9.2e18)) throw EConvertError("溢出");
  return Int64(x);
}

// A position or count a text function takes: Jet's Long, a number rounded
// half to even (a text must read as one); Null is no count.
Int64 CountArg(sqlite3_value* v) {
  if (ArgNull(v)) throw EConvertError("无效使用 Null: 位置或长度是 Null");
  Int64 n = WholeOf(ValueOf(v, true));
  if (n < INT32_MIN || n > INT32_MAX) throw EConvertError("溢出: " + IntToStr(n) + " 超出长整型 (Long) 的范围");
  return n;
}

// One step of Jet's arithmetic: + - * / \ M(od) ^. Null on either side is
// Null; "+" of two texts joins them; a date plus or minus days is a date,
// a date minus a date is days.
JetValue ArithStep(char o, const JetValue& a, const JetValue& b) {
  JetValue r;
  if (a.K == JetValue::Null || b.K == JetValue::Null) return r;
  if (o == '+' && a.K == JetValue::Text && b.K == JetValue::Text) {
    r.K = JetValue::Text;
    r.S = a.S + b.S;
    return r;
  }
  bool ad = a.K == JetValue::Date, bd = b.K == JetValue::Date;
  if (a.K == JetValue::Whole && b.K == JetValue::Whole && (o == '+' || o == '-' || o == '*')) {
    Int64 w;
    bool overflow = o == '+' ? __builtin_add_overflow(a.I, b.I, &w)
                  : o == '-' ? __builtin_sub_overflow(a.I, b.I, &w)
                             : __builtin_mul_overflow(a.I, b.I, &w);
    if (!overflow) {
      r.K = JetValue::Whole;
      r.I = w;
      r.D = double(w);
      return r;
    }
  }
  if (o == '\\' || o == 'M') {
    Int64 x = WholeOf(a), y = WholeOf(b);
    if (y == 0) throw EZeroDivide("除数为零");
    if (x == INT64_MIN && y == -1) throw EConvertError("溢出");
    r.K = JetValue::Whole;
    r.I = o == 'M' ? x % y : x / y;
    r.D = double(r.I);
    return r;
  }
  double x = NumberOf(a), y = NumberOf(b), v;
  bool date = false;
  switch (o) {
    case '+': v = x + y; date = ad || bd; break;
    case '-': v = x - y; date = ad != bd; break;
    case '*': v = x * y; break;
    case '/':
      if (y == 0) throw EZeroDivide("除数为零");
      v = x / y;
      break;
    case '^': v = std::pow(x, y); break;
    default: throw EConvertError(String("Unknown operator ") + o);
  }
  if (date) {
    char buf[20];
    if (!DateTimeToStorageForm(v, buf)) throw EConvertError("溢出: 日期超出 0001-01-01 到 9999-12-31 的范围");
    r.K = JetValue::Date;
  } else {
    if (!std::isfinite(v)) throw EConvertError("溢出");
    r.K = JetValue::Real;
  }
  r.D = v;
  return r;
}

void ResultValue(sqlite3_context* c, const JetValue& v) {
  switch (v.K) {
    case JetValue::Null: sqlite3_result_null(c); return;
    case JetValue::Whole: sqlite3_result_int64(c, v.I); return;
    case JetValue::Real: sqlite3_result_double(c, v.D); return;
    case JetValue::Text: ResultText(c, v.S); return;
    case JetValue::Date: {
      // (A date between -1 and 0 as its day number, as the file keeps it.)
      if (DateStoredAsDayNumber(v.D)) {
        sqlite3_result_double(c, v.D);
        return;
      }
      char buf[20];
      if (!DateTimeToStorageForm(v.D, buf)) throw EConvertError("溢出: 日期超出 0001-01-01 到 9999-12-31 的范围");
      sqlite3_result_text(c, buf, 19, SQLITE_TRANSIENT);
      return;
    }
  }
}

// jet_number(text): a number literal read as the double nearest to it.
void FnNumber(sqlite3_context* c, int, sqlite3_value** argv) {
  sqlite3_result_double(c, std::strtod(ArgText(argv[0]).c_str(), nullptr));
}

// jet_num(x): the value of SQLite's own arithmetic on numbers, where a
// result beyond the range of a double is Jet's overflow, not infinity.
void FnNum(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT && !std::isfinite(sqlite3_value_double(argv[0])))
    throw EConvertError("溢出");
  sqlite3_result_value(c, argv[0]);
}

// An operand of jet_money: Null, a whole number, an amount of money (Jet's
// Currency: a whole number of ten-thousandths), or a Double (any other
// number, a text read as one).
struct MoneyValue {
  enum Kind { Null, Whole, Money, Real } K = Null;
  Int64 I = 0;
  Currency M;
  double D = 0;
  double AsDouble() const { return K == Money ? M.ToDouble() : K == Whole ? double(I) : D; }
};

const char* const SMoneyRange = "溢出: 超出货币型 (Currency) 的范围";
const char* const SBlobIsNoAmount = "类型不匹配: 二进制数据不是金额";
// Between a Jet function's name and what it refused: "CLng 函数: 溢出: ...".
const char* const SJetFunctionSays = " 函数: ";

// An amount of money a stored value stands for (a CURRENCY column holds it
// as the double nearest to it, or as a whole number).
template <class T>
Currency MoneyFrom(T v) {
  try {
    return Currency(v);
  } catch (EMathError&) {
    throw EConvertError(SMoneyRange);
  }
}

// The amount a text in the place of an amount stands for (a database tool
// wrote '1,234.5' into a money column): read from its own digits, as
// every reading of an amount reads it (an operator, a total, a comparison,
// a sort, the dataset's field). A text that is no number, and a blob, are
// no amount.
Currency AmountOfText(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_BLOB) throw EConvertError(SBlobIsNoAmount);
  return Currency::FromRaw(ScaledText(ArgText(v), 4, "货币型 (Currency)"));
}

MoneyValue MoneyOf(sqlite3_value* v, bool money) {
  MoneyValue r;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return r;
    case SQLITE_INTEGER:
      r.I = sqlite3_value_int64(v);
      r.K = MoneyValue::Whole;
      break;
    case SQLITE_FLOAT:
      r.D = sqlite3_value_double(v);
      r.K = MoneyValue::Real;
      break;
    default:
      if (!money) {
        r.D = NumberOf(ValueOf(v, false));
        r.K = MoneyValue::Real;
        return r;
      }
      r.M = AmountOfText(v);
      r.K = MoneyValue::Money;
      return r;
  }
  if (money) {
    r.M = r.K == MoneyValue::Whole ? MoneyFrom(r.I) : MoneyFrom(r.D);
    r.K = MoneyValue::Money;
  }
  return r;
}

// One step of + - * where an amount of money takes part: money with money
// or with a whole number is money, exact (a product of two amounts rounded
// half to even at the fourth decimal, as Jet rounds it); with a Double the
// result is a Double.
MoneyValue MoneyStep(char o, const MoneyValue& a, const MoneyValue& b) {
  MoneyValue r;
  if (a.K == MoneyValue::Null || b.K == MoneyValue::Null) return r;
  if (a.K == MoneyValue::Real || b.K == MoneyValue::Real) {
    double x = a.AsDouble(), y = b.AsDouble();
    r.D = o == '+' ? x + y : o == '-' ? x - y : x * y;
    if (!std::isfinite(r.D)) throw EConvertError("溢出");
    r.K = MoneyValue::Real;
    return r;
  }
  if (a.K == MoneyValue::Whole && b.K == MoneyValue::Whole) {
    bool overflow = o == '+' ? __builtin_add_overflow(a.I, b.I, &r.I)
                  : o == '-' ? __builtin_sub_overflow(a.I, b.I, &r.I)
                             : __builtin_mul_overflow(a.I, b.I, &r.I);
    r.K = MoneyValue::Whole;
    if (overflow) {
      double x = double(a.I), y = double(b.I);
      r.D = o == '+' ? x + y : o == '-' ? x - y : x * y;
      r.K = MoneyValue::Real;
    }
    return r;
  }
  Currency x = a.K == MoneyValue::Money ? a.M : MoneyFrom(a.I), y = b.K == MoneyValue::Money ? b.M : MoneyFrom(b.I);
  try {
    r.M = o == '+' ? x + y : o == '-' ? x - y : x * y;
  } catch (EMathError&) {
    throw EConvertError(SMoneyRange);
  }
  r.K = MoneyValue::Money;
  return r;
}

// jet_money(a, op1, b, op2, c, ..., money): ((a op1 b) op2 c) ... for the
// operators + - *, where bit i of `money` says operand i is an amount of
// money. (jet_money_exact: the same, its amount for another money
// function, ResultMoney.)
template <bool Exact>
void FnMoney(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (argc < 4 || argc % 2 != 0) throw EConvertError("jet_money 的参数个数不对");
  Int64 money = sqlite3_value_int64(argv[argc - 1]);
  MoneyValue acc = MoneyOf(argv[0], money & 1);
  for (int i = 1; i < argc / 2; ++i) {
    const unsigned char* op = sqlite3_value_text(argv[2 * i - 1]);
    acc = MoneyStep(op ? char(op[0]) : '?', acc, MoneyOf(argv[2 * i], (money >> i) & 1));
  }
  switch (acc.K) {
    case MoneyValue::Null: sqlite3_result_null(c); return;
    case MoneyValue::Whole: sqlite3_result_int64(c, acc.I); return;
    case MoneyValue::Money: ResultMoney<Exact>(c, acc.M); return;
    case MoneyValue::Real: sqlite3_result_double(c, acc.D); return;
  }
}

// jet_money_text(amount): an amount of money as Jet writes a Currency, with
// all its digits (CStr of an amount, an amount joined by &); Null for Null.
// (Also as CStr's, jet_cstr_money.)
void FnMoneyText(sqlite3_context* c, int, sqlite3_value** argv) {
  const MoneyValue m = MoneyOf(argv[0], true);
  if (m.K == MoneyValue::Null) sqlite3_result_null(c);
  else ResultText(c, CurrToStr(m.M));
}

// jet_amount(value): what a money column's value is read as wherever it
// is computed with, compared or sorted: a number as it is stored, a text
// the amount of its digits (the double nearest to it), refused where it
// is none, as a blob is.
// A number beyond the range of money (a tool's REAL 1E+20) is no amount
// either: refused here as everywhere else it is read.
void FnAmount(sqlite3_context* c, int, sqlite3_value** argv) {
  switch (sqlite3_value_type(argv[0])) {
    case SQLITE_TEXT:
    case SQLITE_BLOB: sqlite3_result_double(c, AmountOfText(argv[0]).ToDouble()); return;
    case SQLITE_FLOAT: MoneyFrom(sqlite3_value_double(argv[0])); break;
    case SQLITE_INTEGER: MoneyFrom(sqlite3_value_int64(argv[0])); break;
    default: break;
  }
  sqlite3_result_value(c, argv[0]);
}

// jet_format_money(amount [, picture]): Format of an amount of money, with
// all its digits.
void FnFormatMoney(sqlite3_context* c, int argc, sqlite3_value** argv) {
  const MoneyValue m = MoneyOf(argv[0], true);
  TJetFormatValue v;
  if (m.K != MoneyValue::Null) {
    v.K = TJetFormatValue::Money;
    v.I = m.M.Raw();
  }
  FormatValue(c, argc, argv, v);
}

// jet_money_sum(amount) and jet_money_avg(amount): Sum and Avg of amounts
// of money, exact (also as window functions); Null when no amount is
// given. The total is kept in 128 bits: an average of amounts is always
// an amount, and a sum beyond the range of money is refused however the
// amounts come and go in a window.
struct MoneyTotal {
  __int128 Total;   // in ten-thousandths
  Int64 Count;
};

// The error of Jet's aggregate `name` (Sum, Avg: the name the text says).
void MoneyTotalError(sqlite3_context* c, const char* name, const String& message) {
  String text = String(name) + SJetFunctionSays + message;
  sqlite3_result_error(c, text.data(), int(text.size()));
}

template <const char* Name>
void MoneyTotalAdd(sqlite3_context* c, sqlite3_value* v, bool add) {
  auto* sum = static_cast<MoneyTotal*>(sqlite3_aggregate_context(c, sizeof(MoneyTotal)));
  if (!sum) {
    sqlite3_result_error_nomem(c);
    return;
  }
  if (sqlite3_value_type(v) == SQLITE_NULL) return;
  try {
    const Int64 raw = MoneyOf(v, true).M.Raw();
    sum->Total += add ? raw : -__int128(raw);
    sum->Count += add ? 1 : -1;
  } catch (Exception& e) {
    MoneyTotalError(c, Name, e.Message());
  }
}
template <const char* Name>
void MoneyTotalStep(sqlite3_context* c, int, sqlite3_value** argv) {
  MoneyTotalAdd<Name>(c, argv[0], true);
}
template <const char* Name>
void MoneyTotalInverse(sqlite3_context* c, int, sqlite3_value** argv) {
  MoneyTotalAdd<Name>(c, argv[0], false);
}
constexpr char kSum[] = "Sum";
constexpr char kAvg[] = "Avg";
template <bool Exact>
void MoneySumValue(sqlite3_context* c) {
  auto* sum = static_cast<MoneyTotal*>(sqlite3_aggregate_context(c, 0));
  if (!sum || sum->Count == 0)
    sqlite3_result_null(c);
  else if (sum->Total < INT64_MIN || sum->Total > INT64_MAX)
    MoneyTotalError(c, kSum, SMoneyRange);
  else
    ResultMoney<Exact>(c, Currency::FromRaw(Int64(sum->Total)));
}
// The average rounded half to even at the fourth decimal, as an amount of
// money is.
template <bool Exact>
void MoneyAvgValue(sqlite3_context* c) {
  auto* sum = static_cast<MoneyTotal*>(sqlite3_aggregate_context(c, 0));
  if (!sum || sum->Count == 0) {
    sqlite3_result_null(c);
    return;
  }
  const __int128 n = sum->Count, q = sum->Total / n, r = sum->Total % n;
  const __int128 twice = 2 * (r < 0 ? -r : r);
  Int64 avg = Int64(q);
  if (twice > n || (twice == n && (avg & 1))) avg += sum->Total < 0 ? -1 : 1;
  ResultMoney<Exact>(c, Currency::FromRaw(avg));
}

// jet_arith(a, op1, b, op2, c, ..., dates [, days]): ((a op1 b) op2 c) ...
// with Jet's meaning, each op one of + - * / \ M(od) ^; bit i of `dates`
// says operand i is a date (its text the storage form); bit i of `days`,
// that it is a date given as its day number (a date IIf or Nz chose among
// computed ones: a storage text would say 1899-12-30 06:00 for both 0.25
// and -0.25).
// (jet_arith_days: the same, the date it computes given as its day number,
// for a comparison with a number and for IIf and Nz.)
// The day number of a date column's text as a view of the file reads it
// (the SQLite the translator writes there: Translator::DaysOf), so that an
// expression answers alike in a query and in a view: the day of its first
// ten characters as SQLite's julianday reads them (a day past the month's
// end, '2024-02-30', carries into the next month), and the time as the two
// characters each at the places of the hours, minutes and seconds read as
// SQLite reads a text as a number ('24:00:00' is the next day; a fraction of
// a second is not read), counted away from zero before 1899-12-30. False
// where the first ten characters are no date.
bool StoredDateDays(const String& s, double& days) {
  // The characters (not bytes) from `first` (0-based), `count` of them.
  auto chars = [&](size_t first, size_t count) {
    size_t at = 0, n = 0;
    while (at < s.size() && n < first) {
      at += 1;
      while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
      ++n;
    }
    size_t end = at;
    for (n = 0; end < s.size() && n < count; ++n) {
      end += 1;
      while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
    }
    return s.substr(at, end - at);
  };
  const String day = chars(0, 10);
  auto digits = [&](size_t at, size_t n, int& out) {
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (day[i] < '0' || day[i] > '9') return false;
      out = out * 10 + (day[i] - '0');
    }
    return true;
  };
  int y, m, d;
  if (day.size() != 10 || !digits(0, 4, y) || day[4] != '-' || !digits(5, 2, m) || day[7] != '-' || !digits(8, 2, d) ||
      m < 1 || m > 12 || d < 1 || d > 31)
    return false;
  // (SQLite's computeJD, in its own steps.)
  int Y = y, M = m;
  if (M <= 2) {
    Y--;
    M += 12;
  }
  const int A = Y / 100, B = 2 - A + (A / 4);
  const int X1 = 36525 * (Y + 4716) / 100, X2 = 306001 * (M + 1) / 10000;
  const double jd = double(int64_t((X1 + X2 + d + B - 1524.5) * 86400000)) / 86400000.0;
  auto number = [&](size_t first) { return std::strtod(chars(first, 2).c_str(), nullptr); };
  const double time = (number(11) * 3600 + number(14) * 60 + number(17)) / 86400.0;
  const bool before = s.compare(0, String::npos, "1899-12-30") < 0;
  days = jd - 2415018.5 + (before ? -time : time);
  return true;
}

template <bool Days>
void FnArith(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (argc < 4) throw EConvertError("jet_arith 的参数个数不对");
  const bool withDays = argc % 2 != 0;
  const Int64 dates = sqlite3_value_int64(argv[argc - 1 - (withDays ? 1 : 0)]);
  const Int64 days = withDays ? sqlite3_value_int64(argv[argc - 1]) : 0;
  const int operands = argc / 2;
  // An operand as its value: a day number given for a date is that date.
  auto operand = [&](int i) {
    JetValue v = ValueOf(argv[2 * i], (dates >> i) & 1);
    if (((days >> i) & 1) && (v.K == JetValue::Whole || v.K == JetValue::Real)) v.K = JetValue::Date;
    // A date as a view of the file reads it: its text so (a tool's
    // '24:00:00', '2024-02-30', a fraction of a second), a number a tool
    // wrote as its day number.
    if ((dates >> i) & 1) {
      double d;
      if (sqlite3_value_type(argv[2 * i]) == SQLITE_TEXT && StoredDateDays(ArgText(argv[2 * i]), d)) {
        v.K = JetValue::Date;
        v.D = d;
      } else if (v.K == JetValue::Whole || v.K == JetValue::Real) {
        v.K = JetValue::Date;
      }
    }
    return v;
  };
  JetValue acc = operand(0);
  for (int i = 1; i < operands; ++i) {
    String op = ArgText(argv[2 * i - 1]);
    acc = ArithStep(op.empty() ? '?' : op[0], acc, operand(i));
  }
  if (Days && acc.K == JetValue::Date) sqlite3_result_double(c, acc.D);
  else ResultValue(c, acc);
}

// jet_concat(a, b, ..., dates): a & b & ... A Null operand is "", all of
// them Null is Null; numbers and dates are written as Jet writes them.
void FnConcat(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (argc < 3) throw EConvertError("jet_concat 的参数个数不对");
  Int64 dates = sqlite3_value_int64(argv[argc - 1]);
  String out;
  bool any = false;
  for (int i = 0; i + 1 < argc; ++i) {
    JetValue v = ValueOf(argv[i], (dates >> i) & 1);
    if (v.K == JetValue::Null) continue;
    any = true;
    out += TextOf(v);
  }
  if (!any) sqlite3_result_null(c);
  else ResultText(c, out);
}

// jet_bound(text, which): bounds in the file's own (binary) order around
// the texts the collation places so against `text`, which an index of the
// column reads:
//   0  below every text equal to it or above it: its fixed prefix
//      (JetFixedPrefix; a text the collation places above it begins with
//      the prefix or is above it byte for byte, since no character folds
//      from below a character of the prefix to above it);
//   1  above every text equal to it: the least text above every text that
//      begins with the prefix (the prefix with its last byte raised; above
//      every text at all, an empty blob: a stray byte 0xFF may follow it);
//   2  above every text equal to it or below it: the same for its leading
//      ASCII characters below "A" (digits, blanks, signs), which no other
//      character folds to or below (letters fold to capitals, full-width
//      letters to ASCII ones, "ａ" comes before "中" as "A");
//   3, 4  below and above every value equal to it in a column whose type
//      may read texts as numbers (a column of no kind the program knows):
//      for a text of digits, as 0 and 1 (the column reads the bounds as the
//      text is read, as numbers where it reads it as one: the least number
//      above is read of the text with its last digit raised, or the text
//      stays one, above every number); any other text may be read as a
//      number no such bound holds ('1e3', '-5'): no bound at all (minus
//      infinity, an empty blob).
void FnBound(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  String s = ArgText(argv[0]);
  int which = sqlite3_value_int(argv[1]);
  if (which == 3 || which == 4) {
    const bool digits =
        !s.empty() && std::all_of(s.begin(), s.end(), [](char d) { return d >= '0' && d <= '9'; });
    if (!digits) {
      if (which == 3) sqlite3_result_double(c, -HUGE_VAL);
      else sqlite3_result_zeroblob(c, 0);
      return;
    }
    which -= 3;
  }
  if (which == 2) {
    size_t n = 0;
    while (n < s.size() && static_cast<unsigned char>(s[n]) < 'A') ++n;
    s.resize(n);
  } else {
    s.resize(JetFixedPrefix(s.data(), s.size()));
  }
  if (which) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) == 0xFF) s.pop_back();
    if (s.empty()) {
      sqlite3_result_zeroblob(c, 0);
      return;
    }
    s.back() = char(static_cast<unsigned char>(s.back()) + 1);
  }
  ResultText(c, s);
}

// jet_days(value): a date's day number (a date's storage text); other
// values as they are.
void FnDays(sqlite3_context* c, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    TDateTime d;
    if (ISOToDateTime(ArgText(argv[0]), d)) {
      sqlite3_result_double(c, d);
      return;
    }
  }
  sqlite3_result_value(c, argv[0]);
}

// jet_date_bound(date, which): a bound an index of a date column reads,
// beyond which no date of a day number above the date's (which 0: column
// >= bound) or below it (1: column <= bound) lies. From day 0 on the dates
// kept as texts sort as their day numbers, and every number (the file
// keeps a date between -1 and 0 as its day number) sorts before every
// text: a date from day 0 on bounds itself; below it, the dates above
// it have no bound below (minus infinity), those below it none beyond
// 1899-12-30. (A day number from day 0 on, which no date of the file is
// kept as, bounds nothing: minus infinity or an empty blob, which sorts
// after every text.)
void FnDateBound(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  const bool below = sqlite3_value_int(argv[1]) != 0;
  TDateTime d = 0;
  const bool text = sqlite3_value_type(argv[0]) == SQLITE_TEXT && ISOToDateTime(ArgText(argv[0]), d);
  if (text && d >= 0) sqlite3_result_value(c, argv[0]);
  else if (!below) sqlite3_result_double(c, -HUGE_VAL);
  else if (text || sqlite3_value_double(argv[0]) < 0) ResultText(c, "1899-12-30 00:00:00");
  else sqlite3_result_zeroblob(c, 0);
}

// jet_like(value, pattern): Null when either is Null. The folded pattern
// is kept with the statement while the pattern stays the same (a literal).
// A pattern is held to the length SQLite holds its own LIKE's to on the
// connection (a longer one fails in SQLite's words); a text or blob is
// matched where SQLite keeps it.
void FnLike(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0]) || ArgNull(argv[1])) { sqlite3_result_null(c); return; }
  sqlite3* db = sqlite3_context_db_handle(c);
  auto* pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(c, 1));
  LikePattern once;
  if (!pattern) {
    if (sqlite3_value_bytes(argv[1]) > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
      sqlite3_result_error(c, "LIKE or GLOB pattern too complex", -1);
      return;
    }
    pattern = new LikePattern(FoldLikePattern(ArgText(argv[1])));
    sqlite3_set_auxdata(c, 1, pattern, [](void* p) { delete static_cast<LikePattern*>(p); });
    // (SQLite may free it at once when it cannot keep it.)
    pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(c, 1));
    if (!pattern) {
      once = FoldLikePattern(ArgText(argv[1]));
      pattern = &once;
    }
  }
  TLikeMatch m;
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
    const char* s = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const size_t n = size_t(sqlite3_value_bytes(argv[0]));
    if (!s && n) {
      sqlite3_result_error_nomem(c);
      return;
    }
    m = JetLikeMatch(s ? s : "", n, *pattern, &StatementStops, db);
  } else {
    const String text = TextOf(ValueOf(argv[0], false));
    m = JetLikeMatch(text.data(), text.size(), *pattern, &StatementStops, db);
  }
  if (m == TLikeMatch::Stopped) ResultStopped(c);
  else sqlite3_result_int(c, m == TLikeMatch::Yes ? 1 : 0);
}

// Round(x [, digits]): half to even on the number's decimal digits, as Jet
// rounds (Round(2.5) is 2, Round(1.25, 1) is 1.2: 1.25 is written so).
double JetRound(double x, int digits) {
  if (!std::isfinite(x) || x == 0) return x;
  bool negative = x < 0;
  double ax = negative ? -x : x;
  // The shortest decimal form that reads back as the number.
  char buf[40];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, ax);
    if (std::strtod(buf, nullptr) == ax) break;
  }
  // buf is "d.ddde±xx": its digits and the power of ten of the first one.
  String mantissa;
  const char* q = buf;
  for (; *q && *q != 'e'; ++q)
    if (*q != '.') mantissa += *q;
  int exponent = std::atoi(q + 1);
  // Digits kept: those before the point and `digits` after it.
  Int64 keep = Int64(exponent) + 1 + digits;
  if (keep >= Int64(mantissa.size())) return x;
  if (keep < 0) return negative ? -0.0 : 0.0;
  Int64 whole = 0;
  for (Int64 i = 0; i < keep; ++i) whole = whole * 10 + (mantissa[size_t(i)] - '0');
  int next = mantissa[size_t(keep)] - '0';
  bool rest = mantissa.find_first_not_of('0', size_t(keep) + 1) != String::npos;
  if (next > 5 || (next == 5 && (rest || (whole & 1)))) ++whole;
  std::snprintf(buf, sizeof buf, "%lldE%d", static_cast<long long>(whole), -digits);
  double r = std::strtod(buf, nullptr);
  return negative ? -r : r;
}

void FnRound(sqlite3_context* c, int argc, sqlite3_value** argv) {
  if (ArgNull(argv[0]) || (argc > 1 && ArgNull(argv[1]))) { sqlite3_result_null(c); return; }
  Int64 digits = argc > 1 ? sqlite3_value_int64(argv[1]) : 0;
  if (digits < 0 || digits > 300) throw EConvertError("无效的过程调用或参数");
  JetValue v = ValueOf(argv[0], false);
  if (v.K == JetValue::Whole) { sqlite3_result_int64(c, v.I); return; }
  sqlite3_result_double(c, JetRound(NumberOf(v), int(digits)));
}

// Log(x): the natural logarithm.
void FnLog(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  double x = NumberOf(ValueOf(argv[0], false));
  if (!(x > 0)) throw EConvertError("无效的过程调用或参数");
  sqlite3_result_double(c, std::log(x));
}

// Hex(x): the whole number (rounded half to even) in hexadecimal; a
// negative number in the width of Jet's Integer (16 bits) or Long (32).
void FnHex(sqlite3_context* c, int, sqlite3_value** argv) {
  if (ArgNull(argv[0])) { sqlite3_result_null(c); return; }
  Int64 n = WholeOf(ValueOf(argv[0], false));
  if (n < INT32_MIN || n > INT32_MAX) throw EConvertError("溢出: " + IntToStr(n) + " 超出长整型 (Long) 的范围");
  UInt64 bits = n >= 0 ? UInt64(n) : n >= -32768 ? UInt64(n) & 0xFFFF : UInt64(n) & 0xFFFFFFFF;
  ResultText(c, IntToHexBits(bits, 1));
}

// Time(): the local time of day, a date on 1899-12-30.
void FnTime(sqlite3_context* c, int, sqlite3_value**) { ResultText(c, DateTimeToISO(Time())); }

// The collation "jet".
int CollateJet(void*, int na, const void* a, int nb, const void* b) {
  return JetCompareText(static_cast<const char*>(a), size_t(na), static_cast<const char*>(b), size_t(nb));
}
// jet_key(value): a text's key (JetSortKey), which SQLite sorts and groups
// in its own fast order of bytes; other values are their own keys
// (numbers before texts, blobs after, as the collation has them). In a
// file whose texts are UTF-8 (Stored8: every file the program makes) the
// text's bytes are read as they stand: sqlite3_value_text may copy a text
// read from the file only to end it with a zero. A file a tool made in
// UTF-16 reads them as UTF-8 first (SQLite calls the variant registered
// for the file's encoding).
template <bool Stored8>
void FnKey(sqlite3_context* c, int, sqlite3_value** argv) {
  sqlite3_value* v = argv[0];
  if (sqlite3_value_type(v) != SQLITE_TEXT) {
    sqlite3_result_value(c, v);
    return;
  }
  const char* s = Stored8 ? static_cast<const char*>(sqlite3_value_blob(v))
                          : reinterpret_cast<const char*>(sqlite3_value_text(v));
  if (!s && sqlite3_value_bytes(v) != 0) {
    sqlite3_result_error_nomem(c);
    return;
  }
  const size_t n = size_t(sqlite3_value_bytes(v));
  const size_t same = n ? KeySame(s, n) : 0;
  if (same == n) {
    // Copied into the result's own buffer, which SQLite keeps from row to
    // row (sqlite3_result_value would allocate anew each time); the empty
    // text stays a text.
    sqlite3_result_text64(c, n ? s : "", n, SQLITE_TRANSIENT, SQLITE_UTF8);
    return;
  }
  // Most keys are written on the stack; a longer one in SQLite's heap, held
  // to its limit, and handed over as it is.
  char stack[512];
  if (KeyRoom(n) <= sizeof stack) {
    sqlite3_result_text64(c, stack, WriteKey(s, n, same, stack), SQLITE_TRANSIENT, SQLITE_UTF8);
    return;
  }
  char* out = static_cast<char*>(sqlite3_malloc64(KeyRoom(n)));
  if (!out) {
    sqlite3_result_error_nomem(c);
    return;
  }
  const size_t length = WriteKey(s, n, same, out);
  // (The room a key may take is four times the text's: the key kept takes
  // its own length.)
  if (char* kept = static_cast<char*>(sqlite3_realloc64(out, length ? length : 1))) out = kept;
  sqlite3_result_text64(c, out, length, sqlite3_free, SQLITE_UTF8);
}

}  // namespace

namespace {

using TSqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

// What a call builds on the program's own heap (copies of the texts it is
// given, the text it answers, the characters of a LIKE pattern) is held to
// SQLite's heap limit while it runs, as SQLite's own functions' values are:
// SQLite is asked for as much as such a call can build, three times what it
// is given, and keeps it counted (nobody writes in it) until the call
// returns. A call given more than SQLite's heap can then hold fails as out
// of memory, which the data layer says as the memory the rules need. Calls
// given less than a megabyte build too little to count; those that build
// nothing (IIf and Nz hand a value on, LIKE and InStr read the texts where
// SQLite keeps them, a key is written in SQLite's heap) count nothing.
class THeldForCall {
 public:
  bool Hold(int argc, sqlite3_value** argv) {
    sqlite3_uint64 given = 0;
    for (int i = 0; i < argc; ++i) {
      const int type = sqlite3_value_type(argv[i]);
      if (type == SQLITE_TEXT || type == SQLITE_BLOB) given += sqlite3_uint64(sqlite3_value_bytes(argv[i]));
    }
    if (given < (1u << 20)) return true;
    FHeld = sqlite3_malloc64(3 * given);
    return FHeld != nullptr;
  }
  ~THeldForCall() { sqlite3_free(FHeld); }

 private:
  void* FHeld = nullptr;
};

// SQLite calls the functions from C: an exception must not unwind through
// its frames. The function's error becomes the statement's error, named by
// the Jet function the text calls ("CLng 函数: 溢出: ..."), and reaches the
// caller as EADOError.
template <TSqlFunction Fn, bool Held = true>
void Guarded(sqlite3_context* c, int argc, sqlite3_value** argv) {
  // (The translation's own functions, which the text does not name, say
  // only what went wrong.)
  auto fail = [c](const String& message) {
    const char* name = static_cast<const char*>(sqlite3_user_data(c));
    String text = name ? String(name) + SJetFunctionSays + message : message;
    sqlite3_result_error(c, text.data(), int(text.size()));
  };
  THeldForCall held;
  if (Held && !held.Hold(argc, argv)) {
    sqlite3_result_error_nomem(c);
    return;
  }
  try {
    Fn(c, argc, argv);
  } catch (Exception& e) {
    fail(e.Message());
  } catch (std::bad_alloc&) {
    sqlite3_result_error_nomem(c);
  } catch (std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("意外的错误");
  }
}

// Jet's functions that the translated text calls, by Jet's name (which
// their errors show) and their number of arguments. The connection knows
// them as "jet_" and the name in small letters: SQLite's own functions
// (round, hex, instr, log, date, time, iif, format, ...) keep SQLite's
// meaning for what the file stores and computes without the translation:
// indexes, CHECK constraints, views and triggers a database tool made.
struct TJetFunction {
  const char* Name;
  int Args;
  TSqlFunction Fn;
  bool Deterministic;
};
const TJetFunction kJetFunctions[] = {
    {"InStr", 2, Guarded<FnInStr, false>, true},   {"InStr", 3, Guarded<FnInStr, false>, true},
    {"InStr", 4, Guarded<FnInStr, false>, true},   {"CStr", 1, Guarded<FnCStr>, true},
    {"IIf", 3, Guarded<FnIIf, false>, true},       {"Len", 1, Guarded<FnLen>, true},
    {"Mid", 2, Guarded<FnMid>, true},       {"Mid", 3, Guarded<FnMid>, true},
    {"Left", 2, Guarded<FnLeft>, true},     {"Right", 2, Guarded<FnRight>, true},
    {"UCase", 1, Guarded<FnUCase>, true},   {"LCase", 1, Guarded<FnLCase>, true},
    {"Now", 0, Guarded<FnNow>, false},      {"Date", 0, Guarded<FnDate>, false},
    {"Time", 0, Guarded<FnTime>, false},    {"Nz", 1, Guarded<FnNz, false>, true},
    {"Nz", 2, Guarded<FnNz, false>, true},         {"CInt", 1, Guarded<FnCWhole<-32768, 32767>>, true},
    {"CLng", 1, Guarded<FnCWhole<INT32_MIN, INT32_MAX>>, true},
    {"CDbl", 1, Guarded<FnCDbl>, true},     {"CCur", 1, Guarded<FnCCur<false>>, true},
    {"Format", 1, Guarded<FnFormat>, true}, {"Format", 2, Guarded<FnFormat>, true},
    {"Round", 1, Guarded<FnRound>, true},   {"Round", 2, Guarded<FnRound>, true},
    {"Log", 1, Guarded<FnLog>, true},       {"Hex", 1, Guarded<FnHex>, true},
};

// The functions the translation itself writes, under their own names.
template <TSqlFunction Fn>
void AddOwn(sqlite3* db, const char* name, int args, int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC) {
  sqlite3_create_function(db, name, args, flags, nullptr, Guarded<Fn>, nullptr, nullptr);
}

// jet_money_max(amount) and jet_money_min(amount): Max and Min of amounts
// of money, compared and given exactly (max and min of their doubles lose
// the last digits of an amount beyond 2^50 ten-thousandths, and a text a
// tool wrote would sort after every number); Null when no amount is given.
struct MoneyExtreme {
  Int64 Raw;
  bool Any;
};
template <const char* Name, bool Greatest>
void MoneyExtremeStep(sqlite3_context* c, int, sqlite3_value** argv) {
  auto* best = static_cast<MoneyExtreme*>(sqlite3_aggregate_context(c, sizeof(MoneyExtreme)));
  if (!best) {
    sqlite3_result_error_nomem(c);
    return;
  }
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  try {
    const Int64 raw = MoneyOf(argv[0], true).M.Raw();
    if (!best->Any || (Greatest ? raw > best->Raw : raw < best->Raw)) best->Raw = raw;
    best->Any = true;
  } catch (Exception& e) {
    MoneyTotalError(c, Name, e.Message());
  }
}
template <bool Exact>
void MoneyExtremeValue(sqlite3_context* c) {
  auto* best = static_cast<MoneyExtreme*>(sqlite3_aggregate_context(c, 0));
  if (!best || !best->Any) sqlite3_result_null(c);
  else ResultMoney<Exact>(c, Currency::FromRaw(best->Raw));
}
constexpr char kMax[] = "Max";
constexpr char kMin[] = "Min";

}  // namespace

bool AmountReadsBack(Int64 raw) {
  if (raw < 10000000000000 && raw > -10000000000000) return true;
  Int64 back;
  return CurrencyRawFromDouble(Currency::FromRaw(raw).ToDouble(), back) && back == raw;
}

void BindAmount(sqlite3_stmt* st, int index, Int64 raw) {
  sqlite3_bind_double(st, index, Currency::FromRaw(raw).ToDouble());
}

namespace {

// jet_money_store(amount): an amount of money as the file stores it (the
// double nearest to it, as BindAmount binds it): what UPDATE ... SET
// assigns to a money column.
void FnMoneyStore(sqlite3_context* c, int, sqlite3_value** argv) {
  const MoneyValue m = MoneyOf(argv[0], true);
  if (m.K == MoneyValue::Null) {
    sqlite3_result_null(c);
    return;
  }
  sqlite3_result_double(c, m.M.ToDouble());
}

// jet_money_key(amount): an amount of money as the whole number of its
// ten-thousandths, which SQLite sorts as the amounts are ordered (a text
// of an exact amount's digits sorts after every number): the key of
// ORDER BY where it names a column of the answer that holds amounts.
void FnMoneyKey(sqlite3_context* c, int, sqlite3_value** argv) {
  const MoneyValue m = MoneyOf(argv[0], true);
  if (m.K == MoneyValue::Null) sqlite3_result_null(c);
  else sqlite3_result_int64(c, m.M.Raw());
}

// Sum or Avg of money (jet_money_sum, ...), also as a window function.
template <const char* Name, void (*Value)(sqlite3_context*)>
void AddMoneyTotal(sqlite3* db, const char* name, int flags) {
  sqlite3_create_window_function(db, name, 1, flags, nullptr, MoneyTotalStep<Name>, Value, Value,
                                 MoneyTotalInverse<Name>, nullptr);
}

}  // namespace

bool IsJetFunction(const String& upper, size_t args) {
  for (const TJetFunction& f : kJetFunctions)
    if (size_t(f.Args) == args && UpperCase(f.Name) == upper) return true;
  return false;
}

void RegisterJetFunctions(sqlite3* db) {
  // Which functions a definition the file keeps may call. The data layer
  // has never stored a call of its own functions since it wrote definitions
  // as the caller gave them; before, for a day, it stored its translation,
  // which called Jet's functions, jet_arith, jet_concat, jet_like, jet_days,
  // jet_bound, jet_key, jet_money, jet_num, jet_number and the totals of
  // money: a view, CHECK, default, computed column or index of such a file
  // computes them still (held to the limits SQLite's own are held to,
  // Guarded). Every function the translation came to write since is the
  // program's statements' only: SQLite refuses a call of it from anything a
  // file keeps.
  const int anywhere = SQLITE_UTF8 | SQLITE_DETERMINISTIC, direct = anywhere | SQLITE_DIRECTONLY;
  for (const TJetFunction& f : kJetFunctions)
    sqlite3_create_function(db, ("jet_" + LowerCase(f.Name)).c_str(), f.Args,
                            SQLITE_UTF8 | (f.Deterministic ? SQLITE_DETERMINISTIC : 0), const_cast<char*>(f.Name), f.Fn,
                            nullptr, nullptr);
  AddOwn<FnArith<false>>(db, "jet_arith", -1);
  AddOwn<FnArith<true>>(db, "jet_arith_days", -1, direct);
  AddOwn<FnMoney<false>>(db, "jet_money", -1);
  AddOwn<FnNum>(db, "jet_num", 1);
  AddOwn<FnNumber>(db, "jet_number", 1);
  // Amounts handed from one money function to another (an amount in a sum,
  // in an operator): exact however large (ResultMoney).
  AddOwn<FnMoney<true>>(db, "jet_money_exact", -1, direct);
  sqlite3_create_function(db, "jet_ccur_exact", 1, direct, const_cast<char*>("CCur"), Guarded<FnCCur<true>>, nullptr,
                          nullptr);
  AddMoneyTotal<kSum, MoneySumValue<false>>(db, "jet_money_sum", anywhere);
  AddMoneyTotal<kAvg, MoneyAvgValue<false>>(db, "jet_money_avg", anywhere);
  AddMoneyTotal<kSum, MoneySumValue<true>>(db, "jet_money_sum_exact", direct);
  AddMoneyTotal<kAvg, MoneyAvgValue<true>>(db, "jet_money_avg_exact", direct);
  AddOwn<FnMoneyText>(db, "jet_money_text", 1, direct);
  AddOwn<FnMoneyKey>(db, "jet_money_key", 1, direct);
  AddOwn<FnMoneyStore>(db, "jet_money_store", 1, direct);
  sqlite3_create_function(db, "jet_money_max", 1, direct, nullptr, nullptr, MoneyExtremeStep<kMax, true>,
                          MoneyExtremeValue<false>);
  sqlite3_create_function(db, "jet_money_max_exact", 1, direct, nullptr, nullptr, MoneyExtremeStep<kMax, true>,
                          MoneyExtremeValue<true>);
  sqlite3_create_function(db, "jet_money_min", 1, direct, nullptr, nullptr, MoneyExtremeStep<kMin, false>,
                          MoneyExtremeValue<false>);
  sqlite3_create_function(db, "jet_money_min_exact", 1, direct, nullptr, nullptr, MoneyExtremeStep<kMin, false>,
                          MoneyExtremeValue<true>);
  AddOwn<FnAmount>(db, "jet_amount", 1, direct);
  sqlite3_create_function(db, "jet_cstr_money", 1, direct, const_cast<char*>("CStr"), Guarded<FnMoneyText>, nullptr,
                          nullptr);
  for (int args : {1, 2})
    sqlite3_create_function(db, "jet_format_money", args, direct, const_cast<char*>("Format"), Guarded<FnFormatMoney>,
                            nullptr, nullptr);
  AddOwn<FnConcat>(db, "jet_concat", -1);
  // (A LIKE matches where SQLite keeps the text: it builds only its
  // pattern, as long as SQLite's LIKE patterns at most.)
  sqlite3_create_function(db, "jet_like", 2, anywhere, nullptr, Guarded<FnLike, false>, nullptr, nullptr);
  AddOwn<FnDays>(db, "jet_days", 1);
  AddOwn<FnBound>(db, "jet_bound", 2);
  AddOwn<FnDateBound>(db, "jet_date_bound", 2, direct);
  // (A key is written in a buffer of SQLite's own: Guarded counts nothing
  // more for it.)
  sqlite3_create_function(db, "jet_key", 1, anywhere, nullptr, Guarded<FnKey<true>, false>, nullptr, nullptr);
  for (int utf16 : {SQLITE_UTF16LE, SQLITE_UTF16BE})
    sqlite3_create_function(db, "jet_key", 1, utf16 | SQLITE_DETERMINISTIC, nullptr, Guarded<FnKey<false>, false>,
                            nullptr, nullptr);
  sqlite3_create_collation_v2(db, "jet", SQLITE_UTF8, nullptr, CollateJet, nullptr);
  // A join on texts is read through an index SQLite makes for the query,
  // with a Bloom filter in front that hashes the bytes of a text (their
  // length) before the collation is asked: 'ＡＢＣ' would never meet 'abc'.
  // The filter only saves time; without it the index gives every pair the
  // collation calls equal. Where the filter cannot be turned off (a
  // library built without its test controls), the made indexes are.
  const int kBloomFilter = 0x00080000;   // SQLite's bit of that optimization
  if (sqlite3_compileoption_used("UNTESTABLE"))
    sqlite3_exec(db, "PRAGMA automatic_index = OFF", nullptr, nullptr, nullptr);
  else
    sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kBloomFilter);
}
