// The report engine over a real SQLite query: pages with headers and
// footers, double pass, checks of the band tree and datasets, groups with
// totals, master/detail, keep-together, columns, splitting, and the
// prepared pages read back as page objects.
#include <sqlite3.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "ADODB.h"
#include "DateUtils.h"
#include "ProcessMemory.h"
#include "TestPng.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Graphics.h"
#include "Jpeg.h"
#include "Strings.h"
#include "Streams.h"
#include "Streaming.h"
#include "SysUtils.h"
#include "TypInfo.h"
#include "Utf8.h"
#include "frxAggregate.h"
#include "frxClass.h"
#include "frxDMPClass.h"
#include "fs_iinterpreter.h"
#include "frxDBSet.h"
#include "frxEngine.h"
#include "frxPreviewPages.h"
#include "frxUtils.h"
#include "frxUnicodeUtils.h"
#include "frxVariables.h"
#include "frxXML.h"
#include "frxpngimage.h"
#include "gtest.h"

namespace {

class EngineFixture : public ::testing::Test {
 protected:
  // Rows: id 1..n, grp = (id - 1) / GroupSize + 1, amount = id.
  void MakeData(Integer Rows, Integer GroupSize = 5, bool OpenQuery = true) {
    std::string rows;
    for (Integer i = 1; i <= Rows; ++i)
      rows += "INSERT INTO Items VALUES (" + std::to_string(i) + "," + std::to_string((i - 1) / GroupSize + 1) +
              ",'商品" + std::to_string(i) + "'," + std::to_string(i) + ");";
    MakeFile("CREATE TABLE Items (I_ID INTEGER PRIMARY KEY, I_Grp INTEGER, I_Name TEXT(50), I_Amount DOUBLE);"
             "CREATE TABLE Lines (L_ID INTEGER PRIMARY KEY, L_Item INTEGER, L_Text TEXT(50));"
             "BEGIN;" + rows + "COMMIT;",
             "SELECT * FROM Items ORDER BY I_ID", "Items", OpenQuery);
  }
  // The test's own SQLite file made by Script, and the report's dataset
  // Name over Select in it (opened when Open).
  void MakeFile(const std::string& Script, const String& Select, const String& Name, bool Open = true) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani-engine-tests";
    ::mkdir(dir.c_str(), 0755);
    Path = dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mdb";
    std::remove(Path.c_str());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    const int made = sqlite3_exec(db, Script.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(made, SQLITE_OK);
    Conn = std::make_unique<TADOConnection>();
    Conn->SetLoginPrompt(false);
    Conn->SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Path);
    Conn->Open();
    Query = std::make_unique<TADOQuery>();
    Query->SetConnection(Conn.get());
    Query->SQL()->SetText(Select);
    if (Open) Query->Open();
    Data = std::make_unique<TfrxDBDataset>();
    Data->SetName(Name);
    Data->SetDataSet(Query.get());
    Report->DataSets()->Add(Data.get());
  }
  void SetUp() override {
    frxRegisterEngine();
    Report = std::make_unique<TfrxReport>();
    Report->EngineOptions()->NewSilentMode = simSilent;
    Page = new TfrxReportPage(Report.get());
    Page->SetName("Page1");
  }
  void TearDown() override {
    Report.reset();
    LinesData.reset();
    Lines.reset();
    Data.reset();
    Query.reset();
    Conn.reset();
    if (!Path.empty()) std::remove(Path.c_str());
  }
  template <class T>
  T* AddBand(const String& Name, Extended Top, Extended Height) {
    auto* b = new T(Page);
    b->SetName(Name);
    b->SetTop(Top);
    b->SetHeight(Height);
    return b;
  }
  TfrxMemoView* AddMemo(TfrxComponent* Band, const String& Name, const String& Text, Extended Left = 0,
                        Extended Width = 200, Extended Height = 18) {
    auto* m = new TfrxMemoView(Band);
    m->SetName(Name);
    m->SetBounds(Left, 0, Width, Height);
    m->SetTextUtf8(Text);
    return m;
  }
  TfrxMasterData* AddMaster(Extended Top = 100, Extended Height = 20) {
    auto* b = AddBand<TfrxMasterData>("MasterData1", Top, Height);
    b->SetDataSet(Data.get());
    return b;
  }
  // A title band "Title" with a memo "T", and a band "MasterData1" of Rows
  // records with a memo "L" of the line number.
  TfrxMasterData* TitleAndRows(Integer Rows) {
    AddMemo(AddBand<TfrxReportTitle>("Title", 0, 20), "T", "标题");
    auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 20);
    md->SetRowCount(Rows);
    AddMemo(md, "L", "[Line]");
    return md;
  }
  TfrxPreviewPages* Pages() { return static_cast<TfrxPreviewPages*>(Report->PreviewPages()); }
  // Texts of the memos of a prepared page, in output order.
  std::vector<String> Texts(Integer PageIndex) {
    std::vector<String> out;
    TfrxComponent* p = Pages()->GetPage(PageIndex);
    TList* all = p->AllObjects();
    for (Integer i = 0; i < all->Count(); ++i)
      if (auto* m = dynamic_cast<TfrxCustomMemoView*>(static_cast<TObject*>(all->Items(i)))) out.push_back(m->TextUtf8());
    return out;
  }
  // The report prepared with Script in Language: the text its first memo
  // printed on the first page (the title memo T of TitleAndRows), or the
  // report's errors where it was not prepared.
  String PreparedTitle(const String& Language, const String& Script) {
    Report->SetScriptLanguage(Language);
    Report->ScriptText()->SetText(Script);
    if (!Report->PrepareReport()) return "not prepared: " + Report->Errors()->Text();
    const std::vector<String> texts = Texts(0);
    return texts.empty() ? String("no memo printed") : texts[0];
  }
  Integer CountText(Integer PageIndex, const String& Prefix) {
    Integer n = 0;
    for (const String& s : Texts(PageIndex)) n += s.compare(0, Prefix.size(), Prefix) == 0;
    return n;
  }
  bool HasText(Integer PageIndex, const String& Text) {
    for (const String& s : Texts(PageIndex))
      if (s == Text) return true;
    return false;
  }

  std::string Path;
  std::unique_ptr<TADOConnection> Conn;
  std::unique_ptr<TADOQuery> Query;
  std::unique_ptr<TfrxDBDataset> Data;
  std::unique_ptr<TADOQuery> Lines;
  std::unique_ptr<TfrxDBDataset> LinesData;
  std::unique_ptr<TfrxReport> Report;
  TfrxReportPage* Page = nullptr;
};

TEST_F(EngineFixture, ListWithHeadersAndFootersOnEveryPage) {
  MakeData(100);
  // A4: 297 - 20 mm printable = 1046.9 units; header 30, footer 30: 986.9
  // left for 20-unit rows: 49 rows a page.
  auto* ph = AddBand<TfrxPageHeader>("PageHeader1", 0, 30);
  AddMemo(ph, "Head", "商品清单");
  auto* pf = AddBand<TfrxPageFooter>("PageFooter1", 500, 30);
  AddMemo(pf, "Foot", "第[Page#]页 共[TotalPages#]页");
  auto* md = AddMaster(100, 20);
  AddMemo(md, "Name", "[Items.\"I_Name\"]");
  auto* title = AddBand<TfrxReportTitle>("Title", 50, 25);
  AddMemo(title, "TitleText", "标题");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 3);
  for (Integer p = 0; p < 3; ++p) {
    EXPECT_TRUE(HasText(p, "商品清单")) << p;
    EXPECT_EQ(CountText(p, "第"), 1) << p;
  }
  EXPECT_TRUE(HasText(0, "标题"));
  EXPECT_FALSE(HasText(1, "标题"));
  const Integer rows0 = CountText(0, "商品"), rows1 = CountText(1, "商品"), rows2 = CountText(2, "商品");
  EXPECT_EQ(rows0 + rows1 + rows2 - 3, 100);
  EXPECT_EQ(rows1 - 1, 49);
  // A single pass leaves the total-pages macro to the drawing code.
  EXPECT_TRUE(HasText(1, "第2页 共[TotalPages#]页"));
}

TEST_F(EngineFixture, DoublePassKnowsTheTotalPages) {
  MakeData(60);
  Report->EngineOptions()->DoublePass = true;
  auto* pf = AddBand<TfrxPageFooter>("PageFooter1", 500, 30);
  AddMemo(pf, "Foot", "[Page]/[TotalPages]");
  auto* md = AddMaster(100, 20);
  AddMemo(md, "Name", "[Items.\"I_Name\"]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 2);
  EXPECT_TRUE(HasText(0, "1/2"));
  EXPECT_TRUE(HasText(1, "2/2"));
}

TEST_F(EngineFixture, TemplateErrorsBuildNothing) {
  MakeData(3);
  struct TCase {
    std::function<void()> Build;
    String Expected;
  } cases[] = {
      {[&] { Report->SetDataSet(Data.get()); Page->SetDataSet(Data.get()); },
       "Cannot use the same dataset for Report.DataSet and Page.DataSet"},
      {[&] { Page->SetDataSet(Data.get()); AddMaster(); }, "Cannot use the same dataset for Page.DataSet and Band.DataSet"},
      {[&] { AddBand<TfrxGroupFooter>("GF1", 10, 10); AddMaster(100); }, "GF1"},
      {[&] { AddBand<TfrxHeader>("H1", 10, 10); AddBand<TfrxFooter>("F0", 20, 10); AddMaster(100); }, "H1"},
  };
  for (auto& c : cases) {
    Report.reset();
    SetUp();
    Report->DataSets()->Add(Data.get());
    c.Build();
    EXPECT_FALSE(Report->PrepareReport());
    EXPECT_NE(Report->Errors()->Text().find(c.Expected), String::npos) << Report->Errors()->Text();
    EXPECT_EQ(Pages()->GetPageCount(), 0);
  }
}

// A template written by hand whose attribute value stands in single
// quotes, or misses its closing quote (or holds a ">", which ends the
// tag), is refused at its load in words that name the attribute (a long
// name by its start), and is then not prepared (before, its reading
// stopped there and the report prepared what had been read: no pages, and
// no error). The same template in double quotes prepares its pages, also
// right after a refused one.
TEST_F(EngineFixture, TemplatesWithValuesOutOfDoubleQuotesAreRefused) {
  MakeData(3);
  auto templateText = [](const String& Report, const String& Memo) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TfrxReport Version=\"4.7.22\" " + Report +
           ">\r\n<TfrxReportPage Name=\"Page1\">\r\n"
           "<TfrxMasterData Name=\"MasterData1\" Top=\"100\" Height=\"20\" DataSetName=\"Items\">\r\n"
           "<TfrxMemoView Name=\"Name1\" Width=\"200\" Height=\"18\" " +
           Memo + "/>\r\n</TfrxMasterData>\r\n</TfrxReportPage>\r\n</TfrxReport>\r\n";
  };
  const String good = templateText("ScriptLanguage=\"PascalScript\"", "Text=\"[Items.&quot;I_Name&quot;]\"");
  struct TCase {
    String Report, Memo, Words;
  } cases[] = {
      {"ScriptLanguage='PascalScript'", "Text=\"x\"", "属性 ScriptLanguage 的值写在单引号中, 属性的值要写在双引号中"},
      {"ScriptLanguage = 'PascalScript'", "Text=\"x\"", "属性 ScriptLanguage 的值写在单引号中"},
      {"ScriptLanguage=\"PascalScript\"", "Text='[Items.\"I_Name\"]'", "属性 Text 的值写在单引号中"},
      {"ScriptLanguage=\"PascalScript\"", "Text=\"x", "属性 Text 的值没有结尾的双引号"},
      // A tag ends at its first ">": one inside a value of an element that
      // holds others cuts the value short.
      {"ScriptLanguage=\"Pascal > Script\"", "Text=\"x\"",
       "属性 ScriptLanguage 的值没有结尾的双引号, 值中的 > 要写成 &gt;"},
      // A name of megabytes is named by its start.
      {"ScriptLanguage=\"PascalScript\"", String(1 << 20, 'W') + "='x'",
       "属性 " + String(40, 'W') + "... 的值写在单引号中"},
  };
  auto load = [&](const String& Text) {
    TStringStream stream(Text);
    Report->LoadFromStream(&stream);
    Report->DataSets()->Clear();
    Report->DataSets()->Add(Data.get());
  };
  // What a failure shows of a text: its start.
  auto cut = [](const String& Text) { return Utf8Length(Text) > 300 ? Utf8Left(Text, 300) + "..." : Text; };
  for (const TCase& c : cases) {
    const String text = templateText(c.Report, c.Memo);
    load(text);
    EXPECT_NE(Report->Errors()->Text().find(c.Words), String::npos)
        << cut(text) << "\nloaded with: " << cut(Report->Errors()->Text());
    EXPECT_FALSE(Report->PrepareReport()) << cut(text);
    EXPECT_NE(Report->Errors()->Text().find("报表模板没有读完, 不能生成报表: 报表文件格式错误: " + c.Words),
              String::npos)
        << cut(text) << "\nprepared with: " << cut(Report->Errors()->Text());
    EXPECT_EQ(Pages()->GetPageCount(), 0) << cut(text);
    EXPECT_LT(Report->Errors()->Text().size(), 300u) << cut(Report->Errors()->Text());

    load(good);
    EXPECT_EQ(Report->Errors()->Text(), "");
    ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
    EXPECT_EQ(CountText(0, "商品"), 3);
  }
}

TEST_F(EngineFixture, PrintIfEmpty) {
  auto* title = AddBand<TfrxReportTitle>("Title", 0, 20);
  AddMemo(title, "T", "x");
  ASSERT_TRUE(Report->PrepareReport());
  EXPECT_EQ(Pages()->GetPageCount(), 1);
  Report->EngineOptions()->PrintIfEmpty = false;
  ASSERT_TRUE(Report->PrepareReport());
  EXPECT_EQ(Pages()->GetPageCount(), 0);
}

TEST_F(EngineFixture, GroupsWithTotalsRunningTotalsAndHiddenSingleFooters) {
  MakeData(11, 5);  // groups 1..5, 6..10, 11
  auto* gh = AddBand<TfrxGroupHeader>("GroupHeader1", 50, 20);
  gh->Condition = "Items.\"I_Grp\"";
  AddMemo(gh, "G", "组[Items.\"I_Grp\"]");
  auto* md = AddMaster(100, 20);
  AddMemo(md, "Name", "[Items.\"I_Name\"]");
  auto* gf = AddBand<TfrxGroupFooter>("GroupFooter1", 150, 20);
  AddMemo(gf, "Sum", "小计[SUM(<Items.\"I_Amount\">,MasterData1)]");
  AddMemo(gf, "Run", "累计[SUM(<Items.\"I_Amount\">,MasterData1,2)]", 210);
  AddMemo(gf, "Cnt", "条数[COUNT(MasterData1)]", 420);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  auto t = Texts(0);
  std::vector<String> sums, runs, counts;
  for (const String& s : t) {
    if (s.rfind("小计", 0) == 0) sums.push_back(s);
    if (s.rfind("累计", 0) == 0) runs.push_back(s);
    if (s.rfind("条数", 0) == 0) counts.push_back(s);
  }
  EXPECT_EQ(sums, (std::vector<String>{"小计15", "小计40", "小计11"}));
  EXPECT_EQ(runs, (std::vector<String>{"累计15", "累计55", "累计66"}));
  EXPECT_EQ(counts, (std::vector<String>{"条数5", "条数5", "条数1"}));
  EXPECT_EQ(CountText(0, "组"), 3);

  // The run reloads the template: its objects are new ones.
  static_cast<TfrxGroupFooter*>(Report->FindObject("GroupFooter1"))->HideIfSingleDataRecord = true;
  ASSERT_TRUE(Report->PrepareReport());
  EXPECT_EQ(CountText(0, "小计"), 2);
}

// A date column of the file may hold what is no date (a text, binary data,
// a number of days past 9999-12-31): grouped on, it forms a group of its
// own shown as "(无效日期)", and totals over it take it as after every date
// with no number of its own.
TEST_F(EngineFixture, GroupsAndTotalsOverDatesThatAreNoDates) {
  MakeData(0);
  Conn->Execute("CREATE TABLE Dated (D_ID INTEGER PRIMARY KEY, D_Date DATETIME, D_Amount DOUBLE)");
  Conn->Execute("INSERT INTO Dated VALUES (1, '2024-03-01 00:00:00', 1), (2, 'no date', 2), (3, x'0102', 4),"
                " (4, 2958466, 8), (5, '2024-01-15 00:00:00', 16), (6, '2024-01-15 00:00:00', 32)");
  Query->Close();
  Query->SQL()->SetText("SELECT * FROM Dated ORDER BY D_ID");
  Query->Open();
  auto* gh = AddBand<TfrxGroupHeader>("GroupHeader1", 50, 20);
  gh->Condition = "Items.\"D_Date\"";
  AddMemo(gh, "G", "组[Items.\"D_Date\"]");
  auto* md = AddMaster(100, 20);
  AddMemo(md, "Id", "[Items.\"D_ID\"]");
  auto* bound = AddMemo(md, "Date", "", 210);
  bound->SetDataSet(Data.get());
  bound->DataField = "D_Date";
  auto* gf = AddBand<TfrxGroupFooter>("GroupFooter1", 150, 20);
  AddMemo(gf, "Sum", "小计[SUM(<Items.\"D_Amount\">,MasterData1)]");
  auto* rs = AddBand<TfrxReportSummary>("ReportSummary1", 200, 20);
  AddMemo(rs, "Min", "最早[MIN(<Items.\"D_Date\">,MasterData1)]");
  AddMemo(rs, "Max", "最晚[MAX(<Items.\"D_Date\">,MasterData1)]", 210);
  AddMemo(rs, "DateSum", "日期和[SUM(<Items.\"D_Date\">,MasterData1)]", 420);
  AddMemo(rs, "Avg", "平均[AVG(<Items.\"D_Date\">,MasterData1)]", 630);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  const String bad = "(无效日期)";
  const Variant sum = Variant::FromDate(EncodeDate(2024, 3, 1)) + Variant::FromDate(EncodeDate(2024, 1, 15)) +
                      Variant::FromDate(EncodeDate(2024, 1, 15));
  EXPECT_EQ(Texts(0), (std::vector<String>{"组2024-03-01", "1", "2024-03-01", "小计1",
                                           "组" + bad, "2", bad, "3", bad, "4", bad, "小计14",
                                           "组2024-01-15", "5", "2024-01-15", "6", "2024-01-15", "小计48",
                                           "最早2024-01-15", "最晚" + bad, "日期和" + VarToStr(sum),
                                           "平均" + VarToStr(sum / Variant(3))}));
}

