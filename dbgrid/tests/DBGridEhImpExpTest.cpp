// Export of the data grid as text, CSV, the grid-data format and RTF; the
// readers that bring text and grid data back; and the clipboard commands.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "ADODB.h"
#include "Clipbrd.h"
#include "CodePage.h"
#include "DBGridEhImpExp.h"
#include "DbUtilsEh.h"
#include "Dialogs.h"
#include "Forms.h"
#include "MemDataSet.h"
#include "Streams.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "TestWindows.h"
#include "ToolCtrlsEh.h"
#include "gtest.h"

namespace {

// Takes ints so that values such as 0xD6 can stand in a braced list without a narrowing error
// where char is signed. Built byte by byte, so zero bytes stay in the string, which a C literal
// would cut off.
String Bytes(std::initializer_list<int> b) {
  String s;
  for (int c : b) s.push_back(char(c));
  return s;
}

// Answers the message boxes shown while it lives: records their texts and
// presses the button the action chooses.
struct BoxAnswerer {
  // These are static because the hook and timer callbacks get no pointer to an object. Two
  // answerers alive at once would therefore overwrite each other's state, so the tests keep each
  // one in its own block.
  static inline std::function<int(const String& text)> Choose;
  static inline std::vector<String> Texts;
  static inline HHOOK Hook = nullptr;
  // Collects the message only: the buttons are children too, but of another window class, so their
  // captions stay out. Returning TRUE keeps the enumeration going.
  static BOOL CALLBACK Child(HWND h, LPARAM text) {
    char16_t buf[512] = {};
    GetWindowTextW(h, reinterpret_cast<LPWSTR>(buf), 511);
    wchar_t cls[32] = {};
    GetClassNameW(h, cls, 32);
    if (lstrcmpiW(cls, L"Static") == 0 && buf[0]) *reinterpret_cast<String*>(text) += Utf16ToUtf8(buf);
    return TRUE;
  }
  static void CALLBACK Fire(HWND d, UINT, UINT_PTR, DWORD) {
    // A Windows timer repeats until it is killed, so it goes first; otherwise the same box could
    // be recorded and answered twice.
    KillTimer(d, 79);
    String text;
    EnumChildWindows(d, Child, reinterpret_cast<LPARAM>(&text));
    Texts.push_back(text);
    // Without a chooser the answer is OK. The text is stored before this call, so it is in Texts
    // whichever button is chosen.
    int id = Choose ? Choose(text) : IDOK;
    // Sends what a click on the button would send. It is posted rather than sent, so this callback
    // returns before the dialog handles the click and closes.
    PostMessageW(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
  }
  static LRESULT CALLBACK Proc(int code, WPARAM w, LPARAM l) {
    // This hook code arrives when a window is about to be activated, too early to read or answer
    // the box. The 20 ms timer defers the work to the message loop that the modal box runs itself.
    if (code == HCBT_ACTIVATE) {
      HWND dlg = reinterpret_cast<HWND>(w);
      wchar_t cls[32] = {};
      GetClassNameW(dlg, cls, 32);
      // #32770 is the window class of dialogs and message boxes; the form and other windows are
      // activated through here too and must be left alone. A repeated activation reuses timer id
      // 79 and just restarts it.
      if (lstrcmpW(cls, L"#32770") == 0) SetTimer(dlg, 79, 20, Fire);
    }
    return CallNextHookEx(Hook, code, w, l);
  }
  explicit BoxAnswerer(std::function<int(const String&)> choose) {
    Choose = std::move(choose);
    // Cleared here and not in the destructor, so each answerer starts its count at zero and a test
    // can check that no box came up at all.
    Texts.clear();
    // Hooks the current thread only, which is why no module handle is needed. The boxes must be
    // opened from the thread that created the answerer.
    Hook = SetWindowsHookExW(WH_CBT, Proc, nullptr, GetCurrentThreadId());
  }
  // The chooser is dropped with the hook because the tests' lambdas may refer to their locals,
  // which end with the same block.
  ~BoxAnswerer() {
    UnhookWindowsHookEx(Hook);
    Choose = nullptr;
  }
};

String RtfTextOf(const String& s) { return TDBGridEhExportAsRTF::RtfText(s); }

// Gives each test a shown grid over six records with ID i, Name 名称i, Qty 2i and Price 1.5i; record
// 4, for instance, is 4, 名称4, 8 and 6. The expected strings in the tests are worked out from these
// values.
class ImpExpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Data = MakeData();
    for (int i = 1; i <= 6; ++i)
      Data->AppendRecord({Variant(i), Variant(String("名称") + IntToStr(i)), Variant(i * 2), Variant(i * 1.5)});
    Data->First();
    Source = std::make_unique<TDataSource>();
    Source->SetDataSet(Data.get());
    Form.reset(new TForm(nullptr));
    Form->SetBounds(40, 40, 520, 300);
    Grid = new TDBGridEh(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 500, 260);
    // The tests select records through SelectedRows, which needs multiple selection switched on.
    Grid->SetOptions(Grid->Options() + dgMultiSelect);
    Grid->SetDataSource(Source.get());
    Form->Show();
    PumpMessages();
  }
  // Goes from user to used: the form owns the grid, the grid reads through the data source, and
  // the source points at the dataset. Another order would leave one of them pointing at a
  // destroyed object.
  void TearDown() override {
    Form.reset();
    Source.reset();
    Data.reset();
  }
  static std::unique_ptr<TMemDataSet> MakeData() {
    auto d = std::make_unique<TMemDataSet>();
    d->FieldDefs().Add("ID", ftInteger);
    d->FieldDefs().Add("Name", ftString, 20);
    d->FieldDefs().Add("Qty", ftInteger);
    d->FieldDefs().Add("Price", ftFloat);
    d->CreateDataSet();
    return d;
  }
  // Moves the dataset to the record and leaves it there; several tests call it for that effect
  // alone and ignore the result. It uses EXPECT because ASSERT cannot be used in a function that
  // returns a value, so after a failed search the bookmark is that of whatever record is current.
  TBookmark BookmarkOf(int id) {
    EXPECT_TRUE(Data->Locate("ID", Variant(id), {}));
    return Data->GetBookmark();
  }
  // With whole set the entire grid is exported, otherwise the current selection. The result holds
  // raw bytes, so it serves the binary format as well as the text ones.
  template <class TExporter>
  String Export(bool whole) {
    TStringStream s;
    ExportGridToStream<TExporter>(Grid, &s, whole);
    return s.DataString();
  }
  // Target columns and starting record are not passed in: they come from the grid's selection, its
  // selected column and the dataset's current record, which a test sets beforehand.
  template <class TImporter>
  void Import(const String& bytes, bool whole = false) {
    TStringStream s(bytes);
    ImportGridFromStream<TImporter>(Grid, &s, whole);
  }
  // Reads the dataset and not the grid, so it shows what was really stored. Walking the records
  // moves the cursor, hence the bookmark; it is empty when there is no current record to return
  // to.
  std::vector<String> Column(const char* field) {
    std::vector<String> r;
    TBookmark keep = Data->GetBookmark();
    for (Data->First(); !Data->Eof(); Data->Next()) r.push_back(Data->FieldByName(field)->AsString());
    if (!keep.empty()) Data->GotoBookmark(keep);
    return r;
  }
  TColumnEh* Col(const char* name) { return Grid->ColumnByFieldName(name); }
  std::unique_ptr<TMemDataSet> Data;
  std::unique_ptr<TDataSource> Source;
  std::unique_ptr<TForm> Form;
  // Not a smart pointer because the form owns the grid and destroys it.
  TDBGridEh* Grid = nullptr;
};

