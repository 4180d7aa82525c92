// The date editor: its properties, mask mode, popup calendar and window.
#include <windows.h>

#include <cmath>

#include "DateUtils.h"
#include "FormatSettings.h"
#include "SysUtils.h"
#include "Variant.h"
#include "cxCalendar.h"
#include "cxClasses.h"
#include "cxFilterControlUtils.h"
#include "cxFormats.h"
#include "cxGeometry.h"
#include "cxEditPublish.h"

// Supplies an edit control for dates, with or without a time, and the calendar that drops down
// from it. The properties object picks a mask from kind, input kind and locale, and converts
// between edit values and text in both directions. Typed text passes through CheckDisplayValue and
// then DisplayToEditValue; a date picked in the popup comes back through HandleCalendarDateChosen.
// For date-only editors that save time, the editor keeps the time fraction apart in a remembered
// time and joins it to the day again. Constructing a properties object also registers the editor
// and its filter helper through cxCalendarUnitStartup.
TOVANI_IMPLEMENT_CLASS(TcxDateEditPropertiesValues, TcxTextEditPropertiesValues)
TOVANI_IMPLEMENT_CLASS(TcxCustomDateEditProperties, TcxCustomPopupEditProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDateEditProperties, TcxCustomDateEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxDateEditMaskStandardMode, TcxMaskEditStandardMode)
TOVANI_IMPLEMENT_CLASS(TcxPopupCalendar, TcxCustomCalendar)
TOVANI_IMPLEMENT_CLASS(TcxDateEditPopupWindow, TcxPopupEditPopupWindow)
TOVANI_IMPLEMENT_CLASS(TcxCustomDateEdit, TcxCustomPopupEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxDateEdit, TcxCustomDateEdit)

namespace {
const TcxResourceString cxSDateError{"Invalid Date"};
const TcxResourceString cxSEditDateConvertError{"Could not convert to date"};
const TcxResourceString cxSEditDateDescription{"DateEdit|Represents an edit control with a dropdown calendar"};

Variant DateVariant(TDateTime D) { return VarFromDateTime(D); }

// Null and Empty both count as "no date". The null date value is a separate case, so callers that
// must exclude it also ask cxIsNullDateValue.
bool IsDateEditSoftNull(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V); }

// The time fraction of a date as a positive number of days.
TDateTime DayTime(TDateTime D) { return std::fabs(D - std::trunc(D)); }
// Whole days plus a time, the time counted away from day zero.
TDateTime WithTime(TDateTime ADay, TDateTime ATime) {
  // A date before day zero keeps its time as a distance away from zero, so the time is subtracted
  // there. DayTime(-1.25) is 0.25 and WithTime(-1, 0.25) gives -1.25 back; plain addition would
  // give -0.75, which lies on another day.
  const TDateTime Day = std::trunc(ADay);
  return Day + (Day < 0 ? -ATime : ATime);
}

// The date-only kind gets today without a time fraction, so no clock time slips into its value.
TDateTime TodayFor(TcxCalendarKind AKind) { return AKind == ckDateTime ? Now() : Date(); }

// Sets up the date editor used for typing filter values. It takes the drop-down helper's behaviour
// and adds the date-range operators and its own date settings.
class TcxFilterDateEditHelper : public TcxFilterDropDownEditHelper {
  TOVANI_CLASS(TcxFilterDateEditHelper, TcxFilterDropDownEditHelper)
 public:
  TClass GetFilterEditorClass() const override { return TcxDateEdit::StaticClass(); }
  TcxFilterEditOperators GetAllowedOperators(TcxCustomEditProperties*, TcxValueTypeClass, bool AExtended) const override {
    // Dates add the date-range operators, codes 15 to 36.
    TcxFilterEditOperators R = cxOrderedValueFilterOperators(AExtended);
    // The range operators are offered in the extended set alone; otherwise the ordered-value
    // operators stand as they are.
    if (AExtended)
      for (Integer B = 15; B <= 36; ++B) R |= cxFilterOperatorBit(B);
    return R;
  }
  void InitFilterProperties(TcxCustomEditProperties* AProperties, TcxCustomEditProperties* ASourceProperties,
                            bool AKeepButtons) const override {
    // The base class goes first, so that the settings below have the last word over what it takes
    // from the source properties.
    TcxFilterDropDownEditHelper::InitFilterProperties(AProperties, ASourceProperties, AKeepButtons);
    if (auto* P = dynamic_cast<TcxCustomDateEditProperties*>(AProperties)) {
      P->SetDateButtons({btnClear, btnToday});
      // With deNull, text that is no date turns into Null instead of holding the user in the
      // filter box with an error.
      P->SetDateOnError(deNull);
      P->SetInputKind(ikRegExpr);
      P->SetSaveTime(true);
    }
  }
};

// Start-up state: 0 means not registered, -1 means registered. cxCalendarUnitStartup and
// cxCalendarUnitShutdown move it between these two values.
Integer GDateEditUnitCounter = 0;
}  // namespace
TOVANI_IMPLEMENT_CLASS(TcxFilterDateEditHelper, TcxFilterDropDownEditHelper)

TOVANI_IMPLEMENT_ENUM_INFO(TcxCalendarKind, "ckDate", "ckDateTime")
TOVANI_IMPLEMENT_ENUM_INFO(TDateOnError, "deNoChange", "deToday", "deNull")
TOVANI_IMPLEMENT_ENUM_INFO(TcxInputKind, "ikStandard", "ikMask", "ikRegExpr")
TOVANI_IMPLEMENT_ENUM_INFO(TCalendarButton, "btnClear", "btnNow", "btnToday", "btnOk")

// The date settings a form file names. DateButtons and InputKind are written
// only while assigned (their defaults follow Kind); the date bounds while
// their flags are set.
TOVANI_PUBLISHED(TcxDateEditPropertiesValues) {
  using V = TcxDateEditPropertiesValues;
  // The flags themselves stay out of the form file. Reading a stored DateButtons or InputKind
  // value goes through the property setter, which sets the flag again.
  Property("DateButtons", &V::DateButtons, &V::SetDateButtons).Stored(false);
  Property("InputKind", &V::InputKind, &V::SetInputKind).Stored(false);
}