// A money column of the file may hold what is no amount (a text a tool
// wrote, '12abc'): its cell shows "(无效金额)", a total over it is not
// known and shows so, a total over the other records is theirs, and the
// smallest and largest take it as after every amount.
TEST_F(EngineFixture, TotalsOverAmountsThatAreNoAmounts) {
  MakeData(0);
  Conn->Execute("CREATE TABLE Paid (P_ID INTEGER PRIMARY KEY, P_Group LONG, P_Amount CURRENCY)");
  Conn->Execute("INSERT INTO Paid VALUES (1, 1, 1.5), (2, 1, 2), (3, 2, '12abc'), (4, 2, 4)");
  Query->Close();
  Query->SQL()->SetText("SELECT * FROM Paid ORDER BY P_ID");
  Query->Open();
  auto* gh = AddBand<TfrxGroupHeader>("GroupHeader1", 50, 20);
  gh->Condition = "Items.\"P_Group\"";
  auto* md = AddMaster(100, 20);
  AddMemo(md, "Amount", "[Items.\"P_Amount\"]");
  auto* gf = AddBand<TfrxGroupFooter>("GroupFooter1", 150, 20);
  AddMemo(gf, "Sum", "小计[SUM(<Items.\"P_Amount\">,MasterData1)]");
  AddMemo(gf, "Avg", "平均[AVG(<Items.\"P_Amount\">,MasterData1)]", 210);
  auto* rs = AddBand<TfrxReportSummary>("ReportSummary1", 200, 20);
  AddMemo(rs, "Min", "最小[MIN(<Items.\"P_Amount\">,MasterData1)]");
  AddMemo(rs, "Max", "最大[MAX(<Items.\"P_Amount\">,MasterData1)]", 210);
  AddMemo(rs, "Total", "合计[SUM(<Items.\"P_Amount\">,MasterData1)]", 420);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  const String bad = "(无效金额)";
  EXPECT_EQ(Texts(0), (std::vector<String>{"1.5", "2", "小计3.5", "平均1.75", bad, "4", "小计" + bad, "平均" + bad,
                                           "最小1.5", "最大" + bad, "合计" + bad}));
}

TEST_F(EngineFixture, RowCountBandsAndLineNumbers) {
  auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 20);
  md->SetRowCount(3);
  AddMemo(md, "L", "行[Line]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(Texts(0), (std::vector<String>{"行1", "行2", "行3"}));
}

TEST_F(EngineFixture, KeepTogetherMovesTheWholeRecordBlock) {
  MakeData(3);
  Page->SetPaperHeight(20 + 120 / fr01cm);  // 120 units of printable height
  auto* md = AddMaster(0, 30);
  md->KeepTogether = true;
  AddMemo(md, "Name", "[Items.\"I_Name\"]");
  auto* detail = AddBand<TfrxDetailData>("Detail1", 60, 50);
  detail->SetRowCount(1);
  AddMemo(detail, "D", "明细[Items.\"I_ID\"]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  // Record 1 with its detail takes 80; record 2's master still fits below
  // it, its detail does not: the block moves to the next page whole.
  ASSERT_GE(Pages()->GetPageCount(), 2);
  EXPECT_TRUE(HasText(0, "商品1"));
  EXPECT_TRUE(HasText(0, "明细1"));
  EXPECT_FALSE(HasText(0, "商品2"));
  EXPECT_TRUE(HasText(1, "商品2"));
  EXPECT_TRUE(HasText(1, "明细2"));
}

TEST_F(EngineFixture, MasterWithoutDetailRecordsPrintsNothingForIt) {
  MakeData(2);
  Lines = std::make_unique<TADOQuery>();
  Lines->SetConnection(Conn.get());
  Lines->SQL()->SetText("SELECT * FROM Lines");
  Lines->Open();
  LinesData = std::make_unique<TfrxDBDataset>();
  LinesData->SetName("Lines");
  LinesData->SetDataSet(Lines.get());
  Report->DataSets()->Add(LinesData.get());
  auto* md = AddMaster(100, 20);
  AddMemo(md, "Name", "[Items.\"I_Name\"]");
  auto* dd = AddBand<TfrxDetailData>("Detail1", 150, 20);
  dd->SetDataSet(LinesData.get());
  AddMemo(dd, "D", "[Lines.\"L_Text\"]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(CountText(0, "商品"), 0);
  static_cast<TfrxMasterData*>(Report->FindObject("MasterData1"))->PrintIfDetailEmpty = true;
  ASSERT_TRUE(Report->PrepareReport());
  EXPECT_EQ(CountText(0, "商品"), 2);
}

TEST_F(EngineFixture, PageColumnsReprintTheColumnHeader) {
  MakeData(30);
  Page->SetPaperHeight(20 + 100 / fr01cm);  // 100 units: header 20 + 4 rows of 20
  Page->SetColumns(3);
  auto* ch = AddBand<TfrxColumnHeader>("ColumnHeader1", 0, 20);
  AddMemo(ch, "CH", "列头", 0, 50);
  auto* md = AddMaster(50, 20);
  AddMemo(md, "Name", "[Items.\"I_Name\"]", 0, 50);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  // 4 rows a column, 3 columns a page: 12 rows a page.
  ASSERT_EQ(Pages()->GetPageCount(), 3);
  EXPECT_EQ(CountText(0, "列头"), 3);
  EXPECT_EQ(CountText(0, "商品"), 12);
  TfrxComponent* p = Pages()->GetPage(0);
  // The fifth row starts the second column at the column's position.
  std::vector<TfrxComponent*> rows;
  TList* objs = p->Objects();
  for (Integer i = 0; i < objs->Count(); ++i)
    if (frxIsKindOf(static_cast<TObject*>(objs->Items(i)), "TfrxMasterData")) rows.push_back(static_cast<TfrxComponent*>(objs->Items(i)));
  ASSERT_GE(rows.size(), 5u);
  EXPECT_NEAR(rows[4]->Left(), (210 - 20) / 3.0 * fr01cm, 0.01);
  EXPECT_NEAR(rows[4]->Top(), 20, 0.01);
}

TEST_F(EngineFixture, AnObjectTallerThanAPageIsPlacedClipped) {
  Page->SetPaperHeight(20 + 100 / fr01cm);
  auto* md = AddBand<TfrxMasterData>("MasterData1", 0, 250);
  md->SetRowCount(1);
  auto* shape = new TfrxShapeView(md);
  shape->SetName("Big");
  shape->SetBounds(0, 0, 100, 250);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_GE(Pages()->GetPageCount(), 1);
  EXPECT_LE(Pages()->GetPageCount(), 3);
}

TEST_F(EngineFixture, StretchedMemosPushObjectsBelowThem) {
  auto* md = AddBand<TfrxMasterData>("MasterData1", 0, 60);
  md->SetRowCount(1);
  md->Stretched = true;
  auto* m = AddMemo(md, "Long", "一\n二\n三\n四\n五", 0, 100, 20);
  m->SetStretchMode(smActualHeight);
  auto* below = AddMemo(md, "Below", "下", 0, 100, 20);
  below->SetTop(30);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  TfrxComponent* p = Pages()->GetPage(0);
  auto* bm = static_cast<TfrxComponent*>(p->FindObject("Below"));
  auto* lm = static_cast<TfrxComponent*>(p->FindObject("Long"));
  ASSERT_TRUE(bm && lm);
  EXPECT_NEAR(bm->Top(), 30 + (lm->Height() - 20), 0.01);
  EXPECT_NEAR(bm->Parent()->Height(), bm->Top() + 20, 0.01);
}

}  // namespace

namespace {

TEST_F(EngineFixture, NestedGroupsCloseInnerFirstWithThePreviousRecord) {
  MakeData(4, 2);  // I_Grp 1,1,2,2
  auto* g1 = AddBand<TfrxGroupHeader>("G1", 10, 20);
  g1->Condition = "Items.\"I_Grp\"";
  AddMemo(g1, "G1Text", "H1:[Items.\"I_Grp\"]");
  auto* g2 = AddBand<TfrxGroupHeader>("G2", 40, 20);
  g2->Condition = "<Items.\"I_ID\"> div 2";  // 0,1,1,2: breaks inside G1 too
  AddMemo(g2, "G2Text", "H2:[Items.\"I_ID\"]");
  auto* md = AddMaster(100, 20);
  AddMemo(md, "Name", "R:[Items.\"I_ID\"]");
  auto* f2 = AddBand<TfrxGroupFooter>("F2", 150, 20);
  AddMemo(f2, "F2Text", "F2:[Items.\"I_ID\"]");
  auto* f1 = AddBand<TfrxGroupFooter>("F1", 200, 20);
  AddMemo(f1, "F1Text", "F1:[Items.\"I_ID\"]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(Texts(0), (std::vector<String>{"H1:1", "H2:1", "R:1", "F2:1", "H2:2", "R:2", "F2:2", "F1:2", "H1:2",
                                           "H2:3", "R:3", "F2:3", "H2:4", "R:4", "F2:4", "F1:4"}));
}

TEST_F(EngineFixture, DrillDownGroupsShowOnlyTheirHeadersUntilExpanded) {
  MakeData(4, 2);
  auto* gh = AddBand<TfrxGroupHeader>("GroupHeader1", 10, 20);
  gh->Condition = "Items.\"I_Grp\"";
  gh->DrillDown = true;
  AddMemo(gh, "G", "组[Items.\"I_Grp\"]");
  auto* md = AddMaster(100, 20);
  AddMemo(md, "Name", "[Items.\"I_Name\"]");
  auto* gf = AddBand<TfrxGroupFooter>("GroupFooter1", 150, 20);
  AddMemo(gf, "F", "尾[Items.\"I_Grp\"]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(Texts(0), (std::vector<String>{"组1", "组2"}));
  // The printed header carries its running line number for the preview.
  TfrxXMLItem* page = Pages()->XML()->Root()->FindItem("previewpages")->Items(0);
  EXPECT_EQ(page->Items(1)->GetProp("Tag"), "2");
  Report->DrillState()->Add("GroupHeader1.2");
  ASSERT_TRUE(Report->PrepareReport());
  EXPECT_EQ(Texts(0), (std::vector<String>{"组1", "组2", "商品3", "商品4", "尾2"}));
}

TEST_F(EngineFixture, HeadersReprintedOnNewPagesAndTwoColumnRows) {
  MakeData(60);
  auto* h = AddBand<TfrxHeader>("Header1", 50, 20);
  h->ReprintOnNewPage = true;
  AddMemo(h, "HT", "表头");
  auto* md = AddMaster(100, 20);
  AddMemo(md, "Name", "[Items.\"I_Name\"]", 0, 100);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 2);
  EXPECT_EQ(Texts(0).front(), "表头");
  EXPECT_EQ(Texts(1).front(), "表头");

  // Two records side by side: 60 rows in 30 rows of two.
  auto* band = static_cast<TfrxDataBand*>(Report->FindObject("MasterData1"));
  band->Columns = 2;
  band->ColumnWidth = 150;
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 1);
  TfrxComponent* p = Pages()->GetPage(0);
  auto* r1 = p->FindObject("Name");
  ASSERT_TRUE(r1);
  std::vector<TfrxComponent*> rows;
  for (Integer i = 0; i < p->Objects()->Count(); ++i)
    if (frxIsKindOf(static_cast<TObject*>(p->Objects()->Items(i)), "TfrxMasterData"))
      rows.push_back(static_cast<TfrxComponent*>(p->Objects()->Items(i)));
  ASSERT_EQ(rows.size(), 60u);
  EXPECT_NEAR(rows[0]->Top(), rows[1]->Top(), 0.01);
  EXPECT_NEAR(rows[1]->Left() - rows[0]->Left(), 150, 0.01);
  EXPECT_NEAR(rows[2]->Top() - rows[0]->Top(), 20, 0.01);
}

TEST_F(EngineFixture, StartNewPageBreaksBeforeEveryRecordButTheFirst) {
  MakeData(3);
  auto* md = AddMaster(100, 20);
  md->StartNewPage = true;
  AddMemo(md, "Name", "[Items.\"I_Name\"]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 3);
  EXPECT_EQ(Texts(2), (std::vector<String>{"商品3"}));
}

}  // namespace

namespace {

TEST_F(EngineFixture, VerticalColumnsPrintAsSlicesOnPagesAcross) {
  Page->SetPaperWidth(20 + 700 / fr01cm);  // 700 units wide
  auto* vh = AddBand<TfrxHeader>("VHeader", 0, 0);
  vh->Vertical = true;
  vh->SetLeft(0);
  vh->SetWidth(100);
  auto* vd = AddBand<TfrxMasterData>("VData", 0, 0);
  vd->Vertical = true;
  vd->SetLeft(100);
  vd->SetWidth(100);
  vd->SetRowCount(12);
  auto* row = AddBand<TfrxMasterData>("Rows", 100, 20);
  row->SetRowCount(2);
  AddMemo(row, "Head", "头", 0, 100);
  AddMemo(row, "Cell", "[Line]", 100, 100);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 2);
  EXPECT_EQ(Texts(0), (std::vector<String>{"头", "1", "2", "3", "4", "5", "6", "头", "1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(Texts(1),
            (std::vector<String>{"头", "7", "8", "9", "10", "11", "12", "头", "7", "8", "9", "10", "11", "12"}));
  TfrxComponent* p = Pages()->GetPage(1);
  TList* all = p->AllObjects();
  Extended lastLeft = -1;
  for (Integer i = 0; i < all->Count(); ++i) {
    auto* c = static_cast<TfrxComponent*>(all->Items(i));
    if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c); m && m->TextUtf8() == "12") lastLeft = m->Left();
  }
  EXPECT_NEAR(lastLeft, 600, 0.01);
}

TEST_F(EngineFixture, SubreportsPrintBesideAndOnTheirParentBand) {
  auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 40);
  md->SetRowCount(1);
  AddMemo(md, "Own", "主");
  auto* sub = new TfrxSubreport(md);
  sub->SetName("Sub");
  sub->SetBounds(300, 0, 200, 40);
  auto* page2 = new TfrxReportPage(Report.get());
  page2->SetName("Page2");
  sub->SetPage(page2);
  auto* inner = new TfrxMasterData(page2);
  inner->SetName("Inner");
  inner->SetTop(10);
  inner->SetHeight(20);
  inner->SetRowCount(3);
  auto* im = new TfrxMemoView(inner);
  im->SetName("InnerText");
  im->SetBounds(0, 0, 100, 18);
  im->SetTextUtf8("子[Line]");
  auto* after = AddBand<TfrxMasterData>("After", 300, 20);
  after->SetRowCount(1);
  AddMemo(after, "AfterText", "后");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 1);
  EXPECT_EQ(Texts(0), (std::vector<String>{"主", "子1", "子2", "子3", "后"}));
  // The band after the subreport continues below the subreport's end.
  TfrxComponent* p = Pages()->GetPage(0);
  auto* afterBand = p->FindObject("AfterText")->Parent();
  EXPECT_NEAR(afterBand->Top(), 60, 0.01);

  static_cast<TfrxSubreport*>(Report->FindObject("Sub"))->PrintOnParent = true;
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(Texts(0), (std::vector<String>{"主", "子1", "子2", "子3", "后"}));
  // Merged into the parent band: one band holds them all.
  p = Pages()->GetPage(0);
  Integer bands = 0;
  for (Integer i = 0; i < p->Objects()->Count(); ++i) bands += frxIsKindOf(static_cast<TObject*>(p->Objects()->Items(i)), "TfrxBand");
  EXPECT_EQ(bands, 2);
}

}  // namespace

namespace {

TEST_F(EngineFixture, KeepFooterTakesTheLastRecordAlongAndOutOfThePageTotal) {
  MakeData(5);
  Page->SetPaperHeight(20 + 125 / fr01cm);  // 125 units: a footer of 20 and five rows of 20
  auto* pf = AddBand<TfrxPageFooter>("PageFooter1", 500, 20);
  AddMemo(pf, "PageSum", "页计[SUM(<Items.\"I_Amount\">,MasterData1)]");
  auto* md = AddMaster(100, 20);
  md->KeepFooter = true;
  AddMemo(md, "Name", "[Items.\"I_Name\"]");
  auto* f = AddBand<TfrxFooter>("Footer1", 150, 20);
  AddMemo(f, "Total", "合计");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 2);
  EXPECT_EQ(Texts(0), (std::vector<String>{"商品1", "商品2", "商品3", "商品4", "页计10"}));
  EXPECT_EQ(Texts(1), (std::vector<String>{"商品5", "合计", "页计5"}));
}

TEST_F(EngineFixture, EndlessPagesGrowAndPagesContinueOnThePreviousOne) {
  Page->EndlessHeight = true;
  auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 20);
  md->SetRowCount(100);
  AddMemo(md, "L", "[Line]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 1);
  EXPECT_NEAR(Pages()->GetPageSize(0).Bottom, std::nearbyint(20 * fr01cm + 2000), 1);

  auto* page = static_cast<TfrxReportPage*>(Report->FindObject("Page1"));
  page->EndlessHeight = false;
  static_cast<TfrxDataBand*>(Report->FindObject("MasterData1"))->SetRowCount(3);
  auto* second = new TfrxReportPage(Report.get());
  second->SetName("Page2");
  second->PrintOnPreviousPage = true;
  auto* more = new TfrxMasterData(second);
  more->SetName("More");
  more->SetTop(100);
  more->SetHeight(20);
  more->SetRowCount(2);
  AddMemo(more, "M", "续[Line]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 1);
  EXPECT_EQ(Texts(0), (std::vector<String>{"1", "2", "3", "续1", "续2"}));
  EXPECT_NEAR(Pages()->GetPage(0)->FindObject("M")->Parent()->Top(), 60, 0.01);
}

}  // namespace

namespace {

TEST_F(EngineFixture, DrawnPagesShowTheTotalPageCount) {
  MakeData(100);
  auto* pf = AddBand<TfrxPageFooter>("PageFooter1", 500, 30);
  auto* foot = AddMemo(pf, "Foot", "第[Page#]页 共[TotalPages#]页");
  foot->Frame()->SetTyp(TfrxFrameTypes{ftTop});
  auto* md = AddMaster(100, 20);
  AddMemo(md, "Name", "[Items.\"I_Name\"]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 2);
  TBitmap bmp(800, 1130, pf24bit);
  bmp.Canvas()->Brush()->SetColor(clWhite);
  bmp.Canvas()->FillRect(TRect(0, 0, 800, 1130));
  Pages()->DrawPage(1, bmp.Canvas(), 1, 1, 0, 0);
  auto* m = static_cast<TfrxCustomMemoView*>(Pages()->GetPage(1)->FindObject("Foot"));
  ASSERT_TRUE(m);
  // The count is put in for the drawing only: the prepared page keeps its
  // text for the next drawing.
  EXPECT_EQ(m->TextUtf8(), "第2页 共[TotalPages#]页");
  // The footer's top rule lies at the footer's top on the paper.
  const Integer y = Integer(std::nearbyint(10 * fr01cm + m->AbsTop()));
  EXPECT_EQ(bmp.Canvas()->Pixels(Integer(10 * fr01cm) + 50, y), clBlack);
  // Text was drawn in the first row's box.
  bool ink = false;
  for (Integer x = 40; x < 140 && !ink; ++x)
    for (Integer yy = 40; yy < 56 && !ink; ++yy) ink = bmp.Canvas()->Pixels(x, yy) != clWhite;
  EXPECT_TRUE(ink);
  TPNGObject png;
  png.Assign(&bmp);
  png.SaveToFile(String(TOVANI_TEST_BINARY_DIR) + "/prepared-page-2.png");
}

}  // namespace

namespace {

TEST_F(EngineFixture, AHeaderTallerThanThePageDoesNotStartPagesForever) {
  Page->SetPaperHeight(20 + 100 / fr01cm);
  auto* ph = AddBand<TfrxPageHeader>("PageHeader1", 0, 150);
  AddMemo(ph, "Head", "高表头");
  auto* md = AddBand<TfrxMasterData>("MasterData1", 200, 20);
  md->SetRowCount(10);
  AddMemo(md, "L", "[Line]");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_GE(Pages()->GetPageCount(), 10);
  EXPECT_LE(Pages()->GetPageCount(), 11);
}

}  // namespace

namespace {

TEST_F(EngineFixture, StopReportEndsTheRunWithThePagesBuiltSoFar) {
  auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 20);
  md->SetRowCount(1000);
  AddMemo(md, "L", "[Line]");
  Integer seen = 0;
  Report->OnBeforePrint = [&](TfrxReportComponent* c) {
    if (c->Name() == "MasterData1" && ++seen == 60) Report->Engine()->StopReport();
  };
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 2);  // 52 rows a page
  EXPECT_EQ(Texts(1).back(), "60");
}

}  // namespace

