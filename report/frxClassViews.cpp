// Views: frames, backgrounds and shadows of every visible report object,
// shapes, highlights and display formats, lines with arrow heads and
// pictures.
#include <windows.h>
#undef GetProp
#undef SetProp

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <zlib.h>

#include "DateUtils.h"
#include "Jpeg.h"
#include "Streams.h"
#include "Strings.h"
#include "Utf8.h"
#include "SysUtils.h"
#include "frxClass.h"
#include "frxRes.h"
#include "frxUtils.h"
#include "frxXML.h"
#include "frxXMLSerializer.h"
#include "frxpngimage.h"

// Draws the report's views and prepares their data and their stored differences. Each Draw first
// calls BeginDraw, which turns the bounds into device pixels kept in FX, FY, FX1, FY1, FDX and
// FDY; the painting methods read these fields and the canvas from there. On a run BeforePrint
// saves the texts, GetData replaces bracketed expressions or loads a picture, and AfterPrint puts
// the texts back. DifferenceText writes as attributes what differs from a template. For pictures a
// change handler, PictureChanged and the file stamps decide when a picture is loaded again and
// when it is handed to the preview pages.
TOVANI_IMPLEMENT_ENUM_INFO(TfrxShiftMode, "smDontShift", "smAlways", "smWhenOverlapped")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxStretchMode, "smDontStretch", "smActualHeight", "smMaxHeight")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxShapeKind, "skRectangle", "skRoundRectangle", "skEllipse", "skTriangle", "skDiamond",
                           "skDiagonal1", "skDiagonal2")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxFormatKind, "fkText", "fkNumeric", "fkDateTime", "fkBoolean")
TOVANI_IMPLEMENT_ENUM_INFO(TfrxDuplexMode, "dmNone", "dmVertical", "dmHorizontal", "dmSimplex")

TOVANI_IMPLEMENT_CLASS(TfrxView, TfrxReportComponent)
TOVANI_IMPLEMENT_CLASS(TfrxStretcheable, TfrxView)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxShapeView, TfrxView)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxHighlight, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxFormat, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxCustomLineView, TfrxStretcheable)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxLineView, TfrxCustomLineView)
TOVANI_IMPLEMENT_CLASS_FACTORY(TfrxPictureView, TfrxView)

namespace {

Integer RoundView(Extended x) { return Integer(std::nearbyint(x)); }

// Puts the value in quotes as it is; text that may hold quotes or markup has to be converted
// first, as DifferenceText does for TagStr and URL.
String Attr(const char* Name, const String& Value) { return String(" ") + Name + "=\"" + Value + "\""; }
String Attr(const String& Name, const String& Value) { return " " + Name + "=\"" + Value + "\""; }

}  // namespace

// ---------------------------------------------------------------------------
// TfrxView

TOVANI_PUBLISHED(TfrxView) {
  Property("Align", &TfrxView::Align, &TfrxView::SetAlign).Default(baNone);
  Property("Printable", &TfrxView::Printable, &TfrxView::SetPrintable).Default(true);
  Property("ShiftMode", &TfrxView::ShiftMode, &TfrxView::SetShiftMode).Default(smAlways);
  Property("Left", &TfrxView::Left, &TfrxView::SetLeft);
  Property("Top", &TfrxView::Top, &TfrxView::SetTop);
  Property("Width", &TfrxView::Width, &TfrxView::SetWidth);
  Property("Height", &TfrxView::Height, &TfrxView::SetHeight);
  Property("GroupIndex", &TfrxView::GroupIndex, &TfrxView::SetGroupIndex).Default(0);
  Property("Restrictions", &TfrxView::Restrictions, &TfrxView::SetRestrictions).Default(TfrxRestrictions());
  Property("Visible", &TfrxView::Visible, &TfrxView::SetVisible).Default(true);
  Property("OnAfterData", &TfrxView::OnAfterData);
  Property("OnAfterPrint", &TfrxView::OnAfterPrint);
  Property("OnBeforePrint", &TfrxView::OnBeforePrint);
  Property("OnPreviewClick", &TfrxView::OnPreviewClick);
  Property("OnPreviewDblClick", &TfrxView::OnPreviewDblClick);
  Property("Hint", &TfrxView::Hint, &TfrxView::SetHint);
  Property("ShowHint", &TfrxView::ShowHint, &TfrxView::SetShowHint).Default(false);
}

TOVANI_PUBLISHED(TfrxStretcheable) {
  Property("StretchMode", &TfrxStretcheable::StretchMode, &TfrxStretcheable::SetStretchMode).Default(smDontStretch);
}

TfrxView::TfrxView(TComponent* AOwner) : TfrxReportComponent(AOwner), FFrame(std::make_unique<TfrxFrame>()) {
  // Prepared pages store a plain view in full.
  SetfrComponentStyle(frComponentStyle() + csDefaultDiff);
}

TfrxView::~TfrxView() = default;

