// The in-cell editor's drop-downs: pick lists and key lists completed as
// typed and chosen by keys, the lookup grid over a list dataset, the
// calendar, the up-down buttons, pasting into list columns and the list of
// recent texts; and the column's drop-down box.
#include <functional>
#include <memory>

#include "Clipbrd.h"
#include "DBGridEh.h"
#include "DBLookupEh.h"
#include "DBLookupGridsEh.h"
#include "DateUtils.h"
#include "Forms.h"
#include "MemDataSet.h"
#include "Menus.h"
#include "SysUtils.h"
#include "TestPng.h"
#include "TestWindows.h"
#include "ToolCtrlsEh.h"
#include "gtest.h"

namespace {

class TDropGrid : public TDBGridEh {
 public:
  using TDBGridEh::TDBGridEh;
  TDBGridInplaceEdit* Editor() { return static_cast<TDBGridInplaceEdit*>(InplaceEditor()); }
};

class DropDownFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Products.FieldDefs().Add("ID", ftInteger);
    Products.FieldDefs().Add("Name", ftString, 20);
    Products.CreateDataSet();
    Products.AppendRecord({Variant(10), Variant(String("钢笔"))});
    Products.AppendRecord({Variant(20), Variant(String("墨水"))});
    Products.AppendRecord({Variant(30), Variant(String("铅笔"))});
    Lines.FieldDefs().Add("PID", ftInteger);
    Lines.FieldDefs().Add("Kind", ftString, 20);
    Lines.FieldDefs().Add("Status", ftString, 4);
    Lines.FieldDefs().Add("Day", ftDate);
    Lines.FieldDefs().Add("Qty", ftInteger);
    for (int i = 0; i < 5; ++i) Lines.FieldDefs()[i].CreateField()->SetDataSet(&Lines);
    auto* name = new TStringField();
    name->SetFieldName("PName");
    name->SetSize(20);
    name->SetFieldKind(fkLookup);
    name->SetLookupDataSet(&Products);
    name->SetKeyFields("PID");
    name->SetLookupKeyFields("ID");
    name->SetLookupResultField("Name");
    name->SetDataSet(&Lines);
    Lines.Open();
    Lines.AppendRecord({Variant(10), Variant(String("苹果")), Variant(String("A")), Variant::FromDate(46000),
                        Variant(10)});
    Lines.First();
    Source.SetDataSet(&Lines);
    Form.reset(new TForm(nullptr));
    Form->SetBounds(40, 40, 560, 300);
    Grid = new TDropGrid(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 540, 260);
    Grid->Font()->SetName("宋体");
    Grid->Font()->SetHeight(-12);
    Grid->SetDataSource(&Source);
    // Persistent columns keep their lists across layouts.
    Grid->BeginLayout();
    Grid->Columns()->Clear();
    for (const char* f : {"PName", "Kind", "Status", "Day", "Qty", "PID"}) Grid->Columns()->Add()->SetFieldName(f);
    Grid->EndLayout();
    Column("Kind")->PickList()->SetCommaText("苹果,香蕉,橙子");
    Column("Status")->PickList()->SetCommaText("新建,完成");
    Column("Status")->KeyList()->SetCommaText("A,B");
    Form->Show();
    PumpMessages();
  }
  void TearDown() override { Form.reset(); }
  TColumnEh* Column(const char* field) { return Grid->ColumnByFieldName(field); }
  TDBGridInplaceEdit* Edit(const char* field) {
    Grid->SetSelectedIndex(Column(field)->Index());
    Grid->SetFocus();
    Grid->SetEditorMode(true);
    PumpMessages();
    return Grid->Editor();
  }
  // A list opened under the real pointer selects the row beneath it (the
  // list follows the mouse): the pointer goes to a corner of the screen,
  // away from every list, whatever an earlier test left it over.
  static void ParkPointer() {
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    PumpMessages();
  }
  // Opens the editor's list by its key (Alt+Down).
  void DropDown(TDBGridInplaceEdit* ed) {
    ParkPointer();
    Key(ed, VK_DOWN, true);
  }
  void Type(TDBGridInplaceEdit* ed, const std::u16string& text) {
    for (char16_t ch : text) ed->Perform(WM_CHAR, WPARAM(ch), 0);
  }
  void Key(TDBGridInplaceEdit* ed, Word key, bool alt = false) {
    SendMessageW(ed->Handle(), alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, alt ? LPARAM(1) << 29 : 0);
    if (key == VK_RETURN || key == VK_ESCAPE) SendMessageW(ed->Handle(), WM_CHAR, key, 0);
    PumpMessages();
  }
  TMemDataSet Products, Lines;
  TDataSource Source;
  std::unique_ptr<TForm> Form;
  TDropGrid* Grid = nullptr;
};

