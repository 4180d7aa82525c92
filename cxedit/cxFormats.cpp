/*
 * Parses date and time format strings into typed items and derives edit masks and display formats
 * from those items, and builds a currency format from the format settings. TFormatParser does the
 * reading; its item lists are kept in the controller and then walked by the mask, display and
 * length functions, so parsing has to come before them. Reload redoes the whole chain, once on
 * construction and again when the hidden window reports a change of the regional settings. That
 * window exists only for the sake of the listeners: the first one added creates it and the last
 * one removed destroys it. The window procedure finds the controller through Singleton().
 */
#include "cxFormats.h"
#include <windows.h>
#include <algorithm>
#include <memory>
#include "FormatSettings.h"
#include "Forms.h"
#include "SysUtils.h"
#include "UnitFinalization.h"
#include "cxDateUtils.h"
#include "cxTextChars.h"

TOVANI_IMPLEMENT_CLASS(TcxFormatController, TObject)

namespace {
// Returns a reference, so callers both read and set the pointer. It holds the controller that was
// constructed while none was registered, which need not be the one in Owned.
TcxFormatController*& Singleton() {
  static TcxFormatController* p = nullptr;
  return p;
}

// The singleton made by cxGetFormatController, freed by the units'
// finalization (it listens for the system's changes on a window of its own).
TcxFormatController* Owned = nullptr;

char32_t Up(char32_t c) { return cxUpperAscii(c); }

// The most format text one parse looks at, its expansions included.
constexpr size_t kMaxExpandedFormat = 64 * 1024;

// Algorithm of parsing one format into items (see ParseFormat).
class TFormatParser {
 public:
  // AShortDate: what "c" and "ddddd" expand to.
  TFormatParser(TcxDateTimeFormatInfo& Info, const String& AShortDate) : FInfo(Info), FShortDate(AShortDate) {}

