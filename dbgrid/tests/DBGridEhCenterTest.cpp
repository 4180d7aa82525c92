// The grid center: the indicator title's menu and press.
#include <memory>

#include "DBGridEh.h"
#include "Forms.h"
#include "MemDataSet.h"
#include "Menus.h"
#include "TestWindows.h"
#include "gtest.h"

namespace {

class CenterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Data.FieldDefs().Add("ID", ftInteger);
    Data.FieldDefs().Add("Name", ftString, 10);
    Data.CreateDataSet();
    Data.AppendRecord({Variant(1), Variant(String("a"))});
    Source.SetDataSet(&Data);
    Form.reset(new TForm(nullptr));
    Form->SetBounds(40, 40, 300, 200);
    Grid = new TDBGridEh(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 280, 160);
    Grid->SetDataSource(&Source);
    Form->Show();
    PumpMessages();
  }
  void TearDown() override {
    Form.reset();
    GetGridEhCenter()->SetIndicatorMenuItems(
        {gimiVisibleColumns, gimiCut, gimiCopy, gimiPaste, gimiDelete, gimiSelectAll});
  }
  TPopupMenu* Build() {
    TPopupMenu* menu = nullptr;
    Grid->DoBuildIndicatorTitleMenu(menu);
    return menu;
  }
  TMemDataSet Data;
  TDataSource Source;
  std::unique_ptr<TForm> Form;
  TDBGridEh* Grid = nullptr;
};

TEST_F(CenterFixture, StandardMenu) {
  EXPECT_EQ(Grid->Center(), GetGridEhCenter());
  EXPECT_FALSE(GetGridEhCenter()->IsGridRegistered(Grid));
  TPopupMenu* menu = Build();
  ASSERT_NE(menu, nullptr);
  TMenuItem* items = menu->Items();
  ASSERT_EQ(items->Count(), 6);
  TMenuItem* vc = items->Items(0);
  EXPECT_EQ(vc->Caption(), "Visible columns");
  ASSERT_EQ(vc->Count(), 2);
  EXPECT_EQ(vc->Items(1)->Caption(), "Name");
  EXPECT_TRUE(vc->Items(1)->Checked());
  // No edit actions allowed: every command is shown disabled.
  for (Integer i = 1; i < 6; ++i) EXPECT_FALSE(items->Items(i)->Enabled()) << i;
  EXPECT_EQ(items->Items(5)->Caption(), "Select All");
  // A column entry toggles its column.
  vc->Items(1)->Click();
  EXPECT_FALSE(Grid->Columns()->Item(1)->Visible());
  // A rebuild starts afresh.
  menu = Build();
  EXPECT_EQ(menu->Items()->Count(), 6);
  EXPECT_FALSE(menu->Items()->Items(0)->Items(1)->Checked());
}

TEST_F(CenterFixture, OwnMenuOnlyAndEmptyMenu) {
  TPopupMenu own(Form.get());
  for (const char* c : {"刷新", "导出"}) {
    auto* item = new TMenuItem(&own);
    item->SetCaption(c);
    own.Items()->Add(item);
  }
  Grid->IndicatorTitle()->SetDropdownMenu(&own);
  Grid->IndicatorTitle()->SetUseGlobalMenu(false);
  TPopupMenu* menu = Build();
  ASSERT_EQ(menu->Items()->Count(), 2);   // no leading separator
  EXPECT_EQ(menu->Items()->Items(0)->Caption(), "刷新");
  // Nothing to offer: a press with the mouse captured tracks the title.
  Grid->IndicatorTitle()->SetDropdownMenu(nullptr);
  Grid->IndicatorTitle()->SetTitleButton(true);
  GetGridEhCenter()->SetIndicatorMenuItems({});
  EXPECT_EQ(Build()->Items()->Count(), 0);
  SetCapture(Grid->Handle());
  GetGridEhCenter()->IndicatorTitleMouseDown(Grid, TGridCoord{0, 0}, mbLeft, {}, 2, 2);
  EXPECT_EQ(Grid->GridEhState(), 5);
  Grid->CancelMouseTracking();
  ReleaseCapture();
}

TEST_F(CenterFixture, PlainIndicatorTitleSelectsAll) {
  Grid->SetOptions(Grid->Options() + dgMultiSelect);
  GetGridEhCenter()->IndicatorTitleMouseDown(Grid, TGridCoord{0, 0}, mbLeft, {}, 2, 2);
  EXPECT_EQ(Grid->Selection()->SelectionType(), gstAll);
  GetGridEhCenter()->IndicatorTitleMouseDown(Grid, TGridCoord{0, 0}, mbLeft, {}, 2, 2);
  EXPECT_EQ(Grid->Selection()->SelectionType(), gstNon);
  // A center of its own hears the clicks; without a center nothing does.
  TDBGridEhCenter own;
  int presses = 0;
  own.OnIndicatorTitleMouseDown = [&](TCustomDBGridEh*, TGridCoord, TMouseButton, TShiftState, Integer, Integer) {
    ++presses;
  };
  Grid->SetCenter(&own);
  EXPECT_TRUE(own.IsGridRegistered(Grid));
  Grid->Center()->IndicatorTitleMouseDown(Grid, TGridCoord{0, 0}, mbLeft, {}, 2, 2);
  EXPECT_EQ(presses, 1);
  Grid->SetCenter(nullptr);
  EXPECT_EQ(Grid->Center(), nullptr);
  EXPECT_FALSE(own.IsGridRegistered(Grid));
}

