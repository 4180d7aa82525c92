// Shape changes of the base grid (counts with and without contra cells,
// column and row moves), the hosting of its in-place editor, the form-stream
// properties "ColWidths" and "RowHeights", and the in-place editor itself.
#include <algorithm>
#include "Forms.h"
#include "GridsEh.h"
#include "Streaming.h"

// Keeps counts, extent arrays and cell indexes of the grid in agreement while cells are added,
// removed or moved, and runs the editor over the current cell. UpdateEditor creates or moves the
// editor, UpdateEditorContents fills it through the grid's hooks, and HideEditorWindow writes the
// text back before the window goes. FInplaceCol and FInplaceRow name the cell the text belongs to,
// so the text has to be stored before they are reset, and they have to follow a moved column or
// row. In the other direction the editor offers its keys to the grid and edits only what the grid
// permits.
TOVANI_IMPLEMENT_CLASS_FACTORY(TInplaceEdit, TCustomMaskEdit)

namespace {
[[noreturn]] void EditorGridError(const char* text) { throw EInvalidGridOperationEh(text); }

// Resizes an existing extent array to NewTotal entries (an empty array
// stays empty: every entry has the default).
void ResizeExtents(TIntegerArray& A, Integer NewTotal, Integer Default) {
  if (A.empty()) return;
  // Growing adds entries at the end; shrinking takes the last ones away.
  ModifyExtentsEh(A, std::min(A[0], NewTotal), NewTotal - A[0], Default);
}

// Moves the entry at From to To; entries in between shift by one.
void MoveExtent(TIntegerArray& A, Integer From, Integer To) {
  if (A.empty()) return;
  Integer n = A[0];
  // The count in the array includes contra cells, so this is a wider limit than the callers' own
  // check against the ordinary cells.
  if (From < 0 || To < 0 || From >= n || To >= n) return;
  Integer v = A[size_t(From) + 1];
  A.erase(A.begin() + 1 + From);
  // To counts positions after the removal. With entries a, b, c, d a move from 1 to 3 takes out b,
  // leaving a, c, d, and puts it back at 3: a, c, d, b.
  A.insert(A.begin() + 1 + To, v);
}

// An index after a move of From to To.
Integer MovedIndex(Integer v, Integer From, Integer To) {
  // For a move from 1 to 3, index 1 becomes 3, 2 becomes 1 and 3 becomes 2, while 0 and 4 stay.
  // This must match what MoveExtent does to the arrays.
  if (v == From) return To;
  if (From < To && v > From && v <= To) return v - 1;
  if (From > To && v >= To && v < From) return v + 1;
  return v;
}
}  // namespace

// ---------------------------------------------------------------------------
// Counts

void TCustomGridEh::UpdateExtentArrays(Integer, Integer) {
  ResizeExtents(FColWidths, FColCount + FContraColCount, FDefaultColWidth);
  ResizeExtents(FTabStops, FColCount + FContraColCount, 1);
  ResizeExtents(FRowHeights, FRowCount + FContraRowCount, FDefaultRowHeight);
}

void TCustomGridEh::ChangeGridSize(Integer NewColCount, Integer NewRowCount) {
  TGridLayoutEh oldLayout;
  bool hadWindow = HandleAllocated();
  // Taken before the counts change, because the old end of the cells cannot be computed
  // afterwards.
  if (hadWindow) CalcDrawInfo(oldLayout);
  Integer oldCols = FColCount, oldRows = FRowCount;
  Integer oldFixedCols = FFixedCols, oldFixedRows = FFixedRows;
  TGridCoord oldTopLeft = FTopLeft;
  auto apply = [&](Integer cols, Integer rows) {
    FColCount = cols;
    FRowCount = rows;
    // At least one column stays outside the fixed ones: with 3 columns left, at most 2 can be
    // fixed.
    if (FFixedCols > cols - 1) FFixedCols = cols - 1;
    if (FFixedRows > rows - 1) FFixedRows = rows - 1;
    UpdateExtentArrays(oldCols, oldRows);
    // Clamps to the last cell: with column 7 current and 5 columns left, column 4 becomes current.
    TGridCoord c{std::min(FCurrent.X, cols - 1), std::min(FCurrent.Y, rows - 1)};
    if (!(c == FCurrent)) MoveCurrent(c.X, c.Y, true, true);
    // Draws the selection together onto the current cell, even where the current cell itself was
    // still in range.
    if (!(c == FAnchor)) MoveAnchor(c);
    if (hadWindow && HandleAllocated()) {
      if (FFullRepaintOnResize || !(FTopLeft == oldTopLeft)) {
        Invalidate();
      } else {
        TGridLayoutEh L;
        CalcDrawInfo(L);
        RECT cr;
        GetClientRect(FHandle, &cr);
        // Cells before the smaller end exist both before and after, so only the strips to the
        // right of and below it are repainted. If the cells ended at 320 and now end at 192,
        // painting starts at 192.
        Integer x = std::min(oldLayout.Horz.CellsEnd, L.Horz.CellsEnd);
        Integer y = std::min(oldLayout.Vert.CellsEnd, L.Vert.CellsEnd);
        InvalidateRectOf({x, 0, cr.right, cr.bottom});
        InvalidateRectOf({0, y, cr.right, cr.bottom});
      }
    }
    UpdateScrollRange();
    SizeChanged(oldCols, oldRows);
  };
  try {
    apply(NewColCount, NewRowCount);
  } catch (...) {
    // The grid goes back to its counts before the change.
    FFixedCols = oldFixedCols;
    FFixedRows = oldFixedRows;
    try {
      // A second failure while going back is swallowed, so that the caller gets the first
      // exception from the throw below.
      apply(oldCols, oldRows);
    } catch (...) {
    }
    Invalidate();
    throw;
  }
}

