/*
 * Lays out, paints and runs a group box whose caption either interrupts a frame or, with the panel
 * style active, lies inside a panel. The view data's Calculate refreshes the control's caption
 * font and text, measures them and leaves rectangles in the view info, which PaintContent then
 * uses for background, caption and border in that order. Changes of alignment or panel style come
 * together in PanelStyleChanged, which refreshes the caption, realigns the children and repaints.
 * AdjustClientRect takes its margins from the view data too, so child controls keep clear of the
 * caption.
 */
#include "cxGroupBox.h"

#include "TypInfo.h"

#include <algorithm>

#include "Messages.h"
#include "Themes.h"
#include "Utf8.h"
#include "VclUtils.h"
#include "cxExtEditUtils.h"
#include "dxOffice11.h"

TOVANI_IMPLEMENT_CLASS(TcxPanelStyle, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCustomGroupBoxProperties, TcxCustomEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxGroupBoxViewInfo, TcxCustomEditViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxGroupBoxViewData, TcxCustomEditViewData)
TOVANI_IMPLEMENT_CLASS(TcxCustomGroupBox, TcxCustomEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxGroupBox, TcxCustomGroupBox)
TOVANI_IMPLEMENT_ENUM_INFO(TcxCaptionAlignment, "alTopLeft", "alTopCenter", "alTopRight", "alBottomLeft",
                           "alBottomCenter", "alBottomRight", "alLeftTop", "alLeftCenter", "alLeftBottom", "alRightTop",
                           "alRightCenter", "alRightBottom", "alCenterCenter")
TOVANI_IMPLEMENT_ENUM_INFO(TcxPanelOffice11BackgroundKind, "pobkGradient", "pobkOffice11Color", "pobkStyleColor")

namespace {
Integer GGroupBoxUnitCounter = 0;
constexpr int kButtonGroupBoxPart = 4;   // BP_GROUPBOX of the button theme
}  // namespace

// Nothing of the group box is registered: the start-up only counts its use.
void cxGroupBoxUnitStartup() { --GGroupBoxUnitCounter; }
void cxGroupBoxUnitShutdown() { ++GGroupBoxUnitCounter; }

// Relies on the enum order: top, bottom, left and right values stand in groups of three, with the
// centre value last. alLeftCenter lies above alBottomRight and not above alLeftBottom, so it gives
// gcsLeft. IsSideCaption, HasShadow and the choice of the font's angle compare against the same
// order.
TcxGroupBoxCaptionSide cxCaptionAlignmentToSide(TcxCaptionAlignment A) {
  if (A <= alTopRight) return gcsTop;
  if (A <= alBottomRight) return gcsBottom;
  if (A <= alLeftBottom) return gcsLeft;
  if (A <= alRightBottom) return gcsRight;
  return gcsCenter;
}

// Answers 0 for left, 1 for the middle and 2 for right. Captions on the left side count as left
// and those on the right side as right, whatever their vertical place.
Integer cxCaptionHorzPlace(TcxCaptionAlignment A) {
  switch (A) {
    case alTopLeft: case alBottomLeft: case alLeftTop: case alLeftCenter: case alLeftBottom: return 0;
    case alTopCenter: case alBottomCenter: case alCenterCenter: return 1;
    default: return 2;
  }
}

// Answers 0 for top, 1 for the middle and 2 for bottom, so alLeftBottom gives 2 just as
// alBottomLeft does.
Integer cxCaptionVertPlace(TcxCaptionAlignment A) {
  switch (A) {
    case alTopLeft: case alTopCenter: case alTopRight: case alLeftTop: case alRightTop: return 0;
    case alLeftCenter: case alRightCenter: case alCenterCenter: return 1;
    default: return 2;
  }
}

// ---------------------------------------------------------------------------
// Panel style

TPersistent* TcxPanelStyle::GetOwner() { return FOwner; }

// A style without an owner just stores its values; there is no control to refresh.
void TcxPanelStyle::Changed() {
  if (FOwner) FOwner->PanelStyleChanged();
}

// Notifies in both directions, since switching the panel on or off changes the whole layout. The
// other setters notify only while the panel is active, because their values have no visible effect
// before that.
void TcxPanelStyle::SetActive(bool Value) {
  if (FActive == Value) return;
  FActive = Value;
  Changed();
}

void TcxPanelStyle::SetCaptionIndent(Integer Value) {
  // The smallest indent is 2, so assigning 0 or a negative number stores 2.
  Value = std::max<Integer>(Value, 2);
  if (FCaptionIndent == Value) return;
  FCaptionIndent = Value;
  if (FActive) Changed();
}

void TcxPanelStyle::SetOfficeBackgroundKind(TcxPanelOffice11BackgroundKind Value) {
  if (FOfficeBackgroundKind == Value) return;
  FOfficeBackgroundKind = Value;
  // The background kind is only looked at under the Office 2003 look, so under another look the
  // new value is stored without a repaint.
  if (FActive && FOwner && FOwner->Style()->LookAndFeel()->Kind() == lfOffice11) Changed();
}

void TcxPanelStyle::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  if (FActive) Changed();
}