TOVANI_PUBLISHED(TcxDateEditProperties) {
  using P = TcxCustomDateEditProperties;
  Property("ArrowsForYear", &P::ArrowsForYear, &P::SetArrowsForYear).Default(true);
  // The getter returns the buttons in effect, including those derived from Kind, so the value
  // can't tell whether it was set by hand. Storing therefore asks the assigned flag.
  Property<TDateButtons>(
      "DateButtons", [](P* p) { return p->DateButtons(); }, [](P* p, TDateButtons v) { p->SetDateButtons(v); })
      .Stored([](TObject* O) { return static_cast<P*>(O)->AssignedValues()->DateButtons(); });
  Property("DateOnError", &P::DateOnError, &P::SetDateOnError).Default(deNoChange);
  Property<TcxInputKind>(
      "InputKind", [](P* p) { return p->InputKind(); }, [](P* p, TcxInputKind v) { p->SetInputKind(v); })
      .Stored([](TObject* O) { return static_cast<P*>(O)->AssignedValues()->InputKind(); });
  Property("Kind", &P::Kind, &P::SetKind).Default(ckDate);
  Property<double>(
      "MaxDate", [](P* p) { return p->MaxDate(); }, [](P* p, double v) { p->SetMaxDate(v); })
      .Stored([](TObject* O) { return static_cast<P*>(O)->AssignedValues()->MaxValue(); });
  Property<double>(
      "MinDate", [](P* p) { return p->MinDate(); }, [](P* p, double v) { p->SetMinDate(v); })
      .Stored([](TObject* O) { return static_cast<P*>(O)->AssignedValues()->MinValue(); });
  Property("SaveTime", &P::SaveTime, &P::SetSaveTime).Default(true);
  Property("ShowTime", &P::ShowTime, &P::SetShowTime).Default(true);
  Property("WeekNumbers", &P::WeekNumbers, &P::SetWeekNumbers).Default(false);
  Property("YearsInMonthList", &P::YearsInMonthList, &P::SetYearsInMonthList).Default(true);
  // The mask follows Kind, InputKind and the locale: never written.
  Property("MaskKind", &P::MaskKind, &P::SetMaskKind).Stored(false);
  Property<String>(
      "EditMask", [](P* p) { return p->OwnEditMask(); }, [](P* p, const String& v) { p->SetEditMask(v); })
      .Stored(false);
}

// ---------------------------------------------------------------------------
// Assigned values

void TcxDateEditPropertiesValues::Assign(TPersistent* Source) {
  // S is null when the source is another kind of values object. The base class still copies what
  // it can, and the two date flags keep their state.
  auto* S = dynamic_cast<TcxDateEditPropertiesValues*>(Source);
  BeginOwnerUpdate();
  TcxTextEditPropertiesValues::Assign(Source);
  if (S) {
    SetDateButtons(S->FDateButtons);
    SetInputKind(S->FInputKind);
  }
  EndOwnerUpdate();
}

// Clears the flags but not the values behind them: the properties fall back to the defaults for
// Kind, while the old FDateButtons and FInputKind remain in their fields, unused until the flag is
// set again.
void TcxDateEditPropertiesValues::ResetAssigned() {
  BeginOwnerUpdate();
  TcxTextEditPropertiesValues::ResetAssigned();
  SetDateButtons(false);
  SetInputKind(false);
  EndOwnerUpdate();
}

void TcxDateEditPropertiesValues::SetDateButtons(bool Value) {
  if (FDateButtons == Value) return;
  FDateButtons = Value;
  NotifyOwnerChanged();
}

void TcxDateEditPropertiesValues::SetInputKind(bool Value) {
  if (FInputKind == Value) return;
  FInputKind = Value;
  NotifyOwnerChanged();
}

// ---------------------------------------------------------------------------
// Properties

TcxCustomDateEditProperties::TcxCustomDateEditProperties(TPersistent* AOwner) : TcxCustomPopupEditProperties(AOwner) {
  cxCalendarUnitStartup();
  // The values object has to be in place before UpdateEditMask below, because InputKind asks it
  // whether an input kind was assigned.
  SetAssignedValuesObject(new TcxDateEditPropertiesValues(this));
  SetCaseInsensitive(true);
  SetImmediateDropDown(false);
  SetPopupSizeable(false);
  UpdateEditMask();
}

// Without an assigned set the buttons follow Kind: a date-time editor offers btnNow where a date
// editor offers btnToday. A later change of Kind thus changes the buttons too.
TDateButtons TcxCustomDateEditProperties::DateButtons() {
  if (AssignedValues()->DateButtons()) return FDateButtons;
  return FKind == ckDateTime ? TDateButtons{btnClear, btnNow} : TDateButtons{btnClear, btnToday};
}

void TcxCustomDateEditProperties::SetDateButtons(TDateButtons Value) {
  // Equality alone is not enough to leave early. Setting the very value left in the field from
  // before must still raise the flag, or the default for Kind would stay in effect.
  if (AssignedValues()->DateButtons() && FDateButtons == Value) return;
  // The value is written before the flag, because raising the flag notifies the owner, and whoever
  // reads DateButtons then must get the new set.
  FDateButtons = Value;
  AssignedValues()->SetDateButtons(true);
  Changed();
}

// The calendar system outranks the assigned kind: outside a Gregorian calendar the editor works
// without a mask, whatever FInputKind says. Otherwise an assigned kind wins, then the default,
// ikMask for date-time and ikRegExpr for dates.
TcxInputKind TcxCustomDateEditProperties::InputKind() {
  if (!cxIsGregorianCalendar()) return ikStandard;
  if (AssignedValues()->InputKind()) return FInputKind;
  return FKind == ckDateTime ? ikMask : ikRegExpr;
}

void TcxCustomDateEditProperties::SetInputKind(TcxInputKind Value) {
  if (AssignedValues()->InputKind() && FInputKind == Value) return;
  FInputKind = Value;
  AssignedValues()->SetInputKind(true);
  Changed();
}

