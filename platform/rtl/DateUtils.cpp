/*
 * Converts between a TDateTime, a count of days with the time as its fraction, and calendar
 * fields, with arithmetic, a clock, formatting and parsing on top. Decoding runs through
 * SplitDateTime and ToTimeStamp, which round to whole milliseconds, so date, weekday and time
 * agree even just before midnight. Encoding joins date and time in Combine, which handles negative
 * day numbers. Formatting decodes a value once and walks the format string; parsing reads a string
 * from left to right and must reach its end. Now, and with it the default year in parsing, follows
 * the hook put in by SetClock.
 */
#include "DateUtils.h"

#include <windows.h>

#include <bit>
#include <cmath>
#include <cstdio>

#include "FormatSettings.h"

namespace {

const Word kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

constexpr Int64 kMSecsPerDay = 86400000;
// Day number of 9999-12-31, the calendar's last day.
constexpr Int64 kLastDay = 3652059;

// A date-time split the way every routine here sees it: the day number from
// 0001-01-01 (day 1) and the milliseconds of the day, by SplitDateTime, so
// 23:59:59.9999 becomes the next midnight rather than a time of 24:00:00.000.
struct TimeStamp {
  Int64 Day = 0;   // 1 = 0001-01-01; below 1 means out of range
  Int64 MSec = 0;  // 0 .. 86399999
};

// Out of range leaves both fields 0, and day 0 is what the decoders below take as the sign of an
// invalid value. Adding DateDelta shifts from the TDateTime origin to the numbering from
// 0001-01-01.
TimeStamp ToTimeStamp(TDateTime value) {
  TimeStamp ts;
  Int64 day, msec;
  // Values outside the calendar (and NaN) decode as day 0, i.e. zeros.
  if (!SplitDateTime(value, kMSecsPerDay, day, msec)) return ts;
  day += DateDelta;
  if (day < 1 || day > kLastDay) return ts;
  ts.Day = day;
  ts.MSec = msec;
  return ts;
}

// Day number (1 = 0001-01-01) to year, month, day; false (zeros) out of range.
bool DayToDate(Int64 day, Word& y, Word& m, Word& d) {
  y = m = d = 0;
  if (day < 1 || day > kLastDay) return false;
  Int64 t = day - 1;
  Int64 year = 1;
  // Peels cycles of 400, 100, 4 and 1 years off the zero-based day t. The last day of a cycle
  // divides out to a fifth part that does not exist, so it is put back into the fourth. Day 146097
  // gives t = 146096 and n100 = 4, corrected to 3 with t = 36524; then n4 = 24, n1 = 4 is
  // corrected to 3 with t = 365, and the year is 1 + 300 + 96 + 3 = 400, 31 December.
  Int64 n400 = t / 146097;
  t %= 146097;
  Int64 n100 = t / 36524;
  t %= 36524;
  if (n100 == 4) {  // last day of a 400-year cycle
    n100 = 3;
    t += 36524;
  }
  Int64 n4 = t / 1461;
  t %= 1461;
  Int64 n1 = t / 365;
  t %= 365;
  if (n1 == 4) {  // last day of a leap cycle
    n1 = 3;
    t += 365;
  }
  year += n400 * 400 + n100 * 100 + n4 * 4 + n1;
  y = static_cast<Word>(year);
  const Word* table = kMonthDays[IsLeapYear(y) ? 1 : 0];
  int month = 0;
  while (t >= table[month]) t -= table[month++];
  m = static_cast<Word>(month + 1);
  d = static_cast<Word>(t + 1);
  return true;
}

// The time counts forward within its day even where the day number is negative: day -2 at 06:00 is
// -2.25, not -1.75. SplitDateTime reads it back the same way.
TDateTime Combine(TDateTime date, TDateTime time) {
  return date < 0 ? date - time : date + time;
}

}  // namespace

// ---------------------------------------------------------------------------
// Encoding and decoding

