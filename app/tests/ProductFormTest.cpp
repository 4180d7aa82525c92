// The product window over a fresh database: the class filter, the cost
// lines and the product's cost written together, the picture page.
#include <algorithm>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include "ADODB.h"
#include "Messages.h"
#include "AppFixture.h"
#include "DialogAnswerer.h"
#include "ComCtrls.h"
#include "DB.h"
#include "DBCtrls.h"
#include "DBCtrlsEh.h"
#include "GridsEh.h"
#include "Graphics.h"
#include "Jpeg.h"
#include "JpegCodec.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "dxdbtree.h"
#include "cxImage.h"
#include "Utf8.h"
#include "Workbook.h"
#include "uProductForm.h"

namespace {

struct ProductFormFixture : AppFixture {
  std::unique_ptr<TProductForm> Form;
  void SetUp() override {
    AppFixture::SetUp();
    if (HasFatalFailure()) return;
    // An exception reaching the application fails the test (instead of a box).
    Application->OnException = [](TObject*, Exception* e) { ADD_FAILURE() << e->Message(); };
    LogIn("管理员");
    // Class 15 lies below class 1, class 5 beside it.
    Exec("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '服装', 0), (5, '鞋类', 0), "
         "(15, '男装', 1), (16, '衬衫', 15)");
    Exec("insert into Products (CLS_ID, P_NO, P_Name, P_Cost) values (1, 'A1', '服装样品', 0), "
         "(15, 'A15', '男装样品', 0), (16, 'A16', '衬衫样品', 0), (5, 'A5', '鞋样品', 0)");
    Exec("insert into CostItems (COS_Item) values ('面料'), ('人工')");
  }
  void Open() {
    Form.reset(TCustomForm::Create<TProductForm>(nullptr));
    ProductForm = Form.get();
    Form->Show();
  }
  void TearDown() override {
    Form.reset();
    Application->OnException = nullptr;
    AppFixture::TearDown();
  }
  // The product numbers listed, in list order.
  std::vector<String> Listed() {
    std::vector<String> out;
    TDataSet* d = Form->d_Products;
    for (d->First(); !d->Eof(); d->Next()) out.push_back(d->FieldByName("P_NO")->AsString());
    std::sort(out.begin(), out.end());
    return out;
  }
  void SelectClass(int id) {
    Form->tvClasses->DBNodes()->FindNodeByKey(Variant(id))->SetSelected(true);
  }
};

}  // namespace

TEST_F(ProductFormFixture, ClassFilterTakesTheSubClassesOnly) {
  Open();
  // Class 5 is not below class 1 although "5" is in "15;".
  struct {
    int Class;
    bool Children;
    std::vector<String> Expected;
  } cases[] = {
      {1, true, {"A1", "A15", "A16"}},
      {1, false, {"A1"}},
      {15, true, {"A15", "A16"}},
      {5, true, {"A5"}},
      {16, true, {"A16"}},
  };
  for (const auto& c : cases) {
    Form->cbIncludeChildNodes->SetDown(c.Children);
    Form->cbIncludeChildNodesClick(nullptr);
    SelectClass(c.Class);
    EXPECT_EQ(Listed(), c.Expected) << c.Class << (c.Children ? " with sub-classes" : "");
  }
  EXPECT_EQ(Form->CollectChildClassIDs(Form->tvClasses->DBNodes()->FindNodeByKey(Variant(1))), "15;16;");
}

