// Painting of the small controls the grid library draws itself: edit-button
// faces, check boxes, clipped images and tree elements. Faces come from the
// desktop theme when themes are on, else from the classic frame-control and
// edge calls; each distinct face is rendered once into the cache.
#include <algorithm>
#include <cmath>
#include <vector>
#include "ImgList.h"
#include "ToolCtrlsEh.h"
#include "UnitFinalization.h"
#include "VclWindows.h"
#if __has_include("Themes.h")
#include "Themes.h"
// Without this macro the themed branches are compiled out and ThemesEnabledEh answers false, so
// the classic calls do all the painting.
#define TOVANI_HAVE_THEMES 1
#else
#include <commctrl.h>
#endif

// PaintButtonFaceEh works out where a face goes, and StretchFace fetches a bitmap of that size and
// state from the shared TButtonsBitmapCache and copies it to the DC; parts that depend on the
// caller's Color are painted on top. On a cache miss GetButtonBitmap renders the face through
// DrawButtonKindEh or DrawCheckBoxFaceEh, whose painters choose the themed or classic branch by
// ThemesEnabledEh. The image, dotted-line and tree-glyph routines draw straight to their target
// and bypass the cache. A static object measures the flat button width and the check box size at
// start-up into globals.
TOVANI_IMPLEMENT_CLASS(TButtonBitmapInfoBitmapEh, TObject)
TOVANI_IMPLEMENT_CLASS(TButtonsBitmapCache, TObject)

Integer FlatButtonWidthEh = 0;
Integer CheckBoxWidthEh = 13;
Integer CheckBoxHeightEh = 13;

