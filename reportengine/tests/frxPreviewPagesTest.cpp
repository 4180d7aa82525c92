// The prepared report: stored differences, cut and paste, anchors, logical
// page numbers, the outline and dictionary, the picture cache, the file
// saved, cleared and loaded, clicks on addresses, aggregates beyond the
// column storage, and the dot-matrix objects.
#include <cstdio>
#include <memory>
#include <tuple>

#include "DateUtils.h"
#include "Graphics.h"
#include "Streams.h"
#include "Strings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "frxAggregate.h"
#include "frxClass.h"
#include "frxDMPClass.h"
#include "frxDsgnIntf.h"
#include "frxEngine.h"
#include "frxPreviewPages.h"
#include "frxUnicodeUtils.h"
#include "frxXML.h"
#include "gtest.h"

namespace {

class PagesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    frxRegisterEngine();
    Report = std::make_unique<TfrxReport>();
    Report->EngineOptions()->NewSilentMode = simSilent;
    Page = NewPage("Page1");
  }
  TfrxReportPage* NewPage(const String& Name) {
    auto* p = new TfrxReportPage(Report.get());
    p->SetName(Name);
    return p;
  }
  // A band of Rows records, each Height high, with one memo of Text.
  TfrxMasterData* AddRows(TfrxReportPage* P, const String& Name, Integer Rows, Extended Height, const String& Text) {
    auto* b = new TfrxMasterData(P);
    b->SetName(Name);
    b->SetTop(100);
    b->SetHeight(Height);
    b->SetRowCount(Rows);
    auto* m = new TfrxMemoView(b);
    m->SetName(Name + "Memo");
    m->SetBounds(10, 0, 300, Height);
    m->SetTextUtf8(Text);
    return b;
  }
  void TearDown() override { ResetClock(); }
  TfrxPreviewPages* Pages() { return static_cast<TfrxPreviewPages*>(Report->PreviewPages()); }
  // When a file was last written, on the program's clock.
  static TDateTime FileWritten(const String& File) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::u16string wide = Utf8ToUtf16(File);
    GetFileAttributesExW(reinterpret_cast<LPCWSTR>(wide.c_str()), GetFileExInfoStandard, &data);
    FILETIME local;
    SYSTEMTIME st;
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &st);
    return SystemTimeToDateTime(st);
  }
  std::vector<String> Texts(Integer Index) {
    std::vector<String> out;
    TList* all = Pages()->GetPage(Index)->AllObjects();
    for (Integer i = 0; i < all->Count(); ++i)
      if (auto* m = dynamic_cast<TfrxCustomMemoView*>(static_cast<TObject*>(all->Items(i)))) out.push_back(m->TextUtf8());
    return out;
  }
  std::unique_ptr<TfrxReport> Report;
  TfrxReportPage* Page = nullptr;
};

