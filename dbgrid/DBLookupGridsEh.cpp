// The lookup grid and its drop-down form.
#include "DBLookupGridsEh.h"

#include <algorithm>
#include <climits>

#include "DBUtil.h"
#include "Forms.h"
#include "SysUtils.h"
#include "Utf8.h"

// Runs a list of records from which one key value is chosen, either standing alone or bound to
// fields of a master record. Master changes arrive through the data link and set the key; a key
// change looks the record up in the list, refreshes the display text and moves the highlighted
// row. User choices go the other way: keys, mouse and typed search move the list dataset, then
// write its key into the master record or straight into the grid. An optional special row above
// the records stands for a key value of its own. Guard flags stop layout, sizing and repositioning
// from re-entering one another, so they must be lowered on the exception path too. The drop-down
// variant adds a popup window, selection that follows the mouse, and a report when the choice is
// finished.
TOVANI_IMPLEMENT_ENUM_INFO(TDBLookupGridEhOption, "dlgColumnResizeEh", "dlgColLinesEh", "dlgRowLinesEh",
                           "dlgAutoSortMarkingEh", "dlgMultiSortMarkingEh")
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBLookupGridEh, TCustomDBGridEh)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBLookupGridColumnEh, TDBGridColumnEh)
TOVANI_IMPLEMENT_CLASS(TPopupDataGridEh, TDBLookupGridEh)
TOVANI_IMPLEMENT_CLASS(TGridColumnSpecCellEh, TPersistent)
TOVANI_IMPLEMENT_CLASS(TDBLookupGridColumnDefValuesEh, TColumnDefValuesEh)
TOVANI_IMPLEMENT_CLASS(TLookupGridDataLinkEh, TDataLink)

// What form files set of the lookup grid, its columns and their special
// cells.
TOVANI_PUBLISHED(TGridColumnSpecCellEh) {
  using C = TGridColumnSpecCellEh;
  // Text, colour and font are streamed once they were set on the cell itself. Until then the
  // getters answer with the special row's values, and storing those would freeze them in the form
  // file.
  Property<String>("Text", [](C* c) { return c->Text(); }, [](C* c, const String& v) { c->SetText(v); })
      .Stored([](TObject* o) { return static_cast<C*>(o)->TextAssigned(); });
  Property<TColor>("Color", [](C* c) { return c->Color(); }, [](C* c, TColor v) { c->SetColor(v); })
      .Stored([](TObject* o) { return static_cast<C*>(o)->ColorAssigned(); });
  Property<TFont*>("Font", [](C* c) { return c->Font(); }, [](C* c, TFont* v) { c->SetFont(v); })
      .Stored([](TObject* o) { return static_cast<C*>(o)->FontAssigned(); });
}

TOVANI_PUBLISHED(TDBLookupGridColumnEh) {
  using C = TDBLookupGridColumnEh;
  Property<TGridColumnSpecCellEh*>("SpecCell", [](C* c) { return c->SpecCell(); },
                                   [](C* c, TGridColumnSpecCellEh* v) { c->SetSpecCell(v); });
}

TOVANI_PUBLISHED(TDBLookupGridColumnDefValuesEh) {
  using C = TColumnDefValuesEh;
  // These accessors belong to the base class, hence the alias above names TColumnDefValuesEh
  // although the properties are published for the derived class.
  Property("EndEllipsis", &C::EndEllipsis, &C::SetEndEllipsis).Default(false);
  Property("Title", &C::Title, &C::SetTitle);
  Property("ToolTips", &C::ToolTips, &C::SetToolTips).Default(false);
}

TOVANI_PUBLISHED(TDBLookupGridEh) {
  using C = TDBLookupGridEh;
  Property<bool>("AutoFitColWidths", [](C* c) { return c->AutoFitColWidths(); },
                 [](C* c, bool v) { c->SetAutoFitColWidths(v); })
      .Default(false);
  Property<TColor>("Color", [](C* c) { return c->Color(); }, [](C* c, TColor v) { c->SetColor(v); })
      .Default(clWindow);
  Property<TColumnDefValuesEh*>("ColumnDefValues", [](C* c) { return c->ColumnDefValues(); },
                                [](C* c, TColumnDefValuesEh* v) { c->SetColumnDefValues(v); });
  // Columns that merely follow the list fields are left out of the form file; they are built again
  // from the fields when the list opens.
  Property<TDBGridColumnsEh*>("Columns", [](C* c) { return c->Columns(); },
                              [](C* c, TDBGridColumnsEh* v) { c->SetColumns(v); })
      .Stored([](TObject* o) { return static_cast<C*>(o)->Columns()->IsCustomized(); });
  Property<String>("DataField", [](C* c) { return c->DataField(); },
                   [](C* c, const String& v) { c->SetDataField(v); });
  Property<TDataSource*>("DataSource", [](C* c) { return c->DataSource(); },
                         [](C* c, TDataSource* v) { c->SetDataSource(v); });
  // A default here only tells the streaming code which value to leave out; it sets nothing. It has
  // to agree with what the constructor does, in this case SetFlat(true), or a form would load with
  // another value than it was saved with.
  Property<bool>("Flat", [](C* c) { return c->Flat(); }, [](C* c, bool v) { c->SetFlat(v); }).Default(true);
  // The assigned font is copied into the grid's own font object, so the caller's font stays the
  // caller's.
  Property<TFont*>("Font", [](C* c) { return c->Font(); }, [](C* c, TFont* v) { c->Font()->Assign(v); });
  // In lookup mode the key field comes from the master's lookup field and SetKeyField raises an
  // error, so storing it would make the form fail on loading. ListSource below follows the same
  // rule.
  Property<String>("KeyField", [](C* c) { return c->KeyField(); }, [](C* c, const String& v) { c->SetKeyField(v); })
      .Stored([](TObject* o) { return !static_cast<C*>(o)->LookupMode(); });
  Property<String>("ListField", [](C* c) { return c->ListField(); },
                   [](C* c, const String& v) { c->SetListField(v); });
  Property<Integer>("ListFieldIndex", [](C* c) { return c->ListFieldIndex(); },
                    [](C* c, Integer v) { c->SetListFieldIndex(v); })
      .Default(0);
  Property<TDataSource*>("ListSource", [](C* c) { return c->ListSource(); },
                         [](C* c, TDataSource* v) { c->SetListSource(v); })
      .Stored([](TObject* o) { return !static_cast<C*>(o)->LookupMode(); });
  // The default set matches the dgColLines that the constructor puts into the data grid's options.
  Property<TDBLookupGridEhOptions>("Options", [](C* c) { return c->LookupOptions(); },
                                   [](C* c, TDBLookupGridEhOptions v) { c->SetLookupOptions(v); })
      .Default(TDBLookupGridEhOptions{dlgColLinesEh});
  Property<bool>("ReadOnly", [](C* c) { return c->ListReadOnly(); }, [](C* c, bool v) { c->SetListReadOnly(v); })
      .Default(false);
  Property<Integer>("RowCount", [](C* c) { return c->RowCount(); }, [](C* c, Integer v) { c->SetRowCount(v); })
      .Default(7);
  Property<bool>("ShowTitles", [](C* c) { return c->ShowTitles(); }, [](C* c, bool v) { c->SetShowTitles(v); })
      .Default(false);
  Property<TSpecRowEh*>("SpecRow", [](C* c) { return c->SpecRow(); }, [](C* c, TSpecRowEh* v) { c->SetSpecRow(v); });
  Property<TFont*>("TitleFont", [](C* c) { return c->TitleFont(); }, [](C* c, TFont* v) { c->SetTitleFont(v); });
  Property<bool>("UseMultiTitle", [](C* c) { return c->UseMultiTitle(); },
                 [](C* c, bool v) { c->SetUseMultiTitle(v); })
      .Default(false);
}

const char* const SCircularDataLinkEh = "Circular datalinks are not allowed";
const char* const SPropDefByLookupEh = "Property already defined by lookup field";
const char* const SOperationNotAllowedEh = "Operation not allowed in a DBCtrlGrid";

// Source of the millisecond count that ProcessSearchKey compares with the previous key's. It is an
// assignable static, so a replacement affects the typing search of every lookup grid in the
// process.
std::function<DWORD()> TDBLookupGridEh::SearchTickSource = [] { return GetTickCount(); };

namespace {

// One tick count shared by all lookup grids: a pause of more than two
// seconds between keys starts a new search text.
DWORD GLastSearchTick = 0;
constexpr DWORD SearchPauseMs = 2000;
// Limit for the typed search text, counted by Utf8Length and not in bytes.
constexpr size_t SearchTextCap = 32;
// The data grid's timer 1 (auto-scroll).
constexpr WPARAM kAutoScrollTimerEh = 1;

// Raises a flag for the length of a scope, also when it is left by an
// exception.
struct TFlagRaiser {
  // The earlier value is put back instead of false. With nested raisers on one flag, the inner one
  // leaves it raised for the rest of the outer scope.
  bool& Flag;
  bool Saved;
  explicit TFlagRaiser(bool& F) : Flag(F), Saved(F) { Flag = true; }
  ~TFlagRaiser() { Flag = Saved; }
};

}   // namespace

// Tells whether a key has the shape the key fields need. With one key field a plain value fits and
// an array does not; with two, only a one-dimensional array of two elements fits. A Null is no
// array, so it fits a single field and is refused for two.
bool KeyValueFitsKeyFieldsEh(const TFieldsArrEh& KeyFields, const Variant& Value) {
  if (KeyFields.size() < 2) return !Value.IsArray();
  return Value.IsArray() && Value.DimCount() == 1 && Value.ElementCount() == Integer(KeyFields.size());
}

