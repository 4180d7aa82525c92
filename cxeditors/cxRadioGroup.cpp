/*
 * Draws a radio button in the look-and-feel and builds from such buttons a group editor whose
 * value is chosen from a collection of items. Button i stands for item i, and UpdateButtons brings
 * the two lists back into step. A new value is looked up among the items and the matching button
 * is checked quietly; a click runs the other way, through ButtonChecked, to the item's value and
 * the change events. Without button windows, in place or for a paint copy, view data and view info
 * lay out and draw the items by the same position formula.
 */
#include "cxRadioGroup.h"

#include "TypInfo.h"

#include <algorithm>

#include "Forms.h"
#include "Messages.h"
#include "SysUtils.h"
#include "Themes.h"
#include "cxComboBox.h"
#include "cxVariants.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TcxRadioButton, TRadioButton)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxButtonGroupItem, TCollectionItem)
TOVANI_IMPLEMENT_CLASS(TcxButtonGroupItems, TOwnedCollection)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCustomButtonGroupProperties, TcxCustomGroupBoxProperties)
TOVANI_IMPLEMENT_CLASS(TcxCustomButtonGroup, TcxCustomGroupBox)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCustomRadioGroupButton, TcxRadioButton)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxRadioGroupItem, TcxButtonGroupItem)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCustomRadioGroupProperties, TcxCustomButtonGroupProperties)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxRadioGroupProperties, TcxCustomRadioGroupProperties)
TOVANI_IMPLEMENT_CLASS(TcxCustomRadioGroup, TcxCustomButtonGroup)
TOVANI_IMPLEMENT_CLASS(TcxGroupBoxButtonViewInfo, TcxEditButtonViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxButtonGroupViewInfo, TcxGroupBoxViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxButtonGroupViewData, TcxGroupBoxViewData)
TOVANI_IMPLEMENT_CLASS(TcxCustomRadioGroupViewInfo, TcxButtonGroupViewInfo)
TOVANI_IMPLEMENT_CLASS(TcxCustomRadioGroupViewData, TcxButtonGroupViewData)
TOVANI_IMPLEMENT_CLASS(TcxRadioGroupButtonViewInfo, TcxGroupBoxButtonViewInfo)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxRadioGroup, TcxCustomRadioGroup)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxEditRepositoryRadioGroupItem, TcxEditRepositoryItem)

namespace {
const TcxResourceString scxSEditRepositoryRadioGroupItem{"RadioGroup|Represents a group of radio buttons"};
Integer GRadioGroupUnitCounter = 0;

// The filter operand of a radio group is one of its items, picked in a
// fixed list of the item captions.
class TcxFilterRadioGroupHelper : public TcxFilterComboBoxHelper {
  TOVANI_CLASS(TcxFilterRadioGroupHelper, TcxFilterComboBoxHelper)
 public:
  // Turns the combo's properties into a pick list of the source's captions. Captions are added in
  // item order, so the row picked in the combo is also the item index, which ReadFilterValue and
  // WriteFilterValue both rely on. A source that is not a radio group leaves the list empty; a
  // target that is not a combo box is left untouched.
  void InitFilterProperties(TcxCustomEditProperties* AProperties, TcxCustomEditProperties* ASourceProperties,
                            bool) const override {
    auto* combo = dynamic_cast<TcxCustomComboBoxProperties*>(AProperties);
    auto* radio = dynamic_cast<TcxCustomRadioGroupProperties*>(ASourceProperties);
    if (!combo) return;
    combo->Items()->Clear();
    if (radio)
      for (Integer i = 0; i < radio->Items()->Count(); ++i) combo->Items()->Add(radio->Items(i)->Caption());
    combo->SetDropDownListStyle(lsFixedList);
    combo->AttachDefaultValuesProvider(nullptr);
    ClearPropertiesEvents(combo);
  }
  // Maps the picked row back to the item at the same index and hands out its value and caption. A
  // row outside the items, such as -1 when nothing is picked, gives the group's default value and
  // default caption. With other kinds of editor or properties the combo box helper does the
  // reading.
  void ReadFilterValue(TcxCustomEdit* AEdit, TcxCustomEditProperties* AProperties, Variant& AValue,
                       String& ADisplayText) const override {
    auto* radio = dynamic_cast<TcxCustomRadioGroupProperties*>(AProperties);
    auto* combo = dynamic_cast<TcxCustomTextEdit*>(AEdit);
    if (!radio || !combo) return TcxFilterComboBoxHelper::ReadFilterValue(AEdit, AProperties, AValue, ADisplayText);
    Integer index = combo->ItemIndex();
    if (index < 0 || index >= radio->Items()->Count()) {
      AValue = radio->DefaultValue();
      ADisplayText = radio->DefaultCaption();
      return;
    }
    AValue = radio->Items(index)->Value();
    ADisplayText = radio->Items(index)->Caption();
  }
  void WriteFilterValue(TcxCustomEdit* AEdit, TcxCustomEditProperties* AProperties, const Variant& AValue) const override {
    auto* combo = dynamic_cast<TcxCustomTextEdit*>(AEdit);
    if (!combo) return;
    // For radio group properties the prepared display value is an item index, not a text, so it
    // can be set as the combo's row directly. The value of the third item gives 2, and a value
    // that matches no item gives -1, which selects nothing.
    Variant index;
    AProperties->PrepareDisplayValue(AValue, index, false);
    combo->SetItemIndexValue(index.AsInteger());
  }
  // The answer depends on AExtended alone: two operators join the four basic ones. The properties
  // and the value type are not looked at, so radio groups with different value types offer the
  // same set.
  TcxFilterEditOperators GetAllowedOperators(TcxCustomEditProperties*, TcxValueTypeClass, bool AExtended) const override {
    TcxFilterEditOperators r = cxFilterOperatorBit(1) | cxFilterOperatorBit(2) | cxFilterOperatorBit(9) |
                               cxFilterOperatorBit(10);
    if (AExtended) r |= cxFilterOperatorBit(13) | cxFilterOperatorBit(14);
    return r;
  }
  bool CompareByDisplayText() const override { return true; }
};
const TcxFilterRadioGroupHelper GFilterRadioGroupHelper;

// Sets a flag for the length of a scope. The destructor puts back the earlier value instead of
// false, so nested uses on the same flag unwind correctly, and it also runs when an exception
// leaves the scope. It keeps a reference, so the flag must outlive the scope.
struct TFlag {
  bool& F;
  bool Old;
  TFlag(bool& AF, bool AValue) : F(AF), Old(AF) { F = AValue; }
  ~TFlag() { F = Old; }
};
}  // namespace
TOVANI_IMPLEMENT_CLASS(TcxFilterRadioGroupHelper, TcxFilterComboBoxHelper)

void cxRadioGroupUnitStartup() {
  // The counter runs downwards: the first call finds 0, registers and leaves -1; a call that finds
  // it below zero lowers it further and returns, so repeated calls do not register the classes
  // twice.
  if (GRadioGroupUnitCounter-- != 0) return;
  cxEditPropertiesRegistry()->AddClass(TcxRadioGroupProperties::StaticClass(),
                                       cxLoadResourceText(scxSEditRepositoryRadioGroupItem));
  cxRegisterFilterEditHelper(TcxFilterRadioGroupHelper::StaticClass(), &GFilterRadioGroupHelper);
  cxGetFilterEditsController()->AddClassPair(TcxRadioGroupProperties::StaticClass(),
                                             TcxFilterRadioGroupHelper::StaticClass());
  cxRegisterRepositoryItemClass(TcxEditRepositoryRadioGroupItem::StaticClass());
}

void cxRadioGroupUnitShutdown() {
  if (GRadioGroupUnitCounter++ != -1) return;
  // The controller is asked for only if it still exists, because at shutdown it may already have
  // been torn down and there is then no class pair to remove.
  if (cxFilterEditsControllerExists())
    cxGetFilterEditsController()->RemoveClassPair(TcxRadioGroupProperties::StaticClass(),
                                                  TcxFilterRadioGroupHelper::StaticClass());
}

// ---------------------------------------------------------------------------
// Radio button

TcxRadioButton::TcxRadioButton(TComponent* AOwner) : TRadioButton(AOwner), FLookAndFeel(std::make_unique<TcxLookAndFeel>(nullptr)) {
  SetControlStyle(ControlStyle() + csDoubleClicks + csParentBackground);
  FLookAndFeel->OnChanged = [this](TcxLookAndFeel*, TcxLookAndFeelValues) { Invalidate(); };
  // The glyph pictures every radio button draws from, made once.
  cxGetRadioButtonImageList();
}

TcxRadioButton::~TcxRadioButton() {
  // Tracking was started with this button as its target, so it has to end before the button is
  // gone. Assigning a null menu afterwards withdraws the button's free notification from the menu.
  cxEndMouseLeaveTracking(this);
  AssignPopupMenu(nullptr);
}

// Accepts a TPopupMenu or a component with the IcxPopupMenuComponent interface; anything else
// counts as no menu. The menu is not owned: the button asks to be told when it is freed, and
// Notification then clears the pointer. The request to the old menu is withdrawn before the new
// one is made, so a replaced menu no longer reports here.
void TcxRadioButton::AssignPopupMenu(TComponent* Value) {
  if (Value && !dynamic_cast<TPopupMenu*>(Value) && !dynamic_cast<IcxPopupMenuComponent*>(Value)) Value = nullptr;
  if (Value == FPopupMenu) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (FPopupMenu) FPopupMenu->FreeNotification(this);
}

TPopupMenu* TcxRadioButton::GetPopupMenu() { return dynamic_cast<TPopupMenu*>(FPopupMenu); }

void TcxRadioButton::Notification(TComponent* AComponent, TOperation Operation) {
  TRadioButton::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

bool TcxRadioButton::ShowPopupMenu(TComponent* AMenu, Integer X, Integer Y) { return cxShowPopupMenu(this, AMenu, X, Y); }

void TcxRadioButton::DoContextPopup(TPoint MousePos, bool& Handled) {
  TRadioButton::DoContextPopup(MousePos, Handled);
  if (Handled) return;
  // A request from the keyboard shows the menu at the button's top-left.
  if (MousePos.X == -1 && MousePos.Y == -1) MousePos = TPoint(0, 0);
  TPoint p = ClientToScreen(MousePos);
  Handled = ShowPopupMenu(FPopupMenu, p.X, p.Y);
}

// At design time the button reports no focus, so neither the glyph nor the caption is drawn as
// focused in a form designer.
bool TcxRadioButton::Focused() { return !ComponentState().Contains(csDesigning) && TRadioButton::Focused(); }

void TcxRadioButton::CreateHandle() {
  TRadioButton::CreateHandle();
  // UpdateStateFromCursor does nothing without a window, so the hot, normal or disabled state is
  // worked out here as soon as there is one.
  UpdateStateFromCursor();
}

void TcxRadioButton::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Invalidate();
}

void TcxRadioButton::SetWordWrapCaption(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  Invalidate();
}

bool TcxRadioButton::IsNativeStyle() { return cxUseNativeTheme(FLookAndFeel->NativeStyle(), teButton); }

// Tells whether the themed parent background is drawn behind the button. It is meant for a
// stand-alone button with native style. In a grid, or with FTransparent set, this route is not
// taken.
bool TcxRadioButton::IsNativeParentBackground() {
  return IsNativeStyle() && ParentBackground() && !IsInplaceButton() && !FTransparent;
}

void TcxRadioButton::DrawBackground(TcxCanvas* ACanvas) {
  if (!HasTransparentBackground()) ACanvas->FillRectColor(TRect(0, 0, Width(), Height()), Color());
}

