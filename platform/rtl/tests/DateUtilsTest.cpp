/*
 * Tests the date library over values that count days from 1899-12-30 in a double, with the time of
 * day as the fraction. The tests go from encoding and calendar arithmetic through formatting and
 * parsing to a comparison with an integer model written here. They share a fixture, because the
 * clock and the format profile are global state that some tests change. Many edge cases come from
 * one rule: below zero the fraction still runs forward from midnight, so plain floor or truncation
 * gives a wrong day or time.
 */
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>

#include "DateUtils.h"
#include "FormatSettings.h"
#include "gtest.h"

namespace {

// Pins the clock and restores the clock and the format profile afterwards.
class DateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parsing tests depend on this moment: it supplies the year missing from "3-5" and anchors
    // the window for two-digit years.
    SetClock([] { return EncodeDateTime(2024, 6, 15, 10, 30, 0, 0); });
  }
  void TearDown() override {
    ResetClock();
    // The test of self-referring formats writes to the shared FormatSettings(). Without this reset
    // its formats would leak into the tests that follow. TearDown also runs after a failed ASSERT.
    ResetFormatSettings();
  }
};

// An unchecked aggregate, so case tables can nest it in braces and can hold impossible dates such
// as month 13.
struct YMD {
  Word y, m, d;
};

}  // namespace

// Day 0 is 1899-12-30, so 1900-01-01 is 2 and the day before the base is -1. The table includes
// both ends of the calendar, 0001-01-01 and 9999-12-31, and leap days of the years 1600 and 2000,
// which exist by the 400-year rule.
TEST_F(DateTest, EncodeDateKnownValues) {
  struct Case {
    YMD date;
    double value;
  } cases[] = {
      {{1899, 12, 30}, 0},      {{1899, 12, 29}, -1},       {{1900, 1, 1}, 2},
      {{2000, 2, 29}, 36585},   {{2024, 3, 5}, 45356},      {{1, 1, 1}, -693593},
      {{9999, 12, 31}, 2958465}, {{1600, 2, 29}, -109512},
  };
  for (const auto& c : cases) {
    // Packs the date into one number for failure messages: 2024-03-05 shows as 20240305.
    SCOPED_TRACE(c.date.y * 10000 + c.date.m * 100 + c.date.d);
    EXPECT_EQ(EncodeDate(c.date.y, c.date.m, c.date.d), c.value);
    Word y, m, d;
    DecodeDate(c.value, y, m, d);
    EXPECT_EQ(y, c.date.y);
    EXPECT_EQ(m, c.date.m);
    EXPECT_EQ(d, c.date.d);
  }
}

TEST_F(DateTest, DecodeEncodeRoundTripOverWholeRange) {
  // The values stay whole numbers, so stepping a double by 97 adds no rounding error and exact
  // comparison is right.
  for (double v = MinDateTime; v <= 2958465; v += 97) {
    Word y, m, d;
    DecodeDate(v, y, m, d);
    ASSERT_EQ(EncodeDate(y, m, d), v) << v;
  }
  // Every day of a leap year and the days around the century rule.
  for (double v = EncodeDate(1999, 12, 1); v < EncodeDate(2001, 3, 1); v += 1) {
    Word y, m, d;
    DecodeDate(v, y, m, d);
    ASSERT_EQ(EncodeDate(y, m, d), v) << v;
  }
}

TEST_F(DateTest, InvalidDatesAndTimesAreRefused) {
  // Each entry breaks one rule: a leap day in a common year, a leap day in the century year 1900,
  // a year below 1, a year above 9999, month 13, month 0, 31 April and day 0.
  YMD bad[] = {{2023, 2, 29}, {1900, 2, 29}, {0, 1, 1}, {10000, 1, 1},
               {2024, 13, 1}, {2024, 0, 1},  {2024, 4, 31}, {2024, 1, 0}};
  for (const auto& c : bad) {
    // 123 is a marker: a refused TryEncodeDate must leave its output untouched.
    TDateTime v = 123;
    EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, v));
    EXPECT_EQ(v, 123);
    try {
      EncodeDate(c.y, c.m, c.d);
      ADD_FAILURE() << "no error for " << c.y << "-" << c.m << "-" << c.d;
    } catch (EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
  }
  TDateTime t;
  // In these four calls one field is one past its highest value and the others are zero, so each
  // limit is tested alone. Neither 24:00 nor second 60 is accepted.
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, t));
  EXPECT_THROW(EncodeTime(25, 0, 0, 0), EConvertError);
}

