// The native painter: the desktop's visual styles through the theme
// manager's cached handles; every element whose style class does not open
// is drawn as the standard look (or, where said, another) draws it.
#include <algorithm>

#include "cxLookAndFeelPainters.h"
#include "cxLookAndFeelPaintersInternal.h"
#include "dxOffice11.h"

using namespace cxpainters;

namespace {
// A null handle means that the style class did not open. The painting and measuring methods below
// test for that and hand over to an inherited look, so a method that draws and the one that gives
// its size must ask for the same kind.
HTHEME ThemeOf(TdxThemeObjectKind AKind) { return dxOpenThemeHandle(AKind); }

void DrawThemed(HTHEME ATheme, TcxCanvas* C, Integer APart, Integer AState, const TRect& R) {
  dxUxTheme::DrawThemeBackground(ATheme, C->Handle(), APart, AState, R);
}

// A DC of the screen's kind for measuring theme parts without a canvas: a
// memory DC, made and freed within the program (the screen's own DC is
// asked of the Wine server, ten requests a time, and the editors measure
// parts several times a key).
struct TScreenDC {
  HDC DC = CreateCompatibleDC(nullptr);
  ~TScreenDC() { DeleteDC(DC); }
};

// The content rectangle of a part inside a 100 x 100 rectangle.
bool ContentOf100(HTHEME ATheme, Integer APart, Integer AState, TRect& AContent) {
  TScreenDC dc;
  // The side of 100 makes margins easy to read: Left and Top are margins as they stand, and the
  // other two are 100 minus Right and 100 minus Bottom. A content of (3, 3, 97, 97) means 3 on
  // every side. AContent may be used only when the result is true.
  return SUCCEEDED(
      dxUxTheme::GetThemeBackgroundContentRect(ATheme, dc.DC, APart, AState, TRect(0, 0, 100, 100), AContent));
}

// No destination rectangle is given, so the answer is the part's own size and not one fitted to a
// control. ASize counts only when the result is true, which is why callers join the theme test and
// this call with && before reading it.
bool TrueSize(HTHEME ATheme, Integer APart, Integer AState, TSize& ASize, THEMESIZE AKind = TS_TRUE) {
  TScreenDC dc;
  return SUCCEEDED(dxUxTheme::GetThemePartSize(ATheme, dc.DC, APart, AState, nullptr, AKind, ASize));
}

// The button state is used directly as an index, as in the other state tables of this painter. The
// tables rely on the enum running default, normal, hot, pressed, disabled; a new or moved value
// means changing every one of them.
Integer PushButtonState(TcxButtonState AState) {
  static const Integer states[] = {PBS_DEFAULTED, PBS_NORMAL, PBS_HOT, PBS_PRESSED, PBS_DISABLED};
  return states[AState];
}

// Close button, filter drop-down and tab: normal, normal, hot, pressed, disabled.
Integer ButtonLikeState(TcxButtonState AState) {
  static const Integer states[] = {1, 1, 2, 3, 4};
  return states[AState];
}

// A disabled header item shares the normal look. The test for HIS_NORMAL in PaintHeader is
// therefore true for the default, normal and disabled states alike.
Integer HeaderItemState(TcxButtonState AState) {
  static const Integer states[] = {HIS_NORMAL, HIS_NORMAL, HIS_HOT, HIS_PRESSED, HIS_NORMAL};
  return states[AState];
}

// Unchecked 1..4 or checked 5..8 for normal, hot, pressed, disabled; the
// radio button's states run the same way.
Integer CheckState(bool AChecked, TcxButtonState AState) {
  // Checked and pressed gives 5 + 2 = 7; unchecked and disabled gives 1 + 3 = 4. Default and
  // normal share offset 0.
  static const Integer offsets[] = {0, 0, 1, 2, 3};
  return (AChecked ? 5 : 1) + offsets[AState];
}

// The arrow states of a scroll bar come in blocks of four, in the order up, down, left, right, and
// the direction's ordinal picks the block. Ordinal 2 with a pressed button gives 4 * 2 + 3 = 11.
// The order of TcxArrowPointing must match that of the blocks.
Integer ScrollArrowState(TcxArrowPointing ADirection, TcxButtonState AState) {
  static const Integer offsets[] = {1, 1, 2, 3, 4};
  return 4 * Integer(ADirection) + offsets[AState];
}

// The fallback serves two cases: no open theme, and a theme that does not define the property for
// this part and state. The caller works it out beforehand, so it is computed even when the theme
// has a colour.
TColor ThemeColor(HTHEME ATheme, Integer APart, Integer AState, Integer AProp, TColor AFallback) {
  COLORREF c = 0;
  if (!ATheme || FAILED(dxUxTheme::GetThemeColor(ATheme, APart, AState, AProp, c))) return AFallback;
  return TColor(c);
}
}  // namespace

void TcxWinXPLookAndFeelPainter::PaintNavigationButtonContent(TcxCanvas* ACanvas, const TRect& R,
                                                              const TRect& AArrowRect, bool AIsNext,
                                                              TcxButtonState AState) const {
  HTHEME theme = ThemeOf(totTab);
  if (!theme)
    return TcxCustomLookAndFeelPainter::PaintNavigationButtonContent(ACanvas, R, AArrowRect, AIsNext, AState);
  // The tab item is drawn turned by a quarter, toward the side the button
  // points to.
  TcxBitmap bmp(R.Right - R.Left, R.Bottom - R.Top);
  // The pixels already under the button go into the bitmap first, so that they still show wherever
  // the tab item is transparent.
  cxCopyRectBits(bmp.Canvas()->Handle(), ACanvas->Handle(), bmp.ImageRect(), SRCCOPY, R.TopLeft());
  // The background is turned first, the tab item is then drawn in its normal upright position, and
  // the opposite turn brings both back together. The background so ends where it began, and just
  // the tab item appears turned. ImageRect is asked again after the turn because width and height
  // have changed places: a 20 x 40 button is drawn as 40 x 20.
  bmp.RotateQuarter(AIsNext ? 2 : 1);
  dxUxTheme::DrawThemeBackground(theme, bmp.Canvas()->Handle(), TABP_TABITEM, ButtonLikeState(AState),
                                 bmp.ImageRect());
  bmp.RotateQuarter(AIsNext ? 1 : 2);
  ACanvas->Canvas()->Draw(R.Left, R.Top, &bmp);
  // The arrow goes straight on the canvas after the bitmap, so the turns do not affect it and the
  // tab item cannot cover it.
  PaintNavigationArrow(ACanvas, AArrowRect, AIsNext, GetButtonSymbolColor(AState));
}

