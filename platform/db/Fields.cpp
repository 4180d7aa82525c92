// The field family: typed access to the active record's values, texts for
// display and editing, validation and change notification.
#include <cmath>
#include <unordered_map>
#include "DB.h"
#include "DBUtil.h"
#include "DateUtils.h"
#include "Streams.h"
#include "SysUtils.h"

// Converts between the TDBValue variants a dataset holds for its records and the typed values,
// texts and Variants that callers use. A typed setter checks and converts its input, then hands it
// to SetData, which applies the state and read-only rules, runs OnValidate and stores the result
// in the dataset. The getters of the concrete classes go the other way through ValuePtr and give
// zero, false or empty text for null. Field and dataset refer to each other, so attaching goes
// through SetDataSet while the datasets are closed. Lookup fields take their value from a second
// dataset, and setting one writes the key fields instead. At the end, field definitions are turned
// into field objects of the matching class.
TOVANI_IMPLEMENT_CLASS(TField, TComponent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TStringField, TField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TWideStringField, TStringField)
TOVANI_IMPLEMENT_CLASS(TNumericField, TField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TIntegerField, TNumericField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TSmallintField, TIntegerField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TWordField, TIntegerField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TAutoIncField, TIntegerField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TLargeintField, TIntegerField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TFloatField, TNumericField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TCurrencyField, TFloatField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TBCDField, TNumericField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TBooleanField, TField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDateTimeField, TField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDateField, TDateTimeField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TTimeField, TDateTimeField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TBlobField, TField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TMemoField, TBlobField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TWideMemoField, TMemoField)
TOVANI_IMPLEMENT_CLASS_FACTORY(TGraphicField, TBlobField)

namespace {
// Format fills the placeholders in order, so the argument lists at the calls must follow the
// wording of these texts.
const char* const SFieldAccessError = "Cannot access field '%s' as type %s";
const char* const SNotEditing = "Dataset not in edit or insert mode";
const char* const SFieldReadOnly = "Field '%s' cannot be modified";
const char* const SFieldRequired = "Field '%s' must have a value";
// Takes the value first, then the field, then the lower and upper limit, which is the order the
// CheckRange methods pass them in.
const char* const SFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
const char* const SNotBound = "Field '%s' is not bound to a dataset";
const char* const SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
const char* const SFieldIndexError = "Field index out of range";
// Takes the field, the stored text and the kind of value, in that order.
const char* const SInvalidStoredValue = "字段\"%s\"保存的值\"%s\"不是有效的%s";

// A value read from the file that is no value of the field's kind (`kind`:
// 日期, 金额) is computed with: the error names the record it belongs to,
// the field and what is stored, so that the user can find and mend it.
[[noreturn]] void InvalidStoredValueError(const TField* f, const String& stored, const char* kind) {
  // A field without a dataset can still report: the record part stays empty and the field is named
  // by DisplayName alone.
  const String record = f->DataSet() ? f->DataSet()->DescribeRecord(f) : String();
  const String field = f->DataSet() ? f->DataSet()->DescribeField(f) : f->DisplayName();
  // The separator is added only when there is a record description, so the message never starts
  // with a bare colon.
  DatabaseError((record.empty() ? String() : record + "：") + Format(SInvalidStoredValue, {field, stored, String(kind)}));
}
}  // namespace

// Both ColumnRefusal and InvalidStoredValueError name a field through this, so a change here shows
// in both messages.
String TDataSet::DescribeField(const TField* field) const { return field->DisplayName(); }

// SetData raises this text for a field marked FUnwritable, except while a search key is being
// entered.
String TDataSet::ColumnRefusal(const TField* field) const {
  return "字段\"" + DescribeField(field) + "\"不能修改：这个数据集不写入它";
}

// ---------------------------------------------------------------------------
// TField

TField::TField(TComponent* owner) : TComponent(owner) {}

// Takes the field out of its dataset's list so that no dangling pointer stays there. The list
// change is announced only for an active dataset that is not in the middle of opening.
TField::~TField() {
  if (FDataSet) {
    auto& list = FDataSet->FFields.FList;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
    if (!FDataSet->FInOpen && FDataSet->Active()) FDataSet->DataEvent(deFieldListChange, 0);
  }
}

// The list of the dataset and FDataSet of the field must agree: a field stands once in the list of
// the dataset it points to. Passing null detaches the field; attaching puts it at the end of the
// list.
void TField::SetDataSet(TDataSet* ds) {
  if (ds == FDataSet) return;
  // Both datasets are checked before anything is changed, so a refusal by either leaves the field
  // where it was.
  if (FDataSet) FDataSet->CheckInactive();
  if (ds) ds->CheckInactive();
  if (FDataSet) {
    auto& list = FDataSet->FFields.FList;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
    // The old dataset is told after the field has left its list but before FDataSet changes, so
    // during this event the field still points to the old dataset.
    FDataSet->DataEvent(deFieldListChange, 0);
  }
  FDataSet = ds;
  if (ds) {
    ds->FFields.FList.push_back(this);
    ds->DataEvent(deFieldListChange, 0);
  }
}

TComponent* TField::GetParentComponent() const { return FDataSet; }

// A parent that is not a dataset, or is null, is ignored and the field stays attached where it is.
void TField::SetParentComponent(TComponent* parent) {
  if (auto* ds = dynamic_cast<TDataSet*>(parent)) SetDataSet(ds);
}

// The free notification lets Notification drop the pointer when the lookup dataset is destroyed.
// It has to be withdrawn from the old dataset before the pointer is overwritten. The cached list
// goes too, since its values came from the old dataset.
void TField::SetLookupDataSet(TDataSet* v) {
  if (v == FLookupDataSet) return;
  if (FLookupDataSet) FLookupDataSet->RemoveFreeNotification(this);
  FLookupDataSet = v;
  FLookupList.reset();
  if (v) v->FreeNotification(this);
}

// ---------------------------------------------------------------------------
// Lookup cache.

