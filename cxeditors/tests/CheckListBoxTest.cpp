// The check list box: the check-states formats, items checked by mouse and
// keyboard, and the users window's permission string over a real SQLite
// table.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ADODB.h"
#include "DBActns.h"
#include "Forms.h"
#include "MemDataSet.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "TestWindows.h"
#include "cxDBCheckListBox.h"
#include "gtest.h"

namespace {

// Gives the format functions the count and captions they need without a window. GetCaption doesn't
// check its index, so callers must stay below GetCount.
struct TTestItems : IcxCheckStateItems {
  std::vector<String> Captions;
  Integer GetCount() override { return Integer(Captions.size()); }
  String GetCaption(Integer AIndex) override { return Captions[size_t(AIndex)]; }
};

// Writes each state as its ordinal digit: 0 unchecked, 1 checked, 2 grayed. A failed comparison
// then prints as readable text such as "0120". It is the inverse of States.
String StatesText(const TcxCheckStates& S) {
  String t;
  for (TcxCheckBoxState s : S) t += char('0' + Integer(s));
  return t;
}

// Each character becomes one state without a range check, so the text may hold only 0, 1 and 2. An
// empty text gives an empty list.
TcxCheckStates States(const char* AText) {
  TcxCheckStates s;
  for (const char* p = AText; *p; ++p) s.push_back(TcxCheckBoxState(*p - '0'));
  return s;
}

// The position in this array is both the item index and the character position in a
// cvfStatesString value, so reordering or resizing it changes what the expected strings below
// mean.
const char* const Operations[] = {"客户资料", "产品资料", "销售订单", "报价单", "统计报表", "用户管理"};

// P is in client coordinates of AControl itself, so a point taken from the inner list has to go to
// the inner list and not to the box around it. A double click is an ordinary press and release
// followed by the double-click message and a second release, the order in which Windows delivers
// them.
void Click(TWinControl* AControl, TPoint P, bool ADouble = false) {
  HWND w = AControl->Handle();
  LPARAM at = MAKELPARAM(P.X, P.Y);
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(w, WM_LBUTTONUP, 0, at);
  if (ADouble) {
    PostMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(w, WM_LBUTTONUP, 0, at);
  }
  // Posted messages wait in the queue. Without pumping, the caller's next expectation would look
  // at the state before the click.
  PumpMessages(2);
}

TPoint CenterOf(const TRect& R) { return TPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); }

}  // namespace

// Each case goes both ways: states to value, then the value back to the same states, so a format
// that writes something it can't read itself fails here.
TEST(CheckStatesFormats, WriteAndRead) {
  TTestItems items;
  items.Captions = {"ab", "c", "d", "e"};
  struct Case {
    TcxCheckStatesValueFormat Format;
    const char* States;
    const char* Text;
  };
  // Grayed entries come before the ';' and checked ones after it. "1010" has none grayed, hence
  // the leading ';' in ";0,2", and "0201" gives "1;3". Captions carry their length in front:
  // "1200" has item 1 grayed and item 0 checked, which gives "1:c;2:ab". With everything unchecked
  // even the ';' is left out.
  const Case cases[] = {
      {cvfStatesString, "0120", "0120"},
      {cvfIndices, "1010", ";0,2"},
      {cvfIndices, "0201", "1;3"},
      {cvfIndices, "0000", ""},
      {cvfCaptions, "1200", "1:c;2:ab"},
      {cvfCaptions, "0000", ""},
  };
  for (const Case& c : cases) {
    Variant v;
    cxCheckStatesToEditValue(States(c.States), &items, c.Format, v);
    EXPECT_EQ(VarToStr(v), c.Text) << c.States;
    TcxCheckStates back;
    EXPECT_TRUE(cxEditValueToCheckStates(v, &items, c.Format, back)) << c.Text;
    EXPECT_EQ(StatesText(back), c.States) << c.Text;
  }
  // Integers: one bit per checked item, grayed counts as unchecked.
  Variant v;
  // Items 0 and 3 are checked, so the value is 1 + 8 = 9. The grayed item 2 would have added 4.
  cxCheckStatesToEditValue(States("1021"), &items, cvfInteger, v);
  EXPECT_EQ(v.AsInt64(), 9);
}

