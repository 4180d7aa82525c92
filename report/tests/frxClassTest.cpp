/*
 * Exercises the report object model through its public calls: the ownership tree, naming, bounds,
 * fonts, options, styles, frames, dialog controls and alignment. The tree tests share a fixture
 * that builds a fresh report of nested boxes and views, held by raw pointers that the report owns.
 * The persistence tests write to a memory stream, rewind it where the same stream is read again,
 * and check what a second object then holds. Many expectations are exact strings or numbers, so a
 * changed property order, rounding rule or default shows up here.
 */
#include "frxClass.h"

#include <memory>

#include "Controls.h"
#include "Graphics.h"
#include "ReportTestObjects.h"
#include "Streaming.h"
#include "Streams.h"
#include "Strings.h"
#include "frxXML.h"
#include "gtest.h"

namespace {

String Names(TList* list) {
  String s;
  // The list holds untyped pointers and the cast is unchecked, so it may contain nothing but
  // TfrxComponent objects. The comma depends on s being non-empty, so an unnamed object at the
  // front leaves no trace in the result.
  for (void* p : *list) s += (s.empty() ? "" : ",") + static_cast<TfrxComponent*>(p)->Name();
  return s;
}

// report
//   Page (box)
//     Band (box)
//       Memo1, Memo2
//     Memo3
struct TreeFixture : ::testing::Test {
  // Must stay the first member: members are initialised in order of declaration and the page takes
  // report.get(). The other pointers are never deleted here, because destroying the report frees
  // the tree.
  std::unique_ptr<TfrxReport> report = std::make_unique<TfrxReport>();
  TfrxTestBox* page = new TfrxTestBox(report.get());
  TfrxTestBox* band = new TfrxTestBox(page);
  TfrxTestView* memo1 = new TfrxTestView(band);
  TfrxTestView* memo2 = new TfrxTestView(band);
  TfrxTestView* memo3 = new TfrxTestView(page);
  void SetUp() override {
    page->SetName("Page");
    band->SetName("Band");
    memo1->SetName("Memo1");
    memo2->SetName("Memo2");
    memo3->SetName("Memo3");
  }
};

}  // namespace

TEST_F(TreeFixture, ObjectsAreOwnedByTheReportAndListedDepthFirst) {
  EXPECT_EQ(memo1->Owner(), report.get());
  EXPECT_EQ(memo1->Parent(), band);
  EXPECT_EQ(memo1->GetReport(), report.get());
  EXPECT_EQ(Names(band->Objects()), "Memo1,Memo2");
  EXPECT_EQ(Names(report->AllObjects()), "Page,Band,Memo1,Memo2,Memo3");
  EXPECT_EQ(report->FindObject("mEmO2"), memo2);
  EXPECT_EQ(report->FindObject("Nothing"), nullptr);

  // Changing the parent takes the object out of the page's list and appends it to the band's,
  // after the two already there.
  memo3->SetParent(band);
  EXPECT_EQ(Names(page->Objects()), "Band");
  EXPECT_EQ(Names(band->Objects()), "Memo1,Memo2,Memo3");

  delete band;   // takes its children with it
  EXPECT_EQ(Names(report->AllObjects()), "Page");
  // This counts owned components rather than children, so it shows that the deleted objects have
  // left the owner's list as well.
  EXPECT_EQ(report->ComponentCount(), 1);
}

TEST_F(TreeFixture, RenamingFollowsTheReportRules) {
  memo1->SetName("MEMO1");   // only the letter case differs: ignored
  EXPECT_EQ(memo1->Name(), "Memo1");
  try {
    memo1->SetName("memo2");
    // FAIL records the failure and returns from the test; without it, a SetName that throws
    // nothing would slip past the catch block unnoticed.
    FAIL() << "a duplicate name was accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "prDupl");   // the string table has no text for it
  }
  EXPECT_EQ(memo1->Name(), "Memo1");

  // From here the object counts as introduced by an ancestor report, which forbids even a name
  // that is free.
  memo2->SetAncestorFlag(true);
  try {
    memo2->SetName("Other");
    FAIL() << "an inherited object was renamed";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Could not rename Memo2, it was introduced in the ancestor report");
  }
}

