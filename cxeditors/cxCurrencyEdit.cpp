// The currency editor.
#include "cxCurrencyEdit.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "FormatSettings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "cxClasses.h"
#include "cxControls.h"
#include "cxFilterControlUtils.h"
#include "cxFormats.h"
#include "cxTextChars.h"

// Turns typed text into floating point amounts and formats amounts for display, with the decimals,
// bounds and null handling kept in the properties object. The same text parser serves validation
// in the properties and conversion in the editor, so both agree on what counts as an amount. The
// editor reads its rules through ActiveProperties, screens keystrokes against the text they would
// produce, and then converts the whole text to an edit value. Registration with the properties
// registry and the filter controller runs from the properties constructor, guarded by a shared
// counter.
TOVANI_IMPLEMENT_CLASS(TcxCurrencyEditPropertiesValues, TcxTextEditPropertiesValues)
TOVANI_IMPLEMENT_CLASS(TcxCustomCurrencyEditProperties, TcxCustomTextEditProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCurrencyEditProperties, TcxCustomCurrencyEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxCustomCurrencyEdit, TcxCustomTextEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCurrencyEdit, TcxCustomCurrencyEdit)

namespace {
const TcxResourceString cxSEditCurrencyDescription{"CurrencyEdit|Represents an editor enabling editing currency data"};

// Covers only Null and Empty. Callers that also treat an empty string as no value test for that
// themselves.
bool IsCurrencyEditSoftNull(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V); }

class TcxFilterCurrencyEditHelper : public TcxFilterTextEditHelper {
  TOVANI_CLASS(TcxFilterCurrencyEditHelper, TcxFilterTextEditHelper)
 public:
  TClass GetFilterEditorClass() const override { return TcxCurrencyEdit::StaticClass(); }
  TcxFilterEditOperators GetAllowedOperators(TcxCustomEditProperties*, TcxValueTypeClass, bool AExtended) const override {
    return cxOrderedValueFilterOperators(AExtended);
  }
  void InitFilterProperties(TcxCustomEditProperties* AProperties, TcxCustomEditProperties* ASource,
                            bool AKeepButtons) const override {
    TcxFilterTextEditHelper::InitFilterProperties(AProperties, ASource, AKeepButtons);
    if (auto* P = dynamic_cast<TcxCustomCurrencyEditProperties*>(AProperties)) {
      // These settings follow the inherited call so that they override whatever it takes over from
      // ASource. A filter operand thus doesn't inherit the source column's bounds or null text,
      // and it can be left empty.
      P->SetMinValue(0);
      P->SetMaxValue(0);
      P->SetNullable(true);
      P->SetNullString("");
    }
  }
};

// 0 means the classes are not registered, -1 that they are. Start-up and shutdown each act in one
// of these states only, which makes repeated calls harmless.
Integer GCurrencyEditUnitCounter = 0;
}  // namespace
TOVANI_IMPLEMENT_CLASS(TcxFilterCurrencyEditHelper, TcxFilterTextEditHelper)

bool cxStrToCurrencyValue(const String& AText, double& AValue) {
  // Thousand separators are dropped wherever they stand, without a check of the grouping: with a
  // comma as separator, "1,234.5" and "12,34.5" both read as 1234.5.
  String S = AText;
  const char TS = FormatSettings().ThousandSeparator;
  S.erase(std::remove(S.begin(), S.end(), TS), S.end());
  Extended V;
  // The text is parsed as Extended, so the magnitude is checked before it is narrowed to double.
  // Zero passes separately because it lies below the lower limit. On failure AValue becomes 0, so
  // a caller must look at the result to tell a bad text from a real zero.
  if (TryStrToFloat(S, V) && (V == 0 || (std::fabs(V) >= 5e-324 && std::fabs(V) <= 1.7e308))) {
    AValue = V;
    return true;
  }
  AValue = 0;
  return false;
}

// ---------------------------------------------------------------------------
// Properties

void TcxCurrencyEditPropertiesValues::Assign(TPersistent* Source) {
  BeginOwnerUpdate();
  TcxTextEditPropertiesValues::Assign(Source);
  // A source of another class has no such flag, and the current one is then kept.
  if (auto* S = dynamic_cast<TcxCurrencyEditPropertiesValues*>(Source)) SetDecimalPlaces(S->FDecimalPlaces);
  EndOwnerUpdate();
}

