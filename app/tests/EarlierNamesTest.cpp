// Files earlier builds made may hold names and numbers that clash by the
// program's rules of now (which tell neither case nor full-width letters
// apart): "Tom" and "TOM", "P004" and "Ｐ004". Each such record still saves
// what the user changes in it; a name or number is checked against the
// others only when it is new or changed, and the refusal names what the
// file holds.
#include <functional>
#include <memory>
#include "ADODB.h"
#include "AppFixture.h"
#include "DB.h"
#include "DialogAnswerer.h"
#include "Forms.h"
#include "SysUtils.h"
#include "uCustomerForm.h"
#include "dxdbtree.h"
#include "uDataSettingsForm.h"
#include "uProductForm.h"
#include "uUserForm.h"

namespace {

struct EarlierNames : AppFixture {
  void SetUp() override {
    AppFixture::SetUp();
    if (HasFatalFailure()) return;
    Application->OnException = [](TObject*, Exception* e) { ADD_FAILURE() << e->Message(); };
    LogIn("管理员");
  }
  void TearDown() override {
    Application->OnException = nullptr;
    AppFixture::TearDown();
  }
  // Edits DataSet's record whose Field is Value: Change sets what the user
  // changes; then the post. The messages shown, at most one; "" when saved.
  static String EditAndPost(TDataSet* DataSet, const char* Field, const char* Value,
                            const std::function<void(TDataSet*)>& Change) {
    if (*Value) {
      // (Found as stored: a locate would take "P004" for "Ｐ004".)
      DataSet->First();
      while (!DataSet->Eof() && DataSet->FieldByName(Field)->AsString() != Value) DataSet->Next();
      if (DataSet->Eof()) {
        ADD_FAILURE() << Value << " not found";
        return String();
      }
      DataSet->Edit();
    } else {
      DataSet->Append();
    }
    Change(DataSet);
    DialogAnswerer answer;
    try {
      DataSet->Post();
    } catch (const EAbort&) {
      DataSet->Cancel();
      return answer.Dialogs().empty() ? String("(refused without a message)") : answer.Dialogs()[0].Text;
    }
    return answer.Dialogs().empty() ? String() : "(saved after a message) " + answer.Dialogs()[0].Text;
  }
  static std::function<void(TDataSet*)> Set(const char* Field, const char* Value) {
    return [Field, Value](TDataSet* d) { d->FieldByName(Field)->SetAsString(Value); };
  }
};

}  // namespace

TEST_F(EarlierNames, UsersOfOneNameInTwoCasesKeepSavingTheirRights) {
  Exec("insert into Users (U_Name, U_Pwd, U_P) values ('Tom', '1', '0'), ('TOM', '2', '0')");
  std::unique_ptr<TUserForm> form(TCustomForm::Create<TUserForm>(nullptr));
  form->Show();
  TDataSet* users = form->d_Users;
  EXPECT_EQ(EditAndPost(users, "U_Name", "TOM", Set("U_P", "1")), "");
  EXPECT_EQ(EditAndPost(users, "U_Name", "Tom", Set("U_Memo", "仓库")), "");
  EXPECT_EQ(EditAndPost(users, "U_Name", "Tom", Set("U_Name", "Tom")), "");   // typed again as it was
  EXPECT_EQ(Scalar("select group_concat(U_Name || ':' || U_P || ':' || ifnull(U_Memo, ''), ',') from "
                   "(select * from Users where U_Name <> '管理员' order by U_ID)"),
            "Tom:0:仓库,TOM:1:");
  // A name changed or new is refused by the name the file holds.
  EXPECT_EQ(EditAndPost(users, "U_Name", "TOM", Set("U_Name", "tom")), "用户名\"Tom\"已经存在.");
  EXPECT_EQ(EditAndPost(users, "U_Name", "", Set("U_Name", "ＴＯＭ")), "用户名\"Tom\"已经存在.");
  EXPECT_EQ(EditAndPost(users, "U_Name", "Tom", Set("U_Name", " 管理员")), "不能使用用户名\"管理员\".");
  EXPECT_EQ(EditAndPost(users, "U_Name", "TOM", Set("U_Name", "Jerry")), "");
  EXPECT_EQ(Scalar("select group_concat(U_Name, ',') from (select * from Users where U_Name <> '管理员' order by U_ID)"),
            "Tom,Jerry");
}

