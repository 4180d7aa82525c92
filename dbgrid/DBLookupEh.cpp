// The lookup combo box.
#include "DBLookupEh.h"
#include "Clipbrd.h"

#include <algorithm>

#include "DBUtil.h"
#include "Forms.h"
#include "Messages.h"
#include "TypInfo.h"
#include "Utf8.h"

// Implements an edit that stands for one record of a list dataset and holds that record's key. Two
// data links feed it: the inherited one carries the key to and from the edited record, and
// FListLink reaches the list. DataLinkChanged settles the edited side and UpdateListFields the
// list side; until the latter sets FListActive, the list cannot drop down or be searched. A new
// key passes through SetKeyValue to KeyValueChanged, which refreshes text and grid, and UpdateData
// later hands it to the link. Typing runs the other way: LocateStr finds a record by its text and
// takes the key from it.
TOVANI_IMPLEMENT_CLASS(TLookupComboboxDropDownBoxEh, TPersistent)
TOVANI_IMPLEMENT_CLASS(TCustomDBLookupComboboxEh, TCustomDBEditEh)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBLookupComboboxEh, TCustomDBLookupComboboxEh)

// What form files set of the combo box.
TOVANI_IMPLEMENT_ENUM_INFO(TDBLookupComboboxEhStyle, "csDropDownEh", "csDropDownListEh")

TOVANI_PUBLISHED(TLookupComboboxDropDownBoxEh) {
  using B = TLookupComboboxDropDownBoxEh;
  Property("Align", &B::Align, &B::SetAlign).Default(daLeft);
  Property("AutoDrop", &B::AutoDrop, &B::SetAutoDrop).Default(false);
  Property("Rows", &B::Rows, &B::SetRows).Default(7);
  Property("ShowTitles", &B::ShowTitles, &B::SetShowTitles).Default(false);
  Property("Sizable", &B::Sizable, &B::SetSizable).Default(false);
  // The setter copies the given row into the box's own one with Assign, so the box does not take
  // over the object passed in.
  Property("SpecRow", &B::SpecRow, &B::SetSpecRow);
  Property("Width", &B::Width, &B::SetWidth).Default(0);
}

TOVANI_PUBLISHED(TDBLookupComboboxEh) {
  using C = TDBLookupComboboxEh;
  Property<String>("DataField", [](C* c) { return c->DataField(); }, [](C* c, const String& v) { c->SetDataField(v); });
  Property<TDataSource*>("DataSource", [](C* c) { return c->DataSource(); },
                         [](C* c, TDataSource* v) { c->SetDataSource(v); });
  // Setting this copies the settings with Assign. The combo box keeps the box it made in its
  // constructor.
  Property<TLookupComboboxDropDownBoxEh*>("DropDownBox", [](C* c) { return c->DropDownBox(); },
                                          [](C* c, TLookupComboboxDropDownBoxEh* v) { c->SetDropDownBox(v); });
  Property<String>("KeyField", [](C* c) { return c->KeyField(); }, [](C* c, const String& v) { c->SetKeyField(v); });
  Property<String>("ListField", [](C* c) { return c->ListField(); },
                   [](C* c, const String& v) { c->SetListField(v); });
  Property<Integer>("ListFieldIndex", [](C* c) { return c->ListFieldIndex(); },
                    [](C* c, Integer v) { c->SetListFieldIndex(v); })
      .Default(0);
  Property<TDataSource*>("ListSource", [](C* c) { return c->ListSource(); },
                         [](C* c, TDataSource* v) { c->SetListSource(v); });
  // The default repeats the value FStyle starts with in the class, as the 0 above does for
  // FListFieldIndex. Change both places together.
  Property<TDBLookupComboboxEhStyle>("Style", [](C* c) { return c->Style(); },
                                     [](C* c, TDBLookupComboboxEhStyle v) { c->SetStyle(v); })
      .Default(csDropDownListEh);
  PublishDropDownBoxEventsEh<TCustomDBLookupComboboxEh>(*this);
}

// ---------------------------------------------------------------------------
// The drop-down settings

TLookupComboboxDropDownBoxEh::TLookupComboboxDropDownBoxEh(TCustomDBLookupComboboxEh* AOwner)
    : TColumnDropDownBoxEh(AOwner) {}

// The handler set by the combo box captures the combo box, so it is dropped before the box goes.
TLookupComboboxDropDownBoxEh::~TLookupComboboxDropDownBoxEh() { SpecRow()->OnChanged = nullptr; }

// ---------------------------------------------------------------------------
// The list link

class TCustomDBLookupComboboxEh::TListSourceLinkEh : public TDataLink {
 public:
  explicit TListSourceLinkEh(TCustomDBLookupComboboxEh* AOwner) : FOwner(AOwner) {}
  // The combo box's destructor sets this to null, which is why both notifications below test it
  // first.
  TCustomDBLookupComboboxEh* FOwner;

 protected:
  void ActiveChanged() override {
    if (FOwner) FOwner->UpdateListFields();
  }
  void LayoutChanged() override {
    if (FOwner) FOwner->UpdateListFields();
  }
};

// ---------------------------------------------------------------------------
// Construction

