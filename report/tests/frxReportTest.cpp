// The report document: preparing with a stand-in engine, report datasets
// over a real database, expressions, scripts, report files and the progress
// window.
#include <sqlite3.h>
#include <zlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

#include "ADODB.h"
#include "Jpeg.h"
#include "JpegCodec.h"
#include "Forms.h"
#include "Messages.h"
#include "StdCtrls.h"
#include "Streaming.h"
#include "Streams.h"
#include "Strings.h"
#include "Utf8.h"
#include "SysUtils.h"
#include "ReportTestObjects.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "frxProgress.h"
#include "frxRes.h"
#include "frxUtils.h"
#include "frxVariables.h"
#include "ProcessMemory.h"
#include "TestPng.h"
#include "frxUnicodeUtils.h"
#include "fs_iclassesrtti.h"
#include "fs_iinterpreter.h"
#include "fs_itools.h"
#include "gtest.h"

namespace {

// An engine that runs a callback in place of building pages.
class TStandInEngine : public TfrxCustomEngine {
 public:
  using TfrxCustomEngine::TfrxCustomEngine;
  void EndPage() override {}
  void NewColumn() override {}
  void NewPage() override {}
  void ShowBand(TfrxComponent*) override {}
  void ShowBandByClass(TClass) override {}
  Extended HeaderHeight() override { return 0; }
  Extended FooterHeight() override { return 0; }
  Extended FreeSpace() override { return 100; }
  Variant GetAggregateValue(const String& Name, const String& Expression, TfrxComponent*, Integer) override {
    return Variant(Name + ":" + Expression);
  }
  bool Run() override {
    ++Runs;
    Running = true;
    bool ok = true;
    try {
      if (OnRun) ok = OnRun(Report());
    } catch (...) {
      Running = false;
      throw;
    }
    Running = false;
    return ok;
  }
  static inline int Runs = 0;
  static inline std::function<bool(TfrxReport*)> OnRun;
};

class ReportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    frxEngineClass = [](TfrxReport* r) -> TfrxCustomEngine* { return new TStandInEngine(r); };
    TStandInEngine::Runs = 0;
    TStandInEngine::OnRun = nullptr;
    Report = std::make_unique<TfrxReport>();
    Report->EngineOptions()->NewSilentMode = simSilent;
    Page = new TfrxTestBox(Report.get());
    Page->SetName("Page1");
    Memo = new TfrxTestMemoView(Page);
    Memo->SetName("Memo1");
    Memo->SetLeft(10);
  }
  void TearDown() override {
    Report.reset();
    frxEngineClass = nullptr;
    TStandInEngine::OnRun = nullptr;
  }
  bool HasError(const String& part) {
    for (Integer i = 0; i < Report->Errors()->Count(); ++i)
      if ((*Report->Errors())[i].find(part) != String::npos) return true;
    return false;
  }
  std::unique_ptr<TfrxReport> Report;
  TfrxTestBox* Page;
  TfrxTestMemoView* Memo;
};

TEST_F(ReportFixture, CreatedWithItsDefaults) {
  EXPECT_EQ(Report->Version(), "4.7.22");
  Report->SetVersion("1.0");
  EXPECT_EQ(Report->Version(), "4.7.22");
  EXPECT_EQ(Report->ScriptText()->Text(), "begin\r\n\r\nend.\r\n");
  EXPECT_EQ(Report->ScriptLanguage(), "PascalScript");
  EXPECT_EQ(Report->IniFile, "\\Software\\Zoru Dududes");
  EXPECT_TRUE(Report->ShowProgress);
  EXPECT_EQ(Report->SysVariables()->Count(), 9);
  EXPECT_NE(Report->Engine(), nullptr);
}

TEST_F(ReportFixture, DatasetItemWithoutDatasetStopsBeforeTheScript) {
  Report->ScriptText()->SetText("begin Set('ran', 1) end.");
  Report->DataSets()->Add()->SetDataSetName("Orders");
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_EQ(TStandInEngine::Runs, 0);
  EXPECT_EQ(Report->Variables()->IndexOf("ran"), -1);
  ASSERT_EQ(Report->Errors()->Count(), 1);
  EXPECT_EQ((*Report->Errors())[0], Format(frxGetResources()->Get("clDSNotExist"), {String("Orders")}));

  // The re-throwing mode hands the whole list over as one exception.
  Report->EngineOptions()->NewSilentMode = simReThrow;
  try {
    Report->PrepareReport();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind(frxGetResources()->Get("clErrors") + "\r\n", 0), 0u);
    EXPECT_NE(e.Message().find("Orders"), String::npos);
  }
}

TEST_F(ReportFixture, RunsScriptAndEngineAndRestoresTheTemplate) {
  Report->ScriptText()->SetText("begin Memo1.SetBounds(99, 0, 5, 5); Set('ran', 'yes') end.");
  Report->ReportOptions()->Password = "pw";
  double leftDuringRun = 0;
  TStandInEngine::OnRun = [&](TfrxReport* r) {
    leftDuringRun = r->FindObject("Memo1")->Left();
    return true;
  };
  int endDocs = 0;
  Report->OnEndDoc = [&](TObject*) { ++endDocs; };
  EXPECT_TRUE(Report->PrepareReport());
  EXPECT_EQ(TStandInEngine::Runs, 1);
  EXPECT_EQ(endDocs, 1);
  EXPECT_DOUBLE_EQ(leftDuringRun, 99);
  // The template came back from its copy; the password too.
  EXPECT_DOUBLE_EQ(Report->FindObject("Memo1")->Left(), 10);
  EXPECT_EQ(Report->ReportOptions()->Password, "pw");
  EXPECT_EQ(Report->Errors()->Count(), 0) << Report->Errors()->Text();
}

TEST_F(ReportFixture, ErrorsOfTheRunStayInTheListWithoutDuplicates) {
  TStandInEngine::OnRun = [](TfrxReport* r) -> bool {
    r->Errors()->Add("field missing");
    r->Errors()->Add("field missing");
    throw Exception("engine broke");
  };
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_EQ(Report->Errors()->Count(), 2);
  EXPECT_TRUE(HasError("engine broke"));

  // A compile error stops before the engine.
  TStandInEngine::Runs = 0;
  Report->ScriptText()->SetText("begin x := ; end.");
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_EQ(TStandInEngine::Runs, 0);
  ASSERT_EQ(Report->Errors()->Count(), 1);
  EXPECT_EQ((*Report->Errors())[0].rfind("Script 错误在", 0), 0u);
}

// A report whose language is changed keeps the text a new report carries
// ("begin", "", "end."): it prepares in every language that reads it, as
// it always did.
TEST_F(ReportFixture, TheTextANewReportCarriesPreparesInJScriptAndRodidOdazav) {
  for (const char* language : {"JScript", "RodidOdazav", "PascalScript"}) {
    SCOPED_TRACE(language);
    Report->SetScriptLanguage(language);
    ASSERT_EQ(Report->ScriptText()->Text(), "begin\r\n\r\nend.\r\n");
    TStandInEngine::Runs = 0;
    EXPECT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
    EXPECT_EQ(TStandInEngine::Runs, 1);
  }
}

TEST_F(ReportFixture, ScriptErrorsSpeakChinese) {
  Report->ScriptText()->SetText("begin Unknown1 := 1 end.");
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_TRUE(HasError("标识符未宣告")) << Report->Errors()->Text();
}

// A class has the members of its ancestors only as far as the ancestors it
// names are known: every class a report script knows reaches TObject.
TEST_F(ReportFixture, EveryScriptClassReachesTObject) {
  ASSERT_TRUE(Report->PrepareScript());
  for (TfsScript* s = Report->Script(); s; s = s->Parent())
    for (Integer i = 0; i < s->Count(); ++i) {
      auto* cls = dynamic_cast<TfsClassVariable*>(s->Items(i));
      if (!cls) continue;
      TfsClassVariable* c = cls;
      for (int depth = 0; c && !c->AncestorName.empty() && depth < 100; ++depth) {
        TfsClassVariable* ancestor = Report->Script()->FindClass(c->AncestorName);
        EXPECT_TRUE(ancestor) << cls->Name() << ": " << c->AncestorName << " is unknown";
        c = ancestor;
      }
      if (c) EXPECT_EQ(c->Name(), "TObject") << cls->Name();
      EXPECT_TRUE(cls->FindMember("ClassName")) << cls->Name();
    }
  for (const char* name : {"TfrxView", "TfrxStretcheable", "TfrxCustomMemoView", "TfrxPage"})
    EXPECT_TRUE(Report->Script()->FindClass(name)) << name;
}

