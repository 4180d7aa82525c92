// The editor's calculator: from the properties, the style and the mouse it
// decides the state, border, colours, native theme part, the place, style
// and state of every button, the client rectangle and the size a value
// needs, and writes it into a view info.
#include <algorithm>
#include <climits>

#include "Themes.h"
#include "cxEdit.h"
#include "dxOffice11.h"

// Turns an editor's properties, style, focus and mouse position into the contents of a view info,
// which the painting code then reads. Calculate is the main path: it settles the container state
// first, which may switch Style to the editor's style for that state, then the colours, then the
// buttons, and last the client rectangle that the buttons leave free. GetEditSize takes the
// opposite direction and derives a size from a value, running Calculate on a temporary view info
// when it is given none. The steps share member fields such as ContainerState, Style, ActiveOrHot
// and ButtonVisibleCount, so their order matters. Button states are the integers 0 disabled, 1
// normal, 2 pressed and 3 hot.
TOVANI_IMPLEMENT_CLASS(TcxCustomEditViewData, TPersistent)

namespace {
constexpr UINT TMT_FILLCOLOR_ = 3802;
// Keeps the mouse members of a shift state and drops the keyboard ones. Without this, the exact
// set comparison in OnlyLeft would fail for a left click made while a key such as Ctrl is held.
TShiftState MouseMembers(TShiftState S) {
  TShiftState r;
  for (TShiftStateItem i : {ssLeft, ssRight, ssMiddle, ssDouble})
    if (S.Contains(i)) r.Include(i);
  return r;
}
// Exact set comparison: the left button alone, or as part of a double click. Left and right held
// together does not match.
bool OnlyLeft(TShiftState S) { return S == TShiftState{ssLeft} || S == TShiftState{ssLeft, ssDouble}; }
TRect Deflated(const TRect& R, const TRect& E) { return TRect(R.Left + E.Left, R.Top + E.Top, R.Right - E.Right, R.Bottom - E.Bottom); }
// The right and bottom edges are outside, so two buttons that share an edge are never both hit:
// with one at 60 to 80 and the next at 80 to 100, X = 80 belongs to the second. An empty rectangle
// contains no point.
bool InRect(const TRect& R, TPoint P) { return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom; }
}  // namespace

TcxCustomEditViewData::TcxCustomEditViewData(TcxCustomEditProperties* AProperties, TcxCustomEditStyle* AStyle,
                                             bool AIsInplace)
    : Properties(AProperties), Style(AStyle), IsInplace(AIsInplace) {
  ResetInplaceOffsets();
  InitFromProperties();
}

void TcxCustomEditViewData::ResetInplaceOffsets() {
  InplaceEditParams = TRect();
  Enabled = true;
}

// Caches what the calculation needs from the properties and the style. It has to run again after a
// button's visibility changes, because ButtonVisibleCount sizes the button list that
// CalculateButtonsViewInfo then indexes. GetContentParams stands last because it reads NativeStyle
// and ButtonVisibleCount.
void TcxCustomEditViewData::InitFromProperties() {
  ButtonVisibleCount = Properties->Buttons()->VisibleCount();
  TcxEditAlignment* a = Properties->GetAlignment();
  HorzAlignment = a->Horz();
  VertAlignment = a->Vert();
  NativeStyle = Style && IsNativeStyle(Style->LookAndFeel());
  GetContentParams(ContentParams);
}

void TcxCustomEditViewData::GetContentOffsets(TRect& AOffsets) {
  AOffsets = IsInplace ? TRect(1, 1, 1, 1) : TRect(1, 1, 1, 3);
}

// The horizontal correction tops the left and right offsets up to 3: offsets of 1 and 1 give a
// correction of 1. The vertical one adds a pixel just for a native in-place editor with visible
// buttons. GetTextOffsetsSize adds offsets and corrections together, so a standalone editor gets 3
// by 4 here.
void TcxCustomEditViewData::GetContentParams(TcxEditContentParams& AParams) {
  AParams.ExternalBorderBounds = TRect();
  GetContentOffsets(AParams.Offsets);
  AParams.SizeCorrectionX = 3 - AParams.Offsets.Left - AParams.Offsets.Right;
  AParams.SizeCorrectionY = NativeStyle && IsInplace && ButtonVisibleCount > 0 ? 1 : 0;
  AParams.Options = 2;
}

// Adds 4 to the options when external border bounds are set, and 16 when bit 1 is set. Options of
// 2 with empty bounds stay 2; with bounds they become 6. For an in-place editor,
// DrawUltraFlatButtonBorder tests the 4 to learn whether a border is present.
Integer TcxCustomEditViewData::ComputePaintOptions() {
  Integer o = ContentParams.Options;
  if (!IsRectEmpty(ContentParams.ExternalBorderBounds)) o |= 4;
  if (ContentParams.Options & 1) o |= 16;
  return o;
}

Integer TcxCustomEditViewData::GetDefaultButtonWidth(Integer AIndex) {
  Integer w = 0;
  if (OnGetDefaultButtonWidth) OnGetDefaultButtonWidth(this, AIndex, w);
  return w;
}

bool TcxCustomEditViewData::IsNativeStyle(TcxLookAndFeel* ALookAndFeel) {
  return ALookAndFeel && cxUseNativeTheme(ALookAndFeel->NativeStyle(), teEdit);
}

bool TcxCustomEditViewData::HasShadow() { return Style->Shadow() && !NativeStyle; }

