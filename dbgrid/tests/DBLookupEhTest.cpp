// The lookup grid (key locate, special row, typing search) and the lookup
// combo box in the statistics window's configuration: key C_ID, list fields
// C_NO;C_Name over the customers.
#include <memory>

#include "Clipbrd.h"
#include "DBLookupEh.h"
#include "DBLookupGridsEh.h"
#include "FormFile.h"
#include "Forms.h"
#include "MemDataSet.h"
#include "StdCtrls.h"
#include "TestWindows.h"
#include "TypInfo.h"
#include "Utf8.h"
#include "WorkClock_linux.h"
#include "gtest.h"

namespace {

// Puts the real pointer back where it was, so that a list opened by a later
// test does not follow a pointer left over it.
struct TPointerKeeper {
  POINT Saved{};
  TPointerKeeper() { GetCursorPos(&Saved); }
  ~TPointerKeeper() { SetCursorPos(Saved.x, Saved.y); }
};

class CustomersFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Data.FieldDefs().Add("C_ID", ftInteger);
    Data.FieldDefs().Add("C_NO", ftString, 10);
    Data.FieldDefs().Add("C_Name", ftString, 40);
    Data.CreateDataSet();
    Data.AppendRecord({Variant(1), Variant("K001"), Variant("北京华联")});
    Data.AppendRecord({Variant(2), Variant("K002"), Variant("上海东方")});
    Data.AppendRecord({Variant(3), Variant("K010"), Variant("广州南方")});
    Data.AppendRecord({Variant(4), Variant("A001"), Variant("Alpha")});
    Data.First();
    Source.SetDataSet(&Data);
    Form.reset(new TForm(nullptr));
    Form->SetBounds(50, 50, 420, 300);
  }
  void TearDown() override { Form.reset(); }
  Integer CurrentId() { return Data.FieldByName("C_ID")->AsInteger(); }
  TMemDataSet Data;
  TDataSource Source;
  std::unique_ptr<TForm> Form;
};

// ---------------------------------------------------------------------------
// The lookup grid

class TTestLookupGrid : public TDBLookupGridEh {
 public:
  using TDBLookupGridEh::TDBLookupGridEh;
  void Press(Word Key) { KeyDown(Key, {}); }
  // Stands for a list that cannot tell record numbers.
  bool Unsequenced = false;
  bool SequencedDataSet() override { return !Unsequenced && TDBLookupGridEh::SequencedDataSet(); }
};

class LookupGridFixture : public CustomersFixture {
 protected:
  void SetUp() override {
    CustomersFixture::SetUp();
    Grid = new TTestLookupGrid(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 300, 200);
    Grid->SetListSource(&Source);
    Grid->SetKeyField("C_ID");
    Grid->SetListField("C_NO;C_Name");
    Form->Show();
    PumpMessages();
  }
  // Customers 5..Last after the four of the fixture.
  void AddCustomers(int Last) {
    for (int id = 5; id <= Last; ++id)
      Data.AppendRecord({Variant(id), Variant(String("K1") + (id < 10 ? "0" : "") + std::to_string(id)),
                         Variant(String("客户") + std::to_string(id))});
    Data.First();
    PumpMessages();
  }
  // Where a posted message lands in client coordinates; the real pointer is
  // moved there too, so that nothing Wine makes up contradicts it.
  LPARAM At(Integer X, Integer Y) {
    POINT p{X, Y};
    ClientToScreen(Grid->Handle(), &p);
    SetCursorPos(p.x, p.y);
    return MAKELPARAM(SmallInt(X), SmallInt(Y));
  }
  SCROLLINFO VertBar() {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(Grid->Handle(), SB_VERT, &si);
    return si;
  }
  bool VertBarEnabled() {
    SCROLLBARINFO sb{};
    sb.cbSize = sizeof(sb);
    GetScrollBarInfo(Grid->Handle(), OBJID_VSCROLL, &sb);
    return !(sb.rgstate[0] & (STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE));
  }
  // The key of the first record in view.
  Integer TopId() {
    TGridDataLinkEh* link = Grid->DataLink();
    Integer saved = link->ActiveRecord();
    link->SetActiveRecord(0);
    Integer id = CurrentId();
    link->SetActiveRecord(saved);
    return id;
  }
  TTestLookupGrid* Grid = nullptr;
};

TEST_F(LookupGridFixture, KeyLocatesTheRecordAndGivesTheListFieldText) {
  EXPECT_TRUE(Grid->ListActive());
  EXPECT_EQ(Grid->Columns()->Count(), 2);
  Grid->SetKeyValue(Variant(3));
  EXPECT_EQ(CurrentId(), 3);
  EXPECT_EQ(Grid->Text(), "K010");
  Grid->SetListFieldIndex(1);
  EXPECT_EQ(Grid->Text(), "广州南方");
  // An index outside the list fields falls back to the first.
  Grid->SetListFieldIndex(5);
  EXPECT_EQ(Grid->Text(), "K010");
  // A key missing from the list: no text, the list at its start.
  Grid->SetKeyValue(Variant(99));
  EXPECT_EQ(Grid->Text(), "");
  EXPECT_EQ(CurrentId(), 1);
  // Several key fields take one value per field; anything else finds
  // nothing and raises nothing.
  Grid->SetKeyField("C_ID;C_NO");
  Grid->SetKeyValue(VarArrayOf({Variant(2), Variant("K002")}));
  EXPECT_EQ(CurrentId(), 2);
  EXPECT_EQ(Grid->Text(), "K002");
  EXPECT_NO_THROW(Grid->SetKeyValue(Variant(4)));
  EXPECT_EQ(Grid->Text(), "");
  EXPECT_FALSE(Grid->LocateKey());
  // Unknown list fields are refused.
  EXPECT_THROW(Grid->SetListField("C_NO;Nothing"), EDatabaseError);
  PumpMessages();
  WriteWindowPng(Grid, "lookup_grid");
}

// The list's default columns size and move as persistent ones do: the
// list dataset's fields keep their display widths.
TEST_F(LookupGridFixture, DefaultColumnsSizeAndMoveWithoutTouchingTheListFields) {
  TColumnEh* no = Grid->Columns()->Item(0);
  ASSERT_FALSE(no->Stored());
  TField* field = Data.FieldByName("C_NO");
  const Integer glyphs = field->DisplayWidth();
  no->SetWidth(no->Width() + 40);
  EXPECT_EQ(field->DisplayWidth(), glyphs);
  EXPECT_NE(no->AssignedValues() & cvWidth, 0u);
  EXPECT_FALSE(no->Stored());
  ASSERT_EQ(Grid->Columns()->Count(), 2);
  no->SetIndex(1);
  EXPECT_EQ(Grid->ListField(), "C_Name;C_NO");
  EXPECT_EQ(Grid->Columns()->Item(1), no);
  EXPECT_FALSE(no->Stored());
  EXPECT_EQ(field->DisplayWidth(), glyphs);
}

TEST_F(LookupGridFixture, WheelScrollsWithoutChangingTheKey) {
  Grid->SetKeyValue(Variant(1));
  Grid->SetRowCount(2);
  Integer before = CurrentId();
  EXPECT_TRUE(Grid->DoMouseWheelDown({}, TPoint(5, 5)));
  EXPECT_NE(CurrentId(), before);
  EXPECT_TRUE(VariantsEqualEh(Grid->KeyValue(), Variant(1)));
}

// Down after the wheel scrolled the key's row out of view brings the key
// back into view and keeps it; the next Down moves on from it.
TEST_F(LookupGridFixture, DownAfterTheWheelShowsTheKeyFirst) {
  AddCustomers(20);
  Grid->SetRowCount(3);
  Grid->SetKeyValue(Variant(2));
  PumpMessages();
  ASSERT_GE(Grid->GetKeyRowIndex(), 0);
  for (int i = 0; i < 3; ++i) Grid->DoMouseWheelDown({}, TPoint(5, 5));
  ASSERT_LT(Grid->GetKeyRowIndex(), 0);
  ASSERT_GT(TopId(), 2);
  Grid->Press(VK_DOWN);
  EXPECT_TRUE(VariantsEqualEh(Grid->KeyValue(), Variant(2)));
  EXPECT_GE(Grid->GetKeyRowIndex(), 0);
  Grid->Press(VK_DOWN);
  EXPECT_TRUE(VariantsEqualEh(Grid->KeyValue(), Variant(3)));
}

// A lookup grid of another row height sizes itself to whole rows of it.
class TTallRowsLookupGrid : public TDBLookupGridEh {
 public:
  using TDBLookupGridEh::TDBLookupGridEh;
  Integer RowHeight = 0;
  Integer GetDataRowHeight() const override { return RowHeight ? RowHeight : TDBLookupGridEh::GetDataRowHeight(); }
};

