// The built-in routines: conversions, formatting (through our own Format),
// dates, strings, maths and the rest.
#include "DateUtils.h"
#include "ScriptTestUtils.h"
#include "fs_isysrtti.h"
#include "gtest.h"

namespace {

// Evaluates one expression by pasting it into a small program and returning the variable r. As r
// is a Variant, the result keeps the kind the routine gave it. decls and before are inserted as
// they are, so they must bring their own semicolons. If the program fails, the failure is recorded
// with the expression and Null is returned, which lets the calling test go on to its next case.
Variant EvalSys(const String& expr, const String& decls = String(), const String& before = String()) {
  ScriptRun r;
  String text = "var r: Variant; " + decls + " begin " + before + " r := " + expr + "; end.";
  if (!r.Run(text)) {
    ADD_FAILURE() << expr << ": " << r.Error();
    return Variant::Null();
  }
  return r.Get("r");
}

}  // namespace

TEST(ScriptSysFunctions, MathRounding) {
  // Round takes a half to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, and -2.5 gives -2.
  // Trunc cuts towards zero, so -3.7 gives -3, and Frac keeps the sign of its argument.
  struct Case {
    const char* Expr;
    Variant Value;
  } cases[] = {
      {"Round(2.5)", Variant(2)},   {"Round(3.5)", Variant(4)},    {"Round(-2.5)", Variant(-2)},
      {"Trunc(3.7)", Variant(3)},   {"Trunc(-3.7)", Variant(-3)},  {"Int(3.7)", Variant(3.0)},
      {"Frac(-1.25)", Variant(-0.25)}, {"Abs(-2)", Variant(2.0)},  {"Sqrt(16)", Variant(4.0)},
      {"Exp(0)", Variant(1.0)},     {"Ln(1)", Variant(0.0)},       {"Pi > 3.14159", Variant(true)},
  };
  for (const Case& c : cases) EXPECT_EQ(EvalSys(c.Expr), c.Value) << c.Expr;
  // Int and Trunc both drop the fraction but differ in kind: Int stays a double, Trunc gives an
  // integer.
  EXPECT_EQ(EvalSys("Int(3.7)").Kind(), varDouble);
  EXPECT_EQ(EvalSys("Trunc(3.7)").Kind(), varInteger);

  // Values no integer can hold are an error, not undefined behaviour.
  ScriptRun r;
  ASSERT_TRUE(r.Compile("var i: Integer; begin i := Round(1.0e300); end.")) << r.Error();
  EXPECT_THROW(r.Script->Execute(), EInvalidOp);
}

TEST(ScriptSysFunctions, Strings) {
  // Positions start at 1 and Pos gives 0 when nothing is found. Copy cuts a count that runs past
  // the end. Length counts bytes of UTF-8 text, so two Chinese characters make 6, and it takes a
  // number by its text, so 12345 gives 5. CompareText ignores case and gives -1, 0 or 1.
  struct Case {
    const char* Expr;
    Variant Value;
  } cases[] = {
      {"Copy('abcdef', 3, 100)", Variant("cdef")},
      {"Pos('z', 'abc')", Variant(0)},
      {"Pos('c', 'abc')", Variant(3)},
      {"Length(12345)", Variant(5)},
      {"Length('中文')", Variant(6)},
      {"CompareText('abc', 'ABD')", Variant(-1)},
      {"CompareText('abc', 'ABC')", Variant(0)},
      {"CompareText('b', 'a')", Variant(1)},
      {"Chr(65)", Variant("A")},
      {"Ord('A')", Variant(65)},
      {"NameCase('hello WORLD')", Variant("Hello World")},
      {"Uppercase('abc') + Lowercase('DEF')", Variant("ABCdef")},
      {"Trim('  x  ')", Variant("x")},
  };
  for (const Case& c : cases) EXPECT_EQ(EvalSys(c.Expr), c.Value) << c.Expr;

  ScriptRun r;
  // Delete, Insert and SetLength change the variable passed to them. Deleting 3 characters from
  // position 2 of 'abcdef' leaves 'aef', and inserting at position 2 puts 'bc' before the 'd'.
  // SetLength is also tried on a string held in a Variant.
  ASSERT_TRUE(r.Run("var s, t, u: String; v: Variant;\n"
                    "begin s := 'abcdef'; Delete(s, 2, 3); t := 'ad'; Insert('bc', t, 2);\n"
                    "  u := 'abc'; v := u; SetLength(v, 2); u := v;\n"
                    "end."))
      << r.Error();
  EXPECT_EQ(r.Get("s"), Variant("aef"));
  EXPECT_EQ(r.Get("t"), Variant("abcd"));
  EXPECT_EQ(r.Get("u"), Variant("ab"));
}

