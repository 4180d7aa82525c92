// Generated programs of the old integer forms and of sets, in the four
// languages, against the model that SetFormsPrograms.h gives with them.
// With TOVANI_SET_FORMS_OUT set to a file, every program's output is
// written there (family, language, program, output, model's output), so
// that two builds' outputs can be compared.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Graphics.h"
#include "ScriptTestUtils.h"
#include "SetFormsPrograms.h"
#include "StdCtrls.h"
#include "gtest.h"

namespace {

String ShowValue(const Variant& V) {
  if (V.IsArray()) {
    String s = "[";
    for (Integer i = V.LowBound(); i <= V.HighBound(); ++i) s += (i > V.LowBound() ? "," : "") + ShowValue(V.GetElement(i));
    return s + "]";
  }
  switch (V.Kind()) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varBoolean: return V.AsBoolean() ? "True" : "False";
    case varString: case varOleStr: return "'" + VarToStr(V) + "'";
    default: return VarToStr(V);
  }
}

// A program with the class library's modules, a font F, a label C and
// Put, which keeps what it is given.
struct SetFormsRun : FormsRun {
  TFont Font;
  TLabel Label{nullptr};
  std::vector<String> Out;
  explicit SetFormsRun(const String& Language) {
    Script->SetSyntaxType(Language);
    Script->AddObject("F", &Font);
    Script->AddObject("C", &Label);
    Script->AddMethod("procedure Put(V: Variant)", [this](TObject*, TClass, const String&, TfsMethodHelper* c) {
      Out.push_back(ShowValue(c->ParamValue(0)));
      return Variant();
    });
  }
  // What the program puts out and how it ends, as the model writes it.
  String Output(const String& Text) {
    String end = "ok";
    if (!Compile(Text)) {
      end = "compile: " + Script->ErrorText;
    } else {
      try {
        Script->Execute();
      } catch (const Exception& e) {
        end = "run: " + e.Message();
      }
    }
    String s;
    for (const String& v : Out) s += v + " | ";
    return s + end;
  }
};

// The output agrees with the model's: the same values and the same end,
// an error's text holding the model's part of it.
bool Agrees(const String& Output, const String& Expected) {
  const size_t at = Expected.rfind(" | "), end = at == String::npos ? 0 : at + 3;
  const String expectedEnd = Expected.substr(end);
  if (expectedEnd == "ok") return Output == Expected;
  if (Output.compare(0, end, Expected, 0, end) != 0) return false;
  const size_t colon = expectedEnd.find(": ");
  const String kind = expectedEnd.substr(0, colon + 2), part = expectedEnd.substr(colon + 2);
  return Output.compare(end, kind.size(), kind) == 0 && Output.find(part, end + kind.size()) != String::npos;
}

// A program in a language and the output it must give, as Output writes it.
struct OutputCase {
  const char* Language;
  const char* Text;
  const char* Expected;
};

void ExpectOutputs(const std::vector<OutputCase>& Cases) {
  for (const auto& c : Cases) {
    SetFormsRun r(c.Language);
    EXPECT_EQ(r.Output(c.Text), c.Expected) << c.Language << ":\n" << c.Text;
  }
}

String OneLine(String s) {
  for (char& c : s)
    if (c == '\n' || c == '\t') c = ' ';
  return s;
}

}  // namespace

TEST(ScriptSetForms, GeneratedProgramsFollowTheModel) {
  // TOVANI_SET_FORMS_COUNT: programs of each form in each language.
  const char* count = std::getenv("TOVANI_SET_FORMS_COUNT");
  const std::vector<setforms::Case> cases = setforms::Generator(20261214).Make(count ? std::atoi(count) : 60);
  const char* dump = std::getenv("TOVANI_SET_FORMS_OUT");
  std::ofstream out;
  if (dump) out.open(dump);
  int failed = 0;
  for (const auto& c : cases) {
    SetFormsRun r(c.Language);
    const String output = r.Output(c.Text);
    if (out.is_open())
      out << c.Family << '\t' << c.Language << '\t' << OneLine(c.Text) << '\t' << OneLine(output) << '\t'
          << c.Expected << '\n';
    if (!Agrees(output, c.Expected) && ++failed <= 20)
      ADD_FAILURE() << c.Family << " in " << c.Language << ":\n" << c.Text << "\ngives  " << output
                    << "\nmodel  " << c.Expected;
  }
  EXPECT_EQ(failed, 0) << "of " << cases.size() << " programs";
}