TEST_F(CustomersFixture, ALookupGridOfItsOwnRowHeightHoldsWholeRows) {
  auto* g = new TTallRowsLookupGrid(Form.get());
  g->SetParent(Form.get());
  g->SetListSource(&Source);
  g->SetKeyField("C_ID");
  g->SetListField("C_NO;C_Name");
  Form->Show();
  PumpMessages();
  g->SetRowCount(4);
  const Integer plain = g->Height(), row = g->TDBLookupGridEh::GetDataRowHeight();
  g->RowHeight = row + 10;
  g->SetRowCount(4);
  EXPECT_EQ(g->Height(), plain + 40);
  g->SetHeight(plain + 40 + row + 15);   // room for one more row and a half
  EXPECT_EQ(g->RowCount(), 5);
  EXPECT_EQ(g->Height(), plain + row + 50);
}

// The vertical bar stands for the list: its thumb is the first record in
// view and it scrolls the list without changing the key; the key's row stays
// the current one. With every record in view it is still there, disabled.
TEST_F(LookupGridFixture, VerticalBarScrollsTheListAndKeepsTheKey) {
  HWND h = Grid->Handle();
  EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);
  EXPECT_FALSE(VertBarEnabled()) << "four records in seven rows";
  AddCustomers(20);
  Grid->SetRowCount(5);
  Grid->SetKeyValue(Variant(3));
  PumpMessages();
  EXPECT_TRUE(VertBarEnabled());
  SCROLLINFO si = VertBar();
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 19);
  EXPECT_EQ(si.nPage, 5u);
  struct {
    WPARAM Message;
    Integer Top;
  } steps[] = {
      {SB_LINEDOWN, 2},     {SB_LINEDOWN, 3},         {SB_PAGEDOWN, 7}, {SB_LINEUP, 6},
      {SB_PAGEUP, 2},       {SB_BOTTOM, 16},          {SB_TOP, 1},
      {MAKEWPARAM(SB_THUMBPOSITION, 9), 10},  // the thumb let go at the tenth record
  };
  for (auto& step : steps) {
    if (LOWORD(step.Message) == SB_THUMBPOSITION) SetScrollPos(h, SB_VERT, HIWORD(step.Message), FALSE);
    PostMessageW(h, WM_VSCROLL, step.Message, 0);
    PumpMessages();
    SCOPED_TRACE(step.Message);
    EXPECT_EQ(TopId(), step.Top);
    EXPECT_EQ(VertBar().nPos, step.Top - 1);
    EXPECT_TRUE(VariantsEqualEh(Grid->KeyValue(), Variant(3)));
  }
  // The key's row is the current row while it is in view, and only then
  // may the row focus be drawn.
  PostMessageW(h, WM_VSCROLL, SB_TOP, 0);
  PostMessageW(h, WM_VSCROLL, SB_LINEDOWN, 0);
  PumpMessages();
  EXPECT_EQ(Grid->Row(), Grid->TitleOffset() + 1);
  EXPECT_TRUE(Grid->CanDrawRowFocusRect());
  PostMessageW(h, WM_VSCROLL, SB_BOTTOM, 0);
  PumpMessages();
  EXPECT_FALSE(Grid->CanDrawRowFocusRect());

  // A list that cannot tell record numbers: first, between and last.
  Grid->Unsequenced = true;
  PostMessageW(h, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  PumpMessages();
  EXPECT_EQ(TopId(), 1);
  EXPECT_EQ(VertBar().nMax, 4);
  EXPECT_EQ(VertBar().nPos, 0);
  PostMessageW(h, WM_VSCROLL, SB_LINEDOWN, 0);
  PumpMessages();
  EXPECT_EQ(VertBar().nPos, 2);
  PostMessageW(h, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 4), 0);
  PumpMessages();
  EXPECT_EQ(TopId(), 16);
  EXPECT_EQ(VertBar().nPos, 4);
}

// The bar follows changes of the list's records as it follows scrolling:
// records added beyond the window enable it, and once the remaining
// records all fit in the window it is disabled again, also for a list that
// cannot tell record numbers.
TEST_F(LookupGridFixture, VerticalBarFollowsTheListsRecords) {
  for (bool unsequenced : {false, true}) {
    SCOPED_TRACE(unsequenced ? "unsequenced" : "sequenced");
    Grid->Unsequenced = unsequenced;
    Grid->SetRowCount(5);
    Grid->SetKeyValue(Variant(2));
    PumpMessages();
    EXPECT_FALSE(VertBarEnabled()) << "four records in five rows";
    AddCustomers(20);
    EXPECT_TRUE(VertBarEnabled());
    EXPECT_EQ(VertBar().nMax, unsequenced ? 4 : 19);
    Data.Last();
    PumpMessages();
    EXPECT_EQ(VertBar().nPos, unsequenced ? 4 : 15);
    EXPECT_EQ(Grid->RecordIndex(), 4);
    EXPECT_EQ(Grid->RecordCount(), 5);
    // Down to three records.
    while (Data.RecordCount() > 3) Data.Delete();
    PumpMessages();
    EXPECT_EQ(Grid->RecordCount(), 3);
    EXPECT_FALSE(VertBarEnabled());
    EXPECT_EQ(VertBar().nPos, 0);
    // The wheel moves by what the list last reported: one record beyond the
    // window is past the end, the key stays.
    EXPECT_TRUE(Grid->DoMouseWheelUp({}, TPoint(5, 5)));
    EXPECT_TRUE(VariantsEqualEh(Grid->KeyValue(), Variant(2)));
    Data.AppendRecord({Variant(4), Variant("A001"), Variant("Alpha")});
    Data.First();
    PumpMessages();
  }
}

// Fitting switched on or off in a list on the screen makes its window anew
// (one horizontal bar less or more): the rows keep their height and the
// window holds the same whole rows; fitted columns fill the width.
TEST_F(LookupGridFixture, FittingOnAndOffKeepsTheRows) {
  Grid->SetRowCount(2);
  PumpMessages();
  const Integer rowHeight = Grid->DefaultRowHeight();
  for (bool fit : {true, false, true}) {
    SCOPED_TRACE(fit);
    Grid->SetAutoFitColWidths(fit);
    PumpMessages();
    EXPECT_EQ(Grid->DefaultRowHeight(), rowHeight);
    EXPECT_EQ(Grid->RowCount(), 2);
    EXPECT_EQ(Grid->Height() - Grid->GetBorderHeight(), 2 * rowHeight);
    if (fit) {
      TRect last = Grid->CellClientRect(Grid->DataToRawColumn(Grid->Columns()->Count() - 1), Grid->TitleOffset());
      EXPECT_EQ(last.Right + 1, Grid->ClientWidth());
    }
  }
  Grid->SetBounds(0, 0, 300, Grid->Height() + 2 * rowHeight);
  PumpMessages();
  EXPECT_EQ(Grid->RowCount(), 4);
}

// A press dragged beyond the bottom keeps choosing the next records while
// the button is held, and beyond the top back up to the special row.
TEST_F(LookupGridFixture, DragBeyondTheEdgesScrollsTheChoice) {
  AddCustomers(20);
  Grid->SpecRow()->SetCellsText("<无>;(none)");
  Grid->SpecRow()->SetVisible(true);
  Grid->SetRowCount(5);
  Grid->SetKeyValue(Variant(1));
  PumpMessages();
  HWND h = Grid->Handle();
  TRect first = Grid->CellClientRect(1, Grid->TitleOffset());
  Integer x = first.Left + 5;
  PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, At(x, first.Top + 3));
  PumpMessages();
  ASSERT_TRUE(VariantsEqualEh(Grid->KeyValue(), Variant(1)));
  PostMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, At(x, Grid->ClientHeight() + 40));
  // (Seconds of the work clock bound a scrolling that never gets there: a
  // loaded machine makes its timer late, not failed.)
  for (TWorkClock clock; Grid->KeyValue().AsInteger() < 12 && clock.Within(10);) PumpMessages();
  EXPECT_GE(Grid->KeyValue().AsInteger(), 12) << "five rows in view, the choice went on";
  EXPECT_TRUE(Grid->AutoScrollTimerOn());
  // Back inside: the scrolling stops.
  PostMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, At(x, first.Top + 3));
  PumpMessages();
  EXPECT_FALSE(Grid->AutoScrollTimerOn());
  Integer held = Grid->KeyValue().AsInteger();
  PumpMessages(5);
  EXPECT_EQ(Grid->KeyValue().AsInteger(), held);
  // Above the top: up to the first record, then the special row.
  PostMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, At(x, -60));
  for (TWorkClock clock; !Grid->SpecRow()->Selected() && clock.Within(10);) PumpMessages();
  EXPECT_TRUE(Grid->SpecRow()->Selected());
  PostMessageW(h, WM_LBUTTONUP, 0, At(x, -60));
  PumpMessages();
  EXPECT_FALSE(Grid->AutoScrollTimerOn());
  EXPECT_TRUE(Grid->KeyValue().IsNull());
}

