/*
 * Implements a static text editor that can turn its text, give it depth, raise, lower or outline
 * it, and fill its letters with a bitmap. The properties hold the settings; the view data copies
 * them into the view info and measures the text; the view info draws into a cached bitmap and
 * copies that to the screen. The control keeps caption and edit value in step, with
 * FCopyingCaption stopping the one from setting the other again. Measuring and painting use the
 * same style offset, depth shift and angle rule, so a change to one usually needs the same change
 * in the other.
 */
#include "cxLabel.h"

#include "TypInfo.h"

#include <cmath>

#include "Messages.h"
#include "Themes.h"
#include "Utf8.h"
#include "VclUtils.h"
#include "cxExtEditUtils.h"
#include "cxFilterControlUtils.h"
#include "cxTextEdit.h"
#include "cxEditPublish.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCustomLabelProperties, TcxCustomEditProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxLabelProperties, TcxCustomLabelProperties)
TOVANI_IMPLEMENT_CLASS(TcxLabelEditStyle, TcxEditStyle)
TOVANI_IMPLEMENT_CLASS(TcxCustomLabelViewInfo, TcxCustomEditViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxCustomLabelViewData, TcxCustomEditViewData)
TOVANI_IMPLEMENT_CLASS(TcxCustomLabel, TcxCustomEdit)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxLabel, TcxCustomLabel)
TOVANI_IMPLEMENT_ENUM_INFO(TcxLabelEffect, "cxleNormal", "cxleFun", "cxleExtrude", "cxleCool")
TOVANI_IMPLEMENT_ENUM_INFO(TcxLabelStyle, "cxlsNormal", "cxlsRaised", "cxlsLowered", "cxlsOutLine")
TOVANI_IMPLEMENT_ENUM_INFO(TcxLabelOrientation, "cxoLeft", "cxoRight", "cxoTop", "cxoBottom", "cxoLeftTop",
                           "cxoLeftBottom", "cxoRightTop", "cxoRightBottom")

namespace {
const TcxResourceString scxSEditRepositoryLabelItem{"Label|Represents a Label"};
// Counts downwards: 0 means not registered, and -2 means that two startups have not been matched
// by a shutdown.
Integer GLabelUnitCounter = 0;

// The % of C++ keeps the sign of a negative angle, hence the second step: -90 gives -90, then 270,
// and 270 is the result. An angle of 720 gives 0 and counts as unturned.
Integer NormalizedAngle(Integer A) { return ((A % 360) + 360) % 360; }

// The style offset of raised and lowered text: 1, or 2 from 12 points up.
Integer StyleOffset(TcxLabelStyle AStyle, TFont* AFont) {
  // The other styles draw nothing beside the text itself and need no extra room.
  if (AStyle != cxlsRaised && AStyle != cxlsLowered) return 0;
  return AFont->Size() >= 12 ? 2 : 1;
}

String CaptionForOutput(const String& AText, bool AShowAccelChar) {
  // Turned text is output without prefix handling, so the accelerator marks are taken out first or
  // they would appear as characters. When accelerators are off, the marks are ordinary text and
  // stay.
  return AShowAccelChar ? cxStripAccelerators(AText) : AText;
}
}  // namespace

void cxLabelUnitStartup() {
  // The old value is tested. The first call sees 0 and registers, leaving -1; the second sees -1
  // and only counts on to -2.
  if (GLabelUnitCounter-- != 0) return;
  cxEditPropertiesRegistry()->AddClass(TcxLabelProperties::StaticClass(), cxLoadResourceText(scxSEditRepositoryLabelItem));
  cxGetFilterEditsController()->AddClassPair(TcxLabelProperties::StaticClass(), TcxFilterTextEditHelper::StaticClass());
}

void cxLabelUnitShutdown() {
  // The mirror of the startup: after two startups the first call sees -2 and returns, the second
  // sees -1 and unregisters. The entries are removed in the reverse order of their registration.
  if (GLabelUnitCounter++ != -1) return;
  // The filter controller need not exist at this point, so it is asked for only after this test.
  if (cxFilterEditsControllerExists())
    cxGetFilterEditsController()->RemoveClassPair(TcxLabelProperties::StaticClass(), TcxFilterTextEditHelper::StaticClass());
  cxEditPropertiesRegistry()->RemoveClass(TcxLabelProperties::StaticClass());
}

// ---------------------------------------------------------------------------
// Style and properties

TcxContainerStyleFactory TcxLabelEditStyle::Factory() {
  return [](TPersistent* AOwner, bool ADirect, TcxContainerStyle* AParent, TcxContainerStateItem AState) {
    // The editor unit is started before the style is built, so a style can be created before there
    // is any edit control.
    cxEditUnitStartup();
    return new TcxLabelEditStyle(AOwner, ADirect, AParent, AState);
  };
}

TcxContainerBorderStyle TcxLabelEditStyle::FallbackBorderStyle() {
  // Only a base style falls back to no border; other styles keep the ordinary rule of the edit
  // styles.
  return IsBase() ? cbsNone : TcxEditStyle::FallbackBorderStyle();
}

