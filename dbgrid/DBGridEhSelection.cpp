// The data grid's selection: records by bookmark, a rectangle of cells,
// columns or everything, and the grid operations that ask about it.
#include <algorithm>
#include <vector>

#include "DBGridEh.h"
#include "PlatformEh.h"

// Keeps one selection type at a time in TDBGridEhSelection and passes each question, such as
// whether a cell is selected or which block to repaint, to the part that holds that type: the
// grid's bookmark list, the rectangle or the column list. The parts call back to that object to
// clear another type, set the new one and raise OnSelectionChanged. Records are compared by
// bookmark, so finding them on screen means making buffer records active in turn through the
// shared data link and restoring the active one afterwards. Painting asks through CellInSelection;
// focus changes go through InvalidateSelection.
TOVANI_IMPLEMENT_CLASS(TBookmarkListEh, TBMListEh)
TOVANI_IMPLEMENT_CLASS(TDBGridEhSelectionRect, TObject)
TOVANI_IMPLEMENT_CLASS(TDBGridEhSelection, TObject)

const char* const SSelectionRectErrorEh = "Error in TDBGridEhSelectionRect.GetBottomRow";
const char* const SSelectionRectCellErrorEh = "Error in function TDBGridEhSelectionRect.CellSelected";

namespace {

// Stands for "no cells". A zeroed TRect would not do, because {0, 0, 0, 0} is a valid block made
// of the top left cell; callers test for negative edges instead.
constexpr TRect NoGridRect{-1, -1, -1, -1};

// Makes other buffer records active while the selection looks at them and
// puts the data link's active record back, also when an error passes.
class TActiveRecordKeeper {
 public:
  // The active record is saved here, so the keeper must be created before the first BookmarkAt and
  // must live until the last one.
  explicit TActiveRecordKeeper(TGridDataLinkEh* Link) : FLink(Link), FSaved(Link->ActiveRecord()) {}
  ~TActiveRecordKeeper() { FLink->SetActiveRecord(FSaved); }
  TActiveRecordKeeper(const TActiveRecordKeeper&) = delete;
  TActiveRecordKeeper& operator=(const TActiveRecordKeeper&) = delete;
  // Index i counts buffer records, not dataset records, and must lie below the link's RecordCount.
  // The record stays active after the call; only the destructor puts the old one back.
  TBookmark BookmarkAt(Integer i) {
    FLink->SetActiveRecord(i);
    return FLink->DataSet()->GetBookmark();
  }

 private:
  TGridDataLinkEh* FLink;
  Integer FSaved;
};

void InvalidatePixels(TCustomDBGridEh* Grid, const TRect& R) {
  if (R.IsEmpty()) return;
  RECT w{R.Left, R.Top, R.Right, R.Bottom};
  InvalidateRect(Grid->Handle(), &w, FALSE);
}

// Repaints the area in which two boxes differ: both boxes when they do not
// meet, else the bands of their union around the common part.
void InvalidateChangedArea(TCustomDBGridEh* Grid, const TRect& Old, const TRect& New) {
  // Example: growing a box from {0, 0, 100, 60} to {0, 0, 100, 80} gives a common part equal to
  // the old box, so three bands are empty and only {0, 60, 100, 80} is repainted. When a selection
  // grows by one row, the rows already painted are left alone.
  TRect both;
  if (!IntersectRect(both, Old, New)) {
    InvalidatePixels(Grid, Old);
    InvalidatePixels(Grid, New);
    return;
  }
  TRect u;
  UnionRect(u, Old, New);
  // The upper and lower bands take the full width of the union, while the side bands below cover
  // only the height of the common part, so no pixel belongs to two bands.
  InvalidatePixels(Grid, {u.Left, u.Top, u.Right, both.Top});
  InvalidatePixels(Grid, {u.Left, both.Bottom, u.Right, u.Bottom});
  InvalidatePixels(Grid, {u.Left, both.Top, both.Left, both.Bottom});
  InvalidatePixels(Grid, {both.Right, both.Top, u.Right, both.Bottom});
}

}  // namespace