// Disabled and design mode each return a single flag and skip the hit test. Otherwise the result
// is active or normal, with hot-tracked added on top, so an editor can be active and hot at once.
TcxContainerStateFlags TcxCustomEditViewData::GetContainerState(const TRect& ABounds, TPoint P, Integer AButton,
                                                                TShiftState Shift, bool AIsMouseEvent) {
  if (!Enabled) return {csfDisabled};
  if (IsDesigning) return {csfNormal};
  TcxContainerStateFlags s{Focused ? csfActive : csfNormal};
  TRect hit;
  if (Edit) {
    Edit->GetVisibleBounds(hit);
  } else {
    // Without an editor control the hit area is the cell grown outwards by the in-place offsets:
    // with ABounds.Left = 10 and an offset of 2, it starts at 8.
    hit = ABounds;
    hit.Left -= InplaceEditParams.Left;
    hit.Top -= InplaceEditParams.Top;
    hit.Right += InplaceEditParams.Right;
    hit.Bottom += InplaceEditParams.Bottom;
  }
  bool buttonHeld = Shift.Contains(ssLeft) || Shift.Contains(ssRight) || Shift.Contains(ssMiddle);
  // (The capture, a request to the Wine server, is asked only where it decides.)
  if (InRect(hit, P) && (!buttonHeld || (Edit && Edit->HandleAllocated() && GetCapture() == Edit->Handle())))
    s.Include(csfHotTracked);
  return s;
}

// The order of the tests is the priority: disabled beats read-only, and read-only beats focus and
// hover, so a focused read-only editor yields 6. It reads ContainerState, so CalculateState must
// have run for the current input.
Integer TcxCustomEditViewData::GetNativeState() {
  if (!Enabled) return 4;
  if (Properties->GetReadOnly()) return 6;
  if (ContainerState.Contains(csfActive)) return cxDwmCompositionOn() ? 3 : 5;
  if (ContainerState.Contains(csfHotTracked)) return 2;
  return 1;
}

// Looks at the four state styles of the editor, not just the current one. GetStyleBorderExtent can
// thus reserve the thick width in each state, and the content does not jump when, say, the focused
// style alone is thick.
bool TcxCustomEditViewData::HasThickBorderInAnyState() {
  if (Edit) {
    for (TcxContainerStyle* s : {Edit->Style(), Edit->StyleFocused(), Edit->StyleDisabled(), Edit->StyleHot()})
      if (s->BorderStyle() == cbsThick) return true;
    return false;
  }
  return Style->BorderStyle() == cbsThick;
}

// The ultra-flat and Office 11 styles count as single here: they differ from it by colour, which
// GetBorderColor supplies, not by width. Callers cast the result to TcxContainerBorderStyle.
TcxEditBorderStyle TcxCustomEditViewData::GetEffectiveBorderStyle() {
  if (IsInplace) return ebsNone;
  TcxEditBorderStyle b = Style->GetBorderStyle();
  return b == ebsUltraFlat || b == ebsOffice11 ? ebsSingle : b;
}

// A skin decides first. After it, any style other than ultra-flat and Office 11 uses its own
// BorderColor whatever the state. Those two take the hot colour when highlighted, and also at
// design time while enabled. Hovering highlights only if the style has hot tracking; focus does so
// regardless.
TColor TcxCustomEditViewData::GetBorderColor() {
  bool highlighted =
      ContainerState.Contains(csfActive) || (ContainerState.Contains(csfHotTracked) && Style->HotTrack());
  if (TcxLookAndFeelPainterClass p = Style->LookAndFeel()->SkinPainter()) return p->GetContainerFrameColor(highlighted);
  TcxEditBorderStyle b = Style->GetBorderStyle();
  if (b != ebsUltraFlat && b != ebsOffice11) return Style->BorderColor();
  if (highlighted || (IsDesigning && Enabled)) return cxEditHotBorderColor(b == ebsOffice11);
  return clBtnShadow;
}

// Edges that are switched off take no room: a width of 2 with just the left and top edges gives 2,
// 2, 0, 0.
void TcxCustomEditViewData::GetBorderExtentForWidth(Integer AWidth, TRect& AExtent) {
  TcxBorders e = Style->Edges();
  AExtent = TRect(e.Contains(bLeft) ? AWidth : 0, e.Contains(bTop) ? AWidth : 0, e.Contains(bRight) ? AWidth : 0,
                  e.Contains(bBottom) ? AWidth : 0);
}

void TcxCustomEditViewData::GetStyleBorderExtent(TRect& AExtent) {
  if (!Style->DrawsBorder()) {
    AExtent = TRect();
    return;
  }
  TcxContainerBorderStyle b = HasThickBorderInAnyState() ? cbsThick : TcxContainerBorderStyle(GetEffectiveBorderStyle());
  GetBorderExtentForWidth(cxEditBorderWidth(b, Style->LookAndFeel()->SkinPainter()), AExtent);
}

// The first matching case wins, so a transparent border reserves 2 pixels a side even where the
// style draws no border. A shadow then widens the right and bottom by 3, making such an editor's
// extent 2, 2, 5, 5.
void TcxCustomEditViewData::GetBorderExtent(TRect& AExtent) {
  if (IsInplace) {
    AExtent = InplaceEditParams;
  } else if (Style->LookAndFeel()->SkinPainter()) {
    GetStyleBorderExtent(AExtent);
  } else if (Style->TransparentBorder()) {
    AExtent = TRect(2, 2, 2, 2);
  } else if (!Style->DrawsBorder() || (NativeStyle && Style->BaseStyle()->BorderStyle() == cbsNone)) {
    AExtent = TRect();
  } else if (NativeStyle) {
    AExtent = TRect(2, 2, 2, 2);
  } else {
    GetBorderExtentForWidth(cxContainerBorderWidth(TcxContainerBorderStyle(GetEffectiveBorderStyle())), AExtent);
  }
  if (HasShadow()) {
    AExtent.Right += 3;
    AExtent.Bottom += 3;
  }
}

