/*
 * Paints and measures the parts of editors: solid fills, frame rings, arrows, border sides,
 * polylines, glyphs, image-list images and button widths. Fills by colour take their brush from
 * one shared cache, so callers neither create nor delete brushes. That cache is made at its first
 * use and the desktop composition library is likewise loaded on demand; both are released by the
 * units' finalization. Functions with a native setting ask the theme services first and fall back
 * to painters or fixed numbers when themes are off.
 */
#include <memory>
#include "cxEditPaintUtils.h"

#include <algorithm>

#include "ImgList.h"
#include "Themes.h"
#include "UnitFinalization.h"
#include "cxLookAndFeels.h"
#include "dxOffice11.h"

// ---------------------------------------------------------------------------
// Solid-brush cache

TOVANI_IMPLEMENT_CLASS(TcxSolidBrushCache, TObject)

namespace {
constexpr Integer kSystemColorCount = 31;

// True for the top byte 0x80 with an index below 31 in the low byte: 0x80000005 passes, 0x8000001F
// (index 31) does not and is cached like an ordinary colour.
bool IsCachedSystemColor(TColor AColor) {
  uint32_t v = uint32_t(AColor);
  return (v & 0xFFFFFF00u) == 0x80000000u && (v & 0xFF) < uint32_t(kSystemColorCount);
}
}  // namespace

// A depth of at least 1 guarantees that a full cache has an entry to evict. The three vectors run
// in parallel, and the reserved room suffices because eviction comes before insertion.
TcxSolidBrushCache::TcxSolidBrushCache(Integer AMaxDepth) : FMaxDepth(std::max(1, AMaxDepth)) {
  FColors.reserve(size_t(FMaxDepth));
  FBrushes.reserve(size_t(FMaxDepth));
  FCounts.reserve(size_t(FMaxDepth));
}

TcxSolidBrushCache::~TcxSolidBrushCache() { Clear(); }

// Deletes the brushes the cache owns, so handles handed out earlier by GetBrush are dead
// afterwards.
void TcxSolidBrushCache::Clear() {
  for (HBRUSH b : FBrushes) DeleteObject(b);
  FColors.clear();
  FBrushes.clear();
  FCounts.clear();
}

// Returns -1 for a colour not held, which includes the system colours GetBrush answers directly. A
// colour just created reports 0, since only later hits are counted.
Integer TcxSolidBrushCache::UseCount(TColor AColor) const {
  auto it = std::lower_bound(FColors.begin(), FColors.end(), uint32_t(AColor));
  if (it == FColors.end() || *it != uint32_t(AColor)) return -1;
  return Integer(FCounts[size_t(it - FColors.begin())]);
}

// The caller must not delete the result. A cached handle lasts until its entry is evicted by a
// later call with a new colour, so fetch it again for each drawing rather than storing it.
HBRUSH TcxSolidBrushCache::GetBrush(TColor AColor) {
  // The system's brushes of the system colours belong to the system.
  if (IsCachedSystemColor(AColor)) return GetSysColorBrush(int(uint32_t(AColor) & 0xFF));
  uint32_t key = uint32_t(AColor);
  // FColors is kept in ascending order for this binary search; pos is either the hit or the place
  // where the new key must go.
  auto it = std::lower_bound(FColors.begin(), FColors.end(), key);
  size_t pos = size_t(it - FColors.begin());
  if (it != FColors.end() && *it == key) {
    ++FCounts[pos];
    return FBrushes[pos];
  }
  if (Integer(FColors.size()) >= FMaxDepth) {
    // The least used entry (the first of equal counts) makes room.
    size_t victim = size_t(std::min_element(FCounts.begin(), FCounts.end()) - FCounts.begin());
    // The brush and all three parallel entries go together; erasing from only some of the vectors
    // would pair colours with the wrong brushes.
    DeleteObject(FBrushes[victim]);
    FColors.erase(FColors.begin() + ptrdiff_t(victim));
    FBrushes.erase(FBrushes.begin() + ptrdiff_t(victim));
    FCounts.erase(FCounts.begin() + ptrdiff_t(victim));
    // Removing an entry below the insertion point shifts that point down. With keys 10, 20, 30 and
    // new key 25, pos is 2; evicting 10 makes it 1, giving 20, 25, 30.
    if (victim < pos) --pos;
  }
  // The key is the raw colour value, while the brush gets the RGB it resolves to now.
  HBRUSH brush = CreateSolidBrush(ColorToRGB(AColor));
  FColors.insert(FColors.begin() + ptrdiff_t(pos), key);
  FBrushes.insert(FBrushes.begin() + ptrdiff_t(pos), brush);
  FCounts.insert(FCounts.begin() + ptrdiff_t(pos), 0);
  return brush;
}