// The button type is a value held in the BS_TYPEMASK bits, not a set of independent flags, so the
// old type is cleared before BS_OWNERDRAW goes in. Windows then asks for the picture instead of
// painting it, and the request reaches Dispatch as CN_DRAWITEM.
void TcxRadioButton::CreateParams(TCreateParams& Params) {
  TRadioButton::CreateParams(Params);
  // The button draws itself in the look-and-feel.
  Params.Style = (Params.Style & ~DWORD(BS_TYPEMASK)) | BS_OWNERDRAW;
}

void TcxRadioButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CN_DRAWITEM:
      if (!ComponentState().Contains(csDestroying)) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
        // A request that reports just a focus change passes true, and DrawItem then leaves the
        // background alone.
        DrawItem(dis->hDC, dis->itemAction == ODA_FOCUS);
      }
      // Answered as handled even while the button is being destroyed, when nothing is drawn, so
      // the message does not travel on to default handling.
      Message.Result = 1;
      return;
    case WM_ERASEBKGND:
      // Claims that the background is erased. DrawItem paints it together with the rest, and
      // erasing it first would make the button flicker.
      Message.Result = 1;
      return;
    case BM_SETCHECK:
      TRadioButton::Dispatch(Message);
      // Windows does not repaint an owner-drawn button when its check changes, so the new state
      // would stay invisible without this.
      if (HandleAllocated()) InvalidateRect(Handle(), nullptr, FALSE);
      return;
    case CM_ENABLEDCHANGED:
      TRadioButton::Dispatch(Message);
      EnabledChanged();
      return;
    case CM_MOUSEENTER:
      TRadioButton::Dispatch(Message);
      MouseEnter();
      return;
    case CN_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
      mis->itemWidth = UINT(Width());
      mis->itemHeight = UINT(Height());
      Message.Result = 1;
      return;
    }
    case CM_SYSCOLORCHANGE:
      TRadioButton::Dispatch(Message);
      Invalidate();
      return;
    case WM_WINDOWPOSCHANGED:
      TRadioButton::Dispatch(Message);
      // A see-through button shows what is behind it at its new place.
      if (!ComponentState().Contains(csDestroying) && HandleAllocated() && HasTransparentBackground())
        ::InvalidateRect(Handle(), nullptr, FALSE);
      return;
    case CM_MOUSELEAVE:
      TRadioButton::Dispatch(Message);
      MouseLeave();
      return;
    case WM_CONTEXTMENU:
      if (Message.Result == 0 && !ComponentState().Contains(csDesigning)) {
        TPoint p(Message.XPos(), Message.YPos());
        // A context menu asked for from the keyboard carries the point (-1, -1). It must not be
        // converted to client coordinates, because DoContextPopup recognises the keyboard request
        // by exactly that pair.
        const bool keyboard = p.X == -1 && p.Y == -1;
        TPoint local = keyboard ? p : ScreenToClient(p);
        // A point beside the button is the window's default handling.
        if (!keyboard && !ClientRect().Contains(local)) {
          DefaultHandler(Message);
          return;
        }
        bool handled = false;
        DoContextPopup(local, handled);
        if (handled) {
          Message.Result = 1;
          return;
        }
        DefaultHandler(Message);   // offered to the parent
        return;
      }
      break;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
      // The shortcuts of the button's menu work while it has the focus.
      if (cxIsPopupMenuShortCut(FPopupMenu, Message)) {
        Message.Result = 1;
        return;
      }
      break;
    default:
      break;
  }
  TRadioButton::Dispatch(Message);
}

void TcxRadioButton::DoEnter() {
  TRadioButton::DoEnter();
  // Focus arriving on a radio button checks it.
  if (!Checked() && !FClicksDisabled) {
    // The flag keeps the check from raising a click of its own, so the explicit Click below is the
    // one notification. It also makes the test above fail if focus arrives again while the button
    // is being checked. During loading the button is checked without a click.
    FClicksDisabled = true;
    SetCheckedValue(true);
    FClicksDisabled = false;
    if (!ComponentState().Contains(csLoading)) Click();
  }
}

void TcxRadioButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TRadioButton::MouseDown(Button, Shift, X, Y);
  UpdateState(Integer(Button), Shift, TPoint(X, Y));
}

void TcxRadioButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TRadioButton::MouseMove(Shift, X, Y);
  UpdateState(-1, Shift, TPoint(X, Y));
  // Leave tracking is renewed on each move, so that MouseLeave runs once the pointer has gone and
  // the hot look does not stick.
  cxBeginMouseLeaveTracking(this, ClientRect(), this);
}

void TcxRadioButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TRadioButton::MouseUp(Button, Shift, X, Y);
  UpdateState(Integer(Button), Shift, TPoint(X, Y));
}

void TcxRadioButton::MouseEnter() {
  UpdateStateFromCursor();
  cxBeginMouseLeaveTracking(this, ClientRect(), this);
}

void TcxRadioButton::MouseLeave() {
  // The point (-1, -1) lies outside the client area, so an enabled button falls back to normal, or
  // to hot while it still holds the mouse capture.
  UpdateState(-1, {}, TPoint(-1, -1));
  cxEndMouseLeaveTracking(this);
}

void TcxRadioButton::EnabledChanged() {
  UpdateStateFromCursor();
  Invalidate();
}

void TcxRadioButton::UpdateStateFromCursor() {
  if (!HandleAllocated()) return;
  UpdateState(-1, KeyboardStateToShiftState(), ScreenToClient(cxGetCursorPos()));
}

// Works out the glyph state, an index into the table in DrawItem: 0 disabled, 1 hot, 2 normal, 3
// pressed. Disabled is tested first, then design time, then capture. A captured button is pressed
// while the pointer is inside and hot when it is dragged off. Without capture it is hot only if no
// mouse button or shift key is down, so hovering with Ctrl held gives 2. The mouse button argument
// plays no part.
void TcxRadioButton::UpdateState(Integer, TShiftState Shift, const TPoint& MousePos) {
  const bool inside = ClientRect().Contains(MousePos);
  Integer s;
  if (!Enabled())
    s = 0;
  else if (ComponentState().Contains(csDesigning))
    s = 2;
  else if (HandleAllocated() && GetCapture() == Handle())
    s = inside ? 3 : 1;
  else
    s = inside && Shift.Empty() ? 1 : 2;
  if (s == FState) return;
  FState = s;
  if (HandleAllocated()) {
    // A state change touches just the glyph, so only the rectangle DrawItem last stored, grown by
    // one pixel on each side, is repainted. The caption is not redrawn with it.
    RECT r = {FButtonRect.Left - 1, FButtonRect.Top - 1, FButtonRect.Right + 1, FButtonRect.Bottom + 1};
    ::InvalidateRect(Handle(), &r, FALSE);
  }
}

// Takes the rectangle beside the glyph and sets the gap to the caption. Example: a stand-alone,
// non-native button with its glyph on the left and no word wrap uses l = 5, t = -1, r = 0, so (14,
// 0, 100, 20) becomes (19, -1, 100, 20). The in-place left gaps, 3 native and 5 otherwise, are the
// ones DrawButtonCaption uses for items drawn without windows.
void TcxRadioButton::AdjustTextRect(TRect& R, bool ANative) {
  Integer l, t, r;
  bool right = Alignment() == taRightJustify;
  if (IsInplaceButton()) {
    l = ANative ? 3 : 5, t = 0, r = ANative ? 0 : 1;
  } else if (!ANative) {
    l = right ? 5 : 2, t = -1, r = FWordWrap ? (right ? 2 : 6) : (right ? 0 : 1);
  } else {
    l = right ? 3 : 0, t = -1, r = FWordWrap ? (right ? 0 : 3) : (right ? 0 : 1);
  }
  R.Left += l;
  R.Top += t;
  R.Right -= r;
}

// Paints in a fixed order: what lies behind the button, the glyph, then the caption. FButtonRect
// is set on the way, and both DrawCaption and UpdateState depend on it. Example: at height 20 with
// a 13 by 13 glyph the top is (20 - 13) / 2 = 3; a stand-alone non-native button with its caption
// on the right puts the glyph at x = 1, a native or in-place one at x = 0.
void TcxRadioButton::DrawItem(HDC DC, bool AFocusOnly) {
  TCanvas canvas;
  canvas.SetHandle(DC);
  TcxCanvas c(&canvas);
  TRect client(0, 0, Width(), Height());
  bool native = IsNativeStyle();
  if (!AFocusOnly) {
    if (IsTransparentLook())
      cxDrawParentImage(this, &c, client);
    else if (IsNativeParentBackground())
      cxDrawParentBackground(this, &c, client);
    // With native style the background goes down before the glyph, which may let it show through.
    // Otherwise it is filled after the glyph, with the glyph's rectangle clipped out, so the glyph
    // is not painted over.
    if (native) DrawBackground(&c);
  }
  TcxLookAndFeelPainterClass painter = FLookAndFeel->PainterForObjectType(totButton);
  if (!painter) painter = FLookAndFeel->ActivePainter();
  TSize g = painter->CalcRadioButtonSize();
  Integer top = (Height() - g.cy) / 2;
  Integer left = Alignment() == taRightJustify ? (native || IsInplaceButton() ? 0 : 1) : Width() - g.cx;
  FButtonRect = TRect(left, top, left + g.cx, top + g.cy);
  // The order of this table has to match the numbers UpdateState assigns. The table in
  // DrawButtonGlyph is ordered differently, because drawn items number their states in another
  // way.
  static const TcxButtonState states[] = {cxbsDisabled, cxbsHot, cxbsNormal, cxbsPressed};
  painter->PaintRadioButton(&c, left, top, states[std::clamp<Integer>(FState, 0, 3)], Checked(), Focused(),
                            HasTransparentBackground() ? clDefault : Color(), ComponentState().Contains(csDesigning));
  // The rest of the background around the glyph, then the caption.
  c.PushClipRegion();
  c.ExcludeFromClip(FButtonRect);
  if (!AFocusOnly && !native) DrawBackground(&c);
  DrawCaption(&c, native);
  c.PopClipRegion();
}

// Places the caption in the space FButtonRect leaves free, so it must run after DrawItem has set
// that rectangle. It picks the colour, draws the text and, when the button has the focus and the
// caption is not empty, frames the measured text.
void TcxRadioButton::DrawCaption(TcxCanvas* ACanvas, bool ANative) {
  TRect text(0, 0, Width(), Height());
  if (Alignment() == taRightJustify)
    text.Left = FButtonRect.Right;
  else
    text.Right = FButtonRect.Left;
  AdjustTextRect(text, ANative);
  TcxLookAndFeelPainterClass painter = FLookAndFeel->ActivePainter();
  const bool groupButton = dynamic_cast<TcxCustomRadioGroupButton*>(this) != nullptr;
  // Window text takes the painter's editor text colour where it has one;
  // otherwise a disabled stand-alone button shows its caption greyed.
  TColor color = clDefault;
  if (Font()->Color() == clWindowText && painter) color = painter->GetEditorTextColor(!Enabled());
  if (color == clDefault) color = Enabled() || groupButton ? Font()->Color() : clBtnShadow;
  ACanvas->SetFont(Font());
  ACanvas->Font()->SetColor(color);
  ACanvas->Brush()->SetStyle(bsClear);
  const Cardinal flags =
      cxtfLeft | cxtfVCenter | cxtfShowPrefix | (FWordWrap ? cxtfWordBreak | cxtfNoClip : cxtfSingleLine);
  if (IsNativeParentBackground()) ACanvas->Canvas()->Refresh();
  // Embossed only for a disabled stand-alone button whose painter has no
  // disabled text colour of its own.
  const bool enabledLook =
      (painter && painter->GetEditorTextColor(true) != clDefault) || groupButton || ANative || Enabled();
  const String caption = Caption();
  ACanvas->PaintText(caption, text, flags, enabledLook);
  ACanvas->Brush()->SetStyle(bsSolid);
  if (!Focused() || caption.empty()) return;
  // The frame follows the measured text, not the whole free space. A text measured at (16, 3, 60,
  // 16) is framed at (15, 2, 61, 18): one pixel more on each side and a further one below. In a
  // grid the frame is then cut back to stay within the cell.
  TRect f = text;
  ACanvas->MeasureTextRect(caption, f, flags);
  InflateRect(f, 1, 1);
  f.Bottom += 1;
  if (IsInplaceButton()) {
    f.Top = std::max<Integer>(f.Top, 1);
    f.Bottom = std::min<Integer>(f.Bottom, Height() - 1);
    f.Right = std::min<Integer>(f.Right, Width());
  }
  ACanvas->Brush()->SetColor(Color());
  ACanvas->Font()->SetColor(color);
  ACanvas->DrawFocusRect(f);
}

