// Quotations over a real data.mdb: the editor's lines and one-transaction
// save, deleting a quotation with its lines, and the quotation workbook
// from the template (blocks of lines, pictures, overwritten on a second
// export) and its mail. The workbooks are written to the build tree, where
// quotation_readback.py reads them with an independent reader.
#include <sys/stat.h>
#include <algorithm>
#include <fstream>
#include <map>
#include <tuple>
#include <utility>
#include <memory>
#include "ADODB.h"
#include "AppFixture.h"
#include "DateUtils.h"
#include "DialogAnswerer.h"
#include "FileNames.h"
#include "Graphics.h"
#include "Jpeg.h"
#include "MailStandIn.h"
#include "MapiControl.h"
#include "Strings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "Workbook.h"
#include "cxEdit.h"
#include "cxLookAndFeels.h"
#include "uExcel.h"
#include "uPriceListEditForm.h"
#include "uPriceListForm.h"

namespace {

std::string OutFolder() {
  std::string out = std::string(TOVANI_TEST_BINARY_DIR) + "/out";
  ::mkdir(out.c_str(), 0755);
  return out;
}

void CopyFile(const std::string& from, const std::string& to) {
  auto in = TWorkbook::Open(from);
  in->SaveAs(to);
}

class PriceListFixture : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    LogIn("管理员");
    for (const char* d : {"mb", "price", "Pictures"}) ::mkdir(Dir.File(d).c_str(), 0755);
    Exec("insert into Customers (C_NO, C_Name, C_Contact, C_Email) values ('C01', '上海贸易公司', '王经理', 'wang@example.com')");
    Exec("insert into Products (P_NO, P_Name, P_Color, P_Size, P_Price, P_GWeight, P_NWeight) values "
         "('P001', '茶杯', '白', '10x10', 10.5, 1.5, 1.25), ('P002', '茶壶', '青', '20x20', 21, 2.5, 2), "
         "('P003', '茶盘', '黑', '30x40', 31.5, 3, 2.75)");
    // The template: a title, the header labels and the block of one line.
    auto t = TWorkbook::CreateNew();
    TWorksheet& s = t->Sheet(1);
    s.SetText(1, 1, "报价单");
    s.SetText(2, 1, "客户:");
    s.SetText(2, 3, "日期:");
    s.SetText(2, 5, "单号:");
    s.SetText(4, 1, "编号");
    s.SetText(5, 1, "名称");
    s.SetText(6, 1, "报价");
    t->SaveAs(Dir.File("mb/price.xlsx"));
    // A landscape picture for P001 only.
    TBitmap bmp;
    bmp.SetSize(200, 100);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(TRect(0, 0, 200, 100));
    TJPEGImage jpeg;
    jpeg.Assign(&bmp);
    jpeg.SaveToFile(Dir.File("Pictures/P001.jpg"));
  }
  // A saved quotation of the customer with the given products, made in the editor.
  void MakeQuotation(std::initializer_list<const char*> products) {
    std::unique_ptr<TPriceListEditForm> editor(TCustomForm::Create<TPriceListEditForm>(nullptr));
    editor->NewPriceList();
    editor->d_PriceList->Edit();
    editor->d_PriceList->FieldByName("C_ID")->SetAsString(Scalar("select C_ID from Customers"));
    for (const char* p : products) {
      editor->Button3Click(nullptr);
      editor->d_PriceList_d->FieldByName("P_ID")->SetAsString(
          Scalar(String("select P_ID from Products where P_NO = '") + p + "'"));
      editor->Button4Click(nullptr);
    }
    editor->Button1Click(nullptr);
    ASSERT_EQ(editor->ModalResult(), mrOk);
  }
  // "导出" on the list's current quotation: the files shown to the user.
  static std::vector<String> Export(TPriceListForm* list) {
    std::vector<String> opened;
    SetDefaultApplicationOpener([&](const String& f) { opened.push_back(f); });
    list->ToolButton8Click(nullptr);
    SetDefaultApplicationOpener(nullptr);
    return opened;
  }
};

}  // namespace

