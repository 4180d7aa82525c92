// The base grid: its model (counts, extents, current cell and anchor), the
// axis layout every geometric decision starts from, hit tests, cell
// rectangles and the moves of the current cell and of the view.
#include "GridsEh.h"
#include <algorithm>
#include "Forms.h"

// Keeps a grid's model and turns it into pixels. Column widths, row heights and tab stops live in
// arrays that stay empty until a first individual value is stored. CalcDrawInfo computes a fresh
// layout from the counts, extents and top-left cell, and hit tests and cell rectangles are read
// from it, so no geometry is cached that could go stale. Cells on an axis are numbered fixed first
// (frozen ones at their end), then scrolling, then contra. Moves change the current cell, anchor
// or top-left first and then repaint by comparing with the state saved before.
TOVANI_IMPLEMENT_CLASS(EInvalidGridOperationEh, Exception)
TOVANI_IMPLEMENT_CLASS(TGridLineColorsEh, TPersistent)
TOVANI_IMPLEMENT_CLASS(TCustomGridEh, TCustomControl)
TOVANI_IMPLEMENT_ENUM_INFO(TGridEhOption, "geoFixedVertLine", "geoFixedHorzLine", "geoVertLine", "geoHorzLine",
                           "geoRangeSelect", "geoDrawFocusSelected", "geoRowSizing", "geoColSizing", "geoRowMoving",
                           "geoColMoving", "geoEditing", "geoTabs", "geoRowSelect", "geoAlwaysShowEditor",
                           "geoThumbTracking")

const char* const SGridIndexOutOfRangeEh = "Grid index out of range";
const char* const SGridFixedColsTooBigEh = "Fixed column count must be less than column count";
const char* const SGridFixedRowsTooBigEh = "Fixed row count must be less than row count";
const char* const SGridTooManyDeletedEh = "Too many rows or columns deleted";
const char* const SGridTooLargeEh = "Grid too large for operation";
const char* const SGridContraColNegativeEh = "FContraColCount can not be negative.";
const char* const SGridContraRowNegativeEh = "FContraRowCount can not be negative.";

namespace {
constexpr Integer kMaxExtentEntries = 134217725;
[[noreturn]] void GridError(const char* text) { throw EInvalidGridOperationEh(text); }
}  // namespace

// Inserts or removes a run of entries at Index. The array holds its count in entry 0 and is empty
// when nothing individual is stored. Example: {3, a, b, c} with Index 1 and Amount -2 loses
// entries 2 and 3 and becomes {1, a}.
void ModifyExtentsEh(TIntegerArray& Extents, Integer Index, Integer Amount, Integer Default) {
  if (Amount == 0) return;
  Integer oldSize = Extents.empty() ? 0 : Extents[0];
  if (Index < 0 || Index > oldSize) GridError(SGridIndexOutOfRangeEh);
  // Summed in 64 bits so that a huge Amount reaches the limit checks below instead of overflowing.
  Int64 newSize = Int64(oldSize) + Amount;
  // For a removal this means the run would reach past the last entry: 3 entries, Index 2, Amount
  // -2 gives 1 < 2. Without it the erase below would run off the end.
  if (newSize < Index) GridError(SGridTooManyDeletedEh);
  if (newSize > kMaxExtentEntries) GridError(SGridTooLargeEh);
  // Removing the last entry returns the array to its empty state, in which the readers answer with
  // the defaults.
  if (newSize <= 0) {
    Extents.clear();
    return;
  }
  // A new array needs its count slot before the insert position 1 + Index exists.
  if (Extents.empty()) Extents.assign(1, 0);
  // Entries live at 1 + index.
  if (Amount > 0) {
    Extents.insert(Extents.begin() + 1 + Index, size_t(Amount), Default);
  } else {
    Extents.erase(Extents.begin() + 1 + Index, Extents.begin() + 1 + Index - Amount);
  }
  // The readers check their index against this count, so it has to match the number of entries
  // that follow.
  Extents[0] = Integer(newSize);
}

// ---------------------------------------------------------------------------
// TGridLineColorsEh

TPersistent* TGridLineColorsEh::GetOwner() { return FGrid; }