  // Appends the items of Format to FInfo and calls itself for the letters that stand for a whole
  // format. Depth 0 is the caller's text, depth 1 an expansion of it; at depth 2 nothing is added
  // and the parse still succeeds, which is what ends a short date format of "c" that refers to
  // itself. False refuses the entire format, and the items gathered so far are then left for
  // ParseWith to clear.
  bool Parse(const String& Format, int Depth) {
    if (Depth >= 2) return true;   // expansions nest at most two levels
    // An empty format is read as "C": short date, a blank, long time. The reference extends the
    // life of the temporary the conditional makes.
    const String& Text = Format.empty() ? String("C") : Format;
    // Expansions multiply: every "c" of a format repeats the whole short
    // date format. What they add up to is bounded, so that a hostile
    // profile is refused (no items) instead of taking seconds and gigabytes.
    if (Text.size() > FBudget) return false;
    // The budget is shared by all nested calls and is not given back when an expansion ends. The
    // test above keeps this unsigned subtraction from wrapping.
    FBudget -= Text.size();
    // Decoded to whole characters, so that i, k and e count characters and not UTF-8 bytes.
    const TcxChars F = cxUtf8ToChars(Text);
    const TFormatSettings& FS = FormatSettings();
    size_t i = 0;
    // Counts the equal letters from i on, in either case, without moving i; the caller steps over
    // them. For "hh:nn" at i = 0, Run('H') gives 2.
    auto Run = [&](char32_t Letter) {
      size_t k = i;
      while (k < F.size() && Up(F[k]) == Letter) ++k;
      return static_cast<Integer>(k - i);
    };
    // W has to be in capitals, because only the format's side is converted.
    auto StartsWith = [&](const char* W) {
      for (size_t k = 0; W[k]; ++k)
        if (i + k >= F.size() || Up(F[i + k]) != static_cast<char32_t>(W[k])) return false;
      return true;
    };
    while (i < F.size()) {
      const char32_t c = F[i];
      const char32_t U = Up(c);
      // Only the same kind of quote closes the text, so "it's" in double quotes stays whole.
      // Without a closing quote everything up to the end is literal, and the minimum keeps i from
      // passing the end. FLastLetter is untouched, so an M after "h'x'" still means minutes.
      if (c == '"' || c == '\'') {
        size_t e = i + 1;
        while (e < F.size() && F[e] != c) ++e;
        AddLiteral(cxCharsToUtf8(F.substr(i + 1, e - i - 1)));
        i = std::min(e + 1, F.size());
        continue;
      }
      // Only the place of the separator is recorded; its character is filled in later. FLastLetter
      // stays as it is, which lets the M of "h:m" be recognized as minutes.
      if (c == '/') { Add(fikDateSeparator, ""); ++i; continue; }
      if (c == ':') { Add(fikTimeSeparator, ""); ++i; continue; }
      Integer N;
      switch (U) {
        case 'A':
          if (StartsWith("AM/PM")) {
            // The length of the stored text is what tells the forms apart later: 5 characters for
            // AM/PM, 3 for A/P, and 4 for AMPM, which stands for the profile's own strings.
            Add(fikAmPm, cxCharsToUtf8(F.substr(i, 5)));
            FAmPmSeen = true;
            i += 5;
          } else if (StartsWith("A/P")) {
            Add(fikAmPm, cxCharsToUtf8(F.substr(i, 3)));
            FAmPmSeen = true;
            i += 3;
          } else if (StartsWith("AMPM")) {
            Add(fikAmPm, "AMPM");
            FAmPmSeen = true;
            i += 4;
          } else if (StartsWith("AAAA")) {
            // Four or three A's give the same items as "DDDD" and "DDD". The longer run has to be
            // tested first, since "AAA" matches its beginning too.
            Add(fikDay, "DDDD");
            i += 4;
          } else if (StartsWith("AAA")) {
            Add(fikDay, "DDD");
            i += 3;
          } else {
            AddLiteral(cxCharToUtf8(c));
            ++i;
          }
          FLastLetter = 'A';
          continue;
        case 'C':
          ++i;
          if (!Parse(FShortDate, Depth + 1)) return false;
          AddLiteral(" ");
          if (!Parse(FS.LongTimeFormat, Depth + 1)) return false;
          // Set after the nested parses, which leave their own last letter behind.
          FLastLetter = 'C';
          continue;
        case 'D':
          N = Run('D');
          i += N;
          // One to four D's are a day item, five expand to the short date format, six or more to
          // the long one.
          if (N <= 4) Add(fikDay, String(N, 'D'));
          else if (N == 5 ? !Parse(FShortDate, Depth + 1) : !Parse(FS.LongDateFormat, Depth + 1)) return false;
          FLastLetter = 'D';
          continue;
        case 'E':
        case 'Y':
          N = Run(U);
          i += N;
          // One or two letters give a two-digit year, three or more a four-digit one.
          Add(fikYear, N > 2 ? "YYYY" : "YY");
          FLastLetter = U;
          continue;
        case 'G': return false;   // eras are not supported
        case 'H':
          N = Run('H');
          i += N;
          Add(fikHour, String(std::min(N, 2), 'H'));
          FHourSeen = true;
          FLastLetter = 'H';
          continue;
        case 'M':
          N = Run('M');
          i += N;
          // M means minutes only when H was the last format letter. In "dd.mm.yyyy hh:mm" the
          // first run follows D and is the month, the second follows H and becomes "NN". Minutes
          // read this way set FLastLetter to 'M', so a further M would be a month.
          if (FLastLetter == 'H') Add(fikMinute, String(std::min(N, 2), 'N'));
          else Add(fikMonth, String(std::min(N, 4), 'M'));
          FLastLetter = 'M';
          continue;
        case 'N':
          N = Run('N');
          i += N;
          Add(fikMinute, String(std::min(N, 2), 'N'));
          FLastLetter = 'N';
          continue;
        case 'S':
          N = Run('S');
          i += N;
          Add(fikSecond, String(std::min(N, 2), 'S'));
          FLastLetter = 'S';
          continue;
        case 'Z':
          N = Run('Z');
          i += N;
          Add(fikMSec, String(std::min(N, 3), 'Z'));
          FLastLetter = 'Z';
          continue;
        case 'T':
          N = Run('T');
          i += N;
          // A single T is the short time format, two or more the long one.
          if (!Parse(N == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat, Depth + 1)) return false;
          FLastLetter = 'T';
          continue;
        default:
          // Blanks, digits, punctuation and letters without a meaning here stand for themselves
          // and leave FLastLetter alone.
          AddLiteral(cxCharToUtf8(c));
          ++i;
      }
    }
    return true;
  }