// Every member a script reaches on a class registered for scripts carries
// a type the script knows: a property of a class type names a registered
// class, one of an enumeration or a set a registered type; a published
// property is seen with the type the script gives it.
TEST_F(ReportFixture, EveryPublishedPropertyHasATypeScriptsKnow) {
  ASSERT_TRUE(Report->PrepareScript());
  TfsScript* script = Report->Script();
  int checked = 0;
  for (TfsScript* s = script; s; s = s->Parent())
    for (Integer i = 0; i < s->Count(); ++i) {
      auto* cls = dynamic_cast<TfsClassVariable*>(s->Items(i));
      if (!cls) continue;
      for (Integer m = 0; m < cls->MembersCount(); ++m) {
        auto* p = dynamic_cast<TfsPropertyHelper*>(cls->Members(m));
        if (!p) continue;
        ++checked;
        if (p->Typ == fvtClass)
          EXPECT_TRUE(script->FindClass(p->TypeName)) << cls->Name() << "." << p->Name() << ": " << p->TypeName;
        else if (p->Typ == fvtEnum)
          EXPECT_TRUE(script->Find(p->TypeName)) << cls->Name() << "." << p->Name() << ": " << p->TypeName;
      }
    }
  EXPECT_GT(checked, 100);
  // A set and an enumeration take their own constants.
  auto* memo = new TfrxMemoView(Page);
  memo->SetName("Memo2");
  Report->ScriptText()->SetText("begin Memo2.Frame.Typ := ftTop; Memo2.Restrictions := rfDontMove; "
                                "Memo2.HAlign := haRight end.");
  Integer typ = 0, restrictions = 0;
  TStandInEngine::OnRun = [&](TfrxReport* rep) {
    auto* m = static_cast<TfrxMemoView*>(rep->FindObject("Memo2"));
    typ = Integer(GetOrdProp(m->Frame(), "Typ"));
    restrictions = Integer(GetOrdProp(m, "Restrictions"));
    return m->HAlign == haRight;
  };
  EXPECT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(typ, 4);
  EXPECT_EQ(restrictions, 4);
}

// A memo kept with "don't edit" (the fifth restriction) has its
// restrictions read, added to and taken from by a script: the script's set
// has every element the memo's has.
TEST_F(ReportFixture, EveryRestrictionOfAMemoIsAnElementOfItsScriptSet) {
  auto* memo = new TfrxMemoView(Page);
  memo->SetName("Memo2");
  SetOrdProp(memo, "Restrictions", 16);
  Report->ScriptText()->SetText(
      "var a, b, c, d: Integer; e: Boolean;\n"
      "begin a := Memo2.Restrictions; Memo2.Restrictions := Memo2.Restrictions + [rfDontMove];\n"
      "  b := Memo2.Restrictions; e := rfDontEdit in Memo2.Restrictions;\n"
      "  Memo2.Restrictions := Memo2.Restrictions - [rfDontEdit]; c := Memo2.Restrictions;\n"
      "  Memo2.Restrictions := 16; d := rfDontEdit end.");
  TfrxReport* report = Report.get();
  Integer restrictions = -1;
  TStandInEngine::OnRun = [&](TfrxReport* rep) {
    restrictions = Integer(GetOrdProp(rep->FindObject("Memo2"), "Restrictions"));
    return true;
  };
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  auto value = [&](const char* name) { return report->Script()->Find(name)->ReadValue(); };
  EXPECT_EQ(value("a"), Variant(16));
  EXPECT_EQ(value("b"), Variant(20));
  EXPECT_EQ(value("e"), Variant(true));
  EXPECT_EQ(value("c"), Variant(4));
  EXPECT_EQ(value("d"), Variant(16));
  EXPECT_EQ(restrictions, 16);
}

// A memo's Lines (and Memo) are the script's TWideStrings in every
// language: read, written as a whole text and line by line, indexed, kept
// in a variable, passed to a routine and to a host method, and given a
// list of the script's own.
TEST_F(ReportFixture, MemoLinesAreTheScriptsWideStrings) {
  auto* memo = new TfrxMemoView(Page);
  memo->SetName("Memo2");
  const struct {
    const char* Language;
    const char* Text;
  } cases[] = {
      {"PascalScript", R"(var W, V: TWideStrings; L: TfrxMemoView; s: String; n, m: Integer;
procedure P(X: TWideStrings); begin X.Add('p') end;
begin
  L := Memo2; L.Lines.Text := 'c[Line]'; Memo2.Lines.Add('x'); s := Memo2.Lines[0]; Memo2.Lines[1] := 'y';
  n := Memo2.Lines.Count; W := Memo2.Lines; P(Memo2.Lines); W.Add('w');
  V := TWideStrings.Create; V.Assign(Memo2.Memo); V.Add('v'); Memo2.Lines := V; V.Free;
  m := W.Count
end.)"},
      {"R++Orodiv", R"(TWideStrings W, V; TfrxMemoView L; string s; int n, m;
void P(TWideStrings X) { X.Add("p"); }
{
  L = Memo2; L.Lines.Text = "c[Line]"; Memo2.Lines.Add("x"); s = Memo2.Lines[0]; Memo2.Lines[1] = "y";
  n = Memo2.Lines.Count; W = Memo2.Lines; P(Memo2.Lines); W.Add("w");
  V = TWideStrings.Create(); V.Assign(Memo2.Memo); V.Add("v"); Memo2.Lines = V; V.Free();
  m = W.Count;
})"},
      {"JScript", R"(var W, V, L, s, n, m;
function P(X) { X.Add("p"); }
L = Memo2; L.Lines.Text = "c[Line]"; Memo2.Lines.Add("x"); s = Memo2.Lines[0]; Memo2.Lines[1] = "y";
n = Memo2.Lines.Count; W = Memo2.Lines; P(Memo2.Lines); W.Add("w");
V = TWideStrings.Create(); V.Assign(Memo2.Memo); V.Add("v"); Memo2.Lines = V; V.Free();
m = W.Count;)"},
      {"RodidOdazav", R"(Dim W, V, L, s, n, m
Sub P(X)
  X.Add("p")
End Sub
L = Memo2 : L.Lines.Text = "c[Line]" : Memo2.Lines.Add("x") : s = Memo2.Lines[0] : Memo2.Lines[1] = "y"
n = Memo2.Lines.Count : W = Memo2.Lines : P(Memo2.Lines) : W.Add("w")
V = TWideStrings.Create() : V.Assign(Memo2.Memo) : V.Add("v") : Memo2.Lines = V : V.Free()
m = W.Count
)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    Report->SetScriptLanguage(c.Language);
    Report->ScriptText()->SetText(c.Text);
    String text, s, n, w;
    TStandInEngine::OnRun = [&](TfrxReport* rep) {
      text = Utf16ToUtf8(static_cast<TfrxMemoView*>(rep->FindObject("Memo2"))->Memo()->JoinedText());
      s = VarToStr(rep->Script()->Find("s")->ReadValue());
      n = VarToStr(rep->Script()->Find("n")->ReadValue());
      w = VarToStr(rep->Script()->Find("m")->ReadValue());
      return true;
    };
    EXPECT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
    EXPECT_EQ(text, "c[Line]\r\ny\r\np\r\nw\r\nv");
    EXPECT_EQ(s, "c[Line]");
    EXPECT_EQ(n, "2");
    EXPECT_EQ(w, "5");
  }
}