// Fills the key fields and list fields and returns the field whose text stands for the chosen
// record. A result field wins over the index. Without list field names the key fields are shown
// themselves, and null comes back when there are no fields at all.
TField* ResolveLookupListFieldsEh(TDataSet* DataSet, TComponent* Component, const String& KeyFieldNames,
                                  const String& ListFieldNames, TField* ResultField, Integer ListFieldIndex,
                                  TFieldsArrEh& KeyFields, std::vector<TField*>& ListFields) {
  GetFieldsArrayEh(DataSet, Component, KeyFieldNames, KeyFields);
  CollectFieldsEh(&ListFields, DataSet, Component, ListFieldNames);
  // The result field must be among the shown fields, so it goes in front when the names do not
  // mention it. With names "City;Phone" and result field Name the list becomes Name, City, Phone.
  if (ResultField) {
    if (std::find(ListFields.begin(), ListFields.end(), ResultField) == ListFields.end())
      ListFields.insert(ListFields.begin(), ResultField);
    return ResultField;
  }
  if (ListFields.empty()) ListFields.assign(KeyFields.begin(), KeyFields.end());
  if (ListFields.empty()) return nullptr;
  // An index outside the list falls back to the first field: with three fields, index 1 gives the
  // second, while 3 or -1 gives the first.
  return ListFieldIndex >= 0 && ListFieldIndex < Integer(ListFields.size()) ? ListFields[size_t(ListFieldIndex)]
                                                                            : ListFields[0];
}

// ---------------------------------------------------------------------------
// Construction and properties

TDBGridColumnsEh* TDBLookupGridEh::CreateColumns() {
  // Passing this column class makes the grid's columns carry special cells; DrawTitleCell and
  // SetIndex rely on that type.
  return new TDBGridColumnsEh(this, TDBLookupGridColumnEh::StaticClass());
}

// ---------------------------------------------------------------------------
// Special cells

TGridColumnSpecCellEh::TGridColumnSpecCellEh(TDBLookupGridColumnEh* AOwner)
    : FOwner(AOwner), FFont(std::make_unique<TFont>()) {
  // Any change to the font counts as setting it, including changes made directly on the object
  // Font() returned. FCopyingFont excludes the copy that Font() makes from the special row.
  FFont->OnChange = [this](TObject*) {
    if (!FCopyingFont) FFontAssigned = true;
  };
}

TGridColumnSpecCellEh::~TGridColumnSpecCellEh() { FFont->OnChange = nullptr; }

TPersistent* TGridColumnSpecCellEh::GetOwner() { return FOwner; }

// Null when the column belongs to no lookup grid, for instance in a collection without one. The
// getters then fall back to an empty text and clWindow.
TSpecRowEh* TGridColumnSpecCellEh::GridSpecRow() const {
  TDBLookupGridEh* g = FOwner ? FOwner->LookupGrid() : nullptr;
  return g ? g->SpecRow() : nullptr;
}

String TGridColumnSpecCellEh::Text() const {
  if (FTextAssigned) return FText;
  TSpecRowEh* spec = GridSpecRow();
  // The special row keeps its texts by column position, so an unset cell shows whatever text
  // stands at the column's present index.
  return spec && FOwner ? spec->CellTextAt(FOwner->Index()) : String();
}

void TGridColumnSpecCellEh::SetText(const String& v) {
  // An equal text ends the call only if it was already set here. Setting a text that happens to
  // equal the inherited one must still mark it as the cell's own, so that later changes of the
  // special row do not reach it.
  if (FTextAssigned && v == FText) return;
  FText = v;
  FTextAssigned = true;
  if (TDBLookupGridEh* g = FOwner ? FOwner->LookupGrid() : nullptr) g->Invalidate();
}

TColor TGridColumnSpecCellEh::Color() const {
  if (FColorAssigned) return FColor;
  TSpecRowEh* spec = GridSpecRow();
  return spec ? spec->Color() : clWindow;
}

void TGridColumnSpecCellEh::SetColor(TColor v) {
  if (FColorAssigned && v == FColor) return;
  FColor = v;
  FColorAssigned = true;
  if (TDBLookupGridEh* g = FOwner ? FOwner->LookupGrid() : nullptr) g->Invalidate();
}

TFont* TGridColumnSpecCellEh::Font() {
  // While unset, the font object is refreshed on each call, because callers hold and draw with
  // this object and not with the special row's. The comparison avoids a needless copy.
  if (!FFontAssigned)
    if (TSpecRowEh* spec = GridSpecRow(); spec && !spec->Font()->Equals(*FFont)) {
      // Follows the special row's font without counting as set.
      FCopyingFont = true;
      FFont->Assign(spec->Font());
      FCopyingFont = false;
    }
  return FFont.get();
}

void TGridColumnSpecCellEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TGridColumnSpecCellEh*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  SetText(src->Text());
  SetColor(src->Color());
  if (src->FontAssigned()) SetFont(src->Font());
}

TDBLookupGridColumnEh::TDBLookupGridColumnEh(TCollection* ACollection)
    : TDBGridColumnEh(ACollection), FSpecCell(std::make_unique<TGridColumnSpecCellEh>(this)) {}

TDBLookupGridColumnEh::~TDBLookupGridColumnEh() = default;

TDBLookupGridEh* TDBLookupGridColumnEh::LookupGrid() const { return dynamic_cast<TDBLookupGridEh*>(Grid()); }

void TDBLookupGridColumnEh::Assign(TPersistent* Source) {
  TDBGridColumnEh::Assign(Source);
  // The base class copies the ordinary column properties; the special cell is owned by this class
  // and has to be copied here, when the source has one.
  if (auto* src = dynamic_cast<TDBLookupGridColumnEh*>(Source)) FSpecCell->Assign(src->SpecCell());
}

// The list's fields belong to the list dataset: sizing or moving a default
// column of the list changes the column alone, never its field.
void TDBLookupGridColumnEh::SetWidth(Integer Value) {
  AsPersistent([&] { TDBGridColumnEh::SetWidth(Value); });
}

// Moves a column and keeps three things in step with it: the special row's texts, the order of the
// list field names and the list field index.
void TDBLookupGridColumnEh::SetIndex(Integer Value) {
  auto* g = dynamic_cast<TDBLookupGridEh*>(Grid());
  const Integer old = Index();
  // Without a grid, with an inactive list or with an index out of range there is no field order to
  // maintain, and the base class decides what such a move means.
  if (!g || Value == old || !g->ListActive() || Value < 0 || Value >= Collection()->Count()) {
    AsPersistent([&] { TDBGridColumnEh::SetIndex(Value); });
    return;
  }
  // The special row's texts follow their columns.
  TSpecRowEh* spec = g->SpecRow();
  // Texts are taken apart, moved and joined again. With "a;b;c", moving column 0 to 2 gives
  // "b;c;a". Erasing before inserting makes Value the final position, with no correction for the
  // gap. An empty text list needs no move.
  if (!spec->CellsText().empty()) {
    std::vector<String> cells;
    for (Integer i = 0; i < Collection()->Count(); ++i) cells.push_back(spec->CellTextAt(i));
    String moved = cells[size_t(old)];
    cells.erase(cells.begin() + old);
    cells.insert(cells.begin() + Value, moved);
    String joined;
    for (size_t i = 0; i < cells.size(); ++i) joined += (i ? ";" : "") + cells[i];
    spec->SetCellsText(joined);
  }
  // A stored column lives in the grid's own column list, so its position does not depend on
  // ListField and the names stay as they are.
  if (Stored()) {
    TDBGridColumnEh::SetIndex(Value);
    return;
  }
  // A default column: the list fields take the new order, the list field
  // index keeps pointing at the same column.
  Integer lfi = g->ListFieldIndex();
  if (lfi == old) {
    lfi = Value;
  } else {
    // Taking the column out shifts later ones down, putting it back shifts those from Value on up.
    // Moving 0 to 2 with index 1: 0 < 1 gives 0, and 0 >= 2 fails, so it ends at 0, where that
    // column now stands. Moving 2 to 0 with index 1 gives 2.
    if (old < lfi) --lfi;
    if (lfi >= Value) ++lfi;
  }
  TDBGridColumnsEh* cols = g->Columns();
  // Both setters below rebuild the list fields and the layout. The update bracket keeps the
  // columns together meanwhile, and has to be closed on the error path as well.
  cols->BeginUpdate();
  try {
    AsPersistent([&] { TDBGridColumnEh::SetIndex(Value); });
    String names;
    for (Integer i = 0; i < cols->Count(); ++i) names += (i ? ";" : "") + cols->Item(i)->FieldName();
    // The index is set before the names, so the rebuild that the names cause already sees the new
    // index together with the new order.
    g->SetListFieldIndex(lfi);
    g->SetListField(names);
  } catch (...) {
    cols->EndUpdate();
    throw;
  }
  cols->EndUpdate();
}

// ---------------------------------------------------------------------------
// The master link

void TLookupGridDataLinkEh::ActiveChanged() {
  // The link may outlive the grid's interest in it: the destructor clears FGrid first, and
  // notifications arriving after that are dropped here.
  if (FGrid) FGrid->DataLinkChanged();
}

void TLookupGridDataLinkEh::LayoutChanged() {
  if (FGrid) FGrid->DataLinkChanged();
}

void TLookupGridDataLinkEh::RecordChanged(TField* Field) {
  if (FGrid) FGrid->MasterRecordChanged(Field);
}

