/*
 * Checks how Variant stores, converts, compares and computes with values, and which exception
 * class it raises when it refuses. The broad tests walk tables whose rows pair an input with
 * either an expected value or an error. Raised turns an exception into its class name so that
 * refusals can be compared like results, and ExpectSame checks the kind before the value, because
 * == converts between kinds and would take 1 for "1". The later tests cover arrays, from bounds
 * and resizing to copying and deep nesting, and end with references to another Variant.
 */
#include "Variant.h"

#include <climits>
#include <functional>

#include "Currency.h"
#include "DateUtils.h"
#include "FormatSettings.h"
#include "gtest.h"

namespace {

// Runs f and answers the class name of what it raised ("" when nothing).
String Raised(const std::function<void()>& f, String* message = nullptr) {
  try {
    f();
  } catch (Exception& e) {
    // The message is written only when something was raised. A caller that reuses one string
    // across calls has to check the class name first, or it may read the text of an earlier error.
    if (message) *message = e.Message();
    return e.ClassName();
  }
  return "";
}

String Describe(const Variant& v) {
  // Where the value has no text form and the conversion raises, the kind alone is answered, so
  // building a failure message does not itself end the test.
  try {
    return VarTypeAsText(v.VType()) + " " + VarToStr(v);
  } catch (Exception&) {
    return VarTypeAsText(v.VType());
  }
}

// Same value and same kind.
void ExpectSame(const Variant& actual, const Variant& expected, const String& what) {
  EXPECT_EQ(VarTypeAsText(actual.VType()), VarTypeAsText(expected.VType())) << what;
  // With different kinds the first check has already failed, and == could convert or raise, so the
  // values are left uncompared. Two Nulls do compare equal, so Null results can be checked here
  // too.
  if (actual.VType() == expected.VType()) {
    EXPECT_TRUE(actual == expected) << what << ": " << Describe(actual) << " instead of " << Describe(expected);
  }
}

}  // namespace

TEST(Variant, KindsOfConstructedValues) {
  struct Case {
    Variant v;
    TVarType type;
  } cases[] = {
      {Variant(), varEmpty},
      {Null(), varNull},
      {true, varBoolean},
      {int8_t(-1), varShortInt},
      {uint8_t(1), varByte},
      {int16_t(1), varSmallint},
      {uint16_t(1), varWord},
      {1, varInteger},
      {1u, varLongWord},
      {Int64(1), varInt64},
      {size_t(1), varInt64},
      {1.5f, varSingle},
      {1.5, varDouble},
      {Currency(1.5), varCurrency},
      {Variant::FromDate(1), varDate},
      {"abc", varString},
      {String("abc"), varString},
      {'x', varString},
      {u"abc", varOleStr},
      {Variant::FromObject(nullptr), varObject},
      {VarArrayOf({1, 2}), varArray | varVariant},
  };
  // VarType is matched exactly, so the table fixes the width chosen for each C++ type: an int8_t
  // stays a ShortInt, a size_t of 1 becomes an Int64, and a single char becomes a String.
  for (const auto& c : cases) EXPECT_EQ(VarType(c.v), c.type) << VarTypeAsText(c.type);
  EXPECT_TRUE(VarIsNull(Null()));
  EXPECT_TRUE(VarIsEmpty(Unassigned()));
  EXPECT_FALSE(VarIsEmpty(Null()));
  // The largest unsigned value lies above INT64_MAX, so it is held as a Double and loses its exact
  // last digits.
  EXPECT_EQ(Variant(UINT64_MAX).VType(), varDouble);
}

TEST(Variant, TypeNames) {
  EXPECT_EQ(VarTypeAsText(varInteger), "Integer");
  EXPECT_EQ(VarTypeAsText(varString), "String");
  // varArray and varByRef are flags combined with an element kind, and each adds a word in front
  // of that kind's name.
  EXPECT_EQ(VarTypeAsText(varArray | varVariant), "Array Variant");
  EXPECT_EQ(VarTypeAsText(varByRef | varVariant), "ByRef Variant");
  // A code without a name is shown as $ and four hex digits.
  EXPECT_EQ(VarTypeAsText(0x15), "$0015");
}

