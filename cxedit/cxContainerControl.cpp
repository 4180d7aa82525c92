// The container control, its view info and the unit's free functions; how
// the container hosts its inner control, routes messages and lays its own
// scroll bars over the inner control's.
#include <algorithm>
#include <unordered_map>

#include "Forms.h"
#include "ImgList.h"
#include "Themes.h"
#include "UnitFinalization.h"
#include "Utf8.h"
#include "VclUtils.h"
#include "cxGeometry.h"
#include "cxContainer.h"
#include "cxEditPaintUtils.h"

// Keeps a container's stored look in step with its state and applies it to the window. Mouse,
// focus, size, style and colour events lead to UpdateState, directly or through
// UpdateStateFromCursor, which supplies the mouse position. UpdateState recalculates the view info
// first, because the steps after it read it: placing and colouring the inner control, shaping the
// window, invalidating, and watching for the mouse to leave. Paint draws from that stored view
// info. The inner control is referenced but not owned; keys and focus are passed on to it. Several
// flags stop changes made here from coming back as new ones.
TOVANI_IMPLEMENT_CLASS(TcxContainerViewInfo, TObject)
TOVANI_IMPLEMENT_CLASS(TcxContainer, TcxControl)

// A container is a tab stop from its creation: its form text names TabStop
// only when it is not one.
TOVANI_PUBLISHED(TcxContainer) {
  Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
}

// ---------------------------------------------------------------------------
// Free functions

Integer cxContainerBorderWidth(TcxContainerBorderStyle AStyle) {
  // Indexed by the border style's ordinal, so this table must follow the enum's order. The
  // unsigned cast turns a negative value into a huge one, so one comparison rejects both ends of
  // the range and such a style gets width 0.
  static const Integer widths[] = {0, 1, 2, 2, 2, 1, 1};
  return unsigned(AStyle) < 7 ? widths[AStyle] : 0;
}

Integer cxLookAndFeelBorderWidth(TcxLookAndFeelKind AKind) {
  return AKind == lfFlat || AKind == lfStandard ? 2 : 1;
}

TRect cxControlRectAtOrigin(TControl* AControl) { return TRect(0, 0, AControl->Width(), AControl->Height()); }

// Grows R at the edges in the set, while cxDeflateRectOffEdges below shrinks it at the edges
// missing from the set.
void cxInflateRectOnEdges(TRect& R, Integer AWidth, TcxBorders AEdges) {
  if (AEdges.Contains(bLeft)) R.Left -= AWidth;
  if (AEdges.Contains(bTop)) R.Top -= AWidth;
  if (AEdges.Contains(bRight)) R.Right += AWidth;
  if (AEdges.Contains(bBottom)) R.Bottom += AWidth;
}

// The set names the edges to leave alone. With R = (0, 0, 100, 20), width 2 and the edges left and
// top, the result is (0, 0, 98, 18).
void cxDeflateRectOffEdges(TRect& R, Integer AWidth, TcxBorders AEdges) {
  if (!AEdges.Contains(bLeft)) R.Left += AWidth;
  if (!AEdges.Contains(bTop)) R.Top += AWidth;
  if (!AEdges.Contains(bRight)) R.Right -= AWidth;
  if (!AEdges.Contains(bBottom)) R.Bottom -= AWidth;
}

// For R = (0, 0, 100, 20) the strips are (3, 20, 100, 23) and (100, 3, 103, 23); the right one
// also covers the corner. Both are then taken out of the clip, so the frame drawn afterwards
// cannot paint over the shadow.
void cxPaintContainerShadow(TcxCanvas* ACanvas, const TRect& R) {
  TRect bottom(R.Left + 3, R.Bottom, R.Right, R.Bottom + 3);
  TRect right(R.Right, R.Top + 3, R.Right + 3, R.Bottom + 3);
  cxFillSolidRect(ACanvas, bottom, clBtnShadow);
  cxFillSolidRect(ACanvas, right, clBtnShadow);
  ACanvas->ExcludeFromClip(bottom);
  ACanvas->ExcludeFromClip(right);
}

void cxFillFrameRing(TcxCanvas* ACanvas, const TRect& AOuter, const TRect& AInner, TColor AColor) {
  cxFillFrameRingWithBrush(ACanvas, AOuter, AInner, cxBrushFromColor(AColor));
}

void cxInvalidateFrameRing(HWND AWnd, const TRect& AOuter, const TRect& AInner, bool AErase) {
  const std::vector<TRect> strips = cxFrameRingStrips(AOuter, AInner);
  // A single strip needs no region and goes the cheaper way as a plain rectangle.
  if (strips.size() == 1) {
    cxInvalidateWindowRect(AWnd, &strips[0], AErase);
    return;
  }
  if (strips.empty()) return;
  // The strips as one region: one request to the Wine server, not four.
  HRGN ring = CreateRectRgn(0, 0, 0, 0);
  for (const TRect& R : strips) {
    HRGN strip = CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom);
    CombineRgn(ring, ring, strip, RGN_OR);
    DeleteObject(strip);
  }
  InvalidateRgn(AWnd, ring, AErase);
  // InvalidateRgn does not take the region over, so it still has to be deleted here.
  DeleteObject(ring);
}

void cxInvalidateControlRect(TWinControl* AControl, const TRect& R, bool AErase) {
  // The handle is asked for only when the control already has a window; without one there is
  // nothing to repaint.
  if (AControl && AControl->HandleAllocated()) cxInvalidateWindowRect(AControl->Handle(), &R, AErase);
}

bool cxStringsEqual(const String& S1, const String& S2, bool ACaseSensitive) {
  if (ACaseSensitive) return S1 == S2;
  // Upper-casing works on UTF-16 units in place and keeps their number, so strings of different
  // length can be told apart before any conversion of case.
  std::u16string a = Utf8ToUtf16(S1), b = Utf8ToUtf16(S2);
  if (a.size() != b.size()) return false;
  CharUpperBuffW(reinterpret_cast<LPWSTR>(a.data()), DWORD(a.size()));
  CharUpperBuffW(reinterpret_cast<LPWSTR>(b.data()), DWORD(b.size()));
  return a == b;
}

void cxGetMousePos(TPoint& P) { P = CursorPosInMessage(); }

TShiftState cxGetShiftStateFromKeyboard() { return KeyboardStateToShiftState(); }

// Themed drawing needs all three: the style asks for it, themes are switched on, and the theme for
// this kind of element can be had.
bool cxUseNativeTheme(bool ANativeStyle, TThemedElement AKind) {
  return ANativeStyle && ThemeServices()->ThemesEnabled() && ThemeServices()->Theme(AKind) != nullptr;
}

void cxAssignFont(TFont* ADestination, TFont* ASource) { ADestination->Assign(ASource); }

Integer cxTranslateMouseButton(TMouseButton AButton) {
  switch (AButton) {
    case mbLeft: return 1;
    case mbRight: return 2;
    default: return 3;
  }
}

namespace {
using TGetScrollBarInfo = BOOL(WINAPI*)(HWND, LONG, PSCROLLBARINFO);
TGetScrollBarInfo ScrollBarInfoEntry() {
  // Looked up once, at the first call, and kept, a null result included. GetModuleHandleW takes no
  // reference on the library, so nothing has to be released.
  static TGetScrollBarInfo entry = reinterpret_cast<TGetScrollBarInfo>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetScrollBarInfo"));
  return entry;
}
}  // namespace

bool cxScrollBarInfoAvailable() { return ScrollBarInfoEntry() != nullptr; }

