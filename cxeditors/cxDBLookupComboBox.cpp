/*
 * Puts a lookup grid behind a combo box. The properties object owns the grid and keeps the list
 * source, columns and colours in it, while the editor classes are thin shells that create those
 * properties and, in the data-aware case, a field binding. The list comes either from the
 * properties' own list source or from a lookup definition, and ListSource, Assign and the filter
 * helper branch on IsDefinedByLookup(). Constructing a properties object also makes sure that the
 * class is registered with the editor registry and the filter controller.
 */
#include "cxDBLookupComboBox.h"

#include "cxFilterControlUtils.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TcxLookupComboBoxProperties, TcxCustomDBLookupEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxCustomLookupComboBox, TcxCustomDBLookupEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxLookupComboBox, TcxCustomLookupComboBox)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDBLookupComboBox, TcxCustomLookupComboBox)
TOVANI_IMPLEMENT_CLASS(TcxFilterLookupComboBoxHelper, TcxFilterComboBoxHelper)

// ---------------------------------------------------------------------------
// Filter helper and start-up

TClass TcxFilterLookupComboBoxHelper::GetFilterEditorClass() const { return TcxLookupComboBox::StaticClass(); }

// Takes only properties whose list is defined by a lookup; null or another class fails the cast
// and is refused as well.
bool TcxFilterLookupComboBoxHelper::AcceptsProperties(TcxCustomEditProperties* ASourceProperties) const {
  auto* p = dynamic_cast<TcxCustomDBLookupEditProperties*>(ASourceProperties);
  return p && p->IsDefinedByLookup();
}

void TcxFilterLookupComboBoxHelper::ReadFilterValue(TcxCustomEdit* AEdit, TcxCustomEditProperties*, Variant& AValue,
                                                   String& ADisplayText) const {
  AValue = AEdit->EditValue();
  // Cleared first, so that an editor that is not a lookup editor returns an empty text and not the
  // caller's old one. The key itself is still returned in AValue.
  ADisplayText.clear();
  if (auto* e = dynamic_cast<TcxCustomLookupEdit*>(AEdit)) e->LookupEditData()->KeyToText(AValue, ADisplayText);
}

// The arguments are ignored: the same four operators are offered whatever the properties or value
// type.
TcxFilterEditOperators TcxFilterLookupComboBoxHelper::GetAllowedOperators(TcxCustomEditProperties*, TcxValueTypeClass,
                                                                          bool) const {
  return cxFilterOperatorBit(1) | cxFilterOperatorBit(2) | cxFilterOperatorBit(9) | cxFilterOperatorBit(10);
}

void TcxFilterLookupComboBoxHelper::InitFilterProperties(TcxCustomEditProperties* AProperties,
                                                         TcxCustomEditProperties* ASourceProperties,
                                                         bool AKeepButtons) const {
  // The base call runs first so that the popup settings below win over whatever it has set up in
  // AProperties.
  TcxFilterComboBoxHelper::InitFilterProperties(AProperties, ASourceProperties, AKeepButtons);
  if (auto* p = dynamic_cast<TcxLookupComboBoxProperties*>(AProperties)) {
    p->SetDropDownListStyle(lsFixedList);
    p->SetDropDownAutoSize(true);
    p->SetDropDownSizeable(true);
    p->SetIncrementalFiltering(true);
  }
}

namespace {
const TcxFilterLookupComboBoxHelper gLookupComboBoxFilterHelper;

// The constructor registers the class and its filter helper; the destructor takes the class pair
// back out of the filter controller.
struct TLookupComboBoxUnitRegistration {
  TLookupComboBoxUnitRegistration() {
    cxEditPropertiesRegistry()->AddClass(TcxLookupComboBoxProperties::StaticClass(),
                                         "LookupComboBox|Represents a lookup combo box control");
    cxRegisterFilterEditHelper(TcxFilterLookupComboBoxHelper::StaticClass(), &gLookupComboBoxFilterHelper);
    cxGetFilterEditsController()->AddClassPair(TcxLookupComboBoxProperties::StaticClass(),
                                               TcxFilterLookupComboBoxHelper::StaticClass());
  }
  ~TLookupComboBoxUnitRegistration() {
    // The destructor runs at program exit, when the controller may already be gone, so its
    // existence is checked before it is fetched.
    if (cxFilterEditsControllerExists())
      cxGetFilterEditsController()->RemoveClassPair(TcxLookupComboBoxProperties::StaticClass(),
                                                    TcxFilterLookupComboBoxHelper::StaticClass());
  }
};
}  // namespace