  // Runs after the whole text is parsed, because the AM/PM item usually follows the hour it
  // affects. The hour's data gets its clock as a prefix: "h:nn AM/PM" turns "H" into "12H", while
  // "hh:nn" gives "24HH". An AM/PM item in a format without an hour is removed again.
  void Finish() {
    auto Hour = std::find_if(FInfo.Items.begin(), FInfo.Items.end(), [](auto& I) { return I.Kind == fikHour; });
    if (Hour != FInfo.Items.end()) {
      Hour->Data = (FAmPmSeen ? "12" : "24") + Hour->Data;
      return;
    }
    auto AmPm = std::find_if(FInfo.Items.begin(), FInfo.Items.end(), [](auto& I) { return I.Kind == fikAmPm; });
    if (AmPm != FInfo.Items.end()) {
      FInfo.Items.erase(AmPm);
      FInfo.Defined[fikAmPm] = false;
    }
  }

 private:
  // The first item of a kind wins and later ones are dropped, so "dddd, d" keeps just the "DDDD"
  // day. Literals and separators may repeat.
  void Add(TcxFormatItemKind Kind, const String& Data) {
    if (Kind != fikLiteral && Kind != fikDateSeparator && Kind != fikTimeSeparator && FInfo.Defined[Kind]) return;
    FInfo.Defined[Kind] = true;
    FInfo.Items.push_back({Kind, Data});
  }
  // Joins neighbouring literal text into one item, so a run of plain characters is one literal.
  void AddLiteral(const String& Text) {
    if (!FInfo.Items.empty() && FInfo.Items.back().Kind == fikLiteral) FInfo.Items.back().Data += Text;
    else Add(fikLiteral, Text);
  }

  TcxDateTimeFormatInfo& FInfo;
  // Kept as a copy, unlike FInfo, which has to outlive the parser.
  const String FShortDate;
  size_t FBudget = kMaxExpandedFormat;
  bool FHourSeen = false;
  bool FAmPmSeen = false;
  // The last format letter read, in capitals; it decides whether M is a month or minutes.
  char32_t FLastLetter = 0;
};

// A separator of 0 means there is none. A blank is quoted, and other characters are escaped: '.'
// becomes \. and so matches only itself.
String SeparatorExpr(char Sep) {
  if (Sep == 0) return "";
  if (Sep == ' ') return "' '";
  return String("\\") + Sep;
}

// Joins the twelve names as alternatives, 'Jan'|'Feb' and so on. They are quoted so that a period
// within a name is taken literally. The caller adds the parentheses.
String MonthNamesExpr(bool Long) {
  const TFormatSettings& FS = FormatSettings();
  String R;
  for (int m = 0; m < 12; ++m) R += (m ? "|" : "") + cxQuoteRegExprText(Long ? FS.LongMonthNames[m] : FS.ShortMonthNames[m]);
  return R;
}

// The longer of the two strings, so that either fits the positions reserved in the mask.
Integer AmPmLength() {
  const TFormatSettings& FS = FormatSettings();
  return std::max(cxCharCount(FS.TimeAMString), cxCharCount(FS.TimePMString));
}

// Counts positions of the edited text, not characters of the mask: an escaped literal is two mask
// characters but one position. The numbers must agree with what StandardMaskOf writes, or
// cxFindFormatItemAtMaskPos reports the wrong item. Milliseconds count 0, as the mask has no place
// for them.
Integer ItemMaskLength(const TcxDateTimeFormatItem& I) {
  switch (I.Kind) {
    case fikLiteral: return cxCharCount(I.Data);
    case fikYear: return I.Data.size() == 2 ? 2 : 4;
    case fikMonth:
    case fikDay: return I.Data.size() > 2 ? 3 : 2;
    case fikHour:
    case fikMinute:
    case fikSecond: return 2;
    case fikAmPm: return I.Data.size() == 3 ? 1 : I.Data.size() == 5 ? 2 : AmPmLength();
    case fikDateSeparator:
    case fikTimeSeparator: return 1;
    default: return 0;
  }
}

LRESULT CALLBACK FormatWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  // The controller is looked up on each message instead of being tied to the window, so messages
  // arriving while none is registered take the default path.
  TcxFormatController* C = Singleton();
  if (C && (Msg == WM_WININICHANGE || Msg == WM_TIMECHANGE)) {
    // No exception may leave a window procedure: it goes to the
    // application's exception handler.
    try {
      if (C->HandleWindowMessage(Msg, WParam, LParam)) return 0;
    } catch (...) {
      if (Application) Application->HandleException(nullptr);
      return 0;
    }
  }
  return DefWindowProcW(Wnd, Msg, WParam, LParam);
}
}  // namespace