// A value that can't be read yields false and all items unchecked, never a partly read result:
// "013" starts with two good characters and still ends as "000".
TEST(CheckStatesFormats, ReadingShortLongAndBadValues) {
  TTestItems items;
  items.Captions = {"a", "b", "c"};
  struct Case {
    TcxCheckStatesValueFormat Format;
    Variant Value;
    bool Ok;
    const char* States;
  };
  // In "1:B;1:c" the first entry has length 1 and matches item 1 as grayed, the second matches
  // item 2 as checked, which gives "021". "5:ab" announces five characters where only two follow.
  // Null and the empty string are valid and mean that nothing is checked.
  const Case cases[] = {
      {cvfStatesString, Variant("1"), true, "100"},      // missing characters: unchecked
      {cvfStatesString, Variant("01211"), true, "012"},  // extra characters ignored
      {cvfStatesString, Variant("013"), false, "000"},   // a bad character fails
      {cvfStatesString, Null(), true, "000"},
      {cvfIndices, Variant("0,5"), false, "000"},        // index beyond the items
      {cvfIndices, Variant("0;1;2"), false, "000"},      // a second ';'
      {cvfIndices, Variant("99999999999"), false, "000"},
      {cvfCaptions, Variant("1:x"), false, "000"},       // an entry left over
      {cvfCaptions, Variant("1:B;1:c"), true, "021"},    // captions ignore case
      {cvfCaptions, Variant("5:ab"), false, "000"},      // cannot be read to the end
      {cvfInteger, Variant("5"), true, "101"},
      {cvfInteger, Variant("5x"), false, "000"},
      {cvfInteger, Variant(Int64(2)), true, "010"},
      {cvfInteger, Variant(String()), true, "000"},
  };
  for (const Case& c : cases) {
    // The list starts empty, so "000" after a failure also shows that the reader sized it to the
    // three items.
    TcxCheckStates s;
    EXPECT_EQ(cxEditValueToCheckStates(c.Value, &items, c.Format, s), c.Ok) << VarToStrDef(c.Value, "Null");
    EXPECT_EQ(StatesText(s), c.States) << VarToStrDef(c.Value, "Null");
  }
  // Only the first 64 items take part in the integer format.
  TTestItems many;
  for (int i = 0; i < 70; ++i) many.Captions.push_back(IntToStr(i));
  TcxCheckStates s(70, cbsUnchecked);
  // Bit 65 doesn't exist in a 64-bit value. A shift count taken modulo 64 would set bit 1 and give
  // 2 instead of the expected 0.
  s[65] = cbsChecked;
  Variant v;
  cxCheckStatesToEditValue(s, &many, cvfInteger, v);
  EXPECT_EQ(v.AsInt64(), 0);
}

// With six images each button state has a block of three, indexed by check state: normal checked
// is 0 + 1 = 1, pressed grayed is 3 + 2 = 5.
TEST(CheckGlyphs, ImageIndexes) {
  EXPECT_EQ(cxCheckGlyphImageIndex(cbsChecked, cxcbsNormal, false, 6), 1);
  EXPECT_EQ(cxCheckGlyphImageIndex(cbsGrayed, cxcbsPressed, false, 6), 5);
  // Four images without grayed: two per button state; pressed grayed wraps.
  EXPECT_EQ(cxCheckGlyphImageIndex(cbsGrayed, cxcbsPressed, false, 4), 0);
  // The pressed block starts at 2 here, so checked is 2 + 1 = 3, the last image. Grayed would be 2
  // + 2 = 4, which is one too far and wraps to 0.
  EXPECT_EQ(cxCheckGlyphImageIndex(cbsChecked, cxcbsPressed, false, 4), 3);
}

// ---------------------------------------------------------------------------
// The control

