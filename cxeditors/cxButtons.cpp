/*
 * Implements an owner-drawn push button that can carry a glyph, a drop-down menu and a latched
 * down state within a group. Window messages pass through WndProc and Dispatch, which update the
 * flags for press, hot and menu; a repaint then reaches DrawItem, where CalcButtonState turns
 * those flags into one state that picks colours and glyph cell. TcxButtonGlyph lays out and draws
 * image and caption, and keeps its per-state images in lists shared through one cache. The menu is
 * opened by a posted message, so DoDropDown runs after the input handler that asked for it has
 * returned.
 */
#include "cxButtons.h"

#include <algorithm>
#include <utility>

#include "UnitFinalization.h"
#include "ActnList.h"
#include "Forms.h"
#include "ImgList.h"
#include "Messages.h"
#include "TypInfo.h"
#include "Utf8.h"
#include "cxGeometry.h"
#include "cxGraphics.h"
#include "VclUtils.h"
#include "dxThemeManager.h"

TOVANI_IMPLEMENT_ENUM_INFO(TcxButtonKind, "cxbkStandard", "cxbkDropDown", "cxbkDropDownButton")
TOVANI_IMPLEMENT_ENUM_INFO(TcxButtonAssignedColor, "cxbcDefault", "cxbcDefaultText", "cxbcDisabled",
                           "cxbcDisabledText", "cxbcHot", "cxbcHotText", "cxbcNormal", "cxbcNormalText", "cxbcPressed",
                           "cxbcPressedText")
TOVANI_IMPLEMENT_CLASS(TcxButtonColors, TPersistent)
TOVANI_IMPLEMENT_CLASS(TcxButtonGlyph, TObject)
TOVANI_IMPLEMENT_CLASS(TcxGlyphList, TcxImageList)
TOVANI_IMPLEMENT_CLASS(TcxButtonActionLink, TButtonActionLink)
TOVANI_IMPLEMENT_CLASS(TcxCustomButton, TButton)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxButton, TcxCustomButton)

namespace {
// The arrow part of a split button.
constexpr Integer cxDropDownButtonWidth = 15;
constexpr Integer cxDropDownButtonOverlap = 2;

// Maps a state to its background slot. The matching text slot is the next enum value, which
// TextColorOfState relies on.
TcxButtonAssignedColor BackIndexOf(TcxButtonState AState) {
  switch (AState) {
    case cxbsDefault:
      return cxbcDefault;
    case cxbsHot:
      return cxbcHot;
    case cxbsPressed:
      return cxbcPressed;
    case cxbsDisabled:
      return cxbcDisabled;
    default:
      return cxbcNormal;
  }
}
}  // namespace

// ---------------------------------------------------------------------------
// Colours

TPersistent* TcxButtonColors::GetOwner() { return FButton; }

void TcxButtonColors::Repaint() {
  if (FButton) FButton->Invalidate();
}

void TcxButtonColors::SetColor(TcxButtonAssignedColor AIndex, TColor Value) {
  // clNone and clDefault both mean unassigned; the stored value and the set member are reset
  // together.
  if (Value == clNone || Value == clDefault) {
    FColors[AIndex] = clDefault;
    FAssigned.Exclude(AIndex);
    Repaint();
    return;
  }
  if (FColors[AIndex] == Value) return;
  FColors[AIndex] = Value;
  FAssigned.Include(AIndex);
  Repaint();
}

// Works at design time alone. Colours left out of Value are reset, and members of Value without a
// colour are dropped, so the set can shrink here but not grow: with Hot and Normal assigned,
// passing Hot and Pressed leaves just Hot.
void TcxButtonColors::SetAssignedColors(TcxButtonAssignedColors Value) {
  if (!FButton || !FButton->ComponentState().Contains(csDesigning)) return;
  for (Integer i = 0; i < 10; ++i) {
    auto c = TcxButtonAssignedColor(i);
    if (!Value.Contains(c))
      FColors[i] = clDefault;
    else if (FColors[i] == clDefault)
      Value.Exclude(c);
  }
  FAssigned = Value;
  Repaint();
}

void TcxButtonColors::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TcxButtonColors*>(Source)) {
    std::copy(std::begin(s->FColors), std::end(s->FColors), std::begin(FColors));
    FAssigned = s->FAssigned;
    Repaint();
    return;
  }
  TPersistent::Assign(Source);
}

// An unassigned state falls back to the normal colour, and an unassigned normal to the
// default-button colour. The result is clDefault if that slot is unassigned too.
TColor TcxButtonColors::ColorOfState(TcxButtonState AState) const {
  TcxButtonAssignedColor i = BackIndexOf(AState);
  if (FAssigned.Contains(i)) return FColors[i];
  return i == cxbcNormal ? FColors[cxbcDefault] : FColors[cxbcNormal];
}

// Text has no fallback to another state: an unassigned slot gives clDefault, and DrawItem then
// asks the painter for the colour.
TColor TcxButtonColors::TextColorOfState(TcxButtonState AState) const {
  auto i = TcxButtonAssignedColor(Integer(BackIndexOf(AState)) + 1);
  return FAssigned.Contains(i) ? FColors[i] : clDefault;
}

// ---------------------------------------------------------------------------
// Shared glyph lists

Integer TcxGlyphList::StoreImage(TBitmap* AImage, TBitmap* AMask) {
  // The first freed slot is reused, and the list grows when there is none. A new slot is added
  // with an empty mask as a placeholder; Replace then writes the real picture and mask in both
  // cases.
  auto it = std::find(FUsed.begin(), FUsed.end(), false);
  Integer index;
  if (it == FUsed.end()) {
    TBitmap emptyMask;
    emptyMask.SetMonochrome(true);
    emptyMask.SetWidth(Width());
    emptyMask.SetHeight(Height());
    index = Add(AImage, &emptyMask);
    FUsed.resize(size_t(index) + 1, false);
  } else {
    index = Integer(it - FUsed.begin());
  }
  FUsed[size_t(index)] = true;
  Replace(index, AImage, AMask);
  ++FUsedCount;
  return index;
}

