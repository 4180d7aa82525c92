/*
 * Connects a lookup editor to a list dataset: a key becomes the list field's text for display, and
 * typed text becomes a record of the list. The properties do most of the work through virtual list
 * hooks, whose defaults supply no controller and no columns, so a null controller is an ordinary
 * case. Changed is the hub: it passes on the grid mode, adopts the definition of a bound lookup
 * field and checks for circular links. In grid mode a search moves the dataset itself, so it runs
 * between BeginListLock and EndListLock, and the texts found are cached in FLookupList.
 */
#include "cxDBLookupEdit.h"

#include <algorithm>

#include "DB.h"
#include "cxDBData.h"
#include "cxDataUtils.h"

TOVANI_IMPLEMENT_CLASS(TcxCustomDBLookupEditLookupData, TcxCustomLookupEditLookupData)
TOVANI_IMPLEMENT_CLASS(TcxCustomDBLookupEditProperties, TcxCustomLookupEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxCustomDBLookupEdit, TcxCustomLookupEdit)
TOVANI_IMPLEMENT_CLASS(TcxDBLookupEditDataBinding, TcxDBTextEditDataBinding)

const TcxResourceString cxSEditPropertyAlreadyDefinedByLookup{"Property already defined by lookup field"};
const TcxResourceString cxSEditCircularDataLinks{"Circular datalinks are not allowed"};

namespace {
// Holds the list lock for one scope, so that early returns and exceptions in the searches below
// still release it.
struct TListLock {
  TcxCustomLookupEditProperties* Props;
  explicit TListLock(TcxCustomLookupEditProperties* AProps) : Props(AProps) { Props->BeginListLock(); }
  ~TListLock() { Props->EndListLock(); }
};

// Errors that a search can meet with a key of the wrong type or a closed dataset. Callers take
// them as "not found" and rethrow the rest.
bool IsDataOrVariantError(const Exception& E) {
  return dynamic_cast<const EDatabaseError*>(&E) || dynamic_cast<const EVariantError*>(&E);
}
}  // namespace

// ---------------------------------------------------------------------------
// Lookup data

void TcxCustomDBLookupEditLookupData::SetKeyFromRecord(Integer ARecordIndex) {
  TcxCustomDataController* dc = ListController();
  // No record (-1) and no controller both store a Null key, so an earlier key does not survive.
  StoreKey(ARecordIndex == -1 || !dc ? Variant::Null() : dc->GetRecordId(ARecordIndex));
}

// Moves the list to the record of the current key. The lock is held until the method returns, also
// when the key is not found.
void TcxCustomDBLookupEditLookupData::FocusKeyRecord() {
  auto* props = static_cast<TcxCustomDBLookupEditProperties*>(ActiveProperties());
  TcxDBDataController* dc = props->GetListDBDataController();
  if (!dc) return;
  TListLock lock(props);
  try {
    dc->FocusRecordByKey(Key());
  } catch (Exception& e) {
    // A key of the wrong type or a closed list dataset: the key is simply
    // not found.
    if (!IsDataOrVariantError(e)) throw;
  }
}

// ---------------------------------------------------------------------------
// Properties

TcxCustomDBLookupEditProperties::TcxCustomDBLookupEditProperties(TPersistent* AOwner)
    : TcxCustomLookupEditProperties(AOwner) {}

TcxCustomDBLookupEditProperties::~TcxCustomDBLookupEditProperties() {
  // In this destructor GetListDBDataController resolves to this class's version, which returns
  // null. The call therefore drops only the notificator and the pointer to the list source, and
  // touches no controller.
  SetLookupField(nullptr);
  FFreeNotificator.reset();
  FLookupList.reset();
  FCachedListSource.reset();
}