namespace {
// The text identifying a key: the key values' texts, each with its length
// so that no pair of different keys can give the same text.
String LookupKeyText(const Variant& key) {
  // The keys ("1", "23") give "1:1;2:23;" and ("12", "3") give "2:12;1:3;", which plain joining
  // would have made equal. As texts are compared, the number 5 and the text "5" count as the same
  // key.
  String s;
  Integer n = VarElementCount(key);
  for (Integer i = 0; i < n; ++i) {
    String t = VarToStr(VarElement(key, i));
    s += IntToStr(Int64(t.size())) + ":" + t + ";";
  }
  return s;
}
}  // namespace

struct TLookupList::Impl {
  std::unordered_map<String, Variant> Map;
};

TLookupList::TLookupList() : FImpl(std::make_unique<Impl>()) {}
TLookupList::~TLookupList() = default;
// emplace leaves an existing entry alone, so adding a key a second time keeps the first value.
// RefreshLookupList relies on this.
void TLookupList::Add(const Variant& key, const Variant& value) { FImpl->Map.emplace(LookupKeyText(key), value); }
void TLookupList::Clear() { FImpl->Map.clear(); }
Integer TLookupList::Count() const { return Integer(FImpl->Map.size()); }
// A null key matches nothing, and a missing key gives Null as well, so a caller cannot tell the
// two cases apart.
Variant TLookupList::ValueOfKey(const Variant& key) const {
  if (VarIsNullOrEmpty(key)) return Variant::Null();
  auto it = FImpl->Map.find(LookupKeyText(key));
  return it == FImpl->Map.end() ? Variant::Null() : it->second;
}

// Switching the cache off frees the list; switching it on builds nothing yet, as LookupValue does
// that on first use.
void TField::SetLookupCache(bool v) {
  FLookupCache = v;
  if (!v) FLookupList.reset();
}

// Builds the key-to-value map from the records in the lookup dataset's current view. If the
// dataset is closed or the field names are missing, the list is dropped rather than left empty, so
// LookupValue tries again on its next call.
void TField::RefreshLookupList() {
  TDataSet* src = FLookupDataSet;
  if (!src || !src->Active() || FLookupKeyFields.empty() || FLookupResultField.empty()) {
    FLookupList.reset();
    return;
  }
  std::vector<TField*> keys = src->GetFieldList(FLookupKeyFields);
  TField* result = src->FieldByName(FLookupResultField);
  auto list = std::make_unique<TLookupList>();
  // The first record of a key wins, as a search would find it.
  for (Integer i = 0; i < src->ViewCount(); ++i) {
    const TRecordData* rec = src->ViewRecord(i);
    std::vector<Variant> kv;
    bool hasNull = false;
    for (TField* k : keys) {
      // The value is read from the given record, not from the active one, so it must go through
      // RecordFieldValue and not through the typed getters of k.
      TDBValue v = src->RecordFieldValue(rec, k);
      if (DBValueIsNull(v)) { hasNull = true; break; }
      kv.push_back(DBValueToVariant(v, k->DataType()));
    }
    // A record with a null in any part of its key cannot be looked up, so it gets no entry.
    if (hasNull) continue;
    // A single key is stored as a plain value and several as an array. LookupValue forms its key
    // in the same way, and the two must stay alike or no key would match.
    list->Add(kv.size() == 1 ? kv[0] : VarArrayFromList(kv),
              DBValueToVariant(src->RecordFieldValue(rec, result), result->DataType()));
  }
  // The old list is replaced only once the new one is complete, so an exception on the way leaves
  // the previous cache in place.
  FLookupList = std::move(list);
}

// Finds the result for the given key values and converts it to the storage kind of this field. A
// missing or closed lookup dataset gives an empty value, not an error.
TDBValue TField::LookupValue(const std::vector<Variant>& keyValues) {
  TDataSet* src = FLookupDataSet;
  if (!src || !src->Active()) return {};
  Variant key = keyValues.size() == 1 ? keyValues[0] : VarArrayFromList(keyValues);
  Variant r;
  if (FLookupCache) {
    // The list is built on first use and then kept. Changes in the lookup dataset show up after
    // RefreshLookupList is called again.
    if (!FLookupList) RefreshLookupList();
    r = FLookupList ? FLookupList->ValueOfKey(key) : Variant::Null();
  } else {
    r = src->Lookup(FLookupKeyFields, key, FLookupResultField);
  }
  return VariantToDBValue(r, StorageKindOf(FDataType));
}

void TField::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  // Without this the field would keep a pointer to a destroyed dataset and use it on the next
  // lookup.
  if (op == opRemove && c == FLookupDataSet) { FLookupDataSet = nullptr; FLookupList.reset(); }
}

// The dataset must be closed, as for the kind and the size, because an open dataset is already
// working with the field as it was defined.
void TField::SetFieldName(const String& v) {
  if (FDataSet) FDataSet->CheckInactive();
  FFieldName = v;
}

// Tells an open dataset that the look of a field has changed; a closed one is not told. Pass true
// when the arrangement of columns is affected, as with label, width, order or visibility, and
// false for formats, alignment and the read-only flag.
void TField::PropertyChanged(bool layoutAffected) {
  if (FDataSet && FDataSet->Active())
    FDataSet->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange, 0);
}

void TField::SetDisplayLabel(const String& v) {
  // A label equal to the field name is stored as empty, that is, as no label of its own.
  FDisplayLabel = v == FFieldName ? String() : v;
  PropertyChanged(true);
}

// A width of zero or less means "not set" and gives the default of the field class.
Integer TField::DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : DefaultDisplayWidth(); }
void TField::SetDisplayWidth(Integer v) {
  FDisplayWidth = v;
  PropertyChanged(true);
}
void TField::SetFieldKind(TFieldKind v) {
  if (FDataSet) FDataSet->CheckInactive();
  FFieldKind = v;
}
Integer TField::Index() const { return FDataSet ? FDataSet->FFields.IndexOf(this) : -1; }
// Moves the field so that v is its final position. With fields A, B, C, moving A to 2 first leaves
// B, C and then inserts at the end, giving B, C, A. An index outside the list raises an error
// before anything moves.
void TField::SetIndex(Integer v) {
  if (!FDataSet) return;
  auto& list = FDataSet->FFields.FList;
  if (v < 0 || v >= Integer(list.size())) DatabaseError(SFieldIndexError, FDataSet);
  auto it = std::find(list.begin(), list.end(), this);
  // The search result is used without a test because an attached field is always in the list of
  // its dataset; SetDataSet keeps it so.
  list.erase(it);
  list.insert(list.begin() + v, this);
  PropertyChanged(true);
}
void TField::SetSize(Integer v) {
  if (FDataSet) FDataSet->CheckInactive();
  FSize = v;
}
void TField::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  PropertyChanged(true);
}
void TField::SetReadOnly(bool v) {
  if (v == FReadOnly) return;
  FReadOnly = v;
  PropertyChanged(false);
}
void TField::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  PropertyChanged(false);
}