TEST_F(PriceListFixture, EditorSavesHeaderAndLinesAndListDeletesThem) {
  std::unique_ptr<TPriceListEditForm> editor(TCustomForm::Create<TPriceListEditForm>(nullptr));
  // The date editor keeps the standard native look whatever the program's
  // look-and-feel controller says.
  auto* date = dynamic_cast<TcxCustomEdit*>(editor->cxDBDateEdit1);
  ASSERT_NE(date, nullptr);
  TcxLookAndFeel* look = date->Style()->LookAndFeel();
  EXPECT_EQ(look->Kind(), lfStandard);
  EXPECT_TRUE(look->NativeStyle());
  EXPECT_TRUE(look->AssignedValues().Contains(lfvKind) && look->AssignedValues().Contains(lfvNativeStyle));
  editor->NewPriceList();
  TDataSet* lines = editor->d_PriceList_d;
  EXPECT_EQ(editor->d_PriceList->FieldByName("PL_NO")->AsString(), FormatDateTime("yyyymmdd", Date()) + "0001");
  editor->Button3Click(nullptr);
  lines->FieldByName("P_ID")->SetAsString(Scalar("select P_ID from Products where P_NO = 'P002'"));
  EXPECT_EQ(lines->FieldByName("PLD_Price")->AsCurrency(), Currency(21));   // the product's price
  EXPECT_EQ(lines->FieldByName("P_Name")->AsString(), "茶壶");              // the lookup field
  lines->FieldByName("PLD_Price")->SetAsCurrency(Currency(19.8));
  editor->Button4Click(nullptr);
  editor->Button3Click(nullptr);
  lines->FieldByName("P_ID")->SetAsInteger(999);   // no such product: no price
  EXPECT_TRUE(lines->FieldByName("PLD_Price")->IsNull());
  editor->Button5Click(nullptr);                    // "撤消修改"
  EXPECT_EQ(lines->RecordCount(), 1);
  // Saved without a customer, as the editor allows; nothing before "保存".
  EXPECT_EQ(Scalar("select count(*) from PriceList_d"), "0");
  editor->Button1Click(nullptr);
  EXPECT_EQ(Scalar("select count(*) || ' ' || max(PLD_Price) from PriceList_d where PL_ID = 1"), "1 19.8");
  EXPECT_EQ(Scalar("select count(*) from PriceList where PL_ID = 1"), "1");

  MakeQuotation({"P001", "P003"});
  std::unique_ptr<TPriceListForm> list(TCustomForm::Create<TPriceListForm>(nullptr));
  // The list joins customers: the quotation without one is not shown.
  ASSERT_EQ(list->d_PriceList->RecordCount(), 1);
  EXPECT_EQ(list->d_PriceList_d->RecordCount(), 2);
  {
    DialogAnswerer answer(IDOK);
    list->ToolButton5Click(nullptr);
    ASSERT_EQ(answer.Dialogs().size(), 1u);
    EXPECT_EQ(answer.Dialogs()[0].Text, "确定要删除记录吗?");
  }
  EXPECT_TRUE(list->d_PriceList->IsEmpty());
  EXPECT_EQ(Scalar("select group_concat(PL_ID) from PriceList"), "1");
  EXPECT_EQ(Scalar("select count(*) from PriceList_d where PL_ID = 2"), "0");
}