// ---------------------------------------------------------------------------
// TBookmarkListEh

TDataSet* TBookmarkListEh::GetDataSet() {
  TDataSource* src = FGrid ? FGrid->DataSource() : nullptr;
  return src ? src->DataSet() : nullptr;
}

void TBookmarkListEh::Invalidate() {
  if (FGrid) FGrid->Invalidate();
}

// The base class changes the list first, since the count afterwards decides the type. Selecting a
// first record ends a rectangle, column or full selection; deselecting the last one leaves an
// empty list, which UpdateState turns into gstNon.
void TBookmarkListEh::SetCurrentRowSelected(bool Value) {
  TBMListEh::SetCurrentRowSelected(Value);
  FGrid->InvalidateRow(FGrid->Row());
  TDBGridEhSelection* sel = FGrid->Selection();
  if (sel->SelectionType() != gstRecordBookmarks && Count() > 0) {
    // The type is not yet gstRecordBookmarks here, so Clear drops the other kind of selection and
    // does not empty the list that has just received the record.
    sel->Clear();
    sel->SetSelectionType(gstRecordBookmarks);
  }
  sel->UpdateState();
  sel->SelectionChanged();
}

// Only brings the selection type in line with the list. It does not raise the grid's event, so
// code that needs both, such as DataSetChanged, also calls the selection's own SelectionChanged.
void TBookmarkListEh::SelectionChanged() {
  if (FGrid) FGrid->Selection()->UpdateState();
}

void TBookmarkListEh::RemoveAll() {
  TBMListEh::RemoveAll();
  if (FGrid) FGrid->Selection()->SelectionChanged();
}

// Gives the grid rows from the first to the last selected record in the buffer, including
// unselected rows between them. With selected buffer records 1 and 4 and a title offset of 1 the
// block runs from row 2 to row 5, both included. Selected records outside the buffer do not count.
TRect TBookmarkListEh::SelectedRowsRect() {
  Integer first = -1, last = -1;
  TGridDataLinkEh* link = FGrid->DataLink();
  if (link->Active() && Count() > 0) {
    TActiveRecordKeeper keep(link);
    for (Integer i = 0; i < link->RecordCount(); ++i) {
      Integer idx;
      if (!FindBookmark(keep.BookmarkAt(i), idx)) continue;
      if (first < 0) first = i;
      last = std::max(last, i);
    }
  }
  if (first < 0) return NoGridRect;
  Integer off = FGrid->TitleOffset();
  return {0, off + first, FGrid->ColCount() - 1, off + last};
}

// Brings the list back in line with the dataset: bookmarks that are no longer valid go, and the
// rest are sorted again if their order has changed. The list is rewritten only when one of the two
// happened. The event is raised only for dropped records, because a new order leaves the same
// records selected.
void TBookmarkListEh::DataSetChanged() {
  TDataSet* ds = GetDataSet();
  if (Count() == 0 || !ds || !ds->Active()) return;
  std::vector<TBookmark> marks;
  marks.reserve(size_t(Count()));
  bool dropped = false;
  for (Integer i = 0; i < Count(); ++i) {
    TBookmark b = Items(i);
    if (ds->BookmarkValid(b))
      marks.push_back(std::move(b));
    else
      dropped = true;
  }
  auto less = [this](const TBookmark& a, const TBookmark& b) { return CompareBookmarks(a, b) < 0; };
  bool sorted = std::is_sorted(marks.begin(), marks.end(), less);
  if (sorted && !dropped) return;
  if (!sorted) std::sort(marks.begin(), marks.end(), less);
  TStringList* list = List();
  list->BeginUpdate();
  list->Clear();
  for (const TBookmark& b : marks) list->Add(b);
  list->EndUpdate();
  if (dropped) {
    SelectionChanged();
    FGrid->Selection()->SelectionChanged();
  }
}