TEST_F(DropDownFixture, PickListsCompleteAsTypedAndOpenByKeys) {
  TDBGridInplaceEdit* ed = Edit("Kind");
  ASSERT_EQ(ed->EditStyle(), TDBGridInplaceEdit::esPickList);
  ed->SelectAll();
  Type(ed, u"香");
  EXPECT_EQ(ed->Text(), "香蕉");
  EXPECT_EQ(ed->SelText(), "蕉");
  // In a plain pick list a character that starts no entry is typed.
  ed->SelectAll();
  Type(ed, u"梨");
  EXPECT_EQ(ed->Text(), "梨");

  // Alt+Down opens the list; Down moves in it and the editor follows; Enter
  // takes the entry.
  DropDown(ed);
  ASSERT_TRUE(ed->ListVisible());
  ASSERT_TRUE(ed->PickListBox() && IsWindowVisible(ed->PickListBox()->Handle()));
  EXPECT_EQ(ed->PickListBox()->Items()->Count(), 3);
  WriteWindowPng(Form.get(), "dbgrid_picklist_dropped");
  Key(ed, VK_DOWN);
  Key(ed, VK_DOWN);
  EXPECT_EQ(ed->Text(), "香蕉");
  Key(ed, VK_RETURN);
  EXPECT_FALSE(ed->ListVisible());
  EXPECT_FALSE(IsWindowVisible(ed->PickListBox()->Handle()));
  EXPECT_EQ(Grid->EditText(), "香蕉");
  Lines.Post();
  EXPECT_EQ(Lines.FieldByName("Kind")->AsString(), "香蕉");

  // Escape closes without taking anything.
  ed = Edit("Kind");
  DropDown(ed);
  Key(ed, VK_DOWN);
  Key(ed, VK_ESCAPE);
  EXPECT_FALSE(ed->ListVisible());
  EXPECT_EQ(ed->Text(), "香蕉");
}

TEST_F(DropDownFixture, KeyListsTakeOnlyTheirEntries) {
  TDBGridInplaceEdit* ed = Edit("Status");
  EXPECT_EQ(ed->Text(), "新建");
  ed->SelectAll();
  Type(ed, u"x");
  EXPECT_EQ(ed->Text(), "新建") << "a character that starts no entry changes nothing";
  Type(ed, u"完");
  EXPECT_EQ(ed->Text(), "完成");
  Lines.Post();
  EXPECT_EQ(Lines.FieldByName("Status")->AsString(), "B");
  // Pasting text that starts an entry takes the entry; other text is ignored.
  ed = Edit("Status");
  Clipboard()->SetAsText("zz");
  ed->SelectAll();
  ed->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(ed->Text(), "完成");
  Clipboard()->SetAsText("新");
  ed->SelectAll();
  ed->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(ed->Text(), "新建");
  EXPECT_EQ(TDBGridInplaceEdit::FindListItem(Column("Status")->PickList(), "完", 2), 1);
  EXPECT_EQ(TDBGridInplaceEdit::FindListItem(Column("Status")->PickList(), "完", 0), -1);
}

TEST_F(DropDownFixture, LookupGridListsTheDatasetAndWritesTheKey) {
  TColumnEh* col = Column("PName");
  col->SetDropDownShowTitles(true);
  TDBGridInplaceEdit* ed = Edit("PName");
  ASSERT_EQ(ed->EditStyle(), TDBGridInplaceEdit::esLookup);
  DropDown(ed);
  ASSERT_TRUE(ed->ListVisible());
  TPopupDataGridEh* lg = ed->LookupGrid();
  ASSERT_TRUE(lg && IsWindowVisible(lg->Handle()));
  EXPECT_EQ(lg, col->GetDropDownGrid());
  EXPECT_EQ(lg->Name(), "DataList");
  EXPECT_EQ(lg->RowCount(), 3) << "three records: three rows, not the seven asked for";
  EXPECT_GE(lg->Width(), ed->Width());
  EXPECT_EQ(lg->KeyValue(), Variant(10));
  WriteWindowPng(lg, "dbgrid_lookup_dropped");
  Key(ed, VK_DOWN);
  EXPECT_EQ(ed->Text(), "墨水");
  Key(ed, VK_RETURN);
  EXPECT_FALSE(ed->ListVisible());
  EXPECT_EQ(Grid->EditKeyValue(), Variant(20));
  Lines.Post();
  EXPECT_EQ(Lines.FieldByName("PID")->AsInteger(), 20);

  // Pasting a name the list does not have, without OnNotInList, is ignored.
  ed = Edit("PName");
  Clipboard()->SetAsText("橡皮");
  ed->SelectAll();
  ed->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(ed->Text(), "墨水");
  Clipboard()->SetAsText("铅");
  ed->SelectAll();
  ed->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(ed->Text(), "铅笔");
  EXPECT_EQ(Grid->EditKeyValue(), Variant(30));
}

