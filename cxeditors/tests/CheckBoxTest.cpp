// The check box editor: states and value lists, toggling by mouse and
// keyboard, grayed shown for Null, the data-aware check box on a flag field.
#include <memory>

#include "ActnList.h"
#include "DBActns.h"
#include "FormFile.h"
#include "Forms.h"
#include "Messages.h"
#include "MemDataSet.h"
#include "StdCtrls.h"
#include "TestWindows.h"
#include "cxDBEdit.h"
#include "gtest.h"

namespace {
// Checks TcxCheckBox from its value mapping up to its painted window, then the data-bound box and
// the filter helper that offers its two texts in a combo box. The fixture shows one box and counts
// its OnClick and OnChange events; the other tests build their own form, or use a bare properties
// object where no window is needed. Mouse and key input is mostly posted, so messages must be
// pumped before a state, field or pixel is read.
struct CheckBoxFixture : ::testing::Test {
  std::unique_ptr<TForm> Form;
  TcxCheckBox* Box = nullptr;
  TEdit* Other = nullptr;
  Integer Clicks = 0, Changes = 0;
  void SetUp() override {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(80, 80, 300, 140);
    Box = new TcxCheckBox(Form.get());
    Box->SetBounds(10, 10, 160, 21);
    Box->SetCaption("退货标记");
    Box->SetParent(Form.get());
    Box->OnClick = [this](TObject*) { ++Clicks; };
    Box->Properties()->OnChange = [this](TObject*) { ++Changes; };
    Other = new TEdit(Form.get());
    Other->SetBounds(10, 60, 100, 22);
    Other->SetParent(Form.get());
    Form->Show();
    PumpMessages(1);
  }
  void TearDown() override { Form.reset(); }
  void ClickBox() {
    HWND w = Box->Handle();
    // The messages are posted, so nothing has toggled until the pump below. The point (8, 10) lies
    // inside the 160 by 21 box.
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 10));
    PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(8, 10));
    PumpMessages(2);
  }
};
}  // namespace

TEST_F(CheckBoxFixture, StartsUncheckedAndTogglesInOrder) {
  EXPECT_EQ(Box->State(), cbsUnchecked);
  EXPECT_TRUE(VarIsType(Box->EditValue(), varBoolean));
  struct Case {
    bool AllowGrayed;
    TcxCheckBoxState From, To;
  };
  // Without AllowGrayed a toggle swaps checked and unchecked, and a grayed box becomes checked.
  // With it the cycle is unchecked, grayed, checked and back to unchecked.
  const Case cases[] = {
      {false, cbsUnchecked, cbsChecked}, {false, cbsChecked, cbsUnchecked}, {false, cbsGrayed, cbsChecked},
      {true, cbsUnchecked, cbsGrayed},   {true, cbsGrayed, cbsChecked},     {true, cbsChecked, cbsUnchecked},
  };
  for (const Case& c : cases) {
    Box->Properties()->SetAllowGrayed(c.AllowGrayed);
    // The program may set cbsGrayed even while AllowGrayed is off; the third row depends on that.
    Box->SetState(c.From);
    Box->Toggle();
    EXPECT_EQ(Box->State(), c.To) << c.AllowGrayed << " " << c.From;
  }
}

TEST_F(CheckBoxFixture, MouseAndSpaceToggleOnceWithEvents) {
  ClickBox();
  EXPECT_TRUE(Box->Checked());
  // One press and release must count once in each counter, although OnClick belongs to the box and
  // OnChange to its properties.
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(Changes, 1);
  WriteWindowPng(Box, "cxCheckBox_checked");
  // Space: pressed on key down, toggled on key up.
  Box->SetFocus();
  PumpMessages(1);
  PostMessageW(Box->Handle(), WM_KEYDOWN, VK_SPACE, 1);
  PumpMessages(1);
  EXPECT_TRUE(Box->SpacePressed());
  // Still checked from the mouse click: the key press alone must not change the state.
  EXPECT_TRUE(Box->Checked());
  // A real space key also produces a character between down and up; it must not add a second
  // toggle.
  PostMessageW(Box->Handle(), WM_CHAR, ' ', 1);
  // The high bits of lParam mark the key as previously down and now released, as in a real key-up
  // message.
  PostMessageW(Box->Handle(), WM_KEYUP, VK_SPACE, LPARAM(0xC0000001));
  PumpMessages(2);
  EXPECT_FALSE(Box->Checked());
  EXPECT_EQ(Clicks, 2);
  WriteWindowPng(Box, "cxCheckBox_focused_unchecked");
  // A release outside the box does not toggle.
  HWND w = Box->Handle();
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 10));
  // At x = 400 the release is well past the box's width of 160, so the press is abandoned.
  PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(400, 10));
  PumpMessages(2);
  EXPECT_FALSE(Box->Checked());
  // Setting the state from the program fires no click.
  Box->SetState(cbsGrayed);
  PumpMessages(2);
  WriteWindowPng(Box, "cxCheckBox_grayed");
}