// Copies the stored colors, clDefault included, so a defaulted color goes on being resolved
// against the grid of the receiver. The owning grid is not copied, and one repaint covers the five
// colors.
void TGridLineColorsEh::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TGridLineColorsEh*>(Source)) {
    FDataLineColor = s->FDataLineColor;
    FFixedLineColor = s->FFixedLineColor;
    FContraColLineColor = s->FContraColLineColor;
    FContraRowLineColor = s->FContraRowLineColor;
    FFrozenColLineColor = s->FFrozenColLineColor;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

// Colors without a grid can be changed freely; there is nothing to repaint.
void TGridLineColorsEh::Changed() {
  if (FGrid) FGrid->Invalidate();
}

void TGridLineColorsEh::SetDataLineColor(TColor v) {
  if (v != FDataLineColor) FDataLineColor = v, Changed();
}
void TGridLineColorsEh::SetFixedLineColor(TColor v) {
  if (v != FFixedLineColor) FFixedLineColor = v, Changed();
}
void TGridLineColorsEh::SetContraColLineColor(TColor v) {
  if (v != FContraColLineColor) FContraColLineColor = v, Changed();
}
void TGridLineColorsEh::SetContraRowLineColor(TColor v) {
  if (v != FContraRowLineColor) FContraRowLineColor = v, Changed();
}
void TGridLineColorsEh::SetFrozenColLineColor(TColor v) {
  if (v != FFrozenColLineColor) FFrozenColLineColor = v, Changed();
}

// clDefault is resolved at the time of reading, so the result follows a later change of Flat
// without being stored again.
TColor TGridLineColorsEh::GetFixedLineColor() {
  if (FFixedLineColor != clDefault) return FFixedLineColor;
  return FGrid && FGrid->Flat() ? clGray : clBlack;
}

// Silver lines would vanish on a silver grid, so gray replaces them there. ColorToRGB makes the
// comparison hold for a system color that resolves to silver too.
TColor TGridLineColorsEh::GetDataLineColor() {
  if (FDataLineColor != clDefault) return FDataLineColor;
  return FGrid && ColorToRGB(FGrid->Color()) == COLORREF(clSilver) ? clGray : clSilver;
}

TColor TGridLineColorsEh::GetCellLineColor(Integer ACol, Integer ARow) {
  if (!FGrid) return GetDataLineColor();
  // Frozen cells are the last of the fixed ones but are lined like data. With 3 fixed columns of
  // which 1 is frozen, columns 0 and 1 get the fixed color, and column 2 gets the data color
  // unless its row is a fixed, unfrozen one.
  if (ACol < FGrid->FixedCols() - FGrid->EffectiveFrozenCols() || ARow < FGrid->FixedRows() - FGrid->EffectiveFrozenRows())
    return GetFixedLineColor();
  return GetDataLineColor();
}

TColor TGridLineColorsEh::GetVertLineColor(Integer ACol) {
  // The index equal to ColCount is the first contra column, whose line separates it from the data.
  if (FGrid && ACol == FGrid->ColCount()) return GetContraColLineColor();
  return GetDataLineColor();
}

TColor TGridLineColorsEh::GetHorzLineColor(Integer ACol, Integer ARow) {
  if (FGrid && ARow == FGrid->RowCount()) return GetContraRowLineColor();
  return GetDataLineColor();
}

TColor TGridLineColorsEh::GetFrozenVertLineColor(Integer ACol, Integer ARow) {
  // Column FixedCols - 1 is the last frozen one, so this is the line between the frozen and the
  // scrolling columns.
  if (FGrid && FGrid->EffectiveFrozenCols() > 0 && ACol == FGrid->FixedCols() - 1) return GetFrozenColLineColor();
  return GetDataLineColor();
}

TColor TGridLineColorsEh::GetFrozenHorzLineColor(Integer ACol, Integer ARow) {
  if (FGrid && FGrid->EffectiveFrozenRows() > 0 && ARow == FGrid->FixedRows() - 1) return GetFixedLineColor();
  return GetDataLineColor();
}

TColor TGridLineColorsEh::GetContraColLineColor() {
  // Defaults chain: an unset contra color takes the fixed color, which in turn falls back to gray
  // or black.
  return FContraColLineColor != clDefault ? FContraColLineColor : GetFixedLineColor();
}
TColor TGridLineColorsEh::GetContraRowLineColor() {
  return FContraRowLineColor != clDefault ? FContraRowLineColor : GetFixedLineColor();
}
TColor TGridLineColorsEh::GetFrozenColLineColor() {
  return FFrozenColLineColor != clDefault ? FFrozenColLineColor : GetFixedLineColor();
}

// ---------------------------------------------------------------------------
// Layout

// Geometry works with extents of at most a million pixels either way, so that
// sums over the cells on screen stay far from overflowing whatever a form
// file or a caller stored.
constexpr Integer kMaxLayoutExtent = 1000000;

// Index runs on past the cell count into the contra cells, whose extents follow those of the
// ordinary cells in the same array.
Integer TGridAxisLayoutEh::ExtentOf(Integer Index) const {
  Integer v = Vertical ? Grid->RowHeights(Index) : Grid->ColWidths(Index);
  return std::clamp(v, -kMaxLayoutExtent, kMaxLayoutExtent);
}

namespace {

// Sums of many cells saturate instead of overflowing.
Integer Saturate(Int64 v) { return Integer(std::clamp<Int64>(v, -(Int64(1) << 30), Int64(1) << 30)); }

// Example without contra cells: client extent 100, line width 1, one fixed cell of 10, scrolling
// cells of 30 starting at cell 1. FixedEnd is 11 and the running end goes 42, 73, 104. As 104
// exceeds 101, cell 3 is cut: LastWholeVisibleCell is 2, WholeVisibleEnd 73 and CellsEnd 100.
void CalcAxis(TGridAxisLayoutEh& A) {
  Int64 fixedEnd = 0;
  for (Integer i = 0; i < A.AxisFixedCount; ++i) fixedEnd += A.ExtentOf(i) + A.LineWidth;
  A.FixedEnd = Saturate(fixedEnd);
  // Walks back from the end of the fixed cells over the frozen ones; with none frozen, FrozenStart
  // equals FixedEnd.
  Int64 frozenStart = fixedEnd;
  for (Integer i = A.AxisFixedCount - A.FrozenCellCount; i < A.AxisFixedCount; ++i)
    frozenStart -= A.ExtentOf(i) + A.LineWidth;
  A.FrozenStart = Saturate(frozenStart);
  // Contra cells are laid out against the far edge, so their start is found by subtracting from
  // the client extent. The loop gives up once the sum is below what Saturate keeps anyway.
  Int64 contraStart = A.ClientExtent;
  for (Integer i = 0; i < A.ContraCellCount && contraStart > -(Int64(1) << 30); ++i)
    contraStart -= A.ExtentOf(A.AxisCellCount + i) + A.LineWidth;
  // One more line separates the data from the contra cells. With client extent 100, line width 1
  // and one contra cell of 20, ContraStart is 100 - 21 - 1 = 78 and the cell itself begins at 79.
  if (A.ContraCellCount > 0) contraStart -= A.LineWidth;
  A.ContraStart = Saturate(contraStart);
  A.DataExtent = A.ContraStart;
  A.CellsEnd = A.FixedEnd;
  // Starts at the first scrolling cell, so that cell counts as visible even when it is too large
  // to fit, and the visible counts do not drop below 1.
  A.LastWholeVisibleCell = A.FirstScrollCell;
  A.WholeVisibleEnd = A.FixedEnd;
  for (Integer i = A.FirstScrollCell; i < A.AxisCellCount; ++i) {
    A.CellsEnd += A.ExtentOf(i) + A.LineWidth;
    // A cell still counts as whole when just its closing line falls outside the data area, hence
    // the added line width.
    if (A.DataExtent + A.LineWidth < A.CellsEnd) {
      A.CellsEnd = A.DataExtent;
      break;
    }
    A.LastWholeVisibleCell = i;
    A.WholeVisibleEnd = A.CellsEnd;
  }
  // Contra cells sit at the far edge, so with them the occupied area reaches the full client
  // extent even if the data ends earlier.
  A.FullCellsEnd = A.ContraCellCount > 0 ? A.ClientExtent : A.CellsEnd;
  A.FullCellCount = A.AxisCellCount + A.ContraCellCount;
}

// The cell of an axis under a pixel, -1 when none.
Integer AxisCellAt(const TGridAxisLayoutEh& A, Integer P) {
  Integer i, last, pos;
  // Picks the run of cells the pixel falls in, so scrolled-off cells are skipped without being
  // measured.
  if (P < A.FixedEnd) {
    i = 0, last = A.AxisFixedCount, pos = 0;
  } else if (P > A.ContraStart && A.ContraCellCount > 0) {
    // Starts behind the separator line. The pixel at ContraStart itself is left to the scrolling
    // branch by the strict comparison above.
    i = A.AxisCellCount, last = A.FullCellCount, pos = A.ContraStart + A.LineWidth;
  } else {
    i = A.FirstScrollCell, last = A.AxisCellCount, pos = A.FixedEnd;
  }
  for (; i < last; ++i) {
    pos += A.ExtentOf(i) + A.LineWidth;
    // A cell owns the line after it: with extent 10 and line width 1, pixels 0 to 10 belong to
    // cell 0 and pixel 11 to the next.
    if (pos > P) return i;
    // Cells from here on lie outside the client area, so the search ends early in a long grid.
    if (pos > A.ClientExtent + A.LineWidth) break;
  }
  return -1;
}

// Start pixel of a cell; false when the cell is not on screen.
bool LinePosition(const TGridAxisLayoutEh& A, Integer Index, Integer& Pos) {
  // The start is summed from the beginning of the cell's own run (fixed, contra or scrolling). Pos
  // is written on success alone, so callers must test the result before using it.
  Integer start, from;
  if (Index < A.AxisFixedCount) {
    start = 0, from = 0;
  } else if (Index >= A.AxisCellCount) {
    start = A.ContraStart + A.LineWidth, from = A.AxisCellCount;
  } else {
    // This cell is scrolled off behind the fixed ones.
    if (Index < A.FirstScrollCell) return false;
    start = A.FixedEnd, from = A.FirstScrollCell;
  }
  for (Integer i = from; i < Index; ++i) {
    start += A.ExtentOf(i) + A.LineWidth;
    if (start > A.ClientExtent) return false;
  }
  if (start > A.ClientExtent) return false;
  Pos = start;
  return true;
}

// Pixel span of cells First..Last on one axis; false when nothing shows.
bool AxisSpan(const TGridAxisLayoutEh& A, Integer First, Integer Last, bool IncludeLine, Integer& Start, Integer& End) {
  // LastWholeVisibleCell + 1 is the cell that may be partly visible; a block starting after it
  // shows nothing unless it reaches into the contra cells.
  if (First > A.LastWholeVisibleCell + 1 && !(A.ContraCellCount > 0 && Last >= A.AxisCellCount)) return false;
  if (First > A.FullCellCount + 1) First = A.FullCellCount;
  // The block starts among scrolled-off cells, so it is cut to the visible part. With 1 fixed cell
  // and cell 5 first in view, cells 3..7 become 5..7, and 2..4 shows nothing.
  if (First >= A.AxisFixedCount && First < A.FirstScrollCell) {
    if (Last < A.FirstScrollCell) return false;
    First = A.FirstScrollCell;
  }
  // A block running past the view ends at the partly visible cell if that has a position on
  // screen, otherwise at the last whole one. Without this the position of Last could not be found.
  if (Last > A.LastWholeVisibleCell && Last < A.AxisCellCount) {
    Integer p = 0;
    Integer next = A.LastWholeVisibleCell + 1;
    Last = next < A.AxisCellCount && LinePosition(A, next, p) && p != 0 ? next : A.LastWholeVisibleCell;
  }
  if (Last >= A.FullCellCount) Last = A.FullCellCount - 1;
  if (Last < First) return false;
  Integer firstPos = 0, lastPos = 0;
  if (!LinePosition(A, First, firstPos)) return false;
  if (LinePosition(A, Last, lastPos)) End = lastPos + A.ExtentOf(Last);
  else End = firstPos + A.ExtentOf(First);
  Start = firstPos;
  // Trims a partly visible cell at the edge of the data, so it does not run into the contra cells;
  // a block ending in contra cells may reach the client edge.
  End = std::min(End, Last >= A.AxisCellCount ? A.ClientExtent : A.DataExtent);
  // Added after the trimming, so the closing line is part of the span even where the cell itself
  // was cut.
  if (IncludeLine) End += A.LineWidth;
  return End > Start;
}

}  // namespace

void TCustomGridEh::CalcDrawInfo(TGridLayoutEh& L) const {
  // Before the window exists, the outer size stands in for the client area. Afterwards the client
  // rectangle is used, which leaves out borders and scroll bars.
  Integer cw = Width(), ch = Height();
  if (HandleAllocated()) {
    RECT r;
    GetClientRect(FHandle, &r);
    cw = r.right - r.left;
    ch = r.bottom - r.top;
  }
  CalcDrawInfoXY(L, cw, ch);
}

void TCustomGridEh::CalcDrawInfoXY(TGridLayoutEh& L, Integer cw, Integer ch) const {
  TGridAxisLayoutEh& H = L.Horz;
  H.Grid = this;
  H.Vertical = false;
  // One width serves the whole axis: either option reserves room for the lines after fixed and
  // data cells alike.
  H.LineWidth = FGridOptions.Contains(geoFixedVertLine) || FGridOptions.Contains(geoVertLine) ? FGridLineWidth : 0;
  H.AxisFixedCount = FFixedCols;
  H.FirstScrollCell = FTopLeft.X;
  H.AxisCellCount = FColCount;
  H.FrozenCellCount = EffectiveFrozenCols();
  H.ContraCellCount = std::max(0, FContraColCount);
  H.ClientExtent = cw;
  // CalcAxis reads the fields assigned above, including Grid and Vertical through ExtentOf, so it
  // has to come last.
  CalcAxis(H);
  TGridAxisLayoutEh& V = L.Vert;
  V.Grid = this;
  V.Vertical = true;
  V.LineWidth = FGridOptions.Contains(geoFixedHorzLine) || FGridOptions.Contains(geoHorzLine) ? FGridLineWidth : 0;
  V.AxisFixedCount = FFixedRows;
  V.FirstScrollCell = FTopLeft.Y;
  V.AxisCellCount = FRowCount;
  V.FrozenCellCount = EffectiveFrozenRows();
  V.ContraCellCount = std::max(0, FContraRowCount);
  V.ClientExtent = ch;
  CalcAxis(V);
}

Integer TCustomGridEh::EffectiveFrozenCols() const {
  // FFrozenCols is stored unchecked and bounded here on use. With 5 frozen but 2 fixed columns the
  // result is 2. The clamp relies on at least one column and a fixed count that is not negative.
  return std::clamp(FFrozenCols, 0, std::min(FFixedCols, FColCount - 1));
}

Integer TCustomGridEh::EffectiveFrozenRows() const {
  return std::clamp(FFrozenRows, 0, std::min(FFixedRows, FRowCount - 1));
}

TGridCoord TCustomGridEh::CellAtPoint(Integer X, Integer Y) const {
  // Minus one stands for no position. It is caught early because AxisCellAt would place pixel -1
  // in the first fixed cell.
  if (X == -1 || Y == -1) return {-1, -1};
  TGridLayoutEh L = Layout();
  TGridCoord c{AxisCellAt(L.Horz, X), AxisCellAt(L.Vert, Y)};
  // A miss on one axis makes the whole answer a miss, so callers never see half a cell.
  if (c.X < 0 || c.Y < 0) return {-1, -1};
  return c;
}

TRect TCustomGridEh::BoxRect(Integer ALeft, Integer ATop, Integer ARight, Integer ABottom, bool IncludeLine) const {
  // The bounds are inclusive cell numbers, so a single cell has equal ends. An inverted block, or
  // one that shows nothing on either axis, gives an empty rectangle.
  if (ARight < ALeft || ABottom < ATop) return TRect();
  TGridLayoutEh L = Layout();
  TRect r;
  if (!AxisSpan(L.Horz, ALeft, ARight, IncludeLine, r.Left, r.Right)) return TRect();
  if (!AxisSpan(L.Vert, ATop, ABottom, IncludeLine, r.Top, r.Bottom)) return TRect();
  return r;
}

TRect TCustomGridEh::CellBlockRect(Integer ALeft, Integer ATop, Integer ARight, Integer ABottom) const {
  return BoxRect(ALeft, ATop, ARight, ABottom, false);
}

TRect TCustomGridEh::CellClientRect(Integer ACol, Integer ARow) const { return BoxRect(ACol, ARow, ACol, ARow, false); }

TGridCoord TCustomGridEh::MaxTopLeftCell(Integer ACol, Integer ARow) const {
  TGridLayoutEh L = Layout();
  return {AxisMaxTopLeftOf(L.Horz, ACol), AxisMaxTopLeftOf(L.Vert, ARow)};
}

// ---------------------------------------------------------------------------
// Construction

TCustomGridEh::TCustomGridEh(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {csCaptureMouse, csOpaque, csDoubleClicks, csNeedsBorderPaint};
  FColor = clWindow;
  FParentColor = false;
  FBrush->SetColor(FColor);
  FTabStop = true;
  FGridLineColors.reset(CreateGridLineColors());
  // The initial size is the default extents times the counts, without room for lines.
  SetBounds(FLeft, FTop, FColCount * FDefaultColWidth, FRowCount * FDefaultRowHeight);
  InitializeOrigin();
  FMouseDownCell = {-1, -1};
}

TCustomGridEh::~TCustomGridEh() {
  // The timer belongs to the window, so it is stopped while the handle still exists.
  if (FTimerActive && HandleAllocated()) KillTimer(FHandle, 1);
  delete FInplaceEdit;
  FInplaceEdit = nullptr;
}

TGridLineColorsEh* TCustomGridEh::CreateGridLineColors() { return new TGridLineColorsEh(this); }

void TCustomGridEh::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style |= WS_TABSTOP;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) Params.Style |= WS_VSCROLL;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) Params.Style |= WS_HSCROLL;
  // Assigned rather than added, so class styles set by the base are dropped; CS_DBLCLKS is what
  // makes Windows send double-click messages.
  Params.WindowClass.style = CS_DBLCLKS;
  if (FBorderStyle == bsSingle) {
    // The border is drawn either as a sunken client edge or as a plain frame, so the 3-D case
    // clears WS_BORDER.
    if (Ctl3D()) {
      Params.ExStyle |= WS_EX_CLIENTEDGE;
      Params.Style &= ~DWORD(WS_BORDER);
    } else {
      Params.Style |= WS_BORDER;
    }
  }
}

