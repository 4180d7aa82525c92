// The pocket calculator control.
#include "cxCalc.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "Clipbrd.h"
#include "FormatSettings.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "cxClasses.h"
#include "cxControls.h"
#include "cxFilterControlUtils.h"
#include "cxTextChars.h"

// Implements a pocket calculator control and a numeric editor that drops it down. Key presses by
// mouse or keyboard end in DoKeyAction, which works on the display text, a pending operator with
// its left operand, a memory value and the state in FStatus. Numbers are read back from the
// display text; the popup variant has no text of its own and shows and changes that of its editor.
// The editor's properties convert between text and value, while the editor filters typed
// characters and sizes the calculator before it drops down. Creating the first properties object
// registers the editor and its filter-row helper.
TOVANI_IMPLEMENT_CLASS(TcxCustomCalculator, TcxControl)
TOVANI_IMPLEMENT_CLASS(TcxCalculator, TcxCustomCalculator)

namespace {
const TcxResourceString cxSCalcError{"Error"};

struct TKeyDef {
  const char* Caption;
  TColor Color;
};
const TKeyDef kKeyDefs[cxckNone] = {
    {"Back", clMaroon}, {"CE", clMaroon}, {"C", clMaroon},  {"MC", clRed},   {"MR", clRed},    {"MS", clRed},
    {"M+", clRed},      {"0", clBlue},    {"1", clBlue},    {"2", clBlue},   {"3", clBlue},    {"4", clBlue},
    {"5", clBlue},      {"6", clBlue},    {"7", clBlue},    {"8", clBlue},   {"9", clBlue},    {"+/-", clBlue},
    {".", clBlue},      {"/", clRed},     {"*", clRed},     {"-", clRed},    {"+", clRed},     {"sqrt", clNavy},
    {"%", clNavy},      {"1/x", clNavy},  {"=", clRed},
};

// MulDiv rounds to the nearest integer where plain division would cut off: RoundDiv(26, 3, 22) is
// 78 / 22 = 3.55 and gives 4, not 3.
Integer RoundDiv(Integer A, Integer Num, Integer Den) { return MulDiv(A, Num, Den); }

// A text that reads as a number a double can hold.
bool ReadNumber(const String& AText, Extended& Value) {
  // Thousand separators are dropped and a blank text counts as 0, so an empty display is no error.
  // On failure Value keeps what the caller put there.
  String S = Trim(AText);
  const char TS = FormatSettings().ThousandSeparator;
  S.erase(std::remove(S.begin(), S.end(), TS), S.end());
  if (S.empty()) S = "0";
  Extended V;
  if (!TryStrToFloat(S, V) || !std::isfinite(V)) return false;
  Value = V;
  return true;
}
}  // namespace

// ShowError displays this text and the editor's HandlePopupClosed compares against it, so both
// have to take it from here.
String cxCalcErrorText() { return cxLoadResourceText(cxSCalcError); }

TcxCustomCalculator::TcxCustomCalculator(TComponent* AOwner) : TcxControl(AOwner) {
  SetControlStyle(ControlStyle() + csCaptureMouse + csOpaque);
  SetColor(clBtnFace);
  SetParentColor(false);
  SetTabStop(true);
  SetWantedKeys(TcxWantedKeys::FromMask(15));
  for (Integer I = 0; I < cxckNone; ++I) {
    FKeys[I].Index = TcxCalcKey(I);
    FKeys[I].Caption = kKeyDefs[I].Caption;
    FKeys[I].Color = kKeyDefs[I].Color;
  }
  SetWidth(FCalcWidth);
  SetHeight(FCalcHeight);
  // The memory starts at 0, so this also disables the MC and MR keys.
  Reset();
  LayOutKeys();
}

void TcxCustomCalculator::SetAutoFontSize(bool Value) {
  if (FAutoFontSize == Value) return;
  FAutoFontSize = Value;
  if (HandleAllocated()) FitToSize(Width(), Height());
}

// The focus rectangle is drawn inside the "=" key, so repainting that key is enough.
void TcxCustomCalculator::SetShowFocusRect(bool Value) {
  if (FShowFocusRect == Value) return;
  FShowFocusRect = Value;
  InvalidateKey(cxckEqual);
}

TcxLookAndFeelPainterClass TcxCustomCalculator::GetPainterClass() { return cxStandardPainter(); }

void TcxCustomCalculator::RequestClose(TObject* Sender, Integer AReason) {
  if (OnHidePopup) OnHidePopup(Sender, AReason);
}

void TcxCustomCalculator::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  Params.Style |= WS_TABSTOP | WS_CLIPCHILDREN;
  // Without CS_DBLCLKS Windows sends the second of two quick clicks as an ordinary button-down
  // message, so fast clicking on a digit enters it each time.
  Params.WindowClass.style &= ~CS_DBLCLKS;
  if (FIsPopup) Params.Style &= ~WS_BORDER;
}

// --- Values --------------------------------------------------------------------

Extended TcxCustomCalculator::GetValue() {
  if (FStatus == 2) return 0;
  Extended V = 0;
  if (!ReadNumber(DisplayText(), V)) {
    // What the display shows is no number (typed or set by the host): the
    // calculator goes into its error state instead of failing its caller.
    ShowError();
    return 0;
  }
  return V;
}

// OnDisplayChange fires only when the text differs from the one shown, so writing the same result
// twice notifies once.
void TcxCustomCalculator::ShowText(const String& AText) {
  if (DisplayText() == AText) return;
  SetDisplayText(AText);
  cxCallNotifyEvent(this, OnDisplayChange);
}

// Rounds to MaxDigits significant digits and leaves FStatus alone; the caller decides whether the
// number counts as an entry or as a result.
void TcxCustomCalculator::SetValue(Extended Value) {
  ShowText(FloatToStrF(Value, ffGeneral, MaxDigits(), 0));
}

