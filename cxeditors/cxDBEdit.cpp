/*
 * Connects editors to one field of a dataset, in both directions. The link hears dataset events
 * and has its binding read the field into the editor; UpdateData goes the other way, through
 * WriteEditorValue and StoreValue, when the link's modified flag is set. The defaults provider
 * answers what the bound field allows, such as range, length and format, and is given that field
 * in PropertiesChanged. Binding and link share a refresh lock, which keeps a write or a change of
 * source from setting off reads halfway. The text editor and the check box create their binding in
 * their constructors.
 */
#include "cxDBEdit.h"

#include "Controls.h"
#include "DB.h"
#include "DBCtrls.h"
#include "Messages.h"
#include "SysUtils.h"
#include "TypInfo.h"
#include "Variant.h"
#include "cxEditPublish.h"

TOVANI_IMPLEMENT_CLASS(TcxCustomDBEditDefaultValuesProvider, TcxCustomEditDefaultValuesProvider)
TOVANI_IMPLEMENT_CLASS(TcxEditFieldDataLink, TDataLink)
TOVANI_IMPLEMENT_CLASS(TcxDBEditDataBinding, TcxEditDataBinding)
TOVANI_IMPLEMENT_CLASS(TcxDBTextEditDataBinding, TcxDBEditDataBinding)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDBTextEdit, TcxCustomTextEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDBCheckBox, TcxCustomCheckBox)
TOVANI_IMPLEMENT_CLASS(TcxDBFieldDataLink, TcxCustomFieldDataLink)
TOVANI_IMPLEMENT_CLASS(TcxDBDataBinding, TcxCustomDBDataBinding)

namespace {
// Holds a binding's refresh lock for a scope, also when an exception passes.
struct TRefreshGuard {
  TcxDBEditDataBinding* B;
  explicit TRefreshGuard(TcxDBEditDataBinding* AB) : B(AB) { B->BeginRefresh(); }
  ~TRefreshGuard() { B->EndRefresh(); }
};
// Does the same for the editor's click hold, so that a value set by code does not pass for a
// user's click.
struct TClickGuard {
  TcxCustomEdit* E;
  explicit TClickGuard(TcxCustomEdit* AE) : E(AE) { E->HoldClick(true); }
  ~TClickGuard() { E->HoldClick(false); }
};
}  // namespace

// ---------------------------------------------------------------------------
// Defaults from the bound field

TcxCustomDBEditDefaultValuesProvider::TcxCustomDBEditDefaultValuesProvider(TPersistent* AOwner)
    : TcxCustomEditDefaultValuesProvider(AOwner), FFreeNotificator(std::make_unique<TcxFreeNotificator>()) {
  FFreeNotificator->OnComponentFreed = [this](TObject*, TComponent* C) { HandleFreeNotification(C); };
}

// Both setters run while the notificator still exists, so the source and the field are taken off
// its list before it goes.
TcxCustomDBEditDefaultValuesProvider::~TcxCustomDBEditDefaultValuesProvider() {
  SetDataSource(nullptr);
  SetField(nullptr);
}

// The early return keeps a component from being registered twice, and the old source is removed
// before the new one is added. SetField follows the same pattern.
void TcxCustomDBEditDefaultValuesProvider::SetDataSource(TDataSource* Value) {
  if (FDataSource == Value) return;
  if (FDataSource) FFreeNotificator->RemoveSender(FDataSource);
  FDataSource = Value;
  if (FDataSource) FFreeNotificator->AddSender(FDataSource);
}

void TcxCustomDBEditDefaultValuesProvider::SetField(TField* Value) {
  if (FField == Value) return;
  if (FField) FFreeNotificator->RemoveSender(FField);
  FField = Value;
  if (FField) FFreeNotificator->AddSender(FField);
}

// Only the source and the field are ever registered, so a component that is not the source must be
// the field. A third kind of sender would need its own test here.
void TcxCustomDBEditDefaultValuesProvider::HandleFreeNotification(TComponent* AComponent) {
  if (AComponent == FDataSource)
    SetDataSource(nullptr);
  else
    SetField(nullptr);
}