// The test also keeps a negative count from being converted to a huge size.
String cxRepeatChar(char Ch, Integer Count) { return Count > 0 ? String(Count, Ch) : String(); }

// Collects characters in Run and writes them out in quotes at each apostrophe and at the end:
// o'clock becomes 'o'\''clock'. An empty text gives an empty result, not a pair of quotes.
String cxQuoteRegExprText(const String& Text) {
  String R, Run;
  auto Flush = [&] {
    if (!Run.empty()) R += "'" + Run + "'";
    Run.clear();
  };
  for (char c : Text) {
    if (c == '\'') {
      Flush();
      R += "\\'";
    } else {
      Run += c;
    }
  }
  Flush();
  return R;
}

// The constructor enters the new object in Singleton() itself. A controller constructed elsewhere
// is returned too, but is not taken into Owned.
TcxFormatController* cxGetFormatController() {
  if (!Singleton()) {
    Owned = new TcxFormatController;
    FreeAtUnitFinalization(Owned);
  }
  return Singleton();
}

bool cxFormatControllerExists() { return Singleton() != nullptr; }

// Owned is emptied before the object is deleted, so a repeated call deletes null and does nothing.
void cxFreeFormatController() { delete std::exchange(Owned, nullptr); }

TcxFormatController::TcxFormatController() {
  // A second controller leaves the first one registered, and window messages keep going to the
  // first.
  if (!Singleton()) Singleton() = this;
  WeekOfYearRule = 0;
  UsePlatformDateFormats = false;
  Reload();
}

TcxFormatController::~TcxFormatController() {
  ReleaseWindow();
  if (Singleton() == this) Singleton() = nullptr;
}

namespace {
// Clears Info before the parse and again after a refusal, so a caller sees either a complete item
// list or an empty one, from which empty masks follow.
bool ParseWith(const String& Format, const String& AShortDate, TcxDateTimeFormatInfo& Info) {
  Info.Clear();
  TFormatParser P(Info, AShortDate);
  if (!P.Parse(Format, 0)) {
    Info.Clear();
    return false;
  }
  P.Finish();
  return true;
}
}  // namespace

// A "c" or "ddddd" inside Format expands to the short date format in force, not to the raw one of
// the profile.
void TcxFormatController::ParseFormat(const String& Format, TcxDateTimeFormatInfo& Info) {
  ParseWith(Format, cxShortDateFormatInForce(), Info);
}