TEST_F(PriceListFixture, WorkbookHasOneBlockPerLineWithPictures) {
  MakeQuotation({"P001", "P002", "P003"});
  std::unique_ptr<TPriceListForm> list(TCustomForm::Create<TPriceListForm>(nullptr));
  ASSERT_FALSE(list->d_PriceList->IsEmpty());
  String number = list->d_PriceList->FieldByName("PL_NO")->AsString();
  std::vector<String> opened;
  SetDefaultApplicationOpener([&](const String& f) { opened.push_back(f); });
  list->ToolButton8Click(nullptr);
  list->ToolButton8Click(nullptr);   // a second export overwrites the file
  SetDefaultApplicationOpener(nullptr);
  ASSERT_EQ(opened.size(), 2u);
  std::string file = Dir.File("price/" + number + ".xlsx");
  auto book = TWorkbook::Open(file);
  TWorksheet& s = book->Sheet(1);
  EXPECT_EQ(s.Cell(2, 2).Text, "上海贸易公司");
  EXPECT_EQ(s.Cell(2, 7).Text, number);
  for (int i = 0; i < 3; ++i) {
    int r = 4 * i + 4;
    EXPECT_EQ(s.Cell(r, 1).Text, "编号") << "block " << i;   // the template's block copied
    EXPECT_EQ(s.Cell(r, 2).Text, "P00" + std::to_string(i + 1));
    EXPECT_EQ(s.Cell(r + 2, 2).Text, "P00" + std::to_string(i + 1));
  }
  EXPECT_EQ(s.Cell(9, 2).Text, "茶壶");
  EXPECT_EQ(s.Cell(9, 4).Text, "20x20");
  EXPECT_DOUBLE_EQ(s.Cell(8, 6).Number, 2.5);
  EXPECT_DOUBLE_EQ(s.Cell(14, 6).Number, 31.5);
  // Only P001 has a picture file: landscape, so 110 points wide.
  ASSERT_EQ(s.Pictures().size(), 1u);
  TWorkbookPicture& pic = *s.Pictures()[0];
  EXPECT_DOUBLE_EQ(pic.Left, s.ColumnLeft(7) + 8);
  EXPECT_DOUBLE_EQ(pic.Top, s.RowTop(4) + 8);
  EXPECT_DOUBLE_EQ(pic.Width(), 110);
  EXPECT_DOUBLE_EQ(pic.Height(), 55);
  CopyFile(file, OutFolder() + "/quotation.xlsx");

  // No template: the program makes its own and writes the quotation on it.
  ::unlink(Dir.File("mb/price.xlsx").c_str());
  ::unlink(file.c_str());
  opened.clear();
  SetDefaultApplicationOpener([&](const String& f) { opened.push_back(f); });
  list->ToolButton8Click(nullptr);
  SetDefaultApplicationOpener(nullptr);
  struct stat st;
  EXPECT_EQ(::stat(Dir.File("mb/price.xlsx").c_str(), &st), 0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(TWorkbook::Open(file)->Sheet(1).Cell(4, 1).Text, "编号");
}

// "发送邮件": the workbook is written as for "导出" but with the pictures kept
// in the database, moved in and not scaled, saved without being shown, and
// mailed to the customer's address with the subject 报价.
TEST_F(PriceListFixture, MailedWorkbookGoesToTheCustomerWithItsPicturesUnscaled) {
  MakeQuotation({"P001", "P002"});
  // Portrait pictures in the database (the mail does not use the picture
  // files): P002's of 80 x 160 pixels, P001's taller than a block's three
  // rows can be.
  for (auto [no, w, h] : {std::tuple{"P002", 80, 160}, std::tuple{"P001", 60, 2400}}) {
    TBitmap bmp;
    bmp.SetSize(w, h);
    bmp.Canvas()->Brush()->SetColor(clBlue);
    bmp.Canvas()->FillRect(TRect(0, 0, w, h));
    TJPEGImage jpeg;
    jpeg.Assign(&bmp);
    jpeg.SaveToFile(Dir.File("picture.jpg"));
    TADODataSet pictures;
    pictures.SetConnection(DataForm->conn);
    pictures.SetCommandText("select * from ProductPictures");
    pictures.Open();
    pictures.Append();
    pictures.FieldByName("P_ID")->SetAsString(Scalar(String("select P_ID from Products where P_NO = '") + no + "'"));
    static_cast<TBlobField*>(pictures.FieldByName("PP_Picture"))->LoadFromFile(Dir.File("picture.jpg"));
    pictures.Post();
  }
  RegisterMailStandIn();
  std::string log = Dir.File("mail.txt");
  SetEnv(u"TOVANI_MAPI_LOG", TempDir::WinName(log));
  std::unique_ptr<TPriceListForm> list(TCustomForm::Create<TPriceListForm>(nullptr));
  ASSERT_FALSE(list->d_PriceList->IsEmpty());
  String number = list->d_PriceList->FieldByName("PL_NO")->AsString();
  std::vector<String> opened;
  SetDefaultApplicationOpener([&](const String& f) { opened.push_back(f); });
  list->ToolButton7Click(nullptr);
  SetDefaultApplicationOpener(nullptr);
  SetEnv(u"TOVANI_MAPI_LOG", "");
  EXPECT_TRUE(opened.empty());   // Excel is not shown
  // One mail with the compose window: the customer, 报价, the saved workbook.
  std::string mail = ReadAll(log);
  std::map<std::string, std::vector<std::string>> fields;
  std::istringstream lines(mail);
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)].push_back(line.substr(eq + 1));
  }
  using List = std::vector<std::string>;
  EXPECT_EQ(fields["flags"], List{"11"}) << mail;
  EXPECT_EQ(fields["subject"], List{"报价"});
  EXPECT_EQ(fields["body"], List{""});
  EXPECT_EQ(fields["recipient.class"], List{"1"});
  EXPECT_EQ(fields["recipient.address"], List{"SMTP:wang@example.com"});
  EXPECT_EQ(fields["file.name"], List{number + ".xlsx"});
  ASSERT_EQ(fields["file.path"].size(), 1u);
  std::string file = Dir.File("price/" + number + ".xlsx");
  EXPECT_EQ(ExtractFileName(fields["file.path"][0]), number + ".xlsx");
  auto book = TWorkbook::Open(file);
  TWorksheet& sheet = book->Sheet(1);
  EXPECT_EQ(sheet.Cell(2, 2).Text, "上海贸易公司");
  EXPECT_EQ(sheet.Cell(8, 2).Text, "P002");
  // P002's picture at its block, 8 points in, at its own size; P001's made
  // as tall as its block's rows can hold. Each ends within its block's rows.
  ASSERT_EQ(sheet.Pictures().size(), 2u);
  TWorkbookPicture& pic = *sheet.Pictures()[1];
  EXPECT_DOUBLE_EQ(pic.Left, sheet.ColumnLeft(7) + 8);
  EXPECT_DOUBLE_EQ(pic.Top, sheet.RowTop(8) + 8);
  EXPECT_DOUBLE_EQ(pic.Width(), 60);
  EXPECT_DOUBLE_EQ(pic.Height(), 120);
  TWorkbookPicture& tall = *sheet.Pictures()[0];
  EXPECT_LT(tall.Height(), 2400 * 0.75);
  EXPECT_NEAR(tall.Width() / tall.Height(), 60.0 / 2400, 1e-6);   // (stored to whole EMUs)
  for (auto [p, block] : {std::pair{&tall, 4}, std::pair{&pic, 8}}) {
    EXPECT_GE(p->Top, sheet.RowTop(block)) << block;
    EXPECT_LE(p->Top + p->Height(), sheet.RowTop(block + 3)) << block;
  }
}