void TcxCustomDateEditProperties::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TcxCustomDateEditProperties*>(Source);
  if (!S) {
    TcxCustomPopupEditProperties::Assign(Source);
    return;
  }
  // The whole copy runs inside one update, so that Changed doesn't rebuild the mask from a
  // half-copied mix of old Kind and new InputKind.
  BeginUpdate();
  try {
    TcxCustomPopupEditProperties::Assign(Source);
    FArrowsForYear = S->FArrowsForYear;
    // The flag is dropped first and raised again only if the source has it. A target with hand-set
    // buttons so returns to the defaults when the source uses them. InputKind is treated the same
    // way below.
    AssignedValues()->SetDateButtons(false);
    if (S->AssignedValues()->DateButtons()) SetDateButtons(S->FDateButtons);
    FDateOnError = S->FDateOnError;
    AssignedValues()->SetInputKind(false);
    if (S->AssignedValues()->InputKind()) SetInputKind(S->FInputKind);
    FKind = S->FKind;
    FSaveTime = S->FSaveTime;
    FShowTime = S->FShowTime;
    FWeekNumbers = S->FWeekNumbers;
    FYearsInMonthList = S->FYearsInMonthList;
    Changed();
  } catch (...) {
    // The update must be closed on failure too; a lock left open would silence later changes and
    // freeze the mask.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TcxCustomDateEditProperties::Changed() {
  // Every change may change the mask (kind, input kind, the locale's
  // formats); it is set up again without a second notice.
  if (!IsChangingLocked()) {
    BeginUpdate();
    UpdateEditMask();
    EndUpdate(false);
  }
  TcxCustomPopupEditProperties::Changed();
}

// Chooses mask kind and mask text from InputKind, Kind and the locale's format controller. Changes
// are locked meanwhile, since the setters used here could otherwise report back through Changed,
// which calls this method.
void TcxCustomDateEditProperties::UpdateEditMask() {
  LockChanges(true);
  try {
    TcxFormatController* F = cxGetFormatController();
    switch (InputKind()) {
      case ikMask:
        SetMaskKind(emkStandard);
        SetEditMask(FKind == ckDateTime ? F->DateTimeStandardMask : F->DateStandardMask);
        break;
      case ikRegExpr:
        SetMaskKind(emkRegExprEx);
        SetEditMask(FKind == ckDateTime ? F->DateTimeRegExprMask : F->DateRegExprMask);
        break;
      // An empty mask is what switches masking off here; the mask kind keeps its earlier value.
      case ikStandard: SetEditMask(""); break;
    }
  } catch (...) {
    LockChanges(false);
    throw;
  }
  LockChanges(false);
}

TClass TcxCustomDateEditProperties::GetContainerClass() { return TcxDateEdit::StaticClass(); }

TcxMaskEditModeFactory TcxCustomDateEditProperties::GetMaskModeClass(TcxEditMaskKind AMaskKind) {
  if (AMaskKind != emkStandard) return TcxCustomPopupEditProperties::GetMaskModeClass(AMaskKind);
  // The factory captures this properties object and hands it to each mode it creates, which asks
  // it for blank characters. The properties must therefore outlive both the factory and the modes.
  return [this](IcxMaskEditHost* AEdit, IcxMaskEditProperties* AProperties) -> TcxMaskEditCustomMode* {
    return new TcxDateEditMaskStandardMode(AEdit, AProperties, this);
  };
}

TcxEditPopupWindowFactory TcxCustomDateEditProperties::GetPopupWindowType() {
  return [](TWinControl* AOwner) -> TcxCustomEditPopupWindow* { return new TcxDateEditPopupWindow(AOwner); };
}

// ABound is 0 for the lower bound, anything else for the upper. Zero means "not set", so day zero
// can't serve as a bound. If both are set but not in rising order, neither counts: 45000 and 44000
// leave the date unbounded, while 45000 and 0 define the lower bound alone.
bool TcxCustomDateEditProperties::IsValueBoundDefined(Integer ABound) {
  const double Lo = GetMinValue(), Hi = GetMaxValue();
  if (Lo != 0 && Hi != 0) return Hi > Lo;
  return (ABound == 0 ? Lo : Hi) != 0;
}

// Follows the same rule as IsValueBoundDefined for the pair: two bounds count only in rising
// order, and a single non-zero bound counts by itself.
bool TcxCustomDateEditProperties::HasValueBounds() {
  const double Lo = GetMinValue(), Hi = GetMaxValue();
  if (Lo != 0 && Hi != 0) return Hi > Lo;
  return Lo != 0 || Hi != 0;
}

// Finds which time part a mask position belongs to, using the parsed locale format. It answers
// true just for a masked date-time editor whose mask isn't fixed; on false, Info is left
// untouched. Kind is 0 for hour, 1 for minute, 2 for second and 3 for the AM/PM suffix.
bool TcxCustomDateEditProperties::GetTimePartInfo(Integer Position, TcxTimePartInfo& Info) {
  TcxFormatController* F = cxGetFormatController();
  if (FKind != ckDateTime || InputKind() != ikMask || F->DateTimeStandardMaskFixed) return false;
  TcxDateTimeFormatItemInfo Item;
  if (!cxFindFormatItemAtMaskPos(F->ParsedDateTimeFormat, Position, Item)) return false;
  switch (Item.Kind) {
    case fikHour: Info.Kind = 0; break;
    case fikMinute: Info.Kind = 1; break;
    case fikSecond: Info.Kind = 2; break;
    case fikAmPm: Info.Kind = 3; break;
    default: return false;
  }
  Info.Start = Item.ItemZoneStart;
  Info.Length = Item.ItemZoneLength;
  Info.AMPMKind = Item.TimeSuffixKind;
  // An hour item whose data starts with "12" marks a twelve-hour format; rfind with position 0
  // serves as a prefix test. One such item is enough.
  bool TwelveHour = false;
  for (const TcxDateTimeFormatItem& I : F->ParsedDateTimeFormat.Items)
    if (I.Kind == fikHour && I.Data.rfind("12", 0) == 0) TwelveHour = true;
  Info.Use24HourFormat = !TwelveHour;
  return true;
}

// Hour, minute and second positions are blanked with '0', so a cleared time reads as zero. The
// AM/PM part gets no blank character (0), and positions outside the time get a space.
char32_t TcxCustomDateEditProperties::GetMaskBlankChar(Integer Position) {
  TcxTimePartInfo Info;
  if (GetTimePartInfo(Position, Info)) return Info.Kind == 3 ? 0 : U'0';
  return U' ';
}

char32_t TcxDateEditMaskStandardMode::GetBlankChar(Integer Position) {
  return FDateProperties->GetMaskBlankChar(Position);
}