// A set kept where no type says it is one (a Variant, an untyped variable,
// a routine's result) is still a set beside a set: * and the comparisons
// work on its elements, in every language and through compound
// assignments; beside an operand typed Integer, and where a Variant holds
// a plain number, the operators keep their Integer meaning. Format prints
// an untyped set's bits. A constructor of plain numbers, or any other
// array, is no set.
TEST(ScriptSetForms, SetsKeptOutsideTypedPlacesStaySets) {
  ExpectOutputs({
      {"PascalScript",
       "var S: TFontStyles; v: Variant;\n"
       "begin\n"
       "  F.Style := [fsBold, fsUnderline]; v := F.Style; S := [fsItalic];\n"
       "  Put(S <= v); Put(v >= S); Put(S * v); Put(v * S);\n"
       "  S := [fsItalic, fsUnderline]; S := S * v; Put(S);\n"
       "  v := S + [fsBold]; S := [fsItalic, fsUnderline]; S := S * v; Put(S);\n"
       "  Put(S * 2); v := 7; Put(S * v); Put(S + v)\n"
       "end.",
       "False | False | 0 | 0 | 4 | 4 | 8 | 28 | 7 | ok"},
      {"PascalScript",
       "function WithItalic(S: TFontStyles): Variant; begin Result := S + [fsItalic] end;\n"
       "var v: Variant;\n"
       "begin\n"
       "  F.Style := [fsBold, fsUnderline]; F.Style := F.Style * WithItalic(F.Style); Put(F.Style);\n"
       "  v := WithItalic([fsBold]); Put(F.Style * v); Put(v * 2); Put(Format('%d|%d', [v, F.Style]))\n"
       "end.",
       "5 | 1 | 6 | '3|5' | ok"},
      {"JScript",
       "function WithItalic(s) { return s + [fsItalic]; }\n"
       "var a, b;\n"
       "F.Style = [fsBold, fsUnderline];\n"
       "F.Style = F.Style * WithItalic(F.Style);\n"
       "Put(F.Style);\n"
       "a = F.Style; b = WithItalic([fsBold]);\n"
       "Put(a * b); Put(a >= b); a *= b; Put(a); Put(b * 2);\n",
       "5 | 1 | False | 1 | 6 | ok"},
      {"RodidOdazav",
       "Dim S, T\n"
       "F.Style = [fsBold, fsItalic]\n"
       "S = F.Style\n"
       "Put(F.Style * S)\n"
       "T = [fsItalic, fsStrikeout]\n"
       "Put(S * T)\n"
       "Put(S + T)\n"
       "Put(S <= T)\n"
       "Put(Format(\"%d|%d|%d\", [S + T, S - T, S * T]))\n"
       "S = [fsBold, fsItalic]\n"
       "Put(Format(\"%d|%d|%d\", [S + T, S - T, S * T]))\n",
       "3 | 2 | 11 | False | '11|1|2' | '11|1|2' | ok"},
      {"R++Orodiv",
       "TFontStyles S; Variant v;\n"
       "{\n"
       "  F.Style = [fsBold, fsUnderline]; v = F.Style;\n"
       "  S = [fsItalic, fsUnderline]; S *= v; Put(S);\n"
       "  S = [fsItalic]; v = 3; S *= v; Put(S);\n"
       "}\n",
       "4 | 6 | ok"},
      // Lone elements kept in Variants keep their order for <= and >=, as
      // where they are named; a set of one element is still a set.
      {"PascalScript",
       "var a, b, S: Variant; T: TFontStyles;\n"
       "begin\n"
       "  a := fsBold; b := fsItalic; T := [fsBold]; S := T;\n"
       "  Put(fsBold <= fsItalic); Put(a <= b); Put(a >= b); Put(a <= fsItalic); Put(fsBold <= b);\n"
       "  Put(a * b); Put(a - b); Put(a + b); Put(S <= b); Put(T <= b)\n"
       "end.",
       "True | True | False | True | True | 0 | 1 | 3 | False | False | ok"},
      {"JScript", "var a = fsBold, b = fsItalic; Put(a <= b); Put(b >= a); Put(a * b);\n",
       "True | True | 0 | ok"},
      // Arrays that hold no set's elements.
      {"PascalScript", "var x: Variant; begin x := [10, 20]; Put(x = 30); Put(x[1]); Put(20 in x) end.",
       "False | 20 | True | ok"},
      {"PascalScript", "begin Put([3, 5] + [6]) end.", "run: 无效的 Variant 运算"},
      {"PascalScript", "var a: Variant; begin a := VarArrayCreate([0, 1], 12); Put(a + 1) end.",
       "run: 无效的 Variant 运算"},
      {"PascalScript", "var v: Variant; begin v := [fsBold, fsItalic]; Put(Format('%d', [v])); Put(v[1]) end.",
       "'3' | 2 | ok"},
      {"PascalScript", "var x: Variant; begin x := [10, 20]; Put(Format('%d', [x])) end.",
       "run: 格式 '%d' 无效或与参数不相容"},
  });
}