void TCustomGridEh::CreateWnd() {
  TCustomControl::CreateWnd();
  UpdateScrollRange();
}

void TCustomGridEh::ApplyFlatLineColor() { FFlatLineColor = FFlat ? clGray : clBlack; }

// ---------------------------------------------------------------------------
// Properties

void TCustomGridEh::SetColCount(Integer v) {
  if (v == FColCount) return;
  // Raising to 1 can turn the request into no change, hence the second test: asking for 0 with one
  // column returns there.
  if (v < 1) v = 1;
  if (v == FColCount) return;
  // Leaves at least one column that is not fixed; going down to 1 column sets the fixed count to
  // 0.
  if (FFixedCols >= v) FFixedCols = v - 1;
  // Contra extents follow the ordinary ones, so the change is made at the boundary before them.
  // Going from 5 to 8 passes position 5 and amount 3; from 5 to 3 passes position 3 and amount -2.
  if (FContraColCount > 0) ChangeSizeAt(std::min(FColCount, v), v - FColCount, false);
  else ChangeGridSize(v, FRowCount);
  if (FGridOptions.Contains(geoRowSelect)) {
    // Under row selection the anchor stays in the last column, so that the selection still spans
    // the row after the resize.
    FAnchor.X = FColCount - 1;
    Invalidate();
  }
}

