/*
 * Implements a set of VCL controls (panel, bevel, image, shape, paint box, splitter, radio group)
 * and a timer component, and publishes their properties under names with default values. The
 * visual setters store a changed value and ask for a repaint, a realignment or a new window, and
 * the drawing is done later in Paint from the stored fields. The timer turns WM_TIMER messages of
 * a private window into its event. The splitter carries state from mouse down to mouse up, and the
 * radio group keeps a list of buttons in step with its string list. Components being read from a
 * form put off part of their work until Loaded.
 */
#include "ExtCtrls.h"
#include <algorithm>
#include "Forms.h"
#include "VclUtils.h"

using vcl::ToUtf16;
using vcl::W;

TOVANI_IMPLEMENT_CLASS_FACTORY(TTimer, TComponent)
TOVANI_IMPLEMENT_CLASS(TCustomPanel, TCustomControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TPanel, TCustomPanel)
TOVANI_IMPLEMENT_CLASS_FACTORY(TBevel, TGraphicControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TImage, TGraphicControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TShape, TGraphicControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TPaintBox, TGraphicControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TSplitter, TGraphicControl)
TOVANI_IMPLEMENT_CLASS(TCustomRadioGroup, TCustomGroupBox)
TOVANI_IMPLEMENT_CLASS_FACTORY(TRadioGroup, TCustomRadioGroup)
TOVANI_IMPLEMENT_CLASS(EOutOfResources, EOutOfMemory)

TOVANI_IMPLEMENT_ENUM_INFO(TBevelShape, "bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer")
TOVANI_IMPLEMENT_ENUM_INFO(TBevelStyle, "bsLowered", "bsRaised")
TOVANI_IMPLEMENT_ENUM_INFO(TShapeType, "stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle")
TOVANI_IMPLEMENT_ENUM_INFO(TResizeStyle, "rsNone", "rsLine", "rsUpdate", "rsPattern")