TCustomDBLookupComboboxEh::TCustomDBLookupComboboxEh(TComponent* AOwner) : TCustomDBEditEh(AOwner) {
  // A key may span several fields, so the link accepts a list of names. CanModify therefore asks
  // each bound field, not just the first.
  DataLink()->SetMultiFields(true);
  FListLink = std::make_unique<TListSourceLinkEh>(this);
  FLookupSource = std::make_unique<TDataSource>();
  FDropDownBox = std::make_unique<TLookupComboboxDropDownBoxEh>(this);
  FDropDownBox->SpecRow()->OnChanged = [this](TObject*) { SpecRowChanged(); };
  // The grid is a component owned by this control and held as a plain pointer. Notification clears
  // the pointer if the grid is removed first, so users of FDataList test it for null.
  FDataList = new TPopupDataGridEh(this);
  FDataList->SetVisible(false);
  FDataList->SetParent(this);
  FDataList->SetCtl3D(true);
  FDataList->OnCloseUp = [this](TObject*, bool Accept) { CloseUp(Accept); };
  UpdateReadOnlyState();
}

// The callbacks are cut before the members go. FListLink loses its owner before its data source,
// because detaching a link can report a change, which would otherwise run UpdateListFields on a
// control that is being destroyed.
TCustomDBLookupComboboxEh::~TCustomDBLookupComboboxEh() {
  FDropDownBox->SpecRow()->OnChanged = nullptr;
  FListLink->FOwner = nullptr;
  FListLink->SetDataSource(nullptr);
  if (FDataList) FDataList->OnCloseUp = nullptr;
}

void TCustomDBLookupComboboxEh::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomDBEditEh::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FListSource) SetListSource(nullptr);
  // The box's own list source is a second source to watch. When it goes, the link is pointed back
  // at the main list source.
  if (FDropDownBox && AComponent == FDropDownBox->ListSource()) {
    FDropDownBox->SetListSource(nullptr);
    UpdateListLinkDataSource();
  }
  if (AComponent == FDataList) FDataList = nullptr;
}

bool TCustomDBLookupComboboxEh::Unbound() const {
  // All five settings must be empty. A control with only a list source and key field set is not
  // unbound here, although no data source takes its value.
  return !DataSource() && DataField().empty() && !FListSource && FListField.empty() && FKeyField.empty();
}

// Text is held as UTF-8, while the edit's selection messages count UTF-16 units. An "é" is two
// bytes but one unit, so byte lengths must not be sent to the edit.
Integer TCustomDBLookupComboboxEh::Len16(const String& S) const { return Integer(Utf8ToUtf16(S).size()); }

namespace {
// The position one whole character before Pos in the edit's UTF-16 text (a
// character beyond the basic plane takes two units).
Integer CharBefore(const std::u16string& Text, Integer Pos) {
  // For "a" followed by a character beyond the basic plane, the text has 3 units. From position 3
  // the first step gives 2, which is the second half of the pair, so another step gives 1.
  // Positions past the end are first pulled back to it, and 0 stays 0.
  Pos = std::min(Pos, Integer(Text.size()));
  if (Pos > 0) --Pos;
  if (Pos > 0 && Text[size_t(Pos)] >= 0xDC00 && Text[size_t(Pos)] < 0xE000) --Pos;
  return std::max(Pos, 0);
}
}  // namespace

// ---------------------------------------------------------------------------
// Properties

void TCustomDBLookupComboboxEh::CheckNotLookup() const {
  if (FLookupMode) throw EDatabaseError(SPropDefByLookupEh);
}

void TCustomDBLookupComboboxEh::SetKeyField(const String& v) {
  CheckNotLookup();
  if (v == FKeyField) return;
  FKeyField = v;
  UpdateListFields();
}

void TCustomDBLookupComboboxEh::SetListField(const String& v) {
  if (v == FListField) return;
  FListField = v;
  UpdateListFields();
}

void TCustomDBLookupComboboxEh::SetListFieldIndex(Integer v) {
  if (v == FListFieldIndex) return;
  FListFieldIndex = v;
  UpdateListFields();
}

void TCustomDBLookupComboboxEh::SetListSource(TDataSource* v) {
  // Null is let through in lookup mode too, since Notification calls this with null when the list
  // source is being removed.
  if (v) CheckNotLookup();
  if (v == FListSource) return;
  if (FListSource) FListSource->RemoveFreeNotification(this);
  FListSource = v;
  // Asks to be told when the source is destroyed, so that Notification can clear the pointer. The
  // old source's request is withdrawn before the pointer changes.
  if (v) v->FreeNotification(this);
  UpdateListLinkDataSource();
  UpdateListFields();
}

TDataSource* TCustomDBLookupComboboxEh::MainListSource() const {
  return FLookupMode ? FLookupSource.get() : FListSource;
}

bool TCustomDBLookupComboboxEh::UsesDropDownBoxListSource() const {
  // The cast is there because Focused() is not a const method. At design time the main list source
  // stays in use even when the box has its own.
  return FDropDownBox->ListSource() != nullptr && !ComponentState().Contains(csDesigning) &&
         const_cast<TCustomDBLookupComboboxEh*>(this)->Focused();
}

void TCustomDBLookupComboboxEh::UpdateListLinkDataSource() {
  FListLink->SetDataSource(UsesDropDownBoxListSource() ? FDropDownBox->ListSource() : MainListSource());
}