void TcxCustomDateEditProperties::GetEmptyDisplayText(bool AFocused, String& AText) {
  AText = GetEmptyMaskText();
  TcxFormatController* F = cxGetFormatController();
  if (!AFocused || FKind != ckDateTime || InputKind() != ikMask || F->DateTimeStandardMaskFixed) return;
  // A masked date-time editor shows blanks for the date and a zero time.
  Integer N = 0;
  // Each time item is measured on its own through a one-item format, which adds up to the length
  // of the time part in the mask.
  for (const TcxDateTimeFormatItem& I : F->ParsedTimeFormat.Items) {
    TcxDateTimeFormatInfo One;
    One.Items.push_back(I);
    N += TcxFormatController::MaskLengthOf(One);
  }
  const String Zero = cxDateTimeToDisplayText(true, true, false, 0);
  // If either text is shorter than the time part, the plain empty mask text stays; the subtraction
  // below would otherwise wrap around.
  if (N <= 0 || Integer(AText.size()) < N || Integer(Zero.size()) < N) return;
  // The time is taken to stand at the end of the text. With a 19-character text and a time part of
  // 8, characters 11 to 18 come from the zero time and the first 11 stay blank.
  AText.replace(AText.size() - N, N, Zero.substr(Zero.size() - N));
}

// Turns text into a date value or Null. Both empty texts, the bare mask and the one with a zero
// time, skip parsing, so that the zero time isn't read as a value. D starts as NullDate and alone
// decides the result. With deToday, empty text and unreadable text both become today; deNoChange
// and deNull both leave Null.
void TcxCustomDateEditProperties::TextToDate(const String& AText, Variant& AValue) {
  AValue = Variant::Null();
  TDateTime D = NullDate;
  if (AText != GetEmptyMaskText() && AText != EmptyDisplayText(true))
    cxTryTextToDateTime(AText, !cxGetFormatController()->UsePlatformDateFormats, D);
  if (D != NullDate)
    AValue = DateVariant(D);
  else if (FDateOnError == deToday)
    AValue = DateVariant(TodayFor(FKind));
}

// Decides whether a time is shown. Without focus, Kind or ShowTime is enough. With focus, a
// date-time editor shows a non-zero time, or any time when masked, while a date editor shows one
// only without a mask, because its masks are the date-only ones.
bool TcxCustomDateEditProperties::ShowsTimePart(bool AEditFocused, TDateTime ADate) {
  if (!AEditFocused) return FKind == ckDateTime || FShowTime;
  const bool HasTime = DayTime(ADate) != 0;
  if (FKind == ckDateTime) return HasTime || InputKind() == ikMask;
  return FShowTime && HasTime && InputKind() == ikStandard;
}

String TcxCustomDateEditProperties::DateDisplayText(TDateTime ADate) {
  String Text = TrimRight(cxDateTimeToDisplayText(InputKind() == ikMask, FKind == ckDateTime, false, ADate));
  KeepCentury(Text, ADate);
  return Text;
}

// Repairs text that would lose the century. The text is read back, and if the day differs it is
// formatted again with the century flag set: with two-digit years, 1925 may be written "25" and
// read as 2025. Only whole days are compared, as the text may lack the time. Masked kinds are left
// alone, their text having to fit the mask.
void TcxCustomDateEditProperties::KeepCentury(String& AText, TDateTime ADate) {
  if (InputKind() != ikStandard || ADate == NullDate) return;
  TDateTime Back = NullDate;
  if (cxTryTextToDateTime(AText, !cxGetFormatController()->UsePlatformDateFormats, Back) &&
      std::trunc(Back) == std::trunc(ADate))
    return;
  const TDateTime Shown = ShowsTimePart(true, ADate) ? ADate : std::trunc(ADate);
  AText = TrimRight(cxDateTimeToDisplayText(false, FKind == ckDateTime, true, Shown));
}

// Turns an edit value into the text to show. Null, Empty and the null date give the empty text;
// strings go through TextToDate, so DateOnError applies to them as well. Values that yield no date
// raise EConvertError, which callers must be ready for.
void TcxCustomDateEditProperties::PrepareDisplayValue(const Variant& AEditValue, Variant& ADisplayValue,
                                                      bool AEditFocused) {
  if (IsDateEditSoftNull(AEditValue) || cxIsNullDateValue(AEditValue)) {
    ADisplayValue = Variant(EmptyDisplayText(AEditFocused));
    return;
  }
  TDateTime D;
  if (VarIsStr(AEditValue)) {
    Variant V;
    TextToDate(VarToStr(AEditValue), V);
    if (IsDateEditSoftNull(V) || cxIsNullDateValue(V)) throw EConvertError(cxLoadResourceText(cxSEditDateConvertError));
    D = V.AsDouble();
  } else if (VarIsType(AEditValue, varDate) || VarIsNumeric(AEditValue)) {
    D = AEditValue.AsDouble();
  } else {
    throw EConvertError(cxLoadResourceText(cxSEditDateConvertError));
  }
  if (!ShowsTimePart(AEditFocused, D)) D = std::trunc(D);
  // The focused text follows the input kind and Kind, as it must be editable and readable again.
  // The unfocused text uses neither and is for display.
  String Text = AEditFocused ? cxDateTimeToDisplayText(InputKind() == ikMask, FKind == ckDateTime, false, D)
                             : cxDateTimeToDisplayText(false, false, false, D);
  Text = TrimRight(Text);
  ADisplayValue = Variant(Text);
  // Masked text makes one more pass through the base class; the same variant is both input and
  // result.
  if (AEditFocused && IsMasked()) TcxCustomPopupEditProperties::PrepareDisplayValue(ADisplayValue, ADisplayValue, true);
}

// Text is accepted if TextToDate makes a date of it, so with deToday even unreadable text passes.
// Other values are judged by type alone: Null, Empty, dates and numbers. An exception during
// conversion counts as a refusal.
bool TcxCustomDateEditProperties::AcceptsEditValue(Variant& AEditValue, bool) {
  try {
    if (!VarIsStr(AEditValue))
      return IsDateEditSoftNull(AEditValue) || VarIsType(AEditValue, varDate) || VarIsNumeric(AEditValue);
    Variant V;
    TextToDate(VarToStr(AEditValue), V);
    return !IsDateEditSoftNull(V) && !cxIsNullDateValue(V);
  } catch (const Exception&) {
    return false;
  }
}

// Masked kinds leave the question to the mask. Without a mask the text must already read as a
// complete date.
bool TcxCustomDateEditProperties::AcceptsDisplayText(String& ADisplayValue) {
  if (InputKind() != ikStandard) return TcxCustomPopupEditProperties::AcceptsDisplayText(ADisplayValue);
  TDateTime D = NullDate;
  return cxTryTextToDateTime(ADisplayValue, true, D) && D != NullDate;
}