// A field of a closed dataset counts as not ready; most of the defaults below then give a neutral
// answer or that of the base class.
bool TcxCustomDBEditDefaultValuesProvider::IsDataReady() {
  return FField && FField->DataSet() && FField->DataSet()->State() != dsInactive;
}

// With AutoEdit off the editor may not start an edit itself, but it can join one that is already
// under way.
bool TcxCustomDBEditDefaultValuesProvider::CanSetEditMode() {
  if (!FDataSource) return false;
  TDataSetState s = FDataSource->State();
  return FDataSource->AutoEdit() || s == dsEdit || s == dsInsert;
}

TAlignment TcxCustomDBEditDefaultValuesProvider::DefaultAlignment() {
  return IsDataReady() ? FField->Alignment() : TcxCustomEditDefaultValuesProvider::DefaultAlignment();
}

Integer TcxCustomDBEditDefaultValuesProvider::DefaultBlobKind() {
  if (!IsDataReady()) return 0;
  switch (FField->DataType()) {
    case ftMemo:
    case ftFmtMemo:
      return 3;
    case ftGraphic:
      return 2;
    case ftParadoxOle:
    case ftDBaseOle:
      return 4;
    default:
      return 0;
  }
}

// A lookup field may not be modifiable itself while the key fields behind it are, so a lookup gets
// a second test.
bool TcxCustomDBEditDefaultValuesProvider::DefaultCanModify() {
  if (!IsDataReady() || DefaultReadOnly()) return false;
  return FField->CanModify() || (FField->Lookup() && cxCanModifyLookupField(FField));
}

String TcxCustomDBEditDefaultValuesProvider::DefaultDisplayFormat() {
  if (IsDataReady())
    if (auto* f = dynamic_cast<TNumericField*>(FField)) return f->DisplayFormat();
  return "";
}

String TcxCustomDBEditDefaultValuesProvider::DefaultEditFormat() {
  if (IsDataReady())
    if (auto* f = dynamic_cast<TNumericField*>(FField)) return f->EditFormat();
  return "";
}

String TcxCustomDBEditDefaultValuesProvider::DefaultEditMask() { return IsDataReady() ? FField->EditMask() : ""; }

bool TcxCustomDBEditDefaultValuesProvider::DefaultIsFloatValue() {
  if (!IsDataReady()) return false;
  TFieldType t = FField->DataType();
  return t == ftFloat || t == ftCurrency || t == ftBCD;
}

// Only the two string types have a length to pass on; memos give 0 like the other types.
Integer TcxCustomDBEditDefaultValuesProvider::DefaultMaxLength() {
  if (!IsDataReady()) return 0;
  TFieldType t = FField->DataType();
  return t == ftString || t == ftWideString ? FField->Size() : 0;
}

namespace {
// A float field's bound carries only the field's significant digits.
double FloatBoundAtPrecision(double V, Integer APrecision) {
  // Printing and reading back rounds to the precision: 12.3456 with precision 4 becomes "12.35"
  // and then 12.35. This drops binary digits that the field could not show.
  return StrToFloat(FloatToStrF(V, ffGeneral, APrecision, APrecision));
}
}  // namespace

double TcxCustomDBEditDefaultValuesProvider::DefaultMaxValue() {
  if (IsDataReady()) {
    if (auto* f = dynamic_cast<TIntegerField*>(FField)) return f->MaxValue();
    if (auto* f = dynamic_cast<TFloatField*>(FField)) return FloatBoundAtPrecision(f->MaxValue(), f->Precision());
    // The bound passes through a double, which holds about 15 significant decimal digits; a longer
    // BCD bound is rounded.
    if (auto* f = dynamic_cast<TBCDField*>(FField)) return f->MaxValue().ToDouble();
  }
  return TcxCustomEditDefaultValuesProvider::DefaultMaxValue();
}

double TcxCustomDBEditDefaultValuesProvider::DefaultMinValue() {
  if (IsDataReady()) {
    if (auto* f = dynamic_cast<TIntegerField*>(FField)) return f->MinValue();
    if (auto* f = dynamic_cast<TFloatField*>(FField)) return FloatBoundAtPrecision(f->MinValue(), f->Precision());
    if (auto* f = dynamic_cast<TBCDField*>(FField)) return f->MinValue().ToDouble();
  }
  return TcxCustomEditDefaultValuesProvider::DefaultMinValue();
}