// The state is set before the text, so a handler of OnDisplayChange that asks for the value gets 0
// instead of running into the unreadable error text.
void TcxCustomCalculator::ShowError() {
  FStatus = 2;
  ShowText(cxCalcErrorText());
  if (FBeepOnError) MessageBeep(0);
}

// FStatus is 0 when the display holds a finished result, 1 while an operand is being entered and 2
// after an error. Only the change from 0 to 1 clears the display; during an entry the call does
// nothing, so digits are added to what is there.
void TcxCustomCalculator::StartNumber() {
  if (FStatus != 0) return;
  FStatus = 1;
  ShowText("0");
}

// A memory of 0 counts as empty: MC and MR are disabled then. It has to be called after each
// change of FMemory.
void TcxCustomCalculator::RefreshMemoryKeys() {
  const bool Disabled = FMemory == 0;
  for (TcxCalcKey K : {cxckMC, cxckMR}) {
    FKeys[K].Disabled = Disabled;
    InvalidateKey(K);
  }
}

// Clears the operator, the state and the memory but leaves the display text as it is.
void TcxCustomCalculator::Reset() {
  FOperator = cxckEqual;
  FStatus = 0;
  FMemory = 0;
  RefreshMemoryKeys();
}

// Carries out one calculator key. Operators work from left to right without precedence: in 2 + 3 *
// 4 = the "*" first computes 5 and makes it the left operand, then "=" gives 20. OnButtonClick is
// told of the key before anything else happens, even when the error state then refuses it.
void TcxCustomCalculator::DoKeyAction(TcxCalcKey AKey) {
  if (OnButtonClick) OnButtonClick(this, AKey);
  if (AKey < 0 || AKey >= cxckNone) return;
  // In the error state other keys just show the error again, with its beep; C and CE lead out of
  // it.
  if (FStatus == 2 && AKey != cxckCE && AKey != cxckC) {
    ShowError();
    return;
  }
  const char DS = FormatSettings().DecimalSeparator;
  switch (AKey) {
    case cxckDecimal: {
      // After a result this sets the display to "0", so a separator pressed first gives "0." with
      // the locale's separator.
      StartNumber();
      const String S = DisplayText();
      if (S.find(DS) == String::npos) ShowText(S + DS);
      break;
    }
    case cxck0: case cxck1: case cxck2: case cxck3: case cxck4:
    case cxck5: case cxck6: case cxck7: case cxck8: case cxck9: {
      StartNumber();
      String S = DisplayText();
      // A lone zero is replaced, not extended: "0" and 7 give "7", while "0." and 5 give "0.5".
      if (S == "0") S.clear();
      // The limit counts characters, and a minus sign gets an extra place. With MaxDigits 15 a
      // negative number may take 16 characters; the decimal separator uses up one of the places.
      const Integer Limit = MaxDigits() + (S.find('-') != String::npos ? 1 : 0);
      if (Integer(S.size()) < Limit) {
        ShowText(S + char('0' + (AKey - cxck0)));
      } else {
        if (S.empty()) ShowText("0");
        if (FBeepOnError) MessageBeep(0);
      }
      break;
    }
    case cxckBack: {
      // On a finished result this puts "0" on the display, so Backspace wipes a result as a whole
      // and shortens only a number being entered.
      StartNumber();
      String S = DisplayText();
      // A minus sign is not left standing alone: "-5" becomes "0", not "-".
      if (S.size() <= 1 || (S.size() == 2 && S[0] == '-')) ShowText("0");
      else {
        // Remove the last whole character.
        size_t N = S.size() - 1;
        while (N > 0 && (static_cast<unsigned char>(S[N]) & 0xC0) == 0x80) --N;
        // The display text is UTF-8, and the loop above has stepped back over continuation bytes
        // so that the cut does not split a character.
        ShowText(S.substr(0, N));
      }
      break;
    }
    case cxckSign: {
      // GetValue may itself go into the error state; the test after it keeps the error text from
      // being overwritten with a zero.
      const Extended V = GetValue();
      if (FStatus != 2) SetValue(-V);
      break;
    }
    case cxckSqrt:
    case cxckRev: {
      // With an operator pending the result is to serve as its right operand, so FStatus becomes 1
      // and the next "=" uses it: 9 + 16 sqrt = gives 9 + 4 = 13. Without one the result is
      // finished and the next digit starts a new number.
      const bool Pending = FOperator == cxckDiv || FOperator == cxckMul || FOperator == cxckSub || FOperator == cxckAdd;
      const Extended V = GetValue();
      if (FStatus == 2) break;
      FStatus = Pending ? 1 : 0;
      if (AKey == cxckSqrt) {
        if (V < 0) ShowError();
        else SetValue(std::sqrt(V));
      } else {
        if (V == 0) ShowError();
        else SetValue(1 / V);
      }
      break;
    }
    case cxckDiv: case cxckMul: case cxckSub: case cxckAdd: case cxckPercent: case cxckEqual: {
      // The pending operation runs only when a right operand was entered. Pressing "+" and then
      // "*" therefore just replaces the operator, and a second "=" computes nothing.
      if (FStatus == 1) {
        // Cleared before GetValue, which sets it to 2 if the display is unreadable.
        FStatus = 0;
        Extended V = GetValue();
        if (FStatus == 2) break;
        // The percentage depends on the pending operator: 200 * 10 % turns 10 into 0.1 and gives
        // 20, while 200 + 10 % takes 10 percent of the left operand, 20, and gives 220.
        if (AKey == cxckPercent) {
          if (FOperator == cxckDiv || FOperator == cxckMul) V = V / 100;
          else if (FOperator == cxckSub || FOperator == cxckAdd) V = FOperand * V / 100;
        }
        switch (FOperator) {
          case cxckDiv:
            if (V == 0) {
              ShowError();
              return;
            }
            SetValue(FOperand / V);
            break;
          case cxckMul: SetValue(FOperand * V); break;
          case cxckSub: SetValue(FOperand - V); break;
          case cxckAdd: SetValue(FOperand + V); break;
          // Covers "=" and "%" as the previous operator: there is no left operand to combine, so
          // the entered number stays.
          default: break;
        }
      }
      FOperator = AKey;
      // The left operand is read back from the display, so later steps use the rounded number
      // shown: with MaxDigits 4, 1 / 3 goes on as 0.3333. A result that does not read as a finite
      // number turns into the error state here, before OnResult is fired.
      FOperand = GetValue();
      if (FStatus == 2) break;
      if ((AKey == cxckPercent || AKey == cxckEqual)) cxCallNotifyEvent(this, OnResult);
      break;
    }
    case cxckCE:
    case cxckC:
      // The pending operator goes with the display, but the memory is kept.
      FStatus = 0;
      ShowText("0");
      FOperator = cxckEqual;
      break;
    case cxckMS:
    case cxckMPlus: {
      const Extended V = GetValue();
      if (FStatus == 2) break;
      // The stored number now counts as finished, so the next digit starts a new one.
      FStatus = 0;
      FMemory = AKey == cxckMS ? V : FMemory + V;
      RefreshMemoryKeys();
      break;
    }
    case cxckMR:
      // Setting 0 first makes StartNumber begin a new entry even in the middle of another, and
      // leaves FStatus at 1. The recalled number thus counts as an entered operand for the next
      // operator.
      FStatus = 0;
      StartNumber();
      SetValue(FMemory);
      break;
    case cxckMC:
      FMemory = 0;
      RefreshMemoryKeys();
      break;
    default: break;
  }
}