// Drops the pointer when the dataset is destroyed. FDataSetName stays, so DataSetName still gives
// a name that the link can be looked up by.
void TfrxView::Notification(TComponent* AComponent, TOperation Operation) {
  TfrxReportComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

void TfrxView::SetDataSet(TfrxDataSet* Value) {
  FDataSet = Value;
  FDataSetName = Value ? Value->UserName() : String();
  // Asks the dataset to report its end to this view; without this, Notification would not be told
  // and FDataSet would dangle.
  if (Value) Value->FreeNotification(this);
}

// A linked dataset is asked for its present name, so a later renaming is followed.
String TfrxView::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

// The name is kept even when no dataset is found for it, and FDataSet is then null.
void TfrxView::SetDataSetName(const String& Value) {
  FDataSetName = Value;
  FDataSet = LookupDataSet(FDataSet, Value);
  if (FDataSet) FDataSet->FreeNotification(this);
}

void TfrxView::BeginDraw(TCanvas* Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
  FCanvas = Canvas;
  FScaleX = ScaleX;
  FScaleY = ScaleY;
  FOffsetX = OffsetX;
  FOffsetY = OffsetY;
  FX = RoundView(OffsetX + AbsLeft() * ScaleX);
  FY = RoundView(OffsetY + AbsTop() * ScaleY);
  FX1 = RoundView(OffsetX + (AbsLeft() + Width()) * ScaleX);
  FY1 = RoundView(OffsetY + (AbsTop() + Height()) * ScaleY);
  // The shadow lies inside the view's bounds, so the body gives up its width at the right and at
  // the bottom.
  if (FFrame->DropShadow()) {
    FX1 -= RoundView(FFrame->ShadowWidth() * ScaleX);
    FY1 -= RoundView(FFrame->ShadowWidth() * ScaleY);
  }
  FDX = FX1 - FX;
  FDY = FY1 - FY;
  FFrameWidth = RoundView(FFrame->Width() * ScaleX);
}

void TfrxView::Draw(TCanvas* Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  DrawBackground();
  DrawFrame();
}

void TfrxView::DrawBackground() {
  TCanvas* c = FCanvas;
  // frxclNone means no fill, and what lies beneath stays visible.
  if (FColor != frxclNone) {
    c->Brush()->SetColor(FColor);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(TRect(FX, FY, FX1, FY1));
  }
  // The hatch styles follow bsClear; a clear brush has no hatch to draw.
  if (FBrushStyle != bsSolid && FBrushStyle != bsClear) {
    HDC dc = c->Handle();
    // GDI numbers its hatches from 0, and the first hatch style has the value 2. The lines take
    // the frame's colour.
    HBRUSH hatch = CreateHatchBrush(Integer(FBrushStyle) - 2, ColorToRGB(FFrame->Color()));
    if (hatch) {
      // Transparent mode leaves the fill visible between the hatch lines; the old mode is put back
      // for later painting on this canvas.
      int mode = SetBkMode(dc, TRANSPARENT);
      RECT r{FX, FY, FX1 + 1, FY1 + 1};
      FillRect(dc, &r, hatch);
      SetBkMode(dc, mode);
      DeleteObject(hatch);
    }
  }
}

// Builds the width from parallel one-step lines around the given one, shifted across its main
// direction. Width 5 uses the offsets -2 to 2, width 4 uses -2 to 1, and a width of 0 or less is
// drawn as 1. The caller sets the pen.
void TfrxView::DrawThickLine(TCanvas* Canvas, Integer X, Integer Y, Integer X1, Integer Y1, Integer Width) {
  if (Width <= 0) Width = 1;
  const Integer from = -(Width / 2);
  const Integer to = Width % 2 == 0 ? Width / 2 - 1 : Width / 2;
  const bool horizontal = std::abs(X1 - X) > std::abs(Y1 - Y);
  for (Integer i = from; i <= to; ++i) {
    if (horizontal) {
      Canvas->MoveTo(X, Y + i);
      Canvas->LineTo(X1, Y1 + i);
    } else {
      Canvas->MoveTo(X + i, Y);
      Canvas->LineTo(X1 + i, Y1);
    }
  }
}

void TfrxView::DrawFrame() {
  TCanvas* c = FCanvas;
  TfrxFrame* f = FFrame.get();
  if (f->DropShadow()) {
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(f->ShadowColor());
    Integer dx = RoundView(f->ShadowWidth() * FScaleX);
    // The strip is centred half its width outside the edge. With dx = 4 the middle is FX1 + 2 and
    // the offsets -2 to 1 cover FX1 to FX1 + 3. It starts dx below the top, so the shadow looks
    // displaced.
    DrawThickLine(c, FX1 + dx / 2, FY + dx, FX1 + dx / 2, FY1, dx);
    Integer dy = RoundView(f->ShadowWidth() * FScaleY);
    DrawThickLine(c, FX + dy, FY1 + dy / 2, FX1 + dy, FY1 + dy / 2, dy);
  }
  // The shadow above is drawn even when the frame has no sides, no colour or no width.
  if (f->Typ().Empty() || f->Color() == frxclNone || f->Width() == 0) return;
  c->Brush()->SetStyle(bsSolid);
  // A broken line shows the brush in its gaps, so the gaps take the view's colour, or stay open
  // when it has none.
  if (f->Style() != fsSolid) {
    if (FColor == frxclNone) c->Brush()->SetStyle(bsClear);
    else c->Brush()->SetColor(FColor);
  }
  if (f->Typ().Contains(ftLeft)) DrawFrameSide(0);
  if (f->Typ().Contains(ftRight)) DrawFrameSide(1);
  if (f->Typ().Contains(ftTop)) DrawFrameSide(2);
  if (f->Typ().Contains(ftBottom)) DrawFrameSide(3);
}

// Side 0 left, 1 right, 2 top, 3 bottom.
void TfrxView::DrawFrameSide(Integer Side) {
  TCanvas* c = FCanvas;
  TfrxFrame* f = FFrame.get();
  TfrxFrameLine* line = Side == 0 ? f->LeftLine() : Side == 1 ? f->RightLine() : Side == 2 ? f->TopLine()
                                                                                          : f->BottomLine();
  const Integer w = RoundView(line->Width() * FScaleX);
  const TfrxFrameStyle style = line->Style();
  c->Pen()->SetColor(line->Color());
  if (style == fsSolid || style == fsDouble) {
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(w);
  } else {
    // Styles up to fsDashDotDot have a pen style of the same number; the later ones have none and
    // start from a solid pen.
    c->Pen()->SetStyle(style <= fsDashDotDot ? TPenStyle(style) : psSolid);
    c->Pen()->SetWidth(1);
  }
  const Integer penWidth = c->Pen()->Width();
  const bool vertical = Side < 2;
  Integer x = 0, y = 0, x1 = 0, y1 = 0;
  // True where the adjoining side is also drawn, so that the two have to meet in the corner.
  bool startNb = false, endNb = false;
  const TfrxFrameTypes typ = f->Typ();
  switch (Side) {
    case 0: {
      Integer k = penWidth == 2 && f->Style() != fsSolid ? 1 : 0;
      x = FX, y = FY - k, x1 = FX, y1 = FY1;
      startNb = typ.Contains(ftTop), endNb = typ.Contains(ftBottom);
      break;
    }
    case 1:
      x = FX1, y = FY, x1 = FX1, y1 = FY1;
      startNb = typ.Contains(ftTop), endNb = typ.Contains(ftBottom);
      break;
    case 2:
      x = FX, y = FY, x1 = FX1, y1 = FY;
      startNb = typ.Contains(ftLeft), endNb = typ.Contains(ftRight);
      break;
    default: {
      // A GDI line leaves out its last pixel. With a pen of width 1 and a frame that is not solid,
      // the bottom line runs one pixel further to fill the corner.
      Integer k = penWidth == 1 && f->Style() != fsSolid ? 1 : 0;
      x = FX, y = FY1, x1 = FX1 + k, y1 = FY1;
      startNb = typ.Contains(ftLeft), endNb = typ.Contains(ftRight);
      break;
    }
  }
  HDC dc = c->Handle();
  const COLORREF rgb = ColorToRGB(line->Color());
  if (style == fsSolid || style == fsDouble) {
    // Square caps must not stick out where no side continues the line.
    if (!startNb) (vertical ? y : x) += w / 2;
    if (!endNb) (vertical ? y1 : x1) -= w / 2;
  }
  auto rawLine = [dc](Integer ax, Integer ay, Integer bx, Integer by) {
    MoveToEx(dc, ax, ay, nullptr);
    LineTo(dc, bx, by);
  };
  switch (style) {
    case fsSolid: {
      // A geometric pen is asked for by hand to get the square caps, which fill the corners where
      // two sides meet. If it cannot be made, the canvas pen draws the line.
      LOGBRUSH lb{BS_SOLID, rgb, 0};
      HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, DWORD(std::max<Integer>(w, 1)), &lb, 0,
                              nullptr);
      if (pen) {
        HGDIOBJ old = SelectObject(dc, pen);
        rawLine(x, y, x1, y1);
        SelectObject(dc, old);
        DeleteObject(pen);
      } else {
        c->MoveTo(x, y);
        c->LineTo(x1, y1);
      }
      break;
    }
    case fsDouble: {
      // Outer line first (left of or above the side line), then the inner.
      const bool outerFirst = Side == 0 || Side == 2;
      // Draws one of the two lines, offset by w from the side. At a corner with a neighbour the
      // outer line is longer by w and the inner one shorter by w, so the lines of both sides join
      // into two nested rectangles.
      auto drawAt = [&](Integer offset, bool outer) {
        Integer s0 = startNb ? (outer ? -w : w) : 0;
        Integer s1 = endNb ? (outer ? w : -w) : 0;
        if (vertical) {
          c->MoveTo(x + offset, y + s0);
          c->LineTo(x1 + offset, y1 + s1);
        } else {
          c->MoveTo(x + s0, y + offset);
          c->LineTo(x1 + s1, y1 + offset);
        }
      };
      drawAt(-w, outerFirst);
      // The gap between the two lines gets the view's colour; the pen colour is put back for the
      // second line.
      if (FColor != frxclNone) {
        TColor keep = c->Pen()->Color();
        c->Pen()->SetColor(FColor);
        c->MoveTo(x, y);
        c->LineTo(x1, y1);
        c->Pen()->SetColor(keep);
      }
      drawAt(w, !outerFirst);
      break;
    }
    case fsAltDot:
    case fsSquare: {
      // The fill under the dots is painted first, since the pen below leaves its gaps untouched.
      if (FColor != frxclNone) {
        TColor keep = c->Pen()->Color();
        c->Pen()->SetStyle(psSolid);
        c->Pen()->SetColor(FColor);
        DrawThickLine(c, x, y, x1, y1, w);
        c->Pen()->SetColor(keep);
      }
      DWORD pattern[2];
      DWORD cap = PS_ENDCAP_FLAT;
      // The pattern is a dash length and a gap length. For fsSquare with w = 3 it is 3 and 3,
      // which gives squares. For fsAltDot it is 0 and 6 with round caps, so a dash of no length
      // becomes a round dot of width 3. At width 1 both use single pixels.
      if (w <= 1) pattern[0] = 1, pattern[1] = 1;
      else if (style == fsSquare) pattern[0] = DWORD(w), pattern[1] = DWORD(w);
      else pattern[0] = 0, pattern[1] = DWORD(2 * w), cap = PS_ENDCAP_ROUND;
      LOGBRUSH lb{BS_SOLID, rgb, 0};
      HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | cap, DWORD(std::max<Integer>(w, 1)), &lb, 2, pattern);
      if (pen) {
        HGDIOBJ old = SelectObject(dc, pen);
        rawLine(x, y, x1, y1);
        SelectObject(dc, old);
        DeleteObject(pen);
      } else {
        // Without the pen a dotted canvas pen stands in.
        c->Pen()->SetStyle(psDot);
        DrawThickLine(c, x, y, x1, y1, w);
      }
      break;
    }
    default: DrawThickLine(c, x, y, x1, y1, w); break;
  }
}