bool IsLeapYear(Word year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

Word DaysInAMonth(Word year, Word month) {
  if (month < 1 || month > 12) return 0;
  return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

Word DaysInMonth(TDateTime date) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  return DaysInAMonth(y, m);
}

// The day number is the days of the full years before, leap days included, plus the day of the
// year. For 2024-03-01 that is 738395 + 505 - 20 + 5 + 61 = 738946, less DateDelta. On false, date
// is left untouched.
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  const Word* table = kMonthDays[IsLeapYear(year) ? 1 : 0];
  if (day < 1 || day > table[month - 1]) return false;
  Int64 days = day;
  for (int i = 0; i < month - 1; ++i) days += table[i];
  Int64 y = year - 1;
  date = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + days - DateDelta);
  return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
  return d;
}

// Word fields cannot be negative, so upper limits suffice; 24:00 and second 60 are refused. The
// parts are summed in milliseconds and divided once: 06:00 is 21600000 of 86400000, or 0.25.
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& time) {
  if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000) return false;
  time = ((hour * 3600000.0) + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError("Invalid argument to time encode");
  return t;
}

bool TryEncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec,
                       Word msec, TDateTime& value) {
  TDateTime d, t;
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, msec, t)) return false;
  value = Combine(d, t);
  return true;
}

TDateTime EncodeDateTime(Word year, Word month, Word day, Word hour, Word min, Word sec,
                         Word msec) {
  return Combine(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

// Takes the double's bits apart and works in integers, so the only rounding is the one to whole
// units. For 1.5 with 86400000 units a day, shift is 52 and the mantissa 1.5 * 2^52: whole is 1,
// the fraction 2^51, and units 43200000.
bool SplitDateTime(TDateTime value, Int64 unitsPerDay, Int64& day, Int64& units) {
  day = units = 0;
  // |value| = mantissa / 2^shift exactly.
  const UInt64 bits = std::bit_cast<UInt64>(value);
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  if (biased == 0x7FF) return false;   // infinite or not a number
  UInt64 mantissa = bits & ((UInt64(1) << 52) - 1);
  if (biased != 0) mantissa |= UInt64(1) << 52;
  // A biased exponent of 0 is zero or a subnormal: it has no hidden leading bit and scales as
  // exponent 1. A shift of 0 or less means at least 2^52 days, far outside the calendar.
  const int shift = 1075 - (biased == 0 ? 1 : biased);
  if (shift <= 0) return false;
  using Wide = unsigned __int128;
  // A fraction below 2^-100 of a day is nothing in any unit asked for.
  if (shift < 100) {
    const UInt64 whole = shift < 64 ? mantissa >> shift : 0;
    const Wide fraction = Wide(mantissa) - (Wide(whole) << shift);
    // Adding half of 2^shift first rounds to nearest, halves up. With 86400000 units the product
    // stays below 2^80, well within 128 bits.
    units = static_cast<Int64>((fraction * Wide(unitsPerDay) + (Wide(1) << (shift - 1))) >> shift);
    day = static_cast<Int64>(whole);
  }
  // Only the day takes the sign; units keep counting forward. The carry must come after it:
  // -1.9999999999 is the end of day -1 and rounds to day 0, where carrying first would give -2.
  if (bits >> 63) day = -day;
  if (units == unitsPerDay) {
    units = 0;
    ++day;
  }
  return true;
}

void DecodeDate(TDateTime date, Word& year, Word& month, Word& day) {
  DayToDate(ToTimeStamp(date).Day, year, month, day);
}

// Sunday is 1 and Saturday 7; dow is 0 only for a value out of range. The result tells whether the
// year is a leap year, so false alone does not mean failure.
bool DecodeDateFully(TDateTime date, Word& year, Word& month, Word& day, Word& dow) {
  TimeStamp ts = ToTimeStamp(date);
  if (!DayToDate(ts.Day, year, month, day)) {
    dow = 0;
    return false;
  }
  // 0001-01-01 was a Monday.
  dow = static_cast<Word>(ts.Day % 7 + 1);
  return IsLeapYear(year);
}

void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec) {
  // 45296789 ms gives 12:34:56.789; a value out of range gives midnight.
  Int64 ms = ToTimeStamp(time).MSec;
  hour = static_cast<Word>(ms / 3600000);
  min = static_cast<Word>(ms / 60000 % 60);
  sec = static_cast<Word>(ms / 1000 % 60);
  msec = static_cast<Word>(ms % 1000);
}

void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour,
                    Word& min, Word& sec, Word& msec) {
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, min, sec, msec);
}