void TCustomGridEh::ChangeSizeAt(Integer Index, Integer Amount, bool IsRow) {
  if (Amount == 0) return;
  Integer oldCols = FColCount, oldRows = FRowCount;
  Integer& count = IsRow ? FRowCount : FColCount;
  if (Index < 0 || Index > count) EditorGridError(SGridIndexOutOfRangeEh);
  // Removing is allowed up to the last cell: with 5 cells and Index 3, Amount -2 gives 3 and
  // passes, while -3 gives 2 and is refused.
  if (count + Amount < Index) EditorGridError(SGridTooManyDeletedEh);
  TIntegerArray& extents = IsRow ? FRowHeights : FColWidths;
  Integer contra = IsRow ? FContraRowCount : FContraColCount;
  // Summed in 64 bits, so that a huge Amount cannot overflow before the comparison.
  if (Int64(count) + Amount + contra > 134217725) EditorGridError(SGridTooLargeEh);
  // Arrays first, so that a failure leaves the counts alone.
  TIntegerArray newExtents = extents, newTabStops = FTabStops;
  if (!newExtents.empty()) ModifyExtentsEh(newExtents, Index, Amount, IsRow ? FDefaultRowHeight : FDefaultColWidth);
  if (!IsRow && !newTabStops.empty()) ModifyExtentsEh(newTabStops, Index, Amount, 1);
  // Swapping vectors does not throw, so from here on arrays and count change together.
  extents.swap(newExtents);
  if (!IsRow) FTabStops.swap(newTabStops);
  count += Amount;
  Integer cur = IsRow ? FCurrent.Y : FCurrent.X;
  Integer adjusted = cur;
  // A current cell inside the removed range goes to the first cell after it, and one behind the
  // range shifts along. With Index 2 and Amount -3, cell 4 becomes 2 and cell 6 becomes 3.
  if (cur >= Index) {
    if (Amount < 0 && cur < Index - Amount) adjusted = Index;
    else adjusted = cur + Amount;
  }
  // count is a reference and already holds the new number. The clamp matters when the last cells
  // were removed and Index now lies behind the end.
  adjusted = std::max(0, std::min(adjusted, count - 1));
  Integer& fixed = IsRow ? FFixedRows : FFixedCols;
  if (fixed > count - 1) fixed = count - 1;
  Invalidate();
  SizeChanged(oldCols, oldRows);
  if (adjusted != cur) {
    if (IsRow) MoveCurrent(FCurrent.X, adjusted, true, true);
    else MoveCurrent(adjusted, FCurrent.Y, true, true);
  }
  UpdateScrollRange();
}

void TCustomGridEh::ChangeContraCounts(Integer NewContraCols, Integer NewContraRows) {
  Integer oldCols = FContraColCount, oldRows = FContraRowCount;
  // Copies for the way back, since UpdateExtentArrays may fail after it has resized some of the
  // arrays.
  TIntegerArray widths = FColWidths, tabs = FTabStops, heights = FRowHeights;
  FContraColCount = NewContraCols;
  FContraRowCount = NewContraRows;
  try {
    if (Int64(FColCount) + NewContraCols > 134217725 || Int64(FRowCount) + NewContraRows > 134217725)
      EditorGridError(SGridTooLargeEh);
    UpdateExtentArrays(FColCount, FRowCount);
  } catch (...) {
    // Nothing of the change stays, and the caller hears why.
    FContraColCount = oldCols;
    FContraRowCount = oldRows;
    FColWidths.swap(widths);
    FTabStops.swap(tabs);
    FRowHeights.swap(heights);
    Invalidate();
    throw;
  }
  Invalidate();
  UpdateScrollRange();
}