void TcxPanelStyle::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TcxPanelStyle*>(Source)) {
    // Active goes first, so the setters after it decide by the new state whether a refresh is due.
    // Each real change refreshes the owner by itself.
    SetActive(s->FActive);
    SetCaptionIndent(s->FCaptionIndent);
    SetWordWrap(s->FWordWrap);
    SetOfficeBackgroundKind(s->FOfficeBackgroundKind);
    return;
  }
  TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------
// Properties

TClass TcxCustomGroupBoxProperties::GetContainerClass() { return TcxGroupBox::StaticClass(); }
TClass TcxCustomGroupBoxProperties::GetViewDataClass() { return TcxGroupBoxViewData::StaticClass(); }
TClass TcxCustomGroupBoxProperties::GetViewInfoClass() { return TcxGroupBoxViewInfo::StaticClass(); }
// The caller owns the result; AdjustClientRect, for one, holds it in a unique_ptr.
TcxCustomEditViewInfo* TcxCustomGroupBoxProperties::CreateViewInfo() { return new TcxGroupBoxViewInfo(); }
TcxCustomEditViewData* TcxCustomGroupBoxProperties::CreateViewData(TcxCustomEditStyle* AStyle, bool AIsInplace,
                                                                   bool APreviewMode) {
  auto* vd = new TcxGroupBoxViewData(this, AStyle, AIsInplace);
  // Set after construction, so the content parameters fetched in the constructor do not see it
  // yet.
  vd->PreviewMode = APreviewMode;
  return vd;
}

// ---------------------------------------------------------------------------
// View data

TcxGroupBoxViewData::TcxGroupBoxViewData(TcxCustomEditProperties* AProperties, TcxCustomEditStyle* AStyle,
                                         bool AIsInplace)
    : TcxCustomEditViewData(AProperties, AStyle, AIsInplace) {
  // Both steps below read the style, so without one NativeStyle and ContentParams keep their
  // initial values.
  if (!Style) return;
  NativeStyle = UsesNativeTheme(Style->LookAndFeel());
  GetContentParams(ContentParams);
}

// A skin painter rules the native theme out. The Office 2003 look asks for it even when
// NativeStyle is off. The control's IsNativeStyle calls this same function, so layout and control
// cannot disagree.
bool TcxGroupBoxViewData::UsesNativeTheme(TcxLookAndFeel* ALookAndFeel) {
  if (!ALookAndFeel || ALookAndFeel->SkinPainter()) return false;
  return cxUseNativeTheme(ALookAndFeel->NativeStyle() || ALookAndFeel->Kind() == lfOffice11, teEdit);
}

// Null when there is no edit control, or when it is not a group box; the callers here test for
// that and fall back to plain editor behaviour.
TcxCustomGroupBox* TcxGroupBoxViewData::GroupBox() const { return dynamic_cast<TcxCustomGroupBox*>(Edit); }

bool TcxGroupBoxViewData::HasShadow() {
  TcxCustomGroupBox* g = GroupBox();
  return g && g->HasShadow() && TcxCustomEditViewData::HasShadow();
}

// For the ultra-flat and Office 2003 borders an enabled box always gets the hot colour, whether or
// not the mouse is over it; a disabled one gets the shadow colour.
TColor TcxGroupBoxViewData::GetBorderColor() {
  TcxEditBorderStyle b = Style->GetBorderStyle();
  if (b == ebsUltraFlat || b == ebsOffice11) return Enabled ? cxEditHotBorderColor(b == ebsOffice11) : clBtnShadow;
  return Style->BorderColor();
}

// Starts from the base border and replaces only the caption's side, because the frame line there
// runs through the middle of the caption. A caption height of 13 gives 13 / 2 + 1 = 7 at the top
// or bottom and 6 at the left or right. Panels, centred captions and in-place editors keep the
// plain border.
void TcxGroupBoxViewData::GetBorderExtent(TRect& AExtent) {
  TcxCustomEditViewData::GetBorderExtent(AExtent);
  TcxCustomGroupBox* g = GroupBox();
  if (!g || IsInplace || g->PanelStyle()->Active() || g->Alignment() == alCenterCenter) return;
  Integer h = g->CaptionHeight();
  switch (cxCaptionAlignmentToSide(g->Alignment())) {
    case gcsTop: AExtent.Top = h / 2 + 1; break;
    case gcsBottom: AExtent.Bottom = h / 2 + 1; break;
    case gcsLeft: AExtent.Left = h / 2; break;
    case gcsRight: AExtent.Right = h / 2; break;
    default: break;
  }
}

void TcxGroupBoxViewData::GetContentExtent(TcxCanvas*, TcxCustomEditViewInfo*, TRect& AExtent) {
  // The base border extent (without the caption's half line), then room
  // for the caption on its side.
  TcxCustomEditViewData::GetBorderExtent(AExtent);
  TcxCustomGroupBox* g = GroupBox();
  if (!g || IsInplace || g->PanelStyle()->Active() || g->Alignment() == alCenterCenter) return;
  // The top border extent is read before any side is overwritten and serves for whichever side has
  // the caption. A caption height of 13 and a border of 2 give 13 + 2 + 3 = 18 pixels.
  Integer room = g->CaptionHeight() + AExtent.Top + 3;
  switch (cxCaptionAlignmentToSide(g->Alignment())) {
    case gcsTop: AExtent.Top = room; break;
    case gcsBottom: AExtent.Bottom = room; break;
    case gcsLeft: AExtent.Left = room; break;
    case gcsRight: AExtent.Right = room; break;
    default: break;
  }
}

