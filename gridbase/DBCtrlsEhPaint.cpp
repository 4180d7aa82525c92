// The visible side of the library's edit base: the row of edit buttons and
// the routing of their presses, the image at the left, the text rectangle,
// the text painted while the edit is not focused, the flat border, the
// required-field highlight, the height rule, the tool tip of a clipped text
// and the list of recent texts that drops down while the user types.
#include <algorithm>
#include "DBCtrlsEh.h"
#include "ExtCtrls.h"
#include "ImgList.h"
#include "Menus.h"
#include "PlatformEh.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "VclWindows.h"

// Geometry flows in one direction through this code. UpdateButtonsLayout places the buttons and
// derives FButtonsWidth, CreateWnd derives FImageWidth, and the rectangle methods and
// ApplyTextAreaRect read both, so the widths must be current before the text rectangle is applied.
// DispatchVisual ties this to the window messages and also feeds focus and mouse changes into
// FActive, which selects the look of the border and the buttons. Painting is shared with the
// native edit: PaintWindow draws the text itself just where the native edit would show the wrong
// alignment or the wrong text. The recent-text list is filtered and shown by MRUListDropDown and
// hidden by MRUListCloseUp, which can also copy the chosen item into the edit.
TOVANI_IMPLEMENT_CLASS_FACTORY(TEditImageEh, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TToolTipsWindow, THintWindow)

TOVANI_PUBLISHED(TEditImageEh) {
  Property("ImageIndex", &TEditImageEh::ImageIndex, &TEditImageEh::SetImageIndex).Default(-1);
  Property("Images", &TEditImageEh::Images, &TEditImageEh::SetImages);
  Property("UseImageHeight", &TEditImageEh::UseImageHeight, &TEditImageEh::SetUseImageHeight).Default(true);
  Property("Visible", &TEditImageEh::Visible, &TEditImageEh::SetVisible).Default(false);
  Property("Width", &TEditImageEh::Width, &TEditImageEh::SetWidth).Default(0);
}

// ---------------------------------------------------------------------------
// TEditImageEh

TEditImageEh::TEditImageEh(TWinControl* AEditControl) : FEditControl(AEditControl) {}

// A source of another class, or a null one, fails the cast and is left to the base class. The
// values go through the setters, so the edit is told just about those that differ.
void TEditImageEh::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TEditImageEh*>(Source);
  if (!s) {
    TPersistent::Assign(Source);
    return;
  }
  SetImages(s->Images());
  SetImageIndex(s->ImageIndex());
  SetVisible(s->Visible());
  SetWidth(s->Width());
}

// For changes that can alter the geometry. The edit is reached by message, and without an edit the
// new value is simply stored.
void TEditImageEh::RecreateEdit() {
  if (FEditControl) FEditControl->Perform(CM_EDITIMAGECHANGED_EH);
}

// Another index needs no new layout, because the room for the image depends on the list and the
// width; a repaint is enough.
void TEditImageEh::SetImageIndex(Integer v) {
  if (v == FImageIndex) return;
  FImageIndex = v;
  if (FEditControl) FEditControl->Invalidate();
}

void TEditImageEh::SetImages(TCustomImageList* v) {
  if (v == FImages) return;
  FImages = v;
  RecreateEdit();
  // The edit is registered for the notice that the list is being destroyed, since this object is a
  // persistent and not a component that could receive it itself.
  if (v && FEditControl) v->FreeNotification(FEditControl);
}

void TEditImageEh::SetUseImageHeight(bool v) {
  if (v == FUseImageHeight) return;
  FUseImageHeight = v;
  RecreateEdit();
}

void TEditImageEh::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  RecreateEdit();
}

void TEditImageEh::SetWidth(Integer v) {
  if (v == FWidth) return;
  FWidth = v;
  RecreateEdit();
}

TRect TToolTipsWindow::CalcHintRect(Integer MaxWidth, const String& AHint, void* AData) {
  // AData carries the edit's font, put into HintData by CM_HINTSHOW. It has to be on the canvas
  // before the base class measures, or the window would be sized for another font.
  if (AData) Canvas()->Font()->Assign(static_cast<TFont*>(AData));
  return THintWindow::CalcHintRect(MaxWidth, AHint, AData);
}

// ---------------------------------------------------------------------------
// Properties of the visible side

TCustomImageList* TCustomDBEditEh::Images() const { return FEditImage->Images(); }

// Assigning a list also switches the image on, and assigning null switches it off, so a visibility
// set earlier is overwritten here.
void TCustomDBEditEh::SetImages(TCustomImageList* v) {
  FEditImage->SetImages(v);
  FEditImage->SetVisible(v != nullptr);
}

void TCustomDBEditEh::SetHighlightRequired(bool v) {
  if (v == FHighlightRequired) return;
  FHighlightRequired = v;
  Invalidate();
}

void TCustomDBEditEh::SetShowHint(bool v) {
  if (v == FShowHint) return;
  FShowHint = v;
  UpdateHintState();
}

void TCustomDBEditEh::SetTooltips(bool v) {
  if (v == FTooltips) return;
  FTooltips = v;
  UpdateHintState();
}

// The control's own flag is on when either kind of hint is wanted, while FShowHint keeps the plain
// setting apart so that CM_HINTSHOW can tell the two cases. The qualified base call is needed
// because this class's SetShowHint would store the combined value in FShowHint.
void TCustomDBEditEh::UpdateHintState() { TControl::SetShowHint(FTooltips || FShowHint); }