TEST_F(EarlierNames, ProductsAndCustomersOfOneNumberKeepSavingTheirOtherFields) {
  Exec("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '茶具', 0)");
  Exec("insert into Products (CLS_ID, P_NO, P_Name, P_Price) values (1, 'P004', '茶杯', 1), (1, 'Ｐ004', '茶壶', 2)");
  Exec("insert into Customers (C_NO, C_Name) values ('C01', '上海贸易公司'), ('c01 ', '北京商行')");
  {
    std::unique_ptr<TProductForm> form(TCustomForm::Create<TProductForm>(nullptr));
    ProductForm = form.get();
    form->Show();
    form->tvClasses->DBNodes()->FindNodeByKey(Variant(1))->SetSelected(true);
    TDataSet* products = form->d_Products;
    ASSERT_EQ(products->RecordCount(), 2);
    EXPECT_EQ(EditAndPost(products, "P_NO", "Ｐ004", Set("P_Price", "2.5")), "");
    EXPECT_EQ(EditAndPost(products, "P_NO", "P004", Set("P_Memo", "白瓷")), "");
    EXPECT_EQ(Scalar("select P_Memo from Products where P_ID = 1"), "白瓷");
    EXPECT_EQ(Scalar("select P_Price from Products where P_ID = 2"), "2.5");
    EXPECT_EQ(EditAndPost(products, "P_NO", "Ｐ004", Set("P_NO", "p004")), "编号\"P004\"已被产品\"茶杯\"使用，请换一个编号。");
    EXPECT_EQ(EditAndPost(products, "P_NO", "", [](TDataSet* d) {
                d->FieldByName("P_NO")->SetAsString(" ｐ004");
                d->FieldByName("P_Name")->SetAsString("茶盘");
              }),
              "编号\"P004\"已被产品\"茶杯\"使用，请换一个编号。");
    ProductForm = nullptr;
  }
  {
    std::unique_ptr<TCustomerForm> form(TCustomForm::Create<TCustomerForm>(nullptr));
    form->Show();
    TDataSet* customers = form->d_Customers;
    EXPECT_EQ(EditAndPost(customers, "C_NO", "c01 ", Set("C_Tel", "010-1234")), "");
    EXPECT_EQ(EditAndPost(customers, "C_NO", "C01", Set("C_Tel", "021-1234")), "");
    EXPECT_EQ(Scalar("select group_concat(C_NO || ':' || C_Tel, ',') from (select * from Customers order by C_ID)"),
              "C01:021-1234,c01 :010-1234");
    EXPECT_EQ(EditAndPost(customers, "C_NO", "C01", Set("C_NO", "c01")), "编号\"c01\"已被客户\"北京商行\"使用，请换一个编号。");
  }
}

TEST_F(EarlierNames, ListItemsOfOneNameKeepSavingTheirEnglishNames) {
  Exec("insert into B_Units (UnitName, UnitEName) values ('kg', 'kilogram'), ('KG', 'kilo')");
  std::unique_ptr<TDataSettingsForm> form(TCustomForm::Create<TDataSettingsForm>(nullptr));
  form->Show();
  TDataSet* units = form->d_Data;
  EXPECT_EQ(EditAndPost(units, "UnitName", "KG", Set("UnitEName", "kilograms")), "");
  EXPECT_EQ(Scalar("select group_concat(UnitName || ':' || UnitEName, ',') from (select * from B_Units order by UnitID)"),
            "kg:kilogram,KG:kilograms");
  EXPECT_EQ(EditAndPost(units, "UnitName", "KG", Set("UnitName", "Kg")), "单位\"kg\"已经存在，请换一个名称。");
}

// Blanks around a number or a list item's name (spaces, a tab or a line
// break pasted from a spreadsheet's cell) are no part of it: a number the
// file holds with a tab after it ("P02" and a tab, made by a database tool
// or an earlier build) is the one typed without it, or with other blanks,
// and a new or changed one is stored without them. A number the file holds
// so is kept as it is while its record's other fields change.
TEST_F(EarlierNames, BlanksAroundNumbersAndNamesAreNoPartOfThem) {
  Exec("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '茶具', 0)");
  Exec("insert into Products (CLS_ID, P_NO, P_Name, P_Price) values (1, 'P02' || char(9), '茶盘', 1)");
  Exec("insert into B_Units (UnitName, UnitEName) values ('kg' || char(9), 'kilogram')");
  {
    std::unique_ptr<TProductForm> form(TCustomForm::Create<TProductForm>(nullptr));
    ProductForm = form.get();
    form->Show();
    form->tvClasses->DBNodes()->FindNodeByKey(Variant(1))->SetSelected(true);
    TDataSet* products = form->d_Products;
    EXPECT_EQ(EditAndPost(products, "P_NO", "P02\t", Set("P_Price", "2")), "");
    auto added = [](const char* number) {
      return [number](TDataSet* d) {
        d->FieldByName("P_NO")->SetAsString(number);
        d->FieldByName("P_Name")->SetAsString("茶杯");
      };
    };
    EXPECT_EQ(EditAndPost(products, "P_NO", "", added("p02\t")), "编号\"P02\"已被产品\"茶盘\"使用，请换一个编号。");
    EXPECT_EQ(EditAndPost(products, "P_NO", "", added(" P03\t\r\n")), "");
    ProductForm = nullptr;
  }
  EXPECT_EQ(Scalar("select group_concat(quote(P_NO) || ':' || P_Price, ',') from (select * from Products order by P_ID)"),
            "'P02\t':2,'P03':0");
  std::unique_ptr<TDataSettingsForm> form(TCustomForm::Create<TDataSettingsForm>(nullptr));
  form->Show();
  EXPECT_EQ(EditAndPost(form->d_Data, "UnitName", "", Set("UnitName", "KG ")), "单位\"kg\"已经存在，请换一个名称。");
  EXPECT_EQ(EditAndPost(form->d_Data, "UnitName", "", Set("UnitName", "箱\t")), "");
  EXPECT_EQ(Scalar("select group_concat(quote(UnitName), ',') from (select * from B_Units order by UnitID)"),
            "'kg\t','箱'");
}
