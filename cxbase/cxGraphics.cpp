/*
 * Draws text, borders, tiled fills and parent backgrounds for controls by mixing calls on a canvas
 * object with direct GDI calls on its device context. The canvas keeps its own font, brush and
 * pen, so direct text calls go through PreparedDC, which has them selected first. TcxCanvas keeps
 * stacks of saved contexts, clip regions and drawing objects; pushes and pops have to nest, as
 * PushState uses the same context stack as PushDC. Clip regions are kept in logical coordinates
 * and converted at the device. Text measuring without a canvas at hand goes through one shared
 * screen canvas, whose font is whatever the last caller set.
 */
#include "cxGraphics.h"

#include <algorithm>

#include "Forms.h"
#include "UnitFinalization.h"
#include "VclUtils.h"

// ---------------------------------------------------------------------------
// Platform flags

bool cxPlatformIs9x = false;
// These are constant initial values, in place before the version query runs during static
// initialization. They remain in force when that query fails.
bool cxPlatformIsNT4Up = true;
bool cxPlatformIsVistaUp = false;

void cxInitPlatformFlags() {
  OSVERSIONINFOW info{};
  // GetVersionExW fails unless the structure announces its own size.
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return;
  cxPlatformIs9x = info.dwPlatformId == VER_PLATFORM_WIN32s || info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
  cxPlatformIsNT4Up = info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 4;
  cxPlatformIsVistaUp = info.dwMajorVersion >= 6;
}

namespace {
// Reads the flags while the program's statics are set up; the constant itself exists just to
// trigger the call.
const bool cxPlatformFlagsRead = (cxInitPlatformFlags(), true);

// TCanvas keeps the selection of its font, pen and brush to itself; painting
// through the raw DC needs them selected first. A member pointer named
// through a derived class reaches the protected member lawfully.
struct TCanvasAccess : TCanvas {
  static void Require(TCanvas* c, TCanvasState s) { (c->*(&TCanvasAccess::RequiredState))(s); }
};

// Returns the device context with the canvas's font, brush and pen selected. A handle fetched
// before one of them changes may still have the old object, so this is called again right before
// each direct drawing.
HDC PreparedDC(TCanvas* c) {
  TCanvasAccess::Require(c, {csHandleValid, csFontValid, csBrushValid, csPenValid});
  return c->Handle();
}

// The first Count bytes of a text (all of it for a negative count).
String Counted(const String& s, Integer count) {
  // A count beyond the end gives the whole text, and 0 gives an empty one.
  return count < 0 || size_t(count) >= s.size() ? s : s.substr(0, size_t(count));
}

// Text to be measured (see vcl::ToDrawnUtf16; vcl::DrawWholeChars draws it).
std::u16string Wide(const String& s, Integer count = -1) { return vcl::ToDrawnUtf16(Counted(s, count)); }

// Relies on TRect and RECT having the same layout of four 32-bit numbers; a further field at the
// front of TRect would break the GDI calls made through it.
RECT* AsRect(TRect& r) { return reinterpret_cast<RECT*>(&r); }
const RECT* AsRect(const TRect& r) { return reinterpret_cast<const RECT*>(&r); }
}  // namespace

// ---------------------------------------------------------------------------

Cardinal cxTextFlagsToDrawTextFlags(Cardinal Flags) {
  // The prefix flag works the other way round: unless it is asked for, DT_NOPREFIX is set and an
  // ampersand is drawn as it is. Left and top need no bit, being what DrawText does by default.
  // Thus cxtfRight with cxtfWordBreak gives DT_NOPREFIX, DT_RIGHT, DT_WORDBREAK and
  // DT_EDITCONTROL.
  Cardinal r = (Flags & cxtfShowPrefix) ? 0 : DT_NOPREFIX;
  if (Flags & cxtfRight) r |= DT_RIGHT;
  if (Flags & cxtfHCenter) r |= DT_CENTER;
  if (Flags & cxtfBottom) r |= DT_BOTTOM;
  if (Flags & cxtfVCenter) r |= DT_VCENTER;
  if (Flags & cxtfSingleLine) r |= DT_SINGLELINE;
  if (Flags & cxtfNoClip) r |= DT_NOCLIP;
  if (Flags & cxtfExpandTabs) r |= DT_EXPANDTABS;
  if (Flags & cxtfWordBreak) {
    r |= DT_WORDBREAK;
    if (!(Flags & cxtfNoEditControl)) r |= DT_EDITCONTROL;
  }
  if (Flags & cxtfEndEllipsis) r |= DT_END_ELLIPSIS;
  if (Flags & cxtfCalcRect) r |= DT_CALCRECT;
  if (Flags & cxtfPathEllipsis) r |= DT_PATH_ELLIPSIS;
  return r;
}

// ---------------------------------------------------------------------------
// TcxRegion

TOVANI_IMPLEMENT_CLASS(TcxRegion, TObject)

TcxRegion::TcxRegion() : FHandle(CreateRectRgn(0, 0, 0, 0)) {}
// Takes the handle over: the destructor deletes it unless ExtractHandle is called before.
TcxRegion::TcxRegion(HRGN AHandle) : FHandle(AHandle) {}
TcxRegion::TcxRegion(const TRect& R) : FHandle(CreateRectRgnIndirect(AsRect(R))) {}
TcxRegion::TcxRegion(Integer ALeft, Integer ATop, Integer ARight, Integer ABottom)
    : FHandle(CreateRectRgn(ALeft, ATop, ARight, ABottom)) {}
TcxRegion::~TcxRegion() { ReleaseHandle(); }

