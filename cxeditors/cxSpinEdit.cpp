// The spin editor.
#include "cxSpinEdit.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "FormatSettings.h"
#include "Themes.h"
#include "Streaming.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "cxClasses.h"
#include "cxControls.h"
#include "cxEditPaintUtils.h"
#include "cxFilterControlUtils.h"
#include "cxLookAndFeelPainters.h"

// Implements a numeric editor whose buttons, arrow and page keys and mouse wheel step its value.
// Properties fix the value type, bounds and increments and keep the button collection in shape;
// view data places the buttons and view info paints them. Button indices carry the meaning
// throughout: 0 and 1 step down and up by the small increment, 2 and 3 by the large one. Every
// step runs through DoSpin, which asks NewSpinValue for the result and writes it as text. The
// editor holds FInternalValue beside the text, and FTyped says which of the two is current.
// FPressedSpinButton holds the pressed index plus one, so 0 means none.
TOVANI_IMPLEMENT_ENUM_INFO(TcxSpinEditValueType, "vtInt", "vtFloat")
TOVANI_IMPLEMENT_ENUM_INFO(TcxSpinEditButtonsPosition, "sbpHorzLeftRight", "sbpHorzRight", "sbpVert")
TOVANI_IMPLEMENT_CLASS(TcxSpinEditButtons, TPersistent)
TOVANI_IMPLEMENT_CLASS(TcxSpinEditPropertiesValues, TcxTextEditPropertiesValues)
TOVANI_IMPLEMENT_CLASS(TcxCustomSpinEditProperties, TcxCustomMaskEditProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxSpinEditProperties, TcxCustomSpinEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxSpinEditViewData, TcxCustomTextEditViewData)
TOVANI_IMPLEMENT_CLASS(TcxSpinEditViewInfo, TcxCustomTextEditViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxCustomSpinEdit, TcxCustomMaskEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxSpinEdit, TcxCustomSpinEdit)

namespace {
const TcxResourceString cxSEditNumericValueConvertError{"Invalid numeric value"};
const TcxResourceString cxSEditValueOutOfBounds{"Value out of bounds"};
const TcxResourceString cxSEditSpinDescription{"SpinEdit|Represents a spin editor"};

// Largest magnitude accepted for a floating value, a little under the largest double (about
// 1.798e308). StrToValue refuses text beyond it, and an undefined floating bound is reported as
// plus or minus this number.
constexpr double kFloatLimit = 1.7e308;
constexpr Int64 kIntMin = std::numeric_limits<Int64>::min();
constexpr Int64 kIntMax = std::numeric_limits<Int64>::max();

bool IsSpinEditSoftNull(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V); }

// Rounds halves to even, as the class library's Round does.
Int64 RoundEven(double V) {
  // The upper test is strict because 2^63 itself does not fit in an Int64. The negated form also
  // catches NaN, which fails both comparisons. All such input gives kIntMin instead of an
  // undefined cast.
  if (!(V >= -9.2233720368547758e18 && V < 9.2233720368547758e18)) return kIntMin;
  // With the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  return Int64(std::nearbyint(V));
}

// Lets ToValueType copy whole numbers directly. Going through a double would lose digits above
// 2^53: 9007199254740993 would come back as 9007199254740992.
bool IsIntVariant(const Variant& V) {
  const TVarType T = VarType(V);
  return T == varInteger || T == varInt64 || T == varSmallint || T == varShortInt || T == varByte || T == varWord ||
         T == varLongWord;
}

class TcxFilterSpinEditHelper : public TcxFilterMaskEditHelper {
  TOVANI_CLASS(TcxFilterSpinEditHelper, TcxFilterMaskEditHelper)
 public:
  bool GetEditFlags() const override { return true; }
  TClass GetFilterEditorClass() const override { return TcxSpinEdit::StaticClass(); }
  TcxFilterEditOperators GetAllowedOperators(TcxCustomEditProperties*, TcxValueTypeClass, bool AExtended) const override {
    return cxOrderedValueFilterOperators(AExtended);
  }
  void InitFilterProperties(TcxCustomEditProperties* AProperties, TcxCustomEditProperties* ASource,
                            bool AKeepButtons) const override {
    TcxFilterMaskEditHelper::InitFilterProperties(AProperties, ASource, AKeepButtons);
    // Set after the base call, so that the filter editor accepts typing whatever the source
    // properties say about CanEdit.
    if (auto* P = dynamic_cast<TcxCustomSpinEditProperties*>(AProperties)) P->SetCanEdit(true);
  }
};

// 0 while the unit is not started and -1 once it is; see cxSpinEditUnitStartup.
Integer GSpinEditUnitCounter = 0;
}  // namespace
TOVANI_IMPLEMENT_CLASS(TcxFilterSpinEditHelper, TcxFilterMaskEditHelper)

// ---------------------------------------------------------------------------
// Buttons and assigned values

TPersistent* TcxSpinEditButtons::GetOwner() { return FOwner; }

// Reports to the owning properties, whose Changed rebuilds the edit buttons from these settings.
// Without an owner nothing happens.
void TcxSpinEditButtons::Changed() {
  if (FOwner) FOwner->Changed();
}

// Writes the fields directly instead of using the setters, so the three settings lead to one
// Changed, held inside the owner's update. A source of another class goes to TPersistent::Assign.
void TcxSpinEditButtons::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TcxSpinEditButtons*>(Source);
  if (!S) return TPersistent::Assign(Source);
  if (FOwner) FOwner->BeginUpdate();
  FPosition = S->FPosition;
  FShowFastButtons = S->FShowFastButtons;
  FVisible = S->FVisible;
  Changed();
  if (FOwner) FOwner->EndUpdate();
}

void TcxSpinEditButtons::SetPosition(TcxSpinEditButtonsPosition Value) {
  if (FPosition == Value) return;
  FPosition = Value;
  Changed();
}

void TcxSpinEditButtons::SetShowFastButtons(bool Value) {
  if (FShowFastButtons == Value) return;
  FShowFastButtons = Value;
  Changed();
}

void TcxSpinEditButtons::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

void TcxSpinEditPropertiesValues::Assign(TPersistent* Source) {
  BeginOwnerUpdate();
  TcxTextEditPropertiesValues::Assign(Source);
  if (auto* S = dynamic_cast<TcxSpinEditPropertiesValues*>(Source)) SetValueType(S->FValueType);
  EndOwnerUpdate();
}

void TcxSpinEditPropertiesValues::ResetAssigned() {
  BeginOwnerUpdate();
  TcxTextEditPropertiesValues::ResetAssigned();
  SetValueType(false);
  EndOwnerUpdate();
}

// The flag records that a value type was set explicitly. While it is false,
// TcxCustomSpinEditProperties::ValueType works out the type instead of using the stored one.
void TcxSpinEditPropertiesValues::SetValueType(bool Value) {
  if (FValueType == Value) return;
  FValueType = Value;
  NotifyOwnerChanged();
}

// ---------------------------------------------------------------------------
// Properties

TcxCustomSpinEditProperties::TcxCustomSpinEditProperties(TPersistent* AOwner) : TcxCustomMaskEditProperties(AOwner) {
  // Each construction calls the start-up; its counter makes repeated calls do nothing.
  // FSpinButtons must exist before the final Changed, which skips the button collection when it is
  // null.
  cxSpinEditUnitStartup();
  SetAssignedValuesObject(new TcxSpinEditPropertiesValues(this));
  FSpinButtons = std::make_unique<TcxSpinEditButtons>(this);
  Buttons()->Add();
  Buttons()->Add();
  Changed();
}

TcxCustomSpinEditProperties::~TcxCustomSpinEditProperties() = default;

TClass TcxCustomSpinEditProperties::GetContainerClass() { return TcxSpinEdit::StaticClass(); }

