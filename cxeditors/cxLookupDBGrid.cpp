/*
 * Ties the lookup grid to a dataset by giving its columns, data controller and options versions
 * that know about fields. A column's index doubles as its item index in the data controller, and
 * through it the column finds its field name and its TField; caption, width, repository item and
 * display format defaults follow from that. When data changes, the columns are linked to their
 * fields again before the inherited handling runs. Vertical scrolling has two modes: in grid mode
 * over a sequenced dataset the bar stands for record numbers, otherwise the inherited scrolling
 * applies.
 */
#include "cxLookupDBGrid.h"

#include <algorithm>
#include <memory>

#include "Collation.h"
#include "Strings.h"
#include "cxDB.h"
#include "cxEditDBRegisteredRepositoryItems.h"

TOVANI_IMPLEMENT_CLASS(TcxLookupGridDBDataController, TcxDBDataController)
TOVANI_IMPLEMENT_CLASS(TcxLookupDBGridDefaultValuesProvider, TcxCustomDBEditDefaultValuesProvider)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxLookupDBGridColumn, TcxLookupGridColumn)
TOVANI_IMPLEMENT_CLASS(TcxLookupDBGridColumns, TcxLookupGridColumns)
TOVANI_IMPLEMENT_CLASS(TcxLookupDBGridOptions, TcxLookupGridOptions)
TOVANI_IMPLEMENT_CLASS(TcxCustomLookupDBGrid, TcxCustomLookupGrid)

// ---------------------------------------------------------------------------
// Data controller

TcxLookupGridDBDataController::TcxLookupGridDBDataController(TComponent* AOwner) : TcxDBDataController(AOwner) {
  // Matches the default of false that the published SyncMode property declares. The two must
  // agree, because a property equal to its declared default is not streamed and would load with
  // whatever is set here.
  DataModeController()->SetSyncMode(false);
  DataModeController()->InsertSyncEnabled = false;
}

// The cast is unchecked, so the controller must be created with the grid as its owner, as
// CreateDataControllerObject does.
TcxCustomLookupDBGrid* TcxLookupGridDBDataController::Grid() const {
  return static_cast<TcxCustomLookupDBGrid*>(Owner());
}

TObject* TcxLookupGridDBDataController::GetItem(Integer Index) const { return Grid()->Columns()->Items(Index); }

void TcxLookupGridDBDataController::DataScrolled() { Grid()->RefreshScrollBars(); }

bool TcxLookupDBGridDefaultValuesProvider::IsDisplayFormatDefined(bool) {
  auto* column = dynamic_cast<TcxLookupGridColumn*>(Owner());
  if (!column || !column->Grid()) return false;
  TcxCustomDataController* dc = column->Grid()->DataController();
  // The index is checked against the controller's item count because a column can exist without a
  // matching item; it then reports no display format.
  const Integer i = column->Index();
  return i >= 0 && i < dc->GetItemCount() && dc->GetItemTextStored(i);
}

// ---------------------------------------------------------------------------
// Column

TcxCustomLookupDBGrid* TcxLookupDBGridColumn::DBGrid() const { return static_cast<TcxCustomLookupDBGrid*>(Grid()); }

// The controller holds the name once the column has an item there. Until then, without a grid or
// with an index out of range, the name is read from FPendingFieldName.
String TcxLookupDBGridColumn::FieldName() {
  TcxCustomLookupDBGrid* grid = DBGrid();
  if (!grid) return FPendingFieldName;
  const Integer i = Index();
  if (i < 0 || i >= grid->DataController()->GetItemCount()) return FPendingFieldName;
  return grid->DataController()->GetItemFieldName(i);
}

void TcxLookupDBGridColumn::SetFieldName(const String& Value) {
  TcxCustomLookupDBGrid* grid = DBGrid();
  const Integer i = Index();
  if (!grid || i < 0 || i >= grid->DataController()->GetItemCount()) {
    FPendingFieldName = Value;
    return;
  }
  // The order matters: LinkField looks the field up through the controller, so the new name must
  // be there first, and ChangedColumn comes last so that it runs with the new field linked.
  grid->DataController()->ChangeFieldName(i, Value);
  LinkField();
  ChangedColumn();
}