void TLookupGridDataLinkEh::FocusControl(TField** Field) {
  if (!FGrid || !Field || !*Field) return;
  // The grid stands for its first data field.
  const TFieldsArrEh& fields = FGrid->DataFields();
  // Setting the pointer to null reports that the request to focus this field has been met, so
  // other controls showing the field do not take the focus as well.
  if (!fields.empty() && fields[0] == *Field && FGrid->CanFocus()) {
    *Field = nullptr;
    FGrid->SetFocus();
  }
}

TDBLookupGridEh::TDBLookupGridEh(TComponent* AOwner) : TCustomDBGridEh(AOwner) {
  RecreateColumns();
  RecreateColumnDefValues();
  FMasterLink = std::make_unique<TLookupGridDataLinkEh>(this);
  // The grid's private source for lookup mode: it is pointed at the lookup field's dataset and
  // feeds the list in place of a source set from outside.
  FLookupSource = std::make_unique<TDataSource>();
  SetControlStyle(ControlStyle() + csReplicatable);
  SetParentColor(false);
  FSpecRow = std::make_unique<TSpecRowEh>(this);
  // Any change of the special row can alter its height or visibility, so it leads to a new layout
  // and a new grid height.
  FSpecRow->OnChanged = [this](TObject*) { SpecRowChanged(); };
  SetOptions({dgColLines, dgRowSelect});
  SetOptionsEh(OptionsEh() + dghTraceColSizing);
  SetFlat(true);
  SetDrawMemoText(true);
  SetTabStop(false);
  SetVTitleMargin(5);
  HorzScrollBar()->SetTracking(true);
  VertScrollBar()->SetTracking(true);
}

TDBLookupGridEh::~TDBLookupGridEh() {
  // Callbacks are cut before anything is detached. Otherwise clearing the master source would run
  // DataLinkChanged and rebuild a list that is being destroyed.
  FSpecRow->OnChanged = nullptr;
  FMasterLink->ClearGrid();
  FMasterLink->SetDataSource(nullptr);
  // The list may still be fed by the lookup source: unhook it first.
  if (TCustomDBGridEh::DataSource() == FLookupSource.get()) TCustomDBGridEh::SetDataSource(nullptr);
}

TColumnDefValuesEh* TDBLookupGridEh::CreateColumnDefValues() { return new TDBLookupGridColumnDefValuesEh(this); }

void TDBLookupGridEh::SetDataSource(TDataSource* v) {
  if (v == FMasterLink->DataSource()) return;
  // While a form loads, a source that is fixed on the link stays in place and the streamed one is
  // ignored.
  if (!(ComponentState().Contains(csLoading) && FMasterLink->DataSourceFixed())) FMasterLink->SetDataSource(v);
  // Asks to be told when the source is freed; Notification then clears the link, which would
  // otherwise keep a dangling pointer.
  if (v) v->FreeNotification(this);
}

void TDBLookupGridEh::SetDataField(const String& v) {
  if (v == FDataField) return;
  // A name that cannot be bound is refused before the grid changes.
  TFieldsArrEh dataFields, masterFields;
  // Resolving into local arrays raises the error for an unknown name while FDataField still holds
  // the old one. The results are dropped, since DataLinkChanged resolves again.
  ResolveDataFields(v, dataFields, masterFields);
  FDataField = v;
  DataLinkChanged();
}

void TDBLookupGridEh::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomDBGridEh::Notification(AComponent, Operation);
  // FMasterLink is tested because the constructor builds the columns before it creates the link,
  // and component notifications may come in that early.
  if (Operation == opRemove && FMasterLink && AComponent == FMasterLink->DataSource()) SetDataSource(nullptr);
}

// Raises an error when the list's dataset depends on the master source. Choosing a record would
// change the master, the master would move the list, and the two would chase each other.
void TDBLookupGridEh::CheckNotCircular() {
  TDataSet* list = DataLink()->Active() ? DataLink()->DataSet() : nullptr;
  if (list && FMasterLink->DataSource() && list->IsLinkedTo(FMasterLink->DataSource()))
    DatabaseError(SCircularDataLinkEh);
}

// Splits the data field into the fields the grid is bound to and the master fields that hold the
// key. For a lookup field CustName whose key field is CustNo, DataFields is CustName and
// MasterFields is CustNo, and the lookup field is returned. For ordinary fields both arrays are
// equal and the result is null. A closed master or an empty name leaves both empty.
TField* TDBLookupGridEh::ResolveDataFields(const String& Name, TFieldsArrEh& DataFields, TFieldsArrEh& MasterFields) {
  DataFields.clear();
  MasterFields.clear();
  TDataSet* master = FMasterLink->Active() ? FMasterLink->DataSet() : nullptr;
  if (!master || Name.empty()) return nullptr;
  CheckNotCircular();
  GetFieldsArrayEh(master, this, Name, DataFields);
  TField* lookupField = DataFields.size() == 1 && DataFields[0]->FieldKind() == fkLookup ? DataFields[0] : nullptr;
  // The lookup field names the list, its key and the master's key fields.
  if (lookupField) GetFieldsArrayEh(master, this, lookupField->KeyFields(), MasterFields);
  else MasterFields = DataFields;
  return lookupField;
}

// Brings the binding in line with the master after its source, layout or data field changed: it
// resolves the fields, enters or leaves lookup mode, and finally reads the key from the master
// record.
void TDBLookupGridEh::DataLinkChanged() {
  // Leaving lookup mode drops the source and key that the lookup field had supplied. Outside
  // lookup mode it does nothing, so a list source and key field set by hand survive.
  auto leaveLookupMode = [this] {
    if (!FLookupMode) return;
    FLookupMode = false;
    TCustomDBGridEh::SetDataSource(nullptr);
    FKeyField.clear();
    FLookupSource->SetDataSet(nullptr);
    UpdateListFields();
  };
  TFieldsArrEh dataFields, masterFields;
  TField* lookupField = nullptr;
  try {
    lookupField = ResolveDataFields(FDataField, dataFields, masterFields);
  } catch (...) {
    // The master's fields changed under a name they no longer have: the
    // grid lets go of the old fields (they may be gone) and of lookup mode.
    FDataFields.clear();
    FMasterFields.clear();
    FMasterFieldNames.clear();
    leaveLookupMode();
    throw;
  }
  // The fields are stored before UpdateListFields runs, because in lookup mode that method reads
  // the result field name from FDataFields[0].
  FDataFields = dataFields;
  FMasterFields = masterFields;
  FMasterFieldNames.clear();
  if (lookupField) {
    FLookupMode = true;
    FLookupSource->SetDataSet(lookupField->LookupDataSet());
    FKeyField = lookupField->LookupKeyFields();
    if (TCustomDBGridEh::DataSource() != FLookupSource.get()) TCustomDBGridEh::SetDataSource(FLookupSource.get());
    UpdateListFields();
  } else {
    leaveLookupMode();
  }
  // The names are joined into the form FieldValues and SetFieldValues take, for example
  // "Country;City", which then carries the key as an array of two values.
  for (size_t i = 0; i < FMasterFields.size(); ++i)
    FMasterFieldNames += (i ? ";" : "") + FMasterFields[i]->FieldName();
  MasterRecordChanged(nullptr);
}

void TDBLookupGridEh::MasterRecordChanged(TField* Field) {
  // A null Field means the whole record may have changed. A change in a field outside the key
  // leaves the choice as it is and saves a search in the list.
  if (Field && std::find(FMasterFields.begin(), FMasterFields.end(), Field) == FMasterFields.end()) return;
  if (FMasterFields.empty()) {
    // Unbound: the key is whatever was chosen last; only a bound grid
    // takes it from the master record.
    if (!FMasterLink->DataSource()) return;
    // A source is set but gives no key fields, as when the master is closed: the grid then shows
    // no choice.
    SetKeyValue(Variant::Null());
  } else {
    SetKeyValue(FMasterLink->DataSet()->FieldValues(FMasterFieldNames));
  }
}

void TDBLookupGridEh::SetListSource(TDataSource* v) {
  // In lookup mode the list source and key field belong to the lookup field, and a value set by
  // hand would be overwritten at the next master change. SetKeyField applies the same two checks.
  if (FLookupMode) DatabaseError(SPropDefByLookupEh);
  if (FMasterLink->DataSourceFixed()) DatabaseError(SOperationNotAllowedEh);
  if (v == ListSource()) return;
  TCustomDBGridEh::SetDataSource(v);
  UpdateListFields();
}

void TDBLookupGridEh::SetKeyField(const String& v) {
  if (FLookupMode) DatabaseError(SPropDefByLookupEh);
  if (FMasterLink->DataSourceFixed()) DatabaseError(SOperationNotAllowedEh);
  if (v == FKeyField) return;
  FKeyField = v;
  UpdateListFields();
}

void TDBLookupGridEh::SetListField(const String& v) {
  if (v == FListField) return;
  FListField = v;
  UpdateListFields();
}

void TDBLookupGridEh::SetListFieldIndex(Integer v) {
  if (v == FListFieldIndex) return;
  FListFieldIndex = v;
  UpdateListFields();
}

void TDBLookupGridEh::SetKeyValue(const Variant& v) {
  // The comparison ends the round trip of a choice. The key written to the master comes back
  // through MasterRecordChanged, and a second arrival of the same value stops here.
  if (VariantsEqualEh(FKeyValue, v)) return;
  FKeyValue = v;
  KeyValueChanged();
}

// A record's row includes the line under it when row lines are on: a default height of 17 with a
// one-pixel line gives 18.
Integer TDBLookupGridEh::GetDataRowHeight() const {
  return DefaultRowHeight() + (Options().Contains(dgRowLines) ? GridLineWidth() : 0);
}

Integer TDBLookupGridEh::GetSpecRowHeight() const { return FSpecRow->Visible() ? GetDataRowHeight() : 0; }