// ---------------------------------------------------------------------------
// Moves

void TCustomGridEh::MoveColumn(Integer FromIndex, Integer ToIndex) {
  if (FromIndex == ToIndex) return;
  if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FColCount || ToIndex >= FColCount)
    EditorGridError(SGridIndexOutOfRangeEh);
  MoveExtent(FColWidths, FromIndex, ToIndex);
  MoveExtent(FTabStops, FromIndex, ToIndex);
  // Set directly and not through MoveCurrent: the same cell stays current, it merely has a new
  // index.
  FCurrent.X = MovedIndex(FCurrent.X, FromIndex, ToIndex);
  FAnchor.X = MovedIndex(FAnchor.X, FromIndex, ToIndex);
  // The editor's cell moves along, so UpdateEditor finds it unchanged and keeps the text being
  // typed. -1 means no cell and is left alone.
  if (FInplaceCol >= 0) FInplaceCol = MovedIndex(FInplaceCol, FromIndex, ToIndex);
  InvalidateBlock({std::min(FromIndex, ToIndex), 0, std::max(FromIndex, ToIndex), VisibleRowCount()});
  ColumnMoved(FromIndex, ToIndex);
  if (!FColWidths.empty()) ColWidthsChanged();
  UpdateEditor();
}

// Works like MoveColumn on the other axis, without tab stops, which rows do not have.
void TCustomGridEh::MoveRow(Integer FromIndex, Integer ToIndex) {
  if (FromIndex == ToIndex) return;
  if (FromIndex < 0 || ToIndex < 0 || FromIndex >= FRowCount || ToIndex >= FRowCount)
    EditorGridError(SGridIndexOutOfRangeEh);
  MoveExtent(FRowHeights, FromIndex, ToIndex);
  FCurrent.Y = MovedIndex(FCurrent.Y, FromIndex, ToIndex);
  FAnchor.Y = MovedIndex(FAnchor.Y, FromIndex, ToIndex);
  if (FInplaceRow >= 0) FInplaceRow = MovedIndex(FInplaceRow, FromIndex, ToIndex);
  InvalidateBlock({0, std::min(FromIndex, ToIndex), VisibleColCount(), std::max(FromIndex, ToIndex)});
  RowMoved(FromIndex, ToIndex);
  if (!FRowHeights.empty()) RowHeightsChanged();
  UpdateEditor();
}

// ---------------------------------------------------------------------------
// Editor hosting

TInplaceEdit* TCustomGridEh::CreateInplaceEditor() { return new TInplaceEdit(this); }

bool TCustomGridEh::EditorCanShow() {
  return FGridOptions.Contains(geoEditing) && !FGridOptions.Contains(geoRowSelect) && FEditorMode && !IsDesigning() &&
         HandleAllocated() && (FGridOptions.Contains(geoAlwaysShowEditor) || IsActiveControl());
}

void TCustomGridEh::UpdateEditor() {
  if (!EditorCanShow()) return;
  if (!FInplaceEdit) {
    FInplaceEdit = CreateInplaceEditor();
    // The grid is set before the handle is created, as the editor's message handlers and
    // LoadCellContents consult it.
    FInplaceEdit->SetGrid(this);
    FInplaceEdit->SetParent(this);
    FInplaceEdit->HandleNeeded();
    UpdateEditorContents();
  } else if (FInplaceCol != FCurrent.X || FInplaceRow != FCurrent.Y) {
    // Stores the old cell's text under the old indexes; loading first would overwrite both.
    HideEditorWindow();
    UpdateEditorContents();
  }
  // Asked again because storing and loading run hooks of descendants, which may have ended
  // editing.
  if (EditorCanShow()) FInplaceEdit->ShowAt(CellClientRect(FCurrent.X, FCurrent.Y));
}