TEST_F(DateTest, TimeOfDayAndNegativeDates) {
  Word h, n, s, ms;
  // 86399999 / 86400000 has no exact binary form, so a decoder that cut off instead of rounding
  // could lose the last millisecond.
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
  EXPECT_EQ((std::vector<Word>{h, n, s, ms}), (std::vector<Word>{23, 59, 59, 999}));
  // Before 1899-12-30 the time is the absolute value of the fraction.
  TDateTime v = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
  // Day -1 at 6:00 is stored as -(1 + 0.25) = -1.25, not as -1 + 0.25 = -0.75.
  EXPECT_DOUBLE_EQ(v, -1.25);
  Word y, m, d;
  DecodeDateTime(v, y, m, d, h, n, s, ms);
  EXPECT_EQ((std::vector<Word>{y, m, d, h, n}), (std::vector<Word>{1899, 12, 29, 6, 0}));
  // A fraction a hair below midnight rounds to the next day, not to 24:00.
  DecodeDateTime(0.9999999999, y, m, d, h, n, s, ms);
  // 0.9999999999 of a day is 86399999.99136 ms, which rounds to the full 86400000 and so carries
  // into day 1.
  EXPECT_EQ((std::vector<Word>{y, m, d, h, n, s, ms}), (std::vector<Word>{1899, 12, 31, 0, 0, 0, 0}));
  // Values outside the calendar decode as zeros instead of failing.
  for (double bad : {-700000.0, 1e300, std::nan("")}) {
    // NaN fails every ordered comparison and 1e300 fits no integer type, so the range check must
    // catch both before any conversion to a whole number.
    DecodeDate(bad, y, m, d);
    EXPECT_EQ(y + m + d, 0) << bad;
    // Real days give 1 to 7, so 0 marks a value without a day.
    EXPECT_EQ(DayOfWeek(bad), 0);
  }
}

// A negative value -(D + f) means day -D at time f. When f rounds up to a whole day, the result is
// day -D + 1: -1.9999999999 is day -1 just before midnight and becomes day 0.
TEST_F(DateTest, TimeRoundingToMidnightBelongsToTheNextDayInEitherSign) {
  struct Case {
    TDateTime value;
    const char* text;
    TDateTime day;   // DateOf
  } cases[] = {
      {0.9999999999, "1899-12-31 00:00:00.000", 1},
      {2.9999999999, "1900-01-02 00:00:00.000", 3},
      // Before 1899-12-30 the next midnight is one day nearer to it.
      {-1.9999999999, "1899-12-30 00:00:00.000", 0},
      {-0.9999999999, "1899-12-31 00:00:00.000", 1},
      {-2.9999999999, "1899-12-29 00:00:00.000", -1},
      {-693593.9999999999, "0001-01-02 00:00:00.000", -693592},
      {-693593.5, "0001-01-01 12:00:00.000", -693593},
      {-1.25, "1899-12-29 06:00:00.000", -1},
      {-1.0000000001, "1899-12-29 00:00:00.000", -1},
      {-0.0, "1899-12-30 00:00:00.000", 0},
      {MaxDateTime, "9999-12-31 23:59:59.999", 2958465},
  };
  for (const Case& c : cases) {
    // The text, DateOf and DayOfWeek must all carry in the same way. If one of them just dropped
    // the fraction, the shown date and the weekday would be a day apart.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", c.value), c.text) << c.value;
    EXPECT_EQ(DateOf(c.value), c.day) << c.value;
    EXPECT_EQ(DayOfWeek(c.value), DayOfWeek(c.day)) << c.value;
  }
  // A time rounding past 9999-12-31 has no day to go to.
  const TDateTime last = 2958465 + 86399999.6 / 86400000;
  // 86399999.6 ms rounds to 86400000, which would be 10000-01-01. Doubles of this size are about
  // 0.04 ms apart, so the .6 survives being added to the day number.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", last), "0000-00-00 00:00:00.000");
  Word h, n, s, ms;
  // DecodeTime has no day to carry into, so a time that rounds to midnight comes back as
  // 0:00:00.000 and not as hour 24.
  DecodeTime(-1.9999999999, h, n, s, ms);
  EXPECT_EQ(h + n + s + ms, 0);
}

