// Process-wide resources of the painters: the check-box size, the scroll-bar
// page patterns, the indicator images, the radio-button images, the system
// colour change listener and the registry of named style painters.
#include <algorithm>

#include "ImgList.h"
#include "SysUtils.h"
#include "UnitFinalization.h"
#include "cxLookAndFeelPainters.h"
#include "dxOffice11.h"

TOVANI_IMPLEMENT_CLASS(TcxRadioButtonImageList, TObject)
TOVANI_IMPLEMENT_CLASS(TcxSystemPaletteChangedNotifier, TObject)
TOVANI_IMPLEMENT_CLASS(TcxExtendedStylePainters, TObject)

// ---------------------------------------------------------------------------
// Check-box size and scroll-bar patterns

TSize cxCheckBoxSize() {
  // The lambda runs once, at the first call, and later calls return the same size. Code that
  // measures or draws with it, such as TcxRadioButtonImageList::Measure, therefore works with one
  // cell size for the life of the process.
  static const TSize size = [] {
    // The system's check-box bitmap holds 4 x 3 glyphs.
    // OBM_CHECKBOXES (declared only under OEMRESOURCE).
    constexpr WORD CheckBoxesBitmap = 32759;
    HBITMAP bmp = LoadBitmapW(nullptr, MAKEINTRESOURCEW(CheckBoxesBitmap));
    BITMAP info{};
    // 13 x 13 stands when the bitmap cannot be loaded or is too small to divide.
    TSize s(13, 13);
    // The lower limits keep the integer division from giving an empty cell: a bitmap 3 wide would
    // yield 3 / 4 = 0. A bitmap of 52 x 39 gives 13 x 13.
    if (bmp && GetObjectW(bmp, sizeof(info), &info) && info.bmWidth >= 4 && info.bmHeight >= 3)
      s = TSize(info.bmWidth / 4, info.bmHeight / 3);
    // LoadBitmapW hands the bitmap over to the caller, so it has to be deleted here.
    if (bmp) DeleteObject(bmp);
    return s;
  }();
  return size;
}

namespace {
// (Made at their first use; freed by the units' finalization.)
TBitmap* PatternBitmaps[2] = {};
// Returned by reference, so that the caller can fill the empty slot as well as read it.
TBitmap*& PatternBitmap(bool ADark) { return PatternBitmaps[ADark ? 1 : 0]; }
}  // namespace

// Makes the patterns that are missing and repaints those that exist in place. Because the bitmap
// objects stay the same, pointers given out earlier show the new colours.
void cxPrepareScrollBarPatterns() {
  for (bool darkOne : {false, true}) {
    TBitmap*& b = PatternBitmap(darkOne);
    if (!b) {
      b = new TBitmap(8, 8, pf32bit);
      // Registered only when the bitmap is made; a repaint must not register the same object for
      // freeing a second time.
      FreeAtUnitFinalization(b);
    }
    // Where x and y differ in parity: highlight (dark: dark shadow); elsewhere
    // the face (dark: black).
    const TColor differ = TColor(ColorToRGB(darkOne ? cl3DDkShadow : clBtnHighlight));
    // ColorToRGB fixes the system colours at their present values, so the patterns have to be
    // prepared again after a colour change.
    const TColor same = TColor(ColorToRGB(darkOne ? clBlack : clBtnFace));
    // A one-pixel checkerboard: (0, 0) and (1, 1) take the face colour, (1, 0) and (0, 1) the
    // highlight.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) b->Canvas()->SetPixels(x, y, x % 2 != y % 2 ? differ : same);
  }
}

TBitmap* cxScrollBarPatternBitmap(bool ADark) {
  // One missing pattern makes the function prepare both, so the other variant is ready as well.
  if (!PatternBitmap(ADark)) cxPrepareScrollBarPatterns();
  return PatternBitmap(ADark);
}

// Also makes the patterns if nobody has asked for them yet.
void cxRebuildScrollBarBitmaps() { cxPrepareScrollBarPatterns(); }