Integer DayOfWeek(TDateTime date) {
  Int64 day = ToTimeStamp(date).Day;
  if (day < 1) return 0;
  return static_cast<Integer>(day % 7 + 1);
}

Word YearOf(TDateTime date) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  return y;
}

Word MonthOf(TDateTime date) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  return m;
}

Word DayOf(TDateTime date) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  return d;
}

// The day the value shows as its date: a time that rounds to midnight
// belongs to the next day, as in DecodeDate.
TDateTime DateOf(TDateTime value) {
  // Out of range there is no day number to use, so only the fraction is cut off.
  const Int64 day = ToTimeStamp(value).Day;
  return day < 1 ? std::trunc(value) : static_cast<double>(day - DateDelta);
}

TDateTime TimeOf(TDateTime value) {
  return static_cast<double>(ToTimeStamp(value).MSec) / MSecsPerDay;
}

// ---------------------------------------------------------------------------
// Arithmetic

TDateTime IncMonth(TDateTime date, Integer months) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  if (y == 0) throw EConvertError("Invalid argument to date encode");
  // Months are counted from zero in one running total, so years carry both ways: 2024-01-31 plus 1
  // is 24289, which is 2024 remainder 1, so February, and day 31 is cut to 29. A year outside 1 to
  // 9999 raises before it is narrowed to Word.
  Int64 total = Int64(y) * 12 + (m - 1) + months;
  Int64 ny = total / 12;
  Int64 nm = total % 12 + 1;
  if (ny < 1 || ny > 9999) throw EConvertError("Invalid argument to date encode");
  Word maxDay = DaysInAMonth(static_cast<Word>(ny), static_cast<Word>(nm));
  if (d > maxDay) d = maxDay;
  TDateTime result = EncodeDate(static_cast<Word>(ny), static_cast<Word>(nm), d);
  return Combine(result, TimeOf(date));
}

TDateTime IncYear(TDateTime date, Integer years) {
  // Through IncMonth, so 29 February falls back to 28 February in a common year.
  return IncMonth(date, years * 12);
}

TDateTime IncWeek(TDateTime date, Integer weeks) { return date + weeks * 7.0; }
TDateTime IncDay(TDateTime date, Integer days) { return date + days; }

TDateTime IncHour(TDateTime value, Int64 hours) {
  return (value * HoursPerDay + static_cast<double>(hours)) / HoursPerDay;
}
TDateTime IncMinute(TDateTime value, Int64 minutes) {
  return (value * MinsPerDay + static_cast<double>(minutes)) / MinsPerDay;
}
TDateTime IncSecond(TDateTime value, Int64 seconds) {
  return (value * SecsPerDay + static_cast<double>(seconds)) / SecsPerDay;
}
TDateTime IncMilliSecond(TDateTime value, Int64 msecs) {
  return (value * MSecsPerDay + static_cast<double>(msecs)) / MSecsPerDay;
}

Integer DaysBetween(TDateTime a, TDateTime b) {
  // Counts full 24-hour spans in either direction, not calendar dates: 23:00 to 01:00 the next day
  // gives 0.
  double diff = std::fabs(a - b);
  // A difference a hair under a whole day (from rounding) still counts.
  return static_cast<Integer>(std::trunc(diff + 0.5 / MSecsPerDay));
}

// ---------------------------------------------------------------------------
// Clock

namespace {
// One hook shared by the whole program, built on first use, so SetClock works even during static
// initialisation elsewhere.
std::function<TDateTime()>& ClockHook() {
  static std::function<TDateTime()> hook;
  return hook;
}
}  // namespace

void SetClock(std::function<TDateTime()> clock) { ClockHook() = std::move(clock); }
void ResetClock() { ClockHook() = nullptr; }

TDateTime Now() {
  if (ClockHook()) return ClockHook()();
  SYSTEMTIME st;
  GetLocalTime(&st);
  return SystemTimeToDateTime(st);
}

// Date and Time each read the clock anew; code that needs both halves of one moment should split a
// single Now, or midnight may pass between the calls.
TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }
Word CurrentYear() { return YearOf(Now()); }

TDateTime SystemTimeToDateTime(const _SYSTEMTIME& st) {
  return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                        st.wMilliseconds);
}

