// Painting of an editor from its calculated view info: the background in
// one of six ways, the border through the container's rules, every button
// with its border, background and content in the look of its buttons
// style, and the parts that changed since an older view info.
#include <algorithm>

#include "Themes.h"
#include "Forms.h"
#include "cxEdit.h"
#include "cxGraphics.h"
#include "dxOffice11.h"
#include "dxUxTheme.h"

// Paints an editor from a view info that has already been calculated, and finds out what has to be
// repainted when that view info changes. PaintContent goes through cxDrawEditBackgroundAndButtons,
// which draws the frame and background around the buttons and then calls PaintButtons. Each button
// is drawn in the order border, background, content, where the border step also sets the colours
// and the rectangles that the next two use. Event handlers can take over single steps by setting a
// handled flag, and some of them are also called with a null canvas just to ask whether they
// would.
TOVANI_IMPLEMENT_CLASS(TcxCustomEditViewInfo, TcxContainerViewInfo)

namespace {
// Inverted rectangles count as empty too, which matters after borders have been taken off a very
// small button.
bool Empty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }
constexpr Cardinal kTextFlagsBase = 0xA60;
Cardinal AlignmentFlags(TAlignment A) {
  switch (A) {
    case taLeftJustify: return cxtfLeft;
    case taRightJustify: return cxtfRight;
    default: return cxtfHCenter;
  }
}
}  // namespace

TcxCustomEditViewInfo::TcxCustomEditViewInfo() = default;
TcxCustomEditViewInfo::~TcxCustomEditViewInfo() = default;

// Entries that remain keep their data, and the calculation relies on it, since it compares a
// button's new state with its previous one. Surplus entries are destroyed from the end, so
// pointers to them must not be kept across this call.
void TcxCustomEditViewInfo::SetButtonCount(Integer ACount) {
  if (ACount < 0) ACount = 0;
  while (Integer(ButtonsInfo.size()) > ACount) ButtonsInfo.pop_back();
  while (Integer(ButtonsInfo.size()) < ACount) ButtonsInfo.emplace_back(CreateButtonViewInfo());
}

// Background ----------------------------------------------------------------

TcxEditBackgroundKind TcxCustomEditViewInfo::BackgroundKind() {
  if (IsInplace) {
    if (OnDrawBackground) {
      bool handled = false;
      OnDrawBackground(this, nullptr, handled);
      if (handled) return ebkCustom;
    }
    return Transparent || (Edit && Edit->IsTransparentBackground()) ? ebkNone : ebkSolid;
  }
  if (Transparent) return ebkParentImage;
  if (Edit && Edit->HasNativeParentBackground()) return ebkParentThemed;
  return NativeStyle ? ebkSolid : ebkFrameAndFill;
}

// The real drawing call, in contrast to the null-canvas question in BackgroundKind. False tells
// the caller to paint the standard background.
bool TcxCustomEditViewInfo::PaintBackgroundByHandler(TcxCanvas* ACanvas) {
  if (!IsInplace || !OnDrawBackground) return false;
  bool handled = false;
  OnDrawBackground(this, ACanvas, handled);
  return handled;
}

// PushDC and PopDC enclose the clip changes, so the caller's clipping is restored whichever case
// runs. Unless ANoClip is set, AClipRect is left unpainted.
void TcxCustomEditViewInfo::PaintBackgroundRect(TcxCanvas* ACanvas, const TRect& R, bool ANoClip,
                                                const TRect& AClipRect) {
  ACanvas->PushDC();
  if (!ANoClip) ACanvas->ExcludeFromClip(AClipRect);
  switch (BackgroundKind()) {
    case ebkCustom:
      // Confines the handler to R, since it receives the whole canvas and no rectangle.
      ACanvas->IntersectClip(R);
      PaintBackgroundByHandler(ACanvas);
      break;
    case ebkFrameAndFill: cxDrawEditBackgroundAndButtons(ACanvas, this, true, ebkFrameAndFill); break;
    case ebkNone: break;
    case ebkSolid: cxFillSolidRect(ACanvas, R, BackgroundColor); break;
    case ebkParentImage:
      // The parent's image can only be fetched through the editor control; without one, nothing is
      // painted here.
      if (Edit) cxDrawParentImage(Edit, ACanvas, R, true);
      break;
    case ebkParentThemed:
      if (Edit) cxDrawParentImage(Edit, ACanvas, R, false);
      break;
  }
  ACanvas->PopDC();
}

// For a standalone editor with a border, the theme draws the frame with the content area clipped
// out, and the brush then covers what lies between that area and BorderRect. In place or without a
// border, the brush simply fills the bounds.
void TcxCustomEditViewInfo::DrawNativeEditBackground(TcxCanvas* ACanvas, bool AFillContent,
                                                     TcxEditBackgroundKind AKind, HBRUSH ABrush) {
  TRect content = Bounds;
  bool border = BorderStyle != cbsNone;
  if (!IsInplace && border) {
    // Bounds of 0, 0, 100, 20 give a content area of 3, 3, 96, 17. Clipping it out below keeps the
    // theme's frame drawing from painting over the content.
    content = TRect(Bounds.Left + 3, Bounds.Top + 3, Bounds.Right - 4, Bounds.Bottom - 3);
    if (HTHEME theme = ThemeServices()->Theme(teEdit)) {
      Integer part = cxDwmCompositionOn() ? 6 : 1;
      ACanvas->PushClipRegion();
      ACanvas->ExcludeFromClip(content);
      // A frame with see-through pixels needs the parent's image beneath it, so that is painted
      // before the theme part.
      if (IsThemeBackgroundPartiallyTransparent(theme, part, NativeState) && Edit)
        cxDrawParentImage(Edit, ACanvas, Bounds, false);
      DrawThemeBackground(theme, ACanvas->Handle(), part, NativeState, Bounds.AsRECT(), nullptr);
      ACanvas->PopClipRegion();
    }
  }
  // The frame is already drawn at this point; transparency just leaves out the fill.
  if (Transparent) return;
  if (!IsInplace && border)
    cxFillFrameRingWithBrush(ACanvas, content, BorderRect, ABrush);
  else
    cxWinFillRect(ACanvas->Handle(), content, ABrush);
}