void TCustomDBLookupComboboxEh::SetFocused(bool Value) {
  // The base goes first because the choice of list source asks Focused(), which has to give the
  // new state by then.
  TCustomDBEditEh::SetFocused(Value);
  if (FDropDownBox->ListSource()) UpdateListLinkDataSource();
}

void TCustomDBLookupComboboxEh::NotifyListSource(TComponent* Component) {
  if (Component) Component->FreeNotification(this);
}

Byte TCustomDBLookupComboboxEh::GetDropDownGridOptions() { return Byte(FDataList->LookupOptions().Mask()); }

void TCustomDBLookupComboboxEh::SetDropDownGridOptions(Byte Options) {
  FDataList->SetLookupOptions(TDBLookupGridEhOptions::FromMask(Options));
}

void TCustomDBLookupComboboxEh::SetStyle(TDBLookupComboboxEhStyle v) {
  FStyle = v;
  UpdateReadOnlyState();
}

void TCustomDBLookupComboboxEh::SetDataField(const String& Value) {
  if (Value == FDataField) return;
  FDataField = Value;
  DataLinkChanged();
}

void TCustomDBLookupComboboxEh::SetDataSource(TDataSource* Value) {
  TCustomDBEditEh::SetDataSource(Value);
  if (Value && FListLink->DataSet() && FListLink->DataSet()->IsLinkedTo(Value))
    throw EDatabaseError(SCircularDataLinkEh);
  DataLinkChanged();
}

void TCustomDBLookupComboboxEh::ActiveChanged() {
  TCustomDBEditEh::ActiveChanged();
  DataLinkChanged();
}

// Works out what the edit is bound to. If DataField names one lookup field, that field supplies
// the list dataset, the key field and the names to bind; otherwise DataField is bound as it
// stands. Called again after each change of data field, data source or active state.
void TCustomDBLookupComboboxEh::DataLinkChanged() {
  // Rebinding the link below can report a change and lead back here. The flag stops that inner
  // call, and the catch block resets it so that an error does not block later calls.
  if (FInDataLinkChanged) return;
  FInDataLinkChanged = true;
  try {
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    TField* lookup = nullptr;
    // A list of names such as "A;B" does not enter lookup mode, even if one of its fields is a
    // lookup field.
    if (ds && ds->Active() && !FDataField.empty() && SplitFieldNames(FDataField).size() == 1) {
      TField* f = ds->FindField(FDataField);
      if (f && f->FieldKind() == fkLookup) lookup = f;
    }
    String linkFields = FDataField;
    if (lookup) {
      FLookupMode = true;
      FLookupField = lookup;
      FLookupSource->SetDataSet(lookup->LookupDataSet());
      // Written to the member directly, because SetKeyField throws once lookup mode is on.
      FKeyField = lookup->LookupKeyFields();
      UpdateListLinkDataSource();
      // The edit binds to the key fields the lookup field reads.
      linkFields = lookup->KeyFields();
    } else if (FLookupMode) {
      // FListSource was left alone during lookup mode, so it serves the list again from here. The
      // key field came from the lookup field and is emptied.
      FLookupMode = false;
      FLookupField = nullptr;
      FKeyField.clear();
      FLookupSource->SetDataSet(nullptr);
      UpdateListLinkDataSource();
    }
    // FDataField keeps the name that was set while the link may hold other names. With a lookup
    // field "City" whose key field is "CityID", DataField still answers "City" and the link is
    // bound to "CityID".
    if (DataLink()->FieldName() != linkFields) TCustomDBEditEh::SetDataField(linkFields);
    UpdateReadOnlyState();
    UpdateListFields();
    if (!Unbound()) DataLink()->ReloadValue();
  } catch (...) {
    FInDataLinkChanged = false;
    throw;
  }
  FInDataLinkChanged = false;
}

void TCustomDBLookupComboboxEh::SetKeyValue(const Variant& v) {
  // An equal key ends here: no modified flag, no event and no text refresh. Callers that need the
  // text right in that case set it themselves, as CloseUp and LocateStr do.
  if (VariantsEqualEh(FKeyValue, v)) return;
  FKeyValue = v;
  KeyValueChanged();
}

Variant TCustomDBLookupComboboxEh::GetVariantValue() {
  if (FTextValue) return Variant(Text());
  return FKeyValue;
}

void TCustomDBLookupComboboxEh::InternalSetValue(const Variant& AValue) {
  FTextValue = false;
  SetKeyValue(AValue);
}

// ---------------------------------------------------------------------------
// The list side

bool TCustomDBLookupComboboxEh::CanModify(bool StartEditing) {
  // Says whether the user may change the value. Bound to fields, each of them must allow it, and
  // with StartEditing the answer is whether the link went into edit mode, so a true argument has a
  // side effect. A data source with no bound field refuses; with no data source the control holds
  // its own value and may change.
  if (!(Unbound() || FListActive) || ReadOnly()) return false;
  if (DataLink()->BoundFieldCount() > 0) {
    for (Integer i = 0; i < DataLink()->BoundFieldCount(); ++i)
      if (!DataLink()->BoundFieldAt(i)->CanModify()) return false;
    if (StartEditing) return DataLink()->StartEdit();
  } else if (DataSource()) {
    return false;
  }
  return true;
}

