#include "frxXMLSerializer.h"

#include <cfloat>

#include <memory>

#include "CodePage.h"
#include "Graphics.h"
#include "ReportTestObjects.h"
#include "Streams.h"
#include "Strings.h"
#include "Utf8.h"
#include "frxClass.h"
#include "frxUnicodeUtils.h"
#include "frxXML.h"
#include "gtest.h"

namespace {

String SaveReport(TfrxComponent* c) {
  TStringStream s;
  c->SaveToStream(&s);
  return s.DataString();
}

void LoadReport(TfrxComponent* c, const String& xml) {
  // A report shows its load errors; the tests read them from its list.
  if (c->Is<TfrxReport>()) static_cast<TfrxReport*>(c)->EngineOptions()->NewSilentMode = simSilent;
  TStringStream s(xml);
  c->LoadFromStream(&s);
}

const String kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// A report with nesting, fonts, a string list, a collection kept as
// defined property, a variant, an enumeration and references in both
// directions.
struct RichReport : ::testing::Test {
  std::unique_ptr<TfrxReport> report = std::make_unique<TfrxReport>();
  void SetUp() override {
    report->SetName("Report1");
    // Every loaded report has its data page, first among the pages.
    (new TfrxDataPage(report.get()))->SetName("Data");
    auto* page = new TfrxTestBox(report.get());
    page->SetName("Page1");
    page->SetBounds(0, 0, 793.7, 1122.52);
    page->Font()->SetName("宋体");
    auto* band = new TfrxTestBox(page);
    band->SetName("Band1");
    band->SetBounds(0, 18.9, 718.11, 22.68);
    auto* memo = new TfrxTestView(band);
    memo->SetName("Memo1");
    memo->SetBounds(3.78, 0, 94.49, 18.9);
    memo->Caption = "客户名称 \"A&B\" <x>";
    memo->Kind = tkThird;
    memo->Flag = false;
    memo->Count = -5;
    memo->Data = Variant("值");
    memo->Lines()->SetText("第一行\r\nline 2\r\n");
    memo->Frame()->SetTyp({ftLeft, ftTop});
    memo->Frame()->LeftLine()->SetColor(clBlue);
    memo->SetRestrictions({rfDontMove, rfDontEdit});
    TfrxVariable* v = memo->Vars()->Add();
    v->SetName("Total");
    v->SetValue(Variant("[Sum]"));
    auto* other = new TfrxTestView(band);
    other->SetName("Memo2");
    TFont f;
    f.Assign(other->Font());
    f.SetStyle({fsItalic});
    f.SetColor(clGreen);
    other->SetFont(&f);
    other->SetLink(memo);   // a reference backwards
    memo->SetLink(other);   // and one forwards
  }
};

}  // namespace

TEST_F(RichReport, TreeIsWrittenAndReadBackToTheSameBytes) {
  report->EngineOptions()->NewSilentMode = simSilent;   // as the copy's
  String first = SaveReport(report.get());
  TfrxReport copy;
  LoadReport(&copy, first);
  EXPECT_EQ(copy.Errors()->Count(), 0) << copy.Errors()->Text();
  String second = SaveReport(&copy);
  EXPECT_EQ(first, second);

  auto* memo = static_cast<TfrxTestView*>(copy.FindObject("Memo1"));
  auto* other = static_cast<TfrxTestView*>(copy.FindObject("Memo2"));
  ASSERT_TRUE(memo && other);
  EXPECT_EQ(memo->Parent()->Name(), "Band1");
  EXPECT_EQ(memo->Caption, "客户名称 \"A&B\" <x>");
  EXPECT_EQ(memo->Kind, tkThird);
  EXPECT_FALSE(memo->Flag);
  EXPECT_EQ(memo->Count, -5);
  EXPECT_EQ(VarToStr(memo->Data), "值");
  EXPECT_EQ(memo->Lines()->Text(), "第一行\r\nline 2\r\n");
  EXPECT_EQ(memo->Restrictions(), (TfrxRestrictions{rfDontMove, rfDontEdit}));
  EXPECT_EQ(memo->Frame()->LeftLine()->Color(), clBlue);
  ASSERT_EQ(memo->Vars()->Count(), 1);
  EXPECT_EQ(VarToStr(memo->Vars()->Variables("total")), "[Sum]");
  EXPECT_EQ(memo->Link(), other);
  EXPECT_EQ(other->Link(), memo);
  EXPECT_TRUE(memo->ParentFont());
  EXPECT_EQ(memo->Font()->Name(), "宋体");   // from the page
  EXPECT_FALSE(other->ParentFont());
  EXPECT_EQ(other->Font()->Style(), TFontStyles{fsItalic});
  EXPECT_EQ(other->Font()->Color(), clGreen);
  EXPECT_DOUBLE_EQ(memo->Width(), 94.49);
}

