// Keyboard, mouse wheel, scroll bars and mouse handling of the base grid:
// moving the current cell, scrolling the view, drag-selecting, sizing and
// moving columns and rows, the auto-scroll timer and the window messages
// that carry all of it.
#include <algorithm>
#include <cstdlib>
#include "Forms.h"
#include "GridsEh.h"

namespace {
// The same id is passed to SetTimer and KillTimer and compared in the WM_TIMER case of Dispatch,
// so the three must agree.
constexpr UINT kScrollTimer = 1;
constexpr UINT kScrollTimerPeriod = 60;   // ms between auto-scroll steps
constexpr Integer kScrollRange = 127;     // logical range of a scroll bar that can scroll

Integer Clamp(Integer v, Integer lo, Integer hi) { return v > hi ? hi : v < lo ? lo : v; }

// Sums the cells From up to but not including To, each with its line. Adding stops as soon as the
// sum passes Limit, so a result above Limit only means "too far" and is not the full distance.
// With 50 pixel cells, 1 pixel lines and a limit of 120 the sum runs 51, 102, 153 and stops, even
// if To is a thousand cells away.
Integer SumExtents(const TGridAxisLayoutEh& A, Integer From, Integer To, Integer Limit) {
  Integer s = 0;
  for (Integer i = From; i < To; ++i) {
    s += A.ExtentOf(i) + A.LineWidth;
    if (s > Limit) break;
  }
  return s;
}
}  // namespace

// ---------------------------------------------------------------------------
// Keyboard

void TCustomGridEh::KeyDown(Word& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  // The inherited handler may have consumed the key by setting it to zero; GridAcceptsKey then
  // gets its own chance to refuse it.
  if (Key == 0) return;
  if (!GridAcceptsKey(Key, Shift)) Key = 0;
  if (Key == 0) return;
  TGridLayoutEh L = Layout();
  // nc collects the wanted current cell and nt the wanted top-left. The switch only adjusts these
  // two; range checks and the actual moves come after it, so the cases may run past the ends.
  TGridCoord nc = FCurrent, nt = FTopLeft;
  // A page is one less than the number of whole cells on screen, so one cell stays in view as
  // overlap. With rows 5 to 14 visible the page is 9, and Page Down makes row 14 the top row. The
  // minimum of 1 keeps paging moving when a single cell fills the view.
  Integer pageWidth = std::max(1, L.Horz.LastWholeVisibleCell - FTopLeft.X);
  Integer pageHeight = std::max(1, L.Vert.LastWholeVisibleCell - FTopLeft.Y);
  bool rowSelect = FGridOptions.Contains(geoRowSelect);
  bool ctrl = Shift.Contains(ssCtrl);
  switch (Key) {
    case VK_TAB:
      if (!Shift.Contains(ssAlt) && !ctrl) {
        bool back = Shift.Contains(ssShift);
        // Steps until a tab stop, or until it is back where it started.
        do {
          if (back) {
            // Going back from the first unfixed column lands on the last column of the row above,
            // and from the first unfixed row on the last row. The forward branch wraps the same
            // way in the other direction.
            if (nc.X > FFixedCols) {
              --nc.X;
            } else {
              nc.X = FColCount - 1;
              nc.Y = nc.Y > FFixedRows ? nc.Y - 1 : FRowCount - 1;
            }
          } else {
            if (nc.X < FColCount - 1) {
              ++nc.X;
            } else {
              nc.X = FFixedCols;
              nc.Y = nc.Y < FRowCount - 1 ? nc.Y + 1 : FFixedRows;
            }
          }
        } while (!TabStops(nc.X) && nc.X != FCurrent.X);
        // The loop can also end because it came round to the starting column without meeting a tab
        // stop. By then nc.Y may have changed row, so the whole coordinate is restored and not
        // just the column.
        if (!TabStops(nc.X)) nc = FCurrent;
        Shift -= ssShift;   // the anchor follows
      }
      break;
    case VK_PRIOR:
      // With Ctrl the cell goes to the edge of the present view and nothing scrolls; without it
      // the cell and the view move by the same page.
      if (ctrl) nc.Y = FTopLeft.Y;
      else nc.Y -= pageHeight, nt.Y -= pageHeight;
      break;
    case VK_NEXT:
      if (ctrl) nc.Y = L.Vert.LastWholeVisibleCell;
      else nc.Y += pageHeight, nt.Y += pageHeight;
      break;
    case VK_END:
      if (ctrl) nc = {FColCount - 1, FRowCount - 1};
      else if (rowSelect) nc.Y = FRowCount - 1;
      else nc.X = FColCount - 1;
      break;
    case VK_HOME:
      if (ctrl) nc = {FFixedCols, FFixedRows};
      else if (rowSelect) nc.Y = FFixedRows;
      else nc.X = FFixedCols;
      break;
    case VK_LEFT:
      if (ctrl) {
        // Paging sideways moves the cell and the view together. Under row select Ctrl+Left and
        // Ctrl+Right do nothing, while the plain arrows step through rows.
        if (!rowSelect) nc.X -= pageWidth, nt.X -= pageWidth;
      } else if (rowSelect) {
        nc.Y -= 1;
      } else {
        nc.X -= 1;
      }
      break;
    case VK_RIGHT:
      if (ctrl) {
        if (!rowSelect) nc.X += pageWidth, nt.X += pageWidth;
      } else if (rowSelect) {
        nc.Y += 1;
      } else {
        nc.X += 1;
      }
      break;
    case VK_UP:
      // Ctrl with Up or Down scrolls the view by one row and leaves nc alone, so FocusCell is not
      // called for it.
      if (ctrl) nt.Y -= 1;
      else nc.Y -= 1;
      break;
    case VK_DOWN:
      if (ctrl) nt.Y += 1;
      else nc.Y += 1;
      break;
    case VK_F2:
      if (!ctrl) SetEditorMode(true);
      break;
  }
  // The furthest top-left that still shows the last column and row whole. Beyond it the view would
  // only gain empty space.
  TGridCoord maxTL{AxisMaxTopLeftOf(L.Horz, FColCount - 1), AxisMaxTopLeftOf(L.Vert, FRowCount - 1)};
  nt.X = Clamp(nt.X, FFixedCols, std::max(FFixedCols, maxTL.X));
  nt.Y = Clamp(nt.Y, FFixedRows, std::max(FFixedRows, maxTL.Y));
  // The view is moved before the cell is focused, and both calls are skipped when nothing changed,
  // for example for a key the switch does not know.
  if (!(nt == FTopLeft)) MoveTopLeft(nt.X, nt.Y);
  // The lower bound reaches into the frozen cells, which can be current although they count as
  // fixed. With 3 fixed columns of which 2 are frozen, the lowest column allowed is 1.
  nc.X = Clamp(nc.X, FFixedCols - EffectiveFrozenCols(), FColCount - 1);
  nc.Y = Clamp(nc.Y, FFixedRows - EffectiveFrozenRows(), FRowCount - 1);
  if (!(nc == FCurrent)) FocusCell(nc.X, nc.Y, !Shift.Contains(ssShift));
}

