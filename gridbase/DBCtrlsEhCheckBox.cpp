// The data-aware check box: three states bound to a field (as a Boolean or
// through lists of texts for checked and unchecked) or an own Boolean
// value, painted by the library's button painter in a flat or 3-D look.
#include <algorithm>
#include "DBCtrls.h"
#include "DBCtrlsEh.h"
#include "VclUtils.h"
#include "Forms.h"
#include "PlatformEh.h"
#include "Streaming.h"
#include "SysUtils.h"
#include "Utf8.h"
#include "VclWindows.h"

// Holds one state in FState and keeps it in step with a data link. Changes in the source arrive
// through the link's OnDataChange and run through DataChange and GetFieldState to
// InternalSetState. The user's clicks, space key and accelerator end in Toggle, which changes the
// state and marks the link modified, so the value is written later through UpdateData, whereas
// assigning State from code writes at once. The window is an owner-drawn native button: it
// supplies the clicks, while WM_PAINT leads through PaintWindow and PaintControl to DrawState.
TOVANI_IMPLEMENT_CLASS(TCustomDBCheckBoxEh, TButtonControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDBCheckBoxEh, TCustomDBCheckBoxEh)

TOVANI_PUBLISHED(TDBCheckBoxEh) {
  // A value equal to its default is left out when a form is saved, so each default here has to
  // match what a new control starts with.
  Property("Alignment", &TCustomDBCheckBoxEh::Alignment, &TCustomDBCheckBoxEh::SetAlignment).Default(taRightJustify);
  Property("AllowGrayed", &TCustomDBCheckBoxEh::AllowGrayed, &TCustomDBCheckBoxEh::SetAllowGrayed).Default(false);
  Property("AlwaysShowBorder", &TCustomDBCheckBoxEh::AlwaysShowBorder, &TCustomDBCheckBoxEh::SetAlwaysShowBorder)
      .Default(false);
  Property("DataField", &TCustomDBCheckBoxEh::DataField, &TCustomDBCheckBoxEh::SetDataField);
  Property("DataSource", &TCustomDBCheckBoxEh::DataSource, &TCustomDBCheckBoxEh::SetDataSource);
  Property("Flat", &TCustomDBCheckBoxEh::Flat, &TCustomDBCheckBoxEh::SetFlat).Default(false);
  Property("ReadOnly", &TCustomDBCheckBoxEh::ReadOnly, &TCustomDBCheckBoxEh::SetReadOnly).Default(false);
  Property("State", &TCustomDBCheckBoxEh::State, &TCustomDBCheckBoxEh::SetState)
      .Stored([](TObject* o) { return static_cast<TCustomDBCheckBoxEh*>(o)->IsStateStored(); });
  Property("ValueChecked", &TCustomDBCheckBoxEh::ValueChecked, &TCustomDBCheckBoxEh::SetValueChecked);
  Property("ValueUnchecked", &TCustomDBCheckBoxEh::ValueUnchecked, &TCustomDBCheckBoxEh::SetValueUnchecked);
}