// v := v op e runs as a compound assignment of e, v op= e is one: either
// way the result is the one w := v op e gives, in every language, whether
// v holds a kept set, a plain number or a constructor's array. A number
// kept beside a kept set adds and subtracts as a number, as a literal
// does (old templates kept a style and a number in untyped variables);
// only a value marked as a set is a set.
TEST(ScriptSetForms, ACompoundAssignmentGivesWhatItsExpressionGives) {
  ExpectOutputs({
      {"PascalScript",
       "var v, w: Variant; i: Integer; k: Integer;\n"
       "begin\n"
       "  F.Style := [fsItalic, fsUnderline, fsStrikeout]; v := F.Style; w := v + 1; Put(w); v := v + 1; Put(v);\n"
       "  v := F.Style; for k := 1 to 3 do v := v + 1; Put(v);\n"
       "  v := F.Style; i := 1; v := v - i; Put(v); v := F.Style; v := v - 3; Put(v)\n"
       "end.",
       "15 | 15 | 17 | 13 | 11 | ok"},
      {"JScript",
       "F.Style = [fsItalic, fsUnderline, fsStrikeout]; var v = F.Style; v = v + 2; Put(v);\n"
       "v = F.Style; v += 2; Put(v); v = 8; v = v * F.Style; Put(v); v = 8; v *= F.Style; Put(v);\n"
       "v = fsStrikeout; v *= F.Style; Put(v);\n",
       "16 | 16 | 112 | 112 | 8 | ok"},
      {"RodidOdazav",
       "Dim v, n\nF.Style = [fsItalic, fsUnderline, fsStrikeout]\nv = F.Style\nn = 3\nv = v + n\nPut(v)\n"
       "v = F.Style\nv -= n\nPut(v)\n",
       "17 | 11 | ok"},
      {"R++Orodiv",
       "Variant v; TFontStyles S;\n"
       "{ F.Style = [fsItalic, fsUnderline, fsStrikeout]; v = F.Style; v = v - 3; Put(v);\n"
       "  v = 6; v *= F.Style; Put(v); S = [fsBold]; S += [fsItalic]; Put(S); S = [fsBold]; S = [fsItalic] + S; Put(S); }\n",
       "11 | 84 | 3 | 3 | ok"},
      // An Integer target meets a kept constructor as w := j + v does, and
      // keeps the number it gives.
      {"R++Orodiv",
       "int j; Variant v, w; { v = [fsBold, fsItalic]; j = 1; w = j + v; Put(w); j += v; Put(j); j = 1;\n"
       "  j = j + v; Put(j); j = 4; j += v; Put(j); j = 5; j -= v; Put(j); }\n",
       "[1,2] | 3 | 3 | 7 | 4 | ok"},
      // Old templates: a style and a number kept in untyped variables.
      {"JScript",
       "F.Style = [fsBold]; var s = F.Style; var big = 100; var four = 4; Put(s + big); Put(s - four); Put(big - s);\n",
       "101 | -3 | 99 | ok"},
      {"RodidOdazav", "Dim s, big\nF.Style = [fsBold]\ns = F.Style\nbig = 100\nPut(s + big)\n", "101 | ok"},
      {"PascalScript",
       "var s, big: Variant; begin F.Style := [fsBold]; s := F.Style; big := 100; Put(s + big); Put(s - big) end.",
       "101 | -99 | ok"},
  });
}