// Calculated fields are never open to the user, lookup fields are because setting one writes its
// key fields. In dsSetKey the value belongs to a search and not to a record, so neither
// FUnwritable nor the dataset's own CanModify is asked.
bool TField::CanModify() const {
  if (FReadOnly || !FDataSet) return false;
  if (FFieldKind != fkData && FFieldKind != fkLookup) return false;
  if (FDataSet->State() == dsSetKey) return true;
  if (FUnwritable) return false;
  return FDataSet->CanModify();
}

// Has to raise: getters such as AsInteger call it as their last statement and have no value to
// return.
void TField::AccessError(const char* typeName) const {
  DatabaseError(Format(SFieldAccessError, {DisplayName(), typeName}));
}

// While OnValidate runs, reading the field gives the proposed value instead of the stored one,
// which is how the handler can judge it through the ordinary getters. Returns null for a field
// without a dataset, so callers must test the pointer.
const TDBValue* TField::OtherValuePtr() const {
  if (!FDataSet) return nullptr;
  if (FValidating) return &FValidatingValue;
  return FDataSet->ReadFieldValue(this);
}

// Index 4 of TDBValue is the String alternative; 1 is Int64, 2 double and 3 bool. For a field
// whose storage kind is neither Text nor None, a String can only be the raw text of something that
// could not be read as a value. The pointer leads into the stored value and must not be kept past
// a change of it.
const String* TField::StoredInvalidValue() const {
  const TDBValue* v = ValuePtr();
  if (!v || v->index() != 4) return nullptr;
  const TStorageKind kind = StorageKindOf(FDataType);
  return kind == TStorageKind::Text || kind == TStorageKind::None ? nullptr : std::get_if<String>(v);
}

// Gives a copy, so the result stays usable after the record changes. No value at all gives an
// empty TDBValue.
TDBValue TField::GetData() const {
  const TDBValue* p = ValuePtr();
  return p ? *p : TDBValue{};
}

bool TField::IsNull() const {
  const TDBValue* p = ValuePtr();
  return !p || DBValueIsNull(*p);
}

// Copies the value so that the work is done in one place, the overload that moves.
void TField::SetData(const TDBValue& v) { SetData(TDBValue(v)); }

// The one way into the record for the setters here. Apart from the short path, the order is:
// calculated states, edit state, read-only, unwritable, OnValidate, store, notify. The value is
// stored after the checks, so a refusal leaves the record unchanged.
void TField::SetData(TDBValue&& v) {
  TDataSet* ds = FDataSet;
  // The common case first: a data field of a record being edited or
  // inserted, with no handler to run, no calculated field to work out and
  // nothing that shows or follows the dataset, is stored as it is (what
  // the steps below come to in that case).
  if (ds && FFieldKind == fkData && (ds->FState == dsEdit || ds->FState == dsInsert) && !FReadOnly && !FUnwritable &&
      !OnValidate && !OnChange && ds->FDataSources.empty() && ds->FDisableCount == 0 &&
      (ds->FCalcFieldCount == 0 || !ds->FAutoCalcFields) && size_t(FOffset) < ds->FEditValues.size()) {
    // The size test above also covers a field without a place in the record: a negative FOffset
    // becomes a huge size_t, fails the test and takes the long way.
    MoveDBValue(ds->FEditValues[size_t(FOffset)], std::move(v));
    // WriteFieldValue and DataEvent are skipped here, so the flags are set by hand. An effect
    // added to either of them for a plain edit must be added here as well.
    ds->FMoveEvent = false;
    ds->FModified = true;
    return;
  }
  if (!ds) DatabaseError(Format(SNotBound, {DisplayName()}));
  TDataSetState st = ds->State();
  if (st == dsCalcFields || st == dsInternalCalc) {
    // Calculated values are stored without notifications.
    if (FFieldKind == fkCalculated || FFieldKind == fkLookup || FFieldKind == fkInternalCalc)
      ds->WriteFieldValue(this, std::move(v));
    // While fields are being calculated, writing to an ordinary data field is silently ignored,
    // not reported.
    return;
  }
  if (!IsEditMode(st)) DatabaseError(SNotEditing, ds);
  // Entering a search key does not change the record, so in dsSetKey a read-only or unwritable
  // field accepts a value.
  if (FReadOnly && st != dsSetKey) DatabaseError(Format(SFieldReadOnly, {DisplayName()}), ds);
  if (FUnwritable && st != dsSetKey) throw EDatabaseError(ds->ColumnRefusal(this));
  if (FFieldKind == fkData && OnValidate) {
    // OnValidate sees the new value; raising rejects it.
    FValidating = true;
    // A copy, because v itself is still needed for the store after the handler returns.
    FValidatingValue = v;
    try {
      OnValidate(this);
    } catch (...) {
      // The flag must be cleared before the exception leaves; otherwise the field would go on
      // showing the rejected value in place of the stored one.
      FValidating = false;
      FValidatingValue = {};
      throw;
    }
    FValidating = false;
    FValidatingValue = {};
  }
  ds->WriteFieldValue(this, std::move(v));
  // Sent after the store, so that whoever receives it reads the new value. The field itself
  // travels as the number.
  ds->DataEvent(deFieldChange, reinterpret_cast<NativeInt>(this));
}

void TField::CheckRequired() const {
  if (FRequired && IsNull()) DatabaseError(Format(SFieldRequired, {DisplayName()}), FDataSet);
}

// Storing an empty value means null. It goes through SetData, so clearing is subject to the same
// checks and events as any other change.
void TField::Clear() { SetData(TDBValue{}); }