TEST_F(TreeFixture, UniqueNamesFillTheFirstGap) {
  auto* a = new TfrxTestMemoView(band);
  a->SetName("TestMemo1");
  auto* b = new TfrxTestMemoView(band);
  b->SetName("TestMemo3");
  auto* c = new TfrxTestMemoView(band);
  // With TestMemo1 and TestMemo3 taken, the lowest free number is 2. Once that is used, 1 to 3 are
  // all occupied and the next object gets 4.
  c->AssignUniqueName();
  EXPECT_EQ(c->Name(), "TestMemo2");
  auto* d = new TfrxTestMemoView(band);
  d->AssignUniqueName();
  EXPECT_EQ(d->Name(), "TestMemo4");
  // Both the Tfrx prefix and the View ending are dropped from the class name, so TfrxTestView
  // leaves just "Test".
  EXPECT_EQ(memo1->BaseName(), "Test");
}

TEST_F(TreeFixture, BoundsRestrictionsOnlyHoldInTheDesigner) {
  memo1->SetRestrictions({rfDontMove, rfDontSize});
  memo1->SetLeft(10);   // a report run takes every value
  memo1->SetWidth(50);
  EXPECT_EQ(memo1->Left(), 10);
  EXPECT_EQ(memo1->Width(), 50);
  // In design mode the same restrictions take effect. All four values of the SetBounds call are
  // refused, so left and width keep 10 and 50 while top and height keep their initial 0.
  memo1->SetIsDesigning(true);
  memo1->SetBounds(20, 30, 60, 70);
  EXPECT_EQ(memo1->Left(), 10);
  EXPECT_EQ(memo1->Top(), 0);
  EXPECT_EQ(memo1->Width(), 50);
  EXPECT_EQ(memo1->Height(), 0);
}

TEST_F(TreeFixture, AbsolutePositionsAddTheParents) {
  page->SetBounds(5, 7, 100, 100);
  band->SetBounds(1, 20, 100, 30);
  memo1->SetBounds(3, 4, 10, 10);
  // Left adds up as 5 + 1 + 3 = 9 and top as 7 + 20 + 4 = 31. The right and bottom edges add the
  // object's own size of 10, giving 19 and 41.
  EXPECT_DOUBLE_EQ(memo1->AbsLeft(), 9);
  EXPECT_DOUBLE_EQ(memo1->AbsTop(), 31);
  TfrxFloatRect r = memo1->GetAbsBounds();
  EXPECT_DOUBLE_EQ(r.Right, 19);
  EXPECT_DOUBLE_EQ(r.Bottom, 41);

  // BeforePrint remembers the bounds and AfterPrint puts them back, so a change made between the
  // two calls does not outlast the printing of the object.
  memo1->BeforePrint();
  memo1->SetBounds(0, 0, 1, 1);
  memo1->AfterPrint();
  EXPECT_DOUBLE_EQ(memo1->Width(), 10);
  EXPECT_DOUBLE_EQ(memo1->Top(), 4);
}

TEST_F(TreeFixture, ChildrenFollowTheirParentsFont) {
  EXPECT_EQ(memo1->Font()->Name(), "Arial");
  EXPECT_EQ(memo1->Font()->Size(), 10);
  // A negative height is the character height in pixels: 10 points at 96 pixels per inch are 10 *
  // 96 / 72 = 13.3, rounded to 13.
  EXPECT_EQ(memo1->Font()->Height(), -13);

  band->Font()->SetName("Tahoma");   // a change of the font itself turns ParentFont off
  EXPECT_FALSE(band->ParentFont());
  EXPECT_EQ(memo1->Font()->Name(), "Tahoma");
  EXPECT_TRUE(memo1->ParentFont());

  TFont bold;
  // Starting from a copy of the current font makes bold the only difference. Handing over such a
  // font is enough to turn ParentFont off.
  bold.Assign(memo2->Font());
  bold.SetStyle({fsBold});
  memo2->SetFont(&bold);
  EXPECT_FALSE(memo2->ParentFont());
  band->Font()->SetSize(14);
  EXPECT_EQ(memo1->Font()->Size(), 14);
  EXPECT_EQ(memo2->Font()->Size(), 10);   // has a font of its own

  // Turning ParentFont on again takes over the parent's whole font at once: size 14 arrives and
  // the object's own bold is lost.
  memo2->SetParentFont(true);
  EXPECT_EQ(memo2->Font()->Size(), 14);
  EXPECT_FALSE(memo2->Font()->Style().Contains(fsBold));
}