void TCustomGridEh::SetRowCount(Integer v) {
  if (v == FRowCount) return;
  if (v < 1) v = 1;
  if (v == FRowCount) return;
  if (FFixedRows >= v) FFixedRows = v - 1;
  if (FContraRowCount > 0) ChangeSizeAt(std::min(FRowCount, v), v - FRowCount, true);
  else ChangeGridSize(FColCount, v);
}

void TCustomGridEh::SetFixedCols(Integer v) {
  if (v == FFixedCols) return;
  // The fixed count must lie in 0..ColCount - 1; other values raise an error before anything is
  // changed.
  if (v < 0) GridError(SGridIndexOutOfRangeEh);
  if (v >= FColCount) GridError(SGridFixedColsTooBigEh);
  FFixedCols = v;
  // The old current cell and scroll position may now lie among the fixed columns, so both go back
  // to the first cell that is not fixed.
  InitializeOrigin();
  Invalidate();
  UpdateScrollRange();
}

void TCustomGridEh::SetFixedRows(Integer v) {
  if (v == FFixedRows) return;
  if (v < 0) GridError(SGridIndexOutOfRangeEh);
  if (v >= FRowCount) GridError(SGridFixedRowsTooBigEh);
  FFixedRows = v;
  InitializeOrigin();
  Invalidate();
  UpdateScrollRange();
}