bool TCustomDBLookupComboboxEh::IsValidChar(char32_t) { return true; }

bool TCustomDBLookupComboboxEh::IsKeyValueAcceptable(const TFieldsArrEh& KeyFields, const Variant& Value) {
  return KeyValueFitsKeyFieldsEh(KeyFields, Value);
}

// Moves the list dataset to the record with the current key and tells whether it was found.
// Callers read the list field right after a true result, so the move is part of the contract. A
// null key, a closed list, a key that does not fit the key fields or an error in the search all
// count as not found.
bool TCustomDBLookupComboboxEh::LocateKey() {
  TDataSet* ds = FListLink->DataSet();
  if (!ds || !ds->Active() || FKeyValue.IsNull() || !IsKeyValueAcceptable(FKeyFields, FKeyValue)) return false;
  try {
    // The key is kept aside and put back, so that whatever the move of the list record sets off
    // cannot leave another key here.
    Variant key = FKeyValue;
    bool found = ds->Locate(FKeyField, FKeyValue, {});
    FKeyValue = key;
    return found;
  } catch (const Exception&) {
    return false;
  }
}

String TCustomDBLookupComboboxEh::GetFieldText(TField* Field) {
  if (!Field) return String();
  if (Field->DataType() == ftMemo || Field->DataType() == ftWideMemo) return Field->AsString();
  return Field->DisplayText();
}

// Shows a text without marking anything as edited: the modified flags of the control and of the
// link are put back as they were.
void TCustomDBLookupComboboxEh::SetEditTextQuiet(const String& Text) {
  bool modified = Modified();
  bool linkModified = DataLink()->Modified();
  SetLoadedText(Text, false);
  SetModified(modified);
  DataLink()->SetModified(linkModified);
}

// Runs Work with OnChange held back, then fires it once when the text
// changed (however many text changes Work made).
void TCustomDBLookupComboboxEh::ChangeTextOnce(const std::function<void()>& Work) {
  // In a nested call the outer one already holds OnChange back and will report, so the inner one
  // just runs its work.
  if (FHoldingChange) {
    Work();
    return;
  }
  TNotifyEvent saved = OnChange;
  String before = Text();
  bool changed = false;
  FHoldingChange = true;
  OnChange = [&changed](TObject*) { changed = true; };
  try {
    Work();
  } catch (...) {
    OnChange = saved;
    FHoldingChange = false;
    throw;
  }
  OnChange = saved;
  FHoldingChange = false;
  // The flag catches changes that called OnChange, and the comparison catches those made without a
  // call. After an exception the handler is restored but not fired.
  if ((changed || Text() != before) && OnChange) OnChange(this);
}

// A text the user's choice brings: OnChange once when it differs.
void TCustomDBLookupComboboxEh::SetChosenText(const String& Text_) {
  if (Text_ == Text()) return;
  ChangeTextOnce([&] { SetEditTextQuiet(Text_); });
}

void TCustomDBLookupComboboxEh::ChooseText() {
  TSpecRowEh* spec = FDropDownBox->SpecRow();
  // The special row comes first: it wins if its value equals the key, or if it stands in for keys
  // the list lacks. After that the list record gives the text, and a key found in neither place
  // shows as empty.
  if (spec->Visible() && (spec->MatchesKeyValue(FKeyValue) || (spec->ShowIfNotInKeyList() && !LocateKey())))
    SetEditTextQuiet(spec->CellTextAt(FListFieldIndex));
  else if (LocateKey())
    SetEditTextQuiet(GetFieldText(FListFieldObj));
  else
    SetEditTextQuiet(String());
}

void TCustomDBLookupComboboxEh::UpdateListFields() {
  // An open list works on the fields resolved before it opened, so they are left alone until it
  // closes.
  if (FListVisible) return;
  // Everything is cleared first, so an exception while resolving leaves the list inactive rather
  // than half set up.
  FListActive = false;
  FListFieldObj = nullptr;
  FListFields.clear();
  FKeyFields.clear();
  TDataSet* ds = FListLink->Active() ? FListLink->DataSet() : nullptr;
  if (ds && !FKeyField.empty()) {
    // The list must not depend on the data source being edited, since then a move in the edited
    // data could change the list the key is looked up in.
    if (DataSource() && ds->IsLinkedTo(DataSource())) throw EDatabaseError(SCircularDataLinkEh);
    // In lookup mode the list shows the result field of the lookup field.
    TField* result =
        FLookupMode && FLookupField ? GetFieldProperty(ds, this, FLookupField->LookupResultField()) : nullptr;
    FListFieldObj = ResolveLookupListFieldsEh(ds, this, FKeyField, FListField, result, FListFieldIndex, FKeyFields,
                                              FListFields);
    FListActive = true;
  }
  UpdateReadOnlyState();
  // An unbound control without focus keeps its text, and so does one whose value is a free text.
  if (FFocused || !Unbound()) {
    if (FListActive && !FTextValue) ChooseText();
    else if (!FTextValue) SetEditTextQuiet(String());
  }
  Invalidate();
}

void TCustomDBLookupComboboxEh::UpdateReadOnlyState() {
  TCustomDBEditEh::UpdateReadOnlyState();
  // Only the drop-down style types freely.
  if (FStyle == csDropDownListEh && HandleAllocated()) SendMessageW(Handle(), EM_SETREADONLY, TRUE, 0);
}