// Differs from GetBorderExtent for standalone native editors with a border, where the theme is
// asked instead of assuming a fixed width. Otherwise it yields the in-place offsets, the plain
// border extent, nothing for a borderless editor, or 2 a side for a transparent border on a
// borderless base style.
void TcxCustomEditViewData::GetClientExtent(TcxCanvas* ACanvas, TRect& AExtent) {
  if (IsInplace) {
    AExtent = InplaceEditParams;
    return;
  }
  if (!NativeStyle) return GetBorderExtent(AExtent);
  TcxContainerBorderStyle base = Style->BaseStyle()->BorderStyle();
  if (!Style->TransparentBorder() && base == cbsNone) {
    AExtent = TRect();
  } else if (base != cbsNone) {
    AExtent = TRect(2, 2, 2, 2);
    if (HTHEME theme = ThemeServices()->Theme(teEdit)) {
      // Measures the theme's margins on a sample of 100 by 100: a content rectangle of 2, 2, 98,
      // 98 becomes an extent of 2 on each side. If the theme is missing or the call fails, the 2
      // set above stays.
      TRect content, whole(0, 0, 100, 100);
      if (SUCCEEDED(GetThemeBackgroundContentRect(theme, ACanvas ? ACanvas->Handle() : nullptr, 1, 1,
                                                  whole.AsRECT(), content.AsRECT())))
        AExtent = TRect(content.Left, content.Top, 100 - content.Right, 100 - content.Bottom);
    }
  } else {
    AExtent = TRect(2, 2, 2, 2);
  }
}

// Needs the buttons already placed, since it pushes the content edge in to the innermost button.
// With bounds 0 to 100 and a right-aligned button starting at 83, the right extent becomes at
// least 17. Scroll bars are added before the buttons are compared, so the two are not summed.
void TcxCustomEditViewData::GetContentExtent(TcxCanvas* ACanvas, TcxCustomEditViewInfo* AViewInfo, TRect& AExtent) {
  GetBorderExtent(AExtent);
  if (Properties->ButtonsViewStyle() != bvsNormal && ButtonVisibleCount > 0) {
    TRect c;
    GetClientExtent(ACanvas, c);
    AExtent.Left = c.Left;
    AExtent.Right = c.Right;
  }
  if (HScrollBarVisible) AExtent.Bottom += GetSystemMetrics(SM_CYHSCROLL);
  if (VScrollBarVisible) AExtent.Right += GetSystemMetrics(SM_CXVSCROLL);
  for (auto& b : AViewInfo->ButtonsInfo) {
    if (b->Data.LeftAlignment)
      AExtent.Left = std::max<Integer>(AExtent.Left, b->Bounds.Right - AViewInfo->Bounds.Left);
    else
      AExtent.Right = std::max<Integer>(AExtent.Right, AViewInfo->Bounds.Right - b->Bounds.Left);
  }
}

// An explicit button style wins. In place, or with neither border nor hot tracking, there is no
// border look to match and the look and feel's kind decides.
TcxEditButtonStyle TcxCustomEditViewData::ResolveButtonsStyle() {
  TcxEditButtonStyle s = Style->ButtonStyle();
  if (s != btsDefault) return s;
  TcxEditBorderStyle b = Style->GetBorderStyle();
  if (IsInplace || (b == ebsNone && !Style->HotTrack())) {
    switch (Style->LookAndFeel()->Kind()) {
      case lfFlat: return btsFlat;
      case lfUltraFlat: return btsUltraFlat;
      case lfOffice11: return btsOffice11;
      default: return bts3D;
    }
  }
  // Indexed by the border style's numeric value, so the entries must stay in the order of
  // TcxEditBorderStyle and cover each of its values.
  static const TcxEditButtonStyle kByBorder[] = {btsSimple, btsHotFlat, bts3D, btsFlat, bts3D, btsUltraFlat, btsOffice11};
  return kByBorder[b];
}

TcxEditPopupBorderStyle TcxCustomEditViewData::ResolvePopupBorderStyle() {
  TcxEditPopupBorderStyle p = Style->PopupBorderStyle();
  if (p != epbsDefault) return p;
  if (!Edit) return epbsDefault;
  if (IsInplace) {
    switch (Style->LookAndFeel()->Kind()) {
      case lfFlat: return epbsFlat;
      case lfStandard: return epbsFrame3D;
      default: return epbsSingle;
    }
  }
  TcxEditBorderStyle b = Style->GetBorderStyle();
  // A visible border, or an editor without buttons, lets the border style decide: none and flat
  // give a flat popup border, the others a single one. Just the borderless editor with buttons
  // goes on to ask for the look and feel's kind.
  if (b != ebsNone || ButtonVisibleCount == 0) return b == ebsNone || b == ebsFlat ? epbsFlat : epbsSingle;
  switch (cxGetEditPopupLookAndFeelKind(Edit)) {
    case lfFlat: return epbsFlat;
    case lfStandard: return epbsFrame3D;
    default: return epbsSingle;
  }
}