// A set property takes a set constructor in every language: a font's
// style, a frame's sides and the restrictions, the empty set among them,
// as the elements the constructor names; a set read back answers in, and
// takes a union, a difference and an intersection; a set passes through a
// variable and a routine's parameter.
TEST_F(ReportFixture, SetPropertiesTakeSetConstructors) {
  auto* memo = new TfrxMemoView(Page);
  memo->SetName("Memo2");
  memo->SetRestrictions(TfrxRestrictions::FromMask(4));
  const struct {
    const char* Language;
    const char* Text;
  } cases[] = {
      {"PascalScript", R"(var S: TFontStyles; bold, under: Boolean;
procedure P(X: TfrxFrameTypes); begin Memo2.Frame.Typ := X * [ftLeft, ftTop, ftRight] end;
begin
  Memo2.Font.Style := [fsBold];
  Memo2.Font.Style := Memo2.Font.Style + [fsItalic, fsUnderline] - [fsUnderline];
  bold := fsBold in Memo2.Font.Style; under := fsUnderline in Memo2.Font.Style;
  S := [fsStrikeout]; S := S + [fsBold];
  if S = [fsBold, fsStrikeout] then P([ftLeft, ftTop, ftBottom]);
  if Memo2.Frame.Typ <> [] then Memo2.Restrictions := []
end.)"},
      {"R++Orodiv", R"(TFontStyles S; bool bold, under;
void P(TfrxFrameTypes X) { Memo2.Frame.Typ = X * [ftLeft, ftTop, ftRight]; }
{
  Memo2.Font.Style = [fsBold];
  Memo2.Font.Style = Memo2.Font.Style + [fsItalic, fsUnderline] - [fsUnderline];
  bold = fsBold in Memo2.Font.Style; under = fsUnderline in Memo2.Font.Style;
  S = [fsStrikeout]; S += [fsBold];
  if (S == [fsBold, fsStrikeout]) P([ftLeft, ftTop, ftBottom]);
  if (Memo2.Frame.Typ != []) Memo2.Restrictions = [];
})"},
      {"JScript", R"(var S, bold, under;
function P(X) { Memo2.Frame.Typ = X; Memo2.Frame.Typ = Memo2.Frame.Typ * [ftLeft, ftTop, ftRight]; }
Memo2.Font.Style = [fsBold];
Memo2.Font.Style = Memo2.Font.Style + [fsItalic, fsUnderline] - [fsUnderline];
bold = fsBold in Memo2.Font.Style; under = fsUnderline in Memo2.Font.Style;
S = [fsStrikeout, fsBold];
if (S == [fsBold, fsStrikeout]) P([ftLeft, ftTop, ftBottom]);
if (Memo2.Frame.Typ != []) Memo2.Restrictions = [];)"},
      {"RodidOdazav", R"(Dim S, bold, under
Sub P(X)
  Memo2.Frame.Typ = X
  Memo2.Frame.Typ = Memo2.Frame.Typ * [ftLeft, ftTop, ftRight]
End Sub
Memo2.Font.Style = [fsBold]
Memo2.Font.Style = Memo2.Font.Style + [fsItalic, fsUnderline] - [fsUnderline]
bold = fsBold in Memo2.Font.Style : under = fsUnderline in Memo2.Font.Style
S = [fsStrikeout, fsBold]
If S = [fsBold, fsStrikeout] Then P([ftLeft, ftTop, ftBottom])
If Memo2.Frame.Typ <> [] Then Memo2.Restrictions = []
)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    Report->SetScriptLanguage(c.Language);
    Report->ScriptText()->SetText(c.Text);
    Integer style = -1, typ = -1, restrictions = -1;
    String bold, under;
    TStandInEngine::OnRun = [&](TfrxReport* rep) {
      auto* m = static_cast<TfrxMemoView*>(rep->FindObject("Memo2"));
      style = Integer(GetOrdProp(m->Font(), "Style"));
      typ = Integer(GetOrdProp(m->Frame(), "Typ"));
      restrictions = Integer(GetOrdProp(m, "Restrictions"));
      bold = VarToStr(rep->Script()->Find("bold")->ReadValue());
      under = VarToStr(rep->Script()->Find("under")->ReadValue());
      return true;
    };
    EXPECT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
    EXPECT_EQ(style, 3);   // fsBold, fsItalic
    EXPECT_EQ(typ, 5);     // ftLeft, ftTop
    EXPECT_EQ(restrictions, 0);
    EXPECT_EQ(bold, "True");
    EXPECT_EQ(under, "False");
  }
}