TcxCustomLabelProperties::TcxCustomLabelProperties(TPersistent* AOwner) : TcxCustomEditProperties(AOwner) {}
TcxCustomLabelProperties::~TcxCustomLabelProperties() = default;

TClass TcxCustomLabelProperties::GetContainerClass() { return TcxLabel::StaticClass(); }
TcxContainerStyleFactory TcxCustomLabelProperties::GetStyleFactory() { return TcxLabelEditStyle::Factory(); }
TcxCustomEditViewInfo* TcxCustomLabelProperties::CreateViewInfo() { return new TcxCustomLabelViewInfo(); }
TcxCustomEditViewData* TcxCustomLabelProperties::CreateViewData(TcxCustomEditStyle* AStyle, bool AIsInplace,
                                                                bool APreviewMode) {
  auto* vd = new TcxCustomLabelViewData(this, AStyle, AIsInplace);
  vd->PreviewMode = APreviewMode;
  return vd;
}

void TcxCustomLabelProperties::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TcxCustomLabelProperties*>(Source);
  // A source of another class has none of the label settings, so only the base gets to handle it.
  if (!s) {
    TcxCustomEditProperties::Assign(Source);
    return;
  }
  // The setters run inside one update, so the copy is not reported setting by setting.
  BeginUpdate();
  try {
    TcxCustomEditProperties::Assign(Source);
    SetLabelEffect(s->FLabelEffect);
    SetLabelStyle(s->FLabelStyle);
    SetOrientation(s->FOrientation);
    SetDepth(s->FDepth);
    SetShadowedColor(s->FShadowedColor);
    SetAngle(s->FAngle);
    SetPenWidth(s->FPenWidth);
    // The field is read directly, because calling Glyph() on the source would create an empty
    // bitmap there. A null clears the glyph here.
    SetGlyph(s->FGlyph.get());
    SetShowAccelChar(s->FShowAccelChar);
    SetWordWrap(s->FWordWrap);
  } catch (...) {
    // The update must be closed on a failure too, or the properties would stay locked and stop
    // reporting changes.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TBitmap* TcxCustomLabelProperties::Glyph() {
  // Created on first use, so merely asking for the glyph makes one; code that only wants to know
  // should test HasGlyph. The handler may hold this because the bitmap is owned here, and it lets
  // edits made directly to the bitmap count as property changes.
  if (!FGlyph) {
    FGlyph = std::make_unique<TBitmap>();
    FGlyph->OnChange = [this](TObject*) { Changed(); };
  }
  return FGlyph.get();
}

void TcxCustomLabelProperties::SetGlyph(TBitmap* Value) {
  if (!Value) {
    FGlyph.reset();
  } else {
    Glyph()->Assign(Value);
  }
  // Dropping the bitmap fires no OnChange, so the change has to be reported here.
  Changed();
}

TPoint TcxCustomLabelProperties::GetDepthDelta() {
  // Without an effect the depth has no influence, whatever its value.
  if (FLabelEffect == cxleNormal) return TPoint(0, 0);
  switch (FOrientation) {
    // The shift is a size without direction; DrawContent applies the sign. Depth 5 gives (5, 0)
    // for left and right, (0, 5) for top and bottom and (5, 5) for the corners.
    case cxoLeft: case cxoRight: return TPoint(FDepth, 0);
    case cxoTop: case cxoBottom: return TPoint(0, FDepth);
    default: return TPoint(FDepth, FDepth);
  }
}

void TcxCustomLabelProperties::PrepareDisplayValue(const Variant& AEditValue, Variant& ADisplayValue, bool) {
  ADisplayValue = Variant(VarToStr(AEditValue));
}

String TcxCustomLabelProperties::GetDisplayText(const Variant& AEditValue, bool, bool) { return VarToStr(AEditValue); }

// ---------------------------------------------------------------------------
// View data

