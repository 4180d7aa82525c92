// The time editor.
#include "cxTimeEdit.h"

#include <windows.h>

#include <cmath>
#include <memory>

#include "DateUtils.h"
#include "FormatSettings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "cxClasses.h"
#include "cxFilterControlUtils.h"
#include "cxFormats.h"
#include "cxTextChars.h"

// Edits a time of day on top of the spin editor. The shown text is the working copy: spinning
// reads it as seconds since midnight (GetValue), takes a step that depends on the time part under
// the caret (GetIncrement) and writes the result back through SetTime. Typed characters pass
// AcceptsMaskInput, which lets the mask take them, refuses them or rewrites the whole part. The
// editor keeps the date of its value apart in FDatePart and adds it back whenever a text or a
// number of seconds becomes an edit value. cxTimeEditUnitStartup registers the editor and its
// filter helper and starts listening for locale changes; the properties' constructor calls it
// first.
TOVANI_IMPLEMENT_ENUM_INFO(TcxTimeEditTimeFormat, "tfHourMinSec", "tfHourMin", "tfHour")
TOVANI_IMPLEMENT_CLASS(TcxCustomTimeEditProperties, TcxCustomSpinEditProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxTimeEditProperties, TcxCustomTimeEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxCustomTimeEdit, TcxCustomSpinEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxTimeEdit, TcxCustomTimeEdit)

namespace {
const TcxResourceString cxSEditTimeConvertError{"Could not convert to time"};
const TcxResourceString cxSEditTimeDescription{"TimeEdit|Represents an editor displaying time values"};

// Indexed by time format, then by 0 for 12-hour and 1 for 24-hour. Minutes are written nn.
const char* const kDisplayFormats[3][2] = {
    {"hh:nn:ss ampm", "hh:nn:ss"}, {"hh:nn ampm", "hh:nn"}, {"hh ampm", "hh"}};
const char* const kMasks24[3] = {"00:00:00;1;0", "00:00;1;0", "00;1;0"};
// Characters taken by the digits and separators of each time format; the 12-hour masks cut
// "00:00:00" to these lengths.
const Integer kPartLengths[3] = {8, 5, 2};
// Seconds a spin step moves per time part (AM/PM, hours, minutes, seconds).
constexpr Integer kSecondsAMPM = 43200, kSecondsHour = 3600, kSecondsMinute = 60;

// Both Null and Empty count as no time entered.
bool IsTimeEditSoftNull(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V); }
// The result is positive for dates before day zero too, because a TDateTime counts its time away
// from zero: -1.25 and 1.25 both give 0.25.
TDateTime Frac(TDateTime D) { return std::fabs(D - std::trunc(D)); }

// The 12-hour masks: the digits of each time format, then the designator of
// 12:00 as 'c' positions after a space. Built at the unit's start-up and
// again whenever the locale's formats change, so they follow the
// designators in force.
String GTwelveHourMasks[3];

// Formats noon of day 1 to see how the locale writes its designator. With PM the sample is
// "12:00:00 PM", the tail becomes " cc" and the three masks start with "00:00:00 cc", "00:00 cc"
// and "00 cc".
void BuildTwelveHourMasks() {
  const String Sample = FormatDateTime("hh:mm:ss AMPM", 1.5);
  TcxChars C = cxUtf8ToChars(Sample);
  String Tail;
  // The first eight characters are hh:mm:ss. Counting decoded characters rather than bytes gives a
  // non-Latin designator one mask position per character.
  for (size_t I = 8; I < C.size(); ++I) Tail += C[I] == U' ' ? ' ' : 'c';
  while (!Tail.empty() && Tail.back() == ' ') Tail.pop_back();
  const char* Digits = "00:00:00";
  for (Integer F = 0; F < 3; ++F) GTwelveHourMasks[F] = String(Digits, kPartLengths[F]) + Tail + ";1;0";
}

// Hears of format changes for the unit: the 12-hour masks are rebuilt.
class TcxTimeEditFormatListener : public IcxLocaleFormatListener {
 public:
  TcxTimeEditFormatListener() {
    cxGetFormatController()->AddListener(this);
    BuildTwelveHourMasks();
  }
  ~TcxTimeEditFormatListener() override {
    // The controller may already be gone at shutdown, so it is asked for only while it exists.
    if (cxFormatControllerExists()) cxGetFormatController()->RemoveListener(this);
  }
  void LocaleFormatChanged() override { BuildTwelveHourMasks(); }
};
std::unique_ptr<TcxTimeEditFormatListener> GFormatListener;