// Enter toggles between showing and hiding the editor and is then consumed. When the editor is
// meant to stay open, the key is left as it is.
void TCustomGridEh::KeyPress(char32_t& Key) {
  TCustomControl::KeyPress(Key);
  if (Key == 13 && !FGridOptions.Contains(geoAlwaysShowEditor)) {
    if (FEditorMode) HideEditor();
    else ShowEditor();
    Key = 0;
  }
}

// The wheel moves the current cell by one row, not the view, and only if the inherited handler did
// not take the event. The result is true even on the last row, so the event counts as handled
// there too.
bool TCustomGridEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  if (!TCustomControl::DoMouseWheelDown(Shift, MousePos) && FCurrent.Y < FRowCount - 1)
    FocusCell(FCurrent.X, FCurrent.Y + 1, true);
  return true;
}

bool TCustomGridEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  // The limit is the first unfixed row, so unlike the Up key the wheel does not climb into frozen
  // rows.
  if (!TCustomControl::DoMouseWheelUp(Shift, MousePos) && FCurrent.Y > FFixedRows)
    FocusCell(FCurrent.X, FCurrent.Y - 1, true);
  return true;
}

// ---------------------------------------------------------------------------
// Scroll bars

Integer TCustomGridEh::AxisMaxTopLeftOf(const TGridAxisLayoutEh& A, Integer Target) {
  // Finds the lowest first cell at which Target is still wholly visible by walking back from
  // Target and paying for each cell from a pixel budget. KeyDown and the scroll bar methods use it
  // with the last cell to get the end of the scroll range.
  Integer i = std::max(Target, A.AxisFixedCount);
  // Starting from the cell itself gives a valid answer when Target alone is too large to fit.
  Integer result = i;
  // One line width is added because the line after the last cell need not fit. With FixedEnd 20,
  // DataExtent 120, cells of 30 and lines of 1, the budget runs 121, 90, 59, 28, -3; three cells
  // stay at or above 20, so Target 9 gives 7.
  Integer budget = A.DataExtent + A.LineWidth;
  for (Integer j = i; j >= A.AxisFixedCount; --j) {
    Integer ext = A.ExtentOf(j);
    // Cells without extent take no room and are passed over, so the walk does not stop on one as a
    // new result.
    if (ext <= 0) continue;
    budget -= ext + A.LineWidth;
    if (budget < A.FixedEnd) break;
    result = j;
  }
  return result;
}

// Scrolling by whole cells cannot reveal the rest of a single wide column, so a grid with one
// column scrolls by a pixel offset instead. The bar's range is in pixels too, which lets the thumb
// position be used directly. A 500 pixel column in a 300 pixel view without fixed space gives
// offsets 0 to 200.
void TCustomGridEh::ScrollOneColumnByPixels(UINT Code, UINT Pos) {
  TGridLayoutEh L = Layout();
  Integer clientW = L.Horz.ClientExtent;
  Integer maxOffset = std::max(0, ColWidths(0) - (clientW - L.Horz.FixedEnd));
  Integer offset = FHorzPixelOffset;
  // A line step is the width of a digit in the grid's font.
  TBitmap scratch(1, 1);
  scratch.Canvas()->Font()->Assign(Font());
  Integer lineStep = std::max(1, scratch.Canvas()->TextWidth("0"));
  switch (Code) {
    case SB_LINELEFT: offset -= lineStep; break;
    case SB_LINERIGHT: offset += lineStep; break;
    case SB_PAGELEFT: offset -= clientW - L.Horz.FixedEnd; break;
    case SB_PAGERIGHT: offset += clientW - L.Horz.FixedEnd; break;
    case SB_LEFT: offset = 0; break;
    case SB_RIGHT: offset = maxOffset; break;
    case SB_THUMBPOSITION: offset = Integer(Pos); break;
    // Without thumb tracking the offset stays as it was and the equality test below ends the call;
    // the view then moves when SB_THUMBPOSITION arrives.
    case SB_THUMBTRACK:
      if (FGridOptions.Contains(geoThumbTracking)) offset = Integer(Pos);
      break;
    default: return;
  }
  offset = Clamp(offset, 0, maxOffset);
  if (offset == FHorzPixelOffset) return;
  // A larger offset shows content further right, so the existing pixels must travel left and dx is
  // negative.
  Integer dx = FHorzPixelOffset - offset;
  // The new offset is stored before UpdateWindow, because the painting it triggers must already
  // see it.
  FHorzPixelOffset = offset;
  RECT scroll{L.Horz.FixedEnd, 0, L.Horz.DataExtent, L.Vert.ClientExtent};
  ScrollWindowEx(FHandle, dx, 0, &scroll, &scroll, nullptr, nullptr, SW_INVALIDATE);
  InvalidateBlock({0, 0, 0, FFixedRows});
  UpdateWindow(FHandle);
  UpdateScrollPos();
}

void TCustomGridEh::ModifyScrollBar(UINT ScrollBar, UINT ScrollCode, UINT Pos) {
  // Using a scroll bar takes the focus as a click into the grid would, except at design time.
  if (Visible() && CanFocus() && TabStop() && !IsDesigning() && !Focused()) SetFocus();
  if (ScrollBar == SB_HORZ && FColCount == 1) {
    ScrollOneColumnByPixels(ScrollCode, Pos);
    return;
  }
  TGridLayoutEh L = Layout();
  bool horz = ScrollBar == SB_HORZ;
  const TGridAxisLayoutEh& A = horz ? L.Horz : L.Vert;
  Integer fixed = A.AxisFixedCount;
  // Every target ends up between fixed and maxCell. Taking the larger of the two keeps that range
  // valid when all cells fit.
  Integer maxCell = std::max(fixed, AxisMaxTopLeftOf(A, A.AxisCellCount - 1));
  Integer cur = A.FirstScrollCell;
  Integer target = cur;
  bool step = false;
  switch (ScrollCode) {
    case SB_LINEUP: target = cur - 1, step = true; break;
    case SB_LINEDOWN: target = cur + 1, step = true; break;
    // Asks which first cell would make the present first cell the last whole one, and goes there.
    // If cur is 20 and four cells fit, the answer is 17 and the step is 3. The minimum of 1 still
    // moves past a cell larger than the view.
    case SB_PAGEUP: target = cur - std::max(1, cur - AxisMaxTopLeftOf(A, cur)), step = true; break;
    // The last whole cell becomes the first one, which again leaves one cell of overlap.
    case SB_PAGEDOWN: target = cur + std::max(1, A.LastWholeVisibleCell - cur), step = true; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      if (ScrollCode == SB_THUMBTRACK && !FGridOptions.Contains(geoThumbTracking)) return;
      // Maps the thumb's 0 to 127 onto the cells fixed to maxCell; UpdateScrollPos does the
      // reverse. With fixed 1 and maxCell 255, position 64 gives 1 + 64 * 254 / 127 = 129.
      target = fixed + MulDiv(Integer(Pos), maxCell - fixed, kScrollRange);
      break;
    case SB_TOP: target = fixed; break;
    case SB_BOTTOM: target = maxCell; break;
    default: return;
  }
  if (step) {
    // Cells of zero extent between the first and the last top-left are skipped.
    Integer dir = target > cur ? 1 : -1;
    while (target > fixed && target < maxCell && A.ExtentOf(target) <= 0) target += dir;
  }
  target = Clamp(target, fixed, maxCell);
  if (horz) MoveTopLeft(target, FTopLeft.Y);
  else MoveTopLeft(FTopLeft.X, target);
}

