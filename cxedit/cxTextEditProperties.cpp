// The text editor's settings, its number and text conversions, and the view
// data and view info that lay out and paint its text where the inner edit
// does not show it (fixed lists, unfocused paint copies).
#include <climits>

#include "DateUtils.h"
#include "FormatSettings.h"
#include "Streaming.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "cxDrawTextUtils.h"
#include "cxTextEdit.h"

// Turns edit values into display text through a chain of format fallbacks, then measures that text
// and paints it with a cached row layout. The properties object holds the settings; a companion
// object of flags tells which formats and limits were set explicitly, and unflagged ones fall back
// to a default values provider or a class default. The view data reads both, computes the text
// rectangle and draw flags, and leaves them in the view info. Calculate must run before painting,
// since LayoutText and DrawText work from that rectangle and those flags. Rows are kept between
// paints until the text, rectangle or flags change.
TOVANI_IMPLEMENT_CLASS(TcxTextEditPropertiesValues, TcxCustomEditPropertiesValues)
TOVANI_IMPLEMENT_ENUM_INFO(TcxEditEchoMode, "eemNormal", "eemPassword")
TOVANI_IMPLEMENT_ENUM_INFO(TcxTextEditViewStyle, "vsNormal", "vsHideCursor", "vsButtonsOnly", "vsButtonsAutoWidth")
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCustomTextEditProperties, TcxCustomEditProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxTextEditProperties, TcxCustomTextEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxCustomTextEditViewInfo, TcxCustomEditViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxCustomTextEditViewData, TcxCustomEditViewData)

namespace {
const TcxResourceString cxSEditValueOutOfBounds{"Value out of bounds"};
const TcxResourceString cxSEditNumericValueConvertError{"Could not convert to numeric value"};

// "Zg": the height of one text row in the font.
Integer RowHeight(TcxCanvas* ACanvas) { return ACanvas->TextHeight("Zg"); }
}  // namespace

// ---------------------------------------------------------------------------
// Assigned values

void TcxTextEditPropertiesValues::Assign(TPersistent* Source) {
  // The owner's update bracket is closed on both paths: the catch block ends it and rethrows, so a
  // failing copy does not leave the owner locked in an update. A source of another class has only
  // its base part copied.
  BeginOwnerUpdate();
  try {
    TcxCustomEditPropertiesValues::Assign(Source);
    if (auto* s = dynamic_cast<TcxTextEditPropertiesValues*>(Source)) {
      SetDisplayFormat(s->FDisplayFormat);
      SetEditFormat(s->FEditFormat);
      SetMaxLength(s->FMaxLength);
    }
  } catch (...) {
    EndOwnerUpdate();
    throw;
  }
  EndOwnerUpdate();
}

// Clears the three flags without touching the stored formats or length in the properties. The
// getters there ignore a stored value once its flag is off, so the defaults take over at once.
void TcxTextEditPropertiesValues::ResetAssigned() {
  BeginOwnerUpdate();
  try {
    TcxCustomEditPropertiesValues::ResetAssigned();
    SetDisplayFormat(false);
    SetEditFormat(false);
    SetMaxLength(false);
  } catch (...) {
    EndOwnerUpdate();
    throw;
  }
  EndOwnerUpdate();
}

void TcxTextEditPropertiesValues::SetDisplayFormat(bool Value) {
  if (FDisplayFormat == Value) return;
  FDisplayFormat = Value;
  NotifyOwnerChanged();
}

void TcxTextEditPropertiesValues::SetEditFormat(bool Value) {
  if (FEditFormat == Value) return;
  FEditFormat = Value;
  NotifyOwnerChanged();
}

void TcxTextEditPropertiesValues::SetMaxLength(bool Value) {
  if (FMaxLength == Value) return;
  FMaxLength = Value;
  // This flag reports through MaxLengthChanged instead of the general owner notification.
  // SetMaxLength of the properties relies on that and does not call MaxLengthChanged itself when
  // it turns the flag on.
  if (auto* p = dynamic_cast<TcxCustomTextEditProperties*>(Properties())) p->MaxLengthChanged();
}

// The flag needs streaming by itself just for a format that was assigned as an empty string. A
// non-empty format turns the flag on again when it is read, because the properties'
// SetDisplayFormat does so.
bool TcxTextEditPropertiesValues::IsDisplayFormatStored() const {
  auto* p = dynamic_cast<TcxCustomTextEditProperties*>(Properties());
  return FDisplayFormat && p && p->DisplayFormat().empty();
}

bool TcxTextEditPropertiesValues::IsEditFormatStored() const {
  auto* p = dynamic_cast<TcxCustomTextEditProperties*>(Properties());
  // EditFormat() runs the whole fallback chain, but with the flag on it returns the stored format
  // straight away, so this tests the assigned text and not a default.
  return FEditFormat && p && p->EditFormat().empty();
}

TOVANI_PUBLISHED(TcxTextEditPropertiesValues) {
  Property("DisplayFormat", &TcxTextEditPropertiesValues::DisplayFormat,
           &TcxTextEditPropertiesValues::SetDisplayFormat)
      .Stored(&TcxTextEditPropertiesValues::IsDisplayFormatStored);
  Property("EditFormat", &TcxTextEditPropertiesValues::EditFormat, &TcxTextEditPropertiesValues::SetEditFormat)
      .Stored(&TcxTextEditPropertiesValues::IsEditFormatStored);
  // Not streamed, because reading the MaxLength property of the owner raises the flag again, even
  // for a length of 0.
  Property("MaxLength", &TcxTextEditPropertiesValues::MaxLength, &TcxTextEditPropertiesValues::SetMaxLength)
      .Stored(false);
}

// ---------------------------------------------------------------------------
// Properties

TcxCustomTextEditProperties::TcxCustomTextEditProperties(TPersistent* AOwner)
    : TcxCustomEditProperties(AOwner), FLookupItems(std::make_unique<TStringList>()) {
  cxTextEditUnitStartup();
  // The flags object has to exist before the format and length accessors run, as each of them asks
  // it first whether a value was assigned.
  SetAssignedValuesObject(new TcxTextEditPropertiesValues(this));
  // Repeated entries stay in the list also when it is sorted, where a string list could otherwise
  // drop or refuse them.
  FLookupItems->SetDuplicates(dupAccept);
  // Edits made directly on the list, without going through SetLookupItems, reach the editors by
  // this handler too. It captures this, so the destructor detaches it.
  FLookupItems->OnChange = [this](TObject*) { Changed(); };
  cxGetFormatController()->AddListener(this);
}

TcxCustomTextEditProperties::~TcxCustomTextEditProperties() {
  // A controller already gone (the formats unit shut down) is not made anew.
  if (cxFormatControllerExists()) cxGetFormatController()->RemoveListener(this);
  // The list is a member and is destroyed after this body has run; without its handler it can no
  // longer call Changed on an object that is being taken down.
  FLookupItems->OnChange = nullptr;
}

