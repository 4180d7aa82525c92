/*
 * Draws buttons, arrows, check boxes, headers, footers, scroll bars, tabs, splitters and a clock
 * onto a TcxCanvas in several Windows looks. A base painter holds the geometry and the shared
 * drawing sequences, and the standard, flat and ultra-flat painters replace the borders, colours
 * and some whole parts. A composite method typically draws a border, works out the rectangle
 * inside it, fills that and puts text or a glyph on top, so the border widths used for layout must
 * agree with the lines drawn. The canvas carries state from call to call: pen, font and font
 * colour are left changed, while text routines put the brush back to solid. Callers get the
 * painters as shared const objects from accessor functions, either directly or by look-and-feel
 * kind.
 */
#include "cxLookAndFeelPainters.h"

#include <cmath>
#include <memory>

#include "DateUtils.h"
#include "ImgList.h"
#include "cxLookAndFeelPaintersInternal.h"
#include "dxOffice11.h"

using namespace cxpainters;

// Styles without a case of their own count as standard. PaintRadioButton relies on this mapping to
// choose its image, so a new style shows standard radio buttons until it gets a case here. The
// opposite lookup, cxPainterOfKind, falls back to ultra-flat instead.
TcxLookAndFeelKind cxKindOfPainterStyle(TcxPainterStyle AStyle) {
  switch (AStyle) {
    case pstFlat: return lfFlat;
    case pstUltraFlat: return lfUltraFlat;
    case pstOffice11: return lfOffice11;
    default: return lfStandard;
  }
}

// The pair mixes two system metrics on purpose: cx is the width of a vertical scroll bar and cy
// the height of a horizontal one, so the result is not the size of one bar.
TSize TcxCustomLookAndFeelPainter::CalcScrollBarSize() const {
  return TSize(GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL));
}

void TcxCustomLookAndFeelPainter::PaintBackground(TcxCanvas* ACanvas, const TRect& R, bool ATransparent,
                                                  TColor ABackgroundColor, TBitmap* ABitmap) const {
  // An opaque background uses only the colour and ignores the bitmap. A transparent one is tiled
  // from the bitmap if there is one, and without it nothing is painted, so what is already on the
  // canvas shows through.
  if (!ATransparent) {
    ACanvas->SetBrushColor(ABackgroundColor);
    ACanvas->FillRectangle(R);
  } else if (ABitmap) {
    ACanvas->FillRectangle(R, ABitmap);
  }
}

// Draws a downward triangle about half as wide as R. The width is made odd so that the tip falls
// on one middle pixel, and the depth follows from it to give edges of 45 degrees. For R from 0 to
// 16, w goes from 8 to 9, d is 5 and x is 3, so the base runs from 3 to 11 and the tip is at 7.
void TcxCustomLookAndFeelPainter::PaintDropDownGlyph(TcxCanvas* ACanvas, const TRect& R, TColor AColor) const {
  Integer w = (R.Right - R.Left) / 2;
  if (w % 2 == 0) ++w;
  const Integer d = w / 2 + 1;
  const Integer x = (R.Left + R.Right - w) / 2, y = MidOf(R.Top, R.Bottom - d);
  const TPoint p[3] = {TPoint(x, y), TPoint(x + w - 1, y), TPoint(x + w / 2, y + d - 1)};
  ACanvas->SetBrushColor(AColor);
  ACanvas->Brush()->SetStyle(bsSolid);
  // The polygon's outline is drawn with the pen and its inside with the brush, so both need the
  // same colour for the glyph to look solid.
  SetPenColor(ACanvas, AColor);
  ACanvas->DrawPolygon(p, 3);
}

// Common last step for header and footer cells: background over ABounds, then text in ATextBounds.
// The two rectangles are independent, and the caller has to keep the text inside the cell.
void TcxCustomLookAndFeelPainter::PaintCellContent(TcxCanvas* ACanvas, const TRect& ABounds, const TRect& ATextBounds,
                                                   TcxButtonState AState, TAlignment AAlignmentHorz,
                                                   TcxVerticalAlignment AAlignmentVert, bool AMultiLine,
                                                   bool AShowEndEllipsis, const String& AText, TFont* AFont,
                                                   TColor ATextColor, TColor ABackColor,
                                                   const TcxDrawBackgroundEvent& AOnDrawBackground,
                                                   bool AIsFooter) const {
  // The handler is asked first, and its true result means that it has painted the background
  // itself. With no handler, or on false, the plain colour is filled in.
  if (!AOnDrawBackground || !AOnDrawBackground(ACanvas, ABounds)) ACanvas->FillRectColor(ABounds, ABackColor);
  // Leaving here keeps the canvas font and brush untouched, which is why callers with an empty
  // string can pass a null font and clNone as the text colour.
  if (AText.empty()) return;
  ACanvas->Brush()->SetStyle(bsClear);
  if (AFont) ACanvas->SetFont(AFont);
  // clDefault and clNone both mean "keep the colour the font already has". The colour has to be
  // set after the font, because selecting a font would otherwise bring its own colour.
  if (ATextColor != clDefault && ATextColor != clNone) ACanvas->Font()->SetColor(ATextColor);
  ACanvas->PaintText(AText, ATextBounds, TextFlags(AAlignmentHorz, AAlignmentVert, AMultiLine, AShowEndEllipsis));
  // The brush goes back to solid rather than to its earlier style. PaintCheckMark fills its box
  // only with a solid brush, so a brush left clear here would change how a later check box looks.
  ACanvas->Brush()->SetStyle(bsSolid);
}

// Computes the three corners of an arrow that is n pixels deep and 2n - 1 pixels across its base,
// which gives 45-degree edges and a one-pixel tip. In all four directions p[1] is the tip and the
// other two are the ends of the base. AArrowSize fixes n, and zero means that it is derived from
// the rectangle.
TcxArrowPoints TcxCustomLookAndFeelPainter::CalcArrowTriangle(const TRect& ARect, TcxArrowPointing ADirection,
                                                              bool AProportional, Integer AArrowSize) {
  TRect R = ARect;
  if (AProportional) {
    const Integer w = R.Right - R.Left, h = R.Bottom - R.Top;
    // Cuts the longer side back to the shorter one, equally at both ends. A 20 by 10 area loses 5
    // pixels left and right. An odd difference leaves one extra pixel, since the halving drops the
    // remainder.
    if (w > h) R = cxInflatedRect(R, -(w - h) / 2, 0);
    else if (h > w) R = cxInflatedRect(R, 0, -(h - w) / 2);
  }
  const bool vertical = ADirection == apUp || ADirection == apDown;
  // The base lies across the pointing direction, so up and down arrows measure the width, left and
  // right arrows the height. A width of 17 gives n = 16 / 4 + 1 = 5 and a base of 9, running from
  // 4 to 12 with the tip at 8. The final + 1 keeps n at 1 for widths of 1 to 4.
  const Integer n = AArrowSize ? AArrowSize : ((vertical ? R.Right - R.Left : R.Bottom - R.Top) - 1) / 4 + 1;
  const Integer w = 2 * n - 1;
  TcxArrowPoints p;
  switch (ADirection) {
    case apUp: {
      const Integer y0 = MidOf(R.Top, R.Bottom - n);
      p[0] = TPoint((R.Left + R.Right - w) / 2, y0 + n - 1);
      p[1] = TPoint((R.Left + R.Right - 1) / 2, y0);
      p[2] = TPoint(p[0].X + w - 1, p[0].Y);
      break;
    }
    case apDown: {
      const Integer y0 = MidOf(R.Top, R.Bottom - n);
      p[2] = TPoint((R.Left + R.Right - w) / 2, y0);
      p[0] = TPoint(p[2].X + w - 1, y0);
      p[1] = TPoint((R.Left + R.Right - 1) / 2, y0 + n - 1);
      break;
    }
    case apLeft: {
      const Integer y0 = MidOf(R.Top, R.Bottom - w);
      p[1] = TPoint((R.Left + R.Right - n) / 2, (R.Top + R.Bottom) / 2);
      p[2] = TPoint(p[1].X + n - 1, y0);
      p[0] = TPoint(p[2].X, y0 + w - 1);
      break;
    }
    case apRight: {
      const Integer y0 = MidOf(R.Top, R.Bottom - w);
      p[0] = TPoint((R.Left + R.Right - n) / 2, y0);
      p[1] = TPoint(p[0].X + n - 1, (R.Top + R.Bottom) / 2);
      p[2] = TPoint(p[0].X, y0 + w - 1);
      break;
    }
  }
  return p;
}

namespace {
void FillTriangle(TcxCanvas* C, const TcxArrowPoints& p, TColor AColor) {
  C->Brush()->SetStyle(bsSolid);
  C->SetBrushColor(AColor);
  SetPenColor(C, AColor);
  C->DrawPolygon(p.data(), 3);
}
}  // namespace

void TcxCustomLookAndFeelPainter::PaintArrow(TcxCanvas* ACanvas, const TRect& R, TcxArrowPointing ADirection,
                                             TColor AColor) const {
  // Passing true squares the area first, so the arrow keeps its size when R is stretched in one
  // direction. PaintArrowButton passes false and sizes the arrow by the full side of the button.
  FillTriangle(ACanvas, CalcArrowTriangle(R, ADirection, true), AColor);
}

void TcxCustomLookAndFeelPainter::PaintArrowButton(TcxCanvas* ACanvas, const TRect& R, TcxButtonState AState,
                                                   TcxArrowPointing ADirection, bool ADrawBorder) const {
  // Both branches fill the face, since PaintArrowButtonBorder does it as well as drawing the
  // frame. The triangle therefore has to come last.
  if (ADrawBorder) PaintArrowButtonBorder(ACanvas, R, AState);
  else ACanvas->FillRectColor(R, GetButtonFaceColor(AState));
  FillTriangle(ACanvas, CalcArrowTriangle(R, ADirection, false), GetButtonSymbolColor(AState));
}

void TcxCustomLookAndFeelPainter::PaintArrowButtonBorder(TcxCanvas* ACanvas, const TRect& R,
                                                         TcxButtonState AState) const {
  // The fill covers the whole of R, frame included, so the border must be drawn after it.
  ACanvas->FillRectColor(R, GetButtonFaceColor(AState));
  PaintButtonBorder(ACanvas, R, AState);
}

// Draws an arrow that follows the button's state: moved by the text shift while pressed, and
// engraved while disabled.
void TcxCustomLookAndFeelPainter::PaintStateArrow(TcxCanvas* ACanvas, const TRect& ARect, TcxButtonState AState,
                                                  TcxArrowPointing ADirection) const {
  TRect R = ARect;
  if (AState == cxbsPressed) R = cxShiftedRect(R, GetButtonTextShift(), GetButtonTextShift());
  if (AState == cxbsDisabled) {
    // The highlight copy, one pixel down and right, goes first. The shadow arrow then covers most
    // of it and leaves a light rim. In the other order the highlight would hide the arrow itself.
    PaintArrow(ACanvas, cxShiftedRect(R, 1, 1), ADirection, clBtnHighlight);
    PaintArrow(ACanvas, R, ADirection, clBtnShadow);
  } else {
    PaintArrow(ACanvas, R, ADirection, GetButtonSymbolColor(AState));
  }
}

// The focus rectangle lies 4 pixels inside the button. A button of 8 pixels or less in either
// direction would leave an empty rectangle, and the full R is returned instead.
TRect TcxCustomLookAndFeelPainter::CalcButtonFocusRect(TcxCanvas* ACanvas, const TRect& R) const {
  TRect r = cxInflatedRect(R, -4, -4);
  return IsRectEmpty(r) ? R : r;
}