// Works out the state, then what hangs on it. Later steps of Calculate read ContainerState,
// ActiveOrHot and Style, so this has to come before them.
void TcxCustomEditViewData::CalculateState(const TRect& ABounds, TPoint P, Integer AButton, TShiftState Shift,
                                           bool AIsMouseEvent, TcxCustomEditViewInfo* AViewInfo) {
  ContainerState = GetContainerState(ABounds, P, AButton, Shift, AIsMouseEvent);
  AViewInfo->ContainerState = ContainerState;
  ActiveOrHot = ContainerState.Contains(csfActive) || ContainerState.Contains(csfHotTracked);
  if (IsDesigning || !Style->HotTrack() || IsInplace)
    AViewInfo->HotState = chsNone;
  else
    AViewInfo->HotState = ActiveOrHot ? chsSelected : chsNormal;
  // Disabled comes before focused and focused before hot; the hot style applies only if the
  // editor's normal style has hot tracking. Replacing Style here makes the later reads of colours,
  // font and edges follow the state. The cast relies on the editor's styles being
  // TcxCustomEditStyle objects.
  if (Edit) {
    // The editor's style of the new state.
    TcxContainerStyle* s;
    if (ContainerState.Contains(csfDisabled)) s = Edit->StyleDisabled();
    else if (ContainerState.Contains(csfActive)) s = Edit->StyleFocused();
    else if (ContainerState.Contains(csfHotTracked) && Edit->Style()->HotTrack()) s = Edit->StyleHot();
    else s = Edit->Style();
    Style = static_cast<TcxCustomEditStyle*>(s);
  }
  // A standalone native editor passes on the base style's border unchanged, and
  // DrawNativeEditBackground checks it for cbsNone. The other editors use the folded style.
  AViewInfo->BorderStyle = NativeStyle && !IsInplace ? Style->BaseStyle()->BorderStyle()
                                                      : TcxContainerBorderStyle(GetEffectiveBorderStyle());
}

// Fills the view info from scratch for the given bounds and mouse input. It also changes this
// object: Bounds, ContainerState and, with an editor, Style hold the values of the latest call
// afterwards. The view info's earlier content still matters, because the previous border style and
// button states are read before they are overwritten.
void TcxCustomEditViewData::Calculate(TcxCanvas* ACanvas, const TRect& ABounds, TPoint P, Integer AButton,
                                      TShiftState Shift, TcxCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  Shift = MouseMembers(Shift);
  Bounds = ABounds;
  // Read before CalculateState replaces BorderStyle, or there would be no old width to compare
  // with. If the border got narrower, the state is worked out once more, now starting from the
  // style that the first pass selected.
  Integer oldWidth = cxContainerBorderWidth(AViewInfo->BorderStyle);
  CalculateState(ABounds, P, AButton, Shift, AIsMouseEvent, AViewInfo);
  if (!IsInplace && !NativeStyle && cxContainerBorderWidth(AViewInfo->BorderStyle) < oldWidth)
    CalculateState(ABounds, P, AButton, Shift, AIsMouseEvent, AViewInfo);

  AViewInfo->Properties = Properties;
  AViewInfo->Bounds = ABounds;
  AViewInfo->Painter = Style->LookAndFeel()->SkinPainter();
  AViewInfo->Enabled = Enabled;
  AViewInfo->Focused = Focused;
  AViewInfo->Edit = Edit;
  AViewInfo->InnerControlVisible = InnerEdit && InnerEdit->Visible();
  AViewInfo->PaintCopyMode = Edit && Edit->InPaintCopyMode();
  AViewInfo->IsInnerControl = Edit && dynamic_cast<IcxContainerInnerControl*>(static_cast<TWinControl*>(Edit));
  AViewInfo->IsDesigning = IsDesigning;
  AViewInfo->IsInplace = IsInplace;
  AViewInfo->PaintOptions = ComputePaintOptions();
  AViewInfo->Edges = Style->Edges();
  AViewInfo->Font = Style->DirectAccessMode() ? Style->Font() : Style->GetVisibleTextFont();
  AViewInfo->Shadow = !IsInplace && HasShadow();
  AViewInfo->WindowHandle = WindowHandle;
  AViewInfo->Transparent = Properties->Transparent() || (Edit && Edit->IsTransparentBackground());
  // A right edge of INT_MAX / 2 is the unlimited area that GetFixedPartSizeEx measures with.
  // Excluding it keeps in-place buttons from being stretched to that huge width, which would spoil
  // the measured size.
  ButtonsFillWidth = IsInplace ? (ABounds.Right < INT_MAX / 2 && Properties->ButtonsViewStyle() != bvsNormal)
                               : Properties->ButtonsViewStyle() == bvsButtonsOnly;

  AViewInfo->NativeStyle = NativeStyle;
  AViewInfo->NativeState = NativeStyle ? GetNativeState() : 0;
  TRect extent;
  GetBorderExtent(extent);
  AViewInfo->BorderRect = Deflated(ABounds, extent);
  AViewInfo->HasInplaceBorderOffsets = !IsRectEmpty(InplaceEditParams);
  AViewInfo->BorderWidth = cxEditBorderWidth(AViewInfo->BorderStyle, AViewInfo->Painter);
  if (!IsInplace) AViewInfo->BorderColor = GetBorderColor();
  TColor bk = clDefault, tx = clDefault;
  // GetSkinColors reads Painter, IsInplace, Edit and Enabled from the view info, so those must be
  // assigned by now. A colour left at clDefault means that the skin gives none and the style's
  // colour applies.
  AViewInfo->GetSkinColors(bk, tx);
  AViewInfo->TextColor = tx == clDefault ? Style->TextColor() : tx;
  // An editor that takes its parent's colour uses the style's colour even where the skin offers
  // one.
  if (Edit && Edit->DefaultParentColor()) {
    bk = Style->Color();
  } else if (bk == clDefault) {
    bk = Style->Color();
    // A disabled native editor without a colour of its own asks the theme for the fill colour. The
    // style's colour remains if there is no theme or it has no such colour.
    if (NativeStyle && !Enabled && !Style->IsValueAssigned(csvColor))
      if (HTHEME theme = ThemeServices()->Theme(teEdit)) {
        COLORREF c;
        if (SUCCEEDED(GetThemeColor(theme, cxDwmCompositionOn() ? 3 : 1, AViewInfo->NativeState, TMT_FILLCOLOR_, &c)))
          bk = TColor(c);
      }
  }
  // Set before the buttons are calculated, as CalculateButtonViewInfo copies the background colour
  // into each of them.
  AViewInfo->ChangeBackgroundColor(bk);
  CalculateButtonsViewInfo(ACanvas, ABounds, P, AButton, Shift, AViewInfo, AIsMouseEvent);
  TRect content;
  GetContentExtent(ACanvas, AViewInfo, content);
  AViewInfo->ClientRect = Deflated(ABounds, content);
  AViewInfo->InnerEditRect = InnerEdit ? InnerEdit->BoundsRect() : AViewInfo->ClientRect;
  AViewInfo->PopupBorderStyle = ResolvePopupBorderStyle();
}