TEST_F(ProductFormFixture, CostLinesAndTheProductsCostAreWrittenTogether) {
  Open();
  SelectClass(5);
  ASSERT_EQ(Listed(), std::vector<String>{"A5"});
  TDataSet* costs = Form->d_ProductCosts;
  auto addCost = [&](int item, const char* value) {
    Form->ToolButton18Click(nullptr);
    costs->FieldByName("COS_ID")->SetAsInteger(item);
    costs->FieldByName("PC_Cost")->SetAsString(value);
    Form->ToolButton21Click(nullptr);
  };
  addCost(1, "12.5");
  addCost(2, "0.3");
  EXPECT_EQ(Scalar("select count(*) from ProductCosts where P_ID = (select P_ID from Products where P_NO = 'A5')"), "2");
  EXPECT_EQ(Scalar("select P_Cost from Products where P_NO = 'A5'"), "12.8");
  EXPECT_EQ(Form->d_Products->FieldByName("P_Cost")->AsString(), "12.8");
  EXPECT_EQ(costs->FieldByName("COS_Item")->AsString(), "人工");

  // The product's own edits go with the cost.
  Form->d_Products->Edit();
  Form->d_Products->FieldByName("P_Name")->SetAsString("新鞋");
  costs->First();
  Form->ToolButton20Click(nullptr);
  EXPECT_EQ(Scalar("select P_Cost || '|' || P_Name from Products where P_NO = 'A5'"), "0.3|新鞋");
  EXPECT_EQ(Scalar("select count(*) from ProductCosts"), "1");

  // When the product cannot be written, the line is not written either and
  // the error comes out; the user's line stays, still to be written, and
  // "保存" writes it once the product can be written.
  Exec("create trigger keep_cost before update of P_Cost on Products begin select raise(abort, 'cost kept'); end");
  EXPECT_THROW(addCost(1, "5"), Exception);
  EXPECT_EQ(Scalar("select count(*) from ProductCosts"), "1");
  EXPECT_EQ(Scalar("select P_Cost from Products where P_NO = 'A5'"), "0.3");
  EXPECT_EQ(costs->RecordCount(), 2);
  EXPECT_EQ(Form->d_ProductCosts->PendingCount(), 1);
  EXPECT_EQ(Form->d_Products->FieldByName("P_Cost")->AsString(), "0.3");
  EXPECT_FALSE(DataForm->conn->InTransaction());
  Exec("drop trigger keep_cost");
  Form->ToolButton21Click(nullptr);
  EXPECT_EQ(Scalar("select count(*) from ProductCosts"), "2");
  EXPECT_EQ(Scalar("select P_Cost from Products where P_NO = 'A5'"), "5.3");
  EXPECT_EQ(Form->d_ProductCosts->PendingCount(), 0);
  // A line the database refuses: the product's new cost goes back with it,
  // the line stays pending, and "撤消" drops it.
  Exec("create trigger keep_lines before insert on ProductCosts begin select raise(abort, 'line refused'); end");
  EXPECT_THROW(addCost(2, "1"), Exception);
  EXPECT_EQ(Scalar("select P_Cost from Products where P_NO = 'A5'"), "5.3");
  EXPECT_EQ(Form->d_Products->FieldByName("P_Cost")->AsString(), "5.3");
  EXPECT_EQ(Form->d_ProductCosts->PendingCount(), 1);
  Exec("drop trigger keep_lines");
  Form->ToolButton22Click(nullptr);
  EXPECT_EQ(Form->d_ProductCosts->PendingCount(), 0);
  EXPECT_EQ(costs->RecordCount(), 2);

  // No lines left: the cost is 0.
  costs->First();
  Form->ToolButton20Click(nullptr);
  Form->ToolButton20Click(nullptr);
  EXPECT_EQ(Scalar("select P_Cost from Products where P_NO = 'A5'"), "0");
}

// A cost line being typed (not yet saved) when the user goes to another
// product or another class belongs to the product it was typed for: it is
// stored with that product's cost before the list moves. (Stored after the
// move, the next product took its cost, and a class without products had a
// product started for it.)
TEST_F(ProductFormFixture, ACostLineBeingTypedIsStoredBeforeTheProductChanges) {
  Open();
  SelectClass(1);
  ASSERT_EQ(Listed(), (std::vector<String>{"A1", "A15", "A16"}));
  TDataSet* costs = Form->d_ProductCosts;
  auto typeLine = [&](const char* no, int item, const char* value) {
    ASSERT_TRUE(Form->d_Products->Locate("P_NO", Variant(String(no)), {}));
    Form->ToolButton18Click(nullptr);
    costs->FieldByName("COS_ID")->SetAsInteger(item);
    costs->FieldByName("PC_Cost")->SetAsString(value);
  };
  auto stored = [&](const char* no) {
    return Scalar(String("select P_Cost || '|' || ifnull((select group_concat(PC_Cost) from ProductCosts c "
                         "where c.P_ID = p.P_ID), '') from Products p where P_NO = '") + no + "'");
  };
  // Another product of the list chosen.
  typeLine("A15", 1, "40");
  ASSERT_TRUE(Form->d_Products->Locate("P_NO", Variant(String("A16")), {}));
  EXPECT_EQ(stored("A15"), "40|40");
  EXPECT_EQ(stored("A16"), "0|");
  // Another class chosen: one without products, then one with.
  Exec("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (7, '空类', 0)");
  Form->d_Classes->Requery();
  typeLine("A16", 2, "7");
  SelectClass(7);
  EXPECT_EQ(Listed(), std::vector<String>{});
  EXPECT_EQ(stored("A16"), "7|7");
  EXPECT_EQ(Scalar("select count(*) from Products"), "4");
  EXPECT_EQ(Form->d_Products->State(), dsBrowse);
  SelectClass(5);
  typeLine("A5", 1, "2.5");
  SelectClass(1);
  EXPECT_EQ(stored("A5"), "2.5|2.5");
  EXPECT_EQ(stored("A1"), "0|");
}