namespace {

const char* const kTrueText = "True";
const char* const kFalseText = "False";

// The entries of a ';' list, each trimmed.
std::vector<String> ListEntries(const String& Values) {
  std::vector<String> out;
  size_t start = 0;
  // The <= lets a closing ';' yield a last, empty entry: "Y;" gives "Y" and "", and an empty list
  // gives one empty entry.
  while (start <= Values.size()) {
    size_t end = Values.find(';', start);
    if (end == String::npos) end = Values.size();
    out.push_back(Trim(Values.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

// The text written for a state: the list's first entry.
String FirstEntry(const String& Values) { return Trim(Values.substr(0, Values.find(';'))); }

}  // namespace

TCustomDBCheckBoxEh::TCustomDBCheckBoxEh(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(Left(), Top(), 97, 17);
  SetTabStop(true);
  // Without csDoubleClicks the second press of a fast double click counts as an ordinary press, so
  // quick clicking keeps toggling. csReplicatable lets a container paint copies of the control for
  // other records, the csPaintCopy case in PaintControl.
  SetControlStyle(ControlStyle() - csDoubleClicks + csReplicatable);
  FValueChecked = kTrueText;
  FValueUnchecked = kFalseText;
  FDataLink = std::make_unique<TFieldDataLinkEh>();
  FDataLink->SetControl(this);
  // An unbound box starts as false, because GetFieldState shows a value that is neither true nor
  // false as grayed. This stands before the handlers are set, so it cannot call back into a
  // control still being built.
  FDataLink->AssignValue(Variant(false));
  FDataLink->OnDataChange = [this](TObject*) { DataChange(); };
  FDataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
}

TCustomDBCheckBoxEh::~TCustomDBCheckBoxEh() {
  // The handlers go first, so that letting go of the source cannot call DataChange or UpdateData
  // on a control being destroyed.
  FDataLink->OnDataChange = nullptr;
  FDataLink->OnUpdateData = nullptr;
  FDataLink->SetDataSource(nullptr);
}

void TCustomDBCheckBoxEh::Notification(TComponent* AComponent, TOperation Operation) {
  TButtonControl::Notification(AComponent, Operation);
  // A source that is being freed is dropped here, or the link would keep a dangling pointer.
  // SetDataSource asks for this notice through FreeNotification, which covers sources with another
  // owner.
  if (Operation == opRemove && FDataLink && AComponent == FDataLink->DataSource()) SetDataSource(nullptr);
}

bool TCustomDBCheckBoxEh::ExecuteAction(TBasicAction* Action) {
  return TButtonControl::ExecuteAction(Action) || DataLinkExecuteAction(FDataLink.get(), Action);
}

bool TCustomDBCheckBoxEh::UpdateAction(TBasicAction* Action) {
  return TButtonControl::UpdateAction(Action) || DataLinkUpdateAction(FDataLink.get(), Action);
}

void TCustomDBCheckBoxEh::CreateParams(TCreateParams& Params) {
  TButtonControl::CreateParams(Params);
  CreateSubClass(Params, u"BUTTON");
  // The control paints itself; the native button only reports clicks.
  Params.Style |= BS_OWNERDRAW;
}

void TCustomDBCheckBoxEh::CreateWnd() {
  TButtonControl::CreateWnd();
  // RecreateWnd replaces the window, and the state lives in FState, so each new handle is told
  // again. The cast relies on the enum being numbered like the BST_ check values.
  SendMessageW(Handle(), BM_SETCHECK, WPARAM(FState), 0);
}

// ---------------------------------------------------------------------------
// Properties

void TCustomDBCheckBoxEh::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  RecreateWnd();
}

void TCustomDBCheckBoxEh::SetAlwaysShowBorder(bool v) {
  if (v == FAlwaysShowBorder) return;
  FAlwaysShowBorder = v;
  Invalidate();
}

void TCustomDBCheckBoxEh::SetFlat(bool v) {
  if (v == FFlat) return;
  FFlat = v;
  RecreateWnd();
}

void TCustomDBCheckBoxEh::SetDataSource(TDataSource* v) {
  // While a form loads, a link whose source is fixed keeps it, and the streamed source is not
  // taken over.
  if (!(FDataLink->DataSourceFixed() && ComponentState().Contains(csLoading))) FDataLink->SetDataSource(v);
  if (v) v->FreeNotification(this);
}

void TCustomDBCheckBoxEh::SetReadOnly(bool v) { FDataLink->SetReadOnly(v); }

void TCustomDBCheckBoxEh::SetValueChecked(const String& v) {
  FValueChecked = v;
  // The field's text is unchanged but may now stand for another state, so it is read again.
  DataChange();
}

void TCustomDBCheckBoxEh::SetValueUnchecked(const String& v) {
  FValueUnchecked = v;
  DataChange();
}

// ---------------------------------------------------------------------------
// Reading and writing the source

bool TCustomDBCheckBoxEh::MatchValue(const String& Values, const String& Text) {
  // Empty entries are skipped, so an empty text does not match the gap in "Y;;N"; it matches "Y;"
  // only through the closing ';' tested below. The entries are trimmed but Text is compared as it
  // comes.
  for (const String& entry : ListEntries(Values))
    if (!entry.empty() && AnsiCompareTextEh(entry, Text) == 0) return true;
  // A list ending with ';' takes an empty text as its own.
  return !Values.empty() && Values.back() == ';' && Text.empty();
}

TCheckBoxState TCustomDBCheckBoxEh::GetFieldState() {
  if (IsDataIndependent()) {
    const Variant& v = FDataLink->IndependentValue();
    if (VariantsEqualEh(v, Variant(true))) return cbChecked;
    if (VariantsEqualEh(v, Variant(false))) return cbUnchecked;
    return cbGrayed;
  }
  TField* f = FDataLink->GetMainField();
  if (!f) return cbUnchecked;
  // The Boolean is read directly only while both lists still hold exactly the default texts. With
  // ValueChecked set to "Yes", even a Boolean field is judged by its Text, as below.
  if (f->DataType() == ftBoolean && FValueChecked == kTrueText && FValueUnchecked == kFalseText) {
    if (f->IsNull()) return cbGrayed;
    return f->AsBoolean() ? cbChecked : cbUnchecked;
  }
  // The checked list is asked first, so a text found in both lists reads as checked. An empty text
  // gives grayed unless one of the lists ends with ';'.
  String text = f->Text();
  if (MatchValue(FValueChecked, text)) return cbChecked;
  if (MatchValue(FValueUnchecked, text)) return cbUnchecked;
  return cbGrayed;
}

void TCustomDBCheckBoxEh::DataChange() {
  InternalSetState(GetFieldState());
  // InternalSetState sets FModified on a change, but this state came from the source and is no
  // edit of the user's. The order matters: cleared earlier, the flag would be set again.
  FModified = false;
}

void TCustomDBCheckBoxEh::InternalSetState(TCheckBoxState Value) {
  // Changes only the control and leaves the link alone; a caller acting for the user has to write
  // the value or mark the link modified itself.
  if (Value == FState) return;
  FState = Value;
  if (HandleAllocated()) SendMessageW(Handle(), BM_SETCHECK, WPARAM(Value), 0);
  // The base Click is called by name because this class's own Click toggles, which would lead
  // straight back here. It runs for changes coming from the data too, and FState already holds the
  // new state by then.
  if (!FClicksDisabledByMouse) TButtonControl::Click();
  Invalidate();
  FModified = true;
}

void TCustomDBCheckBoxEh::SetState(TCheckBoxState v) {
  // In the designer a bound box shows its field, and setting State must not edit the data.
  if (ComponentState().Contains(csDesigning) && !IsDataIndependent()) return;
  // The dataset enters edit mode before the state changes, so if Edit throws, the box still shows
  // the old state.
  if (!IsDataIndependent())
    if (TDataSource* ds = FDataLink->DataSource())
      if (TDataSet* d = ds->DataSet()) d->Edit();
  InternalSetState(v);
  // An OnUpdateData handler may assign State. The update already running goes on to write the new
  // state unless the handler reports it handled; starting another one here would call the handler
  // again without end.
  if (FInUpdateData) return;
  try {
    UpdateData();
  } catch (...) {
    // The source refused the value, so the link reloads its own and the box does not go on showing
    // a state that was not stored.
    FDataLink->ReloadValue();
    throw;
  }
}

bool TCustomDBCheckBoxEh::CallOnUpdateData() {
  bool handled = false;
  FInUpdateData = true;
  try {
    if (OnUpdateData) OnUpdateData(this, handled);
  } catch (...) {
    // The flag has to come down on this path too; left set, it would stop every later SetState
    // from writing.
    FInUpdateData = false;
    throw;
  }
  FInUpdateData = false;
  return handled;
}

void TCustomDBCheckBoxEh::UpdateData() {
  if (!CallOnUpdateData()) InternalUpdatePostData();
}

void TCustomDBCheckBoxEh::InternalUpdatePostData() {
  if (IsDataIndependent()) {
    // Null is what GetFieldState reads back as grayed, so all three states survive the round trip.
    FDataLink->AssignValue(FState == cbGrayed ? Variant::Null() : Variant(FState == cbChecked));
    return;
  }
  TField* f = FDataLink->GetMainField();
  if (!f) return;
  // Grayed empties the field. For a text field the first list entry is written: with ValueChecked
  // "Y;J" both texts read as checked, but "Y" is stored.
  if (FState == cbGrayed) f->Clear();
  else if (f->DataType() == ftBoolean) f->SetAsBoolean(FState == cbChecked);
  else f->SetText(FirstEntry(FState == cbChecked ? FValueChecked : FValueUnchecked));
}

void TCustomDBCheckBoxEh::Toggle() {
  // When the link refuses to edit, the state stays as it is. With AllowGrayed the cycle is
  // unchecked, grayed, checked, unchecked; without it a grayed box still goes to checked, so a
  // Null can be left but not chosen again.
  if (!FDataLink->StartEdit()) return;
  switch (FState) {
    case cbUnchecked: InternalSetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: InternalSetState(cbUnchecked); break;
    case cbGrayed: InternalSetState(cbChecked); break;
  }
  FDataLink->SetModified(true);
  Invalidate();
}

void TCustomDBCheckBoxEh::Click() {
  // The base Click is not called here, since Toggle already reaches it through InternalSetState.
  Toggle();
  Changed();
}

// ---------------------------------------------------------------------------
// Keys, mouse and messages

void TCustomDBCheckBoxEh::KeyPress(char32_t& Key) {
  TButtonControl::KeyPress(Key);
  if (Key == 8 || Key == U' ') FDataLink->StartEdit();
  if (Key == 27) {
    // Escape throws away a toggle not yet written by loading the source's value again.
    FDataLink->ReloadValue();
    Key = 0;
  }
}

void TCustomDBCheckBoxEh::KeyDown(Word& Key, TShiftState Shift) {
  TButtonControl::KeyDown(Key, Shift);
  if (Key == VK_SPACE) {
    FSpacePressed = true;
    Invalidate();
    Key = 0;   // the control toggles itself on the release
  }
}

void TCustomDBCheckBoxEh::KeyUp(Word& Key, TShiftState Shift) {
  TButtonControl::KeyUp(Key, Shift);
  if (Key == VK_SPACE) {
    // Only a space that was also pressed here toggles; a release whose press went to another
    // control is ignored.
    if (FSpacePressed) {
      FSpacePressed = false;
      Toggle();
    }
    Key = 0;
  }
}

void TCustomDBCheckBoxEh::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TButtonControl::MouseDown(Button, Shift, X, Y);
  // This flag only serves the pressed look. The toggle itself comes from the native button's
  // BN_CLICKED, handled in Dispatch.
  if (Button == mbLeft) FMouseDownInside = true;
  Invalidate();
}

void TCustomDBCheckBoxEh::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TButtonControl::MouseUp(Button, Shift, X, Y);
  if (Button == mbLeft) FMouseDownInside = false;
  Invalidate();
}

void TCustomDBCheckBoxEh::WndProc(TMessage& Message) {
  bool designing = ComponentState().Contains(csDesigning);
  if (!designing && (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) && !Focused()) {
    // Focusing by the mouse fires no click of its own; a refused focus
    // drops the press (and so the toggle).
    FClicksDisabledByMouse = true;
    try {
      if (CanFocus()) SetFocus();
    } catch (...) {
      // Moving the focus can run another control's exit code, which may throw. If the flag stayed
      // set, later clicks would be dropped below.
      FClicksDisabledByMouse = false;
      throw;
    }
    FClicksDisabledByMouse = false;
    if (!Focused()) return;
  }
  if (Message.Msg == CN_COMMAND && FClicksDisabledByMouse) return;
  TButtonControl::WndProc(Message);
}

void TCustomDBCheckBoxEh::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
      SetControlState(ControlState() + csCustomPaint);
      try {
        PaintHandler(Message);
      } catch (...) {
        // csCustomPaint may stand only while this paint runs, so it is taken off when painting
        // throws as well.
        SetControlState(ControlState() - csCustomPaint);
        throw;
      }
      SetControlState(ControlState() - csCustomPaint);
      return;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      RECT r{0, 0, Width(), Height()};
      // The caption is drawn with a clear brush, so it depends on this fill to remove the old
      // text.
      HBRUSH b = CreateSolidBrush(ColorToRGB(Color()));
      FillRect(dc, &r, b);
      DeleteObject(b);
      Message.Result = 1;
      return;
    }
    case CN_COMMAND:
      if (HIWORD(Message.WParam) == BN_CLICKED) Toggle();
      return;
    // The owner-draw request is answered as done without drawing, because WM_PAINT has its own
    // path to DrawState.
    case CN_DRAWITEM:
      Message.Result = 1;
      return;
    case WM_CANCELMODE: {
      TButtonControl::Dispatch(Message);
      if (ControlStyle().Contains(csCaptureMouse) && HandleAllocated() && GetCapture() == Handle()) {
        bool down = GetKeyState(VK_LBUTTON) < 0;
        ReleaseCapture();
        // A release at (-1, -1) lies outside the control, so the press ends and MouseUp clears its
        // flag without the button counting a click.
        if (down) Perform(WM_LBUTTONUP, 0, MAKELPARAM(-1, -1));
      }
      return;
    }
    case CM_EXIT:
      try {
        // A toggle only marks the link modified, so leaving the control is where it gets written.
        // If that fails, the focus comes back and the error goes on.
        FDataLink->UpdateRecord();
      } catch (...) {
        SetFocus();
        throw;
      }
      break;
    case CM_DIALOGCHAR:
      if (IsAccel(Word(Message.WParam), Caption()) && CanFocus()) {
        SetFocus();
        // Another control may refuse to give up the focus, and then the accelerator must not
        // toggle.
        if (Focused()) Toggle();
        Message.Result = 1;
        return;
      }
      break;
    case CM_CTL3DCHANGED:
      RecreateWnd();
      break;
    case CM_WANTSPECIALKEY:
      TButtonControl::Dispatch(Message);
      // Escape is claimed only while there is a change to undo; otherwise it stays free for the
      // form, such as for a Cancel button.
      if (Message.WParam == VK_ESCAPE && FModified) Message.Result = 1;
      return;
    case CM_GETDATALINK:
      Message.Result = reinterpret_cast<LRESULT>(FDataLink.get());
      return;
    case CM_MOUSEENTER:
      FMouseOver = true;
      Invalidate();
      break;
    case CM_MOUSELEAVE:
      FMouseOver = false;
      Invalidate();
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SIZE:
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
      TButtonControl::Dispatch(Message);
      Invalidate();
      return;
  }
  TButtonControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// Painting