TEST_F(RichReport, WrittenFormKeepsDefaultsOutAndTextsInCodePage936) {
  String xml = SaveReport(report.get());
  // The report element carries the report's own settings, its children follow.
  EXPECT_EQ(xml.substr(0, kDecl.size() + 12), kDecl + "<TfrxReport ");
  EXPECT_NE(xml.find(">\r\n  <TfrxTestBox"), String::npos);
  // Only the page has a font of its own among the boxes; defaults such as
  // Visible, ParentFont and Count=0 are not written.
  EXPECT_NE(xml.find("  <TfrxTestBox Name=\"Page1\" Left=\"0\" Top=\"0\" Width=\"793.7\" Height=\"1122.52\" "
                     "Font.Charset=\"1\" Font.Color=\"0\" Font.Height=\"-13\" Font.Name=\"\xCB\xCE\xCC\xE5\" "
                     "Font.Style=\"0\" ParentFont=\"False\">"),
            String::npos)
      << xml;
  EXPECT_EQ(xml.find("Visible="), String::npos);
  EXPECT_NE(xml.find("Caption=\"\xBF\xCD\xBB\xA7\xC3\xFB\xB3\xC6 &#34;A&#38;B&#34; &#60;x&#62;\""), String::npos);
  EXPECT_NE(xml.find("Restrictions=\"20\""), String::npos);
  EXPECT_NE(xml.find("Kind=\"tkThird\" Data=\"\xD6\xB5\" Link=\"Memo2\" Lines.Text=\"\xB5\xDA\xD2\xBB\xD0\xD0&#13;&#10;line 2\""),
            String::npos);
  EXPECT_NE(xml.find(" PropData=\""), String::npos);
  EXPECT_NE(xml.find("<TfrxTestView Name=\"Memo2\""), String::npos);
}

TEST_F(RichReport, WriteDefaultsWritesEveryStoredValue) {
  auto* memo = static_cast<TfrxTestView*>(report->FindObject("Memo1"));
  TfrxXMLSerializer xs(nullptr);
  xs.SetRootComponent(report.get());
  xs.WriteDefaults = true;
  String text = xs.ComponentToText(memo);
  EXPECT_NE(text.find(" Flag=\"False\""), String::npos);
  EXPECT_NE(text.find(" Visible=\"True\""), String::npos);
  EXPECT_NE(text.find(" ParentFont=\"True\""), String::npos);
  EXPECT_EQ(text.find("Font.Name"), String::npos);   // stored only without ParentFont
}

TEST(frxXMLSerializer, OneLineFormsOfObjects) {
  TfrxReport report;
  auto* view = new TfrxTestView(&report);
  view->SetName("V");
  TfrxXMLSerializer xs(nullptr);
  xs.SetRootComponent(&report);
  // Floats are written even when they hold their default.
  EXPECT_EQ(xs.ComponentToText(view), "TfrxTestView Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\"");

  TfrxComponent* made = xs.CreateComponentFromText(&report, "TfrxTestView l=\"1,5\" t=\"2.5\" Name=\"W\" Link=\"V\"", false);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Parent(), &report);
  EXPECT_DOUBLE_EQ(made->Left(), 1.5);
  EXPECT_DOUBLE_EQ(made->Top(), 2.5);
  EXPECT_EQ(made->Name(), "W");
  EXPECT_EQ(static_cast<TfrxTestView*>(made)->Link(), view);
  EXPECT_FALSE(made->IsLoading());

  TfrxComponent* unlinked = xs.CreateComponentFromText(&report, "TfrxTestView Link=\"V\"", true);
  EXPECT_EQ(static_cast<TfrxTestView*>(unlinked)->Link(), nullptr);

  EXPECT_EQ(xs.CreateComponentFromText(&report, "   ", false), nullptr);
  EXPECT_THROW(xs.CreateComponentFromText(&report, "TNoSuchClass Left=\"1\"", false), EClassNotFound);

  TStringStream out;
  TfrxXMLSerializer writer(&out);
  writer.WriteComponent(view);
  EXPECT_EQ(out.DataString(), "<TfrxTestView Left=\"0\" Top=\"0\" Width=\"0\" Height=\"0\"/>");
}