// ---------------------------------------------------------------------------
// Export

TEST_F(ImpExpFixture, TextExportOfTheWholeGridAndNothingWithoutSelection) {
  EXPECT_EQ(Export<TDBGridEhExportAsText>(false), "");
  // With nothing selected the text export is empty, without even a title line, while RTF still
  // delivers its document frame.
  EXPECT_EQ(Export<TDBGridEhExportAsRTF>(false).substr(0, 6), "{\\rtf1");
  // Each pair of calls removes the last record: 6, 5, 4 and 3 go, and records 1 and 2 remain for a
  // short expected text.
  Data->Last();
  Data->Delete();
  Data->Last();
  Data->Delete();
  Data->Last();
  Data->Delete();
  Data->Last();
  Data->Delete();
  // Line ends separate the rows and none follows the last one. The price of record 2 is 2 * 1.5
  // and appears as 3, without decimals.
  EXPECT_EQ(Export<TDBGridEhExportAsText>(true),
            "ID\tName\tQty\tPrice\r\n1\t名称1\t2\t1.5\r\n2\t名称2\t4\t3");
}

TEST_F(ImpExpFixture, CsvQuotesEveryValue) {
  Data->First();
  Data->Edit();
  Data->FieldByName("Name")->SetAsString("a\"b");
  Data->Post();
  Grid->SetOptions(Grid->Options() - dgTitles);
  BookmarkOf(1);
  Grid->SelectedRows()->SetCurrentRowSelected(true);
  // Numbers are quoted like texts, the separator is a semicolon, and the quote inside a\"b is
  // doubled. With the titles switched off, the selected record is the only line.
  EXPECT_EQ(Export<TDBGridEhExportAsCSV>(false), "\"1\";\"a\"\"b\";\"2\";\"1.5\"");
}

TEST_F(ImpExpFixture, GridDataFormatBytes) {
  auto d = std::make_unique<TMemDataSet>();
  d->FieldDefs().Add("N", ftInteger);
  d->FieldDefs().Add("S", ftString, 10);
  d->CreateDataSet();
  d->AppendRecord({Variant(5), Variant(String("ab"))});
  TDataSource src;
  src.SetDataSet(d.get());
  Grid->SetDataSource(&src);
  // Seven signature letters and 01, the column count 2 in four bytes with the lowest first, and
  // two bytes for each column. Then come the cells: tag 03 with the integer 5, tag 05 with length
  // 2 and the bytes of ab. A 00 where a tag would stand ends the data.
  EXPECT_EQ(Export<TDBGridEhExportAsVCLDBIF>(true),
            Bytes({0x56, 0x43, 0x4C, 0x44, 0x42, 0x49, 0x46, 0x01, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                   0x03, 0x05, 0x00, 0x00, 0x00, 0x05, 0x02, 0x00, 0x00, 0x00, 0x61, 0x62, 0x00}));
  // Chinese text travels as code page 936 bytes; Null has its own tag.
  d->Edit();
  d->FieldByName("S")->SetAsString("中");
  d->FieldByName("N")->Clear();
  d->Post();
  String out = Export<TDBGridEhExportAsVCLDBIF>(true);
  // The header takes 8 + 4 + 2 * 2 = 16 bytes and is skipped. What follows is tag 02 for the Null
  // without any value bytes, then tag 05 with length 2, which counts the code page bytes D6 D0 and
  // not characters.
  EXPECT_EQ(out.substr(16), Bytes({0x02, 0x05, 0x02, 0x00, 0x00, 0x00, 0xD6, 0xD0, 0x00}));
  // The grid must let go of src before the test returns, as both locals are destroyed before
  // TearDown destroys the grid.
  Grid->SetDataSource(Source.get());
}