void TcxCurrencyEditPropertiesValues::ResetAssigned() {
  BeginOwnerUpdate();
  TcxTextEditPropertiesValues::ResetAssigned();
  SetDecimalPlaces(false);
  EndOwnerUpdate();
}

void TcxCurrencyEditPropertiesValues::SetDecimalPlaces(bool Value) {
  if (FDecimalPlaces == Value) return;
  // The flag tells an explicit number of decimals from the locale's default. The owner is notified
  // because its effective DecimalPlaces can change with the flag alone.
  FDecimalPlaces = Value;
  NotifyOwnerChanged();
}

TcxCustomCurrencyEditProperties::TcxCustomCurrencyEditProperties(TPersistent* AOwner)
    : TcxCustomTextEditProperties(AOwner) {
  // Constructing the first properties object is what triggers registration; later constructions
  // find the counter already moved.
  cxCurrencyEditUnitStartup();
  SetAssignedValuesObject(new TcxCurrencyEditPropertiesValues(this));
  SetValidateOnEnter(true);
}

void TcxCustomCurrencyEditProperties::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TcxCustomCurrencyEditProperties*>(Source);
  // A source that isn't a currency properties object has none of the fields below, so the
  // inherited Assign handles it alone.
  if (!S) return TcxCustomTextEditProperties::Assign(Source);
  BeginUpdate();
  TcxCustomTextEditProperties::Assign(Source);
  // The flag is cleared first so that SetDecimalPlaces can't return early on a flag already set
  // and always stores the source's number. If the source has no number of its own, the flag stays
  // clear and this object follows the locale too.
  AssignedValues()->SetDecimalPlaces(false);
  if (S->AssignedValues()->DecimalPlaces()) SetDecimalPlaces(S->FDecimalPlaces);
  // The fields are written directly, past their setters, and one Changed call then reports them
  // together.
  FNullable = S->FNullable;
  FNullString = S->FNullString;
  FUseThousandSeparator = S->FUseThousandSeparator;
  Changed();
  EndUpdate();
}

Integer TcxCustomCurrencyEditProperties::DecimalPlaces() {
  // The locale setting is read on each call, so an unassigned value follows later changes of
  // CurrencyDecimals.
  return AssignedValues()->DecimalPlaces() ? FDecimalPlaces : Integer(FormatSettings().CurrencyDecimals);
}

void TcxCustomCurrencyEditProperties::SetDecimalPlaces(Integer Value) {
  // An equal number is ignored only if it was already assigned. Setting 2 while the locale also
  // gives 2 still has an effect: it pins the value against later locale changes.
  if (AssignedValues()->DecimalPlaces() && FDecimalPlaces == Value) return;
  FDecimalPlaces = Value;
  BeginUpdate();
  AssignedValues()->SetDecimalPlaces(true);
  Changed();
  EndUpdate();
}

void TcxCustomCurrencyEditProperties::SetNullable(bool Value) {
  if (FNullable == Value) return;
  FNullable = Value;
  Changed();
}

void TcxCustomCurrencyEditProperties::SetNullString(const String& Value) {
  if (FNullString == Value) return;
  FNullString = Value;
  Changed();
}

void TcxCustomCurrencyEditProperties::SetUseThousandSeparator(bool Value) {
  if (FUseThousandSeparator == Value) return;
  FUseThousandSeparator = Value;
  Changed();
}

TClass TcxCustomCurrencyEditProperties::GetContainerClass() { return TcxCurrencyEdit::StaticClass(); }

void TcxCustomCurrencyEditProperties::GetDefaultDisplayFormat(String& AFormat) {
  AFormat = cxGetFormatController()->CurrencyDisplayFormat;
}

TcxEditValueSource TcxCustomCurrencyEditProperties::UsesDataDisplayFormat(bool AEditFocused) {
  // While the editor has focus the value itself is used. A provider's set-text handler takes over
  // only for display without focus.
  if (AEditFocused) return evsValue;
  IcxEditDefaultValuesProvider* P = DefaultValuesProvider();
  return P && P->HasSetTextHandler() ? evsText : evsValue;
}

