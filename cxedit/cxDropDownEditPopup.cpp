// The drop-down editors' popup window: layout (border, shadow, system
// panel with size grip and close button), placement against the editor,
// mouse resizing with a hatched frame, and painting.
#include <algorithm>

#include "cxDropDownEdit.h"
#include "Utf8.h"

// Sizes, places, paints and tracks the mouse for the window a drop-down editor opens. Settings
// pass through the window's setters into its view info, which turns them into rectangles that
// painting and the mouse handlers read later. A show runs ComputePlacement: the size comes first,
// then the position, and the position decides the grip corner and with it the side the system
// panel is on. RefreshLayout must follow, because it recomputes the rectangles for that corner and
// puts the editor's content in the client rectangle. A mouse resize lives in one shared GResize
// record and moves just a frame window; the popup itself takes the new bounds when the drag ends.
TOVANI_IMPLEMENT_CLASS(TcxCustomEditPopupWindowViewInfo, TcxContainerViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxPopupEditPopupWindowViewInfo, TcxCustomEditPopupWindowViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxCustomEditPopupWindow, TcxCustomPopupWindow)
TOVANI_IMPLEMENT_CLASS(TcxComboBoxPopupWindow, TcxCustomEditPopupWindow)
TOVANI_IMPLEMENT_CLASS(TcxPopupEditPopupWindow, TcxCustomEditPopupWindow)

namespace {
// Width of the strip on the right and bottom edges. Extents, panel bounds, painting, window region
// and placement all subtract or add this same value, so they must keep using the one constant.
constexpr Integer kShadowSize = 3;

// One mouse resize at a time, whichever popup it is in.
struct TResizeState {
  bool InProgress = false;
  bool SizingCursorSet = false;
  // Direction of the drag: -1 moves the left or top edge, 1 the right or bottom edge, 0 leaves
  // that axis alone.
  Integer Horz = 0, Vert = 0;
  // Distance from the pointer to the edge being dragged, taken at mouse down, so the edge doesn't
  // jump to the pointer on the first move.
  Integer GrabX = 0, GrabY = 0;
  // The rectangle the frame shows, in screen coordinates; it becomes the popup's bounds if the
  // resize is applied.
  TRect FinalRect;
  TcxCustomEditPopupWindow* Window = nullptr;
};
TResizeState GResize;

// Equal signs mean the top-left to bottom-right diagonal, opposite signs the other one. (0, 0)
// gives crDefault, which MouseUp relies on when a hit on the border has no direction.
TCursor SizingCursor(Integer H, Integer V) {
  if ((H == -1 && V == -1) || (H == 1 && V == 1)) return crSizeNWSE;
  if ((H == 1 && V == -1) || (H == -1 && V == 1)) return crSizeNESW;
  if (H != 0) return crSizeWE;
  if (V != 0) return crSizeNS;
  return crDefault;
}

// A negative D grows the rectangle; PaintContent uses that to step from the client area out over
// the client edge.
TRect Deflated(const TRect& R, Integer D) { return TRect(R.Left + D, R.Top + D, R.Right - D, R.Bottom - D); }
}  // namespace

// ---------------------------------------------------------------------------
// View info

Integer TcxCustomEditPopupWindowViewInfo::StandardSysPanelHeight() {
  // This height is also the base for the grip, the close button and the reach of the resize
  // corners, so those keep their size when MinSysPanelHeight makes the panel taller.
  return std::max(GetSystemMetrics(SM_CYHSCROLL), GetSystemMetrics(SM_CYSIZE));
}

Integer TcxCustomEditPopupWindowViewInfo::GetBorderWidth() {
  // The handler is asked for a width with a null canvas, and its answer counts if it sets handled;
  // otherwise the built-in widths apply. DrawBorder asks it again with a canvas and insets by the
  // width it gives then, so both answers must agree.
  if (OnCustomDrawBorder) {
    bool handled = false;
    Integer width = 0;
    OnCustomDrawBorder(this, nullptr, Bounds, handled, width);
    if (handled) return width;
  }
  if (NativeStyle || Painter) return 1;
  // Indexed by border style. Each width equals the number of one-pixel rings DrawBorder paints for
  // that style, for example four for style 2; change the two together, or the client area will
  // overlap the border or leave a gap.
  static const Integer widths[] = {0, 1, 4, 2};
  return PopupBorderStyle >= 0 && PopupBorderStyle <= 3 ? widths[PopupBorderStyle] : 0;
}

Integer TcxCustomEditPopupWindowViewInfo::GetClientEdgeWidth() {
  if (!ClientEdge) return 0;
  if (NativeStyle || Painter) return 2;
  static const Integer widths[] = {0, 2, 2, 1};
  return PopupBorderStyle >= 0 && PopupBorderStyle <= 3 ? widths[PopupBorderStyle] : 0;
}

bool TcxCustomEditPopupWindowViewInfo::HasSysPanelSeparator() {
  return NativeStyle || PopupBorderStyle == 1 || Painter;
}

Integer TcxCustomEditPopupWindowViewInfo::GetSysPanelHeight() {
  return std::max(StandardSysPanelHeight(), MinSysPanelHeight);
}

// Besides filling AExtent this stores SysPanelHeight and ResizeHitWidth, which painting and hit
// testing use. Example: style 2 with a client edge gives 4 + 2 = 6 on each side; a shadow makes
// right and bottom 9; a 17-pixel panel at the bottom, with no separator in this style, makes the
// bottom 26.
void TcxCustomEditPopupWindowViewInfo::CalculateBorderExtent(TRect& AExtent) {
  Integer w = GetBorderWidth() + GetClientEdgeWidth();
  AExtent = TRect(w, w, w, w);
  if (Shadow) {
    AExtent.Right += kShadowSize;
    AExtent.Bottom += kShadowSize;
  }
  if (SysPanelStyle) {
    SysPanelHeight = GetSysPanelHeight();
    Integer h = SysPanelHeight + (HasSysPanelSeparator() ? 1 : 0);
    // The grip corner picks the side that pays for the panel. The sum of top and bottom is the
    // same either way, so a size computed before the corner is known stays right.
    if (IsGripAtBottom())
      AExtent.Bottom += h;
    else
      AExtent.Top += h;
  } else {
    SysPanelHeight = 0;
  }
  ResizeHitWidth = StandardSysPanelHeight();
}

