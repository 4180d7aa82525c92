#include "dxUxTheme.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "UnitFinalization.h"
#include "VclUtils.h"

namespace {
// Looked up in this order when the library loads.
const char* const BoundNames[] = {
    "CloseThemeData", "DrawThemeBackground", "DrawThemeEdge", "DrawThemeIcon", "DrawThemeParentBackground",
    "DrawThemeText", "DrawThemeTextEx", "EnableThemeDialogTexture", "GetCurrentThemeName", "GetThemeAppProperties",
    "GetThemeBackgroundContentRect", "GetThemeBackgroundRegion", "GetThemeBackgroundExtent", "GetThemeBool",
    "GetThemeColor", "GetThemeDocumentationProperty", "GetThemeEnumValue", "GetThemeFilename", "GetThemeFont",
    "GetThemeInt", "GetThemeIntList", "GetThemeMargins", "GetThemeMetric", "GetThemePartSize", "GetThemePosition",
    "GetThemePropertyOrigin", "GetThemeRect", "GetThemeString", "GetThemeSysBool", "GetThemeSysColor",
    "GetThemeSysColorBrush", "GetThemeSysFont", "GetThemeSysInt", "GetThemeSysSize", "GetThemeSysString",
    "GetThemeTextExtent", "GetThemeTextMetrics", "GetWindowTheme", "HitTestThemeBackground", "IsAppThemed",
    "IsThemeActive", "IsThemePartDefined", "IsThemeBackgroundPartiallyTransparent", "IsThemeDialogTextureEnabled",
    "OpenThemeData", "SetThemeAppProperties", "SetWindowTheme", "BufferedPaintInit", "BufferedPaintUnInit",
    "BeginBufferedPaint", "EndBufferedPaint", "BufferedPaintSetAlpha"};
constexpr size_t BoundCount = std::size(BoundNames);

struct TBinding {
  bool IsXPOrLater = false;
  HMODULE Library = nullptr;
  FARPROC Functions[BoundCount] = {};

  TBinding() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (GetVersionExW(&info))
      IsXPOrLater = info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion != 0);
    InitCommonControls();
    if (!IsXPOrLater) return;
    Library = LoadLibraryW(L"uxtheme.dll");
    if (!Library) return;
    for (size_t i = 0; i < BoundCount; ++i) Functions[i] = GetProcAddress(Library, BoundNames[i]);
  }
  ~TBinding() {
    if (Library) FreeLibrary(Library);
  }
};

// Made at its first use; freed (and the library with it) by the units'
// finalization.
TBinding* BoundLibrary = nullptr;
TBinding& Binding() {
  if (!BoundLibrary) {
    BoundLibrary = new TBinding;
    FreeAtUnitFinalization(BoundLibrary);
  }
  return *BoundLibrary;
}

template <class F>
F Bound(const char* AName) {
  return reinterpret_cast<F>(dxThemeFunction(AName));
}

RECT AsWinRect(const TRect& R) { return RECT{R.Left, R.Top, R.Right, R.Bottom}; }
TRect FromWinRect(const RECT& R) { return TRect(R.left, R.top, R.right, R.bottom); }