// Checks the typed text and replaces it with the text to keep. The steps depend on their order:
// parse, then the validate handler or DateOnError, then the bounds, then the remembered time. On
// an error the editor's current display text is put back, unless the handler dealt with it.
void TcxCustomDateEditProperties::CheckDisplayValue(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                    TcxCustomEdit* AEdit) {
  auto* Edit = dynamic_cast<TcxCustomDateEdit*>(AEdit);
  const String Empty = EmptyDisplayText(true);
  // A lambda, because ADisplayValue changes on the way: the handler may empty the text or fill it
  // in, and each later step needs the current answer.
  auto IsEmpty = [&] { return VarToStr(ADisplayValue) == Empty || Trim(VarToStr(ADisplayValue)).empty(); };
  AErrorText = cxLoadResourceText(cxSDateError);
  TDateTime D = 0;
  bool Handled = false;
  try {
    if (!IsEmpty()) AError = !cxTextToDateSmart(VarToStr(ADisplayValue), D);
    if (AEdit && AEdit->HasOnValidateHandler()) {
      // The handler gets the date in the editor's own format rather than as typed. It may change
      // the text, so the text is parsed again afterwards.
      if (!IsEmpty() && !AError) ADisplayValue = Variant(DateDisplayText(D));
      Handled = FireValidateEvents(ADisplayValue, AErrorText, AError, AEdit);
      if (!AError && !IsEmpty()) AError = !cxTextToDateSmart(VarToStr(ADisplayValue), D);
    } else if (AError) {
      // DateOnError is consulted only when no validate handler is attached. deNoChange keeps the
      // error, deToday carries on with today, and deNull sends the text to the "no date" branch
      // below.
      switch (FDateOnError) {
        case deNoChange: break;
        case deToday:
          D = TodayFor(FKind);
          AError = false;
          break;
        case deNull:
          D = NullDate;
          AError = false;
          break;
      }
    }
  } catch (const Exception&) {
    AError = true;
  }
  if (AError) {
    if (!Handled && AEdit) ADisplayValue = Variant(AEdit->DisplayText());
    return;
  }
  try {
    if (D != NullDate && !IsEmpty()) {
      // The bounds come before the remembered time is touched, so a refused date leaves that time
      // as it was.
      if (HasValueBounds()) {
        ValidateValueRange(DateVariant(D), AErrorText, AEdit, AError);
        if (AError) {
          if (AEdit) ADisplayValue = Variant(AEdit->DisplayText());
          return;
        }
      }
      // A time typed into a date editor replaces the remembered one. Without a typed time,
      // SaveTime joins the remembered time to the day: 0.75 remembered and day 45000 give
      // 45000.75. Without SaveTime the remembered time is cleared.
      if (FKind == ckDate && Edit) {
        if (DayTime(D) != 0)
          Edit->SetRememberedTime(DayTime(D));
        else if (FSaveTime)
          D = WithTime(D, Edit->RememberedTime());
        else
          Edit->SetRememberedTime(0);
      }
      ADisplayValue = Variant(DateDisplayText(D));
    } else {
      // No date (an emptied text or a text read as no date): the value is
      // Null and the remembered time goes with it. Keeping that time on
      // day zero would store 1899-12-30 for a cleared order date.
      if (Edit) {
        // Read before the value is set, so that the change notice goes out just when a value was
        // really removed.
        const bool WasNull = IsDateEditSoftNull(Edit->EditValue());
        Edit->SetRememberedTime(0);
        Edit->SetEditValueQuiet(Variant::Null());
        if (!WasNull) Edit->NotifyEditValueChanged();
      }
      ADisplayValue = Variant(Empty);
    }
  } catch (const Exception&) {
    AError = true;
    if (AEdit) ADisplayValue = Variant(AEdit->DisplayText());
  }
}

// ---------------------------------------------------------------------------
// Popup calendar

void TcxPopupCalendar::UpdateHotTrack() {
  if (FEdit && FEdit->HasPopupWindow()) TcxCustomCalendar::UpdateHotTrack();
}

// Passes the request on to the editor, whose handler closes the popup with the same reason.
void TcxPopupCalendar::RequestClose(TObject* Sender, TcxPopupCloseReason Reason) {
  TcxCustomCalendar::RequestClose(Sender, Reason);
  if (OnCloseRequest) OnCloseRequest(this, Reason);
}

// The base class sees the key first and may consume it. What remains closes the popup or is handed
// to the editor; setting Key to 0 stops further handling.
void TcxPopupCalendar::KeyDown(Word& Key, TShiftState Shift) {
  TcxCustomCalendar::KeyDown(Key, Shift);
  const bool Alt = Shift.Contains(ssAlt);
  switch (Key) {
    case VK_TAB:
      // In a date-time popup Tab is not passed to the editor. In a date popup it optionally posts
      // the selected date and then acts as if pressed in the editor.
      if (Kind() == ckDateTime || !FEdit) break;
      if (FEdit->ActiveProperties()->PostPopupValueOnTab()) NotifyDateChosen();
      FEdit->EditorKeyDown(Key, Shift);
      break;
    case VK_RETURN:
      if (MonthList()->IsOpen()) break;
      // The popup is asked to close before the date is handed over, so HandleCalendarDateChosen
      // must not rely on an open popup. The calendar and FDateAtPopup have to outlast the closing.
      RequestClose(this, pcrAccept);
      NotifyDateChosen();
      Key = 0;
      break;
    case VK_ESCAPE:
      // Esc works in steps: an open month list is closed first, without a choice, and the next Esc
      // cancels the popup. While years are scrolling, it cancels at once.
      if (MonthList()->YearScrolling() || !MonthList()->IsOpen())
        RequestClose(this, pcrCancel);
      else
        MonthList()->CloseList(false);
      Key = 0;
      break;
    case VK_UP:
    case VK_DOWN:
      if (Alt) {
        RequestClose(this, pcrToggle);
        Key = 0;
      }
      break;
    case VK_F4:
      // Alt+F4 is left alone, as Windows uses it to close the window.
      if (!Alt) {
        RequestClose(this, pcrToggle);
        Key = 0;
      }
      break;
    default: break;
  }
}

void TcxPopupCalendar::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TcxCustomCalendar::MouseMove(Shift, X, Y);
  // Dragged out of the calendar: the selection goes back to the editor's
  // date.
  if (Shift.Contains(ssLeft) && !IsArrowRepeating() && FEdit && !ClientRect().Contains({X, Y})) {
    const TDateTime D = FEdit->Date();
    // An editor without a date has nothing to go back to, so the selection stays where the drag
    // left it.
    if (D != NullDate) SetSelectDate(D, true);
  }
}