bool cxGetScrollBarInfo(HWND AWnd, LONG AObjectId, SCROLLBARINFO& AInfo) {
  // The structure is cleared before the query, so after a failure its state bits are zero, which
  // IsScrollBarVisible would read as visible. Callers must therefore test the result first.
  AInfo = SCROLLBARINFO{};
  // 60 bytes are a 16-byte rectangle, five 4-byte fields and six 4-byte states; the call checks
  // this size.
  AInfo.cbSize = 60;
  return ScrollBarInfoEntry() && ScrollBarInfoEntry()(AWnd, AObjectId, &AInfo);
}

// Returns a region the caller owns, or null for a window that should have no shape. The hole is
// cut last, so it goes through the shadow as well as the body.
HRGN cxMakeContainerRegion(const TRect& ABounds, bool ANoRegion, bool AShadow, const TRect& AHole) {
  if (ANoRegion) return nullptr;
  HRGN rgn = CreateRectRgn(ABounds.Left, ABounds.Top, ABounds.Right, ABounds.Bottom);
  if (AShadow) {
    // The body joined with itself moved by 3 leaves the top right and bottom left corner notches
    // open, which matches the two strips drawn by cxPaintContainerShadow.
    HRGN shadow = CreateRectRgn(ABounds.Left + 3, ABounds.Top + 3, ABounds.Right + 3, ABounds.Bottom + 3);
    CombineRgn(rgn, rgn, shadow, RGN_OR);
    DeleteObject(shadow);
  }
  if (!AHole.IsEmpty()) {
    HRGN hole = CreateRectRgn(AHole.Left, AHole.Top, AHole.Right, AHole.Bottom);
    CombineRgn(rgn, rgn, hole, RGN_DIFF);
    DeleteObject(hole);
  }
  return rgn;
}

namespace {
// The shapes (window regions) this unit gave windows, by window: a
// container's shape is looked at each time its state is brought up to
// date, and GetWindowRgn is a request to the Wine server. (Wine does not
// give a window's handle to another window while the handle's slot is
// used again: a handle here names one window.) A window without a shape
// is kept with none.
struct TKnownShapes {
  std::unordered_map<HWND, HRGN> Shapes;
  ~TKnownShapes() {
    // The table owns its region copies; an entry for a window without a shape holds null.
    for (auto& [wnd, rgn] : Shapes)
      if (rgn) DeleteObject(rgn);
  }
};
TKnownShapes* KnownShapes = nullptr;

// The window's shape as it was given; false when not known here.
bool KnownShape(HWND AWnd, HRGN& AShape) {
  // There are three outcomes: false for an unknown window, true with null for a window known to
  // have no shape, and true with a region. That region still belongs to the table and must not be
  // deleted or given to a window.
  if (!KnownShapes) return false;
  auto it = KnownShapes->Shapes.find(AWnd);
  if (it == KnownShapes->Shapes.end()) return false;
  AShape = it->second;
  return true;
}

// Stores a copy of AShape and leaves AShape itself to the caller, who may hand it to the window or
// delete it.
void RememberShape(HWND AWnd, HRGN AShape) {
  if (!KnownShapes) {
    KnownShapes = new TKnownShapes;
    FreeAtUnitFinalization(KnownShapes);
  }
  auto& shapes = KnownShapes->Shapes;
  // (Windows gone are let go now and then.)
  if (shapes.size() >= 256)
    std::erase_if(shapes, [](const auto& e) {
      // This sweep runs on each call once the table holds 256 entries. Entries of living windows
      // stay, so the table can grow past that number.
      if (IsWindow(e.first)) return false;
      if (e.second) DeleteObject(e.second);
      return true;
    });
  HRGN copy = nullptr;
  if (AShape) {
    // CombineRgn writes into an existing region, so an empty one is made first to receive the
    // copy.
    copy = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(copy, AShape, nullptr, RGN_COPY);
  }
  // try_emplace leaves an existing entry as it was, so the older copy is deleted and replaced by
  // hand.
  auto [it, added] = shapes.try_emplace(AWnd, copy);
  if (!added) {
    if (it->second) DeleteObject(it->second);
    it->second = copy;
  }
}
}  // namespace

void cxSetWindowShape(HWND AWnd, HRGN AShape) {
  // The copy is taken before the hand-over, because the region must not be used by the program
  // once SetWindowRgn has accepted it.
  RememberShape(AWnd, AShape);
  SetWindowRgn(AWnd, AShape, TRUE);   // the window owns the region now
}

// Builds the wanted shape and sets it only when it differs from the present one, since
// SetWindowRgn repaints the window and sends it position messages even for an equal shape.
void cxSetContainerRegion(HWND AWnd, const TRect& ABounds, bool ANoRegion, bool AShadow, const TRect& AHole) {
  HRGN rgn = cxMakeContainerRegion(ABounds, ANoRegion, AShadow, AHole);
  HRGN known = nullptr;
  bool differs;
  if (KnownShape(AWnd, known)) {
    // The shapes differ when just one of the two exists, or when both exist and are unequal. The
    // first test settles the null cases, so EqualRgn gets two real regions.
    differs = (known != nullptr) != (rgn != nullptr) || (rgn && !EqualRgn(rgn, known));
  } else {
    HRGN current = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn fills the region passed in, and returns ERROR for a window that has none.
    const bool hasCurrent = GetWindowRgn(AWnd, current) != ERROR;
    differs = hasCurrent != (rgn != nullptr) || (rgn && !EqualRgn(rgn, current));
    // An equal shape is noted here so that the next call needs no query; a different one is noted
    // by cxSetWindowShape.
    if (!differs) RememberShape(AWnd, hasCurrent ? current : nullptr);
    DeleteObject(current);
  }
  if (differs) {
    // From here the region belongs to the window. In the other branch nobody took it, so it is
    // deleted.
    cxSetWindowShape(AWnd, rgn);
  } else if (rgn) {
    DeleteObject(rgn);
  }
}

// Accepts either the container itself or an inner control that knows its container. Other
// controls, and null, give null.
TcxContainer* cxContainerOfControl(TControl* AControl) {
  if (auto* c = dynamic_cast<TcxContainer*>(AControl)) return c;
  if (auto* inner = dynamic_cast<IcxContainerInnerControl*>(AControl)) return inner->GetControlContainer();
  return nullptr;
}

void cxSetImageList(TCustomImageList* AValue, TCustomImageList*& AField, TChangeLink* AChangeLink,
                    TcxFreeNotificator* AFreeNotificator) {
  if (AValue == AField) return;
  // The old list is unhooked while AField still names it, and the new one is hooked after the
  // assignment has changed AField. The notificator may be null.
  if (AField && AFreeNotificator) AFreeNotificator->RemoveSender(AField);
  cxAssignImageList(AValue, AField, AChangeLink, nullptr);
  if (AField && AFreeNotificator) AFreeNotificator->AddSender(AField);
}

// ---------------------------------------------------------------------------
// TcxContainerViewInfo

TcxContainerViewInfo::TcxContainerViewInfo() = default;
TcxContainerViewInfo::~TcxContainerViewInfo() = default;

void TcxContainerViewInfo::AssignFrom(TcxContainerViewInfo* Source) {
  // Takes over the client rectangle alone; borders, colours and state stay as they were. A null
  // source changes nothing.
  if (Source) ClientRect = Source->ClientRect;
}

void TcxContainerViewInfo::MoveBy(Integer DX, Integer DY) {
  BorderRect = cxShiftedRect(BorderRect, DX, DY);
  Bounds = cxShiftedRect(Bounds, DX, DY);
  ClientRect = cxShiftedRect(ClientRect, DX, DY);
}