// Deleting in a lookup cell while its list is open: the list's choice
// follows the text that is left (the whole text gone, or a text the list
// does not have, is no choice).
TEST_F(DropDownFixture, DeletingInALookupCellClearsTheOpenListsChoice) {
  struct TCase {
    bool NotInList;
    Integer SelStart, SelLength;
    Word Key;
    const char* Left;
  } cases[] = {
      {false, 0, 2, VK_DELETE, ""},   // the whole text
      {true, 1, 1, VK_DELETE, "钢"},  // a selection, free text allowed
      {true, 2, 0, VK_BACK, "钢"},    // the character before the caret
  };
  TColumnEh* col = Column("PName");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Left);
    col->OnNotInList = nullptr;
    if (c.NotInList) col->OnNotInList = [](TObject*, const String&, bool&) {};
    TDBGridInplaceEdit* ed = Edit("PName");
    ASSERT_EQ(ed->Text(), "钢笔");
    DropDown(ed);
    ASSERT_TRUE(ed->ListVisible());
    TPopupDataGridEh* lg = ed->LookupGrid();
    ASSERT_EQ(lg->KeyValue(), Variant(10));
    ed->SetSelStart(c.SelStart);
    ed->SetSelLength(c.SelLength);
    SendMessageW(ed->Handle(), WM_KEYDOWN, c.Key, 0);
    if (c.Key == VK_BACK) SendMessageW(ed->Handle(), WM_CHAR, VK_BACK, 0);
    PumpMessages();
    EXPECT_EQ(ed->Text(), c.Left);
    EXPECT_TRUE(ed->ListVisible());
    EXPECT_TRUE(Grid->EditKeyValue().IsNull());
    EXPECT_TRUE(lg->KeyValue().IsNull());
    Key(ed, VK_ESCAPE);
    Grid->SetEditorMode(false);
    Lines.Cancel();
  }
}

// The in-cell editor counts its caret in UTF-16 units, two for a character
// beyond the basic plane; completing, pasting and deleting in list columns
// take the text before the caret in whole characters all the same.
TEST_F(DropDownFixture, ListColumnsTakeWholeCharactersBeforeTheCaret) {
  Products.AppendRecord({Variant(40), Variant(String("\U00020000砚台"))});
  Column("Kind")->PickList()->Add("\U00020000苹果");
  auto type = [this](const char16_t* text) { return [this, text](TDBGridInplaceEdit* ed) { Type(ed, text); }; };
  auto press = [](Word key) {
    return [key](TDBGridInplaceEdit* ed) {
      SendMessageW(ed->Handle(), WM_KEYDOWN, key, 0);
      if (key == VK_BACK) SendMessageW(ed->Handle(), WM_CHAR, VK_BACK, 0);
      PumpMessages();
    };
  };
  struct TCase {
    const char* Name;
    const char* Field;
    bool NotInList;
    const char16_t* Text;
    Integer SelStart, SelEnd;   // UTF-16 units
    std::function<void(TDBGridInplaceEdit*)> Act;
    const char* After;
    Integer CaretAfter;   // UTF-16 units
    const char* Selected;
  } cases[] = {
      {"pick list completion", "Kind", false, u"\U00020000", 2, 2, type(u"苹"), "\U00020000苹果", 3, "果"},
      {"typed beyond the basic plane", "Kind", false, u"", 0, 0, type(u"\U00020000"), "\U00020000苹果", 2, "苹果"},
      {"typed, not in the list", "PName", true, u"\U00020000", 2, 2, type(u"z"), "\U00020000z", 3, ""},
      {"lookup completion", "PName", false, u"\U00020000", 2, 2, type(u"砚"), "\U00020000砚台", 3, "台"},
      {"delete a selection", "PName", true, u"\U00020000钢笔", 2, 3, press(VK_DELETE), "\U00020000笔", 2, ""},
      {"backspace", "PName", true, u"\U00020000钢笔", 2, 2, press(VK_BACK), "钢笔", 0, ""},
      {"lookup paste", "PName", false, u"\U00020000x", 2, 3,
       [](TDBGridInplaceEdit* ed) {
         Clipboard()->SetAsText("砚");
         ed->Perform(WM_PASTE, 0, 0);
       },
       "\U00020000砚台", 3, "台"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Column("PName")->OnNotInList = nullptr;
    if (c.NotInList) Column("PName")->OnNotInList = [](TObject*, const String&, bool&) {};
    TDBGridInplaceEdit* ed = Edit(c.Field);
    SendMessageW(ed->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.Text));
    SendMessageW(ed->Handle(), EM_SETSEL, WPARAM(c.SelStart), LPARAM(c.SelEnd));
    c.Act(ed);
    EXPECT_EQ(ed->Text(), c.After);
    EXPECT_EQ(ed->SelStart(), c.CaretAfter);
    EXPECT_EQ(ed->SelText(), c.Selected);
    Key(ed, VK_ESCAPE);
    Grid->SetEditorMode(false);
    Lines.Cancel();
  }
}

