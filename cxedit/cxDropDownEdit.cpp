/*
 * Connects a text editor to a popup window: properties hold the popup settings, view data decides
 * how the drop-down button is drawn and pressed, and the editor opens, fills, closes and posts
 * from the popup. Opening is asynchronous: SetDroppedDown calls DropDown, which prepares the
 * window and posts DXM_SHOWPOPUPWINDOW, and the rest of the work happens in HandlePopupShown.
 * CloseUp takes the list's item, records the reason and asks the window to close;
 * HandlePopupClosed then stores the size, raises the events and may post the value.
 * InitializePopup and FinalizePopup form a pair tied by FPopupInitialized, so an opening that is
 * cancelled before the window shows must still be finalized.
 */
#include "cxDropDownEdit.h"

#include <algorithm>

#include "SysUtils.h"
#include "Utf8.h"
#include "cxVariants.h"

TOVANI_IMPLEMENT_CLASS(TcxEditPopupControlLookAndFeel, TcxLookAndFeel)
TOVANI_IMPLEMENT_CLASS_FACTORY(TcxCustomDropDownEditProperties, TcxCustomMaskEditProperties)
TOVANI_IMPLEMENT_CLASS(TcxCustomDropDownEditViewData, TcxCustomTextEditViewData)
TOVANI_IMPLEMENT_CLASS(TcxCustomDropDownEditData, TcxCustomEditData)
TOVANI_IMPLEMENT_CLASS(TcxCustomDropDownEdit, TcxCustomMaskEdit)
TOVANI_IMPLEMENT_CLASS(TcxFilterDropDownEditHelper, TcxFilterMaskEditHelper)

namespace {
const TcxFilterDropDownEditHelper GDropDownHelper;
// The comma operator turns the registration call into an initializer, so it runs during static
// initialization. The helper is defined just above because objects in one source file are
// constructed in order of definition, and its address is handed over here.
const bool GDropDownHelperRegistered =
    (cxRegisterFilterEditHelper(TcxFilterDropDownEditHelper::StaticClass(), &GDropDownHelper), true);

// Sets a flag for the length of a scope and puts the earlier value back, also when an exception
// leaves the scope. Restoring Old rather than false lets guards nest: an inner guard on a flag
// that is already true leaves it true.
struct TDropDownFlagGuard {
  bool& F;
  bool Old;
  TDropDownFlagGuard(bool& AF, bool AValue) : F(AF), Old(AF) { F = AValue; }
  ~TDropDownFlagGuard() { F = Old; }
};
}  // namespace

// ---------------------------------------------------------------------------
// The look-and-feel of the controls inside the popup

TcxEditPopupControlLookAndFeel::TcxEditPopupControlLookAndFeel(TcxCustomDropDownEdit* AEdit)
    : TcxLookAndFeel(nullptr), FEdit(AEdit) {}

TcxLookAndFeelKind TcxEditPopupControlLookAndFeel::EffectiveKind() { return FEdit->Style()->LookAndFeel()->Kind(); }

// Native style comes from the calculated view info, while kind and skin come from the style.
// Refresh therefore sees the state of the editor's last calculation.
bool TcxEditPopupControlLookAndFeel::EffectiveNativeStyle() { return FEdit->GetViewInfo()->NativeStyle; }

String TcxEditPopupControlLookAndFeel::EffectiveSkinName() { return FEdit->Style()->LookAndFeel()->SkinName(); }

// Copies the editor's effective look into this object and raises the event at most once, however
// many of the three values differ. With nothing changed no event goes out, which matters because
// UpdateState calls this on each state update.
void TcxEditPopupControlLookAndFeel::Refresh() {
  bool changed = false;
  if (Kind() != EffectiveKind()) {
    SetKind(EffectiveKind());
    changed = true;
  }
  if (NativeStyle() != EffectiveNativeStyle()) {
    SetNativeStyle(EffectiveNativeStyle());
    changed = true;
  }
  if (SkinName() != EffectiveSkinName()) {
    SetSkinName(EffectiveSkinName());
    changed = true;
  }
  if (changed && OnPopupLookAndFeelChanged) OnPopupLookAndFeelChanged();
}

// ---------------------------------------------------------------------------
// Properties

TcxCustomDropDownEditProperties::TcxCustomDropDownEditProperties(TPersistent* AOwner)
    : TcxCustomMaskEditProperties(AOwner) {
  // These values have to agree with the defaults declared in the published section:
  // ImmediateDropDown and PopupAutoSize start as true there too.
  FImmediateDropDown = true;
  Buttons()->Add()->SetKind(bkDown);
  FGlyphButtonIndex = GetDropDownButtonIndex();
  // The three numbers are decoded in ConfigurePopupWindow: orientation 1 gives pflVertical and any
  // other value pflHorizontal, while the two alignments are cast to the popup's enums after being
  // clamped to 0..2.
  FPopupOrientation = 1;
  FPopupHorzAlign = 0;
  FPopupVertAlign = 2;
  FPopupAutoSize = true;
}

TClass TcxCustomDropDownEditProperties::GetContainerClass() { return TcxCustomDropDownEdit::StaticClass(); }

TcxCustomEditViewData* TcxCustomDropDownEditProperties::CreateViewData(TcxCustomEditStyle* AStyle, bool AIsInplace,
                                                                       bool APreviewMode) {
  auto* vd = new TcxCustomDropDownEditViewData(this, AStyle, AIsInplace);
  vd->PreviewMode = APreviewMode;
  return vd;
}

// Returns a factory rather than a window, so BuildPopupWindow can create whatever type the active
// properties ask for, with the editor as owner.
TcxEditPopupWindowFactory TcxCustomDropDownEditProperties::GetPopupWindowType() {
  return [](TWinControl* AOwner) { return new TcxCustomEditPopupWindow(AOwner); };
}

// Gives null when the glyph index lies outside the button collection, which can happen because
// SetGlyphButtonIndex stores out-of-range values as they are.
TBitmap* TcxCustomDropDownEditProperties::ButtonGlyph() {
  if (FGlyphButtonIndex < 0 || FGlyphButtonIndex >= Buttons()->Count()) return nullptr;
  return Buttons()->Items(FGlyphButtonIndex)->Glyph();
}

// Keeps the button's kind in step with its picture. A non-empty bitmap makes it bkGlyph; a null or
// empty one turns bkGlyph back into bkDown but leaves a button of another kind alone.
void TcxCustomDropDownEditProperties::SetButtonGlyph(TBitmap* Value) {
  if (FGlyphButtonIndex < 0 || FGlyphButtonIndex >= Buttons()->Count()) return;
  TcxEditButton* b = Buttons()->Items(FGlyphButtonIndex);
  b->SetGlyph(Value);
  bool empty = !Value || Value->Empty();
  if (!empty)
    b->SetKind(bkGlyph);
  else if (b->Kind() == bkGlyph)
    b->SetKind(bkDown);
}