void TcxContainerViewInfo::DrawContainerBackground(TcxCanvas* ACanvas, const TRect& R) {
  // One-colour frames are drawn on all four sides, even those missing from Edges. PaintContent has
  // already moved such sides outwards to where they do not show.
  if (Painter || BorderStyle == cbsSingle || BorderStyle == cbsThick) {
    ACanvas->DrawRectBorders(R, BorderColor, BorderWidth, cxBordersAll);
    return;
  }
  if (BorderStyle != cbsFlat && BorderStyle != cbs3D) return;
  // Flat and 3D frames are two rings of one pixel. After the outer ring the rectangle steps in by
  // one, on the sides that have an edge, and the inner ring is drawn there.
  ACanvas->Draw3DEdge(R, true, true, Edges);
  TRect inner = R;
  if (Edges.Contains(bLeft)) ++inner.Left;
  if (Edges.Contains(bTop)) ++inner.Top;
  if (Edges.Contains(bRight)) --inner.Right;
  if (Edges.Contains(bBottom)) --inner.Bottom;
  if (BorderStyle == cbsFlat)
    ACanvas->DrawRectBorders(inner, clBtnFace, 1, cxBordersAll);
  else
    ACanvas->DrawTwoColorFrame(inner, cl3DDkShadow, cl3DLight, Edges);
}

void TcxContainerViewInfo::PaintContent(TcxCanvas* ACanvas) {
  if (NativeStyle) {
    if (BorderStyle == cbsNone) {
      cxFillSolidRect(ACanvas, Bounds, BackgroundColor);
      return;
    }
    // The theme tells where the content lies within the bounds; whatever is left between the two
    // becomes the frame ring.
    TRect content = ThemeServices()->ContentRect(ACanvas->Handle(), {ThemedObjectType, 1, NativeState}, Bounds);
    cxFillSolidRect(ACanvas, content, BackgroundColor);
    // The shadow colour stands as the fallback when there is no combo box theme or it defines no
    // border colour.
    COLORREF border = ColorToRGB(clBtnShadow);
    if (HTHEME theme = ThemeServices()->Theme(teComboBox)) GetThemeColor(theme, 1, 1, TMT_BORDERCOLOR, &border);
    cxFillFrameRing(ACanvas, Bounds, content, TColor(border));
    return;
  }
  // Rebuilds the frame's outer rectangle from the inner one. Left and top are moved out
  // unconditionally: where the edge is missing and no space is reserved for it, BorderRect starts
  // at 0, so that side lands at a negative position outside the window.
  TRect R = BorderRect;
  R.Left -= BorderWidth;
  R.Top -= BorderWidth;
  if (Edges.Contains(bRight)) R.Right += BorderWidth;
  if (Edges.Contains(bBottom)) R.Bottom += BorderWidth;
  // The shadow must be drawn between these steps: after the existing right and bottom edges are
  // added, so that it touches the visible frame, and before the missing ones are. With Width 100,
  // border 2, no right edge and no reserved space, R.Right is 100 here and 102 afterwards, so that
  // side falls outside the window.
  if (Shadow) cxPaintContainerShadow(ACanvas, R);
  if (!Edges.Contains(bRight)) R.Right += BorderWidth;
  if (!Edges.Contains(bBottom)) R.Bottom += BorderWidth;
  DrawContainerBackground(ACanvas, R);
  cxFillSolidRect(ACanvas, BorderRect, BackgroundColor);
}

// ---------------------------------------------------------------------------
// TcxContainer: construction and state

TcxContainerStyleFactory TcxContainer::DefaultStyleFactory() {
  // The factory is handed to the constructor because a virtual method could not serve here: while
  // a base class is being constructed, overrides of derived classes are not yet reached.
  return [](TPersistent* AOwner, bool ADirect, TcxContainerStyle* AParent, TcxContainerStateItem AState) {
    return new TcxContainerStyle(AOwner, ADirect, AParent, AState);
  };
}

TcxContainer::TcxContainer(TComponent* AOwner) : TcxContainer(AOwner, DefaultStyleFactory()) {}

TcxContainer::TcxContainer(TComponent* AOwner, const TcxContainerStyleFactory& AStyleFactory) : TcxControl(AOwner) {
  // Until this is cleared, ContainerStyleChanged and Resize return early, as the styles and the
  // view info they would use are still being built.
  FCreating = true;
  // Marks the colour set below as the container's own doing; otherwise the CM_COLORCHANGED handler
  // would store it in the style as an assigned colour.
  FInternalSetting = true;
  FStyles = std::make_unique<TcxContainerStyles>(this, AStyleFactory);
  FStyles->SetChangeHandler([this](TObject* Sender) { ContainerStyleChanged(Sender); });
  FActiveStyle = Style();
  FViewInfo = std::make_unique<TcxContainerViewInfo>();
  TcxControl::LookAndFeel()->SetMaster(Style()->LookAndFeel());
  UpdateScrollBarControls();
  SetControlStyle(ControlStyle() + csCaptureMouse + csSetCaption);
  SetTabStop(true);
  // The parent's colour is followed only by a standalone container whose style has no colour of
  // its own; otherwise the window colour is the start.
  if (DefaultParentColor() && !IsInplace() && !Style()->IsValueAssigned(csvColor)) {
    SetParentColor(true);
  } else {
    SetParentColor(false);
    SetColor(clWindow);
  }
  ResetInnerControlBounds();
  FInternalSetting = false;
  FCreating = false;
}

TcxContainer::~TcxContainer() {
  // Tracking ends before the object is taken apart. FDestroying then makes IsDestroying true, so
  // late messages do not start an update, and clearing the inner control withdraws the free
  // notification without freeing the control.
  cxEndMouseLeaveTracking(this);
  FDestroying = true;
  SetInnerControl(nullptr);
}