// The base versions of the text accessors go through Variant, which suits any field type. The
// typed ones below raise an error until a class overrides them; a class that handles only
// AsInteger and AsFloat gets AsLargeInt and AsCurrency from them.
String TField::AsString() const { return VarToStr(AsVariant()); }
void TField::SetAsString(const String& v) { SetAsVariant(Variant(v)); }
Integer TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(Integer) { AccessError("Integer"); }
Int64 TField::AsLargeInt() const { return AsInteger(); }
void TField::SetAsLargeInt(Int64 v) {
  // The base class can pass on only 32 bits, so 3000000000 is refused here instead of being cut.
  // Classes that store 64 bits override this.
  if (v < INT32_MIN || v > INT32_MAX) AccessError("Largeint");
  SetAsInteger(Integer(v));
}
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
Currency TField::AsCurrency() const { return Currency(AsFloat()); }
void TField::SetAsCurrency(Currency v) { SetAsFloat(v.ToDouble()); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }

Variant TField::AsVariant() const {
  const TDBValue* p = ValuePtr();
  return p ? DBValueToVariant(*p, FDataType) : Variant::Null();
}

void TField::SetAsVariant(const Variant& v) {
  // During dsCalcFields the dataset itself fills in the lookup value, so the assignment must then
  // reach SetData and not the key fields.
  if (FFieldKind == fkLookup && FDataSet && FDataSet->State() != dsCalcFields && FLookupDataSet) {
    // Choosing a lookup value writes the key of the looked-up record.
    Variant key = (v.IsNull() || v.IsEmpty()) ? Variant::Null()
                                             : FLookupDataSet->Lookup(FLookupResultField, v, FLookupKeyFields);
    // The search runs backwards, from the result field to the key fields. A null value gives a
    // null key, and the displayed value follows from the key rather than being stored here.
    FDataSet->SetFieldValues(FKeyFields, key);
    return;
  }
  if (v.IsNull() || v.IsEmpty()) { Clear(); return; }
  SetData(ValueFromVariant(v));
}

// Derived classes override this to check ranges, because SetAsVariant passes the result straight
// to SetData and never calls the typed setters.
TDBValue TField::ValueFromVariant(const Variant& v) const {
  return VariantToDBValue(v, StorageKindOf(FDataType));
}

String TField::FormatText(bool) const { return AsString(); }

// A handler replaces the standard text completely and is called for null values too. Without one,
// NullText serves null, so FormatText can count on a value being there.
String TField::GetText(bool displayText) const {
  String t;
  if (OnGetText) {
    OnGetText(const_cast<TField*>(this), t, displayText);
    return t;
  }
  return IsNull() ? NullText(displayText) : FormatText(displayText);
}

String TField::Text() const { return GetText(false); }

String TField::DisplayText() const { return GetText(true); }

// With a handler set, nothing is stored here; the handler has to assign the value itself.
void TField::SetText(const String& v) {
  if (OnSetText) OnSetText(this, v);
  else SetTextValue(v);
}

// Control characters such as 13 are refused; the tab, 9, is the exception.
bool TField::IsValidChar(char32_t ch) const { return ch >= 32 || ch == 9; }

void TField::FocusControl() {
  if (!FDataSet || !FDataSet->Active()) return;
  TField* f = this;
  // Passes the address of a local pointer, unlike deFieldChange, which passes the field itself.
  // The address is valid only during the call.
  FDataSet->DataEvent(deFocusControl, reinterpret_cast<NativeInt>(&f));
}

// ---------------------------------------------------------------------------
// TFields

TField* TFields::FindField(const String& name) const {
  // Case is ignored in both comparisons, and the first match in list order wins.
  for (TField* f : FList)
    if (SameText(f->FFieldName, name) || AnsiSameText(f->FFieldName, name)) return f;
  return nullptr;
}

// For callers that cannot go on without the field: an unknown name raises an error, where
// FindField returns null.
TField* TFields::FieldByName(const String& name) const {
  TField* f = FindField(name);
  if (!f) DatabaseErrorFmtField("Field '%s' not found", name, FDataSet);
  return f;
}

TField* TFields::FieldByNumber(Integer fieldNo) const {
  for (TField* f : FList)
    if (f->FFieldNo == fieldNo) return f;
  return nullptr;
}

Integer TFields::IndexOf(const TField* f) const {
  for (size_t i = 0; i < FList.size(); ++i)
    if (FList[i] == f) return Integer(i);
  return -1;
}

// ---------------------------------------------------------------------------
// String fields

TStringField::TStringField(TComponent* owner) : TField(owner) {
  SetDataType(ftString);
  // Twenty is the size until one is set; TFieldDef::CreateField overrides it when the definition
  // has a size.
  SetSize(20);
}

String TStringField::AsString() const {
  const TDBValue* v = ValuePtr();
  return v && v->index() == 4 ? *std::get_if<String>(v) : String();
}
// Null reads as 0, but a text that is present must be a number once trimmed, as it goes to the
// conversion even when it is blank.
Integer TStringField::AsInteger() const { return IsNull() ? 0 : StrToInt(Trim(AsString())); }
double TStringField::AsFloat() const { return IsNull() ? 0 : StrToFloat(Trim(AsString())); }
bool TStringField::AsBoolean() const {
  // Only the first letter counts, in either case: "yes" and "True" are true, while "1", an empty
  // text and null are false.
  String s = UpperCase(Trim(AsString()));
  return !s.empty() && (s[0] == 'T' || s[0] == 'Y');
}
TDateTime TStringField::AsDateTime() const { return IsNull() ? 0 : StrToDateTime(AsString()); }
// A text is stored as it is: no round trip through a Variant (lookup
// fields still go through SetAsVariant to find their key).
void TStringField::SetAsString(const String& v) {
  // Must call the base version, which goes to SetAsVariant; SetData would bypass the search for
  // the key.
  if (FieldKind() == fkLookup) {
    TField::SetAsString(v);
    return;
  }
  SetData(TDBValue(v));
}
void TStringField::SetAsInteger(Integer v) { SetAsString(IntToStr(v)); }
void TStringField::SetAsFloat(double v) { SetAsString(FloatToStr(v)); }
void TStringField::SetAsBoolean(bool v) { SetAsString(v ? "T" : "F"); }

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) { SetDataType(ftWideString); }

// ---------------------------------------------------------------------------
// Numeric fields

