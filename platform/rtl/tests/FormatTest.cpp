// Number text: FloatToStr(F), FormatFloat, FormatCurr, the parsing routines
// and Format, over the zh-CN profile.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include "FloatText.h"
#include "SysUtils.h"
#include "gtest.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Runs f and returns the message of the EConvertError it raises, so a test can compare it in one
// expression. "(no error)" matches no expected message, so a call that wrongly succeeds fails its
// test. Other exceptions pass through.
template <class F>
String ConvertErrorOf(F f) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace

TEST(FloatText, FloatToStrGeneral) {
  struct Case {
    double value;
    const char* text;
  };
  // Values are shown with up to 15 significant digits, which hides the binary noise of 0.1 + 0.2.
  // The exponent form starts at 1E15, which would need 16 digits before the point, and below
  // 0.00001.
  const Case cases[] = {
      {0, "0"},           {1.5, "1.5"},        {-1.5, "-1.5"},
      {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},          {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},     {1e20, "1E20"},      {0.00001, "0.00001"},
      {0.000001, "1E-6"}, {-1.23e-7, "-1.23E-7"},
      {kNaN, "NAN"},      {kInf, "INF"},       {-kInf, "-INF"},
      {-0.0, "0"},
      // The exact value (1.79175946922805495...) rounded once: its 17
      // digits 1.7917594692280550 would round up.
      {1.791759469228055, "1.79175946922805"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

// The decimal digits of a double are its exact value (printf writes every
// digit of it) rounded once, half away from zero, to the precision (at most
// 17 digits), for whole numbers, fractions, the edges of the exact integers
// and of the exponent range, and random bit patterns.
TEST(FloatText, DecimalDigitsAreThoseOfPrintf) {
  // No double needs more than 767 significant digits, so "%.770e" writes the exact value. With
  // sign, point, exponent and terminator the text stays under 800 characters.
  auto reference = [](double v) {
    char buf[800];
    std::snprintf(buf, sizeof buf, "%.770e", std::fabs(v));
    TFloatRec rec;
    const char* e = buf;
    for (; *e && *e != 'e'; ++e)
      if (*e >= '0' && *e <= '9') rec.Digits += *e;
    // printf puts one digit before the point, while Exponent counts the digits before the point,
    // hence the + 1: 1046.9 prints with e+03 and gets 4.
    rec.Exponent = std::atoi(e + 1) + 1;
    while (!rec.Digits.empty() && rec.Digits.back() == '0') rec.Digits.pop_back();
    return rec;
  };
  // 9007199254740992 is 2^53, from where doubles no longer hold every whole number. The smallest
  // normal and subnormal values test the other end of the range.
  std::vector<double> values = {1, 7, 10, 24, 100, 1046.9, 0.1, 0.5, 12.25, 1.005, 123456789012345.0,
                                9007199254740991.0, 9007199254740992.0, 9007199254740993.0, 1e17, 1e22, 1e300,
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(), 5e-324, 2.2250738585072009e-308};
  // Quarters are exact in binary, so they give true ties at low precision: 1.25 at two digits must
  // become 1.3.
  for (int i = 1; i < 1000; ++i) values.push_back(i / 4.0);
  // The start value of a xorshift generator must not be zero, since zero would only produce zeros.
  // A fixed start repeats the same patterns in each run.
  unsigned long long x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    double v;
    std::memcpy(&v, &x, sizeof v);
    // Random bits can also form NaN and infinity, which have no decimal digits to compare.
    if (std::isfinite(v) && v != 0) values.push_back(v);
  }
  for (double v : values) {
    const TFloatRec exact = reference(v);
    for (int precision : {18, 17, 15, 7, 2}) {
      // A fresh copy for each precision, because RoundRec changes its argument. Rounding an
      // already rounded record again could give a different digit.
      TFloatRec printf = exact;
      RoundRec(printf, std::min(precision, 17), 9999);
      const TFloatRec ours = FloatToRec(v, precision);
      ASSERT_EQ(ours.Digits, printf.Digits) << v << " " << precision;
      ASSERT_EQ(ours.Exponent, printf.Exponent) << v << " " << precision;
      ASSERT_EQ(ours.Negative, std::signbit(v)) << v;
    }
  }
}

TEST(FloatText, FloatToStrF) {
  struct Case {
    double value;
    TFloatFormat format;
    // Precision counts significant digits. The meaning of digits depends on the format: decimals
    // for ffFixed, ffNumber and ffCurrency, but the least number of exponent digits for ffExponent
    // and ffGeneral, so 1234.5 with 4 and 2 gives "1.235E+03".
    int precision, digits;
    // Some literals are split after a byte escape, because a hex escape would otherwise swallow
    // the digits that follow it.
    const char* text;
  };
  // The double nearest to 1.005 lies slightly below it and still gives 1.01, since the rounding
  // starts from its 15-digit decimal form.
  const Case cases[] = {
      {1234.5678, ffFixed, 15, 2, "1234.57"},
      {1.005, ffFixed, 15, 2, "1.01"},          // decimal look, not binary tie-break
      {0.125, ffFixed, 15, 2, "0.13"},
      {-0.001, ffFixed, 15, 2, "0.00"},         // no "-0.00"
      {0.5, ffFixed, 15, 0, "1"},
      {9.999, ffFixed, 15, 2, "10.00"},
      {1e20, ffFixed, 15, 2, "1E20"},           // more digits than the precision
      {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
      {-999.999, ffNumber, 15, 2, "-1,000.00"},
      {123.0, ffNumber, 15, 0, "123"},
      {1234.5, ffCurrency, 15, 2, "\xEF\xBF\xA5" "1,234.50"},
      {-1234.5, ffCurrency, 15, 2, "\xEF\xBF\xA5-1,234.50"},
      {1234.5, ffExponent, 4, 2, "1.235E+03"},
      {-0.00012345, ffExponent, 3, 0, "-1.23E-4"},
      {0, ffExponent, 15, 3, "0.00000000000000E+000"},
      {123.456, ffGeneral, 4, 0, "123.5"},
      {123456, ffGeneral, 4, 0, "1.235E5"},
      {123456, ffGeneral, 4, 2, "1.235E05"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.text) << c.value << " " << c.format;
}

TEST(FloatText, FormatFloatPictures) {
  // "0" writes a digit or pads with a zero, while "#" adds nothing where the number has no digit:
  // 0 under "#.##" is empty. Digits left of the point are never dropped, so 12345 under "0" is
  // complete. "E+" writes the exponent's sign in both directions, "E-" just a minus. "%" is plain
  // text and does not scale the value.
  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  // Sections between semicolons serve positive, negative and zero values, and the choice follows
  // the rounded value: -0.001 shown with two decimals takes the zero section, or the first one if
  // there is no zero section. An empty negative section falls back to the first with a minus in
  // front. Semicolons inside quotes do not separate.
  const Case cases[] = {
      {"\xEF\xBF\xA5#.00", 0.5, "\xEF\xBF\xA5.50"},   // "#" is optional: no leading zero
      {"\xEF\xBF\xA5#.00", 1234.5, "\xEF\xBF\xA5" "1234.50"},
      {"\xEF\xBF\xA5#.00", -3, "-\xEF\xBF\xA5" "3.00"},
      {"#.#", 3.14, "3.1"},
      {"#.#", 3, "3"},
      {"#.##", 0, ""},
      {"0", 0, "0"},
      {"0.00", 1.005, "1.01"},
      {"0.00", 0.125, "0.13"},
      {"0.0", -0.04, "0.0"},
      {"0000", 12, "0012"},
      {"#0#", 5, "05"},
      {"00.00", 1.5, "01.50"},
      {"0", 12345, "12345"},
      {"0", 1e20, "100000000000000000000"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"#,##0", 999.5, "1,000"},
      {"#,##0.00", 12.3, "12.30"},
      {"0.00;(0.00);'zero'", -1.5, "(1.50)"},
      {"0.00;(0.00);'zero'", 0, "zero"},
      {"0.00;(0.00);'zero'", -0.001, "zero"},
      {"0.00;(0.00)", -0.001, "0.00"},
      {"0.00;;", -1.5, "-1.50"},
      {"SUM=0.00;SUM=-0.00", -2.5, "SUM=-2.50"},
      {"\"SUM=\"#,##0.00", 1234.5, "SUM=1,234.50"},
      {"'a;b'0", 7, "a;b7"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E-00", 0.00012345, "1.23E-04"},
      {"0.00E-00", 12345, "1.23E04"},
      {"0.###e+0", 1500, "1.5e+3"},
      {"0.00E+00", 0, "0.00E+00"},
      {"#.##%", 0.5, ".5%"},
      {"", 1.5, "1.5"},
      {"0.00", kNaN, "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format << " " << c.value;
}

TEST(FloatText, CurrencyText) {
  EXPECT_EQ(FormatCurr("#,##0.00", Currency(1234.565)), "1,234.57");
  // The raw value counts ten-thousandths, so 1 is 0.0001.
  EXPECT_EQ(FormatCurr("0.0000", Currency::FromRaw(1)), "0.0001");
  // The lowest raw value has no positive counterpart in 64 bits, so its magnitude must be taken
  // unsigned. Its 19 digits are also more than a double can carry.
  EXPECT_EQ(FormatCurr("0.00;-0.00", Currency::FromRaw(INT64_MIN)), "-922337203685477.58");
  EXPECT_EQ(CurrToStr(Currency(1.5)), "1.5");
  EXPECT_EQ(CurrToStr(Currency()), "0");
  EXPECT_EQ(CurrToStr(Currency::FromRaw(INT64_MAX)), "922337203685477.5807");
  EXPECT_EQ(CurrToStrF(Currency(-1234.5), ffCurrency, 2), "\xEF\xBF\xA5-1,234.50");
  EXPECT_EQ(CurrToStrF(Currency(2), ffFixed, 4), "2.0000");
}

TEST(FloatText, IntegerPicturesKeepEveryDigit) {
  struct Case {
    const char* format;
    // An integer on purpose: 9007199254740993 is 2^53 + 1, which no double holds, so a detour
    // through floating point would change digits in the cases below.
    Int64 value;
    const char* text;
  };
  const Case cases[] = {
      {"#,##0", 123456789012345678, "123,456,789,012,345,678"},
      {"#,##0.00", INT64_MAX, "9,223,372,036,854,775,807.00"},
      {"#,##0", INT64_MIN, "-9,223,372,036,854,775,808"},
      {"0;(0);'nil'", INT64_MIN, "(9223372036854775808)"},
      {"0;(0);'nil'", 0, "nil"},
      {"#", 0, ""},
      {"'No.'000000", 42, "No.000042"},
      {"0.00E+00", 123456789012345678, "1.23E+17"},
      {"0.000000000000000000E+0", 9007199254740993, "9.007199254740993000E+15"},
      {"", INT64_MIN, "-9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatInt(c.format, c.value), c.text) << c.format << " " << c.value;
  // The picture keeps "," and "." as its own symbols. The profile decides what is printed for
  // them.
  TFormatSettings fs = TFormatSettings::ZhCN();
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  EXPECT_EQ(FormatInt("#,##0.00", 1234567, fs), "1.234.567,00");
}

namespace {

// One section of an integer picture as the model sees it: the text before
// and after the number, the least integer digits, grouping by thousands and
// the number of decimal zeros.
struct ModelSection {
  const char* Prefix;
  int MinDigits;
  bool Group;
  // Counts just the required decimals. An integer has nothing to show for an optional "#", so
  // "#,##0.0#" has 1, and "#.##" has 0 and prints no point either.
  int Decimals;
  const char* Suffix;
};

struct ModelPicture {
  const char* Format;
  ModelSection Positive;
  // Left empty when the picture lacks the section or leaves it blank, as in "0.00;;". The model
  // then uses Positive.
  std::optional<ModelSection> Negative, Zero;
};

std::string ModelIntText(const ModelPicture& p, Int64 value) {
  const bool negative = value < 0;
  // Unsigned subtraction wraps, which gives 9223372036854775808 for INT64_MIN, where negating the
  // signed value would overflow.
  const UInt64 mag = negative ? 0 - static_cast<UInt64>(value) : static_cast<UInt64>(value);
  const ModelSection* s = &p.Positive;
  // Set just when a negative value falls back to the positive section. A negative section brings
  // its own marks, such as brackets, and must not get a second sign.
  std::string sign;
  if (value == 0 && p.Zero) s = &*p.Zero;
  else if (negative && p.Negative) s = &*p.Negative;
  else if (negative) sign = "-";
  // Zero starts without digits, and the padding on the next line supplies them: one for "0", none
  // for "#".
  std::string digits = value == 0 ? std::string() : std::to_string(mag);
  if (static_cast<int>(digits.size()) < s->MinDigits) digits.insert(0, s->MinDigits - digits.size(), '0');
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the count of digits still to come is a multiple of three: in 1234567
    // before indexes 1 and 4, with 6 and 3 digits left. Padding zeros are already in place and are
    // grouped too, so 5 under "0,000" is "0,005".
    if (s->Group && i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  if (s->Decimals > 0) grouped += "." + std::string(s->Decimals, '0');
  // The added minus stands before the prefix: -42 in the 'No. ' picture reads "-No. 00000042".
  return sign + s->Prefix + grouped + s->Suffix;
}

}  // namespace

// Generated 64-bit values through pictures of every kind of section, against
// a model built from the value's decimal digits.
TEST(FloatText, IntegerPicturesAgreeWithDigitModel) {
  // The picture of 22 zeros is longer than any 64-bit number, so it pads each value.
  const ModelPicture pictures[] = {
      {"#,##0", {"", 1, true, 0, ""}, {}, {}},
      {"0", {"", 1, false, 0, ""}, {}, {}},
      {"#", {"", 0, false, 0, ""}, {}, {}},
      {"0,000", {"", 4, true, 0, ""}, {}, {}},
      {"0.00", {"", 1, false, 2, ""}, {}, {}},
      {"#,##0.00", {"", 1, true, 2, ""}, {}, {}},
      {"#,##0.0#", {"", 1, true, 1, ""}, {}, {}},
      {"#.##", {"", 0, false, 0, ""}, {}, {}},
      {"0000000000000000000000", {"", 22, false, 0, ""}, {}, {}},
      {"'No. '00000000", {"No. ", 8, false, 0, ""}, {}, {}},
      {"#,##0 \xE4\xBB\xB6", {"", 1, true, 0, " \xE4\xBB\xB6"}, {}, {}},
      {"#,##0;(#,##0)", {"", 1, true, 0, ""}, ModelSection{"(", 1, true, 0, ")"}, {}},
      {"\xEF\xBF\xA5#,##0.00;\xEF\xBF\xA5-#,##0.00;'\xE9\x9B\xB6'",
       {"\xEF\xBF\xA5", 1, true, 2, ""}, ModelSection{"\xEF\xBF\xA5-", 1, true, 2, ""},
       ModelSection{"\xE9\x9B\xB6", 0, false, 0, ""}},
      {"0.00;;", {"", 1, false, 2, ""}, {}, {}},
  };
  std::vector<Int64> values = {0, 1, -1, INT64_MAX, INT64_MIN, INT64_MIN + 1, INT64_MAX - 1};
  // The digit count changes at powers of ten, and padding and grouping with it, so each power is
  // taken with its neighbours and in both signs. The bound keeps p *= 10 from overflowing.
  for (Int64 p = 10; p <= INT64_MAX / 10; p *= 10)
    for (Int64 v : {p - 1, p, p + 1}) values.insert(values.end(), {v, -v});
  std::mt19937_64 rng(20261212);
  for (int i = 0; i < 3000; ++i) {
    // Every length of number, not just the long ones a uniform draw gives.
    const UInt64 bits = rng() >> (rng() % 64);
    // Negating in unsigned arithmetic wraps instead of overflowing, whatever the drawn bits are.
    values.push_back(static_cast<Int64>(rng() % 2 ? bits : 0 - bits));
  }
  int failures = 0;
  for (const ModelPicture& p : pictures)
    for (Int64 v : values) {
      const std::string want = ModelIntText(p, v);
      if (FormatInt(p.Format, v) != want && ++failures <= 20)
        ADD_FAILURE() << p.Format << " " << v << ": " << FormatInt(p.Format, v) << " instead of " << want;
    }
  // Messages stop after 20, but the counter goes on, so this line reports the full number of
  // mismatches.
  EXPECT_EQ(failures, 0);
}

TEST(FloatText, ProfileIsRead) {
  TFormatSettings fs = TFormatSettings::ZhCN();
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  fs.CurrencyString = "EUR";
  // 3 puts the currency text after the number with a space between; 8 does the same for negative
  // numbers, with a leading minus.
  fs.CurrencyFormat = 3;
  fs.NegCurrFormat = 8;
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, fs), "1.234,50");
  EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, fs), "1.234,50 EUR");
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, fs), "-1.234,50 EUR");
  EXPECT_EQ(StrToFloat("1,5", fs), 1.5);
  // "." is the thousand separator of this profile, and parsing refuses it.
  EXPECT_THROW(StrToFloat("1.5", fs), EConvertError);
  EXPECT_EQ(StrToCurr("2,25", fs).Raw(), 22500);
}

TEST(FloatText, ParseFloat) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Spaces around the number are allowed but not after the sign. One side of the point may be
  // empty, not both. A value too small for a double becomes 0, while one too large is refused.
  // Hexadecimal, "inf" and "nan", which C's strtod accepts, are refused as well.
  const Case cases[] = {
      {"1.5", true, 1.5},      {" -2.5e3 ", true, -2500}, {"+3", true, 3},   {"1.", true, 1},
      {".5", true, 0.5},       {"1E-2", true, 0.01},      {"1e-400", true, 0},
      {"1e400", false, 0},     {"1,5", false, 0},         {"abc", false, 0}, {"", false, 0},
      {"1e", false, 0},        {"1.2.3", false, 0},       {"0x10", false, 0},
      {"inf", false, 0},       {"nan", false, 0},         {".", false, 0},   {"- 1", false, 0},
  };
  for (const Case& c : cases) {
    Extended v = -1;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToFloatDef("x", 7.5), 7.5);
  EXPECT_EQ(ConvertErrorOf([] { StrToFloat("abc"); }), "'abc' is not a valid floating point value");
}

TEST(FloatText, ParseCurrency) {
  // 12.345678 is 123456.78 ten-thousandths and rounds to 123457. In the two ties that follow,
  // 12345.5 goes to 12346 and 12344.5 to 12344, whereas the formatting routines round halves away
  // from zero.
  EXPECT_EQ(StrToCurr("12.345678").Raw(), 123457);
  EXPECT_EQ(StrToCurr("1.23455").Raw(), 12346);   // tie: to even
  EXPECT_EQ(StrToCurr("1.23445").Raw(), 12344);
  EXPECT_EQ(StrToCurr("  -5 ").Raw(), -50000);
  EXPECT_EQ(StrToCurrDef("x", 3).Raw(), 30000);
  Currency c;
  // The largest Currency is about 9.2E14, so 1e20 is refused although it is a valid number.
  EXPECT_FALSE(TryStrToCurr("1e20", c));
  EXPECT_EQ(ConvertErrorOf([] { StrToCurr("12,5"); }), "'12,5' is not a valid floating point value");
}

TEST(Format, Conversions) {
  int local = 0;
  // "*" takes its value from the argument before the one to be printed, and a negative width
  // aligns left. An index such as "%1:" also moves the position for later directives, so "%1:s %s"
  // prints the second and third arguments.
  struct Case {
    // Formatted while the table is built, so an exception in one entry ends the whole test.
    String got;
    const char* want;
  };
  // Precision on integers means least digits, not counting the sign: -7 with 4 is "-0007".
  // Negative numbers under "%u" and "%x" wrap in the width of their type, so an int -1 gives 8 F's
  // and an Int64 -1 gives 16. Widths and precisions of text count characters, not bytes.
  const Case cases[] = {
      {Format("%d", {42}), "42"},
      {Format("%5d|%-5d|", {42, 42}), "   42|42   |"},
      {Format("%.4d", {7}), "0007"},
      {Format("%.4d", {-7}), "-0007"},
      {Format("%3d%3d%3d", {255, 0, 128}), "255  0128"},
      {Format("%D", {Int64(-9000000000)}), "-9000000000"},
      {Format("%u", {-1}), "4294967295"},
      {Format("%d", {UINT64_MAX}), "18446744073709551615"},
      {Format("%x", {255}), "FF"},
      {Format("%x", {-1}), "FFFFFFFF"},
      {Format("%x", {Int64(-1)}), "FFFFFFFFFFFFFFFF"},
      {Format("%.4x", {255}), "00FF"},
      {Format("%s=%d", {"a", 3}), "a=3"},
      {Format("%s", {String("str")}), "str"},
      {Format("%s%s", {'c', static_cast<const char*>(nullptr)}), "c"},
      {Format("%1:s %0:s", {"a", "b"}), "b a"},
      {Format("%0:s %s %s", {"a", "b", "c"}), "a b c"},
      {Format("%1:s %s", {"a", "b", "c"}), "b c"},
      {Format("%*d|%-*d|%*d|", {4, 1, 3, 2, -3, 3}), "   1|2  |3  |"},
      {Format("%.*f", {1, 2.25}), "2.3"},
      {Format("%.2s|%4s|%-3s|", {"中文字", "中", "中"}), "中文|   中|中  |"},
      {Format("100%%", {}), "100%"},
      {Format("%5.1f", {3.14159}), "  3.1"},
      {Format("%9.2f", {1234.5}), "  1234.50"},
      {Format("%9.2f", {-12.0}), "   -12.00"},
      {Format("%f", {1.0 / 3}), "0.33"},
      {Format("%.0f", {2.5}), "3"},
      {Format("%n", {1234567.5}), "1,234,567.50"},
      {Format("%m", {1234.5}), "\xEF\xBF\xA5" "1,234.50"},
      {Format("%m", {Currency(-5)}), "\xEF\xBF\xA5-5.00"},
      {Format("%7m", {1.5}), "  \xEF\xBF\xA5" "1.50"},
      {Format("%.3f", {Currency(1.2345)}), "1.235"},
      {Format("%e", {1234.5}), "1.23450000000000E+003"},
      {Format("%.3e", {-1234.5}), "-1.23E+003"},
      {Format("%g", {0.5}), "0.5"},
      {Format("%.3g", {1234.5}), "1.23E003"},   // general format: no "+"
      {Format("%p", {nullptr}), "0000000000000000"},
      {Format("%p", {reinterpret_cast<void*>(0xABC)}), "0000000000000ABC"},
      {Format("no specs", {1}), "no specs"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // The address differs between runs, so just its 16 hex digits are checked.
  EXPECT_EQ(Format("%p", {&local}).size(), 16u);
  const std::vector<FormatArg> args = {"x", 2};
  EXPECT_EQ(Format("%s%d", args), "x2");
}

// FormatResultBytes bounds what Format makes, over generated formats of
// literals, "%%" and directives with indexes, widths, precisions and "*"
// of every type, and their arguments; it refuses what Format refuses with
// the same message. Each argument counts as far as its directive uses it: a
// long text once, or as many characters as a precision keeps.
TEST(Format, ResultBytesBoundWhatFormatMakes) {
  const String big(1 << 20, 'x');
  const auto bytes = [](const String& f, const std::vector<FormatArg>& a) {
    return FormatResultBytes(f, a.data(), a.size(), FormatSettings());
  };
  String many = "%s";
  std::vector<FormatArg> manyArgs = {big};
  for (int i = 0; i < 69; ++i) {
    many += "%d";
    manyArgs.push_back(i);
  }
  // 21 is a sign plus the 20 digits of the largest unsigned 64-bit number. Counting the long text
  // once for each of the 70 directives would overshoot this bound.
  EXPECT_LE(bytes(many, manyArgs), Int64(big.size()) + 69 * 21);
  // Three characters of at most four UTF-8 bytes each make 12.
  EXPECT_LE(bytes("%.3s", {big}), 12);
  // An argument named by two directives is written twice, so it counts twice.
  EXPECT_EQ(bytes("%0:s%0:s", {big}), Int64(2 * big.size()));
  std::mt19937 rng(7);
  const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const char* const texts[] = {"", "a", "中文字", "abcdefgh"};
  for (int round = 0; round < 3000; ++round) {
    String f;
    std::vector<FormatArg> args;
    std::vector<String> kept;
    // kept holds the texts while args is in use, and the reserve keeps them from moving. One round
    // adds at most four, well below 16.
    kept.reserve(16);
    for (int k = pick(4) + 1; k > 0; --k) {
      switch (pick(4)) {
        case 0: f += "ab"; continue;
        case 1: f += "%%"; continue;
        // This break leaves the switch and goes on to build a directive, while the continue
        // statements above move on to the next piece of the format.
        default: break;
      }
      f += '%';
      // The index may point past the arguments given. Both functions must then refuse the format
      // alike.
      if (pick(5) == 0) f += IntToStr(pick(3)) + ":";
      if (pick(3) == 0) f += '-';
      if (pick(4) == 0) {
        f += '*';
        // Gives -4 to 7, so negative widths occur as well.
        args.push_back(pick(12) - 4);
      } else if (pick(2)) {
        f += IntToStr(pick(12));
      }
      if (pick(3) == 0) f += "." + IntToStr(pick(6));
      const char type = "dusxfemngp"[pick(10)];
      // Subtracting 32 turns an ASCII letter into its capital, as directive letters work in either
      // case.
      f += pick(2) ? type : char(type - 32);
      // The argument's type is drawn without regard to the directive, so many of these formats are
      // invalid and the error paths get tested too.
      switch (pick(6)) {
        case 0: args.push_back(pick(2000) - 1000); break;
        case 1: args.push_back(Int64(pick(2)) << 40); break;
        case 2: args.push_back(double(pick(100000)) / 7); break;
        case 3: args.push_back(Currency(pick(1000))); break;
        case 4: kept.push_back(texts[pick(4)]); args.push_back(kept.back()); break;
        default: args.push_back(pick(2) ? FormatArg('c') : FormatArg(nullptr)); break;
      }
    }
    String made, madeError, measureError;
    Int64 measured = 0;
    try {
      made = Format(f, args.data(), args.size(), FormatSettings());
    } catch (const EConvertError& e) {
      madeError = e.Message();
    }
    try {
      measured = bytes(f, args);
    } catch (const EConvertError& e) {
      measureError = e.Message();
    }
    // Both texts are empty when both calls succeed, so this also catches a format that just one of
    // them refuses.
    ASSERT_EQ(madeError, measureError) << f;
    if (madeError.empty()) ASSERT_LE(Int64(made.size()), measured) << f;
  }
}

TEST(Format, BadFormatsRaiseConvertError) {
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* message;
  };
  // Messages quote the whole format, not just the faulty directive. Widths and precisions share
  // the limit 1048576, whether written in the format or passed through "*", and it applies to
  // negative values too. An integer is not converted for "%f". Indexes count from 0, so "%5:s"
  // asks for a sixth argument.
  const Case cases[] = {
      {"%d", {"x"}, "Format '%d' invalid or incompatible with argument"},
      {"%s", {5}, "Format '%s' invalid or incompatible with argument"},
      {"%f", {5}, "Format '%f' invalid or incompatible with argument"},
      {"%x", {1.5}, "Format '%x' invalid or incompatible with argument"},
      {"%p", {5}, "Format '%p' invalid or incompatible with argument"},
      {"a%q", {1}, "Format 'a%q' invalid or incompatible with argument"},
      {"abc%", {}, "Format 'abc%' invalid or incompatible with argument"},
      {"%5", {1}, "Format '%5' invalid or incompatible with argument"},
      {"%*d", {"w", 1}, "Format '%*d' invalid or incompatible with argument"},
      {"%99999999d", {1}, "Format '%99999999d' width 99999999 is larger than 1048576"},
      {"%.99999999d", {1}, "Format '%.99999999d' precision 99999999 is larger than 1048576"},
      {"%*d|", {100000000, 1}, "Format '%*d|' width 100000000 is larger than 1048576"},
      {"%.*f", {-100000000, 1.5}, "Format '%.*f' precision -100000000 is less than -1048576"},
      {"%d", {}, "No argument for format '%d'"},
      {"%d %d", {1}, "No argument for format '%d %d'"},
      {"%5:s", {"a"}, "No argument for format '%5:s'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertErrorOf([&] { Format(c.format, c.args); }), c.message) << c.format;
  }
}