void TcxCustomEditViewInfo::PaintContent(TcxCanvas* ACanvas) {
  cxDrawEditBackgroundAndButtons(ACanvas, this, true, BackgroundKind());
}

void TcxCustomEditViewInfo::PaintOn(TcxCanvas* ACanvas) {
  // The handler runs before the container's painting, so what that draws lies on top of the
  // handler's output.
  if (OnPaint) OnPaint(this, ACanvas);
  TcxContainerViewInfo::PaintOn(ACanvas);
}

// The flag stops a paint that is triggered while the buttons are being drawn from starting the
// loop again. A canvas that belongs to one of the editor's child windows is skipped, as the button
// coordinates are not meant for it.
void TcxCustomEditViewInfo::PaintButtons(TcxCanvas* ACanvas) {
  if (IsPaintingButtons) return;
  if (Edit && Edit->OwnsChildWindow(WindowFromDC(ACanvas->Handle()))) return;
  IsPaintingButtons = true;
  for (Integer i = 0; i < ButtonCount(); ++i) PaintButton(ACanvas, i);
  IsPaintingButtons = false;
}

// Buttons --------------------------------------------------------------------

void TcxCustomEditViewInfo::PaintButton(TcxCanvas* ACanvas, Integer i) {
  TcxEditButtonViewInfo* b = ButtonsInfo[i].get();
  // Refreshed at paint time, because the view info's background colour may have changed since the
  // buttons were calculated.
  b->Data.BackgroundColor = BackgroundColor;
  if (Empty(b->VisibleBounds)) return;
  // Clipping is needed only where the button reaches beyond BorderRect, as one does that was wider
  // than the room left for it. The same condition guards the pop below, so push and pop stay
  // paired.
  bool clip = b->Bounds.Left < BorderRect.Left || b->Bounds.Top < BorderRect.Top || b->Bounds.Right > BorderRect.Right ||
              b->Bounds.Bottom > BorderRect.Bottom;
  if (clip) {
    ACanvas->PushClipRegion();
    ACanvas->IntersectClip(b->VisibleBounds);
  }
  bool handled = false;
  if (OnDrawButton) OnDrawButton(this, ACanvas, handled, i);
  if (!handled) DrawButton(ACanvas, i);
  if (clip) ACanvas->PopClipRegion();
}

// Draws border, background and content in that order. The border step returns the background and
// text colours, shrinks r to the area still to be filled, and sets the content rectangle.
void TcxCustomEditViewInfo::DrawButton(TcxCanvas* ACanvas, Integer i) {
  TcxEditButtonViewInfo* b = ButtonsInfo[i].get();
  TColor textColor = clBtnText, bk = clBtnFace;
  TRect r = b->Bounds;
  std::unique_ptr<TBitmap> bitmap;
  std::unique_ptr<TcxCanvas> bmpCanvas;
  TcxCanvas* c = ACanvas;
  // Buttons with a usable glyph, and skinned ones, are composed in a bitmap and copied in one go,
  // so half-drawn stages do not show. The moved window origin lets the drawing code keep the
  // editor's coordinates: a button at 83 lands at 0 in the bitmap.
  if ((b->Data.Kind == bkGlyph && b->Data.Glyph && cxIsGlyphUsable(b->Data.Glyph)) || Painter) {
    bitmap = std::make_unique<TBitmap>();
    bitmap->SetWidth(r.Right - r.Left);
    bitmap->SetHeight(r.Bottom - r.Top);
    bmpCanvas = std::make_unique<TcxCanvas>(bitmap->Canvas());
    bmpCanvas->SetWindowOrigin(TPoint(r.Left, r.Top));
    c = bmpCanvas.get();
  }
  TRect content;
  DrawButtonBorder(c, i, bk, textColor, content, r);
  if (!Empty(r)) {
    bool handled = false;
    if (OnDrawButtonBackground) OnDrawButtonBackground(this, c, handled, i, r);
    if (!handled) {
      if (NativeStyle)
        DrawNativeButtonBackground(c, b, r);
      else
        DrawButtonBackground(c, b, bk, r);
    }
  }
  // The content of a pressed button moves by one pixel only when there is no editor control. An
  // empty content rectangle, as for a themed drop-down button, leaves this step out.
  if (!Empty(content)) DrawButtonContent(c, i, b->Data.State == 2 && !Edit ? 1 : 0, bk, textColor, content);
  if (bitmap) {
    // The origin goes back to zero before the copy, since the bitmap is read from its own top left
    // corner.
    bmpCanvas->SetWindowOrigin(TPoint(0, 0));
    ACanvas->Canvas()->Draw(b->Bounds.Left, b->Bounds.Top, bitmap.get());
  }
}