TNumericField::TNumericField(TComponent* owner) : TField(owner) { SetAlignment(taRightJustify); }

void TNumericField::SetDisplayFormat(const String& v) {
  if (v == FDisplayFormat) return;
  FDisplayFormat = v;
  PropertyChanged(false);
}
void TNumericField::SetEditFormat(const String& v) {
  if (v == FEditFormat) return;
  FEditFormat = v;
  PropertyChanged(false);
}

// Decides which characters may be typed, not whether the whole text is a number. Float fields also
// take the decimal separator and an exponent, BCD fields the separator alone, and integer fields
// neither.
bool TNumericField::IsValidChar(char32_t ch) const {
  if ((ch >= '0' && ch <= '9') || ch == '+' || ch == '-') return true;
  switch (DataType()) {
    case ftFloat: case ftCurrency:
      return ch == char32_t(FormatSettings().DecimalSeparator) || ch == 'E' || ch == 'e';
    case ftBCD: case ftFMTBcd:
      return ch == char32_t(FormatSettings().DecimalSeparator);
    default:
      return false;
  }
}

TIntegerField::TIntegerField(TComponent* owner) : TNumericField(owner) { SetDataType(ftInteger); }

// Uses the limits of the type until FMinValue or FMaxValue is nonzero; then that pair replaces
// them. With 0 and 100 set, -1 and 101 are refused; with 0 and 0, the type decides.
void TIntegerField::CheckRange(Int64 v) const {
  Int64 lo = FTypeMin, hi = FTypeMax;
  if (FMinValue != 0 || FMaxValue != 0) { lo = FMinValue; hi = FMaxValue; }
  if (v < lo || v > hi)
    DatabaseError(Format(SFieldRangeError, {IntToStr(v), DisplayName(), IntToStr(lo), IntToStr(hi)}));
}

String TIntegerField::AsString() const { return IsNull() ? String() : IntToStr(AsLargeInt()); }
void TIntegerField::SetAsString(const String& v) {
  String t = Trim(v);
  // Blank text stores null, not 0.
  if (t.empty()) { Clear(); return; }
  SetAsLargeInt(StrToInt64(t));
}
Integer TIntegerField::AsInteger() const { return Integer(AsLargeInt()); }
void TIntegerField::SetAsInteger(Integer v) { SetAsLargeInt(v); }
// The integer classes all read through here. Null gives 0, so IsNull is needed to tell it from a
// stored zero.
Int64 TIntegerField::AsLargeInt() const {
  const TDBValue* v = ValuePtr();
  return v && v->index() == 1 ? std::get<Int64>(*v) : 0;
}
void TIntegerField::SetAsLargeInt(Int64 v) {
  CheckRange(v);
  SetData(v);
}
double TIntegerField::AsFloat() const { return double(AsLargeInt()); }
void TIntegerField::SetAsFloat(double v) {
  // Rounds to the nearest integer and, in the default rounding mode, halves to the even one: 2.5
  // gives 2 and 3.5 gives 4.
  double r = std::nearbyint(v);
  // Written as a negated test so that NaN, which fails both comparisons, is refused before the
  // cast. The field's own limits are checked afterwards in SetAsLargeInt.
  if (!(r >= double(FTypeMin) && r <= double(FTypeMax)))
    DatabaseError(Format(SFieldRangeError, {FloatToStr(v), DisplayName(), IntToStr(FTypeMin), IntToStr(FTypeMax)}));
  SetAsLargeInt(Int64(r));
}
bool TIntegerField::AsBoolean() const { return AsLargeInt() != 0; }
void TIntegerField::SetAsBoolean(bool v) { SetAsLargeInt(v ? 1 : 0); }

// SetAsVariant does not pass through SetAsLargeInt, so the range has to be checked here too.
TDBValue TIntegerField::ValueFromVariant(const Variant& v) const {
  Int64 i = v.AsInt64();
  CheckRange(i);
  return i;
}

String TIntegerField::FormatText(bool displayText) const {
  const String& fmt = displayText ? DisplayFormat() : EditFormat();
  return FormatInt(fmt, AsLargeInt());
}

// The type limits must be set after the TIntegerField constructor has run. They are what makes
// CheckRange refuse 40000 for a Smallint, while a Word takes it and refuses -1.
TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftSmallint);
  FTypeMin = INT16_MIN;
  FTypeMax = INT16_MAX;
}
TWordField::TWordField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftWord);
  FTypeMin = 0;
  FTypeMax = UINT16_MAX;
}
TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) { SetDataType(ftAutoInc); }
TLargeintField::TLargeintField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftLargeint);
  FTypeMin = INT64_MIN;
  FTypeMax = INT64_MAX;
}

// Float fields

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) { SetDataType(ftFloat); }

void TFloatField::SetCurrency(bool v) {
  if (v == FCurrency) return;
  FCurrency = v;
  PropertyChanged(false);
}
// Values outside 2 to 15 are brought to the nearer limit without an error, so 20 becomes 15.
// FormatText uses the result as the number of digits.
void TFloatField::SetPrecision(Integer v) {
  if (v < 2) v = 2;
  if (v > 15) v = 15;
  FPrecision = v;
  PropertyChanged(false);
}
double TFloatField::AsFloat() const {
  const TDBValue* v = ValuePtr();
  return v && v->index() == 2 ? std::get<double>(*v) : 0.0;
}
// As with integers, 0 and 0 mean no limits, and one nonzero limit brings both into force.
void TFloatField::CheckRange(double v) const {
  if ((FMinValue != 0 || FMaxValue != 0) && (v < FMinValue || v > FMaxValue))
    DatabaseError(Format(SFieldRangeError, {FloatToStr(v), DisplayName(), FloatToStr(FMinValue), FloatToStr(FMaxValue)}));
}
void TFloatField::SetAsFloat(double v) {
  // Comes before CheckRange because NaN would pass there: neither v < min nor v > max is true for
  // it.
  if (!std::isfinite(v)) DatabaseError(Format("'%s' is not a valid floating point value", {FloatToStr(v)}));
  CheckRange(v);
  SetData(v);
}
String TFloatField::AsString() const { return IsNull() ? String() : FloatToStr(AsFloat()); }
void TFloatField::SetAsString(const String& v) {
  String t = Trim(v);
  if (t.empty()) { Clear(); return; }
  SetAsFloat(StrToFloat(t));
}
Integer TFloatField::AsInteger() const {
  double r = std::nearbyint(AsFloat());
  // Tested after rounding and before the cast, because casting a double that does not fit an
  // Integer is undefined.
  if (r < INT32_MIN || r > INT32_MAX) AccessError("Integer");
  return Integer(r);
}
void TFloatField::SetAsInteger(Integer v) { SetAsFloat(v); }
Int64 TFloatField::AsLargeInt() const { return Int64(std::nearbyint(AsFloat())); }
void TFloatField::SetAsLargeInt(Int64 v) { SetAsFloat(double(v)); }
::Currency TFloatField::AsCurrency() const { return ::Currency(AsFloat()); }
void TFloatField::SetAsCurrency(::Currency v) { SetAsFloat(v.ToDouble()); }
// Repeats the checks of SetAsFloat, since a value assigned as a Variant does not go through it.
TDBValue TFloatField::ValueFromVariant(const Variant& v) const {
  double d = v.AsDouble();
  if (!std::isfinite(d)) DatabaseError(Format("'%s' is not a valid floating point value", {VarToStr(v)}));
  CheckRange(d);
  return d;
}