void TcxCustomLabelViewData::Calculate(TcxCanvas* ACanvas, const TRect& ABounds, TPoint P, Integer AButton,
                                       TShiftState Shift, TcxCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  // Has to come first, since the steps below read the border style and client rectangle of the
  // view info.
  TcxCustomEditViewData::Calculate(ACanvas, ABounds, P, AButton, Shift, AViewInfo, AIsMouseEvent);
  // An in-place call whose right or bottom edge is at 1073741823 or beyond has no real cell to lay
  // out. The label's own fields then keep their former values.
  if (IsInplace && (ABounds.Right >= INT_MAX / 2 || ABounds.Bottom >= INT_MAX / 2)) return;
  auto* vi = static_cast<TcxCustomLabelViewInfo*>(AViewInfo);
  auto* p = static_cast<TcxCustomLabelProperties*>(Properties);
  // Without a border there is no themed frame, and DrawLabel then uses the whole client rectangle.
  if (vi->BorderStyle == cbsNone) vi->NativeStyle = false;
  if (!IsInplace && Edit) vi->Transparent = Edit->Transparent();
  vi->LabelEffect = p->LabelEffect();
  vi->LabelStyle = p->LabelStyle();
  vi->Orientation = p->Orientation();
  vi->Depth = p->Depth();
  vi->ShadowedColor = p->ShadowedColor();
  vi->ShowAccelChar = p->ShowAccelChar();
  vi->Angle = p->Angle();
  vi->PenWidth = p->PenWidth();
  vi->WordWrap = p->WordWrap();
  vi->Alignment.Assign(p->Alignment());
  // HasGlyph is tested first because Glyph() would create a bitmap. The view info only borrows the
  // pointer, so it must be calculated again once the properties drop their glyph.
  vi->Glyph = p->HasGlyph() ? p->Glyph() : nullptr;
  vi->DepthDelta = p->GetDepthDelta();
  vi->TextRect = vi->ClientRect;
  // The editors' text offsets; the one-pixel shifts that text editors add
  // for list-only input apply to stand-alone text editors, never to a label.
  vi->InplaceTextOffsets = ContentParams.Offsets;
  vi->ControlPos = Edit ? TPoint(Edit->Left(), Edit->Top()) : ABounds.TopLeft();
  // Settings may have changed, so the bitmap cached by DrawLabel must not be used again.
  vi->Repaint = true;
  // The cast gives null when there is no control. The text then comes from
  // PrepareViewInfoForPaint, which takes it from the edit value.
  if (auto* label = dynamic_cast<TcxCustomLabel*>(Edit)) vi->Text = label->Caption();
}

void TcxCustomLabelViewData::PrepareViewInfoForPaint(TcxCanvas*, const Variant& AEditValue,
                                                     TcxCustomEditViewInfo* AViewInfo) {
  PrepareDisplayText(AEditValue, static_cast<TcxCustomLabelViewInfo*>(AViewInfo)->Text);
}

TSize TcxCustomLabelViewData::GetEditContentSize(TcxCanvas* ACanvas, const Variant& AEditValue,
                                                 const TcxEditSizeProperties& ASizeProperties) {
  auto* p = static_cast<TcxCustomLabelProperties*>(Properties);
  // With a control the caption is measured and AEditValue is ignored.
  String text = Edit ? static_cast<TcxCustomLabel*>(Edit)->Caption() : VarToStr(AEditValue);
  // A space gives an empty label the height of one line; measuring an empty string would yield
  // none.
  if (text.empty()) text = " ";
  TcxScreenCanvas* sc = cxSharedScreenCanvas();
  TCanvas* canvas = ACanvas ? ACanvas->Canvas() : sc->Canvas();
  // Measuring leaves the caller's canvas font as it was.
  TFont savedFont;
  savedFont.Assign(canvas->Font());
  // The destructor puts the font back on each way out, exceptions included. It is declared after
  // savedFont, so it runs while that font still exists.
  struct Restore {
    TCanvas* Canvas;
    TFont* Font;
    ~Restore() { Canvas->Font()->Assign(Font); }
  } restore{canvas, &savedFont};
  // False means that the font cannot be turned. The angle then counts as 0, as it does in
  // DrawContent, so size and painting agree.
  bool trueType = cxPrepareRotatedFont(canvas, Style->GetVisibleTextFont(), p->Angle());
  Integer angle = trueType ? NormalizedAngle(p->Angle()) : 0;
  Integer s = StyleOffset(p->LabelStyle(), canvas->Font());
  TPoint D = p->GetDepthDelta();
  // The editors' content offsets (left + right, top + bottom).
  const TRect& o = ContentParams.Offsets;
  TSize O(o.Left + o.Right, o.Top + o.Bottom);
  bool border = !IsInplace && Style->BorderStyle() != cbsNone;
  UINT flags = DT_CALCRECT | DT_LEFT | DT_TOP;
  if (angle == 0) {
    if (!p->ShowAccelChar()) flags |= DT_NOPREFIX;
    if (p->WordWrap()) flags |= DT_WORDBREAK;
  } else {
    // The marks are already removed, so DT_NOPREFIX keeps any remaining ampersand as a character.
    // Turned text is also never word-wrapped.
    text = CaptionForOutput(text, p->ShowAccelChar());
    flags |= DT_NOPREFIX;
  }
  // The room left for the text once the extras are taken off. A width of 100 with style offset 1,
  // content offsets of 4 and a border leaves 100 - 1 - 4 - 2 = 93. Zero stands for no limit.
  Integer width =
      ASizeProperties.Width > 0 ? ASizeProperties.Width - s - O.cx - (border ? 2 : 0) - (IsInplace ? D.X : 0) : 0;
  // Without a usable width the rectangle starts one pixel wide, and word breaking would put each
  // word on a line of its own.
  if (width <= 0) flags &= ~UINT(DT_WORDBREAK);
  std::u16string w = vcl::ToDrawnUtf16(text);
  RECT r = {0, 0, std::max<Integer>(width, 1), 0};
  {
    // Measured upright: the extent of a turned font runs along its base line.
    TFont upright;
    upright.Assign(canvas->Font());
    upright.SetOrientation(0);
    HGDIOBJ old = SelectObject(canvas->Handle(), upright.Handle());
    DrawTextW(canvas->Handle(), vcl::W(w), Integer(w.size()), &r, flags);
    // The former font goes back before upright is destroyed at the end of the block; a font must
    // not be deleted while a device context has it selected.
    SelectObject(canvas->Handle(), old);
  }
  Integer tw = r.right - r.left, th = r.bottom - r.top;
  if (angle != 0) {
    // The box around the turned text. Text of 100 by 20 needs 20 by 100 at 90 degrees and 85 by 85
    // at 45 degrees; adding 0.5 rounds to the nearest pixel.
    double a = angle * M_PI / 180;
    Integer rw = Integer(std::fabs(std::sin(a)) * th + std::fabs(std::cos(a)) * tw + 0.5);
    Integer rh = Integer(std::fabs(std::cos(a)) * th + std::fabs(std::sin(a)) * tw + 0.5);
    tw = rw;
    th = rh;
  }
  TSize size(tw + O.cx + s + (border ? 2 : 0), th + O.cy + s);
  // Only in place is the depth shift part of the size: depth 5 with a corner orientation adds 5 in
  // both directions.
  if (IsInplace) {
    size.cx += D.X;
    size.cy += D.Y;
  }
  return size;
}