void TCustomGridEh::UpdateScrollPos() {
  // While UpdateScrollRange is changing the ranges the positions are left alone; it calls this
  // method itself once its guard has been released.
  if (!HandleAllocated() || FScrollBars == ssNone || FUpdatingScrollRange) return;
  TGridLayoutEh L = Layout();
  auto setPos = [&](int bar, Integer pos) {
    // Setting a position redraws the bar, so it is set only when it differs.
    if (GetScrollPos(FHandle, bar) != pos) SetScrollPos(FHandle, bar, pos, TRUE);
  };
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) {
    if (FColCount == 1) {
      Integer maxOffset = std::max(0, ColWidths(0) - (L.Horz.ClientExtent - L.Horz.FixedEnd));
      // A wider window or a narrower column lowers the largest offset, and the stored one is
      // pulled back with it.
      if (FHorzPixelOffset > maxOffset) FHorzPixelOffset = maxOffset;
      setPos(SB_HORZ, FHorzPixelOffset);
    } else {
      Integer maxLeft = AxisMaxTopLeftOf(L.Horz, FColCount - 1);
      // When everything fits the position is 0, which also avoids dividing by an empty range.
      // Otherwise a left column of 129 with 1 fixed column and a maximum of 255 gives 128 * 127 /
      // 254 = 64.
      setPos(SB_HORZ, maxLeft > FFixedCols ? MulDiv(FTopLeft.X - FFixedCols, kScrollRange, maxLeft - FFixedCols) : 0);
    }
  }
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) {
    Integer maxTop = AxisMaxTopLeftOf(L.Vert, FRowCount - 1);
    setPos(SB_VERT, maxTop > FFixedRows ? MulDiv(FTopLeft.Y - FFixedRows, kScrollRange, maxTop - FFixedRows) : 0);
  }
}

// Showing or hiding one bar changes the room left for the other, so the steps depend on each
// other: horizontal range, new measurement, vertical range, new measurement, and the horizontal
// range again if the width changed. Top-left cells beyond the new limits are pulled back on the
// way and reported at the end.
void TCustomGridEh::UpdateScrollRange() {
  if (!HandleAllocated() || FScrollBars == ssNone || FUpdatingScrollRange || !Showing()) return;
  // Clears the flag on every way out of the block, including an exception; a flag left set would
  // block all later range and position updates.
  struct TGuard {
    bool& Flag;
    explicit TGuard(bool& f) : Flag(f) { Flag = true; }
    ~TGuard() { Flag = false; }
  };
  TGridCoord oldTopLeft = FTopLeft;
  {
    // A range change can show or hide a bar, which resizes the client area and brings WM_SIZE back
    // into this method. The flag makes that nested call return at once.
    TGuard guard(FUpdatingScrollRange);
    auto clientSize = [&](Integer& w, Integer& h) {
      RECT r;
      GetClientRect(FHandle, &r);
      w = r.right - r.left;
      h = r.bottom - r.top;
    };
    // A bar whose range is empty is hidden by Windows, so the range tells whether the bar takes up
    // space.
    auto barShown = [&](int bar) {
      int lo = 0, hi = 0;
      GetScrollRange(FHandle, bar, &lo, &hi);
      return hi > lo;
    };
    // Setting a bar's range draws the bar again even when the range stays
    // (milliseconds under Wine), and a data change asks for the range
    // several times: only a new range is set.
    auto setRange = [&](int bar, Integer max) {
      int lo = 0, hi = 0;
      GetScrollRange(FHandle, bar, &lo, &hi);
      if (lo != 0 || hi != max) SetScrollRange(FHandle, bar, 0, max, TRUE);
    };
    Integer cw, ch;
    clientSize(cw, ch);
    // The bars' own sizes are added back so that the first trial starts from the client area as it
    // would be without either bar.
    if (barShown(SB_HORZ)) ch += GetSystemMetrics(SM_CYHSCROLL);
    if (barShown(SB_VERT)) cw += GetSystemMetrics(SM_CXVSCROLL);
    bool flushed = false;
    auto horz = [&](Integer trialW, Integer trialH) {
      if (FScrollBars != ssHorizontal && FScrollBars != ssBoth) return;
      if (FColCount == 1) {
        // Pixels, not the logical range, as ScrollOneColumnByPixels expects.
        setRange(SB_HORZ, std::max(0, ColWidths(0) - trialW));
        return;
      }
      TGridLayoutEh L;
      CalcDrawInfoXY(L, trialW, trialH);
      Integer maxLeft = AxisMaxTopLeftOf(L.Horz, FColCount - 1);
      setRange(SB_HORZ, FFixedCols < maxLeft ? kScrollRange : 0);
      // Happens after columns were removed or narrowed or the view grew: the old left column would
      // leave unused space behind the last one.
      if (FTopLeft.X > maxLeft) {
        // Pending painting is done while the old top-left still applies, since TopLeftMoved later
        // shifts the pixels on screen by the distance from the old cell to the new one. Once per
        // call is enough.
        if (!flushed) Update(), flushed = true;
        FTopLeft.X = std::max(FFixedCols, maxLeft);
      }
    };
    horz(cw, ch);
    Integer realW, realH;
    // The horizontal bar may just have appeared or gone, so the rows are laid out with the height
    // that is really left.
    clientSize(realW, realH);
    if (FScrollBars == ssVertical || FScrollBars == ssBoth) {
      TGridLayoutEh L;
      CalcDrawInfoXY(L, cw, realH);
      Integer maxTop = AxisMaxTopLeftOf(L.Vert, FRowCount - 1);
      setRange(SB_VERT, FFixedRows < maxTop ? kScrollRange : 0);
      if (FTopLeft.Y > maxTop) {
        if (!flushed) Update(), flushed = true;
        FTopLeft.Y = std::max(FFixedRows, maxTop);
      }
    }
    Integer afterW, afterH;
    clientSize(afterW, afterH);
    // The vertical bar has changed the width. Columns of 390 pixels that fit into 400 no longer do
    // once a 17 pixel bar leaves 383, so the horizontal range is worked out again.
    if (afterW != realW) horz(afterW, afterH);
  }
  // Must stay outside the block above, because UpdateScrollPos returns without doing anything
  // while the flag is set.
  UpdateScrollPos();
  if (!(FTopLeft == oldTopLeft)) TopLeftMoved(oldTopLeft);
}

