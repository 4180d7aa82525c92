// Dataset data controller: field binding by name, key fields and the key
// index, keeping the focus and the dataset's cursor together, posting
// through the dataset, grid-mode bookmarks and selection, and the master
// and detail side of controllers over datasets.
#include <algorithm>
#include <cmath>

#include "DBUtil.h"
#include "Strings.h"
#include "SysUtils.h"
#include "cxDBData.h"
#include "cxVariants.h"
#include "cxDataScopes.h"

// Keeps a data controller and a dataset in step: names are resolved to dataset fields, records are
// loaded through them, and focus and cursor follow each other. NameDataField decides which column
// a name uses, BindField attaches the TField, and UpdateFieldSettings fits value type and storage
// to it, so naming comes before binding and binding before loading. Focus requests move the
// dataset through CanFocusRecord and SyncDataSetPos, while dataset moves come back through
// ProviderScrolled and RestoreFocus; both directions share the provider's RecordIndex. Grid mode
// branches away in many methods, since it works with a window of records and identifies rows by
// bookmark.
TOVANI_IMPLEMENT_CLASS(TcxDBDataField, TcxCustomDataField)
TOVANI_IMPLEMENT_CLASS(TcxDBDataRelation, TcxCustomDataRelation)
TOVANI_IMPLEMENT_CLASS(TcxDBDataController, TcxCustomDataController)

const TcxResourceString cxSDBKeyFieldNotFound {"Key Field not found"};
const TcxResourceString cxSDBDetailFilterControllerNotFound{
"DetailFilterController not found"};
const TcxResourceString cxSDBNotInGridMode {"DataController not in GridMode"};