namespace {
// Shows a form with a six-item list for the tests below. The form owns the controls, so Box and
// Other are plain pointers that must not be used once TearDown has reset Form.
struct CheckListFixture : ::testing::Test {
  std::unique_ptr<TForm> Form;
  TcxCheckListBox* Box = nullptr;
  TEdit* Other = nullptr;
  // One entry for each OnClickCheck call, as "index:old>new". Item 4 going from unchecked to
  // checked is "4:0>1".
  std::vector<String> Clicks;
  void SetUp() override {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(60, 60, 420, 260);
    Box = new TcxCheckListBox(Form.get());
    Box->SetBounds(10, 10, 240, 150);
    Box->SetParent(Form.get());
    for (const char* op : Operations) Box->Items()->Add()->SetText(op);
    Box->OnClickCheck() = [this](TObject*, Integer I, TcxCheckBoxState P, TcxCheckBoxState N) {
      Clicks.push_back(IntToStr(I) + ":" + IntToStr(Integer(P)) + ">" + IntToStr(Integer(N)));
    };
    Other = new TEdit(Form.get());
    Other->SetBounds(10, 180, 100, 22);
    Other->SetParent(Form.get());
    // The helpers below ask the inner list for its rectangles, so the window has to be shown and
    // its messages handled before a test takes a point from them.
    Form->Show();
    PumpMessages(1);
  }
  void TearDown() override { Form.reset(); }
  TPoint CheckCenter(Integer I) { return CenterOf(Box->InnerCheckListBox()->CheckRect(I)); }
  // Ten pixels in from the right end of the row, at half its height: inside the item but away from
  // its check.
  TPoint TextPoint(Integer I) {
    TRect r = Box->InnerCheckListBox()->ItemRect(I);
    return TPoint(r.Right - 10, (r.Top + r.Bottom) / 2);
  }
};
}  // namespace

// The steps build on each other: the value goes from "101" to "101010" to "111010", and the item
// selected by the text click is the one that Space toggles later.
TEST_F(CheckListFixture, MouseAndKeyboardCheckItems) {
  Box->SetEditValueFormat(cvfStatesString);
  // Three characters for six items: the other three count as unchecked. The first toggle writes
  // the value anew with one character for each item.
  Box->SetEditValue(Variant("101"));
  EXPECT_TRUE(Box->Items()->Items(0)->Checked());
  EXPECT_FALSE(Box->Items()->Items(1)->Checked());
  EXPECT_TRUE(Box->Items()->Items(2)->Checked());
  // A click on the check toggles; a click on the text only selects.
  Click(Box->InnerCheckListBox(), CheckCenter(4));
  EXPECT_TRUE(Box->Items()->Items(4)->Checked());
  EXPECT_EQ(VarToStr(Box->EditValue()), "101010");
  Click(Box->InnerCheckListBox(), TextPoint(1));
  EXPECT_EQ(Box->ItemIndex(), 1);
  EXPECT_FALSE(Box->Items()->Items(1)->Checked());
  // Space toggles the selected item.
  PostMessageW(Box->InnerCheckListBox()->Handle(), WM_CHAR, ' ', 1);
  PumpMessages(2);
  EXPECT_EQ(VarToStr(Box->EditValue()), "111010");
  // Only the two toggles are reported. Neither setting the edit value nor the click that merely
  // selected item 1 raised the event.
  EXPECT_EQ(Clicks, (std::vector<String>{"4:0>1", "1:0>1"}));
  // A press that leaves the check before the release does not toggle.
  HWND w = Box->InnerCheckListBox()->Handle();
  TPoint p = CheckCenter(5);
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.X, p.Y));
  // The press is handled on its own, because PressedCheckIndex can only be seen while the button
  // is still down.
  PumpMessages(1);
  EXPECT_EQ(Box->InnerCheckListBox()->PressedCheckIndex(), 5);
  // The release point lies in the same row as the press, so this shows that staying on the item
  // isn't enough; the pointer has to be over the check.
  TPoint off = TextPoint(5);
  PostMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(off.X, off.Y));
  PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(off.X, off.Y));
  PumpMessages(2);
  EXPECT_FALSE(Box->Items()->Items(5)->Checked());
  // Disabled items stay as they are.
  Box->Items()->Items(3)->SetEnabled(false);
  Click(Box->InnerCheckListBox(), CheckCenter(3));
  EXPECT_FALSE(Box->Items()->Items(3)->Checked());
  WriteWindowPng(Box, "cxCheckListBox_items");
}

// The same item is double-clicked twice. With toggling allowed it ends up checked, so one double
// click counts as one toggle; two toggles would have left it unchecked.
TEST_F(CheckListFixture, DoubleClickOnTextTogglesOnlyWhenAllowed) {
  Box->SetAllowDblClickToggle(false);
  Click(Box->InnerCheckListBox(), TextPoint(2), true);
  EXPECT_FALSE(Box->Items()->Items(2)->Checked());
  Box->SetAllowDblClickToggle(true);
  Click(Box->InnerCheckListBox(), TextPoint(2), true);
  EXPECT_TRUE(Box->Items()->Items(2)->Checked());
}