// The first that applies decides: the handler, the theme, the skin, then the button style. A
// handler that reports handled must fill in AContentRect itself, otherwise the content is not
// drawn.
void TcxCustomEditViewInfo::DrawButtonBorder(TcxCanvas* ACanvas, Integer i, TColor& ABackgroundColor,
                                             TColor& ATextColor, TRect& AContentRect, TRect& R) {
  TcxEditButtonViewInfo* b = ButtonsInfo[i].get();
  bool handled = false;
  if (OnDrawButtonBorder) OnDrawButtonBorder(this, ACanvas, handled, AContentRect, R, i);
  if (handled) return;
  // A NativeState of 0 is what CalculateNativeInfo leaves for buttons without a theme, so those
  // fall through to the branches below.
  if (b->Data.NativeState != 0) return PaintThemedButtonFrame(ACanvas, b, ABackgroundColor, ATextColor, AContentRect, R);
  if (Painter) {
    AContentRect = R;
    // A skin draws no border at this point, so the content is the whole button. Where it gives no
    // background, the editor's normal style supplies one; without an editor, disabled buttons get
    // the face colour and others the window colour.
    TColor bk = clDefault, tx = clDefault;
    GetSkinColors(bk, tx);
    if (bk == clDefault) bk = Edit ? Edit->Style()->Color() : (b->Data.State == 0 ? clBtnFace : clWindow);
    ABackgroundColor = bk;
    ATextColor = tx == clDefault ? clBtnText : tx;
    return;
  }
  switch (b->Data.Style) {
    case btsFlat: DrawFlatButtonBorder(ACanvas, b, ABackgroundColor, ATextColor, AContentRect, R); break;
    // The simple style has a look of its own only at rest or when disabled; when pressed or hot it
    // borrows the flat one.
    case btsSimple:
      if (b->Data.State == 2 || b->Data.State == 3)
        DrawFlatButtonBorder(ACanvas, b, ABackgroundColor, ATextColor, AContentRect, R);
      else
        DrawSimpleButtonBorder(ACanvas, b, ABackgroundColor, ATextColor, AContentRect, R);
      break;
    case btsHotFlat: DrawHotFlatButtonBorder(ACanvas, b, ABackgroundColor, ATextColor, AContentRect, R); break;
    case btsUltraFlat: DrawUltraFlatButtonBorder(ACanvas, b, ABackgroundColor, ATextColor, AContentRect, R, false); break;
    case btsOffice11: DrawUltraFlatButtonBorder(ACanvas, b, ABackgroundColor, ATextColor, AContentRect, R, true); break;
    default: Draw3DButtonBorder(ACanvas, b, ABackgroundColor, ATextColor, AContentRect, R); break;
  }
}

namespace {
TColor Face(TcxCustomEditViewInfo* VI, TcxEditButtonViewInfo* B) {
  return B->Data.Transparent ? VI->BackgroundColor : clBtnFace;
}
// Paints a column one pixel wide and takes it off the rectangle, so successive calls work inwards:
// 80 to 100 becomes 81 to 100. LineRight does the same from the other side.
void LineLeft(TcxCanvas* C, TRect& R, TColor Color) {
  C->FillRectColor(TRect(R.Left, R.Top, R.Left + 1, R.Bottom), Color);
  ++R.Left;
}
void LineRight(TcxCanvas* C, TRect& R, TColor Color) {
  C->FillRectColor(TRect(R.Right - 1, R.Top, R.Right, R.Bottom), Color);
  --R.Right;
}
}  // namespace

// A pressed button gets a shadow frame and an inner one in the face colour, which looks sunken;
// otherwise two light and dark frames make it look raised. The content is whatever R is after both
// frames.
void TcxCustomEditViewInfo::Draw3DButtonBorder(TcxCanvas* ACanvas, TcxEditButtonViewInfo* AButton,
                                               TColor& ABackgroundColor, TColor& ATextColor, TRect& AContentRect,
                                               TRect& R) {
  TColor face = Face(this, AButton);
  ABackgroundColor = face;
  if (AButton->Data.State == 2) {
    cxDrawEditRectFrame(ACanvas, R, clBtnShadow);
    cxDrawEditRectFrame(ACanvas, R, face);
  } else {
    cxDrawEditFrame(ACanvas, R, cl3DLight, cl3DDkShadow);
    cxDrawEditFrame(ACanvas, R, clBtnHighlight, clBtnShadow);
  }
  AContentRect = R;
}

void TcxCustomEditViewInfo::DrawFlatButtonBorder(TcxCanvas* ACanvas, TcxEditButtonViewInfo* AButton,
                                                 TColor& ABackgroundColor, TColor& ATextColor, TRect& AContentRect,
                                                 TRect& R) {
  TColor face = Face(this, AButton);
  ABackgroundColor = face;
  LineLeft(ACanvas, R, face);
  // Pressing swaps the light and dark sides of the single frame, which turns the raised edge into
  // a sunken one.
  if (AButton->Data.State == 2)
    cxDrawEditFrame(ACanvas, R, clBtnShadow, clBtnHighlight);
  else
    cxDrawEditFrame(ACanvas, R, clBtnHighlight, clBtnShadow);
  LineRight(ACanvas, R, face);
  AContentRect = R;
}

void TcxCustomEditViewInfo::DrawSimpleButtonBorder(TcxCanvas* ACanvas, TcxEditButtonViewInfo* AButton,
                                                   TColor& ABackgroundColor, TColor& ATextColor, TRect& AContentRect,
                                                   TRect& R) {
  // The outer frame is drawn in the editor's background colour so that it blends in. A transparent
  // editor leaves it out, because it would cover the parent's image.
  if (!Transparent) cxDrawEditRectFrame(ACanvas, R, BackgroundColor);
  TColor face = Face(this, AButton);
  ABackgroundColor = face;
  LineLeft(ACanvas, R, face);
  LineRight(ACanvas, R, face);
  AContentRect = R;
}

