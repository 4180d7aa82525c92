// The field data link and the data side of the library's edit base: binding
// to a field or keeping an own value, the edit and display formats, the
// posting setters, key handling, entering and leaving, and in-place mode.
#include "DBCtrlsEh.h"
#include <algorithm>
#include "DBCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "Streaming.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "VclWindows.h"

TOVANI_IMPLEMENT_CLASS(TFieldDataLinkEh, TDataLink)
TOVANI_IMPLEMENT_CLASS(TCustomDBEditEh, TCustomMaskEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBEditEh, TCustomDBEditEh)

TOVANI_PUBLISHED(TDBEditEh) {
  Property("Alignment", &TCustomDBEditEh::Alignment, &TCustomDBEditEh::SetAlignment)
      .Stored(&TCustomDBEditEh::IsAlignmentStored);
  Property("AlwaysShowBorder", &TCustomDBEditEh::AlwaysShowBorder, &TCustomDBEditEh::SetAlwaysShowBorder).Default(false);
  Property("DataField", &TCustomDBEditEh::DataField, &TCustomDBEditEh::SetDataField);
  Property("DataSource", &TCustomDBEditEh::DataSource, &TCustomDBEditEh::SetDataSource);
  Property("EditButton", &TCustomDBEditEh::EditButton, &TCustomDBEditEh::SetEditButton);
  Property("EditButtons", &TCustomDBEditEh::EditButtons, &TCustomDBEditEh::SetEditButtons);
  Property("Flat", &TCustomDBEditEh::Flat, &TCustomDBEditEh::SetFlat).Default(false);
  Property("HighlightRequired", &TCustomDBEditEh::HighlightRequired, &TCustomDBEditEh::SetHighlightRequired)
      .Default(false);
  Property("Images", &TCustomDBEditEh::Images, &TCustomDBEditEh::SetImages);
  Property("MRUList", &TCustomDBEditEh::MRUList, &TCustomDBEditEh::SetMRUList);
  Property("ReadOnly", &TCustomDBEditEh::ReadOnly, &TCustomDBEditEh::SetReadOnly).Default(false);
  Property("ShowHint", &TCustomDBEditEh::ShowHint, &TCustomDBEditEh::SetShowHint).Default(false);
  // Text and Value are streamed only for an edit that keeps its own value; for a bound edit they
  // belong to the record.
  Property("Text", &TCustomDBEditEh::Text, &TCustomDBEditEh::SetText).Stored([](TObject* o) { return static_cast<TCustomDBEditEh*>(o)->IsTextStored(); });
  Property("Tooltips", &TCustomDBEditEh::Tooltips, &TCustomDBEditEh::SetTooltips).Default(false);
  Property("Value", &TCustomDBEditEh::Value, &TCustomDBEditEh::SetValue).Stored([](TObject* o) { return static_cast<TCustomDBEditEh*>(o)->IsValueStored(); });
  Property("Visible", &TCustomDBEditEh::GetVisible, &TCustomDBEditEh::SetVisible).NoDefault();
  Property("OnButtonClick", &TCustomDBEditEh::OnButtonClick);
  Property("OnButtonDown", &TCustomDBEditEh::OnButtonDown);
  Property("OnCheckDrawRequiredState", &TCustomDBEditEh::OnCheckDrawRequiredState);
  Property("OnGetImageIndex", &TCustomDBEditEh::OnGetImageIndex);
  Property("OnUpdateData", &TCustomDBEditEh::OnUpdateData);
}

namespace {

bool IsMemoField(TField* f) { return f && (f->DataType() == ftMemo || f->DataType() == ftWideMemo || f->DataType() == ftFmtMemo); }
// Memo types are left out on purpose: only these fields have a Size that DataChanged and
// ResetMaxLength use as a text length.
bool IsStringField(TField* f) { return f && (f->DataType() == ftString || f->DataType() == ftWideString); }

// A Variant as edit text: Null, arrays and values without a text give ''.
String VariantText(const Variant& v) {
  if (v.IsNull() || v.IsEmpty() || v.IsArray()) return {};
  try {
    return VarToStr(v);
  } catch (...) {
    return {};
  }
}


}  // namespace

// ---------------------------------------------------------------------------
// TFieldDataLinkEh

TFieldDataLinkEh::TFieldDataLinkEh() { SetVisualControl(true); }

void TFieldDataLinkEh::SetDataSource(TDataSource* ds) {
  if (ds == DataSource()) return;
  TDataLink::SetDataSource(ds);
  // Has to follow the base call, because independence is judged by the data source now in place.
  UpdateDataIndependent();
}

void TFieldDataLinkEh::ChangeFieldName(const String& Name) {
  if (Name == FFieldName) return;
  FFieldName = Name;
  UpdateFields();
  UpdateDataIndependent();
}

void TFieldDataLinkEh::SetMultiFields(bool v) {
  if (v == FMultiFields) return;
  FMultiFields = v;
  UpdateFields();
}

// The link is independent when it has neither a data source nor a field name. A switch in either
// direction resets the own value to Null, so text kept while unbound does not come back after a
// later unbinding.
void TFieldDataLinkEh::UpdateDataIndependent() {
  bool independent = !DataSource() && FFieldName.empty();
  if (independent == FDataIndependent) return;
  FDataIndependent = independent;
  FIndependentValue = Variant::Null();
  LayoutChanged();
  if (independent) RecordChanged(nullptr);
}

bool TFieldDataLinkEh::IsBoundField(TField* Field) const {
  return Field && std::find(FFields.begin(), FFields.end(), Field) != FFields.end();
}