namespace {
// Made at its first use; its brushes go with the units' finalization.
TcxSolidBrushCache* SolidBrushCache = nullptr;
}  // namespace

TcxSolidBrushCache* cxSolidBrushCache() {
  if (!SolidBrushCache) {
    SolidBrushCache = new TcxSolidBrushCache(128);
    FreeAtUnitFinalization(SolidBrushCache);
  }
  return SolidBrushCache;
}

HBRUSH cxBrushFromColor(TColor AColor) { return cxSolidBrushCache()->GetBrush(AColor); }

void cxWinFillRect(HDC DC, const TRect& R, HBRUSH ABrush) {
  // FillRect leaves out the right and bottom edges, so a rectangle from 0 to 10 covers pixels 0 to
  // 9.
  RECT r{R.Left, R.Top, R.Right, R.Bottom};
  FillRect(DC, &r, ABrush);
}

void cxFillSolidRect(HDC DC, const TRect& R, TColor AColor) {
  // clNone means no fill at all, so whatever is already on the canvas stays.
  if (AColor == clNone) return;
  cxWinFillRect(DC, R, cxBrushFromColor(AColor));
}

void cxFillSolidRect(TcxCanvas* ACanvas, const TRect& R, TColor AColor) { cxFillSolidRect(ACanvas->Handle(), R, AColor); }

std::vector<TRect> cxFrameRingStrips(const TRect& AOuter, const TRect& AInner) {
  std::vector<TRect> strips;
  if (AOuter.IsEmpty() || AOuter == AInner) return strips;
  // With no hole the whole outer rectangle is the ring. The strips below assume that AInner lies
  // within AOuter.
  if (AInner.IsEmpty()) return {AOuter};
  auto add = [&](const TRect& R) {
    if (!R.IsEmpty()) strips.push_back(R);
  };
  // Left and right strips take the full height, top and bottom only the width between them, so no
  // pixel is filled twice. Outer (0,0,10,10) with inner (2,2,8,8) gives (0,0,2,10), (2,0,8,2),
  // (8,0,10,10) and (2,8,8,10).
  add(TRect(AOuter.Left, AOuter.Top, AInner.Left, AOuter.Bottom));
  add(TRect(AInner.Left, AOuter.Top, AInner.Right, AInner.Top));
  add(TRect(AInner.Right, AOuter.Top, AOuter.Right, AOuter.Bottom));
  add(TRect(AInner.Left, AInner.Bottom, AInner.Right, AOuter.Bottom));
  return strips;
}

void cxFillFrameRingWithBrush(TcxCanvas* ACanvas, const TRect& AOuter, const TRect& AInner, HBRUSH ABrush) {
  for (const TRect& R : cxFrameRingStrips(AOuter, AInner)) cxWinFillRect(ACanvas->Handle(), R, ABrush);
}

// ---------------------------------------------------------------------------
// Desktop composition

namespace {
// (The library, once loaded, is freed by the units' finalization.)
struct TDwmApi {
  HMODULE Library = nullptr;
  bool Loaded = false;
  // Points into Library, so it must be cleared when the library is freed. It can be null even when
  // Loaded is true.
  HRESULT(WINAPI* IsCompositionEnabled)(BOOL*) = nullptr;
};

TDwmApi& DwmApi() {
  static TDwmApi api;
  return api;
}
bool GDwmTried = false;

void FreeDwmApi() {
  TDwmApi& api = DwmApi();
  if (api.Library) FreeLibrary(api.Library);
  // Drops the pointer into the unloaded library, and with the tried flag reset a later call would
  // load it afresh.
  api = TDwmApi{};
  GDwmTried = false;
}
}  // namespace