// Places the visible buttons, then decides their states, then marks the outermost ones. Positions
// have to be final before the states, which hit-test VisibleBounds.
void TcxCustomEditViewData::CalculateButtonsViewInfo(TcxCanvas* ACanvas, const TRect& ABounds, TPoint P,
                                                     Integer AButton, TShiftState Shift,
                                                     TcxCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  bool active = ContainerState.Contains(csfActive), hot = ContainerState.Contains(csfHotTracked);
  TcxEditButtonTransparency t = Style->ButtonTransparency();
  if (ButtonVisibleCount == 0 || (!active && t == ebtHideInactive) || (!active && !hot && t == ebtHideUnselected)) {
    AViewInfo->SetButtonCount(0);
    return;
  }
  // Taken before the loop below rewrites the button data, so it tells what the previous
  // calculation found.
  bool wasNativeDropDown = !AViewInfo->ButtonsInfo.empty() && AViewInfo->ButtonsInfo[0]->Data.NativeDropDown;
  AViewInfo->SetButtonCount(ButtonVisibleCount);
  AViewInfo->IsButtonReallyPressed = false;
  // The pressed button is remembered for mouse events alone, and must be saved before the reset on
  // the next line. It lets a button that was pressed before count as pressed again while the left
  // button stays down.
  Integer rememberedPressed = AIsMouseEvent ? AViewInfo->PressedButton : -1;
  AViewInfo->PressedButton = -1;
  AViewInfo->SelectedButton = -1;
  LeftLeftmost = LeftRightmost = RightLeftmost = RightRightmost = -1;

  TRect avail;
  if (!IsInplace && NativeStyle && cxDwmCompositionOn() && wasNativeDropDown) {
    avail = ABounds;
  } else {
    TRect c;
    GetClientExtent(ACanvas, c);
    avail = Deflated(ABounds, c);
  }
  TcxEditButtonStyle bstyle = ResolveButtonsStyle();
  bool textPrepared = false;
  TcxEditButtons* buttons = Properties->Buttons();
  Integer vis = ButtonVisibleCount;
  // Runs backwards so that the last right-aligned button takes the outermost right place. The vis
  // index counts down along with it, which keeps ButtonsInfo in collection order: of three buttons
  // with the middle one hidden, number 2 goes to entry 1 and number 0 to entry 0.
  for (Integer i = buttons->Count() - 1; i >= 0; --i) {
    TcxEditButton* b = buttons->Items(i);
    if (!b->Visible()) continue;
    --vis;
    if (b->Kind() == bkText && !textPrepared && ACanvas) {
      ACanvas->Font()->Assign(Style->GetVisibleTextFont());
      AViewInfo->PrepareButtonTextCanvas(ACanvas);
      textPrepared = true;
    }
    TcxEditButtonViewInfo* bvi = AViewInfo->ButtonsInfo[vis].get();
    bvi->ButtonIndex = i;
    bvi->Data.Style = bstyle;
    // The order is fixed: the bounds are computed from the kind, glyph, caption and width that
    // this call stores, and the bounds step narrows avail for the next button.
    CalculateButtonViewInfo(ACanvas, AViewInfo, avail, vis);
    CalculateButtonBounds(ACanvas, AViewInfo, avail, vis);
  }
  if (ButtonsFillWidth) {
    Integer used = 0;
    for (auto& b : AViewInfo->ButtonsInfo) used += b->Bounds.Right - b->Bounds.Left;
    StretchButtons(AViewInfo, used + std::max<Integer>(0, avail.Right - avail.Left), avail.Right - avail.Left);
  }

  // States.
  bool leftHeld = Shift.Contains(ssLeft);
  bool noMouse = !leftHeld && !Shift.Contains(ssRight) && !Shift.Contains(ssMiddle);
  for (Integer i = 0; i < AViewInfo->ButtonCount(); ++i) {
    TcxEditButtonViewInfo* bvi = AViewInfo->ButtonsInfo[i].get();
    TcxEditButton* b = buttons->Items(bvi->ButtonIndex);
    Integer prev = bvi->Data.State;
    bool forced = IsButtonForcedPressed(AViewInfo, i);
    // f1 is a captured button that the mouse comes back to with the left button held, f2 a fresh
    // left press, and f3 a button that was already pressed and is still held.
    bool f1 = AButton == 0 && leftHeld && prev == 1 && Edit && Edit->CapturedPressedButton() == i;
    bool f2 = AButton == 1 && OnlyLeft(Shift);
    bool f3 = prev == 2 && leftHeld;
    Integer state;
    // A disabled editor or button overrides everything, even a forced press. A forced button in
    // turn ignores both design mode and the mouse position, while any other button outside the
    // pointer falls back to normal.
    if (!Enabled || !b->Enabled()) {
      state = 0;
    } else if (!forced && (IsDesigning || !InRect(bvi->VisibleBounds, P))) {
      state = 1;
    } else {
      if (forced || f1 || f2 || f3) AViewInfo->IsButtonReallyPressed = true;
      // With no mouse button held, the button under the pointer is hot. With one held it is either
      // pressed or normal, so it does not look hot during a drag that began elsewhere.
      if (!forced && noMouse && !f1) {
        state = 3;
        AViewInfo->SelectedButton = i;
      } else if (forced || (f1 && CanPressButton(AViewInfo, i)) ||
                 (OnlyLeft(Shift) && ((AButton == 1 && CanPressButton(AViewInfo, i)) || i == rememberedPressed)) || f3) {
        state = 2;
      } else {
        state = 1;
      }
      if (state == 2) AViewInfo->PressedButton = i;
    }
    if (OnButtonState) OnButtonState(AViewInfo, state);
    bvi->Data.State = state;
    // Maps the state to a theme state, so it has to follow the assignment of Data.State.
    CalculateNativeInfo(bvi, AViewInfo);
  }

  // Edge flags.
  auto flag = [&](Integer i, bool left) {
    if (i < 0) return;
    (left ? AViewInfo->ButtonsInfo[i]->Data.Leftmost : AViewInfo->ButtonsInfo[i]->Data.Rightmost) = true;
  };
  // An index of -1 marks a group without buttons and is skipped. With three right-aligned buttons,
  // entry 2 was placed first and becomes Rightmost, and entry 0, placed last, becomes Leftmost.
  flag(LeftLeftmost, true);
  if (!(ButtonsFillWidth && RightLeftmost >= 0)) flag(LeftRightmost, false);
  if (!(ButtonsFillWidth && LeftLeftmost >= 0)) flag(RightLeftmost, true);
  flag(RightRightmost, false);
  // Stretched buttons were all placed from the right. Clearing the flag makes GetContentExtent
  // measure them as one right-hand row, and not treat a button as pushing the content from the
  // left.
  if (ButtonsFillWidth)
    for (auto& b : AViewInfo->ButtonsInfo) b->Data.LeftAlignment = false;
}