// The function-local static makes the first call register and turns each later call into a no-op,
// so any number of properties objects can call this.
void cxDBLookupComboBoxUnitStartup() { static TLookupComboBoxUnitRegistration registration; }

// ---------------------------------------------------------------------------
// Properties

TcxLookupComboBoxProperties::TcxLookupComboBoxProperties(TPersistent* AOwner)
    : TcxCustomDBLookupEditProperties(AOwner) {
  cxDBLookupComboBoxUnitStartup();
  // The grid has to exist before the lines below configure it, and ListSource, SetListColumns and
  // others use FGrid without a null check. The destructor undoes these steps in reverse order.
  FGrid.reset(CreateLookupGrid());
  FGrid->SetInPopup(true);
  FGrid->Options()->OnChanged = [this](TObject* Sender) { ListOptionsChanged(Sender); };
  RegisterListListener();
}

TcxLookupComboBoxProperties::~TcxLookupComboBoxProperties() {
  UnregisterListListener();
  // The handler captures this, so it is detached before the grid goes; otherwise an options change
  // during teardown could call into an object that is being destroyed.
  FGrid->Options()->OnChanged = nullptr;
  FGrid.reset();
}

TClass TcxLookupComboBoxProperties::GetContainerClass() { return TcxLookupComboBox::StaticClass(); }

// New columns can leave the list field index past the end: index 2 is valid with three columns but
// not after a set of one is assigned. The clamp therefore comes last, once the columns are final.
void TcxLookupComboBoxProperties::SetListColumns(TcxLookupDBGridColumns* Value) {
  FGrid->AssignColumns(Value);
  ApplyLookupResultField();
  ClampListFieldIndex();
}

// Answers null for a list defined by a lookup, even if the grid has a data source; code that needs
// the actual source must ask the grid.
TDataSource* TcxLookupComboBoxProperties::ListSource() {
  return IsDefinedByLookup() ? nullptr : FGrid->DataSource();
}

void TcxLookupComboBoxProperties::SetListSource(TDataSource* Value) {
  // With a lookup definition even a null source is refused, unless Adopting() is true. This check
  // and the next come before the grid is touched, so an error leaves the old source in place.
  if (IsDefinedByLookup() && !Adopting()) DatabaseError(cxLoadResourceText(cxSEditPropertyAlreadyDefinedByLookup));
  if (Value) CheckCircularLinkTo(Value->DataSet());
  FGrid->SetDataSource(Value);
  Changed();
}

// Sums the widths of the grid's columns: 100 and 60 give 160, and no columns give 0.
Integer TcxLookupComboBoxProperties::GetListColumnsWidth() {
  Integer w = 0;
  for (Integer i = 0; i < FGrid->Columns()->Count(); ++i) w += FGrid->Columns()->Items(i)->Width();
  return w;
}

void TcxLookupComboBoxProperties::SetListEvents(const TcxLookupGridCloseRequestEvent& ACloseRequest,
                                               const TNotifyEvent& AFocusMoved, const TNotifyEvent& AItemClick) {
  FGrid->OnCloseRequest = ACloseRequest;
  FGrid->OnFocusMoved = AFocusMoved;
  FGrid->OnItemClick = AItemClick;
}

// The look and feel is linked as a master, whereas the font is assigned into the grid's own font
// object. A null font leaves the grid's font as it is.
void TcxLookupComboBoxProperties::SetListAppearance(TcxLookAndFeel* ALookAndFeel, TColor AColor, TFont* AFont) {
  FGrid->LookAndFeel()->SetMaster(ALookAndFeel);
  FGrid->SetColor(AColor);
  if (AFont) FGrid->Font()->Assign(AFont);
}