bool cxLoadDwmApi() {
  TDwmApi& api = DwmApi();
  if (GDwmTried) return api.Loaded;
  // Set before the checks, so a failed attempt is remembered too and is not repeated on each call.
  GDwmTried = true;
  OSVERSIONINFOW vi{};
  vi.dwOSVersionInfoSize = sizeof(vi);
  // The library is looked for only from major version 6 on.
  if (!GetVersionExW(&vi) || vi.dwMajorVersion <= 5) return false;
  api.Library = LoadLibraryW(L"dwmapi.dll");
  if (!api.Library) return false;
  AddUnitFinalization(&FreeDwmApi);
  api.IsCompositionEnabled =
      reinterpret_cast<HRESULT(WINAPI*)(BOOL*)>(GetProcAddress(api.Library, "DwmIsCompositionEnabled"));
  api.Loaded = true;
  return true;
}

bool cxDwmLoaded() { return cxLoadDwmApi(); }

bool cxDwmCompositionOn() {
  // Loading succeeds even if the entry point was not found, hence the separate pointer test. The
  // state itself is asked anew on each call because composition can change while the program runs.
  if (!cxLoadDwmApi() || !DwmApi().IsCompositionEnabled) return false;
  BOOL enabled = FALSE;
  return SUCCEEDED(DwmApi().IsCompositionEnabled(&enabled)) && enabled;
}

// ---------------------------------------------------------------------------
// Arrows, sides and polylines

TSize cxCalcArrowSize(const TSize& ASize, TcxArrowPointing ADirection) {
  // The smaller side decides, and the arrow's base is forced odd so that its tip is one pixel in
  // the middle. For 17 x 17, w is 8, then 9, and h is 5: 9 x 5 for up and down, 5 x 9 for left and
  // right.
  Integer m = std::min(ASize.cx, ASize.cy);
  Integer w = (m - 1) / 2;
  if (w % 2 == 0) ++w;
  Integer h = w / 2 + 1;
  return (ADirection == apUp || ADirection == apDown) ? TSize(w, h) : TSize(h, w);
}

void cxDrawEditArrow(TcxCanvas* ACanvas, Integer AArrowSize, const TRect& R, TcxArrowPointing ADirection,
                     bool AIsDouble, bool AOffset, TColor AColor) {
  if (AArrowSize <= 0) return;
  Integer n = AIsDouble ? 2 : 1;
  bool vertical = ADirection == apUp || ADirection == apDown;
  // AArrowSize is the number of lines from tip to base, and each line is two pixels longer than
  // the previous, so the base is 2 * AArrowSize - 1. A double arrow stacks two triangles along the
  // pointing direction.
  Integer blockW = vertical ? 2 * AArrowSize - 1 : n * AArrowSize;
  Integer blockH = vertical ? n * AArrowSize : 2 * AArrowSize - 1;
  Integer x0 = R.Left + (R.Width() - blockW) / 2;
  Integer y0 = R.Top + (R.Height() - blockH) / 2;
  if (AOffset) {
    ++x0;
    ++y0;
  }
  HDC dc = ACanvas->Handle();
  HBRUSH brush = cxBrushFromColor(AColor);
  for (Integer a = 0; a < n; ++a) {
    for (Integer i = 0; i < AArrowSize; ++i) {
      // Line i of the triangle from its tip (up, left) or its base (down, right).
      Integer half = (ADirection == apUp || ADirection == apLeft) ? i : AArrowSize - 1 - i;
      TRect line;
      if (vertical) {
        Integer y = y0 + a * AArrowSize + i;
        // For a down arrow of size 4 at x0 = 5, the first line has half = 3 and spans 5 to 12,
        // seven pixels; the last has half = 0 and spans 8 to 9, one pixel.
        line = TRect(x0 + AArrowSize - 1 - half, y, x0 + AArrowSize + half, y + 1);
      } else {
        Integer x = x0 + a * AArrowSize + i;
        line = TRect(x, y0 + AArrowSize - 1 - half, x + 1, y0 + AArrowSize + half);
      }
      cxWinFillRect(dc, line, brush);
    }
  }
}