// ---------------------------------------------------------------------------
// Items

TcxButtonGroupItem::TcxButtonGroupItem(TCollection* ACollection) : TCollectionItem(ACollection) { ItemChanged(0); }

TcxButtonGroupItem::~TcxButtonGroupItem() = default;

void TcxButtonGroupItem::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TcxButtonGroupItem*>(Source)) {
    // The fields are copied directly instead of through their setters, so the owner hears of one
    // change and not of one for each field.
    FCaption = s->FCaption;
    FEnabled = s->FEnabled;
    FTag = s->FTag;
    ItemChanged(2);
    return;
  }
  TCollectionItem::Assign(Source);
}

void TcxButtonGroupItem::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  FCaption = Value;
  ItemChanged(2);
}

void TcxButtonGroupItem::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  ItemChanged(2);
}

// Passes the change to the collection together with the item's position. An item that is in no
// collection of this kind reports nothing. The constructor passes 0, and changes to an existing
// item pass 2.
void TcxButtonGroupItem::ItemChanged(Integer AOperation) {
  if (auto* items = dynamic_cast<TcxButtonGroupItems*>(Collection())) items->ReportItemChange(Index(), AOperation);
}

TcxButtonGroupItems::TcxButtonGroupItems(TPersistent* AOwner, TClass AItemClass) : TOwnedCollection(AOwner, AItemClass) {}

// Tells the owning properties which item changed. Index and operation are stored before Changed is
// called, so whoever reacts to it can read them while IsItemChanging is true; the flag is lowered
// again even if a listener throws. While the owner's changes are locked nothing is recorded or
// sent.
void TcxButtonGroupItems::ReportItemChange(Integer AIndex, Integer AOperation) {
  auto* p = dynamic_cast<TcxCustomEditProperties*>(GetOwner());
  if (!p || p->IsChangingLocked()) return;
  ChangedItemIndex = AIndex;
  ChangedItemOperation = AOperation;
  IsItemChanging = true;
  try {
    p->Changed();
  } catch (...) {
    IsItemChanging = false;
    throw;
  }
  IsItemChanging = false;
}

void TcxButtonGroupItems::Update(TCollectionItem*) {
  if (auto* p = dynamic_cast<TcxCustomEditProperties*>(GetOwner())) p->Changed();
}

// ---------------------------------------------------------------------------
// Button-group properties

TcxCustomButtonGroupProperties::TcxCustomButtonGroupProperties(TPersistent* AOwner)
    : TcxCustomGroupBoxProperties(AOwner) {
  // A virtual call made in a constructor reaches this class's own CreateItems, not an override, so
  // the collection made here holds plain button items. A derived class with its own item type has
  // to call InitItems again in its constructor.
  InitItems();
}

TcxCustomButtonGroupProperties::~TcxCustomButtonGroupProperties() {
  // The items are freed under an update lock, because a collection that is being emptied can call
  // Update and through it Changed on an object that is already being destroyed.
  BeginUpdate();
  FItems.reset();
  EndUpdate(false);
}

TcxButtonGroupItems* TcxCustomButtonGroupProperties::CreateItems() {
  return new TcxButtonGroupItems(this, TcxButtonGroupItem::StaticClass());
}

// Copies columns, items and word wrap under one lock, so listeners hear of the finished state
// rather than of half-copied properties. The lock is released on an exception too; otherwise these
// properties would stay silent from then on. A source of another class is left to the base.
void TcxCustomButtonGroupProperties::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TcxCustomButtonGroupProperties*>(Source);
  if (!s) {
    TcxCustomGroupBoxProperties::Assign(Source);
    return;
  }
  BeginUpdate();
  try {
    TcxCustomGroupBoxProperties::Assign(Source);
    SetColumns(s->FColumns);
    FItems->Assign(s->FItems.get());
    SetWordWrap(s->FWordWrap);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Stores at least 1, so zero or a negative number means a single column.
void TcxCustomButtonGroupProperties::SetColumns(Integer Value) { Store(FColumns, std::max<Integer>(Value, 1)); }

// Returns the number of columns that really get items, which can be lower than the number asked
// for, since items fill a column from top to bottom before the next begins. Example: 5 items with
// 4 columns need (5 + 3) / 4 = 2 rows, and 2 rows fill (5 + 1) / 2 = 3 columns, holding 2, 2 and
// 1. Without items the result is 0, so callers that divide by it raise it to 1.
Integer TcxCustomButtonGroupProperties::GetColumnCount() {
  Integer count = FItems->Count();
  Integer c = std::min(FColumns, count);
  if (count == 0) return c;
  if (c <= 0) c = 1;
  Integer rows = (count + c - 1) / c;
  return (count + rows - 1) / rows;
}

// Rounds up, so a last column that is not full still counts: 5 items in 3 columns give (5 + 2) / 3
// = 2 rows.
Integer TcxCustomButtonGroupProperties::GetRowCount() {
  Integer c = std::max<Integer>(GetColumnCount(), 1);
  return (FItems->Count() + c - 1) / c;
}

// ---------------------------------------------------------------------------
// Button group

TcxCustomButtonGroup::TcxCustomButtonGroup(TComponent* AOwner, bool AIsInplace,
                                           const TcxEditPropertiesFactory& AProperties)
    : TcxCustomGroupBox(AOwner, AIsInplace,
                        AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                          return new TcxCustomButtonGroupProperties(O);
                        }) {
  SetAutoSize(false);
  SetTabStop(true);
}

TcxCustomButtonGroup::~TcxCustomButtonGroup() {
  // Marked as going first, so that removing the buttons lays nothing out
  // again (a group freed directly, not by its owner, is not marked yet).
  Destroying();
  while (!FButtons.empty()) {
    TWinControl* b = FButtons.back();
    // The pointer leaves the list before the button is deleted, so group code that runs during the
    // deletion and walks FButtons does not meet a half-destroyed button.
    FButtons.pop_back();
    delete b;
  }
}

// The group counts as focused while one of its buttons has the focus. Code that must tell the two
// cases apart compares window handles or asks the buttons, as CheckItem and SetFocusNeedless do.
bool TcxCustomButtonGroup::Focused() {
  if (TcxCustomGroupBox::Focused()) return true;
  for (TWinControl* b : FButtons)
    if (b->Focused()) return true;
  return false;
}

bool TcxCustomButtonGroup::OwnsChildWindow(HWND AHandle) {
  for (TWinControl* b : FButtons)
    if (b->HandleAllocated() && b->Handle() == AHandle) return true;
  return false;
}

// Makes the button a child of the group and routes its events to the group's own handlers.
// Positions are shifted by the button's place: a press at (3, 4) on a button at (6, 20) reaches
// the group as (9, 24). The handlers capture the group and the button by pointer, which holds
// because the group deletes its buttons before it goes itself.
void TcxCustomButtonGroup::InitializeButton(TWinControl* AButton) {
  AButton->SetParentShowHint(false);
  AButton->SetParent(this);
  // The mouse on a button is the mouse on the group, in the group's
  // coordinates.
  AButton->OnMouseDown = [this, AButton](TObject*, TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // Marks the press as coming from a child while the group handles it. The mark is cleared on
    // the exception path as well, or later presses on the group itself would be taken for a
    // button's.
    SetInnerControlMouseDown(true);
    try {
      MouseDown(Button, Shift, X + AButton->Left(), Y + AButton->Top());
    } catch (...) {
      SetInnerControlMouseDown(false);
      throw;
    }
    SetInnerControlMouseDown(false);
  };
  AButton->OnMouseMove = [this, AButton](TObject*, TShiftState Shift, Integer X, Integer Y) {
    MouseMove(Shift, X + AButton->Left(), Y + AButton->Top());
  };
  AButton->OnMouseUp = [this, AButton](TObject*, TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    MouseUp(Button, Shift, X + AButton->Left(), Y + AButton->Top());
  };
  // Keys on a button are keys on the group (its events, its arrow keys
  // among the buttons, Escape restoring the value the user changed).
  AButton->OnKeyDown = [this](TObject*, Word& Key, TShiftState Shift) { KeyDown(Key, Shift); };
  AButton->OnKeyPress = [this](TObject*, char32_t& Key) { KeyPress(Key); };
  AButton->OnKeyUp = [this](TObject*, Word& Key, TShiftState Shift) { KeyUp(Key, Shift); };
  // Dragging over a button is dragging over the group.
  AButton->OnDragDrop = [this, AButton](TObject*, TObject* Source, Integer X, Integer Y) {
    DragDrop(Source, X + AButton->Left(), Y + AButton->Top());
  };
  AButton->OnDragOver = [this, AButton](TObject*, TObject* Source, Integer X, Integer Y, TDragState State,
                                        bool& Accept) {
    DragOver(Source, X + AButton->Left(), Y + AButton->Top(), State, Accept);
  };
  // The wheel over a button is left to the button's own handling.
  AButton->OnMouseWheel = [](TObject*, TShiftState, Integer, TPoint, bool& Handled) { Handled = false; };
}

// Buttons are added and removed at the end of the list, so those that stay keep their index, their
// window and possibly the focus. A new button joins FButtons before it is initialised, so group
// code that runs while the button gets its parent already finds it there.
void TcxCustomButtonGroup::SyncButtonCount(Integer ACount) {
  while (Integer(FButtons.size()) > ACount) {
    delete FButtons.back();
    FButtons.pop_back();
  }
  while (Integer(FButtons.size()) < ACount) {
    TWinControl* b = CreateButton();
    FButtons.push_back(b);
    InitializeButton(b);
  }
}

// The font comes from the group's base style, but the colours come from the style that applies at
// the moment, so hot, focused or disabled groups recolour their buttons without changing typeface.
void TcxCustomButtonGroup::UpdateButtonsStyle() {
  TcxContainerStyle* s = GetCurrentStyle();
  for (TWinControl* b : FButtons) {
    b->SetColor(s->Color());
    b->Font()->Assign(Style()->GetVisibleTextFont());
    b->Font()->SetColor(s->GetVisibleTextFont()->Color());
  }
}