// Clears the handle after deleting it, so a second call does nothing.
void TcxRegion::ReleaseHandle() {
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
}

// Hands the region over to the caller, who must delete it. This object stays usable without a
// handle: HasNoArea is then true, and CombineWith makes a new region.
HRGN TcxRegion::ExtractHandle() {
  HRGN h = FHandle;
  FHandle = nullptr;
  return h;
}

bool TcxRegion::HasNoArea() const {
  RECT r;
  return !FHandle || GetRgnBox(FHandle, &r) == NULLREGION;
}

TRect TcxRegion::BoundsRect() const {
  TRect r;
  if (FHandle) GetRgnBox(FHandle, AsRect(r));
  return r;
}

void TcxRegion::CombineWith(TcxRegion* Region, TcxRegionCombineMode Mode, bool ADestroyRegion) {
  if (!Region) return;
  // CombineRgn writes into an existing region, so a target is needed even when the result replaces
  // it.
  if (!FHandle) FHandle = CreateRectRgn(0, 0, 0, 0);
  // Indexed by the mode, so the order must follow the values of TcxRegionCombineMode.
  static const int modes[] = {RGN_COPY, RGN_OR, RGN_DIFF, RGN_AND};
  // RGN_COPY copies its first source and ignores the second. For rcmSet the other region therefore
  // has to stand first.
  CombineRgn(FHandle, Mode == rcmSet ? Region->FHandle : FHandle, Region->FHandle, modes[Mode]);
  if (ADestroyRegion) delete Region;
}

void TcxRegion::CombineWith(const TRect& R, TcxRegionCombineMode Mode) { CombineWith(new TcxRegion(R), Mode, true); }

bool TcxRegion::SameAs(const TcxRegion* Region) const { return Region && SameAsHandle(Region->FHandle); }

bool TcxRegion::SameAsHandle(HRGN AHandle) const {
  TcxRegion other(AHandle);
  // Two regions without area count as equal even when one has no handle; otherwise both handles
  // must exist for EqualRgn to compare them.
  bool same = (HasNoArea() && other.HasNoArea()) || (FHandle && AHandle && EqualRgn(FHandle, AHandle));
  other.ExtractHandle();   // not ours to delete
  return same;
}

void TcxRegion::Offset(Integer DX, Integer DY) {
  if (FHandle) OffsetRgn(FHandle, DX, DY);
}

bool TcxRegion::PtInRegion(TPoint P) const { return FHandle && ::PtInRegion(FHandle, P.X, P.Y); }

// ---------------------------------------------------------------------------
// TcxCanvas

TOVANI_IMPLEMENT_CLASS(TcxCanvas, TObject)

TcxCanvas::TcxCanvas(TCanvas* ACanvas) : FCanvas(ACanvas) {}

TcxCanvas::~TcxCanvas() {
  // Callers should balance their pushes; what an unbalanced one left behind
  // is freed here rather than leaked.
  for (TcxRegion* r : FSavedRegions) delete r;
}

HDC TcxCanvas::Handle() const { return FCanvas->Handle(); }

void TcxCanvas::SetBrushColor(TColor AColor) {
  if (Brush()->Color() != AColor) Brush()->SetColor(AColor);
}

void TcxCanvas::SetPixel(Integer X, Integer Y, TColor AColor) { FCanvas->SetPixels(X, Y, AColor); }

void TcxCanvas::DrawPolygon(const TPoint* Points, Integer Count) { FCanvas->Polygon(Points, Count); }

void TcxCanvas::DrawPolyline(const TPoint* Points, Integer Count) { FCanvas->Polyline(Points, Count); }

void TcxCanvas::CopyRectFromCanvas(const TRect& DestRect, TCanvas* ASourceCanvas, const TRect& SourceRect) {
  FCanvas->CopyRect(DestRect, ASourceCanvas, SourceRect);
}

// Copies the rectangle onto itself in cmDstInvert mode, which ignores the source and flips the
// pixels already there. Doing it twice restores the picture.
void TcxCanvas::InvertRect(const TRect& R) {
  TCopyMode old = FCanvas->CopyMode();
  FCanvas->SetCopyMode(cmDstInvert);
  FCanvas->CopyRect(R, FCanvas, R);
  // A canvas that was in cmDstInvert mode already comes back as cmSrcCopy.
  FCanvas->SetCopyMode(old == cmDstInvert ? cmSrcCopy : old);
}

void TcxCanvas::FillRectColor(const TRect& R, TColor AColor) {
  // clNone draws nothing, while clDefault fills with the brush as it is.
  if (AColor == clNone) return;
  if (AColor != clDefault) SetBrushColor(AColor);
  FCanvas->FillRect(R);
}

void TcxCanvas::FillRectangle(const TRect& R, TBitmap* ABitmap, bool AExcludeRect) {
  if (IsRectEmpty(R)) return;
  if (ABitmap && !ABitmap->Empty() && ABitmap->Width() > 0 && ABitmap->Height() > 0) {
    const Integer w = ABitmap->Width(), h = ABitmap->Height();
    // Tiles lie on a grid anchored at the logical origin.
    auto first = [](Integer v, Integer size) { return v >= 0 ? v / size : -((-v + size - 1) / size); };
    // Negative coordinates are rounded away from zero to reach the tile that starts further left:
    // with tiles 8 wide and R from -3 to 10, the columns run from -1 to 1. One is subtracted from
    // Right because it is exclusive.
    Integer c1 = first(R.Left, w), c2 = first(R.Right - 1, w);
    Integer r1 = first(R.Top, h), r2 = first(R.Bottom - 1, h);
    for (Integer j = r1; j <= r2; ++j)
      for (Integer i = c1; i <= c2; ++i) {
        TRect tile(i * w, j * h, (i + 1) * w, (j + 1) * h), part;
        if (!IntersectRect(part, tile, R)) continue;
        // Moves the visible part back into the bitmap's own coordinates: in column 1 of 8-pixel
        // tiles, 8 to 10 is read from 0 to 2.
        FCanvas->CopyRect(part, ABitmap->Canvas(), cxShiftedRect(part, -i * w, -j * h));
      }
  } else {
    FCanvas->FillRect(R);
  }
  // Takes the painted area out of the clip, so later drawing leaves it alone until the clip is
  // restored. The temporary region is deleted by the call.
  if (AExcludeRect) ApplyClipRegion(new TcxRegion(R), rcmDifference, true, true);
}