void TcxGroupBoxViewData::Calculate(TcxCanvas* ACanvas, const TRect& ABounds, TPoint P, Integer AButton,
                                    TShiftState Shift, TcxCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  auto* vi = static_cast<TcxGroupBoxViewInfo*>(AViewInfo);
  vi->IsDesigning = IsDesigning;
  TcxCustomEditViewData::Calculate(ACanvas, ABounds, P, AButton, Shift, AViewInfo, AIsMouseEvent);
  TcxCustomGroupBox* g = GroupBox();
  vi->GroupBox = g;
  // Cleared first, so the early exits below leave an empty caption rectangle, which DrawCaption
  // takes as nothing to draw.
  vi->CaptionRect = vi->TextRect = TRect();
  if (IsInplace || !g) return;
  // Font and text have to be current before anything is measured; both depend on whether the
  // caption runs along a side.
  g->UpdateCaptionFont();
  g->UpdateCaptionText();
  const String& text = g->CaptionText();
  TcxCaptionAlignment a = g->Alignment();
  Integer W = ABounds.Width(), H = ABounds.Height();
  if (g->PanelStyle()->Active()) {
    // The panel and its caption inside it.
    TRect panel(0, 0, W, H);
    // The shadow takes 3 pixels at the right and bottom, so a box of 185 by 105 leaves a panel of
    // 182 by 102.
    if (vi->Shadow) {
      panel.Right -= 3;
      panel.Bottom -= 3;
    }
    vi->PanelRect = panel;
    Integer bw = cxContainerBorderWidth(vi->BorderStyle);
    Integer indent = g->PanelStyle()->CaptionIndent();
    TRect content = panel;
    InflateRect(content, -bw, -bw);
    Integer hp = cxCaptionHorzPlace(a), vp = cxCaptionVertPlace(a);
    // The indent applies only at the edge the caption leans on; a centred caption gets none in
    // that direction. With a panel 182 wide, a border of 1 and an indent of 2, a right-aligned
    // caption ends at 182 - 1 - 2 = 179.
    if (hp == 0) content.Left += indent;
    if (hp == 2) content.Right -= indent;
    if (vp == 0) content.Top += indent;
    if (vp == 2) content.Bottom -= indent;
    TRect t = content;
    if (!text.empty()) {
      TcxScreenCanvas* sc = cxSharedScreenCanvas();
      sc->SetFont(g->CaptionFont());
      std::u16string w = vcl::ToDrawnUtf16(text);
      // The width is the limit at which wrapped text breaks. It is kept at 1 or more, since a
      // narrow panel can leave a content width of zero or less.
      RECT r = {0, 0, std::max<Integer>(content.Width(), 1), 0};
      UINT flags = DT_CALCRECT | (g->PanelStyle()->WordWrap() ? DT_WORDBREAK : DT_SINGLELINE);
      // DrawTextW measures with the font selected in the device context, so the canvas's font has
      // to be selected there for the call.
      TcxCanvasFontSelection font(sc->Canvas());
      DrawTextW(font.DC(), vcl::W(w), Integer(w.size()), &r, flags);
      Integer tw = r.right - r.left, th = r.bottom - r.top;
      // Places the measured block from the top left, then moves it for right, bottom or centred
      // captions. Content from 1 to 181 with text 60 wide, centred, starts at 1 + (180 - 60) / 2 =
      // 61.
      t = TRect(content.Left, content.Top, content.Left + tw, content.Top + th);
      if (hp == 2) t.Left = content.Right - tw;
      if (hp == 1) t.Left = content.Left + (content.Width() - tw) / 2;
      if (vp == 2) t.Top = content.Bottom - th;
      if (vp == 1) t.Top = content.Top + (content.Height() - th) / 2;
      t.Right = t.Left + tw;
      t.Bottom = t.Top + th;
    } else {
      // Without text the rectangle has no extent, so CaptionRect comes out empty and nothing is
      // drawn.
      t = TRect(content.Left, content.Top, content.Left, content.Top);
    }
    vi->TextRect = t;
    // TextRect may be larger than the panel's content and is kept whole for laying out the text;
    // CaptionRect is the visible part, to which DrawCaption clips.
    IntersectRect(vi->CaptionRect, t, content);
    return;
  }
  // The frame: its caption side moved inward to the middle of the caption.
  Integer h = g->CaptionHeight();
  // With a height of 105 and a caption height of 13, a top caption gives a frame from 6 to 105 and
  // a bottom one from 0 to 99.
  TRect frame(0, 0, W, H);
  if (a != alCenterCenter) switch (cxCaptionAlignmentToSide(a)) {
      case gcsTop: frame.Top = h / 2; break;
      case gcsBottom: frame.Bottom -= h / 2; break;
      case gcsLeft: frame.Left = h / 2; break;
      case gcsRight: frame.Right -= h / 2; break;
      default: break;
    }
  vi->FrameRect = frame;
  // CaptionRect stays empty here, so the border is painted without a gap, although the frame has
  // already been moved inward.
  if (text.empty()) return;
  TcxScreenCanvas* sc = cxSharedScreenCanvas();
  // The caption font may be turned for a side caption. Measuring an upright copy gives w along the
  // text and th across it, and the side cases below swap the two.
  TFont upright;
  upright.Assign(g->CaptionFont());
  upright.SetOrientation(0);
  sc->SetFont(&upright);
  TSize ext = sc->TextExtent(text);
  Integer w = ext.cx, th = ext.cy;
  Integer s = vi->Shadow ? 3 : 0;
  // Starting point for captions that are not on a side: 8 pixels from the left, at the top edge.
  TRect r(8, 0, 8 + w, th);
  switch (a) {
    case alLeftTop: r = TRect(0, 8, th, 9 + w); break;
    case alLeftCenter: {
      // D is the lower end from which the text runs up. With H 105, no shadow and w 40 it is 105 -
      // 65 / 2 = 73, so the rectangle spans 32 to 73, one pixel more than the text because drawing
      // starts at Bottom - 1.
      Integer D = H - s - (H - s - w) / 2;
      r = TRect(0, D - w - 1, th, D);
      break;
    }
    case alLeftBottom: r = TRect(0, H - s - 9 - w, th, H - s - 8); break;
    case alRightTop: r = TRect(W - th, 8, W, 8 + w); break;
    case alRightCenter: {
      // The right-hand cases leave the shadow out of the sum, as the control's HasShadow allows
      // none for captions on that side. With H 105 and w 40 the caption spans 32 to 72.
      Integer M = (H - w) / 2;
      r = TRect(W - th, M, W, M + w);
      break;
    }
    case alRightBottom: r = TRect(W - th, H - 8 - w, W, H - 8); break;
    default: {
      Integer hp = cxCaptionHorzPlace(a);
      // With W 185, a shadow of 3 and w 40 a centred caption starts at (185 - 3 - 40) / 2 = 71;
      // right-aligned without a shadow it starts at 185 - 8 - 40 = 137.
      if (hp == 1) r.Left = (W - s - w) / 2;
      if (hp == 2) r.Left = W - s - 8 - w;
      r.Right = r.Left + w;
      if (cxCaptionAlignmentToSide(a) == gcsBottom) {
        r.Top = H - th;
        r.Bottom = H;
      } else if (a == alCenterCenter) {
        r.Top = (H - s - th) / 2;
        r.Bottom = r.Top + th;
      }
      break;
    }
  }
  vi->CaptionRect = vi->TextRect = r;
}