// Brings the buttons into step with the items: first the count, then enabled state, style, cursor
// and bounds. Enabled state precedes style because an override of UpdateButtonsStyle may colour
// disabled buttons differently. A button is enabled only if both the group and its item are. The
// flag stops a change made here from starting a second pass inside the first.
void TcxCustomButtonGroup::UpdateButtons() {
  if (FUpdatingButtons) return;
  TFlag updating(FUpdatingButtons, true);
  TcxCustomButtonGroupProperties* p = ActiveProperties();
  SyncButtonCount(p->Items()->Count());
  for (Integer i = 0; i < Integer(FButtons.size()); ++i)
    FButtons[size_t(i)]->SetEnabled(Enabled() && p->Items()->Items(i)->Enabled());
  UpdateButtonsStyle();
  for (TWinControl* b : FButtons) b->SetCursor(Cursor());
  UpdateButtonBounds();
}

// Asks a temporary view data object for the numbers, so button windows are placed by the same
// metrics as items drawn without windows. View data of another kind leaves the metrics at their
// defaults.
void TcxCustomButtonGroup::GetButtonMetrics(bool AWithGlyph, TcxButtonMetrics& AMetrics) {
  AMetrics = TcxButtonMetrics();
  std::unique_ptr<TcxCustomEditViewData> vd(CreateViewData());
  if (auto* b = dynamic_cast<TcxButtonGroupViewData*>(vd.get())) b->GetButtonMetrics(AWithGlyph, AMetrics);
}

// Computes the item rectangles column by column. B is the outer rectangle; E holds border widths,
// not coordinates. Example: 5 items, 2 columns, 3 rows, B (0, 0, 200, 100), E (4, 20, 4, 4), width
// correction -6, offset 6, spacing 0. Column width is (200 - 6 - 4 - 4) / 2 = 93 and row height 76
// / 3 = 25. Item 4 lies in column 1, row 1: left 4 + 93 + 6 = 103, top 20 + 25 = 45, so (103, 45,
// 196, 70).
std::vector<TRect> cxCalculateButtonGroupPositions(Integer ACount, Integer AColumns, Integer ARows, const TRect& B,
                                                   const TRect& E, const TcxButtonMetrics& m) {
  std::vector<TRect> result;
  if (ACount <= 0) return result;
  const Integer C = std::max<Integer>(AColumns, 1), R = std::max<Integer>(ARows, 1);
  Integer cw = (B.Right + m.WidthCorrection - B.Left - E.Left - E.Right - (C - 1) * m.Spacing) / C;
  Integer fh = B.Bottom - B.Top - E.Top - E.Bottom;
  Integer rh = fh / R;
  // Pixels left over by the row division are split between top and bottom: 80 pixels for 3 rows
  // give rows of 26 with 2 over, so the first row starts 1 pixel lower.
  Integer top0 = B.Top + E.Top + (fh % R) / 2;
  for (Integer i = 0; i < ACount; ++i) {
    Integer k = i / R, j = i % R;
    Integer left = B.Left + E.Left + (cw + m.Spacing) * k + m.LeftOffset;
    Integer top = top0 + rh * j;
    result.emplace_back(left, top, left + cw, top + rh);
  }
  return result;
}

// Gives the item rectangles in the group's client coordinates, computed afresh from the current
// size and properties. UpdateButtonBounds places the windows by them and ActivateByMouse uses them
// to find the button under the pointer.
std::vector<TRect> TcxCustomButtonGroup::CalculateButtonPositions() {
  TcxCustomButtonGroupProperties* p = ActiveProperties();
  if (p->Items()->Count() == 0) return {};
  std::unique_ptr<TcxCustomEditViewData> vd(CreateViewData());
  std::unique_ptr<TcxCustomEditViewInfo> vi(GetEffectiveProperties()->CreateViewInfo());
  TRect E;
  vd->GetContentExtent(nullptr, vi.get(), E);
  TcxButtonMetrics m;
  GetButtonMetrics(false, m);
  return cxCalculateButtonGroupPositions(p->Items()->Count(), p->GetColumnCount(), p->GetRowCount(),
                                         TRect(0, 0, Width(), Height()), E, m);
}

// ---------------------------------------------------------------------------
// Item buttons drawn without their windows

TcxCustomEditViewInfo* TcxCustomButtonGroupProperties::CreateViewInfo() { return new TcxButtonGroupViewInfo(); }

TcxCustomEditViewData* TcxCustomButtonGroupProperties::CreateViewData(TcxCustomEditStyle* AStyle, bool AIsInplace,
                                                                      bool APreviewMode) {
  auto* vd = new TcxButtonGroupViewData(this, AStyle, AIsInplace);
  vd->PreviewMode = APreviewMode;
  return vd;
}

// Centres the glyph vertically in the item and puts it at the left edge when the caption stands on
// its right, otherwise at the right edge.
void TcxGroupBoxButtonViewInfo::GetGlyphRect(const TSize& AGlyphSize, TRect& R, bool, TAlignment AAlignment) {
  R.Top = Bounds.Top + (Bounds.Height() - AGlyphSize.cy) / 2;
  R.Left = AAlignment == taRightJustify ? Bounds.Left : Bounds.Right - AGlyphSize.cx;
  R.Right = R.Left + AGlyphSize.cx;
  R.Bottom = R.Top + AGlyphSize.cy;
}

void TcxButtonGroupViewInfo::DrawButton(TcxCanvas* ACanvas, Integer AButtonVisibleIndex) {
  auto* b = static_cast<TcxGroupBoxButtonViewInfo*>(ButtonsInfo[size_t(AButtonVisibleIndex)].get());
  TRect glyph;
  b->GetGlyphRect(GlyphSize, glyph, PaintCopyMode, ButtonAlignment);
  if (!PaintCopyMode && !IsButtonBackgroundTransparent(b)) PaintBackgroundRect(ACanvas, b->Bounds, false, glyph);
  DrawButtonGlyph(ACanvas, b, glyph);
  DrawButtonCaption(ACanvas, b, glyph);
}

bool TcxButtonGroupViewData::UsesNativeButtons() { return cxUseNativeTheme(Style->LookAndFeel()->NativeStyle(), teButton); }

Cardinal TcxButtonGroupViewData::GetCaptionTextFlags() {
  auto* p = static_cast<TcxCustomButtonGroupProperties*>(Properties);
  Cardinal flags = cxtfLeft | cxtfVCenter | cxtfShowPrefix;
  return flags | (p->WordWrap() ? cxtfWordBreak | cxtfNoClip : cxtfSingleLine);
}

// Answers two questions. With a width of 0 or more it keeps that width and finds the height the
// captions need; with a negative width it finds the natural size for the widest caption. Rows
// share one height, so the tallest caption sets them all. An empty group is one text line high.
// Without a canvas the shared screen canvas does the measuring.
void TcxButtonGroupViewData::GetFixedPartSize(TcxCanvas* ACanvas, bool, const TcxEditSizeProperties& ASizeProperties,
                                              TcxCustomEditViewInfo* AViewInfo, TSize& AMinContentSize,
                                              TSize& AFixedSize) {
  AMinContentSize = TSize(0, 0);
  auto* p = static_cast<TcxCustomButtonGroupProperties*>(Properties);
  TcxCanvas* c = ACanvas ? ACanvas : cxSharedScreenCanvas();
  c->Font()->Assign(Style->GetVisibleTextFont());
  const Integer count = p->Items()->Count();
  const Integer C = std::max<Integer>(p->GetColumnCount(), 1), R = std::max<Integer>(p->GetRowCount(), 1);
  TcxButtonMetrics m;
  GetButtonMetrics(true, m);
  const Integer vertOffsets = ContentParams.Offsets.Top + ContentParams.Offsets.Bottom;
  const Integer th = c->TextHeight("Zg") + vertOffsets;
  if (ASizeProperties.Width >= 0) {
    AFixedSize.cx = ASizeProperties.Width;
    if (count == 0) {
      AFixedSize.cy = th;
      return;
    }
    // The width left for one caption after borders, spacing, glyph and gap. Example: width 200, 2
    // columns, no in-place margins, correction -6, glyph 13 and gap 3 give 194 / 2 - 13 - 3 = 81.
    // The next line keeps it at 1 or more, so a very narrow group still has a valid width to wrap
    // in.
    Integer tw = (ASizeProperties.Width - InplaceEditParams.Left - InplaceEditParams.Right + m.SizeWidthCorrection -
                  (C - 1) * m.Spacing) / C - m.GlyphWidth - m.TextGap;
    tw = std::max<Integer>(tw, 1);
    Integer rowHeight = th;
    if (p->WordWrap())
      for (Integer i = 0; i < count; ++i) {
        const String& caption = p->Items()->Items(i)->Caption();
        if (caption.empty()) continue;
        TRect r(0, 0, tw, 0);
        c->MeasureTextRect(caption, r, cxtfLeft | cxtfTop | cxtfWordBreak | cxtfNoClip | cxtfShowPrefix);
        rowHeight = std::max<Integer>(rowHeight, r.Height() + vertOffsets);
      }
    AFixedSize.cy = rowHeight * R;
    // Outside a grid the border and the caption band belong to the height. In place the rows alone
    // make up the result.
    if (!IsInplace) {
      TRect E;
      GetContentExtent(ACanvas, AViewInfo, E);
      AFixedSize.cy += E.Top + E.Bottom;
    }
    return;
  }
  if (count == 0) {
    AFixedSize = TSize(0, th);
    return;
  }
  Integer widest = 0;
  for (Integer i = 0; i < count; ++i) widest = std::max<Integer>(widest, c->TextWidth(p->Items()->Items(i)->Caption()));
  // Example: a widest caption of 50, extra width 7, glyph 13, 2 columns, no spacing and a left
  // margin of 6 give (50 + 7 + 13) * 2 + 6 = 146.
  AFixedSize.cx = (widest + m.ExtraWidth + m.GlyphWidth) * C + (C - 1) * m.Spacing + m.LeftMargin;
  AFixedSize.cy = std::max<Integer>(m.GlyphHeight, th) * R;
}

void TcxButtonGroupViewData::Calculate(TcxCanvas* ACanvas, const TRect& ABounds, TPoint P, Integer AButton,
                                       TShiftState Shift, TcxCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  TcxGroupBoxViewData::Calculate(ACanvas, ABounds, P, AButton, Shift, AViewInfo, AIsMouseEvent);
  static_cast<TcxButtonGroupViewInfo*>(AViewInfo)->CaptionFlags = GetCaptionTextFlags();
}

TcxEditButtonStyle TcxButtonGroupViewData::GetButtonLookStyle(TcxCustomEditViewInfo* AViewInfo) {
  // In a grid the look-and-feel decides; elsewhere the group's border.
  if (IsInplace) {
    switch (Style->LookAndFeel()->Kind()) {
      case lfFlat: return btsFlat;
      case lfUltraFlat: return btsUltraFlat;
      case lfOffice11: return btsOffice11;
      default: return bts3D;
    }
  }
  TcxEditBorderStyle bs = Style->GetBorderStyle();
  if (bs == ebsUltraFlat) return btsUltraFlat;
  if (bs == ebsOffice11) return btsOffice11;
  // With the remaining border styles the computed border decides: no border or a 3D one gives 3D
  // buttons, and a different border gives flat ones.
  return AViewInfo->BorderStyle == cbsNone || AViewInfo->BorderStyle == cbs3D ? bts3D : btsFlat;
}