TOVANI_PUBLISHED(TTimer) {
  Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
  Property("Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
  Property("OnTimer", &TTimer::OnTimer);
}

TOVANI_PUBLISHED(TPanel) {
  Property("Alignment", &TPanel::Alignment, &TPanel::SetAlignment).Default(taCenter);
  Property("BevelInner", &TPanel::BevelInner, &TPanel::SetBevelInner).Default(bvNone);
  Property("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter).Default(bvRaised);
  Property("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth).Default(1);
  Property("BorderStyle", &TPanel::BorderStyle, &TPanel::SetBorderStyle).Default(bsNone);
  Property("Caption", &TPanel::Caption, &TPanel::SetCaption);
  Property("FullRepaint", &TPanel::FullRepaint, &TPanel::SetFullRepaint).Default(true);
  Property("Locked", &TPanel::Locked, &TPanel::SetLocked).Default(false);
  Property("VerticalAlignment", &TPanel::VerticalAlignment, &TPanel::SetVerticalAlignment).Default(taVerticalCenter);
}

TOVANI_PUBLISHED(TBevel) {
  Property("Shape", &TBevel::Shape, &TBevel::SetShape).Default(bsBox);
  Property("Style", &TBevel::Style, &TBevel::SetStyle).Default(bsLowered);
}

TOVANI_PUBLISHED(TImage) {
  Property("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize).Default(false);
  Property("Center", &TImage::Center, &TImage::SetCenter).Default(false);
  Property("IncrementalDisplay", &TImage::IncrementalDisplay, &TImage::SetIncrementalDisplay).Default(false);
  Property("Picture", &TImage::Picture, &TImage::SetPicture);
  Property("Proportional", &TImage::Proportional, &TImage::SetProportional).Default(false);
  Property("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false);
  Property("Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(false);
}

TOVANI_PUBLISHED(TShape) {
  Property("Brush", &TShape::Brush, &TShape::SetBrush);
  Property("Pen", &TShape::Pen, &TShape::SetPen);
  Property("Shape", &TShape::Shape, &TShape::SetShape).Default(stRectangle);
}

TOVANI_PUBLISHED(TPaintBox) { Property("OnPaint", &TPaintBox::OnPaint); }

TOVANI_PUBLISHED(TSplitter) {
  Property("AutoSnap", &TSplitter::AutoSnap, &TSplitter::SetAutoSnap).Default(true);
  Property("Beveled", &TSplitter::Beveled, &TSplitter::SetBeveled).Default(bvNone);
  Property("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize).Default(30);
  Property("ResizeStyle", &TSplitter::ResizeStyle, &TSplitter::SetResizeStyle).Default(rsUpdate);
  Property("OnCanResize", &TSplitter::OnCanResize);
  Property("OnMoved", &TSplitter::OnMoved);
}

TOVANI_PUBLISHED(TRadioGroup) {
  Property("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns).Default(1);
  Property("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex).Default(-1);
  Property("Items", &TRadioGroup::Items, &TRadioGroup::SetItems);
}

// ---------------------------------------------------------------------------
// TTimer: a hidden window of its own receives WM_TIMER.

namespace {
const char16_t kTimerClass[] = u"TTimerWindow";
}

// The object is found through the window's user data. That slot is null until the constructor has
// filled it and again once the destructor has cleared it, so a message at either end of the
// window's life finds no timer and is only answered.
LRESULT CALLBACK TTimer::WndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER) {
    auto* t = reinterpret_cast<TTimer*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (t) {
      // The timer's event is not part of a bounded call that let it through.
      TGraphicMemoryUnscoped unscoped;
      // An exception must not leave a window procedure into the system code that called it, so
      // whatever the event throws is caught here and reported for this timer.
      try {
        t->Timer();
      } catch (...) {
        HandleControlException(t);
      }
    }
    return 0;
  }
  return DefWindowProcW(h, msg, wParam, lParam);
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = reinterpret_cast<LPCWSTR>(kTimerClass);
  // Every timer registers the same class name. From the second one on the call fails because the
  // class exists already, and that result can be ignored: CreateWindowExW then finds the class
  // registered first.
  RegisterClassW(&wc);
  // A child of HWND_MESSAGE is a message-only window: it is not shown or enumerated and gets no
  // broadcasts, but it does receive WM_TIMER.
  FWindow = CreateWindowExW(0, wc.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  UpdateTimer();
}

TTimer::~TTimer() {
  Destroying();
  if (FWindow) {
    // The order matters: the timer stops, then the window forgets the object, and only then is it
    // destroyed, so the messages DestroyWindow sends cannot reach a half-destroyed timer.
    if (FRunning) KillTimer(FWindow, 1);
    SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
    DestroyWindow(FWindow);
  }
}

// Stops a running timer and starts it again only if all conditions hold, so each change of state
// can go through here. A changed interval therefore counts from the moment of the change. The id
// can be 1 for every timer because each has its own window.
void TTimer::UpdateTimer() {
  if (!FWindow) return;
  if (FRunning) KillTimer(FWindow, 1);
  FRunning = false;
  // A timer read from a form file starts once everything is loaded.
  if (FEnabled && FInterval > 0 && OnTimer && !ComponentState().Contains(csLoading)) {
    // SetTimer answers 0 on failure. FRunning then stays false, so neither a later update nor the
    // destructor kills a timer that was not set.
    FRunning = SetTimer(FWindow, 1, FInterval, nullptr) != 0;
    if (!FRunning) throw EOutOfResources("Not enough timers available");
  }
}

void TTimer::SetEnabled(bool v) {
  if (FEnabled == v) return;
  FEnabled = v;
  UpdateTimer();
}

void TTimer::SetInterval(Cardinal v) {
  if (FInterval == v) return;
  FInterval = v;
  UpdateTimer();
}

void TTimer::Loaded() {
  // The inherited call comes first, since UpdateTimer starts nothing while csLoading is still set.
  TComponent::Loaded();
  UpdateTimer();
}

void TTimer::Timer() {
  if (!FRunning && OnTimer) UpdateTimer();
  // KillTimer does not take back a WM_TIMER that is already in the queue, so a tick can still
  // arrive after the timer was disabled or its event removed. This test drops it.
  if (FEnabled && OnTimer) OnTimer(this);
}

// ---------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  // csOpaque promises that the panel paints its whole area. Paint keeps that promise with the
  // bevels and the fill inside them.
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks,
                   csReplicatable};
  FWidth = 185;
  FHeight = 41;
  FColor = clBtnFace;
  FParentColor = true;
  // FColor was set directly and not through a setter, so the brush has to be given the color by
  // hand.
  FBrush->SetColor(FColor);
}

void TCustomPanel::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // The border is part of the window's styles, a sunken client edge with 3D looks and a plain line
  // without, so it is fixed when the window is made.
  if (FBorderStyle == bsSingle) {
    if (FCtl3D) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
  // Without these class styles a change of size invalidates only the newly exposed part of the
  // panel and not all of it, which reduces flicker.
  Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

// Keeps aligned children off the bevels. It has to take the same width from each side as the
// frames drawn in Paint: with both bevels on and a BevelWidth of 2, that is 4 pixels.
void TCustomPanel::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  Integer bevel = 0;
  if (FBevelOuter != bvNone) bevel += FBevelWidth;
  if (FBevelInner != bvNone) bevel += FBevelWidth;
  InflateRect(Rect, -bevel, -bevel);
}

void TCustomPanel::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  // Draws one bevel as FBevelWidth nested one-pixel frames and shrinks r by each of them. The
  // outer bevel must come first: the inner one starts where it stopped, and the fill afterwards
  // covers just what is left.
  auto frame = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    TColor top = cut == bvLowered ? clBtnShadow : clBtnHighlight;
    TColor bottom = cut == bvLowered ? clBtnHighlight : clBtnShadow;
    for (Integer i = 0; i < FBevelWidth; ++i) {
      c->Pen()->SetColor(top);
      c->Polyline({Point(r.Left, r.Bottom - 1), Point(r.Left, r.Top), Point(r.Right - 1, r.Top)});
      c->Pen()->SetColor(bottom);
      // Polyline leaves out its last point, so the line runs on to Left - 1 in order to paint the
      // corner pixel at Left.
      c->Polyline({Point(r.Right - 1, r.Top), Point(r.Right - 1, r.Bottom - 1), Point(r.Left - 1, r.Bottom - 1)});
      InflateRect(r, -1, -1);
    }
  };
  frame(FBevelOuter);
  frame(FBevelInner);
  c->Brush()->SetColor(FColor);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  String caption = Caption();
  if (!caption.empty()) {
    // Both tables are indexed by the alignment's enumeration value, so their order has to follow
    // the order of the enumerators.
    static const UINT h[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
    static const UINT v[] = {DT_TOP, DT_BOTTOM, DT_VCENTER};
    c->Font()->Assign(FFont.get());
    c->Brush()->SetStyle(bsClear);
    HDC dc = c->Handle();
    c->Font()->Handle();
    SelectObject(dc, c->Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(IsEnabled() ? FFont->Color() : clGrayText));
    RECT rr{r.Left, r.Top, r.Right, r.Bottom};
    // DT_SINGLELINE is needed for the vertical alignment, as DrawText ignores DT_VCENTER and
    // DT_BOTTOM for text of several lines.
    vcl::DrawTextWhole(dc, caption, &rr, DT_EXPANDTABS | DT_SINGLELINE | h[FAlignment] | v[FVerticalAlignment]);
  }
}

void TCustomPanel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
    case CM_ENABLEDCHANGED:
      // The inherited handling runs first, so that the repaint is asked for once the change has
      // been dealt with there.
      TCustomControl::Dispatch(Message);
      Invalidate();
      return;
  }
  TCustomControl::Dispatch(Message);
}

// Generates a setter that does nothing for an equal value. Realigns is true for the bevel
// properties, because AdjustClientRect depends on them and the children have to move; the text
// alignments need only a repaint.
#define PANEL_SETTER(Prop, Type, Field, Realigns) \
  void TCustomPanel::Set##Prop(Type v) {          \
    if (Field == v) return;                       \
    Field = v;                                    \
    if (Realigns) Realign();                      \
    Invalidate();                                 \
  }
PANEL_SETTER(Alignment, TAlignment, FAlignment, false)
PANEL_SETTER(VerticalAlignment, TVerticalAlignment, FVerticalAlignment, false)
PANEL_SETTER(BevelInner, TBevelCut, FBevelInner, true)
PANEL_SETTER(BevelOuter, TBevelCut, FBevelOuter, true)
PANEL_SETTER(BevelWidth, TBevelWidth, FBevelWidth, true)
#undef PANEL_SETTER

void TCustomPanel::SetBorderStyle(TBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  // CreateParams turns the border into window styles, so a change takes effect by making the
  // window anew.
  RecreateWnd();
}

// ---------------------------------------------------------------------------
// TBevel

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle += csReplicatable;
  FWidth = 50;
  FHeight = 50;
}

void TBevel::SetShape(TBevelShape v) {
  if (FShape == v) return;
  FShape = v;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle v) {
  if (FStyle == v) return;
  FStyle = v;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas* c = Canvas();
  TColor c1 = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor c2 = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  Integer w = FWidth, h = FHeight;
  // LineTo does not paint its end point. The lines below therefore either run one pixel past the
  // last one wanted or stop at a corner that another line paints.
  auto line = [&](TColor color, Integer x1, Integer y1, Integer x2, Integer y2) {
    c->Pen()->SetColor(color);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  switch (FShape) {
    case bsBox:
      // The four sides form a closed loop in which each line starts on the corner the one before
      // left out. At 50 by 50 the first paints y = 49 down to 1 at x = 0, and the second begins
      // with (0, 0).
      line(c1, 0, h - 1, 0, 0);
      line(c1, 0, 0, w - 1, 0);
      line(c2, w - 1, 0, w - 1, h - 1);
      line(c2, w - 1, h - 1, 0, h - 1);
      break;
    case bsFrame:
      // Two rectangles one pixel apart: c1 makes the top and left of the outer one and the bottom
      // and right of the inner one, c2 the opposite sides. Lowered gives a groove, raised a ridge.
      line(c1, 0, 0, w - 1, 0);
      line(c1, 0, 0, 0, h - 1);
      line(c1, w - 2, 1, w - 2, h - 2);
      line(c1, 1, h - 2, w - 1, h - 2);
      line(c2, 1, 1, w - 2, 1);
      line(c2, 1, 1, 1, h - 2);
      line(c2, w - 1, 0, w - 1, h);
      line(c2, 0, h - 1, w, h - 1);
      break;
    case bsTopLine:
      line(c1, 0, 0, w, 0);
      line(c2, 0, 1, w, 1);
      break;
    case bsBottomLine:
      line(c1, 0, h - 2, w, h - 2);
      line(c2, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(c1, 0, 0, 0, h);
      line(c2, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(c1, w - 2, 0, w - 2, h);
      line(c2, w - 1, 0, w - 1, h);
      break;
    // A spacer draws nothing and only takes up room.
    case bsSpacer: break;
  }
}

// ---------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(new TPicture) {
  FControlStyle += csReplicatable;
  FPicture->OnChange = [this](TObject* s) { PictureChanged(s); };
  FWidth = 105;
  FHeight = 105;
}

TImage::~TImage() = default;

// Gives the canvas of the picture's bitmap, for drawing into the picture and not onto the screen.
// An empty picture first becomes a bitmap of the control's present size; a graphic of another kind
// cannot be drawn on and raises an exception.
TCanvas* TImage::Canvas() {
  TGraphic* g = FPicture->Graphic();
  if (g && !dynamic_cast<TBitmap*>(g)) throw EInvalidOperation("Can only modify an image if it contains a bitmap");
  if (!g) {
    FPicture->Bitmap()->SetSize(FWidth, FHeight);
  }
  return FPicture->Bitmap()->Canvas();
}

void TImage::PictureChanged(TObject*) {
  // A picture without a size, such as a cleared one, leaves the control's bounds alone, so an
  // automatically sized image does not shrink to nothing.
  if (FAutoSize && FPicture->Width() > 0 && FPicture->Height() > 0) SetBounds(FLeft, FTop, FPicture->Width(), FPicture->Height());
  if (TGraphic* g = FPicture->Graphic()) {
    // The flag is passed on to every graphic except a 32-bit bitmap, which keeps its own setting.
    if (!dynamic_cast<TBitmap*>(g) || static_cast<TBitmap*>(g)->PixelFormat() != pf32bit) g->SetTransparent(FTransparent);
  }
  Invalidate();
}

// With an empty picture the proposed size is left as it came, and the answer is still true.
bool TImage::CanAutoSize(Integer& NewWidth, Integer& NewHeight) {
  if (FPicture->Width() > 0 && FPicture->Height() > 0) {
    NewWidth = FPicture->Width();
    NewHeight = FPicture->Height();
  }
  return true;
}

// Works out where the picture goes within the control. Stretch fills it, Proportional alone only
// shrinks a picture that is too large, and both together scale either way. A picture of 200 by 100
// in a control of 100 by 100 compares 10000 with 20000, so the width limits: it becomes 100 by 50,
// and Center moves it down by 25. The products are taken in 64 bits so that large sizes do not
// overflow.
TRect TImage::DestRect() {
  Integer w = FPicture->Width(), h = FPicture->Height();
  Integer cw = FWidth, ch = FHeight;
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    if (FProportional && w > 0 && h > 0) {
      // Fit inside while keeping the picture's proportions.
      if (int64_t(cw) * h > int64_t(ch) * w) {
        w = Integer(int64_t(w) * ch / h);
        h = ch;
      } else {
        h = Integer(int64_t(h) * cw / w);
        w = cw;
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect r(0, 0, w, h);
  // The offset is negative for a picture larger than the control: 140 pixels in 100 start at -20,
  // which cuts both sides equally.
  if (FCenter) OffsetRect(r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint() {
  TGraphic* g = FPicture->Graphic();
  // The inherited Canvas is named explicitly because TImage::Canvas would give the picture's own
  // bitmap.
  if (g && !g->Empty()) TGraphicControl::Canvas()->StretchDraw(DestRect(), g);
}

void TImage::SetCenter(bool v) {
  if (FCenter == v) return;
  FCenter = v;
  Invalidate();
}

void TImage::SetStretch(bool v) {
  if (FStretch == v) return;
  FStretch = v;
  Invalidate();
}

void TImage::SetProportional(bool v) {
  if (FProportional == v) return;
  FProportional = v;
  Invalidate();
}

void TImage::SetTransparent(bool v) {
  if (FTransparent == v) return;
  FTransparent = v;
  // PictureChanged hands the new flag to the graphic and repaints; it ignores the sender passed
  // here.
  PictureChanged(this);
}

// ---------------------------------------------------------------------------
// TShape

TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner), FPen(new TPen), FBrush(new TBrush) {
  FControlStyle += csReplicatable;
  FWidth = 65;
  FHeight = 65;
  FPen->OnChange = [this](TObject*) { Invalidate(); };
  FBrush->OnChange = [this](TObject*) { Invalidate(); };
}

TShape::~TShape() = default;

void TShape::SetShape(TShapeType v) {
  if (FShape == v) return;
  FShape = v;
  Invalidate();
}

void TShape::Paint() {
  TCanvas* c = TGraphicControl::Canvas();
  // The canvas gets copies of the pen and brush, so FPen and FBrush do not change during painting
  // and their OnChange asks for no further repaint.
  c->Pen()->Assign(FPen.get());
  c->Brush()->Assign(FBrush.get());
  Integer pw = FPen->Width();
  // A pen draws centered on the outline, so the outline moves in by half its width. With a width
  // of 3 in a control of 65 pixels, x is 1 and w is 63: the strokes cover 0 to 2 and 62 to 64.
  Integer x = pw / 2, y = x;
  Integer w = FWidth - pw + 1, h = FHeight - pw + 1;
  // GDI draws a pen of width 0 one pixel wide. Taking one off gives the same outline as a width of
  // 1.
  if (pw == 0) {
    --w;
    --h;
  }
  // Squares and circles take the shorter side and are centered along the longer one: 100 by 60
  // becomes 60 by 60, moved right by 20.
  if (w < h) {
    if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
      y += (h - w) / 2;
      h = w;
    }
  } else if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    x += (w - h) / 2;
    w = h;
  }
  switch (FShape) {
    case stRectangle:
    case stSquare: c->Rectangle(x, y, x + w, y + h); break;
    case stRoundRect:
    case stRoundSquare: c->RoundRect(x, y, x + w, y + h, std::min(w, h) / 4, std::min(w, h) / 4); break;
    case stEllipse:
    case stCircle: c->Ellipse(x, y, x + w, y + h); break;
  }
}

// ---------------------------------------------------------------------------
// TPaintBox

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle += csReplicatable;
  FWidth = 105;
  FHeight = 105;
}

void TPaintBox::Paint() {
  TCanvas* c = Canvas();
  // Font and brush color are set again before each event, so what a handler changed in them last
  // time does not carry over.
  c->Font()->Assign(FFont.get());
  c->Brush()->SetColor(FColor);
  if (OnPaint) OnPaint(this);
}

// ---------------------------------------------------------------------------
// TSplitter

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
  FAlign = alLeft;
  FWidth = 3;
  FHeight = 100;
  FCursor = crHSplit;
}

void TSplitter::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(FColor);
  c->FillRect(ClientRect());
  if (FBeveled != bvNone) {
    TRect r = ClientRect();
    DrawEdge(c->Handle(), reinterpret_cast<RECT*>(&r), FBeveled == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
  }
}

TControl* TSplitter::FindControl() {
  // The visible control aligned the same way that touches the splitter's
  // leading edge.
  if (!FParent) return nullptr;
  // The point lies one pixel outside the splitter, on the side of the control it resizes. A
  // left-aligned splitter at 100 looks at x = 99.
  TPoint p;
  switch (FAlign) {
    case alLeft: p = {FLeft - 1, FTop}; break;
    case alRight: p = {FLeft + FWidth, FTop}; break;
    case alTop: p = {FLeft, FTop - 1}; break;
    case alBottom: p = {FLeft, FTop + FHeight}; break;
    default: return nullptr;
  }
  for (TControl* c : FParent->ControlList()) {
    if (c == this || !c->Visible() || c->Align() != FAlign) continue;
    TRect r = c->BoundsRect();
    // A control snapped shut has an empty rectangle that would contain no point. Widening it by a
    // pixel lets the splitter find it again and drag it open.
    if (r.Width() == 0 && (FAlign == alLeft || FAlign == alRight)) --r.Left;
    if (r.Height() == 0 && (FAlign == alTop || FAlign == alBottom)) --r.Top;
    if (p.X >= r.Left && p.X < r.Right + (FAlign == alRight ? 1 : 0) && p.Y >= r.Top && p.Y < r.Bottom + (FAlign == alBottom ? 1 : 0))
      return c;
  }
  return nullptr;
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FControl = FindControl();
  FDownPos = {X, Y};
  // With no neighbor to resize no drag begins, and the later mouse messages change nothing.
  if (!FControl) return;
  FOldSize = (FAlign == alLeft || FAlign == alRight) ? FControl->Width() : FControl->Height();
  FDragging = true;
}

void TSplitter::UpdateSize(Integer X, Integer Y) {
  if (!FControl) return;
  // The coordinates are relative to the splitter, which moves along with the control when the
  // parent realigns. The distance is therefore added to the present size, not to the size at mouse
  // down: pressed at 1 and moved to 11, a width of 100 becomes 110, and the mouse is then at 1
  // again.
  Integer delta = (FAlign == alLeft || FAlign == alRight) ? X - FDownPos.X : Y - FDownPos.Y;
  // A control on the right or at the bottom grows when the mouse moves left or up.
  if (FAlign == alRight || FAlign == alBottom) delta = -delta;
  Integer current = (FAlign == alLeft || FAlign == alRight) ? FControl->Width() : FControl->Height();
  Integer newSize = current + delta;
  // Room the parent's client area leaves.
  TRect client = FParent->ClientRect();
  // The other visible controls with the same alignment, the splitter among them, are taken off the
  // room. In a client width of 400 with a splitter of 3 and a MinSize of 30, the control can grow
  // to 367.
  Integer room = (FAlign == alLeft || FAlign == alRight) ? client.Width() : client.Height();
  for (TControl* c : FParent->ControlList())
    if (c != FControl && c->Visible() && c->Align() == FAlign) room -= (FAlign == alLeft || FAlign == alRight) ? c->Width() : c->Height();
  // The inner max keeps the upper bound from falling below 0, since clamp requires ordered bounds.
  newSize = std::clamp(newSize, 0, std::max(0, room - FMinSize));
  // Below the minimum the control either snaps shut or stops there: with a MinSize of 30, a size
  // of 20 becomes 0 with AutoSnap and 30 without.
  if (newSize < FMinSize) newSize = FAutoSnap ? 0 : FMinSize;
  bool accept = true;
  if (OnCanResize) OnCanResize(this, newSize, accept);
  if (!accept || newSize == current) return;
  if (FAlign == alLeft || FAlign == alRight) FControl->SetWidth(newSize);
  else FControl->SetHeight(newSize);
}

void TSplitter::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  if (FDragging && Shift.Contains(ssLeft)) UpdateSize(X, Y);
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!FDragging) return;
  FDragging = false;
  // The last position is applied before FControl is cleared, as UpdateSize does nothing without
  // it. OnMoved follows, so its handler sees the final size.
  UpdateSize(X, Y);
  FControl = nullptr;
  if (OnMoved) OnMoved(this);
}