// Moves the glyph from the old button to the new one. The new button is given the picture before
// the old one is cleared, since the picture is read from the old button. An out-of-range value is
// stored without moving anything, and ButtonGlyph then returns null.
void TcxCustomDropDownEditProperties::SetGlyphButtonIndex(Integer Value) {
  if (Value == FGlyphButtonIndex) return;
  if (Value >= 0 && Value < Buttons()->Count()) {
    TcxEditButton* to = Buttons()->Items(Value);
    if (FGlyphButtonIndex >= 0 && FGlyphButtonIndex < Buttons()->Count()) {
      TcxEditButton* from = Buttons()->Items(FGlyphButtonIndex);
      to->SetGlyph(from->Glyph());
      from->SetGlyph(nullptr);
    }
    to->SetKind(bkGlyph);
  }
  FGlyphButtonIndex = Value;
}

void TcxCustomDropDownEditProperties::CheckGlyphButton() {
  if (FGlyphButtonIndex < 0 || FGlyphButtonIndex >= Buttons()->Count()) return;
  TcxEditButton* b = Buttons()->Items(FGlyphButtonIndex);
  // HasGlyph is asked first so that Glyph is not dereferenced for a button that has none.
  bool empty = !b->HasGlyph() || b->Glyph()->Empty();
  if (!empty && b->Kind() != bkGlyph)
    b->SetKind(bkGlyph);
  else if (empty && b->Kind() == bkGlyph)
    b->SetKind(bkDown);
}

// Correcting the button kind can itself count as a change and lead back here. FChanging makes such
// a nested call skip the check, which ends the recursion, while the inherited notification still
// runs for it.
void TcxCustomDropDownEditProperties::Changed() {
  if (!FChanging) {
    TDropDownFlagGuard g(FChanging, true);
    CheckGlyphButton();
  }
  TcxCustomMaskEditProperties::Changed();
}

// Translates the stored number: 1 is centre, 2 is right, anything else is left. SetPopupAlignment
// does the reverse, so both mappings must be changed together.
TAlignment TcxCustomDropDownEditProperties::PopupAlignment() const {
  return FPopupHorzAlign == 1 ? taCenter : FPopupHorzAlign == 2 ? taRightJustify : taLeftJustify;
}

void TcxCustomDropDownEditProperties::SetPopupAlignment(TAlignment Value) {
  Integer v = Value == taCenter ? 1 : Value == taRightJustify ? 2 : 0;
  if (v == FPopupHorzAlign) return;
  FPopupHorzAlign = v;
  Changed();
}

void TcxCustomDropDownEditProperties::SetShowButtonPressedWhenOpen(bool Value) {
  if (FShowButtonPressedWhenOpen == Value) return;
  FShowButtonPressedWhenOpen = Value;
  Changed();
}

void TcxCustomDropDownEditProperties::SetPopupClientEdge(bool Value) {
  if (FPopupClientEdge == Value) return;
  FPopupClientEdge = Value;
  Changed();
}

void TcxCustomDropDownEditProperties::SetPopupSizeable(bool Value) {
  if (FPopupSizeable == Value) return;
  FPopupSizeable = Value;
  Changed();
}

void TcxCustomDropDownEditProperties::SetPopupSysPanelStyle(bool Value) {
  if (FPopupSysPanelStyle == Value) return;
  FPopupSysPanelStyle = Value;
  Changed();
}

// Zero means that no width is set and is exempt from the minimum. With a minimum of 100, 40
// becomes 100, 0 stays 0 and -5 becomes 0. Changed is not called; the new width is read the next
// time ConfigurePopupWindow runs.
void TcxCustomDropDownEditProperties::SetPopupWidth(Integer Value) {
  if (Value < 0) Value = 0;
  if (Value > 0 && Value < FPopupMinWidth) Value = FPopupMinWidth;
  FPopupWidth = Value;
}

// Unlike the width, a height of 0 is raised to the minimum as well: with a minimum of 50, 0
// becomes 50.
void TcxCustomDropDownEditProperties::SetPopupHeight(Integer Value) {
  if (Value < FPopupMinHeight) Value = FPopupMinHeight;
  FPopupHeight = Value;
}

// Passing the current width through its setter again keeps the rule that a non-zero width is not
// below the minimum. Raising the minimum to 120 turns a width of 80 into 120; lowering it
// afterwards does not bring 80 back.
void TcxCustomDropDownEditProperties::SetPopupMinWidth(Integer Value) {
  FPopupMinWidth = std::max<Integer>(Value, 0);
  SetPopupWidth(FPopupWidth);
}

void TcxCustomDropDownEditProperties::SetPopupMinHeight(Integer Value) {
  FPopupMinHeight = std::max<Integer>(Value, 0);
  SetPopupHeight(FPopupHeight);
}

