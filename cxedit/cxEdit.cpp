// The editor control: its value, the validation and posting pipeline, the
// editor keys, focus handling, repository items, in-place activation, the
// mouse on its buttons, painting and automatic size; and its data binding.
#include <algorithm>

#include "Forms.h"
#include "Messages.h"
#include "Streaming.h"
#include "TypInfo.h"
#include "cxEdit.h"

TOVANI_IMPLEMENT_CLASS(TcxEditDataBinding, TPersistent)
TOVANI_IMPLEMENT_CLASS(TcxEditChangeEventsCatcher, TObject)
TOVANI_IMPLEMENT_CLASS(TcxCustomEditData, TObject)
TOVANI_IMPLEMENT_CLASS(TcxCustomEdit, TcxContainer)

namespace {
const TcxResourceString cxSEditRepositoryItemNotAcceptable{"The repository item is not acceptable"};

// Holds a counter for the length of a scope.
struct TCountGuard {
  Integer& C;
  explicit TCountGuard(Integer& AC) : C(AC) { ++C; }
  ~TCountGuard() { if (C > 0) --C; }
};
// Puts back the value found on entry rather than false, so guards on the same flag can nest: with
// true set outside and false inside, the flag is true again when the inner scope ends, even if an
// exception ends it.
struct TFlagGuard {
  bool& F;
  bool Old;
  TFlagGuard(bool& AF, bool AValue) : F(AF), Old(AF) { F = AValue; }
  ~TFlagGuard() { F = Old; }
};
}  // namespace

// ---------------------------------------------------------------------------
// Data binding

TcxEditDataBinding::TcxEditDataBinding(TcxCustomEdit* AEdit)
    : FEdit(AEdit), FProvider(std::make_unique<TcxCustomEditDefaultValuesProvider>(nullptr)) {}

TcxEditDataBinding::~TcxEditDataBinding() = default;

// Takes ownership. reset destroys the provider held before, so a pointer to the old one must not
// be used after this call.
void TcxEditDataBinding::SetDefaultValuesProvider(TcxCustomEditDefaultValuesProvider* AProvider) {
  FProvider.reset(AProvider);
}

TPersistent* TcxEditDataBinding::GetOwner() { return FEdit; }

void TcxEditDataBinding::PropertiesChanged() {
  TcxCustomEditProperties* p = FEdit->GetEffectiveProperties();
  if (!FEdit->RepositoryItem()) {
    p->Changed();
    return;
  }
  // A shared properties object: only this editor hears of it.
  p->BeginUpdate();
  p->Changed();
  p->EndUpdate(false);
  FEdit->PropertiesChanged(static_cast<TObject*>(p));
}

void TcxEditDataBinding::GetDisplayValue(Variant& AValue) { AValue = Variant(FEdit->DisplayText()); }
bool TcxEditDataBinding::IsModified() { return FEdit->EditModified(); }
// There is no separate edit mode here: editing and modified are the same state of the editor.
// RequestEditing therefore returns at once when the editor is already modified, and EnterEditMode
// only has to mark it changed.
bool TcxEditDataBinding::IsEditing() { return FEdit->EditModified(); }
void TcxEditDataBinding::GetStoredValue(Variant& AValue) { AValue = FEdit->EditValue(); }
void TcxEditDataBinding::Reset() { FEdit->ResetEditValue(); }
void TcxEditDataBinding::AssignDisplayValue(const Variant& AValue) { PassDisplayValueToEdit(AValue); }
bool TcxEditDataBinding::EnterEditMode() {
  FEdit->SetEditChanged(true);
  return true;
}
bool TcxEditDataBinding::CanPostEditValue() {
  return FEdit->ComponentState().Contains(csDesigning) || !FEdit->EditModified();
}
void TcxEditDataBinding::DataChanged() {
  if (FEdit->Focused()) FEdit->SetEditChanged(true);
}
void TcxEditDataBinding::UpdateDisplayValue() { FEdit->UpdateDrawValue(); }
void TcxEditDataBinding::PassDisplayValueToEdit(const Variant& AValue) { FEdit->SetDisplayValueFromData(AValue); }

// ---------------------------------------------------------------------------
// Change-events catcher and edit data

void TcxEditChangeEventsCatcher::Lock(bool ALock, bool AInvokeChanged) {
  if (ALock) {
    // Only the outermost lock clears the two flags, so events noted under an outer lock survive an
    // inner one. However often a change is noted while locked, its handler runs once. Nesting
    // example: lock, lock, unlock, unlock takes the count through 1, 2, 1, 0, and only the last
    // step can fire.
    if (FLockCount == 0) OnChangeEvent = OnEditValueChangedEvent = false;
    ++FLockCount;
    return;
  }
  if (FLockCount <= 0) return;
  if (--FLockCount != 0 || !AInvokeChanged) return;
  auto state = FEdit->ComponentState();
  if (state.Contains(csLoading) || state.Contains(csDestroying) || FEdit->IsDestroying()) return;
  // The replay order is fixed: the change event comes before the edit-value event, whichever was
  // noted first.
  if (OnChangeEvent && FEdit->HasOnChangeHandler()) FEdit->DoChange();
  if (OnEditValueChangedEvent && FEdit->HasOnEditValueChangedHandler()) FEdit->DoEditValueChanged();
}

TcxCustomEditData::TcxCustomEditData(TcxCustomEdit* AEdit)
    : FEdit(AEdit), FFreeNotificator(std::make_unique<TcxFreeNotificator>()) {
  // The editor may be freed before its data, which a host can keep between activations. Clearing
  // FEdit then keeps the destructor from calling RemoveSender with a dead pointer.
  FFreeNotificator->OnComponentFreed = [this](TObject*, TComponent* C) {
    if (C == FEdit) FEdit = nullptr;
  };
  if (FEdit) FFreeNotificator->AddSender(FEdit);
  // New data starts out as cleared, so the first Activate that gets it runs InitializeEditData.
  Clear();
}

TcxCustomEditData::~TcxCustomEditData() {
  if (FEdit) FFreeNotificator->RemoveSender(FEdit);
}

void TcxCustomEditData::Clear() { Cleared = true; }

// ---------------------------------------------------------------------------
// Construction

TcxCustomEdit::TcxCustomEdit(TComponent* AOwner, bool AIsInplace, const TcxEditPropertiesFactory& AProperties,
                             const TcxContainerStyleFactory& AStyleFactory)
    : TcxContainer(AOwner, AStyleFactory ? AStyleFactory : TcxEditStyle::Factory()), FIsInplace(AIsInplace) {
  // UpdateState returns at once while this is set, so nothing is laid out from a half-built
  // editor. The state is worked out once, below, if a window handle already exists.
  FCreating = true;
  InitializeEditor(AProperties ? AProperties(this) : new TcxCustomEditProperties(this));
  FCreating = false;
  if (HandleAllocated()) UpdateStateFromCursor();
}

// Takes ownership of AProperties. The order matters: the properties create the view info and view
// data, and the binding must exist before OnPropertiesChanged is hooked up, because
// PropertiesChanged asks the binding whether it has data. This runs from the constructor, so
// overrides in derived classes are not yet in force.
void TcxCustomEdit::InitializeEditor(TcxCustomEditProperties* AProperties) {
  FFirstSize = true;
  FChangeEventsCatcher = std::make_unique<TcxEditChangeEventsCatcher>(this);
  FProperties.reset(AProperties);
  SetViewInfo(FProperties->CreateViewInfo());
  if (FIsInplace) {
    // An in-place editor's styles use no controller: the host styles it.
    Style()->SetStyleController(nullptr);
  }
  {
    // This view data lives only long enough to read its content parameters. CreateViewData copies
    // them into every later view data of an in-place editor.
    std::unique_ptr<TcxCustomEditViewData> vd(FProperties->CreateViewData(Style(), FIsInplace));
    FInplaceContentParams = vd->ContentParams;
  }
  SetControlStyle(ControlStyle() + csCaptureMouse + csSetCaption + csReplicatable);
  SetTabStop(true);
  if (TWinControl* inner = CreateInnerEdit()) {
    InitializeInnerEdit();
    SetInnerControl(inner);
  }
  FDataBinding.reset(CreateDataBinding());
  FAutoSize = !FIsInplace;
  FCapturedPressedButton = -1;
  FEditValue = Null();
  FProperties->OnPropertiesChanged = [this](TObject* Sender) { PropertiesChanged(Sender); };
  if (FIsInplace) {
    // A host's cell editor takes every key; Tab too when no inner control
    // would ask for it.
    TcxWantedKeys keys{wkAllKeys, wkArrows};
    if (!FInnerEditClassExists) keys.Include(wkTab);
    SetWantedKeys(keys);
  }
  FInplaceTimer = std::make_unique<TcxTimer>();
  FInplaceTimer->SetEnabled(false);
  // A one-shot timer for double clicks that begin in the host: ActivateByMouse starts it, and a
  // left press in MouseDown while it still runs counts as the second click. The handler switches
  // it off after the first tick.
  FInplaceTimer->SetInterval(GetDoubleClickTime());
  FInplaceTimer->SetOnTimer([this](TObject*) { FInplaceTimer->SetEnabled(false); });
  if (!FIsInplace) FProperties->SetDefaultValuesProviderQuiet(FDataBinding->QueryDefaultValuesProvider());
  GetViewInfo()->Edit = this;
  // The first SetParent with a real parent finishes the setup and clears this flag, so that work
  // is done once.
  FDeferredSetup = true;
}