bool TcxCustomCurrencyEditProperties::IsValidCurrencyText(const String& AText) {
  const char DS = FormatSettings().DecimalSeparator;
  // Counts the decimals up to the exponent, if there is one. With two places allowed, "12.345" has
  // its separator at 2 and ends at 6, so 6 - 2 - 1 = 3 decimals and it is refused; "1.5e10" counts
  // as one decimal.
  const size_t Dot = AText.find(DS);
  if (Dot != String::npos) {
    size_t End = AText.find_first_of("eE", Dot);
    if (End == String::npos) End = AText.size();
    if (Integer(End - Dot - 1) > DecimalPlaces()) return false;
  }
  double V;
  return cxStrToCurrencyValue(AText, V);
}

void TcxCustomCurrencyEditProperties::PrepareDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                          bool AEditFocused) {
  // No value shows as an empty text during editing. Without focus it shows the null text if nulls
  // are allowed, and otherwise a zero formatted like any other amount.
  if (IsCurrencyEditSoftNull(AEditValue) || (VarIsStr(AEditValue) && VarToStr(AEditValue).empty())) {
    if (AEditFocused) ADisplayValue = Variant(String());
    else if (FNullable) ADisplayValue = Variant(FNullString);
    else TcxCustomTextEditProperties::PrepareDisplayValue(Variant(0.0), ADisplayValue, false);
    return;
  }
  try {
    // A value that can't be converted must not stop the display: the exception is caught and the
    // raw text is shown, or an empty text while editing.
    TcxCustomTextEditProperties::PrepareDisplayValue(AEditValue, ADisplayValue, AEditFocused);
  } catch (const EConvertError&) {
    ADisplayValue = AEditFocused ? Variant(String()) : Variant(VarToStr(AEditValue));
  } catch (const EVariantError&) {
    ADisplayValue = AEditFocused ? Variant(String()) : Variant(VarToStr(AEditValue));
  }
}

bool TcxCustomCurrencyEditProperties::AcceptsEditValue(Variant& AEditValue, bool) {
  // Null, empty and numeric values pass without a parse. A string must be empty or readable as an
  // amount, and other variant types are refused.
  if (IsCurrencyEditSoftNull(AEditValue) || VarIsNumeric(AEditValue)) return true;
  double V;
  return VarIsStr(AEditValue) && (VarToStr(AEditValue).empty() || cxStrToCurrencyValue(VarToStr(AEditValue), V));
}

bool TcxCustomCurrencyEditProperties::AcceptsDisplayText(String& ADisplayValue) {
  // The caller's text is replaced by its trimmed form only on success; a refused text is left as
  // it was.
  const String T = Trim(ADisplayValue);
  double V;
  if (!cxStrToCurrencyValue(T, V)) return false;
  ADisplayValue = T;
  return true;
}

void TcxCustomCurrencyEditProperties::CheckDisplayValue(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                        TcxCustomEdit* AEdit) {
  const String T = Trim(VarToStr(ADisplayValue));
  double V;
  // An empty text (or the null text) is no amount, and no error.
  AError = !T.empty() && T != FNullString && !cxStrToCurrencyValue(T, V);
  // The inherited check runs last and receives the error flag already set, along with the message
  // to fill in.
  TcxCustomTextEditProperties::CheckDisplayValue(ADisplayValue, AErrorText, AError, AEdit);
}

// ---------------------------------------------------------------------------
// Editor

TcxCustomCurrencyEdit::TcxCustomCurrencyEdit(TComponent* AOwner, bool AIsInplace,
                                             const TcxEditPropertiesFactory& AProperties)
    : TcxCustomTextEdit(AOwner, AIsInplace,
                        AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                          // Used only if no factory is passed in. TcxCurrencyEdit passes its own,
                          // so that it gets the properties class whose members are published.
                          return new TcxCustomCurrencyEditProperties(O);
                        }) {
  // With csSetCaption on, a control's text follows its name, and a newly named editor would show
  // that name as its amount.
  SetControlStyle(ControlStyle() - csSetCaption);
}

TcxCurrencyEdit::TcxCurrencyEdit(TComponent* AOwner, bool AIsInplace)
    : TcxCustomCurrencyEdit(AOwner, AIsInplace,
                            [](TPersistent* O) -> TcxCustomEditProperties* { return new TcxCurrencyEditProperties(O); }) {}

