// The window-control side of the report model: dialog controls and the
// hidden form that holds their controls until they have a dialog page.
#include <windows.h>
#undef GetProp
#undef SetProp

#include <cmath>
#include <memory>
#include <utility>

#include "Controls.h"
#include "Forms.h"
#include "Graphics.h"
#include "UnitFinalization.h"
#include "frxClass.h"

// Wraps a window control in a report component, so that dialog controls can be placed, streamed
// and scripted like other report objects. InitControl takes over the control and gives it the
// component's current state. After that, the setters for bounds, font and visibility store the
// value in the component and pass it on, while Enabled, Hint, ShowHint and Caption live in the
// control alone. A control without a parent window sits on one hidden form, which unit
// finalization frees.
TOVANI_IMPLEMENT_CLASS(TfrxDialogControl, TfrxReportComponent)

namespace {

// Under the default rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
Integer Round(Extended v) { return Integer(std::nearbyint(v)); }

class TParentForm : public TForm {
  TOVANI_CLASS(TParentForm, TForm)
 public:
  TParentForm() : TForm(nullptr) {}
};

// The hidden form, made at its first use. The units' finalization frees
// it: the controls still on it are detached (first control first) before
// the window goes.
TParentForm* ParentForm = nullptr;
void FreeParentForm() {
  // The global is cleared before any control is detached, so nothing called meanwhile can reach
  // the dying form through it. Detaching shortens the list each time, which ends the loop.
  std::unique_ptr<TParentForm> form(std::exchange(ParentForm, nullptr));
  if (!form) return;
  while (form->ControlCount() > 0) form->Controls(0)->SetParent(nullptr);
}

}  // namespace

TOVANI_IMPLEMENT_CLASS(TParentForm, TForm)

TWinControl* frxParentForm() {
  if (!ParentForm) {
    // The form is held locally until its window exists. If HandleNeeded throws, ParentForm stays
    // null and the next call tries again.
    auto form = std::make_unique<TParentForm>();
    form->HandleNeeded();
    ParentForm = form.release();
    AddUnitFinalization(&FreeParentForm);
  }
  return ParentForm;
}

TOVANI_PUBLISHED(TfrxDialogControl) {
  Property("Left", &TfrxDialogControl::Left, &TfrxDialogControl::SetLeft);
  Property("Top", &TfrxDialogControl::Top, &TfrxDialogControl::SetTop);
  Property("Width", &TfrxDialogControl::Width, &TfrxDialogControl::SetWidth);
  Property("Height", &TfrxDialogControl::Height, &TfrxDialogControl::SetHeight);
  Property("Font", &TfrxDialogControl::Font, &TfrxDialogControl::SetFont).Stored(&TfrxDialogControl::IsFontStored);
  Property("GroupIndex", &TfrxDialogControl::GroupIndex, &TfrxDialogControl::SetGroupIndex).Default(0);
  Property("ParentFont", &TfrxDialogControl::ParentFont, &TfrxDialogControl::SetParentFont).Default(true);
  Property("Enabled", &TfrxDialogControl::Enabled, &TfrxDialogControl::SetEnabled).Default(true);
  Property("Hint", &TfrxDialogControl::Hint, &TfrxDialogControl::SetHint);
  Property("ShowHint", &TfrxDialogControl::ShowHint, &TfrxDialogControl::SetShowHint);
  Property("Visible", &TfrxDialogControl::Visible, &TfrxDialogControl::SetVisible).Default(true);
}

TfrxDialogControl::TfrxDialogControl(TComponent* AOwner) : TfrxReportComponent(AOwner) {}

TfrxDialogControl::~TfrxDialogControl() {
  // The children's controls live in this control's window: they go first.
  Clear();
  delete FControl;
  FControl = nullptr;
}

// "TfrxButtonControl" becomes "Button": the first "Tfrx" is cut, then the first "Control".
String TfrxDialogControl::BaseName() const {
  String s = ClassName();
  size_t p = s.find("Tfrx");
  if (p != String::npos) s.erase(p, 4);
  p = s.find("Control");
  if (p != String::npos) s.erase(p, 7);
  return s;
}

// Takes ownership of AControl and deletes the one before it, so the caller must not free it. Null
// just removes the present control.
void TfrxDialogControl::InitControl(TControl* AControl) {
  delete FControl;
  FControl = AControl;
  if (!FControl) return;
  // The parent does not change here. The call repeats SetParent because the earlier one had no
  // control to place in a window.
  SetParent(Parent());
  FControl->Font()->Assign(Font());
  // Comes after the font, because assigning a font switches ParentFont off in a VCL-style control.
  FControl->SetParentFont(ParentFont());
  FControl->SetVisible(Visible());
  UpdateControlBounds();
}

