// The vertical scroll bar standing for the dataset, external scroll bars
// and the scroll-bar settings.
#include <functional>
#include <memory>
#include <vector>

#include "DBGridEh.h"
#include "Forms.h"
#include "MemDataSet.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "TestWindows.h"
#include "WorkClock_linux.h"
#include "gtest.h"

namespace {

// A grid over a dataset that knows no record numbers.
class TUnsequencedGrid : public TDBGridEh {
 public:
  using TDBGridEh::TDBGridEh;
  bool Sequenced = true;
  bool SequencedDataSet() override { return Sequenced && TDBGridEh::SequencedDataSet(); }
};

class ScrollBarFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Data = std::make_unique<TMemDataSet>();
    Data->FieldDefs().Add("ID", ftInteger);
    Data->CreateDataSet();
    for (int i = 1; i <= 50; ++i) Data->AppendRecord({Variant(i)});
    Data->First();
    Source = std::make_unique<TDataSource>();
    Source->SetDataSet(Data.get());
    Form.reset(new TForm(nullptr));
    Form->SetBounds(40, 40, 320, 260);
    Grid = new TUnsequencedGrid(Form.get());
    Grid->SetParent(Form.get());
    Grid->SetBounds(0, 0, 280, 200);
    Bar = new TScrollBar(Form.get());
    Bar->SetName("OrderBar");
    Bar->SetKind(sbVertical);
    Bar->SetParent(Form.get());
    Bar->SetBounds(290, 0, 16, 200);
    Form->Show();
    Grid->SetDataSource(Source.get());
    PumpMessages();
  }
  void TearDown() override {
    Form.reset();
    Source.reset();
    Data.reset();
  }
  SCROLLINFO Info() {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(Grid->Handle(), SB_VERT, &si);
    return si;
  }
  std::unique_ptr<TMemDataSet> Data;
  std::unique_ptr<TDataSource> Source;
  std::unique_ptr<TForm> Form;
  TUnsequencedGrid* Grid = nullptr;
  TScrollBar* Bar = nullptr;
};

TEST_F(ScrollBarFixture, BarStandsForTheRecords) {
  SCROLLINFO si = Info();
  Integer page = Grid->VisibleRowCount();
  EXPECT_EQ(si.nMin, 1);
  EXPECT_EQ(si.nMax, 50 + page - 1);
  EXPECT_EQ(Integer(si.nPage), page);
  EXPECT_EQ(si.nPos, 1);
  Data->MoveBy(20);
  EXPECT_EQ(Info().nPos, 21);
  Data->Last();
  EXPECT_EQ(Info().nPos, 50);
}

// Records that all fit leave nothing to scroll: no bar (or, always shown,
// a disabled one); one record more than fits brings the bar back.
TEST_F(ScrollBarFixture, NoBarWhileAllRecordsFit) {
  Integer page = Grid->VisibleRowCount();
  ASSERT_GT(page, 3);
  Data->EmptyDataSet();
  for (int i = 1; i <= 3; ++i) Data->AppendRecord({Variant(i)});
  Data->First();
  PumpMessages();
  SCROLLINFO si = Info();
  EXPECT_GT(Integer(si.nPage), si.nMax - si.nMin) << si.nMin << ".." << si.nMax << " page " << si.nPage;
  EXPECT_FALSE(GetWindowLongW(Grid->Handle(), GWL_STYLE) & WS_VSCROLL);
  for (int i = 4; i <= page; ++i) Data->AppendRecord({Variant(i)});
  PumpMessages();
  EXPECT_FALSE(GetWindowLongW(Grid->Handle(), GWL_STYLE) & WS_VSCROLL);
  Data->AppendRecord({Variant(page + 1)});
  PumpMessages();
  EXPECT_TRUE(GetWindowLongW(Grid->Handle(), GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(Info().nMax, page + 1 + page - 1);
}

// Closing and opening the dataset hides and shows the bar; the grid draws
// its frame once it has taken the change: the bar's strip then shows what
// a full redraw of the frame shows, and the grid is visible again.
TEST_F(ScrollBarFixture, ReopenedDataSetDrawsItsBar) {
  const HWND h = Grid->Handle();
  Data->Close();
  PumpMessages();
  EXPECT_FALSE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);
  Data->Open();
  PumpMessages();
  ASSERT_TRUE(IsWindowVisible(h));
  ASSERT_TRUE(GetWindowLongW(h, GWL_STYLE) & WS_VSCROLL);
  SCROLLBARINFO sb{};
  sb.cbSize = sizeof(sb);
  ASSERT_TRUE(GetScrollBarInfo(h, OBJID_VSCROLL, &sb));
  RECT wr;
  GetWindowRect(h, &wr);
  auto strip = [&] {
    std::vector<COLORREF> px;
    HDC dc = GetWindowDC(h);
    const int x = (sb.rcScrollBar.left + sb.rcScrollBar.right) / 2 - wr.left;
    for (int y = sb.rcScrollBar.top - wr.top; y < sb.rcScrollBar.bottom - wr.top; y += 2) px.push_back(GetPixel(dc, x, y));
    ReleaseDC(h, dc);
    return px;
  };
  const std::vector<COLORREF> shown = strip();
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(shown, strip());
}

TEST_F(ScrollBarFixture, ThreeStateBarWithoutRecordNumbers) {
  Grid->Sequenced = false;
  Grid->UpdateVertScrollBar();
  SCROLLINFO si = Info();
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 4);
  EXPECT_EQ(si.nPos, 0);   // at the first record
  Data->MoveBy(10);
  EXPECT_EQ(Info().nPos, 2);
  Data->Last();
  EXPECT_EQ(Info().nPos, 4);
}