// In a lookup cell the drop-down's special row is chosen by its shortcut
// (Alt+Del): its text and value go into the cell.
TEST_F(DropDownFixture, SpecialRowShortCutChoosesTheSpecialRow) {
  TSpecRowEh* spec = Column("PName")->DropDownSpecRow();
  spec->SetCellsText("（无）");
  spec->SetValue(Variant(30));
  TDBGridInplaceEdit* ed = Edit("PName");
  ASSERT_EQ(ed->EditStyle(), TDBGridInplaceEdit::esLookup);
  Key(ed, VK_DELETE, true);
  EXPECT_EQ(ed->Text(), "钢笔") << "an invisible special row has no shortcut";
  spec->SetVisible(true);
  Key(ed, VK_DELETE, true);
  EXPECT_EQ(ed->Text(), "（无）");
  EXPECT_EQ(ed->SelText(), "（无）");
  EXPECT_EQ(Grid->EditText(), "（无）");
  EXPECT_EQ(Grid->EditKeyValue(), Variant(30));
}

// Pressing the drop-down button and dragging into the list selects in the
// list; releasing there takes the row.
TEST_F(DropDownFixture, DragFromTheButtonIntoTheListChoosesARow) {
  TDBGridInplaceEdit* ed = Edit("PName");
  ASSERT_EQ(ed->EditStyle(), TDBGridInplaceEdit::esLookup);
  TEditButtonControlEh* button = ed->ButtonControls()[0].EditButtonControl;
  ParkPointer();
  auto at = [](TPoint p) { return LPARAM(Word(int16_t(p.X))) | (LPARAM(Word(int16_t(p.Y))) << 16); };
  button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at(TPoint(3, 3)));
  ASSERT_TRUE(ed->ListVisible());
  TPopupDataGridEh* lg = ed->LookupGrid();
  TRect row = lg->CellClientRect(0, lg->TitleOffset() + 2);
  TPoint inList((row.Left + row.Right) / 2, (row.Top + row.Bottom) / 2);
  button->Perform(WM_MOUSEMOVE, MK_LBUTTON, at(button->ScreenToClient(lg->ClientToScreen(inList))));
  EXPECT_FALSE(button->MouseCapture());
  EXPECT_TRUE(VariantsEqualEh(lg->KeyValue(), Variant(30))) << "the row under the mouse is selected";
  SendMessageW(lg->Handle(), WM_LBUTTONUP, 0, at(inList));
  PumpMessages();
  EXPECT_FALSE(ed->ListVisible());
  EXPECT_EQ(ed->Text(), "铅笔");
  EXPECT_EQ(Grid->EditKeyValue(), Variant(30));
}