// Borrows the border colour of the combo box's drop-down button. PaintSplitterBorder uses the same
// colour for its two edge lines.
TColor TcxWinXPLookAndFeelPainter::GetSchedulerBorderColor() const {
  return ThemeColor(ThemeOf(totComboBox), CP_DROPDOWNBUTTON, 1, TMT_BORDERCOLOR,
                    TcxStandardLookAndFeelPainter::GetSchedulerBorderColor());
}

// ADrawBorder matters only in the fallback: the themed part is drawn whole, with its own border.
// PaintScrollBarPart comes here for the two line buttons.
void TcxWinXPLookAndFeelPainter::PaintArrowButton(TcxCanvas* ACanvas, const TRect& R, TcxButtonState AState,
                                                  TcxArrowPointing ADirection, bool ADrawBorder) const {
  HTHEME theme = ThemeOf(totScrollBar);
  if (!theme) return TcxCustomLookAndFeelPainter::PaintArrowButton(ACanvas, R, AState, ADirection, ADrawBorder);
  DrawThemed(theme, ACanvas, SBP_ARROWBTN, ScrollArrowState(ADirection, AState), R);
}

// What is drawn is the complete push button, face included, and not just a frame. Anything meant
// to show inside R has to be painted after this call.
void TcxWinXPLookAndFeelPainter::PaintArrowButtonBorder(TcxCanvas* ACanvas, const TRect& R,
                                                        TcxButtonState AState) const {
  HTHEME theme = ThemeOf(totButton);
  if (!theme) return TcxCustomLookAndFeelPainter::PaintArrowButtonBorder(ACanvas, R, AState);
  DrawThemed(theme, ACanvas, BP_PUSHBUTTON, PushButtonState(AState), R);
}

// The width of 1 has to agree with PaintBorder, which leaves a one-pixel ring open for drawing.
Integer TcxWinXPLookAndFeelPainter::GetBorderWidth() const {
  return ThemeOf(totListView) ? 1 : TcxStandardLookAndFeelPainter::GetBorderWidth();
}

void TcxWinXPLookAndFeelPainter::PaintBorder(TcxCanvas* ACanvas, const TRect& R) const {
  HTHEME theme = ThemeOf(totListView);
  if (!theme) return TcxStandardLookAndFeelPainter::PaintBorder(ACanvas, R);
  // Only the one-pixel frame: the inside stays as the control drew it.
  ACanvas->PushDC();
  // The part would otherwise fill all of R and cover the control's content. The exclusion stands
  // between PushDC and PopDC so that it does not hinder later drawing on the same canvas.
  ACanvas->ExcludeFromClip(Shrunk(R));
  DrawThemed(theme, ACanvas, 5, 0, R);
  ACanvas->PopDC();
}

// A push button with transparent edges would leave gaps between the buttons of a group, so its
// rectangle grows by one pixel on each side: (10, 0, 30, 20) becomes (9, -1, 31, 21).
// CalcGroupButtonBorders takes one pixel off its widths under the same condition, and the two must
// change together.
TRect TcxWinXPLookAndFeelPainter::CalcGroupButtonRect(const TRect& R, Integer AButtonCount,
                                                      Integer AButtonIndex) const {
  TRect r = TcxStandardLookAndFeelPainter::CalcGroupButtonRect(R, AButtonCount, AButtonIndex);
  HTHEME theme = ThemeOf(totButton);
  if (theme && dxUxTheme::IsThemeBackgroundPartiallyTransparent(theme, BP_PUSHBUTTON, PBS_NORMAL))
    r = cxInflatedRect(r, 1, 1);
  return r;
}

// The left margin of the themed content stands for all four sides. It is measured for the given
// state, so the width may differ from state to state if the visual style says so.
Integer TcxWinXPLookAndFeelPainter::GetButtonBorderWidth(TcxButtonState AState) const {
  TRect content;
  HTHEME theme = ThemeOf(totButton);
  if (theme && ContentOf100(theme, BP_PUSHBUTTON, PushButtonState(AState), content)) return content.Left;
  // The standard look draws the button then: its own widths hold.
  return TcxStandardLookAndFeelPainter::GetButtonBorderWidth(AState);
}

TColor TcxWinXPLookAndFeelPainter::GetButtonFaceColor(TcxButtonState AState) const {
  // The fill colour property of the push button; a visual style without one
  // leaves the classic face colour.
  return ThemeColor(ThemeOf(totButton), BP_PUSHBUTTON, PushButtonState(AState), TMT_FILLCOLOR, clBtnFace);
}

TRect TcxWinXPLookAndFeelPainter::CalcButtonFocusRect(TcxCanvas* ACanvas, const TRect& R) const {
  HTHEME theme = ThemeOf(totButton);
  TRect content;
  // This measures the real R on the canvas's own DC, unlike the 100 x 100 helper, because the
  // result is a position and not a margin. The state is fixed at PBS_NORMAL, so the focus
  // rectangle does not depend on whether the button is hot or pressed.
  if (theme && SUCCEEDED(dxUxTheme::GetThemeBackgroundContentRect(theme, ACanvas->Handle(), BP_PUSHBUTTON,
                                                                  PBS_NORMAL, R, content)))
    return content;
  return TcxCustomLookAndFeelPainter::CalcButtonFocusRect(ACanvas, R);
}