void TCustomDBLookupComboboxEh::KeyValueChanged() {
  DataLink()->SetModified(true);
  SetModified(true);
  if (!Unbound() && FListActive) {
    TSpecRowEh* spec = FDropDownBox->SpecRow();
    // The text is replaced just when the key is found in the list. A key that is null or unknown
    // leaves the text alone, which lets LocateStr clear the key in csDropDownEh without wiping
    // what the user is typing.
    if (LocateKey() && !(spec->Visible() && spec->MatchesKeyValue(FKeyValue)))
      SetChosenText(GetFieldText(FListFieldObj));
  }
  if (FListVisible && FDataList) FDataList->SetKeyValue(FKeyValue);
  if (FStyle == csDropDownListEh && HandleAllocated()) SelectAllText();
  if (OnKeyValueChanged) OnKeyValueChanged(this);
}

// Sets the key and posts it to the link at once. If posting fails, the link's value is loaded
// again and the error goes on to the caller. Inside a running UpdateData the posting is skipped,
// as it would start a second one.
void TCustomDBLookupComboboxEh::SelectKeyValue(const Variant& Value) {
  SetKeyValue(Value);
  if (!InUpdateData()) {
    try {
      UpdateData();
    } catch (...) {
      DataLink()->ReloadValue();
      throw;
    }
  }
  TSpecRowEh* spec = FDropDownBox->SpecRow();
  if (FListActive && !LocateKey() && !spec->MatchesKeyValue(FKeyValue) &&
      !(spec->Visible() && spec->ShowIfNotInKeyList()))
    SetEditTextQuiet(String());
}

void TCustomDBLookupComboboxEh::SpecRowChanged() {
  // While the form loads, the row's settings arrive piece by piece, so nothing is refreshed yet.
  if (ComponentState().Contains(csLoading)) return;
  DataChanged();
  UpdateListFields();
  if (FDataList) FDataList->SetSpecRow(FDropDownBox->SpecRow());
}

void TCustomDBLookupComboboxEh::SelectAllText() {
  // The start lies past the end of the text and the end is 0, so the whole text is selected with
  // the caret at its beginning.
  if (HandleAllocated()) SendMessageW(Handle(), EM_SETSEL, 0x7FFFFFFF, 0);
}

void TCustomDBLookupComboboxEh::SelectNextPrior(bool Up) {
  TDataSet* ds = FListLink->DataSet();
  if (!CanModify(true) || !FListLink->Active() || !ds) return;
  // If the current key is not in the list, both directions go to the first record.
  if (LocateKey()) ds->MoveBy(Up ? -1 : 1);
  else ds->First();
  SetKeyValue(ds->FieldValues(FKeyField));
  if (FFocused) SelectAllText();
}

// ---------------------------------------------------------------------------
// Typing

bool TCustomDBLookupComboboxEh::LocateStr(const String& Str, bool PartialKey) {
  if (!FListActive || !CanModify(true) || !FListFieldObj) return false;
  TDataSet* ds = FListLink->DataSet();
  try {
    TLocateOptions options{loCaseInsensitive};
    if (PartialKey) options += loPartialKey;
    if (!ds->Locate(FListFieldObj->FieldName(), Variant(Str), options)) {
      if (FStyle == csDropDownEh) SetKeyValue(Variant::Null());
      return false;
    }
    // The internal text changes report one change, at the end.
    ChangeTextOnce([&] {
      FTextValue = false;
      SetKeyValue(ds->FieldValues(FKeyField));
      String full = GetFieldText(FListFieldObj);
      // SetKeyValue does nothing when the key is the same as before, so the full text may still
      // have to be shown here.
      if (full != Text()) TControl::SetText(full);
      // Selects the part that was not typed. Typing "be" and finding "Berlin" sends 6 and 2, so
      // "rlin" is selected with the caret after "Be", and the next character replaces that tail.
      if (HandleAllocated()) SendMessageW(Handle(), EM_SETSEL, WPARAM(Len16(full)), LPARAM(Len16(Str)));
    });
    return true;
  } catch (const Exception&) {
    if (FStyle == csDropDownEh) {
      SetKeyValue(Variant::Null());
    } else {
      SetEditTextQuiet(Text());
      if (HandleAllocated()) SetSelStart(Len16(Text()));
    }
    return false;
  }
}

void TCustomDBLookupComboboxEh::ProcessSearchStr(const String& Str) {
  // Only stored and internally calculated fields are searched; a list field of another kind
  // ignores typing.
  if (!FListFieldObj || (FListFieldObj->FieldKind() != fkData && FListFieldObj->FieldKind() != fkInternalCalc) ||
      !CanModify(true))
    return;
  std::u16string text = Utf8ToUtf16(Text());
  Integer start = HandleAllocated() ? SelStart() : Integer(text.size());
  Integer length = HandleAllocated() ? SelLength() : 0;
  if (Str == "\b") {
    // Backspace widens the selected (untyped) tail by one whole character.
    if (start == 0 && length == Integer(text.size())) {
      SendMessageW(Handle(), EM_SETSEL, WPARAM(text.size()), LPARAM(CharBefore(text, Integer(text.size()))));
    } else if (start > 0) {
      SendMessageW(Handle(), EM_SETSEL, WPARAM(text.size()), LPARAM(CharBefore(text, start)));
    }
    return;
  }
  // What stands before the selection counts as typed. With "Berlin" shown and "rlin" selected, an
  // "r" searches for "Ber". An empty Str searches again for the text up to the caret.
  String before = Utf16ToUtf8(text.substr(0, size_t(std::min<Integer>(start, Integer(text.size())))));
  LocateStr(before + Str, true);
}