void TcxCustomDropDownEditProperties::Assign(TPersistent* Source) {
  auto* s = dynamic_cast<TcxCustomDropDownEditProperties*>(Source);
  // A source of another type is left entirely to the inherited Assign, and none of the popup
  // settings change.
  if (!s) {
    TcxCustomMaskEditProperties::Assign(Source);
    return;
  }
  // The update bracket surrounds the whole copy, and EndUpdate runs on both the normal and the
  // exception path to keep the calls balanced.
  BeginUpdate();
  try {
    TcxCustomMaskEditProperties::Assign(Source);
    SetButtonGlyph(s->ButtonGlyph());
    SetImmediateDropDown(s->ImmediateDropDown());
    SetImmediatePopup(s->ImmediatePopup());
    SetShowButtonPressedWhenOpen(s->ShowButtonPressedWhenOpen());
    SetPopupAutoSize(s->PopupAutoSize());
    SetPopupClientEdge(s->PopupClientEdge());
    SetPopupOrientation(s->PopupOrientation());
    // Minimums are copied before sizes because the size setters clamp against the current minimum.
    // If the target had a minimum height of 200 and the source 50 with a height of 80, copying the
    // height first would store 200, and the later minimum of 50 would not undo it.
    SetPopupMinHeight(s->PopupMinHeight());
    SetPopupMinWidth(s->PopupMinWidth());
    SetPopupHeight(s->PopupHeight());
    SetPopupHorzAlign(s->PopupHorzAlign());
    SetPopupSizeable(s->PopupSizeable());
    SetPopupSysPanelStyle(s->PopupSysPanelStyle());
    SetPopupVertAlign(s->PopupVertAlign());
    SetPopupWidth(s->PopupWidth());
    SetPostPopupValueOnTab(s->PostPopupValueOnTab());
    OnClosePopup = s->OnClosePopup;
    OnCloseQuery = s->OnCloseQuery;
    OnCloseUp = s->OnCloseUp;
    OnInitPopup = s->OnInitPopup;
    OnPopup = s->OnPopup;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TOVANI_PUBLISHED(TcxCustomDropDownEditProperties) {
  Property("ImmediateDropDown", &TcxCustomDropDownEditProperties::ImmediateDropDown,
           &TcxCustomDropDownEditProperties::SetImmediateDropDown)
      .Default(true);
  Property("ImmediatePopup", &TcxCustomDropDownEditProperties::ImmediatePopup,
           &TcxCustomDropDownEditProperties::SetImmediatePopup)
      .Default(false);
  // Publishes FPopupHorzAlign in its TAlignment form, so this and PopupHorzAlign are two views of
  // one field.
  Property("PopupAlignment", &TcxCustomDropDownEditProperties::PopupAlignment,
           &TcxCustomDropDownEditProperties::SetPopupAlignment)
      .Default(taLeftJustify);
  Property("PopupAutoSize", &TcxCustomDropDownEditProperties::PopupAutoSize,
           &TcxCustomDropDownEditProperties::SetPopupAutoSize)
      .Default(true);
  Property("PopupClientEdge", &TcxCustomDropDownEditProperties::PopupClientEdge,
           &TcxCustomDropDownEditProperties::SetPopupClientEdge)
      .Default(false);
  Property("PopupMinHeight", &TcxCustomDropDownEditProperties::PopupMinHeight,
           &TcxCustomDropDownEditProperties::SetPopupMinHeight)
      .Default(0);
  Property("PopupMinWidth", &TcxCustomDropDownEditProperties::PopupMinWidth,
           &TcxCustomDropDownEditProperties::SetPopupMinWidth)
      .Default(0);
  Property("PopupHeight", &TcxCustomDropDownEditProperties::PopupHeight,
           &TcxCustomDropDownEditProperties::SetPopupHeight)
      .Default(0);
  Property("PopupWidth", &TcxCustomDropDownEditProperties::PopupWidth, &TcxCustomDropDownEditProperties::SetPopupWidth)
      .Default(0);
  Property("PopupSizeable", &TcxCustomDropDownEditProperties::PopupSizeable,
           &TcxCustomDropDownEditProperties::SetPopupSizeable)
      .Default(false);
  Property("PopupSysPanelStyle", &TcxCustomDropDownEditProperties::PopupSysPanelStyle,
           &TcxCustomDropDownEditProperties::SetPopupSysPanelStyle)
      .Default(false);
  Property("PostPopupValueOnTab", &TcxCustomDropDownEditProperties::PostPopupValueOnTab,
           &TcxCustomDropDownEditProperties::SetPostPopupValueOnTab)
      .Default(false);
  Property("OnCloseQuery", &TcxCustomDropDownEditProperties::OnCloseQuery);
  Property("OnCloseUp", &TcxCustomDropDownEditProperties::OnCloseUp);
  Property("OnInitPopup", &TcxCustomDropDownEditProperties::OnInitPopup);
  Property("OnPopup", &TcxCustomDropDownEditProperties::OnPopup);
}

// ---------------------------------------------------------------------------
// View data

bool TcxCustomDropDownEditViewData::IsDropDownButton(TcxCustomEditViewInfo* AViewInfo, Integer AButtonVisibleIndex) {
  if (AButtonVisibleIndex < 0 || AButtonVisibleIndex >= AViewInfo->ButtonCount()) return false;
  auto* p = dynamic_cast<TcxCustomDropDownEditProperties*>(Properties);
  return p && AViewInfo->ButtonsInfo[AButtonVisibleIndex]->ButtonIndex == p->GetDropDownButtonIndex();
}

void TcxCustomDropDownEditViewData::Calculate(TcxCanvas* ACanvas, const TRect& ABounds, TPoint P, Integer AButton,
                                              TShiftState Shift, TcxCustomEditViewInfo* AViewInfo,
                                              bool AIsMouseEvent) {
  auto* p = dynamic_cast<TcxCustomDropDownEditProperties*>(Properties);
  // Set before the inherited calculation because IsButtonForcedPressed reads it. Under desktop
  // composition with native style the button counts as pressed while open even when the property
  // is off.
  ButtonPressedWhileOpen = (p && p->ShowButtonPressedWhenOpen()) || (NativeStyle && cxDwmCompositionOn());
  TcxCustomTextEditViewData::Calculate(ACanvas, ABounds, P, AButton, Shift, AViewInfo, AIsMouseEvent);
  auto* vi = dynamic_cast<TcxCustomTextEditViewInfo*>(AViewInfo);
  if (!vi) return;
  // A focused fixed list shows its text on a selection bar while the list
  // is closed, unless the typed prefix is being kept.
  auto* edit = dynamic_cast<TcxCustomTextEdit*>(Edit);
  bool keepsPrefix = edit && edit->LookupSelection() && p && p->KeepFixedListPrefix();
  // All conditions must hold at once. For example, a focused fixed-list editor that stands alone
  // and is opaque gets the bar, but loses it as soon as its popup opens, because HasPopupWindow is
  // then true.
  vi->DrawSelectionBar = InputMode() == timFixedList && !IsInplace && Focused && !vi->Transparent && !HasPopupWindow &&
                         !(NativeStyle && cxDwmCompositionOn()) && !keepsPrefix;
}

// A click on the button of an open popup closes it (through the popup's
// hooks) and does not show the button pressed or open it again.
bool TcxCustomDropDownEditViewData::CanPressButton(TcxCustomEditViewInfo* AViewInfo, Integer AButtonVisibleIndex) {
  if (IsHotAndPopup && IsDropDownButton(AViewInfo, AButtonVisibleIndex)) return false;
  return TcxCustomTextEditViewData::CanPressButton(AViewInfo, AButtonVisibleIndex);
}

bool TcxCustomDropDownEditViewData::IsButtonForcedPressed(TcxCustomEditViewInfo* AViewInfo,
                                                          Integer AButtonVisibleIndex) {
  // The inherited reasons for a pressed look win first. Otherwise just the drop-down button is
  // forced down, and other buttons keep their own state while the popup is open.
  if (TcxCustomTextEditViewData::IsButtonForcedPressed(AViewInfo, AButtonVisibleIndex)) return true;
  return (HasPopupWindow || IsHotAndPopup) && ButtonPressedWhileOpen && IsDropDownButton(AViewInfo, AButtonVisibleIndex);
}

// ---------------------------------------------------------------------------
// The editor

TcxCustomDropDownEdit::TcxCustomDropDownEdit(TComponent* AOwner, bool AIsInplace,
                                             const TcxEditPropertiesFactory& AProperties)
    : TcxCustomMaskEdit(AOwner, AIsInplace,
                        AProperties ? AProperties : [](TPersistent* O) -> TcxCustomEditProperties* {
                          return new TcxCustomDropDownEditProperties(O);
                        }) {
  // No popup window exists at design time, so FPopupWindow may be null in the rest of the class
  // and is tested before use.
  if (!ComponentState().Contains(csDesigning)) BuildPopupWindow();
  FPopupControlsLookAndFeel = std::make_unique<TcxEditPopupControlLookAndFeel>(this);
  FPopupControlsLookAndFeel->OnPopupLookAndFeelChanged = [this] { PopupLookAndFeelChanged(); };
  InplaceTimer()->SetOnTimer([this](TObject*) { InplaceTimerFired(); });
}

TcxCustomDropDownEdit::~TcxCustomDropDownEdit() {
  // The lookup is released and a queued opening cancelled while the window and its callbacks are
  // still in place. CancelPendingPopup runs the normal closing path, so the popup's finalize and
  // close-up events can still fire here.
  if (IcxTextEditLookupData* lookup = PopupLookup()) lookup->ReleaseLookup();
  CancelPendingPopup();
  if (FPopupWindow) {
    // The window goes silently: the editor is no longer there to hear it.
    FPopupWindow->OnClosed = nullptr;
    FPopupWindow->OnClosing = nullptr;
    FPopupWindow->OnShowed = nullptr;
    FPopupWindow->OnShowing = nullptr;
    FPopupWindow->OnCloseQuery = nullptr;
    if (FPopupWindow->IsOpen()) FPopupWindow->ClosePopup();
    FPopupWindow.reset();
  }
  FPopupControlsLookAndFeel.reset();
}

void TcxCustomDropDownEdit::BuildPopupWindow() {
  TcxCustomDropDownEditProperties* p = ActiveProperties();
  // The window type is taken from the properties active at this moment. Later property changes
  // reconfigure this window through PreparePopup but do not replace it.
  FPopupWindow.reset(p->GetPopupWindowType()(this));
  FPopupWindow->SetCaptureFocus(p->PopupTakesFocus());
  FPopupWindow->SetIsTopMost(!IsInplace());
  FPopupWindow->Style()->LookAndFeel()->SetMaster(Style()->LookAndFeel());
  FPopupWindow->OnCloseQuery = [this](TObject*, bool& CanClose) { HandlePopupCloseQuery(CanClose); };
  FPopupWindow->OnClosed = [this](TObject*) { HandlePopupClosed(); };
  FPopupWindow->OnClosing = [this](TObject*) { HandlePopupClosing(); };
  FPopupWindow->OnShowed = [this](TObject*) { HandlePopupShown(); };
  FPopupWindow->OnShowing = [this](TObject*) { HandlePopupShowing(); };
}

bool TcxCustomDropDownEdit::HasPopupWindow() { return FPopupWindow && FPopupWindow->IsOpen(); }

// An open popup may hold the keyboard focus itself, so the editor counts as focused for as long as
// the popup is open. Code that needs the real focus calls the inherited Focused, as
// PasteFromClipboard does.
bool TcxCustomDropDownEdit::Focused() { return TcxCustomMaskEdit::Focused() || HasPopupWindow(); }

// Looks for a queued show message without removing it. This covers the gap between DropDown and
// the window actually appearing, when HasPopupWindow is still false.
bool TcxCustomDropDownEdit::IsPopupPending() {
  if (!FPopupWindow || !FPopupWindow->HandleAllocated()) return false;
  MSG m;
  return PeekMessageW(&m, FPopupWindow->Handle(), DXM_SHOWPOPUPWINDOW, DXM_SHOWPOPUPWINDOW, PM_NOREMOVE | PM_NOYIELD);
}

// True is a request: the popup is normally not open yet on return, because DropDown posts a
// message. The pending test keeps a second request in that gap from initializing and posting
// again.
void TcxCustomDropDownEdit::SetDroppedDown(bool Value) {
  if (Value == HasPopupWindow()) return;
  if (Value) {
    if (!IsPopupPending()) DropDown();
  } else {
    CloseUp(pcrNone);
  }
}

// Produces the rectangle in the parent's coordinates. With tracking bounds (0, 0, 100, 20), a
// shadow, and the editor at Left 10, Top 5, the right side first grows to 103 and the result is
// (10, 5, 113, 25).
void TcxCustomDropDownEdit::GetPopupOwnerBounds(TRect& R) {
  GetTrackingBounds(R);
  if (GetViewInfo()->Shadow) R.Right += 3;
  R = TRect(R.Left + Left(), R.Top + Top(), R.Right + Left(), R.Bottom + Top());
}

// Returns null when the properties have no lookup data, so callers test the result before using
// it.
IcxTextEditLookupData* TcxCustomDropDownEdit::PopupLookup() {
  return ActiveProperties()->HasLookupData() ? QueryLookupData() : nullptr;
}

// Runs an action on the lookup with clicks held back, then compares the key before and after.
// However often the key moves during the action, at most one change is reported, and none if it
// ends where it began. MarkChangedAndClick comes after the hold is released, and the hold is also
// released on an exception.
template <class F>
void TcxCustomDropDownEdit::WithLookupKeyWatch(F AAction) {
  IcxTextEditLookupData* lookup = PopupLookup();
  if (!lookup) return;
  Variant before = lookup->CurrentKey();
  HoldClick(true);
  try {
    AAction(lookup);
  } catch (...) {
    HoldClick(false);
    throw;
  }
  HoldClick(false);
  if (!cxVarEqualsStrict(before, lookup->CurrentKey())) MarkChangedAndClick();
}

// Returns true and leaves AContentSize untouched when there is no lookup list, so popups with
// other content accept the proposed size.
bool TcxCustomDropDownEdit::PopupListFitsSize(TSize& AContentSize, const TSize& AMaxContentSize) {
  IcxTextEditLookupData* lookup = PopupLookup();
  if (!lookup || !ActiveProperties()->UsesPopupLookupList()) return true;
  return lookup->FitsListSize(AContentSize, AMaxContentSize.cy, AMaxContentSize.cx);
}

// Raises one event, chosen by member pointer, on the editor's own properties and then on those of
// the repository item. The comparison of the two objects prevents a double call when they are the
// same. The active properties are fetched after the first handler, which may have changed them.
void TcxCustomDropDownEdit::FireEvent(TNotifyEvent TcxCustomDropDownEditProperties::*AEvent) {
  TcxCustomDropDownEditProperties* own = Properties();
  if (own->*AEvent) (own->*AEvent)(this);
  TcxCustomDropDownEditProperties* active = ActiveProperties();
  if (RepositoryItem() && active != own && active->*AEvent) (active->*AEvent)(this);
}

void TcxCustomDropDownEdit::InitializePopup() {
  // Set before the handler runs and taken back if it throws, so FinalizePopup does not raise its
  // event for a popup whose initialization failed.
  FPopupInitialized = true;
  try {
    FireEvent(&TcxCustomDropDownEditProperties::OnInitPopup);
  } catch (...) {
    FPopupInitialized = false;
    throw;
  }
  if (IcxTextEditLookupData* lookup = PopupLookup()) lookup->PrepareLookup();
}

void TcxCustomDropDownEdit::FinalizePopup() {
  // Lets several closing paths call this freely: the first call after InitializePopup does the
  // work and later ones return. The flag is cleared before the event, so a handler that leads back
  // here does not finalize twice.
  if (!FPopupInitialized) return;
  FPopupInitialized = false;
  // The list follows the current key again.
  if (IcxTextEditLookupData* lookup = PopupLookup()) lookup->RepositionOnKey();
  FireEvent(&TcxCustomDropDownEditProperties::OnPopupFinalized);
}

void TcxCustomDropDownEdit::NotifyPopup() {
  // Clears the reason left by the previous close. A popup that closes without going through
  // CloseUp then reports pcrNone.
  FCloseUpReason = pcrNone;
  FireEvent(&TcxCustomDropDownEditProperties::OnPopup);
}

void TcxCustomDropDownEdit::NotifyCloseUp() {
  NotifyClosePopup(Integer(FCloseUpReason));
  FireEvent(&TcxCustomDropDownEditProperties::OnCloseUp);
}

// The list gets the focus when the popup shows the lookup list and takes focus; in other cases the
// text edit keeps it. A list control that is not a window control also falls back to the text
// edit.
TWinControl* TcxCustomDropDownEdit::GetControlToFocusInPopup() {
  TcxCustomDropDownEditProperties* p = ActiveProperties();
  if (IcxTextEditLookupData* lookup = PopupLookup())
    if (p->UsesPopupLookupList() && p->PopupTakesFocus())
      if (auto* list = dynamic_cast<TWinControl*>(lookup->ListControl())) return list;
  return InnerTextEdit();
}

void TcxCustomDropDownEdit::AttachLookupToPopup() {
  if (!FPopupWindow || ComponentState().Contains(csDesigning) || !ActiveProperties()->UsesPopupLookupList()) return;
  if (IcxTextEditLookupData* lookup = PopupLookup()) lookup->CreateList(FPopupWindow.get());
}

void TcxCustomDropDownEdit::PlacePopupContent(const TRect& AClientRect) {
  if (!ActiveProperties()->UsesPopupLookupList()) return;
  if (IcxTextEditLookupData* lookup = PopupLookup()) lookup->PlaceList(AClientRect);
}

void TcxCustomDropDownEdit::ConfigurePopupWindow() {
  TcxCustomDropDownEditProperties* p = ActiveProperties();
  TcxCustomEditPopupWindow* w = FPopupWindow.get();
  w->SetOwnerParent(Parent());
  w->SetDirection(p->PopupOrientation() == 1 ? pflVertical : pflHorizontal);
  // Clamping keeps the cast within the three values used here: a stored 5 becomes 2 and -1 becomes
  // 0.
  w->SetAlignHorz(TcxPopupHorzAlign(std::clamp<Integer>(p->PopupHorzAlign(), 0, 2)));
  w->SetAlignVert(TcxPopupVertAlign(std::clamp<Integer>(p->PopupVertAlign(), 0, 2)));
  w->SetPopupClientEdge(p->PopupClientEdge());
  w->SetPopupMinHeight(p->PopupMinHeight());
  w->SetPopupMinWidth(p->PopupMinWidth());
  w->SetPopupAutoSize(p->PopupAutoSize());
  w->SetPopupSizeable(p->PopupSizeable());
  w->SetPopupSysPanelStyle(p->PopupSysPanelStyle());
  TcxCustomDropDownEditData* data = DropDownEditData();
  // An in-place editor prefers the size kept in its edit data, so a popup resized earlier can
  // reopen at that size. Initialized tells whether that size is valid; otherwise the properties
  // supply it.
  if (IsInplace() && p->PopupSizeable() && data && data->Initialized) {
    w->SetPopupWidth(data->Width);
    w->SetPopupHeight(data->Height);
  } else {
    w->SetPopupWidth(p->PopupWidth());
    w->SetPopupHeight(p->PopupHeight());
  }
  w->SetCloseButton(GetCurrentStyle()->PopupCloseButton());
  TcxCustomEditViewInfo* vi = GetViewInfo();
  w->SetEditBorderStyle(Integer(vi->PopupBorderStyle));
  w->SetNativeStyle(vi->NativeStyle);
  w->SetShadow(vi->Shadow);
}

// Brings the window fully up to date before it is shown, and again when properties change while it
// is open. The list is attached and the settings applied first because the placement depends on
// them; the bounds come next, and the layout and window region follow from the bounds.
void TcxCustomDropDownEdit::PreparePopup() {
  TcxCustomDropDownEditProperties* p = ActiveProperties();
  TcxCustomEditPopupWindow* w = FPopupWindow.get();
  w->SetCaptureFocus(p->PopupTakesFocus());
  AttachLookupToPopup();
  ConfigurePopupWindow();
  TPoint pos;
  // The size check is locked just for the placement calculation and is unlocked on the exception
  // path too.
  w->LockSizeCheck(true);
  try {
    pos = w->ComputePlacement();
  } catch (...) {
    w->LockSizeCheck(false);
    throw;
  }
  w->LockSizeCheck(false);
  w->SetBounds(pos.X, pos.Y, w->Width(), w->Height());
  w->RefreshLayout();
  w->HandleNeeded();
  w->UpdateWindowRegion();
}

void TcxCustomDropDownEdit::DropDown() {
  if (!FPopupWindow || !HandleAllocated() || !IsWindowVisible(Handle())) return;
  // Initialization comes before the content test because OnInitPopup and PrepareLookup may supply
  // the content. If there is still none, FinalizePopup balances the call and nothing is posted.
  InitializePopup();
  if (!HasPopupContent()) {
    FinalizePopup();
    return;
  }
  PreparePopup();
  FPopupWindow->HandleNeeded();
  FPopupWindow->SetControlToFocus(GetControlToFocusInPopup());
  // Posting lets the current key or mouse message finish before the window appears. From here
  // until it does, IsPopupPending answers true.
  PostMessageW(FPopupWindow->Handle(), DXM_SHOWPOPUPWINDOW, 0, 0);
}

void TcxCustomDropDownEdit::CloseUp(TcxPopupCloseReason AReason) {
  if (!HasPopupWindow()) return;
  TcxCustomDropDownEditProperties* p = ActiveProperties();
  // Change events are held while the list item is taken and posted, and released before the window
  // is asked to close, so HandlePopupClosed runs outside this hold.
  HoldChangeEvents(true);
  try {
    // An accepting close takes the list's highlighted item.
    if (cxIsAcceptingCloseReason(AReason))
      if (IcxTextEditLookupData* lookup = PopupLookup()) {
        // Follows the pattern of WithLookupKeyWatch with one more condition: the key has to differ
        // and the edit must be marked as modified before a change is reported.
        Variant before = lookup->CurrentKey();
        HoldClick(true);
        try {
          lookup->TakeListItem();
        } catch (...) {
          HoldClick(false);
          throw;
        }
        HoldClick(false);
        if (EditModified() && !cxVarEqualsStrict(before, lookup->CurrentKey())) MarkChangedAndClick();
      }
    // Posting is divided by PostsOnPopupClose: when it is false an accepting close posts here, and
    // when true HandlePopupClosed posts after the close events. The two conditions must stay
    // opposites, or a value would be posted twice or not at all.
    if (cxIsAcceptingCloseReason(AReason) && !p->PostsOnPopupClose() && p->ImmediatePost() && CanPostValue())
      PostValue(true);
  } catch (...) {
    HoldChangeEvents(false);
    throw;
  }
  HoldChangeEvents(false);
  // Stored before ClosePopup because NotifyCloseUp reads it while the window closes. OnCloseQuery
  // may still refuse, so callers such as DoEditKeyDown check HasPopupWindow afterwards.
  FCloseUpReason = AReason;
  FPopupWindow->ClosePopup();
}

// Finishes the opening once the window is visible. The client rectangle is valid after
// CalculateViewInfo, so the list is placed after it, and OnPopup is raised when the content is
// already in position.
void TcxCustomDropDownEdit::HandlePopupShown() {
  UpdateStateFromCursor();
  FPopupWindow->CalculateViewInfo();
  PlacePopupContent(FPopupWindow->ViewInfo()->ClientRect);
  FPopupWindow->UpdateWindowRegion();
  NotifyPopup();
  PrepareEditText();
  TcxCustomDropDownEditProperties* p = ActiveProperties();
  if (IcxTextEditLookupData* lookup = PopupLookup())
    if (LookupSelection() && p->ImmediateDropDown() && p->PopupTakesFocus()) {
      String text;
      GetDisplayText(text);
      // SelStart counts characters while the string is UTF-8, so it is converted to a byte offset
      // first. For "éa" with the caret after the first character, SelStart is 1 but the prefix
      // takes 2 bytes. The list receives just the text before the caret.
      lookup->HintTypedText(text.substr(0, Utf8CharOffset(text, size_t(SelStart()))));
    }
  // Cleared last, so that sizing done during the opening does not make HandlePopupClosed store a
  // new size.
  FPopupSizeChangedThisTime = false;
}

// Runs after a real close and is also called by CancelPendingPopup for a popup that was not shown.
// The size is stored first, then the popup is finalized, then the close-up events go out, and
// posting comes last so handlers can still affect the value.
void TcxCustomDropDownEdit::HandlePopupClosed() {
  TcxCustomDropDownEditProperties* p = ActiveProperties();
  if (p->PopupSizeable() && FPopupSizeChangedThisTime) {
    TcxCustomDropDownEditData* data = DropDownEditData();
    // An in-place editor keeps the new size in its edit data, leaving the properties unchanged. A
    // stand-alone editor writes it to the active properties.
    if (IsInplace() && data) {
      data->Initialized = true;
      data->Width = FPopupWindow->Width();
      data->Height = FPopupWindow->Height();
    } else {
      p->SetPopupWidth(FPopupWindow->Width());
      p->SetPopupHeight(FPopupWindow->Height());
    }
  }
  FinalizePopup();
  NotifyCloseUp();
  HoldChangeEvents(true);
  try {
    if (p->PostsOnPopupClose() && p->ImmediatePost() && CanPostValue() && ValidateInput(true)) PostValue(false);
  } catch (...) {
    HoldChangeEvents(false);
    throw;
  }
  HoldChangeEvents(false);
  UpdateStateFromCursor();
  // With a window handle present the hot flag is left for UpdateState to refresh on a mouse event.
  // Without one it is brought up to date here.
  if (!HandleAllocated()) UpdateHotWhileOpen();
}

// Both handlers receive the same CanClose, so the repository item's handler sees the first answer
// and may overrule it.
void TcxCustomDropDownEdit::HandlePopupCloseQuery(bool& CanClose) {
  TcxCustomDropDownEditProperties* own = Properties();
  if (own->OnCloseQuery) own->OnCloseQuery(this, CanClose);
  TcxCustomDropDownEditProperties* active = ActiveProperties();
  if (RepositoryItem() && active != own && active->OnCloseQuery) active->OnCloseQuery(this, CanClose);
}

void TcxCustomDropDownEdit::CancelPendingPopup() {
  if (!FPopupWindow || !FPopupWindow->HandleAllocated() || !IsPopupPending()) return;
  MSG m;
  while (PeekMessageW(&m, FPopupWindow->Handle(), DXM_SHOWPOPUPWINDOW, DXM_SHOWPOPUPWINDOW, PM_REMOVE | PM_NOYIELD))
    if (m.message == WM_QUIT) PostQuitMessage(Integer(m.wParam));
  // DropDown has already run InitializePopup, so the withdrawn opening goes through the ordinary
  // closing path to finalize it and raise the close-up events.
  HandlePopupClosed();
}

// Moves the open list to match the typed text, then decides whether the text counts as a list
// selection. With a closed popup it does nothing.
void TcxCustomDropDownEdit::SyncPopupListWithText() {
  if (!HasPopupWindow()) return;
  WithLookupKeyWatch([](IcxTextEditLookupData* L) { L->FollowText(); });
  IcxTextEditLookupData* lookup = PopupLookup();
  if (!lookup) return;
  switch (ActiveProperties()->GetTextInputMode()) {
    case timFreeText: {
      String text = Text();
      // Free text counts as a selection when the caret stands at the very end and the list
      // contains the text. For "abc" that needs SelStart 3; with the caret at 1 it is false even
      // if "abc" is listed.
      SetLookupSelection(Integer(Utf8Length(text)) == SelStart() && lookup->HasText(text));
      break;
    }
    case timFixedList:
      SetLookupSelection(true);
      break;
    default:
      break;
  }
}

void TcxCustomDropDownEdit::UpdateHotWhileOpen() {
  FIsHotAndPopup = HasPopupWindow() && State().Contains(csfHotTracked);
}

// Hands the popup state to the view data as a snapshot. The type test is needed because a derived
// properties class may create another kind of view data.
TcxCustomEditViewData* TcxCustomDropDownEdit::CreateViewData() {
  TcxCustomEditViewData* vd = TcxCustomMaskEdit::CreateViewData();
  if (auto* d = dynamic_cast<TcxCustomDropDownEditViewData*>(vd)) {
    d->HasPopupWindow = HasPopupWindow();
    d->IsHotAndPopup = FIsHotAndPopup;
  }
  return vd;
}

bool TcxCustomDropDownEdit::UpdateState(TPoint MousePos, Integer AButton, TShiftState Shift, bool AIsMouseEvent) {
  bool result = TcxCustomMaskEdit::UpdateState(MousePos, AButton, Shift, AIsMouseEvent);
  if (AIsMouseEvent && !(AButton == 2 && Shift.Contains(ssRight))) UpdateHotWhileOpen();
  // Refreshed after the inherited update so that it reads the new native style. The null test
  // covers updates that arrive before the constructor has created the object.
  if (FPopupControlsLookAndFeel) FPopupControlsLookAndFeel->Refresh();
  return result;
}

void TcxCustomDropDownEdit::ContainerStyleChanged(TObject* Sender) {
  if (HandleAllocated() && FPopupControlsLookAndFeel) FPopupControlsLookAndFeel->Refresh();
  TcxCustomMaskEdit::ContainerStyleChanged(Sender);
}

TcxContainerStyleValues TcxCustomDropDownEdit::GetUnusedStyleValues() {
  TcxContainerStyleValues v = TcxCustomMaskEdit::GetUnusedStyleValues();
  // Takes style values 10 to 13, both included, out of the unused set, so this editor treats them
  // as used.
  for (Integer i = 10; i <= 13; ++i) v.Exclude(TcxContainerStyleValue(i));
  return v;
}

void TcxCustomDropDownEdit::PropertiesChanged(TObject* Sender) {
  if (FPopupWindow) {
    if (!ActiveProperties()->PopupSizeable()) FPopupSizeChanged = false;
    // An open popup is configured and placed again at once; a closed one picks up the changes at
    // the next DropDown.
    if (HasPopupWindow()) PreparePopup();
  }
  TcxCustomMaskEdit::PropertiesChanged(Sender);
}

// Keys --------------------------------------------------------------------------------

void TcxCustomDropDownEdit::DoEditKeyDown(Word& Key, TShiftState Shift) {
  const bool alt = Shift.Contains(ssAlt);
  // Alt+Up, Alt+Down and plain F4 toggle the popup; Alt+F4 is left alone because the system uses
  // it to close the window. The key is cleared so that it goes no further.
  if (((Key == VK_UP || Key == VK_DOWN) && alt) || (Key == VK_F4 && !alt)) {
    if (HasPopupWindow())
      CloseUp(pcrToggle);
    else
      SetDroppedDown(true);
    Key = 0;
    return;
  }
  if ((Key == VK_RETURN || Key == VK_ESCAPE) && !alt && HasPopupWindow()) {
    // Enter accepts just when editing is permitted and otherwise closes as a cancel.
    // RequestEditing is not called for Escape.
    TcxPopupCloseReason reason = Key == VK_ESCAPE ? pcrCancel : RequestEditing() ? pcrAccept : pcrCancel;
    // Enter and Escape also produce a character message after the key-down. The flag tells
    // KeyPress to swallow it, so the key that closed the popup does not act a second time on the
    // editor.
    FDropNextEnterOrEsc = true;
    BeginPosting();
    try {
      CloseUp(reason);
    } catch (...) {
      EndPosting();
      throw;
    }
    EndPosting();
    if (!HasPopupWindow()) {
      if (Key == VK_ESCAPE && GetCapture() && (GetCapture() == Handle() || IsChild(Handle(), GetCapture())))
        ReleaseCapture();
      Key = 0;
      return;
    }
    // A close query kept the popup open: the key goes on.
    FDropNextEnterOrEsc = false;
  }
  TcxCustomMaskEdit::DoEditKeyDown(Key, Shift);
}

void TcxCustomDropDownEdit::KeyPress(char32_t& Key) {
  if (FDropNextEnterOrEsc && (Key == U'\r' || Key == 27)) {
    FDropNextEnterOrEsc = false;
    Key = 0;
    return;
  }
  // A different character clears the flag too, so a later, separate Enter or Escape is not lost.
  FDropNextEnterOrEsc = false;
  TcxCustomMaskEdit::KeyPress(Key);
}

void TcxCustomDropDownEdit::DoEditKeyPress(char32_t& Key) {
  TcxCustomDropDownEditProperties* p = ActiveProperties();
  if (Key >= 32 && p->ImmediateDropDown() && !HasPopupWindow()) {
    SetDroppedDown(true);
    // The popup opens by a posted message, so the typed character is posted to the same window
    // behind it. Messages posted to one window keep their order, and the popup is therefore shown
    // before it receives the character. Clearing Key keeps the text edit from also inserting it.
    if (p->PopupTakesFocus() && Key != U'\r' && HasPopupContent() && GetControlToFocusInPopup() && FPopupWindow &&
        FPopupWindow->HandleAllocated()) {
      PostMessageW(FPopupWindow->Handle(), DXM_POPUPCHAR, WPARAM(Key), 0);
      Key = 0;
      return;
    }
  }
  TcxCustomMaskEdit::DoEditKeyPress(Key);
}

// Closes with pcrTab before the inherited exit runs. WantsTabKey uses the same condition to claim
// the key, so the two must be kept in agreement.
void TcxCustomDropDownEdit::BeforeTabExit(TShiftState Shift) {
  if (HasPopupWindow() && ActiveProperties()->PostPopupValueOnTab()) CloseUp(pcrTab);
  TcxCustomMaskEdit::BeforeTabExit(Shift);
}

bool TcxCustomDropDownEdit::WantsTabKey() {
  return (HasPopupWindow() && ActiveProperties()->PostPopupValueOnTab()) || TcxCustomMaskEdit::WantsTabKey();
}

// Mouse ---------------------------------------------------------------------------------

void TcxCustomDropDownEdit::DoButtonDown(Integer AButtonVisibleIndex) {
  TcxCustomMaskEdit::DoButtonDown(AButtonVisibleIndex);
  TcxCustomEditViewInfo* vi = GetViewInfo();
  // The visible index is checked and then translated to the collection index. SetDroppedDown
  // ignores the request if the popup is already open or pending.
  if (AButtonVisibleIndex >= 0 && AButtonVisibleIndex < vi->ButtonCount() &&
      vi->ButtonsInfo[AButtonVisibleIndex]->ButtonIndex == ActiveProperties()->GetDropDownButtonIndex())
    SetDroppedDown(true);
}

void TcxCustomDropDownEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TcxCustomMaskEdit::MouseDown(Button, Shift, X, Y);
  // ActivateByMouse sets this flag, so the click that activates an in-place editor does not also
  // open the popup from here.
  if (FActivatingByMouse) return;
  if (ActiveProperties()->DropsDownOnClick() && Button == mbLeft &&
      GetViewInfo()->ClientRect.Contains(TPoint(X, Y)) && Focused() && !HasPopupWindow() && !FIsHotAndPopup)
    SetDroppedDown(true);
}

// The wheel over an open list scrolls the list.
bool TcxCustomDropDownEdit::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TcxCustomMaskEdit::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  IcxTextEditLookupData* lookup = PopupLookup();
  if (!lookup || !AllowsLookupNavigation(1) || !HasPopupWindow() || lookup->NoItems()) return false;
  auto* list = dynamic_cast<TWinControl*>(lookup->ListControl());
  if (!list || !list->HandleAllocated()) return false;
  const DWORD keys = DWORD(cxShiftStateToMouseKeys(Shift)) & 0xFFFF;
  // Masking to 16 bits keeps the sign extension of negative values out of the neighbouring half. A
  // WheelDelta of -120 becomes 0xFF88, which goes in the high word while the keys stay in the low
  // word. Negative mouse coordinates are packed the same way.
  const DWORD delta = DWORD(WheelDelta) & 0xFFFF;
  const DWORD pos = (DWORD(MousePos.X) & 0xFFFF) | ((DWORD(MousePos.Y) & 0xFFFF) << 16);
  SendMessageW(list->Handle(), WM_MOUSEWHEEL, WPARAM(keys | (delta << 16)), LPARAM(pos));
  return true;
}