TRect TcxWinXPLookAndFeelPainter::CalcGroupButtonBorders(Integer AButtonCount, Integer AButtonIndex) const {
  HTHEME theme = ThemeOf(totButton);
  TRect content;
  if (!theme || !ContentOf100(theme, BP_PUSHBUTTON, PBS_NORMAL, content))
    return TcxStandardLookAndFeelPainter::CalcGroupButtonBorders(AButtonCount, AButtonIndex);
  // This rectangle holds four widths, not corners. A content of (3, 3, 97, 97) gives (3, 3, 3, 3).
  // The button's index and the count play no part here, since each themed button has its full
  // border.
  TRect r(content.Left, content.Top, 100 - content.Right, 100 - content.Bottom);
  // Makes up for the extra pixel of CalcGroupButtonRect. With a margin of 3 and a button widened
  // from 10 to 9 on the left, the content starts at 9 + 3 = 12, the same as 10 + 2 from the
  // rectangle before widening.
  if (dxUxTheme::IsThemeBackgroundPartiallyTransparent(theme, BP_PUSHBUTTON, PBS_NORMAL))
    r = TRect(r.Left - 1, r.Top - 1, r.Right - 1, r.Bottom - 1);
  return r;
}

// ADefaultColor only feeds the standard look's answer, which is the fallback. When the theme
// defines a text colour for the state, the caller's default has no effect.
TColor TcxWinXPLookAndFeelPainter::GetButtonSymbolColor(TcxButtonState AState, TColor ADefaultColor) const {
  const TColor fallback = TcxStandardLookAndFeelPainter::GetButtonSymbolColor(AState, ADefaultColor);
  return ThemeColor(ThemeOf(totButton), BP_PUSHBUTTON, PushButtonState(AState), TMT_TEXTCOLOR, fallback);
}

// With a theme open, ADrawBorder, AFaceColor, ATextColor and AWordWrap are not used: the part
// brings its own border and face, and the caption is one centred line. The prefix flag is on, so
// an ampersand in the caption marks the access key. The null font leaves the canvas's current font
// in place.
void TcxWinXPLookAndFeelPainter::PaintButton(TcxCanvas* ACanvas, const TRect& R, const String& ACaption,
                                             TcxButtonState AState, bool ADrawBorder, TColor AFaceColor,
                                             TColor ATextColor, bool AWordWrap) const {
  if (!ThemeOf(totButton))
    return TcxStandardLookAndFeelPainter::PaintButton(ACanvas, R, ACaption, AState, ADrawBorder, AFaceColor,
                                                      ATextColor, AWordWrap);
  const Integer state = PushButtonState(AState);
  DrawThemed(ThemeOf(totButton), ACanvas, BP_PUSHBUTTON, state, R);
  if (!ACaption.empty())
    PaintThemeText(ACanvas, totButton, BP_PUSHBUTTON, state, R, R, taCenter, vaCenter, false, false, true, ACaption,
                   nullptr, clDefault, clDefault);
}

void TcxWinXPLookAndFeelPainter::PaintExpandButton(TcxCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                   TColor AColor) const {
  HTHEME theme = ThemeOf(totTreeView);
  if (!theme) return TcxStandardLookAndFeelPainter::PaintExpandButton(ACanvas, R, AExpanded, AColor);
  DrawThemed(theme, ACanvas, TVP_GLYPH, AExpanded ? GLPS_OPENED : GLPS_CLOSED, R);
  // Keeps whatever the caller paints next, such as the background around the button, from covering
  // it. The exclusion outlasts this method, so a caller that wants to draw in R again must restore
  // the clipping itself. The themed path of PaintSmallExpandButton has the same effect, as it
  // comes through here.
  ACanvas->ExcludeFromClip(R);
}

void TcxWinXPLookAndFeelPainter::PaintGroupExpandButton(TcxCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                        TcxButtonState AState) const {
  HTHEME theme = ThemeOf(totExplorerBar);
  if (!theme) return TcxStandardLookAndFeelPainter::PaintGroupExpandButton(ACanvas, R, AExpanded, AState);
  // The default and disabled states have no theme state of their own: normal.
  const Integer state = AState == cxbsHot ? 2 : AState == cxbsPressed ? 3 : 1;
  // Drawing switches between parts 6 and 7, but CalcGroupExpandButtonSize and
  // IsPointInGroupExpandButton measure part 7 in state 1 for both. Size and hit area thus do not
  // change when the group opens or closes.
  DrawThemed(theme, ACanvas, AExpanded ? 6 : 7, state, R);
}

void TcxWinXPLookAndFeelPainter::PaintSmallExpandButton(TcxCanvas* ACanvas, const TRect& R, bool AExpanded,
                                                        TColor ABorderColor, TColor AColor) const {
  // The themed glyph takes no colours, so neither ABorderColor nor AColor reaches it. The fallback
  // is the custom painter's version here, not the standard one.
  if (ThemeOf(totTreeView)) return PaintExpandButton(ACanvas, R, AExpanded, clDefault);
  TcxCustomLookAndFeelPainter::PaintSmallExpandButton(ACanvas, R, AExpanded, ABorderColor, clDefault);
}

// The glyph is treated as square: its width alone is returned. The opened glyph is measured and
// stands for the closed one as well.
Integer TcxWinXPLookAndFeelPainter::CalcExpandButtonSize() const {
  TSize size;
  HTHEME theme = ThemeOf(totTreeView);
  if (theme && TrueSize(theme, TVP_GLYPH, GLPS_OPENED, size)) return size.cx;
  return TcxStandardLookAndFeelPainter::CalcExpandButtonSize();
}

