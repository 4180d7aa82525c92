// Edit buttons: the streamed button description, its action link, the
// collection of extra buttons and the live button control with spin halves
// and auto-repeat.
#include <algorithm>
#include "ActnList.h"
#include "ExtCtrls.h"
#include "Menus.h"
#include "ToolCtrlsEh.h"
#include "VclWindows.h"

// Models an edit control's buttons twice: as streamed descriptions held in a collection, and as
// the live speed buttons the user presses. A description takes its enabled state, hint, shortcut
// and visibility from an attached action through an action link, and its setters report real
// changes to its own handler or else to the collection, which passes them on. The live control
// keeps the mouse press and the active half in shared fields that mouse handling, the repeat timer
// and painting all read. A press must therefore settle the pressed flag before the half is worked
// out, and a release must clear both before the timer stops.
TOVANI_IMPLEMENT_ENUM_INFO(TEditButtonStyleEh, "ebsDropDownEh", "ebsEllipsisEh", "ebsGlyphEh", "ebsUpDownEh",
                           "ebsPlusEh", "ebsMinusEh")
TOVANI_IMPLEMENT_CLASS(TEditButtonActionLinkEh, TBasicActionLink)
TOVANI_IMPLEMENT_CLASS_FACTORY(TEditButtonEh, TCollectionItem)
TOVANI_IMPLEMENT_CLASS_FACTORY(TVisibleEditButtonEh, TEditButtonEh)
TOVANI_IMPLEMENT_CLASS(TEditButtonsEh, TCollection)
TOVANI_IMPLEMENT_CLASS_FACTORY(TEditButtonControlEh, TSpeedButton)
TOVANI_IMPLEMENT_CLASS_FACTORY(TSpeedButtonEh, TEditButtonControlEh)

namespace {
// scAlt is 0x8000 (32768) and VK_DOWN is 0x28 (40), so the two combine to 32808 without
// overlapping bits.
constexpr TShortCut AltDownShortCut = TShortCut(scAlt | VK_DOWN);   // 32808
}

// A property equal to its default is not written to the stream, so a default here has to match
// what the constructor sets. The Stored tests also leave out values that merely mirror the action,
// since attaching the action supplies them again.
TOVANI_PUBLISHED(TEditButtonEh) {
  Property("Action", &TEditButtonEh::Action, &TEditButtonEh::SetAction);
  Property("DropdownMenu", &TEditButtonEh::DropdownMenu, &TEditButtonEh::SetDropdownMenu);
  Property("Enabled", &TEditButtonEh::Enabled, &TEditButtonEh::SetEnabled)
      .Default(true)
      .Stored(&TEditButtonEh::IsEnabledStored);
  Property("Glyph", &TEditButtonEh::Glyph, &TEditButtonEh::SetGlyph);
  Property("Hint", &TEditButtonEh::Hint, &TEditButtonEh::SetHint).Stored(&TEditButtonEh::IsHintStored);
  Property("NumGlyphs", &TEditButtonEh::NumGlyphs, &TEditButtonEh::SetNumGlyphs).Default(1);
  Property("ShortCut", &TEditButtonEh::ShortCut, &TEditButtonEh::SetShortCut)
      .Default(0)
      .Stored(&TEditButtonEh::IsShortCutStored);
  Property("Style", &TEditButtonEh::Style, &TEditButtonEh::SetStyle).Default(ebsDropDownEh);
  Property("Visible", &TEditButtonEh::Visible, &TEditButtonEh::SetVisible)
      .Default(false)
      .Stored(&TEditButtonEh::IsVisibleStored);
  Property("Width", &TEditButtonEh::Width, &TEditButtonEh::SetWidth).Default(0);
  Property("OnClick", &TEditButtonEh::OnClick);
  Property("OnDown", &TEditButtonEh::OnDown);
}

// Publishes these two again because the constructors of this class start with other values than
// the base. Change a default and the matching constructor assignment together, or a loaded button
// comes back with the wrong value.
TOVANI_PUBLISHED(TVisibleEditButtonEh) {
  Property("ShortCut", &TEditButtonEh::ShortCut, &TEditButtonEh::SetShortCut)
      .Default(AltDownShortCut)
      .Stored(&TEditButtonEh::IsShortCutStored);
  Property("Visible", &TEditButtonEh::Visible, &TEditButtonEh::SetVisible)
      .Default(true)
      .Stored(&TEditButtonEh::IsVisibleStored);
}