// A short date format that names no day, month or year (one that refers
// only to itself, "c", expands to nothing but a time) would give date masks
// that accept no date and an empty text for every date: the profile's own
// date format stands in for it. A format that cannot be read at all (an era)
// is kept, so its masks stay empty.
const String& cxShortDateFormatInForce() {
  // The last answer is kept and the format parsed again only when the profile's text differs. The
  // reference returned is to this static, so its content changes with the next profile change.
  static String In, Out;
  static bool Known = false;
  const String& F = FormatSettings().ShortDateFormat;
  if (Known && In == F) return Out;
  TcxDateTimeFormatInfo Info;
  // Calls ParseWith and not ParseFormat, which would come back here without end.
  const bool Read = ParseWith(F, F, Info);
  In = F;
  Out = !Read || Info.Defined[fikYear] || Info.Defined[fikMonth] || Info.Defined[fikDay] ? F
                                                                                           : TFormatSettings().ShortDateFormat;
  Known = true;
  return Out;
}

// Builds "positive;negative" sections. With the symbol $, two decimals, CurrencyFormat 0 and
// NegCurrFormat 1 the result is "$,0.00;-$,0.00".
String TcxFormatController::CurrencyFormatOfProfile() {
  const TFormatSettings& FS = FormatSettings();
  const String N = ",0." + cxRepeatChar('0', FS.CurrencyDecimals);
  String Sym;
  for (char c : FS.CurrencyString) {
    // A comma or period in the symbol would be read as part of the number format, so it is quoted:
    // "kr." becomes "kr'.'".
    if (c == ',' || c == '.') Sym += String("'") + c + "'";
    else Sym += c;
  }
  // Without a currency symbol the number alone is shown (the blank that
  // would separate it from the symbol is left out too).
  const String Gap = Sym.empty() ? "" : " ";
  String Pos;
  switch (FS.CurrencyFormat) {
    case 0: Pos = Sym + N; break;
    case 1: Pos = N + Sym; break;
    case 2: Pos = Sym + Gap + N; break;
    default: Pos = N + Gap + Sym; break;
  }
  String Neg;
  // Each value is one arrangement of sign or parentheses, symbol, number and gap. Whatever lies
  // outside 0 to 14 gets the last one.
  switch (FS.NegCurrFormat) {
    case 0: Neg = "(" + Sym + N + ")"; break;
    case 1: Neg = "-" + Sym + N; break;
    case 2: Neg = Sym + "-" + N; break;
    case 3: Neg = Sym + N + "-"; break;
    case 4: Neg = "(" + N + Sym + ")"; break;
    case 5: Neg = "-" + N + Sym; break;
    case 6: Neg = N + "-" + Sym; break;
    case 7: Neg = N + Sym + "-"; break;
    case 8: Neg = "-" + N + Gap + Sym; break;
    case 9: Neg = "-" + Sym + Gap + N; break;
    case 10: Neg = N + Gap + Sym + "-"; break;
    case 11: Neg = Sym + Gap + N + "-"; break;
    case 12: Neg = Sym + Gap + "-" + N; break;
    case 13: Neg = N + "-" + Gap + Sym; break;
    case 14: Neg = "(" + Sym + Gap + N + ")"; break;
    default: Neg = "(" + N + Gap + Sym + ")"; break;
  }
  return Pos + ";" + Neg;
}

void TcxFormatController::Reload() {
  // The "Fixed" flags keep a value set by the program from being overwritten by a reload.
  if (!CurrencyFormatFixed) CurrencyDisplayFormat = CurrencyFormatOfProfile();
  if (!FirstDayOfWeekFixed) FirstDayOfWeek = static_cast<Byte>(cxLocaleStartOfWeek());
  UpdateDateTimeMasks(true);
  // Two-digit day and month: every single "d" and single "M" doubled.
  const String& F = cxShortDateFormatInForce();
  String T;
  for (size_t i = 0; i < F.size();) {
    const char c = F[i];
    size_t k = i;
    while (k < F.size() && F[k] == c) ++k;
    // Runs of equal characters are copied whole, so only a lone d or M grows: "d.M.yyyy" becomes
    // "dd.MM.yyyy", and "dd" or "MMM" stays as it is.
    T += (k - i == 1 && (c == 'd' || c == 'M')) ? String(2, c) : F.substr(i, k - i);
    i = k;
  }
  TwoDigitDateFormat = T;
}