class TcxFilterTimeEditHelper : public TcxFilterMaskEditHelper {
  TOVANI_CLASS(TcxFilterTimeEditHelper, TcxFilterMaskEditHelper)
 public:
  bool GetEditFlags() const override { return true; }
  TClass GetFilterEditorClass() const override { return TcxTimeEdit::StaticClass(); }
  TcxFilterEditOperators GetAllowedOperators(TcxCustomEditProperties*, TcxValueTypeClass, bool AExtended) const override {
    return cxOrderedValueFilterOperators(AExtended);
  }
  // A filter row's time box starts at midnight.
  void PrepareFilterEdit(TcxCustomEdit* AEdit, TcxCustomEditProperties* ASourceProperties) const override;
};

// A state flag rather than a count: 0 before start-up and after shutdown, -1 while registered.
Integer GTimeEditUnitCounter = 0;
}  // namespace
TOVANI_IMPLEMENT_CLASS(TcxFilterTimeEditHelper, TcxFilterMaskEditHelper)

void TcxFilterTimeEditHelper::PrepareFilterEdit(TcxCustomEdit* AEdit, TcxCustomEditProperties* ASourceProperties) const {
  TcxFilterMaskEditHelper::PrepareFilterEdit(AEdit, ASourceProperties);
  if (auto* E = dynamic_cast<TcxCustomTimeEdit*>(AEdit)) E->SetTime(0);
}

String cxTimeEditDisplayFormat(TcxTimeEditTimeFormat AFormat, bool AUse24HourFormat) {
  return kDisplayFormats[AFormat][AUse24HourFormat ? 1 : 0];
}

String cxTimeEditMask(TcxTimeEditTimeFormat AFormat, bool AUse24HourFormat) {
  if (AUse24HourFormat) return kMasks24[AFormat];
  // The masks are empty before start-up and after shutdown, so they are built here on demand.
  if (GTwelveHourMasks[AFormat].empty()) BuildTwelveHourMasks();
  return GTwelveHourMasks[AFormat];
}

// ---------------------------------------------------------------------------
// Typing into a time part

