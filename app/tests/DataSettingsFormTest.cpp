// 资料设置 over a fresh database: an item of a list that products still
// name is kept, also when they name it in another case.
#include <memory>
#include <windows.h>
#include "ADODB.h"
#include "AppFixture.h"
#include "ComCtrls.h"
#include "DBGridEh.h"
#include "DialogAnswerer.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "uDataSettingsForm.h"

TEST_F(AppFixture, DataSettingsKeepAUnitProductsNameInAnotherCase) {
  Exec("insert into B_Units (UnitName, UnitEName) values ('Box', 'box');"
       "insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '杂货', 0);"
       "insert into Products (CLS_ID, P_NO, P_Name, P_Unit) values (1, 'A1', '纸盒', 'box'), (1, 'A2', '木盒', 'BOX')");
  std::unique_ptr<TDataSettingsForm> f(TCustomForm::Create<TDataSettingsForm>(nullptr));
  f->Show();
  f->DBGridEh1->SetFocus();   // the buttons act on the grid's records
  {
    DialogAnswerer answer;
    SendMessageW(f->Button2->Handle(), BM_CLICK, 0, 0);   // 删除, on the unit Box
    auto seen = answer.Dialogs();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().Text, "单位\"Box\"还有 2 个产品，不能删除。");
  }
  EXPECT_EQ(Scalar("select count(*) from B_Units"), "1");
}

// A new row that holds only blanks is not stored, and 保存 says so; a new
// 参数 row (whose name cannot be typed) is not stored either, with the
// reason. A row added and left untouched goes without a word, as when the
// user leaves it.
TEST_F(AppFixture, DataSettingsSayWhatANewRowOfBlanksLoses) {
  std::unique_ptr<TDataSettingsForm> f(TCustomForm::Create<TDataSettingsForm>(nullptr));
  f->Show();
  f->DBGridEh1->SetFocus();
  const struct {
    Integer Tab;
    const char* Field;
    const char* Typed;
    const char* Said;   // nullptr: nothing
  } cases[] = {
      {0, "UnitName", "   ", "新的一行只有空白，没有保存。"},
      {0, "UnitEName", " \t ", "新的一行只有空白，没有保存。"},
      {0, nullptr, nullptr, nullptr},
      {4, "设置", "  ", "新的一行只有空白，没有保存。参数由本程序设定，这里只能修改已有参数的设置。"},
      {4, "设置", "公司", "参数名称不能为空：参数由本程序设定，这里只能修改已有参数的设置。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed ? c.Typed : "(untouched)");
    f->TabControl2->SetTabIndex(c.Tab);
    f->TabControl2Change(nullptr);
    f->DBGridEh1->SetFocus();
    String before = Scalar(c.Tab == 0 ? "select count(*) from B_Units" : "select count(*) from 参数");
    DialogAnswerer answer;
    SendMessageW(f->Button1->Handle(), BM_CLICK, 0, 0);   // 添加
    ASSERT_EQ(f->d_Data->State(), dsInsert);
    if (c.Field) f->d_Data->FieldByName(c.Field)->SetAsString(c.Typed);
    SendMessageW(f->Button3->Handle(), BM_CLICK, 0, 0);   // 保存
    auto seen = answer.Dialogs();
    if (c.Said) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].Text, c.Said);
    } else {
      EXPECT_TRUE(seen.empty());
    }
    EXPECT_EQ(Scalar(c.Tab == 0 ? "select count(*) from B_Units" : "select count(*) from 参数"), before);
    if (f->d_Data->State() != dsBrowse) f->d_Data->Cancel();
  }
}