// Prepared attribute texts (read once, then into many objects) make the
// same objects, with the same errors, as the texts read each time.
TEST(frxXMLSerializer, PreparedAttributesReadAsTheirText) {
  struct TCase {
    const char* Class;
    const char* Attrs;
  } cases[] = {
      {"TfrxTestView",
       "l=\"1,5\" t=\"2.5\" w=\"x\" Font.Style=\"3\" Font.Name=\"\xBA\xDA\xCC\xE5\" Nothing.Name=\"x\" "
       "Frame.Nothing.Width=\"9\" Kind=\"tkThird\" Count=\"-5\" Flag=\"0\" Caption=\"A&#38;B &#60;\xBF\xCD&#62;\" "
       "Data=\"\xD6\xB5\" Lines.Text=\"a&#13;&#10;b\" Frame.Typ=\"5\" Frame.Width=\"2.5\""},
      // Values that do not convert leave the same errors.
      {"TfrxTestView", "Kind=\"tkNone\" Count=\"many\" Height=\"tall\" Left=\"4\""},
      {"TfrxMemoView", "Left=\"3\" Text=\"\xE5\xAE\xA2&#13;&#10;[Line#]\" Font.Height=\"-16\" HAlign=\"haRight\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Attrs);
    TfrxReport report;
    TfrxXMLSerializer asText(nullptr), prepared(nullptr);
    TfrxComponent* read = asText.CreateComponentOfClass(&report, FindClass(c.Class), c.Attrs, "Top=\"7\"", true);
    auto once = prepared.PrepareAttributes(FindClass(c.Class), c.Attrs);
    TfrxComponent* first = prepared.CreateComponentOfClass(&report, FindClass(c.Class), *once, "Top=\"7\"", true);
    TfrxComponent* second = prepared.CreateComponentOfClass(&report, FindClass(c.Class), *once, String(), true);
    TfrxXMLSerializer writer(nullptr);
    EXPECT_EQ(writer.ComponentToText(first), writer.ComponentToText(read));
    second->SetTop(7);
    EXPECT_EQ(writer.ComponentToText(second), writer.ComponentToText(read));
    EXPECT_EQ(prepared.LoadErrors()->Text(), asText.LoadErrors()->Text());
  }
  // Prepared for one class and read into another, the text is read as it is.
  TfrxReport report;
  TfrxXMLSerializer xs(nullptr);
  // Malformed text raises when read, prepared or not.
  auto malformed = xs.PrepareAttributes(FindClass("TfrxTestView"), "Left=\"2\" Top");
  EXPECT_THROW(xs.CreateComponentOfClass(&report, FindClass("TfrxTestView"), *malformed, String(), true),
               TfrxInvalidXMLException);
  auto once = xs.PrepareAttributes(FindClass("TfrxTestView"), "Left=\"2\" Text=\"abc\"");
  auto* memo = static_cast<TfrxMemoView*>(xs.CreateComponentOfClass(&report, FindClass("TfrxMemoView"), *once, String(), true));
  EXPECT_DOUBLE_EQ(memo->Left(), 2);
  EXPECT_EQ(memo->Memo()->Text(), u"abc\r\n");
}

TEST(frxXMLSerializer, FloatsReadBackExactly) {
  TfrxReport report;
  auto* view = new TfrxTestView(&report);
  view->SetName("V");
  view->SetLeft(DBL_MAX);
  view->SetTop(1.0 / 3);
  TfrxXMLSerializer xs(nullptr);
  xs.SetRootComponent(&report);
  TfrxComponent* made = xs.CreateComponentFromText(&report, xs.ComponentToText(view), false);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Left(), DBL_MAX) << xs.ComponentToText(view);
  EXPECT_EQ(made->Top(), 1.0 / 3);
  EXPECT_EQ(xs.LoadErrors()->Count(), 0) << xs.LoadErrors()->Text();
}

