#include "Forms.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_set>
#include "ActnList.h"
#include "Dialogs.h"
#include "DisplayFocus.h"
#include "DisplayLoss.h"
#include "DisplaySize.h"
#include "Menus.h"
#include "ProcessEnd.h"
#include "Strings.h"
#include "SysUtils.h"
#include "VclUtils.h"
#include "WineDesktop.h"
#if __has_include("FormFile.h")
#include "FormFile.h"
#define TOVANI_HAVE_FORM_FILES 1
#endif

using vcl::ToUtf16;
using vcl::W;

TOVANI_IMPLEMENT_CLASS(TControlScrollBar, TPersistent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TScrollingWinControl, TWinControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TScrollBox, TScrollingWinControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TCustomForm, TScrollingWinControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TForm, TCustomForm)
TOVANI_IMPLEMENT_CLASS_FACTORY(TDataModule, TComponent)
TOVANI_IMPLEMENT_CLASS(TScreen, TComponent)
TOVANI_IMPLEMENT_CLASS(TApplication, TComponent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TApplicationEvents, TComponent)

TOVANI_IMPLEMENT_ENUM_INFO(TFormStyle, "fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop")
TOVANI_IMPLEMENT_ENUM_INFO(TPosition, "poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                           "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter")
TOVANI_IMPLEMENT_ENUM_INFO(TWindowState, "wsNormal", "wsMinimized", "wsMaximized")
TOVANI_IMPLEMENT_ENUM_INFO(TBorderIcon, "biSystemMenu", "biMinimize", "biMaximize", "biHelp")
TOVANI_IMPLEMENT_ENUM_INFO(TCloseAction, "caNone", "caHide", "caFree", "caMinimize")

TOVANI_PUBLISHED(TControlScrollBar) {
  Property("Increment", &TControlScrollBar::Increment, &TControlScrollBar::SetIncrement).Default(8);
  Property("Position", &TControlScrollBar::Position, &TControlScrollBar::SetPosition).Default(0);
  Property("Range", &TControlScrollBar::Range, &TControlScrollBar::SetRange).Default(0);
  Property("Visible", &TControlScrollBar::Visible, &TControlScrollBar::SetVisible).Default(true);
}

TOVANI_PUBLISHED(TScrollingWinControl) {
  Property("AutoScroll", &TScrollingWinControl::AutoScroll, &TScrollingWinControl::SetAutoScroll);
  Property("HorzScrollBar", &TScrollingWinControl::HorzScrollBar, &TScrollingWinControl::SetHorzScrollBar);
  Property("VertScrollBar", &TScrollingWinControl::VertScrollBar, &TScrollingWinControl::SetVertScrollBar);
}

TOVANI_PUBLISHED(TScrollBox) {
  Property("BorderStyle", &TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle).Default(bsSingle);
}

TOVANI_PUBLISHED(TCustomForm) {
  Property("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
  Property("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
      .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
  Property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
  Property("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption);
  Property("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight);
  Property("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth);
  Property("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal);
  Property("Icon", &TCustomForm::Icon, &TCustomForm::SetIcon);
  Property("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview).Default(false);
  Property("Menu", &TCustomForm::Menu, &TCustomForm::SetMenu);
  Property("OldCreateOrder", &TCustomForm::OldCreateOrder, &TCustomForm::SetOldCreateOrder);
  Property("PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch);
  Property("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDesigned);
  Property("Scaled", &TCustomForm::Scaled, &TCustomForm::SetScaled).Default(true);
  Property("TextHeight", &TCustomForm::TextHeight, &TCustomForm::SetTextHeight);
  Property("Visible", &TCustomForm::Visible, &TCustomForm::SetFormVisible).Default(false);
  Property("WindowMenu", &TCustomForm::WindowMenu, &TCustomForm::SetWindowMenu);
  Property("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal);
  Property("OnActivate", &TCustomForm::OnActivate);
  Property("OnClose", &TCustomForm::OnClose);
  Property("OnCloseQuery", &TCustomForm::OnCloseQuery);
  Property("OnCreate", &TCustomForm::OnCreate);
  Property("OnDeactivate", &TCustomForm::OnDeactivate);
  Property("OnDestroy", &TCustomForm::OnDestroy);
  Property("OnHide", &TCustomForm::OnHide);
  Property("OnPaint", &TCustomForm::OnPaint);
  Property("OnShortCut", &TCustomForm::OnShortCut);
  Property("OnShow", &TCustomForm::OnShow);
}

TOVANI_PUBLISHED(TDataModule) {
  Property("OldCreateOrder", &TDataModule::OldCreateOrder, &TDataModule::SetOldCreateOrder);
  Property("Left", &TDataModule::HorizontalOffset, &TDataModule::SetHorizontalOffset);
  Property("Top", &TDataModule::VerticalOffset, &TDataModule::SetVerticalOffset);
  Property("Height", &TDataModule::DesignHeight, &TDataModule::SetDesignHeight);
  Property("Width", &TDataModule::DesignWidth, &TDataModule::SetDesignWidth);
  Property("HorizontalOffset", &TDataModule::HorizontalOffset, &TDataModule::SetHorizontalOffset);
  Property("VerticalOffset", &TDataModule::VerticalOffset, &TDataModule::SetVerticalOffset);
  Property("OnCreate", &TDataModule::OnCreate);
  Property("OnDestroy", &TDataModule::OnDestroy);
}

TOVANI_PUBLISHED(TApplicationEvents) {
  Property("OnActivate", &TApplicationEvents::OnActivate);
  Property("OnDeactivate", &TApplicationEvents::OnDeactivate);
  Property("OnException", &TApplicationEvents::OnException);
  Property("OnHint", &TApplicationEvents::OnHint);
  Property("OnIdle", &TApplicationEvents::OnIdle);
  Property("OnMessage", &TApplicationEvents::OnMessage);
  Property("OnShortCut", &TApplicationEvents::OnShortCut);
  Property("OnShowHint", &TApplicationEvents::OnShowHint);
}

TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace {
// Form files refer to components of other forms and data modules as
// "DataForm.conn": the root is found among the screen's forms and data
// modules by its name.
TComponent* FindScreenRoot(const String& Name) {
  if (!Screen) return nullptr;
  for (Integer i = 0; i < Screen->FormCount(); ++i)
    if (SameText(Screen->Forms(i)->Name(), Name)) return Screen->Forms(i);
  for (Integer i = 0; i < Screen->DataModuleCount(); ++i)
    if (SameText(Screen->DataModules(i)->Name(), Name)) return Screen->DataModules(i);
  return nullptr;
}
const bool GScreenRootsRegistered = (RegisterFindGlobalComponentProc(FindScreenRoot), true);
}  // namespace

namespace {
// Counts focus changes, so that a handler of CM_EXIT/CM_ENTER that moves
// the focus elsewhere stops the sequence that sent it.
int FocusCount = 0;

bool SendFocusMessage(TWinControl* target, UINT msg) {
  int count = FocusCount;
  target->Perform(msg);
  return FocusCount == count;
}

std::map<String, String>& FormResources() {
  static std::map<String, String> map;
  return map;
}
}  // namespace

// ---------------------------------------------------------------------------
// Form files

void RegisterFormResource(const String& ClassName, const String& FormText) {
  FormResources()[vcl::LowerAscii(ClassName)] = FormText;
}

String FindFormResource(const String& ClassName) {
  auto it = FormResources().find(vcl::LowerAscii(ClassName));
  return it == FormResources().end() ? String() : it->second;
}

namespace {

// Integer properties written as identifiers in form files: colours,
// cursors and font character sets.
bool IdentToIntegerConst(const String& ident, Int64& value) {
  TColor color;
  if (IdentToColor(ident, color)) {
    value = color;
    return true;
  }
  static const struct {
    const char* Name;
    int Value;
  } consts[] = {
      {"crDefault", crDefault}, {"crNone", crNone}, {"crArrow", crArrow}, {"crCross", crCross}, {"crIBeam", crIBeam},
      {"crSize", crSize}, {"crSizeNESW", crSizeNESW}, {"crSizeNS", crSizeNS}, {"crSizeNWSE", crSizeNWSE},
      {"crSizeWE", crSizeWE}, {"crUpArrow", crUpArrow}, {"crHourGlass", crHourGlass}, {"crDrag", crDrag},
      {"crNoDrop", crNoDrop}, {"crHSplit", crHSplit}, {"crVSplit", crVSplit}, {"crMultiDrag", crMultiDrag},
      {"crSQLWait", crSQLWait}, {"crNo", crNo}, {"crAppStart", crAppStart}, {"crHelp", crHelp},
      {"crHandPoint", crHandPoint}, {"crSizeAll", crSizeAll},
      {"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"SYMBOL_CHARSET", 2}, {"MAC_CHARSET", 77},
      {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129}, {"JOHAB_CHARSET", 130}, {"GB2312_CHARSET", 134},
      {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161}, {"TURKISH_CHARSET", 162}, {"VIETNAMESE_CHARSET", 163},
      {"HEBREW_CHARSET", 177}, {"ARABIC_CHARSET", 178}, {"BALTIC_CHARSET", 186}, {"RUSSIAN_CHARSET", 204},
      {"THAI_CHARSET", 222}, {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255},
  };
  String lower = vcl::LowerAscii(ident);
  for (const auto& c : consts)
    if (lower == vcl::LowerAscii(c.Name)) {
      value = c.Value;
      return true;
    }
  return false;
}

// The class system reads integer properties as numbers: a line
// "  Color = clBtnFace" becomes "  Color = -16777201" before reading.
String ResolveIntegerConsts(const String& text) {
  String out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == String::npos) end = text.size();
    String line = text.substr(pos, end - pos);
    size_t eq = line.find(" = ");
    if (eq != String::npos && line.find('\'') == String::npos) {
      size_t vs = eq + 3;
      size_t ve = line.find_last_not_of(" \t\r");
      if (ve != String::npos && ve >= vs) {
        String value = line.substr(vs, ve - vs + 1);
        Int64 n;
        if (IdentToIntegerConst(value, n)) line = line.substr(0, vs) + std::to_string(n) + line.substr(ve + 1);
      }
    }
    out += line;
    if (end < text.size()) out += '\n';
    pos = end + 1;
  }
  return out;
}

}  // namespace

void ReadFormText(TComponent* Root, const String& FormText) {
#ifdef TOVANI_HAVE_FORM_FILES
  ReadComponentFromText(ResolveIntegerConsts(FormText), Root);
#else
  (void)Root;
  (void)FormText;
  throw EReadError("Form files cannot be read in this build");
#endif
}

// ---------------------------------------------------------------------------
// Scrolling windows

void TControlScrollBar::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TControlScrollBar*>(Source)) {
    FVisible = s->FVisible;
    FRange = s->FRange;
    FPosition = s->FPosition;
    FIncrement = s->FIncrement;
    Update();
    return;
  }
  TPersistent::Assign(Source);
}

void TControlScrollBar::SetPosition(Integer v) {
  Integer maxPos = std::max(0, FRange - (FKind == sbHorizontal ? FControl->ClientWidth() : FControl->ClientHeight()));
  v = std::clamp(v, 0, maxPos);
  if (v == FPosition) return;
  Integer delta = FPosition - v;
  FPosition = v;
  if (FKind == sbHorizontal) FControl->ScrollBy(delta, 0);
  else FControl->ScrollBy(0, delta);
  Update();
}

void TControlScrollBar::SetRange(Integer v) {
  FRange = std::max(0, v);
  Update();
}

void TControlScrollBar::SetVisible(bool v) {
  FVisible = v;
  Update();
}

bool TControlScrollBar::IsScrollBarVisible() {
  Integer page = FKind == sbHorizontal ? FControl->ClientWidth() : FControl->ClientHeight();
  return FVisible && FRange > page;
}

void TControlScrollBar::Update() {
  if (!FControl->HandleAllocated()) return;
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  si.nMin = 0;
  si.nMax = FVisible ? std::max(0, FRange - 1) : 0;
  RECT r;
  GetClientRect(FControl->Handle(), &r);
  si.nPage = UINT(FKind == sbHorizontal ? r.right : r.bottom);
  si.nPos = FPosition;
  SetScrollInfo(FControl->Handle(), FKind == sbHorizontal ? SB_HORZ : SB_VERT, &si, TRUE);
}

void TControlScrollBar::ScrollMessage(TMessage& Message) {
  Integer page = FKind == sbHorizontal ? FControl->ClientWidth() : FControl->ClientHeight();
  Integer pos = FPosition;
  switch (LOWORD(Message.WParam)) {
    case SB_LINEUP: pos -= FIncrement; break;
    case SB_LINEDOWN: pos += FIncrement; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = SmallInt(HIWORD(Message.WParam)); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = FRange; break;
  }
  SetPosition(pos);
}

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner)
    : TWinControl(AOwner),
      FHorzScrollBar(new TControlScrollBar(this, sbHorizontal)),
      FVertScrollBar(new TControlScrollBar(this, sbVertical)) {
  FControlStyle += csAcceptsControls;
}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool v) {
  if (FAutoScroll == v) return;
  FAutoScroll = v;
  if (v) CalcAutoRange();
  else {
    FHorzScrollBar->SetRange(0);
    FVertScrollBar->SetRange(0);
  }
}

void TScrollingWinControl::EnableAutoRange() {
  if (FAutoRangeCount > 0 && --FAutoRangeCount == 0) CalcAutoRange();
}

void TScrollingWinControl::CalcAutoRange() {
  if (!FAutoScroll || FAutoRangeCount > 0 || FUpdatingScrollBars) return;
  Integer right = 0, bottom = 0;
  for (TControl* c : ControlList()) {
    if (!c->Visible() || c->Align() != alNone) continue;
    right = std::max(right, c->Left() + c->Width() + FHorzScrollBar->FPosition);
    bottom = std::max(bottom, c->Top() + c->Height() + FVertScrollBar->FPosition);
  }
  FUpdatingScrollBars = true;
  FHorzScrollBar->FRange = right;
  FVertScrollBar->FRange = bottom;
  FHorzScrollBar->Update();
  FVertScrollBar->Update();
  FUpdatingScrollBars = false;
}

void TScrollingWinControl::ScrollBy(Integer DeltaX, Integer DeltaY) {
  DisableAlign();
  for (TControl* c : std::vector<TControl*>(ControlList())) c->SetBounds(c->Left() + DeltaX, c->Top() + DeltaY, c->Width(), c->Height());
  FControlState -= csAlignmentNeeded;
  EnableAlign();
  Invalidate();
}

void TScrollingWinControl::ScrollInView(TControl* AControl) {
  if (!AControl || !ContainsControl(AControl)) return;
  TPoint p = AControl->ClientToParent({0, 0}, this);
  TRect c = ClientRect();
  if (p.X < 0) FHorzScrollBar->SetPosition(FHorzScrollBar->FPosition + p.X);
  else if (p.X + AControl->Width() > c.Width())
    FHorzScrollBar->SetPosition(FHorzScrollBar->FPosition + p.X + AControl->Width() - c.Width());
  if (p.Y < 0) FVertScrollBar->SetPosition(FVertScrollBar->FPosition + p.Y);
  else if (p.Y + AControl->Height() > c.Height())
    FVertScrollBar->SetPosition(FVertScrollBar->FPosition + p.Y + AControl->Height() - c.Height());
}

void TScrollingWinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_HSCROLL:
      if (Message.LParam == 0) {
        FHorzScrollBar->ScrollMessage(Message);
        return;
      }
      break;
    case WM_VSCROLL:
      if (Message.LParam == 0) {
        FVertScrollBar->ScrollMessage(Message);
        return;
      }
      break;
  }
  TWinControl::Dispatch(Message);
}

void TScrollingWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  TWinControl::AlignControls(AControl, Rect);
  CalcAutoRange();
}

void TScrollingWinControl::CreateParams(TCreateParams& Params) { TWinControl::CreateParams(Params); }

void TScrollingWinControl::InitializeWindow() {
  FHorzScrollBar->Update();
  FVertScrollBar->Update();
}

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  SetAutoScroll(true);
  FControlStyle += csAcceptsControls;
  SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& Params) {
  TScrollingWinControl::CreateParams(Params);
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// ---------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner)
    : TScrollingWinControl(AOwner), FIcon(new TIcon), FCanvas(new TControlCanvas) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FVisible = false;
  FParentFont = false;
  FParentColor = false;
  FColor = clBtnFace;
  FBrush->SetColor(FColor);
  FLeft = 0;
  FTop = 0;
  FWidth = 320;
  FHeight = 240;
  FCanvas->SetControl(this);
  FPixelsPerInch = Screen ? Screen->PixelsPerInch() : 96;
  if (Screen) Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  if (!FFormState.Contains(fsCreating) && FCreated) {
    // OnDestroy runs before anything of the form goes.
    FCreated = false;
    try {
      DoDestroy();
    } catch (...) {
      HandleControlException(this);
    }
  }
  Destroying();
  if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
  SetMenu(nullptr);
  FCanvas->FreeHandle();
  // Owned components go first (their Notification reaches a whole form).
  DestroyComponents();
  DestroyHandle();
  // Last: focus moving while the windows go must not register the form again.
  if (Screen) Screen->RemoveForm(this);
}

void TCustomForm::AfterConstruction() {
  FFormState += fsCreating;
  try {
    ReadFormResource();
  } catch (...) {
    FFormState -= fsCreating;
    throw;
  }
  FFormState -= fsCreating;
  FCreated = true;
  DoCreate();
  if (FFormState.Contains(fsVisible) || FFormStyle == fsMDIChild) {
    FFormState -= fsVisible;
    Show();
  }
}

void TCustomForm::ReadFormResource() {
  // The most derived class's file first, then its ancestors' (inherited forms).
  for (TClass c = ClassType(); c && c != TCustomForm::StaticClass() && c != TForm::StaticClass(); c = c->Parent) {
    String text = FindFormResource(c->Name);
    if (!text.empty()) {
      ReadFormText(this, text);
      return;
    }
  }
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::PaintWindow(HDC DC) {
  FCanvas->FreeHandle();
  FCanvas->DrawOn(DC, [this] { Paint(); });
}

void TCustomForm::SetFormVisible(bool v) {
  // Read from the form file: the form shows once it is made.
  if (ComponentState().Contains(csLoading) || FFormState.Contains(fsCreating)) {
    if (v) FFormState += fsVisible;
    else FFormState -= fsVisible;
    return;
  }
  SetVisible(v);
}

void TCustomForm::BringToFront() {
  if (!FHandle) return;
  if (FFormStyle == fsMDIChild) {
    SendMessageW(GetParent(FHandle), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(FHandle), 0);
    return;
  }
  SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(FHandle);
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::FormFrameStyles(DWORD& Style, DWORD& ExStyle) const {
  Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  ExStyle = 0;
  if (FFormStyle == fsMDIChild) {
    Style |= WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    ExStyle |= WS_EX_MDICHILD;
  } else {
    switch (FBorderStyle) {
      case bsNone: Style |= WS_POPUP; break;
      case bsSingle:
      case bsToolWindow: Style |= WS_CAPTION | WS_BORDER; break;
      case bsSizeable:
      case bsSizeToolWin: Style |= WS_CAPTION | WS_THICKFRAME; break;
      case bsDialog:
        Style |= WS_POPUP | WS_CAPTION;
        ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
    }
    if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) ExStyle |= WS_EX_TOOLWINDOW;
    if (FFormStyle == fsStayOnTop) ExStyle |= WS_EX_TOPMOST;
    if (FBorderStyle != bsNone) {
      if (FBorderIcons.Contains(biSystemMenu)) Style |= WS_SYSMENU;
      if (FBorderStyle != bsDialog && FBorderStyle != bsToolWindow && FBorderStyle != bsSizeToolWin) {
        if (FBorderIcons.Contains(biMinimize)) Style |= WS_MINIMIZEBOX;
        if (FBorderIcons.Contains(biMaximize)) Style |= WS_MAXIMIZEBOX;
      }
      if (FBorderIcons.Contains(biHelp) && FBorderStyle == bsDialog) ExStyle |= WS_EX_CONTEXTHELP;
    }
  }
}

void TCustomForm::CreateParams(TCreateParams& Params) {
  TScrollingWinControl::CreateParams(Params);
  FormFrameStyles(Params.Style, Params.ExStyle);
  if (!FEnabled) Params.Style |= WS_DISABLED;
  Params.WndParent = nullptr;
  if (FFormStyle == fsMDIChild) {
    TCustomForm* frame = Application ? Application->MainForm() : nullptr;
    if (!frame || frame->FFormStyle != fsMDIForm || !frame->HandleAllocated())
      throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
    Params.WndParent = frame->ClientHandle();
  } else if (FParentWindow) {
    Params.WndParent = FParentWindow;
  } else if (Application && Application->MainForm() && Application->MainForm() != this &&
             Application->MainForm()->HandleAllocated()) {
    // Secondary forms stay above the main form.
    Params.WndParent = Application->MainForm()->Handle();
  }
  if (FPosition == poDefault || FPosition == poDefaultPosOnly) Params.X = Params.Y = CW_USEDEFAULT;
  if (FPosition == poDefault || FPosition == poDefaultSizeOnly) Params.Width = Params.Height = CW_USEDEFAULT;
  Params.WindowClass.style = CS_DBLCLKS;
}

void TCustomForm::CreateWindowHandle(const TCreateParams& Params) {
  if (FFormStyle != fsMDIChild) {
    TScrollingWinControl::CreateWindowHandle(Params);
    return;
  }
  std::u16string cls = ToUtf16(Params.WinClassName);
  std::u16string caption = ToUtf16(Params.Caption);
  MDICREATESTRUCTW mcs{};
  mcs.szClass = W(cls);
  mcs.szTitle = W(caption);
  mcs.hOwner = GetModuleHandleW(nullptr);
  mcs.x = Params.X;
  mcs.y = Params.Y;
  mcs.cx = Params.Width;
  mcs.cy = Params.Height;
  mcs.style = Params.Style & ~(WS_VISIBLE | WS_CHILD);
  mcs.lParam = reinterpret_cast<LPARAM>(Params.Param);
  // The MDI client makes the window; its first message ties it to us.
  SetCreationControl(this);
  HWND h = reinterpret_cast<HWND>(SendMessageW(Params.WndParent, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  SetCreationControl(nullptr);
  if (!h) FHandle = nullptr;
}

void TCustomForm::CreateWnd() {
  TScrollingWinControl::CreateWnd();
  // A top-level window carries the program's mark from the start: other
  // copies of the program tell its windows by it before they are shown.
  if (FFormStyle != fsMDIChild && GetAncestor(FHandle, GA_PARENT) == GetDesktopWindow()) MarkProgramWindow(FHandle);
  if (FIcon && FIcon->Handle()) SendMessageW(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(FIcon->Handle()));
  if (FFormStyle == fsMDIForm) {
    CLIENTCREATESTRUCT ccs{};
    ccs.hWindowMenu = FWindowMenu ? FWindowMenu->Handle() : nullptr;
    ccs.idFirstChild = 0xFF00;
    RECT r;
    GetClientRect(FHandle, &r);
    FClientHandle = CreateWindowExW(WS_EX_CLIENTEDGE, L"MDICLIENT", nullptr,
                                    WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE,
                                    0, 0, r.right, r.bottom, FHandle, nullptr, GetModuleHandleW(nullptr), &ccs);
    Realign();
  }
  if (FMenu) {
    FMenu->SetWindowHandle(FHandle);
  }
}

void TCustomForm::DestroyWindowHandle() {
  if (FMenu && FHandle) {
    ::SetMenu(FHandle, nullptr);
    FMenu->SetWindowHandle(nullptr);
  }
  if (FClientHandle) {
    DestroyWindow(FClientHandle);
    FClientHandle = nullptr;
  }
  // An MDI child leaves through its client window, which hands the active
  // and the maximised state on to the next child; a child window destroyed
  // directly leaves the next one restored.
  if (FFormStyle == fsMDIChild && FHandle && IsWindow(FHandle))
    if (HWND client = GetParent(FHandle)) SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(FHandle), 0);
  TScrollingWinControl::DestroyWindowHandle();
}

void TCustomForm::DefaultHandler(TMessage& Message) {
  if (!FHandle || (Message.Msg >= CM_BASE && Message.Msg < CM_BASE + 0x1000)) {
    TScrollingWinControl::DefaultHandler(Message);
    return;
  }
  if (FClientHandle && Message.Msg != WM_SIZE) {
    Message.Result = DefFrameProcW(FHandle, FClientHandle, Message.Msg, Message.WParam, Message.LParam);
    if (Message.Msg == WM_SETTEXT) Perform(CM_TEXTCHANGED);
    return;
  }
  if (FFormStyle == fsMDIChild) {
    Message.Result = DefMDIChildProcW(FHandle, Message.Msg, Message.WParam, Message.LParam);
    if (Message.Msg == WM_SETTEXT) Perform(CM_TEXTCHANGED);
    return;
  }
  TScrollingWinControl::DefaultHandler(Message);
}

void TCustomForm::AlignControls(TControl* AControl, TRect& Rect) {
  TScrollingWinControl::AlignControls(AControl, Rect);
  // The MDI client window takes the room the aligned controls leave.
  if (FClientHandle)
    SetWindowPos(FClientHandle, HWND_BOTTOM, Rect.Left, Rect.Top, std::max(0, Rect.Width()), std::max(0, Rect.Height()),
                 SWP_NOACTIVATE);
}

void TCustomForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CLOSE: WMClose(Message); return;
    case WM_ENDSESSION:
      // The session ends (see TApplication::EndSession).
      if (Message.WParam && Application) Application->EndSession();
      break;
    case WM_ACTIVATE: WMActivate(Message); return;
    case WM_MDIACTIVATE: WMMDIActivate(Message); return;
    case WM_NEXTDLGCTL:
      // A form moves the focus as a dialog would: to the control whose
      // window is given, or to the next (previous) control in tab order.
      if (LOWORD(Message.LParam)) {
        if (TWinControl* c = FindControl(reinterpret_cast<HWND>(Message.WParam)); c && c->CanFocus()) c->SetFocus();
      } else {
        SelectNext(FActiveControl, Message.WParam == 0, true);
      }
      return;
    case WM_COMMAND:
      // Menu commands of the form's menus and popup menus.
      if (Message.LParam == 0 && HIWORD(Message.WParam) == 0) {
        if (FMenu && FMenu->DispatchCommand(LOWORD(Message.WParam))) return;
        if (TMenuItem* item = FindMenuItemByCommand(LOWORD(Message.WParam))) {
          item->Click();
          return;
        }
      }
      break;
    case WM_INITMENUPOPUP:
      // Items' actions update before a menu opens.
      if (FMenu) {
        if (TMenuItem* item = FMenu->FindItem(UINT_PTR(Message.WParam), fkHandle))
          for (Integer j = 0; j < item->Count(); ++j) item->Items(j)->InitiateAction();
      }
      break;
    case CM_ACTIVATE: CMActivate(Message); return;
    case CM_DEACTIVATE: CMDeactivate(Message); return;
    case CM_DIALOGKEY: CMDialogKey(Message); return;
    case CM_SHOWINGCHANGED: CMShowingChanged(Message); return;
    case CM_RELEASE: CMRelease(Message); return;
    case CM_TEXTCHANGED: CMTextChanged(Message); return;
    case WM_SIZE:
      TScrollingWinControl::Dispatch(Message);
      if (Message.WParam == SIZE_MAXIMIZED && !(GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD))
        PostMessageW(FHandle, CM_FOLLOWDISPLAYSIZE, 0, 0);
      // Restored on a display without a window manager (also before the
      // program filled the screen with it: Wine names a window maximised in
      // its X window's state when it shows it so): the state no longer says
      // maximised, which Wine would otherwise read back and maximise the
      // window again.
      if (Message.WParam == SIZE_RESTORED && !(GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD) &&
          (FFilledBareDisplay || FWindowState == wsMaximized)) {
        FFilledBareDisplay = false;
        BareDisplayMaximize(XWindowOfForm(this), false);
      }
      return;
    case CM_FOLLOWDISPLAYSIZE: FollowDisplaySize(); return;
    case WM_GETMINMAXINFO:
      TScrollingWinControl::Dispatch(Message);
      // Filling a display without a window manager, the window's caption
      // and frame lie outside the screen (no window manager draws them):
      // the window may be that much larger than the screen.
      if (FFilledBareDisplay) {
        RECT frame{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        AdjustWindowRectEx(&frame, GetWindowLongW(FHandle, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), FALSE,
                           GetWindowLongW(FHandle, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
        auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
        info->ptMaxTrackSize.x = std::max<LONG>(info->ptMaxTrackSize.x, frame.right - frame.left);
        info->ptMaxTrackSize.y = std::max<LONG>(info->ptMaxTrackSize.y, frame.bottom - frame.top);
      }
      return;
    case WM_PAINT: {
      // A form paints through its own canvas (OnPaint).
      FControlState += csCustomPaint;
      TScrollingWinControl::Dispatch(Message);
      FControlState -= csCustomPaint;
      return;
    }
  }
  TScrollingWinControl::Dispatch(Message);
}

void TCustomForm::CMTextChanged(TMessage& Message) { TScrollingWinControl::Dispatch(Message); }

// On a display without a window manager Wine maximises a top-level window in
// its own books only: the window takes the size of the screen while its X
// window keeps the place and size it had, as nobody is there to change them,
// and a window restored from there is maximised again, its X window's state
// still saying so. Only the X server's event about a later move of the X
// window brings the window back to its X window's size, and Wine drops that
// event when it has moved the window again before reading it. The form would
// keep a layout for a size it does not have: its toolbar cut at the right
// edge, its status bar and bottom-aligned controls (and those of its
// maximised MDI children) below the visible edge. So there the program does
// what a window manager would: the X window fills the screen (and its state
// says maximised until the window is restored), and the window takes the
// place and size of its X window. Where a window manager runs, it sizes the
// window and Wine follows it.
void TCustomForm::FollowDisplaySize() {
  if (!FHandle || !IsZoomed(FHandle)) return;
  const DWORD style = GetWindowLongW(FHandle, GWL_STYLE), exStyle = GetWindowLongW(FHandle, GWL_EXSTYLE);
  if (exStyle & WS_EX_TOOLWINDOW) return;
  const uint32_t xWindow = XWindowOfForm(this);
  if (BareDisplayMaximize(xWindow, true)) FFilledBareDisplay = true;
  TDisplayWindowRect x;
  if (!BareDisplayWindowRect(xWindow, x)) return;
  // The X window holds the client area and the menu bar; the caption and
  // the frame around it are left to a window manager to draw.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style & (WS_CAPTION | WS_THICKFRAME), FALSE, exStyle & WS_EX_DLGMODALFRAME);
  const int left = x.Left + GetSystemMetrics(SM_XVIRTUALSCREEN), top = x.Top + GetSystemMetrics(SM_YVIRTUALSCREEN);
  RECT want{left + frame.left, top + frame.top, left + x.Width + frame.right, top + x.Height + frame.bottom};
  RECT now{};
  GetWindowRect(FHandle, &now);
  if (EqualRect(&want, &now)) return;
  SetWindowPos(FHandle, nullptr, want.left, want.top, want.right - want.left, want.bottom - want.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void TCustomForm::WMClose(TMessage&) {
  // A window disabled under a running modal form takes no close request
  // (from another program, or a close box reached around the modal form):
  // closing the main window there would end the program under the modal
  // form. The modal form is closed first.
  if (FHandle && !IsWindowEnabled(FHandle) && Application && Application->ModalLevel() > 0) return;
  Close();
}

void TCustomForm::WMActivate(TMessage& Message) {
  // A form gives the focus to its active control itself: the default
  // procedure would put it on the form's window instead.
  if (FFormStyle != fsMDIForm) SetActive(LOWORD(Message.WParam) != WA_INACTIVE);
  else DefaultHandler(Message);
}

void TCustomForm::WMMDIActivate(TMessage& Message) {
  if (reinterpret_cast<HWND>(Message.LParam) == FHandle) SetActive(true);
  else if (reinterpret_cast<HWND>(Message.WParam) == FHandle) SetActive(false);
  DefaultHandler(Message);
}

void TCustomForm::WndProc(TMessage& Message) {
  // The form's window receiving the focus (an MDI child made active, the
  // window manager activating the window) passes it on to the active
  // control, which keeps being the form's ActiveControl.
  if (Message.Msg == WM_SETFOCUS && FFormStyle != fsMDIForm && !ComponentState().Contains(csDestroying)) {
    TWinControl* target = FActiveControl;
    if (target && target != this && target->HandleAllocated() && target->CanFocus() &&
        IsWindowVisible(target->Handle())) {
      ::SetFocus(target->Handle());
      return;
    }
  }
  TScrollingWinControl::WndProc(Message);
}

void TCustomForm::SetActive(bool v) {
  FActive = v;
  if (v) {
    if (!FActiveControl) FActiveControl = FindNextControl(nullptr, true, true, false);
    SetWindowFocus();
  }
}

void TCustomForm::SetWindowFocus() {
  TWinControl* target = FActiveControl && FActiveControl->CanFocus() ? FActiveControl : this;
  if (target->HandleAllocated() || target->Showing()) ::SetFocus(target->Handle());
}

void TCustomForm::CMActivate(TMessage&) { Activate(); }
void TCustomForm::CMDeactivate(TMessage&) { Deactivate(); }

void TCustomForm::SetFocus() {
  if (!FActive) {
    if (!(FVisible && FEnabled)) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    SetWindowFocus();
  }
}

void TCustomForm::SetActiveControl(TWinControl* v) {
  if (FActiveControl == v) return;
  if (v && (v == this || GetParentForm(v) != this || (!ComponentState().Contains(csLoading) && !v->CanFocus())))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FActiveControl = v;
  if (!ComponentState().Contains(csLoading) && FActive) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* Control) {
  bool wasActive = FActive;
  SetActiveControl(Control);
  if (!wasActive) {
    if (!(FVisible && FEnabled)) return;
    SetWindowFocus();
  }
}

bool TCustomForm::SetFocusedControl(TWinControl* Control) {
  // A form being destroyed takes no focus (Screen would keep a dangling pointer).
  if (ComponentState().Contains(csDestroying)) return false;
  ++FocusCount;
  FActiveControl = Control != this ? Control : nullptr;
  if (Screen) Screen->SetActive(this, Control);
  if (Screen && Screen->FFocusedForm != this) {
    if (TCustomForm* old = Screen->FFocusedForm) {
      Screen->FFocusedForm = nullptr;
      if (old->HandleAllocated() && !SendFocusMessage(old, CM_DEACTIVATE)) return false;
    }
    Screen->FFocusedForm = this;
    if (!SendFocusMessage(this, CM_ACTIVATE)) return false;
  }
  if (!FFocusedControl) FFocusedControl = this;
  if (FFocusedControl != Control) {
    while (FFocusedControl && !FFocusedControl->ContainsControl(Control)) {
      TWinControl* leaving = FFocusedControl;
      FFocusedControl = FFocusedControl->Parent();
      if (!SendFocusMessage(leaving, CM_EXIT)) return false;
    }
    while (FFocusedControl != Control) {
      TWinControl* t = Control;
      while (t->Parent() != FFocusedControl) t = t->Parent();
      FFocusedControl = t;
      if (!SendFocusMessage(t, CM_ENTER)) return false;
    }
    for (TWinControl* p = Control->Parent(); p; p = p->Parent())
      if (auto* s = dynamic_cast<TScrollingWinControl*>(p); s && s->AutoScroll()) s->ScrollInView(Control);
    Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
  }
  FLastActiveControl = Control;
  return true;
}

void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
  if (Removing && Control->ContainsControl(FFocusedControl)) FFocusedControl = Control->Parent();
  if (Control->ContainsControl(FActiveControl)) {
    FActiveControl = nullptr;
    if (FActive && Control->Focused() && FHandle && !ComponentState().Contains(csDestroying)) ::SetFocus(FHandle);
  }
  if (Control->ContainsControl(FLastActiveControl)) FLastActiveControl = nullptr;
}

bool TCustomForm::IsShortCut(TMessage& Message) {
  bool handled = false;
  if (OnShortCut) OnShortCut(Message, handled);
  if (handled) return true;
  if (FMenu && FMenu->IsShortCut(Message)) return true;
  // Action lists on the form (and on its frames).
  for (TComponent* c : std::vector<TComponent*>(ComponentList()))
    if (auto* list = dynamic_cast<TCustomActionList*>(c); list && list->IsShortCut(Message)) return true;
  return false;
}

void TCustomForm::MouseWheelHandler(TMessage& Message) {
  if (FFocusedControl && FFocusedControl != this)
    Message.Result = FFocusedControl->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
  else
    Message.Result = Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

bool TCustomForm::DoKeyPressChar(char32_t& Key) {
  KeyPress(Key);
  return Key == 0;
}

void TCustomForm::CMDialogKey(TMessage& Message) {
  if (!KeyHeldDown(VK_MENU)) {
    switch (Message.WParam) {
      case VK_TAB:
        if (!KeyHeldDown(VK_CONTROL)) {
          SelectNext(FActiveControl, !KeyHeldDown(VK_SHIFT), true);
          Message.Result = 1;
          return;
        }
        break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        if (FActiveControl && FActiveControl->Parent()) {
          FActiveControl->Parent()->SelectNext(FActiveControl, Message.WParam == VK_RIGHT || Message.WParam == VK_DOWN, false);
          Message.Result = 1;
        }
        return;
    }
  }
  Broadcast(Message);
}

void TCustomForm::CMShowingChanged(TMessage&) {
  if (FShowingChanging) throw EInvalidOperation("Cannot change Visible in OnShow or OnHide");
  FShowingChanging = true;
  struct Reset {
    bool& b;
    ~Reset() { b = false; }
  } reset{FShowingChanging};
  if (FShowing) {
    DoShow();
    // Place the form where its Position asks the first time it shows.
    if (FFormStyle != fsMDIChild && (FPosition == poScreenCenter || FPosition == poDesktopCenter ||
                                     FPosition == poMainFormCenter || FPosition == poOwnerFormCenter)) {
      TRect area = Screen ? Screen->WorkAreaRect() : TRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
      TCustomForm* over = nullptr;
      if (FPosition == poMainFormCenter && Application) over = Application->MainForm();
      if (FPosition == poOwnerFormCenter) over = dynamic_cast<TCustomForm*>(Owner());
      if (over && over != this && over->HandleAllocated() && over->Visible()) area = over->BoundsRect();
      int left = area.Left + (area.Width() - FWidth) / 2, top = area.Top + (area.Height() - FHeight) / 2;
      // Kept on the work area of the monitor it is shown on: a form wider
      // than the window it is centred on would otherwise start off the
      // screen. (A form larger than the work area keeps its top left corner
      // on it.)
      RECT want{left, top, left + FWidth, top + FHeight};
      MONITORINFO mi{};
      mi.cbSize = sizeof(mi);
      if (GetMonitorInfoW(MonitorFromRect(&want, MONITOR_DEFAULTTONEAREST), &mi)) {
        const RECT& work = mi.rcWork;
        left = std::max<int>(work.left, std::min<int>(left, work.right - FWidth));
        top = std::max<int>(work.top, std::min<int>(top, work.bottom - FHeight));
      }
      SetBounds(left, top, FWidth, FHeight);
      if (FPosition == poMainFormCenter || FPosition == poOwnerFormCenter || FPosition == poScreenCenter) FPosition = poDesigned;
    }
    // The controls are made and shown before the form's window shows and is
    // activated, so that activation finds them and focuses the first.
    for (TControl* child : std::vector<TControl*>(FControls))
      if (auto* w = dynamic_cast<TWinControl*>(child)) w->UpdateControlState();
    static const int commands[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
    if (FFormStyle == fsMDIChild) {
      ShowWindow(FHandle, commands[FWindowState]);
      SendMessageW(GetParent(FHandle), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(FHandle), 0);
    } else {
      ShowWindow(FHandle, commands[FWindowState]);
    }
  } else {
    DoHide();
    if (FFormStyle == fsMDIChild) ShowWindow(FHandle, SW_HIDE);
    else SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  }
}

namespace {
BOOL CALLBACK CollectEnabledWindow(HWND h, LPARAM p) {
  auto* list = reinterpret_cast<std::vector<HWND>*>(p);
  if (IsWindowVisible(h) && IsWindowEnabled(h)) list->push_back(h);
  return TRUE;
}

void EnableWindows(std::vector<HWND>& Windows) {
  for (HWND h : std::exchange(Windows, {}))
    if (IsWindow(h)) EnableWindow(h, TRUE);
}

int CALLBACK CollectFontFamily(const LOGFONTW* f, const TEXTMETRICW*, DWORD, LPARAM p) {
  auto* l = reinterpret_cast<TStringList*>(p);
  String name = vcl::FromW(f->lfFaceName);
  if (!name.empty() && name[0] != '@' && l->IndexOf(name) < 0) l->Add(name);
  return 1;
}
}  // namespace

Integer TCustomForm::ShowModal() {
  CancelDrag();
  if (FVisible || !FEnabled || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
    throw EInvalidOperation("Cannot make a visible window modal");
  if (HWND cap = GetCapture()) SendMessageW(cap, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  FFormState += fsModal;
  if (Application) Application->ModalStarted();
  HWND activeWindow = GetActiveWindow();
  TCursor saveCursor = Screen ? Screen->Cursor() : crDefault;
  if (Screen) Screen->SetCursor(crDefault);
  // Every other window of the program is disabled while the form runs.
  std::vector<HWND> disabled;
  HandleNeeded();
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&disabled));
  disabled.erase(std::remove(disabled.begin(), disabled.end(), FHandle), disabled.end());
  for (HWND h : disabled) EnableWindow(h, FALSE);
  auto restore = [&] {
    EnableWindows(disabled);
    if (Screen) Screen->SetCursor(saveCursor);
    FFormState -= fsModal;
    if (Application) Application->ModalFinished();
    if (activeWindow && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
  };
  Integer result = mrNone;
  // A modal form may be the program's first window (a login).
  EndProcessWithItsDisplay();
  RECT place{};
  try {
    Show();
    try {
      SendMessageW(FHandle, CM_ACTIVATE, 0, 0);
      FModalResult = mrNone;
      do {
        Application->HandleMessage();
        if (Application->Terminated()) FModalResult = mrCancel;
        else if (FModalResult != mrNone) CloseModal();
      } while (FModalResult == mrNone);
      result = FModalResult;
      GetWindowRect(FHandle, &place);
      SendMessageW(FHandle, CM_DEACTIVATE, 0, 0);
    } catch (...) {
      Hide();
      throw;
    }
    LeaveScreen(activeWindow, disabled);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  if (Application) Application->ModalFormClosed(place);
  return result;
}

// A modal form that closed leaves the screen at once, and the keys typed
// from then on go to the window that comes back (Previous, the window
// active before the form, else the main form): the windows the form
// disabled are enabled first (Disabled, emptied), that window is given the
// display's keyboard, and then the form is hidden. Without a window manager
// the display's keyboard would otherwise rest on the hidden form's window,
// or with one go where the window manager chooses for a moment, and keys
// typed then would be lost.
void TCustomForm::LeaveScreen(HWND Previous, std::vector<HWND>& Disabled) {
  EnableWindows(Disabled);
  auto* next = dynamic_cast<TCustomForm*>(FindControl(Previous));
  if ((!next || !next->Visible()) && Application) next = Application->MainForm();
  // (Only while the keyboard is with the program: a form a timer closes
  // while the user works in another program takes nothing from it.)
  const bool hand = next && next != this && next->HandleAllocated() && IsWindowVisible(next->Handle()) &&
                    !IsIconic(next->Handle()) && IsWindowEnabled(next->Handle()) &&
                    FocusIsWithProgramOf(XWindowOfForm(next));
  // (A window manager gives the focus in a moment: the window that loses
  // it would otherwise go first, and the keys typed in between be lost.)
  if (hand) HandDisplayFocusNow(next, 1000);
  const uint32_t xWindow = XWindowOfForm(this);
  const bool marked = MarkShownForHide(xWindow);
  Hide();
  if (marked) UnmarkShown(xWindow);
  // A window manager may put the keyboard on a window of its own as it
  // sees the windows that left go (it does when a box over the form went
  // just before, and it sees that box go only now): once it has seen the
  // form go, after the box, the window is asked for again, and the
  // keyboard waited for.
  if (hand) {
    WaitUntilWindowManagerLetGo(xWindow, 1000);
    HandDisplayFocusNow(next, 1000);
  }
}

void TCustomForm::CloseModal() {
  try {
    TCloseAction action = caNone;
    if (CloseQuery()) {
      action = caHide;
      DoClose(action);
    }
    switch (action) {
      case caNone: FModalResult = mrNone; break;
      case caFree: Release(); break;
      default: break;
    }
  } catch (...) {
    FModalResult = mrNone;
    Application->HandleException(this);
  }
}

bool TCustomForm::CloseQuery() {
  if (FFormStyle == fsMDIForm) {
    for (Integer i = 0; i < MDIChildCount(); ++i)
      if (!MDIChildren(i)->CloseQuery()) return false;
  }
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action;
  if (FFormStyle == fsMDIChild) action = FBorderIcons.Contains(biMinimize) ? caMinimize : caNone;
  else action = caHide;
  DoClose(action);
  if (action == caNone) return;
  if (Application && Application->MainForm() == this) Application->Terminate();
  else if (action == caHide) Hide();
  else if (action == caMinimize) SetWindowState(wsMinimized);
  else Release();
}

void TCustomForm::Release() {
  if (FHandle) PostMessageW(FHandle, CM_RELEASE, 0, 0);
  else if (Application) Application->ReleaseLater(this);
}

void TCustomForm::CMRelease(TMessage&) { delete this; }

void TCustomForm::SetFormStyle(TFormStyle v) {
  if (FFormStyle == v) return;
  FFormStyle = v;
  if (v == fsMDIChild) FPosition = poDefault;
  if (FHandle) RecreateWnd();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
  if (FBorderStyle == v) return;
  FBorderStyle = v;
  if (FHandle) RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
  if (FBorderIcons == v) return;
  FBorderIcons = v;
  if (FHandle) RecreateWnd();
}

TWindowState TCustomForm::WindowState() const {
  if (FHandle) {
    if (IsIconic(FHandle)) return wsMinimized;
    if (IsZoomed(FHandle)) return wsMaximized;
    return wsNormal;
  }
  return FWindowState;
}

void TCustomForm::SetWindowState(TWindowState v) {
  FWindowState = v;
  if (FHandle && FShowing) {
    static const int commands[] = {SW_RESTORE, SW_MINIMIZE, SW_MAXIMIZE};
    if (FFormStyle == fsMDIChild && v == wsMaximized)
      SendMessageW(GetParent(FHandle), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(FHandle), 0);
    else
      ShowWindow(FHandle, commands[v]);
  }
}

void TCustomForm::SetMenu(TMainMenu* v) {
  if (FMenu == v) return;
  if (FMenu) {
    FMenu->RemoveFreeNotification(this);
    if (FHandle) ::SetMenu(FHandle, nullptr);
    FMenu->SetWindowHandle(nullptr);
  }
  FMenu = v;
  if (v) {
    v->FreeNotification(this);
    if (FHandle) v->SetWindowHandle(FHandle);
  }
}

void TCustomForm::SetWindowMenu(TMenuItem* v) {
  if (FWindowMenu == v) return;
  if (FWindowMenu) FWindowMenu->RemoveFreeNotification(this);
  FWindowMenu = v;
  if (v) v->FreeNotification(this);
  if (FClientHandle && FMenu)
    SendMessageW(FClientHandle, WM_MDISETMENU, reinterpret_cast<WPARAM>(FMenu->Handle()),
                 reinterpret_cast<LPARAM>(v ? v->Handle() : nullptr));
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TScrollingWinControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FMenu) {
    if (FHandle) ::SetMenu(FHandle, nullptr);
    FMenu = nullptr;
  }
  if (AComponent == FWindowMenu) FWindowMenu = nullptr;
  if (AComponent == FActiveControl) FActiveControl = nullptr;
  if (AComponent == FFocusedControl) FFocusedControl = nullptr;
  if (AComponent == FLastActiveControl) FLastActiveControl = nullptr;
}

namespace {
// The actions brought up to date in the pass under way: each action's
// handlers run once a pass, whether its list or a control it serves (or
// several) asks first. A pass of the application covers every form.
std::unordered_set<TBasicAction*>* ActionsUpdatedInPass = nullptr;
}  // namespace

void TCustomForm::UpdateActions() {
  std::unordered_set<TBasicAction*> own;
  std::unordered_set<TBasicAction*>* const outer = ActionsUpdatedInPass;
  std::unordered_set<TBasicAction*>& updated = outer ? *outer : own;
  struct TPass {
    std::unordered_set<TBasicAction*>* Outer;
    ~TPass() { ActionsUpdatedInPass = Outer; }
  } pass{outer};
  ActionsUpdatedInPass = &updated;
  for (TComponent* c : std::vector<TComponent*>(ComponentList())) {
    auto* list = dynamic_cast<TCustomActionList*>(c);
    if (!list || list->State() != asNormal) continue;
    std::vector<TContainedAction*> actions;
    for (Integer i = 0; i < list->ActionCount(); ++i) actions.push_back(list->Actions(i));
    for (TContainedAction* a : actions)
      if (updated.insert(a).second) a->Update();
  }
  // Controls with an action (buttons) and menu items.
  std::vector<TControl*> stack(ControlList().begin(), ControlList().end());
  while (!stack.empty()) {
    TControl* c = stack.back();
    stack.pop_back();
    if (c->Visible()) {
      TBasicAction* a = c->Action();
      if (!a || updated.insert(a).second) c->InitiateAction();
    }
    if (auto* w = dynamic_cast<TWinControl*>(c)) stack.insert(stack.end(), w->ControlList().begin(), w->ControlList().end());
  }
}

// --- MDI

Integer TCustomForm::MDIChildCount() {
  if (!FClientHandle || !Screen) return 0;
  Integer n = 0;
  for (Integer i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f->FFormStyle == fsMDIChild && f->HandleAllocated() && GetParent(f->FHandle) == FClientHandle) ++n;
  }
  return n;
}

TCustomForm* TCustomForm::MDIChildren(Integer I) {
  if (FClientHandle && Screen) {
    for (Integer i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* f = Screen->Forms(i);
      if (f->FFormStyle == fsMDIChild && f->HandleAllocated() && GetParent(f->FHandle) == FClientHandle) {
        if (I == 0) return f;
        --I;
      }
    }
  }
  throw EListError("List index out of bounds (" + std::to_string(I) + ")");
}

TCustomForm* TCustomForm::ActiveMDIChild() {
  if (!FClientHandle) return nullptr;
  HWND h = reinterpret_cast<HWND>(SendMessageW(FClientHandle, WM_MDIGETACTIVE, 0, 0));
  return dynamic_cast<TCustomForm*>(FindControl(h));
}

void TCustomForm::Cascade() {
  if (FClientHandle) SendMessageW(FClientHandle, WM_MDICASCADE, 0, 0);
}
void TCustomForm::Tile() {
  if (FClientHandle) SendMessageW(FClientHandle, WM_MDITILE, MDITILE_VERTICAL, 0);
}
void TCustomForm::ArrangeIcons() {
  if (FClientHandle) SendMessageW(FClientHandle, WM_MDIICONARRANGE, 0, 0);
}
void TCustomForm::Next() {
  if (FClientHandle) SendMessageW(FClientHandle, WM_MDINEXT, 0, 0);
}
void TCustomForm::Previous() {
  if (FClientHandle) SendMessageW(FClientHandle, WM_MDINEXT, 0, 1);
}

// ---------------------------------------------------------------------------
// TDataModule

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {
  if (Screen) Screen->FDataModules.push_back(this);
}

TDataModule::~TDataModule() {
  if (FCreated) {
    FCreated = false;
    try {
      if (OnDestroy) OnDestroy(this);
    } catch (...) {
      HandleControlException(this);
    }
  }
  Destroying();
  if (Screen) {
    auto& v = Screen->FDataModules;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  DestroyComponents();
}

void TDataModule::AfterConstruction() {
  for (TClass c = ClassType(); c && c != TDataModule::StaticClass(); c = c->Parent) {
    String text = FindFormResource(c->Name);
    if (!text.empty()) {
      ReadFormText(this, text);
      break;
    }
  }
  FCreated = true;
  if (OnCreate) OnCreate(this);
}

// ---------------------------------------------------------------------------
// TScreen

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

TScreen::~TScreen() {
  for (auto& [index, cursor] : FCursors) DestroyCursor(cursor);
}

void TScreen::AddForm(TCustomForm* f) { FForms.push_back(f); }

void TScreen::RemoveForm(TCustomForm* f) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), f), FForms.end());
  if (FActiveForm == f) {
    FActiveForm = nullptr;
    FActiveControl = nullptr;
    if (OnActiveFormChange) OnActiveFormChange(this);
  }
  if (FFocusedForm == f) FFocusedForm = nullptr;
}

void TScreen::SetActive(TCustomForm* form, TWinControl* control) {
  bool formChanged = form != FActiveForm;
  bool controlChanged = control != FActiveControl;
  FActiveForm = form;
  FActiveControl = control;
  // The active form moves to the front of the list.
  auto it = std::find(FForms.begin(), FForms.end(), form);
  if (it != FForms.end()) std::rotate(FForms.begin(), it, it + 1);
  if (controlChanged && OnActiveControlChange) OnActiveControlChange(this);
  if (formChanged && OnActiveFormChange) OnActiveFormChange(this);
}

void TScreen::SetCursor(TCursor v) {
  FCursor = v;
  POINT p;
  GetCursorPos(&p);
  if (v == crDefault) {
    // Let the window under the mouse choose its cursor again.
    SetCursorPos(p.x, p.y);
    NoteMessageRead();
  } else {
    ::SetCursor(Cursors(v));
  }
}

HCURSOR TScreen::Cursors(Integer Index) {
  auto it = FCursors.find(Index);
  if (it != FCursors.end()) return it->second;
  LPCWSTR id;
  switch (Index) {
    case crNone: return nullptr;
    case crCross: id = IDC_CROSS; break;
    case crIBeam: id = IDC_IBEAM; break;
    case crSizeNESW: id = IDC_SIZENESW; break;
    case crSizeNS:
    case crVSplit: id = IDC_SIZENS; break;
    case crSizeNWSE: id = IDC_SIZENWSE; break;
    case crSizeWE:
    case crHSplit: id = IDC_SIZEWE; break;
    case crUpArrow: id = IDC_UPARROW; break;
    case crHourGlass:
    case crSQLWait: id = IDC_WAIT; break;
    case crNoDrop:
    case crNo: id = IDC_NO; break;
    case crAppStart: id = IDC_APPSTARTING; break;
    case crHelp: id = IDC_HELP; break;
    case crHandPoint: id = IDC_HAND; break;
    case crSizeAll: id = IDC_SIZEALL; break;
    default: id = IDC_ARROW; break;
  }
  return LoadCursorW(nullptr, id);
}

void TScreen::SetCursors(Integer Index, HCURSOR Handle) {
  auto it = FCursors.find(Index);
  if (it != FCursors.end()) DestroyCursor(it->second);
  if (Handle) FCursors[Index] = Handle;
  else FCursors.erase(Index);
}

Integer TScreen::PixelsPerInch() const { return vcl::ScreenPixelsPerInch(); }

TRect TScreen::DesktopRect() const {
  return Bounds(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

TRect TScreen::WorkAreaRect() const {
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return {r.left, r.top, r.right, r.bottom};
}

TRect TScreen::MonitorWorkAreaRect(const TRect& r) const {
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  HMONITOR m = MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (m && GetMonitorInfoW(m, &mi)) return {mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom};
  return WorkAreaRect();
}

void TScreen::GetMetricsFonts() {
  if (FHintFont) return;
  FHintFont = std::make_unique<TFont>();
  FIconFont = std::make_unique<TFont>();
  FMenuFont = std::make_unique<TFont>();
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof(ncm);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) {
    FHintFont->SetHandle(CreateFontIndirectW(&ncm.lfStatusFont));
    FMenuFont->SetHandle(CreateFontIndirectW(&ncm.lfMenuFont));
  }
  LOGFONTW icon{};
  if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(icon), &icon, 0))
    FIconFont->SetHandle(CreateFontIndirectW(&icon));
  FHintFont->SetColor(clInfoText);
  FMenuFont->SetColor(clMenuText);
}

TFont* TScreen::HintFont() {
  GetMetricsFonts();
  return FHintFont.get();
}

TFont* TScreen::IconFont() {
  GetMetricsFonts();
  return FIconFont.get();
}

TFont* TScreen::MenuFont() {
  GetMetricsFonts();
  return FMenuFont.get();
}

TStrings* TScreen::Fonts() {
  if (!FFonts) {
    auto* list = new TStringList;
    FFonts.reset(list);
    vcl::ScreenDC dc;
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &lf, CollectFontFamily, reinterpret_cast<LPARAM>(list), 0);
    list->Sort();
  }
  return FFonts.get();
}

// ---------------------------------------------------------------------------
// TApplication

namespace {
constexpr UINT_PTR kHintTimerId = 1;
enum HintTimerKind { htShow = 1, htHide = 2 };
}  // namespace

namespace {
// Windows that come and go make the system send a mouse move to where the
// pointer rests (for its cursor), and Wine's menu loop takes one for the
// user pointing at the item under the pointer: a menu opened from the
// keyboard (Alt+S typed at once after a dialog closed, the pointer resting
// on the menu bar) left the item the keys chose for the one under the
// pointer, and the keys typed next went there. A menu follows the pointer
// once it has moved from where it was when the menu came up, as the
// system's own menus do. The place is taken at the first message of each
// menu loop (the application's own loop reads none while a menu runs).
thread_local bool MenuPointerKnown = false;
thread_local POINT MenuPointer{};
LRESULT CALLBACK MenuPointerFilter(int Code, WPARAM wParam, LPARAM lParam) {
  if (Code == MSGF_MENU && lParam) {
    const MSG& m = *reinterpret_cast<const MSG*>(lParam);
    if (!MenuPointerKnown) MenuPointerKnown = GetCursorPos(&MenuPointer) != FALSE;
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      if (MenuPointerKnown && m.pt.x == MenuPointer.x && m.pt.y == MenuPointer.y) return TRUE;
      MenuPointer = m.pt;
      MenuPointerKnown = true;
    }
  }
  return CallNextHookEx(nullptr, Code, wParam, lParam);
}
}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), FIcon(new TIcon) {
  SetApplicationHandleException([this](TObject* Sender) { HandleException(Sender); });
  FMenuPointerHook = SetWindowsHookExW(WH_MSGFILTER, MenuPointerFilter, nullptr, GetCurrentThreadId());
}

TApplication::~TApplication() {
  if (FMenuPointerHook) UnhookWindowsHookEx(FMenuPointerHook);
  SetApplicationHandleException(nullptr);
  if (FHintWindow) {
    delete FHintWindow;
    FHintWindow = nullptr;
  }
  DestroyOwnedForms();
  if (FHandle) DestroyWindow(FHandle);
}

bool TApplication::SessionMayEnd() {
  try {
    return !FMainForm || FMainForm->CloseQuery();
  } catch (...) {
    HandleException(this);
    return true;
  }
}

void TApplication::EndSession() {
  // Whichever window of the program is told first ends it; the message
  // reaching another while it ends is let pass.
  static bool ending = false;
  if (ending) return;
  ending = true;
  try {
    // The modal forms, the one on top first (the screen keeps the last
    // active first; a form deleted takes the forms it owns with it): their
    // modal loops never go on.
    for (;;) {
      TCustomForm* modal = nullptr;
      for (Integer i = 0; Screen && i < Screen->FormCount() && !modal; ++i)
        if (Screen->Forms(i)->FormState().Contains(fsModal)) modal = Screen->Forms(i);
      if (!modal) break;
      delete modal;
    }
    DestroyOwnedForms();
    FMainForm = nullptr;
  } catch (...) {
    // (Nothing is shown: the session is ending.)
  }
  EndProgram(0);
}

void TApplication::DestroyOwnedForms() {
  // Last made goes first, as an owner frees its components.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
  for (TCustomForm* f : std::exchange(FReleased, {})) delete f;
}

namespace {
std::vector<void (*)()>& InitProcs() {
  static std::vector<void (*)()> procs;
  return procs;
}
}   // namespace

void RegisterInitProc(void (*Proc)()) {
  if (Proc) InitProcs().push_back(Proc);
}

void TApplication::Initialize() {
  for (void (*proc)() : InitProcs()) proc();
  // The application's window is the program's first: when it cannot be
  // made, no window can, and the program ends saying so rather than
  // running on without any.
  if (!Handle()) EndWithoutWindows(FTitle);
}

void TApplication::SetTitle(const String& v) {
  FTitle = v;
  if (FHandle) SetWindowTextW(FHandle, W(ToUtf16(v)));
}

LRESULT CALLBACK TApplication::AppWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == kHintTimerId && Application) {
    try {
      Application->HintTimerExpired();
    } catch (...) {
      Application->HandleException(Application);
    }
    return 0;
  }
  // The desktop session's end (every top-level window of the program is
  // asked and told; this one answers for the program).
  if (msg == WM_QUERYENDSESSION && Application) return Application->SessionMayEnd();
  if (msg == WM_ENDSESSION && wParam && Application) Application->EndSession();
  // Owner-drawn items of popup menus, which this window owns.
  if (msg == WM_DRAWITEM && Menus_DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam))) return TRUE;
  if (msg == WM_MEASUREITEM && Menus_MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND TApplication::Handle() {
  if (!FHandle) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = AppWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TApplication";
    RegisterClassW(&wc);
    FHandle = CreateWindowExW(WS_EX_TOOLWINDOW, L"TApplication", W(ToUtf16(FTitle)), WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, wc.hInstance, nullptr);
  }
  return FHandle;
}