// A format set on the field comes first, then the currency style, then the general one. The
// currency symbol belongs to the display text; for editing, plain fixed decimals are used.
String TFloatField::FormatText(bool displayText) const {
  double v = AsFloat();
  const String& fmt = displayText ? DisplayFormat() : EditFormat();
  if (!fmt.empty()) return FormatFloat(fmt, v);
  if (FCurrency) {
    if (displayText) return FloatToStrF(v, ffCurrency, FPrecision, FormatSettings().CurrencyDecimals);
    return FloatToStrF(v, ffFixed, FPrecision, FormatSettings().CurrencyDecimals);
  }
  return FloatToStrF(v, ffGeneral, FPrecision, 0);
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
  SetDataType(ftCurrency);
  FCurrency = true;
}

// BCD fields: the value is a ::Currency (four decimals, exact).

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftBCD);
  SetSize(4);
}
void TBCDField::SetCurrency(bool v) {
  if (v == FCurrency) return;
  FCurrency = v;
  PropertyChanged(false);
}
::Currency TBCDField::AsCurrency() const {
  const TDBValue* v = ValuePtr();
  if (!v) return ::Currency();
  // The stored form is the scaled integer, so 12.34 is kept as 123400 and no binary rounding comes
  // in. It shares the Int64 alternative with the integer fields.
  if (const Int64* raw = std::get_if<Int64>(v)) return ::Currency::FromRaw(*raw);
  // A stored text that is no amount raises an error here, because returning zero would let it slip
  // into sums. Null does give zero.
  if (const String* bad = StoredInvalidValue()) InvalidStoredValueError(this, *bad, "金额");
  return ::Currency();
}
void TBCDField::CheckRange(::Currency v) const {
  if ((FMinValue != ::Currency() || FMaxValue != ::Currency()) && (v < FMinValue || v > FMaxValue))
    DatabaseError(Format(SFieldRangeError, {CurrToStr(v), DisplayName(), CurrToStr(FMinValue), CurrToStr(FMaxValue)}));
}
void TBCDField::SetAsCurrency(::Currency v) {
  // The check comes first, so an amount outside the limits never reaches the record.
  CheckRange(v);
  SetData(v.Raw());
}
double TBCDField::AsFloat() const { return AsCurrency().ToDouble(); }
void TBCDField::SetAsFloat(double v) {
  if (!std::isfinite(v)) DatabaseError(Format("'%s' is not a valid floating point value", {FloatToStr(v)}));
  SetAsCurrency(::Currency(v));
}
String TBCDField::AsString() const {
  if (IsNull()) return String();
  // Text accessors show a marker for an unreadable amount instead of raising, so that a record
  // containing one can still be displayed. The test must precede AsCurrency, which would raise.
  if (StoredInvalidValue()) return SInvalidAmountText;
  return CurrToStr(AsCurrency());
}
void TBCDField::SetAsString(const String& v) {
  String t = Trim(v);
  if (t.empty()) { Clear(); return; }
  SetAsCurrency(StrToCurr(t));
}
Integer TBCDField::AsInteger() const {
  Int64 i = AsCurrency().ToInt64();
  if (i < INT32_MIN || i > INT32_MAX) AccessError("Integer");
  return Integer(i);
}
void TBCDField::SetAsInteger(Integer v) { SetAsCurrency(::Currency(v)); }
Int64 TBCDField::AsLargeInt() const { return AsCurrency().ToInt64(); }
void TBCDField::SetAsLargeInt(Int64 v) { SetAsCurrency(::Currency(v)); }
// Works on the raw scaled integer throughout, with no detour through double, and checks the range
// because SetAsCurrency is bypassed.
TDBValue TBCDField::ValueFromVariant(const Variant& v) const {
  Int64 raw = v.AsCurrencyRaw();
  CheckRange(::Currency::FromRaw(raw));
  return raw;
}

String TBCDField::FormatText(bool displayText) const {
  if (StoredInvalidValue()) return SInvalidAmountText;
  ::Currency c = AsCurrency();
  const String& fmt = displayText ? DisplayFormat() : EditFormat();
  if (!fmt.empty()) return FormatCurr(fmt, c);
  if (FCurrency) {
    // The symbol appears in the display text only; the editing text keeps to digits that can be
    // typed back.
    if (displayText) return CurrToStrF(c, ffCurrency, FormatSettings().CurrencyDecimals);
    return CurrToStrF(c, ffFixed, FormatSettings().CurrencyDecimals);
  }
  return CurrToStr(c);
}

// ---------------------------------------------------------------------------
// Boolean fields

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) { SetDataType(ftBoolean); }

// Splits at the first semicolon: "Yes;No" gives the texts "Yes" and "No". Without a semicolon the
// whole is the true text and the false text is empty.
void TBooleanField::SetDisplayValues(const String& v) {
  FDisplayValues = v;
  size_t p = v.find(';');
  if (p == String::npos) {
    FTrueText = v;
    FFalseText.clear();
  } else {
    FTrueText = v.substr(0, p);
    FFalseText = v.substr(p + 1);
  }
  PropertyChanged(false);
}