void TcxCustomTextEditProperties::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TcxCustomTextEditProperties*>(Source);
  // A source that is not a text editor's settings object is left wholly to the base class.
  if (!s) {
    TcxCustomEditProperties::Assign(Source);
    return;
  }
  // The many setters below each may announce a change; the update bracket holds them together, and
  // the catch block closes it before rethrowing.
  BeginUpdate();
  try {
    TcxCustomEditProperties::Assign(Source);
    SetBeepOnEnter(s->FBeepOnEnter);
    SetCharCase(s->FCharCase);
    SetEchoMode(s->FEchoMode);
    SetKeepFixedListPrefix(s->FKeepFixedListPrefix);
    SetHideCursor(s->FHideCursor);
    SetHideSelection(s->FHideSelection);
    SetImmediateUpdateText(s->FImmediateUpdateText);
    SetIncrementalSearch(s->FIncrementalSearch);
    SetExactMatchLookup(s->FExactMatchLookup);
    FAlwaysAcceptedChars = s->FAlwaysAcceptedChars;
    // Sorting is switched off while the lines are copied so they arrive in the source's order, and
    // the source's own sort setting is taken over afterwards. Assigning into a list that is still
    // sorted would reorder the entries.
    FLookupItems->SetSorted(false);
    FLookupItems->Assign(s->FLookupItems.get());
    FLookupItems->SetSorted(s->FLookupItems->Sorted());
    auto* values = AssignedValues();
    // The flags are cleared first, so a target that had its own format or length falls back to
    // defaults where the source has none assigned. The setters that follow raise a flag again just
    // for what the source really assigned; copying the source's effective values instead would
    // freeze its defaults into the target.
    values->SetDisplayFormat(false);
    values->SetEditFormat(false);
    values->SetMaxLength(false);
    if (s->AssignedValues()->DisplayFormat()) SetDisplayFormat(s->FDisplayFormat);
    if (s->AssignedValues()->EditFormat()) SetEditFormat(s->FEditFormat);
    if (s->AssignedValues()->MaxLength()) SetMaxLength(s->FMaxLength);
    SetOEMConvert(s->FOEMConvert);
    SetImeMode(s->FImeMode);
    SetImeName(s->FImeName);
    SetPasswordChar(s->FPasswordChar);
    SetUseDisplayFormatWhenEditing(s->FUseDisplayFormatWhenEditing);
    OnNewLookupDisplayText = s->OnNewLookupDisplayText;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TcxCustomTextEditProperties::DefineProperties(TFiler* Filer) {
  TcxCustomEditProperties::DefineProperties(Filer);
  // Older forms say whether the display format was assigned; it is read
  // into the flag and never written.
  Filer->DefineProperty(
      "IsDisplayFormatAssigned",
      [this](TReader* Reader) { AssignedValues()->SetDisplayFormat(Reader->ReadBoolean()); }, nullptr, false);
}

void TcxCustomTextEditProperties::SetBeepOnEnter(bool Value) { StoreText(FBeepOnEnter, Value); }
void TcxCustomTextEditProperties::SetCharCase(TEditCharCase Value) { StoreText(FCharCase, Value); }
void TcxCustomTextEditProperties::SetEchoMode(TcxEditEchoMode Value) { StoreText(FEchoMode, Value); }
void TcxCustomTextEditProperties::SetPasswordChar(char32_t Value) { StoreText(FPasswordChar, Value); }
void TcxCustomTextEditProperties::SetHideCursor(bool Value) { StoreText(FHideCursor, Value); }
void TcxCustomTextEditProperties::SetHideSelection(bool Value) { StoreText(FHideSelection, Value); }
void TcxCustomTextEditProperties::SetImeMode(TImeMode Value) { StoreText(FImeMode, Value); }
void TcxCustomTextEditProperties::SetImeName(const String& Value) { StoreText(FImeName, Value); }
void TcxCustomTextEditProperties::SetIncrementalSearch(bool Value) { StoreText(FIncrementalSearch, Value); }
void TcxCustomTextEditProperties::SetOEMConvert(bool Value) { StoreText(FOEMConvert, Value); }
void TcxCustomTextEditProperties::SetUseDisplayFormatWhenEditing(bool Value) {
  StoreText(FUseDisplayFormatWhenEditing, Value);
}
void TcxCustomTextEditProperties::SetExactMatchLookup(bool Value) { StoreText(FExactMatchLookup, Value); }

void TcxCustomTextEditProperties::SetKeepFixedListPrefix(bool Value) {
  if (FKeepFixedListPrefix == Value) return;
  FKeepFixedListPrefix = Value;
  // The prefix setting matters to fixed lists, so in other input modes the value is stored without
  // announcing a change.
  if (GetTextInputMode() == timFixedList) Changed();
}

// An assigned length wins even when it is 0; otherwise the provider's default counts, and 0 where
// there is no provider.
Integer TcxCustomTextEditProperties::MaxLength() {
  return AssignedValues()->MaxLength() ? FMaxLength : GetDefaultMaxLength();
}

void TcxCustomTextEditProperties::SetMaxLength(Integer Value) {
  if (Value < 0) Value = 0;
  // Equal values are skipped only when the flag is already on. Setting 0 on a fresh object must
  // still pass, because it turns a default into an explicit choice.
  if (AssignedValues()->MaxLength() && FMaxLength == Value) return;
  FMaxLength = Value;
  if (AssignedValues()->MaxLength())
    MaxLengthChanged();
  else
    AssignedValues()->SetMaxLength(true);   // announces the change itself
}

Integer TcxCustomTextEditProperties::GetDefaultMaxLength() {
  IcxEditDefaultValuesProvider* p = DefaultValuesProvider();
  return p ? p->DefaultMaxLength() : 0;
}

// Looks in three places, in this order: the assigned format, a non-empty format from the provider,
// the class default. An assigned empty string is returned as it is, which is how a caller switches
// formatting off although the provider has a format.
String TcxCustomTextEditProperties::DisplayFormat() {
  if (AssignedValues()->DisplayFormat()) return FDisplayFormat;
  if (IcxEditDefaultValuesProvider* p = DefaultValuesProvider()) {
    String f = p->DefaultDisplayFormat();
    if (!f.empty()) return f;
  }
  String f;
  GetDefaultDisplayFormat(f);
  return f;
}

void TcxCustomTextEditProperties::SetDisplayFormat(const String& Value) {
  if (AssignedValues()->DisplayFormat() && FDisplayFormat == Value) return;
  // The text is stored before the flag goes up, so whoever reacts to the flag reads the new
  // format. Changed is called as well because the flag setter stays silent when the flag was
  // already on; the update bracket joins the two announcements.
  FDisplayFormat = Value;
  BeginUpdate();
  AssignedValues()->SetDisplayFormat(true);
  Changed();
  EndUpdate();
}

// Resolves as for an editor that is not in place, since no edit is passed. The result is also
// empty when a provider's text handler takes over or when the value is shown as currency, so an
// empty string here does not mean that plain text is used.
String TcxCustomTextEditProperties::EditFormat() {
  bool isCurrency = false, useOnGetText = false;
  String f;
  ResolveEditFormat(isCurrency, useOnGetText, f, nullptr);
  return f;
}

void TcxCustomTextEditProperties::SetEditFormat(const String& Value) {
  if (AssignedValues()->EditFormat() && FEditFormat == Value) return;
  FEditFormat = Value;
  // The same pattern as for the display format: value first, then the flag, then Changed for the
  // case that the flag was already on.
  BeginUpdate();
  AssignedValues()->SetEditFormat(true);
  Changed();
  EndUpdate();
}

void TcxCustomTextEditProperties::SetLookupItems(TStrings* Value) { FLookupItems->Assign(Value); }
void TcxCustomTextEditProperties::SetLookupItemsSorted(bool Value) { FLookupItems->SetSorted(Value); }

// The button style takes precedence, and the hidden cursor is reported only when the buttons are
// in another style. The view style is not stored anywhere; it is derived from these two settings.
TcxTextEditViewStyle TcxCustomTextEditProperties::ViewStyle() {
  switch (ButtonsViewStyle()) {
    case bvsButtonsOnly: return vsButtonsOnly;
    case bvsButtonsAutoWidth: return vsButtonsAutoWidth;
    default: return FHideCursor ? vsHideCursor : vsNormal;
  }
}

void TcxCustomTextEditProperties::SetViewStyle(TcxTextEditViewStyle Value) {
  if (ViewStyle() == Value) return;
  // Indexed by the view style, so the entries must stay in the order of that enumeration. The
  // first two styles share normal buttons and differ in the cursor alone.
  static const TcxEditButtonsViewStyle kButtons[] = {bvsNormal, bvsNormal, bvsButtonsOnly, bvsButtonsAutoWidth};
  BeginUpdate();
  try {
    SetButtonsViewStyle(kButtons[Value]);
    // Both button styles hide the cursor as well. Setting vsButtonsOnly and later only the button
    // style back to bvsNormal therefore leaves a view style of vsHideCursor, not vsNormal.
    SetHideCursor(Value != vsNormal);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Runs Changed with FFormatChanging raised, so code called from it can tell a change of the global
// formats from a change of a setting. The flag is lowered on the exception path too; left up,
// later changes would look like format changes.
void TcxCustomTextEditProperties::HandleFormatChanged() {
  FFormatChanging = true;
  try {
    Changed();
  } catch (...) {
    FFormatChanging = false;
    throw;
  }
  FFormatChanging = false;
}

// Yields just two modes. The list modes tested in AcceptsDisplayText and SetKeepFixedListPrefix
// come into play when a derived class answers differently.
TcxTextEditInputMode TcxCustomTextEditProperties::GetTextInputMode() {
  return FHideCursor ? timNoText : timFreeText;
}

// Returns a function that makes the lookup object, so the properties can choose its class while
// the edit passed to it becomes its owner argument.
TcxTextEditLookupDataFactory TcxCustomTextEditProperties::GetLookupDataType() {
  return [](TcxCustomTextEdit* AOwner) { return new TcxCustomTextEditLookupData(AOwner); };
}

// Walks the list from the start until a match is found, so a miss costs one comparison per entry,
// sorted or not.
bool TcxCustomTextEditProperties::IsLookupText(const String& AText) {
  for (Integer i = 0; i < FLookupItems->Count(); ++i)
    if (cxStringsEqual(FLookupItems->Strings(i), AText, false)) return true;
  return false;
}

// Bound 0 is the minimum, any other number the maximum. If exactly one of them was assigned, only
// that one counts: with a minimum of 10 and no maximum, 5 can fail but no value is too large. With
// both or neither assigned, the two count together and only if the maximum exceeds the minimum, so
// equal limits such as 0 and 0 mean no limit.
bool TcxCustomTextEditProperties::IsValueBoundDefined(Integer ABound) {
  bool minAssigned = AssignedValues()->MinValue(), maxAssigned = AssignedValues()->MaxValue();
  if (minAssigned != maxAssigned) return ABound == 0 ? minAssigned : maxAssigned;
  return GetMaxValue() > GetMinValue();
}

void TcxCustomTextEditProperties::ApplyEchoAndCase(String& AText) {
  if (FEchoMode == eemPassword) {
    // One echo character replaces each character of the text, not each byte: a three-letter word
    // with an accented letter takes four bytes in UTF-8 and still gives three signs. A password
    // character of 0 stands for an asterisk. The letter case is left alone here, as it could not
    // be seen.
    String echo = Utf8Encode(FPasswordChar ? FPasswordChar : U'*');
    String r;
    for (size_t i = Utf8Length(AText); i > 0; --i) r += echo;
    AText = r;
  } else if (FCharCase != ecNormal) {
    // (A text kept as it is is not copied: a value may be a megabyte.)
    AText = cxApplyCharCase(AText, FCharCase);
  }
}

// Works on the caller's string: when the text is accepted it may come back in another letter case.
// Empty text passes in every mode, so a list editor can be cleared.
bool TcxCustomTextEditProperties::AcceptsDisplayText(String& ADisplayValue) {
  if (ADisplayValue.empty()) return true;
  TcxTextEditInputMode mode = GetTextInputMode();
  // The list is searched with the text as given, before the case conversion below, so the
  // conversion cannot turn a listed entry into an unlisted one. Without lookup data there is
  // nothing to check against and the text passes.
  if ((mode == timListText || mode == timFixedList) && HasLookupData() && !IsLookupText(ADisplayValue)) return false;
  if (FCharCase != ecNormal) ADisplayValue = cxApplyCharCase(ADisplayValue, FCharCase);
  return true;
}

void TcxCustomTextEditProperties::GetInvalidInputText(String& AText) { TcxCustomEditProperties::GetInvalidInputText(AText); }

void TcxCustomTextEditProperties::GetInvalidInputTextOf(Integer AErrorKind, String& AText) {
  // Kind 1 is the out-of-range error that ValidateValueRange reports; other kinds get the general
  // message.
  if (AErrorKind == 1)
    AText = cxLoadResourceText(cxSEditValueOutOfBounds);
  else
    GetInvalidInputText(AText);
}

TClass TcxCustomTextEditProperties::GetContainerClass() { return TcxTextEdit::StaticClass(); }
TClass TcxCustomTextEditProperties::GetViewDataClass() { return TcxCustomTextEditViewData::StaticClass(); }
// Must name the class that CreateViewInfo makes. Calculate and PrepareViewInfoForPaint test for it
// and return early on another view info, leaving the text parts unset.
TClass TcxCustomTextEditProperties::GetViewInfoClass() { return TcxCustomTextEditViewInfo::StaticClass(); }
TcxCustomEditViewInfo* TcxCustomTextEditProperties::CreateViewInfo() { return new TcxCustomTextEditViewInfo(); }

TcxCustomEditViewData* TcxCustomTextEditProperties::CreateViewData(TcxCustomEditStyle* AStyle, bool AIsInplace,
                                                                   bool APreviewMode) {
  // The caller receives a new object. The view data casts its Properties back to the text settings
  // without a check, so it must be created with a text editor's properties, as here.
  auto* vd = new TcxCustomTextEditViewData(this, AStyle, AIsInplace);
  vd->PreviewMode = APreviewMode;
  return vd;
}

TcxCustomEditProperties* TcxCustomTextEditProperties::CreateOfSameClass() {
  return new TcxCustomTextEditProperties(nullptr);
}

// Compares what the user would see. Under a format such as 0.00 the values 1.001 and 1.002 both
// read 1.00 and count as the same.
bool TcxCustomTextEditProperties::SameDisplayValue(const Variant& V1, const Variant& V2) {
  return GetDisplayText(V1, true) == GetDisplayText(V2, true);
}

// Bit 2 is among those added here. The size calculation and CalculateTextLayout both test it
// before they let the text of a host with several lines wrap.
Integer TcxCustomTextEditProperties::GetViewOptions() { return TcxCustomEditProperties::GetViewOptions() | 0x15E; }

// Nulls and values that are not strings pass unchanged. A string is checked as display text and
// written back, because the check may have changed its letter case; a rejected string leaves the
// value as it was.
bool TcxCustomTextEditProperties::AcceptsEditValue(Variant& AEditValue, bool) {
  if (AEditValue.IsNull() || !VarIsStr(AEditValue)) return true;
  String s = VarToStr(AEditValue);
  if (!AcceptsDisplayText(s)) return false;
  AEditValue = Variant(s);
  return true;
}

// Has two separate paths: the editing one uses the edit format with its currency and precision
// fallbacks, the other just the display format. An empty display format gives the value's plain
// text.
void TcxCustomTextEditProperties::FormatNumber(const Variant& AValue, String& AText, bool AEditFocused) {
  IcxEditDefaultValuesProvider* provider = DefaultValuesProvider();
  if (AEditFocused) {
    bool isCurrency = false, useOnGetText = false;
    String format;
    ResolveEditFormat(isCurrency, useOnGetText, format, nullptr);
    Integer precision = provider ? provider->DefaultPrecision() : 15;
    Extended number = 0;
    // Currency is written with a fixed number of decimals from the global settings: with two
    // decimals, 12.5 becomes 12.50. Text that does not parse as a number is kept as it is, here
    // and in the general case below, so unfinished input is not lost.
    if (isCurrency) {
      AText = VarToStr(AValue);
      if (TryStrToFloat(AText, number))
        AText = FloatToStrF(number, ffFixed, precision, FormatSettings().CurrencyDecimals);
    } else if (!format.empty()) {
      AText = VarFormatFloat(format, AValue);
    } else {
      AText = VarToStr(AValue);
      if (TryStrToFloat(AText, number)) AText = FloatToStrF(number, ffGeneral, precision, 0);
      // Separators go in last, since the conversion to a number above works on the text without
      // them. A custom format skips this step and decides about grouping by itself.
      if (UsesThousandSeparator(false)) cxInsertThousandSeparators(AText);
    }
    return;
  }
  String format = DisplayFormat();
  AText = format.empty() ? VarToStr(AValue) : VarFormatFloat(format, AValue);
}

// Only properties that support a value range treat the value as a number. Then null, unassigned
// and empty-string values give empty text, numbers and strings are formatted, and other kinds
// raise EConvertError. Without range support the value is simply turned into text, and an array
// gives empty text.
void TcxCustomTextEditProperties::PrepareDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                      bool AEditFocused) {
  String text;
  if (SupportsValueRange()) {
    if (AEditValue.IsNull() || AEditValue.IsEmpty() || (VarIsStr(AEditValue) && VarToStr(AEditValue).empty())) {
      text.clear();
    } else if (VarIsNumeric(AEditValue) || VarIsStr(AEditValue)) {
      FormatNumber(AEditValue, text, AEditFocused);
    } else {
      throw EConvertError(cxLoadResourceText(cxSEditNumericValueConvertError));
    }
  } else if (!AEditValue.IsArray()) {
    text = VarToStr(AEditValue);
  }
  ADisplayValue = Variant(text);
}

// Tries the sources from the most to the least explicit and returns at the first that decides. At
// most one of the three results is set: a format, the currency flag, or the flag that the
// provider's own text handler does the work. All three empty means plain number text.
void TcxCustomTextEditProperties::ResolveEditFormat(bool& AIsCurrency, bool& AUseOnGetText, String& AFormat,
                                                    TcxCustomEdit* AEdit) {
  AIsCurrency = AUseOnGetText = false;
  AFormat.clear();
  if (AssignedValues()->EditFormat()) {
    AFormat = FEditFormat;
    return;
  }
  IcxEditDefaultValuesProvider* provider = DefaultValuesProvider();
  // The handler is used for a stand-alone editor or when no edit is given; an editor in place goes
  // on to the formats below.
  if ((!AEdit || !AEdit->IsInplace()) && provider && provider->HasSetTextHandler()) {
    AUseOnGetText = true;
    return;
  }
  if (provider) {
    AFormat = provider->DefaultEditFormat();
    // A real edit format leaves here and so is not subject to the test at the end, which holds
    // back only formats meant for display.
    if (!AFormat.empty()) return;
  }
  if (AssignedValues()->DisplayFormat()) {
    AFormat = DisplayFormat();
  } else if (provider && !provider->DefaultDisplayFormat().empty()) {
    AFormat = provider->DefaultDisplayFormat();
  } else {
    GetDefaultDisplayFormat(AFormat);
    // Currency is considered only when no format was found anywhere, and bit 2 of the display
    // format flags is not enough for it by itself.
    if (AFormat.empty() && provider) AIsCurrency = (GetDisplayFormatFlags() & ~2) != 0 && provider->IsCurrency();
  }
  // Display formats serve editing only when the setting allows it. The currency flag found above
  // survives this line, so money values keep their fixed decimals either way.
  if (!FUseDisplayFormatWhenEditing) AFormat.clear();
}

void TcxCustomTextEditProperties::ValidateValueRange(const Variant& ADisplayValue, String& AErrorText,
                                                     TcxCustomEdit* AEdit, bool& AError) {
  Variant value = ADisplayValue;
  // With an edit, the typed text is first converted to an edit value, so the limits are compared
  // with the value and not its text. Without one, the value is taken as given, and anything
  // neither numeric nor a date goes unchecked.
  if (AEdit) AEdit->DisplayToEditValue(ADisplayValue, value, AEdit->UsesEditFormat());
  bool isDate = value.Kind() == varDate;
  if (!VarIsNumeric(value) && !isDate) return;
  double v = value.AsDouble();
  // The limits belong to the range: with 1 to 10, both 1 and 10 pass. Each side is compared only
  // if its bound is defined, and the error flag is only ever raised here, so an error found by the
  // caller stays.
  if ((IsValueBoundDefined(0) && v < GetMinValue()) || (IsValueBoundDefined(1) && v > GetMaxValue())) {
    AError = true;
    GetInvalidInputTextOf(1, AErrorText);
  }
}

void TcxCustomTextEditProperties::CheckDisplayValue(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                    TcxCustomEdit* AEdit) {
  if (SupportsValueRange() && HasValueBounds()) {
    ValidateValueRange(ADisplayValue, AErrorText, AEdit, AError);
  }
  // The base check runs also after a range error, with the error flag and text as they stand by
  // then.
  TcxCustomEditProperties::CheckDisplayValue(ADisplayValue, AErrorText, AError, AEdit);
}

void TcxCustomTextEditProperties::AlignmentChanged() {
  BeginUpdate();
  try {
    TcxCustomEditProperties::AlignmentChanged();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TcxCustomTextEditProperties::SetAlignment(TcxEditAlignment* Value) {
  BeginUpdate();
  try {
    TcxCustomEditProperties::SetAlignment(Value);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// A field's own display format bypasses the number formats here and the value is taken as plain
// text. Otherwise cxTextEditValueToText does the work, with the edit format chosen for a
// stand-alone editor that does not allow direct editing and the display format in the remaining
// cases.
String TcxCustomTextEditProperties::GetDisplayText(const Variant& AEditValue, bool, bool AIsInplace) {
  String text;
  // Echo and case apply also when the conversion fails.
  struct TFinally {
    TcxCustomTextEditProperties* P;
    String& T;
    ~TFinally() { P->ApplyEchoAndCase(T); }
  } finally{this, text};
  if (UsesFieldDisplayFormat(false))
    text = VarToStr(AEditValue);
  else
    cxTextEditValueToText(this, AEditValue, !AIsInplace && !AllowsDirectEditing(), text);
  return text;
}

// What forms stream of the text settings.
TOVANI_PUBLISHED(TcxCustomTextEditProperties) {
  using P = TcxCustomTextEditProperties;
  // The formats, MaxLength and ReadOnly are streamed only when their flag says they were assigned,
  // so a default from the provider is not written into a form. For the others a value equal to its
  // Default is not written, so each Default here has to match the value a new object starts with.
  Property<TcxTextEditPropertiesValues*>(
      "AssignedValues", [](P* p) { return p->AssignedValues(); },
      [](P* p, TcxTextEditPropertiesValues* v) { p->SetAssignedValues(v); });
  Property<bool>(
      "AutoSelect", [](P* p) { return p->AutoSelect(); }, [](P* p, bool v) { p->SetAutoSelect(v); })
      .Default(true);
  Property<bool>(
      "BeepOnError", [](P* p) { return p->BeepOnError(); }, [](P* p, bool v) { p->SetBeepOnError(v); })
      .Default(false);
  Property("CharCase", &P::CharCase, &P::SetCharCase).Default(ecNormal);
  Property<String>(
      "DisplayFormat", [](P* p) { return p->DisplayFormat(); }, [](P* p, const String& v) { p->SetDisplayFormat(v); })
      .Stored([](TObject* o) { return static_cast<P*>(o)->AssignedValues()->DisplayFormat(); });
  Property("EchoMode", &P::EchoMode, &P::SetEchoMode).Default(eemNormal);
  Property<String>(
      "EditFormat", [](P* p) { return p->EditFormat(); }, [](P* p, const String& v) { p->SetEditFormat(v); })
      .Stored([](TObject* o) { return static_cast<P*>(o)->AssignedValues()->EditFormat(); });
  Property("HideSelection", &P::HideSelection, &P::SetHideSelection).Default(true);
  Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
  Property<String>(
      "ImeName", [](P* p) { return p->ImeName(); }, [](P* p, const String& v) { p->SetImeName(v); });
  Property<bool>(
      "ImmediatePost", [](P* p) { return p->ImmediatePost(); }, [](P* p, bool v) { p->SetImmediatePost(v); })
      .Default(false);
  Property("ImmediateUpdateText", &P::ImmediateUpdateText, &P::SetImmediateUpdateText).Default(false);
  Property("IncrementalSearch", &P::IncrementalSearch, &P::SetIncrementalSearch).Default(true);
  Property<TStrings*>(
      "LookupItems", [](P* p) -> TStrings* { return p->LookupItems(); }, [](P* p, TStrings* v) { p->SetLookupItems(v); });
  Property("LookupItemsSorted", &P::LookupItemsSorted, &P::SetLookupItemsSorted).Default(false);
  Property<Integer>(
      "MaxLength", [](P* p) { return p->MaxLength(); }, [](P* p, Integer v) { p->SetMaxLength(v); })
      .Stored([](TObject* o) { return static_cast<P*>(o)->AssignedValues()->MaxLength(); });
  Property("OEMConvert", &P::OEMConvert, &P::SetOEMConvert).Default(false);
  Property<bool>(
      "ReadOnly", [](P* p) { return p->ReadOnly(); }, [](P* p, bool v) { p->SetReadOnly(v); })
      .Stored([](TObject* o) { return static_cast<P*>(o)->AssignedValues()->ReadOnly(); });
  Property("UseDisplayFormatWhenEditing", &P::UseDisplayFormatWhenEditing, &P::SetUseDisplayFormatWhenEditing)
      .Default(false);
  Property<bool>(
      "UseLeftAlignmentOnEditing", [](P* p) { return p->UseLeftAlignmentOnEditing(); },
      [](P* p, bool v) { p->SetUseLeftAlignmentOnEditing(v); });
  Property<bool>(
      "ValidateOnEnter", [](P* p) { return p->ValidateOnEnter(); }, [](P* p, bool v) { p->SetValidateOnEnter(v); })
      .Default(true);
}

// ---------------------------------------------------------------------------
// Text routines

String cxApplyCharCase(const String& AText, TEditCharCase ACharCase) {
  switch (ACharCase) {
    case ecUpperCase: return AnsiUpperCase(AText);
    case ecLowerCase: return AnsiLowerCase(AText);
    default: return AText;
  }
}

// Cuts the text at the first e or E: 1.5e10 leaves 1.5 in the text and e10 in the exponent. The
// exponent keeps its letter and sign, so joining the two parts gives the original text.
void cxSplitExponent(String& AText, String& AExponent) {
  size_t e = AText.find_first_of("eE");
  if (e == String::npos) {
    AExponent.clear();
    return;
  }
  AExponent = AText.substr(e);
  AText.erase(e);
}

void cxRemoveThousandSeparators(String& AText) {
  char sep = FormatSettings().ThousandSeparator;
  // A separator of 0 means that the settings have none, and the text stays untouched.
  if (sep == 0) return;
  AText.erase(std::remove(AText.begin(), AText.end(), sep), AText.end());
}

// Takes the text apart into outer blanks, number and exponent, regroups only the digits before the
// decimal separator and puts the parts together again. Old separators are removed first, so
// running it on grouped text does not double them. Text of blanks alone returns unchanged.
void cxInsertThousandSeparators(String& AText) {
  size_t first = AText.find_first_not_of(' ');
  if (first == String::npos) return;
  size_t last = AText.find_last_not_of(' ');
  String leading = AText.substr(0, first), trailing = AText.substr(last + 1);
  String number = AText.substr(first, last - first + 1), exponent;
  cxSplitExponent(number, exponent);
  cxRemoveThousandSeparators(number);
  const TFormatSettings& fs = FormatSettings();
  size_t intEnd = number.find(fs.DecimalSeparator);
  if (intEnd == String::npos) intEnd = number.size();
  Integer digits = 0;
  // Runs from the decimal separator to the left, so an insertion moves only characters already
  // visited. 1234567.8 first becomes 1234,567.8 and then 1,234,567.8. The digit test comes before
  // the insertion: in -123 the loop stops at the sign and does not put a separator behind it.
  for (size_t i = intEnd; i > 0; --i) {
    if (!isdigit(static_cast<unsigned char>(number[i - 1]))) break;
    if (digits > 0 && digits % 3 == 0) number.insert(i, 1, fs.ThousandSeparator);
    ++digits;
  }
  AText = leading + number + exponent + trailing;
}

// Separators are ignored wherever they stand, so a number whose grouping is out of date after a
// keystroke still counts. Empty text, or text of separators alone, does not.
bool cxIsNumberText(const String& AText) {
  String s = AText;
  cxRemoveThousandSeparators(s);
  Extended v;
  return !s.empty() && TryStrToFloat(s, v);
}

// Regroups the digits while the user types and keeps the caret behind the same digit. Text that is
// not a number, or is already grouped properly, is left alone, so the caret is not disturbed
// needlessly.
void cxReformatNumberText(TcxCustomTextEdit* AEdit) {
  String old = AEdit->Text();
  String text = old;
  cxInsertThousandSeparators(text);
  if (!cxIsNumberText(text) || text == old) return;
  char sep = FormatSettings().ThousandSeparator;
  // Count what precedes the caret without separators, then find the same
  // place in the new text.
  Integer caret = AEdit->SelStart(), kept = 0;
  for (Integer i = 0; i < caret && i < Integer(old.size()); ++i)
    if (old[i] != sep) ++kept;
  // The text goes in before the caret is set, as the caret position worked out below belongs to
  // the new text. With the caret behind the 2 of 1234, two characters are kept; in 1,234 the loop
  // passes 1, the separator and 2, and the caret goes to 3.
  AEdit->SetDisplayValueFromData(Variant(text));
  Integer pos = 0;
  for (; pos < Integer(text.size()) && kept > 0; ++pos)
    if (text[pos] != sep) --kept;
  AEdit->SetSelStart(pos);
}

void cxTextEditValueToText(TcxCustomTextEditProperties* AProperties, const Variant& AEditValue, bool AEditFocused,
                           String& AResult) {
  // Works on a copy, because AcceptsEditValue may rewrite a string in another case. A value it
  // rejects is still shown, as a date or as plain text, without the number formats. An
  // EConvertError from PrepareDisplayValue passes through to the caller.
  Variant v = AEditValue;
  if (AProperties->AcceptsEditValue(v, AEditFocused)) {
    Variant d;
    AProperties->PrepareDisplayValue(v, d, AEditFocused);
    AResult = VarToStr(d);
  } else if (AEditValue.Kind() == varDate) {
    AResult = DateTimeToStr(VarToDateTime(AEditValue));
  } else {
    AResult = VarToStr(AEditValue);
  }
}

// The insets of the text inside the client area: the view data's text
// offsets, and in a window of its own a pixel more on the aligned side (and a
// pixel lower when top-aligned). That pixel puts a list's painted text where
// a text box shows its typed text; the typing window of this platform shows
// its text at its own corner and is placed on this rectangle too, so the
// pixel is every stand-alone editor's, whatever its input mode: the text
// stands still whether the editor or the typing window shows it.
void cxGetEditTextRect(TcxCustomTextEditViewData* AViewData, TRect& AInsets) {
  AInsets = AViewData->ContentParams.Offsets;
  if (!AViewData->IsInplace) {
    if (AViewData->VertAlignment == taTopJustify) {
      // One inset grows by what the other loses, so the rectangle moves down a pixel and keeps its
      // height: 2 and 2 become 3 and 1. The horizontal pixel has no such counterpart and makes the
      // text area a pixel narrower.
      AInsets.Top += 1;
      AInsets.Bottom -= 1;
    }
    if (AViewData->HorzAlignment == taRightJustify)
      AInsets.Right += 1;
    else
      AInsets.Left += 1;
  }
}

// Has two uses. With a width given, it finds the height the text needs at that width and returns
// the width without adding offsets. With a negative width, it finds the width of the unwrapped
// text and a height of one row or ARowCount rows.
void cxCalcTextEditContentSize(TcxCanvas* ACanvas, TcxCustomTextEditViewData* AViewData, const String& AText,
                               TSize& ASize, Cardinal AFlags, const TcxEditSizeProperties& AEditSizeProperties,
                               Integer ARowCount, bool AAddOffsets) {
  TFont* font = AViewData->Style->GetVisibleTextFont();
  // The font comes first; both the row height and the text measurements below are taken from the
  // canvas.
  ACanvas->Canvas()->Font()->Assign(font);
  Integer rowHeight = RowHeight(ACanvas);
  TSize offsets = AViewData->GetTextOffsetsSize();
  TcxTextEditInputMode mode = AViewData->InputMode();
  bool aligned = (mode == timFixedList || mode == timNoText) &&
                 (AViewData->IsInplace || !AViewData->IsComboStyle() || !AViewData->NativeStyle);
  // Bit 1 of the text options lets empty text have no height at all instead of one row.
  auto emptyHeight = [&] { return (AViewData->TextOptions & 1) ? 0 : rowHeight; };
  if (AEditSizeProperties.Width >= 0) {
    Integer w = AEditSizeProperties.Width;
    if (ARowCount > 0) {
      ASize = TSize{w, ARowCount * rowHeight};
    } else {
      // The width left for wrapping. Of 100 pixels, a stand-alone free-text editor may use all
      // 100, an in-place one 98, and an in-place editor with a fixed list or no text input 97.
      Integer usable = w - 3 + (AViewData->IsInplace ? 0 : 2) + (aligned ? 0 : 1);
      if (usable > 0) {
        ASize.cx = w;
        if (AText.empty()) {
          ASize.cy = emptyHeight();
        } else {
          // The height is practically unlimited, and a quarter of INT_MAX leaves room for sums on
          // the coordinates that would overflow at the full value.
          TRect r(0, 0, usable, INT_MAX / 4);
          Integer rows = cxLayoutAndDrawTextPlain(ACanvas->Handle(), AText, r,
                                                  CXTO_WORDBREAK | CXTO_CALCROWCOUNT | CXTO_CALCRECT,
                                                  AEditSizeProperties.MaxLineCount);
          // The count is held within the limit and to at least one row: five rows with a limit of
          // 3 and a row height of 13 give 39 pixels before the offsets.
          if (AEditSizeProperties.MaxLineCount > 0) rows = std::min(rows, AEditSizeProperties.MaxLineCount);
          ASize.cy = std::max<Integer>(rows, 1) * rowHeight;
        }
      } else {
        // No room for text at this width; a zero width is returned rather than measuring into an
        // empty rectangle.
        ASize = TSize{0, emptyHeight()};
      }
    }
  } else {
    bool wraps = (AFlags & CXTO_SINGLELINE) == 0 ||
                 ((AViewData->TextOptions & 2) && (AViewData->Properties->GetViewOptions() & 2));
    if (wraps && !AText.empty()) {
      TRect r(0, 0, INT_MAX / 4, INT_MAX / 4);
      // Measured without the single-line flag, so line breaks in the text count and the width is
      // that of the widest line. The measured height is replaced below by whole rows.
      cxLayoutAndDrawTextPlain(ACanvas->Handle(), AText, r, CXTO_CALCRECT);
      ASize.cx = r.Right - r.Left;
      ASize.cy = ARowCount > 0 ? ARowCount * rowHeight : rowHeight;
    } else {
      ASize.cx = AText.empty() ? 0 : ACanvas->TextWidth(AText);
      ASize.cy = rowHeight;
    }
    if (aligned) ASize.cx += 1;
    if (AAddOffsets) ASize.cx += offsets.cx;
  }
  // A height of 0 stays 0. Adding the offsets to it would give empty text a visible strip although
  // the options ask for none.
  if (ASize.cy > 0) ASize.cy += offsets.cy;
}

// ---------------------------------------------------------------------------
// View data

TcxTextEditInputMode TcxCustomTextEditViewData::InputMode() {
  return static_cast<TcxCustomTextEditProperties*>(Properties)->GetTextInputMode();
}

bool TcxCustomTextEditViewData::HasEditShowingText() {
  // Without an edit, as when a value is only painted, the view info has to draw the text itself.
  return Edit && Edit->HasReadOnlyText();
}

void TcxCustomTextEditViewData::InitFromProperties() {
  TcxCustomEditViewData::InitFromProperties();
  FieldFormatting = Properties->UsesFieldDisplayFormat(false);
}

void TcxCustomTextEditViewData::GetValueDisplayText(const Variant& AEditValue, String& AText) {
  AText = Properties->GetDisplayText(AEditValue, true, IsInplace);
}

// Measures the same text that is shown, with the offsets included and no fixed number of rows.
TSize TcxCustomTextEditViewData::GetEditContentSize(TcxCanvas* ACanvas, const Variant& AEditValue,
                                                    const TcxEditSizeProperties& ASizeProperties) {
  String text;
  PrepareDisplayText(AEditValue, text);
  TSize size{0, 0};
  cxCalcTextEditContentSize(ACanvas, this, text, size, GetDrawTextFlags(), ASizeProperties, 0, true);
  return size;
}

// Left and top alignment add no flag. The text is a single line at this stage; CalculateTextLayout
// later replaces that for hosts that wrap.
Cardinal TcxCustomTextEditViewData::GetDrawTextFlags() {
  Cardinal flags = CXTO_PREVENT_LEFT_EXCEED | CXTO_PREVENT_TOP_EXCEED | CXTO_SINGLELINE;
  if (HorzAlignment == taRightJustify)
    flags |= CXTO_RIGHT;
  else if (HorzAlignment == taCenter)
    flags |= CXTO_CENTER_HORIZONTALLY;
  if (VertAlignment == taBottomJustify)
    flags |= CXTO_BOTTOM;
  else if (VertAlignment == taVCenter)
    flags |= CXTO_CENTER_VERTICALLY;
  return flags;
}

void TcxCustomTextEditViewData::GetTextRect(TRect& AInsets) { cxGetEditTextRect(this, AInsets); }

// Starts from text that is already a display value, so only the echo and the letter case remain to
// be applied. PrepareViewInfoForPaint starts from an edit value and converts it first.
void TcxCustomTextEditViewData::PrepareTextForPaint(const String& ADisplayValue,
                                                    TcxCustomTextEditViewInfo* AViewInfo) {
  String text = ADisplayValue;
  static_cast<TcxCustomTextEditProperties*>(Properties)->ApplyEchoAndCase(text);
  AViewInfo->Text = HideText ? String() : text;
}

void TcxCustomTextEditViewData::PrepareViewInfoForPaint(TcxCanvas*, const Variant& AEditValue,
                                                        TcxCustomEditViewInfo* AViewInfo) {
  auto* vi = dynamic_cast<TcxCustomTextEditViewInfo*>(AViewInfo);
  if (!vi) return;
  String text;
  PrepareDisplayText(AEditValue, text);
  vi->Text = HideText ? String() : text;
  PrepareSelection(vi);
}

void TcxCustomTextEditViewData::PrepareSelection(TcxCustomTextEditViewInfo* AViewInfo) {
  AViewInfo->SelStart = SelStart;
  AViewInfo->SelLength = SelLength;
  // Without a selection the view info's colours are left as they are; LayoutText puts clNone in
  // their place for an empty selection.
  if (SelLength == 0) return;
  // If just one colour is given, the other is its inverse: a background of 0x800000 gets text of
  // 0x7FFFFF. ColorToRGB comes first because a system colour is an index, not a colour value that
  // could be inverted.
  if (SelBackgroundColor != clDefault) {
    AViewInfo->SelBackgroundColor = SelBackgroundColor;
    AViewInfo->SelTextColor =
        SelTextColor != clDefault ? SelTextColor : TColor(ColorToRGB(SelBackgroundColor) ^ 0xFFFFFF);
  } else if (SelTextColor != clDefault) {
    AViewInfo->SelTextColor = SelTextColor;
    // The same derivation the other way round, from the text colour to the background.
    AViewInfo->SelBackgroundColor = TColor(ColorToRGB(SelTextColor) ^ 0xFFFFFF);
  } else if (Style->Color() == clHighlight) {
    // On an editor already painted in the highlight colour the usual selection could not be told
    // from its surroundings, so white on black is used.
    AViewInfo->SelTextColor = clWhite;
    AViewInfo->SelBackgroundColor = clBlack;
  } else {
    AViewInfo->SelTextColor = clHighlightText;
    AViewInfo->SelBackgroundColor = clHighlight;
  }
}

void TcxCustomTextEditViewData::CalculateNativeInfo(TcxEditButtonViewInfo* AButton,
                                                    TcxCustomEditViewInfo* AViewInfo) {
  TcxCustomEditViewData::CalculateNativeInfo(AButton, AViewInfo);
}

void TcxCustomTextEditViewData::GetContentExtent(TcxCanvas* ACanvas, TcxCustomEditViewInfo* AViewInfo,
                                                 TRect& AExtent) {
  TcxCustomEditViewData::GetContentExtent(ACanvas, AViewInfo, AExtent);
  // A stand-alone combo in the native style gets one pixel more on the right.
  if (!IsInplace && IsComboStyle() && NativeStyle) AExtent.Right += 1;
}

void TcxCustomTextEditViewData::Calculate(TcxCanvas* ACanvas, const TRect& ABounds, TPoint P, Integer AButton,
                                          TShiftState Shift, TcxCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  // The base call comes first, as the client rectangle read below is its result.
  TcxCustomEditViewData::Calculate(ACanvas, ABounds, P, AButton, Shift, AViewInfo, AIsMouseEvent);
  auto* vi = dynamic_cast<TcxCustomTextEditViewInfo*>(AViewInfo);
  if (!vi) return;
  vi->DrawSelectionBar = false;
  vi->InputMode = InputMode();
  vi->IsEditShowingText = HasEditShowingText();
  vi->HasPopupWindow = Edit && Edit->HasPopupWindow();
  vi->ComboStyle = IsComboStyle();
  TRect insets;
  GetTextRect(insets);
  TRect r = vi->ClientRect;
  r.Left += insets.Left;
  r.Top += insets.Top;
  r.Right -= insets.Right;
  r.Bottom -= insets.Bottom;
  // Hosts without bit 2 of the text options get at least one full row, as far as the client area
  // allows. With a client height of 20, insets of 3 and a row of 16, the bottom moves from 17 to
  // 19; a row of 18 would be cut at 20.
  if (!(TextOptions & 2)) {
    ACanvas->Canvas()->Font()->Assign(vi->Font);
    Integer h = RowHeight(ACanvas);
    if (r.Bottom - r.Top < h) r.Bottom = std::min(r.Top + h, vi->ClientRect.Bottom);
  }
  vi->TextRect = r;
  vi->MaxLineCount = GetMaxLineCount();
  // LayoutText compares text, rectangle and flags but neither font nor line limit, so the old rows
  // must be dropped here to take in a change of those.
  vi->TextOutData.LaidOut = false;
  // Comes last because it measures inside TextRect and may turn the flags to word-breaking.
  CalculateTextLayout(ACanvas, vi);
}

// A host that lets the text wrap (a grid row of several lines) gets it
// measured in rows: a text of one row keeps the single-line flags; several
// rows are word-broken, and start at the top when they are higher than the
// text rectangle.
void TcxCustomTextEditViewData::CalculateTextLayout(TcxCanvas* ACanvas, TcxCustomTextEditViewInfo* AViewInfo) {
  auto* p = static_cast<TcxCustomTextEditProperties*>(Properties);
  Cardinal flags = GetDrawTextFlags();
  if (!p->IsMultiLine() && (p->GetViewOptions() & 2) && (TextOptions & 2) && ACanvas &&
      !AViewInfo->Text.empty()) {
    const Cardinal wrapped = (flags & ~CXTO_SINGLELINE) | CXTO_WORDBREAK | CXTO_EDITCONTROL;
    if (AViewInfo->Font) ACanvas->Canvas()->Font()->Assign(AViewInfo->Font);
    // Measured from the top, so the height is the rows' own; right-aligned
    // text may use the last pixel of the rectangle.
    TRect r = AViewInfo->TextRect;
    if ((flags & CXTO_HORZ_MASK) == CXTO_RIGHT) ++r.Right;
    const Integer rows = cxLayoutAndDrawCanvasTextPlain(
        ACanvas, AViewInfo->Text, r, (wrapped & ~CXTO_VERT_MASK) | CXTO_CALCRECT | CXTO_CALCROWCOUNT);
    if (rows > 1) {
      // Only a text that really takes several rows switches to the wrapped flags. When those rows
      // are higher than the rectangle, the vertical alignment is dropped as well: centred or
      // bottom-aligned text would otherwise lose its first rows above the edge.
      flags = wrapped;
      if (r.Height() > AViewInfo->TextRect.Height()) flags &= ~CXTO_VERT_MASK;
    }
  }
  // Applies to the single-line and the wrapped flags alike, since it follows the choice between
  // them.
  if (AViewInfo->PaintOptions == 8) flags |= CXTO_END_ELLIPSIS;
  AViewInfo->DrawTextFlags = flags;
}

// ---------------------------------------------------------------------------
// View info

void TcxCustomTextEditViewInfo::AssignFrom(TcxContainerViewInfo* Source) {
  TcxCustomEditViewInfo::AssignFrom(Source);
  if (auto* s = dynamic_cast<TcxCustomTextEditViewInfo*>(Source)) {
    Text = s->Text;
    // The rows are not copied. They are laid out anew at the next paint, in this view info's own
    // rectangle.
    TextOutData.LaidOut = false;
    DrawSelectionBar = s->DrawSelectionBar;
    SelStart = s->SelStart;
    SelLength = s->SelLength;
  }
}

void TcxCustomTextEditViewInfo::MoveBy(Integer DX, Integer DY) {
  TcxCustomEditViewInfo::MoveBy(DX, DY);
  OffsetRect(TextRect, DX, DY);
  // The finished rows move along with the rectangle. LayoutText then still finds both rectangles
  // equal and reuses the rows, so scrolling a cell costs no new text measurement.
  if (TextOutData.LaidOut) {
    OffsetRect(TextOutData.TextRect, DX, DY);
    for (TcxTextRow& row : TextOutData.TextRows) {
      row.X += DX;
      row.Y += DY;
    }
  }
}

// Renews the rows only if something they depend on has changed, but takes over the selection on
// each call, so moving a selection does not lay out the text again. The canvas must already carry
// the font to paint with.
void TcxCustomTextEditViewInfo::LayoutText(TcxCanvas* ACanvas) {
  TcxTextOutData& d = TextOutData;
  if (!(d.LaidOut && d.Text == Text && d.TextRect == TextRect && d.Flags == DrawTextFlags)) LayoutRows(ACanvas);
  // A selection starting outside the text is none; one running past its
  // end stops there.
  const Integer length = Integer(Utf8Length(Text));
  d.SelStart = SelStart;
  d.SelLength = SelLength;
  // Positions count characters, not bytes. In a text of 5, a start of 3 with a length of 10 is cut
  // to 2, while a start of 5 is already outside and selects nothing.
  if (d.SelStart < 0 || d.SelStart >= length) d.SelStart = d.SelLength = 0;
  if (d.SelLength > length - d.SelStart) d.SelLength = length - d.SelStart;
  d.SelBackgroundColor = d.SelLength > 0 ? SelBackgroundColor : clNone;
  d.SelTextColor = d.SelLength > 0 ? SelTextColor : clNone;
}

void TcxCustomTextEditViewInfo::LayoutRows(TcxCanvas* ACanvas) {
  TcxTextOutData& d = TextOutData;
  HDC dc = ACanvas->Handle();
  // The row functions measure on the device context itself, so the canvas font has to be selected
  // there first.
  SelectObject(dc, ACanvas->Canvas()->Font()->Handle());
  // Starts from a fresh record, so no rows or ellipsis flag of the former text remain when the new
  // text is empty or has no room.
  d = TcxTextOutData();
  d.Text = Text;
  d.Flags = DrawTextFlags;
  d.TextRect = TextRect;
  cxPrepareTextLayoutParams(dc, DrawTextFlags, d.TextParams);
  if (!Text.empty() && cxTextRectHasRoom(d.TextParams, TextRect)) {
    const bool allFit = cxBuildTextRows(dc, d.Text, TextRect, d.TextParams, d.TextRows, d.RowCount, MaxLineCount);
    // The row count is capped at the limit. If text was left over, a closing ellipsis is forced,
    // but only for multi-line text whose parameters ask for both an end ellipsis and fully visible
    // rows.
    if (MaxLineCount > 0 && d.RowCount >= MaxLineCount) {
      d.RowCount = MaxLineCount;
      d.ForceEndEllipsis =
          !allFit && d.TextParams.EndEllipsis && d.TextParams.FullyVisibleRows && !d.TextParams.SingleLine;
    }
    cxArrangeTextRows(dc, TextRect, d.TextParams, d.TextRows, d.RowCount);
  }
  // Set also when there was nothing to lay out, so empty text is not prepared again at each paint.
  d.LaidOut = true;
}

// Paints from back to front: background and buttons, the inner fill, the owner's content or else
// the selection bar and the text, and the focus rectangle on top.
void TcxCustomTextEditViewInfo::PaintContent(TcxCanvas* ACanvas) {
  cxDrawEditBackgroundAndButtons(ACanvas, this, !Transparent && !DrawSelectionBar, BackgroundKind());
  TRect r = ClientRect;
  if (!IsInplace) {
    if ((!NativeStyle || DrawSelectionBar) && !Transparent && InputMode != timNoText)
      cxFillSolidRect(ACanvas, r, BackgroundColor);
    InflateRect(r, -1, -1);
  }
  // While the inner edit shows the text, painting it here too would draw it twice. A paint copy
  // has no such edit in it and always needs the text drawn.
  bool drawsText = !IsEditShowingText || PaintCopyMode;
  // An owner that draws the content itself replaces both the selection bar and the text, but not
  // the focus rectangle that follows.
  if (!DrawOwnerContent(ACanvas, r)) {
    if (DrawSelectionBar) cxFillSolidRect(ACanvas, r, clHighlight);
    if (drawsText) DrawText(ACanvas);
  }
  if (!IsInplace && Focused && !IsEditShowingText && !HasPopupWindow && !PaintCopyMode) {
    TCanvas* c = ACanvas->Canvas();
    c->Font()->SetColor(DrawSelectionBar ? clHighlightText : clBtnText);
    c->Brush()->SetColor(DrawSelectionBar ? clHighlight : BackgroundColor);
    // The Windows call below draws straight on the device context, so the colours are set there as
    // well as on the canvas.
    SetTextColor(c->Handle(), ColorToRGB(c->Font()->Color()));
    SetBkColor(c->Handle(), ColorToRGB(c->Brush()->Color()));
    RECT fr = *r.AsRECT();
    ::DrawFocusRect(c->Handle(), &fr);
  }
}

// Returns for empty text before it touches the canvas. Font and colour are set ahead of
// LayoutText, because the rows are measured with the canvas font.
void TcxCustomTextEditViewInfo::DrawText(TcxCanvas* ACanvas) {
  if (Text.empty()) return;
  TCanvas* c = ACanvas->Canvas();
  if (Font) c->Font()->Assign(Font);
  c->Font()->SetColor(DrawSelectionBar ? clHighlightText : TextColor);
  // Keeps the letters from painting a background of their own over the selection bar or the
  // owner's area; the solid brush is put back at the end for whoever paints next.
  c->Brush()->SetStyle(bsClear);
  LayoutText(ACanvas);
  TcxTextOutData& d = TextOutData;
  if (d.RowCount > 0) {
    HDC dc = ACanvas->Handle();
    // Needed even after LayoutText, which selects the font only when it builds new rows and may
    // have reused the old ones.
    SelectObject(dc, c->Font()->Handle());
    SetTextColor(dc, ColorToRGB(c->Font()->Color()));
    cxPaintTextRows(dc, d.TextRect, d.TextParams, d.TextRows, d.RowCount, d.SelStart, d.SelLength,
                    d.SelBackgroundColor, d.SelTextColor, d.ForceEndEllipsis);
  }
  c->Brush()->SetStyle(bsSolid);
}

// Computes the base line of a single row from the font metrics and the vertical alignment, on the
// shared screen canvas since no paint canvas is at hand. In a rectangle from 0 to 20 with a font
// of height 16, ascent 13 and descent 3, the result is 14 at the top, 16 centred and 18 at the
// bottom.
Integer TcxCustomTextEditViewInfo::GetTextOffset() {
  TcxCanvas* canvas = cxSharedScreenCanvas();
  if (Font) canvas->Canvas()->Font()->Assign(Font);
  TEXTMETRICW tm{};
  GetTextMetricsW(canvas->Handle(), &tm);
  Integer vert = DrawTextFlags & CXTO_VERT_MASK;
  if (vert == CXTO_BOTTOM) return TextRect.Bottom - tm.tmDescent + 1;
  if (vert == CXTO_CENTER_VERTICALLY)
    return TextRect.Top + (TextRect.Bottom - TextRect.Top - tm.tmHeight) / 2 + tm.tmAscent + 1;
  return TextRect.Top + tm.tmAscent + 1;
}

// Offers the full text as a hint when it does not fit the visible part of the text area. Outside
// that area, or without text, the base class decides; over text that fits, the answer is no and
// the base class is not asked.
bool TcxCustomTextEditViewInfo::NeedShowHint(TcxCanvas* ACanvas, TPoint P, String& AText, bool& AIsMultiLine) {
  TRect area = TextOutData.LaidOut ? TextOutData.TextRect : TextRect;
  area.Left = std::max(area.Left, ClientRect.Left);
  area.Top = std::max(area.Top, ClientRect.Top);
  area.Right = std::min(area.Right, ClientRect.Right);
  area.Bottom = std::min(area.Bottom, ClientRect.Bottom);
  if (Text.empty() || !PtInRect(area, P)) return TcxCustomEditViewInfo::NeedShowHint(ACanvas, P, AText, AIsMultiLine);
  TCanvas* c = ACanvas->Canvas();
  if (Font) c->Font()->Assign(Font);
  // Word-broken text is measured at the visible width and can be too high; other text gets
  // unlimited width and can be too wide. The end ellipsis is taken out of the flags because
  // shortened text would always seem to fit. A text of 120 pixels in an area of 80 gives a hint.
  TRect r(0, 0, (DrawTextFlags & CXTO_WORDBREAK) ? area.Right - area.Left : INT_MAX / 4, INT_MAX / 4);
  cxLayoutAndDrawCanvasTextPlain(ACanvas, Text, r, (DrawTextFlags & ~CXTO_END_ELLIPSIS) | CXTO_CALCRECT);
  if (r.Right - r.Left <= area.Right - area.Left && r.Bottom - r.Top <= area.Bottom - area.Top) return false;
  AText = Text;
  AIsMultiLine = (DrawTextFlags & CXTO_WORDBREAK) && !(DrawTextFlags & CXTO_SINGLELINE);
  return true;
}