// The index is recomputed at once, so the image reflects the new handler without waiting for the
// value to change.
void TCustomDBEditEh::SetOnGetImageIndex(const TGetImageIndexEventEh& v) {
  OnGetImageIndex = v;
  UpdateImageIndex();
}

void TCustomDBEditEh::SetAutoSize(bool v) {
  TCustomMaskEdit::SetAutoSize(v);
  UpdateHeight();
}

// ---------------------------------------------------------------------------
// Window and geometry

void TCustomDBEditEh::CreateParams(TCreateParams& Params) {
  TCustomMaskEdit::CreateParams(Params);
  // A multi-line edit without horizontal auto-scroll breaks its lines at the edge of the text
  // rectangle, which gives the word wrap.
  if (FWordWrap) Params.Style &= ~ES_AUTOHSCROLL;
  // The text rectangle can only be set on a multi-line edit.
  if (!PasswordChar()) Params.Style |= ES_MULTILINE;
  // Alignment reaches the native edit only when it wraps. Otherwise it stays left-aligned for
  // editing, and PaintWindow draws right-aligned or centred text itself while the edit is not
  // focused.
  Params.Style &= ~(ES_LEFT | ES_RIGHT | ES_CENTER);
  if (FWordWrap) {
    TAlignment a = Alignment();
    Params.Style |= a == taRightJustify ? ES_RIGHT : a == taCenter ? ES_CENTER : ES_LEFT;
  }
}

// The base call comes first because the layout and the text rectangle need a window handle.
// ApplyTextAreaRect comes last because it subtracts both FButtonsWidth and FImageWidth.
void TCustomDBEditEh::CreateWnd() {
  TCustomMaskEdit::CreateWnd();
  UpdateHeight();
  UpdateActiveState();
  UpdateButtonsLayout();
  UpdateEditButtonControlsState();
  // Stays 0 when no image is shown, so the text starts at the left edge. Otherwise 4 pixels are
  // added, which PaintEditImage takes off again as 2 on each side: a 16-pixel list gives 20, with
  // the image between 2 and 18.
  FImageWidth = 0;
  if (FEditImage->Visible() && FEditImage->Images())
    FImageWidth = (FEditImage->Width() > 0 ? FEditImage->Width() : FEditImage->Images()->Width()) + 4;
  UpdateImageIndex();
  ApplyTextAreaRect();
}

// csFixedHeight records whether the height follows the font; CM_FONTCHANGED tests it before it
// calls AdjustHeight.
void TCustomDBEditEh::UpdateHeight() {
  if (AutoSize() && BorderStyle() == bsSingle) {
    SetControlStyle(ControlStyle() + csFixedHeight);
    AdjustHeight();
  } else {
    SetControlStyle(ControlStyle() - csFixedHeight);
  }
}

// The font is measured on a scratch bitmap, so no window handle is needed. With a border metric of
// 1 and a text height of 13, a Ctl3D edit that is not flat becomes 8 + 13 = 21 high, a flat one
// without Ctl3D 17, and the other two combinations 19. A 16-pixel image list with UseImageHeight
// replaces the 13, which makes the first case 24.
void TCustomDBEditEh::AdjustHeight() {
  TBitmap scratch(1, 1);
  scratch.Canvas()->Font()->Assign(Font());
  TEXTMETRICW tm{};
  GetTextMetricsW(scratch.Canvas()->Handle(), &tm);
  Integer allowance;
  if (Ctl3D() && !FFlat) allowance = GetSystemMetrics(SM_CYBORDER) * 8;
  else if (FFlat && !Ctl3D()) allowance = GetSystemMetrics(SM_CYBORDER) * 4;
  else allowance = GetSystemMetrics(SM_CYBORDER) * 6;
  Integer content = tm.tmHeight;
  if (FEditImage->Images() && FEditImage->UseImageHeight() && FEditImage->Images()->Height() > content)
    content = FEditImage->Images()->Height();
  SetHeight(allowance + content);
}

TRect TCustomDBEditEh::GetButtonsRect() {
  Integer cw = ClientWidth(), ch = ClientHeight();
  // Without Ctl3D the single border is a one-pixel frame inside the client area, so the buttons
  // keep clear of it. For a client of 100 by 20 and buttons 17 wide this gives 82, 1, 99, 19; in
  // the other case the result is 83, 0, 100, 20.
  if (!Ctl3D() && BorderStyle() == bsSingle) return {cw - FButtonsWidth - 1, 1, cw - 1, ch - 1};
  return {cw - FButtonsWidth, 0, cw, ch};
}

TRect TCustomDBEditEh::GetImageRect() { return {0, 0, FImageWidth, ClientHeight()}; }

// The area for text painted by the control itself, and the span of the highlight line. It ends one
// pixel before the buttons: with a client of 100 by 20, an image width of 20 and buttons of 17 it
// is 20, 0, 82, 20, or 21, 1, 81, 19 inside the one-pixel frame.
TRect TCustomDBEditEh::GetPaintTextRect() {
  Integer cw = ClientWidth(), ch = ClientHeight();
  if (!Ctl3D() && BorderStyle() == bsSingle) return {FImageWidth + 1, 1, cw - FButtonsWidth - 2, ch - 1};
  return {FImageWidth, 0, cw - FButtonsWidth - 1, ch};
}