TcxEditDataBinding* TcxCustomEdit::CreateDataBinding() { return new TcxEditDataBinding(this); }

void TcxCustomEdit::SetDataBindingObject(TcxEditDataBinding* ABinding) {
  FDataBinding.reset(ABinding);   // the old provider leaves the properties
  // With a repository item in use there is nothing to set here, because GetEffectiveProperties
  // gives the item's properties this editor's provider on each call.
  if (!FIsInplace && !FRepositoryItem)
    FProperties->SetDefaultValuesProviderQuiet(FDataBinding->QueryDefaultValuesProvider());
}

void TcxCustomEdit::InitializeInnerEdit() {
  if (TWinControl* inner = InnerControl()) inner->SetParentShowHint(false);
}

TcxCustomEdit::~TcxCustomEdit() {
  // Set before anything is torn down, because InnerEditNotReady tests it. The order below matters:
  // leave the repository item so it cannot call a dead editor, unhook the properties event, take
  // the binding's provider out of the properties, and only then destroy the binding and the
  // properties.
  FDestroying = true;
  Destroying();
  FInplaceTimer.reset();
  if (FRepositoryItem) {
    FRepositoryItem->RemoveListener(this);
    FRepositoryItem->RemoveFreeNotification(this);
    FRepositoryItem = nullptr;
  }
  FProperties->OnPropertiesChanged = nullptr;
  if (!FIsInplace) FProperties->SetDefaultValuesProviderQuiet(nullptr);
  FDataBinding.reset();
  FSavedFlags.clear();
  FProperties.reset();
  FChangeEventsCatcher.reset();
}

void TcxCustomEdit::SetParent(TWinControl* AParent) {
  if (AParent && FDeferredSetup) {
    FDeferredSetup = false;
    FDataBinding->RefreshBinding();
    PropertiesChanged(static_cast<TObject*>(FProperties.get()));
    FDataBinding->UpdateDisplayValue();
  }
  TcxContainer::SetParent(AParent);
}

void TcxCustomEdit::SetName(const String& NewName) {
  TcxContainer::SetName(NewName);
  // The name can be set before InitializeEditor has created the binding, hence the check.
  if (FDataBinding) FDataBinding->RefreshBinding();
}

void TcxCustomEdit::GetTabOrderList(std::vector<TWinControl*>& List) {
  TcxContainer::GetTabOrderList(List);
  // While a cell editor is showing, its host is dropped from the tab order, so that tabbing does
  // not stop at both. If the host is not in the list, nothing is erased.
  if (FIsInplace && Visible() && Parent()) List.erase(std::remove(List.begin(), List.end(), Parent()), List.end());
}

void TcxCustomEdit::Loaded() {
  TcxContainer::Loaded();
  // Clicks and change events are held back while the loaded state settles, so that handlers do not
  // take it for user input. ReadState unhooked OnPropertiesChanged; it is hooked up again below
  // unless a repository item supplies the properties, and PropertiesChanged is then called once by
  // hand for all that was read.
  HoldChangeEvents(true, false);
  HoldClick(true);
  FDataBinding->RefreshBinding();
  UpdateStateFromCursor();
  if (!FRepositoryItem) FProperties->OnPropertiesChanged = [this](TObject* Sender) { PropertiesChanged(Sender); };
  PropertiesChanged(static_cast<TObject*>(GetEffectiveProperties()));
  GetViewInfo()->Shadow = false;
  ContainerStyleChanged(Style());
  HoldClick(false);
  HoldChangeEvents(false, false);
}

void TcxCustomEdit::ReadState(TReader* Reader) {
  // The values read are the stream's, not a change for the editor to react to.
  FProperties->OnPropertiesChanged = nullptr;
  TcxContainer::ReadState(Reader);
}

void TcxCustomEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TcxContainer::Notification(AComponent, Operation);
  // The item is being freed, so the editor falls back to its own properties.
  if (Operation == opRemove && AComponent == FRepositoryItem) SetRepositoryItem(nullptr);
}

// ---------------------------------------------------------------------------
// Properties and repository items

TcxCustomEditProperties* TcxCustomEdit::GetEffectiveProperties() {
  // Code that reads settings should come through here and not use FProperties, which is out of
  // effect while a repository item is set.
  if (!FRepositoryItem) return FProperties.get();
  TcxCustomEditProperties* p = FRepositoryItem->Properties();
  // Several editors can share the item's properties, so each call points them at the defaults of
  // the editor that asks. What they answer for defaults holds only until another editor asks. The
  // binding can still be null during construction.
  p->SetDefaultValuesProviderQuiet(FDataBinding ? FDataBinding->QueryDefaultValuesProvider() : nullptr);
  return p;
}

bool TcxCustomEdit::AcceptsRepositoryItem(TcxEditRepositoryItem* AItem) {
  // Null is accepted because it means removing the item. Otherwise the item's properties must be
  // of this editor's properties class or a descendant of it.
  return !AItem || AItem->Properties()->InheritsFrom(GetPropertiesClass());
}

void TcxCustomEdit::SetRepositoryItem(TcxEditRepositoryItem* Value) {
  if (Value == FRepositoryItem) return;
  // Thrown before anything is touched, so a refused item leaves the current one in place.
  if (!AcceptsRepositoryItem(Value)) throw EcxEditError(cxLoadResourceText(cxSEditRepositoryItemNotAcceptable));
  ReleasingFocusHook();
  if (FRepositoryItem) {
    FRepositoryItem->RemoveListener(this);
    FRepositoryItem->RemoveFreeNotification(this);
  }
  FRepositoryItem = Value;
  if (Value) {
    Value->AddListener(this);
    Value->FreeNotification(this);
  }
  // While loading, the change is not announced and the event is not hooked up here, since Loaded
  // does both at its end. During destruction neither is wanted.
  bool quiet = ComponentState().Contains(csLoading) || IsDestroying();
  if (Value) {
    FProperties->SetDefaultValuesProviderQuiet(nullptr);
    if (!quiet) PropertiesChanged(static_cast<TObject*>(Value->Properties()));
    // The editor's own properties no longer take effect, so changes to them must not reach
    // PropertiesChanged.
    FProperties->OnPropertiesChanged = nullptr;
  } else {
    if (!quiet) FProperties->OnPropertiesChanged = [this](TObject* Sender) { PropertiesChanged(Sender); };
    FProperties->AttachDefaultValuesProvider(FDataBinding->QueryDefaultValuesProvider());
  }
  RepositoryItemChanged();
}

void TcxCustomEdit::ItemRemoved(TcxEditRepositoryItem* Sender) {
  // Only the pointer is dropped. The item announces its own removal, so there is no listener to
  // take off it.
  if (Sender == FRepositoryItem) FRepositoryItem = nullptr;
}

void TcxCustomEdit::PropertiesChanged(TcxEditRepositoryItem* Sender) {
  if (ComponentState().Contains(csLoading) || IsDestroying()) return;
  PropertiesChanged(static_cast<TObject*>(Sender->Properties()));
}