// Runs on the default format first and then switches, because the format decides whether grayed
// takes part in toggling even with AllowGrayed on.
TEST_F(CheckListFixture, GrayedStatesAndTheIntegerFormat) {
  Box->SetAllowGrayed(true);
  // The integer format knows no grayed state: toggling goes straight on.
  Box->ToggleItem(0);
  EXPECT_EQ(Box->Items()->Items(0)->State(), cbsChecked);
  // No format has been set yet, so this also pins the default: an integer with bit 0 for item 0.
  EXPECT_EQ(Box->EditValue().AsInt64(), 1);
  Box->SetEditValueFormat(cvfStatesString);
  // With a format that can store grayed, the order is unchecked, grayed, checked. Item 1 therefore
  // needs two toggles to become checked.
  Box->ToggleItem(1);
  EXPECT_EQ(Box->Items()->Items(1)->State(), cbsGrayed);
  Box->ToggleItem(1);
  EXPECT_EQ(Box->Items()->Items(1)->State(), cbsChecked);
  // One toggle only, so item 2 stops at grayed and shows as the 2 in "112000".
  Box->ToggleItem(2);
  EXPECT_EQ(VarToStr(Box->EditValue()), "112000");
  // Back to integers: the grayed item becomes unchecked.
  Box->SetEditValueFormat(cvfInteger);
  EXPECT_EQ(Box->Items()->Items(2)->State(), cbsUnchecked);
  // Items 0 and 1 remain checked: 1 + 2 = 3.
  EXPECT_EQ(Box->EditValue().AsInt64(), 3);
}

// Text counts as numeric only if all of it reads as a number, so "1.5" passes and "101x" fails.
// Null is accepted with the second argument true, while an empty string is refused with it false.
TEST_F(CheckListFixture, NumericEditValues) {
  EXPECT_TRUE(Box->IsNumericEditValue(Variant(Int64(5)), false));
  EXPECT_TRUE(Box->IsNumericEditValue(Variant("12"), false));
  EXPECT_TRUE(Box->IsNumericEditValue(Variant("1.5"), false));
  EXPECT_FALSE(Box->IsNumericEditValue(Variant("101x"), false));
  EXPECT_TRUE(Box->IsNumericEditValue(Null(), true));
  EXPECT_FALSE(Box->IsNumericEditValue(Variant(String()), false));
}

TEST_F(CheckListFixture, IntegralHeightFitsWholeRows) {
  Integer row = Box->InnerCheckListBox()->CalcItemHeight();
  Integer rows4 = Box->CalcHeightForRows(4);
  // Half a row too much. Turning IntegralHeight on has to cut the box back to four rows, not
  // stretch it to five.
  Box->SetHeight(rows4 + row / 2);
  Box->SetIntegralHeight(true);
  EXPECT_EQ(Box->Height(), rows4);
  // Exactly five rows, a height that already fits and so must stay untouched.
  Box->SetHeight(rows4 + row);
  EXPECT_EQ(Box->Height(), rows4 + row);
  // Aligned to the whole client the height is the parent's to give.
  Box->SetIntegralHeight(false);
  // IntegralHeight is off while the alignment changes. Turning it on again afterwards must not
  // shrink a box whose height comes from alClient.
  Box->SetAlign(alClient);
  Box->SetIntegralHeight(true);
  EXPECT_EQ(Box->Height(), Form->ClientHeight());
}