void TfrxDialogControl::UpdateControlBounds() {
  if (FControl) FControl->SetBounds(Round(Left()), Round(Top()), Round(Width()), Round(Height()));
}

void TfrxDialogControl::SetLeft(Extended Value) {
  TfrxReportComponent::SetLeft(Value);
  // Reads Left() back rather than using Value, so the control gets what the base class actually
  // stored.
  if (FControl) FControl->SetLeft(Round(Left()));
}

void TfrxDialogControl::SetTop(Extended Value) {
  TfrxReportComponent::SetTop(Value);
  if (FControl) FControl->SetTop(Round(Top()));
}

void TfrxDialogControl::SetWidth(Extended Value) {
  TfrxReportComponent::SetWidth(Value);
  if (FControl) FControl->SetWidth(Round(Width()));
}

void TfrxDialogControl::SetHeight(Extended Value) {
  TfrxReportComponent::SetHeight(Value);
  if (FControl) FControl->SetHeight(Round(Height()));
}

void TfrxDialogControl::SetVisible(bool Value) {
  TfrxReportComponent::SetVisible(Value);
  if (FControl) FControl->SetVisible(Value);
}

void TfrxDialogControl::SetParentFont(bool Value) {
  TfrxReportComponent::SetParentFont(Value);
  if (FControl) FControl->SetParentFont(Value);
}

void TfrxDialogControl::FontChanged(TObject* Sender) {
  TfrxReportComponent::FontChanged(Sender);
  if (FControl) FControl->Font()->Assign(Font());
}

void TfrxDialogControl::SetParent(TfrxComponent* AParent) {
  TfrxReportComponent::SetParent(AParent);
  if (!FControl) return;
  TWinControl* window = AParent ? AParent->ChildControlParent() : nullptr;
  // Having no parent, or a parent without a window, leads to the hidden form, so an attached
  // control is not left without a window.
  FControl->SetParent(window ? window : frxParentForm());
}

// Only a windowed control can hold others. For a graphic one the result is null, and the controls
// of its children go to the hidden form.
TWinControl* TfrxDialogControl::ChildControlParent() {
  return FControl && FControl->Is<TWinControl>() ? static_cast<TWinControl*>(FControl) : nullptr;
}

void TfrxDialogControl::SetName(const String& Value) {
  String old = Name();
  // Worked out before the rename, while the old name can still be compared. The caption "Button1"
  // follows a rename to "Button2", but "Save" stays. During loading the caption is left alone.
  bool followsName =
      FControl && FControl->ControlStyle().Contains(csSetCaption) && FControl->Caption() == old && !IsLoading();
  TfrxReportComponent::SetName(Value);
  if (followsName) FControl->SetCaption(Name());
}

bool TfrxDialogControl::Enabled() const { return !FControl || FControl->Enabled(); }
// Without a control the value is not kept anywhere, and Enabled goes on reading true. The hint and
// caption setters likewise need the control to be there first.
void TfrxDialogControl::SetEnabled(bool Value) {
  if (FControl) FControl->SetEnabled(Value);
}
String TfrxDialogControl::Hint() const { return FControl ? FControl->Hint() : String(); }
void TfrxDialogControl::SetHint(const String& Value) {
  if (FControl) FControl->SetHint(Value);
}
bool TfrxDialogControl::ShowHint() const { return FControl && FControl->ShowHint(); }
void TfrxDialogControl::SetShowHint(bool Value) {
  if (FControl) FControl->SetShowHint(Value);
}
String TfrxDialogControl::Caption() const { return FControl ? FControl->Caption() : String(); }
void TfrxDialogControl::SetCaption(const String& Value) {
  if (FControl) FControl->SetCaption(Value);
}

void TfrxDialogControl::SetFocus() {
  if (TWinControl* w = ChildControlParent()) w->SetFocus();
}

// Paints the control into a bitmap of its own size and copies that to the canvas at the absolute
// position. The scale and offset arguments are not used.
void TfrxDialogControl::Draw(TCanvas* Canvas, Extended, Extended, Extended, Extended) {
  if (!FControl) return;
  Integer w = Round(Width()), h = Round(Height());
  if (w <= 0 || h <= 0) return;
  TBitmap bmp(w, h, pf32bit);
  TCanvas* c = bmp.Canvas();
  // The lock is held for as long as the raw dc is in use, so the canvas cannot lose its handle
  // halfway through painting.
  c->Lock();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(TRect(0, 0, w, h));
  HDC dc = c->Handle();
  if (FControl->Is<TWinControl>()) {
    static_cast<TWinControl*>(FControl)->PaintTo(dc, 0, 0);
  } else {
    // A graphic control has no window to print, so it gets the erase and paint messages directly,
    // with the device context in WParam.
    FControl->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    FControl->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  }
  c->Unlock();
  Canvas->Draw(Round(AbsLeft()), Round(AbsTop()), &bmp);
}