// Quotation and product numbers are the user's text; each names one file
// inside its folder, and two different numbers never name the same file.
TEST(PlainFileName, KeepsPlainNumbersAndEscapesEveryOtherTextToItsOwnName) {
  const std::pair<const char*, const char*> cases[] = {
      {"202401010001", "202401010001"},
      {"P001", "P001"},
      {"报价-甲.1", "报价-甲.1"},
      {"A_B", "A_B"},
      {"A/B", "A~2FB"},
      {"P01.", "P01~2E"},
      {"P01 ", "P01~20"},
      {"..\\..\\x", "~2E.~5C..~5Cx"},
      {"../../x", "~2E.~2F..~2Fx"},
      {".hidden", "~2Ehidden"},
      {"C:\\x", "C~3A~5Cx"},
      {"..", "~2E~2E"},
      {"", "~"},
      {"~", "~7E"},
      {"a~b", "a~7Eb"},
      {"a. .", "a. ~2E"},
      {"con", "~63on"},
      {"NUL.txt", "~4EUL.txt"},
      {"com1", "~63om1"},
      {"LPT\xC2\xB9", "~4CPT\xC2\xB9"},
      {"COM10", "COM10"},
      {"CONIN$", "~43ONIN$"},
      {"conout$.x", "~63onout$.x"},
      {"CON .a", "~43ON .a"},
      {"CONSOLE", "CONSOLE"},
      {"a*b?c\"d<e>f|g\tx", "a~2Ab~3Fc~22d~3Ce~3Ef~7Cg~09x"},
      {"bad\xFF" "byte", "bad~FFbyte"},
  };
  std::map<String, String> from;
  for (auto& [in, out] : cases) {
    EXPECT_EQ(PlainFileName(in), out) << in;
    EXPECT_TRUE(from.emplace(PlainFileName(in), in).second) << in << " and " << from[PlainFileName(in)];
  }
  // Very long names are cut at a whole character, and still kept apart.
  String longName, otherLong;
  for (int i = 0; i < 100; ++i) longName += "甲";
  otherLong = longName + "乙";
  for (const String& name : {longName, otherLong, String(200, '/')}) {
    String cut = PlainFileName(name);
    EXPECT_LE(cut.size(), 120u) << name;
    EXPECT_TRUE(Utf8IsValid(cut)) << name;
  }
  EXPECT_NE(PlainFileName(longName), PlainFileName(otherLong));
  // Two numbers of 122 characters that a 32-bit hash of the whole name
  // could not tell apart: both cut alike, still two files.
  const String zeros(109, '0');
  const String a = "P" + zeros + "IAQNKW0G0BM5", b = "P" + zeros + "MGLUD7L14L5R";
  EXPECT_NE(PlainFileName(a), PlainFileName(b));
  EXPECT_LE(PlainFileName(a).size(), 120u);
  EXPECT_EQ(PlainFileName(a).substr(0, 60), a.substr(0, 60));
}