void TcxContainer::CreateWindowHandle(const TCreateParams& Params) {
  TCreateParams p = Params;
  // The window is created without text, and the text is then given straight to DefWindowProcW, so
  // that setting it does not pass through the control's own message handling.
  p.Caption.clear();
  TcxControl::CreateWindowHandle(p);
  if (!Params.Caption.empty() && HandleAllocated()) {
    std::u16string text = Utf8ToUtf16(Params.Caption);
    DefWindowProcW(Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

bool TcxContainer::IsDestroying() { return FDestroying || ComponentState().Contains(csDestroying); }

TcxLookAndFeelPainterClass TcxContainer::GetPainter() { return Style()->LookAndFeel()->ActivePainter(); }

// The container counts as focused when either its own window or that of its inner control has the
// focus, so moving between the two does not change its look.
bool TcxContainer::Focused() {
  if (GetIsDesigning() || ControlState().Contains(csDestroyingHandle) || !HandleAllocated()) return false;
  HWND focus = FocusedWindow();
  if (!focus) return false;
  if (focus == Handle()) return true;
  return FInnerControl && FInnerControl->HandleAllocated() && focus == FInnerControl->Handle();
}

bool TcxContainer::IsNativeStyle() { return cxUseNativeTheme(Style()->LookAndFeel()->NativeStyle(), GetNativeThemeType()); }

// The order is the precedence: disabled, focused, hot, normal. The hot style also needs HotTrack
// on the normal style, whatever the hot style says itself.
TcxContainerStyle* TcxContainer::GetStyleForState() {
  TcxContainerStateFlags s = FViewInfo->ContainerState;
  if (s.Contains(csfDisabled)) return StyleDisabled();
  if (s.Contains(csfActive)) return StyleFocused();
  if (Style()->HotTrack() && s.Contains(csfHotTracked)) return StyleHot();
  return Style();
}

TcxContainerStyle* TcxContainer::GetActiveStyle() {
  // The chosen style is cached by container state. A change inside the styles, such as HotTrack,
  // leaves the state equal, which is why ContainerStyleChanged clears the pointer to force a new
  // choice.
  if (!FActiveStyle || FActiveStyleState != FViewInfo->ContainerState) {
    FActiveStyleState = FViewInfo->ContainerState;
    FActiveStyle = GetStyleForState();
  }
  return FActiveStyle;
}

Integer TcxContainer::GetNativeThemePart() { return cxDwmCompositionOn() ? 3 : 1; }

Integer TcxContainer::GetNativeThemeState() {
  // The first match wins, so a focused container with the read-only look gives 6, not 5.
  TcxContainerStateFlags s = FViewInfo->ContainerState;
  if (s.Contains(csfDisabled)) return 4;
  if (IsReadOnlyLook()) return 6;
  if (s.Contains(csfActive)) return 5;
  if (s.Contains(csfHotTracked)) return 2;
  return 1;
}

// Writes only the view info and leaves the window alone. MousePos is in client coordinates; (-1,
// -1) stands for a mouse that is elsewhere, since the tracking area does not reach below 0.
void TcxContainer::CalculateViewInfo(TPoint MousePos, bool AAllowHotTrack) {
  TcxContainerViewInfo* vi = FViewInfo.get();
  vi->NativeStyle = IsNativeStyle();
  vi->Painter = nullptr;
  vi->Bounds = TRect(0, 0, Width(), Height());
  // Read before calcState replaces the border style, to be compared with the new width below.
  const Integer oldWidth = cxContainerBorderWidth(vi->BorderStyle);
  auto calcState = [&] {
    TcxContainerStateFlags flags;
    if (!Enabled()) {
      flags = {csfDisabled};
    } else if (GetIsDesigning()) {
      flags = {csfNormal};
    } else {
      // Hot tracking is added to the active or normal flag instead of replacing it, so a container
      // can be active and hot at once.
      flags = Focused() ? TcxContainerStateFlags{csfActive} : TcxContainerStateFlags{csfNormal};
      if (AAllowHotTrack) {
        TRect track;
        GetTrackingBounds(track);
        if (track.Contains(MousePos)) flags.Include(csfHotTracked);
      }
    }
    // The state must be stored before GetActiveStyle is called, because that is what it chooses
    // the style by.
    vi->ContainerState = flags;
    TcxContainerStyle* style = GetActiveStyle();
    if (!style->HotTrack())
      vi->HotState = chsNone;
    else if (flags.Contains(csfActive) || flags.Contains(csfHotTracked))
      vi->HotState = chsSelected;
    else
      vi->HotState = chsNormal;
    // With themes the normal style's border is used in every state. Without them the ultra flat
    // and Office 11 borders are drawn as a single line, and their own character survives in the
    // border colour chosen further down.
    TcxContainerBorderStyle b = vi->NativeStyle ? Style()->BorderStyle() : style->BorderStyle();
    if (!vi->NativeStyle && (b == cbsUltraFlat || b == cbsOffice11)) b = cbsSingle;
    vi->BorderStyle = b;
  };
  // The first pass tests the mouse against the area of the previous border. With a transparent
  // border and all edges, going from width 2 to width 1 raises the inset from 0 to 1, so a mouse
  // at x = 0 was inside and no longer is.
  calcState();
  // The tracking area depends on the border: a narrower one needs a second look.
  if (!vi->NativeStyle && cxContainerBorderWidth(vi->BorderStyle) < oldWidth) calcState();
  TcxContainerStyle* style = GetActiveStyle();
  if (vi->NativeStyle) {
    vi->ThemedObjectType = GetNativeThemeType();
    vi->NativePart = GetNativeThemePart();
    vi->NativeState = GetNativeThemeState();
  }
  TRect extent;
  // The extent depends on the native flag and border style stored above. For a 100 by 20 control
  // with a 2-pixel border on all edges and a shadow it is (2, 2, 5, 5), which gives a BorderRect
  // of (2, 2, 95, 15).
  GetBorderExtent(extent);
  vi->BorderRect = TRect(extent.Left, extent.Top, Width() - extent.Right, Height() - extent.Bottom);
  vi->ClientRect = vi->BorderRect;
  vi->BorderWidth = vi->Painter ? 1 : cxContainerBorderWidth(vi->BorderStyle);
  vi->Edges = style->Edges();
  vi->Shadow = HasShadow();
  const TcxContainerStateFlags flags = vi->ContainerState;
  // An enabled container in the designer is shown highlighted although its state there is normal.
  bool highlighted = flags.Contains(csfActive) || (flags.Contains(csfHotTracked) && style->HotTrack()) ||
                     (GetIsDesigning() && Enabled());
  TcxContainerBorderStyle styleBorder = style->BorderStyle();
  if (styleBorder == cbsUltraFlat || styleBorder == cbsOffice11)
    vi->BorderColor = !highlighted ? clBtnShadow : styleBorder == cbsOffice11 ? cxEditHotBorderColor(true) : clHighlight;
  else
    vi->BorderColor = style->BorderColor();
  TColor background = style->Color();
  // A disabled themed container takes the theme's fill colour, unless its style names a colour.
  // The button face colour remains if the theme gives none.
  if (vi->NativeStyle && !Enabled() && !style->IsValueAssigned(csvColor)) {
    COLORREF fill = ColorToRGB(clBtnFace);
    if (HTHEME theme = ThemeServices()->Theme(vi->ThemedObjectType))
      GetThemeColor(theme, vi->NativePart, vi->NativeState, TMT_FILLCOLOR, &fill);
    background = TColor(fill);
  }
  vi->ChangeBackgroundColor(background);
}

void TcxContainer::GetBorderExtent(TRect& AExtent) {
  TcxContainerStyle* style = GetActiveStyle();
  const TcxContainerViewInfo* vi = FViewInfo.get();
  // A transparent border reserves 2 pixels on each side whether or not a frame is drawn, so the
  // content keeps its place when the border style changes. The cases are tried in order, so this
  // one comes before those without a border.
  if (style->TransparentBorder() && !vi->Painter) {
    AExtent = TRect(2, 2, 2, 2);
  } else if (!style->DrawsBorder() || (vi->NativeStyle && Style()->BorderStyle() == cbsNone)) {
    AExtent = TRect();
  } else if (vi->NativeStyle) {
    AExtent = TRect(2, 2, 2, 2);
  } else {
    Integer w = cxContainerBorderWidth(vi->BorderStyle);
    TcxBorders edges = style->Edges();
    AExtent = TRect(edges.Contains(bLeft) ? w : 0, edges.Contains(bTop) ? w : 0, edges.Contains(bRight) ? w : 0,
                    edges.Contains(bBottom) ? w : 0);
  }
  if (HasShadow()) {
    // The shadow takes 3 pixels from the right and bottom, on top of any border there.
    AExtent.Right += 3;
    AExtent.Bottom += 3;
  }
}

bool TcxContainer::HasShadow() { return GetActiveStyle()->Shadow() && !FViewInfo->NativeStyle; }

// Gives the rectangle up to the outer side of the drawn frame, without shadow. The inner rectangle
// grows by the border width all round, then loses it again where there is no edge. A 100 by 20
// control with a transparent border and a 1-pixel frame on all edges has extent 2 and gives (1, 1,
// 99, 19).
void TcxContainer::GetVisibleBounds(TRect& R) {
  TRect extent;
  GetBorderExtent(extent);
  R = TRect(extent.Left, extent.Top, Width() - extent.Right, Height() - extent.Bottom);
  Integer w = cxContainerBorderWidth(FViewInfo->GetBorderStyleKind());
  R = cxInflatedRect(R, w, w);
  cxDeflateRectOffEdges(R, w, FViewInfo->Edges);
}

// A themed frame fills the whole window, so it needs no shape; all other containers are cut to
// their visible bounds.
bool TcxContainer::UsesWindowRegion() { return !(FViewInfo->NativeStyle && Style()->BorderStyle() != cbsNone); }

void TcxContainer::UpdateWindowRegion() {
  if (!HandleAllocated()) return;
  TRect R;
  GetVisibleBounds(R);
  cxSetContainerRegion(Handle(), R, !UsesWindowRegion(), FViewInfo->Shadow, TRect());
}

void TcxContainer::ClipToWindowShape(TcxCanvas* ACanvas) {
  if (!UsesWindowRegion()) return;
  TRect R;
  GetVisibleBounds(R);
  // The same shape that UpdateWindowRegion gives the window, so drawing on this canvas ends where
  // the window does.
  HRGN rgn = cxMakeContainerRegion(R, false, FViewInfo->Shadow, TRect());
  ACanvas->ApplyClipRegion(new TcxRegion(rgn), rcmIntersect);
}

// The area in which the mouse makes the container hot. It starts as the whole control, which is
// also the answer for an in-place container, and is then reduced by the shadow and by transparent
// margins.
void TcxContainer::GetTrackingBounds(TRect& R) {
  R = TRect(0, 0, Width(), Height());
  if (IsInplace()) return;
  if (FViewInfo->Shadow) {
    R.Right -= 3;
    R.Bottom -= 3;
  }
  TcxContainerStyle* s = Style();
  if (s->DrawsBorder()) {
    if (FViewInfo->NativeStyle) {
      if (s->TransparentBorder() && s->BorderStyle() == cbsNone) R = cxInflatedRect(R, -2, -2);
    } else if (s->TransparentBorder()) {
      // Of the 2 reserved pixels, w belong to the frame and still count as hot; the remaining 2 -
      // w are taken off. For w = 1 that is one pixel on each side, and sides without an edge lose
      // w more.
      Integer w = cxContainerBorderWidth(FViewInfo->BorderStyle);
      R = cxInflatedRect(R, -(2 - w), -(2 - w));
      cxDeflateRectOffEdges(R, w, s->Edges());
    }
  } else if (s->TransparentBorder()) {
    R = cxInflatedRect(R, -2, -2);
  }
  // The reductions can exceed the height of a very low control: height 2 with a shadow gives a
  // bottom of -1, which is raised to the top, 0.
  if (R.Bottom < R.Top) R.Bottom = R.Top;
}

bool TcxContainer::UpdateState(TPoint MousePos, Integer AButton, TShiftState Shift, bool AIsMouseEvent) {
  // A locked refresh also reports true. AdjustInnerControlBounds relies on this lock while it
  // moves the inner control.
  if (FRefreshLocked || IsDestroying()) return true;
  FViewInfoCalculated = true;
  // Any held key or mouse button in Shift switches hot tracking off for this pass.
  CalculateViewInfo(MousePos, Shift.Empty() && GetActiveStyle()->HotTrack());
  AdjustInnerControlBounds();
  SyncInnerControlLook();
  UpdateWindowRegion();
  if (HandleAllocated()) {
    // The inner control covers the area inside BorderRect, so only the ring around it needs
    // repainting. Without an inner control the container paints everything itself.
    if (FInnerControl)
      cxInvalidateFrameRing(Handle(), TRect(0, 0, Width(), Height()), FViewInfo->BorderRect, false);
    else
      TcxControl::InvalidateRect(TRect(0, 0, Width(), Height()), false);
  }
  // A hot container has to learn when the mouse leaves, or it would stay hot; the tracker then
  // calls MouseTrackingLeave.
  if (FViewInfo->ContainerState.Contains(csfHotTracked)) {
    TRect track;
    GetTrackingBounds(track);
    cxBeginMouseLeaveTracking(this, track, this);
  }
  return true;
}

bool TcxContainer::UpdateStateFromCursor(bool AIsMouseEvent) {
  // A call made while another is running returns false and does nothing, so changes caused by an
  // update do not start a second one.
  if (!HandleAllocated() || IsDestroying() || FUpdatingStateFromCursor) return false;
  FUpdatingStateFromCursor = true;
  TPoint p = CursorPosInMessage();
  // (A point outside the window's rectangle is over none of its windows:
  // the window under it is not asked of the Wine server then.)
  RECT r;
  HWND under = nullptr;
  // Lying within the rectangle is not enough, as another window may cover the container. Only when
  // the container or one of its children is on top does the position count.
  if (GetWindowRect(Handle(), &r) && PtInRect(&r, POINT{p.X, p.Y})) under = WindowFromPoint(POINT{p.X, p.Y});
  if (under && (under == Handle() || IsChild(Handle(), under)))
    p = ScreenToClient(p);
  else
    p = TPoint(-1, -1);
  bool result = UpdateState(p, 0, cxGetShiftStateFromKeyboard(), AIsMouseEvent);
  FUpdatingStateFromCursor = false;
  return result;
}

void TcxContainer::MouseTrackingLeave() {
  if (!IsDestroying()) UpdateStateFromCursor(true);
}

void TcxContainer::RefreshContainer() { UpdateStateFromCursor(); }

// Copies the normal style's colour and font to the control, with an update before and after.
// Nothing is done while the form is loading; Loaded makes the call once the values are in.
void TcxContainer::ContainerStyleChanged(TObject*) {
  if (FCreating || IsDestroying() || ComponentState().Contains(csLoading)) return;
  FActiveStyle = nullptr;
  UpdateStateFromCursor();
  // Colour and font changes made from here on come from the style, so the message handlers must
  // not write them back into it.
  FInternalSetting = true;
  // A container that follows its parent's colour is left alone unless the style has a colour of
  // its own.
  if (!ParentColor() || Style()->IsValueAssigned(csvColor)) SetColor(Style()->GetPaintColor());
  // Copying the style's font must not take the control off its parent's font
  // unless the font is the style's own.
  bool parentFont = ParentFont();
  SetFont(Style()->Font());
  if (Style()->AssignedValues().Contains(csvFont))
    SetParentFont(false);
  else if (parentFont && !ParentFont())
    FParentFont = true;
  FInternalSetting = false;
  UpdateStateFromCursor();
}

void TcxContainer::Loaded() {
  TcxControl::Loaded();
  ContainerStyleChanged(Style());
}

bool TcxContainer::IsStylePropertyVisible(const String& AName, bool AIsStateStyle) {
  // Two filters apply: a state style first has to offer the property at all, then style values
  // this container does not use are hidden. A name that is no style value stays visible.
  if (AIsStateStyle && !Style()->IsSlotPropertyVisible(AName)) return false;
  TcxContainerStyleValue v;
  if (!Style()->FindStyleValue(AName, v)) return true;
  return !GetUnusedStyleValues().Contains(v);
}

// ---------------------------------------------------------------------------
// Inner control

void TcxContainer::SetInnerControl(TWinControl* Value) {
  // The reference is cleared through Notification if the inner control is freed first, so the old
  // control must be unregistered before the pointer is replaced.
  if (FInnerControl == Value) return;
  if (FInnerControl) FInnerControl->RemoveFreeNotification(this);
  FInnerControl = Value;
  if (FInnerControl) FInnerControl->FreeNotification(this);
}

void TcxContainer::Notification(TComponent* AComponent, TOperation Operation) {
  TcxControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FInnerControl) FInnerControl = nullptr;
}

void TcxContainer::ResetInnerControlBounds() { FInnerControlClip = TcxContainerInnerControlClip(); }

void TcxContainer::AdjustInnerControlBounds() {
  if (!FInnerControl || IsDestroying()) return;
  const TRect& R = FViewInfo->ClientRect;
  if (FInnerControl->BoundsRect() == R) return;
  // Moving the inner control can bring messages back to the container; the lock keeps them from
  // starting an update in the middle of this one. The earlier value is restored, so an outer lock
  // survives.
  bool locked = FRefreshLocked;
  FRefreshLocked = true;
  FInnerControl->SetBoundsRect(R);
  FRefreshLocked = locked;
}

void TcxContainer::SyncInnerControlLook() {
  if (!FInnerControl) return;
  // Colour and font come from the style of the current state, so the inner control changes its
  // look together with the frame.
  FInnerControl->SetColor(FViewInfo->BackgroundColor);
  FInnerControl->SetFont(GetActiveStyle()->GetVisibleTextFont());
}

void TcxContainer::AdjustClientRect(TRect& Rect) { Rect = FViewInfo->ClientRect; }

// Works out which part of the child lies within ABounds. A child at (2, 2, 98, 30) in bounds (2,
// 2, 98, 18) shows (2, 2, 98, 18), which is (0, 0, 96, 16) in its own coordinates, and IsInside is
// false.
void TcxContainer::GetInnerControlClip(const TRect& ABounds, TWinControl* AControl, TcxContainerInnerControlClip& AClip) {
  TRect child = AControl->BoundsRect();
  TRect visible(std::max(child.Left, ABounds.Left), std::max(child.Top, ABounds.Top),
                std::min(child.Right, ABounds.Right), std::min(child.Bottom, ABounds.Bottom));
  if (visible.IsEmpty()) visible = TRect();
  AClip.IsInside = visible == child;
  // In the child's own coordinates.
  AClip.Rect = visible.IsEmpty() ? TRect() : TRect(visible.Left - child.Left, visible.Top - child.Top,
                                                   visible.Right - child.Left, visible.Bottom - child.Top);
}

void TcxContainer::AlignControls(TControl* AControl, TRect& Rect) {
  if (HostsChildControls()) {
    TcxControl::AlignControls(AControl, Rect);
    return;
  }
  // Internal controls are placed by the container itself, so their changes ask for no alignment.
  if (FAlignLockCount > 0 || (AControl && IsInternalControl(AControl))) return;
  if (!AControl) {
    TcxControl::AlignControls(AControl, Rect);
    return;
  }
  // A single changed child is not moved here, only clipped to the area it may occupy; this needs a
  // window handle.
  auto* child = dynamic_cast<TWinControl*>(AControl);
  if (!child || !child->HandleAllocated() || FCreating) return;
  TcxContainerInnerControlClip clip;
  GetInnerControlClip(Rect, child, clip);
  // For the inner control the last clip is kept, and nothing is set when it was and is fully
  // inside, or is cut to the same rectangle. Other children are given their shape each time.
  bool changed = true;
  if (child == FInnerControl)
    changed = !((clip.IsInside && FInnerControlClip.IsInside) ||
                (!clip.IsInside && !FInnerControlClip.IsInside && clip.Rect == FInnerControlClip.Rect));
  if (!changed) return;
  if (clip.IsInside) {
    // A child that fits completely needs no shape, so an earlier one is removed.
    cxSetWindowShape(child->Handle(), nullptr);
  } else {
    cxSetWindowShape(child->Handle(), CreateRectRgn(clip.Rect.Left, clip.Rect.Top, clip.Rect.Right, clip.Rect.Bottom));
  }
  if (child == FInnerControl) FInnerControlClip = clip;
}

void TcxContainer::FocusInnerControl() {
  if (FInnerControl && FInnerControl->CanFocus() && !FInnerControl->Focused()) FInnerControl->SetFocus();
}

void TcxContainer::SetFocus() {
  if (GetIsDesigning() || SetFocusNeedless()) return;
  TcxControl::SetFocus();
  // The focus is handed on only if it really arrived at the container's window.
  if (HandleAllocated() && FocusedWindow() == Handle()) FocusInnerControl();
}

void TcxContainer::Invalidate() {
  TcxControl::Invalidate();
  if (FInnerControl) FInnerControl->Invalidate();
}

void TcxContainer::Update() {
  TcxControl::Update();
  if (FInnerControl) FInnerControl->Update();
}

void TcxContainer::SetDragKind(TDragKind Value) {
  TcxControl::SetDragKind(Value);
  if (FInnerControl) FInnerControl->SetDragKind(Value);
}

bool TcxContainer::CallInnerControlWndProc(TMessage& Message) {
  if (!FInnerControl) return false;
  Message.Result = FInnerControl->Perform(Message.Msg, Message.WParam, Message.LParam);
  return true;
}

bool TcxContainer::InnerControlDefaultHandler(TMessage& Message) {
  // The request goes to the container's window, so its context menu serves the inner control too.
  // A nonzero result means it was handled.
  if (Message.Msg == WM_CONTEXTMENU && HandleAllocated()) {
    Message.Result = SendMessageW(Handle(), Message.Msg, Message.WParam, Message.LParam);
    return Message.Result != 0;
  }
  return false;
}

bool TcxContainer::HandleInnerControlKey(TMessage& Message) {
  if ((Message.Msg == CN_KEYDOWN || Message.Msg == CN_SYSKEYDOWN) && IsPopupMenuShortCutKey(Message)) {
    // The result 1 marks the shortcut key as used, so the inner control does not act on it as
    // well.
    Message.Result = 1;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Input, painting and messages

bool TcxContainer::CanFocusOnClick() {
  // A click that is already meant for the inner control, or comes while it has the focus, must not
  // pull the focus back to the container.
  return TcxControl::CanFocusOnClick() && !FInnerControlMouseDown &&
         !(FInnerControl && FInnerControl->HandleAllocated() && FocusedWindow() == FInnerControl->Handle());
}

bool TcxContainer::MayFocus() {
  return !(FInnerControl && FInnerControl->HandleAllocated() && FocusedWindow() == FInnerControl->Handle());
}

void TcxContainer::DoContextPopup(TPoint MousePos, bool& Handled) {
  // The position (-1, -1) means the menu was requested by keyboard, so the position test is
  // skipped for it. Setting Handled without showing anything suppresses the menu.
  if (FPopupMenuLockCount > 0 || (!(MousePos.X == -1 && MousePos.Y == -1) && !AllowContextPopupAt(MousePos))) {
    Handled = true;
    return;
  }
  TcxControl::DoContextPopup(MousePos, Handled);
}

void TcxContainer::DoFocusChanged() {
  TcxControl::DoFocusChanged();
  UpdateStateFromCursor();
}

void TcxContainer::DoMouseEnter(TControl* AControl) {
  TcxControl::DoMouseEnter(AControl);
  UpdateStateFromCursor(true);
  TRect track;
  GetTrackingBounds(track);
  cxBeginMouseLeaveTracking(this, track, this);
}

void TcxContainer::DoMouseLeave(TControl* AControl) {
  TcxControl::DoMouseLeave(AControl);
  UpdateStateFromCursor(true);
  // Tracking ends after the update, because UpdateState may have started it again.
  cxEndMouseLeaveTracking(this);
}

void TcxContainer::DoCursorChanged() {
  TcxControl::DoCursorChanged();
  if (FInnerControl) FInnerControl->SetCursor(Cursor());
}

void TcxContainer::KeyDown(Word& Key, TShiftState Shift) {
  TcxControl::KeyDown(Key, Shift);
  if (Key != VK_TAB || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt) || !HandlesTabKey() || !Focused()) return;
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  // The key is used up before the focus moves, so Tab is not acted on a second time.
  Key = 0;
  // Forward from the inner control (which follows the container in the tab
  // order), backward from the container itself.
  bool forward = !Shift.Contains(ssShift);
  TWinControl* from = forward && FInnerControl && FInnerControl->TabStop() ? FInnerControl : this;
  form->SelectNext(from, forward, true);
  // The selection can come back to the container's own window, for instance when no other control
  // takes the focus; then the inner control gets it.
  if (Focused() && FocusedWindow() == Handle()) FocusInnerControl();
}

void TcxContainer::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // The inherited call can run event handlers that free this container, so the guard is asked
  // before any member is touched again. MouseUp does the same.
  TcxObjectLinkGuard link(this);
  TcxControl::MouseDown(Button, Shift, X, Y);
  if (link.Alive()) UpdateState(TPoint(X, Y), cxTranslateMouseButton(Button), Shift, true);
}

void TcxContainer::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TcxControl::MouseMove(Shift, X, Y);
  UpdateState(TPoint(X, Y), 0, Shift, true);
  TRect track;
  GetTrackingBounds(track);
  cxBeginMouseLeaveTracking(this, track, this);
}

void TcxContainer::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TcxObjectLinkGuard link(this);
  TcxControl::MouseUp(Button, Shift, X, Y);
  if (link.Alive()) UpdateState(TPoint(X, Y), cxTranslateMouseButton(Button), Shift, true);
}