TEST_F(ImpExpFixture, EachSelectionKindExportsItsCellsWithFooterSumsOverThem) {
  Grid->SumList()->SetActive(true);
  Grid->SetFooterRowCount(1);
  Col("Qty")->Footer()->SetValueType(fvtSum);
  Col("ID")->Footer()->SetValueType(fvtCount);
  Col("Price")->Footer()->SetValueType(fvtAvg);   // the grid's own value over all records
  Data->First();
  Data->MoveBy(2);
  TBookmark current = Data->GetBookmark();
  Integer active = Grid->DataLink()->ActiveRecord();

  for (int id : {2, 5, 6}) {
    BookmarkOf(id);
    Grid->SelectedRows()->SetCurrentRowSelected(true);
  }
  // Selecting the rows moved the cursor, so the starting record is restored and its row in the
  // grid read again. The export is then checked against this state.
  Data->GotoBookmark(current);
  active = Grid->DataLink()->ActiveRecord();
  // The footer counts and sums the selected records: 3 of them, and 4 + 10 + 12 = 26. The average
  // covers all six prices, 31.5 / 6 = 5.25, so it does not change with the selection.
  EXPECT_EQ(Export<TDBGridEhExportAsText>(false),
            "ID\tName\tQty\tPrice\r\n2\t名称2\t4\t3\r\n5\t名称5\t10\t7.5\r\n6\t名称6\t12\t9\r\n3\t\t26\t5.25");
  // The dataset and the grid stay where they were.
  EXPECT_EQ(Data->GetBookmark(), current);
  EXPECT_EQ(Grid->DataLink()->ActiveRecord(), active);

  TBookmark b4 = BookmarkOf(4), b2 = BookmarkOf(2);
  // The corners are given in reverse, from Qty in record 4 back to Name in record 2. The export
  // still runs from left to right and top to bottom, and the sum is 4 + 6 + 8 = 18.
  Grid->Selection()->Rect()->Select(2, b4, false);
  Grid->Selection()->Rect()->Select(1, b2, true);
  EXPECT_EQ(Export<TDBGridEhExportAsText>(false), "Name\tQty\r\n名称2\t4\r\n名称3\t6\r\n名称4\t8\r\n\t18");

  Grid->Selection()->Columns()->SelectColumn(Col("Price"), false);
  // Inverting adds ID, which was not selected yet, to the selected Price. The columns come out in
  // grid order, not in the order they were selected.
  Grid->Selection()->Columns()->InvertColumn(Col("ID"));
  EXPECT_EQ(Export<TDBGridEhExportAsText>(false),
            "ID\tPrice\r\n1\t1.5\r\n2\t3\r\n3\t4.5\r\n4\t6\r\n5\t7.5\r\n6\t9\r\n6\t5.25");

  // A rectangle whose bottom record is gone runs to the end.
  Grid->SetFooterRowCount(0);
  TBookmark b5 = BookmarkOf(5), b6 = BookmarkOf(6);
  Grid->Selection()->Rect()->Select(0, b5, false);
  Grid->Selection()->Rect()->Select(0, b6, true);
  // The rectangle covers records 5 and 6 when its lower corner is deleted. The new record 7 was
  // never selected, yet it is exported, as there is no longer a bottom record to stop at.
  Data->GotoBookmark(b6);
  Data->Delete();
  Data->AppendRecord({Variant(7), Variant(String("七")), Variant(1), Variant(1.0)});
  EXPECT_EQ(Export<TDBGridEhExportAsText>(false), "ID\r\n5\r\n7");
}

TEST_F(ImpExpFixture, CellParameterEventsReachTheExport) {
  Grid->OnGetCellParams = [](TObject*, TColumnEh* Column, TFont* AFont, TColor& Background, TGridDrawState) {
    if (Column->FieldName() == "Qty") Background = clYellow;
    AFont->SetStyle({fsBold});
  };
  Grid->SetFooterRowCount(1);
  // The handler replaces the footer text with the column's index, so the expected line F0 to F3
  // proves that the event is asked for each column.
  Grid->OnGetFooterParams = [](TObject*, Integer DataCol, Integer, TColumnEh*, TFont*, TColor&, TAlignment&,
                               TGridDrawState, String& Text) { Text = "F" + IntToStr(DataCol); };
  BookmarkOf(3);
  Grid->SelectedRows()->SetCurrentRowSelected(true);
  Grid->SetOptions(Grid->Options() - dgTitles);
  EXPECT_EQ(Export<TDBGridEhExportAsText>(false), "3\t名称3\t6\t4.5\r\nF0\tF1\tF2\tF3");
  String rtf = Export<TDBGridEhExportAsRTF>(false);
  // Colour table: black, white, button face, then yellow for the Qty cell.
  EXPECT_NE(rtf.find("\\red255\\green255\\blue0;"), String::npos);
  // The pattern colour is an index into the colour table counted from 0, so yellow as the fourth
  // entry is 3.
  EXPECT_NE(rtf.find("\\clcfpat3\\cellx"), String::npos);
  EXPECT_NE(rtf.find("\\b\\f0"), String::npos);
}