// Two kinds of refusal are kept apart: text that can't be read as the target kind is a cast error,
// while a number too large for it, such as 300 for a Byte or 1e300 for a Single, is an overflow.
// Empty converts to 0, "" or False, but Null is refused. True becomes -1, and text of a number
// other than 0, such as "2", becomes True.
TEST(Variant, Conversions) {
  // Currency rows compare the raw integer, which counts ten-thousandths. "1.23456" is 12345.6 of
  // them and rounds to 12346; 0.00005 is half of one and goes to the even neighbour, 0. A date at
  // midnight turns into text without a time, so 2024-03-05 has no 00:00:00 behind it.
  struct Case {
    Variant from;
    TVarType to;
    // Error rows leave this as {}, and the loop does not look at it for them.
    Variant expected;    // when no error
    const char* error;   // class name of the error, or nullptr
  } cases[] = {
      {"12", varInteger, 12, nullptr},
      {"1.5", varInteger, 2, nullptr},
      {"2.5", varInteger, 2, nullptr},   // half to even
      {2.5, varInteger, 2, nullptr},
      {3.5, varInteger, 4, nullptr},
      {-2.5, varInteger, -2, nullptr},
      {Currency(2.5), varInteger, 2, nullptr},
      {Currency(3.5), varInteger, 4, nullptr},
      {true, varInteger, -1, nullptr},
      {Variant(), varInteger, 0, nullptr},
      {Variant(), varString, "", nullptr},
      {Variant(), varBoolean, false, nullptr},
      {"abc", varInteger, {}, "EVariantTypeCastError"},
      {"", varInteger, {}, "EVariantTypeCastError"},
      {Null(), varInteger, {}, "EVariantTypeCastError"},
      {Null(), varString, {}, "EVariantTypeCastError"},
      {300, varByte, {}, "EVariantOverflowError"},
      {-1, varWord, {}, "EVariantOverflowError"},
      {1e10, varInteger, {}, "EVariantOverflowError"},
      {1e30, varInt64, {}, "EVariantOverflowError"},
      {1e300, varCurrency, {}, "EVariantOverflowError"},
      {1e300, varSingle, {}, "EVariantOverflowError"},
      {Int64(1) << 40, varInteger, {}, "EVariantOverflowError"},
      {Int64(1) << 40, varDouble, 1099511627776.0, nullptr},
      {"true", varBoolean, true, nullptr},
      {"FALSE", varBoolean, false, nullptr},
      {"0", varBoolean, false, nullptr},
      {"2", varBoolean, true, nullptr},
      {"yes", varBoolean, {}, "EVariantTypeCastError"},
      {true, varString, "True", nullptr},
      {false, varString, "False", nullptr},
      {-42, varString, "-42", nullptr},
      {0.1, varString, "0.1", nullptr},
      {1e20, varString, "1E20", nullptr},
      {0.000001, varString, "1E-6", nullptr},
      {0.1f, varString, "0.1", nullptr},   // a Single shows its own digits
      {Currency(1.5), varString, "1.5", nullptr},
      {Currency(-0.0001), varString, "-0.0001", nullptr},
      {12.345, varCurrency, Currency(12.345), nullptr},
      {0.00005, varCurrency, Currency::FromRaw(0), nullptr},   // half to even
      {"1.23456", varCurrency, Currency::FromRaw(12346), nullptr},
      {" 7 ", varDouble, 7.0, nullptr},
      {"1e3", varDouble, 1000.0, nullptr},
      {"0x10", varDouble, {}, "EVariantTypeCastError"},
      {"nan", varDouble, {}, "EVariantTypeCastError"},
      {u"中文", varString, "中文", nullptr},
      {"中文", varOleStr, u"中文", nullptr},
      {"2024-03-05", varDate, Variant::FromDate(EncodeDate(2024, 3, 5)), nullptr},
      {"2024-03-05 14:07", varDate, Variant::FromDate(EncodeDateTime(2024, 3, 5, 14, 7, 0, 0)), nullptr},
      {"someday", varDate, {}, "EVariantTypeCastError"},
      {Variant::FromDate(EncodeDate(2024, 3, 5)), varString, "2024-03-05", nullptr},
      {Variant::FromDate(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)), varString, "2024-03-05 14:07:09", nullptr},
      {Variant::FromDate(2.5), varDouble, 2.5, nullptr},
      {VarArrayOf({1}), varInteger, {}, "EVariantTypeCastError"},
      {1, varDispatch, {}, "EVariantTypeCastError"},
      {1, 0x0E, {}, "EVariantBadVarTypeError"},
  };
  for (const auto& c : cases) {
    String what = VarTypeAsText(c.from.VType()) + " -> " + VarTypeAsText(c.to);
    // Only text is quoted in the label. This line is outside the try below, and a conversion to
    // text is refused for some sources in the table, such as Null.
    if (c.from.VType() == varString) what += " '" + c.from.AsString() + "'";
    if (c.error) {
      // Raised answers "" when nothing is raised, so a conversion that wrongly succeeds fails here
      // too.
      EXPECT_EQ(Raised([&] { c.from.AsType(c.to); }), c.error) << what;
    } else {
      // An unexpected exception is reported with its row, and the loop goes on to the remaining
      // rows.
      try {
        ExpectSame(c.from.AsType(c.to), c.expected, what);
      } catch (Exception& e) {
        ADD_FAILURE() << what << ": " << e.Message();
      }
    }
  }
}