bool cxCheckTimePartInput(TcxCustomMaskEdit* AEdit, char32_t& Ch, Integer Position, const TcxTimePartInfo& Info) {
  // Position is 1-based. True lets the mask take Ch, which may have been respelled; false means Ch
  // was refused or this function has already written the text and moved the caret. Callers must
  // not insert Ch after a false.
  TcxChars T = cxUtf8ToChars(AEdit->Text());
  const Integer Index = Position - 1;   // 0-based
  // A position outside the text belongs to no part that could be corrected, so the mask decides.
  if (Index < 0 || Index >= Integer(T.size())) return true;
  const Integer First = Info.Start - 1;
  // Writes the edited characters back and selects one character at the 0-based caret, so that the
  // next key replaces it.
  auto Show = [&](Integer ACaret) {
    AEdit->SetDisplayValueFromData(Variant(cxCharsToUtf8(T)));
    AEdit->SetSelStart(ACaret);
    AEdit->SetSelLength(1);
  };
  if (Info.Kind != 3) {
    if (Ch < U'0' || Ch > U'9') return false;
    // A 12-hour clock runs from 1 to 12, a 24-hour one from 0 to 23; minutes and seconds run from
    // 0 to 59.
    const Integer Lo = Info.Kind == 0 && !Info.Use24HourFormat ? 1 : 0;
    const Integer Hi = Info.Kind == 0 ? (Info.Use24HourFormat ? 23 : 12) : 59;
    if (First + 1 >= Integer(T.size())) return true;
    // The part is tried with the new digit in place before anything is written. A blank counts as
    // 0 in the sum.
    TcxChars Part{T[First], T[First + 1]};
    Part[Index - First] = Ch;
    auto Digit = [](char32_t C) { return C >= U'0' && C <= U'9' ? Integer(C - U'0') : 0; };
    const Integer N = Digit(Part[0]) * 10 + Digit(Part[1]);
    if (N >= Lo && N <= Hi) return true;
    // From here on the digit gives an impossible number. On the first position the second digit is
    // adjusted to suit the new one.
    if (Index == First) {
      // Reached only for 12-hour hours, where 00 lies below the range: typing 0 over the 1 of 10
      // gives 01.
      if (Ch == U'0') {
        // "0" followed by the digit that stood here.
        T[First + 1] = T[First] == U' ' ? U'0' : T[First];
        T[First] = U'0';
        Show(First + 1);
        return false;
      }
      // The highest tens digit: 2 for 24-hour hours, 1 for 12-hour hours, 5 for minutes and
      // seconds. A larger digit can only be meant as units.
      const Integer MaxFirst = Hi / 10;
      if (Integer(Ch - U'0') > MaxFirst) {
        // Typing 7 into the hours gives 07.
        T[First] = U'0';
        T[First + 1] = Ch;
        Show(std::min<Integer>(First + 2, Integer(T.size())));
        return false;
      }
      // The tens digit is possible but the old units digit is not: typing 2 over the 1 of 19 gives
      // 29, so the text becomes 20 with the caret on the units.
      T[First] = Ch;
      T[First + 1] = U'0';
      Show(First + 1);
      return false;
    }
    // On the second position a 0 that does not fit is refused, as 00 is for 12-hour hours. Another
    // digit drops the tens: typing 7 over the 3 of 23 gives 07.
    if (Ch == U'0') return false;
    T[First] = U'0';
    T[First + 1] = Ch;
    Show(std::min<Integer>(First + 2, Integer(T.size())));
    return false;
  }
  // The AM/PM part.
  String AM, PM;
  switch (Info.AMPMKind) {
    case 0: AM = "A", PM = "P"; break;
    case 1: AM = "AM", PM = "PM"; break;
    default: AM = FormatSettings().TimeAMString, PM = FormatSettings().TimePMString; break;
  }
  const TcxChars A = cxUtf8ToChars(AM), P = cxUtf8ToChars(PM);
  // Only ASCII letters are matched without regard to case; other characters must be typed exactly.
  auto Lower = [](char32_t C) { return C < 128 ? char32_t(std::tolower(int(C))) : C; };
  // K is the length of the beginning both designators share, and so the index of the first
  // character that tells them apart. AM and PM give 0; designators spelled XA and XB would give 1.
  size_t K = 0;
  while (K < A.size() && K < P.size() && Lower(A[K]) == Lower(P[K])) ++K;
  const Integer Rel = Index - First;   // 0-based inside the part
  // In the shared beginning either designator fits, so the key is only respelled in the
  // designator's own case.
  if (Rel < Integer(K)) {
    if (Rel >= Integer(A.size()) || Lower(Ch) != Lower(A[Rel])) return false;
    Ch = A[Rel];
    return true;
  }
  // Past the deciding character the choice is already made, so only the character already shown
  // there is accepted.
  if (Rel > Integer(K)) {
    if (Index >= Integer(T.size()) || Lower(Ch) != Lower(T[Index])) return false;
    Ch = T[Index];
    return true;
  }
  // On the deciding character the key selects a designator and the whole of it is written: typing
  // p on AM gives PM at once, with the caret behind it. The copy stops at the end of the text and
  // never lengthens it.
  const TcxChars* Pick = nullptr;
  if (K < A.size() && Lower(Ch) == Lower(A[K])) Pick = &A;
  else if (K < P.size() && Lower(Ch) == Lower(P[K])) Pick = &P;
  if (!Pick) return false;
  for (size_t I = 0; I < Pick->size() && First + Integer(I) < Integer(T.size()); ++I) T[First + I] = (*Pick)[I];
  AEdit->SetDisplayValueFromData(Variant(cxCharsToUtf8(T)));
  AEdit->SetSelStart(std::min<Integer>(First + Integer(Pick->size()), Integer(T.size())));
  return false;
}

// ---------------------------------------------------------------------------
// Properties

namespace {
// The standard mask mode, except for what fills a blank position. It holds a plain pointer to the
// properties, which must outlive it.
class TcxTimeEditMaskMode : public TcxMaskEditStandardMode {
 public:
  TcxTimeEditMaskMode(IcxMaskEditHost* AEdit, IcxMaskEditProperties* AProperties, TcxCustomTimeEditProperties* ATime)
      : TcxMaskEditStandardMode(AEdit, AProperties), FTime(ATime) {}
  // Blank digits are zeros, so the text keeps reading as a time. The designator has no such
  // filler.
  char32_t GetBlankChar(Integer Position) override { return FTime->GetTimePartAt(Position) == 3 ? 0 : U'0'; }

 private:
  TcxCustomTimeEditProperties* FTime;
};
}  // namespace