void TSplitter::Dispatch(TMessage& Message) {
  // A canceled drag keeps the size reached so far, and the mouse up after it no longer fires
  // OnMoved.
  if (Message.Msg == CM_CANCELMODE || Message.Msg == WM_CANCELMODE) FDragging = false;
  TGraphicControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TCustomRadioGroup

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner) : TCustomGroupBox(AOwner), FItems(new TStringList) {
  FItems->OnChange = [this](TObject*) {
    // While the form is being read the items come without their buttons; Loaded builds them all at
    // once.
    if (ComponentState().Contains(csReading)) return;
    // An index past the end falls back to the last item, or to -1 when the list has become empty.
    if (FItemIndex >= FItems->Count()) FItemIndex = FItems->Count() - 1;
    UpdateButtons();
  };
}

TCustomRadioGroup::~TCustomRadioGroup() {
  // The handler goes first, so that nothing happening to the list during destruction can build
  // buttons again. The buttons were made without an owner and are deleted here.
  FItems->OnChange = nullptr;
  for (TRadioButton* b : FButtons) delete b;
  FButtons.clear();
}

// Adds or removes buttons at the end until there is one per item, then sets all captions and
// checks again. FUpdating is on meanwhile, because setting a check can fire a button's OnClick,
// which must not count as a choice by the user.
void TCustomRadioGroup::UpdateButtons() {
  FUpdating = true;
  while (Integer(FButtons.size()) > FItems->Count()) {
    delete FButtons.back();
    FButtons.pop_back();
  }
  while (Integer(FButtons.size()) < FItems->Count()) {
    auto* b = new TRadioButton(nullptr);
    Integer index = Integer(FButtons.size());
    // The index is captured by value and stays right because buttons are added and removed only at
    // the end. FItemIndex is set before Changed and Click, so their handlers see the new choice.
    b->OnClick = [this, index](TObject*) {
      if (FUpdating) return;
      FItemIndex = index;
      Changed();
      Click();
    };
    b->SetParent(this);
    FButtons.push_back(b);
  }
  for (size_t i = 0; i < FButtons.size(); ++i) {
    FButtons[i]->SetCaption(FItems->Strings(Integer(i)));
    FButtons[i]->SetCheckedValue(Integer(i) == FItemIndex);
  }
  FUpdating = false;
  ArrangeButtons();
}