void DateTimeToSystemTime(TDateTime value, _SYSTEMTIME& st) {
  Word dow;
  DecodeDateFully(value, st.wYear, st.wMonth, st.wDay, dow);
  // Windows counts weekdays from Sunday = 0, dow from Sunday = 1; the 0 of a value out of range
  // stays 0.
  st.wDayOfWeek = dow ? dow - 1 : 0;
  DecodeTime(value, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

// ---------------------------------------------------------------------------
// Formatting

namespace {

bool StartsWithNoCase(const String& s, size_t pos, const char* word) {
  for (size_t i = 0; word[i]; ++i) {
    if (pos + i >= s.size()) return false;
    char a = s[pos + i], b = word[i];
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return false;
  }
  return true;
}

// Renders one value: the constructor decodes it, then Append turns format letters into text at the
// end of FOut. The settings are held by reference and must outlive the object, and FOut is not
// reset, so an object serves one Run.
class DateFormatter {
 public:
  DateFormatter(TDateTime value, const TFormatSettings& fs) : FValue(value), FFs(fs) {
    DecodeDateFully(value, FYear, FMonth, FDay, FDow);
    DecodeTime(value, FHour, FMin, FSec, FMSec);
  }

  String Run(const String& format) {
    Append(format.empty() ? String("C") : format, 0);
    return FOut;
  }

 private:
  // digits is a minimum width: 7 in two digits is 07, while 12 in one digit still prints 12.
  void Number(unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*u", digits, value);
    FOut += buf;
  }

  // Nested formats (ddddd, c, t ...) may name each other; the depth limit
  // stops a profile whose formats refer to themselves.
  void Append(const String& f, int level) {
    // Level 0 is the caller's format and level 1 a format it names; anything that one names in
    // turn adds nothing.
    if (level >= 2) return;
    char lastToken = ' ';
    bool use12 = false;
    size_t i = 0;
    const size_t n = f.size();
    // The first letter is already consumed, hence c starts at 1. token must be upper case, as
    // adding 32 gives the lower-case letter.
    auto count = [&](char token) {
      size_t c = 1;
      while (i < n && (f[i] == token || f[i] == token + 32)) ++i, ++c;
      return c;
    };
    while (i < n) {
      size_t start = i;
      char token = f[i++];
      if (token >= 'a' && token <= 'z') token -= 32;
      if (token >= 'A' && token <= 'Z') {
        // In hh:mm the m means minutes. Only letters outside quotes update lastToken, so
        // separators and quoted text between the two do not break the link.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      switch (token) {
        case 'Y': {
          size_t c = count('Y');
          if (c <= 2)
            Number(FYear % 100, 2);
          else
            Number(FYear, 4);
          break;
        }
        case 'M': {
          size_t c = count('M');
          // Names are indexed from month 1; a value out of range has month 0 and adds no name.
          if (c <= 2)
            Number(FMonth, static_cast<int>(c));
          else if (FMonth >= 1)
            FOut += c == 3 ? FFs.ShortMonthNames[FMonth - 1] : FFs.LongMonthNames[FMonth - 1];
          break;
        }
        case 'D': {
          size_t c = count('D');
          if (c <= 2)
            Number(FDay, static_cast<int>(c));
          else if (c == 3 || c == 4) {
            if (FDow >= 1) FOut += c == 3 ? FFs.ShortDayNames[FDow - 1] : FFs.LongDayNames[FDow - 1];
          } else if (c == 5)
            Append(FFs.ShortDateFormat, level + 1);
          else
            Append(FFs.LongDateFormat, level + 1);
          break;
        }
        case 'H': {
          size_t c = count('H');
          // 12-hour clock when an am/pm specifier follows before the next h.
          bool quoted = false;
          // Looks ahead without moving i, because the hour is printed before the am/pm text is
          // reached. The search ends at the first unquoted a or h.
          for (size_t p = i; p < n; ++p) {
            char ch = f[p];
            if (ch == '\'' || ch == '"') {
              quoted = !quoted;
            } else if (!quoted && (ch == 'A' || ch == 'a')) {
              if (StartsWithNoCase(f, p, "AM/PM") || StartsWithNoCase(f, p, "A/P") ||
                  StartsWithNoCase(f, p, "AMPM"))
                use12 = true;
              break;
            } else if (!quoted && (ch == 'H' || ch == 'h')) {
              break;
            }
          }
          unsigned h = FHour;
          // Hour 0 becomes 12 and 15 becomes 3; 1 to 12 stay.
          if (use12) h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
          Number(h, c > 2 ? 2 : static_cast<int>(c));
          break;
        }
        case 'N': {
          // An m turned into N above has to be counted as a run of m, or only its first letter
          // would be consumed.
          size_t c = count(f[start] == 'm' || f[start] == 'M' ? 'M' : 'N');
          Number(FMin, c > 2 ? 2 : static_cast<int>(c));
          break;
        }
        case 'S': {
          size_t c = count('S');
          Number(FSec, c > 2 ? 2 : static_cast<int>(c));
          break;
        }
        case 'Z': {
          size_t c = count('Z');
          Number(FMSec, c > 3 ? 3 : static_cast<int>(c));
          break;
        }
        case 'T': {
          size_t c = count('T');
          Append(c == 1 ? FFs.ShortTimeFormat : FFs.LongTimeFormat, level + 1);
          break;
        }
        case 'C': {
          count('C');
          Append(FFs.ShortDateFormat, level + 1);
          // At midnight only the date appears; milliseconds are not looked at.
          if (FHour != 0 || FMin != 0 || FSec != 0) {
            FOut += ' ';
            Append(FFs.LongTimeFormat, level + 1);
          }
          break;
        }
        case 'A': {
          // AM/PM and A/P copy their text from the format and so keep its case: for am/pm the
          // afternoon text starts 3 characters in, at pm. AMPM uses the strings of the settings
          // instead.
          if (StartsWithNoCase(f, start, "AM/PM")) {
            FOut.append(f, start + (FHour >= 12 ? 3 : 0), 2);
            i = start + 5;
            use12 = true;
          } else if (StartsWithNoCase(f, start, "A/P")) {
            FOut.append(f, start + (FHour >= 12 ? 2 : 0), 1);
            i = start + 3;
            use12 = true;
          } else if (StartsWithNoCase(f, start, "AMPM")) {
            FOut += FHour < 12 ? FFs.TimeAMString : FFs.TimePMString;
            i = start + 4;
            use12 = true;
          } else {
            FOut += f[start];
          }
          break;
        }
        case '/':
          FOut += FFs.DateSeparator;
          break;
        case ':':
          FOut += FFs.TimeSeparator;
          break;
        case '\'':
        case '"': {
          // The text ends at the same kind of quote, so the other kind can stand inside; without a
          // closing quote the rest of the format is copied as it is.
          size_t close = f.find(f[start], i);
          if (close == String::npos) close = n;
          FOut.append(f, i, close - i);
          i = close < n ? close + 1 : n;
          break;
        }
        default:
          FOut += f[start];
          break;
      }
    }
  }

  TDateTime FValue;
  const TFormatSettings& FFs;
  Word FYear = 0, FMonth = 0, FDay = 0, FDow = 0;
  Word FHour = 0, FMin = 0, FSec = 0, FMSec = 0;
  String FOut;
};

}  // namespace

String FormatDateTime(const String& format, TDateTime value, const TFormatSettings& fs) {
  return DateFormatter(value, fs).Run(format);
}
String FormatDateTime(const String& format, TDateTime value) {
  return FormatDateTime(format, value, FormatSettings());
}
void DateTimeToString(String& result, const String& format, TDateTime value,
                      const TFormatSettings& fs) {
  result = FormatDateTime(format, value, fs);
}
void DateTimeToString(String& result, const String& format, TDateTime value) {
  result = FormatDateTime(format, value);
}
String DateToStr(TDateTime date, const TFormatSettings& fs) {
  return FormatDateTime(fs.ShortDateFormat, date, fs);
}
String DateToStr(TDateTime date) { return DateToStr(date, FormatSettings()); }
String TimeToStr(TDateTime time, const TFormatSettings& fs) {
  return FormatDateTime(fs.LongTimeFormat, time, fs);
}
String TimeToStr(TDateTime time) { return TimeToStr(time, FormatSettings()); }
String DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
  return FormatDateTime("c", value, fs);
}
String DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings()); }