bool TFieldDataLinkEh::IsLinkActive() const { return FDataIndependent || (Active() && GetMainField()); }

bool TFieldDataLinkEh::IsDataSetOpen() const { return DataSet() && DataSet()->Active(); }

bool TFieldDataLinkEh::LinkCanModify() const {
  if (FDataIndependent) return true;
  TField* f = GetMainField();
  return f && f->CanModify();
}

// Resolves the field name anew against the current dataset. With an inactive link or no name the
// empty list is installed as well, which drops the pointers to the former fields.
void TFieldDataLinkEh::UpdateFields() {
  TFieldsArrEh list;
  if (Active() && !FFieldName.empty()) {
    if (FMultiFields) {
      if (FControl) CollectFieldsEh(&list, DataSet(), FControl, FFieldName);
      else list = DataSet()->GetFieldList(FFieldName);
    } else {
      list.push_back(FControl ? GetFieldProperty(DataSet(), FControl, FFieldName) : DataSet()->FieldByName(FFieldName));
    }
  }
  SetFields(list);
}

void TFieldDataLinkEh::SetFields(const TFieldsArrEh& List) {
  FFields = List;
  // The editing state depends on whether the new main field can be modified, so it is settled
  // before the control reloads its value.
  EditingChanged();
  RecordChanged(nullptr);
}