// ---------------------------------------------------------------------------
// TDBGridEhSelectionRect

bool TDBGridEhSelectionRect::IsUsable() const {
  TDataSource* src = FGrid->DataSource();
  return src && src->DataSet() && FGrid->DataLink()->Active();
}

// The corners below are compared through the dataset, so asking for them without an active one
// raises EInvalidGridOperationEh. Code that may run while the dataset is closed has to test
// IsUsable first, as CellsBox and VisibleGridRect do.
void TDBGridEhSelectionRect::CheckUsable(const char* Msg) const {
  if (!IsUsable()) throw EInvalidGridOperationEh(Msg);
}

// Negative, zero or positive as A stands before, at or after B in the dataset; screen position
// plays no part.
Integer TDBGridEhSelectionRect::Compare(const TBookmark& A, const TBookmark& B) const {
  return DataSetCompareBookmarksEh(FGrid->DataSource()->DataSet(), A, B);
}

// Forgets both corners but leaves the selection type alone; TDBGridEhSelection::Clear resets that
// after this returns.
void TDBGridEhSelectionRect::Clear() {
  FAnchor = TDBCell{};
  FShiftCell = TDBCell{};
  FGrid->Invalidate();
  FGrid->Selection()->SelectionChanged();
}

TBookmark TDBGridEhSelectionRect::TopRow() const {
  CheckUsable(SSelectionRectErrorEh);
  // The anchor may lie below the moving corner when the selection was extended upwards, so the
  // order is worked out on each call. If both corners are on the same record, TopRow and BottomRow
  // both return the anchor's bookmark.
  return Compare(FAnchor.Row, FShiftCell.Row) <= 0 ? FAnchor.Row : FShiftCell.Row;
}

TBookmark TDBGridEhSelectionRect::BottomRow() const {
  CheckUsable(SSelectionRectErrorEh);
  return Compare(FAnchor.Row, FShiftCell.Row) < 0 ? FShiftCell.Row : FAnchor.Row;
}

Integer TDBGridEhSelectionRect::LeftCol() const {
  CheckUsable(SSelectionRectErrorEh);
  return std::min(FAnchor.Col, FShiftCell.Col);
}

Integer TDBGridEhSelectionRect::RightCol() const {
  CheckUsable(SSelectionRectErrorEh);
  return std::max(FAnchor.Col, FShiftCell.Col);
}

bool TDBGridEhSelectionRect::CellSelected(Integer DataCol, const TBookmark& Bookmark) const {
  CheckUsable(SSelectionRectCellErrorEh);
  if (Compare(Bookmark, TopRow()) < 0) return false;
  return Compare(Bookmark, BottomRow()) <= 0 && LeftCol() <= DataCol && DataCol <= RightCol();
}

// Moves the free corner to the given cell, and the anchor too unless Extend is set. Selecting
// column 3 without Extend stores a one-cell rectangle and leaves the type at gstNon; extending to
// column 5 then finds that anchor, covers columns 3 to 5 and switches to gstRectangle.
void TDBGridEhSelectionRect::Select(Integer DataCol, const TBookmark& Bookmark, bool Extend) {
  TDBGridEhSelection* sel = FGrid->Selection();
  // With type gstNon this leaves the stored corners untouched, which is what lets a later
  // extension start from the cell selected before it.
  if (sel->SelectionType() != gstRectangle) sel->Clear();
  // The old corners are kept because the repaint below needs the box they spanned before the
  // change.
  TDBCell oldAnchor = FAnchor, oldShift = FShiftCell;
  if (FAnchor.Col == -1 || !Extend) FAnchor = {DataCol, Bookmark};
  FShiftCell = {DataCol, Bookmark};
  if (FAnchor.Col != FShiftCell.Col || Compare(FAnchor.Row, FShiftCell.Row) != 0)
    sel->SetSelectionType(gstRectangle);
  else if (sel->SelectionType() == gstRectangle)
    sel->SetSelectionType(gstNon);   // a one-cell rectangle is no selection
  if (FGrid->HandleAllocated()) {
    // Without an earlier anchor the old box is empty, so just the new box is repainted.
    TRect oldBox = oldAnchor.Col < 0 ? TRect{} : CellsBox(oldAnchor.Col, oldAnchor.Row, oldShift.Col, oldShift.Row);
    TRect newBox = CellsBox(FAnchor.Col, FAnchor.Row, FShiftCell.Col, FShiftCell.Row);
    InvalidateChangedArea(FGrid, oldBox, newBox);
  }
  sel->SelectionChanged();
}