void TcxCustomEdit::PropertiesChanged(TObject* Sender) {
  // Text that passed under the old settings may fail under the new ones, so it must be checked
  // again.
  FValidated = false;
  if (!InnerEditNotReady()) SetReadOnlyOfInnerEdit(IsReadOnlyNow());
  // Input that can no longer be stored stops counting as a user change, so leaving the editor does
  // not validate it.
  if (FUserChanged && IsReadOnlyNow()) SetEditChanged(false);
  // Transparency is only switched on here. Properties that are not transparent leave FTransparent
  // as it was.
  if (GetEffectiveProperties()->Transparent()) FTransparent = true;
  UpdateStateFromCursor();
}

void TcxCustomEdit::SetReadOnlyOfInnerEdit(bool AReadOnly) {
  if (auto* e = dynamic_cast<TCustomEdit*>(InnerControl())) e->SetReadOnly(AReadOnly);
}

// Also true while an editor that is meant to have an inner control has not got it yet.
// CreateViewData then passes no editor to the view data.
bool TcxCustomEdit::InnerEditNotReady() { return FDestroying || IsDestroying() || (FInnerEditClassExists && !InnerControl()); }

bool TcxCustomEdit::IsReadOnlyNow() { return GetEffectiveProperties()->GetReadOnly() || !FDataBinding->HasData(); }

TcxContainerStyleValues TcxCustomEdit::GetUnusedStyleValues() { return TcxContainerStyleValues::FromMask(0xFC00); }

bool TcxCustomEdit::ButtonsAutoWidth() { return GetEffectiveProperties()->ButtonsViewStyle() == bvsButtonsAutoWidth; }

bool TcxCustomEdit::HasOnChangeHandler() {
  return bool(FProperties->OnChange) || bool(GetEffectiveProperties()->OnChange);
}
bool TcxCustomEdit::HasOnEditValueChangedHandler() {
  return bool(FProperties->OnEditValueChanged) || bool(GetEffectiveProperties()->OnEditValueChanged);
}
bool TcxCustomEdit::HasOnValidateHandler() {
  return bool(FProperties->OnValidate) || bool(GetEffectiveProperties()->OnValidate);
}

// ---------------------------------------------------------------------------
// Value

void TcxCustomEdit::SetEditValue(const Variant& Value) {
  // RequestEditing holds this count while it calls OnEditing or puts the binding into edit mode,
  // so a value assigned from inside those calls is dropped.
  if (FEditValueSettingLockCount > 0) return;
  TCountGuard click(FClickLockCount);
  // Only a change made by the user has to ask permission. A value set by code goes straight in.
  if (!FUserAction || RequestEditing()) InternalSetEditValue(Value, true);
}

// Differs from SetEditValue in not holding back clicks.
void TcxCustomEdit::SetEditValueQuiet(const Variant& Value) {
  if (FEditValueSettingLockCount > 0) return;
  if (!FUserAction || RequestEditing()) InternalSetEditValue(Value, true);
}

void TcxCustomEdit::InternalSetEditValue(const Variant& Value, bool AValidate) {
  if (FUserAction && !RequestEditing()) return;
  // Must be worked out before FEditValue is overwritten. Properties that do not detect value
  // changes leave this false, and then no event is raised from here.
  bool changed = GetEffectiveProperties()->DetectsValueChange() && !cxEditVarEquals(Value, FEditValue);
  FEditValue = Value;
  UpdateDrawValue();
  // A user's change marks the editor changed and withdraws FValidated. A value set by code becomes
  // the new unmodified state.
  if (FUserAction)
    SetEditChanged(true);
  else
    SetModified(false);
  if (changed) {
    NotifyEditValueChanged();
    // Properties with inner edit change events are left out because InnerEditChange already calls
    // NotifyChange when the inner text changes.
    if (!GetEffectiveProperties()->HasInnerEditChangeEvents()) NotifyChange();
  }
}

void TcxCustomEdit::SetDisplayValueLocked(const Variant& AValue) {
  // Writing the display value can mark the editor changed through InnerEditChange. Saving and
  // restoring the flags keeps that write from counting as user input.
  PushModifiedState();
  DoSetDisplayValue(AValue);
  PopModifiedState();
}

void TcxCustomEdit::GetCurrentValue(Variant& AValue) {
  // While the user is typing, FEditValue lags behind the text, so the value is taken from the
  // text. Once the input is validated, or without focus, FEditValue is current.
  if (Focused() && FUserChanged && !FValidated)
    GetEditingValue(AValue);
  else
    AValue = FEditValue;
}

void TcxCustomEdit::PrepareDisplayValue(const Variant& AEditValue, Variant& ADisplayValue, bool AEditFocused) {
  GetEffectiveProperties()->PrepareDisplayValue(AEditValue, ADisplayValue, AEditFocused);
}

void TcxCustomEdit::ActivateResetValue() {
  Variant v;
  GetResetValue(v);
  SetEditValue(v);
}

void TcxCustomEdit::SetModified(bool Value) {
  FModified = Value;
  // The two setters are not symmetrical. Clearing FModified also clears FUserChanged, but setting
  // it leaves FUserChanged alone. SetEditChanged(true) sets both, while SetEditChanged(false)
  // leaves FModified set, so a value can stay modified after its input has been dealt with.
  if (!Value) FUserChanged = false;
}

void TcxCustomEdit::SetEditChanged(bool Value) {
  FUserChanged = Value;
  if (Value) {
    FValidated = false;
    FModified = true;
  }
}

// Saved pairs form a stack, so calls may nest, and each push needs its pop on the exception path
// too. FValidated is not part of the pair.
void TcxCustomEdit::PushModifiedState() { FSavedFlags.emplace_back(FModified, FUserChanged); }

void TcxCustomEdit::PopModifiedState() {
  if (FSavedFlags.empty()) return;
  FModified = FSavedFlags.back().first;
  FUserChanged = FSavedFlags.back().second;
  FSavedFlags.pop_back();
}

void TcxCustomEdit::HoldClick(bool ALock) {
  if (ALock)
    ++FClickLockCount;
  else if (FClickLockCount > 0)
    --FClickLockCount;
}

void TcxCustomEdit::HoldEditValueSetting(bool ALock) {
  if (ALock)
    ++FEditValueSettingLockCount;
  else if (FEditValueSettingLockCount > 0)
    --FEditValueSettingLockCount;
}

void TcxCustomEdit::MarkChangedAndClick() {
  SetEditChanged(true);
  if (FClickLockCount == 0) Click();
}

void TcxCustomEdit::Click() {
  if (IsDestroying() || FClickLockCount > 0) return;
  // Handlers must not run while the form is still loading, unless ForceClick says so.
  if (ComponentState().Contains(csLoading) && !ForceClick()) return;
  TcxContainer::Click();
}

void TcxCustomEdit::NotifyChange() {
  if (ComponentState().Contains(csLoading) || IsDestroying()) return;
  if (HasOnChangeHandler()) {
    // Under a lock the event is only noted, and Lock replays it at the last unlock.
    if (FChangeEventsCatcher->IsLocked()) {
      FChangeEventsCatcher->OnChangeEvent = true;
    } else if (FIsInplace) {
      PushModifiedState();
      // Handlers of an in-place editor see it as modified, whatever its flags were. The real flags
      // come back afterwards, also when a handler throws.
      FModified = FUserChanged = true;
      try {
        DoChange();
      } catch (...) {
        PopModifiedState();
        throw;
      }
      PopModifiedState();
    } else {
      DoChange();
    }
  }
  TcxCustomEditProperties* p = GetEffectiveProperties();
  // Properties that neither raise inner edit events nor compare values cannot tell a new value
  // from an old one, so each change is also reported as an edit-value change. Properties that do
  // compare have had theirs reported by InternalSetEditValue, so it is not raised twice.
  if (!p->HasInnerEditChangeEvents() && !p->DetectsValueChange()) NotifyEditValueChanged();
}

void TcxCustomEdit::NotifyEditValueChanged() {
  if (ComponentState().Contains(csLoading) || IsDestroying() || !HasOnEditValueChangedHandler()) return;
  if (FChangeEventsCatcher->IsLocked()) {
    FChangeEventsCatcher->OnEditValueChangedEvent = true;
  } else if (FIsInplace) {
    PushModifiedState();
    FModified = FUserChanged = true;
    try {
      DoEditValueChanged();
    } catch (...) {
      PopModifiedState();
      throw;
    }
    PopModifiedState();
  } else {
    DoEditValueChanged();
  }
}