TEST(DBGridEhRtf, TextIsEscapedAndChineseKeptForAnyReader) {
  EXPECT_EQ(TDBGridEhExportAsRTF::RtfText("a\\b{c}"), "a\\\\b\\{c\\}");
  // A CR LF pair becomes one line break, not two. The blank after each control word ends it and is
  // not part of the text; without it the following letter would be read as part of the word.
  EXPECT_EQ(TDBGridEhExportAsRTF::RtfText("x\r\ny\tz"), "x\\line y\\tab z");
  // U+4E2D is GBK D6 D0 (the document declares code page 936); a character
  // outside it goes as \uN with "?" for readers without Unicode.
  EXPECT_EQ(TDBGridEhExportAsRTF::RtfText("中"), "\\'d6\\'d0");
  EXPECT_EQ(TDBGridEhExportAsRTF::RtfText("\xEF\xBF\xBF"), "\\u-1?");
  // U+1F600 lies beyond 16 bits and goes as the surrogates D83D and DE00: 55357 - 65536 = -10179
  // and 56832 - 65536 = -8704. Each half has its own question mark.
  EXPECT_EQ(TDBGridEhExportAsRTF::RtfText("\xF0\x9F\x98\x80"), "\\u-10179?\\u-8704?");
}

TEST_F(ImpExpFixture, RtfDocumentLayout) {
  Grid->Columns()->Item(0)->SetWidth(96);
  Grid->Font()->SetName("宋体");
  Grid->Font()->SetSize(9);
  Data->First();
  Data->Edit();
  Data->FieldByName("Name")->SetAsString("{客户}\\");
  Data->Post();
  BookmarkOf(1);
  Grid->SelectedRows()->SetCurrentRowSelected(true);
  String rtf = Export<TDBGridEhExportAsRTF>(false);
  HDC dc = GetDC(nullptr);
  int ppi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  // Cell edges are in twips, 1440 to the inch, so the pixel width is converted with the screen's
  // resolution: at 96 pixels per inch a 96 pixel column ends at 1440. The resolution is read at
  // run time because it differs between machines.
  EXPECT_NE(rtf.find("\\cellx" + IntToStr(96 * 1440 / ppi) + "\r\n"), String::npos);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg936\\deff0\r\n{\\colortbl\\red0\\green0\\blue0;", 0), 0u);
  // The font name is escaped like cell text, here as the GBK bytes of 宋体.
  EXPECT_NE(rtf.find("{\\fonttbl\\f0\\fnil \\'cb\\'ce\\'cc\\'e5;}"), String::npos);
  EXPECT_NE(rtf.find("\\{\\'bf\\'cd"), String::npos);
  // RTF gives font sizes in half points, so 9 points are written as 18.
  EXPECT_NE(rtf.find("\\fs18"), String::npos);
  EXPECT_EQ(rtf.back(), '}');
  // Checks that the groups are balanced. The character after a backslash is skipped, so the
  // escaped braces from the Name value do not count. The depth must not fall below 0 on the way,
  // which a check of the final value alone would miss.
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
      continue;
    }
    if (rtf[i] == '{') ++depth;
    if (rtf[i] == '}') --depth;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  // For the independent reader (unrtf) run after the tests.
  mkdir("out", 0755);
  Data->Edit();
  Data->FieldByName("Name")->SetAsString("上海贸易公司 {A&B}");
  Data->Post();
  // Record 1 is still selected from above. The second Clear matters most: the last export takes
  // the selection, and it must be empty to give a document without records.
  Grid->Selection()->Clear();
  ExportGridToFile<TDBGridEhExportAsRTF>(Grid, "out/grid.rtf", true);
  Grid->Selection()->Clear();
  ExportGridToFile<TDBGridEhExportAsRTF>(Grid, "out/empty.rtf", false);
}