// Cancelling the mouse mode from another control closes the open list;
// from the list itself or the editor it stays.
TEST_F(DropDownFixture, CancelModeFromElsewhereClosesTheList) {
  TDBGridInplaceEdit* ed = Edit("Kind");
  DropDown(ed);
  ASSERT_TRUE(ed->ListVisible());
  ed->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(static_cast<TControl*>(ed->ActiveList())));
  ed->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(static_cast<TControl*>(ed)));
  EXPECT_TRUE(ed->ListVisible());
  ed->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(static_cast<TControl*>(Grid)));
  EXPECT_FALSE(ed->ListVisible());
}

// While a drop-down is open the mouse wheel is the list's: a notch posted
// to the editor neither moves the grid to another record nor closes the
// list; once the list is closed the wheel moves the record again.
TEST_F(DropDownFixture, WheelOverAnOpenListLeavesTheRecordAndTheList) {
  Lines.AppendRecord({Variant(20), Variant(String("香蕉")), Variant(String("B")), Variant::FromDate(46001),
                      Variant(2)});
  Lines.First();
  PumpMessages();
  auto wheel = [&](TWinControl* w, int notches) {
    POINT p{5, 5};
    ClientToScreen(w->Handle(), &p);
    PostMessageW(w->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(SmallInt(-WHEEL_DELTA * notches))),
                 MAKELPARAM(p.x, p.y));
    PumpMessages();
  };
  // The lookup grid, the pick list and the calendar.
  for (const char* field : {"PName", "Kind", "Day"}) {
    SCOPED_TRACE(field);
    Lines.First();
    TDBGridInplaceEdit* ed = Edit(field);
    DropDown(ed);
    ASSERT_TRUE(ed->ListVisible());
    ASSERT_TRUE(ed->ActiveList() && IsWindowVisible(ed->ActiveList()->Handle()));
    wheel(ed, 1);
    EXPECT_EQ(Lines.RecNo(), 1) << "the grid stayed on its record";
    EXPECT_TRUE(ed->ListVisible());
    EXPECT_TRUE(IsWindowVisible(ed->ActiveList()->Handle()));
    wheel(ed, -1);
    EXPECT_EQ(Lines.RecNo(), 1);
    EXPECT_TRUE(ed->ListVisible());
    Key(ed, VK_ESCAPE);
    ASSERT_FALSE(ed->ListVisible());
    if (Lines.State() != dsBrowse) Lines.Cancel();
  }
  // With no list open the wheel is the grid's.
  TDBGridInplaceEdit* ed = Edit("Kind");
  wheel(ed, 1);
  EXPECT_EQ(Lines.RecNo(), 2);
}

// A press on a column's own edit button that has a drop-down menu drops the
// menu down under the button (from its bottom-right corner for a
// right-aligned menu); the command chosen there runs, and the button is up
// again without a click of its own.
TEST_F(DropDownFixture, ColumnEditButtonDropsItsMenuDown) {
  TPopupMenu menu(Form.get());
  String chosen;
  for (const char* caption : {"复制", "粘贴"}) {
    auto* item = new TMenuItem(&menu);
    item->SetCaption(caption);
    item->OnClick = [&chosen, item](TObject*) { chosen = item->Caption(); };
    menu.Items()->Add(item);
  }
  TPoint shownAt;
  menu.OnPopup = [&](TObject*) {
    shownAt = menu.PopupPoint();
    // The open menu takes the keys: its first command.
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_DOWN, 1);
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
  };
  TEditButtonEh* eb = Column("Qty")->EditButtons()->Add();
  int clicks = 0;
  eb->OnClick = [&](TObject*, bool&) { ++clicks; };
  eb->SetDropdownMenu(&menu);
  TDBGridInplaceEdit* ed = Edit("Qty");
  ASSERT_EQ(ed->ButtonControls().size(), 2u);
  TEditButtonControlEh* b = ed->ButtonControls()[1].EditButtonControl;
  ASSERT_TRUE(b->Visible());
  for (TPopupAlignment align : {paLeft, paRight}) {
    SCOPED_TRACE(int(align));
    menu.SetAlignment(align);
    chosen.clear();
    shownAt = TPoint(-1, -1);
    LPARAM at = MAKELPARAM(b->Left() + b->Width() / 2, b->Top() + b->Height() / 2);
    PostMessageW(ed->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(ed->Handle(), WM_LBUTTONUP, 0, at);
    PumpMessages();
    EXPECT_EQ(shownAt, b->ClientToScreen(TPoint(align == paRight ? b->Width() : 0, b->Height())));
    EXPECT_EQ(chosen, "复制");
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b->MouseCapture());
    EXPECT_FALSE(b->IsPressedState());
  }
  // A button whose down handler takes the press drops nothing down.
  eb->OnDown = [](TObject*, bool, bool&, bool& Handled) { Handled = true; };
  shownAt = TPoint(-1, -1);
  LPARAM at = MAKELPARAM(b->Left() + b->Width() / 2, b->Top() + b->Height() / 2);
  PostMessageW(ed->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(ed->Handle(), WM_LBUTTONUP, 0, at);
  PumpMessages();
  EXPECT_EQ(shownAt, TPoint(-1, -1));
  EXPECT_EQ(clicks, 1);
}