TOVANI_PUBLISHED(TSpeedButtonEh) {
  Property("Active", &TEditButtonControlEh::Active, &TEditButtonControlEh::SetActive).NoDefault();
  Property("Style", &TEditButtonControlEh::Style, &TEditButtonControlEh::SetStyle).Default(ebsDropDownEh);
}

TButtonFaceKindEh ButtonFaceKindOfStyleEh(TEditButtonStyleEh Style) {
  switch (Style) {
    case ebsEllipsisEh: return bfkEllipsis;
    case ebsUpDownEh: return bfkUpDown;
    case ebsPlusEh: return bfkPlus;
    case ebsMinusEh: return bfkMinus;
    // The glyph style lands here too, but Paint draws that style itself and does not ask for a
    // face kind.
    default: return bfkDropDown;
  }
}

// ---------------------------------------------------------------------------
// TEditButtonActionLinkEh

TEditButtonActionLinkEh::TEditButtonActionLinkEh(TEditButtonEh* AClient) : TBasicActionLink(AClient), FButton(AClient) {}

namespace {
// Yields null both for no action and for an action that is not a TCustomAction, so callers test
// the result once.
TCustomAction* AsCustomAction(TBasicAction* a) { return dynamic_cast<TCustomAction*>(a); }
}  // namespace

// Linked means that the action and the button hold the same value at this moment; no separate flag
// is kept. If a button is disabled while its action is enabled, the values differ, the link counts
// as broken, and the setter below leaves the button alone. This works as long as the action still
// holds its old value when it calls the link.
bool TEditButtonActionLinkEh::IsEnabledLinked() {
  auto* a = AsCustomAction(Action());
  return a && a->Enabled() == FButton->Enabled();
}
bool TEditButtonActionLinkEh::IsHintLinked() {
  auto* a = AsCustomAction(Action());
  return a && a->Hint() == FButton->Hint();
}
bool TEditButtonActionLinkEh::IsShortCutLinked() {
  auto* a = AsCustomAction(Action());
  return a && a->ShortCut() == FButton->ShortCut();
}
bool TEditButtonActionLinkEh::IsVisibleLinked() {
  auto* a = AsCustomAction(Action());
  return a && a->Visible() == FButton->Visible();
}
void TEditButtonActionLinkEh::SetEnabled(bool Value) {
  if (IsEnabledLinked()) FButton->SetEnabled(Value);
}
void TEditButtonActionLinkEh::SetHint(const String& Value) {
  if (IsHintLinked()) FButton->SetHint(Value);
}
void TEditButtonActionLinkEh::SetShortCut(TShortCut Value) {
  // Writes the field directly, so unlike the other three this path does not call NotifyChanged.
  if (IsShortCutLinked()) FButton->FShortCut = Value;
}
void TEditButtonActionLinkEh::SetVisible(bool Value) {
  if (IsVisibleLinked()) FButton->SetVisible(Value);
}

// ---------------------------------------------------------------------------
// TEditButtonEh

TEditButtonEh::TEditButtonEh(TCollection* ACollection) : TCollectionItem(nullptr) {
  // Initialises the fields before joining the collection, so the update sent by EndUpdate finds a
  // button that already has its bitmap and defaults.
  if (ACollection) ACollection->BeginUpdate();
  Init();
  if (ACollection) {
    SetCollection(ACollection);
    ACollection->EndUpdate();
  }
}

// Makes a standalone button with no collection; its changes are reported through ChangeHandler
// alone.
TEditButtonEh::TEditButtonEh(TWinControl* AOwnerEdit) : TCollectionItem(nullptr) {
  Init();
  FOwnerEdit = AOwnerEdit;
}

void TEditButtonEh::Init() {
  FEnabled = true;
  FGlyph = std::make_unique<TBitmap>();
  FGlyph->SetTransparent(true);
  FShortCut = 0;
  FNumGlyphs = 1;
}