namespace {

// Templates that would never end: a subreport showing the page it is on,
// two subreport pages showing each other, bands over two thousand million
// rows that advance nothing (or less than a page can show, or that pile
// objects up at one place), a user dataset without end. Each ends the run
// with an error naming it. Beside them, long reports that do end run to
// their end, however little their rows advance.
TEST_F(EngineFixture, UnendingTemplatesEndWithAnErrorAndLongOnesRun) {
  auto subreportPage = [&](const String& Name) {
    auto* p = new TfrxReportPage(Report.get());
    p->SetName(Name);
    auto* b = new TfrxMasterData(p);
    b->SetName(Name + "Data");
    b->SetTop(10);
    b->SetHeight(20);
    b->SetRowCount(1);
    return p;
  };
  auto addSubreport = [](TfrxReportPage* On, const String& Name, TfrxReportPage* Shows) {
    auto* s = new TfrxSubreport(static_cast<TfrxComponent*>(On->FindObject(On->Name() + "Data")));
    s->SetName(Name);
    s->SetBounds(0, 0, 100, 20);
    s->SetPage(Shows);
  };
  // Rows whose cells stand in a vertical header, and a vertical data band
  // of the given width and rows beside it.
  auto acrossRows = [&](Extended Width, Integer Rows) {
    auto* vh = AddBand<TfrxHeader>("VHeader", 0, 0);
    vh->Vertical = true;
    vh->SetWidth(100);
    auto* vd = AddBand<TfrxMasterData>("Across", 0, 0);
    vd->Vertical = true;
    vd->SetLeft(100);
    vd->SetWidth(Width);
    vd->SetRowCount(Rows);
    auto* row = AddBand<TfrxMasterData>("Rows", 100, 20);
    row->SetRowCount(1);
    AddMemo(row, "Head", "头", 0, 100);
  };
  auto mainSubreport = [&](TfrxReportPage* Shows) {
    auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 40);
    md->SetRowCount(1);
    auto* s = new TfrxSubreport(md);
    s->SetName("Sub");
    s->SetBounds(0, 0, 100, 20);
    s->SetPage(Shows);
  };
  auto rows = [&](const String& Name, Extended Height, Integer Count) {
    auto* md = AddBand<TfrxMasterData>(Name, 100, Height);
    md->SetRowCount(Count);
    return md;
  };
  TfrxUserDataSet user;
  user.SetName("User");
  auto userRows = [&](Integer Count) {
    user.SetRangeEnd(Count ? reCount : reLast);
    user.SetRangeEndCount(Count);
    Report->DataSets()->Add(&user);
    auto* md = AddBand<TfrxMasterData>("UserData", 100, 0);
    md->SetDataSet(&user);
  };
  const Integer endless = 2147483647;
  struct TCase {
    const char* What;
    std::function<void()> Build;
    String Expected;  // empty: the report prepares
  } cases[] = {
      {"a subreport showing its own page",
       [&] {
         auto* p2 = subreportPage("Page2");
         mainSubreport(p2);
         addSubreport(p2, "Self", p2);
       },
       "Page2"},
      {"two pages showing each other",
       [&] {
         auto* p2 = subreportPage("Page2");
         auto* p3 = subreportPage("Page3");
         mainSubreport(p2);
         addSubreport(p2, "To3", p3);
         addSubreport(p3, "To2", p2);
       },
       "Page2"},
      {"a band of no height over RowCount 2147483647", [&] { rows("Endless", 0, endless); }, "Endless"},
      {"an invisible band over RowCount 2147483647", [&] { rows("Hidden", 20, endless)->SetVisible(false); },
       "Hidden"},
      {"a band of height 0.0001 over RowCount 2147483647", [&] { rows("Thin", 0.0001, endless); }, "Thin"},
      {"a band of height 0.05 filling page after page", [&] { rows("Thin", 0.05, endless); }, "Thin"},
      {"a band of no height whose memo piles up at one place",
       [&] { AddMemo(rows("Pile", 0, endless), "Piled", "同一个位置"); }, "Pile"},
      {"a vertical band of no width over RowCount 2147483647", [&] { acrossRows(0, endless); }, "Across"},
      {"a vertical band of width 0.000001 over RowCount 2147483647", [&] { acrossRows(0.000001, endless); },
       "Across"},
      {"a vertical band of width 0.0003 whose cell piles up at one place",
       [&] {
         acrossRows(0.0003, endless);
         AddMemo(Report->FindObject("Rows"), "Cell", "格", 100.0002, 0);
       },
       "Across"},
      {"a subreport printed on its parent over rows of no height",
       [&] {
         auto* p2 = new TfrxReportPage(Report.get());
         p2->SetName("Page2");
         auto* b = new TfrxMasterData(p2);
         b->SetName("SubRows");
         b->SetHeight(0);
         b->SetRowCount(endless);
         AddMemo(b, "SubMemo", "行");
         mainSubreport(p2);
         static_cast<TfrxSubreport*>(Report->FindObject("Sub"))->PrintOnParent = true;
       },
       "SubRows"},
      {"a user dataset without end", [&] { userRows(0); }, "UserData"},
      // Long reports with an end.
      {"20000 rows of no height", [&] { rows("Short", 0, 20000); }, ""},
      {"20000 invisible rows", [&] { rows("Short", 20, 20000)->SetVisible(false); }, ""},
      {"20000 rows of a user dataset", [&] { userRows(20000); }, ""},
      {"20000 rows of height 0.0001", [&] { rows("Short", 0.0001, 20000); }, ""},
      {"a vertical band of no width over 20000 rows", [&] { acrossRows(0, 20000); }, ""},
  };
  for (auto& c : cases) {
    Report.reset();
    SetUp();
    c.Build();
    if (c.Expected.empty()) {
      EXPECT_TRUE(Report->PrepareReport()) << c.What << ": " << Report->Errors()->Text();
    } else {
      EXPECT_FALSE(Report->PrepareReport()) << c.What;
      EXPECT_NE(Report->Errors()->Text().find(c.Expected), String::npos) << c.What << ": " << Report->Errors()->Text();
    }
  }
  Report.reset();
  SetUp();
  acrossRows(0, 20000);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(Texts(0), (std::vector<String>{"头"}));
}

}  // namespace

namespace {

// A memo of 100,000 characters stretched over pages: the parts on the pages
// put together give the whole text, also after the prepared pages were
// saved and loaded again.
TEST_F(EngineFixture, ALongMemoSplitOverPagesKeepsEveryCharacter) {
  String text;
  for (Integer i = 0; text.size() < 100000 * 2; ++i) {
    text += i % 7 == 6 ? "订单备注" : "Order " + std::to_string(i) + " 数量";
    if (i % 500 == 499) text += "\n";
  }
  auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 20);
  md->SetRowCount(1);
  md->Stretched = true;
  md->AllowSplit = true;
  AddMemo(md, "Long", text, 0, 400, 20)->SetStretchMode(smActualHeight);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_GT(Pages()->GetPageCount(), 10);
  auto joined = [&] {
    String all;
    for (Integer p = 0; p < Pages()->GetPageCount(); ++p)
      for (const String& s : Texts(p)) all += s;
    all.erase(std::remove_if(all.begin(), all.end(), [](char c) { return c == '\r' || c == '\n'; }), all.end());
    return all;
  };
  String expected = text;
  expected.erase(std::remove(expected.begin(), expected.end(), '\n'), expected.end());
  EXPECT_EQ(joined(), expected);
  TMemoryStream saved;
  Pages()->SaveToStream(&saved);
  saved.SetPosition(0);
  Pages()->LoadFromStream(&saved);
  EXPECT_EQ(joined(), expected);
  // The template is as it was: a second run gives the same pages.
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(joined(), expected);
  static_cast<TfrxMemoView*>(Report->FindObject("Long"))->SetTextUtf8(text + text);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(joined(), expected + expected);
}

// Records whose memos split over pages, each memo's text made by the
// report's script, with a memo "END n" and a box (a shape, which does not
// split) below each record's memo in its band: every memo, its parts put
// together in order, is its record's text, to the last character, and its
// END and box follow its last part, never inside the box of a part, in
// memos of every shape (gaps, frames, a shadow, another font size, line
// spacings, widths; the objects below listed before or after the memo in
// the band; the first record starting at a page's foot). The texts are of
// many lengths (up to three pages and more, Chinese without spaces, some
// in several paragraphs), so the parts start at every height of their
// pages; a padded memo's parts take more room than its whole text does, so
// its last part may not fit where its height to come said it would.
TEST_F(EngineFixture, SplitMemosOfEveryShapeKeepTheirLastLine) {
  auto note = [](int n) {
    String t = "第" + std::to_string(n) + "条：";
    for (int i = 1; i <= (n * 7919) % 900 + 20; ++i) t += i % 37 == 0 ? "\r\n" : "产品说明，丝绸2，";
    return t;
  };
  const Integer records = 40;
  struct TShape {
    String What;
    std::function<void(TfrxMemoView*)> Set;
    Extended Width = 440;
    bool EndFirst = false;   // the END and the box are listed before the memo in the band
    Extended Top = 0;        // the memo's top in its band
    Extended Foot = 0;       // the first record starts this far above its page's foot
  };
  std::vector<TShape> shapes = {
      {"the memo as made", [](TfrxMemoView*) {}},
      {"gaps of 2", [](TfrxMemoView* m) { m->GapY = 2; }},
      {"gaps of 3 in a frame of 2",
       [](TfrxMemoView* m) {
         m->GapY = 3;
         m->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
         m->Frame()->SetWidth(2);
       }},
      {"no gaps, lines of 3 above and below",
       [](TfrxMemoView* m) {
         m->GapY = 0;
         m->Frame()->SetTyp({ftTop, ftBottom});
         m->Frame()->SetWidth(3);
       }},
      {"a frame with a shadow",
       [](TfrxMemoView* m) {
         m->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
         m->Frame()->SetDropShadow(true);
       }},
      {"12 points, lines 5 apart, gaps of 2",
       [](TfrxMemoView* m) {
         m->Font()->SetSize(12);
         m->LineSpacing = 5;
         m->GapY = 2;
       }},
  };
  // Generated paddings: gaps, frame widths and line spacings, on memos of
  // two widths, with the END listed on either side of the memo and the
  // memo at the top of its band or below it.
  const Extended gaps[] = {0, 2, 10, 20}, frames[] = {0, 2, 3}, spacings[] = {2, 5};
  int k = 0;
  for (Extended gap : gaps)
    for (Extended frame : frames)
      for (Extended spacing : spacings) {
        TShape shape;
        shape.What = "gaps of " + FloatToStr(gap) + ", frame " + FloatToStr(frame) + ", lines " + FloatToStr(spacing) +
                     " apart";
        shape.Set = [=](TfrxMemoView* m) {
          m->GapY = gap;
          m->LineSpacing = spacing;
          if (frame > 0) {
            m->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
            m->Frame()->SetWidth(frame);
          }
        };
        shape.Width = k % 2 ? 440 : 660;
        shape.EndFirst = k % 3 == 1;
        shape.Top = k % 4 == 3 ? 6 : 0;
        shape.Foot = 4 + 7 * (k % 6);
        shape.What += ", " + FloatToStr(shape.Width) + " wide" + (shape.EndFirst ? ", END listed first" : "") +
                      (shape.Top > 0 ? ", 6 below the band's top" : "") + ", starting " + FloatToStr(shape.Foot) +
                      " above a page's foot";
        shapes.push_back(shape);
        ++k;
      }
  enum TKind { kPart, kEnd, kBox };
  struct TPrinted {
    Integer Page;
    Extended Top, Bottom;
    TKind Kind;
    String Text;
  };
  for (const TShape& shape : shapes) {
    Report.reset();
    SetUp();
    if (shape.Foot > 0)
      AddBand<TfrxReportTitle>("Title", 0,
                               (Page->PaperHeight() - Page->TopMargin - Page->BottomMargin) * fr01cm - shape.Foot);
    auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 20);
    md->SetRowCount(records);
    md->Stretched = true;
    md->AllowSplit = true;
    auto addBelow = [&] {
      AddMemo(md, "End", "END [Line]", 0, 200, 18)->SetTop(shape.Top + 24);
      auto* box = new TfrxShapeView(md);
      box->SetName("Box");
      box->SetBounds(220, shape.Top + 24, 100, 18);
    };
    if (shape.EndFirst) addBelow();
    TfrxMemoView* memo = AddMemo(md, "Note", "[RecordText(<Line>)]", 0, shape.Width, 20);
    memo->SetTop(shape.Top);
    memo->SetStretchMode(smActualHeight);
    shape.Set(memo);
    if (!shape.EndFirst) addBelow();
    Report->ScriptText()->SetText(
        "function RecordText(n: Integer): String;\n"
        "var i: Integer;\n"
        "begin\n"
        "  Result := '第' + IntToStr(n) + '条：';\n"
        "  for i := 1 to (n * 7919) mod 900 + 20 do\n"
        "    if i mod 37 = 0 then Result := Result + #13#10 else Result := Result + '产品说明，丝绸2，'\n"
        "end;\n"
        "begin end.");
    ASSERT_TRUE(Report->PrepareReport()) << shape.What << ": " << Report->Errors()->Text();
    // What the pages print, page by page from the top.
    std::vector<TPrinted> printed;
    for (Integer p = 0; p < Pages()->GetPageCount(); ++p) {
      std::vector<TPrinted> page;
      TList* all = Pages()->GetPage(p)->AllObjects();
      for (Integer i = 0; i < all->Count(); ++i) {
        auto* c = static_cast<TfrxComponent*>(all->Items(i));
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c)) {
          String text = m->TextUtf8();
          text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
                     text.end());
          page.push_back({p + 1, m->AbsTop(), m->AbsTop() + m->Height(), m->Name() == "End" ? kEnd : kPart, text});
        } else if (dynamic_cast<TfrxShapeView*>(c)) {
          page.push_back({p + 1, c->AbsTop(), c->AbsTop() + c->Height(), kBox, "a box"});
        }
      }
      std::stable_sort(page.begin(), page.end(), [](const TPrinted& a, const TPrinted& b) { return a.Top < b.Top; });
      // Nothing below a memo within the box of one of its parts.
      for (const TPrinted& e : page)
        for (const TPrinted& part : page)
          if (e.Kind != kPart && part.Kind == kPart && e.Top < part.Bottom - 0.01 && e.Bottom > part.Top + 0.01)
            ADD_FAILURE() << shape.What << ": \"" << e.Text << "\" printed at " << e.Top << "-" << e.Bottom
                          << " on page " << e.Page << ", inside the box of a part of a memo there (" << part.Top
                          << "-" << part.Bottom << ", from \"" << Utf8Left(part.Text, 8) << "\")";
      printed.insert(printed.end(), page.begin(), page.end());
    }
    // Each record's parts in order make its text, its END and its box
    // after them.
    size_t at = 0;
    auto next = [&] {
      return at < printed.size() ? "\"" + printed[at].Text + "\" at " + FloatToStr(printed[at].Top) + " on page " +
                                       std::to_string(printed[at].Page)
                                 : String("nothing");
    };
    for (int n = 1; n <= records && !HasFailure(); ++n) {
      String want = note(n), got;
      want.erase(std::remove_if(want.begin(), want.end(), [](char c) { return c == '\r' || c == '\n'; }),
                 want.end());
      const Integer first = at < printed.size() ? printed[at].Page : 0;
      while (at < printed.size() && printed[at].Kind == kPart) got += printed[at++].Text;
      if (got != want) {
        size_t d = 0;
        while (d < got.size() && d < want.size() && got[d] == want[d]) ++d;
        while (d > 0 && (static_cast<unsigned char>(want[d]) & 0xC0) == 0x80) --d;
        ADD_FAILURE() << shape.What << ": the memo of record " << n << " (from page " << first << ") prints \""
                      << Utf8Left(got.substr(d), 10) << "\" where its text goes on \"" << Utf8Left(want.substr(d), 10)
                      << "\" (" << got.size() << " of " << want.size() << " bytes), then " << next();
        break;
      }
      // (An END at a page's foot may leave the rest of its box, empty, to
      // the next page.)
      String end;
      Integer boxes = 0;
      const String after = next();
      for (; at < printed.size() && printed[at].Kind != kPart; ++at)
        printed[at].Kind == kEnd ? void(end += printed[at].Text) : void(++boxes);
      if (end != "END " + std::to_string(n) || boxes != 1)
        ADD_FAILURE() << shape.What << ": after the memo of record " << n << " come \"" << end << "\" and " << boxes
                      << " boxes, from " << after;
    }
    if (!HasFailure()) EXPECT_EQ(at, printed.size()) << shape.What << ": more is printed than the records";
  }
}

// The products' memos of the benchmarks' test file (2,000 products, memos
// of 340 to 66,386 characters: bench/MemoRulesBench.cpp) in a report of
// one data band, a framed memo over each product's memo: every memo is
// printed whole, in order, over the pages it takes.
TEST_F(EngineFixture, TheTestFilesProductMemosPrintWhole) {
  MakeFile(R"SQL(
CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_NO TEXT, P_Memo TEXT);
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000)
INSERT INTO Products (P_ID, P_NO, P_Memo)
SELECT i, printf('P%05d', i),
       substr(replace(hex(zeroblob(1 + (340 + (i * 7919) % 66000) / 8)), '00', '产品说明，丝绸2，'), 1,
              340 + (i * 7919) % 66000) ||
       CASE WHEN i % 3 = 0 THEN '本产品的说明仅供参考，实际颜色、尺寸和重量以收到的货物为准，如有疑问请在收货后七日之内联系。'
            ELSE '' END FROM c;
)SQL",
           "SELECT * FROM Products ORDER BY P_ID", "Products");
  auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 20);
  md->SetDataSet(Data.get());
  md->Stretched = true;
  md->AllowSplit = true;
  // The product's number beside the memo, in its first part only: it
  // tells where each record's parts begin.
  AddMemo(md, "No", "[Products.\"P_NO\"]", 460, 100, 20);
  TfrxMemoView* memo = AddMemo(md, "Memo", "", 0, 440, 20);
  memo->SetDataSet(Data.get());
  memo->DataField = "P_Memo";
  memo->SetStretchMode(smActualHeight);
  memo->Frame()->SetTyp({ftLeft, ftRight, ftTop, ftBottom});
  memo->Frame()->SetWidth(2);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  // The parts, page by page, against the records' memos in their order.
  String expected, number;
  size_t at = 0;
  Integer records = 0, lost = 0;
  String report;
  auto recordEnds = [&] {
    if (records > 0 && at != expected.size() && ++lost <= 20)
      report += number + " printed " + std::to_string(at) + " of " + std::to_string(expected.size()) + " bytes; ";
  };
  Query->First();
  for (Integer p = 0; p < Pages()->GetPageCount(); ++p)
    for (String part : Texts(p)) {
      if (part.size() == 6 && part[0] == 'P') {
        recordEnds();
        if (records++ > 0) Query->Next();
        ASSERT_FALSE(Query->Eof()) << "page " << p + 1 << " prints more records than there are";
        number = Query->FieldByName("P_NO")->AsString();
        ASSERT_EQ(part, number) << "page " << p + 1;
        expected = Query->FieldByName("P_Memo")->AsString();
        at = 0;
        continue;
      }
      part.erase(std::remove_if(part.begin(), part.end(), [](char c) { return c == '\r' || c == '\n'; }), part.end());
      ASSERT_EQ(expected.compare(at, part.size(), part), 0)
          << "page " << p + 1 << ": a part that is not the text of " << number << " at byte " << at;
      at += part.size();
    }
  recordEnds();
  EXPECT_EQ(records, 2000);
  EXPECT_EQ(lost, 0) << "memos printed without their end: " << report;
}