TEST_F(TreeFixture, ClearKeepsInheritedChildrenButEmptiesThem) {
  // The mark saves the band itself from the page's Clear, but not the band's children. After the
  // first Clear the three memo pointers of the fixture dangle, so only page and band may be used
  // below, and after the last one only page.
  band->SetAncestor(true);
  page->Clear();
  EXPECT_EQ(Names(report->AllObjects()), "Page,Band");
  page->Clear();
  band->SetAncestor(false);
  page->Clear();
  EXPECT_EQ(Names(report->AllObjects()), "Page");
}

TEST_F(TreeFixture, DifferenceTextListsWhatDiffersFromTheTemplate) {
  auto* tmpl = new TfrxTestView(page);
  tmpl->SetBounds(10, 20, 30, 40);
  // The left edge is off by 0.00005, which the comparison tolerates and does not report. The width
  // differs by 1.5 and is written with its new value, not with the difference.
  memo1->SetBounds(10.00005, 20, 31.5, 40);
  EXPECT_EQ(memo1->BaseDifferenceText(tmpl), " w=\"31.5\"");

  memo1->SetVisible(false);
  memo1->SetTag(7);
  EXPECT_EQ(memo1->BaseDifferenceText(tmpl), " w=\"31.5\" Visible=\"0\" Tag=\"7\"");

  // A different font counts only where the object has a font of its own.
  band->Font()->SetColor(clRed);
  // The object is now red through the band, while the template hangs on the page and is not. The
  // text still stays the same, since an inherited font is not compared.
  EXPECT_TRUE(memo1->ParentFont());
  EXPECT_EQ(memo1->BaseDifferenceText(tmpl), " w=\"31.5\" Visible=\"0\" Tag=\"7\"");
  TFont f;
  f.Assign(memo1->Font());
  f.SetName("宋体");
  f.SetStyle({fsBold, fsUnderline});
  memo1->SetFont(&f);
  // The font name appears as its four code page 936 bytes, not as UTF-8. Red is 255, and the style
  // is a bit mask in which bold (1) and underline (4) make 5. The size equals the template's and
  // is left out.
  EXPECT_EQ(memo1->BaseDifferenceText(tmpl),
            " w=\"31.5\" Visible=\"0\" Font.Name=\"\xCB\xCE\xCC\xE5\" Font.Color=\"255\" Font.Style=\"5\""
            " ParentFont=\"0\" Tag=\"7\"");
}

TEST_F(TreeFixture, FullDifferenceTextIsTheOneLineFormAndTheDifferences) {
  auto* tmpl = new TfrxTestView(page);
  memo1->SetBounds(1, 2, 3, 4);
  memo1->Caption = "A";
  EXPECT_EQ(memo1->FullDifferenceText(nullptr),
            "Left=\"1\" Top=\"2\" Width=\"3\" Height=\"4\" Caption=\"A\"");
  // With a template the full text still comes first, and the differences follow it after two
  // spaces under the short names l, t, w and h.
  EXPECT_EQ(memo1->FullDifferenceText(tmpl).substr(0, 8), "Left=\"1\"");
  EXPECT_NE(memo1->FullDifferenceText(tmpl).find("  l=\"1\" t=\"2\" w=\"3\" h=\"4\""), String::npos);
}

TEST_F(TreeFixture, AssignCopiesPropertiesAndCopyFromTheChildrenToo) {
  memo1->SetBounds(1, 2, 3, 4);
  memo1->Caption = "客户";
  memo1->Lines()->SetText("a\r\nb\r\n");
  TfrxReport other;
  auto* copy = new TfrxTestView(&other);
  copy->SetName("Copy");
  // Source and target may belong to different reports. The target keeps its own name, which is not
  // among the copied properties.
  copy->Assign(memo1);
  EXPECT_EQ(copy->Name(), "Copy");
  EXPECT_EQ(copy->Caption, "客户");
  EXPECT_EQ(copy->Lines()->Text(), "a\r\nb\r\n");
  EXPECT_DOUBLE_EQ(copy->Height(), 4);

  auto* box = new TfrxTestBox(&other);
  // The children are created anew below the box and keep their names, which are still free in the
  // second report.
  box->CopyFrom(band);
  EXPECT_EQ(Names(box->Objects()), "Memo1,Memo2");
  EXPECT_EQ(box->Objects()->Count(), 2);
  EXPECT_EQ(static_cast<TfrxTestView*>(box->Objects()->Items(0))->Caption, "客户");
}