namespace {

// Brackets a block with the provider's EnterLocate and LeaveLocate. The destructor makes the leave
// call run on an early return or an exception too, so the two stay paired; the provider has to
// outlive the scope.
struct TLocating {
  TcxCustomDataProvider* P;
  explicit TLocating(TcxCustomDataProvider* p) : P(p) { P->EnterLocate(); }
  ~TLocating() { P->LeaveLocate(); }
};

// A missing field maps to strings, so a column whose name finds nothing still has a usable type.
// Types without a case of their own fall to the variant type instead of being refused.
TcxValueTypeClass ValueTypeOfField(TField* F) {
  if (!F) return TcxStringValueType::Class();
  switch (F->DataType()) {
    case ftString: return TcxStringValueType::Class();
    case ftSmallint: return TcxSmallintValueType::Class();
    case ftInteger:
    case ftAutoInc: return TcxIntegerValueType::Class();
    case ftWord: return TcxWordValueType::Class();
    case ftBoolean: return TcxBooleanValueType::Class();
    case ftFloat:
    case ftCurrency: return TcxFloatValueType::Class();
    case ftBCD: return TcxCurrencyValueType::Class();
    case ftDate:
    case ftTime:
    case ftDateTime: return TcxDateTimeValueType::Class();
    case ftWideString: return TcxWideStringValueType::Class();
    case ftLargeint: return TcxLargeIntValueType::Class();
    case ftTimeStamp: return TcxSQLTimeStampValueType::Class();
    case ftFMTBcd: return TcxFMTBcdValueType::Class();
    default: return TcxVariantValueType::Class();
  }
}

// A key value as the bytes of a hash key: the same key gives the same
// bytes whatever the numeric kind it came in (an integer key located with a
// double still matches), texts compare exactly.
void AppendKeyBytes(std::string& Out, const Variant& V) {
  const Variant& v = V.Deref();
  if (v.IsArray()) {
    // The two marks frame the elements, so nesting shows in the bytes: {1, 2} ends in one 'a', {1,
    // {2}} in two.
    Out += 'A';
    for (Integer i = v.LowBound(); i <= v.HighBound(); ++i) AppendKeyBytes(Out, v.GetElement(i));
    Out += 'a';
    return;
  }
  // Null and empty share one mark, so a probe that was never assigned matches a record whose key
  // is null.
  if (v.IsNull() || v.IsEmpty()) {
    Out += 'N';
    return;
  }
  if (VarIsStr(v)) {
    Out += 'S';
    const String s = v.AsString();
    // The length keeps neighbouring texts apart. Without it, {"aSb", "c"} and {"a", "bSc"} would
    // both give SaSbSc; with it they give S3:aSbS1:c and S1:aS3:bSc.
    Out += std::to_string(s.size());
    Out += ':';
    Out += s;
    return;
  }
  // Booleans come before the numeric test so that True gets bytes of its own and does not match
  // the number 1.
  if (v.Kind() == varBoolean) {
    Out += v.AsBoolean() ? "B1" : "B0";
    return;
  }
  if (VarIsNumeric(v) || v.Kind() == varDate || v.Kind() == varCurrency) {
    // Numbers are keyed by value, whatever their kind (5 and 5.0 are one
    // key). A double holds every whole number up to 2^53 exactly; whole
    // numbers beyond it are keyed by their 64-bit digits, so two large
    // integer keys that round to one double stay two keys.
    constexpr double exact = 9007199254740992.0;  // 2^53
    Int64 whole = 0;
    bool isWhole = false;
    if (VarIsOrdinal(v)) {
      whole = v.AsInt64();
      isWhole = true;
    } else if (v.Kind() == varCurrency) {
      // The raw currency value is scaled by 10000. A raw 50000 is 5 and takes the same path as the
      // integer 5, while a raw 52500 is 5.25 and is keyed as a double further down.
      const Int64 raw = v.AsCurrencyRaw();
      if (raw % 10000 == 0) {
        whole = raw / 10000;
        isWhole = true;
      }
    } else if (v.Kind() != varDate) {
      const double d = v.AsDouble();
      // Only large whole doubles need to become Int64 here, because smaller ones end up as the
      // same double bytes anyway. The upper bound of 2^63 keeps the cast within the range of
      // Int64.
      if (std::floor(d) == d && std::fabs(d) > exact && std::fabs(d) < 9223372036854775808.0) {
        whole = Int64(d);
        isWhole = true;
      }
    }
    // 9007199254740993 would round to 9007199254740992 as a double, so it is keyed by its digits
    // under 'I'. The limit itself is still exact and stays under 'D', whatever kind it came in.
    if (isWhole && (whole > Int64(exact) || whole < -Int64(exact))) {
      Out += 'I';
      Out.append(reinterpret_cast<const char*>(&whole), sizeof whole);
      return;
    }
    const double d = isWhole ? double(whole) : v.AsDouble();
    Out += 'D';
    Out.append(reinterpret_cast<const char*>(&d), sizeof d);
    return;
  }
  Out += 'X';
  Out += VarToStr(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// Data field

TcxDBDataField::~TcxDBDataField() {
  // The field leaves its parent before anything else, so the parent's list does not keep a pointer
  // to a deleted field. Its own sub-fields are deleted with it.
  if (FParentField) FParentField->RemoveField(this);
  ClearFields();
  if (FField && DataController()) FField->RemoveFreeNotification(DataController()->Notifier());
}

// A field that shares another's column answers with that field's TField, following the reference
// recursively. Its own FField counts only when it has no such reference.
TField* TcxDBDataField::Field() const {
  if (auto* r = dynamic_cast<TcxDBDataField*>(ReferenceField())) return r->Field();
  return FField;
}

void TcxDBDataField::SetField(TField* Value) {
  if (FField == Value) return;
  // The free notification goes to the controller's notifier, which is how ComponentRemoved learns
  // that a TField is being destroyed. The old field is unregistered before the pointer is
  // replaced; without a controller there is nobody to notify and only the pointer changes.
  TComponent* notifier = DataController() ? DataController()->Notifier() : nullptr;
  if (FField && notifier) FField->RemoveFreeNotification(notifier);
  FField = Value;
  if (FField && notifier) FField->FreeNotification(notifier);
}

void TcxDBDataField::AddField(TcxDBDataField* AField) {
  // A sub-field has one parent at most, because the parent deletes its sub-fields in ClearFields
  // and two parents would delete the same object twice. A field that is to move must go through
  // RemoveField first.
  if (AField->FParentField) throw EcxInvalidDataControllerOperation("ADataField.FParentField <> nil");
  FFields.push_back(AField);
  AField->FParentField = this;
}

// Detaches without deleting, so the caller takes over the sub-field. TakeOverData relies on this
// to hand sub-fields from one parent to another.
void TcxDBDataField::RemoveField(TcxDBDataField* AField) {
  FFields.erase(std::remove(FFields.begin(), FFields.end(), AField), FFields.end());
  AField->FParentField = nullptr;
}

// Each deleted sub-field takes itself out of FFields through its destructor, and that is what ends
// this loop.
void TcxDBDataField::ClearFields() {
  while (!FFields.empty()) delete FFields.back();
}

bool TcxDBDataField::IsLookup() const {
  TField* f = Field();
  return f && f->Lookup();
}

// A field whose name could not be resolved is not unbound: it still has a FieldName. Internal
// fields, such as the key field, do not count either, even when their name is empty.
bool TcxDBDataField::IsUnbound() const {
  return !IsInternalField() && FFieldName.empty() && !Field() && ValueDef() != nullptr;
}

// Two cases answer false: a field with a TField outside grid mode, and an unbound field while the
// controller's UnboundCopy is set. A bound field in grid mode passes both tests and answers true.
bool TcxDBDataField::IsInternalForReading() const {
  auto* c = static_cast<TcxDBDataController*>(DataController());
  if (Field() && !(c && c->IsGridMode())) return false;
  if (IsUnbound() && c && c->UnboundCopy()) return false;
  return true;
}

bool TcxDBDataField::CanModify(Integer AValueSource) const {
  if (IsUnbound()) return true;
  TField* f = Field();
  if (!f) return false;
  // A lookup field has no value of its own to write; changing it means changing its key fields. It
  // therefore accepts only source 2, and only when it has sub-fields and each of them can be
  // modified directly.
  if (IsLookup()) {
    if (AValueSource != 2) return false;
    for (TcxDBDataField* s : FFields)
      if (!s->CanModify(0)) return false;
    return !FFields.empty();
  }
  if (!f->CanModify()) return false;
  if (AValueSource == 1) {
    const Integer t = f->DataType();
    const bool binary = t == 12 || t == 13 || (t >= 15 && t <= 22) || (t >= 26 && t <= 29);
    // For source 1 these field types are refused unless the field has an OnSetText handler, which
    // can turn the entered text into a value.
    if (binary && !f->OnSetText) return false;
  }
  return true;
}

void TcxDBDataField::TakeOverData(TcxCustomDataField* Source) {
  TcxCustomDataField::TakeOverData(Source);
  if (auto* s = dynamic_cast<TcxDBDataField*>(Source)) {
    SetField(s->FField);
    s->SetField(nullptr);
    FIsCurrency = s->FIsCurrency;
    // RemoveField has to come first, since AddField throws for a field that still has a parent.
    // Taking the front one each time shrinks the source list to nothing and keeps the key order.
    while (!s->FFields.empty()) {
      TcxDBDataField* sub = s->FFields.front();
      s->RemoveField(sub);
      AddField(sub);
    }
  }
}

void TcxDBDataField::ComponentRemoved(TComponent* AComponent) {
  if (AComponent != FField || !FField) return;
  // The pointer is cleared directly and not through SetField, which would call
  // RemoveFreeNotification on a component that is already being destroyed.
  FField = nullptr;
  auto* c = static_cast<TcxDBDataController*>(DataController());
  if (c && c->DBProvider()) {
    TcxDBDataProvider* p = c->DBProvider();
    TDataSet* ds = p->DataSet();
    // The dataset has closed while the link still counts as active, in the middle of a move to the
    // first record: the provider is told that the fields were recreated under it.
    if (p->MovingToFirst && ds && !ds->Active() && p->DataLink()->Active()) p->FieldsRecreated = true;
  }
  TcxCustomDataField::ComponentRemoved(AComponent);
}

// ---------------------------------------------------------------------------
// Relation

TcxDBDataRelation::~TcxDBDataRelation() {
  TcxDBDataField* f = FMasterKeyField;
  // The member is cleared before the delete, so nothing reached from the field's destructor finds
  // a half-destroyed field through the relation.
  FMasterKeyField = nullptr;
  delete f;
}

void TcxDBDataRelation::FieldRemoved(TcxCustomDataField* AField) {
  if (AField == FMasterKeyField) FMasterKeyField = nullptr;
}

TcxDBDataController* TcxDBDataRelation::DetailDBController() const {
  // Null when there is no detail controller or it is not one over a dataset. The two name getters
  // below then answer with empty strings, which makes HasMasterKeys false.
  return dynamic_cast<TcxDBDataController*>(DetailDataController());
}

String TcxDBDataRelation::DetailKeyFieldNames() const {
  TcxDBDataController* d = DetailDBController();
  return d ? d->DetailLinkFieldNames() : String();
}

String TcxDBDataRelation::MasterKeyFieldNames() const {
  TcxDBDataController* d = DetailDBController();
  return d ? d->MasterLinkFieldNames() : String();
}

bool TcxDBDataRelation::HasMasterKeys() const { return FMasterKeyField && !DetailKeyFieldNames().empty(); }

// A composite key contributes its sub-fields in name order and a single key contributes itself.
// The list is appended to, and stays as it was without a key field.
void TcxDBDataRelation::CollectMasterKeyFields(std::vector<TcxCustomDataField*>& AList) const {
  if (!FMasterKeyField) return;
  if (FMasterKeyField->FieldCount() == 0)
    AList.push_back(FMasterKeyField);
  else
    for (Integer i = 0; i < FMasterKeyField->FieldCount(); ++i) AList.push_back(FMasterKeyField->Fields(i));
}

Variant TcxDBDataRelation::GetMasterKeyValues(Integer ARecord) const {
  TcxCustomDataController* m = DataController();
  // The record index is checked even when the relation has no keys; in that case the result is an
  // unassigned variant.
  m->CheckRecordRange(ARecord);
  Variant v;
  if (!HasMasterKeys()) return v;
  std::vector<TcxCustomDataField*> fields;
  CollectMasterKeyFields(fields);
  m->GetRecordValues(ARecord, fields, v);
  return v;
}

void TcxDBDataRelation::LinkNamesChanged() {
  TcxCustomDataController* m = DataController();
  if (m && m->GetDetailMode() != 2) Changed();
}

// ---------------------------------------------------------------------------
// Controller: construction and parts

TcxDBDataController::TcxDBDataController(TComponent* AOwner)
    : TcxCustomDataController(AOwner), FDataModeController(std::make_unique<TcxDBDataModeController>(this)) {}

TcxDBDataController::~TcxDBDataController() {
  // Leave the data source while every part still exists, and quietly.
  BeforeDestruction();
  if (FProvider) DBProvider()->DataLink()->SetDataSource(nullptr);
  FMasterDetailKeyFields.clear();
  TcxDBDataField* key = FKeyField;
  FKeyField = nullptr;
  delete key;
}

TcxCustomDataField* TcxDBDataController::CreateField(bool) { return new TcxDBDataField(Fields()); }
TcxCustomDataProvider* TcxDBDataController::CreateProvider() { return new TcxDBDataProvider(this); }
TcxDataSelection* TcxDBDataController::CreateSelection() { return new TcxDBDataSelection(this); }
TcxDataFilterCriteria* TcxDBDataController::CreateFilter() { return new TcxDBDataFilterCriteria(this); }
TcxCustomDataRelation* TcxDBDataController::CreateRelation(TcxCustomDataRelationList* AList, TObject* AItem) {
  return new TcxDBDataRelation(AList, AItem);
}

TcxDBDataProvider* TcxDBDataController::DBProvider() const {
  // The static cast holds because CreateProvider makes a TcxDBDataProvider. The const_cast lets
  // const getters reach the provider through the non-const accessor.
  return static_cast<TcxDBDataProvider*>(const_cast<TcxDBDataController*>(this)->Provider());
}

TcxDBDataSelection* TcxDBDataController::DBSelection() const {
  return static_cast<TcxDBDataSelection*>(GetSelection());
}

// ---------------------------------------------------------------------------
// Dataset access

TDataSource* TcxDBDataController::GetDataSource() const { return DBProvider()->DataSource(); }

void TcxDBDataController::SetDataSource(TDataSource* Value) {
  if (GetDataSource() == Value) return;
  DBProvider()->SetDataSource(Value);
  DataSourceChanged();
}

TDataSet* TcxDBDataController::GetDataSet() const { return DBProvider()->DataSet(); }

// A missing or closed dataset counts as zero records instead of being asked; GetRecNo answers -1
// in the same case.
Integer TcxDBDataController::GetDataSetRecordCount() const {
  TDataSet* ds = GetDataSet();
  return ds && ds->Active() ? ds->RecordCount() : 0;
}

Integer TcxDBDataController::GetRecNo() const {
  TDataSet* ds = GetDataSet();
  return ds && ds->Active() ? ds->RecNo() : -1;
}

void TcxDBDataController::SetRecNo(Integer Value) {
  if (TDataSet* ds = GetDataSet()) ds->SetRecNo(Value);
}

bool TcxDBDataController::IsDataSetSequenced() const {
  TDataSet* ds = GetDataSet();
  return ds && ds->IsSequenced();
}

void TcxDBDataController::SetKeyFieldNames(const String& Value) {
  if (FKeyFieldNames == Value) return;
  FKeyFieldNames = Value;
  if (!Value.empty()) {
    // The key field is internal and belongs to no item. It is created once and renamed afterwards;
    // NameDataField then splits a list of names into sub-fields or lets a single name share the
    // column of an item.
    if (!FKeyField) FKeyField = static_cast<TcxDBDataField*>(CreateInternalField());
    NameDataField(FKeyField, Value, false);
  } else {
    TcxDBDataField* f = FKeyField;
    // With the pointer cleared before the delete, IsKeyMode already answers false to any call made
    // while the field goes away.
    FKeyField = nullptr;
    delete f;
    AddChanges(ccData);
  }
}

void TcxDBDataController::ChangeFieldName(Integer AItem, const String& AFieldName) {
  CheckItemRange(AItem);
  TcxDBDataField* f = DBField(AItem);
  if (f->FieldName() != AFieldName) NameDataField(f, AFieldName, false);
}

TField* TcxDBDataController::GetItemField(Integer AItem) {
  CheckItemRange(AItem);
  return DBField(AItem)->Field();
}

String TcxDBDataController::GetItemFieldName(Integer AItem) {
  CheckItemRange(AItem);
  return DBField(AItem)->FieldName();
}

// One key name gives FKeyField itself; a list such as "OrderNo;LineNo" gives its two sub-fields in
// that order. Callers pair key values with these fields by position, so the order matters.
void TcxDBDataController::GetKeyFields(std::vector<TcxCustomDataField*>& AList) {
  if (!FKeyField) return;
  if (FKeyField->FieldCount() == 0)
    AList.push_back(FKeyField);
  else
    for (Integer i = 0; i < FKeyField->FieldCount(); ++i) AList.push_back(FKeyField->Fields(i));
}

// Key names set in grid mode leave this false although GetKeyFields still fills its list, so code
// that depends on loaded records should test this and not FKeyField.
bool TcxDBDataController::IsKeyMode() const { return FKeyField != nullptr && !IsGridMode(); }

Variant TcxDBDataController::GetRecordId(Integer ARecord) {
  CheckRecordRange(ARecord);
  std::vector<TcxCustomDataField*> keys;
  GetKeyFields(keys);
  Variant v;
  GetRecordValues(ARecord, keys, v);
  return v;
}

// The dataset's current values of the key fields.
Variant TcxDBDataController::DataSetKeyValues() {
  TDataSet* ds = GetDataSet();
  std::vector<TcxCustomDataField*> keys;
  GetKeyFields(keys);
  if (!ds || keys.empty()) return Variant::Null();
  std::vector<TField*> fields;
  for (TcxCustomDataField* k : keys) {
    TField* f = static_cast<TcxDBDataField*>(k)->Field();
    // A key name that found no dataset field is an error and not a null value, which could match
    // some record by accident.
    if (!f) cxDataControllerError(cxSDBKeyFieldNotFound);
    fields.push_back(f);
  }
  // A single key gives the plain value and several give a zero-based variant array, the two shapes
  // FindRecordIndexByKey accepts.
  if (fields.size() == 1) return cxGetFieldValue(fields[0]);
  Variant v = VarArrayCreate({0, Integer(fields.size()) - 1}, varVariant);
  for (size_t i = 0; i < fields.size(); ++i) v.PutElement(Integer(i), cxGetFieldValue(fields[i]));
  return v;
}

Integer TcxDBDataController::FindRecordIndexByKey(const Variant& AKey) {
  // In grid mode the present records are compared one by one, without the index. A miss means only
  // that the key is not among them, and FocusRecordByKey goes on to ask the dataset.
  if (IsGridMode()) {
    for (Integer r = 0; r < GetRecordCount(); ++r) {
      if (!FKeyField) break;
      if (cxVarEquals(GetRecordId(r), AKey)) return r;
    }
    return -1;
  }
  std::vector<TcxCustomDataField*> keys;
  GetKeyFields(keys);
  if (keys.empty()) return -1;
  // The shape of the key must fit the key fields.
  if (keys.size() == 1) {
    if (AKey.IsArray()) return -1;
  } else {
    // The array may be longer than the key list but not shorter: with two key fields, three values
    // pass and the third is ignored.
    if (!AKey.IsArray() || AKey.HighBound() - AKey.LowBound() + 1 < Integer(keys.size())) return -1;
  }
  std::string probe;
  if (keys.size() == 1) {
    AppendKeyBytes(probe, AKey);
  } else {
    // The probe is rebuilt with exactly one element per key field, starting at zero. This drops
    // surplus values, which would otherwise add bytes that no record's key has.
    Variant v = VarArrayCreate({0, Integer(keys.size()) - 1}, varVariant);
    for (size_t i = 0; i < keys.size(); ++i) v.PutElement(Integer(i), AKey.GetElement(AKey.LowBound() + Integer(i)));
    AppendKeyBytes(probe, v);
  }
  auto keyOf = [&](Integer r, std::string& out) {
    out.clear();
    Variant v;
    GetRecordValues(r, keys, v);
    AppendKeyBytes(out, v);
  };
  const UInt64 stamp = DataStorage()->ChangeStamp();
  // The index serves only while both the key field names and the storage's change stamp equal
  // those it was built for; otherwise its record numbers could point at other records.
  const bool sameKeys = FKeyIndexNames == FKeyFieldNames;
  Integer found = -1;
  if (sameKeys && FKeyIndexStamp == stamp) {
    auto it = FKeyIndex.find(probe);
    if (it != FKeyIndex.end()) found = it->second;
  } else if (!sameKeys || FKeyScanStamp != stamp) {
    // The first lookup after a change scans (a load looks up one key, the
    // current record's); a second one builds a hash index, so that looking
    // up many keys (a lookup list showing one text per value) is not linear
    // per key.
    FKeyScanStamp = stamp;
    FKeyIndexNames = FKeyFieldNames;
    // The all-ones stamp marks the index as not built. At stamp 7 the first lookup scans and sets
    // FKeyScanStamp to 7, the second fails the index test, builds the index and sets
    // FKeyIndexStamp to 7, and the third only searches it.
    FKeyIndexStamp = ~UInt64(0);
    FKeyIndex.clear();
    std::string k;
    for (Integer r = 0, n = GetRecordCount(); r < n && found == -1; ++r) {
      keyOf(r, k);
      if (k == probe) found = r;
    }
  } else {
    const Integer n = GetRecordCount();
    FKeyIndex.reserve(size_t(n));
    std::string k;
    for (Integer r = 0; r < n; ++r) {
      keyOf(r, k);
      FKeyIndex.emplace(k, r);   // the first record of a key wins, like a scan
    }
    FKeyIndexStamp = stamp;
    auto it = FKeyIndex.find(probe);
    if (it != FKeyIndex.end()) found = it->second;
  }
  if (found != -1) return found;
  // Keys that the bytes do not catch (a text key field searched by a
  // number): the controller's own comparison decides.
  bool textKey = false;
  for (TcxCustomDataField* f : keys)
    if (f->ValueDef() && f->ValueDef()->IsTextValued()) textKey = true;
  // A text probe has already been compared exactly with the text keys, so a miss is final and
  // costs no further scan. An array probe is not itself a string and goes on when one of the key
  // fields is text.
  if (!textKey || VarIsStr(AKey)) return -1;
  for (Integer r = 0; r < GetRecordCount(); ++r)
    if (cxVarEquals(GetRecordId(r), AKey)) return r;
  return -1;
}

bool TcxDBDataController::FocusRecordByKey(const Variant& AKey) {
  const Integer r = FindRecordIndexByKey(AKey);
  if (r == -1 && IsGridMode()) {
    TDataSet* ds = GetDataSet();
    bool found = false;
    {
      // The scope closes before CursorMoved is called below, so the provider has left its locate
      // state by the time it follows the cursor. CheckLocateFields runs first because Locate must
      // not be asked for unknown names or a wrong number of values.
      TLocating locating(Provider());
      if (ds && CheckLocateFields(ds, FKeyFieldNames, AKey)) found = ds->Locate(FKeyFieldNames, AKey, TLocateOptions());
    }
    if (found) {
      // The window moved with the dataset: the focus follows its cursor.
      DBProvider()->CursorMoved(0);
      SetFocusedSelected(true);
    }
    return found;
  }
  // An unknown key still changes the focus: -1 is passed on and the old row is not kept. The
  // result says whether the key has a row, not whether the focus change was accepted.
  const Integer row = r == -1 ? -1 : GetRowIndexByRecordIndex(r, true);
  ChangeFocusedRowIndex(row);
  return row != -1;
}

// Finds the loaded record that matches the dataset's current values in the fields supplied by the
// callback. The controller's own key fields go through the remembered record and then the index;
// other fields go through a locate object. Without fields or a dataset the answer is -1.
Integer TcxDBDataController::LocateByKey(const std::function<void(std::vector<TcxCustomDataField*>&)>& AFillKeyFields) {
  std::vector<TcxCustomDataField*> fields;
  AFillKeyFields(fields);
  if (fields.empty() || !GetDataSet()) return -1;
  std::vector<TField*> tfields;
  for (TcxCustomDataField* f : fields) {
    TField* t = static_cast<TcxDBDataField*>(f)->Field();
    if (!t) cxDataControllerError(cxSDBKeyFieldNotFound);
    tfields.push_back(t);
  }
  // The keys of the controller are its key fields: the key index answers.
  std::vector<TcxCustomDataField*> keys;
  GetKeyFields(keys);
  Variant current;
  if (tfields.size() == 1) {
    current = cxGetFieldValue(tfields[0]);
  } else {
    current = VarArrayCreate({0, Integer(tfields.size()) - 1}, varVariant);
    for (size_t i = 0; i < tfields.size(); ++i) current.PutElement(Integer(i), cxGetFieldValue(tfields[i]));
  }
  // This compares field pointers and their order, so only the controller's own key fields in their
  // usual order qualify. The same names held in other field objects take the general path at the
  // end.
  if (keys == fields) {
    // Most often the dataset still stands on the record the provider
    // remembers (a refresh of the focus, the end of a load).
    const Integer guess = DBProvider()->RecordIndex;
    // RecordIndex may lie outside the present records, hence the range test. Even a valid guess is
    // accepted only when its key bytes equal those of the dataset's values.
    if (guess >= 0 && guess < GetRecordCount()) {
      Variant v;
      GetRecordValues(guess, keys, v);
      std::string a, b;
      AppendKeyBytes(a, v);
      AppendKeyBytes(b, current);
      if (a == b) return guess;
    }
    return FindRecordIndexByKey(current);
  }
  TcxDataControllerKeyLocateObject locate(this);
  locate.Fields = fields;
  TcxValueDefDBReader reader;
  locate.LoadProbe(&reader);
  return locate.FindRecord();
}

bool TcxDBDataController::CheckLocateFields(TDataSet* ADataSet, const String& AKeyFieldNames, const Variant& AValue) {
  if (!ADataSet) return false;
  const std::vector<String> names = SplitFieldNames(AKeyFieldNames);
  if (names.empty()) return false;
  if (AValue.IsArray()) {
    // The number of values must match exactly here, unlike in FindRecordIndexByKey, because the
    // whole array is handed to Locate.
    if (AValue.HighBound() - AValue.LowBound() + 1 != Integer(names.size())) return false;
    for (size_t i = 0; i < names.size(); ++i) {
      TField* f = ADataSet->FindField(names[i]);
      if (!f) return false;
      // An autoincrement value is given when the record is stored, so a null there belongs to a
      // record that has no number yet and searching for it is pointless.
      if (AValue.GetElement(AValue.LowBound() + Integer(i)).IsNull() && f->Is<TAutoIncField>()) return false;
    }
    return true;
  }
  // A single value fits only a single name. The semicolon test also refuses a list that happens to
  // split into one name.
  if (names.size() != 1 || AKeyFieldNames.find(';') != String::npos) return false;
  TField* f = ADataSet->FindField(names[0]);
  if (!f) return false;
  return !(AValue.IsNull() && f->Is<TAutoIncField>());
}

// ---------------------------------------------------------------------------
// Overrides

void TcxDBDataController::RefreshData() {
  if (TDataSet* ds = GetDataSet()) ds->Refresh();
}

bool TcxDBDataController::IsDataChangedLocked() const {
  if (TcxCustomDataController::IsDataChangedLocked()) return true;
  TDataSet* ds = FProvider ? DBProvider()->DataSet() : nullptr;
  // While the dataset inserts in grid mode, data changes count as locked. FProvider is tested
  // first, so the question can be asked when there is no provider.
  return IsGridMode() && ds && ds->State() == dsInsert;
}

void TcxDBDataController::SetItemValueTypeClass(Integer Index, TcxValueTypeClass Value) {
  if (DBField(Index)->Field()) return;   // bound items take their type from the field
  TcxCustomDataController::SetItemValueTypeClass(Index, Value);
}

bool TcxDBDataController::IsItemTextCompared(Integer Index, bool ExcludeCurrency) const {
  if (!TcxCustomDataController::IsItemTextCompared(Index, ExcludeCurrency)) return false;
  return !(ExcludeCurrency && cxIsDefaultCurrencyField(DBField(Index)->Field()));
}

Variant TcxDBDataController::GetGroupingValue(Integer ARecord, TcxCustomDataField* AField) {
  auto* f = static_cast<TcxDBDataField*>(AField);
  // Lookup fields are grouped by their keys and not by the shown text, so two customers with the
  // same name but keys 4 and 9 fall into separate groups. One key gives a plain value, several
  // give an array.
  if (f->IsLookup() && f->FieldCount() > 0) {
    if (f->FieldCount() == 1) return GetRecordValue(ARecord, f->Fields(0));
    Variant v = VarArrayCreate({0, f->FieldCount() - 1}, varVariant);
    for (Integer i = 0; i < f->FieldCount(); ++i) v.PutElement(i, GetRecordValue(ARecord, f->Fields(i)));
    return v;
  }
  return TcxCustomDataController::GetGroupingValue(ARecord, AField);
}

Variant TcxDBDataController::GetFilterValue(Integer ARecord, TcxCustomDataField* AField) {
  auto* f = static_cast<TcxDBDataField*>(AField);
  if (f->IsLookup()) {
    // Unlike in grouping, a lookup field without key sub-fields gives null here instead of the
    // base class's value.
    if (f->FieldCount() == 0) return Variant::Null();
    if (f->FieldCount() == 1) return GetRecordValue(ARecord, f->Fields(0));
    Variant v = VarArrayCreate({0, f->FieldCount() - 1}, varVariant);
    for (Integer i = 0; i < f->FieldCount(); ++i) v.PutElement(i, GetRecordValue(ARecord, f->Fields(i)));
    return v;
  }
  return TcxCustomDataController::GetFilterValue(ARecord, AField);
}

String TcxDBDataController::GetFilterFieldName(Integer AItem) {
  if (AItem < 0 || AItem >= GetItemCount()) return String();
  TcxDBDataField* f = DBField(AItem);
  auto* criteria = static_cast<TcxDBDataFilterCriteria*>(Filter());
  const bool useName = criteria->IgnoreOrigin();
  if (!f->Field()) return f->FieldName();
  // A lookup field is filtered by its keys, so the name is the list of them, for instance
  // "CustNo;Region". Sub-fields without a dataset field are left out, and the separator is added
  // only between names that are present.
  if (f->IsLookup()) {
    String s;
    for (Integer i = 0; i < f->FieldCount(); ++i) {
      if (!f->Fields(i)->Field()) continue;
      if (!s.empty()) s += ";";
      s += cxFieldFilterName(f->Fields(i)->Field(), useName);
    }
    return s;
  }
  return cxFieldFilterName(f->Field(), useName);
}

Integer TcxDBDataController::GetActiveRecordIndex() {
  if (IsGridMode()) return DBProvider()->DataLink()->ActiveRecord();
  return TcxCustomDataController::GetActiveRecordIndex();
}

Integer TcxDBDataController::GetCurrentRecordIndex() {
  TcxDBDataProvider* p = DBProvider();
  if (IsGridMode()) return p->GridModeFocusedRecord();
  if (p->IsSyncMode()) {
    // During an insert the new record comes first, since RecordIndex may still name another one.
    // An index outside the loaded records is reported as -1 and not passed on.
    if (p->IsInserting() && p->EditingRecordIndex() != cxNullEditingRecord) return p->EditingRecordIndex();
    const Integer r = p->RecordIndex;
    return r >= 0 && r < GetRecordCount() ? r : -1;
  }
  return TcxCustomDataController::GetCurrentRecordIndex();
}

bool TcxDBDataController::SearchInDataSet(const String& AText, bool AForward, bool ANext) {
  // The search stays locked while the provider walks the dataset, and both the normal and the
  // exception path unlock it.
  Search()->Lock();
  bool r;
  try {
    r = DBProvider()->SearchInDataSet(AText, AForward, ANext);
  } catch (...) {
    Search()->Unlock();
    throw;
  }
  Search()->Unlock();
  return r;
}

bool TcxDBDataController::IsProviderField(TcxCustomDataField* AField) const {
  if (TcxCustomDataController::IsProviderField(AField)) return true;
  auto* f = dynamic_cast<TcxDBDataField*>(AField);
  return f && f->Field();
}

bool TcxDBDataController::IsSmartRefresh() const {
  return FDataModeController->SmartRefresh() && IsKeyMode() && !IsGridMode();
}

void TcxDBDataController::FieldNotification(TComponent* AComponent) {
  TcxCustomDataController::FieldNotification(AComponent);
  if (std::find(FMasterDetailKeyFields.begin(), FMasterDetailKeyFields.end(), AComponent) !=
      FMasterDetailKeyFields.end()) {
    // One freed field makes the whole cached list useless. The surviving fields are unregistered,
    // the freed one is skipped because it is already going away, and the flag marks the cache as
    // not valid.
    for (TField* f : FMasterDetailKeyFields)
      if (f != AComponent) f->RemoveFreeNotification(Notifier());
    FMasterDetailKeyFields.clear();
    FMasterDetailKeyFieldsValid = false;
  }
}

void TcxDBDataController::RecreateStructure() {
  // Outside grid mode the records live in the controller's storage, so the link needs to buffer
  // only the current one.
  if (!IsGridMode()) DBProvider()->DataLink()->SetBufferCount(1);
  TcxCustomDataController::RecreateStructure();
}

void TcxDBDataController::GridModeStateChanged() { RecreateStructure(); }

void TcxDBDataController::LoadStorage() {
  // A closed dataset whose fields are being rebuilt has nothing to give yet.
  if (IsDataLoadPending() && !FChangingBufferCount) return;
  BeginFullUpdate();
  try {
    TcxCustomDataController::LoadStorage();
  } catch (...) {
    EndFullUpdate();
    throw;
  }
  EndFullUpdate();
  // Reached only after a successful load; when loading throws, the full update is closed but the
  // postponed locate is kept.
  DBProvider()->ClearPostLocate();
}

bool TcxDBDataController::IsDataLoadPending() const {
  if (TcxCustomDataController::IsDataLoadPending() || FChangingBufferCount) return true;
  TcxDBDataProvider* p = FProvider ? DBProvider() : nullptr;
  TDataSet* ds = p ? p->DataSet() : nullptr;
  // A dataset with default fields creates them on opening and frees them on closing. While it is
  // closed, loading waits if the fields are being detached during a change of the active state or
  // if its controls are disabled.
  if (ds && !ds->Active() && ds->DefaultFields())
    return (p->ActiveChanging && FResettingFields) || ds->ControlsDisabled();
  return false;
}

void TcxDBDataController::AfterLoadStorage() {
  TcxDBDataProvider* p = DBProvider();
  // A load set off by one of the listeners ends here again and returns at once; the outer loop
  // still picks up any listener added meanwhile.
  if (p->NotifyingListeners) return;
  TcxFlagScope notifying(p->NotifyingListeners);
  while (!p->Listeners.empty()) {
    TcxDBDataProvider* l = p->Listeners.back();
    // The listener is removed before it is called, so each entry is served once and one that
    // registers again during the call is not lost.
    p->Listeners.pop_back();
    l->DataLink()->DoDataSetChanged();
  }
}

void TcxDBDataController::Loaded() {
  // The layout change is raised before the base class finishes loading, and FLoaded keeps it from
  // being raised again on a later call.
  if (!FLoaded && DBProvider()->CanBuildFields()) LayoutChanged(1);
  TcxCustomDataController::Loaded();
  FLoaded = true;
}

void TcxDBDataController::RecordDeleted(Integer ARecord) {
  TcxCustomDataController::RecordDeleted(ARecord);
  TcxDBDataProvider* p = DBProvider();
  if (p->UpdatingRecordIndex == ARecord) p->UpdatingRecordIndex = cxNullEditingRecord;
  if (p->UpdatingPrevFocusedRecordIndex == ARecord) p->UpdatingPrevFocusedRecordIndex = -1;
}

void TcxDBDataController::BeforeFieldRemove(TcxCustomDataField* AField) {
  TcxCustomDataController::BeforeFieldRemove(AField);
  // The key field can be removed from outside SetKeyFieldNames, so the pointer is dropped here
  // before it dangles.
  if (AField == FKeyField) FKeyField = nullptr;
  // Summary items bound by field name own a field of their own.
  auto forget = [AField](TcxDataSummaryItems* AItems) {
    if (!AItems) return;
    for (Integer i = 0; i < AItems->Count(); ++i)
      if (auto* item = dynamic_cast<TcxDBDataSummaryItem*>(AItems->Items(i))) item->OwnFieldRemoved(AField);
  };
  // The summary is left alone during destruction. Otherwise the footer, default group and summary
  // group items must all be told, since any of them may hold the removed field.
  if (TcxDataSummary* s = IsDestroying() ? nullptr : Summary()) {
    forget(s->FooterSummaryItems());
    forget(s->DefaultGroupSummaryItems());
    for (Integer g = 0; g < s->SummaryGroups()->Count(); ++g) forget(s->SummaryGroups()->Items(g)->SummaryItems());
  }
}

void TcxDBDataController::ReloadData() {
  TcxCustomDataController::ReloadData();
  RebindRelationKeyFields();
}

// ---------------------------------------------------------------------------
// Field binding

void TcxDBDataController::UpdateField(TcxCustomDataField* AField) {
  BindField(static_cast<TcxDBDataField*>(AField), false);
}

void TcxDBDataController::UpdateFields() {
  TcxCustomDataController::UpdateFields();
  // Key sub-fields of lookup fields made in the first pass get bound too.
  for (Integer i = 0; i < Fields()->Count(); ++i) BindField(static_cast<TcxDBDataField*>(Fields()->Items(i)), true);
}

void TcxDBDataController::ReportFieldTypeChange(TcxDBDataField* AField) {
  auto report = [this](TcxCustomDataField* f) {
    if (f->IsInternalField() || !f->Item()) return;
    const Integer i = ItemIndexOfField(f);
    if (i >= 0) ItemValueTypeChanged(i);
  };
  // Fields that share this field's column have no TField binding of their own, so their items are
  // told along with it. Internal fields and fields without an item have nobody to tell.
  report(AField);
  for (Integer i = 0; i < Fields()->Count(); ++i)
    if (Fields()->Items(i)->ReferenceField() == AField) report(Fields()->Items(i));
}

void TcxDBDataController::UpdateFieldSettings(TcxDBDataField* AField, bool ATFieldChanged) {
  TField* t = AField->Field();
  bool reported = false;
  // Reporting a type change may alter the item's value source, and text storage depends on that,
  // so the settings are worked out again after each change. The loop ends at the first pass
  // without a difference, and the limit of four stops settings that keep flipping.
  for (int pass = 0; pass < 4; ++pass) {
    const Integer item = AField->Item() ? ItemIndexOfField(AField) : -1;
    const bool editText = item >= 0 && GetItemValueSource(item) == 1;
    const bool textStored = cxFieldHasTextFormat(t, editText);
    const TcxValueTypeClass type = ValueTypeOfField(t);
    const bool currency = cxIsDefaultCurrencyField(t);
    const bool typeChanged = AField->ValueTypeClass() != type;
    if (!typeChanged && currency == AField->FIsCurrency && textStored == AField->TextStored()) break;
    AField->BeginRecreateData();
    AField->SetValueTypeClass(type);
    AField->SetTextStored(textStored);
    AField->FIsCurrency = currency;
    AField->EndRecreateData();
    if (typeChanged) {
      ReportFieldTypeChange(AField);
      reported = true;
    }
  }
  // A different TField of the same type changes no setting but still has to be reported; the flag
  // avoids a second report when the loop has already made one.
  if (ATFieldChanged && !reported) ReportFieldTypeChange(AField);
}

void TcxDBDataController::BindField(TcxDBDataField* AField, bool ASubFieldsOnly) {
  // A field that shares a column gets its TField through Field(), so binding it separately would
  // only create a second registration.
  if (AField->ReferenceField()) return;
  if (ASubFieldsOnly && !(AField->ParentField() && AField->ParentField()->IsLookup())) return;
  TDataSet* ds = GetDataSet();
  if (!ds) return;
  TField* old = AField->FField;
  TField* nf = nullptr;
  // With FResettingFields set no name is looked up and nf stays null, so DetachFields releases the
  // TFields through this same path.
  if (!FResettingFields && !AField->FieldName().empty()) {
    nf = ds->FindField(AField->FieldName());
    // Aggregate fields are kept in a list of their own, which FindField on the dataset does not
    // cover.
    if (!nf) nf = ds->AggFields().FindField(AField->FieldName());
    // A TField that is being destroyed can still be found by name; binding it would leave a
    // dangling pointer.
    if (nf && nf->ComponentState().Contains(csDestroying)) nf = nullptr;
  }
  AField->SetField(nf);
  if (!nf) {
    ReportFieldTypeChange(AField);
    return;
  }
  // While a detail query is being ensured, an unchanged field skips the rest. Going on would make
  // a lookup field delete and recreate its key sub-fields each time.
  if (nf != old || !IsEnsuringDetailQuery()) {
    UpdateFieldSettings(AField, nf != old);
    if (nf->Lookup()) NameDataField(AField, nf->KeyFields(), true);
  }
}

// A name ends in one of three ways: a list or lookup keys become sub-fields, a name already in use
// shares that field's column, and anything else gets a column of its own. Earlier sub-fields are
// deleted first in all three.
void TcxDBDataController::NameDataField(TcxDBDataField* AField, const String& ANames, bool AsLookupKeys) {
  AField->ClearFields();
  // Lookup keys leave FFieldName alone: the field keeps its own name, and only its sub-fields
  // carry the key names.
  if (!AsLookupKeys) {
    AField->FFieldName = ANames;
  }
  const TcxValueTypeClass before = AField->ValueTypeClass();
  if (AsLookupKeys || cxIsMultiFieldList(ANames)) {
    TcxUpdateScope lock(this);
    AField->SetReferenceField(nullptr);
    for (const String& n : SplitFieldNames(ANames)) {
      auto* sub = static_cast<TcxDBDataField*>(CreateInternalField());
      AField->AddField(sub);
      // The recursion gives each sub-field its single name, so a key such as CustNo shares the
      // column of an item that already shows CustNo.
      NameDataField(sub, n, false);
    }
    return;
  }
  // Another field of the same name: both share one column.
  TcxDBDataField* same = nullptr;
  const String upper = AnsiUpperCase(ANames);
  if (!ANames.empty())
    for (Integer i = 0; i < Fields()->Count(); ++i) {
      auto* f = static_cast<TcxDBDataField*>(Fields()->Items(i));
      // Fields that are themselves references are skipped, so a reference points at the field
      // owning the column. Fields with sub-fields are skipped because their value comes from
      // several columns.
      if (f == AField || f->ReferenceField() || f->FieldCount() > 0) continue;
      if (AnsiUpperCase(f->FieldName()) == upper) {
        same = f;
        break;
      }
    }
  if (same) {
    AField->SetReferenceField(same);
    // Sharing an existing column needs only the data to be brought up to date, whereas a column of
    // its own changes the layout, as in the other branch.
    AddChanges(ccData);
  } else {
    AField->SetReferenceField(nullptr);
    if (ANames.empty() && !AField->IsInternalField() && AField->ValueTypeClass() == nullptr) {
      // An unbound field keeps a column of its own (strings by default).
      AField->SetValueTypeClass(TcxStringValueType::Class());
    }
    LayoutChanged(1);
  }
  if (!AField->IsInternalField() && AField->ValueTypeClass() != before && AField->Item()) {
    const Integer i = ItemIndexOfField(AField);
    if (i >= 0) ItemValueTypeChanged(i);
  }
}

// The names stay in place while the TFields are released, so a later UpdateFields without the flag
// binds everything again.
void TcxDBDataController::DetachFields() {
  TcxFlagScope resetting(FResettingFields);
  UpdateFields();
}

void TcxDBDataController::UpdateGridModeBufferCount() {
  if (!IsGridMode()) return;
  // The flag makes IsDataLoadPending answer true for the duration, yet lets LoadStorage go ahead
  // with the changed buffer.
  TcxFlagScope changing(FChangingBufferCount);
  DBProvider()->UpdateGridModeBuffer();
}

void TcxDBDataController::UpdateEditingRecord() {
  TcxDBDataProvider* p = DBProvider();
  if (!IsEditing()) return;
  p->UpdatingRecordIndex = p->EditingRecordIndex();
  p->UpdatingRecordIsInserting = p->IsInserting();
  RereadRecord(p->UpdatingRecordIndex);
}

void TcxDBDataController::RereadRecord(Integer ARecord) {
  if (ARecord == cxNullEditingRecord || IsGridMode()) return;
  CheckRecordRange(ARecord);
  TcxValueDefDBReader reader;
  // The snapshot must come before LoadRecord, which overwrites the stored values it is meant to
  // keep.
  DataControllerInfo()->SnapshotBeforeChange();
  DataStorage()->LoadRecord(ARecord, &reader);
  RecordRead(ARecord);
  // While the provider is still finding out whether editing can start, the record is reread
  // without being marked as edited.
  if (!DBProvider()->InCanInitEditing) AddChanges(ccRecordEdit);
  DataChanged(dcRecord, -1, ARecord);
}

// ---------------------------------------------------------------------------
// Focus and the dataset's cursor

void TcxDBDataController::RestoreFocus() {
  TcxUpdateScope lock(this);
  TcxDBDataProvider* p = DBProvider();
  if (p->IsSyncMode()) {
    if (IsPatternController() && !IsLoading() && !p->ActiveChanging && !p->IsDataSetBusy() &&
        GetMasterRelation()) {
      SyncMasterPosition();
    }
    if (IsKeyMode() && GetRecordCount() > 0 && GetDataSet() && !GetDataSet()->IsEmpty()) {
      // The dataset may have moved or the records may have been reordered, so the remembered index
      // is corrected by key. When the key is not found the old index stays.
      const Integer r = LocateByKey([this](std::vector<TcxCustomDataField*>& l) { GetKeyFields(l); });
      if (r != -1 && r != p->RecordIndex) p->RecordIndex = r;
    }
  }
  // This comes last because GetCurrentRecordIndex answers from RecordIndex in sync mode, and that
  // has just been corrected.
  DataControllerInfo()->TakeFocusFromController();
}

void TcxDBDataController::ProviderScrolled(Integer) { RestoreFocus(); }

bool TcxDBDataController::SyncDataSetPos(Integer ARecord) {
  if (ARecord < 0) return false;
  TDataSet* ds = GetDataSet();
  if (!ds) return false;
  TcxDBDataProvider* p = DBProvider();
  if (IsKeyMode()) {
    const Variant k = GetRecordId(ARecord);
    // An equal index is not enough, as the dataset can have been moved since. Only when the keys
    // agree as well is the locate spared; pending edits are posted in either case.
    if (ARecord == p->RecordIndex && cxVarEquals(k, DataSetKeyValues())) {
      CheckBrowseMode();
      return true;
    }
    CheckBrowseMode();
    const bool found = ds->Locate(FKeyFieldNames, k, TLocateOptions());
    if (found) p->RecordIndex = ARecord;
    return found;
  }
  CheckBrowseMode();
  // The distance is taken after CheckBrowseMode, since posting can change RecordIndex. With the
  // dataset on record 3 and record 7 wanted, it moves by 4.
  const Integer d = ARecord - p->RecordIndex;
  if (d != 0) ds->MoveBy(d);
  return true;
}

bool TcxDBDataController::CanFocusRecord(Integer ARecord) {
  TcxDBDataProvider* p = DBProvider();
  // A record being inserted is already the dataset's current one, and the new item row has a
  // negative index with no record behind it, so neither needs the dataset to move. Going to the
  // new item row first posts a running edit.
  if ((p->IsInserting() && ARecord == p->EditingRecordIndex()) || (UseNewItemRowForEditing() && ARecord < 0)) {
    if (!p->IsInserting() && ARecord < 0) Post(false);
    return true;
  }
  bool r;
  {
    TLocating locating(p);
    const bool detailSync = IsDetailMode() && FDataModeController->DetailSyncEnabled;
    if (detailSync && p->ResettingDataSetCurrent) {
      r = TcxCustomDataController::CanFocusRecord(ARecord);
    } else {
      // The detail query must be in place before the dataset is moved, or the move would run over
      // the records of another master. During a reset of the dataset's current record this step
      // and the move are both skipped.
      if (detailSync) EnsureDetailQuery();
      r = p->IsSyncMode() ? SyncDataSetPos(ARecord) : TcxCustomDataController::CanFocusRecord(ARecord);
    }
  }
  // Called once the locate scope is closed, so work put off until then no longer runs inside a
  // locate.
  AfterLoad();
  return r;
}

void TcxDBDataController::CheckBrowseMode() {
  TcxFlagScope checking(FInCheckBrowseMode);
  TDataSet* ds = GetDataSet();
  if (ds) {
    // This event asks linked controls to hand over what the user has typed, which must happen
    // before the dataset's state and modified flag are examined.
    if (ds->Active()) ds->DataEvent(deCheckBrowseMode, 0);
    if (ds->State() == dsEdit || ds->State() == dsInsert) {
      ds->UpdateRecord();
      if (DBProvider()->IsDataSetModified()) {
        if (!IsSmartRefresh() && !IsGridMode()) {
          // Controls are disabled so that the post does not notify them at each step, and are
          // enabled again if it throws. With smart refresh or in grid mode the post runs with
          // controls enabled, so its notifications arrive directly.
          ds->DisableControls();
          try {
            ds->Post();
          } catch (...) {
            ds->EnableControls();
            throw;
          }
          ds->EnableControls();
        } else {
          ds->Post();
        }
      } else {
        // An edit or insert that changed nothing is cancelled, so no untouched record is written.
        Cancel();
      }
    }
  }
  PostDetailEdits();
}

void TcxDBDataController::CheckDetailSource() {
  if (FDataModeController->DetailSyncEnabled) EnsureDetailQuery();
}

// ---------------------------------------------------------------------------
// Grid-mode bookmark

bool TcxDBDataController::SetBookmark() {
  if (!IsGridMode()) return TcxCustomDataController::SetBookmark();
  TDataSet* ds = GetDataSet();
  if (!ds) return false;
  const TBookmark b = ds->Bookmark();
  // The same bookmark set again returns false, which tells the caller that nothing changed.
  if (!FGridModeBookmark.empty() && FGridModeBookmark == b) return false;
  FGridModeBookmark = b;
  return true;
}

void TcxDBDataController::GotoBookmark() {
  if (!IsGridMode()) {
    TcxCustomDataController::GotoBookmark();
    return;
  }
  TDataSet* ds = GetDataSet();
  if (ds && !FGridModeBookmark.empty()) ds->GotoBookmark(FGridModeBookmark);
  UpdatePrevSelectionInfo();
}

void TcxDBDataController::ClearBookmark() {
  TcxCustomDataController::ClearBookmark();
  // Both bookmarks are cleared whatever the mode, so none is left over when the controller changes
  // into or out of grid mode.
  FGridModeBookmark.clear();
}

bool TcxDBDataController::IsBookmarkRecordInvalid(Integer ARecord) const {
  if (!IsGridMode()) return TcxCustomDataController::IsBookmarkRecordInvalid(ARecord);
  TDataSet* ds = GetDataSet();
  // In grid mode the record index plays no part: the dataset is asked whether it still knows the
  // bookmark.
  return !ds || !ds->BookmarkValid(FGridModeBookmark);
}

void TcxDBDataController::CheckBookmark(Integer ARecord) {
  if (!IsGridMode()) {
    TcxCustomDataController::CheckBookmark(ARecord);
    return;
  }
  if (!FGridModeBookmark.empty() && IsBookmarkRecordInvalid(ARecord)) FGridModeBookmark.clear();
}

bool TcxDBDataController::IsGridModeBookmarkRow(Integer ARow) const {
  // The empty test keeps a row without a bookmark from counting as the marked row when none is
  // set.
  return !FGridModeBookmark.empty() && DBSelection()->RowBookmark(ARow) == FGridModeBookmark;
}

// ---------------------------------------------------------------------------
// Selection in grid mode

void TcxDBDataController::CheckGridMode() const {
  if (!IsGridMode()) cxDataControllerError(cxSDBNotInGridMode);
}

TBookmark TcxDBDataController::GetSelectedBookmark(Integer AIndex) {
  CheckGridMode();
  // In single selection the selected row is the focused one, so the index is ignored and the
  // bookmark list is not consulted.
  if (IsSingleSelect()) return DBSelection()->RowBookmark(GetFocusedRowIndex());
  return DBSelection()->Bookmarks(AIndex);
}

TBookmark TcxDBDataController::GetSelectionAnchorBookmark() {
  CheckGridMode();
  return DBSelection()->AnchorBookmark;
}

Integer TcxDBDataController::GetSelectedRowIndexByBookmark(Integer AIndex) {
  if (!IsGridMode()) return GetSelectedRowIndex(AIndex);
  const TBookmark b = DBSelection()->Bookmarks(AIndex);
  const Integer rows = GetRowCount();
  if (rows == 0) return -1;
  TcxDBDataProvider* p = DBProvider();
  // The rows follow dataset order, so a bookmark before the first or after the last row is outside
  // the window and the row-by-row search is spared.
  if (p->CompareBookmarks(b, DBSelection()->RowBookmark(0)) < 0 ||
      p->CompareBookmarks(b, DBSelection()->RowBookmark(rows - 1)) > 0)
    return -1;
  for (Integer r = 0; r < rows; ++r)
    if (DBSelection()->RowBookmark(r) == b) return r;
  return -1;
}

Integer TcxDBDataController::GetSelectionAnchorRowIndex() const {
  // The anchor is a bookmark in grid mode and may lie outside the window, so no row index is
  // given. IsSelectionAnchorSet is the way to ask whether there is one.
  if (IsGridMode()) return -1;
  return TcxCustomDataController::GetSelectionAnchorRowIndex();
}

bool TcxDBDataController::IsSelectionAnchorSet() const {
  if (IsGridMode()) return !DBSelection()->AnchorBookmark.empty();
  return TcxCustomDataController::IsSelectionAnchorSet();
}

void TcxDBDataController::SetSelectionAnchor(Integer ARow) {
  if (!IsGridMode()) {
    TcxCustomDataController::SetSelectionAnchor(ARow);
    return;
  }
  DataControllerInfo()->CheckRow(ARow);
  DBSelection()->AnchorBookmark = DBSelection()->RowBookmark(ARow);
}

void TcxDBDataController::SelectFromAnchor(Integer ARow, bool AKeepSelection) {
  if (!IsGridMode()) {
    TcxCustomDataController::SelectFromAnchor(ARow, AKeepSelection);
    return;
  }
  DataControllerInfo()->CheckRow(ARow);
  // Without an anchor nothing is selected, as the range would have no start; the row is checked
  // either way.
  if (!DBSelection()->AnchorBookmark.empty()) DBSelection()->SelectRange(DBSelection()->RowBookmark(ARow), AKeepSelection);
}

void TcxDBDataController::SelectAll() {
  if (IsGridMode())
    DBSelection()->SelectAll();
  else
    TcxCustomDataController::SelectAll();
}

bool TcxDBDataController::FocusSelectedBookmark(Integer AIndex) {
  TDataSet* ds = GetDataSet();
  if (!ds) return false;
  ds->GotoBookmark(GetSelectedBookmark(AIndex));
  return true;
}

// The dataset itself is moved to each record and the row is taken from the focus that follows it.
// The cursor is not put back afterwards, and a record without a focused row is passed as a
// negative row with empty row info.
void TcxDBDataController::ForEachRowOfDataSet(bool ASelectedOnly, const TcxForEachRowProc& AProc) {
  TDataSet* ds = GetDataSet();
  if (!ds) return;
  auto visit = [&] {
    const Integer row = GetFocusedRowIndex();
    AProc(row, row >= 0 ? GetRowInfo(row) : TcxRowInfo());
  };
  if (ASelectedOnly && IsSingleSelect()) {
    visit();
  } else if (ASelectedOnly) {
    for (Integer i = 0; i < DBSelection()->BookmarkCount(); ++i) {
      ds->GotoBookmark(DBSelection()->Bookmarks(i));
      visit();
    }
  } else {
    ds->First();
    while (!ds->Eof()) {
      visit();
      ds->Next();
    }
  }
}

Variant TcxDBDataController::GetSelectionKey(Integer ARow) {
  // Row numbers shift as the window moves over the dataset, so in grid mode a selected row is
  // remembered by its bookmark. Negative rows have none and go to the base class.
  if (IsGridMode() && ARow >= 0) return Variant(DBSelection()->RowBookmark(ARow));
  return TcxCustomDataController::GetSelectionKey(ARow);
}