void cxDrawRectSides(TcxCanvas* ACanvas, TRect& R, TcxBorders ABorders, TColor AColor) {
  HDC dc = ACanvas->Handle();
  HBRUSH brush = cxBrushFromColor(AColor);
  // Each painted side is cut off R, so the caller gets back the remaining interior and later sides
  // skip corners already painted. With all four sides, (0,0,10,10) returns as (1,1,9,9).
  if (ABorders.Contains(bLeft)) {
    cxWinFillRect(dc, TRect(R.Left, R.Top, R.Left + 1, R.Bottom), brush);
    ++R.Left;
  }
  if (ABorders.Contains(bRight)) {
    cxWinFillRect(dc, TRect(R.Right - 1, R.Top, R.Right, R.Bottom), brush);
    --R.Right;
  }
  if (ABorders.Contains(bTop)) {
    cxWinFillRect(dc, TRect(R.Left, R.Top, R.Right, R.Top + 1), brush);
    ++R.Top;
  }
  if (ABorders.Contains(bBottom)) {
    cxWinFillRect(dc, TRect(R.Left, R.Bottom - 1, R.Right, R.Bottom), brush);
    --R.Bottom;
  }
}

void cxDrawOrthoPolyline(TcxCanvas* ACanvas, const TPoint* APoints, Integer ACount, TColor AColor, bool AUseBrush) {
  // ACount is the number of segments, so APoints must hold ACount + 1 points; a count of 0 still
  // paints the single point.
  if (!APoints || ACount < 0) return;
  HDC dc = ACanvas->Handle();
  if (!AUseBrush) {
    ACanvas->Pen()->SetColor(AColor);
    ACanvas->DrawPolyline(APoints, ACount + 1);
    // GDI polylines leave out their end point, so that pixel is set separately.
    ACanvas->SetPixel(APoints[ACount].X, APoints[ACount].Y, AColor);
    return;
  }
  HBRUSH brush = cxBrushFromColor(AColor);
  for (Integer i = 0; i < ACount; ++i) {
    const TPoint& a = APoints[i];
    const TPoint& b = APoints[i + 1];
    // The extra 1 includes both end points: (2,5) to (6,5) fills (2,5,7,6). Segments must be
    // horizontal or vertical, as a slanted one would fill its whole bounding box.
    cxWinFillRect(dc, TRect(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 1, std::max(a.Y, b.Y) + 1),
                  brush);
  }
  cxWinFillRect(dc, TRect(APoints[ACount].X, APoints[ACount].Y, APoints[ACount].X + 1, APoints[ACount].Y + 1), brush);
}

// ---------------------------------------------------------------------------
// Glyphs and images

bool cxIsGlyphUsable(TBitmap* AGlyph) {
  return AGlyph && !AGlyph->Empty() && AGlyph->Width() > 0 && AGlyph->Height() > 0;
}

bool cxIsImageListUsable(TCustomImageList* AImageList) {
  // Checks the image size only; neither the number of images nor an index is looked at.
  return AImageList && AImageList->Width() > 0 && AImageList->Height() > 0;
}

void cxDrawGlyphOnCxCanvas(TcxCanvas* ACanvas, Integer X, Integer Y, TBitmap* AGlyph, bool AEnabled,
                           TColor ABackgroundColor, TBitmap* ABuffer) {
  if (!cxIsGlyphUsable(AGlyph)) return;
  TRect R(X, Y, X + AGlyph->Width(), Y + AGlyph->Height());
  if (!ABuffer) {
    if (ABackgroundColor != clNone) cxFillSolidRect(ACanvas, R, ABackgroundColor);
    // The glyph's bottom-left pixel is its transparent colour, as for
    // glyphs of buttons everywhere in the library.
    cxDrawGlyphOrImage(ACanvas->Handle(), R, R, AGlyph, nullptr, -1, AEnabled ? gemNormal : gemDisabled, true,
                       clDefault);
    return;
  }
  // Composed off-screen first (the background behind the glyph, or what the
  // canvas shows there), then put on the canvas in one go.
  ABuffer->SetWidth(R.Width());
  // The caller's buffer is resized to the glyph and its former contents are overwritten.
  ABuffer->SetHeight(R.Height());
  TRect local(0, 0, R.Width(), R.Height());
  TcxCanvas buffer(ABuffer->Canvas());
  if (ABackgroundColor != clNone)
    cxFillSolidRect(&buffer, local, ABackgroundColor);
  else
    BitBlt(buffer.Handle(), 0, 0, R.Width(), R.Height(), ACanvas->Handle(), X, Y, SRCCOPY);
  cxDrawGlyphOrImage(buffer.Handle(), local, local, AGlyph, nullptr, -1, AEnabled ? gemNormal : gemDisabled, true,
                     clDefault);
  BitBlt(ACanvas->Handle(), X, Y, R.Width(), R.Height(), buffer.Handle(), 0, 0, SRCCOPY);
}

