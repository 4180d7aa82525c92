/*
 * A grid control that shows a data controller's rows under a sortable header, either on its own or
 * inside a popup. Its columns are collection items that double as the controller's items, so
 * column index and item index must agree. Layout changes gather in a bit mask while the grid is
 * locked, and the layout is rebuilt once the lock count is back at zero. The view info measures
 * columns, then rows, then blank areas, and the painter draws from those stored rectangles. Keys
 * and mouse move the controller's focused row, and its notices come back to repaint rows or
 * rebuild the layout.
 */
#include "cxLookupGrid.h"

#include <algorithm>

#include "cxEditDataRegisteredRepositoryItems.h"
#include "cxEditRepositoryItems.h"

TOVANI_IMPLEMENT_CLASS(TcxLookupGridDataController, TcxDataController)
TOVANI_IMPLEMENT_CLASS(TcxLookupGridDefaultValuesProvider, TcxCustomEditDefaultValuesProvider)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxLookupGridColumn, TCollectionItem)
TOVANI_IMPLEMENT_CLASS(TcxLookupGridColumns, TCollection)
TOVANI_IMPLEMENT_CLASS(TcxLookupGridOptions, TPersistent)
TOVANI_IMPLEMENT_CLASS(TcxLookupGridColumnViewInfo, TObject)
TOVANI_IMPLEMENT_CLASS(TcxLookupGridCellViewInfo, TObject)
TOVANI_IMPLEMENT_CLASS(TcxLookupGridRowViewInfo, TObject)
TOVANI_IMPLEMENT_CLASS(TcxLookupGridViewInfo, TObject)
TOVANI_IMPLEMENT_CLASS(TcxLookupGridPainter, TObject)
TOVANI_IMPLEMENT_CLASS(TcxCustomLookupGrid, TcxControl)

TOVANI_IMPLEMENT_ENUM_INFO(TcxGridLines, "glBoth", "glNone", "glVertical", "glHorizontal")
TOVANI_IMPLEMENT_ENUM_INFO(TcxDataSortOrder, "soNone", "soAscending", "soDescending")