// ---------------------------------------------------------------------------
// Parsing

namespace {

enum class DateOrder { MDY, DMY, YMD };

// The first of these letters in the format decides: dd/mm/yyyy gives DMY.
DateOrder DateOrderOf(const String& format) {
  for (char c : format) {
    switch (c) {
      case 'D': case 'd': return DateOrder::DMY;
      case 'E': case 'e': case 'Y': case 'y': return DateOrder::YMD;
      case 'M': case 'm': return DateOrder::MDY;
      default: break;
    }
  }
  return DateOrder::MDY;
}

// Reads one string from left to right, with Pos as the cursor shared by the scan methods. A failed
// scan may leave Pos advanced, so a second reading needs a new scanner. The string and the
// settings are held by reference and must outlive it.
class DateScanner {
 public:
  DateScanner(const String& s, const TFormatSettings& fs) : S(s), Fs(fs) {}

  bool AtEnd() const { return Pos >= S.size(); }

  bool ScanDate(TDateTime& date) {
    Word n1, n2, n3;
    int l1, l2, l3;
    if (!(ScanNumber(n1, l1) && ScanChar(Fs.DateSeparator) && ScanNumber(n2, l2))) return false;
    DateOrder order = DateOrderOf(Fs.ShortDateFormat);
    int y, m, d;
    if (ScanChar(Fs.DateSeparator)) {
      if (!ScanNumber(n3, l3)) return false;
      int yearLen;
      switch (order) {
        case DateOrder::MDY: y = n3; yearLen = l3; m = n1; d = n2; break;
        case DateOrder::DMY: y = n3; yearLen = l3; m = n2; d = n1; break;
        default: y = n1; yearLen = l1; m = n2; d = n3; break;
      }
      // The number of digits typed decides, so 0030 stays the year 30. In 2024 with a window of
      // 50, base is 1974: 80 becomes 1980, while 30 becomes 1930, which lies before base and moves
      // to 2030. A window of 0 keeps the current century.
      if (yearLen <= 2) {
        int window = Fs.TwoDigitYearCenturyWindow;
        int base = CurrentYear() - window;
        y += base / 100 * 100;
        if (window > 0 && y < base) y += 100;
      }
    } else {
      y = CurrentYear();
      // With two numbers only, YMD reads month before day, just like MDY.
      if (order == DateOrder::DMY) {
        d = n1;
        m = n2;
      } else {
        m = n1;
        d = n2;
      }
    }
    // A trailing separator ("2024-01-05-") is tolerated, as typed dates often have one.
    ScanChar(Fs.DateSeparator);
    ScanBlanks();
    if (y < 1 || y > 9999) return false;
    return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date);
  }