TEST(frxDialogComponent, IsNotStoredInPreparedPagesAndKeepsItsPositionAsIntegers) {
  TfrxReport report;
  auto* page = new TfrxDataPage(&report);
  auto* dc = new TfrxDialogComponent(page);
  dc->SetName("Query1");
  EXPECT_FALSE(dc->frComponentStyle().Contains(csPreviewVisible));
  EXPECT_EQ(dc->Width(), 28);
  // The object that is read back holds whole numbers: 10.6 arrives as 11 and 3.2 as 3.
  dc->SetLeft(10.6);
  dc->SetTop(3.2);
  TStringStream s;
  report.SaveToStream(&s);
  EXPECT_NE(s.DataString().find("PropData=\""), String::npos);

  TfrxReport copy;
  // Writing leaves the stream positioned at its end, so without this step there would be nothing
  // to read.
  s.SetPosition(0);
  copy.LoadFromStream(&s);
  auto* read = static_cast<TfrxComponent*>(copy.FindObject("Query1"));
  // The ASSERT form ends the test here; with EXPECT a missing object would lead to a null
  // dereference in the next lines.
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Left(), 11);
  EXPECT_EQ(read->Top(), 3);
}

// ---------------------------------------------------------------------------
// Options

TEST(frxEngineOptions, SilentModeIsAViewOfNewSilentMode) {
  TfrxEngineOptions o;
  EXPECT_FALSE(o.SilentMode());
  o.SetSilentMode(true);
  EXPECT_TRUE(o.SilentMode());
  EXPECT_EQ(o.NewSilentMode, simSilent);
  // simReThrow is a third state that reads as not silent. Setting SilentMode to false replaces it
  // with simMessageBoxes, so the earlier choice is lost.
  o.NewSilentMode = simReThrow;
  EXPECT_FALSE(o.SilentMode());
  o.SetSilentMode(false);
  EXPECT_EQ(o.NewSilentMode, simMessageBoxes);
}

TEST(frxEngineOptions, ClearResetsTwoValuesAndAssignCopiesThePublishedOnes) {
  TfrxEngineOptions a, b;
  a.ConvertNulls = false;
  a.DoublePass = true;
  a.MaxMemSize = 99;
  a.TempDir = "C:\\tmp";
  a.NewSilentMode = simReThrow;
  a.DestroyForms = false;
  b.Assign(&a);
  EXPECT_EQ(b.MaxMemSize, 99);
  EXPECT_EQ(b.TempDir, "C:\\tmp");
  EXPECT_EQ(b.NewSilentMode, simReThrow);
  EXPECT_TRUE(b.DoublePass);
  EXPECT_TRUE(b.DestroyForms);   // not published, not copied
  // Clear puts ConvertNulls and DoublePass back to their defaults, while a setting such as
  // MaxMemSize keeps its 99.
  a.Clear();
  EXPECT_TRUE(a.ConvertNulls);
  EXPECT_FALSE(a.DoublePass);
  EXPECT_EQ(a.MaxMemSize, 99);
}

TEST(frxPreviewOptions, ClearResetsOutlineCacheAndThumbnailsOnly) {
  TfrxPreviewOptions o;
  EXPECT_EQ(o.Buttons, frxDefaultPreviewButtons);
  EXPECT_FALSE(o.Buttons.Contains(pbNoClose));
  o.Modal = false;
  o.Zoom = 2;
  o.OutlineWidth = 10;
  o.OutlineVisible = true;
  // The outline returns to hidden with a width of 120, whereas Modal and Zoom keep what was set
  // before the call.
  o.Clear();
  EXPECT_FALSE(o.Modal);
  EXPECT_EQ(o.Zoom, 2);
  EXPECT_EQ(o.OutlineWidth, 120);
  EXPECT_FALSE(o.OutlineVisible);
  TfrxPreviewOptions copy;
  copy.Assign(&o);
  EXPECT_FALSE(copy.Modal);
  EXPECT_EQ(copy.Zoom, 2);
}