TEST(Variant, ConversionMessagesAndNullText) {
  String msg;
  EXPECT_EQ(Raised([] { Variant("abc").AsDouble(); }, &msg), "EVariantTypeCastError");
  EXPECT_EQ(msg, "Could not convert variant of type (String) into type (Double)");
  EXPECT_EQ(Raised([] { Null().AsInteger(); }, &msg), "EVariantTypeCastError");
  EXPECT_EQ(msg, "Could not convert variant of type (Null) into type (Integer)");
  // 300 is above 255, the largest Byte. The message names both kinds but not the value.
  EXPECT_EQ(Raised([] { Variant(300).AsType(varByte); }, &msg), "EVariantOverflowError");
  EXPECT_EQ(msg, "Overflow while converting variant of type (Integer) into type (Byte)");
  // Because of this ancestry, a handler for EVariantError also catches failed casts.
  EXPECT_TRUE(EVariantTypeCastError::StaticClass()->InheritsFrom(EVariantError::StaticClass()));
  // VarToStr gives empty text for Null where AsType(varString) raises; VarToStrDef lets the caller
  // choose the text instead.
  EXPECT_EQ(VarToStr(Null()), "");
  EXPECT_EQ(VarToStrDef(Null(), "-"), "-");
  EXPECT_EQ(VarToStr(Variant()), "");
  EXPECT_EQ(VarToStr(12), "12");
}

TEST(Variant, ObjectReferencesKeepTheirFullWidth) {
  // The address is made up and never dereferenced. It needs more than 32 bits, so a reference cut
  // to an Integer anywhere on the way would no longer match.
  void* p = reinterpret_cast<void*>(uintptr_t(0x123456789ABC));
  Variant v = Variant::FromObject(p);
  EXPECT_EQ(v.AsObject(), p);
  EXPECT_EQ(Variant(v).AsObject(), p);
  EXPECT_EQ(v.AsInt64(), 0x123456789ABC);
  // Reading it as an Integer is refused rather than cut down to 0x56789ABC.
  EXPECT_EQ(Raised([&] { v.AsInteger(); }), "EVariantOverflowError");
  EXPECT_EQ(Variant(0).AsObject(), nullptr);    // nil travels as integer 0
  EXPECT_EQ(Variant().AsObject(), nullptr);
  // An Int64 holding the address is accepted back as a reference, but text is not.
  EXPECT_EQ(Variant(Int64(0x123456789ABC)).AsObject(), p);
  EXPECT_TRUE(v == Variant::FromObject(p));
  EXPECT_FALSE(v == Variant::FromObject(nullptr));
  EXPECT_EQ(Raised([] { Variant("x").AsObject(); }), "EVariantTypeCastError");
}