// Turns a change of top-left, counted in cells, into a pixel shift so that what is already on
// screen can be reused. FTopLeft must hold the new value already; Old is where the view was.
void TCustomGridEh::TopLeftMoved(TGridCoord Old) {
  UpdateScrollPos();
  if (!HandleAllocated()) {
    TopLeftChanged();
    return;
  }
  TGridLayoutEh L = Layout();
  auto distance = [&](const TGridAxisLayoutEh& A, Integer from, Integer to, bool& tooFar) {
    Integer limit = A.CellsEnd - A.FixedEnd;
    // Moving to a higher cell shifts the content back, hence the minus. From row 5 to row 7 with
    // 20 pixel rows and 1 pixel lines the shift is -42.
    Integer d = from < to ? -SumExtents(A, from, to, limit) : SumExtents(A, to, from, limit);
    if (std::abs(d) > limit) tooFar = true;
    return d;
  };
  bool tooFar = false;
  Integer dx = distance(L.Horz, Old.X, FTopLeft.X, tooFar);
  Integer dy = distance(L.Vert, Old.Y, FTopLeft.Y, tooFar);
  // If either axis moved by more than the scrolling area, no old pixels remain usable and the
  // whole grid is repainted.
  if (tooFar) Invalidate();
  else if (dx != 0 || dy != 0) ScrollData(dx, dy);
  if (FGridOptions.Contains(geoRowSelect)) {
    TCellBlockEh s = Selection();
    InvalidateBlock(s);
  }
  TopLeftChanged();
}

void TCustomGridEh::ScrollData(Integer DX, Integer DY) {
  if (!HandleAllocated()) return;
  TGridLayoutEh L = Layout();
  const TGridAxisLayoutEh& H = L.Horz;
  const TGridAxisLayoutEh& V = L.Vert;
  // With default drawing the uncovered strips are invalidated without asking for a background
  // erase.
  UINT flags = SW_INVALIDATE | (FDefaultDrawing ? 0 : SW_ERASE);
  auto scroll = [&](TRect r, Integer dx, Integer dy) {
    if (r.IsEmpty()) return;
    // The rectangle serves both as the source and as the clip, so pixels of one band are not
    // pushed into its neighbour.
    ScrollWindowEx(FHandle, dx, dy, r.AsRECT(), r.AsRECT(), nullptr, nullptr, flags);
  };
  // A diagonal move needs separate bands: fixed rows and contra rows move only sideways, fixed
  // columns and contra columns only up or down, and just the data area moves both ways. The
  // corners stay put.
  if (DX != 0 && DY != 0) {
    scroll({H.FixedEnd, 0, H.DataExtent, V.FixedEnd}, DX, 0);
    scroll({0, V.FixedEnd, H.FixedEnd, V.DataExtent}, 0, DY);
    scroll({H.FixedEnd, V.FixedEnd, H.DataExtent, V.DataExtent}, DX, DY);
    scroll({H.FixedEnd, V.DataExtent, H.DataExtent, V.ClientExtent}, DX, 0);
    scroll({H.DataExtent, V.FixedEnd, H.ClientExtent, V.DataExtent}, 0, DY);
  } else if (DY != 0) {
    // Along one axis the fixed, data and contra parts move alike, so a single rectangle spans
    // them.
    scroll({0, V.FixedEnd, H.ClientExtent, V.DataExtent}, 0, DY);
  } else {
    scroll({H.FixedEnd, 0, H.DataExtent, V.ClientExtent}, DX, 0);
  }
}

// ---------------------------------------------------------------------------
// Mouse

void TCustomGridEh::DetectSizingState(Integer X, Integer Y, const TGridLayoutEh& L, TGridStateEh& State,
                                      Integer& Index, Integer& SizingPos, Integer& SizingOfs) {
  // State and Index are set on every path, but SizingPos and SizingOfs only on a hit, so callers
  // must look at State before using them.
  State = gsNormalEh;
  Index = -1;
  TGridEhOptions opts = FGridOptions;
  if (IsDesigning()) opts += FDesignSizingOptions;
  if (!opts.Contains(geoRowSizing) && !opts.Contains(geoColSizing)) return;
  bool vertical;
  Integer p;
  // Column borders can be grabbed only within the fixed rows above the frozen ones, and row
  // borders only within the matching fixed columns. Over data cells nothing is found.
  if (opts.Contains(geoColSizing) && X > L.Horz.FrozenStart && Y < L.Vert.FrozenStart) {
    vertical = false;
    p = X;
  } else if (opts.Contains(geoRowSizing) && Y > L.Vert.FrozenStart && X < L.Horz.FrozenStart) {
    vertical = true;
    p = Y;
  } else {
    return;
  }
  const TGridAxisLayoutEh& A = vertical ? L.Vert : L.Horz;
  // The grab zone is at least 7 pixels wide and centred on the line. A 1 pixel line at 100 gives
  // an offset of 3 and accepts 97 to 103.
  Integer zone = std::max(A.LineWidth, 7);
  Integer offset = A.LineWidth < 7 ? (7 - A.LineWidth) / 2 : 0;
  auto hit = [&](Integer lineStart) { return p >= lineStart - offset && p < lineStart - offset + zone; };
  auto found = [&](Integer index, Integer linePos) {
    State = vertical ? gsRowSizingEh : gsColSizingEh;
    Index = index;
    SizingPos = linePos;
    // Remembers how far from the line the button went down. MouseMove adds it back, so the line
    // does not jump to the pointer at the first move.
    SizingOfs = linePos - p;
  };
  // Frozen cells.
  Integer pos = A.FrozenStart;
  for (Integer i = A.AxisFixedCount - A.FrozenCellCount; i < A.AxisFixedCount; ++i) {
    pos += A.ExtentOf(i);
    if (hit(pos)) return found(i, pos);
    pos += A.LineWidth;
  }
  // Scrollable cells on screen.
  pos = A.FixedEnd;
  for (Integer i = A.FirstScrollCell; i < A.AxisCellCount; ++i) {
    // pos is now the far edge of cell i, so a hit sizes the cell before the line, not the one
    // after it.
    pos += A.ExtentOf(i);
    if (pos > A.CellsEnd) break;
    if (hit(pos)) return found(i, pos);
    pos += A.LineWidth;
  }
  // The last cell, cut off at the data edge.
  if (A.CellsEnd == A.DataExtent && p >= A.DataExtent - offset && p <= A.DataExtent) {
    Integer cut = A.LastWholeVisibleCell;
    if (A.WholeVisibleEnd == A.FixedEnd) cut = A.FirstScrollCell;
    else if (cut + 1 < A.AxisCellCount) cut = cut + 1;
    return found(cut, A.DataExtent);
  }
  // Contra cells are sized at their left (top) edge.
  if (A.ContraCellCount > 0) {
    // Contra cells have indexes from AxisCellCount on. The first is grabbed at the boundary to the
    // data area; in the loop below, the line after cell i belongs to cell i + 1.
    if (p >= A.ContraStart && p <= A.DataExtent + offset) return found(A.AxisCellCount, A.DataExtent);
    pos = A.ContraStart + A.LineWidth;
    for (Integer i = A.AxisCellCount; i < A.FullCellCount - 1; ++i) {
      pos += A.ExtentOf(i);
      if (pos > A.FullCellsEnd) break;
      if (hit(pos)) return found(i + 1, pos);
      pos += A.LineWidth;
    }
  }
}