Integer TBooleanField::DefaultDisplayWidth() const {
  return Integer(std::max(FTrueText.size(), FFalseText.size()));
}

// Null reads as false; IsNull tells it from a stored false.
bool TBooleanField::AsBoolean() const {
  const TDBValue* v = ValuePtr();
  return v && v->index() == 3 && std::get<bool>(*v);
}
void TBooleanField::SetAsBoolean(bool v) { SetData(v); }
Integer TBooleanField::AsInteger() const { return AsBoolean() ? 1 : 0; }
void TBooleanField::SetAsInteger(Integer v) { SetAsBoolean(v != 0); }
String TBooleanField::AsString() const {
  if (IsNull()) return {};
  return AsBoolean() ? FTrueText : FFalseText;
}
// Needs no null test, unlike AsString, because GetText has already dealt with null.
String TBooleanField::FormatText(bool) const { return AsBoolean() ? FTrueText : FFalseText; }

void TBooleanField::SetAsString(const String& v) {
  if (v.empty()) { Clear(); return; }
  // A leading part of either text is enough, as when typed.
  String u = AnsiUpperCase(v);
  auto starts = [&](const String& full) {
    String f = AnsiUpperCase(full);
    // An empty display text must never match. A typed text longer than the display text does not
    // match either.
    return !f.empty() && f.compare(0, u.size(), u) == 0;
  };
  // The false text is tried first, so it wins when both begin alike: with "Open;Off", typing "o"
  // gives false and "op" gives true.
  if (starts(FFalseText)) SetAsBoolean(false);
  else if (starts(FTrueText)) SetAsBoolean(true);
  else DatabaseError(Format(SInvalidBoolValue, {v, DisplayName()}));
}

TDBValue TBooleanField::ValueFromVariant(const Variant& v) const {
  // Here a text must equal a display text in full apart from case, unlike in SetAsString. Anything
  // else is left to the Variant's own conversion.
  if (v.Kind() == varString || v.Kind() == varOleStr) {
    String s = AnsiUpperCase(VarToStr(v));
    if (!FTrueText.empty() && s == AnsiUpperCase(FTrueText)) return true;
    if (!FFalseText.empty() && s == AnsiUpperCase(FFalseText)) return false;
  }
  return v.AsBoolean();
}

// ---------------------------------------------------------------------------
// Date and time fields

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) { SetDataType(ftDateTime); }
TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) { SetDataType(ftTime); }

// Drops the time: 45000.75 becomes 45000. Truncating towards zero is also right for negative
// dates, where -1.25 is 06:00 on day -1.
TDateTime TDateField::Normalize(TDateTime v) const { return std::trunc(v); }
// Keeps the time alone, as a positive fraction: 45000.75 gives 0.75 and -1.25 gives 0.25.
TDateTime TTimeField::Normalize(TDateTime v) const { return std::fabs(v - std::trunc(v)); }

void TDateTimeField::SetDisplayFormat(const String& v) {
  if (v == FDisplayFormat) return;
  FDisplayFormat = v;
  PropertyChanged(false);
}

// A date read from a file can be no date at all: the dataset then keeps the
// text of what is stored (see StoredInvalidDate). It is shown as invalid
// and computing with it is an error that names the field and the value.
const String* TDateTimeField::StoredInvalidDate() const { return StoredInvalidValue(); }

TDateTime TDateTimeField::AsDateTime() const {
  const TDBValue* v = ValuePtr();
  if (!v) return 0.0;
  if (const double* d = std::get_if<double>(v)) return *d;
  // Raising keeps an unreadable date from being computed with as day zero. Null, however, gives
  // 0.0.
  if (const String* bad = StoredInvalidValue()) InvalidStoredValueError(this, *bad, "日期");
  return 0.0;
}
// The dates a field holds run from 0001-01-01 to 9999-12-31 (negative
// days count back from 1899-12-30): outside them a date has no calendar
// day, no text and no stored form.
TDateTime TDateTimeField::Checked(TDateTime v) const {
  // Below zero the time still counts away from zero, so 18:00 on the earliest day lies 0.75 under
  // its whole number; hence the lower bound one day down, itself excluded. The upper bound admits
  // every time of the last day. The negated form also refuses NaN.
  if (!(v > MinDateTime - 1 && v < std::trunc(MaxDateTime) + 1))
    DatabaseError(Format(SFieldRangeError, {FloatToStr(v), DisplayName(), DateToStr(MinDateTime),
                                            DateToStr(MaxDateTime)}));
  // Normalizing comes after the test, so that a time field cannot hide an impossible date by
  // dropping its day part.
  return Normalize(v);
}

void TDateTimeField::SetAsDateTime(TDateTime v) { SetData(Checked(v)); }
double TDateTimeField::AsFloat() const { return AsDateTime(); }
void TDateTimeField::SetAsFloat(double v) { SetAsDateTime(v); }
// Uses the display form, so a DisplayFormat set on the field also shapes this text.
String TDateTimeField::AsString() const { return IsNull() ? String() : FormatText(true); }

void TDateTimeField::SetAsString(const String& v) {
  String t = Trim(v);
  if (t.empty()) { Clear(); return; }
  // The data type picks the parser, so a date field expects a date alone and a time field a time
  // alone.
  switch (DataType()) {
    case ftDate: SetAsDateTime(StrToDate(t)); break;
    case ftTime: SetAsDateTime(StrToTime(t)); break;
    default: SetAsDateTime(StrToDateTime(t)); break;
  }
}

// Parses text by the field's type, as SetAsString does, and passes both branches through Checked
// because SetAsDateTime is not called on this path.
TDBValue TDateTimeField::ValueFromVariant(const Variant& v) const {
  if (v.Kind() == varString || v.Kind() == varOleStr) {
    String t = Trim(VarToStr(v));
    switch (DataType()) {
      case ftDate: return Checked(StrToDate(t));
      case ftTime: return Checked(StrToTime(t));
      default: return Checked(StrToDateTime(t));
    }
  }
  return Checked(v.AsDateTime());
}