// Indexes out of range, including the -1 of a state not yet built, and slots already free are
// ignored, so the used count cannot drop twice for one image. The picture stays in the list until
// its slot is reused.
void TcxGlyphList::ReleaseImage(Integer AIndex) {
  if (AIndex < 0 || AIndex >= Integer(FUsed.size()) || !FUsed[size_t(AIndex)]) return;
  FUsed[size_t(AIndex)] = false;
  --FUsedCount;
}

TcxGlyphList* TcxGlyphCache::AcquireList(Integer AWidth, Integer AHeight) {
  for (auto it = FLists.rbegin(); it != FLists.rend(); ++it)
    if ((*it)->Width() == AWidth && (*it)->Height() == AHeight) return it->get();
  FLists.push_back(std::make_unique<TcxGlyphList>(AWidth, AHeight));
  return FLists.back().get();
}

// Destroys the list once none of its images is in use. The caller's pointer is dangling after
// that, so it has to be dropped, as ReleaseStateImages does.
void TcxGlyphCache::ReleaseList(TcxGlyphList* AList) {
  if (!AList || AList->UsedCount() > 0) return;
  FLists.erase(std::remove_if(FLists.begin(), FLists.end(), [AList](auto& L) { return L.get() == AList; }),
               FLists.end());
}

namespace {
// Made with the first glyph and freed with the last, or else by the units'
// finalization (its lists are image lists).
TcxGlyphCache* GGlyphCache = nullptr;
Integer GGlyphCount = 0;
TcxGlyphCache* GlyphCache() {
  if (!GGlyphCache) {
    GGlyphCache = new TcxGlyphCache;
    FreeAtUnitFinalization(GGlyphCache);
  }
  return GGlyphCache;
}
}  // namespace

TcxGlyphCache* cxButtonGlyphCache() { return GGlyphCache; }

// ---------------------------------------------------------------------------
// Glyph

TcxButtonGlyph::TcxButtonGlyph() : FGlyph(std::make_unique<TBitmap>()) {
  ++GGlyphCount;
  GlyphCache();
  FGlyph->OnChange = [this](TObject*) { Changed(); };
}

TcxButtonGlyph::~TcxButtonGlyph() {
  ReleaseStateImages();
  if (--GGlyphCount == 0 && GGlyphCache && GGlyphCache->ListCount() == 0) delete std::exchange(GGlyphCache, nullptr);
}

// With the indexes back at -1, the next paint builds the images afresh. The list pointer is
// cleared because ReleaseList may have destroyed the list, and the next bitmap may need another
// size.
void TcxButtonGlyph::ReleaseStateImages() {
  if (!FGlyphList) return;
  for (Integer& index : FStateImages) {
    FGlyphList->ReleaseImage(index);
    index = -1;
  }
  if (GGlyphCache) GGlyphCache->ReleaseList(FGlyphList);
  FGlyphList = nullptr;
}

void TcxButtonGlyph::Changed() {
  ReleaseStateImages();
  cxCallNotifyEvent(this, OnChange);
}

// Returns the list index of the state's picture, built on first use and cached per cell, so states
// that share a cell share one image. Gives -1 when there is no bitmap.
Integer TcxButtonGlyph::BuildStateImage(TcxButtonState AState) {
  Integer cell = CellOfState(AState);
  if (FStateImages[cell] >= 0) return FStateImages[cell];
  if (FGlyph->Empty()) return -1;
  TSize size = GlyphSize();
  TBitmap image;
  image.SetWidth(size.cx);
  image.SetHeight(size.cy);
  TColor key = FGlyph->TransparentColor();
  COLORREF keyRGB = ColorToRGB(key);
  if (cell == 1 && FNumGlyphs == 1) {
    // A single-cell glyph is disabled by its shape embossed.
    image.Canvas()->Brush()->SetColor(key);
    image.Canvas()->FillRect(TRect(0, 0, size.cx, size.cy));
    HDC src = FGlyph->Canvas()->Handle(), dst = image.Canvas()->Handle();
    for (Integer pass = 0; pass < 2; ++pass)
      for (Integer y = 0; y < size.cy; ++y)
        for (Integer x = 0; x < size.cx; ++x) {
          if (GetPixel(src, x, y) == keyRGB) continue;
          // The first pass draws the shape one pixel right and down in the highlight colour, the
          // second draws it in place in the shadow colour. In reverse order the highlight would
          // cover the shadow. A source pixel at (3, 5) lights (4, 6) and shades (3, 5); shifted
          // pixels beyond the edge are skipped.
          Integer dx = pass == 0 ? x + 1 : x, dy = pass == 0 ? y + 1 : y;
          if (dx < size.cx && dy < size.cy)
            SetPixel(dst, dx, dy, ColorToRGB(pass == 0 ? clBtnHighlight : clBtnShadow));
        }
  } else {
    // Cells lie side by side: with 16-pixel cells, cell 1 is copied from x 16 to 32. A cell that
    // the strip lacks falls back to the first.
    Integer index = cell < FNumGlyphs ? cell : 0;
    image.Canvas()->CopyRect(TRect(0, 0, size.cx, size.cy), FGlyph->Canvas(),
                             TRect(index * size.cx, 0, index * size.cx + size.cx, size.cy));
  }
  // The mask: white where the transparent colour is.
  TBitmap mask;
  mask.SetMonochrome(true);
  mask.SetWidth(size.cx);
  mask.SetHeight(size.cy);
  mask.Canvas()->Brush()->SetColor(clBlack);
  mask.Canvas()->FillRect(TRect(0, 0, size.cx, size.cy));
  HDC img = image.Canvas()->Handle(), msk = mask.Canvas()->Handle();
  for (Integer y = 0; y < size.cy; ++y)
    for (Integer x = 0; x < size.cx; ++x)
      if (GetPixel(img, x, y) == keyRGB) {
        // A masked draw ANDs the mask with the target and then combines the picture into it. White
        // in the mask keeps the target, and black in the picture adds nothing to it.
        SetPixel(msk, x, y, RGB(255, 255, 255));
        SetPixel(img, x, y, RGB(0, 0, 0));
      }
  if (!FGlyphList) FGlyphList = GlyphCache()->AcquireList(size.cx, size.cy);
  FStateImages[cell] = FGlyphList->StoreImage(&image, &mask);
  return FStateImages[cell];
}