  bool ScanTime(TDateTime& time) {
    int baseHour = -1;
    // The marker may stand before the time or after it, and the text from the settings is tried
    // before the plain English one.
    if (ScanWord(Fs.TimeAMString) || ScanWord("AM"))
      baseHour = 0;
    else if (ScanWord(Fs.TimePMString) || ScanWord("PM"))
      baseHour = 12;
    if (baseHour >= 0) ScanBlanks();
    Word hour, min = 0, sec = 0, msec = 0;
    int len;
    if (!ScanNumber(hour, len)) return false;
    if (ScanChar(Fs.TimeSeparator)) {
      if (!ScanNumber(min, len)) return false;
      if (ScanChar(Fs.TimeSeparator)) {
        if (!ScanNumber(sec, len)) return false;
        if (ScanChar(Fs.DecimalSeparator) && !ScanNumber(msec, len)) return false;
      }
    }
    if (baseHour < 0) {
      if (ScanWord(Fs.TimeAMString) || ScanWord("AM"))
        baseHour = 0;
      else if (ScanWord(Fs.TimePMString) || ScanWord("PM"))
        baseHour = 12;
    }
    if (baseHour >= 0) {
      // With a marker only hours 1 to 12 count: 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes
      // 15.
      if (hour == 0 || hour > 12) return false;
      if (hour == 12) hour = 0;
      hour += baseHour;
    }
    ScanBlanks();
    return TryEncodeTime(hour, min, sec, msec, time);
  }

 private:
  void ScanBlanks() {
    while (Pos < S.size() && S[Pos] == ' ') ++Pos;
  }