Integer TcxWinXPLookAndFeelPainter::CalcGroupExpandButtonSize() const {
  TSize size;
  HTHEME theme = ThemeOf(totExplorerBar);
  if (theme && TrueSize(theme, 7, 1, size)) return size.cx;
  return TcxStandardLookAndFeelPainter::CalcGroupExpandButtonSize();
}

// Tests the same handle as PaintSmallExpandButton, so the small button has the size of the normal
// one exactly when it is drawn as the normal one.
Integer TcxWinXPLookAndFeelPainter::CalcSmallExpandButtonSize() const {
  return ThemeOf(totTreeView) ? CalcExpandButtonSize() : TcxStandardLookAndFeelPainter::CalcSmallExpandButtonSize();
}

// The hit test follows the drawn shape and not the rectangle: for a round button, a point in a
// corner of R is outside. If the theme fails or yields no region, the standard look decides.
bool TcxWinXPLookAndFeelPainter::IsPointInGroupExpandButton(const TRect& R, TPoint P) const {
  HTHEME theme = ThemeOf(totExplorerBar);
  HRGN region = nullptr;
  TScreenDC dc;
  if (!theme || FAILED(dxUxTheme::GetThemeBackgroundRegion(theme, dc.DC, 7, 1, R, region)) || !region)
    return TcxStandardLookAndFeelPainter::IsPointInGroupExpandButton(R, P);
  const bool inside = PtInRegion(region, P.X, P.Y);
  // The region belongs to the caller of GetThemeBackgroundRegion. It is freed after the test and
  // before the return, or each hit test would leak a GDI object.
  DeleteObject(region);
  return inside;
}

// Zero, because PaintCheckMark draws border, fill and mark in one piece and PaintCheckBoxBorder
// then draws nothing. All three depend on totButton and have to stay in step.
Integer TcxWinXPLookAndFeelPainter::GetCheckBoxBorderWidth() const {
  return ThemeOf(totButton) ? 0 : TcxStandardLookAndFeelPainter::GetCheckBoxBorderWidth();
}

// The checked normal box stands for every state, so the layout does not shift when the box is
// clicked or disabled.
TSize TcxWinXPLookAndFeelPainter::CalcCheckBoxSize() const {
  TSize size;
  HTHEME theme = ThemeOf(totButton);
  if (theme && TrueSize(theme, BP_CHECKBOX, CBS_CHECKEDNORMAL, size)) return size;
  return TcxStandardLookAndFeelPainter::CalcCheckBoxSize();
}

void TcxWinXPLookAndFeelPainter::PaintCheckMark(TcxCanvas* ACanvas, const TRect& R, TcxButtonState AState,
                                                bool AChecked, TColor AColor) const {
  HTHEME theme = ThemeOf(totButton);
  if (!theme) return TcxStandardLookAndFeelPainter::PaintCheckMark(ACanvas, R, AState, AChecked, AColor);
  // The whole themed box: the border and fill of the classic look vanish.
  DrawThemed(theme, ACanvas, BP_CHECKBOX, CheckState(AChecked, AState), R);
}

void TcxWinXPLookAndFeelPainter::PaintCheckBoxBorder(TcxCanvas* ACanvas, const TRect& R,
                                                     TcxButtonState AState) const {
  // Does nothing while the theme is open. A classic border would lie on top of the themed box, or
  // under it, depending on the order of the caller's two calls.
  if (!ThemeOf(totButton)) TcxStandardLookAndFeelPainter::PaintCheckBoxBorder(ACanvas, R, AState);
}

void TcxWinXPLookAndFeelPainter::PaintRadioButton(TcxCanvas* ACanvas, Integer X, Integer Y, TcxButtonState AState,
                                                  bool AChecked, bool AFocused, TColor ABrushColor,
                                                  bool AIsDesigning) const {
  HTHEME theme = ThemeOf(totButton);
  if (!theme)
    return TcxStandardLookAndFeelPainter::PaintRadioButton(ACanvas, X, Y, AState, AChecked, AFocused, ABrushColor,
                                                           AIsDesigning);
  const TSize size = CalcRadioButtonSize();
  // X and Y are the top left corner, and the extent comes from the theme: at (10, 5) a 13 x 13
  // button takes (10, 5, 23, 18).
  const TRect r(X, Y, X + size.cx, Y + size.cy);
  // The round button does not cover its corners, so the given colour is laid under it first. With
  // clDefault or clNone the corners keep what the canvas already shows.
  if (ABrushColor != clDefault && ABrushColor != clNone) ACanvas->FillRectColor(r, ABrushColor);
  DrawThemed(theme, ACanvas, BP_RADIOBUTTON, CheckState(AChecked, AState), r);
}

TSize TcxWinXPLookAndFeelPainter::CalcRadioButtonSize() const {
  TSize size;
  HTHEME theme = ThemeOf(totButton);
  if (theme && TrueSize(theme, BP_RADIOBUTTON, RBS_UNCHECKEDNORMAL, size)) return size;
  return TcxStandardLookAndFeelPainter::CalcRadioButtonSize();
}

