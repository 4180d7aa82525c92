// Date routines: smart input, text-to-date and date-to-text conversion,
// calendar texts and week arithmetic. Texts are read and written through
// the program's fixed zh-CN format profile; the date parser is our own.
#include "cxDateUtils.h"
#include <algorithm>
#include <cmath>
#include "FormatSettings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "cxClasses.h"
#include "cxDateRtl.h"
#include "cxFormats.h"
#include "cxTextChars.h"

using namespace cxrtl;

Integer cxMinYear = 100;
Integer cxMaxYear = 9999;
// Called by cxSmartTextToDate when no smart word matches; its result then decides the outcome.
TcxSmartInputHook cxSmartInputHook;
bool cxOneCharDayNames = true;
// Last year of the 100-year window for two-digit years: with 2049, 49 means 2049 and 50 means
// 1950.
Integer cxTwoDigitYearMax = 2049;

namespace {
// The profile's week: Monday first (0 = Monday in the locale's numbering),
// and week 1 is the week of 1 January.
constexpr Integer kLocaleFirstDayOfWeek = 0;
constexpr Integer kLocaleFirstWeekOfYear = 0;

// Remainder in 0 to b - 1 for a positive b, where % alone would give -1 for -1 % 7. The weekday
// arithmetic depends on it.
Integer Mod(Integer a, Integer b) {
  Integer r = a % b;
  return r < 0 ? r + b : r;
}

String Upper(const String& S) { return AnsiUpperCase(S); }

// Replaces every occurrence of What (upper-cased) in T, ignoring case, by
// blanks, one per character.
void BlankOut(TcxChars& T, const TcxChars& What) {
  // An empty What would match at every position without advancing i, and the loop would not end.
  if (What.empty() || What.size() > T.size()) return;
  // U serves for comparison and the blanks go into T, so both must line up character by character.
  TcxChars U = cxUtf8ToChars(Upper(cxCharsToUtf8(T)));
  for (size_t i = 0; i + What.size() <= U.size();) {
    if (U.compare(i, What.size(), What) == 0) {
      for (size_t k = 0; k < What.size(); ++k) T[i + k] = ' ';
      i += What.size();
    } else {
      ++i;
    }
  }
}

// The ranges are wider than Chinese ideographs and take in kana as well; ideographs beyond U+FFFF
// fall outside.
bool IsChineseChar(char32_t c) { return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF); }

// --- Our own parser of date and time texts ------------------------------------