TEST_F(PagesFixture, ObjectsAreStoredAsDifferencesFromTheirTemplates) {
  AddRows(Page, "Rows", 2, 20, "行[Line]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  TfrxXMLItem* page = Pages()->XML()->Root()->FindItem("previewpages")->Items(0);
  ASSERT_EQ(page->Count(), 2);
  TfrxXMLItem* memo = page->Items(1)->Items(0);
  // Only the text differs from the template memo.
  EXPECT_EQ(Trim(memo->AttrText()), "u=\"行2\"");
  EXPECT_EQ(page->Items(0)->Name(), page->Items(1)->Name());
}

TEST_F(PagesFixture, CutAndPasteKeepTheDistancesBetweenObjects) {
  AddRows(Page, "Rows", 60, 20, "[Line]");
  ASSERT_TRUE(Report->PrepareReport());
  ASSERT_EQ(Pages()->GetPageCount(), 2);
  TfrxPreviewPages* p = Pages();
  p->CurPage = 0;
  const Integer n = p->PageObjectCount();
  EXPECT_EQ(p->CutObjects(n - 2), 2);
  EXPECT_EQ(p->PageObjectCount(), n - 2);
  p->CurPage = 1;
  const Integer before = p->PageObjectCount();
  p->PasteObjects(0, 500);
  ASSERT_EQ(p->PageObjectCount(), before + 2);
  TfrxXMLItem* page = p->XML()->Root()->FindItem("previewpages")->Items(1);
  TfrxXMLItem* a = page->Items(before);
  TfrxXMLItem* b = page->Items(before + 1);
  EXPECT_EQ(a->GetProp("t"), "500");
  EXPECT_EQ(b->GetProp("t"), "520");
}

TEST_F(PagesFixture, AnchorsLogicalPageNumbersAndPageEdits) {
  Report->EngineOptions()->DoublePass = true;
  AddRows(Page, "Rows", 120, 20, "[Page]/[TotalPages]");  // 3 pages
  TfrxReportPage* second = NewPage("Page2");
  second->ResetPageNumbers = true;
  AddRows(second, "More", 60, 20, "[Page]/[TotalPages]");  // 2 pages
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 5);
  EXPECT_EQ(Texts(0).front(), "1/3");
  EXPECT_EQ(Texts(2).back(), "3/3");
  EXPECT_EQ(Texts(3).front(), "1/2");
  EXPECT_EQ(Texts(4).back(), "2/2");

  TfrxPreviewPages* p = Pages();
  p->CurPage = 2;
  p->AddAnchor("第三页");
  EXPECT_EQ(p->GetAnchorPage("第三页"), 3);
  EXPECT_EQ(p->GetAnchorPage("没有"), 1);

  p->DeletePage(0);
  EXPECT_EQ(p->GetPageCount(), 4);
  Report->PreviewPages()->Clear();
  EXPECT_EQ(p->GetPageCount(), 0);
  p->DeletePage(0);  // nothing to delete
  EXPECT_EQ(p->GetPageCount(), 0);
}

TEST_F(PagesFixture, OutlineEntriesNestAndDictionaryNamesStayUnique) {
  TfrxOutline* o = static_cast<TfrxOutline*>(Report->PreviewPages()->Outline());
  Report->PreviewPages()->CurPage = 0;
  o->AddItem("A", 10);
  o->AddItem("A1", 20);  // nested under A
  o->LevelUp();
  o->LevelUp();
  o->LevelUp();  // stays at the root
  o->AddItem("B", 30);
  o->LevelRoot();
  EXPECT_EQ(o->ItemCount(), 2);
  String text;
  Integer page = 7, top = 0;
  o->ReadItem(1, text, page, top);
  EXPECT_EQ(text, "B");
  EXPECT_EQ(top, 30);
  o->EnterItem(0);
  EXPECT_EQ(o->ItemCount(), 1);

  TfrxDictionary d;
  EXPECT_EQ(d.MakeUniqueName("m"), "m1");
  for (Integer i = 1; i <= 20; ++i) d.Register("m" + IntToStr(i), "Page0.x", nullptr);
  EXPECT_EQ(d.MakeUniqueName("m"), "m21");
  TfrxDictionary only;
  only.Register("m5000", "Page0.x", nullptr);
  EXPECT_EQ(only.MakeUniqueName("m"), "m5001");
  EXPECT_EQ(d.FindTemplate("never"), nullptr);
}

TEST_F(PagesFixture, BandOutlineTextsBecomeEntries) {
  auto* b = AddRows(Page, "Rows", 3, 20, "[Line]");
  b->OutlineText = "'项' + IntToStr(<Line>)";
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  TfrxCustomOutline* o = Report->PreviewPages()->Outline();
  o->LevelRoot();
  ASSERT_EQ(o->ItemCount(), 3);
  String text;
  Integer page = -1, top = -1;
  o->ReadItem(2, text, page, top);
  EXPECT_EQ(text, "项3");
  EXPECT_EQ(page, 0);
  EXPECT_EQ(top, 40);
}