// --- Clipboard ---------------------------------------------------------------------

void TcxCustomCalculator::CopyToClipboard() { Clipboard()->SetAsText(DisplayText()); }

void TcxCustomCalculator::PasteFromClipboard() {
  if (!Clipboard()->HasFormat(CF_UNICODETEXT) && !Clipboard()->HasFormat(CF_TEXT)) return;
  String S = Clipboard()->AsText();
  const String Cur = FormatSettings().CurrencyString;
  // The test is needed because searching for an empty string succeeds at position 0 every time,
  // and the loop would not end.
  if (!Cur.empty())
    for (size_t P; (P = S.find(Cur)) != String::npos;) S.erase(P, Cur.size());
  Extended V = 0;
  // A clipboard text that is no number is pasted as 0 instead of raising the error state.
  if (!ReadNumber(S, V)) V = 0;
  if (FStatus == 2) FStatus = 0;
  SetValue(V);
  // The pasted number counts as an entered operand, so a pending operator is applied to it by the
  // next "=".
  FStatus = 1;
}

// --- Layout ---------------------------------------------------------------------------

void TcxCustomCalculator::FitToSize(Integer AWidth, Integer AHeight) {
  Integer H = 22;
  if (FAutoFontSize) {
    // The width is turned into an equivalent height and the smaller of the two is the budget for
    // five key rows and six gaps. For 300 by 150 the budget is min(150, 198) = 150; H = 25 needs
    // 143, 26 needs 154 and 27 needs 159, so the loop stops at 26, the closest. It starts at 22
    // and does not go below.
    const Integer Budget = std::min(AHeight, AWidth * 131 / 198);
    auto Total = [](Integer K) { return 5 * K + 6 * RoundDiv(K, 3, 22); };
    while (std::abs(Total(H + 1) - Budget) < std::abs(Total(H) - Budget)) ++H;
  } else if (HandleAllocated() || Parent()) {
    // Without automatic sizing the font decides and the size passed in is ignored: a key is twice
    // as high as a text line. Measuring needs a canvas, so with neither a handle nor a parent the
    // height stays 22.
    cxCanvas()->SetFont(Font());
    H = std::max(1, 2 * cxCanvas()->TextHeight("Wg"));
  }
  FKeyHeight = H;
  FKeyWidth = RoundDiv(H, 28, 22);
  FXOffset = FYOffset = RoundDiv(H, 3, 22);
  FLargeKeyWidth = RoundDiv(FKeyWidth, 17, 10);
  FFontSize = RoundDiv(H, 8, 22);
  FCalcHeight = 5 * H + 6 * FYOffset;
  // Six keys across, eight gaps and 4 pixels more, matching the positions in LayOutKeys. With W =
  // 28 and X = 3 this is 196: the "=" key ends at 193 and one gap follows. Change both places
  // together.
  FCalcWidth = 6 * FKeyWidth + 8 * FXOffset + 4;
  LayOutKeys();
}

void TcxCustomCalculator::LayOutKeys() {
  const Integer W = FKeyWidth, H = FKeyHeight, L = FLargeKeyWidth, X = FXOffset, Y = FYOffset;
  auto RowTop = [&](Integer R) { return Y + R * (H + Y); };
  // Relies on MC, MR, MS and M+ following each other in TcxCalcKey. They fill the left column in
  // rows 1 to 4, below the row of Back, CE and C.
  for (Integer R = 1; R <= 4; ++R) FKeys[cxckMC + R - 1].Bounds = TRect(X, RowTop(R), X + W, RowTop(R) + H);
  // Leaves a wider gap behind the memory column: with W = 28 and X = 3 that column ends at 31 and
  // the digits begin at 41.
  const Integer X0 = W + 3 * X + 4;
  auto Place = [&](TcxCalcKey K, Integer C, Integer R) {
    const Integer Left = X0 + C * (W + X);
    FKeys[K].Bounds = TRect(Left, RowTop(R), Left + W, RowTop(R) + H);
  };
  Place(cxck7, 0, 1), Place(cxck8, 1, 1), Place(cxck9, 2, 1), Place(cxckDiv, 3, 1), Place(cxckSqrt, 4, 1);
  Place(cxck4, 0, 2), Place(cxck5, 1, 2), Place(cxck6, 2, 2), Place(cxckMul, 3, 2), Place(cxckPercent, 4, 2);
  Place(cxck1, 0, 3), Place(cxck2, 1, 3), Place(cxck3, 2, 3), Place(cxckSub, 3, 3), Place(cxckRev, 4, 3);
  Place(cxck0, 0, 4), Place(cxckSign, 1, 4), Place(cxckDecimal, 2, 4), Place(cxckAdd, 3, 4), Place(cxckEqual, 4, 4);
  // The three wide keys are placed from the right edge of "=" leftwards, so the "=" key must have
  // its bounds by now. With L = 48 and a right edge of 193, C spans 145 to 193, CE 94 to 142 and
  // Back 43 to 91.
  const Integer Right = FKeys[cxckEqual].Bounds.Right;
  FKeys[cxckC].Bounds = TRect(Right - L, Y, Right, Y + H);
  FKeys[cxckCE].Bounds = TRect(Right - L - Y - L, Y, Right - L - Y, Y + H);
  FKeys[cxckBack].Bounds = TRect(Right - 2 * (L + Y) - L, Y, Right - 2 * (L + Y), Y + H);
  // Overrides the "." of the key table with the locale's separator.
  FKeys[cxckDecimal].Caption = String(1, FormatSettings().DecimalSeparator);
  Invalidate();
}