TEditButtonEh::~TEditButtonEh() = default;

namespace {
// Clears the button's drop-down menu when the menu is deleted.
class TEditButtonMenuWatchEh : public TComponent {
 public:
  // Holds a reference to the button's own menu field, not a copy of the pointer. One watch
  // therefore serves whichever menu is set later, and it must not outlive the button.
  explicit TEditButtonMenuWatchEh(TPopupMenu*& AMenu) : FMenu(AMenu) {}
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == static_cast<TComponent*>(FMenu)) FMenu = nullptr;
  }

 private:
  TPopupMenu*& FMenu;
};
}  // namespace

void TEditButtonEh::SetDropdownMenu(TPopupMenu* v) {
  if (v == FDropdownMenu) return;
  // The old menu has to be released from the watch before the field is overwritten, as the field
  // is the last record of it.
  if (FDropdownMenu && FMenuWatch) FDropdownMenu->RemoveFreeNotification(FMenuWatch.get());
  FDropdownMenu = v;
  if (!v) return;
  if (!FMenuWatch) FMenuWatch = std::make_unique<TEditButtonMenuWatchEh>(FDropdownMenu);
  v->FreeNotification(FMenuWatch.get());
}

// The action goes first because attaching it overwrites enabled, hint, shortcut and visible. If
// the source is disabled while its action is enabled, SetAction turns this button on and the later
// SetEnabled turns it off again. ChangeHandler and the owner edit are not copied.
void TEditButtonEh::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TEditButtonEh*>(Source);
  if (!src) {
    TCollectionItem::Assign(Source);
    return;
  }
  SetAction(src->Action());
  SetDropdownMenu(src->DropdownMenu());
  SetEnabled(src->Enabled());
  SetGlyph(src->Glyph());
  SetHint(src->Hint());
  SetNumGlyphs(src->NumGlyphs());
  SetShortCut(src->ShortCut());
  SetStyle(src->Style());
  SetVisible(src->Visible());
  SetWidth(src->Width());
  OnClick = src->OnClick;
  OnDown = src->OnDown;
}

// ChangeHandler takes precedence over the collection. Without it, Changed(false) reports this
// single item, which reaches TEditButtonsEh::Update.
void TEditButtonEh::NotifyChanged() {
  if (ChangeHandler) ChangeHandler(this);
  else if (Collection()) Changed(false);
}

void TEditButtonEh::SetEnabled(bool v) {
  if (v == FEnabled) return;
  FEnabled = v;
  NotifyChanged();
}

void TEditButtonEh::SetGlyph(TBitmap* v) {
  // Copies the image into the button's own bitmap, so the caller keeps ownership of v. There is no
  // equality test, so this notifies on every call.
  FGlyph->Assign(v);
  NotifyChanged();
}

void TEditButtonEh::SetHint(const String& v) {
  if (v == FHint) return;
  FHint = v;
  NotifyChanged();
}

void TEditButtonEh::SetNumGlyphs(Integer v) {
  // Out-of-range counts are pulled in rather than rejected: 0 becomes 1 and 9 becomes 4.
  v = std::clamp(v, 1, 4);
  if (v == FNumGlyphs) return;
  FNumGlyphs = v;
  NotifyChanged();
}

void TEditButtonEh::SetStyle(TEditButtonStyleEh v) {
  if (v == FStyle) return;
  FStyle = v;
  NotifyChanged();
}

void TEditButtonEh::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  NotifyChanged();
}

void TEditButtonEh::SetWidth(Integer v) {
  if (v == FWidth) return;
  FWidth = v;
  NotifyChanged();
}

TBasicAction* TEditButtonEh::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

TEditButtonActionLinkEh* TEditButtonEh::CreateActionLink() { return new TEditButtonActionLinkEh(this); }

// Passing null drops the link but leaves the values last taken from the action in place.
void TEditButtonEh::SetAction(TBasicAction* v) {
  if (!v) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink.reset(CreateActionLink());
  FActionLink->SetAction(v);
  FActionLink->OnChange = [this](TObject* Sender) { ActionChanged(Sender); };
  // While the action is still loading, values already set on the button win over those of the
  // action.
  TakeActionProperties(v, v->ComponentState().Contains(csLoading));
}