void TcxCustomEditPopupWindowViewInfo::Calculate() {
  TRect ext;
  CalculateBorderExtent(ext);
  // All rectangles here are relative to the window's own top-left corner, whatever the position of
  // Bounds.
  TRect origin(0, 0, Bounds.Width(), Bounds.Height());
  ClientRect = TRect(origin.Left + ext.Left, origin.Top + ext.Top, origin.Right - ext.Right, origin.Bottom - ext.Bottom);
  BorderRect = origin;
  // With a panel the client edge is not taken off, since that edge surrounds the content alone and
  // the panel lies outside it. Without a panel the client edge counts as border and so can take a
  // resize.
  SysPanelBounds = Deflated(origin, GetBorderWidth() + (SysPanelStyle ? 0 : GetClientEdgeWidth()));
  if (Shadow) {
    SysPanelBounds.Right -= kShadowSize;
    SysPanelBounds.Bottom -= kShadowSize;
  }
  // The classic close button: the themed one is not drawn by this program.
  CloseButtonNativeState = 0;
  // Emptied first, because painting and the mouse handlers read an empty rectangle as "not there";
  // old values would leave a ghost grip or button after a setting is switched off.
  SizeGripRect = SizeGripCornerRect = CloseButtonRect = TRect();
  if (!SysPanelStyle) return;
  const Integer panel = StandardSysPanelHeight();
  if (Sizeable) {
    // With a 17-pixel standard height the mouse area is 15 by 15 in the corner, and the drawn grip
    // is 13 by 13, kept 2 pixels off the two border sides.
    const Integer g = panel - 2;
    TRect& r = SizeGripCornerRect;
    r.Left = IsGripAtRight() ? SysPanelBounds.Right - g : SysPanelBounds.Left;
    r.Right = r.Left + g;
    r.Top = IsGripAtBottom() ? SysPanelBounds.Bottom - g : SysPanelBounds.Top;
    r.Bottom = r.Top + g;
    SizeGripRect = r;
    if (IsGripAtRight())
      SizeGripRect.Right -= 2;
    else
      SizeGripRect.Left += 2;
    if (IsGripAtBottom())
      SizeGripRect.Bottom -= 2;
    else
      SizeGripRect.Top += 2;
  }
  if (CloseButton) {
    // The button goes to the end of the panel opposite the grip. With a standard height of 17 and
    // a panel starting at 4, it spans 7 to 20 when the grip is on the right.
    const Integer size = panel - 4;
    TRect& c = CloseButtonRect;
    if (IsGripAtRight()) {
      c.Left = SysPanelBounds.Left + 2 + 1;
      c.Right = c.Left + size;
    } else {
      c.Right = SysPanelBounds.Right - 2 - 1;
      c.Left = c.Right - size;
    }
    if (IsGripAtBottom()) {
      c.Bottom = SysPanelBounds.Bottom - 2;
      c.Top = c.Bottom - size;
    } else {
      c.Top = SysPanelBounds.Top + 2;
      c.Bottom = c.Top + size;
    }
  }
}

// Can return true with both directions 0, on a border part that cannot be dragged, so callers have
// to test the directions too.
bool TcxCustomEditPopupWindowViewInfo::GetSizingDirectionAt(Integer X, Integer Y, Integer& AHorz, Integer& AVert) {
  AHorz = AVert = 0;
  if (!Sizeable) return false;
  TRect origin(0, 0, Bounds.Width(), Bounds.Height());
  TPoint p(X, Y);
  if (!origin.Contains(p)) return false;
  // Tested before the panel bounds, because the grip lies inside them and the next test would
  // reject it.
  if (!SizeGripCornerRect.IsEmpty() && SizeGripCornerRect.Contains(p)) {
    AHorz = IsGripAtRight() ? 1 : -1;
    AVert = IsGripAtBottom() ? 1 : -1;
    return true;
  }
  if (SysPanelBounds.Contains(p)) return false;
  // On the border: only the edges on the grip's sides can be taken.
  if (X < ResizeHitWidth && !IsGripAtRight()) AHorz = -1;
  // Near a corner both axes get set and the drag is diagonal. In a 200 by 200 window with a reach
  // of 17 and the grip at the bottom right, (199, 100) resizes the width, (100, 199) the height,
  // and (190, 199) both.
  if (X >= origin.Right - ResizeHitWidth && IsGripAtRight()) AHorz = 1;
  if (Y < ResizeHitWidth && !IsGripAtBottom()) AVert = -1;
  if (Y >= origin.Bottom - ResizeHitWidth && IsGripAtBottom()) AVert = 1;
  return true;
}