void TcxFormatController::UpdateDateTimeMasks(bool AWithSmartInput) {
  const TFormatSettings& FS = FormatSettings();
  const String ShortDate = cxShortDateFormatInForce();
  ParseFormat(ShortDate, ParsedDateFormat);
  ParseFormat(FS.LongTimeFormat, ParsedTimeFormat);
  // Parsed as one text because the standard mask and the display format need a single item list.
  // The regular-expression mask is joined from its two parts instead, as RegExprMaskOf answers
  // nothing for dtmkDateTime.
  ParseFormat(ShortDate + " " + FS.LongTimeFormat, ParsedDateTimeFormat);
  // Computed even when DateStandardMask is fixed, so the profile's own mask remains available
  // beside it.
  ComputedDateMask = StandardMaskOf(ParsedDateFormat, dtmkDate);
  if (!DateStandardMaskFixed) DateStandardMask = ComputedDateMask;
  if (!DateRegExprMaskFixed) {
    DateRegExprMask = RegExprMaskOf(ParsedDateFormat, dtmkDate);
    if (AWithSmartInput) cxSmartInputRegExpr(DateRegExprMask, false);
  }
  if (!DateTimeRegExprMaskFixed) {
    // Without a date or a time part (a format of literals only) the mask
    // has no empty group in its place, which would not compile.
    const String DateExpr = RegExprMaskOf(ParsedDateFormat, dtmkDate);
    const String TimeExpr = RegExprMaskOf(ParsedTimeFormat, dtmkTime);
    DateTimeRegExprMask = DateExpr;
    // The time is an optional group after a quoted blank: date D and time T give D ' '(T)?, and
    // without a date (T)? alone.
    if (!TimeExpr.empty()) DateTimeRegExprMask += (DateExpr.empty() ? "(" : " ' '(") + TimeExpr + ")?";
    if (AWithSmartInput) cxSmartInputRegExpr(DateTimeRegExprMask, true);
  }
  if (!DateTimeStandardMaskFixed) DateTimeStandardMask = StandardMaskOf(ParsedDateTimeFormat, dtmkDateTime);
  DateMaskDisplayFormat = DisplayFormatOf(ParsedDateFormat);
  DateTimeMaskDisplayFormat = DisplayFormatOf(ParsedDateTimeFormat);
}

// Kind selects the items that count: a date mask skips time items and a time mask skips date
// items, but literals and separators are written for both.
String TcxFormatController::RegExprMaskOf(const TcxDateTimeFormatInfo& Info, TcxDateTimeMaskKind Kind) {
  if (Info.Items.empty() || Kind == dtmkDateTime) return "";
  const TFormatSettings& FS = FormatSettings();
  String R;
  for (const TcxDateTimeFormatItem& I : Info.Items) {
    switch (I.Kind) {
      case fikLiteral: R += cxQuoteRegExprText(I.Data); continue;
      case fikDateSeparator: R += SeparatorExpr(FS.DateSeparator); continue;
      case fikTimeSeparator: R += SeparatorExpr(FS.TimeSeparator); continue;
      default: break;
    }
    if (Kind == dtmkDate) {
      // A month is accepted as a number or a name, with the long names only for "MMMM". The day
      // alternatives cover 1 to 31: [012]?[1-9] takes 1 to 9, 01 to 09, 11 to 19 and 21 to 29,
      // [123]0 takes 10, 20 and 30, and 31 stands alone, so 0 and 00 do not match.
      if (I.Kind == fikYear) R += I.Data == "YY" ? "\\d\\d" : "\\d\\d\\d\\d";
      else if (I.Kind == fikMonth) R += "((0?[1-9]|1[012])|(" + MonthNamesExpr(I.Data == "MMMM") + "))";
      else if (I.Kind == fikDay) R += "([012]?[1-9]|[123]0|31)";
    } else {
      // Relies on the "12" or "24" that Finish put in front: hours 1 to 12, or 0 to 23.
      if (I.Kind == fikHour) R += I.Data.compare(0, 2, "12") == 0 ? "(0?[1-9]|1[012])" : "([01]?\\d|2[0-3])";
      else if (I.Kind == fikMinute || I.Kind == fikSecond) R += "[0-5]?\\d";
      else if (I.Kind == fikAmPm) {
        if (I.Data.size() == 3) R += "(A|P)?";
        else if (I.Data.size() == 5) R += "(AM|PM)?";
        else {
          String Alts;
          // An empty AM or PM string is left out, and with both empty there is no group at all.
          for (const String* S : {&FS.TimeAMString, &FS.TimePMString})
            if (!S->empty()) Alts += (Alts.empty() ? "" : "|") + cxQuoteRegExprText(*S);
          if (!Alts.empty()) R += "(" + Alts + ")?";
        }
      }
    }
  }
  return R;
}