TEST_F(ImpExpFixture, RtfGroupTitlesAreMergedCellsWithoutInnerBorders) {
  // The bar splits a caption into levels; neighbouring columns with the same first part share one
  // group title above their own.
  Col("Qty")->Title()->SetCaption("数量|订购");
  Col("Price")->Title()->SetCaption("数量|单价");
  Grid->SetUseMultiTitle(true);
  Grid->SetOptions(Grid->Options() - dgMultiSelect);
  String rtf = Export<TDBGridEhExportAsRTF>(true);
  // Each table row: its cells' border words, then the cell texts.
  std::vector<std::vector<String>> borders, texts;
  for (size_t at = rtf.find("\\trowd"); at != String::npos; at = rtf.find("\\trowd", at + 1)) {
    size_t end = rtf.find("\\row}", at);
    String row = rtf.substr(at, end - at);
    std::vector<String> b(1), t;
    // Gathers the side letter after each \\clbrdr, so a cell with left, top and right edges gives
    // ltr. \\clshdng closes a cell's definition and opens the next string, which leaves one empty
    // string too many at the end of the row.
    for (size_t p = 0; (p = row.find("\\cl", p)) != String::npos; p += 3) {
      if (row.compare(p, 7, "\\clbrdr") == 0) b.back() += row[p + 7];
      if (row.compare(p, 8, "\\clshdng") == 0) b.emplace_back();
    }
    b.pop_back();
    for (size_t p = 0; (p = row.find("\\pard\\intbl{", p)) != String::npos; ++p) {
      // The text starts after the first blank, which ends the control words. If no blank comes
      // before \\cell}, the cell is empty; a missing blank gives npos, which is not smaller than
      // any position, so it lands there too.
      size_t sp = row.find(' ', p), cell = row.find("\\cell}", p);
      t.push_back(sp < cell ? row.substr(sp + 1, cell - sp - 1) : String());
    }
    borders.push_back(b);
    texts.push_back(t);
  }
  ASSERT_GE(borders.size(), 3u);
  // Top row: ID and Name span both title rows (no bottom edge); the group
  // header covers Qty and Price (no edge between them), its text once.
  EXPECT_EQ(borders[0], (std::vector<String>{"ltr", "ltr", "ltb", "tbr"}));
  EXPECT_EQ(texts[0][2], RtfTextOf("数量"));
  EXPECT_EQ(texts[0][3], "");
  EXPECT_EQ(texts[0][0], "ID");
  EXPECT_EQ(borders[1], (std::vector<String>{"lbr", "lbr", "ltbr", "ltbr"}));
  EXPECT_EQ(texts[1][0], "");
  EXPECT_EQ(texts[1][2], RtfTextOf("订购"));
  EXPECT_EQ(texts[1][3], RtfTextOf("单价"));
  EXPECT_EQ(texts[2][0], "1");   // then the records
}

// ---------------------------------------------------------------------------
// Import

TEST_F(ImpExpFixture, TextImportOverwritesFromTheCurrentRecordAndAppends) {
  Grid->SetSelectedIndex(1);   // from the Name column on
  BookmarkOf(5);
  Data->Last();
  // The trailing zero byte is what text from the clipboard carries; it must not end up in the last
  // cell. The first row overwrites record 6, the other two become new records.
  Import<TDBGridEhImportAsText>(String("甲\t10\r\n乙\t20\r\n丙\t30\r\n") + String(1, '\0'));
  EXPECT_EQ(Column("Name"), (std::vector<String>{"名称1", "名称2", "名称3", "名称4", "名称5", "甲", "乙", "丙"}));
  EXPECT_EQ(Column("Qty"), (std::vector<String>{"2", "4", "6", "8", "10", "10", "20", "30"}));
  // Without appending the rest of the input is not used.
  Grid->SetAllowedOperations({alopUpdateEh});
  Data->Last();
  Import<TDBGridEhImportAsText>("丁\r\n戊");
  EXPECT_EQ(Data->RecordCount(), 8);
  EXPECT_EQ(Column("Name").back(), "丁");
}

TEST_F(ImpExpFixture, TextImportKeepsTheLastByteUnlessItIsTheTerminator) {
  Grid->SetSelectedIndex(1);
  Data->First();
  // Dropping the last byte without looking at it would store 7 instead of 79.
  Import<TDBGridEhImportAsText>("ab\t79");   // a file: no terminator
  EXPECT_EQ(Data->FieldByName("Name")->AsString(), "ab");
  EXPECT_EQ(Data->FieldByName("Qty")->AsString(), "79");
}

TEST_F(ImpExpFixture, TextImportShapes) {
  Grid->Selection()->Columns()->SelectColumn(Col("Name"), false);
  Grid->Selection()->Columns()->ExtendTo(Col("Qty"));
  // Short rows leave the other columns; surplus cells are dropped; a TAB
  // before the line end gives no empty cell.
  Import<TDBGridEhImportAsText>("a\t1\tx\r\nb\t\r\n\t7\r\nd");
  EXPECT_EQ(Column("Name"), (std::vector<String>{"a", "b", "", "d", "名称5", "名称6"}));
  EXPECT_EQ(Column("Qty"), (std::vector<String>{"1", "4", "7", "8", "10", "12"}));
  try {
    // A CR has to be followed by LF.
    Import<TDBGridEhImportAsText>("a\rb");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TDBGridEhImportAsText.CheckState: Invalid text format");
  }
  // The error must not leave a record in edit or insert state.
  EXPECT_EQ(Data->State(), dsBrowse);
}

TEST_F(ImpExpFixture, KeyListColumnsStoreTheKeyOfTheText) {
  TColumnEh* qty = Col("Qty");
  // The two lists are paired by position: 一 stands for 10, 二 for 20 and 三 for 30.
  qty->PickList()->SetText("一\n二\n三");
  qty->KeyList()->SetText("10\n20\n30");
  Grid->Selection()->Columns()->SelectColumn(qty, false);
  // 四 is not in the list, so record 2 loses its value instead of keeping the old 4.
  Import<TDBGridEhImportAsText>("三\r\n四\r\n一");
  EXPECT_EQ(Column("Qty"), (std::vector<String>{"30", "", "10", "8", "10", "12"}));
  // And out again as the texts shown.
  EXPECT_EQ(Export<TDBGridEhExportAsText>(false), "Qty\r\n三\r\n\r\n一\r\n\r\n一\r\n");
}