void TcxCustomDBLookupEditProperties::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TcxCustomDBLookupEditProperties*>(Source);
  if (!src) {
    TcxCustomLookupEditProperties::Assign(Source);
    return;
  }
  // The update bracket groups the inherited assignment and the key fields. Each way out must close
  // it once, hence the EndUpdate before the rethrow.
  BeginUpdate();
  try {
    TcxCustomLookupEditProperties::Assign(Source);
    FCaseSensitiveSearch = src->FCaseSensitiveSearch;
    // With a lookup field bound, its own definition supplies the key fields and SetKeyFieldNames
    // would raise, so the source's names are skipped.
    if (!IsDefinedByLookup()) SetKeyFieldNames(src->KeyFieldNames());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Brings the list into line with the settings before the inherited notification. The steps can
// call Changed again, through the grid for instance; FInChanged lets such a nested call do only
// the inherited part, which prevents endless recursion. The flag is also cleared on an exception,
// or later changes would skip the steps.
void TcxCustomDBLookupEditProperties::Changed() {
  if (FInChanged) {
    TcxCustomLookupEditProperties::Changed();
    return;
  }
  FInChanged = true;
  try {
    ApplyGridMode();
    LinkLookupField();
    ApplyLookupResultField();
  } catch (...) {
    FInChanged = false;
    throw;
  }
  FInChanged = false;
  TcxCustomLookupEditProperties::Changed();
}

String TcxCustomDBLookupEditProperties::KeyFieldNames() {
  TcxDBDataController* dc = GetListDBDataController();
  return dc ? dc->KeyFieldNames() : String();
}

void TcxCustomDBLookupEditProperties::SetKeyFieldNames(const String& Value) {
  // Key fields given by a lookup field may not be changed from outside. FAdopting opens the setter
  // for SetLookupField, which writes those same names.
  if (IsDefinedByLookup() && !FAdopting) DatabaseError(cxLoadResourceText(cxSEditPropertyAlreadyDefinedByLookup));
  if (TcxDBDataController* dc = GetListDBDataController()) dc->SetKeyFieldNames(Value);
}

// Builds the names from the columns present, joined by semicolons: columns Name and City give
// "Name;City", and no columns give an empty string.
String TcxCustomDBLookupEditProperties::ListFieldNames() {
  String s;
  for (Integer i = 0; i < GetListColumnCount(); ++i) {
    String name;
    GetListColumnFieldName(i, name);
    if (i > 0) s += ";";
    s += name;
  }
  return s;
}

void TcxCustomDBLookupEditProperties::SetListFieldNames(const String& Value) {
  // Compared before the columns are replaced, since ListFieldNames reads those columns.
  const bool changed = Value != ListFieldNames();
  BeginListColumnsUpdate();
  try {
    SetListFieldNamesText(Value);
    // The new text may lack the lookup field's result column, so it is added again. Clamping comes
    // last because the number of columns is final only then.
    ApplyLookupResultField();
    ClampListFieldIndex();
  } catch (...) {
    EndListColumnsUpdate();
    throw;
  }
  EndListColumnsUpdate();
  // Sent after the column update is closed, and only for a different text, so setting the same
  // names again causes no notification from here.
  if (changed) Changed();
}

void TcxCustomDBLookupEditProperties::SetGridMode(bool Value) {
  if (Value == GridMode()) return;
  // The existence of FLookupList is the grid mode flag itself: GridMode tests the pointer, and
  // Changed then hands the mode to the controller through ApplyGridMode.
  if (Value)
    FLookupList = std::make_unique<TcxLookupList>();
  else
    FLookupList.reset();
  Changed();
}

TField* TcxCustomDBLookupEditProperties::BoundField() {
  auto* provider = dynamic_cast<TcxCustomDBEditDefaultValuesProvider*>(DefaultValuesProvider());
  return provider ? provider->Field() : nullptr;
}

// A field being destroyed counts as unbound. LinkLookupField, called when the field is freed, thus
// gets null and lets go of it.
TField* TcxCustomDBLookupEditProperties::BoundLookupField() {
  TField* f = BoundField();
  if (!f || !f->Lookup() || f->ComponentState().Contains(csDestroying)) return nullptr;
  return f;
}

TField* TcxCustomDBLookupEditProperties::ListTextField() {
  const Integer i = GetEffectiveListIndex();
  return i == -1 ? nullptr : GetListColumnField(i);
}

// True when the one key field is also the field shown, so that the edit value can serve as text
// without a search. In the lsEditList style the field may have any type; in the other styles it
// must be a string field, as other types may show a formatted text that differs from the value. A
// composite key such as "Id;Line" never qualifies.
bool TcxCustomDBLookupEditProperties::KeyIsListField() {
  const String keys = KeyFieldNames();
  if (keys.empty() || cxIsMultiFieldList(keys)) return false;
  TcxDBDataController* dc = GetListDBDataController();
  TDataSet* ds = dc ? dc->GetDataSet() : nullptr;
  if (!ds) return false;
  TField* f = ds->FindField(keys);
  if (!f || f != ListTextField()) return false;
  return DropDownListStyle() == lsEditList || dynamic_cast<TStringField*>(f) != nullptr;
}

String TcxCustomDBLookupEditProperties::LookupResultName() {
  TField* f = BoundLookupField();
  return f ? f->LookupResultField() : String();
}

void TcxCustomDBLookupEditProperties::LinkLookupField() {
  SetLookupField(BoundLookupField());
  // Checked after linking, because linking may have just changed the data source that is examined.
  CheckCircularLink();
}

void TcxCustomDBLookupEditProperties::ApplyLookupResultField() {
  const String name = LookupResultName();
  if (!name.empty()) AddListColumnForField(name);
}

void TcxCustomDBLookupEditProperties::SetLookupField(TField* AField) {
  // An unchanged field keeps its link, so the repeated calls from Changed do not rebuild the list
  // source or add columns.
  if (AField == FLookupField) return;
  FLookupField = AField;
  TcxDBDataController* dc = GetListDBDataController();
  if (AField) {
    // The source is created once and kept for later lookup fields; FListSourceInUse only points to
    // it and owns nothing.
    if (!FCachedListSource) FCachedListSource = std::make_unique<TDataSource>(nullptr);
    FListSourceInUse = FCachedListSource.get();
    FFreeNotificator = std::make_unique<TcxFreeNotificator>();
    FFreeNotificator->OnComponentFreed = [this](TObject*, TComponent* C) { LookupSourceFreed(C); };
    FFreeNotificator->AddSender(AField);
    FListSourceInUse->SetDataSet(AField->LookupDataSet());
    if (dc) {
      // While this is set, SetKeyFieldNames and SetListFieldIndex accept values although the
      // lookup field defines them. It must be cleared on an exception too, or the properties would
      // stay open to outside changes.
      FAdopting = true;
      try {
        dc->SetDataSource(FListSourceInUse);
        // The result column goes in front of the user's columns, which stay.
        if (FindListColumnByFieldName(AField->LookupResultField()) == -1)
          AddListColumnForField(AField->LookupResultField());
        SetKeyFieldNames(AField->LookupKeyFields());
        SetListFieldIndex(0);
      } catch (...) {
        FAdopting = false;
        throw;
      }
      FAdopting = false;
    }
  } else {
    FFreeNotificator.reset();
    FListSourceInUse = nullptr;
    // Only the source made here is taken off the controller. One that was set from outside stays
    // connected.
    if (dc && FCachedListSource && dc->GetDataSource() == FCachedListSource.get()) dc->SetDataSource(nullptr);
  }
}

void TcxCustomDBLookupEditProperties::CheckCircularLink() {
  TcxDBDataController* dc = GetListDBDataController();
  if (dc && dc->GetDataSource()) CheckCircularLinkTo(dc->GetDataSource()->DataSet());
}

// The list may not be read from the bound field's dataset or one of its
// masters: moving through the list would move the edited record. A cycle of
// masters ends the walk.
void TcxCustomDBLookupEditProperties::CheckCircularLinkTo(TDataSet* AListDataSet) {
  TField* field = BoundField();
  if (!field || !AListDataSet) return;
  std::vector<TDataSet*> seen;
  // Walks from the edited dataset up through its masters. If order lines have the orders as
  // master, a list over either dataset raises, while a list over products passes.
  for (TDataSet* ds = field->DataSet(); ds;) {
    if (ds == AListDataSet) DatabaseError(cxLoadResourceText(cxSEditCircularDataLinks));
    if (std::find(seen.begin(), seen.end(), ds) != seen.end()) break;
    seen.push_back(ds);
    TDataSource* master = ds->GetDataSource();
    ds = master ? master->DataSet() : nullptr;
  }
}

// Once the provider is cleared, BoundField has no field to return, so Changed unlinks the lookup
// field and its list source.
void TcxCustomDBLookupEditProperties::ClearDefaultValuesProvider() {
  TcxCustomLookupEditProperties::ClearDefaultValuesProvider();
  BeginUpdate();
  try {
    Changed();
  } catch (...) {
    EndUpdate(false);
    throw;
  }
  EndUpdate(false);
}

TcxEditValueSource TcxCustomDBLookupEditProperties::UsesDataDisplayFormat(bool AEditFocused) {
  // A bound lookup field works with the key while the editor has the focus and with the text
  // otherwise.
  if (BoundLookupField()) return AEditFocused ? evsKey : evsText;
  return TcxCustomLookupEditProperties::UsesDataDisplayFormat(AEditFocused);
}

void TcxCustomDBLookupEditProperties::PrepareDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                          bool AEditFocused) {
  // Here the value is its own text, so the list is not searched and a value missing from the list
  // is still shown.
  if (KeyIsListField() && DropDownListStyle() != lsEditList && !AEditFocused) {
    ADisplayValue = Variant(VarToStr(AEditValue));
    return;
  }
  TcxCustomLookupEditProperties::PrepareDisplayValue(AEditValue, ADisplayValue, AEditFocused);
}