// Saves the texts that GetData is going to replace, and makes this view the script's Self.
// AfterPrint depends on these copies, so the order is BeforePrint, GetData, AfterPrint.
void TfrxView::BeforePrint() {
  TfrxReportComponent::BeforePrint();
  FSaveTag = FTagStr;
  FSaveURL = FURL;
  if (TfrxReport* r = GetReport()) r->SetScriptSelf(this);
}

void TfrxView::GetData() {
  if (FTagStr.find('[') != String::npos) FTagStr = ExpandBrackets(FTagStr);
  if (FURL.find('[') != String::npos) FURL = ExpandBrackets(FURL);
}

void TfrxView::AfterPrint() {
  TfrxReportComponent::AfterPrint();
  // Brings back the texts with their brackets, so that the next row evaluates the expressions
  // anew.
  FTagStr = FSaveTag;
  FURL = FSaveURL;
}

// Replaces each bracketed expression by its value, using positions that count from 1. In "No [n]!"
// with n = 12, start is 4 and end is 6; the result is "No 12!" and the search goes on at 6, behind
// the value. Brackets inside a value are therefore not evaluated. An error in Calc leaves through
// this method.
String TfrxView::ExpandBrackets(const String& Text) {
  TfrxReport* report = GetReport();
  String s = Text;
  if (!report || s.find('[') == String::npos) return s;
  Integer i = 1;
  while (i <= Integer(s.size())) {
    if (s[size_t(i - 1)] != '[') {
      ++i;
      continue;
    }
    Integer start = i, end = i;
    String inner = frxExtractBracketed(s, "[", "]", start, end);
    // No closing bracket was found, and the rest stays as text.
    if (end == start) break;
    String value = VarToStr(report->Calc(inner));
    s = s.substr(0, size_t(start - 1)) + value + s.substr(size_t(end));
    i = start + Integer(value.size());
  }
  return s;
}