// The area given to the native edit. IsTextClipped measures against the same rectangle, so the two
// must stay in step.
void TCustomDBEditEh::CalcTextAreaRect(TRect& Rect) {
  Rect = ClientRect();
  Rect.Right -= FButtonsWidth;
  if (FEditImage->Visible() && FEditImage->Images()) Rect.Left += FImageWidth;
}

void TCustomDBEditEh::ApplyTextAreaRect() {
  // A password edit is left single-line by CreateParams, and a single-line edit ignores
  // EM_SETRECTNP.
  if (!HandleAllocated() || PasswordChar()) return;
  TRect r;
  CalcTextAreaRect(r);
  RECT rc = *r.AsRECT();
  // This message sets the rectangle without redrawing, so a caller that needs a new picture has to
  // invalidate. The caret is then scrolled back into view, as the smaller rectangle may have left
  // it outside.
  SendMessageW(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rc));
  SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
}

// Gives the text painted by PaintWindow an offset that depends on the border. The low word of
// EM_GETMARGINS is the left margin: a margin of 1 on a framed edit without Ctl3D gives LeftMargin
// 3 and TopOffset 2. Without a handle the margin counts as 0.
void TCustomDBEditEh::GetTextMargins(Integer& LeftMargin, Integer& TopOffset) {
  Integer inset = BorderStyle() == bsNone ? 0 : Ctl3D() ? 1 : 2;
  DWORD margins = HandleAllocated() ? DWORD(SendMessageW(Handle(), EM_GETMARGINS, 0, 0)) : 0;
  LeftMargin = Integer(LOWORD(margins)) + inset;
  TopOffset = inset;
}

// ---------------------------------------------------------------------------
// The button row

TEditButtonControlEh* TCustomDBEditEh::CreateEditButtonControl() {
  auto* c = new TEditButtonControlEh(this);
  c->SetControlStyle(c->ControlStyle() + csReplicatable);
  // Provisional size; LayoutButtonControl replaces it during the same layout pass.
  c->SetWidth(10);
  c->SetHeight(17);
  c->SetVisible(true);
  c->SetTransparent(false);
  c->SetParent(this);
  return c;
}

// Copies one button's settings to its control and works out its size; the position follows in
// UpdateButtonsLayout. Index 0 is the main button, and index n stands for item n - 1 of
// FEditButtons. CommonHeight is lowered to the smallest height a visible button needs, so the
// whole row ends up equally high.
void TCustomDBEditEh::LayoutButtonControl(size_t Index, TEditButtonEh* Button, Integer Height, Integer& CommonHeight) {
  TEditButtonControlLineRecEh& line = FButtonControlList[Index];
  TEditButtonControlEh* c = line.EditButtonControl;
  c->SetVisible(Button->Visible());
  c->SetEnabled(Button->Enabled());
  c->SetStyle(Button->Style());
  c->SetGlyph(Button->Glyph());
  c->SetNumGlyphs(TNumGlyphs(Button->NumGlyphs()));
  c->SetHint(Button->Hint());
  c->SetFlat(FFlat);
  Integer w = Button->Width();
  // A width of 0 or less means automatic: the flat default, or the system's scroll bar width.
  if (w <= 0) w = FFlat ? FlatButtonWidthEh : GetSystemMetrics(SM_CXVSCROLL);
  if (!Button->Visible()) w = 0;
  Integer h = Height;
  if (Button->Visible()) {
    // A button may be at most one and a half times as high as it is wide, rounded up. For a width
    // of 17 the limit is (51 + 1) / 2 = 26, so a height of 20 is kept while 40 is replaced by the
    // default height for that width.
    if (h > (w * 3 + 1) / 2) h = DefaultEditButtonHeightEh(w, FFlat);
    CommonHeight = std::min(CommonHeight, h);
  }
  c->SetBounds(c->Left(), c->Top(), w, h);
  // Dividers belong to the flat style only, and a hidden button hides its divider as well.
  line.ButtonLine->SetVisible(Button->Visible() && FFlat);
  line.ButtonLine->SetWidth(1);
  c->OnButtonDown = [this](TObject* s, bool top, bool& autoRepeat, bool& handled) {
    EditButtonDown(s, top, autoRepeat, handled);
  };
  c->OnClick = [this](TObject* s) { EditButtonClick(s); };
  c->OnMouseMove = [this](TObject* s, TShiftState sh, Integer x, Integer y) { EditButtonMouseMove(s, sh, x, y); };
  c->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
    EditButtonMouseUp(s, b, sh, x, y);
  };
  // EditButtonDown and EditButtonClick subtract 1 from this tag to find the item in FEditButtons,
  // so it must match the position in FButtonControlList.
  c->SetTag(Integer(Index));
}