// ---------------------------------------------------------------------------
// View info

void TcxGroupBoxViewInfo::PaintContent(TcxCanvas* ACanvas) {
  if (IsInplace) {
    // Without a control (a grid cell) the editor's usual background and
    // item buttons.
    if (!Edit)
      TcxCustomEditViewInfo::PaintContent(ACanvas);
    else if (!PaintBackgroundByHandler(ACanvas))
      ACanvas->FillRectColor(Bounds, BackgroundColor);
    return;
  }
  // The background has to come first, since it would cover the caption and the border.
  DrawBackground(ACanvas);
  ACanvas->PushClipRegion();
  DrawCaption(ACanvas);
  bool panel = GroupBox && GroupBox->PanelStyle()->Active();
  // Cuts the caption out of the clip region so that the frame line stops on either side of the
  // text. A panel's caption lies inside the border, so nothing is cut out there.
  if (!panel && !IsRectEmpty(CaptionRect)) ACanvas->ExcludeFromClip(CaptionRect);
  DrawBorder(ACanvas);
  ACanvas->PopClipRegion();
  if (Edit && Edit->InPaintCopyMode()) PaintButtons(ACanvas);
}

void TcxGroupBoxViewInfo::DrawBackground(TcxCanvas* ACanvas) {
  bool panel = GroupBox && GroupBox->PanelStyle()->Active();
  TRect whole = Bounds;
  // The native branch returns before the shadow is painted; the control's HasShadow refuses one
  // under a native style anyway.
  if (NativeStyle) {
    ACanvas->PushClipRegion();
    if (panel) {
      DrawNativePanelBackground(ACanvas);
    } else if (GroupBox && GroupBox->IsTransparentBackground()) {
      cxDrawParentImage(GroupBox, ACanvas, whole);
    } else if (GroupBox && GroupBox->HasNativeParentBackground() && IsFramePartiallyTransparent()) {
      // The frame's theme part lets the parent's themed background show.
      cxDrawParentBackground(GroupBox, ACanvas, whole);
      // The parent was drawn straight into the device context, which may have changed the objects
      // selected there. Refresh is the VCL's way of making a canvas select its own pen, brush and
      // font again.
      ACanvas->Canvas()->Refresh();
    } else {
      ACanvas->FillRectColor(whole, BackgroundColor);
    }
    ACanvas->PopClipRegion();
    return;
  }
  if (Shadow) cxPaintContainerShadow(ACanvas, panel ? PanelRect : BorderRect);
  // Comes after the shadow, so a transparent box still shows one.
  if (Transparent) return;
  if (GroupBox && GroupBox->IsTransparentBackground()) {
    cxDrawParentImage(GroupBox, ACanvas, whole);
    return;
  }
  ACanvas->FillRectColor(panel ? PanelRect : whole, BackgroundColor);
}

