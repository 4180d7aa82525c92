/*
 * Keeps one program-wide table of colours by role and draws gradients and the size grip.
 * ComputeColors fills the table from a fixed scheme row or from mixes of system colours, and the
 * colour accessors read it through Role, which computes it on first use. The brushes and expand
 * bitmaps are made from it under a separate reference count, so colours can be read without a
 * reference while those resources are null. The table does not follow desktop changes by itself:
 * it is computed afresh by the first reference or by dxRecalcOffice2003Colors.
 */
#include "dxOffice11.h"

#include <memory>

#include "SysUtils.h"
#include "UnitFinalization.h"
#include "cxGraphics.h"
#include "dxThemeManager.h"

namespace {
// The order is that of the columns in SchemeColors, so a role added or moved here needs the same
// change in all three rows. The rows hold 0 for rGroupingPanel and rHeaderMiddle, which
// ComputeColors fills in.
enum TRole {
  rFace, rLightFace, rHeaderStart, rHeaderEnd, rHeaderShadow, rHeaderLightEdge, rPanel, rPanelText, rBorder,
  rFocusFrame, rHot, rHotEnd, rPressed, rPressedEnd, rText, rDisabledText, rGroupRow, rSelection, rDarkBorder,
  rControl, rGripDark, rGripLight, rGroupingPanel, rHeaderMiddle, RoleCount
};

// Red is the low byte, as in a COLORREF: Rgb(158, 190, 245) is 0xF5BE9E.
constexpr TColor Rgb(int r, int g, int b) { return TColor(r | g << 8 | b << 16); }

// The scheme tables: blue, olive, silver. The grouping panel is a mix of two
// scheme colours (below).
const TColor SchemeColors[3][RoleCount] = {
    {Rgb(158, 190, 245), Rgb(195, 218, 249), Rgb(221, 236, 254), Rgb(129, 169, 226), Rgb(106, 140, 203),
     Rgb(241, 249, 255), Rgb(42, 102, 201), Rgb(255, 255, 255), Rgb(0, 45, 150), Rgb(0, 0, 128),
     Rgb(255, 244, 204), Rgb(255, 208, 145), Rgb(255, 211, 142), Rgb(254, 145, 78), Rgb(0, 0, 0),
     Rgb(141, 141, 141), Rgb(190, 218, 251), Rgb(251, 230, 148), Rgb(0, 45, 150), Rgb(196, 218, 250),
     Rgb(39, 65, 118), Rgb(255, 255, 255), 0, 0},
    {Rgb(217, 217, 167), Rgb(242, 240, 228), Rgb(244, 247, 222), Rgb(183, 198, 145), Rgb(96, 128, 88),
     Rgb(244, 247, 222), Rgb(116, 134, 94), Rgb(255, 255, 255), Rgb(117, 141, 94), Rgb(63, 93, 56),
     Rgb(255, 244, 204), Rgb(255, 208, 145), Rgb(255, 211, 142), Rgb(254, 145, 78), Rgb(0, 0, 0),
     Rgb(141, 141, 141), Rgb(175, 186, 145), Rgb(251, 230, 148), Rgb(96, 128, 88), Rgb(242, 241, 228),
     Rgb(81, 94, 51), Rgb(255, 255, 255), 0, 0},
    {Rgb(215, 215, 229), Rgb(243, 243, 247), Rgb(243, 244, 250), Rgb(153, 151, 181), Rgb(110, 109, 143),
     Rgb(255, 255, 255), Rgb(122, 121, 153), Rgb(255, 255, 255), Rgb(124, 124, 148), Rgb(75, 75, 111),
     Rgb(255, 244, 204), Rgb(255, 208, 145), Rgb(255, 211, 142), Rgb(254, 145, 78), Rgb(0, 0, 0),
     Rgb(141, 141, 141), Rgb(229, 229, 235), Rgb(251, 230, 148), Rgb(124, 124, 148), Rgb(243, 243, 247),
     Rgb(84, 84, 117), Rgb(255, 255, 255), 0, 0}};
const TColor GroupingPanelPairs[3][2] = {{Rgb(0, 53, 145), Rgb(123, 164, 224)},
                                         {Rgb(96, 119, 107), Rgb(181, 196, 143)},
                                         {Rgb(118, 116, 146), Rgb(147, 145, 176)}};

// Computed covers only Scheme and Colors, while RefCount covers only the brushes and bitmaps. The
// last release frees the latter and leaves the colours readable.
struct TOffice2003State {
  bool Computed = false;
  Integer Scheme = 0;
  TColor Colors[RoleCount] = {};
  Integer RefCount = 0;
  HBRUSH GripDarkBrush = nullptr, GripLightBrush = nullptr;
  std::unique_ptr<TBitmap> ExpandMinus, ExpandPlus;
};

// A local static is built at its first use, so the state exists even for callers that run during
// static initialization.
TOffice2003State& State() {
  static TOffice2003State state;
  return state;
}

TColor Sys(TColor c) { return TColor(ColorToRGB(c)); }

void ComputeColors() {
  TOffice2003State& s = State();
  s.Scheme = dxDetectOffice2003Scheme();
  TColor* c = s.Colors;
  if (s.Scheme) {
    // Scheme counts from 1 and the rows from 0, so olive (2) reads row 1.
    for (int i = 0; i < RoleCount; ++i) c[i] = SchemeColors[s.Scheme - 1][i];
    c[rGroupingPanel] = dxMixColors(GroupingPanelPairs[s.Scheme - 1][0], GroupingPanelPairs[s.Scheme - 1][1], 50);
  } else {
    c[rFace] = Sys(clBtnFace);
    // The percentage belongs to the first colour: 20 % button face and 80 % window.
    c[rLightFace] = dxMixColors(clBtnFace, clWindow, 20);
    c[rHeaderStart] = dxMixColors(clBtnFace, clWindow, 22);
    c[rHeaderEnd] = dxMixColors(clBtnFace, clWindow, 96);
    c[rHeaderShadow] = dxMixColors(clBtnShadow, clWindow, 70);
    c[rHeaderLightEdge] = clWhite;
    c[rPanel] = Sys(clBtnShadow);
    c[rPanelText] = Sys(clBtnHighlight);
    c[rBorder] = Sys(clBtnShadow);
    c[rFocusFrame] = Sys(clHighlight);
    // Without a scheme the start and end of the hot and pressed pairs are equal, so
    // dxPaintGradient fills such a pair with one solid brush.
    c[rHot] = c[rHotEnd] = cxNearestScreenColor(cxMixSystemColors(-2, 30, 72));
    c[rPressed] = c[rPressedEnd] = cxNearestScreenColor(cxMixSystemColors(14, 44, 40));
    c[rText] = Sys(clBtnText);
    c[rDisabledText] = Sys(clGrayText);
    c[rGroupRow] = Sys(clBtnFace);
    c[rSelection] = cxMixSystemColors(41, 11, 48);
    c[rDarkBorder] = Sys(clBtnShadow);
    c[rControl] = Sys(clBtnFace);
    c[rGripDark] = dxMixColors(clBtnShadow, clWindow, 76);
    c[rGripLight] = Sys(clWindow);
    c[rGroupingPanel] = dxMixColors(clBtnShadow, clBtnFace, 50);
  }
  // Has to follow both branches, since it reads the header start and end they set and replaces the
  // 0 copied from a scheme row.
  c[rHeaderMiddle] = dxMixColors(c[rHeaderStart], c[rHeaderEnd], 50);
  s.Computed = true;
}

// Only the first read computes. Later reads return the stored value even if the system colours
// have changed since.
TColor Role(TRole r) {
  if (!State().Computed) ComputeColors();
  return State().Colors[r];
}

// An expand button: a frame with a lighter top-left corner, a face running
// from white to a light blue-grey, and a black minus or plus.
std::unique_ptr<TBitmap> MakeExpandButton(bool AExpanded) {
  auto b = std::make_unique<TBitmap>(11, 11, pf24bit);
  TCanvas* c = b->Canvas();
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 11; ++x) {
      TColor color;
      if (x == 0 && y == 0) color = Rgb(158, 174, 191);
      else if (x == 0 || y == 0 || x == 10 || y == 10) color = Rgb(46, 70, 95);
      else {
        // t runs from 0 in the first inner row (y = 1) to 255 in the last (y = 9). In the middle
        // row, y = 5, it is 127, which gives the colour (228, 234, 240).
        const int t = (y - 1) * 255 / 8;
        color = Rgb(255 - t * 55 / 255, 255 - t * 43 / 255, 255 - t * 32 / 255);
      }
      c->SetPixels(x, y, color);
    }
  // The minus is drawn in both images, five pixels centred in the 11 x 11 square; the collapsed
  // one gets a vertical stroke through pixel (5, 5) to make the plus.
  for (int x = 3; x <= 7; ++x) c->SetPixels(x, 5, clBlack);
  if (!AExpanded)
    for (int y = 3; y <= 7; ++y) c->SetPixels(5, y, clBlack);
  return b;
}