void TcxCanvas::DrawRectBorders(const TRect& R, TColor AColor, Integer AWidth, TcxBorders ABorders, bool AExcludeRect) {
  if (IsRectEmpty(R)) return;
  if (AColor != clDefault) SetBrushColor(AColor);
  // Each border is limited to R: a width of 5 in a rectangle 3 wide paints 3. With AExcludeRect
  // the side borders are painted and excluded first, so the corners belong to them.
  if (ABorders.Contains(bLeft))
    FillRectangle(TRect(R.Left, R.Top, std::min(R.Left + AWidth, R.Right), R.Bottom), nullptr, AExcludeRect);
  if (ABorders.Contains(bRight))
    FillRectangle(TRect(std::max(R.Right - AWidth, R.Left), R.Top, R.Right, R.Bottom), nullptr, AExcludeRect);
  if (ABorders.Contains(bTop))
    FillRectangle(TRect(R.Left, R.Top, R.Right, std::min(R.Top + AWidth, R.Bottom)), nullptr, AExcludeRect);
  if (ABorders.Contains(bBottom))
    FillRectangle(TRect(R.Left, std::max(R.Bottom - AWidth, R.Top), R.Right, R.Bottom), nullptr, AExcludeRect);
}

void TcxCanvas::FillRectWithBorders(const TRect& R, const TcxViewParams& AViewParams, TcxBorders ABorders,
                                    TColor ABorderColor, Integer ABorderWidth, bool AExcludeRect) {
  DrawRectBorders(R, ABorderColor, ABorderWidth, ABorders, AExcludeRect);
  // The inside shrinks by the width of each border that is present: (0, 0, 100, 20) with four
  // borders of 1 leaves (1, 1, 99, 19). Should nothing be left, FillRectangle returns without
  // drawing.
  TRect inner = R;
  if (ABorders.Contains(bLeft)) inner.Left += ABorderWidth;
  if (ABorders.Contains(bTop)) inner.Top += ABorderWidth;
  if (ABorders.Contains(bRight)) inner.Right -= ABorderWidth;
  if (ABorders.Contains(bBottom)) inner.Bottom -= ABorderWidth;
  if (AViewParams.Color != clDefault && AViewParams.Color != clNone) SetBrushColor(AViewParams.Color);
  FillRectangle(inner, AViewParams.Bitmap, AExcludeRect);
}

void TcxCanvas::DrawTwoColorFrame(const TRect& R, TColor ALeftTopColor, TColor ARightBottomColor, TcxBorders ABorders,
                                  Integer AWidth) {
  // The order decides the shared corners: right and bottom are painted later, so the top right and
  // bottom left corners get the second colour.
  if (ABorders.Contains(bLeft)) {
    SetBrushColor(ALeftTopColor);
    FillRectangle(TRect(R.Left, R.Top, R.Left + AWidth, R.Bottom));
  }
  if (ABorders.Contains(bTop)) {
    SetBrushColor(ALeftTopColor);
    FillRectangle(TRect(R.Left, R.Top, R.Right, R.Top + AWidth));
  }
  if (ABorders.Contains(bRight)) {
    SetBrushColor(ARightBottomColor);
    FillRectangle(TRect(R.Right - AWidth, R.Top, R.Right, R.Bottom));
  }
  if (ABorders.Contains(bBottom)) {
    SetBrushColor(ARightBottomColor);
    FillRectangle(TRect(R.Left, R.Bottom - AWidth, R.Right, R.Bottom));
  }
}

void TcxCanvas::Draw3DEdge(const TRect& R, bool ASunken, bool AOuter, TcxBorders ABorders) {
  static const TColor colors[2][2][2] = {
      // [sunken][outer] = {left-top, right-bottom}
      {{clBtnHighlight, clBtnShadow}, {cl3DLight, cl3DDkShadow}},
      {{cl3DDkShadow, cl3DLight}, {clBtnShadow, clBtnHighlight}}};
  // The flags serve as indexes 0 and 1. A sunken outer edge takes clBtnShadow for left and top and
  // clBtnHighlight for right and bottom, which makes the area look pressed in.
  const TColor* c = colors[ASunken][AOuter];
  DrawTwoColorFrame(R, c[0], c[1], ABorders, 1);
}

// The focus frame is combined with the pixels below it by XOR, so drawing it again at the same
// place removes it. Its look depends on the colours in the context, hence the white brush, the
// black font and the selection through PreparedDC. Both colours stay set afterwards.
void TcxCanvas::DrawFocusRect(const TRect& R) {
  SetBrushColor(clWhite);
  Font()->SetColor(clBlack);
  PreparedDC(FCanvas);
  FCanvas->DrawFocusRect(R);
}