void TcxCustomDropDownEdit::PasteFromClipboard() {
  if (!TcxCustomMaskEdit::Focused()) {
    TcxCustomMaskEdit::PasteFromClipboard();
    return;
  }
  String before = Text();
  BeginPosting();
  try {
    TcxCustomMaskEdit::PasteFromClipboard();
  } catch (...) {
    EndPosting();
    throw;
  }
  EndPosting();
  if (Text() != before && ActiveProperties()->ImmediateDropDown() && !HasPopupWindow()) {
    SetDroppedDown(true);
    // The popup is not open yet, so calling SyncPopupListWithText directly would return without
    // effect. The posted message is handled after the show message queued before it, and Dispatch
    // checks once more that the popup did open.
    if (HandleAllocated()) PostMessageW(Handle(), DXM_SYNCPOPUPLIST, 0, 0);
  }
}

// Focus and window ------------------------------------------------------------------

void TcxCustomDropDownEdit::DoExit() {
  CloseUp(pcrNone);
  TcxCustomMaskEdit::DoExit();
}

// Applies when the popup leaves the focus with the editor. Focus in the text edit, the editor, the
// popup or a child of the popup keeps it open; focus anywhere else, or nowhere, closes it.
void TcxCustomDropDownEdit::DoFocusChanged() {
  if (FPopupWindow && !ActiveProperties()->PopupTakesFocus() && HasPopupWindow()) {
    HWND focus = FocusedWindow();
    bool innerFocused = InnerTextEdit() && InnerTextEdit()->HandleAllocated() && focus == InnerTextEdit()->Handle();
    bool inPopup = focus && FPopupWindow->HandleAllocated() &&
                   (focus == FPopupWindow->Handle() || IsChild(FPopupWindow->Handle(), focus));
    if (!innerFocused && !inPopup && !(HandleAllocated() && focus == Handle())) CloseUp(pcrNone);
  }
  TcxCustomMaskEdit::DoFocusChanged();
}