TEST_F(DateTest, CalendarRules) {
  EXPECT_EQ(DayOfWeek(0), 7);                          // 1899-12-30 was a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 7)), 1);     // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5) + 0.7), 3);
  // -1.25 belongs to day -1, Friday 1899-12-29. Taking the floor, -2, would give Thursday, 5.
  EXPECT_EQ(DayOfWeek(-1.25), 6);
  // The four years take the four branches of the leap rule: divisible by 400, by 100 but not 400,
  // by 4 but not 100, and not by 4.
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2024, 4), 30);
  // An impossible month gives 0 days instead of an error.
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

TEST_F(DateTest, IncMonthClampsToMonthEndAndKeepsTime) {
  // The day is cut to the length of the target month, so 31 January plus one month is 29 February
  // in 2024 and 28 February in 2023. Going back 13 months from January 2024 crosses two year ends
  // and lands in December 2022.
  struct Case {
    YMD from;
    int months;
    YMD to;
  } cases[] = {
      {{2024, 1, 31}, 1, {2024, 2, 29}},  {{2023, 1, 31}, 1, {2023, 2, 28}},
      {{2024, 3, 31}, -1, {2024, 2, 29}}, {{2024, 12, 15}, 1, {2025, 1, 15}},
      {{2024, 1, 15}, -13, {2022, 12, 15}}, {{2024, 2, 29}, 12, {2025, 2, 28}},
  };
  for (const auto& c : cases) {
    // 0.25 is 6:00 and exact in binary. It may simply be added because these dates lie after day
    // 0; for a negative date it would have to be subtracted.
    TDateTime from = EncodeDate(c.from.y, c.from.m, c.from.d) + 0.25;
    EXPECT_EQ(IncMonth(from, c.months), EncodeDate(c.to.y, c.to.m, c.to.d) + 0.25)
        << c.from.y << "-" << c.from.m << "-" << c.from.d << " " << c.months;
  }
  // Arithmetic that leaves the calendar raises an error, unlike decoding, which answers with
  // zeros.
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
  EXPECT_EQ(IncYear(EncodeDate(2024, 2, 29)), EncodeDate(2025, 2, 28));
  // 36 hours are 1.5 days, so the hours carry into the date.
  EXPECT_DOUBLE_EQ(IncHour(EncodeDate(2024, 3, 5), 36), EncodeDate(2024, 3, 6) + 0.5);
}

TEST_F(DateTest, ClockCanBePinnedAndReset) {
  EXPECT_EQ(Now(), EncodeDateTime(2024, 6, 15, 10, 30, 0, 0));
  EXPECT_EQ(Date(), EncodeDate(2024, 6, 15));
  // 10:30 is 10.5 / 24 = 0.4375, exact in binary, so taking the day off Now() leaves no rounding
  // remainder and exact comparison holds.
  EXPECT_EQ(Time(), EncodeTime(10, 30, 0, 0));
  ResetClock();
  SYSTEMTIME st;
  GetLocalTime(&st);
  // The limit is one minute expressed in days. The two clock readings are taken one after the
  // other, so they cannot be expected to be equal.
  EXPECT_LT(std::fabs(Now() - SystemTimeToDateTime(st)), 1.0 / 24 / 60);
}