void TEditButtonEh::ActionChanged(TObject* Sender) {
  if (Sender && Sender == Action()) TakeActionProperties(Action(), false);
}

// With CheckDefaults, a property is taken over only if the button still has its neutral value:
// enabled, empty hint, no shortcut, visible. A button with the hint "Open" keeps it, while one
// with an empty hint gets the action's. Without CheckDefaults all four are overwritten.
void TEditButtonEh::TakeActionProperties(TBasicAction* Action, bool CheckDefaults) {
  auto* a = AsCustomAction(Action);
  if (!a) return;
  if (!CheckDefaults || Enabled()) SetEnabled(a->Enabled());
  if (!CheckDefaults || Hint().empty()) SetHint(a->Hint());
  if (!CheckDefaults || ShortCut() == 0) SetShortCut(a->ShortCut());
  if (!CheckDefaults || Visible()) SetVisible(a->Visible());
}

bool TEditButtonEh::IsEnabledStored() const { return !FActionLink || !FActionLink->IsEnabledLinked(); }
bool TEditButtonEh::IsHintStored() const { return !FActionLink || !FActionLink->IsHintLinked(); }
bool TEditButtonEh::IsShortCutStored() const { return !FActionLink || !FActionLink->IsShortCutLinked(); }
bool TEditButtonEh::IsVisibleStored() const { return !FActionLink || !FActionLink->IsVisibleLinked(); }

// The new control is owned and parented by the owner edit, which frees it. The size is just a
// starting value, and the style of this description is not applied here.
TEditButtonControlEh* TEditButtonEh::CreateEditButtonControl() {
  auto* c = new TEditButtonControlEh(FOwnerEdit);
  c->SetControlStyle(c->ControlStyle() + csReplicatable);
  c->SetWidth(10);
  c->SetHeight(17);
  c->SetVisible(true);
  c->SetTransparent(false);
  c->SetParent(FOwnerEdit);
  return c;
}

// An OnClick handler replaces the action entirely and decides Handled itself. With neither a
// handler nor an action, Handled stays as the caller set it.
void TEditButtonEh::Click(TObject* Sender, bool& Handled) {
  if (OnClick) {
    OnClick(Sender, Handled);
    return;
  }
  if (FActionLink && FActionLink->Action()) {
    TComponent* target = FOwnerEdit;
    // The cast relies on these items living in a TEditButtonsEh. The collection's owner may be no
    // component, in which case the action runs with a null target.
    if (!target && Collection()) target = dynamic_cast<TComponent*>(static_cast<TEditButtonsEh*>(Collection())->Owner());
    FActionLink->Execute(target);
    Handled = true;
  }
}

void TEditButtonEh::RefreshActionState() {
  if (FActionLink) FActionLink->Update();
}

// ---------------------------------------------------------------------------
// TVisibleEditButtonEh

TVisibleEditButtonEh::TVisibleEditButtonEh(TCollection* ACollection) : TEditButtonEh(static_cast<TCollection*>(nullptr)) {
  // The base gets a null collection so that it does not join yet; visibility and shortcut are set
  // first, and the collection then sees the finished item.
  if (ACollection) ACollection->BeginUpdate();
  FVisible = true;
  FShortCut = AltDownShortCut;
  if (ACollection) {
    SetCollection(ACollection);
    ACollection->EndUpdate();
  }
}

TVisibleEditButtonEh::TVisibleEditButtonEh(TWinControl* AOwnerEdit) : TEditButtonEh(AOwnerEdit) {
  FVisible = true;
  FShortCut = AltDownShortCut;
}

// ---------------------------------------------------------------------------
// TEditButtonsEh

TEditButtonsEh::TEditButtonsEh(TPersistent* AOwner, TClass AItemClass) : TCollection(AItemClass), FOwner(AOwner) {}

// Item is null when the change concerns the whole collection, so handlers must accept that.
void TEditButtonsEh::Update(TCollectionItem* Item) {
  TCollection::Update(Item);
  if (ChangeHandler) ChangeHandler(Item);
}