// With a theme open, ANeighbors, ABorders, AIsGroup and AOnDrawBackground are not used, and the
// background event is not called. ABackColor is passed on to PaintThemeText, which does not use it
// either.
void TcxWinXPLookAndFeelPainter::PaintHeader(TcxCanvas* ACanvas, const TRect& ABounds, const TRect& ATextBounds,
                                             TcxBorders ANeighbors, TcxBorders ABorders, TcxButtonState AState,
                                             TAlignment AAlignmentHorz, TcxVerticalAlignment AAlignmentVert,
                                             bool AMultiLine, bool AShowEndEllipsis, const String& AText,
                                             TFont* AFont, TColor ATextColor, TColor ABackColor,
                                             const TcxDrawBackgroundEvent& AOnDrawBackground, bool AIsLast,
                                             bool AIsGroup) const {
  HTHEME theme = ThemeOf(totHeader);
  if (!theme)
    return TcxStandardLookAndFeelPainter::PaintHeader(ACanvas, ABounds, ATextBounds, ANeighbors, ABorders, AState,
                                                      AAlignmentHorz, AAlignmentVert, AMultiLine, AShowEndEllipsis,
                                                      AText, AFont, ATextColor, ABackColor, AOnDrawBackground,
                                                      AIsLast, AIsGroup);
  const Integer state = HeaderItemState(AState);
  const Integer scheme = dxOffice2003Scheme();
  // The last item gets its own right-end part under schemes 1 and 2, and then only while it looks
  // normal. When hot or pressed it changes to the common item part. The text below is drawn with
  // the same part and state, so that its look matches the background.
  const Integer part =
      AIsLast && state == HIS_NORMAL && (scheme == 1 || scheme == 2) ? HP_HEADERITEMRIGHT : HP_HEADERITEM;
  DrawThemed(theme, ACanvas, part, state, ABounds);
  // The text of a pressed item moves one pixel right and down while the item itself stays: (4, 2,
  // 96, 18) becomes (5, 3, 97, 19).
  const TRect textRect = AState == cxbsPressed ? cxShiftedRect(ATextBounds, 1, 1) : ATextBounds;
  PaintThemeText(ACanvas, totHeader, part, state, ABounds, textRect, AAlignmentHorz, AAlignmentVert, AMultiLine,
                 AShowEndEllipsis, false, AText, AFont, ATextColor, ABackColor);
}

void TcxWinXPLookAndFeelPainter::PaintHeaderSection(TcxCanvas* ACanvas, const TRect& R, const TRect& ATextBounds,
                                                    TcxBorders ANeighbors, TcxBorders ABorders,
                                                    TcxButtonState AState, TAlignment AAlignmentHorz,
                                                    TcxVerticalAlignment AAlignmentVert, bool AMultiLine,
                                                    bool AShowEndEllipsis, const String& AText, TFont* AFont,
                                                    TColor ATextColor, TColor ABackColor) const {
  // The fill comes first, since the themed item may be transparent in places and would let old
  // pixels through.
  ACanvas->FillRectColor(R, clBtnFace);
  // Neighbours and borders are passed on empty, so the caller's sets have no effect even when
  // PaintHeader falls back to the standard look.
  PaintHeader(ACanvas, R, ATextBounds, TcxBorders(), TcxBorders(), AState, AAlignmentHorz, AAlignmentVert,
              AMultiLine, AShowEndEllipsis, AText, AFont, ATextColor, ABackColor);
}

// The mark does not depend on the theme: the ultra-flat painter draws it whether or not the header
// class opens.
void TcxWinXPLookAndFeelPainter::PaintSortingMark(TcxCanvas* ACanvas, const TRect& R, bool AAscending) const {
  cxUltraFlatPainter()->PaintSortingMark(ACanvas, R, AAscending);
}

Integer TcxWinXPLookAndFeelPainter::GetHeaderBorderWidth() const {
  TRect content;
  HTHEME theme = ThemeOf(totHeader);
  // One number has to serve both directions, so the left and top margins are averaged, rounding
  // down: 3 and 4 give 3.
  if (theme && ContentOf100(theme, HP_HEADERITEM, HIS_NORMAL, content)) return (content.Left + content.Top) / 2;
  return TcxStandardLookAndFeelPainter::GetHeaderBorderWidth();
}

// AState is not used with a theme: the content rectangle stays the same when pressed, and
// PaintHeader does the shifting of the text. If the theme is open but cannot be measured,
// GetHeaderBorderWidth still supplies the standard width.
TRect TcxWinXPLookAndFeelPainter::CalcHeaderSectionContentRect(const TRect& R, TcxButtonState AState) const {
  if (!ThemeOf(totHeader)) return TcxStandardLookAndFeelPainter::CalcHeaderSectionContentRect(R, AState);
  const Integer b = GetHeaderBorderWidth();
  return cxInflatedRect(R, -b, -b);
}

void TcxWinXPLookAndFeelPainter::PaintFooterCell(TcxCanvas* ACanvas, const TRect& R, TAlignment AAlignmentHorz,
                                                 TcxVerticalAlignment AAlignmentVert, bool AMultiLine,
                                                 const String& AText, TFont* AFont, TColor ATextColor,
                                                 TColor ABackColor,
                                                 const TcxDrawBackgroundEvent& AOnDrawBackground) const {
  HTHEME theme = ThemeOf(totTrackBar);
  if (!theme)
    return TcxStandardLookAndFeelPainter::PaintFooterCell(ACanvas, R, AAlignmentHorz, AAlignmentVert, AMultiLine,
                                                          AText, AFont, ATextColor, ABackColor, AOnDrawBackground);
  DrawThemed(theme, ACanvas, TKP_TRACK, 1, R);
  // Prefix handling is off, so an ampersand in a footer value is shown as a character.
  // AOnDrawBackground is called neither here nor in PaintThemeText.
  PaintThemeText(ACanvas, totTrackBar, TKP_TRACK, 1, R, CalcFooterCellTextRect(R), AAlignmentHorz, AAlignmentVert,
                 AMultiLine, false, false, AText, AFont, ATextColor, ABackColor);
}

Integer TcxWinXPLookAndFeelPainter::GetFooterBorderWidth() const {
  return ThemeOf(totEdit) ? 1 : TcxStandardLookAndFeelPainter::GetFooterBorderWidth();
}

Integer TcxWinXPLookAndFeelPainter::GetFooterCellBorderWidth() const {
  TRect content;
  HTHEME theme = ThemeOf(totTrackBar);
  if (theme && ContentOf100(theme, TKP_TRACK, 1, content)) return content.Left;
  return TcxStandardLookAndFeelPainter::GetFooterCellBorderWidth();
}