TEST_F(CheckListFixture, ItemTextsAndSorting) {
  TcxCheckListBoxItem* item = Box->Items()->Items(0);
  // This is the caption the item already has. Setting it again must leave the inner list's string
  // intact.
  item->SetText("客户资料");
  EXPECT_EQ(Box->InnerCheckListBox()->Items()->Strings(0), "客户资料");
  item->SetText("Zeta");
  EXPECT_EQ(Box->InnerCheckListBox()->Items()->Strings(0), "Zeta");
  const char* latin[] = {"Zeta", "alpha", "delta", "beta", "omega", "gamma"};
  // Starts at 1 because item 0 was renamed to "Zeta" above; latin[0] only keeps the indexes in
  // step.
  for (Integer i = 1; i < 6; ++i) Box->Items()->Items(i)->SetText(latin[i]);
  // Sorting ignores case: alpha, beta, delta, gamma, omega, Zeta. Ordered by character code, the
  // capital Z would come first.
  Box->SetSorted(true);
  EXPECT_EQ(Box->Items()->Items(0)->Text(), "alpha");
  // Renaming while sorted moves the item.
  Box->Items()->Items(0)->SetText("zz");
  // The order is now beta, delta, gamma, omega, Zeta, zz. The items and the strings of the inner
  // list are kept separately, so both are checked for the move.
  EXPECT_EQ(Box->Items()->Items(Box->Items()->Count() - 1)->Text(), "zz");
  EXPECT_EQ(Box->InnerCheckListBox()->Items()->Strings(Box->Items()->Count() - 1), "zz");
  // The search ignores case as well and finds "Zeta" at 6 - 2 = 4, right before "zz".
  EXPECT_EQ(Box->Items()->IndexOfText("ZETA"), Box->Items()->Count() - 2);
}

// ---------------------------------------------------------------------------
// The users window's permissions over SQLite

namespace {
// Creates the database anew for each run and returns its path. The directory comes from TMPDIR, or
// is /tmp when that variable is unset or empty.
std::string FreshUsers(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovani-cxeditors-tests";
  ::mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name;
  // A file left from an earlier run would make CREATE TABLE fail and keep its old rows. If there
  // is none, remove merely returns an error that doesn't matter.
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // The two users cover the two uneven cases: a string shorter than the list of operations, and no
  // string at all.
  sqlite3_exec(db,
               "CREATE TABLE Users (U_ID INTEGER PRIMARY KEY, U_Name TEXT(20), U_P TEXT(50));"
               "INSERT INTO Users VALUES (1, '张三', '101');"
               "INSERT INTO Users VALUES (2, '李四', NULL);",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

std::string StoredPermissions(const std::string& path, int id) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT U_P FROM Users WHERE U_ID = ?", -1, &st, nullptr);
  sqlite3_bind_int(st, 1, id);
  std::string s = "<none>";
  // SQLite returns a null pointer for a NULL column, which a std::string can't be built from. The
  // text is copied before finalize, because the pointer belongs to the statement.
  if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
    s = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return s;
}
}  // namespace

// Follows one permission string all the way: table, field, checks, then a click or Space, back
// into the field and, after Post, into the table.
TEST(DBCheckListBoxSqlite, PermissionStringOfTheUsersWindow) {
  std::string path = FreshUsers("users.mdb");
  TADOConnection conn;
  conn.SetLoginPrompt(false);
  conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path);
  conn.Open();
  TADOQuery users;
  users.SetConnection(&conn);
  users.SQL()->SetText("select * from Users order by U_ID");
  users.Open();
  TDataSource ds;
  ds.SetDataSet(&users);
  {
    // The form lives in an inner block, so the bound list is gone before the query and the
    // connection close. The data source and the query are declared outside and outlive it.
    TForm form(nullptr);
    form.SetBounds(40, 40, 640, 200);
    auto* other = new TEdit(&form);
    other->SetBounds(10, 10, 100, 22);
    other->SetParent(&form);
    auto* op = new TcxDBCheckListBox(&form);
    op->SetName("OP");
    op->SetAlign(alBottom);
    op->SetHeight(60);
    op->SetParent(&form);
    op->SetColumns(6);
    // The format decides how the field is understood. As an integer, "101" would be the number one
    // hundred and one, with bits 0, 2, 5 and 6 set, instead of checks on items 0 and 2.
    op->SetEditValueFormat(cvfStatesString);
    op->DataBinding()->SetDataSource(&ds);
    op->DataBinding()->SetDataField("U_P");
    // The window adds one item per operation at run time.
    for (const char* name : Operations) op->GetItems()->Add()->SetText(name);
    form.Show();
    PumpMessages(1);
    // The items were added after binding, yet the value is still the field's own three characters;
    // showing a short string doesn't pad it.
    EXPECT_EQ(VarToStr(op->EditValue()), "101");
    EXPECT_TRUE(op->Items()->Items(0)->Checked());
    EXPECT_TRUE(op->Items()->Items(2)->Checked());
    for (int i : {1, 3, 4, 5}) EXPECT_FALSE(op->Items()->Items(i)->Checked()) << i;
    // Item 4 checked by the mouse, in its own column.
    TcxCustomInnerCheckListBox* list = op->InnerCheckListBox();
    // Six columns put the items side by side, so the click below also tests hit detection beyond
    // the first column.
    EXPECT_GT(list->ItemRect(4).Left, list->ItemRect(0).Left);
    Click(list, CenterOf(list->CheckRect(4)));
    EXPECT_EQ(users.State(), dsEdit);
    // The field is written when the user leaves the list.
    EXPECT_EQ(users.FieldByName("U_P")->AsString(), "101");
    other->SetFocus();
    PumpMessages(1);
    // Written back in full length: the three missing characters are now explicit, with item 4 set.
    EXPECT_EQ(users.FieldByName("U_P")->AsString(), "101010");
    WriteWindowPng(&form, "cxDBCheckListBox_users");
    // Stores the first user's record before the move, so the second user starts from a dataset
    // that isn't being edited.
    users.Post();
    // The next user has no permissions yet: all unchecked; Space checks the
    // selected one and the dataset's post writes it.
    users.Next();
    EXPECT_EQ(VarToStr(op->EditValue()), "");
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(op->Items()->Items(i)->Checked()) << i;
    list->SetFocus();
    // Space works on the selected item, so the selection has to be set first.
    op->SetItemIndex(5);
    PostMessageW(list->Handle(), WM_CHAR, ' ', 1);
    PumpMessages(2);
    EXPECT_EQ(VarToStr(op->EditValue()), "000001");
    // The focus is still in the list, so nothing has written the field by leaving. Post itself has
    // to fetch the pending value from the list.
    users.Post();
    // A read-only list refuses toggling.
    op->SetReadOnly(true);
    Click(list, CenterOf(list->CheckRect(0)));
    EXPECT_FALSE(op->Items()->Items(0)->Checked());
  }
  EXPECT_EQ(StoredPermissions(path, 1), "101010");
  EXPECT_EQ(StoredPermissions(path, 2), "000001");
  users.Close();
  conn.Close();
}