void TcxCustomEditViewInfo::DrawHotFlatButtonBorder(TcxCanvas* ACanvas, TcxEditButtonViewInfo* AButton,
                                                    TColor& ABackgroundColor, TColor& ATextColor,
                                                    TRect& AContentRect, TRect& R) {
  Integer s = AButton->Data.State;
  if (AButton->Data.Transparent)
    ABackgroundColor = BackgroundColor;
  else
    ABackgroundColor = s == 2 ? clBtnText : s == 3 ? clBtnShadow : clBtnFace;
  // The button next to the content gets a full frame. The others leave their inner side in the
  // button's colour, because the neighbour there already draws a shadow line on its outer side;
  // two buttons are thus parted by one line, not two.
  bool touchesContent = AButton->Data.LeftAlignment ? AButton->Data.Rightmost : AButton->Data.Leftmost;
  if (touchesContent) {
    cxDrawEditRectFrame(ACanvas, R, clBtnShadow);
  } else {
    // Shadow lines on the outer sides, the inner side in the face colour.
    TRect r = R;
    ACanvas->FillRectColor(TRect(r.Left, r.Top, r.Right, r.Top + 1), clBtnShadow);
    ACanvas->FillRectColor(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), clBtnShadow);
    if (AButton->Data.LeftAlignment) {
      ACanvas->FillRectColor(TRect(r.Left, r.Top, r.Left + 1, r.Bottom), clBtnShadow);
      ACanvas->FillRectColor(TRect(r.Right - 1, r.Top, r.Right, r.Bottom), ABackgroundColor);
    } else {
      ACanvas->FillRectColor(TRect(r.Right - 1, r.Top, r.Right, r.Bottom), clBtnShadow);
      ACanvas->FillRectColor(TRect(r.Left, r.Top, r.Left + 1, r.Bottom), ABackgroundColor);
    }
    InflateRect(R, -1, -1);
  }
  // The text colour is reversed against the darker pressed and hot backgrounds. A transparent hot
  // button keeps the editor's background, so its text takes the shadow colour instead of the
  // window colour.
  if (s <= 1)
    ATextColor = clBtnText;
  else
    ATextColor = s == 3 && AButton->Data.Transparent ? clBtnShadow : clWindow;
  LineLeft(ACanvas, R, ABackgroundColor);
  LineRight(ACanvas, R, ABackgroundColor);
  AContentRect = R;
}

void TcxCustomEditViewInfo::DrawUltraFlatButtonBorder(TcxCanvas* ACanvas, TcxEditButtonViewInfo* AButton,
                                                      TColor& ABackgroundColor, TColor& ATextColor,
                                                      TRect& AContentRect, TRect& R, bool AIsOffice11) {
  Integer s = AButton->Data.State;
  bool hotOrPressed = s == 2 || s == 3;
  // A transparent button keeps the editor's background even when hot or pressed, so only its frame
  // shows the state.
  if (AButton->Data.Transparent)
    ABackgroundColor = BackgroundColor;
  else if (hotOrPressed)
    ABackgroundColor = cxFlatButtonStateColor(s == 2, AIsOffice11);
  else
    ABackgroundColor = AIsOffice11 ? cxOffice11Painter()->GetButtonFaceColor(cxbsNormal) : clBtnFace;
  TColor frame = cxEditHotBorderColor(AIsOffice11);
  // In place, the border style is always none, so the 4 in PaintOptions, set by
  // ComputePaintOptions for external border bounds, tells whether there is a border.
  bool noBorder = IsInplace ? (PaintOptions & 4) == 0 : BorderStyle == cbsNone;
  if (!hotOrPressed || noBorder) {
    if (hotOrPressed)
      cxDrawEditRectFrame(ACanvas, R, frame);
    else if (!Transparent)
      cxDrawEditRectFrame(ACanvas, R, ABackgroundColor);
    else
      InflateRect(R, -1, -1);
    // The content gets a pixel back on the left and right but not at the top and bottom: a frame
    // taken from 80 to 100 leaves 81 to 99, and the content again spans 80 to 100.
    AContentRect = TRect(R.Left - 1, R.Top, R.Right + 1, R.Bottom);
    return;
  }
  bool left = AButton->Data.LeftAlignment;
  bool outerFirst = left ? AButton->Data.Leftmost : AButton->Data.Rightmost;
  bool meetsBorder = left ? R.Left <= BorderRect.Left : R.Right >= BorderRect.Right;
  if (left) {
    if (outerFirst) ++R.Left; else LineLeft(ACanvas, R, frame);
    if (!meetsBorder) LineRight(ACanvas, R, frame); else --R.Right;
  } else {
    if (!outerFirst) LineLeft(ACanvas, R, frame); else ++R.Left;
    if (!meetsBorder) LineRight(ACanvas, R, frame); else --R.Right;
  }
  InflateRect(R, -1, -1);
  AContentRect = R;
}