// The disabled colour wins over ADefaultColor, so a caller's own text colour has no effect on a
// disabled button. clDefault stands for "no colour given".
TColor TcxCustomLookAndFeelPainter::GetButtonSymbolColor(TcxButtonState AState, TColor ADefaultColor) const {
  if (AState == cxbsDisabled) return clBtnShadow;
  return ADefaultColor == clDefault ? clBtnText : ADefaultColor;
}

// Paints border, face and caption in that order. Many other parts pass an empty caption to get
// just the framed face. AFaceColor and ATextColor replace the colours of the state unless they are
// clDefault.
void TcxCustomLookAndFeelPainter::PaintButton(TcxCanvas* ACanvas, const TRect& ARect, const String& ACaption,
                                              TcxButtonState AState, bool ADrawBorder, TColor AFaceColor,
                                              TColor ATextColor, bool AWordWrap) const {
  TRect R = ARect;
  if (ADrawBorder) {
    PaintButtonBorder(ACanvas, R, AState);
    // The face is filled only inside this width. A derived painter whose PaintButtonBorder draws
    // more lines than GetButtonBorderWidth reports for the same state would have the inner ones
    // painted over.
    R = cxInflatedRect(R, -GetButtonBorderWidth(AState), -GetButtonBorderWidth(AState));
  }
  ACanvas->FillRectColor(R, AFaceColor == clDefault ? GetButtonFaceColor(AState) : AFaceColor);
  ACanvas->Font()->SetColor(ATextColor == clDefault ? GetButtonSymbolColor(AState) : ATextColor);
  ACanvas->Brush()->SetStyle(bsClear);
  // Captions of odd-height buttons sit on the even height below them, and
  // low buttons get one more pixel on top to keep the text centred.
  if ((R.Bottom - R.Top) % 2) --R.Bottom;
  // These changes come after the face is filled, so they move only the caption. An inner height of
  // 21 becomes 20 and stays so, while 17 becomes 16 and then 17 again with the top one pixel
  // higher.
  if (R.Bottom - R.Top < 18) --R.Top;
  if (AState == cxbsPressed) R = cxShiftedRect(R, GetButtonTextShift(), GetButtonTextShift());
  if (!ACaption.empty())
    ACanvas->PaintText(ACaption, R, cxtfHCenter | cxtfVCenter | cxtfShowPrefix | (AWordWrap ? cxtfWordBreak : cxtfSingleLine),
                       AState != cxbsDisabled);
  ACanvas->Brush()->SetStyle(bsSolid);
}

// Draws a minus sign, and adds the upright bar to make a plus when collapsed. The arm length comes
// from the width alone, so R should be about square.
void TcxCustomLookAndFeelPainter::DrawExpandCross(TcxCanvas* ACanvas, const TRect& R, bool AExpanded, TColor AColor) {
  const Integer cx = (R.Left + R.Right - 1) / 2, cy = (R.Top + R.Bottom - 1) / 2;
  // A width of 9 gives half = 2, so each bar is 5 pixels long, from 2 to 6 around the centre at 4.
  // A width of 3 still gives a single pixel because the division drops toward zero, and a width of
  // 2 or less gives nothing.
  const Integer half = (R.Right - R.Left - 4) / 2;
  if (half < 0) return;
  ACanvas->FillRectColor(TRect(cx - half, cy, cx + half + 1, cy + 1), AColor);
  if (!AExpanded) ACanvas->FillRectColor(TRect(cx, cy - half, cx + 1, cy + half + 1), AColor);
}

void TcxCustomLookAndFeelPainter::PaintGroupExpandButton(TcxCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                         TcxButtonState AState) const {
  PaintButton(ACanvas, R, String(), AState);
  // A double chevron: two pairs of one-pixel V's, three pixels deep,
  // pointing up when expanded and down when collapsed.
  const TColor c = GetButtonSymbolColor(AState);
  const Integer cx = (R.Left + R.Right - 1) / 2;
  // The glyph is 8 rows high: the last V starts at row 5 and is three rows deep, so it ends at row
  // 7.
  const Integer y0 = (R.Top + R.Bottom - 8) / 2;
  // Rows 0 and 1 form one chevron of double thickness, and rows 4 and 5 the second, with a small
  // gap between the arms. When expanded, the middle column has depth 0 and lies highest. When
  // collapsed, 2 - depth turns the shape over, so the middle lies lowest.
  for (Integer row : {0, 1, 4, 5})
    for (Integer k = -2; k <= 2; ++k) {
      const Integer depth = k < 0 ? -k : k;
      ACanvas->SetPixel(cx + k, y0 + row + (AExpanded ? depth : 2 - depth), c);
    }
}

void TcxCustomLookAndFeelPainter::PaintSmallExpandButton(TcxCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                         TColor ABorderColor, TColor AColor) const {
  ACanvas->DrawRectBorders(R, ABorderColor, 1, cxBordersAll);
  // With clDefault the inside is left as it is, and only the frame and the cross are drawn over
  // the existing background.
  if (AColor != clDefault) ACanvas->FillRectColor(cxInflatedRect(R, -1, -1), AColor);
  DrawExpandCross(ACanvas, R, AExpanded, clBtnText);
}

TColor TcxCustomLookAndFeelPainter::GetCheckBoxColor(TcxButtonState AState) const {
  return AState == cxbsPressed || AState == cxbsDisabled ? clBtnFace : clWindow;
}

// Fills the box and, if checked, draws the tick as three identical lines, each one pixel below the
// last, which gives a stroke three pixels high.
void TcxCustomLookAndFeelPainter::PaintCheckMark(TcxCanvas* ACanvas, const TRect& R, TcxButtonState AState,
                                                 bool AChecked, TColor AColor) const {
  // A brush that is not solid is the caller's way to keep its own background under the tick.
  if (ACanvas->Brush()->Style() == bsSolid) ACanvas->FillRectColor(R, GetCheckBoxColor(AState));
  if (!AChecked) return;
  const Integer sw = R.Right - R.Left - 2, sh = R.Bottom - R.Top - 4;
  const Integer cx = (R.Left + R.Right) / 2 - 1;
  SetPenColor(ACanvas, AColor);
  for (Integer k = 0; k < 3; ++k) {
    const Integer y = (R.Top + R.Bottom + sh) / 2 - 2 + k;
    // For a box from 0 to 9 in both directions, sw is 7, sh is 5 and cx is 3. The first line then
    // runs from (1, 3) down to (3, 5) and up to (8, 0), with both arms at 45 degrees. The next two
    // lie 1 and 2 rows lower.
    const TPoint p[3] = {TPoint(cx - sw / 2 + 1, y - sh / 2), TPoint(cx, y), TPoint(cx + sw / 2 + 2, y - sh)};
    ACanvas->DrawPolyline(p, 3);
  }
}

// The frame is drawn by the look's own PaintCheckBoxBorder, and the tick area starts
// GetCheckBoxBorderWidth pixels inside it. The two have to agree, or the fill in PaintCheckMark
// would erase the inner frame line or leave a gap.
void TcxCustomLookAndFeelPainter::PaintCheckBox(TcxCanvas* ACanvas, const TRect& R, TcxButtonState AState,
                                                TcxCheckBoxState ACheckState) const {
  PaintCheckBoxBorder(ACanvas, R, AState);
  const Integer b = GetCheckBoxBorderWidth();
  const TColor mark = AState == cxbsDisabled || ACheckState == cbsGrayed ? clGrayText : clBtnText;
  PaintCheckMark(ACanvas, cxInflatedRect(R, -b, -b), AState, ACheckState == cbsChecked, mark);
}

void TcxCustomLookAndFeelPainter::PaintHeader(TcxCanvas* ACanvas, const TRect& ABounds, const TRect& ATextBounds,
                                              TcxBorders ANeighbors, TcxBorders ABorders, TcxButtonState AState,
                                              TAlignment AAlignmentHorz, TcxVerticalAlignment AAlignmentVert,
                                              bool AMultiLine, bool AShowEndEllipsis, const String& AText,
                                              TFont* AFont, TColor ATextColor, TColor ABackColor,
                                              const TcxDrawBackgroundEvent& AOnDrawBackground, bool AIsLast,
                                              bool AIsGroup) const {
  // The border goes first and the content fills only the area inside it. The ultra-flat
  // PaintHeaderPlain works the other way round: it fills the full cell and draws the border
  // afterwards.
  PaintHeaderBorder(ACanvas, ABounds, ANeighbors, ABorders);
  PaintCellContent(ACanvas, CalcHeaderContentRect(ABounds, ABorders), ATextBounds, AState, AAlignmentHorz,
                   AAlignmentVert, AMultiLine, AShowEndEllipsis, AText, AFont, ATextColor, ABackColor,
                   AOnDrawBackground);
}

// Only the sides named in ABorders give up the border width. On a side that shares its neighbour's
// line the content reaches the edge of the cell, so no unpainted strip is left between them.
TRect TcxCustomLookAndFeelPainter::CalcHeaderContentRect(const TRect& ABounds, TcxBorders ABorders) const {
  const Integer b = GetHeaderBorderWidth();
  return cxInflatedRectSides(ABounds, ABorders.Contains(bLeft) ? -b : 0, ABorders.Contains(bTop) ? -b : 0,
                             ABorders.Contains(bRight) ? -b : 0, ABorders.Contains(bBottom) ? -b : 0);
}

Integer TcxCustomLookAndFeelPainter::CalcHeaderWidth(TcxCanvas* ACanvas, TcxBorders ABorders, const String& AText,
                                                     TFont* AFont) const {
  // The font stays selected in the canvas after the call. Without one, the text is measured in
  // whatever font the canvas holds, so the caller must have set the right one.
  if (AFont) ACanvas->SetFont(AFont);
  Integer w = ACanvas->TextWidth(AText) + 4;
  if (ABorders.Contains(bLeft)) w += GetHeaderBorderWidth();
  if (ABorders.Contains(bRight)) w -= GetHeaderBorderWidth();
  return w;
}