HWND TApplication::ActiveFormHandle() {
  HWND h = GetActiveWindow();
  if (h && FindControl(h)) return h;
  if (Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated()) return Screen->ActiveForm()->Handle();
  if (FMainForm && FMainForm->HandleAllocated()) return FMainForm->Handle();
  return h;
}

String TApplication::ExeName() const {
  char16_t buf[MAX_PATH * 2] = {};
  DWORD n = GetModuleFileNameW(nullptr, reinterpret_cast<LPWSTR>(buf), MAX_PATH * 2);
  return vcl::FromUtf16(buf, int(n));
}

void TApplication::BringToFront() {
  if (HWND h = ActiveFormHandle()) SetForegroundWindow(h);
}

void TApplication::Minimize() {
  if (FMainForm && FMainForm->HandleAllocated()) ShowWindow(FMainForm->Handle(), SW_MINIMIZE);
}

void TApplication::Restore() {
  if (FMainForm && FMainForm->HandleAllocated()) ShowWindow(FMainForm->Handle(), SW_RESTORE);
}

void TApplication::Run() {
  EndProcessWithItsDisplay();
  FRunning = true;
  FTerminated = false;
  if (FMainForm) {
    if (FShowMainForm) FMainForm->Show();
    do {
      try {
        HandleMessage();
      } catch (...) {
        HandleException(this);
      }
    } while (!FTerminated);
  }
  FRunning = false;
  // Shutting down: forms and data modules go now, last made first.
  DestroyOwnedForms();
  FMainForm = nullptr;
  FTerminated = false;
}