TEST_F(DateTest, SystemTimeRoundTrip) {
  TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  SYSTEMTIME st;
  DateTimeToSystemTime(v, st);
  EXPECT_EQ(st.wYear, 2024);
  // SYSTEMTIME counts weekdays from Sunday = 0, while DayOfWeek counts from Sunday = 1: this
  // Tuesday is 2 here and 3 there.
  EXPECT_EQ(st.wDayOfWeek, 2);   // Tuesday
  EXPECT_EQ(st.wMilliseconds, 45);
  EXPECT_DOUBLE_EQ(SystemTimeToDateTime(st), v);
}

TEST_F(DateTest, FormatDateTimeSpecifiers) {
  // Month, day, minute and second have one digit, so padded and unpadded specifiers give different
  // text, and the afternoon hour shows whether the 12-hour clock was applied.
  const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);   // a Tuesday
  // An am/pm mark changes an hour that stands before it, so the formatter has to know of the mark
  // when it writes "h": 14 becomes 2, and 0:30 becomes 12:30. "c" leaves out the time when it is
  // midnight, and an empty format acts like "c".
  struct Case {
    const char* format;
    TDateTime value;
    const char* expected;
  } cases[] = {
      {"yyyy-mm-dd", v, "2024-03-05"},
      {"yy/m/d", v, "24-3-5"},   // "/" is the profile's date separator
      {"mmm|mmmm", v, "3月|三月"},
      {"ddd|dddd", v, "周二|星期二"},
      {"ddddd", v, "2024-03-05"},
      {"dddddd", v, "2024年3月5日"},
      {"hh:nn:ss.zzz", v, "14:07:09.045"},
      {"h:n:s.z", v, "14:7:9.45"},
      {"hh:mm", v, "14:07"},   // m after h means minutes
      {"h:mm am/pm", v, "2:07 pm"},
      {"h:mm AM/PM", v, "2:07 PM"},
      {"h:mm am/pm", EncodeTime(0, 30, 0, 0), "12:30 am"},
      {"h a/p", v, "2 p"},
      {"hh ampm", v, "02 下午"},
      {"t|tt", v, "14:07|14:07:09"},
      {"c", v, "2024-03-05 14:07:09"},
      {"c", EncodeDate(2024, 3, 5), "2024-03-05"},
      {"", v, "2024-03-05 14:07:09"},
      {"'yyyy'yyyy\"mm\"", v, "yyyy2024mm"},
      {"yyyymmdd0001", v, "202403050001"},
      {"yyyymmdd%", v, "20240305%"},
      {"yyyy年m月", v, "2024年3月"},
      {"'unterminated", v, "unterminated"},
      {"yyyy-mm-dd", -700000.0, "0000-00-00"},   // outside the calendar: no crash
      {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
      {"yyyy-mm-dd", 2958465.9999999, "9999-12-31"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value), c.expected) << c.format;
}

TEST_F(DateTest, FormatsReferringToThemselvesStop) {
  FormatSettings().ShortDateFormat = "ddddd";
  // "c" expands to the short date, a space and the long time, so both settings now lead back to
  // themselves. The two spaces expected below come from the outer "c" and one nested "c"; deeper
  // references add nothing.
  FormatSettings().LongTimeFormat = "c";
  EXPECT_EQ(FormatDateTime("c", 0.5), "  ");
}

TEST_F(DateTest, ToStrUsesTheProfile) {
  TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  EXPECT_EQ(DateToStr(v), "2024-03-05");
  EXPECT_EQ(TimeToStr(v), "14:07:09");
  EXPECT_EQ(DateTimeToStr(v), "2024-03-05 14:07:09");
  TFormatSettings fs = TFormatSettings::ZhCN();
  fs.ShortDateFormat = "dd/mm/yyyy";
  // "/" in a format stands for the profile's separator, so "dd/mm/yyyy" prints dots here.
  fs.DateSeparator = '.';
  EXPECT_EQ(DateToStr(v, fs), "05.03.2024");
}