// A template whose bands name their datasets is loaded before the report
// has them, as a program loads its built-in templates; every run then starts
// from the template re-read. The bands find their datasets by name on each
// run, and what the report's script sees of its objects after a run are the
// re-read objects, never the ones the re-read destroyed.
TEST_F(EngineFixture, ReReadTemplateKeepsBandDataSetsAndScriptObjects) {
  MakeData(3);
  auto* md = AddMaster(100, 20);
  AddMemo(md, "ItemName", "[Items.\"I_Name\"]");
  auto* footer = AddBand<TfrxFooter>("Footer1", 150, 20);
  AddMemo(footer, "Total", "[SUM(<Items.\"I_Amount\">,MasterData1)]");
  Report->DataSets()->Clear();   // the template names its dataset only
  // The script keeps report objects in its own globals and in a routine's
  // local: after the run's re-read they must reach live objects or none.
  Report->ScriptText()->SetText(
      "var KeptBand, KeptExtra: Variant;\n"
      "procedure Remember;\n"
      "var LocalBand: Variant;\n"
      "begin LocalBand := MasterData1; Set('LocalWasBand', LocalBand.Name = 'MasterData1') end;\n"
      "begin KeptBand := MasterData1; KeptExtra := Extra; Remember end.");
  TStringStream tmpl;
  Report->SaveToStream(&tmpl);
  Report = std::make_unique<TfrxReport>();
  Report->EngineOptions()->NewSilentMode = simSilent;
  Report->EngineOptions()->UseGlobalDataSetList = false;
  tmpl.SetPosition(0);
  Report->LoadFromStream(&tmpl);
  ASSERT_EQ(Report->Errors()->Count(), 0) << Report->Errors()->Text();
  ASSERT_TRUE(Report->EngineOptions()->DestroyForms);
  Report->DataSets()->Add(Data.get());
  // An object made for one run only: the re-read destroys it and makes no
  // other in its place, so the script must see none after the run.
  Report->OnBeginDoc = [this](TObject*) {
    auto* extra = new TfrxMemoView(Report->FindObject("MasterData1"));
    extra->SetName("Extra");
  };
  for (int run = 1; run <= 3; ++run) {
    ASSERT_TRUE(Report->PrepareReport()) << "run " << run << ": " << Report->Errors()->Text();
    EXPECT_EQ(CountText(0, "商品"), 3) << "run " << run;
    auto* band = static_cast<TfrxDataBand*>(Report->FindObject("MasterData1"));
    ASSERT_TRUE(band);
    EXPECT_EQ(band->DataSet(), Data.get()) << "run " << run;
    ASSERT_EQ(Report->DataSets()->Count(), 1);
    EXPECT_EQ(Report->DataSets()->Items(0)->DataSet(), Data.get());
    EXPECT_EQ(fsVariantToObject(Report->Calc("ItemName")), Report->FindObject("ItemName")) << "run " << run;
    EXPECT_EQ(fsVariantToObject(Report->Calc("MasterData1")), band) << "run " << run;
    EXPECT_EQ(Report->FindObject("Extra"), nullptr);
    EXPECT_EQ(fsVariantToObject(Report->Calc("Extra")), nullptr) << "run " << run;
    EXPECT_EQ(fsVariantToObject(Report->Calc("KeptBand")), band) << "run " << run;
    EXPECT_EQ(fsVariantToObject(Report->Calc("KeptExtra")), nullptr) << "run " << run;
    // Nor does the engine keep the run's totals of the destroyed bands.
    EXPECT_EQ(static_cast<TfrxEngine*>(Report->Engine())->Aggregates()->Count(), 0) << "run " << run;
    // The engine builds pages only during a run: after it, its objects of
    // the run are gone.
    try {
      Report->Calc("Engine.FreeSpace");
      ADD_FAILURE() << "FreeSpace after the run";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("the report is not being built"), String::npos) << e.Message();
    }
  }
}

// Every run starts from the copy the report keeps of its template: the
// second and the third run print what the first printed, in each language,
// with characters code page 936 lacks in a string, a no-break space between
// tokens, a line comment ended by U+2028 before the handler, and all three.
TEST_F(EngineFixture, EveryRunPrintsWhatTheFirstPrinted) {
  const String nbsp = "\xC2\xA0", ls = "\xE2\x80\xA8";
  // {c}: where the comment goes; {b}: a blank between two tokens.
  const struct {
    const char* Language;
    const char* Comment;
    const char* Script;
  } languages[] = {
      {"PascalScript", "// 标题",
       "{c}procedure TitleBefore(Sender: TfrxComponent);\nbegin\n  T.Text :={b}'ñ한€'\nend;\n\nbegin\nend."},
      {"JScript", "// 标题", "{c}function TitleBefore(Sender) {{b}T.Text = \"ñ한€\"; }\n"},
      {"R++Orodiv", "// 标题", "{c}void TitleBefore(TfrxComponent Sender) {{b}T.Text = \"ñ한€\"; }\n{ }"},
      {"RodidOdazav", "' 标题", "{c}Sub TitleBefore(Sender)\n  T.Text ={b}\"ñ한€\"\nEnd Sub\n"},
  };
  for (const auto& l : languages) {
    for (int form = 0; form < 4; ++form) {
      const bool comment = form & 1, noBreak = form & 2;
      String script = l.Script;
      script.replace(script.find("{c}"), 3, comment ? l.Comment + ls : String());
      script.replace(script.find("{b}"), 3, noBreak ? nbsp : String(" "));
      const String what = String(l.Language) + (comment ? " comment" : "") + (noBreak ? " no-break space" : "");
      Report.reset();
      SetUp();
      TitleAndRows(1);
      static_cast<TfrxBand*>(Report->FindObject("Title"))->OnBeforePrint = "TitleBefore";
      Report->SetScriptLanguage(l.Language);
      Report->ScriptText()->SetText(script);
      for (int run = 1; run <= 3; ++run) {
        if (!Report->PrepareReport()) {
          ADD_FAILURE() << what << " run " << run << ": " << Report->Errors()->Text();
          break;
        }
        EXPECT_EQ(Texts(0), (std::vector<String>{"ñ한€", "1"})) << what << " run " << run;
      }
    }
  }
}

// RodidOdazav's rem glued to the Chinese text it opens (rem说明) is a
// comment in a report's script, where every byte above 127 may be in a
// name, as in a script written by hand: the report is prepared.
TEST_F(EngineFixture, RemGluedToChineseTextIsAComment) {
  TitleAndRows(1);
  static_cast<TfrxBand*>(Report->FindObject("Title"))->OnBeforePrint = "TitleBefore";
  EXPECT_EQ(PreparedTitle("RodidOdazav", "rem说明 这是标题\nSub TitleBefore(Sender)\n  rem说明 这是标题\n"
                                         "  T.Text = \"a\" rem说明\nEnd Sub\n"),
            "a");
}

// What a script sets on an object for the printed page is what the page
// keeps: a tag, a link and a font name in Chinese and in characters code
// page 936 lacks.
TEST_F(EngineFixture, WhatAScriptSetsOnAnObjectIsWhatThePageKeeps) {
  TitleAndRows(1);
  static_cast<TfrxBand*>(Report->FindObject("Title"))->OnBeforePrint = "TitleBefore";
  Report->ScriptText()->SetText(
      "procedure TitleBefore(Sender: TfrxComponent);\nbegin\n"
      "  T.TagStr := '客户 ñ한'; T.URL := 'http://例子.中国/ñ'; T.Font.Name := '宋体ñ'\nend;\n\nbegin\nend.");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  auto* t = static_cast<TfrxMemoView*>(Pages()->GetPage(0)->FindObject("T"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->TagStr(), "客户 ñ한");
  EXPECT_EQ(t->URL(), "http://例子.中国/ñ");
  EXPECT_EQ(t->Font()->Name(), "宋体ñ");
}

// Everything a template holds, as text: each object's class, name and
// published properties (strings byte for byte, floats to the last bit,
// Variants with their type, string lists line by line, nested objects), the
// data it keeps as defined properties (pictures, the report's collections)
// as its bytes.
String TemplateDump(TfrxReport* Report) {
  auto shown = [](const String& s) {   // one line of the dump
    String out;
    for (char c : s) out += c == '\r' ? String("\\r") : c == '\n' ? String("\\n") : String(1, c);
    return "[" + out + "]";
  };
  std::function<String(TPersistent*, const String&)> dump = [&](TPersistent* Obj, const String& Prefix) {
    String out;
    for (const TPropInfo* p : GetPropList(Obj, tkProperties)) {
      if (!p->HasGetter()) continue;
      const String name = Prefix + p->Name;
      switch (p->Kind()) {
        case tkInteger: case tkChar: case tkWChar: case tkSet: case tkEnumeration:
          out += name + "=" + IntToStr(p->GetOrd(Obj)) + "\n";
          break;
        case tkFloat: {
          char buf[64];
          std::snprintf(buf, sizeof buf, "%a", p->GetFloat(Obj));
          out += name + "=" + buf + "\n";
          break;
        }
        case tkString: case tkLString: case tkWString: case tkUString:
          out += name + "=" + shown(p->GetStr(Obj)) + "\n";
          break;
        case tkVariant: {
          Variant v = p->GetVar(Obj);
          out += name + "=" + IntToStr(v.Kind()) + ":" + shown(v.IsNull() || v.IsEmpty() ? String() : VarToStr(v)) + "\n";
          break;
        }
        case tkClass: {
          TObject* v = p->GetObj(Obj);
          if (!v) { out += name + "=nil\n"; break; }
          if (v->Is<TComponent>()) { out += name + "->" + static_cast<TComponent*>(v)->Name() + "\n"; break; }
          if (v->Is<TStrings>()) {
            auto* l = static_cast<TStrings*>(v);
            out += name + " lines " + IntToStr(l->Count()) + "\n";
            for (Integer i = 0; i < l->Count(); ++i) out += "  " + shown((*l)[i]) + "\n";
            break;
          }
          if (v->Is<TfrxWideStrings>()) {
            auto* l = static_cast<TfrxWideStrings*>(v);
            out += name + " wide lines " + IntToStr(l->Count()) + "\n";
            for (Integer i = 0; i < l->Count(); ++i) out += "  " + shown(Utf16ToUtf8(l->Get(i))) + "\n";
            break;
          }
          if (v->Is<TPersistent>()) out += dump(static_cast<TPersistent*>(v), name + ".");
          break;
        }
        default: break;
      }
    }
    TMemoryStream mem;
    TWriter w(&mem);
    w.SetRoot(Report);
    w.WriteDefinedProperties(Obj);
    if (mem.Size() > 0) out += Prefix + "(data)=" + frxStreamToHex(&mem) + "\n";
    return out;
  };
  String out = dump(Report, "");
  TList* all = Report->AllObjects();
  for (Integer i = 0; i < all->Count(); ++i) {
    auto* c = static_cast<TfrxComponent*>(all->Items(i));
    out += "<" + c->ClassName() + " " + c->Name() + " in " + (c->Parent() ? c->Parent()->Name() : String()) + ">\n" +
           dump(c, "");
  }
  return out;
}

// The lines of one dump the other lacks, each marked with the dump it is in
// (nothing when the two differ only in order).
String DumpDifference(const String& Before, const String& After) {
  auto lines = [](const String& s) {
    std::multiset<String> out;
    size_t p = 0;
    while (p < s.size()) {
      size_t e = s.find('\n', p);
      if (e == String::npos) e = s.size();
      out.insert(s.substr(p, e - p));
      p = e + 1;
    }
    return out;
  };
  std::multiset<String> a = lines(Before), b = lines(After);
  String out;
  for (const String& l : a)
    if (b.count(l) < a.count(l) && out.find("before: " + l + "\n") == String::npos) out += "before: " + l + "\n";
  for (const String& l : b)
    if (a.count(l) < b.count(l) && out.find("after:  " + l + "\n") == String::npos) out += "after:  " + l + "\n";
  return out;
}

// The copy a run starts from gives back the template exactly as it stood,
// whatever its texts hold.
TEST_F(EngineFixture, ARunLeavesTheTemplateAsItStood) {
  MakeData(2);
  Data->SetUserName("货品ñ");
  auto* md = AddMaster(100, 20);
  AddMemo(md, "Name", "[货品ñ.\"I_Name\"] ñ한€\r\n\r\n");
  auto* t = AddMemo(AddBand<TfrxReportTitle>("Title", 0, 20), "T", "\r\n");
  t->SetTagStr("ñ\xC2\xA0한");
  Report->ReportOptions()->Description()->SetText("说明 ñ\r\n\r\n");
  Report->ReportOptions()->Name = "报表\xE2\x80\xA8한";
  Report->Variables()->SetVariables("Start", Variant::FromDate(45000.5));
  Report->Variables()->SetVariables("Rate", Variant(0.1 + 0.2));
  Report->Variables()->SetVariables("Title", Variant("'ñ한'"));
  Report->Variables()->SetVariables("Empty", Variant(String()));
  Report->ScriptText()->SetText("begin\r\n  // ñ\xE2\x80\xA8\r\n\r\nend.\r\n\r\n");
  auto* pic = new TfrxPictureView(md);
  pic->SetName("Pic");
  pic->SetBounds(220, 0, 16, 16);
  TBitmap bmp(3, 2, pf24bit);
  bmp.Canvas()->Brush()->SetColor(clRed);
  bmp.Canvas()->FillRect(TRect(0, 0, 3, 2));
  pic->Picture()->Assign(&bmp);
  pic->SetHint("&quot;ñ&amp;\"");
  TfrxStyleItem* style = Report->Styles()->Add();
  style->SetName("样式ñ");
  t->OnBeforePrint = "标题ñ";
  const String before = TemplateDump(Report.get());
  for (int run = 1; run <= 2; ++run) {
    ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
    const String after = TemplateDump(Report.get());
    EXPECT_TRUE(after == before) << "run " << run << ":\n" << DumpDifference(before, after);
  }
}

}  // namespace