void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

void TApplication::HandleMessage() {
  MSG msg;
  if (!ProcessMessage(msg)) Idle(msg);
}

void TApplication::DeliverInputMadeBefore(DWORD time) {
  // (The input's time is on the clock GetTickCount reads; the next input
  // waiting is looked at without taking it, and the messages before it,
  // posted ones first, go as the loop takes them.)
  MSG next;
  while (!FTerminated && PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE | PM_QS_INPUT) &&
         LONG(next.time - time) <= 0) {
    MSG msg;
    if (!ProcessMessage(msg)) break;
  }
}

namespace {
// Alt, Ctrl or Shift pressed while the input that waited at a modal form's
// close is read: held back until the key pressed with them comes, and then
// delivered with it at once (Alt+S reaches the window that comes back as
// one keystroke, not an Alt read before it is ready and an S after).
std::vector<MSG> PendingModifiers;
bool IsModifierKey(UINT Key) { return Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU; }
bool IsKeyDownMsg(UINT Msg) { return Msg == WM_KEYDOWN || Msg == WM_SYSKEYDOWN; }
bool IsKeyUpMsg(UINT Msg) { return Msg == WM_KEYUP || Msg == WM_SYSKEYUP; }
bool IsMouseMsg(UINT Msg) {
  return (Msg >= WM_MOUSEFIRST && Msg <= WM_MOUSELAST) || (Msg >= WM_NCMOUSEMOVE && Msg <= WM_NCXBUTTONDBLCLK);
}
bool IsButtonDownMsg(UINT Msg) {
  return Msg == WM_LBUTTONDOWN || Msg == WM_RBUTTONDOWN || Msg == WM_MBUTTONDOWN || Msg == WM_XBUTTONDOWN ||
         Msg == WM_NCLBUTTONDOWN || Msg == WM_NCRBUTTONDOWN || Msg == WM_NCMBUTTONDOWN || Msg == WM_NCXBUTTONDOWN;
}
// Keys typed after a key combination the window manager took (its Alt+F4
// on a dialog) are read only once the window manager has acted on it, as
// the program's own Alt+F4 would have closed the dialog before the next
// key was read: what it asks of the program (closing the window) comes
// first, and the keys then reach the window that has the keyboard after it.
// (Looked at once the keys are in the queue: the display told of the grab
// before it sent them.) The input waits for the window manager's answer
// (20 s at most), and the program meanwhile goes on with all else: it
// paints, runs its timers and answers what is sent to it.
const unsigned WindowManagerAnswerMs = 20000;
void WaitForWindowManagerBeforeKeys() {
  MSG m;
  // (The queue is looked at only after a grab was seen: each look is a
  // request to the Wine server, and this runs for every message.)
  if (WaitingForWindowManager() || !KeyGrabSeen() || !PeekMessageW(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) ||
      !KeysTakenByWindowManager())
    return;
  BeginWaitForWindowManager(WindowManagerAnswerMs);
}
// A key can reach the queue after that look and be read in the same turn
// (the Alt release of Alt+F4, whose F4 the window manager took): the grab is
// looked for again once the key is read, and the key, typed after what the
// window manager took, waits here until the window manager has acted and
// what it asked of the program is handled. It then goes on as a key that
// waited in the queue would: to the window with the keyboard then, through
// the look at what a modal form that closed meanwhile left.
std::vector<MSG> KeysAfterGrab;
// A message was handled since the actions were last brought up to date.
bool ActionsStale = true;
// The window Wine gives a key read now.
HWND KeyWindowNow(HWND Was) {
  if (HWND focus = FocusedWindow()) return focus;
  if (HWND active = GetActiveWindow()) return active;
  return IsWindow(Was) ? Was : nullptr;
}
}  // namespace