void DestroyResources();

// Overwrites the brush handles without deleting the old ones, so it must run only when there are
// none: at the first reference or straight after DestroyResources.
void CreateResources() {
  TOffice2003State& s = State();
  // The brushes and bitmaps go at the latest with the units' finalization,
  // whoever still holds the colours then.
  static bool finalizationAdded = false;
  // Each recalculation while referenced comes through here again, and the flag keeps it from
  // registering another finalizer.
  if (!finalizationAdded) {
    finalizationAdded = true;
    AddUnitFinalization([] {
      finalizationAdded = false;
      // With the count at 0, a holder that releases after finalization returns early in
      // dxReleaseOffice2003Colors instead of taking the count below zero.
      State().RefCount = 0;
      DestroyResources();
    });
  }
  s.GripDarkBrush = CreateSolidBrush(COLORREF(Role(rGripDark)));
  s.GripLightBrush = CreateSolidBrush(COLORREF(Role(rGripLight)));
  s.ExpandMinus = MakeExpandButton(true);
  s.ExpandPlus = MakeExpandButton(false);
}

// Leaves every pointer null, so a second call, such as finalization after the last release, finds
// nothing to free.
void DestroyResources() {
  TOffice2003State& s = State();
  if (s.GripDarkBrush) DeleteObject(s.GripDarkBrush);
  if (s.GripLightBrush) DeleteObject(s.GripLightBrush);
  s.GripDarkBrush = s.GripLightBrush = nullptr;
  s.ExpandMinus.reset();
  s.ExpandPlus.reset();
}