// Mixed kinds are compared by value. The Byte 200 is above the ShortInt -1, and "10" is above 9
// because text beside a number is read as a number; as text it would sort before "9". Text that is
// no number is an error on either side. A date in text equals the same date value, and True equals
// both "True" and -1.
TEST(Variant, Comparisons) {
  // Expected: -1, 0, 1 for the order; 2 for a conversion error.
  struct Case {
    Variant a, b;
    int expected;
  } cases[] = {
      {1, 2, -1},
      {2.5, 2, 1},
      {Int64(1) << 40, INT32_MAX, 1},
      {uint8_t(200), int8_t(-1), 1},
      {Currency(1.5), 1.5, 0},
      {Currency(1.5), 2, -1},
      {Currency(1), Int64(1) << 62, -1},
      {"abc", "abd", -1},
      {"abc", "abc", 0},
      {"abc", u"abc", 0},
      {"李", "张", -1},   // Chinese collation: pinyin order
      {"王", "李", 1},
      {"1", 1, 0},
      {"10", 9, 1},
      {"abc", 5, 2},
      {5, "abc", 2},
      {Variant::FromDate(EncodeDate(2024, 3, 5)), "2024-03-05", 0},
      {"2024-03-06", Variant::FromDate(EncodeDate(2024, 3, 5)), 1},
      {Variant::FromDate(2), 1.5, 1},
      {true, false, 1},
      {true, "True", 0},
      {true, -1, 0},
      {Variant::FromObject(nullptr), 1, -1},   // nil (0) before 1
  };
  for (const auto& c : cases) {
    String what = Describe(c.a) + " vs " + Describe(c.b);
    try {
      bool lt = c.a < c.b, eq = c.a == c.b, gt = c.a > c.b;
      // A row marked 2 has to raise on the line above, so getting here with it is a failure.
      EXPECT_NE(c.expected, 2) << what << ": no error";
      EXPECT_EQ(lt, c.expected < 0) << what;
      EXPECT_EQ(eq, c.expected == 0) << what;
      EXPECT_EQ(gt, c.expected > 0) << what;
      // <= and != are checked as well, so that they can't disagree with the three operators above.
      EXPECT_EQ(c.a <= c.b, c.expected <= 0) << what;
      EXPECT_EQ(c.a != c.b, c.expected != 0) << what;
    } catch (EVariantTypeCastError&) {
      // This also fails a row that expected an order but raised instead. Other exception classes
      // are not caught here and would end the whole test.
      EXPECT_EQ(c.expected, 2) << what;
    }
  }
}

TEST(Variant, NullAndEmptyInComparisons) {
  // Null equals Null and nothing else; Empty equals Empty only.
  EXPECT_TRUE(Null() == Null());
  // Comparing Null with a value answers False; it neither raises nor gives Null, as arithmetic
  // with Null does.
  EXPECT_FALSE(Null() == 0);
  EXPECT_FALSE(Null() == "");
  EXPECT_FALSE(Null() == Unassigned());
  EXPECT_TRUE(Unassigned() == Unassigned());
  EXPECT_FALSE(Unassigned() == 0);
  EXPECT_TRUE(Null() != 5);
  // For ordering both sit before every value; no error is raised.
  EXPECT_TRUE(Null() < 0);
  // Empty converts to "" elsewhere, yet here it is ordered before it and is not equal to it.
  EXPECT_TRUE(Unassigned() < "");
  EXPECT_TRUE(Variant(5) > Null());
  EXPECT_FALSE(Null() < Null());
  EXPECT_EQ(VarCompareValue(Null(), Null()), vrEqual);
  EXPECT_EQ(VarCompareValue(Unassigned(), Unassigned()), vrEqual);
  // VarCompareValue gives no order when just one side is Null, although < puts Null before 1. A
  // caller that sorts with it has to handle vrNotEqual. Empty against Null is treated the same
  // way.
  EXPECT_EQ(VarCompareValue(Null(), 1), vrNotEqual);
  EXPECT_EQ(VarCompareValue(Unassigned(), Null()), vrNotEqual);
  EXPECT_EQ(VarCompareValue(1, 2), vrLessThan);
  EXPECT_EQ(VarCompareValue("b", "a"), vrGreaterThan);
  // The operators raise for this pair; VarSameValue answers False.
  EXPECT_FALSE(VarSameValue("abc", 5));
}