bool TApplication::ProcessMessage(MSG& Msg) {
  // (What was kept of the input state for the message before is asked anew
  // for this one.)
  NoteMessageRead();
  WaitForWindowManagerBeforeKeys();
  if (WaitingForWindowManager()) {
    // The input waits for the window manager's answer; all else goes on.
    if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_PAINT))
      return false;
    if (Msg.message == WM_QUIT) FTerminated = true;
    else DeliverMessage(Msg);
    return true;
  }
  // While input that waited when a modal form closed is being read, the
  // input from the keyboard and the mouse is read on its own, so that only
  // the user's input is looked at: messages a program posts are delivered
  // as they are. The order is the queue's own: posted messages, input,
  // paint, timers (a timer always due, its work taking longer than its
  // interval on a loaded machine, must not hold the input back).
  // (A menu that runs from here on takes the pointer's place anew.)
  MenuPointerKnown = false;
  const TClosedFormInput& c = FClosedForm;
  bool input = false, heldBack = false;
  if (!KeysAfterGrab.empty()) {
    // What the window manager asked comes before the keys held back.
    if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE | ((QS_SENDMESSAGE | QS_POSTMESSAGE | QS_HOTKEY) << 16))) {
      Msg = KeysAfterGrab.front();
      KeysAfterGrab.erase(KeysAfterGrab.begin());
      Msg.hwnd = KeyWindowNow(Msg.hwnd);
      input = heldBack = true;
    }
  } else if (c.Waiting || !c.Held.empty() || !PendingModifiers.empty()) {
    if (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE | ((QS_SENDMESSAGE | QS_POSTMESSAGE | QS_HOTKEY) << 16))) {
    } else if (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) {
      input = true;
    } else {
      // No input left: all that waited when the form closed has been read.
      ClosedFormInputRead();
      if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | (QS_TIMER << 16))) return false;
    }
  } else if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    return false;
  }
  if (Msg.message == WM_QUIT) {
    FTerminated = true;
    return true;
  }
  if (!heldBack && (IsKeyDownMsg(Msg.message) || IsKeyUpMsg(Msg.message)) && KeysTakenByWindowManager(true) &&
      BeginWaitForWindowManager(WindowManagerAnswerMs)) {
    KeysAfterGrab.push_back(Msg);
    return true;
  }
  const bool waiting = c.Waiting;
  const bool deliver = !input || FilterClosedFormInput(Msg);
  if (!deliver || (input && waiting && IsKeyDownMsg(Msg.message) && IsModifierKey(UINT(Msg.wParam)))) {
    if (deliver) PendingModifiers.push_back(Msg);
    return true;
  }
  if (input) for (MSG& m : std::exchange(PendingModifiers, {})) DeliverMessage(m);
  DeliverMessage(Msg);
  return true;
}