namespace {

// The library's start-up values, set once before first use.
struct ToolCtrlsPaintInit {
  ToolCtrlsPaintInit() {
    FlatButtonWidthEh = CalcFlatButtonWidthEh();
    MeasureCheckBoxEh();
  }
};
const ToolCtrlsPaintInit Init;

// A negative d grows the rectangle: Shrunk({0, 0, 16, 20}, -2) gives {-2, -2, 18, 22}. A small
// rectangle can end up with a negative size, which StretchFace tests for.
TRect Shrunk(TRect r, Integer d) { return {r.Left + d, r.Top + d, r.Right - d, r.Bottom - d}; }

// Narrows the clip region of a DC to a rectangle (logical units) and puts
// the previous region back when it goes out of scope.
class ClipTo {
 public:
  ClipTo(HDC dc, const TRect& r) : FDC(dc) {
    // GetClipRgn copies into a region that must already exist, so an empty one is made first. It
    // answers 1 only if the DC has a clip region; FHad keeps that, because a DC without one must
    // get a null region back, not an empty one.
    FSaved = CreateRectRgn(0, 0, 0, 0);
    FHad = GetClipRgn(dc, FSaved) == 1;
    // Clip regions are in device units, so both corners are converted before the region is made.
    POINT pts[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
    LPtoDP(dc, pts, 2);
    HRGN rgn = CreateRectRgn(pts[0].x, pts[0].y, pts[1].x, pts[1].y);
    if (FHad) CombineRgn(rgn, rgn, FSaved, RGN_AND);
    SelectClipRgn(dc, rgn);
    DeleteObject(rgn);
  }
  ~ClipTo() {
    SelectClipRgn(FDC, FHad ? FSaved : nullptr);
    DeleteObject(FSaved);
  }
  ClipTo(const ClipTo&) = delete;
  ClipTo& operator=(const ClipTo&) = delete;

 private:
  HDC FDC;
  HRGN FSaved;
  bool FHad;
};

void FrameWithColor(HDC dc, const TRect& r, TColor color) {
  HBRUSH b = CreateSolidBrush(ColorToRGB(color));
  RECT rc = *r.AsRECT();
  FrameRect(dc, &rc, b);
  DeleteObject(b);
}

void FillWithColor(HDC dc, const TRect& r, TColor color) {
  HBRUSH b = CreateSolidBrush(ColorToRGB(color));
  RECT rc = *r.AsRECT();
  FillRect(dc, &rc, b);
  DeleteObject(b);
}

#ifdef TOVANI_HAVE_THEMES
void DrawThemed(HDC dc, TThemedElement element, int part, int state, const TRect& r) {
  ThemeServices()->DrawElement(dc, TThemeServices::GetElementDetails(element, part, state), r);
}
#endif

// The theme state in the order disabled, pressed, hot, normal.
int PickState(bool enabled, bool pressed, bool active, int disabled, int pressedState, int hot, int normal) {
  if (!enabled) return disabled;
  if (pressed) return pressedState;
  if (active) return hot;
  return normal;
}

UINT ClassicFlags(bool enabled, bool flat, bool pressed) {
  UINT f = 0;
  if (pressed) f |= DFCS_PUSHED;
  if (flat) f |= DFCS_FLAT;
  if (!enabled) f |= DFCS_INACTIVE;
  return f;
}

// The glyph of the ellipsis, plus and minus faces as filled rectangles,
// painted in one pass (enabled) or embossed in two (disabled).
void PaintGlyphRects(HDC dc, const std::vector<TRect>& rects, bool enabled) {
  auto pass = [&](int sysColor, Integer offset) {
    HGDIOBJ old = SelectObject(dc, GetSysColorBrush(sysColor));
    for (const TRect& r : rects)
      PatBlt(dc, r.Left + offset, r.Top + offset, r.Right - r.Left, r.Bottom - r.Top, PATCOPY);
    SelectObject(dc, old);
  };
  if (enabled) {
    pass(COLOR_BTNTEXT, 0);
  } else {
    // The order matters: the highlight goes down first, one pixel right and below, and the shadow
    // then covers all but its lower right rim.
    pass(COLOR_BTNHIGHLIGHT, 1);
    pass(COLOR_BTNSHADOW, 0);
  }
}

// The background of the ellipsis, plus and minus faces; answers the glyph area.
TRect DrawButtonBackground(HDC dc, const TRect& rect, bool enabled, bool flat, bool active, bool pressed,
                           bool refillGlyphArea) {
  if (ThemesEnabledEh()) {
#ifdef TOVANI_HAVE_THEMES
    if (flat)
      DrawThemed(dc, teToolBar, TP_BUTTON, PickState(enabled, pressed, active, TS_DISABLED, TS_PRESSED, TS_HOT, TS_NORMAL),
                 rect);
    else
      DrawThemed(dc, teButton, BP_PUSHBUTTON,
                 PickState(enabled, pressed, active, PBS_DISABLED, PBS_PRESSED, PBS_HOT, PBS_NORMAL), rect);
#endif
    return Shrunk(rect, flat ? 1 : 2);
  }
  RECT rc = *rect.AsRECT();
  if (flat) {
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    return Shrunk(rect, 1);
  }
  DrawEdge(dc, &rc, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
  TRect glyph = Shrunk(rect, 2);
  if (refillGlyphArea) {
    RECT g = *glyph.AsRECT();
    FillRect(dc, &g, GetSysColorBrush(COLOR_BTNFACE));
  }
  return glyph;
}

}  // namespace

bool ThemesEnabledEh() {
#ifdef TOVANI_HAVE_THEMES
  return ThemeServices()->ThemesEnabled();
#else
  return false;
#endif
}

namespace {
// The shared button faces, made at their first use and freed by the unit's
// finalization (their bitmaps are GDI objects).
TButtonsBitmapCache* ButtonBitmapCache = nullptr;
}   // namespace

TButtonsBitmapCache* ButtonBitmapCacheEh() {
  if (!ButtonBitmapCache) {
    ButtonBitmapCache = new TButtonsBitmapCache;
    FreeAtUnitFinalization(ButtonBitmapCache);
  }
  return ButtonBitmapCache;
}

void ResetButtonBitmapCacheEh() { ButtonBitmapCacheEh()->Clear(); }

// Answers the bitmap whose key equals Key, rendering it on the first request. The cache keeps
// ownership, so the pointer is good only until Clear or a theme switch empties FItems. Key holds
// no colours: after a change of system colours the old faces stay until ResetButtonBitmapCacheEh.
TBitmap* TButtonsBitmapCache::GetButtonBitmap(TButtonBitmapKeyEh Key) {
  // Faces rendered under the other look (themes switched on or off) are
  // dropped, so that the one theme switch changes every face at once.
  bool themed = ThemesEnabledEh();
  if (themed != FThemed) {
    FItems.clear();
    FThemed = themed;
  }
  // Negative sizes become zero before the lookup, so they share a key with the empty face, which
  // is cached but never drawn into.
  Key.Width = std::max(Key.Width, 0);
  Key.Height = std::max(Key.Height, 0);
  for (auto& item : FItems)
    if (item->Key == Key) return item->Bitmap.get();
  auto item = std::make_unique<TButtonBitmapInfoBitmapEh>();
  item->Key = Key;
  item->Bitmap = std::make_unique<TBitmap>();
  item->Bitmap->SetSize(Key.Width, Key.Height);
  if (Key.Width > 0 && Key.Height > 0) {
    HDC dc = item->Bitmap->Canvas()->Handle();
    TRect r{0, 0, Key.Width, Key.Height};
    if (Key.Kind == bfkCheckBox)
      DrawCheckBoxFaceEh(dc, r, TCheckBoxState(Key.State), Key.Enabled, Key.Flat, Key.Pressed, Key.Active);
    else if (Key.Kind <= bfkMinus)
      DrawButtonKindEh(dc, Key.Kind, r, Key.Enabled, Key.Flat, Key.Active, Key.Pressed, Key.Half);
  }
  FItems.push_back(std::move(item));
  return FItems.back()->Bitmap.get();
}

namespace {

void StretchFace(HDC dc, const TRect& r, const TButtonBitmapKeyEh& key) {
  TBitmap* bmp = ButtonBitmapCacheEh()->GetButtonBitmap(key);
  if (r.Width() <= 0 || r.Height() <= 0 || bmp->Width() <= 0 || bmp->Height() <= 0) return;
  StretchBlt(dc, r.Left, r.Top, r.Width(), r.Height(), bmp->Canvas()->Handle(), 0, 0, bmp->Width(), bmp->Height(),
             SRCCOPY);
}

}  // namespace

// A non-zero DownButton means pressed; for the up-down kind 1 presses the upper half and 2 the
// lower. Color is not part of the cache key: it serves only the frames and the divider, which go
// onto DC after the cached face.
void PaintButtonFaceEh(HDC DC, TRect Rect, TColor Color, TButtonFaceKindEh Kind, Integer DownButton, bool Flat,
                       bool Active, bool Enabled, TCheckBoxState State) {
  if (Kind == bfkCheckBox) {
    Integer w = Rect.Width(), h = Rect.Height();
    // Cuts Rect to a centred square, an odd remainder going to the far side: 20 by 15 moves Left
    // by 2 and Right by 3, leaving 15 by 15.
    if (w > h) {
      Rect.Left += (w - h) / 2;
      Rect.Right -= (w - h) / 2 + (w - h) % 2;
    } else if (h > w) {
      Rect.Top += (h - w) / 2;
      Rect.Bottom -= (h - w) / 2 + (h - w) % 2;
    }
    if (Flat) Rect = Shrunk(Rect, 1);
    TButtonBitmapKeyEh key{Rect.Width(), Rect.Height(), bfkCheckBox, Flat, DownButton != 0, Active, Enabled, 0,
                           uint8_t(State)};
    StretchFace(DC, Rect, key);
    if (Flat) {
      Rect = Shrunk(Rect, -1);
      if (Active) {
        RECT rc = *Rect.AsRECT();
        DrawEdge(DC, &rc, BDR_SUNKENINNER, BF_RECT);
      } else {
        FrameWithColor(DC, Rect, Color);
      }
    }
    return;
  }

  // An idle flat classic face is drawn one pixel smaller and ringed with Color, so it blends into
  // its surroundings. Active or themed faces fill the whole rectangle.
  bool blendFrame = Flat && !Active && !ThemesEnabledEh();
  TRect face = blendFrame ? Shrunk(Rect, 1) : Rect;
  if (Kind == bfkUpDown) {
    // Each half is h / 2 high, measured from its own end: a height of 21 gives rows 0 to 9 and 11
    // to 20, with row 10 left between them.
    Integer h = Rect.Height();
    TRect upper{Rect.Left, Rect.Top, Rect.Right, Rect.Top + h / 2};
    TRect lower{Rect.Left, Rect.Bottom - h / 2, Rect.Right, Rect.Bottom};
    if (blendFrame) {
      upper = Shrunk(upper, 1);
      lower = Shrunk(lower, 1);
    }
    StretchFace(DC, upper,
                {upper.Width(), upper.Height(), bfkUpDown, Flat, DownButton == 1, Active, Enabled, 0, 0});
    StretchFace(DC, lower,
                {lower.Width(), lower.Height(), bfkUpDown, Flat, DownButton == 2, Active, Enabled, 1, 0});
    if (h % 2 == 1 || blendFrame) {
      // The middle row between the halves (an odd height leaves exactly one
      // row that neither half covers).
      Integer row = Rect.Top + h / 2;
      TRect divider{face.Left, row, face.Right, row + 1};
      if (blendFrame) {
        // Each half was shrunk by one pixel, so the gap is wider: with a height of 21 it is rows 9
        // to 11.
        divider.Top -= 1;
        divider.Bottom += 1;
      }
      FillWithColor(DC, divider, Color);
    }
  } else {
    StretchFace(DC, face, {face.Width(), face.Height(), Kind, Flat, DownButton != 0, Active, Enabled, 0, 0});
  }
  if (blendFrame) FrameWithColor(DC, Shrunk(face, -1), Color);
}

// In the flat classic look an active face is painted one pixel larger than Rect, clipped to its
// inside and then given a thin raised or sunken edge. An idle one is painted two pixels larger and
// gets no edge: in a 16 by 20 bitmap it runs from -2 to 18 and from -2 to 22, so its own border
// lands outside.
void DrawButtonKindEh(HDC DC, TButtonFaceKindEh Kind, TRect Rect, bool Enabled, bool Flat, bool Active, bool Pressed,
                      uint8_t Half) {
  bool themes = ThemesEnabledEh();
  bool clipEdge = Flat && Active && !themes;
  std::unique_ptr<ClipTo> clip;
  if (clipEdge) clip = std::make_unique<ClipTo>(DC, Shrunk(Rect, 1));
  // A flat classic face is drawn larger so that its 3-D edge falls outside.
  Integer grow = Flat && !themes ? (Active ? 1 : 2) : 0;
  TRect r = Shrunk(Rect, -grow);
  switch (Kind) {
    case bfkDropDown: DrawDropDownFaceEh(DC, r, Enabled, Flat, Active, Pressed); break;
    // The ellipsis and plus/minus painters take Active before Flat, the other two Flat before
    // Active. All are bool, so a swapped pair would still compile.
    case bfkEllipsis: DrawEllipsisFaceEh(DC, r, Enabled, Active, Flat, Pressed); break;
    case bfkUpDown: DrawUpDownFaceEh(DC, r, Enabled, Flat, Active, Pressed, Half); break;
    case bfkPlus:
    case bfkMinus: DrawPlusMinusFaceEh(DC, r, Enabled, Active, Flat, Pressed, Kind == bfkPlus); break;
    default: break;
  }
  if (clipEdge) {
    // The clip shuts out the outermost pixels, so it must go before the edge is drawn there.
    clip.reset();
    RECT rc = *Rect.AsRECT();
    DrawEdge(DC, &rc, Pressed ? BDR_SUNKENINNER : BDR_RAISEDINNER, BF_RECT);
  }
}

void DrawDropDownFaceEh(HDC DC, const TRect& Rect, bool Enabled, bool Flat, bool Active, bool Pressed) {
  if (ThemesEnabledEh()) {
#ifdef TOVANI_HAVE_THEMES
    DrawThemed(DC, teComboBox, CP_DROPDOWNBUTTON,
               PickState(Enabled, Pressed, Active, CBXS_DISABLED, CBXS_PRESSED, CBXS_HOT, CBXS_NORMAL), Rect);
#endif
    return;
  }
  RECT rc = *Rect.AsRECT();
  DrawFrameControl(DC, &rc, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | ClassicFlags(Enabled, Flat, Pressed));
}

void DrawUpDownFaceEh(HDC DC, const TRect& Rect, bool Enabled, bool Flat, bool Active, bool Pressed, uint8_t Half) {
  if (ThemesEnabledEh()) {
#ifdef TOVANI_HAVE_THEMES
    if (Half == 0)
      DrawThemed(DC, teSpin, SPNP_UP, PickState(Enabled, Pressed, Active, UPS_DISABLED, UPS_PRESSED, UPS_HOT, UPS_NORMAL),
                 Rect);
    else
      DrawThemed(DC, teSpin, SPNP_DOWN,
                 PickState(Enabled, Pressed, Active, DNS_DISABLED, DNS_PRESSED, DNS_HOT, DNS_NORMAL), Rect);
#endif
    return;
  }
  RECT rc = *Rect.AsRECT();
  DrawFrameControl(DC, &rc, DFC_SCROLL,
                   (Half == 0 ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) | ClassicFlags(Enabled, Flat, Pressed));
}

// Dot size and gap depend on the width of the glyph area: at 14 wide both are 2, x is 6 from its
// left, and the dots start at 2, 6 and 10. A pressed face moves them one pixel right and down.
void DrawEllipsisFaceEh(HDC DC, const TRect& Rect, bool Enabled, bool Active, bool Flat, bool Pressed) {
  TRect g = DrawButtonBackground(DC, Rect, Enabled, Flat, Active, Pressed, false);
  Integer w = g.Width(), h = g.Height();
  Integer d = w > 7 ? 2 : 1;
  Integer gap = w < 12 ? 1 : 2;
  Integer p = Pressed ? 1 : 0;
  Integer x = g.Left + w / 2 + p - d / 2;
  Integer y = g.Top + h / 2 + p - d / 2;
  std::vector<TRect> dots;
  for (Integer dx : {x - gap - d, x, x + d + gap}) dots.push_back({dx, y, dx + d, y + d});
  PaintGlyphRects(DC, dots, Enabled);
}

// The bar is about 4/7 of the shorter side long and a third of that thick. A raised 14 by 14 glyph
// area gives len 8 and thick 2: the horizontal bar starts at (3, 6) and the upright at (6, 3), so
// they cross in the middle.
void DrawPlusMinusFaceEh(HDC DC, const TRect& Rect, bool Enabled, bool Active, bool Flat, bool Pressed, bool IsPlus) {
  TRect g = DrawButtonBackground(DC, Rect, Enabled, Flat, Active, Pressed, true);
  Integer w = g.Width(), h = g.Height();
  Integer m = std::min(w, h);
  Integer len = std::max(m * 4 / 7, 1);
  Integer thick = std::max(len / 3, 1);
  if (Flat) len -= 1;
  // A length of the same parity as the area can be centred exactly.
  if ((len & 1) != (m & 1)) len += 1;
  // The arms of a plus come out equal only if length and thickness are both odd or both even, and
  // this rule wins over the one before. With m 13, len 7 and thick 2, len drops to 6.
  if (IsPlus && (len & 1) != (thick & 1)) len += m < 12 ? 1 : -1;
  if (len < 1) len = 1;
  Integer p = Pressed ? 1 : 0;
  Integer x = g.Left + (w - len) / 2 + p;
  Integer y = g.Top + (h - thick) / 2 + p;
  std::vector<TRect> bars{{x, y, x + len, y + thick}};
  if (IsPlus) {
    Integer o = len / 2 - thick / 2;
    bars.push_back({x + o, y - o, x + o + thick, y - o + len});
  }
  PaintGlyphRects(DC, bars, Enabled);
}

void DrawCheckBoxFaceEh(HDC DC, TRect Rect, TCheckBoxState State, bool Enabled, bool Flat, bool Pressed, bool Active) {
  Integer side = std::min(Rect.Width(), Rect.Height());
  Integer left = Rect.Left + (Rect.Width() - side) / 2, top = Rect.Top + (Rect.Height() - side) / 2;
  TRect sq{left, top, left + side, top + side};
  UINT bits = DFCS_BUTTONCHECK;
  if (State == cbChecked) bits |= DFCS_CHECKED;
  if (State == cbGrayed) bits |= DFCS_CHECKED | DFCS_BUTTON3STATE;
  if (!Enabled) bits |= DFCS_INACTIVE;
  if (Pressed) bits |= DFCS_PUSHED;
  std::unique_ptr<ClipTo> clip;
  // The box is drawn one pixel larger than the square but clipped to its inside, which hides the
  // outer two pixels of the control's own border. The one-pixel frame below replaces it, and needs
  // the clip gone first.
  if (Flat) {
    clip = std::make_unique<ClipTo>(DC, Shrunk(sq, 1));
    sq = Shrunk(sq, -1);
  }
  if (ThemesEnabledEh()) {
#ifdef TOVANI_HAVE_THEMES
    int state = State == cbChecked   ? (Enabled ? CBS_CHECKEDNORMAL : CBS_CHECKEDDISABLED)
                : State == cbGrayed ? (Enabled ? CBS_MIXEDNORMAL : CBS_MIXEDDISABLED)
                                    : (Enabled ? CBS_UNCHECKEDNORMAL : CBS_UNCHECKEDDISABLED);
    DrawThemed(DC, teButton, BP_CHECKBOX, state, Rect);
#endif
  } else {
    RECT rc = *sq.AsRECT();
    DrawFrameControl(DC, &rc, DFC_BUTTON, bits);
  }
  if (Flat) {
    clip.reset();
    sq = Shrunk(sq, 1);
    RECT rc = *sq.AsRECT();
    FrameRect(DC, &rc, GetSysColorBrush(Active ? COLOR_BTNFACE : COLOR_BTNSHADOW));
  }
}

// Two thirds of the text height, made odd and capped at the system scroll bar width: a height of
// 18 gives 12, then 13; a height of 16 gives 10.67, then 11. The cap comes last, so it can still
// yield an even width.
Integer CalcFlatButtonWidthEh() {
  HDC dc = GetDC(nullptr);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  ReleaseDC(nullptr, dc);
  Integer v = Integer(std::nearbyint(tm.tmHeight / 3.0 * 2));
  if (v % 2 == 0) v += 1;
  return std::min(v, Integer(GetSystemMetrics(SM_CXVSCROLL)));
}

Integer DefaultEditButtonHeightEh(Integer ButtonWidth, bool Flat) {
  return Flat ? Integer(std::nearbyint(ButtonWidth * 3 / 2.0)) : ButtonWidth;
}

// Reads the system bitmap as four columns by three rows of boxes, so 52 by 39 pixels gives 13 by
// 13. If it can't be loaded or queried, the sizes set before stay.
void MeasureCheckBoxEh() {
  HBITMAP bmp = LoadBitmapW(nullptr, MAKEINTRESOURCEW(32759));
  if (!bmp) return;
  BITMAP info{};
  if (GetObjectW(bmp, sizeof(info), &info)) {
    CheckBoxWidthEh = info.bmWidth / 4;
    CheckBoxHeightEh = info.bmHeight / 3;
  }
  DeleteObject(bmp);
}

// The box is cut to Rect where Rect is smaller, and then starts at its left or top. Where there is
// room, Alignment and Layout place it: a box 13 wide centred in a Rect from 0 to 100 gets Left 50
// - 6 = 44 and Right 57.
TRect AlignCheckBoxRectEh(const TRect& Rect, TAlignment Alignment, TTextLayout Layout) {
  Integer w = std::min(CheckBoxWidthEh, Rect.Width());
  Integer h = std::min(CheckBoxHeightEh, Rect.Height());
  TRect r{Rect.Left, Rect.Top, Rect.Left + w, Rect.Top + h};
  if (Rect.Width() > CheckBoxWidthEh) {
    if (Alignment == taRightJustify) r.Left = Rect.Right - w;
    else if (Alignment == taCenter) r.Left = Rect.Left + Rect.Width() / 2 - w / 2;
    r.Right = r.Left + w;
  }
  if (Rect.Height() > CheckBoxHeightEh) {
    if (Layout == tlCenter) r.Top = Rect.Top + Rect.Height() / 2 - h / 2;
    else if (Layout == tlBottom) r.Top = Rect.Bottom - h;
    r.Bottom = r.Top + h;
  }
  return r;
}

namespace {
// clNone and clDefault must reach the image list as its own special values rather than as plain
// colours.
COLORREF ImageListColor(TColor c) {
  if (c == clNone) return CLR_NONE;
  if (c == clDefault) return CLR_DEFAULT;
  return ColorToRGB(c);
}
}  // namespace

void DrawClippedImageEh(HDC DC, const TRect& Rect, TCustomImageList* Images, Integer ImageIndex, bool Selected) {
  if (!Images || !Images->HandleAllocated()) return;
  Integer x = (Rect.Left + Rect.Right - Images->Width()) / 2;
  Integer y = (Rect.Top + Rect.Bottom - Images->Height()) / 2;
  TRect img{x, y, x + Images->Width(), y + Images->Height()};
  // The image is centred, so one larger than Rect sticks out on both sides, and only then is a
  // clip set up. An image 16 wide in a Rect from 0 to 10 starts at -3.
  bool inside = img.Left >= Rect.Left && img.Top >= Rect.Top && img.Right <= Rect.Right && img.Bottom <= Rect.Bottom;
  std::unique_ptr<ClipTo> clip;
  if (!inside) clip = std::make_unique<ClipTo>(DC, Rect);
  UINT style = Images->ImageType() == itMask ? ILD_MASK : ILD_NORMAL;
  if (Selected) style |= ILD_SELECTED;
  ImageList_DrawEx(Images->Handle(), ImageIndex, DC, x, y, 0, 0, ImageListColor(Images->BkColor()),
                   Selected ? ImageListColor(clHighlight) : ImageListColor(Images->BlendColor()), style);
}

// With a pen one pixel wide this paints every second pixel. Dots fall where X + Y is odd if Parity
// is true and even if not, so lines that meet keep to one checkerboard. A horizontal line from
// (10, 5) with Parity false has the odd sum 15, so it starts at 11 and is one pixel shorter.
void DrawDottedLineEh(TCanvas* Canvas, TPoint Start, Integer Length, bool Horizontal, bool Parity) {
  if (Parity != (((Start.X + Start.Y) & 1) != 0)) {
    if (Horizontal) Start.X += 1;
    else Start.Y += 1;
    Length -= 1;
  }
  Integer penWidth = std::max(Canvas->Pen()->Width(), 1);
  Integer count = Length / (2 * penWidth) + Length % 2;
  if (count <= 0 || Length < 0) return;
  std::vector<POINT> pts;
  std::vector<DWORD> counts(size_t(count), 2);
  pts.reserve(size_t(count) * 2);
  for (Integer i = 0; i < count; ++i) {
    Integer x = Start.X + (Horizontal ? i * 2 * penWidth : 0);
    Integer y = Start.Y + (Horizontal ? 0 : i * 2 * penWidth);
    pts.push_back({x, y});
    // GDI leaves out the end point of a line, so two neighbouring points paint a single dot.
    pts.push_back(Horizontal ? POINT{x + 1, y} : POINT{x, y + 1});
  }
  // A one-point polyline draws nothing but selects the canvas pen.
  Canvas->Polyline({Start});
  PolyPolyline(Canvas->Handle(), pts.data(), counts.data(), DWORD(count));
}

// Kinds 0 to 5 draw a box, with a minus up to 2 and a plus from 3; 0, 1, 3 and 4 get a line going
// up, 0, 2, 3 and 5 one going down. Without a box, 6 is a full-height line with a branch to the
// right, 7 and 8 are the upper and lower half with that branch, and 9 is the full-height line
// alone. The canvas pen is left changed, and for boxes the brush too.
void DrawTreeNodeGlyphEh(TCanvas* Canvas, const TRect& Rect, Integer Kind, bool DotParity, double ScaleX,
                         double ScaleY, bool RightToLeft) {
  Integer cx = (Rect.Left + Rect.Right) / 2, cy = (Rect.Top + Rect.Bottom) / 2;
  Integer x1 = Integer(std::lround(ScaleX)), x2 = Integer(std::lround(2 * ScaleX)), x4 = Integer(std::lround(4 * ScaleX));
  Integer y1 = Integer(std::lround(ScaleY)), y2 = Integer(std::lround(2 * ScaleY)), y4 = Integer(std::lround(4 * ScaleY));
  Canvas->Pen()->SetStyle(psSolid);
  Canvas->Pen()->SetColor(clBtnShadow);
  if (Kind >= 0 && Kind <= 5) {
    // Rectangle leaves out its right and bottom edge, hence the extra 1: at scale 1 the box covers
    // cx - 4 to cx + 4, nine pixels with cx in the middle.
    TRect box{cx - x4, cy - y4, cx + x4 + 1, cy + y4 + 1};
    if (RightToLeft) {
      box.Left -= 1;
      box.Right -= 1;
    }
    Canvas->Brush()->SetColor(clWindow);
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Rectangle(box);
    Canvas->Pen()->SetColor(clWindowText);
    Canvas->Polyline({TPoint{box.Left + x2, cy}, TPoint{box.Right - x2, cy}});
    if (Kind >= 3) Canvas->Polyline({TPoint{cx, box.Top + y2}, TPoint{cx, box.Bottom - y2}});
    Canvas->Pen()->SetColor(clBtnShadow);
    DrawDottedLineEh(Canvas, {box.Right + x1, cy}, Rect.Right - box.Right, true, false);
    if (Kind == 0 || Kind == 1 || Kind == 3 || Kind == 4)
      DrawDottedLineEh(Canvas, {cx, Rect.Top}, box.Top - Rect.Top, false, DotParity);
    if (Kind == 0 || Kind == 2 || Kind == 3 || Kind == 5)
      DrawDottedLineEh(Canvas, {cx, box.Bottom + y1}, Rect.Bottom - box.Bottom, false, DotParity);
    return;
  }
  switch (Kind) {
    case 6:
    case 9: DrawDottedLineEh(Canvas, {cx, Rect.Top}, Rect.Height(), false, DotParity); break;
    case 7: DrawDottedLineEh(Canvas, {cx, Rect.Top}, cy - Rect.Top, false, DotParity); break;
    case 8: DrawDottedLineEh(Canvas, {cx, cy}, Rect.Bottom - cy, false, DotParity); break;
    default: return;
  }
  if (Kind >= 6 && Kind <= 8) DrawDottedLineEh(Canvas, {cx, cy}, Rect.Right - cx, true, DotParity);
}