TEST(frxPrintOptions, DefaultsAndClear) {
  TfrxPrintOptions o;
  EXPECT_EQ(o.Printer, "预设");
  EXPECT_EQ(o.Copies, 1);
  o.Copies = 3;
  o.PageNumbers = "1-2";
  o.PrintPages = ppEven;
  TfrxPrintOptions copy;
  copy.Assign(&o);
  EXPECT_EQ(copy.Copies, 3);
  EXPECT_EQ(copy.PrintPages, ppEven);
  o.Clear();
  EXPECT_EQ(o.Copies, 1);
  EXPECT_EQ(o.PageNumbers, "");
  EXPECT_EQ(o.PrintPages, ppAll);
}

TEST(frxReportOptions, ClearKeepsTheDescriptionOfAnInformationOnlyReport) {
  TfrxReportOptions o;
  o.Author = "张三";
  o.Password = "pw";
  o.Description()->Add("line");
  o.VersionMajor = "2";
  // While Info is set, Clear keeps the author and the description but still wipes the password.
  // With Info off, those and the version are emptied too, and CreateDate remains a real date
  // rather than zero.
  o.Info = true;
  o.Clear();
  EXPECT_EQ(o.Author, "张三");
  EXPECT_EQ(o.Description()->Count(), 1);
  EXPECT_EQ(o.Password, "");
  o.Info = false;
  o.Clear();
  EXPECT_EQ(o.Author, "");
  EXPECT_EQ(o.Description()->Count(), 0);
  EXPECT_EQ(o.VersionMajor, "");
  EXPECT_GT(o.CreateDate, 0);
}

TEST(frxReportOptions, PasswordCheckAsksOnceAndReportsAWrongAnswer) {
  TfrxReport report;
  // Silent mode collects messages in the report's Errors list, where the test can read them; with
  // simReThrow the same failure arrives as an exception further down.
  report.EngineOptions()->NewSilentMode = simSilent;
  TfrxReportOptions* o = report.ReportOptions();
  EXPECT_TRUE(o->CheckPassword());   // no password
  o->Password = "secret";
  int asked = 0;
  String answer = "wrong";
  // The hook is global and captures local variables by reference, so it has to be reset to nullptr
  // before this test returns.
  frxPasswordQuery = [&](String& typed) {
    ++asked;
    typed = answer;
    return true;
  };
  EXPECT_FALSE(o->CheckPassword());
  EXPECT_EQ(report.Errors()->Text(), "Invalid password\r\n");
  answer = "secret";
  EXPECT_TRUE(o->CheckPassword());
  EXPECT_TRUE(o->CheckPassword());   // accepted before: not asked again
  // The check without a password and the repeat after a success do not reach the hook, which
  // leaves one call for the wrong answer and one for the right one.
  EXPECT_EQ(asked, 2);

  report.EngineOptions()->NewSilentMode = simReThrow;
  // The accepted password is remembered here. If it were not cleared, the check would pass without
  // asking and nothing would be thrown.
  o->PrevPassword.clear();
  answer = "no";
  EXPECT_THROW(o->CheckPassword(), Exception);
  frxPasswordQuery = nullptr;
}

// ---------------------------------------------------------------------------
// Styles

TEST(frxStyles, NamesAreUniqueRegardlessOfCase) {
  TfrxStyles styles;
  TfrxStyleItem* a = styles.Add();
  a->SetName("Title");
  TfrxStyleItem* b = styles.Add();
  EXPECT_THROW(b->SetName("TITLE"), Exception);
  try {
    // The clash is provoked a second time to read the message, which quotes the name as it was
    // typed now, not as the existing style spells it.
    b->SetName("title");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "样式名称重复: 'title'");
  }
  EXPECT_EQ(b->Name(), "");
  b->SetName("Body");
  EXPECT_EQ(styles.Find("body"), b);
  EXPECT_EQ(styles.Find("none"), nullptr);
  TStringList list;
  list.Add("old");
  // The target list is emptied first, so "old" disappears, and the names follow in the order in
  // which the styles were added.
  styles.GetList(&list);
  EXPECT_EQ(list.Text(), "Title\r\nBody\r\n");
  EXPECT_EQ(a->Color(), clNone);
  EXPECT_EQ(a->Font()->Name(), "Arial");
}