// A number typed Integer (an Integer variable, an Integer property) beside
// a set adds and subtracts as a number, whichever spelling: i += F.Style,
// i := i + F.Style and w := i + F.Style, in every language. A number
// written as it is, or kept in a Variant, is the set's bits where they are
// all its elements, else a number too, as old templates computed it
// (F.Style + 100, F.Style + big, O.Tag + C.Font.Style); an element or a
// set beside a set keeps the set meaning.
TEST(ScriptSetForms, AnIntegerBesideASetAddsUnlessItIsTheSetsBits) {
  ExpectOutputs({
      {"PascalScript",
       "var i: Integer; w, big: Variant;\n"
       "begin\n"
       "  F.Style := [fsBold, fsItalic]; i := 5; i := i + F.Style; Put(i); i := 5; w := i + F.Style; Put(w);\n"
       "  i := 5; w := F.Style - i; Put(w); C.Tag := 75; C.Font.Style := [fsBold, fsItalic];\n"
       "  C.Tag := C.Tag + C.Font.Style; Put(C.Tag); F.Style := 13; big := 30; Put(F.Style + 100);\n"
       "  Put(F.Style + big); Put(F.Style + 2); Put(F.Style - fsBold); Put(F.Style + fsItalic); big := 2;\n"
       "  Put(F.Style + big); F.Style := F.Style + 4; Put(F.Style); Put(fsBold + 16)\n"
       "end.",
       "8 | 8 | -2 | 78 | 113 | 43 | 15 | 12 | 15 | 15 | 13 | 17 | ok"},
      {"R++Orodiv",
       "int i;\n"
       "{ F.Style = [fsBold, fsItalic]; i = 5; i += F.Style; Put(i); i = 100; i += F.Style; Put(i);\n"
       "  i -= F.Style; Put(i); C.Tag = 5; C.Tag += F.Style; Put(C.Tag); F.Size = 10; F.Size += F.Style;\n"
       "  Put(F.Size); }\n",
       "8 | 103 | 100 | 8 | 13 | ok"},
      {"JScript",
       "F.Style = [fsBold, fsItalic]; C.Tag = 5; C.Tag += F.Style; Put(C.Tag); F.Size = 10; F.Size += F.Style;\n"
       "Put(F.Size); var v = 5; v += F.Style; Put(v); v = 100; v += F.Style; Put(v); v = 100; v = v + F.Style;\n"
       "Put(v);\n",
       "8 | 13 | 7 | 103 | 103 | ok"},
      {"RodidOdazav",
       "Dim i As Integer\nF.Style = [fsBold, fsItalic]\ni = 5\ni += F.Style\nPut(i)\nC.Tag = 75\n"
       "C.Tag += F.Style\nPut(C.Tag)\n",
       "8 | 78 | ok"},
  });
}

// A Null or Empty beside a set kept in a Variant is the empty set, as it
// is beside a set typed as one: a style is not emptied by a Variant never
// given a value. Null given to a set property is refused, never taken as
// the empty set.
TEST(ScriptSetForms, AValueNeverGivenEmptiesNoStyle) {
  ExpectOutputs({
      {"PascalScript",
       "var x, v: Variant;\n"
       "begin F.Style := 14; x := F.Style; F.Style := x - v; Put(F.Style); Put(x + v); Put(v + x); Put(v - x);\n"
       "  Put(F.Style - v); F.Style := v end.",
       "14 | 14 | 14 | 0 | 14 | run: 属性 Style 的值不能是 Null (集合 TFontStyles)"},
      {"JScript",
       "F.Style = 14; var x = F.Style, v; F.Style = x + v; Put(F.Style); F.Style = x - u; Put(F.Style);\n"
       "F.Style = v;\n",
       "14 | 14 | run: 属性 Style 的值不能是 Null (集合 TFontStyles)"},
  });
}

