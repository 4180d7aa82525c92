// Expressions: priorities, typing errors, short-circuit evaluation, sets,
// and the self-referencing assignment optimization.
#include <random>
#include <vector>

#include "fs_iexpression.h"
#include "ScriptTestUtils.h"
#include "gtest.h"

namespace {

// Runs the expression as the single assignment of a small script and hands back r, which is a
// Variant so that the result keeps whatever type the expression gave it. A script that fails to
// compile or run is recorded as a non-fatal failure and gives Null, so a loop over cases goes on
// to the next one.
Variant Eval(const String& expr, const String& decls = String()) {
  ScriptRun r;
  String text = "var r: Variant; " + decls + " begin r := " + expr + "; end.";
  if (!r.Run(text)) {
    ADD_FAILURE() << expr << ": " << r.Error();
    return Variant::Null();
  }
  return r.Get("r");
}

}  // namespace

// Operands are chosen so that a wrong grouping usually shows in the value: 10 - 4 - 3 is 3 from
// the left but 9 from the right, 1 shl 4 + 1 is 17 because shl binds tighter than + (otherwise
// 32), and not True and False is False only when not takes True alone.
TEST(ScriptExpressions, Priorities) {
  struct Case {
    const char* Expr;
    Variant Value;
  } cases[] = {
      {"1 + 2 * 3", Variant(7)},          {"(1 + 2) * 3", Variant(9)},
      {"10 - 4 - 3", Variant(3)},         {"7 / 2", Variant(3.5)},
      {"7 div 2", Variant(3)},            {"7 mod 4", Variant(3)},
      {"- 2 * 3", Variant(-6)},           {"not True and False", Variant(false)},
      {"1 shl 4 + 1", Variant(17)},       {"256 shr 2", Variant(64)},
      {"2 * (3 + (4 - 1)) * 2", Variant(24)}, {"1 < 2", Variant(true)},
      {"'ab' + 'c'", Variant("abc")},     {"5 xor 1", Variant(4)},
      {"3 in [1, 3..5]", Variant(true)},  {"2 in [1, 3..5]", Variant(false)},
      {"$FF + 1", Variant(256)},          {"1.5 + 1", Variant(2.5)},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.Expr), c.Value) << c.Expr;
  // Walks the range 3..5 from end to end, its inner value 4 included; 2 is the one value that
  // falls in the gap between the list's two items.
  for (int x : {1, 3, 4, 5, 2}) {
    Variant v = Eval(IntToStr(x) + " in [1, 3..5]");
    EXPECT_EQ(v, Variant(x != 2)) << x;
  }
}

TEST(ScriptExpressions, TypingErrors) {
  struct Case {
    const char* Text;
    const char* Location;
  } cases[] = {
      // "=" binds looser than "and": a = (1 and b) = 2.
      {"var a, b: Integer; x: Boolean; begin x := a = 1 and b = 2; end.", "1:56"},
      {"var s: String; begin s := 'a' + 1; end.", "1:32"},
      {"var s: Variant; begin s := 'a' * 2; end.", "1:33"},
      {"var b: Boolean; begin b := True + True; end.", "1:34"},
  };
  // These programs are only compiled: the type clash has to be found before anything runs.
  for (const Case& c : cases) {
    ScriptRun r;
    EXPECT_FALSE(r.Compile(c.Text)) << c.Text;
    EXPECT_EQ(r.Script->ErrorText, "Incompatible types") << c.Text;
    // The location is line:column of the place just behind the operator that clashes. In the first
    // case that is the second "=", since a = (1 and b) is already a Boolean when it meets 2.
    EXPECT_EQ(r.Script->ErrorLocation, c.Location) << c.Text;
  }
  ScriptRun ok;
  EXPECT_TRUE(ok.Compile("var a, b: Integer; x: Boolean; begin x := (a = 1) and (b = 2); end.")) << ok.Error();
}