// Drawings of theme parts, kept: some parts (a header item, a scroll bar's
// arrow button) cost the theme service fifteen to thirty requests to the
// Wine server each time it draws them (it asks for the displays' layout),
// and the editors' lists draw them at every key. A part drawn from an image
// looks the same wherever it is drawn at a size (the service draws the
// image from the rectangle's corner, with its own stretching mode and brush
// origin), so it is drawn once and copied: a part that covers its whole
// rectangle as a bitmap of the target's format; one that lets what lies
// under it show (its image's alpha, a transparent colour, a border only)
// as its colours and coverage, found by drawing it over black, white and
// greys, and blended as the service blends it, when the drawings over the
// greys show that one blend gives exactly what the service draws (else it
// is drawn by the service each time).
struct TPartDrawing {
  HTHEME Theme;
  int Part, State, Width, Height;
  DWORD TargetKind;
  WORD BitsPerPixel;
  bool Blend;
  HBITMAP Bitmap;   // null: drawn by the service each time
};
struct TPartDrawings {
  std::vector<TPartDrawing> Kept;
  TPartDrawings() {
    // A change of the desktop's theme closes the handles the drawings were
    // made with (the class library's and the manager's).
    ThemeServices()->AddThemeChangeListener(this, [this] { Forget(nullptr); });
  }
  ~TPartDrawings() {
    ThemeServices()->RemoveThemeChangeListener(this);
    Forget(nullptr);
  }
  void Forget(HTHEME ATheme) {
    std::erase_if(Kept, [&](const TPartDrawing& d) {
      if (ATheme && d.Theme != ATheme) return false;
      if (d.Bitmap) DeleteObject(d.Bitmap);
      return true;
    });
  }
};
TPartDrawings* PartDrawings = nullptr;
// (Enough for the parts and sizes a program's windows show; more are drawn
// again from the start.)
constexpr size_t KeptPartDrawings = 128;
// (And no more than 16 MB of their pixels.)
constexpr size_t KeptPartPixels = size_t(4) << 20;

// The target's pixel format when it is drawn on as the screen is (a window's
// or a memory device context of the display, in device units from its
// corner, left to right); 0 when not.
WORD PlainRasterBits(HDC DC, DWORD& AKind) {
  AKind = GetObjectType(DC);
  if ((AKind != OBJ_DC && AKind != OBJ_MEMDC) || GetDeviceCaps(DC, TECHNOLOGY) != DT_RASDISPLAY ||
      GetMapMode(DC) != MM_TEXT || GetGraphicsMode(DC) != GM_COMPATIBLE || GetLayout(DC) != 0)
    return 0;
  POINT origin{};
  if (!GetWindowOrgEx(DC, &origin) || origin.x || origin.y) return 0;
  if (!GetViewportOrgEx(DC, &origin) || origin.x || origin.y) return 0;
  if (AKind == OBJ_DC) return WORD(GetDeviceCaps(DC, BITSPIXEL));
  BITMAP bm{};
  if (!GetObjectW(GetCurrentObject(DC, OBJ_BITMAP), sizeof(bm), &bm)) return 0;
  return bm.bmBitsPixel;
}

using TDrawThemeBackground = decltype(&::DrawThemeBackground);

// A top-down 32-bit bitmap of W x H filled with one grey, its pixels in Bits.
HBITMAP GreyBitmap(int W, int H, BYTE AGrey, DWORD*& Bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = W;
  bi.bmiHeader.biHeight = -H;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  Bits = static_cast<DWORD*>(bits);
  if (bmp) std::memset(bits, AGrey, size_t(W) * size_t(H) * 4);
  return bmp;
}

// The part's colours (premultiplied) and coverage, as a bitmap to blend;
// null when one blend does not give what the service draws over each grey.
HBITMAP BlendedDrawing(TDrawThemeBackground f, HTHEME ATheme, HDC DC, int APart, int AState, int W, int H) {
  static const BYTE greys[] = {0, 255, 37, 128, 201};
  const size_t n = size_t(W) * size_t(H);
  std::vector<DWORD> over[std::size(greys)];
  HDC dc = CreateCompatibleDC(DC);
  if (!dc) return nullptr;
  bool drawn = true;
  for (size_t g = 0; g < std::size(greys) && drawn; ++g) {
    DWORD* bits = nullptr;
    HBITMAP bmp = GreyBitmap(W, H, greys[g], bits);
    if (!bmp) {
      drawn = false;
      break;
    }
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, W, H};
    drawn = SUCCEEDED(f(ATheme, dc, APart, AState, &all, nullptr));
    GdiFlush();
    over[g].assign(bits, bits + n);
    SelectObject(dc, old);
    DeleteObject(bmp);
  }
  DeleteDC(dc);
  if (!drawn) return nullptr;
  DWORD* bits = nullptr;
  HBITMAP result = GreyBitmap(W, H, 0, bits);
  if (!result) return nullptr;
  for (size_t i = 0; i < n; ++i) {
    const DWORD black = over[0][i], white = over[1][i];
    int alpha = -1;
    for (int shift = 0; shift < 24; shift += 8) {
      const int b = (black >> shift) & 0xFF, w = (white >> shift) & 0xFF;
      const int a = 255 - (w - b);
      if (w < b || (alpha >= 0 && a != alpha) || b > a) {
        DeleteObject(result);
        return nullptr;
      }
      alpha = a;
    }
    // Over each grey, the colour plus the grey's uncovered share.
    for (size_t g = 2; g < std::size(greys); ++g)
      for (int shift = 0; shift < 24; shift += 8) {
        const int want = int((black >> shift) & 0xFF) + greys[g] * (255 - alpha) / 255;
        if (int((over[g][i] >> shift) & 0xFF) != want) {
          DeleteObject(result);
          return nullptr;
        }
      }
    bits[i] = (black & 0xFFFFFF) | (DWORD(alpha) << 24);
  }
  return result;
}