TcxCustomTimeEditProperties::TcxCustomTimeEditProperties(TPersistent* AOwner) : TcxCustomSpinEditProperties(AOwner) {
  // Must come first: it registers the unit and builds the 12-hour masks.
  cxTimeEditUnitStartup();
  BeginUpdate();
  SetValueType(vtFloat);
  UpdateEditMask();
  SetIgnoreMaskBlank(true);
  SetIncrement(1.0);
  // The bounds are seconds since midnight, so the last value is 23:59:59, or 24 * 3600 - 1.
  SetMinValue(0);
  SetMaxValue(86399);
  SetAlwaysShowBlanksAndLiterals(true);
  EndUpdate(false);
}

void TcxCustomTimeEditProperties::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TcxCustomTimeEditProperties*>(Source);
  // A source of another kind has no time settings to give, so only the inherited part is copied.
  if (!S) return TcxCustomSpinEditProperties::Assign(Source);
  BeginUpdate();
  TcxCustomSpinEditProperties::Assign(Source);
  // The fields are copied directly rather than through their setters, which would rebuild the mask
  // and report a change for each one. One mask update and one Changed follow.
  FAutoCorrectHours = S->FAutoCorrectHours;
  FShowDate = S->FShowDate;
  FTimeFormat = S->FTimeFormat;
  FUse24HourFormat = S->FUse24HourFormat;
  FUseTimeFormatWhenUnfocused = S->FUseTimeFormatWhenUnfocused;
  UpdateEditMask();
  Changed();
  EndUpdate();
}

void TcxCustomTimeEditProperties::UpdateEditMask() { SetEditMask(cxTimeEditMask(FTimeFormat, FUse24HourFormat)); }

void TcxCustomTimeEditProperties::SetShowDate(bool Value) {
  if (FShowDate == Value) return;
  FShowDate = Value;
  Changed();
}

void TcxCustomTimeEditProperties::SetTimeFormat(TcxTimeEditTimeFormat Value) {
  if (FTimeFormat == Value) return;
  FTimeFormat = Value;
  // The mask is replaced before Changed, so whoever reacts to the change finds mask and format in
  // agreement.
  UpdateEditMask();
  Changed();
}

void TcxCustomTimeEditProperties::SetUse24HourFormat(bool Value) {
  if (FUse24HourFormat == Value) return;
  FUse24HourFormat = Value;
  UpdateEditMask();
  Changed();
}

void TcxCustomTimeEditProperties::SetUseTimeFormatWhenUnfocused(bool Value) {
  if (FUseTimeFormatWhenUnfocused == Value) return;
  FUseTimeFormatWhenUnfocused = Value;
  Changed();
}

TClass TcxCustomTimeEditProperties::GetContainerClass() { return TcxTimeEdit::StaticClass(); }

TcxMaskEditModeFactory TcxCustomTimeEditProperties::GetMaskModeClass(TcxEditMaskKind) {
  // The requested mask kind is ignored, as a time uses this one mode. The factory captures this
  // and must not be called after the properties are destroyed.
  return [this](IcxMaskEditHost* AEdit, IcxMaskEditProperties* AProperties) -> TcxMaskEditCustomMode* {
    return new TcxTimeEditMaskMode(AEdit, AProperties, this);
  };
}

// Maps a 1-based text position to a part: 0 hours, 1 minutes, 2 seconds, 3 AM/PM. This works
// because each part takes two letters in the format and two digits in the text, so both line up.
Integer TcxCustomTimeEditProperties::GetTimePartAt(Integer Position) {
  const Integer Max = MaxLength();
  if (Max > 0 && Max < Position) Position = Max;
  // The digits end at 8, 5 or 2 depending on the format; on a 12-hour clock everything behind them
  // is the designator.
  if (!FUse24HourFormat && Position > 8 - 3 * Integer(FTimeFormat)) return 3;
  String F = UpperCase(DisplayFormat());
  auto At = [&](Integer P) { return F[std::min<size_t>(std::max<Integer>(P, 1), F.size()) - 1]; };
  char C = At(Position);
  // On a separator the part that follows counts: position 3 of hh:nn:ss is the colon, so it
  // belongs to the minutes.
  if (C != 'H' && C != 'N' && C != 'S') C = At(Position + 1);
  return C == 'H' ? 0 : C == 'N' ? 1 : 2;
}

Integer TcxCustomTimeEditProperties::GetTimePartStart(Integer AKind) {
  // 1-based. Hours, minutes and seconds start at 1, 4 and 7. The designator starts one space
  // behind the digits, at 10, 7 or 4.
  return AKind == 3 ? 10 - 3 * Integer(FTimeFormat) : 3 * AKind + 1;
}