// R shrinks by one pixel after each ring, so it ends up inset by GetBorderWidth. Style 0 paints
// nothing and leaves R as it was.
void TcxCustomEditPopupWindowViewInfo::DrawBorder(TcxCanvas* ACanvas, TRect& R) {
  if (OnCustomDrawBorder) {
    bool handled = false;
    Integer width = 0;
    OnCustomDrawBorder(this, ACanvas, R, handled, width);
    if (handled) {
      R = Deflated(R, width);
      return;
    }
  }
  if (NativeStyle || Painter || PopupBorderStyle == 1) {
    ACanvas->DrawRectBorders(R, clBtnText, 1, cxBordersAll);
    R = Deflated(R, 1);
    return;
  }
  if (PopupBorderStyle == 2 || PopupBorderStyle == 3) {
    ACanvas->Draw3DEdge(R, false, true);
    R = Deflated(R, 1);
    ACanvas->Draw3DEdge(R, false, false);
    R = Deflated(R, 1);
    if (PopupBorderStyle == 2) {
      ACanvas->DrawRectBorders(R, ClientEdge ? clInactiveBorder : clBtnFace, 1, cxBordersAll);
      R = Deflated(R, 1);
      if (ClientEdge)
        ACanvas->DrawRectBorders(R, clBtnFace, 1, cxBordersAll);
      else
        ACanvas->Draw3DEdge(R, true, false);
      R = Deflated(R, 1);
    }
  }
}

void TcxPopupEditPopupWindowViewInfo::DrawBorder(TcxCanvas* ACanvas, TRect& R) {
  // Just the plain style 2 border differs here: its two inner rings are flat and don't depend on
  // ClientEdge. There are still four rings, so the inherited GetBorderWidth holds.
  if (OnCustomDrawBorder || NativeStyle || Painter || PopupBorderStyle != 2) {
    TcxCustomEditPopupWindowViewInfo::DrawBorder(ACanvas, R);
    return;
  }
  ACanvas->Draw3DEdge(R, false, true);
  R = Deflated(R, 1);
  ACanvas->Draw3DEdge(R, false, false);
  R = Deflated(R, 1);
  ACanvas->DrawRectBorders(R, clInactiveBorder, 1, cxBordersAll);
  R = Deflated(R, 1);
  ACanvas->DrawRectBorders(R, clBtnFace, 1, cxBordersAll);
  R = Deflated(R, 1);
}

void TcxCustomEditPopupWindowViewInfo::DrawCloseButton(TcxCanvas* ACanvas) {
  TcxLookAndFeelPainterClass painter = cxGetEditPainterClass(NativeStyle, LookAndFeelKind);
  TcxButtonState state = CloseButtonState == 3 ? cxbsPressed : CloseButtonState == 2 ? cxbsHot : cxbsNormal;
  ACanvas->FillRectColor(CloseButtonRect, clBtnFace);
  if (painter) {
    painter->PaintFilterCloseButton(ACanvas, CloseButtonRect, state);
  } else {
    RECT r{CloseButtonRect.Left, CloseButtonRect.Top, CloseButtonRect.Right, CloseButtonRect.Bottom};
    // The system-drawn button has a pushed look but no hot one, so hot and normal look the same
    // without a painter.
    DrawFrameControl(ACanvas->Handle(), &r, DFC_CAPTION, DFCS_CAPTIONCLOSE | (state == cxbsPressed ? DFCS_PUSHED : 0));
  }
}