// Unlike its neighbours this does not ask IsDataReady, so a closed dataset's field still gives its
// precision. Without a field the casts yield null and the base answers.
Integer TcxCustomDBEditDefaultValuesProvider::DefaultPrecision() {
  if (auto* f = dynamic_cast<TFloatField*>(FField)) return f->Precision();
  if (auto* f = dynamic_cast<TBCDField*>(FField)) return f->Precision();
  return TcxCustomEditDefaultValuesProvider::DefaultPrecision();
}

bool TcxCustomDBEditDefaultValuesProvider::DefaultReadOnly() { return IsDataReady() && FField->ReadOnly(); }

bool TcxCustomDBEditDefaultValuesProvider::DefaultRequired() { return IsDataReady() && FField->Required(); }

bool TcxCustomDBEditDefaultValuesProvider::IsBlob() { return IsDataReady() && FField->IsBlob(); }

bool TcxCustomDBEditDefaultValuesProvider::IsCurrency() {
  if (!IsDataReady()) return false;
  if (auto* f = dynamic_cast<TFloatField*>(FField)) return f->Currency();
  if (auto* f = dynamic_cast<TBCDField*>(FField)) return f->Currency();
  return false;
}

// A text handler or a format of the field's own counts in both cases; the currency setting alone
// counts only when AForDisplay is true.
bool TcxCustomDBEditDefaultValuesProvider::HasDisplayFormat(bool AForDisplay) {
  if (!IsDataReady()) return false;
  if (FField->OnGetText) return true;
  if (auto* f = dynamic_cast<TNumericField*>(FField))
    if (!f->DisplayFormat().empty()) return true;
  if (auto* f = dynamic_cast<TDateTimeField*>(FField))
    if (!f->DisplayFormat().empty()) return true;
  return AForDisplay && IsCurrency();
}

// True when the field formats its text in a way that cannot be handed over as a numeric format. A
// date field with a format gives true, since DefaultDisplayFormat is empty for it; a numeric field
// with "0.00" gives false.
bool TcxCustomDBEditDefaultValuesProvider::UsesFieldDisplayText() {
  return HasDisplayFormat(false) && DefaultDisplayFormat().empty();
}

bool TcxCustomDBEditDefaultValuesProvider::HasSetTextHandler() { return IsDataReady() && bool(FField->OnSetText); }

// Without a ready field there is nothing to check against, so every character passes.
bool TcxCustomDBEditDefaultValuesProvider::AcceptsChar(char32_t AChar) {
  return !IsDataReady() || FField->IsValidChar(AChar);
}

// ---------------------------------------------------------------------------
// The field link

TcxEditFieldDataLink::TcxEditFieldDataLink(TcxDBEditDataBinding* ADataBinding, TComponent* AControl)
    : FDataBinding(ADataBinding), FControl(AControl), FFreeNotificator(std::make_unique<TcxFreeNotificator>()) {
  SetVisualControl(true);
  // A freed field is only forgotten: nothing else is told.
  FFreeNotificator->OnComponentFreed = [this](TObject*, TComponent* C) {
    if (C == FField) AssignField(nullptr);
  };
}

// Takes the field off the notificator. With no field left UpdateWatchedField returns early, so the
// binding, which may be going away itself, is not called.
TcxEditFieldDataLink::~TcxEditFieldDataLink() { AssignField(nullptr); }

void TcxEditFieldDataLink::SetFieldName(const String& Value) {
  if (FFieldName == Value) return;
  FFieldName = Value;
  UpdateField();
}

TField* TcxEditFieldDataLink::FindField(const String& AName) {
  return FControl ? GetFieldProperty(DataSet(), FControl, AName) : DataSet()->FieldByName(AName);
}

void TcxEditFieldDataLink::UpdateField() {
  if (Active() && !FFieldName.empty()) {
    // The field is forgotten first so that ChangeField sees a difference even if the same TField
    // comes back; otherwise it would return early and the editor would not be read again. If the
    // lookup raises, no old field is left behind either.
    AssignField(nullptr);
    ChangeField(FindField(FFieldName));
  } else {
    ChangeField(nullptr);
  }
}