// A report's script reads a member through an array of report objects of
// several classes (A[n mod 2].Text over a memo and a shape): the memo's
// text, and for the shape, which has none, a refusal in words.
TEST_F(ReportFixture, AMemberOfObjectsOfSeveralClassesIsEachClasss) {
  auto* memo = new TfrxMemoView(Page);
  memo->SetName("Memo2");
  auto* shape = new TfrxShapeView(Page);
  shape->SetName("Shape1");
  const struct {
    const char* Language;
    const char* Text;
  } cases[] = {
      {"PascalScript", R"(var A: Variant; s: String; n: Integer;
begin Memo2.Text := '备注'; A := [Memo2, Shape1]; s := '';
  for n := 0 to 3 do try s := s + A[n mod 2].Text + ';' except s := s + ExceptionMessage + ';' end end.)"},
      {"R++Orodiv", R"(Variant A; string s; int n;
{ Memo2.Text = "备注"; A = [Memo2, Shape1]; s = "";
  for (n = 0; n < 4; n++) try { s = s + A[n % 2].Text + ";"; } except { s = s + ExceptionMessage + ";"; } })"},
      {"JScript", R"(var A, s = "", n; Memo2.Text = "备注"; A = [Memo2, Shape1];
for (n = 0; n < 4; n++) try { s = s + A[n % 2].Text + ";"; } except { s = s + ExceptionMessage + ";"; })"},
      {"RodidOdazav", "Dim A, s, n\nMemo2.Text = \"备注\" : A = [Memo2, Shape1] : s = \"\"\nFor n = 0 To 3\n  Try\n"
                      "    s = s + A[n Mod 2].Text + \";\"\n  Catch\n    s = s + ExceptionMessage + \";\"\n  End Try\nNext\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    Report->SetScriptLanguage(c.Language);
    Report->ScriptText()->SetText(c.Text);
    String s;
    TStandInEngine::OnRun = [&](TfrxReport* rep) {
      s = VarToStr(rep->Script()->Find("s")->ReadValue());
      return true;
    };
    EXPECT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
    EXPECT_EQ(s, "备注;类 TfrxShapeView 没有成员 Text;备注;类 TfrxShapeView 没有成员 Text;");
  }
}

// A template saved by a build before scripts had set constructors, whose
// script compares a set property with a number, multiplies it and gives
// it to Format, runs as it ran there: beside a plain number the set keeps
// its Integer meaning, and Format takes it as a value.
TEST_F(ReportFixture, SavedTemplatesUseSetPropertiesAsNumbers) {
  auto* memo = new TfrxMemoView(Page);
  memo->SetName("Memo4");
  memo->Font()->SetStyle(TFontStyles::FromMask(2));   // fsItalic
  Report->ScriptText()->SetText(
      "var b, t: String; n: Integer;\r\n"
      "begin\r\n"
      "  if Memo4.Font.Style >= 1 then b := 'then' else b := 'else';\r\n"
      "  n := Memo4.Font.Style * 1 + fsUnderline * 2;\r\n"
      "  t := Format('%s %d', ['style', Memo4.Font.Style]);\r\n"
      "end.\r\n");
  TMemoryStream stream;
  Report->SaveToStream(&stream);
  TfrxReport saved;
  saved.EngineOptions()->NewSilentMode = simSilent;
  stream.SetPosition(0);
  saved.LoadFromStream(&stream);
  String b, t;
  Integer n = -1;
  TStandInEngine::OnRun = [&](TfrxReport* rep) {
    b = VarToStr(rep->Script()->Find("b")->ReadValue());
    n = rep->Script()->Find("n")->ReadValue().AsInteger();
    t = VarToStr(rep->Script()->Find("t")->ReadValue());
    return true;
  };
  EXPECT_TRUE(saved.PrepareReport()) << saved.Errors()->Text();
  EXPECT_EQ(b, "then");
  EXPECT_EQ(n, 2 + 8);
  EXPECT_EQ(t, "style 2");
}

// A set constructor's elements: ranges, Variants and a set variable's
// empty start make the set they name; an element of another type, or one
// the set does not have, is a clear error of the script.
TEST_F(ReportFixture, SetConstructorElements) {
  auto* memo = new TfrxMemoView(Page);
  memo->SetName("Memo2");
  const struct {
    const char* Language;
    const char* Text;
    Integer Style;        // Memo2.Font.Style afterwards, when no error
    const char* Error;    // part of the error, or nil
  } cases[] = {
      {"PascalScript", "var S: TFontStyles; begin S := []; S := S + [fsBold];\n"
                       "Memo2.Font.Style := S + [fsBold..fsUnderline] - [fsItalic] end.", 5, nullptr},
      {"PascalScript", "var S: TFontStyles; begin Memo2.Font.Style := S + [fsItalic] end.", 2, nullptr},
      {"PascalScript", "begin Memo2.Font.Style := [fsUnderline..fsBold] + [fsStrikeout] end.", 8, nullptr},
      {"PascalScript", "begin Memo2.Font.Style := [fsBold, fsItalic];\n"
                       "if ([fsBold] <= Memo2.Font.Style) and not ([fsUnderline] <= Memo2.Font.Style) and\n"
                       "  (Memo2.Font.Style >= [fsItalic]) then Memo2.Font.Style := Memo2.Font.Style * [fsItalic] end.",
       2, nullptr},
      {"JScript", "var v = 2; Memo2.Font.Style = [fsBold, v];", 3, nullptr},
      {"JScript", "Memo2.Font.Style = [fsItalic..fsStrikeout];", 14, nullptr},
      {"RodidOdazav", "Memo2.Font.Style = [fsBold..fsItalic, fsStrikeout]", 11, nullptr},
      {"R++Orodiv", "TFontStyles S; { S = [fsBold, fsItalic]; S -= [fsBold]; S *= [fsItalic, fsUnderline];\n"
                    "Memo2.Font.Style = S; }", 2, nullptr},
      {"PascalScript", "begin Memo2.Font.Style := [ftLeft] end.", 0, "1:7: 不相容的类型: 'TFontStyles', 'TfrxFrameTypes'"},
      {"PascalScript", "begin Memo2.Font.Style := [fsBold, ftLeft] end.", 0, "1:36: 不相容的类型"},
      {"PascalScript", "begin Memo2.Font.Style := ['b'] end.", 0, "1:28: 不相容的类型"},
      {"PascalScript", "var v: Variant; begin v := 'b'; Memo2.Font.Style := [fsBold, v] end.", 0,
       "'b' 不是集合 TFontStyles 的元素"},
      {"PascalScript", "begin Memo2.Font.Style := [fsBold, 64] end.", 0, "集合 TFontStyles 的值 64 超出范围 (0..15)"},
      {"JScript", "var v = 16; Memo2.Font.Style = [v];", 0, "集合 TFontStyles 的值 16 超出范围 (0..15)"},
      {"RodidOdazav", "Dim v = -1\nMemo2.Font.Style = [fsBold] + [v]", 0, "集合 TFontStyles 的值 -1 超出范围"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Report->SetScriptLanguage(c.Language);
    Report->ScriptText()->SetText(c.Text);
    Integer style = -1;
    TStandInEngine::OnRun = [&](TfrxReport* rep) {
      style = Integer(GetOrdProp(static_cast<TfrxMemoView*>(rep->FindObject("Memo2"))->Font(), "Style"));
      return true;
    };
    const bool ok = Report->PrepareReport();
    if (c.Error) {
      EXPECT_FALSE(ok);
      EXPECT_NE(Report->Errors()->Text().find(c.Error), String::npos) << Report->Errors()->Text();
    } else {
      EXPECT_TRUE(ok) << Report->Errors()->Text();
      EXPECT_EQ(style, c.Style);
    }
  }
}

// Every set a published property of a script class takes is a set type
// of the scripts, with the property type's elements in their order: the
// element's value is the bit the host keeps it as.
TEST_F(ReportFixture, EverySetPropertyHasItsSetType) {
  ASSERT_TRUE(Report->PrepareScript());
  TfsScript* script = Report->Script();
  std::set<String> sets;
  for (TfsScript* s = script; s; s = s->Parent())
    for (Integer i = 0; i < s->Count(); ++i) {
      auto* cls = dynamic_cast<TfsClassVariable*>(s->Items(i));
      if (!cls) continue;
      for (Integer m = 0; m < cls->MembersCount(); ++m) {
        auto* p = dynamic_cast<TfsPropertyHelper*>(cls->Members(m));
        if (!p || !p->IsPublished || !p->PropType || p->PropType->Kind != tkSet) continue;
        SCOPED_TRACE(cls->Name() + "." + p->Name());
        sets.insert(p->TypeName);
        TfsSetType* type = fsFindSetType(script, p->TypeName);
        ASSERT_TRUE(type) << p->TypeName;
        ASSERT_TRUE(p->PropType->CompType);
        // The scripts' elements are all the type's: a value the host keeps
        // (a memo's "don't edit", a dialog's last options) is one scripts
        // can read and change.
        const auto& names = p->PropType->CompType->EnumNames;
        const size_t known = size_t(__builtin_popcount(type->Elements));
        ASSERT_EQ(known, names.size());
        EXPECT_EQ(type->Elements, (uint32_t(1) << known) - 1);
        for (size_t e = 0; e < known; ++e) {
          TfsCustomVariable* element = script->Find(names[e]);
          ASSERT_TRUE(element) << names[e];
          EXPECT_EQ(element->TypeName, type->Name()) << names[e];
          EXPECT_EQ(element->ReadValue(), Variant(Integer(1) << e)) << names[e];
        }
      }
    }
  // The font's styles, a frame's sides, the restrictions, the preview's
  // buttons, a control's anchors and border icons, the dialogs' options.
  EXPECT_EQ(sets, (std::set<String>{"TAnchors", "TBorderIcons", "TColorDialogOptions", "TFontDialogOptions",
                                    "TFontStyles", "TOpenOptions", "TPrintDialogOptions", "TfrxFrameTypes",
                                    "TfrxPreviewButtons", "TfrxRestrictions"}));
}

// The class library's errors a report script meets reach the user in
// Chinese, as the script's own errors do: in the error list of a run, in
// a script's except block, and from an expression.
TEST_F(ReportFixture, ClassLibraryErrorsOfScriptsSpeakChinese) {
  auto* memo = new TfrxMemoView(Page);
  memo->SetName("Memo2");
  const struct {
    const char* Text;
    const char* Error;
  } cases[] = {
      {"var v: Variant; i: Integer; begin v := 'abc'; i := v end.", "无法将 String 类型的值转换为 Integer 类型"},
      {"var v: Variant; begin v := [1, 'a']; Memo2.Left := v end.", "无法将 Array Variant 类型的值转换为 Double 类型"},
      {"begin Memo2.Font := nil end.", "不能将 nil 赋值给 TFont"},
      {"var v: Variant; begin v := Memo2.Frame; Memo2.Font := v end.", "无效的类型转换"},
      {"var v: Variant; begin v := 5; Memo2.Font := v end.", "此处需要对象引用, 得到的却是 5"},
      {"var i: Integer; begin i := StrToInt('1x') end.", "'1x' 不是有效的整数"},
      {"var i, n: Integer; begin i := 1 div n end.", "除数为零"},
      {"var d: TDateTime; begin d := EncodeDate(2024, 13, 1) end.", "无效的日期: 年、月或日超出范围"},
      {"var L: TStringList; s: String; begin L := TStringList.Create; s := L[3] end.", "字符串列表索引越界 (3)"},
      {"var L: TStringList; begin L := TStringList.Create; L.LoadFromFile('Z:\\没有\\x.txt') end.",
       "无法打开文件 \"Z:\\没有\\x.txt\""},
      // Met while compiling: the position stays with it.
      {"var a: array['x'..2] of Integer; begin end.", "Script 错误在 1:17: 无法将 String 类型的值转换为 Integer 类型"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Report->ScriptText()->SetText(c.Text);
    TStandInEngine::OnRun = [](TfrxReport*) { return true; };
    EXPECT_FALSE(Report->PrepareReport());
    EXPECT_NE(Report->Errors()->Text().find(c.Error), String::npos) << Report->Errors()->Text();
  }
  // A script's except block, an expression of a memo, and a script
  // routine the report calls.
  Report->ScriptText()->SetText("var s: String;\nprocedure P; var i: Integer; begin i := StrToInt('q') end;\n"
                                "begin try s := IntToStr(StrToInt('z')) except s := ExceptionMessage end end.");
  String caught, expression, routine;
  TStandInEngine::OnRun = [&](TfrxReport* rep) {
    caught = VarToStr(rep->Script()->Find("s")->ReadValue());
    try {
      rep->Calc("StrToInt('p') + 1");
    } catch (const Exception& e) {
      expression = e.Message();
    }
    try {
      rep->Script()->CallFunction("P", Variant::Null());
    } catch (const Exception& e) {
      routine = e.Message();
    }
    return true;
  };
  // The expression's error also goes to the error list.
  Report->PrepareReport();
  EXPECT_EQ(caught, "'z' 不是有效的整数");
  EXPECT_NE(expression.find("'p' 不是有效的整数"), String::npos) << expression;
  EXPECT_NE(Report->Errors()->Text().find("'p' 不是有效的整数"), String::npos) << Report->Errors()->Text();
  EXPECT_EQ(routine, "'q' 不是有效的整数");
}

TEST_F(ReportFixture, ReportCalcFromAScript) {
  Report->ScriptText()->SetText("begin Set('r', Report.Calc('1+2')); Set('d', DayOf(EncodeDate(2008, 2, 29))) end.");
  // The run's variables are seen by the engine; the template comes back afterwards.
  Variant r, d;
  TStandInEngine::OnRun = [&](TfrxReport* rep) {
    r = rep->Variables()->Variables("r");
    d = rep->Variables()->Variables("d");
    return true;
  };
  EXPECT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(r.AsInteger(), 3);
  EXPECT_EQ(d.AsInteger(), 29);
}

// A report variable keeps numbers: nil a script sets there is the Integer
// 0, which Format prints, as it printed it before nil had a mark of its own.
TEST_F(ReportFixture, AReportVariableSetToNilHoldsZero) {
  Report->ScriptText()->SetText(
      "begin Set('n', nil); Report.Variables['m'] := nil;\r\n"
      "  Set('t', Format('%d|%d', [Get('n'), Report.Variables['m']])) end.");
  Variant t;
  TStandInEngine::OnRun = [&](TfrxReport* rep) {
    t = rep->Variables()->Variables("t");
    return true;
  };
  EXPECT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(VarToStr(t), "0|0");
}

TEST_F(ReportFixture, ScriptsGetNoObjectFromANumberOrAWrongClass) {
  for (const char* text : {"begin TfrxReport(12345).Calc('1') end.",
                           "var l: TStringList; begin l := TStringList.Create; TfrxReport(l).Calc('1') end."}) {
    Report->ScriptText()->SetText(text);
    EXPECT_FALSE(Report->PrepareReport()) << text;
    EXPECT_EQ(TStandInEngine::Runs, 0) << text;
  }
}

// The running report and its objects belong to the host: a script freeing
// them, or freeing twice what it made, ends in a script error and the
// report lives on.
TEST_F(ReportFixture, ScriptsFreeNeitherTheReportNorItsObjects) {
  for (const char* text : {"begin Report.Free end.", "begin Memo1.Free end.", "begin Page1.Free end.",
                           "var l: TStringList; begin l := TStringList.Create; l.Free; l.Free end."}) {
    Report->ScriptText()->SetText(text);
    EXPECT_FALSE(Report->PrepareReport()) << text;
    EXPECT_EQ(TStandInEngine::Runs, 0) << text;
    EXPECT_TRUE(HasError("释放")) << text << ": " << Report->Errors()->Text();
  }
  // Each run starts again from the saved template, so the memo is a new
  // object of the same name and class.
  ASSERT_TRUE(dynamic_cast<TfrxTestMemoView*>(Report->FindObject("Memo1")));
  Report->ScriptText()->SetText("var l: TStringList; begin l := TStringList.Create; l.Free end.");
  EXPECT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
}

TEST_F(ReportFixture, StreamWriteIsKeptInsideItsBuffer) {
  Report->ScriptText()->SetText(
      "var s: TMemoryStream; n: Integer; b: String; begin s := TMemoryStream.Create;"
      " n := s.Write('abc', 3); s.Position := 0; s.Read(b, 10); Set('n', n); Set('b', b);"
      " s.Write('ab', 1000); end.");
  Report->EngineOptions()->DestroyForms = false;   // keep what the script set
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_EQ(Report->Variables()->Variables("n").AsInteger(), 3);
  EXPECT_EQ(VarToStr(Report->Variables()->Variables("b")), "abc");
  EXPECT_TRUE(HasError("TStream.Write")) << Report->Errors()->Text();
  Report->ScriptText()->SetText("var s: TMemoryStream; begin s := TMemoryStream.Create; s.Write('ab', -1) end.");
  EXPECT_FALSE(Report->PrepareReport());
}

TEST_F(ReportFixture, ExpressionsCompileOncePerTextAndIIFIsLazy) {
  ASSERT_TRUE(Report->PrepareScript());
  auto* cache = Report->ExpressionCache();
  EXPECT_EQ(Report->Calc("2*3").AsInteger(), 6);
  EXPECT_EQ(Report->Calc("2*3").AsInteger(), 6);
  Report->Variables()->SetVariables("Total", Variant(String("1+2")));
  Report->Variables()->SetVariables("Lines", Variant(String("a\r\nb")));
  EXPECT_EQ(Report->Calc("Total").AsInteger(), 3);
  EXPECT_EQ(VarToStr(Report->Calc("Lines")), "a\r\nb");
  EXPECT_EQ(Report->Calc("Page#").AsInteger(), 1);
  // Only "2*3" and the variable's text needed a generated function.
  EXPECT_EQ(cache->Count(), 2);
  EXPECT_EQ(Report->Calc("IIF(1 < 2, 'yes', StrToInt('x'))").AsString(), "yes");
  EXPECT_EQ(Report->Calc("SUM(Memo1.AbsLeft)").AsString(), "SUM:Memo1.AbsLeft");
  // Texts that differ only in case, width or characters a collation
  // ignores are different expressions.
  EXPECT_EQ(Report->Calc("'A'").AsString(), "A");
  EXPECT_EQ(Report->Calc("'a'").AsString(), "a");
  EXPECT_EQ(Report->Calc("'\xEF\xBC\xA1'").AsString(), "\xEF\xBC\xA1");   // fullwidth A
  EXPECT_EQ(Report->Calc("'a\xE2\x80\x8B'").AsString(), "a\xE2\x80\x8B");   // zero-width space
  // A variable that names itself ends with an error, not a crash.
  Report->Variables()->SetVariables("Loop", Variant(String("Loop")));
  EXPECT_THROW(Report->Calc("Loop"), Exception);

  Report->CurObject = "Memo1";
  Report->Errors()->Clear();
  EXPECT_THROW(Report->Calc("1 +* 2"), Exception);
  ASSERT_EQ(Report->Errors()->Count(), 1);
  EXPECT_EQ((*Report->Errors())[0].rfind("Memo1: " + frxGetResources()->Get("clExprError"), 0), 0u);
}

// "<name>" is what the script's Get gives for the name: the report's value,
// or the error for a name without one.
TEST_F(ReportFixture, ABracketedNameIsWhatGetGives) {
  Report->Variables()->SetVariables("V", Variant(Integer(7)));
  Report->Variables()->SetVariables("W", Variant(String("<V> * 2")));
  ASSERT_TRUE(Report->PrepareScript());
  EXPECT_EQ(Report->Calc("<V>").AsInteger(), 7);
  EXPECT_EQ(Report->Calc("<W>").AsInteger(), 14);
  EXPECT_EQ(Report->Calc("<V> + 1").AsInteger(), 8);
  Report->Errors()->Clear();
  EXPECT_TRUE(Report->Calc("<Nothing>").IsNull());
  EXPECT_EQ(Report->Errors()->Count(), 1);
  Report->Variables()->SetVariables("Loop", Variant(String("<Loop>")));
  EXPECT_THROW(Report->Calc("<Loop>"), Exception);
}

// ---------------------------------------------------------------------------
// Report datasets over a SQLite file.

class DataFixture : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani-report-tests";
    ::mkdir(dir.c_str(), 0755);
    Path = dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mdb";
    std::remove(Path.c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    const char* schema =
        "CREATE TABLE Customers (C_ID INTEGER PRIMARY KEY, C_Name TEXT(50), C_Memo MEMO, C_JE DOUBLE);"
        "INSERT INTO Customers VALUES (1, '张三', NULL, 1.5), (2, '李四', 'x', NULL), (3, '王五', NULL, 3);";
    ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    Conn = std::make_unique<TADOConnection>();
    Conn->SetLoginPrompt(false);
    Conn->SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Path);
    Conn->Open();
    Query = std::make_unique<TADOQuery>();
    Query->SetConnection(Conn.get());
    Query->SQL()->SetText("SELECT * FROM Customers ORDER BY C_ID");
    Query->Open();
    Data = std::make_unique<TfrxDBDataset>();
    Data->SetName("frxDBDataset1");
    Data->SetDataSet(Query.get());
    Report->DataSets()->Add(Data.get());
  }
  void TearDown() override {
    ReportFixture::TearDown();
    Data.reset();
    Query.reset();
    Conn.reset();
    std::remove(Path.c_str());
  }
  std::vector<String> Names() {
    std::vector<String> names;
    Data->First();
    while (!Data->Eof()) {
      names.push_back(VarToStr(Data->GetValue("C_Name")));
      Data->Next();
    }
    return names;
  }
  std::string Path;
  std::unique_ptr<TADOConnection> Conn;
  std::unique_ptr<TADOQuery> Query;
  std::unique_ptr<TfrxDBDataset> Data;
};

TEST_F(DataFixture, ReadsRecordsWithinTheirRange) {
  Report->DataSets()->InitializeAll();
  EXPECT_EQ(Names(), (std::vector<String>{"张三", "李四", "王五"}));
  EXPECT_EQ(Data->RecordCount(), 3);
  Data->Finalize();

  Data->SetRangeEnd(reCount);
  Data->SetRangeEndCount(2);
  Data->Initialize();
  EXPECT_EQ(Names(), (std::vector<String>{"张三", "李四"}));
  Data->Finalize();

  // The record current when the run starts, and only it; the cursor returns to it.
  Data->SetRangeEnd(reCurrent);
  Data->SetRangeBegin(rbCurrent);
  Query->First();
  Query->Next();
  Data->Initialize();
  EXPECT_EQ(Names(), (std::vector<String>{"李四"}));
  Query->Last();
  Data->Finalize();
  EXPECT_EQ(Query->FieldByName("C_Name")->AsString(), "李四");
  EXPECT_TRUE(Query->Active());
}

TEST_F(DataFixture, AliasesHideAndRenameFields) {
  Data->FieldAliases()->Add("C_ID=Code");
  Data->FieldAliases()->Add("-C_Memo=Memo");
  Data->FieldAliases()->Add("C_Name=Name");
  TStringList fields;
  Data->GetFieldList(&fields);
  EXPECT_EQ(fields.CommaText(), "Code,Name");
  Data->Initialize();
  Data->First();
  EXPECT_EQ(Data->GetValue("Code").AsInteger(), 1);
  EXPECT_EQ(Data->GetFieldType("Name"), fftString);
  Data->Finalize();
}

TEST_F(DataFixture, FieldReferencesInExpressionsAndTheMissingField) {
  ASSERT_TRUE(Report->PrepareScript());
  Report->DataSets()->InitializeAll();
  Data->First();
  Data->Next();
  EXPECT_EQ(Report->Calc("frxDBDataset1.\"C_Name\"").AsString(), "李四");
  EXPECT_EQ(Report->Calc("frxDBDataset1.\"C_JE\"").AsInteger(), 0);   // Null of a number
  EXPECT_EQ(Report->ExpressionCache()->Count(), 0);
  Report->EngineOptions()->ConvertNulls = false;
  EXPECT_TRUE(Report->Calc("frxDBDataset1.\"C_JE\"").IsNull());
}

TEST_F(DataFixture, MissingFieldEndsTheRunWithTheErrorList) {
  TStandInEngine::OnRun = [](TfrxReport* r) {
    r->DataSets()->InitializeAll();
    r->CurObject = "Memo1";
    TfrxDataSet* ds = r->GetDataset("frxDBDataset1");
    ds->First();
    EXPECT_TRUE(ds->GetValue("C_Nmae").IsNull());
    EXPECT_TRUE(ds->GetValue("C_Nmae").IsNull());
    r->DataSets()->FinalizeAll();
    return true;
  };
  EXPECT_FALSE(Report->PrepareReport());
  ASSERT_EQ(Report->Errors()->Count(), 1);
  EXPECT_EQ((*Report->Errors())[0],
            "Memo1: " + frxGetResources()->Get("dbFldNotFound") + " frxDBDataset1.\"C_Nmae\"");
}

TEST_F(DataFixture, UserNameFollowsTheName) {
  Data->SetName("Orders");
  EXPECT_EQ(Data->UserName(), "Orders");
  Data->SetUserName("订单");
  Data->SetName("Orders2");
  EXPECT_EQ(Data->UserName(), "订单");
  EXPECT_THROW(Data->SetUserName("  "), Exception);
  EXPECT_EQ(Report->GetDataset("订单"), Data.get());
}

TEST(frxUserDataSet, CountRangeEndsWithoutFiringNext) {
  TfrxUserDataSet ds;
  int nexts = 0;
  ds.OnNext = [&](TObject*) { ++nexts; };
  ds.SetRangeEnd(reCount);
  ds.SetRangeEndCount(3);
  ds.First();
  ds.Next();
  ds.Next();
  EXPECT_FALSE(ds.Eof());
  ds.Next();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(nexts, 2);
  EXPECT_EQ(ds.RecordCount(), 3);
}

// ---------------------------------------------------------------------------
// Report files

TEST_F(DataFixture, SavedAndLoadedWithDatasetsVariablesStyleAndPassword) {
  Report->Variables()->SetVariables("Title", Variant(String("客户")));
  Report->Styles()->Add()->SetName("Header");
  Report->ReportOptions()->Password = "abc";
  Report->EngineOptions()->DoublePass = true;
  Report->ScriptText()->SetText("begin end.");
  TMemoryStream stream;
  Report->SaveToStream(&stream);
  const String xml(static_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  EXPECT_NE(xml.find("Password=\"WXY\""), String::npos) << xml;

  TfrxReport loaded;
  loaded.EngineOptions()->NewSilentMode = simSilent;
  loaded.ShowProgress = false;
  int asked = 0;
  frxPasswordQuery = [&](String& typed) {
    ++asked;
    typed = "abc";
    return true;
  };
  stream.SetPosition(0);
  loaded.LoadFromStream(&stream);
  frxPasswordQuery = nullptr;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(loaded.Errors()->Count(), 0) << loaded.Errors()->Text();
  EXPECT_EQ(loaded.ReportOptions()->Password, "abc");
  EXPECT_EQ(VarToStr(loaded.Variables()->Variables("Title")), "客户");
  ASSERT_EQ(loaded.Styles()->Count(), 1);
  EXPECT_EQ(loaded.Styles()->Items(0)->Name(), "Header");
  ASSERT_EQ(loaded.DataSets()->Count(), 1);
  EXPECT_EQ(loaded.DataSets()->Items(0)->DataSet(), Data.get());
  EXPECT_TRUE(loaded.EngineOptions()->DoublePass);
  EXPECT_FALSE(loaded.ShowProgress);   // not taken from the file
  ASSERT_NE(loaded.FindObject("Memo1"), nullptr);
  EXPECT_DOUBLE_EQ(loaded.FindObject("Memo1")->Left(), 10);

  // A wrong password clears the report.
  TfrxReport guarded;
  guarded.EngineOptions()->NewSilentMode = simSilent;
  frxPasswordQuery = [](String& typed) {
    typed = "wrong";
    return true;
  };
  stream.SetPosition(0);
  guarded.LoadFromStream(&stream);
  frxPasswordQuery = nullptr;
  EXPECT_EQ(guarded.FindObject("Memo1"), nullptr);
}

TEST_F(ReportFixture, FilesLoadAndMissingFilesAnswerFalse) {
  const char* tmp = std::getenv("TMPDIR");
  String file = String(tmp && *tmp ? tmp : "/tmp") + "/tovani-report-file.fr3";
  Report->SaveToFile(file);
  TfrxReport other;
  EXPECT_TRUE(other.LoadFromFile(file));
  EXPECT_EQ(other.FileName(), file);
  EXPECT_NE(other.FindObject("Memo1"), nullptr);
  EXPECT_FALSE(other.LoadFromFile(file + ".missing"));
  EXPECT_EQ(other.FindObject("Memo1"), nullptr);
  std::remove(file.c_str());
}

// ---------------------------------------------------------------------------
// Memory a report script takes through the report's host routines

// The lines a wide list is asked for are the lines it makes: CR, LF and
// U+2028 end a line, CR LF U+2028 and its shorter runs end one, UTF-8 is
// read as the list reads it (a malformed byte is one character, a
// character beyond U+FFFF two units), also when it comes cut into pieces,
// and UTF-16LE gives the same lines.
TEST(frxScriptMemory, AWideListIsAskedForTheLinesItMakes) {
  const String ls = "\xE2\x80\xA8";
  const String texts[] = {"",
                          "a",
                          "\r",
                          "a\r\nb\n",
                          "a\n\rb",
                          "\r\n\r\n\n\r",
                          "a\r\n" + ls + "b",
                          "a\n" + ls + ls + "b",
                          "a\r" + ls + "\n",
                          ls + ls + "x",
                          "a long line of more than seven units\r\nshort\r\n",
                          "\xC3(\xE2\x80\n\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E\x80\x80",
                          "中文的一行比七个字长一些" + ls + "中"};
  for (const String& text : texts) {
    const WideString wide = Utf8ToUtf16(text);
    TfrxWideStrings list;
    list.SetText(wide);
    Int64 heap = 0;
    for (Integer i = 0; i < list.Count(); ++i) heap += fsWideStringHeapBytes(Int64(list.Get(i).size()));
    const Int64 made = fsStringListBytes(list.Count(), heap);

    TfsLinesMeasure whole(TfsLinesMeasure::lmWide), bytes(TfsLinesMeasure::lmWide), utf16(TfsLinesMeasure::lmWide);
    whole.Feed(text.data(), text.size());
    for (char c : text) bytes.Feed(&c, 1);
    String le;
    for (char16_t u : wide) le += String{char(u & 0xFF), char(u >> 8)};
    for (size_t i = 0; i < le.size(); i += 3) utf16.FeedUtf16LE(le.data() + i, std::min<size_t>(3, le.size() - i));
    for (TfsLinesMeasure* m : {&whole, &bytes, &utf16}) {
      EXPECT_EQ(m->Bytes(), made) << Utf8Escaped(text);
      EXPECT_EQ(m->Units(), Int64(wide.size())) << Utf8Escaped(text);
    }
  }
}

// A report script's host routines that build much from little (a text of
// line breaks alone as a memo's or a wide list's lines, a stream of them,
// an XML text of empty elements as report objects or styles, a list copied
// as wide lines) ask the run's memory first: under a bound of 64 MB each of
// them ends the run with the script's error and the process grows by
// little more than the bound; before, one call took hundreds of megabytes.
// The same routines make texts of a million lines, thousands of objects
// and lists close to the bound.
class ScriptMemoryFixture : public ReportFixture {
 protected:
  void SetUp() override {
    ReportFixture::SetUp();
    fsMemoryBound = Int64(64) << 20;
    Text = static_cast<TfrxComponent*>(FindClassInfo("TfrxMemoView")->Factory());
    Text->AfterConstruction();
    Text->AttachTo(Page);
    Text->SetName("Text1");
  }
  void TearDown() override {
    fsMemoryBound = 0;
    ReportFixture::TearDown();
  }
  // A script of Body after s (Breaks line breaks) and x (Elements empty
  // Element tags inside a page's XML) were made; M, W, L, St and R are at
  // hand.
  static String Script(const String& Body, int Breaks = 0, int Elements = 0, const char* Element = "TfrxMemoView",
                       const String& Root = "TfrxReportPage") {
    String t = "var s, x: String; i: Integer; M: TMemoryStream; W: TWideStrings; L: TStringList; St: TfrxStyles;\n"
               "  R: TfrxReport; P: TfrxReportPage;\nbegin\n  s := Chr(10);\n";
    for (int n = 1; n < Breaks; n *= 2) t += "  s := s + s;\n";
    t += String("  x := '<") + Element + "/>';\n";
    for (int n = 1; n < Elements; n *= 2) t += "  x := x + x;\n";
    t += "  x := '<?xml version=\"1.0\" encoding=\"utf-8\"?><" + Root + ">' + x + '</" + Root + ">';\n"
         "  M := TMemoryStream.Create; W := TWideStrings.Create; L := TStringList.Create;\n";
    return t + Body + "\nend.";
  }
  TfrxComponent* Text = nullptr;
};

TEST_F(ScriptMemoryFixture, HostRoutinesOfTheReportAskBeforeTheyBuild) {
  const char* tmp = std::getenv("TMPDIR");
  const String file = String(tmp && *tmp ? tmp : "/tmp") + "/tovani-report-memory.fr3";
  const String toStream = "M.Write(s, Length(s)); M.Position := 0;";
  const String xmlStream = "M.Write(x, Length(x)); M.Position := 0;";
  const String lines = "for i := 1 to 1048576 do L.Add('abcdefghijklmno');";
  const struct {
    String Body;
    int Breaks, Elements;
    const char* Element;
    const char* Root = "TfrxReportPage";
  } hostile[] = {
      {"W.Text := s", 1 << 22, 1, "a"},
      {"Text1.Text := s", 1 << 22, 1, "a"},
      {"Text1.AnsiText := s", 1 << 22, 1, "a"},
      {toStream + " W.LoadFromStream(M)", 1 << 22, 1, "a"},
      {toStream + " M.SaveToFile('" + file + "'); W.LoadFromFile('" + file + "')", 1 << 22, 1, "a"},
      {xmlStream + " R := TfrxReport.Create(nil); P := TfrxReportPage.Create(R); P.LoadFromStream(M)", 1, 1 << 16,
       "TfrxMemoView"},
      {xmlStream + " M.SaveToFile('" + file + "'); R := TfrxReport.Create(nil); R.LoadFromFile('" + file + "')", 1,
       1 << 16, "TfrxMemoView"},
      {xmlStream + " St := TfrxStyles.Create(Report); St.LoadFromStream(M)", 1, 1 << 18, "item", "style"},
      {lines + " W.Assign(L)", 1, 1, "a"},
  };
  for (const auto& h : hostile) {
    Report->ScriptText()->SetText(Script(h.Body, h.Breaks, h.Elements, h.Element, h.Root));
    ResetPeakMemory();
    const double before = StatusKb("VmRSS");
    EXPECT_FALSE(Report->PrepareReport()) << h.Body;
    EXPECT_TRUE(HasError("脚本运行中止")) << h.Body << ": " << Report->Errors()->Text();
    EXPECT_TRUE(HasError("64 MB")) << h.Body << ": " << Report->Errors()->Text();
    EXPECT_LT(StatusKb("VmHWM") - before, 96 * 1024) << h.Body;
  }
  std::remove(file.c_str());

  // Close to the bound: a wide list of a million lines (42 MB), a memo of
  // a quarter of a million, as many lines copied as wide lines and
  // four thousand objects read.
  Report->EngineOptions()->DestroyForms = false;   // keep what the script set
  Report->ScriptText()->SetText(
      Script("W.Text := s; Set('w', W.Count); W.Free; Text1.Text := Copy(s, 1, 262144);\n"
             "  Set('t', Length(Text1.Text)); Text1.Text := '';\n"
             "  for i := 1 to 262144 do L.Add('abcdefghijklmno'); W := TWideStrings.Create; W.Assign(L);\n"
             "  Set('l', W.Count); L.Free; W.Free;\n"
             "  " + xmlStream + " R := TfrxReport.Create(nil); P := TfrxReportPage.Create(R); P.LoadFromStream(M);\n"
             "  Set('o', P.Objects.Count)",
             1 << 20, 1 << 12));
  EXPECT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(Report->Variables()->Variables("w").AsInteger(), 1 << 20);
  EXPECT_EQ(Report->Variables()->Variables("t").AsInteger(), 2 * 262144 - 2);
  EXPECT_EQ(Report->Variables()->Variables("o").AsInteger(), 1 << 12);
  EXPECT_EQ(Report->Variables()->Variables("l").AsInteger(), 262144);
}

namespace {
// Pictures the test makes besides a PNG of zero pixels (ZeroPng): a JPEG
// of flat grey and a PNG of a header only.
String Be32s(uint32_t V) { return String{char(V >> 24), char(V >> 16), char(V >> 8), char(V)}; }
String PngChunk(const char* Type, const String& Data) {
  const String body = String(Type, 4) + Data;
  return Be32s(uint32_t(Data.size())) + body +
         Be32s(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}
String GreyJpeg(int W, int H) {
  std::vector<uint8_t> pixels(size_t(W) * size_t(H) * 3, 0x80), out;
  std::string error;
  EXPECT_TRUE(jpegcodec::Encode(W, H, 3, pixels.data(), size_t(W) * 3, 75, false, out, error)) << error;
  return String(out.begin(), out.end());
}
// The same JPEG declaring another size in its frame header.
String JpegDeclaring(String Jpeg, uint32_t W, uint32_t H) {
  const size_t sof = Jpeg.find("\xFF\xC0");
  Jpeg.replace(sof + 5, 4, String{char(H >> 8), char(H), char(W >> 8), char(W)});
  return Jpeg;
}
// A PNG of a header alone, declaring any size.
String PngDeclaring(uint32_t W, uint32_t H) {
  return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", Be32s(W) + Be32s(H) + String{8, 6, 0, 0, 0}) + PngChunk("IEND", "");
}
// An icon file of one entry holding a PNG, as icons of 256 pixels keep theirs.
String IconHolding(const String& Png) {
  auto le32 = [](uint32_t V) { return String{char(V), char(V >> 8), char(V >> 16), char(V >> 24)}; };
  return String("\0\0\1\0\1\0", 6) + String{0, 0, 0, 0, 1, 0, 32, 0} + le32(uint32_t(Png.size())) + le32(22) + Png;
}
// A picture view Pic2 holding a PNG as report files keep it, in a page's
// XML or in a report file.
String PictureViewXml(const String& Png) {
  TMemoryStream data;
  TWriter writer(&data);
  writer.WriteStr("Data");
  writer.WriteBinary(String(1, char(10)) + "TPNGObject" + Png);
  return "<TfrxPictureView Name=\"Pic2\" Width=\"100\" Height=\"100\" Picture.PropData=\"" + frxStreamToHex(&data) +
         "\"/>";
}
void WriteFile(const String& Name, const String& Data) {
  FILE* f = std::fopen(Name.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(Data.data(), 1, Data.size(), f);
  std::fclose(f);
}

}  // namespace

// A picture decodes to far more than its file: a PNG of a quarter of a
// megabyte to 256 MB, a JPEG of a few hundred bytes to 2^28 pixels. Each
// routine of a report script that decodes pictures reads the size the
// picture declares and asks the run's memory for what decoding takes
// before it decodes: a picture view's, a picture's and a graphic's
// LoadFromFile (also of an icon holding a PNG), a JPEG drawn or copied into
// a bitmap, a transparent PNG stretched over a large place, and report
// objects or a report file read with the pictures they hold. Under a bound
// of 64 MB each hostile picture ends the run with the request refused, and
// the process grows by little; before, the PNG was decoded whole, the JPEG
// was drawn at 1.5 GB or let into the report to be decoded when it is
// shown, and JPEGs each within the bound were drawn or copied past it. Pictures
// close to the bound (about 50 MB decoded) load and draw, and outside a
// script run the hostile JPEG loads as before.
TEST_F(ScriptMemoryFixture, PicturesAskBeforeTheyAreDecoded) {
  const char* tmp = std::getenv("TMPDIR");
  const String dir = String(tmp && *tmp ? tmp : "/tmp") + "/tovani-report-pictures-";
  const String hostilePng = dir + "hostile.png", hostileJpg = dir + "hostile.jpg", soundPng = dir + "sound.png",
               soundJpg = dir + "sound.jpg", hostilePage = dir + "hostile-page.xml", hostileReport = dir + "hostile.fr3",
               soundReport = dir + "sound.fr3", hostileIco = dir + "hostile.ico", smallPng = dir + "small.png",
               hugeIco = dir + "huge.ico";
  const String bigPng = ZeroPng(8000, 8000, 6, 4);   // 192 MB of pixels and 64 MB of alpha
  const String fitPng = ZeroPng(4096, 4000, 2, 3);   // 49 MB
  ASSERT_LT(bigPng.size(), size_t(300) << 10);
  WriteFile(hostilePng, bigPng);
  WriteFile(soundPng, fitPng);
  WriteFile(hostileIco, IconHolding(bigPng));
  WriteFile(hugeIco, IconHolding(PngDeclaring(0x7FFFFFFF, 0x7FFFFFFF)));   // more bytes than 64 bits count
  WriteFile(smallPng, ZeroPng(8, 8, 6, 4));   // transparent: drawn by blending
  WriteFile(hostileJpg, JpegDeclaring(GreyJpeg(8, 8), 16384, 16384));
  WriteFile(soundJpg, GreyJpeg(2896, 2896));   // 25 MB of rows and as much bitmap
  const String head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  WriteFile(hostilePage, head + "<TfrxReportPage>" + PictureViewXml(bigPng) + "</TfrxReportPage>");
  auto report = [&](const String& Png) {
    return head + "<TfrxReport><TfrxReportPage Name=\"Page2\">" + PictureViewXml(Png) + "</TfrxReportPage></TfrxReport>";
  };
  WriteFile(hostileReport, report(bigPng));
  WriteFile(soundReport, report(fitPng));

  auto* picture = static_cast<TfrxComponent*>(FindClassInfo("TfrxPictureView")->Factory());
  picture->AfterConstruction();
  picture->AttachTo(Page);
  picture->SetName("Picture1");
  auto script = [](const String& Body) {
    return "var J, J2: TJPEGImage; B: TBitmap; G: TPNGObject; M: TMemoryStream; R: TfrxReport; P: TfrxReportPage;\n"
           "  V: TfrxPictureView;\nbegin\n  B := TBitmap.Create; B.Width := 8; B.Height := 8;\n  " +
           Body + "\nend.";
  };
  const String hostile[] = {
      "Picture1.LoadFromFile('" + hostilePng + "')",
      "Picture1.Picture.LoadFromFile('" + hostileJpg + "')",
      "J := TJPEGImage.Create; J.LoadFromFile('" + hostileJpg + "'); B.Canvas.Draw(0, 0, J)",
      "G := TPNGObject.Create; G.LoadFromFile('" + hostilePng + "')",
      "Picture1.Picture.LoadFromFile('" + hostileIco + "')",
      "Picture1.Picture.LoadFromFile('" + hugeIco + "')",
      "G := TPNGObject.Create; G.LoadFromFile('" + smallPng + "'); B.Canvas.StretchDraw(0, 0, 8000, 8000, G)",
      "M := TMemoryStream.Create; M.LoadFromFile('" + hostilePage +
          "'); R := TfrxReport.Create(nil); P := TfrxReportPage.Create(R); P.LoadFromStream(M)",
      "R := TfrxReport.Create(nil); R.LoadFromFile('" + hostileReport + "')",
      "J := TJPEGImage.Create; J.LoadFromFile('" + soundJpg + "'); J2 := TJPEGImage.Create; J2.LoadFromFile('" +
          soundJpg + "'); B.Canvas.Draw(0, 0, J); B.Canvas.Draw(0, 0, J2)",
      "J := TJPEGImage.Create; J.LoadFromFile('" + soundJpg + "'); B.Assign(J)",
  };
  for (const String& body : hostile) {
    Report->ScriptText()->SetText(script(body));
    ResetPeakMemory();
    const double before = StatusKb("VmRSS");
    EXPECT_FALSE(Report->PrepareReport()) << body;
    EXPECT_TRUE(HasError("脚本申请")) << body << ": " << Report->Errors()->Text();
    EXPECT_TRUE(HasError("64 MB")) << body << ": " << Report->Errors()->Text();
    EXPECT_LT(StatusKb("VmHWM") - before, 96 * 1024) << body;
  }

  Report->EngineOptions()->DestroyForms = false;   // keep what the scripts set
  const struct {
    String Body;
    Integer Width, Height;
  } sound[] = {
      {"Picture1.LoadFromFile('" + soundPng + "'); Set('w', Picture1.Picture.Width); Set('h', Picture1.Picture.Height)",
       4096, 4000},
      {"J := TJPEGImage.Create; J.LoadFromFile('" + soundJpg + "'); B.Canvas.Draw(0, 0, J); Set('w', J.Width);"
       " Set('h', J.Height); J.Free",
       2896, 2896},
      {"R := TfrxReport.Create(nil); R.LoadFromFile('" + soundReport + "'); V := TfrxPictureView(R.FindObject('Pic2'));"
       " Set('w', V.Picture.Width); Set('h', V.Picture.Height); R.Free",
       4096, 4000},
  };
  for (const auto& s : sound) {
    Report->ScriptText()->SetText(script(s.Body));
    EXPECT_TRUE(Report->PrepareReport()) << s.Body << ": " << Report->Errors()->Text();
    EXPECT_EQ(Report->Variables()->Variables("w").AsInteger(), s.Width) << s.Body;
    EXPECT_EQ(Report->Variables()->Variables("h").AsInteger(), s.Height) << s.Body;
  }

  // The program's own loading asks nothing.
  TJPEGImage jpeg;
  jpeg.LoadFromFile(hostileJpg);
  EXPECT_EQ(jpeg.Width(), 16384);
  for (const String& f :
       {hostilePng, hostileJpg, soundPng, soundJpg, hostilePage, hostileReport, soundReport, hostileIco, smallPng, hugeIco})
    std::remove(f.c_str());
}

// ---------------------------------------------------------------------------
// Progress window

TEST(frxProgress, CancelButtonTerminatesAndClosesTheWindow) {
  TForm owner;
  owner.Show();
  TfrxProgress progress;
  progress.Execute(0, "准备页 1", true, false);
  EXPECT_TRUE(progress.Visible());
  EXPECT_EQ(progress.Message(), "准备页 1");
  EXPECT_EQ(progress.CancelB()->Caption(), "取消");
  SendMessageW(progress.CancelB()->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(progress.Terminated());
  EXPECT_FALSE(progress.Visible());
}

TEST_F(ReportFixture, CancelInTheProgressWindowTerminatesTheRun) {
  Report->OldStyleProgress = true;
  Report->DoProgressStart(ptRunning);
  ASSERT_NE(Report->ProgressWindow(), nullptr);
  SendMessageW(Report->ProgressWindow()->CancelB()->Handle(), BM_CLICK, 0, 0);
  Report->DoProgress(ptRunning, 2);
  EXPECT_TRUE(Report->Terminated());
  Report->DoProgressStop(ptRunning);
  EXPECT_EQ(Report->ProgressWindow(), nullptr);
}

}  // namespace

// The report's cursors exist once a report was made: screen cursors 150 to
// 152 (crHand, crZoom, crFormat to scripts) are three cursors of their own,
// not the arrow every unknown number gives.
TEST(frxReport, ReportCursorsAreScreenCursors) {
  TfrxReport report;
  const HCURSOR arrow = Screen->Cursors(crDefault);
  const HCURSOR hand = Screen->Cursors(150), zoom = Screen->Cursors(151), format = Screen->Cursors(152);
  for (HCURSOR c : {hand, zoom, format}) {
    EXPECT_NE(c, nullptr);
    EXPECT_NE(c, arrow);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(c, &info));
    EXPECT_FALSE(info.fIcon);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
  }
  EXPECT_NE(hand, zoom);
  EXPECT_NE(zoom, format);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(hand, &info));
  EXPECT_EQ(info.xHotspot, 8u);
  EXPECT_EQ(info.yHotspot, 8u);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
}