// Measures the text as a single line, since GetTextExtentPoint32W gives line breaks no effect. A
// failing call yields an empty size instead of leaving old numbers in ASize.
void TcxCanvas::MeasureText(const String& AText, TSize& ASize) {
  HDC dc = PreparedDC(FCanvas);
  std::u16string w = Wide(AText);
  SIZE s{};
  if (GetTextExtentPoint32W(dc, vcl::W(w), int(w.size()), &s))
    ASize = TSize(s.cx, s.cy);
  else
    ASize = TSize(0, 0);
}

TSize TcxCanvas::TextExtent(const String& AText) {
  TSize s;
  MeasureText(AText, s);
  return s;
}

Integer TcxCanvas::MeasureTextWidth(const String& AText) { return TextExtent(AText).cx; }
Integer TcxCanvas::MeasureTextHeight(const String& AText) { return TextExtent(AText).cy; }

Integer TcxCanvas::FontHeight(TFont* AFont) {
  // The font stays set on this canvas after the measuring.
  SetFont(AFont);
  return MeasureTextHeight("Qq");
}

void TcxCanvas::MeasureTextRect(const String& AText, TRect& R, Cardinal AFlags) {
  // The original size is kept because DT_CALCRECT overwrites R, and the alignment at the end is
  // worked out from it.
  const Integer w = R.Width(), h = R.Height();
  Cardinal dt = cxTextFlagsToDrawTextFlags(AFlags);
  // A rectangle without width is measured as one pixel wide; w still holds the old width for the
  // alignment.
  if (w <= 0 && !AText.empty()) R.Right = R.Left + 1;
  HDC dc = PreparedDC(FCanvas);
  std::u16string text = Wide(AText);
  // Vertical centring is left out of the call and done below. A result of 0 means failure and
  // gives an empty rectangle at the top left corner.
  if (DrawTextW(dc, vcl::W(text), int(text.size()), AsRect(R), (dt | DT_CALCRECT) & ~UINT(DT_VCENTER)) == 0)
    R = TRect(R.Left, R.Top, R.Left, R.Top);
  // Moves the measured block by the spare width: a text 40 wide in 100 moves by 30 when centred
  // and by 60 when right-aligned.
  if (dt & DT_CENTER)
    OffsetRect(R, (w - R.Width()) / 2, 0);
  else if (dt & DT_RIGHT)
    OffsetRect(R, w - R.Width(), 0);
  if (dt & DT_VCENTER)
    OffsetRect(R, 0, (h - R.Height()) / 2);
  else if (dt & DT_BOTTOM)
    OffsetRect(R, 0, h - R.Height());
}

void TcxCanvas::PaintText(const String& AText, TRect R, Cardinal AFlags, bool AEnabled) {
  if (AText.empty()) return;
  // DrawText is used for what needs its layout: several lines, prefixes and ellipses. A plain
  // single line is positioned here and goes out through ExtTextOut.
  const bool useDrawText =
      !(AFlags & cxtfSingleLine) || (AFlags & (cxtfShowPrefix | cxtfEndEllipsis | cxtfPathEllipsis));
  TSize size;
  MeasureText(AText, size);
  // A text that fits the rectangle needs no clipping.
  if (R.Width() >= size.cx && R.Height() >= size.cy) AFlags |= cxtfNoClip;
  // Disabled text is drawn twice, one pixel apart, so a pixel is reserved at the right or bottom
  // edge.
  const Integer d = AEnabled ? 0 : 1;
  Cardinal dtFlags = 0, etoOptions = 0;
  if (useDrawText) {
    // DrawText aligns to the bottom or the middle just for single lines. For several lines the
    // block is measured and the top moved: from 0 to 100 with a block 40 high, an enabled text
    // starts at 60 for the bottom and at 30 for the middle.
    if (!(AFlags & cxtfSingleLine) && (AFlags & (cxtfBottom | cxtfVCenter))) {
      TRect block(R.Left, R.Top, R.Right - d, R.Bottom);
      MeasureTextRect(AText, block,
                      cxtfLeft | cxtfTop | (AFlags & (cxtfWordBreak | cxtfShowPrefix | cxtfNoEditControl)));
      if (AFlags & cxtfBottom)
        R.Top = R.Bottom - block.Height() - d;
      else
        R.Top = (R.Top + R.Bottom - block.Height()) / 2;
    }
    dtFlags = cxTextFlagsToDrawTextFlags(AFlags);
  } else {
    // Text wider than the rectangle stays at the left edge, so its beginning remains readable. In
    // 0 to 100 a width of 40 starts at 60 when right-aligned, at 59 when disabled, and at 30 when
    // centred.
    if (size.cx < R.Width()) {
      if (AFlags & cxtfRight)
        R.Left = R.Right - size.cx - d;
      else if (AFlags & cxtfHCenter)
        R.Left = (R.Left + R.Right - size.cx) / 2;
    }
    if (size.cy < R.Height()) {
      if (AFlags & cxtfBottom)
        R.Top = R.Bottom - size.cy - d;
      else if (AFlags & cxtfVCenter)
        R.Top = (R.Top + R.Bottom - size.cy) / 2;
    }
    etoOptions = (AFlags & cxtfNoClip) ? 0 : ETO_CLIPPED;
  }
  const TBrushStyle oldStyle = Brush()->Style();
  const TColor oldColor = Font()->Color();
  auto draw = [&] {
    // Fetched inside the lambda because the font colour and the brush change between the two
    // passes and must be selected anew.
    HDC dc = PreparedDC(FCanvas);
    if (useDrawText)
      vcl::DrawTextWhole(dc, AText, AsRect(R), dtFlags);
    else
      vcl::ExtTextOutWhole(dc, R.Left, R.Top, etoOptions, AsRect(R), AText);
  };
  // The etched look: a highlight copy goes one pixel down and to the right, then the shadow copy
  // on top at the normal place. The clear brush keeps the second pass from wiping out the first
  // with its background.
  if (!AEnabled) {
    ++R.Left;
    ++R.Top;
    Brush()->SetStyle(bsClear);
    Font()->SetColor(clBtnHighlight);
    draw();
    OffsetRect(R, -1, -1);
    Font()->SetColor(clBtnShadow);
  }
  draw();
  if (Brush()->Style() != oldStyle) Brush()->SetStyle(oldStyle);
  Font()->SetColor(oldColor);
}

