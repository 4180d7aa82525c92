/*
 * Opens controls, forms and the application object to scripts. The constructor enters constants,
 * types, classes, methods, properties and events into a script and hands the same three handlers
 * to the classes it enters; CallMethod, ModuleGetProp and ModuleSetProp then find the right branch
 * by the class and the member's name in capitals. Ways in which a script shows, enlarges or
 * unparents a form pass through AskForSurface first, so that the memory request comes before the
 * window changes. Writes to published form properties take a path of their own, through
 * SurfacePropertyRequest, which ends in the same request.
 */
#include "fs_iformsrtti.h"

#include <algorithm>

#include "Controls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "fs_iclassesrtti.h"
#include "fs_ievents.h"

TOVANI_IMPLEMENT_CLASS(TfsFormsFunctions, TfsRTTIModule)

void fsRegisterFormsRTTI() { fsRegisterRTTIModule(&TfsFormsFunctions::CreateModule); }

namespace {

// Arguments count from 0. For an indexed property the indexes come first and the value written
// follows them.
Integer Int(TfsMethodHelper* c, Integer i) { return c->ParamValue(i).AsInteger(); }
Variant Obj(const TObject* o) { return fsObjectToVariant(o); }

// A form shown on the screen is drawn into a window surface that the X
// server shares with the process, four bytes a pixel of the window, which
// neither the heap nor the process's committed memory holds: a form asks
// the run's memory for it before it comes up or grows, and the run's
// measures find the surfaces themselves (SharedSurfaceMemory). Forms
// inside another window draw into that window's surface.
TCustomForm* OwnWindow(TObject* Control) {
  // The cast gives nil both for a nil Control and for one that is not a form, so callers can pass
  // what they have and need only test the result.
  auto* form = dynamic_cast<TCustomForm*>(Control);
  return form && !form->Parent() ? form : nullptr;
}

// Negative sizes count as 0. The first factor is widened before the multiplication, so the whole
// product is worked out in 64 bits: 1920 x 1080 gives 8294400, and 40000 x 40000 gives 6400000000,
// which 32 bits could not hold.
Int64 SurfaceBytes(Integer Width, Integer Height) {
  return Int64(std::max<Integer>(Width, 0)) * std::max<Integer>(Height, 0) * 4;
}

// Asks for the surface a form of its own takes once shown at Width x
// Height (the screen's when Maximized), beyond the one it holds. (A window
// shown or grown in a way nothing asks for, a host routine's, is measured
// before the run ends: TfsMemoryRun::End.)
void AskForSurface(TCustomForm* Form, Integer Width, Integer Height, bool Shown, bool Maximized) {
  // Resizing a hidden form costs nothing yet; the whole surface is asked for when it is shown, at
  // the size it has by then.
  if (!Shown) return;
  // The size passed in is dropped here, since a maximized window takes the size the system gives
  // it and not the form's stored one.
  if (Maximized) {
    Width = GetSystemMetrics(SM_CXMAXIMIZED);
    Height = GetSystemMetrics(SM_CYMAXIMIZED);
  }
  // A form that is hidden or still inside a parent holds no surface of its own, so the full size
  // is asked for. One showing at 800 x 600 holds 1920000 bytes; growing it to 1000 x 600 needs
  // 2400000, and 480000 are requested.
  const Int64 held = Form->Showing() && !Form->Parent() ? SurfaceBytes(Form->Width(), Form->Height()) : 0;
  const Int64 wanted = SurfaceBytes(Width, Height);
  // Shrinking or keeping the size requests nothing, and nothing is given back here.
  if (wanted > held) fsCheckMemoryRequest(wanted - held);
}
// Calls with four arguments land here even when they pass a TCustomForm, because the other
// overload needs five. That is how plain controls and forms inside a parent drop out through
// OwnWindow, and how the form's present maximized state gets in.
void AskForSurface(TControl* Control, Integer Width, Integer Height, bool Shown) {
  if (TCustomForm* form = OwnWindow(Control))
    AskForSurface(form, Width, Height, Shown, form->WindowState() == wsMaximized);
}

// Published properties a script writes to a form of its own: those that
// show it or change its size ask for its surface first, reading the value
// as their write will (a number; Visible a Boolean). Every other property
// (a caption, a font, a set) is none of the surface's and is left to its
// write.
void SurfacePropertyRequest(TObject* Instance, const String& PropName, const Variant& Value) {
  TCustomForm* form = OwnWindow(Instance);
  if (!form) return;
  const String name = UpperCase(PropName);
  // Start from the form as it stands and replace just the one value being written below, so that
  // the request describes the form after the write.
  Integer w = form->Width(), h = form->Height();
  bool shown = form->Visible(), maximized = form->WindowState() == wsMaximized;
  // PropName may come in any case, hence the capitals. A client size is turned into an outer size
  // by adding the present frame: with a form 816 wide and a client area 800 wide, ClientWidth 600
  // asks for 600 + 816 - 800 = 616.
  if (name == "VISIBLE") shown = Value == Variant(true);
  else if (name == "WIDTH") w = Value.AsInteger();
  else if (name == "HEIGHT") h = Value.AsInteger();
  else if (name == "CLIENTWIDTH") w = Value.AsInteger() + form->Width() - form->ClientWidth();
  else if (name == "CLIENTHEIGHT") h = Value.AsInteger() + form->Height() - form->ClientHeight();
  else if (name == "WINDOWSTATE") maximized = Value.AsInteger() == wsMaximized;
  else return;
  // On a hidden form a new Width passes shown as false and so asks nothing, while Visible set to
  // true asks for the present size.
  AskForSurface(form, w, h, shown, maximized);
}

// ClassType is compared for equality, without looking at ancestors, while Instance may be of a
// descendant class. M is matched in capitals, so a method entered below needs a branch here under
// its class and its capitalized name. Procedures, and names that match no branch, end at the
// Integer 0 on the last line.
Variant CallMethod(TObject* Instance, TClass ClassType, const String& M, TfsMethodHelper* c) {
  if (ClassType == TControl::StaticClass()) {
    auto* self = fsInstance<TControl>(Instance, M);
    if (M == "HIDE") self->Hide();
    else if (M == "SHOW") {
      // The request has to come before Show: afterwards the form would count as holding the
      // surface already, and the difference would be 0.
      AskForSurface(self, self->Width(), self->Height(), true);
      self->Show();
    } else if (M == "SETBOUNDS") {
      // Arguments 2 and 3 are the new width and height; position does not affect the surface. A
      // hidden control passes false and asks nothing.
      AskForSurface(self, Int(c, 2), Int(c, 3), self->Visible());
      self->SetBounds(Int(c, 0), Int(c, 1), Int(c, 2), Int(c, 3));
    }
  } else if (ClassType == TWinControl::StaticClass()) {
    if (M == "SETFOCUS") fsInstance<TWinControl>(Instance, M)->SetFocus();
  } else if (ClassType == TCustomListBox::StaticClass()) {
    auto* self = fsInstance<TCustomListBox>(Instance, M);
    // Checked ahead of both the read and the write, so neither reaches the list box with a bad
    // index. With 3 items 0 to 2 pass and -1 and 3 raise the error; an empty list refuses every
    // index.
    if (Int(c, 0) < 0 || Int(c, 0) >= self->Items()->Count())
      throw EListError("List index out of bounds (" + IntToStr(Int(c, 0)) + ")");
    if (M == "SELECTED.GET") return Variant(self->Selected(Int(c, 0)));
    // Argument 0 is the index, so the value written is argument 1.
    if (M == "SELECTED.SET") self->SetSelected(Int(c, 0), c->ParamValue(1).AsBoolean());
  } else if (ClassType == TCustomForm::StaticClass()) {
    auto* self = fsInstance<TCustomForm>(Instance, M);
    if (M == "CLOSE") self->Close();
    else if (M == "HIDE") self->Hide();
    else if (M == "SHOW") {
      // Same request as in the TControl branch. It goes through the overload that checks
      // OwnWindow, so a form shown inside a parent asks nothing.
      AskForSurface(self, self->Width(), self->Height(), true);
      self->Show();
    }
    else if (M == "SHOWMODAL") {
      // ShowModal comes back only once the form has been closed, so the request cannot wait until
      // after it.
      AskForSurface(self, self->Width(), self->Height(), true);
      // The result goes out as an Integer, which a script can compare with the mr constants: mrOk
      // is 1, mrCancel 2.
      return Variant(Integer(self->ShowModal()));
    }
  } else if (ClassType == TApplication::StaticClass()) {
    auto* self = fsInstance<TApplication>(Instance, M);
    if (M == "MINIMIZE") self->Minimize();
    else if (M == "PROCESSMESSAGES") self->ProcessMessages();
    else if (M == "RESTORE") self->Restore();
  }
  return Variant(Integer(0));
}

// Reads are matched like the calls in CallMethod: the exact class first, then the name in
// capitals. A name without a branch reads as Integer 0 and raises nothing, so a property added
// below needs its line here as well.
Variant ModuleGetProp(TObject* Instance, TClass ClassType, const String& P) {
  if (ClassType == TControl::StaticClass()) {
    if (P == "PARENT") return Obj(fsInstance<TControl>(Instance, P)->Parent());
  } else if (ClassType == TCustomComboBox::StaticClass()) {
    auto* self = fsInstance<TCustomComboBox>(Instance, P);
    if (P == "DROPPEDDOWN") return Variant(self->DroppedDown());
    if (P == "ITEMINDEX") return Variant(self->ItemIndex());
  } else if (ClassType == TCustomListBox::StaticClass()) {
    auto* self = fsInstance<TCustomListBox>(Instance, P);
    if (P == "SELCOUNT") return Variant(self->SelCount());
    if (P == "ITEMINDEX") return Variant(self->ItemIndex());
  } else if (ClassType == TCustomForm::StaticClass()) {
    auto* self = fsInstance<TCustomForm>(Instance, P);
    if (P == "MODALRESULT") return Variant(Integer(self->ModalResult()));
    if (P == "CANVAS") return Obj(self->Canvas());
  } else if (ClassType == TApplication::StaticClass()) {
    if (P == "EXENAME") return Variant(fsInstance<TApplication>(Instance, P)->ExeName());
  }
  return Variant(Integer(0));
}

// Handles the properties entered with a setter. SelCount, Canvas and ExeName are entered with a
// getter alone and have no branch here; an unmatched name leaves the object as it was.
void ModuleSetProp(TObject* Instance, TClass ClassType, const String& P, const Variant& V) {
  if (ClassType == TControl::StaticClass()) {
    if (P == "PARENT") {
      // A nil object is accepted and means no parent. Anything else must descend from TWinControl,
      // and the static_cast further down relies on this test.
      TObject* o = fsVariantToObject(V);
      if (o && !o->InheritsFrom(TWinControl::StaticClass()))
        throw EfsScriptError("Parent: a TWinControl is required, got a " + o->ClassName());
      // A form taken out of its parent comes up in a window of its own.
      auto* form = dynamic_cast<TCustomForm*>(Instance);
      // The five-argument overload is called directly because OwnWindow would still turn the form
      // down: it has its parent until SetParent runs. For the same reason the surface held counts
      // as 0 and the full size is requested.
      if (form && !o && form->Parent())
        AskForSurface(form, form->Width(), form->Height(), form->Visible(), form->WindowState() == wsMaximized);
      fsInstance<TControl>(Instance, P)->SetParent(static_cast<TWinControl*>(o));
    }
  } else if (ClassType == TCustomComboBox::StaticClass()) {
    auto* self = fsInstance<TCustomComboBox>(Instance, P);
    if (P == "DROPPEDDOWN") self->SetDroppedDown(V.AsBoolean());
    else if (P == "ITEMINDEX") self->SetItemIndex(V.AsInteger());
  } else if (ClassType == TCustomListBox::StaticClass()) {
    if (P == "ITEMINDEX") fsInstance<TCustomListBox>(Instance, P)->SetItemIndex(V.AsInteger());
  } else if (ClassType == TCustomForm::StaticClass()) {
    if (P == "MODALRESULT") fsInstance<TCustomForm>(Instance, P)->SetModalResult(TModalResult(V.AsInteger()));
  }
}

}  // namespace