// A column button's drop-down menu may belong to another form or to nothing:
// once it is deleted the button forgets it, and the next press is a plain
// click of the button instead of a menu popped up from freed memory.
TEST_F(DropDownFixture, ColumnEditButtonForgetsADeletedMenu) {
  TEditButtonEh* eb = Column("Qty")->EditButtons()->Add();
  int clicks = 0;
  eb->OnClick = [&](TObject*, bool&) { ++clicks; };
  auto otherForm = std::make_unique<TForm>(nullptr);
  for (TComponent* owner : {static_cast<TComponent*>(otherForm.get()), static_cast<TComponent*>(nullptr)}) {
    SCOPED_TRACE(owner ? "owned by another form" : "owned by nothing");
    auto* menu = new TPopupMenu(owner);
    bool shown = false;
    menu->OnPopup = [&](TObject*) { shown = true; };
    eb->SetDropdownMenu(menu);
    delete menu;
    EXPECT_EQ(eb->DropdownMenu(), nullptr);
    TDBGridInplaceEdit* ed = Edit("Qty");
    ASSERT_EQ(ed->ButtonControls().size(), 2u);
    TEditButtonControlEh* b = ed->ButtonControls()[1].EditButtonControl;
    const int before = clicks;
    LPARAM at = MAKELPARAM(b->Left() + b->Width() / 2, b->Top() + b->Height() / 2);
    PostMessageW(ed->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(ed->Handle(), WM_LBUTTONUP, 0, at);
    PumpMessages();
    EXPECT_FALSE(shown);
    EXPECT_EQ(clicks, before + 1);
  }
  // A button copied from another keeps hearing of the copied menu.
  TPopupMenu* menu = new TPopupMenu(otherForm.get());
  eb->SetDropdownMenu(menu);
  TEditButtonEh* copy = Column("Qty")->EditButtons()->Add();
  copy->Assign(eb);
  otherForm.reset();
  EXPECT_EQ(eb->DropdownMenu(), nullptr);
  EXPECT_EQ(copy->DropdownMenu(), nullptr);
}

TEST_F(DropDownFixture, CalendarAndUpDownButtonsChangeTheValue) {
  TDBGridInplaceEdit* ed = Edit("Day");
  ASSERT_EQ(ed->EditStyle(), TDBGridInplaceEdit::esDate);
  DropDown(ed);
  ASSERT_TRUE(ed->ListVisible());
  ASSERT_TRUE(ed->Calendar());
  EXPECT_EQ(ed->Calendar()->Date(), TDateTime(46000));
  ed->Calendar()->SetDate(46010);
  ed->CloseUp(true);
  EXPECT_FALSE(ed->ListVisible());
  Lines.Post();
  EXPECT_EQ(Lines.FieldByName("Day")->AsDateTime(), TDateTime(46010));

  TColumnEh* qty = Column("Qty");
  qty->SetButtonStyle(cbsUpDown);
  qty->SetIncrement(5);
  ed = Edit("Qty");
  ASSERT_EQ(ed->EditStyle(), TDBGridInplaceEdit::esUpDown);
  ed->StepValue(false);
  EXPECT_EQ(Lines.FieldByName("Qty")->AsInteger(), 15);
  ed->StepValue(true);
  ed->StepValue(true);
  EXPECT_EQ(Lines.FieldByName("Qty")->AsInteger(), 5);
}

TEST_F(DropDownFixture, RecentTextsOpenUnderTheEditor) {
  TColumnEh* kind = Column("Kind");
  kind->PickList()->Clear();
  kind->MRUList()->SetActive(true);
  kind->MRUList()->AddText("红色");
  kind->MRUList()->AddText("红黄");
  kind->MRUList()->AddText("蓝色");
  TDBGridInplaceEdit* ed = Edit("Kind");
  ed->SelectAll();
  Type(ed, u"红");
  ASSERT_TRUE(ed->MRUListBox());
  EXPECT_TRUE(kind->MRUList()->DroppedDown());
  EXPECT_EQ(ed->MRUListBox()->Items()->Count(), 2);
  // The list is sorted (pinyin: huang before se).
  Key(ed, VK_DOWN);
  Key(ed, VK_RETURN);
  EXPECT_FALSE(kind->MRUList()->DroppedDown());
  EXPECT_EQ(ed->Text(), "红黄");

  // Backspacing the text away lists every recent text again.
  ed->SelectAll();
  Type(ed, u"蓝");
  ASSERT_TRUE(kind->MRUList()->DroppedDown());
  EXPECT_EQ(ed->MRUListBox()->Items()->Count(), 1);
  SendMessageW(ed->Handle(), WM_KEYDOWN, VK_BACK, 0);
  SendMessageW(ed->Handle(), WM_CHAR, VK_BACK, 0);
  PumpMessages();
  EXPECT_EQ(ed->Text(), "");
  EXPECT_TRUE(kind->MRUList()->DroppedDown());
  EXPECT_EQ(ed->MRUListBox()->Items()->Count(), 3);

  // Enter takes a recent text even where Enter moves to the next cell.
  Grid->SetOptionsEh(Grid->OptionsEh() + dghEnterAsTab);
  Key(ed, VK_DOWN);
  Key(ed, VK_RETURN);
  EXPECT_FALSE(kind->MRUList()->DroppedDown());
  EXPECT_EQ(Grid->SelectedIndex(), kind->Index());
  EXPECT_EQ(ed->Text(), "红黄");
}

TEST(ColumnDropDownBox, ReachesTheColumnsDropDownGrid) {
  TDBGridEh grid(nullptr);
  TColumnEh* c = grid.Columns()->Add();
  EXPECT_FALSE(c->DropDownGridMade());
  TDBGridColumnsEh* cols = c->DropDownBox()->Columns();
  ASSERT_TRUE(cols);
  EXPECT_TRUE(c->DropDownGridMade());
  EXPECT_EQ(c->DropDownBox()->Columns(), cols);
  EXPECT_EQ(c->DropDownBox()->Options(), Byte(1u << dlgColLinesEh));
  c->DropDownBox()->SetSortLocal(true);
  EXPECT_TRUE(c->GetDropDownGrid()->SortLocal());
  // A box whose source has default columns clears the target's.
  TColumnEh* other = grid.Columns()->Add();
  other->DropDownBox()->Columns()->Add()->SetFieldName("X");
  other->DropDownBox()->Assign(c->DropDownBox());
  EXPECT_FALSE(other->DropDownBox()->Columns()->IsCustomized());
  // A box without a host answers nothing and ignores writes.
  TColumnDropDownBoxEh lone;
  EXPECT_EQ(lone.Columns(), nullptr);
  lone.SetSortLocal(true);
  EXPECT_FALSE(lone.SortLocal());
}

}  // namespace