// ---------------------------------------------------------------------------
// TEditButtonControlEh

TEditButtonControlEh::TEditButtonControlEh(TComponent* AOwner) : TSpeedButton(AOwner) {}

// Opens the menu under the button, starting from its right edge for a right-aligned menu. Menu
// must not be null.
void DropDownButtonMenuEh(TEditButtonControlEh* Button, TPopupMenu* Menu) {
  TPoint p = Button->ClientToScreen({Menu->Alignment() == paRight ? Button->Width() : 0, Button->Height()});
  Menu->Popup(p.X, p.Y);
  ClickIsOnButtonEh(Button);
  // Ends the press once the menu has closed. The packed 0xFFFF values read as the signed point
  // (-1, -1), which lies outside the button, so the release does not count as a click.
  Button->Perform(WM_LBUTTONUP, 0, MAKELPARAM(0xFFFF, 0xFFFF));
}

TEditButtonControlEh::~TEditButtonControlEh() = default;

void TEditButtonControlEh::SetActive(bool v) {
  if (v == FActive) return;
  FActive = v;
  Invalidate();
}

void TEditButtonControlEh::SetStyle(TEditButtonStyleEh v) {
  if (v == FStyle) return;
  FStyle = v;
  Invalidate();
}

void TEditButtonControlEh::SetHeldDown(bool v) {
  if (v == FHeldDown) return;
  FHeldDown = v;
  if (v) {
    // A speed button can stay down only within a group, so the group index must come before
    // SetDown.
    SetGroupIndex(1);
    SetDown(true);
    SetAllowAllUp(false);
    FDownButton = 1;
  } else {
    // A group that forbids all buttons up would refuse to let this one rise, so that rule is
    // lifted before SetDown(false), and the group is left last.
    SetAllowAllUp(true);
    SetDown(false);
    SetGroupIndex(0);
    FDownButton = 0;
  }
  Invalidate();
}

// The handler can change AutoRepeat to start or stop repeating; its handled result is not used.
void TEditButtonControlEh::NotifyButtonDown(bool TopButton, bool& AutoRepeat) {
  bool handled = false;
  if (OnButtonDown) OnButtonDown(this, TopButton, AutoRepeat, handled);
}

// Sets FDownButton to 0 for none, 1 for the top half or a plain button, and 2 for the bottom half.
void TEditButtonControlEh::UpdateDownButton(Integer X, Integer Y) {
  Integer old = FDownButton;
  if (!IsPressedState()) {
    FDownButton = 0;
  } else if (FStyle == ebsUpDownEh) {
    // With a height of 17, h / 2 is 8: rows 0 to 7 press the top, rows 10 to 16 the bottom, and
    // rows 8 and 9 nothing.
    Integer h = Height();
    // The middle row (two rows for an odd height) presses neither half.
    if (Y < h / 2) FDownButton = 1;
    else if (Y > h - h / 2) FDownButton = 2;
    else FDownButton = 0;
  } else {
    FDownButton = 1;
  }
  (void)X;
  if (FDownButton != old) Invalidate();
}

void TEditButtonControlEh::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  bool autoRepeat = FStyle == ebsUpDownEh;
  TSpeedButton::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (IsEnabled()) {
    FTracking = true;
    if (!Down()) FPressed = true;
  }
  // Needs FPressed from the step above, because an unpressed button always yields 0 and the method
  // then returns without notifying.
  UpdateDownButton(X, Y);
  if (FDownButton == 0) return;
  NotifyButtonDown(FDownButton == 1, autoRepeat);
  // The first notification has already gone out; repeats begin after 400 ms.
  if (autoRepeat) StartRepeatTimer(400);
}

void TEditButtonControlEh::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TSpeedButton::MouseMove(Shift, X, Y);
  if (FTracking) {
    // Inside the bounds this presses the button again, even over the wrong half; the test at the
    // end then undoes it. FDownButton keeps the half first pressed: at height 17, a press at row 3
    // is released at row 12 and takes effect again at row 5.
    bool pressed = !Down() && ClientRect().Contains({X, Y});
    if (pressed != FPressed) {
      FPressed = pressed;
      Invalidate();
    }
  }
  if (!MouseCapture() && !FTracking) return;
  if (FStyle != ebsUpDownEh || !IsPressedState()) return;
  Integer h = Height();
  if ((FDownButton == 2 && Y < h / 2) || (FDownButton == 1 && Y > h - h / 2)) {
    // The pressed half is released when the mouse leaves it.
    FPressed = false;
    Invalidate();
  }
}