// Pictures the user stored before the numbers were escaped are found
// again: under the number itself where that is a valid file name inside
// the folder, under the name the build before made ("_" for what a file
// name cannot hold), and under the folders the earliest builds made of a
// number's separators where every part stays inside. A name that would
// leave the folder is never looked for; the escaped name comes first and is
// the only one written.
TEST(PlainFileName, StoredNamesOfANumberStayInTheFolder) {
  const std::pair<const char*, std::vector<String>> cases[] = {
      {"P001", {"P001"}},
      {"A/B", {"A~2FB", "A_B", "A\\B"}},
      {"TX-100\\2/a.", {"TX-100~5C2~2Fa~2E", "TX-100_2_a", "TX-100\\2\\a."}},
      {"A~1", {"A~7E1", "A~1"}},
      {"P01.", {"P01~2E", "P01.", "P01"}},
      {"P01 ", {"P01~20", "P01 ", "P01"}},
      {"../x", {"~2E.~2Fx", ".._x"}},
      {"./x", {"~2E~2Fx", "._x"}},
      {"..\\..\\x", {"~2E.~5C..~5Cx", ".._.._x"}},
      {"/x", {"~2Fx", "_x"}},
      {"x/", {"x~2F", "x_"}},
      {"x//y", {"x~2F~2Fy", "x__y"}},
      {"x./y", {"x.~2Fy", "x._y"}},
      {"x /y", {"x ~2Fy", "x _y"}},
      {"C:/x", {"C~3A~2Fx", "C__x"}},
      {"con/x", {"con~2Fx", "con_x"}},
      {"..", {"~2E~2E", "_"}},
      {"con", {"~63on", "_con"}},
      {"C:x", {"C~3Ax", "C_x"}},
  };
  for (const auto& [number, names] : cases) EXPECT_EQ(StoredFileNames(number), names) << number;
  // A long number: cut and told apart by SHA-256; then itself, cut without
  // a hash, and as the build before told it apart (FNV-1a).
  const String x(130, 'X');
  EXPECT_EQ(StoredFileNames(x), (std::vector<String>{String(78, 'X') + "~~90802F90557E0BA72B6C16C9180D49F29CA29270", x,
                                                      String(120, 'X'), String(110, 'X') + "~~8A430BED"}));
}

TEST_F(PriceListFixture, ANumberWithPathPartsWritesInsidePrice) {
  MakeQuotation({"P001"});
  std::string escape = "tovani-escape-" + std::to_string(::getpid());
  Exec(String("update PriceList set PL_NO = '..\\..\\") + escape + "'");
  std::unique_ptr<TPriceListForm> list(TCustomForm::Create<TPriceListForm>(nullptr));
  ASSERT_FALSE(list->d_PriceList->IsEmpty());
  std::vector<String> opened = Export(list.get());
  ASSERT_EQ(opened.size(), 1u);
  std::string inside = Dir.File("price/~2E.~5C..~5C" + escape + ".xlsx");
  EXPECT_EQ(opened[0], inside);
  struct stat st;
  EXPECT_EQ(::stat(inside.c_str(), &st), 0);
  // Two folders above price\ is the folder that holds the program folder.
  std::string outside = Dir.Path().substr(0, Dir.Path().rfind('/')) + "/" + escape + ".xlsx";
  EXPECT_NE(::stat(outside.c_str(), &st), 0) << outside;
  ::unlink(outside.c_str());
  // The workbook still shows the number as it was typed.
  EXPECT_EQ(TWorkbook::Open(inside)->Sheet(1).Cell(2, 7).Text, "..\\..\\" + escape);
}