TcxCustomEditViewInfo* TcxCustomSpinEditProperties::CreateViewInfo() { return new TcxSpinEditViewInfo(); }

TcxCustomEditViewData* TcxCustomSpinEditProperties::CreateViewData(TcxCustomEditStyle* AStyle, bool AIsInplace,
                                                                  bool APreviewMode) {
  auto* VD = new TcxSpinEditViewData(this, AStyle, AIsInplace);
  VD->PreviewMode = APreviewMode;
  return VD;
}

// Forces the button collection to match SpinButtons: none when hidden, two normally, four with
// fast buttons. Buttons added or altered by hand do not survive the next call, since the count,
// kind, caption and visibility are set again here.
void TcxCustomSpinEditProperties::Changed() {
  if (FSpinButtons && !FChanging) {
    // Editing the collection can lead back into Changed. The flag makes such an inner call skip
    // this block, and both exits clear it, the exception path included; left set, the buttons
    // would stop following SpinButtons.
    FChanging = true;
    BeginUpdate();
    try {
      const Integer Wanted = !FSpinButtons->Visible() ? 0 : FSpinButtons->ShowFastButtons() ? 4 : 2;
      TcxEditButtons* B = Buttons();
      while (B->Count() < Wanted) B->Add();
      while (B->Count() > Wanted) B->Delete(0);
      for (Integer I = 0; I < B->Count(); ++I) {
        B->Items(I)->SetKind(bkText);
        B->Items(I)->SetCaption("");
        B->Items(I)->SetVisible(true);
      }
    } catch (...) {
      EndUpdate(false);
      FChanging = false;
      throw;
    }
    EndUpdate(false);
    FChanging = false;
  }
  TcxCustomMaskEditProperties::Changed();
}

void TcxCustomSpinEditProperties::DefineProperties(TFiler* Filer) {
  TcxCustomMaskEditProperties::DefineProperties(Filer);
  // A zero increment is written as a flag: a plain number property equal to
  // zero would not be stored at all.
  auto* Ancestor = dynamic_cast<TcxCustomSpinEditProperties*>(Filer->Ancestor());
  // Without an ancestor a zero increment is written; with one, only when the ancestor's increment
  // differs. The reader acts on true alone, so a stored false leaves the increment as it is.
  Filer->DefineProperty(
      "ZeroIncrement", [this](TReader* R) { if (R->ReadBoolean()) FIncrement = 0; },
      [](TWriter* W) { W->WriteBoolean(true); },
      FIncrement == 0 && (!Ancestor || Ancestor->FIncrement != FIncrement));
  Filer->DefineProperty(
      "ZeroLargeIncrement", [this](TReader* R) { if (R->ReadBoolean()) FLargeIncrement = 0; },
      [](TWriter* W) { W->WriteBoolean(true); },
      FLargeIncrement == 0 && (!Ancestor || Ancestor->FLargeIncrement != FLargeIncrement));
}