// ---------------------------------------------------------------------------
// Indicator images

namespace {
// The indicator glyphs, 9 x 9: '#' black, '.' white (transparent).
const char* const IndicatorGlyphs[6][9] = {
    // arrow: the current record
    {".........", "..#......", "..##.....", "..###....", "..####...", "..###....", "..##.....", "..#......",
     "........."},
    // edit: the record being edited (an I-beam)
    {".........", "..##.##..", "....#....", "....#....", "....#....", "....#....", "....#....", "..##.##..",
     "........."},
    // insert: a new record (an asterisk)
    {".........", "....#....", ".#..#..#.", "..#.#.#..", "...###...", "..#.#.#..", ".#..#..#.", "....#....",
     "........."},
    // multi-dot: a selected record
    {".........", ".........", ".........", "...###...", "...###...", "...###...", ".........", ".........",
     "........."},
    // multi-arrow: the current record among selected ones
    {".........", ".#.......", ".##......", ".###.....", ".####.##.", ".###..##.", ".##......", ".#.......",
     "........."},
    // filter: a funnel
    {".........", "#########", ".#######.", "..#####..", "...###...", "...###...", "...###...", "...##....",
     "........."}};
}  // namespace

// Built at the first call from the glyph table and shared from then on; callers receive the one
// list and must not free it.
TImageList* cxIndicatorImages() {
  static TImageList* images = [] {
    auto* list = new TImageList;
    list->SetSize(9, 9);
    // The place in the table becomes the image index: 0 is the arrow, 2 the asterisk, 5 the
    // funnel. Reordering the glyphs would change what the callers' indexes show.
    for (const auto& glyph : IndicatorGlyphs) {
      TBitmap b(9, 9, pf24bit);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) b.Canvas()->SetPixels(x, y, glyph[y][x] == '#' ? clBlack : clWhite);
      // White is the mask colour, so the cells painted white above let the background through.
      list->AddMasked(&b, clWhite);
    }
    return list;
  }();
  return images;
}

// ---------------------------------------------------------------------------
// Radio-button images

namespace {
// The painters' own primary colour-change notifier, made once.
void EnsurePaintersNotifier();
}  // namespace

namespace {
// (Made at its first use; freed by the units' finalization.)
TcxRadioButtonImageList* RadioImageList = nullptr;

// The mask and image of one radio glyph drawn at (X, Y): the mask keeps
// what lies outside the circle, the image (black outside) is added in.
void DrawMasked(HDC DC, Integer X, Integer Y, TBitmap* AImage, TBitmap* AMask) {
  const Integer w = AImage->Width(), h = AImage->Height();
  // The AND has to come first. Inside the circle the black mask clears the target to 0, and the OR
  // then puts in the exact image colour; outside, the white mask keeps the target and the OR adds
  // 0. In the other order the mask would wipe out the image just drawn.
  BitBlt(DC, X, Y, w, h, AMask->Canvas()->Handle(), 0, 0, SRCAND);
  BitBlt(DC, X, Y, w, h, AImage->Canvas()->Handle(), 0, 0, SRCPAINT);
}

// The top byte is ignored, so only the three colour bytes decide.
bool IsBlack(COLORREF c) { return (c & 0xFFFFFF) == 0; }
}  // namespace

TcxRadioButtonImageList::TcxRadioButtonImageList() {
  // The order matters: Measure sets the glyph's size and the box of the dot, BuildPattern turns
  // these into a region number for each pixel, and RenderImages colours the regions.
  Measure();
  BuildPattern();
  RenderImages();
}

TcxRadioButtonImageList::~TcxRadioButtonImageList() = default;