void TcxCustomDropDownEdit::CreateHandle() {
  TcxCustomMaskEdit::CreateHandle();
  AttachLookupToPopup();
}

void TcxCustomDropDownEdit::DestroyWnd() {
  if (FPopupWindow) {
    CloseUp(pcrNone);
    // CloseUp returns early for a popup that is pending rather than open, so this call finalizes
    // that case. After a normal close it does nothing.
    FinalizePopup();
    FPopupWindow->DestroyPopupHandle();
  }
  TcxCustomMaskEdit::DestroyWnd();
}

bool TcxCustomDropDownEdit::IsClickKey(Word Key, TShiftState Shift) {
  if (TcxCustomMaskEdit::IsClickKey(Key, Shift)) return true;
  // While an in-place popup is open this adds combinations with Ctrl or Alt and key codes outside
  // 32..255. Enter (13) therefore counts, while an unmodified A (65) keeps the inherited answer.
  return IsInplace() && HasPopupWindow() &&
         (Shift.Contains(ssCtrl) || Shift.Contains(ssAlt) || Key < 32 || Key > 255);
}

bool TcxCustomDropDownEdit::InnerEditMessage(TMessage& Message) {
  if (Message.Msg != CM_HINTSHOW) return TcxCustomMaskEdit::InnerEditMessage(Message);
  // A non-zero result for CM_HINTSHOW suppresses the hint, and zero allows it. The message is
  // answered here without reaching the inherited handler.
  Message.Result = HasPopupWindow() ? 1 : 0;
  return true;
}

void TcxCustomDropDownEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case DXM_SYNCPOPUPLIST:
      if (HasPopupWindow()) SyncPopupListWithText();
      return;
    case CM_HINTSHOW:
      // The inherited handler runs first because the result it sets must be overridden while the
      // popup is open.
      TcxCustomMaskEdit::Dispatch(Message);
      // No hint over an editor whose popup is open.
      if (HasPopupWindow()) Message.Result = 1;
      return;
  }
  TcxCustomMaskEdit::Dispatch(Message);
}

// In-place activation ---------------------------------------------------------------

TcxCustomEditDataFactory TcxCustomDropDownEdit::GetEditDataClass() {
  return [](TcxCustomEdit* AEdit) -> TcxCustomEditData* { return new TcxCustomDropDownEditData(AEdit); };
}

TcxCustomDropDownEditData* TcxCustomDropDownEdit::DropDownEditData() {
  // Yields null when no edit data is set or when it is of another type, so callers check it before
  // reading a size.
  return dynamic_cast<TcxCustomDropDownEditData*>(FEditDataRef);
}

void TcxCustomDropDownEdit::InitializeEditData() {
  if (TcxCustomDropDownEditData* d = DropDownEditData()) {
    d->Initialized = false;
    d->Width = ActiveProperties()->PopupWidth();
    d->Height = ActiveProperties()->PopupHeight();
  }
}