void TcxCanvas::PushDC() { FSavedDCs.push_back(SaveDC(Handle())); }

void TcxCanvas::PopDC() {
  if (FSavedDCs.empty()) return;
  RestoreDC(Handle(), FSavedDCs.back());
  FSavedDCs.pop_back();
  // The restored DC has its earlier objects selected: let the canvas select
  // its own again before the next drawing.
  FCanvas->Refresh();
}

// Stored in logical coordinates, so the region still lies at the same logical place if the origin
// has moved by the time it is applied again.
void TcxCanvas::PushClipRegion() { FSavedRegions.push_back(CopyClipRegion(true)); }

void TcxCanvas::PopClipRegion() {
  if (FSavedRegions.empty()) return;
  TcxRegion* r = FSavedRegions.back();
  FSavedRegions.pop_back();
  // The region taken from the stack is handed over here and deleted by ApplyClipRegion.
  ApplyClipRegion(r, rcmSet, true, true);
}

void TcxCanvas::PushState() {
  // SaveDC knows just what is selected in the device context. The settings of the canvas's own
  // font, brush and pen are therefore saved separately.
  PushDC();
  TcxCanvasState s;
  s.Font = std::make_unique<TFont>();
  s.Font->Assign(Font());
  s.Brush = std::make_unique<TBrush>();
  s.Brush->Assign(Brush());
  s.Pen = std::make_unique<TPen>();
  s.Pen->Assign(Pen());
  FSavedStates.push_back(std::move(s));
}

void TcxCanvas::PopState() {
  if (FSavedStates.empty()) return;
  TcxCanvasState& s = FSavedStates.back();
  // The objects are assigned first and the context is popped last, so that the Refresh in PopDC
  // makes the canvas select the restored ones. The reference s ends with pop_back and must not be
  // used after it.
  Font()->Assign(s.Font.get());
  Brush()->Assign(s.Brush.get());
  Pen()->Assign(s.Pen.get());
  FSavedStates.pop_back();
  PopDC();
}

void TcxCanvas::ExcludeFromClip(const TRect& R) { ExcludeClipRect(Handle(), R.Left, R.Top, R.Right, R.Bottom); }

void TcxCanvas::IntersectClip(const TRect& R) { IntersectClipRect(Handle(), R.Left, R.Top, R.Right, R.Bottom); }

TcxRegion* TcxCanvas::CopyClipRegion(bool AConsiderOrigin) {
  auto* r = new TcxRegion();
  // GetClipRgn returns 1 only when a clip region is set. Without one, a large rectangle stands for
  // the unclipped area, so the result is a real region that can be combined.
  if (GetClipRgn(Handle(), r->Handle()) != 1) {
    delete r;
    r = new TcxRegion(0, 0, 30000, 30000);
  }
  if (AConsiderOrigin) {
    TPoint o = DeviceOrigin();
    // GDI keeps clip regions in device units. Subtracting the origin turns them into the
    // coordinates the drawing calls use.
    r->Offset(-o.X, -o.Y);
  }
  return r;
}

void TcxCanvas::ApplyClipRegion(TcxRegion* ARegion, TcxRegionCombineMode AMode, bool AConsiderOrigin,
                                bool ADestroyRegion) {
  if (!ARegion) return;
  // Modes other than rcmSet are reduced to it: the current clip is read, combined with ARegion in
  // the same coordinates and then set as a whole. The copy is deleted by the inner call, ARegion
  // by CombineWith when that was asked for.
  if (AMode != rcmSet) {
    TcxRegion* current = CopyClipRegion(AConsiderOrigin);
    current->CombineWith(ARegion, AMode, ADestroyRegion);
    ApplyClipRegion(current, rcmSet, AConsiderOrigin, true);
    return;
  }
  TPoint o;
  if (AConsiderOrigin) {
    o = DeviceOrigin();
    ARegion->Offset(o.X, o.Y);
  }
  // The system takes a copy of the region, so ours can be deleted at once, or moved back for a
  // caller who keeps it.
  SelectClipRgn(Handle(), ARegion->Handle());
  if (ADestroyRegion)
    delete ARegion;
  else if (AConsiderOrigin)
    ARegion->Offset(-o.X, -o.Y);
}

TPoint TcxCanvas::WindowOrigin() const {
  POINT p{};
  GetWindowOrgEx(Handle(), &p);
  return {p.x, p.y};
}

void TcxCanvas::SetWindowOrigin(TPoint P) { SetWindowOrgEx(Handle(), P.X, P.Y, nullptr); }

TPoint TcxCanvas::ViewportOrigin() const {
  POINT p{};
  GetViewportOrgEx(Handle(), &p);
  return {p.x, p.y};
}

TPoint TcxCanvas::DeviceOrigin() const {
  TPoint v = ViewportOrigin(), w = WindowOrigin();
  // Tells where logical (0, 0) lands on the device as long as there is no scaling: a viewport
  // origin of (10, 20) and a window origin of (3, 0) give (7, 20).
  return {v.X - w.X, v.Y - w.Y};
}