// A picture file the program cannot read (the product window shows the
// error in its place) is left out of the workbook, and the export says
// which; the other pictures and the workbook are made as ever.
TEST_F(PriceListFixture, AnUnreadablePictureIsLeftOutAndNamed) {
  MakeQuotation({"P001", "P002"});
  // P002's file: P001's JPEG with its picture data broken by a bad table
  // marker (its header, and so its size, still reads).
  std::string jpeg = ReadAll(Dir.File("Pictures/P001.jpg"));
  size_t sos = jpeg.find("\xFF\xDA");
  ASSERT_NE(sos, std::string::npos);
  jpeg.insert(sos + 14 + 4, std::string("\xFF\xC4\x00\x05\x00\xFF\xFF", 7));
  {
    std::ofstream(Dir.File("Pictures/P002.jpg"), std::ios::binary) << jpeg;
  }
  std::unique_ptr<TPriceListForm> list(TCustomForm::Create<TPriceListForm>(nullptr));
  ASSERT_FALSE(list->d_PriceList->IsEmpty());
  String number = list->d_PriceList->FieldByName("PL_NO")->AsString();
  std::vector<String> opened;
  std::vector<DialogAnswerer::Seen> dialogs;
  {
    DialogAnswerer answer(IDOK);
    opened = Export(list.get());
    dialogs = answer.Dialogs();
  }
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Text, "报价单已保存，但以下图片无法读取，没有放入工作簿：\n产品 P002：JPEG 图片数据已损坏");
  ASSERT_EQ(opened.size(), 1u);
  auto book = TWorkbook::Open(Dir.File("price/" + number + ".xlsx"));
  TWorksheet& s = book->Sheet(1);
  EXPECT_EQ(s.Cell(8, 2).Text, "P002");
  ASSERT_EQ(s.Pictures().size(), 1u);
  EXPECT_DOUBLE_EQ(s.Pictures()[0]->Top, s.RowTop(4) + 8);   // P001's
  // P002's block keeps the room of its picture (its header gives the size):
  // its rows are as tall as those of P001's block, fitted to the same size.
  EXPECT_GT(s.RowHeightPoints(4), s.RowHeightPoints(7));
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(s.RowHeightPoints(8 + k), s.RowHeightPoints(4 + k)) << k;

  // A file whose size cannot be read either keeps the room of a picture of
  // the export's size: 110 points and the margins of 8 above and below.
  {
    std::ofstream(Dir.File("Pictures/P002.jpg"), std::ios::binary) << "\xFF\xD8\xFF\xE0 not a picture";
  }
  {
    DialogAnswerer answer(IDOK);
    ASSERT_EQ(Export(list.get()).size(), 1u);
    EXPECT_EQ(answer.Dialogs().size(), 1u);
  }
  book = TWorkbook::Open(Dir.File("price/" + number + ".xlsx"));
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(book->Sheet(1).RowHeightPoints(8 + k), 42) << k;
  EXPECT_EQ(book->Sheet(1).Pictures().size(), 1u);

  // A quotation of sound pictures says nothing.
  ::unlink(Dir.File("Pictures/P002.jpg").c_str());
  {
    DialogAnswerer answer(IDOK);
    EXPECT_EQ(Export(list.get()).size(), 1u);
    EXPECT_TRUE(answer.Dialogs().empty());
  }
}

// Pictures stored under the names the user or an earlier build gave them
// go into the workbook when the escaped name has none; a number whose own
// name would leave Pictures\ finds nothing outside it.
TEST_F(PriceListFixture, PicturesStoredUnderEarlierNamesGoIntoTheWorkbook) {
  const String longNo = "L/" + String(125, 'X');
  Exec("insert into Products (P_NO, P_Name) values ('A/B', '斜杠'), ('A~1', '波浪'), ('P01.', '点'), "
       "('../P001', '上一层'), ('" + longNo + "', '长编号')");
  std::string jpeg = ReadAll(Dir.File("Pictures/P001.jpg"));
  const String longName = "Pictures/L~2F" + String(106, 'X') + "~~625C3E3C.jpg";
  for (const String& name : {String("Pictures/A_B.jpg"), String("Pictures/A~1.jpg"), String("Pictures/P01..jpg"),
                             String("P001.jpg"), longName})
    std::ofstream(Dir.File(name), std::ios::binary) << jpeg;
  ::unlink(Dir.File("Pictures/P001.jpg").c_str());
  MakeQuotation({"A/B", "A~1", "P01.", "../P001", longNo.c_str()});
  std::unique_ptr<TPriceListForm> list(TCustomForm::Create<TPriceListForm>(nullptr));
  ASSERT_FALSE(list->d_PriceList->IsEmpty());
  std::vector<String> opened = Export(list.get());
  ASSERT_EQ(opened.size(), 1u);
  auto book = TWorkbook::Open(opened[0]);
  TWorksheet& s = book->Sheet(1);
  std::vector<double> tops;
  for (auto& pic : s.Pictures()) tops.push_back(pic->Top);
  std::sort(tops.begin(), tops.end());
  EXPECT_EQ(tops, (std::vector<double>{s.RowTop(4) + 8, s.RowTop(8) + 8, s.RowTop(12) + 8, s.RowTop(20) + 8}));
  EXPECT_EQ(s.Cell(16, 2).Text, "../P001");
  // Nothing is written under those names.
  EXPECT_EQ(TempDir::Names(Dir.File("Pictures")).size(), 4u);
}