// Gives the pixel box of the cells between two corners, passed in any order, clipped to the
// records in the buffer. With a title offset of 1, a block that starts above the buffer and ends
// at buffer record 3 covers grid rows 1 to 4.
TRect TDBGridEhSelectionRect::CellsBox(Integer Col1, const TBookmark& Row1, Integer Col2, const TBookmark& Row2) {
  if (!IsUsable()) return TRect{};
  // The rows are swapped through pointers, so the caller's bookmarks, which may be FAnchor and
  // FShiftCell themselves, stay as they are.
  const TBookmark* r1 = &Row1;
  const TBookmark* r2 = &Row2;
  if (Col1 > Col2) std::swap(Col1, Col2);
  if (Compare(*r1, *r2) > 0) std::swap(r1, r2);
  TGridDataLinkEh* link = FGrid->DataLink();
  Integer count = link->RecordCount();
  Integer top = -1, bottom = -1;
  {
    TActiveRecordKeeper keep(link);
    if (count > 0) {
      // Rows above the records in view start at the first data row; rows
      // below them end after the last visible row.
      if (Compare(*r1, keep.BookmarkAt(0)) < 0) {
        top = 0;
      } else {
        for (Integer i = 0; i < count && top < 0; ++i)
          if (Compare(keep.BookmarkAt(i), *r1) == 0) top = i;
      }
      if (Compare(*r2, keep.BookmarkAt(count - 1)) <= 0) {
        for (Integer i = 0; i < count && bottom < 0; ++i)
          if (Compare(keep.BookmarkAt(i), *r2) == 0) bottom = i;
      } else {
        bottom = FGrid->VisibleRowCount();
      }
    }
  }
  // The upper corner was not found in the buffer, for example because it lies below it, so the
  // block starts just after the last buffer record.
  if (top == -1) top = count;
  Integer off = FGrid->TitleOffset();
  return FGrid->CellBlockRect(FGrid->DataToRawColumn(Col1), top + off, FGrid->DataToRawColumn(Col2), bottom + off);
}

// Gives the same rectangle in grid cells rather than pixels, cut to the buffer. If the buffer
// holds records 11 to 20 and records 5 to 13 are selected, top is 0 and bottom is 2, which a title
// offset of 1 makes rows 1 to 3. A rectangle wholly above or below the buffer leaves one end at -1
// and yields NoGridRect.
TRect TDBGridEhSelectionRect::VisibleGridRect() {
  TRect r = NoGridRect;
  if (!IsUsable()) return r;
  Integer left = FGrid->DataToRawColumn(LeftCol()), right = FGrid->DataToRawColumn(RightCol());
  TBookmark first = TopRow(), last = BottomRow();
  TGridDataLinkEh* link = FGrid->DataLink();
  Integer top = -1, bottom = -1;
  {
    TActiveRecordKeeper keep(link);
    for (Integer i = 0; i < link->RecordCount(); ++i) {
      TBookmark b = keep.BookmarkAt(i);
      if (top < 0 && Compare(b, first) >= 0) top = i;
      if (Compare(b, last) <= 0) bottom = i;
    }
  }
  if (top >= 0 && bottom >= 0) {
    Integer off = FGrid->TitleOffset();
    r = {left, top + off, right, bottom + off};
  }
  return r;
}

// ---------------------------------------------------------------------------
// TDBGridEhSelectionCols