void TCustomDBLookupComboboxEh::KeyDown(Word& Key, TShiftState Shift) {
  TCustomDBEditEh::KeyDown(Key, Shift);
  if (Key == 0) return;
  TSpecRowEh* spec = FDropDownBox->SpecRow();
  if (FListActive && spec->Visible() && ShortCut(Key, Shift) == spec->ShortCut()) {
    SetKeyValue(spec->Value());
    SetChosenText(spec->CellTextAt(FListFieldIndex));
    SelectAllText();
    Key = 0;
    return;
  }
  if (FListVisible && FDataList) {
    bool ctrl = Shift.Contains(ssCtrl);
    // The movement keys drive the open grid and are used up. Other keys leave here untouched, so
    // the arrow and Delete handling below applies to a closed list.
    if (Key == VK_CONTROL || Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN ||
        (ctrl && (Key == VK_HOME || Key == VK_END))) {
      FDataList->KeyDown(Key, Shift);
      Key = 0;
    }
    return;
  }
  if ((Key == VK_UP || Key == VK_DOWN) && FListActive && CanModify(true) && !Shift.Contains(ssAlt)) {
    SelectNextPrior(Key == VK_UP);
    Key = 0;
    return;
  }
  if (Key == VK_DELETE && FStyle == csDropDownListEh && CanModify(true)) {
    bool allSelected = HandleAllocated() && SelStart() == 0 && SelLength() == Len16(Text());
    // A required bound field is cleared just when the whole text is selected; an unbound or
    // optional one is cleared either way. The test for no bound fields stands before GetMainField,
    // so the main field is not asked for when there is none. The key is used up even if nothing
    // was cleared.
    if ((allSelected && DataLink()->BoundFieldCount() > 0) || DataLink()->BoundFieldCount() == 0 ||
        !DataLink()->GetMainField()->Required()) {
      SetKeyValue(Variant::Null());
      SetChosenText(String());
    }
    Key = 0;
  }
}

void TCustomDBLookupComboboxEh::KeyPress(char32_t& Key) {
  if (FListVisible && (Key == U'\r' || Key == 27)) {
    // Enter accepts the grid's choice and Escape drops it. This comes before the base sees the
    // key, so closing the list is all the key does.
    CloseUp(Key == U'\r');
    Key = 0;
    return;
  }
  TCustomDBEditEh::KeyPress(Key);
  if (Key == 0) return;
  if (Key == 8 && FStyle == csDropDownListEh) {
    ProcessSearchStr("\b");
    Key = 0;
    return;
  }
  if (Key >= 32) {
    if (FDropDownBox->AutoDrop() && FListActive && !FListVisible) DropDown();
    if (FStyle == csDropDownListEh) {
      // In the list style the character goes to the search and is then zeroed, so the edit does
      // not insert it.
      String typed = GetTypedText().empty() ? Utf8Encode(Key) : GetTypedText();
      ProcessSearchStr(typed);
      Key = 0;
    }
  }
}

void TCustomDBLookupComboboxEh::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // In the list style a press on the text opens the list.
  bool onText = !GetButtonsRect().Contains(TPoint(X, Y));
  if (Button == mbLeft && !Shift.Contains(ssDouble) && onText && FStyle == csDropDownListEh && IsDataLinkUsable() &&
      !FListVisible) {
    DropDown();
    // Set before the base handles the press. Click tests it to tell the press that opened the list
    // from a later one, which closes it.
    FOpenedByPress = true;
  }
  TCustomDBEditEh::MouseDown(Button, Shift, X, Y);
}

void TCustomDBLookupComboboxEh::Click() {
  TCustomDBEditEh::Click();
  if (FStyle == csDropDownListEh && FListVisible && !FOpenedByPress) CloseUp(false);
  FOpenedByPress = false;
}

bool TCustomDBLookupComboboxEh::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  if (FListVisible && FDataList) return FDataList->DoMouseWheelDown(Shift, MousePos);
  if (Shift.Contains(ssShift) || ReadOnly() || !CanModify(true)) return false;
  SelectNextPrior(false);
  return true;
}

bool TCustomDBLookupComboboxEh::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  if (FListVisible && FDataList) return FDataList->DoMouseWheelUp(Shift, MousePos);
  if (Shift.Contains(ssShift) || ReadOnly() || !CanModify(true)) return false;
  SelectNextPrior(true);
  return true;
}