// A press on the indicator title reaches the center, and through it the
// grid: the grid's own event, select all and clear, the menu of a title
// button, and the pressed look of a title button with nothing to offer,
// which ends with the release or with the tracking cancelled.
TEST_F(CenterFixture, PostedPressesOnTheIndicatorTitle) {
  Grid->SetFocus();
  PumpMessages();
  TRect r = Grid->CellClientRect(0, 0);
  LPARAM at = MAKELPARAM(r.Left + 3, r.Top + 4);
  auto press = [&](bool release = true) {
    PostMessageW(Grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    if (release) PostMessageW(Grid->Handle(), WM_LBUTTONUP, 0, at);
    PumpMessages();
  };
  TGridCoord pressedCell{-1, -1};
  TPoint pressedAt(-1, -1);
  Grid->OnIndicatorTitleMouseDown = [&](TCustomGridEh*, TGridCoord Cell, TMouseButton, TShiftState, Integer X,
                                        Integer Y) {
    pressedCell = Cell;
    pressedAt = TPoint(X, Y);
  };
  press();
  EXPECT_EQ(pressedCell.X, 0);
  EXPECT_EQ(pressedCell.Y, 0);
  EXPECT_EQ(pressedAt, TPoint(3, 4));   // within the cell
  Grid->OnIndicatorTitleMouseDown = nullptr;

  Grid->SetOptions(Grid->Options() + dgMultiSelect);
  press();
  EXPECT_EQ(Grid->Selection()->SelectionType(), gstAll);
  press();
  EXPECT_EQ(Grid->Selection()->SelectionType(), gstNon);

  // A title button pops its menu up under the cell.
  Grid->IndicatorTitle()->SetTitleButton(true);
  TPopupMenu own(Form.get());
  auto* item = new TMenuItem(&own);
  item->SetCaption("刷新");
  own.Items()->Add(item);
  int shown = 0;
  bool pressedWhileShown = false;
  own.OnPopup = [&](TObject*) {
    ++shown;
    pressedWhileShown = Grid->IndicatorTitle()->Pressed();
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
  };
  Grid->OnBuildIndicatorTitleMenu = [&](TCustomDBGridEh*, TPopupMenu*& Menu) { Menu = &own; };
  press();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(pressedWhileShown);
  EXPECT_FALSE(Grid->IndicatorTitle()->Pressed());
  EXPECT_EQ(Grid->Selection()->SelectionType(), gstNon);

  // Nothing to offer: the title stays pressed while the button is down.
  Grid->OnBuildIndicatorTitleMenu = [&](TCustomDBGridEh*, TPopupMenu*& Menu) { Menu = nullptr; };
  press(false);
  EXPECT_EQ(Grid->GridEhState(), 5);
  EXPECT_TRUE(Grid->IndicatorTitle()->Pressed());
  PostMessageW(Grid->Handle(), WM_LBUTTONUP, 0, at);
  PumpMessages();
  EXPECT_EQ(Grid->GridEhState(), 0);
  EXPECT_FALSE(Grid->IndicatorTitle()->Pressed());
  press(false);
  ASSERT_TRUE(Grid->IndicatorTitle()->Pressed());
  Grid->Perform(WM_CANCELMODE, 0, 0);
  EXPECT_EQ(Grid->GridEhState(), 0);
  EXPECT_FALSE(Grid->IndicatorTitle()->Pressed());
  EXPECT_EQ(shown, 1);
  Grid->OnBuildIndicatorTitleMenu = nullptr;
}

// A menu or data source the grid points at may be freed first, owned by
// nobody or by another form: the grid forgets it, and a press on the
// indicator title then builds its menu without it.
TEST_F(CenterFixture, FreedMenuAndListSourceAreForgotten) {
  Grid->IndicatorTitle()->SetTitleButton(true);
  Grid->IndicatorTitle()->SetUseGlobalMenu(false);
  TColumnDropDownBoxEh* box = Grid->Columns()->Item(1)->DropDownBox();
  for (bool owned : {false, true}) {
    SCOPED_TRACE(owned ? "owned by another form" : "owned by nobody");
    std::unique_ptr<TForm> other(owned ? new TForm(nullptr) : nullptr);
    auto* menu = new TPopupMenu(other.get());
    auto* item = new TMenuItem(menu);
    item->SetCaption("刷新");
    menu->Items()->Add(item);
    auto* list = new TDataSource(other.get());
    list->SetDataSet(&Data);
    Grid->IndicatorTitle()->SetDropdownMenu(menu);
    box->SetListSource(list);
    ASSERT_EQ(box->ListSource(), list);
    if (owned) {
      other.reset();
    } else {
      delete menu;
      delete list;
    }
    EXPECT_EQ(box->ListSource(), nullptr);
    ASSERT_EQ(Grid->IndicatorTitle()->DropdownMenu(), nullptr);
    TRect r = Grid->CellClientRect(0, 0);
    LPARAM at = MAKELPARAM(r.Left + 3, r.Top + 4);
    PostMessageW(Grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(Grid->Handle(), WM_LBUTTONUP, 0, at);
    PumpMessages();
    EXPECT_EQ(Grid->GridEhState(), 0);
    EXPECT_FALSE(Grid->IndicatorTitle()->Pressed());
  }
}

}   // namespace