String TDateTimeField::FormatText(bool displayText) const {
  // Must come before AsDateTime, which raises for such a value.
  if (StoredInvalidDate()) return SInvalidDateText;
  TDateTime v = AsDateTime();
  // DisplayFormat is left out of the editing text, which uses the standard form for the type.
  if (displayText && !FDisplayFormat.empty()) return FormatDateTime(FDisplayFormat, v);
  switch (DataType()) {
    case ftDate: return DateToStr(v);
    case ftTime: return TimeToStr(v);
    default: return DateTimeToStr(v);
  }
}

// ---------------------------------------------------------------------------
// BLOB fields: the value is the whole byte string.

TBlobField::TBlobField(TComponent* owner) : TField(owner) { SetDataType(ftBlob); }
TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) { SetDataType(ftMemo); }
TWideMemoField::TWideMemoField(TComponent* owner) : TMemoField(owner) { SetDataType(ftWideMemo); }
TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) { SetDataType(ftGraphic); }

Integer TBlobField::BlobSize() const {
  const TDBValue* v = ValuePtr();
  return v && v->index() == 4 ? Integer(std::get<String>(*v).size()) : 0;
}
String TBlobField::AsString() const {
  const TDBValue* v = ValuePtr();
  return v && v->index() == 4 ? *std::get_if<String>(v) : String();
}
void TBlobField::SetAsString(const String& v) {
  // An empty BLOB is stored as null, as the database keeps it.
  if (v.empty()) Clear();
  else SetData(v);
}

// Reads from the current position to the end, so a stream that was just written has to be rewound
// first. With nothing left to read the field becomes null, through SetAsString.
void TBlobField::LoadFromStream(TStream* stream) {
  Int64 size = stream->Size() - stream->Position();
  if (size < 0) size = 0;
  String data(size_t(size), '\0');
  if (size > 0) stream->ReadBuffer(data.data(), Integer(size));
  SetAsString(data);
}

// Writes at the stream's current position; a null BLOB writes nothing.
void TBlobField::SaveToStream(TStream* stream) const {
  String data = AsString();
  if (!data.empty()) stream->WriteBuffer(data.data(), Integer(data.size()));
}

void TBlobField::LoadFromFile(const String& fileName) {
  // Other processes may read the file meanwhile but not write to it.
  TFileStream fs(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&fs);
}

void TBlobField::SaveToFile(const String& fileName) const {
  // fmCreate replaces an existing file, and a null BLOB therefore leaves an empty one.
  TFileStream fs(fileName, fmCreate);
  SaveToStream(&fs);
}

// Capitals mark a BLOB with content, while NullText gives "(Blob)" for one without.
String TBlobField::FormatText(bool) const { return "(BLOB)"; }
String TBlobField::NullText(bool displayText) const { return displayText ? "(Blob)" : String(); }
// A grid shows the marker, but editing gets the whole text, unlike the plain BLOB, which gives its
// marker in both cases.
String TMemoField::FormatText(bool displayText) const { return displayText ? "(MEMO)" : AsString(); }
String TMemoField::NullText(bool displayText) const { return displayText ? "(Memo)" : String(); }
String TGraphicField::FormatText(bool) const { return "(GRAPHIC)"; }
String TGraphicField::NullText(bool displayText) const { return displayText ? "(Graphic)" : String(); }

// ---------------------------------------------------------------------------

TField* CreateFieldForType(TFieldType t) {
  // Several definition types share a class, and the constructor sets the data type: a definition
  // of ftFixedChar gives a field that reports ftString, and ftFMTBcd one that reports ftBCD.
  switch (t) {
    case ftString: case ftFixedChar: case ftGuid: return new TStringField();
    case ftWideString: case ftFixedWideChar: return new TWideStringField();
    case ftSmallint: return new TSmallintField();
    case ftInteger: return new TIntegerField();
    case ftWord: return new TWordField();
    case ftAutoInc: return new TAutoIncField();
    case ftLargeint: return new TLargeintField();
    case ftFloat: return new TFloatField();
    case ftCurrency: return new TCurrencyField();
    case ftBCD: case ftFMTBcd: return new TBCDField();
    case ftBoolean: return new TBooleanField();
    case ftDate: return new TDateField();
    case ftTime: return new TTimeField();
    case ftDateTime: case ftTimeStamp: return new TDateTimeField();
    case ftMemo: case ftFmtMemo: return new TMemoField();
    case ftWideMemo: return new TWideMemoField();
    case ftGraphic: return new TGraphicField();
    case ftBlob: case ftBytes: case ftVarBytes: case ftTypedBinary: case ftParadoxOle:
    case ftDBaseOle: case ftOraBlob: case ftOraClob:
      return new TBlobField();
    default:
      // Raises for a type without a field class, so callers never receive null.
      DatabaseError("Field type " + FieldTypeName(t) + " is not supported");
  }
}

// The new field is not attached to any dataset; the caller does that with SetDataSet, after the
// name and size have been set freely.
TField* TFieldDef::CreateField() const {
  TField* f = CreateFieldForType(DataType);
  f->SetFieldName(Name);
  // A size of 0 means "not given" and keeps the default from the constructor, such as 20 for
  // strings or 4 for BCD.
  if (Size) f->SetSize(Size);
  f->SetRequired(Required);
  if (ReadOnly) f->SetReadOnly(true);
  if (auto* b = dynamic_cast<TBCDField*>(f)) {
    if (Precision) b->SetPrecision(Precision);
  }
  return f;
}

TFieldDef& TFieldDefs::Add(const String& name, TFieldType type, Integer size, bool required) {
  FItems.push_back(std::make_unique<TFieldDef>(name, type, size, required));
  // Taken after the push, so field numbers start at 1, one more than the index.
  FItems.back()->FieldNo = Integer(FItems.size());
  // The items are held by pointer, so this reference stays valid when later additions make the
  // vector grow.
  return *FItems.back();
}

TFieldDef* TFieldDefs::Find(const String& name) const {
  Integer i = IndexOf(name);
  return i < 0 ? nullptr : FItems[size_t(i)].get();
}

// Ignores case like TFields::FindField. Add does not refuse a name already present, and for such a
// name the first definition is found.
Integer TFieldDefs::IndexOf(const String& name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameText(FItems[i]->Name, name) || AnsiSameText(FItems[i]->Name, name)) return Integer(i);
  return -1;
}