void TcxCustomEdit::DoChange() {
  // The editor's own handler runs first, then the repository item's. Without an item the effective
  // properties are FProperties, and the test on FRepositoryItem keeps the same handler from
  // running twice.
  if (FProperties->OnChange) FProperties->OnChange(this);
  if (FRepositoryItem && FRepositoryItem->Properties()->OnChange) FRepositoryItem->Properties()->OnChange(this);
}

void TcxCustomEdit::DoEditValueChanged() {
  if (FProperties->OnEditValueChanged) FProperties->OnEditValueChanged(this);
  if (FRepositoryItem && FRepositoryItem->Properties()->OnEditValueChanged)
    FRepositoryItem->Properties()->OnEditValueChanged(this);
}

void TcxCustomEdit::NotifyClosePopup(Integer AReason) {
  if (FProperties->OnClosePopup) FProperties->OnClosePopup(this, AReason);
  if (FRepositoryItem && FRepositoryItem->Properties()->OnClosePopup)
    FRepositoryItem->Properties()->OnClosePopup(this, AReason);
}

void TcxCustomEdit::InnerEditChange(TObject*) {
  // With the focus here, a text change counts as the user's. Without it, the binding is told
  // instead, but not while the properties are sending out their own notifications.
  if (Focused())
    SetEditChanged(true);
  else if (GetEffectiveProperties()->NotificationDepth() == 0)
    FDataBinding->DataChanged();
  NotifyChange();
}

// ---------------------------------------------------------------------------
// Validation and posting

bool TcxCustomEdit::ValidateInput(bool ARaiseError) {
  // Nothing typed, already checked, or locked: all count as valid. After Enter has validated the
  // text, leaving the editor does not check it again unless more was typed.
  if (!FUserChanged || FValidated || FValidationLock > 0) return true;
  FValidating = true;
  Variant display = Variant(DisplayText());
  bool error = false;
  String errorText;
  TcxCustomEditProperties* p = GetEffectiveProperties();
  // The check may rewrite display as well as set error. Accepted or not, display is the text used
  // from here on.
  if (p->CanValidate()) p->CheckDisplayValue(display, errorText, error, this);
  if (error) {
    // Shows the text as the check left it, if that differs from what is in the editor. It has to
    // run on the throwing path too, so it is called from the catch block before the exception goes
    // on, and it ends the validating state in both cases.
    auto showDisplay = [&] {
      if (DisplayText() != VarToStr(display)) {
        SetDisplayValueFromData(display);
        if (Visible()) {
          SelectAll();
          if (!HasReadOnlyText()) PrepareEditText();
        }
      }
      FValidating = false;
    };
    if (ARaiseError) {
      try {
        // Called with AAbort true, this ends in an exception even without an error text, so the
        // return of false below serves callers that passed ARaiseError as false.
        HandleValidationError(errorText, true);
      } catch (...) {
        showDisplay();
        throw;
      }
    }
    showDisplay();
    return false;
  }
  // Editing was refused, so the text is not stored and FValidated stays off, yet the caller is not
  // stopped.
  if (FUserAction && !RequestEditing()) {
    FValidating = false;
    return true;
  }
  SetDisplayValueLocked(display);
  // A standalone editor without the focus gets no exit processing to clear the user change, so it
  // is cleared here.
  if (!FIsInplace && !Focused()) SetEditChanged(false);
  // Set only after the display value is written: that write can come back through InnerEditChange,
  // and SetEditChanged(true) clears FValidated.
  FValidated = true;
  FValidating = false;
  return true;
}

void TcxCustomEdit::HandleValidationError(const String& AErrorText, bool AAbort) {
  if (!CanFocus()) {
    // An editor that cannot take the focus gives the user no way to correct the text, so it counts
    // as checked and the same error is not raised again at each attempt.
    FValidated = true;
  } else if (Visible()) {
    if (!Focused()) {
      // While this is set, DoEnter, DoExitProcessing and DoFocusChanged skip their work. Without
      // it, taking the focus back would save a new value to restore and could start another
      // validation.
      TFlagGuard g(FFocusingByError, true);
      if (InnerControl() && InnerControl()->CanFocus())
        InnerControl()->SetFocus();
      else
        SetFocus();
    }
    SelectAll();
  }
  if (GetEffectiveProperties()->BeepOnError()) MessageBeep(0);
  // An error text becomes the message of the exception. Without one, EAbort stops the caller
  // silently if AAbort is set; otherwise control returns normally.
  if (!AErrorText.empty()) throw EcxEditValidationError(AErrorText);
  if (AAbort) throw EAbort("");
}

bool TcxCustomEdit::CanPostValue() {
  if (ComponentState().Contains(csDesigning)) return false;
  return FDataBinding->HasValueToPost();
}

void TcxCustomEdit::PostValue(bool AValidateFirst) {
  // Callers that have just validated, such as the Enter key and DoExitProcessing, pass false.
  if (AValidateFirst) {
    bool old = FUserAction;
    FUserAction = false;
    bool ok = ValidateInput(true);
    FUserAction = old;
    if (!ok) return;
  }
  try {
    BeginPosting();
    try {
      // An in-place editor has no store of its own: the host fetches the value in OnPostEditValue,
      // and the editor then counts as unmodified. A standalone editor writes through its binding,
      // and only if that is editing.
      if (FIsInplace) {
        if (OnPostEditValue) OnPostEditValue(this);
        SetModified(false);
      } else if (FDataBinding->IsEditing()) {
        Variant v;
        GetEditValue(v);
        FDataBinding->StoreValue(v);
      }
    } catch (...) {
      EndPosting();
      throw;
    }
    EndPosting();
  } catch (...) {
    if (FIsInplace) throw;
    // The value stays as the user typed it; the editor takes the focus
    // back so the user can correct it.
    try {
      // With no text and no abort this only beeps, takes the focus and selects the text. Anything
      // it does throw is swallowed, so that the throw below passes on the posting error, which is
      // the one the user needs to see.
      HandleValidationError("", false);
    } catch (...) {
    }
    throw;
  }
}

bool TcxCustomEdit::CanModify() {
  TcxCustomEditProperties* p = GetEffectiveProperties();
  if (FIsInplace) return p->IsEditValueModifiable();
  // A ReadOnly set explicitly on the properties wins. Only when it is left unassigned does the
  // binding's provider decide.
  if (p->AssignedValues()->ReadOnly()) return !p->GetReadOnly();
  IcxEditDefaultValuesProvider* prov = FDataBinding->QueryDefaultValuesProvider();
  return prov->DefaultCanModify() && prov->CanSetEditMode();
}

bool TcxCustomEdit::RequestEditing() {
  if (!SupportsEditing()) return false;
  if (FDataBinding->IsEditing()) return true;
  bool canEdit = CanModify();
  if (!canEdit) return false;
  TFlagGuard requesting(FRequestingEditing, true);
  if (FIsInplace) {
    // Neither the handler nor the binding may replace the value while permission is being asked,
    // so SetEditValue does nothing for the length of this scope.
    TCountGuard lock(FEditValueSettingLockCount);
    if (OnEditing) OnEditing(this, canEdit);
  } else {
    // Read before OnEditing runs, because the handler could change it. The handler can refuse by
    // clearing canEdit. The base binding gives the same answer for IsEditing and IsModified, so
    // this branch is for bindings that tell the two apart.
    bool modified = FDataBinding->IsModified();
    if (OnEditing) OnEditing(this, canEdit);
    if (modified && canEdit) {
      FDataBinding->DataChanged();
    } else if (!modified && canEdit) {
      TCountGuard lock(FEditValueSettingLockCount);
      canEdit = FDataBinding->EnterEditMode();
    }
  }
  return canEdit;
}

bool TcxCustomEdit::UsesEditFormat() { return !GetEffectiveProperties()->AllowsDirectEditing() || Focused(); }

bool TcxCustomEdit::CanUseMouseWheel(TShiftState Shift) {
  // Only an in-place editor whose properties leave the wheel unused gives it up, and holding Ctrl
  // overrides even that.
  return !(FIsInplace && !GetEffectiveProperties()->UseMouseWheel() && !Shift.Contains(ssCtrl));
}