void TcxButtonGlyph::SetGlyph(TBitmap* Value) {
  if (Value)
    FGlyph->Assign(Value);
  else
    FGlyph->Assign(nullptr);
  Integer w = FGlyph->Width(), h = FGlyph->Height();
  Integer n = 1;
  // A strip whose width is a whole multiple of its height counts as square cells, up to four:
  // 64x16 gives 4. 80x16 would give 5 and 40x16 does not divide evenly, so both count as one cell.
  if (h > 0 && w % h == 0 && w / h < 5 && w / h > 0) n = w / h;
  FNumGlyphs = n;
  Changed();
}

void TcxButtonGlyph::SetNumGlyphs(Integer Value) {
  Value = std::clamp<Integer>(Value, 1, 4);
  if (FNumGlyphs == Value) return;
  FNumGlyphs = Value;
  Changed();
}

void TcxButtonGlyph::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  FImages = Value;
  if (FGlyph->Empty() && FImageIndex != -1) Changed();
}

void TcxButtonGlyph::SetImageIndex(Integer Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  if (FGlyph->Empty() && FImages) Changed();
}

bool TcxButtonGlyph::HasImage() const {
  return !FGlyph->Empty() || (FImages && FImageIndex >= 0 && FImageIndex < FImages->Count());
}

TSize TcxButtonGlyph::GlyphSize() const {
  if (!FGlyph->Empty()) return TSize(FGlyph->Width() / FNumGlyphs, FGlyph->Height());
  if (HasImage()) return TSize(FImages->Width(), FImages->Height());
  return TSize(0, 0);
}

// Cells are ordered normal, disabled, pressed. Pressed needs at least three cells and otherwise
// shares the first; a fourth cell is never picked. Disabled gives 1 even for a single-cell glyph,
// which BuildStateImage takes as the sign to emboss.
Integer TcxButtonGlyph::CellOfState(TcxButtonState AState) const {
  switch (AState) {
    case cxbsDisabled:
      return 1;
    case cxbsPressed:
      return FNumGlyphs < 3 ? 0 : 2;
    default:
      return 0;
  }
}

// Works relative to AClient and adds the client origin and AOffset at the end. The caption is
// measured, glyph and text are centred across the layout direction, and then both are placed along
// it by margin and spacing, where -1 means computed.
void TcxButtonGlyph::ArrangeContent(TCanvas* ACanvas, const TRect& AClient, const TPoint& AOffset,
                                    const String& ACaption, TButtonLayout ALayout, Integer AMargin, Integer ASpacing,
                                    UINT ABiDiFlags, bool AWordWrap, TPoint& AGlyphPos, TRect& ATextRect) {
  if (ABiDiFlags & DT_RIGHT) {
    if (ALayout == blGlyphLeft)
      ALayout = blGlyphRight;
    else if (ALayout == blGlyphRight)
      ALayout = blGlyphLeft;
  }
  Integer cw = AClient.Right - AClient.Left, ch = AClient.Bottom - AClient.Top;
  bool image = HasImage();
  TSize text(0, 0);
  if (!ACaption.empty()) {
    // No image: a little room on the left and right of the caption.
    TRect margins = image ? TRect() : TRect(1, 0, 2, 0);
    RECT r{0, 0, cw - margins.Left - margins.Right, 0};
    // DT_CALCRECT measures without drawing. Wrapping applies to a caption without an image, and
    // Paint uses the same condition, so measured and drawn lines agree.
    UINT flags = DT_CALCRECT | ABiDiFlags | (AWordWrap && !image ? DT_WORDBREAK : 0);
    std::u16string w = vcl::ToDrawnUtf16(ACaption);
    DrawTextW(ACanvas->Handle(), reinterpret_cast<LPCWSTR>(w.c_str()), Integer(w.size()), &r, flags);
    text = TSize(r.right - r.left + margins.Left + margins.Right, r.bottom - r.top);
  }
  TSize glyph = GlyphSize();
  TPoint gp, tp;
  bool horizontal = ALayout == blGlyphLeft || ALayout == blGlyphRight;
  if (horizontal) {
    gp.Y = (ch - glyph.cy) / 2;
    tp.Y = (ch - text.cy - 1) / 2;
  } else {
    gp.X = (cw - glyph.cx) / 2;
    tp.X = (cw - text.cx) / 2;
  }
  // With glyph or text missing there is no gap to keep. A spacing of -1 becomes 0 as well, so
  // under an automatic margin the remaining part is centred rather than placed at a third.
  if (text.cx == 0 || glyph.cx == 0) ASpacing = 0;
  Integer extent = horizontal ? cw : ch;
  Integer glyphExtent = horizontal ? glyph.cx : glyph.cy, textExtent = horizontal ? text.cx : text.cy;
  // Take an extent of 100, a glyph of 16 and a text of 40. With both automatic, the spare 44 is
  // split in three: margin and spacing are 14 and the text starts at 44. With spacing 4, the
  // margin is (100 - 60) / 2 = 20 and the text starts at 40.
  if (AMargin == -1) {
    if (ASpacing == -1) {
      AMargin = (extent - (glyphExtent + textExtent)) / 3;
      ASpacing = AMargin;
    } else {
      AMargin = (extent - (glyphExtent + ASpacing + textExtent)) / 2;
    }
  } else if (ASpacing == -1) {
    // A fixed margin with automatic spacing centres the text in the room beyond the glyph. In the
    // same example, margin 10 leaves 74, so the spacing is (74 - 40) / 2 = 17.
    Integer remaining = extent - (AMargin + glyphExtent);
    ASpacing = (remaining - textExtent) / 2;
  }
  switch (ALayout) {
    case blGlyphLeft:
      gp.X = AMargin;
      tp.X = AMargin + glyph.cx + ASpacing;
      break;
    case blGlyphRight:
      gp.X = cw - AMargin - glyph.cx;
      tp.X = gp.X - ASpacing - text.cx;
      break;
    case blGlyphTop:
      gp.Y = AMargin;
      tp.Y = AMargin + glyph.cy + ASpacing;
      break;
    case blGlyphBottom:
      gp.Y = ch - AMargin - glyph.cy;
      tp.Y = gp.Y - ASpacing - text.cy;
      break;
  }
  AGlyphPos = TPoint(gp.X + AClient.Left + AOffset.X, gp.Y + AClient.Top + AOffset.Y);
  ATextRect = TRect(tp.X, tp.Y, tp.X + text.cx, tp.Y + text.cy);
  OffsetRect(ATextRect, AClient.Left + AOffset.X, AClient.Top + AOffset.Y);
}

