// A data.mdb that a database tool changed with rules the program keeps
// anyway (ToolChangedSchema.h): the program's data module starts on it, and
// the program's windows then write and read through those rules as on its
// own file: a product posted, a customer and a user added, an order saved
// and changed.
#include <sqlite3.h>
#include <memory>
#include "ADODB.h"
#include "AppFixture.h"
#include "DatabaseFile.h"
#include "DialogAnswerer.h"
#include "SysUtils.h"
#include "ToolChangedSchema.h"
#include "uCustomerForm.h"
#include "uProductForm.h"
#include "uSaleEditForm.h"
#include "uUserForm.h"

namespace {

struct ToolChangedFile : AppFixture {
  void SetUp() override {
    SetProgramFolder(Dir.Path());
    const std::string file = Dir.File("data.mdb");
    ASSERT_TRUE(EnsureDatabaseFile(file));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, ToolChangedSchemaSql, nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
    // An error of the windows fails the test instead of showing a box.
    Application->OnException = [](TObject*, Exception* e) { ADD_FAILURE() << e->Message(); };
    // The program's start: the data module checks the file and connects.
    DataForm = TDataModule::Create<TDataForm>(nullptr);
    LogIn("管理员");
  }
  void TearDown() override {
    Application->OnException = nullptr;
    AppFixture::TearDown();
  }
};

}  // namespace

TEST_F(ToolChangedFile, TheProgramWritesAndReadsThroughTheRulesItKeepsAnyway) {
  Exec("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '茶具', 0)");

  // A product from the product window: the further column takes its
  // default; the same number again is refused by the program's own
  // message, before the unique index could refuse it. (Both typed with the
  // tab a spreadsheet's cell brings along: no part of the number.)
  {
    std::unique_ptr<TProductForm> products(TCustomForm::Create<TProductForm>(nullptr));
    ProductForm = products.get();
    TDataSet* d = products->d_Products;
    for (int i = 0; i < 2; ++i) {
      DialogAnswerer answer;
      d->Append();
      d->FieldByName("CLS_ID")->SetAsInteger(1);
      d->FieldByName("P_NO")->SetAsString("P01\t");
      d->FieldByName("P_Name")->SetAsString(i == 0 ? "茶杯" : "茶壶");
      d->FieldByName("P_Price")->SetAsString("13");
      if (i == 0) {
        d->Post();
        EXPECT_TRUE(answer.Dialogs().empty());
        continue;
      }
      EXPECT_THROW(d->Post(), EAbort);
      ASSERT_EQ(answer.Dialogs().size(), 1u);
      EXPECT_EQ(answer.Dialogs()[0].Text, "编号\"P01\"已被产品\"茶杯\"使用，请换一个编号。");
      d->Cancel();
    }
    ProductForm = nullptr;
  }
  EXPECT_EQ(Scalar("select P_NO || '|' || P_Price || '|' || Grade from Products"), "P01|13|0");

  // A customer without a telephone: the default keeps the column filled;
  // the list finds the name in any case.
  {
    std::unique_ptr<TCustomerForm> customers(TCustomForm::Create<TCustomerForm>(nullptr));
    TDataSet* d = customers->d_Customers;
    d->Append();
    d->FieldByName("C_NO")->SetAsString("C01");
    d->FieldByName("C_Name")->SetAsString("Shanghai Trading");
    d->Post();
    d->Edit();
    d->FieldByName("C_Tel")->SetAsString("021-1234");
    d->Post();
    d->Edit();
    d->FieldByName("C_Tel")->SetAsString("");
    d->Post();
  }
  EXPECT_EQ(Scalar("select C_ID || '|' || quote(C_Tel) from Customers where C_Name = 'SHANGHAI TRADING'"), "1|''");

  // Users from the users window; a name the file's index takes for one
  // already there gets the program's own refusal first.
  {
    std::unique_ptr<TUserForm> users(TCustomForm::Create<TUserForm>(nullptr));
    DialogAnswerer answer;
    for (const char* name : {"张三", "Tom", "TOM"}) {
      users->DataSetInsert1Execute(nullptr);
      users->d_Users->FieldByName("U_Name")->SetAsString(name);
      if (String(name) != "TOM") {
        users->d_Users->Post();
        continue;
      }
      EXPECT_THROW(users->d_Users->Post(), EAbort);
      ASSERT_EQ(answer.Dialogs().size(), 1u);
      EXPECT_EQ(answer.Dialogs()[0].Text, "用户名\"Tom\"已经存在.");
      users->d_Users->Cancel();
    }
  }
  EXPECT_EQ(Scalar("select group_concat(U_Name, ',') from (select U_Name from Users order by U_ID)"), "管理员,张三,Tom");

  // An order with two lines of one product, saved, then changed: the lines
  // get their row numbers from the database and are written back by them.
  String orderId;
  {
    std::unique_ptr<TSaleEditForm> editor(TCustomForm::Create<TSaleEditForm>(nullptr));
    editor->NewOrder();
    editor->d_Orders->FieldByName("C_ID")->SetAsInteger(1);
    for (double qty : {2.0, 3.0}) {
      editor->d_Orders_d->Append();
      editor->d_Orders_d->FieldByName("P_ID")->SetAsString(Scalar("select P_ID from Products"));
      editor->d_Orders_d->FieldByName("OD_Qty")->SetAsFloat(qty);
      editor->d_Orders_d->Post();
    }
    editor->Button1Click(nullptr);
    ASSERT_EQ(editor->ModalResult(), mrOk);
    orderId = Scalar("select O_ID from Orders");
  }
  EXPECT_EQ(Scalar("select group_concat(OD_ID || ':' || OD_JE, ' ') from (select * from Orders_d order by OD_ID)"),
            "1:26 2:39");
  {
    std::unique_ptr<TSaleEditForm> editor(TCustomForm::Create<TSaleEditForm>(nullptr));
    editor->EditOrder(Variant(StrToInt(orderId)));
    TDataSet* lines = editor->d_Orders_d;
    ASSERT_EQ(lines->RecordCount(), 2);
    lines->Last();
    lines->Edit();
    lines->FieldByName("OD_Qty")->SetAsFloat(4);
    lines->Post();
    editor->Button1Click(nullptr);
    ASSERT_EQ(editor->ModalResult(), mrOk);
  }
  EXPECT_EQ(Scalar("select group_concat(OD_ID || ':' || OD_JE, ' ') from (select * from Orders_d order by OD_ID)"),
            "1:26 2:52");
  EXPECT_EQ(Scalar("select O_JE from Orders"), "78");
}