void TCustomDBCheckBoxEh::PaintWindow(HDC DC) {
  if (!FPaintCanvas) {
    FPaintCanvas = std::make_unique<TControlCanvas>();
    FPaintCanvas->SetControl(this);
  }
  FPaintCanvas->Lock();
  FPaintCanvas->SetHandle(DC);
  try {
    PaintControl();
  } catch (...) {
    // The DC belongs to the caller, so the canvas lets go of it and is unlocked even when drawing
    // fails.
    FPaintCanvas->SetHandle(nullptr);
    FPaintCanvas->Unlock();
    throw;
  }
  FPaintCanvas->SetHandle(nullptr);
  FPaintCanvas->Unlock();
}

void TCustomDBCheckBoxEh::PaintControl() {
  // A copy is painted for whichever record is current at that moment, so the state comes from the
  // field and not from FState, and focus and hover are left out.
  if (ControlState().Contains(csPaintCopy)) {
    DrawState(GetFieldState(), false, false, false);
    return;
  }
  bool pressed = (FMouseOver && FMouseDownInside) || FSpacePressed;
  DrawState(FState, Focused(), FMouseOver, pressed);
}

void TCustomDBCheckBoxEh::DrawState(TCheckBoxState AState, bool Focused, bool MouseOver, bool Pressed) {
  FPaintCanvas->Brush()->SetColor(Color());
  TRect client{0, 0, Width(), Height()};
  bool rtl = UseRightToLeftAlignment();
  // taLeftJustify puts the caption left and the box right, and a right-to-left layout mirrors
  // both. With a box ending at 13 in a control 97 wide, the caption gets 18 to 97.
  bool boxRight = (!rtl && FAlignment == taLeftJustify) || (rtl && FAlignment == taRightJustify);
  TRect box = AlignCheckBoxRectEh(client, boxRight ? taRightJustify : taLeftJustify, tlCenter);
  TRect caption = boxRight ? TRect(0, 0, box.Left - 5, Height()) : TRect(box.Right + 5, 0, Width(), Height());
  // The caption is not cut at its rectangle, so a long one can run into a box on the right.
  // Drawing the box second keeps it whole.
  DrawCaption(caption, Focused, MouseOver, Pressed);
  DrawCheckBox(box, AState, Focused, MouseOver, Pressed);
}