// ---------------------------------------------------------------------------
// Popup window

TcxDateEditPopupWindow::TcxDateEditPopupWindow(TWinControl* AOwnerControl) : TcxPopupEditPopupWindow(AOwnerControl) {
  // Lets the window see keys before its focused button or time box does, which KeyDown needs in
  // order to pass them to the calendar.
  SetKeyPreview(true);
}

namespace {
// The popup's time box when it (or its typing window) has the focus.
TcxTimeEdit* FocusedTimeEdit(TCustomForm* Popup) {
  // The real input focus is preferred, as it may lie in a typing window inside the time box; the
  // form's active control is the fallback. The walk up the parents then finds the time box around
  // it.
  TWinControl* f = Popup->HandleAllocated() ? FindControl(FocusedWindow()) : nullptr;
  if (!f) f = Popup->ActiveControl();
  for (TWinControl* c = f; c && c != Popup; c = c->Parent())
    if (auto* t = dynamic_cast<TcxTimeEdit*>(c)) return t;
  return nullptr;
}
}  // namespace

// Names the keys that act on the popup as a whole wherever the focus is: Alt+Up, Alt+Down, F4
// without Alt, and Esc from a button or from a time box without changes.
bool TcxDateEditPopupWindow::ForwardsKeyToCalendar(Word Key, TShiftState Shift) {
  const bool Alt = Shift.Contains(ssAlt);
  if (Key == VK_ESCAPE) {
    TWinControl* F = ActiveControl();
    if (F && dynamic_cast<TButton*>(F) != nullptr) return true;
    TcxTimeEdit* T = FocusedTimeEdit(this);
    return T && !T->EditModified();
  }
  if ((Key == VK_UP || Key == VK_DOWN) && Alt) return true;
  return Key == VK_F4 && !Alt;
}

void TcxDateEditPopupWindow::KeyDown(Word& Key, TShiftState Shift) {
  // Esc in a time box holding the user's change first undoes that change
  // (the time box's own Esc); the next Esc closes the popup.
  if (Key == VK_ESCAPE && !Shift.Contains(ssAlt))
    if (TcxTimeEdit* T = FocusedTimeEdit(this); T && T->EditModified()) return;
  TcxPopupEditPopupWindow::KeyDown(Key, Shift);
  if (Key == 0 || !ForwardsKeyToCalendar(Key, Shift)) return;
  auto* Edit = dynamic_cast<TcxCustomDateEdit*>(OwnerControl());
  // When the calendar is the active control it receives the key itself; forwarding it as well
  // would handle it twice.
  if (Edit && Edit->Calendar() && ActiveControl() != Edit->Calendar()) Edit->Calendar()->ForwardKeyDown(Key, Shift);
}

// ---------------------------------------------------------------------------
// Editor

TcxCustomDateEdit::TcxCustomDateEdit(TComponent* AOwner, bool AIsInplace, const TcxEditPropertiesFactory& AProperties)
    : TcxCustomPopupEdit(AOwner, AIsInplace,
                         AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                           return new TcxCustomDateEditProperties(O);
                         }) {
  SetControlStyle(ControlStyle() - csSetCaption);
  FDateAtPopup = NullDate;
}

TcxDateEdit::TcxDateEdit(TComponent* AOwner, bool AIsInplace)
    : TcxCustomDateEdit(AOwner, AIsInplace,
                        [](TPersistent* O) -> TcxCustomEditProperties* { return new TcxDateEditProperties(O); }) {}

TcxCustomDateEdit::~TcxCustomDateEdit() {
  // Set first, so that InternalSetEditValue ignores values arriving while the editor is torn down.
  FDestroying = true;
  if (FCalendar) {
    // The properties must let go of the calendar before it is deleted, or they would keep a
    // dangling pointer.
    if (Properties()->PopupControl() == FCalendar) Properties()->SetPopupControl(nullptr);
    delete FCalendar;
    FCalendar = nullptr;
  }
}

TClass TcxCustomDateEdit::GetCalendarClass() { return TcxPopupCalendar::StaticClass(); }

void TcxCustomDateEdit::CreateCalendar() {
  // Created without an owner, so the editor itself must delete it, as its destructor does.
  FCalendar = new TcxPopupCalendar(nullptr);
  FCalendar->SetEdit(this);
  if (PopupWindow()) FCalendar->SetParent(PopupWindow());
  FCalendar->OnCloseRequest = [this](TObject*, TcxPopupCloseReason Reason) { ClosePopup(Reason); };
  // The calendar, its buttons and its time box look like the editor's popup.
  FCalendar->LookAndFeel()->SetMaster(PopupControlsLookAndFeel());
}

TDateTime TcxCustomDateEdit::TextToDateValue(const String& AText) {
  Variant V;
  DisplayToEditValue(Variant(AText), V, Focused());
  if (IsDateEditSoftNull(V)) return NullDate;
  return V.AsDouble();
}

// Reads the edit value as a date. Text is converted as typed text would be, remembered time
// included; values of other types give NullDate.
TDateTime TcxCustomDateEdit::GetDateValue() {
  const Variant& V = EditValue();
  if (IsDateEditSoftNull(V)) return NullDate;
  if (VarIsType(V, varDate) || VarIsNumeric(V)) return V.AsDouble();
  if (VarIsStr(V)) return TextToDateValue(VarToStr(V));
  return NullDate;
}

void TcxCustomDateEdit::SetDateValue(TDateTime Value) {
  if (Value == NullDate) {
    SetEditValueQuiet(Variant::Null());
    return;
  }
  TcxCustomDateEditProperties* P = ActiveProperties();
  // A date-only value takes over the remembered time when SaveTime is on: setting 45001 with 0.25
  // remembered stores 45001.25. A value with its own time is stored unchanged.
  if (P->Kind() == ckDate && DayTime(Value) == 0)
    Value = P->SaveTime() ? WithTime(Value, FRememberedTime) : std::trunc(Value);
  SetEditValueQuiet(DateVariant(Value));
}

TDateTime TcxCustomDateEdit::GetCurrentDate() {
  // Text still being typed outranks the stored value, so the popup opens on what the user sees.
  if (Focused() && EditModified()) return TextToDateValue(DisplayText());
  return Date();
}