void TcxButtonGlyph::PaintImage(TCanvas* ACanvas, const TPoint& APos, TcxButtonState AState) {
  if (!HasImage()) return;
  // A glyph bitmap takes precedence over the action's image list.
  if (FGlyph->Empty()) {
    FImages->Draw(ACanvas, APos.X, APos.Y, FImageIndex, AState != cxbsDisabled);
    return;
  }
  Integer index = BuildStateImage(AState);
  if (index >= 0) ImageList_Draw(FGlyphList->Handle(), index, ACanvas->Handle(), APos.X, APos.Y, ILD_TRANSPARENT);
}

void TcxButtonGlyph::Paint(TCanvas* ACanvas, const TRect& AClient, const TPoint& AOffset, const String& ACaption,
                           TButtonLayout ALayout, Integer AMargin, Integer ASpacing, TcxButtonState AState,
                           UINT ABiDiFlags, bool AWordWrap) {
  TPoint glyphPos;
  TRect textRect;
  ArrangeContent(ACanvas, AClient, AOffset, ACaption, ALayout, AMargin, ASpacing, ABiDiFlags, AWordWrap, glyphPos,
                 textRect);
  PaintImage(ACanvas, glyphPos, AState);
  if (ACaption.empty()) return;
  // A solid brush would fill the text's background over the painted face. The old style is
  // restored on the normal and the failing path.
  TBrushStyle oldStyle = ACanvas->Brush()->Style();
  ACanvas->Brush()->SetStyle(bsClear);
  UINT flags = ABiDiFlags | DT_CENTER | DT_VCENTER | (AWordWrap && !HasImage() ? DT_WORDBREAK : 0);
  try {
    if (AState == cxbsDisabled) {
      // Disabled text is embossed: a highlight copy goes one pixel right and down, then the
      // caption is drawn over it in the font's own colour, which is therefore restored in between.
      TColor color = ACanvas->Font()->Color();
      RECT shifted = *textRect.AsRECT();
      OffsetRect(&shifted, 1, 1);
      ACanvas->Font()->SetColor(clBtnHighlight);
      ::SetTextColor(ACanvas->Handle(), ColorToRGB(clBtnHighlight));
      vcl::DrawTextWhole(ACanvas->Handle(), ACaption, &shifted, flags);
      ACanvas->Font()->SetColor(color);
    }
    RECT r = *textRect.AsRECT();
    ::SetTextColor(ACanvas->Handle(), ColorToRGB(ACanvas->Font()->Color()));
    vcl::DrawTextWhole(ACanvas->Handle(), ACaption, &r, flags);
  } catch (...) {
    ACanvas->Brush()->SetStyle(oldStyle);
    throw;
  }
  ACanvas->Brush()->SetStyle(oldStyle);
}

// ---------------------------------------------------------------------------
// The button

TcxCustomButton::TcxCustomButton(TComponent* AOwner)
    : TButton(AOwner),
      FGlyph(std::make_unique<TcxButtonGlyph>()),
      FColors(std::make_unique<TcxButtonColors>(this)),
      FLookAndFeel(std::make_unique<TcxLookAndFeel>(this)) {
  FGlyph->OnChange = [this](TObject*) { Invalidate(); };
  FLookAndFeel->OnChanged = [this](TcxLookAndFeel*, TcxLookAndFeelValues) {
    if (FUseSystemPaint)
      RecreateWnd();
    else
      Invalidate();
  };
  SetDoubleBuffered(true);
  SetControlStyle(ControlStyle() + csOpaque + csReflector);
}

TcxCustomButton::~TcxCustomButton() {
  // The action link, freed after this part, must see the button going.
  Destroying();
  cxEndMouseLeaveTracking(this);
}

void TcxCustomButton::SetKind(TcxButtonKind Value) {
  if (FKind == Value) return;
  FKind = Value;
  RecreateWnd();
}

void TcxCustomButton::SetLayout(TButtonLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  Invalidate();
}

void TcxCustomButton::SetMargin(Integer Value) {
  if (Value < -1 || FMargin == Value) return;
  FMargin = Value;
  Invalidate();
}

void TcxCustomButton::SetSpacing(Integer Value) {
  if (FSpacing == Value) return;
  FSpacing = Value;
  Invalidate();
}

void TcxCustomButton::SetCanBeFocused(bool Value) {
  if (FCanBeFocused == Value) return;
  FCanBeFocused = Value;
  NotifyGroup();
}

void TcxCustomButton::SetAllowAllUp(bool Value) {
  if (FAllowAllUp == Value) return;
  FAllowAllUp = Value;
  NotifyGroup();
}

void TcxCustomButton::SetGroupIndex(Integer Value) {
  if (FGroupIndex == Value) return;
  // The index is stored first: SetDown refuses to raise a down button in a group without
  // AllowAllUp, and group 0 lifts that.
  FGroupIndex = Value;
  if (Value != 0)
    NotifyGroup();
  else
    SetDown(false);
}

// Outside a group a button cannot stay down. In a group without AllowAllUp, a down button ignores
// SetDown(false) and comes up when a sibling goes down. FDown is set before NotifyGroup because
// the siblings read it from the sender.
void TcxCustomButton::SetDown(bool Value) {
  if (FGroupIndex == 0) Value = false;
  if (Value == FDown) return;
  if (FDown && !FAllowAllUp && FGroupIndex != 0) return;
  FDown = Value;
  FPressed = Value;
  if (Value) NotifyGroup();
  Invalidate();
}