void TCustomGridEh::SetFrozenCols(Integer v) {
  if (v == FFrozenCols) return;
  // Values beyond the fixed count are accepted here; EffectiveFrozenCols bounds them when the
  // layout is computed.
  FFrozenCols = v;
  Invalidate();
}

void TCustomGridEh::SetContraColCount(Integer v) {
  if (v == FContraColCount) return;
  if (v < 0) GridError(SGridContraColNegativeEh);
  ChangeContraCounts(v, FContraRowCount);
}

void TCustomGridEh::SetContraRowCount(Integer v) {
  if (v == FContraRowCount) return;
  if (v < 0) GridError(SGridContraRowNegativeEh);
  ChangeContraCounts(FContraColCount, v);
}

Integer TCustomGridEh::ColWidths(Integer Index) const {
  // An unknown index gives the default instead of an error, which lets layout code ask freely.
  if (FColWidths.empty() || Index < 0 || Index >= FColWidths[0]) return FDefaultColWidth;
  return FColWidths[size_t(Index) + 1];
}

Integer TCustomGridEh::RowHeights(Integer Index) const {
  if (FRowHeights.empty() || Index < 0 || Index >= FRowHeights[0]) return FDefaultRowHeight;
  return FRowHeights[size_t(Index) + 1];
}

bool TCustomGridEh::TabStops(Integer Index) const {
  if (FTabStops.empty() || Index < 0 || Index >= FTabStops[0]) return true;
  return FTabStops[size_t(Index) + 1] != 0;
}