void TcxCustomDateEdit::InternalSetEditValue(const Variant& Value, bool AValidate) {
  if (FDestroying) return;
  TcxCustomDateEditProperties* P = ActiveProperties();
  if (P->Kind() == ckDate) {
    // The remembered time is renewed from each incoming value before the base class takes it, so a
    // time from the previous value can't stick to the new one. With SaveTime on, 45000.25 leaves
    // 0.25 here; Null leaves 0.
    FRememberedTime = 0;
    if (P->SaveTime()) {
      if (VarIsStr(Value)) {
        TDateTime D = NullDate;
        if (cxTryTextToDateTime(VarToStr(Value), true, D) && D != NullDate) FRememberedTime = DayTime(D);
      } else if ((VarIsType(Value, varDate) || VarIsNumeric(Value)) && !cxIsNullDateValue(Value)) {
        FRememberedTime = DayTime(Value.AsDouble());
      }
    }
  }
  TcxCustomPopupEdit::InternalSetEditValue(Value, AValidate);
}

void TcxCustomDateEdit::DisplayToEditValue(const Variant& ADisplayValue, Variant& AEditValue, bool) {
  TcxCustomDateEditProperties* P = ActiveProperties();
  P->TextToDate(VarToStr(ADisplayValue), AEditValue);
  // The remembered time replaces whatever time the text holds. A typed time survives because
  // CheckDisplayValue has already put it into the remembered time.
  if (!IsDateEditSoftNull(AEditValue) && !cxIsNullDateValue(AEditValue) && P->Kind() == ckDate && P->SaveTime())
    AEditValue = DateVariant(WithTime(AEditValue.AsDouble(), FRememberedTime));
}

void TcxCustomDateEdit::GetEditingValue(Variant& AValue) { DisplayToEditValue(Variant(DisplayText()), AValue, Focused()); }

// Validation can run while the editor has no focus. The flag keeps the text in its masked form
// until then, so that it is compared and parsed the way it was typed.
bool TcxCustomDateEdit::UseMaskForText() { return Focused() || FValidatingInput; }

bool TcxCustomDateEdit::ValidateInput(bool ARaiseError) {
  // The old state is saved and restored rather than cleared, so a nested call doesn't end the
  // outer one's validation.
  const bool Was = FValidatingInput;
  FValidatingInput = true;
  try {
    const bool R = TcxCustomPopupEdit::ValidateInput(ARaiseError);
    FValidatingInput = Was;
    return R;
  } catch (...) {
    FValidatingInput = Was;
    throw;
  }
}

void TcxCustomDateEdit::SetDisplayValueLocked(const Variant& AValue) {
  if (VarIsStr(AValue)) {
    TcxCustomPopupEdit::SetDisplayValueLocked(AValue);
    return;
  }
  // A value that isn't text is set as an edit value. The modified state is saved around it, and
  // restored on failure too, so that showing a value doesn't count as an edit by the user.
  PushModifiedState();
  try {
    SetEditValueQuiet(AValue);
  } catch (...) {
    PopModifiedState();
    throw;
  }
  PopModifiedState();
}

void TcxCustomDateEdit::ActivateResetValue() { SetDate(NullDate); }

// Pulls the stored date back to the nearer bound. A null date is left alone, and so is an edited
// one when RequestEditing refuses. Bounds in the wrong order have no effect, since
// IsValueBoundDefined then denies both.
void TcxCustomDateEdit::EnforceValueRange() {
  TcxCustomDateEditProperties* P = ActiveProperties();
  const TDateTime D = Date();
  if (D == NullDate) return;
  if (EditModified() && !RequestEditing()) return;
  if (P->IsValueBoundDefined(0) && D < P->MinDate())
    SetDate(P->MinDate());
  else if (P->IsValueBoundDefined(1) && D > P->MaxDate())
    SetDate(P->MaxDate());
}

bool TcxCustomDateEdit::AcceptsMaskInput(char32_t& Ch, Integer Position) {
  TcxTimePartInfo Info;
  // Positions outside the time parts are left to the mask; hours, minutes, seconds and AM/PM get
  // the extra check.
  if (!ActiveProperties()->GetTimePartInfo(Position, Info)) return true;
  return cxCheckTimePartInput(this, Ch, Position, Info);
}

void TcxCustomDateEdit::BuildPopupWindow() {
  TcxCustomPopupEdit::BuildPopupWindow();
  if (PopupWindow()) PopupWindow()->SetModalMode(false);
}

void TcxCustomDateEdit::DropDown() {
  // The popup runs no loop of its own: the calendar asks the editor to
  // close it (the window may have been built before this editor's part).
  if (PopupWindow()) PopupWindow()->SetModalMode(false);
  if (!FCalendar) CreateCalendar();
  if (PopupWindow() && FCalendar->Parent() != PopupWindow()) FCalendar->SetParent(PopupWindow());
  if (Properties()->PopupControl() != FCalendar) {
    // Attaching the calendar is internal wiring, so changes are locked to keep the properties from
    // announcing it as a changed setting.
    Properties()->LockChanges(true);
    Properties()->SetPopupControl(FCalendar);
    Properties()->LockChanges(false);
  }
  TcxCustomPopupEdit::DropDown();
}

void TcxCustomDateEdit::PreparePopup() { TcxCustomPopupEdit::PreparePopup(); }