// "添加" puts the keyboard on the new cost line's item cell, its editor
// shown. While that line is still empty, "添加" again says so and adds no
// other line (the user would take the line above for the new one); text
// typed into its cell and not yet put into the line makes it a line, which
// "添加" stores before the next.
TEST_F(ProductFormFixture, AddingAgainWhileTheNewCostLineIsEmptySaysSoAndAddsNone) {
  Open();
  SelectClass(5);
  Form->PageControl1->SetActivePageIndex(2);
  TDataSet* costs = Form->d_ProductCosts;
  // (The cost grid through the base grid: the data grid's unit and the
  // picture editor's name the same button style.)
  auto* grid = dynamic_cast<TCustomGridEh*>(Form->FindComponent("DBGridEh2"));
  ASSERT_TRUE(grid);
  costs->AppendRecord({Variant(), Form->d_Products->FieldByName("P_ID")->Value(), Variant(1), Variant(12.5)});
  auto pump = [] {
    for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  };
  DialogAnswerer answer;
  Form->ToolButton18Click(nullptr);
  pump();
  ASSERT_EQ(costs->State(), dsInsert);
  EXPECT_EQ(grid->Col(), 1);   // the item, right of the indicator
  ASSERT_TRUE(grid->EditorMode());
  ASSERT_TRUE(grid->InplaceEditor());
  EXPECT_EQ(GetFocus(), grid->InplaceEditor()->Handle());
  EXPECT_TRUE(answer.Dialogs().empty());

  Form->ToolButton18Click(nullptr);
  pump();
  auto seen = answer.Dialogs();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "新的成本行还没有填写，请先在这一行选择成本项目。");
  EXPECT_EQ(costs->State(), dsInsert);
  EXPECT_EQ(GetFocus(), grid->InplaceEditor()->Handle());
  costs->Cancel();
  EXPECT_EQ(costs->RecordCount(), 1);
  costs->First();
  EXPECT_EQ(costs->FieldByName("COS_Item")->AsString() + "|" + costs->FieldByName("PC_Cost")->AsString(), "面料|12.5");

  // The item typed, not yet put into the line: "添加" stores the line.
  answer.Clear();
  Form->ToolButton18Click(nullptr);
  pump();
  PostMessageW(grid->InplaceEditor()->Handle(), WM_CHAR, WPARAM(u'人'), 1);
  pump();
  ASSERT_EQ(costs->FieldByName("COS_ID")->IsNull(), true);
  Form->ToolButton18Click(nullptr);
  pump();
  EXPECT_TRUE(answer.Dialogs().empty());
  EXPECT_EQ(costs->State(), dsInsert);
  EXPECT_EQ(Scalar("select group_concat(COS_Item, ' ') from (select i.COS_Item from ProductCosts c join CostItems i "
                   "on i.COS_ID = c.COS_ID where c.P_ID = (select P_ID from Products where P_NO = 'A5') order by c.PC_ID)"),
            "面料 人工");
}