void TCustomGridEh::SetColWidths(Integer Index, Integer Value) {
  // The first individual width fills the array with the default for ordinary and contra columns
  // together, so contra column i is stored at index ColCount + i.
  if (FColWidths.empty()) ModifyExtentsEh(FColWidths, 0, FColCount + FContraColCount, FDefaultColWidth);
  if (Index < 0 || Index >= FColWidths[0]) GridError(SGridIndexOutOfRangeEh);
  if (FColWidths[size_t(Index) + 1] == Value) return;
  Invalidate();
  FColWidths[size_t(Index) + 1] = Value;
  ColWidthsChanged();
}

void TCustomGridEh::SetRowHeights(Integer Index, Integer Value) {
  if (FRowHeights.empty()) ModifyExtentsEh(FRowHeights, 0, FRowCount + FContraRowCount, FDefaultRowHeight);
  if (Index < 0 || Index >= FRowHeights[0]) GridError(SGridIndexOutOfRangeEh);
  if (FRowHeights[size_t(Index) + 1] == Value) return;
  Invalidate();
  FRowHeights[size_t(Index) + 1] = Value;
  RowHeightsChanged();
}

void TCustomGridEh::SetTabStops(Integer Index, bool Value) {
  // The fill value 1 matches the answer TabStops gives while the array is empty: a column is a tab
  // stop until told otherwise.
  if (FTabStops.empty()) ModifyExtentsEh(FTabStops, 0, FColCount + FContraColCount, 1);
  if (Index < 0 || Index >= FTabStops[0]) GridError(SGridIndexOutOfRangeEh);
  FTabStops[size_t(Index) + 1] = Value ? 1 : 0;
}

void TCustomGridEh::SetDefaultColWidth(Integer v) {
  if (v == FDefaultColWidth) return;
  // A new default discards individually set widths. Setting the same default again returns above
  // and leaves them alone.
  FColWidths.clear();
  FDefaultColWidth = v;
  ColWidthsChanged();
  Invalidate();
}

void TCustomGridEh::SetDefaultRowHeight(Integer v) {
  if (v == FDefaultRowHeight) return;
  FRowHeights.clear();
  FDefaultRowHeight = v;
  RowHeightsChanged();
  Invalidate();
}

void TCustomGridEh::SetGridLineWidth(Integer v) {
  // Bounded before the comparison, so 5000 with the width already at 1000 is no change.
  v = std::clamp(v, 0, 1000);
  if (v == FGridLineWidth) return;
  FGridLineWidth = v;
  UpdateScrollRange();
  Invalidate();
}

void TCustomGridEh::SetCol(Integer v) {
  // Goes through FocusCell, so assigning the column also collapses the selection to the new cell,
  // scrolls it into view, updates the editor and fires Click.
  if (v != FCurrent.X) FocusCell(v, FCurrent.Y, true);
}
void TCustomGridEh::SetRow(Integer v) {
  if (v != FCurrent.Y) FocusCell(FCurrent.X, v, true);
}
void TCustomGridEh::SetLeftCol(Integer v) {
  if (v != FTopLeft.X) MoveTopLeft(v, FTopLeft.Y);
}
void TCustomGridEh::SetTopRow(Integer v) {
  if (v != FTopLeft.Y) MoveTopLeft(FTopLeft.X, v);
}

TCellBlockEh TCustomGridEh::Selection() const {
  // Current cell and anchor are opposite corners in either order. Anchor (4, 2) and current (1, 5)
  // give columns 1..4 and rows 2..5, both ends inclusive.
  return {std::min(FCurrent.X, FAnchor.X), std::min(FCurrent.Y, FAnchor.Y), std::max(FCurrent.X, FAnchor.X),
          std::max(FCurrent.Y, FAnchor.Y)};
}

Integer TCustomGridEh::VisibleColCount() const {
  TGridLayoutEh L = Layout();
  // Counts scrolling columns that fit whole; fixed, contra and partly visible ones are left out.
  return L.Horz.LastWholeVisibleCell - L.Horz.FirstScrollCell + 1;
}
Integer TCustomGridEh::VisibleRowCount() const {
  TGridLayoutEh L = Layout();
  return L.Vert.LastWholeVisibleCell - L.Vert.FirstScrollCell + 1;
}
Integer TCustomGridEh::GridWidth() const { return Layout().Horz.CellsEnd; }
Integer TCustomGridEh::GridHeight() const { return Layout().Vert.CellsEnd; }

void TCustomGridEh::SetGridOptions(TGridEhOptions v) {
  if (v == FGridOptions) return;
  // Row selection excludes a permanently shown editor, so that option is removed before the set is
  // stored.
  if (v.Contains(geoRowSelect)) v -= geoAlwaysShowEditor;
  FGridOptions = v;
  if (!FEditorMode) {
    if (v.Contains(geoAlwaysShowEditor)) ShowEditor();
    else HideEditor();
  }
  // Reselecting the current cell brings current cell and anchor into row-selection form at once;
  // Show is false, so the view does not jump.
  if (v.Contains(geoRowSelect)) MoveCurrent(FCurrent.X, FCurrent.Y, true, false);
  Invalidate();
  UpdateScrollRange();
}

void TCustomGridEh::SetEditorMode(bool v) {
  if (v) {
    ShowEditor();
    if (FInplaceEdit && FInplaceEdit->HandleAllocated()) FInplaceEdit->UnselectAll();
  } else {
    HideEditor();
  }
}