void TFieldDataLinkEh::ActiveChanged() {
  UpdateFields();
  if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLinkEh::LayoutChanged() { UpdateFields(); }

void TFieldDataLinkEh::DataEvent(TDataEvent Event, NativeInt Info) {
  TDataLink::DataEvent(Event, Info);
  // A zero Info empties the field list without telling the control, so no field pointers are held
  // until a nonzero Info looks them up again.
  if (Event == deDisabledStateChange) {
    if (Info) UpdateFields();
    else FFields.clear();
  }
}

// A dataset in edit mode is not enough: the link counts as editing only if its own field can be
// modified too.
void TFieldDataLinkEh::EditingChanged() { SetEditing(TDataLink::Editing() && LinkCanModify()); }

void TFieldDataLinkEh::SetEditing(bool v) {
  if (v == FEditing) return;
  FEditing = v;
  // Each change of the editing state starts with a clean mark; text counts as modified only when
  // it changes after that.
  FModified = false;
  if (OnEditingChange) OnEditingChange(this);
}

void TFieldDataLinkEh::RecordChanged(TField* Field) {
  // A change of another field of the record leaves the control's unposted
  // text (and its Modified mark) alone: only a reload of this control's
  // own value makes its text equal the stored one again.
  if (!Field || IsBoundField(Field)) {
    if (OnDataChange) OnDataChange(this);
    // Cleared after the handler, so a mark set while the control loads the value does not survive.
    FModified = false;
  }
}

// Answers a request to focus the control of a field. The pointer is set to null only if the
// control can take the focus, and before SetFocus runs; otherwise it stays for the caller.
void TFieldDataLinkEh::FocusControl(TField** Field) {
  if (!Field || !IsBoundField(*Field)) return;
  auto* c = dynamic_cast<TWinControl*>(FControl);
  if (c && c->CanFocus()) {
    *Field = nullptr;
    c->SetFocus();
  }
}

// An independent link has no dataset to switch, so it sets the flag itself unless it is read-only.
// A bound link asks the base class, and FEditing follows through EditingChanged. The result tells
// whether editing is really on.
bool TFieldDataLinkEh::StartEdit() {
  if (FDataIndependent) {
    if (!FEditing && !ReadOnly()) {
      FEditing = true;
      FModified = false;
      if (OnEditingChange) OnEditingChange(this);
    }
  } else if (LinkCanModify()) {
    TDataLink::Edit();
  }
  return FEditing;
}

void TFieldDataLinkEh::SetText(const String& Text) {
  if (FDataIndependent) {
    FIndependentValue = Variant(Text);
    // Storing the own value reloads the control from it, which also clears the modified mark.
    RecordChanged(nullptr);
    return;
  }
  TField* f = GetMainField();
  if (!f) return;
  if (IsMemoField(f)) f->SetAsString(Text);
  else f->SetText(Text);
}

void TFieldDataLinkEh::AssignValue(const Variant& Value) {
  if (FDataIndependent) {
    FIndependentValue = Value;
    RecordChanged(nullptr);
    return;
  }
  if (FFields.size() > 1) {
    // Several fields take either Null, which clears them all, or an array with at least one
    // element per field. Elements are taken from the low bound on: with bound 0 and three fields,
    // elements 0, 1 and 2.
    if (VariantsEqualEh(Value, Variant::Null())) {
      for (TField* f : FFields) f->Clear();
    } else {
      Integer low = Value.LowBound();
      for (size_t i = 0; i < FFields.size(); ++i) FFields[i]->SetValue(Value.GetElement(low + Integer(i)));
    }
  } else if (TField* f = GetMainField()) {
    f->SetValue(Value);
  }
}

void TFieldDataLinkEh::UpdateData() {
  if (FDataIndependent) {
    if (FModified && OnUpdateData) OnUpdateData(this);
    // No dataset ends the editing of an independent value, so it ends here with the write.
    FEditing = false;
  } else if (FModified && GetMainField() && OnUpdateData) {
    OnUpdateData(this);
  }
  // Reached only if the handler did not raise; after an exception the value still counts as
  // modified and can be written again.
  FModified = false;
}

// ---------------------------------------------------------------------------
// TCustomDBEditEh: construction

TCustomDBEditEh::TCustomDBEditEh(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
  SetControlStyle(ControlStyle() + csCaptureMouse + csReplicatable);
  // Called from the constructor, the Create methods run in the versions of this class, not of a
  // descendant. InstallDataLink can replace an earlier link later on.
  InstallDataLink(CreateDataLink());
  // This already calls ButtonsChanged, at a time when FEditButtons, FEditImage and FMRUList are
  // not yet created.
  InstallEditButton(CreateEditButton());
  FEditButtons.reset(CreateEditButtons());
  FEditButtons->ChangeHandler = [this](TCollectionItem*) { ButtonsChanged(); };
  FEditImage.reset(CreateEditImage());
  FMRUList = std::make_unique<TMRUListEh>(this);
  FMRUList->DropDownHandler = [this](TObject*) { MRUListDropDown(); };
  FMRUList->CloseUpHandler = [this](TObject*, bool Accept) { MRUListCloseUp(Accept); };
  UpdateReadOnlyState();
  UpdateImageIndex();
}

TCustomDBEditEh::~TCustomDBEditEh() {
  // The handlers go first, since detaching the data source makes the link report changes, and
  // those calls would reach a control that is being destroyed.
  FDataLink->OnDataChange = nullptr;
  FDataLink->OnEditingChange = nullptr;
  FDataLink->OnUpdateData = nullptr;
  FDataLink->OnActiveChange = nullptr;
  FDataLink->SetDataSource(nullptr);
  FMRUList->DropDownHandler = nullptr;
  FMRUList->CloseUpHandler = nullptr;
  FEditButtons->ChangeHandler = nullptr;
  if (FEditButton) FEditButton->ChangeHandler = nullptr;
}

void TCustomDBEditEh::InstallDataLink(TFieldDataLinkEh* Link) {
  std::unique_ptr<TFieldDataLinkEh> old = std::move(FDataLink);
  if (old) {
    // The old link is silenced before it is detached, so its last notifications cannot run against
    // the control while FDataLink is empty. It is freed when this method returns.
    old->OnDataChange = old->OnEditingChange = old->OnUpdateData = old->OnActiveChange = nullptr;
    old->SetDataSource(nullptr);
  }
  FDataLink.reset(Link);
  FDataLink->SetControl(this);
  FDataLink->OnDataChange = [this](TObject*) { DataLinkDataChange(); };
  FDataLink->OnEditingChange = [this](TObject*) { EditingChanged(); };
  FDataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
  FDataLink->OnActiveChange = [this](TObject*) { ActiveChanged(); };
}

// Takes ownership of the button and frees the one before it.
void TCustomDBEditEh::InstallEditButton(TEditButtonEh* Button) {
  FEditButton.reset(Button);
  FEditButton->ChangeHandler = [this](TObject*) { ButtonsChanged(); };
  ButtonsChanged();
}

TFieldDataLinkEh* TCustomDBEditEh::CreateDataLink() { return new TFieldDataLinkEh; }
TEditButtonEh* TCustomDBEditEh::CreateEditButton() { return new TEditButtonEh(this); }
TEditButtonsEh* TCustomDBEditEh::CreateEditButtons() {
  return new TEditButtonsEh(this, TVisibleEditButtonEh::StaticClass());
}
TEditImageEh* TCustomDBEditEh::CreateEditImage() { return new TEditImageEh(this); }

void TCustomDBEditEh::DefineProperties(TFiler* Filer) {
  TCustomMaskEdit::DefineProperties(Filer);
  // The mask is written only if it was set explicitly; one taken over from the field is left out
  // of the form.
  Filer->DefineProperty(
      "EditMask", [this](TReader* r) { SetEditMask(r->ReadString()); },
      [this](TWriter* w) { w->WriteString(EditMask()); }, FEditMaskStored);
}

void TCustomDBEditEh::Loaded() {
  TCustomMaskEdit::Loaded();
  ResetMaxLength();
  if (Designing()) DataLinkDataChange();
  UpdateActiveState();
}

void TCustomDBEditEh::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomMaskEdit::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Each reference to the component being removed is let go here: data source, images, and the
  // drop-down menus of the main button and the further buttons. A new reference to a foreign
  // component needs its own line.
  if (FDataLink && AComponent == FDataLink->DataSource()) SetDataSource(nullptr);
  if (FEditImage && AComponent == FEditImage->Images()) FEditImage->SetImages(nullptr);
  if (auto* menu = dynamic_cast<TPopupMenu*>(AComponent)) {
    if (FEditButton && FEditButton->DropdownMenu() == menu) FEditButton->SetDropdownMenu(nullptr);
    if (FEditButtons)
      for (Integer i = 0; i < FEditButtons->Count(); ++i)
        if (FEditButtons->Items(i)->DropdownMenu() == menu) FEditButtons->Items(i)->SetDropdownMenu(nullptr);
  }
}

bool TCustomDBEditEh::ExecuteAction(TBasicAction* Action) {
  return TCustomMaskEdit::ExecuteAction(Action) || DataLinkExecuteAction(FDataLink.get(), Action);
}

bool TCustomDBEditEh::UpdateAction(TBasicAction* Action) {
  return TCustomMaskEdit::UpdateAction(Action) || DataLinkUpdateAction(FDataLink.get(), Action);
}

// ---------------------------------------------------------------------------
// Properties

TAlignment TCustomDBEditEh::Alignment() { return FAlignmentStored ? FAlignment : GetFieldAlignment(); }

void TCustomDBEditEh::SetAlignment(TAlignment v) {
  // The first explicit setting counts as a change even if the value equals FAlignment, because
  // until then the field's alignment was in force.
  bool changed = !FAlignmentStored || v != FAlignment;
  FAlignment = v;
  FAlignmentStored = true;
  if (!changed) return;
  if (FWordWrap) RecreateWnd();
  else Invalidate();
}