// Adds to the base text one attribute for each property that differs from the template. For a
// template that is no view, the base text is returned alone.
String TfrxView::DifferenceText(TfrxComponent* ATemplate) {
  String s = BaseDifferenceText(ATemplate);
  auto* t = static_cast<TfrxView*>(ATemplate);
  if (!t->Is<TfrxView>()) return s;
  if (FBrushStyle != t->FBrushStyle) s += Attr("BrushStyle", IntToStr(Integer(FBrushStyle)));
  if (FAlign != t->FAlign) s += Attr("Align", IntToStr(Integer(FAlign)));
  if (FColor != t->FColor) s += Attr("Color", IntToStr(FColor));
  TfrxFrame* f = FFrame.get();
  TfrxFrame* tf = t->FFrame.get();
  if (f->Color() != tf->Color()) s += Attr("Frame.Color", IntToStr(f->Color()));
  if (f->DropShadow() != tf->DropShadow()) s += Attr("Frame.DropShadow", f->DropShadow() ? "1" : "0");
  if (f->ShadowColor() != tf->ShadowColor()) s += Attr("Frame.ShadowColor", IntToStr(f->ShadowColor()));
  if (frxFloatDiff(f->ShadowWidth(), tf->ShadowWidth()))
    s += Attr("Frame.ShadowWidth", FloatToStr(f->ShadowWidth()));
  if (f->Style() != tf->Style()) s += Attr("Frame.Style", IntToStr(Integer(f->Style())));
  if (f->Typ() != tf->Typ()) s += Attr("Frame.Typ", IntToStr(Integer(f->Typ().Mask())));
  if (frxFloatDiff(f->Width(), tf->Width())) s += Attr("Frame.Width", FloatToStr(f->Width()));
  // Compares a side with the frame's new value if that value changed, else with the template's
  // side. If the whole frame turns from black to red, a red side writes nothing, while a side that
  // stayed black writes its colour.
  auto side = [&](const char* prefix, TfrxFrameLine* l, TfrxFrameLine* tl) {
    auto name = [&](const char* what) { return String("Frame.") + prefix + what; };
    // Where the frame's own value changed it reaches the side on reading,
    // so only a side that differs from its frame is written.
    if (f->Color() != tf->Color() ? l->Color() != f->Color() : l->Color() != tl->Color())
      s += Attr(name(".Color"), IntToStr(l->Color()));
    if (f->Style() != tf->Style() ? l->Style() != f->Style() : l->Style() != tl->Style())
      s += Attr(name(".Style"), IntToStr(Integer(l->Style())));
    if (frxFloatDiff(f->Width(), tf->Width()) ? frxFloatDiff(l->Width(), f->Width())
                                                : frxFloatDiff(l->Width(), tl->Width()))
      s += Attr(name(".Width"), FloatToStr(l->Width()));
  };
  side("LeftLine", f->LeftLine(), tf->LeftLine());
  side("TopLine", f->TopLine(), tf->TopLine());
  side("RightLine", f->RightLine(), tf->RightLine());
  side("BottomLine", f->BottomLine(), tf->BottomLine());
  if (FCursor != t->FCursor) s += Attr("Cursor", IntToStr(FCursor));
  if (FPrintable != t->FPrintable) s += Attr("Printable", FPrintable ? "1" : "0");
  // Free text is converted first, since a quote in it would end the attribute early.
  if (FTagStr != t->FTagStr) s += Attr("TagStr", frxStringToXMLValue(FTagStr));
  if (FURL != t->FURL) s += Attr("URL", frxStringToXMLValue(FURL));
  return s;
}

// ---------------------------------------------------------------------------
// TfrxShapeView

TOVANI_PUBLISHED(TfrxShapeView) {
  Property("BrushStyle", &TfrxShapeView::BrushStyle, &TfrxShapeView::SetBrushStyle).Default(bsSolid);
  Property("Color", &TfrxShapeView::Color, &TfrxShapeView::SetColor).Default(frxclNone);
  Property("Cursor", &TfrxShapeView::Cursor, &TfrxShapeView::SetCursor).Default(0);
  Property("Curve", &TfrxShapeView::Curve, &TfrxShapeView::SetCurve).Default(0);
  Property("Frame", &TfrxShapeView::Frame, &TfrxShapeView::SetFrame);
  Property("Shape", &TfrxShapeView::Shape, &TfrxShapeView::SetShape).Default(skRectangle);
  Property("TagStr", &TfrxShapeView::TagStr, &TfrxShapeView::SetTagStr);
  Property("URL", &TfrxShapeView::URL, &TfrxShapeView::SetURL);
}

TfrxShapeView::TfrxShapeView(TComponent* AOwner) : TfrxView(AOwner) {
  // Takes back the style that the TfrxView constructor, which runs first, has set.
  SetfrComponentStyle(frComponentStyle() - csDefaultDiff);
}

void TfrxShapeView::DesignCreate(TComponent* AOwner, Word Flags) {
  TfrxView::DesignCreate(AOwner, Flags);
  // The flags are the number of the shape, 0 to 6; a larger number leaves the shape as it is.
  if (Flags <= skDiagonal2) FShape = TfrxShapeKind(Flags);
}

String TfrxShapeView::GetTypeCaption() { return frxGetResources()->Get("obShape"); }

String TfrxShapeView::DifferenceText(TfrxComponent* ATemplate) {
  String s = TfrxView::DifferenceText(ATemplate);
  // The shape is compared only when the template is a shape view too, which the cast needs.
  if (ATemplate->Is<TfrxShapeView>() && FShape != static_cast<TfrxShapeView*>(ATemplate)->FShape)
    s += Attr("Shape", IntToStr(Integer(FShape)));
  return s;
}

void TfrxShapeView::DrawShape() {
  TCanvas* c = FCanvas;
  TfrxFrame* f = Frame();
  c->Pen()->SetColor(f->Color());
  c->Pen()->SetWidth(FFrameWidth);
  // A frame without colour gives no outline but still a filled figure. Styles without a pen style
  // of the same number use psInsideFrame.
  c->Pen()->SetStyle(f->Color() == frxclNone ? psClear : f->Style() <= fsDashDotDot ? TPenStyle(f->Style())
                                                                                     : psInsideFrame);
  c->Brush()->SetStyle(bsSolid);
  SetBkMode(c->Handle(), OPAQUE);
  auto figure = [&] {
    const Integer w = FDX, h = FDY;
    switch (FShape) {
      // GDI leaves out the right and bottom edge of these boxes, so 1 is added to reach FX1 and
      // FY1.
      case skRectangle: c->Rectangle(FX, FY, FX1 + 1, FY1 + 1); break;
      case skRoundRectangle: {
        // Without a curve value the corner is a quarter of the shorter side: 100 by 40 pixels give
        // 10. A curve value is multiplied by 10 and by the scale.
        Integer r = FCurve != 0 ? RoundView(FCurve * FScaleX * 10) : std::min(w, h) / 4;
        c->RoundRect(FX, FY, FX1 + 1, FY1 + 1, r, r);
        break;
      }
      case skEllipse: c->Ellipse(FX, FY, FX1 + 1, FY1 + 1); break;
      case skTriangle:
        c->Polygon({TPoint(FX1, FY1), TPoint(FX, FY1), TPoint(FX + w / 2, FY), TPoint(FX1, FY1)});
        break;
      case skDiamond:
        c->Polygon({TPoint(FX + w / 2, FY), TPoint(FX1, FY + h / 2), TPoint(FX + w / 2, FY1), TPoint(FX, FY + h / 2)});
        break;
      case skDiagonal1: DrawThickLine(c, FX, FY1, FX1, FY, FFrameWidth); break;
      case skDiagonal2: DrawThickLine(c, FX, FY, FX1, FY1, FFrameWidth); break;
    }
  };
  // A solid brush needs one pass. With a hatch the figure is drawn twice: first filled with the
  // colour, if there is one, then with the hatch in the frame's colour on top.
  if (BrushStyle() == bsSolid) {
    if (Color() == frxclNone) c->Brush()->SetStyle(bsClear);
    else c->Brush()->SetColor(Color());
    figure();
  } else {
    if (Color() != frxclNone) {
      c->Brush()->SetColor(Color());
      figure();
    }
    c->Brush()->SetColor(f->Color());
    c->Brush()->SetStyle(BrushStyle());
    figure();
  }
}