// Calls the siblings' WindowProc directly, so they have reacted before this returns. LParam
// carries the sender, which receivers cast to TcxCustomButton.
void TcxCustomButton::NotifyGroup() {
  if (FGroupIndex == 0 || !Parent()) return;
  TMessage m;
  m.Msg = CM_BUTTONPRESSED;
  m.WParam = WPARAM(FGroupIndex);
  m.LParam = LPARAM(this);
  TWinControl* parent = Parent();
  for (Integer i = 0; i < parent->ControlCount(); ++i)
    if (parent->Controls(i) != this) parent->Controls(i)->WindowProc(m);
}

TcxButtonState TcxCustomButton::CalcButtonState() {
  if (!Enabled()) return cxbsDisabled;
  if (FPressed || (FMenuVisible && FKind == cxbkDropDown) || (FDown && IsSpeedButtonMode())) return cxbsPressed;
  if (FHot) return cxbsHot;
  if ((FFocusedDraw || FActive) && !IsSpeedButtonMode()) return cxbsDefault;
  return cxbsNormal;
}

// A skin comes first, then the active painter, then the one for the configured kind. A painter of
// the Office 11 style is replaced by the native one if buttons can be themed, and by the standard
// one if not.
TcxLookAndFeelPainterClass TcxCustomButton::GetPainterClass() {
  if (TcxLookAndFeelPainterClass skin = FLookAndFeel->SkinPainter()) return skin;
  TcxLookAndFeelPainterClass p = FLookAndFeel->ActivePainter();
  if (!p) p = cxPainterOfKind(FLookAndFeel->Kind());
  if (p->GetPainterStyle() == pstOffice11) return dxCanUseTheme(totButton) ? cxNativePainter() : cxStandardPainter();
  return p;
}

void TcxCustomButton::CalcContentSize(TSize& ASize) {
  TcxScreenCanvas* sc = cxSharedScreenCanvas();
  sc->Font()->Assign(Font());
  String caption = StripHotkey(Caption());
  if (caption.empty()) caption = " ";
  ASize.cx = sc->TextWidth(caption) + 3 * sc->TextWidth("R");
  // The height is 14/8 of the text height: 13 pixels give 22.75, which MulDiv rounds to 23.
  ASize.cy = MulDiv(sc->TextHeight("Wg"), 14, 8);
}

bool TcxCustomButton::CanFocus() {
  bool r = TButton::CanFocus();
  if (!ComponentState().Contains(csDesigning)) r = r && FCanBeFocused;
  return r;
}

void TcxCustomButton::Click() {
  // A press on the arrow part opens the menu; it is no click of the face.
  if (FArrowPress) return;
  // A drop-down button opens its menu instead of clicking.
  if (FKind == cxbkDropDown && !FMenuVisible) {
    PostDropDown();
    return;
  }
  TButton::Click();
}

bool TcxCustomButton::DoDropDownMenuPopup(TPopupMenu*& APopupMenu) {
  bool handled = false;
  if (OnDropDownMenuPopup) OnDropDownMenuPopup(this, APopupMenu, handled);
  return handled;
}

// Posting lets the mouse or key message finish before the menu takes over the input. Without a
// window the request is dropped.
void TcxCustomButton::PostDropDown() {
  if (HandleAllocated()) PostMessageW(Handle(), CM_DROPDOWNPOPUPMENU, 0, 0);
}

void TcxCustomButton::DoDropDown() {
  if (FKind == cxbkStandard) return;
  TPopupMenu* menu = FDropDownMenu;
  // The handler gets the menu by reference: it can swap in another one, or report the popup as
  // handled and suppress it, even with no menu assigned.
  if (DoDropDownMenuPopup(menu) || !menu) return;
  // Set before the popup so that the open menu shows in the button's look. CloseUp clears it
  // through the posted message, whether Popup returns or throws.
  FMenuVisible = true;
  RepaintNow();
  Integer x = FPopupAlignment == paRight ? Width() : FPopupAlignment == paCenter ? Width() / 2 : 0;
  TPoint p = ClientToScreen(TPoint(x, Height()));
  TRect work = cxWorkAreaAtPoint(p);
  Integer menuHeight = cxGetPopupMenuHeight(menu);
  // Opens upwards if the menu would pass the bottom of the work area. With the area ending at
  // 1000, p.Y at 990, a 100-pixel menu and a button height of 25, p.Y becomes 863 and the menu
  // ends at 963, 2 pixels above the button's top.
  if (work.Bottom < p.Y + menuHeight) p.Y -= menuHeight + Height() + 2;
  TPopupAlignment old = menu->Alignment();
  TPopupAlignment align = p.X <= work.Left ? paRight : p.X >= work.Right ? paLeft : FPopupAlignment;
  menu->SetAlignment(align);
  menu->SetPopupComponent(this);
  try {
    menu->Popup(p.X, p.Y);
  } catch (...) {
    menu->SetAlignment(old);
    if (HandleAllocated()) PostMessageW(Handle(), CM_CLOSEUPPOPUPMENU, 0, 0);
    throw;
  }
  menu->SetAlignment(old);
  if (HandleAllocated()) PostMessageW(Handle(), CM_CLOSEUPPOPUPMENU, 0, 0);
}

void TcxCustomButton::CloseUp() {
  POINT p;
  GetCursorPos(&p);
  // The pointer may have moved while the menu had the input, so hot is worked out from the cursor
  // position.
  FHot = HotTrackAllowed() && HandleAllocated() && WindowFromPoint(p) == Handle();
  FMenuVisible = false;
  RepaintNow();
  if (!IsSpeedButtonMode()) FTracksOwnPress = false;
}

bool TcxCustomButton::HotTrackAllowed() { return GetPainterClass()->HasHotTrackButtons() && Enabled(); }

// In a split button the rightmost 15 pixels count: for a width of 100, x from 85 to 99. In a plain
// drop-down button the whole client area does.
bool TcxCustomButton::InDropDownArea(Integer X, Integer Y) {
  if (FKind == cxbkStandard) return false;
  TRect r = ClientRect();
  if (FKind == cxbkDropDownButton) r.Left = r.Right - cxDropDownButtonWidth;
  return X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom;
}