// For "dd/mm/yyyy" a date mask is "!99/99/9999;1; " and for "hh:nn:ss" a time mask is
// "00:00:00;1;0". Kind changes the digits and the ending but filters no items, unlike in
// RegExprMaskOf.
String TcxFormatController::StandardMaskOf(const TcxDateTimeFormatInfo& Info, TcxDateTimeMaskKind Kind) {
  if (Info.Items.empty()) return "";
  String R = Kind == dtmkTime ? "" : "!";
  const String Digits = Kind == dtmkTime ? "00" : "99";
  for (const TcxDateTimeFormatItem& I : Info.Items) {
    switch (I.Kind) {
      case fikLiteral:
        // Each character gets its own backslash so that a letter is not taken for a mask code;
        // going by characters keeps multi-byte ones whole.
        for (char32_t c : cxUtf8ToChars(I.Data)) R += "\\" + cxCharToUtf8(c);
        break;
      case fikYear: R += I.Data == "YY" ? "99" : "9999"; break;
      case fikMonth:
      case fikDay: R += I.Data.size() > 2 ? "lll" : "99"; break;
      case fikHour:
      case fikMinute:
      case fikSecond: R += Digits; break;
      case fikAmPm: R += cxRepeatChar('c', ItemMaskLength(I)); break;
      case fikDateSeparator: R += "/"; break;
      case fikTimeSeparator: R += ":"; break;
      default: break;
    }
  }
  return R + (Kind == dtmkTime ? ";1;0" : ";1; ");
}

// Widths follow StandardMaskOf, so that formatted text falls on the mask's positions: "mmm" for
// "lll", two digits for "99". Minutes are "nn", which cannot be confused with months.
String TcxFormatController::DisplayFormatOf(const TcxDateTimeFormatInfo& Info) {
  String R;
  for (const TcxDateTimeFormatItem& I : Info.Items) {
    switch (I.Kind) {
      case fikLiteral: R += "'" + I.Data + "'"; break;
      case fikYear: R += I.Data == "YY" ? "yy" : "yyyy"; break;
      case fikMonth: R += I.Data.size() > 2 ? "mmm" : "mm"; break;
      case fikDay: R += I.Data.size() > 2 ? "ddd" : "dd"; break;
      case fikHour: R += "hh"; break;
      case fikMinute: R += "nn"; break;
      case fikSecond: R += "ss"; break;
      case fikAmPm: R += LowerCase(I.Data); break;
      case fikDateSeparator: R += "/"; break;
      case fikTimeSeparator: R += ":"; break;
      default: break;
    }
  }
  return R;
}

Integer TcxFormatController::MaskLengthOf(const TcxDateTimeFormatInfo& Info) {
  Integer R = 0;
  for (const auto& I : Info.Items) R += ItemMaskLength(I);
  return R;
}