// Changes the field without telling the binding; ChangeField is the one that also announces it.
void TcxEditFieldDataLink::AssignField(TField* Value) {
  if (FField == Value) return;
  if (FField) FFreeNotificator->RemoveSender(FField);
  FField = Value;
  if (FField) FFreeNotificator->AddSender(FField);
  UpdateWatchedField();
}

// The order matters: PropertiesChanged hands the new field to the defaults provider, then the
// editing state is worked out, and only then is the value read under the new settings.
void TcxEditFieldDataLink::ChangeField(TField* Value) {
  if (FField == Value) return;
  AssignField(Value);
  FDataBinding->PropertiesChanged();
  EditingChanged();
  RecordChanged(nullptr);
}

// Editing a lookup field changes its key field, so a lookup binding with a single key listens to
// that key. With several keys, as in "A;B", it listens to the field itself.
void TcxEditFieldDataLink::UpdateWatchedField() {
  if (!FField) {
    FWatchedField = nullptr;
    return;
  }
  const String& keys = FField->KeyFields();
  if (FDataBinding->IsLookupBinding() && FField->FieldKind() == fkLookup && keys.find(';') == String::npos)
    FWatchedField = FindField(keys);
  else
    FWatchedField = FField;
}

bool TcxEditFieldDataLink::CanModifyField() {
  if (ReadOnly() || !FField) return false;
  return FField->CanModify() || (FField->Lookup() && cxCanModifyLookupField(FField));
}

// Edit() is only a request. The answer is FEditing, which EditingChanged updates when the dataset
// reports its new state.
bool TcxEditFieldDataLink::StartEdit() {
  if (CanModifyField()) Edit();
  return FEditing;
}

void TcxEditFieldDataLink::SetEditingState(bool Value) {
  if (FEditing == Value) return;
  FEditing = Value;
  // Under the refresh lock the flag survives: StoreValue and EnterEditMode start an edit while
  // holding the lock, and the pending change must not be lost by that.
  if (!FDataBinding->IsRefreshing()) FModified = false;
}

// The lock makes the reads that UpdateField sets off return at once, so the editor is filled once,
// at the end. finish also runs on an exception, so the lock is not left held; it must release the
// lock before reading, because ReadFieldValue does nothing under it.
void TcxEditFieldDataLink::ActiveChanged() {
  FDataBinding->DBDefaultValuesProvider()->SetDataSource(DataSource());
  auto finish = [this] {
    FDataBinding->EndRefresh();
    FModified = false;
    FDataBinding->ReadFieldValue();
  };
  FDataBinding->BeginRefresh();
  try {
    UpdateField();
    FDataBinding->RefreshFromDataSet();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TcxEditFieldDataLink::DataEvent(TDataEvent Event, NativeInt Info) {
  // The base goes first and outside the lock, so that the reads it sets off still reach the
  // editor.
  TDataLink::DataEvent(Event, Info);
  if (Event != deDataSetChange) return;
  {
    TRefreshGuard lock(FDataBinding);
    FDataBinding->RefreshFromDataSet();
  }
  FModified = false;
}

// Both conditions are needed: a read-only field in a dataset that is being edited leaves FEditing
// false, and changes in its editor are then not marked for writing.
void TcxEditFieldDataLink::EditingChanged() {
  SetEditingState(Editing() && CanModifyField());
  FDataBinding->EditingStateChanged();
}

// Setting the caller's field pointer to null reports that a control has taken the focus, so that
// no other link takes it as well.
void TcxEditFieldDataLink::FocusControl(TField** AField) {
  if (!AField || !*AField || *AField != FField) return;
  auto* control = dynamic_cast<TWinControl*>(FControl);
  if (control && control->CanFocus()) {
    *AField = nullptr;
    control->SetFocus();
  }
}

// The dataset's field objects may have been rebuilt, so the field is looked up by name again.
void TcxEditFieldDataLink::LayoutChanged() { UpdateField(); }

void TcxEditFieldDataLink::RecordChanged(TField* AField) {
  // Null means the whole record changed. Otherwise only the watched field counts, which for a
  // lookup can be its key field.
  if (AField && AField != FWatchedField) return;
  FDataBinding->ReadFieldValue();
  if (!FDataBinding->IsRefreshing()) FModified = false;
}

// The dataset calls this before it posts. Without a pending change nothing is written, and an
// exception from the write leaves the flag set because the reset is then skipped.
void TcxEditFieldDataLink::UpdateData() {
  if (!FModified) return;
  if (FField) FDataBinding->WriteEditorValue();
  if (!FDataBinding->IsRefreshing()) FModified = false;
}

// ---------------------------------------------------------------------------
// The editor's binding

TcxDBEditDataBinding::TcxDBEditDataBinding(TcxCustomEdit* AEdit) : TcxEditDataBinding(AEdit) {
  // The provider has to be in place before the link, whose callbacks pass it the source and the
  // field.
  SetDefaultValuesProvider(new TcxCustomDBEditDefaultValuesProvider(nullptr));
  // Errors about the field name the control the user works in: the inner
  // edit of a text editor, else the editor.
  TComponent* control = AEdit->InnerControl() ? static_cast<TComponent*>(AEdit->InnerControl()) : AEdit;
  FDataLink = std::make_unique<TcxEditFieldDataLink>(this, control);
}

TcxDBEditDataBinding::~TcxDBEditDataBinding() {
  // Leaving the data source would show the unbound value in an editor that
  // is going away: the lock keeps the editor out of it.
  BeginRefresh();
  // The source is dropped while the link is still whole, because the callbacks this can set off
  // run through the binding and use FDataLink.
  FDataLink->SetDataSource(nullptr);
  FDataLink.reset();
}

void TcxDBEditDataBinding::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TcxDBEditDataBinding*>(Source)) {
    SetDataField(s->DataField());
    SetDataSource(s->DataSource());
    ReadFieldValue();
    return;
  }
  TcxEditDataBinding::Assign(Source);
}