TEST(frxStyles, SheetWrittenAndReadBack) {
  TfrxStyles styles;
  styles.SetName("报表样式");
  TfrxStyleItem* a = styles.Add();
  a->SetName("Title");
  a->SetColor(clYellow);
  a->Font()->SetStyle({fsBold});
  a->Frame()->SetTyp({ftLeft, ftBottom});
  a->Frame()->BottomLine()->SetWidth(2);
  styles.Add()->SetName("正文");
  TStringStream s;
  styles.SaveToStream(&s);
  const String& xml = s.DataString();
  EXPECT_EQ(xml.substr(0, 65),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<style Name=\"\xB1\xA8\xB1\xED\xD1\xF9\xCA\xBD\">\r\n");
  // Yellow is 65535, bold alone gives style 1, and the frame type is a bit mask in which left (1)
  // and bottom (8) make 9. Of the four sides only the bottom line is written, as the others do not
  // differ from the frame.
  EXPECT_NE(xml.find("  <item Name=\"Title\" Color=\"65535\" Font.Charset=\"1\" Font.Color=\"0\" "
                     "Font.Height=\"-13\" Font.Name=\"Arial\" Font.Style=\"1\" Frame.Typ=\"9\" "
                     "Frame.BottomLine.Width=\"2\"/>"),
            String::npos)
      << xml;

  TfrxStyles read;
  s.SetPosition(0);
  read.LoadFromStream(&s);
  EXPECT_EQ(read.Name(), "报表样式");
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Items(1)->Name(), "正文");
  EXPECT_EQ(read.Items(0)->Color(), clYellow);
  EXPECT_TRUE(read.Items(0)->Font()->Style().Contains(fsBold));
  EXPECT_EQ(read.Items(0)->Frame()->Typ(), (TfrxFrameTypes{ftLeft, ftBottom}));
  EXPECT_EQ(read.Items(0)->Frame()->BottomLine()->Width(), 2);
  EXPECT_EQ(read.Items(0)->Frame()->TopLine()->Width(), 1);
}

// A sheet's name is held in the legacy code page; references in it stand for
// Unicode characters and are resolved once.
TEST(frxStyles, TheSheetNameMixesLegacyBytesAndReferences) {
  TfrxStyles read;
  TStringStream s("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<style Name=\"\xB1\xA8&#20013;&#x6587;&amp;lt;\">\r\n</style>");
  read.LoadFromStream(&s);
  // The bytes B1 A8 are the first character and the decimal and hexadecimal references give the
  // next two. The escaped ampersand becomes a plain one, and the "lt;" behind it is not decoded
  // again into a less-than sign.
  EXPECT_EQ(read.Name(), "报中文&lt;");
}

// A sheet's name keeps every character: those code page 936 lacks are
// written as references; a name an earlier build wrote (the code page
// alone) reads as it did.
TEST(frxStyles, TheSheetNameKeepsEveryCharacter) {
  // The names combine characters the code page has with ones it lacks, markup characters that need
  // escaping, and one beyond U+FFFF, given as four UTF-8 bytes.
  for (const String name : {String("样式ñ"), String("한 &quot; <€> \xF0\x9F\x98\x80"), String("报表")}) {
    TfrxStyles styles;
    styles.SetName(name);
    TStringStream s;
    styles.SaveToStream(&s);
    TfrxStyles read;
    s.SetPosition(0);
    read.LoadFromStream(&s);
    EXPECT_EQ(read.Name(), name) << s.DataString();
  }
  TfrxStyles styles;
  styles.SetName("样式ñ");
  TStringStream s;
  styles.SaveToStream(&s);
  // The last letter is U+00F1, which is 241 in decimal, so it follows the two-byte characters as a
  // reference.
  EXPECT_NE(s.DataString().find("<style Name=\"\xD1\xF9\xCA\xBD&#241;\""), String::npos) << s.DataString();
  TfrxStyles earlier;
  TStringStream old("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<style Name=\"\xD1\xF9\xCA\xBD? &#34;\">\r\n</style>");
  earlier.LoadFromStream(&old);
  // A question mark in the stored name stays a question mark, while the numeric reference 34 still
  // turns into a quote.
  EXPECT_EQ(earlier.Name(), "样式? \"");
}

TEST(frxStyles, AnotherRootLoadsNothing) {
  TfrxStyles styles;
  styles.Add()->SetName("Old");
  TStringStream s("<?xml version=\"1.0\"?><styles><item Name=\"X\"/></styles>");
  styles.LoadFromStream(&s);
  // The item under the foreign root is not taken over, yet the style that was there before is
  // dropped as well, so the list ends up empty.
  EXPECT_EQ(styles.Count(), 0);
}