// Positions are 1-based. For "dd/mm/yyyy" position 5 falls in the month, which starts at 4 with
// length 2. Items of length 0 cannot match, and past the last item the answer is false with
// ItemInfo unchanged.
bool cxFindFormatItemAtMaskPos(const TcxDateTimeFormatInfo& Info, Integer Position, TcxDateTimeFormatItemInfo& ItemInfo) {
  if (Position <= 0) return false;
  Integer Start = 1;
  for (const auto& I : Info.Items) {
    const Integer L = ItemMaskLength(I);
    if (Position >= Start && Position < Start + L) {
      ItemInfo.Kind = I.Kind;
      ItemInfo.ItemZoneStart = Start;
      ItemInfo.ItemZoneLength = L;
      ItemInfo.TimeSuffixKind = I.Kind != fikAmPm ? 0 : I.Data.size() == 3 ? 0 : I.Data.size() == 5 ? 1 : 2;
      return true;
    }
    Start += L;
  }
  return false;
}

bool TcxFormatController::HandleWindowMessage(Cardinal Msg, NativeUInt WParam, NativeInt LParam) {
  if (Msg == WM_WININICHANGE) {
    const auto* Section = reinterpret_cast<const char16_t*>(LParam);
    if (WParam != 0 || !Section || std::u16string(Section) != u"intl") return false;
    // The program's format profile is fixed: nothing to re-read from the
    // system, but what depends on it is rebuilt.
    Reload();
    // A listener may go while an earlier one is told (an editor freed by a
    // change handler): only those still listed are told.
    // A listener that fails is reported as any failure inside a window
    // procedure is, and those after it are still told.
    const auto Listeners = FListeners;
    for (auto* L : Listeners)
      if (std::find(FListeners.begin(), FListeners.end(), L) != FListeners.end()) {
        try {
          L->LocaleFormatChanged();
        } catch (...) {
          if (Application) Application->HandleException(nullptr);
        }
      }
    return true;
  }
  if (Msg == WM_TIMECHANGE) {
    const auto Listeners = FListeners;
    for (auto* L : Listeners)
      if (std::find(FListeners.begin(), FListeners.end(), L) != FListeners.end())
        if (auto* T = dynamic_cast<IcxSystemTimeListener*>(L)) {
          try {
            T->SystemTimeChanged();
          } catch (...) {
            if (Application) Application->HandleException(nullptr);
          }
        }
    return true;
  }
  return false;
}

// Null and repeated listeners are ignored. The list does not own its entries, so a listener has to
// remove itself before it goes away.
void TcxFormatController::AddListener(IcxLocaleFormatListener* Listener) {
  if (!Listener || std::find(FListeners.begin(), FListeners.end(), Listener) != FListeners.end()) return;
  FListeners.push_back(Listener);
  if (FListeners.size() == 1) AllocateWindow();
}

void TcxFormatController::RemoveListener(IcxLocaleFormatListener* Listener) {
  auto It = std::find(FListeners.begin(), FListeners.end(), Listener);
  if (It == FListeners.end()) return;
  FListeners.erase(It);
  if (FListeners.empty()) ReleaseWindow();
}

void TcxFormatController::AllocateWindow() {
  static const char16_t* const kClass = u"TcxFormatControllerWindow";
  // A window class name can be registered once per process, so the result is remembered for later
  // windows.
  static bool Registered = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FormatWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = reinterpret_cast<LPCWSTR>(kClass);
    return RegisterClassW(&wc) != 0;
  }();
  if (!Registered) return;
  // A hidden top-level window: setting-change broadcasts reach only those.
  FWindow = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(kClass), reinterpret_cast<LPCWSTR>(u""), WS_POPUP, 0, 0, 0, 0,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void TcxFormatController::ReleaseWindow() {
  if (FWindow) ::DestroyWindow(static_cast<HWND>(FWindow));
  FWindow = nullptr;
}