void TCustomDBEditEh::SetAlwaysShowBorder(bool v) {
  if (v == FAlwaysShowBorder) return;
  FAlwaysShowBorder = v;
  UpdateActiveState();
}

void TCustomDBEditEh::SetEditMask(const String& v) {
  if (FEditMaskStored && v == EditMask()) return;
  bool loading = ComponentState().Contains(csLoading);
  String remembered;
  // While a form loads, the text of an unbound edit may have been read before its mask. It is
  // saved before the mask changes and then set again under the new one.
  if (loading && IsDataIndependent()) remembered = EditText();
  InternalSetEditMask(v);
  FEditMaskStored = true;
  if (loading && IsDataIndependent()) InternalSetText(remembered);
  // An unbound edit stores its text as the new mask shapes it, whereas a bound one loads it again
  // from the field.
  if (IsDataIndependent()) InternalUpdatePostData();
  else DataLinkDataChange();
}

void TCustomDBEditEh::SetFlat(bool v) {
  if (v == FFlat) return;
  FFlat = v;
  RecreateWnd();
}

void TCustomDBEditEh::SetReadOnly(bool v) {
  if (v == FReadOnly) return;
  FReadOnly = v;
  EditingChanged();
}

void TCustomDBEditEh::SetWordWrap(bool v) {
  if (v == FWordWrap) return;
  FWordWrap = v;
  RecreateWnd();
}

String TCustomDBEditEh::GetDataField() const { return FDataLink->FieldName(); }
TDataSource* TCustomDBEditEh::GetDataSource() const { return FDataLink->DataSource(); }

void TCustomDBEditEh::SetDataField(const String& Value) {
  // Must run before the name changes, because the length is compared with the size of the field
  // under the old name.
  if (!Designing()) ResetMaxLength();
  FDataLink->ChangeFieldName(Value);
  UpdateEditButtonControlsState();
  Invalidate();
}

void TCustomDBEditEh::SetDataSource(TDataSource* Value) {
  // A fixed data source is not replaced while the form is loading.
  if (!(FDataLink->DataSourceFixed() && ComponentState().Contains(csLoading))) {
    if (TDataSource* old = FDataLink->DataSource()) old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(Value);
  }
  if (Value) Value->FreeNotification(this);
  DataLinkDataChange();
  Invalidate();
}

bool TCustomDBEditEh::IsTextStored() { return IsDataIndependent() && !Text().empty(); }
bool TCustomDBEditEh::IsValueStored() { return IsDataIndependent() && !GetVariantValue().IsNull(); }

bool TCustomDBEditEh::IsDataLinkUsable() { return Enabled() && FDataLink && FDataLink->IsLinkActive(); }
bool TCustomDBEditEh::IsDataIndependent() { return FDataLink->DataIndependent(); }

TAlignment TCustomDBEditEh::GetFieldAlignment() {
  TField* f = FDataLink->GetMainField();
  return f ? f->Alignment() : taLeftJustify;
}

String TCustomDBEditEh::GetFieldEditMask() {
  TField* f = FDataLink->GetMainField();
  return f ? f->EditMask() : String();
}

Variant TCustomDBEditEh::GetVariantValue() { return Variant(Text()); }

bool TCustomDBEditEh::IsValidChar(char32_t Key) {
  TField* f = FDataLink->GetMainField();
  return !f || f->IsValidChar(Key);
}

void TCustomDBEditEh::ActiveChanged() {
  ResetMaxLength();
  UpdateEditButtonControlsState();
}

void TCustomDBEditEh::EditingChanged() { UpdateReadOnlyState(); }

// A MaxLength equal to the size of the string field is taken as derived from that field and reset
// to 0, so DataChanged can adopt the size of the next one. With a field of size 20, a limit of 20
// is dropped and a limit of 10 stays.
void TCustomDBEditEh::ResetMaxLength() {
  if (MaxLength() <= 0 || !FDataLink->DataSource() || !FDataLink->DataSet()) return;
  TField* f = FDataLink->DataSet()->FindField(FDataLink->FieldName());
  if (IsStringField(f) && f->Size() == MaxLength()) SetMaxLength(0);
}

// ---------------------------------------------------------------------------
// Loading and writing the value

void TCustomDBEditEh::DataLinkDataChange() {
  DataChanged();
  UpdateEditButtonControlsState();
}

// Sets a text that comes from the data and not from the user: while FLoadingText is on, Change
// does not mark the edit or the link as modified. The former flag is restored, also after an
// exception, so nested loads keep it on.
void TCustomDBEditEh::SetLoadedText(const String& Text, bool AsEditText) {
  bool old = FLoadingText;
  FLoadingText = true;
  try {
    if (AsEditText) SetEditText(Text);
    else InternalSetText(Text);
  } catch (...) {
    FLoadingText = old;
    throw;
  }
  FLoadingText = old;
}

// A mask set through SetEditMask takes precedence over the field's mask, including an empty one.
void TCustomDBEditEh::SetMaskUnlessExplicit(const String& Mask) {
  if (!FEditMaskStored && EditMask() != Mask) InternalSetEditMask(Mask);
}