// Over the special row the column lines size nothing: no sizing cursor
// there, where the titles above show one.
TEST_F(LookupGridFixture, NoSizingCursorOverTheSpecialRow) {
  Grid->SetLookupOptions({dlgColLinesEh, dlgColumnResizeEh});
  Grid->SetShowTitles(true);
  Grid->SpecRow()->SetCellsText("<无>;(none)");
  Grid->SpecRow()->SetVisible(true);
  PumpMessages();
  HWND h = Grid->Handle();
  auto cursorAt = [&](Integer x, Integer y) {
    PostMessageW(h, WM_MOUSEMOVE, 0, At(x, y));
    PumpMessages();
    POINT p{x, y};
    ClientToScreen(h, &p);
    SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    SetCursor(nullptr);
    SendMessageW(h, WM_SETCURSOR, WPARAM(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  TRect title = Grid->CellClientRect(0, 0);
  TRect spec = Grid->CellClientRect(0, Grid->TitleOffset() - 1);
  ASSERT_GT(spec.Top, title.Top);
  HCURSOR split = Screen->Cursors(crHSplit);
  EXPECT_EQ(cursorAt(title.Right, (title.Top + title.Bottom) / 2), split);
  EXPECT_NE(cursorAt(spec.Right, (spec.Top + spec.Bottom) / 2), split);
}

// The grid's own hint (its short part) shows over its rows and its special
// row; a cell's tool tip still takes its place where the text is cut.
TEST_F(LookupGridFixture, TheGridsHintShowsOverItsRows) {
  Grid->SetHint("选择客户|在列表中选择一位客户");
  Grid->SetShowHint(true);
  Grid->SpecRow()->SetCellsText("<无>;(none)");
  Grid->SpecRow()->SetVisible(true);
  Data.Edit();
  Data.FieldByName("C_Name")->SetAsString("北京华联商厦股份有限公司第一分店");
  Data.Post();
  Grid->SetKeyValue(Variant(1));
  PumpMessages();
  auto hintAt = [&](TRect cell) {
    PostMessageW(Grid->Handle(), WM_MOUSEMOVE, 0, At(cell.Left + 5, (cell.Top + cell.Bottom) / 2));
    PumpMessages();
    THintInfo info;
    Grid->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    return info.HintStr;
  };
  Integer top = Grid->TitleOffset();
  TRect name = Grid->CellClientRect(1, top);
  EXPECT_EQ(hintAt(Grid->CellClientRect(0, top)), "选择客户");
  EXPECT_EQ(hintAt(Grid->CellClientRect(0, top - 1)), "选择客户") << "the special row";
  TColumnEh* nameCol = Grid->Columns()->Item(1);
  nameCol->SetWidth(40);
  nameCol->SetToolTips(true);
  PumpMessages();
  name = Grid->CellClientRect(1, top);
  EXPECT_EQ(hintAt(name), "北京华联商厦股份有限公司第一分店");
}

// Gaining or losing the focus repaints the whole grid, not only the
// cursor's row.
TEST_F(LookupGridFixture, FocusChangesRepaintTheWholeGrid) {
  auto* other = new TEdit(Form.get());
  other->SetParent(Form.get());
  other->SetBounds(310, 10, 80, 22);
  Grid->SetKeyValue(Variant(2));
  other->SetFocus();
  PumpMessages();
  HWND h = Grid->Handle();
  RECT client;
  GetClientRect(h, &client);
  auto repainted = [&] {
    RECT r{};
    GetUpdateRect(h, &r, FALSE);
    return r.left == client.left && r.top == client.top && r.right == client.right && r.bottom == client.bottom;
  };
  ValidateRect(h, nullptr);
  Grid->SetFocus();
  EXPECT_TRUE(Grid->HadFocus());
  EXPECT_TRUE(repainted());
  PumpMessages();
  ValidateRect(h, nullptr);
  other->SetFocus();
  EXPECT_FALSE(Grid->HadFocus());
  EXPECT_TRUE(repainted());
}

// The selected special row is framed as one row: each cell draws its part
// of one rectangle that runs past the columns out of view on either side.
TEST_F(LookupGridFixture, SpecialRowFrameRunsPastColumnsOutOfView) {
  Grid->SetListField("C_ID;C_NO;C_Name");
  Grid->SpecRow()->SetCellsText("0;(无);(无)");
  Grid->SpecRow()->SetVisible(true);
  const Integer w = Grid->ClientWidth() / 2;
  for (Integer i = 0; i < 3; ++i) Grid->Columns()->Item(i)->SetWidth(w);
  PumpMessages();
  Integer row = Grid->TitleOffset() - 1;
  ASSERT_TRUE(Grid->CellClientRect(2, row).IsEmpty()) << "the last column is out of view";
  TRect first = Grid->CellClientRect(0, row);
  TRect frame = Grid->SpecRowFrameRect(0, first);
  EXPECT_EQ(frame.Left, first.Left);
  EXPECT_EQ(frame.Right, first.Left + 3 * w + 2) << "the right end lies beyond the last column";
  // Scrolled to the last column: the first is out of view on the left.
  Grid->SetLeftCol(2);
  PumpMessages();
  ASSERT_TRUE(Grid->CellClientRect(0, row).IsEmpty());
  TRect last = Grid->CellClientRect(2, row);
  frame = Grid->SpecRowFrameRect(2, last);
  EXPECT_EQ(frame.Left, last.Left - 2 * w - 2);
  EXPECT_EQ(frame.Right, last.Right);
}

// The special row is drawn flat, in its own colour out to its cells'
// edges, chosen or not, whatever the grid's 3D title cells.
TEST_F(LookupGridFixture, SpecialRowIsDrawnFlat) {
  const COLORREF yellow = RGB(255, 255, 0);
  Grid->SpecRow()->SetCellsText("<无>;(none)");
  Grid->SpecRow()->SetColor(TColor(yellow));
  Grid->SpecRow()->SetVisible(true);
  Grid->SetOptionsEh(Grid->OptionsEh() + dghFixed3D);
  for (bool chosen : {false, true}) {
    SCOPED_TRACE(chosen ? "chosen" : "plain");
    Grid->SetKeyValue(chosen ? Variant::Null() : Variant(1));
    Grid->Invalidate();
    PumpMessages();
    ASSERT_EQ(Grid->SpecRow()->Selected(), chosen);
    Integer row = Grid->TitleOffset() - 1;
    TRect a = Grid->CellClientRect(0, row), b = Grid->CellClientRect(1, row);
    Integer x = a.Right - 8, y = (a.Top + a.Bottom) / 2;
    COLORREF fill = chosen ? COLORREF(ColorToRGB(clHighlight)) : yellow;
    // Where two cells meet: no frame on either side.
    EXPECT_EQ(ClientPixel(Grid, a.Right - 1, y), fill);
    EXPECT_EQ(ClientPixel(Grid, b.Left, y), fill);
    if (!chosen) {
      // The row's own edges (the chosen row has its focus frame there).
      EXPECT_EQ(ClientPixel(Grid, a.Left, y), fill);
      EXPECT_EQ(ClientPixel(Grid, x, a.Top), fill);
      EXPECT_EQ(ClientPixel(Grid, x, a.Bottom - 1), fill);
    }
  }
  WriteWindowPng(Grid, "dblookup_specrow_flat");
}

// The drop-down grid: the row changes the user makes are reported, those
// of the program are not; it keeps at least one scroll-bar square; its
// Ctl3D frame is raised; a release that ends a column sizing chooses
// nothing.
TEST_F(CustomersFixture, PopupDataGridReportsUserRowChangesAndKeepsItsSize) {
  class TPopup : public TPopupDataGridEh {
   public:
    using TPopupDataGridEh::TPopupDataGridEh;
    using TPopupDataGridEh::MouseDown;
    using TPopupDataGridEh::MouseMove;
    using TPopupDataGridEh::MouseUp;
  };
  Form->Show();
  auto* popup = new TPopup(Form.get());
  popup->SetParent(Form.get());
  popup->SetListSource(&Source);
  popup->SetKeyField("C_ID");
  popup->SetListField("C_NO;C_Name");
  popup->SetOptions(popup->Options() + dgTitles + dgColumnResize);
  popup->SetBounds(60, 60, 260, 120);
  SetWindowPos(popup->Handle(), HWND_TOP, 60, 60, 260, 120, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  PumpMessages();
  int rowChanges = 0, closeUps = 0;
  popup->OnRowChanged = [&](TObject*) { ++rowChanges; };
  popup->OnCloseUp = [&](TObject*, bool) { ++closeUps; };
  popup->SetKeyValue(Variant(1));
  EXPECT_EQ(rowChanges, 0) << "set by the program";
  popup->Perform(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_TRUE(VariantsEqualEh(popup->KeyValue(), Variant(2)));
  EXPECT_EQ(rowChanges, 1);
  TRect third = popup->CellClientRect(1, popup->TitleOffset() + 2);
  popup->MouseMove({}, third.Left + 5, (third.Top + third.Bottom) / 2);
  EXPECT_TRUE(VariantsEqualEh(popup->KeyValue(), Variant(3)));
  EXPECT_EQ(rowChanges, 2);

  // The raised outer frame: light above, dark below.
  RECT wr;
  GetWindowRect(popup->Handle(), &wr);
  HDC screen = GetDC(nullptr);
  COLORREF top = GetPixel(screen, (wr.left + wr.right) / 2, wr.top);
  COLORREF bottom = GetPixel(screen, (wr.left + wr.right) / 2, wr.bottom - 1);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(top, COLORREF(GetSysColor(COLOR_3DLIGHT)));
  EXPECT_EQ(bottom, COLORREF(GetSysColor(COLOR_3DDKSHADOW)));

  // A column's sizing edge dragged and released over the rows: no choice.
  TRect title = popup->CellClientRect(0, 0);
  Integer edgeX = title.Right, titleY = (title.Top + title.Bottom) / 2;
  popup->MouseDown(mbLeft, {ssLeft}, edgeX, titleY);
  ASSERT_NE(popup->GridState(), gsNormalEh) << "sizing the column";
  popup->MouseMove({ssLeft}, edgeX + 10, third.Top + 2);
  popup->MouseUp(mbLeft, {}, edgeX + 10, third.Top + 2);
  EXPECT_EQ(closeUps, 0);
  // A plain press and release on a row chooses it.
  popup->MouseDown(mbLeft, {ssLeft}, third.Left + 5, third.Top + 2);
  popup->MouseUp(mbLeft, {}, third.Left + 5, third.Top + 2);
  EXPECT_EQ(closeUps, 1);

  // However small it is made, one scroll-bar square remains.
  SetWindowPos(popup->Handle(), nullptr, 0, 0, 2, 3, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(popup->Handle(), &wr);
  EXPECT_GE(wr.right - wr.left, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_GE(wr.bottom - wr.top, GetSystemMetrics(SM_CYVSCROLL));
  ShowWindow(popup->Handle(), SW_HIDE);
}

// In a fitted list the user's sizing of a column makes the list as wide as
// its columns: the column takes the new width, the others keep theirs, and
// the window is the same window all along.
TEST_F(LookupGridFixture, SizingAColumnOfAFittedListSizesTheList) {
  TPointerKeeper pointer;
  Grid->SetLookupOptions({dlgColumnResizeEh, dlgColLinesEh});
  Grid->SetShowTitles(true);
  Grid->SetAutoFitColWidths(true);
  PumpMessages();
  HWND window = Grid->Handle();
  Integer first = Grid->DataToRawColumn(0), second = Grid->DataToRawColumn(1);
  auto columnsWidth = [&] { return Grid->ColWidths(first) + Grid->ColWidths(second) + 2; };
  ASSERT_EQ(columnsWidth(), Grid->ClientWidth());
  for (Integer d : {40, -25}) {
    SCOPED_TRACE(d);
    Integer w0 = Grid->ColWidths(first), w1 = Grid->ColWidths(second), width = Grid->Width();
    TRect title = Grid->CellClientRect(first, 0);
    Integer x = title.Right, y = (title.Top + title.Bottom) / 2;
    PostMessageW(window, WM_MOUSEMOVE, 0, At(x, y));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    PumpMessages();
    ASSERT_EQ(Grid->GridState(), gsColSizingEh);
    // Halfway through the drag the list already follows.
    PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(x + d / 2, y));
    PumpMessages();
    EXPECT_EQ(Grid->Width(), width + d / 2);
    PostMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(x + d, y));
    PostMessageW(window, WM_LBUTTONUP, 0, At(x + d, y));
    PumpMessages();
    EXPECT_EQ(Grid->GridState(), gsNormalEh);
    EXPECT_EQ(Grid->ColWidths(first), w0 + d);
    EXPECT_EQ(Grid->ColWidths(second), w1);
    EXPECT_EQ(Grid->Width(), width + d);
    EXPECT_EQ(columnsWidth(), Grid->ClientWidth());
    EXPECT_EQ(Grid->Handle(), window);
  }
  // The list still fits its columns to a width given to it.
  Grid->SetWidth(Grid->Width() + 30);
  PumpMessages();
  EXPECT_EQ(columnsWidth(), Grid->ClientWidth());
}

// What the grid's descendants collect as its dataset's fields are the
// list's fields.
TEST_F(LookupGridFixture, CollectsTheListFieldsAsTheDataSetsFields) {
  TList fields;
  Grid->CollectDataSetFields(&fields);
  ASSERT_EQ(fields.Count(), 2);
  EXPECT_EQ(fields.Items(0), Data.FieldByName("C_NO"));
  EXPECT_EQ(fields.Items(1), Data.FieldByName("C_Name"));
}

TEST_F(LookupGridFixture, RowCountHoldsWholeRows) {
  Grid->SetRowCount(0);
  EXPECT_EQ(Grid->RowCount(), 1);
  Grid->SetRowCount(150);
  EXPECT_EQ(Grid->RowCount(), 100);
  Grid->SetRowCount(3);
  Integer h3 = Grid->Height();
  Grid->SetRowCount(4);
  EXPECT_EQ(Grid->Height() - h3, Grid->GetDataRowHeight());
  // A height in between ends on whole rows.
  Grid->SetHeight(h3 + Grid->GetDataRowHeight() / 2);
  EXPECT_EQ(Grid->RowCount(), 3);
  EXPECT_EQ(Grid->Height(), h3);
  Grid->SetHeight(h3 + 2 * Grid->GetDataRowHeight() + 1);
  EXPECT_EQ(Grid->RowCount(), 5);
  // Titles of two lines are higher: the rows stay and the height grows.
  Data.FieldByName("C_NO")->SetDisplayLabel("客户|编号");
  Data.FieldByName("C_Name")->SetDisplayLabel("客户|名称");
  Grid->SetShowTitles(true);
  Grid->SetRowCount(3);
  auto expectWholeRows = [&](Integer titleBefore) {
    PumpMessages();
    ASSERT_GT(Grid->TitleAreaHeight(), titleBefore);
    EXPECT_EQ(Grid->RowCount(), 3);
    EXPECT_EQ(Grid->ClientHeight(), Grid->TitleAreaHeight() + 3 * Grid->GetDataRowHeight());
  };
  Integer oneLine = Grid->TitleAreaHeight();
  Grid->SetUseMultiTitle(true);
  expectWholeRows(oneLine);
  // So do the titles of other list fields.
  Grid->SetListField("C_ID");
  oneLine = Grid->TitleAreaHeight();
  Grid->SetListField("C_NO;C_Name");
  expectWholeRows(oneLine);
}

TEST_F(LookupGridFixture, SpecialRowStandsForKeysOutsideTheList) {
  Grid->SpecRow()->SetCellsText("<无>;(none)");
  Grid->SpecRow()->SetValue(Variant::Null());
  Grid->SpecRow()->SetVisible(true);
  Grid->SetListFieldIndex(1);
  Grid->SetKeyValue(Variant(99));
  EXPECT_TRUE(Grid->SpecRow()->Selected());
  EXPECT_EQ(Grid->Text(), "(none)");
  PumpMessages();
  WriteWindowPng(Grid, "lookup_grid_special_row");
  // Down from the special row: the first record; Up from it: the special
  // row again.
  Grid->Press(VK_DOWN);
  EXPECT_FALSE(Grid->SpecRow()->Selected());
  EXPECT_TRUE(VariantsEqualEh(Grid->KeyValue(), Variant(1)));
  EXPECT_EQ(Grid->Text(), "北京华联");
  Grid->Press(VK_DOWN);
  EXPECT_TRUE(VariantsEqualEh(Grid->KeyValue(), Variant(2)));
  Grid->Press(VK_UP);
  Grid->Press(VK_UP);
  EXPECT_TRUE(Grid->SpecRow()->Selected());
  EXPECT_TRUE(Grid->KeyValue().IsNull());
}

TEST_F(LookupGridFixture, TypingSearchesByPrefixWithinTwoSeconds) {
  DWORD now = 100000;
  auto savedClock = TDBLookupGridEh::SearchTickSource;
  TDBLookupGridEh::SearchTickSource = [&now] { return now; };
  for (char32_t c : U"k01") {
    if (!c) break;
    Grid->ProcessSearchKey(c);
    now += 500;
  }
  EXPECT_EQ(Grid->SearchText(), "k01");
  EXPECT_TRUE(VariantsEqualEh(Grid->KeyValue(), Variant(3)));
  // A pause of more than two seconds starts again.
  now += 2001;
  Grid->ProcessSearchKey(U'a');
  EXPECT_EQ(Grid->SearchText(), "a");
  EXPECT_TRUE(VariantsEqualEh(Grid->KeyValue(), Variant(4)));
  // A letter that matches nothing keeps the key.
  Grid->ProcessSearchKey(U'q');
  EXPECT_TRUE(VariantsEqualEh(Grid->KeyValue(), Variant(4)));
  // The search text takes at most 32 characters.
  for (int i = 0; i < 40; ++i) Grid->ProcessSearchKey(U'x');
  EXPECT_EQ(Utf8Length(Grid->SearchText()), 32u);
  Grid->ProcessSearchKey(8);
  EXPECT_EQ(Grid->SearchText(), "");
  // A list field that is no text field does not search.
  Grid->SetListField("C_ID");
  Grid->ProcessSearchKey(U'2');
  EXPECT_EQ(Grid->SearchText(), "");
  TDBLookupGridEh::SearchTickSource = savedClock;
}

// ---------------------------------------------------------------------------
// The combo box

class TTestCombo : public TDBLookupComboboxEh {
 public:
  using TDBLookupComboboxEh::TDBLookupComboboxEh;
  void Press(Word Key, TShiftState Shift = {}) { KeyDown(Key, Shift); }
  void Char(char32_t Key) { KeyPress(Key); }
};

class ComboFixture : public CustomersFixture {
 protected:
  void SetUp() override {
    CustomersFixture::SetUp();
    Combo = new TTestCombo(Form.get());
    Combo->SetParent(Form.get());
    Combo->SetBounds(10, 10, 160, 22);
    Combo->SetListSource(&Source);
    Combo->SetKeyField("C_ID");
    Combo->SetListField("C_NO;C_Name");
    Combo->DropDownBox()->SetWidth(300);
    Other = new TEdit(Form.get());
    Other->SetParent(Form.get());
    Other->SetBounds(200, 10, 100, 22);
    Combo->OnChange = [this](TObject*) { ++Changes; };
    Form->Show();
    PumpMessages();
    Combo->SetFocus();
    PumpMessages();
  }
  void Type(const std::u16string& text) {
    for (char16_t ch : text) {
      SendMessageW(Combo->Handle(), WM_CHAR, WPARAM(ch), 1);
      PumpMessages(1);
    }
  }
  Integer Key() { return Combo->KeyValue().IsNull() ? -1 : Combo->KeyValue().AsInteger(); }
  TTestCombo* Combo = nullptr;
  TEdit* Other = nullptr;
  int Changes = 0;
};

TEST_F(CustomersFixture, FormFilesSetTheComboBox) {
  TForm form(nullptr);
  auto* source = new TDataSource(&form);
  source->SetName("ds_Customers");
  source->SetDataSet(&Data);
  ReadFormText(&form,
               "object StatForm: TForm\n"
               "  object cbCustomer: TDBLookupComboboxEh\n"
               "    Left = 8\n"
               "    Top = 8\n"
               "    DropDownBox.Width = 300\n"
               "    KeyField = 'C_ID'\n"
               "    ListField = 'C_NO;C_Name'\n"
               "    ListSource = ds_Customers\n"
               "  end\n"
               "end\n");
  auto* combo = dynamic_cast<TDBLookupComboboxEh*>(form.FindComponent("cbCustomer"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->KeyField(), "C_ID");
  EXPECT_EQ(combo->ListField(), "C_NO;C_Name");
  EXPECT_EQ(combo->ListSource(), source);
  EXPECT_EQ(combo->DropDownBox()->Width(), 300);
  EXPECT_TRUE(combo->ListActive());
}

TEST_F(ComboFixture, KeyValueShowsTheFirstListField) {
  EXPECT_TRUE(Combo->ListActive());
  Combo->SetValue(Variant(2));
  EXPECT_EQ(Combo->Text(), "K002");
  EXPECT_TRUE(VariantsEqualEh(Combo->Value(), Variant(2)));
  Combo->SetListFieldIndex(1);
  EXPECT_EQ(Combo->Text(), "上海东方");
}

TEST_F(ComboFixture, DropDownListTypingCompletesToARecord) {
  Changes = 0;
  Type(u"k0");
  EXPECT_EQ(Combo->Text(), "K001");
  EXPECT_EQ(Key(), 1);
  EXPECT_EQ(Combo->SelStart(), 2);
  EXPECT_EQ(Combo->SelLength(), 2);
  Type(u"1");
  EXPECT_EQ(Combo->Text(), "K010");
  EXPECT_EQ(Key(), 3);
  EXPECT_EQ(Combo->SelStart(), 3);
  EXPECT_EQ(Changes, 2);   // once per completed text, none for the unchanged "K001"
  // A letter that matches nothing changes nothing.
  Type(u"z");
  EXPECT_EQ(Combo->Text(), "K010");
  EXPECT_EQ(Key(), 3);
  PumpMessages();
  WriteWindowPng(Form.get(), "lookup_combo_completed");
}

TEST_F(ComboFixture, DropDownStyleCompletesAndKeepsUnknownText) {
  Combo->SetStyle(csDropDownEh);
  Type(u"A0");
  EXPECT_EQ(Combo->Text(), "A001");
  EXPECT_EQ(Key(), 4);
  EXPECT_EQ(Combo->SelStart(), 2);
  EXPECT_EQ(Combo->SelLength(), 2);
  // Text the list lacks: no key, and posting keeps it as the value.
  SendMessageW(Combo->Handle(), EM_SETSEL, 0, -1);
  Type(u"Zeta");
  EXPECT_EQ(Combo->Text(), "Zeta");
  EXPECT_TRUE(Combo->KeyValue().IsNull());
  Other->SetFocus();
  PumpMessages();
  EXPECT_EQ(VarToStr(Combo->Value()), "Zeta");
}

TEST_F(ComboFixture, PastedAndCutTextIsLocatedInTheList) {
  // A fixed list takes pasted text as typed search text.
  Clipboard()->SetAsText("k01");
  Combo->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(Combo->Text(), "K010");
  EXPECT_EQ(Key(), 3);
  // Free text pastes, then finds the record showing exactly that text.
  Combo->SetStyle(csDropDownEh);
  SendMessageW(Combo->Handle(), EM_SETSEL, 0, -1);
  Clipboard()->SetAsText("A001");
  Combo->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(Combo->Text(), "A001");
  EXPECT_EQ(Key(), 4);
  SendMessageW(Combo->Handle(), EM_SETSEL, 3, 4);
  Combo->Perform(WM_CUT, 0, 0);
  EXPECT_EQ(Combo->Text(), "A00");
  EXPECT_TRUE(Combo->KeyValue().IsNull()) << "no record shows the text left";
}

// The combo box counts its caret in UTF-16 units, two for a character
// beyond the basic plane: Backspace in the list style grows the selected
// tail by a whole character, and a character typed into free text that
// makes a list text leaves the caret after the whole character.
TEST_F(ComboFixture, CaretStepsOverWholeCharacters) {
  Data.AppendRecord({Variant(5), Variant("\U00020000B\U00020001"), Variant("甲")});
  Data.AppendRecord({Variant(6), Variant("A\U00020002b"), Variant("乙")});
  struct TCase {
    const char* Name;
    TDBLookupComboboxEhStyle Style;
    const char16_t *Text, *Typed;   // no Text: the key of record 5 is chosen
    Integer SelStart, SelEnd, SelStartAfter, SelLengthAfter;   // UTF-16 units
    Integer KeyAfter;
  } cases[] = {
      {"list, all selected", csDropDownListEh, nullptr, u"\b", 0, 5, 3, 2, 5},
      {"list, 𠀀 typed", csDropDownListEh, nullptr, u"\b", 2, 5, 0, 5, 5},
      {"list, 𠀀B typed", csDropDownListEh, nullptr, u"\b", 3, 5, 2, 3, 5},
      {"free text", csDropDownEh, u"Ab", u"\U00020002", 1, 1, 3, 1, 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Combo->SetStyle(c.Style);
    if (c.Text) {
      SendMessageW(Combo->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.Text));
    } else {
      Combo->SetKeyValue(Variant(5));
      ASSERT_EQ(Combo->Text(), "\U00020000B\U00020001");
    }
    SendMessageW(Combo->Handle(), EM_SETSEL, WPARAM(c.SelStart), LPARAM(c.SelEnd));
    Type(c.Typed);
    EXPECT_EQ(Combo->SelStart(), c.SelStartAfter);
    EXPECT_EQ(Combo->SelLength(), c.SelLengthAfter);
    EXPECT_EQ(Key(), c.KeyAfter);
  }
}

TEST_F(ComboFixture, AltDeleteChoosesTheSpecialRowAndDeleteClears) {
  Combo->DropDownBox()->SpecRow()->SetCellsText("<全部>");
  Combo->DropDownBox()->SpecRow()->SetValue(Variant(0));
  Combo->DropDownBox()->SpecRow()->SetVisible(true);
  Combo->SetKeyValue(Variant(2));
  Combo->Press(VK_DELETE, {ssAlt});
  EXPECT_EQ(Key(), 0);
  EXPECT_EQ(Combo->Text(), "<全部>");
  // Delete in the list style clears the key.
  Combo->SetKeyValue(Variant(3));
  Combo->Press(VK_DELETE);
  EXPECT_EQ(Key(), -1);
  EXPECT_EQ(Combo->Text(), "");
}

TEST_F(ComboFixture, UpAndDownStepThroughTheList) {
  Combo->SetKeyValue(Variant(2));
  Combo->Press(VK_DOWN);
  EXPECT_EQ(Key(), 3);
  Combo->Press(VK_UP);
  Combo->Press(VK_UP);
  EXPECT_EQ(Key(), 1);
  // Not in the list: the first record.
  Combo->SetKeyValue(Variant(77));
  Combo->Press(VK_DOWN);
  EXPECT_EQ(Key(), 1);
}

TEST_F(ComboFixture, DropDownEscKeepsTheKeyEnterTakesIt) {
  Combo->SetKeyValue(Variant(1));
  Changes = 0;
  Combo->DropDown();
  PumpMessages();
  TPopupDataGridEh* g = Combo->DropDownGrid();
  ASSERT_TRUE(Combo->ListVisible());
  EXPECT_TRUE(g->Visible());
  EXPECT_EQ(g->RowCount(), 4);   // fewer records than Rows (7)
  EXPECT_EQ(g->Width(), 300);
  EXPECT_EQ(g->Columns()->Count(), 2);
  EXPECT_TRUE(VariantsEqualEh(g->KeyValue(), Variant(1)));
  PumpMessages();
  WriteWindowPng(g, "lookup_combo_dropdown");
  Combo->Press(VK_DOWN);
  EXPECT_TRUE(VariantsEqualEh(g->KeyValue(), Variant(2)));
  EXPECT_EQ(Key(), 1);
  Combo->Char(27);
  EXPECT_FALSE(Combo->ListVisible());
  EXPECT_FALSE(g->Visible());
  EXPECT_EQ(Key(), 1);
  EXPECT_EQ(Combo->Text(), "K001");
  EXPECT_EQ(Changes, 0);
  // Enter takes the grid's key.
  Combo->DropDown();
  Combo->Press(VK_DOWN);
  Combo->Press(VK_DOWN);
  Combo->Char(U'\r');
  EXPECT_FALSE(Combo->ListVisible());
  EXPECT_EQ(Key(), 3);
  EXPECT_EQ(Combo->Text(), "K010");
  EXPECT_EQ(Changes, 1);
}

// A layout the drop-down grid defers leaves its size grip in its corner (the
// deferred layout and the grip's corner share one message number).
TEST_F(ComboFixture, ADeferredLayoutOfTheDropDownKeepsTheGrip) {
  Combo->DropDown();
  PumpMessages();
  TPopupDataGridEh* g = Combo->DropDownGrid();
  ASSERT_TRUE(g->Visible());
  ASSERT_NE(g->SizeGrip(), nullptr);
  const uint8_t corner = g->SizeGrip()->Position();
  ASSERT_NE(corner, 0);
  g->BeginLayout();
  g->DeferLayout();
  EXPECT_EQ(g->LayoutLock(), 0);
  PumpMessages();
  EXPECT_EQ(g->SizeGrip()->Position(), corner);
  Combo->CloseUp(false);
}

// The drop-down is a tool window owned by the form that no designer shows.
// It is not kept above every other program, yet it opens above all of this
// program's windows, also one that lies over the combo box's form.
TEST_F(ComboFixture, DropDownOpensAboveTheProgramsWindows) {
  TForm over(nullptr);
  over.SetColor(clRed);
  over.SetBounds(Form->Left() + 20, Form->Top() + 40, 300, 200);
  over.Show();
  PumpMessages();
  Combo->DropDown();
  PumpMessages();
  TPopupDataGridEh* g = Combo->DropDownGrid();
  ASSERT_TRUE(Combo->ListVisible());
  HWND h = g->Handle();
  LONG style = GetWindowLongW(h, GWL_STYLE), ex = GetWindowLongW(h, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_TRUE(style & WS_CLIPCHILDREN);
  EXPECT_FALSE(style & WS_CHILD);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(ex & WS_EX_TOPMOST);
  EXPECT_EQ(GetClassLongW(h, GCL_STYLE) & (CS_SAVEBITS | CS_HREDRAW), DWORD(CS_SAVEBITS | CS_HREDRAW));
  EXPECT_EQ(GetWindow(h, GW_OWNER), Form->Handle());
  EXPECT_TRUE(g->ControlStyle().Contains(csNoDesignVisible));
  RECT r;
  GetWindowRect(h, &r);
  RECT o;
  GetWindowRect(over.Handle(), &o);
  POINT p{(std::max(r.left, o.left) + std::min(r.right, o.right)) / 2,
          (std::max(r.top, o.top) + std::min(r.bottom, o.bottom)) / 2};
  ASSERT_TRUE(PtInRect(&o, p) && PtInRect(&r, p)) << "the list opens over the other form";
  EXPECT_EQ(GetAncestor(WindowFromPoint(p), GA_ROOT), h);
  HDC screen = GetDC(nullptr);
  EXPECT_NE(GetPixel(screen, p.x, p.y), COLORREF(RGB(255, 0, 0))) << "the other form does not show through";
  ReleaseDC(nullptr, screen);
  Combo->CloseUp(false);
}

// With AutoFitColWidths (the drop-down box's default) the list's columns
// share its width, also after the user resized the list; without it they
// keep their own widths and a horizontal bar reaches the rest.
TEST_F(ComboFixture, DropDownColumnsFitTheListsWidth) {
  TPopupDataGridEh* g = Combo->DropDownGrid();
  auto columnsWidth = [&] {
    Integer w = 0;
    for (Integer i = 0; i < g->Columns()->Count(); ++i) w += g->ColWidths(g->DataToRawColumn(i)) + 1;
    return w;
  };
  auto horzBar = [&] { return (GetWindowLongW(g->Handle(), GWL_STYLE) & WS_HSCROLL) != 0; };
  ASSERT_TRUE(Combo->DropDownBox()->AutoFitColWidths());
  for (Integer width : {170, 420}) {
    SCOPED_TRACE(width);
    Combo->DropDownBox()->SetWidth(width);
    Combo->DropDown();
    PumpMessages();
    ASSERT_EQ(g->Width(), width);
    EXPECT_EQ(columnsWidth(), g->ClientWidth());
    EXPECT_FALSE(horzBar());
    Combo->CloseUp(false);
  }
  // The user makes the list wider by its grip: the columns follow.
  Combo->DropDown();
  PumpMessages();
  SetWindowPos(g->Handle(), nullptr, 0, 0, 500, g->Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpMessages();
  EXPECT_EQ(columnsWidth(), g->ClientWidth());
  Combo->CloseUp(false);
  // Without fitting, a narrow list scrolls its columns.
  Combo->DropDownBox()->SetAutoFitColWidths(false);
  Combo->DropDownBox()->SetWidth(170);
  Combo->DropDown();
  PumpMessages();
  EXPECT_GT(columnsWidth(), g->ClientWidth());
  EXPECT_TRUE(horzBar());
  Combo->CloseUp(false);
}

TEST_F(ComboFixture, DropDownMouseChoosesAndResizingIsRemembered) {
  Combo->SetKeyValue(Variant(1));
  Combo->DropDown();
  PumpMessages();
  TPopupDataGridEh* g = Combo->DropDownGrid();
  ASSERT_TRUE(Combo->ListVisible());
  // Row 3 of the list (no titles, no special row).
  Integer y = g->GetDataRowHeight() * 2 + g->GetDataRowHeight() / 2;
  g->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(20, y));
  EXPECT_TRUE(VariantsEqualEh(g->KeyValue(), Variant(3)));
  EXPECT_EQ(Key(), 1);
  // Released outside: closed without the choice.
  g->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y));
  g->Perform(WM_LBUTTONUP, 0, MAKELPARAM(20, -40));
  EXPECT_FALSE(Combo->ListVisible());
  EXPECT_EQ(Key(), 1);
  // Released on a row: closed with it.
  Combo->DropDown();
  PumpMessages();
  g->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y));
  g->Perform(WM_LBUTTONUP, 0, MAKELPARAM(20, y));
  EXPECT_FALSE(Combo->ListVisible());
  EXPECT_EQ(Key(), 3);
  EXPECT_EQ(Combo->Text(), "K010");
  // A drop-down the user resized keeps its rows and width.
  Combo->DropDown();
  PumpMessages();
  g->SetBounds(g->Left(), g->Top(), 320, g->Height() - g->GetDataRowHeight());
  PumpMessages();
  Integer rows = g->RowCount();
  Combo->CloseUp(false);
  EXPECT_EQ(Combo->DropDownBox()->Rows(), rows);
  EXPECT_EQ(Combo->DropDownBox()->Width(), 320);
  EXPECT_EQ(rows, 3);
}

// Only the records (and the special row) are choices: a release on the empty
// space below the last record or right of the last column leaves the list
// open and the key as it was; a release on a record still chooses it.
TEST_F(ComboFixture, DropDownReleaseBesideTheRecordsChoosesNothing) {
  TPointerKeeper pointer;
  Combo->SetKeyValue(Variant(1));
  TPopupDataGridEh* g = Combo->DropDownGrid();
  auto post = [&](UINT Msg, WPARAM Keys, Integer X, Integer Y) {
    POINT p{X, Y};
    ClientToScreen(g->Handle(), &p);
    SetCursorPos(p.x, p.y);
    PostMessageW(g->Handle(), Msg, Keys, MAKELPARAM(SmallInt(X), SmallInt(Y)));
    PumpMessages();
  };
  auto pressAndRelease = [&](Integer X, Integer Y) {
    post(WM_MOUSEMOVE, 0, X, Y);
    post(WM_LBUTTONDOWN, MK_LBUTTON, X, Y);
    post(WM_LBUTTONUP, 0, X, Y);
  };
  struct TCase {
    const char* Where;
    bool Fit;
    Integer Width;
  };
  for (TCase c : {TCase{"below the last record", true, 300}, TCase{"right of the last column", false, 700}}) {
    SCOPED_TRACE(c.Where);
    Combo->DropDownBox()->SetAutoFitColWidths(c.Fit);
    Combo->DropDownBox()->SetWidth(c.Width);
    Combo->DropDown();
    PumpMessages();
    ASSERT_TRUE(Combo->ListVisible());
    // The user makes the list taller than its four customers.
    g->SetBounds(g->Left(), g->Top(), g->Width(), g->Height() + 2 * g->GetDataRowHeight());
    PumpMessages();
    ASSERT_EQ(g->RowCount(), 6);
    TRect last = g->CellClientRect(g->DataToRawColumn(1), g->TitleOffset() + 3);
    if (!c.Fit) ASSERT_LT(last.Right, g->ClientWidth() - 10) << "room right of the columns";
    Integer x = c.Fit ? last.Left + 5 : last.Right + 8;
    Integer y = c.Fit ? last.Bottom + g->GetDataRowHeight() / 2 : (last.Top + last.Bottom) / 2;
    pressAndRelease(x, y);
    EXPECT_TRUE(Combo->ListVisible());
    EXPECT_EQ(Key(), 1);
    // The last record itself is a choice.
    pressAndRelease(last.Left + 5, (last.Top + last.Bottom) / 2);
    EXPECT_FALSE(Combo->ListVisible());
    EXPECT_EQ(Key(), 4);
    Combo->SetKeyValue(Variant(1));
  }
  // The special row above the records is a choice too.
  Combo->DropDownBox()->SpecRow()->SetCellsText("<无>");
  Combo->DropDownBox()->SpecRow()->SetVisible(true);
  Combo->DropDown();
  PumpMessages();
  Integer specY = g->GetDataRowHeight() / 2;
  ASSERT_LT(specY, g->CellClientRect(g->DataToRawColumn(0), g->TitleOffset()).Top);
  pressAndRelease(5, specY);
  EXPECT_FALSE(Combo->ListVisible());
  EXPECT_EQ(Key(), -1);
  EXPECT_EQ(Combo->Text(), "<无>");
}

TEST_F(CustomersFixture, BoundComboWritesTheKeyIntoTheMasterField) {
  TMemDataSet orders;
  orders.FieldDefs().Add("O_ID", ftInteger);
  orders.FieldDefs().Add("O_CID", ftInteger);
  orders.CreateDataSet();
  orders.AppendRecord({Variant(1), Variant(2)});
  orders.AppendRecord({Variant(2), Variant::Null()});
  orders.First();
  TDataSource ordersSource;
  ordersSource.SetDataSet(&orders);
  auto* combo = new TDBLookupComboboxEh(Form.get());
  combo->SetParent(Form.get());
  combo->SetBounds(10, 10, 160, 22);
  combo->SetListSource(&Source);
  combo->SetKeyField("C_ID");
  combo->SetListField("C_NO;C_Name");
  combo->SetDataSource(&ordersSource);
  combo->SetDataField("O_CID");
  Form->Show();
  PumpMessages();
  EXPECT_EQ(combo->Text(), "K002");
  orders.Next();
  EXPECT_EQ(combo->Text(), "");
  // A choice goes into the current order's field.
  combo->SetValue(Variant(3));
  EXPECT_EQ(orders.FieldByName("O_CID")->AsInteger(), 3);
  EXPECT_EQ(combo->Text(), "K010");
  orders.First();
  EXPECT_EQ(combo->Text(), "K002");
  // Typing the list text into the number field's box chooses by text.
  combo->SetFocus();
  for (char16_t ch : std::u16string(u"k01")) {
    SendMessageW(combo->Handle(), WM_CHAR, WPARAM(ch), 1);
    PumpMessages(1);
  }
  EXPECT_EQ(combo->Text(), "K010");
  EXPECT_EQ(combo->KeyValue().AsInteger(), 3);
  combo->SetDataSource(nullptr);
}

TEST_F(CustomersFixture, LookupFieldGivesKeyListAndResultField) {
  TMemDataSet orders;
  orders.FieldDefs().Add("O_ID", ftInteger);
  orders.FieldDefs().Add("O_CID", ftInteger);
  for (int i = 0; i < 2; ++i) orders.FieldDefs()[i].CreateField()->SetDataSet(&orders);
  auto* name = new TStringField();
  name->SetFieldName("CustName");
  name->SetFieldKind(fkLookup);
  name->SetLookupDataSet(&Data);
  name->SetKeyFields("O_CID");
  name->SetLookupKeyFields("C_ID");
  name->SetLookupResultField("C_Name");
  name->SetDataSet(&orders);
  orders.Open();
  orders.AppendRecord({Variant(1), Variant(4)});
  orders.First();
  TDataSource ordersSource;
  ordersSource.SetDataSet(&orders);
  auto* combo = new TDBLookupComboboxEh(Form.get());
  combo->SetParent(Form.get());
  combo->SetBounds(10, 10, 160, 22);
  combo->SetDataSource(&ordersSource);
  combo->SetDataField("CustName");
  Form->Show();
  PumpMessages();
  EXPECT_TRUE(combo->LookupMode());
  EXPECT_EQ(combo->KeyField(), "");
  EXPECT_EQ(combo->ListSource(), nullptr);
  EXPECT_TRUE(combo->ListActive());
  EXPECT_EQ(combo->Text(), "Alpha");
  EXPECT_THROW(combo->SetKeyField("C_NO"), EDatabaseError);
  EXPECT_THROW(combo->SetListSource(&Source), EDatabaseError);
  combo->SetValue(Variant(2));
  EXPECT_EQ(orders.FieldByName("O_CID")->AsInteger(), 2);
  EXPECT_EQ(orders.FieldByName("CustName")->AsString(), "上海东方");
  EXPECT_EQ(combo->Text(), "上海东方");
  // A plain field again: lookup mode ends.
  combo->SetDataField("O_CID");
  EXPECT_FALSE(combo->LookupMode());
  combo->SetDataSource(nullptr);
}

// Orders whose CustName looks the customer up, for the bound lookup grid.
struct TOrdersEh {
  TMemDataSet Orders;
  TDataSource Source;
  explicit TOrdersEh(TMemDataSet* Customers) {
    Orders.FieldDefs().Add("O_ID", ftInteger);
    Orders.FieldDefs().Add("O_CID", ftInteger);
    for (int i = 0; i < 2; ++i) Orders.FieldDefs()[i].CreateField()->SetDataSet(&Orders);
    auto* name = new TStringField();
    name->SetFieldName("CustName");
    name->SetFieldKind(fkLookup);
    name->SetLookupDataSet(Customers);
    name->SetKeyFields("O_CID");
    name->SetLookupKeyFields("C_ID");
    name->SetLookupResultField("C_Name");
    name->SetDataSet(&Orders);
    Orders.Open();
    Orders.AppendRecord({Variant(1), Variant(4)});
    Orders.First();
    Source.SetDataSet(&Orders);
  }
};

// A data field that cannot be bound is refused before anything changes: the
// grid stays bound to its lookup field, in lookup mode, with its list.
TEST_F(CustomersFixture, RefusedDataFieldLeavesTheLookupGridAsItWas) {
  TOrdersEh o(&Data);
  auto* grid = new TDBLookupGridEh(Form.get());
  grid->SetParent(Form.get());
  grid->SetBounds(0, 0, 300, 150);
  grid->SetDataSource(&o.Source);
  grid->SetDataField("CustName");
  Form->Show();
  PumpMessages();
  ASSERT_TRUE(grid->LookupMode());
  ASSERT_EQ(grid->Text(), "Alpha");
  EXPECT_THROW(grid->SetDataField("Nothing"), EDatabaseError);
  EXPECT_THROW(grid->SetDataField("CustName;Nothing"), EDatabaseError);
  EXPECT_EQ(grid->DataField(), "CustName");
  EXPECT_TRUE(grid->LookupMode());
  ASSERT_EQ(grid->MasterFields().size(), 1u);
  EXPECT_EQ(grid->MasterFields()[0], o.Orders.FieldByName("O_CID"));
  EXPECT_EQ(grid->DataFields().size(), 1u);
  EXPECT_THROW(grid->SetKeyField("C_NO"), EDatabaseError);
  // The list refreshes as before and still shows the order's customer.
  Data.Close();
  Data.Open();
  EXPECT_TRUE(grid->ListActive());
  EXPECT_EQ(grid->Text(), "Alpha");
  o.Orders.Edit();
  o.Orders.FieldByName("O_CID")->SetAsInteger(2);
  EXPECT_EQ(grid->Text(), "上海东方");
  o.Orders.Cancel();
  // A plain field is still taken.
  grid->SetDataField("O_CID");
  EXPECT_FALSE(grid->LookupMode());
  grid->SetDataSource(nullptr);
}

// FocusControl of the grid's first data field focuses the grid, also when
// the grid is bound to several fields.
TEST_F(CustomersFixture, LookupGridTakesTheFocusForItsFirstDataField) {
  TOrdersEh o(&Data);
  auto* edit = new TEdit(Form.get());
  edit->SetParent(Form.get());
  edit->SetBounds(0, 200, 100, 22);
  auto* grid = new TDBLookupGridEh(Form.get());
  grid->SetParent(Form.get());
  grid->SetBounds(0, 0, 300, 150);
  grid->SetListSource(&Source);
  grid->SetKeyField("C_ID;C_NO");
  grid->SetListField("C_Name");
  grid->SetDataSource(&o.Source);
  grid->SetDataField("O_CID;O_ID");
  Form->Show();
  edit->SetFocus();
  PumpMessages();
  o.Orders.FieldByName("O_ID")->FocusControl();
  PumpMessages();
  EXPECT_EQ(GetFocus(), edit->Handle()) << "not the first data field";
  o.Orders.FieldByName("O_CID")->FocusControl();
  PumpMessages();
  EXPECT_EQ(GetFocus(), grid->Handle());
  grid->SetDataSource(nullptr);
}

// A lookup grid placed from a form file and bound to a lookup field: the
// field brings the list, key and result field, and a row chosen with the
// keyboard writes its key into the order through the master link.
TEST_F(CustomersFixture, LookupGridFromAFormWritesTheKeyThroughItsLookupField) {
  TForm form(nullptr);
  form.SetBounds(60, 60, 360, 260);
  TMemDataSet orders;
  orders.FieldDefs().Add("O_ID", ftInteger);
  orders.FieldDefs().Add("O_CID", ftInteger);
  for (int i = 0; i < 2; ++i) orders.FieldDefs()[i].CreateField()->SetDataSet(&orders);
  auto* name = new TStringField();
  name->SetFieldName("CustName");
  name->SetFieldKind(fkLookup);
  name->SetLookupDataSet(&Data);
  name->SetKeyFields("O_CID");
  name->SetLookupKeyFields("C_ID");
  name->SetLookupResultField("C_Name");
  name->SetDataSet(&orders);
  orders.Open();
  orders.AppendRecord({Variant(1), Variant(4)});
  orders.AppendRecord({Variant(2), Variant(1)});
  orders.First();
  auto* source = new TDataSource(&form);
  source->SetName("ds_Orders");
  source->SetDataSet(&orders);
  ReadFormText(&form,
               "object OrderForm: TForm\n"
               "  object lgCustomer: TDBLookupGridEh\n"
               "    Left = 8\n"
               "    Top = 8\n"
               "    Width = 300\n"
               "    DataField = 'CustName'\n"
               "    DataSource = ds_Orders\n"
               "    RowCount = 5\n"
               "    ShowTitles = True\n"
               "    SpecRow.Visible = True\n"
               "    Columns = <\n"
               "      item\n"
               "        FieldName = 'C_Name'\n"
               "        SpecCell.Text = '（不选）'\n"
               "        SpecCell.Color = clYellow\n"
               "      end>\n"
               "  end\n"
               "end\n");
  auto* grid = dynamic_cast<TDBLookupGridEh*>(form.FindComponent("lgCustomer"));
  ASSERT_NE(grid, nullptr);
  form.Show();
  PumpMessages();
  EXPECT_TRUE(grid->LookupMode());
  EXPECT_EQ(grid->KeyField(), "C_ID");
  ASSERT_NE(grid->ListSource(), nullptr);
  EXPECT_EQ(grid->ListSource()->DataSet(), &Data);
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_TRUE(grid->CanModify());
  EXPECT_TRUE(VariantsEqualEh(grid->KeyValue(), Variant(4)));
  EXPECT_EQ(grid->Text(), "Alpha");
  EXPECT_THROW(grid->SetKeyField("C_NO"), EDatabaseError);
  EXPECT_THROW(grid->SetListSource(&Source), EDatabaseError);
  auto* col = dynamic_cast<TDBLookupGridColumnEh*>(grid->Columns()->Item(0));
  ASSERT_NE(col, nullptr);
  EXPECT_EQ(col->SpecCell()->Text(), "（不选）");
  EXPECT_TRUE(col->SpecCell()->TextAssigned());
  EXPECT_FALSE(col->SpecCell()->FontAssigned());
  // Up from Alpha (the last customer) chooses the one before it: its key
  // goes into the order, and comes back as the grid's key.
  grid->SetFocus();
  PumpMessages();
  grid->Perform(WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(orders.State(), dsEdit);
  EXPECT_EQ(orders.FieldByName("O_CID")->AsInteger(), 3);
  EXPECT_EQ(orders.FieldByName("CustName")->AsString(), "广州南方");
  EXPECT_TRUE(VariantsEqualEh(grid->KeyValue(), Variant(3)));
  EXPECT_EQ(grid->Text(), "广州南方");
  orders.Post();
  // The next order's key moves the selection.
  orders.Next();
  EXPECT_TRUE(VariantsEqualEh(grid->KeyValue(), Variant(1)));
  EXPECT_EQ(grid->Text(), "北京华联");
  // A read-only grid changes nothing.
  grid->SetListReadOnly(true);
  EXPECT_FALSE(grid->CanModify());
  grid->Perform(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(orders.FieldByName("O_CID")->AsInteger(), 1);
  grid->SetListReadOnly(false);
  PumpMessages();
  WriteWindowPng(grid, "lookup_grid_bound");
  // Both sides written back to a form file.
  String text = ComponentToText(grid);
  EXPECT_NE(text.find("DataField = 'CustName'"), String::npos) << text;
  EXPECT_NE(text.find("SpecCell.Text"), String::npos) << text;
  EXPECT_EQ(text.find("KeyField"), String::npos) << "the lookup field defines it";
  grid->SetDataSource(nullptr);
  EXPECT_FALSE(grid->LookupMode());
}

}   // namespace

// ---------------------------------------------------------------------------
// The drop-down grid's events as a form file names them

namespace {

class TDropDownEventsForm : public TForm {
  TOVANI_CLASS(TDropDownEventsForm, TForm)
 public:
  explicit TDropDownEventsForm(TComponent* AOwner = nullptr) : TForm(AOwner) {}
  int CellParams = 0, TitleClicks = 0;
  void ListCellParams(TObject*, TColumnEh*, TFont*, TColor& Background, TGridDrawState) {
    ++CellParams;
    Background = clYellow;
  }
  void ListTitleClick(TObject*, Integer, TColumnEh*) { ++TitleClicks; }
};

}   // namespace

TOVANI_IMPLEMENT_CLASS_FACTORY(TDropDownEventsForm, TForm)
TOVANI_PUBLISHED(TDropDownEventsForm) {
  Method("ListCellParams", &TDropDownEventsForm::ListCellParams);
  Method("ListTitleClick", &TDropDownEventsForm::ListTitleClick);
}

namespace {

// The handlers land in the drop-down grids (a column's is made by the
// first access), fire from there, and are written back.
TEST(DropDownBoxEvents, FormFilesNameTheDropDownGridsHandlers) {
  std::unique_ptr<TDropDownEventsForm> form(static_cast<TDropDownEventsForm*>(
      ReadComponentFromText("object DropDownEventsForm: TDropDownEventsForm\n"
                            "  object Grid: TDBGridEh\n"
                            "    Columns = <\n"
                            "      item\n"
                            "        FieldName = 'O_CID'\n"
                            "        OnDropDownBoxGetCellParams = ListCellParams\n"
                            "      end\n"
                            "      item\n"
                            "        FieldName = 'O_ID'\n"
                            "      end>\n"
                            "  end\n"
                            "  object Combo: TDBLookupComboboxEh\n"
                            "    OnDropDownBoxTitleBtnClick = ListTitleClick\n"
                            "  end\n"
                            "end\n",
                            nullptr)));
  ASSERT_NE(form, nullptr);
  auto* grid = dynamic_cast<TDBGridEh*>(form->FindComponent("Grid"));
  auto* combo = dynamic_cast<TDBLookupComboboxEh*>(form->FindComponent("Combo"));
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(combo, nullptr);
  TColumnEh* withHandler = grid->Columns()->Item(0);
  TColumnEh* without = grid->Columns()->Item(1);
  ASSERT_TRUE(withHandler->DropDownGridMade());
  EXPECT_FALSE(without->DropDownGridMade());
  ASSERT_TRUE(bool(withHandler->GetDropDownGrid()->OnGetCellParams));
  TColor background = clWhite;
  withHandler->GetDropDownGrid()->OnGetCellParams(nullptr, withHandler, nullptr, background, {});
  EXPECT_EQ(form->CellParams, 1);
  EXPECT_EQ(background, clYellow);
  ASSERT_TRUE(bool(combo->GetDropDownGrid()->OnTitleBtnClick));
  combo->OnDropDownBoxTitleBtnClick()(nullptr, 1, nullptr);
  EXPECT_EQ(form->TitleClicks, 1);
  const String text = ComponentToText(form.get());
  EXPECT_NE(text.find("OnDropDownBoxGetCellParams = ListCellParams"), String::npos) << text;
  EXPECT_NE(text.find("OnDropDownBoxTitleBtnClick = ListTitleClick"), String::npos) << text;
  // Clearing the event in code clears it in the drop-down grid.
  withHandler->SetOnDropDownBoxGetCellParams(nullptr);
  EXPECT_FALSE(bool(withHandler->GetDropDownGrid()->OnGetCellParams));
}

}   // namespace

// A character beyond the basic plane in the combo box's free text: stepped
// over, selected, deleted and limited whole; none of its halves locates a
// record.
TEST_F(ComboFixture, RareCharactersStayWholeInTheFreeText) {
  Combo->SetStyle(csDropDownEh);
  ExpectRareCharsStayWhole(Combo->Handle());
  EXPECT_EQ(Key(), -1);
}