// ---------------------------------------------------------------------------
// View info

void TcxCustomLabelViewInfo::PaintContent(TcxCanvas* ACanvas) {
  cxDrawEditBackgroundAndButtons(ACanvas, this, true, BackgroundKind());
  DrawLabel(ACanvas);
}

// Draws one copy without choosing a colour, so it can also record a path. P has two meanings: for
// turned text it is the absolute starting point, for upright text a shift of the text rectangle.
void TcxCustomLabelViewInfo::DrawPlainText(TcxCanvas* ACanvas, TPoint P, bool ARotated) {
  if (ARotated) {
    std::u16string w = vcl::ToDrawnUtf16(CaptionForOutput(Text, ShowAccelChar));
    // The turned font of the canvas, selected for the direct call.
    SelectObject(ACanvas->Handle(), ACanvas->Font()->Handle());
    ExtTextOutW(ACanvas->Handle(), P.X, P.Y, 0, nullptr, vcl::W(w), UINT(w.size()), nullptr);
    return;
  }
  // Made smaller by the depth so that the shifted copies stay inside. In a width of 100 with depth
  // 5 the text is laid out in 95, and a copy moved by 5 ends at 100.
  TRect r(TextRect.Left, TextRect.Top, TextRect.Right - DepthDelta.X, TextRect.Bottom - DepthDelta.Y);
  OffsetRect(r, P.X, P.Y);
  // In a cell whose paint options ask for it, a cut text ends in "...".
  bool ellipsis = IsInplace && (PaintOptions & 8) != 0;
  Integer flags = cxMakeTextFlags(0, Alignment.Horz(), Alignment.Vert(), ellipsis, WordWrap, 0, false, ShowAccelChar);
  ACanvas->PaintText(Text, r, Cardinal(flags), true);
}

void TcxCustomLabelViewInfo::DrawTextAt(TcxCanvas* ACanvas, TPoint P, TColor AColor, bool ARotated, bool ANoFallback) {
  ACanvas->Font()->SetColor(AColor);
  HDC dc = ACanvas->Handle();
  // ExtTextOutW takes its colour from the device context and not from the canvas font, so both are
  // set.
  SetTextColor(dc, ColorToRGB(AColor));
  // An opaque text background would cover the layers drawn before.
  SetBkMode(dc, TRANSPARENT);
  // Needs a TrueType font, because a path records the letters only of outline fonts. With a glyph
  // AColor does not show, since the bitmap fills the letters.
  if (Glyph && Glyph->Width() > 0 && Glyph->Height() > 0 && FTrueType) {
    // The letters become the clip region, tiled with the glyph.
    BeginPath(dc);
    DrawPlainText(ACanvas, P, ARotated);
    EndPath(dc);
    SelectClipPath(dc, RGN_COPY);
    ACanvas->FillRectangle(TextRect, Glyph);
    // Lifts the letter-shaped clip, or the next copy would show only where it overlaps this one.
    SelectClipRgn(dc, nullptr);
    return;
  }
  // The outline style asks for no fallback, so that without a glyph the letters stay hollow and
  // only their stroke is drawn.
  if (!ANoFallback) DrawPlainText(ACanvas, P, ARotated);
}

void TcxCustomLabelViewInfo::ChangeBackgroundColor(TColor AColor) {
  TcxCustomEditViewInfo::ChangeBackgroundColor(AColor);
  // The cached bitmap still contains the old colour.
  Repaint = true;
}

void TcxCustomLabelViewInfo::MoveBy(Integer DX, Integer DY) {
  TcxCustomEditViewInfo::MoveBy(DX, DY);
  OffsetRect(TextRect, DX, DY);
  // A transparent label shows what lies behind its new place. An opaque bitmap stays usable, as
  // its content is relative to its own corner.
  if (Transparent) Repaint = true;
}