// For a double frame the object's own style and bounds are changed for the time of drawing,
// because DrawShape reads its data from the object.
void TfrxShapeView::Draw(TCanvas* Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
  TfrxFrame* f = Frame();
  if (f->Style() != fsDouble) {
    BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
    DrawShape();
    return;
  }
  // A double frame: the figure, then a smaller copy inside it.
  f->SetStyle(fsSolid);
  const Extended l = Left(), t = Top(), w = Width(), h = Height(), fw = f->Width();
  // Puts style and bounds back when Draw is left, also by an exception; otherwise the shape would
  // stay shrunken and solid.
  struct TRestore {
    TfrxShapeView* v;
    Extended l, t, w, h;
    ~TRestore() {
      v->Frame()->SetStyle(fsDouble);
      v->SetBounds(l, t, w, h);
    }
  } restore{this, l, t, w, h};
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  DrawShape();
  switch (FShape) {
    // A triangle needs more room at its sharp corners. With a frame width of 1 the copy starts 4
    // further right and down, is 8 narrower and 6 lower, so it ends 2 above the old base.
    case skTriangle: SetBounds(l + 4 * fw, t + 4 * fw, w - 8 * fw, h - 6 * fw); break;
    case skDiamond: SetBounds(l + 3 * fw, t + 3 * fw, w - 6 * fw, h - 6 * fw); break;
    case skDiagonal1:
    // A diagonal has no inside, so its second line is the same one moved right by two frame
    // widths.
    case skDiagonal2: SetLeft(l + 2 * fw); break;
    default: SetBounds(l + 2 * fw, t + 2 * fw, w - 4 * fw, h - 4 * fw); break;
  }
  // The pixel fields still hold the outer figure and must be computed again from the new bounds.
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  DrawShape();
}

// ---------------------------------------------------------------------------
// Highlight and format

TOVANI_PUBLISHED(TfrxHighlight) {
  Property("Active", &TfrxHighlight::Active, &TfrxHighlight::SetActive).Default(false);
  Property("Font", &TfrxHighlight::Font, &TfrxHighlight::SetFont);
  Property("Color", &TfrxHighlight::Color, &TfrxHighlight::SetColor).Default(frxclNone);
  Property("Condition", &TfrxHighlight::Condition, &TfrxHighlight::SetCondition);
}

TfrxHighlight::TfrxHighlight() : FFont(std::make_unique<TFont>()) {
  FFont->SetPixelsPerInch(96);
  FFont->SetName("Arial");
  FFont->SetSize(10);
  FFont->SetColor(clRed);
  FFont->SetCharset(DEFAULT_CHARSET);
}

TfrxHighlight::~TfrxHighlight() = default;

void TfrxHighlight::SetFont(TFont* Value) { FFont->Assign(Value); }

// Copies font, colour and condition; Active stays as it is in the target. A null source or one of
// another class is ignored.
void TfrxHighlight::Assign(TPersistent* Source) {
  if (!Source || !Source->Is<TfrxHighlight>()) return;
  auto* h = static_cast<TfrxHighlight*>(Source);
  FFont->Assign(h->FFont.get());
  FColor = h->FColor;
  FCondition = h->FCondition;
}

TOVANI_PUBLISHED(TfrxFormat) {
  Property("DecimalSeparator", &TfrxFormat::DecimalSeparator);
  Property("ThousandSeparator", &TfrxFormat::ThousandSeparator);
  Property("FormatStr", &TfrxFormat::FormatStr);
  Property("Kind", &TfrxFormat::Kind).Default(fkText);
}

// Copies the four fields, and ignores a null source or one of another class.
void TfrxFormat::Assign(TPersistent* Source) {
  if (!Source || !Source->Is<TfrxFormat>()) return;
  auto* f = static_cast<TfrxFormat*>(Source);
  DecimalSeparator = f->DecimalSeparator;
  ThousandSeparator = f->ThousandSeparator;
  FormatStr = f->FormatStr;
  Kind = f->Kind;
}

// ---------------------------------------------------------------------------
// Lines

TOVANI_PUBLISHED(TfrxCustomLineView) { Property("TagStr", &TfrxCustomLineView::TagStr, &TfrxCustomLineView::SetTagStr); }

TOVANI_PUBLISHED(TfrxLineView) {
  Property("ArrowEnd", &TfrxLineView::ArrowEnd).Default(false);
  Property("ArrowLength", &TfrxLineView::ArrowLength).Default(20);
  Property("ArrowSolid", &TfrxLineView::ArrowSolid).Default(false);
  Property("ArrowStart", &TfrxLineView::ArrowStart).Default(false);
  Property("ArrowWidth", &TfrxLineView::ArrowWidth).Default(5);
  Property("Frame", &TfrxLineView::Frame, &TfrxLineView::SetFrame);
  Property("Diagonal", &TfrxLineView::Diagonal).Default(false);
}

TfrxCustomLineView::TfrxCustomLineView(TComponent* AOwner) : TfrxStretcheable(AOwner) {
  SetfrComponentStyle(frComponentStyle() - csDefaultDiff);
}

// 0 gives a straight line and other flags a diagonal one: 2 with an arrow at the end, 3 at the
// start, 4 at both.
void TfrxCustomLineView::DesignCreate(TComponent* AOwner, Word Flags) {
  TfrxStretcheable::DesignCreate(AOwner, Flags);
  Diagonal = Flags != 0;
  ArrowEnd = Flags == 2 || Flags == 4;
  ArrowStart = Flags == 3 || Flags == 4;
}