TEST(Variant, ArraysCompareByContentOnlyForEquality) {
  EXPECT_TRUE(VarArrayOf({1, "a"}) == VarArrayOf({1, "a"}));
  EXPECT_FALSE(VarArrayOf({1, "a"}) == VarArrayOf({1, "b"}));
  EXPECT_FALSE(VarArrayOf({1}) == VarArrayOf({1, 1}));
  // An array beside a plain value is simply unequal, not an error.
  EXPECT_FALSE(VarArrayOf({1}) == 1);
  // Arrays have no order, so < raises, and with a different class from the cast error of
  // unreadable text. The cast to void marks the result as unused on purpose.
  EXPECT_EQ(Raised([] { (void)(VarArrayOf({1}) < VarArrayOf({2})); }), "EVariantInvalidOpError");
}

// Integers widen instead of overflowing: INT32_MAX + 1 becomes an Int64 and INT64_MAX + 1 a
// Double. Currency has no wider kind to go to and raises. Null passes through, while Empty acts as
// 0 or "". Text plus text joins, but text with a number is computed as a Double, so "1" + 2 is
// 3.0.
TEST(Variant, Arithmetic) {
  using F = std::function<Variant()>;
  struct Case {
    const char* what;
    // Each expression is wrapped in a function so that it runs inside the loop. Computed while the
    // table is built, a row that raises would end the test before the first check.
    F f;
    Variant expected;
    // Errors depend on the operator: div and mod by 0 raise EDivByZero, 1/0 raises EZeroDivide and
    // 0/0 EInvalidOp. INT64_MIN div -1 raises EIntOverflow, as its quotient is one more than
    // INT64_MAX.
    const char* error;
  } cases[] = {
      {"1+2", [] { return Variant(1) + 2; }, 3, nullptr},
      {"max+1 widens", [] { return Variant(INT32_MAX) + 1; }, Int64(INT32_MAX) + 1, nullptr},
      {"byte+byte", [] { return Variant(uint8_t(200)) + uint8_t(100); }, 300, nullptr},
      {"int64 overflow", [] { return Variant(INT64_MAX) + 1; }, 9223372036854775808.0, nullptr},
      {"int*double", [] { return Variant(2) * 1.25; }, 2.5, nullptr},
      {"single*single", [] { return Variant(1.5f) * 2.0f; }, 3.0f, nullptr},
      {"text+text", [] { return Variant("ab") + "cd"; }, "abcd", nullptr},
      {"ole+ole", [] { return Variant(u"ab") + u"cd"; }, u"abcd", nullptr},
      {"text+number", [] { return Variant("1") + 2; }, 3.0, nullptr},
      {"number-text", [] { return Variant(5) - "1.5"; }, 3.5, nullptr},
      {"bad text+number", [] { return Variant("a") + 1; }, {}, "EVariantTypeCastError"},
      {"null+1", [] { return Null() + 1; }, Null(), nullptr},
      {"1*null", [] { return Variant(1) * Null(); }, Null(), nullptr},
      {"empty+1", [] { return Unassigned() + 1; }, 1, nullptr},
      {"empty+text", [] { return Unassigned() + "x"; }, "x", nullptr},
      {"cur+int", [] { return Variant(Currency(1.5)) + 1; }, Currency(2.5), nullptr},
      {"cur*cur", [] { return Variant(Currency(1.5)) * Currency(1.5); }, Currency(2.25), nullptr},
      {"cur overflow", [] { return Variant::FromCurrencyRaw(INT64_MAX) + Currency(1); }, {}, "EVariantOverflowError"},
      {"date+1", [] { return Variant::FromDate(EncodeDate(2024, 2, 28)) + 1; },
       Variant::FromDate(EncodeDate(2024, 2, 29)), nullptr},
      {"date-date", [] { return Variant::FromDate(10) - Variant::FromDate(7.5); }, 2.5, nullptr},
      {"7/2", [] { return Variant(7) / 2; }, 3.5, nullptr},
      {"7 div 2", [] { return VarIntDiv(7, 2); }, 3, nullptr},
      {"-7 mod 3", [] { return Variant(-7) % 3; }, -1, nullptr},
      {"7.5 div 2", [] { return VarIntDiv(7.5, 2); }, 4, nullptr},   // 7.5 rounds to 8
      {"1 div 0", [] { return VarIntDiv(1, 0); }, {}, "EDivByZero"},
      {"1 mod 0", [] { return VarMod(1, 0); }, {}, "EDivByZero"},
      {"1/0", [] { return Variant(1) / 0; }, {}, "EZeroDivide"},
      {"0/0", [] { return Variant(0) / 0; }, {}, "EInvalidOp"},
      {"min div -1", [] { return VarIntDiv(INT64_MIN, -1); }, {}, "EIntOverflow"},
      {"true and false", [] { return Variant(true) & false; }, false, nullptr},
      {"true or false", [] { return Variant(true) | false; }, true, nullptr},
      {"true xor true", [] { return Variant(true) ^ true; }, false, nullptr},
      {"6 and 3", [] { return Variant(6) & 3; }, 2, nullptr},
      {"6 or 3", [] { return Variant(6) | 3; }, 7, nullptr},
      {"6 xor 3", [] { return Variant(6) ^ 3; }, 5, nullptr},
      {"not true", [] { return !Variant(true); }, false, nullptr},
      {"not 0", [] { return ~Variant(0); }, -1, nullptr},
      {"not null", [] { return !Null(); }, Null(), nullptr},
      {"neg 5", [] { return -Variant(5); }, -5, nullptr},
      {"neg null", [] { return -Null(); }, Null(), nullptr},
      {"neg cur", [] { return -Variant(Currency(1.5)); }, Currency(-1.5), nullptr},
      {"array+1", [] { return VarArrayOf({1}) + 1; }, {}, "EVariantInvalidOpError"},
      {"object+1", [] { return Variant::FromObject(nullptr) + 1; }, {}, "EVariantInvalidOpError"},
  };
  for (const auto& c : cases) {
    if (c.error) {
      EXPECT_EQ(Raised([&] { c.f(); }), c.error) << c.what;
    } else {
      try {
        // The kind is checked too, so 7/2 has to be a Double and 7 div 2 an Integer.
        ExpectSame(c.f(), c.expected, c.what);
      } catch (Exception& e) {
        ADD_FAILURE() << c.what << ": " << e.ClassName() << " " << e.Message();
      }
    }
  }
  Variant total = 0;
  // The sum is stored back into the same Variant on each pass: 0, 1, 3, 6, 10.
  for (int i = 1; i <= 4; ++i) total += i;
  EXPECT_EQ(total.AsInteger(), 10);
}