void cxDrawGlyphAt(TCanvas* ACanvas, Integer X, Integer Y, TBitmap* AGlyph, bool AEnabled, TColor ABackgroundColor,
                   TBitmap* ABuffer) {
  TcxCanvas canvas(ACanvas);
  cxDrawGlyphOnCxCanvas(&canvas, X, Y, AGlyph, AEnabled, ABackgroundColor, ABuffer);
}

void cxDrawImageListImage(TcxCanvas* ACanvas, TCustomImageList* AImageList, Integer AIndex, const TRect& R,
                          TColor ABackgroundColor, bool AEnabled, TBitmap* ABitmap) {
  if (!cxIsImageListUsable(AImageList)) return;
  Integer w = AImageList->Width(), h = AImageList->Height();
  // The image is drawn into a bitmap at its origin (the caller's, or one
  // filled with the background) and the bitmap is put at R's top-left.
  std::unique_ptr<TBitmap> own;
  // A bitmap from the caller is used with its present contents as the backdrop, and
  // ABackgroundColor is then ignored.
  TBitmap* bmp = ABitmap;
  if (!bmp) {
    own = std::make_unique<TBitmap>();
    own->SetWidth(w);
    own->SetHeight(h);
    bmp = own.get();
    TcxCanvas c(bmp->Canvas());
    if (ABackgroundColor != clNone)
      cxFillSolidRect(&c, TRect(0, 0, w, h), ABackgroundColor);
    else
      BitBlt(c.Handle(), 0, 0, w, h, ACanvas->Handle(), R.Left, R.Top, SRCCOPY);
  }
  TRect image(0, 0, w, h);
  cxDrawGlyphOrImage(bmp->Canvas()->Handle(), image, image, nullptr, AImageList, AIndex,
                     AEnabled ? gemNormal : gemDisabled);
  // Copies the whole bitmap, so a caller's bitmap larger than the image is put on the canvas in
  // full; R's right and bottom do not clip it.
  BitBlt(ACanvas->Handle(), R.Left, R.Top, bmp->Width(), bmp->Height(), bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// ---------------------------------------------------------------------------
// Painters, borders and buttons

TcxLookAndFeelPainterClass cxPainterClassFor(bool ANative, TcxLookAndFeelKind AKind) {
  // Native painting wins over the kind only while themes are enabled; otherwise AKind decides,
  // with ultra-flat for kinds not listed.
  if (ANative && ThemeServices()->ThemesEnabled()) return cxNativePainter();
  switch (AKind) {
    case lfFlat: return cxFlatPainter();
    case lfStandard: return cxStandardPainter();
    case lfOffice11: return cxOffice11Painter();
    default: return cxUltraFlatPainter();
  }
}

Integer cxEditBorderWidth(TcxContainerBorderStyle AStyle, TcxLookAndFeelPainterClass AStylePainter) {
  // With a style painter, styles other than thick count as one pixel.
  if (AStylePainter) return AStyle == cbsThick ? 2 : 1;
  return cxContainerBorderWidth(AStyle);
}

namespace {
// The horizontal (or vertical) margins of part 1 state 1 of a theme class,
// measured on a 100 x 100 rectangle.
TRect ThemeMargins(TcxCanvas* ACanvas, TThemedElement AElement) {
  TRect R(0, 0, 100, 100);
  TRect content = ThemeServices()->ContentRect(ACanvas->Handle(), {AElement, 1, 1}, R);
  // The result holds four margins, not a rectangle: content (3,3,97,96) gives 3, 3, 3 and 4.
  return TRect(content.Left - R.Left, content.Top - R.Top, R.Right - content.Right, R.Bottom - content.Bottom);
}

bool ThemeOpens(TThemedElement AElement) {
  return ThemeServices()->ThemesEnabled() && ThemeServices()->Theme(AElement) != nullptr;
}
}  // namespace

Integer cxCalcEditButtonWidth(TcxCanvas* ACanvas, TcxEditButtonMetrics& AMetrics) {
  TThemedElement element = AMetrics.ComboStyle ? teComboBox : teButton;
  // Written back to the caller's metrics: Native is cleared if the theme cannot be used, so later
  // steps with the same metrics agree with this width.
  if (AMetrics.Native) AMetrics.Native = ThemeOpens(element);
  Integer margin = 4;
  if (AMetrics.Native) {
    TRect m = ThemeMargins(ACanvas, element);
    margin = m.Left + m.Right;
  }
  Integer arrowWidth = GetSystemMetrics(SM_CYHSCROLL);
  // A fixed width overrides the kind of button but is not allowed below the margins.
  if (AMetrics.FixedWidth > 0) return std::max(AMetrics.FixedWidth, margin);
  if (AMetrics.Kind == bkGlyph && cxIsGlyphUsable(AMetrics.Glyph)) return AMetrics.Glyph->Width() + margin;
  // Unthemed, a caption 20 pixels wide needs 4 + 20 + 3 = 27, and the arrow width is the lower
  // limit. A glyph button without a usable glyph falls through to the arrow width.
  if (AMetrics.Kind == bkText) return std::max(arrowWidth, margin + ACanvas->TextWidth(AMetrics.Caption) + 3);
  return arrowWidth;
}

Integer cxEditButtonsContentVerticalOffset(TcxCanvas* ACanvas, TcxEditButtonStyle AStyle, bool ANative) {
  if (ANative && ThemeOpens(teButton)) {
    TRect m = ThemeMargins(ACanvas, teButton);
    // Top and bottom together, as are the fixed numbers below, so this is the total height to add
    // and not the offset of one edge.
    return m.Top + m.Bottom;
  }
  switch (AStyle) {
    case btsDefault: return 0;
    case bts3D: return 4;
    default: return 2;
  }
}

TColor cxHotTrackTextColor() {
  // The system version is examined once, at the first call; a failed version query leads to the
  // fixed colour.
  static const TColor color = [] {
    OSVERSIONINFOW vi{};
    vi.dwOSVersionInfoSize = sizeof(vi);
    bool hasHotLight = false;
    if (GetVersionExW(&vi))
      hasHotLight = (vi.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && vi.dwMinorVersion != 0) ||
                    (vi.dwPlatformId == VER_PLATFORM_WIN32_NT && vi.dwMajorVersion == 5);
    return hasHotLight ? SystemColor(COLOR_HOTLIGHT) : TColor(0xFF0000);
  }();
  return color;
}

TColor cxEditHotBorderColor(bool AOffice11) {
  return AOffice11 ? Office2003FocusFrameColor() : clHighlight;
}

TColor cxFlatButtonStateColor(bool APressed, bool AOffice11) {
  // Passing false keeps the native painter out, so the colour comes from the flat painters even
  // when themes are on.
  TcxLookAndFeelPainterClass painter = cxPainterClassFor(false, AOffice11 ? lfOffice11 : lfUltraFlat);
  return painter->GetButtonFaceColor(APressed ? cxbsPressed : cxbsHot);
}

void cxSetCanvasLogFont(TcxCanvas* ACanvas, const LOGFONTW& ALogFont) {
  HFONT font = CreateFontIndirectW(&ALogFont);
  // If the font cannot be created, the canvas keeps its current one.
  if (font) ACanvas->Font()->SetHandle(font);
}

bool cxGetCanvasLogFont(TcxCanvas* ACanvas, LOGFONTW& ALogFont) {
  return cxReadLogFont(ACanvas->Font()->Handle(), ALogFont);
}