void TcxDBEditDataBinding::SetDataSource(TDataSource* Value) {
  // While the form is loading, a source that the link reports as fixed is not replaced.
  if (Edit()->ComponentState().Contains(csLoading) && FDataLink->DataSourceFixed()) return;
  FDataLink->SetDataSource(Value);
  // The link tells the provider only when its active state changes, so a closed source has to be
  // passed on here; a repeated value is ignored by the setter.
  DBDefaultValuesProvider()->SetDataSource(Value);
}

// GetStoredValue and StoreValue both branch on this number: 1 works with the field's text, 2 with
// its key fields, and the rest with its plain value. The two must stay in step.
Integer TcxDBEditDataBinding::ValueSource(bool AEditFocused) {
  return Integer(Edit()->GetEffectiveProperties()->UsesDataDisplayFormat(AEditFocused));
}

void TcxDBEditDataBinding::PropertiesChanged() {
  // The provider gets the field before the base passes the change on, so whatever asks for
  // defaults then sees those of the new field.
  DBDefaultValuesProvider()->SetField(Field());
  TcxEditDataBinding::PropertiesChanged();
}

// True as soon as the field can be edited and its dataset is in edit, whether or not anything was
// changed. IsEditing is the stricter test, which also wants a pending change.
bool TcxDBEditDataBinding::IsModified() { return HasData() && FDataLink->IsEditing(); }

bool TcxDBEditDataBinding::IsEditing() { return IsModified() && FDataLink->Modified(); }

void TcxDBEditDataBinding::GetStoredValue(Variant& AValue) {
  Integer source = ValueSource(Edit()->UsesEditFormat());
  AValue = Null();
  if (!HasData()) return;
  TField* f = Field();
  // A null field stays null unless its text is wanted and it has a text handler, which may supply
  // text for a null value.
  if (f->IsNull() && !(source == 1 && f->OnGetText)) return;
  switch (source) {
    case 1:
      // Text is the form meant for editing and DisplayText the one for reading. Blobs use AsString
      // because their display text is only a placeholder such as "(Memo)".
      if (Edit()->Focused() && FDataLink->CanModifyField())
        AValue = Variant(f->Text());
      else if (f->IsBlob())
        AValue = Variant(f->AsString());
      else
        AValue = Variant(f->DisplayText());
      break;
    case 2:
      // With several key fields the dataset returns an array, one element for each key.
      AValue = f->KeyFields().empty() ? f->AsVariant() : f->DataSet()->FieldValues(f->KeyFields());
      break;
    default:
      AValue = f->AsVariant();
  }
}