// The size asked for only chooses the key size; the answer is the exact size of the key grid plus
// the window's borders.
bool TcxCustomCalculator::CanResize(Integer& NewWidth, Integer& NewHeight) {
  FitToSize(NewWidth, NewHeight);
  const Integer BW = Width() - ClientWidth(), BH = Height() - ClientHeight();
  NewWidth = FCalcWidth + std::max(0, BW);
  NewHeight = FCalcHeight + std::max(0, BH);
  return inherited::CanResize(NewWidth, NewHeight);
}

// --- Painting -----------------------------------------------------------------------

void TcxCustomCalculator::InvalidateKey(TcxCalcKey AKey) {
  // Accepts cxckNone and does nothing then, so the hot-tracking code can pass FActiveKey without a
  // test.
  if (AKey >= 0 && AKey < cxckNone) InvalidateRect(FKeys[AKey].Bounds, false);
}

void TcxCustomCalculator::Paint() {
  TcxCanvas* C = cxCanvas();
  TcxLookAndFeelPainterClass P = GetPainterClass();
  P->PaintPopupContent(C, ClientRect());
  std::unique_ptr<TFont> KeyFont = std::make_unique<TFont>();
  KeyFont->Assign(Font());
  if (FAutoFontSize) {
    KeyFont->SetSize(FFontSize);
    TFontStyles S = KeyFont->Style();
    // The font size is 8/22 of the key height, so captions turn bold from a key height of 27,
    // where 9.8 rounds to 10.
    if (FFontSize >= 10) S.Include(fsBold);
    KeyFont->SetStyle(S);
  }
  const bool HasFocus = Focused();
  for (const TcxCalcKeyInfo& K : FKeys) {
    TcxButtonState State = cxbsNormal;
    // The order sets the priority: disabled before pressed, pressed before hot, and the focus look
    // of "=" last. A key held down with the mouse dragged off it is not drawn hot, although it may
    // still be FActiveKey.
    if (K.Disabled || !Enabled()) State = cxbsDisabled;
    else if (K.Pressed) State = cxbsPressed;
    else if (K.Index == FActiveKey && K.Index != FDownKey) State = cxbsHot;
    else if (K.Index == cxckEqual && HasFocus) State = cxbsDefault;
    // The painter gets no caption; the text is drawn below in the key's own colour and shifted
    // with a pressed key.
    P->PaintButton(C, K.Bounds, "", State);
    TRect TR = K.Bounds;
    if (State == cxbsPressed) {
      const Integer Shift = P->GetButtonTextShift();
      TR.Left += Shift, TR.Right += Shift, TR.Top += Shift, TR.Bottom += Shift;
    }
    C->SetFont(KeyFont.get());
    C->Font()->SetColor(K.Color);
    C->Brush()->SetStyle(bsClear);
    C->PaintText(K.Caption, TR, 0x264, State != cxbsDisabled);
    C->Brush()->SetStyle(bsSolid);
  }
  if (FShowFocusRect && HasFocus) {
    TRect R = FKeys[cxckEqual].Bounds;
    R.Left += 3, R.Top += 3, R.Right -= 3, R.Bottom -= 3;
    C->DrawFocusRect(R);
  }
}

// --- Keys and mouse --------------------------------------------------------------

void TcxCustomCalculator::PressKey(TcxCalcKey AKey) {
  if (AKey == FPressedKey) return;
  ReleaseKey();
  FPressedKey = AKey;
  FKeys[AKey].Pressed = true;
  InvalidateKey(AKey);
  DoKeyAction(AKey);
}

void TcxCustomCalculator::ReleaseKey() {
  if (FPressedKey == cxckNone) return;
  FKeys[FPressedKey].Pressed = false;
  InvalidateKey(FPressedKey);
  FPressedKey = cxckNone;
}

void TcxCustomCalculator::KeyDown(Word& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  const bool Ctrl = Shift.Contains(ssCtrl);
  TcxCalcKey K = cxckNone;
  switch (Key) {
    case VK_RETURN: K = cxckEqual; break;
    case VK_ESCAPE: K = cxckC; break;
    case VK_DELETE: K = cxckCE; break;
    // Ctrl+C is left alone here because it arrives in KeyPress as character 3 and copies.
    case 'C': if (!Ctrl) K = cxckC; break;
    case 'L': if (Ctrl) K = cxckMC; break;
    case 'R': K = Ctrl ? cxckMR : cxckRev; break;
    case 'M': if (Ctrl) K = cxckMS; break;
    case 'P': if (Ctrl) K = cxckMPlus; break;
    case VK_F9: K = cxckSign; break;
    default: break;
  }
  if (K != cxckNone && !FKeys[K].Disabled) PressKey(K);
}

void TcxCustomCalculator::KeyUp(Word& Key, TShiftState Shift) {
  inherited::KeyUp(Key, Shift);
  ReleaseKey();
}