TEST_F(PagesFixture, PreparedReportFileSavedClearedAndLoadedEqual) {
  auto* b = AddRows(Page, "Rows", 70, 20, "记录[Line]");
  b->OutlineText = "IntToStr(<Line>)";
  auto* pic = new TfrxPictureView(b);
  pic->SetName("Pic");
  pic->SetBounds(320, 0, 16, 16);
  TBitmap bmp(12, 9, pf24bit);
  bmp.Canvas()->Brush()->SetColor(clRed);
  bmp.Canvas()->FillRect(TRect(0, 0, 12, 9));
  pic->Picture()->Assign(&bmp);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  TfrxPreviewPages* p = Pages();
  EXPECT_EQ(p->PictureCache()->Count(), 1);
  const Integer pages = p->GetPageCount();
  ASSERT_EQ(pages, 2);
  std::vector<std::vector<String>> texts{Texts(0), Texts(1)};
  const String outline = [&] {
    TMemoryStream s;
    TfrxXMLItem* o = p->XML()->Root()->FindItem("outline");
    return IntToStr(o->Count()) + o->Items(o->Count() - 1)->AttrText();
  }();

  String file = String(TOVANI_TEST_BINARY_DIR) + "/prepared.fp3";
  p->SaveToFile(file);
  p->Clear();
  EXPECT_EQ(p->GetPageCount(), 0);
  ASSERT_TRUE(p->LoadFromFile(file));
  ASSERT_EQ(p->GetPageCount(), pages);
  EXPECT_EQ(Texts(0), texts[0]);
  EXPECT_EQ(Texts(1), texts[1]);
  TfrxXMLItem* o = p->XML()->Root()->FindItem("outline");
  EXPECT_EQ(IntToStr(o->Count()) + o->Items(o->Count() - 1)->AttrText(), outline);
  EXPECT_EQ(p->XML()->Root()->FindItem("logicalpagenumbers")->Count(), 2);
  auto* again = dynamic_cast<TfrxPictureView*>(p->GetPage(1)->FindObject("Pic"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->ImageIndex, 1);
  ASSERT_TRUE(again->Picture()->Graphic());
  EXPECT_EQ(again->Picture()->Width(), 12);
  EXPECT_EQ(again->Picture()->Height(), 9);
  EXPECT_FALSE(p->LoadFromFile(file + ".missing"));
  std::remove(file.c_str());
}

// A picture file that many rows show through a FileLink is kept once in the
// prepared pages, also when two views show it: a report of 2,000 rows each
// showing the same photo of 1.8 MB kept 2,000 copies of it. Different files
// are each kept, and a file changed during the run is kept again as it is
// then: the pages show each row's picture as it was printed. The files are
// written just before the rows are read and the clock passes two seconds
// after their writing halfway through the first picture's rows, as on a
// slow or busy machine: an unchanged file is still kept once (its rows were
// told apart by whether the file was recent, and each file kept twice).
TEST_F(PagesFixture, APictureFileShownByManyRowsIsKeptOnce) {
  const String dir = String(TOVANI_TEST_BINARY_DIR) + "/";
  auto write = [&](Integer Index, Integer W, Integer H, TColor Color) {
    TBitmap bmp(W, H, pf24bit);
    bmp.Canvas()->Brush()->SetColor(Color);
    bmp.Canvas()->FillRect(TRect(0, 0, W, H));
    bmp.SaveToFile(dir + "kept-once-" + IntToStr(Index) + ".bmp");
  };
  write(0, 40, 30, clRed);
  write(1, 20, 10, clBlue);
  auto* rows = AddRows(Page, "Rows", 200, 20, "[Line]");
  auto view = [&](const String& Name, Extended Left, const String& Link) {
    auto* v = new TfrxPictureView(rows);
    v->SetName(Name);
    v->SetBounds(Left, 0, 16, 16);
    v->FileLink = Link;
  };
  view("Same", 320, dir + "kept-once-0.bmp");
  view("Also", 340, dir + "kept-once-0.bmp");
  view("Turns", 360, dir + "kept-once-[<Line> mod 2].bmp");
  TDateTime clock = FileWritten(dir + "kept-once-0.bmp") + 0.5 / SecsPerDay;
  SetClock([&] { return clock; });
  // Halfway, the first file is written again with another picture.
  Integer printed = 0;
  Report->OnBeforePrint = [&](TfrxReportComponent* Sender) {
    if (Sender != rows) return;
    if (++printed == 51) clock += 60 / SecsPerDay;
    if (printed == 101) write(0, 50, 35, clGreen);
  };
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  Report->OnBeforePrint = nullptr;
  EXPECT_EQ(Pages()->PictureCache()->Count(), 3);
  // Each row's pictures as the pages show them: width of Same, Also, Turns.
  std::vector<std::vector<Integer>> shown;
  for (Integer p = 0; p < Pages()->GetPageCount(); ++p) {
    TList* all = Pages()->GetPage(p)->AllObjects();
    for (Integer i = 0; i < all->Count(); ++i) {
      auto* v = dynamic_cast<TfrxPictureView*>(static_cast<TObject*>(all->Items(i)));
      if (!v) continue;
      if (v->Name() == "Same") shown.emplace_back();
      ASSERT_FALSE(shown.empty());
      shown.back().push_back(v->Picture()->Width());
    }
  }
  ASSERT_EQ(shown.size(), 200u);
  for (size_t row = 0; row < shown.size(); ++row) {
    const Integer first = row < 100 ? 40 : 50;
    EXPECT_EQ(shown[row], (std::vector<Integer>{first, first, (row + 1) % 2 ? 20 : first})) << row + 1;
  }
  for (Integer i : {0, 1}) std::remove((dir + "kept-once-" + IntToStr(i) + ".bmp").c_str());
}

// A picture file written again row after row with pictures of one size,
// its time of writing the same (a disk keeps it to the second, or in steps
// of milliseconds a fast writer stays within), shows each row's own
// picture: a file written so lately is told by what it holds. Rows that
// show the same picture share it in the picture cache. The last picture is
// read only after the clock has passed two seconds from that time of
// writing, as on a busy machine: it is still told by what it holds.
TEST_F(PagesFixture, APictureFileWrittenAgainWithinItsTimeStepShowsEachPicture) {
  const String file = String(TOVANI_TEST_BINARY_DIR) + "/same-second.bmp";
  const std::u16string wide = Utf8ToUtf16(file);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  uint64_t second = (uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime) / 10000000 * 10000000;
  const FILETIME written{DWORD(second), DWORD(second >> 32)};
  const TColor colours[] = {clRed, clLime, clBlue};
  auto write = [&](TColor Color) {
    TBitmap bmp(8, 8, pf24bit);
    bmp.Canvas()->Brush()->SetColor(Color);
    bmp.Canvas()->FillRect(TRect(0, 0, 8, 8));
    bmp.SaveToFile(file);
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(wide.c_str()), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, nullptr, nullptr, &written);
    CloseHandle(h);
  };
  write(clBlack);
  TDateTime clock = FileWritten(file) + 1 / SecsPerDay;
  SetClock([&] { return clock; });
  auto* rows = AddRows(Page, "Rows", 6, 20, "[Line]");
  auto* view = new TfrxPictureView(rows);
  view->SetName("Pic");
  view->SetBounds(320, 0, 16, 16);
  view->FileLink = file;
  Integer printed = 0;
  Report->OnBeforePrint = [&](TfrxReportComponent* Sender) {
    if (Sender != rows) return;
    write(colours[printed++ % 3]);
    if (printed == 6) clock += 60 / SecsPerDay;
  };
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  Report->OnBeforePrint = nullptr;
  std::vector<TColor> shown;
  TList* all = Pages()->GetPage(0)->AllObjects();
  for (Integer i = 0; i < all->Count(); ++i)
    if (auto* v = dynamic_cast<TfrxPictureView*>(static_cast<TObject*>(all->Items(i)))) {
      auto* bmp = dynamic_cast<TBitmap*>(v->Picture()->Graphic());
      ASSERT_TRUE(bmp);
      shown.push_back(bmp->Canvas()->Pixels(4, 4));
    }
  EXPECT_EQ(shown, (std::vector<TColor>{clRed, clLime, clBlue, clRed, clLime, clBlue}));
  EXPECT_EQ(Pages()->PictureCache()->Count(), 3);
  std::remove(file.c_str());
}