// F counts its calls, so a skipped operand leaves a trace. True or F and False and F are settled
// by their left side; only x and F(False), with x True, has to call it, which gives calls = 1 and
// turns x to False.
TEST(ScriptExpressions, ShortCircuitOnBooleans) {
  ScriptRun r;
  ASSERT_TRUE(r.Run("var calls: Integer; x, y: Boolean;\n"
                    "function F(v: Boolean): Boolean; begin calls := calls + 1; Result := v; end;\n"
                    "begin x := True or F(True); y := False and F(True); x := x and F(False); end."))
      << r.Error();
  EXPECT_EQ(r.Get("calls"), Variant(1));
  EXPECT_EQ(r.Get("x"), Variant(false));
  EXPECT_EQ(r.Get("y"), Variant(false));
}

// Compiles without running, so that the statement tree can be inspected before Execute. A target
// on the left of - folds into a compound statement, and so does one on the right of *, where order
// does not matter; 1 - x and 'a' + s must stay plain, because swapping their operands would change
// the result.
TEST(ScriptExpressions, SelfReferenceBecomesCompoundAssignment) {
  ScriptRun r;
  ASSERT_TRUE(r.Compile("var x: Integer; s: String;\n"
                        "begin x := x - 1; x := 1 - x; x := 2 * x; s := 'a' + s; end."))
      << r.Error();
  TfsStatement* body = r.Script->Statement();
  ASSERT_EQ(body->Count(), 4);
  EXPECT_TRUE(body->Items(0)->Is<TfsAssignMinusStmt>());
  auto* minus = static_cast<TfsAssignmentStmt*>(body->Items(0));
  // The folded statement keeps only the other operand: of x - 1 just the 1 remains.
  EXPECT_EQ(minus->Expression->ReadValue(), Variant(1));
  // The exact class is compared here, because a compound statement can also be treated as a
  // TfsAssignmentStmt, as the cast above does.
  EXPECT_EQ(body->Items(1)->ClassType(), TfsAssignmentStmt::StaticClass());
  EXPECT_TRUE(body->Items(2)->Is<TfsAssignMulStmt>());
  EXPECT_EQ(body->Items(3)->ClassType(), TfsAssignmentStmt::StaticClass());
  r.Script->Execute();
  // From 0, x goes to -1, then 1 - (-1) = 2, then 2 * 2 = 4.
  EXPECT_EQ(r.Get("x"), Variant(4));
  EXPECT_EQ(r.Get("s"), Variant("a"));
}

// Builds expressions without the parser: operands and operators are added in reading order, and
// Finalize, which returns an empty text on success, comes before the type and value are read. Two
// whole numbers divided by "/" give a float, and a comparison of texts gives a Boolean.
TEST(ScriptExpressions, BuiltByHandAndTyped) {
  TfsScript prog(nullptr);
  prog.AddRTTI();
  TfsExpression e(&prog);
  e.AddConst(Variant(7));
  e.AddOperator("/");
  e.AddConst(Variant(2));
  EXPECT_EQ(e.Finalize(), "");
  EXPECT_EQ(e.Typ, fvtFloat);
  EXPECT_EQ(e.ReadValue(), Variant(3.5));
  EXPECT_TRUE(e.IsReadOnly);

  TfsExpression cmp(&prog);
  cmp.AddConst(Variant("a"));
  cmp.AddOperator("<");
  cmp.AddConst(Variant("b"));
  EXPECT_EQ(cmp.Finalize(), "");
  EXPECT_EQ(cmp.Typ, fvtBool);
  EXPECT_EQ(cmp.ReadValue(), Variant(true));
}