// Places the buttons column by column. Five items in 2 columns give 3 rows, so item 3 starts the
// second column. With a height of 105 and text 13 high, the rows begin at 15 below the caption and
// are 29 high, and the first button is centered at 23.
void TCustomRadioGroup::ArrangeButtons() {
  if (FButtons.empty()) return;
  // The text is measured on a small bitmap, so the layout does not need a window of the group
  // itself.
  TBitmap scratch(1, 1);
  scratch.Canvas()->Font()->Assign(FFont.get());
  Integer textH = scratch.Canvas()->TextHeight("0");
  Integer cols = std::max(1, FColumns);
  Integer rows = (Integer(FButtons.size()) + cols - 1) / cols;
  Integer colWidth = (FWidth - 10) / cols;
  Integer top = textH + 2;
  Integer itemH = std::max(1, (FHeight - top - 2) / std::max(1, rows));
  for (size_t i = 0; i < FButtons.size(); ++i) {
    Integer col = Integer(i) / rows, row = Integer(i) % rows;
    FButtons[i]->SetBounds(8 + col * colWidth, top + row * itemH + (itemH - textH) / 2, colWidth - 4, textH + 2);
  }
}

void TCustomRadioGroup::Loaded() {
  TCustomGroupBox::Loaded();
  UpdateButtons();
}