void TCustomGridEh::SetScrollTimer(bool Run, UINT Period) {
  if (!HandleAllocated()) return;
  // No callback is given, so ticks arrive as WM_TIMER and reach TimerTick through Dispatch.
  if (Run) SetTimer(FHandle, kScrollTimer, Period, nullptr);
  else KillTimer(FHandle, kScrollTimer);
}

void TCustomGridEh::StartTimer() {
  if (!HandleAllocated()) return;
  SetScrollTimer(true, kScrollTimerPeriod);
  FTimerActive = true;
}

void TCustomGridEh::StopTimer() {
  // The flag makes it harmless to call this when no timer was started.
  if (FTimerActive) SetScrollTimer(false, 0);
  FTimerActive = false;
}

// Drawn in XOR mode, so a second call at the same place removes the line. Callers must therefore
// pair the calls and change FSizingPos or FGridState only while the line is off the screen.
void TCustomGridEh::DrawSizingLine(const TGridLayoutEh& L) {
  TCanvas* c = Canvas();
  TPen saved;
  saved.Assign(c->Pen());
  c->Pen()->SetStyle(psDot);
  c->Pen()->SetMode(pmXor);
  c->Pen()->SetWidth(1);
  c->Pen()->SetColor(clWhite);
  if (FGridState == gsRowSizingEh) {
    c->MoveTo(0, FSizingPos);
    c->LineTo(L.Horz.FullCellsEnd, FSizingPos);
  } else {
    c->MoveTo(FSizingPos, 0);
    c->LineTo(FSizingPos, L.Vert.FullCellsEnd);
  }
  c->Pen()->Assign(&saved);
}

// XOR drawing as in DrawSizingLine, but the place follows from FMoveIndex, FMovePos and the scroll
// position, so all three must be unchanged between drawing and erasing.
void TCustomGridEh::DrawMoveLine(const TGridLayoutEh& L) {
  TCanvas* c = Canvas();
  TPen saved;
  saved.Assign(c->Pen());
  c->Pen()->SetStyle(psDot);
  c->Pen()->SetMode(pmXor);
  c->Pen()->SetWidth(5);
  c->Pen()->SetColor(clWhite);
  if (FGridState == gsRowMovingEh) {
    TRect r = BoxRect(0, FMovePos, 0, FMovePos, false);
    // The line marks where the row will land: behind the target when moving down, before it when
    // moving up. Row 3 dragged to 6 shows it under row 6, dragged to 1 above row 1.
    Integer y = FMoveIndex < FMovePos ? r.Bottom : r.Top;
    c->MoveTo(0, y);
    c->LineTo(L.Horz.ClientExtent, y);
  } else {
    TRect r = BoxRect(FMovePos, 0, FMovePos, 0, false);
    Integer x = FMoveIndex < FMovePos ? r.Right : r.Left;
    c->MoveTo(x, 0);
    c->LineTo(x, L.Vert.ClientExtent);
  }
  c->Pen()->Assign(&saved);
}

void TCustomGridEh::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  HideEditorWindow();
  if (!IsDesigning()) {
    TCustomForm* form = GetParentForm(this);
    if (!form) {
      if (HandleAllocated()) ::SetFocus(FHandle);
    } else if (CanFocus()) {
      SetFocus();
    }
    // The focus was not obtained, for instance because another control kept it, so the capture is
    // released and the click has no effect on the grid.
    if (!IsActiveControl()) {
      SetMouseCapture(false);
      return;
    }
  }
  bool moveLineDrawn = false;
  if (Button == mbLeft && !Shift.Contains(ssDouble)) {
    TGridLayoutEh L = Layout();
    TGridStateEh state;
    Integer index, pos, ofs;
    // Borders are tested before cells, because the grab zone overlaps the cells on both sides of
    // the line.
    DetectSizingState(X, Y, L, state, index, pos, ofs);
    if (state != gsNormalEh) {
      FGridState = state;
      FSizingIndex = index;
      FSizingPos = pos;
      FSizingOfs = ofs;
      DrawSizingLine(L);
      // Leaves before the inherited call at the end, so starting to size does not go through the
      // inherited MouseDown.
      return;
    }
    TGridCoord cell = CellAtPoint(X, Y);
    // Frozen cells count as data here although they lie within the fixed counts. Heads, contra
    // cells and empty space are outside.
    bool outside = cell.X < FFixedCols - EffectiveFrozenCols() || cell.Y < FFixedRows - EffectiveFrozenRows() ||
                   cell.X < 0 || cell.Y < 0 || cell.X >= FColCount || cell.Y >= FRowCount;
    if (outside) {
      TPoint pt(X, Y);
      if (FGridOptions.Contains(geoRowMoving) && cell.X >= 0 && cell.X < FFixedCols && cell.Y >= FFixedRows &&
          cell.Y < FRowCount) {
        FMoveIndex = FMovePos = cell.Y;
        if (BeginRowDrag(FMoveIndex, FMovePos, pt)) {
          FGridState = gsRowMovingEh;
          // Pending painting has to finish before the XOR line goes on. A later paint would wipe
          // the line, and the next call meant to erase it would draw it instead.
          Update();
          DrawMoveLine(Layout());
          moveLineDrawn = true;
          StartTimer();
        }
      } else if (FGridOptions.Contains(geoColMoving) && cell.Y >= 0 && cell.Y < FFixedRows &&
                 cell.X >= FFixedCols && cell.X < FColCount) {
        FMoveIndex = FMovePos = cell.X;
        if (BeginColumnDrag(FMoveIndex, FMovePos, pt)) {
          FGridState = gsColMovingEh;
          Update();
          DrawMoveLine(Layout());
          moveLineDrawn = true;
          StartTimer();
        }
      }
    } else if (FGridOptions.Contains(geoEditing)) {
      // In an editing grid the first click only moves to a cell and a click on the current cell
      // opens the editor; drag-selecting is not started.
      if (cell == FCurrent) {
        ShowEditor();
      } else {
        MoveCurrent(cell.X, cell.Y, true, true);
        UpdateEditor();
      }
      Click();
    } else {
      FGridState = gsSelectingEh;
      StartTimer();
      // With Shift the current cell stays and only the anchor moves, which stretches the selection
      // to the clicked cell.
      if (Shift.Contains(ssShift)) MoveAnchor(cell);
      else MoveCurrent(cell.X, cell.Y, true, true);
    }
  }
  // The OnMouseDown handler runs last; what it raises does not stop the grid.
  try {
    TCustomControl::MouseDown(Button, Shift, X, Y);
  } catch (...) {
    if (moveLineDrawn && (FGridState == gsRowMovingEh || FGridState == gsColMovingEh)) DrawMoveLine(Layout());
  }
}