namespace {

// Generated expressions over a set of five elements and their bits, as a
// model computes them: union, difference, intersection, equality,
// inclusion and membership; and plain Integer expressions beside them,
// whose values sets must not change.
struct SetCaseGenerator {
  // The fixed seed and the plain remainder in Pick give the same cases on every run, as the
  // standard fixes this engine's sequence but not that of its distributions. Draws stand in
  // separate statements to keep their order fixed too.
  std::mt19937 Rng{20261213};
  // Bit i stands for element i, so these are [tsA, tsC] and [tsB, tsD, tsE]. They must match what
  // the test's script assigns to S0 and S1.
  static constexpr uint32_t S0 = 0b00101, S1 = 0b11010;
  int Pick(int n) { return int(Rng() % unsigned(n)); }
  static String Element(int i) { return String("ts") + char('A' + i); }
  std::pair<String, uint32_t> Leaf() {
    switch (Pick(5)) {
      case 0: return {"S0", S0};
      case 1: return {"S1", S1};
      default: break;
    }
    String text = "[";
    uint32_t bits = 0;
    for (int n = 1 + Pick(3), k = 0; k < n; ++k) {
      if (k) text += ", ";
      const int a = Pick(5);
      if (Pick(4) == 0) {
        // A range, from a to b (none when b comes first).
        const int b = Pick(5);
        text += Element(a) + ".." + Element(b);
        // tsB..tsD sets 0b01110, while tsD..tsB leaves the bits as they were. Repeated elements do
        // no harm, since bits are or-ed in.
        for (int e = a; e <= b; ++e) bits |= 1u << e;
      } else {
        text += Element(a);
        bits |= 1u << a;
      }
    }
    return {text + "]", bits};
  }
  // Every operation is put in parentheses, so the text groups exactly as the model computes,
  // whatever the operators' priorities.
  std::pair<String, uint32_t> Set(int Depth) {
    if (Depth == 0 || Pick(3) == 0) return Leaf();
    auto [a, x] = Set(Depth - 1);
    auto [b, y] = Set(Depth - 1);
    switch (Pick(4)) {
      case 0: return {"(" + a + " + " + b + ")", x | y};
      case 1: return {"(" + a + " - " + b + ")", x & ~y};
      case 2: return {"(" + a + " * " + b + ")", x & y};
      // The second set has been drawn but is dropped: a union with the empty set must leave the
      // first unchanged.
      default: return {"(" + a + " + [])", x};
    }
  }
  // A Boolean question about sets.
  std::pair<String, bool> Test() {
    auto [a, x] = Set(2);
    if (Pick(3) == 0) {
      const int e = Pick(5);
      return {Element(e) + " in " + a, ((x >> e) & 1) != 0};
    }
    auto [b, y] = Set(2);
    switch (Pick(4)) {
      case 0: return {a + " = " + b, x == y};
      case 1: return {a + " <> " + b, x != y};
      // Inclusion means that no bit of x lies outside y: 0b00101 is within 0b00111, but not within
      // 0b00110.
      case 2: return {a + " <= " + b, (x & ~y) == 0};
      default: return {a + " >= " + b, (y & ~x) == 0};
    }
  }
  // An Integer expression, or a membership in a list of Integers.
  std::pair<String, Variant> Plain() {
    const Integer a = Pick(9), b = Pick(9), c = Pick(9);
    switch (Pick(4)) {
      case 0: return {IntToStr(a) + " + " + IntToStr(b) + " * " + IntToStr(c), Variant(a + b * c)};
      case 1: return {IntToStr(a) + " - " + IntToStr(b), Variant(a - b)};
      case 2: return {IntToStr(a) + " = " + IntToStr(b) + " - " + IntToStr(c), Variant(a == b - c)};
      default:
        // Both a and c are at most 8, so c..8 is never empty and a >= c is the whole test for the
        // range.
        return {IntToStr(a) + " in [" + IntToStr(b) + ", " + IntToStr(c) + "..8]", Variant(a == b || (a >= c))};
    }
  }
};

}  // namespace

