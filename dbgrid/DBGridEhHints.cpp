// What the clipboard and selection commands may do now, and the grid's
// hints: a title's own hint, and tool tips that repeat a cell's text over
// the cell when it does not fit or is cut off at the right.
#include <algorithm>

#include "DBGridEh.h"
#include "DBGridEhImpExp.h"
#include "Forms.h"
#include "ImgList.h"
#include "PlatformEh.h"

// Tells which clipboard and selection commands are possible now, and works out the hint for the
// cell under the mouse. HintPauseAt chooses the delay; FillHintInfo then finds the cell from
// FMousePos, takes its text, font and alignment, and measures whether the text fits. The font
// travels in the grid's one HintFont, whose pointer goes into the hint data and reaches
// CalcHintRect as AData. That font must therefore stay alive and unchanged while the hint is
// shown.
TOVANI_IMPLEMENT_CLASS(TDBGridEhToolTipsWindow, THintWindow)

TRect TDBGridEhToolTipsWindow::CalcHintRect(Integer MaxWidth, const String& AHint, void* AData) {
  // The font is set before the base class measures, so the window gets the size of the text as the
  // cell draws it. The color is replaced so that a cell's own text color does not carry over to
  // the hint.
  if (auto* font = static_cast<TFont*>(AData)) {
    Canvas()->Font()->Assign(font);
    Canvas()->Font()->SetColor(clWindowText);
  }
  return THintWindow::CalcHintRect(MaxWidth, AHint, AData);
}

// ---------------------------------------------------------------------------
// Availability of the edit commands

bool TCustomDBGridEh::CanCopySelection() {
  return FDataLink->Active() && FSelection->SelectionType() != gstNon;
}

bool TCustomDBGridEh::CanDeleteSelection() {
  TDataSet* ds = FDataLink->DataSet();
  if (!FDataLink->Active() || FReadOnly || !ds || ds->IsEmpty() || !ds->CanModify()) return false;
  // Selected records need the right to delete, while a rectangle or whole columns need the right
  // to update.
  switch (FSelection->SelectionType()) {
    case gstRecordBookmarks:
    case gstAll: return FAllowedOperations.Contains(alopDeleteEh);
    case gstRectangle:
    case gstColumns: return FAllowedOperations.Contains(alopUpdateEh);
    default: return false;
  }
}

// Cutting takes both: something to copy and the right to remove it.
bool TCustomDBGridEh::CanCutSelection() { return CanCopySelection() && CanDeleteSelection(); }

bool TCustomDBGridEh::CanPasteSelection() {
  TDataSet* ds = FDataLink->DataSet();
  if (!FDataLink->Active() || FReadOnly || !ds || !ds->CanModify()) return false;
  if (!IsClipboardFormatAvailable(CF_VCLDBIF()) && !IsClipboardFormatAvailable(CF_TEXT)) return false;
  // A record being inserted accepts a paste even where updating is not allowed.
  return ds->State() == dsInsert || FAllowedOperations.Contains(alopUpdateEh);
}

bool TCustomDBGridEh::CanSelectAll() {
  TDataSet* ds = FDataLink->DataSet();
  return FDataLink->Active() && ds && !ds->IsEmpty() && FAllowedSelections.Contains(gstAll);
}

// ---------------------------------------------------------------------------
// Hints and tool tips

TFont* TCustomDBGridEh::HintFont() {
  // Made on first use and kept by the grid, so each new hint overwrites the font of the last one.
  if (!FHintFont) FHintFont = std::make_unique<TFont>();
  return FHintFont.get();
}

void TCustomDBGridEh::CellToolTipText(TColumnEh* Column, String& Text) {
  TField* f = Column->Field();
  TColumnCellKindEh kind = Column->GetCellKind();
  if (kind == cckImage || kind == cckCheckBox) {
    Integer i = kind == cckImage ? (f ? Column->KeyList()->IndexOf(f->Text()) : -1)
                                 : Integer(Column->CellCheckState());
    Text = i >= 0 && i < Column->PickList()->Count() ? Column->PickList()->Strings(i) : String();
  } else if (f) {
    Text = Column->CellDisplayText();
  }
}