// The workbook takes a picture under another name than the escaped one
// only when no other product number gives that name: "m~2fn" gets no
// picture from "m~2Fn.jpg" ("m/n"'s, in another case), "A/B" none from
// "A_B.jpg" (also "A:B"'s earlier name), "TX-300/4" none from the folder
// TX-300 (also "TX-300\4"'s), "./P001" none from P001's; "TX-100/2" gets
// the picture the earliest builds read from the folder TX-100.
TEST_F(PriceListFixture, PicturesOfEarlierNamesGoOnlyToTheOneProductGivingThem) {
  for (const char* d : {"Pictures/TX-100", "Pictures/TX-300"}) ::mkdir(Dir.File(d).c_str(), 0755);
  Exec("insert into Products (P_NO, P_Name) values ('m~2fn', '波浪'), ('m/n', '斜杠'), ('A/B', '斜杠'), "
       "('A:B', '冒号'), ('TX-100/2', '分层'), ('TX-300/4', '正斜杠'), ('TX-300\\4', '反斜杠'), ('./P001', '本层')");
  std::string jpeg = ReadAll(Dir.File("Pictures/P001.jpg"));
  for (const char* name : {"Pictures/m~2Fn.jpg", "Pictures/A_B.jpg", "Pictures/TX-100/2.jpg", "Pictures/TX-300/4.jpg"})
    std::ofstream(Dir.File(name), std::ios::binary) << jpeg;
  const char* const numbers[] = {"m~2fn", "m/n", "A/B", "A:B", "TX-100/2", "TX-300/4", "./P001"};
  MakeQuotation({numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], numbers[6]});
  std::unique_ptr<TPriceListForm> list(TCustomForm::Create<TPriceListForm>(nullptr));
  ASSERT_FALSE(list->d_PriceList->IsEmpty());
  std::vector<String> opened = Export(list.get());
  ASSERT_EQ(opened.size(), 1u);
  auto book = TWorkbook::Open(opened[0]);
  TWorksheet& s = book->Sheet(1);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(s.Cell(4 * i + 4, 2).Text, numbers[i]);
  std::vector<double> tops;
  for (auto& pic : s.Pictures()) tops.push_back(pic->Top);
  std::sort(tops.begin(), tops.end());
  EXPECT_EQ(tops, (std::vector<double>{s.RowTop(8) + 8, s.RowTop(20) + 8}));
}

// Numbers that differ name different files, and a number that is a console
// device's name still names a workbook.
TEST_F(PriceListFixture, NumbersThatNeedChangesNameFilesOfTheirOwn) {
  Exec("insert into Products (P_NO, P_Name) values ('A/B', '斜杠'), ('A_B', '下划线')");
  ASSERT_EQ(::rename(Dir.File("Pictures/P001.jpg").c_str(), Dir.File("Pictures/A_B.jpg").c_str()), 0);
  MakeQuotation({"A/B"});
  Exec("update PriceList set PL_NO = 'CONOUT$'");
  std::unique_ptr<TPriceListForm> list(TCustomForm::Create<TPriceListForm>(nullptr));
  ASSERT_FALSE(list->d_PriceList->IsEmpty());
  std::vector<String> opened = Export(list.get());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], Dir.File("price/~43ONOUT$.xlsx"));
  auto book = TWorkbook::Open(opened[0]);
  EXPECT_EQ(book->Sheet(1).Cell(2, 7).Text, "CONOUT$");
  EXPECT_EQ(book->Sheet(1).Cell(4, 2).Text, "A/B");
  // A_B's picture is not A/B's.
  EXPECT_TRUE(book->Sheet(1).Pictures().empty());
}