void TcxCustomEditViewInfo::PaintThemedButtonFrame(TcxCanvas* ACanvas, TcxEditButtonViewInfo* AButton,
                                                   TColor& ABackgroundColor, TColor& ATextColor,
                                                   TRect& AContentRect, TRect& R) {
  // The combo box theme part already contains the arrow. The empty content rectangle makes
  // DrawButton skip the content, which would otherwise draw a second arrow.
  if (AButton->Data.NativeDropDown) {
    AContentRect = TRect();
    return;
  }
  // Set in advance, so that the whole button serves as content if no theme is open.
  AContentRect = R;
  if (HTHEME theme = ThemeServices()->Theme(teButton))
    GetThemeBackgroundContentRect(theme, ACanvas->Handle(), 1, AButton->Data.NativeState, AButton->Bounds.AsRECT(),
                                  AContentRect.AsRECT());
}

void TcxCustomEditViewInfo::DrawNativeButtonBackground(TcxCanvas* ACanvas, TcxEditButtonViewInfo* AButton,
                                                       const TRect& R) {
  HTHEME theme = ThemeServices()->Theme(AButton->Data.NativeDropDown ? teComboBox : teButton);
  if (!theme) return;
  Integer part = 1;
  // Has to choose the same part as CalculateNativeInfo, whose NativeState and transparency result
  // belong to it.
  if (AButton->Data.NativeDropDown && !IsInplace && cxDwmCompositionOn()) part = AButton->Data.LeftAlignment ? 7 : 6;
  dxUxTheme::DrawThemeBackground(theme, ACanvas->Handle(), part, AButton->Data.NativeState, R);
}

void TcxCustomEditViewInfo::DrawButtonBackground(TcxCanvas* ACanvas, TcxEditButtonViewInfo* AButton, TColor AColor,
                                                 const TRect& R) {
  const auto& d = AButton->Data;
  // The gradient is kept for enabled, opaque Office 11 buttons without a skin; everything else
  // gets a plain fill. The start values apply to the normal state, and hot or pressed replaces
  // both colours.
  if (d.Style == btsOffice11 && d.Gradient && !d.Transparent && d.State != 0 && !Painter) {
    TColor c1 = Office2003HeaderStartColor(), c2 = Office2003HeaderEndColor();
    if (d.State == 3) c1 = Office2003HotColor(), c2 = Office2003HotEndColor();
    if (d.State == 2) c1 = Office2003PressedColor(), c2 = Office2003PressedEndColor();
    // The gradient is laid over the height of BorderRect and clipped to R, so its shades do not
    // depend on how much a button's own border took off, and neighbouring buttons match. The
    // normal state stretches it by one pixel at the top and bottom.
    TRect g(AButton->Bounds.Left, BorderRect.Top, AButton->Bounds.Right, BorderRect.Bottom);
    if (d.State == 1) InflateRect(g, 0, 1);
    ACanvas->PushClipRegion();
    ACanvas->IntersectClip(R);
    dxPaintGradient(ACanvas->Handle(), g, c1, false, c2);
    ACanvas->PopClipRegion();
    return;
  }
  cxFillSolidRect(ACanvas, R, AColor);
}