TDBGridEhSelection* TDBGridEhSelectionCols::Selection() const { return FGrid->Selection(); }

void TDBGridEhSelectionCols::InvalidateColumn(TColumnEh* Column) {
  FGrid->InvalidateCol(FGrid->DataToRawColumn(Column->Index()));
}

// Keeps the list in the order of the column indexes. Adding column 2 to columns 1 and 4 appends it
// and then swaps it once, giving 1, 2, 4.
void TDBGridEhSelectionCols::AddSorted(TColumnEh* Column) {
  Add(Column);
  for (Integer i = Count() - 1; i > 0 && Items(i - 1)->Index() > Column->Index(); --i) Exchange(i - 1, i);
}

void TDBGridEhSelectionCols::Clear() {
  // The columns have to be repainted before the list is emptied, as afterwards nothing tells which
  // ones were selected.
  for (Integer i = 0; i < Count(); ++i) InvalidateColumn(Items(i));
  TColumnsEhList::Clear();
  // A missing anchor makes the next ExtendTo start afresh, and that start also empties
  // FShiftSelectedCols.
  FAnchor = nullptr;
  Selection()->SelectionChanged();
}

// Switches one column on or off and makes it the anchor either way. After switching off, the
// anchor is an unselected column, and ExtendTo then deselects the columns it passes instead of
// selecting them.
void TDBGridEhSelectionCols::InvertColumn(TColumnEh* Column) {
  TDBGridEhSelection* sel = Selection();
  if (sel->SelectionType() != gstColumns) sel->Clear();
  if (IndexOf(Column) < 0)
    AddSorted(Column);
  else
    Remove(Column);
  InvalidateColumn(Column);
  FAnchor = FShiftCol = Column;
  sel->SetSelectionType(Count() > 0 ? gstColumns : gstNon);
  // These are the changes of the previous extension; with a new anchor they must no longer be
  // undone.
  FShiftSelectedCols.Clear();
  sel->SelectionChanged();
}

void TDBGridEhSelectionCols::SelectColumn(TColumnEh* Column, bool Keep) {
  TDBGridEhSelection* sel = Selection();
  if (sel->SelectionType() != gstColumns) sel->Clear();
  if (!Keep) Clear();
  if (IndexOf(Column) < 0) AddSorted(Column);
  InvalidateColumn(Column);
  FAnchor = FShiftCol = Column;
  sel->SetSelectionType(gstColumns);
  FShiftSelectedCols.Clear();
  sel->SelectionChanged();
}