// Reads the glyph's geometry off the system's own drawing: first the extent of the circle from the
// mask, then the box of the dot from the checked glyph. Each part has a computed fallback, so the
// size and the dot are set in either case. FDot is kept in cell coordinates, with right and bottom
// one past the last pixel.
void TcxRadioButtonImageList::Measure() {
  const TSize cell = cxCheckBoxSize();
  TBitmap b(cell.cx, cell.cy, pf32bit);
  HDC dc = b.Canvas()->Handle();
  RECT r{0, 0, cell.cx, cell.cy};
  // Starting from black means that if DrawFrameControl draws nothing, the whole cell counts as the
  // glyph, the same result as the fallback below.
  FillRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONRADIOMASK | DFCS_FLAT);
  // The glyph's extent: the columns and rows holding a black pixel of the
  // mask, which is white around the circle.
  Integer x0 = -1, x1 = -1, y0 = -1, y1 = -1;
  // Rows are scanned top down, so the first hit gives y0 and the latest one y1; the columns need a
  // real minimum and maximum.
  for (Integer y = 0; y < cell.cy; ++y)
    for (Integer x = 0; x < cell.cx; ++x)
      if (IsBlack(COLORREF(b.Canvas()->Pixels(x, y)))) {
        if (x0 < 0 || x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y0 < 0) y0 = y;
        y1 = y;
      }
  // x0 is still -1 when no black pixel was found. A difference below 4 means an extent of fewer
  // than five pixels, too little for two rings and a dot.
  if (x0 < 0 || x1 - x0 < 4 || y1 - y0 < 4) {
    // No usable mask from the system: a circle filling the cell.
    x0 = y0 = 0;
    x1 = cell.cx - 1;
    y1 = cell.cy - 1;
  }
  FOriginX = x0;
  FOriginY = y0;
  // Both bounds are inclusive, hence the + 1: columns 0 to 11 make a width of 12.
  FWidth = x1 - x0 + 1;
  FHeight = y1 - y0 + 1;

  // The dot: the window-text pixels of the checked glyph around its middle.
  FillRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
  DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_FLAT | DFCS_CHECKED);
  // Compared without the top byte, as the pixels are in the lambda below.
  const COLORREF text = ColorToRGB(clWindowText) & 0xFFFFFF;
  // Pixels outside the cell count as not matching. That ends the walks below at the cell's border
  // even if every pixel has the text colour.
  auto is = [&](Integer x, Integer y) {
    return x >= 0 && y >= 0 && x < cell.cx && y < cell.cy && (COLORREF(b.Canvas()->Pixels(x, y)) & 0xFFFFFF) == text;
  };
  // The column and row just before the middle; both walks run along them. For a 12 x 12 glyph at
  // the origin cx and cy are 5, and the walks start at 4.
  const Integer cx = FOriginX + FWidth / 2 - 1, cy = FOriginY + FHeight / 2 - 1;
  Integer top = FOriginY + FHeight / 2 - 2;
  // The start pixel itself must have the text colour; otherwise what the walks find is thrown away
  // below.
  bool found = is(cx, top);
  while (is(cx, top - 1)) --top;
  // Ends one past the last matching row. With text pixels in rows 4 to 7, top stays 4 and bottom
  // becomes 8.
  Integer bottom = top + 1;
  while (is(cx, bottom)) ++bottom;
  Integer left = FOriginX + FWidth / 2 - 2;
  found = found && is(left, cy);
  while (is(left - 1, cy)) --left;
  Integer right = left + 1;
  while (is(right, cy)) ++right;
  // Taken when a start pixel did not match or a run is shorter than two pixels.
  if (!found || right - left < 2 || bottom - top < 2) {
    // A dot a third of the glyph, centred.
    const Integer d = std::max<Integer>(2, FWidth / 3);
    left = FOriginX + (FWidth - d) / 2;
    top = FOriginY + (FHeight - d) / 2;
    right = left + d;
    bottom = top + d;
  }
  FDot = TRect(left, top, right, bottom);
}

