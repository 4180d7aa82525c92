/*
 * Wraps Windows GDI drawing: tools that build their handles on demand, a canvas that selects them
 * into a device context when a call needs them, and graphics that load, draw and save pixels. A
 * changed tool notifies its canvas, which puts a stock object in its place until the next drawing
 * call selects the tool again. A bitmap keeps a bottom-up DIB section and lends it to its canvas
 * through a memory context, which must let go before the handle is replaced or deleted. A picture
 * owns one graphic and picks its class by extension, signature or stored name.
 */
#include "Graphics.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include "Jpeg.h"
#include "PrintedGlyphs.h"
#include "Streaming.h"
#include "Streams.h"
#include "VclUtils.h"

using vcl::ToUtf16;
using vcl::W;

TOVANI_IMPLEMENT_CLASS(TGraphicsObject, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TFont, TGraphicsObject)
TOVANI_IMPLEMENT_CLASS_FACTORY(TPen, TGraphicsObject)
TOVANI_IMPLEMENT_CLASS_FACTORY(TBrush, TGraphicsObject)
TOVANI_IMPLEMENT_CLASS_FACTORY(TCanvas, TPersistent)
TOVANI_IMPLEMENT_CLASS(TGraphic, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TBitmap, TGraphic)
TOVANI_IMPLEMENT_CLASS_FACTORY(TIcon, TGraphic)
TOVANI_IMPLEMENT_CLASS_FACTORY(TPicture, TPersistent)
TOVANI_IMPLEMENT_CLASS(EInvalidGraphic, Exception)
TOVANI_IMPLEMENT_CLASS(EInvalidGraphicOperation, Exception)