void TCustomGridEh::UpdateEditorContents() {
  FInplaceCol = FCurrent.X;
  FInplaceRow = FCurrent.Y;
  // Loading the cell's text is no edit of it: the change notifications it
  // causes are not written back to the cell.
  FLoadingEditor = true;
  try {
    FInplaceEdit->LoadCellContents();
  } catch (...) {
    FLoadingEditor = false;
    throw;
  }
  FLoadingEditor = false;
  FCanEditModify = FInplaceEdit->MaxLength() != -1;
  if (FInplaceEdit->HandleAllocated()) FInplaceEdit->SelectAll();
}

void TCustomGridEh::HideEditorWindow() {
  if (!FInplaceEdit) return;
  // The destructor does its work even if StoreEditorText throws, so a refused text cannot leave
  // the editor standing. The indexes are cleared before the window hides, so a StoreEditorText
  // reached while hiding writes nothing.
  struct THide {
    TCustomGridEh* G;
    ~THide() {
      G->FInplaceCol = -1;
      G->FInplaceRow = -1;
      G->FInplaceEdit->HideWindow();
    }
  } hide{this};
  StoreEditorText();
}

void TCustomGridEh::StoreEditorText() {
  if (FInplaceEdit && FInplaceCol != -1 && FInplaceRow != -1)
    SetCellEditText(FInplaceCol, FInplaceRow, FInplaceEdit->Text());
}

// ---------------------------------------------------------------------------
// Streaming of the column widths and row heights

void TCustomGridEh::DefineProperties(TFiler* Filer) {
  TCustomControl::DefineProperties(Filer);
  if (!FStoreCellExtents) return;
  auto* ancestor = dynamic_cast<TCustomGridEh*>(Filer->Ancestor());
  auto hasData = [&](const TIntegerArray& mine, const TIntegerArray TCustomGridEh::*field) {
    // No array means default sizes, which need no list. In an inherited form the list is written
    // only if it differs from the ancestor's.
    if (mine.empty()) return false;
    if (!ancestor) return true;
    return !(mine == ancestor->*field);
  };
  auto reader = [this](bool rows) {
    return [this, rows](TReader* R) {
      R->ReadListBegin();
      for (Integer i = 0; !R->EndOfList(); ++i) {
        Integer v = R->ReadInteger();
        // Values beyond the grid's cells are read and dropped.
        if (rows ? i < FRowCount : i < FColCount) {
          if (rows) SetRowHeights(i, v);
          else SetColWidths(i, v);
        }
      }
      R->ReadListEnd();
    };
  };
  auto writer = [this](bool rows) {
    return [this, rows](TWriter* W) {
      W->WriteListBegin();
      // Contra cells are left out: with 5 columns and 2 contra columns, five widths are written.
      Integer n = rows ? FRowCount : FColCount;
      for (Integer i = 0; i < n; ++i) W->WriteInteger(rows ? RowHeights(i) : ColWidths(i));
      W->WriteListEnd();
    };
  };
  Filer->DefineProperty("ColWidths", reader(false), writer(false), hasData(FColWidths, &TCustomGridEh::FColWidths));
  Filer->DefineProperty("RowHeights", reader(true), writer(true), hasData(FRowHeights, &TCustomGridEh::FRowHeights));
}

// ---------------------------------------------------------------------------
// TInplaceEdit

TInplaceEdit::TInplaceEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
  SetParentCtl3D(false);
  SetCtl3D(false);
  // The grid is the tab stop; the editor is not to be a second one.
  FTabStop = false;
  SetBorderStyle(bsNone);
  SetDoubleBuffered(false);
  FAutoSize = false;
  SetAutoSelect(false);
}

void TInplaceEdit::CreateParams(TCreateParams& Params) {
  TCustomMaskEdit::CreateParams(Params);
  // The formatting rectangle set in ApplyTextMargins works only for multiline edit controls.
  Params.Style |= ES_MULTILINE;
}