namespace {

// A filter cell with a value list: the list's texts and keys, a typed text
// filtering on its key, and the drop-down with its special entries.
TEST_F(DropDownFixture, FilterCellValueListFromAListSource) {
  TDataSource products;
  products.SetDataSet(&Products);
  Grid->STFilter()->SetVisible(true);
  TColumnEh* pid = Column("PID");
  TSTColumnFilterEh* f = pid->STFilter();
  f->SetKeyField("ID");
  f->SetListField("Name");
  f->SetListSource(&products);
  ASSERT_TRUE(f->HasValueList());
  // The lists are read when the list opens, and read afresh when it opens
  // again, without repeating their entries.
  Products.Close();
  Products.Open();
  Products.Close();
  Products.Open();
  EXPECT_EQ(f->ListTexts()->CommaText(), "钢笔,墨水,铅笔");
  EXPECT_EQ(f->ListKeys()->CommaText(), "10,20,30");

  f->SetEnteredText("墨水");
  EXPECT_EQ(f->MatchedKeyValue(), Variant(20));
  EXPECT_EQ(f->GetFirstValue(), Variant(20));
  EXPECT_EQ(f->GetFilterText(), "墨水");
  f->SetEnteredText("橡皮");
  EXPECT_EQ(f->Expression().FirstOperator, froNull) << "a text no record shows filters for a Null key";
  f->SetEnteredText("");
  EXPECT_EQ(f->Expression().FirstOperator, froNone);

  Grid->EditFilterCell(pid->Index());
  TInplaceFilterEditEh* ed = Grid->FilterEdit();
  ASSERT_TRUE(ed && ed->EditButton()->Visible());
  Grid->FillFilterList();
  std::vector<String> items;
  for (Integer i = 0; i < ed->Items()->Count(); ++i) items.push_back(ed->Items()->Strings(i));
  EXPECT_EQ(items, (std::vector<String>{"(Clear filter)", "(All)", "(Not empty)", "(Empty)", "钢笔", "墨水", "铅笔"}));
  // Picking "(Not empty)" writes its condition instead of the entry's text.
  ed->Perform(WM_KEYDOWN, VK_DOWN, LPARAM(1) << 29);   // Alt+Down
  PumpMessages();
  TPopupListboxEh* lb = ed->GetPopupListbox();
  ASSERT_TRUE(IsWindowVisible(lb->Handle()));
  lb->SetItemIndex(2);
  ASSERT_TRUE(lb->OnMouseUp);
  lb->OnMouseUp(lb, mbLeft, {}, 2, 2);   // a click on the entry
  EXPECT_FALSE(ed->ListVisible());
  EXPECT_EQ(ed->Text(), "<>Null");
  WriteWindowPng(Grid, "dbgrid_filter_value_list");
}

}  // namespace

