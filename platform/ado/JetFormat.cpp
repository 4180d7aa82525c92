// Jet's reading of numbers in texts and Jet's Format. The pictures are read
// here character by character; nothing of them reaches printf.
#include "JetFormat.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "ADODB.h"
#include "ADOSqlite.h"
#include "Currency.h"
#include "DateUtils.h"
#include "FloatText.h"
#include "FormatSettings.h"
#include "JetSQL.h"
#include "SysUtils.h"
#include "Utf8.h"

namespace {

// The number in a text as Jet reads it (JetReadNumber), without its
// blanks and thousands separators: what the conversions read exactly.
bool NumberSyntax(const String& text, String& plain, const TFormatSettings& fs) {
  const String t = Trim(text);
  // The text without its thousands separators, each checked to follow a
  // digit of the whole part.
  plain.clear();
  plain.reserve(t.size());
  size_t i = 0;
  const size_t n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) plain += t[i++];
  bool digits = false;
  for (; i < n; ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      plain += c;
    } else if (c == fs.ThousandSeparator && c != fs.DecimalSeparator && i > 0 && t[i - 1] >= '0' &&
               t[i - 1] <= '9') {
      // a separator of the whole part
    } else {
      break;
    }
  }
  if (i < n && t[i] == fs.DecimalSeparator) {
    plain += t[i++];
    for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i) {
      digits = true;
      plain += t[i];
    }
  }
  if (!digits) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    plain += t[i++];
    if (i < n && (t[i] == '+' || t[i] == '-')) plain += t[i++];
    const size_t start = i;
    for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i) plain += t[i];
    if (i == start) return false;
  }
  return i == n;
}

}  // namespace

bool JetReadNumber(const String& text, double& value) {
  const TFormatSettings& fs = FormatSettings();
  String plain;
  if (!NumberSyntax(text, plain, fs)) return false;
  // The syntax holds: the reading fails only for a number beyond a double.
  Extended x;
  if (!TryStrToFloat(plain, x, fs)) throw EConvertError("溢出: " + Trim(text) + " 超出数字的范围");
  value = double(x);
  return true;
}

TJetRead JetReadScaled(const String& text, int scale, Int64& value) {
  const TFormatSettings& fs = FormatSettings();
  String plain;
  if (!NumberSyntax(text, plain, fs)) return TJetRead::NoNumber;
  return ScaledFromDecimalText(plain, fs.DecimalSeparator, scale, value) ? TJetRead::Read : TJetRead::Overflow;
}