Integer TDBLookupGridEh::GetBorderHeight() const {
  auto* self = const_cast<TDBLookupGridEh*>(this);
  // Without a window the border cannot be measured and counts as 0. CreateWnd sets the row count
  // again, which recomputes the height with the real border.
  return self->HandleAllocated() ? self->Height() - self->ClientHeight() : 0;
}

Integer TDBLookupGridEh::TitleAreaHeight() const {
  auto* self = const_cast<TDBLookupGridEh*>(this);
  return Options().Contains(dgTitles) && self->TCustomGridEh::RowCount() > 0 ? RowHeights(0) : 0;
}

// Derives the height from the row count, the reverse of SetBounds. It calls the base class's
// SetBounds so that FRowCount is not computed afresh from the height it has just produced.
void TDBLookupGridEh::ApplyHeight() {
  Integer lines = Options().Contains(dgRowLines) ? GridLineWidth() : 0;
  Integer h = TitleAreaHeight() + lines + FRowCount * GetDataRowHeight() + GetBorderHeight() + GetSpecRowHeight();
  if (h != Height()) TCustomDBGridEh::SetBounds(Left(), Top(), Width(), h);
}

// Turns any requested height into one that holds whole rows. With 20 pixels of fixed parts, rows
// of 17 and a request of 110, 90 / 17 gives 5 rows and a height of 105, plus a line when row lines
// are on. The count stays within 1 to 100, so a very small request still yields one row.
void TDBLookupGridEh::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  // While the grid sizes itself the bounds are taken as given; rounding again would disturb the
  // size being set and recurse.
  if (FInResize) {
    TCustomDBGridEh::SetBounds(ALeft, ATop, AWidth, AHeight);
    return;
  }
  FInResize = true;
  try {
    Integer rowH = std::max<Integer>(1, GetDataRowHeight());
    Integer fixed = GetBorderHeight() + TitleAreaHeight() + GetSpecRowHeight();
    FRowCount = std::clamp<Integer>((AHeight - fixed) / rowH, 1, 100);
    Integer lines = Options().Contains(dgRowLines) ? GridLineWidth() : 0;
    TCustomDBGridEh::SetBounds(ALeft, ATop, AWidth, fixed + rowH * FRowCount + lines);
  } catch (...) {
    FInResize = false;
    throw;
  }
  FInResize = false;
}

void TDBLookupGridEh::SetRowCount(Integer v) {
  FRowCount = std::clamp<Integer>(v, 1, 100);
  ApplyHeight();
}

void TDBLookupGridEh::SetShowTitles(bool v) {
  TDBGridOptions o = Options();
  if (v) o += dgTitles;
  else o -= dgTitles;
  SetOptions(o);
  ApplyHeight();
}

void TDBLookupGridEh::SetUseMultiTitle(bool v) {
  TCustomDBGridEh::SetUseMultiTitle(v);
  ApplyHeight();
}

void TDBLookupGridEh::SetAutoFitColWidths(bool v) {
  if (v == FAutoFitColWidths) return;
  FAutoFitColWidths = v;
  // The horizontal bar goes with fitting: columns that share out the width leave nothing to scroll
  // sideways.
  HorzScrollBar()->SetVisible(!v);
  // The data grid fits the columns to the width while the list asks for it;
  // when it stops, the columns take their own widths again.
  TCustomDBGridEh::SetAutoFitColWidths(v);
  ApplyHeight();
  UpdateVertScrollBar();
}

void TDBLookupGridEh::SetLookupOptions(TDBLookupGridEhOptions v) {
  FLookupOptions = v;
  // The options the lookup set controls are first removed and then added back as chosen; the
  // remaining data grid options, such as dgTitles and dgRowSelect, pass through untouched.
  TDBGridOptions o = Options() - dgColumnResize - dgColLines - dgRowLines;
  if (v.Contains(dlgColumnResizeEh)) o += dgColumnResize;
  if (v.Contains(dlgColLinesEh)) o += dgColLines;
  if (v.Contains(dlgRowLinesEh)) o += dgRowLines;
  SetOptions(o);
  TDBGridEhOptions e = OptionsEh() - dghAutoSortMarking - dghMultiSortMarking;
  if (v.Contains(dlgAutoSortMarkingEh)) e += dghAutoSortMarking;
  if (v.Contains(dlgMultiSortMarkingEh)) e += dghMultiSortMarking;
  SetOptionsEh(e);
}

Integer TDBLookupGridEh::GetColumnsWidth() {
  Integer w = 0;
  for (Integer i = 0; i < Columns()->Count(); ++i) {
    TColumnEh* c = Columns()->Item(i);
    if (c->Visible()) w += c->Width();
    if (Options().Contains(dgColLines)) w += GridLineWidth();
  }
  return w;
}

TRect TDBLookupGridEh::GetDataRowsRect() {
  // From the first column to the last and from the special row (or the
  // first record) down to the last record: the empty space right of the
  // columns and below the records is no choice.
  if (Columns()->Count() == 0) return TRect();
  // The base class's count is asked for, because this class's IsFilterRowVisible includes the
  // special row itself and would point one row too low.
  Integer top = FSpecRow->Visible() ? TitleRowCount() + TCustomDBGridEh::IsFilterRowVisible() : TitleOffset();
  Integer bottom = TitleOffset() + FRecordCount - 1;
  return BoxRect(DataToRawColumn(0), top, DataToRawColumn(Columns()->Count() - 1), bottom, false);
}

void TDBLookupGridEh::CreateWnd() {
  TCustomDBGridEh::CreateWnd();
  // With a window the borders and title height can be measured, so the height is worked out again
  // from the row count.
  SetRowCount(FRowCount);
}

// While the user drags a column border in a fitted list, the list changes its own width to suit
// the columns instead of squeezing the other columns. Other width changes take the data grid's
// normal path.
void TDBLookupGridEh::ColWidthsChanged() {
  if (FInResize || !FAutoFitColWidths || GridState() != gsColSizingEh || !HandleAllocated()) {
    TCustomDBGridEh::ColWidthsChanged();
    return;
  }
  // The raised flag lets SetBounds accept the new width as it stands, makes Dispatch skip its
  // layout on WM_SIZE, and keeps a call of this method made from within on the plain path.
  TFlagRaiser resizing(FInResize);
  // The widths as the user leaves them, before fitting shares the width out.
  std::vector<Integer> widths;
  for (Integer i = 0; i < Columns()->Count(); ++i) {
    TColumnEh* c = Columns()->Item(i);
    Integer raw = DataToRawColumn(i);
    // A column with no raw cell in the grid at the moment keeps its stored width. The others are
    // read from the screen and held within their limits.
    widths.push_back(raw < ColCount() ? c->ClampToWidthLimits(ColWidths(raw)) : c->Width());
  }
  TCustomDBGridEh::ColWidthsChanged();
  // The columns take those widths unfitted and the list takes their total;
  // fitting then finds every column at its width. Switching the data grid's
  // fitting off and on changes its scroll bars, which would make the window
  // anew mid-drag: the guard keeps the window (the bars stay as they are).
  TCustomDBGridEh::SetAutoFitColWidths(false);
  Integer line = Options().Contains(dgColLines) ? GridLineWidth() : 0;
  Integer total = 0;
  for (Integer i = 0; i < Columns()->Count(); ++i) {
    TColumnEh* c = Columns()->Item(i);
    if (!c->Visible()) continue;
    c->SetWidth(widths[size_t(i)]);
    // Two visible columns of 60 and 90 with one-pixel lines add up to 152. The width is read back
    // from the column, since SetWidth may have adjusted it.
    total += c->Width() + line;
  }
  if (Options().Contains(dgIndicator)) total += ColWidths(0) + line;
  SetClientWidth(total);
  TCustomDBGridEh::SetAutoFitColWidths(true);
}

// ---------------------------------------------------------------------------
// The list side

bool TDBLookupGridEh::CanModify() {
  if (!FListActive || FMasterLink->ReadOnly()) return false;
  if (!FMasterLink->DataSource()) return true;
  if (FMasterFields.empty()) return false;
  for (TField* f : FMasterFields)
    if (!f->CanModify()) return false;
  return true;
}

bool TDBLookupGridEh::IsKeyValueAcceptable(const TFieldsArrEh& KeyFields, const Variant& Value) {
  return KeyValueFitsKeyFieldsEh(KeyFields, Value);
}

// Resolves the key and list fields again after a change of source, names or mode, lays the columns
// out, and then looks the key up. Until the fields are resolved the list counts as inactive, so a
// failure leaves no half-built state that others would use.
void TDBLookupGridEh::UpdateListFields() {
  // The layout made below can raise notifications that lead back here; they are ignored, since
  // this run already works with the current settings.
  if (FInUpdateListFields) return;
  FInUpdateListFields = true;
  FListActive = false;
  FListFieldObj = nullptr;
  FListFields.clear();
  FKeyFields.clear();
  // The flag is lowered before the key is applied, so that changes caused by moving the list can
  // start an update of their own. An inactive list just resets its record counts.
  auto finish = [this] {
    FInUpdateListFields = false;
    if (FListActive) KeyValueChanged();
    else ListDataChanged();
  };
  // Other columns may bring titles of another height: the height holds
  // whole rows again.
  auto fitHeight = [this] {
    if (HandleAllocated()) ApplyHeight();
  };
  try {
    TDataSet* ds = DataLink()->Active() ? DataLink()->DataSet() : nullptr;
    if (ds && !FKeyField.empty()) {
      CheckNotCircular();
      // In lookup mode the list shows the result field of the data field.
      TField* result =
          FLookupMode && !FDataFields.empty() ? ds->FieldByName(FDataFields[0]->LookupResultField()) : nullptr;
      FListFieldObj = ResolveLookupListFieldsEh(ds, this, FKeyField, FListField, result, FListFieldIndex, FKeyFields,
                                                FListFields);
      FListActive = true;
    }
    // The layout has to follow the field resolution: RebuildFieldMap takes default columns from
    // FListFields.
    LayoutChanged();
  } catch (...) {
    finish();
    fitHeight();
    throw;
  }
  finish();
  fitHeight();
}