void TCustomDBEditEh::UpdateButtonsLayout() {
  if (!HandleAllocated()) return;
  // FButtonsWidth still has its old value here, so only the top and the height of this rectangle
  // are used below.
  TRect rect = GetButtonsRect();
  Integer height = rect.Height();
  // One more than the collection holds, for the main button at index 0. Surplus entries are
  // removed from the end, which leaves the indexes of the remaining ones unchanged.
  size_t wanted = size_t(FEditButtons->Count()) + 1;
  while (FButtonControlList.size() > wanted) {
    delete FButtonControlList.back().EditButtonControl;
    delete FButtonControlList.back().ButtonLine;
    FButtonControlList.pop_back();
  }
  while (FButtonControlList.size() < wanted) {
    TEditButtonControlLineRecEh line;
    line.EditButtonControl = CreateEditButtonControl();
    line.ButtonLine = new TShape(this);
    line.ButtonLine->SetParent(this);
    FButtonControlList.push_back(line);
  }
  // Both LayoutButtonControl steps must finish before any button is placed, because a later button
  // may still lower the common height.
  Integer common = height;
  LayoutButtonControl(0, FEditButton.get(), height, common);
  for (Integer i = 0; i < FEditButtons->Count(); ++i) LayoutButtonControl(size_t(i) + 1, FEditButtons->Items(i), height, common);
  FButtonHeight = common;
  // From the far right back to the text: the last extra button at the
  // edge, the main button next to the text, each with its divider before it.
  Integer x = ClientWidth();
  // In a client 100 wide with two visible flat buttons of 17, the last button lands at 83 with its
  // divider at 82, the main button at 65 with its divider at 64, and FButtonsWidth becomes 36. The
  // index is unsigned, so it is tested before it is decremented.
  for (size_t i = FButtonControlList.size(); i-- > 0;) {
    TEditButtonControlEh* c = FButtonControlList[i].EditButtonControl;
    TShape* divider = FButtonControlList[i].ButtonLine;
    if (!c->Visible()) continue;
    x -= c->Width();
    c->SetBounds(x, rect.Top, c->Width(), common);
    if (divider->Visible()) {
      x -= 1;
      divider->SetBounds(x, rect.Top, 1, common);
    }
  }
  FButtonsWidth = ClientWidth() - x;
}

// Must run after the layout. LayoutButtonControl enables a control from its button alone, while
// here the edit's own state is added, and the index into FEditButtons relies on both lists having
// been matched.
void TCustomDBEditEh::UpdateEditButtonControlsState() {
  for (size_t i = 0; i < FButtonControlList.size(); ++i) {
    TEditButtonEh* b = i == 0 ? FEditButton.get() : FEditButtons->Items(Integer(i) - 1);
    TEditButtonControlEh* c = FButtonControlList[i].EditButtonControl;
    c->SetEnabled(IsEnabled() && b->Enabled());
    c->SetActive(FActive);
    // In the inactive state the divider takes the edit's colour and so blends into the background.
    FButtonControlList[i].ButtonLine->Pen()->SetColor(FActive ? clBtnFace : Color());
  }
}

void TCustomDBEditEh::ButtonsChanged() {
  // Without a window there is nothing to place yet; CreateWnd runs the same steps once the handle
  // exists.
  if (!HandleAllocated()) return;
  UpdateButtonsLayout();
  UpdateEditButtonControlsState();
  ApplyTextAreaRect();
  Invalidate();
}

// Focus moves to the edit before any handler or menu runs. For the main button the order is the
// event handler, then the drop-down menu, then the default action, each tried only if the one
// before did not apply. A main button with an Action and no menu does nothing further on the
// press.
void TCustomDBEditEh::EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
  if (CanFocus() && !Focused()) SetFocus();
  Handled = false;
  auto* c = dynamic_cast<TEditButtonControlEh*>(Sender);
  if (!c) return;
  if (c == MainButtonControl()) {
    if (OnButtonDown) OnButtonDown(this, TopButton, AutoRepeat, Handled);
    if (Handled) return;
    if (FEditButton->DropdownMenu()) DropDownButtonMenuEh(c, FEditButton->DropdownMenu());
    else if (!FEditButton->Action()) EditButtonDefaultAction(!TopButton);
    return;
  }
  // Extra buttons have their own handler and menu but no default action. The range check covers a
  // tag that no longer matches an item.
  Integer item = c->Tag() - 1;
  if (item < 0 || item >= FEditButtons->Count()) return;
  TEditButtonEh* b = FEditButtons->Items(item);
  if (b->OnDown) b->OnDown(Sender, TopButton, AutoRepeat, Handled);
  if (!Handled && b->DropdownMenu()) DropDownButtonMenuEh(c, b->DropdownMenu());
}

void TCustomDBEditEh::EditButtonClick(TObject* Sender) {
  bool handled = false;
  auto* c = dynamic_cast<TEditButtonControlEh*>(Sender);
  if (c && c == MainButtonControl()) {
    FEditButton->Click(Sender, handled);
    if (!handled && OnButtonClick) OnButtonClick(this, handled);
  } else if (c) {
    Integer item = c->Tag() - 1;
    if (item >= 0 && item < FEditButtons->Count()) FEditButtons->Items(item)->Click(Sender, handled);
  }
  // A second click on the button closes the list the first one opened.
  if (!handled && FDroppedDown && !FDropDownClick && c && c == MainButtonControl()) CloseUp(false);
  // A click that finds this flag set leaves the open list alone and clears it, so a later click
  // that finds it clear closes the list.
  FDropDownClick = false;
}

void TCustomDBEditEh::EditButtonMouseMove(TObject*, TShiftState, Integer, Integer) {}

void TCustomDBEditEh::EditButtonMouseUp(TObject* Sender, TMouseButton, TShiftState, Integer X, Integer Y) {
  auto* c = dynamic_cast<TControl*>(Sender);
  // Releasing the mouse outside the button drops the flag, so it does not linger until a later
  // click.
  if (c && !c->ClientRect().Contains({X, Y})) FDropDownClick = false;
}

// ---------------------------------------------------------------------------
// Active state, flat border, painting