void TcxCustomLabelViewInfo::DrawLabel(TcxCanvas* ACanvas) {
  // The two lists describe the layers drawn by this call. They stay empty when the cached bitmap
  // is only copied, because DrawContent fills them.
  LayerPoints.clear();
  LayerColors.clear();
  // The background and buttons are already painted by PaintContent, so an empty label needs
  // nothing more.
  if (Text.empty()) return;
  TFont savedFont;
  savedFont.Assign(ACanvas->Font());
  TRect content = ClientRect;
  // TextRect is changed below, even into bitmap coordinates, and is put back at the end because
  // GetTextBaseLine reads it in control coordinates.
  TRect saveText = TextRect;
  TextRect = content;
  if (IsInplace) {
    TextRect.Left += InplaceTextOffsets.Left;
    TextRect.Top += InplaceTextOffsets.Top;
    TextRect.Right -= InplaceTextOffsets.Right;
    TextRect.Bottom -= InplaceTextOffsets.Bottom;
  } else if (BorderStyle != cbsNone) {
    // One pixel on each side, the two pixels that GetEditContentSize adds for a border.
    TextRect.Left += 1;
    TextRect.Right -= 1;
  }
  if (!IsInplace && Transparent && PaintCopyMode) {
    // A transparent copy is drawn straight onto what is already there.
    DrawContent(ACanvas, ACanvas, content, content);
  } else {
    // The theme reports the area inside its frame, so copying the bitmap leaves the frame visible.
    // Without a theme, or if the call fails, the client rectangle is used.
    if (NativeStyle && !IsInplace)
      if (HTHEME theme = ThemeServices()->Theme(teEdit)) {
        RECT b{Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom}, r;
        if (SUCCEEDED(GetThemeBackgroundContentRect(theme, ACanvas->Handle(), 1 /* edit text */, 1, &b, &r)))
          content = TRect(r.left, r.top, r.right, r.bottom);
      }
    // A label smaller than its borders gives a negative extent, which a bitmap cannot have.
    const Integer w = std::max<Integer>(content.Width(), 0), h = std::max<Integer>(content.Height(), 0);
    // An opaque label is redrawn only after a move, a resize or a request through Repaint. A
    // transparent one is redrawn each time, since what lies behind it may have changed.
    if (ControlPos != FLastPos || Repaint || Transparent || FCache->Width() != w || FCache->Height() != h) {
      FCache->SetWidth(w);
      FCache->SetHeight(h);
      TcxCanvas cache(FCache->Canvas());
      // From control to bitmap coordinates: with the content at 3, a text edge at 4 becomes 1.
      OffsetRect(TextRect, -content.Left, -content.Top);
      DrawContent(&cache, ACanvas, TRect(0, 0, w, h), content);
      Repaint = false;
      FLastPos = ControlPos;
    }
    BitBlt(ACanvas->Handle(), content.Left, content.Top, w, h, FCache->Canvas()->Handle(), 0, 0, SRCCOPY);
  }
  TextRect = saveText;
  ACanvas->Font()->Assign(&savedFont);
}