  // Reads decimal digits; stops once the number reaches four digits' worth
  // so that a long run of digits cannot overflow.
  bool ScanNumber(Word& number, int& len) {
    ScanBlanks();
    size_t i = Pos;
    unsigned n = 0;
    // The result is at most 9999 and so fits a Word; 20240105 yields 2024 and leaves 0105 for the
    // next scan.
    while (i < S.size() && S[i] >= '0' && S[i] <= '9' && n < 1000) {
      n = n * 10 + (S[i] - '0');
      ++i;
    }
    if (i == Pos) return false;
    len = static_cast<int>(i - Pos);
    Pos = i;
    number = static_cast<Word>(n);
    return true;
  }

  bool ScanChar(char c) {
    ScanBlanks();
    if (Pos < S.size() && S[Pos] == c) {
      ++Pos;
      return true;
    }
    return false;
  }

  bool ScanWord(const String& word) {
    ScanBlanks();
    // An empty marker in the settings must not match, as it would fit anywhere and pass for a real
    // one.
    if (word.empty() || !StartsWithNoCase(S, Pos, word.c_str())) return false;
    Pos += word.size();
    return true;
  }

  const String& S;
  const TFormatSettings& Fs;
  size_t Pos = 0;
};

[[noreturn]] void ConvertError(const char* what, const String& s) {
  throw EConvertError("'" + s + "' is not a valid " + what);
}

}  // namespace

bool TryStrToDate(const String& s, TDateTime& value, const TFormatSettings& fs) {
  DateScanner sc(s, fs);
  TDateTime d;
  // Leftover text makes the whole string invalid, and value is written only on success.
  if (!sc.ScanDate(d) || !sc.AtEnd()) return false;
  value = d;
  return true;
}
bool TryStrToDate(const String& s, TDateTime& value) {
  return TryStrToDate(s, value, FormatSettings());
}
TDateTime StrToDate(const String& s, const TFormatSettings& fs) {
  TDateTime d;
  if (!TryStrToDate(s, d, fs)) ConvertError("date", s);
  return d;
}
TDateTime StrToDate(const String& s) { return StrToDate(s, FormatSettings()); }
TDateTime StrToDateDef(const String& s, TDateTime def) {
  TDateTime d;
  return TryStrToDate(s, d) ? d : def;
}

bool TryStrToTime(const String& s, TDateTime& value, const TFormatSettings& fs) {
  DateScanner sc(s, fs);
  TDateTime t;
  if (!sc.ScanTime(t) || !sc.AtEnd()) return false;
  value = t;
  return true;
}
bool TryStrToTime(const String& s, TDateTime& value) {
  return TryStrToTime(s, value, FormatSettings());
}
TDateTime StrToTime(const String& s, const TFormatSettings& fs) {
  TDateTime t;
  if (!TryStrToTime(s, t, fs)) ConvertError("time", s);
  return t;
}
TDateTime StrToTime(const String& s) { return StrToTime(s, FormatSettings()); }
TDateTime StrToTimeDef(const String& s, TDateTime def) {
  TDateTime t;
  return TryStrToTime(s, t) ? t : def;
}

bool TryStrToDateTime(const String& s, TDateTime& value, const TFormatSettings& fs) {
  DateScanner sc(s, fs);
  TDateTime d, t = 0;
  // ScanTime runs only if text remains after the date; otherwise t stays 0. When this reading
  // fails, TryStrToTime below starts a new scanner at the first character, so 10:30 alone gives
  // 0.4375.
  if (sc.ScanDate(d) && (sc.AtEnd() || (sc.ScanTime(t) && sc.AtEnd()))) {
    value = Combine(d, t);
    return true;
  }
  // A time alone is a valid date-time on day 0.
  return TryStrToTime(s, value, fs);
}
bool TryStrToDateTime(const String& s, TDateTime& value) {
  return TryStrToDateTime(s, value, FormatSettings());
}
TDateTime StrToDateTime(const String& s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(s, v, fs)) ConvertError("date and time", s);
  return v;
}
TDateTime StrToDateTime(const String& s) { return StrToDateTime(s, FormatSettings()); }
TDateTime StrToDateTimeDef(const String& s, TDateTime def) {
  TDateTime v;
  return TryStrToDateTime(s, v) ? v : def;
}
