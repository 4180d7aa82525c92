/*
 * Checks the building blocks below the criteria: wildcard matching, the single filter operators,
 * relative date ranges, and the helpers for week starts, currency formats and display texts. The
 * LIKE matcher is tested against hand-picked cases and against a simple recursive model over all
 * short patterns. Operator tests go through a one-column criteria that is refilled for each case,
 * so they cover the choice of operator as well as its comparison. Date tests replace the global
 * clock, which has to be in place before a condition is added because the range is worked out
 * then.
 */
#include "DateUtils.h"
#include "FormatSettings.h"
#include "TestCriteria.h"
#include "cxDataUtils.h"
#include "cxLike.h"
#include "gtest.h"

TEST(cxLike, MatchTable) {
  // A wildcard in last position accepts any rest, even an empty one, while an earlier one needs
  // text left. So "abc%%" refuses "abc", where nothing remains for the first wildcard, but accepts
  // "abcd".
  struct Case {
    const char* Text;
    const char* Pattern;
    bool Expected;
  } cases[] = {
      {"abc", "a%", true},   {"abc", "%c", true},     {"abc", "a_c", true},
      {"ac", "a_c", false},  {"abc", "abc%", true},   {"abc", "abc%%", false},
      {"abcd", "abc%%", true}, {"abc", "%", true},    {"", "%", true},
      {"", "%%", false},     {"a", "%%", true},       {"ab", "a%%%", true},
      {"abc", "%%abc", true}, {"ab", "a%%b", true},
      {"", "", true},        {"a", "", false},        {"", "_", false},
      {"abc", "ABC", false}, {"abc", "%b%", true},    {"abc", "%d%", false},
      {"aXbXc", "a%b%c", true}, {"ab", "a%b%c", false}, {"abcabc", "%abc", true},
      {"mississippi", "m%iss%pi", true}, {"mississippi", "m%iss%x", false},
      // Characters, not bytes: one wildcard stands for one Chinese character.
      {"\xE4\xB8\xAD", "_", true}, {"\xE4\xB8\xAD\xE6\x96\x87", "_\xE6\x96\x87", true},
      {"\xE4\xB8\xAD", "__", false}, {"\xE4\xB8\xAD\xE6\x96\x87", "%\xE6\x96\x87", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cxMatchesLike(c.Text, c.Pattern, '%', '_'), c.Expected) << c.Text << " LIKE " << c.Pattern;
}

namespace {

// The rule written as plainly as it reads, on characters: a wildcard that is
// the pattern's last character matches whatever text is left; any other one
// tries the rest of the pattern at each position where text is left, so it
// never lets the rest match an empty text.
bool ModelLike(const std::vector<String>& T, size_t t, const std::vector<String>& P, size_t p, bool escaped,
               const String& Escape) {
  // The pattern is used up, so the text must be as well; leftover text means no match.
  if (p == P.size()) return t == T.size();
  const String& c = P[p];
  // The escape consumes no text and only makes the next character literal. One at the very end of
  // the pattern therefore matches just when the text has ended too.
  if (!escaped && c == Escape) return ModelLike(T, t, P, p + 1, true, Escape);
  if (!escaped && c == "%") {
    if (p + 1 == P.size()) return true;
    // Starting at t lets the wildcard stand for nothing, and stopping before the end keeps the
    // rest from being tried on an empty text.
    for (size_t i = t; i < T.size(); ++i)
      if (ModelLike(T, i, P, p + 1, false, Escape)) return true;
    return false;
  }
  if (t == T.size()) return false;
  // An escaped character, even an underscore, has to be equal; an unescaped underscore takes any
  // one character.
  if ((escaped || c != "_") && T[t] != c) return false;
  return ModelLike(T, t + 1, P, p + 1, false, Escape);
}

}  // namespace

// Every pattern of up to five characters from a small alphabet, with and
// without an escape character, against every text of up to four characters.
TEST(cxLike, EveryShortPatternFollowsTheRule) {
  const std::vector<String> textChars = {"a", "b", "\xE4\xB8\xAD"};
  const std::vector<String> patternChars = {"a", "\xE4\xB8\xAD", "%", "_", "!"};
  // Both lists start with the empty sequence, from which the loops below grow all longer ones.
  std::vector<std::vector<String>> texts = {{}}, patterns = {{}};
  // The vector grows while it is walked, shortest entries first, so the loop can stop at the first
  // entry of four characters. That yields 1 + 3 + 9 + 27 + 81 = 121 texts; the pattern loop yields
  // 3906 in the same way.
  for (size_t i = 0; i < texts.size() && texts[i].size() < 4; ++i)
    for (const String& c : textChars) {
      // Entries are reached by index because push_back may move the storage and would invalidate
      // iterators.
      texts.push_back(texts[i]);
      texts.back().push_back(c);
    }
  for (size_t i = 0; i < patterns.size() && patterns[i].size() < 5; ++i)
    for (const String& c : patternChars) {
      patterns.push_back(patterns[i]);
      patterns.back().push_back(c);
    }
  auto join = [](const std::vector<String>& v) {
    String s;
    for (const String& c : v) s += c;
    return s;
  };
  int wrong = 0;
  for (const auto& p : patterns) {
    const String pattern = join(p);
    for (const auto& t : texts) {
      const String text = join(t);
      // The counter rises only on a mismatch, since && stops earlier otherwise. All mismatches are
      // counted, but just the first ten are reported, which keeps a broken matcher from flooding
      // the output.
      if (cxLikeMatch(text, pattern, '%', '_', '!') != ModelLike(t, 0, p, 0, false, "!") && ++wrong <= 10)
        ADD_FAILURE() << "'" << text << "' LIKE '" << pattern << "' ESCAPE '!'";
      if (cxMatchesLike(text, pattern, '%', '_') != ModelLike(t, 0, p, 0, false, "") && ++wrong <= 10)
        ADD_FAILURE() << "'" << text << "' LIKE '" << pattern << "'";
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(cxLike, EscapeAndPathologicalPatterns) {
  // The escaped wildcard stands for a literal percent sign, so "50%" fits and "500" does not.
  EXPECT_TRUE(cxLikeMatch("50%", "50!%", '%', '_', '!'));
  EXPECT_FALSE(cxLikeMatch("500", "50!%", '%', '_', '!'));
  EXPECT_TRUE(cxLikeMatch("a_b", "a!_b", '%', '_', '!'));
  EXPECT_FALSE(cxLikeMatch("axb", "a!_b", '%', '_', '!'));
  // Many wildcards against a long text that almost matches: iterative
  // matching keeps this quick instead of exploring every split.
  String text(5000, 'a');
  String pattern;
  for (int i = 0; i < 200; ++i) pattern += "%a";
  pattern += "b";
  EXPECT_FALSE(cxMatchesLike(text, pattern, '%', '_'));
  // One added character makes the same pattern match, so the refusal above hangs on the final "b"
  // alone.
  EXPECT_TRUE(cxMatchesLike(text + "b", pattern, '%', '_'));
}

TEST(cxLike, StripWildcardsClassifiesPatterns) {
  // The result works like two bits: 1 for a trailing wildcard, 2 for a leading one, 3 for both.
  // Runs of wildcards are removed whole, but a pattern of nothing else shrinks to a single one and
  // reports 0.
  struct Case {
    const char* In;
    Integer Kind;
    const char* Out;
  } cases[] = {{"abc%", 1, "abc"}, {"%abc", 2, "abc"}, {"%abc%", 3, "abc"}, {"abc", 0, "abc"},
               {"%%abc%%%", 3, "abc"}, {"%", 0, "%"}, {"%%", 0, "%"}, {"a%", 1, "a"}};
  for (const Case& c : cases) {
    // The function strips its argument in place, so each case needs its own copy.
    String s = c.In;
    EXPECT_EQ(cxStripLikeWildcards(s, '%'), c.Kind) << c.In;
    EXPECT_EQ(s, c.Out) << c.In;
  }
}

namespace {

// One column "V" and one record per value.
struct TOneColumn {
  TTestCriteria Criteria;
  TTestColumn* Column;
  TOneColumn() { Column = Criteria.AddColumn(1, "V"); }
  // Replaces the former condition and record before matching, so one object can serve a whole
  // table of cases. Adding the condition anew also makes date operators work out their range under
  // the current clock.
  bool Matches(TcxFilterOperatorCode Kind, const Variant& Operand, const Variant& Value) {
    Criteria.ClearConditions();
    Criteria.AddCondition(nullptr, Column, Kind, Operand, "");
    Criteria.Rows = {{Value}};
    return Criteria.MatchesRecord(0);
  }
};

// Ties the fixed clock to a scope, so it is reset even when a failed assertion leaves the test
// early. The clock is global, so two of these should not overlap.
class TFixedClock {
 public:
  explicit TFixedClock(TDateTime Now) {
    // The time is captured by value because the function outlives this constructor call.
    SetClock([Now] { return Now; });
  }
  ~TFixedClock() { ResetClock(); }
};

}  // namespace

TEST(cxFilterOperators, ComparisonListAndRangeOperators) {
  TOneColumn t;
  // Value is the record's content and Operand the condition's, so {focLess, 5, 4} reads "4 < 5".
  // Integers and floats compare by amount, both ends of a range belong to it, and an empty list
  // contains nothing.
  struct Case {
    TcxFilterOperatorCode Kind;
    Variant Operand, Value;
    bool Expected;
  } cases[] = {
      {focEqual, 5, 5.0, true},         {focEqual, 5, 6, false},
      {focNotEqual, 5, 6, true},        {focNotEqual, "a", "a", false},
      {focLess, 5, 4, true},            {focLess, 5, 5, false},
      {focLessEqual, 5, 5, true},       {focGreater, 5, 5, false},
      {focGreater, 5, 6, true},         {focGreaterEqual, 5, 5, true},
      {focLess, 5, Variant::Null(), true},   // Null orders first
      {focLike, "a%", "abc", true},     {focNotLike, "a%", "abc", false},
      // A Null value is matched as an empty text.
      {focLike, "%", Variant::Null(), true}, {focLike, "%%", Variant::Null(), false},
      {focNotLike, "%%", Variant::Null(), true}, {focLike, "abc%%", "abc", false},
      {focNotLike, "a%", "xbc", true},
      {focBetween, VarArrayOf({1, 5}), 1, true},   {focBetween, VarArrayOf({1, 5}), 5, true},
      {focBetween, VarArrayOf({1, 5}), 6, false},  {focNotBetween, VarArrayOf({1, 5}), 6, true},
      {focBetween, 3, 3, false},        // an operand that is no pair matches nothing
      {focInList, VarArrayOf({1, 2}), 2, true},    {focInList, VarArrayOf({1, 2}), 3, false},
      {focInList, VarArrayOf({}), 1, false},        {focNotInList, VarArrayOf({1, 2}), 3, true},
      {focNull, Variant::Null(), Variant::Null(), true},
      {focNull, Variant::Null(), 0, false},
      {focNotNull, Variant::Null(), 0, true},
      {focEqual, Variant::Null(), Variant::Null(), true},      // becomes "is blank"
      {focNotEqual, Variant::Null(), Variant::Null(), false},  // becomes "is not blank"
  };
  for (const Case& c : cases)
    EXPECT_EQ(t.Matches(c.Kind, c.Operand, c.Value), c.Expected)
        << "kind " << int(c.Kind) << " value " << VarToStr(c.Value);
}

TEST(cxFilterOperators, NullOperandSelectsTheNullOperator) {
  TOneColumn t;
  TcxFilterCriteriaItem* item = t.Criteria.AddCondition(nullptr, t.Column, focEqual, 5, "5");
  EXPECT_TRUE(item->Operator()->Is<TcxFilterEqualOperator>());
  item->SetOperand(Variant::Null());
  EXPECT_EQ(item->OperatorKind(), focEqual);   // the kind stays
  // The operator object is fetched again after the operand changed, because the Null operand
  // selects another operator class while the kind stays as set.
  TcxFilterOperator* op = item->Operator();
  ASSERT_TRUE(op->Is<TcxFilterNullOperator>());
  EXPECT_EQ(op->SymbolText(), "=");
  EXPECT_EQ(op->ValueText(item->Operand()), "NULL");
  EXPECT_EQ(op->CaptionText(), "is blank");
  // The operand is still Null, so a negative kind, even not-like, now selects the opposite null
  // test.
  item->SetOperatorKind(focNotLike);
  EXPECT_TRUE(item->Operator()->Is<TcxFilterNotNullOperator>());
  EXPECT_EQ(item->Operator()->SymbolText(), "<>");
  EXPECT_EQ(item->Operator()->CaptionText(), "is not blank");
}

TEST(cxFilterOperators, DateRangesAtDayWeekMonthAndYearEdges) {
  TOneColumn t;
  struct Case {
    // From is inside the range and To is the first moment outside it. Ranges of days include
    // today: the last 7 days on May 15 run from May 9 through May 15. Ranges of weeks leave out
    // the current week, so the last two weeks end where it begins, on May 13.
    TDateTime Today;
    TcxFilterOperatorCode Kind;
    TDateTime From, To;   // 0 = no bound
  } cases[] = {
      // 2024-05-15 is a Wednesday; the zh-CN week starts on Monday 2024-05-13.
      {EncodeDate(2024, 5, 15), focToday, EncodeDate(2024, 5, 15), EncodeDate(2024, 5, 16)},
      {EncodeDate(2024, 5, 15), focYesterday, EncodeDate(2024, 5, 14), EncodeDate(2024, 5, 15)},
      {EncodeDate(2024, 5, 15), focTomorrow, EncodeDate(2024, 5, 16), EncodeDate(2024, 5, 17)},
      {EncodeDate(2024, 5, 15), focThisWeek, EncodeDate(2024, 5, 13), EncodeDate(2024, 5, 20)},
      {EncodeDate(2024, 5, 15), focLastWeek, EncodeDate(2024, 5, 6), EncodeDate(2024, 5, 13)},
      {EncodeDate(2024, 5, 15), focNextWeek, EncodeDate(2024, 5, 20), EncodeDate(2024, 5, 27)},
      {EncodeDate(2024, 5, 15), focLastTwoWeeks, EncodeDate(2024, 4, 29), EncodeDate(2024, 5, 13)},
      {EncodeDate(2024, 5, 15), focNextTwoWeeks, EncodeDate(2024, 5, 20), EncodeDate(2024, 6, 3)},
      {EncodeDate(2024, 5, 15), focLast7Days, EncodeDate(2024, 5, 9), EncodeDate(2024, 5, 16)},
      {EncodeDate(2024, 5, 15), focNext7Days, EncodeDate(2024, 5, 15), EncodeDate(2024, 5, 22)},
      {EncodeDate(2024, 5, 15), focLast30Days, EncodeDate(2024, 4, 16), EncodeDate(2024, 5, 16)},
      {EncodeDate(2024, 5, 15), focInPast, 0, EncodeDate(2024, 5, 15)},
      {EncodeDate(2024, 5, 15), focInFuture, EncodeDate(2024, 5, 16), 0},
      // On a Sunday the week is the one that began six days earlier.
      {EncodeDate(2024, 5, 19), focThisWeek, EncodeDate(2024, 5, 13), EncodeDate(2024, 5, 20)},
      {EncodeDate(2024, 5, 13), focThisWeek, EncodeDate(2024, 5, 13), EncodeDate(2024, 5, 20)},
      // Month and year edges.
      {EncodeDate(2024, 1, 10), focLastMonth, EncodeDate(2023, 12, 1), EncodeDate(2024, 1, 1)},
      {EncodeDate(2024, 12, 31), focThisMonth, EncodeDate(2024, 12, 1), EncodeDate(2025, 1, 1)},
      {EncodeDate(2024, 11, 30), focNextMonth, EncodeDate(2024, 12, 1), EncodeDate(2025, 1, 1)},
      {EncodeDate(2024, 12, 5), focNextMonth, EncodeDate(2025, 1, 1), EncodeDate(2025, 2, 1)},
      {EncodeDate(2024, 3, 1), focLastYear, EncodeDate(2023, 1, 1), EncodeDate(2024, 1, 1)},
      {EncodeDate(2024, 3, 1), focThisYear, EncodeDate(2024, 1, 1), EncodeDate(2025, 1, 1)},
      {EncodeDate(2024, 12, 31), focNextYear, EncodeDate(2025, 1, 1), EncodeDate(2026, 1, 1)},
  };
  // Dates count in days, so this is one millisecond, enough to step just across a bound.
  const TDateTime milli = 1.0 / MSecsPerDay;
  for (const Case& c : cases) {
    // Sets the clock to 18:00 of the day. It has to live through all calls below, since each one
    // prepares its range again.
    TFixedClock clock(c.Today + 0.75);   // the time of day does not matter
    SCOPED_TRACE(testing::Message() << "kind " << int(c.Kind) << " on " << FormatDateTime("yyyy-mm-dd", c.Today));
    if (c.From != 0) {
      EXPECT_TRUE(t.Matches(c.Kind, Variant(), Variant::FromDate(c.From)));
      EXPECT_FALSE(t.Matches(c.Kind, Variant(), Variant::FromDate(c.From - milli)));
    } else {
      // Without a lower bound a date far in the past has to match; the upper side is probed the
      // same way with the year 9999.
      EXPECT_TRUE(t.Matches(c.Kind, Variant(), Variant::FromDate(EncodeDate(1900, 1, 1))));
    }
    if (c.To != 0) {
      EXPECT_TRUE(t.Matches(c.Kind, Variant(), Variant::FromDate(c.To - milli)));
      EXPECT_FALSE(t.Matches(c.Kind, Variant(), Variant::FromDate(c.To)));
    } else {
      EXPECT_TRUE(t.Matches(c.Kind, Variant(), Variant::FromDate(EncodeDate(9999, 1, 1))));
    }
    // Null orders before every value in plain comparisons, yet it belongs to no date range, not
    // even the one open towards the past.
    EXPECT_FALSE(t.Matches(c.Kind, Variant(), Variant::Null()));
  }
}

TEST(cxFilterOperators, DateRangesKeepTheDayTheyWerePreparedOn) {
  TOneColumn t;
  TDateTime day = EncodeDate(2024, 5, 15);
  std::unique_ptr<TFixedClock> clock(new TFixedClock(day));
  // The range for "today" is fixed here, while the clock shows May 15.
  t.Criteria.AddCondition(nullptr, t.Column, focToday, Variant(), "");
  t.Criteria.Rows = {{Variant::FromDate(day)}};
  clock.reset(new TFixedClock(day + 1));
  // Matching reads the stored bounds and does not ask the clock, so all records of one pass are
  // judged by the same day.
  EXPECT_TRUE(t.Criteria.MatchesRecord(0));   // still yesterday's range
  t.Criteria.SetOptions({fcoCaseInsensitive});   // a change prepares again
  EXPECT_FALSE(t.Criteria.MatchesRecord(0));
}

TEST(cxDataUtils, WeekStartAndTextMatch) {
  // Week days are numbered from Sunday = 0, so 1 is Monday and 6 is Saturday.
  EXPECT_EQ(cxFirstWeekDay(), 1);   // the zh-CN week starts on Monday
  const TDateTime sunday = EncodeDate(2024, 5, 19), monday = EncodeDate(2024, 5, 13);
  // The time of day is dropped, and a Sunday belongs to the week that began six days before.
  EXPECT_EQ(cxWeekStartOf(sunday + 0.5), monday);
  EXPECT_EQ(cxWeekStartOf(monday), monday);
  EXPECT_EQ(cxWeekStartOf(monday, 0), EncodeDate(2024, 5, 12));   // Sunday-first week
  EXPECT_EQ(cxWeekStartOf(sunday, 0), sunday);
  // Counting back from Monday May 13 to the nearest Saturday gives May 11.
  EXPECT_EQ(cxWeekStartOf(monday, 6), EncodeDate(2024, 5, 11));   // Saturday-first week
  // The day part is cut towards zero: -1.25 gives -1, where rounding down would give -2.
  EXPECT_EQ(cxDateOnly(-1.25), -1.0);
  EXPECT_DOUBLE_EQ(cxTimeOnly(3.25), 0.25);

  // The last argument allows a match on the beginning of the text; without it the whole text has
  // to agree. Case is ignored either way. A text shorter than the searched one fails, and an empty
  // search matches any beginning.
  EXPECT_TRUE(cxTextMatches("Abc", "aB", true));
  EXPECT_FALSE(cxTextMatches("Abc", "aB", false));
  EXPECT_TRUE(cxTextMatches("Abc", "ABC", false));
  EXPECT_FALSE(cxTextMatches("a", "ab", true));
  EXPECT_TRUE(cxTextMatches("", "", false));
  EXPECT_FALSE(cxTextMatches("x", "", true));
}

TEST(cxDataUtils, CurrencyDisplayFormat) {
  TFormatSettings fs = TFormatSettings::ZhCN();
  fs.CurrencyDecimals = 2;
  fs.CurrencyString = "\xC2\xA5";   // ¥
  // The format number places the symbol: 0 before, 1 after, 2 before with a space, 3 after with a
  // space.
  fs.CurrencyFormat = 0;
  EXPECT_EQ(cxCurrencyDisplayFormat(fs), "\xC2\xA5,0.00");
  fs.CurrencyString = "kr.";
  fs.CurrencyFormat = 3;
  // The dot in "kr." is quoted because a bare one would be read as the decimal point of the
  // format.
  EXPECT_EQ(cxCurrencyDisplayFormat(fs), ",0.00 kr'.'");
  fs.CurrencyFormat = 1;
  fs.CurrencyDecimals = 0;
  EXPECT_EQ(cxCurrencyDisplayFormat(fs), ",0.kr'.'");
  fs.CurrencyFormat = 2;
  EXPECT_EQ(cxCurrencyDisplayFormat(fs), "kr'.' ,0.");
  // An unknown format number leaves out the symbol and keeps the plain number format.
  fs.CurrencyFormat = 9;
  EXPECT_EQ(cxCurrencyDisplayFormat(fs), ",0.");
  fs.CurrencyString.clear();
  fs.CurrencyFormat = 0;
  EXPECT_EQ(cxCurrencyDisplayFormat(fs), ",0.");
}

TEST(cxFilterOperators, DisplayTextHelpers) {
  String low, high;
  cxParsePairText("10;20", low, high);
  EXPECT_EQ(cxPairDisplayText(low, high), "10 and 20");
  // Without a separator the single part becomes the low text, trimmed, and the high text is
  // cleared, so the "20" from the call before does not linger.
  cxParsePairText(" 7 ", low, high);
  EXPECT_EQ(low, "7");
  EXPECT_EQ(high, "");
  EXPECT_EQ(cxListDisplayText(cxParseListText("a; b ;c")), "(a, b, c)");
  EXPECT_EQ(cxFilterValueText(Variant::Null()), "blank");
  EXPECT_EQ(cxFilterValueText(3), "3");
  // The editor library's replacement hook sees every word.
  cxSetDataResourceTextHook([](const TcxResourceString& r) { return String("<") + r.Text + ">"; });
  EXPECT_EQ(cxPairDisplayText("1", "2"), "1 <and> 2");
  // The hook is shared state; left in place, it would alter the texts of whatever test runs next.
  cxSetDataResourceTextHook(nullptr);
  EXPECT_EQ(cxPairDisplayText("1", "2"), "1 and 2");
}