void TcxContainer::Paint() {
  HDC dc = cxCanvas()->Handle();
  RECT b{0, 0, Width(), Height()};
  // Nothing is calculated or drawn when the clip leaves no part of the control visible.
  if (!RectVisible(dc, &b)) return;
  // Covers a paint that arrives before the first update has filled the view info.
  if (!FViewInfoCalculated) UpdateStateFromCursor();
  FViewInfo->PaintOn(cxCanvas());
}

void TcxContainer::Resize() {
  TcxControl::Resize();
  if (FCreating) return;
  // A resize during an update must be evaluated.
  FUpdatingStateFromCursor = false;
  UpdateStateFromCursor();
}

void TcxContainer::ChangeScale(Integer M, Integer D) {
  bool internal = FInternalSetting;
  // When the font is the control's own, the change made by scaling counts as internal and is not
  // copied to the style. The style's font is scaled separately below and would otherwise be scaled
  // twice.
  FInternalSetting = !ParentFont();
  TcxControl::ChangeScale(M, D);
  FInternalSetting = internal;
  if (M == D || !Style()->IsValueAssigned(csvFont)) return;
  if (Style()->AssignedValues().Contains(csvFont)) {
    // From 96 to 120 dots per inch a size of 8 becomes 8 * 120 / 96 = 10.
    Style()->Font()->SetSize(MulDiv(Style()->Font()->Size(), M, D));
  } else if (ComponentState().Contains(csLoading)) {
    if (TcxStyleController* c = Style()->GetActiveController()) c->ScaleFont(M, D);
  }
}