bool IsDigits(const String& S) {
  // Empty text counts as not numeric, which keeps std::stoi from being called on it.
  return !S.empty() && std::all_of(S.begin(), S.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A two-digit year by the calendar's two-digit-year window.
Integer WidenYear(const String& Text, Integer Y) {
  // The number of digits written decides, not the value: "50" is widened, while "0050" stays year
  // 50.
  if (Text.size() > 2) return Y;
  Integer R = Y + (cxTwoDigitYearMax / 100) * 100;
  if (Y > cxTwoDigitYearMax % 100) R -= 100;
  return R;
}

// Splits h:nn[:ss[.zzz]] at the time separator or ":". The four numbers may already be written
// when the range check returns false, so callers use them on success alone.
bool ParseTime(const String& Token, Integer& H, Integer& N, Integer& S, Integer& Z) {
  std::vector<String> Parts;
  String Cur;
  for (char c : Token) {
    if (c == FormatSettings().TimeSeparator || c == ':') {
      Parts.push_back(Cur);
      Cur.clear();
    } else {
      Cur += c;
    }
  }
  Parts.push_back(Cur);
  if (Parts.size() < 2 || Parts.size() > 3) return false;
  // Without seconds both fields are "0". A fraction is accepted after seconds alone: "8:05.5"
  // fails the digit check on its second part.
  String Sec = Parts.size() == 3 ? Parts[2] : "0", Ms = "0";
  size_t Dot = Sec.find('.');
  if (Dot != String::npos) {
    Ms = Sec.substr(Dot + 1);
    Sec = Sec.substr(0, Dot);
  }
  // Three digits at most keeps std::stoi far from overflow. An empty part, as in "8::05" or
  // "8:05:07.", fails as well.
  for (const String* P : {&Parts[0], &Parts[1], &Sec, &Ms})
    if (!IsDigits(*P) || P->size() > 3) return false;
  H = std::stoi(Parts[0]);
  N = std::stoi(Parts[1]);
  S = std::stoi(Sec);
  // The fraction is filled up on the right, since ".5" means 500 milliseconds and ".05" means 50.
  Z = std::stoi((Ms + "00").substr(0, 3));
  return H < 24 && N < 60 && S < 60;
}

// Reads a date and/or time the way a user of this profile writes it: date
// parts in the order of the short date format, separated by the date
// separator, "/", ".", blanks or 年月日; month names; a time h:nn[:ss[.zzz]]
// with an optional AM/PM designator. Two parts without a year are month
// and day of the current year.
bool ParseDateTimeText(const String& Text, TDateTime& Value) {
  const TFormatSettings& FS = FormatSettings();
  String T = Text;
  // Month names become their numbers, longest first (十一月 before 一月).
  std::vector<std::pair<String, Integer>> Names;
  for (Integer m = 0; m < 12; ++m) {
    Names.emplace_back(FS.LongMonthNames[m], m + 1);
    Names.emplace_back(FS.ShortMonthNames[m], m + 1);
  }
  std::sort(Names.begin(), Names.end(), [](auto& a, auto& b) { return a.first.size() > b.first.size(); });
  for (auto& [Name, Month] : Names) {
    // A name made of digits alone would be replaced by text that contains it again, and the search
    // below would not end.
    if (Name.empty() || IsDigits(Name)) continue;
    // Positions found in the upper-cased copy are used in T, so upper-casing has to keep byte
    // offsets.
    String U = Upper(T), N = Upper(Name);
    for (size_t p = U.find(N); p != String::npos; p = U.find(N)) {
      // The blanks separate the number from its neighbours: "5May2024" becomes "5 5 2024" rather
      // than one long number.
      T.replace(p, Name.size(), " " + std::to_string(Month) + " ");
      U = Upper(T);
    }
  }
  // Designators.
  Integer AmPm = 0;   // 1 AM, 2 PM
  // The profile's own designators are tried before the English ones. The first match ends the
  // search and one occurrence is removed; letters left over, as in "8:00 AM PM", make the token
  // loop fail.
  for (auto [Word, Kind] : {std::pair<String, Integer>{FS.TimeAMString, 1}, {FS.TimePMString, 2}, {"AM", 1}, {"PM", 2}}) {
    if (Word.empty()) continue;
    String U = Upper(T);
    size_t p = U.find(Upper(Word));
    if (p != String::npos) {
      AmPm = Kind;
      T.replace(p, Word.size(), " ");
      break;
    }
  }
  // Tokens.
  std::vector<String> DateParts;
  String TimeToken;
  String Cur;
  // Ends the current token. A token with a time separator is the time, anything else a date part;
  // a second time makes the whole text invalid. An empty token is ignored, so repeated separators
  // do no harm.
  auto Flush = [&]() -> bool {
    if (Cur.empty()) return true;
    if (Cur.find(':') != String::npos || Cur.find(FS.TimeSeparator) != String::npos) {
      if (!TimeToken.empty()) return false;
      TimeToken = Cur;
    } else {
      DateParts.push_back(Cur);
    }
    Cur.clear();
    return true;
  };
  size_t Pos = 0;
  while (Pos < T.size()) {
    size_t Next = Pos;
    const char32_t c = Utf8Decode(T, Next);
    const bool Sep = c == ' ' || c == '\t' || c == '/' || c == '.' || c == '-' || c == ',' ||
                     c == static_cast<unsigned char>(FS.DateSeparator) || c == U'年' || c == U'月' || c == U'日';
    // Has to come before the separator test, because "." also separates date parts: "1.2.2024"
    // splits in three, while "8:05:07.25" stays one token.
    if (c == '.' && !Cur.empty() && (Cur.find(':') != String::npos)) {
      Cur += '.';   // milliseconds of a time
    } else if (Sep) {
      if (!Flush()) return false;
    } else if ((c >= '0' && c <= '9') || c == ':' || c == static_cast<unsigned char>(FS.TimeSeparator)) {
      Cur += static_cast<char>(c);
    } else {
      return false;
    }
    Pos = Next;
  }
  if (!Flush()) return false;
  if (DateParts.empty() && TimeToken.empty()) return false;
  // Four digits at most keeps std::stoi and the later casts to Word in range.
  for (const String& P : DateParts)
    if (!IsDigits(P) || P.size() > 4) return false;

  TDateTime DatePart = 0;
  if (!DateParts.empty()) {
    // The format decides the order even when the text suggests another: with a year-first format
    // "5/6/2024" reads 5 as the year, and TryEncodeDate then rejects 2024 as a day.
    const Integer Order = cxDateOrderOfFormat(cxShortDateFormatInForce());
    Integer Y, M, D;
    String YText;
    if (DateParts.size() == 3) {
      const String &A = DateParts[0], &B = DateParts[1], &C = DateParts[2];
      if (Order == 2) { YText = A; M = std::stoi(B); D = std::stoi(C); }
      else if (Order == 1) { D = std::stoi(A); M = std::stoi(B); YText = C; }
      else { M = std::stoi(A); D = std::stoi(B); YText = C; }
      Y = WidenYear(YText, std::stoi(YText));
    } else if (DateParts.size() == 2) {
      // The year comes from the replaceable clock, so 29 February without a year is accepted just
      // in leap years. Only a day-first format puts the day before the month here.
      Word CY, CM, CD;
      DecodeDate(Date(), CY, CM, CD);
      Y = CY;
      if (Order == 1) { D = std::stoi(DateParts[0]); M = std::stoi(DateParts[1]); }
      else { M = std::stoi(DateParts[0]); D = std::stoi(DateParts[1]); }
    } else {
      return false;
    }
    if (Y < 1 || Y > 9999 || !TryEncodeDate(static_cast<Word>(Y), static_cast<Word>(M), static_cast<Word>(D), DatePart))
      return false;
  }
  TDateTime TimePart = 0;
  if (!TimeToken.empty()) {
    Integer H, N, S, Z;
    if (!ParseTime(TimeToken, H, N, S, Z)) return false;
    // With a designator the hour must be 1 to 12. 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes
    // 13; "13:00 PM" is rejected.
    if (AmPm != 0) {
      if (H < 1 || H > 12) return false;
      if (AmPm == 2 && H < 12) H += 12;
      if (AmPm == 1 && H == 12) H = 0;
    }
    TimePart = EncodeTime(static_cast<Word>(H), static_cast<Word>(N), static_cast<Word>(S), static_cast<Word>(Z));
  } else if (AmPm != 0) {
    // A designator without a time is an error, even beside a valid date.
    return false;
  }
  // The time is the magnitude of the fraction, so before day zero it is subtracted: day -2 at
  // 06:00 is -2.25. Adding would give -1.75, which decodes as day -1 at 18:00. Time without a date
  // leaves day 0.
  Value = DatePart < 0 ? DatePart - TimePart : DatePart + TimePart;
  return true;
}
}  // namespace

const TcxResourceString cxSDateToday{"today"};
const TcxResourceString cxSDateYesterday{"yesterday"};
const TcxResourceString cxSDateTomorrow{"tomorrow"};
const TcxResourceString cxSDateSunday{"Sunday"};
const TcxResourceString cxSDateMonday{"Monday"};
const TcxResourceString cxSDateTuesday{"Tuesday"};
const TcxResourceString cxSDateWednesday{"Wednesday"};
const TcxResourceString cxSDateThursday{"Thursday"};
const TcxResourceString cxSDateFriday{"Friday"};
const TcxResourceString cxSDateSaturday{"Saturday"};
const TcxResourceString cxSDateFirst{"first"};
const TcxResourceString cxSDateSecond{"second"};
const TcxResourceString cxSDateThird{"third"};
const TcxResourceString cxSDateFourth{"fourth"};
const TcxResourceString cxSDateFifth{"fifth"};
const TcxResourceString cxSDateSixth{"sixth"};
const TcxResourceString cxSDateSeventh{"seventh"};
const TcxResourceString cxSDateBOM{"bom"};
const TcxResourceString cxSDateEOM{"eom"};
const TcxResourceString cxSDateNow{"now"};

// The words are read again each time they are used, so that a replacement
// of the library's texts made meanwhile is honoured.
const std::vector<String>& cxSmartInputWords() {
  // The positions are a contract with cxSmartTextToDate: 0 to 2 are today, yesterday and tomorrow,
  // 3 to 9 Sunday to Saturday, 10 to 16 the days of the week by number, 17 and 18 the month's
  // first and last day, 19 now. cxSmartInputRegExpr also relies on "now" being last.
  static const TcxResourceString* const Texts[] = {
      &cxSDateToday,    &cxSDateYesterday, &cxSDateTomorrow, &cxSDateSunday,  &cxSDateMonday,
      &cxSDateTuesday,  &cxSDateWednesday, &cxSDateThursday, &cxSDateFriday,  &cxSDateSaturday,
      &cxSDateFirst,    &cxSDateSecond,    &cxSDateThird,    &cxSDateFourth,  &cxSDateFifth,
      &cxSDateSixth,    &cxSDateSeventh,   &cxSDateBOM,      &cxSDateEOM,     &cxSDateNow};
  // One shared vector, refilled on each call. The returned reference stays valid, but references
  // to single words do not outlast the next call.
  static std::vector<String> Words;
  Words.clear();
  for (const TcxResourceString* T : Texts) Words.push_back(cxLoadResourceText(*T));
  return Words;
}

// --- Calendars and the profile ---------------------------------------------------

Integer cxLocaleCalendarType() { return 1; }

// The caller owns the new table. Types 3 to 8 have classes of their own; the rest share the
// Gregorian one.
std::unique_ptr<TcxCustomCalendarTable> cxCreateCalendarTable(Integer Type) {
  switch (Type) {
    case 3: return std::make_unique<TcxJapaneseCalendarTable>();
    case 4: return std::make_unique<TcxTaiwanCalendarTable>();
    case 5: return std::make_unique<TcxKoreanCalendarTable>();
    case 6: return std::make_unique<TcxHijriCalendarTable>();
    case 7: return std::make_unique<TcxThaiCalendarTable>();
    case 8: return std::make_unique<TcxHebrewCalendarTable>();
    default: {
      auto T = std::make_unique<TcxGregorianCalendarTable>();
      // Types 1, 2 and 9 to 12 keep their number in the table; an unknown one, such as 42, falls
      // back to 1.
      T->SetCalendarType(Type == 1 || Type == 2 || (Type >= 9 && Type <= 12) ? Type : 1);
      return T;
    }
  }
}

std::unique_ptr<TcxCustomCalendarTable> cxCreateLocaleCalendarTable() { return cxCreateCalendarTable(cxLocaleCalendarType()); }

bool cxIsGregorianCalendar(const TcxCustomCalendarTable* Table) {
  const Integer Id = Table ? Table->CalendarIdent() : cxLocaleCalendarType();
  return Id == 1 || Id == 2 || (Id >= 9 && Id <= 12);
}

// Fills the separators, formats and AM/PM texts. Other fields, such as the month and day names,
// keep what the caller had in them.
void cxLocaleFormatSettings(TFormatSettings& Settings) {
  const TFormatSettings& FS = FormatSettings();
  Settings.DateSeparator = FS.DateSeparator;
  // Taken from the format in force rather than from FS, so that it agrees with the order the
  // parser uses.
  Settings.ShortDateFormat = cxShortDateFormatInForce();
  Settings.LongDateFormat = FS.LongDateFormat;
  Settings.TimeSeparator = FS.TimeSeparator;
  Settings.LongTimeFormat = FS.LongTimeFormat;
  Settings.TimeAMString = FS.TimeAMString;
  Settings.TimePMString = FS.TimePMString;
  Settings.ListSeparator = FS.ListSeparator;
}

// Returns 0 for month first, 1 for day first and 2 for year first, by the first of the letters D,
// E, Y and M in either case: "yyyy-MM-dd" gives 2. A format without them counts as month first.
Integer cxDateOrderOfFormat(const String& Format) {
  for (char c : Format) {
    const char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (u == 'D') return 1;
    if (u == 'E' || u == 'Y') return 2;
    if (u == 'M') return 0;
  }
  return 0;
}

// --- Smart input ---------------------------------------------------------------------

void cxSmartInputRegExpr(String& Expr, bool AWithNow) {
  const auto& Words = cxSmartInputWords();
  // An empty word, or a format without a date part, would give an empty
  // alternative, which the mask language does not accept: both are left out.
  String Alts;
  for (size_t i = 0; i < Words.size(); ++i) {
    // Word 19 is "now" and the last one, so stopping here drops nothing else.
    if (i == 19 && !AWithNow) break;
    if (Words[i].empty()) continue;
    Alts += (Alts.empty() ? "" : "|") + cxQuoteRegExprText(Words[i]);
  }
  // With no words left Expr stays as it was.
  if (Alts.empty()) return;
  // The offset is optional: a sign and one to four digits with no blank between, as in "today+14".
  // cxSmartTextToDate is more lenient and accepts blanks around the sign.
  const String Smart = "(" + Alts + ")((\\+|-)\\d(\\d(\\d\\d?)?)?)?";
  Expr = Expr.empty() ? Smart : "(" + Expr + ")|" + Smart;
}

// Finds the word the text starts with, turns it into a date relative to today, then applies an
// optional day offset. Returns false, through the hook if there is one, when no word matches.
bool cxSmartTextToDate(const String& Text, TDateTime& Date) {
  const auto& Words = cxSmartInputWords();
  const String T = Trim(Text);
  // Longest words first, so that a word is never taken for its prefix.
  std::vector<Integer> Order(Words.size());
  for (size_t i = 0; i < Order.size(); ++i) Order[i] = static_cast<Integer>(i);
  std::stable_sort(Order.begin(), Order.end(), [&](Integer a, Integer b) {
    if (Words[a].size() != Words[b].size()) return Words[a].size() > Words[b].size();
    return Upper(Words[a]) > Upper(Words[b]);
  });
  Integer Found = -1;
  for (Integer i : Order) {
    const String& W = Words[i];
    // Compares a prefix as long as the word, ignoring case; what follows the word is dealt with
    // after the date is found.
    if (!W.empty() && T.size() >= W.size() && Upper(T.substr(0, W.size())) == Upper(W)) {
      Found = i;
      break;
    }
  }
  // The hook receives the text as it was passed in, not the trimmed copy.
  if (Found < 0) return cxSmartInputHook ? cxSmartInputHook(Text, Date) : false;

  const TDateTime Today = cxrtl::Date();
  const Integer DOW = DayOfWeek(Today);
  Word Y, M, D;
  DecodeDate(Today, Y, M, D);
  TDateTime R;
  if (Found == 0) R = Today;
  else if (Found == 1) R = Today - 1;
  else if (Found == 2) R = Today + 1;
  else if (Found <= 9) {
    const Integer k = Found - 3;   // 0 = Sunday
    // k + 1 is the weekday in DayOfWeek's numbering, so the result is today or one of the next six
    // days. On a Wednesday (4), "Monday" gives 2 - 4 = -2, hence 5 days ahead.
    const Integer Delta = k + 1 - DOW;
    R = Today + (Delta >= 0 ? Delta : 7 + Delta);
  } else if (Found <= 16) {
    const Integer n = Found - 10 + 1;
    // Day n of the current week, counted from the controller's first day of the week, so it may
    // lie in the past. With weeks from Monday, "first" on a Wednesday goes back 2 - 0 = 2 days.
    R = Today - (cxWeekdayIndex(Today) - (n - 1));
  } else if (Found == 17) R = EncodeDate(Y, M, 1);
  else if (Found == 18) R = EncodeDate(Y, M, DaysInMonth(Y, M));
  else R = Now();

  // The offset applies to every word, so "eom-1" is the day before the month's last. A remainder
  // that is no signed whole number is ignored, and the word's own date stands.
  const String Rest = Trim(T.substr(Words[Found].size()));
  if (Rest.size() >= 2 && (Rest[0] == '+' || Rest[0] == '-')) {
    Integer N;
    if (TryStrToInt(Trim(Rest.substr(1)), N)) R += Rest[0] == '+' ? static_cast<double>(N) : -static_cast<double>(N);
  }
  Date = R;
  return true;
}

// Prepares text for ParseDateTimeText by blanking the literal words of the display formats, which
// the parser would refuse as foreign characters. If 年, 月 and 日 are such literals, "2024年5月6日"
// becomes "2024 5 6".
void cxNormalizeDateText(String& Text, bool) {
  const TFormatSettings& FS = FormatSettings();
  // The profile serves both as the locale's and as the class library's
  // settings, so AUseLocale chooses between equal values.
  const std::vector<String> Kept = {Upper(Trim(String(1, FS.DateSeparator))), Upper(Trim(String(1, FS.TimeSeparator))),
                                    Upper(Trim(FS.TimeAMString)), Upper(Trim(FS.TimePMString))};
  TcxChars T = cxUtf8ToChars(Text);
  TcxFormatController* C = cxGetFormatController();
  for (const TcxDateTimeFormatInfo* Info : {&C->ParsedDateFormat, &C->ParsedTimeFormat})
    for (const auto& Item : Info->Items) {
      if (Item.Kind != fikLiteral) continue;
      const String L = Upper(Trim(Item.Data));
      if (L.empty() || std::find(Kept.begin(), Kept.end(), L) != Kept.end()) continue;
      BlankOut(T, cxUtf8ToChars(L));
    }
  // Trimmed, inner runs of blanks reduced to one.
  TcxChars R;
  for (char32_t c : T) {
    // Drops leading blanks too, since R is still empty then.
    if (c == ' ' && (R.empty() || R.back() == ' ')) continue;
    R += c;
  }
  while (!R.empty() && R.back() == ' ') R.pop_back();
  // Runs after the blanks are merged and may create new double blanks; the parser skips empty
  // tokens, so they do not matter.
  for (char32_t& c : R)
    if (c == static_cast<unsigned char>(FS.DateSeparator)) c = ' ';
  Text = cxCharsToUtf8(R);
}

bool cxTryTextToDateTime(const String& Text, bool AUseLocale, TDateTime& Date) {
  // NullDate is the result on every failing path, which is why the parser below writes to V first.
  Date = NullDate;
  try {
    if (!cxIsGregorianLocaleCalendar()) {
      Date = cxLocaleTextToDateTime(Text);
      return Date != NullDate;
    }
    String T = Text;
    cxNormalizeDateText(T, AUseLocale);
    TDateTime V;
    if (!ParseDateTimeText(T, V)) return false;
    Date = V;
    return true;
  } catch (Exception&) {
    Date = NullDate;
    return false;
  }
}

// Tries the smart words first, then the ordinary parser, and checks the range of either result.
// Unlike cxTryTextToDateTime it accepts words such as "today" and applies cxMaxYear.
bool cxTextToDateSmart(const String& Text, TDateTime& Date) {
  const String T = Trim(Text);
  if (T.empty()) {
    Date = NullDate;
    return false;
  }
  try {
    if (!cxIsGregorianLocaleCalendar()) {
      Date = cxLocaleTextToDateTime(T);
      return true;
    }
    if (!cxSmartTextToDate(T, Date)) {
      String N = T;
      cxNormalizeDateText(N, !cxGetFormatController()->UsePlatformDateFormats);
      if (!ParseDateTimeText(N, Date)) {
        Date = NullDate;
        return false;
      }
    }
    Word Y, M, D;
    // Day offsets and the hook can yield numbers far outside the calendar, so the size is tested
    // before DecodeDate converts the value to an integer.
    const bool InRange = Date > -2147483648.0 && Date < 2147483647.0;
    if (InRange) DecodeDate(Date, Y, M, D);
    // The order matters: D and Y are set only when InRange holds. A zero day is DecodeDate's sign
    // for a date outside years 1 to 9999.
    if (!InRange || D == 0 || Y > cxMaxYear) {
      Date = NullDate;
      return false;
    }
    return true;
  } catch (Exception&) {
    Date = NullDate;
    return false;
  }
}

TDateTime cxCalendarTextToDateTime(const String& Text, const TcxCustomCalendarTable& Table) {
  const TFormatSettings& FS = FormatSettings();
  const TcxChars T = cxUtf8ToChars(Text);
  const char32_t Sep = static_cast<unsigned char>(FS.DateSeparator);
  size_t P = 0;
  // Skips blanks, reads up to Stop and steps over it. When the text runs out it returns an empty
  // string, and the table's parse methods then receive that.
  auto Token = [&](char32_t Stop) {
    while (P < T.size() && T[P] == ' ') ++P;
    size_t S = P;
    while (P < T.size() && T[P] != Stop) ++P;
    TcxChars R = T.substr(S, P - S);
    if (P < T.size()) ++P;
    return Trim(cxCharsToUtf8(R));
  };
  // The first era's offset counts just when the format writes era years; otherwise it is 0.
  const Integer YearOffset = cxShortDateFormatInForce().find_first_of("eE") != String::npos && Table.Eras().Count() > 0
                                 ? Table.Eras().Items(0)->YearOffset
                                 : 0;
  // The third part ends at a blank instead of the separator, which leaves P at the start of the
  // time.
  String A = Token(Sep), B = Token(Sep), C = Token(' ');
  String YT, MT, DT;
  switch (cxDateOrderOfFormat(cxShortDateFormatInForce())) {
    case 1: DT = A; MT = B; YT = C; break;
    case 2: YT = A; MT = B; DT = C; break;
    default: MT = A; DT = B; YT = C; break;
  }
  TcxCalendarDateTimeParts Parts;
  Parts.Year = Table.ParseYear(YT);
  // The month is parsed with the year already known, so the year has to be parsed first.
  Parts.Month = Table.ParseMonth(Parts.Year, MT);
  Parts.Day = Table.ParseDay(DT);
  Parts.Era = Table.Eras().Count() > 0 ? Table.FindEra(YearOffset + 1) : -1;
  TDateTime R = Table.JoinDate(Parts);
  // The time is optional, and text that ParseTime refuses is dropped while the date stands.
  if (P < T.size()) {
    Integer H, N, S, Z;
    if (ParseTime(Trim(cxCharsToUtf8(T.substr(P))), H, N, S, Z))
      R += EncodeTime(static_cast<Word>(H), static_cast<Word>(N), static_cast<Word>(S), static_cast<Word>(Z));
  }
  return R;
}

TDateTime cxLocaleTextToDateTime(const String& Text) {
  const Integer Type = cxLocaleCalendarType();
  // For these types the work goes to cxTextToDateSmart, which itself calls back here when
  // cxIsGregorianLocaleCalendar() is false. That test must hold for every type outside 3 to 8, or
  // the two would call each other without end.
  if (Type < 3 || Type > 8) {
    TDateTime D;
    return cxTextToDateSmart(Text, D) ? D : NullDate;
  }
  return cxCalendarTextToDateTime(Text, *cxCreateLocaleCalendarTable());
}

// --- Display ------------------------------------------------------------------------------

String cxDateDisplayFormat(bool AFourDigitYear, bool, TDateTime Date) {
  // The platform's and the locale's formats are the same profile here.
  const TFormatSettings& FS = FormatSettings();
  String F = cxShortDateFormatInForce();
  // A date at exactly midnight is shown without a time.
  if (cxTimePart(Date) != 0) F += " " + FS.LongTimeFormat;
  if (AFourDigitYear) {
    const String L = LowerCase(F);
    const size_t p = L.find("yy");
    // Widens "yy-M-d" to "yyyy-M-d". The test for "yyy" keeps a year that is already long from
    // growing to six letters.
    if (p != String::npos && L.find("yyy") == String::npos) F.insert(p, "yy");
  }
  return F;
}

String cxDateToLocaleText(bool AFourDigitYear, bool AUsePlatformFormats, TDateTime Date) {
  if (Date == NullDate) return "";
  return FormatDateTime(cxDateDisplayFormat(AFourDigitYear, AUsePlatformFormats, Date), Date, FormatSettings());
}

String cxDateToLocaleText(bool AFourDigitYear, TDateTime Date) {
  return cxDateToLocaleText(AFourDigitYear, cxGetFormatController()->UsePlatformDateFormats, Date);
}

// The checks run in order of priority: a null date gives empty text, a non-Gregorian locale
// ignores the flags, and AWithTime counts only together with AUseFormat. AFourDigitYear matters in
// the last case alone.
String cxDateTimeToDisplayText(bool AUseFormat, bool AWithTime, bool AFourDigitYear, TDateTime Date) {
  if (Date == NullDate) return "";
  if (!cxIsGregorianLocaleCalendar()) return cxLocaleCalendarDateText(Date);
  if (AUseFormat) {
    TcxFormatController* C = cxGetFormatController();
    return AWithTime ? FormatDateTime(C->DateTimeMaskDisplayFormat, Date, FormatSettings())
                     : FormatDateTime(C->DateMaskDisplayFormat, cxDatePart(Date), FormatSettings());
  }
  return cxDateToLocaleText(AFourDigitYear, Date);
}

String cxLocaleCalendarDateText(TDateTime Date) {
  if (Date == NullDate) return "";
  const TFormatSettings& FS = FormatSettings();
  String R = FormatDateTime(cxShortDateFormatInForce(), Date, FS);
  if (cxTimePart(Date) > 0) R += " " + FormatDateTime(FS.LongTimeFormat, Date, FS);
  return R;
}

String cxDayNumberText(TDateTime Date) { return FormatDateTime("d", Date, FormatSettings()); }

String cxCalendarDayNumberText(Integer Day, const TcxCustomCalendarTable* Table) {
  std::unique_ptr<TcxCustomCalendarTable> Own;
  // Own keeps the temporary table alive until the function returns, while Table points into it.
  // The functions below use the same pattern for a null table.
  if (!Table) Table = (Own = cxCreateLocaleCalendarTable()).get();
  if (!cxIsGregorianCalendar(Table)) return IntToStr(Day);
  // Goes through a real date in month 1, whose 31 days cover every Gregorian day number.
  return cxDayNumberText(Table->JoinDate(Table->SmallestYear(), 1, Day));
}

String cxDateLongMonthName(const TcxCustomCalendarTable* Table, TDateTime Date) {
  std::unique_ptr<TcxCustomCalendarTable> Own;
  if (!Table) Table = (Own = cxCreateLocaleCalendarTable()).get();
  // The profile names the twelve months; a thirteenth month of a calendar
  // shows its number.
  const Integer M = Table->SplitDate(Date).Month;
  return M >= 1 && M <= 12 ? FormatSettings().LongMonthNames[M - 1] : IntToStr(M);
}

String cxCalendarMonthName(Integer Year, Integer Month, const TcxCustomCalendarTable* Table) {
  std::unique_ptr<TcxCustomCalendarTable> Own;
  if (!Table) Table = (Own = cxCreateLocaleCalendarTable()).get();
  // JoinDate below needs a month that exists in that year; one that does not gives an empty name.
  if (!Table->HasMonth(Year, Month)) return "";
  return cxDateLongMonthName(Table, Table->JoinDate(Year, Month, 1));
}

String cxDateYearText(const TcxCustomCalendarTable* Table, TDateTime Date) {
  std::unique_ptr<TcxCustomCalendarTable> Own;
  if (!Table) Table = (Own = cxCreateLocaleCalendarTable()).get();
  return IntToStr(Table->SplitDate(Date).Year);
}

String cxDateMonthYearCaption(const TcxCustomCalendarTable* Table, TDateTime Date) {
  std::unique_ptr<TcxCustomCalendarTable> Own;
  if (!Table) Table = (Own = cxCreateLocaleCalendarTable()).get();
  if (cxIsGregorianCalendar(Table)) {
    // The profile's year-month format: yyyy'年'm'月'.
    TcxCalendarDateTimeParts P = Table->SplitDate(Date);
    return IntToStr(P.Year) + "年" + IntToStr(P.Month) + "月";
  }
  return cxDateLongMonthName(Table, Date) + " " + cxDateYearText(Table, Date);
}

String cxShortDayName(Integer Day) {
  if (Day < 1 || Day > 7) return "";
  // The names start with Sunday, so Day runs from 1 for Monday to 7 for Sunday, and 7 % 7 picks
  // entry 0.
  const String& Name = FormatSettings().ShortDayNames[Day % 7];
  if (!cxOneCharDayNames || Name.empty()) return Name;
  const TcxChars C = cxUtf8ToChars(Name);
  const bool Chinese = std::any_of(C.begin(), C.end(), IsChineseChar);
  // Names like 周一 differ in their last character and names like "Mon" begin with the telling one,
  // so they shorten to 一 and "M". Working on characters keeps a UTF-8 sequence whole.
  return cxCharToUtf8(Chinese ? C.back() : C.front());
}

// --- Arithmetic ---------------------------------------------------------------------------

bool cxIsLeapYear(Integer Year) { return Mod(Year, 4) == 0 && (Mod(Year, 100) != 0 || Mod(Year, 400) == 0); }

// Returns 0 for a month outside 1 to 12.
Integer cxDaysPerMonth(Integer Year, Integer Month) {
  static const Integer kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12) return 0;
  return Month == 2 && cxIsLeapYear(Year) ? 29 : kDays[Month - 1];
}