// With the checks hidden the field holds the text of the selected item, and ItemIndex follows that
// text instead of a set of states.
TEST(DBCheckListBox, WithoutChecksItIsAChoiceOfTexts) {
  auto data = std::make_unique<TMemDataSet>(nullptr);
  data->FieldDefs().Add("Kind", ftString, 10);
  data->CreateDataSet();
  data->Append();
  data->FieldByName("Kind")->SetAsString("X");
  data->Post();
  TDataSource ds;
  ds.SetDataSet(data.get());
  TForm form(nullptr);
  auto* box = new TcxDBCheckListBox(&form);
  box->SetParent(&form);
  for (const char* t : {"A", "B", "C"}) box->Items()->Add()->SetText(t);
  box->SetShowChecks(false);
  box->DataBinding()->SetDataSource(&ds);
  box->DataBinding()->SetDataField("Kind");
  form.Show();
  PumpMessages(1);
  EXPECT_EQ(box->ItemIndex(), -1);   // "X" matches no item
  // Three pixels below the top of row 1. No check has to be hit here, since selecting the row is
  // already the choice.
  Click(box->InnerCheckListBox(), TPoint(20, box->InnerCheckListBox()->ItemRect(1).Top + 3));
  EXPECT_EQ(box->ItemIndex(), 1);
  data->Edit();
  box->DataBinding()->UpdateRecord();
  EXPECT_EQ(data->FieldByName("Kind")->AsString(), "B");
  data->Post();
  data->Edit();
  // Written by the program in lower case and still matched to the item "C", so the lookup of the
  // text ignores case.
  data->FieldByName("Kind")->SetAsString("c");
  EXPECT_EQ(box->ItemIndex(), 2);
  data->Cancel();
}