void TcxContainer::CreateHandle() {
  TcxControl::CreateHandle();
  // Posted instead of called, so the first update runs after the window's creation has finished.
  if (HandleAllocated()) PostMessageW(Handle(), DXM_UPDATESTATEFROMCURSOR, 0, 0);
}

void TcxContainer::CreateParams(TCreateParams& Params) {
  TcxControl::CreateParams(Params);
  // Without these styles a size change does not repaint the whole window; UpdateState invalidates
  // the parts that need it.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TcxContainer::PostScrollBarsUpdate() {
  if (HandleAllocated() && FInnerControl && !IsDestroying()) PostMessageW(Handle(), DXM_UPDATESCROLLBARS, 0, 0);
}

void TcxContainer::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETFOCUS:
      // A hidden container ignores the focus message, so it does not pass the focus on either.
      if (!Visible()) return;
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case CN_KEYDOWN:
    case CN_KEYUP:
    case CN_CHAR:
      // The inner control gets the keys in place of the container; its result is returned and the
      // container's own handling is skipped.
      if (FInnerControl && FInnerControl->HandleAllocated()) {
        Message.Result = FInnerControl->Perform(Message.Msg, Message.WParam, Message.LParam);
        return;
      }
      break;
    case DXM_BUFFEREDPAINTONGLASS:
      // Nothing is drawn on glass here: the program paints no glass areas.
      return;
  }
  TcxControl::WndProc(Message);
}