// Gives each pixel of the glyph a region number: 0 outside, 1 and 2 the outer ring (upper-left and
// lower-right), 3 and 4 the inner ring likewise, 5 the body, 6 the dot. The steps must keep their
// order: the body and the inner ring are bounded by the outer ring, and the inner ring and the dot
// overwrite body cells. ColorMap supplies one colour for each number.
void TcxRadioButtonImageList::BuildPattern() {
  const Integer W = FWidth, H = FHeight;
  FPattern.assign(size_t(W * H), 0);
  auto at = [&](Integer x, Integer y) -> Byte& { return FPattern[size_t(y * W + x)]; };
  // Lower-right: below the diagonal from the bottom-left to the top-right
  // corner; on it, right of the middle column.
  auto lowerRight = [&](Integer x, Integer y, bool onDiagonalByMiddle) {
    // The diagonal test is cross-multiplied to stay in integers. For 12 x 12, (0, 0) gives a =
    // 121, b = 0 and is upper-left; (11, 11) gives 0 and 121 and is lower-right. On the diagonal
    // at (10, 1) both are 11: an inner-ring cell there is lower-right, an outer-ring cell
    // upper-left.
    const Integer a = (H - 1) * (W - x - 1), b = y * (W - 1);
    return a < b || (onDiagonalByMiddle && a == b && x > W / 2 - 1);
  };
  TBitmap b(W, H, pf32bit);
  TCanvas* c = b.Canvas();
  HDC dc = c->Handle();
  const RECT all{0, 0, W, H};
  // The previous pen and brush are kept so that they can go back before the bitmap is destroyed.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  // 1. The outer ring.
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  // With corners this large the rectangle becomes a circle. The black pen draws the ring and the
  // white brush fills it, so black pixels are ring pixels only.
  RoundRect(dc, 0, 0, W, H, W - 1, H - 1);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x)
      if (IsBlack(COLORREF(c->Pixels(x, y)))) at(x, y) = lowerRight(x, y, false) ? 2 : 1;
  // 2. The body, from the middle outward on every inner row.
  for (Integer y = 1; y < H - 1; ++y) {
    // Each walk stops at the first numbered cell, the outer ring, so what lies beyond it stays 0
    // and transparent. For a width of 12 the walks start at columns 5 and 6.
    for (Integer x = W / 2 - 1; x >= 0 && at(x, y) == 0; --x) at(x, y) = 5;
    for (Integer x = W / 2; x < W && at(x, y) == 0; ++x) at(x, y) = 5;
  }
  // 3. The inner ring: the last cell before the outer ring, walking out from
  // the middle along every inner row and column; every cell walked over on
  // the first and last inner rows and columns.
  auto isRing = [&](Integer x, Integer y) { return at(x, y) == 1 || at(x, y) == 2; };
  auto mark = [&](Integer x, Integer y) {
    // Outer-ring cells keep their number. The result depends on the position alone, so a cell
    // reached by both a row walk and a column walk gets the same number twice.
    if (!isRing(x, y)) at(x, y) = lowerRight(x, y, true) ? 4 : 3;
  };
  auto walk = [&](Integer x, Integer y, Integer dx, Integer dy, bool markAll) {
    // The last cell walked over; -1 remains if the walk starts on the ring or outside the glyph,
    // and then nothing is marked.
    Integer lx = -1, ly = -1;
    while (x >= 0 && y >= 0 && x < W && y < H && !isRing(x, y)) {
      if (markAll) mark(x, y);
      lx = x;
      ly = y;
      x += dx;
      y += dy;
    }
    if (lx >= 0) mark(lx, ly);
  };
  // With the outer ring in column 0 of a middle row, the left walk passes columns 5 to 1 and marks
  // just column 1. On the first and last inner rows the whole stretch lies against the ring, so
  // all of it is marked.
  for (Integer y = 1; y < H - 1; ++y) {
    const bool edge = y == 1 || y == H - 2;
    walk(W / 2 - 1, y, -1, 0, edge);
    walk(W / 2, y, 1, 0, edge);
  }
  // The columns add the cells directly under and over the ring, which a row walk passes by as
  // body.
  for (Integer x = 1; x < W - 1; ++x) {
    const bool edge = x == 1 || x == W - 2;
    walk(x, H / 2 - 1, 0, -1, edge);
    walk(x, H / 2, 0, 1, edge);
  }
  // 4. The dot.
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  // The bitmap has just been cleared to white, so the ring of step 1 is not read again. With pen
  // and brush both black, the black pixels are now the dot.
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  // FDot counts from the cell's corner, the pattern from the glyph's: with the origin at (1, 1), a
  // dot from 5 to 9 becomes 4 to 8.
  const TRect dot = cxShiftedRect(FDot, -FOriginX, -FOriginY);
  RoundRect(dc, dot.Left, dot.Top, dot.Right, dot.Bottom, dot.Right - dot.Left, dot.Bottom - dot.Top);
  // The old objects are selected back while the bitmap's device context still exists.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x)
      if (IsBlack(COLORREF(c->Pixels(x, y)))) at(x, y) = 6;
}