TEST_F(ImpExpFixture, RejectedValuesAskYesNoOrAll) {
  Grid->SetSelectedIndex(2);   // Qty, then Price
  const String input = "x\t1\r\ny\t2\r\nz\t3\r\n";
  // The three letters cannot go into the integer column. Yes is asked again for each of them, All
  // only once, and No ends the import at the first with EAbort.
  struct Case {
    int Button;
    size_t Boxes;
    bool Aborts;
  } cases[] = {{IDABORT /* 是 */, 3, false}, {IDIGNORE /* 全部 */, 1, false}, {IDRETRY /* 否 */, 1, true}};
  for (const Case& c : cases) {
    Data->First();
    BoxAnswerer answer([&](const String&) { return c.Button; });
    bool aborted = false;
    try {
      Import<TDBGridEhImportAsText>(input);
    } catch (const EAbort&) {
      aborted = true;
    }
    EXPECT_EQ(aborted, c.Aborts);
    ASSERT_EQ(BoxAnswerer::Texts.size(), c.Boxes) << c.Button;
    EXPECT_EQ(BoxAnswerer::Texts[0].rfind("Error during insert value:\n", 0), 0u) << BoxAnswerer::Texts[0];
    EXPECT_NE(BoxAnswerer::Texts[0].find("\n\nIgnore error?"), String::npos);
    // An import that was broken off may leave the record in edit state, which would disturb the
    // next case.
    if (Data->State() != dsBrowse) Data->Cancel();
    if (!c.Aborts) {
      // Ignoring an error skips just the rejected cell; the 3 beside z still reaches the price of
      // record 3.
      EXPECT_EQ(Column("Price").at(2), "3");
    }
  }
}

TEST_F(ImpExpFixture, GridDataReaderRejectsDamage) {
  String head = Bytes({0x56, 0x43, 0x4C, 0x44, 0x42, 0x49, 0x46, 0x01});
  // Writes the four bytes lowest first, whatever the machine's own order; -5 becomes FB FF FF FF.
  // The unsigned cast keeps the sign from spreading when the top byte is shifted down.
  auto le = [](int32_t v) {
    return Bytes({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int((uint32_t(v) >> 24) & 0xFF)});
  };
  String oneCol = head + le(1) + Bytes({1, 0});
  // Each entry damages one place, in the order in which the reader meets them: signature, count,
  // descriptors, then cells. oneCol is the shortest valid header, one column with its two
  // descriptor bytes.
  const String inputs[] = {
      "VCLDB",                                              // short header
      "XCLDBIF" + String(1, '\1') + le(0),                  // signature
      head + le(-1),                                        // negative count
      head + le(0x7FFFFFFF),                                // count the input cannot hold
      head + le(2) + Bytes({1, 0, 1}),                      // descriptor cut off
      oneCol,                                               // no cell
      oneCol + Bytes({5}) + le(-5),                         // negative length
      oneCol + Bytes({5}) + le(1 << 30) + "ab",             // length beyond the input
      oneCol + Bytes({9, 0}),                               // unknown tag
      oneCol + Bytes({4, 1, 2}),                            // short double
  };
  Grid->SetSelectedIndex(0);
  for (const String& in : inputs) {
    Data->First();
    try {
      // All kinds of damage must give the same format error, so a huge count or length may not
      // surface as a failed allocation or a read past the end.
      Import<TDBGridEhImportAsVCLDBIF>(in);
      ADD_FAILURE() << "accepted " << in.size() << " bytes";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "TDBGridEhImportAsVCLDBIF.ReadPrefix: Invalid VCLDBIF format");
    }
    if (Data->State() != dsBrowse) Data->Cancel();
  }
  EXPECT_EQ(Column("ID"), (std::vector<String>{"1", "2", "3", "4", "5", "6"}));
  // Surplus cells of a record are read and dropped.
  Grid->Selection()->Columns()->SelectColumn(Col("Qty"), false);
  // Two records of two cells, 70 with 99 and 71 with Null, go into the single selected column. The
  // second cells still have to be read, or 99 would be taken for the next record's value.
  Import<TDBGridEhImportAsVCLDBIF>(head + le(2) + Bytes({1, 0, 1, 0, 3}) + le(70) + Bytes({3}) + le(99) +
                                   Bytes({3}) + le(71) + Bytes({2, 0}));
  EXPECT_EQ(Column("Qty"), (std::vector<String>{"70", "71", "6", "8", "10", "12"}));
  EXPECT_EQ(Column("ID"), (std::vector<String>{"1", "2", "3", "4", "5", "6"}));
}

// ---------------------------------------------------------------------------
// Clipboard