// The program has read all the input there is (waiting for the next
// message, in a ProcessMessages of work it does, or between a busy timer's
// ticks): every input that waited when a modal form closed has been read.
// Keys held down at its close are looked for only until they are up.
void TApplication::ClosedFormInputRead() {
  FClosedForm.Waiting = false;
  std::vector<UINT>& held = FClosedForm.Held;
  held.erase(std::remove_if(held.begin(), held.end(), [](UINT k) { return GetKeyState(int(k)) >= 0; }), held.end());
}

void TApplication::ModalFormClosed(const RECT& FormRect) {
  TClosedFormInput& c = FClosedForm;
  c = TClosedFormInput();
  c.Waiting = true;
  c.ClosedAt = GetTickCount();
  c.Rect = FormRect;
  BYTE state[256];
  if (GetKeyboardState(state)) {
    // A key held back after a window manager's grab counts as one still in
    // the queue: its press not yet made, its release still to come.
    for (const MSG& m : KeysAfterGrab) {
      BYTE& k = state[m.wParam & 0xFF];
      k = IsKeyDownMsg(m.message) ? BYTE(k & ~0x80) : BYTE(k | 0x80);
    }
    for (UINT k = 8; k < 256; ++k)
      if (state[k] & 0x80) c.Held.push_back(k);
  }
}