void TDBLookupGridEh::RebuildFieldMap() {
  if (Columns()->IsCustomized() || FListFields.empty()) {
    TCustomDBGridEh::RebuildFieldMap();
    return;
  }
  // Without persistent columns the columns are the list fields.
  DataLink()->SetSparseMap(false);
  for (TField* f : FListFields) DataLink()->AddFieldMapping(f->FieldName());
}

void TDBLookupGridEh::DataLinkActiveChanged(bool Active) {
  TCustomDBGridEh::DataLinkActiveChanged(Active);
  // Opening or closing the list dataset replaces its field objects, so the stored pointers have to
  // be fetched anew.
  UpdateListFields();
}

void TDBLookupGridEh::DataChanged() {
  TCustomDBGridEh::DataChanged();
  ListDataChanged();
}

void TDBLookupGridEh::ScrollData(Integer Distance) {
  // The update bracket joins the base class's scrolling and the new record counts into one step,
  // so nothing is painted with the old counts in between.
  BeginUpdate();
  try {
    TCustomDBGridEh::ScrollData(Distance);
    ListDataChanged();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TDBLookupGridEh::CollectDataSetFields(TList* List) {
  if (!List) return;
  for (TField* f : FListFields) List->Add(f);
}

void TDBLookupGridEh::LayoutChanged() {
  // TryBeginLayout may refuse a layout, and then there is nothing to end. Once it agrees,
  // EndLayout has to follow on every way out.
  if (!TryBeginLayout()) return;
  try {
    TCustomDBGridEh::LayoutChanged();
  } catch (...) {
    EndLayout();
    throw;
  }
  EndLayout();
}

void TDBLookupGridEh::UpdateRowCount() {
  // ListDataChanged asks for a layout, and a layout can bring the row count here again; the flag
  // breaks that loop while the base class counts.
  if (FInRowCountUpdate) return;
  {
    TFlagRaiser counting(FInRowCountUpdate);
    TCustomDBGridEh::UpdateRowCount();
  }
  ListDataChanged();
}

// Takes the position and number of the buffered records into FRecordIndex and FRecordCount, on
// which mouse hits, wheel steps and scroll distances are based. An inactive list counts as empty.
// Without a window just the numbers are updated.
void TDBLookupGridEh::ListDataChanged() {
  if (FListActive) {
    FRecordIndex = DataLink()->ActiveRecord();
    FRecordCount = DataLink()->RecordCount();
  } else {
    FRecordIndex = 0;
    FRecordCount = 0;
  }
  if (!HandleAllocated()) return;
  UpdateVertScrollBar();
  LayoutChanged();
}

// Moves the list dataset to the record that has the key and tells whether there is one. It is not
// a mere test: callers rely on the list standing on that record afterwards. Null and keys of the
// wrong shape are not searched for.
bool TDBLookupGridEh::LocateKey() {
  TDataSet* ds = DataLink()->DataSet();
  if (FKeyValue.IsNull() || !ds || !ds->Active() || !IsKeyValueAcceptable(FKeyFields, FKeyValue)) return false;
  try {
    // Moving the list sends notifications that may touch FKeyValue. The copy restores the key that
    // was asked for.
    Variant key = FKeyValue;
    bool found = ds->Locate(FKeyField, FKeyValue, {});
    FKeyValue = key;
    return found;
  } catch (const Exception&) {
    return false;
  }
}

bool TDBLookupGridEh::ListAtBeginning() {
  TDataSet* ds = DataLink()->DataSet();
  // Bof tells of a move to or past the start; a search can land on the first record without
  // setting it, which is why the record number is looked at too.
  return !ds || ds->Bof() || ds->RecNo() <= 1;
}

// Brings the list, the display text, the special row and the highlighted row in line with a new
// key. FLockPosition means the list already stands where the choice was made and must not be sent
// elsewhere.
void TDBLookupGridEh::KeyValueChanged() {
  if (FSpecRow->Visible()) {
    FSpecRow->SetSelected(FSpecRow->MatchesKeyValue(FKeyValue));
    // A key that is missing from the list selects the special row when that row asks for it. The
    // search is skipped under the lock, since the key then comes from the list or from the special
    // row itself.
    if (!FSpecRow->Selected() && !FLockPosition && FSpecRow->ShowIfNotInKeyList() && FListActive && !LocateKey())
      FSpecRow->SetSelected(true);
  } else {
    FSpecRow->SetSelected(false);
  }
  if (FListActive && !FLockPosition) {
    // An unknown key leaves no sensible position, so the list goes to its start. With the special
    // row selected the list stays where it is.
    if (!LocateKey() && !FSpecRow->Selected())
      if (TDataSet* ds = DataLink()->DataSet()) ds->First();
  }
  // The special row's text comes before any record's. Otherwise the list has to stand on the key's
  // record before DisplayText is read, which the call of LocateKey ensures; without a match the
  // text is empty.
  if (FSpecRow->Visible() && FSpecRow->Selected()) FText = FSpecRow->CellTextAt(FListFieldIndex);
  else if (FListFieldObj && FListActive && LocateKey()) FText = FListFieldObj->DisplayText();
  else FText.clear();
  UpdateActiveRow();
  Invalidate();
  if (OnKeyValueChangedInternal) OnKeyValueChangedInternal(this);
}

void TDBLookupGridEh::SelectKeyValue(const Variant& Value) {
  // A bound grid writes the key into the master record; the record's change
  // then brings the key back.
  if (FMasterFields.empty()) SetKeyValue(Value);
  else if (FMasterLink->Edit()) FMasterLink->DataSet()->SetFieldValues(FMasterFieldNames, Value);
  UpdateActiveRow();
  Invalidate();
  Click();
}

void TDBLookupGridEh::SpecRowChanged() {
  if (ComponentState().Contains(csLoading)) return;
  LayoutChanged();
  ApplyHeight();
  Invalidate();
}

// Makes the list's current record the choice. The callers move the dataset first and rely on the
// lock here to keep KeyValueChanged from moving it again.
void TDBLookupGridEh::SelectCurrent() {
  TDataSet* ds = DataLink()->DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return;
  FLockPosition = true;
  try {
    Variant key = ds->FieldValues(FKeyField);
    if (!VariantsEqualEh(key, FKeyValue)) SelectKeyValue(key);
  } catch (...) {
    FLockPosition = false;
    throw;
  }
  FLockPosition = false;
}

void TDBLookupGridEh::SelectSpecRow() {
  FLockPosition = true;
  try {
    if (!VariantsEqualEh(FSpecRow->Value(), FKeyValue)) SelectKeyValue(FSpecRow->Value());
    // Marks the row even if the key already equalled its value and no change was sent.
    FSpecRow->SetSelected(true);
  } catch (...) {
    FLockPosition = false;
    throw;
  }
  FLockPosition = false;
  Invalidate();
}

// Chooses what lies under a point: the special row, or a record, to which the list is moved first.
// Titles and the space below the last record choose nothing.
void TDBLookupGridEh::SelectAt(Integer X, Integer Y) {
  Integer title = Options().Contains(dgTitles) ? RowHeights(0) : 0;
  Integer spec = GetSpecRowHeight();
  if (FSpecRow->Visible() && Y > title && Y <= title + spec) {
    SelectSpecRow();
    return;
  }
  if (Y < title + spec) return;
  // A point below the window counts as the last visible line, so dragging downwards keeps the
  // bottom row chosen while AutoScrollStep brings in more.
  Y = std::min(Y, ClientHeight() - 1);
  TGridCoord cell = CellAtPoint(X, Y);
  if (cell.Y < TitleOffset()) return;
  TDataSet* ds = DataLink()->DataSet();
  if (!ds || !DataLink()->Active()) return;
  // Distance from the list's current row to the one hit. With two rows above the records, a hit in
  // grid row 5 is record row 3; if the current one is 1, the list moves by 2.
  Integer distance = cell.Y - TitleOffset() - FRecordIndex;
  if (cell.Y - TitleOffset() >= FRecordCount) return;
  ds->MoveBy(distance);
  SelectCurrent();
}

// Finds the key among the buffered records without moving the dataset, and returns its row from 0,
// or -1 when the key is Null or scrolled out of the buffer.
Integer TDBLookupGridEh::GetKeyRowIndex() {
  if (FKeyValue.IsNull() || !DataLink()->Active()) return -1;
  TDataSet* ds = DataLink()->DataSet();
  Integer saved = DataLink()->ActiveRecord();
  Integer found = -1;
  try {
    // The smaller of the stored and the present count is used, since the buffer may have shrunk
    // after the last ListDataChanged.
    for (Integer i = 0; i < std::min(FRecordCount, DataLink()->RecordCount()) && found < 0; ++i) {
      DataLink()->SetActiveRecord(i);
      if (VariantsEqualEh(ds->FieldValues(FKeyField), FKeyValue)) found = i;
    }
  } catch (...) {
    DataLink()->SetActiveRecord(saved);
    throw;
  }
  // Setting the active record switches which row the fields read from. Without putting it back,
  // the dataset's current row and this link's would no longer agree.
  DataLink()->SetActiveRecord(saved);
  return found;
}

// ---------------------------------------------------------------------------
// Special row and highlight

Integer TDBLookupGridEh::IsFilterRowVisible() const {
  // Reports the special row as one more row of the filter area, so that the data grid reserves
  // space for it above the records. Code that wants the special row's own position has to ask the
  // base class instead.
  return TCustomDBGridEh::IsFilterRowVisible() + (FSpecRow->Visible() ? 1 : 0);
}

bool TDBLookupGridEh::HighlightDataCell(Integer DataCol, Integer DataRow, TFont* AFont, TColor& Background,
                                        TGridDrawState& State) {
  (void)DataCol;
  (void)DataRow;
  (void)State;
  // Reading fields during an update could meet a dataset between two states, so nothing is
  // highlighted then.
  if (FKeyValue.IsNull() || !DataLink()->Active() || UpdateLock() > 0 || FKeyField.empty()) return false;
  bool match = false;
  try {
    // The fields give the values of the row being painted, so the comparison marks the key's row
    // wherever the dataset's cursor or the grid's focus is.
    match = VariantsEqualEh(DataLink()->DataSet()->FieldValues(FKeyField), FKeyValue);
  } catch (const Exception&) {
    match = false;
  }
  if (!match) return false;
  Background = clHighlight;
  AFont->SetColor(clHighlightText);
  return true;
}

// Example: columns of 50, 80 and 30 with one-pixel lines, called for the middle cell at 51 to 131.
// The left edge goes back by 51 to 0 and the right edge out by 31 to 162, the same row that the
// other two cells compute.
TRect TDBLookupGridEh::SpecRowFrameRect(Integer ACol, const TRect& ARect) const {
  // The row's ends are measured from this cell, so that columns scrolled
  // out of view keep them out of view too.
  Integer line = Options().Contains(dgColLines) ? GridLineWidth() : 0;
  TRect row = ARect;
  for (Integer col = ACol - 1; col >= DataToRawColumn(0); --col) row.Left -= ColWidths(col) + line;
  for (Integer col = ACol + 1; col <= DataToRawColumn(Columns()->Count() - 1); ++col) row.Right += ColWidths(col) + line;
  return row;
}

bool TDBLookupGridEh::IsSpecRow(Integer ARow) const {
  // The special row comes after the titles and a filter row: with one title row it is row 1, or
  // row 2 when a filter row is shown.
  return FSpecRow->Visible() && ARow == TitleRowCount() + TCustomDBGridEh::IsFilterRowVisible();
}

bool TDBLookupGridEh::IsCell3D(Integer ACol, Integer ARow, TGridDrawState State, const TRect& R) {
  if (IsSpecRow(ARow)) return false;
  return TCustomDBGridEh::IsCell3D(ACol, ARow, State, R);
}

void TDBLookupGridEh::DrawFixedEdge(TRect R, const TGridLayoutEh& L) {
  // Just a rectangle is passed in, so its centre is used to find the row it belongs to. Like
  // IsCell3D, this keeps the special row from looking like a title.
  if (IsSpecRow(CellAtPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2).Y)) return;
  TCustomDBGridEh::DrawFixedEdge(R, L);
}

// Special row cells reach this method because the row lies in the title area. They are painted
// here as plain list cells; real titles, the filter row and the indicator column go to the base
// class.
void TDBLookupGridEh::DrawTitleCell(Integer ACol, Integer ARow, TRect ARect, TGridDrawState AState,
                                    bool& Selected) {
  Integer specRow = TitleRowCount() + TCustomDBGridEh::IsFilterRowVisible();
  Integer dataCol = RawToDataColumn(ACol);
  if (!FSpecRow->Visible() || ARow != specRow || dataCol < 0) {
    TCustomDBGridEh::DrawTitleCell(ACol, ARow, ARect, AState, Selected);
    return;
  }
  Selected = false;
  TCanvas* c = Canvas();
  // Each column's cell of the special row has its own text, colour and
  // font (the special row's until set).
  auto* col = dataCol < Columns()->Count() ? dynamic_cast<TDBLookupGridColumnEh*>(Columns()->Item(dataCol)) : nullptr;
  TGridColumnSpecCellEh* cell = col ? col->SpecCell() : nullptr;
  AssignFontEh(c->Font(), cell ? cell->Font() : FSpecRow->Font());
  c->Brush()->SetColor(cell ? cell->Color() : FSpecRow->Color());
  // The highlight colours are set after the cell's own, so a selected special row looks like a
  // selected record whatever colours its cells have.
  if (FSpecRow->Selected()) {
    c->Font()->SetColor(clHighlightText);
    c->Brush()->SetColor(clHighlight);
  }
  TAlignment align = col ? col->Alignment() : taLeftJustify;
  String text = cell ? cell->Text() : FSpecRow->CellTextAt(dataCol);
  WriteTextEh(c, ARect, true, 2, 2, text, align, tlTop, false, false, 0, 0, false);
  if (FSpecRow->Selected() && Columns()->Count() > 0) {
    // One focus rectangle around the whole row, each cell drawing its part.
    TRect frame = SpecRowFrameRect(ACol, ARect);
    RECT row{frame.Left, frame.Top, frame.Right, frame.Bottom};
    HDC dc = c->Handle();
    // Clipping limits each cell to its own piece of the row's rectangle. DrawFocusRect inverts
    // pixels, so drawing the same part twice would erase it. The device context is saved to take
    // the clip region off again.
    SaveDC(dc);
    IntersectClipRect(dc, ARect.Left, ARect.Top, ARect.Right, ARect.Bottom);
    DrawFocusRect(dc, &row);
    RestoreDC(dc, -1);
  }
  // The canvas is shared with the cells painted afterwards, so the special row's colours must not
  // stay on it.
  c->Font()->SetColor(clWindowText);
  c->Brush()->SetColor(clWindow);
}

// ---------------------------------------------------------------------------
// Keys, typing search and the mouse

void TDBLookupGridEh::KeyDown(Word& Key, TShiftState Shift) {
  if (!CanModify()) {
    TCustomDBGridEh::KeyDown(Key, Shift);
    return;
  }
  Integer rows = std::max<Integer>(1, VisibleRowCount());
  Integer step = 0;
  bool hbar = HorzScrollBar()->IsShowing();
  switch (Key) {
    // A page keeps one row in common: with 7 visible rows the step is 6. INT_MAX and INT_MIN are
    // no distances but marks for the last and first record, handled before any MoveBy.
    case VK_PRIOR: step = 1 - rows; break;
    case VK_NEXT: step = rows - 1; break;
    case VK_END: step = INT_MAX; break;
    case VK_HOME: step = INT_MIN; break;
    case VK_UP: step = -1; break;
    case VK_DOWN: step = 1; break;
    // With a horizontal bar showing, left and right go to the data grid; without one they step
    // through the records like up and down.
    case VK_LEFT: step = hbar ? 0 : -1; break;
    case VK_RIGHT: step = hbar ? 0 : 1; break;
  }
  if (step == 0) {
    TCustomDBGridEh::KeyDown(Key, Shift);
    return;
  }
  FSearchText.clear();
  TDataSet* ds = DataLink()->DataSet();
  // The key is marked as used up before anything moves, so it is not processed further even when
  // the dataset is closed.
  Key = 0;
  if (!ds || !ds->Active()) return;
  // Going up from the first record leads to the special row. LocateKey first brings the list to
  // the key, because scrolling may have left it elsewhere and ListAtBeginning would judge the
  // wrong record.
  if (step < 0 && FSpecRow->Visible() && (FSpecRow->Selected() || (LocateKey() && ListAtBeginning()))) {
    SelectSpecRow();
    ds->First();
    return;
  }
  // The special row stands directly above the first record, so moving down from it goes there.
  if (step > 0 && FSpecRow->Visible() && FSpecRow->Selected()) {
    ds->First();
    SelectCurrent();
    return;
  }
  if (step == INT_MIN) {
    ds->First();
  } else if (step == INT_MAX) {
    ds->Last();
  } else {
    // The step starts at the key's row; a key scrolled out of the buffer
    // (by the wheel or the scroll bar) is brought back into view instead.
    Integer keyRow = GetKeyRowIndex();
    if (keyRow < 0) {
      // KeyValueChanged puts the list back on the key's record, and SelectCurrent then finds
      // nothing new to choose. If the key is Null the list goes to its first record, which
      // SelectCurrent chooses.
      KeyValueChanged();
      step = 0;
    } else {
      // Scrolling may have left the dataset on another row than the key's. Moving by the
      // difference first makes the step count from the highlighted row.
      ds->MoveBy(keyRow - DataLink()->ActiveRecord());
    }
    if (step != 0) ds->MoveBy(step);
  }
  SelectCurrent();
}

// Adds a typed character to the search text and chooses the first record whose list field begins
// with it, ignoring case. It works for string fields that are stored or internally calculated,
// since the search has to be run by the dataset.
void TDBLookupGridEh::ProcessSearchKey(char32_t Key) {
  if (!FListFieldObj || FListFieldObj->DataType() != ftString ||
      (FListFieldObj->FieldKind() != fkData && FListFieldObj->FieldKind() != fkInternalCalc))
    return;
  // Backspace and Escape both drop the whole text; single characters are not taken back.
  if (Key == 8 || Key == 27) {
    FSearchText.clear();
    return;
  }
  if (Key < 32 || !CanModify()) return;
  DWORD now = SearchTickSource();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // it is 0x200, or 512 ms, and the text goes on.
  if (now - GLastSearchTick > SearchPauseMs) FSearchText.clear();
  GLastSearchTick = now;
  if (Utf8Length(FSearchText) >= SearchTextCap) return;
  String text = FSearchText + Utf8Encode(Key);
  try {
    TDataSet* ds = DataLink()->DataSet();
    if (ds->Locate(FListFieldObj->FieldName(), Variant(text), {loCaseInsensitive, loPartialKey}))
      SelectKeyValue(ds->FieldValues(FKeyField));
  } catch (const Exception&) {
    // A failed search selects nothing.
  }
  // The text is kept even when nothing was found, so the following character extends it. A pause,
  // Escape or a click starts afresh.
  FSearchText = text;
}

// Starts a choice with the mouse. From here until the release FTracking is set, and mouse moves
// and the timer keep changing the choice.
void TDBLookupGridEh::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  Integer title = Options().Contains(dgTitles) ? RowHeights(0) : 0;
  TGridCoord cell = CellAtPoint(X, Y);
  bool onSpec = FSpecRow->Visible() && Y > title && Y <= title + GetSpecRowHeight();
  // Titles, scroll space and a node's tree button are the data grid's: the
  // button opens or closes its node and chooses nothing.
  if (!onSpec && (cell.Y < TitleOffset() || cell.X < 0 || CheckTreeNodeClick(X, Y, true))) {
    TCustomDBGridEh::MouseDown(Button, Shift, X, Y);
    return;
  }
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FSearchText.clear();
  // A drop-down list leaves the focus where it is. Otherwise the grid must really get it: another
  // control may refuse to give it up, and then nothing is chosen.
  if (!FPopupMode && CanFocus() && !Focused()) {
    SetFocus();
    if (!Focused()) return;
  }
  if (!CanModify()) return;
  FTracking = true;
  FMouseY = Y;
  SelectAt(X, Y);
}