TEST(frxXMLSerializer, AttributesReachNestedObjectsAndIgnoreUnknownNames) {
  TfrxTestView view;
  TfrxXMLSerializer xs(nullptr);
  xs.AttributesToObject(
      " Font.Style=\"3\" Font.Name=\"\xBA\xDA\xCC\xE5\" Nothing.Name=\"x\" Frame.Nothing.Width=\"9\" "
      "ReadOnly=\"1\" Flag=\"0\" Kind=\"1\" Width=\"12,75\" Frame.Width=\"2.5\"",
      &view);
  EXPECT_EQ(xs.LoadErrors()->Count(), 0) << xs.LoadErrors()->Text();
  EXPECT_EQ(view.Font()->Style(), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(view.Font()->Name(), "黑体");
  EXPECT_FALSE(view.Flag);
  EXPECT_EQ(view.Kind, tkSecond);
  EXPECT_DOUBLE_EQ(view.Width(), 12.75);
  EXPECT_DOUBLE_EQ(view.Frame()->Width(), 2.5);
  EXPECT_DOUBLE_EQ(view.Frame()->RightLine()->Width(), 2.5);
}

TEST(frxXMLSerializer, BadValuesAreRecordedOnceAndLeaveThePropertyAlone) {
  TfrxTestView view;
  view.Kind = tkSecond;
  view.Count = 4;
  TfrxXMLSerializer xs(nullptr);
  xs.AttributesToObject(" Kind=\"tkFourth\" Count=\"x1\" Caption=\"ok\" Count=\"x1\" Kind=\"9\"", &view);
  EXPECT_EQ(view.Kind, tkSecond);
  EXPECT_EQ(view.Count, 4);
  EXPECT_EQ(view.Caption, "ok");
  EXPECT_EQ(xs.LoadErrors()->Count(), 3) << xs.LoadErrors()->Text();
  EXPECT_GE(xs.LoadErrors()->IndexOf("Invalid value tkFourth of property TfrxTestView.Kind"), 0);
}

TEST(frxXMLSerializer, UnknownClassesAreReportedByNameAndSkippedWithTheirSubtree) {
  TfrxReport report;
  LoadReport(&report, kDecl +
                          "<TfrxReport>"
                          "<TfrxWhatever Name=\"A\"><TfrxTestView Name=\"Inside\"/></TfrxWhatever>"
                          "<TfrxTestView Name=\"Kept\" Left=\"5\"/>"
                          "<TfrxWhatever Name=\"B\"/>"
                          "<inherited Name=\"NotThere\"/>"
                          "</TfrxReport>");
  EXPECT_EQ(report.Errors()->Text(), "不明的类别 TfrxWhatever\r\n");
  EXPECT_EQ(report.FindObject("Inside"), nullptr);
  ASSERT_NE(report.FindObject("Kept"), nullptr);
  EXPECT_EQ(report.FindObject("Kept")->Left(), 5);
  // "Kept" and the data page every loaded report gets.
  EXPECT_EQ(report.Objects()->Count(), 2);
}

// A text object holding a band (or anything) is refused with its subtree:
// it could be prepared but not kept in prepared pages.
TEST(frxXMLSerializer, TextObjectsHoldNoObjects) {
  TfrxReport report;
  LoadReport(&report, kDecl +
                          "<TfrxReport><TfrxReportPage Name=\"Page1\">"
                          "<TfrxMasterData Name=\"Data1\" Height=\"20\" RowCount=\"1\">"
                          "<TfrxMemoView Name=\"Memo1\" Width=\"50\" Height=\"10\">"
                          "<TfrxMasterData Name=\"Inner\" Height=\"20\"><TfrxMemoView Name=\"Deep\"/></TfrxMasterData>"
                          "</TfrxMemoView>"
                          "<TfrxMemoView Name=\"Memo2\"/>"
                          "</TfrxMasterData></TfrxReportPage></TfrxReport>");
  EXPECT_EQ(report.Errors()->Text(), "Memo1 中不能放入 TfrxMasterData Inner\r\n");
  ASSERT_NE(report.FindObject("Memo1"), nullptr);
  EXPECT_EQ(report.FindObject("Memo1")->Objects()->Count(), 0);
  EXPECT_EQ(report.FindObject("Inner"), nullptr);
  EXPECT_EQ(report.FindObject("Deep"), nullptr);
  EXPECT_NE(report.FindObject("Memo2"), nullptr);
}

TEST(frxXMLSerializer, MalformedDocumentsRaise) {
  TfrxTestBox box;
  EXPECT_THROW(LoadReport(&box, "<TfrxReport>"), TfrxInvalidXMLException);
  // A report keeps the error in its list instead.
  TfrxReport report;
  LoadReport(&report, "<TfrxReport>");
  EXPECT_EQ(report.Errors()->Count(), 1);
}

// A template nested tens of thousands of levels deep is refused with its
// reason and loads nothing; the deepest template the reader accepts (a
// thousand levels) loads, saves and copies without exhausting the stack.
TEST(frxXMLSerializer, DeeplyNestedTemplates) {
  auto nested = [](int Levels) {
    String xml = kDecl + "<TfrxReport>";
    for (int i = 1; i < Levels; ++i) xml += "<TfrxTestView Name=\"V" + std::to_string(i) + "\">";
    for (int i = 1; i < Levels; ++i) xml += "</TfrxTestView>";
    return xml + "</TfrxReport>";
  };
  for (int levels : {1001, 50000}) {
    TfrxReport report;
    LoadReport(&report, nested(levels));
    EXPECT_EQ(report.Errors()->Text(), "Invalid file format: elements nested too deeply\r\n") << levels;
    EXPECT_EQ(report.FindObject("V1"), nullptr) << levels;
  }
  TfrxReport report;
  LoadReport(&report, nested(1000));
  EXPECT_EQ(report.Errors()->Count(), 0) << report.Errors()->Text();
  ASSERT_NE(report.FindObject("V999"), nullptr);
  EXPECT_EQ(report.FindObject("V999")->Parent(), report.FindObject("V998"));
  TfrxReport copy;
  LoadReport(&copy, SaveReport(&report));
  EXPECT_EQ(copy.Errors()->Count(), 0) << copy.Errors()->Text();
  EXPECT_EQ(copy.AllObjects()->Count(), report.AllObjects()->Count());
}

TEST(frxXMLSerializer, ReferencesToMissingObjectsStayNil) {
  TfrxReport report;
  LoadReport(&report, kDecl +
                          "<TfrxReport>"
                          "<TfrxTestView Name=\"A\" Link=\"Gone\"/>"
                          "<TfrxTestView Name=\"B\" Link=\"nil\"/>"
                          "<TfrxTestView Name=\"C\" Link=\"a\"/>"
                          "</TfrxReport>");
  EXPECT_EQ(static_cast<TfrxTestView*>(report.FindObject("A"))->Link(), nullptr);
  EXPECT_EQ(static_cast<TfrxTestView*>(report.FindObject("B"))->Link(), nullptr);
  EXPECT_EQ(static_cast<TfrxTestView*>(report.FindObject("C"))->Link(), report.FindObject("A"));
  EXPECT_EQ(report.Errors()->Count(), 0);
}

TEST(frxXMLSerializer, AnAncestorLeavesEqualValuesOut) {
  TfrxTestView obj, anc;
  anc.Caption = "base";
  anc.Count = 3;
  anc.SetLeft(10);
  anc.Lines()->SetText("x\r\n");
  obj.Count = 3;
  obj.SetLeft(10.0000001);
  obj.Lines()->SetText("x\r\n");
  obj.Flag = true;
  anc.Flag = false;
  TfrxXMLSerializer xs(nullptr);
  // Caption empty next to "base" writes nothing: reading it back keeps
  // whatever the object had before.
  EXPECT_EQ(xs.ObjectToAttributes(&obj, "", &anc), " Flag=\"True\"");
}

TEST(frxXMLSerializer, StringListLosesOnlyItsFinalLineBreak) {
  TfrxTestView obj;
  obj.Lines()->SetText("a\r\nb\r\n");
  TfrxXMLSerializer xs(nullptr);
  String text = xs.ObjectToAttributes(&obj);
  EXPECT_NE(text.find(" Lines.Text=\"a&#13;&#10;b\""), String::npos) << text;
  TfrxTestView back;
  xs.AttributesToObject(text, &back);
  EXPECT_EQ(back.Lines()->Count(), 2);
}

TEST(frxXMLSerializer, UtfEightDocumentsAreReadWithoutConversion) {
  TfrxTestView view;
  TfrxXMLSerializer xs(nullptr);
  xs.LegacyStrings = false;
  xs.AttributesToObject(" Caption=\"客户\"", &view);
  EXPECT_EQ(view.Caption, "客户");
}

// Character references are read as XML defines them: decimal or
// hexadecimal, beyond the BMP too, in texts of code page 936 as in UTF-8
// ones. A reference to no character is a load error that names it.
TEST(frxXMLSerializer, CharacterReferencesAreUnicodeCharacters) {
  TfrxReport report;
  LoadReport(&report, kDecl +
                          "<TfrxReport>"
                          "<TfrxTestView Name=\"A\" Caption=\"\xBF\xCD&#x1F600;&#x4e2D;&#25991;&#176;\"/>"
                          "<TfrxTestView Name=\"B\" Caption=\"&#x110000;\"/>"
                          "</TfrxReport>");
  EXPECT_EQ(static_cast<TfrxTestView*>(report.FindObject("A"))->Caption, "客😀中文°");
  EXPECT_EQ(report.Errors()->Text(), "'&#x110000;' is not a valid character reference\r\n");
  ASSERT_NE(report.FindObject("B"), nullptr);
  EXPECT_EQ(static_cast<TfrxTestView*>(report.FindObject("B"))->Caption, "");

  TfrxXMLSerializer xs(nullptr);
  xs.LegacyStrings = false;
  TfrxTestView view;
  xs.AttributesToObject(" Caption=\"客&#x1F600;\"", &view);
  EXPECT_EQ(view.Caption, "客😀");
}

TEST(frxXMLSerializer, BrokenPropDataIsIgnored) {
  TfrxTestView view;
  TfrxXMLSerializer xs(nullptr);
  xs.AttributesToObject(" PropData=\"04566172730E01\" Caption=\"after\"", &view);
  EXPECT_EQ(view.Caption, "after");
  EXPECT_EQ(xs.LoadErrors()->Count(), 0);
  xs.AttributesToObject(" PropData=\"zz\"", &view);
  EXPECT_EQ(xs.LoadErrors()->Count(), 0);
}

namespace {

// The serializer recognises memo views by their class chain; this test class
// answers to TfrxCustomMemoView without being one.
TClass FakeMemoClass() {
  static TClassInfo info{"TfrxCustomMemoView", TfrxReportComponent::StaticClass(), nullptr};
  return &info;
}

class TfrxTestTextView : public TfrxReportComponent {
  TOVANI_CLASS(TfrxTestTextView, TfrxReportComponent)
 public:
  explicit TfrxTestTextView(TComponent* AOwner = nullptr) : TfrxReportComponent(AOwner) {}
  void Draw(TCanvas*, Extended, Extended, Extended, Extended) override {}
  TfrxWideStrings* Memo() const { return FMemo.get(); }
  void SetMemo(TfrxWideStrings* v) { FMemo->Assign(v); }
  bool AutoWidth = false;

 private:
  std::unique_ptr<TfrxWideStrings> FMemo = std::make_unique<TfrxWideStrings>();
};

}  // namespace

TClass TfrxTestTextView::StaticClass() {
  static TClassInfo info{"TfrxTestTextView", FakeMemoClass(), []() -> TObject* { return new TfrxTestTextView(); }};
  return &info;
}

TOVANI_PUBLISHED(TfrxTestTextView) {
  Property("AutoWidth", &TfrxTestTextView::AutoWidth).Default(false);
  Property("Memo", &TfrxTestTextView::Memo, &TfrxTestTextView::SetMemo);
}

TEST(frxXMLSerializer, MemoTextsAreUtf8WithoutTheirFinalLineBreak) {
  TfrxTestTextView memo;
  TfrxXMLSerializer xs(nullptr);
  EXPECT_EQ(xs.ObjectToAttributes(&memo), " Text=\"\"");   // an empty text is still written
  memo.Memo()->SetText(u"客户\r\n\"名称\"\r\n");
  EXPECT_EQ(xs.ObjectToAttributes(&memo), " Text=\"客户&#13;&#10;&#34;名称&#34;\"");

  TfrxTestTextView back;
  xs.AttributesToObject(" Text=\"客户&#13;&#10;&#34;名称&#34;\"", &back);
  EXPECT_EQ(back.Memo()->Text(), u"客户\r\n\"名称\"\r\n");
  xs.AttributesToObject(" u=\"一\"", &back);
  EXPECT_EQ(back.Memo()->Text(), u"一\r\n");
  xs.AttributesToObject(" x=\"\xB6\xFE\"", &back);   // 8-bit text in code page 936
  EXPECT_EQ(back.Memo()->Text(), u"二\r\n");

  // Equal to the ancestor's text: left out.
  TfrxTestTextView anc;
  anc.Memo()->SetText(u"二\r\n");
  EXPECT_EQ(xs.ObjectToAttributes(&back, "", &anc), "");
  // References in either form give their characters.
  xs.AttributesToObject(" x=\"\xB6\xFE&#x1F600;&#20013;\"", &back);
  EXPECT_EQ(back.Memo()->Text(), u"二😀中\r\n");
  xs.AttributesToObject(" Text=\"&#x1F600;&#x4E2D;\"", &back);
  EXPECT_EQ(back.Memo()->Text(), u"😀中\r\n");
}

// Every string, list and memo text reads back as it was: characters code
// page 936 lacks (written as "?" or left out by the code page) as character
// references, a literal "&quot;" as itself, a last line that is empty with
// its line break. What the code page holds is written as before, and a
// document of earlier builds with "?" in their place reads as it did.
TEST(frxXMLSerializer, StringsListsAndMemoTextsReadBackAsTheyWere) {
  const String texts[] = {
      "客户名称", "ñ한€", "a\xC2\xA0" "b", "// 注\xE2\x80\xA8" "x", "soft\xC2\xAD" "hy\xE2\x80\x8Bphen", "😀 \xE2\x80\xA9",
      "&quot;&amp;<\"", "\r\n", "a\r\n\r\n", "\r\n\r\n", "ñ\r\n", "",
  };
  TfrxXMLSerializer xs(nullptr);
  for (const String& text : texts) {
    TfrxTestView view;
    view.Caption = text;
    view.Lines()->SetText(text);
    TfrxTestTextView memo;
    memo.Memo()->SetText(Utf8ToUtf16(text));
    TfrxTestView viewBack;
    xs.AttributesToObject(xs.ObjectToAttributes(&view), &viewBack);
    EXPECT_EQ(viewBack.Caption, text) << Utf8Escaped(text);
    EXPECT_EQ(viewBack.Lines()->Count(), view.Lines()->Count()) << Utf8Escaped(text);
    EXPECT_EQ(viewBack.Lines()->Text(), view.Lines()->Text()) << Utf8Escaped(text);
    TfrxTestTextView memoBack;
    xs.AttributesToObject(xs.ObjectToAttributes(&memo), &memoBack);
    EXPECT_EQ(memoBack.Memo()->Count(), memo.Memo()->Count()) << Utf8Escaped(text);
    EXPECT_EQ(memoBack.Memo()->Text(), memo.Memo()->Text()) << Utf8Escaped(text);
  }

  TfrxTestView view;
  view.Caption = "客ñ&quot;";
  view.Lines()->SetText("a\r\nb\r\n\r\n");
  const String written = xs.ObjectToAttributes(&view);
  EXPECT_NE(written.find(" Caption=\"\xBF\xCD&#241;&#38;quot;\" Lines.Text=\"a&#13;&#10;b&#13;&#10;&#13;&#10;\""),
            String::npos)
      << written;
  TfrxTestView old;
  xs.AttributesToObject(" Caption=\"\xBF\xCD?&#34;\"", &old);
  EXPECT_EQ(old.Caption, "客?\"");
}

// Generated strings of pieces that stress the writer: each reads back as it
// was, and one that code page 936 holds and that has no "&quot;" is written
// byte for byte as the writer of earlier builds wrote it.
TEST(frxXMLSerializer, GeneratedStringsReadBackAndWhatTheCodePageHoldsIsWrittenAsBefore) {
  const char* pieces[] = {"a", " ", "\t", "&", "\"", "<", ">", "\r", "\n", "&quot;", "&#38;", "客", "户", "€", "·", "—",
                          "ñ", "한", "\xC2\xA0", "\xE2\x80\xA8", "\xC2\xAD", "\xE2\x80\x8B", "😀", "\xEF\xBF\xBD"};
  const size_t n = sizeof pieces / sizeof *pieces;
  uint32_t seed = 149;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  TfrxXMLSerializer xs(nullptr);
  int asBefore = 0;
  for (int i = 0; i < 3000; ++i) {
    String text;
    for (uint32_t k = next() % 12; k > 0; --k) text += pieces[next() % n];
    const String written = frxStringToXMLValue(text);
    TfrxTestView back;
    xs.AttributesToObject(" Caption=\"" + written + "\"", &back);
    ASSERT_EQ(back.Caption, text) << Utf8Escaped(text) << " written " << Utf8Escaped(written);
    if (GbkToUtf8(Utf8ToGbk(text)) == text && text.find("&quot;") == String::npos) {
      EXPECT_EQ(written, frxEscapeXMLText(Utf8ToGbk(text))) << Utf8Escaped(text);
      ++asBefore;
    }
  }
  EXPECT_GT(asBefore, 100);
}

TEST(frxXMLSerializer, AutoWidthMemosGiveNoWidthDifference) {
  TfrxMemoView memo, tmpl;
  memo.SetWidth(50);
  EXPECT_EQ(memo.BaseDifferenceText(&tmpl), " w=\"50\"");
  memo.AutoWidth = true;
  EXPECT_EQ(memo.BaseDifferenceText(&tmpl), "");
}

namespace {

// An attribute written without its value is malformed: reading it as no
// attribute, or as part of the next name, would build an object with less
// than its text says (a memo whose name is lost is prepared, and lost from
// its prepared pages when they are saved and read back). Attributes parted
// by line breaks read as those parted by blanks.
TEST(frxXMLSerializer, AttributesWithoutValuesAreMalformed) {
  for (const char* text : {" M", " M Caption=\"x\"", " Caption=\"x\" M", " Left=5 Top=\"1\"", " =\"x\""}) {
    TfrxTestView view;
    TfrxXMLSerializer xs(nullptr);
    EXPECT_THROW(xs.AttributesToObject(text, &view), TfrxInvalidXMLException) << text;
  }
  TfrxTestView view;
  TfrxXMLSerializer xs(nullptr);
  xs.AttributesToObject("\r\n  Left=\"5\"\r\n\tTop = \"7\"  Caption=\"a b\" ", &view);
  EXPECT_EQ(view.Left(), 5);
  EXPECT_EQ(view.Top(), 7);
  EXPECT_EQ(view.Caption, "a b");

  TfrxReport report;
  LoadReport(&report, kDecl +
                          "<TfrxReport><TfrxReportPage Name=\"Page1\">"
                          "<TfrxMasterData Name=\"Data1\" Height=\"20\" RowCount=\"1\">"
                          "<TfrxMemoView M Text=\"shown\"/>"
                          "</TfrxMasterData></TfrxReportPage></TfrxReport>");
  EXPECT_EQ(report.Errors()->Text(), "报表文件格式错误: 属性 M 没有值\r\n");
}

// A page column count read from a template keeps a position for every
// column: a damaged count is refused at once instead of filling memory,
// and the most columns a page may have are read as they stand.
TEST(frxXMLSerializer, APageColumnCountBeyondWhatAPageHoldsIsRefused) {
  auto load = [](const char* columns) {
    auto report = std::make_unique<TfrxReport>();
    LoadReport(report.get(), kDecl + "<TfrxReport><TfrxReportPage Name=\"Page1\" Columns=\"" + columns +
                                 "\"/></TfrxReport>");
    return report;
  };
  auto hostile = load("2147483647");
  EXPECT_NE(hostile->Errors()->Text().find("页面的栏数 2147483647 太多"), String::npos) << hostile->Errors()->Text();
  auto widest = load("65536");
  EXPECT_EQ(widest->Errors()->Text(), "");
  auto* page = dynamic_cast<TfrxReportPage*>(widest->FindObject("Page1"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->ColumnPositions()->Count(), 65536);
}

}  // namespace
