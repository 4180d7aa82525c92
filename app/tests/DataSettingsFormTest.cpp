// 资料设置 over a fresh database: an item of a list that products still
// name is kept, also when they name it in another case.
#include <memory>
#include <windows.h>
#include "AppFixture.h"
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