TField* TcxLookupDBGridColumn::Field() {
  TcxCustomLookupDBGrid* grid = DBGrid();
  const Integer i = Index();
  if (!grid || i < 0 || i >= grid->DataController()->GetItemCount()) return nullptr;
  return grid->DataController()->GetItemField(i);
}

void TcxLookupDBGridColumn::LinkField() {
  // Field() may be null, which clears the provider's field instead of leaving it on an earlier
  // one.
  if (auto* p = dynamic_cast<TcxLookupDBGridDefaultValuesProvider*>(DefaultValuesProvider())) p->SetField(Field());
}

void TcxLookupDBGridColumn::Assign(TPersistent* Source) {
  // Reading through the getter also copies a name the source column still holds as pending.
  if (auto* src = dynamic_cast<TcxLookupDBGridColumn*>(Source)) SetFieldName(src->FieldName());
  TcxLookupGridColumn::Assign(Source);
}

void TcxLookupDBGridColumn::GetDefaultCaption(String& ACaption) {
  TField* f = Field();
  ACaption = f ? f->DisplayName() : FieldName();
}

TcxEditRepositoryItem* TcxLookupDBGridColumn::GetDefaultRepositoryItem() {
  return GetDefaultEditDBRepositoryItems()->GetItemForField(Field());
}

// Without a field or a grid the starting width is 64. Otherwise it is the width of "0" times the
// field's display width, plus 4: a 7 pixel digit and a display width of 10 give 74. A visible
// header can only widen that, so the caption's needs are met too.
Integer TcxLookupDBGridColumn::GetDefaultWidth() {
  TField* f = Field();
  TcxCustomLookupDBGrid* grid = DBGrid();
  Integer w = 64;
  if (f && grid) {
    TcxCanvas* canvas = grid->Painter()->Canvas();
    // The font must be set before measuring, since TextWidth uses the canvas's current font.
    canvas->SetFont(GetFont());
    w = canvas->TextWidth("0") * f->DisplayWidth() + 4;
    if (grid->Options()->ShowHeader())
      w = std::max(w, grid->Painter()->LookAndFeelPainter()->CalcHeaderWidth(canvas, cxBordersAll, Caption(),
                                                                             grid->ViewInfo()->HeaderFont()));
  }
  CheckWidth(w);
  return w;
}

TcxCustomEditDefaultValuesProvider* TcxLookupDBGridColumn::CreateDefaultValuesProvider() {
  return new TcxLookupDBGridDefaultValuesProvider(this);
}

TOVANI_PUBLISHED(TcxLookupDBGridColumn) {
  using C = TcxLookupDBGridColumn;
  Property("FieldName", &C::FieldName, &C::SetFieldName);
}

// The comparison ignores case, the first match wins when several columns share a field, and null
// means none was found.
TcxLookupDBGridColumn* TcxLookupDBGridColumns::FindByFieldName(const String& AName) const {
  for (Integer i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->FieldName(), AName)) return Items(i);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Options

bool TcxLookupDBGridOptions::SyncMode() const {
  auto* grid = static_cast<TcxCustomLookupDBGrid*>(Grid());
  return grid && grid->DataController()->DataModeController()->SyncMode();
}

void TcxLookupDBGridOptions::SetSyncMode(bool Value) {
  if (auto* grid = static_cast<TcxCustomLookupDBGrid*>(Grid())) grid->DataController()->DataModeController()->SetSyncMode(Value);
}

void TcxLookupDBGridOptions::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TcxLookupDBGridOptions*>(Source);
  if (!src) {
    TcxLookupGridOptions::Assign(Source);
    return;
  }
  // The inherited options and the sync mode change within one update. The catch block ends it too,
  // so an exception can't leave the grid locked.
  if (Grid()) Grid()->BeginUpdate();
  try {
    TcxLookupGridOptions::Assign(Source);
    SetSyncMode(src->SyncMode());
  } catch (...) {
    if (Grid()) Grid()->EndUpdate();
    throw;
  }
  if (Grid()) Grid()->EndUpdate();
}

TOVANI_PUBLISHED(TcxLookupDBGridOptions) {
  using O = TcxLookupDBGridOptions;
  Property("SyncMode", &O::SyncMode, &O::SetSyncMode).Default(false);
}

// ---------------------------------------------------------------------------
// Grid