void TcxCustomButton::RepaintNow() {
  if (!HandleAllocated()) return;
  InvalidateRect(Handle(), nullptr, FALSE);
  UpdateWindow(Handle());
}

void TcxCustomButton::MouseLeave() {
  TMessage m;
  m.Msg = CM_MOUSELEAVE;
  if (HandleAllocated()) Perform(CM_MOUSELEAVE, 0, 0);
}

// DrawItem calls this on each paint. That causes no endless repainting, because the glyph's
// setters return early for an unchanged list and index.
void TcxCustomButton::RefreshImageSource() {
  if (auto* a = dynamic_cast<TCustomAction*>(Action())) {
    FGlyph->SetImages(a->ActionList() ? a->ActionList()->Images() : nullptr);
    FGlyph->SetImageIndex(a->ImageIndex());
  } else {
    FGlyph->SetImages(nullptr);
    FGlyph->SetImageIndex(-1);
  }
}

TcxButtonActionLink::TcxButtonActionLink(TcxCustomButton* AClient) : TButtonActionLink(AClient), FButton(AClient) {}

// The glyph is a member of the button and already gone when the base class frees the link, so a
// button being destroyed must not be touched.
TcxButtonActionLink::~TcxButtonActionLink() {
  // The button keeps no image of an action it no longer has.
  if (FButton && !FButton->ComponentState().Contains(csDestroying)) {
    FButton->GlyphObject()->SetImages(nullptr);
    FButton->GlyphObject()->SetImageIndex(-1);
  }
}

void TcxButtonActionLink::SetImageIndex(Integer Value) {
  if (FButton) FButton->GlyphObject()->SetImageIndex(Value);
}

std::unique_ptr<TControlActionLink> TcxCustomButton::CreateActionLink() {
  return std::make_unique<TcxButtonActionLink>(this);
}

void TcxCustomButton::ActionChange(TObject* Sender, bool CheckDefaults) {
  TButton::ActionChange(Sender, CheckDefaults);
  RefreshImageSource();
  Invalidate();
}

void TcxCustomButton::Notification(TComponent* AComponent, TOperation Operation) {
  TButton::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDropDownMenu) FDropDownMenu = nullptr;
}

void TcxCustomButton::CreateParams(TCreateParams& Params) {
  TButton::CreateParams(Params);
  // The low four bits hold the button type. BS_OWNERDRAW makes Windows ask for the drawing, which
  // arrives as CN_DRAWITEM.
  Params.Style = (Params.Style & ~DWORD(0x0F)) | BS_OWNERDRAW;
}

void TcxCustomButton::CreateHandle() {
  TButton::CreateHandle();
  Invalidate();
}

void TcxCustomButton::DestroyWindowHandle() {
  // A posted message would be lost with the window, so the close-up is performed directly before
  // the handle goes.
  if (FMenuVisible) Perform(CM_CLOSEUPPOPUPMENU, 0, 0);
  TButton::DestroyWindowHandle();
}

void TcxCustomButton::KeyDown(Word& Key, TShiftState Shift) { TButton::KeyDown(Key, Shift); }

// Alt or Shift with Up or Down opens the split button's menu.
bool TcxCustomButton::IsDropDownKey(const TMessage& Message) {
  if (FKind != cxbkDropDownButton) return false;
  WPARAM key = Message.WParam;
  if (key != VK_UP && key != VK_DOWN) return false;
  return (Message.LParam & 0x20000000) != 0 || GetKeyState(VK_SHIFT) < 0;
}

void TcxCustomButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TButton::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FTracksOwnPress = IsSpeedButtonMode() || FTracksOwnPress;
  if (InDropDownArea(X, Y)) {
    PostDropDown();
    FPressed = false;
  } else {
    FPressed = true;
  }
  Invalidate();
}

void TcxCustomButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TButton::MouseMove(Shift, X, Y);
  // Catches an entry that CM_MOUSEENTER turned down because the mouse was captured: the first move
  // without capture makes the button hot.
  if (!FHot && HotTrackAllowed() && ClientRect().Contains({X, Y}) && !GetCapture()) Perform(CM_MOUSEENTER, 0, 0);
}

void TcxCustomButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  bool tracked = FTracksOwnPress;
  if (Button == mbLeft && tracked && FGroupIndex != 0 && ClientRect().Contains({X, Y})) SetDown(!FDown);
  TButton::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // In speed button mode, WndProc keeps the mouse messages of a button without focus from the
  // native control, so no click comes from there and it is raised here. A button that can take
  // focus is clicked by the native control, and a call here would click twice.
  if (tracked && !CanFocus() && ClientRect().Contains({X, Y}) && !InDropDownArea(X, Y)) Click();
  if (FGroupIndex == 0) {
    FTracksOwnPress = false;
    FPressed = false;
  }
  Invalidate();
}

void TcxCustomButton::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
      if (IsDropDownKey(Message)) {
        PostDropDown();
        Message.Result = 1;
        return;
      }
      break;
  }
  // In this mode a button that cannot take focus handles its mouse messages here and returns
  // early, so the native control does not track the press. That also skips Dispatch, where
  // FArrowPress is set, so MouseUp tests the arrow area itself.
  if (!ComponentState().Contains(csDesigning) && IsSpeedButtonMode()) {
    switch (Message.Msg) {
      case WM_KEYUP:
        if (Message.WParam == VK_SPACE && FGroupIndex != 0) SetDown(!FDown);
        break;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        if (!CanFocus()) {
          // The casts keep the sign: under capture the pointer can be left of the button, where
          // 0xFFFB means -5, not 65531.
          Integer x = short(LOWORD(Message.LParam)), y = short(HIWORD(Message.LParam));
          if (Message.Msg == WM_LBUTTONDOWN) SetMouseCapture(true);
          MouseDown(Message.Msg == WM_LBUTTONDOWN ? mbLeft : mbRight, KeysToShiftState(Word(Message.WParam)), x, y);
          return;
        }
        break;
      case WM_LBUTTONUP:
        if (!CanFocus()) {
          Integer x = short(LOWORD(Message.LParam)), y = short(HIWORD(Message.LParam));
          SetMouseCapture(false);
          MouseUp(mbLeft, KeysToShiftState(Word(Message.WParam)), x, y);
          return;
        }
        break;
      case WM_LBUTTONDBLCLK:
        if (!CanFocus()) {
          DblClick();
          Invalidate();
          return;
        }
        break;
    }
  }
  TButton::WndProc(Message);
}

void TcxCustomButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      Message.Result = 1;
      return;
    case WM_LBUTTONDBLCLK: {
      // The second press of a double-click is handled as a normal press, so quick clicking counts
      // each time.
      TMessage down = Message;
      down.Msg = WM_LBUTTONDOWN;
      Dispatch(down);
      return;
    }
    case WM_LBUTTONDOWN:
      // Set before the inherited handling and cleared after it on button up, because the native
      // control raises its click during the up message and Click has to see the flag.
      FArrowPress = FKind == cxbkDropDownButton &&
                    InDropDownArea(short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam)));
      if (FArrowPress) FTracksOwnPress = true;
      break;
    case WM_LBUTTONUP:
      TButton::Dispatch(Message);
      FArrowPress = false;
      return;
    case WM_CAPTURECHANGED:
      TButton::Dispatch(Message);
      if (!ComponentState().Contains(csDesigning)) {
        POINT p;
        GetCursorPos(&p);
        FHot = HotTrackAllowed() && HandleAllocated() && WindowFromPoint(p) == Handle();
        Invalidate();
      }
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(Word(Message.WParam), Caption()) && IsWindowVisible(Handle()) && IsWindowEnabled(Handle())) {
        Click();
        Message.Result = 1;
        return;
      }
      break;
    case CM_ENABLEDCHANGED:
      TButton::Dispatch(Message);
      if (!Enabled()) FHot = false;
      Invalidate();
      return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
      TButton::Dispatch(Message);
      Invalidate();
      return;
    case CM_MOUSEENTER:
      TButton::Dispatch(Message);
      if (!ComponentState().Contains(csDesigning) && !FHot && HotTrackAllowed() && !GetCapture()) {
        cxBeginMouseLeaveTracking(this, TRect(0, 0, Width(), Height()), this);
        FHot = true;
        RepaintNow();
      }
      return;
    case CM_MOUSELEAVE:
      TButton::Dispatch(Message);
      if (!ComponentState().Contains(csDesigning)) {
        cxEndMouseLeaveTracking(this);
        // With the menu open the pointer is expected to leave the button, so own tracking is kept
        // until CloseUp.
        FTracksOwnPress = FMenuVisible;
        if (FHot) {
          FHot = false;
          RepaintNow();
        }
      }
      return;
    case CM_BUTTONPRESSED: {
      auto* sender = reinterpret_cast<TcxCustomButton*>(Message.LParam);
      if (Integer(Message.WParam) == FGroupIndex && FGroupIndex != 0 && sender != this && IsSpeedButtonMode()) {
        // The fields are written directly: the setters would notify the group again, and SetDown
        // would refuse to raise this button without AllowAllUp.
        FAllowAllUp = sender->FAllowAllUp;
        FCanBeFocused = sender->FCanBeFocused;
        if (sender->FDown && FDown) {
          FDown = false;
          FPressed = false;
          if (auto* a = dynamic_cast<TCustomAction*>(Action())) a->SetChecked(false);
          Invalidate();
        }
      }
      return;
    }
    case CM_DROPDOWNPOPUPMENU:
      DoDropDown();
      return;
    case CM_CLOSEUPPOPUPMENU:
      CloseUp();
      return;
    case CN_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
      mis->itemWidth = UINT(Width());
      mis->itemHeight = UINT(Height());
      Message.Result = 1;
      return;
    }
    case CN_DRAWITEM:
      if (!ComponentState().Contains(csDestroying)) DrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam));
      Message.Result = 1;
      return;
  }
  TButton::Dispatch(Message);
}

void TcxCustomButton::DrawItem(const DRAWITEMSTRUCT& ADis) {
  // With own tracking, the pressed look comes from the press and latch flags, which Windows does
  // not know of; otherwise its selected flag decides. Outside a group the selected flag counts in
  // both cases.
  FPressed = FTracksOwnPress ? (FPressed && IsSpeedButtonMode()) || (FDown && IsSpeedButtonMode())
                             : (ADis.itemState & ODS_SELECTED) != 0;
  if (FTracksOwnPress && FGroupIndex == 0 && (ADis.itemState & ODS_SELECTED)) FPressed = true;
  FFocusedDraw = (ADis.itemState & ODS_FOCUS) != 0 || (Default() && ComponentState().Contains(csDesigning));
  TCanvas canvasObject;
  canvasObject.SetHandle(ADis.hDC);
  TcxCanvas canvas(&canvasObject);
  TcxLookAndFeelPainterClass painter = GetPainterClass();
  TRect r = ClientRect();
  if (painter == cxNativePainter()) cxDrawParentBackground(this, &canvas, r);
  TRect arrow;
  if (FKind == cxbkDropDown) FPressed = FMenuVisible;
  if (FKind == cxbkDropDownButton) {
    arrow = TRect(r.Right - cxDropDownButtonWidth, r.Top, r.Right, r.Bottom);
    // With a width of 100 the arrow covers 85 to 100 and the face ends at 87, so the arrow,
    // painted later, covers 2 pixels of the face.
    r.Right -= cxDropDownButtonWidth - cxDropDownButtonOverlap;
  }
  TcxButtonState state = CalcButtonState();
  canvas.SetFont(Font());
  TColor back = FColors->ColorOfState(state);
  TColor text = FColors->TextColorOfState(state);
  if (text == clDefault) text = painter->GetButtonSymbolColor(state, Font()->Color());
  if (OnGetDrawParams) OnGetDrawParams(this, state, back, canvas.Font());
  canvas.Font()->SetColor(text);
  painter->PaintButton(&canvas, r, "", state, true, back, text);
  TPoint shift(0, 0);
  if (state == cxbsPressed && painter->GetButtonTextShift() != 0)
    shift = TPoint(painter->GetButtonTextShift(), painter->GetButtonTextShift());
  auto contentOf = [&](TcxButtonState s) {
    Integer b = painter->GetButtonBorderWidth(s);
    TRect c = cxInflatedRect(ClientRect(), -b, -b);
    if (FKind == cxbkDropDownButton) c.Right -= cxDropDownButtonWidth - cxDropDownButtonOverlap;
    return c;
  };
  canvas.PushClipRegion();
  // Clipping uses the border of the current state, but the layout below uses that of the default
  // state, so the caption keeps its place when the border width changes with the state.
  canvas.IntersectClip(contentOf(state));
  try {
    RefreshImageSource();
    UINT bidi = UseRightToLeftAlignment() ? DT_RIGHT | DT_RTLREADING : 0;
    FGlyph->Paint(canvas.Canvas(), contentOf(cxbsDefault), shift, Caption(), FLayout, FMargin, FSpacing, state, bidi,
                  WordWrap());
  } catch (...) {
    canvas.PopClipRegion();
    canvasObject.SetHandle(nullptr);
    throw;
  }
  canvas.PopClipRegion();
  if (FKind == cxbkDropDownButton) {
    // The two parts show their state apart: an open menu presses the arrow, while a press on the
    // face leaves it hot or normal.
    TcxButtonState arrowState = state;
    if (FMenuVisible)
      arrowState = cxbsPressed;
    else if (state == cxbsPressed)
      arrowState = FActive ? cxbsHot : cxbsNormal;
    painter->PaintButton(&canvas, arrow, "", arrowState, true, back, text);
    painter->PaintArrow(&canvas, arrow, apDown, painter->GetButtonSymbolColor(arrowState));
  }
  if (CanFocus() && Focused() && !FMenuVisible) canvas.DrawFocusRect(painter->CalcButtonFocusRect(&canvas, r));
  // The device context came with the draw message and is not this canvas's to release, so it is
  // detached here and on the failing path.
  canvasObject.SetHandle(nullptr);
}