String TfrxLineView::GetTypeCaption() { return frxGetResources()->Get("obLine"); }

// For a straight line this changes the object itself: the shorter extent is set to 0 and the frame
// is reduced to one side, which DrawFrame then draws as the line. With equal extents the line is
// vertical. This has to happen before BeginDraw, which reads the bounds.
void TfrxCustomLineView::Draw(TCanvas* Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
  if (!Diagonal) {
    // A straight line lies along its longer side.
    if (Width() <= Height()) {
      SetWidth(0);
      Frame()->SetTyp({ftLeft});
    } else {
      SetHeight(0);
      Frame()->SetTyp({ftTop});
    }
  }
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  if (Diagonal) {
    PaintDiagonal();
    return;
  }
  DrawFrame();
  // The second point is the tip, so the start arrow is given the line's ends in reverse.
  if (ArrowStart) PaintArrowHead(TPoint(FX1, FY1), TPoint(FX, FY));
  if (ArrowEnd) PaintArrowHead(TPoint(FX, FY), TPoint(FX1, FY1));
}

// Draws the line by hand, as the frame's sides run only along the edges. The brush colour shows in
// the gaps of a broken line. Without a frame colour or width the arrows are left out as well.
void TfrxCustomLineView::PaintDiagonal() {
  TfrxFrame* f = Frame();
  if (f->Color() == frxclNone || f->Width() == 0) return;
  TCanvas* c = FCanvas;
  if (Color() == frxclNone) c->Brush()->SetStyle(bsClear);
  else {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
  }
  c->Pen()->SetColor(f->Color());
  c->Pen()->SetWidth(1);
  c->Pen()->SetStyle(f->Style() <= fsDashDotDot ? TPenStyle(f->Style()) : psSolid);
  DrawThickLine(c, FX, FY, FX1, FY1, FFrameWidth);
  if (ArrowStart) PaintArrowHead(TPoint(FX1, FY1), TPoint(FX, FY));
  if (ArrowEnd) PaintArrowHead(TPoint(FX, FY), TPoint(FX1, FY1));
}

// Finds the two rear corners of a head whose tip is P2. The base lies where a circle of radius l
// around P2 cuts the line, on the side towards P1, and the corners lie w to each side of it.
// Length and width both use the horizontal scale, so the head keeps its shape.
void TfrxCustomLineView::ArrowCorners(TPoint P1, TPoint P2, TPoint& C1, TPoint& C2) const {
  const Extended w = ArrowWidth * FScaleX, l = ArrowLength * FScaleX;
  const Extended x1 = P1.X, y1 = P1.Y, x2 = P2.X, y2 = P2.Y;
  auto between = [](Extended v, Extended a, Extended b) { return v >= std::min(a, b) && v <= std::max(a, b); };
  Extended x, y;
  // A line less than 9 pixels wide is handled as vertical below, as its slope would be infinite or
  // very large.
  if (std::fabs(x2 - x1) > 8) {
    const Extended k = (y2 - y1) / (x2 - x1);
    const Extended o = (x2 * y1 - y2 * x1) / (x2 - x1);
    // Line and circle give a quadratic equation in x. For P1 = (0, 0), P2 = (100, 0), l = 20 and w
    // = 5, a is 1, b is -200, cc is 9600 and d is 40. The first root, 120, lies beyond the tip, so
    // the second, 80, is taken, and the corners are (80, -5) and (80, 5).
    const Extended a = 1 + k * k;
    const Extended b = 2 * (k * (o - y2) - x2);
    const Extended cc = x2 * x2 + y2 * y2 - l * l + o * o - 2 * o * y2;
    // Rounding may push the value slightly below 0, where the root would give no number.
    const Extended d = std::sqrt(std::max<Extended>(0, b * b - 4 * a * cc));
    x = (-b + d) / (2 * a);
    if (!between(x, x1, x2)) x = (-b - d) / (2 * a);
    y = o + k * x;
    if (y1 == y2) {
      C1 = TPoint(RoundView(x), RoundView(y - w));
      C2 = TPoint(RoundView(x), RoundView(y + w));
      return;
    }
    // The offset (sin, -cos) of the slope's angle is at right angles to the line.
    const Extended phi = std::atan(k);
    C1 = TPoint(RoundView(x + std::sin(phi) * w), RoundView(y - std::cos(phi) * w));
    C2 = TPoint(RoundView(x - std::sin(phi) * w), RoundView(y + std::cos(phi) * w));
  } else {
    x = x2;
    // From y1 = 0 to y2 = 100 with l = 20 the base is at 80. Pointing up, from 100 to 0, the first
    // try of -20 is outside, so 20 is used.
    y = y2 - l;
    if (!between(y, y1, y2)) y = y2 + l;
    C1 = TPoint(RoundView(x - w), RoundView(y));
    C2 = TPoint(RoundView(x + w), RoundView(y));
  }
}

// A solid head is a filled triangle with a thin outline. An open one is two strokes meeting at the
// tip, as thick as the frame.
void TfrxCustomLineView::PaintArrowHead(TPoint P1, TPoint P2) {
  TPoint c1, c2;
  ArrowCorners(P1, P2, c1, c2);
  TCanvas* c = FCanvas;
  c->Pen()->SetColor(Frame()->Color());
  c->Pen()->SetStyle(psSolid);
  if (ArrowSolid) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Frame()->Color());
    c->Pen()->SetWidth(1);
    c->Polygon({P2, c1, c2, P2});
  } else {
    c->Pen()->SetWidth(RoundView(Frame()->Width() * FScaleX));
    c->Polyline({c1, P2, c2});
  }
}

// ---------------------------------------------------------------------------
// Pictures

TOVANI_PUBLISHED(TfrxPictureView) {
  Property("Cursor", &TfrxPictureView::Cursor, &TfrxPictureView::SetCursor).Default(0);
  Property("AutoSize", &TfrxPictureView::AutoSize, &TfrxPictureView::SetAutoSize).Default(false);
  Property("Center", &TfrxPictureView::Center).Default(false);
  Property("DataField", &TfrxPictureView::DataField);
  // The pointer is not stored; DataSetName is, and setting it looks the dataset up again.
  Property("DataSet", &TfrxPictureView::DataSet, &TfrxPictureView::SetDataSet).Stored(false);
  Property("DataSetName", &TfrxPictureView::DataSetName, &TfrxPictureView::SetDataSetName);
  Property("Frame", &TfrxPictureView::Frame, &TfrxPictureView::SetFrame);
  Property("FileLink", &TfrxPictureView::FileLink);
  Property("ImageIndex", &TfrxPictureView::ImageIndex).Stored([](TObject* o) {
    return static_cast<TfrxPictureView*>(o)->IsImageIndexStored;
  });
  Property("KeepAspectRatio", &TfrxPictureView::KeepAspectRatio).Default(true);
  Property("Picture", &TfrxPictureView::Picture, &TfrxPictureView::SetPicture).Stored([](TObject* o) {
    return static_cast<TfrxPictureView*>(o)->IsPictureStored;
  });
  Property("Stretched", &TfrxPictureView::Stretched).Default(true);
  Property("TagStr", &TfrxPictureView::TagStr, &TfrxPictureView::SetTagStr);
  Property("URL", &TfrxPictureView::URL, &TfrxPictureView::SetURL);
  Property("HightQuality", &TfrxPictureView::HightQuality).NoDefault();
}