// Rows of their own heights: OnMeasureItem makes each row's height from the
// common one, when the window is made, for items added later and whenever
// the list re-measures; the checks of the taller rows are hit where drawn.
TEST(CheckListBoxMeasure, OnMeasureItemGivesRowsTheirOwnHeights) {
  TForm form(nullptr);
  form.SetBounds(60, 60, 320, 330);
  auto* box = new TcxCheckListBox(&form);
  box->SetBounds(10, 10, 240, 280);
  // Captured by reference, so a new value takes effect the next time the rows are measured and not
  // before.
  Integer extra = 0;
  // Height arrives holding the common row height and leaves as the row's own. Adding to it,
  // instead of assigning, keeps the rows in step with the font.
  box->OnMeasureItem = [&](TWinControl* Control, Integer Index, Integer& Height) {
    EXPECT_EQ(Control, box);
    Height += Index * 8 + extra;
  };
  for (const char* op : Operations) box->Items()->Add()->SetText(op);
  // The parent is set after the handler and the items, so these rows get their heights when the
  // window is made and not as they are added.
  box->SetParent(&form);
  form.Show();
  PumpMessages(1);
  TcxCustomInnerCheckListBox* list = box->InnerCheckListBox();
  const Integer common = list->CalcItemHeight();
  for (Integer i = 0; i < 6; ++i) EXPECT_EQ(list->ItemRect(i).Height(), common + i * 8) << i;

  // Rows 0 to 3 add 0 + 8 + 16 + 24 = 48 pixels above this one. A hit test that assumed equal rows
  // would look for item 4 too far up.
  Click(list, CenterOf(list->CheckRect(4)));
  EXPECT_TRUE(box->Items()->Items(4)->Checked());
  EXPECT_FALSE(box->Items()->Items(3)->Checked());
  WriteWindowPng(box, "cxCheckListBox_measured_rows");

  extra = 3;
  box->SetShowChecks(false);   // re-measures
  // Read again, because the common height needn't be the same once the checks are hidden.
  const Integer plain = list->CalcItemHeight();
  EXPECT_EQ(list->ItemRect(2).Height(), plain + 16 + 3);
  box->Items()->Add()->SetText("新项目");
  // The new item has index 6, so it gets 6 * 8 = 48 plus the current extra of 3, measured at the
  // moment it is added.
  EXPECT_EQ(list->ItemRect(6).Height(), plain + 48 + 3);
}

// A dataset action without a data source of its own, offered to the check
// list box or to the list window inside it, acts on the box's dataset; an
// unbound box leaves it alone.
TEST(DBCheckListBox, DataSetActionsReachTheBoundDataSet) {
  auto data = std::make_unique<TMemDataSet>(nullptr);
  data->FieldDefs().Add("Kind", ftString, 10);
  data->CreateDataSet();
  for (const char* k : {"A", "B", "C"}) data->AppendRecord({Variant(String(k))});
  // AppendRecord leaves the cursor on the last row. The steps below count from "A".
  data->First();
  TDataSource ds;
  ds.SetDataSet(data.get());
  TForm form(nullptr);
  auto* box = new TcxDBCheckListBox(&form);
  box->SetParent(&form);
  for (const char* t : {"A", "B", "C"}) box->Items()->Add()->SetText(t);
  form.Show();
  PumpMessages(1);
  TDataSetNext next(nullptr);
  EXPECT_FALSE(static_cast<TControl*>(box)->ExecuteAction(&next));
  // Both refusals must leave the dataset where it is; the "B" expected after the first accepted
  // action confirms it.
  EXPECT_FALSE(static_cast<TControl*>(box->InnerCheckListBox())->ExecuteAction(&next));
  box->DataBinding()->SetDataSource(&ds);
  box->DataBinding()->SetDataField("Kind");
  EXPECT_TRUE(static_cast<TControl*>(box)->UpdateAction(&next));
  EXPECT_TRUE(next.Enabled());
  EXPECT_TRUE(static_cast<TControl*>(box)->ExecuteAction(&next));
  EXPECT_EQ(data->FieldByName("Kind")->AsString(), "B");
  EXPECT_TRUE(static_cast<TControl*>(box->InnerCheckListBox())->ExecuteAction(&next));
  EXPECT_EQ(data->FieldByName("Kind")->AsString(), "C");
  // Past the last record the action is disabled through the list window too.
  EXPECT_TRUE(static_cast<TControl*>(box->InnerCheckListBox())->ExecuteAction(&next));
  // On the last record, Next can't move but does set Eof, and that is what disables the action.
  // Merely standing on "C" wouldn't be enough, hence the extra execution before this.
  EXPECT_TRUE(static_cast<TControl*>(box->InnerCheckListBox())->UpdateAction(&next));
  EXPECT_FALSE(next.Enabled());
  box->DataBinding()->SetDataSource(nullptr);
}