void TCustomDBCheckBoxEh::DrawCheckBox(TRect Rect, TCheckBoxState AState, bool Focused, bool MouseOver,
                                       bool Pressed) {
  bool designing = ComponentState().Contains(csDesigning);
  PaintButtonFaceEh(FPaintCanvas->Handle(), Rect, Color(), bfkCheckBox, Pressed ? 1 : 0, FFlat,
                    Focused || MouseOver || FAlwaysShowBorder, Enabled() || designing, AState);
}

void TCustomDBCheckBoxEh::DrawCaption(TRect Rect, bool Focused, bool, bool) {
  TCanvas* c = FPaintCanvas.get();
  c->Font()->Assign(Font());
  c->Brush()->SetColor(Color());
  TBrushStyle oldStyle = c->Brush()->Style();
  c->Brush()->SetStyle(bsClear);
  HDC dc = c->Handle();
  std::u16string text = vcl::ToDrawnUtf16(Caption());
  RECT m{0, 0, std::max(Rect.Width(), 1), Rect.Height()};
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), Integer(text.size()), &m, DT_CALCRECT | DT_SINGLELINE);
  Integer h = m.bottom - m.top, w = m.right - m.left;
  // Centres the measured text: a height of 17 and a text 13 high give top 2 and bottom 15.
  RECT r{Rect.Left, (Height() - h) / 2, Rect.Left + w, (Height() - h) / 2 + h};
  bool enabled = Enabled() || ComponentState().Contains(csDesigning);
  if (enabled) {
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    vcl::DrawTextWhole(dc, Caption(), &r, DT_SINGLELINE);
  } else {
    // The light copy, one pixel right and down, has to be drawn before the gray text for the
    // engraved look.
    RECT shadow = r;
    OffsetRect(&shadow, 1, 1);
    SetTextColor(dc, ColorToRGB(clHighlightText));
    vcl::DrawTextWhole(dc, Caption(), &shadow, DT_SINGLELINE);
    SetTextColor(dc, ColorToRGB(clGrayText));
    vcl::DrawTextWhole(dc, Caption(), &r, DT_SINGLELINE);
  }
  c->Brush()->SetStyle(oldStyle);
  if (Focused && !text.empty()) {
    RECT f{r.left - 1, r.top - 1, r.right + 1, r.bottom + 2};
    RECT clip{0, 0, Width(), Height()};
    IntersectRect(&f, &f, &clip);
    // DrawFocusRect depends on the text and background colours of the DC, and the caption has just
    // changed the former.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, ColorToRGB(Color()));
    DrawFocusRect(dc, &f);
  }
}