TfrxPictureView::TfrxPictureView(TComponent* AOwner) : TfrxView(AOwner), FPicture(std::make_unique<TPicture>()) {
  // The handler reaches this view through the captured pointer, so changes made directly to the
  // picture are noticed as well.
  FPicture->OnChange = [this](TObject* Sender) { PictureChangedHandler(Sender); };
  SetColor(clWhite);
  SetfrComponentStyle(frComponentStyle() - csDefaultDiff);
}

// The picture is destroyed after this body, so the handler is removed first and cannot call into a
// view that is being torn down.
TfrxPictureView::~TfrxPictureView() { FPicture->OnChange = nullptr; }

String TfrxPictureView::GetTypeCaption() { return frxGetResources()->Get("obPicture"); }

void TfrxPictureView::SetPicture(TPicture* Value) { FPicture->Assign(Value); }

// Takes the picture's size at once when switched on and the picture is not empty. Switching it off
// leaves the present size.
void TfrxPictureView::SetAutoSize(bool Value) {
  FAutoSize = Value;
  if (Value && FPicture->Graphic() && !FPicture->Graphic()->Empty()) {
    SetWidth(FPicture->Width());
    SetHeight(FPicture->Height());
  }
}

// Runs on each change of the picture: fits the size again if AutoSize is on, marks the picture for
// the preview pages and forgets the file it came from. A picture set by a script is therefore not
// mistaken for the linked file's.
void TfrxPictureView::PictureChangedHandler(TObject*) {
  SetAutoSize(FAutoSize);
  PictureChanged = true;
  FFileStamp.clear();
  FFileSettled.clear();
}