bool TcxCustomDBLookupEditProperties::EditValueIsText() {
  return DropDownListStyle() == lsEditList && KeyIsListField();
}

void TcxCustomDBLookupEditProperties::BeginListLock() {
  TcxCustomLookupEditProperties::BeginListLock();
  TcxDBDataController* dc = GetListDBDataController();
  if (dc && dc->IsGridMode()) {
    // The count records that a grid mode lock was taken on the controller. The inherited lock is
    // opened first and closed last, so the two nest.
    ++FGridModeLockCount;
    dc->BeginGridModeLock();
  }
}

void TcxCustomDBLookupEditProperties::EndListLock() {
  // Goes by the count and not by the present mode, so a lock taken in grid mode is released even
  // if the mode has changed since.
  if (FGridModeLockCount > 0) {
    if (TcxDBDataController* dc = GetListDBDataController()) dc->EndGridModeLock();
    --FGridModeLockCount;
  }
  TcxCustomLookupEditProperties::EndListLock();
}

void TcxCustomDBLookupEditProperties::SetListFieldIndex(Integer AIndex) {
  if (IsDefinedByLookup() && !FAdopting) DatabaseError(cxLoadResourceText(cxSEditPropertyAlreadyDefinedByLookup));
  TcxCustomLookupEditProperties::SetListFieldIndex(AIndex);
}