void TcxButtonGroupViewData::CalculateButtonsViewInfo(TcxCanvas*, const TRect& ABounds, TPoint P, Integer AButton,
                                                      TShiftState Shift, TcxCustomEditViewInfo* AViewInfo, bool) {
  auto* p = static_cast<TcxCustomButtonGroupProperties*>(Properties);
  // A group with its button windows shows those; the view draws the items
  // only where there are no windows (in place) or for a paint copy.
  const bool drawn = !Edit || Edit->InPaintCopyMode();
  const Integer count = drawn ? p->Items()->Count() : 0;
  AViewInfo->SetButtonCount(count);
  // Both are reset before the loop, so that an item which was hot or pressed in the last
  // calculation does not stay marked once the pointer has left it.
  AViewInfo->PressedButton = AViewInfo->SelectedButton = -1;
  if (count == 0) return;
  TRect E;
  GetContentExtent(nullptr, AViewInfo, E);
  TcxButtonMetrics m;
  GetButtonMetrics(false, m);
  const Integer rows = std::max<Integer>(p->GetRowCount(), 1);
  std::vector<TRect> rects = cxCalculateButtonGroupPositions(count, p->GetColumnCount(), rows, ABounds, E, m);
  const TcxEditButtonStyle look = GetButtonLookStyle(AViewInfo);
  const TcxEditButtonTransparency t = Style->ButtonTransparency();
  // Inactive transparency holds only while the editor is neither focused nor under the mouse.
  const bool transparent = t == ebtAlways || (t == ebtInactive && !Focused && !ContainerState.Contains(csfHotTracked));
  const bool native = UsesNativeButtons();
  for (Integer i = 0; i < count; ++i) {
    auto* b = static_cast<TcxGroupBoxButtonViewInfo*>(AViewInfo->ButtonsInfo[size_t(i)].get());
    b->ButtonIndex = i;
    b->Bounds = b->VisibleBounds = rects[size_t(i)];
    // Items run down the columns, so column and row come from the same division as the rectangles:
    // with 3 rows, item 4 is in column 1, row 1.
    b->Column = i / rows;
    b->Row = i % rows;
    b->Data.Caption = p->Items()->Items(i)->Caption();
    b->Data.Style = look;
    b->Data.NativeStyle = native;
    b->Data.Transparent = transparent;
    b->Data.BackgroundColor = AViewInfo->BackgroundColor;
    // The item under the mouse is hot, or pressed while the left button
    // went down on it and is held.
    Integer state = 1;
    if (!Enabled) {
      state = 0;
    } else if (!IsDesigning && b->Bounds.Contains(P)) {
      if (AButton == 0 && Shift.Contains(ssLeft)) {
        state = 2;
        AViewInfo->PressedButton = i;
      } else if (!Shift.Contains(ssLeft)) {
        state = 3;
        AViewInfo->SelectedButton = i;
      }
    }
    // Drawn items number their states 0 disabled, 1 normal, 2 pressed, 3 hot, unlike FState of
    // TcxRadioButton. An item stays normal when the left button is held over it but this is not
    // that button's own mouse event. The native state is derived from the number next, so the
    // number has to be stored first.
    b->Data.State = state;
    CalculateButtonNativeState(AViewInfo, b);
  }
}

// Stops at the shorter of the two lists, because the group can be resized after items were added
// or removed but before the buttons were brought into step.
void TcxCustomButtonGroup::UpdateButtonBounds() {
  std::vector<TRect> rects = CalculateButtonPositions();
  for (size_t i = 0; i < FButtons.size() && i < rects.size(); ++i) {
    const TRect& r = rects[i];
    FButtons[i]->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    if (auto* rb = dynamic_cast<TcxRadioButton*>(FButtons[i])) {
      Integer rows = std::max<Integer>(ActiveProperties()->GetRowCount(), 1);
      rb->Column = Integer(i) / rows;
      rb->Row = Integer(i) % rows;
    }
  }
}

// The focused button gets the key first. A key it has used comes back as 0 and is not offered to
// the base.
void TcxCustomButtonGroup::DoEditKeyDown(Word& Key, TShiftState Shift) {
  for (TWinControl* b : FButtons)
    if (b->Focused()) {
      ButtonKeyDown(b, Key, Shift);
      break;
    }
  if (Key != 0) TcxCustomGroupBox::DoEditKeyDown(Key, Shift);
}

// Finds the neighbour in a grid filled by columns, where n is the number of buttons in the current
// column. Example: 5 buttons in 3 rows form the columns 0-1-2 and 3-4. From button 4, j = 1 and n
// = 2, so Down has no target; from button 2, Right would need button 5 and stays too. Left from 4
// goes to 1. Other keys return unchanged, so the base still sees them.
void TcxCustomButtonGroup::ButtonKeyDown(TWinControl* AButton, Word& Key, TShiftState) {
  auto it = std::find(FButtons.begin(), FButtons.end(), AButton);
  if (it == FButtons.end()) return;
  Integer b = Integer(it - FButtons.begin()), count = Integer(FButtons.size());
  Integer R = std::max<Integer>(ActiveProperties()->GetRowCount(), 1);
  Integer k = b / R, j = b % R;
  Integer n = (b - j) + R > count ? count - (b - j) : R;
  Integer target = -1;
  switch (Key) {
    case VK_LEFT: if (k > 0) target = b - R; break;
    case VK_UP: if (j > 0) target = b - 1; break;
    case VK_RIGHT: if (b + R < count) target = b + R; break;
    case VK_DOWN: if (j < n - 1) target = b + 1; break;
    default: return;
  }
  // A neighbour that cannot take the focus, such as the button of a disabled item, is not skipped
  // over: the focus simply stays where it is.
  if (target >= 0 && FButtons[size_t(target)]->CanFocus()) FButtons[size_t(target)]->SetFocus();
  // Arrows stay among the group's buttons: at an edge the focus stays put
  // instead of the form moving it on.
  Key = 0;
}

void TcxCustomButtonGroup::PropertiesChanged(TObject* Sender) {
  // While a form file is being read the items may still be incomplete, so the buttons are not
  // rebuilt for every property that arrives.
  if (!ComponentState().Contains(csReading)) UpdateButtons();
  TcxCustomGroupBox::PropertiesChanged(Sender);
}

void TcxCustomButtonGroup::ContainerStyleChanged(TObject* Sender) {
  TcxCustomGroupBox::ContainerStyleChanged(Sender);
  if (!FButtons.empty()) UpdateButtons();
}

void TcxCustomButtonGroup::CreateHandle() {
  TcxCustomGroupBox::CreateHandle();
  UpdateButtons();
  UpdateDrawValue();
}

void TcxCustomButtonGroup::Resize() {
  TcxCustomGroupBox::Resize();
  UpdateButtonBounds();
}

void TcxCustomButtonGroup::DoCursorChanged() {
  TcxCustomGroupBox::DoCursorChanged();
  UpdateButtons();
}

void TcxCustomButtonGroup::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_ENABLEDCHANGED:
      TcxCustomGroupBox::Dispatch(Message);
      UpdateButtons();
      return;
    case WM_WINDOWPOSCHANGED:
      TcxCustomGroupBox::Dispatch(Message);
      // What shows through the group and its buttons has moved with it.
      if (!ComponentState().Contains(csDestroying) && HandleAllocated() && ShowsParentBackground())
        RedrawWindow(Handle(), nullptr, nullptr, RDW_ALLCHILDREN | RDW_INVALIDATE);
      return;
    default:
      TcxCustomGroupBox::Dispatch(Message);
  }
}

// Lets the click that opened the editor also act on the item under it. X and Y are in the parent's
// coordinates and are converted to the group's before the rectangles are searched. The button then
// gets a mouse message at its own centre: a press while the left button is down, otherwise a
// release.
void TcxCustomButtonGroup::ActivateByMouse(TShiftState Shift, Integer X, Integer Y, TcxCustomEditData*& AEditData) {
  Activate(AEditData);
  TPoint p(X, Y);
  if (Parent()) p = ScreenToClient(Parent()->ClientToScreen(p));
  std::vector<TRect> rects = CalculateButtonPositions();
  for (size_t i = 0; i < rects.size() && i < FButtons.size(); ++i) {
    if (!rects[i].Contains(p)) continue;
    TWinControl* b = FButtons[i];
    if (b->HandleAllocated())
      SendMessageW(b->Handle(), Shift.Contains(ssLeft) ? WM_LBUTTONDOWN : WM_LBUTTONUP, cxShiftStateToMouseKeys(Shift),
                   MAKELPARAM(rects[i].Width() / 2, rects[i].Height() / 2));
    break;
  }
}

// ---------------------------------------------------------------------------
// Radio group button

TcxCustomRadioGroupButton::TcxCustomRadioGroupButton(TComponent* AOwner) : TcxRadioButton(AOwner) {
  // The buttons look as the group's style says unless told otherwise.
  if (TcxCustomRadioGroup* g = RadioGroup()) LookAndFeel()->SetMaster(g->Style()->LookAndFeel());
}

// The button tries the action first; if it does not take it, the group's data binding gets the
// chance, so data actions work while the focus is on a button.
bool TcxCustomRadioGroupButton::ExecuteAction(TBasicAction* Action) {
  if (TcxRadioButton::ExecuteAction(Action)) return true;
  TcxCustomRadioGroup* g = RadioGroup();
  return g && g->DataBinding() && g->DataBinding()->ExecuteBindingAction(Action);
}

bool TcxCustomRadioGroupButton::UpdateAction(TBasicAction* Action) {
  if (TcxRadioButton::UpdateAction(Action)) return true;
  TcxCustomRadioGroup* g = RadioGroup();
  return g && g->DataBinding() && g->DataBinding()->UpdateBindingAction(Action);
}

bool TcxCustomRadioGroupButton::CanFocus() {
  TcxCustomRadioGroup* g = RadioGroup();
  if (!g) return TcxRadioButton::CanFocus();
  // A button of a disabled item stays out of reach as well.
  return TcxRadioButton::CanFocus() && g->CanFocusWithParentForm();
}

void TcxCustomRadioGroupButton::WndProc(TMessage& Message) {
  // The shortcuts of the group's menu work from its buttons.
  TcxCustomRadioGroup* g = RadioGroup();
  if (g && g->HandleInnerControlKey(Message)) return;
  if ((Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) && g && g->DragMode() == dmAutomatic &&
      !g->ComponentState().Contains(csDesigning)) {
    // A group dragged automatically starts dragging from any of its
    // buttons, and the button is not pressed.
    g->BeginDrag(false);
    return;
  }
  if (Message.Msg == WM_LBUTTONDOWN) {
    // Focus arrives while the press is still being handled, so DoEnter sees this flag and does not
    // check the button. The click that follows on release does that, and the item is chosen once.
    TFlag byMouse(FFocusingByMouse, true);
    TcxRadioButton::WndProc(Message);
    return;
  }
  TcxRadioButton::WndProc(Message);
}

void TcxCustomRadioGroupButton::DefaultHandler(TMessage& Message) {
  if (TcxCustomRadioGroup* g = RadioGroup(); g && g->InnerControlDefaultHandler(Message)) return;
  TcxRadioButton::DefaultHandler(Message);
}

// The owner is the link to the group. For a button owned by something else this is null, and the
// callers then fall back to the behaviour of a plain radio button.
TcxCustomRadioGroup* TcxCustomRadioGroupButton::RadioGroup() const { return dynamic_cast<TcxCustomRadioGroup*>(Owner()); }

bool TcxCustomRadioGroupButton::IsInplaceButton() { return RadioGroup() && RadioGroup()->IsInplace(); }

// Shows a value on the button without treating it as a choice by the user. FClicksDisabled
// suppresses the click that checking would raise, and FInternalSettingChecked keeps Click from
// reporting to the group. Without them, setting the value would come back through ButtonChecked
// and set it again.
void TcxCustomRadioGroupButton::SetCheckedQuietly(bool AChecked) {
  TFlag internal(FInternalSettingChecked, true);
  bool old = FClicksDisabled;
  FClicksDisabled = true;
  SetCheckedValue(AChecked);
  FClicksDisabled = old;
}