// All cases go into one script, one Put for each in the order of the cases vector, so the i-th
// value received belongs to the i-th expectation.
TEST(ScriptExpressions, SetsFollowTheBitsOfTheirElements) {
  SetCaseGenerator g;
  String text = "var S0, S1: TTestSet; T: TTestSet;\nbegin\n  S0 := [tsA, tsC]; S1 := [tsB, tsD, tsE];\n";
  std::vector<std::pair<String, Variant>> cases;
  for (int i = 0; i < 600; ++i) {
    String put;
    switch (i % 3) {
      case 0: {
        // Through a set variable: a constructor alone, given to a Variant,
        // is the array of its values.
        auto [e, bits] = g.Set(3);
        cases.emplace_back(e, Variant(Integer(bits)));
        put = "T := " + e + "; ";
        break;
      }
      case 1: {
        auto [e, b] = g.Test();
        cases.emplace_back(e, Variant(b));
        break;
      }
      default: cases.push_back(g.Plain());
    }
    text += "  " + put + "Put(" + (put.empty() ? cases.back().first : String("T")) + ");\n";
  }
  // The same through a set variable and its compound assignments.
  text += "  T := S0; T := T + [tsB]; T := T - [tsA]; T := T * [tsB, tsC, tsD]; Put(T);\nend.";
  cases.emplace_back("T", Variant(Integer(0b00110)));
  ScriptRun r;
  // The set type and Put have to be registered before Compile, which resolves their names in the
  // text.
  r.Script->AddEnumSet("TTestSet", "tsA, tsB, tsC, tsD, tsE");
  std::vector<Variant> out;
  r.Script->AddMethod("procedure Put(V: Variant)", [&](TObject*, TClass, const String&, TfsMethodHelper* c) {
    out.push_back(c->ParamValue(0));
    return Variant();
  });
  ASSERT_TRUE(r.Compile(text)) << r.Error();
  r.Script->Execute();
  // Fatal when the counts differ, since the loop below indexes both vectors with the same i.
  ASSERT_EQ(out.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(out[i], cases[i].second) << cases[i].first;
}

// A set type holds up to 31 elements, each a bit of a positive Integer;
// one of more is refused when it is registered (its 32nd element's bit
// would make sets negative, and further ones no bit at all). Sets of such
// a type kept in Variants stay sets of all its elements: they compare as
// sets, and their union holds the last element.
TEST(ScriptExpressions, ASetTypeHoldsAtMost31Elements) {
  auto names = [](int n) {
    String text;
    for (int i = 0; i < n; ++i) text += (i ? ", e" : "e") + IntToStr(i);
    return text;
  };
  ScriptRun r;
  r.Script->AddEnumSet("TBig", names(31));
  ASSERT_TRUE(r.Run("var s: TBig; t: Boolean; begin s := [e0, e29..e30]; t := e30 in s; end.")) << r.Error();
  // e0 is bit 0, and e29..e30 are 0x20000000 and 0x40000000.
  EXPECT_EQ(r.Get("s"), Variant(Integer(0x60000001)));
  EXPECT_EQ(r.Get("t"), Variant(true));
  ScriptRun kept;
  kept.Script->AddEnumSet("TBig", names(31));
  // The values tell sets from numbers: as Integers 1 <= 0x40000000 would be True, but neither of
  // [e0] and [e30] includes the other. Likewise w - v removes an element w lacks and stays
  // 1073741824, where a subtraction would give 1073741823.
  ASSERT_TRUE(kept.Run("var a, b: TBig; v, w, u, x: Variant; le, ge, t: Boolean; f: String;\n"
                       "begin a := [e0]; b := [e30]; v := a; w := b; x := e30;\n"
                       "  le := v <= w; ge := w >= v; u := v + w; f := Format('%d', [w - v]); t := x in u end."))
      << kept.Error();
  EXPECT_EQ(kept.Get("le"), Variant(false));
  EXPECT_EQ(kept.Get("ge"), Variant(false));
  EXPECT_EQ(kept.Get("u"), Variant(Integer(0x40000001)));
  EXPECT_EQ(kept.Get("f"), Variant("1073741824"));
  EXPECT_EQ(kept.Get("t"), Variant(true));
  ScriptRun big;
  EXPECT_THROW(big.Script->AddEnumSet("TTooBig", names(32)), EfsScriptError);
}