// Moves the end of the extension from FShiftCol to Column while FAnchor stays. The anchor's own
// state decides the effect: a selected anchor spreads selection, an unselected one spreads
// deselection. FShiftSelectedCols records what the extension changed, so that moving back restores
// the earlier state.
void TDBGridEhSelectionCols::ExtendTo(TColumnEh* Column) {
  TDBGridEhSelection* sel = Selection();
  if (sel->SelectionType() != gstColumns) sel->Clear();
  if (!FAnchor || !FShiftCol) {
    SelectColumn(Column, true);
    FAnchor = Column;
  } else {
    TDBGridColumnsEh* cols = FGrid->Columns();
    const Integer A = FAnchor->Index(), S = FShiftCol->Index(), C = Column->Index();
    // The walk from the previous end to the new one: it selects when it
    // moves away from the anchor and undoes this extension's own changes
    // when it moves back; crossing the anchor flips from one to the other.
    Integer start, stop, step, flip = -1;
    bool selectMode;
    // Moving away: with anchor 2, old end 4 and new end 6 the walk visits 4, 5 and 6, and column 4
    // is already as it should be.
    if (A < S && C > S) {
      start = S, stop = C, step = 1, selectMode = true;
    } else if (A < S && C < S) {
      start = S, step = -1, selectMode = false;
      if (C < A) flip = A, stop = C;
      else stop = C + 1;
    } else if (A > S && C < S) {
      start = S, stop = C, step = -1, selectMode = true;
    } else if (A > S && C > S) {
      start = S, step = 1, selectMode = false;
      if (C > A) flip = A, stop = C;
      else stop = C - 1;
    } else if (A == S) {
      start = A, stop = C, step = C < A ? -1 : 1, selectMode = true;
    } else {
      start = stop = C, step = 1, selectMode = true;
    }
    for (Integer i = start;; i += step) {
      if (i == flip) selectMode = !selectMode;
      if (i >= 0 && i < cols->Count()) {
        TColumnEh* X = cols->Item(i);
        // Looked up for every column, together with the direction, to choose among four actions:
        // add, remove, undo an addition or undo a removal. The anchor itself is never removed.
        bool anchorSelected = IndexOf(FAnchor) >= 0;
        bool selected = IndexOf(X) >= 0;
        if (selectMode && anchorSelected) {
          if (!selected && X->Visible()) {
            AddSorted(X);
            InvalidateColumn(X);
            FShiftSelectedCols.Add(X);
            sel->SelectionChanged();
          }
        } else if (selectMode) {
          if (selected && i != A) {
            Remove(X);
            InvalidateColumn(X);
            FShiftSelectedCols.Add(X);
            sel->SelectionChanged();
          }
        } else if (anchorSelected) {
          if (selected && i != A) {
            // Only columns that this extension added are removed again; one that was selected
            // before it stays selected when the end moves back.
            if (FShiftSelectedCols.IndexOf(X) >= 0) {
              Remove(X);
              FShiftSelectedCols.Remove(X);
            }
            InvalidateColumn(X);
            sel->SelectionChanged();
          }
        } else if (!selected && X->Visible()) {
          // The reverse of the case above: a column comes back only if this extension had
          // deselected it.
          if (FShiftSelectedCols.IndexOf(X) >= 0) {
            AddSorted(X);
            FShiftSelectedCols.Remove(X);
          }
          InvalidateColumn(X);
          sel->SelectionChanged();
        }
      }
      if (i == stop) break;
      if ((step > 0 && i > stop) || (step < 0 && i < stop)) break;
    }
  }
  // The next call measures its walk from here. An extension from an unselected anchor can empty
  // the list, hence the count test for the type.
  FShiftCol = Column;
  sel->SetSelectionType(Count() > 0 ? gstColumns : gstNon);
}

void TDBGridEhSelectionCols::Refresh() {
  // Columns may have been freed: they are recognised by address only.
  TDBGridColumnsEh* cols = FGrid->Columns();
  auto alive = [cols](const TColumnEh* c) {
    for (Integer j = 0; j < cols->Count(); ++j)
      if (cols->Item(j) == c) return true;
    return false;
  };
  // Runs backwards because Remove shifts the later entries down. Freed columns must be gone before
  // the sort below, which calls Index on each remaining one.
  for (Integer i = Count() - 1; i >= 0; --i)
    if (!alive(Items(i))) Remove(Items(i));
  for (Integer i = FShiftSelectedCols.Count() - 1; i >= 0; --i)
    if (!alive(FShiftSelectedCols[i])) FShiftSelectedCols.Remove(FShiftSelectedCols[i]);
  if (FAnchor && !alive(FAnchor)) FAnchor = nullptr;
  if (FShiftCol && !alive(FShiftCol)) FShiftCol = nullptr;
  // Columns may have changed places, so the list is put back in index order by insertion, the
  // order AddSorted relies on.
  for (Integer i = 1; i < Count(); ++i)
    for (Integer j = i; j > 0 && Items(j - 1)->Index() > Items(j)->Index(); --j) Exchange(j - 1, j);
  if (Count() == 0) Selection()->UpdateState();
}