void TDBLookupGridEh::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (FTracking) {
    SelectAt(X, Y);
    // AutoScrollStep works from this stored position, also when called by the timer while the
    // mouse is still.
    FMouseY = Y;
    AutoScrollStep();
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
    return;
  }
  TCustomDBGridEh::MouseMove(Shift, X, Y);
}

void TDBLookupGridEh::EndTracking() {
  FTracking = false;
  StopTimer();
}

void TDBLookupGridEh::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (FTracking) {
    // Tracking and the timer end before the last choice, so that no further scroll step can
    // replace it.
    EndTracking();
    SelectAt(X, Y);
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
    return;
  }
  TCustomDBGridEh::MouseUp(Button, Shift, X, Y);
}

bool TDBLookupGridEh::DoMouseWheelDown(TShiftState, TPoint) {
  TDataSet* ds = DataLink()->DataSet();
  if (!ds || !DataLink()->Active()) return false;
  // Scrolls the list one row beyond the window; the key stays.
  ds->MoveBy(FRecordCount - FRecordIndex);
  return true;
}

bool TDBLookupGridEh::DoMouseWheelUp(TShiftState, TPoint) {
  TDataSet* ds = DataLink()->DataSet();
  if (!ds || !DataLink()->Active()) return false;
  ds->MoveBy(-FRecordIndex - 1);
  return true;
}