void TcxCustomTimeEditProperties::GetTimePartInfo(Integer Position, TcxTimePartInfo& Info) {
  Info.Kind = GetTimePartAt(Position);
  Info.Start = GetTimePartStart(Info.Kind);
  Info.Length = GetTimePartLength();
  Info.AMPMKind = GetAMPMKind();
  Info.Use24HourFormat = FUse24HourFormat;
}

String TcxCustomTimeEditProperties::FormatTimeText(TDateTime AValue, bool AEditFocused) {
  String S;
  // A date is shown only when ShowDate is set and the value has whole days: 2.5 has one, 0.5 is a
  // time alone.
  const bool WithDate = AValue != 0 && FShowDate && std::trunc(AValue) != 0;
  // While focused the text must match the mask, so the display format is used even when there is a
  // date to show.
  if (AEditFocused || (FUseTimeFormatWhenUnfocused && !WithDate))
    S = FormatDateTime(DisplayFormat(), AValue);
  else if (WithDate)
    S = DateTimeToStr(AValue);
  else
    S = TimeToStr(AValue);
  // A locale with empty designators would otherwise leave a space behind the digits.
  return TrimRight(S);
}

void TcxCustomTimeEditProperties::GetNullDisplayValue(String& ADisplayValue) {
  ADisplayValue = TrimRight(FormatDateTime(DisplayFormat(), 0));
}

void TcxCustomTimeEditProperties::PrepareDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                      bool AEditFocused) {
  // Without a value, a focused editor shows midnight, so there are digits to type over; an
  // unfocused one shows nothing.
  auto NullText = [&] {
    String S;
    if (AEditFocused) GetNullDisplayValue(S);
    ADisplayValue = Variant(S);
  };
  if (IsTimeEditSoftNull(AEditValue)) return NullText();
  TDateTime D;
  if (VarIsStr(AEditValue)) {
    // A text that reads as no time shows as no value (not as the time of
    // the moment it happens to be shown).
    if (!TryStrToDateTime(VarToStr(AEditValue), D)) return NullText();
  } else if (VarIsType(AEditValue, varDate) || VarIsNumeric(AEditValue)) {
    D = AEditValue.AsDouble();
  } else {
    throw EConvertError(cxLoadResourceText(cxSEditTimeConvertError));
  }
  // A number too large to be a date can fail to format; it is then shown as no value.
  try {
    ADisplayValue = Variant(FormatTimeText(D, AEditFocused));
  } catch (const Exception&) {
    NullText();
  }
}

bool TcxCustomTimeEditProperties::AcceptsDisplayText(String& ADisplayValue) {
  TDateTime D;
  if (!TryStrToDateTime(ADisplayValue, D)) return false;
  // The accepted text is rewritten in the display format, so it comes back in the form the editor
  // shows.
  ADisplayValue = TrimRight(FormatDateTime(DisplayFormat(), D));
  return true;
}

bool TcxCustomTimeEditProperties::AcceptsEditValue(Variant& AEditValue, bool) {
  if (VarIsStr(AEditValue)) {
    // A copy is tested, because AcceptsDisplayText rewrites its argument and the edit value has to
    // stay as it was.
    String S = VarToStr(AEditValue);
    return AcceptsDisplayText(S);
  }
  return IsTimeEditSoftNull(AEditValue) || VarIsType(AEditValue, varDate) || VarIsNumeric(AEditValue);
}

// Replaces the inherited check and only supplies a default error text before the validate events
// run.
void TcxCustomTimeEditProperties::CheckDisplayValue(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                    TcxCustomEdit* AEdit) {
  if (AErrorText.empty()) AErrorText = cxLoadResourceText(cxSEditTimeConvertError);
  FireValidateEvents(ADisplayValue, AErrorText, AError, AEdit);
}

void TcxCustomTimeEditProperties::HandleFormatChanged() {
  // The 12-hour masks carry the locale's designators: take the new ones
  // (these properties may hear of the change before the unit's listener).
  BuildTwelveHourMasks();
  // Remembered so that a change is reported only if the designators really altered the mask.
  const auto Before = OwnEditMask();
  BeginUpdate();
  try {
    UpdateEditMask();
  } catch (...) {
    // The update lock is released even on failure, otherwise the properties would stay locked.
    EndUpdate(false);
    throw;
  }
  EndUpdate(OwnEditMask() != Before);
  TcxCustomSpinEditProperties::HandleFormatChanged();
}