bool TcxCustomEdit::IsCharValidForData(char32_t AChar) {
  IcxEditDefaultValuesProvider* p = FDataBinding->QueryDefaultValuesProvider();
  // With a set-text handler on the data, any character is let through, since the handler decides
  // what the text means.
  return p->AcceptsChar(AChar) || p->HasSetTextHandler();
}

bool TcxCustomEdit::IsActiveControl() {
  if (Focused()) return true;
  TCustomForm* f = GetParentForm(this);
  // When the inner control has the focus, the form names that control as active and not the
  // editor.
  return f && (f->ActiveControl() == this || (InnerControl() && f->ActiveControl() == InnerControl()));
}

bool TcxCustomEdit::InPaintCopyMode() {
  return FDataBinding->QueryDefaultValuesProvider()->IsDataStorage() && ControlState().Contains(csPaintCopy);
}

// ---------------------------------------------------------------------------
// Keys

Integer TcxCustomEdit::GetDefaultButtonVisibleIndex() {
  TcxCustomEditViewInfo* vi = GetViewInfo();
  TcxEditButtons* buttons = GetEffectiveProperties()->Buttons();
  for (Integer i = 0; i < vi->ButtonCount(); ++i) {
    // Two numberings meet here: i counts the visible buttons, while ButtonIndex is the place in
    // the Buttons collection. If button 0 is hidden and button 2 is the default, the visible ones
    // are 1 and 2 and the result is 1. The range test covers view info older than the collection.
    Integer index = vi->ButtonsInfo[i]->ButtonIndex;
    if (index < buttons->Count() && buttons->Items(index)->Default()) return i;
  }
  return -1;
}

bool TcxCustomEdit::IsDefaultButtonClickKey(Word Key, TShiftState Shift) {
  return GetDefaultButtonVisibleIndex() >= 0 && ShortCut(Key, Shift) == GetEffectiveProperties()->ClickKey();
}

bool TcxCustomEdit::IsClickKey(Word Key, TShiftState Shift) { return IsDefaultButtonClickKey(Key, Shift); }

// Only the properties' own keys: keys an editor claims from its host
// otherwise still get the editor's usual handling.
bool TcxCustomEdit::IsClearOrClickKey(Word Key, TShiftState Shift) {
  TShortCut sc = ShortCut(Key, Shift);
  TcxCustomEditProperties* p = GetEffectiveProperties();
  // A clear key of 0 means none is assigned, so it must not match.
  return (p->ClearKey() != 0 && sc == p->ClearKey()) || IsDefaultButtonClickKey(Key, Shift);
}

void TcxCustomEdit::NotifyAfterKeyDown(Word& Key, TShiftState Shift) {
  if (OnAfterKeyDown) OnAfterKeyDown(this, Key, Shift);
}

void TcxCustomEdit::ClickDefaultButton() {
  Integer i = GetDefaultButtonVisibleIndex();
  if (i >= 0) DoButtonClick(i);
}

void TcxCustomEdit::DoButtonClick(Integer AButtonVisibleIndex) {
  TcxCustomEditViewInfo* vi = GetViewInfo();
  if (AButtonVisibleIndex < 0 || AButtonVisibleIndex >= vi->ButtonCount()) return;
  // Takes a visible index but hands the handlers the collection index. It is read before they run,
  // because a handler may change the buttons.
  Integer index = vi->ButtonsInfo[AButtonVisibleIndex]->ButtonIndex;
  if (FProperties->OnButtonClick) FProperties->OnButtonClick(this, index);
  if (FRepositoryItem && FRepositoryItem->Properties()->OnButtonClick)
    FRepositoryItem->Properties()->OnButtonClick(this, index);
}

void TcxCustomEdit::KeyDown(Word& Key, TShiftState Shift) {
  FEscHandled = false;
  // The click key skips the inherited handling and goes straight to DoEditKeyDown. Throughout the
  // key methods a Key of 0 means it has been used up, so each step tests for it first.
  if (!IsClickKey(Key, Shift)) TcxContainer::KeyDown(Key, Shift);
  if (Key != 0) DoEditKeyDown(Key, Shift);
  if (Key != 0 && IsSpecialKey(Key, Shift)) NotifyAfterKeyDown(Key, Shift);
}

bool TcxCustomEdit::AcceptsEditKey(Word& Key, TShiftState Shift) {
  // Only keys that would change the text need permission, and only until the binding is editing.
  return FDataBinding->IsEditing() || !IsEditorKey(Key, Shift) || RequestEditing();
}

void TcxCustomEdit::DoEditKeyDown(Word& Key, TShiftState Shift) {
  TShortCut sc = ShortCut(Key, Shift);
  TcxCustomEditProperties* p = GetEffectiveProperties();
  if (p->ClearKey() != 0 && sc == p->ClearKey()) {
    // Change events wait until the new value and the flags have both settled.
    HoldChangeEvents(true);
    try {
      TFlagGuard g(FUserAction, true);
      Variant v;
      GetResetValue(v);
      SetEditValueQuiet(v);
      // The reset value needs no check. This must follow the assignment, which clears FValidated
      // through SetEditChanged(true).
      FValidated = true;
    } catch (...) {
      HoldChangeEvents(false);
      throw;
    }
    HoldChangeEvents(false);
    Key = 0;
    return;
  }
  if (GetDefaultButtonVisibleIndex() >= 0 && sc == p->ClickKey()) {
    if (HandleAllocated()) {
      MSG msg;
      // The key press has already queued its character. Taking it out keeps it from being typed
      // into the editor after the button click.
      while (PeekMessageW(&msg, Handle(), WM_CHAR, WM_CHAR, PM_REMOVE)) {
      }
    }
    ClickDefaultButton();
    Key = 0;
    return;
  }
  if (!AcceptsEditKey(Key, Shift)) {
    NotifyAfterKeyDown(Key, Shift);
    // Editing was refused, so the key is used up here and does not reach the text.
    Key = 0;
    return;
  }
  switch (Key) {
    case VK_TAB:
      // Combinations with Alt or Ctrl are left to others, and properties that want the Tab key
      // keep it.
      if (Focused() && !Shift.Contains(ssAlt) && !Shift.Contains(ssCtrl) && !p->WantsTabKey()) {
        BeforeTabExit(Shift);
        NotifyAfterKeyDown(Key, Shift);
        // The handler just called may have used up the key. In that case the focus stays.
        if (Key == 0) return;
        Key = 0;
        if (TCustomForm* f = GetParentForm(this)) {
          f->SelectNext(f->ActiveControl() ? f->ActiveControl() : this, !Shift.Contains(ssShift), true);
          // If the search for the next control ended on this window again, for example because it
          // is the only tab stop, the focus goes on to the inner control.
          if (HandleAllocated() && FocusedWindow() == Handle() && InnerControl()) FocusInnerControl();
        }
      }
      return;
    case VK_RETURN:
      if (p->ValidateOnEnter()) {
        // Cleared before validating, so that the key is used up even if validation or posting
        // throws.
        Key = 0;
        HoldChangeEvents(true);
        try {
          if (ValidateInput(true) && CanPostValue()) PostValue(false);
        } catch (...) {
          HoldChangeEvents(false);
          throw;
        }
        HoldChangeEvents(false);
      }
      return;
    case VK_ESCAPE:
      // Without typed input, or with nothing to go back to, Escape passes through and can still
      // cancel a dialog.
      if (FUserChanged && (IsDataBound() || p->CanRestoreEditValue())) {
        HoldChangeEvents(true);
        try {
          FDataBinding->Reset();
          SetModified(true);
        } catch (...) {
          HoldChangeEvents(false);
          throw;
        }
        HoldChangeEvents(false);
        // The same key press also produces a character 27. This makes KeyPress swallow it.
        FEscHandled = true;
        Key = 0;
      }
      return;
    default:
      // Covers Page Up, Page Down, End, Home and the four arrows, which have consecutive key
      // codes. An editor that does not handle them itself uses them up after telling
      // OnAfterKeyDown.
      if (!HandlesNavigationKeys() && Key >= VK_PRIOR && Key <= VK_DOWN) {
        NotifyAfterKeyDown(Key, Shift);
        Key = 0;
      }
  }
}

void TcxCustomEdit::KeyPress(char32_t& Key) {
  if (Key == 27 && FEscHandled) {
    FEscHandled = false;
    Key = 0;
    return;
  }
  TcxContainer::KeyPress(Key);
  if (Key != 0) DoEditKeyPress(Key);
}