// Does nothing under the refresh lock, so whoever holds it must see to a read afterwards if one is
// needed. A focused editor, or one whose text does not depend on the focus, takes a single value;
// otherwise edit value and display text are set separately.
void TcxDBEditDataBinding::ReadFieldValue() {
  if (IsRefreshing()) return;
  TcxCustomEdit* edit = Edit();
  if (edit->IsDestroying()) return;
  if (edit->ComponentState().Contains(csDesigning) && !HasData()) {
    ShowUnboundValue();
    return;
  }
  Variant v;
  if (edit->Focused() || !edit->GetEffectiveProperties()->HasFocusDependentText()) {
    GetStoredValue(v);
    edit->SetEditValue(v);
    return;
  }
  // An unfocused editor that shows the field's formatted text keeps the
  // field's value as its edit value and the text for the eye.
  Variant raw = HasData() && !Field()->IsNull() ? Field()->AsVariant() : Null();
  // The value comes from the field and not from the user, so change events are held; both ways out
  // release them again.
  edit->HoldChangeEvents(true);
  try {
    edit->InternalSetEditValue(raw, false);
  } catch (...) {
    edit->HoldChangeEvents(false, false);
    throw;
  }
  edit->HoldChangeEvents(false, false);
  TClickGuard clicks(edit);
  GetStoredValue(v);
  PassDisplayValueToEdit(v);
}

// An empty string stored through an integer field becomes Null, while through a string field it
// stays an empty string. The type tested is that of the bound field, even when AField is one of
// its keys.
void TcxDBEditDataBinding::AssignFieldValue(TField* AField, const Variant& AValue) {
  // An emptied editor on a field that is no text field clears the field.
  TFieldType own = Field()->DataType();
  if (VarIsStr(AValue) && AValue.AsString().empty() && own != ftString && own != ftWideString)
    AField->SetAsVariant(Null());
  else
    AField->SetAsVariant(AValue);
}

void TcxDBEditDataBinding::StoreValue(const Variant& AValue) {
  if (!HasData()) return;
  // Writing makes the dataset report a change, which would read the field back into the editor in
  // the middle of the write; the lock stops that.
  TRefreshGuard lock(this);
  // If the dataset does not go into edit, nothing is written and the modified flag stays as it
  // was.
  if (!FDataLink->StartEdit()) return;
  TField* f = Field();
  Integer source = ValueSource(true);
  if (source == 1) {
    // Goes in as text, so the field does its own conversion, including a handler set for it.
    f->SetText(VarToStrDef(AValue, ""));
  } else if (source == 2 && !f->KeyFields().empty()) {
    TDataSet* ds = f->DataSet();
    const String& keys = f->KeyFields();
    // A single key takes the value itself. Several keys take the array's elements by position: for
    // "A;B" and (7, 9), A gets 7 and B gets 9.
    if (keys.find(';') == String::npos) {
      AssignFieldValue(ds->FieldByName(keys), AValue);
    } else {
      std::vector<TField*> list = ds->GetFieldList(keys);
      for (size_t i = 0; i < list.size(); ++i)
        AssignFieldValue(list[i], VarIsArray(AValue) ? AValue.GetElement(Integer(i)) : Null());
      ds->SetFieldValues(keys, AValue);
    }
  } else {
    AssignFieldValue(f, AValue);
  }
  // Only a value the field took clears the pending change: a refused one is
  // tried again by the next post.
  FDataLink->ClearModified();
}

// The lock keeps the switch to edit mode from reading the field over what the user has begun. The
// change is marked at once, so the next UpdateData writes the editor's value even if no other
// change is reported.
bool TcxDBEditDataBinding::EnterEditMode() {
  if (!DBDefaultValuesProvider()->DefaultCanModify()) return false;
  TRefreshGuard lock(this);
  FDataLink->StartEdit();
  bool editing = FDataLink->IsEditing();
  if (editing) FDataLink->MarkModified();
  return editing;
}