// Without an open button theme the answer is false, and the caller fills with the background
// colour instead. The part's state is 1 when enabled and 2 when disabled, as in DrawBorder.
bool TcxGroupBoxViewInfo::IsFramePartiallyTransparent() {
  HTHEME theme = ThemeServices()->Theme(teButton);
  return theme && IsThemeBackgroundPartiallyTransparent(theme, kButtonGroupBoxPart, Enabled ? 1 : 2);
}

// A themed panel (native style, or the Office-2003 kind) paints its
// background with the look-and-feel's painter: the parent's image when
// transparent, the parent's themed background or the background colour
// under the native style, or by OfficeBackgroundKind under Office 2003.
void TcxGroupBoxViewInfo::DrawNativePanelBackground(TcxCanvas* ACanvas) {
  TcxLookAndFeel* lf = GroupBox->Style()->LookAndFeel();
  TcxLookAndFeelPainterClass p = lf->ActivePainter();
  TRect r = PanelRect;
  // Keeps the background off the border, which DrawBorder paints later with the same painter.
  // Without a border or a painter the whole panel is filled.
  if (BorderStyle != cbsNone && p) InflateRect(r, -p->GetBorderWidth(), -p->GetBorderWidth());
  if (!p) {
    ACanvas->FillRectColor(r, BackgroundColor);
  } else if (GroupBox->IsTransparentBackground()) {
    // The painter gets the full PanelRect here, so only the clip keeps it off the border.
    // DrawBackground's saved clip region undoes this narrowing afterwards.
    ACanvas->IntersectClip(r);
    p->PaintPanelBackground(ACanvas, GroupBox, PanelRect, clDefault, clDefault);
  } else if (lf->NativeStyle()) {
    if (GroupBox->HasNativeParentBackground())
      cxDrawParentBackground(GroupBox, ACanvas, r);
    else
      p->PaintPanelBackground(ACanvas, GroupBox, r, BackgroundColor, clDefault);
  } else if (lf->Kind() == lfOffice11) {
    TColor from = Office2003HeaderStartColor(), to = Office2003HeaderEndColor();
    // The gradient passes both header colours. The other two kinds pass a single colour, a mix of
    // the two or the style's own, with clDefault in the second place.
    switch (GroupBox->PanelStyle()->OfficeBackgroundKind()) {
      case pobkGradient: p->PaintPanelBackground(ACanvas, GroupBox, r, from, to); break;
      case pobkOffice11Color: p->PaintPanelBackground(ACanvas, GroupBox, r, dxMixColors(from, to, 50), clDefault); break;
      default: p->PaintPanelBackground(ACanvas, GroupBox, r, BackgroundColor, clDefault); break;
    }
  } else {
    ACanvas->FillRectColor(r, BackgroundColor);
  }
}

void TcxGroupBoxViewInfo::DrawCaption(TcxCanvas* ACanvas) {
  if (!GroupBox || IsRectEmpty(CaptionRect)) return;
  // Everything, a custom drawing too, stays inside the caption rectangle.
  ACanvas->PushClipRegion();
  ACanvas->IntersectClip(CaptionRect);
  const String& text = GroupBox->CaptionText();
  // The handler is asked only when there is text. When it reports the caption as done, the
  // built-in drawing is skipped, and the clip region pushed above must be popped on this path too.
  if (text.empty() || GroupBox->DoCustomDrawCaption(ACanvas, CaptionRect, Painter)) {
    ACanvas->PopClipRegion();
    return;
  }
  GroupBox->PrepareCaptionCanvas(ACanvas, NativeStyle);
  ACanvas->Brush()->SetStyle(bsClear);
  // The text goes out through Win32 calls on the device context, so the background mode, colour
  // and font are set there by hand, after PrepareCaptionCanvas has settled font and colour.
  HDC dc = ACanvas->Handle();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(ACanvas->Font()->Color()));
  SelectObject(dc, ACanvas->Font()->Handle());
  TcxCaptionAlignment a = GroupBox->Alignment();
  bool panel = GroupBox->PanelStyle()->Active();
  RECT tr = {TextRect.Left, TextRect.Top, TextRect.Right, TextRect.Bottom};
  if (GroupBox->IsSideCaption()) {
    bool left = cxCaptionAlignmentToSide(a) == gcsLeft;
    // Turned text starts at the end it runs from. On the left that is the bottom, going up: a
    // rectangle from 8 to 49 starts at y 48. On the right it is the top right corner, going down.
    vcl::ExtTextOutWhole(dc, left ? TextRect.Left : TextRect.Right, left ? TextRect.Bottom - 1 : TextRect.Top + 1,
                         ETO_CLIPPED, &tr, text);
  } else if (!panel) {
    vcl::DrawTextWhole(dc, text, &tr, DT_SINGLELINE);
  } else {
    UINT flags = 0;
    Integer hp = cxCaptionHorzPlace(a), vp = cxCaptionVertPlace(a);
    if (hp == 1) flags |= DT_CENTER;
    if (hp == 2) flags |= DT_RIGHT;
    if (vp == 1) flags |= DT_VCENTER;
    if (vp == 2) flags |= DT_BOTTOM;
    // DrawText honours vertical centring and bottom alignment only for single lines. Wrapped text
    // still lands correctly, because Calculate has already moved TextRect to its place.
    flags |= GroupBox->PanelStyle()->WordWrap() ? DT_WORDBREAK : DT_SINGLELINE;
    vcl::DrawTextWhole(dc, text, &tr, flags);
  }
  ACanvas->Brush()->SetStyle(bsSolid);
  ACanvas->PopClipRegion();
}