void TCustomDBEditEh::UpdateActiveState() {
  if (ComponentState().Contains(csLoading)) return;
  // Any one of these makes the edit active: design mode, focus, the mouse above it, or a border
  // that is always shown.
  bool active = Designing() || (HandleAllocated() && Focused()) || FMouseAboveControl || FAlwaysShowBorder;
  if (active == FActive) return;
  FActive = active;
  // The border lies outside the client area, which Invalidate does not cover, so it is painted
  // directly when the state flips.
  if (FFlat && BorderStyle() == bsSingle && Ctl3D() && HandleAllocated()) PaintFlatBorder(nullptr, FActive);
  UpdateEditButtonControlsState();
}

// Draws two rings of one pixel each: the outer one is a sunken edge when active and button face
// otherwise, the inner one is always button face. A DC passed in stays the caller's; one obtained
// here is released here.
void TCustomDBEditEh::PaintFlatBorder(HDC DC, bool Active) {
  if (!HandleAllocated()) return;
  HDC dc = DC ? DC : GetWindowDC(Handle());
  RECT wr;
  GetWindowRect(Handle(), &wr);
  // A window DC has its origin at the window's top left corner, so the screen rectangle is reduced
  // to its size.
  RECT r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  HBRUSH face = CreateSolidBrush(ColorToRGB(clBtnFace));
  if (Active) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  else FrameRect(dc, &r, face);
  InflateRect(&r, -1, -1);
  FrameRect(dc, &r, face);
  DeleteObject(face);
  if (!DC) ReleaseDC(Handle(), dc);
}

void TCustomDBEditEh::PaintEditImage(HDC DC) {
  if (!FEditImage->Visible() || !FEditImage->Images() || FEditImage->ImageIndex() < 0 || FImageWidth <= 0) return;
  TRect r = GetImageRect();
  r.Left += 2;
  r.Right -= 2;
  r.Top += 1;
  r.Bottom -= 1;
  DrawClippedImageEh(DC, r, FEditImage->Images(), FEditImage->ImageIndex(), false);
}

// Created at the first paint and kept. PaintWindow attaches the DC for one paint and detaches it
// afterwards.
TControlCanvas* TCustomDBEditEh::GetPaintCanvas() {
  if (!FPaintCanvas) {
    FPaintCanvas = std::make_unique<TControlCanvas>();
    FPaintCanvas->SetControl(this);
  }
  return FPaintCanvas.get();
}

String TCustomDBEditEh::GetDisplayText() {
  if (Designing() && !FDataLink->IsLinkActive()) return Name();
  TField* f = FDataLink->GetMainField();
  // While a copy is painted, the text comes from the field, because the edit's own text need not
  // belong to the record being drawn. The native edit is not involved then, so its character case
  // has to be applied by hand.
  if (ControlState().Contains(csPaintCopy) && f) {
    String s = f->DisplayText();
    if (CharCase() == ecUpperCase) s = AnsiUpperCaseEh(s);
    else if (CharCase() == ecLowerCase) s = AnsiLowerCaseEh(s);
    return s;
  }
  return EditText();
}

void TCustomDBEditEh::PaintWindow(HDC DC) {
  PaintEditImage(DC);
  TAlignment a = Alignment();
  TControlCanvas* canvas = GetPaintCanvas();
  canvas->Lock();
  canvas->SetHandle(DC);
  // The destructor detaches the DC and unlocks the canvas on both ways out of this method, and
  // also when painting throws.
  struct Release {
    TControlCanvas* C;
    ~Release() {
      C->SetHandle(nullptr);
      C->Unlock();
    }
  } release{canvas};
  bool copy = ControlState().Contains(csPaintCopy);
  // A right-aligned edit without word wrap goes to the native edit while focused and to the code
  // below once focus is gone. Copies, and data-bound edits at design time, are painted below
  // whatever their alignment, since they show the text from GetDisplayText.
  if ((a == taLeftJustify || FFocused || FWordWrap) && !copy && !(Designing() && !IsDataIndependent())) {
    // The native edit paints the text; the highlight goes over its
    // background afterwards (outside the clipping the edit leaves behind).
    int saved = SaveDC(DC);
    TCustomMaskEdit::PaintWindow(DC);
    RestoreDC(DC, saved);
    PaintRequiredHighlight(canvas);
    return;
  }
  // Right-aligned or centred text of an edit that is not being edited: the
  // native edit would show it left-aligned, so the control paints it.
  canvas->Font()->Assign(Font());
  TRect r = ClientRect();
  if (!Ctl3D() && BorderStyle() == bsSingle) {
    canvas->Brush()->SetColor(clWindowFrame);
    canvas->FrameRect(r);
    r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  }
  TRect t = GetPaintTextRect();
  // The intersection keeps the text clear of the frame, the image and the buttons at the same
  // time.
  r = {std::max(r.Left, t.Left), std::max(r.Top, t.Top), std::min(r.Right, t.Right), std::min(r.Bottom, t.Bottom)};
  canvas->Brush()->SetColor(Color());
  if (!IsEnabled()) canvas->Font()->SetColor(clGrayText);
  String text = GetDisplayText();
  if (PasswordChar()) {
    String masked;
    for (size_t i = 0, n = Utf8Length(text); i < n; ++i) masked += Utf8Encode(PasswordChar());
    text = masked;
  }
  Integer margin = 0, top = 0;
  GetTextMargins(margin, top);
  Integer width = canvas->TextWidth(text);
  // For an area from 20 to 82, a text 30 wide and a margin of 1, x is 21 when left-aligned, 82 -
  // 30 - 1 = 51 when right-aligned and 20 + (62 - 30) / 2 = 36 when centred. A wider text gets an
  // x left of the area and is clipped by TextRect.
  Integer x = r.Left + margin;
  if (a == taRightJustify) x = r.Right - width - margin;
  else if (a == taCenter) x = r.Left + (r.Width() - width) / 2;
  canvas->TextRect(r, x, top, text);
  PaintRequiredHighlight(canvas);
}