void TcxCustomEditViewInfo::DrawButtonContent(TcxCanvas* ACanvas, Integer i, Integer AContentShift,
                                              TColor ABackgroundColor, TColor ATextColor, const TRect& AContentRect) {
  TcxEditButtonViewInfo* b = ButtonsInfo[i].get();
  const auto& d = b->Data;
  bool disabled = d.State == 0;
  // State and clip region are saved together and restored in reverse order at the end, so font,
  // brush and clip changes made for one button do not reach the next.
  ACanvas->PushState();
  ACanvas->PushClipRegion();
  ACanvas->IntersectClip(AContentRect);
  Integer cw = AContentRect.Right - AContentRect.Left, ch = AContentRect.Bottom - AContentRect.Top;
  // Centres an item and, for a pressed button, moves it by a pixel only where that still fits. An
  // item 7 wide in a content 16 wide starts at offset 4, or at 5 when shifted; one as wide as the
  // content stays put.
  auto place = [&](Integer w, Integer h) {
    TPoint p(AContentRect.Left + (cw - w) / 2, AContentRect.Top + (ch - h) / 2);
    if (AContentShift) {
      if (p.X + w + 1 <= AContentRect.Right) ++p.X;
      if (p.Y + h + 1 <= AContentRect.Bottom) ++p.Y;
    }
    return p;
  };
  if (Painter) {
    static const TcxButtonState kStates[] = {cxbsDisabled, cxbsNormal, cxbsPressed, cxbsHot};
    // The skin receives a number for the kind: 3 for an ellipsis, 1 for a drop-down and 2 for
    // anything else. Glyphs and captions are not part of it, so the code below still draws those
    // over the skinned button.
    Integer kind = d.Kind == bkEllipsis ? 3 : d.Kind == bkDown ? 1 : 2;
    Painter->PaintEditButton(ACanvas, b->Bounds, kind, kStates[std::clamp<Integer>(d.State, 0, 3)]);
  }
  if (!Painter || d.Kind == bkGlyph || d.Kind == bkText) {
    switch (d.Kind) {
      case bkEllipsis: {
        // A content wider than 11 gets dots of 2 pixels, starting at 0, 4 and 8 and 10 wide in
        // total. A narrower one gets single pixels at 0, 3 and 6, which makes 7.
        Integer dot = cw > 11 ? 2 : 1;
        Integer w = 3 * dot + 4;
        TPoint p = place(w, dot);
        auto dots = [&](Integer dx, TColor color) {
          for (Integer k = 0; k < 3; ++k) {
            Integer x = p.X + dx + k * (dot + 2);
            ACanvas->FillRectColor(TRect(x, p.Y + dx, x + dot, p.Y + dx + dot), color);
          }
        };
        // The light copy, one pixel down and right, goes first and the dark one over it, which
        // gives the engraved look of a disabled item. The arrow and the caption below use the same
        // order.
        if (disabled) {
          dots(1, clBtnHighlight);
          dots(0, clBtnShadow);
        } else {
          dots(0, ATextColor);
        }
        break;
      }
      case bkDown: {
        // The arrow is centred over the full button width rather than the content, so side borders
        // of unequal width do not push it off centre. In place, the full height is used as well.
        TRect r(b->Bounds.Left, AContentRect.Top, b->Bounds.Right, AContentRect.Bottom);
        if (d.IsInplace) r.Top = b->Bounds.Top, r.Bottom = b->Bounds.Bottom;
        if (AContentShift) OffsetRect(r, 1, 1);
        if (disabled) {
          TRect r1 = r;
          OffsetRect(r1, 1, 1);
          cxStandardPainter()->PaintArrow(ACanvas, r1, apDown, clBtnHighlight);
          cxStandardPainter()->PaintArrow(ACanvas, r, apDown, clBtnShadow);
        } else {
          cxStandardPainter()->PaintArrow(ACanvas, r, apDown, ATextColor);
        }
        break;
      }
      case bkGlyph:
        if (d.Glyph && cxIsGlyphUsable(d.Glyph)) {
          // The size is limited to the content, so a glyph that is too large starts at its top
          // left corner and not at a negative offset.
          Integer w = std::min<Integer>(cw, d.Glyph->Width()), h = std::min<Integer>(ch, d.Glyph->Height());
          TPoint p = place(w, h);
          cxDrawGlyphOnCxCanvas(ACanvas, p.X, p.Y, d.Glyph, !disabled, clNone);
        }
        break;
      case bkText: {
        ACanvas->Brush()->SetStyle(bsClear);
        if (Font) ACanvas->Font()->Assign(Font);
        TRect r = AContentRect;
        r.Left += 1;
        r.Right -= 2;
        if (!IsInplace) r.Top += 1, r.Bottom -= 1;
        // A pressed or hot button of the hot-flat style uses the reversed colour from its border
        // step, since the button's own colour might not show on the dark background. Otherwise the
        // button's colour counts, and clDefault stands for the editor's text colour.
        TColor color = (d.Style == btsHotFlat && (d.State == 2 || d.State == 3)) ? ATextColor
                       : d.TextColor == clDefault                              ? TextColor
                                                                               : d.TextColor;
        if (AContentShift) OffsetRect(r, 1, 1);
        Cardinal flags = AlignmentFlags(d.ContentAlignment) | kTextFlagsBase;
        if (disabled) {
          TRect r1 = r;
          OffsetRect(r1, 1, 1);
          ACanvas->Font()->SetColor(clBtnHighlight);
          ACanvas->PaintText(d.Caption, r1, flags);
          color = clBtnShadow;
        }
        ACanvas->Font()->SetColor(color);
        ACanvas->PaintText(d.Caption, r, flags);
        break;
      }
    }
  }
  ACanvas->PopClipRegion();
  ACanvas->PopState();
}

// Both results start as clDefault, which tells the caller to use its own colour. The skin's colour
// is given only if neither the current nor the normal style has that colour assigned, so an
// explicit choice beats the skin. In place or without an editor, the skin is not asked.
void TcxCustomEditViewInfo::GetSkinColors(TColor& ABackgroundColor, TColor& ATextColor) {
  ABackgroundColor = clDefault;
  ATextColor = clDefault;
  if (!Painter || IsInplace || !Edit) return;
  TcxContainerStyle* cur = Edit->GetCurrentStyle();
  TcxContainerStyle* normal = Edit->Style();
  if (!cur->IsValueAssigned(csvColor) && !normal->IsValueAssigned(csvColor))
    ABackgroundColor = Painter->GetEditorBackColor(!Enabled);
  if (!cur->IsValueAssigned(csvTextColor) && !normal->IsValueAssigned(csvTextColor))
    ATextColor = Painter->GetEditorTextColor(!Enabled);
}

bool TcxCustomEditViewInfo::HasHotButton() {
  for (auto& b : ButtonsInfo)
    if (b->Data.State == 3) return true;
  return false;
}

// Tests the full Bounds, not VisibleBounds, so the part of a button that was cut off for lack of
// room counts as well.
bool TcxCustomEditViewInfo::IsPointOnButton(TPoint P) {
  P.X -= Bounds.Left;
  P.Y -= Bounds.Top;
  for (auto& b : ButtonsInfo) {
    TRect r = b->Bounds;
    OffsetRect(r, -Bounds.Left, -Bounds.Top);
    if (PtInRect(r, P)) return true;
  }
  return false;
}

// Asks the three button handlers in turn, with a null canvas, and stops at the first that reports
// handled. Such a handler must therefore cope with a null canvas, and the two that take rectangles
// get empty ones here.
bool TcxCustomEditViewInfo::HasCustomButtonDraw(Integer i) {
  bool h = false;
  TRect a, b;
  if (OnDrawButtonBorder) OnDrawButtonBorder(this, nullptr, h, a, b, i);
  if (!h && OnDrawButtonBackground) OnDrawButtonBackground(this, nullptr, h, i, a);
  if (!h && OnDrawButton) OnDrawButton(this, nullptr, h, i);
  return h;
}

// Hints ----------------------------------------------------------------------