TcxCustomLookupDBGrid::TcxCustomLookupDBGrid(TComponent* AOwner) : TcxCustomLookupGrid(AOwner, TDeferParts{}) {
  // Virtual calls made in a base constructor would not reach this class's overrides, so the base
  // is told to defer and the parts are created here.
  CreateParts();
}

TClass TcxCustomLookupDBGrid::GetColumnClass() { return TcxLookupDBGridColumn::StaticClass(); }

TcxLookupGridColumns* TcxCustomLookupDBGrid::CreateColumns() {
  return new TcxLookupDBGridColumns(this, GetColumnClass());
}

TcxCustomDataController* TcxCustomLookupDBGrid::CreateDataControllerObject() {
  return new TcxLookupGridDBDataController(this);
}

TcxLookupGridOptions* TcxCustomLookupDBGrid::CreateOptions() { return new TcxLookupDBGridOptions(this); }

TDataSource* TcxCustomLookupDBGrid::DataSource() const { return DataController()->GetDataSource(); }
void TcxCustomLookupDBGrid::SetDataSource(TDataSource* Value) { DataController()->SetDataSource(Value); }
String TcxCustomLookupDBGrid::KeyFieldNames() const { return DataController()->KeyFieldNames(); }
void TcxCustomLookupDBGrid::SetKeyFieldNames(const String& Value) { DataController()->SetKeyFieldNames(Value); }

void TcxCustomLookupDBGrid::SetFieldNames(const String& AText) {
  TStringList names;
  cxSplitFieldNames(AText, &names);
  // This outer update spans both the clearing and the adding, so the grid isn't refreshed while it
  // has no columns.
  BeginUpdate();
  try {
    Columns()->Clear();
    CreateColumnsForFields(&names);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Appends to the columns already present, without looking for duplicates; SetFieldNames clears
// them first.
void TcxCustomLookupDBGrid::CreateColumnsForFields(TStrings* ANames) {
  BeginUpdate();
  try {
    for (Integer i = 0; i < ANames->Count(); ++i) Columns()->Add()->SetFieldName(ANames->Strings(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TcxCustomLookupDBGrid::HandleDataChange() {
  // Fields are looked up afresh because the dataset may now have different TField objects, and the
  // column defaults would otherwise rest on old ones.
  for (Integer i = 0; i < Columns()->Count(); ++i) Columns()->Items(i)->LinkField();
  TcxCustomLookupGrid::HandleDataChange();
}

// DefineScrollBars and ScrollContent must both decide by this test, or a bar set up in records
// would be read as something else.
bool TcxCustomLookupDBGrid::UsesDataSetScrolling() {
  return DataController()->IsGridMode() && DataController()->IsDataSetSequenced();
}

void TcxCustomLookupDBGrid::DefineScrollBars() {
  if (!UsesDataSetScrolling()) {
    TcxCustomLookupGrid::DefineScrollBars();
    return;
  }
  const Integer visible = ViewInfo()->VisibleRowCount();
  // Positions count records from 0, while RecNo counts from 1. A scroll bar stops at maximum -
  // page + 1, so the maximum is stretched by visible - 1: 100 records with 10 rows visible give a
  // maximum of 108, and the thumb reaches 99, the last record.
  SetupScrollBar(sbVertical, 0, DataController()->GetDataSetRecordCount() - 1 + visible - 1, 1, visible,
                 DataController()->GetRecNo() - 1, true, true);
}

void TcxCustomLookupDBGrid::ScrollContent(TScrollBarKind AKind, TScrollCode AScrollCode, Integer& APosition) {
  if (AKind != sbVertical || !UsesDataSetScrolling()) {
    TcxCustomLookupGrid::ScrollContent(AKind, AScrollCode, APosition);
    return;
  }
  switch (AScrollCode) {
    case scLineUp: MoveFocus(false); break;
    case scLineDown: MoveFocus(true); break;
    case scPageUp: PageUpFocus(); break;
    case scPageDown: PageDownFocus(); break;
    // Turns the zero-based position back into a record number, so position 0 goes to record 1.
    case scPosition: DataController()->SetRecNo(APosition + 1); break;
    default: break;
  }
  // The thumb being dragged keeps the position it is dragged to, which its
  // release then makes current; every other code shows the current record.
  if (AScrollCode != scTrack) APosition = DataController()->GetRecNo() - 1;
}