void TcxCustomEdit::KeyUp(Word& Key, TShiftState Shift) {
  TcxContainer::KeyUp(Key, Shift);
  if (Key != 0) DoEditKeyUp(Key, Shift);
}

bool TcxCustomEdit::CheckEditChar(char32_t& AChar) {
  // Control characters below 32, such as Backspace (8), are not tested against the data, but they
  // still need permission to edit in the branch below. Only a character the data refuses gets a
  // beep.
  if (AChar >= 32 && !IsCharValidForData(AChar)) {
    AChar = 0;
    MessageBeep(0);
  } else if (!FDataBinding->IsEditing() && IsEditorChar(AChar) && !RequestEditing()) {
    AChar = 0;
  }
  return AChar != 0;
}

void TcxCustomEdit::ResetEditValue() {
  TcxCustomEditProperties* p = GetEffectiveProperties();
  if (!FUserChanged || !p->CanRestoreEditValue()) return;
  HoldChangeEvents(true);
  try {
    FUserChanged = false;
    Variant v;
    // A bound editor goes back to the stored value, an unbound one to the value HandleEnter saved
    // when the focus arrived.
    if (IsDataBound())
      FDataBinding->GetStoredValue(v);
    else
      v = FPrevEditValue;
    SetEditValueQuiet(v);
    // Outside a user action the assignment above has cleared FModified. It is set again so that
    // the restored value still counts as modified when it is posted below.
    SetModified(true);
    SelectAll();
    if (p->ImmediatePost() && CanPostValue()) PostValue(false);
  } catch (...) {
    HoldChangeEvents(false);
    throw;
  }
  HoldChangeEvents(false);
}

// ---------------------------------------------------------------------------
// Focus

void TcxCustomEdit::HandleEnter() {
  // Reloading the value on entry must not count as a modification, so the flags are saved around
  // it. FUserChanged is cleared afterwards on both paths, as nothing has been typed in this visit
  // yet.
  PushModifiedState();
  try {
    TcxContainer::DoEnter();
    if (ReloadOnEnter()) FDataBinding->UpdateDisplayValue();
    if (GetEffectiveProperties()->CanRestoreEditValue()) FPrevEditValue = FEditValue;
    if (ReloadOnEnter()) UpdateDrawValue();
  } catch (...) {
    PopModifiedState();
    FUserChanged = false;
    throw;
  }
  PopModifiedState();
  FUserChanged = false;
}

void TcxCustomEdit::DoEnter() {
  // When the focus comes back because of a validation error, the visit goes on: the value saved
  // for Escape and the user-changed flag must stay as they are.
  if (!IsDestroying() && !FFocusingByError) HandleEnter();
  UpdateStateFromCursor();
}

void TcxCustomEdit::DoExitProcessing() {
  if (IsDestroying() || FFocusingByError) return;
  PushModifiedState();
  bool popped = false;
  try {
    HoldChangeEvents(true);
    bool valid;
    try {
      valid = ValidateInput(true);
      // A standalone editor posts when it is left. For an in-place one, posting is left to the
      // host.
      if (valid && !FIsInplace && CanPostValue()) PostValue(false);
    } catch (...) {
      HoldChangeEvents(false);
      throw;
    }
    HoldChangeEvents(false);
    if (ReloadOnEnter() && !FUserChanged) FDataBinding->UpdateDisplayValue();
    PrepareEditText();
    UpdateStateFromCursor();
    // The flags are restored before the inherited exit, so that exit handlers see them as they
    // were before validation. From here on the pair is off the stack, and popped tells the catch
    // block so.
    PopModifiedState();
    popped = true;
    TcxContainer::DoExit();
    SetEditChanged(false);
  } catch (...) {
    // On failure the saved pair is thrown away without restoring it, so the flags stay as the
    // failed attempt left them and the stack stays balanced.
    if (!popped) FSavedFlags.pop_back();
    throw;
  }
}

void TcxCustomEdit::DoExit() {
  // Leaving is not an edit. With the flag off, ValidateInput does not ask for permission to edit.
  TFlagGuard g(FUserAction, false);
  DoExitProcessing();
}

void TcxCustomEdit::DoFocusChanged() {
  if (IsDestroying() || FFocusingByError) return;
  // An editor in an inactive application counts as unfocused. If the state is the same as last
  // time, only the inherited handling runs, so OnFocusChanged reports real changes.
  bool now = Focused() && (!Application || Application->Active());
  if (now == FLastFocusState) {
    TcxContainer::DoFocusChanged();
    return;
  }
  FLastFocusState = now;
  TcxContainer::DoFocusChanged();
  if (OnFocusChanged) OnFocusChanged(this);
  ValidateOnExit();
}

bool TcxCustomEdit::ExecuteAction(TBasicAction* Action) {
  return TcxContainer::ExecuteAction(Action) || (FDataBinding && FDataBinding->ExecuteBindingAction(Action));
}

bool TcxCustomEdit::UpdateAction(TBasicAction* Action) {
  return TcxContainer::UpdateAction(Action) || (FDataBinding && FDataBinding->UpdateBindingAction(Action));
}

void TcxCustomEdit::ValidateOnExit() {
  PrepareEditText();
  TCustomForm* f = GetParentForm(this);
  // Two cases may leave typed text unchecked: a modal form that is closing with a result other
  // than 0 or 2, and an editor that is its form's only control and loses the focus to something
  // else inside the same top-level window. Validation here does not raise errors.
  bool modalClosing = f && !f->Visible() && f->FormState().Contains(fsModal) && f->ModalResult() != 0 &&
                      f->ModalResult() != 2;
  bool lostAlone = false;
  if (!FLastFocusState && HandleAllocated() && Parent()) {
    bool onlyControl = f && f->ControlCount() == 1;
    HWND focus = FocusedWindow();
    lostAlone = onlyControl && focus && GetAncestor(focus, GA_ROOT) == GetAncestor(Handle(), GA_ROOT);
  }
  if (modalClosing || lostAlone) ValidateInput(false);
}

void TcxCustomEdit::FocusInnerControl() {
  if (TWinControl* inner = InnerControl())
    if (inner->CanFocus()) inner->SetFocus();
}

// ---------------------------------------------------------------------------
// In-place activation

TcxCustomEditData* TcxCustomEdit::Activate(TcxCustomEditData*& AEditData) {
  // The data is created on first use and handed back through the reference, so the host can keep
  // it and pass it in again at the next activation.
  if (!AEditData)
    if (auto factory = GetEditDataClass()) AEditData = factory(this);
  FEditData = AEditData;
  if (FEditData && FEditData->Cleared) {
    InitializeEditData();
    FEditData->Cleared = false;
  }
  // The editor must be visible before it can take the focus. SetModified(false) comes near the end
  // so that focusing and filling in the value do not count as edits.
  SetVisible(true);
  if (HandleAllocated() && CanFocus()) {
    SetFocus();
    if (GetEffectiveProperties()->AutoSelect()) SelectAll();
  }
  UpdateDrawValue();
  SetModified(false);
  FActivated = true;
  return AEditData;
}

void TcxCustomEdit::ActivateByKey(char32_t AKey, TcxCustomEditData*& AEditData) {
  Activate(AEditData);
  // Sent after activation, so the character that opened the editor is typed into it, replacing the
  // text if AutoSelect has selected it.
  if (CanSendActivationKey(AKey) && HandleAllocated()) SendMessageW(Handle(), WM_CHAR, AKey, 0);
}