// A data-bound edit is marked only while its dataset is being edited or inserted into and the
// required field is null. An edit without data binding is marked when its value is null or its
// text is empty.
void TCustomDBEditEh::PaintRequiredHighlight(TCanvas* Canvas) {
  bool draw = false;
  if (IsDataIndependent()) {
    draw = FHighlightRequired && (GetVariantValue().IsNull() || Text().empty());
  } else {
    TDataSet* ds = FDataLink->DataSet();
    TField* f = FDataLink->GetMainField();
    draw = FHighlightRequired && FDataLink->IsLinkActive() && ds && (ds->State() == dsEdit || ds->State() == dsInsert) &&
           f && f->Required() && f->IsNull();
  }
  // The handler has the last word: it can suppress the line, or ask for it even when
  // HighlightRequired is off.
  if (OnCheckDrawRequiredState) OnCheckDrawRequiredState(this, draw);
  if (!draw) return;
  TRect r = GetPaintTextRect();
  Integer y = ClientHeight() - 1;
  Canvas->Pen()->SetColor(clRed);
  Canvas->Pen()->SetStyle(psDot);
  Canvas->MoveTo(r.Left + 2, y);
  Canvas->LineTo(r.Right - 3, y);
  // The canvas is kept between paints, so the dotted style must not stay on its pen.
  Canvas->Pen()->SetStyle(psSolid);
}

// The index starts from the default, is replaced by a numeric value rounded to the nearest integer
// (2.4 gives 2, 2.5 gives 3), and can finally be changed by the event. Null, text and values that
// fail to convert keep the default.
void TCustomDBEditEh::UpdateImageIndex() {
  if (!FEditImage || !FEditImage->Visible() || !FEditImage->Images()) return;
  Integer index = GetDefaultImageIndex();
  Variant v = GetVariantValue();
  switch (v.Kind()) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency:
      try {
        index = Integer(std::lround(v.AsDouble()));
      } catch (...) {
      }
      break;
    default: break;
  }
  if (OnGetImageIndex) OnGetImageIndex(this, index);
  FEditImage->SetImageIndex(index);
}

// Measures the text without drawing it. A single line shows the overflow in its width, wrapped
// text mostly in its height.
bool TCustomDBEditEh::IsTextClipped() {
  TRect area;
  CalcTextAreaRect(area);
  TBitmap scratch(1, 1);
  scratch.Canvas()->Font()->Assign(Font());
  // At least 1 wide, so that wrapping has a usable width even when the buttons and the image fill
  // the edit.
  TRect r{0, 0, std::max(area.Width(), 1), 0};
  DrawTextEh(scratch.Canvas()->Handle(), Text(), -1, r,
             DT_CALCRECT | DT_NOPREFIX | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE));
  // Two pixels are held back: in an area 80 wide a text of 78 still fits, while 79 counts as
  // clipped.
  return r.Width() > area.Width() - 2 || r.Height() > area.Height();
}

// ---------------------------------------------------------------------------
// The list of recent texts

bool TCustomDBEditEh::MRUListOpen() const { return FMRUListbox && FMRUList->DroppedDown(); }

TMRUListboxEh* TCustomDBEditEh::CreateMRUListbox() { return new TMRUListboxEh(this); }

TMRUListboxEh* TCustomDBEditEh::GetMRUListbox() {
  // Created at the first use and then kept; each drop-down refills it. Sorting means the items
  // appear in alphabetical order, not in the order of the recent list.
  if (!FMRUListbox) {
    FMRUListbox = CreateMRUListbox();
    FMRUListbox->SetVisible(false);
    FMRUListbox->SetSorted(true);
    FMRUListbox->SetCtl3D(false);
    FMRUListbox->SetParent(this);
    FMRUListbox->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, Integer x, Integer y) {
      MRUListboxMouseUp(s, b, sh, x, y);
    };
  }
  return FMRUListbox;
}

// Accepts items that begin with the typed text. The prefix is cut in UTF-16 units, so a multi-byte
// UTF-8 character is not split by a byte count. With "Be" typed, "berlin" yields "be" and passes
// unless CaseSensitive is set; an item shorter than the text is compared whole and fails; an empty
// text accepts every item. The event can overrule the result.
void TCustomDBEditEh::FilterMRUItem(const String& AItem, bool& Accept) {
  std::u16string text = Utf8ToUtf16(Text());
  String head = Utf16ToUtf8(Utf8ToUtf16(AItem).substr(0, text.size()));
  Accept = (FMRUList->CaseSensitive() ? AnsiCompareStrEh(head, Text()) : AnsiCompareTextEh(head, Text())) == 0;
  if (FMRUList->OnFilterItem) FMRUList->OnFilterItem(FMRUList.get(), Accept);
}