Integer TCustomDBGridEh::HintPauseAt(Integer DefaultPause) {
  TGridCoord cell = CellAtPoint(FMousePos.X, FMousePos.Y);
  Integer dataCol = RawToDataColumn(cell.X);
  if (cell.X < FIndicatorOffset || dataCol >= FColumns->Count() || cell.Y < 0) return DefaultPause;
  TColumnEh* c = FColumns->Item(dataCol);
  Integer hk, vk, ac, ar;
  GetCellType(cell.X, cell.Y, hk, vk, ac, ar);
  if (vk == raFooterEh) {
    TColumnFooterEh* footer = c->GetFooterForRow(ar);
    // Zero shows a tool tip at once. A title with a hint of its own falls through to the
    // application's normal pause.
    if (footer && footer->ToolTips()) return 0;
  } else if (vk == raDataEh) {
    if (FDataLink->Active() && c->ToolTips()) return 0;
  } else if (vk == raTitleEh) {
    if (c->Title()->ToolTips() && c->Title()->Hint().empty()) return 0;
  }
  return Application ? Application->HintPause() : DefaultPause;
}

// There are three ways out. Returning with Info untouched keeps the control's own hint, an empty
// HintStr shows none, and a filled Info shows the text over the cell.
void TCustomDBGridEh::FillHintInfo(THintInfo& Info) {
  TGridCoord cell = CellAtPoint(FMousePos.X, FMousePos.Y);
  Integer dataCol = RawToDataColumn(cell.X);
  if (cell.X < FIndicatorOffset || dataCol < 0 || dataCol >= FColumns->Count() || cell.Y < 0) return;
  TColumnEh* c = FColumns->Item(dataCol);
  Integer hk, vk, ac, ar;
  GetCellType(cell.X, cell.Y, hk, vk, ac, ar);
  TRect r = CellClientRect(cell.X, cell.Y);
  if (vk == raTitleEh && !c->Title()->Hint().empty()) {
    String hint = c->Title()->Hint();
    // A hint may hold a short and a long part: of "Name|Full name" just "Name" is shown.
    size_t bar = hint.find('|');
    Info.HintStr = bar == String::npos ? hint : hint.substr(0, bar);
    Info.CursorRect = r;
    return;
  }
  bool wanted = (vk == raTitleEh && c->Title()->ToolTips()) ||
                ((vk == raDataEh || vk == raFooterEh) && FDataLink->Active() && c->ToolTips());
  // Where no tool tip applies the control's own hint stays.
  if (!wanted || MouseCapture() || GetKeyState(VK_CONTROL) < 0) return;
  // This is where the cell would end at the column's full width; r.Right may lie before it, and
  // cutRight below compares the two.
  Integer cellEnd = r.Left + c->Width();
  String text;
  TAlignment alignment = taLeftJustify;
  bool wordWrap = false;
  bool alwaysCut = false;
  TFont* font = nullptr;
  if (vk == raTitleEh) {
    Integer marker = c->SortMarkerAreaWidth();
    // Both edges move by the same amount, 18 pixels for a marker area of 20, so the marker is not
    // mistaken for a cut-off cell.
    if (marker > 2) {
      r.Right -= marker - 2;
      cellEnd -= marker - 2;
    }
    text = c->Title()->Caption();
    wordWrap = TitleHeight() > 0 || TitleLines() != 0;
    if (UseMultiTitle()) {
      // Only the column's own (leaf) part of a multi-line title.
      THeadTreeNode* leaf = LeafOfColumn(dataCol);
      if (leaf && leaf->Column == c) {
        text = leaf->Text;
        // The leaf is the lowest part of the title. With a bottom of 60 and a height of 20 it
        // starts at 41, and a mouse above that is over a parent heading, which gets no tip.
        r.Top = r.Bottom - leaf->Height + 1;
        if (FMousePos.Y < r.Top) {
          Info.HintStr.clear();
          return;
        }
      }
      wordWrap = true;
    }
    alignment = c->Title()->Alignment();
    font = c->Title()->Font();
    if (c->Title()->Orientation() == tohVertical) {
      // The text runs up the cell: measured in the turned rectangle.
      wordWrap = false;
      TransposeRectSize(r);
    }
  } else if (vk == raDataEh) {
    // Below the last record there is no cell text to show.
    if (ar >= FDataLink->RecordCount()) {
      Info.HintStr.clear();
      return;
    }
    if (c->AlwaysShowEditButton()) {
      // The text area ends where the edit buttons begin, and cellEnd moves with it. Over the
      // buttons themselves there is no tip.
      cellEnd = r.Left + c->Width() - c->EditButtonsAreaWidth();
      r.Right = std::min(r.Right, cellEnd);
      if (FMousePos.X > r.Right) {
        Info.HintStr.clear();
        return;
      }
    }
    // The tree indent and the image strip are not the text's.
    if (IsTreeColumn(dataCol)) r.Left += TreeAreaWidth();
    if (c->ImageList() && c->ShowImageAndText()) r.Left += c->ImageList()->Width() + 5;
    if (FMousePos.X < r.Left) {
      Info.HintStr.clear();
      return;
    }
    TColumnCellKindEh kind = c->GetCellKind();
    // Such a cell shows a picture or a box instead of its text, so the fit test is passed over and
    // the tip appears even if the text would fit.
    alwaysCut = kind == cckImage || kind == cckCheckBox;
    alignment = alwaysCut ? taLeftJustify : c->Alignment();
    wordWrap = c->WordWrap() && WordWrapAllowed();
    font = c->Font();
    // The text and alignment the cell shows: the cell-parameter events may
    // change both, as they do for drawing.
    HintFont()->Assign(font);
    TColCellParamsEh params;
    // The values below are read with row ar as the draw record. RestoreDrawRecord must follow on
    // the normal path and on an exception, or the grid would stay on that record.
    SetDrawRecord(ar);
    try {
      CellToolTipText(c, text);
      params.Col = cell.X;
      params.Row = cell.Y;
      params.State = TGridDrawState{};
      params.Font = HintFont();
      params.Background = Canvas()->Brush()->Color();
      params.Alignment = alignment;
      params.Text = text;
      params.ImageIndex = c->CellImageIndex();
      params.CheckState = c->CellCheckState();
      params.ReadOnly = c->ReadOnly();
      // The grid's handler runs first and the column's second, so the column sees the changed font
      // and background and has the last word.
      GetCellParams(c, params.Font, params.Background, params.State);
      c->DoGetCellParams(false, &params);
    } catch (...) {
      RestoreDrawRecord();
      throw;
    }
    RestoreDrawRecord();
    text = params.Text;
    alignment = params.Alignment;
    font = HintFont();
  } else {
    TColumnFooterEh* footer = c->GetFooterForRow(ar);
    if (!footer) {
      Info.HintStr.clear();
      return;
    }
    font = footer->Font();
    wordWrap = footer->WordWrap();
    alignment = footer->Alignment();
    text = GetFooterValue(ar, c);
  }
  // The fit test: the text measured in the cell's font and width, in the
  // height the row leaves below its text inset.
  bool fits = !alwaysCut;
  Integer textWidth = 0;
  if (HandleAllocated()) {
    TCanvas* canvas = Canvas();
    // For data cells the font is already in HintFont, perhaps changed by the events, and copying
    // it again is needless.
    if (font != HintFont()) HintFont()->Assign(font);
    canvas->Font()->Assign(HintFont());
    Integer textHeight = 0;
    if (MeasureCellText(DrawTextBiDiModeFlagsReadingOnly(), canvas, wordWrap ? 2 : 0, textWidth, textHeight,
                        wordWrap, r, text, FTitleTextInset))
      fits = false;
  }
  // Right-aligned text can fit the full column and still lose its end at the visible edge. With
  // cellEnd 300 and r.Right 250 the tip is shown; a difference of two pixels is let pass.
  bool cutRight = alignment == taRightJustify && r.Right < cellEnd - 2;
  if (fits && !cutRight) {
    Info.HintStr.clear();
    return;
  }
  Info.HintStr = text;
  Info.CursorRect = r;
  Integer x;
  switch (alignment) {
    // The tip ends near the cell's right edge: cellEnd 200 and a text 120 wide give 74.
    case taRightJustify: x = cellEnd - textWidth - 6; break;
    // The tip is centered over the cell: from 100 to 200 with a text 120 wide, 200 - 120 + 60 - 48
    // - 5 gives 87.
    case taCenter: x = cellEnd - textWidth + textWidth / 2 - (cellEnd - r.Left - 4) / 2 - 5; break;
    default: x = r.Left - 1; break;
  }
  Integer y = Flat() ? r.Top - 2 : r.Top - 1;
  POINT p{x, y};
  // HintPos is wanted in screen coordinates, while the cell rectangle is in the grid's own.
  if (HandleAllocated()) ::ClientToScreen(Handle(), &p);
  Info.HintPos = TPoint(p.x, p.y);
  Info.HintData = HintFont();
  // Wrapped text is held to about the cell's width, so it breaks into lines much as in the cell:
  // 150 pixels give 146.
  if (wordWrap) Info.HintMaxWidth = r.Width() - 4;
}