TEST(Variant, ArrayCreationAndBounds) {
  // Bounds come as a low and a high index, both inclusive, so {0, 4} makes five elements.
  Variant a = VarArrayCreate({0, 4}, varInteger);
  EXPECT_EQ(VarType(a), varArray | varInteger);
  EXPECT_EQ(VarArrayDimCount(a), 1);
  EXPECT_EQ(VarArrayLowBound(a, 1), 0);
  EXPECT_EQ(VarArrayHighBound(a, 1), 4);
  ExpectSame(a.GetElement(3), 0, "typed elements start as zero");
  VarArrayPut(a, "12", {2});   // converted to the element kind
  ExpectSame(VarArrayGet(a, {2}), 12, "converted element");
  // The value is converted before it is stored, so a failed conversion leaves the element as it
  // was.
  EXPECT_EQ(Raised([&] { a.PutElement(1, "x"); }), "EVariantTypeCastError");
  ExpectSame(a.GetElement(1), 0, "unchanged after a failed put");
  String msg;
  EXPECT_EQ(Raised([&] { a.GetElement(5); }, &msg), "EVariantBadIndexError");
  EXPECT_EQ(msg, "Variant or safe array index out of bounds");
  EXPECT_EQ(Raised([&] { a.GetElement(-1); }), "EVariantBadIndexError");
  // The number of indexes has to match the number of dimensions, and a mismatch is reported like
  // an index out of range.
  EXPECT_EQ(Raised([&] { a.GetElement({1, 1}); }), "EVariantBadIndexError");
  // Dimensions are counted from 1, so 2 is already past the end for this array.
  EXPECT_EQ(Raised([&] { VarArrayHighBound(a, 2); }), "EVariantBadIndexError");
  EXPECT_EQ(Raised([] { Variant(1).GetElement(0); }, &msg), "EVariantNotAnArrayError");
  EXPECT_EQ(msg, "Variant is not an array");
  // A plain value has 0 dimensions rather than raising, unlike GetElement on it just above.
  EXPECT_EQ(VarArrayDimCount(1), 0);

  // Bad bounds and element kinds are refused before anything is allocated.
  for (auto bounds : {std::vector<Integer>{}, std::vector<Integer>{0}, std::vector<Integer>{0, -2},
                      std::vector<Integer>{0, INT32_MAX}, std::vector<Integer>{INT32_MIN, INT32_MAX},
                      std::vector<Integer>{0, 100000, 0, 100000}})
    EXPECT_EQ(Raised([&] { VarArrayCreate(bounds, varVariant); }), "EVariantArrayCreateError");
  EXPECT_EQ(Raised([] { VarArrayCreate({0, 1}, varString); }), "EVariantArrayCreateError");
  EXPECT_EQ(Raised([] { VarArrayCreate({0, 1}, varNull); }), "EVariantArrayCreateError");

  // A high bound one below the low one makes a valid empty array, while {0, -2} above is refused.
  // VarArrayOf with an empty list gives the same bounds.
  Variant empty = VarArrayCreate({0, -1}, varVariant);
  EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
  EXPECT_EQ(empty.ElementCount(), 0);
  EXPECT_EQ(VarArrayHighBound(VarArrayOf(std::vector<Variant>{}), 1), -1);

  // The low bound may be negative; -2 is then the first of five elements.
  Variant odd = VarArrayCreate({-2, 2}, varVariant);
  odd.PutElement(-2, "first");
  EXPECT_EQ(odd.GetElement(-2).AsString(), "first");
}