void TCustomDBLookupComboboxEh::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CHAR: {
      char32_t ch = char32_t(Message.WParam);
      bool before = HandleAllocated();
      // Read before the base handles the character, since that moves the caret.
      Integer oldStart = before ? SelStart() : 0;
      TCustomDBEditEh::Dispatch(Message);
      // The first half of a character beyond the basic plane waits for the
      // second: the text has not changed yet.
      bool firstHalf = ch >= 0xD800 && ch < 0xDC00;
      if (FStyle != csDropDownEh || ch == 0 || firstHalf || ch == VK_DELETE || ch == 27 || ch == U'\r' || ch == 9 ||
          GetKeyState(VK_MENU) < 0 || GetKeyState(VK_CONTROL) < 0 || !HandleAllocated())
        return;
      Integer len = Len16(Text());
      // The caret after the typed character: two UTF-16 units on for a
      // character beyond the basic plane (this message is its second half).
      bool pair = ch > 0xFFFF || (ch >= 0xDC00 && ch < 0xE000);
      // Typing "e" after the "B" of "Brlin" has an old start of 1, so the caret belongs at 2.
      // Backspace gives one less than the old start.
      Integer caret = ch == 8 ? oldStart - 1 : oldStart + (pair ? 2 : 1);
      // At the end of the text the typed part is completed to a matching record. In the middle the
      // whole text must match, and then the caret is put back where the user was typing.
      if (SelStart() == len && SelLength() == 0 && ch != 8) {
        ProcessSearchStr(String());
      } else if (LocateStr(Text(), false)) {
        SendMessageW(Handle(), EM_SETSEL, WPARAM(Len16(Text())), LPARAM(caret));
      }
      return;
    }
    case WM_KEYDOWN:
      // Delete in free text: the edit deletes, then the rest is located.
      if (Message.WParam == VK_DELETE && FStyle == csDropDownEh && HandleAllocated()) {
        if (!CanModify(true)) return;
        Integer oldStart = SelStart();
        TCustomDBEditEh::Dispatch(Message);
        if (LocateStr(Text(), false)) SendMessageW(Handle(), EM_SETSEL, WPARAM(Len16(Text())), LPARAM(oldStart));
        return;
      }
      break;
    case WM_CUT:
      if (!CanModify(true)) return;
      TCustomDBEditEh::Dispatch(Message);
      if (FStyle == csDropDownEh) LocateStr(Text(), false);
      return;
    case WM_PASTE:
      if (!CanModify(true)) return;
      if (FStyle == csDropDownEh) {
        TCustomDBEditEh::Dispatch(Message);
        LocateStr(Text(), false);
      } else if (Clipboard()->HasFormat(CF_UNICODETEXT) || Clipboard()->HasFormat(CF_TEXT)) {
        // A fixed list takes pasted text as typed search text.
        ProcessSearchStr(Clipboard()->AsText());
      }
      return;
    case CM_WANTSPECIALKEY:
      if (FListVisible && (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
        // Claims Enter and Escape while the list is open, so that they reach KeyPress and close
        // the list instead of acting on the form.
        Message.Result = 1;
        return;
      }
      break;
    case WM_KILLFOCUS:
      // WParam is the window receiving the focus. If that is the grid itself, the list stays open.
      if (FListVisible && FDataList && HWND(Message.WParam) != FDataList->Handle()) CloseUp(false);
      break;
  }
  TCustomDBEditEh::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// Loading and posting the value

void TCustomDBLookupComboboxEh::DataChanged() {
  // The value being loaded is a free text, not a key. It is shown and looked up in the list, and
  // if a record now has that text, its key takes over and FTextValue goes off.
  if (DataLink()->DataIndependent() && FTextValue) {
    String text = VarToStr(DataLink()->IndependentValue());
    SetEditTextQuiet(text);
    LocateStr(text, false);
    FTextValue = FKeyValue.IsNull();
    SetModified(false);
    return;
  }
  Variant key = Variant::Null();
  if (DataLink()->BoundFieldCount() > 0 && DataLink()->IsDataSetOpen())
    key = DataLink()->DataSet()->FieldValues(DataLink()->FieldName());
  else if (DataLink()->DataIndependent())
    key = DataLink()->IndependentValue();
  // Assigned directly and not through SetKeyValue, because loading must not mark the control as
  // modified or fire OnKeyValueChanged.
  FKeyValue = key;
  if (FListActive) ChooseText();
  else if (!Unbound()) SetEditTextQuiet(String());
  SetModified(false);
}

void TCustomDBLookupComboboxEh::UpdateData() {
  if (FListActive && OnNotInList && FListFieldObj) {
    TDataSet* ds = FListLink->DataSet();
    if (!ds->Locate(FListFieldObj->FieldName(), Variant(Text()), {loCaseInsensitive})) {
      bool recheck = false;
      // The handler may, for instance, add the missing record to the list and set recheck. The
      // text is then searched once more and the new record's key is taken.
      OnNotInList(this, Text(), recheck);
      if (recheck && ds->Locate(FListFieldObj->FieldName(), Variant(Text()), {loCaseInsensitive}))
        SetKeyValue(ds->FieldValues(FKeyField));
    }
  }
  if (FFocused) ValidateEdit();
  if (CallOnUpdateData()) return;
  TSpecRowEh* spec = FDropDownBox->SpecRow();
  // A control bound to no data may hold a text the list lacks: in csDropDownEh, "Oslo" with no
  // such record becomes the value itself. A visible special row rules this out, and the key is
  // assigned instead.
  if (DataLink()->DataIndependent() && FListActive && !LocateKey() && !Text().empty() && FStyle == csDropDownEh &&
      !spec->Visible()) {
    FTextValue = true;
    DataLink()->AssignValue(Variant(Text()));
  } else {
    FTextValue = false;
    DataLink()->AssignValue(FKeyValue);
  }
  SetModified(false);
}

