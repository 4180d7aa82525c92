// Printing prepared pages: a three-page report built by the engine, printed
// to the test queue and read back from its PDF (copies and collation, page
// ranges with odd pages, reverse order, the empty sheet after each copy of
// an odd-length duplex job), a printer that is not there, and printing to
// a file.
#include "VclWindows.h"
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChildTestRun.h"
#include "Graphics.h"
#include "PrintedPdf.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "WaitBox.h"
#include "frxClass.h"
#include "frxPreviewPages.h"
#include "frxPrinter.h"
#include "frxVariables.h"
#include "gtest.h"

namespace {

// Answers the message boxes shown meanwhile with OK and keeps their texts.
struct MessageBoxAnswer {
  static inline std::vector<String> Texts;
  HHOOK Hook;
  static LRESULT CALLBACK Proc(int code, WPARAM w, LPARAM l) {
    if (code == HCBT_ACTIVATE) {
      HWND box = reinterpret_cast<HWND>(w);
      WCHAR text[512] = {};
      if (GetDlgItemTextW(box, 0xFFFF, text, 511) > 0) {
        Texts.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(text)));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      }
    }
    return CallNextHookEx(nullptr, code, w, l);
  }
  MessageBoxAnswer() {
    Texts.clear();
    Hook = SetWindowsHookExW(WH_CBT, Proc, nullptr, GetCurrentThreadId());
  }
  ~MessageBoxAnswer() { UnhookWindowsHookEx(Hook); }
};

class PrintFixture : public ::testing::Test {
 protected:
  void SetUp() override { Build(); }
  // A fresh report of three pages, each shaped by Shape before the build.
  void Build(const std::function<void(TfrxReportPage*)>& Shape = nullptr, Integer Count = 3) {
    frxRegisterEngine();
    ReportPages.clear();
    Titles.clear();
    Report = std::make_unique<TfrxReport>();
    Report->EngineOptions()->NewSilentMode = simSilent;
    Report->ShowProgress = false;
    Report->PrintOptions()->ShowDialog = false;
    Report->PrintOptions()->Printer = printed_pdf::Queue();
    // Three report pages (or Count), each one prepared page with its own title.
    for (int i = 1; i <= Count; ++i) {
      auto* page = new TfrxReportPage(Report.get());
      page->SetName("Page" + IntToStr(i));
      page->SetPaperSize(9);
      ReportPages.push_back(page);
      auto* band = new TfrxReportTitle(page);
      band->SetName("Title" + IntToStr(i));
      band->SetHeight(40);
      Titles.push_back(band);
      auto* memo = new TfrxMemoView(band);
      memo->SetName("Memo" + IntToStr(i));
      memo->SetBounds(0, 0, 400, 30);
      memo->SetTextUtf8("Printed page " + std::to_string(i));
      if (Shape) Shape(page);
    }
    ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
    ASSERT_EQ(Report->PreviewPages()->GetPageCount(), Count);
  }
  // Prints with the options as set and answers the page numbers read back
  // from each sheet of the PDF (0 for an empty sheet).
  std::vector<int> PrintAndReadBack(const std::string& stem) {
    std::string title = printed_pdf::UniqueTitle(stem);
    Report->ReportOptions()->Name = title;
    EXPECT_TRUE(Report->PreviewPages()->Print());
    std::string pdf = printed_pdf::WaitFor(title);
    EXPECT_FALSE(pdf.empty()) << "no PDF for job " << title;
    std::vector<int> sheets;
    for (const std::string& text : printed_pdf::PageTexts(pdf)) {
      size_t at = text.find("Printed page ");
      sheets.push_back(at == std::string::npos ? 0 : text[at + 13] - '0');
    }
    if (stem == "frx_print_all") printed_pdf::RenderPng(pdf, std::string(TOVANI_TEST_BINARY_DIR) + "/frx_print_page1");
    printed_pdf::Remove(pdf);
    return sheets;
  }
  std::unique_ptr<TfrxReport> Report;
  std::vector<TfrxReportPage*> ReportPages;
  std::vector<TfrxReportTitle*> Titles;
};

}  // namespace