TEST(Variant, MultiDimensionalArraysAndRedim) {
  // One pair for each dimension: the first runs from 1 to 2 and the second from 0 to 3, eight
  // elements in all.
  Variant m = VarArrayCreate({1, 2, 0, 3}, varVariant);
  EXPECT_EQ(VarArrayDimCount(m), 2);
  EXPECT_EQ(VarArrayLowBound(m, 2), 0);
  EXPECT_EQ(VarArrayHighBound(m, 2), 3);
  // Each value spells its own indexes, 23 for {2, 3}, so an element stored in the wrong place
  // shows up.
  for (int i = 1; i <= 2; ++i)
    for (int j = 0; j <= 3; ++j) m.PutElement({i, j}, i * 10 + j);
  EXPECT_EQ(m.GetElement({2, 3}).AsInteger(), 23);
  EXPECT_EQ(m.GetElement({1, 0}).AsInteger(), 10);
  EXPECT_EQ(Raised([&] { m.GetElement({3, 0}); }), "EVariantBadIndexError");
  EXPECT_EQ(Raised([&] { m.GetElement(1); }), "EVariantBadIndexError");
  // Resizing the last dimension keeps the elements that still fit.
  m.Redim(1);
  EXPECT_EQ(VarArrayHighBound(m, 2), 1);
  // Elements are kept by their indexes: {2, 1} still holds 21 after the rows have become shorter,
  // and again after they grow.
  EXPECT_EQ(m.GetElement({2, 1}).AsInteger(), 21);
  m.Redim(4);
  EXPECT_EQ(m.GetElement({2, 1}).AsInteger(), 21);
  // Positions gained by growing a Variant array start as Empty.
  EXPECT_TRUE(m.GetElement({2, 4}).IsEmpty());

  Variant list = VarArrayOf({"a", "b", "c", "d", "e"});
  // The argument is the new high bound, not a count: 2 leaves the elements 0 to 2, which makes
  // three.
  VarArrayRedim(list, 2);
  EXPECT_EQ(list.ElementCount(), 3);
  EXPECT_EQ(list.GetElement(2).AsString(), "c");
  // VarArrayCreate reports these same bounds, 0 to -2, as EVariantArrayCreateError; here the class
  // is the one for a bad index.
  EXPECT_EQ(Raised([&] { list.Redim(-2); }), "EVariantBadIndexError");
}