// Brings the control in line with its source: the field, the own value, or an empty text if there
// is neither. Mask and length limit are set before the text, because the text is loaded through
// them.
void TCustomDBEditEh::DataChanged() {
  TField* f = FDataLink->GetMainField();
  if (f) {
    if (f->Alignment() != Alignment()) Invalidate();
    SetMaskUnlessExplicit(f->EditMask());
    if (!Designing() && IsStringField(f) && MaxLength() == 0) SetMaxLength(f->Size());
    // A focused edit that can be modified shows the field's editing text, otherwise its display
    // text. This is why SetFocused reloads the value.
    if (FFocused && FDataLink->LinkCanModify()) SetLoadedText(IsMemoField(f) ? f->AsString() : f->Text(), false);
    else SetLoadedText(IsMemoField(f) ? f->AsString() : f->DisplayText(), true);
  } else if (FDataLink->DataIndependent()) {
    SetMaskUnlessExplicit("");
    SetLoadedText(VariantText(FDataLink->IndependentValue()), true);
  } else {
    SetMaskUnlessExplicit("");
    SetLoadedText("", true);
  }
  // Done after the text is in place, so the control ends up unmodified and with a read-only state
  // that fits the current record.
  UpdateReadOnlyState();
  SetModified(false);
}

void TCustomDBEditEh::InternalSetText(const String& AText) {
  // Change raises this counter on each run, so an equal count after setting the text shows that no
  // report came through.
  unsigned reported = FChangeCount;
  String old = EditText();
  TControl::SetText(AText);
  // The native edit does not report every text the program sets; one it
  // left unreported is reported here, as typing would be.
  if (FChangeCount == reported && EditText() != old) Change();
}

void TCustomDBEditEh::InternalSetValue(const Variant& AValue) { InternalSetText(VariantText(AValue)); }

void TCustomDBEditEh::InternalUpdatePostData() {
  if (FDataLink->DataIndependent()) FDataLink->SetText(EditText());
  else FDataLink->SetText(Text());
}

// Puts the dataset into edit mode before a setter changes the text; an independent edit needs no
// such step.
void TCustomDBEditEh::BeginBoundEdit() {
  if (IsDataIndependent()) return;
  if (TDataSource* ds = FDataLink->DataSource())
    if (TDataSet* d = ds->DataSet()) d->Edit();
}

void TCustomDBEditEh::PostAfterSet() {
  // A handler of OnUpdateData may set Text or Value itself. Without this test that would enter
  // UpdateData again and call the handler once more.
  if (FInUpdateData) return;
  try {
    UpdateData();
  } catch (...) {
    // If the write fails, the control returns to the stored value, so it does not show something
    // the record never took.
    FDataLink->ReloadValue();
    throw;
  }
}

void TCustomDBEditEh::SetText(const String& v) {
  // At design time a bound edit ignores the assignment, so the designer does not change records.
  if (Designing() && !IsDataIndependent()) return;
  BeginBoundEdit();
  InternalSetText(v);
  PostAfterSet();
}

void TCustomDBEditEh::SetVariantValue(const Variant& v) {
  if (Designing() && !IsDataIndependent()) return;
  BeginBoundEdit();
  InternalSetValue(v);
  PostAfterSet();
}

void TCustomDBEditEh::Clear() { SetText(""); }

// Returns true if the handler stored the value itself, in which case UpdateData skips its own
// write. The flag is also reset when the handler raises, or later assignments would no longer be
// posted.
bool TCustomDBEditEh::CallOnUpdateData() {
  bool handled = false;
  FInUpdateData = true;
  try {
    if (OnUpdateData) OnUpdateData(this, handled);
  } catch (...) {
    FInUpdateData = false;
    throw;
  }
  FInUpdateData = false;
  return handled;
}

void TCustomDBEditEh::UpdateData() {
  // Validation comes first and may raise, which leaves the field and the modified mark untouched.
  if (FFocused) ValidateEdit();
  if (!CallOnUpdateData()) InternalUpdatePostData();
  SetModified(false);
  if (FMRUList->Active() && FMRUList->AutoAdd() && Showing()) FMRUList->AddText(Text());
}

// Works out the native read-only state from several sources: the ReadOnly property, the link's
// editing state and the in-place holder. The holder can only forbid; it is not asked once the edit
// is read-only anyway.
void TCustomDBEditEh::UpdateReadOnlyState() {
  bool ro = FReadOnly;
  if (!ro) {
    ro = !FDataLink->Editing();
    // A handler of OnUpdateData may store the value itself (a calculated
    // or lookup field) while the record is being edited.
    TDataSet* ds = FDataLink->DataSet();
    if (ro && OnUpdateData && ds && ds->State() == dsEdit) ro = false;
  }
  if (!ro && FInplaceEditHolderIntf) ro = !FInplaceEditHolderIntf->InplaceEditCanModify(this);
  // The base setter is called directly so that FReadOnly keeps the property's own value and is not
  // overwritten by the derived state.
  TCustomEdit::SetReadOnly(ro);
}

bool TCustomDBEditEh::EditCanModify() { return FDataLink->StartEdit(); }

void TCustomDBEditEh::Reset() {
  // Reloading discards the unposted text, and DataChanged clears the modified mark with it.
  FDataLink->ReloadValue();
  SelectAll();
}

void TCustomDBEditEh::Change() {
  ++FChangeCount;
  if (!FLoadingText) {
    // The link needs the mark as well: its UpdateData calls the handler only for modified text.
    FDataLink->SetModified(true);
    SetModified(true);
  }
  TCustomMaskEdit::Change();
  UpdateImageIndex();
}

void TCustomDBEditEh::SetFocused(bool Value) {
  if (FFocused == Value) return;
  FFocused = Value;
  if (Alignment() != taLeftJustify && !IsMasked()) Invalidate();
  // The text for editing and the text for display can differ, so the value is loaded again.
  // Unposted text is lost in this, which is why CM_EXIT writes the record first.
  FDataLink->ReloadValue();
}