namespace {

// The cursor position the lists saw last (one for the whole program).
TPoint& LastCursor() {
  // Starts at (-1, -1). MouseMove compares against this and rewrites it, so a move seen by one
  // grid also counts as seen for the others.
  static TPoint p(-1, -1);
  return p;
}

// Scope lock for a grid. A null grid is accepted and makes it do nothing, which lets columns and
// options without a grid share the same code.
struct TGridUpdate {
  TcxCustomLookupGrid* Grid;
  explicit TGridUpdate(TcxCustomLookupGrid* AGrid) : Grid(AGrid) {
    if (Grid) Grid->BeginUpdate();
  }
  // Destructors are noexcept by default, and EndUpdate can rebuild the whole layout and throw.
  // Without noexcept(false) such an exception would end the program instead of reaching the
  // caller.
  ~TGridUpdate() noexcept(false) {
    if (Grid) Grid->EndUpdate();
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Data controller

TcxCustomLookupGrid* TcxLookupGridDataController::Grid() const { return static_cast<TcxCustomLookupGrid*>(Owner()); }

// The controller's items are the columns themselves, looked up by position, so the two orders must
// stay equal. TcxLookupGridColumn::SetIndex tells the controller when a column moves.
TObject* TcxLookupGridDataController::GetItem(Integer Index) const { return Grid()->Columns()->Items(Index); }

// Answers true when the controller stores text for this column's item. The index is checked
// against the item count because a column can be in the collection before ColumnAdded has made it
// an item.
bool TcxLookupGridDefaultValuesProvider::IsDisplayFormatDefined(bool) {
  auto* column = dynamic_cast<TcxLookupGridColumn*>(Owner());
  if (!column || !column->Grid()) return false;
  TcxCustomDataController* dc = column->Grid()->DataController();
  const Integer i = column->Index();
  return dc && i >= 0 && i < dc->GetItemCount() && dc->GetItemTextStored(i);
}

// ---------------------------------------------------------------------------
// Column

TcxLookupGridColumn::TcxLookupGridColumn(TCollection* ACollection) {
  if (ACollection) SetCollection(ACollection);
}

// With a living grid, the column leaves the controller and then the collection inside one lock, so
// the rebuild at the end of the block no longer meets it. While the grid is being destroyed both
// steps are skipped, because the controller is already gone by then.
TcxLookupGridColumn::~TcxLookupGridColumn() {
  TcxCustomLookupGrid* grid = Grid();
  if (grid && !grid->IsGridDestroying()) {
    TGridUpdate lock(grid);
      grid->ColumnRemoved(this);
      TCollectionItem::SetCollection(nullptr);
    }
  // Goes through the setter so that the repository item drops this column from its listeners.
  // Otherwise it would keep a pointer to a deleted column.
  SetRepositoryItem(nullptr);
  FInternalRepositoryItem.reset();
  FDefaultValuesProvider.reset();
}

// Only the first entry into a grid's columns takes the long path. Leaving (null), entering another
// kind of collection, or a later call once FJoined is set goes straight to the base class.
void TcxLookupGridColumn::SetCollection(TCollection* Value) {
  auto* columns = dynamic_cast<TcxLookupGridColumns*>(Value);
  if (!columns || FJoined) {
    TCollectionItem::SetCollection(Value);
    return;
  }
  // Joining a grid's columns: the data controller item is added inside one
  // update of the grid, so the layout is built once the column is complete.
  TGridUpdate lock(columns->Grid());
  TCollectionItem::SetCollection(Value);
  FJoined = true;
  FDefaultValuesProvider.reset(CreateDefaultValuesProvider());
  FMinWidth = 20;
  FSorting = true;
  ChangedColumn();
  // Comes after the defaults are set, so the controller receives a column that is ready for use.
  if (columns->Grid()) columns->Grid()->ColumnAdded(this);
}


TcxCustomLookupGrid* TcxLookupGridColumn::Grid() const {
  auto* columns = dynamic_cast<TcxLookupGridColumns*>(Collection());
  return columns ? columns->Grid() : nullptr;
}

// Copies another column inside one update of the collection, which also locks the grid. Caption
// and width are copied only if they were assigned in the source, so a derived caption or default
// width stays derived in the copy.
void TcxLookupGridColumn::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TcxLookupGridColumn*>(Source);
  if (!src) {
    TCollectionItem::Assign(Source);
    return;
  }
  TCollection* c = Collection();
  if (c) c->BeginUpdate();
  try {
    RestoreDefaults();
    if (src->FIsCaptionAssigned) SetCaption(src->FCaption);
    SetHeaderAlignment(src->FHeaderAlignment);
    // Must come before SetWidth, which raises the width to the current minimum. With a source
    // minimum of 10 and width of 15, copying the width first would clamp it to the default 20.
    SetMinWidth(src->FMinWidth);
    SetFixed(src->FFixed);
    SetSorting(src->FSorting);
    SetSortOrder(src->SortOrder());
    SetRepositoryItem(src->FRepositoryItem);
    if (src->FIsWidthAssigned) SetWidth(src->FWidth);
  } catch (...) {
    if (c) c->EndUpdate();
    throw;
  }
  if (c) c->EndUpdate();
}

// The controller finds items by column position, so it has to renumber them after a move.
// Otherwise sort orders and values would be read for the wrong column.
void TcxLookupGridColumn::SetIndex(Integer Value) {
  TCollectionItem::SetIndex(Value);
  if (TcxCustomLookupGrid* grid = Grid()) grid->DataController()->UpdateItemIndexes();
}

String TcxLookupGridColumn::Caption() {
  if (FIsCaptionAssigned) return FCaption;
  String s;
  GetDefaultCaption(s);
  return s;
}

void TcxLookupGridColumn::SetCaption(const String& Value) {
  FCaption = Value;
  FIsCaptionAssigned = true;
  ChangedColumn();
}

void TcxLookupGridColumn::SetFixed(bool Value) {
  if (FFixed == Value) return;
  FFixed = Value;
  ChangedColumn();
}

void TcxLookupGridColumn::SetHeaderAlignment(TAlignment Value) {
  if (FHeaderAlignment == Value) return;
  FHeaderAlignment = Value;
  ChangedColumn();
}

// A negative value becomes 0. An assigned width below the new minimum is raised with it: width 30
// and minimum 50 give width 50. A default width is not stored here, so there is nothing to adjust.
void TcxLookupGridColumn::SetMinWidth(Integer Value) {
  if (Value < 0) Value = 0;
  if (FMinWidth == Value) return;
  FMinWidth = Value;
  if (FIsWidthAssigned && FWidth < Value) FWidth = Value;
  ChangedColumn();
}

void TcxLookupGridColumn::SetSorting(bool Value) {
  if (FSorting == Value) return;
  FSorting = Value;
  ChangedColumn();
}

// The sort order lives in the controller, not in the column. A column that is not yet, or no
// longer, one of the controller's items reports soNone.
TcxDataSortOrder TcxLookupGridColumn::SortOrder() {
  TcxCustomLookupGrid* grid = Grid();
  if (!grid) return soNone;
  const Integer i = Index();
  TcxCustomDataController* dc = grid->DataController();
  if (i < 0 || i >= dc->GetItemCount()) return soNone;
  return dc->GetItemSortOrder(i);
}

void TcxLookupGridColumn::SetSortOrder(TcxDataSortOrder Value) {
  if (TcxCustomLookupGrid* grid = Grid()) grid->DataController()->ChangeSorting(Index(), Value);
}

// The item is shared, not owned: the column only registers as a listener. The old item is released
// before the new one is stored, so the column listens to at most one item set here.
void TcxLookupGridColumn::SetRepositoryItem(TcxEditRepositoryItem* Value) {
  if (FRepositoryItem == Value) return;
  if (FRepositoryItem) FRepositoryItem->RemoveListener(this);
  FRepositoryItem = Value;
  if (FRepositoryItem) FRepositoryItem->AddListener(this);
  ChangedColumn();
}

Integer TcxLookupGridColumn::Width() {
  if (FIsWidthAssigned) return FWidth;
  return GetDefaultWidth();
}

// CheckWidth changes its argument, so the value stored is the clamped one: with a minimum of 20, a
// request for 5 stores 20.
void TcxLookupGridColumn::SetWidth(Integer Value) {
  CheckWidth(Value);
  FWidth = Value;
  FIsWidthAssigned = true;
  ChangedColumn();
}

void TcxLookupGridColumn::CheckWidth(Integer& AWidth) {
  if (AWidth < FMinWidth) AWidth = FMinWidth;
}

TcxCustomEditDefaultValuesProvider* TcxLookupGridColumn::CreateDefaultValuesProvider() {
  return new TcxLookupGridDefaultValuesProvider(this);
}

TcxValueTypeClass TcxLookupGridColumn::GetValueTypeClass() {
  TcxCustomLookupGrid* grid = Grid();
  return grid ? grid->DataController()->GetItemValueTypeClass(Index()) : nullptr;
}

void TcxLookupGridColumn::SetValueTypeClass(TcxValueTypeClass Value) {
  if (TcxCustomLookupGrid* grid = Grid()) grid->DataController()->ChangeValueTypeClass(Index(), Value);
}

TcxEditRepositoryItem* TcxLookupGridColumn::GetDefaultRepositoryItem() {
  return GetDefaultEditDataRepositoryItems()->GetFallbackItem();
}

TFont* TcxLookupGridColumn::GetFont() {
  TcxCustomLookupGrid* grid = Grid();
  return grid ? grid->ViewInfo()->ContentFont() : nullptr;
}

// Prefers the shared default item. If there is none, a text item is created on first use and owned
// by the column, so Properties has an item to ask even when nothing was set.
TcxEditRepositoryItem* TcxLookupGridColumn::GetFallbackRepositoryItem() {
  if (TcxEditRepositoryItem* item = GetDefaultRepositoryItem()) return item;
  if (!FInternalRepositoryItem) FInternalRepositoryItem = std::make_unique<TcxEditRepositoryTextItem>(nullptr);
  return FInternalRepositoryItem.get();
}

TcxEditRepositoryItem* TcxLookupGridColumn::GetActualRepositoryItem() {
  return FRepositoryItem ? FRepositoryItem : GetFallbackRepositoryItem();
}

TcxCustomEditProperties* TcxLookupGridColumn::Properties() { return GetActualRepositoryItem()->Properties(); }

// Resets what the column itself stores. The sort order, held by the controller, and the repository
// item are left alone, which is why Assign copies those two separately.
void TcxLookupGridColumn::RestoreDefaults() {
  FIsCaptionAssigned = false;
  FCaption.clear();
  FIsWidthAssigned = false;
  FWidth = 0;
  FHeaderAlignment = taLeftJustify;
  FMinWidth = 20;
  FFixed = false;
  FSorting = true;
  ChangedColumn();
}

// Clears the pointer directly instead of calling SetRepositoryItem, so the sender is not asked to
// remove a listener while it is reporting its own removal.
void TcxLookupGridColumn::ItemRemoved(TcxEditRepositoryItem* Sender) {
  if (Sender == FRepositoryItem) {
    FRepositoryItem = nullptr;
    ChangedColumn();
  }
}

void TcxLookupGridColumn::PropertiesChanged(TcxEditRepositoryItem*) { ChangedColumn(); }

// The defaults declared here repeat the values set in RestoreDefaults and SetCollection, and the
// three places must be changed together. Caption and Width have no fixed default, so a Stored
// check decides for them.
TOVANI_PUBLISHED(TcxLookupGridColumn) {
  using C = TcxLookupGridColumn;
  Property("Caption", &C::Caption, &C::SetCaption).Stored(&C::IsCaptionStored);
  Property("Fixed", &C::Fixed, &C::SetFixed).Default(false);
  Property("HeaderAlignment", &C::HeaderAlignment, &C::SetHeaderAlignment).Default(Integer(taLeftJustify));
  Property("MinWidth", &C::MinWidth, &C::SetMinWidth).Default(20);
  Property("Sorting", &C::Sorting, &C::SetSorting).Default(true);
  Property("SortOrder", &C::SortOrder, &C::SetSortOrder).Default(Integer(soNone));
  Property("RepositoryItem", &C::RepositoryItem, &C::SetRepositoryItem);
  Property("Width", &C::Width, &C::SetWidth).Stored(&C::IsWidthStored);
}

// ---------------------------------------------------------------------------
// Columns

TcxLookupGridColumns::TcxLookupGridColumns(TcxCustomLookupGrid* AGrid, TClass AItemClass)
    : TCollection(AItemClass), FGrid(AGrid) {}

TPersistent* TcxLookupGridColumns::GetOwner() { return FGrid; }

void TcxLookupGridColumns::RestoreDefaults() {
  BeginUpdate();
  try {
    for (Integer i = 0; i < Count(); ++i) Items(i)->RestoreDefaults();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Locks the collection and the grid together. Once the grid is being destroyed it is left out,
// since its controller may already be gone.
void TcxLookupGridColumns::BeginUpdate() {
  TCollection::BeginUpdate();
  if (FGrid && !FGrid->IsGridDestroying()) FGrid->BeginUpdate();
}

// The collection is released first. A change it then reports through Update is still held back by
// the grid's lock and is handled in the single rebuild that follows.
void TcxLookupGridColumns::EndUpdate() {
  TCollection::EndUpdate();
  if (FGrid && !FGrid->IsGridDestroying()) FGrid->EndUpdate();
}

// Column changes made while the component is loading are ignored here, because Loaded asks for one
// layout when everything has been read.
void TcxLookupGridColumns::Update(TCollectionItem*) {
  if (FGrid && !FGrid->IsGridDestroying() && !FGrid->ComponentState().Contains(csLoading))
    FGrid->AddChanges(cxLookupGridLayoutChange);
}

// ---------------------------------------------------------------------------
// Options

TPersistent* TcxLookupGridOptions::GetOwner() { return FGrid; }

void TcxLookupGridOptions::Changed() {
  if (FGrid) FGrid->AddChanges(cxLookupGridLayoutChange);
  cxCallNotifyEvent(this, OnChanged);
}

bool TcxLookupGridOptions::AnsiSort() const {
  return FGrid && (FGrid->DataController()->Options() & dcoAnsiSort) != 0;
}

bool TcxLookupGridOptions::CaseInsensitive() const {
  return FGrid && (FGrid->DataController()->Options() & dcoCaseInsensitive) != 0;
}

// Reads the controller's whole option set, changes one bit and writes it back, so the other
// options survive. The sort flags are kept in the controller only, and without a grid the call
// does nothing.
void TcxLookupGridOptions::SetControllerOption(TcxDataControllerOptions ABit, bool Value) {
  if (!FGrid) return;
  TcxCustomDataController* dc = FGrid->DataController();
  TcxDataControllerOptions o = dc->Options();
  dc->SetOptions(Value ? TcxDataControllerOptions(o | ABit) : TcxDataControllerOptions(o & ~ABit));
}

void TcxLookupGridOptions::SetAnsiSort(bool Value) { SetControllerOption(dcoAnsiSort, Value); }
void TcxLookupGridOptions::SetCaseInsensitive(bool Value) { SetControllerOption(dcoCaseInsensitive, Value); }

void TcxLookupGridOptions::SetGridLines(TcxGridLines Value) {
  if (FGridLines == Value) return;
  FGridLines = Value;
  Changed();
}

void TcxLookupGridOptions::SetRowSelect(bool Value) {
  FRowSelect = Value;
  // Row selection and a current column exclude each other, so switching it on drops the current
  // column. SetCurrentColumn enforces the same rule for later calls.
  if (Value && FGrid) FGrid->SetCurrentColumn(nullptr);
}

void TcxLookupGridOptions::SetShowHeader(bool Value) {
  if (FShowHeader == Value) return;
  FShowHeader = Value;
  Changed();
}

// The lock joins the layout changes of the separate setters into one rebuild. Each setter that
// calls Changed still fires OnChanged on its own.
void TcxLookupGridOptions::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TcxLookupGridOptions*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  TGridUpdate lock(FGrid);
  SetAnsiSort(src->AnsiSort());
  SetCaseInsensitive(src->CaseInsensitive());
  SetColumnSorting(src->ColumnSorting());
  SetFocusRowOnMouseMove(src->FocusRowOnMouseMove());
  SetGridLines(src->GridLines());
  SetRowSelect(src->RowSelect());
  SetShowHeader(src->ShowHeader());
}

TOVANI_PUBLISHED(TcxLookupGridOptions) {
  using O = TcxLookupGridOptions;
  Property("AnsiSort", &O::AnsiSort, &O::SetAnsiSort).Default(false);
  Property("CaseInsensitive", &O::CaseInsensitive, &O::SetCaseInsensitive).Default(false);
  Property("ColumnSorting", &O::ColumnSorting, &O::SetColumnSorting).Default(true);
  Property("FocusRowOnMouseMove", &O::FocusRowOnMouseMove, &O::SetFocusRowOnMouseMove).Default(true);
  Property("GridLines", &O::GridLines, &O::SetGridLines).Default(Integer(glBoth));
  Property("RowSelect", &O::RowSelect, &O::SetRowSelect).Default(true);
  Property("ShowHeader", &O::ShowHeader, &O::SetShowHeader).Default(true);
}

// ---------------------------------------------------------------------------
// View info

TcxLookupGridColumnViewInfo::~TcxLookupGridColumnViewInfo() = default;
TcxLookupGridCellViewInfo::~TcxLookupGridCellViewInfo() = default;
TcxLookupGridRowViewInfo::~TcxLookupGridRowViewInfo() = default;

TcxLookupGridViewInfo::TcxLookupGridViewInfo(TcxCustomLookupGrid* AGrid) : FGrid(AGrid) {}
TcxLookupGridViewInfo::~TcxLookupGridViewInfo() = default;

TColor TcxLookupGridViewInfo::ContentColor() { return FGrid->Color(); }
TFont* TcxLookupGridViewInfo::ContentFont() { return FGrid->Font(); }
TColor TcxLookupGridViewInfo::ContentTextColor() { return ContentFont()->Color(); }
TColor TcxLookupGridViewInfo::HeaderColor() { return FGrid->Painter()->LookAndFeelPainter()->GetHeaderColor(); }
TFont* TcxLookupGridViewInfo::HeaderFont() { return FGrid->Font(); }
TColor TcxLookupGridViewInfo::HeaderTextColor() {
  return FGrid->Painter()->LookAndFeelPainter()->GetHeaderTextColor();
}
TColor TcxLookupGridViewInfo::SelectionColor() { return FGrid->Painter()->LookAndFeelPainter()->GetSelectionColor(); }
TColor TcxLookupGridViewInfo::SelectionTextColor() {
  return FGrid->Painter()->LookAndFeelPainter()->GetSelectionTextColor();
}

Integer TcxLookupGridViewInfo::HeaderHeight() {
  TcxCanvas* canvas = FGrid->Painter()->Canvas();
  return FGrid->Painter()->LookAndFeelPainter()->CalcHeaderHeight(canvas->FontHeight(HeaderFont()));
}

// Distance from one row to the next. Horizontal lines add a pixel below each row, so a minimum
// height of 19 gives a pitch of 20 with glBoth and 19 with glVertical. It must match what RowLines
// adds to a row.
Integer TcxLookupGridViewInfo::RowPitch() const {
  const TcxGridLines lines = FGrid->Options()->GridLines();
  return FRowMinHeight + (lines == glBoth || lines == glHorizontal ? 1 : 0);
}

// The order matters: the rows take their width and top from the header band, and the blank areas
// are whatever the band and rows leave free.
void TcxLookupGridViewInfo::Recompute() {
  FBorderSize = FGrid->GetBorderSize();
  ComputeHeaderBand();
  ComputeRows();
  ComputeBlankAreas();
}

// With the header hidden the band has no height but keeps its width and its columns, because the
// rows are laid out from them. Without columns the band is empty, and ComputeRows then produces no
// rows.
void TcxLookupGridViewInfo::ComputeHeaderBand() {
  FColumns.clear();
  if (FGrid->Columns()->Count() == 0) {
    FHeaderBand = TRect();
    return;
  }
  FHeaderBand = FGrid->GetClientBounds();
  FHeaderBand.Bottom = FHeaderBand.Top + (FGrid->Options()->ShowHeader() ? HeaderHeight() : 0);
  ComputeColumns();
}

// Works in two passes. The first describes each column and enters its width limits. The second
// places the columns from left to right, once the available width has been shared out among them.
void TcxLookupGridViewInfo::ComputeColumns() {
  TcxLookAndFeelPainterClass painter = FGrid->Painter()->LookAndFeelPainter();
  TcxLookupGridColumns* columns = FGrid->Columns();
  TcxAutoWidthObject widths(columns->Count());
  for (Integer i = 0; i < columns->Count(); ++i) {
    TcxLookupGridColumn* column = columns->Items(i);
    auto info = std::make_unique<TcxLookupGridColumnViewInfo>();
    info->Column = column;
    info->HeaderAlignment = column->HeaderAlignment();
    if (!column->IsFirst()) info->Neighbors.Include(bLeft);
    if (!column->IsLast()) info->Neighbors.Include(bRight);
    info->HeaderBorders = painter->CalcHeaderBorders(info->Neighbors);
    info->SortOrder = column->SortOrder();
    info->Caption = column->Caption();
    SetupColumnStyle(info.get(), column);
    TcxAutoWidthItem* item = widths.NewItem();
    item->MinWidth = column->MinWidth();
    item->Width = column->Width();
    item->Fixed = column->Fixed();
    FColumns.push_back(std::move(info));
  }
  widths.AvailableWidth = FHeaderBand.Width();
  widths.DistributeWidths();
  Integer left = FHeaderBand.Left;
  for (Integer i = 0; i < ColumnCount(); ++i) {
    TcxLookupGridColumnViewInfo* info = Columns(i);
    const Integer w = std::max(0, widths.GetItemByIndex(i)->AutoWidth);
    info->Bounds = TRect(left, FHeaderBand.Top, left + w, FHeaderBand.Bottom);
    info->TextBounds = painter->CalcHeaderContentRect(info->Bounds, info->HeaderBorders);
    left += w;
  }
  // Columns that end short of the client width pull the band in. With a band from 0 to 250 and
  // columns taking 180, Right becomes 180, and ComputeBlankAreas later turns the remaining 70
  // pixels into the right blank.
  if (left < FHeaderBand.Right) FHeaderBand.Right = left;
}

// Builds the editor style the column's cells share. The factory hands over a new object: if it is
// not an edit style it is deleted and a plain one takes its place, and the column info then owns
// the result.
void TcxLookupGridViewInfo::SetupColumnStyle(TcxLookupGridColumnViewInfo* AColumnInfo, TcxLookupGridColumn* AColumn) {
  TcxCustomEditProperties* props = AColumn->Properties();
  TcxContainerStyle* style = props->GetStyleFactory()(nullptr, true, nullptr, cssNormal);
  auto* editStyle = dynamic_cast<TcxCustomEditStyle*>(style);
  if (!editStyle) {
    delete style;
    editStyle = new TcxCustomEditStyle(nullptr, true);
  }
  AColumnInfo->Style.reset(editStyle);
  editStyle->SetButtonTransparency(ebtHideInactive);
  if (TFont* font = AColumn->GetFont()) editStyle->SetFont(font);
}

// View data is built from the column's style, so SetupColumnStyle must have run first. It exists
// only while cells are measured or prepared and is released straight afterwards.
void TcxLookupGridViewInfo::AcquireEditViewData(TcxLookupGridColumnViewInfo* AColumnInfo,
                                                TcxLookupGridColumn* AColumn) {
  AColumnInfo->EditViewData.reset(AColumn->Properties()->CreateViewData(AColumnInfo->Style.get(), true));
}

void TcxLookupGridViewInfo::ReleaseEditViewData(TcxLookupGridColumnViewInfo* AColumnInfo, TcxLookupGridColumn*) {
  AColumnInfo->EditViewData.reset();
}

// All rows share one height, that of the tallest column's content for a single line, measured with
// a null value.
void TcxLookupGridViewInfo::ComputeRowMinHeight() {
  FRowMinHeight = 0;
  TcxCanvas* canvas = FGrid->Painter()->Canvas();
  TcxEditSizeProperties size;
  size.MaxLineCount = 1;
  for (auto& info : FColumns) {
    AcquireEditViewData(info.get(), info->Column);
    Integer h = info->EditViewData->GetEditContentSize(canvas, Variant::Null(), size).cy;
    ReleaseEditViewData(info.get(), info->Column);
    // Properties whose view does not measure its content still get a line
    // of the column's font: a row must hold its text.
    if (h <= 0) h = canvas->FontHeight(info->Style->Font());
    // The 2 extra pixels are the one-pixel gap above and below the editor that PrepareCell cuts
    // off again. Contents of 13 and 17 pixels give a row height of 19.
    FRowMinHeight = std::max(FRowMinHeight, h + 2);
  }
}

// Rebuilds the row list for one of three modes. Mode 0 lays rows out from the grid's top row for
// display. Modes 1 and 2 are used by FitTopRowIndex to measure forwards or backwards from
// FInternalTopRowIndex.
void TcxLookupGridViewInfo::ComputeRows() {
  FRows.clear();
  FRowsRect = TRect();
  FFullyVisibleRowsRect = TRect();
  FPartVisibleRowCount = 0;
  FVisibleRowCount = 0;
  if (FHeaderBand.Width() < 1) return;
  ComputeRowMinHeight();
  FRowsRect = TRect(FHeaderBand.Left, FHeaderBand.Bottom, FHeaderBand.Right, FHeaderBand.Bottom);
  FFullyVisibleRowsRect = FRowsRect;
  // PrepareCell needs the view data of every column, so it is held for the whole layout and
  // released on both the normal and the exception path.
  for (auto& info : FColumns) AcquireEditViewData(info.get(), info->Column);
  try {
    const Integer from = FTopRowMode == 0 ? FGrid->TopRow() : FInternalTopRowIndex;
    LayoutRows(from, FTopRowMode == 2);
  } catch (...) {
    for (auto& info : FColumns) ReleaseEditViewData(info.get(), info->Column);
    throw;
  }
  for (auto& info : FColumns) ReleaseEditViewData(info.get(), info->Column);
  // A client area too low for even one row still counts one as visible. Otherwise MakeRowVisible
  // would give up at once and the focused row could not be scrolled to.
  if (FPartVisibleRowCount > 0 && FVisibleRowCount == 0) FVisibleRowCount = 1;
}

// Adds rows until one passes the client's bottom edge. With the header ending at 20, a pitch of 20
// and the client bottom at 100, four rows end at or above 100 and a fifth ends at 120, giving 4
// visible and 5 partly visible rows. Backward runs also stack downwards, since there only the
// count matters.
void TcxLookupGridViewInfo::LayoutRows(Integer AFrom, bool ABackward) {
  const Integer count = FGrid->RowCount();
  const Integer bottom = FGrid->GetClientBounds().Bottom;
  for (Integer r = AFrom; ABackward ? r >= 0 : r < count; ABackward ? --r : ++r) {
    if (r < 0 || r >= count) break;
    AddRow(r, FRowsRect.Bottom);
    ++FPartVisibleRowCount;
    if (FRowsRect.Bottom > bottom) break;
    ++FVisibleRowCount;
    FFullyVisibleRowsRect.Bottom = FRowsRect.Bottom;
  }
}

// Creates the row and its cells from the column rectangles and places it at ATop. The steps at the
// end depend on each other: RowLines settles the final bounds, and PrepareCell works with the text
// areas that it has trimmed.
void TcxLookupGridViewInfo::AddRow(Integer ARowIndex, Integer ATop) {
  auto row = std::make_unique<TcxLookupGridRowViewInfo>();
  row->RowIndex = ARowIndex;
  row->RecordIndex = FGrid->DataController()->GetRowInfo(ARowIndex).RecordIndex;
  row->Focused = ARowIndex == FGrid->FocusedRowIndex();
  row->Bounds = TRect(FHeaderBand.Left, ATop, FHeaderBand.Right, ATop + FRowMinHeight);
  row->TextBounds = row->Bounds;
  const Integer focusedColumn = FGrid->CurrentColumnIndex();
  for (Integer c = 0; c < ColumnCount(); ++c) {
    auto cell = std::make_unique<TcxLookupGridCellViewInfo>();
    cell->ColumnIndex = c;
    cell->Focused = c == focusedColumn;
    const TRect& hb = Columns(c)->Bounds;
    cell->Bounds = TRect(hb.Left, ATop, hb.Right, ATop + FRowMinHeight);
    cell->TextBounds = cell->Bounds;
    row->Cells.push_back(std::move(cell));
  }
  RowLines(row.get(), ARowIndex == FGrid->RowCount() - 1);
  // Taken after RowLines, which may have lengthened the row by its bottom line. The next row
  // starts here, so an earlier reading would make it cover that line.
  FRowsRect.Bottom = row->Bounds.Bottom;
  TcxLookupGridRowViewInfo* r = row.get();
  FRows.push_back(std::move(row));
  for (auto& cell : r->Cells) PrepareCell(r, cell.get());
}

// Right lines take a pixel from the text area, while the bottom line is added beneath the row. A
// 19 pixel row with glBoth therefore occupies 20 pixels, but its cells stay 19 high.
void TcxLookupGridViewInfo::RowLines(TcxLookupGridRowViewInfo* ARow, bool ALastDataRow) {
  const TcxGridLines lines = FGrid->Options()->GridLines();
  if (lines == glNone || ARow->Cells.empty()) return;
  const Integer last = Integer(ARow->Cells.size()) - 1;
  for (Integer c = 0; c <= last; ++c) {
    // With horizontal lines alone, only the last column keeps a right line, which closes the outer
    // edge of the rows.
    if (lines == glHorizontal && c != last) continue;
    TcxLookupGridCellViewInfo* cell = ARow->Cells[size_t(c)].get();
    cell->TextBounds.Right -= 1;
    if (c == last) {
      // The rightmost line belongs to the row.
      ARow->TextBounds.Right -= 1;
      ARow->Borders.Include(bRight);
    } else {
      cell->Borders.Include(bRight);
    }
  }
  bool underline = lines == glBoth || lines == glHorizontal;
  // With vertical lines only, the last data row gets a closing line, unless it already ends at the
  // client's bottom edge. The measuring modes leave it out, so the extra pixel cannot change how
  // many rows are found to fit.
  if (lines == glVertical && ALastDataRow && FTopRowMode == 0 &&
      ARow->Bounds.Bottom != FGrid->GetClientBounds().Bottom)
    underline = true;
  if (underline) {
    ARow->Bounds.Bottom += 1;
    ARow->Borders.Include(bBottom);
  }
}

// Fills in a cell's colours, value and editor image. It needs the column's view data, so callers
// acquire that first, and without it only the colours are set.
void TcxLookupGridViewInfo::PrepareCell(TcxLookupGridRowViewInfo* ARow, TcxLookupGridCellViewInfo* ACell) {
  TcxCustomDataController* dc = FGrid->DataController();
  // The current cell keeps the normal content colours, which makes it stand out in a selected row.
  // With row selection there is no current column, so the whole row is highlighted.
  const bool selected = ARow->Focused && dc->IsRowSelected(ARow->RowIndex) && !ACell->Focused;
  ACell->Color = selected ? SelectionColor() : ContentColor();
  ACell->TextColor = selected ? SelectionTextColor() : ContentTextColor();
  TcxLookupGridColumnViewInfo* column = Columns(ACell->ColumnIndex);
  if (!column->EditViewData) return;   // only while the rows are laid out
  // The style is shared by all cells of the column, so its colours have to be set again for each
  // cell before the editor image is calculated.
  column->Style->SetColor(ACell->Color);
  column->Style->SetTextColor(ACell->TextColor);
  TcxCustomEditProperties* props = column->Column->Properties();
  ACell->EditViewInfo.reset(props->CreateViewInfo());
  Variant value;
  // A row without a record keeps the unset value, so the controller is not asked for data at a
  // negative index.
  if (ARow->RecordIndex >= 0) {
    // Editors that work on the value itself get it raw, and the others get the controller's
    // display text.
    if (props->UsesDataDisplayFormat(false) != evsValue)
      value = Variant(dc->GetDisplayText(ARow->RecordIndex, ACell->ColumnIndex));
    else
      value = dc->GetValue(ARow->RecordIndex, ACell->ColumnIndex);
  }
  TRect r = ACell->TextBounds;
  r.Left += 1;
  r.Top += 1;
  r.Right -= 1;
  r.Bottom -= 1;
  TcxCanvas* canvas = FGrid->Painter()->Canvas();
  TcxCustomEditViewData* vd = column->EditViewData.get();
  vd->PrepareViewInfoForPaint(canvas, value, ACell->EditViewInfo.get());
  vd->Calculate(canvas, r, TPoint(-1, -1), 0, {}, ACell->EditViewInfo.get(), false);
}

// Refreshes focus, colours and contents of a row already laid out, without moving it. View data
// was released after the layout, so it has to be acquired again or PrepareCell would stop early.
void TcxLookupGridViewInfo::RecomputeRow(TcxLookupGridRowViewInfo* ARow) {
  ARow->Focused = ARow->RowIndex == FGrid->FocusedRowIndex();
  const Integer focusedColumn = FGrid->CurrentColumnIndex();
  for (auto& info : FColumns) AcquireEditViewData(info.get(), info->Column);
  try {
    for (auto& cell : ARow->Cells) {
      cell->Focused = cell->ColumnIndex == focusedColumn;
      PrepareCell(ARow, cell.get());
    }
  } catch (...) {
    for (auto& info : FColumns) ReleaseEditViewData(info.get(), info->Column);
    throw;
  }
  for (auto& info : FColumns) ReleaseEditViewData(info.get(), info->Column);
}

// The right blank runs the full client height and the bottom blank the full width, so they overlap
// in the corner. Both are filled with the same colour. Without columns the bottom blank starts at
// the client top and covers everything.
void TcxLookupGridViewInfo::ComputeBlankAreas() {
  const TRect client = FGrid->GetClientBounds();
  FRightBlank = FHeaderBand.Right < client.Right && FColumns.size() > 0
                    ? TRect(FHeaderBand.Right, client.Top, client.Right, client.Bottom)
                    : TRect();
  // The header's bottom is the lower limit because the rows rectangle is empty, with bottom 0,
  // when no rows could be laid out.
  const Integer rowsBottom = FColumns.empty() ? client.Top : std::max(FRowsRect.Bottom, FHeaderBand.Bottom);
  FBottomBlank = rowsBottom < client.Bottom ? TRect(client.Left, rowsBottom, client.Right, client.Bottom) : TRect();
}

// Finds the top row that leaves no gap below the last row. With 10 rows, room for 5 and an Index
// of 8, the forward pass finds rows 8 and 9 with space left, the backward pass from 9 finds 5
// visible rows, and the result is 9 - 5 + 1 = 5. The stored rows are overwritten on the way, so
// callers must run Recompute afterwards.
Integer TcxLookupGridViewInfo::FitTopRowIndex(Integer Index) {
  // Puts the mode back to 0 on every way out, exceptions included. A mode left at 1 or 2 would
  // make the next display layout start from the measuring index.
  struct TModeReset {
    Integer& Mode;
    ~TModeReset() { Mode = 0; }
  } reset{FTopRowMode};
  // The columns may have changed since the last layout.
  FBorderSize = FGrid->GetBorderSize();
  ComputeHeaderBand();
  FInternalTopRowIndex = Index;
  FTopRowMode = 1;
  ComputeRows();
  const Integer bottom = FGrid->GetClientBounds().Bottom;
  // Either there is nothing to lay out or the rows already reach the bottom edge, so the requested
  // index can stand.
  if (FRows.empty() || FRowsRect.Bottom >= bottom) return Index;
  const Integer last = std::min(Index + FVisibleRowCount - 1, FGrid->RowCount() - 1);
  FInternalTopRowIndex = last;
  FTopRowMode = 2;
  ComputeRows();
  return std::max(0, last - FVisibleRowCount + 1);
}

// Looks up by the controller's row index, not by position in the list. Returns null for a row that
// is not laid out at present.
TcxLookupGridRowViewInfo* TcxLookupGridViewInfo::FindRow(Integer ARowIndex) const {
  for (auto& row : FRows)
    if (row->RowIndex == ARowIndex) return row.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Painter

TcxLookupGridPainter::TcxLookupGridPainter(TcxCustomLookupGrid* AGrid) : FGrid(AGrid) {}
TcxLookupGridPainter::~TcxLookupGridPainter() = default;

// Layout can be needed before the control has a window. A screen canvas, created on first use,
// then serves for measuring, and it is dropped as soon as the window exists.
TcxCanvas* TcxLookupGridPainter::Canvas() {
  if (FGrid->HandleAllocated()) {
    FScreenCanvas.reset();
    return FGrid->cxCanvas();
  }
  if (!FScreenCanvas) FScreenCanvas = std::make_unique<TcxScreenCanvas>();
  return FScreenCanvas.get();
}

void TcxLookupGridPainter::Paint() {
  DrawFrame();
  DrawContent();
}

void TcxLookupGridPainter::DrawFrame() {
  if (FGrid->ViewInfo()->BorderSize() == 0) return;
  FLookAndFeelPainter->PaintBorder(Canvas(), FGrid->GetBounds());
  // Set after the border has been painted, so headers and rows cannot draw over the frame.
  // Clipping earlier would cut the frame itself off.
  Canvas()->IntersectClip(FGrid->GetClientBounds());
}

void TcxLookupGridPainter::DrawContent() {
  DrawHeaders();
  DrawBlankAreas();
  DrawRows();
}

void TcxLookupGridPainter::DrawHeaders() {
  TcxLookupGridViewInfo* vi = FGrid->ViewInfo();
  if (IsRectEmpty(vi->HeaderBand())) return;
  TcxCanvas* canvas = Canvas();
  for (Integer i = 0; i < vi->ColumnCount(); ++i) {
    TcxLookupGridColumnViewInfo* c = vi->Columns(i);
    TRect text = FLookAndFeelPainter->CalcHeaderContentRect(c->Bounds, c->HeaderBorders);
    text.Left += 2;
    text.Top += 2;
    text.Right -= 2;
    text.Bottom -= 2;
    TRect mark;
    // Space for the sorting mark is taken from the right end of the caption. With text from 10 to
    // 100 and a mark 16 wide, the mark gets 84 to 100 and the caption 10 to 84. In a very narrow
    // column the mark starts at the text's left edge and leaves the caption no width.
    if (c->SortOrder != soNone) {
      const Integer w = FLookAndFeelPainter->CalcSortingMarkAreaSize().X;
      mark = TRect(std::max(text.Left, text.Right - w), text.Top, text.Right, text.Bottom);
      text.Right = mark.Left;
    }
    FLookAndFeelPainter->PaintHeader(canvas, c->Bounds, text, c->Neighbors, c->HeaderBorders, cxbsNormal,
                                     c->HeaderAlignment, vaCenter, false, true, c->Caption, vi->HeaderFont(),
                                     vi->HeaderTextColor(), vi->HeaderColor());
    if (c->SortOrder != soNone) FLookAndFeelPainter->PaintSortingMark(canvas, mark, c->SortOrder == soAscending);
  }
}

void TcxLookupGridPainter::DrawBlankAreas() {
  TcxLookupGridViewInfo* vi = FGrid->ViewInfo();
  if (!IsRectEmpty(vi->BottomBlank())) Canvas()->FillRectColor(vi->BottomBlank(), FGrid->Color());
  if (!IsRectEmpty(vi->RightBlank())) Canvas()->FillRectColor(vi->RightBlank(), FGrid->Color());
}

void TcxLookupGridPainter::DrawRows() {
  TcxLookupGridViewInfo* vi = FGrid->ViewInfo();
  if (IsRectEmpty(vi->RowsRect())) return;
  for (Integer i = 0; i < vi->RowCount(); ++i) DrawRow(vi->Rows(i));
}

// Cells come first, then the row's own lines, then the focus rectangle, so that the cell
// backgrounds cannot cover either of them.
void TcxLookupGridPainter::DrawRow(TcxLookupGridRowViewInfo* ARow) {
  TcxLookupGridViewInfo* vi = FGrid->ViewInfo();
  TcxCanvas* canvas = Canvas();
  for (auto& cell : ARow->Cells) {
    canvas->DrawRectBorders(cell->Bounds, vi->LineColor(), vi->LineWidth(), cell->Borders);
    DrawCell(cell.get());
  }
  canvas->DrawRectBorders(ARow->Bounds, vi->LineColor(), vi->LineWidth(), ARow->Borders);
  // In a popup the focused row is marked even when the grid does not have the keyboard focus.
  if (ARow->Focused && (FGrid->Focused() || FGrid->InPopup())) canvas->DrawFocusRect(ARow->TextBounds);
}

void TcxLookupGridPainter::DrawCell(TcxLookupGridCellViewInfo* ACell) {
  TcxCanvas* canvas = Canvas();
  TColor frame = ACell->Color;
  if (ACell->EditViewInfo) {
    canvas->FillRectColor(ACell->TextBounds, ACell->Color);
    ACell->EditViewInfo->PaintOn(canvas);
    // The gap takes the background the editor calculated, not the cell colour, so the two blend
    // even when the editor chose a different one.
    frame = ACell->EditViewInfo->BackgroundColor;
  } else {
    canvas->FillRectColor(ACell->TextBounds, ACell->Color);
  }
  // The one-pixel gap between the cell and its editor image.
  canvas->DrawRectBorders(ACell->TextBounds, frame, 1, cxBordersAll);
}

// ---------------------------------------------------------------------------
// Grid

TcxCustomLookupGrid::TcxCustomLookupGrid(TComponent* AOwner) : TcxControl(AOwner) { CreateParts(); }

// Leaves all parts null until CreateParts is called. Virtual calls made in a base constructor do
// not reach a derived class, so a subclass that replaces parts can use this constructor and call
// CreateParts from its own.
TcxCustomLookupGrid::TcxCustomLookupGrid(TComponent* AOwner, TDeferParts) : TcxControl(AOwner) {}

// The parts come before the property setters, since a change of colour or size can end in
// RebuildLayout, which uses the columns, options, painter, view info and controller.
void TcxCustomLookupGrid::CreateParts() {
  FColumns.reset(CreateColumns());
  FOptions.reset(CreateOptions());
  CreateViewObjects();
  CreateDataController();
  SetColor(clWindow);
  SetParentColor(false);
  SetWidth(250);
  SetHeight(200);
  SetWantedKeys(TcxWantedKeys{wkArrows});
  SetScrollBars(ssVertical);
}

TcxCustomLookupGrid::~TcxCustomLookupGrid() {
  // Set before anything is released. From here on CheckChanges, RebuildLayout and
  // HandleControllerNotice return at once, so nothing works on half-released parts.
  FDestroying = true;
  SetScrollMode(0);
  DestroyDataController();
  // The column view infos hold plain pointers to columns, so they are released before the columns
  // are.
  DestroyViewObjects();
  FOptions.reset();
  FColumns.reset();
}

TClass TcxCustomLookupGrid::GetColumnClass() { return TcxLookupGridColumn::StaticClass(); }

TcxLookupGridColumns* TcxCustomLookupGrid::CreateColumns() { return new TcxLookupGridColumns(this, GetColumnClass()); }

TcxCustomDataController* TcxCustomLookupGrid::CreateDataControllerObject() {
  return new TcxLookupGridDataController(this);
}

TcxLookupGridOptions* TcxCustomLookupGrid::CreateOptions() { return new TcxLookupGridOptions(this); }
TcxLookupGridPainter* TcxCustomLookupGrid::CreatePainter() { return new TcxLookupGridPainter(this); }
TcxLookupGridViewInfo* TcxCustomLookupGrid::CreateViewInfo() { return new TcxLookupGridViewInfo(this); }

void TcxCustomLookupGrid::CreateViewObjects() {
  FPainter.reset(CreatePainter());
  FPainter->SetLookAndFeelPainter(GetLookAndFeelPainterClass());
  FViewInfo.reset(CreateViewInfo());
}

void TcxCustomLookupGrid::DestroyViewObjects() {
  FViewInfo.reset();
  FPainter.reset();
}

void TcxCustomLookupGrid::CreateDataController() {
  FDataController.reset(CreateDataControllerObject());
  FDataController->OnUpdateControl = [this](TcxUpdateControlInfo* AInfo) { HandleControllerNotice(AInfo); };
}

void TcxCustomLookupGrid::DestroyDataController() {
  // The handler is detached first, so that the controller cannot send notices to the grid while it
  // is being destroyed.
  if (FDataController) FDataController->OnUpdateControl = nullptr;
  FDataController.reset();
}

TcxLookAndFeelPainterClass TcxCustomLookupGrid::GetLookAndFeelPainterClass() { return LookAndFeel()->ActivePainter(); }

// Calls may be nested. The controller is locked along with the grid, so its own notices are held
// back for the same span.
void TcxCustomLookupGrid::BeginUpdate() {
  ++FLockCount;
  if (FDataController) FDataController->BeginUpdate();
}

// A call without a matching BeginUpdate is ignored, so the count cannot fall below zero. The count
// drops before the controller is released, and CheckChanges comes last to handle whatever has
// gathered.
void TcxCustomLookupGrid::EndUpdate() {
  if (FLockCount == 0) return;
  --FLockCount;
  if (FDataController) FDataController->EndUpdate();
  CheckChanges();
}

void TcxCustomLookupGrid::AddChanges(Byte AChanges) {
  FChanges |= AChanges;
  CheckChanges();
}

// Does nothing while the grid is locked or being destroyed. In the locked case the bits stay set
// until the last EndUpdate.
void TcxCustomLookupGrid::CheckChanges() {
  if (FChanges == 0 || FLockCount > 0 || FDestroying) return;
  const Byte changes = FChanges;
  // Clears the bits after the rebuild, even if it throws. While it runs they remain set, which
  // makes InvalidateRow and HandleFocusMove skip rows that are about to be replaced.
  struct TClear {
    Byte& Changes;
    ~TClear() { Changes = 0; }
  } clear{FChanges};
  if (changes & cxLookupGridLayoutChange) RebuildLayout();
}

void TcxCustomLookupGrid::ColumnAdded(TcxLookupGridColumn* AColumn) { FDataController->AddItem(AColumn); }

void TcxCustomLookupGrid::ColumnRemoved(TcxLookupGridColumn* AColumn) {
  if (FDataController) FDataController->RemoveItem(AColumn);
  // The grid only points at the current column, so the pointer must go before the column is
  // deleted.
  if (FFocusedColumn == AColumn) FFocusedColumn = nullptr;
}

void TcxCustomLookupGrid::SetInPopup(bool Value) {
  if (FInPopup == Value) return;
  FInPopup = Value;
  // A popup grid has no border (see GetBorderSize), so the client area changes and everything has
  // to be laid out again.
  AddChanges(cxLookupGridLayoutChange);
}

Integer TcxCustomLookupGrid::RowCount() const { return FDataController ? FDataController->GetRowCount() : 0; }

Integer TcxCustomLookupGrid::FocusedRowIndex() const {
  return FDataController ? FDataController->GetFocusedRowIndex() : -1;
}

void TcxCustomLookupGrid::SetFocusedRowIndex(Integer Value) { FDataController->ChangeFocusedRowIndex(Value); }

// With row selection on, any column passed in is turned into null, so callers need not check the
// option themselves.
void TcxCustomLookupGrid::SetCurrentColumn(TcxLookupGridColumn* Value) {
  if (FOptions && FOptions->RowSelect()) Value = nullptr;
  if (FFocusedColumn == Value) return;
  FFocusedColumn = Value;
  AddChanges(cxLookupGridLayoutChange);
}

// Clamps to the existing columns: with 3 columns, 5 becomes 2 and -1 becomes 0. The left and right
// arrow keys rely on this at the edges.
void TcxCustomLookupGrid::SetCurrentColumnIndex(Integer Value) {
  if (FColumns->Count() == 0) return;
  Value = std::clamp(Value, 0, FColumns->Count() - 1);
  if (Value != CurrentColumnIndex()) SetCurrentColumn(FColumns->Items(Value));
}

// In grid mode the controller can have more rows than the ones counted by RowCount. One extra
// scroll step at this end keeps the scroll bar movable while earlier rows remain.
Integer TcxCustomLookupGrid::RowsBeforeBuffer() {
  return FDataController->IsGridMode() && !FDataController->IsBOF() ? 1 : 0;
}

Integer TcxCustomLookupGrid::RowsAfterBuffer() {
  return FDataController->IsGridMode() && !FDataController->IsEOF() ? 1 : 0;
}

bool TcxCustomLookupGrid::TracksMouse() { return FInPopup && FOptions->FocusRowOnMouseMove(); }

// Mode 0 stops the automatic scrolling, 1 is set above the rows and 2 below them. Repeating the
// current mode returns early, so continued mouse moves do not restart the timer.
void TcxCustomLookupGrid::SetScrollMode(Byte AMode) {
  if (FScrollMode == AMode) return;
  FScrollTimer.reset();
  FScrollMode = AMode;
  if (AMode != 0) {
    FScrollTimer = std::make_unique<TcxTimer>(nullptr);
    FScrollTimer->SetInterval(50);
    FScrollTimer->SetOnTimer([this](TObject* Sender) { ScrollTimerTick(Sender); });
  }
}

// Goes by the present cursor position, not by the mode, so scrolling continues without further
// mouse moves and pauses when the cursor is level with the rows. Rows reached this way are focused
// but not selected.
void TcxCustomLookupGrid::ScrollTimerTick(TObject*) {
  if (!HandleAllocated()) return;
  const TPoint p = ScreenToClient(cxGetCursorPos());
  const TRect& fully = FViewInfo->FullyVisibleRowsRect();
  Integer row;
  if (p.Y < fully.Top)
    row = FTopRow - 1;
  else if (p.Y >= fully.Bottom)
    row = FTopRow + FViewInfo->VisibleRowCount() + 1;
  else
    return;
  row = std::clamp(row, 0, std::max(0, RowCount() - 1));
  if (RowCount() == 0) return;
  FDataController->ChangeFocusedRowIndex(row);
  MakeFocusedRowVisible();
  SetFocusedRowSelected(false);
}

void TcxCustomLookupGrid::InvalidateFocusedRow() { InvalidateRow(FocusedRowIndex(), false); }

// A row that is not laid out is ignored. ARecalculate refreshes focus, colours and contents first,
// while a plain repaint uses what is stored.
void TcxCustomLookupGrid::InvalidateRow(Integer ARowIndex, bool ARecalculate) {
  // A pending rebuild lays every row out anew: the rows laid out now may
  // belong to columns that are gone.
  if (!FViewInfo || (FChanges & cxLookupGridLayoutChange)) return;
  TcxLookupGridRowViewInfo* row = FViewInfo->FindRow(ARowIndex);
  if (!row) return;
  if (ARecalculate) FViewInfo->RecomputeRow(row);
  if (HandleAllocated()) InvalidateRect(row->Bounds, false);
}

void TcxCustomLookupGrid::RefreshLayout() {
  if (!HandleAllocated() || !FViewInfo) return;
  FViewInfo->Recompute();
  Invalidate();
  // Must follow Recompute, because the page size of the scroll bar is the visible row count found
  // there.
  RefreshScrollBars();
}

// Fits the top row to the current rows and size, then lays out again. The second layout is
// required because FitTopRowIndex leaves its measuring rows behind.
void TcxCustomLookupGrid::RebuildLayout() {
  if (!FViewInfo || FDestroying) return;
  const Integer fitted = FViewInfo->FitTopRowIndex(FTopRow);
  FTopRow = std::max(0, std::min(fitted, std::max(0, RowCount() - 1)));
  if (HandleAllocated())
    RefreshLayout();
  else
    FViewInfo->Recompute();
}

void TcxCustomLookupGrid::HandleDataChange() {
  // The layout comes first, so handlers of the event already see the new rows.
  RebuildLayout();
  cxCallNotifyEvent(this, OnListDataChanged);
}

void TcxCustomLookupGrid::FireCloseRequest(bool AAccept) {
  if (OnCloseRequest) OnCloseRequest(this, AAccept);
}

// If the new row is fully visible, it is enough to refresh the row that lost the focus and the one
// that gained it. Otherwise the layout is rebuilt and scrolled. With a layout change pending
// nothing is done, as the rebuild covers it.
void TcxCustomLookupGrid::HandleFocusMove(Integer APrevRowIndex, Integer ARowIndex) {
  if (FChanges & cxLookupGridLayoutChange) return;
  if (IsRowVisible(ARowIndex)) {
    InvalidateRow(APrevRowIndex, true);
    InvalidateRow(ARowIndex, true);
  } else {
    RebuildLayout();
    MakeFocusedRowVisible();
  }
}

// A notice without row indexes does not say which rows changed, so everything is laid out again.
void TcxCustomLookupGrid::HandleSelectionChange(TcxSelectionChangedInfo* AInfo) {
  if (AInfo && AInfo->Count() > 0) {
    for (Integer i = 0; i < AInfo->Count(); ++i) InvalidateRow(AInfo->RowIndexes(i), true);
  } else {
    RebuildLayout();
  }
}

void TcxCustomLookupGrid::HandleControllerNotice(TcxUpdateControlInfo* AInfo) {
  if (FDestroying || !AInfo) return;
  if (AInfo->InheritsFrom(TcxDataChangedInfo::StaticClass()))
    HandleDataChange();
  else if (AInfo->InheritsFrom(TcxLayoutChangedInfo::StaticClass()))
    HandleControllerLayout();
  else if (auto* f = dynamic_cast<TcxFocusedRowChangedInfo*>(AInfo))
    HandleFocusMove(f->PrevFocusedRowIndex, f->FocusedRowIndex);
  else if (auto* s = dynamic_cast<TcxSelectionChangedInfo*>(AInfo))
    HandleSelectionChange(s);
}

void TcxCustomLookupGrid::SetFocusedRowSelected(bool Value) { FDataController->SetFocusedSelected(Value); }

// Scrolls so that Index becomes the top row, as far as the rows allow. In grid mode the part of
// the move that leaves the buffered rows is passed to the controller's Scroll, and Index is
// brought back inside the buffer.
void TcxCustomLookupGrid::SetTopRowIndex(Integer Index) {
  TcxCustomDataController* dc = FDataController.get();
  if (dc->IsGridMode()) {
    const Integer count = RowCount(), visible = FViewInfo->VisibleRowCount();
    if (Index < 0) {
      if (!dc->IsBOF()) dc->Scroll(Index);
      Index = 0;
    } else if (Index < count) {
      // With 20 buffered rows, 5 visible and an Index of 17, the last full page starts at 15. The
      // controller is scrolled by 2 and Index becomes 15.
      if (Index > count - visible && !dc->IsEOF()) {
        dc->Scroll(Index - (count - visible));
        Index = count - visible;
      }
    } else {
      // An Index of 22 with 20 rows scrolls the controller by 3, and Index becomes 19, the last
      // buffered row.
      if (!dc->IsEOF()) dc->Scroll(Index - count + 1);
      Index = count - 1;
    }
  }
  // Applies in both modes. With no rows the inner minimum is -1 and the result is 0.
  Index = std::max(0, std::min(Index, RowCount() - 1));
  if (Index == FTopRow) return;
  const Integer fitted = FViewInfo->FitTopRowIndex(Index);
  // The top row stays where it is, for example at the end of the list, but FitTopRowIndex has
  // overwritten the stored rows, so they are computed again.
  if (fitted == FTopRow) {
    FViewInfo->Recompute();
    return;
  }
  FTopRow = fitted;
  if (HandleAllocated())
    RefreshLayout();
  else
    FViewInfo->Recompute();
}

// Scrolls no further than needed. With 5 visible rows from 3 to 7, row 9 gives a top row of 9 - 5
// + 1 = 5, and row 1 simply becomes the top row.
void TcxCustomLookupGrid::MakeRowVisible(Integer ARowIndex) {
  const Integer visible = FViewInfo->VisibleRowCount();
  if (visible == 0) return;
  if (ARowIndex < FTopRow)
    SetTopRowIndex(ARowIndex);
  else if (ARowIndex > FTopRow + visible - 1)
    SetTopRowIndex(ARowIndex - visible + 1);
}

void TcxCustomLookupGrid::MakeFocusedRowVisible() {
  if (FocusedRowIndex() != -1) MakeRowVisible(FocusedRowIndex());
}

// Counts fully visible rows only, so a row cut off at the bottom edge is treated as out of view.
bool TcxCustomLookupGrid::IsRowVisible(Integer ARowIndex) const {
  const Integer visible = FViewInfo ? FViewInfo->VisibleRowCount() : 0;
  return visible > 0 && ARowIndex >= FTopRow && ARowIndex <= FTopRow + visible - 1;
}

// Takes a point in client coordinates and uses the stored layout. Points outside the client area
// or in the blank areas give the untouched default result.
TcxLookupGridHitTest TcxCustomLookupGrid::HitTest(TPoint P) const {
  TcxLookupGridHitTest hit;
  auto* self = const_cast<TcxCustomLookupGrid*>(this);
  const TRect client = self->GetClientBounds();
  if (!PtInRect(client, P) || !FViewInfo) return hit;
  const TRect& band = FViewInfo->HeaderBand();
  if (PtInRect(band, P)) {
    for (Integer i = 0; i < FViewInfo->ColumnCount(); ++i)
      if (PtInRect(FViewInfo->Columns(i)->Bounds, P)) {
        hit.Kind = lghtHeader;
        hit.ColumnIndex = i;
        return hit;
      }
    return hit;
  }
  for (Integer i = 0; i < FViewInfo->RowCount(); ++i) {
    TcxLookupGridRowViewInfo* row = FViewInfo->Rows(i);
    if (!PtInRect(row->Bounds, P)) continue;
    hit.RowIndex = row->RowIndex;
    // Cells are compared by X alone. A row's bounds include its bottom line and the cells' do not,
    // so a point on that line still finds its cell.
    for (auto& cell : row->Cells)
      if (P.X >= cell->Bounds.Left && P.X < cell->Bounds.Right) {
        hit.Kind = lghtCell;
        hit.ColumnIndex = cell->ColumnIndex;
        break;
      }
    return hit;
  }
  return hit;
}

Integer TcxCustomLookupGrid::GetHeightForRows(Integer ARowCount) {
  // A height of 0 means that no rows have been measured yet, so a layout is run first.
  if (FViewInfo->RowMinHeight() == 0) FViewInfo->Recompute();
  const Integer header = FOptions->ShowHeader() && FColumns->Count() > 0 ? FViewInfo->HeaderHeight() : 0;
  return header + ARowCount * FViewInfo->RowPitch();
}

// Rounds a height down to whole rows, between one row and the rows that exist. A header of 21, a
// pitch of 20 and a height of 150 give 129 / 20 = 6 rows and 141 pixels, or 101 pixels if there
// are only 4 rows.
Integer TcxCustomLookupGrid::SnapHeightToRows(Integer AHeight) {
  if (FViewInfo->RowMinHeight() == 0) FViewInfo->Recompute();
  const Integer header = FOptions->ShowHeader() && FColumns->Count() > 0 ? FViewInfo->HeaderHeight() : 0;
  const Integer pitch = std::max(1, FViewInfo->RowPitch());
  Integer rows = (AHeight - header) / pitch;
  if (rows < 1) rows = 1;
  if (rows > RowCount()) rows = RowCount();
  // RowCount may have brought the number down to 0. An empty list still keeps the height of one
  // row.
  if (rows <= 0) rows = 1;
  return header + rows * FViewInfo->RowPitch();
}

TPoint TcxCustomLookupGrid::LastCursorPos() { return LastCursor(); }

// (Saved as the popup opens: the pointer's place read for the message that
// opens it.)
void TcxCustomLookupGrid::SaveCursorPos() { LastCursor() = CursorPosInMessage(); }

// Pages overlap by one row to keep the context: with 5 visible rows the top moves by 4. With fewer
// than two visible it moves by 1, so that it does not stand still.
void TcxCustomLookupGrid::ScrollPageUp() {
  const Integer visible = FViewInfo->VisibleRowCount();
  SetTopRowIndex(FTopRow - (visible < 2 ? 1 : visible - 1));
}

void TcxCustomLookupGrid::ScrollPageDown() {
  const Integer visible = FViewInfo->VisibleRowCount();
  SetTopRowIndex(FTopRow + (visible < 2 ? 1 : visible - 1));
}

// Limits the index to the existing rows, so callers such as MoveFocus may pass -1 or RowCount. An
// empty list is left alone.
void TcxCustomLookupGrid::FocusRow(Integer ARowIndex, bool ASelected) {
  if (RowCount() == 0) return;
  FDataController->ChangeFocusedRowIndex(std::clamp(ARowIndex, 0, RowCount() - 1));
  SetFocusedRowSelected(ASelected);
}

// The first press moves to the top visible row, and the next one turns the page. With rows 10 to
// 14 shown and focus on 12, the focus goes to 10, then the top row and focus go to 6.
void TcxCustomLookupGrid::PageUpFocus() {
  MakeFocusedRowVisible();
  if (FocusedRowIndex() == FTopRow) ScrollPageUp();
  FocusRow(FTopRow, true);
}

void TcxCustomLookupGrid::PageDownFocus() {
  MakeFocusedRowVisible();
  const Integer last = FTopRow + FViewInfo->VisibleRowCount() - 1;
  if (FocusedRowIndex() == last) ScrollPageDown();
  // Worked out again instead of using last, because ScrollPageDown may have changed the top row.
  FocusRow(FTopRow + FViewInfo->VisibleRowCount() - 1, true);
}

void TcxCustomLookupGrid::MoveFocus(bool AForward) {
  TcxCustomDataController* dc = FDataController.get();
  Integer row = FocusedRowIndex();
  if (dc->IsGridMode()) {
    if (AForward && row == RowCount() - 1 && !dc->IsEOF()) {
      dc->Scroll(1);
      // The scroll has moved the buffered rows up by one, so the focused record now sits one index
      // lower. With 20 rows, 19 becomes 18, and the step below leads to 19, the newly loaded row.
      --row;
    } else if (!AForward && row == 0 && !dc->IsBOF()) {
      dc->Scroll(-1);
      ++row;
    }
  }
  row += AForward ? 1 : -1;
  FocusRow(row, true);
}

// ---------------------------------------------------------------------------
// Control overrides

void TcxCustomLookupGrid::Loaded() {
  TcxControl::Loaded();
  // Makes up for the column changes that TcxLookupGridColumns::Update ignored during loading.
  AddChanges(cxLookupGridLayoutChange);
}

void TcxCustomLookupGrid::Paint() {
  TcxControl::Paint();
  FPainter->Paint();
}

Integer TcxCustomLookupGrid::GetBorderSize() {
  if (FInPopup) return 0;
  return FPainter ? FPainter->LookAndFeelPainter()->GetBorderWidth() : 0;
}

void TcxCustomLookupGrid::InitializeControl() {
  TcxControl::InitializeControl();
  RebuildLayout();
}

void TcxCustomLookupGrid::LookAndFeelChanged(TcxLookAndFeel* Sender, TcxLookAndFeelValues AChangedValues) {
  TcxControl::LookAndFeelChanged(Sender, AChangedValues);
  // The new painter must be in place before the rebuild, as border width, header height and
  // colours are taken from it.
  if (FPainter) FPainter->SetLookAndFeelPainter(GetLookAndFeelPainterClass());
  AddChanges(cxLookupGridLayoutChange);
}

// Positions count from the extra step in front of the buffer. In grid mode with 20 rows and more
// on both sides the range is 0 to 21, and a top row of 3 is shown at position 4.
void TcxCustomLookupGrid::DefineScrollBars() {
  if (!FViewInfo) return;
  const Integer before = RowsBeforeBuffer();
  SetupScrollBar(sbVertical, 0, before + RowCount() - 1 + RowsAfterBuffer(), 1, FViewInfo->VisibleRowCount(),
                 before + FTopRow, true, true);
}

// In grid mode the thumb takes effect at its final position (scPosition), and otherwise while it
// is being dragged (scTrack). Each mode ignores the other code, so one drag is not handled twice.
void TcxCustomLookupGrid::ScrollContent(TScrollBarKind AKind, TScrollCode AScrollCode, Integer& APosition) {
  if (AKind != sbVertical) return;
  switch (AScrollCode) {
    case scLineUp: SetTopRowIndex(FTopRow - 1); break;
    case scLineDown: SetTopRowIndex(FTopRow + 1); break;
    case scPageUp: ScrollPageUp(); break;
    case scPageDown: ScrollPageDown(); break;
    case scPosition:
      if (FDataController->IsGridMode()) SetTopRowIndex(APosition - RowsBeforeBuffer());
      break;
    case scTrack:
      if (!FDataController->IsGridMode()) SetTopRowIndex(APosition);
      break;
    default: break;
  }
  // Hands back the position actually reached, which can differ from the one asked for at either
  // end of the list.
  APosition = RowsBeforeBuffer() + FTopRow;
}

void TcxCustomLookupGrid::KeyDown(Word& Key, TShiftState Shift) {
  TcxControl::KeyDown(Key, Shift);
  const bool ctrl = Shift.Contains(ssCtrl);
  switch (Key) {
    // Enter asks for the list to be closed and accepts only if a row is focused.
    case VK_RETURN: FireCloseRequest(FocusedRowIndex() != -1); break;
    case VK_PRIOR: PageUpFocus(); break;
    case VK_NEXT: PageDownFocus(); break;
    case VK_END:
      // With row selection, or with Ctrl held, End and Home go to the last and first row.
      // Otherwise they move between columns within the row.
      if (ctrl || FOptions->RowSelect()) {
        FDataController->GotoLast();
      } else {
        SetCurrentColumnIndex(FColumns->Count() - 1);
        MakeFocusedRowVisible();
      }
      break;
    case VK_HOME:
      if (ctrl || FOptions->RowSelect()) {
        FDataController->GotoFirst();
      } else {
        SetCurrentColumnIndex(0);
        MakeFocusedRowVisible();
      }
      break;
    case VK_LEFT:
    case VK_RIGHT:
      SetCurrentColumnIndex(CurrentColumnIndex() + (Key == VK_LEFT ? -1 : 1));
      MakeFocusedRowVisible();
      break;
    case VK_UP: MoveFocus(false); break;
    case VK_DOWN: MoveFocus(true); break;
    default: break;
  }
}

void TcxCustomLookupGrid::RowMouseDown(Integer ARowIndex, Integer AColumnIndex, TShiftState) {
  if (ARowIndex != -1) FocusRow(ARowIndex, true);
  if (AColumnIndex != -1) SetCurrentColumnIndex(AColumnIndex);
}

// A plain click sorts by this column alone, Shift keeps the other sorted columns, and Ctrl removes
// this one from the sorting. Repeated clicks switch between ascending and descending.
void TcxCustomLookupGrid::HeaderMouseDown(Integer AColumnIndex, TShiftState Shift) {
  if (!FOptions->ColumnSorting() || AColumnIndex == -1) return;
  TcxLookupGridColumn* column = FColumns->Items(AColumnIndex);
  if (!column->Sorting()) return;
  try {
    // Clearing and setting the order reach the controller as one update. The lock ends with the
    // try block, so MakeFocusedRowVisible below works on the re-sorted rows.
    TGridUpdate lock(this);
    if (Shift.Contains(ssCtrl)) {
      column->SetSortOrder(soNone);
    } else {
      // Read before ClearSorting, which would wipe it. Read afterwards, an ascending column could
      // not switch to descending.
      const TcxDataSortOrder order = column->SortOrder();
      if (!Shift.Contains(ssShift)) FDataController->ClearSorting(true);
      column->SetSortOrder(order == soAscending ? soDescending : soAscending);
    }
  } catch (...) {
    MakeFocusedRowVisible();
    throw;
  }
  MakeFocusedRowVisible();
}

void TcxCustomLookupGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TcxObjectLinkGuard link(this);
  TcxControl::MouseDown(Button, Shift, X, Y);
  // Handlers run by the base class may destroy the grid, and after that no member may be touched.
  if (!link.Alive()) return;
  const TcxLookupGridHitTest hit = HitTest(TPoint(X, Y));
  if (hit.Kind == lghtHeader) {
    HeaderMouseDown(hit.ColumnIndex, Shift);
  } else if (hit.Kind == lghtCell) {
    RowMouseDown(hit.RowIndex, hit.ColumnIndex, Shift);
    FRowPressed = true;
  }
}

void TcxCustomLookupGrid::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TcxControl::MouseMove(Shift, X, Y);
  // Windows sends a move when a window opens under a resting mouse: only a
  // real change of the cursor position counts.
  const TPoint cursor = cxGetCursorPos();
  if (cursor == LastCursor()) return;
  LastCursor() = cursor;
  // Without the mouse captured, moves matter only in a popup that has FocusRowOnMouseMove on. The
  // cursor position has been recorded by then in either case.
  if (!MouseCapture() && !TracksMouse()) return;
  const TRect& fully = FViewInfo->FullyVisibleRowsRect();
  // Dragging above or below the rows after a press on a cell starts the timer scrolling. Moving
  // back level with the rows reaches SetScrollMode(0) below and stops it.
  if (FRowPressed && MouseCapture() && (Y < fully.Top || Y >= fully.Bottom)) {
    SetScrollMode(Y < fully.Top ? 1 : 2);
    return;
  }
  SetScrollMode(0);
  const TcxLookupGridHitTest hit = HitTest(TPoint(X, Y));
  if (hit.Kind == lghtCell) FocusRow(hit.RowIndex, true);
}

void TcxCustomLookupGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TcxObjectLinkGuard link(this);
  TcxControl::MouseUp(Button, Shift, X, Y);
  if (!link.Alive()) return;
  SetScrollMode(0);
  if (FRowPressed) {
    // Cleared before the event, so code called from its handler does not find a press still in
    // progress.
    FRowPressed = false;
    // Releasing over a cell accepts the focused row. Releasing over the header, a blank area or
    // outside the grid asks for closing without accepting.
    FireCloseRequest(HitTest(TPoint(X, Y)).Kind == lghtCell);
  }
  FRowPressed = false;
}

void TcxCustomLookupGrid::DoColorChanged() {
  // The cells store the colours they were prepared with, so a repaint alone would still show the
  // old ones.
  RebuildLayout();
  TcxControl::DoColorChanged();
}

void TcxCustomLookupGrid::DoBoundsChanged() {
  // A new size changes the shared column widths, the number of visible rows and possibly the top
  // row.
  RebuildLayout();
  TcxControl::DoBoundsChanged();
}

void TcxCustomLookupGrid::DoCancelMode() {
  TcxControl::DoCancelMode();
  // The button release may not arrive after this, so the timer and the pressed state are reset
  // here as well.
  SetScrollMode(0);
  FRowPressed = false;
}

void TcxCustomLookupGrid::DoFocusChanged() {
  // Focus affects only the rectangle drawn around the focused row, so a repaint of that row is
  // enough.
  InvalidateFocusedRow();
  TcxControl::DoFocusChanged();
}

void TcxCustomLookupGrid::DoFontChanged() {
  TcxControl::DoFontChanged();
  // Header height and row height are both measured from the font, so the layout has to be rebuilt.
  RebuildLayout();
}