namespace {
// A picture file is told from another and from itself changed by its name,
// size and time of last writing, and by what it holds: a disk keeps the time
// of writing in steps (of milliseconds, of a second or two on some), and a
// file written again within one step keeps its time, so a script or program
// writing a picture of one size row after row would otherwise show the
// first on every row. What it holds is told by a CRC whenever the file is
// read, so one unchanged file has one stamp however long after its writing
// its rows are read.
struct TPictureFile {
  // Name, size and time of writing; empty when there is no such file.
  String Id;
  // Written in the last two seconds by the program's clock: it may be
  // written again without its time changing.
  bool Recent = false;
};

uint64_t FileTimeValue(const FILETIME& t) { return uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

TPictureFile PictureFileOf(const String& Name) {
  TPictureFile file;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const std::u16string wide = Utf8ToUtf16(Name);
  // A folder or a file that cannot be found leaves Id empty, which GetData takes as no picture.
  if (!GetFileAttributesExW(reinterpret_cast<LPCWSTR>(wide.c_str()), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return file;
  const uint64_t size = uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  const uint64_t written = FileTimeValue(data.ftLastWriteTime);
  // The parts are joined with bars, as in "a.png|5120|" followed by the time, so a change in one
  // of them gives another Id.
  file.Id = Name + '|' + std::to_string(size) + '|' + std::to_string(written);
  // Now, on the disk's clock (UTC file time); a clock that cannot be told
  // so leaves the file recent, read again each time.
  SYSTEMTIME st;
  DateTimeToSystemTime(Now(), st);
  FILETIME local, now;
  constexpr uint64_t kTwoSeconds = 20000000;   // in the file time's 100 ns
  // A file written one second ago is recent, one written three seconds ago is not. A time of
  // writing in the future also counts as recent.
  file.Recent = !SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &now) ||
                written + kTwoSeconds > FileTimeValue(now);
  return file;
}

// A CRC of what the file holds; false when it cannot be read.
bool PictureFileCrc(const String& Name, uLong& Crc) {
  Crc = crc32(0, nullptr, 0);
  try {
    TFileStream f(Name, fmOpenRead | fmShareDenyNone);
    std::vector<Bytef> chunk(65536);
    for (LongInt n; (n = f.Read(chunk.data(), LongInt(chunk.size()))) > 0;) Crc = crc32(Crc, chunk.data(), uInt(n));
  } catch (const Exception&) {
    return false;
  }
  return true;
}
}  // namespace

void TfrxPictureView::LoadFromFile(const String& FileName) { FPicture->LoadFromFile(FileName); }

// Returns 0 when a picture was set and an error code when the data was cleared as unreadable.
// Reading begins at the start of the stream or, without ResetStreamPos, at its present position.
// Errors other than EJPEGUnsupported pass to the caller.
Integer TfrxPictureView::LoadPictureFromStream(TStream* Stream, bool ResetStreamPos) {
  const Int64 start = ResetStreamPos ? 0 : Stream->Position();
  Stream->SetPosition(start);
  // A binary field may carry an 8-byte header: 1, 0x0100, the data size.
  if (Stream->Size() - start >= 8) {
    uint8_t h[8];
    Stream->ReadBuffer(h, 8);
    const uint16_t a = uint16_t(h[0] | h[1] << 8), b = uint16_t(h[2] | h[3] << 8);
    const uint32_t size = uint32_t(h[4] | h[5] << 8 | h[6] << 16 | uint32_t(h[7]) << 24);
    // The header is skipped only if all three values fit. The bytes 01 00 00 01 E8 03 00 00 give
    // 1, 0x0100 and 1000, so the stream must have 1008 bytes; otherwise reading goes back and the
    // 8 bytes count as picture data.
    if (!(a == 1 && b == 0x0100 && Stream->Size() == Int64(size) + 8)) Stream->SetPosition(start);
  }
  const Int64 dataStart = Stream->Position();
  const Int64 avail = Stream->Size() - dataStart;
  // Starts as zeros, so a short stream leaves defined bytes; the length tests below keep those
  // from being taken for a signature.
  uint8_t head[100] = {};
  const Integer got = Integer(std::min<Int64>(avail, 100));
  if (got > 0) Stream->ReadBuffer(head, got);
  Stream->SetPosition(dataStart);
  static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::unique_ptr<TGraphic> graphic;
  // The kind is told by the first bytes, not by a name. The icon test comes last because it is the
  // weakest: two zero bytes and a type of 0 or 1.
  if (avail >= 14 && head[0] == 'B' && head[1] == 'M') graphic = std::make_unique<TBitmap>();
  else if (avail >= 2 && head[0] == 0xFF && head[1] == 0xD8) graphic = std::make_unique<TJPEGImage>();
  else if (avail >= 8 && std::equal(png, png + 8, head)) graphic = std::make_unique<TPNGObject>();
  else if (avail >= 22 && head[0] == 0xD7 && head[1] == 0xCD && head[2] == 0xC6 && head[3] == 0x9A)
    graphic = std::make_unique<TMetafile>();
  else if (got >= 44 && head[40] == ' ' && head[41] == 'E' && head[42] == 'M' && head[43] == 'F')
    graphic = std::make_unique<TMetafile>();
  else if (got >= 6 && (head[2] | head[3] << 8) < 2 && head[0] == 0 && head[1] == 0)
    graphic = std::make_unique<TIcon>();
  if (!graphic) {
    FPicture->SetGraphic(nullptr);
    return Integer(0x80070057);
  }
  // A legal picture of a kind the decoder does not read (a 12-bit or
  // lossless JPEG) is no picture this program can show, as data of no known
  // kind is none: the picture is cleared and the report goes on.
  try {
    graphic->LoadFromStream(Stream);
  } catch (const EJPEGUnsupported&) {
    FPicture->SetGraphic(nullptr);
    return Integer(0x80070057);
  }
  FPicture->SetGraphic(graphic.get());
  return 0;
}

// A file link goes before the data field. An empty link falls to the dataset, and a bound field
// that is no blob leaves the picture as it is.
void TfrxPictureView::GetData() {
  TfrxView::GetData();
  if (!FileLink.empty()) {
    String name = FileLink.find('[') != String::npos ? ExpandBrackets(FileLink) : FileLink;
    // Row after row showing the same file, unchanged, the picture read
    // from it stays: it is neither decoded nor kept again. A file whose
    // time of writing had left the disk's time step when it was last read
    // is not even read while its name, size and time stay; one written
    // lately is read on each row, and its CRC tells whether it changed.
    const TPictureFile file = PictureFileOf(name);
    if (file.Id.empty()) {
      FPicture->SetGraphic(nullptr);
    } else if (file.Id == FFileSettled && FPicture->Graphic()) {
      // Unchanged since it was read.
    } else {
      // A file that is there but cannot be read (another program holds it)
      // is loaded all the same: the load says why, and the run ends with
      // that error rather than showing the row without its picture.
      uLong crc = 0;
      const bool told = PictureFileCrc(name, crc);
      // If the file cannot be read the stamp stays empty, and the file is loaded again on the next
      // row.
      const String stamp = told ? file.Id + '|' + std::to_string(crc) : String();
      if (!told || stamp != FFileStamp || !FPicture->Graphic()) {
        // A picture of a kind the decoder does not read is cleared, as a
        // missing file is (LoadPictureFromStream).
        try {
          FPicture->LoadFromFile(name);
        } catch (const EJPEGUnsupported&) {
          FPicture->SetGraphic(nullptr);
        }
        // Must follow the load: loading fires PictureChangedHandler, which clears both stamps.
        FFileStamp = stamp;
      }
      // Only now may the next rows skip the reading. A file written one second ago is read on each
      // row until two seconds have passed since its writing; then one more reading settles it.
      if (told && !file.Recent) FFileSettled = file.Id;
    }
  } else if (HasDataBinding() && FDataSet->IsBlobField(DataField)) {
    TMemoryStream stream;
    FDataSet->AssignBlobTo(DataField, &stream);
    LoadPictureFromStream(&stream);
  }
}

void TfrxPictureView::Draw(TCanvas* Canvas, Extended ScaleX, Extended ScaleY, Extended OffsetX, Extended OffsetY) {
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  DrawBackground();
  TGraphic* g = FPicture->Graphic();
  // The size test also protects the divisions by the picture's width and height below.
  if (g && !g->Empty() && g->Width() > 0 && g->Height() > 0) {
    TRect r(FX, FY, FX1, FY1);
    const bool smooth = IsPrinting() || HightQuality;
    if (Stretched) {
      if (KeepAspectRatio) {
        // The smaller factor wins, so the picture fits inside. A 400 by 400 picture in 200 by 100
        // has the factors 0.5 and 0.25; it becomes 100 by 100, and Center moves it right by 50.
        const Extended kx = Extended(FDX) / g->Width(), ky = Extended(FDY) / g->Height();
        if (ky > kx) r.Bottom = r.Top + RoundView(g->Height() * kx);
        else r.Right = r.Left + RoundView(g->Width() * ky);
        if (Center) {
          const Integer dx = (FDX - (r.Right - r.Left)) / 2, dy = (FDY - (r.Bottom - r.Top)) / 2;
          r = TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
        }
      }
      frxPaintGraphic(Canvas, r, g, smooth);
    } else {
      HDC dc = Canvas->Handle();
      // An unstretched picture may be larger than the view, so painting is clipped to the view.
      // RestoreDC removes the clip again, which the frame drawn below needs.
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, FX, FY, FX1, FY1);
      const Integer w = RoundView(ScaleX * g->Width()), h = RoundView(ScaleY * g->Height());
      // Right and bottom are filled in by the next two lines. For a picture larger than the view
      // the offset is negative, and its middle shows.
      if (Center) r = TRect(r.Left + (FDX - w) / 2, r.Top + (FDY - h) / 2, 0, 0);
      r.Right = r.Left + w;
      r.Bottom = r.Top + h;
      frxPaintGraphic(Canvas, r, g, smooth);
      RestoreDC(dc, saved);
    }
  }
  // The frame comes last, so the picture does not cover it.
  DrawFrame();
}

// Hands a changed picture to the preview pages before ImageIndex is written, and clears the mark
// so that unchanged rows do not add it again. ImageIndex is written without comparing it with the
// template.
String TfrxPictureView::DifferenceText(TfrxComponent* ATemplate) {
  if (PictureChanged) {
    if (TfrxReport* r = GetReport())
      if (r->PreviewPages()) r->PreviewPages()->AddPicture(this);
    PictureChanged = false;
  }
  return " " + TfrxView::DifferenceText(ATemplate) + Attr("ImageIndex", IntToStr(ImageIndex));
}