// Gives the span from the lowest to the highest selected column over the full grid height: columns
// 2 and 5 give 2 to 5, with the unselected ones between them.
TRect TDBGridEhSelectionCols::GetGridRect() const {
  Integer lo = -1, hi = -1;
  for (Integer i = 0; i < Count(); ++i) {
    Integer x = Items(i)->Index();
    if (lo < 0 || x < lo) lo = x;
    if (hi < 0 || x > hi) hi = x;
  }
  return {FGrid->DataToRawColumn(lo), 0, FGrid->DataToRawColumn(hi), FGrid->RowCount()};
}

// ---------------------------------------------------------------------------
// TDBGridEhSelection

TDBGridEhSelection::TDBGridEhSelection(TCustomDBGridEh* AGrid)
    : FColumns(std::make_unique<TDBGridEhSelectionCols>(AGrid)),
      FGrid(AGrid),
      FRect(std::make_unique<TDBGridEhSelectionRect>(AGrid)) {}

TDBGridEhSelection::~TDBGridEhSelection() = default;

TBookmarkListEh* TDBGridEhSelection::Rows() const { return FGrid->SelectedRows(); }

// Handlers are not called while the grid is being destroyed.
void TDBGridEhSelection::SelectionChanged() {
  if (FGrid->ComponentState().Contains(csDestroying)) return;
  if (FGrid->OnSelectionChanged) FGrid->OnSelectionChanged(FGrid);
}

// Changes the type and the placement of an open editor only; callers do the repainting and raise
// the event.
void TDBGridEhSelection::SetSelectionType(TDBGridEhSelectionType Value) {
  if (Value == FSelectionType) return;
  FSelectionType = Value;
  if (FGrid->EditorMode()) FGrid->ResetEditorPlacement();
}

void TDBGridEhSelection::Clear() {
  // Its destructor runs when Clear is left, after the type has become gstNon, and also when
  // clearing throws. Errors from ShowEditor are swallowed because an exception leaving a
  // destructor would end the program.
  struct TFinally {
    TCustomDBGridEh* G;
    ~TFinally() {
      // The editor that a selection hid comes back where it is always shown
      // (not while the filter row is being edited: that stays).
      if (G->Options().Contains(dgAlwaysShowEditor) && G->IsEditorAlwaysShown() &&
          !G->ComponentState().Contains(csDestroying))
        try {
          G->ShowEditor();
        } catch (...) {
        }
    }
  } showEditor{FGrid};
  switch (FSelectionType) {
    case gstRecordBookmarks: Rows()->RemoveAll(); break;
    case gstRectangle: FRect->Clear(); break;
    case gstColumns: FColumns->Clear(); break;
    case gstAll: FGrid->Invalidate(); break;
    case gstNon: break;
  }
  FSelectionType = gstNon;
}

void TDBGridEhSelection::SelectAll() {
  if (FSelectionType == gstAll) return;
  // Must come before the new type is set, since Clear picks what to empty by the current type.
  if (FSelectionType != gstNon) Clear();
  FSelectionType = gstAll;
  FGrid->Invalidate();
}

// An empty record or column list cannot remain the current type. A rectangle needs no such check
// here, as Select drops a one-cell rectangle itself.
void TDBGridEhSelection::UpdateState() {
  if ((FSelectionType == gstRecordBookmarks && Rows()->Count() == 0) ||
      (FSelectionType == gstColumns && FColumns->Count() == 0)) {
    FSelectionType = gstNon;
    FGrid->Invalidate();
  }
}

// Opening and closing both drop the selection, so no bookmark or rectangle corner is carried over
// to newly opened data.
void TDBGridEhSelection::LinkActiveChanged(bool Active) {
  Rows()->SetLinkActive(Active);
  Clear();
}

// DataCol is -1 for the indicator column, which therefore never belongs to a rectangle or to
// columns. For selected records the column does not matter, as the whole row is selected.
bool TDBGridEhSelection::IsCellSelected(Integer DataCol, const TBookmark& Bookmark) {
  switch (FSelectionType) {
    case gstRecordBookmarks: {
      Integer i;
      return Rows()->FindBookmark(Bookmark, i);
    }
    case gstRectangle: return DataCol >= 0 && FRect->CellSelected(DataCol, Bookmark);
    case gstColumns:
      return DataCol >= 0 && DataCol < FGrid->Columns()->Count() &&
             FColumns->IndexOf(FGrid->Columns()->Item(DataCol)) >= 0;
    case gstAll: return true;
    case gstNon: return false;
  }
  return false;
}