// A photo of 4032 x 3024 in a page a few hundred pixels high is decoded at
// the size the page shows it (an eighth), once: the product chosen and its
// page painted twice make no more rows than the page shows. The picture
// keeps its size.
TEST_F(ProductFormFixture, APhotoIsDecodedAtTheSizeItsPageShows) {
  mkdir((Dir.Path() + "/Pictures").c_str(), 0755);
  {
    const int w = 4032, h = 3024;
    std::vector<uint8_t> pixels(size_t(w) * 3 * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 7 + i / 5000) & 0xFF);
    std::vector<uint8_t> jpeg;
    std::string error;
    ASSERT_TRUE(jpegcodec::Encode(w, h, 3, pixels.data(), size_t(w) * 3, 85, false, jpeg, error)) << error;
    std::ofstream(Dir.Path() + "/Pictures/A15.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  }
  Open();
  SelectClass(1);
  Form->PageControl1->SetActivePageIndex(1);
  const int64_t before = jpegcodec::OutputRowsMade();
  ASSERT_TRUE(Form->d_Products->Locate("P_NO", Variant(String("A15")), {}));
  EXPECT_FALSE(Form->lbPictureError->Visible());
  EXPECT_EQ(Form->Image1->Picture()->Width(), 4032);
  EXPECT_EQ(Form->Image1->Picture()->Height(), 3024);
  for (int i = 0; i < 2; ++i) {
    Form->Image1->Invalidate();
    Form->Image1->Update();
  }
  EXPECT_EQ(jpegcodec::OutputRowsMade() - before, 3024 / 8);
}

TEST_F(ProductFormFixture, PicturePageShowsTheProductsFile) {
  mkdir((Dir.Path() + "/Pictures").c_str(), 0755);
  {
    // A picture for A1, a damaged file for A15, none for A16.
    TBitmap bmp;
    bmp.SetSize(40, 20);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(TRect(0, 0, 40, 20));
    TJPEGImage jpeg;
    jpeg.Assign(&bmp);
    jpeg.SaveToFile(Dir.Path() + "/Pictures/A1.jpg");
    jpeg.SaveToFile(Dir.Path() + "/Pictures/B1.jpg");
    std::ofstream(Dir.Path() + "/Pictures/A15.jpg") << "not a picture";
  }
  Open();
  SelectClass(1);
  auto show = [&](const char* no) {
    ASSERT_TRUE(Form->d_Products->Locate("P_NO", Variant(String(no)), {}));
  };
  show("A1");
  EXPECT_EQ(Form->Image1->Picture()->Width(), 40);
  // The picture fills its page once the page is shown.
  Form->PageControl1->SetActivePageIndex(1);
  EXPECT_EQ(Form->Image1->Width(), Form->PageControl1->Pages(1)->ClientWidth());
  EXPECT_GT(Form->Image1->Height(), 100);
  EXPECT_FALSE(Form->lbPictureError->Visible());
  show("A15");
  EXPECT_EQ(Form->Image1->Picture()->Width(), 0);
  EXPECT_TRUE(Form->lbPictureError->Visible());
  EXPECT_NE(Form->lbPictureError->Caption().find("A15.jpg"), String::npos);
  EXPECT_EQ(Form->d_Products->FieldByName("P_Name")->AsString(), "男装样品");
  show("A16");
  EXPECT_EQ(Form->Image1->Picture()->Width(), 0);
  EXPECT_FALSE(Form->lbPictureError->Visible());
  // A new product shows its picture once saved.
  Form->d_Products->Append();
  EXPECT_EQ(Form->Image1->Picture()->Width(), 0);
  Form->d_Products->FieldByName("P_NO")->SetAsString("B1");
  Form->d_Products->FieldByName("P_Name")->SetAsString("新品");
  Form->d_Products->Post();
  EXPECT_EQ(Form->Image1->Picture()->Width(), 40);
}

// A product whose entry date in the file is no date: the detail page's date
// box shows it as invalid; the product's cost lines are still written and
// the stored date stays.
TEST_F(ProductFormFixture, EntryDateThatIsNoDateShowsAsInvalid) {
  Exec("update Products set P_CreateDate = 99999999 where P_NO = 'A5'");
  Exec("insert into Products (CLS_ID, P_NO, P_Name, P_CreateDate) values (5, 'A6', '拖鞋', '2026-01-02 00:00:00')");
  Open();
  SelectClass(5);
  ASSERT_EQ(Listed(), (std::vector<String>{"A5", "A6"}));
  // The date box shows each product's date; the invalid one as invalid, and
  // the next product's date with the box's date mask again.
  auto shown = [&](const char* no) {
    Form->d_Products->Locate("P_NO", Variant(String(no)), {});
    for (int i = 0; i < 5; ++i) Application->ProcessMessages();
    return Form->DBDateTimeEditEh1->Text();
  };
  EXPECT_EQ(shown("A6"), "2026-01-02");
  EXPECT_EQ(shown("A5"), "(无效日期)");
  EXPECT_EQ(shown("A6"), "2026-01-02");
  EXPECT_EQ(shown("A5"), "(无效日期)");
  Form->ToolButton18Click(nullptr);
  Form->d_ProductCosts->FieldByName("COS_ID")->SetAsInteger(1);
  Form->d_ProductCosts->FieldByName("PC_Cost")->SetAsString("2");
  Form->ToolButton21Click(nullptr);
  EXPECT_EQ(Scalar("select P_Cost || ' ' || typeof(P_CreateDate) || ' ' || P_CreateDate from Products where P_NO = 'A5'"),
            "2 integer 99999999");
}

// The list exported to a workbook ("导出") over products whose price a
// database tool made a text that is no amount and whose date is no date:
// the workbook is made, each such cell holding what the list shows for it,
// and every other cell its value as before.
TEST_F(ProductFormFixture, AnExportedListCarriesTheValuesThatAreNoValuesAsTheListShowsThem) {
  Exec("update Products set P_Price = '12abc', P_CreateDate = 99999999 where P_NO = 'A5'");
  Exec("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_CreateDate) values (5, 'A6', '拖鞋', 12.5, "
       "'2026-01-02 00:00:00')");
  std::vector<String> opened;
  SetDefaultApplicationOpener([&](const String& f) { opened.push_back(f); });
  Open();
  SelectClass(5);
  ASSERT_EQ(Listed(), (std::vector<String>{"A5", "A6"}));
  Form->ToolButton16Click(nullptr);
  SetDefaultApplicationOpener(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  {
    auto book = TWorkbook::Open(opened[0]);
    TWorksheet& s = book->Sheet(1);
    ASSERT_EQ(s.Cell(1, 4).Text, "单价");
    ASSERT_EQ(s.Cell(1, 12).Text, "录入日期");
    for (int row : {2, 3}) {
      if (s.Cell(row, 1).Text == "A5") {
        EXPECT_EQ(s.Cell(row, 2).Text, "鞋样品");
        EXPECT_EQ(s.Cell(row, 4).Text, "(无效金额)");
        EXPECT_EQ(s.Cell(row, 12).Text, "(无效日期)");
      } else {
        EXPECT_EQ(s.Cell(row, 1).Text, "A6");
        EXPECT_EQ(s.Cell(row, 4).Kind, TWorkbookCellKind::Number);
        EXPECT_DOUBLE_EQ(s.Cell(row, 4).Number, 12.5);
        EXPECT_EQ(s.Cell(row, 12).Kind, TWorkbookCellKind::Number);   // a date is a value
      }
    }
  }
  DeleteFileW(reinterpret_cast<LPCWSTR>(Utf8ToUtf16(opened[0]).c_str()));
}

// A JPEG whose header is sound and whose picture data is garbage can only
// be found out by decoding it. The page finds it when the product is
// chosen: the red label names the file, the previous picture is gone, and
// painting the page raises nothing (no message box).
TEST_F(ProductFormFixture, PictureWithDamagedDataShowsTheLabelAndNoBox) {
  mkdir((Dir.Path() + "/Pictures").c_str(), 0755);
  {
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(160, 120);
    uint32_t seed = 7;
    for (int y = 0; y < 120; ++y) {
      auto* row = static_cast<uint8_t*>(bmp.ScanLine(y));
      for (int x = 0; x < 160 * 3; ++x) row[x] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    }
    TJPEGImage jpeg;
    jpeg.Assign(&bmp);
    jpeg.SaveToFile(Dir.Path() + "/Pictures/A1.jpg");
    // Everything up to the start of the picture data kept, the rest garbage.
    std::string data(jpeg.Data().begin(), jpeg.Data().end());
    size_t sos = data.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    size_t keep = std::max<size_t>(600, sos + 64);
    ASSERT_LT(keep + 100, data.size());
    for (size_t i = keep; i < data.size(); ++i) data[i] = "\x12\x34\xFF\x05\x9A"[i % 5];
    std::ofstream(Dir.Path() + "/Pictures/A15.jpg", std::ios::binary) << data;
  }
  Open();
  SelectClass(1);
  Form->PageControl1->SetActivePageIndex(1);
  ASSERT_TRUE(Form->d_Products->Locate("P_NO", Variant(String("A1")), {}));
  Form->Update();
  EXPECT_EQ(Form->Image1->Picture()->Width(), 160);
  ASSERT_TRUE(Form->d_Products->Locate("P_NO", Variant(String("A15")), {}));
  // The page is painted (an exception from the paint fails the test).
  Form->Repaint();
  Form->Update();
  EXPECT_EQ(Form->Image1->Picture()->Width(), 0);
  EXPECT_TRUE(Form->lbPictureError->Visible());
  EXPECT_NE(Form->lbPictureError->Caption().find("A15.jpg"), String::npos);
  EXPECT_NE(Form->lbPictureError->Caption().find("损坏"), String::npos) << Form->lbPictureError->Caption();
}

// Pictures the user put into Pictures\ under the number itself, or under
// the name the build before the escaped names used, are shown again when
// the escaped name has none; a file that is another product's own picture
// is not taken, nor one outside Pictures\. A product without a picture
// says which file the page expects.
TEST_F(ProductFormFixture, PicturesUnderEarlierNamesAreShownAndAMissingOneIsNamed) {
  mkdir((Dir.Path() + "/Pictures").c_str(), 0755);
  Exec("insert into Products (CLS_ID, P_NO, P_Name) values (1, 'A/B', '斜杠'), (1, 'A~1', '波浪'), "
       "(1, 'P01.', '点'), (1, 'C/D', '另一个'), (1, 'C_D', '下划线'), (1, '../A1', '上一层'), (1, 'E/F', '没有')");
  // Each file a picture of its own width.
  auto picture = [&](const std::string& name, int width) {
    TBitmap bmp;
    bmp.SetSize(width, 10);
    TJPEGImage jpeg;
    jpeg.Assign(&bmp);
    jpeg.SaveToFile(Dir.Path() + "/" + name);
  };
  picture("Pictures/A_B.jpg", 20);
  picture("Pictures/A~1.jpg", 30);
  picture("Pictures/P01..jpg", 40);
  picture("Pictures/C_D.jpg", 50);
  picture("A1.jpg", 60);   // beside Pictures\, where "../A1" would lead
  Open();
  SelectClass(1);
  struct {
    const char* No;
    int Width;              // 0: no picture
    const char* Expected;   // the file the page names, when none is shown
  } cases[] = {
      {"A/B", 20, nullptr}, {"A~1", 30, nullptr},          {"P01.", 40, nullptr},
      {"C_D", 50, nullptr}, {"C/D", 0, "Pictures/C~2FD.jpg"}, {"../A1", 0, "Pictures/~2E.~2FA1.jpg"},
      {"E/F", 0, "Pictures/E~2FF.jpg"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Form->d_Products->Locate("P_NO", Variant(String(c.No)), {})) << c.No;
    EXPECT_EQ(Form->Image1->Picture()->Width(), c.Width) << c.No;
    EXPECT_EQ(Form->lbPictureFile->Visible(), c.Expected != nullptr) << c.No;
    if (c.Expected) {
      EXPECT_NE(Form->lbPictureFile->Caption().find(Dir.Path() + "/" + c.Expected), String::npos)
          << c.No << ": " << Form->lbPictureFile->Caption();
    }
    EXPECT_FALSE(Form->lbPictureError->Visible()) << c.No;
  }
  // Nothing is written under the earlier names.
  EXPECT_EQ(TempDir::Names(Dir.Path() + "/Pictures").size(), 4u);
}

// A name other than the escaped one is taken only when no other product
// number gives it: not "m~2fn" for "m~2Fn.jpg", which is "m/n"'s escaped
// name to a file system that does not tell case apart; not "A_B.jpg",
// which "A/B", "A:B" and "A*B" all were. A number with a separator is also
// looked for in folders, as the earliest builds read it, only where every
// part stays inside Pictures\ and only one number gives the path.
TEST_F(ProductFormFixture, StoredNamesAreTakenOnlyWhenOneProductGivesThem) {
  for (const char* d : {"Pictures", "Pictures/TX-100", "Pictures/TX-300", "Pictures/x"})
    mkdir((Dir.Path() + "/" + d).c_str(), 0755);
  Exec("insert into Products (CLS_ID, P_NO, P_Name) values (1, 'm~2fn', '波浪'), (1, 'm/n', '斜杠'), "
       "(1, 'x~2fy', '独有'), (1, 'A/B', '斜杠'), (1, 'A:B', '冒号'), (1, 'A*B', '星号'), "
       "(1, 'TX-100/2', '分层'), (1, 'TX-300/4', '正斜杠'), (1, 'TX-300\\4', '反斜杠'), "
       "(1, './A1', '本层'), (1, '/A1', '根'), (1, 'x/../A1', '上一层')");
  auto picture = [&](const std::string& name, int width) {
    TBitmap bmp;
    bmp.SetSize(width, 10);
    TJPEGImage jpeg;
    jpeg.Assign(&bmp);
    jpeg.SaveToFile(Dir.Path() + "/Pictures/" + name);
  };
  picture("m~2Fn.jpg", 20);
  picture("x~2Fy.jpg", 25);
  picture("A_B.jpg", 30);
  picture("TX-100/2.jpg", 35);
  picture("TX-300/4.jpg", 40);
  picture("A1.jpg", 45);   // A1's own, where "./A1", "/A1" and "x/../A1" would lead
  Open();
  SelectClass(1);
  struct {
    const char* No;
    int Width;              // 0: no picture
    const char* Expected;   // the file the page names, when none is shown
  } cases[] = {
      {"m~2fn", 0, "Pictures/m~7E2fn.jpg"},  {"m/n", 20, nullptr},
      {"x~2fy", 25, nullptr},                 {"A/B", 0, "Pictures/A~2FB.jpg"},
      {"A:B", 0, "Pictures/A~3AB.jpg"},       {"A*B", 0, "Pictures/A~2AB.jpg"},
      {"TX-100/2", 35, nullptr},              {"TX-300/4", 0, "Pictures/TX-300~2F4.jpg"},
      {"TX-300\\4", 0, "Pictures/TX-300~5C4.jpg"}, {"./A1", 0, "Pictures/~2E~2FA1.jpg"},
      {"/A1", 0, "Pictures/~2FA1.jpg"},       {"x/../A1", 0, "Pictures/x~2F..~2FA1.jpg"},
      {"A1", 45, nullptr},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Form->d_Products->Locate("P_NO", Variant(String(c.No)), {})) << c.No;
    ASSERT_EQ(Form->d_Products->FieldByName("P_NO")->AsString(), c.No);
    EXPECT_EQ(Form->Image1->Picture()->Width(), c.Width) << c.No;
    EXPECT_EQ(Form->lbPictureFile->Visible(), c.Expected != nullptr) << c.No;
    if (c.Expected) {
      EXPECT_NE(Form->lbPictureFile->Caption().find(Dir.Path() + "/" + c.Expected), String::npos)
          << c.No << ": " << Form->lbPictureFile->Caption();
    }
  }
}

// A rare character of a name (outside the basic plane, typed as two
// WM_CHARs) reaches the product's row whole from the data-aware edit and
// combo box.
TEST_F(ProductFormFixture, CharactersOutsideTheBasicPlaneAreStoredWhole) {
  Open();
  SelectClass(5);
  ASSERT_EQ(Listed(), std::vector<String>{"A5"});
  auto* name = dynamic_cast<TDBEdit*>(Form->FindComponent("DBEdit2"));
  ASSERT_NE(name, nullptr);
  for (auto [control, window] : {std::pair<TWinControl*, HWND>{name, name->Handle()}, {Form->cb3, Form->cb3->EditHandle()}}) {
    control->SetFocus();
    SendMessageW(window, EM_SETSEL, 0, -1);
    for (char16_t unit : std::u16string(u"a\U00020000b")) PostMessageW(window, WM_CHAR, unit, 1);
    for (int i = 0; i < 5; ++i) Application->ProcessMessages();
  }
  Form->d_Products->Post();
  EXPECT_EQ(Scalar("select P_Name & '|' & P_Color from Products where P_NO = 'A5'"),
            "a\xF0\xA0\x80\x80" "b|a\xF0\xA0\x80\x80" "b");
}

// The lists read again when the window is used again (a class, a unit and
// a cost item added meanwhile) leave what the user has in hand as it was:
// the class shown and the open classes, the product being edited, the
// unit typed and not yet stored.
TEST_F(ProductFormFixture, ListsReadAgainKeepWhatTheUserHasInHand) {
  Open();
  SelectClass(15);
  ASSERT_EQ(Listed(), (std::vector<String>{"A15", "A16"}));
  TdxDBTreeNode* top = Form->tvClasses->DBNodes()->FindNodeByKey(Variant(1));
  ASSERT_TRUE(top && top->Expanded());
  TDataSet* products = Form->d_Products;
  products->Edit();
  products->FieldByName("P_Name")->SetAsString("改过的名称");
  SendMessageW(Form->cb1->EditHandle(), WM_CHAR, u'打', 0);   // typed
  ASSERT_EQ(Form->cb1->Text(), "打");
  Exec("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (20, '童鞋', 5);"
       "insert into B_Units (UnitName, UnitEName) values ('件', 'PCS');"
       "insert into CostItems (COS_Item) values ('运费')");
  // (The first activation, when the window is shown, reads nothing anew.)
  Form->Perform(CM_ACTIVATE, 0, 0);
  Form->Perform(CM_ACTIVATE, 0, 0);
  EXPECT_NE(Form->tvClasses->DBNodes()->FindNodeByKey(Variant(20)), nullptr);
  ASSERT_NE(Form->tvClasses->CurrentRecordNode(), nullptr);
  EXPECT_EQ(VarToStr(Form->tvClasses->CurrentRecordNode()->KeyValue()), "15");
  top = Form->tvClasses->DBNodes()->FindNodeByKey(Variant(1));
  EXPECT_TRUE(top && top->Expanded());
  EXPECT_EQ(products->State(), dsEdit);
  EXPECT_EQ(products->FieldByName("P_Name")->AsString(), "改过的名称");
  EXPECT_EQ(Form->cb1->Items()->Text(), "件\r\n");
  EXPECT_EQ(Form->cb1->Text(), "打");
  EXPECT_EQ(Form->d_CostItems->RecordCount(), 3);
  products->Cancel();
}

// The 备注 box shows the memo of the product the list stands on, as the
// file holds it when the box first shows it (the list reads no memo): one
// another user changed after the list was read included, and the memo of a
// product deleted meanwhile is none. A memo typed there is saved.
TEST_F(ProductFormFixture, TheMemoBoxShowsTheMemoOfTheProductTheListStandsOn) {
  Exec("update Products set P_Memo = P_Name || '的备注' where P_NO in ('A15', 'A16', 'A1')");
  Open();
  SelectClass(1);
  auto* box = dynamic_cast<TDBMemo*>(Form->FindComponent("DBMemo1"));
  ASSERT_NE(box, nullptr);
  TDataSet* d = Form->d_Products;
  ASSERT_EQ(d->FieldByName("P_NO")->AsString(), "A1");
  EXPECT_EQ(box->Text(), "服装样品的备注");
  Exec("update Products set P_Memo = '另一个用户写的' where P_NO in ('A1', 'A16'); delete from Products where P_NO = 'A15'");
  ASSERT_TRUE(d->Locate("P_NO", Variant(String("A16")), {}));
  EXPECT_EQ(box->Text(), "另一个用户写的");
  ASSERT_TRUE(d->Locate("P_NO", Variant(String("A15")), {}));
  EXPECT_EQ(box->Text(), "");
  // (The memo shown stays as it was read.)
  ASSERT_TRUE(d->Locate("P_NO", Variant(String("A1")), {}));
  EXPECT_EQ(box->Text(), "服装样品的备注");
  ASSERT_TRUE(d->Locate("P_NO", Variant(String("A16")), {}));
  d->Edit();
  d->FieldByName("P_Memo")->SetAsString("改过的备注");
  d->Post();
  EXPECT_EQ(box->Text(), "改过的备注");
  EXPECT_EQ(Scalar("select P_Memo from Products where P_NO = 'A16'"), "改过的备注");
}