void TcxCustomEdit::ActivateByMouse(TShiftState Shift, Integer X, Integer Y, TcxCustomEditData*& AEditData) {
  Activate(AEditData);
  TPoint p(X, Y);
  // X and Y are in the host's client coordinates. For an editor at (50, 20) in the host, a click
  // at (60, 25) becomes (10, 5).
  if (Parent()) p = ScreenToClient(Parent()->ClientToScreen(p));
  if (HandleAllocated()) {
    if (Shift.Contains(ssLeft)) {
      SendMessageW(Handle(), WM_LBUTTONDOWN, cxShiftStateToMouseKeys(Shift), MAKELPARAM(p.X, p.Y));
      // The simulated press can capture the mouse although the real button is already up. No
      // release would then arrive, so the capture is given back. The 0x8000 bit tells whether the
      // button is down at this moment.
      if (GetCapture() == Handle() && (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0) ReleaseCapture();
    } else {
      SendMessageW(Handle(), WM_LBUTTONUP, cxShiftStateToMouseKeys(Shift), MAKELPARAM(p.X, p.Y));
    }
  }
  FInplaceTimer->SetInterval(GetDoubleClickTime());
  FInplaceTimer->SetEnabled(true);
}

bool TcxCustomEdit::EndInplaceEditing() {
  // The timer is stopped first, so that a later click is not taken for the second half of a double
  // click.
  FInplaceTimer->SetEnabled(false);
  FUserAction = false;
  bool valid = ValidateInput(true);
  if (valid) {
    UpdateDrawValue();
    FValidated = true;
  }
  return valid;
}

// ---------------------------------------------------------------------------
// Mouse and buttons

void TcxCustomEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (Button == mbLeft && FInplaceTimer && FInplaceTimer->Enabled()) {
    FInplaceTimer->SetEnabled(false);
    // A press on a button is handled as an ordinary press even within the double-click time.
    if (!GetViewInfo()->IsPointOnButton(TPoint(X, Y))) {
      DblClick();
      return;
    }
  }
  TcxContainer::MouseDown(Button, Shift, X, Y);
  // The button is remembered only while this window holds the mouse capture. UpdateState sets it
  // back to -1 once the capture is gone.
  if (Button == mbLeft && HandleAllocated() && GetCapture() == Handle()) {
    TcxCustomEditViewInfo* vi = GetViewInfo();
    for (Integer i = 0; i < vi->ButtonCount(); ++i)
      if (PtInRect(vi->ButtonsInfo[i]->VisibleBounds, TPoint(X, Y)) && vi->ButtonsInfo[i]->Data.State == 2)
        FCapturedPressedButton = i;
  }
}

void TcxCustomEdit::DblClick() {
  TPoint p = ScreenToClient(cxGetCursorPos());
  if (!GetViewInfo()->IsPointOnButton(p)) {
    TcxContainer::DblClick();
    return;
  }
  // The second click of a double click on a button is treated as a further press, so that fast
  // clicking does not lose every other one.
  TcxContainer::MouseDown(mbLeft, cxGetShiftStateFromKeyboard() + cxMouseButtonToShift(mbLeft), p.X, p.Y);
  Click();
}

void TcxCustomEdit::ProcessButtonStates(TcxCustomEditViewInfo* AOld) {
  TcxCustomEditViewInfo* vi = GetViewInfo();
  if (AOld->PressedButton == vi->PressedButton && AOld->SelectedButton == vi->SelectedButton) return;
  if (AOld->PressedButton >= 0) {
    Integer b = AOld->PressedButton;
    DoButtonUp(b);
    // The click needs the release to be over the button that was pressed. Button 1 pressed and
    // then released over button 0 gives an up for 1 and no click.
    if (b == vi->SelectedButton) DoButtonClick(b);
  }
  if (vi->PressedButton >= 0 && AOld->PressedButton < 0) DoButtonDown(vi->PressedButton);
}

void TcxCustomEdit::HandleHintShow(TMessage& Message) {
  auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
  TcxCustomEditViewInfo* vi = GetViewInfo();
  TPoint p = info->CursorPos;
  Integer part = vi->GetPartAt(p);
  if (part == -2) {
    // A nonzero result tells the hint system to show nothing.
    Message.Result = -1;
    return;
  }
  String text;
  TcxEditButtons* buttons = GetEffectiveProperties()->Buttons();
  if (part >= 0 && part < buttons->Count()) text = buttons->Items(part)->Hint();
  if (text.empty() && ShowHint()) text = Hint();
  // Hint texts may have the form short|long, and only the short part belongs in the popup:
  // Save|Saves the record shows Save.
  size_t bar = text.find('|');
  if (bar != String::npos) text.resize(bar);
  info->HintStr = text;
  // The hint stays valid while the cursor is inside this rectangle. It is narrowed to the button,
  // or cut off before the last button, so that moving from one part to another asks for a new
  // hint.
  TRect r = vi->BorderRect;
  if (part >= 0) {
    for (auto& b : vi->ButtonsInfo)
      if (b->ButtonIndex == part) r = b->Bounds;
  } else if (!vi->ButtonsInfo.empty()) {
    r.Right = std::min<Integer>(r.Right, vi->ButtonsInfo.back()->Bounds.Left);
  }
  info->CursorRect = r;
  Message.Result = text.empty() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// View

TcxCustomEditViewData* TcxCustomEdit::CreateViewData() {
  // The caller owns the result. The callers here hold it in a unique_ptr.
  TcxCustomEditViewData* vd = GetEffectiveProperties()->CreateViewData(GetCurrentStyle(), FIsInplace, false);
  if (FIsInplace) vd->ContentParams = FInplaceContentParams;
  vd->Edit = InnerEditNotReady() ? nullptr : this;
  if (HandleAllocated()) vd->WindowHandle = Handle();
  InitializeViewData(vd);
  return vd;
}

void TcxCustomEdit::InitializeViewData(TcxCustomEditViewData* AViewData) {
  AViewData->Enabled = Enabled();
  AViewData->Focused = Focused();
  AViewData->InnerEdit = InnerControl();
  AViewData->IsDesigning = ComponentState().Contains(csDesigning);
}

void TcxCustomEdit::RecalcViewInfo(TPoint MousePos, Integer AButton, bool AIsMouseEvent, TShiftState Shift) {
  std::unique_ptr<TcxCustomEditViewData> vd(CreateViewData());
  std::unique_ptr<TcxCanvas> canvas;
  vd->Calculate(cxSharedScreenCanvas(), EditBounds(), MousePos, AButton, Shift, GetViewInfo(), AIsMouseEvent);
}

void TcxCustomEdit::RecalcViewInfoAtCursor() {
  // Without a window there is no position to convert, and (-1, -1) lies outside the editor, so
  // nothing appears to be under the mouse.
  TPoint p = HandleAllocated() ? ScreenToClient(CursorPosInMessage()) : TPoint(-1, -1);
  RecalcViewInfo(p, 0, false, cxGetShiftStateFromKeyboard());
}

bool TcxCustomEdit::UpdateState(TPoint MousePos, Integer AButton, TShiftState Shift, bool AIsMouseEvent) {
  if (!HandleAllocated() || FCreating || ControlState().Contains(csDestroyingHandle) || IsDestroying()) return false;
  if (FCapturedPressedButton != -1 && GetCapture() != Handle()) FCapturedPressedButton = -1;
  std::unique_ptr<TcxCustomEditViewInfo> old;
  // A mouse event is compared with a snapshot of the view info. If nothing differs, the work stops
  // here, which matters as the mouse moves. Other calls take no snapshot and go on to refresh
  // bounds and region.
  if (AIsMouseEvent) {
    old.reset(GetEffectiveProperties()->CreateViewInfo());
    old->AssignFrom(GetViewInfo());
  }
  RecalcViewInfo(MousePos, AButton, AIsMouseEvent, Shift);
  bool changed = GetViewInfo()->RepaintExcept(this, TRect(), old.get());
  if (old && !changed) return false;
  AdjustInnerControlBounds();
  UpdateWindowRegion();
  // Runs last, so that button handlers find the editor already laid out.
  if (old) ProcessButtonStates(old.get());
  return true;
}

void TcxCustomEdit::GetBorderExtent(TRect& AExtent) {
  TcxCustomEditViewInfo* vi = GetViewInfo();
  // Measured to the border rectangle: the buttons lie inside the border and
  // must stay inside the window's visible shape.
  AExtent = TRect(vi->BorderRect.Left - vi->Bounds.Left, vi->BorderRect.Top - vi->Bounds.Top,
                  vi->Bounds.Right - vi->BorderRect.Right, vi->Bounds.Bottom - vi->BorderRect.Bottom);
}

bool TcxCustomEdit::IsNativeStyle() { return TcxCustomEditViewData::IsNativeStyle(Style()->LookAndFeel()); }

bool TcxCustomEdit::UseNativeThemeFor(TThemedElement AKind) {
  return cxUseNativeTheme(Style()->LookAndFeel()->NativeStyle(), AKind);
}

void TcxCustomEdit::Paint() {
  if (InPaintCopyMode()) {
    PaintEditorImage(cxCanvas());
    return;
  }
  // A right edge of 0 means the view has not been calculated yet.
  if (!GetViewInfo()->Bounds.Right) UpdateStateFromCursor();
  GetViewInfo()->PaintOn(cxCanvas());
}

void TcxCustomEdit::PaintEditorImage(TcxCanvas* ACanvas) {
  ClipToWindowShape(ACanvas);
  // Draws the stored value, not the text being edited, and uses a view info of its own so that the
  // live one keeps its state.
  std::unique_ptr<TcxCustomEditViewInfo> vi(GetEffectiveProperties()->CreateViewInfo());
  vi->Edit = this;
  std::unique_ptr<TcxCustomEditViewData> vd(CreateViewData());
  Variant stored;
  FDataBinding->GetStoredValue(stored);
  vd->PrepareViewInfoForPaint(ACanvas, stored, vi.get());
  vd->Calculate(ACanvas, EditBounds(), TPoint(-1, -1), 0, {}, vi.get(), false);
  vi->PaintOn(ACanvas);
  // Keeps later drawing on the same canvas from covering the image.
  ACanvas->ExcludeFromClip(EditBounds());
}

void TcxCustomEdit::PlaceInnerEdit() {
  if (TWinControl* inner = InnerControl()) {
    const TRect& r = GetViewInfo()->ClientRect;
    if (inner->BoundsRect() != r) inner->SetBoundsRect(r);
  }
}

// Auto size ------------------------------------------------------------------

bool TcxCustomEdit::HasAutoWidth() {
  TAlign a = Align();
  // With any other alignment the parent dictates the width.
  return CanAutoSize() && ButtonsAutoWidth() && (a == alNone || a == alLeft || a == alRight);
}

void TcxCustomEdit::GetEditSizeProperties(TcxEditSizeProperties& AProperties) {
  AProperties.Height = -1;
  AProperties.MaxLineCount = 1;
  // Stands for no limit. Half of INT_MAX is 1073741823, which leaves room for adding margins
  // without overflow.
  AProperties.Width = HasAutoWidth() ? INT_MAX / 2 : Width();
}

void TcxCustomEdit::ComputeAutoSize(Integer& AWidth, Integer& AHeight) {
  if (!CanAutoSize()) return;
  TcxEditSizeProperties sp;
  GetEditSizeProperties(sp);
  std::unique_ptr<TcxCustomEditViewData> vd(CreateViewData());
  TSize size{0, 0};
  vd->GetEditSize(cxSharedScreenCanvas(), FEditValue, sp, size);
  if (HasAutoWidth()) AWidth = size.cx;
  TAlign a = Align();
  // Only a height the alignment leaves free is changed: an editor aligned to the top gets its
  // computed height, one aligned to the left keeps the one it was given.
  if (a == alNone || a == alTop || a == alBottom) AHeight = size.cy;
}

bool TcxCustomEdit::CanResize(Integer& NewWidth, Integer& NewHeight) {
  bool r = TcxContainer::CanResize(NewWidth, NewHeight);
  // While loading, the sizes from the stream are taken as they are.
  if (r && !ComponentState().Contains(csLoading)) ComputeAutoSize(NewWidth, NewHeight);
  return r;
}

void TcxCustomEdit::AdjustInnerControlBounds() {
  if (!HandleAllocated() || IsDestroying()) return;
  Integer w = Width(), h = Height();
  ComputeAutoSize(w, h);
  if (w != Width() || h != Height()) {
    if (!AlignsRight() || (HasAutoWidth() && FFirstSize))
      SetBounds(Left(), Top(), w, h);
    else
      SetBounds(Left() + Width() - w, Top(), w, h);
    if (HasAutoWidth() && AlignsRight()) FFirstSize = false;
  }
  if (InnerControl()) PlaceInnerEdit();
}

void TcxCustomEdit::SetAutoSize(bool Value) {
  // The host decides the size of an in-place editor.
  if (FIsInplace || FAutoSize == Value) return;
  FAutoSize = Value;
  if (Value) {
    // AdjustInnerControlBounds does nothing without a window, so one is created first where
    // possible.
    if (cxCanAllocateHandle(this)) HandleNeeded();
    AdjustInnerControlBounds();
    UpdateStateFromCursor();
  }
}

void TcxCustomEdit::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  UpdateStateFromCursor();
  Invalidate();
}