void TcxCustomRadioGroupButton::Click() {
  TcxRadioButton::Click();
  if (!FInternalSettingChecked && Checked())
    if (TcxCustomRadioGroup* g = RadioGroup()) g->ButtonChecked(this);
}

void TcxCustomRadioGroupButton::DoEnter() {
  TcxCustomRadioGroup* g = RadioGroup();
  if (!g) {
    TcxRadioButton::DoEnter();
    return;
  }
  // Calls TRadioButton directly and passes over TcxRadioButton::DoEnter, which would check the
  // button without asking whether the group may be edited.
  TRadioButton::DoEnter();
  g->UpdateStateFromCursor();
  // A click checks the button itself when it is released; a grid's group
  // keeps its value until the user picks an item.
  if (!Checked() && !g->IsInplace() && !FFocusingByMouse && g->RequestEditing()) {
    // Reached only after RequestEditing has agreed. That question stands last in the condition, so
    // it is not put to the group when the button is already checked, sits in a grid or is being
    // focused by the mouse.
    FClicksDisabled = true;
    SetCheckedValue(true);
    FClicksDisabled = false;
    if (!ComponentState().Contains(csLoading)) Click();
  }
}

void TcxCustomRadioGroupButton::DoExit() {
  TcxRadioButton::DoExit();
  if (TcxCustomRadioGroup* g = RadioGroup()) g->UpdateStateFromCursor();
}

void TcxCustomRadioGroupButton::Dispatch(TMessage& Message) {
  if (Message.Msg == CN_COMMAND) {
    // Asking the group may run event handlers that cause another command for this button. It is
    // dropped while the first is being handled, so one click gives one change.
    if (FIsClickLocked) return;
    TFlag locked(FIsClickLocked, true);
    // A click checks the button only when the group may change and enters
    // editing (asking its OnEditing and its data).
    const WORD code = HIWORD(Message.WParam);
    TcxCustomRadioGroup* g = RadioGroup();
    // CanModify comes first, so a read-only group is not asked to begin editing. Returning here
    // swallows the click and the button stays unchecked; a click on the button already checked
    // needs no permission.
    if ((code == BN_CLICKED || code == BN_DOUBLECLICKED) && g && !Checked() && !(g->CanModify() && g->RequestEditing()))
      return;
    try {
      TcxRadioButton::Dispatch(Message);
    } catch (...) {
      // An exception from a handler is shown by the application here, so that it does not pass out
      // through a window message. Without an application object it is thrown on.
      if (Application) Application->HandleException(this);
      else throw;
    }
    return;
  }
  TcxRadioButton::Dispatch(Message);
  // The focus coming to or leaving a button is the group's focus change,
  // unless it moves between the button and the group itself.
  if ((Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS) && !ComponentState().Contains(csDestroying))
    if (TcxCustomRadioGroup* g = RadioGroup())
      if (!g->HandleAllocated() || HWND(Message.WParam) != g->Handle()) g->DoInnerFocusChanged();
  // In a grid the arrows move among the group's buttons by columns and rows
  // (the group's KeyDown); elsewhere the form moves the focus to the next or
  // previous button, round the group. Tab stays with a group that wants it
  // (in a grid), unless Ctrl is down.
  if (Message.Msg == WM_GETDLGCODE)
    if (TcxCustomRadioGroup* g = RadioGroup()) {
      if (g->IsInplace()) Message.Result |= DLGC_WANTARROWS;
      if (g->WantsTabKey() && GetKeyState(VK_CONTROL) >= 0) Message.Result |= DLGC_WANTTAB;
    }
}

void TcxCustomRadioGroupButton::KeyPress(char32_t& Key) {
  TcxRadioButton::KeyPress(Key);
  // A read-only group takes no Space or Backspace.
  if ((Key == U' ' || Key == 8) && RadioGroup() && !RadioGroup()->CanModify()) Key = 0;
}

// ---------------------------------------------------------------------------
// Radio items and properties

void TcxRadioGroupItem::Assign(TPersistent* Source) {
  // The value is copied before the base runs, because the base reports the change at its end and
  // listeners must then see caption and value together.
  if (auto* s = dynamic_cast<TcxRadioGroupItem*>(Source)) FValue = s->FValue;
  TcxButtonGroupItem::Assign(Source);
}

void TcxRadioGroupItem::SetValue(const Variant& AValue) {
  if (cxVarSameTypeAndValue(FValue, AValue)) return;
  FValue = AValue;
  ItemChanged(2);
}

TcxCustomRadioGroupProperties::TcxCustomRadioGroupProperties(TPersistent* AOwner)
    : TcxCustomButtonGroupProperties(AOwner) {
  // The base constructor has already made a collection of plain items, since an override is out of
  // reach while the base is being built. This second call replaces it with one of
  // TcxRadioGroupItem, the type Items(i) hands out.
  InitItems();
}

TClass TcxCustomRadioGroupProperties::GetContainerClass() { return TcxRadioGroup::StaticClass(); }

TcxButtonGroupItems* TcxCustomRadioGroupProperties::CreateItems() {
  return new TcxButtonGroupItems(this, TcxRadioGroupItem::StaticClass());
}

void TcxCustomRadioGroupProperties::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TcxCustomRadioGroupProperties*>(Source);
  if (!s) {
    TcxCustomButtonGroupProperties::Assign(Source);
    return;
  }
  // The base takes and releases a lock of its own. This outer one keeps its release from
  // announcing the change before the default caption and default value have been copied.
  BeginUpdate();
  try {
    TcxCustomButtonGroupProperties::Assign(Source);
    SetDefaultCaption(s->FDefaultCaption);
    SetDefaultValue(s->FDefaultValue);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TcxCustomRadioGroupProperties::SetDefaultValue(const Variant& Value) {
  if (cxVarSameTypeAndValue(FDefaultValue, Value)) return;
  FDefaultValue = Value;
  Changed();
}

// Does not shrink to the columns that get filled, as the base does: 5 items with Columns set to 4
// give 4 here and 3 there. An empty group gives 1.
Integer TcxCustomRadioGroupProperties::GetColumnCount() {
  Integer count = Items()->Count();
  return std::max<Integer>(std::min(Columns(), count), 1);
}

// Finds the first item that stands for the value, or -1. An item without a value of its own is
// matched by its caption. Example: with "Red" (no value) and "Green" (value 2), the text "Red"
// gives 0 and the number 2 gives 1, while a null value passes over "Red". With duplicate values
// the earlier item wins.
Integer TcxCustomRadioGroupProperties::GetItemIndexOfValue(const Variant& AValue) {
  for (Integer i = 0; i < Items()->Count(); ++i) {
    TcxRadioGroupItem* item = Items(i);
    if (item->Value().IsNull()) {
      if (!AValue.IsNull() && !AValue.IsEmpty() && item->Caption() == VarToStr(AValue)) return i;
    } else if (cxVarEqualsStrict(item->Value(), AValue)) {
      return i;
    }
  }
  return -1;
}

// Two values look the same if they lead to the same item, so two different values without an item
// also count as equal: both give -1.
bool TcxCustomRadioGroupProperties::SameDisplayValue(const Variant& V1, const Variant& V2) {
  return GetItemIndexOfValue(V1) == GetItemIndexOfValue(V2);
}

// The display value of a radio group is the item index. DisplayToEditValue goes the other way,
// from an index to the item's value.
void TcxCustomRadioGroupProperties::PrepareDisplayValue(const Variant& AEditValue, Variant& ADisplayValue, bool) {
  ADisplayValue = Variant(GetItemIndexOfValue(AEditValue));
}

String TcxCustomRadioGroupProperties::GetDisplayText(const Variant& AEditValue, bool, bool) {
  Integer i = GetItemIndexOfValue(AEditValue);
  return i < 0 ? FDefaultCaption : Items(i)->Caption();
}

// ---------------------------------------------------------------------------
// Radio group

TcxCustomRadioGroup::TcxCustomRadioGroup(TComponent* AOwner, bool AIsInplace, const TcxEditPropertiesFactory& AProperties)
    : TcxCustomButtonGroup(AOwner, AIsInplace,
                           AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                             return new TcxCustomRadioGroupProperties(O);
                           }) {
  cxRadioGroupUnitStartup();
  // Nothing can be dropped on a radio group: its children are its buttons.
  TControlStyle style = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable};
  if (ControlStyle().Contains(csParentBackground)) style += csParentBackground;
  SetControlStyle(style);
}

bool TcxCustomRadioGroup::IsLoadingOrUpdating() const {
  return ComponentState().Contains(csLoading) || ComponentState().Contains(csUpdating);
}

// In these states ItemIndex reports a stored number instead of looking at the buttons, which may
// not exist yet while a form is loading.
bool TcxCustomRadioGroup::KeepsStoredItemIndex() const {
  return IsLoadingOrUpdating() || ComponentState().Contains(csDesigning);
}

TWinControl* TcxCustomRadioGroup::CreateButton() {
  auto* b = new TcxCustomRadioGroupButton(this);
  // The group is passed as owner, which is how the button finds it through RadioGroup. Captions
  // and drag settings are not set here; UpdateButtons applies them to new and old buttons alike.
  b->SetParentBackground(ParentBackground());
  return b;
}

void TcxCustomRadioGroup::SetDragMode(TDragMode Value) {
  TcxCustomButtonGroup::SetDragMode(Value);
  for (TWinControl* b : FButtons) b->SetDragMode(Value);
}

void TcxCustomRadioGroup::SetDragKind(TDragKind Value) {
  TcxCustomButtonGroup::SetDragKind(Value);
  for (TWinControl* b : FButtons) b->SetDragKind(Value);
}

void TcxCustomRadioGroup::ParentBackgroundToggled() {
  TcxCustomButtonGroup::ParentBackgroundToggled();
  for (TWinControl* b : FButtons) b->SetParentBackground(ParentBackground());
}

bool TcxCustomRadioGroup::IsInternalControl(TControl* AControl) {
  if (!AControl) return false;
  return TcxCustomButtonGroup::IsInternalControl(AControl) ||
         std::find(FButtons.begin(), FButtons.end(), AControl) != FButtons.end();
}

// Once no button has the focus, the base's Focused can be true only for the group itself. So a
// request to focus the group counts as needless when the group holds the focus, but not when one
// of its buttons does.
bool TcxCustomRadioGroup::SetFocusNeedless() {
  for (TWinControl* b : FButtons)
    if (b->Focused()) return false;
  return TcxCustomButtonGroup::Focused();
}

void TcxCustomRadioGroup::Resize() {
  TcxCustomButtonGroup::Resize();
  if (ComponentState().Contains(csDesigning) && HasNativeParentBackground() && HandleAllocated())
    ::InvalidateRect(Handle(), nullptr, TRUE);
}

TcxCustomRadioGroupButton* TcxCustomRadioGroup::Button(Integer Index) const {
  // An index outside the buttons gives null, so callers may pass the -1 of CheckedIndex or of a
  // failed lookup straight in and test the result.
  return Index >= 0 && Index < Integer(FButtons.size()) ? static_cast<TcxCustomRadioGroupButton*>(FButtons[size_t(Index)])
                                                         : nullptr;
}

// ---------------------------------------------------------------------------
// Radio group view data and view info

TcxCustomEditViewInfo* TcxCustomRadioGroupProperties::CreateViewInfo() { return new TcxCustomRadioGroupViewInfo(); }