void TcxCustomDateEdit::ConfigurePopupWindow() {
  TcxCustomPopupEdit::ConfigurePopupWindow();
  TcxCustomDateEditProperties* P = ActiveProperties();
  TcxPopupCalendar* C = FCalendar;
  C->HandleNeeded();
  C->SetColor(GetActiveStyle()->Color());
  C->SetFlat(PopupControlsLookAndFeel()->EffectiveKind() != lfStandard);
  C->SetCalendarButtons(P->DateButtons());
  const TNotifyEvent Chosen = C->OnDateChosen;
  // The handler is taken off while the calendar is set up. Otherwise choosing the starting date
  // below could write it into the editor as though the user had picked it.
  C->OnDateChosen = nullptr;
  FDateAtPopup = GetCurrentDate();
  // An editor without a date opens the calendar on today (the date at
  // popup stays null).
  const TDateTime D = FDateAtPopup == NullDate ? ::Date() : FDateAtPopup;
  if (P->Kind() == ckDateTime) C->SetTimeBoxTime(DayTime(D));
  C->ShowMonthOf(std::trunc(D));
  C->ChooseDate(std::trunc(D));
  C->Font()->Assign(GetActiveStyle()->GetVisibleTextFont());
  C->Font()->SetColor(clBtnText);
  C->UpdateSize();
  C->OnDateChosen = [this](TObject* Sender) { HandleCalendarDateChosen(Sender); };
  (void)Chosen;
  C->SetArrowsForYear(P->ArrowsForYear());
  C->SetKind(P->Kind());
  // The time box shows the time the way the locale's date-time format does.
  if (TcxTimeEdit* T = C->TimeEdit()) {
    const TcxDateTimeFormatInfo& F = cxGetFormatController()->ParsedDateTimeFormat;
    bool Hour = false, Minute = false, Second = false, H24 = true;
    for (const TcxDateTimeFormatItem& I : F.Items) {
      if (I.Kind == fikHour && !Hour) H24 = I.Data.rfind("12", 0) != 0;
      Hour = Hour || I.Kind == fikHour;
      Minute = Minute || I.Kind == fikMinute;
      Second = Second || I.Kind == fikSecond;
    }
    // Without an hour in the format, or with minutes and seconds, the box shows all three parts.
    // Hour and minute give tfHourMin, and an hour without minutes gives tfHour.
    T->ActiveProperties()->SetTimeFormat(!Hour || (Minute && Second) ? tfHourMinSec : Minute ? tfHourMin : tfHour);
    T->ActiveProperties()->SetUse24HourFormat(H24);
  }
  C->SetWeekNumbers(P->WeekNumbers());
  C->SetYearsInMonthList(P->YearsInMonthList());
  // Sized a second time, because the kind, time format, week numbers and other settings made since
  // the first call can change the space needed.
  C->UpdateSize();
}

void TcxCustomDateEdit::HandlePopupShown() {
  TcxCustomPopupEdit::HandlePopupShown();
  if (FCalendar) {
    FCalendar->RecalculateLayout();
    FCalendar->UpdateHotTrack();
  }
}

void TcxCustomDateEdit::HandlePopupClosed() {
  TcxCustomPopupEdit::HandlePopupClosed();
  if (FCalendar) FCalendar->UpdateHotTrack();
}

// Brings the chosen day into the editor. A date-time editor adds the time box's time. A date
// editor with SaveTime adds the time of the date held when the popup opened: 45000.5 then and
// 45010 chosen give 45010.5.
void TcxCustomDateEdit::HandleCalendarDateChosen(TObject*) {
  TcxCustomDateEditProperties* P = ActiveProperties();
  TDateTime D = FCalendar->SelectDate();
  if (P->Kind() == ckDateTime && D != NullDate)
    D = WithTime(D, FCalendar->TimeBoxTime());
  else if (P->Kind() == ckDate && P->SaveTime() && D != NullDate && FDateAtPopup != NullDate)
    D = WithTime(D, DayTime(FDateAtPopup));
  String Text;
  if (D == NullDate) {
    Text = P->EmptyDisplayText(true);
  } else {
    Variant DV;
    P->PrepareDisplayValue(DateVariant(D), DV, true);
    Text = VarToStr(DV);
    // 1925 chosen must not be kept as 2025.
    P->KeepCentury(Text, D);
  }
  // Choosing what is already there asks for no editing and raises no change. The text is compared
  // too, since it may hold unfinished typing while the value is still the same.
  if (Date() == D && DisplayText() == Text) return;
  if (!RequestEditing()) return;
  // Events are held until value and text are both in place, so a handler doesn't see the new date
  // beside the old text.
  HoldChangeEvents(true);
  try {
    SetDate(D);
    SetEditChanged(true);
    // The text is set after the date, so that the version checked for its century is the one that
    // stays.
    SetDisplayValueFromData(Variant(Text));
    SelectAll();
  } catch (...) {
    HoldChangeEvents(false);
    throw;
  }
  HoldChangeEvents(false);
}

// ---------------------------------------------------------------------------
// Start-up

void cxCalendarUnitStartup() {
  if (GDateEditUnitCounter != 0) return;
  // Marked as done before registering, so that a call arriving in the middle returns at once.
  --GDateEditUnitCounter;
  // The helper is registered by address, so it is static and lives beyond this call.
  static TcxFilterDateEditHelper Helper;
  cxRegisterFilterEditHelper(TcxFilterDateEditHelper::StaticClass(), &Helper);
  cxEditPropertiesRegistry()->AddClass(TcxDateEditProperties::StaticClass(),
                                      cxLoadResourceText(cxSEditDateDescription));
  cxGetFilterEditsController()->AddClassPair(TcxDateEditProperties::StaticClass(),
                                             TcxFilterDateEditHelper::StaticClass());
}

void cxCalendarUnitShutdown() {
  // Does nothing unless start-up has run. The class pair is removed only while the filter
  // controller still exists, as it may be gone first at program end. The counter returns to 0, so
  // a later start-up registers again.
  if (GDateEditUnitCounter != -1) return;
  ++GDateEditUnitCounter;
  if (cxFilterEditsControllerExists())
    cxGetFilterEditsController()->RemoveClassPair(TcxDateEditProperties::StaticClass(),
                                                  TcxFilterDateEditHelper::StaticClass());
}

// What a form file sets on a plain date editor: its settings, styles, value
// and size. The value is stored as the edit value; Date is the same value
// read as a date.
TOVANI_PUBLISHED(TcxDateEdit) {
  using E = TcxDateEdit;
  Property("BeepOnEnter", &TcxCustomTextEdit::BeepOnEnter, &TcxCustomTextEdit::SetBeepOnEnter).Default(true);
  Property("AutoSize", &E::AutoSize, &E::SetAutoSize).Default(true);
  Property<TcxDateEditProperties*>(
      "Properties", [](E* e) { return e->Properties(); }, [](E* e, TcxDateEditProperties* v) { e->SetProperties(v); });
  PublishEditStyles(*this);
  // Null is the state of a fresh editor without a date, so it isn't written. Setting the value
  // goes through SetEditValue.
  Property<Variant>(
      "EditValue", [](E* e) { return e->EditValue(); }, [](E* e, Variant v) { e->SetEditValue(v); })
      .Stored([](TObject* O) { return !VarIsNull(static_cast<E*>(O)->EditValue()); });
  Property<double>(
      "Date", [](E* e) { return double(e->Date()); }, [](E* e, double v) { e->SetDate(v); })
      .Stored(false);
  Property("OnEditing", &E::OnEditing);
}