void TcxCustomLabelViewInfo::DrawContent(TcxCanvas* ACanvas, TcxCanvas* ATarget, const TRect& ABitmapRect,
                                         const TRect& AContent) {
  ACanvas->PushClipRegion();
  ACanvas->IntersectClip(ABitmapRect);
  // Background: the host's handler, what lies behind a transparent label,
  // or the background colour.
  bool painted = false;
  if (OnDrawBackground) {
    TPoint origin = ACanvas->WindowOrigin();
    // Lets the handler draw in control coordinates. With the content at 10 and the bitmap at 0,
    // the origin moves by 10 and a point drawn at 10 lands on the bitmap's first column. The
    // handler sets painted to suppress the default background.
    ACanvas->SetWindowOrigin(TPoint(origin.X + AContent.Left - ABitmapRect.Left, origin.Y + AContent.Top - ABitmapRect.Top));
    OnDrawBackground(this, ACanvas, painted);
    ACanvas->SetWindowOrigin(origin);
  }
  // With the same canvas for both, the background is already there and must not be covered.
  if (!painted && ACanvas != ATarget) {
    // A focused in-place label is filled with its background colour even when it is transparent.
    if (Transparent && !(IsInplace && Focused)) {
      if (IsInplace) {
        // In a cell, what lies behind is already on the target and is copied from there.
        BitBlt(ACanvas->Handle(), ABitmapRect.Left, ABitmapRect.Top, ABitmapRect.Width(), ABitmapRect.Height(),
               ATarget->Handle(), AContent.Left, AContent.Top, SRCCOPY);
      } else if (Edit && !PaintCopyMode) {
        TPoint origin = ACanvas->WindowOrigin();
        // The parent is drawn in control coordinates too, so the origin is moved for this call and
        // then put back.
        ACanvas->SetWindowOrigin(TPoint(AContent.Left, AContent.Top));
        cxDrawParentImage(Edit, ACanvas, AContent);
        ACanvas->SetWindowOrigin(origin);
      }
    } else {
      ACanvas->FillRectColor(ABitmapRect, BackgroundColor);
    }
  }
  // The result also decides later whether letters can be filled with the glyph or outlined. The
  // target's font stands in when the view info has none, as a cache canvas does not carry it.
  FTrueType = cxPrepareRotatedFont(ACanvas->Canvas(), Font ? Font : ATarget->Font(), Angle);
  ACanvas->Font()->SetColor(TextColor);
  Integer angle = FTrueType ? NormalizedAngle(Angle) : 0;
  bool rotated = angle != 0;
  Integer s = StyleOffset(LabelStyle, ACanvas->Font());
  TPoint P(0, 0);
  if (rotated) {
    std::u16string w = vcl::ToDrawnUtf16(CaptionForOutput(Text, ShowAccelChar));
    // Measured upright: the turned font's own extent would be turned too.
    TFont upright;
    upright.Assign(ACanvas->Font());
    upright.SetOrientation(0);
    HGDIOBJ old = SelectObject(ACanvas->Handle(), upright.Handle());
    RECT r = {0, 0, 0, 0};
    DrawTextW(ACanvas->Handle(), vcl::W(w), Integer(w.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(ACanvas->Handle(), old);
    double tw = r.right - r.left, th = r.bottom - r.top;
    double cx = (TextRect.Left + TextRect.Right - DepthDelta.X) / 2.0;
    double cy = (TextRect.Top + TextRect.Bottom - DepthDelta.Y) / 2.0;
    double a = angle * M_PI / 180;
    // Finds the starting corner that puts the middle of the turned text on the middle of the
    // rectangle. For text of 100 by 20 at 90 degrees around (60, 60) it is (60 - 10, 60 + 50) =
    // (50, 110), and the text runs upwards from there.
    P.X = Integer(std::nearbyint(cx - tw / 2 * std::cos(a) - th / 2 * std::sin(a)));
    P.Y = Integer(std::nearbyint(cy + tw / 2 * std::sin(a) - th / 2 * std::cos(a)));
  }
  ACanvas->Brush()->SetStyle(bsClear);
  TPoint step(0, 0);
  // The layers are drawn from the far end towards the face, so each covers part of the one before
  // and the face lies on top.
  if (LabelEffect != cxleNormal && Depth != 0) {
    step = DepthDelta;
    // For the right-hand orientations the layers start at the far side and step back. With depth 4
    // and style offset 1, P.X starts at 5; the steps take off 4, and the offset is removed after
    // the loop, which leaves the face at 0.
    if (Orientation == cxoRight || Orientation == cxoRightTop || Orientation == cxoRightBottom) {
      P.X += s + DepthDelta.X;
      step.X = -step.X;
    }
    if (Orientation == cxoBottom || Orientation == cxoLeftBottom || Orientation == cxoRightBottom) {
      P.Y += s + DepthDelta.Y;
      step.Y = -step.Y;
    }
    // These two effects move one pixel at a time and make a solid body, so a step of -4 becomes
    // -1. The remaining effect keeps the full step and draws a single shadow.
    if (LabelEffect == cxleFun || LabelEffect == cxleExtrude) {
      step.X = (step.X > 0) - (step.X < 0);
      step.Y = (step.Y > 0) - (step.Y < 0);
    }
    // When both directions are in use their steps have the same size, so either one serves. Depth
    // 4 gives four layers with steps of 1 and one layer with a step of 4.
    Integer unit = step.X != 0 ? std::abs(step.X) : std::abs(step.Y);
    Integer n = unit ? Depth / unit : 0;
    COLORREF bg = ColorToRGB(BackgroundColor), sh = ColorToRGB(ShadowedColor);
    for (Integer i = 1; i <= n; ++i) {
      TColor c = ShadowedColor;
      if (LabelEffect == cxleFun) {
        // The integer part of b + i * (t - b) / n, which never goes below
        // zero, so one division of the whole sum truncates it.
        auto mix = [&](int shift) {
          // Each colour byte moves from background to shadow. From 240 to 128 in four layers, the
          // first gives (240 * 4 - 112) / 4 = 212 and the last exactly 128.
          int b = (bg >> shift) & 0xFF, t = (sh >> shift) & 0xFF;
          return ((b * n + i * (t - b)) / n) & 0xFF;
        };
        c = TColor(mix(0) | (mix(8) << 8) | (mix(16) << 16));
      }
      LayerPoints.push_back(P);
      LayerColors.push_back(c);
      DrawTextAt(ACanvas, P, c, rotated, false);
      P.X += step.X;
      P.Y += step.Y;
    }
    // Takes back the style offset that was added before the loop for the reversed directions.
    if (step.X < 0) P.X -= s;
    if (step.Y < 0) P.Y -= s;
  }
  TextPoint = P;
  bool large = ACanvas->Font()->Size() >= 12;
  switch (LabelStyle) {
    // Light above and to the left, shadow below and to the right, and the face last so that it
    // lies over both. From 12 points up the shadow moves out to two pixels, matching StyleOffset.
    case cxlsRaised:
      DrawTextAt(ACanvas, P, clBtnHighlight, rotated, false);
      if (large) DrawTextAt(ACanvas, TPoint(P.X + 2, P.Y + 2), clBtnShadow, rotated, false);
      DrawTextAt(ACanvas, TPoint(P.X + 1, P.Y + 1), TextColor, rotated, false);
      break;
    case cxlsLowered:
      // The raised style with light and shadow exchanged; the face again comes last.
      if (large) DrawTextAt(ACanvas, P, clBtnShadow, rotated, false);
      DrawTextAt(ACanvas, TPoint(P.X + 2, P.Y + 2), clBtnHighlight, rotated, false);
      DrawTextAt(ACanvas, TPoint(P.X + 1, P.Y + 1), TextColor, rotated, false);
      break;
    case cxlsOutLine:
      // With a TrueType font this only fills the letters with a glyph, if there is one, and the
      // stroke below draws the outline. Other fonts have no path to stroke and are drawn as normal
      // text.
      DrawTextAt(ACanvas, P, TextColor, rotated, FTrueType);
      if (FTrueType) {
        HDC dc = ACanvas->Handle();
        BeginPath(dc);
        DrawPlainText(ACanvas, P, rotated);
        EndPath(dc);
        HPEN pen = CreatePen(PS_SOLID, std::max<Integer>(PenWidth, 1), ColorToRGB(TextColor));
        HGDIOBJ old = SelectObject(dc, pen);
        StrokePath(dc);
        // The pen has to leave the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
      }
      break;
    default:
      DrawTextAt(ACanvas, P, TextColor, rotated, false);
      break;
  }
  ACanvas->Brush()->SetStyle(bsSolid);
  ACanvas->PopClipRegion();
  // Fonts and pens were selected directly into the device context. The canvas must forget what it
  // believes is selected, or its next output could use the wrong object.
  ACanvas->Canvas()->Refresh();
}

// ---------------------------------------------------------------------------
// The control

TcxCustomLabel::TcxCustomLabel(TComponent* AOwner, bool AIsInplace, const TcxEditPropertiesFactory& AProperties)
    : TcxCustomEdit(AOwner, AIsInplace,
                    AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                      return new TcxCustomLabelProperties(O);
                    },
                    TcxLabelEditStyle::Factory()) {
  // Makes sure that the label is registered before it is used; further labels only move the
  // counter.
  cxLabelUnitStartup();
  SetControlStyle(ControlStyle() - csCaptureMouse);
  SetBounds(Left(), Top(), 121, 21);
  // A label is not a stop for the Tab key; its accelerator passes the focus to FocusControl
  // instead.
  SetTabStop(false);
}

// Withdraws the free notification, so the other control does not notify a destroyed label.
TcxCustomLabel::~TcxCustomLabel() { SetFocusControl(nullptr); }

void TcxCustomLabel::SetFocusControl(TWinControl* Value) {
  // A label cannot be its own focus control, and setting the same control again would only repeat
  // the registration.
  if (Value == this || Value == FFocusControl) return;
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = Value;
  if (FFocusControl) FFocusControl->FreeNotification(this);
}

void TcxCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TcxCustomEdit::Notification(AComponent, Operation);
  // The focus control is being destroyed, so the pointer is dropped before an accelerator can use
  // it.
  if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TcxCustomLabel::InternalSetEditValue(const Variant& Value, bool AValidate) {
  TcxCustomEdit::InternalSetEditValue(Value, AValidate);
  // While the flag is set, DoTextChanged does not write the text back as the value. The value thus
  // keeps its type: the number 5 stays a number while the caption becomes "5".
  if (!FCopyingCaption) {
    FCopyingCaption = true;
    SetText(VarToStr(Value));
    FCopyingCaption = false;
  }
  SetDisplayValueFromData(Variant(Text()));
}

void TcxCustomLabel::SetDisplayValueFromData(const Variant& AValue) {
  if (auto* vi = dynamic_cast<TcxCustomLabelViewInfo*>(GetViewInfo())) vi->Text = VarToStr(AValue);
  UpdateStateFromCursor();
  Invalidate();
}

void TcxCustomLabel::DoTextChanged() {
  TcxCustomEdit::DoTextChanged();
  // A caption set directly becomes the value without the usual change handling.
  if (!FCopyingCaption) {
    FCopyingCaption = true;
    // The value becomes the caption's string. The flag keeps InternalSetEditValue from setting the
    // text again.
    SetEditValueQuiet(Variant(Text()));
    FCopyingCaption = false;
  }
  if (auto* vi = dynamic_cast<TcxCustomLabelViewInfo*>(GetViewInfo())) vi->Text = Text();
  // The new text may need another size; the top left corner stays where it is.
  if (CanAutoSize()) {
    Integer w = Width(), h = Height();
    ComputeAutoSize(w, h);
    SetBounds(Left(), Top(), w, h);
  }
  Invalidate();
}

bool TcxCustomLabel::AlignsRight() {
  // While the form is being read the alignment may not be final, so the answer is no.
  if (ComponentState().Contains(csReading)) return false;
  TAlignment a = ActiveProperties()->Alignment()->Horz();
  // Right-to-left layout exchanges left and right and leaves the centre alone, so left-aligned
  // text counts as right-aligned there.
  if (UseRightToLeftAlignment() && a != taCenter) a = a == taLeftJustify ? taRightJustify : taLeftJustify;
  return a == taRightJustify;
}

// The base line of unturned text in the text rectangle, placed as the
// vertical alignment puts the text.
Integer TcxCustomLabel::GetTextBaseLine() {
  auto* vi = dynamic_cast<TcxCustomLabelViewInfo*>(GetViewInfo());
  if (!vi) return 0;
  TcxScreenCanvas* sc = cxSharedScreenCanvas();
  sc->SetFont(vi->Font ? vi->Font : Style()->GetVisibleTextFont());
  TEXTMETRICW tm{};
  GetTextMetricsW(sc->Handle(), &tm);
  const TRect& r = vi->TextRect;
  // In a rectangle from 0 to 20, with a text height of 16, ascent 13 and descent 3, the base line
  // is 18 at the bottom, 0 + 2 + 13 + 1 = 16 in the centre and 14 at the top.
  switch (vi->Alignment.Vert()) {
    case taBottomJustify: return r.Bottom - tm.tmDescent + 1;
    case taVCenter: return r.Top + (r.Height() - tm.tmHeight) / 2 + tm.tmAscent + 1;
    default: return r.Top + tm.tmAscent + 1;
  }
}

void TcxCustomLabel::Loaded() {
  // The window exists before the loaded settings are applied to it.
  if (cxCanAllocateHandle(this)) HandleNeeded();
  TcxCustomEdit::Loaded();
}

void TcxCustomLabel::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_DIALOGCHAR) {
    // The character must match the accelerator marked in the caption, and the label must be
    // enabled and show accelerators. Without a match the message ends here with its result
    // untouched.
    if (FFocusControl && Enabled() && ActiveProperties()->ShowAccelChar() && IsAccel(Word(Message.WParam), Text())) {
      if (FFocusControl->CanFocus()) FFocusControl->SetFocus();
      // The key counts as handled even if the focus control cannot take the focus at the moment.
      Message.Result = 1;
    }
    return;
  }
  TcxCustomEdit::Dispatch(Message);
}