void TcxContainer::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SETFOCUS:
      // WParam names the window losing the focus here, and the one gaining it in WM_KILLFOCUS.
      // When that is the inner control, the focus stays within the container and is not treated as
      // entering or leaving.
      if (FInnerControl && FInnerControl->HandleAllocated() && HWND(Message.WParam) == FInnerControl->Handle()) return;
      TcxControl::Dispatch(Message);
      if (FInnerControl && FInnerControl->CanFocus()) FocusInnerControl();
      return;
    case WM_KILLFOCUS:
      if (FInnerControl && FInnerControl->HandleAllocated() && HWND(Message.WParam) == FInnerControl->Handle()) return;
      break;
    case WM_NCPAINT:
      // The frame is drawn in the client area by Paint, so there is no non-client part to draw.
      Message.Result = 0;
      return;
    case WM_SETCURSOR:
      if (FInnerControl && LOWORD(Message.LParam) == HTCLIENT) {
        TPoint p = ScreenToClient(cxGetCursorPos());
        // Over the frame the arrow is shown instead of the container's cursor; the result 1 stops
        // further cursor handling.
        if (!FViewInfo->ClientRect.Contains(p)) {
          ::SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
          Message.Result = 1;
          return;
        }
      }
      break;
    case WM_WINDOWPOSCHANGING:
      if (IsDestroying()) return;
      TcxControl::Dispatch(Message);
      // A container can hold the focus before its inner control is able to take it; a position or
      // visibility change is a chance to pass it on.
      if (HandleAllocated() && FocusedWindow() == Handle() && FInnerControl && FInnerControl->CanFocus()) FocusInnerControl();
      return;
    case WM_WINDOWPOSCHANGED:
      TcxControl::Dispatch(Message);
      if (ShowsParentBackground()) UpdateStateFromCursor();
      return;
    case CM_CTL3DCHANGED:
    case CM_SYSCOLORCHANGE:
      TcxControl::Dispatch(Message);
      UpdateStateFromCursor();
      return;
    case DXM_UPDATESTATEFROMCURSOR:
      UpdateStateFromCursor();
      return;
    case DXM_UPDATESCROLLBARS:
      UpdateScrollBars(false);
      return;
    case CM_ENABLEDCHANGED:
      TcxControl::Dispatch(Message);
      for (Integer i = 0; i < ControlCount(); ++i)
        if (auto* bar = dynamic_cast<TcxScrollBar*>(Controls(i))) bar->SetEnabled(Enabled());
      UpdateStateFromCursor();
      return;
    case CM_COLORCHANGED:
      // An internal change came from the style and only needs showing. Any other goes into the
      // style, whose change handler brings it back to the control as an internal one.
      if (FInternalSetting) {
        TcxControl::Dispatch(Message);
        UpdateStateFromCursor();
      } else {
        // A colour set on the control is the normal style's own colour.
        Style()->SetColor(Color());
      }
      return;
    case CM_FONTCHANGED:
      if (FInternalSetting) {
        TcxControl::Dispatch(Message);
        AdjustInnerControlBounds();
        UpdateScrollBars(false);
        UpdateStateFromCursor();
      } else {
        // A font set on the control goes to the normal style; one that came
        // from elsewhere does not become the style's own.
        bool had = Style()->AssignedValues().Contains(csvFont);
        Style()->BeginUpdate();
        Style()->SetFont(Font());
        if (!had) Style()->RemoveAssignedValue(csvFont);
        Style()->EndUpdate();
        TcxControl::Dispatch(Message);
      }
      return;
    case CM_PARENTCOLORCHANGED: {
      // Noted before the inherited call, because taking over the parent's colour can itself store
      // a colour in the style. If there was none before, or the control follows its parent, that
      // value is removed again.
      bool had = Style()->AssignedValues().Contains(csvColor);
      TcxControl::Dispatch(Message);
      if (!had || ParentColor()) Style()->RemoveAssignedValue(csvColor);
      if (Style()->Color() != Color()) ContainerStyleChanged(Style());
      if (ShowsParentBackground() && !ParentColor()) Invalidate();
      return;
    }
    case CM_PARENTFONTCHANGED: {
      bool had = Style()->AssignedValues().Contains(csvFont);
      TcxControl::Dispatch(Message);
      // A control that keeps its own font gets it back from the style. A font value that arrived
      // only through the parent is then dropped, as with the colour above.
      if (!ParentFont()) Style()->ReloadFont();
      if (!had || ParentFont()) Style()->RemoveAssignedValue(csvFont);
      return;
    }
  }
  TcxControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// Own scroll bars over the inner control's