// While reading, the index is stored unchecked, as the items it refers to may not be there yet.
// Later it is limited to -1 up to the last item, where -1 means no choice. FUpdating silences the
// buttons, so setting the index from code calls neither Changed nor Click.
void TCustomRadioGroup::SetItemIndex(Integer v) {
  if (ComponentState().Contains(csReading)) {
    FItemIndex = v;
    return;
  }
  v = std::clamp(v, -1, FItems->Count() - 1);
  if (FItemIndex == v) return;
  FItemIndex = v;
  FUpdating = true;
  for (size_t i = 0; i < FButtons.size(); ++i) FButtons[i]->SetCheckedValue(Integer(i) == v);
  FUpdating = false;
}

void TCustomRadioGroup::SetColumns(Integer v) {
  v = std::clamp(v, 1, 16);
  if (FColumns == v) return;
  FColumns = v;
  ArrangeButtons();
}

void TCustomRadioGroup::Dispatch(TMessage& Message) {
  // The inherited handling comes first, so the buttons are arranged after it has dealt with the
  // new size or font.
  TCustomGroupBox::Dispatch(Message);
  switch (Message.Msg) {
    case WM_SIZE:
    case CM_FONTCHANGED: ArrangeButtons(); break;
  }
  // The buttons are controls of their own and have to be given the group's enabled state.
  if (Message.Msg == CM_ENABLEDCHANGED)
    for (TRadioButton* b : FButtons) b->SetEnabled(Enabled());
}