TEST(Variant, ArraysCopyDeeplyAndNest) {
  Variant inner = VarArrayOf({true});
  Variant a = VarArrayOf({Null(), "ab", inner});
  Variant b = a;
  b.PutElement(1, "changed");
  EXPECT_EQ(a.GetElement(1).AsString(), "ab");
  // This refers to the element inside a, so it is used only before a is written below.
  const Variant& nested = a.GetElement(2);
  EXPECT_TRUE(nested.IsArray());
  EXPECT_EQ(nested.GetElement(0).VType(), varBoolean);
  // Putting an array into itself stores a copy of the array as it was.
  a.PutElement(0, a);
  // Element 0 is now the old a, whose own element 0 was Null. The source has to be copied before
  // the element is replaced, since both belong to the same array.
  EXPECT_TRUE(a.GetElement(0).GetElement(0).IsNull());
  Variant moved = std::move(a);
  EXPECT_TRUE(moved.IsArray());
}

// An array nested in arrays is copied to 256 levels of arrays, deeper is
// refused in words, and an array nested far deeper in place (each level
// put into the element of the one above, where it is) is freed without
// exhausting the stack.
TEST(Variant, ArraysNestedTooDeepAreRefusedAndFreed) {
  // Builds from the outside in: each pass puts a fresh one-element array into the innermost one
  // and steps into it. Only that shallow array is passed to PutElement, so the depth limit on
  // copying is not met.
  auto nested = [](int Levels) {
    Variant top = VarArrayCreate({0, 0}, varVariant);
    Variant* level = &top;
    for (int i = 1; i < Levels; ++i) {
      level->PutElement(0, VarArrayCreate({0, 0}, varVariant));
      // The pointer has to reach the stored element itself, since writing to a copy would leave
      // top one level deep. GetElement answers a const reference, hence the cast.
      level = &const_cast<Variant&>(level->GetElement(0));
    }
    level->PutElement(0, Variant(1));
    // A local is moved out or built in place on return; copying it would raise for the deeper
    // arrays below.
    return top;
  };
  const Variant deepest = nested(256);
  Variant copy = deepest;
  EXPECT_TRUE(copy == deepest);
  Variant inner = copy;
  // The element is copied into a temporary first, because it lives inside the value being
  // replaced. After 256 steps only the innermost 1 is left.
  for (int i = 0; i < 256; ++i) inner = Variant(inner.GetElement(0));
  EXPECT_EQ(inner, Variant(1));
  Variant outer = VarArrayCreate({0, 0}, varVariant);
  // The limit applies to the value being copied in: 256 levels are accepted, though outer then has
  // 257 and could not be copied itself.
  outer.PutElement(0, deepest);
  // 257 is the first depth refused; 20000 puts the load on freeing, which happens when deep goes
  // out of scope at the end of each pass.
  for (int levels : {257, 20000}) {
    Variant deep = nested(levels);
    try {
      Variant refused = deep;
      ADD_FAILURE() << levels << " levels copied";
    } catch (const EVariantArrayCreateError& e) {
      EXPECT_EQ(e.Message(), "Variant arrays nested more than 256 deep");
    }
    // The refusal has to come before the old element is given up, so that outer still holds
    // deepest afterwards.
    EXPECT_EQ(Raised([&] { outer.PutElement(0, deep); }), "EVariantArrayCreateError");
    EXPECT_EQ(outer.GetElement(0), deepest) << "changed by a refused write";
  }
}

TEST(Variant, ByReferenceFollowsItsTarget) {
  Variant target = 5;
  // The reference reads target afresh on each use, so target has to outlive it.
  Variant ref = Variant::ByRef(target);
  EXPECT_EQ(VarType(ref), varByRef | varVariant);
  // VarType shows the reference itself, while Kind looks through it to the value held now.
  EXPECT_EQ(ref.Kind(), varInteger);
  EXPECT_EQ(ref.AsInteger(), 5);
  // Even a change of kind in target is seen through the reference, here from Integer to Null and
  // then to an array.
  target = Null();
  EXPECT_TRUE(VarIsNull(ref));
  target = VarArrayOf({1, 2});
  EXPECT_TRUE(VarIsArray(ref));
  EXPECT_EQ(VarArrayHighBound(ref, 1), 1);
  target = 7;
  EXPECT_EQ((ref + 1).AsInteger(), 8);
  EXPECT_TRUE(ref == 7);
  // The conversion works on the value behind the reference and gives a plain String, not another
  // reference.
  ExpectSame(ref.AsType(varString), "7", "by-ref conversion");
}