void TcxCustomEditViewData::CalculateButtonViewInfo(TcxCanvas* ACanvas, TcxCustomEditViewInfo* AViewInfo,
                                                    TRect& ABounds, Integer AButtonVisibleIndex) {
  TcxEditButtonViewInfo* bvi = AViewInfo->ButtonsInfo[AButtonVisibleIndex].get();
  TcxEditButton* b = Properties->Buttons()->Items(bvi->ButtonIndex);
  TcxEditButtonViewInfoData& d = bvi->Data;
  d.Kind = b->Kind();
  // Just a lone visible drop-down button is drawn with the combo box theme; beside another button
  // it gets the ordinary button theme.
  d.NativeDropDown = ButtonVisibleCount == 1 && b->Kind() == bkDown;
  if (b->Kind() == bkText) {
    d.Caption = b->Caption();
    d.TextColor = AViewInfo->OnGetButtonTextColor ? AViewInfo->OnGetButtonTextColor(bvi->ButtonIndex) : b->TextColor();
    d.VisibleCaption = b->VisibleCaption();
  }
  d.ContentAlignment = b->ContentAlignment();
  d.Default = b->Default();
  d.Glyph = b->HasGlyph() ? b->Glyph() : nullptr;
  d.EraseBackground = AViewInfo->EraseBackground;
  d.Gradient = Style->GradientButtons();
  d.IsInplace = IsInplace;
  d.LeftAlignment = b->LeftAlignment();
  d.Leftmost = d.Rightmost = false;
  d.NativeStyle = AViewInfo->NativeStyle;
  bvi->Stretchable = b->Stretchable();
  // A width of 0 means that the button has none of its own, and the OnGetDefaultButtonWidth
  // handler may supply one.
  bvi->Width = b->Width() ? b->Width() : GetDefaultButtonWidth(bvi->ButtonIndex);
  TcxEditButtonTransparency t = Style->ButtonTransparency();
  // With ebtInactive the button is see-through until the editor is active or hot, so ActiveOrHot
  // must belong to the current state.
  d.Transparent = t == ebtAlways || (t == ebtInactive && !ActiveOrHot);
  d.BackgroundColor = AViewInfo->BackgroundColor;
}

// Cuts one button off the free area and shrinks ABounds by what was used, so each call sees the
// room left by the calls before it.
void TcxCustomEditViewData::CalculateButtonBounds(TcxCanvas* ACanvas, TcxCustomEditViewInfo* AViewInfo,
                                                  TRect& ABounds, Integer AButtonVisibleIndex) {
  TcxEditButtonViewInfo* bvi = AViewInfo->ButtonsInfo[AButtonVisibleIndex].get();
  // No room is left: empty rectangles make PaintButton skip this button, and the hit test cannot
  // match it.
  if (ABounds.Right <= ABounds.Left || ABounds.Bottom <= ABounds.Top) {
    bvi->Bounds = bvi->VisibleBounds = TRect();
    return;
  }
  TcxEditButtonMetrics m;
  m.Native = bvi->Data.NativeStyle;
  m.ComboStyle = bvi->Data.NativeDropDown;
  m.Kind = bvi->Data.Kind;
  m.Glyph = bvi->Data.Glyph;
  m.Caption = bvi->Data.VisibleCaption;
  m.FixedWidth = bvi->Width;
  Integer w = cxCalcEditButtonWidth(ACanvas ? ACanvas : cxSharedScreenCanvas(), m);
  // Bounds keeps the full width while VisibleBounds is cut to the room. A button 17 wide with 10
  // pixels left up to 100 gets bounds from 83 and visible bounds from 90, and the free area is
  // then used up.
  Integer visible = std::min<Integer>(w, ABounds.Right - ABounds.Left);
  bool left = bvi->Data.LeftAlignment && !ButtonsFillWidth;
  if (left) {
    bvi->Bounds = TRect(ABounds.Left, ABounds.Top, ABounds.Left + w, ABounds.Bottom);
    bvi->VisibleBounds = TRect(ABounds.Left, ABounds.Top, ABounds.Left + visible, ABounds.Bottom);
    ABounds.Left += visible;
    // The first left-aligned button placed is the outermost, so it is recorded once. Each later
    // one lies further in and moves the other marker along; the right-hand group below works the
    // same way mirrored.
    if (LeftLeftmost < 0) LeftLeftmost = AButtonVisibleIndex;
    LeftRightmost = AButtonVisibleIndex;
  } else {
    bvi->Bounds = TRect(ABounds.Right - w, ABounds.Top, ABounds.Right, ABounds.Bottom);
    bvi->VisibleBounds = TRect(ABounds.Right - visible, ABounds.Top, ABounds.Right, ABounds.Bottom);
    ABounds.Right -= visible;
    if (RightRightmost < 0) RightRightmost = AButtonVisibleIndex;
    RightLeftmost = AButtonVisibleIndex;
  }
}