TOVANI_IMPLEMENT_ENUM_INFO(TFontStyle, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut")
TOVANI_IMPLEMENT_ENUM_INFO(TFontPitch, "fpDefault", "fpVariable", "fpFixed")
TOVANI_IMPLEMENT_ENUM_INFO(TFontQuality, "fqDefault", "fqDraft", "fqProof", "fqNonAntialiased", "fqAntialiased", "fqClearType")
TOVANI_IMPLEMENT_ENUM_INFO(TPenStyle, "psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame")
TOVANI_IMPLEMENT_ENUM_INFO(TPenMode, "pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot",
                           "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask",
                           "pmXor", "pmNotXor")
TOVANI_IMPLEMENT_ENUM_INFO(TBrushStyle, "bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal",
                           "bsCross", "bsDiagCross")

TOVANI_PUBLISHED(TFont) {
  Property("Charset", &TFont::Charset, &TFont::SetCharset);
  Property("Color", &TFont::Color, &TFont::SetColor);
  Property("Height", &TFont::Height, &TFont::SetHeight);
  Property("Name", &TFont::Name, &TFont::SetName);
  Property("Orientation", &TFont::Orientation, &TFont::SetOrientation).Default(0);
  Property("Pitch", &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
  Property("Quality", &TFont::Quality, &TFont::SetQuality).Default(fqDefault);
  // Size is worked out from Height and the resolution, so it is not stored; Height carries the
  // value.
  Property("Size", &TFont::Size, &TFont::SetSize).Stored(false);
  Property("Style", &TFont::Style, &TFont::SetStyle);
}

TOVANI_PUBLISHED(TPen) {
  Property("Color", &TPen::Color, &TPen::SetColor).Default(clBlack);
  Property("Mode", &TPen::Mode, &TPen::SetMode).Default(pmCopy);
  Property("Style", &TPen::Style, &TPen::SetStyle).Default(psSolid);
  Property("Width", &TPen::Width, &TPen::SetWidth).Default(1);
}

TOVANI_PUBLISHED(TBrush) {
  Property("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite);
  Property("Style", &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
}

// ---------------------------------------------------------------------------
// Colours

COLORREF ColorToRGB(TColor color) {
  // The two marker colours are answered before the sign test and come back as black, 0.
  if (color == clNone || color == clDefault) return 0;
  // A negative value stands for a system colour whose index is in the low byte, so the result
  // follows the user's current Windows colours.
  if (color < 0) return GetSysColor(color & 0xFF);
  return COLORREF(color) & 0xFFFFFF;
}

namespace {
struct ColorName {
  TColor Value;
  const char* Name;
};
// Searched from the top in both directions: the first entry with a matching value gives the name
// that is written, and names are compared without regard to case.
const ColorName kColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
    {clMedGray, "clMedGray"}, {clActiveBorder, "clActiveBorder"}, {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clBackground, "clBackground"}, {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"}, {clBtnShadow, "clBtnShadow"}, {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"}, {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"}, {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"}, {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clInfoBk, "clInfoBk"}, {clInfoText, "clInfoText"},
    {clMenu, "clMenu"}, {clMenuBar, "clMenuBar"}, {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"}, {clNone, "clNone"}, {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clWindowText, "clWindowText"},
};

bool SameAscii(const String& a, const char* b) { return vcl::LowerAscii(a) == vcl::LowerAscii(b); }
}  // namespace

String ColorToString(TColor color) {
  for (const auto& c : kColorNames)
    if (c.Value == color) return c.Name;
  static const char* hex = "0123456789ABCDEF";
  String s = "$";
  // Eight digits come out, highest first, so 0x00123456 gives "$00123456". The unsigned cast keeps
  // the shifts of a negative colour from dragging the sign bit along.
  for (int shift = 28; shift >= 0; shift -= 4) s += hex[(uint32_t(color) >> shift) & 0xF];
  return s;
}

bool IdentToColor(const String& ident, TColor& color) {
  for (const auto& c : kColorNames)
    if (SameAscii(ident, c.Name)) {
      color = c.Value;
      return true;
    }
  return false;
}

// Accepts what ColorToString writes, a colour name or "$" with hex digits, as well as "0x" and
// decimal numbers with an optional minus sign. Anything else raises EConvertError.
TColor StringToColor(const String& s) {
  TColor c;
  if (IdentToColor(s, c)) return c;
  // "$00BBGGRR", "0x..." or a decimal number
  const char* p = s.c_str();
  int base = 10;
  bool neg = false;
  if (*p == '-') neg = true, ++p;
  if (*p == '$') base = 16, ++p;
  else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) base = 16, p += 2;
  // Catches text with no digits at all: an empty string, "-", "$" or "0x".
  if (!*p) throw EConvertError("'" + s + "' is not a valid integer value");
  int64_t v = 0;
  for (; *p; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (base == 16 && *p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (base == 16 && *p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else throw EConvertError("'" + s + "' is not a valid integer value");
    v = v * base + d;
    // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication and
    // cannot overflow 64 bits however long the text is.
    if (v > 0xFFFFFFFFll) throw EConvertError("'" + s + "' is not a valid integer value");
  }
  // Negative numbers wrap into 32 bits: "-1" has v = 1 and gives the bit pattern 0xFFFFFFFF.
  return TColor(uint32_t(neg ? -v : v));
}

// ---------------------------------------------------------------------------
// Tool objects

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

TFont::TFont()
    : FName("宋体"), FHeight(-12), FPixelsPerInch(vcl::ScreenPixelsPerInch()), FCharset(DEFAULT_CHARSET) {}

TFont::~TFont() { FreeHandle(); }

// Deletes the handle only when this font owns it, then returns to the state in which Handle()
// builds a new one. No listener is told, unlike in Changed().
void TFont::FreeHandle() {
  if (FHandle && FOwnsHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  FOwnsHandle = true;
}

// Discards the cached font after a setting changed; Handle() builds the next one from the new
// fields.
void TFont::Changed() {
  // Listeners (canvases) deselect the old handle before it is deleted.
  HFONT old = FHandle;
  bool owned = FOwnsHandle;
  // Cleared before the listeners run, so that a Handle() call made by one of them builds a font
  // from the new settings instead of returning the handle that is about to be deleted.
  FHandle = nullptr;
  FOwnsHandle = true;
  TGraphicsObject::Changed();
  if (old && owned) DeleteObject(old);
}

// Builds the GDI font on first use and caches it until Changed() drops it. The colour is absent
// here because the canvas applies it with SetTextColor.
HFONT TFont::Handle() {
  if (!FHandle) {
    LOGFONTW lf{};
    lf.lfHeight = FHeight;
    lf.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = FStyle.Contains(fsItalic);
    lf.lfUnderline = FStyle.Contains(fsUnderline);
    lf.lfStrikeOut = FStyle.Contains(fsStrikeOut);
    lf.lfCharSet = FCharset;
    lf.lfEscapement = lf.lfOrientation = FOrientation;
    // Indexed by TFontQuality, so the entries must stay in the order of that enumeration.
    static const BYTE qualities[] = {DEFAULT_QUALITY, DRAFT_QUALITY, PROOF_QUALITY,
                                     NONANTIALIASED_QUALITY, ANTIALIASED_QUALITY, CLEARTYPE_QUALITY};
    lf.lfQuality = qualities[FQuality];
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfPitchAndFamily = FPitch == fpFixed ? FIXED_PITCH : FPitch == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    std::u16string face = ToUtf16(FName == "Default" ? String("宋体") : FName);
    // Leaves room for the terminating zero, which is already there because lf starts zeroed; a
    // longer face name is cut.
    size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    for (size_t i = 0; i < n; ++i) lf.lfFaceName[i] = face[i];
    FHandle = CreateFontIndirectW(&lf);
    FOwnsHandle = true;
  }
  return FHandle;
}

// Takes over an existing GDI font and reads the properties back from it. Null, or a handle that
// does not describe a font, is ignored. On success the object owns h, so the caller must not
// delete it.
void TFont::SetHandle(HFONT h) {
  LOGFONTW lf{};
  if (!h || GetObjectW(h, sizeof(lf), &lf) == 0) return;
  HFONT old = FHandle;
  bool owned = FOwnsHandle;
  FHandle = nullptr;
  FName = vcl::FromW(lf.lfFaceName);
  FHeight = lf.lfHeight;
  FStyle = {};
  // GDI weights form a scale, so anything from FW_BOLD (700) up counts as bold and anything
  // lighter as normal.
  if (lf.lfWeight >= FW_BOLD) FStyle += fsBold;
  if (lf.lfItalic) FStyle += fsItalic;
  if (lf.lfUnderline) FStyle += fsUnderline;
  if (lf.lfStrikeOut) FStyle += fsStrikeOut;
  FCharset = lf.lfCharSet;
  FOrientation = lf.lfEscapement;
  // The low two bits of this field hold the pitch; the rest is the font family and is masked off.
  FPitch = (lf.lfPitchAndFamily & 3) == FIXED_PITCH ? fpFixed : (lf.lfPitchAndFamily & 3) == VARIABLE_PITCH ? fpVariable : fpDefault;
  // The base version is called because it only notifies. The old handle is deleted below, once
  // listeners have had the chance to deselect it.
  TGraphicsObject::Changed();
  if (old && owned && old != h) DeleteObject(old);
  FHandle = h;
  FOwnsHandle = true;
}

// Copies the settings but keeps this font's own resolution. From 96 to 144 pixels per inch a
// height of -12 is 9 points, and -MulDiv(9, 144, 72) makes it -18, the same size in points. The
// handle is not shared; Changed() makes this font build its own.
void TFont::Assign(TPersistent* source) {
  if (auto* f = dynamic_cast<TFont*>(source)) {
    if (f == this) return;
    FName = f->FName;
    // The point size is what is kept when resolutions differ.
    FHeight = f->FPixelsPerInch == FPixelsPerInch ? f->FHeight : -MulDiv(f->Size(), FPixelsPerInch, 72);
    if (f->FHeight > 0 && f->FPixelsPerInch == FPixelsPerInch) FHeight = f->FHeight;
    FStyle = f->FStyle;
    FColor = f->FColor;
    FCharset = f->FCharset;
    FPitch = f->FPitch;
    FOrientation = f->FOrientation;
    FQuality = f->FQuality;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TFont::AssignTo(TPersistent* dest) {
  if (auto* f = dynamic_cast<TFont*>(dest)) {
    f->Assign(this);
    return;
  }
  TGraphicsObject::AssignTo(dest);
}

bool TFont::Equals(const TFont& o) const {
  return FName == o.FName && FHeight == o.FHeight && FStyle == o.FStyle && FColor == o.FColor &&
         FCharset == o.FCharset && FPitch == o.FPitch && FOrientation == o.FOrientation;
}

// Generates a setter that returns early when the value is unchanged, which spares listeners a
// needless notification and keeps the cached handle. The field is written before Changed() runs,
// so listeners already see the new value.
#define TOVANI_SETTER(Cls, Prop, Type, Field) \
  void Cls::Set##Prop(Type v) {               \
    if (Field == v) return;                   \
    Field = v;                                \
    Changed();                                \
  }
TOVANI_SETTER(TFont, Name, const String&, FName)
TOVANI_SETTER(TFont, Height, Integer, FHeight)
TOVANI_SETTER(TFont, Style, TFontStyles, FStyle)
TOVANI_SETTER(TFont, Charset, TFontCharset, FCharset)
TOVANI_SETTER(TFont, Pitch, TFontPitch, FPitch)
TOVANI_SETTER(TFont, Orientation, Integer, FOrientation)
TOVANI_SETTER(TFont, Quality, TFontQuality, FQuality)

void TFont::SetColor(TColor v) {
  if (FColor == v) return;
  FColor = v;
  // The colour is not part of the GDI font: keep the handle.
  TGraphicsObject::Changed();
}

// Converts height to points. At 96 pixels per inch, height -12 gives -MulDiv(-12, 72, 96) = 9. A
// positive height, which GDI takes as cell height instead of character height, gives a negative
// size.
Integer TFont::Size() const { return -MulDiv(FHeight, 72, FPixelsPerInch); }
// The inverse of Size(): 9 points at 96 pixels per inch become height -12. Going through SetHeight
// brings its equality check and notification.
void TFont::SetSize(Integer v) { SetHeight(-MulDiv(v, FPixelsPerInch, 72)); }
void TFont::SetPixelsPerInch(Integer v) {
  // Zero and negative values are ignored, since Size() divides by this field. The height stays as
  // it is, so the size in points changes with the resolution.
  if (v > 0) FPixelsPerInch = v;
}

// Builds the pen on first use. FMode is not part of a GDI pen; TCanvas::CreatePen applies it to
// the device context.
HPEN TPen::Handle() {
  if (!FHandle) {
    // Indexed by TPenStyle, so the order must match that enumeration.
    static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    LOGPEN lp{};
    lp.lopnStyle = styles[FStyle];
    lp.lopnWidth.x = FWidth;
    lp.lopnColor = ColorToRGB(FColor);
    FHandle = CreatePenIndirect(&lp);
  }
  return FHandle;
}
void TPen::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TPen*>(source)) {
    FColor = p->FColor;
    FWidth = p->FWidth;
    FStyle = p->FStyle;
    FMode = p->FMode;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}
TOVANI_SETTER(TPen, Color, TColor, FColor)
TOVANI_SETTER(TPen, Width, Integer, FWidth)
TOVANI_SETTER(TPen, Style, TPenStyle, FStyle)
TOVANI_SETTER(TPen, Mode, TPenMode, FMode)

HBRUSH TBrush::Handle() {
  if (!FHandle) {
    // A pattern bitmap that is not empty takes precedence over both colour and style.
    if (FBitmap && !FBitmap->Empty()) {
      FHandle = CreatePatternBrush(FBitmap->Handle());
    } else {
      LOGBRUSH lb{};
      lb.lbColor = ColorToRGB(FColor);
      switch (FStyle) {
        case bsSolid: lb.lbStyle = BS_SOLID; break;
        case bsClear: lb.lbStyle = BS_HOLLOW; break;
        default:
          lb.lbStyle = BS_HATCHED;
          // Subtracting the first hatched style turns the enumeration into GDI's hatch numbers:
          // bsCross is four places after bsHorizontal and gives 4, HS_CROSS.
          lb.lbHatch = FStyle - bsHorizontal;  // HS_HORIZONTAL .. HS_DIAGCROSS in the same order
      }
      FHandle = CreateBrushIndirect(&lb);
    }
  }
  return FHandle;
}
void TBrush::Assign(TPersistent* source) {
  if (auto* b = dynamic_cast<TBrush*>(source)) {
    FColor = b->FColor;
    FStyle = b->FStyle;
    FBitmap = b->FBitmap;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}
void TBrush::SetColor(TColor v) {
  // A clear brush goes on even when the colour is the same, because setting a colour also makes it
  // solid, as the lines below do.
  if (FColor == v && FStyle != bsClear) return;
  FColor = v;
  if (FStyle == bsClear) FStyle = bsSolid;
  Changed();
}
TOVANI_SETTER(TBrush, Style, TBrushStyle, FStyle)
TOVANI_SETTER(TBrush, Bitmap, TBitmap*, FBitmap)
#undef TOVANI_SETTER

// ---------------------------------------------------------------------------
// Canvas

TCanvas::TCanvas() : FFont(new TFont), FPen(new TPen), FBrush(new TBrush) {
  // The canvas listens to its three tools so that it can take a handle out of the device context
  // before the tool deletes it.
  FFont->OnChange = [this](TObject* s) { FontChanged(s); };
  FPen->OnChange = [this](TObject* s) { PenChanged(s); };
  FBrush->OnChange = [this](TObject* s) { BrushChanged(s); };
  FFont->SetOwnerObject(this);
  FPen->SetOwnerObject(this);
  FBrush->SetOwnerObject(this);
}

// Gives the device context its original objects back while the tools still exist; their
// destructors run after this body.
TCanvas::~TCanvas() { SetHandle(nullptr); }

HDC TCanvas::Handle() {
  // Callers measure and draw text on the bare handle: it carries the canvas's
  // current font, also after the font was changed.
  RequiredState({csHandleValid, csFontValid});
  return FHandle;
}

// Switches to another device context, or to none. The canvas does not delete the outgoing context;
// whoever supplied it does.
void TCanvas::SetHandle(HDC h) {
  if (FHandle == h) return;
  // The outgoing context must get its own tools back before FHandle is overwritten, since the
  // saved objects belong to that context.
  if (FHandle) DeselectHandles();
  FHandle = h;
  // No tool is selected in the new context yet. Marking just the handle as valid makes
  // RequiredState select each tool when a drawing call first needs it.
  FState = h ? TCanvasState{csHandleValid} : TCanvasState{};
  if (h) {
    // Pen position is per device context.
    POINT p;
    if (GetCurrentPositionEx(h, &p)) FPenPos = TPoint(p.x, p.y);
  }
}

// Puts back the objects found in the context when the canvas first selected its tools, with stock
// objects as the fallback. The context itself stays attached.
void TCanvas::DeselectHandles() {
  if (!FHandle) return;
  if (FState.Contains(csPenValid)) SelectObject(FHandle, FOldPen ? FOldPen : GetStockObject(BLACK_PEN));
  if (FState.Contains(csBrushValid)) SelectObject(FHandle, FOldBrush ? FOldBrush : GetStockObject(HOLLOW_BRUSH));
  if (FState.Contains(csFontValid)) SelectObject(FHandle, FOldFont ? FOldFont : GetStockObject(SYSTEM_FONT));
  // Forgetting the saved objects makes the next CreateFont, CreatePen or CreateBrush record afresh
  // what it replaces.
  FOldPen = FOldBrush = FOldFont = nullptr;
  FState -= TCanvasState{csPenValid, csBrushValid, csFontValid};
}

// Brings the context to the state a drawing call asks for, doing just the missing parts. With the
// handle and pen valid, a request for handle, pen and brush runs CreateBrush alone.
void TCanvas::RequiredState(TCanvasState req) {
  TCanvasState needed = req - FState;
  if (needed.Empty()) return;
  // The handle comes first because the three tool steps below select into it.
  if (needed.Contains(csHandleValid)) {
    CreateHandle();
    // CreateHandle reports failure by leaving FHandle null, which becomes an exception here,
    // before any GDI call is made with it.
    if (!FHandle) throw EInvalidOperation("Canvas does not allow drawing");
    FState += csHandleValid;
  }
  if (needed.Contains(csFontValid)) CreateFont();
  if (needed.Contains(csPenValid)) CreatePen();
  if (needed.Contains(csBrushValid)) CreateBrush();
}

void TCanvas::CreateFont() {
  HGDIOBJ old = SelectObject(FHandle, FFont->Handle());
  // Only the first replaced object is kept, because that is the context's own. After FontChanged
  // the object coming out is the stock font, which must not overwrite it.
  if (!FOldFont) FOldFont = old;
  // Text colour belongs to the context and not to the font, so a colour change takes effect when
  // this step runs again.
  SetTextColor(FHandle, ColorToRGB(FFont->Color()));
  FState += csFontValid;
}

void TCanvas::CreatePen() {
  // Indexed by TPenMode, so the order must match that enumeration.
  static const int rops[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_NOTCOPYPEN,
                             R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,
                             R2_NOTMERGEPEN, R2_MASKPEN, R2_NOTMASKPEN, R2_XORPEN, R2_NOTXORPEN};
  HGDIOBJ old = SelectObject(FHandle, FPen->Handle());
  if (!FOldPen) FOldPen = old;
  SetROP2(FHandle, rops[FPen->Mode()]);
  FState += csPenValid;
}

void TCanvas::CreateBrush() {
  UnrealizeObject(FBrush->Handle());
  HGDIOBJ old = SelectObject(FHandle, FBrush->Handle());
  if (!FOldBrush) FOldBrush = old;
  // GDI uses the background colour and mode for the cells behind text and the gaps in dashed lines
  // and hatches. A solid brush therefore paints them in its own colour, while the other styles let
  // what lies beneath show through.
  if (FBrush->Style() == bsSolid) {
    SetBkColor(FHandle, ColorToRGB(FBrush->Color()));
    SetBkMode(FHandle, OPAQUE);
  } else {
    // Hatched and clear brushes leave the background alone.
    SetBkColor(FHandle, ~ColorToRGB(FBrush->Color()) & 0xFFFFFF);
    SetBkMode(FHandle, TRANSPARENT);
  }
  FState += csBrushValid;
}

// Runs while the font's old handle still exists. Dropping the valid flag makes the next
// RequiredState select the font again; a mere colour change takes this path too and so reaches
// SetTextColor.
void TCanvas::FontChanged(TObject*) {
  if (FState.Contains(csFontValid)) {
    FState -= csFontValid;
    // GDI does not properly free an object that is still selected, so a stock font takes its place
    // before TFont::Changed deletes the old one.
    SelectObject(FHandle, GetStockObject(SYSTEM_FONT));
  }
}
void TCanvas::PenChanged(TObject*) {
  if (FState.Contains(csPenValid)) {
    FState -= csPenValid;
    SelectObject(FHandle, GetStockObject(BLACK_PEN));
  }
}
void TCanvas::BrushChanged(TObject*) {
  if (FState.Contains(csBrushValid)) {
    FState -= csBrushValid;
    SelectObject(FHandle, GetStockObject(HOLLOW_BRUSH));
  }
}

// Drawing calls run Changing() before they touch the context and Changed() after it, so a listener
// can look at the picture on both sides of the operation.
void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}
void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

// Keeps the device context but gives up the tools, so the next drawing call selects them anew.
// Useful after other code has altered what is selected in the context.
void TCanvas::Refresh() { DeselectHandles(); }

// Asks the context instead of returning FPenPos, because code working on the bare handle may have
// moved the position.
TPoint TCanvas::PenPos() {
  RequiredState({csHandleValid});
  POINT p{};
  GetCurrentPositionEx(FHandle, &p);
  return {p.x, p.y};
}
void TCanvas::SetPenPos(TPoint p) { MoveTo(p.X, p.Y); }

TRect TCanvas::ClipRect() {
  RequiredState({csHandleValid});
  RECT r{};
  GetClipBox(FHandle, &r);
  return {r.left, r.top, r.right, r.bottom};
}

void TCanvas::MoveTo(Integer x, Integer y) {
  RequiredState({csHandleValid});
  MoveToEx(FHandle, x, y, nullptr);
  FPenPos = {x, y};
}

// The brush is required along with the pen because CreateBrush sets the background that fills the
// gaps of a dashed line. GDI leaves the end point itself unpainted.
void TCanvas::LineTo(Integer x, Integer y) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::LineTo(FHandle, x, y);
  FPenPos = {x, y};
  Changed();
}

void TCanvas::Rectangle(Integer x1, Integer y1, Integer x2, Integer y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Rectangle(FHandle, x1, y1, x2, y2);
  Changed();
}

void TCanvas::RoundRect(Integer x1, Integer y1, Integer x2, Integer y2, Integer x3, Integer y3) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::RoundRect(FHandle, x1, y1, x2, y2, x3, y3);
  Changed();
}

void TCanvas::Ellipse(Integer x1, Integer y1, Integer x2, Integer y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Ellipse(FHandle, x1, y1, x2, y2);
  Changed();
}

void TCanvas::Arc(Integer x1, Integer y1, Integer x2, Integer y2, Integer x3, Integer y3, Integer x4, Integer y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Arc(FHandle, x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

void TCanvas::Pie(Integer x1, Integer y1, Integer x2, Integer y2, Integer x3, Integer y3, Integer x4, Integer y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Pie(FHandle, x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

void TCanvas::Chord(Integer x1, Integer y1, Integer x2, Integer y2, Integer x3, Integer y3, Integer x4, Integer y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Chord(FHandle, x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

void TCanvas::Polygon(const TPoint* points, int count) {
  // Nothing to draw means no notifications either. The cast below relies on TPoint having the
  // layout of a Windows POINT.
  if (!points || count <= 0) return;
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polygon(FHandle, reinterpret_cast<const POINT*>(points), count);
  Changed();
}

void TCanvas::Polyline(const TPoint* points, int count) {
  if (!points || count <= 0) return;
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  ::Polyline(FHandle, reinterpret_cast<const POINT*>(points), count);
  Changed();
}

// The cast depends on TRect having the field order of a Windows RECT. GDI excludes the right and
// bottom edges from the fill.
void TCanvas::FillRect(const TRect& r) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FillRect(FHandle, reinterpret_cast<const RECT*>(&r), FBrush->Handle());
  Changed();
}

void TCanvas::FrameRect(const TRect& r) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::FrameRect(FHandle, reinterpret_cast<const RECT*>(&r), FBrush->Handle());
  Changed();
}

// GDI draws this rectangle by XOR, so a second call with the same rectangle removes it.
void TCanvas::DrawFocusRect(const TRect& r) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ::DrawFocusRect(FHandle, reinterpret_cast<const RECT*>(&r));
  Changed();
}

// With fsSurface the fill spreads over neighbouring pixels that have the given colour; otherwise
// it spreads until it meets that colour as a border.
void TCanvas::FloodFill(Integer x, Integer y, TColor color, TFillStyle style) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  ExtFloodFill(FHandle, x, y, ColorToRGB(color), style == fsSurface ? FLOODFILLSURFACE : FLOODFILLBORDER);
  Changed();
}

// Draws the text and then moves the pen position to its right edge, so that a following call can
// continue from there.
void TCanvas::TextOut(Integer x, Integer y, const String& text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  std::u16string w = vcl::ToDrawnUtf16(text);
  // When this test holds, nothing is drawn, but the measuring below still runs and the position
  // moves as if the text were there.
  if (!PrintsNoText(FHandle)) {
    NamePrintedGlyphs(FHandle, w.data(), w.size());
    vcl::DrawWholeChars(FHandle, text, [&](HDC dc, const std::u16string& u) {
      ExtTextOutW(dc, x, y, UINT(FTextFlags), nullptr, W(u), UINT(u.size()), nullptr);
    });
  }
  // Measures the whole text at once: with x = 10 and a width of 35 the pen ends at 45, with y
  // unchanged. The size starts at zero, so a failed measurement leaves the pen at x.
  SIZE sz{};
  GetTextExtentPoint32W(FHandle, W(w), int(w.size()), &sz);
  MoveToEx(FHandle, x + sz.cx, y, nullptr);
  FPenPos = {x + sz.cx, y};
  Changed();
}

void TCanvas::TextRect(const TRect& r, Integer x, Integer y, const String& text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  UINT options = ETO_CLIPPED | UINT(FTextFlags);
  // Unless the brush is clear, the whole rectangle is filled with the background colour and not
  // just the cells behind the characters.
  if (FBrush->Style() != bsClear) options |= ETO_OPAQUE;
  std::u16string w = vcl::ToDrawnUtf16(text);
  // Text that prints nothing leaves the rectangle's background.
  const bool none = PrintsNoText(FHandle);
  if (none) w.clear();
  NamePrintedGlyphs(FHandle, w.data(), w.size());
  vcl::DrawWholeChars(FHandle, none ? String() : text, [&](HDC dc, const std::u16string& u) {
    ExtTextOutW(dc, x, y, options, reinterpret_cast<const RECT*>(&r), W(u), UINT(u.size()), nullptr);
  });
  Changed();
}

void TCanvas::TextRect(TRect& r, const String& text, TTextFormat format) {
  // Indexed by TTextFormats from tfBottom to tfWordEllipsis, so entries must follow the order of
  // that enumeration.
  static const UINT flags[] = {DT_BOTTOM, DT_CALCRECT, DT_CENTER, DT_EDITCONTROL, DT_END_ELLIPSIS,
                               DT_PATH_ELLIPSIS, DT_EXPANDTABS, DT_EXTERNALLEADING, DT_LEFT,
                               DT_MODIFYSTRING, DT_NOCLIP, DT_NOPREFIX, DT_RIGHT, DT_RTLREADING,
                               DT_SINGLELINE, DT_TOP, DT_VCENTER, DT_WORDBREAK, DT_WORD_ELLIPSIS};
  UINT f = 0;
  // Translates the set into DrawText flags by OR-ing the table entry of each member that is
  // present.
  for (int i = tfBottom; i <= tfWordEllipsis; ++i)
    if (format.Contains(TTextFormats(i))) f |= flags[i];
  f &= ~UINT(DT_MODIFYSTRING);   // the text is passed by value
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  std::u16string w = vcl::ToDrawnUtf16(text);
  int oldMode = 0;
  if (FBrush->Style() == bsClear) oldMode = SetBkMode(FHandle, TRANSPARENT);
  // DT_CALCRECT asks for a measurement: DrawText then paints nothing and writes the needed size
  // into r.
  const bool drawn = !(f & DT_CALCRECT);
  // A measurement is carried out even where text is not to be printed, since the caller relies on
  // the changed rectangle.
  if (!drawn || !PrintsNoText(FHandle)) {
    if (drawn) NamePrintedGlyphs(FHandle, w.data(), w.size());
    if (drawn)
      vcl::DrawWholeChars(FHandle, text, [&](HDC dc, const std::u16string& u) {
        DrawTextW(dc, W(u), int(u.size()), reinterpret_cast<RECT*>(&r), f);
      });
    else
      DrawTextW(FHandle, W(w), int(w.size()), reinterpret_cast<RECT*>(&r), f);
  }
  if (oldMode) SetBkMode(FHandle, oldMode);
  Changed();
}

// Measures with the canvas's current font; only handle and font are needed, as nothing is painted.
// A failed measurement gives a zero size.
TSize TCanvas::TextExtent(const String& text) {
  RequiredState({csHandleValid, csFontValid});
  std::u16string w = vcl::ToDrawnUtf16(text);
  SIZE sz{};
  if (!GetTextExtentPoint32W(FHandle, W(w), int(w.size()), &sz)) return {};
  if (w.empty()) {
    // An empty text still has the font's line height.
    TEXTMETRICW tm{};
    GetTextMetricsW(FHandle, &tm);
    sz.cy = tm.tmHeight;
  }
  return {sz.cx, sz.cy};
}

// Draws at the graphic's natural size. The graphic does the painting through its own Draw, and
// this method adds the notifications; null and empty graphics are skipped without any.
void TCanvas::Draw(Integer x, Integer y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequiredState({csHandleValid});
  graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
  Changed();
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  Changing();
  RequiredState({csHandleValid});
  graphic->Draw(this, r);
  Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
  if (!canvas) return;
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  // May make the source canvas create its context first, for example when it belongs to a bitmap
  // that has not been drawn on yet.
  HDC src = canvas->Handle();
  // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their bits.
  // The former mode is put back afterwards because the context may belong to someone else.
  int oldMode = SetStretchBltMode(FHandle, COLORONCOLOR);
  StretchBlt(FHandle, dest.Left, dest.Top, dest.Width(), dest.Height(), src, source.Left, source.Top,
             source.Width(), source.Height(), FCopyMode);
  SetStretchBltMode(FHandle, oldMode);
  Changed();
}

void TCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) {
  if (!bitmap || bitmap->Empty()) return;
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  // Pixels of `color` take the brush, every other pixel is copied.
  HDC src = bitmap->Canvas()->Handle();
  // The brush must go down first, so that it stays visible where the transparent copy skips
  // pixels. FillRect sends its own Changing and Changed, nested in this method's pair.
  FillRect(dest);
  GdiTransparentBlt(FHandle, dest.Left, dest.Top, dest.Width(), dest.Height(), src, source.Left, source.Top,
                    source.Width(), source.Height(), ColorToRGB(color));
  Changed();
}

TColor TCanvas::Pixels(Integer x, Integer y) {
  RequiredState({csHandleValid});
  // Outside the clipping region GetPixel answers CLR_INVALID, so the result there is no real
  // colour.
  return TColor(GetPixel(FHandle, x, y));
}

void TCanvas::SetPixels(Integer x, Integer y, TColor color) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  SetPixel(FHandle, x, y, ColorToRGB(color));
  Changed();
}

void TCanvas::Lock() {
  FLock.lock();
  // Changed while the lock is held, as in TryLock, so the counter needs no protection of its own.
  ++FLockCount;
}
bool TCanvas::TryLock() {
  if (!FLock.try_lock()) return false;
  ++FLockCount;
  return true;
}
void TCanvas::Unlock() {
  // Must come before the unlock: afterwards another thread could be changing the counter at the
  // same time.
  --FLockCount;
  FLock.unlock();
}

// ---------------------------------------------------------------------------
// Memory that decoding a picture takes

namespace {
// The innermost scope of each thread: a scope bounds the calls made on the
// thread that opened it, never what other threads decode meanwhile.
thread_local TGraphicMemoryScope* CurrentMemoryScope = nullptr;
}  // namespace

// Scopes form a stack through FOuter: opening one makes it current for this thread. They must be
// closed on the same thread in the reverse order, which automatic variables ensure.
TGraphicMemoryScope::TGraphicMemoryScope(TRequest Request)
    : FRequest(std::move(Request)), FOuter(CurrentMemoryScope) {
  CurrentMemoryScope = this;
}

TGraphicMemoryScope::~TGraphicMemoryScope() { CurrentMemoryScope = FOuter; }

// Suspends the current scope for the lifetime of this object, so that requests made meanwhile on
// this thread are not put to any scope.
TGraphicMemoryUnscoped::TGraphicMemoryUnscoped() : FSaved(CurrentMemoryScope) { CurrentMemoryScope = nullptr; }

TGraphicMemoryUnscoped::~TGraphicMemoryUnscoped() { CurrentMemoryScope = FSaved; }

// Decoders call this before they allocate. The innermost scope alone is asked and refuses by
// throwing; returning normally means the memory may be taken. Without a scope or a callback the
// request passes.
void GraphicMemoryRequest(int64_t Bytes) {
  TGraphicMemoryScope* scope = CurrentMemoryScope;
  if (!scope || !scope->FRequest || Bytes <= 0) return;
  try {
    scope->FRequest(Bytes);
  } catch (const std::exception& e) {
    // Keeps the text of the first refusal, so later ones do not hide the original cause. The
    // exception still travels on to stop the decoder.
    if (scope->FRefusal.empty()) scope->FRefusal = e.what();
    throw;
  }
}

bool GraphicMemoryScoped() { return CurrentMemoryScope != nullptr; }

int64_t DibImageBytes(int64_t Width, int64_t Height, int BitsPerPixel) {
  if (Width <= 0 || Height <= 0 || BitsPerPixel <= 0) return 0;
  // Sizes come from pictures' headers (a PNG's are 32 bits each): a size no
  // memory holds answers the largest count instead of wrapping round to a
  // small or negative one that would be granted.
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  // Dividing the limit instead of multiplying the width keeps the test itself from overflowing,
  // and leaves room for the rounding on the next line.
  if (Width > kMost / 64 / BitsPerPixel) return kMost;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes.
  const int64_t row = (Width * BitsPerPixel + 31) / 32 * 4;
  return Height > kMost / row ? kMost : row * Height;
}

// ---------------------------------------------------------------------------
// TGraphic

void TGraphic::SetTransparent(bool v) {
  if (v == FTransparent) return;
  FTransparent = v;
  Changed(this);
}

// Setting the flag goes through Changed() and so notifies listeners; clearing it is silent.
void TGraphic::SetModified(bool v) {
  if (v) Changed(this);
  else FModified = false;
}

void TGraphic::Changed(TObject*) {
  FModified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const String& fileName) {
  // Other programs may read the file meanwhile but not write to it, so it cannot change halfway
  // through loading.
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const String& fileName) {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

// ---------------------------------------------------------------------------
// Form-file data of graphics and pictures

namespace {
// Form data larger than this is taken for damaged.
constexpr Int64 kMaxGraphicData = Int64(256) << 20;

// A block of form data preceded by its 32-bit size, copied out whole.
void ReadSizedBlock(TStream* stream, TMemoryStream& block) {
  LongInt size = 0;
  stream->ReadBuffer(&size, sizeof(size));
  Int64 left = stream->Size() - stream->Position();
  // Tested before the block is allocated, so a damaged size can ask neither for more than the
  // stream still holds nor for more than the limit.
  if (size < 0 || size > left || size > kMaxGraphicData) throw EInvalidGraphic("Picture data is damaged");
  block.SetSize(size);
  if (size > 0) stream->ReadBuffer(block.Memory(), size);
  block.SetPosition(0);
}

// The graphic from a block of form data preceded by its size; false (and
// nothing loaded) for an empty block.
bool LoadSizedGraphic(TGraphic* graphic, TStream* stream) {
  // The copy gives the loader a stream that ends where the picture ends. That matters for loaders
  // that read up to the end, which would otherwise run into the form data that follows.
  TMemoryStream block;
  ReadSizedBlock(stream, block);
  if (block.Size() == 0) return false;
  graphic->LoadFromStream(&block);
  return true;
}

// Writes a 32-bit size and then the picture. It is saved to memory first because the size has to
// go out before the data; an empty graphic becomes a size of 0, which LoadSizedGraphic answers
// with false.
void SaveSizedGraphic(TGraphic* graphic, TStream* stream) {
  TMemoryStream block;
  if (!graphic->Empty()) graphic->SaveToStream(&block);
  // The same limit as in ReadSizedBlock, so what is written here is not turned away for its size
  // when it is read back.
  if (block.Size() > kMaxGraphicData) throw EWriteError("Picture is too large to keep in a form");
  LongInt size = LongInt(block.Size());
  stream->WriteBuffer(&size, sizeof(size));
  if (size > 0) stream->WriteBuffer(block.Memory(), size);
}

}  // namespace

// Offers the picture as binary property "Data". The callbacks go through ReadData and WriteData,
// which lets bitmaps and JPEG images add a size in front while other graphics use the bare format.
void TGraphic::DefineProperties(TFiler* Filer) {
  TPersistent::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      "Data", [this](TStream* s) { ReadData(s); }, [this](TStream* s) { WriteData(s); }, !Empty());
}

void TGraphic::ReadData(TStream* stream) {
  // There is no size field in this form, so the rest of the stream is taken as the picture and
  // measured against the limit.
  if (stream->Size() - stream->Position() > kMaxGraphicData) throw EInvalidGraphic("Picture data is damaged");
  LoadFromStream(stream);
}

void TGraphic::WriteData(TStream* stream) { SaveToStream(stream); }

void TBitmap::ReadData(TStream* stream) {
  // An empty block means the form was saved with an empty bitmap, so an image held until now is
  // released.
  if (!LoadSizedGraphic(this, stream)) FreeImage();
}

void TBitmap::WriteData(TStream* stream) { SaveSizedGraphic(this, stream); }

// Unlike the bitmap's version, an empty block leaves the current image as it was.
void TJPEGImage::ReadData(TStream* stream) { LoadSizedGraphic(this, stream); }

void TJPEGImage::WriteData(TStream* stream) { SaveSizedGraphic(this, stream); }

// ---------------------------------------------------------------------------
// TBitmap

namespace {

// BITMAPINFO with room for a full colour table or the three bit-field masks.
struct DibInfo {
  // The colour table must follow the header directly. GDI reads the two as one BITMAPINFO, and
  // TBitmap::SaveToStream writes them to the file in one run.
  BITMAPINFOHEADER Header{};
  RGBQUAD Colors[256]{};
  BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// Two formats share 16 bits and differ in how the colours are divided. Whatever is not listed,
// pfDevice among them, is held as 32 bits.
int BitCountOf(TPixelFormat pf) {
  switch (pf) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

// Fills in the colours used when the caller brings none. Entries not set here stay as the caller
// left them, and CreateDib passes a zeroed table, so index 0 of a 1-bit bitmap is black.
void DefaultPalette(TPixelFormat pf, RGBQUAD* colors) {
  if (pf == pf1bit) {
    colors[1] = {255, 255, 255, 0};
  } else if (pf == pf4bit) {
    static const COLORREF vga[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                     0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                     0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    // A COLORREF has red in its lowest byte while RGBQUAD starts with blue, so 0x000080 becomes
    // {0, 0, 128}, a dark red.
    for (int i = 0; i < 16; ++i)
      colors[i] = {BYTE(vga[i] >> 16), BYTE(vga[i] >> 8), BYTE(vga[i]), 0};
  } else if (pf == pf8bit) {
    // A 6x6x6 colour cube followed by a gray ramp.
    int i = 0;
    // The index of a cube colour is r * 36 + g * 6 + b, in steps of 51 per channel. Pure red, r =
    // 5, is entry 180, and the cube takes entries 0 to 215.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) colors[i++] = {BYTE(b * 51), BYTE(g * 51), BYTE(r * 51), 0};
    // The 40 entries left over, 216 to 255, run from black at k = 0 to white at k = 39, where 39 *
    // 255 / 39 = 255.
    for (int k = 0; i < 256; ++i, ++k) {
      BYTE v = BYTE(k * 255 / 39);
      colors[i] = {v, v, v, 0};
    }
  }
}

int ColorTableSize(TPixelFormat pf) {
  switch (pf) {
    case pf1bit: return 2;
    case pf4bit: return 16;
    case pf8bit: return 256;
    default: return 0;
  }
}

// Creates a DIB section and hands the caller both its handle, which the caller must delete, and
// the address of its pixels. The positive height makes it bottom-up, which ScanLine and the file
// code rely on. A given palette must have ColorTableSize(pf) entries.
HBITMAP CreateDib(Integer w, Integer h, TPixelFormat pf, const RGBQUAD* palette, void** bits) {
  DibInfo di;
  di.Header.biSize = sizeof(BITMAPINFOHEADER);
  di.Header.biWidth = w;
  di.Header.biHeight = h;
  di.Header.biPlanes = 1;
  di.Header.biBitCount = WORD(BitCountOf(pf));
  di.Header.biCompression = BI_RGB;
  int colors = ColorTableSize(pf);
  if (colors) {
    di.Header.biClrUsed = DWORD(colors);
    if (palette) std::memcpy(di.Colors, palette, sizeof(RGBQUAD) * size_t(colors));
    else DefaultPalette(pf, di.Colors);
  }
  // Plain BI_RGB with 16 bits means five bits per colour. Six bits of green must be spelled out
  // with masks, which stand where a colour table would begin.
  if (pf == pf16bit) {
    di.Header.biCompression = BI_BITFIELDS;
    DWORD* masks = reinterpret_cast<DWORD*>(di.Colors);
    masks[0] = 0xF800;
    masks[1] = 0x07E0;
    masks[2] = 0x001F;
  }
  *bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, di.Info(), DIB_RGB_COLORS, bits, nullptr, 0);
  // Failure is reported by an exception, so callers that create the new bitmap before deleting the
  // old one keep their picture.
  if (!bmp || !*bits) {
    if (bmp) DeleteObject(bmp);
    throw EOutOfMemory("Out of system resources");
  }
  return bmp;
}

// The largest bitmap accepted from a file or a caller (pixels), so that a
// corrupt header cannot ask for gigabytes.
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 28;

void CheckSize(Integer w, Integer h) {
  // The 64-bit product cannot overflow. Zero sizes pass; 16384 by 16384 is exactly 2^28 pixels and
  // still accepted.
  if (w < 0 || h < 0 || int64_t(w) * h > kMaxBitmapPixels) throw EInvalidGraphic("Bitmap image is not valid");
}

}  // namespace

// A canvas that draws on its bitmap through a memory DC made on demand.
class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : FBitmap(bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }
  // Detaches the canvas from the bitmap and deletes the memory context. TBitmap calls this before
  // it deletes, replaces or gives away its handle; the next drawing call creates a new context for
  // the handle held then.
  void FreeContext() {
    // Asking Handle() without this check would create the very context that is to be freed.
    HDC dc = HandleAllocated() ? Handle() : nullptr;
    if (!dc) return;
    // Restores the context's original tools, which has to happen while the context still exists.
    SetHandle(nullptr);
    // A bitmap can be selected into one context at a time and cannot be deleted while selected, so
    // it is taken out explicitly.
    if (FOldBitmap) SelectObject(dc, FOldBitmap);
    FOldBitmap = nullptr;
    DeleteDC(dc);
  }

 protected:
  // Called by RequiredState when there is no context. Returning without one leaves the handle
  // null, and RequiredState then raises the exception.
  void CreateHandle() override {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    if (FBitmap->FHandle) FOldBitmap = SelectObject(dc, FBitmap->FHandle);
    SetHandle(dc);
  }
  // Passes drawing on to the bitmap, which discards its cached mask and tells its own listeners.
  void Changed() override {
    TCanvas::Changed();
    FBitmap->Changed(FBitmap);
  }

 private:
  TBitmap* FBitmap;
  HGDIOBJ FOldBitmap = nullptr;
};

TBitmap::TBitmap() = default;

TBitmap::TBitmap(Integer width, Integer height, TPixelFormat format) {
  FPixelFormat = format;
  SetSize(width, height);
}

TBitmap::~TBitmap() {
  // The canvas goes first because its context may still hold FHandle, which could not be deleted
  // then.
  FCanvas.reset();
  if (FMask) DeleteObject(FMask);
  if (FHandle) DeleteObject(FHandle);
}

TCanvas* TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(this);
  return FCanvas.get();
}

// Replaces the pixel storage with one of the given size and format, converting the old pixels when
// keep is set. It sends no notification; callers run Changed() when they are done.
void TBitmap::Recreate(Integer w, Integer h, TPixelFormat pf, bool keep) {
  CheckSize(w, h);
  HBITMAP newHandle = nullptr;
  void* newBits = nullptr;
  if (w > 0 && h > 0) {
    RGBQUAD palette[256];
    const RGBQUAD* pal = nullptr;
    if (FHandle && pf == FPixelFormat && ColorTableSize(pf)) {
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, FHandle);
      if (GetDIBColorTable(dc, 0, UINT(ColorTableSize(pf)), palette) > 0) pal = palette;
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    // The new bitmap is created before anything is released, so running out of memory leaves the
    // present image intact.
    newHandle = CreateDib(w, h, pf, pal, &newBits);
    HDC dst = CreateCompatibleDC(nullptr);
    HGDIOBJ oldDst = SelectObject(dst, newHandle);
    // A new DIB section is all zero bits; the fill makes the area white, which shows wherever an
    // enlarged bitmap has no old pixels.
    PatBlt(dst, 0, 0, w, h, WHITENESS);
    if (keep && FHandle) {
      // The old bitmap has to leave the canvas's context before it can be selected into the one
      // used for copying.
      if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->FreeContext();
      HDC src = CreateCompatibleDC(nullptr);
      HGDIOBJ oldSrc = SelectObject(src, FHandle);
      // Copies the overlap from the top left corner: going from 10x10 to 20x5 keeps 10x5 pixels.
      // The blit also converts between pixel formats.
      BitBlt(dst, 0, 0, std::min(w, FWidth), std::min(h, FHeight), src, 0, 0, SRCCOPY);
      SelectObject(src, oldSrc);
      DeleteDC(src);
    }
    SelectObject(dst, oldDst);
    DeleteDC(dst);
  }
  // Needed here as well, because the block above is skipped when nothing is kept; the deletion
  // below requires a bitmap that is not selected.
  if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->FreeContext();
  if (FHandle) DeleteObject(FHandle);
  if (FMask) DeleteObject(FMask);
  FMask = nullptr;
  FHandle = newHandle;
  FBits = newBits;
  FWidth = newHandle ? w : 0;
  FHeight = newHandle ? h : 0;
  // The size is remembered even without pixels. On a new bitmap, setting width 100 gives 100x0
  // with no handle, and setting height 50 afterwards creates 100x50.
  if (!newHandle) FWidth = w, FHeight = h;
  FPixelFormat = pf;
  NotePixels();
}

void TBitmap::SetWidth(Integer v) { SetSize(v, FHeight); }
void TBitmap::SetHeight(Integer v) { SetSize(FWidth, v); }

void TBitmap::SetSize(Integer w, Integer h) {
  // An unchanged size is enough to return only if the pixels exist or none are called for;
  // otherwise the storage is still created.
  if (w == FWidth && h == FHeight && (FHandle || w == 0 || h == 0)) return;
  Recreate(w, h, FPixelFormat, true);
  Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat v) {
  if (v == pfCustom) throw EInvalidGraphicOperation("Invalid pixel format");
  if (v == FPixelFormat) return;
  // Recreate compares the new format with FPixelFormat, so the field is left for it to update.
  Recreate(FWidth, FHeight, v, true);
  Changed(this);
}

void TBitmap::SetMonochrome(bool v) {
  if (v != Monochrome()) SetPixelFormat(v ? pf1bit : pfDevice);
}

HBITMAP TBitmap::Handle() { return FHandle; }

// Records the byte count of the pixels now held, or 0 without any. It reads FBits, the size and
// the format, so it must run after these have been set.
void TBitmap::NotePixels() { FPixelMemory.Set(FBits ? Int64(BytesPerLine()) * FHeight : 0); }

// Takes ownership of h. A suitable DIB section is kept as it is; any other bitmap is copied and
// then deleted, so the caller must not use or delete h afterwards unless an exception was raised.
void TBitmap::SetHandle(HBITMAP h) {
  if (h == FHandle) return;
  if (!h) {
    FreeImage();
    return;
  }
  DIBSECTION ds{};
  BITMAP bm{};
  // GetObject fills a whole DIBSECTION just for bitmaps made that way. For a device-dependent
  // bitmap the size differs, and the smaller BITMAP is read instead.
  bool isDib = GetObjectW(h, sizeof(ds), &ds) == sizeof(ds) && ds.dsBm.bmBits;
  if (!isDib && GetObjectW(h, sizeof(bm), &bm) == 0) throw EInvalidGraphic("Bitmap image is not valid");
  int w = isDib ? ds.dsBm.bmWidth : bm.bmWidth;
  int hgt = isDib ? ds.dsBm.bmHeight : bm.bmHeight;
  int bpp = isDib ? ds.dsBm.bmBitsPixel : bm.bmBitsPixel;
  TPixelFormat pf = bpp == 1 ? pf1bit : bpp == 4 ? pf4bit : bpp == 8 ? pf8bit : bpp == 16 ? pf16bit
                                                                     : bpp == 24 ? pf24bit : pf32bit;
  // A bottom-up layout is required because ScanLine counts rows from the end of the memory. A
  // 16-bit section without masks holds five bits per colour, which is not pf16bit, so it goes
  // through the converting branch.
  if (isDib && ds.dsBmih.biHeight > 0 && (pf != pf16bit || ds.dsBmih.biCompression == BI_BITFIELDS)) {
    // A bottom-up DIB section is what we keep: take it as it is.
    if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->FreeContext();
    if (FHandle) DeleteObject(FHandle);
    if (FMask) DeleteObject(FMask);
    FMask = nullptr;
    FHandle = h;
    FBits = ds.dsBm.bmBits;
    FWidth = w;
    FHeight = hgt;
    FPixelFormat = pf;
    NotePixels();
  } else {
    // No old pixels are kept, since the blit below covers the whole area.
    Recreate(w, hgt, pf, false);
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSrc = SelectObject(src, h);
    HDC dst = CreateCompatibleDC(nullptr);
    HGDIOBJ oldDst = SelectObject(dst, FHandle);
    BitBlt(dst, 0, 0, w, hgt, src, 0, 0, SRCCOPY);
    SelectObject(dst, oldDst);
    SelectObject(src, oldSrc);
    DeleteDC(dst);
    DeleteDC(src);
    DeleteObject(h);
  }
  Changed(this);
}

// Hands the bitmap to the caller, who must delete it from then on. The object is left empty with
// size 0x0, and listeners are not told.
HBITMAP TBitmap::ReleaseHandle() {
  if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->FreeContext();
  HBITMAP h = FHandle;
  FHandle = nullptr;
  FBits = nullptr;
  FWidth = FHeight = 0;
  NotePixels();
  return h;
}

void TBitmap::FreeImage() {
  if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->FreeContext();
  if (FHandle) DeleteObject(FHandle);
  if (FMask) DeleteObject(FMask);
  FHandle = nullptr;
  FMask = nullptr;
  FBits = nullptr;
  FWidth = FHeight = 0;
  NotePixels();
  Changed(this);
}

// The row length in bytes, padded to a multiple of four: 33 pixels of 1 bit give (33 + 31) / 32 =
// 2 words, so 8 bytes.
Integer TBitmap::BytesPerLine() const { return ((FWidth * BitCountOf(FPixelFormat) + 31) / 32) * 4; }

// Returns the address of a row counted from the top. It stays usable until the pixels are
// replaced, and writing through it sends no notification.
void* TBitmap::ScanLine(Integer row) {
  if (!FBits || row < 0 || row >= FHeight) throw EInvalidGraphicOperation("Scan line index out of range");
  // GDI queues drawing calls, so the queue is emptied before the memory is read or written
  // directly.
  GdiFlush();
  // Rows are stored bottom-up: in a bitmap 10 high, row 0 begins nine rows into the memory and row
  // 9 at its very start.
  return static_cast<uint8_t*>(FBits) + size_t(FHeight - 1 - row) * size_t(BytesPerLine());
}

// A fixed colour is returned as set. Otherwise the pixel in the bottom left corner decides, so the
// answer can change with the image.
TColor TBitmap::TransparentColor() {
  if (FTransparentMode == tmFixed && FTransparentColor != clDefault) return FTransparentColor;
  if (Empty()) return clDefault;
  return Canvas()->Pixels(0, FHeight - 1) | 0x02000000;
}

void TBitmap::SetTransparentColor(TColor v) {
  FTransparentColor = v;
  // The mode follows from the colour: clDefault means that the image decides, anything else fixes
  // it.
  FTransparentMode = v == clDefault ? tmAuto : tmFixed;
  if (FMask) DeleteObject(FMask);
  FMask = nullptr;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode v) {
  if (v == FTransparentMode) return;
  if (v == tmAuto) SetTransparentColor(clDefault);
  else SetTransparentColor(TransparentColor());
}

// Builds a 1-bit mask on demand and caches it until Changed() drops it. The bitmap keeps
// ownership, so callers must not delete the handle.
HBITMAP TBitmap::MaskHandle() {
  if (Empty()) return nullptr;
  if (!FMask) {
    FMask = CreateBitmap(FWidth, FHeight, 1, 1, nullptr);
    HDC src = Canvas()->Handle();
    HDC dst = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dst, FMask);
    // Copying from colour to monochrome, GDI turns pixels of the source's background colour white
    // and the rest black. Setting that colour to the transparent one therefore makes the blit
    // produce the mask.
    COLORREF oldBk = SetBkColor(src, ColorToRGB(TransparentColor() & 0xFFFFFF));
    BitBlt(dst, 0, 0, FWidth, FHeight, src, 0, 0, SRCCOPY);
    // The canvas has stored its brush's background colour in this context and still considers it
    // valid, so it must be put back.
    SetBkColor(src, oldBk);
    SelectObject(dst, old);
    DeleteDC(dst);
  }
  return FMask;
}

// Any change of the image makes the cached mask stale, so it goes before the listeners run.
void TBitmap::Changed(TObject* sender) {
  if (FMask) DeleteObject(FMask);
  FMask = nullptr;
  TGraphic::Changed(sender);
}

void TBitmap::Draw(TCanvas* canvas, const TRect& r) {
  if (Empty()) return;
  HDC dst = canvas->Handle();
  HDC src = Canvas()->Handle();
  if (FTransparent) {
    GdiTransparentBlt(dst, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, FWidth, FHeight,
                      ColorToRGB(TransparentColor() & 0xFFFFFF));
  } else {
    // When a 1-bit image shrinks, BLACKONWHITE keeps thin black lines that would vanish if rows
    // were simply dropped. Other formats drop rows, as combining bits would distort their colours.
    int oldMode = SetStretchBltMode(dst, FPixelFormat == pf1bit ? BLACKONWHITE : COLORONCOLOR);
    StretchBlt(dst, r.Left, r.Top, r.Width(), r.Height(), src, 0, 0, FWidth, FHeight, canvas->CopyMode());
    SetStretchBltMode(dst, oldMode);
  }
}

// Copies another bitmap byte for byte, draws other graphics onto fresh pixels, and treats null as
// a request to empty the bitmap.
void TBitmap::Assign(TPersistent* source) {
  if (source == this) return;
  if (!source) {
    FreeImage();
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    FTransparent = b->FTransparent;
    FTransparentColor = b->FTransparentColor;
    FTransparentMode = b->FTransparentMode;
    if (b->Empty()) {
      Recreate(b->FWidth, b->FHeight, b->FPixelFormat, false);
    } else {
      RGBQUAD palette[256];
      const RGBQUAD* pal = nullptr;
      if (ColorTableSize(b->FPixelFormat) &&
          GetDIBColorTable(b->Canvas()->Handle(), 0, UINT(ColorTableSize(b->FPixelFormat)), palette) > 0)
        pal = palette;
      if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->FreeContext();
      void* bits = nullptr;
      // Created before the old handle is deleted, so a failure leaves the present pixels in place.
      HBITMAP h = CreateDib(b->FWidth, b->FHeight, b->FPixelFormat, pal, &bits);
      // The copy below reads the source's memory directly, so drawing still queued by GDI must
      // reach it first.
      GdiFlush();
      // Size and format are the same on both sides, hence also the row length, and one copy moves
      // the whole image.
      std::memcpy(bits, b->FBits, size_t(b->BytesPerLine()) * size_t(b->FHeight));
      if (FHandle) DeleteObject(FHandle);
      if (FMask) DeleteObject(FMask);
      FMask = nullptr;
      FHandle = h;
      FBits = bits;
      FWidth = b->FWidth;
      FHeight = b->FHeight;
      FPixelFormat = b->FPixelFormat;
      NotePixels();
    }
    Changed(this);
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    // Any other graphic is drawn onto a white bitmap of its size (and a
    // JPEG is decoded to be drawn).
    if (FPixelFormat == pfDevice) FPixelFormat = pf32bit;
    // Asked before the allocation, so a memory scope can refuse a large picture while the current
    // bitmap still exists.
    GraphicMemoryRequest(DibImageBytes(g->Width(), g->Height(), BitCountOf(FPixelFormat)));
    Recreate(g->Width(), g->Height(), FPixelFormat, false);
    if (!g->Empty()) Canvas()->Draw(0, 0, g);
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

namespace {

// Reads exactly `n` bytes or raises the bitmap error.
void ReadExact(TStream* s, void* buf, LongInt n) {
  if (s->Read(buf, n) != n) throw EInvalidGraphic("Bitmap image is not valid");
}

}  // namespace

void TBitmap::LoadFromStream(TStream* stream) {
  int64_t available = stream->Size() - stream->Position();
  BITMAPFILEHEADER fh{};
  // At least the 14-byte file header and the smallest info header of 12 bytes must be there.
  if (available < int64_t(sizeof(fh) + 12)) throw EInvalidGraphic("Bitmap image is not valid");
  ReadExact(stream, &fh, sizeof(fh));
  // The letters "BM" read as a little-endian 16-bit number.
  if (fh.bfType != 0x4D42) throw EInvalidGraphic("Bitmap image is not valid");
  // Read only this bitmap when the header gives its size: a bitmap may be
  // followed by other data in the same stream.
  int64_t length = available - int64_t(sizeof(fh));
  // With 5000 bytes available and a stated size of 1078, 1064 are read after the file header and
  // the stream stops right behind the bitmap. A size that is too small or too large is disregarded
  // and the rest of the stream is taken.
  if (fh.bfSize > sizeof(fh) + 12 && int64_t(fh.bfSize) <= available) length = int64_t(fh.bfSize) - int64_t(sizeof(fh));
  // The file's bytes are held while its pixels are copied out of them.
  GraphicMemoryRequest(length);
  std::vector<uint8_t> rest(static_cast<size_t>(length));
  ReadExact(stream, rest.data(), LongInt(rest.size()));
  // The stored offset counts from the file header, which is not in the buffer: 54 in the file
  // becomes 40 here.
  LoadDib(rest.data(), rest.size(), int64_t(fh.bfOffBits) - int64_t(sizeof(fh)));
}

// An offset of -1 says there is no file header, so the pixels are taken from directly behind the
// header and colour table.
void TBitmap::LoadFromDIB(const void* data, size_t size) { LoadDib(static_cast<const uint8_t*>(data), size, -1); }

// Reads an uncompressed DIB: header, optional masks, colour table, pixels. The input is checked
// and the new bitmap filled before the old image is released, so a rejected picture changes
// nothing.
void TBitmap::LoadDib(const uint8_t* p, size_t size, int64_t bitsOffset) {
  auto fail = [] { throw EInvalidGraphic("Bitmap image is not valid"); };
  if (!p || size < 12) fail();
  DWORD hsize;
  std::memcpy(&hsize, p, 4);
  int32_t w = 0, h = 0;
  WORD planes = 0, bpp = 0;
  DWORD compression = BI_RGB, clrUsed = 0;
  DWORD masks[3] = {0, 0, 0};
  // The old 12-byte header has unsigned 16-bit sizes, so it cannot describe a top-down image, and
  // its colour entries take three bytes.
  bool core = hsize == 12;
  if (core) {
    WORD cw, ch;
    std::memcpy(&cw, p + 4, 2);
    std::memcpy(&ch, p + 6, 2);
    std::memcpy(&planes, p + 8, 2);
    std::memcpy(&bpp, p + 10, 2);
    w = cw;
    h = ch;
  } else {
    if (hsize < 40 || hsize > 124 || size < hsize) fail();
    BITMAPINFOHEADER bi{};
    std::memcpy(&bi, p, sizeof(bi));
    w = bi.biWidth;
    h = bi.biHeight;
    planes = bi.biPlanes;
    bpp = bi.biBitCount;
    compression = bi.biCompression;
    clrUsed = bi.biClrUsed;
    // Headers of 52 bytes or more carry the masks themselves at offset 40; with the 40-byte header
    // they follow it, as read below.
    if (hsize >= 52) std::memcpy(masks, p + 40, 12);
  }
  size_t pos = hsize;
  if (compression == BI_BITFIELDS && hsize == 40) {
    if (size < pos + 12) fail();
    std::memcpy(masks, p + pos, 12);
    pos += 12;
  }
  // INT32_MIN is refused because negating it for a top-down image would overflow.
  if (planes != 1 || w <= 0 || h == 0 || h == INT32_MIN) fail();
  bool topDown = h < 0;
  if (topDown) h = -h;
  if (int64_t(w) * h > kMaxBitmapPixels) fail();
  TPixelFormat pf;
  switch (bpp) {
    case 1: pf = pf1bit; break;
    case 4: pf = pf4bit; break;
    case 8: pf = pf8bit; break;
    case 16: pf = pf15bit; break;
    case 24: pf = pf24bit; break;
    case 32: pf = pf32bit; break;
    default: fail(); return;
  }
  // Pixels are copied without conversion, so masks are accepted only where they match a layout
  // that the bitmap class can hold.
  if (compression == BI_BITFIELDS) {
    if (bpp == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) pf = pf16bit;
    else if (bpp == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) pf = pf15bit;
    else if (bpp == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF) pf = pf32bit;
    else fail();
  } else if (compression != BI_RGB) {
    fail();
  }
  RGBQUAD palette[256]{};
  int tableSize = ColorTableSize(pf);
  if (tableSize) {
    // Reads no more entries than the format can use, while the position moves past those stored. A
    // 4-bit image declaring 20 colours has 16 read and 20 skipped; an 8-bit one declaring 16
    // leaves the other 240 black.
    int n = clrUsed ? int(std::min<DWORD>(clrUsed, DWORD(tableSize))) : tableSize;
    if (clrUsed > 256) fail();
    size_t entry = core ? 3 : 4;
    if (size < pos + entry * size_t(clrUsed ? clrUsed : DWORD(tableSize))) fail();
    for (int i = 0; i < n; ++i) {
      const uint8_t* e = p + pos + size_t(i) * entry;
      palette[i] = {e[0], e[1], e[2], 0};
    }
    pos += entry * size_t(clrUsed ? clrUsed : DWORD(tableSize));
  }
  // The same padding as BytesPerLine, so stored rows and rows in memory are equally long and can
  // be copied whole. The 64-bit product keeps wide images from overflowing.
  size_t stride = size_t(((int64_t(w) * bpp + 31) / 32) * 4);
  size_t needed = stride * size_t(h);
  if (size < pos + needed) fail();
  // The file header's offset to the pixels wins when it is plausible.
  size_t bitsPos = pos;
  // Used only if it lies behind the header and table and still leaves room for all the pixels;
  // otherwise they are taken from directly after the table.
  if (bitsOffset >= int64_t(pos) && uint64_t(bitsOffset) + needed <= size) bitsPos = size_t(bitsOffset);
  void* bits = nullptr;
  GraphicMemoryRequest(DibImageBytes(w, h, bpp));
  HBITMAP handle = CreateDib(w, h, pf, tableSize ? palette : nullptr, &bits);
  for (int32_t row = 0; row < h; ++row) {
    // Stored rows are bottom-up unless the height was negative; ours are bottom-up.
    int32_t dstRow = topDown ? h - 1 - row : row;
    std::memcpy(static_cast<uint8_t*>(bits) + size_t(dstRow) * stride, p + bitsPos + size_t(row) * stride, stride);
  }
  if (FCanvas) static_cast<TBitmapCanvas*>(FCanvas.get())->FreeContext();
  if (FHandle) DeleteObject(FHandle);
  if (FMask) DeleteObject(FMask);
  FMask = nullptr;
  FHandle = handle;
  FBits = bits;
  FWidth = w;
  FHeight = h;
  FPixelFormat = pf;
  NotePixels();
  Changed(this);
}

// Writes a complete BMP file: file header, info header, colour table or masks, then the pixels. An
// empty bitmap writes nothing.
void TBitmap::SaveToStream(TStream* stream) {
  if (Empty()) return;
  GdiFlush();
  int tableSize = ColorTableSize(FPixelFormat);
  DibInfo di;
  di.Header.biSize = sizeof(BITMAPINFOHEADER);
  di.Header.biWidth = FWidth;
  di.Header.biHeight = FHeight;
  di.Header.biPlanes = 1;
  di.Header.biBitCount = WORD(BitCountOf(FPixelFormat));
  di.Header.biCompression = FPixelFormat == pf16bit ? BI_BITFIELDS : BI_RGB;
  di.Header.biSizeImage = DWORD(BytesPerLine()) * DWORD(FHeight);
  di.Header.biXPelsPerMeter = di.Header.biYPelsPerMeter = 3780;
  // Bytes between info header and pixels: 1024 for an 8-bit table of 256 entries, 12 for the three
  // masks, 0 otherwise. With 1024 the pixels start at 14 + 40 + 1024 = 1078.
  size_t extra = 0;
  if (tableSize) {
    di.Header.biClrUsed = DWORD(tableSize);
    GetDIBColorTable(Canvas()->Handle(), 0, UINT(tableSize), di.Colors);
    extra = sizeof(RGBQUAD) * size_t(tableSize);
  } else if (FPixelFormat == pf16bit) {
    DWORD* masks = reinterpret_cast<DWORD*>(di.Colors);
    masks[0] = 0xF800;
    masks[1] = 0x07E0;
    masks[2] = 0x001F;
    extra = 12;
  }
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = DWORD(sizeof(fh) + sizeof(BITMAPINFOHEADER) + extra);
  fh.bfSize = fh.bfOffBits + di.Header.biSizeImage;
  stream->WriteBuffer(&fh, sizeof(fh));
  // One write covers the header and as much of the adjoining table as is in use.
  stream->WriteBuffer(&di, LongInt(sizeof(BITMAPINFOHEADER) + extra));
  // Memory already has the bottom-up, padded rows that a positive height announces in the file.
  stream->WriteBuffer(FBits, LongInt(di.Header.biSizeImage));
}

// ---------------------------------------------------------------------------
// TIcon

TIcon::~TIcon() {
  if (FHandle) DestroyIcon(FHandle);
}

void TIcon::SetWidth(Integer v) {
  // The size can be chosen only before an icon is present; LoadFromStream then uses it to pick
  // among the images in the file.
  if (FHandle) throw EInvalidGraphicOperation("Cannot change the size of an icon");
  FRequestedWidth = v;
}

void TIcon::SetHeight(Integer v) {
  if (FHandle) throw EInvalidGraphicOperation("Cannot change the size of an icon");
  FRequestedHeight = v;
}

// Takes ownership of h and destroys the previous icon. Data and size are reset here, so callers
// that know them must set them after this call.
void TIcon::SetHandle(HICON h) {
  if (h == FHandle) return;
  if (FHandle) DestroyIcon(FHandle);
  FHandle = h;
  FData.clear();
  FWidth = FHeight = 0;
  ICONINFO ii{};
  if (h && GetIconInfo(h, &ii)) {
    BITMAP bm{};
    if (ii.hbmColor && GetObjectW(ii.hbmColor, sizeof(bm), &bm)) {
      FWidth = bm.bmWidth;
      FHeight = bm.bmHeight;
    } else if (ii.hbmMask && GetObjectW(ii.hbmMask, sizeof(bm), &bm)) {
      FWidth = bm.bmWidth;
      // A monochrome icon has no colour bitmap; its mask holds the AND and XOR halves one above
      // the other, so a mask 64 high belongs to an icon 32 high.
      FHeight = bm.bmHeight / 2;
    }
    // GetIconInfo creates both bitmaps as copies for the caller, who has to delete them.
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
  }
  Changed(this);
}

HICON TIcon::ReleaseHandle() {
  HICON h = FHandle;
  FHandle = nullptr;
  FData.clear();
  FWidth = FHeight = 0;
  return h;
}

void TIcon::Assign(TPersistent* source) {
  if (source == this) return;
  if (!source) {
    SetHandle(nullptr);
    return;
  }
  if (auto* i = dynamic_cast<TIcon*>(source)) {
    // The icon is duplicated so that both objects can destroy their own handle.
    SetHandle(i->FHandle ? CopyIcon(i->FHandle) : nullptr);
    // Set after SetHandle, which clears it. With the original bytes the copy saves the same file
    // as its source.
    FData = i->FData;
    return;
  }
  TGraphic::Assign(source);
}

void TIcon::Draw(TCanvas* canvas, const TRect& r) {
  if (FHandle) DrawIconEx(canvas->Handle(), r.Left, r.Top, FHandle, r.Width(), r.Height(), 0, nullptr, DI_NORMAL);
}

// Takes the rest of the stream as an icon file, selects the image nearest to the wanted size and
// makes an icon of it. The bytes are kept, so that saving can reproduce the file with its other
// images.
void TIcon::LoadFromStream(TStream* stream) {
  int64_t available = stream->Size() - stream->Position();
  if (available < 6 || available > (int64_t(64) << 20)) throw EInvalidGraphic("Icon image is not valid");
  GraphicMemoryRequest(available);
  std::vector<uint8_t> data(static_cast<size_t>(available));
  stream->ReadBuffer(data.data(), LongInt(data.size()));
  auto word = [&](size_t at) { return WORD(data[at] | (data[at + 1] << 8)); };
  auto dword = [&](size_t at) {
    return DWORD(data[at]) | (DWORD(data[at + 1]) << 8) | (DWORD(data[at + 2]) << 16) | (DWORD(data[at + 3]) << 24);
  };
  WORD type = word(2), count = word(4);
  // The directory is 6 bytes plus 16 per entry; this check lets the loop below read each entry
  // without further tests.
  if (word(0) != 0 || (type != 1 && type != 2) || count == 0 || data.size() < 6 + size_t(count) * 16)
    throw EInvalidGraphic("Icon image is not valid");
  int wantW = FRequestedWidth > 0 ? FRequestedWidth : GetSystemMetrics(SM_CXICON);
  int wantH = FRequestedHeight > 0 ? FRequestedHeight : GetSystemMetrics(SM_CYICON);
  int best = -1;
  long bestScore = 0;
  for (int i = 0; i < count; ++i) {
    size_t e = 6 + size_t(i) * 16;
    // Sizes are stored in one byte, so 256 is written as 0.
    int w = data[e] ? data[e] : 256, h = data[e + 1] ? data[e + 1] : 256;
    int bits = word(e + 6);
    DWORD bytes = dword(e + 8), offset = dword(e + 12);
    // Subtracting instead of adding keeps the test right when offset plus length would wrap round
    // in 32 bits. Entries that point outside the data are passed over.
    if (bytes == 0 || offset > data.size() || bytes > data.size() - offset) continue;
    // The lowest score wins and size outweighs depth. Wanting 32x32, a 32-bit image of that size
    // scores -32 and an 8-bit one -8, while 48x48 with 32 bits scores 32 * 64 - 32 = 2016. On a
    // tie the earlier entry stays.
    long score = long(std::abs(w - wantW) + std::abs(h - wantH)) * 64 - bits;
    if (best < 0 || score < bestScore) best = i, bestScore = score;
  }
  if (best < 0) throw EInvalidGraphic("Icon image is not valid");
  size_t e = 6 + size_t(best) * 16;
  int w = data[e] ? data[e] : 256, h = data[e + 1] ? data[e + 1] : 256;
  DWORD bytes = dword(e + 8), offset = dword(e + 12);
  // An entry may hold a PNG, which the system decodes whole at the size its
  // header declares (32 bits a pixel) before it makes an icon of the size
  // asked of it.
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The first 24 bytes of a PNG are the signature, the length and name of the IHDR chunk, then
  // width at 16 and height at 20. The length test keeps these reads inside the entry.
  if (bytes >= 24 && std::memcmp(data.data() + offset, png, 8) == 0 &&
      std::memcmp(data.data() + offset + 12, "IHDR", 4) == 0) {
    auto be32 = [&](size_t at) {
      return (DWORD(data[at]) << 24) | (DWORD(data[at + 1]) << 16) | (DWORD(data[at + 2]) << 8) | DWORD(data[at + 3]);
    };
    GraphicMemoryRequest(DibImageBytes(be32(offset + 16), be32(offset + 20), 32));
  }
  HICON icon = CreateIconFromResourceEx(data.data() + offset, bytes, type == 1, 0x00030000, w, h, LR_DEFAULTCOLOR);
  if (!icon) throw EInvalidGraphic("Icon image is not valid");
  // Must precede the next three lines, because it resets the size and the stored bytes.
  SetHandle(icon);
  FWidth = w;
  FHeight = h;
  FData = std::move(data);
}

// Writes the file the icon was loaded from unchanged when its bytes are still there. Otherwise it
// builds a file with a single image from the handle.
void TIcon::SaveToStream(TStream* stream) {
  if (!FData.empty()) {
    stream->WriteBuffer(FData.data(), LongInt(FData.size()));
    return;
  }
  if (!FHandle) return;
  // An icon made from a handle is written as one 32-bit entry with its AND mask.
  int w = FWidth, h = FHeight;
  TBitmap color(w, h, pf32bit);
  HDC dc = color.Canvas()->Handle();
  PatBlt(dc, 0, 0, w, h, BLACKNESS);
  DrawIconEx(dc, 0, 0, FHandle, w, h, 0, nullptr, DI_IMAGE);
  TBitmap mask(w, h, pf1bit);
  DrawIconEx(mask.Canvas()->Handle(), 0, 0, FHandle, w, h, 0, nullptr, DI_MASK);
  GdiFlush();
  size_t colorBytes = size_t(color.BytesPerLine()) * size_t(h);
  size_t maskBytes = size_t(mask.BytesPerLine()) * size_t(h);
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof(bi);
  bi.biWidth = w;
  // An icon's header counts colour rows and mask rows together, so the height is twice that of the
  // picture.
  bi.biHeight = h * 2;
  bi.biPlanes = 1;
  bi.biBitCount = 32;
  bi.biSizeImage = DWORD(colorBytes + maskBytes);
  DWORD imageSize = DWORD(sizeof(bi) + colorBytes + maskBytes);
  // The 6-byte header announces one icon; the 16-byte entry holds its size, with 0 for 256, one
  // plane and 32 bits. The data length and the offset 22, just behind this block, are filled in
  // below.
  uint8_t dir[22] = {0, 0, 1, 0, 1, 0, BYTE(w >= 256 ? 0 : w), BYTE(h >= 256 ? 0 : h), 0, 0, 1, 0, 32, 0};
  std::memcpy(dir + 14, &imageSize, 4);
  DWORD offset = 22;
  std::memcpy(dir + 18, &offset, 4);
  stream->WriteBuffer(dir, 22);
  stream->WriteBuffer(&bi, sizeof(bi));
  // Rows bottom-up, as the bitmaps hold them.
  stream->WriteBuffer(color.ScanLine(h - 1), LongInt(colorBytes));
  // The last row has the lowest address, so writing from there covers the whole image.
  stream->WriteBuffer(mask.ScanLine(h - 1), LongInt(maskBytes));
}

// ---------------------------------------------------------------------------
// TPicture and the file-format registry

namespace {

struct FileFormat {
  String Extension;   // lower case, without the dot
  String Description;
  TClass GraphicClass;
  TPicture::TSignatureTest Signature;
};

// A local static is built on first use, so formats can be registered while other units are still
// initialising. Order counts: searches stop at the first match, which makes "jpg" the extension
// given for JPEG images.
std::vector<FileFormat>& Formats() {
  static std::vector<FileFormat> formats = [] {
    std::vector<FileFormat> f;
    auto bmp = [](const uint8_t* d, size_t n) { return n >= 2 && d[0] == 'B' && d[1] == 'M'; };
    auto ico = [](const uint8_t* d, size_t n) { return n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0; };
    auto jpg = [](const uint8_t* d, size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; };
    f.push_back({"jpg", "JPEG Image File", TJPEGImage::StaticClass(), jpg});
    f.push_back({"jpeg", "JPEG Image File", TJPEGImage::StaticClass(), jpg});
    f.push_back({"bmp", "Bitmaps", TBitmap::StaticClass(), bmp});
    f.push_back({"ico", "Icons", TIcon::StaticClass(), ico});
    f.push_back({"emf", "Enhanced Metafiles", TMetafile::StaticClass(), IsEnhMetafileData});
    return f;
  }();
  return formats;
}

String ExtensionOf(const String& fileName) {
  size_t dot = fileName.find_last_of('.');
  size_t slash = fileName.find_last_of("\\/:");
  // A dot before the last separator belongs to a folder: "C:\dir.v1\file" has no extension.
  if (dot == String::npos || (slash != String::npos && dot < slash)) return {};
  return vcl::LowerAscii(fileName.substr(dot + 1));
}

}  // namespace

// Creates an object that the caller owns. Null, classes that are not graphics and classes without
// a factory are refused, which makes the cast below valid.
TGraphic* NewGraphicOfClass(TClass graphicClass) {
  if (!graphicClass || !graphicClass->InheritsFrom(TGraphic::StaticClass()) || !graphicClass->Factory)
    throw EInvalidGraphic("Unsupported graphic class");
  return static_cast<TGraphic*>(graphicClass->Factory());
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::RegisterFileFormat(const String& extension, const String& description, TClass graphicClass,
                                  TSignatureTest signature) {
  String ext = vcl::LowerAscii(extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  auto& f = Formats();
  for (auto& e : f)
    if (e.Extension == ext) {
      // Registering a known extension again replaces its entry in place, so its position in the
      // search order stays the same.
      e = {ext, description, graphicClass, std::move(signature)};
      return;
    }
  f.push_back({ext, description, graphicClass, std::move(signature)});
}

void TPicture::UnregisterGraphicClass(TClass graphicClass) {
  auto& f = Formats();
  // Also removes formats of classes derived from the given one.
  f.erase(std::remove_if(f.begin(), f.end(), [&](const FileFormat& e) { return e.GraphicClass->InheritsFrom(graphicClass); }),
          f.end());
}

TClass TPicture::FindGraphicClassForExtension(const String& extension) {
  String ext = vcl::LowerAscii(extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  for (auto& e : Formats())
    if (e.Extension == ext) return e.GraphicClass;
  return nullptr;
}

// Builds a file dialog filter that starts with a line for all formats. For TBitmap with the
// built-in formats it is "All (*.bmp)|*.bmp|Bitmaps (*.bmp)|*.bmp"; a null class includes all
// formats.
String TPicture::GraphicFilter(TClass graphicClass) {
  String all, parts;
  for (auto& e : Formats()) {
    if (graphicClass && !e.GraphicClass->InheritsFrom(graphicClass)) continue;
    if (!all.empty()) all += ';';
    all += "*." + e.Extension;
    parts += "|" + e.Description + " (*." + e.Extension + ")|*." + e.Extension;
  }
  if (all.empty()) return {};
  return "All (" + all + ")|" + all + parts;
}

String TPicture::GraphicExtension(TClass graphicClass) {
  for (auto& e : Formats())
    if (e.GraphicClass == graphicClass) return e.Extension;
  return {};
}

void TPicture::Changed(TObject*) {
  if (OnChange) OnChange(this);
}

// Ensures that the picture holds a graphic of exactly this class. One of another class is thrown
// away and replaced by a new object, without converting its image.
void TPicture::ForceType(TClass graphicClass) {
  if (FGraphic && FGraphic->ClassType() == graphicClass) return;
  FGraphic.reset(NewGraphicOfClass(graphicClass));
  FGraphic->OnChange = [this](TObject* s) { Changed(s); };
  Changed(this);
}

// Stores a copy, so the caller keeps its own object. Null empties the picture, and passing the
// graphic already held does nothing.
void TPicture::SetGraphic(TGraphic* v) {
  if (v == FGraphic.get()) return;
  std::unique_ptr<TGraphic> copy;
  if (v) {
    copy.reset(NewGraphicOfClass(v->ClassType()));
    // The listener is attached after the copying, so Assign's own notifications do not reach the
    // picture and the one at the end reports the change.
    copy->Assign(v);
    copy->OnChange = [this](TObject* s) { Changed(s); };
  }
  FGraphic = std::move(copy);
  Changed(this);
}

// Asking for the bitmap is not a mere query: a picture that holds an icon loses it and gets an
// empty bitmap.
TBitmap* TPicture::Bitmap() {
  ForceType(TBitmap::StaticClass());
  return static_cast<TBitmap*>(FGraphic.get());
}

TIcon* TPicture::Icon() {
  ForceType(TIcon::StaticClass());
  return static_cast<TIcon*>(FGraphic.get());
}

void TPicture::Assign(TPersistent* source) {
  if (!source) {
    SetGraphic(nullptr);
  } else if (auto* p = dynamic_cast<TPicture*>(source)) {
    SetGraphic(p->Graphic());
  } else if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
  } else {
    TPersistent::Assign(source);
  }
}

void TPicture::LoadFromFile(const String& fileName) {
  String ext = ExtensionOf(fileName);
  TClass cls = FindGraphicClassForExtension(ext);
  if (!cls) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> g(NewGraphicOfClass(cls));
  // Loads into a separate object, so a damaged file raises its exception while the old graphic is
  // still in place.
  g->LoadFromFile(fileName);
  g->OnChange = [this](TObject* s) { Changed(s); };
  FGraphic = std::move(g);
  Changed(this);
}

void TPicture::SaveToFile(const String& fileName) {
  if (FGraphic) FGraphic->SaveToFile(fileName);
}

// Recognises the format by its first bytes, since a stream has no extension. A stream with nothing
// left empties the picture.
void TPicture::LoadFromStream(TStream* stream) {
  int64_t available = stream->Size() - stream->Position();
  if (available <= 0) {
    SetGraphic(nullptr);
    return;
  }
  uint8_t head[64] = {};   // enough for every signature (EMF: 44 bytes)
  int64_t start = stream->Position();
  LongInt n = stream->Read(head, LongInt(std::min<int64_t>(available, sizeof(head))));
  // The bytes were only looked at; the graphic's loader has to start from the same place.
  stream->SetPosition(start);
  TClass cls = nullptr;
  // The first matching signature decides. Formats registered without one cannot be found this way.
  for (auto& e : Formats())
    if (e.Signature && e.Signature(head, size_t(n))) {
      cls = e.GraphicClass;
      break;
    }
  if (!cls) throw EInvalidGraphic("Unknown picture format");
  std::unique_ptr<TGraphic> g(NewGraphicOfClass(cls));
  g->LoadFromStream(stream);
  g->OnChange = [this](TObject* s) { Changed(s); };
  FGraphic = std::move(g);
  Changed(this);
}

void TPicture::SaveToStream(TStream* stream) {
  if (FGraphic) FGraphic->SaveToStream(stream);
}

namespace {
TClass GraphicClassNamed(const String& name) {
  const String key = vcl::LowerAscii(name);
  // These four classes are looked up before the registry, so form data can name them even when
  // they have been unregistered.
  for (TClass c : {TBitmap::StaticClass(), TIcon::StaticClass(), TMetafile::StaticClass(), TJPEGImage::StaticClass()})
    if (vcl::LowerAscii(c->Name) == key) return c;
  for (auto& e : Formats())
    if (vcl::LowerAscii(e.GraphicClass->Name) == key) return e.GraphicClass;
  return nullptr;
}
}  // namespace

// The stored form is a length byte, the class name, then the graphic's own data. A bitmap gives 7,
// "TBitmap", a 32-bit size and the BMP file; a length of 0 stands for no picture.
void TPicture::DefineProperties(TFiler* Filer) {
  TPersistent::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      "Data",
      [this](TStream* s) {
        uint8_t length = 0;
        String name;
        // Data without even a length byte leaves the name empty and is treated like a length of 0.
        if (s->Read(&length, 1) == 1) {
          name.assign(length, '\0');
          if (length > 0 && s->Read(&name[0], length) != length) throw EInvalidGraphic("Picture data is damaged");
        }
        if (name.empty()) {
          SetGraphic(nullptr);
          return;
        }
        TClass cls = GraphicClassNamed(name);
        if (!cls) throw EInvalidGraphic("Unknown picture class " + name);
        std::unique_ptr<TGraphic> g(NewGraphicOfClass(cls));
        // Uses ReadData rather than LoadFromStream because it matches the WriteData below,
        // including the size that some classes put in front.
        g->ReadData(s);
        g->OnChange = [this](TObject* sender) { Changed(sender); };
        FGraphic = std::move(g);
        Changed(this);
      },
      [this](TStream* s) {
        String name = FGraphic ? FGraphic->ClassType()->Name : String();
        // The length has to fit into one byte, so a longer name would be cut at 255 characters.
        uint8_t length = uint8_t(std::min<size_t>(name.size(), 255));
        s->WriteBuffer(&length, 1);
        if (length > 0) s->WriteBuffer(name.data(), length);
        if (FGraphic) FGraphic->WriteData(s);
      },
      FGraphic && !FGraphic->Empty());
}