// Decides for a key or mouse message read from the queue whether it is
// delivered (true) or belongs to a modal form that has just closed (false).
// Every key pressed is delivered, in its order, to the window that has the
// focus, as the system would: a fast typist's keys made while the form
// was still on the screen are meant for the windows that come after it.
// Only what a key held down at the close still sends is the form's: its
// release, and its auto-repeat while it stays down (the repeat flag says
// the key was down already): a held Alt+F4 or Return must not close or
// press what lies under the form. A click on the form's place made while
// it was on the screen was meant for it, until the input that waited is
// read (the application first finds no more input, reads input made after
// the form left the screen, or delivers a key or a click elsewhere).
bool TApplication::FilterClosedFormInput(const MSG& Msg) {
  TClosedFormInput& c = FClosedForm;
  const bool down = IsKeyDownMsg(Msg.message), up = IsKeyUpMsg(Msg.message);
  if (!down && !up && !IsMouseMsg(Msg.message)) return true;
  // Input is read in the order it was made, and its time is taken on the
  // clock GetTickCount reads.
  if (LONG(Msg.time - c.ClosedAt) > 0) c.Waiting = false;
  if (down || up) {
    auto held = std::find(c.Held.begin(), c.Held.end(), UINT(Msg.wParam));
    if (held == c.Held.end()) {
      if (down) c.Waiting = false;
      return true;
    }
    if (down && (Msg.lParam & (KF_REPEAT << 16))) return false;
    c.Held.erase(held);
    // A release is the form's; a new press of the key (its release was
    // read elsewhere) is the next window's.
    if (up) return false;
    c.Waiting = false;
    return true;
  }
  if (c.Waiting && PtInRect(&c.Rect, Msg.pt)) return false;
  if (IsButtonDownMsg(Msg.message)) c.Waiting = false;
  return true;
}