TEST(ScriptSysFunctions, ArraysAndVariants) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var a: Variant; n, m, t, hi: Integer;\n"
                    "begin\n"
                    "  a := VarArrayCreate([0, 4], varVariant); n := Length(a);\n"
                    "  a[1] := 'x'; SetLength(a, 3); m := Length(a);\n"
                    "  t := VarType(1.5); hi := VarType('s');\n"
                    "end."))
      << r.Error();
  // Both bounds given to VarArrayCreate are inclusive, so 0 to 4 makes five elements.
  EXPECT_EQ(r.Get("n"), Variant(5));
  EXPECT_EQ(r.Get("m"), Variant(3));
  // Shrinking the array to three elements must keep the contents of those that remain.
  EXPECT_EQ(VarArrayGet(r.Get("a"), {1}), Variant("x"));
  EXPECT_EQ(r.Get("t"), Variant(Integer(varDouble)));
  EXPECT_EQ(r.Get("hi"), Variant(Integer(varString)));

  // Sizes a script asks for are bounded by what the run may hold (here
  // lowered to 256 MB).
  struct Bound {
    Bound() { fsMemoryBound = int64_t(256) << 20; }
    // Puts the bound back to 0 when the test is left, also when a failed ASSERT returns early, so
    // later tests do not run under the lowered value.
    ~Bound() { fsMemoryBound = 0; }
  } bound;
  // In the second program each dimension is modest, but 100001 * 100001 is about ten thousand
  // million elements, more than 32 bits can count. The size has to be judged by the product.
  const char* huge[] = {
      "var a: Variant; begin a := VarArrayCreate([0, 2000000000], varVariant); end.",
      "var a: Variant; begin a := VarArrayCreate([0, 100000, 0, 100000], varVariant); end.",
      "var s: Variant; begin s := 'x'; SetLength(s, 2000000000); end.",
  };
  for (const char* text : huge) {
    ScriptRun h;
    ASSERT_TRUE(h.Compile(text)) << text << " " << h.Error();
    EXPECT_THROW(h.Script->Execute(), Exception) << text;
  }
  ScriptRun decl;
  // The bounds of a declared array are known while compiling, so this one is refused by Compile
  // and not by Execute.
  EXPECT_FALSE(decl.Compile("var a: array[0..2000000000] of Integer; begin end."));
  EXPECT_EQ(decl.Script->ErrorText, "Array too large");
}

TEST(ScriptSysFunctions, IncDecAndValidation) {
  ScriptRun r;
  // Inc without a second argument steps by 1, while Dec is given 5. The Valid functions answer
  // False for bad input instead of raising an error. ValidDate is tried with a date value, the
  // leap day of 2024, and with a text whose month is 13.
  ASSERT_TRUE(r.Run("var x, y: Integer; a, b, c, d, e: Boolean; dt: Variant;\n"
                    "begin x := 1; Inc(x); y := 10; Dec(y, 5);\n"
                    "  a := ValidInt('12a'); b := ValidInt('12'); c := ValidFloat('1.5');\n"
                    "  dt := EncodeDate(2024, 2, 29); d := ValidDate(dt); e := ValidDate('2024-13-01');\n"
                    "end."))
      << r.Error();
  EXPECT_EQ(r.Get("x"), Variant(2));
  EXPECT_EQ(r.Get("y"), Variant(5));
  EXPECT_EQ(r.Get("a"), Variant(false));
  EXPECT_EQ(r.Get("b"), Variant(true));
  EXPECT_EQ(r.Get("c"), Variant(true));
  EXPECT_EQ(r.Get("d"), Variant(true));
  EXPECT_EQ(r.Get("e"), Variant(false));
}