bool TDBLookupGridEh::InSpecRow(Integer Y) const {
  Integer title = TitleAreaHeight();
  return FSpecRow->Visible() && Y > title && Y <= title + GetSpecRowHeight();
}

// Scrolls by one record while a dragged mouse is above or below the window, chooses that record,
// and sets the timer for the next step. Back inside, the timer stops.
void TDBLookupGridEh::AutoScrollStep() {
  Integer direction = 0, distance = 0;
  if (FMouseY < 0) {
    direction = -1;
    distance = -FMouseY;
  } else if (FMouseY >= ClientHeight()) {
    direction = 1;
    distance = FMouseY - ClientHeight() + 1;
  }
  if (direction == 0) {
    StopTimer();
    return;
  }
  TDataSet* ds = DataLink()->Active() ? DataLink()->DataSet() : nullptr;
  // Going up at the start of the list reaches the special row. MoveBy returns 0 at either end, and
  // then the choice stays.
  if (direction < 0 && FSpecRow->Visible() && ListAtBeginning()) SelectSpecRow();
  else if (ds && ds->MoveBy(direction) != 0) SelectCurrent();
  // The farther out the mouse is, the shorter the wait: 4 pixels give 140 ms, and from 14 pixels
  // on the wait is 0.
  StartTimer(std::max<Integer>(0, 200 - 15 * distance));
}

// Moves the grid's row to the key's record if that is in view. FRowFocusAllowed stays false when
// the key has no visible row.
void TDBLookupGridEh::UpdateActiveRow() {
  FRowFocusAllowed = false;
  if (!DataLink()->Active() || !HandleAllocated() || ComponentState().Contains(csLoading)) return;
  Integer row = GetKeyRowIndex();
  if (row < 0) return;
  row += TitleOffset();
  if (row != Row() && row < TCustomGridEh::RowCount()) {
    if (!Options().Contains(dgAlwaysShowEditor)) HideEditor();
    MoveCurrent(Col(), row, true, false);
    UpdateEditor();
  }
  FRowFocusAllowed = true;
}

// Sets the range, position and state of the vertical bar from the list. Datasets with record
// numbers get an exact position; others get a coarse scale from 0 to 4.
void TDBLookupGridEh::UpdateVertScrollBar() {
  if (!HandleAllocated()) return;
  Integer nMin = 0, nMax = 2, nPage = 0, nPos = 0;
  bool needed = false;
  TDataSet* ds = DataLink()->Active() ? DataLink()->DataSet() : nullptr;
  if (ds) {
    Integer rows = std::max<Integer>(1, VisibleRowCount());
    if (SequencedDataSet()) {
      Integer count = ds->RecordCount();
      nMax = std::max<Integer>(0, count - 1);
      nPage = rows;
      TDataSetState st = ds->State();
      if (st == dsInactive || st == dsBrowse || st == dsEdit)
        nPos = std::clamp<Integer>(ds->RecNo() - FRecordIndex - 1, 0, nMax);
      needed = count > rows;
    } else {
      // Only the first record, somewhere between and the last record.
      // The rows the window holds, not the rows the records fill: fewer
      // records than that are all in view.
      Integer windowRows = std::max<Integer>(1, DataLink()->BufferCount());
      // A window that is not filled has all its records in view and needs no bar. The middle
      // position 2 leaves room for the thumb to be moved to 1 or 3, which ScrollList reads as a
      // page up or down.
      nMax = windowRows != FRecordCount ? 0 : 4;
      if (nMax > 0) nPos = DataLink()->Bof() ? 0 : DataLink()->Eof() ? 4 : 2;
      needed = nMax > 0;
    }
  }
  bool shown = VertScrollBar()->Visible();
  if (!shown) nMax = nMin;
  SCROLLINFO old{};
  old.cbSize = sizeof(old);
  old.fMask = SIF_ALL;
  bool known = ::GetScrollInfo(Handle(), SB_VERT, &old);
  bool hasBar = (GetWindowLongW(Handle(), GWL_STYLE) & WS_VSCROLL) != 0;
  // This runs at each change of the list data, so an unchanged bar is left alone to avoid
  // repainting it. SCROLLINFO does not tell whether the bar is enabled, hence the separate
  // FVertBarEnabled.
  if (known && old.nMin == nMin && old.nMax == nMax && old.nPage == UINT(nPage) && old.nPos == nPos &&
      hasBar == shown && FVertBarEnabled == needed)
    return;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL | (shown ? SIF_DISABLENOSCROLL : 0);
  si.nMin = nMin;
  si.nMax = nMax;
  si.nPage = UINT(nPage);
  si.nPos = nPos;
  SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
  if (hasBar != shown) ShowScrollBar(Handle(), SB_VERT, shown);
  // Shown even when every record is in view, then disabled.
  if (shown) EnableScrollBar(Handle(), SB_VERT, needed ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
  FVertBarEnabled = needed;
}

// Moves the list so that the record numbered Position + 1 comes first in
// view, as far as the list reaches.
void TDBLookupGridEh::ScrollListTopTo(Integer Position) {
  TDataSet* ds = DataLink()->DataSet();
  Integer active = FRecordIndex, count = FRecordCount;
  // The record at the top is the current number less its row. For Position 10 with record 4 in row
  // 2, the top is record 2 and the difference 9.
  Integer difference = Position + 1 - (ds->RecNo() - active);
  // A dataset scrolls just as far as needed to show its current record. Going up, the target
  // itself is approached and becomes the top row. Going down, the move must reach the new bottom
  // row: with 5 rows, row 2 and difference 9 it is 11, so record 4 leads to 15 and the window
  // holds 11 to 15.
  if (difference < 0) ds->MoveBy(difference - active);
  else if (difference > 0) ds->MoveBy(count + difference - 1 - active);
}

// The vertical bar scrolls the list; the key stays.
void TDBLookupGridEh::ScrollList(Integer Code, Integer Position) {
  TDataSet* ds = DataLink()->Active() ? DataLink()->DataSet() : nullptr;
  if (!ds) return;
  Integer active = FRecordIndex, count = FRecordCount;
  // The scroll message carries 16 bits of position, too few for a long list; the tracking position
  // in SCROLLINFO has 32.
  auto trackPosition = [this] {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(Handle(), SB_VERT, &si);
    return Integer(si.nTrackPos);
  };
  switch (Code) {
    case SB_LINEUP: ds->MoveBy(-active - 1); break;
    case SB_LINEDOWN: ds->MoveBy(count - active); break;
    // A page keeps one row in common. With 5 rows and the current one at 2, page down moves by 6
    // to row 8, so the old bottom row 4 becomes the top; page up moves by -6 to row -4, and the
    // old top row becomes the bottom.
    case SB_PAGEUP: ds->MoveBy(1 - active - count); break;
    case SB_PAGEDOWN: ds->MoveBy(2 * count - active - 2); break;
    case SB_THUMBPOSITION:
      // A list that knows record numbers goes where the thumb was let go;
      // otherwise the five positions stand for first, page up, page down
      // and last.
      if (SequencedDataSet()) {
        ScrollListTopTo(trackPosition());
        break;
      }
      switch (Position) {
        case 0: ds->First(); break;
        case 1: ds->MoveBy(1 - active - count); break;
        case 3: ds->MoveBy(2 * count - active - 2); break;
        case 4: ds->Last(); break;
      }
      break;
    case SB_THUMBTRACK:
      // A list without record numbers does not follow the thumb while it is dragged; it waits for
      // the release.
      if (SequencedDataSet()) ScrollListTopTo(trackPosition());
      break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
  }
}

void TDBLookupGridEh::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // Asks the dialog handling for arrow keys and characters, which navigation and typing search
      // need.
      Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return;
    case WM_SETFOCUS:
      FSearchText.clear();
      FHasFocus = true;
      TCustomDBGridEh::Dispatch(Message);
      // The data grid handles the focus change first; then the whole list is repainted, since its
      // look may depend on FHasFocus.
      Invalidate();
      return;
    case WM_KILLFOCUS:
      FHasFocus = false;
      TCustomDBGridEh::Dispatch(Message);
      Invalidate();
      return;
    case WM_VSCROLL:
      FSearchText.clear();
      if (Message.LParam != 0) break;   // a scroll bar control's own
      Message.Result = 0;
      ScrollList(LOWORD(Message.WParam), HIWORD(Message.WParam));
      return;
    case WM_TIMER:
      // Timer 1 is shared with the data grid. While the mouse is tracked it drives this list's
      // scrolling, otherwise it goes to the base class.
      if (Message.WParam == kAutoScrollTimerEh && FTracking) {
        AutoScrollStep();
        return;
      }
      break;
    case WM_CANCELMODE:
    case CM_CANCELMODE:
      if (FTracking) EndTracking();
      break;
    case WM_SIZE:
      TCustomDBGridEh::Dispatch(Message);
      // The columns share the new width.
      if (FAutoFitColWidths && !FInResize && HandleAllocated()) {
        // The raised flag stops the layout's width changes from being taken for sizing by the user
        // and stops a further WM_SIZE from laying out again.
        FInResize = true;
        try {
          LayoutChanged();
        } catch (...) {
          FInResize = false;
          throw;
        }
        FInResize = false;
      }
      return;
    case CM_RECREATEWND:
      // Fitting is switched off and on while the list sizes itself; the
      // window stays.
      if (FInResize) return;
      break;
    case WM_SETCURSOR:
      // The special row is no title: no sizing cursors over it.
      if (LOWORD(Message.LParam) == HTCLIENT && reinterpret_cast<HWND>(Message.WParam) == Handle() &&
          InSpecRow(FHitTestPoint.Y)) {
        TCustomControl::Dispatch(Message);
        return;
      }
      break;
    case CM_HINTSHOW:
      // The grid's own hint, unless a title's hint or a cell's tool tip
      // takes its place.
      if (auto* info = reinterpret_cast<THintInfo*>(Message.LParam)) {
        const String& hint = Hint();
        // The part before the bar is the short hint: "Name|Name of the customer" shows "Name".
        // Without a bar, find returns npos and the whole text is used. It is filled in before the
        // base class runs, so that the latter can replace it.
        info->HintStr = hint.substr(0, hint.find('|'));
      }
      break;
  }
  TCustomDBGridEh::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// The drop-down grid