TEST_F(DateTest, StrToDateByProfileOrder) {
  // The window reaches from 1974 to 2073, so 74 is 1974, 73 is 2073 and a lone 0 is 2000. It
  // applies to short years: "0001" is taken as written and means year 1.
  struct Case {
    const char* text;
    YMD expected;   // year 0: refused
  } cases[] = {
      {"2024-03-05", {2024, 3, 5}},
      {" 2024 - 3 - 5 ", {2024, 3, 5}},
      {"2024-03-05-", {2024, 3, 5}},
      {"3-5", {2024, 3, 5}},   // the clock's year
      {"24-3-5", {2024, 3, 5}},
      {"74-1-1", {1974, 1, 1}},   // window of 50 years before 2024
      {"73-1-1", {2073, 1, 1}},
      {"2024-02-29", {2024, 2, 29}},
      {"1899-12-30", {1899, 12, 30}},
      {"0001-01-01", {1, 1, 1}},
      {"9999-12-31", {9999, 12, 31}},
      {"2023-02-29", {0, 0, 0}},
      {"2024-13-01", {0, 0, 0}},
      {"2024/03/05", {0, 0, 0}},
      {"2024-03-05x", {0, 0, 0}},
      {"10000-01-01", {0, 0, 0}},
      {"0-1-1", {2000, 1, 1}},
      {"99999999999999999999-1-1", {0, 0, 0}},
      {"abc", {0, 0, 0}},
      {"", {0, 0, 0}},
      {"2024-03-05 10:00", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    // No case expects -5, so finding it afterwards shows that a refusal left the output alone.
    TDateTime v = -5;
    bool ok = TryStrToDate(c.text, v);
    if (c.expected.y == 0) {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_EQ(v, -5);
      EXPECT_EQ(StrToDateDef(c.text, 7), 7);
    } else {
      EXPECT_TRUE(ok) << c.text;
      EXPECT_EQ(v, EncodeDate(c.expected.y, c.expected.m, c.expected.d)) << c.text;
    }
  }
  try {
    StrToDate("2023-02-29");
    ADD_FAILURE();
  } catch (EConvertError& e) {
    EXPECT_EQ(e.Message(), "'2023-02-29' is not a valid date");
  }
}

TEST_F(DateTest, StrToDateOtherOrdersAndWindows) {
  TFormatSettings fs = TFormatSettings::ZhCN();
  fs.ShortDateFormat = "dd/mm/yyyy";
  fs.DateSeparator = '/';
  EXPECT_EQ(StrToDate("5/3/2024", fs), EncodeDate(2024, 3, 5));
  // With the year left out, day and month keep the profile's order: "5/3" is 5 March here.
  EXPECT_EQ(StrToDate("5/3", fs), EncodeDate(2024, 3, 5));
  fs.ShortDateFormat = "m/d/yy";
  EXPECT_EQ(StrToDate("3/5/24", fs), EncodeDate(2024, 3, 5));
  fs.TwoDigitYearCenturyWindow = 0;   // two-digit years stay in this century
  // Under the 50-year window 80 would have meant 1980.
  EXPECT_EQ(StrToDate("1/1/80", fs), EncodeDate(2080, 1, 1));
}

TEST_F(DateTest, StrToTime) {
  // With an am/pm mark the hour must be 1 to 12, so "13:00 pm" and "0:10 am" are refused, while 12
  // am is hour 0 and 12 pm is hour 12. The mark may stand before or after the time. A lone number
  // is an hour.
  struct Case {
    const char* text;
    int h, n, s, ms;   // h < 0: refused
  } cases[] = {
      {"14:07:09", 14, 7, 9, 0}, {"14:07", 14, 7, 0, 0},  {"9", 9, 0, 0, 0},
      {"14:07:09.045", 14, 7, 9, 45}, {"2:07 PM", 14, 7, 0, 0}, {"2:07 pm", 14, 7, 0, 0},
      {"下午 2:07", 14, 7, 0, 0}, {"12:00 am", 0, 0, 0, 0}, {"12:30 PM", 12, 30, 0, 0},
      {" 8:05 ", 8, 5, 0, 0},
      {"25:00", -1}, {"13:00 pm", -1}, {"0:10 am", -1}, {"1:60", -1}, {"abc", -1},
      {"14:07x", -1}, {"", -1}, {"14:", -1},
  };
  for (const auto& c : cases) {
    TDateTime v = -5;
    bool ok = TryStrToTime(c.text, v);
    if (c.h < 0) {
      EXPECT_FALSE(ok) << c.text;
    } else {
      EXPECT_TRUE(ok) << c.text;
      EXPECT_EQ(v, EncodeTime(c.h, c.n, c.s, c.ms)) << c.text;
    }
  }
  try {
    StrToTime("25:00");
    ADD_FAILURE();
  } catch (EConvertError& e) {
    EXPECT_EQ(e.Message(), "'25:00' is not a valid time");
  }
}

TEST_F(DateTest, StrToDateTime) {
  EXPECT_EQ(StrToDateTime("2024-03-05 14:07:09"), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
  EXPECT_EQ(StrToDateTime("2024-03-05"), EncodeDate(2024, 3, 5));
  EXPECT_EQ(StrToDateTime("14:07"), EncodeTime(14, 7, 0, 0));
  // The time has to be subtracted from a negative day: -1 - 0.25 = -1.25.
  EXPECT_DOUBLE_EQ(StrToDateTime("1899-12-29 06:00"), -1.25);
  // Round trip through the default text.
  TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v);
  // The date part is good in all three, and the time fails by its hour, by trailing text or by a
  // fourth field after a colon. The message must still speak of a date and time.
  for (const char* bad : {"2024-03-05 25:00", "2024-03-05 10:00 garbage", "2024-03-05 10:00:00:00"}) {
    try {
      StrToDateTime(bad);
      ADD_FAILURE() << bad;
    } catch (EConvertError& e) {
      EXPECT_EQ(e.Message(), String("'") + bad + "' is not a valid date and time");
    }
  }
  EXPECT_EQ(StrToDateTimeDef("x", 3), 3);
  EXPECT_EQ(StrToTimeDef("x", 3), 3);
}

namespace {

// What FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz") must show for a value,
// worked out apart from the library: the exact point in calendar time the
// double stands for (day and |fraction| as the time of day), rounded to the
// nearest millisecond (a half up), then split with floor division and turned
// into a civil date by the days-from-1970 algorithm.
std::string ModelDateText(double v) {
  using Wide = __int128;
  // m has up to 53 bits and the factor 27, so their product needs up to 80 bits, more than a
  // 64-bit integer holds.
  constexpr Wide kMs = 86400000;
  int e = 0;
  const double fr = std::frexp(std::fabs(v), &e);
  const Wide m = static_cast<Wide>(std::ldexp(fr, 53));   // |v| = m / 2^k
  // For 2.5, frexp gives 0.625 and e = 2, so k is 51 and m >> 51 is 2. The shifts below need k to
  // be positive and well under 127, which limits the model to values neither huge nor tiny.
  const int k = 53 - e;
  const Wide one = Wide(1) << k;
  // For v = -1.25, counted in days, m is 1.25 and whole is 1, so pos becomes 1.25 - 2 = -0.75: a
  // quarter of a day after the start of day -1.
  const Wide whole = m >> k;
  // Position on the calendar in 2^-k days: -(D + f) stands for day -D plus f.
  const Wide pos = std::signbit(v) ? m - 2 * whole * one : m;
  const Wide t = (pos * kMs + (one >> 1)) >> k;   // arithmetic shift: floor
  Wide day = t / kMs, ms = t % kMs;
  // C++ division truncates toward zero. For -0.75 days t is -64800000, which splits into day 0 and
  // -64800000 ms; the correction makes it day -1 and 21600000 ms, 6:00.
  if (ms < 0) ms += kMs, day -= 1;
  // Civil date of a day counted from 1970-01-01 (1899-12-30 is day -25569).
  long long z = static_cast<long long>(day) - 25569 + 719468;
  // z counts from 1 March of year 0, which puts the leap day at the end of each counted year.
  // 146097 days make 400 years. For day 45356, z is 739255, era 5, doe 8770, yoe 24 and doy 4,
  // which gives 2024-03-05.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long dd = doy - (153 * mp + 2) / 5 + 1;
  const long long mm = mp < 10 ? mp + 3 : mp - 9;
  // Months are counted from March, so January and February close the counted year and belong to
  // the next civil one.
  const long long yy = yoe + era * 400 + (mm <= 2);
  if (yy < 1 || yy > 9999) return "0000-00-00 00:00:00.000";
  // printf has no conversion for a 128-bit integer, hence the narrowing.
  const long long msec = static_cast<long long>(ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%03lld", yy, mm, dd,
                msec / 3600000, msec / 60000 % 60, msec / 1000 % 60, msec % 1000);
  return buf;
}

}  // namespace

// Generated values near the edges of days and milliseconds, in both signs
// and at the ends of the calendar, against the model above.
TEST_F(DateTest, DateTextAgreesWithExactModelNearDayEdges) {
  // The fixed seed gives the same values in each run, so a failure can be repeated.
  std::mt19937_64 rng(20261212);
  // Holds both ends of the calendar with the day just outside each, and the days around 0, where
  // the sign rule changes.
  const long long specialDays[] = {-693594, -693593, -693592, -36524, -2, -1, 0, 1, 2,
                                   45000,   2958464, 2958465, 2958466};
  int failures = 0;
  for (int i = 0; i < 300000 && failures < 20; ++i) {
    const long long day = rng() % 2 ? specialDays[rng() % std::size(specialDays)]
                                    : static_cast<long long>(rng() % 3652059) - 693593;
    // The time of day in milliseconds, mostly at the places where rounding
    // decides: around midnight at both ends, around half a millisecond, and
    // at exact binary halves of a millisecond (j/2048 of a day).
    double ms;
    switch (rng() % 5) {
      case 0: ms = double(rng() % 3) + double(rng() % 3) * 0.5; break;
      case 1: ms = 86400000.0 - double(rng() % 3) * 0.5 - double(rng() % 1000) * 1e-6; break;
      case 2: ms = double(rng() % 86400000) + 0.5; break;
      case 3: ms = double(rng() % 2048) * 42187.5; break;
      default: ms = double(rng() % 86400000000ull) / 1000.0; break;
    }
    // Day 0 takes either sign, since 0.25 and -0.25 both mean 6:00 on 1899-12-30.
    const bool negative = day < 0 || (day == 0 && rng() % 2);
    // The magnitude is built first and negated afterwards, because in a negative value the time
    // adds to the distance from zero.
    double v = double(day < 0 ? -day : day) + ms / 86400000.0;
    if (negative) v = -v;
    // A few steps of the last bit either way.
    for (int step = static_cast<int>(rng() % 7) - 3; step != 0; step += step < 0 ? 1 : -1)
      v = std::nextafter(v, step < 0 ? -1e9 : 1e9);
    // One step away from 0 is about 5e-324, for which k would exceed 1000 and the 128-bit shifts
    // would be undefined. Zero itself works, as frexp gives it exponent 0.
    if (v != 0 && std::fabs(v) < 1e-12) continue;   // below what the model handles
    const std::string want = ModelDateText(v);
    const String got = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v);
    if (got != want) {
      ++failures;
      char text[40];
      // 17 significant digits identify a double exactly.
      std::snprintf(text, sizeof text, "%.17g", v);
      ADD_FAILURE() << text << ": " << got << " instead of " << want;
    }
  }
  EXPECT_EQ(failures, 0);
}