TEST(frxFrame, SidesFollowTheFrameAndAreStoredWhereTheyDiffer) {
  TfrxFrame f;
  f.SetWidth(3);
  // A side without a width of its own reports the frame's and is not stored. Giving the left line
  // another style than the frame makes that one value stored.
  EXPECT_EQ(f.LeftLine()->Width(), 3);
  EXPECT_FALSE(f.LeftLine()->IsWidthStored());
  f.LeftLine()->SetStyle(fsDot);
  EXPECT_TRUE(f.LeftLine()->IsStyleStored());
  TfrxFrame g;
  g.Assign(&f);
  EXPECT_EQ(g.LeftLine()->Style(), fsDot);
  EXPECT_EQ(g.RightLine()->Width(), 3);
}

TEST(frxComponent, FormResourcesKeepTheReportTree) {
  // The form lives on the stack and owns the report, which owns the rest, so nothing is deleted by
  // hand.
  TComponent form;
  form.SetName("frxTestResourceForm");
  auto* report = new TfrxReport(&form);
  report->SetName("Report1");
  auto* page = new TfrxTestBox(report);
  page->SetName("Page1");
  auto* memo = new TfrxTestView(page);
  memo->SetName("Memo1");
  memo->Caption = "客户";
  memo->SetLeft(2.5);
  memo->Vars()->SetVariables("V", Variant("x"));
  TMemoryStream stream;
  WriteComponentToStream(&stream, &form);

  TComponent copy;
  stream.SetPosition(0);
  ReadComponentFromStream(&stream, &copy);
  auto* report2 = static_cast<TfrxReport*>(copy.FindComponent("Report1"));
  ASSERT_NE(report2, nullptr);
  EXPECT_EQ(Names(report2->AllObjects()), "Page1,Memo1");
  auto* memo2 = static_cast<TfrxTestView*>(report2->FindObject("Memo1"));
  // Owner and parent are separate relations, and reading has to restore both: the report owns the
  // object while the page is its parent.
  EXPECT_EQ(memo2->Owner(), report2);
  EXPECT_EQ(memo2->Parent()->Name(), "Page1");
  EXPECT_EQ(memo2->Caption, "客户");
  EXPECT_EQ(memo2->Left(), 2.5);
  // The variable was set as "V" and is found as "v", so the lookup ignores case.
  EXPECT_EQ(VarToStr(memo2->Vars()->Variables("v")), "x");

  // A report that does not keep its objects in the form writes none.
  report->StoreInDFM = false;
  TMemoryStream bare;
  WriteComponentToStream(&bare, &form);
  EXPECT_LT(bare.Size(), stream.Size());
}

TEST(frxDialogControl, PassesItsStateToTheControl) {
  TfrxReport report;
  auto* group = new TfrxTestGroupControl(&report);
  auto* button = new TfrxTestButtonControl(group);
  EXPECT_EQ(button->BaseName(), "TestButton");
  // Without a dialog page the outer control lives in the hidden parent form,
  // the inner one in the outer control's window.
  EXPECT_EQ(group->Control()->Parent(), frxParentForm());
  EXPECT_EQ(button->Control()->Parent(), group->Control());

  button->SetBounds(10.4, 20.6, 75.5, 25);
  // The report object accepts fractional bounds but the control gets whole pixels: 10.4 becomes 10
  // and 20.6 becomes 21.
  EXPECT_EQ(button->Control()->Left(), 10);
  EXPECT_EQ(button->Control()->Top(), 21);
  EXPECT_EQ(button->Control()->Width(), 76);   // halves to the even neighbour
  button->SetVisible(false);
  EXPECT_FALSE(button->Control()->Visible());
  button->SetEnabled(false);
  EXPECT_FALSE(button->Enabled());
  button->SetHint("提示");
  EXPECT_EQ(button->Control()->Hint(), "提示");

  // A caption that shows the name follows renames; one set by hand stays.
  button->SetCaption("Button1");
  // The caption equals the name after this call, which is what makes the next rename carry it
  // along. The caption set later differs from the name, so the rename after it leaves it alone.
  button->SetName("Button1");
  button->SetName("OkButton");
  EXPECT_EQ(button->Caption(), "OkButton");
  button->SetCaption("确定");
  button->SetName("Ok2");
  EXPECT_EQ(button->Caption(), "确定");

  group->Font()->SetName("Tahoma");
  EXPECT_EQ(group->Control()->Font()->Name(), "Tahoma");
  EXPECT_EQ(button->Font()->Name(), "Tahoma");   // ParentFont of the report object

  // The button has to leave the group before the group is deleted, or it would be destroyed with
  // it. Its control moves back to the hidden form at the same time.
  button->SetParent(&report);
  EXPECT_EQ(button->Control()->Parent(), frxParentForm());
  delete group;
  EXPECT_EQ(report.Objects()->Count(), 1);
}