// ---------------------------------------------------------------------------
// The drop-down

void TCustomDBLookupComboboxEh::EditButtonDefaultAction(bool Down) {
  if (FListVisible) {
    CloseUp(false);
    return;
  }
  TCustomDBEditEh::EditButtonDefaultAction(Down);
}

// Sets up the popup grid from the box's settings and shows it below or beside the control. The
// current key goes in after the source and fields are set, as the grid has to find its record
// there. FListVisible is set near the end and from then on holds UpdateListFields back.
void TCustomDBLookupComboboxEh::DropDown() {
  if (FListVisible || !FListActive || !FDataList) return;
  if (CanFocus() && !Focused()) SetFocus();
  if (OnDropDown) OnDropDown(this);
  TPopupDataGridEh* g = FDataList;
  g->SetKeyValue(Variant::Null());
  g->SetSpecRow(FDropDownBox->SpecRow());
  g->SetColor(Color());
  g->SetFont(Font());
  g->SetShowTitles(FDropDownBox->ShowTitles());
  g->SetUseMultiTitle(FDropDownBox->UseMultiTitle());
  g->SetListReadOnly(!CanModify(false));
  TDataSet* ds = FListLink->DataSet();
  Integer rows = FDropDownBox->Rows();
  Integer count = ds->RecordCount();
  // Three records with Rows at 7 give a list of 3 rows. A count of 0 or less keeps the full 7.
  if (count > 0 && count < rows) rows = count;
  g->SetKeyField(FKeyField);
  String names;
  for (TField* f : FListFields) names += f->FieldName() + ";";
  g->SetListField(names);
  Integer index = 0;
  for (size_t i = 0; i < FListFields.size(); ++i)
    if (FListFields[i] == FListFieldObj) index = Integer(i);
  g->SetListFieldIndex(index);
  g->SetAutoFitColWidths(false);
  g->SetListSource(FListLink->DataSource());
  g->HandleNeeded();
  g->SetRowCount(rows);
  Integer width = FDropDownBox->Width();
  // A Width of -1 fits the columns, 0 or another negative value takes the control's width, and a
  // positive one is used as given. The next step widens a narrower list: 80 under a control of 120
  // becomes 120.
  if (width == -1) g->SetClientWidth(g->GetColumnsWidth());
  else g->SetWidth(width <= 0 ? Width() : width);
  if (g->Width() < Width()) g->SetWidth(Width());
  g->SetAutoFitColWidths(FDropDownBox->AutoFitColWidths());
  g->SetKeyValue(FKeyValue);
  g->SetListReadOnly(!CanModify(false));
  TPoint p = FitDropDownToControlEh(this, g, Integer(FDropDownBox->Align()));
  // The grid is shown without being activated, so the edit keeps the focus and goes on receiving
  // keys.
  SetWindowPos(g->Handle(), HWND_TOP, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  g->SetVisible(true);
  g->SizeGrip()->SetGripVisible(FDropDownBox->Sizable());
  g->SetRowCount(rows);
  FListVisible = true;
  Invalidate();
  // The sizing done above does not count. Only a change made after this makes CloseUp store the
  // new rows and width in the box.
  g->SetSizeChanged(false);
  TCustomDBEditEh::DropDown();
  FDroppedDown = true;
}

void TCustomDBLookupComboboxEh::CloseUp(bool Accept) {
  if (!FListVisible || !FDataList) return;
  TPopupDataGridEh* g = FDataList;
  if (GetCapture()) SendMessageW(GetCapture(), WM_CANCELMODE, 0, 0);
  // The choice is read before the grid loses its list source further down.
  Variant chosen = g->KeyValue();
  if (g->HandleAllocated())
    SetWindowPos(g->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  g->SetVisible(false);
  // Cleared before the new key is set, so that KeyValueChanged does not pass the key back to the
  // closing grid.
  FListVisible = false;
  if (g->SizeChanged()) {
    FDropDownBox->SetRows(g->RowCount());
    FDropDownBox->SetWidth(g->Width());
  }
  g->SetAutoFitColWidths(false);
  g->SetListSource(nullptr);
  Invalidate();
  FDroppedDown = false;
  TCustomDBEditEh::CloseUp(Accept);
  if (Accept && CanModify(true)) {
    FTextValue = false;
    SetKeyValue(chosen);
    TSpecRowEh* spec = FDropDownBox->SpecRow();
    // The text is set here even if the key did not change. In csDropDownEh the user may have typed
    // over it, and choosing the same record has to bring its text back.
    if (spec->Visible() && (spec->MatchesKeyValue(chosen) || (spec->ShowIfNotInKeyList() && !LocateKey())))
      SetChosenText(spec->CellTextAt(FListFieldIndex));
    else if (LocateKey())
      SetChosenText(GetFieldText(FListFieldObj));
    SelectAllText();
  }
  if (FStyle == csDropDownEh) SelectAllText();
  if (OnCloseUp) OnCloseUp(this, Accept);
}