TPopupDataGridEh::TPopupDataGridEh(TComponent* AOwner) : TDBLookupGridEh(AOwner) {
  SetControlStyle(ControlStyle() + csNoDesignVisible + csReplicatable);
  FPopupMode = true;
  // The grip has the list as both owner and parent, so it is freed with it and needs no deletion
  // here.
  FSizeGrip = new TSizeGripEh(this);
  FSizeGrip->SetParent(this);
  SetShowHint(true);
}

void TPopupDataGridEh::CreateParams(TCreateParams& Params) {
  TDBLookupGridEh::CreateParams(Params);
  // The list is a popup window and not a child, so it can reach beyond the edges of the form it
  // drops from.
  Params.Style = (Params.Style & ~(WS_CHILD | WS_BORDER)) | WS_POPUP | WS_CLIPCHILDREN;
  if (!Ctl3D()) Params.Style |= WS_BORDER;
  Params.ExStyle = (Params.ExStyle & ~WS_EX_CLIENTEDGE) | WS_EX_TOOLWINDOW;
  Params.WindowClass.style |= CS_SAVEBITS | CS_HREDRAW;
  TWinControl* p = Parent();
  // The top-level window of the parent becomes the owner, which keeps the list above that form.
  // Without a parent window there is no owner.
  Params.WndParent = p && p->HandleAllocated() ? GetAncestor(p->Handle(), GA_ROOT) : nullptr;
  // With Ctl3D the list draws its own raised one-pixel frame.
  FFrameWidth = Ctl3D() ? 1 : 0;
}

void TPopupDataGridEh::PaintFlatBorder() {
  if (FFrameWidth <= 0 || !HandleAllocated()) return;
  // The frame lies outside the client area, so it takes the window's own device context. There the
  // coordinates begin at the window's corner, hence the shift of the screen rectangle to 0, 0.
  HDC dc = GetWindowDC(Handle());
  RECT r;
  GetWindowRect(Handle(), &r);
  OffsetRect(&r, -r.left, -r.top);
  DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_RECT);
  ReleaseDC(Handle(), dc);
}

void TPopupDataGridEh::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEACTIVATE:
      // A click in the list must not activate it: the form and the control that opened it stay
      // active while the user chooses.
      Message.Result = MA_NOACTIVATE;
      return;
    case WM_WINDOWPOSCHANGING: {
      // However small the user sizes it, the list keeps one scroll-bar
      // square.
      auto* wp = reinterpret_cast<WINDOWPOS*>(Message.LParam);
      // The size fields mean something only without SWP_NOSIZE. During loading and destruction the
      // size is left as it comes.
      if (wp && !(wp->flags & SWP_NOSIZE) &&
          !ComponentState().Contains(csReading) && !ComponentState().Contains(csDestroying)) {
        wp->cx = std::max<int>(wp->cx, GetSystemMetrics(SM_CXVSCROLL));
        wp->cy = std::max<int>(wp->cy, GetSystemMetrics(SM_CYVSCROLL));
      }
      break;
    }
    case WM_SIZE:
      TDBLookupGridEh::Dispatch(Message);
      // The grip has no layout of its own and has to be moved to its corner after each change of
      // size. FSizeChanged records that the size changed.
      if (FSizeGrip) FSizeGrip->UpdatePosition();
      FSizeChanged = true;
      return;
    case CM_CTL3DCHANGED:
      // The frame style is decided in CreateParams, so a change of Ctl3D takes a new window.
      if (HandleAllocated()) RecreateWnd();
      return;
    case CM_CHANGEGRIPCORNER_EH:
      // The same message number also carries the grid's deferred layout, told apart by the mark in
      // LParam. Taking it for a corner change would lose that layout.
      if (Message.LParam == DEFERLAYOUT_MARK_EH) break;   // the grid's own deferred layout
      if (FSizeGrip) FSizeGrip->ChangePosition(Integer(Message.WParam));
      return;
  }
  TDBLookupGridEh::Dispatch(Message);
}

void TPopupDataGridEh::KeyValueChanged() {
  TDBLookupGridEh::KeyValueChanged();
  // Reports a new row while a key press or mouse handler has FUserAction raised. A key set by the
  // program changes the list without a report.
  if (FUserAction && OnRowChanged) OnRowChanged(this);
}

void TPopupDataGridEh::KeyDown(Word& Key, TShiftState Shift) {
  TFlagRaiser user(FUserAction);
  TDBLookupGridEh::KeyDown(Key, Shift);
}

// Remembers that the press began in the list. MouseUp needs this, since a release alone, after a
// press somewhere else, must not close the list.
void TPopupDataGridEh::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TFlagRaiser user(FUserAction);
  FPressedInside = true;
  // A press on a tree button only opens or closes the node; its release
  // chooses nothing.
  if (CheckTreeNodeClick(X, Y, true)) FPressedInside = false;
  TDBLookupGridEh::MouseDown(Button, Shift, X, Y);
}

void TPopupDataGridEh::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TFlagRaiser user(FUserAction);
  // The selection follows the mouse while no button is held.
  if (!FTracking && !Shift.Contains(ssLeft) && CanModify() && GetDataRowsRect().Contains(TPoint(X, Y))) {
    SelectAt(X, Y);
    return;
  }
  TDBLookupGridEh::MouseMove(Shift, X, Y);
}

void TPopupDataGridEh::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // A release that ends sizing or moving a column chooses nothing.
  bool wasInGridState = GridState() != gsNormalEh || GridEhState() != 0;
  TDBLookupGridEh::MouseUp(Button, Shift, X, Y);
  if (!FPressedInside) return;
  FPressedInside = false;
  if (wasInGridState) return;
  bool inside = X >= 0 && Y >= 0 && X < ClientWidth() && Y < ClientHeight();
  // A release outside the window closes the list without accepting, one on a row closes it and
  // accepts. On a title or the empty space beside the rows the list stays open.
  if (!inside) {
    if (OnCloseUp) OnCloseUp(this, false);
  } else if (GetDataRowsRect().Contains(TPoint(X, Y))) {   // the records and the special row
    if (OnCloseUp) OnCloseUp(this, true);
  }
}