using TGradientFill = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

// The lookup happens once and the library stays loaded, because the returned pointer is used for
// the rest of the run. A failed lookup is remembered as null too, and dxPaintGradient then paints
// bands.
TGradientFill GradientFillFunction() {
  static HMODULE lib = LoadLibraryW(L"msimg32.dll");
  static TGradientFill f = lib ? reinterpret_cast<TGradientFill>(GetProcAddress(lib, "GradientFill")) : nullptr;
  return f;
}

// Shift 0 gives red, 8 green and 16 blue. ColorToRGB comes first so that system colour constants
// can be passed as well as plain RGB values.
int Channel(TColor c, int shift) { return int((COLORREF(ColorToRGB(c)) >> shift) & 0xFF); }
}  // namespace

// Asks the desktop at each call and stores nothing; dxOffice2003Scheme returns the answer kept by
// ComputeColors.
Integer dxDetectOffice2003Scheme() {
  if (!dxVisualStylesEnabled(0)) return 0;
  String file, color, size;
  if (FAILED(dxUxTheme::GetCurrentThemeName(file, color, size))) return 0;
  // Only the file name counts, whatever the directory: a path ending in "\luna.msstyles" becomes
  // "LUNA.MSSTYLES".
  const size_t slash = file.find_last_of("\\/");
  const String name = AnsiUpperCase(slash == String::npos ? file : file.substr(slash + 1));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  const bool laterSystem = GetVersionExW(&info) && info.dwMajorVersion > 5;
  // Up to major version 5 the theme file must be Luna. On later systems any theme file passes, and
  // the colour name alone decides: "NormalColor" gives 1 there under any file name.
  if (name != "LUNA.MSSTYLES" && !laterSystem) return 0;
  const String colorName = AnsiUpperCase(color);
  if (colorName == "NORMALCOLOR") return 1;
  if (colorName == "HOMESTEAD") return 2;
  if (colorName == "METALLIC") return 3;
  return 0;
}

Integer dxOffice2003Scheme() {
  if (!State().Computed) ComputeColors();
  return State().Scheme;
}

// Combines the live visual-style switch with the stored scheme, so it turns false as soon as
// styles are off, even before the colours are recalculated.
bool dxIsOffice2003SchemeActive() { return dxVisualStylesEnabled(0) && dxOffice2003Scheme() != 0; }

void dxAddRefOffice2003Colors() {
  TOffice2003State& s = State();
  // The first reference computes again even if the colours were read earlier, to pick up desktop
  // changes made meanwhile. This comes before CreateResources, whose brushes take their colours
  // from the table.
  if (s.RefCount++ == 0) {
    ComputeColors();
    CreateResources();
  }
}