// ---------------------------------------------------------------------------
// Keys

TEditButtonEh* TCustomDBEditEh::FindButtonByShortCut(TShortCut Short, TEditButtonControlEh*& Control) {
  Control = nullptr;
  if (Short == 0) return nullptr;
  // Entry 0 of the control list belongs to the main button, and entry i + 1 to item i of
  // FEditButtons. A button whose control does not exist is passed over.
  auto control = [&](size_t i) { return i < FButtonControlList.size() ? FButtonControlList[i].EditButtonControl : nullptr; };
  if (FEditButton->Visible() && FEditButton->ShortCut() == Short && control(0)) {
    Control = control(0);
    return FEditButton.get();
  }
  for (Integer i = 0; i < FEditButtons->Count(); ++i) {
    TEditButtonEh* b = FEditButtons->Items(i);
    if (b->Visible() && b->ShortCut() == Short && control(size_t(i) + 1)) {
      Control = control(size_t(i) + 1);
      return b;
    }
  }
  return nullptr;
}

void TCustomDBEditEh::KeyDown(Word& Key, TShiftState Shift) {
  if (FInplaceEditHolderIntf) {
    // The holder sees the key before the edit does and can swallow it by setting it to 0.
    FInplaceEditHolderIntf->InplaceEditKeyDown(this, Key, Shift);
    if (Key == 0) return;
  }
  bool startsEditing = (Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift))) && !FReadOnly;
  // With a mask, editing has to be on before the base class handles the key. Without one it can
  // wait until the key is known not to be a button's shortcut.
  if (startsEditing && IsMasked()) FDataLink->StartEdit();
  TCustomMaskEdit::KeyDown(Key, Shift);
  if (Key == 0) return;
  TEditButtonControlEh* control = nullptr;
  if (FindButtonByShortCut(::ShortCut(Key, Shift), control)) {
    bool autoRepeat = false, handled = false;
    // A shortcut imitates a mouse click: first the button-down handler, then the click. The key is
    // then used up.
    if (control->OnButtonDown) control->OnButtonDown(control, false, autoRepeat, handled);
    control->Click();
    Key = 0;
    return;
  }
  if (startsEditing) FDataLink->StartEdit();
}

void TCustomDBEditEh::KeyUp(Word& Key, TShiftState Shift) {
  if (FInplaceEditHolderIntf) {
    FInplaceEditHolderIntf->InplaceEditKeyUp(this, Key, Shift);
    if (Key == 0) return;
  }
  TCustomMaskEdit::KeyUp(Key, Shift);
}

void TCustomDBEditEh::KeyPress(char32_t& Key) {
  if (FInplaceEditHolderIntf) {
    FInplaceEditHolderIntf->InplaceEditKeyPress(this, Key);
    if (Key == 0) return;
  }
  // A mask places typed characters itself, and only into an edit that is
  // not read-only: editing starts first, so that the first character typed
  // into a browsing record goes through the mask like every other.
  if (IsMasked() && (Key == 8 || Key >= 32) && !FReadOnly) FDataLink->StartEdit();
  TCustomMaskEdit::KeyPress(Key);
  if (Key == 0) return;
  // A character the field refuses is dropped before it can start editing, so a wrong key leaves
  // the record in browse mode.
  if (Key >= 32 && FDataLink->GetMainField() && !IsValidChar(Key)) {
    MessageBeep(0);
    Key = 0;
    return;
  }
  // Every whole character starts editing (a Chinese character as well as
  // a Latin letter).
  if ((Key == 8 || Key == 22 || Key == 24 || Key >= 32) && !FReadOnly) FDataLink->StartEdit();
  // Escape gives back the stored value, and setting the key to 0 keeps the native edit from
  // handling it too.
  if (Key == 27) {
    FDataLink->ReloadValue();
    SelectAll();
    Key = 0;
    return;
  }
  // Backspace in an edit that is already empty opens the list of recent entries, unless something
  // is dropped down.
  if (Key == 8 && EditText().empty() && FMRUList->Active() && Showing() && !FDroppedDown) FMRUList->DropDown();
}

// ---------------------------------------------------------------------------
// Messages

// The caret steps two characters back: whole characters, as the mask
// counts them (the edit counts UTF-16 units, two for a character beyond the
// basic plane).
void TCustomDBEditEh::AdjustMaskCursor() {
  if (!IsMasked() || !HandleAllocated() || SelLength() != 0) return;
  Integer start = 0, end = 0;
  CharSelection(start, end);
  // A caret at 5 goes to 3; one at 1 stops at 0.
  start = std::max(start - 2, 0);
  SelectChars(start, start);
}

// Tells whether a window is the edit, one of the given controls or a child window of these. Null
// entries and controls without a handle are skipped, so callers can pass controls that may not
// exist yet.
bool TCustomDBEditEh::IsOwnWindow(HWND Wnd, std::initializer_list<TWinControl*> Controls) {
  if (!Wnd) return false;
  if (HandleAllocated() && (Wnd == Handle() || IsChild(Handle(), Wnd))) return true;
  for (TWinControl* c : Controls)
    if (c && c->HandleAllocated() && (Wnd == c->Handle() || IsChild(c->Handle(), Wnd))) return true;
  return false;
}