HRESULT DrawKeptPart(TDrawThemeBackground f, HTHEME ATheme, HDC DC, int APart, int AState, const TRect& R,
                     const TRect* AClipRect, bool& ADrawn) {
  ADrawn = false;
  const int w = R.Right - R.Left, h = R.Bottom - R.Top;
  // (Drawn by the service when clipped: it places some parts' glyphs by the
  // clip.)
  if (!ATheme || AClipRect || w <= 0 || h <= 0 || w > 512 || h > 512) return S_OK;
  // Only a part drawn from an image (a filled part costs nothing to draw).
  auto transparent = Bound<decltype(&::IsThemeBackgroundPartiallyTransparent)>("IsThemeBackgroundPartiallyTransparent");
  auto enumValue = Bound<decltype(&::GetThemeEnumValue)>("GetThemeEnumValue");
  auto boolValue = Bound<decltype(&::GetThemeBool)>("GetThemeBool");
  if (!transparent || !enumValue || !boolValue) return S_OK;
  int type = 0;
  if (FAILED(enumValue(ATheme, APart, AState, TMT_BGTYPE, &type)) || type != BT_IMAGEFILE) return S_OK;
  BOOL borderOnly = FALSE;
  const bool blend = transparent(ATheme, APart, AState) ||
                     (SUCCEEDED(boolValue(ATheme, APart, AState, TMT_BORDERONLY, &borderOnly)) && borderOnly);
  DWORD kind = 0;
  WORD bits = PlainRasterBits(DC, kind);
  // (A blend is kept for 32-bit targets, whose pixels it gives exactly.)
  if (!bits || (blend && bits != 32)) return S_OK;
  if (blend) kind = 0;
  if (!PartDrawings) {
    PartDrawings = new TPartDrawings;
    FreeAtUnitFinalization(PartDrawings);
  }
  const TPartDrawing* kept = nullptr;
  for (const TPartDrawing& d : PartDrawings->Kept)
    if (d.Theme == ATheme && d.Part == APart && d.State == AState && d.Width == w && d.Height == h &&
        d.TargetKind == kind && d.BitsPerPixel == bits && d.Blend == blend) {
      kept = &d;
      break;
    }
  if (!kept) {
    HBITMAP bitmap = nullptr;
    if (blend) {
      bitmap = BlendedDrawing(f, ATheme, DC, APart, AState, w, h);
    } else if (HDC dc = CreateCompatibleDC(DC)) {
      bitmap = CreateCompatibleBitmap(DC, w, h);
      if (bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        const bool ok = SUCCEEDED(f(ATheme, dc, APart, AState, &all, nullptr));
        SelectObject(dc, old);
        if (!ok) {
          DeleteObject(bitmap);
          bitmap = nullptr;
        }
      }
      DeleteDC(dc);
    }
    size_t pixels = size_t(w) * size_t(h);
    for (const TPartDrawing& d : PartDrawings->Kept) pixels += size_t(d.Width) * size_t(d.Height);
    if (PartDrawings->Kept.size() >= KeptPartDrawings || pixels > KeptPartPixels) PartDrawings->Forget(nullptr);
    PartDrawings->Kept.push_back({ATheme, APart, AState, w, h, kind, bits, blend, bitmap});
    kept = &PartDrawings->Kept.back();
  }
  if (!kept->Bitmap) return S_OK;
  HDC source = CreateCompatibleDC(DC);
  if (!source) return S_OK;
  HGDIOBJ old = SelectObject(source, kept->Bitmap);
  if (kept->Blend)
    GdiAlphaBlend(DC, R.Left, R.Top, w, h, source, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  else
    BitBlt(DC, R.Left, R.Top, w, h, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  ADrawn = true;
  return S_OK;
}
}  // namespace

size_t dxKeptThemeDrawings() {
  if (!PartDrawings) return 0;
  return size_t(std::count_if(PartDrawings->Kept.begin(), PartDrawings->Kept.end(),
                              [](const TPartDrawing& d) { return d.Bitmap != nullptr; }));
}

bool dxIsXPOrLater() { return Binding().IsXPOrLater; }
bool dxIsThemeLibraryLoaded() { return Binding().Library != nullptr; }

FARPROC dxThemeFunction(const char* AName) {
  const TBinding& b = Binding();
  for (size_t i = 0; i < BoundCount; ++i)
    if (std::strcmp(BoundNames[i], AName) == 0) return b.Functions[i];
  return nullptr;
}

namespace dxUxTheme {

BOOL IsThemeActive() {
  auto f = Bound<decltype(&::IsThemeActive)>("IsThemeActive");
  return f ? f() : FALSE;
}

HTHEME OpenThemeData(HWND AWnd, const char16_t* AClassList) {
  auto f = Bound<decltype(&::OpenThemeData)>("OpenThemeData");
  return f ? f(AWnd, reinterpret_cast<LPCWSTR>(AClassList)) : nullptr;
}

HRESULT CloseThemeData(HTHEME ATheme) {
  // (A handle opened later may have the same value.)
  if (PartDrawings && ATheme) PartDrawings->Forget(ATheme);
  auto f = Bound<decltype(&::CloseThemeData)>("CloseThemeData");
  return f ? f(ATheme) : E_NOTIMPL;
}

HRESULT DrawThemeBackground(HTHEME ATheme, HDC DC, int APart, int AState, const TRect& R, const TRect* AClipRect) {
  auto f = Bound<decltype(&::DrawThemeBackground)>("DrawThemeBackground");
  if (!f) return E_NOTIMPL;
  bool drawn = false;
  const HRESULT kept = DrawKeptPart(f, ATheme, DC, APart, AState, R, AClipRect, drawn);
  if (drawn) return kept;
  RECT r = AsWinRect(R), clip{};
  if (AClipRect) clip = AsWinRect(*AClipRect);
  return f(ATheme, DC, APart, AState, &r, AClipRect ? &clip : nullptr);
}

HRESULT DrawThemeEdge(HTHEME ATheme, HDC DC, int APart, int AState, const TRect& R, UINT AEdge, UINT AFlags,
                      TRect* AContentRect) {
  auto f = Bound<decltype(&::DrawThemeEdge)>("DrawThemeEdge");
  if (!f) return E_NOTIMPL;
  RECT r = AsWinRect(R), content{};
  HRESULT hr = f(ATheme, DC, APart, AState, &r, AEdge, AFlags, AContentRect ? &content : nullptr);
  if (AContentRect && SUCCEEDED(hr)) *AContentRect = FromWinRect(content);
  return hr;
}

HRESULT DrawThemeText(HTHEME ATheme, HDC DC, int APart, int AState, const String& AText, DWORD AFlags,
                      DWORD AFlags2, const TRect& R) {
  auto f = Bound<decltype(&::DrawThemeText)>("DrawThemeText");
  if (!f) return E_NOTIMPL;
  RECT r = AsWinRect(R);
  HRESULT hr = E_FAIL;
  auto draw = [&](HDC dc, const std::u16string& text) {
    hr = f(ATheme, dc, APart, AState, vcl::W(text), int(text.size()), AFlags, AFlags2, &r);
  };
  if (AFlags & DT_CALCRECT) draw(DC, vcl::ToDrawnUtf16(AText));
  else vcl::DrawWholeChars(DC, AText, draw);
  return hr;
}

HRESULT DrawThemeParentBackground(HWND AWnd, HDC DC, const TRect* R) {
  auto f = Bound<decltype(&::DrawThemeParentBackground)>("DrawThemeParentBackground");
  if (!f) return E_NOTIMPL;
  HGDIOBJ font = GetCurrentObject(DC, OBJ_FONT);
  RECT r{};
  if (R) r = AsWinRect(*R);
  HRESULT hr = f(AWnd, DC, R ? &r : nullptr);
  SelectObject(DC, font);
  return hr;
}

HRESULT GetThemeBackgroundContentRect(HTHEME ATheme, HDC DC, int APart, int AState, const TRect& ABounds,
                                      TRect& AContent) {
  auto f = Bound<decltype(&::GetThemeBackgroundContentRect)>("GetThemeBackgroundContentRect");
  if (!f) return E_NOTIMPL;
  RECT bounds = AsWinRect(ABounds), content = bounds;
  HRESULT hr = f(ATheme, DC, APart, AState, &bounds, &content);
  if (SUCCEEDED(hr)) AContent = FromWinRect(content);
  return hr;
}

HRESULT GetThemeBackgroundRegion(HTHEME ATheme, HDC DC, int APart, int AState, const TRect& R, HRGN& ARegion) {
  auto f = Bound<decltype(&::GetThemeBackgroundRegion)>("GetThemeBackgroundRegion");
  ARegion = nullptr;
  if (!f) return E_NOTIMPL;
  RECT r = AsWinRect(R);
  return f(ATheme, DC, APart, AState, &r, &ARegion);
}

HRESULT GetThemePartSize(HTHEME ATheme, HDC DC, int APart, int AState, const TRect* R, THEMESIZE AKind,
                         TSize& ASize) {
  auto f = Bound<decltype(&::GetThemePartSize)>("GetThemePartSize");
  if (!f) return E_NOTIMPL;
  RECT r{};
  if (R) r = AsWinRect(*R);
  SIZE size{};
  HRESULT hr = f(ATheme, DC, APart, AState, R ? &r : nullptr, AKind, &size);
  if (SUCCEEDED(hr)) ASize = TSize(size.cx, size.cy);
  return hr;
}

HRESULT GetThemeColor(HTHEME ATheme, int APart, int AState, int AProp, COLORREF& AColor) {
  auto f = Bound<decltype(&::GetThemeColor)>("GetThemeColor");
  return f ? f(ATheme, APart, AState, AProp, &AColor) : E_NOTIMPL;
}

BOOL IsThemeBackgroundPartiallyTransparent(HTHEME ATheme, int APart, int AState) {
  auto f = Bound<decltype(&::IsThemeBackgroundPartiallyTransparent)>("IsThemeBackgroundPartiallyTransparent");
  return f ? f(ATheme, APart, AState) : FALSE;
}

HRESULT GetCurrentThemeName(String& AFileName, String& AColorName, String& ASizeName) {
  auto f = Bound<decltype(&::GetCurrentThemeName)>("GetCurrentThemeName");
  if (!f) return E_NOTIMPL;
  char16_t file[1024] = {}, color[1024] = {}, size[1024] = {};
  HRESULT hr = f(reinterpret_cast<LPWSTR>(file), 1024, reinterpret_cast<LPWSTR>(color), 1024,
                 reinterpret_cast<LPWSTR>(size), 1024);
  if (FAILED(hr)) return hr;
  AFileName = vcl::FromUtf16(file);
  AColorName = vcl::FromUtf16(color);
  ASizeName = vcl::FromUtf16(size);
  return hr;
}

}  // namespace dxUxTheme