void TcxGroupBoxViewInfo::DrawBorder(TcxCanvas* ACanvas) {
  bool panel = GroupBox && GroupBox->PanelStyle()->Active();
  if (NativeStyle) {
    if (panel) {
      // A panel under the native style gets its border from the look-and-feel's painter; without a
      // painter it gets none.
      if (BorderStyle != cbsNone)
        if (TcxLookAndFeelPainterClass p = GroupBox->Style()->LookAndFeel()->ActivePainter())
          p->PaintPanelBorders(ACanvas, PanelRect);
      return;
    }
    if (BorderStyle == cbsNone) return;
    if (HTHEME theme = ThemeServices()->Theme(teButton)) {
      // FrameRect already has its caption side moved to the middle of the caption, so the themed
      // line meets the gap left in the clip region.
      RECT r = {FrameRect.Left, FrameRect.Top, FrameRect.Right, FrameRect.Bottom};
      DrawThemeBackground(theme, ACanvas->Handle(), kButtonGroupBoxPart, Enabled ? 1 : 2, &r, nullptr);
    }
    return;
  }
  // The frame: the border rectangle grown outward by the border width.
  TRect r = panel ? PanelRect : BorderRect;
  Integer bw = cxContainerBorderWidth(BorderStyle);
  // PanelRect is already the outer edge, so only a frame is grown, and only on the sides that have
  // an edge.
  if (!panel) {
    if (Edges.Contains(bLeft)) r.Left -= bw;
    if (Edges.Contains(bTop)) r.Top -= bw;
    if (Edges.Contains(bRight)) r.Right += bw;
    if (Edges.Contains(bBottom)) r.Bottom += bw;
  }
  switch (BorderStyle) {
    case cbsSingle: case cbsUltraFlat: case cbsOffice11:
      ACanvas->DrawRectBorders(r, BorderColor, 1, Edges);
      break;
    case cbsThick: ACanvas->DrawRectBorders(r, BorderColor, 2, Edges); break;
    case cbsFlat: {
      ACanvas->DrawRectBorders(r, clBtnShadow, 1, Edges);
      TRect inner = r;
      // One pixel further in, so the highlight line runs directly inside the shadow line.
      InflateRect(inner, -1, -1);
      ACanvas->DrawRectBorders(inner, clBtnHighlight, 1, Edges);
      break;
    }
    case cbs3D: {
      bool ctl3D = !GroupBox || GroupBox->Ctl3D();
      if (ctl3D) {
        // An etched line: shadow, then highlight one pixel lower-right.
        TRect a = r;
        // Shrinking by one before the shift by one keeps both lines inside r: for 0 to 100 the
        // shadow spans 0 to 99 and the highlight 1 to 100.
        a.Right -= 1;
        a.Bottom -= 1;
        ACanvas->DrawRectBorders(a, clBtnShadow, 1, Edges);
        OffsetRect(a, 1, 1);
        ACanvas->DrawRectBorders(a, clBtnHighlight, 1, Edges);
      } else {
        ACanvas->DrawRectBorders(r, clWindowFrame, 1, Edges);
        TRect inner = r;
        InflateRect(inner, -1, -1);
        // The inner line in the background colour keeps the border two pixels deep without the
        // etched effect.
        ACanvas->DrawRectBorders(inner, BackgroundColor, 1, Edges);
      }
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------------------
// The control

TcxCustomGroupBox::TcxCustomGroupBox(TComponent* AOwner, bool AIsInplace, const TcxEditPropertiesFactory& AProperties)
    : TcxCustomEdit(AOwner, AIsInplace,
                    AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                      return new TcxCustomGroupBoxProperties(O);
                    }) {
  cxGroupBoxUnitStartup();
  SetControlStyle(ControlStyle() + csAcceptsControls + csCaptureMouse + csClickEvents);
  SetBounds(Left(), Top(), 185, 105);
  FCaptionFont = std::make_unique<TFont>();
  // Runs while FPanelStyle is still null. IsSideCaption tests the pointer for that reason, and
  // PanelStyleChanged returns at once until the style exists.
  UpdateCaptionFont();
  SetTabStop(false);
  FPanelStyle.reset(CreatePanelStyle());
}

TcxCustomGroupBox::~TcxCustomGroupBox() {
  FPanelStyle.reset();
  FCaptionFont.reset();
}

// An active panel draws its caption horizontally whatever the alignment, so turned text is limited
// to the framed form.
bool TcxCustomGroupBox::IsSideCaption() const {
  return FAlignment >= alLeftTop && FAlignment <= alRightBottom && !(FPanelStyle && FPanelStyle->Active());
}

void TcxCustomGroupBox::SetAlignment(TcxCaptionAlignment Value) {
  if (FAlignment == Value) return;
  FAlignment = Value;
  // An alignment change needs the same refresh as a panel change: it can turn the font, strip or
  // restore accelerators and move the client area.
  PanelStyleChanged();
}

void TcxCustomGroupBox::PanelStyleChanged() {
  if (!FPanelStyle) return;
  // Font and text are renewed before Realign, because the client area is worked out from the
  // caption's height.
  UpdateCaptionFont();
  UpdateCaptionText();
  UpdateStateFromCursor();
  RedrawNonClientArea();
  Realign();
  Invalidate();
}

void TcxCustomGroupBox::RedrawNonClientArea() {
  // Checks for a window first, since in the VCL merely asking for Handle would create one.
  if (!HandleAllocated() || !SupportsNonClientArea()) return;
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, 0x37);
  RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

// Measures a fixed sample with an upright copy of the font, so the result depends neither on the
// caption's text nor on its direction, and an empty caption still has a height.
Integer TcxCustomGroupBox::CaptionHeight() {
  TcxScreenCanvas* sc = cxSharedScreenCanvas();
  TFont upright;
  upright.Assign(FCaptionFont.get());
  upright.SetOrientation(0);
  sc->SetFont(&upright);
  return sc->TextHeight("Qq");
}

void TcxCustomGroupBox::UpdateCaptionFont() {
  if (!FCaptionFont || IsInplace()) return;
  // Starts again from the style's font on every call, so an earlier switch to Arial does not
  // outlast the side caption that needed it.
  FCaptionFont->Assign(GetCurrentStyle()->GetVisibleTextFont());
  if (!IsSideCaption()) return;
  // Side captions run upwards on the left and downwards on the right; only
  // TrueType fonts turn, so another font is replaced by Arial.
  TcxScreenCanvas* sc = cxSharedScreenCanvas();
  sc->SetFont(FCaptionFont.get());
  TEXTMETRICW tm{};
  {
    TcxCanvasFontSelection font(sc->Canvas());
    GetTextMetricsW(font.DC(), &tm);
  }
  if (!(tm.tmPitchAndFamily & TMPF_TRUETYPE)) FCaptionFont->SetName("Arial");
  // In tenths of a degree: 900 turns the text to run upwards, 2700 downwards. The caption is known
  // to be on a side here, so one comparison tells left from right.
  Integer angle = FAlignment <= alLeftBottom ? 900 : 2700;
  if (FCaptionFont->Orientation() != angle) FCaptionFont->SetOrientation(angle);
}

void TcxCustomGroupBox::UpdateCaptionText() {
  String text = Text();
  // Side captions are drawn with ExtTextOut, which would print the ampersand; DrawText turns it
  // into an underline for the other captions.
  if (IsSideCaption()) text = cxStripAccelerators(text, true);
  // Compared exactly: a change of letter case only is a change too.
  if (text == FCaptionText) return;
  FCaptionText = text;
  RedrawNonClientArea();
}

// True only for a framed box with a caption, under a skin, in a control that supports a non-client
// area.
bool TcxCustomGroupBox::IsNonClientCaption() {
  return !FPanelStyle->Active() && SupportsNonClientArea() && Style()->LookAndFeel()->SkinPainter() &&
         !Caption().empty();
}

void TcxCustomGroupBox::LookAndFeelChanged(TcxLookAndFeel* Sender, TcxLookAndFeelValues AChangedValues) {
  TcxCustomEdit::LookAndFeelChanged(Sender, AChangedValues);
  RedrawNonClientArea();
  Invalidate();
}

void TcxCustomGroupBox::PrepareCaptionCanvas(TcxCanvas* ACanvas, bool ANative) {
  // The font is set before the theme's colour, as setting it afterwards would bring back the
  // font's own colour. If the theme has no colour to give, the font's colour stays.
  ACanvas->SetFont(FCaptionFont.get());
  if (ANative)
    if (HTHEME theme = ThemeServices()->Theme(teButton)) {
      COLORREF c;
      if (SUCCEEDED(GetThemeColor(theme, kButtonGroupBoxPart, Enabled() ? 1 : 2, 3803, &c)))
        ACanvas->Font()->SetColor(TColor(c));
    }
}

bool TcxCustomGroupBox::DoCustomDrawCaption(TcxCanvas* ACanvas, const TRect& R, TcxLookAndFeelPainterClass APainter) {
  // Stays false without a handler, so the built-in caption drawing goes ahead.
  bool done = false;
  if (OnCustomDrawCaption) OnCustomDrawCaption(this, ACanvas->Canvas(), R, APainter, done);
  return done;
}

bool TcxCustomGroupBox::DoCustomDrawContentBackground(TcxCanvas* ACanvas, const TRect& R,
                                                      TcxLookAndFeelPainterClass APainter) {
  bool done = false;
  if (OnCustomDrawContentBackground) OnCustomDrawContentBackground(this, ACanvas->Canvas(), R, APainter, done);
  return done;
}

void TcxCustomGroupBox::Paint() {
  bool done = false;
  if (OnCustomDraw) OnCustomDraw(this, done);
  // A handler that reports the painting as done replaces the whole of it: background, caption and
  // border.
  if (!done) TcxCustomEdit::Paint();
}

void TcxCustomGroupBox::AdjustClientRect(TRect& Rect) {
  // Alignment can run while the control is being built or destroyed, when the panel style may not
  // exist.
  if (ComponentState().Contains(csDestroying) || !FPanelStyle) return;
  std::unique_ptr<TcxCustomEditViewData> vd(CreateViewData());
  std::unique_ptr<TcxCustomEditViewInfo> vi(GetEffectiveProperties()->CreateViewInfo());
  TRect extent;
  // A null canvas is enough, as the group box's GetContentExtent uses neither the canvas nor the
  // view info; both temporary objects are freed on return.
  vd->GetContentExtent(nullptr, vi.get(), extent);
  // The incoming rectangle is replaced, not shrunk. A box of 185 by 105 with a top extent of 18
  // and 2 elsewhere gives 2, 18, 183, 103.
  Rect = TRect(extent.Left, extent.Top, Width() - extent.Right, Height() - extent.Bottom);
}

bool TcxCustomGroupBox::IsNativeStyle() { return TcxGroupBoxViewData::UsesNativeTheme(Style()->LookAndFeel()); }

bool TcxCustomGroupBox::UsesWindowRegion() { return FPanelStyle && FPanelStyle->Active() ? false : TcxCustomEdit::UsesWindowRegion(); }

void TcxCustomGroupBox::ContainerStyleChanged(TObject* Sender) {
  // Comes before the inherited handling, so that any layout done there measures the new font.
  UpdateCaptionFont();
  TcxCustomEdit::ContainerStyleChanged(Sender);
}

// The frame is drawn half a caption inside the control, so the visible area is stretched to the
// control's edge on that side to take in the caption.
void TcxCustomGroupBox::GetVisibleBounds(TRect& R) {
  TcxCustomEdit::GetVisibleBounds(R);
  switch (cxCaptionAlignmentToSide(FAlignment)) {
    case gcsTop: R.Top = 0; break;
    case gcsBottom: R.Bottom = Height(); break;
    case gcsLeft: R.Left = 0; break;
    case gcsRight: R.Right = Width(); break;
    default: break;
  }
}

// The shadow falls at the right and bottom, where a right or bottom caption would be in its way;
// only top and left captions, or an active panel, leave room for it.
bool TcxCustomGroupBox::HasShadow() {
  bool place = (FPanelStyle && FPanelStyle->Active()) || FAlignment <= alTopRight ||
               (FAlignment >= alLeftTop && FAlignment <= alLeftBottom);
  return place && !IsNativeStyle() && TcxCustomEdit::HasShadow();
}

// Only the disabled state has its own style here; a hot or focused group box looks like a normal
// one.
TcxContainerStyle* TcxCustomGroupBox::GetStyleForState() {
  return State().Contains(csfDisabled) ? StyleDisabled() : Style();
}

bool TcxCustomGroupBox::HasNativeParentBackground() {
  return IsNativeStyle() && ParentBackground() && !IsInplace() && !Transparent();
}

void TcxCustomGroupBox::DoFontChanged() {
  TcxCustomEdit::DoFontChanged();
  // The caption's height follows the font and sets the client margin, so the child controls have
  // to be placed again.
  Realign();
}

void TcxCustomGroupBox::DoTextChanged() {
  TcxCustomEdit::DoTextChanged();
  // The stored caption is renewed before the repaint is requested, because DrawCaption paints
  // FCaptionText and not Text.
  UpdateCaptionText();
  UpdateStateFromCursor();
  Invalidate();
}

void TcxCustomGroupBox::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_DIALOGCHAR) {
    // Tests Text and not the stored caption, whose ampersand is stripped for side captions, so the
    // accelerator works there too. If the box cannot take the focus, the message goes on to the
    // inherited handling.
    if (IsAccel(Word(Message.WParam), Text()) && CanFocus()) {
      // Raised only around SelectFirst, so code that runs during the focus change can tell that an
      // accelerator caused it.
      FSelectingFirstByAccel = true;
      SelectFirst();
      FSelectingFirstByAccel = false;
      Message.Result = 1;
      return;
    }
  }
  TcxCustomEdit::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// Streaming

TOVANI_PUBLISHED(TcxPanelStyle) {
  using P = TcxPanelStyle;
  // In VCL streaming a default marks the value that is not written out. It has to match what a new
  // object starts with, or a property left out would load with another value.
  Property("Active", &P::Active, &P::SetActive).Default(false);
  // The default equals the lower limit enforced by SetCaptionIndent, so raising that limit means
  // changing this too.
  Property("CaptionIndent", &P::CaptionIndent, &P::SetCaptionIndent).Default(2);
  Property("OfficeBackgroundKind", &P::OfficeBackgroundKind, &P::SetOfficeBackgroundKind).Default(pobkOffice11Color);
  Property("WordWrap", &P::WordWrap, &P::SetWordWrap).Default(false);
}

TOVANI_PUBLISHED(TcxGroupBox) {
  using C = TcxGroupBox;
  // Loading goes through the ordinary setters, so each value that differs from the current one
  // runs the same refresh as a change in code.
  Property("Alignment", &C::Alignment, &C::SetAlignment).Default(alTopLeft);
  Property<String>("Caption", [](C* c) { return c->Caption(); }, [](C* c, const String& v) { c->SetCaption(v); });
  Property<TcxPanelStyle*>(
      "PanelStyle", [](C* c) { return c->PanelStyle(); }, [](C* c, TcxPanelStyle* v) { c->SetPanelStyle(v); });
  Property<TcxEditStyle*>("Style", [](C* c) { return c->Style(); }, [](C* c, TcxEditStyle* v) { c->SetStyle(v); });
  Property("Transparent", &C::Transparent, &C::SetTransparent).Default(false);
}