Integer TcxCustomEdit::GetHeight() {
  if (!HandleAllocated() && !IsDestroying() && !FHandleRequestRunning) {
    // Creating the window lets the automatic size settle before the height is read. That creation
    // can ask for the height again, and the flag stops the recursion.
    TFlagGuard g(FHandleRequestRunning, true);
    if (cxCanAllocateHandle(this)) HandleNeeded();
  }
  return Height();
}

void TcxCustomEdit::CreateHandle() {
  TcxContainer::CreateHandle();
  // A window recreated while the editor has the focus must pass the focus to its inner control
  // again.
  if (Focused()) FocusInnerControl();
}

// Messages ---------------------------------------------------------------------

void TcxCustomEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_COPY:
      CopyToClipboard();
      return;
    case WM_CUT: {
      // Marks the change as the user's, so that setting the value asks for permission first. A
      // read-only editor copies instead of cutting.
      TFlagGuard g(FUserAction, true);
      if (GetEffectiveProperties()->GetReadOnly() || !FDataBinding->HasData())
        CopyToClipboard();
      else
        CutToClipboard();
      return;
    }
    case WM_PASTE:
      if (!GetEffectiveProperties()->GetReadOnly() && FDataBinding->HasData()) {
        TFlagGuard g(FUserAction, true);
        PasteFromClipboard();
      }
      return;
    case CM_HINTSHOW:
      HandleHintShow(Message);
      return;
    case CM_DIALOGCHAR: {
      TcxCustomEditViewInfo* vi = GetViewInfo();
      TcxEditButtons* buttons = GetEffectiveProperties()->Buttons();
      char32_t ch = char32_t(Message.WParam);
      for (Integer i = 0; i < vi->ButtonCount(); ++i) {
        Integer index = vi->ButtonsInfo[i]->ButtonIndex;
        if (index >= buttons->Count()) continue;
        TcxEditButton* b = buttons->Items(index);
        // An accelerator character acts on the first enabled text button whose caption has it. A
        // result of 1 says it was used, and the inherited handling is then skipped.
        if (Enabled() && b->Enabled() && b->Kind() == bkText && IsAccel(Word(ch), b->Caption())) {
          DoButtonClick(i);
          Message.Result = 1;
          return;
        }
      }
      break;
    }
    case CM_SHOWINGCHANGED:
      TcxContainer::Dispatch(Message);
      // Size is adjusted after the inherited handling, once the control is really showing.
      if (Showing()) AdjustInnerControlBounds();
      return;
  }
  TcxContainer::Dispatch(Message);
}

void TcxCustomEdit::DefaultHandler(TMessage& Message) {
  // The default window procedure would pass this message up to the parent, here the host.
  if (FIsInplace && Message.Msg == WM_CONTEXTMENU) return;
  TcxContainer::DefaultHandler(Message);
}

// Streaming ---------------------------------------------------------------------

void TcxCustomEdit::DefineProperties(TFiler* Filer) {
  TcxContainer::DefineProperties(Filer);
  auto* ancestor = dynamic_cast<TControl*>(Filer->Ancestor());
  // A size is written only if it is not computed automatically and differs from the ancestor's.
  // The published properties below are marked as not stored, which leaves the writing to these two
  // entries.
  bool height = !CanAutoSize() && !(ancestor && ancestor->Height() == Height());
  bool width = !(CanAutoSize() && ButtonsAutoWidth()) && !(ancestor && ancestor->Width() == Width());
  Filer->DefineProperty(
      "Height", [this](TReader* R) { SetHeight(Integer(R->ReadInteger())); },
      [this](TWriter* W) { W->WriteInteger(Height()); }, height);
  Filer->DefineProperty(
      "Width", [this](TReader* R) { SetWidth(Integer(R->ReadInteger())); },
      [this](TWriter* W) { W->WriteInteger(Width()); }, width);
}

TOVANI_PUBLISHED(TcxCustomEdit) {
  Property("Height", &TControl::Height, &TControl::SetHeight).Stored(false);
  Property("Width", &TControl::Width, &TControl::SetWidth).Stored(false);
}