// Outside grid mode the inherited search is used. In grid mode the dataset does the search with
// Locate, which moves its current record; the controller's focused index then gives the result,
// read while the lock is still held. The result is -1 for no controller, a closed dataset, no item
// or no match.
Integer TcxCustomDBLookupEditProperties::FindRecordByText(Integer AItemIndex, const String& AText, bool APartial) {
  if (!GridMode()) return TcxCustomLookupEditProperties::FindRecordByText(AItemIndex, AText, APartial);
  Integer result = -1;
  TcxDBDataController* dc = GetListDBDataController();
  if (!dc) return -1;
  TListLock lock(this);
  try {
    TDataSet* ds = dc->GetDataSet();
    if (ds && ds->Active() && AItemIndex != -1) {
      const String fieldName = dc->GetItemFieldName(AItemIndex);
      TField* f = ds->FindField(fieldName);
      Variant value(AText);
      // An empty text cannot be converted to a number or a date, so for a field that is not a
      // string it stands for Null. A string field is searched for the empty string itself.
      if (AText.empty() && !dynamic_cast<TStringField*>(f)) value = Variant::Null();
      TLocateOptions options;
      if (!FCaseSensitiveSearch) options.Include(loCaseInsensitive);
      if (APartial) options.Include(loPartialKey);
      if (ds->Locate(fieldName, value, options)) result = dc->GetFocusedRecordIndex();
    }
  } catch (Exception& e) {
    if (!IsDataOrVariantError(e)) throw;
    result = -1;
  }
  return result;
}