TEST_F(CheckBoxFixture, PaintsInEachLook) {
  struct Case {
    TcxLookAndFeelKind Kind;
    bool Native;
    const char* Name;
  };
  // The last row keeps lfStandard and turns on the native style, so the two settings are tried
  // together as well.
  const Case cases[] = {{lfStandard, false, "standard"}, {lfFlat, false, "flat"}, {lfUltraFlat, false, "ultraflat"},
                        {lfOffice11, false, "office11"}, {lfStandard, true, "native"}};
  Box->SetState(cbsChecked);
  for (const Case& c : cases) {
    Box->Style()->LookAndFeel()->SetKind(c.Kind);
    Box->Style()->LookAndFeel()->SetNativeStyle(c.Native);
    // The repaint has to happen before the picture is written and the pixels are read.
    PumpMessages(2);
    WriteWindowPng(Box, std::string("cxCheckBox_") + c.Name);
    // The caption is drawn right of the check.
    bool ink = false;
    // The scan starts at x = 24 to stay clear of the check mark and stops at the first pure black
    // pixel.
    for (Integer x = 24; x < 70 && !ink; ++x)
      for (Integer y = 4; y < 17 && !ink; ++y) ink = ClientPixel(Box, x, y) == RGB(0, 0, 0);
    EXPECT_TRUE(ink) << c.Name;
  }
}

TEST(CheckBoxValues, ValueListsAndGrayedForOtherValues) {
  TcxCheckBoxProperties p;
  // Defaults: True, False and Null; anything else is grayed.
  EXPECT_EQ(p.StateOfValue(Variant(true)), cbsChecked);
  EXPECT_EQ(p.StateOfValue(Variant(false)), cbsUnchecked);
  EXPECT_EQ(p.StateOfValue(Null()), cbsGrayed);
  // A number is not converted to a truth value: 5 matches none of the three values, so it is
  // grayed rather than checked.
  EXPECT_EQ(p.StateOfValue(Variant(5)), cbsGrayed);
  EXPECT_EQ(p.GetDisplayText(Variant(true)), "True");
  EXPECT_EQ(p.GetDisplayText(Variant(false)), "False");
  EXPECT_EQ(p.GetDisplayText(Null()), "");
  p.SetValueChecked(Variant("Y"));
  p.SetValueUnchecked(Variant("N"));
  EXPECT_EQ(p.StateOfValue(Variant("Y")), cbsChecked);
  EXPECT_EQ(p.StateOfValue(Variant("N")), cbsUnchecked);
  EXPECT_EQ(p.StateOfValue(Variant("X")), cbsGrayed);
  Variant x("X");
  // "X" can be shown, as grayed, but it is refused as an edit value because it is in none of the
  // lists.
  EXPECT_FALSE(p.AcceptsEditValue(x, false));
  Variant y("Y");
  EXPECT_TRUE(p.AcceptsEditValue(y, false));
  // Null or a value used by another state is ignored.
  p.SetValueChecked(Null());
  p.SetValueChecked(Variant("N"));
  EXPECT_EQ(VarToStr(p.ValueChecked()), "Y");
  // "Y" already means checked, so the grayed value stays Null; the unused "?" below is taken.
  p.SetValueGrayed(Variant("Y"));
  EXPECT_TRUE(p.ValueGrayed().IsNull());
  p.SetValueGrayed(Variant("?"));
  EXPECT_EQ(VarToStr(p.ValueGrayed()), "?");
  // Assign copies the three values only as a usable set.
  TcxCheckBoxProperties q;
  q.Assign(&p);
  EXPECT_EQ(VarToStr(q.ValueChecked()), "Y");
  EXPECT_EQ(VarToStr(q.ValueUnchecked()), "N");
  // Integer flags: 1 and 0.
  TcxCheckBoxProperties flags;
  flags.SetValueChecked(Variant(1));
  flags.SetValueUnchecked(Variant(0));
  EXPECT_EQ(flags.StateOfValue(Variant(1)), cbsChecked);
  // Values are compared by content, not by variant type: an Int64 zero matches the Integer zero
  // set above.
  EXPECT_EQ(flags.StateOfValue(Variant(Int64(0))), cbsUnchecked);
}