// ---------------------------------------------------------------------------
// Editor

TcxCustomTimeEdit::TcxCustomTimeEdit(TComponent* AOwner, bool AIsInplace, const TcxEditPropertiesFactory& AProperties)
    : TcxCustomSpinEdit(AOwner, AIsInplace,
                        AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                          return new TcxCustomTimeEditProperties(O);
                        }) {
  // With csSetCaption the VCL copies a new component name into the text, and a name is no time.
  SetControlStyle(ControlStyle() - csSetCaption);
  FInternalValue = Variant(0.0);
  SetEditValueQuiet(Variant::Null());
}

TcxTimeEdit::TcxTimeEdit(TComponent* AOwner, bool AIsInplace)
    : TcxCustomTimeEdit(AOwner, AIsInplace,
                        [](TPersistent* O) -> TcxCustomEditProperties* { return new TcxTimeEditProperties(O); }) {}

// Reads the shown text as a time and adds the date kept in FDatePart. Text that cannot be read
// counts as midnight.
void TcxCustomTimeEdit::DisplayToEditValue(const Variant& ADisplayValue, Variant& AEditValue, bool) {
  TcxCustomTimeEditProperties* P = ActiveProperties();
  String Text = VarToStr(ADisplayValue);
  const Integer TF = Integer(P->TimeFormat());
  if (!P->Use24HourFormat()) {
    const TcxChars C = cxUtf8ToChars(Text);
    const size_t Digits = size_t(8 - 3 * TF);
    // Everything behind the digits is searched for the AM designator, and whatever lacks it is
    // taken as PM. The text is then put together again with exactly one space, in the form the
    // time parser expects.
    const String Tail = C.size() > Digits ? cxCharsToUtf8(C.substr(Digits)) : "";
    Text = cxCharsToUtf8(C.substr(0, Digits));
    Text += " " + (Tail.find(FormatSettings().TimeAMString) != String::npos ? FormatSettings().TimeAMString
                                                                           : FormatSettings().TimePMString);
  }
  // Only the 24-hour format of hours alone gives two characters; "13" becomes "13:00" so that it
  // parses as a time.
  if (Text.size() == 2) Text += ":00";
  TDateTime T = 0;
  if (!TryStrToTime(Text, T)) T = 0;
  // Before day zero the time is subtracted, since it counts away from zero: day -2 at 06:00 is
  // -2.25.
  const TDateTime D = FDatePart + (FDatePart < 0 ? -T : T);
  // Midnight without a date is passed on as the plain number 0, any other result as a date.
  AEditValue = D != 0 ? VarFromDateTime(D) : Variant(D);
}

void TcxCustomTimeEdit::PropertiesChanged(TObject* Sender) {
  // Only an unfocused editor is redrawn here in the new format; in a focused one the user may be
  // in the middle of typing.
  if (!Focused() && !InnerEditNotReady()) {
    DataBinding()->UpdateDisplayValue();
    SetSelStart(Integer(Utf8Length(Text())));
  }
  TcxCustomSpinEdit::PropertiesChanged(Sender);
}

void TcxCustomTimeEdit::DoSetDisplayValue(const Variant& AValue) {
  // An empty 12-hour text goes in as it is: the mask would show blanks
  // and literals of a time nobody entered.
  if (!ActiveProperties()->Use24HourFormat() && VarToStrDef(AValue, "").empty()) {
    TcxCustomTextEdit::DoSetDisplayValue(AValue);
    return;
  }
  TcxCustomSpinEdit::DoSetDisplayValue(AValue);
}

void TcxCustomTimeEdit::GetEditingValue(Variant& AValue) { DisplayToEditValue(Variant(Text()), AValue, Focused()); }

// While focused the text counts, since it may be ahead of the edit value. Without a value the
// result is the current time, and an edit value held as unreadable text raises an exception.
TDateTime TcxCustomTimeEdit::Time() {
  TDateTime D = Now();
  if (Focused()) {
    Variant V;
    DisplayToEditValue(Variant(Text()), V, true);
    D = V.AsDouble();
  } else {
    const Variant& E = EditValue();
    if (VarIsStr(E)) D = StrToDateTime(VarToStr(E));
    else if (!IsTimeEditSoftNull(E)) D = E.AsDouble();
  }
  return Frac(D);
}