TcxCustomEditData* TcxCustomDropDownEdit::Activate(TcxCustomEditData*& AEditData) {
  // Data passed in by the caller is reused, which lets a stored popup size survive between
  // activations. New data is returned through the reference parameter.
  if (!AEditData)
    if (auto factory = GetEditDataClass()) AEditData = factory(this);
  // Must be set before SetDroppedDown below, because ConfigurePopupWindow reads the saved size
  // through DropDownEditData.
  FEditDataRef = AEditData;
  TcxCustomEditData* result = TcxCustomMaskEdit::Activate(AEditData);
  TcxCustomDropDownEditData* d = DropDownEditData();
  FPopupSizeChanged = d && d->Initialized && ActiveProperties()->PopupSizeable();
  if (ActiveProperties()->ImmediatePopup()) SetDroppedDown(true);
  return result;
}

void TcxCustomDropDownEdit::ActivateByKey(char32_t AKey, TcxCustomEditData*& AEditData) {
  TcxCustomMaskEdit::ActivateByKey(AKey, AEditData);
  TcxCustomDropDownEditProperties* p = ActiveProperties();
  const bool resent = CanSendActivationKey(AKey);
  // Properties with ImmediatePopup are skipped because Activate opens the popup for those itself.
  // The character posted below follows the show message, so the popup is open by the time it
  // arrives.
  if (AKey >= 32 && p->ImmediateDropDown() && !p->ImmediatePopup() && !resent) SetDroppedDown(true);
  if (!resent && HasPopupContent() && GetControlToFocusInPopup() && FPopupWindow && FPopupWindow->HandleAllocated())
    PostMessageW(FPopupWindow->Handle(), DXM_POPUPCHAR, WPARAM(AKey), 0);
}