// Puts the new column in front: with Name and City present, adding Code gives Code, Name, City. An
// empty name or a field that already has a column changes nothing, so an existing column is not
// moved.
void TcxLookupComboBoxProperties::AddListColumnForField(const String& AFieldName) {
  if (AFieldName.empty() || FGrid->Columns()->FindByFieldName(AFieldName)) return;
  FGrid->BeginUpdate();
  try {
    TcxLookupDBGridColumn* column = FGrid->Columns()->Add();
    column->SetFieldName(AFieldName);
    column->SetIndex(0);
  } catch (...) {
    // EndUpdate must match BeginUpdate on the error path too, or the grid would stay in its update
    // state.
    FGrid->EndUpdate();
    throw;
  }
  FGrid->EndUpdate();
}

Integer TcxLookupComboBoxProperties::FindListColumnByFieldName(const String& AName) {
  TcxLookupDBGridColumn* column = FGrid->Columns()->FindByFieldName(AName);
  return column ? column->Index() : -1;
}

// Copies the list settings along with the inherited ones inside one update. Null or an object of
// another class goes to the base class alone.
void TcxLookupComboBoxProperties::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TcxLookupComboBoxProperties*>(Source);
  if (!src) {
    TcxCustomDBLookupEditProperties::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    SetGridMode(src->GridMode());
    SetListOptions(src->ListOptions());
    // Tests the target, not the source, because SetListSource raises an error on a target defined
    // by a lookup. If only the source is defined by a lookup, its ListSource() is null and the
    // target's source is cleared.
    if (!IsDefinedByLookup()) {
      SetListSource(src->ListSource());
      SetListColumns(src->ListColumns());
    }
    OnSortingChanged() = src->OnSortingChanged();
    TcxCustomDBLookupEditProperties::Assign(Source);
    // Asked again because the inherited Assign may have changed the answer. For a lookup-defined
    // target the columns are copied only now, after the inherited settings are in place.
    if (IsDefinedByLookup()) SetListColumns(src->ListColumns());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// A Default value marks what streaming may leave out, so it has to equal the value a new object
// starts with; otherwise a saved setting could come back different.
TOVANI_PUBLISHED(TcxLookupComboBoxProperties) {
  using P = TcxLookupComboBoxProperties;
  Property("CaseSensitiveSearch", &P::CaseSensitiveSearch, &P::SetCaseSensitiveSearch).Default(false);
  Property("ClearKey", &P::ClearKey, &P::SetClearKey).Default(0);
  Property("DropDownAutoSize", &P::DropDownAutoSize, &P::SetDropDownAutoSize).Default(false);
  Property("DropDownHeight", &P::DropDownHeight, &P::SetDropDownHeight).Default(0);
  Property("DropDownListStyle", &P::DropDownListStyle, &P::SetDropDownListStyle).Default(lsEditFixedList);
  Property("DropDownRows", &P::DropDownRows, &P::SetDropDownRows).Default(8);
  Property("DropDownSizeable", &P::DropDownSizeable, &P::SetDropDownSizeable).Default(false);
  Property("DropDownWidth", &P::DropDownWidth, &P::SetDropDownWidth).Default(0);
  Property("GridMode", &P::GridMode, &P::SetGridMode).Default(false);
  Property("ImmediateDropDown", &P::ImmediateDropDown, &P::SetImmediateDropDown).Default(true);
  Property("ImmediatePost", &P::ImmediatePost, &P::SetImmediatePost).Default(false);
  Property("IncrementalFiltering", &P::IncrementalFiltering, &P::SetIncrementalFiltering).Default(true);
  Property("KeyFieldNames", &P::KeyFieldNames, &P::SetKeyFieldNames);
  Property("ListColumns", &P::ListColumns, &P::SetListColumns);
  Property("ListFieldNames", &P::ListFieldNames, &P::SetListFieldNames).Stored(false);
  // Keep this after ListColumns: SetListColumns clamps the index, so an index applied before its
  // columns could be cut back.
  Property("ListFieldIndex", &P::ListFieldIndex, &P::SetListFieldIndexValue).Default(0);
  Property("ListOptions", &P::ListOptions, &P::SetListOptions);
  Property("ListSource", &P::ListSource, &P::SetListSource);
  Property("PopupAlignment", &P::PopupAlignment, &P::SetPopupAlignment).Default(Integer(taLeftJustify));
  Property("PostPopupValueOnTab", &P::PostPopupValueOnTab, &P::SetPostPopupValueOnTab).Default(false);
  Property("ValidateOnEnter", &P::ValidateOnEnter, &P::SetValidateOnEnter).Default(true);
  Property("OnChange", &P::OnChange);
  Property("OnEditValueChanged", &P::OnEditValueChanged);
  Property("OnCloseUp", &P::OnCloseUp);
  Property("OnInitPopup", &P::OnInitPopup);
  Property("OnPopup", &P::OnPopup);
}

// ---------------------------------------------------------------------------
// Editors

TcxCustomLookupComboBox::TcxCustomLookupComboBox(TComponent* AOwner, bool AIsInplace)
    : TcxCustomDBLookupEdit(AOwner, AIsInplace, [](TPersistent* AOwner) -> TcxCustomEditProperties* {
        // Passed as a callback because a virtual call made in a base constructor would not reach
        // this class.
        return new TcxLookupComboBoxProperties(AOwner);
      }) {}

TcxDBLookupComboBox::TcxDBLookupComboBox(TComponent* AOwner) : TcxCustomLookupComboBox(AOwner) {
  // Installed after the base constructor; DataBinding() throws if the binding is not of this
  // class.
  SetDataBindingObject(new TcxDBLookupEditDataBinding(this));
}

TcxDBLookupEditDataBinding* TcxDBLookupComboBox::DataBinding() const {
  auto* b = dynamic_cast<TcxDBLookupEditDataBinding*>(TcxCustomEdit::DataBinding());
  if (!b) throw EInvalidCast("Invalid class typecast");
  return b;
}

void TcxDBLookupComboBox::Dispatch(TMessage& Message) {
  // Replies with the data link of this editor's binding and returns, so the inherited handler
  // cannot change Result.
  if (Message.Msg == CM_GETDATALINK) {
    Message.Result = LRESULT(cxEditDataLinkOf(this));
    return;
  }
  TcxCustomLookupComboBox::Dispatch(Message);
}

namespace {
// Publishes what both combo boxes share. E is the concrete editor, so the accessors resolve
// against that class and each caller adds its own extras.
template <class E>
void PublishEditor(TPublisher<E>& P) {
  P.Property("AutoSize", &E::AutoSize, &E::SetAutoSize).Default(true);
  P.Property("BeepOnEnter", &E::BeepOnEnter, &E::SetBeepOnEnter).Default(true);
  // The template keyword is required because the type of P depends on E; without it the angle
  // bracket would be parsed as a less-than sign.
  P.template Property<TcxLookupComboBoxProperties*>(
      "Properties", [](E* e) { return e->Properties(); },
      [](E* e, TcxLookupComboBoxProperties* v) { e->SetProperties(v); });
  P.template Property<TcxEditStyle*>("Style", [](E* e) { return e->Style(); },
                                     [](E* e, TcxEditStyle* v) { e->SetStyle(v); });
  P.Property("OnEditing", &E::OnEditing);
}
}  // namespace

TOVANI_PUBLISHED(TcxLookupComboBox) {
  PublishEditor<TcxLookupComboBox>(*this);
  // Written to the stream only when it is not null. The data-aware editor below does not publish
  // it and offers DataBinding instead.
  Property("EditValue", &TcxLookupComboBox::EditValue, &TcxLookupComboBox::SetEditValue)
      .Stored([](TObject* o) { return !static_cast<TcxLookupComboBox*>(o)->EditValue().IsNull(); });
}

TOVANI_PUBLISHED(TcxDBLookupComboBox) {
  Property<TcxDBLookupEditDataBinding*>(
      "DataBinding", [](TcxDBLookupComboBox* e) { return e->DataBinding(); },
      [](TcxDBLookupComboBox* e, TcxDBLookupEditDataBinding* v) { e->SetDataBinding(v); });
  PublishEditor<TcxDBLookupComboBox>(*this);
}