Integer TcxCustomEditViewInfo::GetPartAt(TPoint P) {
  if (!PtInRect(BorderRect, P)) return -2;
  for (auto& b : ButtonsInfo)
    if (b->Data.State == 3) return b->ButtonIndex;
  return -1;
}

bool TcxCustomEditViewInfo::GetHintInfo(TcxCanvas* ACanvas, TPoint P, String& AText, bool& AIsMultiLine,
                                        TRect& ATextRect) {
  AText = "";
  AIsMultiLine = false;
  Integer part = GetPartAt(P);
  if (part >= 0 && Properties && part < Properties->Buttons()->Count()) {
    AText = Properties->Buttons()->Items(part)->Hint();
    // Only the part before the bar is the short hint: a text of "Open|Opens the list" shows
    // "Open". A hint that starts with the bar ends up empty, and the method then returns false.
    size_t bar = AText.find('|');
    if (bar != String::npos) AText.resize(bar);
    // Where a hint window would show the text: under the mouse cursor.
    THintWindow hint(nullptr);
    Integer screenWidth = Screen ? Screen->Width() : GetSystemMetrics(SM_CXSCREEN);
    ATextRect = hint.CalcHintRect(screenWidth, AText, nullptr);
    TSize cursor{};
    cxGetMouseCursorExtent(cursor);
    // Places the rectangle at P, lowered by the height of the mouse cursor so that the pointer
    // does not cover the text. ATextRect is not written when no button is found.
    OffsetRect(ATextRect, P.X, P.Y + cursor.cy);
  }
  return !AText.empty();
}

bool TcxCustomEditViewInfo::NeedShowHint(TcxCanvas* ACanvas, TPoint P, String& AText, bool& AIsMultiLine) {
  TRect r;
  return GetHintInfo(ACanvas, P, AText, AIsMultiLine, r);
}

// Changes ---------------------------------------------------------------------

bool TcxCustomEditViewInfo::Repaint(TWinControl* AControl, TcxCustomEditViewInfo* AOld) {
  return RepaintExcept(AControl, TRect(), AOld);
}

// Invalidates what differs from an older view info while sparing the inner editor's area, which
// saves it from flickering. The result says whether a difference was found; without an old view
// info the area is invalidated, yet the result is false.
bool TcxCustomEditViewInfo::RepaintExcept(TWinControl* AControl, const TRect& AInnerEditRect,
                                          TcxCustomEditViewInfo* AOld) {
  // A control without a window has nothing to invalidate, and reading Handle could create the
  // window, so this check comes first.
  if (!AControl || !AControl->HandleAllocated()) return false;
  HWND wnd = AControl->Handle();
  TRect r = Bounds;
  OffsetRect(r, -Bounds.Left, -Bounds.Top);
  TRect inner = AInnerEditRect;
  IntersectRect(inner, inner, ClientRect);
  if (!AOld) {
    cxInvalidateFrameRing(wnd, r, inner, false);
    return false;
  }
  bool result = false;
  // These differences affect the whole surface. A changed container state counts only if
  // RepaintsOnStateChange says so, because a mere hover often changes nothing visible.
  bool changed = AOld->NativeState != NativeState || AOld->BackgroundColor != BackgroundColor ||
                 AOld->ButtonCount() != ButtonCount() ||
                 (!(AOld->ContainerState == ContainerState) && RepaintsOnStateChange());
  if (changed) {
    cxInvalidateFrameRing(wnd, r, inner, AOld->EraseBackground);
    result = true;
  } else if ((BorderStyle != cbsNone && AOld->BorderColor != BorderColor) || AOld->BorderStyle != BorderStyle) {
    cxInvalidateFrameRing(wnd, r, BorderRect, false);
    result = true;
  }
  // Buttons are compared pairwise, which needs equal counts; differing counts were already handled
  // above as a full change.
  if (AOld->ButtonCount() == ButtonCount())
    for (Integer i = 0; i < ButtonCount(); ++i)
      if (ButtonsInfo[i]->Repaint(AControl, AOld->ButtonsInfo[i].get(), TPoint(-Bounds.Left, -Bounds.Top))) result = true;
  return result;
}

// Adds to the container's region the buttons that changed, or the whole bounds if the border,
// native state or number of buttons differs. A view info of another class adds nothing.
TcxRegion* TcxCustomEditViewInfo::GetRepaintRegion(TcxContainerViewInfo* Other) {
  TcxRegion* region = TcxContainerViewInfo::GetRepaintRegion(Other);
  auto* old = dynamic_cast<TcxCustomEditViewInfo*>(Other);
  if (!old) return region;
  bool same = ((BorderStyle == cbsNone) || old->BorderColor == BorderColor) && old->BorderStyle == BorderStyle &&
              old->NativeState == NativeState && old->ButtonCount() == ButtonCount();
  if (same) {
    for (Integer i = 0; i < ButtonCount(); ++i) {
      HRGN r = ButtonsInfo[i]->GetUpdateRegion(old->ButtonsInfo[i].get());
      if (!cxIsRegionEmpty(r)) cxUniteRegion(region->Handle(), r);
      // Each region handle obtained here is merged into the result and then deleted, also when it
      // was empty; otherwise every comparison would leak GDI objects.
      DeleteObject(r);
    }
  } else if (!Empty(Bounds)) {
    HRGN r = CreateRectRgn(Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom);
    cxUniteRegion(region->Handle(), r);
    DeleteObject(r);
  }
  return region;
}