void TInplaceEdit::ApplyTextMargins() {
  if (!HandleAllocated()) return;
  // In client coordinates: an editor of 64 by 24 gets its text area from 2, 2 to 62, 24. It
  // depends on the size, so it is set again after each move.
  RECT r{2, 2, Width() - 2, Height()};
  SendMessageW(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
  SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
}

void TInplaceEdit::LoadCellContents() {
  // Cleared first, so that the old cell's text does not meet the new cell's mask; the new text
  // comes after its mask.
  SetText("");
  SetEditMask(FGrid->GetCellEditMask(FGrid->Col(), FGrid->Row()));
  SetText(FGrid->GetCellEditText(FGrid->Col(), FGrid->Row()));
  SetMaxLength(FGrid->GetEditorMaxLength());
}

void TInplaceEdit::InvalidateWithGrid() {
  if (!HandleAllocated()) return;
  ValidateRect(FHandle, nullptr);
  InvalidateRect(FHandle, nullptr, TRUE);
  if (FGrid && FGrid->HandleAllocated()) {
    RECT r;
    GetWindowRect(FHandle, &r);
    // GetWindowRect gives screen coordinates, while the grid's update region needs client ones;
    // the rectangle is converted as two points.
    MapWindowPoints(nullptr, FGrid->Handle(), reinterpret_cast<POINT*>(&r), 2);
    ValidateRect(FGrid->Handle(), &r);
    InvalidateRect(FGrid->Handle(), &r, FALSE);
  }
}

bool TInplaceEdit::IsWindowShown() { return HandleAllocated() && IsWindowVisible(FHandle); }

void TInplaceEdit::FocusIfShown() {
  if (IsWindowShown()) ::SetFocus(FHandle);
}

void TInplaceEdit::HideWindow() {
  if (!IsWindowShown()) return;
  // Must come before hiding, which is done without redraw: the grid has to be told which area to
  // paint again.
  InvalidateWithGrid();
  // Read before the window hides, so that the focus can go back to the grid and typing continues
  // there.
  bool hadFocus = FocusedWindow() == FHandle;
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOREDRAW | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (hadFocus && FGrid && FGrid->HandleAllocated()) ::SetFocus(FGrid->Handle());
}

void TInplaceEdit::MoveWindowTo(const TRect& R, bool Redraw) {
  // An empty rectangle means the cell has no visible area, for instance when scrolled away.
  if (R.IsEmpty()) {
    HideWindow();
    return;
  }
  HandleNeeded();
  bool wasHidden = !IsWindowVisible(FHandle);
  // Marks the place being left; the call after the move marks the new one.
  InvalidateWithGrid();
  SetWindowPos(FHandle, nullptr, R.Left, R.Top, R.Width(), R.Height(),
               SWP_SHOWWINDOW | SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyTextMargins();
  if (Redraw || wasHidden) InvalidateWithGrid();
  if (FGrid && FGrid->Focused()) ::SetFocus(FHandle);
}

void TInplaceEdit::UnselectAll() {
  // Start and end both come to lie behind the last character, so nothing is selected and the caret
  // stands at the end.
  if (HandleAllocated()) SendMessageW(FHandle, EM_SETSEL, WPARAM(0x7FFFFFFF), LPARAM(-1));
}

void TInplaceEdit::DblClick() {
  if (FGrid) FGrid->DblClick();
}

bool TInplaceEdit::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  return FGrid ? FGrid->DoMouseWheel(Shift, WheelDelta, MousePos) : false;
}

bool TInplaceEdit::EditCanModify() { return FGrid ? FGrid->EditorCanModify() : true; }

void TInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
  auto toGrid = [&] {
    FGrid->KeyDown(Key, Shift);
    // A zero key tells the code below, and the caller, that the key is used up.
    Key = 0;
  };
  auto selection = [&](DWORD& s, DWORD& e) {
    SendMessageW(FHandle, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  };
  auto caret = [&]() -> DWORD {
    POINT p;
    if (!GetCaretPos(&p)) return 0;
    // The low word of the answer is the character index, the high word the line. The caret is
    // asked for because EM_GETSEL does not tell at which end of the selection it stands.
    return LOWORD(SendMessageW(FHandle, EM_CHARFROMPOS, 0, MAKELPARAM(p.x, p.y)));
  };
  if (!FGrid) {
    TCustomMaskEdit::KeyDown(Key, Shift);
    return;
  }
  bool ctrl = Shift.Contains(ssCtrl);
  bool always = FGrid->GridOptions().Contains(geoAlwaysShowEditor);
  DWORD len = HandleAllocated() ? DWORD(GetWindowTextLengthW(FHandle)) : 0;
  switch (Key) {
    case VK_TAB:
      if (!Shift.Contains(ssAlt)) toGrid();
      break;
    case VK_ESCAPE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN: toGrid(); break;
    case VK_HOME:
    case VK_LEFT:
      if (always) {
        DWORD s = 0, e = 0;
        if (!ctrl && HandleAllocated()) selection(s, e);
        // In a text of 4 characters, Left goes to the grid if the caret is at 0 and either nothing
        // or the whole text (0 to 4) is selected. With a partial selection the key stays in the
        // editor.
        if (ctrl || (caret() == 0 && s == 0 && (e == 0 || e == len))) toGrid();
      }
      break;
    case VK_END:
    case VK_RIGHT:
      if (always) {
        DWORD s = 0, e = 0;
        if (!ctrl && HandleAllocated()) selection(s, e);
        // The mirror case: for 4 characters the caret and the selection's end must be 4, and its
        // start 4 (nothing selected) or 0 (the whole text).
        if (ctrl || (caret() == len && (s == 0 || s == e) && e == len)) toGrid();
      }
      break;
    case VK_INSERT:
      // Shift+Insert is the paste key and stays here, if the cell may change.
      if (!Shift.Contains(ssShift)) toGrid();
      else if (!FGrid->EditorCanModify()) Key = 0;
      break;
    case VK_DELETE:
      if (ctrl) toGrid();
      else if (!FGrid->EditorCanModify()) Key = 0;
      break;
    case VK_F2:
      // This case returns early, so the grid's event is raised here; a handler can clear the key
      // and so prevent the change of selection.
      if (FGrid->OnKeyDown) FGrid->OnKeyDown(FGrid, Key, Shift);
      if (Key == VK_F2) {
        UnselectAll();
        Key = 0;
      }
      return;
  }
  if (Key == 0) return;
  if (FGrid->OnKeyDown) FGrid->OnKeyDown(FGrid, Key, Shift);
  if (Key != 0) TCustomMaskEdit::KeyDown(Key, Shift);
}

void TInplaceEdit::KeyPress(char32_t& Key) {
  if (!FGrid) {
    TCustomMaskEdit::KeyPress(Key);
    return;
  }
  // The grid and its handlers see the character first and may clear or replace it.
  FGrid->KeyPress(Key);
  if (Key > 31 && !FGrid->EditorAcceptsKey(Key)) {
    Key = 0;
    MessageBeep(0);
  }
  // Backspace (8), Ctrl+V (22), Ctrl+X (24) and printable characters change the text; Ctrl+C (3)
  // passes, so a cell that cannot be modified can still be copied.
  if ((Key == 8 || Key == 22 || Key == 24 || Key >= 32) && !FGrid->EditorCanModify()) Key = 0;
  if (Key == 13) {
    DWORD s = 0, e = 0;
    if (HandleAllocated()) SendMessageW(FHandle, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    DWORD len = HandleAllocated() ? DWORD(GetWindowTextLengthW(FHandle)) : 0;
    // Enter toggles the selection. With 4 characters all selected (0 to 4) it sets the caret at 4;
    // the next Enter finds the start at 4 and selects everything again.
    if (s > 0) SelectAll();
    else if (e == len) UnselectAll();
    else SelectAll();
  }
  // A multiline edit would otherwise put line breaks or tabs into the text.
  if (Key == 13 || Key == 9 || Key == 27) Key = 0;
  if (Key != 0) TCustomMaskEdit::KeyPress(Key);
}

void TInplaceEdit::KeyUp(Word& Key, TShiftState Shift) {
  if (FGrid) FGrid->KeyUp(Key, Shift);
  else TCustomMaskEdit::KeyUp(Key, Shift);
}

void TInplaceEdit::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETFOCUS: {
      // The form keeps the grid as its focused control while its editor types.
      TCustomForm* form = GetParentForm(this);
      // If the form refuses the change, the message is dropped. Otherwise it goes straight to
      // Dispatch, past the inherited WndProc.
      if (form && FGrid && !form->SetFocusedControl(FGrid)) return;
      Dispatch(Message);
      return;
    }
    case WM_LBUTTONDOWN:
      // Windows does not pair clicks on two different windows. With 10000 stored and a
      // double-click time of 500, a click at 10300 counts as a double click.
      if (LONG(GetMessageTime()) - FClickTime < LONG(GetDoubleClickTime())) Message.Msg = WM_LBUTTONDBLCLK;
      FClickTime = 0;
      break;
  }
  TCustomMaskEdit::WndProc(Message);
}

void TInplaceEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // The inherited answer comes first, since the Tab flag is added to its result.
      TCustomMaskEdit::Dispatch(Message);
      if (FGrid && FGrid->GridOptions().Contains(geoTabs)) Message.Result |= DLGC_WANTTAB;
      return;
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
      // These messages can also arrive without a key press, for instance from the edit control's
      // context menu, so the checks in KeyDown and KeyPress do not cover them.
      if (FGrid && !FGrid->EditorCanModify()) return;
      break;
    case CM_SHOWINGCHANGED:
      // Shown and hidden only by the grid (ShowAt, HideWindow).
      return;
  }
  TCustomMaskEdit::Dispatch(Message);
}
