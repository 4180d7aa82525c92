// The data grid's keyboard, mouse, scrolling and focus: the key table and
// the record and column moves it shares with the mouse, title buttons and
// sort marking, check-box clicks, the scroll bar and the wheel moving the
// dataset, the auto-scroll and incremental-search timers, the incremental
// search itself, frozen-column sizing and the window messages around them.
#include <algorithm>
#include <cstdlib>

#include "Clipbrd.h"
#include "DBGridEh.h"
#include "DBGridEhFindDlgs.h"
#include "DBGridEhImpExp.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Imm.h"
#include "PlatformEh.h"
#include "SysUtils.h"
#include "Utf8.h"

namespace {
// WM_TIMER tells the two jobs apart by these ids, and KillTimer needs the same id that SetTimer
// was given. The auto-scroll tick repeats while a selection is dragged; the search tick ends the
// incremental search.
constexpr UINT kAutoScrollTimer = 1;
constexpr UINT kIncSearchTimer = 2;

// The intersection drops mouse-button and double-click flags, so a result equal to the empty set
// means that none of Shift, Ctrl and Alt is held.
TShiftState Modifiers(TShiftState s) { return s * TShiftState{ssShift, ssCtrl, ssAlt}; }

// The text without its last whole character.
String DropLastChar(const String& s) {
  if (s.empty()) return s;
  // UTF-8 continuation bytes have the bit form 10xxxxxx, so the index walks back over them to the
  // lead byte. With the bytes 61 C3 A9 it starts at 2, steps to 1, and the single byte 61 remains.
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return s.substr(0, i);
}
}  // namespace

// ---------------------------------------------------------------------------
// Record and column moves

void TCustomDBGridEh::ClearSelection() {
  // Without dghClearSelection the marked records and the selected range survive plain moves. Even
  // then the anchor below is dropped, so the next Shift move starts a new range from the record it
  // finds current.
  bool clear = FOptionsEh.Contains(dghClearSelection);
  if (FOptions.Contains(dgMultiSelect) && clear && FBookmarks->Count() > 0) FBookmarks->RemoveAll();
  FSelAnchorSet = false;
  if (FSelection->SelectionType() != gstNon && clear) {
    FSelection->Clear();
    Invalidate();
    RefreshEditorPlacement();
  }
}

// Returns true without asking when dgConfirmDelete is off, so callers can use it as the last
// condition before a delete. The plural question appears from two marked records on; with one or
// none the singular is asked.
bool TCustomDBGridEh::ConfirmDelete() {
  if (!FOptions.Contains(dgConfirmDelete)) return true;
  const char* question = FBookmarks->Count() < 2 ? SDeleteRecordQuestionEh : SDeleteMultipleRecordsQuestionEh;
  return MessageDlg(question, mtConfirmation, mbOKCancel) != mrCancel;
}

