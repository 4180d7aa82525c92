// The product window's list while a filter is being typed in its filter
// row and the user goes to a field of the product and back to the list with
// the mouse: clicks posted to the windows as the user makes them.
#include <memory>
#include <string>
#include <vector>

#include "ADODB.h"
#include "AppFixture.h"
#include "DBGridEh.h"
#include "Forms.h"
#include "dxdbtree.h"
#include "uProductForm.h"

namespace {

struct ProductListClicks : AppFixture {
  std::unique_ptr<TProductForm> Form;
  TDBGridEh* Grid = nullptr;
  TWinControl* NumberField = nullptr;
  void SetUp() override {
    AppFixture::SetUp();
    if (HasFatalFailure()) return;
    Application->OnException = [](TObject*, Exception* e) { ADD_FAILURE() << e->Message(); };
    LogIn("管理员");
    Exec("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '服装', 0)");
    Exec("insert into Products (CLS_ID, P_NO, P_Name, P_Price, P_Cost) values (1, 'A1', '衬衫样品', 1.2346, 0), "
         "(1, 'A2', '西装样品', 1.2, 0), (1, 'A3', '领带样品', 3, 0)");
    Form.reset(TCustomForm::Create<TProductForm>(nullptr));
    ProductForm = Form.get();
    Form->Show();
    Form->tvClasses->DBNodes()->FindNodeByKey(Variant(1))->SetSelected(true);
    Pump();
    Grid = Form->DBGridEh1;
    NumberField = dynamic_cast<TWinControl*>(Form->FindComponent("DBEdit1"));
    ASSERT_NE(NumberField, nullptr);
    ASSERT_EQ(Form->d_Products->RecordCount(), 3);
  }
  void TearDown() override {
    Form.reset();
    ProductForm = nullptr;
    Application->OnException = nullptr;
    AppFixture::TearDown();
  }
  static void Pump() {
    for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  }
  // A left click: the press goes to the control, the release to the window
  // that took the mouse on the press.
  static void Click(TWinControl* c, TPoint at) {
    PostMessageW(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.X, at.Y));
    Pump();
    HWND to = GetCapture() ? GetCapture() : c->Handle();
    POINT p{at.X, at.Y};
    MapWindowPoints(c->Handle(), to, &p, 1);
    PostMessageW(to, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    Pump();
  }
  TPoint CellPoint(Integer dataCol, Integer row) {
    TRect r = Grid->CellClientRect(Grid->DataToRawColumn(dataCol), row);
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  }
  // Text typed into the focused window, and Enter.
  static void Type(const std::u16string& text) {
    for (char16_t c : text) PostMessageW(GetFocus(), WM_CHAR, WPARAM(c), 1);
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(GetFocus(), WM_KEYUP, VK_RETURN, LPARAM(0xC0000001));
    Pump();
  }
  // A filter typed for the product names, then a click into the product's
  // number field.
  void TypeFilterAndClickAField() {
    Click(Grid, CellPoint(1, Grid->TitleOffset() - 1));
    ASSERT_TRUE(Grid->FilterEditing());
    ASSERT_EQ(GetFocus(), Grid->FilterEdit()->Handle());
    PostMessageW(GetFocus(), WM_CHAR, WPARAM(u'样'), 1);
    Pump();
    Click(NumberField, TPoint(5, 5));
    ASSERT_EQ(GetFocus(), NumberField->Handle());
    ASSERT_TRUE(Grid->FilterEditing());
  }
};

}  // namespace

// Back in the list, a click on a product moves to it and leaves the filter
// row; a click on a title sorts the list.
TEST_F(ProductListClicks, ClickInTheListWhileTheFilterIsTyped) {
  TypeFilterAndClickAField();
  Click(Grid, CellPoint(1, Grid->TitleOffset() + 2));
  EXPECT_EQ(Form->d_Products->RecNo(), 3);
  EXPECT_EQ(Form->d_Products->FieldByName("P_NO")->AsString(), "A3");
  EXPECT_FALSE(Grid->FilterEditing());
  EXPECT_EQ(GetFocus(), Grid->Handle());

  TypeFilterAndClickAField();
  Click(Grid, CellPoint(1, 0));
  EXPECT_EQ(Form->d_Products->Sort(), "[P_Name]");
  Form->d_Products->First();
  EXPECT_EQ(Form->d_Products->FieldByName("P_NO")->AsString(), "A1");   // 衬衫 (chen) before 领带 and 西装
  Form->d_Products->Next();
  EXPECT_EQ(Form->d_Products->FieldByName("P_NO")->AsString(), "A3");
}

// A filter typed for the product names, a press on the 编号 title (it
// sorts) and Enter: the list shows the products the filter leaves, and the
// filter is still edited.
TEST_F(ProductListClicks, EnterAfterATitlePressAppliesTheFilter) {
  Click(Grid, CellPoint(1, Grid->TitleOffset() - 1));
  ASSERT_TRUE(Grid->FilterEditing());
  HWND edit = Grid->FilterEdit()->Handle();
  ASSERT_EQ(GetFocus(), edit);
  for (char16_t c : std::u16string(u"西装样品")) PostMessageW(edit, WM_CHAR, WPARAM(c), 1);
  Pump();
  Click(Grid, CellPoint(0, 0));
  ASSERT_EQ(Grid->Columns()->Item(0)->Title()->Caption(), "编号");
  EXPECT_EQ(Form->d_Products->Sort(), "[P_NO]");
  EXPECT_TRUE(Grid->FilterEditing());
  EXPECT_EQ(GetFocus(), edit);
  PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
  PostMessageW(GetFocus(), WM_KEYUP, VK_RETURN, LPARAM(0xC0000001));
  Pump();
  std::vector<String> shown;
  for (Form->d_Products->First(); !Form->d_Products->Eof(); Form->d_Products->Next())
    shown.push_back(Form->d_Products->FieldByName("P_NO")->AsString());
  EXPECT_EQ(shown, (std::vector<String>{"A2"}));
  EXPECT_TRUE(Grid->FilterEditing());
  EXPECT_EQ(GetFocus(), edit);
}

// An amount typed in the price column's filter cell is compared by its
// value: 1.23464 lies above the price 1.2346, which an amount field holds
// to four decimals.
TEST_F(ProductListClicks, PriceFilterComparesTheTypedAmountByValue) {
  Click(Grid, CellPoint(3, Grid->TitleOffset() - 1));
  ASSERT_TRUE(Grid->FilterEditing());
  ASSERT_EQ(Grid->Columns()->Item(3)->FieldName(), "P_Price");
  Type(u"<1.23464");
  std::vector<String> shown;
  for (Form->d_Products->First(); !Form->d_Products->Eof(); Form->d_Products->Next())
    shown.push_back(Form->d_Products->FieldByName("P_NO")->AsString());
  EXPECT_EQ(shown, (std::vector<String>{"A1", "A2"}));
}