// The grip is drawn for the bottom-right corner and mirrored so that its
// lines point into the grip's corner.
void TcxCustomEditPopupWindowViewInfo::DrawSizeGrip(TcxCanvas* ACanvas) {
  const TRect& r = SizeGripRect;
  if (r.IsEmpty()) return;
  // The bitmap is at least scroll bar size, so the system draws the grip in its usual proportions;
  // the corner that fits is then cut out. A 17-pixel bitmap for a 13-pixel rectangle is read from
  // offset 4.
  const Integer w = std::max(r.Width(), GetSystemMetrics(SM_CXVSCROLL));
  const Integer h = std::max(r.Height(), GetSystemMetrics(SM_CYHSCROLL));
  TBitmap bmp(w, h, pf24bit);
  bmp.Canvas()->Brush()->SetColor(clBtnFace);
  bmp.Canvas()->FillRect(TRect(0, 0, w, h));
  RECT full{0, 0, w, h};
  DrawFrameControl(bmp.Canvas()->Handle(), &full, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  const bool mirrorX = !IsGripAtRight(), mirrorY = !IsGripAtBottom();
  // The part of the grip that fits, taken from its corner.
  const Integer sx = w - r.Width(), sy = h - r.Height();
  // A negative width or height makes StretchBlt mirror the image, so the target then starts at the
  // last column or row and runs back from there.
  StretchBlt(ACanvas->Handle(), mirrorX ? r.Right - 1 : r.Left, mirrorY ? r.Bottom - 1 : r.Top,
             mirrorX ? -r.Width() : r.Width(), mirrorY ? -r.Height() : r.Height(), bmp.Canvas()->Handle(), sx, sy,
             r.Width(), r.Height(), SRCCOPY);
}

void TcxCustomEditPopupWindowViewInfo::PaintContent(TcxCanvas* ACanvas) {
  TRect R(0, 0, Bounds.Width(), Bounds.Height());
  if (Shadow) {
    R.Right -= kShadowSize;
    R.Bottom -= kShadowSize;
    // Painted first, with R already cut back to the window without its shadow strip; the border
    // that follows is drawn around that smaller rectangle.
    cxPaintContainerShadow(ACanvas, R);
  }
  DrawBorder(ACanvas, R);
  const Integer edge = GetClientEdgeWidth();
  // The panel's full share of the height, separator row included, as CalculateBorderExtent
  // reserved it.
  const Integer panel = SysPanelStyle ? SysPanelHeight + (HasSysPanelSeparator() ? 1 : 0) : 0;
  if (SysPanelStyle && (PopupBorderStyle == 1 || CloseButtonNativeState != 0 || NativeStyle)) {
    // The client rectangle grown by the client edge ends where the separator row begins, so the
    // line falls between the edge and the panel.
    TRect c = ClientRect;
    if (ClientEdge) c = Deflated(c, -edge);
    Integer y = IsGripAtBottom() ? c.Bottom : c.Top - 1;
    ACanvas->FillRectColor(TRect(c.Left, y, c.Right, y + 1), clBtnText);
  }
  if (ClientEdge) {
    TRect e = R;
    if (IsGripAtBottom())
      e.Bottom -= panel;
    else
      e.Top += panel;
    ACanvas->Draw3DEdge(e, true, true);
    if (!(PopupBorderStyle == 3 && !NativeStyle) && edge > 1) ACanvas->Draw3DEdge(Deflated(e, 1), true, false);
  }
  if (SysPanelStyle) {
    if (Sizeable && !SizeGripRect.IsEmpty()) {
      DrawSizeGrip(ACanvas);
      // The grip and the button are clipped out once drawn, because the panel strip filled at the
      // end covers the same area and would erase them.
      ACanvas->ExcludeFromClip(SizeGripRect);
    }
    if (!CloseButtonRect.IsEmpty()) {
      DrawCloseButton(ACanvas);
      ACanvas->ExcludeFromClip(CloseButtonRect);
    }
  }
  ACanvas->FillRectColor(ClientRect, clBtnFace);
  if (SysPanelStyle) {
    // R is now the area inside the border, so the strip touches the border. It uses SysPanelHeight
    // without the separator row, which keeps the line visible.
    TRect strip = R;
    if (IsGripAtBottom())
      strip.Top = strip.Bottom - SysPanelHeight;
    else
      strip.Bottom = strip.Top + SysPanelHeight;
    ACanvas->FillRectColor(strip, clBtnFace);
  }
}

// ---------------------------------------------------------------------------
// The window

TcxCustomEditPopupWindow::TcxCustomEditPopupWindow(TWinControl* AOwnerControl) : TcxCustomPopupWindow(AOwnerControl) {
  // A virtual call in a constructor reaches this class's version, not a descendant's. A descendant
  // with its own view info has to set it again in its own constructor, as TcxPopupEditPopupWindow
  // does.
  SetViewInfoObject(CreateViewInfo());
  ViewInfo()->CloseButtonState = 1;
}

TcxCustomEditPopupWindow::~TcxCustomEditPopupWindow() {
  // The resize record outlives the popup, so a pointer to a destroyed window must not stay in it.
  if (GResize.Window == this) GResize = TResizeState();
  FSizeFrame.reset();
}

TcxContainerViewInfo* TcxCustomEditPopupWindow::CreateViewInfo() { return new TcxCustomEditPopupWindowViewInfo(); }

TcxCustomDropDownEdit* TcxCustomEditPopupWindow::Edit() const {
  // Null when the owner is some other control; the callers test for that.
  return dynamic_cast<TcxCustomDropDownEdit*>(OwnerControl());
}

bool TcxCustomEditPopupWindow::IsResizing() { return GResize.InProgress; }

// Like the setters below, this keeps the value here and copies it to the view info, which does the
// layout. Nothing is recomputed or repainted until RefreshLayout or CalculateViewInfo runs.
void TcxCustomEditPopupWindow::SetEditBorderStyle(Integer Value) {
  FBorderStyle = Value;
  ViewInfo()->PopupBorderStyle = Value;
}
void TcxCustomEditPopupWindow::SetPopupClientEdge(bool Value) {
  FPopupClientEdge = Value;
  ViewInfo()->ClientEdge = Value;
}
void TcxCustomEditPopupWindow::SetCloseButton(bool Value) {
  FCloseButton = Value;
  ViewInfo()->CloseButton = Value;
}
void TcxCustomEditPopupWindow::SetNativeStyle(bool Value) {
  FNativeStyle = Value;
  ViewInfo()->NativeStyle = Value;
}
void TcxCustomEditPopupWindow::SetShadow(bool Value) {
  FShadow = Value;
  ViewInfo()->Shadow = Value;
}
void TcxCustomEditPopupWindow::SetPopupSizeable(bool Value) {
  FPopupSizeable = Value;
  ViewInfo()->Sizeable = Value;
}
void TcxCustomEditPopupWindow::SetPopupSysPanelStyle(bool Value) {
  FPopupSysPanelStyle = Value;
  ViewInfo()->SysPanelStyle = Value;
}

void TcxCustomEditPopupWindow::RefreshOwnerBounds() {
  if (TcxCustomDropDownEdit* e = Edit()) {
    TRect r;
    e->GetPopupOwnerBounds(r);
    SetOwnerBounds(r);
  }
}

// Also refreshes the panel height and resize reach in the view info, and depends on the current
// grip corner for which side holds the panel.
TRect TcxCustomEditPopupWindow::Extents() {
  TRect e;
  ViewInfo()->GetClientExtent(e);
  return e;
}

void TcxCustomEditPopupWindow::CalculateViewInfo() {
  TcxCustomEditPopupWindowViewInfo* vi = ViewInfo();
  vi->Bounds = cxControlRectAtOrigin(this);
  vi->Calculate();
  if (TcxCustomDropDownEdit* e = Edit())
    if (e->PopupControlsLookAndFeel()) vi->LookAndFeelKind = e->PopupControlsLookAndFeel()->Kind();
  vi->Painter = Style()->LookAndFeel()->SkinPainter();
}

void TcxCustomEditPopupWindow::ForwardChar(char32_t Ch) {
  HWND focus = FocusedWindow();
  if (!focus) return;
  // WM_CHAR carries one UTF-16 unit, so a character above 0xFFFF goes as two messages: U+1F600 is
  // sent as D83D and then DE00.
  if (Ch > 0xFFFF) {
    for (char16_t u : Utf8ToUtf16(Utf8Encode(Ch))) SendMessageW(focus, WM_CHAR, u, 0);
  } else {
    SendMessageW(focus, WM_CHAR, WPARAM(Ch), 0);
  }
}

void TcxCustomEditPopupWindow::GetMinSize(TSize& ASize) {
  TRect e = Extents();
  ASize = TSize(e.Left + e.Right, e.Top + e.Bottom);
  if (FPopupSizeable && FPopupSysPanelStyle) {
    const Integer panel = TcxCustomEditPopupWindowViewInfo::StandardSysPanelHeight();
    // Room for the close button and the grip side by side with a gap of 10. With a standard height
    // of 17 that is 13 + 15 + 10 = 38 pixels on top of the frame.
    ASize.cx += (panel - 4) + (panel - 2) + 10;
  }
}

void TcxCustomEditPopupWindow::GetMaxContentSize(TSize& ASize) {
  RefreshOwnerBounds();
  TRect owner = OwnerBounds();
  TWinControl* e = OwnerControl();
  // A child-window editor has its bounds in its parent's client coordinates; they are turned into
  // screen coordinates to compare with the work area.
  if (e && e->Parent() && e->HandleAllocated() && cxIsChildStyleWindow(e->Handle()))
    owner = TRect(e->Parent()->ClientToScreen(owner.TopLeft()), e->Parent()->ClientToScreen(owner.BottomRight()));
  TRect work = WorkAreaAt(owner.TopLeft());
  const Integer shadow = FShadow ? kShadowSize : 0;
  if (Direction() == pflVertical) {
    ASize.cx = work.Width();
    // A popup above the editor may lay its shadow strip over it, so that side gains the shadow's 3
    // pixels. With a work area from 0 to 1000 and an editor from 300 to 320, there are 680 pixels
    // below and 303 above, so 680 is taken before the extents come off.
    ASize.cy = std::max(work.Bottom - owner.Bottom, owner.Top + shadow - work.Top);
  } else {
    ASize.cx = std::max(work.Right - owner.Right, owner.Left + shadow - work.Left) + 1;
    ASize.cy = work.Height();
  }
  TRect ext = Extents();
  ASize.cx -= ext.Left + ext.Right;
  ASize.cy -= ext.Top + ext.Bottom;
}

// Changes the proposed size in place: it is raised to the minimums, then offered to the editor as
// a content size. MouseMove calls this directly to check a frame size while the popup keeps its
// own.
bool TcxCustomEditPopupWindow::CanResize(Integer& NewWidth, Integer& NewHeight) {
  if (FPopupSizeable && !FSizeCheckLock && (NewWidth != Width() || NewHeight != Height())) {
    TSize min;
    GetMinSize(min);
    NewWidth = std::max(NewWidth, std::max<Integer>(min.cx, FPopupMinWidth));
    NewHeight = std::max(NewHeight, std::max<Integer>(min.cy, FPopupMinHeight));
    TcxCustomDropDownEdit* e = Edit();
    // Tested again because the minimums may have brought the size back to the current one, and
    // then the editor need not be asked.
    if ((NewWidth != Width() || NewHeight != Height()) && e) {
      TRect ext = Extents();
      TSize content(NewWidth - ext.Left - ext.Right, NewHeight - ext.Top - ext.Bottom);
      TSize max;
      GetMaxContentSize(max);
      // The editor may adjust the content size, so the window size is rebuilt from it. If it
      // refuses, the current size is put back and the resize has no effect.
      if (e->PopupListFitsSize(content, max)) {
        NewWidth = std::max<Integer>(content.cx + ext.Left + ext.Right, min.cx);
        NewHeight = std::max<Integer>(content.cy + ext.Top + ext.Bottom, min.cy);
      } else {
        NewWidth = Width();
        NewHeight = Height();
      }
    }
  }
  return TcxCustomPopupWindow::CanResize(NewWidth, NewHeight);
}

bool TcxCustomEditPopupWindow::CalculateSize() {
  TcxCustomDropDownEdit* e = Edit();
  return e && e->ActiveProperties()->AllowPopupShrinkToFit();
}

void TcxCustomEditPopupWindow::AdjustClientRect(TRect& Rect) {
  TRect e = Extents();
  // Worked out from the window's size and the extents; the rectangle passed in is ignored.
  Rect = TRect(e.Left, e.Top, Width() - e.Right, Height() - e.Bottom);
}

void TcxCustomEditPopupWindow::CreateParams(TCreateParams& Params) {
  TcxCustomPopupWindow::CreateParams(Params);
  TcxCustomDropDownEdit* e = Edit();
  // The system's own drop shadow is a window class style, so it has to be set before the window is
  // created.
  if (e && e->IsNativeStyle() && cxDwmCompositionOn()) Params.WindowClass.style |= CS_DROPSHADOW;
}

void TcxCustomEditPopupWindow::AdjustSizeToControls() {
  // A provisional corner until CalcPosition finds the real one. The total extents don't depend on
  // the corner, so the size computed here stays valid.
  ViewInfo()->GripCorner = cxGripBottomRight;
  RefreshOwnerBounds();
  TRect ext = Extents();
  TSize min, content;
  GetMinSize(min);
  if (TcxCustomDropDownEdit* e = Edit()) e->GetPopupContentSize(content);
  const TRect owner = OwnerBounds();
  Integer w, h;
  // With auto size the window is the content plus its frame: content of 120 by 80 with extents 6,
  // 6, 9, 26 gives 135 by 112. Otherwise the set width is used, or the editor's width when it is
  // 0.
  if (FPopupAutoSize)
    w = content.cx + ext.Left + ext.Right;
  else
    w = FPopupWidth != 0 ? FPopupWidth : owner.Width();
  if (FPopupSizeable && FPopupMinWidth > 0) w = std::max(w, FPopupMinWidth);
  if (FPopupAutoSize)
    h = content.cy + ext.Top + ext.Bottom;
  else
    h = FPopupHeight > 0 ? FPopupHeight : std::max<Integer>(FPopupMinHeight, min.cy);
  if (FPopupSizeable && FPopupMinHeight > 0) h = std::max(h, FPopupMinHeight);
  // Applied last, so the frame and panel fit whatever the settings ask for.
  w = std::max<Integer>(w, min.cx);
  h = std::max<Integer>(h, min.cy);
  SetBounds(Left(), Top(), w, h);
}

void TcxComboBoxPopupWindow::AdjustSizeToControls() {
  ViewInfo()->GripCorner = cxGripBottomRight;
  RefreshOwnerBounds();
  TRect ext = Extents();
  TSize min, content;
  GetMinSize(min);
  TcxCustomDropDownEdit* e = Edit();
  if (e) e->GetPopupContentSize(content);
  // Set by MouseMove when a drag changes the rectangle; for a sizeable popup it makes the stored
  // width and height win over the content's.
  const bool userSized = e && e->PopupSizeChanged();
  const Integer ownerWidth = OwnerBounds().Width();
  Integer w, h;
  // Without a stored size, an auto-sized list is at least as wide as the editor: a content and
  // frame of 90 under an editor of 120 gives 120.
  if ((userSized && PopupSizeable()) || (!PopupAutoSize() && PopupWidth() > 0))
    w = PopupWidth();
  else if (PopupAutoSize())
    w = std::max<Integer>(content.cx + ext.Left + ext.Right, ownerWidth);
  else
    w = ownerWidth;
  // A set height has no effect while the popup auto-sizes and is not sizeable; the content's
  // height is used then.
  if (((userSized && PopupSizeable()) || PopupHeight() != 0) && (PopupSizeable() || !PopupAutoSize()))
    h = PopupHeight();
  else
    h = content.cy + ext.Top + ext.Bottom;
  if (PopupSizeable()) {
    w = std::max(w, PopupMinWidth());
    h = std::max(h, PopupMinHeight());
  }
  w = std::max<Integer>(w, min.cx);
  h = std::max<Integer>(h, min.cy);
  SetBounds(Left(), Top(), w, h);
}

void TcxCustomEditPopupWindow::CalcPosition(TPoint& P) {
  RefreshOwnerBounds();
  TcxCustomPopupWindow::CalcPosition(P);
  const Integer w = Width(), h = Height();
  // The popup's size and proposed position are compared with these to find which of its edges is
  // held against the editor or the work area. The grip belongs in the opposite, free corner, so
  // AdjustSizeToControls must have run.
  const TRect owner = GetOwnerScreenBounds();
  const TRect work = WorkAreaAt(P);
  const bool left = (AlignHorz() == phaRight && P.X + w == owner.Right && P.X > work.Left) || P.X + w == owner.Left ||
                    (P.X + w == work.Right && P.X < owner.Right);
  // Example: an editor whose top is at 300 and a popup 100 high placed at 200 meet at 300, so the
  // popup is above and the grip goes to its top.
  const bool above = (AlignVert() == pvaBottom && P.Y + h == owner.Bottom && P.Y > work.Top) ||
                     P.Y + h == owner.Top || (P.Y + h == work.Bottom && P.Y < owner.Bottom);
  // Bit 0 means right and bit 1 bottom: a popup above the editor that grows to the right gets 1,
  // top right. The view info must be recalculated after this, since the panel may have changed
  // sides.
  ViewInfo()->GripCorner = Byte((left ? 0 : 1) | (above ? 0 : 2));
  // The shadow strip of a popup above the editor lies over the editor.
  if (FShadow && above) P.Y += kShadowSize;
}

TPoint TcxCustomEditPopupWindow::ComputePlacement() {
  // The size must be set first, because CalcPosition works with the window's current width and
  // height.
  AdjustSizeToControls();
  TPoint p(Left(), Top());
  CalcPosition(p);
  AdjustPosition(p);
  return p;
}

void TcxCustomEditPopupWindow::Popup(TWinControl* AFocusedControl) {
  TcxCustomDropDownEdit* e = Edit();
  if (e && (!e->HandleAllocated() || !IsWindowVisible(e->Handle()))) e->FinalizePopup();
  TcxCustomPopupWindow::Popup(AFocusedControl);
}

void TcxCustomEditPopupWindow::DoClosing() {
  TcxCustomPopupWindow::DoClosing();
  // The frame is a separate window, so it has to be removed when the popup closes in the middle of
  // a resize.
  FSizeFrame.reset();
}

void TcxCustomEditPopupWindow::DoClosed() {
  // Closing during a drag drops the record without applying its rectangle.
  if (GResize.Window == this) {
    GResize = TResizeState();
    SetCursor(crDefault);
  }
  TcxCustomPopupWindow::DoClosed();
}

void TcxCustomEditPopupWindow::CloseAfterModalResult() {
  TcxCustomDropDownEdit* e = Edit();
  if (!e) {
    ClosePopup();
    return;
  }
  // Closing goes through the editor so that it learns the reason: mrOk takes the popup's value,
  // while mrCancel and other results do not.
  switch (ModalResult()) {
    case mrOk: e->CloseUp(pcrAccept); break;
    case mrCancel: e->CloseUp(pcrCancel); break;
    default: e->CloseUp(pcrNone); break;
  }
}

void TcxCustomEditPopupWindow::RefreshLayout() {
  // The order matters: the content is placed in the client rectangle that CalculateViewInfo has
  // just computed.
  RefreshOwnerBounds();
  CalculateViewInfo();
  if (TcxCustomDropDownEdit* e = Edit()) e->PlacePopupContent(ViewInfo()->ClientRect);
  if (HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
  Refresh();
}

void TcxCustomEditPopupWindow::UpdateWindowRegion() {
  if (!HandleAllocated()) return;
  TRect R(0, 0, Width(), Height());
  TRect hole;
  if (!FNativeStyle && FShadow) {
    R.Right -= kShadowSize;
    R.Bottom -= kShadowSize;
    if (!ViewInfo()->IsGripAtBottom()) {
      // Above the editor: the bottom shadow strip over the editor is cut out.
      TRect owner = GetOwnerScreenBounds();
      TPoint tl = ScreenToClient(owner.TopLeft());
      TPoint br = ScreenToClient(owner.BottomRight());
      // In client coordinates, with the editor from 0 to 120 and a popup 100 high, the hole is (0,
      // 97) to (117, 100). If the editor doesn't reach under the strip, the hole comes out empty
      // and is cleared.
      hole = TRect(std::max(tl.X, 0), Height() - kShadowSize, br.X - kShadowSize, Height());
      if (hole.Right <= hole.Left) hole = TRect();
    }
  }
  cxSetContainerRegion(Handle(), R, FNativeStyle, !FNativeStyle && FShadow, hole);
}

void TcxCustomEditPopupWindow::Resize() {
  TcxCustomPopupWindow::Resize();
  // The region clips the window, so it has to follow each size change or a grown popup would stay
  // cut to its old shape.
  if (HandleAllocated()) UpdateWindowRegion();
}

void TcxCustomEditPopupWindow::Paint() {
  TcxCustomEditPopupWindowViewInfo* vi = ViewInfo();
  // Catches a changed size alone; after a changed setting or grip corner the caller has to refresh
  // the layout.
  if (vi->Bounds.Width() != Width() || vi->Bounds.Height() != Height()) CalculateViewInfo();
  vi->PaintOn(cxCanvas());
}

void TcxCustomEditPopupWindow::SetCloseButtonState(Integer AState) {
  TcxCustomEditPopupWindowViewInfo* vi = ViewInfo();
  if (vi->CloseButtonState == AState) return;
  vi->CloseButtonState = AState;
  if (HandleAllocated() && !vi->CloseButtonRect.IsEmpty()) {
    RECT r{vi->CloseButtonRect.Left, vi->CloseButtonRect.Top, vi->CloseButtonRect.Right, vi->CloseButtonRect.Bottom};
    InvalidateRect(Handle(), &r, FALSE);
  }
}

void TcxCustomEditPopupWindow::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TcxCustomPopupWindow::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  TcxCustomEditPopupWindowViewInfo* vi = ViewInfo();
  if (!vi->CloseButtonRect.IsEmpty() && vi->CloseButtonRect.Contains(TPoint(X, Y))) {
    if (vi->CloseButtonState != 3) SetCloseButtonState(3);
    // The capture brings the button release here even when the pointer has left the window; the
    // click is decided in MouseUp.
    SetCapture(Handle());
    return;
  }
  Integer h = 0, v = 0;
  if (!vi->GetSizingDirectionAt(X, Y, h, v) || (h == 0 && v == 0)) return;
  SetCapture(Handle());
  GResize = TResizeState();
  GResize.Window = this;
  GResize.Horz = h;
  GResize.Vert = v;
  // In a 200-pixel window grabbed at X = 190 this is 10, so moving the pointer to X = 240 asks for
  // a width of 250.
  GResize.GrabX = h < 0 ? X : Width() - X;
  GResize.GrabY = v < 0 ? Y : Height() - Y;
  GResize.InProgress = true;
  // Starting from the current bounds makes a click without a move end as no change.
  GResize.FinalRect = BoundsRect();
  SetCursor(SizingCursor(h, v));
  GResize.SizingCursorSet = true;
  FSizeFrame = std::make_unique<TcxSizeFrame>(std::max(vi->GetBorderWidth(), 2));
  FSizeFrame->SetPopupParent(this);
  FSizeFrame->SetFrameBounds(BoundsRect());
  FSizeFrame->ShowNoActivate();
}

void TcxCustomEditPopupWindow::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TcxCustomPopupWindow::MouseMove(Shift, X, Y);
  TcxCustomEditPopupWindowViewInfo* vi = ViewInfo();
  // The popup keeps its bounds during the drag, so Width, Height and the client coordinates stay a
  // fixed base for every move.
  if (GResize.InProgress && GResize.Window == this) {
    Integer newW = Width(), newH = Height();
    if (GResize.Horz > 0) newW = X + GResize.GrabX;
    // A left edge grabbed at X = 5 and dragged to X = -30 in a 200-pixel window gives 200 + 35 =
    // 235.
    if (GResize.Horz < 0) newW = Width() - (X - GResize.GrabX);
    if (GResize.Vert > 0) newH = Y + GResize.GrabY;
    if (GResize.Vert < 0) newH = Height() - (Y - GResize.GrabY);
    // Growing from inside the window counts only on the grip itself.
    const bool onGrip = !vi->SizeGripCornerRect.IsEmpty() && vi->SizeGripCornerRect.Contains(TPoint(X, Y));
    if (FPopupSysPanelStyle && !onGrip) {
      if (GResize.Horz > 0 && newW > Width() && X < Width()) newW = Width();
      if (GResize.Vert > 0 && newH > Height() && Y < Height()) newH = Height();
    }
    if (!CanResize(newW, newH)) return;
    TRect cur = BoundsRect();
    TRect r = cur;
    // The edge opposite the dragged one stays where it is.
    if (GResize.Horz > 0) r.Right = r.Left + newW;
    if (GResize.Horz < 0) r.Left = r.Right - newW;
    if (GResize.Vert > 0) r.Bottom = r.Top + newH;
    if (GResize.Vert < 0) r.Top = r.Bottom - newH;
    // One pixel of the editor's span always stays covered.
    TRect owner = GetOwnerScreenBounds();
    if (r.Left > owner.Right - 1) r.Left = owner.Right - 1;
    if (r.Right < owner.Left + 1) r.Right = owner.Left + 1;
    // Not beyond the work area of the monitor under the cursor.
    TRect work = WorkAreaAt(ClientToScreen(TPoint(X, Y)));
    r.Left = std::max(r.Left, work.Left);
    r.Top = std::max(r.Top, work.Top);
    r.Right = std::min(r.Right, work.Right);
    r.Bottom = std::min(r.Bottom, work.Bottom);
    // The editor is told of a user-made size when the rectangle really changes, not on each move
    // of the pointer.
    if (r != GResize.FinalRect) {
      if (TcxCustomDropDownEdit* e = Edit()) {
        e->SetPopupSizeChanged(true);
        e->SetPopupSizeChangedThisTime(true);
      }
      GResize.FinalRect = r;
      if (FSizeFrame) FSizeFrame->SetFrameBounds(r);
    }
    return;
  }
  TPoint p(X, Y);
  const bool onClose = !vi->CloseButtonRect.IsEmpty() && vi->CloseButtonRect.Contains(p);
  // A pressed button stays pressed while the left button is held, even off the button, so MouseUp
  // can still tell that the press began there.
  if (!onClose && vi->CloseButtonState != 1 && !(vi->CloseButtonState == 3 && Shift.Contains(ssLeft)))
    SetCloseButtonState(1);
  else if (onClose && !Shift.Contains(ssLeft) && !Shift.Contains(ssRight) && !Shift.Contains(ssMiddle))
    SetCloseButtonState(2);
  Integer h = 0, v = 0;
  if (vi->GetSizingDirectionAt(X, Y, h, v) && (h != 0 || v != 0)) {
    SetCursor(SizingCursor(h, v));
    GResize.SizingCursorSet = true;
  } else if (Cursor() != crDefault) {
    SetCursor(crDefault);
  }
}