namespace {
// The seven colours of the regions of one combination.
void ColorMap(TcxLookAndFeelKind AKind, TcxButtonState AState, bool AChecked, bool AFocused, bool AIsDesigning,
              TColor (&AMap)[7]) {
  const bool disabled = AState == cxbsDisabled, hotOrPressed = AState == cxbsHot || AState == cxbsPressed;
  TColor body;
  // Tested before the disabled case, so a disabled lfOffice11 button also takes its body from the
  // Office 11 painter and not from clBtnFace.
  if (AKind == lfOffice11) body = AState == cxbsNormal ? clWindow : cxOffice11Painter()->GetButtonFaceColor(AState);
  else if (disabled) body = clBtnFace;
  else if (AKind == lfUltraFlat)
    body = AState == cxbsHot ? cxLightHotColor() : AState == cxbsPressed ? cxLightPressedColor() : clWindow;
  else body = AState == cxbsPressed ? clBtnFace : clWindow;
  AMap[0] = clBlack;
  // An unchecked button gives region 6 this colour as well, which makes the dot disappear; one
  // pattern thus serves both checked states.
  AMap[5] = body;
  switch (AKind) {
    case lfFlat:
    case lfStandard:
      // A sunken look: shadow on the upper-left, highlight on the lower-right. The two kinds
      // differ only in the upper-left inner ring.
      AMap[1] = clBtnShadow;
      AMap[2] = clBtnHighlight;
      AMap[3] = AKind == lfFlat ? cl3DLight : cl3DDkShadow;
      AMap[4] = cl3DLight;
      break;
    case lfUltraFlat: {
      // Design time highlights enabled buttons only, while focus highlights a disabled one too.
      const bool highlighted = AFocused || hotOrPressed || (AIsDesigning && !disabled);
      AMap[1] = AMap[2] = highlighted ? clHighlight : clBtnShadow;
      // The inner ring takes the body colour, so only a single frame line shows.
      AMap[3] = AMap[4] = body;
      break;
    }
    case lfOffice11: {
      const bool highlighted = AFocused || hotOrPressed || AIsDesigning;
      // Disabled is tested first and wins over focus and design time.
      AMap[1] = AMap[2] = disabled      ? Office2003DisabledTextColor()
                          : highlighted ? Office2003FocusFrameColor()
                                        : clBtnText;
      AMap[3] = AMap[4] = body;
      break;
    }
  }
  if (!AChecked) AMap[6] = body;
  else if (disabled) AMap[6] = AKind == lfOffice11 ? Office2003DisabledTextColor() : clBtnShadow;
  else AMap[6] = clWindowText;
}
}  // namespace