void dxReleaseOffice2003Colors() {
  TOffice2003State& s = State();
  // A release without a matching reference is ignored.
  if (s.RefCount == 0) return;
  if (--s.RefCount == 0) DestroyResources();
}

// While referenced, this deletes the old brushes and bitmaps, so pointers and handles fetched
// earlier are invalid afterwards and must be fetched again.
void dxRecalcOffice2003Colors() {
  ComputeColors();
  if (State().RefCount > 0) {
    DestroyResources();
    CreateResources();
  }
}

Integer dxOffice2003ColorsRefCount() { return State().RefCount; }

TColor Office2003FaceColor() { return Role(rFace); }
TColor Office2003LightFaceColor() { return Role(rLightFace); }
TColor Office2003HeaderStartColor() { return Role(rHeaderStart); }
TColor Office2003HeaderEndColor() { return Role(rHeaderEnd); }
TColor Office2003HeaderShadowColor() { return Role(rHeaderShadow); }
TColor Office2003HeaderLightEdgeColor() { return Role(rHeaderLightEdge); }
TColor Office2003PanelColor() { return Role(rPanel); }
TColor Office2003PanelTextColor() { return Role(rPanelText); }
TColor Office2003BorderColor() { return Role(rBorder); }
TColor Office2003FocusFrameColor() { return Role(rFocusFrame); }
TColor Office2003HotColor() { return Role(rHot); }
TColor Office2003HotEndColor() { return Role(rHotEnd); }
TColor Office2003PressedColor() { return Role(rPressed); }
TColor Office2003PressedEndColor() { return Role(rPressedEnd); }
TColor Office2003TextColor() { return Role(rText); }
TColor Office2003DisabledTextColor() { return Role(rDisabledText); }
TColor Office2003GroupRowColor() { return Role(rGroupRow); }
TColor Office2003SelectionColor() { return Role(rSelection); }
TColor Office2003DarkBorderColor() { return Role(rDarkBorder); }
TColor Office2003ControlColor() { return Role(rControl); }
TColor Office2003GripDarkColor() { return Role(rGripDark); }
TColor Office2003GripLightColor() { return Role(rGripLight); }
TColor Office2003GroupingPanelColor() { return Role(rGroupingPanel); }
TColor dxOffice2003HeaderMiddleColor() { return Role(rHeaderMiddle); }
TColor dxOffice2003PanelGradientColor1() { return Role(rHeaderStart); }
TColor dxOffice2003PanelGradientColor2() { return Role(rHeaderEnd); }

// The bitmap and the two brushes below stay owned by the shared state; callers must not delete
// them.
TBitmap* dxOffice2003ExpandButtonBitmap(bool AExpanded) {
  return AExpanded ? State().ExpandMinus.get() : State().ExpandPlus.get();
}
HBRUSH dxOffice2003GripDarkBrush() { return State().GripDarkBrush; }
HBRUSH dxOffice2003GripLightBrush() { return State().GripLightBrush; }

// With A = 200, B = 100 and 20 percent, a channel becomes 80 + 40 = 120. The clamp matters for
// percentages outside 0 to 100: A = 255, B = 0 and 150 percent would exceed 255.
TColor dxMixColors(TColor A, TColor B, Integer APercent) {
  auto mix = [&](int shift) {
    const int v = cxMulDiv(Channel(B, shift), 100 - APercent, 100) + cxMulDiv(Channel(A, shift), APercent, 100);
    return v > 255 ? 255 : v < 0 ? 0 : v;
  };
  return cxNearestScreenColor(TColor(mix(0) | mix(8) << 8 | mix(16) << 16));
}