void TEditButtonControlEh::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  // Must be read before the base handler and the code below clear the press. An up/down button
  // released after leaving its half then swallows the click that the base handler would raise.
  bool suppress = FStyle == ebsUpDownEh && !IsPressedState();
  if (suppress) FSuppressClick = true;
  try {
    TSpeedButton::MouseUp(Button, Shift, X, Y);
  } catch (...) {
    FSuppressClick = false;
    throw;
  }
  FSuppressClick = false;
  if (Button == mbLeft) {
    FTracking = false;
    FPressed = false;
  }
  // Runs after FPressed is cleared, so the half goes back to 0 unless the button is held down.
  UpdateDownButton(X, Y);
  StopRepeatTimer();
}

void TEditButtonControlEh::Click() {
  if (!FSuppressClick) TSpeedButton::Click();
}

void TEditButtonControlEh::StartRepeatTimer(Cardinal Interval) {
  if (!FRepeatTimer) {
    FRepeatTimer = new TTimer(this);
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->OnTimer = [this](TObject*) { RepeatTimerTick(); };
  }
  // A timer already running at this interval is left alone so that its countdown does not start
  // over.
  if (FRepeatTimer->Enabled() && FRepeatTimer->Interval() == Interval) return;
  FRepeatTimer->SetEnabled(false);
  FRepeatTimer->SetInterval(Interval);
  FRepeatTimer->SetEnabled(true);
}

void TEditButtonControlEh::StopRepeatTimer() {
  if (FRepeatTimer && FRepeatTimer->Enabled()) FRepeatTimer->SetEnabled(false);
}

void TEditButtonControlEh::RepeatTimerTick() {
  bool autoRepeat = FStyle == ebsUpDownEh;
  if (!IsPressedState()) return;   // moved off: keeps running until release
  // An interval of 400 marks the first effective tick, which switches to 100. Holding the button
  // thus notifies at about 0, 400, 500 and 600 ms. If the handler clears autoRepeat, the timer
  // stops below, after this restart.
  if (FRepeatTimer && FRepeatTimer->Interval() == 400) StartRepeatTimer(100);
  NotifyButtonDown(FDownButton == 1, autoRepeat);
  if (!autoRepeat) StopRepeatTimer();
}

void TEditButtonControlEh::Paint() {
  HDC dc = Canvas()->Handle();
  TRect r = ClientRect();
  bool pressed = IsPressedState();
  if (FStyle != ebsGlyphEh) {
    TColor color = Parent() ? Parent()->Color() : clBtnFace;
    // FDownButton can still name a half after the mouse has left it, so 0 is passed unless the
    // button is really pressed.
    PaintButtonFaceEh(dc, r, color, ButtonFaceKindOfStyleEh(FStyle), pressed ? FDownButton : 0, Flat(), FActive,
                      IsEnabled(), cbUnchecked);
    return;
  }
  if (!ThemesEnabledEh() && Flat()) {
    int saved = SaveDC(dc);
    // Keeps the base painting off the outer pixel, where this method draws its own border. The
    // clip is restored before that, or the border would be cut away.
    IntersectClipRect(dc, r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    TSpeedButton::Paint();
    RestoreDC(dc, saved);
    RECT rc = *r.AsRECT();
    if (FActive) {
      DrawEdge(dc, &rc, pressed ? BDR_SUNKENINNER : BDR_RAISEDINNER, BF_RECT);
    } else {
      // An inactive flat button gets a frame in the parent's colour, which wipes out any edge left
      // from when it was active.
      HBRUSH b = CreateSolidBrush(ColorToRGB(Parent() ? Parent()->Color() : clBtnFace));
      FrameRect(dc, &rc, b);
      DeleteObject(b);
    }
    return;
  }
  TSpeedButton::Paint();
}