TEST(ScriptSysFunctions, Dates) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var y, m, d, dow, feb, feb1900: Integer; s: String; t: TDateTime;\n"
                    "begin\n"
                    "  t := EncodeDate(2024, 3, 15); DecodeDate(t, y, m, d); dow := DayOfWeek(t);\n"
                    "  feb := DaysInMonth(2000, 2); feb1900 := DaysInMonth(1900, 2);\n"
                    "  s := DateToStr(t) + ' ' + FormatDateTime('yyyy/mm/dd hh:nn', t + 0.5);\n"
                    "end."))
      << r.Error();
  EXPECT_EQ(r.Get("y"), Variant(2024));
  EXPECT_EQ(r.Get("m"), Variant(3));
  EXPECT_EQ(r.Get("d"), Variant(15));
  // Days are counted from Sunday as 1.
  EXPECT_EQ(r.Get("dow"), Variant(6));   // Friday
  // 2000 can be divided by 400 and is a leap year; 1900 can be divided by 100 but not by 400 and
  // is none.
  EXPECT_EQ(r.Get("feb"), Variant(29));
  EXPECT_EQ(r.Get("feb1900"), Variant(28));
  // The slash in the format stands for the date separator, here a hyphen, and is not copied as
  // written. Adding 0.5 to a date moves it half a day on, to 12:00; nn gives the minutes.
  EXPECT_EQ(r.Get("s"), Variant("2024-03-15 2024-03-15 12:00"));

  // A leap day in a common year, a month 13 and a text that is no date: the programs compile, and
  // the error comes when the routine runs.
  const char* bad[] = {
      "var t: TDateTime; begin t := EncodeDate(2023, 2, 29); end.",
      "var n: Integer; begin n := DaysInMonth(2000, 13); end.",
      "var t: TDateTime; begin t := StrToDate('nonsense'); end.",
  };
  for (const char* text : bad) {
    ScriptRun b;
    ASSERT_TRUE(b.Compile(text)) << text << " " << b.Error();
    EXPECT_THROW(b.Script->Execute(), Exception) << text;
  }
}

TEST(ScriptSysFunctions, FormatNeverTrustsTheScript) {
  EXPECT_EQ(EvalSys("Format('%d-%s-%.2f', [7, 'x', 1.5])"), Variant("7-x-1.50"));
  EXPECT_EQ(EvalSys("FormatFloat('0.00', 2.5)"), Variant("2.50"));
  // This number has 18 digits, more than a double can hold exactly, so the result is right only if
  // the value stays an integer until it is formatted.
  EXPECT_EQ(EvalSys("FormatFloat('#,##0', 123456789012345678)"), Variant("123,456,789,012,345,678"));
  EXPECT_EQ(EvalSys("IntToStr(12) + FloatToStr(0.5)"), Variant("120.5"));
  EXPECT_EQ(EvalSys("Format('%s', [True])"), Variant("True"));
  // Directives without arguments, or of the wrong kind, are errors of our
  // Format, never a read of memory that is not there.
  const char* bad[] = {"Format('%s %s %s %n %p', [1])", "Format('%d', ['text'])"};
  for (const char* expr : bad) {
    ScriptRun r;
    ASSERT_TRUE(r.Compile(String("var s: String; begin s := ") + expr + "; end.")) << r.Error();
    EXPECT_THROW(r.Script->Execute(), Exception) << expr;
  }
  // The text has no hyphen of its own, so the mask supplies it between the digits.
  EXPECT_EQ(fsFormatMaskText("000-0000;0;_", "1234567"), "123-4567");
  // Here the text already brings the hyphen. The > turns the letters to upper case, and the second
  // digit place, left without a digit, shows the blank character _ from the end of the mask.
  EXPECT_EQ(fsFormatMaskText(">LL-00;1;_", "ab-1"), "AB-1_");
}

TEST(ScriptSysFunctions, ShowMessageGoesThroughTheHook) {
  String shown;
  // The hook refers to the local variable shown, so it must be removed before the test returns.
  // That is why the run below uses EXPECT, which carries on to the removal even if the program
  // fails.
  fsSetShowMessageProc([&](const String& text) { shown = text; });
  ScriptRun r;
  EXPECT_TRUE(r.Run("begin ShowMessage(42); end.")) << r.Error();
  fsSetShowMessageProc(nullptr);
  // The integer 42 reaches the hook as text.
  EXPECT_EQ(shown, "42");
}

TEST(ScriptSysFunctions, RandomStaysInRange) {
  ScriptRun r;
  // The range is tested inside the script on all 200 draws: 0 is allowed, 1 is not. Once ok has
  // become False nothing sets it back, so a single bad draw fails the test.
  ASSERT_TRUE(r.Run("var i: Integer; ok: Boolean; x: Extended;\n"
                    "begin Randomize; ok := True;\n"
                    "  for i := 1 to 200 do begin x := Random; if (x < 0) or (x >= 1) then ok := False; end;\n"
                    "end."))
      << r.Error();
  EXPECT_EQ(r.Get("ok"), Variant(true));
}