// Shares the free width among the stretchable buttons in proportion to their widths. If none is
// stretchable, or all of those are excluded, every button takes part, so the row still fills the
// space.
void TcxCustomEditViewData::StretchButtons(TcxCustomEditViewInfo* AViewInfo, Integer AFullWidth, Integer AFreeWidth) {
  if (!ButtonsFillWidth || AFreeWidth <= 0 || AViewInfo->ButtonsInfo.empty()) return;
  std::vector<Integer> cand;
  for (Integer i = 0; i < AViewInfo->ButtonCount(); ++i)
    if (AViewInfo->ButtonsInfo[i]->Stretchable && !IsButtonStretchExcluded(i)) cand.push_back(i);
  if (cand.empty())
    for (Integer i = 0; i < AViewInfo->ButtonCount(); ++i) cand.push_back(i);
  Integer sum = 0;
  for (Integer i : cand) sum += AViewInfo->ButtonsInfo[i]->Bounds.Right - AViewInfo->ButtonsInfo[i]->Bounds.Left;
  if (sum <= 0) return;
  Integer left = AFreeWidth;
  std::vector<Integer> extra(AViewInfo->ButtonCount(), 0);
  for (size_t k = cand.size(); k-- > 0;) {
    Integer i = cand[k];
    Integer w = AViewInfo->ButtonsInfo[i]->Bounds.Right - AViewInfo->ButtonsInfo[i]->Bounds.Left;
    // The product is formed in 64 bits so that it cannot overflow. The first candidate takes the
    // remainder, so rounding loses nothing: 10 free pixels over three buttons of equal width give
    // 3, 3 and 4.
    extra[i] = k == 0 ? left : Integer(int64_t(w) * AFreeWidth / sum);
    left -= extra[i];
  }
  // All buttons stand right-aligned: a grown button extends left, towards
  // the content, and the buttons between it and the content move along.
  for (Integer i = AViewInfo->ButtonCount() - 1; i >= 0; --i) {
    Integer shift = 0;
    for (Integer j = i + 1; j < AViewInfo->ButtonCount(); ++j) shift += extra[j];
    auto& b = AViewInfo->ButtonsInfo[i];
    b->Bounds.Right -= shift;
    b->Bounds.Left -= shift + extra[i];
    b->VisibleBounds = b->Bounds;
  }
}

// Zero for NativePart and NativeState means not themed, and DrawButtonBorder then goes on to the
// skin or the button style. The reset therefore comes before the early returns, or values from an
// earlier calculation would survive a theme change.
void TcxCustomEditViewData::CalculateNativeInfo(TcxEditButtonViewInfo* AButton, TcxCustomEditViewInfo* AViewInfo) {
  AButton->Data.NativePart = 0;
  AButton->Data.NativeState = 0;
  AButton->Data.PartiallyTransparent = false;
  if (!AViewInfo->NativeStyle) return;
  HTHEME theme = ThemeServices()->Theme(AButton->Data.NativeDropDown ? teComboBox : teButton);
  if (!theme) return;
  Integer part = 1;
  // DrawNativeButtonBackground chooses the part by the same rule. The two must stay in step, or
  // the transparency asked about here would belong to a different part than the one drawn.
  if (AButton->Data.NativeDropDown && !IsInplace && cxDwmCompositionOn()) part = AButton->Data.LeftAlignment ? 7 : 6;
  static const Integer kStates[] = {4, 1, 3, 2};
  AButton->Data.NativePart = part;
  // Translates the button state to the theme's numbering: 0 becomes 4, 1 stays 1, 2 becomes 3 and
  // 3 becomes 2. The clamp keeps an out-of-range state inside the table.
  AButton->Data.NativeState = kStates[std::clamp<Integer>(AButton->Data.State, 0, 3)];
  AButton->Data.PartiallyTransparent = IsThemeBackgroundPartiallyTransparent(theme, part, AButton->Data.NativeState);
}

TSize TcxCustomEditViewData::GetTextOffsetsSize() {
  const TRect& o = ContentParams.Offsets;
  return TSize{o.Left + o.Right + ContentParams.SizeCorrectionX, o.Top + o.Bottom + ContentParams.SizeCorrectionY};
}

// The handler runs after the standard text has been made, so it can adjust that text or replace
// it.
void TcxCustomEditViewData::PrepareDisplayText(const Variant& AEditValue, String& AText) {
  GetValueDisplayText(AEditValue, AText);
  if (OnGetDisplayText) OnGetDisplayText(this, AText);
}