// The report's name in a prepared report file reads back as it was written,
// characters code page 936 lacks and a "&quot;" in it too, and references
// typed into the file stand for their Unicode characters; a file an
// earlier build wrote (its name in the code page alone, with "?" for what
// it lacked) reads as before.
TEST_F(PagesFixture, TheReportNameReadsBackAsWritten) {
  AddRows(Page, "Rows", 3, 20, "[Line]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  TfrxPreviewPages* p = Pages();
  auto save = [&] {
    TMemoryStream out;
    p->SaveToStream(&out);
    return String(static_cast<const char*>(out.Memory()), size_t(out.Size()));
  };
  auto load = [&](const String& file) {
    Report->ReportOptions()->Name = "?";
    TStringStream in(file);
    p->LoadFromStream(&in);
    return Report->ReportOptions()->Name;
  };
  for (String name : {String("订单月报"), String("a&lt;b & \"q\" <x>"), String(), String("报表ñ"),
                      String("한€ &quot;\xF0\x9F\x98\x80\xE2\x80\xA8报")}) {
    Report->ReportOptions()->Name = name;
    EXPECT_EQ(load(save()), name);
  }
  {
    Report->ReportOptions()->Name = "报表ñ";
    const String file = save();
    EXPECT_NE(file.find("ReportOptions.Name=\"\xB1\xA8\xB1\xED&#241;\""), String::npos);
  }
  Report->ReportOptions()->Name = "X";
  String file = save();
  const String mark = "ReportOptions.Name=\"X\"";
  const size_t at = file.find(mark);
  ASSERT_NE(at, String::npos);
  file.replace(at, mark.size(), "ReportOptions.Name=\"&#20013;&#x6587;\xB1\xA8\"");
  EXPECT_EQ(load(file), "中文报");
  const String earlier = "ReportOptions.Name=\"\xB1\xA8\xB1\xED? &#34;q&#34; &#38;\"";
  file.replace(at, file.find('"', file.find('"', at) + 1) + 1 - at, earlier);
  EXPECT_EQ(load(file), "报表? \"q\" &");
}

TEST_F(PagesFixture, AddFromAnEmptyStoreTakesThePagesWhole) {
  AddRows(Page, "Rows", 3, 20, "甲[Line]");
  ASSERT_TRUE(Report->PrepareReport());
  TfrxReport other;
  ASSERT_EQ(other.PreviewPages()->GetPageCount(), 0);
  other.PreviewPages()->AddFrom(Report.get());
  ASSERT_EQ(other.PreviewPages()->GetPageCount(), 1);
  TList* all = other.PreviewPages()->GetPage(0)->AllObjects();
  Integer memos = 0;
  for (Integer i = 0; i < all->Count(); ++i) memos += frxIsKindOf(static_cast<TObject*>(all->Items(i)), "TfrxMemoView");
  EXPECT_EQ(memos, 3);
}

TEST_F(PagesFixture, OnlyWebAndMailAddressesGoToTheDesktop) {
  AddRows(Page, "Rows", 1, 20, "x");
  std::vector<String> opened;
  for (const char* url : {"http://example.com", "mailto:a@b.cn", "file:///c:/windows/system32/cmd.exe",
                          "calc.exe", "HTTPS://x.cn"}) {
    static_cast<TfrxMemoView*>(Report->FindObject("RowsMemo"))->SetURL(url);
    ASSERT_TRUE(Report->PrepareReport());
    Pages()->OnOpenURL = [&](const String& u) { opened.push_back(u); };
    TfrxComponent* m = Pages()->GetPage(0)->FindObject("RowsMemo");
    ASSERT_TRUE(m);
    const Integer x = Integer(m->AbsLeft() + 10 * fr01cm) + 5;
    const Integer y = Integer(m->AbsTop() + 10 * fr01cm) + 5;
    Pages()->MouseOverObject(0, x, y, 0, 0, true, false, 1, 0, 0);
  }
  EXPECT_EQ(opened, (std::vector<String>{"http://example.com", "mailto:a@b.cn", "HTTPS://x.cn"}));
}

TEST_F(PagesFixture, VerticalColumnsBeyondTheirStorageAreKept) {
  Report->EngineOptions()->DestroyForms = false;
  auto* b = AddRows(Page, "Rows", 2, 20, "[Line]");
  auto* f = new TfrxFooter(Page);
  f->SetName("Footer1");
  f->SetTop(200);
  f->SetHeight(20);
  auto* m = new TfrxMemoView(f);
  m->SetName("Total");
  m->SetTextUtf8("[SUM(<Line>,Rows)]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(Texts(0).back(), "3");
  auto* engine = static_cast<TfrxEngine*>(Report->Engine());
  TfrxAggregateList* agg = engine->Aggregates();
  ASSERT_EQ(agg->Count(), 1);
  agg->ResetTotals(f);
  Report->Engine()->CurLine = 7;
  agg->AddRecord(b, 1500);
  agg->AddRecord(b, 3);
  EXPECT_EQ(agg->FindTotal(f, 1500, 0, nullptr, "<Line>", "SUM").AsInteger(), 7);
  EXPECT_EQ(agg->FindTotal(f, 3, 0, nullptr, "<Line>", "SUM").AsInteger(), 7);
  EXPECT_EQ(agg->FindTotal(f, 2, 0, nullptr, "<Line>", "SUM").AsInteger(), 0);
}

TEST(frxDMP, ObjectsSnapToTheCharacterGrid) {
  frxRegisterEngine();
  TfrxDMPPage page;
  auto* band = new TfrxMasterData(&page);
  band->SetTop(40);
  EXPECT_NEAR(band->Top(), 34, 1e-9);
  band->SetHeight(30);
  EXPECT_NEAR(band->Height(), 34, 1e-9);
  auto* memo = new TfrxDMPMemoView(band);
  memo->SetLeft(100);
  EXPECT_NEAR(memo->Left(), 96, 1e-9);
  memo->SetLeft(105);
  EXPECT_NEAR(memo->Left(), 105.6, 1e-9);
  memo->SetAlign(baRight);
  memo->SetLeft(105);
  EXPECT_NEAR(memo->Left(), 96, 1e-9);
  auto* line = new TfrxDMPLineView(band);
  line->SetTop(40);
  EXPECT_NEAR(line->Top(), 42.5, 1e-9);
  line->SetLeft(-5);
  EXPECT_NEAR(line->Left(), -4.8, 1e-9);
  EXPECT_EQ(memo->Font()->Name(), "Courier New");
  EXPECT_EQ(memo->GapX, 0);

  page.ResetToPrinterDefaults();
  EXPECT_NEAR(page.LeftMargin, 2.54, 0.001);
  EXPECT_NEAR(page.PaperWidth() * fr01cm, 82 * 9.6, 1e-6);

  // The page's style reaches every object that follows it.
  auto* own = new TfrxDMPMemoView(band);
  own->SetFontStyle(TfrxDMPFontStyles{fsxItalic});
  page.SetFontStyle(TfrxDMPFontStyles{fsxBold});
  EXPECT_TRUE(memo->Font()->Style().Contains(fsBold));
  EXPECT_TRUE(own->Font()->Style().Contains(fsItalic));
  EXPECT_FALSE(own->Font()->Style().Contains(fsBold));

  TfrxDMPMemoView tmpl;
  TfrxDMPMemoView printed;
  printed.SetFontStyle(TfrxDMPFontStyles{fsxBold, fsx15cpi});
  EXPECT_NE(printed.DifferenceText(&tmpl).find(" FontStyle=\"257\""), String::npos);

  TfrxObjectCollection* reg = frxObjectRegistry();
  Integer found = 0;
  for (Integer i = 0; i < reg->Count(); ++i)
    if (reg->Items(i)->ObjectClass == TfrxDMPCommand::StaticClass()) {
      ++found;
      EXPECT_EQ(reg->Items(i)->Category, 8);
      EXPECT_EQ(reg->Items(i)->ImageIndex, 21);
    }
  EXPECT_EQ(found, 1);
}

}  // namespace

namespace {

// Every object of a prepared page comes back from the saved file, objects
// without a name too (a template may leave names out).
TEST_F(PagesFixture, ObjectsWithoutANameSurviveSavingAndLoading) {
  auto* rows = AddRows(Page, "Rows", 3, 20, "[Line]");
  auto* title = new TfrxReportTitle(Page);  // a band without a name, holding one
  title->SetHeight(20);
  for (auto [band, text, left] : {std::tuple{static_cast<TfrxComponent*>(rows), "甲[Line]", 320},
                                  {rows, "乙[Line]", 420}, {title, "标题", 0}}) {
    auto* m = new TfrxMemoView(band);
    m->SetBounds(left, 0, 90, 20);
    m->SetTextUtf8(text);
  }
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  const std::vector<String> texts = Texts(0);
  ASSERT_EQ(texts, (std::vector<String>{"标题", "1", "甲1", "乙1", "2", "甲2", "乙2", "3", "甲3", "乙3"}));
  TMemoryStream s;
  Pages()->SaveToStream(&s);
  Pages()->Clear();
  s.SetPosition(0);
  Pages()->LoadFromStream(&s);
  EXPECT_EQ(Texts(0), texts);
}

// A damaged file is refused as it is loaded, saying what is wrong, and not
// when one of its pages is built (in the preview, or halfway through a
// print); the store is empty afterwards. Sound files load and every page
// builds, the largest one here too.
TEST_F(PagesFixture, DamagedFilesAreRefusedAsTheyAreLoaded) {
  AddRows(Page, "Rows", 3, 20, "x");
  ASSERT_TRUE(Report->PrepareReport());
  TMemoryStream good;
  Pages()->SaveToStream(&good);
  const String text(static_cast<const char*>(good.Memory()), size_t(good.Size()));
  // The file with From (which it holds) replaced by To.
  auto with = [&](const String& From, const String& To) {
    String t = text;
    const size_t at = t.find(From);
    EXPECT_NE(at, String::npos) << From;
    return at == String::npos ? t : t.replace(at, From.size(), To);
  };
  auto load = [&](const String& File) {
    TMemoryStream s;
    s.WriteBuffer(File.data(), LongInt(File.size()));
    s.SetPosition(0);
    Pages()->LoadFromStream(&s);
  };
  struct TDamaged {
    String File;
    const char* Error;  // null: any error
  } damaged[] = {
      {"not a prepared report", nullptr},
      {text.substr(0, text.size() / 2), nullptr},
      {with("<m1 u=\"x\"/>", "<m1 u/>"), "报表文件格式错误: 属性 u 没有值"},
      {with("<b1 t=\"20\">", "<b1 t=\"20\" =\"1\">"), "报表文件格式错误: 属性没有名字"},
      {with("<m1 u=\"x\"/></b1></page0>", "<m1 u=\"x\"><m1 l=\"1\" t/></m1></b1></page0>"),
       "报表文件格式错误: 属性 t 没有值"},
      {with("</page0>", "<NoSuchClass l=\"1\"/></page0>"), "报表文件格式错误: 不明的类别 NoSuchClass"},
      {with("</page0>", "<TStringList/></page0>"), "报表文件格式错误: 不明的类别 TStringList"},
      {with("<page0>", "<TfrxReportPage><TfrxMemoView Name=\"M\" Left/></TfrxReportPage><page0>"),
       "报表文件格式错误: 属性 Left 没有值"},
  };
  for (const auto& d : damaged) {
    load(text);  // pages that a failed load must not leave half replaced
    try {
      load(d.File);
      ADD_FAILURE() << "no error for " << d.File.substr(0, 60);
    } catch (const Exception& e) {
      if (d.Error) EXPECT_NE(e.Message().find(d.Error), String::npos) << e.Message();
    }
    EXPECT_EQ(Pages()->GetPageCount(), 0);
    EXPECT_EQ(Pages()->SourcePageCount(), 0);
  }

  struct TSound {
    String File;
    std::vector<String> Texts;  // of the last page
  } sound[] = {
      {text, {"x", "x", "x"}},
      {with("<m1 u=\"x\"/>", "<m1 l=\"10\"\n  u=\"a = b\"/>"), {"a = b", "x", "x"}},
      {with("</page0>", "<TfrxMemoView l=\"5\" Text=\"类\"/></page0>"), {"x", "x", "x", "类"}},
      {with("<page0>", "<TfrxReportPage><TfrxMemoView Name=\"M\" Text=\"整页\"/></TfrxReportPage><page0>"),
       {"x", "x", "x"}},
  };
  for (const auto& f : sound) {
    load(f.File);
    ASSERT_GT(Pages()->GetPageCount(), 0);
    for (Integer i = 0; i < Pages()->GetPageCount(); ++i) ASSERT_NE(Pages()->GetPage(i), nullptr);
    EXPECT_EQ(Texts(Pages()->GetPageCount() - 1), f.Texts) << f.File;
  }
  EXPECT_EQ(Texts(0), (std::vector<String>{"整页"}));

  // A long report: a thousand pages.
  Report.reset();
  SetUp();
  AddRows(Page, "Rows", 52000, 20, "行[Line]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  const Integer pages = Pages()->GetPageCount();
  ASSERT_GE(pages, 1000);
  TMemoryStream big;
  Pages()->SaveToStream(&big);
  big.SetPosition(0);
  Pages()->LoadFromStream(&big);
  ASSERT_EQ(Pages()->GetPageCount(), pages);
  EXPECT_EQ(Texts(pages - 1).back(), "行52000");
}

}  // namespace

namespace {

TEST_F(PagesFixture, PagesSwappedToTheTempFileReadBackAndSave) {
  Report->EngineOptions()->UseFileCache = true;
  Report->EngineOptions()->MaxMemSize = 0;  // every page beyond the second goes out
  AddRows(Page, "Rows", 260, 20, "行[Line]");  // 5 pages
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  TfrxPreviewPages* p = Pages();
  ASSERT_EQ(p->GetPageCount(), 5);
  TfrxXMLItem* pages = p->XML()->Root()->FindItem("previewpages");
  Integer swapped = 0;
  for (Integer i = 0; i < pages->Count(); ++i) swapped += !pages->Items(i)->Loaded();
  EXPECT_GT(swapped, 0);
  EXPECT_EQ(Texts(2).front(), "行105");
  TMemoryStream s;
  p->SaveToStream(&s);
  p->Clear();
  s.SetPosition(0);
  p->LoadFromStream(&s);
  ASSERT_EQ(p->GetPageCount(), 5);
  EXPECT_EQ(Texts(3).front(), "行157");
  EXPECT_EQ(Texts(4).back(), "行260");
}

}  // namespace

namespace {

// Without the file cache, finished pages are packed as their text in memory:
// they read back the same, stay packed when only read, and save as the same
// file; the first pass of a two-pass report leaves no packed copies behind.
TEST_F(PagesFixture, FinishedPagesArePackedInMemoryAndReadBackUnchanged) {
  Report->EngineOptions()->DoublePass = true;
  AddRows(Page, "Rows", 260, 20, "行[Line] / [TotalPages]");  // 5 pages, two passes
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  TfrxPreviewPages* p = Pages();
  ASSERT_EQ(p->GetPageCount(), 5);
  EXPECT_TRUE(p->XML()->TempFileName().empty());
  TfrxXMLItem* pages = p->XML()->Root()->FindItem("previewpages");
  Integer packed = 0;
  for (Integer i = 0; i < pages->Count(); ++i) packed += !pages->Items(i)->Loaded();
  EXPECT_GE(packed, 1);
  ASSERT_FALSE(pages->Items(2)->Loaded());
  Report->PreviewOptions()->PagesInCache = 1;  // each page built again from its packed text
  for (Integer round = 0; round < 2; ++round) {
    EXPECT_EQ(Texts(2).front(), "行105 / 5");
    EXPECT_FALSE(pages->Items(2)->Loaded());
    EXPECT_EQ(Texts(3).front(), "行157 / 5");
  }
  EXPECT_EQ(Texts(4).back(), "行260 / 5");

  auto saved = [&] {
    TMemoryStream out;
    p->SaveToStream(&out);
    return String(static_cast<const char*>(out.Memory()), size_t(out.Size()));
  };
  const String packedFile = saved();
  EXPECT_EQ(packedFile.find("行1 / 5\""), packedFile.rfind("行1 / 5\""));  // no page of the first pass
  // The same report kept whole in memory (a file cache it never reaches)
  // saves as the same file.
  Report->EngineOptions()->UseFileCache = true;
  Report->EngineOptions()->MaxMemSize = 1000;
  ASSERT_TRUE(Report->PrepareReport());
  EXPECT_TRUE(p->XML()->Root()->FindItem("previewpages")->Items(2)->Loaded());
  EXPECT_EQ(saved(), packedFile);
}

}  // namespace