void TApplication::DeliverMessage(MSG& Msg) {
  // A key or a click goes to the window as it stands after what came
  // before it, as if the program had rested in between: the enabled states
  // of the actions and of the controls they serve (which decide where Tab
  // and Return take the focus, and which button a click presses) are
  // brought up to date first, as the program does when it rests.
  if (ActionsStale && (IsKeyDownMsg(Msg.message) || IsButtonDownMsg(Msg.message))) {
    try {
      DoActionIdle();
    } catch (...) {
      HandleException(this);
    }
  }
  // What the program does for a message can change what the actions'
  // handlers read (painting changes none of it): also after a rest within
  // it (a modal form it showed), once it is done.
  struct TStale {
    bool Mark;
    explicit TStale(bool m) : Mark(m) { if (Mark) ActionsStale = true; }
    ~TStale() { if (Mark) ActionsStale = true; }
  } stale(Msg.message != WM_PAINT);
  // (Without a window manager, the window clicked into takes the display's
  // keyboard from a window of another program.)
  if (IsButtonDownMsg(Msg.message)) ClickedIntoWindow(Msg.hwnd);
  bool handled = false;
  if (OnMessage) OnMessage(Msg, handled);
  for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents))
    if (!handled && e->OnMessage) e->OnMessage(Msg, handled);
  if (handled) return;
  // Posted CM_RELEASE frees the form outside its window procedure.
  if (Msg.message == CM_RELEASE) {
    if (auto* f = dynamic_cast<TCustomForm*>(FindControl(Msg.hwnd))) {
      delete f;
      return;
    }
  }
  if (IsHintMsg(Msg) || IsMDIMsg(Msg) || IsKeyMsg(Msg) || IsDlgMsg(Msg)) return;
  TranslateMessage(&Msg);
  DispatchMessageW(&Msg);
}