void TCustomDBEditEh::WndProc(TMessage& Message) {
  if (FInplaceEditHolderIntf) {
    FInplaceEditHolderIntf->InplaceEditWndProc(this, Message);
    // A nonzero result means that the holder has dealt with the message.
    if (Message.Result != 0) return;
    if (Message.Msg == WM_SETFOCUS) {
      TCustomForm* form = GetParentForm(this);
      auto* holder = dynamic_cast<TWinControl*>(FInplaceEditHolder);
      // The form has to accept the holder as its focused control first; if it refuses, the edit
      // does not process the focus message.
      if (form && holder && !form->SetFocusedControl(holder)) return;
      Dispatch(Message);
      return;
    }
    if (Message.Msg == WM_LBUTTONDOWN) {
      TPoint pos;
      Integer time = 0;
      FInplaceEditHolderIntf->GetMouseDownInfo(pos, time);
      TPoint now = ClientToScreen({Message.XPos(), Message.YPos()});
      // The first click of a double click may have gone to the holder, which then showed this edit
      // under the mouse. Windows reports the second one as a plain click, so it is turned into a
      // double click if place and time fit.
      if (IsWithinDoubleClickEh(pos, now, Integer(GetMessageTime()) - time)) Message.Msg = WM_LBUTTONDBLCLK;
    }
  }
  if (MRUListOpen() && (Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN || Message.Msg == WM_CHAR)) {
    TShiftState shift = KeyboardStateToShiftState();
    Word key = Word(Message.WParam);
    if (Message.Msg != WM_CHAR) {
      bool ctrl = shift.Contains(ssCtrl), alt = shift.Contains(ssAlt);
      // These keys move within the open list. Home and End go there only with Ctrl, so that alone
      // they still move the caret in the text.
      if (((key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN) && !alt) ||
          (ctrl && (key == VK_HOME || key == VK_END))) {
        SendMessageW(FMRUListbox->Handle(), WM_KEYDOWN, Message.WParam, Message.LParam);
        return;
      }
    }
    if (key == VK_RETURN || key == VK_ESCAPE) {
      MRUListCloseUp(key == VK_RETURN);
      // The character that follows the key belongs to the closed list.
      MSG msg;
      if (Message.Msg != WM_CHAR && HandleAllocated()) PeekMessageW(&msg, Handle(), WM_CHAR, WM_CHAR, PM_REMOVE);
      return;
    }
  }
  TCustomMaskEdit::WndProc(Message);
}

void TCustomDBEditEh::DefaultHandler(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CHAR:
      // The single-line edit takes no line breaks and no tabs (and so
      // never beeps on them).
      if ((Message.WParam == VK_RETURN && !FWantReturns) || (Message.WParam == VK_TAB && !FWantTabs) ||
          Message.WParam == 10)
        return;
      break;
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: {
      TPoint p{Message.XPos(), Message.YPos()};
      // Clicks on the buttons or the image do not reach the native edit, where they would move the
      // caret. While the edit holds the mouse capture they pass, so a selection dragged over the
      // buttons can be finished.
      if (HandleAllocated() && GetCapture() != Handle() &&
          (GetButtonsRect().Contains(p) || (FImageWidth > 0 && GetImageRect().Contains(p))))
        return;
      break;
    }
  }
  TCustomMaskEdit::DefaultHandler(Message);
  if (FMRUUpdatePending) {
    // The update waits until the native edit has processed the message. The flag is cleared first,
    // so messages sent during the update do not start it again.
    FMRUUpdatePending = false;
    UpdateMRUList();
  }
}