// Renders the shared mask and one image for every combination of focus, design time, kind, checked
// and state, so that drawing is a lookup and two blits. Also run by Reset, which is why it starts
// by dropping the old images; image pointers taken before are then invalid.
void TcxRadioButtonImageList::RenderImages() {
  const Integer W = FWidth, H = FHeight;
  FImages.clear();
  FMask = std::make_unique<TBitmap>(W, H, pf32bit);
  FMask->Canvas()->Brush()->SetColor(clWhite);
  FMask->Canvas()->FillRect(TRect(0, 0, W, H));
  // One mask fits all images, since the shape is the same and only the colours change.
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x)
      if (FPattern[size_t(y * W + x)] != 0) FMask->Canvas()->SetPixels(x, y, clBlack);
  for (int focused = 0; focused < 2; ++focused)
    for (int designing = 0; designing < 2; ++designing)
      for (int kind = lfFlat; kind <= lfOffice11; ++kind)
        for (int checked = 0; checked < 2; ++checked)
          for (int state = cxbsNormal; state <= cxbsDisabled; ++state) {
            TColor map[7];
            ColorMap(TcxLookAndFeelKind(kind), TcxButtonState(state), checked, focused, designing, map);
            COLORREF rgb[7];
            // System colours are resolved now and baked into the pixels; that is why a colour
            // change calls for Reset.
            for (int i = 0; i < 7; ++i) rgb[i] = ColorToRGB(map[i]);
            // Must be exactly 0, because DrawMasked ORs the image onto the target and any bit here
            // would tint the surroundings.
            rgb[0] = 0;
            auto image = std::make_unique<TBitmap>(W, H, pf32bit);
            TRGBColors pixels(size_t(W * H));
            for (Integer i = 0; i < W * H; ++i) pixels[size_t(i)] = cxColorToRGBQuad(TColor(rgb[FPattern[size_t(i)]]));
            cxSetBitmapPixels(image.get(), pixels, true);
            // A packed index with four states, two checked values and four kinds. State value 2,
            // checked, kind value 2, not designing, focused gives 1 + 4 + 16 + 0 + 64 = 85.
            // ImageIndexOf uses the same formula, so the two must change together.
            const Integer combination = (state - 1) + 4 * checked + 8 * kind + 32 * designing + 64 * focused;
            FIndexes[combination] = Integer(FImages.size());
            FImages.push_back(std::move(image));
          }
}

// Only the colours are done anew; the measured size and the pattern stay, and so does the list
// object that callers hold.
void TcxRadioButtonImageList::Reset() { RenderImages(); }

Integer TcxRadioButtonImageList::ImageIndexOf(TcxLookAndFeelKind AKind, TcxButtonState AState, bool AChecked,
                                              bool AFocused, bool AIsDesigning) const {
  // No image is rendered for cxbsDefault; it shares that of cxbsNormal.
  const Integer state = AState == cxbsDefault ? cxbsNormal : AState;
  return FIndexes[(state - 1) + 4 * AChecked + 8 * AKind + 32 * AIsDesigning + 64 * AFocused];
}

void TcxRadioButtonImageList::Draw(TcxCanvas* ACanvas, Integer X, Integer Y, TcxLookAndFeelKind AKind,
                                   TcxButtonState AState, bool AChecked, bool AFocused, TColor ABrushColor,
                                   bool AIsDesigning) {
  TBitmap* image = FImages[size_t(ImageIndexOf(AKind, AState, AChecked, AFocused, AIsDesigning))].get();
  // Without a brush colour the glyph goes straight onto the canvas, and the pixels around the
  // circle keep what was there.
  if (ABrushColor == clDefault || ABrushColor == clNone) {
    DrawMasked(ACanvas->Handle(), X, Y, image, FMask.get());
    return;
  }
  // With a brush colour the glyph is put together off screen and copied in one step, so the canvas
  // does not show the cleared background in between. The copy covers the whole rectangle, corners
  // included.
  TBitmap b(FWidth, FHeight, pf32bit);
  b.Canvas()->Brush()->SetColor(ABrushColor);
  b.Canvas()->FillRect(TRect(0, 0, FWidth, FHeight));
  DrawMasked(b.Canvas()->Handle(), 0, 0, image, FMask.get());
  BitBlt(ACanvas->Handle(), X, Y, FWidth, FHeight, b.Canvas()->Handle(), 0, 0, SRCCOPY);
}