void TcxWinXPLookAndFeelPainter::PaintFooterBorder(TcxCanvas* ACanvas, const TRect& R) const {
  HTHEME theme = ThemeOf(totEdit);
  if (!theme) return TcxStandardLookAndFeelPainter::PaintFooterBorder(ACanvas, R);
  // BDR_RAISEDINNER is a single edge, which fits the width of 1 from GetFooterBorderWidth.
  dxUxTheme::DrawThemeEdge(theme, ACanvas->Handle(), 0, 0, R, BDR_RAISEDINNER, BF_RECT);
}

void TcxWinXPLookAndFeelPainter::PaintFilterCloseButton(TcxCanvas* ACanvas, const TRect& R,
                                                        TcxButtonState AState) const {
  HTHEME theme = ThemeOf(totWindow);
  if (!theme) return TcxStandardLookAndFeelPainter::PaintFilterCloseButton(ACanvas, R, AState);
  DrawThemed(theme, ACanvas, WP_SMALLCLOSEBUTTON, ButtonLikeState(AState), R);
}

// AIsFilterActive makes a difference only in the fallback; the themed button looks the same with
// and without an active filter.
void TcxWinXPLookAndFeelPainter::PaintFilterDropDownButton(TcxCanvas* ACanvas, const TRect& R, TcxButtonState AState,
                                                           bool AIsFilterActive) const {
  HTHEME theme = ThemeOf(totComboBox);
  if (!theme) return TcxStandardLookAndFeelPainter::PaintFilterDropDownButton(ACanvas, R, AState, AIsFilterActive);
  DrawThemed(theme, ACanvas, CP_DROPDOWNBUTTON, ButtonLikeState(AState), R);
}

TPoint TcxWinXPLookAndFeelPainter::CalcFilterActivateButtonSize() const {
  TSize size;
  HTHEME theme = ThemeOf(totButton);
  if (theme && TrueSize(theme, BP_CHECKBOX, CBS_CHECKEDNORMAL, size)) return TPoint(size.cx, size.cy);
  return TcxStandardLookAndFeelPainter::CalcFilterActivateButtonSize();
}

TPoint TcxWinXPLookAndFeelPainter::CalcFilterCloseButtonSize() const {
  TSize size;
  HTHEME theme = ThemeOf(totWindow);
  // Four pixels are added in each direction to leave room around the button: a 13 x 13 part gives
  // 17 x 17.
  if (theme && TrueSize(theme, WP_SMALLCLOSEBUTTON, 1, size)) return TPoint(size.cx + 4, size.cy + 4);
  return TcxStandardLookAndFeelPainter::CalcFilterCloseButtonSize();
}

void TcxWinXPLookAndFeelPainter::PaintTab(TcxCanvas* ACanvas, const TRect& R, TcxBorders ABorders,
                                          const String& AText, TcxButtonState AState, bool AVertical, TFont* AFont,
                                          TColor ATextColor, TColor ABackColor, bool AShowPrefix) const {
  HTHEME theme = ThemeOf(totTab);
  if (!theme)
    return TcxStandardLookAndFeelPainter::PaintTab(ACanvas, R, ABorders, AText, AState, AVertical, AFont, ATextColor,
                                                   ABackColor, AShowPrefix);
  const Integer state = ButtonLikeState(AState);
  if (!AVertical) {
    DrawThemed(theme, ACanvas, TABP_TABITEM, state, R);
  } else {
    // Vertical tabs: the item drawn on its side in a 32-bit bitmap.
    TcxBitmap bmp(R.Bottom - R.Top, R.Right - R.Left);
    // A new bitmap holds nothing of the canvas, so transparent places of the tab item show this
    // colour. PaintNavigationButtonContent copies the canvas for the same purpose.
    bmp.cxCanvas()->FillRectColor(bmp.ImageRect(), ABackColor == clDefault ? clBtnFace : ABackColor);
    dxUxTheme::DrawThemeBackground(theme, bmp.Canvas()->Handle(), TABP_TABITEM, state, bmp.ImageRect());
    // The turn gives the bitmap the width and height of R, so it can be drawn at R's top left
    // corner without scaling.
    bmp.RotateQuarter(1);
    ACanvas->Canvas()->Draw(R.Left, R.Top, &bmp);
  }
  // The text is drawn on the canvas after the turn, so a vertical tab has an upright, horizontal
  // caption.
  PaintThemeText(ACanvas, totTab, TABP_TABITEM, state, R, R, taCenter, vaCenter, false, false, AShowPrefix, AText,
                 AFont, ATextColor, ABackColor);
}

void TcxWinXPLookAndFeelPainter::PaintTabBorder(TcxCanvas* ACanvas, const TRect& R, TcxBorder ASide,
                                                TcxBorders ABorders, bool AVertical) const {
  // The themed tab item already contains its border, so nothing is added to it here.
  if (!ThemeOf(totTab)) TcxStandardLookAndFeelPainter::PaintTabBorder(ACanvas, R, ASide, ABorders, AVertical);
}

void TcxWinXPLookAndFeelPainter::PaintTabsRoot(TcxCanvas* ACanvas, const TRect& R, TcxBorders ABorders,
                                               bool AVertical) const {
  HTHEME theme = ThemeOf(totTab);
  if (!theme) return TcxStandardLookAndFeelPainter::PaintTabsRoot(ACanvas, R, ABorders, AVertical);
  // The pane reaches 10 pixels past the tabs' side so its edge there is cut off.
  const TRect pane = AVertical ? cxInflatedRectSides(R, 10, 0, 0, 0) : cxInflatedRectSides(R, 0, 10, 0, 0);
  // The last argument clips the drawing to R. Without it the extra 10 pixels would be painted over
  // the tabs. For R = (0, 20, 200, 100) with horizontal tabs the pane is (0, 10, 200, 100), and
  // its top edge stays hidden.
  dxUxTheme::DrawThemeBackground(theme, ACanvas->Handle(), TABP_PANE, 0, pane, &R);
}