void TcxCustomCurrencyEdit::DisplayToEditValue(const Variant& ADisplayValue, Variant& AEditValue, bool) {
  // Empty text, the null text and unreadable text all end as Null, or as a Currency zero if nulls
  // aren't allowed. The null text is compared before parsing, so with a null text of "0" a typed 0
  // gives Null.
  TcxCustomCurrencyEditProperties* P = ActiveProperties();
  const String T = Trim(VarToStr(ADisplayValue));
  double V;
  if (!T.empty() && T != P->NullString() && cxStrToCurrencyValue(T, V))
    AEditValue = Variant(V);
  else
    AEditValue = P->Nullable() ? Variant::Null() : Variant(Currency(0));
}

void TcxCustomCurrencyEdit::GetEditingValue(Variant& AValue) { DisplayToEditValue(Variant(Text()), AValue, Focused()); }

double TcxCustomCurrencyEdit::Value() {
  // Text being typed is not yet in EditValue, so it is converted on the spot. A Null result counts
  // as 0.
  if (Focused() && EditModified()) {
    Variant V;
    GetEditingValue(V);
    return VarIsNumeric(V) ? V.AsDouble() : 0;
  }
  const Variant& E = EditValue();
  if (IsCurrencyEditSoftNull(E)) return 0;
  // A string value is read as Currency, and an unreadable one gives 0 instead of an exception.
  if (VarIsStr(E)) {
    const Currency C = StrToCurrDef(VarToStr(E), Currency(0));
    return C != Currency(0) ? double(C) : 0;
  }
  return E.AsDouble();
}

void TcxCustomCurrencyEdit::SetValue(double AValue) {
  TcxCustomCurrencyEditProperties* P = ActiveProperties();
  // Each bound applies only if it is defined. With bounds 10 and 100, 5 becomes 10 and 250 becomes
  // 100.
  if (P->IsValueBoundDefined(0) && AValue < P->GetMinValue())
    AValue = P->GetMinValue();
  else if (P->IsValueBoundDefined(1) && AValue > P->GetMaxValue())
    AValue = P->GetMaxValue();
  SetEditValueQuiet(Variant(AValue));
}

void TcxCustomCurrencyEdit::EnforceValueRange() {
  // Pending text may only be replaced once editing is granted; otherwise the text stays as typed.
  // Value then picks up that text and SetValue clamps it.
  if (EditModified() && !RequestEditing()) return;
  SetValue(Value());
}

void TcxCustomCurrencyEdit::PropertiesChanged(TObject* Sender) {
  // A change of the locale's formats reaches the editor once, from its
  // binding; the properties' own notification of it is not a second one.
  if (Sender && ActiveProperties()->FormatChanging()) return;
  // The display text is rebuilt only without focus, since doing so during editing would overwrite
  // what the user is typing.
  if (!Focused() && !InnerEditNotReady()) DataBinding()->UpdateDisplayValue();
  TcxCustomTextEdit::PropertiesChanged(Sender);
}

void TcxCustomCurrencyEdit::PasteFromClipboard() {
  if (CanModify()) TcxCustomTextEdit::PasteFromClipboard();
}

void TcxCustomCurrencyEdit::DoEditKeyPress(char32_t& Key) {
  const TFormatSettings& FS = FormatSettings();
  // Either a comma or a point enters the decimal separator, whichever the keyboard offers. The
  // thousand separator must be tested first: where it is a point and allowed, it would otherwise
  // be turned into a decimal comma.
  if (ActiveProperties()->UseThousandSeparator() && Key == char32_t(FS.ThousandSeparator)) {
    // Passes as it is.
  } else if (Key == U',' || Key == U'.') {
    Key = char32_t(FS.DecimalSeparator);
  }
  TcxCustomTextEdit::DoEditKeyPress(Key);
}

bool TcxCustomCurrencyEdit::IsCharValidForData(char32_t AChar) {
  TcxCustomCurrencyEditProperties* P = ActiveProperties();
  const bool Thousand = P->UseThousandSeparator() && AChar == char32_t(FormatSettings().ThousandSeparator);
  if (!cxIsNumericInputChar(AChar, 2) && !Thousand) return false;
  bool IsCurrency = false, UseOnGetText = false;
  String Format;
  P->ResolveEditFormat(IsCurrency, UseOnGetText, Format, this);
  // With a display format or a text handler in play, the current text may hold formatting that
  // doesn't parse. Each candidate built from it would probably fail as well and block typing, so
  // the character is let through here.
  if ((!Format.empty() || UseOnGetText) && !P->IsValidCurrencyText(Text())) return true;
  // The text as it would be with the character typed over the selection.
  const TcxChars C = cxUtf8ToChars(Text());
  // The selection counts characters, not UTF-8 bytes, hence the conversion, and both ends are
  // clamped to the text. With two decimals and "12.34", typing 5 at the end gives "12.345" and is
  // refused; typed over a selected "34" it gives "12.5" and passes.
  const size_t Start = std::min<size_t>(std::max<Integer>(SelStart(), 0), C.size());
  const size_t End = std::min<size_t>(Start + std::max<Integer>(SelLength(), 0), C.size());
  const String Before = cxCharsToUtf8(C.substr(0, Start)), After = cxCharsToUtf8(C.substr(End));
  const String T = Before + Utf8Encode(AChar) + After;
  // A lone minus sign doesn't parse yet, but it has to be accepted so that a negative amount can
  // be started.
  if (AChar == U'-' && Trim(Before + After).empty()) return true;
  return P->IsValidCurrencyText(T);
}