void TCustomGridEh::SetScrollBars(TScrollStyle v) {
  if (v == FScrollBars) return;
  FScrollBars = v;
  // CreateParams reads the scroll bar setting, so an existing window must be rebuilt. Without one,
  // the later creation picks the value up.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomGridEh::SetBorderStyle(TBorderStyle v) {
  if (v == FBorderStyle) return;
  FBorderStyle = v;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomGridEh::SetFixedColor(TColor v) {
  if (v == FFixedColor) return;
  FFixedColor = v;
  Invalidate();
}

void TCustomGridEh::SetFlat(bool v) {
  if (v == FFlat) return;
  FFlat = v;
  // Set before FlatChanged runs, so that code there already finds the new line color.
  ApplyFlatLineColor();
  FlatChanged();
  Invalidate();
}

void TCustomGridEh::ShowEditor() {
  FEditorMode = true;
  UpdateEditor();
}

void TCustomGridEh::HideEditor() {
  FEditorMode = false;
  HideEditorWindow();
}

void TCustomGridEh::ResetEditorPlacement() {
  SetInplaceEditorCell(-1, -1);
  UpdateEditor();
}

bool TCustomGridEh::IsActiveControl() {
  if (TCustomForm* f = GetParentForm(this)) return f->ActiveControl() == this;
  if (!HandleAllocated()) return false;
  // Without a parent form, focus counts when it is on the grid's window or on one nested in it,
  // such as an editor's.
  for (HWND h = FocusedWindow(); h; h = GetParent(h))
    if (h == FHandle) return true;
  return false;
}

void TCustomGridEh::NotifyDesignerModified() {
  // No form designer runs in this program; kept as the hook a designer needs.
}

void TCustomGridEh::DeleteColumn(Integer ACol) {
  // The column is first moved to the end, because shrinking cuts from there. Deleting column 1 of
  // 5 moves it to index 4 and sets the count to 4. A sole column stays, as the count does not go
  // below 1.
  MoveColumn(ACol, FColCount - 1);
  SetColCount(FColCount - 1);
}

void TCustomGridEh::DeleteRow(Integer ARow) {
  MoveRow(ARow, FRowCount - 1);
  SetRowCount(FRowCount - 1);
}

// ---------------------------------------------------------------------------
// Invalidation

void TCustomGridEh::InvalidateRectOf(const TRect& R) {
  if (!HandleAllocated() || R.IsEmpty()) return;
  // FALSE leaves the background unerased, which avoids flicker when the cells are painted over.
  InvalidateRect(FHandle, R.AsRECT(), FALSE);
}

void TCustomGridEh::InvalidateBlock(const TCellBlockEh& B) {
  if (!HandleAllocated()) return;
  // The closing lines are included, so that they are repainted together with the cells.
  InvalidateRectOf(BoxRect(B.Left, B.Top, B.Right, B.Bottom, true));
}

void TCustomGridEh::InvalidateCell(Integer ACol, Integer ARow) { InvalidateBlock({ACol, ARow, ACol, ARow}); }

void TCustomGridEh::InvalidateCol(Integer ACol) {
  if (!HandleAllocated()) return;
  InvalidateBlock({ACol, 0, ACol, VisibleRowCount() + 1});
  // Contra rows are numbered from RowCount on, so they get a block of their own: with 10 rows and
  // 2 contra rows, rows 10..11.
  if (FContraRowCount > 0) InvalidateBlock({ACol, FRowCount, ACol, FRowCount + FContraRowCount - 1});
}

void TCustomGridEh::InvalidateRow(Integer ARow) {
  if (!HandleAllocated()) return;
  InvalidateBlock({0, ARow, VisibleColCount() + 1, ARow});
  if (FContraColCount > 0) InvalidateBlock({FColCount, ARow, FColCount + FContraColCount - 1, ARow});
}

void TCustomGridEh::InvalidateSelectionChange(const TCellBlockEh& OldSel) {
  if (!HandleAllocated()) return;
  // Compares the present selection with the one passed in, so callers save the old one first and
  // call this after changing current cell or anchor.
  TCellBlockEh ns = Selection();
  if (ns == OldSel) return;
  TRect o = BoxRect(OldSel.Left, OldSel.Top, OldSel.Right, OldSel.Bottom, true);
  TRect n = BoxRect(ns.Left, ns.Top, ns.Right, ns.Bottom, true);
  TRect both;
  if (!IntersectRect(both, o, n)) {
    // With nothing in common both areas are repainted in full; one that is off screen is empty and
    // gets skipped.
    InvalidateRectOf(o);
    InvalidateRectOf(n);
    return;
  }
  // The symmetric difference as up to four bands around the common part.
  TRect u;
  UnionRect(u, o, n);
  // Bands of no size are skipped by InvalidateRectOf. Growing from pixels 0..30 to 0..40 at equal
  // height leaves just the right band, 30..40.
  InvalidateRectOf({u.Left, u.Top, u.Right, both.Top});
  InvalidateRectOf({u.Left, both.Bottom, u.Right, u.Bottom});
  InvalidateRectOf({u.Left, both.Top, both.Left, both.Bottom});
  InvalidateRectOf({both.Right, both.Top, u.Right, both.Bottom});
}

// ---------------------------------------------------------------------------
// Current cell, anchor and view

void TCustomGridEh::InitializeOrigin() {
  // Relies on the fixed counts being up to date, as they give the first cell that is not fixed.
  FTopLeft = {FFixedCols, FFixedRows};
  FCurrent = FTopLeft;
  FAnchor = FCurrent;
  if (FGridOptions.Contains(geoRowSelect)) FAnchor.X = FColCount - 1;
}

void TCustomGridEh::MoveCurrent(Integer ACol, Integer ARow, bool MoveAnchor, bool Show) {
  // A position outside the ordinary cells, contra cells included, is an error, while a cell that
  // may not be selected is ignored silently below.
  if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount) GridError(SGridIndexOutOfRangeEh);
  if (!CellSelectable(ACol, ARow)) return;
  // Both are saved before the change, since the repaint at the end needs the old state.
  TCellBlockEh oldSel = Selection();
  TGridCoord oldCurrent = FCurrent;
  FCurrent = {ACol, ARow};
  if (!FGridOptions.Contains(geoAlwaysShowEditor)) HideEditor();
  // Without range selection the anchor follows the current cell whatever the caller asked, so the
  // selection cannot grow beyond one cell or row.
  if (MoveAnchor || !FGridOptions.Contains(geoRangeSelect)) {
    FAnchor = FCurrent;
    if (FGridOptions.Contains(geoRowSelect)) FAnchor.X = FColCount - 1;
  }
  // With the anchor in the last column, placing the current cell in the first unfixed one makes
  // the selection span the row.
  if (FGridOptions.Contains(geoRowSelect)) FCurrent.X = FFixedCols;
  // Scrolling comes before the repaints, because their rectangles are computed from the layout at
  // the time of the call.
  if (Show) ScrollCellIntoView(FCurrent);
  InvalidateSelectionChange(oldSel);
  // The selection repaint leaves out the part common to old and new, which may contain either of
  // these cells, so they are repainted separately.
  InvalidateCell(oldCurrent.X, oldCurrent.Y);
  InvalidateCell(FCurrent.X, FCurrent.Y);
}