// ---------------------------------------------------------------------------
// Screen canvas

namespace {
// A canvas on the desktop window's device context.
class TScreenCanvas : public TCanvas {
 public:
  // The context was obtained from the desktop window and has to go back with ReleaseDC, which is
  // done here while the derived part still exists.
  ~TScreenCanvas() override { FreeHandle(); }
  void FreeHandle() {
    if (!HandleAllocated()) return;
    // The handle is read first because the canvas forgets it in the next step. It is detached
    // before the release, so the canvas no longer uses a context that has been given back.
    HDC dc = Handle();
    SetHandle(nullptr);
    ReleaseDC(GetDesktopWindow(), dc);
  }

 protected:
  // Runs when the canvas first needs its handle. DCX_LOCKWINDOWUPDATE allows drawing even while
  // LockWindowUpdate holds the desktop.
  void CreateHandle() override { SetHandle(GetDCEx(GetDesktopWindow(), nullptr, DCX_CACHE | DCX_LOCKWINDOWUPDATE)); }
};

// Made at its first use; freed by the units' finalization (it holds a DC
// of the desktop).
TcxScreenCanvas* SharedScreenCanvas = nullptr;
}  // namespace

TOVANI_IMPLEMENT_CLASS(TcxScreenCanvas, TcxCanvas)

TcxScreenCanvas::TcxScreenCanvas() : TcxCanvas(new TScreenCanvas) { FScreenCanvas.reset(Canvas()); }
TcxScreenCanvas::~TcxScreenCanvas() = default;

// Made on first demand and then shared, so its font and other settings carry over from one caller
// to the next; set what you need before using it.
TcxScreenCanvas* cxSharedScreenCanvas() {
  if (!SharedScreenCanvas) {
    SharedScreenCanvas = new TcxScreenCanvas;
    FreeAtUnitFinalization(SharedScreenCanvas);
  }
  return SharedScreenCanvas;
}

// ---------------------------------------------------------------------------
// Unit helpers

Integer cxDrawTextInRect(HDC DC, const String& AText, TRect& R, Cardinal AFormat, Integer ACount) {
  // ACount counts bytes of the text, not characters; a negative number takes it all.
  return vcl::DrawTextWhole(DC, Counted(AText, ACount), AsRect(R), AFormat);
}

bool cxExtTextOutAt(HDC DC, const String& AText, TPoint P, Cardinal AOptions, const TRect& R, Integer ACount) {
  return vcl::ExtTextOutWhole(DC, P.X, P.Y, AOptions, AsRect(R), Counted(AText, ACount));
}

bool cxTextExtentInDC(HDC DC, const String& AText, TSize& ASize, Integer ACount) {
  std::u16string w = Wide(AText, ACount);
  SIZE s{};
  bool ok = GetTextExtentPoint32W(DC, vcl::W(w), int(w.size()), &s);
  // A failing call reports false and also leaves a zero size, so a caller who ignores the result
  // does not read stale numbers.
  ASize = ok ? TSize(s.cx, s.cy) : TSize(0, 0);
  return ok;
}

TSize cxMeasureTextInFont(TFont* AFont, const String& AText, Integer AFontSize) {
  TcxScreenCanvas* c = cxSharedScreenCanvas();
  c->SetFont(AFont);
  // Set after the font so that it overrides the font's own size; 0 keeps that size.
  if (AFontSize != 0) c->Font()->SetSize(AFontSize);
  return c->TextExtent(AText);
}

Integer cxTextWidthInFont(TFont* AFont, const String& AText, Integer AFontSize) {
  return cxMeasureTextInFont(AFont, AText, AFontSize).cx;
}

Integer cxTextHeightInFont(TFont* AFont, const String& AText, Integer AFontSize) {
  return cxMeasureTextInFont(AFont, AText, AFontSize).cy;
}

bool cxReadLogFont(HFONT AFont, LOGFONTW& ALogFont) {
  // GetObjectW returns the number of bytes it wrote, so only a completely filled structure counts
  // as success.
  return GetObjectW(AFont, sizeof(ALogFont), &ALogFont) == sizeof(ALogFont);
}

bool cxReadBitmapInfo(HBITMAP ABitmap, BITMAP& ABitmapInfo) {
  return GetObjectW(ABitmap, sizeof(ABitmapInfo), &ABitmapInfo) == sizeof(ABitmapInfo);
}

bool cxIsChineseOrArabicText(Byte ACharset, const String& AText) {
  if (ACharset == DEFAULT_CHARSET) {
    CHARSETINFO info{};
    // With TCI_SRCCODEPAGE the function expects the code page number itself in the pointer
    // argument, hence the cast. The default charset is thereby replaced by the one of the system's
    // ANSI code page.
    if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t(GetACP())), &info, TCI_SRCCODEPAGE))
      ACharset = Byte(info.ciCharset);
  }
  // Just the first byte is looked at: a text that starts with an ASCII character is answered with
  // false under each charset. An empty text is decided by the charset alone.
  if (!AText.empty() && static_cast<unsigned char>(AText[0]) < 128) return false;
  return ACharset == GB2312_CHARSET || ACharset == CHINESEBIG5_CHARSET || ACharset == ARABIC_CHARSET;
}

void cxInvalidateWindowRect(HWND AWnd, const TRect* R, bool AErase) {
  ::InvalidateRect(AWnd, R ? AsRect(*R) : nullptr, AErase);
}

void cxDeflateRectBy(TRect& R, const TRect& AMargins) {
  R.Left += AMargins.Left;
  R.Top += AMargins.Top;
  R.Right -= AMargins.Right;
  R.Bottom -= AMargins.Bottom;
}