namespace {

[[noreturn]] void Overflow(const String& what) { throw EConvertError("溢出: " + what); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool StartsNoCase(const String& s, size_t i, const char* word) {
  for (; *word; ++word, ++i)
    if (i >= s.size() || Lower(s[i]) != Lower(*word)) return false;
  return true;
}

// How many times c (of either case) stands at s[i...], counted up to 6
// (no date part is longer: a long run is read six at a time).
size_t RunOf(const String& s, size_t i, char c) {
  size_t n = 0;
  while (n < 6 && i + n < s.size() && Lower(s[i + n]) == c) ++n;
  return n;
}

// Literal text of a picture: "\x" (one whole character) or "..." at s[i].
// Moves i past it and appends its text to `out` (when given); false where
// neither stands.
bool Literal(const String& s, size_t& i, String* out) {
  if (s[i] == '\\') {
    ++i;
    if (i < s.size()) {
      const size_t e = Utf8NextChar(s, i);
      if (out) out->append(s, i, e - i);
      i = e;
    }
    return true;
  }
  if (s[i] == '"') {
    size_t e = s.find('"', i + 1);
    if (e == String::npos) e = s.size();
    if (out) out->append(s, i + 1, e - i - 1);
    i = e < s.size() ? e + 1 : e;
    return true;
  }
  return false;
}

// Appends the whole character at s[i] and moves past it.
void CopyChar(const String& s, size_t& i, String& out) {
  const size_t e = Utf8NextChar(s, i);
  out.append(s, i, e - i);
  i = e;
}

// A 12-hour clock mark at s[i]: AM/PM, A/P or AMPM; its length, or 0.
size_t ClockMark(const String& s, size_t i) {
  if (StartsNoCase(s, i, "AM/PM")) return 5;
  if (StartsNoCase(s, i, "AMPM")) return 4;
  if (StartsNoCase(s, i, "A/P")) return 3;
  return 0;
}

enum class Kind { Number, Date, Text };

// The kind of a picture: that of the first character that means something
// in one of them.
Kind KindOf(const String& f) {
  for (size_t i = 0; i < f.size();) {
    if (Literal(f, i, nullptr)) continue;
    const char c = Lower(f[i]);
    if (c == '0' || c == '#' || c == '%') return Kind::Number;
    if (c == '@' || c == '&' || c == '<' || c == '>' || c == '!') return Kind::Text;
    if (c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 'n' || c == 's' || c == 'w' || c == 'q' || c == 'c')
      return Kind::Date;
    if ((c == 't' && RunOf(f, i, 't') >= 5) || (c == 'a' && ClockMark(f, i))) return Kind::Date;
    i = Utf8NextChar(f, i);
  }
  return Kind::Number;
}

// The ";" sections of a picture, at most `most` (further ";" belong to the
// last).
std::vector<String> Sections(const String& f, size_t most) {
  std::vector<String> out(1);
  for (size_t i = 0; i < f.size();) {
    const size_t start = i;
    if (Literal(f, i, nullptr)) {
      out.back().append(f, start, i - start);
    } else if (f[i] == ';' && out.size() < most) {
      out.emplace_back();
      ++i;
    } else {
      CopyChar(f, i, out.back());
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Numbers

// What a section of a number picture asks for.
struct NumberPicture {
  int IntPlaces = 0;       // 0 and # before the point
  int FirstIntZero = -1;   // the first 0 among them
  int FracPlaces = 0;      // 0 and # after the point
  int LastFracZero = -1;   // the last 0 among them
  int ExpZeros = 0;        // 0 of the exponent
  int Scale = 0;           // powers of ten: 2 a %, -3 a "," after the whole part's last digit
  bool Group = false, Scientific = false;
};

// Whether s[i] begins the exponent: E+ E- e+ e- after a digit.
bool ExponentAt(const String& s, size_t i, bool digits) {
  return digits && (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

NumberPicture ScanNumber(const String& s) {
  NumberPicture p;
  bool point = false;
  int commas = 0;   // "," since the last digit of the whole part
  auto endWhole = [&] {
    if (p.IntPlaces > 0) p.Scale -= 3 * commas;
    commas = 0;
  };
  for (size_t i = 0; i < s.size();) {
    if (Literal(s, i, nullptr)) continue;
    const char c = s[i];
    if (p.Scientific) {
      if (c == '0') ++p.ExpZeros;
      if (c == '%') p.Scale += 2;
    } else if (c == '0' || c == '#') {
      if (point) {
        if (c == '0') p.LastFracZero = p.FracPlaces;
        ++p.FracPlaces;
      } else {
        if (commas > 0) p.Group = true;
        commas = 0;
        if (c == '0' && p.FirstIntZero < 0) p.FirstIntZero = p.IntPlaces;
        ++p.IntPlaces;
      }
    } else if (c == '.' && !point) {
      endWhole();
      point = true;
    } else if (c == ',' && !point) {
      ++commas;
    } else if (c == '%') {
      p.Scale += 2;
    } else if (ExponentAt(s, i, p.IntPlaces + p.FracPlaces > 0)) {
      if (!point) endWhole();
      p.Scientific = true;
      i += 2;
      continue;
    }
    i = Utf8NextChar(s, i);
  }
  if (!point && !p.Scientific) endWhole();
  if (p.Scientific) p.Group = false;
  return p;
}

// One section of a number picture over a value without its sign.
String RenderNumber(const String& s, TFloatRec rec, const TFormatSettings& fs) {
  const NumberPicture p = ScanNumber(s);
  if (!rec.IsZero()) rec.Exponent += p.Scale;
  String intDigits, fracDigits;
  int exponent = 0;
  if (p.Scientific) {
    RoundRec(rec, std::max(1, p.IntPlaces + p.FracPlaces), 1 << 20);
    if (!rec.IsZero()) {
      exponent = rec.Exponent - p.IntPlaces;
      String d = rec.Digits;
      if (int(d.size()) < p.IntPlaces) d.append(size_t(p.IntPlaces) - d.size(), '0');
      intDigits = d.substr(0, size_t(p.IntPlaces));
      fracDigits = d.substr(size_t(p.IntPlaces));
    }
  } else {
    RoundRec(rec, 1 << 20, p.FracPlaces);
    if (rec.Exponent > 0) {
      intDigits = rec.Digits.substr(0, size_t(rec.Exponent));
      intDigits.append(size_t(rec.Exponent) - intDigits.size(), '0');
      if (rec.Digits.size() > size_t(rec.Exponent)) fracDigits = rec.Digits.substr(size_t(rec.Exponent));
    } else if (!rec.IsZero()) {
      fracDigits = String(size_t(-rec.Exponent), '0') + rec.Digits;
    }
  }
  const int minInt = p.FirstIntZero < 0 ? 0 : p.IntPlaces - p.FirstIntZero;
  if (int(intDigits.size()) < minInt) intDigits.insert(0, size_t(minInt) - intDigits.size(), '0');
  const int intOut = int(intDigits.size());

  String out;
  auto putInt = [&](int k) {
    out += intDigits[size_t(k)];
    const int left = intOut - 1 - k;
    if (p.Group && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
  };
  auto putExponent = [&] {
    String d = std::to_string(exponent < 0 ? -exponent : exponent);
    if (int(d.size()) < p.ExpZeros) d.insert(0, size_t(p.ExpZeros) - d.size(), '0');
    out += d;
  };
  int intIndex = 0, fracIndex = 0;
  bool point = false, inExponent = false, exponentWritten = false;
  for (size_t i = 0; i < s.size();) {
    if (Literal(s, i, &out)) continue;
    const char c = s[i];
    if (inExponent) {
      if (c == '0' || c == '#') {
        if (!exponentWritten) putExponent();
        exponentWritten = true;
        ++i;
        continue;
      }
    } else if (c == '0' || c == '#') {
      if (point) {
        if (fracIndex < int(fracDigits.size())) out += fracDigits[size_t(fracIndex)];
        else if (fracIndex <= p.LastFracZero) out += '0';
        ++fracIndex;
      } else {
        // The first place also takes every digit that has no place of its
        // own; the others take theirs, right-aligned.
        const int k = intIndex - (p.IntPlaces - intOut);
        if (intIndex == 0)
          for (int j = 0; j <= k; ++j) putInt(j);
        else if (k >= 0)
          putInt(k);
        ++intIndex;
      }
      ++i;
      continue;
    } else if (c == '.' && !point) {
      // (a picture without places before the point still shows the whole part)
      if (p.IntPlaces == 0)
        for (int j = 0; j < intOut; ++j) putInt(j);
      point = true;
      out += fs.DecimalSeparator;
      ++i;
      continue;
    } else if (c == ',') {
      ++i;   // (thousands are placed with the digits)
      continue;
    } else if (p.Scientific && ExponentAt(s, i, intIndex + fracIndex > 0)) {
      out += c;
      if (exponent < 0) out += '-';
      else if (s[i + 1] == '+') out += '+';
      inExponent = true;
      i += 2;
      continue;
    }
    CopyChar(s, i, out);
  }
  if (inExponent && !exponentWritten) putExponent();
  return out;
}

// A number for Format: its decimal form, and the number itself.
struct Number {
  TFloatRec Rec;
  double Value = 0;
  bool Whole = false, Money = false;
  Int64 I = 0;   // the whole number, or the amount in ten-thousandths
};

// A value as a number: a date its days, a text the date of its storage
// form or the number it reads as; false for a text that is neither.
bool AsNumber(const TJetFormatValue& v, Number& n) {
  double x = 0;
  switch (v.K) {
    case TJetFormatValue::Whole:
      n.Rec = IntToRec(v.I);
      n.Value = double(v.I);
      n.Whole = true;
      n.I = v.I;
      return true;
    case TJetFormatValue::Money:
      n.Rec = CurrToRec(Currency::FromRaw(v.I));
      n.Value = Currency::FromRaw(v.I).ToDouble();
      n.Money = true;
      n.I = v.I;
      return true;
    case TJetFormatValue::Real:
    case TJetFormatValue::Date: x = v.D; break;
    case TJetFormatValue::Text: {
      TDateTime d;
      if (ISOToDateTime(v.S, d)) x = d;
      else if (!JetReadNumber(v.S, x)) return false;
      break;
    }
    default: return false;
  }
  if (!std::isfinite(x)) Overflow("数字超出可以写出的范围");
  n.Rec = FloatToRec(x, kDefaultFloatPrecision);
  n.Value = x;
  return true;
}

// The sections of a number picture over a number (Null: the fourth section).
String FormatNumber(const String& format, const Number* n, const TFormatSettings& fs) {
  const std::vector<String> sections = Sections(format, 4);
  auto has = [&](size_t k) { return k < sections.size() && !sections[k].empty(); };
  if (!n) return RenderNumber(sections[3], TFloatRec(), fs);
  TFloatRec rec = n->Rec;
  const bool negative = rec.Negative;
  rec.Negative = false;
  size_t section = 0;
  if (rec.IsZero()) section = has(2) ? 2 : 0;
  else if (negative && has(1)) section = 1;
  String body = RenderNumber(sections[section], rec, fs);
  return negative && section == 0 ? "-" + body : body;
}

// The profile's currency form as a picture: positive;negative.
String CurrencyPicture(const TFormatSettings& fs) {
  String c;
  for (char ch : fs.CurrencyString) {
    if (ch == '"') c += "\\\"";
    else c += ch;
  }
  c = "\"" + c + "\"";
  String a = "#,##0";
  if (fs.CurrencyDecimals > 0) a += "." + String(std::min<size_t>(fs.CurrencyDecimals, 18), '0');
  String positive;
  switch (fs.CurrencyFormat) {
    case 1: positive = a + c; break;
    case 2: positive = c + " " + a; break;
    case 3: positive = a + " " + c; break;
    default: positive = c + a; break;
  }
  String negative;
  switch (fs.NegCurrFormat) {
    case 0: negative = "(" + c + a + ")"; break;
    case 1: negative = "-" + c + a; break;
    case 3: negative = c + a + "-"; break;
    case 4: negative = "(" + a + c + ")"; break;
    case 5: negative = "-" + a + c; break;
    case 6: negative = a + "-" + c; break;
    case 7: negative = a + c + "-"; break;
    case 8: negative = "-" + a + " " + c; break;
    case 9: negative = "-" + c + " " + a; break;
    case 10: negative = a + " " + c + "-"; break;
    case 11: negative = c + " " + a + "-"; break;
    case 12: negative = c + " -" + a; break;
    case 13: negative = a + "- " + c; break;
    case 14: negative = "(" + c + " " + a + ")"; break;
    case 15: negative = "(" + a + " " + c + ")"; break;
    default: negative = c + "-" + a; break;   // 2
  }
  return positive + ";" + negative;
}

// ---------------------------------------------------------------------------
// Dates

// A value as a date: a number as days, a text in a date's storage form or
// reading as a number; false for a text that is neither.
bool AsDate(const TJetFormatValue& v, TDateTime& d) {
  switch (v.K) {
    case TJetFormatValue::Whole: d = double(v.I); break;
    case TJetFormatValue::Money: d = Currency::FromRaw(v.I).ToDouble(); break;
    case TJetFormatValue::Real:
    case TJetFormatValue::Date: d = v.D; break;
    case TJetFormatValue::Text: {
      double x;
      if (ISOToDateTime(v.S, d)) return true;
      if (!JetReadNumber(v.S, x)) return false;
      d = x;
      break;
    }
    default: return false;
  }
  char buf[20];
  if (!DateTimeToStorageForm(d, buf)) Overflow(JetNumberText(d) + " 不是 0001-01-01 到 9999-12-31 之间的日期");
  return true;
}

// A date-time to the second, with its parts.
struct DateParts {
  Int64 Day = 0, Seconds = 0;
  TDateTime Value = 0;   // the date-time to the second
  Word Year = 0, Month = 0, DayOfMonth = 0, Dow = 0;
  int Hour = 0, Minute = 0, Second = 0;
  int DayOfYear = 0, Week = 0;
};

DateParts PartsOf(TDateTime v) {
  DateParts p;
  SplitDateTime(v, 86400, p.Day, p.Seconds);
  const double t = double(p.Seconds) / 86400.0;
  p.Value = p.Day >= 0 ? double(p.Day) + t : double(p.Day) - t;
  DecodeDateFully(double(p.Day), p.Year, p.Month, p.DayOfMonth, p.Dow);
  p.Hour = int(p.Seconds / 3600);
  p.Minute = int(p.Seconds / 60 % 60);
  p.Second = int(p.Seconds % 60);
  // The week that holds 1 January is the first; weeks begin on Sunday.
  const TDateTime first = EncodeDate(p.Year, 1, 1);
  Word y, m, d, firstDow;
  DecodeDateFully(first, y, m, d, firstDow);
  p.DayOfYear = int(double(p.Day) - first) + 1;
  p.Week = (p.DayOfYear - 1 + firstDow - 1) / 7 + 1;
  return p;
}

// The general date form: the date, the time, or both (a time without a day
// shows the time alone, a day without a time the date alone).
String GeneralDate(const DateParts& p, const TFormatSettings& fs) {
  if (p.Day == 0) return FormatDateTime(fs.LongTimeFormat, p.Value, fs);
  if (p.Seconds == 0) return FormatDateTime(fs.ShortDateFormat, p.Value, fs);
  return FormatDateTime(fs.ShortDateFormat, p.Value, fs) + " " + FormatDateTime(fs.LongTimeFormat, p.Value, fs);
}

String Padded(int v, size_t width) {
  String s = std::to_string(v);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

String RenderDate(const String& f, TDateTime v, const TFormatSettings& fs) {
  const DateParts p = PartsOf(v);
  // A clock mark anywhere makes hours count to 12.
  bool twelve = false;
  for (size_t i = 0; i < f.size() && !twelve;) {
    if (Literal(f, i, nullptr)) continue;
    twelve = ClockMark(f, i) > 0;
    i = Utf8NextChar(f, i);
  }
  const int hour = twelve ? (p.Hour % 12 == 0 ? 12 : p.Hour % 12) : p.Hour;
  String out;
  char last = 0;   // the letter of the last date part written
  for (size_t i = 0; i < f.size();) {
    if (Literal(f, i, &out)) continue;
    const char c = Lower(f[i]);
    size_t run = RunOf(f, i, c);
    switch (c) {
      case 'c':
        out += GeneralDate(p, fs);
        run = 1;
        break;
      case 'd':
        if (run <= 2) out += Padded(p.DayOfMonth, run);
        else if (run == 3) out += fs.ShortDayNames[p.Dow - 1];
        else if (run == 4) out += fs.LongDayNames[p.Dow - 1];
        else out += FormatDateTime(run == 5 ? fs.ShortDateFormat : fs.LongDateFormat, p.Value, fs);
        break;
      case 'w':
        run = std::min<size_t>(run, 2);
        out += std::to_string(run == 2 ? p.Week : p.Dow);
        break;
      case 'm':
        run = std::min<size_t>(run, 4);
        if (last == 'h' && run <= 2) out += Padded(p.Minute, run);
        else if (run <= 2) out += Padded(p.Month, run);
        else out += run == 3 ? fs.ShortMonthNames[p.Month - 1] : fs.LongMonthNames[p.Month - 1];
        break;
      case 'q':
        run = 1;
        out += std::to_string((p.Month - 1) / 3 + 1);
        break;
      case 'y':
        run = run >= 4 ? 4 : run >= 2 ? 2 : 1;
        if (run == 4) out += Padded(p.Year, 4);
        else if (run == 2) out += Padded(p.Year % 100, 2);
        else out += std::to_string(p.DayOfYear);
        break;
      case 'h':
        run = std::min<size_t>(run, 2);
        out += Padded(hour, run);
        break;
      case 'n':
        run = std::min<size_t>(run, 2);
        out += Padded(p.Minute, run);
        break;
      case 's':
        run = std::min<size_t>(run, 2);
        out += Padded(p.Second, run);
        break;
      case 't':
        if (run >= 5) {
          run = 5;
          out += FormatDateTime(fs.LongTimeFormat, p.Value, fs);
        } else {
          out.append(f, i, run);
        }
        break;
      case 'a': {
        run = ClockMark(f, i);
        const bool pm = p.Hour >= 12;
        if (run == 5) out.append(f, i + (pm ? 3 : 0), 2);
        else if (run == 3) out += f[i + (pm ? 2 : 0)];
        else if (run == 4) out += pm ? fs.TimePMString : fs.TimeAMString;
        else {
          out += f[i];
          run = 1;
        }
        break;
      }
      case '/':
        out += fs.DateSeparator;
        run = 1;
        break;
      case ':':
        out += fs.TimeSeparator;
        run = 1;
        break;
      default:
        CopyChar(f, i, out);
        continue;
    }
    if (c != 'a' && c != '/' && c != ':' && (c != 't' || run == 5)) last = c;
    i += run;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Texts

String RenderText(const String& s, const String& text) {
  // What the section asks: the direction of filling, a case.
  bool fromLeft = false;
  int toCase = 0;   // 1 lower, 2 upper
  int places = 0;
  for (size_t i = 0; i < s.size();) {
    if (Literal(s, i, nullptr)) continue;
    const char c = s[i];
    if (c == '!') fromLeft = true;
    else if (c == '<') toCase = 1;
    else if (c == '>') toCase = 2;
    else if (c == '@' || c == '&') ++places;
    i = Utf8NextChar(s, i);
  }
  const String t = toCase == 1 ? JetLowerCase(text) : toCase == 2 ? JetUpperCase(text) : text;
  std::vector<size_t> starts;   // of each character, and the end
  for (size_t i = 0; i < t.size(); i = Utf8NextChar(t, i)) starts.push_back(i);
  const int count = int(starts.size());
  starts.push_back(t.size());
  auto chars = [&](int from, int to) { return t.substr(starts[size_t(from)], starts[size_t(to)] - starts[size_t(from)]); };

  String out;
  int place = 0;
  for (size_t i = 0; i < s.size();) {
    if (Literal(s, i, &out)) continue;
    const char c = s[i];
    if (c == '!' || c == '<' || c == '>') {
      ++i;
      continue;
    }
    if (c != '@' && c != '&') {
      CopyChar(s, i, out);
      continue;
    }
    // The place's character; the first place (from the right) or the last
    // (from the left) also takes the characters that have no place.
    int from, to;
    if (fromLeft) {
      from = place;
      to = place == places - 1 ? count : place + 1;
    } else {
      to = count - (places - 1 - place);
      from = place == 0 ? 0 : to - 1;
    }
    from = std::clamp(from, 0, count);
    to = std::clamp(to, 0, count);
    if (from < to) out += chars(from, to);
    else if (c == '@') out += ' ';
    ++place;
    ++i;
  }
  if (places == 0) out += t;
  return out;
}

String AsText(const TJetFormatValue& v, const TFormatSettings& fs) {
  switch (v.K) {
    case TJetFormatValue::Whole: return IntToStr(v.I);
    case TJetFormatValue::Real: return JetNumberText(v.D);
    case TJetFormatValue::Date: return GeneralDate(PartsOf(v.D), fs);
    case TJetFormatValue::Money: return CurrToStr(Currency::FromRaw(v.I), fs);
    default: return v.S;
  }
}

// ---------------------------------------------------------------------------
// Named formats

enum class Named {
  None, GeneralNumber, Currency, Fixed, Standard, Percent, Scientific, YesNo, TrueFalse, OnOff,
  GeneralDate, LongDate, MediumDate, ShortDate, LongTime, MediumTime, ShortTime
};

Named NamedFormat(const String& f) {
  static const struct {
    const char* Name;
    Named Format;
  } names[] = {{"General Number", Named::GeneralNumber}, {"Currency", Named::Currency}, {"Fixed", Named::Fixed},
               {"Standard", Named::Standard}, {"Percent", Named::Percent}, {"Scientific", Named::Scientific},
               {"Yes/No", Named::YesNo}, {"True/False", Named::TrueFalse}, {"On/Off", Named::OnOff},
               {"General Date", Named::GeneralDate}, {"Long Date", Named::LongDate},
               {"Medium Date", Named::MediumDate}, {"Short Date", Named::ShortDate}, {"Long Time", Named::LongTime},
               {"Medium Time", Named::MediumTime}, {"Short Time", Named::ShortTime}};
  for (const auto& n : names)
    if (f.size() == std::char_traits<char>::length(n.Name) && StartsNoCase(f, 0, n.Name)) return n.Format;
  return Named::None;
}

String FormatNamed(Named named, const TJetFormatValue& v, const TFormatSettings& fs) {
  if (named >= Named::GeneralDate) {
    TDateTime d;
    if (!AsDate(v, d)) return v.S;
    const DateParts p = PartsOf(d);
    switch (named) {
      case Named::LongDate: return FormatDateTime(fs.LongDateFormat, p.Value, fs);
      case Named::MediumDate: return FormatDateTime("yy/mm/dd", p.Value, fs);
      case Named::ShortDate: return FormatDateTime(fs.ShortDateFormat, p.Value, fs);
      case Named::LongTime: return FormatDateTime(fs.LongTimeFormat, p.Value, fs);
      case Named::MediumTime: return FormatDateTime("hh:nn ampm", p.Value, fs);
      case Named::ShortTime: return FormatDateTime(fs.ShortTimeFormat, p.Value, fs);
      default: return GeneralDate(p, fs);
    }
  }
  Number n;
  if (!AsNumber(v, n)) return v.S;
  // (Jet writes these words in the language of the program.)
  const bool set = !n.Rec.IsZero();
  switch (named) {
    case Named::GeneralNumber:
      return n.Whole ? IntToStr(n.I) : n.Money ? CurrToStr(Currency::FromRaw(n.I), fs) : JetNumberText(n.Value);
    case Named::Currency: return FormatNumber(CurrencyPicture(fs), &n, fs);
    case Named::Fixed: return FormatNumber("0.00", &n, fs);
    case Named::Standard: return FormatNumber("#,##0.00", &n, fs);
    case Named::Percent: return FormatNumber("0.00%", &n, fs);
    case Named::Scientific: return FormatNumber("0.00E+00", &n, fs);
    case Named::YesNo: return set ? "是" : "否";
    case Named::TrueFalse: return set ? "真" : "假";
    default: return set ? "开" : "关";
  }
}

}  // namespace

bool JetFormat(const TJetFormatValue& value, const String& format, String& out) {
  const TFormatSettings& fs = FormatSettings();
  if (format.empty()) {
    if (value.K == TJetFormatValue::Null) return false;
    out = AsText(value, fs);
    return true;
  }
  const Named named = NamedFormat(format);
  if (named != Named::None) {
    if (value.K == TJetFormatValue::Null) return false;
    out = FormatNamed(named, value, fs);
    return true;
  }
  switch (KindOf(format)) {
    case Kind::Number: {
      if (value.K == TJetFormatValue::Null) {
        const std::vector<String> sections = Sections(format, 4);
        if (sections.size() < 4) return false;
        out = FormatNumber(format, nullptr, fs);
        return true;
      }
      Number n;
      out = AsNumber(value, n) ? FormatNumber(format, &n, fs) : value.S;
      return true;
    }
    case Kind::Date: {
      if (value.K == TJetFormatValue::Null) return false;
      TDateTime d;
      out = AsDate(value, d) ? RenderDate(format, d, fs) : value.S;
      return true;
    }
    default: {
      const std::vector<String> sections = Sections(format, 2);
      const bool empty = value.K == TJetFormatValue::Null || (value.K == TJetFormatValue::Text && value.S.empty());
      if (empty && sections.size() > 1) {
        out = RenderText(sections[1], String());
        return true;
      }
      if (value.K == TJetFormatValue::Null) return false;
      out = RenderText(sections[0], AsText(value, fs));
      return true;
    }
  }
}