namespace {

// The lookup combo box's drop-down box may name a list source of its own,
// which serves the drop-down while the control has the focus.
TEST_F(DropDownFixture, LookupComboDropDownBoxListSourceServesTheFocusedControl) {
  TMemDataSet few;
  few.FieldDefs().Add("ID", ftInteger);
  few.FieldDefs().Add("Name", ftString, 20);
  few.CreateDataSet();
  few.AppendRecord({Variant(30), Variant(String("铅笔"))});
  TDataSource all, some;
  all.SetDataSet(&Products);
  some.SetDataSet(&few);
  auto* combo = new TDBLookupComboboxEh(Form.get());
  combo->SetParent(Form.get());
  combo->SetBounds(10, 200, 200, 22);
  combo->SetListSource(&all);
  combo->SetKeyField("ID");
  combo->SetListField("Name");
  combo->DropDownBox()->SetListSource(&some);
  EXPECT_TRUE(combo->DropDownBox()->AutoFitColWidths());
  EXPECT_EQ(combo->DropDownBox()->Columns(), combo->GetDropDownGrid()->Columns());
  PumpMessages();
  EXPECT_FALSE(combo->UsesDropDownBoxListSource());
  combo->SetFocus();
  PumpMessages();
  EXPECT_TRUE(combo->UsesDropDownBoxListSource());
  combo->DropDown();
  EXPECT_EQ(combo->GetDropDownGrid()->ListSource(), &some);
  EXPECT_EQ(combo->GetDropDownGrid()->RowCount(), 1);
  combo->CloseUp(false);
  Grid->SetFocus();
  PumpMessages();
  EXPECT_FALSE(combo->UsesDropDownBoxListSource());
}

}  // namespace

namespace {

// Moving a default column of a lookup list reorders the list fields and
// the special row's texts with it.
TEST_F(DropDownFixture, MovingALookupListColumnReordersTheListFields) {
  TDataSource products;
  products.SetDataSet(&Products);
  auto* list = new TDBLookupGridEh(Form.get());
  list->SetParent(Form.get());
  list->SetBounds(10, 120, 300, 100);
  list->SetKeyField("ID");
  list->SetListField("ID;Name");
  list->SetListFieldIndex(1);
  list->SpecRow()->SetCellsText("0;(无)");
  list->SpecRow()->SetVisible(true);
  list->SetListSource(&products);
  PumpMessages();
  ASSERT_TRUE(list->ListActive());
  ASSERT_EQ(list->Columns()->Count(), 2);
  ASSERT_TRUE(list->Columns()->Item(1)->Is<TDBLookupGridColumnEh>());
  list->Columns()->Item(1)->SetIndex(0);
  EXPECT_EQ(list->ListField(), "Name;ID");
  EXPECT_EQ(list->ListFieldIndex(), 0);
  EXPECT_EQ(list->SpecRow()->CellsText(), "(无);0");
  EXPECT_EQ(list->Columns()->Item(0)->FieldName(), "Name");
}

}  // namespace