void TCustomGridEh::FocusCell(Integer ACol, Integer ARow, bool MoveAnchor) {
  // An index error leaves here at once, but a cell refused as not selectable does not: the editor
  // update and Click still follow.
  MoveCurrent(ACol, ARow, MoveAnchor, true);
  UpdateEditor();
  Click();
}

void TCustomGridEh::MoveAnchor(TGridCoord NewAnchor) {
  // The anchor can move alone only with range selection on and editing off; otherwise the request
  // becomes an ordinary move of the current cell.
  if (!(FGridOptions.Contains(geoRangeSelect) && !FGridOptions.Contains(geoEditing))) {
    MoveCurrent(NewAnchor.X, NewAnchor.Y, true, true);
    return;
  }
  TCellBlockEh oldSel = Selection();
  FAnchor = NewAnchor;
  if (FGridOptions.Contains(geoRowSelect)) FAnchor.X = FColCount - 1;
  ScrollCellIntoView(NewAnchor);
  InvalidateSelectionChange(oldSel);
}

void TCustomGridEh::ScrollCellIntoView(TGridCoord Coord) {
  if (!HandleAllocated()) return;
  TGridLayoutEh L = Layout();
  // A fixed cell fails this test too, but the conditions below leave the view alone for it, so the
  // method ends without scrolling.
  bool inH = Coord.X >= L.Horz.FirstScrollCell && Coord.X <= L.Horz.LastWholeVisibleCell;
  bool inV = Coord.Y >= L.Vert.FirstScrollCell && Coord.Y <= L.Vert.LastWholeVisibleCell;
  if (inH && inV) return;
  // Called while FTopLeft still describes what is on screen.
  Update();
  TGridCoord old = FTopLeft;
  TGridCoord nt = FTopLeft;
  // A cell before the view becomes the first one shown; a cell after it moves the view on instead.
  // With 1 fixed column and column 5 first, asking for column 3 sets the left column to 3.
  if (Coord.X < FTopLeft.X && Coord.X >= FFixedCols) nt.X = Coord.X;
  else if (Coord.X > L.Horz.LastWholeVisibleCell && Coord.X < FColCount) nt.X = AxisMaxTopLeftOf(L.Horz, Coord.X);
  if (Coord.Y < FTopLeft.Y && Coord.Y >= FFixedRows) nt.Y = Coord.Y;
  else if (Coord.Y > L.Vert.LastWholeVisibleCell && Coord.Y < FRowCount) nt.Y = AxisMaxTopLeftOf(L.Vert, Coord.Y);
  if (nt == old) return;
  FTopLeft = nt;
  // The new position is already stored, so the old one is handed over for comparison.
  TopLeftMoved(old);
}

void TCustomGridEh::MoveTopLeft(Integer ALeft, Integer ATop) {
  if (ALeft == FTopLeft.X && ATop == FTopLeft.Y) return;
  Update();
  TGridCoord old = FTopLeft;
  // Stored as given; keeping the position among the scrolling cells is up to the caller.
  FTopLeft = {ALeft, ATop};
  TopLeftMoved(old);
}

void TCustomGridEh::TopLeftChanged() {
  // Keeps an open editor over the current cell as the view moves; when that cell is scrolled off,
  // the rectangle passed is empty.
  if (FEditorMode && FInplaceEdit) FInplaceEdit->MoveTo(CellClientRect(FCurrent.X, FCurrent.Y));
}

void TCustomGridEh::ColWidthsChanged() {
  // Changed widths alter both how far the grid can scroll and where the edited cell lies, so both
  // are brought up to date.
  UpdateScrollRange();
  UpdateEditor();
}

void TCustomGridEh::RowHeightsChanged() {
  UpdateScrollRange();
  UpdateEditor();
}