namespace {

// A run ends by what it consumes: rows and pages that make no progress, and
// what it prepares, known before the run where its template tells. Each
// hostile template ends with an error naming what never ends, without taking
// 256 MB; beside each, the largest sound report of its kind runs to its end.
TEST_F(EngineFixture, RunsEndByWhatTheyConsumeAndSoundOnesRunToTheirEnd) {
  const Integer endless = 2147483647;
  auto headers = [&] {
    AddMemo(AddBand<TfrxPageHeader>("Header", 0, 40), "Title", "商品清单 第 [Page#] 页");
    AddMemo(AddBand<TfrxPageFooter>("Footer", 1000, 30), "PageNo", "[Page#]");
  };
  auto list = [&](Integer Rows) {
    headers();
    auto* md = AddBand<TfrxMasterData>("List", 100, 20);
    md->SetRowCount(Rows);
    AddMemo(md, "No", "[Line]", 0, 100);
    AddMemo(md, "Name", "商品 [Line#]", 100, 300);
  };
  auto empty = [&](const String& Name, Extended Height, Integer Rows) {
    AddBand<TfrxMasterData>(Name, 100, Height)->SetRowCount(Rows);
  };
  // A band of no height printing a memo at one place over a user dataset
  // (of a count, or without end: its size is not known before the run).
  TfrxUserDataSet user;
  user.SetName("User");
  auto pile = [&](Integer Count) {
    user.SetRangeEnd(Count ? reCount : reLast);
    user.SetRangeEndCount(Count);
    Report->DataSets()->Add(&user);
    auto* md = AddBand<TfrxMasterData>("Pile", 100, 0);
    md->SetDataSet(&user);
    AddMemo(md, "Piled", "同一个位置");
  };
  // A page's manual build running a script statement.
  auto manual = [&](const String& Statement) {
    headers();
    Report->ScriptText()->SetText("procedure Build(Sender: TfrxComponent);\nvar I: Integer;\nbegin\n  " + Statement +
                                  ";\nend;\nbegin end.");
    Page->OnManualBuild = "Build";
  };
  auto noPrintIfEmpty = [&] {
    Report->EngineOptions()->PrintIfEmpty = false;
    Page->PrintIfEmpty = false;
  };
  // Rows whose details come from a dataset without records.
  TfrxUserDataSet none;
  none.SetName("None");
  none.SetRangeEnd(reCount);
  auto withoutDetails = [&](Integer Rows) {
    Report->DataSets()->Add(&none);
    auto* md = AddBand<TfrxMasterData>("Masters", 100, 20);
    md->SetRowCount(Rows);
    AddMemo(md, "Master", "[Line]");
    AddBand<TfrxDetailData>("Details", 150, 20)->SetDataSet(&none);
  };
  // A page run for each record of the report's dataset, with a row to print
  // for every fourth record only.
  TfrxUserDataSet copies, row;
  copies.SetName("Copies");
  copies.SetRangeEnd(reCount);
  row.SetName("Row");
  row.SetRangeEnd(reCount);
  row.SetRangeEndCount(1);
  row.OnCheckEOF = [&](TObject*, bool& Eof) { Eof = Eof || copies.RecNo() % 4 != 0; };
  copies.Fields()->Add("No");
  copies.OnGetValue = [&](const String&, Variant& Value) { Value = Variant(copies.RecNo()); };
  auto everyFourth = [&](Integer Records) {
    noPrintIfEmpty();
    headers();
    copies.SetRangeEndCount(Records);
    Report->DataSets()->Add(&copies);
    Report->DataSets()->Add(&row);
    Report->SetDataSet(&copies);
    AddMemo(AddBand<TfrxMasterData>("Copy", 100, 20), "CopyNo", "第 [Copies.\"No\"] 份")->SetWidth(300);
    static_cast<TfrxMasterData*>(Report->FindObject("Copy"))->SetDataSet(&row);
  };
  // Numbered certificates: a page whose only band is a page header or a
  // report title, printed PageCount times or once per record of a dataset.
  TfrxUserDataSet records;
  records.SetName("Records");
  records.SetRangeEnd(reCount);
  auto certificates = [&](bool Title, Integer Copies, bool PerRecord) {
    TfrxBand* b = Title ? static_cast<TfrxBand*>(AddBand<TfrxReportTitle>("Title", 0, 40))
                        : static_cast<TfrxBand*>(AddBand<TfrxPageHeader>("Header", 0, 40));
    AddMemo(b, "No", "证书 第 [Page#] 号");
    if (!PerRecord) {
      Page->SetPageCount(Copies);
      return;
    }
    records.SetRangeEndCount(Copies);
    Report->DataSets()->Add(&records);
    Page->SetDataSet(&records);
  };
  auto lastCertificate = [&](Integer Copies) {
    ASSERT_EQ(Pages()->GetPageCount(), Copies);
    EXPECT_TRUE(HasText(Copies - 1, "证书 第 " + IntToStr(Copies) + " 号"));
  };
  // Rows of no height that are only counted, in the report summary.
  auto counted = [&](Integer Rows) {
    empty("MasterData1", 0, Rows);
    AddMemo(AddBand<TfrxReportSummary>("Summary", 200, 20), "Count", "[COUNT(MasterData1)]");
  };
  // Rows of no height showing only a subreport whose page prints one memo.
  auto subreportRows = [&](Integer Rows) {
    auto* p2 = new TfrxReportPage(Report.get());
    p2->SetName("Page2");
    auto* b = new TfrxMasterData(p2);
    b->SetName("SubRow");
    b->SetTop(10);
    b->SetHeight(20);
    b->SetRowCount(1);
    AddMemo(b, "SubMemo", "行");
    auto* md = AddBand<TfrxMasterData>("Rows", 100, 0);
    md->SetRowCount(Rows);
    auto* s = new TfrxSubreport(md);
    s->SetName("Sub");
    s->SetBounds(0, 0, 100, 20);
    s->SetPage(p2);
  };
  struct TCase {
    const char* What;
    std::function<void()> Build;
    String Expected;  // empty: the report prepares
    std::function<void()> Check = nullptr;  // of a sound report's pages
  } cases[] = {
      {"70,000 certificates in page headers", [&] { certificates(false, 70000, false); }, "",
       [&] { lastCertificate(70000); }},
      {"70,000 certificates in report titles", [&] { certificates(true, 70000, false); }, "",
       [&] { lastCertificate(70000); }},
      {"a certificate in a page header for each of 70,000 records", [&] { certificates(false, 70000, true); }, "",
       [&] { lastCertificate(70000); }},
      {"2,100,000 rows of no height counted", [&] { counted(2100000); }, "",
       [&] { EXPECT_TRUE(HasText(0, "2100000")); }},
      {"a subreport shown by 100,000,000 rows of no height", [&] { subreportRows(100000000); }, "SubRow"},
      {"a subreport shown by 20,000 rows of no height", [&] { subreportRows(20000); }, "",
       [&] {
         Integer shown = 0;
         for (Integer p = 0; p < Pages()->GetPageCount(); ++p) shown += CountText(p, "行");
         EXPECT_EQ(shown, 20000);
       }},
      {"a PageCount of 2147483647 with nothing to print",
       [&] {
         noPrintIfEmpty();
         headers();
         Page->SetPageCount(endless);
       },
       "Page1"},
      {"a PageCount of 2147483647 over rows without details",
       [&] {
         noPrintIfEmpty();
         withoutDetails(1000);
         Page->SetPageCount(endless);
       },
       "Masters"},
      {"rows without details over RowCount 2147483647", [&] { withoutDetails(endless); }, "Masters"},
      {"a script showing a band of no height without end",
       [&] {
         manual("while True do Engine.ShowBand(Empty)");
         AddBand<TfrxChild>("Empty", 200, 0);
       },
       "Empty"},
      {"a script showing a band of no height that piles memos up",
       [&] {
         manual("while True do Engine.ShowBand(Piling)");
         AddMemo(AddBand<TfrxChild>("Piling", 200, 0), "Piled", "同一个位置");
       },
       "Piling"},
      {"a script starting new columns without end",
       [&] {
         manual("while True do Engine.NewColumn");
         Page->SetColumns(65536);   // the most a page may have
       },
       "Page1"},
      {"40,000 page runs, three in four with nothing to print", [&] { everyFourth(40000); }, "",
       [&] {
         ASSERT_EQ(Pages()->GetPageCount(), 10000);
         EXPECT_TRUE(HasText(0, "第 0 份"));
         EXPECT_TRUE(HasText(9999, "第 39996 份"));
       }},
      {"a script showing a band of no height 100,000 times",
       [&] {
         manual("for I := 1 to 100000 do Engine.ShowBand(Empty)");
         AddBand<TfrxChild>("Empty", 200, 0);
       },
       "", [&] { EXPECT_EQ(Pages()->GetPageCount(), 1); }},
      {"10,000 rows without details",
       [&] { withoutDetails(10000); }, "", [&] { EXPECT_EQ(Pages()->GetPageCount(), 1); }},
      {"an empty band of no height over RowCount 2147483647", [&] { empty("Empty", 0, endless); }, "Empty"},
      {"an empty band of height 0.0001 over RowCount 2147483647", [&] { empty("Thin", 0.0001, endless); }, "Thin"},
      {"a band of height 20 printing memos over RowCount 2147483647", [&] { list(endless); }, "List"},
      {"a script that starts new pages without end",
       [&] {
         headers();
         Report->ScriptText()->SetText(
             "procedure Build(Sender: TfrxComponent);\nbegin\n  while True do Engine.NewPage;\nend;\nbegin end.");
         Page->OnManualBuild = "Build";
       },
       "Page1"},
      {"a band of no height piling memos up over a dataset without end", [&] { pile(0); }, "Pile"},
      {"20,000 rows of no height piling memos up", [&] { pile(20000); }, "",
       [&] { EXPECT_EQ(CountText(0, "同一个位置"), 20000); }},
      {"a list of 500,000 rows", [&] { list(500000); }, "",
       [&] {
         // 48 rows a page between the headers, every row there.
         ASSERT_EQ(Pages()->GetPageCount(), 10417);
         EXPECT_EQ(CountText(10416, "商品 "), 500000 - 10416 * 48);
         EXPECT_TRUE(HasText(10416, "商品 500000"));
         EXPECT_TRUE(HasText(10416, "10417"));
       }},
  };
  for (auto& c : cases) {
    Report.reset();
    SetUp();
    c.Build();
    ResetPeakMemory();
    const double before = StatusKb("VmRSS");
    const bool prepared = Report->PrepareReport();
    if (c.Expected.empty()) {
      EXPECT_TRUE(prepared) << c.What << ": " << Report->Errors()->Text();
      if (prepared && c.Check) c.Check();
      continue;
    }
    EXPECT_FALSE(prepared) << c.What;
    EXPECT_NE(Report->Errors()->Text().find(c.Expected), String::npos) << c.What << ": " << Report->Errors()->Text();
    EXPECT_LT(StatusKb("VmHWM") - before, 256 * 1024) << c.What;
  }
}

// Counts a run knows before it starts (RowCounts, user datasets that end
// after a count, as the main block or OnStartReport leave them) let their
// rows run to their end without the idle-row bound, but only while they stay
// what was counted: an event that changes a count during the run, an Eof
// event that never says the end, a dataset moved back in every row or pages
// run more often than counted make those rows idle rows like any, ending with
// the error; a count lowered or set negative ends the rows early; a count
// beyond what a run may run is refused before its rows run. Beside them, the
// largest sound counts run to their end.
TEST_F(EngineFixture, CountsChangedDuringTheRunEndAndCountedOnesRunToTheirEnd) {
  // A band of no height over RowCount 5, and one "Det" under it.
  auto counted = [&](Integer Rows) {
    auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 0);
    md->SetRowCount(Rows);
    return md;
  };
  auto detail = [&](Integer Rows) {
    auto* d = AddBand<TfrxDetailData>("Det", 150, 0);
    d->SetRowCount(Rows);
    return d;
  };
  auto script = [&](const String& Text) { Report->ScriptText()->SetText(Text + "\nbegin end."); };
  auto onStart = [&](const String& Statement) {
    script("procedure Start(Sender: TfrxComponent);\nbegin " + Statement + " end;");
    Report->OnStartReport = "Start";
  };
  auto summary = [&](const String& Band) {
    AddMemo(AddBand<TfrxReportSummary>("Summary", 300, 20), "Count", "[COUNT(" + Band + ")]");
  };
  TfrxUserDataSet user;
  user.SetName("User");
  user.SetRangeEnd(reCount);
  auto overUser = [&](Integer Count) {
    user.SetRangeEndCount(Count);
    Report->DataSets()->Add(&user);
    auto* md = AddBand<TfrxMasterData>("UserRows", 100, 0);
    md->SetDataSet(&user);
    return md;
  };
  const String idle = "连续 2097152 行没有占用任何位置";
  struct TCase {
    const char* What;
    std::function<void()> Build;
    String Expected;  // the error names it; empty: the report prepares
    std::function<void()> Check = nullptr;
  } cases[] = {
      {"OnStartReport raising a RowCount past what a run may run",
       [&] {
         counted(5);
         onStart("MasterData1.RowCount := 200000000");
       },
       "报表要运行 200000000 行 (数据带 MasterData1 的 200000000 行), 超过报表能运行的"},
      {"a band raising its own RowCount in every row",
       [&] {
         counted(5)->OnBeforePrint = "Grow";
         script("procedure Grow(Sender: TfrxComponent);\nbegin MasterData1.RowCount := MasterData1.RowCount + 1 end;");
       },
       "数据带 MasterData1 " + idle},
      {"an outer band's event raising its detail's RowCount to 2,000,000,000",
       [&] {
         counted(3)->OnBeforePrint = "Grow";
         detail(5);
         script("procedure Grow(Sender: TfrxComponent);\nbegin Det.RowCount := 2000000000 end;");
       },
       "数据带 Det " + idle},
      {"a master's and its detail's RowCounts both raised, each below the bound",
       [&] {
         counted(1)->OnBeforePrint = "Grow";
         detail(1);
         script("procedure Grow(Sender: TfrxComponent);\n"
                "begin MasterData1.RowCount := 2000000000; Det.RowCount := 2000000 end;");
       },
       idle},
      {"PageCount raised during the run over rows of a count",
       [&] {
         counted(1000)->OnBeforePrint = "Grow";
         script("procedure Grow(Sender: TfrxComponent);\nbegin Page1.PageCount := 2000000000 end;");
       },
       idle},
      {"PageCount raised by OnStartReport past what the pages may hold",
       [&] {
         counted(1000);
         onStart("Page1.PageCount := 2000000000");
       },
       "报表的页面至少要生成"},
      {"a user dataset's count raised in every row",
       [&] {
         overUser(5);
         user.OnNext = [&](TObject*) { user.SetRangeEndCount(user.RangeEndCount() + 1); };
       },
       "数据带 UserRows " + idle},
      {"a user dataset of a count whose Eof event never says the end",
       [&] {
         overUser(5);
         user.OnCheckEOF = [](TObject*, bool& Eof) { Eof = false; };
       },
       "数据带 UserRows " + idle},
      {"a database dataset an event moves back in every row",
       [&] {
         MakeData(3);
         AddMaster(100, 0);
         Report->OnBeforePrint = [&](TfrxReportComponent* Sender) {
           if (Sender->Name() == "MasterData1" && Data->RecNo() > 0) Data->Prior();
         };
       },
       "数据带 MasterData1 " + idle},
      {"a user dataset of 2,200,000 rows counted",
       [&] {
         overUser(2200000);
         summary("UserRows");
       },
       "", [&] { EXPECT_TRUE(HasText(0, "2200000")); }},
      // Counted after OnStartReport, as a count the main block sets.
      {"2,200,000 masters of one detail row each, their count set by OnStartReport",
       [&] {
         counted(1);
         detail(1);
         summary("Det");
         onStart("MasterData1.RowCount := 2200000");
       },
       "", [&] { EXPECT_TRUE(HasText(0, "2200000")); }},
      {"a RowCount lowered by OnStartReport and one set negative in its band's event",
       [&] {
         counted(5);
         AddMemo(AddBand<TfrxMasterData>("Listed", 200, 20), "No", "[Line]")->Parent()->SetName("Listed");
         static_cast<TfrxDataBand*>(Report->FindObject("Listed"))->SetRowCount(5);
         static_cast<TfrxDataBand*>(Report->FindObject("Listed"))->OnBeforePrint = "Cut";
         summary("MasterData1");
         script("procedure Start(Sender: TfrxComponent);\nbegin MasterData1.RowCount := 3 end;\n"
                "procedure Cut(Sender: TfrxComponent);\nbegin if <Line> = 2 then Listed.RowCount := -1 end;");
         Report->OnStartReport = "Start";
       },
       "",
       [&] {
         EXPECT_EQ(Texts(0), (std::vector<String>{"1", "2", "3"}));
       }},
  };
  for (auto& c : cases) {
    Report.reset();
    SetUp();
    c.Build();
    const bool prepared = Report->PrepareReport();
    if (c.Expected.empty()) {
      EXPECT_TRUE(prepared) << c.What << ": " << Report->Errors()->Text();
      if (prepared && c.Check) c.Check();
    } else {
      EXPECT_FALSE(prepared) << c.What;
      EXPECT_NE(Report->Errors()->Text().find(c.Expected), String::npos) << c.What << ": " << Report->Errors()->Text();
    }
    Report->OnBeforePrint = nullptr;
    user.OnNext = nullptr;
    user.OnCheckEOF = nullptr;
  }
}

// A pass that runs rows of known counts more often than counted (a script
// showing a band again, whose subreport runs its rows each time) ends once
// it has run more of them than a run may (here lowered to 100,000); shown
// as often as counted, the same rows run to their end.
TEST_F(EngineFixture, APassEndsOnceItRunsMoreKnownRowsThanARunMay) {
  auto build = [&](const String& Shows) {
    static_cast<TfrxEngine*>(Report->Engine())->KnownRowsBound = 100000;
    auto* p2 = new TfrxReportPage(Report.get());
    p2->SetName("Page2");
    auto* rows = new TfrxMasterData(p2);
    rows->SetName("SubRows");
    rows->SetRowCount(40000);
    auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 0);
    md->SetRowCount(1);
    auto* s = new TfrxSubreport(md);
    s->SetName("Sub");
    s->SetBounds(0, 0, 100, 0);
    s->SetPage(p2);
    AddBand<TfrxReportSummary>("Summary", 300, 20)->OnBeforePrint = "Again";
    Report->ScriptText()->SetText("procedure Again(Sender: TfrxComponent);\nvar I: Integer;\nbegin\n  " + Shows +
                                  "\nend;\nbegin end.");
  };
  build("Engine.ShowBand(MasterData1)");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  Report.reset();
  SetUp();
  build("while True do Engine.ShowBand(MasterData1)");
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_NE(Report->Errors()->Text().find("数据带 SubRows 与其他行数已知的数据带一共运行了 100001 行, 超过报表能运行的 100000 行"),
            String::npos)
      << Report->Errors()->Text();
}

// What a run holds is the memory it takes, not only the objects its pages
// store, and a run ends once that passes the engine's bound (here lowered to
// 64 MB): a script starting page after page without end, each page holding a
// band with a memo and an entry of the outline, ends with the error before
// it has taken much more, also right after a larger run freed its pages;
// 20,000 such pages run to their end.
TEST_F(EngineFixture, ARunEndsOnceItHoldsTheMemoryBound) {
  String chapter;
  while (chapter.size() < 900) chapter += "第一章 商品目录与价格 ";
  auto build = [&](const String& Loop) {
    auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 1);
    AddMemo(md, "No", "第 [Page#] 页", 0, 200, 1);
    Page->OutlineText = "'" + chapter + "'";
    Report->ScriptText()->SetText("procedure Build(Sender: TfrxComponent);\nvar I: Integer;\nbegin\n  " + Loop +
                                  "\nend;\nbegin end.");
    Page->OnManualBuild = "Build";
    static_cast<TfrxEngine*>(Report->Engine())->MemoryBound = Int64(64) << 20;
  };
  build("for I := 1 to 20000 do begin Engine.ShowBand(MasterData1); Engine.NewPage; end;");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 20001);
  EXPECT_TRUE(HasText(19999, "第 20000 页"));
  Report.reset();
  SetUp();
  build("while True do begin Engine.ShowBand(MasterData1); Engine.NewPage; end;");
  ResetPeakMemory();
  const double before = StatusKb("VmRSS");
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_NE(Report->Errors()->Text().find("超过 64 MB, 报表无法结束"), String::npos) << Report->Errors()->Text();
  EXPECT_LT(StatusKb("VmHWM") - before, 96 * 1024);
  const Integer pages = Pages()->GetPageCount();
  // Right after a run that held twice the bound and freed it, which
  // the process keeps, the run still ends at the bound, with as many pages:
  // what it holds is counted, not what the process grows by (which would
  // let it fill the memory freed first).
  FreedMemoryKept keep;
  Report.reset();
  SetUp();
  build("for I := 1 to 60000 do begin Engine.ShowBand(MasterData1); Engine.NewPage; end;");
  static_cast<TfrxEngine*>(Report->Engine())->MemoryBound = Int64(1) << 30;
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  Report.reset();
  SetUp();
  build("while True do begin Engine.ShowBand(MasterData1); Engine.NewPage; end;");
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_NE(Report->Errors()->Text().find("超过 64 MB, 报表无法结束"), String::npos) << Report->Errors()->Text();
  EXPECT_LT(Pages()->GetPageCount(), pages + pages / 4);
}

namespace {
// Pictures the page tests load besides a PNG of zero pixels (ZeroPng):
// JPEGs of flat grey, one of them declaring another size in its frame
// header.
String GreyJpeg(int W, int H, uint32_t DeclaredW = 0, uint32_t DeclaredH = 0) {
  TBitmap grey(W, H, pf24bit);
  grey.Canvas()->Brush()->SetColor(TColor(0x808080));
  grey.Canvas()->FillRect(Rect(0, 0, W, H));
  TJPEGImage jpeg;
  jpeg.Assign(&grey);
  TMemoryStream data;
  jpeg.SaveToStream(&data);
  String bytes(size_t(data.Size()), '\0');
  data.SetPosition(0);
  data.ReadBuffer(&bytes[0], LongInt(bytes.size()));
  if (DeclaredW) {
    const size_t sof = bytes.find("\xFF\xC0");
    bytes.replace(sof + 5, 4, String{char(DeclaredH >> 8), char(DeclaredH), char(DeclaredW >> 8), char(DeclaredW)});
  }
  return bytes;
}
void WriteBytes(const String& Name, const String& Data) {
  FILE* f = std::fopen(Name.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(Data.data(), 1, Data.size(), f);
  std::fclose(f);
}
}  // namespace

// Pictures the engine loads while it builds pages, a picture view's
// FileLink (also one a script sets) or its blob field row after row, ask
// the run's memory before they decode. Under a bound of 64 MB a PNG of a
// quarter of a megabyte decoding to 256 MB and a JPEG of some hundred bytes
// declaring 16384 x 16384 end the run with the memory error naming the
// picture, and the process grows by little, also when a script goes past
// the error of the picture it shows; before, the PNG was decoded on
// every row and the JPEG let into the pages to be decoded when shown (1.5
// GB). Pictures of a sound size (a PNG of 4 MB and a JPEG of 12 MB decoded)
// on forty rows run to their end under the same bound, and the pages
// hold them; after the run nothing is asked.
TEST_F(EngineFixture, PicturesThePagesLoadAskTheRunsMemory) {
  MakeData(100);
  const String dir = Path.substr(0, Path.rfind('/') + 1);
  const String hostilePng = dir + "hostile.png", hostileJpg = dir + "hostile.jpg", soundPng = dir + "sound.png",
               soundJpg = dir + "sound.jpg";
  const String bigPng = ZeroPng(8000, 8000, 6, 4);   // 192 MB of pixels and 64 MB of alpha
  ASSERT_LT(bigPng.size(), size_t(300) << 10);
  WriteBytes(hostilePng, bigPng);
  WriteBytes(hostileJpg, GreyJpeg(8, 8, 16384, 16384));
  const String fitPng = ZeroPng(1200, 1100, 2, 3);
  WriteBytes(soundPng, fitPng);
  WriteBytes(soundJpg, GreyJpeg(2000, 2000));
  // The same pictures as blobs of a table, one row each.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE Pics (P_ID INTEGER PRIMARY KEY, P_Kind TEXT(10), P_Data BLOB)", nullptr, nullptr,
                 nullptr);
    for (const auto& [kind, bytes] : {std::pair<String, String>{"hostile", bigPng}, {"sound", fitPng}}) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO Pics (P_Kind, P_Data) VALUES (?, ?)", -1, &st, nullptr);
      sqlite3_bind_text(st, 1, kind.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_blob(st, 2, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
  }
  TADOQuery pics;
  pics.SetConnection(Conn.get());
  TfrxDBDataset picsData;
  picsData.SetName("Pics");
  picsData.SetDataSet(&pics);
  struct TReportFirst {   // the reports use the dataset above
    std::unique_ptr<TfrxReport>& Report;
    ~TReportFirst() { Report.reset(); }
  } reportFirst{Report};

  // One picture view on a band of Rows rows; Link is its FileLink, or the
  // blob of the rows of kind Blob of the table (joined with Items for as
  // many rows), when not empty.
  auto build = [&](Integer Rows, const String& Link, const String& Blob, const String& Script) {
    Report.reset();
    SetUp();
    static_cast<TfrxEngine*>(Report->Engine())->MemoryBound = Int64(64) << 20;
    auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 110);
    auto* view = new TfrxPictureView(md);
    view->SetName("Photo");
    view->SetBounds(0, 0, 100, 100);
    view->FileLink = Link;
    AddMemo(md, "No", "[Line]", 110, 60);
    if (Blob.empty()) {
      md->SetRowCount(Rows);
    } else {
      pics.Close();
      pics.SQL()->SetText("SELECT * FROM Pics, Items WHERE P_Kind = '" + Blob + "' AND I_ID <= " +
                          IntToStr(Rows));
      Report->DataSets()->Add(&picsData);
      md->SetDataSet(&picsData);
      view->SetDataSet(&picsData);
      view->DataField = "P_Data";
    }
    Report->ScriptText()->SetText(Script.empty() ? String("begin end.") : Script);
    if (Script.find("procedure Build") != String::npos) Page->OnManualBuild = "Build";
  };