TEST(frxDialogControl, WrittenAndReadWithItsControlProperties) {
  TfrxReport report;
  auto* button = new TfrxTestButtonControl(&report);
  button->SetName("B1");
  button->SetEnabled(false);
  button->SetHint("h");
  TStringStream s;
  report.SaveToStream(&s);
  // The control's values are written as plain attributes, with booleans spelled out, and must
  // stand side by side in this order for the search to succeed.
  EXPECT_NE(s.DataString().find("Enabled=\"False\" Hint=\"h\" ShowHint=\"False\""), String::npos) << s.DataString();
  TfrxReport copy;
  s.SetPosition(0);
  copy.LoadFromStream(&s);
  auto* b = static_cast<TfrxTestButtonControl*>(copy.FindObject("B1"));
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->Enabled());
  EXPECT_EQ(b->Hint(), "h");
}

namespace {

// Derives from TfrxView, which TfrxTestView does not, and draws nothing, because the alignment
// test looks only at positions and sizes.
class TfrxTestAlignView : public TfrxView {
  TOVANI_CLASS(TfrxTestAlignView, TfrxView)
 public:
  explicit TfrxTestAlignView(TComponent* AOwner = nullptr) : TfrxView(AOwner) {}
  void Draw(TCanvas*, Extended, Extended, Extended, Extended) override {}
};

}  // namespace

TOVANI_IMPLEMENT_CLASS(TfrxTestAlignView, TfrxView)

TEST(frxComponent, AlignChildrenPlacesViewsAgainstTheirNeighbours) {
  TfrxReport report;
  auto* box = new TfrxTestBox(&report);
  box->SetBounds(0, 0, 100, 50);
  auto view = [&](Extended l, Extended t, Extended w, Extended h, TfrxAlign a) {
    auto* v = new TfrxTestAlignView(box);
    v->SetBounds(l, t, w, h);
    v->SetAlign(a);
    return v;
  };
  // The first view goes to the left edge, the second moves up against its right side at 0 + 20,
  // and the third sits at the box's right edge, at 100 - 10 = 90.
  auto* a = view(5, 0, 20, 10, baLeft);      // first row
  auto* b = view(50, 0, 10, 10, baLeft);
  auto* c = view(70, 0, 10, 10, baRight);
  auto* f = view(0, 20, 10, 10, baNone);     // second row
  // Stretches between its neighbours, from the right side of f at 0 + 10 to the left side of e at
  // 80, which makes it 70 wide.
  auto* d = view(30, 20, 5, 10, baWidth);
  auto* e = view(80, 20, 10, 10, baNone);
  // The tops are far apart so that these three do not become neighbours. Centring gives (100 - 40)
  // / 2 = 30, the bottom view lands at 50 - 10 = 40, and the client view fills the whole box of
  // 100 by 50.
  auto* g = view(1, 200, 40, 5, baCenter);   // rows of their own
  auto* h = view(1, 300, 5, 10, baBottom);
  auto* i = view(1, 400, 5, 5, baClient);
  box->AlignChildren();
  EXPECT_EQ(a->Left(), 0);
  EXPECT_EQ(b->Left(), 20);
  EXPECT_EQ(c->Left(), 90);
  EXPECT_EQ(d->Left(), 10);
  EXPECT_EQ(d->Width(), 70);
  EXPECT_EQ(e->Left(), 80);
  EXPECT_EQ(f->Left(), 0);
  EXPECT_EQ(g->Left(), 30);
  EXPECT_EQ(h->Top(), 40);
  EXPECT_EQ(i->Left(), 0);
  EXPECT_EQ(i->Top(), 0);
  EXPECT_EQ(i->Width(), 100);
  EXPECT_EQ(i->Height(), 50);
}