void TcxCustomEditPopupWindow::EndResize(bool AApply) {
  // Copied before the record is cleared. The record must be cleared before ReleaseCapture, which
  // sends WM_CAPTURECHANGED at once; with InProgress still set, that handler would run this method
  // a second time.
  TRect r = GResize.FinalRect;
  GResize = TResizeState();
  if (GetCapture() == Handle()) ReleaseCapture();
  FSizeFrame.reset();
  if (AApply && r != BoundsRect()) {
    // The rectangle was checked during the drag and then fitted to the work area; the lock keeps
    // CanResize from altering it again.
    LockSizeCheck(true);
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    LockSizeCheck(false);
    RefreshLayout();
    UpdateWindowRegion();
  }
}

void TcxCustomEditPopupWindow::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TcxCustomPopupWindow::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  // Often already false here, because losing the capture may have ended the resize first.
  if (GResize.InProgress && GResize.Window == this) {
    EndResize(true);
    Integer h = 0, v = 0;
    SetCursor(ViewInfo()->GetSizingDirectionAt(X, Y, h, v) ? SizingCursor(h, v) : crDefault);
    return;
  }
  TcxCustomEditPopupWindowViewInfo* vi = ViewInfo();
  if (vi->CloseButtonState == 3) {
    if (GetCapture() == Handle()) ReleaseCapture();
    // The button closes the popup if it is released over it and the close query agrees; pcrNone
    // means the popup's value is not taken.
    if (!vi->CloseButtonRect.IsEmpty() && vi->CloseButtonRect.Contains(TPoint(X, Y)) && CloseQuery()) {
      // Closing can destroy this window, so the guard is asked before any member is used again.
      TcxObjectLinkGuard link(this);
      if (TcxCustomDropDownEdit* e = Edit()) e->CloseUp(pcrNone);
      if (!link.Alive()) return;
    }
    SetCloseButtonState(IsWindowVisible(Handle()) ? 2 : 1);
  }
}