// With a lookup field bound, the column is found by the result field's name, so its position among
// the columns does not matter. It is -1 if there is no such column.
Integer TcxCustomDBLookupEditProperties::GetListFieldIndex() {
  const String name = LookupResultName();
  if (!name.empty()) return FindListColumnByFieldName(name);
  return TcxCustomLookupEditProperties::GetListFieldIndex();
}

// In grid mode the cache is asked first, then the dataset; otherwise the controller's records are
// used. A key that is not found gives an empty text in both cases.
void TcxCustomDBLookupEditProperties::GetKeyDisplayText(const Variant& AKey, String& AText) {
  AText.clear();
  const Integer item = GetEffectiveListIndex();
  TcxDBDataController* dc = GetListDBDataController();
  if (item == -1 || !dc) return;
  if (FLookupList) {
    // Find leaves here the place of the key; after a miss the same index is used for the insertion
    // below.
    Integer index = 0;
    if (FLookupList->Find(AKey, index)) {
      AText = FLookupList->GetItem(index).DisplayText;
      return;
    }
    {
      // Locate moves the list dataset, so the lock covers both the search and the reading of the
      // field, whose text belongs to the record just found.
      TListLock lock(this);
      try {
        TDataSet* ds = dc->GetDataSet();
        TField* field = ListTextField();
        const String keys = KeyFieldNames();
        if (ds && ds->Active() && field && TcxDBDataController::CheckLocateFields(ds, keys, AKey) &&
            ds->Locate(keys, AKey, TLocateOptions{}))
          AText = field->AsString();
      } catch (Exception& e) {
        if (!IsDataOrVariantError(e)) throw;
        AText.clear();
      }
    }
    // A failed search is cached as an empty text too, so an unknown key is not located again until
    // the cache is cleared, as ApplyGridMode does.
    FLookupList->Insert(index, AKey, AText);
    return;
  }
  Integer record = -1;
  try {
    record = dc->FindRecordIndexByKey(AKey);
  } catch (EVariantError&) {
    record = -1;
  }
  if (record != -1) AText = dc->GetDisplayText(record, item);
}

// Alignment and, below, maximum length follow the field whose text is shown, not the key field.
// Without such a field the inherited defaults apply.
TAlignment TcxCustomDBLookupEditProperties::GetDefaultHorzAlignment() {
  if (TField* f = ListTextField()) return f->Alignment();
  return TcxCustomLookupEditProperties::GetDefaultHorzAlignment();
}

Integer TcxCustomDBLookupEditProperties::GetDefaultMaxLength() {
  if (TField* f = ListTextField()) return f->Size();
  return TcxCustomLookupEditProperties::GetDefaultMaxLength();
}

bool TcxCustomDBLookupEditProperties::UsesIncrementalFiltering() {
  // In grid mode text is searched in the dataset rather than among the controller's records, so
  // filtering those records is turned off.
  return !GridMode() && TcxCustomLookupEditProperties::UsesIncrementalFiltering();
}

TcxTextEditLookupDataFactory TcxCustomDBLookupEditProperties::GetLookupDataType() {
  return [](TcxCustomTextEdit* AOwner) -> TcxCustomTextEditLookupData* {
    return new TcxCustomDBLookupEditLookupData(AOwner);
  };
}

// A composite key needs one Null for each field. For "Id;Line" n is 2 and the array runs from 0 to
// 1; a single key is a plain Null.
void TcxCustomDBLookupEditProperties::GetNullKey(Variant& AKey) {
  const String keys = KeyFieldNames();
  if (!cxIsMultiFieldList(keys)) {
    AKey = Variant::Null();
    return;
  }
  const Integer n = cxFieldNameCount(keys);
  AKey = VarArrayCreate({0, n - 1}, varVariant);
  for (Integer i = 0; i < n; ++i) AKey.PutElement(i, Variant::Null());
}

