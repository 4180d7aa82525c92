// Drop-down windows: placement within a work area and the grip corner it
// chooses, whole-row list boxes, incremental search, hot tracking, the list
// of recent texts and the drop-down calendar's closing keys.
#include <memory>
#include <vector>
#include "DateUtils.h"
#include "Forms.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "TestPng.h"
#include "ToolCtrlsEh.h"
#include "gtest.h"

namespace {

// A drop-down stand-in that keeps the grip corner messages it receives.
struct TCornerRecorder : TCustomControl {
  std::vector<WPARAM> Corners;
  TSizeGripEh Grip;
  // The two corner messages of a placement are applied to Grip in the order they arrive and kept
  // in Corners. They stop here, while other messages go on to the control.
  void Dispatch(TMessage& m) override {
    if (m.Msg == CM_CHANGEGRIPCORNER_EH) {
      Corners.push_back(m.WParam);
      Grip.ChangePosition(Integer(m.WParam));
      return;
    }
    TCustomControl::Dispatch(m);
  }
};

// Each case gives the field and work area in screen coordinates and the window's wanted size, then
// the expected origin, size and grip. "Above near the bottom": 520 + 150 = 670 passes 600, so the
// window goes above at 500 - 150 = 350. "Nowhere: below, shrunk": 180 pixels are free below and
// 100 above, so it opens below with its height cut from 250 to 180.
TEST(DropDownPlacement, WithinTheWorkArea) {
  struct {
    const char* Name;
    TRect Work, Field;
    // Align 0 lines up the left edges, 1 the right edges and 2 the centres: a 200 wide window
    // centred on a field from 300 to 400 starts at 350 - 100 = 250. The result is then moved into
    // the work area: right-aligned to 110, a width of 300 would start at -190 and is put at 0.
    int W, H, Align;
    TPoint At;
    int Height, Width;
    uint8_t Grip;   // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left
  } cases[] = {
      {"below", {0, 0, 800, 600}, {100, 100, 200, 120}, 150, 150, 0, {100, 120}, 150, 150, 2},
      {"above near the bottom", {0, 0, 800, 600}, {100, 500, 200, 520}, 150, 150, 0, {100, 350}, 150, 150, 1},
      {"nowhere: below, shrunk", {0, 0, 800, 300}, {100, 100, 200, 120}, 150, 250, 0, {100, 120}, 180, 150, 2},
      {"nowhere: above, shrunk", {0, 0, 800, 300}, {100, 200, 200, 220}, 150, 250, 0, {100, 0}, 200, 150, 1},
      {"right-aligned pushed right", {0, 0, 800, 600}, {10, 100, 110, 120}, 300, 100, 1, {0, 120}, 100, 300, 2},
      {"right-aligned fits", {0, 0, 800, 600}, {300, 100, 400, 120}, 200, 100, 1, {200, 120}, 100, 200, 3},
      {"past the right edge", {0, 0, 800, 600}, {700, 100, 790, 120}, 300, 100, 0, {500, 120}, 100, 300, 3},
      {"centred", {0, 0, 800, 600}, {300, 100, 400, 120}, 200, 100, 2, {250, 120}, 100, 200, 2},
      {"wider than the work area", {0, 0, 400, 600}, {100, 100, 200, 120}, 500, 100, 0, {0, 120}, 100, 400, 3},
  };
  for (const auto& c : cases) {
    // A new window for each case, because placing may shrink it and the grip moves on from the
    // corner it last had.
    TCornerRecorder dd;
    dd.SetBounds(0, 0, c.W, c.H);
    TPoint p = FitDropDownToWorkAreaEh(c.Field, c.Work, &dd, c.Align);
    EXPECT_EQ(p, c.At) << c.Name;
    EXPECT_EQ(dd.Height(), c.Height) << c.Name;
    EXPECT_EQ(dd.Width(), c.Width) << c.Name;
    // One message for the horizontal side and one for the vertical are enough to settle the corner
    // from any start: left then bottom ends at 3 from all four positions.
    EXPECT_EQ(dd.Corners.size(), 2u) << c.Name;
    EXPECT_EQ(dd.Grip.Position(), c.Grip) << c.Name;
  }
}

// A message changes one side of the corner and keeps the other: left (0) takes bottom-right (2) to
// bottom-left (3), and top (2) takes it to top-right (1). A message for the side the grip is
// already on leaves it where it is.
TEST(DropDownPlacement, GripCornerRule) {
  // From each position, where each corner message takes the grip.
  const uint8_t expect[4][4] = {
      // left right top bottom
      {0, 1, 0, 3},   // from top-left
      {0, 1, 1, 2},   // from top-right
      {3, 2, 1, 2},   // from bottom-right
      {3, 2, 0, 3},   // from bottom-left
  };
  for (uint8_t from = 0; from < 4; ++from)
    for (int where = 0; where < 4; ++where) {
      TSizeGripEh g;
      g.SetPosition(from);
      g.ChangePosition(where);
      EXPECT_EQ(g.Position(), expect[from][where]) << int(from) << " " << where;
    }
}

// The distance limit is inclusive: a second click dx pixels away still counts and one at dx + 1
// does not. Time is a limit of its own, so even the same point fails one millisecond past the
// system's double-click time.
TEST(DropDownPlacement, DoubleClickDistance) {
  int dx = GetSystemMetrics(SM_CXDOUBLECLK);
  EXPECT_TRUE(IsWithinDoubleClickEh({10, 10}, {10 + dx, 10}, 0));
  EXPECT_FALSE(IsWithinDoubleClickEh({10, 10}, {11 + dx, 10}, 0));
  EXPECT_FALSE(IsWithinDoubleClickEh({10, 10}, {10, 10}, Integer(GetDoubleClickTime()) + 1));
}

std::unique_ptr<TPopupListboxEh> MakeList(std::vector<const char*> items) {
  auto lb = std::make_unique<TPopupListboxEh>();
  lb->SetItemHeight(13);
  // The height of 100 is no whole number of 13 pixel rows, so the list has to adjust it.
  lb->SetBounds(100, 100, 120, 100);
  lb->HandleNeeded();
  for (const char* s : items) lb->Items()->Add(s);
  return lb;
}

TEST(PopupListbox, WholeRows) {
  auto lb = MakeList({});
  EXPECT_EQ(lb->BorderHeight(), 4);
  // (100 - 4) / 13 gives 7 whole rows, and 7 * 13 + 4 makes the height 95.
  EXPECT_EQ(lb->RowCount(), 7);
  EXPECT_EQ(lb->Height(), 95);
  lb->SetRowCount(3);
  EXPECT_EQ(lb->Height(), 3 * 13 + 4);
  // A count of zero still leaves one row, so the height is 17 and not the bare border.
  lb->SetRowCount(0);
  EXPECT_EQ(lb->Height(), 13 + 4);
  EXPECT_FALSE(lb->CanFocus());
  EXPECT_TRUE(GetWindowLongW(lb->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_FALSE(GetWindowLongW(lb->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
}

TEST(PopupListbox, IncrementalSearch) {
  auto lb = MakeList({"张三", "张四", "李四", "abc", "abd", "b"});
  DWORD now = 10000;
  // The list reads this clock in place of the system's, so pauses can be made without sleeping. It
  // captures now by reference and sees each later change.
  lb->TickSource = [&] { return now; };
  auto type = [&](const char32_t* keys) {
    for (; *keys; ++keys) {
      char32_t k = *keys;
      lb->KeyPress(k);
      // KeyPress takes the key by reference and sets it to 0 once it has used it.
      EXPECT_EQ(k, char32_t(0));
      now += 100;
    }
  };
  type(U"ab");
  EXPECT_EQ(lb->ItemIndex(), 3);
  type(U"d");
  EXPECT_EQ(lb->ItemIndex(), 4);
  // The last key came 100 ms before this point, so the gap to the next one is 2200 ms. Without the
  // restart the search text would go on from "abd" and find nothing.
  now += 2100;   // a pause starts a new search
  type(U"张四");
  // The first character alone fits item 0; the second moves the choice on to item 1.
  EXPECT_EQ(lb->ItemIndex(), 1);
  EXPECT_EQ(lb->SearchText(), "张四");
  char32_t esc = 27;
  lb->KeyPress(esc);
  EXPECT_EQ(lb->SearchText(), "");
  // At most 32 characters, whole characters each.
  std::u32string many(40, U'李');
  // The eight characters past the limit are still taken: the helper checks that every key comes
  // back as 0.
  type(many.c_str());
  EXPECT_EQ(Utf8Length(lb->SearchText()), 32u);
  EXPECT_EQ(lb->SearchText().size(), 32u * 3);
  // A rare character finds its own item, not the first whose character
  // shares its first half (U+20001 and U+20000 here).
  lb->KeyPress(esc);
  // These become items 6 and 7, so a search that compared half a character would stop at 6.
  lb->Items()->Add("\xF0\xA0\x80\x81");
  lb->Items()->Add("\xF0\xA0\x80\x80");
  type(U"\U00020000");
  EXPECT_EQ(lb->ItemIndex(), 7);
}

TEST(PopupListbox, HotTracking) {
  auto lb = MakeList({"一", "二", "三", "四"});
  lb->SetItemIndex(0);
  // The row is the client y divided by the row height: 29 / 13 is row 2.
  lb->MouseMove({}, 5, 13 * 2 + 3);
  EXPECT_EQ(lb->ItemIndex(), 2);
  lb->MouseMove({ssLeft}, 5, 13 * 3 + 3);   // a held button does not track
  EXPECT_EQ(lb->ItemIndex(), 2);
  // y = 44 lies in row 3, as the ignored move's 42 did, so the held button is what made the
  // difference.
  lb->MouseMove({}, 5, 13 * 3 + 5);
  EXPECT_EQ(lb->ItemIndex(), 3);
}

// What the list shows: the chosen row in the selection colour across the
// list, the other rows on the window colour with their text, and the size
// grip in its corner.
TEST(PopupListbox, ShowsTheChosenRowAndTheGrip) {
  auto lb = MakeList({"张三", "李四", "王五", "赵六", "钱七", "孙八", "周九", "吴十", "郑十一"});
  lb->SetItemIndex(2);
  // 3 is the message for the bottom side. It keeps the horizontal side, so the position 2 checked
  // below also needs a grip that was on the right.
  lb->Perform(CM_CHANGEGRIPCORNER_EH, 3, 0);
  ShowWindow(lb->Handle(), SW_SHOWNOACTIVATE);
  // Paints at once, without waiting for a message loop, so that the copy below finds the finished
  // list.
  UpdateWindow(lb->Handle());
  TBitmap shot;
  shot.SetSize(lb->Width(), lb->Height());
  // The window's DC, not the client's, so that the picture includes the border; the row checks
  // then need the client origin as an offset.
  HDC dc = GetWindowDC(lb->Handle());
  BitBlt(shot.Canvas()->Handle(), 0, 0, lb->Width(), lb->Height(), dc, 0, 0, SRCCOPY);
  ReleaseDC(lb->Handle(), dc);
  // Written before the checks, so the picture is there to look at when one of them fails.
  WriteTestPng(&shot, "popup_listbox");
  ShowWindow(lb->Handle(), SW_HIDE);

  // The client area within the window picture.
  POINT origin{0, 0};
  ClientToScreen(lb->Handle(), &origin);
  RECT wr;
  GetWindowRect(lb->Handle(), &wr);
  const int ox = origin.x - wr.left, oy = origin.y - wr.top, h = lb->ItemHeight();
  HDC pic = shot.Canvas()->Handle();
  // Counts the pixels of a row band (the text's left part) that Test picks.
  auto count = [&](int row, auto Test) {
    int n = 0;
    // Leaves out the first and last pixel line of the row, so a neighbouring row's edge does not
    // count.
    for (int y = oy + row * h + 1; y < oy + (row + 1) * h - 1; ++y)
      for (int x = ox + 1; x < ox + 60; ++x) n += Test(GetPixel(pic, x, y));
    return n;
  };
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), window = GetSysColor(COLOR_WINDOW);
  // The number of pixels count looks at: h - 2 lines of 59 columns, 11 * 59 = 649 for 13 pixel
  // rows.
  const int band = (h - 2) * 59;
  auto is = [](COLORREF c) { return [c](COLORREF p) { return p == c; }; };
  // Any colour that is neither background counts as text, so smoothed glyph edges are included.
  auto ink = [&](COLORREF p) { return p != highlight && p != window; };
  EXPECT_GT(count(2, is(highlight)), band / 2) << "the chosen row";
  EXPECT_GT(count(2, ink), 0) << "with its text";
  for (int row : {0, 1, 3}) {
    EXPECT_EQ(count(row, is(highlight)), 0) << row;
    EXPECT_GT(count(row, is(window)), band / 2) << row;
    EXPECT_GT(count(row, ink), 0) << "the text of row " << row;
  }
  // The grip: its lit and shadowed lines in the bottom-right corner.
  TSizeGripEh* grip = lb->SizeGrip();
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(grip->Position(), 2);
  int lit = 0, shade = 0;
  const int g = grip->Width();
  // The grip is looked for from the window's own corner, in the picture's coordinates, so ox and
  // oy are not added.
  for (int y = lb->Height() - g; y < lb->Height(); ++y)
    for (int x = lb->Width() - g; x < lb->Width(); ++x) {
      COLORREF p = GetPixel(pic, x, y);
      lit += p == COLORREF(GetSysColor(COLOR_BTNHIGHLIGHT));
      shade += p == COLORREF(GetSysColor(COLOR_BTNSHADOW));
    }
  EXPECT_GT(lit, g / 2);
  EXPECT_GT(shade, g);
}

TEST(MRUList, AddLimitAndFilter) {
  TMRUListEh mru;
  EXPECT_EQ(mru.Limit(), 100);
  EXPECT_EQ(mru.Rows(), 7);
  mru.AddText("  ");
  EXPECT_EQ(mru.Items()->Count(), 0);
  mru.AddText("Apple");
  mru.AddText("广州");
  // The entry keeps its first spelling and only its place changes, from before "广州" to after it.
  mru.AddText("apple");   // equal but for case: moves to the end
  ASSERT_EQ(mru.Items()->Count(), 2);
  EXPECT_EQ(mru.Items()->Strings(1), "Apple");
  mru.SetCaseSensitive(true);
  mru.AddText("apple");
  EXPECT_EQ(mru.Items()->Count(), 3);

  TMRUListEh limited;
  // The 101st text pushes out the oldest, "t0". Lowering the limit later trims from the same end
  // and leaves "t91" to "t100".
  for (int i = 0; i < 101; ++i) limited.AddText("t" + IntToStr(i));
  EXPECT_EQ(limited.Items()->Count(), 100);
  EXPECT_EQ(limited.Items()->Strings(0), "t1");
  limited.SetLimit(10);
  EXPECT_EQ(limited.Items()->Count(), 10);
  EXPECT_EQ(limited.Items()->Strings(0), "t91");

  TStringList out;
  EXPECT_TRUE(mru.FilterItems(&out, "AP"));
  EXPECT_EQ(out.Count(), 0);   // case sensitive now
  mru.SetCaseSensitive(false);
  EXPECT_TRUE(mru.FilterItems(&out, "AP"));
  EXPECT_EQ(out.Count(), 2);
  EXPECT_TRUE(mru.FilterItems(&out, "广"));
  EXPECT_EQ(out.Count(), 1);
  // The handler has the last word over the text match: it accepts all three entries although none
  // contains "zzz".
  mru.OnFilterItem = [](TObject*, bool& accept) { accept = true; };
  EXPECT_TRUE(mru.FilterItems(&out, "zzz"));
  EXPECT_EQ(out.Count(), 3);
}

TEST(MRUList, WaitingKeyCutsFilteringShort) {
  TMRUListEh mru;
  // Raised from the default of 100 to make room for the 10000 entries, which are added to Items
  // directly and not through AddText.
  mru.SetLimit(20000);
  for (int i = 0; i < 10000; ++i) mru.Items()->Add("item" + IntToStr(i));
  TForm form(nullptr);
  form.HandleNeeded();
  // Nothing dispatches messages here, so the key stays in the thread's queue, where the filter can
  // notice it.
  PostMessageW(form.Handle(), WM_KEYDOWN, 'A', 0);
  TStringList out;
  int seen = 0;
  // Leaves the accept flag as it came, so the handler counts the checks and the text match
  // decides.
  mru.OnFilterItem = [&](TObject*, bool&) { ++seen; };
  EXPECT_FALSE(mru.FilterItems(&out, "item"));
  EXPECT_EQ(seen, 1);   // stopped after the first check
  MSG msg;
  // Empties the queue of key presses; with one left the second filtering would be cut short too.
  while (PeekMessageW(&msg, form.Handle(), WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {}
  seen = 0;
  EXPECT_TRUE(mru.FilterItems(&out, "item"));
  EXPECT_EQ(seen, 10000);
  EXPECT_EQ(out.Count(), 10000);
}

// Stands in for the control that opened the calendar and keeps the Accept value of each closing in
// order.
struct TPopupOwner : TComponent, IPopupOwnerEh {
  std::vector<bool> Closes;
  void CloseUp(bool Accept) override { Closes.push_back(Accept); }
};

TEST(PopupMonthCalendar, ClosesThroughItsOwner) {
  TPopupOwner owner;
  auto* cal = new TPopupMonthCalendarEh(&owner);
  cal->HandleNeeded();
  EXPECT_TRUE(GetWindowLongW(cal->Handle(), GWL_STYLE) & WS_POPUP);
  EXPECT_GT(cal->Width(), 0);
  Word enter = VK_RETURN;
  cal->KeyDown(enter, {});
  // A key that closed the calendar is set to 0, so it is not handled again.
  EXPECT_EQ(enter, 0);
  Word esc = VK_ESCAPE;
  cal->KeyDown(esc, {});
  EXPECT_EQ(owner.Closes, (std::vector<bool>{true, false}));
  // The message is more than a query: asked about Return, the calendar answers 1 and closes
  // through its owner, which makes the third entry.
  EXPECT_EQ(cal->Perform(CM_WANTSPECIALKEY, VK_RETURN, 0), 1);
  EXPECT_EQ(owner.Closes.size(), 3u);
  cal->MouseDown(mbLeft, {}, -5, -5);   // outside cancels
  EXPECT_EQ(owner.Closes.back(), false);
  cal->SetDate(EncodeDate(2024, 3, 10));
  // One wheel step down moves the date one day forward.
  cal->DoMouseWheelDown({}, {0, 0});
  EXPECT_EQ(cal->Date(), EncodeDate(2024, 3, 11));
}

}  // namespace