// The magnitude, so that times before day zero come out positive too: -2.25 gives 0.25.
TDateTime cxTimePart(TDateTime Date) { return std::fabs(Date - std::trunc(Date)); }
TDateTime cxDatePart(TDateTime Date) { return std::trunc(Date); }

Integer cxWeekdayIndex(TDateTime Date) {
  // Position within the week, 0 to 6. DayOfWeek starts at 1 for Sunday and FirstDayOfWeek at 0,
  // hence the extra 1: Wednesday with weeks from Monday is 4 - 1 - 1 = 2.
  return Mod(DayOfWeek(Date) - cxGetFormatController()->FirstDayOfWeek - 1, 7);
}

// Changes from Monday = 0 to the Sunday = 0 numbering that cxWeekStart expects, so Monday becomes
// 1.
Integer cxLocaleStartOfWeek() { return (kLocaleFirstDayOfWeek + 1) % 7; }

TDateTime cxWeekStart(TDateTime Date, Integer StartOfWeek) {
  // Goes back 0 to 6 days and drops the time. A Sunday with weeks from Monday gives Mod(1 - 1 - 1,
  // 7) = 6, the Monday before.
  return std::trunc(Date) - Mod(DayOfWeek(Date) - 1 - StartOfWeek, 7);
}

Integer cxWeekNumber(Integer StartOfWeek, Integer FirstWeekOfYear, TDateTime Date) {
  // 0 asks for the profile's rule. 1 counts the week holding 1 January as week 1, 2 the first full
  // week, and 3 the first week with at least four days in the year.
  if (FirstWeekOfYear == 0) FirstWeekOfYear = kLocaleFirstWeekOfYear + 1;
  Word Y, M, D;
  DecodeDate(Date, Y, M, D);
  auto YearOf = [](TDateTime V) {
    Word y, m, d;
    DecodeDate(V, y, m, d);
    return y;
  };
  // W starts as the beginning of the week that holds 1 January and moves on by a week when the
  // chosen rule gives that week to the old year. For rule 3 the fourth day, W + 3, decides.
  TDateTime W = cxWeekStart(EncodeDate(Y, 1, 1), StartOfWeek);
  if (FirstWeekOfYear == 2 && YearOf(W) < Y) W += 7;
  if (FirstWeekOfYear == 3 && YearOf(W + 3) < Y) W += 7;
  // With weeks from Monday, W for 2024 is 1 January; 10 January is 9 days later, 9 / 7 truncates
  // to 1, and the week is 2.
  const Integer Week = static_cast<Integer>(std::trunc((std::trunc(Date) - W) / 7)) + 1;
  // Late December days can belong to week 1 of the next year. Rule 1 needs the week to reach
  // January, rule 3 needs its fourth day there: for Monday 2024-12-30 that is 2 January, so the
  // result is 1. Under rule 2 a week split by the new year stays with the old one.
  if (M == 12) {
    const TDateTime S = cxWeekStart(Date, StartOfWeek);
    Word y, m, d;
    if (FirstWeekOfYear == 1) {
      DecodeDate(S + 6, y, m, d);
      if (m == 1) return 1;
    } else if (FirstWeekOfYear == 3) {
      DecodeDate(S + 3, y, m, d);
      if (m == 1) return 1;
    }
  }
  return Week;
}

// Read from cxMinYear on each call, so a change takes effect at once; a year outside 1 to 9999
// makes EncodeDate throw.
TDateTime cxMinSupportedDate() { return EncodeDate(static_cast<Word>(cxMinYear), 1, 1); }