// Copies what RepaintExcept and GetRepaintRegion compare, so that a copy can serve as the old
// state later. A field added to those comparisons has to be added here as well.
void TcxCustomEditViewInfo::AssignFrom(TcxContainerViewInfo* Source) {
  if (auto* s = dynamic_cast<TcxCustomEditViewInfo*>(Source)) {
    ChangeBackgroundColor(s->BackgroundColor);
    BorderColor = s->BorderColor;
    BorderStyle = s->BorderStyle;
    ContainerState = s->ContainerState;
    NativeState = s->NativeState;
    // The count is matched first, so that each source button has an entry to be copied into.
    SetButtonCount(s->ButtonCount());
    for (Integer i = 0; i < ButtonCount(); ++i) ButtonsInfo[i]->Assign(s->ButtonsInfo[i].get());
    PressedButton = s->PressedButton;
    SelectedButton = s->SelectedButton;
    EraseBackground = s->EraseBackground;
    BorderRect = s->BorderRect;
    Bounds = s->Bounds;
  }
  TcxContainerViewInfo::AssignFrom(Source);
}

// Moves both rectangles of each button, since drawing uses Bounds and hit testing VisibleBounds;
// moving just one would pull them apart.
void TcxCustomEditViewInfo::MoveBy(Integer DX, Integer DY) {
  TcxContainerViewInfo::MoveBy(DX, DY);
  OffsetRect(InnerEditRect, DX, DY);
  OffsetRect(ShadowRect, DX, DY);
  for (auto& b : ButtonsInfo) {
    OffsetRect(b->Bounds, DX, DY);
    OffsetRect(b->VisibleBounds, DX, DY);
  }
}

// ---------------------------------------------------------------------------
// Paint utilities that need the editor classes

void cxDrawEditBackgroundAndButtons(TcxCanvas* ACanvas, TcxCustomEditViewInfo* AViewInfo, bool AFillContent,
                                    TcxEditBackgroundKind ANativeBackgroundKind) {
  TcxCustomEditViewInfo* vi = AViewInfo;
  // The buttons are clipped out of the background so that their area is not painted twice, which
  // would flicker. If the first button is partly transparent, the background has to be painted
  // beneath them instead; that button stands for the whole row.
  bool excluded = !vi->ButtonsInfo.empty() && !vi->ButtonsInfo[0]->Data.PartiallyTransparent;
  if (excluded) {
    ACanvas->PushClipRegion();
    for (auto& b : vi->ButtonsInfo) ACanvas->ExcludeFromClip(b->VisibleBounds);
  }
  HBRUSH brush = cxBrushFromColor(vi->BackgroundColor);
  if (vi->PaintBackgroundByHandler(ACanvas)) {
  } else if (vi->NativeStyle) {
    vi->DrawNativeEditBackground(ACanvas, AFillContent, ANativeBackgroundKind, brush);
  } else {
    // Rebuilds the outer rectangle from BorderRect. The shadow is painted before the widths of
    // missing right and bottom edges are added: with BorderRect 2, 2, 98, 18, a width of 2 and no
    // right edge, the shadow uses 0, 0, 98, 20 and the border 0, 0, 100, 20.
    Integer w = cxEditBorderWidth(vi->BorderStyle, vi->Painter);
    TRect r = vi->BorderRect;
    r.Left -= w;
    r.Top -= w;
    if (vi->Edges.Contains(bRight)) r.Right += w;
    if (vi->Edges.Contains(bBottom)) r.Bottom += w;
    if (vi->Shadow) cxPaintContainerShadow(ACanvas, r);
    if (!vi->Edges.Contains(bRight)) r.Right += w;
    if (!vi->Edges.Contains(bBottom)) r.Bottom += w;
    if (vi->BorderStyle != cbsNone) {
      if (vi->Painter) {
        if (!(vi->Transparent && vi->IsInplace) && vi->Edit) cxDrawParentImage(vi->Edit, ACanvas, r);
        ACanvas->DrawRectBorders(r, vi->BorderColor, w, cxBordersAll);
      } else {
        vi->DrawContainerBackground(ACanvas, r);
      }
    }
    if (vi->IsInplace) {
      // When the content is not to be filled, an editor with an inner edit still gets the margin
      // around BorderRect painted, as the inner control does not cover it.
      if (!vi->Transparent) {
        if (AFillContent)
          cxWinFillRect(ACanvas->Handle(), vi->Bounds, brush);
        else if (vi->Edit && vi->Edit->HasInnerEdit())
          cxFillFrameRingWithBrush(ACanvas, vi->Bounds, vi->BorderRect, brush);
      }
    } else if (AFillContent && !vi->Transparent) {
      cxWinFillRect(ACanvas->Handle(), vi->BorderRect, brush);
    }
  }
  // The clip must be restored before the buttons are painted, or the areas excluded above would
  // hide them.
  if (excluded) ACanvas->PopClipRegion();
  vi->PaintButtons(ACanvas);
}

// Counts hidden buttons too, unlike ButtonVisibleCount in the view data.
Integer cxNativeInnerEditHeightCorrection(TcxCustomEditProperties* AProperties, bool AIsInplace) {
  return AIsInplace && AProperties->Buttons()->Count() > 0 ? 1 : 0;
}

// The same rule as HasShadow, except that native style is asked from the look and feel anew and
// not taken from the cached NativeStyle.
bool cxEditViewDataHasShadow(TcxCustomEditViewData* AViewData) {
  TcxCustomEditStyle* s = AViewData->Style;
  return s->Shadow() && !TcxCustomEditViewData::IsNativeStyle(s->LookAndFeel());
}