TcxCustomEditViewData* TcxCustomRadioGroupProperties::CreateViewData(TcxCustomEditStyle* AStyle, bool AIsInplace,
                                                                     bool APreviewMode) {
  auto* vd = new TcxCustomRadioGroupViewData(this, AStyle, AIsInplace);
  vd->PreviewMode = APreviewMode;
  return vd;
}

namespace {
// Chooses the painter as TcxRadioButton::DrawItem does, so drawn items and button windows reserve
// the same glyph size. Without a painter it assumes 13 by 13.
TSize RadioGlyphSize(TcxLookAndFeel* ALookAndFeel) {
  TcxLookAndFeelPainterClass painter = ALookAndFeel->PainterForObjectType(totButton);
  if (!painter) painter = ALookAndFeel->ActivePainter();
  return painter ? painter->CalcRadioButtonSize() : TSize(13, 13);
}
}  // namespace

void TcxCustomRadioGroupViewData::Calculate(TcxCanvas* ACanvas, const TRect& ABounds, TPoint P, Integer AButton,
                                            TShiftState Shift, TcxCustomEditViewInfo* AViewInfo, bool AIsMouseEvent) {
  auto* vi = static_cast<TcxCustomRadioGroupViewInfo*>(AViewInfo);
  // Set before the base calculates, so the layout can rely on the caption standing to the right of
  // the glyph.
  vi->ButtonAlignment = taRightJustify;
  TcxButtonGroupViewData::Calculate(ACanvas, ABounds, P, AButton, Shift, AViewInfo, AIsMouseEvent);
  vi->GlyphSize = RadioGlyphSize(Style->LookAndFeel());
  vi->BackgroundColor = Style->Color();
}

void TcxCustomRadioGroupViewData::PrepareViewInfoForPaint(TcxCanvas*, const Variant& AEditValue,
                                                          TcxCustomEditViewInfo* AViewInfo) {
  auto* vi = static_cast<TcxCustomRadioGroupViewInfo*>(AViewInfo);
  // A preview has no real value to look up, so it shows the first item as checked.
  vi->ItemIndex = PreviewMode ? 0 : static_cast<TcxCustomRadioGroupProperties*>(Properties)->GetItemIndexOfValue(AEditValue);
  vi->PaintOptions = ComputePaintOptions();
}

// The first three numbers place the items, the rest measure the group's size. With no borders and
// one column at width 100, a stand-alone item runs from 6 to 100: shifted by 6 and shortened by 6.
// In place it runs from 1 to 99, which leaves one pixel free on both sides. Callers that only need
// positions pass false and are spared the look at the glyph.
void TcxCustomRadioGroupViewData::GetButtonMetrics(bool AWithGlyph, TcxButtonMetrics& AMetrics) {
  AMetrics = TcxButtonMetrics();
  AMetrics.LeftOffset = IsInplace ? 1 : 6;
  AMetrics.WidthCorrection = IsInplace ? -2 : -6;
  AMetrics.Spacing = 0;
  if (!AWithGlyph) return;
  TSize g = RadioGlyphSize(Style->LookAndFeel());
  AMetrics.GlyphWidth = g.cx;
  AMetrics.GlyphHeight = g.cy;
  const bool native = UsesNativeButtons();
  AMetrics.ExtraWidth = native ? 5 : 7;
  AMetrics.TextGap = native ? 1 : 3;
  AMetrics.LeftMargin = IsInplace ? 1 : 6;
  AMetrics.SizeWidthCorrection = IsInplace ? -5 : -6;
}

void TcxCustomRadioGroupViewData::CalculateButtonNativeState(TcxCustomEditViewInfo* AViewInfo,
                                                             TcxGroupBoxButtonViewInfo* AButton) {
  if (!AButton->Data.NativeStyle) return;
  auto* vi = static_cast<TcxCustomRadioGroupViewInfo*>(AViewInfo);
  // Radio part states: unchecked 1 normal, 2 hot, 3 pressed, 4 disabled;
  // checked 5 to 8 in the same order.
  static const Integer byState[] = {4, 1, 3, 2};
  AButton->Data.NativePart = 2;   // the button theme's radio part
  // Example: a hot item has state 3, which maps to 2; if it is also the checked one, 4 is added
  // and the theme state is 6, checked and hot. The clamp keeps an unexpected state inside the
  // table.
  AButton->Data.NativeState = byState[std::clamp<Integer>(AButton->Data.State, 0, 3)] + (vi->ItemIndex == AButton->ButtonIndex ? 4 : 0);
  HTHEME theme = ThemeServices()->Theme(teButton);
  AButton->Data.PartiallyTransparent =
      theme && IsThemeBackgroundPartiallyTransparent(theme, AButton->Data.NativePart, AButton->Data.NativeState);
}

TcxEditButtonViewInfo* TcxCustomRadioGroupViewInfo::CreateButtonViewInfo() { return new TcxRadioGroupButtonViewInfo(); }

void TcxRadioGroupButtonViewInfo::GetGlyphRect(const TSize& AGlyphSize, TRect& R, bool AIsPaintCopy, TAlignment AAlignment) {
  TcxGroupBoxButtonViewInfo::GetGlyphRect(AGlyphSize, R, AIsPaintCopy, AAlignment);
  // In a paint copy a non-native glyph moves one pixel to the right, the same offset a stand-alone
  // non-native button gives its own glyph in DrawItem.
  if (AIsPaintCopy && !Data.NativeStyle) OffsetRect(R, 1, 0);
}

bool TcxCustomRadioGroupViewInfo::IsButtonBackgroundTransparent(TcxGroupBoxButtonViewInfo* AButton) {
  return Transparent || (AButton->Data.NativeStyle && AButton->Data.PartiallyTransparent);
}

void TcxCustomRadioGroupViewInfo::DrawButtonGlyph(TcxCanvas* ACanvas, TcxGroupBoxButtonViewInfo* AButton,
                                                  const TRect& AGlyphRect) {
  ACanvas->PushClipRegion();
  // Limits the glyph to its item, so one that is larger than its row does not spill into the
  // neighbouring item.
  ACanvas->IntersectClip(AButton->Bounds);
  TcxLookAndFeelKind kind;
  switch (AButton->Data.Style) {
    case btsFlat: kind = lfFlat; break;
    case btsUltraFlat: kind = lfUltraFlat; break;
    case btsOffice11: kind = lfOffice11; break;
    default: kind = lfStandard; break;
  }
  TcxLookAndFeelPainterClass painter = Painter ? Painter : cxGetEditPainterClass(AButton->Data.NativeStyle, kind);
  // Ordered by Data.State as CalculateButtonsViewInfo sets it: disabled, normal, pressed, hot.
  // Changing one without the other would draw the wrong state.
  static const TcxButtonState states[] = {cxbsDisabled, cxbsNormal, cxbsPressed, cxbsHot};
  if (painter)
    painter->PaintRadioButton(ACanvas, AGlyphRect.Left, AGlyphRect.Top, states[std::clamp<Integer>(AButton->Data.State, 0, 3)],
                              ItemIndex == AButton->ButtonIndex, false,
                              IsButtonBackgroundTransparent(AButton) ? clDefault : BackgroundColor, IsDesigning);
  ACanvas->PopClipRegion();
}

void TcxCustomRadioGroupViewInfo::DrawButtonCaption(TcxCanvas* ACanvas, TcxGroupBoxButtonViewInfo* AButton,
                                                    const TRect& AGlyphRect) {
  if (Font) ACanvas->SetFont(Font);
  ACanvas->Font()->SetColor(TextColor);
  TRect text = AButton->Bounds;
  if (ButtonAlignment == taRightJustify)
    text.Left = AGlyphRect.Right;
  else
    text.Right = AGlyphRect.Left;
  if (AButton->Data.NativeStyle) {
    text.Left += 3;
    text.Top -= 1;
    text.Bottom += 1;
  } else {
    text.Left += 5;
    text.Right -= 1;
  }
  if (PaintCopyMode) OffsetRect(text, 0, -1);
  ACanvas->Brush()->SetStyle(bsClear);
  ACanvas->PaintText(AButton->Data.Caption, text, CaptionFlags, true);
  ACanvas->Brush()->SetStyle(bsSolid);
  // Outside a grid the focus frame marks the checked item's caption. It follows the text as in
  // TcxRadioButton::DrawCaption: one pixel around it and one more below.
  if (!IsInplace && Focused && !AButton->Data.Caption.empty() && ItemIndex == AButton->ButtonIndex) {
    TRect f = text;
    ACanvas->MeasureTextRect(AButton->Data.Caption, f, CaptionFlags);
    InflateRect(f, 1, 1);
    f.Bottom += 1;
    ACanvas->Brush()->SetColor(BackgroundColor);
    ACanvas->DrawFocusRect(f);
  }
}

Integer TcxCustomRadioGroup::CheckedIndex() const {
  for (Integer i = 0; i < Integer(FButtons.size()); ++i)
    if (static_cast<TcxCustomRadioGroupButton*>(FButtons[size_t(i)])->Checked()) return i;
  return -1;
}

Integer TcxCustomRadioGroup::ItemIndex() {
  if (KeepsStoredItemIndex()) return FStoredItemIndex;
  return CheckedIndex();
}

// Sets the value of the item at this index and leaves the checking to SetEditValueChecked. The
// index is clamped: with 3 items, 7 becomes 2 and -5 becomes -1, which stands for the default
// value. The buttons are synchronised first because their count is the upper limit. While loading
// or updating the number is merely stored, and Loaded applies it later.
void TcxCustomRadioGroup::SetItemIndex(Integer Value) {
  if (!IsLoadingOrUpdating()) {
    if (FButtons.size() != size_t(ActiveProperties()->Items()->Count())) UpdateButtons();
    Integer index = std::clamp<Integer>(Value, -1, Integer(FButtons.size()) - 1);
    Variant v;
    DisplayToEditValue(Variant(index), v, false);
    SetEditValueChecked(v, true, false);
  }
  if (KeepsStoredItemIndex()) FStoredItemIndex = Value;
}

// Turns an item index into the value to store. An item without a value yields its caption, which
// GetItemIndexOfValue matches again, so the round trip leads back to that item unless an earlier
// one matches too. An empty index or one outside the items gives the default value.
void TcxCustomRadioGroup::DisplayToEditValue(const Variant& ADisplayValue, Variant& AEditValue, bool) {
  Integer i = ADisplayValue.IsNull() || ADisplayValue.IsEmpty() ? -1 : ADisplayValue.AsInteger();
  TcxCustomRadioGroupProperties* p = ActiveProperties();
  if (i < 0 || i >= p->Items()->Count()) {
    AEditValue = p->DefaultValue();
    return;
  }
  TcxRadioGroupItem* item = p->Items(i);
  AEditValue = item->Value().IsNull() ? Variant(item->Caption()) : item->Value();
}

void TcxCustomRadioGroup::GetDisplayText(String& AText) { AText = ActiveProperties()->GetDisplayText(EditValue()); }

void TcxCustomRadioGroup::InternalSetEditValue(const Variant& Value, bool AValidate) {
  SetEditValueChecked(Value, AValidate, false);
}

// The common path for value changes from code and from a click. It stores the value, looks up its
// item, moves the check and notifies. A click has already moved the check, so comparing indexes
// would show no difference; AFromButton forces the notification in that case. Change events are
// held throughout, so handlers see value and buttons in agreement, and the hold is released on an
// exception too.
void TcxCustomRadioGroup::SetEditValueChecked(const Variant& Value, bool AValidate, bool AFromButton) {
  HoldChangeEvents(true);
  try {
    TcxCustomEdit::InternalSetEditValue(Value, AValidate);
    if (FButtons.size() != size_t(ActiveProperties()->Items()->Count())) UpdateButtons();
    Integer i = ActiveProperties()->GetItemIndexOfValue(Value);
    if (AFromButton || i != CheckedIndex()) {
      CheckItem(i, AFromButton);
      MarkChangedAndClick();
      NotifyChange();
    } else if (!EditModified()) {
      SetModified(false);
    }
  } catch (...) {
    HoldChangeEvents(false);
    throw;
  }
  HoldChangeEvents(false);
  UpdateStateFromCursor();
}