TEST(CheckBoxValues, FormFileValuesAndState) {
  TForm form(nullptr);
  // A has no State line and must still end up with its own unchecked value "N". B sets its state
  // after its value lines, and its edit value must be "Y" rather than True.
  ReadComponentFromText(
      "object F: TForm\n"
      "  object A: TcxCheckBox\n"
      "    Caption = '&Yes'\n"
      "    Properties.ValueChecked = 'Y'\n"
      "    Properties.ValueUnchecked = 'N'\n"
      "  end\n"
      "  object B: TcxCheckBox\n"
      "    Properties.ValueChecked = 'Y'\n"
      "    Properties.ValueUnchecked = 'N'\n"
      "    State = cbsChecked\n"
      "  end\n"
      "end\n",
      &form);
  auto* a = dynamic_cast<TcxCheckBox*>(form.FindComponent("A"));
  auto* b = dynamic_cast<TcxCheckBox*>(form.FindComponent("B"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->State(), cbsUnchecked);
  EXPECT_EQ(VarToStr(a->EditValue()), "N");
  EXPECT_EQ(VarToStr(b->EditValue()), "Y");
  // The caption's accelerator toggles.
  form.Show();
  PumpMessages(1);
  // The ampersand in '&Yes' makes Y the accelerator. The message goes straight to the box, which
  // was unchecked until now.
  a->Perform(CM_DIALOGCHAR, 'Y', 0);
  EXPECT_EQ(a->State(), cbsChecked);
}

TEST(CheckBoxValues, ActionCheckedSetsTheBoxWithoutAClick) {
  TForm form(nullptr);
  TAction action(&form);
  action.SetCaption("含税");
  action.OnExecute = [](TObject*) {};
  auto* box = new TcxCheckBox(&form);
  box->SetParent(&form);
  Integer clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  // Linking the action also hands its caption to the box, which had none of its own.
  box->SetAction(&action);
  EXPECT_EQ(box->Caption(), "含税");
  action.SetChecked(true);
  EXPECT_TRUE(box->Checked());
  action.SetChecked(false);
  EXPECT_FALSE(box->Checked());
  // Both changes came through the action, so the user's click handler must not have run.
  EXPECT_EQ(clicks, 0);
}

TEST(DBCheckBox, NullFlagShowsGrayedAndAClickChecksIt) {
  auto data = std::make_unique<TMemDataSet>(nullptr);
  data->FieldDefs().Add("O_ID", ftInteger);
  data->FieldDefs().Add("O_IsBack", ftBoolean);
  data->CreateDataSet();
  // The first record never sets O_IsBack, which leaves it Null; the second stores true.
  data->Append();
  data->FieldByName("O_ID")->SetAsInteger(1);
  data->Post();
  data->Append();
  data->FieldByName("O_ID")->SetAsInteger(2);
  data->FieldByName("O_IsBack")->SetAsBoolean(true);
  data->Post();
  data->First();
  // Locals are destroyed in reverse order, so the form and its box go first, while the source and
  // dataset they are bound to still exist. Keep this order of declarations.
  TDataSource src;
  src.SetDataSet(data.get());
  TForm form(nullptr);
  form.SetBounds(80, 80, 300, 140);
  auto* box = new TcxDBCheckBox(&form);
  box->SetBounds(10, 10, 120, 21);
  box->SetCaption("退货标记");
  box->SetTabStop(false);
  box->SetTransparent(true);
  box->SetParent(&form);
  box->DataBinding()->SetDataSource(&src);
  box->DataBinding()->SetDataField("O_IsBack");
  auto* other = new TEdit(&form);
  other->SetBounds(10, 60, 100, 22);
  other->SetParent(&form);
  form.Show();
  PumpMessages(1);
  EXPECT_EQ(box->State(), cbsGrayed);
  WriteWindowPng(box, "cxDBCheckBox_null");
  // The click checks it, puts the dataset into edit mode and the value is
  // written when the box is left.
  HWND w = box->Handle();
  // The handle in w is used again until the end of the test, so nothing in between may recreate
  // the box's window.
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 10));
  PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(8, 10));
  PumpMessages(2);
  EXPECT_EQ(box->State(), cbsChecked);
  // The click alone only starts the edit; moving the focus to the other control is what stores the
  // value.
  EXPECT_EQ(data->State(), dsEdit);
  other->SetFocus();
  PumpMessages(1);
  EXPECT_TRUE(data->FieldByName("O_IsBack")->AsBoolean());
  data->Post();
  // The next record shows its own value.
  data->Next();
  EXPECT_EQ(box->State(), cbsChecked);
  // With ImmediatePost the toggle writes at once.
  box->Properties()->SetImmediatePost(true);
  // The focus stays on the box from here on, so the write checked below cannot come from leaving
  // it.
  box->SetFocus();
  PumpMessages(1);
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 10));
  PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(8, 10));
  PumpMessages(2);
  EXPECT_FALSE(data->FieldByName("O_IsBack")->AsBoolean());
  // Checked apart from AsBoolean so that false has to be a stored value and not just an empty
  // field.
  EXPECT_FALSE(data->FieldByName("O_IsBack")->IsNull());
  // Ends the edit, so that dsBrowse further down shows that the refused click did not start a new
  // one.
  data->Post();
  // A read-only field refuses the toggle.
  data->FieldByName("O_IsBack")->SetReadOnly(true);
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 10));
  PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(8, 10));
  PumpMessages(2);
  EXPECT_EQ(box->State(), cbsUnchecked);
  EXPECT_EQ(data->State(), dsBrowse);
  // The class library's data-link query.
  EXPECT_EQ(reinterpret_cast<TDataLink*>(box->Perform(CM_GETDATALINK, 0, 0)), box->DataBinding()->DataLink());
}