TcxRadioButtonImageList* cxGetRadioButtonImageList() {
  // The notifier has to exist once images do, since it is what resets them when the system colours
  // change.
  EnsurePaintersNotifier();
  if (!RadioImageList) {
    RadioImageList = new TcxRadioButtonImageList;
    FreeAtUnitFinalization(RadioImageList);
  }
  return RadioImageList;
}

bool cxRadioButtonImageListExists() { return RadioImageList != nullptr; }

// ---------------------------------------------------------------------------
// System colour changes

namespace {
struct TPaletteListener;
// Returned by reference, so that a notifier's constructor can store the listener it makes.
TPaletteListener*& ListenerInstance() {
  static TPaletteListener* listener = nullptr;
  return listener;
}

const wchar_t* ListenerClassName() { return reinterpret_cast<const wchar_t*>(u"TovaniPaletteListener"); }

struct TPaletteListener {
  HWND Window = nullptr;
  std::vector<TcxSystemPaletteChangedNotifier*> Primary, Others;

  TPaletteListener() {
    // Held for the listener's lifetime; the destructor gives the reference back.
    dxAddRefOffice2003Colors();
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    // A window class can be registered once per module, so it is registered only if it is not
    // known yet.
    if (!GetClassInfoW(inst, ListenerClassName(), &wc)) {
      wc.lpfnWndProc = WindowProc;
      wc.hInstance = inst;
      wc.lpszClassName = ListenerClassName();
      RegisterClassW(&wc);
    }
    // A hidden top-level window: WM_SYSCOLORCHANGE goes to top-level windows.
    Window = CreateWindowExW(WS_EX_TOOLWINDOW, ListenerClassName(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst,
                             nullptr);
  }
  ~TPaletteListener() {
    if (Window) DestroyWindow(Window);
    dxReleaseOffice2003Colors();
  }

  void PaletteChanged() {
    // Comes before the notifiers, because the radio images they render read the Office colours.
    dxRecalcOffice2003Colors();
    // Last registered first; a notifier may go away while others are told.
    for (auto* list : {&Primary, &Others}) {
      // The walk runs over a copy, so notifiers may register or unregister meanwhile. A pointer is
      // used only if it is still in the live list.
      const std::vector<TcxSystemPaletteChangedNotifier*> copy = *list;
      for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        if (std::find(list->begin(), list->end(), *it) != list->end()) (*it)->NotifyPaletteChanged();
    }
  }

  // Windows calls this on the thread that created the window, which is therefore the thread the
  // notifiers run on.
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The instance is still null while the listener's constructor creates the window, so messages
    // arriving then get the default handling.
    if (msg == WM_SYSCOLORCHANGE && ListenerInstance()) {
      // An exception ends the round: the notifiers not yet told miss this change.
      try {
        ListenerInstance()->PaletteChanged();
      } catch (...) {
        // Never through the window procedure.
      }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
};

// The painters' own primary notifier: the radio images take the new colours
// before any look-and-feel announces its change.
class TSystemPaletteChangedNotifier : public TcxSystemPaletteChangedNotifier {
 public:
  TSystemPaletteChangedNotifier() : TcxSystemPaletteChangedNotifier(true) {}
  void NotifyPaletteChanged() override {
    // Checked first, so that a colour change does not create the list merely to render it twice.
    if (cxRadioButtonImageListExists()) cxGetRadioButtonImageList()->Reset();
    TcxSystemPaletteChangedNotifier::NotifyPaletteChanged();
  }
};

void EnsurePaintersNotifier() {
  // The notifier's base constructor calls this function again while notifier is still null; the
  // flag is what stops the endless recursion.
  static bool creating = false;
  static TSystemPaletteChangedNotifier* notifier = nullptr;
  if (notifier || creating) return;
  creating = true;
  notifier = new TSystemPaletteChangedNotifier;  // lives to the end of the program
  creating = false;
}
}  // namespace

TcxSystemPaletteChangedNotifier::TcxSystemPaletteChangedNotifier(bool AIsPrimary) : FIsPrimary(AIsPrimary) {
  // Called first, so that the painters' notifier is in the primary list before this one. All
  // primary notifiers are told ahead of the others, whatever the order of registration.
  EnsurePaintersNotifier();
  TPaletteListener*& listener = ListenerInstance();
  if (!listener) listener = new TPaletteListener;
  (AIsPrimary ? listener->Primary : listener->Others).push_back(this);
}

TcxSystemPaletteChangedNotifier::~TcxSystemPaletteChangedNotifier() {
  TPaletteListener*& listener = ListenerInstance();
  if (!listener) return;
  // Erased from both lists, as erasing from the one that does not hold it changes nothing. A round
  // in progress then skips this notifier.
  std::erase(listener->Primary, this);
  std::erase(listener->Others, this);
  if (listener->Primary.empty() && listener->Others.empty()) {
    delete listener;
    listener = nullptr;
  }
}

void TcxSystemPaletteChangedNotifier::NotifyPaletteChanged() {
  if (OnPaletteChanged) OnPaletteChanged();
}

HWND cxSystemPaletteChangedListenerWindow() {
  // Makes the listener too if there is none yet, through the notifier's constructor.
  EnsurePaintersNotifier();
  return ListenerInstance() ? ListenerInstance()->Window : nullptr; }

// ---------------------------------------------------------------------------
// Named style painters

void TcxExtendedStylePainters::Register(const String& AName, TcxLookAndFeelPainterClass APainter) {
  // Names are compared without regard to case. Registering "Blue" and then "BLUE" leaves one
  // entry, still called "Blue", with the second painter.
  auto it = std::find_if(FPainters.begin(), FPainters.end(),
                         [&](const auto& e) { return AnsiCompareText(e.first, AName) == 0; });
  if (it != FPainters.end()) it->second = APainter;
  else FPainters.emplace_back(AName, APainter);
  NotifyListeners();
}

void TcxExtendedStylePainters::Unregister(const String& AName) {
  const auto before = FPainters.size();
  std::erase_if(FPainters, [&](const auto& e) { return AnsiCompareText(e.first, AName) == 0; });
  // An unknown name changes nothing, so the listeners are not troubled.
  if (FPainters.size() != before) NotifyListeners();
}

bool TcxExtendedStylePainters::FindPainter(const String& AName, TcxLookAndFeelPainterClass& APainter) const {
  for (const auto& e : FPainters)
    if (AnsiCompareText(e.first, AName) == 0) {
      APainter = e.second;
      return true;
    }
  // Cleared on failure, so the caller does not go on with a stale painter.
  APainter = nullptr;
  return false;
}

void TcxExtendedStylePainters::AttachListener(IcxStylePainterListener* AListener) {
  // Null and repeated listeners are ignored; each listener is told once per change.
  if (AListener && !HasListener(AListener)) FListeners.push_back(AListener);
}

void TcxExtendedStylePainters::DetachListener(IcxStylePainterListener* AListener) { std::erase(FListeners, AListener); }

bool TcxExtendedStylePainters::HasListener(IcxStylePainterListener* AListener) const {
  return std::find(FListeners.begin(), FListeners.end(), AListener) != FListeners.end();
}

void TcxExtendedStylePainters::NotifyListeners() {
  // PainterChanged may attach or detach listeners, so the walk uses a copy and checks each one
  // against the live list before calling it.
  const auto listeners = FListeners;
  for (IcxStylePainterListener* l : listeners)
    if (HasListener(l)) l->PainterChanged();
}

TcxExtendedStylePainters* cxStylePainterRegistry() {
  // Left allocated to the end of the program, so look-and-feels destroyed late can still detach
  // themselves.
  static TcxExtendedStylePainters* registry = new TcxExtendedStylePainters;
  return registry;
}