void TcxCustomDBLookupEditProperties::ApplyGridMode() {
  // Texts cached under the former settings may belong to another list field or key, so each change
  // starts with an empty cache.
  if (FLookupList) FLookupList->Clear();
  if (TcxDBDataController* dc = GetListDBDataController()) dc->DataModeController()->SetGridMode(GridMode());
}

TClass TcxCustomDBLookupEditProperties::GetContainerClass() { return TcxCustomDBLookupEdit::StaticClass(); }

// ---------------------------------------------------------------------------
// Editor

TcxCustomDBLookupEdit::TcxCustomDBLookupEdit(TComponent* AOwner, bool AIsInplace,
                                             const TcxEditPropertiesFactory& AProperties)
    : TcxCustomLookupEdit(AOwner, AIsInplace,
                          AProperties ? AProperties : [](TPersistent* AOwner) -> TcxCustomEditProperties* {
                            // Used only when the caller passes no factory; a derived editor passes
                            // one to get its own properties class.
                            return new TcxCustomDBLookupEditProperties(AOwner);
                          }) {}

void TcxCustomDBLookupEdit::GetResetValue(Variant& AValue) {
  TcxCustomDBLookupEditProperties* props = ActiveProperties();
  const String keys = props->KeyFieldNames();
  if (props->UsesDataDisplayFormat(UsesEditFormat()) == evsKey && keys.find(';') != String::npos) {
    TcxDBDataController* dc = props->GetListDBDataController();
    TDataSet* ds = dc ? dc->GetDataSet() : nullptr;
    // The dataset, when there is one, resolves the names to fields and gives the element count;
    // otherwise the names are counted. Only a composite key in key format comes here, and other
    // values are reset by the inherited method.
    const Integer n = ds ? Integer(ds->GetFieldList(keys).size()) : cxFieldNameCount(keys);
    AValue = VarArrayCreate({0, n - 1}, varVariant);
    for (Integer i = 0; i < n; ++i) AValue.PutElement(i, Variant::Null());
    return;
  }
  TcxCustomLookupEdit::GetResetValue(AValue);
}

bool TcxCustomDBLookupEdit::IsCharValidForData(char32_t AChar) {
  // What the user types is list text, so the list field judges the characters even when the key is
  // of another type.
  if (TField* f = ActiveProperties()->ListTextField()) return f->IsValidChar(AChar);
  return true;
}

// The reverse of LookupKeyAsItemIndex: a record index becomes its key, and -1 becomes Null.
void TcxCustomDBLookupEdit::ItemIndexAsLookupKey(Integer AIndex, Variant& AKey) {
  TcxCustomDataController* dc = ActiveProperties()->GetListDataController();
  AKey = AIndex == -1 || !dc ? Variant::Null() : dc->GetRecordId(AIndex);
}

Integer TcxCustomDBLookupEdit::LookupKeyAsItemIndex(const Variant& AKey) {
  TcxDBDataController* dc = ActiveProperties()->GetListDBDataController();
  if (!dc) return -1;
  try {
    return dc->FindRecordIndexByKey(AKey);
  } catch (EVariantError&) {
    // A key that cannot be compared with the list's keys is reported as not found.
    return -1;
  }
}

void TcxCustomDBLookupEdit::PrepareDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                bool AEditFocused) {
  TcxCustomDBLookupEditProperties* props = ActiveProperties();
  if (props->DropDownListStyle() != lsEditList && !AEditFocused && props->KeyIsListField()) {
    ADisplayValue = Variant(VarToStr(AEditValue));
    return;
  }
  props->PrepareDisplayValue(AEditValue, ADisplayValue, AEditFocused);
}

void TcxCustomDBLookupEdit::HandlePopupClosed() {
  TcxCustomLookupEdit::HandlePopupClosed();
  TcxDBDataController* dc = ActiveProperties()->GetListDBDataController();
  // Done after the inherited closing, so that the key written is the edit value as that closing
  // left it.
  if (dc && dc->DataModeController()->SyncMode()) LookupEditData()->WriteCurrentKey(EditValue());
}