TcxLabel::TcxLabel(TComponent* AOwner, bool AIsInplace)
    : TcxCustomLabel(AOwner, AIsInplace, [](TPersistent* O) -> TcxCustomEditProperties* {
        // The published class needs its own factory, since its Properties are used as
        // TcxLabelProperties.
        return new TcxLabelProperties(O);
      }) {}

// ---------------------------------------------------------------------------
// Streaming

TOVANI_PUBLISHED(TcxLabelProperties) {
  using P = TcxLabelProperties;
  Property<TcxEditAlignment*>(
      "Alignment", [](P* p) { return p->Alignment(); }, [](P* p, TcxEditAlignment* v) { p->Alignment()->Assign(v); });
  // A value equal to its default is not written to the stream. Each default here must therefore
  // match the start value of the property, or such a setting would be lost on loading.
  Property("Angle", &P::Angle, &P::SetAngle).Default(0);
  // Published as an Integer but kept as a Word, so the usable range is 0 to 65535.
  Property<Integer>("Depth", [](P* p) { return Integer(p->Depth()); }, [](P* p, Integer v) { p->SetDepth(Word(v)); })
      .Default(0);
  // Written only when a glyph exists. Reading goes through Glyph(), which creates the bitmap that
  // the stream then fills.
  Property<TBitmap*>("Glyph", [](P* p) { return p->Glyph(); }, [](P* p, TBitmap* v) { p->SetGlyph(v); })
      .Stored([](TObject* o) { return static_cast<P*>(o)->HasGlyph(); });
  Property("LabelEffect", &P::LabelEffect, &P::SetLabelEffect).Default(cxleNormal);
  Property("LabelStyle", &P::LabelStyle, &P::SetLabelStyle).Default(cxlsNormal);
  Property("Orientation", &P::Orientation, &P::SetOrientation).Default(cxoRightBottom);
  Property("PenWidth", &P::PenWidth, &P::SetPenWidth).Default(1);
  Property("ShadowedColor", &P::ShadowedColor, &P::SetShadowedColor).Default(clGrayText);
  Property("ShowAccelChar", &P::ShowAccelChar, &P::SetShowAccelChar).Default(true);
  Property("WordWrap", &P::WordWrap, &P::SetWordWrap).Default(false);
}

TOVANI_PUBLISHED(TcxLabel) {
  using C = TcxLabel;
  // Loading copies into the existing properties object, so the control never takes over the object
  // passed in.
  Property<TcxLabelProperties*>(
      "Properties", [](C* c) { return c->Properties(); }, [](C* c, TcxLabelProperties* v) { c->Properties()->Assign(v); });
  PublishEditStyles(*this);
  Property("AutoSize", &C::AutoSize, &C::SetAutoSize).Default(true);
  Property<String>("Caption", [](C* c) { return c->Caption(); }, [](C* c, const String& v) { c->SetCaption(v); });
  // Goes through the setter so that a control found while loading is also watched for its
  // destruction.
  Property<TWinControl*>(
      "FocusControl", [](C* c) { return c->FocusControl(); }, [](C* c, TWinControl* v) { c->SetFocusControl(v); });
  Property("Transparent", &C::Transparent, &C::SetTransparent).Default(false);
}