// Values a tool wrote into the program's columns of numbers that are no
// number (an order's customer '2x', a line's quantity '3abc'): the data
// module starts on the file and keeps the start check's notice, naming
// both records, for the program to show after the login; the program
// reads and writes the file as before. A file of numbers only has no
// notice.
TEST_F(AppFixture, NumbersThatAreNoNumberAreNoticedAndTheFileIsUsed) {
  EXPECT_EQ(DataForm->StartNotice, "");
  delete DataForm;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Dir.File("data.mdb").c_str(), &db), SQLITE_OK);
  const int rc = sqlite3_exec(db,
                              "insert into Orders (O_ID, O_NO, C_ID, U_ID) values (7, '202501010001', '2x', 1);"
                              "insert into Orders_d (O_ID, P_ID, OD_Qty) values (7, 1, 2), (7, 1, '3abc')",
                              nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK);
  DataForm = TDataModule::Create<TDataForm>(nullptr);
  ASSERT_TRUE(DataForm->conn->Connected());
  const String notice = DataForm->StartNotice;
  for (const char* named : {"单号 202501010001 的销售单的客户（\"2x\"）",
                            "单号 202501010001 的销售单的第 2 行明细的数量（\"3abc\"）", "数据库工具"})
    EXPECT_NE(notice.find(named), String::npos) << named << "\n" << notice;
  LogIn("管理员");
  Exec("update Orders set C_ID = 2 where O_ID = 7");
  EXPECT_EQ(Scalar("select count(*) from Orders_d where O_ID = 7"), "2");
}