void dxPaintGradientBands(HDC DC, const TRect& R, TColor AColor1, bool AHorizontal, TColor AColor2) {
  const Integer extent = AHorizontal ? R.Right - R.Left : R.Bottom - R.Top;
  if (extent <= 0 || R.Right <= R.Left || R.Bottom <= R.Top) return;
  const Integer n = extent < 256 ? extent : 256;
  for (Integer i = 0; i < n; ++i) {
    // Each band ends where the next begins, so there are no gaps. An extent of 1024 gives 256
    // bands, band i covering pixels 4i up to 4i + 4.
    const Integer from = cxMulDiv(i, extent, n), to = cxMulDiv(i + 1, extent, n);
    if (to <= from) continue;
    auto channel = [&](int shift) {
      const int a = Channel(AColor1, shift), b = Channel(AColor2, shift);
      // Dividing by n - 1 makes the last band exactly AColor2. A single band would divide by zero,
      // so it takes AColor1.
      return a + (n > 1 ? cxMulDiv(i, b - a, n - 1) : 0);
    };
    HBRUSH brush = CreateSolidBrush(RGB(channel(0), channel(8), channel(16)));
    RECT band = AHorizontal ? RECT{R.Left + from, R.Top, R.Left + to, R.Bottom}
                            : RECT{R.Left, R.Top + from, R.Right, R.Top + to};
    FillRect(DC, &band, brush);
    DeleteObject(brush);
    if (to >= extent) break;
  }
}

void dxPaintGradient(HDC DC, const TRect& R, TColor AColor1, bool AHorizontal, TColor AColor2) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  // Compared after resolving, so a system colour and an equal RGB value count as the same.
  if (ColorToRGB(AColor1) == ColorToRGB(AColor2)) {
    HBRUSH brush = CreateSolidBrush(ColorToRGB(AColor1));
    RECT r{R.Left, R.Top, R.Right, R.Bottom};
    FillRect(DC, &r, brush);
    DeleteObject(brush);
    return;
  }
  TGradientFill fill = GradientFillFunction();
  if (!fill) return dxPaintGradientBands(DC, R, AColor1, AHorizontal, AColor2);
  auto vertex = [](Integer x, Integer y, TColor c) {
    TRIVERTEX v{};
    v.x = x;
    v.y = y;
    // TRIVERTEX channels have 16 bits, with the 8-bit value in the high byte: 255 becomes 0xFF00.
    v.Red = COLOR16(Channel(c, 0) << 8);
    v.Green = COLOR16(Channel(c, 8) << 8);
    v.Blue = COLOR16(Channel(c, 16) << 8);
    v.Alpha = 0;
    return v;
  };
  // Two opposite corners are enough for a rectangle; the mode flag decides along which axis the
  // colour changes.
  TRIVERTEX vertices[2] = {vertex(R.Left, R.Top, AColor1), vertex(R.Right, R.Bottom, AColor2)};
  GRADIENT_RECT rect{0, 1};
  fill(DC, vertices, 2, &rect, 1, AHorizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
}

void dxPaintOffice2003SizeGrip(HDC DC, const TRect& R, TColor ADarkColor, TColor ALightColor) {
  HBRUSH dark = ADarkColor == clDefault ? dxOffice2003GripDarkBrush() : nullptr;
  HBRUSH light = ALightColor == clDefault ? dxOffice2003GripLightBrush() : nullptr;
  // Noted before temporary brushes are made, since afterwards both handles are set and the shared
  // ones, which must not be deleted here, could not be told apart. With clDefault but no reference
  // held, the shared brush is null and a temporary one is made from the role colour.
  const bool ownDark = !dark, ownLight = !light;
  if (ownDark) dark = CreateSolidBrush(ColorToRGB(ADarkColor == clDefault ? Office2003GripDarkColor() : ADarkColor));
  if (ownLight)
    light = CreateSolidBrush(ColorToRGB(ALightColor == clDefault ? Office2003GripLightColor() : ALightColor));
  // Rows 4 pixels apart from 3 pixels above the bottom: three, two and one
  // dots, 4 pixels apart, starting 12, 8 and 4 pixels from the right edge.
  for (int row = 0; row < 3; ++row) {
    // For Right = 100 and Bottom = 50 the dark dots of row 0 start at y = 43 and x = 88, 92, 96;
    // row 2 has one at y = 35, x = 96.
    const int top = R.Bottom - 3 - 4 * (row + 1);
    for (int dot = 0; dot < 3 - row; ++dot) {
      const int left = R.Right - 12 + 4 * (row + dot);
      RECT lightDot{left + 1, top + 1, left + 3, top + 3}, darkDot{left, top, left + 2, top + 2};
      // The 2 x 2 dots overlap in one pixel. Drawing the dark one last leaves the light one as an
      // edge at its lower right.
      FillRect(DC, &lightDot, light);
      FillRect(DC, &darkDot, dark);
    }
  }
  if (ownDark) DeleteObject(dark);
  if (ownLight) DeleteObject(light);
}