void TCustomDBEditEh::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CHAR: {
      // The whole character being typed, for type-ahead.
      char16_t unit = char16_t(Message.WParam);
      char32_t ch = unit;
      // A character beyond the basic plane arrives as two messages: 0xD83D followed by 0xDE00
      // makes 0x1F600. The first half leaves FTypedText empty, since there is no whole character
      // yet.
      if (unit >= 0xDC00 && unit < 0xE000 && FPendingHighSurrogate)
        ch = 0x10000 + ((char32_t(FPendingHighSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
      FTypedText = (unit >= 0xD800 && unit < 0xDC00) ? String() : Utf8Encode(ch);
      try {
        TCustomMaskEdit::Dispatch(Message);
      } catch (...) {
        FTypedText.clear();
        throw;
      }
      // The typed text is valid only while the message is dispatched; both ways out clear it.
      FTypedText.clear();
      return;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;
      if (FWantTabs) code |= DLGC_WANTTAB;
      if (FWantReturns) code |= DLGC_WANTALLKEYS;
      // Within a holder that wants Tab for itself, the edit has to ask for it too, or the dialog
      // would move the focus.
      if (auto* holder = dynamic_cast<TWinControl*>(FInplaceEditHolder))
        if (holder->Perform(WM_GETDLGCODE) & DLGC_WANTTAB) code |= DLGC_WANTTAB;
      Message.Result = code;
      return;
    }
    case WM_PASTE:
    case WM_CUT:
    case WM_UNDO:
      // These messages change the text without a key press, so editing has to be started here or
      // the native edit would still be read-only.
      FDataLink->StartEdit();
      break;
    case CN_COMMAND:
      TCustomMaskEdit::Dispatch(Message);
      if (HIWORD(Message.WParam) == EN_CHANGE && !FLoadingText) UpdateMRUList();
      return;
    case CM_ENTER:
      // Comes before the selection, because it reloads the text in its editing form and SelectAll
      // has to cover that.
      SetFocused(true);
      TCustomMaskEdit::Dispatch(Message);
      // A result of 0 or more means that the left button is up. When the edit is entered by mouse,
      // the caret stays where the click puts it.
      if (AutoSelect() && GetKeyState(VK_LBUTTON) >= 0) SelectAll();
      return;
    case CM_EXIT:
      if (IsMasked() && !Designing()) {
        ValidateEdit();
        AdjustMaskCursor();
      }
      DoExit();
      try {
        // The record takes the text before SetFocused(false) reloads it; the other way round the
        // user's input would be lost.
        FDataLink->UpdateRecord();
      } catch (...) {
        // The value stays unposted: the user corrects it where it is.
        SelectAll();
        SetFocus();
        throw;
      }
      SetFocused(false);
      AdjustMaskCursor();
      return;
    case CM_WANTSPECIALKEY: {
      Word key = Word(Message.WParam);
      if ((key == VK_RETURN || key == VK_ESCAPE) && MRUListOpen() && FMRUListbox->ItemIndex() >= 0) {
        Message.Result = 1;
        return;
      }
      TCustomMaskEdit::Dispatch(Message);
      // With modified text Escape belongs to the edit, which restores the old value; only the next
      // one can close a dialog.
      if (key == VK_ESCAPE && Modified()) Message.Result = 1;
      return;
    }
    // The link is lent, not handed over: the edit still owns it.
    case CM_GETDATALINK: Message.Result = reinterpret_cast<LRESULT>(FDataLink.get()); return;
    case CM_SHOWINGCHANGED:
      // In in-place mode ShowAtRect and HideEdit control the window themselves, so the usual
      // reaction to a visibility change is skipped.
      if (!FInplaceMode) TCustomMaskEdit::Dispatch(Message);
      return;
    case CM_EDITIMAGECHANGED_EH: RecreateWnd(); return;
  }
  if (DispatchVisual(Message)) return;
  TCustomMaskEdit::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// In-place mode

void TCustomDBEditEh::SetInplaceEditHolder(TObject* Holder) {
  if (Holder && Holder == FInplaceEditHolder) return;
  if (!Holder) {
    FInplaceEditHolder = nullptr;
    FInplaceEditHolderIntf = nullptr;
    FInplaceMode = false;
    return;
  }
  // The interface is checked before anything is assigned, so a rejected holder leaves the former
  // one in force.
  auto* intf = dynamic_cast<IInplaceEditHolderEh*>(Holder);
  if (!intf) throw Exception("InplaceEditHolder have to support IInplaceEditHolderEh interface");
  FInplaceEditHolder = Holder;
  FInplaceEditHolderIntf = intf;
  FInplaceMode = true;
}

void TCustomDBEditEh::ShowAtRect(const TRect& Rect) {
  if (!FInplaceMode) {
    SetBoundsRect(Rect);
    return;
  }
  // A cell scrolled out of view can give an empty rectangle, which hides the edit.
  if (Rect.Width() <= 0 || Rect.Height() <= 0) {
    HideEdit();
    return;
  }
  HandleNeeded();
  Invalidate();
  Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(FInplaceEditHolder));
  // Shows and places the window without redrawing; SetBounds then brings the control's own
  // position into line. The two Invalidate calls cover the old and the new area.
  SetWindowPos(Handle(), HWND_TOP, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(),
               SWP_SHOWWINDOW | SWP_NOREDRAW);
  SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  Invalidate();
  auto* holder = dynamic_cast<TWinControl*>(FInplaceEditHolder);
  // The edit takes the focus only from its holder, so showing it does not pull the focus away from
  // another control.
  if (holder && holder->Focused()) ::SetFocus(Handle());
}

void TCustomDBEditEh::HideEdit() {
  if (!FInplaceMode) {
    TControl::SetVisible(false);
    return;
  }
  if (!HandleAllocated() || !IsWindowVisible(Handle())) return;
  // Has to be asked before the window is hidden, since the answer decides whether the focus goes
  // back to the holder.
  bool hadFocus = Focused();
  Invalidate();
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  auto* holder = dynamic_cast<TWinControl*>(FInplaceEditHolder);
  if (hadFocus && holder && holder->HandleAllocated()) ::SetFocus(holder->Handle());
}

bool TCustomDBEditEh::GetVisible() {
  // In-place mode bypasses the Visible property, so the state of the window itself is what counts.
  if (FInplaceMode) return HandleAllocated() && IsWindowVisible(Handle());
  return TControl::Visible();
}

void TCustomDBEditEh::SetVisible(bool v) {
  if (!v && FInplaceMode) HideEdit();
  else TControl::SetVisible(v);
}

void TCustomDBEditEh::SetFocus() {
  if (FInplaceMode) {
    // Sets the focus on the window directly. The resulting WM_SETFOCUS passes through WndProc,
    // which makes the holder the form's focused control.
    if (HandleAllocated() && IsWindowVisible(Handle())) ::SetFocus(Handle());
    return;
  }
  TCustomMaskEdit::SetFocus();
}

// ---------------------------------------------------------------------------
// The drop-down protocol of the descendants

TEditButtonControlEh* TCustomDBEditEh::MainButtonControl() const {
  return FButtonControlList.empty() ? nullptr : FButtonControlList[0].EditButtonControl;
}

void TCustomDBEditEh::DropDown() {
  if (TEditButtonControlEh* c = MainButtonControl()) c->SetHeldDown(true);
  // The list of recent entries is closed without taking a value, so that it does not stay open
  // beside the drop-down.
  if (MRUListOpen()) MRUListCloseUp(false);
}

void TCustomDBEditEh::CloseUp(bool) {
  if (TEditButtonControlEh* c = MainButtonControl()) c->SetHeldDown(false);
}

void TCustomDBEditEh::EditButtonDefaultAction(bool) {
  // An up-down button has nothing to drop down, and an open drop-down is not opened a second time.
  if (FEditButton->Style() == ebsUpDownEh || FDroppedDown) return;
  DropDown();
  FDropDownClick = true;
}