void TcxCustomCalculator::KeyPress(char32_t& Key) {
  inherited::KeyPress(Key);
  if (Key == 3) {  // Ctrl+C
    CopyToClipboard();
    return;
  }
  if (Key == 22) {  // Ctrl+V
    PasteFromClipboard();
    return;
  }
  TcxCalcKey K = cxckNone;
  switch (Key) {
    case 8: K = cxckBack; break;
    case U'%': K = cxckPercent; break;
    case U'*': K = cxckMul; break;
    case U'+': K = cxckAdd; break;
    // Both characters give the decimal key, whatever the locale; DoKeyAction then inserts the
    // locale's own separator.
    case U',': case U'.': K = cxckDecimal; break;
    case U'-': K = cxckSub; break;
    case U'/': K = cxckDiv; break;
    case U'=': K = cxckEqual; break;
    case U'@': K = cxckSqrt; break;
    default:
      // Relies on cxck0 to cxck9 being consecutive.
      if (Key >= U'0' && Key <= U'9') K = TcxCalcKey(cxck0 + (Key - U'0'));
      break;
  }
  if (K == cxckNone) return;
  // Backspace acts on every repeat; the other keys once per press.
  if (K == cxckBack) {
    DoKeyAction(K);
    return;
  }
  if (K == FPressedKey) return;
  PressKey(K);
  ReleaseKey();
}

TcxCalcKey TcxCustomCalculator::KeyAt(TPoint P) const {
  // The right and bottom edges do not belong to a key, and a point in a gap between keys gives
  // cxckNone.
  for (const TcxCalcKeyInfo& K : FKeys)
    if (P.X >= K.Bounds.Left && P.X < K.Bounds.Right && P.Y >= K.Bounds.Top && P.Y < K.Bounds.Bottom) return K.Index;
  return cxckNone;
}

void TcxCustomCalculator::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // A popup calculator does not take the focus on a click, so it stays where it was.
  if (!FIsPopup && CanFocus() && !Focused()) SetFocus();
  inherited::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  const TcxCalcKey K = KeyAt(TPoint(X, Y));
  if (K == cxckNone || FKeys[K].Disabled) return;
  FTracking = true;
  FDownKey = K;
  FKeys[K].Pressed = true;
  InvalidateKey(K);
  // With the capture the button's release arrives even outside the control, and MouseUp can end
  // the tracking.
  SetMouseCapture(true);
}

void TcxCustomCalculator::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseMove(Shift, X, Y);
  const TcxCalcKey K = KeyAt(TPoint(X, Y));
  // While a key is held the mouse only shows it pressed or released, depending on whether it is
  // over that key; hot tracking waits, so FActiveKey does not change.
  if (FTracking) {
    const bool Over = K == FDownKey;
    if (FKeys[FDownKey].Pressed != Over) {
      FKeys[FDownKey].Pressed = Over;
      InvalidateKey(FDownKey);
    }
    return;
  }
  if (!GetPainterClass()->HasHotTrackButtons() || !Enabled() || DragAndDropState() != dasNone) return;
  if (K == FActiveKey) return;
  InvalidateKey(FActiveKey);
  FActiveKey = K;
  InvalidateKey(FActiveKey);
}

void TcxCustomCalculator::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  if (!FTracking || Button != mbLeft) return;
  FTracking = false;
  SetMouseCapture(false);
  const TcxCalcKey K = FDownKey;
  // Tracking is wound up completely before DoKeyAction runs, because its events call host code.
  // Releasing the button away from the key cancels the press.
  FDownKey = cxckNone;
  FKeys[K].Pressed = false;
  InvalidateKey(K);
  if (KeyAt(TPoint(X, Y)) == K) DoKeyAction(K);
}

void TcxCustomCalculator::DoMouseLeave(TControl* AControl) {
  inherited::DoMouseLeave(AControl);
  if (FActiveKey == cxckNone) return;
  InvalidateKey(FActiveKey);
  FActiveKey = cxckNone;
}

void TcxCustomCalculator::DoFocusChanged() {
  inherited::DoFocusChanged();
  InvalidateKey(cxckEqual);
}

void TcxCustomCalculator::Dispatch(TMessage& Message) {
  inherited::Dispatch(Message);
  if (Message.Msg == CM_FONTCHANGED && !ComponentState().Contains(csLoading)) {
    SetParentFont(false);
    // With automatic sizing the font size comes from the key size, so a new font needs no new
    // layout there.
    if (!FAutoFontSize) FitToSize(Width(), Height());
  } else if (Message.Msg == CM_ENABLEDCHANGED) {
    Invalidate();
  }
}

// ---------------------------------------------------------------------------
// Calculator editor

TOVANI_IMPLEMENT_CLASS(TcxPopupCalculator, TcxCustomCalculator)
TOVANI_IMPLEMENT_CLASS(TcxCustomCalcEditProperties, TcxCustomPopupEditProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCalcEditProperties, TcxCustomCalcEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxCustomCalcEdit, TcxCustomPopupEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCalcEdit, TcxCustomCalcEdit)

namespace {
const TcxResourceString cxSEditCalcDescription{"CalcEdit|Represents an edit control with a dropdown calculator window"};
bool IsSoftNullValue(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V); }
}  // namespace

TcxPopupCalculator::TcxPopupCalculator(TComponent* AOwner) : TcxCustomCalculator(AOwner) { FIsPopup = true; }

// The editor's text is the display, so what the user typed before opening the popup is the
// calculator's first operand.
void TcxPopupCalculator::GetDisplayText(String& AText) { AText = FEdit ? FEdit->Text() : String(); }

void TcxPopupCalculator::SetDisplayText(const String& AText) {
  if (FEdit) FEdit->SetCalculatorText(AText);
}