void TcxCustomTimeEdit::SetTime(TDateTime Value) {
  // Only the time of Value is used; the date already held in FDatePart stays.
  const TDateTime T = Frac(Value);
  SetEditValueQuiet(VarFromDateTime(FDatePart + (FDatePart < 0 ? -T : T)));
}

// Takes the date out of the new value before the base class stores it, because SetTime,
// ValueToText and DisplayToEditValue all add FDatePart back. Null, rejected or unreadable values
// reset it to 0.
void TcxCustomTimeEdit::InternalSetEditValue(const Variant& Value, bool AValidate) {
  // AcceptsEditValue may alter its argument, so it gets a copy and the base class still receives
  // the original.
  Variant V = Value;
  if (IsTimeEditSoftNull(Value) || (AValidate && !ActiveProperties()->AcceptsEditValue(V, Focused()))) {
    FDatePart = 0;
  } else if (VarIsStr(Value)) {
    TDateTime D;
    FDatePart = TryStrToDateTime(VarToStr(Value), D) ? std::trunc(D) : 0;
  } else if (VarIsType(Value, varDate) || VarIsNumeric(Value)) {
    FDatePart = std::trunc(Value.AsDouble());
  }
  TcxCustomSpinEdit::InternalSetEditValue(Value, AValidate);
}

void TcxCustomTimeEdit::GetValue(Variant& AValue) {
  // Seconds since midnight, read from the shown text.
  TcxCustomTimeEditProperties* P = ActiveProperties();
  const TcxChars T = cxUtf8ToChars(Text());
  // Reads two characters from a 0-based position. Characters that are not digits are skipped, and
  // a missing part gives 0.
  auto Num = [&](Integer At) {
    Integer N = 0;
    for (Integer I = At; I < At + 2 && I < Integer(T.size()); ++I)
      if (T[I] >= U'0' && T[I] <= U'9') N = N * 10 + Integer(T[I] - U'0');
    return N;
  };
  Integer Hours = Num(0);
  // 12 becomes 0 here, so 12 AM is midnight and 12 PM is noon once the half day is added below.
  if (!P->Use24HourFormat()) Hours %= 12;
  Integer S = Hours * 3600;
  if (P->TimeFormat() != tfHour) S += Num(3) * 60;
  if (P->TimeFormat() == tfHourMinSec) S += Num(6);
  if (!P->Use24HourFormat()) {
    const String PMS = FormatSettings().TimePMString;
    const String Shown = Text();
    // The designator is looked for at the very end of the text. "01:30:05 PM" gives 3600 + 1800 +
    // 5 + 43200 = 48605.
    if (Shown.size() >= PMS.size() && Shown.compare(Shown.size() - PMS.size(), PMS.size(), PMS) == 0) S += 43200;
  }
  AValue = Variant(double(S));
}

void TcxCustomTimeEdit::ValueToText(const Variant& AValue, String& AText) {
  // Seconds are turned into a fraction of a day, and the date is added, before the inherited
  // formatting.
  TcxCustomSpinEdit::ValueToText(Variant(VarFromDateTime(FDatePart + AValue.AsDouble() / 86400.0)), AText);
}

void TcxCustomTimeEdit::SetSpinValue(const Variant& AValue) {
  // A step result that is not a number leaves the time unchanged.
  if (!VarIsNumeric(AValue)) return;
  SetTime(AValue.AsDouble() / 86400.0);
}

// The step comes from the part under the caret; the Increment and LargeIncrement properties are
// not consulted.
Extended TcxCustomTimeEdit::GetIncrement(Integer AButton) {
  TcxCustomTimeEditProperties* P = ActiveProperties();
  const Integer Part = P->GetTimePartAt(SelStart() + 1);
  const bool Forward = AButton == 1 || AButton == 3;
  if (Part == 3) {
    Variant V;
    GetValue(V);
    const double S = V.AsDouble();
    // Both directions switch between AM and PM, with the sign chosen to stay within the day: up
    // from 13:00 is 46800 - 43200 = 3600, or 01:00.
    if (Forward) return S >= kSecondsAMPM ? -kSecondsAMPM : kSecondsAMPM;
    return S < kSecondsAMPM ? kSecondsAMPM : -kSecondsAMPM;
  }
  Extended D = Part == 0 ? kSecondsHour : Part == 1 ? kSecondsMinute : 1;
  // The fast buttons move minutes and seconds by ten. Hours keep their single step.
  if (AButton >= 2 && Part != 0) D *= 10;
  return Forward ? D : -D;
}