TRect TDBGridEhSelection::GetGridRect() {
  switch (FSelectionType) {
    case gstRecordBookmarks: return Rows()->SelectedRowsRect();
    case gstRectangle: return FRect->VisibleGridRect();
    case gstColumns: return FColumns->GetGridRect();
    case gstAll: return {0, 0, FGrid->ColCount(), FGrid->RowCount()};
    case gstNon: break;
  }
  return NoGridRect;
}

// ---------------------------------------------------------------------------
// The grid's selection operations

void TCustomDBGridEh::SetAllowedSelections(TDBGridEhAllowedSelections v) {
  if (v == FAllowedSelections) return;
  FAllowedSelections = v;
  // A selection of a type that is no longer allowed is dropped at once.
  TDBGridEhSelectionType t = FSelection->SelectionType();
  if (t != gstNon && !v.Contains(t)) FSelection->Clear();
}

bool TCustomDBGridEh::CanSelectType(TDBGridEhSelectionType Type) const {
  if (Type == gstNon) return true;
  if (!FOptions.Contains(dgMultiSelect) || !FAllowedSelections.Contains(Type)) return false;
  // With whole-row selection there are no single cells to choose, so rectangles and columns are
  // ruled out even when they are allowed.
  if ((Type == gstRectangle || Type == gstColumns) && FOptions.Contains(dgRowSelect)) return false;
  return true;
}

bool TCustomDBGridEh::CellInSelection(Integer ACol, Integer ARow) {
  TDBGridEhSelectionType t = FSelection->SelectionType();
  if (t == gstNon) return false;
  if (t == gstAll) return true;
  Integer hk, vk, dataCol, dataRow;
  GetCellType(ACol, ARow, hk, vk, dataCol, dataRow);
  // Only such a row has a record to take a bookmark from; rows after the last record fail the
  // RecordCount test.
  bool dataRowInBuffer = vk == raDataEh && FDataLink->Active() && dataRow < FDataLink->RecordCount();
  if (hk == caIndicatorEh) {
    if (t != gstRecordBookmarks || !dataRowInBuffer) return false;
  } else if (!dataRowInBuffer) {
    // Titles, footers and the rows after the records follow the columns.
    return t == gstColumns && FSelection->IsCellSelected(dataCol, TBookmark{});
  }
  // Reading the cell's bookmark makes its record active, and the keeper restores the link's active
  // record on return.
  TActiveRecordKeeper keep(FDataLink.get());
  return FSelection->IsCellSelected(hk == caIndicatorEh ? -1 : dataCol, keep.BookmarkAt(dataRow));
}

void TCustomDBGridEh::InvalidateSelection() {
  if (!HandleAllocated()) return;
  TDBGridEhSelectionType t = FSelection->SelectionType();
  if (t == gstAll) {
    Invalidate();
  } else if (t != gstNon) {
    TRect r = FSelection->GetGridRect();
    // Negative edges mean that no selected cell is in view, so there is no block to repaint.
    if (r.Left >= 0 && r.Top >= 0) InvalidatePixels(this, CellBlockRect(r.Left, r.Top, r.Right, r.Bottom));
  }
  // The current row is repainted even without a selection.
  InvalidateRow(Row());
}

void TCustomDBGridEh::FocusMoving(HWND Focus) {
  if (!HandleAllocated()) return;
  TInplaceEdit* ed = InplaceEditor();
  // The in-place editor counts as part of the grid, so moving the focus between the two repaints
  // nothing.
  bool focused = Focus && (Focus == Handle() || (ed && ed->HandleAllocated() && Focus == ed->Handle()));
  if (focused != FFocusPainted) InvalidateSelection();
}