void TcxPopupCalculator::KeyDown(Word& Key, TShiftState Shift) {
  // The base class acts first: Return has computed its result into the editor before the popup is
  // asked to close.
  TcxCustomCalculator::KeyDown(Key, Shift);
  const bool Alt = Shift.Contains(ssAlt);
  switch (Key) {
    case VK_RETURN: RequestClose(this, 4); break;
    case VK_ESCAPE: RequestClose(this, 3); break;
    case VK_UP:
    case VK_DOWN:
      if (Alt) RequestClose(this, 2);
      break;
    case VK_F4:
      if (!Alt) RequestClose(this, 2);
      break;
    case VK_INSERT:
      if (Shift.Contains(ssShift)) PasteFromClipboard();
      else if (Shift.Contains(ssCtrl)) CopyToClipboard();
      break;
    default: break;
  }
}

void TcxPopupCalculator::KeyPress(char32_t& Key) {
  // Noted beforehand, since Key is passed by reference to the base class.
  const bool Equal = Key == U'=';
  TcxCustomCalculator::KeyPress(Key);
  if (Equal && FEdit && FEdit->ActiveProperties()->QuickClose()) RequestClose(this, 4);
}

namespace {
// Filter rows edit calculator columns with a calculator editor that closes
// on "=".
class TcxFilterCalcEditHelper : public TcxFilterDropDownEditHelper {
  TOVANI_CLASS(TcxFilterCalcEditHelper, TcxFilterDropDownEditHelper)
 public:
  TClass GetFilterEditorClass() const override { return TcxCalcEdit::StaticClass(); }
  TcxFilterEditOperators GetAllowedOperators(TcxCustomEditProperties*, TcxValueTypeClass, bool AExtended) const override {
    return cxOrderedValueFilterOperators(AExtended);
  }
  void InitFilterProperties(TcxCustomEditProperties* AProperties, TcxCustomEditProperties* ASource,
                            bool AKeepButtons) const override {
    TcxFilterDropDownEditHelper::InitFilterProperties(AProperties, ASource, AKeepButtons);
    // Set after the inherited step, so "=" closes the calculator in a filter row whatever ASource
    // says.
    if (auto* P = dynamic_cast<TcxCustomCalcEditProperties*>(AProperties)) P->SetQuickClose(true);
  }
};

struct TCalcEditUnitRegistration {
  // The registry gets a pointer to this member, so the helper lives as long as the registration
  // object.
  TcxFilterCalcEditHelper Helper;
  TCalcEditUnitRegistration() {
    cxEditPropertiesRegistry()->AddClass(TcxCalcEditProperties::StaticClass(), cxLoadResourceText(cxSEditCalcDescription));
    cxRegisterFilterEditHelper(TcxFilterCalcEditHelper::StaticClass(), &Helper);
    cxGetFilterEditsController()->AddClassPair(TcxCalcEditProperties::StaticClass(),
                                               TcxFilterCalcEditHelper::StaticClass());
  }
  ~TCalcEditUnitRegistration() {
    if (cxFilterEditsControllerExists())
      cxGetFilterEditsController()->RemoveClassPair(TcxCalcEditProperties::StaticClass(),
                                                    TcxFilterCalcEditHelper::StaticClass());
  }
};

// A typed text the editor can hold: a number (thousand separators aside)
// of 0 or a magnitude a double keeps.
bool IsCalcNumberText(const String& AText) {
  // Unlike ReadNumber, a blank text is refused here. The range test also turns away infinity and
  // NaN, since comparisons with NaN are false.
  String S = Trim(AText);
  const char TS = FormatSettings().ThousandSeparator;
  S.erase(std::remove(S.begin(), S.end(), TS), S.end());
  Extended V;
  if (S.empty() || !TryStrToFloat(S, V)) return false;
  const Extended A = std::fabs(V);
  return A == 0 || (A >= 5e-324 && A <= 1.7e308);
}
}  // namespace
TOVANI_IMPLEMENT_CLASS(TcxFilterCalcEditHelper, TcxFilterDropDownEditHelper)

TcxCustomCalcEditProperties::TcxCustomCalcEditProperties(TPersistent* AOwner) : TcxCustomPopupEditProperties(AOwner) {
  // A function-local static, so the registration runs once, when the first properties object is
  // made.
  static TCalcEditUnitRegistration Registration;
  SetPopupSizeable(false);
  SetImmediateDropDown(false);
}

void TcxCustomCalcEditProperties::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TcxCustomCalcEditProperties*>(Source);
  if (!S) return TcxCustomPopupEditProperties::Assign(Source);
  BeginUpdate();
  TcxCustomPopupEditProperties::Assign(Source);
  FBeepOnError = S->FBeepOnError;
  FPrecision = S->FPrecision;
  FPrecisionAssigned = S->FPrecisionAssigned;
  FQuickClose = S->FQuickClose;
  FScientificFormat = S->FScientificFormat;
  FUseThousandSeparator = S->FUseThousandSeparator;
  Changed();
  EndUpdate();
}

Byte TcxCustomCalcEditProperties::Precision() {
  // An assigned precision wins over the default of the values provider, and 15 applies when there
  // is neither. The result is kept within 1 to 15: both 0 and 20 give 15.
  Integer P = 15;
  if (FPrecisionAssigned) P = FPrecision;
  else if (IcxEditDefaultValuesProvider* D = DefaultValuesProvider()) P = D->DefaultPrecision();
  return Byte(P >= 16 || P <= 0 ? 15 : P);
}

void TcxCustomCalcEditProperties::SetPrecision(Byte Value) {
  // Marked even when the value is unchanged, because the flag decides whether the property is
  // stored and whether the provider's default applies.
  FPrecisionAssigned = true;
  if (FPrecision == Value) return;
  FPrecision = Value;
  Changed();
}

void TcxCustomCalcEditProperties::SetScientificFormat(bool Value) {
  if (FScientificFormat == Value) return;
  FScientificFormat = Value;
  Changed();
}

void TcxCustomCalcEditProperties::SetUseThousandSeparator(bool Value) {
  if (FUseThousandSeparator == Value) return;
  FUseThousandSeparator = Value;
  Changed();
}