bool TApplication::IsHintMsg(const MSG& Msg) {
  if (FHintWindow && FHintActive && FHintWindow->IsHintMsg(Msg)) CancelHint();
  return false;
}

bool TApplication::IsKeyMsg(MSG& Msg) {
  if (Msg.message < WM_KEYFIRST || Msg.message > WM_KEYLAST) return false;
  HWND wnd = GetCapture();
  if (!wnd) {
    wnd = Msg.hwnd;
    if (FMainForm && FMainForm->ClientHandle() && wnd == FMainForm->ClientHandle()) {
      wnd = FMainForm->Handle();
    } else {
      // The nearest control of ours: a system control inside one (the
      // edit of a combo box) hands its keys to it.
      while (wnd && !FindControl(wnd)) wnd = GetParent(wnd);
      if (!wnd) wnd = Msg.hwnd;
    }
  }
  if (!FindControl(wnd)) return false;
  return SendToWindow(wnd, CN_BASE + Msg.message, Msg.wParam, Msg.lParam) != 0;
}

bool TApplication::IsMDIMsg(MSG& Msg) {
  if (FMainForm && FMainForm->FormStyle() == fsMDIForm && Screen && Screen->ActiveForm() &&
      Screen->ActiveForm()->FormStyle() == fsMDIChild)
    return TranslateMDISysAccel(FMainForm->ClientHandle(), &Msg) != 0;
  return false;
}

bool TApplication::IsDlgMsg(MSG&) { return false; }

void TApplication::Idle(const MSG&) {
  for (TCustomForm* f : std::exchange(FReleased, {})) delete f;
  DoMouseIdle();
  bool done = true;
  try {
    // (What an idle handler does can change what the actions read.)
    if (OnIdle) {
      ActionsStale = true;
      OnIdle(this, done);
    }
    for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents))
      if (e->OnIdle) {
        ActionsStale = true;
        e->OnIdle(this, done);
      }
    // The actions are brought up to date when something was handled since
    // they last were: at rest with nothing new they stand as they were.
    if (done && ActionsStale) DoActionIdle();
  } catch (...) {
    HandleException(this);
  }
  if (!done) return;
  // (While the input waits for the window manager, the wait ends also with
  // its answer.)
  if (WaitingForWindowManager()) WaitForMessageOrWindowManager();
  else WaitMessage();
}

void TApplication::DoActionIdle() {
  ActionsStale = false;
  if (!Screen) return;
  // One pass over every form: an action several forms show is brought up
  // to date once.
  std::unordered_set<TBasicAction*> updated;
  std::unordered_set<TBasicAction*>* const outer = std::exchange(ActionsUpdatedInPass, &updated);
  struct TPass {
    std::unordered_set<TBasicAction*>* Outer;
    ~TPass() { ActionsUpdatedInPass = Outer; }
  } pass{outer};
  for (Integer i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f->HandleAllocated() && IsWindowVisible(f->Handle()) && IsWindowEnabled(f->Handle())) f->UpdateActions();
  }
}

void TApplication::DoMouseIdle() {
  POINT p;
  if (!GetCursorPos(&p)) return;
  TControl* target = FindDragTarget({p.x, p.y}, true);
  if (target == FMouseControl) return;
  TControl* old = FMouseControl;
  FMouseControl = target;
  if (old) old->Perform(CM_MOUSELEAVE);
  if (target) target->Perform(CM_MOUSEENTER);
  // The long part of the hint of the control under the mouse.
  String hint;
  for (TControl* c = target; c; c = c->Parent())
    if (!c->Hint().empty()) {
      hint = c->Hint();
      break;
    }
  size_t bar = hint.find('|');
  SetHint(bar == String::npos ? hint : hint.substr(bar + 1));
}

void TApplication::SetHint(const String& v) {
  if (FHint == v) return;
  FHint = v;
  if (OnHint) OnHint(this);
  for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents))
    if (e->OnHint) e->OnHint(this);
}

void TApplication::SetShowHint(bool v) {
  FShowHint = v;
  if (!v) CancelHint();
}

void TApplication::ControlDestroyed(TControl* Control) {
  if (FMouseControl == Control) FMouseControl = nullptr;
  if (Screen && Screen->FActiveControl == Control) Screen->FActiveControl = nullptr;
  if (FHintControl == Control) CancelHint();
}

void TApplication::RegisterEvents(TApplicationEvents* e) { FEvents.push_back(e); }

void TApplication::UnregisterEvents(TApplicationEvents* e) {
  FEvents.erase(std::remove(FEvents.begin(), FEvents.end(), e), FEvents.end());
}

void TApplication::ReleaseLater(TCustomForm* f) { FReleased.push_back(f); }

// --- hints

void TApplication::StartHintTimer(UINT Interval, int Kind) {
  StopHintTimer();
  FHintTimerKind = Kind;
  FHintTimer = SetTimer(Handle(), kHintTimerId, Interval, nullptr);
}

void TApplication::StopHintTimer() {
  if (FHintTimer) KillTimer(Handle(), kHintTimerId);
  FHintTimer = 0;
  FHintTimerKind = 0;
}

void TApplication::HintMouseMessage(TControl* Control, TMessage& Message) {
  if (!FShowHint) return;
  TControl* target = nullptr;
  for (TControl* c = Control; c; c = c->Parent())
    if (!c->Hint().empty()) {
      target = c;
      break;
    }
  if (target && !target->ShowHint()) target = nullptr;
  if (target == FHintControl) return;
  HideHint();
  FHintControl = target;
  if (target) StartHintTimer(UINT(FHintActive ? FHintShortPause : FHintPause), htShow);
  (void)Message;
}

void TApplication::HintTimerExpired() {
  int kind = FHintTimerKind;
  StopHintTimer();
  if (kind == htShow) {
    POINT p;
    GetCursorPos(&p);
    ActivateHint({p.x, p.y});
  } else {
    HideHint();
  }
}

void TApplication::ActivateHint(TPoint CursorPos) {
  if (!FHintControl || !FShowHint) return;
  THintInfo info;
  info.HintControl = FHintControl;
  info.CursorPos = FHintControl->ScreenToClient(CursorPos);
  info.HintPos = {CursorPos.X, CursorPos.Y + GetSystemMetrics(SM_CYCURSOR) / 2 + 4};
  info.HintMaxWidth = Screen ? Screen->Width() : 640;
  info.HintColor = FHintColor;
  info.CursorRect = FHintControl->ClientRect();
  info.HideTimeout = FHintHidePause;
  String hint = FHintControl->Hint();
  size_t bar = hint.find('|');
  info.HintStr = bar == String::npos ? hint : hint.substr(0, bar);
  bool canShow = FHintControl->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  if (canShow && OnShowHint) OnShowHint(info.HintStr, canShow, info);
  for (TApplicationEvents* e : std::vector<TApplicationEvents*>(FEvents))
    if (canShow && e->OnShowHint) e->OnShowHint(info.HintStr, canShow, info);
  if (!canShow || info.HintStr.empty()) return;
  if (!FHintWindow) FHintWindow = new THintWindow(nullptr);
  FHintWindow->SetColor(info.HintColor);
  TRect r = FHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  OffsetRect(r, info.HintPos.X, info.HintPos.Y);
  FHintWindow->ActivateHintData(r, info.HintStr, info.HintData);
  FHintActive = true;
  if (info.HideTimeout > 0) StartHintTimer(UINT(info.HideTimeout), htHide);
}

void TApplication::HideHint() {
  if (FHintWindow && FHintActive) FHintWindow->ReleaseHandle();
  FHintActive = false;
}

void TApplication::CancelHint() {
  StopHintTimer();
  HideHint();
  FHintControl = nullptr;
}

// --- exceptions

void TApplication::HandleException(TObject* Sender) {
  // Called inside a catch block; an exception of an exception handler is
  // shown too, but never thrown on.
  std::exception_ptr p = std::current_exception();
  if (!p) return;
  auto report = [&](Exception& e) {
    if (e.Is<EAbort>()) return;
    bool custom = false;
    if (OnException) {
      custom = true;
      OnException(Sender, &e);
    }
    for (TApplicationEvents* ev : std::vector<TApplicationEvents*>(FEvents))
      if (ev->OnException) {
        custom = true;
        ev->OnException(Sender, &e);
      }
    if (!custom) ShowException(e);
  };
  ++FHandlingException;
  try {
    try {
      std::rethrow_exception(p);
    } catch (Exception& e) {
      report(e);
    } catch (std::exception& e) {
      Exception wrapped(e.what());
      report(wrapped);
    } catch (...) {
      Exception wrapped("Unknown exception");
      report(wrapped);
    }
  } catch (Exception& e) {
    if (!e.Is<EAbort>()) ShowException(e);
  } catch (...) {
  }
  --FHandlingException;
}

void TApplication::ShowException(const Exception& E) {
  String msg = E.Message();
  // The message ends as a sentence: with a full stop of its own, or with
  // one added. (Chinese punctuation that ends a sentence ends it too.)
  auto endsWith = [&](const char* tail) {
    const size_t n = std::strlen(tail);
    return msg.size() >= n && msg.compare(msg.size() - n, n, tail) == 0;
  };
  if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.' && !endsWith("。") && !endsWith("！") &&
      !endsWith("？") && !endsWith("……"))
    msg += '.';
  MessageBox(msg, FTitle, MB_OK | MB_ICONSTOP);
}

Integer TApplication::MessageBox(const String& Text, const String& Caption, UINT Flags) {
  return ShowMessageBox(ActiveFormHandle(), Text, Caption.empty() ? FTitle : Caption, Flags);
}

// ---------------------------------------------------------------------------
// TApplicationEvents

TApplicationEvents::TApplicationEvents(TComponent* AOwner) : TComponent(AOwner) {
  if (Application) Application->RegisterEvents(this);
}

TApplicationEvents::~TApplicationEvents() {
  if (Application) Application->UnregisterEvents(this);
}