bool TcxContainer::GetInnerScrollBarInfo(SCROLLBARINFO& AInfo, TScrollBarKind AKind) {
  if (!FInnerControl || !FInnerControl->HandleAllocated()) return false;
  return cxGetScrollBarInfo(FInnerControl->Handle(), AKind == sbHorizontal ? LONG(OBJID_HSCROLL) : LONG(OBJID_VSCROLL),
                            AInfo);
}

bool TcxContainer::IsScrollBarVisible(const SCROLLBARINFO& AInfo) {
  return (AInfo.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) == 0;
}

bool TcxContainer::IsScrollBarEnabled(TcxControlScrollBar*, const SCROLLBARINFO& AInfo) {
  // The bar is also disabled with the container's parent, even if the inner control's bar could be
  // used.
  return (AInfo.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) == 0 && (!Parent() || Parent()->Enabled());
}

void TcxContainer::GetScrollBarBoundsInClient(const SCROLLBARINFO& AInfo, TRect& R) {
  TRect screen(AInfo.rcScrollBar.left, AInfo.rcScrollBar.top, AInfo.rcScrollBar.right, AInfo.rcScrollBar.bottom);
  TPoint tl = ScreenToClient(screen.TopLeft()), br = ScreenToClient(screen.BottomRight());
  R = TRect(tl, br);
}

void TcxContainer::SetScrollBarVisible(TcxControlScrollBar* AScrollBar, bool AVisible) {
  if (AVisible) {
    AScrollBar->SetVisible(true);
    // The bar lies over the inner control, a sibling window, and has to be above it to be seen.
    AScrollBar->BringToFront();
  } else {
    AScrollBar->SetVisible(false);
  }
}

void TcxContainer::UpdateScrollBar(TcxControlScrollBar* AScrollBar) {
  SCROLLBARINFO info;
  TScrollBarKind kind = AScrollBar->Kind();
  // The query comes first in this test, since the state bits mean nothing after a failure. In both
  // cases the container's bar is hidden.
  if (!GetInnerScrollBarInfo(info, kind) || !IsScrollBarVisible(info)) {
    SetScrollBarVisible(AScrollBar, false);
    return;
  }
  AScrollBar->SetEnabled(IsScrollBarEnabled(AScrollBar, info));
  TRect R;
  GetScrollBarBoundsInClient(info, R);
  // The bar is placed before it is shown, so it does not appear at its old position. One without
  // width or height stays hidden.
  AScrollBar->SetBoundsRect(R);
  SetScrollBarVisible(AScrollBar, R.Width() > 0 && R.Height() > 0);
}

void TcxContainer::UpdateScrollBars(bool AIsScrolling) {
  if (!FInnerControl || !HasScrollBars() || IsDestroying() || !cxScrollBarInfoAvailable()) return;
  // Setting a bar's bounds or values can lead back here; the flag keeps such a nested call out.
  if (!HScrollBar() || !FInnerControl->HandleAllocated() || FScrollBarsCalculating) return;
  FScrollBarsCalculating = true;
  for (TcxControlScrollBar* bar : {static_cast<TcxControlScrollBar*>(HScrollBar()), VScrollBar()}) {
    // While scrolling, the place and visibility of the bars stay as they are and only range, page
    // and position are copied.
    if (!AIsScrolling) UpdateScrollBar(bar);
    if (!bar->Visible()) continue;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(FInnerControl->Handle(), bar->Kind() == sbHorizontal ? SB_HORZ : SB_VERT, &si);
    // The page is held between 0 and nMax: a range of 0 to 99 with a page of 150 gives 99. If the
    // query fails, the cleared structure gives an empty range.
    Integer page = std::min<Integer>(Integer(si.nPage), si.nMax);
    bar->SetScrollParams(si.nMin, std::max<Integer>(si.nMax, si.nMin), true, std::max(page, 0), si.nPos);
    bar->SetSmallChange(1);
  }
  // The corner between the two bars, in the inner control's window.
  bool gridVisible = HScrollBar()->Visible() && VScrollBar()->Visible() &&
                     dynamic_cast<IcxContainerInnerControl*>(FInnerControl) != nullptr;
  TRect grip;
  if (gridVisible) {
    // The corner has the columns of the vertical bar and the rows of the horizontal one, measured
    // from the inner control. With the control at (2, 2), the vertical bar at (83, 2, 98, 83) and
    // the horizontal one at (2, 83, 83, 98), it is (81, 81, 96, 96).
    TRect h = HScrollBar()->BoundsRect(), v = VScrollBar()->BoundsRect();
    TPoint origin = FInnerControl->BoundsRect().TopLeft();
    grip = TRect(v.Left - origin.X, h.Top - origin.Y, v.Right - origin.X, h.Bottom - origin.Y);
  }
  if (gridVisible != FSizeGripVisible || grip != FSizeGripRect) {
    FSizeGripVisible = gridVisible;
    FSizeGripRect = grip;
    if (gridVisible) {
      HRGN rgn = CreateRectRgn(grip.Left, grip.Top, grip.Right, grip.Bottom);
      // Sent only when the corner appeared or moved. SendMessageW returns after the message is
      // handled, so the region can be deleted right away.
      SendMessageW(FInnerControl->Handle(), WM_NCPAINT, WPARAM(rgn), 0);
      DeleteObject(rgn);
    }
  }
  FScrollBarsCalculating = false;
}

void TcxContainer::GetTabOrderList(std::vector<TWinControl*>& List) {
  TcxControl::GetTabOrderList(List);
  // A container hosting ordinary children lists them all; the special treatment is for the single
  // inner control.
  if (HostsChildControls() || !FInnerControl) return;
  TCustomForm* form = GetParentForm(this);
  if (!form || form->ActiveControl() != FInnerControl) {
    // Tab reaches the inner control only through the container: a container
    // that is no tab stop keeps its inner control out of the Tab order too.
    if (!TabStop()) List.erase(std::remove(List.begin(), List.end(), FInnerControl), List.end());
    return;
  }
  auto self = std::find(List.begin(), List.end(), static_cast<TWinControl*>(this));
  if (self == List.end()) return;
  // The inner control takes the container's place and is listed only there.
  size_t at = size_t(self - List.begin());
  // Erasing begins behind the container's entry, so its index stays valid for the replacement.
  // With the inner control active, the list A, container, inner, B becomes A, inner, B.
  List.erase(std::remove(List.begin() + at + 1, List.end(), FInnerControl), List.end());
  List[at] = FInnerControl;
}