TEST(CheckBoxFilter, FixedListOfTheTwoTexts) {
  TcxCheckBoxProperties source;
  source.SetValueChecked(Variant("Y"));
  source.SetValueUnchecked(Variant("N"));
  source.SetDisplayChecked("是");
  source.SetDisplayUnchecked("否");
  // The helper is looked up by its class and works on whatever properties it is given, so no check
  // box is needed here.
  const TcxCustomFilterEditHelper* helper = cxFilterEditHelper(TcxFilterCheckBoxHelper::StaticClass());
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->GetAllowedOperators(&source, nullptr, false), 1542u);
  EXPECT_TRUE(helper->CompareByDisplayText());
  TForm form(nullptr);
  auto* combo = new TcxComboBox(&form);
  combo->SetParent(&form);
  // Fills the combo box from the display texts of the source, the checked one first.
  helper->InitFilterProperties(combo->Properties(), &source, false);
  ASSERT_EQ(combo->Properties()->Items()->Count(), 2);
  EXPECT_EQ(combo->Properties()->Items()->Strings(0), "是");
  EXPECT_EQ(combo->Properties()->Items()->Strings(1), "否");
  Variant v;
  String text;
  // A round trip: writing "N" selects its display text in the combo box, and reading turns that
  // text back into the stored value.
  helper->WriteFilterValue(combo, &source, Variant("N"));
  helper->ReadFilterValue(combo, &source, v, text);
  EXPECT_EQ(VarToStr(v), "N");
  EXPECT_EQ(text, "否");
  // v and text still hold "N" and its text from the last read, so Null has to overwrite both.
  helper->WriteFilterValue(combo, &source, Null());
  helper->ReadFilterValue(combo, &source, v, text);
  EXPECT_TRUE(v.IsNull());
  EXPECT_EQ(text, "");
}

// A check box has no inner control: a dataset action offered to it goes
// through the container to its data binding and acts on its dataset, also
// when run by the action itself with the box focused.
TEST(DBCheckBox, DataSetActionsReachTheBoundDataSet) {
  auto data = std::make_unique<TMemDataSet>(nullptr);
  data->FieldDefs().Add("O_ID", ftInteger);
  data->FieldDefs().Add("O_IsBack", ftBoolean);
  data->CreateDataSet();
  // Three records with O_ID 1 to 3; only the second has its flag set, so the box's state shows
  // when the dataset has moved there.
  for (Integer i = 1; i <= 3; ++i) data->AppendRecord({Variant(i), Variant(i == 2)});
  data->First();
  TDataSource src;
  src.SetDataSet(data.get());
  TForm form(nullptr);
  form.SetBounds(80, 80, 300, 140);
  auto* box = new TcxDBCheckBox(&form);
  box->SetBounds(10, 10, 120, 21);
  box->SetParent(&form);
  // The action gets no data source of its own, so the dataset it moves has to come from the box.
  TDataSetNext next(nullptr);
  EXPECT_FALSE(static_cast<TControl*>(box)->ExecuteAction(&next));   // unbound: not its action
  box->DataBinding()->SetDataSource(&src);
  box->DataBinding()->SetDataField("O_IsBack");
  form.Show();
  box->SetFocus();
  PumpMessages(1);
  EXPECT_TRUE(static_cast<TControl*>(box)->ExecuteAction(&next));
  EXPECT_EQ(data->FieldByName("O_ID")->AsInteger(), 2);
  PumpMessages(1);
  // Record 2 is the flagged one, so the box has followed the move.
  EXPECT_EQ(box->State(), cbsChecked);
  // No target is passed this time: the action has to find the focused box itself.
  next.Execute();
  EXPECT_EQ(data->FieldByName("O_ID")->AsInteger(), 3);
  // Past the last record the action is disabled.
  EXPECT_TRUE(static_cast<TControl*>(box)->ExecuteAction(&next));
  // Standing on record 3 is not yet the end. The dataset reports it only after a move past the
  // last record was tried, which is why the action runs once more before this update.
  EXPECT_TRUE(static_cast<TControl*>(box)->UpdateAction(&next));
  EXPECT_FALSE(next.Enabled());
  box->DataBinding()->SetDataSource(nullptr);
}