TEST_F(ImpExpFixture, CopyPutsFourFormatsAndPastePrefersGridData) {
  for (int id : {2, 4}) {
    BookmarkOf(id);
    Grid->SelectedRows()->SetCurrentRowSelected(true);
  }
  // The loop ended on record 4, so that is the record edited; it stays selected.
  Data->Edit();
  Data->FieldByName("Price")->Clear();   // record 4: a Null survives the trip
  Data->Post();
  CopyGridSelectionToClipboard(Grid, false);
  for (UINT f : {UINT(CF_UNICODETEXT), CF_CSV(), CF_RICH_TEXT(), CF_VCLDBIF()})
    EXPECT_TRUE(Clipboard()->HasFormat(f)) << f;
  // The CSV data on the clipboard ends with a zero byte, unlike the exporter's own output.
  String csv = Clipboard()->GetAsBytes(CF_CSV());
  EXPECT_EQ(csv.substr(0, 6), "\"ID\";\"");
  EXPECT_EQ(csv.back(), '\0');
  EXPECT_EQ(Clipboard()->AsText().substr(0, 3), "ID\t");

  // Into an empty grid that appends: the typed values, not the texts.
  auto other = MakeData();
  TDataSource src;
  src.SetDataSet(other.get());
  Grid->SetDataSource(&src);
  PasteClipboardIntoGrid(Grid, false);
  ASSERT_EQ(other->RecordCount(), 2);
  other->First();
  EXPECT_EQ(other->FieldByName("Name")->AsString(), "名称2");
  EXPECT_EQ(other->FieldByName("Price")->AsFloat(), 3.0);
  other->Next();
  EXPECT_EQ(other->FieldByName("ID")->AsInteger(), 4);
  EXPECT_TRUE(other->FieldByName("Price")->IsNull());

  // Plain text (with its terminating 0 on the clipboard) when there is no
  // grid data: from the current record on, here the last one.
  Clipboard()->SetAsText("9\t九\r\n");
  other->Last();
  Grid->SetSelectedIndex(0);
  PasteClipboardIntoGrid(Grid, false);
  // The paste overwrote the last record, and the line end after 九 did not start another one.
  ASSERT_EQ(other->RecordCount(), 2);
  other->Last();
  EXPECT_EQ(other->FieldByName("ID")->AsInteger(), 9);
  EXPECT_EQ(other->FieldByName("Name")->AsString(), "九");
  Grid->SetDataSource(Source.get());
}

TEST_F(ImpExpFixture, DeleteAsksOnlyWhereItShould) {
  TBookmark b2 = BookmarkOf(2), b3 = BookmarkOf(3);
  // Marks Name and Qty in records 2 and 3, a block of cells and not whole records. Deleting it
  // empties the fields and keeps the records, hence the different question.
  Grid->Selection()->Rect()->Select(1, b2, false);
  Grid->Selection()->Rect()->Select(2, b3, true);
  {
    BoxAnswerer answer([](const String&) { return IDCANCEL; });
    DeleteGridSelection(Grid, false);
    ASSERT_EQ(BoxAnswerer::Texts.size(), 1u);
    EXPECT_EQ(BoxAnswerer::Texts[0], "Clear selected cells?");
  }
  // Cancel must leave the values as they were.
  EXPECT_EQ(Column("Name")[1], "名称2");
  {
    BoxAnswerer answer([](const String&) { return IDOK; });
    DeleteGridSelection(Grid, false);
  }
  EXPECT_EQ(Column("Name"), (std::vector<String>{"名称1", "", "", "名称4", "名称5", "名称6"}));
  EXPECT_EQ(Column("Qty"), (std::vector<String>{"2", "", "", "8", "10", "12"}));

  Grid->Selection()->Clear();
  for (int id : {1, 5}) {
    BookmarkOf(id);
    Grid->SelectedRows()->SetCurrentRowSelected(true);
  }
  {
    BoxAnswerer answer([](const String&) { return IDOK; });
    DeleteGridSelection(Grid, false);
    ASSERT_EQ(BoxAnswerer::Texts.size(), 1u);
    EXPECT_EQ(BoxAnswerer::Texts[0], "Delete all selected records?");
  }
  EXPECT_EQ(Column("ID"), (std::vector<String>{"2", "3", "4", "6"}));
  // The deleted records must not stay behind as a selection, which later commands would act on.
  EXPECT_EQ(Grid->Selection()->SelectionType(), gstNon);
  {
    // Cutting the whole grid must not ask. If a box did appear, Cancel would close it so that the
    // test cannot hang, and its text would be recorded.
    BoxAnswerer answer([](const String&) { return IDCANCEL; });
    CutGridSelectionToClipboard(Grid, true);
    EXPECT_TRUE(BoxAnswerer::Texts.empty());
  }
  EXPECT_EQ(Data->RecordCount(), 0);
  EXPECT_NE(Clipboard()->AsText().find("\r\n6\t名称6\t12\t9"), String::npos);
}

// ---------------------------------------------------------------------------
// Values the file holds that are no values of their column's kind