  const struct {
    const char* What;
    String Link, Blob, Script;
  } hostile[] = {
      {"PNG file", hostilePng, "", ""},
      {"JPEG file", hostileJpg, "", ""},
      {"name from an expression", "[Folder]hostile.png", "", "var Folder: String;\nbegin Folder := '" + dir + "' end."},
      {"name the main block sets", "", "", "begin Photo.FileLink := '" + hostilePng + "' end."},
      {"blob field", "", "hostile", ""},
      {"picture whose error a script skips", hostilePng, "",
       "procedure Build(Sender: TfrxComponent);\nbegin\n  try Engine.ShowBand(MasterData1) except end\nend;\n"
       "begin end."},
  };
  for (const auto& c : hostile) {
    build(3, c.Link, c.Blob, c.Script);
    ResetPeakMemory();
    const double before = StatusKb("VmRSS");
    EXPECT_FALSE(Report->PrepareReport()) << c.What;
    const String errors = Report->Errors()->Text();
    EXPECT_NE(errors.find("报表对象 Photo 的图片需要"), String::npos) << c.What << ": " << errors;
    EXPECT_NE(errors.find("超过 64 MB, 报表无法结束"), String::npos) << c.What << ": " << errors;
    EXPECT_LT(StatusKb("VmHWM") - before, 96 * 1024) << c.What;
  }

  const struct {
    const char* What;
    String Link, Blob;
    Integer Width, Height;
  } sound[] = {
      {"PNG file", soundPng, "", 1200, 1100},
      {"JPEG file", soundJpg, "", 2000, 2000},
      {"blob field", "", "sound", 1200, 1100},
  };
  for (const auto& c : sound) {
    build(40, c.Link, c.Blob, "");
    ASSERT_TRUE(Report->PrepareReport()) << c.What << ": " << Report->Errors()->Text();
    EXPECT_FALSE(GraphicMemoryScoped());
    const Integer lastPage = Pages()->GetPageCount() - 1;
    EXPECT_TRUE(HasText(lastPage, "40")) << c.What;
    TfrxPictureView* last = nullptr;
    TList* all = Pages()->GetPage(lastPage)->AllObjects();
    for (Integer i = 0; i < all->Count(); ++i)
      if (auto* v = dynamic_cast<TfrxPictureView*>(static_cast<TObject*>(all->Items(i)))) last = v;
    ASSERT_TRUE(last && last->Picture()->Graphic()) << c.What;
    EXPECT_EQ(last->Picture()->Width(), c.Width) << c.What;
    EXPECT_EQ(last->Picture()->Height(), c.Height) << c.What;
  }
  for (const String& f : {hostilePng, hostileJpg, soundPng, soundJpg}) std::remove(f.c_str());
}

// Under the bound of a machine of 4 GB (1 GB for the pages and for the
// script), the largest sound report, a list of half a million rows over a
// database dataset that the report opens itself, with a script event for
// every row, runs to its end: the rows the dataset reads and the pages
// together stay far below the bound. With the same dataset read, pages that
// a script starts without end are still refused at that bound.
TEST_F(EngineFixture, ARunOverALargeDatasetRunsToItsEndWithinTheBound) {
  struct Bound {
    Bound() { fsMemoryBound = Int64(1) << 30; }
    ~Bound() { fsMemoryBound = 0; }
  } bound;
  // The report opens the query: its rows take memory the process did not
  // hold before the run.
  MakeData(500000, 5, false);
  auto build = [&](bool Endless) {
    static_cast<TfrxEngine*>(Report->Engine())->MemoryBound = Int64(1) << 30;
    if (Report->DataSets()->Count() == 0) Report->DataSets()->Add(Data.get());
    AddMemo(AddBand<TfrxPageHeader>("Header", 0, 40), "Title", "商品清单 第 [Page#] 页");
    AddMemo(AddBand<TfrxPageFooter>("Footer", 1000, 30), "PageNo", "[Page#]");
    auto* md = AddMaster(100, Endless ? 0 : 20);
    String script = "var Rows: Integer;\nprocedure Row(Sender: TfrxComponent);\nbegin Rows := Rows + 1 end;\n";
    md->OnBeforePrint = "Row";
    if (!Endless) {
      AddMemo(md, "Id", "[Items.\"I_ID\"]", 0, 100);
      AddMemo(md, "Name", "[Items.\"I_Name\"]", 100, 300);
    } else {
      // After the rows, a page whose manual build starts pages without end,
      // each with a chapter of 60,000 characters in the outline.
      auto* p2 = new TfrxReportPage(Report.get());
      p2->SetName("Page2");
      auto* chapter = new TfrxMasterData(p2);
      chapter->SetName("Chapter");
      chapter->SetHeight(20);
      AddMemo(chapter, "Text", "第 [Page#] 页");
      p2->OutlineText = "'" + String(60000, 'x') + "'";
      p2->OnManualBuild = "Build";
      script += "procedure Build(Sender: TfrxComponent);\nbegin\n  while True do begin Engine.ShowBand(Chapter); "
                "Engine.NewPage end\nend;\n";
    }
    Report->ScriptText()->SetText(script + "begin end.");
  };
  build(false);
  ASSERT_FALSE(Query->Active());
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 10417);
  EXPECT_TRUE(HasText(10416, "商品500000"));
  EXPECT_EQ(Report->Calc("Rows"), Variant(500000));

  Report.reset();
  SetUp();
  Query->Close();
  build(true);
  ResetPeakMemory();
  const double before = StatusKb("VmRSS");
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_EQ(Report->Calc("Rows"), Variant(500000));
  EXPECT_NE(Report->Errors()->Text().find("超过 1024 MB"), String::npos) << Report->Errors()->Text();
  EXPECT_LT(StatusKb("VmHWM") - before, 1280 * 1024);
}

// A report's script that grows a list without end, before the engine has
// prepared anything, ends the run with the script's error once the run
// holds the script's bound (here lowered to 64 MB); a list of 200,000 lines
// under the same bound is built and the report prepared.
TEST_F(EngineFixture, AReportScriptEndsOnceItHoldsTheMemoryBound) {
  struct Bound {
    Bound() { fsMemoryBound = Int64(64) << 20; }
    ~Bound() { fsMemoryBound = 0; }
  } bound;
  AddBand<TfrxMasterData>("MasterData1", 100, 1);
  Report->ScriptText()->SetText(
      "var L: TStringList; i: Integer;\n"
      "begin L := TStringList.Create; for i := 1 to 200000 do L.Add(IntToStr(i)); L.Free end.");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  Report->ScriptText()->SetText("var L: TStringList; begin L := TStringList.Create; while True do L.Add('abcdefgh') end.");
  ResetPeakMemory();
  const double before = StatusKb("VmRSS");
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_NE(Report->Errors()->Text().find("脚本占用的内存超过 64 MB"), String::npos) << Report->Errors()->Text();
  EXPECT_LT(StatusKb("VmHWM") - before, 128 * 1024);
}

// An endless page is one page however many rows it holds: 100,000 rows of
// five memos from a table, read back as one page object of all their memos
// (and freed again) in time linear in its objects.
TEST_F(EngineFixture, AnEndlessPageHoldsAHundredThousandRows) {
  MakeData(100000);
  Page->EndlessHeight = true;
  auto* md = AddMaster(100, 20);
  AddMemo(md, "Id", "[Items.\"I_ID\"]", 0, 60);
  AddMemo(md, "Name", "[Items.\"I_Name\"]", 60, 160);
  AddMemo(md, "Group", "[Items.\"I_Grp\"]", 220, 60);
  AddMemo(md, "Amount", "[Items.\"I_Amount\"]", 280, 100);
  AddMemo(md, "Line", "[Line]", 380, 60);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(Pages()->GetPageCount(), 1);
  EXPECT_EQ(CountText(0, "商品"), 100000);
  EXPECT_TRUE(HasText(0, "商品100000"));
  EXPECT_NEAR(Pages()->GetPageSize(0).Bottom, 100000 * 20 + (Page->TopMargin + Page->BottomMargin) * fr01cm, 1);
}

// A script that clears, reads again or runs again the report being built
// (from a band's event, or the main block) ends the run with a clear error;
// the template is whole afterwards and runs again.
TEST_F(EngineFixture, ScriptsCannotClearReloadOrRerunTheReportTheyRunIn) {
  const char* tmp = std::getenv("TMPDIR");
  const String file = String(tmp && *tmp ? tmp : "/tmp") + "/tovani-engine-reentry.fr3";
  auto build = [&] {
    auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 20);
    md->SetRowCount(3);
    AddMemo(md, "L", "[Line]");
  };
  build();
  Report->SaveToFile(file);
  struct TCase {
    const char* What;
    String Event;  // the band's OnBeforePrint, or with Main the main block
    bool Main = false;
  } cases[] = {
      {"LoadFromFile", "Report.LoadFromFile('" + file + "')"},
      {"ShowReport", "Report.ShowReport"},
      {"Clear", "Report.Clear"},
      {"Clear", "MasterData1.Clear"},
      {"LoadFromStream", "MasterData1.LoadFromStream(TMemoryStream.Create)"},
      {"ShowReport", "Report.ShowReport", true},
  };
  for (auto& c : cases) {
    Report.reset();
    SetUp();
    build();
    if (c.Main) {
      Report->ScriptText()->SetText("begin " + c.Event + " end.");
    } else {
      Report->ScriptText()->SetText("procedure BeforePrint(Sender: TfrxComponent);\nbegin\n  " + c.Event +
                                    ";\nend;\nbegin end.");
      static_cast<TfrxBand*>(Report->FindObject("MasterData1"))->OnBeforePrint = "BeforePrint";
    }
    EXPECT_FALSE(Report->PrepareReport()) << c.Event;
    EXPECT_NE(Report->Errors()->Text().find(String("报表正在生成, 不能在生成中调用 ") + c.What), String::npos)
        << c.Event << ": " << Report->Errors()->Text();
    ASSERT_NE(Report->FindObject("L"), nullptr) << c.Event;
    Report->ScriptText()->SetText("begin end.");
    static_cast<TfrxBand*>(Report->FindObject("MasterData1"))->OnBeforePrint.clear();
    ASSERT_TRUE(Report->PrepareReport()) << c.Event << ": " << Report->Errors()->Text();
    EXPECT_EQ(Texts(0), (std::vector<String>{"1", "2", "3"})) << c.Event;
  }
  // A handler of the program's own is held to the same.
  Report.reset();
  SetUp();
  build();
  Report->OnBeforePrint = [&](TfrxReportComponent*) { Report->PrepareReport(); };
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_NE(Report->Errors()->Text().find("PrepareReport"), String::npos) << Report->Errors()->Text();
  std::remove(file.c_str());
}

// A band's event routine that shows a band with the same routine as its
// event is entered again while it runs: the outer run keeps its sender and
// its locals.
TEST_F(EngineFixture, AnEventRoutineShowingABandOfItsOwnKeepsItsLocals) {
  TfrxMasterData* md = TitleAndRows(2);
  auto* again = AddBand<TfrxChild>("Again", 200, 20);
  AddMemo(again, "A", "again");
  Report->ScriptText()->SetText(R"(var depth: Integer; seen: String;
procedure BeforePrint(Sender: TfrxComponent);
var mine: String;
begin
  mine := Sender.Name;
  if depth = 0 then begin depth := 1; Engine.ShowBand(Again); depth := 0 end;
  seen := seen + mine + '/' + Sender.Name + ' ';
end;
begin end.)");
  md->OnBeforePrint = "BeforePrint";
  again->OnBeforePrint = "BeforePrint";
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(VarToStr(Report->Script()->Find("seen")->ReadValue()),
            "Again/Again MasterData1/MasterData1 Again/Again MasterData1/MasterData1 ");
  EXPECT_EQ(Texts(0), (std::vector<String>{"标题", "again", "1", "again", "2"}));
}

// A script puts into a report's object tree only what the tree can hold:
// anything else ends the run with an error, whichever way the script
// reaches the lists; the template is whole afterwards and runs again.
TEST_F(EngineFixture, ScriptsPutIntoTheObjectTreeOnlyWhatItCanHold) {
  auto build = [&] { TitleAndRows(3); };
  struct TCase {
    const char* Statement;
    const char* Error;
  } cases[] = {
      {"MasterData1.Objects.Add(TStringList.Create)", "MasterData1.Objects 中只能放入报表对象, 不能放入 TStringList"},
      {"MasterData1.Objects.Add(nil)", "MasterData1.Objects 中只能放入报表对象, 不能放入 nil"},
      {"MasterData1.Objects.Add(MasterData1)", "MasterData1.Objects 中不能放入 MasterData1 自己"},
      {"MasterData1.Objects.Insert(0, Page1)", "MasterData1.Objects 中不能放入 Page1: 它是 MasterData1 的上级对象"},
      {"MasterData1.Objects[0] := Report", "中不能放入 TfrxReport: 它是 MasterData1 的上级对象"},
      {"MasterData1.Objects.Items[0] := TStringList.Create", "不能放入 TStringList"},
      {"L := Title.Objects; L.Add(Page1)", "Title.Objects 中不能放入 Page1: 它是 Title 的上级对象"},
      {"V := MasterData1.Objects; V.Insert(1, Report)", "它是 MasterData1 的上级对象"},
      {"MasterData1.AllObjects.Add(TStringList.Create)", "MasterData1.AllObjects 中只能放入报表对象"},
      {"L := Title.AllObjects; L.Add(Title)", "Title.AllObjects 中不能放入 Title 自己"},
      {"R := TfrxReport.Create(nil); P := TfrxComponent.Create(nil); P.Name := 'Other'; P.Parent := R;\n"
       "  try MasterData1.Objects.Add(P) finally R.Free end",
       "MasterData1.Objects 中不能放入 Other: 它属于另一个报表"},
      // A new parent takes the object into its children, with the same checks.
      {"V := TStringList.Create; MasterData1.Parent := V", "MasterData1.Parent 只能是报表对象, 不能是 TStringList"},
      {"MasterData1.Parent := MasterData1", "MasterData1.Objects 中不能放入 MasterData1 自己"},
      {"Report.Parent := MasterData1", "MasterData1.Objects 中不能放入 TfrxReport: 它是 MasterData1 的上级对象"},
      {"R := TfrxReport.Create(nil); try MasterData1.Parent := R finally R.Free end",
       "中不能放入 MasterData1: 它属于另一个报表"},
      // So does the object a constructor is called on again.
      {"Title.Create(T)", "T.Objects 中不能放入 Title: 它是 T 的上级对象"},
  };
  for (const auto& c : cases) {
    Report.reset();
    SetUp();
    build();
    Report->ScriptText()->SetText(String("procedure BeforePrint(Sender: TfrxComponent);\n"
                                         "var L: TList; V: Variant; R: TfrxReport; P: TfrxComponent;\nbegin\n  ") +
                                  c.Statement + ";\nend;\nbegin end.");
    auto* md = static_cast<TfrxBand*>(Report->FindObject("MasterData1"));
    md->OnBeforePrint = "BeforePrint";
    EXPECT_FALSE(Report->PrepareReport()) << c.Statement;
    EXPECT_NE(Report->Errors()->Text().find(c.Error), String::npos) << c.Statement << ": " << Report->Errors()->Text();
    ASSERT_EQ(md->Objects()->Count(), 1) << c.Statement;
    md->OnBeforePrint.clear();
    ASSERT_TRUE(Report->PrepareReport()) << c.Statement << ": " << Report->Errors()->Text();
    EXPECT_EQ(Texts(0), (std::vector<String>{"标题", "1", "2", "3"})) << c.Statement;
  }
}

// What the tree can hold goes in as a move: the object leaves its old
// parent, so that no object is in two lists, and one taken out of a list
// has no parent any more; the report is freed without fault afterwards.
TEST_F(EngineFixture, ScriptsMoveObjectsWithinTheTree) {
  auto build = [&] {
    TfrxMasterData* md = TitleAndRows(2);
    AddMemo(md, "K", "k", 200);
    Report->ScriptText()->SetText(
        "var V: Variant;\n"
        "begin\n"
        "  MasterData1.Objects.Insert(0, T);\n"     // from the title into the band, first
        "  V := MasterData1.Objects; V.Add(T);\n"   // again: moved to the end, still once
        "  MasterData1.Objects[0] := Title;\n"      // L is replaced by the title band...
        "  MasterData1.Objects[0] := K;\n"          // ...and the band by K, in its place
        "  MasterData1.Objects.Remove(K);\n"
        "end.");
    return md;
  };
  auto* md = build();
  auto* t = static_cast<TfrxComponent*>(Report->FindObject("T"));
  auto* k = static_cast<TfrxComponent*>(Report->FindObject("K"));
  auto* title = static_cast<TfrxComponent*>(Report->FindObject("Title"));
  Report->EngineOptions()->DestroyForms = false;  // the tree as the script left it
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_EQ(md->Objects()->Count(), 1);
  EXPECT_EQ(md->Objects()->Items(0), t);
  EXPECT_EQ(t->Parent(), md);
  EXPECT_EQ(k->Parent(), nullptr);
  EXPECT_EQ(title->Parent(), nullptr);
  EXPECT_EQ(Page->Objects()->IndexOf(title), -1);
  EXPECT_EQ(Texts(0), (std::vector<String>{"标题", "标题"}));
  Report.reset();  // every object freed once

  // As usual, the template is read back after the run: whole, the objects
  // the script took out included.
  SetUp();
  build();
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  for (const char* name : {"Title", "T", "L", "K"})
    EXPECT_TRUE(Report->FindObject(name) && static_cast<TfrxComponent*>(Report->FindObject(name))->Parent()) << name;
  EXPECT_EQ(static_cast<TfrxComponent*>(Report->FindObject("MasterData1"))->Objects()->Count(), 2);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(Texts(0), (std::vector<String>{"标题", "标题"}));
}

// A script in a language and the text the title memo T must print.
struct TitleScriptCase {
  const char* Language;
  const char* Script;
  const char* Expected;
};