bool TcxCustomTimeEdit::DoSpin(Integer AButton) {
  TcxCustomTimeEditProperties* P = ActiveProperties();
  // The part is noted before the step, because the step rewrites the text and can move the caret.
  const Integer Part = P->GetTimePartAt(SelStart() + 1);
  const bool Result = TcxCustomSpinEdit::DoSpin(AButton);
  // The part stepped stays under the caret.
  if (Part == 3) {
    // Part starts are 1-based and the caret is 0-based. Spaces are skipped so that just the
    // designator is selected.
    const Integer Start = P->GetTimePartStart(3) - 1;
    const TcxChars T = cxUtf8ToChars(Text());
    Integer From = Start;
    while (From < Integer(T.size()) && T[From] == U' ') ++From;
    SetSelStart(From);
    SetSelLength(Integer(T.size()) - From);
  } else {
    // Used as a 0-based caret, the 1-based start falls on the second digit of the part: 4 is the
    // units digit of the minutes in 12:34.
    SetSelStart(P->GetTimePartStart(Part));
    SetSelLength(1);
  }
  return Result;
}

bool TcxCustomTimeEdit::AcceptsMaskInput(char32_t& Ch, Integer Position) {
  TcxTimePartInfo Info;
  ActiveProperties()->GetTimePartInfo(Position, Info);
  return cxCheckTimePartInput(this, Ch, Position, Info);
}

// ---------------------------------------------------------------------------
// Start-up

void cxTimeEditUnitStartup() {
  if (GTimeEditUnitCounter != 0) return;
  // Set before the registrations, so a nested call returns at once.
  --GTimeEditUnitCounter;
  // The registry is given this object's address, so it is static and lives until the program ends.
  static TcxFilterTimeEditHelper Helper;
  cxRegisterFilterEditHelper(TcxFilterTimeEditHelper::StaticClass(), &Helper);
  cxEditPropertiesRegistry()->AddClass(TcxTimeEditProperties::StaticClass(), cxLoadResourceText(cxSEditTimeDescription));
  cxGetFilterEditsController()->AddClassPair(TcxTimeEditProperties::StaticClass(),
                                             TcxFilterTimeEditHelper::StaticClass());
  GFormatListener = std::make_unique<TcxTimeEditFormatListener>();
}

void cxTimeEditUnitShutdown() {
  if (GTimeEditUnitCounter != -1) return;
  ++GTimeEditUnitCounter;
  GFormatListener.reset();
  // Cleared masks are rebuilt on the next request, so designators from an earlier run cannot
  // linger.
  for (String& M : GTwelveHourMasks) M.clear();
  if (cxFilterEditsControllerExists())
    cxGetFilterEditsController()->RemoveClassPair(TcxTimeEditProperties::StaticClass(),
                                                  TcxFilterTimeEditHelper::StaticClass());
}

// ---------------------------------------------------------------------------
// What form files store

TOVANI_PUBLISHED(TcxTimeEditProperties) {
  using P = TcxTimeEditProperties;
  // A value equal to its default is not written to the form file, so each default must match what
  // a new object starts with.
  Property("AutoCorrectHours", &P::AutoCorrectHours, &P::SetAutoCorrectHours).Default(true);
  Property("Circular", &P::Circular, &P::SetCircular).Default(false);
  Property("ShowDate", &P::ShowDate, &P::SetShowDate).Default(false);
  Property("TimeFormat", &P::TimeFormat, &P::SetTimeFormat).Default(tfHourMinSec);
  Property("Use24HourFormat", &P::Use24HourFormat, &P::SetUse24HourFormat).Default(true);
  Property("UseTimeFormatWhenUnfocused", &P::UseTimeFormatWhenUnfocused, &P::SetUseTimeFormatWhenUnfocused)
      .Default(true);
}

TOVANI_PUBLISHED(TcxTimeEdit) {
  Property("BeepOnEnter", &TcxCustomTextEdit::BeepOnEnter, &TcxCustomTextEdit::SetBeepOnEnter).Default(true);
  Property("Properties", &TcxTimeEdit::Properties, &TcxTimeEdit::SetProperties);
  // Passed as a plain double, and left out of the form file when the time is midnight.
  Property<double>(
      "Time", [](TcxTimeEdit* e) { return double(e->Time()); }, [](TcxTimeEdit* e, double v) { e->SetTime(v); })
      .Stored([](TObject* O) { return static_cast<TcxTimeEdit*>(O)->Time() != 0; });
}