void TcxDBEditDataBinding::WriteEditorValue() {
  // Input is validated before the value is fetched, so a rejected entry does not reach the field.
  if (!HasData() || !Edit()->ValidateInput(true)) return;
  Variant v;
  Edit()->GetEditValue(v);
  StoreValue(v);
}

void TcxDBEditDataBinding::Reset() {
  if (!HasData()) return;
  FDataLink->ReloadValue();
  Edit()->SelectAll();
}

void TcxDBEditDataBinding::AssignDisplayValue(const Variant& AValue) {
  PassDisplayValueToEdit(HasData() ? AValue : Variant(String()));
}

// Dataset actions act on the bound data source.
bool TcxDBEditDataBinding::ExecuteBindingAction(TBasicAction* AAction) {
  return DataLinkExecuteAction(FDataLink.get(), AAction);
}
bool TcxDBEditDataBinding::UpdateBindingAction(TBasicAction* AAction) {
  return DataLinkUpdateAction(FDataLink.get(), AAction);
}

// A change made while the dataset is not in edit is not marked, so UpdateData has nothing to write
// for it.
void TcxDBEditDataBinding::DataChanged() {
  if (IsModified()) FDataLink->MarkModified();
}

void TcxDBEditDataBinding::UpdateDisplayValue() {
  TClickGuard clicks(Edit());
  if (HasData())
    FDataLink->ReloadValue();
  else
    TcxEditDataBinding::UpdateDisplayValue();
}

void TcxDBEditDataBinding::ShowUnboundValue() {
  if (!HasData()) Edit()->SetEditValue(Null());
}

void TcxDBEditDataBinding::EditingStateChanged() {
  // Detaching the link in the destructor can still lead here, so an editor that is being destroyed
  // is left alone.
  if (!Edit()->IsDestroying()) Edit()->AfterEnterHook();
}

// Without a field AValue is ignored: at design time the editor shows its own name, at run time it
// is empty.
void TcxDBTextEditDataBinding::AssignDisplayValue(const Variant& AValue) {
  if (HasData())
    PassDisplayValueToEdit(AValue);
  else if (Edit()->ComponentState().Contains(csDesigning))
    PassDisplayValueToEdit(Variant(Edit()->Name()));
  else
    PassDisplayValueToEdit(Variant(String()));
}

void TcxDBTextEditDataBinding::ShowUnboundValue() {
  if (HasData()) return;
  TClickGuard clicks(Edit());
  AssignDisplayValue(Variant(String()));
}

TOVANI_PUBLISHED(TcxDBEditDataBinding) {
  Property("DataField", &TcxDBEditDataBinding::DataField, &TcxDBEditDataBinding::SetDataField);
  Property("DataSource", &TcxDBEditDataBinding::DataSource, &TcxDBEditDataBinding::SetDataSource);
}

// Gives null for an editor whose binding is of another kind, so callers have to test the result.
TDataLink* cxEditDataLinkOf(TcxCustomEdit* AEdit) {
  auto* b = dynamic_cast<TcxDBEditDataBinding*>(AEdit->DataBinding());
  return b ? b->DataLink() : nullptr;
}

// ---------------------------------------------------------------------------
// The data-aware text editor

TcxDBTextEdit::TcxDBTextEdit(TComponent* AOwner)
    : TcxCustomTextEdit(AOwner, false, [](TPersistent* O) -> TcxCustomEditProperties* {
        return new TcxTextEditProperties(O);
      }) {
  // The class set here is the one DataBinding() checks for; with any other binding that accessor
  // raises EInvalidCast.
  SetDataBindingObject(new TcxDBTextEditDataBinding(this));
}

TcxDBTextEditDataBinding* TcxDBTextEdit::DataBinding() const {
  auto* b = dynamic_cast<TcxDBTextEditDataBinding*>(TcxCustomEdit::DataBinding());
  if (!b) throw EInvalidCast("Invalid class typecast");
  return b;
}

void TcxDBTextEdit::Dispatch(TMessage& Message) {
  // Lets other controls get the link by message without knowing the editor's class. The pointer
  // travels in Result and may be null, and the base does not see the message.
  if (Message.Msg == CM_GETDATALINK) {
    Message.Result = LRESULT(cxEditDataLinkOf(this));
    return;
  }
  TcxCustomTextEdit::Dispatch(Message);
}