// Every report class a script names has the members and the constructor of
// all its ancestors: pages, views, memos, pictures, lines and shapes as well
// as bands, in each script language (the others build objects with "new").
TEST_F(EngineFixture, ScriptsReachWhatReportClassesInherit) {
  const TitleScriptCase cases[] = {
      {"PascalScript", "T.Text := IntToStr(Page1.Objects.Count)", "2"},
      {"PascalScript", "T.Text := IntToStr(MasterData1.AllObjects.Count)", "4"},
      {"PascalScript", "T.Text := MasterData1.Parent.Name", "Page1"},
      {"PascalScript", "T.Text := IntToStr(Page1.AllObjects.Count)", "7"},
      {"PascalScript", "T.Text := Page1.Parent.ClassName", "TfrxReport"},
      {"PascalScript", "T.Text := T.Parent.Name + ' ' + T.Page.Name + ' ' + T.ClassName", "Title Page1 TfrxMemoView"},
      {"PascalScript", "T.Text := Pic.Parent.Name + ' ' + Line.Parent.Name + ' ' + Shape.Page.Name",
       "MasterData1 MasterData1 Page1"},
      {"PascalScript", "T.TagStr := 'tag'; T.Text := T.TagStr", "tag"},
      {"PascalScript", "if (T.CalcHeight > 0) and (T.CalcWidth > 0) and (L.AbsTop = 100) then T.Text := 'ok'", "ok"},
      {"PascalScript", "C := TfrxComponent.Create(nil); T.Text := C.ClassName; C.Free", "TfrxComponent"},
      {"PascalScript", "C := TfrxReportPage.Create(nil); T.Text := C.ClassName; C.Free", "TfrxReportPage"},
      {"PascalScript", "C := TfrxMemoView.Create(nil); T.Text := C.ClassName; C.Free", "TfrxMemoView"},
      {"PascalScript", "C := TfrxPictureView.Create(Title); T.Text := C.Parent.Name + ' ' + C.Page.Name; C.Free",
       "Title Page1"},
      {"PascalScript", "C := TfrxMasterData.Create(Page1); T.Text := IntToStr(Page1.Objects.Count); C.Free", "3"},
      {"JScript", "T.Text = Page1.Parent.ClassName + IntToStr(Page1.AllObjects.Count);", "TfrxReport7"},
      {"JScript", "var m = new TfrxMemoView(Title); T.Text = m.Parent.Name; m.Free();", "Title"},
      {"R++Orodiv", "{ T.Text = Page1.Parent.ClassName; }", "TfrxReport"},
      {"R++Orodiv", "TfrxMemoView m; { m = new TfrxMemoView(Title); T.Text = m.Page.Name; m.Free(); }", "Page1"},
      {"RodidOdazav", "T.Text = Page1.Parent.ClassName", "TfrxReport"},
      {"RodidOdazav", "Dim m\nm = New TfrxReportPage(Report)\nT.Text = m.Parent.ClassName\nm.Free", "TfrxReport"},
  };
  for (const auto& c : cases) {
    Report.reset();
    SetUp();
    TfrxMasterData* md = TitleAndRows(1);
    (new TfrxPictureView(md))->SetName("Pic");
    (new TfrxLineView(md))->SetName("Line");
    (new TfrxShapeView(md))->SetName("Shape");
    String text = c.Script;
    if (String(c.Language) == "PascalScript") text = "var C: TfrxComponent;\nbegin\n  " + text + ";\nend.";
    EXPECT_EQ(PreparedTitle(c.Language, text), c.Expected) << c.Language << ": " << c.Script;
  }
}

// Old templates keep a memo's style and a number in untyped variables (or
// Variants) and add them as numbers: the report is prepared and prints the
// sum, and a counter started from the style moves.
TEST_F(EngineFixture, AStyleKeptBesideANumberAddsAsANumber) {
  const TitleScriptCase cases[] = {
      {"JScript", "var s = T.Font.Style; var big = 100; T.Text = s + big;", "101"},
      {"JScript", "var s = T.Font.Style; var four = 4; s = s - four; T.Text = s;", "-3"},
      {"RodidOdazav", "Dim s, big\ns = T.Font.Style\nbig = 100\nT.Text = s + big", "101"},
      {"PascalScript", "var s, n: Variant; begin s := T.Font.Style; n := 0;\n"
                       "while (s < 5) and (n < 10) do begin s := s + 1; n := n + 1 end; T.Text := IntToStr(s) end.",
       "5"},
      {"R++Orodiv", "Variant s, big; { s = T.Font.Style; big = 100; s += big; T.Text = s; }", "101"},
  };
  for (const auto& c : cases) {
    Report.reset();
    SetUp();
    TitleAndRows(1);
    static_cast<TfrxMemoView*>(Report->FindObject("T"))->Font()->SetStyle(TFontStyles{fsBold});
    EXPECT_EQ(PreparedTitle(c.Language, c.Script), c.Expected) << c.Language << ": " << c.Script;
  }
}

// A memo a script creates on a band prints with every record, and a page it
// creates for the report is built after the others; the next run starts
// from the template without them.
TEST_F(EngineFixture, ObjectsAScriptCreatesArePrinted) {
  TitleAndRows(3);
  Report->ScriptText()->SetText(
      "var M: TfrxMemoView; P: TfrxReportPage; B: TfrxReportTitle;\n"
      "begin\n"
      "  M := TfrxMemoView.Create(MasterData1);\n"
      "  M.SetBounds(300, 0, 100, 18);\n"
      "  M.Text := '新[Line]';\n"
      "  P := TfrxReportPage.Create(Report);\n"
      "  B := TfrxReportTitle.Create(P);\n"
      "  B.Height := 20;\n"
      "  M := TfrxMemoView.Create(B);\n"
      "  M.SetBounds(0, 0, 100, 18);\n"
      "  M.Text := '第二页';\n"
      "end.");
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
    ASSERT_EQ(Pages()->GetPageCount(), 2) << run;
    EXPECT_EQ(Texts(0), (std::vector<String>{"标题", "1", "新1", "2", "新2", "3", "新3"})) << run;
    EXPECT_EQ(Texts(1), (std::vector<String>{"第二页"})) << run;
    // The template is read back after the run: its objects are new ones.
    EXPECT_EQ(static_cast<TfrxComponent*>(Report->FindObject("MasterData1"))->Objects()->Count(), 1) << run;
    Integer pages = 0;
    for (Integer i = 0; i < Report->Objects()->Count(); ++i)
      pages += frxIs<TfrxReportPage>(static_cast<TObject*>(Report->Objects()->Items(i)));
    EXPECT_EQ(pages, 1) << run;
  }
}

// A script frees no report object while the report's pages are built: the
// engine holds them (the band it fills and the objects it prints, linked
// bands, the page list, a band a script shows). Each attempt ends the run
// with a script error in Chinese instead of ending the process; so do the
// objects the report made, a second Free and Create of an abstract class.
// The template is whole afterwards and runs again.
TEST_F(EngineFixture, ScriptsFreeNoReportObjectWhileThePagesAreBuilt) {
  const String building = "报表正在生成, 不能在生成中释放报表对象 ";
  const String notMade = "Free: 脚本只能释放它自己创建的对象";
  struct TCase {
    const char* Script;
    String Error;
  } cases[] = {
      // A memo made in the main block that frees itself as it is printed.
      {"procedure P(Sender: TfrxComponent); begin M.Free end;\n"
       "begin M := TfrxMemoView.Create(MasterData1); M.OnBeforePrint := 'P' end.",
       building + "TfrxMemoView"},
      {"procedure P(Sender: TfrxComponent); begin Sender.Free end;\n"
       "begin M := TfrxMemoView.Create(MasterData1); M.OnBeforePrint := 'P' end.",
       building + "TfrxMemoView"},
      // A band made on the page, freed by its own event or another band's.
      {"procedure P(Sender: TfrxComponent); begin B.Free end;\n"
       "begin B := TfrxMasterData.Create(Page1); B.Top := 300; B.RowCount := 1; B.OnBeforePrint := 'P' end.",
       building + "TfrxMasterData"},
      {"procedure P(Sender: TfrxComponent); begin B.Free end;\n"
       "begin B := TfrxMasterData.Create(Page1); B.Top := 300; B.RowCount := 1; MasterData1.OnBeforePrint := 'P' end.",
       building + "TfrxMasterData"},
      // A page made by the script, freed by its title's event.
      {"procedure P(Sender: TfrxComponent); begin Pg.Free end;\n"
       "begin Pg := TfrxReportPage.Create(Report); B := TfrxReportTitle.Create(Pg); B.OnBeforePrint := 'P' end.",
       building + "TfrxReportPage"},
      // The band of a memo being printed.
      {"procedure P(Sender: TfrxComponent); begin B.Free end;\n"
       "begin B := TfrxMasterData.Create(Page1); B.Top := 300; B.RowCount := 2;\n"
       "  M := TfrxMemoView.Create(B); M.OnBeforePrint := 'P' end.",
       building + "TfrxMasterData"},
      // Made in one event, freed in another; taken out first.
      {"procedure P(Sender: TfrxComponent); begin M := TfrxMemoView.Create(MasterData1) end;\n"
       "procedure Q(Sender: TfrxComponent); begin M.Free end;\n"
       "begin MasterData1.OnBeforePrint := 'P'; MasterData1.OnAfterPrint := 'Q' end.",
       building + "TfrxMemoView"},
      {"procedure P(Sender: TfrxComponent); begin M.Parent := nil end;\n"
       "procedure Q(Sender: TfrxComponent); begin M.Free end;\n"
       "begin M := TfrxMemoView.Create(MasterData1); L.OnBeforePrint := 'P'; MasterData1.OnAfterPrint := 'Q' end.",
       building + "TfrxMemoView"},
      // The owner of a memo that is on the band: the memo would go with it.
      {"procedure P(Sender: TfrxComponent); begin O.Free end;\n"
       "begin O := TComponent.Create(nil); M := TfrxMemoView.Create(O); M.Parent := MasterData1;\n"
       "  L.OnBeforePrint := 'P' end.",
       building + "TfrxMemoView"},
      // A band of no report that a script shows, and the dataset a band reads.
      {"procedure P(Sender: TfrxComponent); begin B.Free end;\n"
       "procedure Q(Sender: TfrxComponent); begin Engine.ShowBand(B) end;\n"
       "begin B := TfrxMasterData.Create(nil); B.Height := 20; M := TfrxMemoView.Create(B);\n"
       "  B.OnBeforePrint := 'P'; Title.OnAfterPrint := 'Q' end.",
       building + "TfrxMasterData"},
      {"procedure P(Sender: TfrxComponent); begin D.Free end;\n"
       "begin D := TfrxUserDataSet.Create(nil); D.RangeEnd := reCount; D.RangeEndCount := 3;\n"
       "  MasterData1.DataSet := D; MasterData1.OnBeforePrint := 'P' end.",
       building + "TfrxUserDataSet"},
      // Clearing or reading again a band of no report while its memo is
      // printed frees the memo as surely.
      {"procedure P(Sender: TfrxComponent); begin B.Clear end;\n"
       "procedure Q(Sender: TfrxComponent); begin Engine.ShowBand(B) end;\n"
       "begin B := TfrxMasterData.Create(nil); B.Height := 20; M := TfrxMemoView.Create(B);\n"
       "  M.OnBeforePrint := 'P'; Title.OnAfterPrint := 'Q' end.",
       building + "TfrxMemoView"},
      {"procedure P(Sender: TfrxComponent); begin O.Position := 0; B.LoadFromStream(O) end;\n"
       "procedure Q(Sender: TfrxComponent); begin Engine.ShowBand(B) end;\n"
       "begin B := TfrxMasterData.Create(nil); B.Height := 20; M := TfrxMemoView.Create(B);\n"
       "  O := TMemoryStream.Create; B.SaveToStream(O);\n"
       "  M.OnBeforePrint := 'P'; Title.OnAfterPrint := 'Q' end.",
       building + "TfrxMemoView"},
      // A report of the script's own is not freed by its own main block...
      {"begin R := TfrxReport.Create(nil); R.EngineOptions.NewSilentMode := 2;\n"
       "  R.ScriptText.Text := 'begin Report.Free end.'; R.ShowReport end.",
       "报表正在生成, 不能释放正在生成的报表 TfrxReport"},
      // A band of no report that a band names as its child.
      {"procedure P(Sender: TfrxComponent); begin B.Free end;\n"
       "begin B := TfrxChild.Create(nil); B.Height := 20; MasterData1.Child := B; B.OnBeforePrint := 'P' end.",
       building + "TfrxChild"},
      // A dataset of no report that a detail band reads, freed by the
      // master's event or by its own band's.
      {"procedure P(Sender: TfrxComponent); begin D.Free end;\n"
       "begin D := TfrxUserDataSet.Create(nil); D.RangeEnd := reCount; D.RangeEndCount := 2;\n"
       "  B := TfrxDetailData.Create(Page1); B.Top := 200; B.Height := 20; B.DataSet := D;\n"
       "  MasterData1.OnAfterPrint := 'P' end.",
       building + "TfrxUserDataSet"},
      {"procedure P(Sender: TfrxComponent); begin D.Free end;\n"
       "begin D := TfrxUserDataSet.Create(Report); D.RangeEnd := reCount; D.RangeEndCount := 2;\n"
       "  B := TfrxDetailData.Create(Page1); B.Top := 200; B.Height := 20; B.DataSet := D;\n"
       "  B.OnBeforePrint := 'P' end.",
       building + "TfrxUserDataSet"},
      // The report's dataset, given up by the report in an event: the pages
      // still run once per record of it.
      {"procedure P(Sender: TfrxComponent); begin if O = 0 then begin O := 1; Report.DataSet := nil; D.Free end end;\n"
       "begin O := 0; D := TfrxUserDataSet.Create(nil); D.RangeEnd := reCount; D.RangeEndCount := 2;\n"
       "  Report.DataSet := D; MasterData1.OnBeforePrint := 'P' end.",
       building + "TfrxUserDataSet"},
      // The page of no report a subreport names.
      {"procedure P(Sender: TfrxComponent); begin Pg.Free end;\n"
       "begin Pg := TfrxReportPage.Create(nil); B := TfrxMasterData.Create(Pg); B.RowCount := 2; B.Height := 20;\n"
       "  S := TfrxSubreport.Create(MasterData1); S.SetBounds(300, 0, 100, 20); S.Page := Pg;\n"
       "  MasterData1.OnAfterPrint := 'P' end.",
       building + "TfrxReportPage"},
      // Objects of a report of the script's own whose band the engine was
      // shown: the dataset its memo reads, a child band, the report.
      {"procedure P(Sender: TfrxComponent); begin D.Free end;\n"
       "procedure Q(Sender: TfrxComponent); begin Engine.ShowBand(B) end;\n"
       "begin R := TfrxReport.Create(nil); Pg := TfrxReportPage.Create(R); B := TfrxMasterData.Create(Pg);\n"
       "  B.Height := 20; M := TfrxMemoView.Create(B); D := TfrxUserDataSet.Create(R); M.DataSet := D;\n"
       "  M.OnBeforePrint := 'P'; Title.OnAfterPrint := 'Q' end.",
       building + "TfrxUserDataSet"},
      {"procedure P(Sender: TfrxComponent); begin S.Free end;\n"
       "procedure Q(Sender: TfrxComponent); begin Engine.ShowBand(B) end;\n"
       "begin R := TfrxReport.Create(nil); Pg := TfrxReportPage.Create(R); B := TfrxMasterData.Create(Pg);\n"
       "  B.Height := 20; M := TfrxMemoView.Create(B); S := TfrxChild.Create(Pg); S.Top := 100; S.Height := 20;\n"
       "  B.Child := S; M.OnBeforePrint := 'P'; Title.OnAfterPrint := 'Q' end.",
       building + "TfrxChild"},
      {"procedure P(Sender: TfrxComponent); begin R.Free end;\n"
       "procedure Q(Sender: TfrxComponent); begin Engine.ShowBand(B) end;\n"
       "begin R := TfrxReport.Create(nil); Pg := TfrxReportPage.Create(R); B := TfrxMasterData.Create(Pg);\n"
       "  B.Height := 20; Title.OnAfterPrint := 'Q'; MasterData1.OnAfterPrint := 'P' end.",
       building + "TfrxReport"},
      // ...nor while its script runs an expression the other script asked for.
      {"begin R := TfrxReport.Create(nil); R.EngineOptions.NewSilentMode := 2; R.ShowReport;\n"
       "  M := R.Calc('Report.Free') end.",
       "报表的脚本正在运行, 不能释放报表 TfrxReport"},
      {"begin R := TfrxReport.Create(nil); R.EngineOptions.NewSilentMode := 2;\n"
       "  R.ScriptText.Text := 'function F: Integer; begin Report.Free; Result := 1 end; begin end.';\n"
       "  R.ShowReport; M := R.Calc('F') end.",
       "报表的脚本正在运行, 不能释放报表 TfrxReport"},
      // What the report made is never the script's to free, nor what is gone.
      {"procedure P(Sender: TfrxComponent); begin L.Free end; begin MasterData1.OnBeforePrint := 'P' end.", notMade},
      {"begin MasterData1.Free end.", notMade},
      {"begin Page1.Free end.", notMade},
      {"begin Report.Free end.", notMade},
      {"begin Engine.Free end.", notMade},
      {"begin Report.Variables.Free end.", notMade},
      {"begin M := TfrxMemoView.Create(MasterData1); M.Free; M.Free end.", "对象已经被释放"},
      {"begin M := TfrxMemoView.Create(MasterData1); M.Free; M.Text := 'x' end.", "对象已经被释放"},
      // A class without objects of its own.
      {"begin M := TfrxView.Create(MasterData1) end.", "不能创建 TfrxView 的对象: 它是抽象类"},
      {"begin M := TfrxStretcheable.Create(nil) end.", "不能创建 TfrxStretcheable 的对象: 它是抽象类"},
  };
  for (const auto& c : cases) {
    Report.reset();
    SetUp();
    TitleAndRows(3);
    Report->ScriptText()->SetText(
        String("var M, B, Pg, D, R, O, S: Variant;\n") + c.Script);
    EXPECT_FALSE(Report->PrepareReport()) << c.Script;
    EXPECT_NE(Report->Errors()->Text().find(c.Error), String::npos) << c.Script << ": " << Report->Errors()->Text();
    Report->ScriptText()->SetText("begin end.");
    ASSERT_TRUE(Report->PrepareReport()) << c.Script << ": " << Report->Errors()->Text();
    EXPECT_EQ(Texts(0), (std::vector<String>{"标题", "1", "2", "3"})) << c.Script;
  }
  // In another language too.
  Report.reset();
  SetUp();
  TitleAndRows(1);
  Report->SetScriptLanguage("JScript");
  Report->ScriptText()->SetText("var v = new TfrxView(Title);");
  EXPECT_FALSE(Report->PrepareReport());
  EXPECT_NE(Report->Errors()->Text().find("不能创建 TfrxView 的对象: 它是抽象类"), String::npos)
      << Report->Errors()->Text();
}