TClass TcxCustomCalcEditProperties::GetContainerClass() { return TcxCalcEdit::StaticClass(); }

// A blank text is valid and gives Null; an unreadable one gives Null too but returns false, so
// only the result tells them apart. Thousand separators are removed only in the mode that also
// inserts them.
bool TcxCustomCalcEditProperties::TextToValue(const String& AText, Variant& AValue) {
  String S = Trim(AText);
  if (!FScientificFormat && FUseThousandSeparator) {
    const char TS = FormatSettings().ThousandSeparator;
    S.erase(std::remove(S.begin(), S.end(), TS), S.end());
  }
  if (S.empty()) {
    AValue = Variant::Null();
    return true;
  }
  Extended V;
  if (!TryStrToFloat(S, V) || !std::isfinite(V)) {
    AValue = Variant::Null();
    return false;
  }
  AValue = Variant(double(V));
  return true;
}

bool TcxCustomCalcEditProperties::AcceptsEditValue(Variant& AEditValue, bool) {
  if (IsSoftNullValue(AEditValue) || VarIsNumeric(AEditValue)) return true;
  Variant V;
  return VarIsStr(AEditValue) && TextToValue(VarToStr(AEditValue), V);
}

// Chooses the text shown for a value. A string that is no number is shown unchanged. DisplayFormat
// is used only without focus, since its output need not read back as a number; otherwise the
// precision and the two format options apply.
void TcxCustomCalcEditProperties::PrepareDisplayValue(const Variant& AEditValue, Variant& ADisplayValue, bool AEditFocused) {
  if (IsSoftNullValue(AEditValue)) {
    ADisplayValue = Variant(String());
    return;
  }
  Variant V = AEditValue;
  if (VarIsStr(V) && !TextToValue(VarToStr(V), V)) {
    ADisplayValue = Variant(VarToStr(AEditValue));
    return;
  }
  if (IsSoftNullValue(V)) {
    ADisplayValue = Variant(String());
    return;
  }
  if (AEditFocused || !AssignedValues()->DisplayFormat()) {
    const Integer P = Precision();
    String S = FloatToStrF(V.AsDouble(), FScientificFormat ? ffExponent : ffGeneral, P ? P : 15, 0);
    if (FScientificFormat) {
      // The mantissa without trailing zeros (and without a bare separator).
      const size_t E = S.find_first_of("eE");
      // The exponent is set aside while zeros are trimmed from the mantissa: 1.5000E+3 becomes
      // 1.5E+3 and 2.0000E+3 becomes 2E+3. Only a mantissa with a decimal separator is trimmed, as
      // other zeros count.
      String M = S.substr(0, E), X = E == String::npos ? String() : S.substr(E);
      if (M.find(FormatSettings().DecimalSeparator) != String::npos) {
        while (!M.empty() && M.back() == '0') M.pop_back();
        if (!M.empty() && M.back() == FormatSettings().DecimalSeparator) M.pop_back();
      }
      S = M + X;
    } else if (FUseThousandSeparator) {
      cxInsertThousandSeparators(S);
    }
    ADisplayValue = Variant(S);
    return;
  }
  ADisplayValue = Variant(VarFormatFloat(DisplayFormat(), V));
}

TcxCustomCalcEdit::TcxCustomCalcEdit(TComponent* AOwner, bool AIsInplace, const TcxEditPropertiesFactory& AProperties)
    : TcxCustomPopupEdit(AOwner, AIsInplace,
                         AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                           return new TcxCustomCalcEditProperties(O);
                         }) {
  SetEditValueQuiet(Variant(0.0));
  // Made without an owner, so the destructor has to delete it.
  FCalculator = new TcxPopupCalculator(nullptr);
  FCalculator->SetEdit(this);
  FCalculator->SetAutoFontSize(false);
  FCalculator->OnHidePopup = [this](TObject*, Integer Reason) { ClosePopup(TcxPopupCloseReason(Reason)); };
}

TcxCalcEdit::TcxCalcEdit(TComponent* AOwner, bool AIsInplace)
    : TcxCustomCalcEdit(AOwner, AIsInplace,
                        [](TPersistent* O) -> TcxCustomEditProperties* { return new TcxCalcEditProperties(O); }) {}

TcxCustomCalcEdit::~TcxCustomCalcEdit() {
  // The properties must let go of the calculator before it is deleted, or they would keep a
  // dangling pointer.
  if (Properties()->PopupControl() == FCalculator) Properties()->SetPopupControl(nullptr);
  delete FCalculator;
}

void TcxCustomCalcEdit::SetCalculatorText(const String& AText) {
  // When the editor cannot go into edit mode the text is dropped, and the calculator goes on
  // showing the old one.
  if (!DataBinding()->IsEditing() && !RequestEditing()) return;
  SetText(AText);
  SetEditChanged(true);
}

void TcxCustomCalcEdit::DisplayToEditValue(const Variant& ADisplayValue, Variant& AEditValue, bool) {
  // The result is not needed: for an unreadable text TextToValue has already set the value to
  // Null.
  ActiveProperties()->TextToValue(VarToStr(ADisplayValue), AEditValue);
}

// Null, blank and unreadable values all count as 0.
Extended TcxCustomCalcEdit::Value() {
  const Variant& V = EditValue();
  if (IsSoftNullValue(V) || (VarIsStr(V) && VarToStr(V).empty())) return 0;
  Variant N = V;
  if (VarIsStr(V) && !ActiveProperties()->TextToValue(VarToStr(V), N)) return 0;
  return IsSoftNullValue(N) ? 0 : N.AsDouble();
}

void TcxCustomCalcEdit::SetValue(Extended AValue) { SetEditValueQuiet(Variant(double(AValue))); }