TEST_F(PrintFixture, ThreePagesPrintedAndReadBack) {
  std::vector<int> copyNos;
  Report->OnPrintPage = [&](TfrxComponent*, Integer CopyNo) { copyNos.push_back(CopyNo); };
  EXPECT_EQ(PrintAndReadBack("frx_print_all"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(copyNos, (std::vector<int>{1, 1, 1}));
  // Printing is over: no copy number shows any more.
  EXPECT_EQ(static_cast<TfrxPreviewPages*>(Report->PreviewPages())->CopyNo, 0);
}

// Every sheet is laid out by the page printed on it, also where pages of
// several report pages follow each other again and again (two collated
// copies of three pages whose left margins differ).
TEST_F(PrintFixture, EachSheetTakesTheMarginsOfItsOwnPage) {
  const double margins[] = {10, 40, 25};   // millimetres
  Build([&](TfrxReportPage* p) { p->LeftMargin = margins[p->Name().back() - '1']; });
  Report->PrintOptions()->Copies = 2;
  Report->PrintOptions()->Collate = true;
  const std::string title = printed_pdf::UniqueTitle("frx_print_margins");
  Report->ReportOptions()->Name = title;
  ASSERT_TRUE(Report->PreviewPages()->Print());
  const std::string pdf = printed_pdf::WaitFor(title);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title;
  ASSERT_EQ(printed_pdf::PageCount(pdf), 6);
  std::vector<double> left;
  for (int sheet = 1; sheet <= 6; ++sheet) left.push_back(printed_pdf::FindWord(pdf, sheet, "Printed").XMin);
  printed_pdf::Remove(pdf);
  // The text moves with the margin: 72 / 25.4 points a millimetre.
  for (int sheet = 0; sheet < 6; ++sheet) {
    EXPECT_GT(left[size_t(sheet)], 0) << "sheet " << sheet + 1;
    EXPECT_NEAR(left[size_t(sheet)] - left[0], (margins[sheet % 3] - margins[0]) * 72 / 25.4, 2) << "sheet " << sheet + 1;
  }
}

TEST_F(PrintFixture, CopiesRangesOrderAndDuplexPadding) {
  struct Case {
    const char* Stem;
    Integer Copies;
    bool Collate;
    const char* PageNumbers;
    TfrxPrintPages Pages;
    bool Reverse;
    TfrxDuplexMode Duplex;
    std::vector<int> Sheets;
    std::vector<int> CopyNos;
  } cases[] = {
      {"frx_print_collate", 2, true, "", ppAll, false, dmNone, {1, 2, 3, 1, 2, 3}, {1, 1, 1, 2, 2, 2}},
      {"frx_print_odd", 1, true, "2-5", ppOdd, false, dmNone, {3}, {1}},
      {"frx_print_reverse", 1, true, "", ppAll, true, dmNone, {3, 2, 1}, {1, 1, 1}},
      {"frx_print_duplex", 2, true, "", ppAll, false, dmVertical, {1, 2, 3, 0, 1, 2, 3, 0}, {1, 1, 1, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    TfrxPrintOptions* o = Report->PrintOptions();
    o->Copies = c.Copies;
    o->Collate = c.Collate;
    o->PageNumbers = c.PageNumbers;
    o->PrintPages = c.Pages;
    o->Reverse = c.Reverse;
    for (TfrxReportPage* p : ReportPages) p->Duplex = c.Duplex;
    if (c.Duplex != dmNone) {
      ASSERT_TRUE(Report->PrepareReport());
    }
    std::vector<int> copyNos;
    Report->OnPrintPage = [&](TfrxComponent*, Integer CopyNo) { copyNos.push_back(CopyNo); };
    EXPECT_EQ(PrintAndReadBack(c.Stem), c.Sheets) << c.Stem;
    EXPECT_EQ(copyNos, c.CopyNos) << c.Stem;
  }
}

TEST_F(PrintFixture, ANewReportPrintsToTheDefaultPrinter) {
  // "预设", the printer a new report names, is the default printer (the
  // test set-up's queue).
  Report->PrintOptions()->Printer = TfrxPrintOptions().Printer;
  EXPECT_EQ(PrintAndReadBack("frx_print_default"), (std::vector<int>{1, 2, 3}));
}

TEST_F(PrintFixture, UncollatedCopiesAskThePrinterForEachPageOnce) {
  Report->PrintOptions()->Copies = 2;
  Report->PrintOptions()->Collate = false;
  std::vector<int> copyNos;
  Report->OnPrintPage = [&](TfrxComponent*, Integer CopyNo) { copyNos.push_back(CopyNo); };
  std::vector<int> sheets = PrintAndReadBack("frx_print_uncollated");
  EXPECT_EQ(copyNos, (std::vector<int>{1, 1, 1}));
  // The queue may or may not repeat the sheets itself; the pages come in order.
  ASSERT_GE(sheets.size(), 3u);
  EXPECT_EQ(sheets[0], 1);
  EXPECT_EQ(sheets[sheets.size() - 1], 3);
}

TEST_F(PrintFixture, APrinterThatIsNotThereShowsTheErrorAndFails) {
  Report->PrintOptions()->Printer = "No Such Printer 7";
  bool after = false;
  Report->OnAfterPrintReport = [&](TObject*) { after = true; };
  MessageBoxAnswer answer;
  EXPECT_FALSE(Report->PreviewPages()->Print());
  ASSERT_EQ(MessageBoxAnswer::Texts.size(), 1u);
  EXPECT_EQ(MessageBoxAnswer::Texts[0], "Printer selected is not valid");
  EXPECT_FALSE(after);
  // The options are the report's own again.
  EXPECT_EQ(Report->PrintOptions()->Printer, "No Such Printer 7");
}

// A queue installed while the program runs, after it read the printers,
// is printed to: printing reads the printers again. So it is while the
// program's temporary folder is missing (TMP naming a folder that is not
// there), and the printers listed before stay listed.
TEST_F(PrintFixture, AQueueAddedAfterThePrintersWereReadIsPrintedTo) {
  ASSERT_GE(frxGetPrinters()->IndexOfPrinter(printed_pdf::Queue()), 0);
  WCHAR tmp[MAX_PATH] = {};
  const DWORD tmpSize = GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
  for (const bool missingTemp : {false, true}) {
    SCOPED_TRACE(missingTemp ? "temporary folder missing" : "temporary folder there");
    // (Named to come before the test queue, which the spooler reads after it.)
    printed_pdf::AddedQueue added;
    ASSERT_TRUE(added.Added) << "lpadmin could not add the queue " << added.Name;
    if (missingTemp) SetEnvironmentVariableW(L"TMP", L"Z:\\nonexistent\\folder");
    Report->PrintOptions()->Printer = added.Name;
    MessageBoxAnswer answer;
    EXPECT_EQ(PrintAndReadBack("frx_print_added_queue"), (std::vector<int>{1, 2, 3}));
    SetEnvironmentVariableW(L"TMP", tmpSize ? tmp : nullptr);
    EXPECT_EQ(MessageBoxAnswer::Texts, std::vector<String>{});
    // The job went through that queue.
    EXPECT_NE(printed_pdf::Run("lpstat -W all -o " + added.Name + " 2>&1").find(added.Name + "-"), std::string::npos);
    EXPECT_GE(frxGetPrinters()->IndexOfPrinter(printed_pdf::Queue()), 0);
  }
}

namespace {
int Count(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}
}  // namespace

TEST_F(PrintFixture, SplitJoinAndScaleSheets) {
  TfrxPrintOptions* o = Report->PrintOptions();
  o->PrintOnSheet = 9;   // A4
  auto print = [&](const std::string& stem, std::vector<std::string>& sheets, std::string& pdfOut) {
    std::string title = printed_pdf::UniqueTitle(stem);
    Report->ReportOptions()->Name = title;
    ASSERT_TRUE(Report->PreviewPages()->Print());
    pdfOut = printed_pdf::WaitFor(title);
    ASSERT_FALSE(pdfOut.empty()) << "no PDF for job " << title;
    sheets = printed_pdf::PageTexts(pdfOut);
  };
  std::vector<std::string> sheets;
  std::string pdf;

  // An A3 landscape page split over two A4 sheets across; the right half
  // (and the 3 mm both sheets share) on the second.
  Build([](TfrxReportPage* p) {
    p->SetPaperSize(8);
    p->SetOrientation(poLandscape);
    if (p->Name() != "Page1") return;
    auto* right = new TfrxMemoView(static_cast<TfrxComponent*>(p->Objects()->Items(0)));
    right->SetName("RightHalf");
    right->SetBounds(330 * 3.7795, 0, 300, 30);
    right->SetTextUtf8("Right half");
  });
  o = Report->PrintOptions();
  o->PrintOnSheet = 9;
  o->PrintMode = pmSplit;
  o->PageNumbers = "1";
  print("frx_print_split", sheets, pdf);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(Count(sheets[0], "Printed page 1"), 1);
  EXPECT_EQ(Count(sheets[0], "Right half"), 0);
  EXPECT_EQ(Count(sheets[1], "Right half"), 1);
  printed_pdf::Remove(pdf);

  // The same page scaled onto one A4 sheet (turned like the page): the
  // text 330 mm across, beyond any A4 sheet, is drawn at 233 mm and shows.
  o->PrintMode = pmScale;
  print("frx_print_scale", sheets, pdf);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(Count(sheets[0], "Printed page 1"), 1);
  EXPECT_EQ(Count(sheets[0], "Right half"), 1);
  auto size = printed_pdf::PageSize(pdf);
  EXPECT_NEAR(std::min(size.first, size.second), 595, 2);
  EXPECT_NEAR(std::max(size.first, size.second), 842, 2);
  printed_pdf::Remove(pdf);

  // A6 pages joined four to an A4 sheet; two copies fill neighbouring cells.
  Build([](TfrxReportPage* p) {
    p->SetPaperWidth(105);
    p->SetPaperHeight(148);
  });
  o = Report->PrintOptions();
  o->PrintOnSheet = 9;
  o->PrintMode = pmJoin;
  o->PageNumbers = "";
  o->Copies = 2;
  print("frx_print_join", sheets, pdf);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(Count(sheets[0], "Printed page 1"), 2);
  EXPECT_EQ(Count(sheets[0], "Printed page 2"), 2);
  EXPECT_EQ(Count(sheets[1], "Printed page 3"), 2);
  printed_pdf::RenderPng(pdf, std::string(TOVANI_TEST_BINARY_DIR) + "/frx_print_join_sheet1");
  printed_pdf::Remove(pdf);
}

namespace {
// Characters below the blank (other than line and page ends) in a PDF's text.
std::vector<int> ControlCharacters(const std::string& text) {
  std::vector<int> found;
  for (unsigned char c : text)
    if (c < 0x20 && c != '\n' && c != '\f' && c != '\r') found.push_back(c);
  return found;
}
}  // namespace

// What the text of memos holds is what the PDF's text holds: a tab prints as
// white space, a character beyond the BMP as one glyph (the font's box when
// it has none), and neither leaves a control character behind; rows drawn
// with the font's own advances and without clipping read back whole.
TEST_F(PrintFixture, TabsAndCharactersBeyondTheBmpReadBackAsPrinted) {
  Build([](TfrxReportPage* p) {
    if (p->Name() != "Page1") return;
    auto* band = static_cast<TfrxComponent*>(p->Objects()->Items(0));
    auto* tab = new TfrxMemoView(band);
    tab->SetName("TabMemo");
    tab->SetBounds(0, 40, 400, 20);
    tab->SetText(u"Left\tRight");
    auto* wide = new TfrxMemoView(band);
    wide->SetName("WideMemo");
    wide->SetBounds(0, 70, 400, 20);
    wide->SetText(u"Wide \U00020000 and \U0001F600 end 订单");
    auto* right = new TfrxMemoView(band);
    right->SetName("RightMemo");
    right->SetBounds(0, 100, 300, 20);
    right->HAlign = haRight;
    right->SetText(u"Right aligned 合计 12345.67");
  });
  Report->PrintOptions()->PageNumbers = "1";
  std::string title = printed_pdf::UniqueTitle("frx_print_controls");
  Report->ReportOptions()->Name = title;
  ASSERT_TRUE(Report->PreviewPages()->Print());
  std::string pdf = printed_pdf::WaitFor(title);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title;
  std::vector<std::string> sheets = printed_pdf::PageTexts(pdf);
  printed_pdf::RenderPng(pdf, std::string(TOVANI_TEST_BINARY_DIR) + "/frx_print_controls", 1, 100);
  printed_pdf::Remove(pdf);
  ASSERT_EQ(sheets.size(), 1u);
  const std::string& text = sheets[0];
  EXPECT_EQ(ControlCharacters(text), std::vector<int>{}) << text;
  const size_t left = text.find("Left"), right = text.find("Right", left);
  ASSERT_NE(left, std::string::npos) << text;
  ASSERT_NE(right, std::string::npos) << text;
  EXPECT_GT(right, left + 4);
  EXPECT_EQ(text.substr(left + 4, right - left - 4).find_first_not_of(' '), std::string::npos) << text;
  // Each of the two characters reads back as itself or as one replacement
  // character for the box drawn in its place.
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(Count(text, "\xF0\xA0\x80\x80") + Count(text, "\xF0\x9F\x98\x80") + Count(text, replacement), 2) << text;
  EXPECT_NE(text.find("end 订单"), std::string::npos) << text;
  EXPECT_NE(text.find("Printed page 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Right aligned 合计 12345.67"), std::string::npos) << text;
}

namespace {
// The pixels of a PDF's page (the first unless told) rendered at 72 dpi
// (one a point), row by row.
struct Rgb {
  int R = -1, G = -1, B = -1;
};
std::vector<Rgb> PagePixels(const std::string& pdf, int& Width, int& Height, int Dpi = 72, int Page = 1) {
  const std::string page = std::to_string(Page);
  const std::string ppm = printed_pdf::Run("pdftoppm -singlefile -f " + page + " -l " + page + " -r " +
                                           std::to_string(Dpi) + " " + printed_pdf::Quote(pdf));
  std::vector<Rgb> pixels;
  int maxval = 0, used = 0;
  if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &Width, &Height, &maxval, &used) != 3 || maxval != 255) return pixels;
  const size_t at = size_t(used) + 1;
  if (ppm.size() < at + size_t(Width) * size_t(Height) * 3) return pixels;
  for (size_t i = 0; i < size_t(Width) * size_t(Height); ++i)
    pixels.push_back({static_cast<unsigned char>(ppm[at + 3 * i]), static_cast<unsigned char>(ppm[at + 3 * i + 1]),
                      static_cast<unsigned char>(ppm[at + 3 * i + 2])});
  return pixels;
}
std::string WithoutBlanks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\f' && c != '\r') r += c;
  return r;
}
}  // namespace

// Report text on the PostScript printer: more different characters on a
// page than one font's 255 codes read back whole and in order; bold red
// text is red where it reads back; underlined text lands where the same
// text without lines does; sizes stay apart.
TEST_F(PrintFixture, StylesColoursAndManyCharactersReadBackAsPrinted) {
  std::u16string many;
  for (char16_t k = 0; k < 400; ++k) many += char16_t(0x4E00 + k * 7);
  Build([&](TfrxReportPage* p) {
    if (p->Name() != "Page1") return;
    auto* band = static_cast<TfrxComponent*>(p->Objects()->Items(0));
    band->SetHeight(900);
    auto add = [&](const char* name, double top, double height, const std::u16string& text) {
      auto* m = new TfrxMemoView(band);
      m->SetName(name);
      m->SetBounds(0, top, 700, height);
      m->SetText(text);
      return m;
    };
    add("Ours", 40, 20, u"Mark1 位置 0123");
    add("System", 70, 20, u"Mark2 位置 0123")->Font()->SetStyle({fsUnderline});
    TfrxMemoView* red = add("Red", 100, 40, u"Redtext 红色\r\nRedsecond");
    red->Font()->SetStyle({fsBold});
    red->Font()->SetColor(clRed);
    add("Big", 140, 40, u"Bigtext 大")->Font()->SetSize(24);
    add("Many", 200, 600, many)->WordWrap = true;
    // Black text after a blue frame the printer's driver draws.
    TfrxMemoView* framed = add("Framed", 815, 30, u"Framed");
    framed->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    framed->Frame()->SetColor(clBlue);
    add("AfterFrame", 860, 30, u"Afterframe");
  });
  Report->PrintOptions()->PageNumbers = "1";
  std::string title = printed_pdf::UniqueTitle("frx_print_styles");
  Report->ReportOptions()->Name = title;
  ASSERT_TRUE(Report->PreviewPages()->Print());
  std::string pdf = printed_pdf::WaitFor(title);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title;
  printed_pdf::RenderPng(pdf, std::string(TOVANI_TEST_BINARY_DIR) + "/frx_print_styles", 1, 100);
  std::vector<std::string> sheets = printed_pdf::PageTexts(pdf);
  ASSERT_EQ(sheets.size(), 1u);
  const std::string text = WithoutBlanks(sheets[0]);
  EXPECT_NE(text.find(Utf16ToUtf8(many)), std::string::npos) << sheets[0];
  for (const char* s : {"Mark1位置0123", "Mark2位置0123", "Redtext红色", "Redsecond", "Bigtext大", "Afterframe"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << sheets[0];

  const printed_pdf::WordBox ours = printed_pdf::FindWord(pdf, 1, "Mark1");
  const printed_pdf::WordBox system = printed_pdf::FindWord(pdf, 1, "Mark2");
  const printed_pdf::WordBox big = printed_pdf::FindWord(pdf, 1, "Bigtext");
  const printed_pdf::WordBox red = printed_pdf::FindWord(pdf, 1, "Redtext");
  EXPECT_NEAR(ours.XMin, system.XMin, 0.5);
  EXPECT_NEAR(ours.XMax, system.XMax, 0.5);
  // 30 report units (0.75 points each) apart, as the memos are.
  EXPECT_NEAR(system.YMin - ours.YMin, 22.5, 0.5);
  EXPECT_GT(big.YMax - big.YMin, 2 * (ours.YMax - ours.YMin));

  int w = 0, h = 0;
  std::vector<Rgb> pixels = PagePixels(pdf, w, h);
  ASSERT_EQ(pixels.size(), size_t(w) * size_t(h));
  // Both lines of the red memo are red, and the text after it is black
  // again, also after the driver's blue frame.
  const printed_pdf::WordBox red2 = printed_pdf::FindWord(pdf, 1, "Redsecond");
  const printed_pdf::WordBox after = printed_pdf::FindWord(pdf, 1, "Afterframe");
  struct {
    printed_pdf::WordBox Box;
    bool Red;
  } words[] = {{red, true}, {red2, true}, {big, false}, {after, false}};
  for (const auto& word : words) {
    const printed_pdf::WordBox& box = word.Box;
    int redPixels = 0, blackPixels = 0, otherInk = 0;
    for (int y = int(box.YMin); y <= int(box.YMax) && y < h; ++y)
      for (int x = int(box.XMin); x <= int(box.XMax) && x < w; ++x) {
        const Rgb& c = pixels[size_t(y) * size_t(w) + size_t(x)];
        if (c.R > 180 && c.G < 120 && c.B < 120) ++redPixels;
        else if (c.R < 120 && c.G < 120 && c.B < 120) ++blackPixels;
        else if (c.R < 120) ++otherInk;
      }
    const bool wantRed = word.Red;
    EXPECT_GT(wantRed ? redPixels : blackPixels, 20) << box.XMin << "," << box.YMin;
    EXPECT_EQ(wantRed ? blackPixels + otherInk : redPixels + otherInk, 0) << box.XMin << "," << box.YMin;
  }
  printed_pdf::Remove(pdf);
}

// Printing right after the preview prints the pages the preview built, not
// pages built anew, and each collated copy still shows its own name: the
// preview's drawing (copy 0) leaves the copy-name macro in the kept pages.
TEST_F(PrintFixture, PagesBuiltForThePreviewArePrintedWithEachCopysName) {
  Build([](TfrxReportPage* p) {
    auto* m = new TfrxMemoView(static_cast<TfrxComponent*>(p->Objects()->Items(0)));
    m->SetName("Copy" + p->Name());
    m->SetBounds(0, 40, 300, 20);
    m->SetTextUtf8("份 [COPYNAME#] 份");
  });
  frxGlobalVariables()->SetVariables("CopyName1", Variant(String("正本")));
  frxGlobalVariables()->SetVariables("CopyName2", Variant(String("副本")));
  auto* pages = static_cast<TfrxPreviewPages*>(Report->PreviewPages());
  TBitmap screen(200, 280);
  for (Integer i = 0; i < 3; ++i) pages->DrawPage(i, screen.Canvas(), 0.25, 0.25, 0, 0);
  TfrxComponent* previewed = pages->GetPage(0);
  Report->PrintOptions()->Copies = 2;
  Report->PrintOptions()->Collate = true;
  std::string title = printed_pdf::UniqueTitle("frx_print_copynames");
  Report->ReportOptions()->Name = title;
  ASSERT_TRUE(pages->Print());
  std::string pdf = printed_pdf::WaitFor(title);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title;
  std::vector<std::string> sheets = printed_pdf::PageTexts(pdf);
  printed_pdf::Remove(pdf);
  ASSERT_EQ(sheets.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NE(sheets[i].find(i < 3 ? "份 正本 份" : "份 副本 份"), std::string::npos) << i << ": " << sheets[i];
    EXPECT_NE(sheets[i].find("Printed page " + std::to_string(i % 3 + 1)), std::string::npos) << sheets[i];
  }
  EXPECT_EQ(pages->GetPage(0), previewed);
  frxGlobalVariables()->Clear();
}

namespace {
// Prints the report as it is set and answers the text of each sheet of its PDF.
std::vector<std::string> PrintSheets(TfrxReport* Report, const std::string& Stem) {
  std::string title = printed_pdf::UniqueTitle(Stem);
  Report->ReportOptions()->Name = title;
  EXPECT_TRUE(Report->PreviewPages()->Print());
  std::string pdf = printed_pdf::WaitFor(title);
  EXPECT_FALSE(pdf.empty()) << "no PDF for job " << title;
  std::vector<std::string> sheets = printed_pdf::PageTexts(pdf);
  printed_pdf::Remove(pdf);
  return sheets;
}
}  // namespace

// Text of size 0 or less prints nothing, and the pages after it print: a
// memo of size 0 used to end the printer's job at its page.
TEST_F(PrintFixture, TextOfNoSizePrintsNothingAndThePagesAfterItPrint) {
  Build([](TfrxReportPage* p) {
    if (p->Name() != "Page1") return;
    auto* band = static_cast<TfrxComponent*>(p->Objects()->Items(0));
    band->SetHeight(120);
    Integer i = 0;
    for (Integer size : {0, -8}) {
      auto* m = new TfrxMemoView(band);
      m->SetName("NoSize" + IntToStr(++i));
      m->SetBounds(0, 10 + 30 * i, 400, 20);
      m->SetText(u"Sizeless 无大小");
      m->Font()->SetSize(size);
    }
  });
  std::vector<std::string> sheets = PrintSheets(Report.get(), "frx_print_nosize");
  ASSERT_EQ(sheets.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE(sheets[i].find("Printed page " + std::to_string(i + 1)), std::string::npos) << sheets[i];
    EXPECT_EQ(sheets[i].find("Sizeless"), std::string::npos) << sheets[i];
  }
}

// The PDF of a printed report is titled with the report's Chinese name.
TEST_F(PrintFixture, ThePrintedDocumentIsTitledWithTheReportsName) {
  Report->PrintOptions()->PageNumbers = "1";
  const std::string title = "销售单" + std::to_string(getpid()) + "_" + std::to_string(time(nullptr) % 100000);
  Report->ReportOptions()->Name = title;
  ASSERT_TRUE(Report->PreviewPages()->Print());
  std::string pdf = printed_pdf::WaitForTitled(title);
  ASSERT_FALSE(pdf.empty()) << "no PDF titled " << title;
  std::vector<std::string> sheets = printed_pdf::PageTexts(pdf);
  printed_pdf::Remove(pdf);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_NE(sheets[0].find("Printed page 1"), std::string::npos) << sheets[0];
}

namespace {
// Whether some row of the box (points, widened by Below points downwards)
// holds one unbroken stretch of ink at least nine tenths of the box wide: a
// line drawn under or through a word, which its letters alone never make.
bool LineAcross(const std::vector<Rgb>& Pixels, int W, int H, const printed_pdf::WordBox& Box, double Below,
                int Dpi) {
  const double k = Dpi / 72.0;
  const int x0 = int(Box.XMin * k), x1 = int(Box.XMax * k), y0 = int(Box.YMin * k), y1 = int((Box.YMax + Below) * k);
  for (int y = std::max(y0, 0); y <= y1 && y < H; ++y) {
    int run = 0, best = 0;
    for (int x = std::max(x0, 0); x <= x1 && x < W; ++x) {
      const Rgb& c = Pixels[size_t(y) * size_t(W) + size_t(x)];
      run = c.R < 160 && c.G < 160 && c.B < 160 ? run + 1 : 0;
      best = std::max(best, run);
    }
    if (best >= (x1 - x0) * 9 / 10) return true;
  }
  return false;
}
}  // namespace

// Text after a memo of only a control character keeps its characters in
// the PDF, and so does underlined, struck-out and turned text and text in
// a face that lacks its characters; the lines are drawn across the words.
TEST_F(PrintFixture, StyledTextAfterAControlCharacterReadsBackWithItsLines) {
  Build([](TfrxReportPage* p) {
    if (p->Name() != "Page1") return;
    auto* band = static_cast<TfrxComponent*>(p->Objects()->Items(0));
    band->SetHeight(400);
    auto add = [&](const char* name, double top, const std::u16string& text) {
      auto* m = new TfrxMemoView(band);
      m->SetName(name);
      m->SetBounds(0, top, 500, 24);
      m->SetText(text);
      m->Font()->SetSize(14);
      return m;
    };
    add("Control", 40, u"\u0085");
    add("Under", 80, u"Underlined 下划线")->Font()->SetStyle({fsUnderline});
    add("Struck", 120, u"Struckout 删除线")->Font()->SetStyle({fsStrikeOut});
    add("Wide", 160, u"ＡＢＣ１２３ 全角")->Font()->SetName("DejaVu Sans");
    TfrxMemoView* turned = add("Turned", 200, u"Turned 转");
    turned->SetBounds(600, 40, 30, 200);
    turned->SetRotation(90);
  });
  Report->PrintOptions()->PageNumbers = "1";
  std::string title = printed_pdf::UniqueTitle("frx_print_lines");
  Report->ReportOptions()->Name = title;
  ASSERT_TRUE(Report->PreviewPages()->Print());
  std::string pdf = printed_pdf::WaitFor(title);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title;
  printed_pdf::RenderPng(pdf, std::string(TOVANI_TEST_BINARY_DIR) + "/frx_print_lines", 1, 100);
  std::vector<std::string> sheets = printed_pdf::PageTexts(pdf);
  ASSERT_EQ(sheets.size(), 1u);
  const std::string text = WithoutBlanks(sheets[0]);
  for (const char* s : {"Underlined下划线", "Struckout删除线", "ＡＢＣ１２３全角", "Turned"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << sheets[0];
  EXPECT_NE(text.find("转"), std::string::npos) << sheets[0];
  int w = 0, h = 0;
  std::vector<Rgb> pixels = PagePixels(pdf, w, h, 150);
  ASSERT_EQ(pixels.size(), size_t(w) * size_t(h));
  const printed_pdf::WordBox under = printed_pdf::FindWord(pdf, 1, "Underlined");
  const printed_pdf::WordBox struck = printed_pdf::FindWord(pdf, 1, "Struckout");
  ASSERT_GT(under.XMax, under.XMin) << sheets[0];
  ASSERT_GT(struck.XMax, struck.XMin) << sheets[0];
  EXPECT_TRUE(LineAcross(pixels, w, h, under, 3, 150));
  EXPECT_TRUE(LineAcross(pixels, w, h, struck, 0, 150));
  // The plain word above has no line.
  EXPECT_FALSE(LineAcross(pixels, w, h, printed_pdf::FindWord(pdf, 1, "Printed"), 3, 150));
  printed_pdf::Remove(pdf);
}

namespace {
// The test queue prints to a file for as long as this lives.
struct TQueueToFile {
  TfrxCustomPrinter* Printer = nullptr;
  explicit TQueueToFile(const String& File) {
    TfrxPrinters* list = frxGetPrinters();
    const Integer index = list->IndexOfPrinter(printed_pdf::Queue());
    if (index >= 0) Printer = list->GetPrinter(index);
    if (Printer) Printer->SetFileName(File);
  }
  ~TQueueToFile() {
    if (Printer) Printer->SetFileName("");
  }
};
}  // namespace

// A job the spooler cannot deliver (its output file lies on a full disk)
// is reported to the user as not printed, and Print fails.
TEST_F(PrintFixture, AJobTheSpoolerCannotDeliverIsReportedAsNotPrinted) {
  TQueueToFile toFile("Z:\\dev\\full");
  ASSERT_NE(toFile.Printer, nullptr);
  MessageBoxAnswer answer;
  EXPECT_FALSE(Report->PreviewPages()->Print());
  ASSERT_EQ(MessageBoxAnswer::Texts.size(), 1u);
  EXPECT_EQ(MessageBoxAnswer::Texts[0], "打印失败：打印机、打印驱动程序或打印服务报告了错误，文档没有完整打印。");
}

// Printing to a file writes the whole job there, the printer's PostScript,
// pages of another paper and orientation among them.
TEST_F(PrintFixture, PrintingToAFileWritesThePagesThere) {
  Build([](TfrxReportPage* p) {
    if (p->Name() == "Page2") p->SetOrientation(poLandscape);
    if (p->Name() == "Page3") p->SetPaperSize(11);   // A5
  });
  printed_pdf::TempFolder folder;
  ASSERT_FALSE(folder.Unix.empty());
  TQueueToFile toFile(folder.Windows("job.prn"));
  ASSERT_NE(toFile.Printer, nullptr);
  Report->ReportOptions()->Name = printed_pdf::UniqueTitle("frx_print_file");
  MessageBoxAnswer answer;
  EXPECT_TRUE(Report->PreviewPages()->Print());
  EXPECT_TRUE(MessageBoxAnswer::Texts.empty());
  std::vector<std::string> sheets = printed_pdf::PostScriptPageTexts(folder.Unix + "/job.prn");
  ASSERT_EQ(sheets.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_NE(sheets[i].find("Printed page " + std::to_string(i + 1)), std::string::npos) << sheets[i];
}

// A job whose file cannot be written when it ends (another program put a
// folder in its place while the pages were printed) is reported as not
// printed.
TEST_F(PrintFixture, AFileThatCannotBeWrittenIsReportedAsNotPrinted) {
  printed_pdf::TempFolder folder;
  ASSERT_FALSE(folder.Unix.empty());
  TQueueToFile toFile(folder.Windows("job.prn"));
  ASSERT_NE(toFile.Printer, nullptr);
  const std::string file = folder.Unix + "/job.prn";
  Integer pages = 0;
  Report->OnPrintPage = [&](TfrxComponent*, Integer) {
    if (++pages == 3) {
      unlink(file.c_str());
      mkdir(file.c_str(), 0700);
    }
  };
  MessageBoxAnswer answer;
  EXPECT_FALSE(Report->PreviewPages()->Print());
  EXPECT_EQ(pages, 3);
  ASSERT_EQ(MessageBoxAnswer::Texts.size(), 1u);
  EXPECT_EQ(MessageBoxAnswer::Texts[0], "打印失败：打印机、打印驱动程序或打印服务报告了错误，文档没有完整打印。");
}

namespace {
// A list of Rows rows of Chinese and Latin text over about Rows / 45 pages,
// built in place of the fixture's three pages.
void BuildLongList(std::unique_ptr<TfrxReport>& Report, Integer Rows) {
  Report = std::make_unique<TfrxReport>();
  Report->EngineOptions()->NewSilentMode = simSilent;
  Report->ShowProgress = false;
  Report->PrintOptions()->ShowDialog = false;
  Report->PrintOptions()->Printer = printed_pdf::Queue();
  auto* page = new TfrxReportPage(Report.get());
  page->SetName("Page1");
  page->SetPaperSize(9);
  auto* band = new TfrxMasterData(page);
  band->SetName("Rows");
  band->SetBounds(0, 20, 700, 20);
  band->SetRowCount(Rows);
  auto* memo = new TfrxMemoView(band);
  memo->SetName("Row");
  memo->SetBounds(0, 0, 600, 18);
  memo->SetTextUtf8("行[Line] 华东文具贸易 Order [Line] 上海市浦东新区");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
}

// A PostScript job cut at its page comments: the header before the first
// page, each page, and the trailer after the last.
struct TDscJob {
  std::string Header, Trailer;
  std::vector<std::string> Pages;
  explicit TDscJob(const std::string& Job) {
    size_t at = Job.find("\n%%Page:");
    Header = Job.substr(0, at == std::string::npos ? Job.size() : at + 1);
    while (at != std::string::npos) {
      const size_t next = Job.find("\n%%Page:", at + 1);
      const size_t trailer = Job.find("\n%%Trailer", at + 1);
      const size_t end = std::min(next, trailer);
      Pages.push_back(Job.substr(at + 1, end == std::string::npos ? std::string::npos : end - at));
      if (next == std::string::npos || trailer < next) {
        if (trailer != std::string::npos) Trailer = Job.substr(trailer + 1);
        break;
      }
      at = next;
    }
  }
};

std::string LoadText(const std::string& Path) {
  return printed_pdf::Run("cat " + printed_pdf::Quote(Path));
}
void SaveText(const std::string& Path, const std::string& Text) {
  if (FILE* f = fopen(Path.c_str(), "wb")) {
    fwrite(Text.data(), 1, Text.size(), f);
    fclose(f);
  }
}
}  // namespace

// A long job printed to a file reads back whole, and each of its pages
// taken out alone by the page comments (as a spooler printing some pages,
// or the pages in another order, takes them) prints the same text as in the
// whole job. Where the job's pages can wait in a temporary file, the fonts
// are defined once in the job's setup and no page defines any; where they
// cannot (no temporary folder), every page defines its own.
TEST_F(PrintFixture, EachPageOfALongJobPrintsAlone) {
  BuildLongList(Report, 2000);
  const Integer pageCount = Report->PreviewPages()->GetPageCount();
  ASSERT_GE(pageCount, 30);
  printed_pdf::TempFolder folder;
  ASSERT_FALSE(folder.Unix.empty());
  WCHAR tmp[MAX_PATH] = {};
  const DWORD tmpSize = GetEnvironmentVariableW(L"TMP", tmp, MAX_PATH);
  struct {
    const char* Name;
    bool TempFolder;
  } cases[] = {{"setup", true}, {"pages", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!c.TempFolder) SetEnvironmentVariableW(L"TMP", L"Z:\\nonexistent\\folder");
    TQueueToFile toFile(folder.Windows(std::string(c.Name) + ".prn"));
    ASSERT_NE(toFile.Printer, nullptr);
    MessageBoxAnswer answer;
    EXPECT_TRUE(Report->PreviewPages()->Print());
    SetEnvironmentVariableW(L"TMP", tmpSize ? tmp : nullptr);
    EXPECT_EQ(MessageBoxAnswer::Texts, std::vector<String>{});
    const std::string file = folder.Unix + "/" + c.Name + ".prn";
    const std::vector<std::string> whole = printed_pdf::PostScriptPageTexts(file);
    ASSERT_EQ(whole.size(), size_t(pageCount));
    EXPECT_NE(whole.back().find("行2000 华东文具贸易 Order 2000 上海市浦东新区"), std::string::npos) << whole.back();
    const TDscJob job(LoadText(file));
    ASSERT_EQ(job.Pages.size(), size_t(pageCount));
    size_t pagesDefining = 0;
    for (const std::string& p : job.Pages) pagesDefining += p.find("definefont") != std::string::npos;
    if (c.TempFolder) {
      EXPECT_EQ(pagesDefining, 0u);
      EXPECT_NE(job.Header.find("definefont"), std::string::npos);
    } else {
      EXPECT_EQ(pagesDefining, job.Pages.size());
    }
    for (size_t k : {size_t(1), job.Pages.size() / 2, job.Pages.size() - 1}) {
      const std::string alone = folder.Unix + "/alone.ps";
      SaveText(alone, job.Header + job.Pages[k] + job.Trailer);
      const std::vector<std::string> text = printed_pdf::PostScriptPageTexts(alone);
      ASSERT_EQ(text.size(), 1u) << "page " << k + 1;
      EXPECT_NE(text[0].find("华东文具贸易"), std::string::npos) << "page " << k + 1 << ": " << text[0];
      EXPECT_EQ(text[0], whole[k]) << "page " << k + 1;
    }
  }
}

namespace {
// The queue's files of the job titled Title, removed.
std::vector<std::string> QueuedFiles(const std::string& Title) {
  std::vector<std::string> found;
  if (DIR* d = opendir(printed_pdf::Folder().c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).compare(0, Title.size(), Title) == 0) found.push_back(e->d_name);
    closedir(d);
  }
  for (const std::string& f : found) printed_pdf::Remove(printed_pdf::Folder() + "/" + f);
  return found;
}
}  // namespace

// A job whose pages cannot be kept in their temporary file (the disk takes
// no more) is reported as not printed, and nothing of it is handed on as if
// it were whole; the same job prints whole once the disk takes it.
TEST_F(PrintFixture, PagesThatCannotWaitInTheirTemporaryFileFailTheJob) {
  BuildLongList(Report, 4000);
  const Integer count = Report->PreviewPages()->GetPageCount();
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Files of this process stop growing at 64 KB (the write fails instead of
  // ending the process) while the pages are drawn (over a megabyte, so that
  // the temporary file takes some of them meanwhile); the limit is gone again
  // before the last page, when the job would be handed to the spooler.
  void (*oldSignal)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Integer pages = 0;
  Report->OnPrintPage = [&](TfrxComponent*, Integer) {
    if (++pages == count) setrlimit(RLIMIT_FSIZE, &old);
  };
  std::string title = printed_pdf::UniqueTitle("frx_print_tempfull");
  Report->ReportOptions()->Name = title;
  bool printed = false;
  {
    MessageBoxAnswer answer;
    printed = Report->PreviewPages()->Print();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldSignal);
    ASSERT_EQ(MessageBoxAnswer::Texts.size(), 1u);
    EXPECT_EQ(MessageBoxAnswer::Texts[0], "打印失败：打印机、打印驱动程序或打印服务报告了错误，文档没有完整打印。");
  }
  EXPECT_FALSE(printed);
  const std::string failed = title;
  title = printed_pdf::UniqueTitle("frx_print_tempfull");
  Report->ReportOptions()->Name = title;
  ASSERT_TRUE(Report->PreviewPages()->Print());
  const std::string pdf = printed_pdf::WaitFor(title, 120);
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(printed_pdf::PageCount(pdf), count);
  printed_pdf::Remove(pdf);
  // The failed job was not handed on: the queue, which takes jobs in turn,
  // made nothing of it before the job after it.
  EXPECT_EQ(QueuedFiles(failed), std::vector<std::string>());
}

// Pages of different paper in one job each come out on their own paper
// and in their own orientation, whole: the text in the far corner of a
// landscape page after a smaller portrait one, and the other way round,
// also on papers of a size of their own (code 256), turned or not, and
// between them on a paper of the driver's.
TEST_F(PrintFixture, EachPageComesOutOnItsOwnPaper) {
  struct Paper {
    Integer Size;   // paper code: 9 A4, 11 A5, 256 the size below
    TPrinterOrientation Orientation;
    double Width, Height;   // millimetres, as the page is shown
    double Margin = 10;     // millimetres on each side
  };
  const Paper a5{11, poPortrait, 148, 210}, a4Landscape{9, poLandscape, 297, 210}, a4{9, poPortrait, 210, 297};
  const Paper card{256, poPortrait, 100, 150}, strip{256, poLandscape, 300, 120}, label{256, poPortrait, 20, 20, 2};
  const std::vector<Paper> jobs[] = {{a5, a4Landscape, a4}, {a4Landscape, a5, a4}, {card, strip, a4Landscape, label}};
  const double pt = 72 / 25.4;
  for (const std::vector<Paper>& job : jobs) {
    Build(
        [&](TfrxReportPage* p) {
          const Paper& paper = job[size_t(p->Name().back() - '1')];
          p->SetOrientation(paper.Orientation);
          if (paper.Size == 256) {
            p->SetPaperWidth(paper.Width);
            p->SetPaperHeight(paper.Height);
          } else {
            p->SetPaperSize(paper.Size);
          }
          p->LeftMargin = p->RightMargin = p->TopMargin = p->BottomMargin = paper.Margin;
          // A footer whose text ends at the printable area's right edge.
          auto* footer = new TfrxPageFooter(p);
          footer->SetName("Footer" + p->Name());
          footer->SetHeight(20);
          auto* corner = new TfrxMemoView(footer);
          corner->SetName("Corner" + p->Name());
          const Extended width = (p->PaperWidth() - p->LeftMargin - p->RightMargin) * 3.7795;
          corner->SetBounds(std::max<Extended>(width - 200, 0), 0, std::min<Extended>(width, 200), 20);
          corner->HAlign = haRight;
          corner->SetTextUtf8(p->Name());
        },
        Integer(job.size()));
    const std::string title = printed_pdf::UniqueTitle("frx_print_papers");
    Report->ReportOptions()->Name = title;
    ASSERT_TRUE(Report->PreviewPages()->Print());
    const std::string pdf = printed_pdf::WaitFor(title);
    ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title;
    const std::vector<std::string> sheets = printed_pdf::PageTexts(pdf);
    ASSERT_EQ(sheets.size(), job.size());
    for (size_t i = 0; i < job.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      const Paper& paper = job[i];
      const double width = paper.Width * pt, height = paper.Height * pt;
      const auto size = printed_pdf::ShownPageSize(pdf, int(i) + 1);
      EXPECT_NEAR(size.first, width, 2);
      EXPECT_NEAR(size.second, height, 2);
      if (paper.Width >= 50)
        EXPECT_NE(sheets[i].find("Printed page " + std::to_string(i + 1)), std::string::npos) << sheets[i];
      // The corner text reads across the page and ends at its right margin,
      // near the bottom.
      const printed_pdf::WordBox corner = printed_pdf::FindWord(pdf, int(i) + 1, "Page" + std::to_string(i + 1));
      EXPECT_NEAR(corner.XMax, width - paper.Margin * pt, 8);
      EXPECT_GT(corner.YMin, height - (paper.Margin + 20) * pt);
      EXPECT_LT(corner.YMax, height);
      EXPECT_LT(corner.YMax - corner.YMin, corner.XMax - corner.XMin);
    }
    printed_pdf::Remove(pdf);
  }
}

// A memo holding the page count in several places shows it in each; drawing
// a page for printing leaves its text as it was prepared, so a second print,
// the second of two collated copies and the pages the preview keeps all
// show the same text.
TEST_F(PrintFixture, EveryPrintAndCopyShowsThePageCountWherever) {
  Build([](TfrxReportPage* p) {
    auto* m = new TfrxMemoView(static_cast<TfrxComponent*>(p->Objects()->Items(0)));
    m->SetName("Count" + p->Name());
    m->SetBounds(0, 40, 600, 20);
    m->SetTextUtf8("第 [Page#] 页 共 [TotalPages#] 页 Page [Page#] of [TotalPages#]");
  });
  auto* pages = static_cast<TfrxPreviewPages*>(Report->PreviewPages());
  Report->PrintOptions()->Copies = 2;
  Report->PrintOptions()->Collate = true;
  for (int print = 1; print <= 2; ++print) {
    SCOPED_TRACE("print " + std::to_string(print));
    // The second print comes after the preview showed the pages.
    TBitmap screen(200, 280);
    if (print == 2)
      for (Integer i = 0; i < 3; ++i) pages->DrawPage(i, screen.Canvas(), 0.25, 0.25, 0, 0);
    const std::vector<std::string> sheets = PrintSheets(Report.get(), "frx_print_totals");
    ASSERT_EQ(sheets.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      const std::string n = std::to_string(i % 3 + 1);
      EXPECT_NE(WithoutBlanks(sheets[i]).find("第" + n + "页共3页Page" + n + "of3"), std::string::npos) << sheets[i];
    }
  }
  auto* memo = dynamic_cast<TfrxCustomMemoView*>(pages->GetPage(0)->FindObject("CountPage1"));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->TextUtf8(), "第 1 页 共 [TotalPages#] 页 Page 1 of [TotalPages#]");
}

// With mirrored margins the page's frame stands 5 mm around the printable
// area on every page: on the second page its left line is the narrow
// margin's width from the paper's edge, left of the text, and its right
// line is on the sheet.
TEST_F(PrintFixture, AMirroredPagesFrameStandsAroundItsText) {
  Build([](TfrxReportPage* p) {
    p->MirrorMargins = true;
    p->LeftMargin = 40;
    p->RightMargin = 5;
    p->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
    p->Frame()->SetWidth(2);
  });
  const std::string title = printed_pdf::UniqueTitle("frx_print_mirror");
  Report->ReportOptions()->Name = title;
  ASSERT_TRUE(Report->PreviewPages()->Print());
  const std::string pdf = printed_pdf::WaitFor(title);
  ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title;
  const double mm = 72 / 25.4;
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const double left = page == 1 ? 40 : 5, right = page == 1 ? 5 : 40;
    int w = 0, h = 0;
    const std::vector<Rgb> pixels = PagePixels(pdf, w, h, 72, page);
    ASSERT_EQ(pixels.size(), size_t(w) * size_t(h));
    // The dark columns of the row at half the page's height.
    std::vector<int> ink;
    for (int x = 0; x < w; ++x) {
      const Rgb& c = pixels[size_t(h / 2) * size_t(w) + size_t(x)];
      if (c.R < 128 && c.G < 128 && c.B < 128) ink.push_back(x);
    }
    ASSERT_FALSE(ink.empty());
    EXPECT_NEAR(ink.front(), left * mm, 3);
    EXPECT_NEAR(ink.back(), w - right * mm, 3);
    EXPECT_GT(printed_pdf::FindWord(pdf, page, "Printed").XMin, ink.front());
  }
  printed_pdf::Remove(pdf);
}

// A job broken off by the user before its end never reaches the queue (the
// queue takes jobs in turn: once the next job's PDF is there, the broken
// job would have been too).
TEST_F(PrintFixture, AJobBrokenOffIsNotSentToTheQueue) {
  Integer pages = 0;
  Report->OnPrintPage = [&](TfrxComponent*, Integer) {
    if (++pages == 2) Report->SetTerminated(true);
  };
  const std::string broken = printed_pdf::UniqueTitle("frx_print_broken");
  Report->ReportOptions()->Name = broken;
  EXPECT_FALSE(Report->PreviewPages()->Print());
  Report->OnPrintPage = nullptr;
  EXPECT_EQ(PrintAndReadBack("frx_print_after_broken"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(QueuedFiles(broken), std::vector<std::string>());
}

namespace {
// A Win32 thread running Body (the Win32 calls it makes need a thread Wine
// made), joined when it goes.
class TTestThread {
 public:
  explicit TTestThread(std::function<void()> Body) : FBody(std::move(Body)) {
    FHandle = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
  }
  ~TTestThread() {
    WaitForSingleObject(FHandle, INFINITE);
    CloseHandle(FHandle);
  }

 private:
  static DWORD WINAPI Run(void* Data) {
    static_cast<TTestThread*>(Data)->FBody();
    return 0;
  }
  std::function<void()> FBody;
  HANDLE FHandle = nullptr;
};

// Holds the turn the copies of the program take at the spooler (as another
// copy printing does) from a thread of its own, until Give is set.
struct TTurnHolder {
  struct TEvent {
    HANDLE H = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~TEvent() { CloseHandle(H); }
  } Held, Give;
  TTestThread Holder{[this] {
    HANDLE turn = CreateMutexW(nullptr, TRUE, L"TovaniSpoolerTurn");
    SetEvent(Held.H);
    WaitForSingleObject(Give.H, INFINITE);
    ReleaseMutex(turn);
    CloseHandle(turn);
  }};
  TTurnHolder() { WaitForSingleObject(Held.H, INFINITE); }
  ~TTurnHolder() { SetEvent(Give.H); }
};
}  // namespace

// A job that waits for another copy's print shows the wait box over the
// window (the window's thread answering meanwhile); its 取消 sends nothing
// of the job and says so, and a job whose turn comes while the box shows
// prints whole. (The wait held the window's thread for two minutes, with
// nothing shown.)
TEST_F(PrintFixture, AJobWaitingForAnotherCopysPrintShowsTheWaitBox) {
  struct {
    const char* Name;
    bool Cancel;   // 取消 in the box; else the turn given
  } cases[] = {{"cancelled", true}, {"turn given", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string title = printed_pdf::UniqueTitle("frx_print_turn");
    Report->ReportOptions()->Name = title;
    bool printed = false;
    std::atomic<bool> boxShown{false}, done{false};
    {
      TTurnHolder turn;
      // Another thread answers the box as a user does, once it is there.
      std::unique_ptr<TTestThread> user = std::make_unique<TTestThread>([&] {
        for (TWorkClock clock; !done && clock.Within(60); Sleep(20)) {
          HWND box = FindWindowW(reinterpret_cast<LPCWSTR>(WaitBoxClass), nullptr);
          if (!box || !IsWindowVisible(box)) continue;
          boxShown = true;
          if (c.Cancel) {
            const LPARAM at = MAKELPARAM(WaitBoxCancelLeft + 5, WaitBoxCancelTop + 5);
            PostMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessageW(box, WM_LBUTTONUP, 0, at);
          } else {
            SetEvent(turn.Give.H);
          }
          return;
        }
        // (No box: the turn is given, so that the print ends.)
        SetEvent(turn.Give.H);
      });
      MessageBoxAnswer answer;
      printed = Report->PreviewPages()->Print();
      done = true;
      user.reset();
      EXPECT_TRUE(boxShown) << "no wait box while the job waited for the other copy's print";
      if (c.Cancel) {
        EXPECT_FALSE(printed);
        EXPECT_EQ(MessageBoxAnswer::Texts, std::vector<String>{"打印已取消：本文档没有发送到打印机。"});
      } else {
        EXPECT_TRUE(printed);
        EXPECT_EQ(MessageBoxAnswer::Texts, std::vector<String>{});
      }
    }
    if (c.Cancel) {
      // Nothing of it reached the queue: once the job printed after it is
      // there, it would have been too.
      EXPECT_EQ(PrintAndReadBack("frx_print_after_turn"), (std::vector<int>{1, 2, 3}));
      EXPECT_EQ(QueuedFiles(title), std::vector<std::string>());
    } else {
      const std::string pdf = printed_pdf::WaitFor(title);
      ASSERT_FALSE(pdf.empty()) << "no PDF for job " << title;
      EXPECT_EQ(printed_pdf::PageCount(pdf), 3);
      printed_pdf::Remove(pdf);
    }
  }
}

// Two copies of a program printing at once in one Wine prefix (two
// processes started afresh, as two copies of the program are): each prints
// 60 jobs of three pages, each page naming its copy, its job and itself.
// Every job is printed, whole and its own, and none is refused.
namespace {
const char16_t kCopyVariable[] = u"TOVANI_PRINTING_COPY";
constexpr int kJobsPerCopy = 60;
// (Two digits: no job's title begins another's.)
std::string JobTitle(const std::string& Stem, int Job) { return Stem + "_" + (Job < 10 ? "0" : "") + std::to_string(Job); }
String CopyPageText(const std::string& Copy, int Job, int Page) {
  return "Copy " + Copy + " job " + std::to_string(Job) + " page " + std::to_string(Page);
}
}  // namespace

TEST_F(PrintFixture, OneOfTwoCopiesPrintingAtOnce) {
  char16_t copy[256] = u"";
  if (!IsChildTestRun() || !GetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(kCopyVariable),
                                                    reinterpret_cast<LPWSTR>(copy), 256))
    GTEST_SKIP() << "run by PrintFixture.TwoCopiesPrintingAtOnceLoseNoJob";
  // The variable holds the copy's name and the stem of its jobs' titles.
  const std::string value = Utf16ToUtf8(copy);
  const std::string name = value.substr(0, value.find(' ')), stem = value.substr(value.find(' ') + 1);
  MessageBoxAnswer answer;
  for (int job = 1; job <= kJobsPerCopy; ++job) {
    Build([&](TfrxReportPage* p) {
      const Integer n = StrToInt(p->Name().substr(4));
      static_cast<TfrxMemoView*>(Report->FindObject("Memo" + IntToStr(n)))->SetTextUtf8(CopyPageText(name, job, n));
    });
    Report->ReportOptions()->Name = JobTitle(stem, job);
    EXPECT_TRUE(Report->PreviewPages()->Print()) << "job " << job;
  }
  for (const String& t : MessageBoxAnswer::Texts) ADD_FAILURE() << "copy " << name << " said: " << t;
}

TEST_F(PrintFixture, TwoCopiesPrintingAtOnceLoseNoJob) {
  const std::string stem = printed_pdf::UniqueTitle("frx_two_copies");
  const std::vector<std::string> copies{"a", "b"};
  std::vector<HANDLE> processes;
  for (const std::string& c : copies) {
    const std::u16string value = Utf8ToUtf16(c + " " + stem + "_" + c);
    SetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(kCopyVariable), reinterpret_cast<LPCWSTR>(value.c_str()));
    processes.push_back(StartTestInChildProcess("PrintFixture.OneOfTwoCopiesPrintingAtOnce"));
    ASSERT_NE(processes.back(), nullptr);
  }
  SetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(kCopyVariable), nullptr);
  TWorkClock clock;
  clock.WatchCommand({"--gtest_filter=PrintFixture.OneOfTwoCopiesPrintingAtOnce"});
  clock.WatchNamed("cupsd");
  const bool ended = WaitWorking(
      clock, 600, [&] { return WaitForMultipleObjects(2, processes.data(), TRUE, 0) == WAIT_OBJECT_0; },
      [&] { WaitForMultipleObjects(2, processes.data(), TRUE, 100); });
  for (HANDLE p : processes) {
    DWORD code = 1;
    if (!ended) TerminateProcess(p, 1);
    WaitForSingleObject(p, 5000);
    GetExitCodeProcess(p, &code);
    EXPECT_EQ(code, 0u) << "a copy failed (its output is above)";
    CloseHandle(p);
  }
  ASSERT_TRUE(ended) << "the copies did not end";
  for (const std::string& c : copies)
    for (int job = 1; job <= kJobsPerCopy; ++job) {
      const std::string title = JobTitle(stem + "_" + c, job);
      const std::string pdf = printed_pdf::WaitFor(title);
      if (pdf.empty()) {
        ADD_FAILURE() << "no PDF for copy " << c << "'s job " << job;
        continue;
      }
      const std::vector<std::string> pages = printed_pdf::PageTexts(pdf);
      EXPECT_EQ(pages.size(), 3u) << title;
      for (size_t p = 0; p < pages.size() && p < 3; ++p)
        EXPECT_NE(pages[p].find(CopyPageText(c, job, int(p) + 1)), std::string::npos)
            << title << ", page " << p + 1 << ":\n" << pages[p];
      printed_pdf::Remove(pdf);
    }
}