void TCustomDBEditEh::MRUListDropDown() {
  TMRUListboxEh* lb = GetMRUListbox();
  TStrings* items = lb->Items();
  bool complete = true;
  items->BeginUpdate();
  items->Clear();
  for (Integer i = 0; i < FMRUList->Items()->Count(); ++i) {
    String item = FMRUList->Items()->Strings(i);
    bool accept = false;
    FilterMRUItem(item, accept);
    if (accept) items->Add(item);
    MSG msg;
    // Looked at for item 0 and then every 100 items. A waiting key press makes this result
    // outdated, so filling stops and the list closes; the key stays in the queue for normal
    // processing.
    if (i % 100 == 0 && FMRUList->CancelIfKeyInQueue() && PeekMessageW(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) {
      complete = false;
      break;
    }
  }
  items->EndUpdate();
  if (!complete) {
    MRUListCloseUp(false);
    return;
  }
  Integer rows = std::min(items->Count(), FMRUList->Rows());
  // Under the text rectangle of the edit, in screen coordinates.
  RECT er{};
  SendMessageW(Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&er));
  TPoint tl = ClientToScreen({er.left, 0}), br = ClientToScreen({er.right, ClientHeight()});
  TRect master{tl.X, tl.Y, br.X, br.Y};
  // A list that is already open only gets new rows and a new position. Its width, font and colour
  // stay as they were set when it opened.
  if (FMRUList->DroppedDown()) {
    if (items->Count() == 0) {
      MRUListCloseUp(false);
      return;
    }
    lb->SetRowCount(rows);
    TPoint p = FitDropDownToRectEh(master, lb, daLeft);
    // Shown without activation, so the focus stays in the edit and the user can go on typing.
    SetWindowPos(lb->Handle(), HWND_TOP, p.X, p.Y, lb->Width(), lb->Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    lb->UpdateScrollBar();
    return;
  }
  if (items->Count() == 0) return;
  lb->SetColor(Color());
  lb->SetFont(Font());
  lb->SetItemHeight(lb->GetFontTextHeight());
  lb->SetItemIndex(-1);
  lb->SetRowCount(rows);
  lb->SetWidth(FMRUList->Width() > 0 ? FMRUList->Width() : master.Width());
  TPoint p = FitDropDownToRectEh(master, lb, daLeft);
  lb->HandleNeeded();
  SetWindowPos(lb->Handle(), HWND_TOP, p.X, p.Y, lb->Width(), lb->Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
  lb->SizeGrip()->SetGripVisible(true);
  lb->UpdateScrollBar();
  // Marked as open only after the sizing above, because MRUListboxResized ignores a closed list.
  // Otherwise the sizes set here would be stored as if the user had dragged the grip.
  FMRUList->SetDroppedDown(true);
  lb->SetSizeChanged(false);
  lb->SizeGrip()->OnParentResized = [this](TObject*) { MRUListboxResized(); };
}

void TCustomDBEditEh::MRUListCloseUp(bool Accept) {
  if (!FMRUList->DroppedDown() || !FMRUListbox) return;
  // Ends any mouse capture, such as a drag in the list, before its window disappears.
  if (HWND cap = GetCapture()) SendMessageW(cap, WM_CANCELMODE, 0, 0);
  // Has to be read before hiding, because a hidden window loses the focus and it could no longer
  // be told that it must go back to the edit.
  bool hadFocus = FMRUListbox->HandleAllocated() && FocusedWindow() == FMRUListbox->Handle();
  if (FMRUListbox->HandleAllocated()) ShowWindow(FMRUListbox->Handle(), SW_HIDE);
  if (hadFocus) SetFocus();
  FMRUList->SetDroppedDown(false);
  // The item is taken over only if the edit is writable and the data link agrees to start editing.
  // With no item selected the text stays as it is.
  if (Accept && !FReadOnly && FDataLink->StartEdit()) {
    Integer i = FMRUListbox->ItemIndex();
    if (i >= 0) {
      InternalSetText(FMRUListbox->Items()->Strings(i));
      if (Focused()) SelectAll();
    }
  }
}

void TCustomDBEditEh::MRUListboxMouseUp(TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
  if (Button != mbLeft || !FMRUListbox) return;
  // Releasing over the list accepts the selected item; releasing outside closes the list without a
  // change.
  MRUListCloseUp(FMRUListbox->ClientRect().Contains({X, Y}));
}

void TCustomDBEditEh::MRUListboxResized() {
  if (!MRUListOpen()) return;
  // The size chosen with the grip is kept in FMRUList, where the next MRUListDropDown reads it.
  FMRUList->SetRows(FMRUListbox->RowCount());
  FMRUList->SetWidth(FMRUListbox->Width());
}

void TCustomDBEditEh::UpdateMRUList() {
  // A masked edit without input still holds the literals and blanks of its mask, so emptiness is
  // tested against the formatted blank mask.
  String empty = IsMasked() ? FormatMaskText(EditMask(), "") : String();
  String text = Text();
  if (FMRUList->DroppedDown() && text == empty) {
    MRUListCloseUp(false);
    return;
  }
  // The list opens only for a focused, visible edit with some text, and not while the edit's other
  // drop-down is open.
  if (FMRUList->Active() && Showing() && !FDroppedDown && text != empty && HandleAllocated() && Focused())
    FMRUList->DropDown();
}

// ---------------------------------------------------------------------------
// Messages of the visible side

bool TCustomDBEditEh::DispatchVisual(TMessage& Message) {
  // True means the message is finished, with the base class already called where it is needed;
  // false leaves it to the caller. Most cases call the base class first, so that the work after it
  // sees the new state.
  switch (Message.Msg) {
    case WM_PAINT:
      // The flag is set just for this dispatch, so that the base class routes the paint through
      // PaintWindow.
      SetControlState(ControlState() + csCustomPaint);
      TCustomMaskEdit::Dispatch(Message);
      SetControlState(ControlState() - csCustomPaint);
      return true;
    case WM_NCPAINT:
      if (FFlat && BorderStyle() == bsSingle && Ctl3D()) {
        PaintFlatBorder(nullptr, FActive);
        Message.Result = 1;
        return true;
      }
      return false;
    case WM_SIZE:
      TCustomMaskEdit::Dispatch(Message);
      // The client size has changed by now. The buttons go first because the text rectangle
      // depends on their width.
      UpdateButtonsLayout();
      ApplyTextAreaRect();
      return true;
    case WM_SETCURSOR: {
      TPoint p = ScreenToClient(Mouse->CursorPos());
      // Buttons and image lie in the edit's own window, where the text cursor would otherwise
      // appear.
      if (GetButtonsRect().Contains(p) || (FImageWidth > 0 && GetImageRect().Contains(p))) {
        ::SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
        Message.Result = 1;
        return true;
      }
      return false;
    }
    case WM_SETFOCUS:
      TCustomMaskEdit::Dispatch(Message);
      UpdateActiveState();
      Invalidate();
      return true;
    case WM_KILLFOCUS: {
      if (ComponentState().Contains(csDestroying)) return false;
      HWND to = reinterpret_cast<HWND>(Message.WParam);
      // The list stays open when the focus moves to the list window itself, as that still belongs
      // to this edit.
      if (MRUListOpen() && !(FMRUListbox->HandleAllocated() && to == FMRUListbox->Handle())) MRUListCloseUp(false);
      TCustomMaskEdit::Dispatch(Message);
      UpdateActiveState();
      Invalidate();
      TControl* cap = GetCaptureControl();
      // A child that holds the mouse, such as a pressed button, is told to cancel, so it does not
      // stay pressed after the focus has gone.
      if (cap && cap != this && ContainsControl(cap)) cap->Perform(WM_CANCELMODE);
      return true;
    }
    case WM_LBUTTONDOWN:
      TCustomMaskEdit::Dispatch(Message);
      // If the press did not bring the focus here, the capture is given up, so that moving the
      // mouse does not go on selecting text.
      if (HandleAllocated() && GetCapture() == Handle() && !Focused()) ReleaseCapture();
      return true;
    case CM_MOUSEENTER:
      TCustomMaskEdit::Dispatch(Message);
      FMouseAboveControl = true;
      UpdateActiveState();
      return true;
    case CM_MOUSELEAVE:
      TCustomMaskEdit::Dispatch(Message);
      FMouseAboveControl = false;
      UpdateActiveState();
      return true;
    case CM_MOUSEWHEEL:
      // An open list gets the wheel first; what it does not handle goes on as usual.
      if (MRUListOpen()) {
        Message.Result = FMRUListbox->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
        if (Message.Result) return true;
      }
      return false;
    case CM_CANCELMODE: {
      TCustomMaskEdit::Dispatch(Message);
      TControl* cap = GetCaptureControl();
      if (cap && cap != this && ContainsControl(cap)) cap->Perform(WM_CANCELMODE);
      auto* sender = reinterpret_cast<TControl*>(Message.LParam);
      // A click in the edit, in one of its children or in the list counts as its own and leaves
      // the list open. Any other sender, null included, closes it.
      bool own = sender == this || (sender && ContainsControl(sender)) ||
                 (FMRUListbox && (sender == FMRUListbox || (sender && FMRUListbox->ContainsControl(sender))));
      if (!own && MRUListOpen()) MRUListCloseUp(false);
      return true;
    }
    case CM_HINTSHOW: {
      auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
      // A clipped text is shown in full just below the edit and in the edit's font. Otherwise the
      // ordinary hint appears if FShowHint is set, and a result of 1 suppresses the hint if only
      // tool tips are wanted.
      if (FTooltips && info && IsTextClipped()) {
        info->HintStr = Text();
        info->HintPos = ClientToScreen({0, ClientHeight()});
        info->HintData = Font();
        Message.Result = 0;
      } else if (!FShowHint) {
        Message.Result = 1;
      }
      return true;
    }
    case CM_PARENTSHOWHINTCHANGED:
      TCustomMaskEdit::Dispatch(Message);
      if (ParentShowHint() && Parent()) {
        FShowHint = Parent()->ShowHint();
        UpdateHintState();
      }
      return true;
    case CM_FONTCHANGED:
      TCustomMaskEdit::Dispatch(Message);
      // The height follows the font only under csFixedHeight, and not while a form is being loaded
      // in the designer. The text rectangle is set again in either case, since a new font makes
      // the native edit reset it.
      if (ControlStyle().Contains(csFixedHeight) &&
          !(ComponentState().Contains(csLoading) && Designing()))
        AdjustHeight();
      ApplyTextAreaRect();
      return true;
    case CM_COLORCHANGED:
    case CM_ENABLEDCHANGED:
      TCustomMaskEdit::Dispatch(Message);
      // The dividers use the edit's colour and the buttons its enabled state, so both messages
      // need the same update.
      UpdateEditButtonControlsState();
      return true;
    case CM_SYSCOLORCHANGE:
      TCustomMaskEdit::Dispatch(Message);
      // The cached button bitmaps were drawn in the old system colours.
      ResetButtonBitmapCacheEh();
      return true;
    case CM_RECREATEWND:
      TCustomMaskEdit::Dispatch(Message);
      if (HandleAllocated() && Focused()) UpdateActiveState();
      return true;
  }
  return false;
}