void TcxCustomCalcEdit::DropDown() {
  if (PopupWindow()) {
    PopupWindow()->SetModalMode(false);
    // The parent comes before FitToSize, which needs one to measure the font while the calculator
    // has no window handle.
    if (FCalculator->Parent() != PopupWindow()) FCalculator->SetParent(PopupWindow());
  }
  FCalculator->SetBeepOnError(ActiveProperties()->BeepOnError());
  FCalculator->SetPrecision(ActiveProperties()->Precision());
  FCalculator->Font()->Assign(GetActiveStyle()->GetVisibleTextFont());
  // Automatic sizing is off for this calculator, so the size follows from the font assigned just
  // above, and SetBounds then takes over the computed one.
  FCalculator->FitToSize(FCalculator->Width(), FCalculator->Height());
  FCalculator->SetBounds(0, 0, FCalculator->CalcWidth(), FCalculator->CalcHeight());
  if (Properties()->PopupControl() != FCalculator) {
    Properties()->LockChanges(true);
    Properties()->SetPopupControl(FCalculator);
    Properties()->LockChanges(false);
  }
  TcxCustomPopupEdit::DropDown();
}

void TcxCustomCalcEdit::GetEditingValue(Variant& AValue) { DisplayToEditValue(Variant(Text()), AValue, Focused()); }

void TcxCustomCalcEdit::PropertiesChanged(TObject* Sender) {
  TcxCustomCalcEditProperties* P = ActiveProperties();
  // A change of the locale's formats arrives once, through the binding.
  if (Sender && P->FormatChanging()) return;
  TcxCustomPopupEdit::PropertiesChanged(Sender);
  // There is no calculator to update before the constructor has made it, nor any use in it once
  // destruction has begun.
  if (IsDestroying() || InnerEditNotReady() || !FCalculator) return;
  FCalculator->SetBeepOnError(P->BeepOnError());
  FCalculator->SetPrecision(P->Precision());
  // The swap is enclosed in LockChanges because this method itself answers changes of the
  // properties.
  if (Properties()->PopupControl() != FCalculator) {
    Properties()->LockChanges(true);
    Properties()->SetPopupControl(FCalculator);
    Properties()->LockChanges(false);
  }
}

void TcxCustomCalcEdit::DoEditKeyPress(char32_t& Key) {
  const TFormatSettings& FS = FormatSettings();
  // Either character enters the locale's decimal separator, so a comma typed where it separates
  // thousands starts the fraction.
  if (Key == U'.' || Key == U',') Key = char32_t(FS.DecimalSeparator);
  // Control characters such as Backspace skip the check.
  if (Key >= 32 && !ActiveProperties()->ReadOnly()) {
    // The text as it would be with the character typed over the selection.
    const TcxChars C = cxUtf8ToChars(Text());
    // The selection is applied to the decoded characters, not to UTF-8 bytes, and both ends are
    // clamped to the text.
    const size_t Start = std::min<size_t>(std::max<Integer>(SelStart(), 0), C.size());
    const size_t End = std::min<size_t>(Start + std::max<Integer>(SelLength(), 0), C.size());
    const String Before = cxCharsToUtf8(C.substr(0, Start)), After = cxCharsToUtf8(C.substr(End));
    // "-" alone is no number yet but has to be let in to start one. With "12" in the editor a
    // minus in front gives "-12" and passes; between the digits it gives "1-2" and is refused.
    const bool LoneMinus = Key == U'-' && Trim(Before + After).empty();
    if (!LoneMinus && (!cxIsNumericInputChar(Key, 2) || !IsCalcNumberText(Before + Utf8Encode(Key) + After))) {
      if (ActiveProperties()->BeepOnError()) MessageBeep(0);
      // A zero key swallows the character.
      Key = 0;
      return;
    }
  }
  TcxCustomPopupEdit::DoEditKeyPress(Key);
}

void TcxCustomCalcEdit::PasteFromClipboard() {
  // The calculator reads the clipboard (a currency sign and blanks aside).
  if (!DataBinding()->IsEditing() && !RequestEditing()) return;
  FCalculator->PasteFromClipboard();
}

void TcxCustomCalcEdit::HandlePopupShown() {
  TcxCustomPopupEdit::HandlePopupShown();
  // Return closes the popup while it is still held, so its KeyUp may not reach the calculator. A
  // key left in FPressedKey would make PressKey ignore its next press.
  FCalculator->ResetPressedKey();
}

void TcxCustomCalcEdit::HandlePopupClosed() {
  // The error text was written into the editor as its display, so it is replaced by 0 when the
  // popup closes.
  if (Text() == cxCalcErrorText()) SetEditValueQuiet(Variant(0.0));
  if (ActiveProperties()->AutoSelect()) SelectAll();
  else SetSelStart(Integer(Text().size()));
  TcxCustomPopupEdit::HandlePopupClosed();
}

// ---------------------------------------------------------------------------
// What form files store

TOVANI_PUBLISHED(TcxCalcEditProperties) {
  using P = TcxCalcEditProperties;
  Property("BeepOnError", &P::BeepOnError, &P::SetBeepOnError).Default(true);
  // Stored only when set explicitly, so an editor that follows the provider's precision still does
  // after loading.
  Property<Integer>(
      "Precision", [](P* p) { return Integer(p->Precision()); }, [](P* p, Integer v) { p->SetPrecision(Byte(v)); })
      .Stored([](TObject* O) { return static_cast<P*>(O)->IsPrecisionAssigned(); });
  Property("QuickClose", &P::QuickClose, &P::SetQuickClose).Default(false);
  Property("ScientificFormat", &P::ScientificFormat, &P::SetScientificFormat).Default(false);
  Property("UseThousandSeparator", &P::UseThousandSeparator, &P::SetUseThousandSeparator).Default(false);
}

TOVANI_PUBLISHED(TcxCalcEdit) {
  Property("BeepOnEnter", &TcxCustomTextEdit::BeepOnEnter, &TcxCustomTextEdit::SetBeepOnEnter).Default(true);
  Property("Properties", &TcxCalcEdit::Properties, &TcxCalcEdit::SetProperties);
}