// With the focus inside the popup, Esc closes it without taking its value
// (a mouse capture is released first), and F4 or Alt+Up/Down toggle it
// closed as they do in the editor.
void TcxCustomEditPopupWindow::KeyDown(Word& Key, TShiftState Shift) {
  // Read before the inherited handler, which may release the capture; an Escape that ended a
  // capture must not close the popup as well.
  const bool captured = HasMouseCapture();
  TcxCustomPopupWindow::KeyDown(Key, Shift);
  TcxCustomDropDownEdit* e = Edit();
  // Goes on only for an unhandled key in an open popup that takes the focus.
  if (Key == 0 || captured || !e || !IsOpen() || !CaptureFocus()) return;
  const bool alt = Shift.Contains(ssAlt);
  if (Key == VK_ESCAPE && !alt) {
    Key = 0;
    e->CloseUp(pcrCancel);
  } else if (((Key == VK_UP || Key == VK_DOWN) && alt) || (Key == VK_F4 && !alt)) {
    Key = 0;
    e->CloseUp(pcrToggle);
  }
}

void TcxCustomEditPopupWindow::MouseLeaveWindow() {
  SetCloseButtonState(1);
  if (!GResize.InProgress && Cursor() != crDefault) SetCursor(crDefault);
}

void TcxCustomEditPopupWindow::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case DXM_POPUPCHAR:
      // A character that arrives after the popup closed is dropped.
      if (IsOpen()) ForwardChar(char32_t(Message.WParam));
      return;
    case DXM_SHOWPOPUPWINDOW:
      // The posted show request arrives here and passes on the control stored beforehand with
      // SetControlToFocus.
      Popup(FControlToFocus);
      return;
    case CM_MOUSELEAVE:
      MouseLeaveWindow();
      break;
    // LParam holds the window that gains the capture; if it is this one, nothing was lost and the
    // resize goes on.
    case WM_CAPTURECHANGED:
      // The button going up releases the capture before the mouse-up
      // handler runs: the resize ends with the frame's rectangle. Any other
      // loss of the capture cancels it.
      if (GResize.InProgress && GResize.Window == this && reinterpret_cast<HWND>(Message.LParam) != Handle())
        EndResize((GetKeyState(VK_LBUTTON) & 0x8000) == 0);
      break;
  }
  TcxCustomPopupWindow::Dispatch(Message);
}