// A money column a database tool wrote into can hold a text that is no
// amount, a date column a text that is no date. The grid lists them as
// "(无效金额)" and "(无效日期)"; every export, and so the clipboard, carries
// them as the grid shows them (the grid-data format as that text) where
// they stopped the whole export. A footer sum over such an amount is not
// known and shows so; over the other records it is theirs.
TEST_F(ImpExpFixture, ValuesThatAreNoValuesOfTheirKindGoAsTheGridShowsThem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani-dbgrid-tests";
  ::mkdir(dir.c_str(), 0755);
  // The process id keeps test runs at the same time apart; a file left by an earlier process with
  // the same id is removed first.
  std::string path = dir + "/invalid-values-" + std::to_string(::getpid()) + ".mdb";
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // SQLite does not enforce declared column types: 12abc cannot be converted to a number and stays
  // text in the CURRENCY column, and the DATETIME column takes any text as well.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE Goods (G_ID INTEGER PRIMARY KEY, G_Name TEXT(20), G_Price CURRENCY, G_Date DATETIME);"
                         "INSERT INTO Goods VALUES (1, '茶杯', 12.5, '2024-03-01 00:00:00'), (2, '茶壶', '12abc', "
                         "'2024-03-02 00:00:00'), (3, '茶盘', 4, 'no date');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  {
    // The query and connection live in this block so that they are closed before the file is
    // removed at the end.
    TADOConnection conn;
    conn.SetLoginPrompt(false);
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
    conn.Open();
    TADOQuery q;
    q.SetConnection(&conn);
    q.SQL()->SetText("select * from Goods order by G_ID");
    q.Open();
    TDataSource src;
    src.SetDataSet(&q);
    Grid->SetDataSource(&src);
    Grid->SetFooterRowCount(1);
    Col("G_ID")->Footer()->SetValueType(fvtCount);
    Col("G_Price")->Footer()->SetValueType(fvtSum);
    const String amount = "(无效金额)", date = "(无效日期)";
    // The footer counts 3 records, but its sum includes 12abc and so shows the invalid amount text
    // instead of the 16.5 of the other two.
    EXPECT_EQ(Export<TDBGridEhExportAsText>(true), "G_ID\tG_Name\tG_Price\tG_Date\r\n1\t茶杯\t12.5\t2024-03-01\r\n"
                                                   "2\t茶壶\t" + amount + "\t2024-03-02\r\n3\t茶盘\t4\t" + date +
                                                   "\r\n3\t\t" + amount + "\t");
    String rtf = Export<TDBGridEhExportAsRTF>(true);
    EXPECT_NE(rtf.find(RtfTextOf(amount)), String::npos);
    EXPECT_NE(rtf.find(RtfTextOf(date)), String::npos);
    // The grid-data format: record 2's amount and record 3's date as texts.
    // (G_Name is wide text: its cells go with the binary tag.)
    auto text = [](const String& t, char tag = 5) {
      std::string gbk = Utf8ToGbk(t);
      String cell(1, tag);
      for (int i = 0; i < 4; ++i) cell.push_back(char((gbk.size() >> (8 * i)) & 0xFF));
      return cell + gbk;
    };
    String grid = Export<TDBGridEhExportAsVCLDBIF>(true);
    ASSERT_EQ(q.FieldByName("G_Name")->DataType(), ftWideString);
    // Tag 4 announces a double, here record 2's valid date. Only the invalid amount turns into
    // text; in record 3 the amount 4 keeps tag 4 and the date becomes text, followed by the
    // closing 0.
    EXPECT_NE(grid.find(text("茶壶", 6) + text(amount) + char(4)), String::npos);
    EXPECT_NE(grid.find(text("茶盘", 6) + char(4)), String::npos);
    EXPECT_NE(grid.find(text(date) + char(0)), String::npos);

    // Records 1 and 3 selected: their sum.
    for (int id : {1, 3}) {
      ASSERT_TRUE(q.Locate("G_ID", Variant(id), {}));
      Grid->SelectedRows()->SetCurrentRowSelected(true);
    }
    String csv = Export<TDBGridEhExportAsCSV>(false);
    // Takes the last line, the footer: 2 records and 12.5 + 4 = 16.5. The invalid amount of record
    // 2 is not selected and does not spoil the sum.
    EXPECT_EQ(csv.substr(csv.rfind("\r\n") + 2), "\"2\";\"\";\"16.5\";\"\"");

    // The clipboard gets all four formats of the whole grid.
    Grid->Selection()->Clear();
    CopyGridSelectionToClipboard(Grid, true);
    for (UINT f : {UINT(CF_UNICODETEXT), CF_CSV(), CF_RICH_TEXT(), CF_VCLDBIF()})
      EXPECT_TRUE(Clipboard()->HasFormat(f)) << f;
    EXPECT_NE(Clipboard()->AsText().find("2\t茶壶\t" + amount + "\t"), String::npos);

    // The find dialog's search and the filter row's list of values take the
    // text the grid shows, the other cells theirs.
    q.First();
    // Both ways of comparing, with and without the display format, must find the replacement text,
    // though the field itself holds something else.
    for (TLocateTextOptionsEh o : {TLocateTextOptionsEh{}, TLocateTextOptionsEh{ltoMatchFormatEh}}) {
      ASSERT_TRUE(LocateTextInGrid(Grid, "G_Price", amount, o, ltdAllEh, ltmWholeEh));
      EXPECT_EQ(q.FieldByName("G_ID")->AsInteger(), 2);
      ASSERT_TRUE(LocateTextInGrid(Grid, "G_Date", date, o, ltdAllEh, ltmWholeEh));
      EXPECT_EQ(q.FieldByName("G_ID")->AsInteger(), 3);
    }
    TDatasetFieldValueListEh values;
    values.SetDataSet(&q);
    values.SetFieldName("G_Price");
    TStrings* listed = values.GetValues();
    EXPECT_EQ(listed->Count(), 3);
    for (const String& v : {amount, String("12.5"), String("4")}) EXPECT_GE(listed->IndexOf(v), 0) << v;
    // The grid outlives this block, so it goes back to the fixture's source before src, the query
    // and the connection are destroyed.
    Grid->SetDataSource(Source.get());
  }
  std::remove(path.c_str());
}

}  // namespace