// Moves the drop marker for a dragged row or column, scrolling by one cell when the pointer is
// past an edge. MouseMove calls it for pointer moves and TimerTick for a pointer that rests
// outside the view.
void TCustomGridEh::TrackMove(Integer Pos, TGridCoord Cell, TPoint MousePt, bool IsRow) {
  TGridLayoutEh L = Layout();
  const TGridAxisLayoutEh& A = IsRow ? L.Vert : L.Horz;
  Integer c = IsRow ? Cell.Y : Cell.X;
  if (c == FMovePos) return;
  // The marker is already at the first or last possible place and the pointer lies beyond it, so
  // there is nowhere further to go.
  if (FMovePos == A.AxisFixedCount && Pos < A.FixedEnd) return;
  if (FMovePos == A.AxisCellCount - 1 && Pos > A.CellsEnd) return;
  // Erased before any scrolling, since the line's place is computed from the current view and
  // could not be found again afterwards.
  DrawMoveLine(L);
  Integer target = c;
  if (Pos < A.FixedEnd) {
    if (FMovePos > A.AxisFixedCount && A.FirstScrollCell > A.AxisFixedCount) {
      if (IsRow) MoveTopLeft(FTopLeft.X, FTopLeft.Y - 1);
      else MoveTopLeft(FTopLeft.X - 1, FTopLeft.Y);
      // A is a reference into L, so this assignment refreshes both with the scrolled layout.
      L = Layout();
    }
    target = (IsRow ? L.Vert : L.Horz).FirstScrollCell;
  } else if (Pos >= A.WholeVisibleEnd) {
    // Scrolling waits until the marker sits on the last whole cell. The first step past the edge
    // thus only brings the marker there, and later ones scroll.
    if (FMovePos == A.LastWholeVisibleCell && FMovePos < A.AxisCellCount - 1) {
      if (IsRow) MoveTopLeft(FTopLeft.X, FTopLeft.Y + 1);
      else MoveTopLeft(FTopLeft.X + 1, FTopLeft.Y);
      L = Layout();
    }
    target = (IsRow ? L.Vert : L.Horz).LastWholeVisibleCell;
  } else if (c < 0) {
    target = FMovePos;
  }
  // The check gets local copies, so FMoveIndex stays fixed during the drag and FMovePos changes
  // only when the target is accepted.
  Integer origin = FMoveIndex;
  bool ok = IsRow ? CheckRowDrag(origin, target, MousePt) : CheckColumnDrag(origin, target, MousePt);
  if (ok) FMovePos = target;
  DrawMoveLine(L);
}