// Kept sets of two types meet on their bits whichever stands first; a kept
// constructor is its bits for =, for case labels and for in; a set of no
// type given where an Integer is asked is its bits.
TEST(ScriptSetForms, KeptSetsMeetTheirBitsAlike) {
  ExpectOutputs({
      {"PascalScript",
       "var a, b: Variant;\n"
       "begin F.Style := [fsItalic]; a := F.Style; b := ssDouble; Put(a + b); Put(b + a); Put(b - a); Put(a * b) end.",
       "66 | 66 | 64 | 0 | ok"},
      {"JScript", "var a = [fsBold, fsItalic], b = [ssShift, ssDouble]; Put(a + b); Put(b + a); Put(a - b);\n",
       "[1,2,64] | [1,2,64] | [2] | ok"},
      {"PascalScript",
       "var v, x: Variant; i: Integer; j: Integer;\n"
       "begin\n"
       "  v := [fsBold, fsItalic]; x := [fsBold];\n"
       "  Put(v = 3); Put(v in [2, 3]); case v of 3: Put('three') else Put('else') end;\n"
       "  Put(IntToStr(v - x)); Put(Format('%d', [v - x])); i := v + x; Put(i); j := 4; j := j + v; Put(j)\n"
       "end.",
       "True | True | 'three' | '2' | '2' | 3 | 7 | ok"},
      {"RodidOdazav", "Dim v\nv = [fsBold, fsItalic]\nSelect Case v\nCase 3: Put(1)\nCase Else: Put(0)\nEnd Select\n",
       "1 | ok"},
  });
}

// Format prints numbers, texts and sets; an object, or nil (also a nil
// object a property gives), has nothing it could print and is refused,
// never printed as 0. nil still compares as it did, and where an Integer
// is kept (a variable, a parameter, a routine's result) it is the number 0.
TEST(ScriptSetForms, FormatRefusesAValueItCannotPrint) {
  ExpectOutputs({
      {"PascalScript", "begin Put(Format('%d', [F])) end.", "run: 格式 '%d' 无效或与参数不相容"},
      {"PascalScript", "begin Put(Format('%x', [C.Font])) end.", "run: 格式 '%x' 无效或与参数不相容"},
      {"PascalScript", "begin Put(Format('%d', [nil])) end.", "run: 格式 '%d' 无效或与参数不相容"},
      {"JScript", "var o = nil; Put(Format(\"%d|%s\", [1, o]));", "run: 格式 '%d|%s' 无效或与参数不相容"},
      {"PascalScript", "begin Put(Format('%s', [F])) end.", "run: 格式 '%s' 无效或与参数不相容"},
      {"PascalScript",
       "var o: Variant; begin o := nil; Put(o = nil); Put(F <> nil); Put(o = 0); Put(Format('%d', [0])) end.",
       "True | True | True | '0' | ok"},
      {"PascalScript", "begin Put(Format('%d', [C.Parent])) end.", "run: 格式 '%d' 无效或与参数不相容"},
      {"PascalScript", "var o: Variant; begin o := C.Parent; Put(o = nil); Put(C.Parent = nil); Put(o + 1) end.",
       "True | True | 1 | ok"},
      {"PascalScript",
       "var i: Integer; v: Variant;\n"
       "procedure P(n: Integer); begin Put(Format('%d', [n])) end;\n"
       "function R: Integer; begin Result := nil end;\n"
       "begin i := nil; Put(Format('%d', [i])); P(nil); v := nil; P(v); Put(Format('%d', [R])) end.",
       "'0' | '0' | '0' | '0' | ok"},
      {"R++Orodiv", "int i; int R() { return nil; } { i = nil; Put(Format(\"%d|%d\", [i, R()])); }", "'0|0' | ok"},
  });
}