TOVANI_PUBLISHED(TcxButtonColors) {
  auto color = [this](const char* name, TcxButtonAssignedColor index) {
    Property<TColor>(
        name, [index](TcxButtonColors* c) { return c->GetColor(index); },
        [index](TcxButtonColors* c, TColor v) { c->SetColor(index, v); })
        .Stored([index](TObject* o) { return static_cast<TcxButtonColors*>(o)->AssignedColors().Contains(index); });
  };
  // Not stored, because it follows from the colours: loading one through SetColor also puts it
  // into the set.
  Property("AssignedColors", &TcxButtonColors::AssignedColors, &TcxButtonColors::SetAssignedColors).Stored(false);
  color("Default", cxbcDefault);
  color("DefaultText", cxbcDefaultText);
  color("Normal", cxbcNormal);
  color("NormalText", cxbcNormalText);
  color("Hot", cxbcHot);
  color("HotText", cxbcHotText);
  color("Pressed", cxbcPressed);
  color("PressedText", cxbcPressedText);
  color("Disabled", cxbcDisabled);
  color("DisabledText", cxbcDisabledText);
}

TOVANI_PUBLISHED(TcxCustomButton) {
  Property("Kind", &TcxCustomButton::Kind, &TcxCustomButton::SetKind).Default(cxbkStandard);
  Property("DropDownMenu", &TcxCustomButton::DropDownMenu, &TcxCustomButton::SetDropDownMenu);
  Property<TcxButtonColors*>(
      "Colors", [](TcxCustomButton* b) { return b->Colors(); },
      [](TcxCustomButton* b, TcxButtonColors* v) { b->SetColors(v); })
      .Stored([](TObject* o) { return !static_cast<TcxCustomButton*>(o)->Colors()->AssignedColors().Empty(); });
  Property<TBitmap*>(
      "Glyph", [](TcxCustomButton* b) { return b->Glyph(); }, [](TcxCustomButton* b, TBitmap* v) { b->SetGlyph(v); })
      .Stored([](TObject* o) { return !static_cast<TcxCustomButton*>(o)->Glyph()->Empty(); });
  Property("Layout", &TcxCustomButton::Layout, &TcxCustomButton::SetLayout).Default(blGlyphLeft);
  Property("Margin", &TcxCustomButton::Margin, &TcxCustomButton::SetMargin).Default(-1);
  Property("Spacing", &TcxCustomButton::Spacing, &TcxCustomButton::SetSpacing).Default(4);
  // SetGlyph overwrites the count with one worked out from the bitmap, so a count meant to hold is
  // set after the glyph.
  Property("NumGlyphs", &TcxCustomButton::NumGlyphs, &TcxCustomButton::SetNumGlyphs).Default(1);
  Property<TcxLookAndFeel*>(
      "LookAndFeel", [](TcxCustomButton* b) { return b->LookAndFeel(); },
      [](TcxCustomButton* b, TcxLookAndFeel* v) { b->SetLookAndFeel(v); });
  Property("PopupAlignment", &TcxCustomButton::PopupAlignment, &TcxCustomButton::SetPopupAlignment).Default(paLeft);
  Property("UseSystemPaint", &TcxCustomButton::UseSystemPaint, &TcxCustomButton::SetUseSystemPaint).Default(false);
  Property("CanBeFocused", &TcxCustomButton::CanBeFocused, &TcxCustomButton::SetCanBeFocused).Default(true);
  // GroupIndex has to be set before Down, since SetDown turns true into false while the group is
  // 0.
  Property("GroupIndex", &TcxCustomButton::GroupIndex, &TcxCustomButton::SetGroupIndex).Default(0);
  Property("Down", &TcxCustomButton::Down, &TcxCustomButton::SetDown).Default(false);
  Property("AllowAllUp", &TcxCustomButton::AllowAllUp, &TcxCustomButton::SetAllowAllUp).Default(false);
  Property("OnDropDownMenuPopup", &TcxCustomButton::OnDropDownMenuPopup);
  Property("OnGetDrawParams", &TcxCustomButton::OnGetDrawParams);
}