// The fixed part is whatever lies between the bounds and the client rectangle, so the view info
// must already be calculated. AMinContentSize is written only when a glyph or an in-place caption
// sets a height, so the caller has to initialise it.
void TcxCustomEditViewData::GetFixedPartSize(TcxCanvas* ACanvas, bool AIsInplace,
                                             const TcxEditSizeProperties& ASizeProperties,
                                             TcxCustomEditViewInfo* AViewInfo, TSize& AMinContentSize,
                                             TSize& AFixedSize) {
  AFixedSize.cx = (AViewInfo->Bounds.Right - AViewInfo->Bounds.Left) - (AViewInfo->ClientRect.Right - AViewInfo->ClientRect.Left);
  AFixedSize.cy = (AViewInfo->Bounds.Bottom - AViewInfo->Bounds.Top) - (AViewInfo->ClientRect.Bottom - AViewInfo->ClientRect.Top);
  Integer tallest = 0;
  TcxEditButtons* buttons = Properties->Buttons();
  for (Integer i = 0; i < buttons->Count(); ++i) {
    TcxEditButton* b = buttons->Items(i);
    if (!b->Visible()) continue;
    if (b->Kind() == bkGlyph && b->HasGlyph() && cxIsGlyphUsable(b->Glyph())) tallest = std::max(tallest, b->Glyph()->Height());
    if (AIsInplace && b->Kind() == bkText && ACanvas) {
      ACanvas->Font()->Assign(Style->GetVisibleTextFont());
      tallest = std::max(tallest, ACanvas->TextHeight(b->VisibleCaption()));
    }
  }
  if (tallest > 0) {
    if (!AViewInfo->Painter) {
      TRect c;
      GetClientExtent(ACanvas, c);
      tallest += c.Top + c.Bottom;
    }
    tallest += cxEditButtonsContentVerticalOffset(ACanvas, ResolveButtonsStyle(), NativeStyle);
    // Only the height that the fixed part does not cover is demanded from the content: a button
    // needing 22 with a fixed height of 4 gives 18, and GetEditSize adds the 4 again.
    AMinContentSize.cy = std::max<Integer>(0, tallest - AFixedSize.cy);
  }
}

void TcxCustomEditViewData::GetFixedPartSizeEx(TcxCanvas* ACanvas, const TcxEditSizeProperties& ASizeProperties,
                                               TSize& AFixedSize, TcxCustomEditViewInfo* AViewInfo,
                                               TSize& AMinContentSize) {
  std::unique_ptr<TcxCustomEditViewInfo> temp;
  // Without a view info, one is calculated over a practically unlimited area, with the mouse at
  // -1, -1 and no button held. INT_MAX / 2 rather than INT_MAX leaves headroom for adding to the
  // coordinates. This run overwrites the object's Bounds and ContainerState too.
  if (!AViewInfo) {
    temp.reset(Properties->CreateViewInfo());
    AViewInfo = temp.get();
    Calculate(ACanvas, TRect(0, 0, INT_MAX / 2, INT_MAX / 2), TPoint(-1, -1), 0, {}, AViewInfo, false);
  }
  GetFixedPartSize(ACanvas, IsInplace, ASizeProperties, AViewInfo, AMinContentSize, AFixedSize);
}

void TcxCustomEditViewData::GetContentSize(TcxCanvas* ACanvas, const Variant& AEditValue, TSize& AContentSize,
                                           const TcxEditSizeProperties& ASizeProperties) {
  // Such editors show buttons in place of a text, so the value is ignored: the width is 0 and the
  // height is one text line, measured on a capital and a letter with a descender.
  if (Properties->ButtonsViewStyle() != bvsNormal) {
    TSize o = GetTextOffsetsSize();
    TcxCanvas* c = ACanvas ? ACanvas : cxSharedScreenCanvas();
    c->Font()->Assign(Style->GetVisibleTextFont());
    AContentSize = TSize{0, o.cy + c->TextHeight("Zg")};
  } else {
    AContentSize = GetEditContentSize(ACanvas, AEditValue, ASizeProperties);
  }
}

void TcxCustomEditViewData::GetEditSize(TcxCanvas* ACanvas, const Variant& AEditValue,
                                        const TcxEditSizeProperties& ASizeProperties, TSize& ASize,
                                        TcxCustomEditViewInfo* AViewInfo) {
  TSize fixed{0, 0}, minContent{0, 0};
  GetFixedPartSizeEx(ACanvas, ASizeProperties, fixed, AViewInfo, minContent);
  TcxEditSizeProperties sp = ASizeProperties;
  bool negative = false;
  // A negative width means that none is prescribed. Otherwise the content gets what the fixed part
  // leaves: 100 with a fixed 20 leaves 80. With a prescribed 15 the content gets 0, and the result
  // stays 15 instead of growing to 20.
  if (sp.Width >= 0) {
    sp.Width -= fixed.cx;
    if (sp.Width < 0) {
      sp.Width = 0;
      negative = true;
    }
  }
  TSize content{0, 0};
  GetContentSize(ACanvas, AEditValue, content, sp);
  cxEnlargeSize(content, minContent);
  ASize.cx = negative ? ASizeProperties.Width : fixed.cx + content.cx;
  ASize.cy = fixed.cy + content.cy;
  if (Edit && !IsInplace) {
    // A constraint of 0 means no limit. The minimum is applied after the maximum, so it wins if
    // the two contradict each other.
    TSizeConstraints* c = Edit->Constraints();
    if (c->MaxHeight() > 0) ASize.cy = std::min<Integer>(ASize.cy, c->MaxHeight());
    if (c->MinHeight() > 0) ASize.cy = std::max<Integer>(ASize.cy, c->MinHeight());
    if (c->MaxWidth() > 0) ASize.cx = std::min<Integer>(ASize.cx, c->MaxWidth());
    if (c->MinWidth() > 0) ASize.cx = std::max<Integer>(ASize.cx, c->MinWidth());
  }
}