TEST_F(ScrollBarFixture, VisibleModes) {
  TDBGridEhScrollBar* v = Grid->VertScrollBar();
  EXPECT_EQ(v->VisibleMode(), sbAutoShowEh);
  v->SetVisible(false);
  EXPECT_EQ(v->VisibleMode(), sbNeverShowEh);
  EXPECT_EQ(Info().nMax, Info().nMin);   // no range of its own
  v->SetVisible(true);
  EXPECT_EQ(v->VisibleMode(), sbAutoShowEh);
  // Always shown: a dataset that fits leaves the bar shown, arrows disabled.
  Data->EmptyDataSet();
  Data->AppendRecord({Variant(1)});
  v->SetVisibleMode(sbAlwaysShowEh);
  EXPECT_TRUE(GetWindowLongW(Grid->Handle(), GWL_STYLE) & WS_VSCROLL);
}

TEST_F(ScrollBarFixture, ExternalBarServesOneGrid) {
  Grid->VertScrollBar()->SetExtScrollBar(Bar);
  EXPECT_EQ(Bar->Max(), 50 + Grid->VisibleRowCount() - 1);
  Data->MoveBy(9);
  EXPECT_EQ(Bar->Position(), 10);
  // The bar's own scrolling reaches the grid as if from its own bar.
  Bar->Perform(CN_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_GT(Data->RecNo(), 10);
  // A second grid cannot take the same bar.
  auto* other = new TDBGridEh(Form.get());
  other->SetParent(Form.get());
  try {
    other->VertScrollBar()->SetExtScrollBar(Bar);
    FAIL() << "attached twice";
  } catch (const Exception& e) {
    EXPECT_EQ(String(e.Message()), "Possible OrderBar already attached to the other control.");
  }
  EXPECT_EQ(other->VertScrollBar()->ExtScrollBar(), nullptr);
  // Destroying the first grid frees the bar for the other one.
  delete Grid;
  Grid = nullptr;
  Integer before = Data->RecNo();
  Bar->Perform(CN_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(Data->RecNo(), before);
  other->VertScrollBar()->SetExtScrollBar(Bar);
  other->VertScrollBar()->SetExtScrollBar(nullptr);
  // A destroyed bar is forgotten.
  other->VertScrollBar()->SetExtScrollBar(Bar);
  delete Bar;
  EXPECT_EQ(other->VertScrollBar()->ExtScrollBar(), nullptr);
}

// An external horizontal bar follows the columns: wider columns than the
// grid give it a range at once, a wider window or narrower columns take it
// away, and scrolling moves its thumb.
TEST_F(ScrollBarFixture, ExternalHorizontalBarFollowsTheColumns) {
  auto* hbar = new TScrollBar(Form.get());
  hbar->SetKind(sbHorizontal);
  hbar->SetParent(Form.get());
  hbar->SetBounds(0, 205, 280, 16);
  Grid->HorzScrollBar()->SetExtScrollBar(hbar);
  PumpMessages();
  EXPECT_EQ(hbar->Max(), 0) << "one narrow column fits";
  Grid->BeginLayout();
  Grid->Columns()->Clear();
  for (int i = 0; i < 5; ++i) Grid->Columns()->Add()->SetFieldName("ID");
  Grid->EndLayout();
  for (int i = 0; i < 5; ++i) Grid->Columns()->Item(i)->SetWidth(90);
  PumpMessages();
  EXPECT_EQ(hbar->Max(), 127) << "the columns no longer fit";
  EXPECT_EQ(hbar->Position(), 0);
  hbar->Perform(CN_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_GT(Grid->LeftCol(), Grid->FixedCols());
  EXPECT_GT(hbar->Position(), 0);
  Grid->SetLeftCol(Grid->FixedCols());
  EXPECT_EQ(hbar->Position(), 0);
  // A window wide enough for all of them.
  Form->SetWidth(700);
  Grid->SetWidth(640);
  PumpMessages();
  EXPECT_EQ(hbar->Max(), 0);
  Grid->SetWidth(280);
  PumpMessages();
  EXPECT_EQ(hbar->Max(), 127);
  // Columns made narrow by the user's sizing.
  for (int i = 0; i < 5; ++i) Grid->SetColWidths(Grid->DataToRawColumn(i), 30);
  PumpMessages();
  EXPECT_EQ(Grid->Columns()->Item(0)->Width(), 30);
  EXPECT_EQ(hbar->Max(), 0);
  Grid->HorzScrollBar()->SetExtScrollBar(nullptr);
}

// The grid's vertical bar as the screen shows it: one column of pixels down
// the middle of the bar.
std::vector<COLORREF> PaintedVertBar(TWinControl* grid) {
  SCROLLBARINFO info{};
  info.cbSize = sizeof(info);
  GetScrollBarInfo(grid->Handle(), OBJID_VSCROLL, &info);
  const RECT& r = info.rcScrollBar;   // screen coordinates
  std::vector<COLORREF> column;
  HDC screen = GetDC(nullptr);
  for (LONG y = r.top; y < r.bottom; ++y) column.push_back(GetPixel(screen, (r.left + r.right) / 2, y));
  ReleaseDC(nullptr, screen);
  return column;
}

// Paging faster than the bar is drawn leaves the thumb's last moves to a
// timer: once it has fired, the bar on the screen shows the last position,
// exactly as a fresh drawing of the bar does.
TEST(DBGridEhScrollBarRedraw, BurstOfPagesEndsWithTheLastThumbDrawn) {
  TMemDataSet data;
  data.FieldDefs().Add("ID", ftInteger);
  data.CreateDataSet();
  for (int i = 1; i <= 3000; ++i) data.AppendRecord({Variant(i)});
  data.First();
  TDataSource source;
  source.SetDataSet(&data);
  std::unique_ptr<TForm> form(new TForm(nullptr));
  form->SetBounds(40, 40, 320, 460);
  auto* grid = new TDBGridEh(form.get());
  grid->SetParent(form.get());
  grid->SetBounds(0, 0, 280, 420);
  grid->SetDataSource(&source);
  form->Show();
  PumpMessages();
  grid->SetFocus();
  PumpMessages();
  ASSERT_EQ(GetFocus(), grid->Handle());
  std::vector<COLORREF> before = PaintedVertBar(grid);

  // The keys are posted together and handled in one go, as a held key's
  // repeats arrive.
  const int pages = 40;
  for (int i = 0; i < pages; ++i) {
    PostMessageW(grid->Handle(), WM_KEYDOWN, VK_NEXT, 1);
    PostMessageW(grid->Handle(), WM_KEYUP, VK_NEXT, LPARAM(0xC0000001));
  }
  Application->ProcessMessages();
  Integer recNo = data.RecNo();
  ASSERT_GT(recNo, 1 + (pages - 1) * (grid->VisibleRowCount() - 1));
  // The values are the last ones at once; the drawing may come later.
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_POS;
  GetScrollInfo(grid->Handle(), SB_VERT, &si);
  EXPECT_EQ(si.nPos, recNo);

  // Waits well past the redraw delay, until the screen stays the same
  // (in seconds of the work clock: a loaded machine makes the delay's
  // timer late, not failed).
  TWorkClock clock;
  std::vector<COLORREF> shown = PaintedVertBar(grid), last;
  do {
    last = shown;
    PumpMessages(5);
    shown = PaintedVertBar(grid);
  } while (clock.Within(5) && (shown != last || clock.Counted() < 0.4));
  EXPECT_NE(shown, before) << "the thumb did not move on the screen";
  WriteWindowPng(grid, "dbgrid_scrollbar_after_burst");

  // The reference: the whole frame drawn anew from the bar's values.
  RedrawWindow(grid->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  PumpMessages();
  std::vector<COLORREF> fresh = PaintedVertBar(grid);
  EXPECT_EQ(shown, fresh) << "the bar on the screen is not the bar of the last position";
}


// Both of a grid's bars and the corner between them as the screen shows
// them, read across the bars' middles and along their lengths.
std::vector<COLORREF> PaintedBars(TWinControl* grid) {
  std::vector<COLORREF> px;
  HDC screen = GetDC(nullptr);
  for (LONG object : {OBJID_VSCROLL, OBJID_HSCROLL}) {
    SCROLLBARINFO info{};
    info.cbSize = sizeof(info);
    GetScrollBarInfo(grid->Handle(), object, &info);
    const RECT& r = info.rcScrollBar;   // screen coordinates
    if (object == OBJID_VSCROLL) {
      for (LONG y = r.top; y < r.bottom + 17; ++y)   // (down through the corner)
        for (LONG x = r.left; x < r.right; x += 3) px.push_back(GetPixel(screen, x, y));
    } else {
      for (LONG x = r.left; x < r.right; ++x)
        for (LONG y = r.top; y < r.bottom; y += 3) px.push_back(GetPixel(screen, x, y));
    }
  }
  ReleaseDC(nullptr, screen);
  return px;
}

// The grid's frame drawn again shows its bars as they are now: drawn from
// the pixels the grid kept of them only while they look as they did, and
// the same as the bars of a grid that shows the same records for the first
// time.
TEST(DBGridEhScrollBarRedraw, FrameDrawnAgainShowsTheBarsAsTheyAre) {
  TMemDataSet data;
  data.FieldDefs().Add("ID", ftInteger);
  data.FieldDefs().Add("Name", ftString, 40);
  data.CreateDataSet();
  for (int i = 1; i <= 300; ++i) data.AppendRecord({Variant(i), Variant(String("line ") + IntToStr(i))});
  data.First();
  TDataSource source;
  source.SetDataSet(&data);
  // A grid on a form of its own at `left`, both bars shown.
  auto makeGrid = [&](std::unique_ptr<TForm>& form, int left) {
    form.reset(new TForm(nullptr));
    form->SetBounds(left, 40, 320, 260);
    auto* grid = new TDBGridEh(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 280, 200);
    grid->SetDataSource(&source);
    form->Show();
    grid->Columns()->Item(1)->SetWidth(400);
    PumpMessages();
    return grid;
  };
  std::unique_ptr<TForm> form;
  TDBGridEh* grid = makeGrid(form, 20);
  const LONG style = GetWindowLongW(grid->Handle(), GWL_STYLE);
  ASSERT_TRUE((style & WS_VSCROLL) && (style & WS_HSCROLL));
  auto redrawFrame = [](TDBGridEh* g) {
    RedrawWindow(g->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpMessages();
  };
  redrawFrame(grid);

  // A step changes the shared dataset (which the twin then shows too) or
  // the grid (done to the twin as well).
  struct Step {
    const char* Name;
    std::function<void()> OnData;
    std::function<void(TDBGridEh*)> OnGrid;
    // (Wine draws the bars of a disabled grid made and disabled anew
    // otherwise than those of one disabled later: no twin then.)
    bool Twin = true;
  };
  const Step steps[] = {
      {"last record", [&] { data.Last(); }, nullptr},
      {"closed and opened again", [&] { data.Close(); data.Open(); }, nullptr},
      {"a middle record", [&] { data.MoveBy(150); }, nullptr},
      {"scrolled to the right", nullptr, [](TDBGridEh* g) { g->SetLeftCol(g->LeftCol() + 1); }},
      {"disabled", nullptr, [](TDBGridEh* g) { g->SetEnabled(false); }, false},
  };
  std::vector<COLORREF> previous = PaintedBars(grid);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    if (step.OnData) step.OnData();
    if (step.OnGrid) step.OnGrid(grid);
    PumpMessages();
    redrawFrame(grid);
    const std::vector<COLORREF> first = PaintedBars(grid);
    redrawFrame(grid);
    const std::vector<COLORREF> again = PaintedBars(grid);
    EXPECT_NE(first, previous) << "the step changed nothing on the bars";
    EXPECT_EQ(again, first);
    if (step.Twin) {
      std::unique_ptr<TForm> twinForm;
      TDBGridEh* twin = makeGrid(twinForm, 400);
      if (step.OnGrid) step.OnGrid(twin);
      PumpMessages();
      redrawFrame(twin);
      EXPECT_EQ(first, PaintedBars(twin));
      twinForm.reset();
      PumpMessages();
    }
    previous = first;
  }
}

}   // namespace