// Before the pages are built, in the main block, a script frees what it
// made: a memo on a band, a band, a page and a report of its own, run
// first. While they are built it frees what the build cannot hold: a memo
// it made to measure a text, a report of its own. A Free refused in an
// event and caught leaves the object printing.
TEST_F(EngineFixture, ScriptsFreeWhatTheBuildDoesNotHold) {
  struct TCase {
    const char* Script;
    std::vector<String> Texts;
  } cases[] = {
      {"begin M := TfrxMemoView.Create(MasterData1); M.Text := 'x'; M.Free;\n"
       "  B := TfrxMasterData.Create(Page1); B.Top := 300; B.RowCount := 1; M := TfrxMemoView.Create(B); B.Free;\n"
       "  Pg := TfrxReportPage.Create(Report); B := TfrxReportTitle.Create(Pg); Pg.Free;\n"
       "  M := TfrxMemoView.Create(MasterData1); M.SetBounds(300, 0, 50, 18); M.Text := 'n' end.",
       {"标题", "1", "n", "2", "n", "3", "n"}},
      {"begin R := TfrxReport.Create(nil); R.EngineOptions.NewSilentMode := 2; R.ShowReport; R.Free end.",
       {"标题", "1", "2", "3"}},
      {"begin B := TfrxMasterData.Create(nil); M := TfrxMemoView.Create(B); M.Text := 'x'; B.Clear;\n"
       "  R := TMemoryStream.Create; B.SaveToStream(R); R.Position := 0; B.LoadFromStream(R); B.Free; R.Free end.",
       {"标题", "1", "2", "3"}},
      {"procedure P(Sender: TfrxComponent); begin M := TfrxMemoView.Create(nil); M.Text := 'abc';\n"
       "  if M.CalcHeight > 0 then M.Free end;\n"
       "begin MasterData1.OnBeforePrint := 'P' end.",
       {"标题", "1", "2", "3"}},
      {"procedure P(Sender: TfrxComponent); begin R.Free end;\n"
       "begin R := TfrxReport.Create(nil); Title.OnBeforePrint := 'P' end.",
       {"标题", "1", "2", "3"}},
      {"procedure P(Sender: TfrxComponent); begin try M.Free except end; M.Text := 'y' end;\n"
       "begin M := TfrxMemoView.Create(MasterData1); M.SetBounds(300, 0, 50, 18); MasterData1.OnBeforePrint := 'P' end.",
       {"标题", "1", "y", "2", "y", "3", "y"}},
      // A dataset made and freed in an event, read by no band.
      {"procedure P(Sender: TfrxComponent);\n"
       "begin D := TfrxUserDataSet.Create(nil); D.RangeEnd := reCount; D.RangeEndCount := 2; D.Free end;\n"
       "begin MasterData1.OnBeforePrint := 'P' end.",
       {"标题", "1", "2", "3"}},
      // A report of the script's own, made in an event with a dataset, a
      // child band and a subreport, built, then freed or cleared; the
      // objects that named each other go with it.
      {"procedure Make;\n"
       "begin R := TfrxReport.Create(nil); R.EngineOptions.NewSilentMode := 2; Pg := TfrxReportPage.Create(R);\n"
       "  D := TfrxUserDataSet.Create(R); D.RangeEnd := reCount; D.RangeEndCount := 2;\n"
       "  B := TfrxMasterData.Create(Pg); B.Height := 20; B.DataSet := D;\n"
       "  C := TfrxChild.Create(Pg); C.Top := 100; C.Height := 20; B.Child := C;\n"
       "  S := TfrxSubreport.Create(B); S.Page := TfrxReportPage.Create(R) end;\n"
       "procedure P(Sender: TfrxComponent);\n"
       "begin Make; R.ShowReport; R.Free; Make; R.Clear; R.Free; Make; C.Free; D.Free; R.Free end;\n"
       "begin Title.OnBeforePrint := 'P' end.",
       {"标题", "1", "2", "3"}},
      // The same read from a file, built, read again, cleared.
      {"procedure P(Sender: TfrxComponent);\n"
       "begin R := TfrxReport.Create(nil); R.LoadFromFile(F); R.ShowReport; R.LoadFromFile(F);\n"
       "  R.ShowReport; R.Clear; R.LoadFromFile(F); R.Free end;\n"
       "begin Title.OnBeforePrint := 'P' end.",
       {"标题", "1", "2", "3"}},
  };
  // A report file with a dataset, a child band and a subreport.
  const char* tmp = std::getenv("TMPDIR");
  const String file = String(tmp && *tmp ? tmp : "/tmp") + "/tovani-engine-free.fr3";
  {
    TfrxReport r;
    r.EngineOptions()->NewSilentMode = simSilent;
    auto* data = new TfrxDataPage(&r);
    data->SetName("Data");
    auto* ds = new TfrxUserDataSet(data);
    ds->SetName("UD");
    ds->SetRangeEnd(reCount);
    ds->SetRangeEndCount(2);
    r.DataSets()->Add(ds);
    auto* page = new TfrxReportPage(&r);
    page->SetName("Page1");
    auto* md = new TfrxMasterData(page);
    md->SetName("MasterData1");
    md->SetHeight(20);
    md->SetDataSet(ds);
    auto* child = new TfrxChild(page);
    child->SetName("Child1");
    child->SetTop(100);
    child->SetHeight(20);
    md->SetChild(child);
    auto* sub = new TfrxSubreport(md);
    sub->SetName("Sub");
    sub->SetBounds(300, 0, 100, 20);
    auto* page2 = new TfrxReportPage(&r);
    page2->SetName("Page2");
    sub->SetPage(page2);
    r.SaveToFile(file);
  }
  for (const auto& c : cases) {
    Report.reset();
    SetUp();
    TitleAndRows(3);
    // F names the report file.
    String script = c.Script;
    for (size_t at; (at = script.find("(F)")) != String::npos;) script.replace(at, 3, "('" + file + "')");
    Report->ScriptText()->SetText(String("var M, B, Pg, R, D, C, S: Variant;\n") + script);
    if (!Report->PrepareReport()) {
      ADD_FAILURE() << c.Script << ": " << Report->Errors()->Text();
      continue;
    }
    EXPECT_EQ(Texts(0), c.Texts) << c.Script;
    EXPECT_EQ(Pages()->GetPageCount(), 1) << c.Script;
  }
}

// An object a host takes out of the report's tree (here in its own event
// while the pages are built) is the host's to use until the report is
// freed: the report cleared or read again keeps it, and the template read
// back after the run is whole. What a script took out goes when the report
// is cleared.
TEST_F(EngineFixture, AnObjectAHostTookOutLivesUntilTheReportIsFreed) {
  struct TWatch : TComponent {
    std::set<const TComponent*> Gone;
    void Notification(TComponent* AComponent, TOperation Operation) override {
      TComponent::Notification(AComponent, Operation);
      if (Operation == opRemove) Gone.insert(AComponent);
    }
  } watch;
  TitleAndRows(3);
  TfrxComponent* taken = nullptr;
  Report->OnBeforePrint = [&](TfrxReportComponent* Obj) {
    if (!taken && Obj->Name() == "L") {
      taken = Obj;
      taken->SetParent(nullptr);
      watch.FreeNotification(taken);
    }
  };
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  ASSERT_TRUE(taken);
  EXPECT_FALSE(watch.Gone.count(taken));
  EXPECT_EQ(taken->Owner(), Report.get());
  EXPECT_EQ(taken->Parent(), nullptr);
  EXPECT_EQ(taken->Name(), "");  // gave its name up to the template's L
  // The template came back whole, with an L of its own.
  auto* l = static_cast<TfrxComponent*>(Report->FindObject("L"));
  ASSERT_TRUE(l);
  EXPECT_NE(l, taken);
  EXPECT_EQ(l->Parent(), Report->FindObject("MasterData1"));
  Report->OnBeforePrint = nullptr;
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(Texts(0), (std::vector<String>{"标题", "1", "2", "3"}));
  EXPECT_FALSE(watch.Gone.count(taken));

  // A script takes T out: clearing the report frees it, not the host's.
  Report->EngineOptions()->DestroyForms = false;
  Report->ScriptText()->SetText("begin T.Parent := nil end.");
  auto* t = static_cast<TfrxComponent*>(Report->FindObject("T"));
  watch.FreeNotification(t);
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_FALSE(watch.Gone.count(t));
  Report->Clear();
  EXPECT_TRUE(watch.Gone.count(t));
  EXPECT_FALSE(watch.Gone.count(taken));
  EXPECT_EQ(taken->Owner(), Report.get());
  Report.reset();
  EXPECT_TRUE(watch.Gone.count(taken));
}

// A band that stands on the pages in parts (split across pages, vertical
// cells across, subreports printed on it) lets the events at its breaks
// and of its cells move objects into and out of it: each object ends in
// one list, where the script put it, and the report is freed without
// fault; the objects the script moved in are not taken for the row's copies.
TEST_F(EngineFixture, EventsMoveObjectsOfABandThatStandsInParts) {
  auto parentOf = [&](const char* Name) {
    auto* c = static_cast<TfrxComponent*>(Report->FindObject(Name));
    return c ? c->Parent() : nullptr;
  };
  auto listed = [&](const char* Name) {  // how many lists of the tree hold it
    auto* c = Report->FindObject(Name);
    Integer n = 0;
    TList* all = Report->AllObjects();
    for (Integer i = 0; i < all->Count(); ++i)
      n += static_cast<TfrxComponent*>(all->Items(i))->Objects()->IndexOf(c) >= 0;
    return n;
  };
  // Split across pages: the second page's header takes the band's low memo,
  // not placed yet, or gives the band the title's memo.
  struct TMove {
    const char* Statement;
    const char* Moved;
    const char* Into;
  } moves[] = {{"PH.Objects.Add(Low)", "Low", "PH"}, {"MasterData1.Objects.Add(T)", "T", "MasterData1"}};
  for (const auto& m : moves) {
    Report.reset();
    SetUp();
    TfrxMasterData* md = TitleAndRows(2);
    md->SetHeight(2000);
    md->AllowSplit = true;
    AddMemo(md, "Low", "低")->SetTop(1500);
    auto* ph = AddBand<TfrxPageHeader>("PH", 50, 10);
    ph->OnBeforePrint = "P";
    Report->EngineOptions()->DestroyForms = false;
    Report->ScriptText()->SetText(String("var n: Integer;\nprocedure P(Sender: TfrxComponent);\n"
                                         "begin n := n + 1; if n = 2 then ") + m.Statement + " end;\nbegin end.");
    ASSERT_TRUE(Report->PrepareReport()) << m.Statement << ": " << Report->Errors()->Text();
    EXPECT_EQ(parentOf(m.Moved), Report->FindObject(m.Into)) << m.Statement;
    EXPECT_EQ(listed(m.Moved), 1) << m.Statement;
    EXPECT_EQ(listed("L"), 1) << m.Statement;
  }
  // Vertical cells: a cell's event gives the row band the title.
  Report.reset();
  SetUp();
  AddMemo(AddBand<TfrxReportTitle>("Title", 0, 20), "T", "标题");
  auto* vd = AddBand<TfrxMasterData>("VData", 0, 0);
  vd->Vertical = true;
  vd->SetLeft(100);
  vd->SetWidth(100);
  vd->SetRowCount(3);
  auto* rows = AddBand<TfrxMasterData>("Rows", 100, 20);
  rows->SetRowCount(2);
  AddMemo(rows, "Head", "头", 0, 100);
  AddMemo(rows, "Cell", "[Line]", 100, 100)->OnBeforePrint = "P";
  Report->EngineOptions()->DestroyForms = false;
  Report->ScriptText()->SetText(
      "procedure P(Sender: TfrxComponent); begin if Title.Parent <> Rows then Rows.Objects.Add(Title) end;\n"
      "begin end.");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(parentOf("Title"), rows);
  EXPECT_EQ(listed("Title"), 1);
  EXPECT_EQ(rows->Objects()->Count(), 2);  // Head and the title; the copies of the cells went
  EXPECT_EQ(Texts(0), (std::vector<String>{"标题", "头", "标题", "1", "2", "3", "头", "标题", "1", "2", "3"}));
  // A subreport printed on its band: the inner memo's event gives that
  // band the title's memo.
  Report.reset();
  SetUp();
  AddMemo(AddBand<TfrxReportTitle>("Title", 0, 20), "T", "标题");
  auto* md = AddBand<TfrxMasterData>("MasterData1", 100, 40);
  md->SetRowCount(2);
  AddMemo(md, "Own", "主");
  auto* sub = new TfrxSubreport(md);
  sub->SetName("Sub");
  sub->SetBounds(300, 0, 200, 40);
  sub->PrintOnParent = true;
  auto* page2 = new TfrxReportPage(Report.get());
  page2->SetName("Page2");
  sub->SetPage(page2);
  auto* inner = new TfrxMasterData(page2);
  inner->SetName("Inner");
  inner->SetTop(10);
  inner->SetHeight(20);
  inner->SetRowCount(2);
  AddMemo(inner, "InnerText", "子[Line]")->OnBeforePrint = "P";
  Report->EngineOptions()->DestroyForms = false;
  Report->ScriptText()->SetText(
      "procedure P(Sender: TfrxComponent); begin MasterData1.Objects.Add(T) end;\nbegin end.");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(parentOf("T"), md);
  EXPECT_EQ(listed("T"), 1);
  EXPECT_EQ(md->Objects()->Count(), 3);  // Own, Sub and T
  EXPECT_EQ(Texts(0), (std::vector<String>{"标题", "主", "标题", "子1", "子2", "主", "标题", "子1", "子2"}));
  Report.reset();
}

// A script builds a tree as deep as a report file may be (a thousand
// levels with the report) and it prints; a level more, or a text object
// given objects (which a report file cannot hold), is refused with the
// reason, however the script tries.
TEST_F(EngineFixture, ScriptsBuildTreesNoDeeperThanAReportFile) {
  TitleAndRows(2);
  // MasterData1 is the third level: 996 bands below it, and a memo.
  Report->ScriptText()->SetText(
      "var P, M: TfrxComponent; k: Integer;\n"
      "begin P := MasterData1; for k := 1 to 996 do P := TfrxChild.Create(P);\n"
      "  M := TfrxMemoView.Create(P); TfrxMemoView(M).Text := 'deep' end.");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(CountText(0, "deep"), 2);
  struct TCase {
    const char* Script;
    const char* Error;
  } cases[] = {
      {"P := MasterData1; for k := 1 to 997 do P := TfrxChild.Create(P); M := TfrxMemoView.Create(P)",
       "TfrxChild.Objects 中不能放入 TfrxMemoView: 报表对象最多嵌套 1000 层"},
      {"P := TfrxComponent.Create(nil); for k := 1 to 100000 do P := TfrxComponent.Create(P)",
       "TfrxComponent.Objects 中不能放入 TfrxComponent: 报表对象最多嵌套 1000 层"},
      {"M := TfrxComponent.Create(nil); P := M; for k := 1 to 998 do P := TfrxComponent.Create(P);\n"
       "  M.Parent := MasterData1",
       "MasterData1.Objects 中不能放入 TfrxComponent: 报表对象最多嵌套 1000 层"},
      {"M := TfrxMemoView.Create(L)", "L.Objects 中不能放入 TfrxMemoView: 文本对象中不能放入其他对象"},
      {"MasterData1.Parent := T", "T.Objects 中不能放入 MasterData1: 文本对象中不能放入其他对象"},
      {"T.Objects.Add(L)", "T.Objects 中不能放入 L: 文本对象中不能放入其他对象"},
  };
  for (const auto& c : cases) {
    Report->ScriptText()->SetText(String("var P, M: TfrxComponent; k: Integer;\nbegin ") + c.Script + " end.");
    EXPECT_FALSE(Report->PrepareReport()) << c.Script;
    EXPECT_NE(Report->Errors()->Text().find(c.Error), String::npos) << c.Script << ": " << Report->Errors()->Text();
  }
  Report->ScriptText()->SetText("begin end.");
  ASSERT_TRUE(Report->PrepareReport()) << Report->Errors()->Text();
  EXPECT_EQ(Texts(0), (std::vector<String>{"标题", "1", "2"}));
}

// What a script moves while the pages are built stays alive and the run
// ends: an object it takes out of the tree, a band it moves to another
// page, the objects of the band being printed or of the page it cleared.
// The template is whole afterwards and runs again.
TEST_F(EngineFixture, ScriptsMoveReportObjectsWhileThePagesAreBuilt) {
  for (const char* move : {"L.Parent := nil", "MasterData1.Parent := P", "MasterData1.Objects.Clear",
                           "Page1.Objects.Clear", "Title.Objects.Add(L)", "MasterData1.Parent := Title"}) {
    Report.reset();
    SetUp();
    TitleAndRows(3);
    Report->ScriptText()->SetText(String("var P: TfrxReportPage;\nprocedure M(Sender: TfrxComponent);\nbegin ") +
                                  move + " end;\nbegin P := TfrxReportPage.Create(Report); L.OnBeforePrint := 'M' end.");
    EXPECT_TRUE(Report->PrepareReport()) << move << ": " << Report->Errors()->Text();
    Report->ScriptText()->SetText("begin end.");
    ASSERT_TRUE(Report->PrepareReport()) << move << ": " << Report->Errors()->Text();
    EXPECT_EQ(Texts(0), (std::vector<String>{"标题", "1", "2", "3"})) << move;
  }
}

}  // namespace


// Every set type a report script knows has the elements of the host's set
// of that name, in the host's order (an element's value is the bit the
// host keeps it as), so that every value the host keeps is one a script
// reads, changes and gives back; a set type added to the scripts needs its
// host's enumeration here.
TEST(ReportScriptSets, EverySetTypeHasTheElementsOfItsHostsSet) {
  const std::map<String, const TTypeInfo*> hosts = {
      {"TShiftState", TovaniEnumInfo(TShiftStateItem())},
      {"TAnchors", TovaniEnumInfo(TAnchorKind())},
      {"TBorderIcons", TovaniEnumInfo(TBorderIcon())},
      {"TOpenOptions", TovaniEnumInfo(TOpenOption())},
      {"TColorDialogOptions", TovaniEnumInfo(TColorDialogOption())},
      {"TFontDialogOptions", TovaniEnumInfo(TFontDialogOption())},
      {"TPrintDialogOptions", TovaniEnumInfo(TPrintDialogOption())},
      {"TMsgDlgButtons", TovaniEnumInfo(TMsgDlgBtn())},
      {"TFontStyles", TovaniEnumInfo(TFontStyle())},
      {"TfrxFrameTypes", TovaniEnumInfo(TfrxFrameType())},
      {"TfrxRestrictions", TovaniEnumInfo(TfrxRestriction())},
      {"TfrxPreviewButtons", TovaniEnumInfo(TfrxPreviewButton())},
      {"TfrxDMPFontStyles", TovaniEnumInfo(TfrxDMPFontStyle())},
  };
  TfrxReport report;
  ASSERT_TRUE(report.PrepareScript());
  TfsScript* script = report.Script();
  std::set<String> seen;
  for (TfsScript* s = script; s; s = s->Parent())
    for (Integer i = 0; i < s->Count(); ++i) {
      auto* type = dynamic_cast<TfsSetType*>(s->Items(i));
      if (!type || !seen.insert(type->Name()).second) continue;
      SCOPED_TRACE(type->Name());
      auto host = hosts.find(type->Name());
      ASSERT_NE(host, hosts.end()) << "no host set named for " << type->Name();
      const std::vector<String>& names = host->second->EnumNames;
      ASSERT_EQ(__builtin_popcount(type->Elements), int(names.size()));
      EXPECT_EQ(type->Elements, (uint32_t(1) << names.size()) - 1);
      for (size_t e = 0; e < names.size(); ++e) {
        TfsCustomVariable* element = script->Find(names[e]);
        ASSERT_TRUE(element) << names[e];
        EXPECT_TRUE(SameText(element->TypeName, type->Name())) << names[e] << ": " << element->TypeName;
        EXPECT_EQ(element->ReadValue(), Variant(Integer(1) << e)) << names[e];
      }
    }
  EXPECT_EQ(seen.size(), hosts.size());
}