bool TcxWinXPLookAndFeelPainter::IsTabPaintingSupported(bool AVertical) const { return ThemeOf(totTab) != nullptr; }
bool TcxWinXPLookAndFeelPainter::HasHotTrackTabs(bool AVertical) const { return ThemeOf(totTab) != nullptr; }
Integer TcxWinXPLookAndFeelPainter::GetTabBorderWidth(bool AVertical) const {
  return ThemeOf(totTab) ? 1 : TcxStandardLookAndFeelPainter::GetTabBorderWidth(AVertical);
}

void TcxWinXPLookAndFeelPainter::PaintIndicatorCell(TcxCanvas* ACanvas, const TRect& R, Integer AKind,
                                                    TColor ABackColor,
                                                    const TcxDrawBackgroundEvent& AOnDrawBackground) const {
  cxFlatPainter()->PaintIndicatorCell(ACanvas, R, AKind, ABackColor, AOnDrawBackground);
}

// The result is at least 8 pixels, whatever the theme answers. If the minimum size cannot be read,
// the answer is 8; if just the true size is missing, the larger of 8 and the minimum is taken.
Integer TcxWinXPLookAndFeelPainter::CalcScrollBarMinThumbSize(bool AVertical) const {
  HTHEME theme = ThemeOf(totScrollBar);
  if (!theme) return 8;
  const Integer part = AVertical ? SBP_GRIPPERHORZ : SBP_GRIPPERVERT;
  TSize minSize, trueSize;
  if (!TrueSize(theme, part, 0, minSize, TS_MIN)) return 8;
  const Integer minExtent = AVertical ? minSize.cy : minSize.cx;
  if (!TrueSize(theme, part, 0, trueSize)) return std::max<Integer>(8, minExtent);
  const Integer trueExtent = AVertical ? trueSize.cy : trueSize.cx;
  // The gripper's full extent must fit, and so must its minimum with 4 pixels to spare. Minimum 9
  // and true size 11 give max(8, max(11, 13)) = 13; minimum 2 and true size 5 give 8.
  return std::max<Integer>(8, std::max<Integer>(trueExtent, minExtent + 4));
}

void TcxWinXPLookAndFeelPainter::PaintScrollBarPart(TcxCanvas* ACanvas, bool AHorizontal, const TRect& R,
                                                    TcxScrollBarPart APart, TcxButtonState AState) const {
  HTHEME theme = ThemeOf(totScrollBar);
  if (!theme) return TcxStandardLookAndFeelPainter::PaintScrollBarPart(ACanvas, AHorizontal, R, APart, AState);
  // A page area shrinks to nothing when the thumb touches a line button, so an empty rectangle is
  // a normal case and draws nothing.
  if (IsRectEmpty(R)) return;
  static const Integer trackStates[] = {SCRBS_NORMAL, SCRBS_NORMAL, SCRBS_HOT, SCRBS_PRESSED, SCRBS_DISABLED};
  switch (APart) {
    case sbpLineUp:
    case sbpLineDown:
      PaintArrowButton(ACanvas, R, AState, ScrollArrowDirection(AHorizontal, APart), true);
      break;
    case sbpThumbnail:
      DrawThemed(theme, ACanvas, AHorizontal ? SBP_THUMBBTNHORZ : SBP_THUMBBTNVERT, trackStates[AState], R);
      // The gripper lies on the thumb and must be drawn second. It has no states of its own here,
      // so 0 is passed whatever the button state.
      DrawThemed(theme, ACanvas, AHorizontal ? SBP_GRIPPERHORZ : SBP_GRIPPERVERT, 0, R);
      break;
    case sbpPageUp:
    case sbpPageDown: {
      // The page-up area lies before the thumb, above it or to its left, and takes the upper track
      // part; the other side takes the lower one.
      const bool before = APart == sbpPageUp;
      const Integer part = AHorizontal ? (before ? SBP_UPPERTRACKHORZ : SBP_LOWERTRACKHORZ)
                                       : (before ? SBP_UPPERTRACKVERT : SBP_LOWERTRACKVERT);
      DrawThemed(theme, ACanvas, part, trackStates[AState], R);
      break;
    }
    default:
      TcxStandardLookAndFeelPainter::PaintScrollBarPart(ACanvas, AHorizontal, R, APart, AState);
      break;
  }
}

void TcxWinXPLookAndFeelPainter::PaintHeaderWithArrows(TcxCanvas* ACanvas, const TRect& R, const String& AText,
                                                       TcxBorders ANeighbors, const TcxViewParams& AViewParams,
                                                       Integer AArrows, Integer AOffset,
                                                       const TcxDrawBackgroundEvent& AOnDrawBackground) const {
  // The whole of R serves as bounds and as text rectangle. Without a right-hand neighbour the
  // header counts as the last one, which lets PaintHeader choose the right-end part.
  PaintHeader(ACanvas, R, R, ANeighbors, CalcHeaderBorders(ANeighbors), cxbsNormal, taCenter, vaCenter, false, false,
              AText, AViewParams.Font, AViewParams.TextColor, AViewParams.Color, AOnDrawBackground,
              !ANeighbors.Contains(bRight));
  // The arrows come after the header, whose background would otherwise cover them.
  DrawHeaderArrows(ACanvas, R, AArrows, AOffset);
}

void TcxWinXPLookAndFeelPainter::PaintProgressBar(TcxCanvas* ACanvas, const TRect& R, const TRect& AProgressRect,
                                                  const TcxViewParams& AViewParams, bool AFlat) const {
  HTHEME theme = ThemeOf(totProgress);
  if (!theme) return TcxStandardLookAndFeelPainter::PaintProgressBar(ACanvas, R, AProgressRect, AViewParams, AFlat);
  // The bar goes first and the chunk on top of it. AProgressRect is used as the caller computed
  // it, and the colours in AViewParams and the AFlat flag apply only to the standard look.
  DrawThemed(theme, ACanvas, PP_BAR, 1, R);
  DrawThemed(theme, ACanvas, PP_CHUNK, 1, AProgressRect);
}