TfsFormsFunctions::TfsFormsFunctions(TfsScript* S) : TfsRTTIModule(S) {
  // Width, Height, Visible and WindowState are not among the properties entered below, so writing
  // them does not lead to ModuleSetProp. This hook is what makes such writes ask for the surface.
  fsRegisterPropertyRequest(TCustomForm::StaticClass(), &SurfacePropertyRequest);
  // Names and values as scripts see them, entered as Integer constants. Two names may share a
  // value, as crSize and crSizeAll do with -22.
  static const struct {
    const char* Name;
    Integer Value;
  } consts[] = {
      {"mrNone", 0}, {"mrOk", 1}, {"mrCancel", 2}, {"mrAbort", 3}, {"mrRetry", 4}, {"mrIgnore", 5}, {"mrYes", 6},
      {"mrNo", 7}, {"mrAll", 8}, {"mrNoToAll", 9}, {"mrYesToAll", 10},
      {"crDefault", 0}, {"crNone", -1}, {"crArrow", -2}, {"crCross", -3}, {"crIBeam", -4}, {"crSize", -22},
      {"crSizeNESW", -6}, {"crSizeNS", -7}, {"crSizeNWSE", -8}, {"crSizeWE", -9}, {"crUpArrow", -10},
      {"crHourGlass", -11}, {"crDrag", -12}, {"crNoDrop", -13}, {"crHSplit", -14}, {"crVSplit", -15},
      {"crMultiDrag", -16}, {"crSQLWait", -17}, {"crNo", -18}, {"crAppStart", -19}, {"crHelp", -20},
      {"crHandPoint", -21}, {"crSizeAll", -22},
      {"bsNone", 0}, {"bsSingle", 1}, {"bsSizeable", 2}, {"bsDialog", 3}, {"bsToolWindow", 4}, {"bsSizeToolWin", 5},
      {"taLeftJustify", 0}, {"taRightJustify", 1}, {"taCenter", 2},
      // Virtual-key codes.
      {"VK_RBUTTON", 2}, {"VK_CANCEL", 3}, {"VK_MBUTTON", 4}, {"VK_BACK", 8}, {"VK_TAB", 9}, {"VK_RETURN", 13},
      {"VK_SHIFT", 16}, {"VK_CONTROL", 17}, {"VK_MENU", 18}, {"VK_PAUSE", 19}, {"VK_CAPITAL", 20},
      {"VK_ESCAPE", 27}, {"VK_SPACE", 32}, {"VK_PRIOR", 33}, {"VK_NEXT", 34}, {"VK_END", 35}, {"VK_HOME", 36},
      {"VK_LEFT", 37}, {"VK_UP", 38}, {"VK_RIGHT", 39}, {"VK_DOWN", 40}, {"VK_INSERT", 45}, {"VK_DELETE", 46},
      {"VK_HELP", 47}, {"VK_LWIN", 91}, {"VK_RWIN", 92}, {"VK_APPS", 93}, {"VK_MULTIPLY", 106}, {"VK_ADD", 107},
      {"VK_SEPARATOR", 108}, {"VK_SUBTRACT", 109}, {"VK_DECIMAL", 110}, {"VK_DIVIDE", 111}, {"VK_NUMLOCK", 144},
      {"VK_SCROLL", 145}};
  for (const auto& k : consts) S->AddConst(k.Name, "Integer", Variant(k.Value));
  // The ten keypad digits run from 96 to 105, so VK_NUMPAD5 is 101.
  for (Integer i = 0; i <= 9; ++i) S->AddConst("VK_NUMPAD" + IntToStr(i), "Integer", Variant(96 + i));
  // Counting starts at 1 here, so VK_F1 is 112 and VK_F12 is 123.
  for (Integer i = 1; i <= 12; ++i) S->AddConst("VK_F" + IntToStr(i), "Integer", Variant(111 + i));

  // The bs and ta names are Integer constants from the table above, so these types are entered as
  // integers and list no elements.
  for (const char* t : {"TFormBorderStyle", "TBorderStyle", "TAlignment", "TLeftRight"}) S->AddType(t, fvtInt);
  // These lists, and those of AddEnum below, carry names without values. An element is told by its
  // place alone, so the order has to stay that of the class library: wsMaximized is third in
  // TWindowState, after wsNormal and wsMinimized.
  S->AddEnumSet("TShiftState", "ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble");
  S->AddEnumSet("TAnchors", "akLeft, akTop, akRight, akBottom");
  S->AddEnumSet("TBorderIcons", "biSystemMenu, biMinimize, biMaximize, biHelp");
  S->AddEnum("TAlign", "alNone, alTop, alBottom, alLeft, alRight, alClient");
  S->AddEnum("TMouseButton", "mbLeft, mbRight, mbMiddle");
  S->AddEnum("TBevelCut", "bvNone, bvLowered, bvRaised, bvSpace");
  S->AddEnum("TTextLayout", "tlTop, tlCenter, tlBottom");
  S->AddEnum("TEditCharCase", "ecNormal, ecUpperCase, ecLowerCase");
  S->AddEnum("TScrollStyle", "ssNone, ssHorizontal, ssVertical, ssBoth");
  S->AddEnum("TComboBoxStyle", "csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable");
  S->AddEnum("TCheckBoxState", "cbUnchecked, cbChecked, cbGrayed");
  S->AddEnum("TListBoxStyle", "lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable");
  S->AddEnum("TWindowState", "wsNormal, wsMinimized, wsMaximized");
  S->AddEnum("TFormStyle", "fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop");
  S->AddEnum("TPosition", "poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter");
  S->AddEnum("TCloseAction", "caNone, caHide, caFree, caMinimize");

  // One handler of each kind serves all the classes below, which is why the handlers have to
  // branch on ClassType.
  TfsCallerMethodHandler m = CallMethod;
  TfsPropertyGetter g = ModuleGetProp;
  TfsPropertySetter st = ModuleSetProp;

  // The second argument names the ancestor as text. Where both classes are entered here the
  // ancestor comes first, so keep that order when adding one.
  TfsClassVariable* c = S->AddClass(TControl::StaticClass(), "TComponent");
  c->AddProperty("Parent", "TWinControl", g, st);
  c->AddMethod("procedure Hide", m);
  c->AddMethod("procedure Show", m);
  c->AddMethod("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Integer)", m);
  c->AddEvent("OnCanResize", &TfsCanResizeEvent::Make);
  c->AddEvent("OnClick", &TfsNotifyEvent::Make);
  c->AddEvent("OnDblClick", &TfsNotifyEvent::Make);
  c->AddEvent("OnMouseDown", &TfsMouseEvent::Make);
  c->AddEvent("OnMouseMove", &TfsMouseMoveEvent::Make);
  c->AddEvent("OnMouseUp", &TfsMouseEvent::Make);
  c->AddEvent("OnResize", &TfsNotifyEvent::Make);

  c = S->AddClass(TWinControl::StaticClass(), "TControl");
  c->AddMethod("procedure SetFocus", m);
  c->AddEvent("OnEnter", &TfsNotifyEvent::Make);
  c->AddEvent("OnExit", &TfsNotifyEvent::Make);
  c->AddEvent("OnKeyDown", &TfsKeyEvent::Make);
  c->AddEvent("OnKeyPress", &TfsKeyPressEvent::Make);
  c->AddEvent("OnKeyUp", &TfsKeyEvent::Make);

  S->AddClass(TCustomControl::StaticClass(), "TWinControl");
  S->AddClass(TGraphicControl::StaticClass(), "TControl");
  S->AddClass(TGroupBox::StaticClass(), "TWinControl");
  S->AddClass(TLabel::StaticClass(), "TControl");
  S->AddClass(TEdit::StaticClass(), "TWinControl");
  S->AddClass(TMemo::StaticClass(), "TWinControl");

  c = S->AddClass(TCustomComboBox::StaticClass(), "TWinControl");
  c->AddProperty("DroppedDown", "Boolean", g, st);
  c->AddProperty("ItemIndex", "Integer", g, st);
  c->AddEvent("OnChange", &TfsNotifyEvent::Make);
  c->AddEvent("OnDropDown", &TfsNotifyEvent::Make);
  c->AddEvent("OnCloseUp", &TfsNotifyEvent::Make);

  S->AddClass(TComboBox::StaticClass(), "TCustomComboBox");
  S->AddClass(TButton::StaticClass(), "TWinControl");
  S->AddClass(TCheckBox::StaticClass(), "TWinControl");
  S->AddClass(TRadioButton::StaticClass(), "TWinControl");

  c = S->AddClass(TCustomListBox::StaticClass(), "TWinControl");
  c->AddProperty("ItemIndex", "Integer", g, st);
  c->AddProperty("SelCount", "Integer", g);
  // An indexed property takes the method handler in place of a getter and setter: a read reaches
  // CallMethod as SELECTED.GET and a write as SELECTED.SET.
  c->AddIndexProperty("Selected", "Integer", "Boolean", m);

  S->AddClass(TListBox::StaticClass(), "TCustomListBox");
  S->AddClass(TControlScrollBar::StaticClass(), "TPersistent");
  S->AddClass(TScrollingWinControl::StaticClass(), "TWinControl");
  S->AddClass(TScrollBox::StaticClass(), "TScrollingWinControl");

  c = S->AddClass(TCustomForm::StaticClass(), "TScrollingWinControl");
  // Hide and Show are entered again although TControl has them, so a call may arrive under either
  // class. Both branches of CallMethod make the same surface request, and a change to one belongs
  // in the other.
  c->AddMethod("procedure Close", m);
  c->AddMethod("procedure Hide", m);
  c->AddMethod("procedure Show", m);
  c->AddMethod("function ShowModal: Integer", m);
  c->AddEvent("OnActivate", &TfsNotifyEvent::Make);
  c->AddEvent("OnClose", &TfsCloseEvent::Make);
  c->AddEvent("OnCloseQuery", &TfsCloseQueryEvent::Make);
  for (const char* e : {"OnCreate", "OnDestroy", "OnDeactivate", "OnHide", "OnPaint", "OnShow"})
    c->AddEvent(e, &TfsNotifyEvent::Make);
  c->AddProperty("Canvas", "TCanvas", g);
  c->AddProperty("ModalResult", "Integer", g, st);

  S->AddClass(TForm::StaticClass(), "TCustomForm");
  S->AddClass(TDataModule::StaticClass(), "TComponent");

  c = S->AddClass(TApplication::StaticClass(), "TComponent");
  c->AddMethod("procedure Minimize", m);
  c->AddMethod("procedure ProcessMessages", m);
  c->AddMethod("procedure Restore", m);
  c->AddProperty("ExeName", "String", g);
  // Scripts reach the members entered above through this object, as in
  // Application.ProcessMessages.
  S->AddObject("Application", Application);
}