void TcxCustomLookAndFeelPainter::PaintSizeGrip(TcxCanvas* ACanvas, const TRect& R, TColor ABackgroundColor) const {
  ACanvas->FillRectColor(R, ABackgroundColor);
  // DrawFrameControl takes a pointer to a changeable RECT, so it is given a copy of the const
  // rectangle.
  TRect r = R;
  DrawFrameControl(ACanvas->Handle(), r.AsRECT(), DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

// Draws an outlined triangle for the sort direction in two tones. dir turns the same path upside
// down: y is the row of the tip, the top row when ascending and the bottom row when descending,
// and the other rows are counted from it. Each slanted side is drawn twice, slightly offset, to
// make it thicker.
void TcxCustomLookAndFeelPainter::DrawSortingMark(TcxCanvas* C, const TRect& R, bool AAscending, TColor ALight,
                                                  TColor ADark) const {
  const TPoint size = CalcSortingMarkSize();
  const Integer w = size.X, h = size.Y;
  // The size comes from CalcSortingMarkSize. A zero or negative size draws no mark.
  if (w <= 0 || h <= 0) return;
  const Integer dir = AAscending ? 1 : -1;
  const Integer x = (R.Left + R.Right) / 2 - (w % 2 == 0 ? 1 : 0);
  // Both directions take up the same rows. In an area from 0 to 16 with h = 7, the ascending tip
  // is at row 4 and the base at 10, and the descending tip is at 10 and the base at 4.
  const Integer y = AAscending ? (R.Top + R.Bottom - h) / 2 : (R.Top + R.Bottom + h) / 2 - 1;
  // An even width gets a tip two pixels wide. With w = 8 in an area from 0 to 16, x is 7, a is 4
  // and a2 is 3, so the right side runs from 8 to 11 and the left side from 7 back to 4.
  const Integer a = w / 2, a2 = w % 2 == 0 ? a - 1 : a;
  SetPenColor(C, ALight);
  C->MoveTo(x + a, y + (h - 2) * dir);
  C->LineTo(x + a - a2, y);
  C->LineTo(x + a, y + (h - 1) * dir);
  // The pen changes to the dark colour before the base when descending, but after it when
  // ascending. The base is therefore dark in the first case and light in the second, while the
  // right side is light and the left side dark in both.
  if (!AAscending) SetPenColor(C, ADark);
  C->LineTo(x - a2, y + (h - 1) * dir);
  if (AAscending) SetPenColor(C, ADark);
  C->LineTo(x, y);
  C->LineTo(x - a2, y + (h - w % 2) * dir);
}

void TcxStandardLookAndFeelPainter::PaintBorder(TcxCanvas* ACanvas, const TRect& R) const {
  ACanvas->DrawTwoColorFrame(R, clBtnShadow, clBtnHighlight);
  ACanvas->DrawTwoColorFrame(Shrunk(R), cl3DDkShadow, cl3DLight);
}

// Draws two frame lines, or three for the default button, which gets a black line outside the
// usual raised pair. PaintButton insets the face by GetButtonBorderWidth for the same state, so a
// change in the number of lines has to be matched there.
void TcxStandardLookAndFeelPainter::PaintButtonBorder(TcxCanvas* ACanvas, const TRect& ARect,
                                                      TcxButtonState AState) const {
  TRect R = ARect;
  if (AState == cxbsPressed) {
    ACanvas->DrawTwoColorFrame(R, clBlack, clBlack);
    // Pressed uses one colour all round for each line, so the button looks flat rather than
    // raised, and it returns before the default button's extra frame.
    ACanvas->DrawTwoColorFrame(Shrunk(R), clBtnShadow, clBtnShadow);
    return;
  }
  if (AState == cxbsDefault) {
    ACanvas->DrawTwoColorFrame(R, clBlack, clBlack);
    R = Shrunk(R);
  }
  ACanvas->DrawTwoColorFrame(R, clBtnHighlight, cl3DDkShadow);
  ACanvas->DrawTwoColorFrame(Shrunk(R), cl3DLight, clBtnShadow);
}

// The call runs on the flat painter object, so its borders, face and symbol colours are used, not
// those of this class. Overriding colours here would not change this button.
void TcxStandardLookAndFeelPainter::PaintGroupExpandButton(TcxCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                           TcxButtonState AState) const {
  // Group expand buttons are drawn in the flat look even here.
  cxFlatPainter()->PaintGroupExpandButton(ACanvas, R, AExpanded, AState);
}

void TcxStandardLookAndFeelPainter::PaintExpandButton(TcxCanvas* ACanvas, const TRect& ARect, bool AExpanded,
                                                      TColor AColor) const {
  TRect R = ARect;
  ACanvas->DrawTwoColorFrame(R, clBtnHighlight, cl3DDkShadow);
  R = Shrunk(R);
  // Only the right and bottom lines of the inner frame are drawn. Taking one pixel off those two
  // sides afterwards keeps the fill away from them, while on the left and top it runs up to the
  // outer frame. For a button from 0 to 11, the shadow is at 9 and the fill covers 1 to 8.
  ACanvas->DrawTwoColorFrame(R, clBtnFace, clBtnShadow, TcxBorders{bRight, bBottom});
  --R.Right;
  --R.Bottom;
  ACanvas->FillRectColor(R, AColor == clDefault ? clBtnFace : AColor);
  // The cross is centred in ARect, not in the reduced R, which is no longer symmetrical after the
  // two sides were trimmed.
  DrawExpandCross(ACanvas, ARect, AExpanded, clBtnText);
  // Later painting of the row leaves the button alone.
  ACanvas->ExcludeFromClip(ARect);
}

void TcxStandardLookAndFeelPainter::PaintCheckBoxBorder(TcxCanvas* ACanvas, const TRect& R,
                                                        TcxButtonState AState) const {
  ACanvas->DrawTwoColorFrame(R, cl3DDkShadow, cl3DLight);
  ACanvas->DrawTwoColorFrame(Shrunk(R), clBtnShadow, clBtnHighlight);
}

namespace {
// Adjacent header cells join without a break in their raised edges.
void PaintJoinedHeaderBorder(TcxCanvas* C, const TRect& R, TcxBorders ANeighbors) {
  // The full edge is drawn on all sides first. The pixels below then replace parts of it, so they
  // have to follow.
  C->Draw3DEdge(R, false, false);
  if (ANeighbors.Contains(bLeft)) {
    // Where a cell has a left neighbour, the left edge is broken near its top and bottom by
    // face-coloured pixels, so the dividing line looks shorter than the cell and the outer edges
    // seem to run on.
    C->SetPixel(R.Left, R.Top + 1, clBtnFace);
    C->SetPixel(R.Left, R.Bottom - 2, clBtnFace);
  }
  if (ANeighbors.Contains(bRight)) {
    // The corner takes the highlight colour, which carries the light top edge through into the
    // next cell instead of ending it with a dark corner.
    C->SetPixel(R.Right - 1, R.Top, clBtnHighlight);
    C->SetPixel(R.Right - 1, R.Top + 1, clBtnFace);
    C->SetPixel(R.Right - 1, R.Bottom - 2, clBtnFace);
  }
}
}  // namespace

void TcxStandardLookAndFeelPainter::PaintHeaderBorder(TcxCanvas* ACanvas, const TRect& R, TcxBorders ANeighbors,
                                                      TcxBorders ABorders) const {
  PaintJoinedHeaderBorder(ACanvas, R, ANeighbors);
}

void TcxStandardLookAndFeelPainter::PaintSortingMark(TcxCanvas* ACanvas, const TRect& R, bool AAscending) const {
  DrawSortingMark(ACanvas, R, AAscending, clBtnHighlight, clBtnShadow);
}

void TcxFlatLookAndFeelPainter::PaintBorder(TcxCanvas* ACanvas, const TRect& R) const {
  ACanvas->DrawTwoColorFrame(R, clBtnShadow, clBtnHighlight);
}

// A single frame line, with its colours swapped while pressed so that the button looks sunken. The
// default button adds a black line outside it, which makes its border one pixel wider than in the
// other states.
void TcxFlatLookAndFeelPainter::PaintButtonBorder(TcxCanvas* ACanvas, const TRect& ARect,
                                                  TcxButtonState AState) const {
  TRect R = ARect;
  if (AState == cxbsPressed) {
    ACanvas->DrawTwoColorFrame(R, clBtnShadow, clBtnHighlight);
    return;
  }
  if (AState == cxbsDefault) {
    ACanvas->DrawTwoColorFrame(R, clBlack, clBlack);
    R = Shrunk(R);
  }
  ACanvas->DrawTwoColorFrame(R, clBtnHighlight, clBtnShadow);
}

void TcxFlatLookAndFeelPainter::PaintExpandButton(TcxCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                  TColor AColor) const {
  // The button is always drawn in its normal state. A clDefault AColor passes straight through,
  // because PaintButton gives it the same meaning.
  PaintButton(ACanvas, R, String(), cxbsNormal, true, AColor, clDefault);
  DrawExpandCross(ACanvas, R, AExpanded, clBtnText);
  ACanvas->ExcludeFromClip(R);
}

void TcxFlatLookAndFeelPainter::PaintCheckBoxBorder(TcxCanvas* ACanvas, const TRect& R, TcxButtonState AState) const {
  ACanvas->DrawTwoColorFrame(R, clBtnShadow, clBtnHighlight);
  // The second line has the colour of the box itself. It counts as border for the layout but looks
  // like part of the inside, so the tick area stays the same as with a two-line frame.
  ACanvas->DrawRectBorders(Shrunk(R), GetCheckBoxColor(AState), 1, cxBordersAll);
}

void TcxFlatLookAndFeelPainter::PaintHeaderBorder(TcxCanvas* ACanvas, const TRect& R, TcxBorders ANeighbors,
                                                  TcxBorders ABorders) const {
  PaintJoinedHeaderBorder(ACanvas, R, ANeighbors);
}

void TcxFlatLookAndFeelPainter::PaintSortingMark(TcxCanvas* ACanvas, const TRect& R, bool AAscending) const {
  DrawSortingMark(ACanvas, R, AAscending, clBtnHighlight, clBtnShadow);
}

// Draws the two-line frame of scroll buttons and the thumb in the standard look. The pressed form
// uses one colour per line, so no side looks raised.
void cxpainters::ScrollButtonBorder(TcxCanvas* C, const TRect& R, bool APressedArrow) {
  if (APressedArrow) {
    C->DrawTwoColorFrame(R, clBtnShadow, clBtnShadow);
    C->DrawTwoColorFrame(cxInflatedRect(R, -1, -1), clBtnFace, clBtnFace);
  } else {
    C->DrawTwoColorFrame(R, clBtnFace, cl3DDkShadow);
    C->DrawTwoColorFrame(cxInflatedRect(R, -1, -1), clBtnHighlight, clBtnShadow);
  }
}

// Draws one part of a scroll bar per call. A disabled thumb is not drawn at all, and what the
// caller painted beneath it stays visible. The hot state looks the same as normal in this style.
void TcxStandardLookAndFeelPainter::PaintScrollBarPart(TcxCanvas* ACanvas, bool AHorizontal, const TRect& R,
                                                        TcxScrollBarPart APart, TcxButtonState AState) const {
  if (IsRectEmpty(R) || (APart == sbpThumbnail && AState == cxbsDisabled)) return;
  if (AState == cxbsHot) AState = cxbsNormal;
  switch (APart) {
    case sbpPageUp:
    case sbpPageDown:
      ACanvas->FillRectangle(R, cxScrollBarPatternBitmap(AState == cxbsPressed));
      break;
    // The thumb has no pressed look here: its frame is always the raised one, whatever the state.
    case sbpThumbnail:
      ScrollButtonBorder(ACanvas, R, false);
      ACanvas->FillRectColor(cxInflatedRect(R, -GetButtonBorderWidth(cxbsNormal), -GetButtonBorderWidth(cxbsNormal)),
                             clBtnFace);
      break;
    case sbpLineUp:
    case sbpLineDown: {
      const bool pressed = AState == cxbsPressed;
      // A pressed arrow is drawn one pixel down and right by shifting the whole system control.
      TRect r = pressed ? cxShiftedRect(R, 1, 1) : R;
      UINT kind = AHorizontal ? (APart == sbpLineUp ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT)
                              : (APart == sbpLineUp ? DFCS_SCROLLUP : DFCS_SCROLLDOWN);
      if (AState == cxbsDisabled) kind |= DFCS_INACTIVE;
      if (pressed) kind |= DFCS_FLAT;
      DrawFrameControl(ACanvas->Handle(), r.AsRECT(), DFC_SCROLL, kind);
      // The frame follows the system control and uses the unshifted R. It replaces the control's
      // own edge and covers the row and column left bare by the shift. If it came first,
      // DrawFrameControl would paint over it.
      ScrollButtonBorder(ACanvas, R, pressed);
      break;
    }
    default: break;
  }
}

void TcxFlatLookAndFeelPainter::PaintScrollBarPart(TcxCanvas* ACanvas, bool AHorizontal, const TRect& R,
                                                    TcxScrollBarPart APart, TcxButtonState AState) const {
  if (IsRectEmpty(R) || (APart == sbpThumbnail && AState == cxbsDisabled)) return;
  if (AState == cxbsHot) AState = cxbsNormal;
  switch (APart) {
    case sbpPageUp:
    case sbpPageDown:
      ACanvas->FillRectangle(R, cxScrollBarPatternBitmap(AState == cxbsPressed));
      break;
    case sbpThumbnail:
      // Unlike the standard look, the thumb goes through PaintButton with its state, so it does
      // look sunken while pressed.
      PaintButton(ACanvas, R, String(), AState);
      break;
    case sbpLineUp:
    case sbpLineDown: {
      PaintButton(ACanvas, R, String(), AState);
      // The arrow area is inset by the normal border width in every state, so the arrow keeps its
      // size and moves only by the shift that PaintStateArrow adds.
      const Integer b = GetButtonBorderWidth(cxbsNormal);
      const TcxArrowPointing dir = AHorizontal ? (APart == sbpLineUp ? apLeft : apRight)
                                               : (APart == sbpLineUp ? apUp : apDown);
      PaintStateArrow(ACanvas, cxInflatedRect(R, -b, -b), AState, dir);
      break;
    }
    default: break;
  }
}

void TcxUltraFlatLookAndFeelPainter::PaintBorder(TcxCanvas* ACanvas, const TRect& R) const {
  ACanvas->DrawRectBorders(R, clBtnShadow, 1, cxBordersAll);
}

TColor TcxUltraFlatLookAndFeelPainter::GetButtonFaceColor(TcxButtonState AState) const {
  // Only hot and pressed have a tint of their own. Normal, default and disabled share the plain
  // face colour, and PaintHeaderSectionContent relies on this for its disabled background.
  switch (AState) {
    case cxbsHot: return cxLightHotColor();
    case cxbsPressed: return cxLightPressedColor();
    default: return clBtnFace;
  }
}

TRect TcxUltraFlatLookAndFeelPainter::CalcButtonFocusRect(TcxCanvas* ACanvas, const TRect& R) const {
  // One pixel closer to the edge than in the base painter. The full rectangle is returned for
  // buttons of 6 pixels or less in either direction.
  TRect r = cxInflatedRect(R, -3, -3);
  return IsRectEmpty(r) ? R : r;
}

TColor TcxUltraFlatLookAndFeelPainter::GetButtonSymbolColor(TcxButtonState AState, TColor ADefaultColor) const {
  // The pressed colour overrides even a text colour given by the caller, because it has to stand
  // out from the pressed face colour. The other states follow the base rules.
  if (AState == cxbsPressed) return clHighlightText;
  return TcxCustomLookAndFeelPainter::GetButtonSymbolColor(AState, ADefaultColor);
}

// This look has one thin line whose colour shows the state: highlight for hot and pressed, shadow
// for disabled. Only the default button has two lines.
void TcxUltraFlatLookAndFeelPainter::PaintButtonBorder(TcxCanvas* ACanvas, const TRect& R,
                                                       TcxButtonState AState) const {
  if (AState == cxbsDefault) {
    ACanvas->DrawRectBorders(R, clWindowFrame, 1, cxBordersAll);
    ACanvas->DrawRectBorders(Shrunk(R), clWindowFrame, 1, cxBordersAll);
    return;
  }
  const TColor c = AState == cxbsNormal ? clBtnText : AState == cxbsDisabled ? clBtnShadow : clHighlight;
  ACanvas->DrawRectBorders(R, c, 1, cxBordersAll);
}

void TcxUltraFlatLookAndFeelPainter::PaintExpandButton(TcxCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                       TColor AColor) const {
  // The frame is drawn directly rather than through PaintButton, whose normal border here would
  // use the darker text colour instead of the shadow colour.
  ACanvas->DrawRectBorders(R, clBtnShadow, 1, cxBordersAll);
  ACanvas->FillRectColor(Shrunk(R), AColor == clDefault ? clBtnFace : AColor);
  DrawExpandCross(ACanvas, R, AExpanded, clBtnText);
  ACanvas->ExcludeFromClip(R);
}

void TcxUltraFlatLookAndFeelPainter::PaintCheckBoxBorder(TcxCanvas* ACanvas, const TRect& R,
                                                         TcxButtonState AState) const {
  ACanvas->DrawRectBorders(R, clBtnText, 1, cxBordersAll);
  ACanvas->DrawRectBorders(Shrunk(R), GetCheckBoxColor(AState), 1, cxBordersAll);
}

void TcxUltraFlatLookAndFeelPainter::PaintHeaderBorder(TcxCanvas* ACanvas, const TRect& R, TcxBorders ANeighbors,
                                                       TcxBorders ABorders) const {
  // Each cell always draws its right and bottom lines, and its left and top lines only when
  // ABorders asks for them. With the sets from CalcHeaderBorders, a line between two cells is thus
  // drawn once, by the cell to the left or above.
  TcxBorders lines{bRight, bBottom};
  if (ABorders.Contains(bLeft)) lines.Include(bLeft);
  if (ABorders.Contains(bTop)) lines.Include(bTop);
  ACanvas->DrawRectBorders(R, clBtnText, 1, lines);
}

void TcxUltraFlatLookAndFeelPainter::PaintSortingMark(TcxCanvas* ACanvas, const TRect& R, bool AAscending) const {
  // The same colour for light and dark gives a plain, one-tone outline.
  DrawSortingMark(ACanvas, R, AAscending, clBtnShadow, clBtnShadow);
}

// Returns the sides on which a cell has a line of its own. A cell with neighbours left and right
// keeps top, right and bottom. PaintHeaderBorder, CalcHeaderContentRect and ExpandHeaderRect all
// depend on this division.
TcxBorders TcxUltraFlatLookAndFeelPainter::CalcHeaderBorders(TcxBorders ANeighbors) const {
  // Adjacent cells share the line of the cell before them.
  TcxBorders b = cxBordersAll;
  if (ANeighbors.Contains(bLeft)) b.Exclude(bLeft);
  if (ANeighbors.Contains(bTop)) b.Exclude(bTop);
  return b;
}

// The hot state is passed on here, not turned into normal as in the standard and flat looks,
// because PaintButton shows it with its own face and frame colours. The arrow is also sized by the
// full R, without taking off the border.
void TcxUltraFlatLookAndFeelPainter::PaintScrollBarPart(TcxCanvas* ACanvas, bool AHorizontal, const TRect& R,
                                                        TcxScrollBarPart APart, TcxButtonState AState) const {
  if (IsRectEmpty(R) || (APart == sbpThumbnail && AState == cxbsDisabled)) return;
  switch (APart) {
    case sbpPageUp:
    case sbpPageDown:
      ACanvas->FillRectangle(R, cxScrollBarPatternBitmap(AState == cxbsPressed));
      break;
    case sbpThumbnail:
      PaintButton(ACanvas, R, String(), AState);
      break;
    case sbpLineUp:
    case sbpLineDown:
      PaintButton(ACanvas, R, String(), AState);
      PaintStateArrow(ACanvas, R, AState,
                      AHorizontal ? (APart == sbpLineUp ? apLeft : apRight) : (APart == sbpLineUp ? apUp : apDown));
      break;
    default: break;
  }
}

TcxLookAndFeelPainterClass cxUltraFlatPainter() {
  // The object is built on the first call and lives until the program ends. Every call returns the
  // same pointer, so callers can compare painters by address and must not delete them. The two
  // accessors below work alike.
  static const TcxUltraFlatLookAndFeelPainter painter;
  return &painter;
}

TcxLookAndFeelPainterClass cxFlatPainter() {
  static const TcxFlatLookAndFeelPainter painter;
  return &painter;
}

TcxLookAndFeelPainterClass cxStandardPainter() {
  static const TcxStandardLookAndFeelPainter painter;
  return &painter;
}

// ---------------------------------------------------------------------------
// Base painter: the operations beyond buttons, check boxes and headers.

void TcxCustomLookAndFeelPainter::PaintNavigationButtonContent(TcxCanvas* ACanvas, const TRect& ARect,
                                                               const TRect& AArrowRect, bool AIsNext,
                                                               TcxButtonState AState) const {
  // Framed on every side but the one that joins the neighbouring button.
  const TcxBorders sides = AIsNext ? TcxBorders{bLeft, bTop, bBottom} : TcxBorders{bTop, bRight, bBottom};
  ACanvas->FillRectColor(ARect, clBtnFace);
  ACanvas->DrawRectBorders(ARect, clBtnShadow, 1, sides);
  // Moves in by one pixel at the top, the bottom and the outer side only. The inner frame then
  // lies just inside the outer line, while both still reach the edge where the two buttons meet.
  TRect R = cxInflatedRectSides(ARect, 0, -1, 0, -1);
  if (AIsNext) ++R.Left;
  else --R.Right;
  const bool pressed = AState == cxbsPressed;
  // Swapping light and dark makes the button look pressed. The frame uses the same set of sides as
  // the outer line, so the joining edge stays open.
  ACanvas->DrawTwoColorFrame(R, pressed ? clBtnShadow : clBtnHighlight, pressed ? clBtnHighlight : clBtnFace, sides);
  PaintNavigationArrow(ACanvas, AArrowRect, AIsNext, GetButtonSymbolColor(AState));
}

TRect TcxCustomLookAndFeelPainter::CalcFooterCellContentRect(const TRect& ABounds) const {
  const Integer b = GetFooterCellBorderWidth();
  return cxInflatedRect(ABounds, -b, -b);
}

TRect TcxCustomLookAndFeelPainter::CalcFooterCellTextRect(const TRect& ABounds) const {
  // The text starts 2 pixels inside the content area, which itself lies inside the cell's border,
  // so a wider footer border moves the text along with it.
  return cxInflatedRect(CalcFooterCellContentRect(ABounds), -2, -2);
}

// The TRect holds four border widths, not a position. Here they are the same for every button, and
// the ultra-flat painter makes them depend on the button's place in the group.
TRect TcxCustomLookAndFeelPainter::CalcGroupButtonBorders(Integer AButtonCount, Integer AButtonIndex) const {
  const Integer b = GetButtonBorderWidth(cxbsNormal);
  return TRect(b, b, b, b);
}

void TcxCustomLookAndFeelPainter::PaintGroupButton(TcxCanvas* ACanvas, const TRect& R, TcxButtonState AState,
                                                   Integer AButtonCount, Integer AButtonIndex,
                                                   TColor ABackgroundColor) const {
  PaintButton(ACanvas, R, String(), AState);
}

TSize TcxCustomLookAndFeelPainter::CalcCheckBoxSize() const { return cxCheckBoxSize(); }

void TcxCustomLookAndFeelPainter::PaintRadioButton(TcxCanvas* ACanvas, Integer X, Integer Y, TcxButtonState AState,
                                                   bool AChecked, bool AFocused, TColor ABrushColor,
                                                   bool AIsDesigning) const {
  // The image list does the drawing, and CalcRadioButtonSize asks the same list for its size, so
  // layout and picture stay in step.
  cxGetRadioButtonImageList()->Draw(ACanvas, X, Y, cxKindOfPainterStyle(GetPainterStyle()), AState, AChecked,
                                    AFocused, ABrushColor, AIsDesigning);
}

TSize TcxCustomLookAndFeelPainter::CalcRadioButtonSize() const { return cxGetRadioButtonImageList()->GetSize(); }

void TcxCustomLookAndFeelPainter::PaintHeaderPlain(TcxCanvas* ACanvas, const TRect& ABounds, const TRect& ATextBounds,
                                                   TcxBorders ANeighbors, TcxBorders ABorders, TcxButtonState AState,
                                                   TAlignment AAlignmentHorz, TcxVerticalAlignment AAlignmentVert,
                                                   bool AMultiLine, bool AShowEndEllipsis, const String& AText,
                                                   TFont* AFont, TColor ATextColor, TColor ABackColor,
                                                   const TcxDrawBackgroundEvent& AOnDrawBackground) const {
  PaintHeader(ACanvas, ABounds, ATextBounds, ANeighbors, ABorders, AState, AAlignmentHorz, AAlignmentVert, AMultiLine,
              AShowEndEllipsis, AText, AFont, ATextColor, ABackColor, AOnDrawBackground, false, false);
}

void TcxCustomLookAndFeelPainter::InvertHeaderRect(TcxCanvas* ACanvas, const TRect& R) const {
  // Inverting the same rectangle a second time brings the old pixels back, so a highlight can be
  // removed by repeating the call with the same R.
  ACanvas->InvertRect(R);
}

void TcxCustomLookAndFeelPainter::PaintHeaderSection(TcxCanvas* ACanvas, const TRect& R, const TRect& ATextBounds,
                                                     TcxBorders ANeighbors, TcxBorders ABorders,
                                                     TcxButtonState AState, TAlignment AAlignmentHorz,
                                                     TcxVerticalAlignment AAlignmentVert, bool AMultiLine,
                                                     bool AShowEndEllipsis, const String& AText, TFont* AFont,
                                                     TColor ATextColor, TColor ABackColor) const {
  // The border and the content rectangle both depend on the state, since the border width may
  // differ between states. Both have to be given the same AState.
  PaintHeaderSectionBorder(ACanvas, R, ABorders, AState);
  PaintHeaderSectionContent(ACanvas, CalcHeaderSectionContentRect(R, AState), ATextBounds, AState, AAlignmentHorz,
                            AAlignmentVert, AMultiLine, AShowEndEllipsis, AText, AFont, ATextColor, ABackColor);
}

void TcxCustomLookAndFeelPainter::PaintHeaderSectionContent(TcxCanvas* ACanvas, const TRect& R,
                                                            const TRect& ATextBounds, TcxButtonState AState,
                                                            TAlignment AAlignmentHorz,
                                                            TcxVerticalAlignment AAlignmentVert, bool AMultiLine,
                                                            bool AShowEndEllipsis, const String& AText, TFont* AFont,
                                                            TColor ATextColor, TColor ABackColor) const {
  ACanvas->FillRectColor(R, ABackColor);
  PaintHeaderSectionText(ACanvas, CalcHeaderSectionTextRect(ATextBounds, AState), AState, AAlignmentHorz,
                         AAlignmentVert, AMultiLine, AShowEndEllipsis, AText, AFont, ATextColor);
}

// Draws the caption of a header section. The caller passes a rectangle that already includes the
// shift for the pressed state.
void TcxCustomLookAndFeelPainter::PaintHeaderSectionText(TcxCanvas* ACanvas, const TRect& ATextBounds,
                                                         TcxButtonState AState, TAlignment AAlignmentHorz,
                                                         TcxVerticalAlignment AAlignmentVert, bool AMultiLine,
                                                         bool AShowEndEllipsis, const String& AText, TFont* AFont,
                                                         TColor ATextColor) const {
  if (AText.empty()) return;
  if (AFont) ACanvas->SetFont(AFont);
  const Cardinal flags = TextFlags(AAlignmentHorz, AAlignmentVert, AMultiLine, AShowEndEllipsis);
  ACanvas->Brush()->SetStyle(bsClear);
  // A disabled caption is drawn twice: in the highlight colour one pixel down and right, then in
  // the shadow colour at its real place. The clear brush set above keeps the second pass from
  // wiping out the first. ATextColor has no effect in this state.
  if (AState == cxbsDisabled) {
    ACanvas->Font()->SetColor(clBtnHighlight);
    ACanvas->PaintText(AText, cxShiftedRect(ATextBounds, 1, 1), flags);
    ACanvas->Font()->SetColor(clBtnShadow);
  } else if (ATextColor != clDefault && ATextColor != clNone) {
    ACanvas->Font()->SetColor(ATextColor);
  }
  ACanvas->PaintText(AText, ATextBounds, flags);
  ACanvas->Brush()->SetStyle(bsSolid);
}

void TcxCustomLookAndFeelPainter::PaintSideBandedRect(TcxCanvas* ACanvas, const TRect& R, Integer ASideWidth,
                                                      TColor AMiddleColor, const TcxViewParams& ASideParams) const {
  // Caps the bands at half the width so they cannot overlap. With R 10 pixels wide and ASideWidth
  // 8, each band is 5 wide and nothing is left for the middle. With 11, one middle column remains.
  const Integer w = std::min<Integer>(ASideWidth, (R.Right - R.Left) / 2);
  PaintViewParams(ACanvas, TRect(R.Left, R.Top, R.Left + w, R.Bottom), ASideParams);
  PaintViewParams(ACanvas, TRect(R.Right - w, R.Top, R.Right, R.Bottom), ASideParams);
  ACanvas->FillRectColor(TRect(R.Left + w, R.Top, R.Right - w, R.Bottom), AMiddleColor);
}

// Widens a header rectangle over the lines that belong to its neighbours. A side grows only if it
// is requested in ASides and CalcHeaderBorders leaves it to the neighbour. In the ultra-flat look
// with a left neighbour, asking for left and top widens only the left, as the cell already has its
// own top line.
TRect TcxCustomLookAndFeelPainter::ExpandHeaderRect(const TRect& R, TcxBorders ANeighbors, TcxBorders ASides) const {
  const TcxBorders own = CalcHeaderBorders(ANeighbors);
  const Integer b = GetHeaderBorderWidth();
  auto grow = [&](TcxBorder side) { return ASides.Contains(side) && !own.Contains(side) ? b : 0; };
  return cxInflatedRectSides(R, grow(bLeft), grow(bTop), grow(bRight), grow(bBottom));
}

TRect TcxCustomLookAndFeelPainter::CalcHeaderSectionTextRect(const TRect& R, TcxButtonState AState) const {
  // The text moves by one pixel while pressed. Only the text rectangle changes, so background and
  // border stay in place.
  return AState == cxbsPressed ? cxShiftedRect(R, 1, 1) : R;
}

TRect TcxCustomLookAndFeelPainter::CalcHeaderSectionContentRect(const TRect& R, TcxButtonState AState) const {
  const Integer b = GetHeaderSectionBorderWidth(AState);
  return cxInflatedRect(R, -b, -b);
}

void TcxCustomLookAndFeelPainter::PaintFooterCell(TcxCanvas* ACanvas, const TRect& R, TAlignment AAlignmentHorz,
                                                  TcxVerticalAlignment AAlignmentVert, bool AMultiLine,
                                                  const String& AText, TFont* AFont, TColor ATextColor,
                                                  TColor ABackColor,
                                                  const TcxDrawBackgroundEvent& AOnDrawBackground) const {
  PaintFooterCellBorder(ACanvas, R);
  PaintCellContent(ACanvas, CalcFooterCellContentRect(R), CalcFooterCellTextRect(R), cxbsDefault, AAlignmentHorz,
                   AAlignmentVert, AMultiLine, false, AText, AFont, ATextColor, ABackColor, AOnDrawBackground, true);
}

void TcxCustomLookAndFeelPainter::PaintFooterContent(TcxCanvas* ACanvas, const TRect& R,
                                                     const TcxViewParams& AViewParams) const {
  if (!IsRectEmpty(R)) PaintViewParams(ACanvas, R, AViewParams);
}

void TcxCustomLookAndFeelPainter::PaintFilterCloseButton(TcxCanvas* ACanvas, const TRect& ARect,
                                                         TcxButtonState AState) const {
  PaintButtonBorder(ACanvas, ARect, AState);
  // The inset uses the normal border width whatever the state, so the X does not change its place
  // when the border of another state is thicker.
  const Integer b = GetButtonBorderWidth(cxbsNormal);
  TRect R = cxInflatedRect(ARect, -b, -b);
  ACanvas->FillRectColor(R, GetButtonFaceColor(AState));
  // An X of the two diagonals, drawn twice for a two-pixel stroke.
  Integer s = CalcFilterCloseButtonSize().X / 2;
  // An odd size gives both diagonals a shared middle pixel. A button size of 16 gives 8, which is
  // lowered to 7.
  if (s % 2 == 0) --s;
  const TcxButtonState symbolState = GetButtonSymbolState(AState);
  Integer x = (R.Left + R.Right - s) / 2, y = (R.Top + R.Bottom - s) / 2;
  // The shift and the colour follow the symbol state returned by GetButtonSymbolState, which is
  // allowed to differ from the button's own state.
  if (symbolState == cxbsPressed) {
    ++x;
    ++y;
  }
  SetPenColor(ACanvas, GetButtonSymbolColor(symbolState));
  for (Integer k = 0; k < 2; ++k) {
    ACanvas->MoveTo(x + k, y);
    ACanvas->LineTo(x + k + s, y + s);
    ACanvas->MoveTo(x + k, y + s - 1);
    // A line does not include its end point, so each end lies one step past the last pixel wanted.
    // With s = 7 this stroke starts at row y + 6 and its last pixel is at row y, which matches the
    // rows of the other diagonal.
    ACanvas->LineTo(x + k + s, y - 1);
  }
}

void TcxCustomLookAndFeelPainter::PaintGripBars(TcxCanvas* ACanvas, const TRect& R, TColor AColor) const {
  SetPenColor(ACanvas, AColor);
  const Integer x0 = R.Left + 3;
  // Five bars, one on every second row, take up 9 rows in all, which is the height being centred.
  Integer y = (R.Top + R.Bottom - 9) / 2;
  for (Integer i = 0; i < 5; ++i, y += 2) {
    ACanvas->MoveTo(x0 + 2, y);
    // The bars stop 3 pixels before the right edge, the same margin as on the left. In an area
    // from 0 to 20 the dots are at 3 and the bars cover 5 to 16. Only the first, third and fifth
    // bars have a dot.
    ACanvas->LineTo(x0 + (R.Right - R.Left - 6), y);
    if (i % 2 == 0) ACanvas->SetPixel(x0, y, AColor);
  }
}

void TcxCustomLookAndFeelPainter::PaintIndicatorImage(TcxCanvas* ACanvas, const TRect& R, Integer AKind) const {
  TImageList* images = cxIndicatorImages();
  // Kinds count from 1, so kind 1 draws image 0. Zero and numbers past the end of the list draw
  // nothing, which lets a caller use 0 for an empty indicator.
  if (AKind < 1 || AKind > images->Count()) return;
  const Integer x = (R.Left + R.Right - images->Width()) / 2, y = (R.Top + R.Bottom - images->Height()) / 2;
  images->Draw(ACanvas->Canvas(), x, y, AKind - 1);
}

void TcxCustomLookAndFeelPainter::PaintIndicatorCell(TcxCanvas* ACanvas, const TRect& R, Integer AKind,
                                                     TColor ABackColor,
                                                     const TcxDrawBackgroundEvent& AOnDrawBackground) const {
  // The borders are those of a cell with neighbours above and below, so stacked indicator cells
  // share their lines. The empty text makes PaintCellContent return early, and the null font is
  // never used.
  PaintHeader(ACanvas, R, R, TcxBorders(), CalcHeaderBorders(TcxBorders{bTop, bBottom}), cxbsNormal, taLeftJustify,
              vaTop, false, false, String(), nullptr, clNone, ABackColor, AOnDrawBackground);
  // The image has to follow the header, whose background would otherwise cover it.
  PaintIndicatorImage(ACanvas, R, AKind);
}

void TcxCustomLookAndFeelPainter::PaintIndicatorHeader(TcxCanvas* ACanvas, const TRect& R, Integer AKind,
                                                       TColor ABackColor,
                                                       const TcxDrawBackgroundEvent& AOnDrawBackground) const {
  PaintHeaderPlain(ACanvas, R, R, TcxBorders(), cxBordersAll, cxbsNormal, taLeftJustify, vaTop, false, false,
                   String(), nullptr, clNone, ABackColor, AOnDrawBackground);
  PaintIndicatorImage(ACanvas, R, AKind);
}

void TcxCustomLookAndFeelPainter::CalcNavigationButtonMetrics(bool AIsNext, TRect& ABorders,
                                                              TSize& AArrowSize) const {
  // The rectangle holds widths for the four sides. The side that joins the other button has width
  // 0, as it has no frame line there: the right side for next, the left side for previous.
  ABorders = AIsNext ? TRect(2, 6, 0, 6) : TRect(0, 6, 2, 6);
  AArrowSize = TSize(7, 7);
}

// Places the arrow and the turned text in a navigation button. AContentRect is both input and
// output: without text it shrinks to fit the arrow, and with a long text it grows, so the caller
// has to use the changed rectangle. The arrow gets a zone three times its own height.
void TcxCustomLookAndFeelPainter::CalcNavigationButtonLayout(bool AIsNext, bool ANoText, const TSize& ATextSize1,
                                                             const TSize& ATextSize2, TRect& AContentRect,
                                                             TRect& ATextRect, TRect& AArrowRect) const {
  TRect B;
  TSize arrow;
  CalcNavigationButtonMetrics(AIsNext, B, arrow);
  const Integer aw = arrow.cx, ah = arrow.cy, k = 3 * ah;
  auto centred = [&](const TRect& area) {
    const Integer x = (area.Left + area.Right - aw) / 2, y = (area.Top + area.Bottom - ah) / 2;
    return TRect(x, y, x + aw, y + ah);
  };
  if (ANoText) {
    ATextRect = TRect(0, 0, 0, 0);
    // The new top is computed from the old bottom, so the order of these two lines matters. With
    // the base metrics and a content area from 0 to 100, the top becomes (100 - 12 - 21) / 2 = 33
    // and the bottom 66. The arrow then starts at 46.
    AContentRect.Top = (AContentRect.Top + AContentRect.Bottom - B.Top - B.Bottom - k) / 2;
    AContentRect.Bottom = AContentRect.Top + k + B.Top + B.Bottom;
    AArrowRect = centred(AContentRect);
    return;
  }
  const TRect I(AContentRect.Left + B.Left, AContentRect.Top + B.Top, AContentRect.Right - B.Right,
                AContentRect.Bottom - B.Bottom);
  AArrowRect = centred(TRect(I.Left, I.Top, I.Right, I.Top + k));
  ATextRect = TRect(I.Left, I.Top + k + 5, I.Right, I.Bottom - 2 * ah);
  // The text runs turned by a quarter: its width needs the height.
  const Integer dy = std::max(ATextSize1.cx, ATextSize2.cx) - (ATextRect.Bottom - ATextRect.Top);
  // The longer of the two texts decides, so two buttons laid out with the same pair of sizes grow
  // alike. Continuing the example, a text length of 60 gives dy = 12. The text area becomes 20 to
  // 92, the content -12 to 112, and the arrow moves from 13 to 1. The rectangle can thus extend
  // past where it started.
  if (dy >= 1) {
    AArrowRect = cxShiftedRect(AArrowRect, 0, -dy);
    ATextRect = cxInflatedRect(ATextRect, 0, dy);
    AContentRect = cxInflatedRect(AContentRect, 0, dy);
  }
}

// Draws small solid triangles at the ends of a header. Bit 1 of AArrows asks for the left one and
// bit 2 for the right one, and both may be set.
void TcxCustomLookAndFeelPainter::DrawHeaderArrows(TcxCanvas* ACanvas, const TRect& ARect, Integer AArrows,
                                                   Integer AOffset) const {
  const Integer b = GetBorderWidth();
  TRect R = cxInflatedRectSides(cxShiftedRect(ARect, 0, b), 0, -1, 0, -1);
  Integer h = (R.Bottom - R.Top) / 2;
  // An odd height gives the tip a single middle row. A trimmed height of 20 gives 10, then 9, so
  // the triangle is 5 columns deep. Heights of 0 and 1 end up below 1 and draw nothing.
  if (h % 2 == 0) --h;
  if (h < 1) return;
  const Integer depth = (h + 1) / 2, top = (R.Top + R.Bottom - h) / 2;
  ACanvas->Brush()->SetStyle(bsSolid);
  ACanvas->SetBrushColor(clWindowText);
  SetPenColor(ACanvas, clWindowText);
  if (AArrows & 1) {
    // Pointing left, the back edge Offset - 1 pixels inside the left end.
    const Integer back = R.Left + AOffset - 1, tip = back - depth + 1;
    const TPoint p[3] = {TPoint(back, top), TPoint(tip, top + h / 2), TPoint(back, top + h - 1)};
    ACanvas->DrawPolygon(p, 3);
  }
  if (AArrows & 2) {
    const Integer back = R.Right - AOffset, tip = back + depth - 1;
    const TPoint p[3] = {TPoint(back, top), TPoint(tip, top + h / 2), TPoint(back, top + h - 1)};
    ACanvas->DrawPolygon(p, 3);
  }
}

void TcxCustomLookAndFeelPainter::PaintHeaderWithArrows(TcxCanvas* ACanvas, const TRect& R, const String& AText,
                                                        TcxBorders ANeighbors, const TcxViewParams& AViewParams,
                                                        Integer AArrows, Integer AOffset,
                                                        const TcxDrawBackgroundEvent& AOnDrawBackground) const {
  PaintHeader(ACanvas, R, R, ANeighbors, CalcHeaderBorders(ANeighbors), cxbsNormal, taCenter, vaCenter, false, false,
              AText, AViewParams.Font, AViewParams.TextColor, AViewParams.Color, AOnDrawBackground);
  // The arrows come after the header because its background would cover them. They may lie on top
  // of the centred text if the cell is narrow.
  DrawHeaderArrows(ACanvas, R, AArrows, AOffset);
}

// The flat form draws only the outline and leaves the inside as it was, while the other form also
// fills it from AViewParams. AProgressRect is painted exactly as given, so the caller has to keep
// it within the frame.
void TcxCustomLookAndFeelPainter::PaintProgressBar(TcxCanvas* ACanvas, const TRect& R, const TRect& AProgressRect,
                                                   const TcxViewParams& AViewParams, bool AFlat) const {
  const TColor grey = TColor(128 | 128 << 8 | 128 << 16);
  if (AFlat) ACanvas->DrawRectBorders(R, grey, 1, cxBordersAll);
  else ACanvas->FillRectWithBorders(R, AViewParams, cxBordersAll, grey, 1);
  // Red is in the lowest byte of a TColor and blue in the third, so this is a dark blue.
  ACanvas->FillRectColor(AProgressRect, TColor(0 | 0 << 8 | 128 << 16));
}

// Paints a navigation button with its text running from top to bottom. An empty text rectangle,
// such as the one CalcNavigationButtonLayout returns when there is no text, needs no turning and
// is painted straight onto the canvas.
void TcxCustomLookAndFeelPainter::PaintRotatedNavigationButton(TcxCanvas* ACanvas, const TRect& R, bool AIsNext,
                                                               TcxButtonState AState, const String& AText,
                                                               const TRect& ATextRect, const TRect& AArrowRect) const {
  if (IsRectEmpty(ATextRect)) return PaintNavigationButtonContent(ACanvas, R, AArrowRect, AIsNext, AState);
  // Drawn off screen over a copy of what lies under R, the text turned by a
  // quarter, then copied back.
  TcxBitmap bmp(R.Right - R.Left, R.Bottom - R.Top);
  // Copying the existing pixels first means that anything the button does not paint comes back
  // unchanged. This has to happen before the origin is moved, because the copy uses the bitmap's
  // own coordinates.
  cxCopyRectBits(bmp.Canvas()->Handle(), ACanvas->Handle(), bmp.ImageRect(), SRCCOPY, R.TopLeft());
  TcxCanvas* c = bmp.cxCanvas();
  // Moves the origin so that R's top left corner falls on the bitmap's first pixel. The button,
  // arrow and text code below can then use the same coordinates as on the real canvas.
  c->SetWindowOrigin(R.TopLeft());
  PaintNavigationButtonContent(c, R, AArrowRect, AIsNext, AState);
  LOGFONTW lf{};
  // The font is read from the target canvas, because the bitmap has a canvas of its own that does
  // not share its settings.
  cxReadLogFont(HFONT(GetCurrentObject(ACanvas->Handle(), OBJ_FONT)), lf);
  // The angle is in tenths of a degree counted counterclockwise, so 2700 turns the text to run
  // downward. Both fields are set to the same value, so the letters turn with the line.
  lf.lfEscapement = lf.lfOrientation = 2700;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(c->Handle(), font);
  SetBkMode(c->Handle(), TRANSPARENT);
  SetTextColor(c->Handle(), ColorToRGB(GetButtonSymbolColor(AState, ACanvas->Font()->Color())));
  // Turned this way, the top of the letters faces right. The text therefore starts at the top
  // right corner, runs down from there and extends to the left. The rectangle clips what does not
  // fit.
  cxExtTextOutAt(c->Handle(), AText, TPoint(ATextRect.Right - 1, ATextRect.Top), ETO_CLIPPED, ATextRect);
  // A font must not be deleted while it is selected in a device context, so the old one goes back
  // first.
  SelectObject(c->Handle(), old);
  DeleteObject(font);
  // The origin has to be zero again before the bitmap is drawn, or the copy would read from
  // shifted coordinates.
  c->SetWindowOrigin(TPoint(0, 0));
  ACanvas->Canvas()->Draw(R.Left, R.Top, &bmp);
}

void TcxCustomLookAndFeelPainter::PaintNavigationArrow(TcxCanvas* ACanvas, const TRect& R, bool AIsNext,
                                                       TColor AColor) const {
  // Two-pixel bars, a pair per row from the outer rows toward the middle,
  // moving one pixel per row toward the side the arrow points to, and a
  // one-pixel column on the side it points away from.
  const Integer h = R.Bottom - R.Top, steps = (h + 1) / 2;
  // For a 7 by 7 arrow there are 4 steps. A next arrow starts at columns 1 and 2 in rows 0 and 6
  // and ends at columns 4 and 5 in row 3, where both fills hit the same row. Right - 3 - i gives
  // the mirror image for the other direction: columns 4 and 5 first, 1 and 2 last.
  for (Integer i = 0; i < steps; ++i) {
    const Integer x = AIsNext ? R.Left + 1 + i : R.Right - 3 - i;
    ACanvas->FillRectColor(TRect(x, R.Top + i, x + 2, R.Top + i + 1), AColor);
    ACanvas->FillRectColor(TRect(x, R.Bottom - 1 - i, x + 2, R.Bottom - i), AColor);
  }
  const Integer col = AIsNext ? R.Left : R.Right - 1;
  ACanvas->FillRectColor(TRect(col, R.Top, col + 1, R.Bottom), AColor);
}

namespace {
TColor Rgb(int r, int g, int b) { return TColor(r | g << 8 | b << 16); }

// A point at an angle measured clockwise from 3 o'clock.
TPoint ClockPoint(double cx, double cy, double rx, double ry, double angle) {
  // Screen rows grow downward, so adding the sine makes growing angles run clockwise. Separate
  // radii let the dial become an ellipse when its area is not square.
  return TPoint(Integer(std::lround(cx + rx * std::cos(angle))), Integer(std::lround(cy + ry * std::sin(angle))));
}
}  // namespace

// Draws an analogue clock: marks, background, then the hour, minute and second hands. The hands
// come last and without the reduced clip region, since they may cross any part of the dial.
void TcxCustomLookAndFeelPainter::PaintClock(TcxCanvas* ACanvas, const TRect& R, TDateTime ATime,
                                             TColor ABackgroundColor, TColor AMinuteDotColor) const {
  const double pi = 3.14159265358979323846;
  const Integer cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
  // Two pixels less than half the size keeps the hour marks, which reach one pixel out from their
  // centre, inside R.
  const double rx = (R.Right - R.Left) / 2.0 - 2, ry = (R.Bottom - R.Top) / 2.0 - 2;
  const TColor teal = Rgb(0, 128, 128), aqua = Rgb(0, 255, 255);
  // Marks on the dial, kept out of the background fill by the clip region.
  ACanvas->PushClipRegion();
  const bool minuteDots = AMinuteDotColor != clNone && AMinuteDotColor != clDefault;
  for (Integer i = 0; i < 60; ++i) {
    const bool hour = i % 5 == 0;
    // Hour marks are always drawn. The dots between them appear only if a real colour was given
    // for them.
    if (!hour && !minuteDots) continue;
    const TPoint p = ClockPoint(cx, cy, rx, ry, i * 2 * pi / 60);
    if (!hour) {
      ACanvas->SetPixel(p.X, p.Y, AMinuteDotColor);
      ACanvas->ExcludeFromClip(TRect(p.X, p.Y, p.X + 1, p.Y + 1));
      continue;
    }
    // A raised square of 3 by 3 pixels. The strips overlap at the corners, so their order counts:
    // the dark ones come last and take the bottom left and top right corners. The centre pixel is
    // then set on its own.
    ACanvas->FillRectColor(TRect(p.X - 1, p.Y - 1, p.X + 2, p.Y), aqua);
    ACanvas->FillRectColor(TRect(p.X - 1, p.Y - 1, p.X, p.Y + 2), aqua);
    ACanvas->FillRectColor(TRect(p.X - 1, p.Y + 1, p.X + 2, p.Y + 2), clBtnText);
    ACanvas->FillRectColor(TRect(p.X + 1, p.Y - 1, p.X + 2, p.Y + 2), clBtnText);
    ACanvas->SetPixel(p.X, p.Y, teal);
    ACanvas->ExcludeFromClip(TRect(p.X - 1, p.Y - 1, p.X + 2, p.Y + 2));
  }
  // The marks are already cut out of the clip region, so the fill goes round them and the dial
  // does not flicker. Without the PopClipRegion that follows, the hands would be cut by the marks
  // as well.
  ACanvas->FillRectColor(R, ABackgroundColor);
  ACanvas->PopClipRegion();

  // The time of day to the second, as the date routines split it (before
  // 1899-12-30 the fraction's absolute value is the time).
  Int64 day, secondOfDay;
  SplitDateTime(ATime, 86400, day, secondOfDay);
  const Integer total = Integer(secondOfDay);
  const Integer hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
  // Draws a hand as a four-cornered polygon: tip, one side, tail, other side. The tip and tail
  // lengths are fractions of the dial's radii, but halfWidth is in pixels, so the hands keep their
  // thickness at every clock size.
  auto hand = [&](double angle, double tip, double tail, double halfWidth) {
    const TPoint p[4] = {ClockPoint(cx, cy, tip * rx, tip * ry, angle),
                         ClockPoint(cx, cy, halfWidth, halfWidth, angle + pi / 2),
                         ClockPoint(cx, cy, tail * rx, tail * ry, angle + pi),
                         ClockPoint(cx, cy, halfWidth, halfWidth, angle + 3 * pi / 2)};
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->SetBrushColor(teal);
    SetPenColor(ACanvas, teal);
    ACanvas->DrawPolygon(p, 4);
  };
  // Angle 0 points to 3 o'clock, so 10800 seconds, or three hours, are taken off, and 43200
  // seconds make a full turn. At 15:30 this leaves 1800 seconds, which is 15 degrees past the 3.
  // The minute hand below does the same with 900 of 3600 seconds.
  hand((hours % 12 * 3600 + minutes * 60 + seconds - 10800) * 2 * pi / 43200, 0.75, 0.15, 4.5);
  hand((minutes * 60 + seconds - 900) * 2 * pi / 3600, 0.85, 0.2, 3.5);
  SetPenColor(ACanvas, Rgb(255, 0, 0));
  ACanvas->MoveTo(cx, cy);
  const TPoint tip = ClockPoint(cx, cy, 0.9 * rx, 0.9 * ry, (seconds - 15) * 2 * pi / 60);
  ACanvas->LineTo(tip.X, tip.Y);
}

// ---------------------------------------------------------------------------
// Standard and flat painters: footers, filter buttons, header sections, tabs
// and splitters.

namespace {
// The 3-D looks' filter button: raised, or sunken while pressed, with the
// drop-down glyph blue while a filter is active.
void Paint3DFilterDropDownButton(const TcxCustomLookAndFeelPainter* P, TcxCanvas* C, const TRect& R,
                                 TcxButtonState AState, bool AIsFilterActive) {
  C->Draw3DEdge(R, AState == cxbsPressed, AState == cxbsPressed);
  const TRect inner = Shrunk(R);
  C->FillRectColor(inner, clBtnFace);
  P->PaintDropDownGlyph(C, inner, AIsFilterActive ? clBlue : clBtnText);
}

// The strip of one side of a tab: shadow for the bottom of a vertical tab
// or the right of a horizontal one, highlight elsewhere; trimmed where the
// neighbouring sides need room, with highlight corner pixels beside it.
void Paint3DTabBorder(TcxCanvas* C, const TRect& ARect, TcxBorder ASide, TcxBorders ABorders, bool AVertical,
                      TColor ALight, TColor ADark) {
  TRect R = ARect;
  const bool dark = AVertical ? ASide == bBottom : ASide == bRight;
  if (AVertical && (ASide == bTop || ASide == bBottom)) {
    // The vertical tab's top strip starts one pixel in and its bottom strip two, which leaves room
    // for the left side's strip and for the corner pixel set below.
    if (ABorders.Contains(bLeft)) R.Left += ASide == bTop ? 1 : 2;
  } else if (!AVertical && ASide == bLeft) {
    if (ABorders.Contains(bTop)) ++R.Top;
    if (ABorders.Contains(bBottom)) --R.Bottom;
  }
  C->FillRectColor(R, dark ? ADark : ALight);
  if (ASide == bLeft || ASide == bRight) {
    // The corner pixels lie just outside the strip as trimmed, so they fill the places it gave up.
    // A left strip from 0 to 20 with top and bottom borders is filled from 1 to 18, and the
    // corners go to rows 0 and 19. They are light even beside a dark strip.
    C->SetPixel(R.Left, R.Top - 1, ALight);
    C->SetPixel(R.Left, R.Bottom, ALight);
  } else {
    C->SetPixel(R.Left - 1, R.Top, ALight);
    C->SetPixel(R.Right, R.Top, ALight);
  }
}

void PaintSplitterLines(TcxCanvas* C, TRect& R, bool AHorizontal, TColor AFirst, TColor ASecond) {
  if (AHorizontal) {
    C->FillRectColor(TRect(R.Left, R.Top, R.Right, R.Top + 1), AFirst);
    C->FillRectColor(TRect(R.Left, R.Bottom - 1, R.Right, R.Bottom), ASecond);
    // R is passed back changed for the next pass: one pixel smaller across the splitter and one
    // longer at each end. A splitter of (0, 0, 100, 6) becomes (-1, 1, 101, 5) and, after a second
    // pass, (-2, 2, 102, 4). Later lines and the final fill thus run past the ends of the earlier
    // ones.
    R = cxInflatedRect(R, 1, -1);
  } else {
    C->FillRectColor(TRect(R.Left, R.Top, R.Left + 1, R.Bottom), AFirst);
    C->FillRectColor(TRect(R.Right - 1, R.Top, R.Right, R.Bottom), ASecond);
    R = cxInflatedRect(R, -1, 1);
  }
}
}  // namespace

void TcxStandardLookAndFeelPainter::PaintHeaderSectionBorder(TcxCanvas* ACanvas, const TRect& R, TcxBorders ABorders,
                                                             TcxButtonState AState) const {
  if (AState == cxbsPressed) {
    // Pressed draws one line where the raised form has two. The area inside is found through
    // GetHeaderSectionBorderWidth for the state, which has to account for this.
    ACanvas->DrawTwoColorFrame(R, clBtnShadow, clBtnShadow, ABorders);
    return;
  }
  ACanvas->DrawTwoColorFrame(R, clBtnHighlight, cl3DDkShadow, ABorders);
  ACanvas->DrawTwoColorFrame(Shrunk(R), cl3DLight, clBtnShadow, ABorders);
}

void TcxStandardLookAndFeelPainter::PaintFooterBorder(TcxCanvas* ACanvas, const TRect& R) const {
  ACanvas->Draw3DEdge(R, false, false);
}

void TcxStandardLookAndFeelPainter::PaintFooterCellBorder(TcxCanvas* ACanvas, const TRect& R) const {
  // The flags are the reverse of those for the footer itself, so the cells look sunken into a
  // raised band.
  ACanvas->Draw3DEdge(R, true, true);
}

void TcxStandardLookAndFeelPainter::PaintFilterDropDownButton(TcxCanvas* ACanvas, const TRect& R,
                                                              TcxButtonState AState, bool AIsFilterActive) const {
  Paint3DFilterDropDownButton(this, ACanvas, R, AState, AIsFilterActive);
}

void TcxStandardLookAndFeelPainter::PaintTabBorder(TcxCanvas* ACanvas, const TRect& R, TcxBorder ASide,
                                                   TcxBorders ABorders, bool AVertical) const {
  Paint3DTabBorder(ACanvas, R, ASide, ABorders, AVertical, clBtnHighlight, clBtnShadow);
}

void TcxStandardLookAndFeelPainter::PaintTabsRoot(TcxCanvas* ACanvas, const TRect& R, TcxBorders ABorders,
                                                  bool AVertical) const {
  ACanvas->Draw3DEdge(R, false, false, ABorders);
}

void TcxStandardLookAndFeelPainter::PaintHeaderWithArrows(TcxCanvas* ACanvas, const TRect& R, const String& AText,
                                                          TcxBorders ANeighbors, const TcxViewParams& AViewParams,
                                                          Integer AArrows, Integer AOffset,
                                                          const TcxDrawBackgroundEvent& AOnDrawBackground) const {
  // A black line on the sides without a neighbour, the content inside it.
  TcxBorders sides = cxBordersAll;
  for (TcxBorder b : {bLeft, bTop, bRight, bBottom})
    if (ANeighbors.Contains(b)) sides.Exclude(b);
  ACanvas->DrawRectBorders(R, clBlack, 1, sides);
  // Only the sides that got a black line are inset. On a side with a neighbour the content runs to
  // the edge, so cells in a row join without a gap.
  const TRect content = cxInflatedRectSides(R, sides.Contains(bLeft) ? -1 : 0, sides.Contains(bTop) ? -1 : 0,
                                            sides.Contains(bRight) ? -1 : 0, sides.Contains(bBottom) ? -1 : 0);
  PaintCellContent(ACanvas, content, content, cxbsNormal, taCenter, vaCenter, false, false, AText, AViewParams.Font,
                   AViewParams.TextColor, AViewParams.Color, AOnDrawBackground);
  // The arrows are placed from the full R, as in the base painter, so the same AOffset puts them
  // in the same place with or without border lines.
  DrawHeaderArrows(ACanvas, R, AArrows, AOffset);
}

void TcxStandardLookAndFeelPainter::PaintSplitterBorder(TcxCanvas* ACanvas, const TRect& ARect,
                                                        const TcxViewParams& AViewParams, bool AHorizontal) const {
  TRect R = ARect;
  // The first pass draws the outer pair of lines and reduces R, the second draws the inner pair
  // within it, and the fill takes what is left. Since R changes with each pass, the calls cannot
  // be reordered.
  PaintSplitterLines(ACanvas, R, AHorizontal, clBtnFace, cl3DDkShadow);
  PaintSplitterLines(ACanvas, R, AHorizontal, clBtnHighlight, clBtnShadow);
  PaintViewParams(ACanvas, R, AViewParams);
}

void TcxFlatLookAndFeelPainter::PaintHeaderSectionBorder(TcxCanvas* ACanvas, const TRect& R, TcxBorders ABorders,
                                                         TcxButtonState AState) const {
  if (AState == cxbsPressed) ACanvas->DrawTwoColorFrame(R, clBtnShadow, clBtnHighlight, ABorders);
  else ACanvas->DrawTwoColorFrame(R, clBtnHighlight, clBtnShadow, ABorders);
}

void TcxFlatLookAndFeelPainter::PaintFooterBorder(TcxCanvas* ACanvas, const TRect& R) const {
  ACanvas->Draw3DEdge(R, false, false);
}

void TcxFlatLookAndFeelPainter::PaintFooterCellBorder(TcxCanvas* ACanvas, const TRect& R) const {
  ACanvas->Draw3DEdge(R, true, true);
}

void TcxFlatLookAndFeelPainter::PaintFilterDropDownButton(TcxCanvas* ACanvas, const TRect& R, TcxButtonState AState,
                                                          bool AIsFilterActive) const {
  Paint3DFilterDropDownButton(this, ACanvas, R, AState, AIsFilterActive);
}

void TcxFlatLookAndFeelPainter::PaintTabBorder(TcxCanvas* ACanvas, const TRect& R, TcxBorder ASide,
                                               TcxBorders ABorders, bool AVertical) const {
  Paint3DTabBorder(ACanvas, R, ASide, ABorders, AVertical, clBtnHighlight, clBtnShadow);
}

void TcxFlatLookAndFeelPainter::PaintTabsRoot(TcxCanvas* ACanvas, const TRect& R, TcxBorders ABorders,
                                              bool AVertical) const {
  ACanvas->Draw3DEdge(R, false, false, ABorders);
}

void TcxFlatLookAndFeelPainter::PaintSplitterBorder(TcxCanvas* ACanvas, const TRect& ARect,
                                                    const TcxViewParams& AViewParams, bool AHorizontal) const {
  TRect R = ARect;
  PaintSplitterLines(ACanvas, R, AHorizontal, clBtnHighlight, clBtnShadow);
  PaintViewParams(ACanvas, R, AViewParams);
}

// ---------------------------------------------------------------------------
// Ultra-flat painter: group buttons, header sections, footers, filter
// buttons, tabs, navigation and splitters.

TRect TcxUltraFlatLookAndFeelPainter::CalcGroupButtonBorders(Integer AButtonCount, Integer AButtonIndex) const {
  // The outer ends of the group get a width of 2 and the sides between buttons 1. In a group of
  // three, the left and right widths are 2 and 1, then 1 and 1, then 1 and 2. A single button has
  // 2 on both sides.
  return TRect(AButtonIndex == 0 ? 2 : 1, 2, AButtonIndex == AButtonCount - 1 ? 2 : 1, 2);
}

void TcxUltraFlatLookAndFeelPainter::PaintGroupButton(TcxCanvas* ACanvas, const TRect& ARect, TcxButtonState AState,
                                                      Integer AButtonCount, Integer AButtonIndex,
                                                      TColor ABackgroundColor) const {
  // Leaves one pixel unpainted at the top, the bottom and the two ends of the group, which keeps a
  // frame drawn there by the caller. Between buttons nothing is left out.
  TRect R = cxInflatedRectSides(ARect, AButtonIndex == 0 ? -1 : 0, -1, AButtonIndex == AButtonCount - 1 ? -1 : 0, -1);
  if (AState == cxbsNormal || AState == cxbsDisabled) {
    ACanvas->DrawRectBorders(R, ABackgroundColor, 1, cxBordersAll);
    R = Shrunk(R);
  } else {
    // Hot, pressed and default buttons are joined to their neighbours by
    // lines in the hot frame colour.
    if (AButtonIndex > 0) {
      // A separator is drawn only toward an existing neighbour, and R then loses that column so
      // the face does not cover it. A middle button from 0 to 20 gets lines at 0 and 19 and its
      // face from 1 to 18.
      ACanvas->FillRectColor(TRect(R.Left, R.Top, R.Left + 1, R.Bottom), GetHotFrameColor());
      ++R.Left;
    }
    if (AButtonIndex < AButtonCount - 1) {
      ACanvas->FillRectColor(TRect(R.Right - 1, R.Top, R.Right, R.Bottom), GetHotFrameColor());
      --R.Right;
    }
  }
  ACanvas->FillRectColor(R, GetButtonFaceColor(AState));
}

void TcxUltraFlatLookAndFeelPainter::PaintButtonFrame(TcxCanvas* ACanvas, const TRect& R, bool A, bool B) const {
  ACanvas->DrawRectBorders(R, A ? clBtnText : B ? GetHotFrameColor() : clBtnShadow, 1, cxBordersAll);
}

void TcxUltraFlatLookAndFeelPainter::PaintHeaderPlain(TcxCanvas* ACanvas, const TRect& ABounds,
                                                      const TRect& ATextBounds, TcxBorders ANeighbors,
                                                      TcxBorders ABorders, TcxButtonState AState,
                                                      TAlignment AAlignmentHorz, TcxVerticalAlignment AAlignmentVert,
                                                      bool AMultiLine, bool AShowEndEllipsis, const String& AText,
                                                      TFont* AFont, TColor ATextColor, TColor ABackColor,
                                                      const TcxDrawBackgroundEvent& AOnDrawBackground) const {
  // The content covers all of ABounds, so the border has to be drawn after it. The border itself
  // lies one pixel inside the cell, and the text area is reduced by the same pixel.
  PaintCellContent(ACanvas, ABounds, Shrunk(ATextBounds), AState, AAlignmentHorz, AAlignmentVert, AMultiLine,
                   AShowEndEllipsis, AText, AFont, ATextColor, ABackColor, AOnDrawBackground);
  PaintHeaderBorder(ACanvas, Shrunk(ABounds), ANeighbors, ABorders);
}

void TcxUltraFlatLookAndFeelPainter::PaintHeaderSectionBorder(TcxCanvas* ACanvas, const TRect& R, TcxBorders ABorders,
                                                              TcxButtonState AState) const {
  ACanvas->DrawRectBorders(R, AState == cxbsDisabled ? clBtnShadow : clBlack, 1, ABorders);
}

void TcxUltraFlatLookAndFeelPainter::PaintHeaderSectionContent(TcxCanvas* ACanvas, const TRect& R,
                                                               const TRect& ATextBounds, TcxButtonState AState,
                                                               TAlignment AAlignmentHorz,
                                                               TcxVerticalAlignment AAlignmentVert, bool AMultiLine,
                                                               bool AShowEndEllipsis, const String& AText,
                                                               TFont* AFont, TColor ATextColor,
                                                               TColor ABackColor) const {
  // These three states replace the caller's background with the button's face colour, so
  // ABackColor shows only in the normal and default states.
  const bool tinted = AState == cxbsHot || AState == cxbsPressed || AState == cxbsDisabled;
  ACanvas->FillRectColor(R, tinted ? GetButtonFaceColor(AState) : ABackColor);
  PaintHeaderSectionText(ACanvas, CalcHeaderSectionTextRect(ATextBounds, AState), AState, AAlignmentHorz,
                         AAlignmentVert, AMultiLine, AShowEndEllipsis, AText, AFont, ATextColor);
}

void TcxUltraFlatLookAndFeelPainter::PaintFooterBorder(TcxCanvas* ACanvas, const TRect& R) const {
  ACanvas->DrawRectBorders(R, GetFooterSeparatorColor(), 1, TcxBorders{bRight, bBottom});
}

void TcxUltraFlatLookAndFeelPainter::PaintFooterCellBorder(TcxCanvas* ACanvas, const TRect& R) const {
  ACanvas->DrawRectBorders(R, GetFooterSeparatorColor(), 1, cxBordersAll);
}

void TcxUltraFlatLookAndFeelPainter::PaintFilterDropDownButton(TcxCanvas* ACanvas, const TRect& R,
                                                               TcxButtonState AState, bool AIsFilterActive) const {
  ACanvas->DrawRectBorders(R, GetDropDownButtonFrameColor(AState), 1, cxBordersAll);
  const TRect inner = Shrunk(R);
  ACanvas->FillRectColor(inner, GetButtonFaceColor(AState));
  // The blue of an active filter takes precedence over the state's symbol colour, so it stays
  // visible while the button is hot or pressed.
  PaintDropDownGlyph(ACanvas, inner, AIsFilterActive ? clBlue : GetButtonSymbolColor(AState));
}

void TcxUltraFlatLookAndFeelPainter::PaintTabBorder(TcxCanvas* ACanvas, const TRect& R, TcxBorder ASide,
                                                    TcxBorders ABorders, bool AVertical) const {
  const bool dark = AVertical ? ASide == bBottom : ASide == bRight;
  // The strip is filled exactly as given, without the trimming and corner pixels of the 3-D looks,
  // so strips that meet at a corner simply overlap.
  ACanvas->FillRectColor(R, dark ? GetTabDarkFrameColor() : GetTabLightFrameColor());
}

void TcxUltraFlatLookAndFeelPainter::PaintTabsRoot(TcxCanvas* ACanvas, const TRect& R, TcxBorders ABorders,
                                                   bool AVertical) const {
  ACanvas->DrawTwoColorFrame(R, GetTabLightFrameColor(), GetTabLightFrameColor(), ABorders);
}

void TcxUltraFlatLookAndFeelPainter::PaintNavigationButtonContent(TcxCanvas* ACanvas, const TRect& R,
                                                                  const TRect& AArrowRect, bool AIsNext,
                                                                  TcxButtonState AState) const {
  ACanvas->FillRectColor(R, clBtnFace);
  const TcxBorders sides = AIsNext ? TcxBorders{bLeft, bTop, bBottom} : TcxBorders{bTop, bRight, bBottom};
  // Hot is shown by the lighter frame colour, and every other state uses the dark one. There is a
  // single line here and no inner frame as in the base version.
  ACanvas->DrawRectBorders(R, AState == cxbsHot ? GetTabLightFrameColor() : GetTabDarkFrameColor(), 1, sides);
  PaintNavigationArrow(ACanvas, AArrowRect, AIsNext, GetButtonSymbolColor(AState));
}

void TcxUltraFlatLookAndFeelPainter::PaintNavigatorButton(TcxCanvas* ACanvas, const TRect& R,
                                                          TcxButtonState AState) const {
  // The frame appears only while hot or pressed. Without it PaintButton does not inset the face,
  // so the fill covers the whole of R and removes a frame left from an earlier state.
  PaintButton(ACanvas, R, String(), AState, AState == cxbsHot || AState == cxbsPressed);
}

void TcxUltraFlatLookAndFeelPainter::PaintSplitterBorder(TcxCanvas* ACanvas, const TRect& ARect,
                                                         const TcxViewParams& AViewParams, bool AHorizontal) const {
  TRect R = ARect;
  PaintSplitterLines(ACanvas, R, AHorizontal, GetSchedulerBorderColor(), GetSchedulerBorderColor());
  PaintViewParams(ACanvas, R, AViewParams);
}

// Returns the shared painter object for a kind, never a new one, so the caller does not own it.
// lfUltraFlat has no case of its own and is served by the default, together with any kind not
// listed.
TcxLookAndFeelPainterClass cxPainterOfKind(TcxLookAndFeelKind AKind) {
  switch (AKind) {
    case lfFlat: return cxFlatPainter();
    case lfStandard: return cxStandardPainter();
    case lfOffice11: return cxOffice11Painter();
    default: return cxUltraFlatPainter();
  }
}