void TcxCustomDropDownEdit::ActivateByMouse(TShiftState Shift, Integer X, Integer Y, TcxCustomEditData*& AEditData) {
  TDropDownFlagGuard g(FActivatingByMouse, true);
  TcxCustomMaskEdit::ActivateByMouse(Shift, X, Y, AEditData);
}

// Tells whether the activating key belongs to the text edit instead of the popup. With
// ImmediateDropDown on and a popup that takes focus, "a" gives false and is posted to the popup,
// while Enter gives true; with ImmediateDropDown off the answer is true for any key.
bool TcxCustomDropDownEdit::CanSendActivationKey(char32_t AKey) {
  TcxCustomDropDownEditProperties* p = ActiveProperties();
  if (!p->ImmediateDropDown()) return true;
  return !(p->PopupTakesFocus() && AKey != U'\r');
}

void TcxCustomDropDownEdit::InplaceTimerFired() {
  InplaceTimer()->SetEnabled(false);
  if (HasPopupWindow()) CloseUp(pcrNone);
  if (TcxCustomDropDownEditData* d = DropDownEditData()) d->Initialized = FPopupSizeChanged;
  // CloseUp handles a popup that is already open; this withdraws one whose show message is still
  // queued, so it cannot appear after the timer has fired.
  CancelPendingPopup();
}