void TcxWinXPLookAndFeelPainter::PaintNavigatorButton(TcxCanvas* ACanvas, const TRect& R,
                                                      TcxButtonState AState) const {
  HTHEME theme = ThemeOf(totToolBar);
  if (!theme) return TcxStandardLookAndFeelPainter::PaintNavigatorButton(ACanvas, R, AState);
  // These numbers do not rise with the button state as those of ButtonLikeState do: hot gives 5,
  // pressed 3 and disabled 4. That function cannot replace this table.
  static const Integer states[] = {2, 2, 5, 3, 4};
  DrawThemed(theme, ACanvas, TP_BUTTON, states[AState], R);
}

void TcxWinXPLookAndFeelPainter::PaintSplitterBorder(TcxCanvas* ACanvas, const TRect& ARect,
                                                     const TcxViewParams& AViewParams, bool AHorizontal) const {
  if (!dxVisualStylesEnabled(dxThemeKindBit(totComboBox) | dxThemeKindBit(totListView)))
    return TcxStandardLookAndFeelPainter::PaintSplitterBorder(ACanvas, ARect, AViewParams, AHorizontal);
  const TColor c = GetSchedulerBorderColor();
  TRect R = ARect;
  if (AHorizontal) {
    ACanvas->FillRectColor(TRect(R.Left, R.Top, R.Right, R.Top + 1), c);
    ACanvas->FillRectColor(TRect(R.Left, R.Bottom - 1, R.Right, R.Bottom), c);
    // Leaves out the two lines just drawn and reaches one pixel past both ends. ARect = (0, 10,
    // 100, 16) has its lines at rows 10 and 15, and the inside is (-1, 11, 101, 15). The vertical
    // case does the same with the axes exchanged.
    R = cxInflatedRect(R, 1, -1);
  } else {
    ACanvas->FillRectColor(TRect(R.Left, R.Top, R.Left + 1, R.Bottom), c);
    ACanvas->FillRectColor(TRect(R.Right - 1, R.Top, R.Right, R.Bottom), c);
    R = cxInflatedRect(R, -1, 1);
  }
  PaintViewParams(ACanvas, R, AViewParams);
}

void TcxWinXPLookAndFeelPainter::PaintSizeGrip(TcxCanvas* ACanvas, const TRect& R, TColor ABackgroundColor) const {
  HTHEME theme = ThemeOf(totScrollBar);
  if (!theme) return TcxStandardLookAndFeelPainter::PaintSizeGrip(ACanvas, R, ABackgroundColor);
  // The grip covers only a part of the box, so the background colour must be there before it.
  ACanvas->FillRectColor(R, ABackgroundColor);
  DrawThemed(theme, ACanvas, SBP_SIZEBOX, SZB_RIGHTALIGN, R);
}

void TcxWinXPLookAndFeelPainter::PaintPanelBackground(TcxCanvas* ACanvas, TControl* AControl, const TRect& R,
                                                      TColor AColorFrom, TColor AColorTo) const {
  // The default colour means a see-through panel, for which the parent's image is painted into R.
  // Any other colour fills R evenly; AColorTo is not used, so there is no gradient.
  if (AColorFrom == clDefault) cxDrawParentImage(AControl, ACanvas, R);
  else ACanvas->FillRectColor(R, AColorFrom);
}

void TcxWinXPLookAndFeelPainter::PaintThemeText(TcxCanvas* ACanvas, TdxThemeObjectKind ATheme, Integer APart,
                                                Integer AState, const TRect& ABounds, const TRect& ATextRect,
                                                TAlignment AAlignmentHorz, TcxVerticalAlignment AAlignmentVert,
                                                bool AMultiLine, bool AShowEndEllipsis, bool AShowPrefix,
                                                const String& AText, TFont* AFont, TColor ATextColor,
                                                TColor ABackColor) const {
  HTHEME theme = ThemeOf(ATheme);
  // Without a theme no text appears at all, so callers must have taken their fallback before they
  // come here.
  if (AText.empty() || !theme) return;
  // The font and the colour set here stay on the canvas after the return. A null font, or a colour
  // of clDefault or clNone, leaves the canvas's setting unchanged.
  if (AFont) ACanvas->SetFont(AFont);
  if (ATextColor != clDefault && ATextColor != clNone) ACanvas->Font()->SetColor(ATextColor);
  TRect r = ATextRect;
  // DrawThemeText honours DT_VCENTER and DT_BOTTOM only for single-line text. For several lines
  // the vertical place can come only from the rectangle, which is therefore measured first, in a
  // copy, because ATextRect is const.
  if (AMultiLine) ACanvas->MeasureTextRect(AText, r, TextFlags(AAlignmentHorz, AAlignmentVert, true, false));
  DWORD flags = AAlignmentHorz == taRightJustify ? DT_RIGHT : AAlignmentHorz == taCenter ? DT_CENTER : DT_LEFT;
  flags |= AAlignmentVert == vaBottom ? DT_BOTTOM : AAlignmentVert == vaCenter ? DT_VCENTER : DT_TOP;
  flags |= (AMultiLine ? DT_WORDBREAK : DT_SINGLELINE) | DT_EDITCONTROL;
  if (AShowEndEllipsis) flags |= DT_END_ELLIPSIS;
  // Without DT_NOPREFIX the text R&D would lose its ampersand and show an underlined D.
  if (!AShowPrefix) flags |= DT_NOPREFIX;
  // The canvas's font must be in the DC before the theme draws with it.
  ACanvas->Handle();
  dxUxTheme::DrawThemeText(theme, ACanvas->Handle(), APart, AState, AText, flags, 0, r);
}

// The one painter is built on the first call and shared by all callers, who must not delete it. It
// is const, and so are the methods above, so painting leaves no state in it.
TcxLookAndFeelPainterClass cxNativePainter() {
  static const TcxWinXPLookAndFeelPainter painter;
  return &painter;
}