void TCustomGridEh::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (FGridState == gsRowSizingEh || FGridState == gsColSizingEh) {
    TGridLayoutEh L = Layout();
    DrawSizingLine(L);
    FSizingPos = (FGridState == gsRowSizingEh ? Y : X) + FSizingOfs;
    DrawSizingLine(L);
  } else if (FGridState == gsSelectingEh || FGridState == gsRowMovingEh || FGridState == gsColMovingEh) {
    TGridLayoutEh L = Layout();
    TGridCoord cell = CellAtPoint(X, Y);
    // One cell past the last whole one is allowed, so a partly visible cell can be selected
    // directly. Anything further is left to the timer.
    bool inData = cell.X >= FFixedCols - EffectiveFrozenCols() &&
                  cell.X <= std::min(L.Horz.LastWholeVisibleCell + 1, FColCount - 1) &&
                  cell.Y >= FFixedRows - EffectiveFrozenRows() &&
                  cell.Y <= std::min(L.Vert.LastWholeVisibleCell + 1, FRowCount - 1);
    if (FGridState == gsSelectingEh) {
      if (inData && !(cell == FAnchor)) MoveAnchor(cell);
    } else if (FGridState == gsRowMovingEh) {
      TrackMove(Y, cell, {X, Y}, true);
    } else {
      TrackMove(X, cell, {X, Y}, false);
    }
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

// Gives the size the cell would have if its border were at FSizingPos. The result can be zero or
// negative when the line was dragged past the cell's other edge; MouseUp filters that out.
Integer TCustomGridEh::SizingNewExtent(const TGridLayoutEh& L, bool IsRow) const {
  const TGridAxisLayoutEh& A = IsRow ? L.Vert : L.Horz;
  Integer i = FSizingIndex;
  if (i >= A.AxisCellCount) {
    // A contra cell keeps its far edge and moves its near one, so it grows as the line goes left
    // or up. With ContraStart 300, a line of 1 and one cell of 80 the far edge is 380, and a line
    // at 290 gives 90.
    Integer end = A.ContraStart - A.LineWidth;
    for (Integer j = A.AxisCellCount; j <= i; ++j) end += A.ExtentOf(j) + A.LineWidth;
    return end - FSizingPos;
  }
  if (i < A.AxisFixedCount) {
    Integer start = A.FrozenStart;
    for (Integer j = A.AxisFixedCount - A.FrozenCellCount; j < i; ++j) start += A.ExtentOf(j) + A.LineWidth;
    return FSizingPos - start;
  }
  // Scrolled cells are measured from the first one on screen. With FixedEnd 20, first cell 5,
  // widths of 50 and lines of 1, cell 6 starts at 71, so a line at 131 makes it 60 wide.
  Integer start = A.FixedEnd;
  for (Integer j = A.FirstScrollCell; j < i; ++j) start += A.ExtentOf(j) + A.LineWidth;
  return FSizingPos - start;
}

void TCustomGridEh::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Returns the grid to its normal state even if a handler throws, and does so before the
  // inherited MouseUp, which lies outside the block.
  struct TReset {
    TGridStateEh& State;
    ~TReset() { State = gsNormalEh; }
  };
  {
    TReset reset{FGridState};
    switch (FGridState) {
      case gsSelectingEh:
        // Takes the release point into the selection in case no move message came for it.
        MouseMove(Shift, X, Y);
        StopTimer();
        UpdateEditor();
        Click();
        break;
      case gsRowSizingEh:
      case gsColSizingEh: {
        TGridLayoutEh L = Layout();
        // Erases the line, which works only while FGridState still tells whether it is a row or a
        // column line.
        DrawSizingLine(L);
        bool isRow = FGridState == gsRowSizingEh;
        Integer extent = SizingNewExtent(L, isRow);
        // Sizes of 1 or less are dropped and the cell keeps its old extent.
        if (extent > 1) {
          if (isRow) SetRowHeights(FSizingIndex, extent);
          else SetColWidths(FSizingIndex, extent);
          NotifyDesignerModified();
        }
        break;
      }
      case gsRowMovingEh:
      case gsColMovingEh: {
        DrawMoveLine(Layout());
        StopTimer();
        bool isRow = FGridState == gsRowMovingEh;
        Integer from = FMoveIndex, to = FMovePos;
        TPoint pt(X, Y);
        bool ok = isRow ? EndRowDrag(from, to, pt) : EndColumnDrag(from, to, pt);
        if (ok && FMoveIndex != FMovePos) {
          // The drag is over before the move is made, so whatever the move sets off sees an idle
          // grid.
          FGridState = gsNormalEh;
          if (isRow) MoveRow(FMoveIndex, FMovePos);
          else MoveColumn(FMoveIndex, FMovePos);
          NotifyDesignerModified();
        }
        UpdateEditor();
        break;
      }
      default: UpdateEditor(); break;
    }
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TCustomGridEh::StepAnchor(Integer Directions) {
  TGridCoord a = FAnchor;
  if (FGridOptions.Contains(geoRowSelect)) a.X = FCurrent.X;
  // Each direction is a separate bit, so a pointer beyond a corner moves the anchor along both
  // axes in one tick. At the first unfixed and the last cell the anchor simply stops.
  if ((Directions & sdLeftEh) && a.X > FFixedCols) --a.X;
  if ((Directions & sdRightEh) && a.X < FColCount - 1) ++a.X;
  if ((Directions & sdUpEh) && a.Y > FFixedRows) --a.Y;
  if ((Directions & sdDownEh) && a.Y < FRowCount - 1) ++a.Y;
  if (!(a == FAnchor)) MoveAnchor(a);
}

// Timer ticks carry no mouse position, so it is fetched here. Without a window handle the result
// stays in screen coordinates.
TPoint TCustomGridEh::CursorClientPos() {
  POINT p;
  GetCursorPos(&p);
  if (HandleAllocated()) ::ScreenToClient(FHandle, &p);
  return {p.x, p.y};
}

void TCustomGridEh::TimerTick() {
  // A tick already queued when the timer was stopped can still arrive, and is ignored here.
  if (FGridState != gsSelectingEh && FGridState != gsRowMovingEh && FGridState != gsColMovingEh) return;
  TPoint pt = CursorClientPos();
  TGridLayoutEh L = Layout();
  if (FGridState == gsSelectingEh) {
    Integer dirs = 0;
    // Inside the view neither direction is set and the anchor is left to MouseMove; only a pointer
    // outside the whole visible cells scrolls on.
    if (pt.X < L.Horz.FixedEnd) dirs |= sdLeftEh;
    else if (pt.X > L.Horz.WholeVisibleEnd) dirs |= sdRightEh;
    if (pt.Y < L.Vert.FixedEnd) dirs |= sdUpEh;
    else if (pt.Y > L.Vert.WholeVisibleEnd) dirs |= sdDownEh;
    if (dirs) StepAnchor(dirs);
  } else {
    TGridCoord cell = CellAtPoint(pt.X, pt.Y);
    if (FGridState == gsRowMovingEh) TrackMove(pt.Y, cell, pt, true);
    else TrackMove(pt.X, cell, pt, false);
  }
}

// Ends a drag without applying it. The lines are erased before the state is reset, because the
// drawing methods read their direction from it.
void TCustomGridEh::CancelMode() {
  switch (FGridState) {
    case gsSelectingEh: StopTimer(); break;
    case gsRowSizingEh:
    case gsColSizingEh: DrawSizingLine(Layout()); break;
    case gsRowMovingEh:
    case gsColMovingEh:
      DrawMoveLine(Layout());
      StopTimer();
      break;
    default: break;
  }
  FGridState = gsNormalEh;
}

bool TCustomGridEh::IsCellClick(const TMessage& Message) {
  // Coordinates turn negative when a captured mouse is released left of or above the grid.
  return FGridState == gsNormalEh && Message.XPos() >= 0 && Message.YPos() >= 0;
}

void TCustomGridEh::CellMouseClick(TGridCoord Cell, TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // An assigned handler replaces the default action; it has to call DefaultCellMouseClick itself
  // if it wants both.
  if (OnCellMouseClick) OnCellMouseClick(this, Cell, Button, Shift, X, Y);
  else DefaultCellMouseClick(Cell, Button, Shift, X, Y);
}

void TCustomGridEh::DoExit() {
  TCustomControl::DoExit();
  if (!FGridOptions.Contains(geoAlwaysShowEditor)) HideEditor();
}

// ---------------------------------------------------------------------------
// Messages

void TCustomGridEh::Dispatch(TMessage& Message) {
  // Cases that break go on to the inherited Dispatch at the end. Those that return have either
  // finished the message or already called the inherited one, which must not run twice.
  switch (Message.Msg) {
    case WM_CHAR:
      // Typing opens the editor: printable characters and backspace (8) do, other control
      // characters do not.
      if (FGridOptions.Contains(geoEditing) && (Message.WParam == 8 || Message.WParam >= 32)) {
        ShowEditor();
        // The character was sent to the grid, so it is posted on to the new editor; otherwise the
        // first key typed would be lost.
        if (FInplaceEdit && FInplaceEdit->HandleAllocated())
          PostMessageW(FInplaceEdit->Handle(), WM_CHAR, Message.WParam, Message.LParam);
        return;
      }
      break;
    case WM_COMMAND:
      // Only changes typed into the grid's own editor are stored. While the grid itself is loading
      // text, FLoadingEditor holds this back.
      if (FInplaceEdit && FInplaceEdit->HandleAllocated() &&
          reinterpret_cast<HWND>(Message.LParam) == FInplaceEdit->Handle() && HIWORD(Message.WParam) == EN_CHANGE &&
          !FLoadingEditor)
        StoreEditorText();
      break;
    case WM_GETDLGCODE:
      // Tells a dialog which keys the grid handles itself. Arrow keys are claimed in every case,
      // Tab and characters only without row select and with the matching option.
      Message.Result = DLGC_WANTARROWS;
      if (!FGridOptions.Contains(geoRowSelect)) {
        if (FGridOptions.Contains(geoTabs)) Message.Result |= DLGC_WANTTAB;
        if (FGridOptions.Contains(geoEditing)) Message.Result |= DLGC_WANTCHARS;
      }
      return;
    case CM_WANTSPECIALKEY:
      if (FGridOptions.Contains(geoEditing) && LOWORD(Message.WParam) == VK_RETURN) {
        Message.Result = 1;
        return;
      }
      break;
    case WM_SETFOCUS: {
      TCustomControl::Dispatch(Message);
      HWND from = reinterpret_cast<HWND>(Message.WParam);
      // Focus coming back from the grid's own editor needs neither a repaint of the selection nor
      // an editor update.
      if (!FInplaceEdit || !FInplaceEdit->HandleAllocated() || from != FInplaceEdit->Handle()) {
        InvalidateBlock(Selection());
        UpdateEditor();
      }
      return;
    }
    case WM_KILLFOCUS: {
      TCustomControl::Dispatch(Message);
      InvalidateBlock(Selection());
      HWND to = reinterpret_cast<HWND>(Message.WParam);
      // Focus going to the editor must not hide it.
      if (!FInplaceEdit || !FInplaceEdit->HandleAllocated() || to != FInplaceEdit->Handle()) HideEditorWindow();
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (FInplaceEdit) FInplaceEdit->SetClickTime(GetMessageTime());
      FMouseDownCell = CellAtPoint(Message.XPos(), Message.YPos());
      break;
    case WM_LBUTTONUP: {
      // Decided before the inherited handling, because MouseUp resets FGridState and the end of a
      // sizing, moving or selecting drag would then pass for a click.
      bool click = IsCellClick(Message);
      TCustomControl::Dispatch(Message);
      if (click) {
        TGridCoord cell = CellAtPoint(Message.XPos(), Message.YPos());
        // Press and release have to be on the same cell. The position handed on is relative to
        // that cell's corner.
        if (cell.X >= 0 && cell == FMouseDownCell) {
          TRect r = CellClientRect(cell.X, cell.Y);
          CellMouseClick(cell, mbLeft, KeysToShiftState(Word(Message.WParam)), Message.XPos() - r.Left,
                         Message.YPos() - r.Top);
        }
      }
      return;
    }
    case WM_NCHITTEST: {
      TCustomControl::Dispatch(Message);
      POINT p{Message.XPos(), Message.YPos()};
      if (HandleAllocated()) ::ScreenToClient(FHandle, &p);
      // WM_SETCURSOR brings no coordinates, so the client position of the latest hit test is kept
      // for it.
      FHitTestPoint = {p.x, p.y};
      return;
    }
    case WM_SETCURSOR:
      if (LOWORD(Message.LParam) == HTCLIENT && reinterpret_cast<HWND>(Message.WParam) == FHandle) {
        TGridStateEh state = FGridState;
        // During a drag the state already names the cursor, so the sizing shape stays even when
        // the pointer leaves the border.
        if (state == gsNormalEh) {
          Integer index, pos, ofs;
          DetectSizingState(FHitTestPoint.X, FHitTestPoint.Y, Layout(), state, index, pos, ofs);
        }
        if ((state == gsRowSizingEh || state == gsColSizingEh) && Screen) {
          ::SetCursor(Screen->Cursors(state == gsRowSizingEh ? crVSplit : crHSplit));
          Message.Result = 1;
          return;
        }
      }
      break;
    case WM_SIZE:
      TCustomControl::Dispatch(Message);
      UpdateScrollRange();
      // Contra cells sit at the far edge and shift with the window size, so the old picture cannot
      // be kept.
      if (FContraColCount > 0 || FContraRowCount > 0) Invalidate();
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A zero LParam means the window's own scroll bar; messages from a separate scroll bar
      // control go to the inherited handling.
      if (Message.LParam == 0) {
        ModifyScrollBar(Message.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(Message.WParam),
                        HIWORD(Message.WParam));
        Message.Result = 0;
        return;
      }
      break;
    case WM_TIMER:
      if (Message.WParam == kScrollTimer) {
        TimerTick();
        return;
      }
      break;
    case WM_CANCELMODE:
      CancelMode();
      break;
    case CM_CANCELMODE:
      if (FInplaceEdit) FInplaceEdit->Perform(CM_CANCELMODE, Message.WParam, Message.LParam);
      CancelMode();
      break;
    case CM_FONTCHANGED:
      // Inherited first, and only then is the grid's font handed to the editor.
      TCustomControl::Dispatch(Message);
      if (FInplaceEdit) FInplaceEdit->SetFont(Font());
      return;
    case CM_CTL3DCHANGED:
      if (HandleAllocated()) RecreateWnd();
      break;
    case CM_DESIGNHITTEST: {
      Integer index, pos, ofs;
      TGridStateEh state = gsNormalEh;
      DetectSizingState(Message.XPos(), Message.YPos(), Layout(), state, index, pos, ofs);
      // A result of 1 asks the designer to leave the mouse to the grid, so borders can be dragged
      // at design time; a running drag keeps this up away from the border.
      Message.Result = FGridState != gsNormalEh || state != gsNormalEh ? 1 : 0;
      return;
    }
    case CM_SHOWINGCHANGED:
      TCustomControl::Dispatch(Message);
      // UpdateScrollRange does nothing while the grid is not showing, so the ranges are brought up
      // to date here.
      UpdateScrollRange();
      return;
  }
  TCustomControl::Dispatch(Message);
}