bool cxRectsSameSize(const TRect& R1, const TRect& R2) {
  return R1.Width() == R2.Width() && R1.Height() == R2.Height();
}

TColor cxNearestScreenColor(TColor AColor) {
  vcl::ScreenDC dc;
  return TColor(GetNearestColor(dc, ColorToRGB(AColor)));
}

Integer cxClampChannel(Integer AValue) { return AValue < 0 ? 0 : AValue > 255 ? 255 : AValue; }

TColor cxMixSystemColors(ShortInt ABtnFacePercent, ShortInt AHighlightPercent, ShortInt AWindowPercent) {
  COLORREF f = ColorToRGB(clBtnFace), h = ColorToRGB(clHighlight), w = ColorToRGB(clWindow);
  // With a black or white button face no mixture is made; the plain highlight colour is used.
  if (f == 0 || f == 0xFFFFFF) return TColor(h);
  // Mixes one channel at a time. With 14, 44 and 40 percent and channel values 240, 0 and 255 the
  // parts are 34, 0 and 102, together 136.
  auto mix = [&](int shift) {
    int fc = int(f >> shift) & 0xFF, hc = int(h >> shift) & 0xFF, wc = int(w >> shift) & 0xFF;
    return cxClampChannel(cxMulDiv(fc, ABtnFacePercent, 100) + cxMulDiv(hc, AHighlightPercent, 100) +
                          cxMulDiv(wc, AWindowPercent, 100));
  };
  return TColor(mix(0) | (mix(8) << 8) | (mix(16) << 16));
}

TColor cxLightPressedColor() { return cxNearestScreenColor(cxMixSystemColors(14, 44, 40)); }
// The percentages add up to 100, but the negative one and the rounding can push a channel out of
// range: 240, 255 and 255 give -5 + 77 + 184 = 256, which cxClampChannel limits to 255.
TColor cxLightHotColor() { return cxNearestScreenColor(cxMixSystemColors(-2, 30, 72)); }

namespace {
// Paints a windowed control into the DC at the current origin; a control
// other than the requester's parent gets its non-client frame first.
void PaintWinControlInto(TWinControl* AControl, HDC DC, bool ADrawFrame) {
  if (ADrawFrame) {
    TRect r(0, 0, AControl->Width(), AControl->Height());
    HWND h = AControl->Handle();
    LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE), exStyle = GetWindowLongPtrW(h, GWL_EXSTYLE);
    // BF_ADJUST shrinks r to the area inside the frame, which the clip and the origin below depend
    // on.
    if (exStyle & WS_EX_CLIENTEDGE)
      DrawEdge(DC, AsRect(r), EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    else if (style & WS_BORDER)
      DrawEdge(DC, AsRect(r), BDR_RAISEDOUTER | BDR_SUNKENOUTER, BF_RECT | BF_ADJUST | BF_MONO);
    IntersectClipRect(DC, r.Left, r.Top, r.Right, r.Bottom);
    // Moves the origin so that the control's client area starts at (0, 0) inside the frame; with
    // an edge of 2 pixels everything it paints lands 2 pixels further right and down.
    OffsetWindowOrgEx(DC, -r.Left, -r.Top, nullptr);
  }
  TControlState state = AControl->ControlState();
  // csPaintCopy tells the control that it is painting a copy of itself into a foreign context. The
  // old state is put back on both ways out, as the control would otherwise go on painting in that
  // mode.
  AControl->SetControlState(state + csPaintCopy);
  try {
    // Background first and content second, the order in which the system sends them. Both messages
    // carry the context in wParam, so the control draws there and not on its window.
    AControl->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), reinterpret_cast<LPARAM>(DC));
    AControl->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
  } catch (...) {
    AControl->SetControlState(state);
    throw;
  }
  AControl->SetControlState(state);
}

void DrawParentImageOf(TWinControl* AParent, TControl* ARequester, TcxCanvas* ACanvas, const TRect& R,
                       TPoint AOffset, bool ADrawFrame, bool APaintSiblings) {
  HDC dc = ACanvas->Handle();
  ACanvas->PushDC();
  // For a requester at (30, 20) the parent's point (30, 20) now falls on the requester's (0, 0).
  // PopDC takes back this shift together with the clip and origin changes made while painting.
  OffsetWindowOrgEx(dc, AOffset.X, AOffset.Y, nullptr);
  TRect inParent = cxShiftedRect(R, AOffset.X, AOffset.Y);
  // The parent is asked to paint only when part of the rectangle can be seen, since a whole
  // control's painting is costly.
  if (RectVisible(dc, AsRect(inParent))) PaintWinControlInto(AParent, dc, ADrawFrame);
  ACanvas->PopDC();
  if (!APaintSiblings) return;
  // Windowed, visible children that lie below the requester in z-order.
  for (TControl* c : AParent->ControlList()) {
    // The list runs from the bottom of the z-order upwards, so what follows the requester lies
    // above it and does not belong to its background.
    if (c == ARequester) break;
    auto* w = dynamic_cast<TWinControl*>(c);
    if (!w || !w->Visible() || !w->HandleAllocated()) continue;
    // The offset is made relative to the sibling: a requester at (30, 20) and a sibling at (10, 5)
    // give (20, 15). The last argument stops the recursion after this level.
    DrawParentImageOf(w, ARequester, ACanvas, R, TPoint(AOffset.X - w->Left(), AOffset.Y - w->Top()), true, false);
  }
}
}  // namespace