TOVANI_PUBLISHED(TcxDBTextEdit) {
  Property("BeepOnEnter", &TcxCustomTextEdit::BeepOnEnter, &TcxCustomTextEdit::SetBeepOnEnter).Default(true);
  Property("AutoSize", &TcxDBTextEdit::AutoSize, &TcxDBTextEdit::SetAutoSize).Default(true);
  Property<TcxDBTextEditDataBinding*>(
      "DataBinding", [](TcxDBTextEdit* e) { return e->DataBinding(); },
      [](TcxDBTextEdit* e, TcxDBTextEditDataBinding* v) { e->SetDataBinding(v); });
  Property<TcxTextEditProperties*>(
      "Properties", [](TcxDBTextEdit* e) { return e->Properties(); },
      [](TcxDBTextEdit* e, TcxTextEditProperties* v) { e->SetProperties(v); });
  PublishEditStyles(*this);
  Property("OnEditing", &TcxDBTextEdit::OnEditing);
}

// ---------------------------------------------------------------------------
// The data-aware check box

TcxDBCheckBox::TcxDBCheckBox(TComponent* AOwner) : TcxCustomCheckBox(AOwner) {
  // Uses the plain editor binding, so an unbound check box gets Null as its value and not a name
  // or an empty text.
  SetDataBindingObject(new TcxDBEditDataBinding(this));
}

void TcxDBCheckBox::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_GETDATALINK) {
    Message.Result = LRESULT(cxEditDataLinkOf(this));
    return;
  }
  TcxCustomCheckBox::Dispatch(Message);
}

TOVANI_PUBLISHED(TcxDBCheckBox) {
  Property("AutoSize", &TcxDBCheckBox::AutoSize, &TcxDBCheckBox::SetAutoSize).Default(true);
  Property<TcxDBEditDataBinding*>(
      "DataBinding", [](TcxDBCheckBox* e) { return e->DataBinding(); },
      [](TcxDBCheckBox* e, TcxDBEditDataBinding* v) { e->SetDataBinding(v); });
  Property<TcxCheckBoxProperties*>(
      "Properties", [](TcxDBCheckBox* c) { return static_cast<TcxCheckBoxProperties*>(c->Properties()); },
      [](TcxDBCheckBox* c, TcxCheckBoxProperties* v) { c->SetProperties(v); });
  Property("Transparent", &TcxDBCheckBox::Transparent, &TcxDBCheckBox::SetTransparent).Default(false);
  Property<TcxEditStyle*>(
      "Style", [](TcxDBCheckBox* e) { return e->Style(); }, [](TcxDBCheckBox* e, TcxEditStyle* v) { e->SetStyle(v); });
  Property("OnEditing", &TcxDBCheckBox::OnEditing);
}

// ---------------------------------------------------------------------------
// Field binding of data-aware containers

void TcxDBFieldDataLink::VisualControlChanged() {
  // Only a windowed control can take the focus, so the link counts as visual just for those.
  SetVisualControl(dynamic_cast<TWinControl*>(DataBinding()->VisualControl()) != nullptr);
}

void TcxDBFieldDataLink::FocusControl(TField** AField) {
  if (!AField || !*AField || *AField != Field()) return;
  // The control is asked from the binding at each call, where the editors' link keeps the one it
  // was created with.
  auto* control = dynamic_cast<TWinControl*>(DataBinding()->VisualControl());
  if (control && control->CanFocus()) {
    *AField = nullptr;
    control->SetFocus();
  }
}

TcxDBDataBinding::TcxDBDataBinding(TPersistent* AOwner, TComponent* ADataComponent)
    : TcxCustomDBDataBinding(AOwner, ADataComponent) {
  // Puts in the link class above, so that its focus and visual control handling applies to this
  // binding.
  ReplaceDataLink(std::make_unique<TcxDBFieldDataLink>(this));
}

TOVANI_PUBLISHED(TcxDBDataBinding) {
  Property("DataSource", &TcxDBDataBinding::DataSource, &TcxDBDataBinding::SetDataSource);
  Property("DataField", &TcxDBDataBinding::DataField, &TcxDBDataBinding::SetDataField);
}