// ---------------------------------------------------------------------------
// Start-up

void cxCurrencyEditUnitStartup() {
  if (GCurrencyEditUnitCounter != 0) return;
  // The counter moves before the registrations, so a properties object constructed while they run
  // doesn't start them again.
  --GCurrencyEditUnitCounter;
  static TcxFilterCurrencyEditHelper Helper;
  cxRegisterFilterEditHelper(TcxFilterCurrencyEditHelper::StaticClass(), &Helper);
  cxEditPropertiesRegistry()->AddClass(TcxCurrencyEditProperties::StaticClass(),
                                      cxLoadResourceText(cxSEditCurrencyDescription));
  cxGetFilterEditsController()->AddClassPair(TcxCurrencyEditProperties::StaticClass(),
                                             TcxFilterCurrencyEditHelper::StaticClass());
}

void cxCurrencyEditUnitShutdown() {
  if (GCurrencyEditUnitCounter != -1) return;
  ++GCurrencyEditUnitCounter;
  // The controller may already be gone at shutdown, and asking for it without this test could
  // create it anew. Resetting the counter lets a later start-up register again.
  if (cxFilterEditsControllerExists())
    cxGetFilterEditsController()->RemoveClassPair(TcxCurrencyEditProperties::StaticClass(),
                                                  TcxFilterCurrencyEditHelper::StaticClass());
}

// ---------------------------------------------------------------------------
// What form files store

TOVANI_PUBLISHED(TcxCurrencyEditProperties) {
  using P = TcxCurrencyEditProperties;
  // Written only if assigned; otherwise the form would freeze the locale's number of decimals from
  // the machine it was saved on.
  Property<Integer>(
      "DecimalPlaces", [](P* p) { return p->DecimalPlaces(); }, [](P* p, Integer v) { p->SetDecimalPlaces(v); })
      .Stored([](TObject* O) { return static_cast<P*>(O)->AssignedValues()->DecimalPlaces(); });
  Property<double>(
      "MaxValue", [](P* p) { return p->MaxValue(); }, [](P* p, double v) { p->SetMaxValue(v); })
      .Stored([](TObject* O) { return static_cast<P*>(O)->MaxValue() != 0.0; });
  Property<double>(
      "MinValue", [](P* p) { return p->MinValue(); }, [](P* p, double v) { p->SetMinValue(v); })
      .Stored([](TObject* O) { return static_cast<P*>(O)->MinValue() != 0.0; });
  Property("Nullable", &P::Nullable, &P::SetNullable).Default(true);
  Property("NullString", &P::NullString, &P::SetNullString);
  Property("UseThousandSeparator", &P::UseThousandSeparator, &P::SetUseThousandSeparator).Default(false);
}

TOVANI_PUBLISHED(TcxCurrencyEdit) {
  Property("BeepOnEnter", &TcxCustomTextEdit::BeepOnEnter, &TcxCustomTextEdit::SetBeepOnEnter).Default(true);
  Property("Properties", &TcxCurrencyEdit::Properties, &TcxCurrencyEdit::SetProperties);
  // Null reads as 0 here and isn't written, just like a real zero. Loading goes through SetValue,
  // so the bounds in force at that moment apply.
  Property<double>(
      "Value", [](TcxCurrencyEdit* e) { return e->Value(); }, [](TcxCurrencyEdit* e, double v) { e->SetValue(v); })
      .Stored([](TObject* O) { return static_cast<TcxCurrencyEdit*>(O)->Value() != 0.0; });
}