void TcxCustomSpinEditProperties::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TcxCustomSpinEditProperties*>(Source);
  if (!S) {
    TcxCustomMaskEditProperties::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    // The flag is cleared first and set again only if the source has an explicit type. A source
    // without one therefore leaves this object deriving its type, even if it had its own before.
    AssignedValues()->SetValueType(false);
    if (S->AssignedValues()->ValueType()) SetValueType(S->FValueType);
    TcxCustomMaskEditProperties::Assign(Source);
    FCanEdit = S->FCanEdit;
    FCircular = S->FCircular;
    FExceptionOnInvalidInput = S->FExceptionOnInvalidInput;
    FIncrement = S->FIncrement;
    FLargeIncrement = S->FLargeIncrement;
    FSpinButtons->Assign(S->FSpinButtons.get());
    FUseCtrlIncrement = S->FUseCtrlIncrement;
    OnGetValue = S->OnGetValue;
    Changed();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TcxCustomSpinEditProperties::SetCircular(bool Value) {
  if (FCircular == Value) return;
  FCircular = Value;
  Changed();
}

// An explicitly assigned type wins, then the one suggested by the default values provider, then
// vtFloat. The result can thus change with the provider although no property was set.
TcxSpinEditValueType TcxCustomSpinEditProperties::ValueType() {
  if (AssignedValues()->ValueType()) return FValueType;
  if (IcxEditDefaultValuesProvider* P = DefaultValuesProvider()) return P->DefaultIsFloatValue() ? vtFloat : vtInt;
  return vtFloat;
}

void TcxCustomSpinEditProperties::SetValueType(TcxSpinEditValueType Value) {
  // Equal values return early only when the type is already assigned. Setting vtFloat on
  // unassigned properties that merely default to vtFloat still has to mark it as explicit.
  if (AssignedValues()->ValueType() && FValueType == Value) return;
  FValueType = Value;
  BeginUpdate();
  AssignedValues()->SetValueType(true);
  Changed();
  EndUpdate();
}

// How a step past a bound ends in NewSpinValue: 0 refuses it, 1 stops at the bound, 2 wraps to the
// other end. Circular takes precedence over StopsAtBounds.
Integer TcxCustomSpinEditProperties::GetBoundsMode() { return FCircular ? 2 : StopsAtBounds() ? 1 : 0; }

// Every value leaving the editor's arithmetic is brought to Int64 or double here. For vtInt a
// fractional number is rounded half to even, so 4.5 becomes 4. The argument must be convertible to
// a number; callers replace null beforehand.
Variant TcxCustomSpinEditProperties::ToValueType(const Variant& AValue) {
  if (ValueType() == vtInt) {
    if (IsIntVariant(AValue)) return Variant(Int64(AValue.AsInt64()));
    return Variant(Int64(RoundEven(AValue.AsDouble())));
  }
  return Variant(AValue.AsDouble());
}

// Always yields a number: without a defined maximum it is the extreme of the value type. Callers
// can compare against it without asking whether a bound exists. GetMinValueVariant mirrors this.
void TcxCustomSpinEditProperties::GetMaxValueVariant(Variant& AValue) {
  if (IsValueBoundDefined(1))
    AValue = ToValueType(Variant(GetMaxValue()));
  else
    AValue = ValueType() == vtInt ? Variant(kIntMax) : Variant(kFloatLimit);
}

void TcxCustomSpinEditProperties::GetMinValueVariant(Variant& AValue) {
  if (IsValueBoundDefined(0))
    AValue = ToValueType(Variant(GetMinValue()));
  else
    AValue = ValueType() == vtInt ? Variant(kIntMin) : Variant(-kFloatLimit);
}

void TcxCustomSpinEditProperties::NormalizeValue(const Variant& AValue, Variant& AResult) {
  AResult = IsSpinEditSoftNull(AValue) ? ToValueType(Variant(Int64(0))) : ToValueType(AValue);
}

// Parses text by the current value type and leaves AValue alone on failure. It does not look at
// the bounds; callers do that.
bool TcxCustomSpinEditProperties::StrToValue(const String& AText, Variant& AValue) {
  const String S = Trim(AText);
  if (ValueType() == vtFloat) {
    Extended V;
    // The negated comparison rejects NaN along with infinities and numbers that are too large.
    if (!TryStrToFloat(S, V) || !(std::fabs(V) <= kFloatLimit)) return false;
    AValue = Variant(double(V));
    return true;
  }
  // A 64-bit integer in plain decimal form.
  size_t I = 0;
  if (I < S.size() && (S[I] == '-' || S[I] == '+')) ++I;
  // Catches empty text and a lone sign, which also guarantees that S[0] exists below. The loop
  // then admits digits only, so "1.5" and "1e3" fail for vtInt.
  if (I == S.size()) return false;
  for (size_t J = I; J < S.size(); ++J)
    if (S[J] < '0' || S[J] > '9') return false;
  Int64 V;
  // The digits may still be too many for 64 bits; TryStrToInt64 reports that as failure. A leading
  // plus is cut off before the call.
  if (!TryStrToInt64(S[0] == '+' ? S.substr(1) : S, V)) return false;
  AValue = Variant(V);
  return true;
}

// Tests a bound only if it is defined and returns it as a double, whatever the value type, so
// callers that store the result must convert it. Values that are not numeric pass through
// unchanged.
Variant TcxCustomSpinEditProperties::ClampToBounds(const Variant& AValue) {
  if (!VarIsNumeric(AValue)) return AValue;
  const double V = AValue.AsDouble();
  if (IsValueBoundDefined(0) && V < GetMinValue()) return Variant(GetMinValue());
  if (IsValueBoundDefined(1) && V > GetMaxValue()) return Variant(GetMaxValue());
  return AValue;
}

void TcxCustomSpinEditProperties::GetNullDisplayValue(String& ADisplayValue) {
  Variant Z = ZeroClamped();
  ADisplayValue = VarToStr(Z);
}

// Numbers take the same route through text as strings do. With vtInt, 2.5 is therefore refused
// rather than rounded, because its text is not a plain integer. Null and empty become 0, dates
// become their numeric value, and other types are refused. Bounds are not checked, and AEditValue
// changes only on success.
bool TcxCustomSpinEditProperties::AcceptsEditValue(Variant& AEditValue, bool) {
  try {
    Variant V = AEditValue;
    if (VarIsStr(V) || VarIsNumeric(V)) {
      if (!StrToValue(VarToStr(V), V)) return false;
    } else if (!IsSpinEditSoftNull(V) && !VarIsType(V, varDate)) {
      return false;
    }
    Variant R;
    NormalizeValue(V, R);
    AEditValue = R;
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Blank text is accepted as it stands, leaving its meaning to TextToValue. Other text is parsed
// only when ChecksTypedNumber asks for it, after the mask editor's own test has passed.
bool TcxCustomSpinEditProperties::AcceptsDisplayText(String& ADisplayValue) {
  if (!TcxCustomMaskEditProperties::AcceptsDisplayText(ADisplayValue)) return false;
  if (!ChecksTypedNumber() || Trim(ADisplayValue).empty()) return true;
  try {
    Variant V;
    if (!StrToValue(Trim(ADisplayValue), V)) return false;
    const Variant C = ClampToBounds(V);
    if (C.AsDouble() != V.AsDouble()) ADisplayValue = VarToStr(ToValueType(V));
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Settles what the editor holds before it is posted. Typed text is parsed; otherwise the internal
// value is used, so a number shown with fewer digits than it has is not read back from its
// display.
void TcxCustomSpinEditProperties::CheckDisplayValue(Variant& ADisplayValue, String& AErrorText, bool& AError,
                                                    TcxCustomEdit* AEdit) {
  auto* Edit = dynamic_cast<TcxCustomSpinEdit*>(AEdit);
  Variant V;
  if (Edit && Edit->Typed()) {
    AError = !Edit->TextToValue(ADisplayValue, false, AErrorText, V);
  } else {
    V = Edit ? Edit->InternalValue() : Variant();
  }
  if (!AError) {
    if (IsSpinEditSoftNull(V)) V = ZeroClamped();
    V = ToValueType(V);
    Variant Lo, Hi;
    GetMinValueVariant(Lo);
    GetMaxValueVariant(Hi);
    // With bounds 0 and 10, a typed 15 becomes 10 when ExceptionOnInvalidInput is off; when it is
    // on, the value is left alone and the out-of-bounds error is reported.
    if (!FExceptionOnInvalidInput) {
      if (V.AsDouble() < Lo.AsDouble()) V = Lo;
      else if (V.AsDouble() > Hi.AsDouble()) V = Hi;
    } else if (V.AsDouble() < Lo.AsDouble() || V.AsDouble() > Hi.AsDouble()) {
      AError = true;
      AErrorText = cxLoadResourceText(cxSEditValueOutOfBounds);
    }
    if (!AError) ADisplayValue = Variant(VarToStr(V));
  }
  // Supplies a text for a failure that arrived without one. With ExceptionOnInvalidInput off the
  // text stays empty.
  if (AError && AErrorText.empty() && FExceptionOnInvalidInput) AErrorText = cxLoadResourceText(cxSEditNumericValueConvertError);
  // The text editor's validation: value range and the validation handlers.
  TcxCustomMaskEditProperties::CheckDisplayValue(ADisplayValue, AErrorText, AError, AEdit);
}

// ---------------------------------------------------------------------------
// View data and view info

void TcxSpinEditViewData::CalculateButtonsViewInfo(TcxCanvas* ACanvas, const TRect& ABounds, TPoint P,
                                                   Integer AButton, TShiftState Shift,
                                                   TcxCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  auto* Props = dynamic_cast<TcxCustomSpinEditProperties*>(Properties);
  auto* VI = dynamic_cast<TcxSpinEditViewInfo*>(AViewInfo);
  if (Props && VI) VI->Position = Props->SpinButtons()->Position();
  TcxCustomTextEditViewData::CalculateButtonsViewInfo(ACanvas, ABounds, P, AButton, Shift, AViewInfo, AIsMouseEvent);
  if (!VI) return;
  // Which button of the row the classic borders treat as the outer one.
  for (auto& B : AViewInfo->ButtonsInfo) B->Data.Leftmost = B->Data.Rightmost = false;
  Integer OuterLeft = -1, OuterRight = -1;
  for (Integer I = 0; I < AViewInfo->ButtonCount(); ++I) {
    TcxEditButtonViewInfo* B = AViewInfo->ButtonsInfo[I].get();
    if (B->Data.LeftAlignment) {
      if (OuterLeft < 0 || B->Bounds.Left < AViewInfo->ButtonsInfo[OuterLeft]->Bounds.Left) OuterLeft = I;
    } else if (OuterRight < 0 || B->Bounds.Right > AViewInfo->ButtonsInfo[OuterRight]->Bounds.Right) {
      OuterRight = I;
    }
  }
  // Positions are compared by pixel, not by index, because the index order differs from the screen
  // order. At most one button per side gets the mark.
  if (OuterLeft >= 0) AViewInfo->ButtonsInfo[OuterLeft]->Data.Leftmost = true;
  if (OuterRight >= 0) AViewInfo->ButtonsInfo[OuterRight]->Data.Rightmost = true;
  // The delimiter between two native buttons.
  VI->DelimiterLineStart = VI->DelimiterLineEnd = TPoint();
  // The delimiter stays at two equal points, which PaintContent and MoveBy take as no line. It
  // needs the final button bounds, so it is worked out after the base call.
  if (!VI->NativeStyle || AViewInfo->ButtonCount() < 2) return;
  for (auto& B : AViewInfo->ButtonsInfo) {
    const TRect& R = B->Bounds;
    if (VI->Position == sbpHorzRight && B->ButtonIndex == 0) {
      // CalculateButtonBounds leaves one pixel between two native buttons. Since Right and Bottom
      // are exclusive, the right edge of button 0, or the bottom edge of button 1 in the vertical
      // layout, is exactly that gap.
      VI->DelimiterLineStart = TPoint(R.Right, R.Top);
      VI->DelimiterLineEnd = TPoint(R.Right, R.Bottom - 1);
    } else if (VI->Position == sbpVert && B->ButtonIndex == 1) {
      VI->DelimiterLineStart = TPoint(R.Left, R.Bottom);
      VI->DelimiterLineEnd = TPoint(R.Right - 1, R.Bottom);
    }
  }
}

void TcxSpinEditViewData::CalculateButtonBounds(TcxCanvas* ACanvas, TcxCustomEditViewInfo* AViewInfo, TRect& ABounds,
                                                Integer AButtonVisibleIndex) {
  auto* Props = dynamic_cast<TcxCustomSpinEditProperties*>(Properties);
  auto* VI = dynamic_cast<TcxSpinEditViewInfo*>(AViewInfo);
  TcxEditButtonViewInfo* BVI = AViewInfo->ButtonsInfo[AButtonVisibleIndex].get();
  const Integer Index = BVI->ButtonIndex;
  if (!Props || !VI || Index > 3) {
    TcxCustomTextEditViewData::CalculateButtonBounds(ACanvas, AViewInfo, ABounds, AButtonVisibleIndex);
    return;
  }
  // The buttons are placed from the last to the first: the first call lays
  // out all of them.
  if (AButtonVisibleIndex == ButtonVisibleCount - 1) {
    TRect R = ABounds;
    const bool Fast = Props->SpinButtons()->ShowFastButtons();
    const TcxSpinEditButtonsPosition Pos = Props->SpinButtons()->Position();
    TcxCanvas* Canvas = ACanvas ? ACanvas : cxSharedScreenCanvas();
    TcxEditButtonMetrics M;
    M.Kind = bkText;
    const Integer StdWidth = cxCalcEditButtonWidth(Canvas, M);
    const Integer H = R.Bottom - R.Top;
    const Integer Arrow = cxCalcArrowSize(TSize(StdWidth + 2, H / 2 + 2), apUp).cy;
    VI->ArrowSize = Arrow;
    const bool CustomDrawn = bool(VI->OnDrawButton);
    const bool Native = BVI->Data.NativeStyle;
    // FastW stays -1 unless the painter branch sets it, and is then derived from W. A painter
    // button height of 17 with an arrow of 4 gives W = 8 + 4 = 12 and FastW = 18 + 1 = 19.
    Integer W, FastW = -1;
    if (Native) {
      Canvas->Font()->Assign(Style->GetVisibleTextFont());
      W = (StdWidth + Canvas->TextHeight("Zg") - 1 + 1) / 2;
    } else if (VI->Painter && VI->Painter->CalcEditButtonSize().cy > 0) {
      const Integer SkinH = VI->Painter->CalcEditButtonSize().cy;
      W = SkinH / 2 + Arrow;
      FastW = W * 3 / 2 + (SkinH & 1);
    } else {
      W = 4 * Arrow - 3;
    }
    // MulDiv rounds to the nearest whole number: with an arrow of 4 the plain width is 13, and 13
    // * 3 / 2 = 19.5 gives 20.
    if (FastW < 0) FastW = MulDiv(W, 3, 2);
    // D is the one-pixel gap for the delimiter between native buttons. G shortens buttons by a
    // pixel at the bottom under desktop composition. Both are dropped when a handler draws the
    // buttons.
    const Integer D = Native && !CustomDrawn ? 1 : 0;
    const Integer G = Native && cxDwmCompositionOn() && !CustomDrawn ? 1 : 0;
    for (Integer I = 0; I < 4; ++I) {
      FButtonRects[I] = TRect();
      FButtonLeft[I] = false;
    }
    // TakeRight and TakeLeft cut a button off the free area R and shrink it, so the order of calls
    // is the order from the edge inwards.
    auto TakeRight = [&](Integer AIndex, Integer AWidth, Integer ABottom) {
      FButtonRects[AIndex] = TRect(R.Right - AWidth, R.Top, R.Right, ABottom);
      R.Right -= AWidth;
    };
    auto TakeLeft = [&](Integer AIndex, Integer AWidth, Integer ABottom) {
      FButtonRects[AIndex] = TRect(R.Left, R.Top, R.Left + AWidth, ABottom);
      FButtonLeft[AIndex] = true;
      R.Left += AWidth;
    };
    // Results from left to right: vertical gives 2, then 1 above 0, then 3; sbpHorzRight gives 2,
    // 0, 1, 3; sbpHorzLeftRight gives 2, 0, the text, then 1, 3. The large steps lie outside the
    // small ones.
    if (Fast) TakeRight(3, FastW, R.Bottom - G);
    if (Pos == sbpVert) {
      const TRect Column(R.Right - StdWidth, R.Top, R.Right, R.Bottom);
      // The upper button gets the smaller half and the lower one takes what remains. A height of
      // 22 with a gap of 1 gives 10 pixels above, the gap, and 11 below.
      FButtonRects[1] = TRect(Column.Left, Column.Top, Column.Right, Column.Top + (H - D) / 2);
      FButtonRects[0] = TRect(Column.Left, FButtonRects[1].Bottom + D, Column.Right, Column.Bottom);
      R.Right -= StdWidth;
      if (Fast) TakeRight(2, FastW, R.Bottom - G);
    } else {
      TakeRight(1, W, R.Bottom - G);
      R.Right -= D;
      if (Pos == sbpHorzRight) {
        TakeRight(0, W, R.Bottom);
        if (Fast) TakeRight(2, FastW, R.Bottom - G);
      } else {
        if (Fast) TakeLeft(2, FastW, R.Bottom - G);
        TakeLeft(0, W, R.Bottom - G);
      }
    }
    FRest = R;
  }
  BVI->Bounds = FButtonRects[Index];
  BVI->Data.LeftAlignment = FButtonLeft[Index];
  // The part of the button inside the editor.
  RECT Vis, Btn = *BVI->Bounds.AsRECT(), Ed = *Bounds.AsRECT();
  if (IntersectRect(&Vis, &Btn, &Ed))
    BVI->VisibleBounds = TRect(Vis.left, Vis.top, Vis.right, Vis.bottom);
  else
    BVI->VisibleBounds = TRect();
  // Each call returns the area left after all buttons, not just after its own, because the whole
  // row was subtracted at once.
  ABounds = FRest;
}

// Leaves NativePart at 0 when the button is not drawn by the theme. The painting methods test that
// value to choose between the theme and the ordinary drawing.
void TcxSpinEditViewData::CalculateNativeInfo(TcxEditButtonViewInfo* AButton, TcxCustomEditViewInfo* AViewInfo) {
  AButton->Data.NativePart = 0;
  AButton->Data.NativeState = 0;
  AButton->Data.PartiallyTransparent = false;
  if (!AViewInfo->NativeStyle) return;
  HTHEME Theme = ThemeServices()->Theme(teSpin);
  if (!Theme) return;
  const bool Vert = static_cast<TcxCustomSpinEditProperties*>(Properties)->SpinButtons()->Position() == sbpVert;
  // Spin theme parts: 1 up, 2 down, 3 right (up, horizontal), 4 left.
  static const Integer kVertParts[] = {2, 1, 4, 3};
  static const Integer kHorzParts[] = {4, 3, 4, 3};
  // Maps the button's state (0 disabled, 1 normal, 2 pressed, 3 hot) to the theme's numbering,
  // where 1 is normal, 2 hot, 3 pressed and 4 disabled.
  static const Integer kStates[] = {4, 1, 3, 2};
  const Integer Index = std::clamp<Integer>(AButton->ButtonIndex, 0, 3);
  AButton->Data.NativePart = Vert ? kVertParts[Index] : kHorzParts[Index];
  AButton->Data.NativeState = kStates[std::clamp<Integer>(AButton->Data.State, 0, 3)];
  AButton->Data.PartiallyTransparent =
      IsThemeBackgroundPartiallyTransparent(Theme, AButton->Data.NativePart, AButton->Data.NativeState);
}

// Odd indices increase the value and even ones decrease it, for small and large steps alike. A
// large step differs only by its double arrow.
TcxArrowPointing TcxSpinEditViewInfo::ArrowDirection(Integer AButtonIndex) const {
  const bool Forward = AButtonIndex % 2 == 1;
  if (Position == sbpVert) return Forward ? apUp : apDown;
  return Forward ? apRight : apLeft;
}

Integer TcxSpinEditViewInfo::PainterButtonKind(Integer AButtonIndex) const {
  switch (ArrowDirection(AButtonIndex)) {
    case apUp: return cxEditButtonKindArrowUp;
    case apDown: return cxEditButtonKindArrowDown;
    case apLeft: return cxEditButtonKindArrowLeft;
    default: return cxEditButtonKindArrowRight;
  }
}

void TcxSpinEditViewInfo::PaintContent(TcxCanvas* ACanvas) {
  TcxCustomTextEditViewInfo::PaintContent(ACanvas);
  // The line between two native buttons, in the editor's background.
  if (ButtonsInfo.empty() || ButtonsInfo[0]->Data.NativePart == 0 || Position == sbpHorzLeftRight ||
      HasCustomButtonDraw(0) || DelimiterLineStart == DelimiterLineEnd)
    return;
  // Both end points belong to the line, hence the added pixel: (50,2) to (50,19) fills a rectangle
  // 1 wide and 18 high.
  TRect Line(DelimiterLineStart.X, DelimiterLineStart.Y, DelimiterLineEnd.X + 1, DelimiterLineEnd.Y + 1);
  ACanvas->PushClipRegion();
  ACanvas->IntersectClip(BorderRect);
  ACanvas->FillRectColor(Line, BackgroundColor);
  ACanvas->PopClipRegion();
}

void TcxSpinEditViewInfo::AssignFrom(TcxContainerViewInfo* Source) {
  TcxCustomTextEditViewInfo::AssignFrom(Source);
  if (auto* S = dynamic_cast<TcxSpinEditViewInfo*>(Source)) {
    Position = S->Position;
    ArrowSize = S->ArrowSize;
    DelimiterLineStart = S->DelimiterLineStart;
    DelimiterLineEnd = S->DelimiterLineEnd;
  }
}

void TcxSpinEditViewInfo::MoveBy(Integer DX, Integer DY) {
  TcxCustomTextEditViewInfo::MoveBy(DX, DY);
  if (DelimiterLineStart == DelimiterLineEnd) return;
  DelimiterLineStart = TPoint(DelimiterLineStart.X + DX, DelimiterLineStart.Y + DY);
  DelimiterLineEnd = TPoint(DelimiterLineEnd.X + DX, DelimiterLineEnd.Y + DY);
}

void TcxSpinEditViewInfo::DrawNativeButtonBackground(TcxCanvas* ACanvas, TcxEditButtonViewInfo* AButton,
                                                     const TRect& R) {
  if (AButton->Data.NativePart == 0) return TcxCustomTextEditViewInfo::DrawNativeButtonBackground(ACanvas, AButton, R);
  if (HTHEME Theme = ThemeServices()->Theme(teSpin))
    DrawThemeBackground(Theme, ACanvas->Handle(), AButton->Data.NativePart, AButton->Data.NativeState,
                        AButton->Bounds.AsRECT(), nullptr);
}

void TcxSpinEditViewInfo::PaintThemedButtonFrame(TcxCanvas* ACanvas, TcxEditButtonViewInfo* AButton,
                                                 TColor& ABackgroundColor, TColor& ATextColor, TRect& AContentRect,
                                                 TRect& R) {
  // The theme's spin part is the whole button, arrow included.
  if (AButton->Data.NativePart != 0) {
    // Emptying the content rectangle leaves no room for a second arrow over the theme's own.
    AContentRect = TRect();
    return;
  }
  TcxCustomTextEditViewInfo::PaintThemedButtonFrame(ACanvas, AButton, ABackgroundColor, ATextColor, AContentRect, R);
}

void TcxSpinEditViewInfo::DrawButtonContent(TcxCanvas* ACanvas, Integer AButtonVisibleIndex, Integer AContentShift,
                                            TColor ABackgroundColor, TColor ATextColor, const TRect& AContentRect) {
  TcxEditButtonViewInfo* B = ButtonsInfo[AButtonVisibleIndex].get();
  const Integer Index = B->ButtonIndex;
  // A painter draws the complete button over its full bounds, so the content rectangle, shift and
  // colours passed in are not used on this path.
  if (Painter) {
    static const TcxButtonState kStates[] = {cxbsDisabled, cxbsNormal, cxbsPressed, cxbsHot};
    Painter->PaintEditButton(ACanvas, B->Bounds, PainterButtonKind(Index), kStates[std::clamp<Integer>(B->Data.State, 0, 3)]);
    return;
  }
  const bool Double = Index >= 2;
  const TcxArrowPointing Dir = ArrowDirection(Index);
  const Integer Arrow = ArrowSize > 0 ? ArrowSize : 3;
  ACanvas->PushClipRegion();
  ACanvas->IntersectClip(AContentRect);
  if (B->Data.State == 0) {
    // Disabled: embossed, a highlight one pixel down and right under the shadow.
    TRect Shifted = AContentRect;
    OffsetRect(Shifted, 1, 1);
    cxDrawEditArrow(ACanvas, Arrow, Shifted, Dir, Double, false, clBtnHighlight);
    cxDrawEditArrow(ACanvas, Arrow, AContentRect, Dir, Double, false, clBtnShadow);
  } else {
    cxDrawEditArrow(ACanvas, Arrow, AContentRect, Dir, Double, AContentShift != 0 || B->Data.State == 2, ATextColor);
  }
  ACanvas->PopClipRegion();
}

// ---------------------------------------------------------------------------
// Editor

TcxCustomSpinEdit::TcxCustomSpinEdit(TComponent* AOwner, bool AIsInplace, const TcxEditPropertiesFactory& AProperties)
    : TcxCustomMaskEdit(AOwner, AIsInplace,
                        AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                          return new TcxCustomSpinEditProperties(O);
                        }) {
  FInternalValue = Variant(Int64(0));
  SetEditValueQuiet(Variant(Int64(0)));
  FPressedSpinButton = 0;
}

TcxSpinEdit::TcxSpinEdit(TComponent* AOwner, bool AIsInplace)
    : TcxCustomSpinEdit(AOwner, AIsInplace,
                        [](TPersistent* O) -> TcxCustomEditProperties* { return new TcxSpinEditProperties(O); }) {}

TcxCustomSpinEdit::~TcxCustomSpinEdit() {
  // The timer has no owner and its handler captures this editor, so it must be deleted here; a
  // later tick would call into a destroyed object.
  delete FTimer;
  FTimer = nullptr;
}

TcxCustomEditViewData* TcxCustomSpinEdit::CreateViewData() {
  TcxCustomEditViewData* VD = TcxCustomMaskEdit::CreateViewData();
  // Hands the pressed button to the view data, which is how a button held by key or mouse reaches
  // the layout.
  if (auto* S = dynamic_cast<TcxSpinEditViewData*>(VD)) S->PressedSpinButton = FPressedSpinButton;
  return VD;
}

Extended TcxCustomSpinEdit::GetIncrement(Integer AButton) {
  TcxCustomSpinEditProperties* P = ActiveProperties();
  Extended D = AButton >= 2 ? P->LargeIncrement() : P->Increment();
  // For vtInt the increment itself is rounded, half to even: 1.5 steps by 2, while 0.5 steps by 0
  // and leaves the value where it is.
  if (P->ValueType() == vtInt) D = Extended(RoundEven(D));
  return AButton == 0 || AButton == 2 ? -D : D;
}

// Turns display text into a value, or explains why it cannot. Blank text counts as success and
// gives null, or ZeroClamped where the provider requires a value.
bool TcxCustomSpinEdit::TextToValue(const Variant& ADisplayValue, bool ARaiseError, String& AErrorText,
                                    Variant& AValue) {
  TcxCustomSpinEditProperties* P = ActiveProperties();
  const String Text = VarToStr(ADisplayValue);
  if (Trim(Text).empty()) {
    IcxEditDefaultValuesProvider* Prov = P->DefaultValuesProvider();
    AValue = Prov && Prov->DefaultRequired() ? P->ZeroClamped() : Variant::Null();
    return true;
  }
  bool Ok = P->StrToValue(Text, AValue);
  if (!Ok) {
    bool Error = true;
    // Offers unparsable text to OnGetValue, first of the editor's own properties, then of the
    // repository item. The first handler that leaves Error false ends the search. An exception
    // from a handler is passed on if errors are to be raised and otherwise becomes the error text.
    auto Ask = [&](TcxCustomSpinEditProperties* Q) {
      if (!Q || !Q->OnGetValue || !Error) return;
      try {
        Error = false;
        Q->OnGetValue(this, Text, AValue, AErrorText, Error);
      } catch (const Exception& E) {
        if (ARaiseError) throw;
        AErrorText = E.Message();
        Error = true;
      }
    };
    Ask(Properties());
    if (RepositoryItem()) Ask(dynamic_cast<TcxCustomSpinEditProperties*>(RepositoryItem()->Properties()));
    Ok = !Error;
  }
  if (!Ok) {
    if (AErrorText.empty()) AErrorText = cxLoadResourceText(cxSEditNumericValueConvertError);
    if (!P->ExceptionOnInvalidInput()) AErrorText.clear();
    if (ARaiseError && P->ExceptionOnInvalidInput()) throw EcxEditError(AErrorText);
    // Failed input falls back to the last good value. With ExceptionOnInvalidInput off that counts
    // as success: after 7, typing "abc" gives 7 again. With it on, the result is false, or an
    // exception when ARaiseError is set.
    AValue = FInternalValue;
    if (!P->ExceptionOnInvalidInput()) Ok = true;
  }
  if (!IsSpinEditSoftNull(AValue)) AValue = P->ToValueType(AValue);
  return Ok;
}

// Raises on invalid text when ExceptionOnInvalidInput is on, so GetValue can throw as well while
// typed text is pending.
void TcxCustomSpinEdit::DisplayToEditValue(const Variant& ADisplayValue, Variant& AEditValue, bool) {
  String Err;
  TextToValue(ADisplayValue, true, Err, AEditValue);
}

// Delivers a number in the current value type, even for null or text that cannot be used. While
// focused it looks at what the user sees: typed text if there is any, else the internal value.
// Without focus it reads the edit value. A spin therefore continues from text not yet posted.
void TcxCustomSpinEdit::GetValue(Variant& AValue) {
  TcxCustomSpinEditProperties* P = ActiveProperties();
  Variant V;
  if (Focused()) {
    if (FTyped)
      DisplayToEditValue(Variant(Text()), V, true);
    else
      V = FInternalValue;
    if (!VarIsNumeric(V)) V = P->ZeroClamped();
  } else {
    const Variant& E = EditValue();
    if (VarIsNumeric(E)) V = E;
    else if (VarIsStr(E) && !VarToStr(E).empty()) {
      if (!P->StrToValue(VarToStr(E), V)) V = P->ZeroClamped();
    } else {
      V = P->ZeroClamped();
    }
  }
  AValue = P->ToValueType(V);
}

// Ignores values that are not numeric or that AcceptsEditValue refuses. The bounds are not applied
// here. Typed text is given up in favour of the new value.
void TcxCustomSpinEdit::SetSpinValue(const Variant& AValue) {
  if (!VarIsNumeric(AValue)) return;
  Variant V = AValue;
  if (!ActiveProperties()->AcceptsEditValue(V, Focused())) return;
  FInternalValue = V;
  FTyped = false;
  SetEditValueQuiet(V);
}

void TcxCustomSpinEdit::ValueToText(const Variant& AValue, String& AText) {
  Variant D;
  ActiveProperties()->PrepareDisplayValue(AValue, D, Focused());
  AText = VarToStr(D);
}

// Computes the value after one step without changing the editor; false means that no step is
// possible. The integer and floating branches follow the same rules but are kept apart, so that
// large Int64 values do not pass through a double.
bool TcxCustomSpinEdit::NewSpinValue(Integer AButton, Variant& AResult) {
  TcxCustomSpinEditProperties* P = ActiveProperties();
  Variant VV;
  GetValue(VV);
  Variant LoV, HiV;
  P->GetMinValueVariant(LoV);
  P->GetMaxValueVariant(HiV);
  const Integer Mode = P->GetBoundsMode();
  const bool Up = AButton == 1 || AButton == 3;
  const bool IsInt = P->ValueType() == vtInt;
  if (IsInt) {
    const Int64 V = VV.AsInt64(), Lo = LoV.AsInt64(), Hi = HiV.AsInt64();
    // 128 bits keep sums and differences of any two Int64 values from overflowing before the
    // result is brought back into the bounds.
    __int128 R;
    // A value already outside the bounds does not move by the increment. A step towards the range
    // lands on the nearer bound; a step away from it wraps in circular mode and is refused
    // otherwise.
    if (V < Lo) {
      if (Up) R = Lo;
      else if (Mode == 2) R = Hi;
      else return false;
    } else if (V > Hi) {
      if (!Up) R = Hi;
      else if (Mode == 2) R = Lo;
      else return false;
    } else {
      const __int128 D = RoundEven(double(GetIncrement(AButton)));
      // The room to each bound, as the type's extreme when it overflows.
      __int128 DLo = __int128(Lo) - V, DHi = __int128(Hi) - V;
      if (DLo < kIntMin) DLo = kIntMin;
      if (DHi > kIntMax) DHi = kIntMax;
      // DLo and DHi are the signed distances to the bounds. In 0..10 from 9 a step of 3 exceeds
      // DHi = 1: mode 0 refuses, mode 1 gives 10, and mode 2 gives 0 + 3 - 1 - 1 = 1, counting 10,
      // 0, 1. Downwards from 1 by 3 gives 10 - 3 + 1 + 1 = 9.
      if (DLo <= D && D <= DHi) R = V + D;
      else if (Mode == 0) return false;
      else if (Mode == 1) R = D >= DLo ? Hi : Lo;
      else R = D > DHi ? Lo + D - 1 - DHi : Hi + D + 1 - DLo;
      // The wrap goes round once. A step longer than the range, such as 30 from 9 in 0..10, would
      // give 28 and is cut to 10.
      if (R < Lo) R = Lo;
      if (R > Hi) R = Hi;
    }
    AResult = Variant(Int64(R));
    return true;
  }
  const double V = VV.AsDouble(), Lo = LoV.AsDouble(), Hi = HiV.AsDouble();
  double R;
  if (V < Lo) {
    if (Up) R = Lo;
    else if (Mode == 2) R = Hi;
    else return false;
  } else if (V > Hi) {
    if (!Up) R = Hi;
    else if (Mode == 2) R = Lo;
    else return false;
  } else {
    const double D = double(GetIncrement(AButton));
    double DLo = Lo - V, DHi = Hi - V;
    // The distance between two extreme doubles can overflow to infinity, so it is capped to the
    // working limit.
    if (DLo < -kFloatLimit) DLo = -kFloatLimit;
    if (DHi > kFloatLimit) DHi = kFloatLimit;
    if (DLo <= D && D <= DHi) R = V + D;
    else if (Mode == 0) return false;
    else if (Mode == 1) R = D >= DLo ? Hi : Lo;
    else R = D > DHi ? Lo + D - 1 - DHi : Hi + D + 1 - DLo;
    // The wrap formulas count whole steps around the range; a fractional
    // value can land outside it (9.5 + 1 in 0..10 gives -0.5): keep it in.
    if (R < Lo) R = Lo;
    if (R > Hi) R = Hi;
  }
  AResult = Variant(R);
  return true;
}

// Carries out one step and returns true only if the displayed text changed. Change events are held
// for its whole length and released on every path, including an exception from GetValue on invalid
// typed text.
bool TcxCustomSpinEdit::DoSpin(Integer AButton) {
  HoldChangeEvents(true);
  bool Result = false;
  try {
    Variant V;
    // Editing is requested only if the data binding is not in edit mode yet. If that is refused,
    // or the step is impossible, text and value stay as they were.
    if ((DataBinding()->IsEditing() || RequestEditing()) && NewSpinValue(AButton, V)) {
      const String Old = Text();
      String NewText;
      ValueToText(V, NewText);
      // Read before SetText so that the selection can be restored afterwards when
      // KeepsSelectionOnSpin asks for it.
      const Integer SS = SelStart(), SL = SelLength();
      SetEditChanged(true);
      SetText(NewText);
      // Must follow SetText: the text change can run InnerEditChange, which sets FTyped while
      // FTyping is on. Clearing FTyped afterwards makes the exact number count, not its formatted
      // text.
      FInternalValue = V;
      FTyped = false;
      Result = Old != NewText;
      if (Result) {
        SetEditChanged(true);
        if (ActiveProperties()->KeepsSelectionOnSpin()) {
          SetSelStart(SS);
          SetSelLength(SL);
        } else {
          // The caret position is counted in characters, not in UTF-8 bytes.
          SetSelStart(Integer(Utf8Length(NewText)));
        }
        if (ActiveProperties()->ImmediatePost() && CanPostValue() && ValidateInput()) {
          PostValue(false);
          UpdateDrawValue();
        }
      }
    }
  } catch (...) {
    HoldChangeEvents(false);
    throw;
  }
  HoldChangeEvents(false);
  return Result;
}

void TcxCustomSpinEdit::StopSpin() {
  // Remembered before the fields are cleared, so that calls with nothing to stop, such as an
  // ordinary key press, cause no repaint.
  const bool Was = FPressedSpinButton != 0 || FTimer;
  FPressedSpinButton = 0;
  delete FTimer;
  FTimer = nullptr;
  if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
  if (Was && HandleAllocated()) {
    UpdateStateFromCursor(false);
    Invalidate();
  }
}

void TcxCustomSpinEdit::DoTimer(TObject*) {
  if (!FTimer) return;
  // The first tick comes after the 400 ms set in DoButtonDown; from then on the step repeats every
  // 100 ms.
  FTimer->SetInterval(100);
  if (FPressedSpinButton > 0) DoSpin(FPressedSpinButton - 1);
}

void TcxCustomSpinEdit::DoButtonDown(Integer AButtonVisibleIndex) {
  TcxCustomMaskEdit::DoButtonDown(AButtonVisibleIndex);
  TcxCustomEditViewInfo* VI = GetViewInfo();
  // Refuses a second press while a button or spin key is still held. StopSpin clears the field
  // again.
  if (AButtonVisibleIndex < 0 || AButtonVisibleIndex >= VI->ButtonCount() || FPressedSpinButton != 0) return;
  // The position among the visible buttons is not the button's meaning; the step direction and
  // size depend on ButtonIndex.
  const Integer B = VI->ButtonsInfo[AButtonVisibleIndex]->ButtonIndex;
  FPressedSpinButton = B + 1;
  DoSpin(B);
  // A read-only editor shows the button pressed but gets no repeat timer. StopSpin on mouse up
  // releases it.
  if (ActiveProperties()->ReadOnly()) return;
  delete FTimer;
  FTimer = new TcxTimer(nullptr);
  FTimer->SetInterval(400);
  FTimer->SetOnTimer([this](TObject* S) { DoTimer(S); });
}

void TcxCustomSpinEdit::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TcxCustomMaskEdit::MouseUp(Button, Shift, X, Y);
  StopSpin();
}

void TcxCustomSpinEdit::DoFocusChanged() {
  StopSpin();
  TcxCustomMaskEdit::DoFocusChanged();
}

// Maps Up and Down to the small step and Page Up and Page Down to the large one. AButton is
// meaningful only when the result is true. With UseCtrlIncrement the plain keys keep their usual
// function and Ctrl is needed.
bool TcxCustomSpinEdit::IsSpinKey(Word Key, TShiftState Shift, Integer& AButton) {
  switch (Key) {
    case VK_UP: AButton = 1; break;
    case VK_DOWN: AButton = 0; break;
    case VK_PRIOR: AButton = 3; break;
    case VK_NEXT: AButton = 2; break;
    default: return false;
  }
  if (ActiveProperties()->UseCtrlIncrement() && !Shift.Contains(ssCtrl)) return false;
  return true;
}

void TcxCustomSpinEdit::DoEditKeyDown(Word& Key, TShiftState Shift) {
  // Cleared first, so that text written by a spin is not taken for typing.
  FTyping = false;
  Integer B;
  if (IsSpinKey(Key, Shift, B) && !HasPopupWindow()) {
    // If editing cannot begin, the method returns with the key unchanged and without calling the
    // inherited handler.
    if (!EditModified() && !DataBinding()->IsEditing() && !RequestEditing()) return;
    FPressedSpinButton = B + 1;
    // Lets the key-up end the spin even if Ctrl was released first, when IsSpinKey no longer
    // recognises the key. Keys need no timer, since each repeated key-down comes through here
    // again.
    FSpinKeyDown = true;
    if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
    DoSpin(B);
    Key = 0;
    return;
  }
  StopSpin();
  // A text change caused by Escape must not count as typed input.
  if (Key != VK_ESCAPE) FTyping = true;
  // Delete and Backspace would alter the text without passing the character filter, so they are
  // swallowed here. The after-key notification is still sent.
  if (!ActiveProperties()->CanEdit() && (Key == VK_DELETE || Key == VK_BACK)) {
    NotifyAfterKeyDown(Key, Shift);
    Key = 0;
    return;
  }
  TcxCustomMaskEdit::DoEditKeyDown(Key, Shift);
}

void TcxCustomSpinEdit::DoEditKeyUp(Word& Key, TShiftState Shift) {
  FTyping = false;
  Integer B;
  const bool Spin = IsSpinKey(Key, Shift, B);
  TcxCustomMaskEdit::DoEditKeyUp(Key, Shift);
  if (Spin || FSpinKeyDown) {
    FSpinKeyDown = false;
    StopSpin();
  }
}

void TcxCustomSpinEdit::DoEditKeyPress(char32_t& Key) {
  TcxCustomSpinEditProperties* P = ActiveProperties();
  const char DS = FormatSettings().DecimalSeparator;
  // Point and comma both become the current decimal separator, whichever of them the keyboard
  // produces.
  if (Key == U'.' || Key == U',') Key = char32_t(DS);
  // Backspace is checked along with the printable characters because it changes the text. Other
  // control characters go straight to the base class.
  const bool Printable = Key >= 32 || Key == 8;
  if (Printable) {
    bool Ok;
    // An editor without CanEdit rejects everything. One with an OnGetValue handler accepts every
    // character, as the handler may understand text that is not a number.
    if (!P->CanEdit())
      Ok = false;
    else if (P->OnGetValue)
      Ok = true;
    else
      Ok = Key < 32 || cxIsNumericInputChar(Key, P->ValueType() == vtFloat ? 2 : 0) || Key == U'e' || Key == U'E' ||
           P->AlwaysAcceptedChars().Contains(Key);
    if (!Ok) {
      Key = 0;
      if (P->BeepOnError()) MessageBeep(0);
      return;
    }
    FTyping = true;
  }
  TcxCustomMaskEdit::DoEditKeyPress(Key);
}

bool TcxCustomSpinEdit::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (!CanUseMouseWheel(Shift)) return TcxCustomMaskEdit::DoMouseWheel(Shift, WheelDelta, MousePos);
  // One message is one step, whatever the size of WheelDelta: 360 moves the value as far as 120
  // does. The message counts as handled even if the value could not change.
  DoSpin(WheelDelta > 0 ? 1 : 0);
  return true;
}

void TcxCustomSpinEdit::InnerEditChange(TObject* Sender) {
  // Once set, the mark survives later changes made by code, until a spin, SetSpinValue or
  // UpdateDrawValue replaces the value.
  FTyped = FTyped || FTyping;
  TcxCustomMaskEdit::InnerEditChange(Sender);
}

// No key press announces a paste, so FTyping is set around the inherited call to make
// InnerEditChange record the result as typed. CutToClipboard and DeleteSelection do the same. The
// CanEdit test applies to the focused editor only.
void TcxCustomSpinEdit::PasteFromClipboard() {
  if (Focused() && !ActiveProperties()->CanEdit()) return;
  FTyping = true;
  TcxCustomMaskEdit::PasteFromClipboard();
  FTyping = false;
}

void TcxCustomSpinEdit::CutToClipboard() {
  if (Focused() && !ActiveProperties()->CanEdit()) return;
  FTyping = true;
  TcxCustomMaskEdit::CutToClipboard();
  FTyping = false;
}

void TcxCustomSpinEdit::DeleteSelection() {
  if (Focused() && !ActiveProperties()->CanEdit()) return;
  FTyping = true;
  TcxCustomMaskEdit::DeleteSelection();
  FTyping = false;
}

void TcxCustomSpinEdit::DblClick() {
  // A double click on the text ends any spinning; on a button it is the
  // button's second press.
  if (GetViewInfo()->PressedButton < 0) StopSpin();
  TcxCustomMaskEdit::DblClick();
}

TcxContainerStyleValues TcxCustomSpinEdit::GetUnusedStyleValues() {
  // The spin buttons use the button style values.
  TcxContainerStyleValues V = TcxCustomMaskEdit::GetUnusedStyleValues();
  for (Integer I : {10, 11, 13}) V.Exclude(TcxContainerStyleValue(I));
  return V;
}

// Makes the internal value follow the edit value and drops pending typed text. An edit value that
// cannot be used becomes ZeroClamped.
void TcxCustomSpinEdit::UpdateDrawValue() {
  Variant V = EditValue();
  if (ActiveProperties()->AcceptsEditValue(V, Focused()))
    FInternalValue = V;
  else
    FInternalValue = ActiveProperties()->ZeroClamped();
  FTyped = false;
  TcxCustomMaskEdit::UpdateDrawValue();
}

// Moves the current value, typed text included, onto the nearer bound after the limits have
// changed. A value within the bounds is left untouched.
void TcxCustomSpinEdit::EnforceValueRange() {
  TcxCustomSpinEditProperties* P = ActiveProperties();
  Variant V, Lo, Hi;
  GetValue(V);
  P->GetMinValueVariant(Lo);
  P->GetMaxValueVariant(Hi);
  if (V.AsDouble() < Lo.AsDouble()) SetSpinValue(Lo);
  else if (V.AsDouble() > Hi.AsDouble()) SetSpinValue(Hi);
}

// ---------------------------------------------------------------------------
// Start-up

void cxSpinEditUnitStartup() {
  // The counter goes from 0 to -1 here and back in cxSpinEditUnitShutdown. Registration thus
  // happens once however many properties objects are created, and can happen again after a
  // shutdown.
  if (GSpinEditUnitCounter != 0) return;
  --GSpinEditUnitCounter;
  // Static, because its address is handed to the registry and has to stay valid after this
  // function returns.
  static TcxFilterSpinEditHelper Helper;
  cxRegisterFilterEditHelper(TcxFilterSpinEditHelper::StaticClass(), &Helper);
  cxEditPropertiesRegistry()->AddClass(TcxSpinEditProperties::StaticClass(), cxLoadResourceText(cxSEditSpinDescription));
  cxGetFilterEditsController()->AddClassPair(TcxSpinEditProperties::StaticClass(),
                                             TcxFilterSpinEditHelper::StaticClass());
}

void cxSpinEditUnitShutdown() {
  if (GSpinEditUnitCounter != -1) return;
  ++GSpinEditUnitCounter;
  if (cxFilterEditsControllerExists())
    cxGetFilterEditsController()->RemoveClassPair(TcxSpinEditProperties::StaticClass(),
                                                  TcxFilterSpinEditHelper::StaticClass());
}

// ---------------------------------------------------------------------------
// What form files store

TOVANI_PUBLISHED(TcxSpinEditButtons) {
  using B = TcxSpinEditButtons;
  Property("Position", &B::Position, &B::SetPosition).Default(sbpVert);
  Property("ShowFastButtons", &B::ShowFastButtons, &B::SetShowFastButtons).Default(false);
  Property("Visible", &B::Visible, &B::SetVisible).Default(true);
}

TOVANI_PUBLISHED(TcxSpinEditProperties) {
  using P = TcxSpinEditProperties;
  Property("CanEdit", &P::CanEdit, &P::SetCanEdit).Default(true);
  Property("ExceptionOnInvalidInput", &P::ExceptionOnInvalidInput, &P::SetExceptionOnInvalidInput).Default(false);
  // An increment of 0 is stored as the flag ZeroIncrement (see DefineProperties).
  Property("Increment", &P::Increment, &P::SetIncrement).Stored([](TObject* O) {
    const double V = static_cast<P*>(O)->Increment();
    return V != 1.0 && V != 0.0;
  });
  Property("LargeIncrement", &P::LargeIncrement, &P::SetLargeIncrement).Stored([](TObject* O) {
    const double V = static_cast<P*>(O)->LargeIncrement();
    return V != 10.0 && V != 0.0;
  });
  Property<double>(
      "MaxValue", [](P* p) { return p->MaxValue(); }, [](P* p, double v) { p->SetMaxValue(v); })
      .Stored([](TObject* O) { return static_cast<P*>(O)->MaxValue() != 0.0; });
  Property<double>(
      "MinValue", [](P* p) { return p->MinValue(); }, [](P* p, double v) { p->SetMinValue(v); })
      .Stored([](TObject* O) { return static_cast<P*>(O)->MinValue() != 0.0; });
  Property<TcxSpinEditButtons*>(
      "SpinButtons", [](P* p) { return p->SpinButtons(); }, [](P* p, TcxSpinEditButtons* v) { p->SetSpinButtons(v); });
  Property("UseCtrlIncrement", &P::UseCtrlIncrement, &P::SetUseCtrlIncrement).Default(false);
  // Stored only when set explicitly, so that a type derived from the provider is not fixed by
  // saving the form.
  Property<TcxSpinEditValueType>(
      "ValueType", [](P* p) { return p->ValueType(); }, [](P* p, TcxSpinEditValueType v) { p->SetValueType(v); })
      .Stored([](TObject* O) { return static_cast<P*>(O)->AssignedValues()->ValueType(); });
}

TOVANI_PUBLISHED(TcxSpinEdit) {
  Property("BeepOnEnter", &TcxCustomTextEdit::BeepOnEnter, &TcxCustomTextEdit::SetBeepOnEnter).Default(true);
  Property("Properties", &TcxSpinEdit::Properties, &TcxSpinEdit::SetProperties);
  Property<Variant>(
      "Value", [](TcxSpinEdit* e) { return e->Value(); }, [](TcxSpinEdit* e, Variant v) { e->SetValue(v); })
      .Stored([](TObject* O) {
        // Null and zero are left out, which matches the 0 that the constructor gives a new editor.
        const Variant V = static_cast<TcxSpinEdit*>(O)->Value();
        return VarIsNumeric(V) && V.AsDouble() != 0.0;
      });
}