// The sign of Distance gives the direction. With ToEnd its size is ignored and the move runs to
// the first or last record. RowsMode, or dgRowSelect, marks whole records; otherwise Select
// stretches a cell rectangle, and without Select the dataset just moves.
void TCustomDBGridEh::SelectionMoveBy(bool Select, Integer Distance, bool RowsMode, bool ToEnd) {
  TDataSet* ds = FDataLink->DataSet();
  if (!FDataLink->Active() || !ds || Distance == 0) return;
  Integer dir = Distance > 0 ? 1 : -1;
  BeginUpdate();
  try {
    if (RowsMode || FOptions.Contains(dgRowSelect)) {
      bool a = Select && CanSelectType(gstRecordBookmarks);
      bool multi = FOptions.Contains(dgMultiSelect);
      TBookmarkListEh* rows = FBookmarks.get();
      // Records are stepped over one at a time, because a single long MoveBy would pass records
      // without marking them. With ToEnd the counter stays at 1, and the loop ends through the
      // break below when the dataset can move no further.
      for (Integer left = ToEnd ? 1 : std::abs(Distance); left > 0; left -= ToEnd ? 0 : 1) {
        bool mark = false;
        if (multi) {
          if (!a) {
            ClearSelection();
          } else if (!FSelAnchorSet) {
            // The first selecting step makes the current record the anchor and keeps the mark it
            // had before. In toggle mode the range takes the opposite of that mark, so starting on
            // a marked record unmarks the records passed; otherwise the range is marked.
            FSelAnchor = ds->GetBookmark();
            FSelAnchorState = rows->CurrentRowSelected();
            rows->SetCurrentRowSelected(FRowsSelectToggle ? !FSelAnchorState : true);
            FSelAnchorSet = true;
            mark = true;
          } else {
            // Moving towards the anchor shrinks the range: the record about to be left gets its
            // mark taken back, or the anchor's old state in toggle mode. With the anchor on record
            // 5 and the current one on 3, moving down unmarks 3 and 4; on 5 the comparison gives
            // 0, and from there record 6 is marked.
            Integer cmp = ds->CompareBookmarks(ds->GetBookmark(), FSelAnchor);
            if ((dir > 0 && cmp < 0) || (dir < 0 && cmp > 0))
              rows->SetCurrentRowSelected(FRowsSelectToggle ? FSelAnchorState : false);
            else
              mark = true;
          }
        }
        // A result of 0 means the dataset is at its edge. Leaving here keeps the line below from
        // marking the same record again and is also what ends a ToEnd run.
        if (ds->MoveBy(dir) == 0) break;
        if (mark) rows->SetCurrentRowSelected(FRowsSelectToggle ? !FSelAnchorState : true);
      }
    } else if (Select && CanSelectType(gstRectangle)) {
      Integer col = SelectedIndex();
      // The rectangle must be started at the present cell before the dataset moves, since the
      // bookmark is that of the current record. The second Select, after the move, stretches it to
      // the record reached.
      if (FSelection->SelectionType() != gstRectangle) {
        FSelection->Clear();
        FSelection->Rect()->Select(col, ds->GetBookmark(), false);
      }
      if (ToEnd) {
        if (dir > 0) ds->Last();
        else ds->First();
      } else {
        ds->MoveBy(Distance);
      }
      FSelection->Rect()->Select(col, ds->GetBookmark(), true);
    } else if (ToEnd) {
      if (dir > 0) ds->Last();
      else ds->First();
    } else {
      ds->MoveBy(Distance);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Once no update lock is left, the window is repainted at once, so a held key shows its
  // progress. Inside a caller's BeginUpdate, as in MouseDown, this is left out.
  if (FUpdateLock == 0 && HandleAllocated()) Update();
}

// GridCol is a raw column, counted with the indicator. Direction is the way to go on from a column
// of zero width; 0 takes the column as it is. Select stretches the cell rectangle to the new
// column, starting one at the present cell if there is none.
void TCustomDBGridEh::MoveCol(Integer GridCol, Integer Direction, bool Select) {
  TDataSet* ds = FDataLink->DataSet();
  // Select is narrowed first to the cases where a cell rectangle can exist. The later uses of ds
  // for bookmarks depend on this test, since ds may be null when nothing is selected.
  Select = Select && !FOptions.Contains(dgRowSelect) && CanSelectType(gstRectangle) && FDataLink->Active() && ds;
  if (Select && FSelection->SelectionType() != gstRectangle) {
    FSelection->Clear();
    FSelection->Rect()->Select(SelectedIndex(), ds->GetBookmark(), false);
  }
  // Pending input goes to the record while its column is still current. If this throws, the column
  // has not changed yet.
  FDataLink->UpdateData();
  Integer first = FIndicatorOffset, last = ColCount() - 1;
  // std::clamp needs its lower bound not to exceed the upper one. With no column after the
  // indicator, last is smaller than first, and the inner max keeps the range valid.
  GridCol = std::clamp(GridCol, first, std::max(first, last));
  if (Direction != 0) {
    // Hidden columns are skipped in the given direction. With columns 1 to 4 and column 4 of zero
    // width, a move right to 4 steps on to 5, passes the last one and returns with the current
    // column unchanged.
    while (ColWidths(GridCol) <= 0) {
      GridCol += Direction;
      if (GridCol < first || GridCol > last) return;
    }
  }
  if (GridCol != Col()) {
    Integer before = Col();
    if (OnColExit) {
      OnColExit(this);
      // The exit handler may have moved the column itself; its choice then stands and this move is
      // given up.
      if (Col() != before) return;
    }
    if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
    if (!FOptions.Contains(dgRowSelect)) MoveCurrent(GridCol, Row(), true, true);
    TColumnEh* c = CurrentColumn();
    // The editor that is always shown stays away from a filter row being
    // edited.
    if (c && c->GetCellKind() != cckImage && c->GetCellKind() != cckCheckBox &&
        FOptions.Contains(dgAlwaysShowEditor) && !FFilterEditing)
      ShowEditor();
    ApplyColumnIme();
    if (OnColEnter) OnColEnter(this);
  }
  if (Select) FSelection->Rect()->Select(SelectedIndex(), ds->GetBookmark(), true);
  if (FIncSearching) StopIncSearch();
}

// A move down that runs off the end of the data appends a record when the grid and dataset may be
// edited. FKeyShift holds the modifiers of the key being handled, so KeyDown must have set it
// before Select can take effect.
void TCustomDBGridEh::NextRow(bool Select) {
  TDataSet* ds = FDataLink->DataSet();
  if (!ds) return;
  // A new record without input is dropped when it is left. The cancel already leaves the inserted
  // row, so no further move follows it. At Eof nothing is done, which keeps repeated Down presses
  // from cancelling and appending in turn.
  if (ds->State() == dsInsert && !ds->Modified() && !FDataLink->IsModified()) {
    if (FDataLink->Eof()) return;
    ds->Cancel();
    return;
  }
  if (Select && FKeyShift.Contains(ssShift))
    SelectionMoveBy(Select, 1, !FAllowedSelections.Contains(gstRectangle), false);
  else
    SelectionMoveBy(false, 1, true, false);
  if (ds->Eof() && ds->CanModify() && !FReadOnly && FOptions.Contains(dgEditing) &&
      FAllowedOperations.Contains(alopAppendEh))
    ds->Append();
}

void TCustomDBGridEh::PriorRow(bool Select) {
  TDataSet* ds = FDataLink->DataSet();
  if (!ds) return;
  // An untouched record appended at the end is cancelled in place of a move, as the cancel itself
  // goes back to the data before it. A blank record inserted elsewhere takes the ordinary step of
  // -1 below.
  if (ds->State() == dsInsert && FDataLink->Eof() && !ds->Modified() && !FDataLink->IsModified()) {
    ds->Cancel();
    return;
  }
  if (Select && FKeyShift.Contains(ssShift))
    SelectionMoveBy(Select, -1, !FAllowedSelections.Contains(gstRectangle), false);
  else
    SelectionMoveBy(false, -1, true, false);
}

void TCustomDBGridEh::TabMove(bool Forward) {
  // A tab stop as laid out, and still one now: read-only states may have
  // changed since the last layout.
  auto tabStop = [this](Integer c) {
    // TabStops is indexed by raw column and FColumns by data column, so the number is converted
    // first. The indicator gives no data column and fails the range test.
    Integer i = RawToDataColumn(c);
    if (!TabStops(c) || i < 0 || i >= FColumns->Count()) return false;
    TColumnEh* col = FColumns->Item(i);
    TField* f = col->Field();
    return col->Visible() && !col->ReadOnly() && f && !f->Calculated() && !f->ReadOnly();
  };
  ClearSelection();
  Integer first = FIndicatorOffset, last = ColCount() - 1;
  Integer start = Col(), c = Col();
  BeginUpdate();
  try {
    // The walk goes over the row's end into the next or previous record. With columns 1 to 3 and a
    // start at 3, a forward step gives 4, moves down a record and goes on at 1. Reaching the start
    // column again ends the loop even if it is no tab stop, so a grid without tab stops cannot
    // loop for ever.
    do {
      c += Forward ? 1 : -1;
      if (c > last) {
        NextRow(false);
        c = first;
      } else if (c < first) {
        PriorRow(false);
        c = last;
      }
      if (c == start) break;
    } while (!tabStop(c));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Direction 0 suits here: the loop has already chosen the column, so MoveCol need not look for a
  // wider one.
  MoveCol(c, 0, false);
}

// ---------------------------------------------------------------------------
// Keyboard

void TCustomDBGridEh::KeyDown(Word& Key, TShiftState Shift) {
  // NextRow and PriorRow read the modifiers from here, so they are stored before the handler or
  // the key table runs.
  FKeyShift = Shift;
  // The numeric pad's * also types a '*', which must not toggle again.
  FNumPadStarDown = Key == VK_MULTIPLY;
  // SelectionMoveBy reads this to choose between setting marks and inverting the anchor's. Where
  // plain moves keep the selection, toggling applies even without Ctrl.
  FRowsSelectToggle = Shift.Contains(ssCtrl) || !FOptionsEh.Contains(dghClearSelection);
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
  // A handler swallows the key by setting it to 0; no shortcut and no part of the key table then
  // sees it.
  if (Key == 0) return;
  if (!FDataLink->Active() || !GridAcceptsKey(Key, Shift)) return;
  TDataSet* ds = FDataLink->DataSet();
  TShiftState mods = Modifiers(Shift);
  bool noMods = mods == TShiftState{};
  bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  bool multi = FOptions.Contains(dgMultiSelect);
  TShortCut sc = ShortCut(Key, Shift);

  // Shortcuts; the key table below still sees the key.
  if (sc == CopyPriorValueShortCut) {
    CopyFromPreviousRecord();
  } else if (sc == IncSearchStartShortCut && FOptionsEh.Contains(dghIncSearch)) {
    // When one shortcut serves both searches, the first press starts the incremental search and a
    // second one, while it runs, ends it and opens the find dialog.
    if (FIncSearching && FOptionsEh.Contains(dghDialogFind) && IncSearchStartShortCut == FindDialogShortCut) {
      StopIncSearch();
      ExecuteFindDialog(String(), FindDialogFlag());
    } else {
      // The timeout of -1 starts no timer, so a search begun by its shortcut lasts until a key or
      // a column move ends it. Text typed later keeps that interval.
      IncSearch(String(), -1, 0);
    }
  } else if (sc == FindDialogShortCut && FOptionsEh.Contains(dghDialogFind)) {
    ExecuteFindDialog(String(), FindDialogFlag());
  } else if (FIncSearching) {
    if (noMods && (Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_F2)) {
      StopIncSearch();
    } else if (noMods && Key == VK_BACK) {
      // The text is shortened first and IncSearch is then called with nothing to add, so the
      // shorter text is searched afresh from the first record.
      FIncSearchText = DropLastChar(FIncSearchText);
      InvalidateRow(Row());
      IncSearch(String(), FIncSearchInterval, 0);
    } else if (sc == SearchNextShortCut) {
      IncSearch(String(), FIncSearchInterval, 1);
    } else if (sc == SearchPriorShortCut) {
      IncSearch(String(), FIncSearchInterval, -1);
    }
  }

  // Ctrl+Up, or Up on the first record, goes up into the filter row.
  if (Key == VK_UP && !shift && FSTFilter->Visible() && FDataLink->Active() &&
      (ctrl || (FDataLink->ActiveRecord() == 0 && ds->RecNo() <= 1))) {
    EditFilterCell(SelectedIndex());
    // FFilterEditing tells whether the filter cell really went into editing. If it did not, the
    // key keeps its value and goes on as an ordinary move up.
    if (FFilterEditing) {
      Key = 0;
      return;
    }
  }
  if (ctrl && !shift && (Key == VK_PRIOR || Key == VK_NEXT || Key == VK_END || Key == VK_HOME || Key == VK_UP ||
                         Key == VK_DOWN))
    ClearSelection();
  // ActiveRecord is the current record's place among the records in view. With 10 in view and
  // place 3, Ctrl+Up moves by -3 to the top one and Ctrl+Down by 10 - 3 - 1 = 6 to the bottom one.
  Integer active = FDataLink->ActiveRecord();
  if (ctrl) {
    switch (Key) {
      case VK_PRIOR:
      case VK_UP:
        if (shift && multi) SelectionMoveBy(true, -active, false, false);
        else ds->MoveBy(-active);
        break;
      case VK_NEXT:
      case VK_DOWN: {
        Integer d = FDataLink->RecordCount() - active - 1;
        if (shift && multi) SelectionMoveBy(true, d, false, false);
        else ds->MoveBy(d);
        break;
      }
      case VK_END:
        // With the last argument true the 1 or -1 gives just the direction; the move goes right to
        // the end of the data.
        if (shift && multi) SelectionMoveBy(true, 1, false, true);
        else ds->Last();
        break;
      case VK_HOME:
        if (shift && multi) SelectionMoveBy(true, -1, false, true);
        else ds->First();
        break;
      // The second argument leads inwards from the edge, so a hidden first or last column is
      // passed over towards the visible ones.
      case VK_LEFT: MoveCol(FIndicatorOffset, 1, false); break;
      case VK_RIGHT: MoveCol(ColCount() - 1, -1, false); break;
      case VK_INSERT:
      case 'C':
        if (CanCopySelection() && FEditActions.Contains(geaCopyEh)) CopyGridSelectionToClipboard(this, false);
        break;
      case VK_DELETE:
        if (FEditActions.Contains(geaDeleteEh) && FSelection->SelectionType() != gstNon) {
          // The test is nested on purpose of the outcome: a selection that may not be deleted ends
          // the command here and does not fall through to deleting the current record.
          if (CanDeleteSelection()) DeleteGridSelection(this, false);
        } else if (!FReadOnly && !ds->IsEmpty() && ds->CanModify() && FAllowedOperations.Contains(alopDeleteEh) &&
                   ConfirmDelete()) {
          if (FBookmarks->Count() > 0) FBookmarks->DeleteMarkedRecords();
          else ds->Delete();
        }
        break;
      case 'A':
        if (CanSelectAll() && FEditActions.Contains(geaSelectAllEh)) FSelection->SelectAll();
        break;
      case 'V':
        // While a search runs, pasted text lengthens the search text and leaves the records alone.
        // Shift+Insert below follows the same rule.
        if (FIncSearching)
          IncSearch(Clipboard()->AsText(), FIncSearchInterval, 0);
        else if (CanPasteSelection() && FEditActions.Contains(geaPasteEh))
          PasteClipboardIntoGrid(this, false);
        break;
      case 'X':
        if (CanCutSelection() && FEditActions.Contains(geaCutEh)) CutGridSelectionToClipboard(this, false);
        break;
    }
  } else {
    switch (Key) {
      case VK_TAB:
        if (!Shift.Contains(ssAlt)) TabMove(!shift);
        break;
      case VK_RETURN:
        if (FOptionsEh.Contains(dghEnterAsTab)) TabMove(!shift);
        break;
      case VK_ESCAPE:
        FDataLink->Reset();
        ClearSelection();
        if (!FOptions.Contains(dgAlwaysShowEditor)) HideEditor();
        // A column or row being sized, a frozen column being sized (6) or records being moved (7)
        // are given up through WM_CANCELMODE, whose handling in DispatchInput resets the mouse
        // state.
        if (GridState() != gsNormalEh || FDBGridEhState == 6 || FDBGridEhState == 7) Perform(WM_CANCELMODE);
        break;
      case VK_PRIOR:
      case VK_NEXT: {
        // At least one record is moved, so the page keys still work when the window is too low to
        // show a whole row.
        Integer page = std::max<Integer>(1, VisibleRowCount());
        Integer d = Key == VK_PRIOR ? -page : page;
        if (shift && multi) {
          SelectionMoveBy(true, d, !FAllowedSelections.Contains(gstRectangle), false);
        } else {
          ClearSelection();
          ds->MoveBy(d);
        }
        break;
      }
      case VK_END:
      case VK_HOME: {
        bool end = Key == VK_END;
        // Home and End travel along the columns. With a single column or with whole-row selection
        // there is nowhere to go sideways, and they go to the first or last record.
        if (FColumns->Count() > 1 && !FOptions.Contains(dgRowSelect)) {
          MoveCol(end ? ColCount() - 1 : FIndicatorOffset, end ? -1 : 1, shift && multi);
        } else if (shift && multi) {
          SelectionMoveBy(true, end ? 1 : -1, false, true);
        } else {
          ClearSelection();
          if (end) ds->Last();
          else ds->First();
        }
        break;
      }
      case VK_LEFT:
      case VK_RIGHT: {
        Integer dir = Key == VK_LEFT ? -1 : 1;
        // Whole-row selection has no current cell to move, so Left and Right scroll the view by
        // one column. They stop at the frozen columns on one side and once the last column is
        // wholly visible on the other.
        if (FOptions.Contains(dgRowSelect)) {
          TGridLayoutEh L = Layout();
          if (dir < 0 && LeftCol() > FixedCols()) SetLeftCol(LeftCol() - 1);
          else if (dir > 0 && L.Horz.LastWholeVisibleCell < ColCount() - 1) SetLeftCol(LeftCol() + 1);
        } else if (shift && multi) {
          MoveCol(Col() + dir, dir, true);
        } else {
          ClearSelection();
          MoveCol(Col() + dir, dir, false);
        }
        break;
      }
      case VK_UP: PriorRow(true); break;
      case VK_DOWN: NextRow(true); break;
      case VK_INSERT:
        if (shift) {
          if (FIncSearching)
            IncSearch(Clipboard()->AsText(), FIncSearchInterval, 0);
          else if (CanPasteSelection() && FEditActions.Contains(geaPasteEh))
            PasteClipboardIntoGrid(this, false);
        } else if (ds->CanModify() && !FReadOnly && FOptions.Contains(dgEditing)) {
          ClearSelection();
          if (FAllowedOperations.Contains(alopInsertEh)) ds->Insert();
          else if (FAllowedOperations.Contains(alopAppendEh)) ds->Append();
        }
        break;
      case VK_DELETE:
        if (shift && CanCutSelection() && FEditActions.Contains(geaCutEh)) CutGridSelectionToClipboard(this, false);
        break;
      case VK_F2: SetEditorMode(true); break;
      case VK_MULTIPLY: ToggleCurrentNode(0); break;
      case VK_ADD: ToggleCurrentNode(1); break;
      case VK_SUBTRACT: ToggleCurrentNode(-1); break;
    }
  }
  if (Key == VK_DELETE && !ctrl && !FOptions.Contains(dgRowSelect)) {
    TColumnEh* c = CurrentColumn();
    // MoveCol opens no editor on image and check-box cells, so there is none to take the Delete
    // key and the grid empties the cell itself.
    if (c && (c->GetCellKind() == cckImage || c->GetCellKind() == cckCheckBox)) SetCellToNull();
  }
}

void TCustomDBGridEh::KeyPress(char32_t& Key) {
  if (Key == '*' && TreeOfDataSet()) {
    // The numeric pad's key has already toggled the node in KeyDown, and its character just clears
    // the flag. A '*' typed with another key has not, so it toggles here. In both cases the
    // character is used up.
    if (!FNumPadStarDown) ToggleCurrentNode(0);
    FNumPadStarDown = false;
    Key = 0;
    return;
  }
  // Enter turns into a tab character (13 becomes 9) before the next test, so with dghEnterAsTab
  // that line does not write the data and the base class does not see an Enter.
  if (FOptionsEh.Contains(dghEnterAsTab) && Key == 13) Key = 9;
  if (!FOptions.Contains(dgAlwaysShowEditor) && Key == 13) FDataLink->UpdateData();
  TCustomGridEh::KeyPress(Key);
  TInplaceEdit* ed = InplaceEditor();
  bool editorShown = ed && ed->IsWindowShown();
  TDataSet* ds = FDataLink->DataSet();
  // Typing searches while a search runs, where searching is preferred to
  // editing, and in a column that cannot be edited anyway.
  if (Key > 31 &&
      (FIncSearching ||
       (FOptionsEh.Contains(dghPreferIncSearch) && !FOptions.Contains(dgAlwaysShowEditor) && !editorShown) ||
       (FOptionsEh.Contains(dghIncSearch) && !IsColumnEditable(SelectedIndex()))) &&
      FDataLink->Active() && ds && !IsEditMode(ds->State())) {
    // WM_CHAR leaves the typed character here as UTF-8. The field is empty for half of a surrogate
    // pair or outside that message, and the text is then made from Key.
    String text = FWMCharText.empty() ? Utf8Encode(Key) : FWMCharText;
    // A running search keeps its own interval, so one started without a timeout does not acquire
    // one through typing.
    IncSearch(text, FIncSearching ? FIncSearchInterval : IncSearchTimeout, 0);
    Key = 0;
  }
}

// Ctrl+clicks on titles set several markers before any sorting is done. KeyUp calls this when Ctrl
// is released, and WM_KILLFOCUS when the focus leaves the grid, where the release would not be
// seen.
void TCustomDBGridEh::ApplyPendingSortMarking() {
  if (!FSortMarkingPending) return;
  // The flag goes down before the handler runs, so a loss of focus caused by the handler finds
  // nothing pending and does not sort a second time.
  FSortMarkingPending = false;
  SortMarkingChanged();
}

void TCustomDBGridEh::KeyUp(Word& Key, TShiftState Shift) {
  if (Key == VK_CONTROL) ApplyPendingSortMarking();
  TCustomGridEh::KeyUp(Key, Shift);
}

// ---------------------------------------------------------------------------
// Sorting by titles

void TCustomDBGridEh::SortMarkingChanged() {
  // A handler takes the place of the built-in sorting: when OnSortMarkingChanged is assigned,
  // ApplySorting is not called from here.
  if (!FOptionsEh.Contains(dghAutoSortMarking)) return;
  if (OnSortMarkingChanged) OnSortMarkingChanged(this);
  else ApplySorting();
}

// The grid opens its find dialog modally.
bool TCustomDBGridEh::FindDialogFlag() { return true; }

void TCustomDBGridEh::ExecuteFindDialog(const String& Text, bool Modal) {
  if (FCenter) {
    FCenter->ExecuteFindDialog(this, Text, String(), Modal);
  } else {
    InstallDBGridEhFindDialog();
    if (ExecuteDBGridEhFindDialogProc) ExecuteDBGridEhFindDialogProc(this, Text, String(), {}, Modal);
  }
}

void TCustomDBGridEh::ApplySorting() {
  TDataSet* ds = FDataLink->DataSet();
  if (!FDataLink->Active() || !ds) return;
  // The dataset features of the dataset's class sort it; a dataset of a
  // family without features is sorted through its own Sort.
  if (FCenter && FCenter->HandlesSorting(this)) {
    FCenter->ApplySorting(this);
    return;
  }
  String sort;
  // Columns are taken in the order of FSortMarkedColumns, which makes the first one the leading
  // sort key. NAME marked smUpEh and then QTY marked the other way give "[NAME] DESC, [QTY]".
  for (Integer i = 0; i < FSortMarkedColumns.Count(); ++i) {
    TColumnEh* c = FSortMarkedColumns[i];
    if (c->Title()->SortMarker() == smNoneEh || !c->Field()) continue;
    if (!sort.empty()) sort += ", ";
    sort += "[" + c->Field()->FieldName() + "]";
    if (c->Title()->SortMarker() == smUpEh) sort += " DESC";
  }
  // With no usable marker left the text is empty and is still assigned, so the dataset does not
  // keep the previous order's setting.
  ds->SetSort(sort);
}

// ---------------------------------------------------------------------------
// Mouse

bool TCustomDBGridEh::CheckTitleButton(Integer DataCol) {
  if (DataCol < 0 || DataCol >= FColumns->Count()) return false;
  TColumnEh* c = FColumns->Item(DataCol);
  // The column's own setting is just the starting value; OnCheckButton is asked for each test and
  // has the last word.
  bool enabled = c->Title()->TitleButton();
  if (OnCheckButton) OnCheckButton(this, DataToRawColumn(DataCol), c, enabled);
  return enabled;
}

bool TCustomDBGridEh::InTitleButtonPart(TGridCoord Cell, Integer Y) {
  // Titles act as buttons in the first row alone. For a multi-line title that ends at 60 with a
  // leaf part 20 high, the button begins at Y = 41, and a press above it belongs to the band.
  if (Cell.Y != 0) return false;
  // A multi-line title is a button only in its column's own (leaf) part;
  // the bands above belong to groups of columns.
  if (FUseMultiTitle)
    if (THeadTreeNode* leaf = LeafOfColumn(RawToDataColumn(Cell.X)))
      return Y > CellClientRect(Cell.X, 0).Bottom - leaf->Height;
  return true;
}

// True while the mouse is on the button part of the title that was pressed. Negative coordinates
// give false, which CancelMouseTracking uses to release the pressed look.
bool TCustomDBGridEh::OnTitleButton(Integer Column, Integer X, Integer Y) {
  if (Column < 0 || X < 0 || Y < 0 || X >= ClientWidth() || Y >= ClientHeight()) return false;
  TGridCoord cell = CellAtPoint(X, Y);
  return cell.X == Column && InTitleButtonPart(cell, Y);
}

void TCustomDBGridEh::UpdateTitlePressed(Integer X, Integer Y) {
  bool pressed = OnTitleButton(FPressedTitleCol, X, Y);
  // The title row is repainted just when the look changes, since this runs on each mouse move
  // while a title is held.
  if (pressed != FTitlePressed) {
    FTitlePressed = pressed;
    InvalidateRow(0);
  }
}

void TCustomDBGridEh::CancelMouseTracking() {
  if (!FTrackingMouse) return;
  // False gives the move of records up; MouseUp passes true to carry it out. MouseUp ends the move
  // before it comes here and also sets the state to 0, so a finished move is not cancelled
  // afterwards.
  if (FDBGridEhState == 7) EndRecordMoving(false);
  StopTimer();
  FRowSelecting = false;
  UpdateTitlePressed(-1, -1);
  if (FIndicatorTitle->Pressed()) {
    FIndicatorTitle->SetPressed(false);
    if (FIndicatorOffset > 0 && TitleRowCount() > 0) InvalidateCell(0, 0);
  }
  // The flag is cleared before the capture is released, so a call that arrives during the release
  // returns at the top.
  FTrackingMouse = false;
  SetMouseCapture(false);
  FPressedTitleCol = -1;
  FRectSelecting = false;
  FDBGridEhState = 0;
}

// The selection cursors: over the indicator where a press selects records,
// over the foot of a title where it selects the column; none over a sizing
// zone or where a press would start moving records.
HCURSOR TCustomDBGridEh::SelectCursorAt(Integer X, Integer Y) {
  if (!FDataLink->Active() || !FOptions.Contains(dgMultiSelect)) return nullptr;
  if (X < 0 || Y < 0 || X >= ClientWidth() || Y >= ClientHeight()) return nullptr;
  TGridStateEh sizing = gsNormalEh;
  // DetectSizingState is asked before the selection zones because a press on a sizing edge sizes
  // the column; the cursor has to promise what MouseDown will do.
  Integer index, pos, ofs;
  DetectSizingState(X, Y, Layout(), sizing, index, pos, ofs);
  if (sizing != gsNormalEh || CheckBeginRecordMoving(X, Y, true)) return nullptr;
  TGridCoord cell = CellAtPoint(X, Y);
  if (cell.X >= 0 && cell.X < FIndicatorOffset && cell.Y >= FTitleOffset) {
    TDataSet* ds = FDataLink->DataSet();
    if (ds && !ds->IsEmpty() && FAllowedSelections.Contains(gstRecordBookmarks))
      return RowSelectCursorEh(UseRightToLeftAlignment());
    return nullptr;
  }
  return IsColumnSelectZone(X, Y) ? ColumnSelectCursorEh() : nullptr;
}

// The lowest 7 pixels of a first-row title (the whole title when lower)
// select columns where columns may be selected.
bool TCustomDBGridEh::IsColumnSelectZone(Integer X, Integer Y) {
  if (FOptions.Contains(dgRowSelect) || !CanSelectType(gstColumns) || TitleRowCount() == 0) return false;
  TGridCoord cell = CellAtPoint(X, Y);
  if (cell.Y != 0 || cell.X < FIndicatorOffset || cell.X >= ColCount()) return false;
  TRect r = CellClientRect(cell.X, 0);
  // With a title from 0 to 20 the zone is Y = 13 to 19. A title lower than 7 pixels has no room
  // for a separate zone and counts as a whole.
  return r.Height() < 7 || Y >= r.Bottom - 7;
}

// Gives the column whose sizing edge lies at the point, or null. The index found is a raw column
// and is converted before use. MouseDown uses this to fit the width, and DblClick to leave out the
// event for the same double click.
TColumnEh* TCustomDBGridEh::DblClickFitColumn(Integer X, Integer Y) {
  if (!FOptionsEh.Contains(dghDblClickOptimizeColWidth)) return nullptr;
  TGridStateEh state;
  Integer index, pos, ofs;
  DetectSizingState(X, Y, Layout(), state, index, pos, ofs);
  Integer sized = RawToDataColumn(index);
  return state == gsColSizingEh && sized >= 0 && sized < FColumns->Count() ? FColumns->Item(sized) : nullptr;
}

void TCustomDBGridEh::DblClick() {
  // A double click that fits a column to its data is no double click of
  // the grid's.
  if (FInDblClickMessage && DblClickFitColumn(FDblClickPos.X, FDblClickPos.Y)) return;
  TCustomGridEh::DblClick();
}

void TCustomDBGridEh::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbRight) SetMouseCapture(true);
  // Forgets the last pressed check-box or image cell. It is set again at the end, and MouseUp
  // changes the value when the button is released over that same cell.
  FCheckPressCol = FCheckPressRow = -1;
  FPressPoint = TPoint(X, Y);
  FMousePos = FPressPoint;
  // If the focus cannot be taken, the press ends here before the record, the column or the
  // selection has changed.
  if (!AcquireFocus()) return;
  TGridCoord cell = CellAtPoint(X, Y);
  // (A press on a filter cell never comes here: see WM_LBUTTONDOWN.) A
  // press on the data cells leaves the filter row; one on the titles, to
  // size or move a column, does not.
  if (FFilterEditing && cell.X >= FIndicatorOffset && cell.Y >= FTitleOffset) LeaveFilterRow();
  Integer dataCol = RawToDataColumn(cell.X);
  TColumnEh* column = dataCol >= 0 && dataCol < FColumns->Count() ? FColumns->Item(dataCol) : nullptr;
  bool onDataRow = cell.Y >= FTitleOffset && cell.Y < RowCount();
  auto isCheckOrImage = [](TColumnEh* c) {
    return c && (c->GetCellKind() == cckCheckBox || c->GetCellKind() == cckImage);
  };

  if (Button == mbLeft && Shift.Contains(ssDouble)) {
    // A double click on a column's sizing edge fits the column to its data.
    if (TColumnEh* fit = DblClickFitColumn(X, Y)) {
      OptimizeColumnWidth(fit);
      TCustomControl::MouseDown(Button, Shift, X, Y);
      return;
    }
    if (onDataRow && isCheckOrImage(column) && column->DblClickNextVal() && FDataLink->Active())
      column->StepCellValue(Shift.Contains(ssShift) ? -1 : 1);
    TCustomControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  // Sizing zones of the base grid, then the frozen columns' own.
  {
    TGridStateEh state;
    Integer index, pos, ofs;
    DetectSizingState(X, Y, Layout(), state, index, pos, ofs);
    bool trace = FOptionsEh.Contains(dghTraceColSizing);
    if (state != gsNormalEh) {
      FDataLink->UpdateData();
      if (trace && Button == mbLeft && state == gsColSizingEh) {
        // The column follows the mouse as it moves (no sizing line).
        FGridState = gsColSizingEh;
        // These values are what MouseMove needs to set the width as the mouse moves. The base
        // class is bypassed, so it draws no line; MouseUp returns the grid state to normal.
        FSizingIndex = index;
        FSizingPos = pos;
        FSizingOfs = ofs;
        return;
      }
      TCustomGridEh::MouseDown(Button, Shift, X, Y);
      return;
    }
    Integer o, p, c, s;
    SizingHitTest(X, Y, o, p, c, s);
    // State 6 marks the edge of a frozen column. The column, the position of its edge and the
    // distance from the mouse to it are kept for MouseMove and MouseUp.
    if (s == 6 && Button == mbLeft) {
      FDataLink->UpdateData();
      FDBGridEhState = 6;
      FFrozenSizingCol = c;
      FFrozenSizingPos = p;
      FFrozenSizingOfs = o;
      FTrackingMouse = true;
      SetMouseCapture(true);
      if (!trace) DrawSizingLineEh();
      return;
    }
  }
  // This test stands before those for title buttons and column moves, so the foot of a title
  // selects the column even where the title is also a button.
  if (column && !IsDesigning() && IsColumnSelectZone(X, Y)) {
    InvalidateCol(cell.X);
    // FDBGridEhState names the running mouse action: 1 selects records, 2 columns and 3 a cell
    // rectangle, 6 sizes a frozen column and 7 moves records. 0 means none; MouseUp and the cancel
    // messages return to it.
    FDBGridEhState = 2;
    FTrackingMouse = true;
    StartTimer(60);
    if (Shift.Contains(ssShift)) {
      FSelection->Columns()->ExtendTo(column);
    } else if (Shift.Contains(ssCtrl)) {
      FSelection->Columns()->InvertColumn(column);
    } else {
      Invalidate();
      FSelection->Columns()->SelectColumn(column, false);
    }
    return;
  }
  if (cell.Y >= 0 && cell.Y < TitleRowCount()) {
    if (column && !IsDesigning()) {
      if (Button == mbRight && FOptions.Contains(dgColumnResize)) {
        // A right press on a title sizes and moves columns as a left one does. The flag makes
        // MouseUp report the release as a left button too, so the base class sees a matching pair.
        FRightAsLeft = true;
        FDataLink->UpdateData();
        TCustomGridEh::MouseDown(mbLeft, Shift, X, Y);
        return;
      }
      // A press on a title button is just held for now. MouseMove turns it into a column move once
      // the mouse has gone more than 3 pixels sideways; otherwise MouseUp makes it a click.
      if (Button == mbLeft && InTitleButtonPart(cell, Y) && CheckTitleButton(dataCol)) {
        SetMouseCapture(true);
        FTrackingMouse = true;
        FPressedTitleCol = cell.X;
        UpdateTitlePressed(X, Y);
        return;
      }
    }
    if (IsDesigning() || FOptions.Contains(dgColumnResize)) {
      if (cell.Y == 0 && cell.X >= 0 && cell.X < FIndicatorOffset && FCenter) {
        // The indicator title: its menu, its pressed look or select all.
        TRect r = CellClientRect(cell.X, cell.Y);
        FCenter->IndicatorTitleMouseDown(this, cell, Button, Shift, X - r.Left, Y - r.Top);
        RefreshEditorPlacement();
      }
      FDataLink->UpdateData();
      Canvas()->Pen()->SetColor(TColor(RGB(192, 192, 192)));
      TCustomGridEh::MouseDown(Button, Shift, X, Y);
      return;
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  if (!onDataRow || cell.X < 0) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  if (!FDataLink->Active()) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  if (CheckBeginRecordMoving(X, Y, false) || CheckTreeNodeClick(X, Y, false)) return;
  // Taken before the record and column move: a press on the cell that was already current opens
  // the editor further down, while the first press on another cell just goes there.
  bool wasCurrent = cell.X == Col() && cell.Y == Row();
  TDataSet* ds = FDataLink->DataSet();
  bool shift = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl);
  bool indicator = cell.X < FIndicatorOffset;
  bool rowSelect = FOptions.Contains(dgRowSelect), multi = FOptions.Contains(dgMultiSelect);
  bool clearing = FOptionsEh.Contains(dghClearSelection);
  BeginUpdate();
  try {
    FDataLink->UpdateData();
    HideEditor();
    // The old cell and its bookmark are kept from before the move, because a Shift press with no
    // rectangle yet starts one there and stretches it to the pressed cell.
    Integer oldDataCol = SelectedIndex(), oldRow = Row();
    TBookmark oldBookmark = ds->GetBookmark();
    FInLocate = true;
    // With Shift in record selection the dataset must stay where it is, as SelectionMoveBy walks
    // the distance later and marks each record on the way.
    bool rowsByShift = shift && multi && (rowSelect || indicator);
    // Grid rows and records in view run in step, so the difference of rows is the distance: a
    // press on row 7 with row 4 current moves the dataset by 3.
    if (cell.Y != Row() && !rowsByShift) ds->MoveBy(cell.Y - Row());
    FInLocate = false;
    if (column) MoveCol(cell.X, 0, false);
    if (FDragSelectedRows && !shift && Button == mbLeft && column && FBookmarks->CurrentRowSelected()) {
      // A press on a selected record may become a drag of the selection.
      FDragPending = true;
    } else {
      if (!indicator && (!multi || !rowSelect)) {
        FTrackingMouse = true;
        FRectSelecting = true;
        if (!ctrl && !shift && clearing) {
          if (Button == mbLeft) ClearSelection();
          else if (!FSelection->IsCellSelected(dataCol, ds->GetBookmark())) ClearSelection();
        }
        if (column && CanSelectType(gstRectangle) && Button == mbLeft && !ds->IsEmpty()) {
          if (shift) {
            if (FSelection->SelectionType() != gstRectangle) {
              FSelection->Clear();
              FSelection->Rect()->Select(oldDataCol, oldBookmark, false);
            }
            FSelection->Rect()->Select(dataCol, ds->GetBookmark(), true);
          } else {
            FSelection->Rect()->Select(dataCol, ds->GetBookmark(), false);
          }
          FDBGridEhState = 3;
        }
      }
      if (CanSelectType(gstRecordBookmarks) && (rowSelect || indicator || !CanSelectType(gstRectangle))) {
        // A Shift press on another record continues from the earlier anchor, which is why it is
        // remembered here. In the other cases it is dropped and a new one is set below.
        bool anchorKept = FSelAnchorSet;
        FSelAnchorSet = false;
        if (shift && cell.Y != oldRow) {
          FSelAnchorSet = anchorKept;
          FRowsSelectToggle = true;
          SelectionMoveBy(true, cell.Y - oldRow, true, false);
        } else if ((ctrl || !clearing) && Button == mbLeft) {
          FBookmarks->SetCurrentRowSelected(!FBookmarks->CurrentRowSelected());
        } else if (Button == mbLeft) {
          if (clearing) ClearSelection();
          FBookmarks->SetCurrentRowSelected(true);
        }
        if (rowSelect || !CanSelectType(gstRectangle) || indicator) {
          FRowSelecting = true;
          FTrackingMouse = true;
          FSelAnchor = ds->GetBookmark();
          // The state is stored inverted, because toggling gives passed records the opposite of
          // it. If the press left the record marked, false is stored, so records dragged over are
          // marked and those given back are unmarked.
          FSelAnchorState = !FBookmarks->CurrentRowSelected();
          FSelAnchorSet = true;
          FRowsSelectToggle = ctrl || !clearing;
          FDBGridEhState = 1;
        }
      }
    }
  } catch (...) {
    FInLocate = false;
    EndUpdate();
    throw;
  }
  EndUpdate();
  if (Button == mbLeft && IsEditorAlwaysShown()) ShowEditorEh();
  if (Button == mbRight || cell.X < FIndicatorOffset) {
    RefreshEditorPlacement();
  } else if (column) {
    TRect r = CellClientRect(cell.X, cell.Y);
    Integer bw = column->EditButtonsAreaWidth();
    bool inButtons = bw > 0 && X >= r.Right - bw;
    if (FOptions.Contains(dgAlwaysShowEditor) || inButtons || wasCurrent) ShowEditorEh();
    TInplaceEdit* ed = InplaceEditor();
    if (inButtons && ed && ed->IsWindowShown()) {
      // The press opened the editor under the mouse, whose button has not seen it. Tracking ends
      // first, then the press is passed on, so one click both opens the editor and works its
      // button.
      CancelMouseTracking();
      POINT sp{X, Y};
      ::ClientToScreen(Handle(), &sp);
      HWND target = WindowFromPoint(sp);
      // Sending the message to the grid itself would run this method again for the same press, so
      // just another window receives it, in its own client coordinates.
      if (target && target != Handle()) {
        POINT cp = sp;
        ::ScreenToClient(target, &cp);
        SendMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cp.x, cp.y));
      }
    }
    if (isCheckOrImage(column)) {
      FCheckPressCol = cell.X;
      FCheckPressRow = cell.Y;
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomDBGridEh::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  FMousePos = TPoint(X, Y);
  FLastShift = Shift;
  // In this mode the column follows the mouse directly. The base grid's sizing and that of frozen
  // columns differ just in which fields hold the column and the offset.
  if (FOptionsEh.Contains(dghTraceColSizing) && (GridState() == gsColSizingEh || FDBGridEhState == 6)) {
    bool frozen = FDBGridEhState == 6;
    Integer index = frozen ? FFrozenSizingCol : FSizingIndex;
    // The offset keeps the edge at its distance from the mouse. An edge at 100 pressed at 97 gives
    // 3; with the mouse at 117 the edge goes to 120, and a column starting at 40 becomes 80 wide.
    // The width does not fall below 1.
    Integer pos = X + (frozen ? FFrozenSizingOfs : FSizingOfs);
    if (index >= 0 && index < ColCount()) {
      Integer left = CellClientRect(index, 0).Left;
      SetColWidths(index, std::max<Integer>(pos - left, 1));
    }
    TCustomControl::MouseMove(Shift, X, Y);
    return;
  }
  if (FDragPending) {
    // The pending press on a selected record becomes a drag with the first move. If no move comes,
    // MouseUp treats it as a plain click on the selection.
    FDragPending = false;
    BeginDrag(false);
    return;
  }
  if (FTrackingMouse && FPressedTitleCol >= 0) {
    UpdateTitlePressed(X, Y);
    if (FDBGridEhState != 5 && std::abs(X - FPressPoint.X) > 3 && FOptions.Contains(dgColumnResize)) {
      // A title button dragged away becomes a column move.
      CancelMouseTracking();
      // CancelMouseTracking has just released the capture, so it is taken again while the button
      // is still down. The base class then gets the press at its original point, as if it had
      // started the move from there.
      if (GetKeyState(VK_LBUTTON) < 0 || Shift.Contains(ssLeft)) SetMouseCapture(true);
      Canvas()->Pen()->SetColor(TColor(RGB(192, 192, 192)));
      TCustomGridEh::MouseDown(mbLeft, Shift, FPressPoint.X, FPressPoint.Y);
    }
  }
  if ((FRowSelecting || FRectSelecting || FDBGridEhState == 3) && FDataLink->Active()) {
    // Dragging a selection: the records and columns under the mouse join it.
    TRect box = GetDataBox();
    // The point is held inside the client area, so a mouse dragged outside still selects up to the
    // edge. AutoScrollStep further down uses the true position, as its speed depends on the
    // distance.
    TPoint p(std::clamp<Integer>(X, 0, std::max<Integer>(0, ClientWidth() - 1)),
             std::clamp<Integer>(Y, 0, std::max<Integer>(0, ClientHeight() - 1)));
    TGridCoord cell = CellAtPoint(p.X, p.Y);
    // Without real movement, or with the left button up, the record changes but nothing is
    // selected. A move message can arrive with no change of place.
    bool moved = p.X != FPressPoint.X || p.Y != FPressPoint.Y;
    if (p.Y >= box.Top && p.Y < box.Bottom && cell.Y >= FTitleOffset && cell.Y != Row() &&
        cell.Y < FTitleOffset + FDataLink->RecordCount())
      SelectionMoveBy(moved && Shift.Contains(ssLeft), cell.Y - Row(), FDBGridEhState != 3, false);
    if (FRectSelecting && p.X >= box.Left && p.X < box.Right && cell.X >= FIndicatorOffset && cell.X != Col()) {
      MoveCol(cell.X, cell.X > Col() ? 1 : -1, false);
      if (FDBGridEhState == 3 && FSelection->SelectionType() == gstRectangle)
        FSelection->Rect()->Select(SelectedIndex(), FDataLink->DataSet()->GetBookmark(), true);
    }
    FLastShift = Shift;
    // Called on each move in this mode: it starts the timer when the mouse is outside the data and
    // stops it when it is back inside.
    AutoScrollStep();
  } else if (FDBGridEhState == 2) {
    TRect box = GetDataBox();
    if (X < box.Left || X >= box.Right) {
      AutoScrollStep();
    } else {
      Integer dataCol = RawToDataColumn(CellAtPoint(X, 0).X);
      if (dataCol >= 0 && dataCol < FColumns->Count()) FSelection->Columns()->ExtendTo(FColumns->Item(dataCol));
    }
  }
  if (FDBGridEhState == 6) {
    // The line is drawn in XOR mode, so this first call wipes it from the old position before the
    // new one is stored and drawn.
    DrawSizingLineEh();
    FFrozenSizingPos = X + FFrozenSizingOfs;
    DrawSizingLineEh();
  } else if (FDBGridEhState == 7) {
    TGridCoord cell = CellAtPoint(X, Y);
    if (cell.Y >= FTitleOffset && cell.Y <= RowCount()) TrackRecordMoving(TPoint(X, Y), false);
  }
  TCustomGridEh::MouseMove(Shift, X, Y);
}

void TCustomDBGridEh::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FOptionsEh.Contains(dghTraceColSizing) && (GridState() == gsColSizingEh || FDBGridEhState == 6)) {
    // The width was taken while the mouse moved.
    FGridState = gsNormalEh;
    if (FDBGridEhState == 6) {
      FDBGridEhState = 0;
      FFrozenSizingCol = -1;
      CancelMouseTracking();
    }
    TCustomControl::MouseUp(Button, Shift, X, Y);
    return;
  }
  if (FDBGridEhState == 6) {
    // Wipes the last sizing line, which must happen while FFrozenSizingPos still holds the place
    // where it was drawn.
    DrawSizingLineEh();
    Integer left = 0;
    Integer line = FOptions.Contains(dgColLines) ? GridLineWidth() : 0;
    // The new width is the line's position less everything to its left. With widths 12 and 80
    // before it and grid lines of 1, the column starts at 94; released at 150 it becomes 56 wide.
    // Widths of 1 or less are ignored.
    for (Integer i = 0; i < FFrozenSizingCol; ++i) left += ColWidths(i) + line;
    Integer w = FFrozenSizingPos - left;
    if (w > 1 && FFrozenSizingCol >= 0) SetColWidths(FFrozenSizingCol, w);
    FFrozenSizingCol = -1;
  } else if (FDBGridEhState == 7) {
    EndRecordMoving(true);
  }
  if (FDragPending) {
    FDragPending = false;
    // The press on a selected record did not turn into a drag, so what MouseDown held back is done
    // now: Ctrl inverts the record's mark in whole-row mode, a plain click clears the selection.
    if (Shift.Contains(ssCtrl) && FOptions.Contains(dgRowSelect))
      FBookmarks->SetCurrentRowSelected(!FBookmarks->CurrentRowSelected());
    else if (FOptionsEh.Contains(dghClearSelection))
      ClearSelection();
  }
  // The mouse action and the base grid's state are read before they are reset, since the steps
  // below still need them to stop the timer and to tell sizing from a click.
  Integer state = FDBGridEhState;
  FDBGridEhState = 0;
  TGridStateEh baseState = GridState();
  if (FTrackingMouse && FPressedTitleCol >= 0) {
    // The column and the hit test are taken first, because CancelMouseTracking sets the pressed
    // column back to -1.
    Integer pressed = FPressedTitleCol;
    bool counts = OnTitleButton(pressed, X, Y);
    CancelMouseTracking();
    Integer dataCol = RawToDataColumn(pressed);
    if (counts && dataCol >= 0 && dataCol < FColumns->Count()) {
      TColumnEh* c = FColumns->Item(dataCol);
      if (OnTitleBtnClick) OnTitleBtnClick(this, pressed, c);
      bool ctrl = Shift.Contains(ssCtrl);
      // With Ctrl held the sorting waits for ApplyPendingSortMarking, so more columns can be
      // marked. Without Ctrl it is done at once. If the grid does not mark columns itself, nothing
      // stays pending.
      FSortMarkingPending = ctrl;
      if (FOptionsEh.Contains(dghAutoSortMarking)) {
        c->Title()->ToggleSortMarker(ctrl && FOptionsEh.Contains(dghMultiSortMarking));
        if (!ctrl) SortMarkingChanged();
      }
      if (!FOptionsEh.Contains(dghAutoSortMarking)) FSortMarkingPending = false;
    }
  } else if (FTrackingMouse) {
    CancelMouseTracking();
  }
  if (FRightAsLeft) {
    FRightAsLeft = false;
    SetMouseCapture(false);
    Button = mbLeft;
  }
  if (state != 0) StopTimer();
  // A dragged row height becomes the height of every row.
  FRowSizingDone = baseState == gsRowSizingEh;
  try {
    TCustomGridEh::MouseUp(Button, Shift, X, Y);
  } catch (...) {
    FRowSizingDone = false;
    throw;
  }
  FRowSizingDone = false;
  // The release that ends sizing is no click: no title or cell event follows it, and no check box
  // changes.
  if (baseState == gsRowSizingEh || baseState == gsColSizingEh || state == 6) return;
  if (Button != mbLeft || Shift.Contains(ssDouble)) return;
  TGridCoord cell = CellAtPoint(X, Y);
  Integer dataCol = RawToDataColumn(cell.X);
  if (dataCol < 0 || dataCol >= FColumns->Count() || cell.Y < 0) return;
  TColumnEh* c = FColumns->Item(dataCol);
  if (cell.Y < TitleRowCount()) {
    if (OnTitleClick) OnTitleClick(this, cell.X, c);
  } else if (cell.Y >= FTitleOffset && cell.Y < FTitleOffset + RecordCountInView() &&
             !CheckTreeNodeClick(X, Y, true)) {
    if (OnCellClick) OnCellClick(c);
    // Press and release must fall on the same cell. Columns with DblClickNextVal are left out, as
    // MouseDown changes their value on the double click.
    if (cell.X == FCheckPressCol && cell.Y == FCheckPressRow && !c->DblClickNextVal() &&
        (c->GetCellKind() == cckCheckBox || c->GetCellKind() == cckImage) && c->CanModifyCell(true))
      c->StepCellValue(Shift.Contains(ssShift) ? -1 : 1);
  }
}

void TCustomDBGridEh::StepAnchor(Integer Directions) {
  if (FDataLink->Active() && (Directions & (sdUpEh | sdDownEh))) {
    TDataSet* ds = FDataLink->DataSet();
    // The view scrolls when the dataset goes one record past its edge. With 10 records in view and
    // place 3, up moves by -4 and down by 7. Sideways directions are left to the base grid.
    if (Directions & sdUpEh) ds->MoveBy(-FDataLink->ActiveRecord() - 1);
    else ds->MoveBy(FDataLink->RecordCount() - FDataLink->ActiveRecord());
  }
  if (Directions & (sdLeftEh | sdRightEh)) TCustomGridEh::StepAnchor(Directions & (sdLeftEh | sdRightEh));
}

// ---------------------------------------------------------------------------
// Sizing zones

void TCustomDBGridEh::DetectSizingState(Integer X, Integer Y, const TGridLayoutEh& L, TGridStateEh& State,
                                        Integer& Index, Integer& SizingPos, Integer& SizingOfs) {
  TCustomGridEh::DetectSizingState(X, Y, L, State, Index, SizingPos, SizingOfs);
  if (State == gsColSizingEh) {
    const TGridAxisLayoutEh& H = L.Horz;
    if (Index >= H.AxisCellCount) Index = H.AxisCellCount - 1;
    // A scrolled column wider than the space left for it is the one visible there, so an index
    // beyond it is brought back to that column.
    if (H.FirstScrollCell == H.LastWholeVisibleCell && H.CellsEnd < H.ExtentOf(H.FirstScrollCell) + H.FixedEnd &&
        Index > H.FirstScrollCell && H.ContraCellCount == 0)
      Index = H.FirstScrollCell;
  } else if (State == gsRowSizingEh) {
    Integer fixedW = 0;
    // Row heights can be dragged over the fixed columns alone; a hit farther right is turned back
    // into no sizing.
    for (Integer i = 0; i < FixedCols(); ++i) fixedW += ColWidths(i) + L.Horz.LineWidth;
    if (X >= fixedW) {
      State = gsNormalEh;
      Index = -1;
    }
  }
}

// Looks for the edge of a frozen column within the title rows. State tells the result: 6 for a
// hit, 0 for none. Column can be set without a hit, when a column is cut off, so callers must test
// State first.
void TCustomDBGridEh::SizingHitTest(Integer X, Integer Y, Integer& Offset, Integer& Position, Integer& Column,
                                    Integer& State) {
  State = 0;
  Column = -1;
  TGridEhOptions opts = GridOptions();
  if (IsDesigning()) opts += DesignSizingOptions();
  if (!opts.Contains(geoColSizing)) return;
  TGridLayoutEh L = Layout();
  Integer titlesH = 0;
  for (Integer i = 0; i < FTitleOffset && i < RowCount(); ++i) titlesH += RowHeights(i) + L.Vert.LineWidth;
  if (Y < 0 || Y >= titlesH) return;
  Integer lw = L.Horz.LineWidth;
  // The zone covers a few pixels on both sides of the edge. For a grid line of 1 it is (7 - 1) / 2
  // = 3 pixels before the edge and up to 4 after it.
  Integer f = lw <= 6 ? (7 - lw) / 2 : 0;
  Integer gridW = L.Horz.CellsEnd;
  Integer right = 0;
  for (Integer i = 0; i < FIndicatorOffset; ++i) right += ColWidths(i) + lw;
  bool cut = false;
  for (Integer i = FIndicatorOffset; i < FixedCols(); ++i) {
    Integer r = right + ColWidths(i);
    // A frozen column that runs past the end of the cells has its edge out of sight. The columns
    // after it are not looked at, and the client area's right border serves as its edge below.
    if (r > gridW) {
      Column = i;
      cut = true;
      break;
    }
    if (X >= r - f && X <= r + std::max<Integer>(lw, 7) - f) {
      State = 6;
      Position = r;
      Offset = r - X;
      Column = i;
      return;
    }
    right = r + lw;
  }
  if (cut && gridW == ClientWidth() && X >= ClientWidth() - f && X <= ClientWidth()) {
    State = 6;
    Position = ClientWidth();
    Offset = ClientWidth() - X;
  }
}

bool TCustomDBGridEh::IsOverSizingZone(Integer X, Integer Y) {
  if (FDBGridEhState != 0) return true;
  Integer o, p, c, s;
  SizingHitTest(X, Y, o, p, c, s);
  return s == 6;
}

// XOR drawing makes the call its own opposite: a second call at the same position restores the
// pixels. Each change of FFrozenSizingPos must therefore stand between two calls.
void TCustomDBGridEh::DrawSizingLineEh() {
  if (!HandleAllocated()) return;
  TCanvas* c = Canvas();
  TPen saved;
  saved.Assign(c->Pen());
  c->Pen()->SetStyle(psDot);
  c->Pen()->SetMode(pmXor);
  c->Pen()->SetWidth(1);
  c->Pen()->SetColor(clWhite);
  c->MoveTo(FFrozenSizingPos, 0);
  c->LineTo(FFrozenSizingPos, ClientHeight());
  c->Pen()->Assign(&saved);
}

// ---------------------------------------------------------------------------
// Scrolling, wheel and timers

bool TCustomDBGridEh::DoMouseWheelDown(TShiftState, TPoint) {
  // The wheel moves the current record by one and not just the view. True reports the wheel as
  // handled even when no dataset is open.
  if (FDataLink->Active()) FDataLink->DataSet()->MoveBy(1);
  return true;
}

bool TCustomDBGridEh::DoMouseWheelUp(TShiftState, TPoint) {
  if (FDataLink->Active()) FDataLink->DataSet()->MoveBy(-1);
  return true;
}

void TCustomDBGridEh::StartTimer(Integer Interval) {
  if (!HandleAllocated()) return;
  // SetTimer on a running timer begins its wait anew. AutoScrollStep comes here on each mouse
  // move, so with an unchanged interval the timer is left alone; otherwise a moving mouse could
  // keep postponing the tick.
  if (!FAutoScrollTimerOn || FAutoScrollInterval != Interval) {
    if (FAutoScrollTimerOn) KillTimer(Handle(), kAutoScrollTimer);
    SetTimer(Handle(), kAutoScrollTimer, UINT(Interval), nullptr);
    FAutoScrollInterval = Interval;
  }
  FAutoScrollTimerOn = true;
}

void TCustomDBGridEh::StopTimer() {
  if (!FAutoScrollTimerOn) return;
  if (HandleAllocated()) KillTimer(Handle(), kAutoScrollTimer);
  FAutoScrollTimerOn = false;
  FAutoScrollInterval = -1;
}

// IncSearch calls this for each search step, so the full interval starts again each time. A
// negative interval sets no timer and the search stays open.
void TCustomDBGridEh::StartIncSearchTimer() {
  if (FIncSearchTimerOn) StopIncSearchTimer();
  if (FIncSearchInterval >= 0 && HandleAllocated()) {
    SetTimer(Handle(), kIncSearchTimer, UINT(FIncSearchInterval), nullptr);
    FIncSearchTimerOn = true;
  }
}

void TCustomDBGridEh::StopIncSearchTimer() {
  if (FIncSearchTimerOn && HandleAllocated()) KillTimer(Handle(), kIncSearchTimer);
  FIncSearchTimerOn = false;
}

// The box starts after the indicator, so frozen data columns are part of it. Its top lies below
// the fixed rows, and its right and bottom are the ends of the cells, not those of the window.
TRect TCustomDBGridEh::GetDataBox() {
  TGridLayoutEh L = Layout();
  Integer left = 0;
  for (Integer i = 0; i < FIndicatorOffset; ++i) left += ColWidths(i) + L.Horz.LineWidth;
  return TRect(left, L.Vert.FixedEnd, L.Horz.CellsEnd, L.Vert.CellsEnd);
}

void TCustomDBGridEh::AutoScrollStep() {
  TRect box = GetDataBox();
  if (FDBGridEhState == 2) {
    // Selecting columns: the view scrolls a column at a time towards the
    // mouse and the selection follows.
    TPoint p = CursorClientPos();
    TGridLayoutEh L = Layout();
    Integer over = 0;
    if (p.X >= box.Right) {
      over = p.X - box.Right;
      if (L.Horz.LastWholeVisibleCell < ColCount() - 1) SetLeftCol(LeftCol() + 1);
      // The layout is taken again because SetLeftCol may have scrolled; the one in L still
      // describes the view before it.
      Integer dataCol = RawToDataColumn(Layout().Horz.LastWholeVisibleCell);
      if (dataCol >= 0 && dataCol < FColumns->Count()) FSelection->Columns()->ExtendTo(FColumns->Item(dataCol));
    } else if (p.X < box.Left) {
      over = box.Left - p.X;
      if (LeftCol() > FixedCols()) {
        SetLeftCol(LeftCol() - 1);
        Integer dataCol = RawToDataColumn(LeftCol());
        if (dataCol >= 0 && dataCol < FColumns->Count()) FSelection->Columns()->ExtendTo(FColumns->Item(dataCol));
      }
    } else {
      StopTimer();
      return;
    }
    // The farther the mouse is outside, the sooner the next step: 5 pixels give 150 ms, 20 or more
    // give 0, which Windows raises to its own minimum.
    StartTimer(std::max<Integer>(0, 200 - 10 * over));
    return;
  }
  TPoint p = FMousePos;
  Integer v = p.Y >= box.Bottom ? 1 : p.Y < box.Top ? -1 : 0;
  Integer h = p.X < box.Left ? -1 : p.X >= box.Right ? 1 : 0;
  Integer dv = v > 0 ? p.Y - box.Bottom : v < 0 ? box.Top - p.Y : 0;
  Integer dh = h > 0 ? p.X - box.Right : h < 0 ? box.Left - p.X : 0;
  Integer d = std::max(dv, dh);
  if (v == 0 && h == 0) {
    StopTimer();
    return;
  }
  // The step grows with the distance d up to 8 records, reached at 48 pixels. At 12 pixels it is 2
  // records with 20 ms to the next tick; below 6 it is 0, so the timer runs but the record stays.
  Integer step = std::min<Integer>(d / 6, 8);
  BeginUpdate();
  try {
    // For a cell rectangle (3) the record moves further down instead, where the rectangle is
    // stretched after column and record have both moved.
    if (v != 0 && FDBGridEhState != 3) SelectionMoveBy(FLastShift.Contains(ssLeft), v * step, true, false);
    if (h != 0 && FRectSelecting) {
      Integer target = Col() + h;
      if (target >= FIndicatorOffset && target < ColCount() && !FRowSelecting) MoveCol(target, h, false);
    }
    if (FDBGridEhState == 3) {
      TDataSet* ds = FDataLink->DataSet();
      if (v != 0) ds->MoveBy(v * step);
      if (FSelection->SelectionType() == gstRectangle)
        FSelection->Rect()->Select(SelectedIndex(), ds->GetBookmark(), true);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  if (FUpdateLock == 0) Invalidate();
  StartTimer(std::max<Integer>(0, 200 - 15 * d));
}

void TCustomDBGridEh::SaveViewPosition() {
  TDataSet* ds = FDataLink->DataSet();
  if (!ds) return;
  Integer count = FDataLink->RecordCount();
  // The offset is measured from the middle of the view. With 10 records in view and place 3 it is
  // 3 + 1 - 5 = -1, so MoveBy(1) bookmarks the record at place 4; with 9 in view the middle is
  // also 4. The last MoveBy returns to the starting record.
  FSavedPositionOffset = FDataLink->ActiveRecord() + ((count + 1) % 2) - count / 2;
  ds->MoveBy(-FSavedPositionOffset);
  FSavedPositionBookmark = ds->GetBookmark();
  ds->MoveBy(FSavedPositionOffset);
}

void TCustomDBGridEh::RestoreViewPosition() {
  TDataSet* ds = FDataLink->DataSet();
  // Nothing is restored without a saved bookmark or when its record is gone. Otherwise the middle
  // record is found first and the stored offset leads back to the one that was current.
  if (!ds || FSavedPositionBookmark.empty() || !ds->BookmarkValid(FSavedPositionBookmark)) return;
  ds->GotoBookmark(FSavedPositionBookmark);
  ds->MoveBy(FSavedPositionOffset);
}

// ---------------------------------------------------------------------------
// Incremental search

bool TCustomDBGridEh::LocateText(const String& FieldName, const String& Text, TLocateTextOptionsEh Options,
                                 TLocateTextDirectionEh Direction, TLocateTextMatchingEh Matching,
                                 TLocateTextTreeFindRangeEh TreeFindRange) {
  // A grid without a centre of its own uses the shared one. The wait cursor is ended on the
  // exception path as well.
  TDBGridEhCenter* center = Center() ? Center() : GetGridEhCenter();
  BeginWaitCursor();
  bool found;
  try {
    found = center->LocateText(this, FieldName, Text, Options, Direction, Matching, TreeFindRange);
  } catch (...) {
    EndWaitCursor();
    throw;
  }
  EndWaitCursor();
  return found;
}

// Text is added to what has been typed so far; an empty Text repeats the search. Direction 0
// searches the whole data, 1 goes down and -1 up. Timeout becomes the running interval, and a
// negative one means no timeout.
void TCustomDBGridEh::IncSearch(const String& Text, Integer Timeout, Integer Direction) {
  if (!FDataLink->Active()) return;
  String newText = FIncSearchText + Text;
  String old = FIncSearchText;
  bool found = false;
  if (!newText.empty()) {
    LockPaint();
    try {
      // Typed text searches from the first record; next and previous step
      // on from the current one.
      TLocateTextDirectionEh dir = Direction > 0 ? ltdDownEh : Direction < 0 ? ltdUpEh : ltdAllEh;
      found = LocateText(String(), newText, {ltoCaseInsensitiveEh, ltoMatchFormatEh, ltoStopOnEscape}, dir,
                         ltmFromBegining);
      // The text kept is the cell's own spelling of what matched: "sm" typed against a cell
      // "Smith" becomes "Sm".
      if (found)
        if (TColumnEh* c = CurrentColumn()) newText = TextPrefixEh(c->CellDisplayText(), Integer(newText.size()));
    } catch (...) {
      UnlockPaint();
      throw;
    }
    UnlockPaint();
  }
  HideEditor();
  FIncSearching = true;
  // A character that leads to no match is dropped. With "Smi" found, typing "x" leaves "Smi" in
  // place, and the next character is tried from there.
  FIncSearchText = found ? newText : old;
  InvalidateRow(Row());
  FIncSearchInterval = Timeout;
  StartIncSearchTimer();
}

void TCustomDBGridEh::StopIncSearch() {
  StopIncSearchTimer();
  FIncSearching = false;
  FIncSearchText.clear();
  InvalidateRow(Row());
  if (FOptions.Contains(dgAlwaysShowEditor) && IsEditorAlwaysShown()) ShowEditorEh();
}

// ---------------------------------------------------------------------------
// Window messages

void TCustomDBGridEh::ApplyDeferredResize() {
  // WM_SIZE sets this flag when the window changes size under an update lock; the row count and
  // scroll bar are then brought up to date here in one go.
  FResizePending = false;
  if (!HandleAllocated()) return;
  UpdateRowCount();
  UpdateVertScrollBar();
}

void TCustomDBGridEh::CreateParams(TCreateParams& Params) {
  TCustomGridEh::CreateParams(Params);
  // This runs again whenever the window is recreated. The flag keeps the grid's own input method
  // as first read, so a mode set meanwhile for a column cannot replace it.
  if (!FOwnImeTaken) {
    FOwnImeMode = ImeMode();
    FOwnImeName = ImeName();
    FOwnImeTaken = true;
  }
  if (Flat() && Ctl3D()) {
    // A flat grid gives up the system's border and keeps a frame of one pixel. WM_NCCALCSIZE
    // reserves that pixel and PaintFlatBorder draws in it, so the three depend on FFrameWidth
    // agreeing.
    Params.Style &= ~DWORD(WS_BORDER);
    Params.ExStyle &= ~DWORD(WS_EX_CLIENTEDGE);
    FFrameWidth = BorderStyle() == bsSingle ? 1 : 0;
  } else {
    FFrameWidth = 0;
  }
  // Keeps the grid's painting out of its child windows, such as the in-cell and filter editors.
  Params.Style |= WS_CLIPCHILDREN;
}

void TCustomDBGridEh::PaintFlatBorder() {
  if (FFrameWidth <= 0 || !HandleAllocated()) return;
  HDC dc = GetWindowDC(Handle());
  RECT r;
  GetWindowRect(Handle(), &r);
  // GetWindowDC has its origin at the window's corner, while GetWindowRect gives screen
  // coordinates, so the rectangle is shifted to start at 0, 0.
  OffsetRect(&r, -r.left, -r.top);
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  ReleaseDC(Handle(), dc);
}

void TCustomDBGridEh::FlatChanged() {
  FTitleTextInset = Flat() ? 2 : 4;
  // The border styles are chosen in CreateParams, so an existing window has to be created anew to
  // take them.
  if (HandleAllocated()) RecreateWnd();
  LayoutChanged();
}

void TCustomDBGridEh::WndProc(TMessage& Message) {
  // With automatic dragging and several records to drag, a press first
  // selects; the drag starts when the mouse moves (FDragPending).
  bool press = Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK;
  if (press && DragMode() == dmAutomatic && FOptions.Contains(dgMultiSelect) && !IsDesigning()) {
    // Automatic mode would start the drag at the press, before the grid could select. It is
    // switched off for this one message; the guard's destructor puts it back even when a handler
    // throws.
    SetDragMode(dmManual);
    FDragSelectedRows = true;
    struct TRestore {
      TCustomDBGridEh* G;
      ~TRestore() {
        G->FDragSelectedRows = false;
        G->SetDragMode(dmAutomatic);
      }
    } restore{this};
    TCustomGridEh::WndProc(Message);
    return;
  }
  TCustomGridEh::WndProc(Message);
}

// A press (left or right) on the filter cell of a filterable column edits
// that cell: a selection goes first, so that the filter editor can show; a
// left press then goes on in the filter editor, which puts its caret where
// the press was. The grid itself does nothing more with the press.
bool TCustomDBGridEh::FilterCellPress(TMessage& Message) {
  if (IsDesigning() || !FSTFilter->Visible()) return false;
  TPoint p(Message.XPos(), Message.YPos());
  TGridCoord cell = CellAtPoint(p.X, p.Y);
  // The filter row is the last row before the data, directly under the titles.
  if (cell.Y != FTitleOffset - 1 || cell.X < FIndicatorOffset) return false;
  Integer dataCol = RawToDataColumn(cell.X);
  if (!IsColumnFilterable(dataCol)) return false;
  ClearSelection();
  EditFilterCell(dataCol);
  if (Message.Msg == WM_LBUTTONDOWN && FFilterEdit && FFilterEdit->HandleAllocated() && FFilterEdit->Visible()) {
    POINT at{p.X, p.Y};
    ::ClientToScreen(Handle(), &at);
    ::ScreenToClient(FFilterEdit->Handle(), &at);
    SendMessageW(FFilterEdit->Handle(), WM_LBUTTONDOWN, Message.WParam, MAKELPARAM(at.x, at.y));
  }
  FFilterPressTime = Integer(GetMessageTime());
  FPressPoint = p;
  Message.Result = 0;
  return true;
}

// True means the message is finished, with the base class already called where a case needs it.
// False leaves it to the caller's usual handling.
bool TCustomDBGridEh::DispatchInput(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSEWHEEL:
      // While the in-cell editor's drop-down is open the wheel is the
      // list's; the record stays.
      if (auto* ed = dynamic_cast<TDBGridInplaceEdit*>(InplaceEditor());
          ed && ed->IsWindowShown() && ed->ListVisible() &&
          ed->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam) != 0) {
        Message.Result = 1;
        return true;
      }
      // While the filter row holds the focus the wheel is its editor's,
      // and the record stays. What the editor passes back up to the grid
      // ends here.
      if (FFilterEdit && FFilterEdit->HandleAllocated() && FFilterEdit->Visible()) {
        HWND focus = FocusedWindow();
        if (focus && (focus == FFilterEdit->Handle() || IsChild(FFilterEdit->Handle(), focus))) {
          if (!FInFilterWheel) {
            FInFilterWheel = true;
            struct TDone {
              bool& Flag;
              ~TDone() { Flag = false; }
            } done{FInFilterWheel};
            FFilterEdit->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
          }
          Message.Result = 1;
          return true;
        }
      }
      return false;
    case WM_LBUTTONDBLCLK: {
      // The position is kept because DblClick has no coordinates of its own. The old flag is
      // restored, not just cleared, so a nested double click does not end the outer one's state.
      bool saved = FInDblClickMessage;
      FInDblClickMessage = true;
      FDblClickPos = TPoint(Message.XPos(), Message.YPos());
      try {
        TCustomGridEh::Dispatch(Message);
      } catch (...) {
        FInDblClickMessage = saved;
        throw;
      }
      FInDblClickMessage = saved;
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      return FilterCellPress(Message);
    case WM_CHAR: {
      char32_t ch = char32_t(Message.WParam);
      // Characters beyond the basic plane arrive as two messages with half a pair each, and half a
      // pair cannot be written as UTF-8, so the text stays empty.
      bool surrogate = ch >= 0xD800 && ch < 0xE000;
      FWMCharText = surrogate ? String() : Utf8Encode(ch);
      struct TClear {
        String& S;
        ~TClear() { S.clear(); }
      } clear{FWMCharText};
      // A character that reaches the grid while its filter row is being
      // edited goes on in the filter editor. The character is the editor's
      // then: it is not typed into a cell as well. A selection that hides
      // the filter editor goes first, as for a press on a filter cell; one
      // that stays (the grid keeps selections) leaves the character typed
      // nowhere: the user was typing a filter, not editing a record. When
      // the filter row itself has gone, the character is the grid's.
      if (FFilterEditing && FFilterEdit && (ch >= 32 || ch == 8)) {
        if (!CanShowFilterEditor()) ClearSelection();
        PlaceFilterEditor(false);
        if (FFilterEditing && FFilterEdit->HandleAllocated() && FFilterEdit->Visible()) {
          // The typed text goes on at the end of the filter, wherever the
          // editor's caret was left. The edit counts its caret in UTF-16
          // units: a character beyond the basic plane takes two.
          FFilterEdit->SetSelStart(Integer(Utf8ToUtf16(FFilterEdit->Text()).size()));
          FFilterEdit->SetSelLength(0);
          PostMessageW(FFilterEdit->Handle(), WM_CHAR, Message.WParam, Message.LParam);
          Message.Result = 0;
          return true;
        }
        if (FFilterEditing) {
          MessageBeep(0);
          Message.Result = 0;
          return true;
        }
      }
      TColumnEh* c = CurrentColumn();
      TDataSet* ds = FDataLink->DataSet();
      TInplaceEdit* ed = InplaceEditor();
      bool editorShown = ed && ed->IsWindowShown();
      if (c && (c->GetCellKind() == cckImage || c->GetCellKind() == cckCheckBox) && ch == ' ' &&
          !FOptions.Contains(dgRowSelect)) {
        // The handler gets a copy of the character and can keep the box unchanged by altering it.
        // Shift steps the value backwards.
        char32_t k = ch;
        if (OnKeyPress) OnKeyPress(this, k);
        if (k == ' ' && FDataLink->Active()) c->StepCellValue(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
        return true;
      }
      if (TreeOfDataSet() && (ch == '*' || ch == '+' || ch == '-')) {
        TCustomControl::Dispatch(Message);   // the tree keys, no editor
        return true;
      }
      // This must agree with the test in KeyPress. If it were false where KeyPress searches, the
      // base grid could open the editor for a character that belongs to the search.
      bool searching = FIncSearching ||
                       (FOptionsEh.Contains(dghIncSearch) && !IsColumnEditable(SelectedIndex())) ||
                       (FOptionsEh.Contains(dghPreferIncSearch) && !FOptions.Contains(dgAlwaysShowEditor) &&
                        !editorShown);
      if (searching && (ch >= 32 || ch == 8) && FDataLink->Active() && ds && !IsEditMode(ds->State())) {
        TCustomControl::Dispatch(Message);   // key-press handling only: no editor opens
        return true;
      }
      TCustomGridEh::Dispatch(Message);
      return true;
    }
    case WM_VSCROLL: {
      // A value in LParam means that a scroll bar control sent the message and not the window's
      // own bar.
      if (Message.LParam != 0) return false;
      if (!AcquireFocus()) return true;
      Message.Result = 0;
      if (!FDataLink->Active()) return true;
      TDataSet* ds = FDataLink->DataSet();
      Integer active = FDataLink->ActiveRecord(), count = FDataLink->RecordCount();
      Integer page = std::max<Integer>(1, VisibleRowCount());
      switch (LOWORD(Message.WParam)) {
        // The line arrows scroll the view, not the record by one: the move goes just past the top
        // or bottom record in view, as in StepAnchor.
        case SB_LINEUP: ds->MoveBy(-active - 1); break;
        case SB_LINEDOWN: ds->MoveBy(count - active); break;
        case SB_PAGEUP: ds->MoveBy(-page); break;
        case SB_PAGEDOWN: ds->MoveBy(page); break;
        case SB_THUMBPOSITION: {
          // While the thumb was dragged, tracking has already moved the dataset, so the position
          // sent at release is skipped once.
          if (FThumbTracked) {
            FThumbTracked = false;
            break;
          }
          if (!ds->IsSequenced()) {
            // Without record numbers the thumb's position is read as a command: 0 goes to the
            // first record, 1 a page back, 3 a page on and 4 to the last; 2 changes nothing.
            switch (HIWORD(Message.WParam)) {
              case 0: ds->First(); break;
              case 1: ds->MoveBy(-page); break;
              case 3: ds->MoveBy(page); break;
              case 4: ds->Last(); break;
            }
            break;
          }
          SCROLLINFO si{};
          si.cbSize = sizeof(si);
          si.fMask = SIF_ALL;
          GetScrollInfo(Handle(), SB_VERT, &si);
          // The message itself carries 16 bits of the position, which would be cut off beyond
          // 65535 records; GetScrollInfo gives all 32.
          Integer pos = si.nTrackPos, total = ds->RecordCount();
          if (pos > 1 && pos < total) ds->SetRecNo(pos);
          else if (pos >= total) ds->Last();
          else ds->First();
          break;
        }
        case SB_THUMBTRACK:
          if (VertScrollBar()->Tracking()) {
            SCROLLINFO si{};
            si.cbSize = sizeof(si);
            si.fMask = SIF_ALL;
            GetScrollInfo(Handle(), SB_VERT, &si);
            // The dataset moves by the difference between the thumb and its record number, so
            // repeated messages at one place move nothing.
            ds->MoveBy(si.nTrackPos - ds->RecNo());
            FThumbTracked = true;
          }
          break;
        case SB_TOP: ds->First(); break;
        case SB_BOTTOM: ds->Last(); break;
      }
      return true;
    }
    case WM_HSCROLL:
      // With tracking the columns follow the thumb as it is dragged.
      if (Message.LParam == 0 && HorzScrollBar()->Tracking() && LOWORD(Message.WParam) == SB_THUMBTRACK)
        Perform(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, HIWORD(Message.WParam)), 0);
      else
        TCustomGridEh::Dispatch(Message);
      UpdateHorzExtScrollBar();
      return true;
    case WM_TIMER:
      if (Message.WParam == kAutoScrollTimer) {
        if (FRowSelecting || FRectSelecting || FDBGridEhState == 2) AutoScrollStep();
        if (FDBGridEhState == 7) TrackRecordMoving(CursorClientPos(), true);
        return true;
      }
      if (Message.WParam == kIncSearchTimer) {
        // The interval passed without another search step, so the search ends and its text is
        // forgotten.
        StopIncSearch();
        return true;
      }
      return false;
    case WM_SETFOCUS: {
      TInplaceEdit* ed = InplaceEditor();
      if (!(ed && ed->HandleAllocated() && reinterpret_cast<HWND>(Message.WParam) == ed->Handle()))
        UpdateColumnIme();
      TCustomGridEh::Dispatch(Message);
      if (FOptions.Contains(dgRowSelect)) InvalidateRow(Row());
      // Coming back to a grid whose filter row is being edited goes on
      // typing in the filter editor.
      if (FFilterEditing && FFilterEdit && FFilterEdit->HandleAllocated() && FFilterEdit->Visible() &&
          reinterpret_cast<HWND>(Message.WParam) != FFilterEdit->Handle())
        ::SetFocus(FFilterEdit->Handle());
      FocusMoving(Handle());
      return true;
    }
    case WM_KILLFOCUS: {
      TInplaceEdit* ed = InplaceEditor();
      HWND to = reinterpret_cast<HWND>(Message.WParam);
      // Going into the grid's own editor does not count as leaving. For another window the pending
      // sort is done now, as that window would receive the release of Ctrl.
      if (!(ed && ed->HandleAllocated() && to == ed->Handle())) ApplyPendingSortMarking();
      // The column's input method stays with the column (taken again when
      // the focus comes back).
      ResetControlIme(this);
      TCustomGridEh::Dispatch(Message);
      if (!(ed && ed->HandleAllocated() && to == ed->Handle())) ActivateDefaultKeyboardLayout();
      if (FOptions.Contains(dgRowSelect)) InvalidateRow(Row());
      FocusMoving(to);
      return true;
    }
    case WM_SETCURSOR:
      if (LOWORD(Message.LParam) == HTCLIENT && reinterpret_cast<HWND>(Message.WParam) == Handle() && Screen &&
          !IsDesigning()) {
        Integer state = FDBGridEhState;
        // During a mouse action the cursor follows the action's own state; otherwise the place
        // under the mouse decides.
        if (!FTrackingMouse) {
          Integer o, p, c;
          SizingHitTest(FHitTestPoint.X, FHitTestPoint.Y, o, p, c, state);
        }
        if (state == 6) {
          ::SetCursor(Screen->Cursors(crHSplit));
          Message.Result = 1;
          return true;
        }
        if (HCURSOR selectCursor = SelectCursorAt(FHitTestPoint.X, FHitTestPoint.Y)) {
          ::SetCursor(selectCursor);
          Message.Result = 1;
          return true;
        }
      }
      return false;
    case WM_GETDLGCODE:
      TCustomGridEh::Dispatch(Message);
      // With typing used for searching, the grid asks for characters, so a dialog does not take
      // them as its access keys.
      if (FOptionsEh.Contains(dghPreferIncSearch)) Message.Result |= DLGC_WANTCHARS;
      return true;
    case WM_CANCELMODE:
    case CM_CANCELMODE: {
      TCustomGridEh::Dispatch(Message);
      // Read before CancelMouseTracking, which sets the state to 0; the cleanup after it depends
      // on the old value.
      Integer state = FDBGridEhState;
      CancelMouseTracking();
      if (state == 6) DrawSizingLineEh();
      else if (state != 0) StopTimer();
      FDBGridEhState = 0;
      return true;
    }
    case CM_HINTSHOW:
      TCustomGridEh::Dispatch(Message);
      // A result of 0 means that the hint may be shown; after a refusal by the base handling it is
      // not filled in.
      if (Message.Result == 0 && Message.LParam) FillHintInfo(*reinterpret_cast<THintInfo*>(Message.LParam));
      return true;
    case CM_HINTSHOWPAUSE:
      if (auto* pause = reinterpret_cast<Integer*>(Message.LParam)) *pause = HintPauseAt(*pause);
      return true;
    case WM_SIZE:
      TCustomGridEh::Dispatch(Message);
      if (FUpdateLock > 0) FResizePending = true;
      UpdateHorzExtScrollBar();
      return true;
    case WM_ERASEBKGND:
      // Every pixel of the grid is painted by the grid.
      Message.Result = 1;
      return true;
    case WM_NCCALCSIZE:
      TCustomGridEh::Dispatch(Message);
      // Makes the client area smaller by the frame on each side, so cells are not painted over the
      // flat border.
      if (FFrameWidth > 0 && Message.LParam) {
        auto* r = reinterpret_cast<RECT*>(Message.LParam);   // rgrc[0] leads NCCALCSIZE_PARAMS too
        InflateRect(r, -FFrameWidth, -FFrameWidth);
      }
      return true;
    case WM_NCPAINT:
      PaintNonClient(Message);
      return true;
    case CM_FONTCHANGED:
      TCustomGridEh::Dispatch(Message);
      BeginLayout();
      EndLayout();
      return true;
    case CM_PARENTFONTCHANGED:
      TCustomGridEh::Dispatch(Message);
      // With ParentFont, the title and footer fonts follow the grid's font; the layout is computed
      // once, after both have changed.
      if (ParentFont()) {
        FSelfChangingTitleFont = true;
        FTitleFont->Assign(Font());
        FSelfChangingTitleFont = false;
        FSelfChangingFooterFont = true;
        FFooterFont->Assign(Font());
        FSelfChangingFooterFont = false;
        LayoutChanged();
      }
      return true;
    case CM_PARENTCOLORCHANGED:
      TCustomGridEh::Dispatch(Message);
      if (ParentColor()) {
        SetFooterColor(Color());
        Invalidate();
      }
      return true;
    case CM_SYSCOLORCHANGE:
      TCustomGridEh::Dispatch(Message);
      // The button images and scroll bar pixels were drawn in the old system colours, so they are
      // thrown away and made again when needed.
      ButtonBitmapCacheEh()->Clear();
      FScrollBarPixels.reset();
      return true;
    case WM_IME_STARTCOMPOSITION:
      TCustomGridEh::Dispatch(Message);
      // Opens the cell's editor as soon as an input method begins composing, so the composed text
      // has an editor to go to.
      ShowEditor();
      return true;
  }
  return false;
}