void cxDrawParentImage(TControl* AControl, TcxCanvas* ACanvas, const TRect& R, bool APaintSiblings) {
  // Without a parent nothing is drawn, and the canvas keeps what it had.
  TWinControl* parent = AControl ? AControl->Parent() : nullptr;
  if (!parent) return;
  // The canvas stays locked while foreign controls paint into it, and is unlocked on the error
  // path too.
  ACanvas->Canvas()->Lock();
  try {
    DrawParentImageOf(parent, AControl, ACanvas, R, TPoint(AControl->Left(), AControl->Top()), false, APaintSiblings);
  } catch (...) {
    ACanvas->Canvas()->Unlock();
    throw;
  }
  ACanvas->Canvas()->Unlock();
}

void cxDrawParentBackground(TControl* AControl, TcxCanvas* ACanvas, const TRect& R) {
  // The visual-styles library is bound by name when it is there.
  using TIsAppThemed = BOOL(WINAPI*)();
  using TDrawThemeParentBackground = HRESULT(WINAPI*)(HWND, HDC, RECT*);
  // Loaded at the first call and kept for the life of the process. A missing library or function
  // leaves a null pointer, which selects the fallback below.
  static HMODULE uxtheme = LoadLibraryW(L"uxtheme.dll");
  static auto isAppThemed =
      uxtheme ? reinterpret_cast<TIsAppThemed>(GetProcAddress(uxtheme, "IsAppThemed")) : nullptr;
  static auto drawParent = uxtheme ? reinterpret_cast<TDrawThemeParentBackground>(
                                         GetProcAddress(uxtheme, "DrawThemeParentBackground"))
                                   : nullptr;
  TWinControl* parent = AControl ? AControl->Parent() : nullptr;
  auto* self = dynamic_cast<TWinControl*>(AControl);
  // isAppThemed is asked on each call because the user can switch themes while the program runs.
  // The fallback lets the parent paint itself, without the siblings.
  if (!parent || !self || parent->DoubleBuffered() || !isAppThemed || !drawParent || !isAppThemed()) {
    cxDrawParentImage(AControl, ACanvas, R, false);
  } else {
    // The function takes a pointer to a rectangle it may write to, so it gets a copy of the
    // constant R.
    TRect r = R;
    drawParent(self->Handle(), ACanvas->Handle(), AsRect(r));
  }
}

// Finds how wide the current cursor is and how far its visible part reaches below the hotspot, for
// placing something under it.
void cxGetMouseCursorExtent(TSize& ASize) {
  // The system's cursor size is the answer whenever one of the later steps fails.
  ASize = TSize(GetSystemMetrics(SM_CXCURSOR), GetSystemMetrics(SM_CYCURSOR));
  ICONINFO info{};
  if (!GetIconInfo(GetCursor(), &info)) return;
  BITMAP mask{};
  if (info.hbmMask && cxReadBitmapInfo(info.hbmMask, mask) && mask.bmBitsPixel == 1 && mask.bmWidthBytes > 0 &&
      mask.bmWidth > 0 && mask.bmHeight > 0) {
    // The width is that of the mask; only the height is worked out from the visible pixels.
    ASize.cx = mask.bmWidth;
    const int rowSize = mask.bmWidthBytes;
    std::vector<BYTE> bits(size_t(rowSize) * size_t(mask.bmHeight));
    if (GetBitmapBits(info.hbmMask, LONG(bits.size()), bits.data()) > 0) {
      // GetBitmapBits gives the rows top-down: the AND mask is the top
      // Width rows, the XOR mask of a monochrome cursor the rows below it.
      // Each is searched from its bottom row up for the lowest row that
      // shows something.
      const int partRows = std::min(mask.bmWidth, mask.bmHeight);
      auto lowestRow = [&](const BYTE* part, BYTE empty) -> int {
        for (int row = partRows - 1; row >= 0; --row)
          for (int b = 0; b < rowSize; ++b)
            if (part[size_t(row) * rowSize + b] != empty) return row + 1;
        return -1;
      };
      // In the AND mask a set bit leaves the screen as it is, so a row of 0xFF shows nothing. The
      // result is a count of rows: if row 20 is the lowest visible one, it is 21.
      int height = lowestRow(bits.data(), 0xFF);
      // A cursor that just inverts the screen has an empty AND mask. Its shape is in the XOR part,
      // where 0 means no change; that part is read only if the bitmap is tall enough to hold it.
      if (height < 0 && mask.bmHeight >= 2 * mask.bmWidth)
        height = lowestRow(bits.data() + size_t(rowSize) * size_t(partRows), 0);
      // Measured from the hotspot: 21 rows with the hotspot in row 5 give 16.
      if (height >= 0) ASize.cy = height - int(info.yHotspot);
    }
  }
  // GetIconInfo creates these bitmaps for the caller; without the deletions each call would leak
  // GDI objects.
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
}

// The brush is made once and shared from then on, so callers must not delete it.
HBRUSH cxHalftoneBrush() {
  static HBRUSH brush = [] {
    WORD pattern[8];
    // Neighbouring rows have their bits swapped, which yields a checkerboard of single pixels.
    // WORD is used because the rows of a bitmap passed to CreateBitmap are aligned to 16 bits.
    for (int i = 0; i < 8; ++i) pattern[i] = WORD(i % 2 ? 0xAA : 0x55);
    HBITMAP bmp = CreateBitmap(8, 8, 1, 1, pattern);
    HBRUSH b = CreatePatternBrush(bmp);
    // The brush keeps its own copy of the pattern, so the bitmap is no longer needed.
    DeleteObject(bmp);
    return b;
  }();
  return brush;
}