// Shows the item as checked, unless the button that was clicked has done so itself. Checking one
// radio button clears its siblings, so only an index below 0 needs an explicit uncheck of the
// current button.
void TcxCustomRadioGroup::CheckItem(Integer AIndex, bool AFromButton) {
  if (!AFromButton) {
    if (AIndex < 0) {
      if (auto* b = Button(CheckedIndex())) b->SetCheckedQuietly(false);
    } else if (auto* b = Button(AIndex)) {
      b->SetCheckedQuietly(true);
    }
  }
  // If a button rather than the group's own window has the focus, the focus follows the check, so
  // the arrow keys go on from the item that is now chosen.
  if (TcxCustomButtonGroup::Focused() && HandleAllocated() && FocusedWindow() != Handle())
    if (auto* b = Button(AIndex))
      if (b->CanFocus() && !b->Focused()) b->SetFocus();
  if (KeepsStoredItemIndex()) FStoredItemIndex = AIndex;
}

// Entry point for a button the user has checked: finds its index, turns it into a value and stores
// it. A read-only group puts the check back on the item of its current value instead. The hold on
// events here encloses the one in SetEditValueChecked, so they go out after both have been
// released.
void TcxCustomRadioGroup::ButtonChecked(TcxCustomRadioGroupButton* AButton) {
  auto it = std::find(FButtons.begin(), FButtons.end(), AButton);
  if (it == FButtons.end()) return;
  Integer index = Integer(it - FButtons.begin());
  if (!CanModify()) {
    // A read-only group keeps showing its value.
    CheckItem(ActiveProperties()->GetItemIndexOfValue(EditValue()), false);
    return;
  }
  HoldChangeEvents(true);
  try {
    TFlag user(FUserAction, Focused());
    if (!IsLoadingOrUpdating()) {
      Variant v;
      DisplayToEditValue(Variant(index), v, false);
      SetEditValueChecked(v, true, true);
    }
  } catch (...) {
    HoldChangeEvents(false);
    throw;
  }
  HoldChangeEvents(false);
  // Posting waits until the held change events are out, so handlers have seen the new value first.
  // It needs the focus and a value that can be posted, and a value that fails validation is not
  // posted.
  if (Focused() && ActiveProperties()->ImmediatePost() && CanPostValue())
    if (ValidateInput(true)) PostValue(false);
}

void TcxCustomRadioGroup::UpdateButtonsStyle() {
  TcxCustomButtonGroup::UpdateButtonsStyle();
  // The buttons take the look their items would be drawn with; the rest of
  // their look-and-feel follows the group's style (their master).
  TcxLookAndFeelKind kind = lfStandard;
  std::unique_ptr<TcxCustomEditViewData> vd(CreateViewData());
  if (auto* bvd = dynamic_cast<TcxButtonGroupViewData*>(vd.get()); bvd && GetViewInfo()) {
    switch (bvd->GetButtonLookStyle(GetViewInfo())) {
      case btsFlat: kind = lfFlat; break;
      case btsUltraFlat: kind = lfUltraFlat; break;
      case btsOffice11: kind = lfOffice11; break;
      default: kind = lfStandard; break;
    }
  }
  for (TWinControl* w : FButtons) {
    auto* b = static_cast<TcxCustomRadioGroupButton*>(w);
    b->LookAndFeel()->SetKind(kind);
    // In an enabled group the base has given the buttons the group's current colour, so the button
    // of a disabled item still has to be given the disabled text colour.
    if (!b->Enabled()) b->Font()->SetColor(StyleDisabled()->GetVisibleTextFont()->Color());
    b->SetTransparent(Transparent());
  }
}

// Adds captions, word wrap, drag settings and the check to what the base does. Example: items A
// and B with B checked; when C is inserted in front, a third button is added at the end and button
// 1 is still the checked one. B's value now has index 2, so the last step moves the check there.
// The value itself does not change.
void TcxCustomRadioGroup::UpdateButtons() {
  if (FUpdatingButtons) return;
  Integer index = ActiveProperties()->GetItemIndexOfValue(EditValue());
  TcxCustomButtonGroup::UpdateButtons();
  TcxCustomRadioGroupProperties* p = ActiveProperties();
  for (Integer i = 0; i < Integer(FButtons.size()); ++i) {
    auto* b = Button(i);
    b->SetCaption(p->Items(i)->Caption());
    b->SetWordWrapCaption(p->WordWrap());
    // Dragging as the group drags, however its settings were made (a form
    // file may set them before the buttons exist).
    b->SetDragMode(DragMode());
    b->SetDragKind(DragKind());
  }
  if (!IsLoadingOrUpdating() && CheckedIndex() != index) CheckItem(index, false);
}

void TcxCustomRadioGroup::GetTabOrderList(std::vector<TWinControl*>& List) {
  TcxCustomButtonGroup::GetTabOrderList(List);
  // Entries for the buttons are taken out before they are added again below in item order, so no
  // button is listed twice.
  List.erase(std::remove_if(List.begin(), List.end(),
                            [this](TWinControl* c) {
                              return c == this || std::find(FButtons.begin(), FButtons.end(), c) != FButtons.end();
                            }),
             List.end());
  if ((TabStop() || Focused()) && ItemIndex() != -1)
    for (TWinControl* b : FButtons)
      if (b->Enabled()) List.push_back(b);
}

// After the base has activated the editor, the focus goes to the checked button, or to the first
// one if no item is chosen. Unlike DoEnter outside a grid, this does not check an in-place button.
TcxCustomEditData* TcxCustomRadioGroup::Activate(TcxCustomEditData*& AEditData) {
  TcxCustomEditData* result = TcxCustomButtonGroup::Activate(AEditData);
  if (!FButtons.empty()) {
    Integer index = ItemIndex();
    if (auto* b = Button(index < 0 ? 0 : index); b && b->CanFocus()) b->SetFocus();
  }
  return result;
}

// Passes the focus on to the checked button. If there is none, or it cannot take the focus, the
// group's own window takes it.
void TcxCustomRadioGroup::SetFocus() {
  if (auto* b = Button(CheckedIndex()); b && b->CanFocus()) {
    b->SetFocus();
    return;
  }
  TcxCustomButtonGroup::SetFocus();
}

void TcxCustomRadioGroup::Dispatch(TMessage& Message) {
  // The caption's accelerator focuses the first button in tab order: the
  // checked one.
  if (Message.Msg == CM_DIALOGCHAR && IsAccel(Word(Message.WParam), Caption()) && CanFocus()) {
    TFlag selecting(FSelectingByAccel, true);
    SelectFirst();
    Message.Result = 1;
    return;
  }
  TcxCustomButtonGroup::Dispatch(Message);
}

// The base call comes first because it ends the loading state, in which SetItemIndex would merely
// store the number. An unbound group then takes its default value, and a stored index of 0 or more
// overrides it; -1 leaves the default in place. Changes and clicks are held meanwhile, since
// loading is not an edit. The closing UpdateButtons makes up for the updates skipped while the
// form was being read.
void TcxCustomRadioGroup::Loaded() {
  TcxCustomButtonGroup::Loaded();
  HoldChangeEvents(true);
  HoldClick(true);
  if (!IsDataBound()) TcxCustomEdit::InternalSetEditValue(ActiveProperties()->DefaultValue(), false);
  Integer stored = FStoredItemIndex;
  if (stored >= 0) SetItemIndex(stored);
  HoldClick(false);
  HoldChangeEvents(false, false);
  UpdateButtons();
}

TcxRadioGroup::TcxRadioGroup(TComponent* AOwner, bool AIsInplace)
    : TcxCustomRadioGroup(AOwner, AIsInplace, [](TPersistent* O) -> TcxCustomEditProperties* {
        return new TcxRadioGroupProperties(O);
      }) {}

// ---------------------------------------------------------------------------
// Streaming

TOVANI_PUBLISHED(TcxButtonGroupItem) {
  Property("Caption", &TcxButtonGroupItem::Caption, &TcxButtonGroupItem::SetCaption);
  Property("Tag", &TcxButtonGroupItem::Tag, &TcxButtonGroupItem::SetTag).Default(0);
}

TOVANI_PUBLISHED(TcxRadioGroupItem) {
  using I = TcxRadioGroupItem;
  // The value is written to the form only if it is not null, so an item without one stays matched
  // by its caption after loading.
  Property<Variant>("Value", [](I* i) { return i->Value(); }, [](I* i, const Variant& v) { i->SetValue(v); })
      .Stored([](TObject* o) { return !static_cast<I*>(o)->Value().IsNull(); });
}

TOVANI_PUBLISHED(TcxRadioGroupProperties) {
  using P = TcxRadioGroupProperties;
  Property("ClearKey", &P::ClearKey, &P::SetClearKey).Default(0);
  Property<bool>("ImmediatePost", [](P* p) { return p->ImmediatePost(); }, [](P* p, bool v) { p->SetImmediatePost(v); })
      .Default(false);
  Property<bool>("ReadOnly", [](P* p) { return p->ReadOnly(); }, [](P* p, bool v) { p->SetReadOnly(v); }).Default(false);
  Property("Columns", &P::Columns, &P::SetColumns).Default(1);
  Property("DefaultCaption", &P::DefaultCaption, &P::SetDefaultCaption)
      .Stored([](TObject* o) { return !static_cast<P*>(o)->DefaultCaption().empty(); });
  Property<Variant>(
      "DefaultValue", [](P* p) { return p->DefaultValue(); }, [](P* p, const Variant& v) { p->SetDefaultValue(v); })
      .Stored([](TObject* o) { return !static_cast<P*>(o)->DefaultValue().IsNull(); });
  Property<TcxButtonGroupItems*>(
      "Items", [](P* p) { return p->Items(); }, [](P* p, TcxButtonGroupItems* v) { p->SetItems(v); });
  Property("WordWrap", &P::WordWrap, &P::SetWordWrap).Default(false);
}

TOVANI_PUBLISHED(TcxRadioGroup) {
  using C = TcxRadioGroup;
  // The setter copies the settings into the group's own properties object and does not keep the
  // pointer it is given, so ownership stays as it was.
  Property<TcxRadioGroupProperties*>(
      "Properties", [](C* c) { return c->Properties(); }, [](C* c, TcxRadioGroupProperties* v) { c->Properties()->Assign(v); });
  Property<TcxEditStyle*>("Style", [](C* c) { return c->Style(); }, [](C* c, TcxEditStyle* v) { c->SetStyle(v); });
  Property("Alignment", &C::Alignment, &C::SetAlignment).Default(alTopLeft);
  Property<String>("Caption", [](C* c) { return c->Caption(); }, [](C* c, const String& v) { c->SetCaption(v); });
  // During loading the setter only stores the number, so it does not matter whether the items have
  // been read by then; Loaded turns it into a value. The default of -1, no item, is not written to
  // the form.
  Property<Integer>("ItemIndex", [](C* c) { return c->ItemIndex(); }, [](C* c, Integer v) { c->SetItemIndex(v); })
      .Default(-1);
  Property("Transparent", &C::Transparent, &C::SetTransparent).Default(false);
}
