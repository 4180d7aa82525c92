/*
 * Runs a component library's controls on Win32 windows under Wine. A window message enters
 * TovaniWndProc, which finds the control by its handle and passes it through WindowProc, WndProc,
 * Dispatch and DefaultHandler in turn. Windowless controls have no handle, so their parent hands
 * them its mouse messages and paints them inside its own paint cycle, with coordinates shifted to
 * theirs. Windows are made late, when a visible control has a showing parent or Handle is asked
 * for. A change of bounds asks the parent to lay out its children, and a raised align level turns
 * nested requests into a note for later. One drag and one captured windowless control are shared
 * by the process; known focus and cached input state are kept per thread.
 */
#include "Controls.h"

#include <atomic>
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include "ActnList.h"
#include "Forms.h"
#include "ImgList.h"
#include "Menus.h"
#include "Utf8.h"
#include "VclUtils.h"
#include "WineDesktop.h"

using vcl::ToUtf16;
using vcl::W;

TOVANI_IMPLEMENT_CLASS(TSizeConstraints, TPersistent)
TOVANI_IMPLEMENT_CLASS(TControlCanvas, TCanvas)
TOVANI_IMPLEMENT_CLASS(TDragObject, TObject)
TOVANI_IMPLEMENT_CLASS(TBaseDragControlObject, TDragObject)
TOVANI_IMPLEMENT_CLASS(TDragControlObject, TBaseDragControlObject)
TOVANI_IMPLEMENT_CLASS(TDragDockObject, TBaseDragControlObject)
TOVANI_IMPLEMENT_CLASS(TActionLink, TBasicActionLink)
TOVANI_IMPLEMENT_CLASS(TControlActionLink, TActionLink)
TOVANI_IMPLEMENT_CLASS(TWinControlActionLink, TControlActionLink)
TOVANI_IMPLEMENT_CLASS_FACTORY(TControl, TComponent)
TOVANI_IMPLEMENT_CLASS_FACTORY(TWinControl, TControl)
TOVANI_IMPLEMENT_CLASS(TGraphicControl, TControl)
TOVANI_IMPLEMENT_CLASS_FACTORY(TCustomControl, TWinControl)

TOVANI_IMPLEMENT_ENUM_INFO(TAlign, "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom")
TOVANI_IMPLEMENT_ENUM_INFO(TAnchorKind, "akLeft", "akTop", "akRight", "akBottom")
TOVANI_IMPLEMENT_ENUM_INFO(TMouseButton, "mbLeft", "mbRight", "mbMiddle")
TOVANI_IMPLEMENT_ENUM_INFO(TShiftStateItem, "ssShift", "ssAlt", "ssCtrl", "ssLeft", "ssRight", "ssMiddle", "ssDouble")
TOVANI_IMPLEMENT_ENUM_INFO(TDragMode, "dmManual", "dmAutomatic")
TOVANI_IMPLEMENT_ENUM_INFO(TDragKind, "dkDrag", "dkDock")
TOVANI_IMPLEMENT_ENUM_INFO(TFormBorderStyle, "bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin")
TOVANI_IMPLEMENT_ENUM_INFO(TBevelCut, "bvNone", "bvLowered", "bvRaised", "bvSpace")
TOVANI_IMPLEMENT_ENUM_INFO(TBevelKind, "bkNone", "bkTile", "bkSoft", "bkFlat")
TOVANI_IMPLEMENT_ENUM_INFO(TBevelEdge, "beLeft", "beTop", "beRight", "beBottom")
TOVANI_IMPLEMENT_ENUM_INFO(TBiDiMode, "bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly")
TOVANI_IMPLEMENT_ENUM_INFO(TImeMode, "imDisable", "imClose", "imOpen", "imDontCare", "imSAlpha", "imAlpha", "imHira",
                           "imSKata", "imKata", "imChinese", "imSHanguel", "imHanguel")
TOVANI_IMPLEMENT_ENUM_INFO(TScrollBarKind, "sbHorizontal", "sbVertical")
TOVANI_IMPLEMENT_ENUM_INFO(TVerticalAlignment, "taAlignTop", "taAlignBottom", "taVerticalCenter")

// Published properties shared by the controls; each concrete control
// publishes the ones the class library publishes for it.
TOVANI_PUBLISHED(TControl) {
  Property("Left", &TControl::Left, &TControl::SetLeft);
  Property("Top", &TControl::Top, &TControl::SetTop);
  Property("Width", &TControl::Width, &TControl::SetWidth);
  Property("Height", &TControl::Height, &TControl::SetHeight);
  Property("Action", &TControl::Action, &TControl::SetAction);
  Property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
  Property("Anchors", &TControl::Anchors, &TControl::SetAnchors).Default(TAnchors{akLeft, akTop});
  Property("BiDiMode", &TControl::BiDiMode, &TControl::SetBiDiMode).Default(bdLeftToRight);
  Property("Color", &TControl::Color, &TControl::SetColor).NoDefault();
  Property("Constraints", &TControl::Constraints, &TControl::SetConstraints);
  Property("Ctl3D", &TControl::Ctl3D, &TControl::SetCtl3D).Default(true);
  Property("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault);
  Property("DragCursor", &TControl::DragCursor, &TControl::SetDragCursor).Default(crDrag);
  Property("DragKind", &TControl::DragKind, &TControl::SetDragKind).Default(dkDrag);
  Property("DragMode", &TControl::DragMode, &TControl::SetDragMode).Default(dmManual);
  Property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
  Property("Font", &TControl::Font, &TControl::SetFont);
  Property("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext).Default(0);
  Property("Hint", &TControl::Hint, &TControl::SetHint);
  Property("ParentBiDiMode", &TControl::ParentBiDiMode, &TControl::SetParentBiDiMode).Default(true);
  Property("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(true);
  Property("ParentCtl3D", &TControl::ParentCtl3D, &TControl::SetParentCtl3D).Default(true);
  Property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
  Property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true);
  Property("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
  Property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Default(false);
  Property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
  Property("OnClick", &TControl::OnClick);
  Property("OnDblClick", &TControl::OnDblClick);
  Property("OnCanResize", &TControl::OnCanResize);
  Property("OnConstrainedResize", &TControl::OnConstrainedResize);
  Property("OnContextPopup", &TControl::OnContextPopup);
  Property("OnDragDrop", &TControl::OnDragDrop);
  Property("OnDragOver", &TControl::OnDragOver);
  Property("OnEndDock", &TControl::OnEndDock);
  Property("OnEndDrag", &TControl::OnEndDrag);
  Property("OnMouseDown", &TControl::OnMouseDown);
  Property("OnMouseEnter", &TControl::OnMouseEnter);
  Property("OnMouseLeave", &TControl::OnMouseLeave);
  Property("OnMouseMove", &TControl::OnMouseMove);
  Property("OnMouseUp", &TControl::OnMouseUp);
  Property("OnMouseWheel", &TControl::OnMouseWheel);
  Property("OnMouseWheelDown", &TControl::OnMouseWheelDown);
  Property("OnMouseWheelUp", &TControl::OnMouseWheelUp);
  Property("OnResize", &TControl::OnResize);
  Property("OnStartDock", &TControl::OnStartDock);
  Property("OnStartDrag", &TControl::OnStartDrag);
}

TOVANI_PUBLISHED(TWinControl) {
  Property("BevelKind", &TWinControl::BevelKind, &TWinControl::SetBevelKind).Default(bkNone);
  Property("BorderWidth", &TWinControl::BorderWidth, &TWinControl::SetBorderWidth).Default(0);
  Property("DoubleBuffered", &TWinControl::DoubleBuffered, &TWinControl::SetDoubleBuffered).Default(false);
  Property("ImeMode", &TWinControl::ImeMode, &TWinControl::SetImeMode).Default(imDontCare);
  Property("ImeName", &TWinControl::ImeName, &TWinControl::SetImeName);
  Property("ParentBackground", &TWinControl::ParentBackground, &TWinControl::SetParentBackground);
  // The value -1 is also what TabOrder answers for a control that has no parent or is absent from
  // its parent's tab list. Otherwise it is the index in that list, so the first child has 0.
  Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1);
  Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false);
  Property("OnEnter", &TWinControl::OnEnter);
  Property("OnExit", &TWinControl::OnExit);
  Property("OnKeyDown", &TWinControl::OnKeyDown);
  Property("OnKeyPress", &TWinControl::OnKeyPress);
  Property("OnKeyUp", &TWinControl::OnKeyUp);
}

// Zero stands for no limit: DoConstraints applies a bound only when it is greater than 0, and the
// setters turn a negative value into 0.
TOVANI_PUBLISHED(TSizeConstraints) {
  Property("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight).Default(0);
  Property("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth).Default(0);
  Property("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight).Default(0);
  Property("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth).Default(0);
}

// Made while the program's statics are initialised. The order of that across source files is not
// fixed, so a static initialiser elsewhere must not count on it.
TMouse* Mouse = new TMouse;
LRESULT CALLBACK TovaniWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

// The controls of this process by their windows. Every message to one of
// our windows looks its control up here: a window property would cost a
// round trip to the Wine server per message, and could be read across
// processes (a window of another copy of the program must never be taken
// for one of our controls).
struct TControlsByWindow {
  // Guards Map, which windows of several threads may share. It is held for one lookup or change
  // and released before the control is used, because the mutex is not recursive and a handler may
  // itself create or destroy windows.
  std::mutex Lock;
  std::unordered_map<HWND, TWinControl*> Map;
};
TControlsByWindow& ControlsByWindow() {
  static TControlsByWindow* controls = new TControlsByWindow;   // (outlives every window)
  return *controls;
}
// Answers null for a window that is not tied to a control, such as one of the system's, one of
// another process, or one of ours after UntieWindow. Callers use that answer to tell our windows
// from others.
TWinControl* ControlOfWindow(HWND hwnd) {
  TControlsByWindow& c = ControlsByWindow();
  std::lock_guard<std::mutex> lock(c.Lock);
  auto found = c.Map.find(hwnd);
  return found == c.Map.end() ? nullptr : found->second;
}
// Assigns rather than inserts: the system reuses handle values, and an entry already present under
// this one must give way to the new control.
void TieWindow(HWND hwnd, TWinControl* control) {
  TControlsByWindow& c = ControlsByWindow();
  std::lock_guard<std::mutex> lock(c.Lock);
  c.Map[hwnd] = control;
}
void UntieWindow(HWND hwnd) {
  TControlsByWindow& c = ControlsByWindow();
  std::lock_guard<std::mutex> lock(c.Lock);
  c.Map.erase(hwnd);
}
// The control whose CreateWindowExW call is running on this thread. The new window gets its first
// messages before that call returns, while its handle is not yet in the map, so TovaniWndProc
// takes the control from here. Per thread, because a window's procedure runs on the thread that
// creates it.
thread_local TWinControl* CreationControl = nullptr;
// The windowless control that holds the mouse; the system's capture then rests on its parent's
// window. It may be stale when another window has taken the capture since, so ask
// GetCaptureControl, which compares it with the system's answer. A windowed control with the
// capture is not recorded here.
TControl* CaptureControl = nullptr;

// The window with this thread's keyboard focus, as the program's own
// windows were told of it (WM_SETFOCUS, WM_KILLFOCUS): GetFocus is a
// request to the Wine server, and the editors ask for the focus dozens of
// times a key. Known only while the focus rests on a window of ours that
// heard it come, or was named as the one it goes to, and has not heard it
// go; elsewhere it is asked.
thread_local HWND KnownFocus = nullptr;
// Says whether KnownFocus may be believed. The two are separate because the destruction of a
// window drops just this flag and leaves the old handle value behind.
thread_local bool FocusKnown = false;
// Window procedures of ours under way on this thread.
thread_local int ProcedureDepth = 0;
// Keyboard and mouse messages that reached a window procedure of ours on
// this thread (however deep: a modal loop within a handler reads input).
thread_local unsigned InputMessagesSeen = 0;
// Messages the application's message loop has taken from this thread's
// queue (TApplication::ProcessMessage).
thread_local unsigned MessagesRead = 0;
// Three ranges count as input: keys, the mouse over the client area and the mouse over the frame.
// Anything else, WM_PAINT or WM_TIMER for example, leaves InputMessagesSeen as it is, so what was
// read for the last key stays usable during it.
bool IsInputMessage(UINT msg) {
  return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
         (msg >= WM_NCMOUSEMOVE && msg <= WM_NCXBUTTONDBLCLK);
}
// What the input state read for a message is kept by: the last message
// taken from the queue (counted by the application's loop; its time and
// place for a loop of the system's, a menu's or a box's) and the input
// messages seen since. The thread's keyboard state changes only as the
// thread takes input from its queue, and the pointer's place is read once
// for what one message makes the program do: the sent messages, paints
// and notifications that follow from a key share what was read for it.
struct TInputStamp {
  // The counters are compared for equality alone, so wrapping round does no harm. They are needed
  // beside time and place: two messages taken within one clock tick at the same point differ in
  // nothing but these.
  unsigned Read = 0, Inputs = 0;
  LONG Time = 0;
  DWORD Pos = 0;
  static TInputStamp Now() { return TInputStamp{MessagesRead, InputMessagesSeen, GetMessageTime(), GetMessagePos()}; }
  bool operator==(const TInputStamp& o) const {
    return Read == o.Read && Inputs == o.Inputs && Time == o.Time && Pos == o.Pos;
  }
};
// Runs before the control's own handler sees the message, so a handler of WM_SETFOCUS that asks
// for the focus already gets the new window. Messages without bearing on the focus fall through
// and change nothing.
void NoteFocusMessage(HWND hwnd, UINT msg, WPARAM wParam) {
  switch (msg) {
    case WM_SETFOCUS:
      KnownFocus = hwnd;
      FocusKnown = true;
      break;
    case WM_KILLFOCUS:
      // The system has given the focus to the window named before it tells
      // the one losing it: when that is a window of ours, it is known (it
      // hears WM_SETFOCUS next, or WM_KILLFOCUS again when a handler moves
      // the focus on meanwhile).
      KnownFocus = HWND(wParam);
      // The parameter is null when no window gains the focus, and may name a window without a
      // control. In both cases the flag becomes false and FocusedWindow asks the system instead.
      FocusKnown = KnownFocus && ControlOfWindow(KnownFocus);
      break;
    case WM_DESTROY:
    case WM_NCDESTROY:
      if (hwnd == KnownFocus) FocusKnown = false;
      break;
  }
}

// Current drag operation (one at a time).
}  // namespace

// The state of one drag from press to release. BeginDrag fills it, MoveTo follows the pointer and
// Finish empties it. Active goes by Control, so Object must be set whenever Control is, as the
// other methods use Object unchecked.
struct DragState {
  TControl* Control = nullptr;          // the source control
  TDragObject* Object = nullptr;
  // True when BeginDrag made the object itself because no start handler supplied one. Finish
  // deletes the object just in that case; one supplied by a handler remains the program's to free.
  bool OwnsObject = false;
  bool Started = false;                 // threshold passed
  TPoint StartPos;
  Integer Threshold = 0;
  // The control that last heard dmDragEnter. Once the drag has started it is owed a dmDragLeave or
  // a dmDragDrop before it is replaced or the drag ends.
  TControl* Target = nullptr;
  TPoint TargetPos;
  // The target's answer to the latest enter or move. It picks the cursor and decides whether
  // releasing the button counts as a drop.
  bool Accepted = false;
  TDragImageList* Images = nullptr;     // shown under the mouse once started

  bool Active() const { return Control != nullptr; }

  // Sends CM_DRAG to a target control; returns its answer.
  static LRESULT SendDrag(TControl* target, TDragMessage msg, TDragObject* source, TPoint screenPos, TObject** found) {
    // The record lives in this stack frame: the receiver may write its Target, as dmFindTarget
    // does, but must not keep the pointer. DoDragMsg answers 1 for an accepted enter or move and 0
    // for a refused one.
    TDragRec rec;
    rec.Pos = screenPos;
    rec.Source = source;
    rec.Target = target;
    LRESULT r = target->Perform(CM_DRAG, WPARAM(msg), reinterpret_cast<LPARAM>(&rec));
    if (found) *found = rec.Target;
    return r;
  }

  // Until the pointer has moved Threshold pixels along one axis nothing happens. With a threshold
  // of 5, a move by (4, 4) is ignored and one by (5, 0) starts the drag. A threshold of 0 starts
  // it at once, because a distance of 0 is not less than 0.
  void MoveTo(TPoint screenPos) {
    if (!Started) {
      if (std::abs(screenPos.X - StartPos.X) < Threshold && std::abs(screenPos.Y - StartPos.Y) < Threshold) return;
      Started = true;
      // The images follow the mouse over the whole screen.
      Images = Object->GetDragImages();
      // A list that cannot begin is forgotten, and the drag goes on with the cursor alone.
      if (Images && !Images->BeginDrag(GetDesktopWindow(), screenPos.X, screenPos.Y)) Images = nullptr;
    }
    Object->FDragPos = screenPos;
    TControl* target = FindDragTarget(screenPos, false);
    // They are shown over the controls that want them (and over no control).
    if (Images) {
      if (!target || target->ControlStyle().Contains(csDisplayDragImage)) {
        Images->DragMove(screenPos.X, screenPos.Y);
        Images->ShowDragImage();
      } else {
        Images->HideDragImage();
      }
    }
    // The old target hears that the drag leaves before the new one hears that it enters, and
    // Accepted is cleared between them so that one control's consent is not carried over to the
    // next. While the pointer stays on the same target, it gets dmDragMove.
    if (target != Target) {
      if (Target) SendDrag(Target, dmDragLeave, Object, screenPos, nullptr);
      Target = target;
      Accepted = false;
      if (Target) Accepted = SendDrag(Target, dmDragEnter, Object, screenPos, nullptr) != 0;
    } else if (Target) {
      Accepted = SendDrag(Target, dmDragMove, Object, screenPos, nullptr) != 0;
    }
    Object->FDragTarget = Target;
    if (Target) Object->FDragTargetPos = Target->ScreenToClient(screenPos);
    TCursor cursor = Object->GetDragCursor(Accepted, screenPos.X, screenPos.Y);
    if (Screen) ::SetCursor(Screen->Cursors(cursor));
  }

  void Finish(bool drop) {
    if (!Active()) return;
    // The state is copied and emptied before anything else is called. Releasing the capture sends
    // WM_CAPTURECHANGED, and the handlers below may open a dialog or begin another drag; with
    // Control already null these are not taken for this drag, and a nested Finish returns at its
    // first line.
    DragState s = *this;
    *this = DragState();
    if (s.Images) s.Images->EndDrag();
    if (GetCapture()) ReleaseCapture();
    CaptureControl = nullptr;
    TPoint pos = s.Object->FDragPos;
    // A drop needs the button released, the threshold passed, a target under the pointer and that
    // target's consent. A press released without enough movement has Started false: the target
    // then gets neither a drop nor a leave, but the source still hears that the drag ended.
    bool accepted = drop && s.Started && s.Target && s.Accepted;
    TObject* targetObj = nullptr;
    TPoint targetPos;
    if (s.Target) {
      targetPos = s.Target->ScreenToClient(pos);
      if (accepted) {
        s.Object->FDropped = true;
        SendDrag(s.Target, dmDragDrop, s.Object, pos, nullptr);
        targetObj = s.Target;
      } else if (s.Started) {
        s.Object->FCancelling = true;
        SendDrag(s.Target, dmDragLeave, s.Object, pos, nullptr);
      }
    }
    // The source is told after the target has dealt with the drop, and it receives a null target
    // when nothing was accepted. The object is used up to this call, so the deletion must come
    // last.
    s.Object->Finished(targetObj, targetPos.X, targetPos.Y, accepted);
    if (s.OwnsObject) delete s.Object;
  }
};

namespace {
DragState Drag;

// The window class of our own controls: registered once per class name.
bool EnsureWindowClass(const TCreateParams& p, WNDPROC& defProc) {
  // Also fills defProc, the procedure a control falls back on: that of the system class named in
  // SubClassOf, or DefWindowProcW without one. It is set before the check for a registered class,
  // since each new control needs it even when the class exists. The result is false when the base
  // class is unknown or registering fails.
  std::u16string name = ToUtf16(p.WinClassName);
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  if (!p.SubClassOf.empty()) {
    std::u16string sys = ToUtf16(p.SubClassOf);
    // The system's classes are tried first, then those of this module. The copy brings along the
    // class's style, cursor and extra window bytes, which its procedure relies on.
    if (!GetClassInfoW(nullptr, W(sys), &wc) && !GetClassInfoW(inst, W(sys), &wc)) return false;
    defProc = wc.lpfnWndProc;
  } else {
    wc = p.WindowClass;
    defProc = DefWindowProcW;
  }
  WNDCLASSW existing{};
  // A name already registered is taken as it stands, so the first control of a class name settles
  // the class style and cursor for those that follow.
  if (GetClassInfoW(inst, W(name), &existing)) return true;
  wc.lpfnWndProc = TovaniWndProc;
  wc.hInstance = inst;
  wc.lpszClassName = W(name);
  // A style copied from a system class may carry the global flag; without it the new class belongs
  // to this module alone.
  wc.style &= ~UINT(CS_GLOBALCLASS);
  return RegisterClassW(&wc) != 0;
}

}  // namespace

namespace {
// A message handled by a control of ours for its window, as the window
// procedure hands it on.
LRESULT ControlProcedure(TWinControl* control, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The focus is noted first, because the control's handler may ask for it.
  NoteFocusMessage(hwnd, msg, wParam);
  // Counts up on entry and down in the destructor, so the depth is right again whichever way the
  // function is left. Cached key states and pointer places are used while the depth is above 0,
  // and nested messages raise it further.
  struct TDepth {
    explicit TDepth(UINT msg) {
      ++ProcedureDepth;
      if (IsInputMessage(msg)) ++InputMessagesSeen;
    }
    ~TDepth() { --ProcedureDepth; }
  } depth(msg);
  TMessage m{msg, wParam, lParam, 0};
  // A message is the window's own business, not that of a bounded call
  // that let it through.
  TGraphicMemoryUnscoped unscoped;
  // A C++ exception must not travel through the system's frames that called this procedure. It
  // ends here, and the system gets whatever result had been set by then, 0 if none was.
  try {
    control->WindowProc(m);
  } catch (...) {
    HandleControlException(control);
  }
  return m.Result;
}
}  // namespace

// The one window procedure of every control of ours.
LRESULT CALLBACK TovaniWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* control = ControlOfWindow(hwnd);
  // The first message of a window still being made. The handle is stored before the control sees
  // the message, so its handlers can already use it. Clearing CreationControl binds the control to
  // this one window; a window made from within those handlers cannot claim it as well.
  if (!control && CreationControl) {
    control = CreationControl;
    CreationControl = nullptr;
    control->FHandle = hwnd;
    TieWindow(hwnd, control);
  }
  if (!control) {
    NoteFocusMessage(hwnd, msg, wParam);
    if (IsInputMessage(msg)) ++InputMessagesSeen;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  const LRESULT result = ControlProcedure(control, hwnd, msg, wParam, lParam);
  // WM_NCDESTROY is the last message a window gets, so the tie is cut after the control has
  // handled it. The handle is compared first, as the control may hold a different window by then.
  if (msg == WM_NCDESTROY) {
    UntieWindow(hwnd);
    if (control->FHandle == hwnd) control->FHandle = nullptr;
  }
  return result;
}

// WM_NCDESTROY takes the long way because the handle is untied in TovaniWndProc, not in
// ControlProcedure. The short way keeps the rest: focus note, depth count and the catching of
// exceptions.
LRESULT SendToWindow(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  // A window of ours on this thread whose procedure is still ours: the
  // message goes to it as SendMessage would take it there, without asking
  // the Wine server for the thread's hooks (asked at each message sent
  // while a hook is set, as the editors' popups keep theirs while open).
  if (TWinControl* control = Msg == WM_NCDESTROY ? nullptr : ControlOfWindow(Wnd);
      control && reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Wnd, GWLP_WNDPROC)) == TovaniWndProc &&
      GetWindowThreadProcessId(Wnd, nullptr) == GetCurrentThreadId())
    return ControlProcedure(control, Wnd, Msg, WParam, LParam);
  return SendMessageW(Wnd, Msg, WParam, LParam);
}

// Makes each input stamp taken earlier unequal to the next one, so that key states and the
// pointer's place are read anew. TMouse::SetCursorPos calls it for that effect alone.
void NoteMessageRead() { ++MessagesRead; }

// ---------------------------------------------------------------------------
// Functions

TWinControl* FindControl(HWND Handle) {
  if (!Handle) return nullptr;
  return ControlOfWindow(Handle);
}

// Climbs from the deepest window at the point, so a window without a control, such as the edit
// field inside a system combo box, leads to the control around it. For a popup window GetParent
// answers the owner, and the climb goes on there.
TWinControl* FindVCLWindow(TPoint Pos) {
  POINT p{Pos.X, Pos.Y};
  HWND h = WindowFromPoint(p);
  while (h) {
    if (TWinControl* c = FindControl(h)) return c;
    h = GetParent(h);
  }
  return nullptr;
}

// Answers a child at the point, or the window's own control when no child is hit. It is null when
// neither the window at the point nor any window the climb passes has a control.
TControl* FindDragTarget(TPoint Pos, bool AllowDisabled) {
  TWinControl* w = FindVCLWindow(Pos);
  if (!w) return nullptr;
  TControl* c = w->ControlAtPos(w->ScreenToClient(Pos), AllowDisabled);
  return c ? c : w;
}

// The search starts with the control itself, so a form is its own parent form. Without TopForm the
// nearest form is answered; with it the outermost, except that an MDI child met on the way wins
// over the frame around it. Null when no form is found.
TCustomForm* GetParentForm(TControl* Control, bool TopForm) {
  TCustomForm* form = nullptr;
  for (TControl* c = Control; c; c = c->Parent()) {
    if (auto* f = dynamic_cast<TCustomForm*>(c)) {
      form = f;
      if (!TopForm) break;
    }
  }
  // An MDI child is its own top form.
  if (TopForm && form && Control) {
    for (TControl* c = Control; c; c = c->Parent())
      if (auto* f = dynamic_cast<TCustomForm*>(c); f && f->FormStyle() == fsMDIChild) return f;
  }
  return form;
}

// The same search for callers that cannot go on without a form: it throws where GetParentForm
// would answer null.
TCustomForm* ValidParentForm(TControl* Control, bool TopForm) {
  TCustomForm* f = GetParentForm(Control, TopForm);
  if (!f) throw EInvalidOperation("Control '" + (Control ? Control->Name() : String()) + "' has no parent form");
  return f;
}

TControl* GetCaptureControl() {
  HWND h = GetCapture();
  if (!h) {
    CaptureControl = nullptr;
    return nullptr;
  }
  // HandleAllocated is asked before Handle, because Handle would make a window that does not exist
  // yet. When the recorded control does not match the window holding the capture, the record is
  // passed over and the window's own control is answered, null for a foreign window.
  if (CaptureControl && CaptureControl->Parent() && CaptureControl->Parent()->HandleAllocated() &&
      const_cast<TWinControl*>(CaptureControl->Parent())->Handle() == h)
    return CaptureControl;
  return FindControl(h);
}

// Any earlier capture is released first, and null does no more than that. For a windowless control
// its parent's window takes the mouse and the control is recorded beforehand, which lets
// IsControlMouseMsg pass the messages on to it. A windowless control without a parent gets no
// capture.
void SetCaptureControl(TControl* Control) {
  ReleaseCapture();
  CaptureControl = nullptr;
  if (!Control) return;
  if (auto* w = dynamic_cast<TWinControl*>(Control)) {
    SetCapture(w->Handle());
    return;
  }
  if (Control->Parent()) {
    CaptureControl = Control;
    SetCapture(Control->Parent()->Handle());
  }
}

void CancelDrag() { Drag.Finish(false); }

// Drops the drag's pointer to a list that is going away, so that MoveTo and Finish do not touch it
// again. The drag itself goes on without images.
void DragImagesDestroyed(TDragImageList* Images) {
  if (Drag.Images == Images) Drag.Images = nullptr;
}

// Translates the flags that come with a mouse message: 0x0005, the left button with Shift, gives
// ssShift and ssLeft. Those flags say nothing about Alt, so that key is looked up in the keyboard
// state.
TShiftState KeysToShiftState(Word Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s += ssShift;
  if (Keys & MK_CONTROL) s += ssCtrl;
  if (Keys & MK_LBUTTON) s += ssLeft;
  if (Keys & MK_RBUTTON) s += ssRight;
  if (Keys & MK_MBUTTON) s += ssMiddle;
  if (KeyHeldDown(VK_MENU)) s += ssAlt;
  return s;
}

// Bit 29 of a key message's data (0x20000000) is set while Alt is down. Shift and Ctrl come from
// the keyboard state, and the intersection leaves out the mouse buttons that state also reports.
TShiftState KeyDataToShiftState(LPARAM KeyData) {
  TShiftState s = KeyboardStateToShiftState() * TShiftState{ssShift, ssCtrl};
  if (KeyData & 0x20000000) s += ssAlt;
  return s;
}

namespace {
// The thread's keyboard state read at once, and inside a window procedure
// kept until the thread takes another message from its queue (TInputStamp):
// each key's state asked on its own is a request to the Wine server, and
// editors ask for the shift state many times a key. Null when it cannot be
// read.
const BYTE* KeyboardStateNow() {
  thread_local bool known = false;
  thread_local TInputStamp stamp;
  thread_local BYTE keys[256];
  // Outside a window procedure nothing tells when the state goes stale, so it is read at each
  // call. The pointer returned leads to this thread's one buffer, which the next call may
  // overwrite.
  const bool keep = ProcedureDepth > 0;
  const TInputStamp now = keep ? TInputStamp::Now() : TInputStamp();
  if (keep && known && stamp == now) return keys;
  // Marked unknown before the read, so that a failure part way cannot leave the old stamp vouching
  // for the buffer.
  known = false;
  if (!GetKeyboardState(keys)) return nullptr;
  if (keep) {
    known = true;
    stamp = now;
  }
  return keys;
}
}  // namespace

// The high bit of a key's byte means held down; the low bit is the toggle state of keys like Caps
// Lock and is ignored here. The mask keeps the index within the 256 entries, and a state that
// cannot be read counts as not held.
bool KeyHeldDown(int VK) {
  const BYTE* keys = KeyboardStateNow();
  return keys && (keys[VK & 0xFF] & 0x80);
}

TShiftState KeyboardStateToShiftState() {
  const BYTE* keys = KeyboardStateNow();
  if (!keys) return TShiftState();
  TShiftState s;
  if (keys[VK_SHIFT] & 0x80) s += ssShift;
  if (keys[VK_CONTROL] & 0x80) s += ssCtrl;
  if (keys[VK_MENU] & 0x80) s += ssAlt;
  if (keys[VK_LBUTTON] & 0x80) s += ssLeft;
  if (keys[VK_RBUTTON] & 0x80) s += ssRight;
  if (keys[VK_MBUTTON] & 0x80) s += ssMiddle;
  return s;
}

// The first single ampersand decides, and a doubled one is literal text and is skipped as a pair:
// in "Cut && &Paste" the key is P. Letters compare without regard to case. An empty text or a lone
// ampersand at the end matches nothing.
bool IsAccel(Word VK, const String& Str) {
  for (size_t i = 0; i + 1 < Str.size(); ++i) {
    if (Str[i] != '&') continue;
    if (Str[i + 1] == '&') {
      ++i;
      continue;
    }
    char c = Str[i + 1];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    char v = char(VK);
    if (v >= 'a' && v <= 'z') v = char(v - 'a' + 'A');
    return c == v;
  }
  return false;
}

// Packs the key into the low byte with the modifiers as flags beside it. A key above 0xFF does not
// fit and gives 0, and mouse buttons in Shift are ignored. ShortCutToKey takes the value apart
// again.
TShortCut ShortCut(Word Key, TShiftState Shift) {
  if (Key & 0xFF00) return 0;
  TShortCut r = Key;
  if (Shift.Contains(ssShift)) r |= scShift;
  if (Shift.Contains(ssCtrl)) r |= scCtrl;
  if (Shift.Contains(ssAlt)) r |= scAlt;
  return r;
}

void ShortCutToKey(TShortCut sc, Word& Key, TShiftState& Shift) {
  Key = sc & 0xFF;
  Shift = {};
  if (sc & scShift) Shift += ssShift;
  if (sc & scCtrl) Shift += ssCtrl;
  if (sc & scAlt) Shift += ssAlt;
}

// Called from a catch block, while the exception is still the current one: just the sender is
// passed along.
void HandleControlException(TObject* Sender) {
  if (Application) {
    Application->HandleException(Sender);
    return;
  }
  // No application object: the exception is dropped here rather than
  // unwinding through the window procedure.
}

// ---------------------------------------------------------------------------
// TMouse

TPoint TMouse::CursorPos() const {
  // The point starts at zero, so a failed read answers (0, 0).
  POINT p{};
  GetCursorPos(&p);
  return {p.x, p.y};
}
void TMouse::SetCursorPos(TPoint p) {
  ::SetCursorPos(p.X, p.Y);
  // (The pointer's place kept for the message is read anew.)
  NoteMessageRead();
}
// Works on a window handle and leaves CaptureControl alone. To give the mouse to a windowless
// control, use SetCaptureControl.
void TMouse::SetCapture(HWND h) {
  if (h) ::SetCapture(h);
  else ReleaseCapture();
}
bool TMouse::IsDragging() const { return Drag.Active(); }
Integer TMouse::WheelScrollLines() const {
  // The value 3 remains when the system does not answer. The setting for scrolling by whole pages,
  // the largest unsigned number, comes out as -1.
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  return Integer(lines);
}

// ---------------------------------------------------------------------------
// Drag objects

void TBaseDragControlObject::Finished(TObject* Target, Integer X, Integer Y, bool Accepted) {
  // Accepted is not passed to the handlers. They recognise a cancelled drag by its null Target,
  // which is what DragState::Finish hands over unless the drop was accepted.
  if (!FControl) return;
  if (FControl->DragKind() == dkDock) FControl->DoEndDock(Target, X, Y);
  else FControl->DoEndDrag(Target, X, Y);
}

// What a target's handlers receive as Source: the control being dragged, not the drag object.
TObject* TBaseDragControlObject::SourceObject() { return FControl; }

TCursor TDragControlObject::GetDragCursor(bool Accepted, Integer X, Integer Y) {
  if (Accepted) return Control() ? Control()->DragCursor() : crDrag;
  return crNoDrop;
}

// ---------------------------------------------------------------------------
// TSizeConstraints

void TSizeConstraints::Assign(TPersistent* Source) {
  // The four fields are copied directly and Change runs once, so the control is not resized in
  // between against a mixture of old and new limits.
  if (auto* c = dynamic_cast<TSizeConstraints*>(Source)) {
    FMaxHeight = c->FMaxHeight;
    FMaxWidth = c->FMaxWidth;
    FMinHeight = c->FMinHeight;
    FMinWidth = c->FMinWidth;
    Change();
    return;
  }
  TPersistent::Assign(Source);
}
TPersistent* TSizeConstraints::GetOwner() { return FControl; }
// Sets the control's present bounds again, because SetBounds puts them through the limits. A
// control 50 wide whose MinWidth has just become 80 comes out 80 wide. OnChange therefore sees the
// size already corrected.
void TSizeConstraints::Change() {
  if (FControl) FControl->SetBounds(FControl->Left(), FControl->Top(), FControl->Width(), FControl->Height());
  if (OnChange) OnChange(this);
}
// An unchanged value returns early and causes no resizing. The clamp comes first, so setting -5
// where 0 already stands is no change either.
#define CONSTRAINT_SETTER(Prop, Field)        \
  void TSizeConstraints::Set##Prop(Integer v) { \
    if (v < 0) v = 0;                         \
    if (Field == v) return;                   \
    Field = v;                                \
    Change();                                 \
  }
CONSTRAINT_SETTER(MaxHeight, FMaxHeight)
CONSTRAINT_SETTER(MaxWidth, FMaxWidth)
CONSTRAINT_SETTER(MinHeight, FMinHeight)
CONSTRAINT_SETTER(MinWidth, FMinWidth)
#undef CONSTRAINT_SETTER

// ---------------------------------------------------------------------------
// TControlCanvas

TControlCanvas::~TControlCanvas() { FreeHandle(); }

// A device context obtained for the old control must go back before the control is exchanged; the
// next use of the canvas gets one for the new control.
void TControlCanvas::SetControl(TControl* v) {
  if (FControl == v) return;
  FreeHandle();
  FControl = v;
}

// The canvas is parted from the device context before the context goes back to the system.
// ReleaseDC needs the window it was obtained from, which is why that window is remembered
// separately from the control, whose own window may change.
void TControlCanvas::FreeHandle() {
  if (!FDeviceContext) return;
  SetHandle(nullptr);
  ReleaseDC(FWindowHandle, FDeviceContext);
  FDeviceContext = nullptr;
  FWindowHandle = nullptr;
}

// A windowed control draws on its own window and a windowless one on its parent's. Asking for the
// handle makes the window if needed. Without a control or a parent no context is set.
void TControlCanvas::CreateHandle() {
  if (!FControl) return;
  if (auto* w = dynamic_cast<TWinControl*>(FControl)) {
    FWindowHandle = w->Handle();
    FDeviceContext = GetDC(FWindowHandle);
  } else {
    TWinControl* parent = FControl->Parent();
    if (!parent) return;
    FWindowHandle = parent->Handle();
    FDeviceContext = GetDCEx(FWindowHandle, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    // Paint in the control's own coordinates, clipped to it.
    SetViewportOrgEx(FDeviceContext, FControl->Left(), FControl->Top(), nullptr);
    // The origin has been moved to the control's corner, so the clip is given in its own
    // coordinates. For a control at (30, 10) a point drawn at (5, 5) lands at (35, 15) in the
    // parent, and nothing is drawn outside the control.
    IntersectClipRect(FDeviceContext, 0, 0, FControl->Width(), FControl->Height());
  }
  SetHandle(FDeviceContext);
}

// ---------------------------------------------------------------------------
// TControlActionLink

// TActionLink

TCustomAction* TActionLink::CustomAction() const { return dynamic_cast<TCustomAction*>(FAction); }
// At this level a property counts as linked as soon as the action is a TCustomAction, the class
// that has these properties. With no action, or one of another kind, the cast gives null and
// nothing is linked.
bool TActionLink::IsCaptionLinked() { return CustomAction() != nullptr; }
bool TActionLink::IsCheckedLinked() { return CustomAction() != nullptr; }
bool TActionLink::IsEnabledLinked() { return CustomAction() != nullptr; }
bool TActionLink::IsGroupIndexLinked() { return CustomAction() != nullptr; }
bool TActionLink::IsHelpContextLinked() { return CustomAction() != nullptr; }
bool TActionLink::IsHintLinked() { return CustomAction() != nullptr; }
bool TActionLink::IsImageIndexLinked() { return CustomAction() != nullptr; }
bool TActionLink::IsShortCutLinked() { return CustomAction() != nullptr; }
bool TActionLink::IsVisibleLinked() { return CustomAction() != nullptr; }

// ---------------------------------------------------------------------------
// TControlActionLink

TControlActionLink::TControlActionLink(TControl* AClient) : TActionLink(AClient), FClient(AClient) {}

// Narrows the base answer: the property is linked only while control and action hold the same
// value, so a caption set on the control alone cuts the link. The base test stands first because
// it also proves that CustomAction is not null.
bool TControlActionLink::IsCaptionLinked() {
  return TActionLink::IsCaptionLinked() && FClient->Caption() == CustomAction()->Caption();
}
bool TControlActionLink::IsEnabledLinked() {
  return TActionLink::IsEnabledLinked() && FClient->Enabled() == CustomAction()->Enabled();
}
bool TControlActionLink::IsHintLinked() {
  return TActionLink::IsHintLinked() && FClient->Hint() == CustomAction()->Hint();
}
bool TControlActionLink::IsVisibleLinked() {
  return TActionLink::IsVisibleLinked() && FClient->Visible() == CustomAction()->Visible();
}
bool TControlActionLink::IsHelpContextLinked() {
  return TActionLink::IsHelpContextLinked() && FClient->HelpContext() == CustomAction()->HelpContext();
}
// The comparison uses the action's present value, so this has an effect only while the action
// still holds the old one. After the action has changed, the two differ and the link counts as
// cut. The setters below follow the same rule.
void TControlActionLink::SetCaption(const String& Value) {
  if (IsCaptionLinked()) FClient->SetCaption(Value);
}
void TControlActionLink::SetEnabled(bool Value) {
  if (IsEnabledLinked()) FClient->SetEnabled(Value);
}
void TControlActionLink::SetHint(const String& Value) {
  if (IsHintLinked()) FClient->SetHint(Value);
}
void TControlActionLink::SetVisible(bool Value) {
  if (IsVisibleLinked()) FClient->SetVisible(Value);
}
void TControlActionLink::SetHelpContext(Integer Value) {
  if (IsHelpContextLinked()) FClient->SetHelpContext(Value);
}

TWinControlActionLink::TWinControlActionLink(TWinControl* AClient) : TControlActionLink(AClient) {}

// ---------------------------------------------------------------------------
// Drag objects and their images

void TDragObject::ShowDragImage() {
  if (TDragImageList* images = GetDragImages()) images->ShowDragImage();
}

void TDragObject::HideDragImage() {
  if (TDragImageList* images = GetDragImages()) images->HideDragImage();
}

TDragImageList* TBaseDragControlObject::GetDragImages() { return FControl ? FControl->GetDragImages() : nullptr; }

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner), FConstraints(new TSizeConstraints(this)), FFont(new TFont) {
  // Messages go through this function object rather than straight to WndProc, so replacing it lets
  // other code see them first. It captures the address of the control, which therefore must stay
  // where it was built.
  WindowProc = [this](TMessage& m) { WndProc(m); };
  FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  // Any change of the font object, even one made directly on it, arrives in FontChanged and so
  // ends ParentFont.
  FFont->OnChange = [this](TObject*) { FontChanged(); };
  FFont->SetOwnerObject(this);
}

TControl::~TControl() {
  // The drag and the capture are ended while the parent is still known, since both may need its
  // window. Leaving the parent comes last. For a windowed control ~TWinControl has already done
  // that, and FParent is null by now.
  Destroying();
  if (Drag.Control == this) Drag.Finish(false);
  if (CaptureControl == this) SetCaptureControl(nullptr);
  if (Application) Application->ControlDestroyed(this);
  FActionLink.reset();
  if (FParent) FParent->RemoveControl(this);
}

// Filters messages before they are dispatched. Keys are offered to the form first, and when it
// wants one the control does not see it. Mouse messages update the hint and the button state on
// their way to Dispatch.
void TControl::WndProc(TMessage& Message) {
  if (Message.Msg >= WM_KEYFIRST && Message.Msg <= WM_KEYLAST) {
    TCustomForm* form = GetParentForm(this);
    if (form && form->WantChildKey(this, Message)) return;
  } else if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST) {
    if (!FControlStyle.Contains(csDoubleClicks)) {
      switch (Message.Msg) {
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        // The distance from a double click to a press is the same for the three buttons: 0x203
        // less 0x201 is 2, so a right double click, 0x206, becomes the right press 0x204. The
        // second of two quick clicks then acts as an ordinary press.
        case WM_MBUTTONDBLCLK: Message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN; break;
      }
    }
    switch (Message.Msg) {
      case WM_MOUSEMOVE:
        if (Application) Application->HintMouseMessage(this, Message);
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        // With automatic dragging the press belongs to the drag: it is not dispatched, so neither
        // OnMouseDown nor the click marking in WMMouse happens for it.
        if (FDragMode == dmAutomatic) {
          BeginDrag(Mouse->DragImmediate(), Mouse->DragThreshold());
          return;
        }
        FControlState += csLButtonDown;
        break;
      case WM_LBUTTONUP: FControlState -= csLButtonDown; break;
    }
  }
  Dispatch(Message);
}

// Stands at the end of a chain: a derived class handles its own messages and calls its base for
// the others. What is not listed here goes to DefaultHandler.
void TControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE: WMMouse(Message); return;
    case WM_MOUSEWHEEL: WMMouseWheel(Message); return;
    case WM_CONTEXTMENU: WMContextMenu(Message); return;
    case CM_VISIBLECHANGED: CMVisibleChanged(Message); return;
    case CM_ENABLEDCHANGED: CMEnabledChanged(Message); return;
    case CM_FONTCHANGED: CMFontChanged(Message); return;
    case CM_COLORCHANGED: CMColorChanged(Message); return;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(Message); return;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(Message); return;
    case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(Message); return;
    case CM_HITTEST: CMHitTest(Message); return;
    case CM_MOUSEENTER: CMMouseEnter(Message); return;
    case CM_MOUSELEAVE: CMMouseLeave(Message); return;
    case CM_HINTSHOW: CMHintShow(Message); return;
    case CM_DRAG: CMDrag(Message); return;
    // An unhandled wheel message climbs from parent to parent until one answers with a nonzero
    // result. The high word is a signed distance: 0xFF88 is -120, one notch towards the user.
    case CM_MOUSEWHEEL: {
      TShiftState shift = KeysToShiftState(LOWORD(Message.WParam));
      Message.Result = 0;
      if (DoMouseWheel(shift, SmallInt(HIWORD(Message.WParam)), {Message.XPos(), Message.YPos()}))
        Message.Result = 1;
      else if (FParent)
        Message.Result = FParent->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
      return;
    }
  }
  DefaultHandler(Message);
}

void TControl::DefaultHandler(TMessage& Message) {
  // A control without a window keeps its text itself.
  switch (Message.Msg) {
    case WM_GETTEXT: {
      std::u16string w = ToUtf16(FText);
      auto* buf = reinterpret_cast<char16_t*>(Message.LParam);
      size_t cap = Message.WParam;
      if (!buf || cap == 0) {
        Message.Result = 0;
        return;
      }
      // The capacity counts the closing zero. With room for 4 units the text "Hello" is stored as
      // "Hel" and a zero, and the answer is 3.
      size_t n = std::min(cap - 1, w.size());
      std::copy(w.begin(), w.begin() + long(n), buf);
      buf[n] = 0;
      Message.Result = LRESULT(n);
      return;
    }
    case WM_GETTEXTLENGTH: Message.Result = LRESULT(ToUtf16(FText).size()); return;
    case WM_SETTEXT: {
      FText = vcl::FromUtf16(reinterpret_cast<const char16_t*>(Message.LParam));
      Perform(CM_TEXTCHANGED);
      Message.Result = 1;
      return;
    }
  }
}

// Runs the message at once and needs no window, so it works for windowless controls and before a
// handle exists. Unlike in ControlProcedure, an exception passes on to the caller.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  WindowProc(m);
  return m.Result;
}

// FParent itself is changed in RemoveControl and InsertControl. Leaving a parent destroys a
// windowed control's window, and a new one is made under the next parent when the control is to
// show.
void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) AParent->InsertControl(this);
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* Value) {
  if (auto* w = dynamic_cast<TWinControl*>(Value)) SetParent(w);
}

// Looks without making anything: null while the parent's window does not exist, where Handle on
// the parent would create it.
HWND TControl::ParentWindow() const { return FParent && FParent->HandleAllocated() ? FParent->FHandle : nullptr; }

// The limits are copies, so an OnConstrainedResize handler can alter them for this one call. The
// minimum is applied after the maximum and wins a conflict: with MaxWidth 50 and MinWidth 80, a
// width of 60 becomes 50 and then 80.
void TControl::DoConstraints(Integer& w, Integer& h) {
  Integer minW = FConstraints->MinWidth(), minH = FConstraints->MinHeight();
  Integer maxW = FConstraints->MaxWidth(), maxH = FConstraints->MaxHeight();
  ConstrainedResize(minW, minH, maxW, maxH);
  if (maxW > 0 && w > maxW) w = maxW;
  if (minW > 0 && w < minW) w = minW;
  if (maxH > 0 && h > maxH) h = maxH;
  if (minH > 0 && h < minH) h = minH;
}

void TControl::ConstrainedResize(Integer& MinWidth, Integer& MinHeight, Integer& MaxWidth, Integer& MaxHeight) {
  if (OnConstrainedResize) OnConstrainedResize(this, MinWidth, MinHeight, MaxWidth, MaxHeight);
}

bool TControl::CanResize(Integer& NewWidth, Integer& NewHeight) {
  bool ok = true;
  if (OnCanResize) OnCanResize(this, NewWidth, NewHeight, ok);
  return ok;
}

// Corrects the sizes in place. When CanResize refuses, the present size is put back, and the move
// that SetBounds was asked for still goes ahead. A control being loaded keeps its sizes as given,
// because its limits and handlers may not be complete.
void TControl::CheckNewSize(Integer& AWidth, Integer& AHeight) {
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  if (!ComponentState().Contains(csLoading)) {
    DoConstraints(AWidth, AHeight);
    if ((AWidth != FWidth || AHeight != FHeight) && !CanResize(AWidth, AHeight)) {
      AWidth = FWidth;
      AHeight = FHeight;
    }
  }
}

// Returning early when nothing changes ends the loop between placing a control and asking the
// parent to align. The area is invalidated twice, before and after the fields change, because
// Invalidate works from the fields and both the old place and the new one must be redrawn.
void TControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  CheckNewSize(AWidth, AHeight);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  bool sized = AWidth != FWidth || AHeight != FHeight;
  if (FVisible && FParent && FParent->HandleAllocated()) Invalidate();   // old area
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  if (FVisible && FParent && FParent->HandleAllocated()) Invalidate();   // new area
  // The level is above 0 while the parent itself places this control. The anchor snapshot must not
  // be renewed then, or later resizing would start from a computed position instead of the one the
  // program chose.
  if (FAlignLevel == 0) UpdateAnchorRules();
  RequestAlign();
  if (sized && !ComponentState().Contains(csLoading)) Resize();
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

TRect TControl::ClientRect() { return {0, 0, FWidth, FHeight}; }

void TControl::SetClientWidth(Integer v) { SetClientSize(v, ClientHeight()); }
void TControl::SetClientHeight(Integer v) { SetClientSize(ClientWidth(), v); }
// The difference between outer and client size is the frame, which is kept: 200 outside with 190
// inside and a wanted 300 gives 200 - 190 + 300 = 310.
void TControl::SetClientSize(Integer w, Integer h) {
  TRect c = ClientRect();
  SetBounds(FLeft, FTop, FWidth - c.Width() + w, FHeight - c.Height() + h);
}

// Adds up offsets through windowless levels until a parent with a window answers from the system.
// Without a parent there is no place on the screen, hence the exception.
TPoint TControl::ClientOrigin() {
  if (!FParent) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  TPoint p = FParent->ClientOrigin();
  return {p.X + FLeft, p.Y + FTop};
}

// Adds the offsets of each level passed. For a control at (10, 5) on a panel at (100, 50), the
// point (1, 1) becomes (111, 56) on the panel's parent. A null AParent means the direct parent,
// and a control that is not an ancestor causes an exception.
TPoint TControl::ClientToParent(TPoint p, TWinControl* AParent) {
  if (!AParent) AParent = FParent;
  TControl* c = this;
  while (c && c != AParent) {
    p.X += c->FLeft;
    p.Y += c->FTop;
    c = c->FParent;
  }
  if (c != AParent) throw EInvalidOperation("Control '" + Name() + "' is not a child of the given parent");
  return p;
}

TPoint TControl::ParentToClient(TPoint p, TWinControl* AParent) {
  TPoint o = ClientToParent({0, 0}, AParent);
  return {p.X - o.X, p.Y - o.Y};
}

// Changing the alignment puts the anchors back to left and top, so a program that wants others
// sets them afterwards. The snapshot for the anchors is renewed when the control starts or stops
// being free of alignment.
void TControl::SetAlign(TAlign v) {
  if (FAlign == v) return;
  TAlign old = FAlign;
  FAlign = v;
  FAnchors = {akLeft, akTop};
  if (old == alNone || v == alNone) UpdateAnchorRules();
  RequestAlign();
}

void TControl::SetAnchors(TAnchors v) {
  if (FAnchors == v) return;
  FAnchors = v;
  if (!ComponentState().Contains(csLoading)) UpdateAnchorRules();
}

// AlignControls works out anchored bounds from this snapshot and not from its own last result, so
// rounding does not build up over many resizes.
void TControl::UpdateAnchorRules() {
  if (!FParent) return;
  // The bounds and the parent's client size the anchors work from.
  TRect c = FParent->ClientRect();
  FOriginalParentSize = {c.Width(), c.Height()};
  FAnchorBounds = BoundsRect();
}

void TControl::SetAutoSize(bool v) {
  if (FAutoSize == v) return;
  FAutoSize = v;
  if (v) AdjustSize();
}

void TControl::AdjustSize() {
  Integer w = FWidth, h = FHeight;
  if (CanAutoSize(w, h)) SetBounds(FLeft, FTop, w, h);
}

void TControl::RequestAlign() {
  if (FParent) FParent->AlignControl(this);
}

// Hidden controls take no part in the parent's layout, so the parent is asked to align after
// showing and after hiding alike. VisibleChanging runs while the old value still stands.
void TControl::SetVisible(bool v) {
  if (FVisible == v) return;
  VisibleChanging();
  FVisible = v;
  Perform(CM_VISIBLECHANGED, WPARAM(v));
  RequestAlign();
}

bool TControl::Showing() const { return FVisible && FParent && FParent->Showing(); }

void TControl::SetEnabled(bool v) {
  if (FEnabled == v) return;
  FEnabled = v;
  Perform(CM_ENABLEDCHANGED);
}

bool TControl::IsEnabled() const {
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FEnabled) return false;
  return true;
}

// Turning the flag on fetches the parent's font by sending the control the same message a change
// in the parent would cause. While the form is being read that waits for Loaded, as the parent may
// not have its final font.
void TControl::SetParentFont(bool v) {
  if (FParentFont == v) return;
  FParentFont = v;
  if (v && FParent && !ComponentState().Contains(csReading)) Perform(CM_PARENTFONTCHANGED);
}

// Whoever copies the parent's font into this one must set FParentFont to true again afterwards, as
// Loaded and CMParentFontChanged do.
void TControl::FontChanged() {
  FParentFont = false;
  if (!ComponentState().Contains(csLoading)) Perform(CM_FONTCHANGED);
  else Perform(CM_FONTCHANGED);
}

// Giving a control the colour it already has does nothing at all, so ParentColor also stays as it
// was.
void TControl::SetColor(TColor v) {
  if (FColor == v) return;
  FColor = v;
  FParentColor = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool v) {
  if (FParentColor == v) return;
  FParentColor = v;
  if (v && FParent && !ComponentState().Contains(csReading)) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetCtl3D(bool v) {
  if (FCtl3D == v) return;
  FCtl3D = v;
  FParentCtl3D = false;
  Perform(CM_CTL3DCHANGED);
}

void TControl::SetCursor(TCursor v) {
  if (FCursor == v) return;
  FCursor = v;
  Perform(CM_CURSORCHANGED);
}

String TControl::GetText() { return FText; }

void TControl::SetTextValue(const String& v) { FText = v; }

// The comparison asks GetText, which for a windowed control reads the window, so text typed by the
// user counts. CM_TEXTCHANGED is sent once: SetTextValue calls the default procedure directly and
// so passes by DefaultHandler, which would announce the change a second time.
void TControl::SetText(const String& v) {
  if (GetText() == v) return;
  SetTextValue(v);
  Perform(CM_TEXTCHANGED);
}

void TControl::SetShowHint(bool v) {
  // Unlike SetColor, setting the same value still ends ParentShowHint: a program that says false
  // while false is inherited means to keep it when the parent changes.
  if (FShowHint == v && !FParentShowHint) return;
  FShowHint = v;
  FParentShowHint = false;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool v) {
  if (FParentShowHint == v) return;
  FParentShowHint = v;
  if (v && FParent && !ComponentState().Contains(csReading)) Perform(CM_PARENTSHOWHINTCHANGED);
}

// The notice is moved from the old menu to the new one, so that Notification can clear the pointer
// when the menu is freed.
void TControl::SetPopupMenu(TPopupMenu* v) {
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = v;
  if (v) v->FreeNotification(this);
}

TPopupMenu* TControl::GetPopupMenu() { return FPopupMenu; }

TBasicAction* TControl::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

// With null the link goes, and the control keeps the values it last took from the action.
// Otherwise the link is made once and reused for later actions. The free notice requested at the
// end lets Notification undo the link when the action is deleted.
void TControl::SetAction(TBasicAction* v) {
  if (!v) {
    FActionLink.reset();
    FControlStyle -= csActionClient;
    return;
  }
  FControlStyle += csActionClient;
  if (!FActionLink) {
    FActionLink = CreateActionLink();
    // Any change of the action is taken over as a whole.
    FActionLink->OnChange = [this](TObject* Sender) {
      if (FActionLink && Sender == FActionLink->Action()) ActionChange(Sender, false);
    };
  }
  FActionLink->SetAction(v);
  ActionChange(v, ComponentState().Contains(csLoading));
  v->FreeNotification(this);
}

std::unique_ptr<TControlActionLink> TControl::CreateActionLink() { return std::make_unique<TControlActionLink>(this); }

std::unique_ptr<TControlActionLink> TWinControl::CreateActionLink() { return std::make_unique<TWinControlActionLink>(this); }

// With CheckDefaults a value is taken only where the control still has its default. A button
// loaded with the caption "Go" and no hint keeps "Go" and takes the action's hint. A caption equal
// to the component's name counts as not set. Without the flag all five are overwritten.
void TControl::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  if (!a) return;
  if (!CheckDefaults || Caption().empty() || Caption() == Name()) SetCaption(a->Caption());
  if (!CheckDefaults || FEnabled) SetEnabled(a->Enabled());
  if (!CheckDefaults || FHint.empty()) SetHint(a->Hint());
  if (!CheckDefaults || FVisible) SetVisible(a->Visible());
  if (!CheckDefaults || FHelpContext == 0) SetHelpContext(a->HelpContext());
}

void TControl::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

bool TControl::ExecuteAction(TBasicAction* Action) {
  if (Action->HandlesTarget(this)) {
    Action->ExecuteTarget(this);
    return true;
  }
  return false;
}

bool TControl::UpdateAction(TBasicAction* Action) {
  if (Action->HandlesTarget(this)) {
    Action->UpdateTarget(this);
    return true;
  }
  return false;
}

void TControl::Click() {
  // A control with an action runs the action instead of OnClick.
  if (FActionLink && FActionLink->Action()) {
    FActionLink->Execute(this);
    return;
  }
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::Loaded() {
  TComponent::Loaded();
  // Inherited appearance that the form file did not set is taken now.
  if (FParent) {
    if (FParentFont) {
      FFont->Assign(FParent->Font());
      FParentFont = true;
    }
    if (FParentColor) {
      SetColor(FParent->Color());
      FParentColor = true;
    }
    if (FParentShowHint) {
      SetShowHint(FParent->ShowHint());
      FParentShowHint = true;
    }
  }
  // Comes after the inherited appearance and with the defaults checked, so values loaded for the
  // control itself win over the action's. The anchor snapshot follows, taken from the loaded
  // bounds, and after it the parent is asked to align.
  if (FActionLink) ActionChange(FActionLink->Action(), true);
  UpdateAnchorRules();
  RequestAlign();
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove) {
    if (AComponent == FPopupMenu) FPopupMenu = nullptr;
    if (FActionLink && AComponent == FActionLink->Action()) SetAction(nullptr);
  }
}

// MulDiv rounds to the nearest whole number: from 96 to 120 a width of 75 is 93.75 and becomes 94.
// A font taken from the parent is left alone, or it would be scaled here as well as there. A
// divisor of 0 is turned away.
void TControl::ChangeScale(Integer M, Integer D) {
  if (M == D || D == 0) return;
  SetBounds(MulDiv(FLeft, M, D), MulDiv(FTop, M, D), MulDiv(FWidth, M, D), MulDiv(FHeight, M, D));
  if (!FParentFont) FFont->SetSize(MulDiv(FFont->Size(), M, D));
}

// A windowed control marks its whole window for painting, a windowless one its rectangle in the
// parent's window. Opaque controls ask for no erasing, since they cover their area themselves.
// Without a window there is nothing to mark.
void TControl::Invalidate() {
  if (!FParent || !FParent->HandleAllocated()) {
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
      InvalidateRect(w->FHandle, nullptr, !FControlStyle.Contains(csOpaque));
    return;
  }
  if (auto* w = dynamic_cast<TWinControl*>(this)) {
    if (w->HandleAllocated()) InvalidateRect(w->FHandle, nullptr, !FControlStyle.Contains(csOpaque));
    return;
  }
  if (FVisible || ComponentState().Contains(csDesigning)) {
    RECT r{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
    InvalidateRect(FParent->FHandle, &r, !FControlStyle.Contains(csOpaque));
  }
}

void TControl::Update() {
  if (FParent) FParent->Update();
}

void TControl::Repaint() {
  if (!FVisible || !FParent || !FParent->HandleAllocated()) return;
  Invalidate();
  FParent->Update();
}

void TControl::BringToFront() {
  if (FParent) {
    // The list runs from back to front with the windowless controls ahead of the windowed ones,
    // because the parent paints the former beneath its child windows. With [L1, L2, W1], bringing
    // L1 to the front gives [L2, L1, W1]. The erase relies on the control being listed, which
    // InsertControl ensures.
    auto& v = FParent->FControls;
    v.erase(std::find(v.begin(), v.end(), this));
    // Graphic controls stay below windowed ones.
    if (dynamic_cast<TWinControl*>(this)) v.push_back(this);
    else v.insert(std::find_if(v.begin(), v.end(), [](TControl* c) { return dynamic_cast<TWinControl*>(c) != nullptr; }), this);
    if (auto* w = dynamic_cast<TWinControl*>(this)) w->SetZOrder(true);
    else Invalidate();
  } else if (auto* w = dynamic_cast<TWinControl*>(this)) {
    w->SetZOrder(true);
  }
}

void TControl::SendToBack() {
  if (FParent) {
    // The mirror image of BringToFront: in [L1, W1, W2], sending W2 back gives [L1, W2, W1], since
    // a windowed control cannot pass behind the windowless ones.
    auto& v = FParent->FControls;
    v.erase(std::find(v.begin(), v.end(), this));
    if (dynamic_cast<TWinControl*>(this))
      v.insert(std::find_if(v.begin(), v.end(), [](TControl* c) { return dynamic_cast<TWinControl*>(c) != nullptr; }), this);
    else
      v.insert(v.begin(), this);
    if (auto* w = dynamic_cast<TWinControl*>(this)) w->SetZOrder(false);
    else Invalidate();
  } else if (auto* w = dynamic_cast<TWinControl*>(this)) {
    w->SetZOrder(false);
  }
}

bool TControl::MouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool v) {
  if (MouseCapture() == v) return;
  SetCaptureControl(v ? this : nullptr);
}

// --- mouse

void TControl::WMMouse(TMessage& Message) {
  TShiftState shift = KeysToShiftState(Word(Message.WParam));
  Integer x = Message.XPos(), y = Message.YPos();
  auto down = [&](TMouseButton b, bool dbl) {
    if (b == mbLeft || !dbl) {
      // a press cancels modes such as a dropped-down list elsewhere
    }
    if (dbl) shift += ssDouble;
    // Taking the mouse on a left press brings the release here even when the pointer has left the
    // control, and csClicked remembers that a press began here. For a double click, ssDouble is
    // already in the shift state and DblClick runs before MouseDown.
    if (FControlStyle.Contains(csCaptureMouse) && b == mbLeft) SetMouseCapture(true);
    if (FControlStyle.Contains(csClickEvents) && b == mbLeft) FControlState += csClicked;
    if (dbl && b == mbLeft) DblClick();
    MouseDown(b, shift, x, y);
  };
  auto up = [&](TMouseButton b) {
    if (b == mbLeft) {
      // The capture is let go and the mark removed before Click, because a click handler may open
      // a dialog that needs the mouse and brings new messages here. Releasing outside the control
      // gives no click, but MouseUp is called either way.
      if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
      if (FControlState.Contains(csClicked)) {
        FControlState -= csClicked;
        if (ClientRect().Contains({x, y})) Click();
      }
    }
    MouseUp(b, shift, x, y);
  };
  switch (Message.Msg) {
    // The window's own procedure goes first in each case, so the handlers run when a system
    // control has already dealt with the message.
    case WM_LBUTTONDOWN: DefaultHandler(Message); down(mbLeft, false); break;
    case WM_RBUTTONDOWN: DefaultHandler(Message); down(mbRight, false); break;
    case WM_MBUTTONDOWN: DefaultHandler(Message); down(mbMiddle, false); break;
    case WM_LBUTTONDBLCLK: DefaultHandler(Message); down(mbLeft, true); break;
    case WM_RBUTTONDBLCLK: DefaultHandler(Message); down(mbRight, true); break;
    case WM_MBUTTONDBLCLK: DefaultHandler(Message); down(mbMiddle, true); break;
    case WM_LBUTTONUP: DefaultHandler(Message); up(mbLeft); break;
    case WM_RBUTTONUP: DefaultHandler(Message); up(mbRight); break;
    case WM_MBUTTONUP: DefaultHandler(Message); up(mbMiddle); break;
    case WM_MOUSEMOVE: DefaultHandler(Message); MouseMove(shift, x, y); break;
  }
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::WMMouseWheel(TMessage& Message) {
  MouseWheelHandler(Message);
  if (Message.Result == 0) DefaultHandler(Message);
}

// A control on a form leaves the routing to the form. The form itself, or a control without one,
// takes CM_MOUSEWHEEL, which climbs through the parents until something handles it.
void TControl::MouseWheelHandler(TMessage& Message) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this) form->MouseWheelHandler(Message);
  else Message.Result = Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

// OnMouseWheel sees each movement first, and the direction events follow only if it leaves the
// movement unhandled. A distance of 0 has no direction and raises no further event.
bool TControl::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  if (handled) return true;
  if (WheelDelta < 0) return DoMouseWheelDown(Shift, MousePos);
  if (WheelDelta > 0) return DoMouseWheelUp(Shift, MousePos);
  return false;
}

bool TControl::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheelDown) OnMouseWheelDown(this, Shift, MousePos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheelUp) OnMouseWheelUp(this, Shift, MousePos, handled);
  return handled;
}

void TControl::WMContextMenu(TMessage& Message) {
  if (Message.Result != 0) return;
  TPoint pt(Message.XPos(), Message.YPos());
  // The system sends (-1, -1) when the menu is asked for from the keyboard. The handler gets this
  // pair unconverted, so it can tell the two cases apart, while the control's own menu then opens
  // at its top left corner.
  TPoint local = pt.X == -1 && pt.Y == -1 ? TPoint(-1, -1) : ScreenToClient(pt);
  bool handled = false;
  DoContextPopup(local, handled);
  Message.Result = handled ? 1 : 0;
  if (handled) return;
  TPopupMenu* menu = GetPopupMenu();
  if (menu && menu->AutoPopup()) {
    if (pt.X == -1 && pt.Y == -1) pt = ClientToScreen({0, 0});
    menu->SetPopupComponent(this);
    menu->Popup(pt.X, pt.Y);
    Message.Result = 1;
    return;
  }
  DefaultHandler(Message);
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) {
  if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}

// --- CM_ notifications

void TControl::CMVisibleChanged(TMessage&) { Invalidate(); }
void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }
void TControl::CMFontChanged(TMessage&) { Invalidate(); }
void TControl::CMColorChanged(TMessage&) { Invalidate(); }

// With a nonzero WParam the font comes with the message, otherwise it is read from the parent. In
// a windowed control the assignment raises CM_FONTCHANGED, by which the new font also reaches its
// children.
void TControl::CMParentFontChanged(TMessage& Message) {
  if (!FParentFont || !FParent) return;
  // Assigning the parent's font fires FontChanged, which clears ParentFont: keep it.
  TFont* src = Message.WParam ? reinterpret_cast<TFont*>(Message.LParam) : FParent->Font();
  FFont->Assign(src);
  FParentFont = true;
}

void TControl::CMParentColorChanged(TMessage& Message) {
  if (!FParentColor || !FParent) return;
  TColor c = Message.WParam ? TColor(Message.LParam) : FParent->Color();
  SetColor(c);
  FParentColor = true;
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (FParentShowHint && FParent) {
    SetShowHint(FParent->ShowHint());
    FParentShowHint = true;
  }
}

// Makes the whole rectangle count as hit. ControlAtPos takes a result of 0 for a miss, so a
// control with see-through parts answers 0 there.
void TControl::CMHitTest(TMessage& Message) { Message.Result = HTCLIENT; }

// LParam is 0 when the pointer entered this very control. The parents are told too, with the
// control first entered in LParam, which is passed up unchanged; they do not raise their own
// OnMouseEnter for it. Leaving works the same way.
void TControl::CMMouseEnter(TMessage& Message) {
  if (FParent) FParent->Perform(CM_MOUSEENTER, 0, Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this));
  if (Message.LParam == 0 && OnMouseEnter) OnMouseEnter(this);
}

void TControl::CMMouseLeave(TMessage& Message) {
  if (FParent) FParent->Perform(CM_MOUSELEAVE, 0, Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this));
  if (Message.LParam == 0 && OnMouseLeave) OnMouseLeave(this);
}

void TControl::CMHintShow(TMessage& Message) {
  auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
  if (info && FActionLink) {
    // the action's hint is already the control's hint
  }
  Message.Result = 0;
}

// --- drag protocol

void TControl::BeginDrag(bool Immediate, Integer Threshold) {
  // Just one drag can run, and a second request is ignored. A start handler may supply its own
  // drag object; when it leaves the pointer null, one is made here and belongs to the drag.
  if (Drag.Active()) return;
  if (Threshold < 0) Threshold = Mouse->DragThreshold();
  TDragObject* obj = nullptr;
  if (FDragKind == dkDock) DoStartDock(obj);
  else DoStartDrag(obj);
  Drag.Control = this;
  Drag.OwnsObject = obj == nullptr;
  Drag.Object = obj ? obj : MakeDragObject();
  Drag.StartPos = Mouse->CursorPos();
  Drag.Object->FDragPos = Drag.StartPos;
  // An immediate drag gets threshold 0 and one MoveTo at the end, so the target and cursor are
  // right before the mouse moves. Otherwise the drag waits for movement, and a negative threshold
  // has been replaced above by the mouse's own setting.
  Drag.Threshold = Immediate ? 0 : Threshold;
  Drag.Started = false;
  // Mouse messages go to the capturing window, whose WndProc feeds the drag.
  if (auto* w = dynamic_cast<TWinControl*>(this)) SetCapture(w->Handle());
  else if (FParent) SetCapture(FParent->Handle());
  if (Immediate) Drag.MoveTo(Drag.StartPos);
}

void TControl::EndDrag(bool Drop) {
  if (Drag.Control == this) Drag.Finish(Drop);
}

bool TControl::Dragging() const { return Drag.Control == this; }

TDragObject* TControl::MakeDragObject() { return new TDragControlObject(this); }

void TControl::DoStartDrag(TDragObject*& DragObject) {
  if (OnStartDrag) OnStartDrag(this, DragObject);
}

void TControl::DoEndDrag(TObject* Target, Integer X, Integer Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

// The handler takes a reference to a pointer of the derived type, so a variable of that type is
// needed in between. The caller's pointer changes only when the handler supplied an object.
void TControl::DoStartDock(TDragObject*& DragObject) {
  if (!OnStartDock) return;
  TDragDockObject* dock = nullptr;
  OnStartDock(this, dock);
  if (dock) DragObject = dock;
}

void TControl::DoEndDock(TObject* Target, Integer X, Integer Y) {
  if (OnEndDock) OnEndDock(this, Target, X, Y);
}

// Without a handler the control refuses. With one, Accept starts as true, so the handler need act
// only to refuse.
void TControl::DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) {
  Accept = false;
  if (OnDragOver) {
    Accept = true;
    OnDragOver(this, Source, X, Y, State, Accept);
  }
}

void TControl::DragDrop(TObject* Source, Integer X, Integer Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::CMDrag(TMessage& Message) { DoDragMsg(Message); }

// The receiving side of DragState::SendDrag. The screen position is turned into this control's
// coordinates, and enter, move and leave answer 1 or 0 for accepted or refused. For dmFindTarget
// the control writes itself into the sender's record.
void TControl::DoDragMsg(TMessage& Message) {
  auto* rec = reinterpret_cast<TDragRec*>(Message.LParam);
  if (!rec || !rec->Source) return;
  TPoint p = ScreenToClient(rec->Pos);
  TObject* source = rec->Source->SourceObject();
  switch (TDragMessage(Message.WParam)) {
    case dmDragEnter:
    case dmDragMove:
    case dmDragLeave: {
      bool accept = false;
      TDragState st = Message.WParam == dmDragEnter ? dsDragEnter : Message.WParam == dmDragLeave ? dsDragLeave : dsDragMove;
      DragOver(source, p.X, p.Y, st, accept);
      Message.Result = accept ? 1 : 0;
      break;
    }
    case dmDragDrop: DragDrop(source, p.X, p.Y); break;
    case dmFindTarget: rec->Target = this; Message.Result = reinterpret_cast<LRESULT>(this); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), FBrush(new TBrush) {
  FBrush->SetColor(FColor);
}

TWinControl* TWinControl::CreateParented(HWND ParentWindow) {
  auto* c = new TWinControl(nullptr);
  c->SetParentWindow(ParentWindow);
  return c;
}

TWinControl::~TWinControl() {
  // Leaving the parent destroys the window while the parent's still exists; the call after it
  // covers a control that never had a parent. Each child is taken off the list before it is
  // deleted, so its destructor finds no parent and does not come back to this list.
  Destroying();
  if (FParent) {
    FParent->RemoveControl(this);
  }
  DestroyHandle();
  // Children still here are freed with their parent.
  while (!FControls.empty()) {
    TControl* c = FControls.back();
    RemoveControl(c);
    delete c;
  }
}

HWND TWinControl::Handle() {
  // Asking for the handle creates it, and the windows of the parents too, even for a hidden
  // control. Use HandleAllocated to look without that effect.
  HandleNeeded();
  return FHandle;
}

void TWinControl::HandleNeeded() {
  if (FHandle) return;
  // Making the parent's window can already make this one, since CreateHandle gives visible
  // children theirs. The call that follows then finds the handle set and returns.
  if (FParent) FParent->HandleNeeded();
  CreateHandle();
}

// Between two foreign parents an existing window is moved across. Going to or from no parent
// destroys it, and UpdateControlState makes a new one when the control should show.
void TWinControl::SetParentWindow(HWND v) {
  if (FParentWindow == v) return;
  if (FHandle && FParentWindow && v) {
    FParentWindow = v;
    ::SetParent(FHandle, v);
    return;
  }
  DestroyHandle();
  FParentWindow = v;
  UpdateControlState();
}

// Resets all the settings, so a derived class calls this first and changes fields afterwards.
// Asking for the parent's handle may make that window. WS_VISIBLE is left out on purpose of order:
// UpdateShowing shows the window once it is complete.
void TWinControl::CreateParams(TCreateParams& Params) {
  Params = TCreateParams();
  Params.Caption = FText;
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (FControlStyle.Contains(csAcceptsControls)) Params.Style |= WS_CLIPCHILDREN;
  if (!FEnabled) Params.Style |= WS_DISABLED;
  if (FTabStop) Params.Style |= WS_TABSTOP;
  Params.X = FLeft;
  Params.Y = FTop;
  Params.Width = FWidth;
  Params.Height = FHeight;
  if (FParent) Params.WndParent = FParent->Handle();
  else Params.WndParent = FParentWindow;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  Params.WindowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // No class brush: the background is filled in WMEraseBkgnd with the control's own brush, which
  // can differ between controls of the same class.
  Params.WindowClass.hbrBackground = nullptr;
  Params.WinClassName = ClassName();
}

// Names the system class that EnsureWindowClass copies and whose procedure then does the default
// work. Meant to be called from CreateParams of a derived class, after the base has reset Params.
void TWinControl::CreateSubClass(TCreateParams& Params, const char16_t* ControlClassName) {
  Params.SubClassOf = vcl::FromUtf16(ControlClassName);
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  if (!params.WndParent && (params.Style & WS_CHILD) && !FParentWindow)
    throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  // Must come before the window is made: it sets FDefWndProc, and messages that need it arrive
  // while CreateWindowExW is still running.
  if (!EnsureWindowClass(params, FDefWndProc)) throw EOSError("Cannot register the window class " + params.WinClassName);
  CreateWindowHandle(params);
  if (!FHandle) {
    // Where Wine can make no window at all, the process ends saying so (and
    // Wine has said why), as at the program's start: every window after
    // this one would fail the same way (a test executable ran on through
    // all its tests, each failing and the last crashing, without a word
    // of the cause).
    if (!WindowsCanBeMade()) EndWithoutWindows(Application ? Application->Title() : String());
    throw EOSError("Error creating window of " + ClassName());
  }
  // Our controls get the control's font; the window keeps the text.
  SendMessageW(FHandle, WM_SETFONT, WPARAM(FFont->Handle()), 0);
  InitializeWindow();
}

void TWinControl::SetCreationControl(TWinControl* c) { CreationControl = c; }

void TWinControl::CreateWindowHandle(const TCreateParams& p) {
  std::u16string cls = ToUtf16(p.WinClassName);
  std::u16string caption = ToUtf16(p.Caption);
  // Child windows carry an id of their own, by which WM_MEASUREITEM (sent
  // before CreateWindowEx returns) finds them.
  static Word nextId = 0;
  HMENU id = nullptr;
  if (p.Style & WS_CHILD) {
    // The ids run from 1 to 61439 (0xEFFF) and then start again at 1, so a child window does not
    // get 0.
    nextId = Word(nextId >= 0xEFFF ? 1 : nextId + 1);
    id = reinterpret_cast<HMENU>(UINT_PTR(nextId));
  }
  // Wine hands a window's first text to its procedure through a buffer of
  // its own: from some 500,000 units (a memo of a megabyte) the window is
  // not made at all, and CreateWindowEx answers a code of the failure as
  // if it were a window. A text longer than a title is given to the window
  // once it is made.
  const bool later = caption.size() > 32766;
  // Set immediately before the call and cleared after it. The clearing matters when the call fails
  // before any message came: the next unknown window on this thread would otherwise be tied to
  // this control.
  CreationControl = this;
  HWND h = CreateWindowExW(p.ExStyle, W(cls), later ? L"" : W(caption), p.Style, p.X, p.Y, p.Width, p.Height,
                           p.WndParent, id, GetModuleHandleW(nullptr), p.Param);
  CreationControl = nullptr;
  // Normally the first message has stored the handle already. This covers a window whose early
  // messages did not pass through TovaniWndProc.
  if (h && !FHandle) {
    FHandle = h;
    TieWindow(h, this);
  }
  // The long text goes straight to the default procedure, so no CM_TEXTCHANGED is raised for it;
  // to the control the text has not changed.
  if (h && later) CallWindowProcW(FDefWndProc ? FDefWndProc : DefWindowProcW, h, WM_SETTEXT, 0, LPARAM(W(caption)));
}

void TWinControl::CreateHandle() {
  if (FHandle) return;
  FControlState += csCreating;
  try {
    CreateWnd();
  } catch (...) {
    FControlState -= csCreating;
    throw;
  }
  FControlState -= csCreating;
  // Tab order and z-order follow our lists.
  if (FParent) {
    auto& list = FParent->FControls;
    auto it = std::find(list.begin(), list.end(), this);
    HWND after = HWND_TOP;
    for (auto j = std::reverse_iterator(it); j != list.rend(); ++j)
      if (auto* w = dynamic_cast<TWinControl*>(*j); w && w->FHandle) {
        after = w->FHandle;
        break;
      }
    SetWindowPos(FHandle, after == HWND_TOP ? HWND_BOTTOM : after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // Takes over the position and size the system really gave the window. The client size is
  // recorded next, so that later size messages can tell whether the layout must be redone.
  UpdateBounds();
  TRect c = ClientRect();
  FLastClientSize = {c.Width(), c.Height()};
  Realign();
  // Children that should show get their windows now.
  for (TControl* child : std::vector<TControl*>(FControls))
    if (auto* w = dynamic_cast<TWinControl*>(child)) w->UpdateControlState();
  // Last, so the window appears with its children made and placed.
  UpdateShowing();
}

void TWinControl::DestroyHandle() {
  if (!FHandle) return;
  FControlState += csDestroyingHandle;
  // The system would destroy the child windows along with this one, but then their texts would be
  // lost. Going through DestroyHandle lets each child save its own text first.
  for (TControl* child : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(child)) w->DestroyHandle();
  // Keep the text of the window (an edit's typed text) across recreation.
  FText = vcl::WindowText(FHandle);
  DestroyWnd();
  FControlState -= csDestroyingHandle;
}

void TWinControl::DestroyWnd() { DestroyWindowHandle(); }

void TWinControl::DestroyWindowHandle() {
  HWND h = FHandle;
  if (!h) return;
  if (GetCapture() == h) ReleaseCapture();
  DestroyWindow(h);
  // Usually WM_NCDESTROY has untied the handle during DestroyWindow. What remains is the case
  // where the window's messages no longer reached TovaniWndProc.
  if (FHandle == h) {
    UntieWindow(h);
    FHandle = nullptr;
  }
  FShowing = false;
}

void TWinControl::RecreateWnd() {
  if (FHandle) Perform(CM_RECREATEWND);
}

// The text survives in FText, and the changed styles are read by CreateParams. The new window is
// made only if the control should be showing, so the focus is put back only when there is a
// handle. The focus is asked about first, as destroying the window loses it.
void TWinControl::CMRecreateWnd(TMessage&) {
  bool wasFocused = Focused();
  FControlState += csRecreating;
  DestroyHandle();
  UpdateControlState();
  FControlState -= csRecreating;
  if (wasFocused && FHandle) ::SetFocus(FHandle);
}

// A window without a parent control shows by itself when it is a
// top-level window (a form) or sits in a foreign parent window.
bool TWinControl::ParentShowing() const {
  if (FParent) return FParent->FShowing;
  return FParentWindow != nullptr || dynamic_cast<const TCustomForm*>(this) != nullptr || FHandle != nullptr;
}

void TWinControl::UpdateControlState() {
  // A window is made when it is to be shown: itself visible, and the parent showing.
  if (!ParentShowing()) return;
  if (!FHandle && FVisible) CreateHandle();
  else if (FHandle) UpdateShowing();
}

void TWinControl::UpdateShowing() {
  bool show = FVisible && ParentShowing();
  // CreateHandle ends with a call of this method, so when it has run, the state usually matches
  // already and the comparison below returns.
  if (show && !FHandle) CreateHandle();
  if (!FHandle) return;
  if (show == FShowing) return;
  // Set before the message is sent, because CMShowingChanged and the children read it, and set
  // back if a handler throws. Showing may give children their windows; hiding concerns only those
  // that have one.
  FShowing = show;
  try {
    Perform(CM_SHOWINGCHANGED);
  } catch (...) {
    FShowing = !show;
    throw;
  }
  for (TControl* child : std::vector<TControl*>(FControls))
    if (auto* w = dynamic_cast<TWinControl*>(child)) {
      if (show) w->UpdateControlState();
      else if (w->FHandle) w->UpdateShowing();
    }
}

void TWinControl::CMShowingChanged(TMessage&) {
  static const UINT flags[2] = {SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW,
                                SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW};
  SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, flags[FShowing ? 1 : 0]);
}

void TWinControl::CMVisibleChanged(TMessage& Message) {
  if (FHandle || FVisible) {
    if (!FVisible && Focused()) {
      // Hiding the focused control moves the focus to the next one.
      if (TCustomForm* f = GetParentForm(this)) f->DefocusControl(this, true);
    }
    UpdateControlState();
    if (FHandle && !FVisible) UpdateShowing();
  }
  TControl::CMVisibleChanged(Message);
}

bool TWinControl::Showing() const { return FShowing; }

void TWinControl::WndProc(TMessage& Message) {
  // A drag in progress takes the mouse.
  if (Drag.Active() && (Message.Msg == WM_MOUSEMOVE || Message.Msg == WM_LBUTTONUP ||
                        (Message.Msg == WM_KEYDOWN && Message.WParam == VK_ESCAPE) ||
                        Message.Msg == WM_CANCELMODE || Message.Msg == WM_CAPTURECHANGED)) {
    if (Message.Msg == WM_MOUSEMOVE) {
      // The pointer is read afresh in screen coordinates. Those in the message belong to the
      // window that holds the capture, not to the control under the pointer.
      Drag.MoveTo(Mouse->CursorPos());
    } else if (Message.Msg == WM_LBUTTONUP) {
      Drag.MoveTo(Mouse->CursorPos());
      Drag.Finish(true);
    } else if (Message.Msg != WM_CAPTURECHANGED || reinterpret_cast<HWND>(Message.LParam) != FHandle) {
      // Reached by Escape, WM_CANCELMODE and a loss of the capture to some other window. A
      // WM_CAPTURECHANGED that names this same window only means the capture was taken again, and
      // the drag lives on.
      Drag.Finish(false);
    }
    return;
  }
  switch (Message.Msg) {
    case WM_SETFOCUS: {
      TCustomForm* form = GetParentForm(this);
      // The form may refuse the focus for this control. The message then goes no further, and
      // neither the window's procedure nor a handler hears of it.
      if (form && !form->SetFocusedControl(this)) return;
      break;
    }
    case WM_KILLFOCUS:
      if (FControlState.Contains(csFocusing)) return;
      break;
    case WM_NCHITTEST: {
      TControl::WndProc(Message);
      // A transparent window lets the mouse through to what lies behind it, and its windowless
      // children would lose the mouse with it. Where a child is found at the point, the window
      // claims the point after all.
      if (Message.Result == HTTRANSPARENT &&
          ControlAtPos(ScreenToClient({Message.XPos(), Message.YPos()}), false))
        Message.Result = HTCLIENT;
      return;
    }
    case WM_CANCELMODE:
      // The system tells the window that holds the capture, so a windowless child that really
      // holds the mouse has to be told from here.
      if (GetCapture() == FHandle && CaptureControl && CaptureControl->FParent == this)
        CaptureControl->Perform(WM_CANCELMODE);
      break;
    default:
      // The wheel is left out because its message carries screen coordinates, not the client
      // coordinates that IsControlMouseMsg works with.
      if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST && Message.Msg != WM_MOUSEWHEEL) {
        if (IsControlMouseMsg(Message)) {
          // A result of 0 from the child also lets the default window procedure see the message;
          // what it answers is not used.
          if (Message.Result == 0 && FHandle) DefWindowProcW(FHandle, Message.Msg, Message.WParam, Message.LParam);
          return;
        }
      }
  }
  TControl::WndProc(Message);
}

// Picks the windowless child a mouse message is for. One that holds the capture gets it wherever
// the pointer is. When another control holds the capture no child does. Otherwise the child at the
// point is taken, unless that is a windowed one.
bool TWinControl::IsControlMouseMsg(TMessage& Message) {
  TControl* target = nullptr;
  TPoint p(Message.XPos(), Message.YPos());
  TControl* cap = GetCaptureControl();
  if (cap && cap->FParent == this && !dynamic_cast<TWinControl*>(cap)) {
    target = cap;
  } else if (!cap || cap == this) {
    TControl* c = ControlAtPos(p, false);
    if (c && !dynamic_cast<TWinControl*>(c)) target = c;
  }
  if (!target) return false;
  // A click at (50, 20) on a child at (40, 5) arrives as (10, 15). During a capture the pointer
  // may be left of or above the child, and passing through a signed 16-bit value keeps such
  // negative coordinates intact.
  LPARAM lp = MAKELPARAM(Word(SmallInt(p.X - target->FLeft)), Word(SmallInt(p.Y - target->FTop)));
  Message.Result = target->Perform(Message.Msg, Message.WParam, lp);
  return true;
}

void TWinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: WMPaint(Message); return;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); return;
    case WM_SETFOCUS: WMSetFocus(Message); return;
    case WM_KILLFOCUS: WMKillFocus(Message); return;
    case WM_WINDOWPOSCHANGED: WMWindowPosChanged(Message); return;
    case WM_SIZE: WMSize(Message); return;
    case WM_MOVE: WMMove(Message); return;
    case WM_SETCURSOR: WMSetCursor(Message); return;
    case WM_COMMAND: WMCommand(Message); return;
    case WM_NOTIFY: WMNotify(Message); return;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: WMCtlColor(Message); return;
    case WM_DRAWITEM: WMDrawItem(Message); return;
    case WM_MEASUREITEM: WMMeasureItem(Message); return;
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM: {
      // Two of these messages name the child window in the structure that LParam points to, the
      // two about keys carry its handle in LParam itself. The child's control then gets the
      // message back with its number raised by CN_BASE.
      HWND from = nullptr;
      if (Message.Msg == WM_COMPAREITEM) from = reinterpret_cast<COMPAREITEMSTRUCT*>(Message.LParam)->hwndItem;
      else if (Message.Msg == WM_DELETEITEM) from = reinterpret_cast<DELETEITEMSTRUCT*>(Message.LParam)->hwndItem;
      else from = reinterpret_cast<HWND>(Message.LParam);
      if (TWinControl* c = FindControl(from)) {
        Message.Result = c->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
        return;
      }
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: WMScroll(Message); return;
    case WM_KEYDOWN: WMKeyDown(Message); return;
    case WM_SYSKEYDOWN: WMSysKeyDown(Message); return;
    case WM_KEYUP:
    case WM_SYSKEYUP: WMKeyUp(Message); return;
    case WM_CHAR: WMChar(Message); return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: CNKeyDown(Message); return;
    case CN_CHAR:
    case CN_SYSCHAR: CNChar(Message); return;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORSTATIC:
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORSCROLLBAR:
    case CN_CTLCOLORMSGBOX:
    case CN_CTLCOLORDLG: CNCtlColor(Message); return;
    case CM_CHILDKEY: CMChildKey(Message); return;
    case CM_DIALOGKEY: CMDialogKey(Message); return;
    case CM_DIALOGCHAR: CMDialogChar(Message); return;
    case CM_ENTER: CMEnter(Message); return;
    case CM_EXIT: CMExit(Message); return;
    case CM_COLORCHANGED: CMColorChanged(Message); return;
    case CM_FONTCHANGED: CMFontChanged(Message); return;
    case CM_SHOWINGCHANGED: CMShowingChanged(Message); return;
    case CM_VISIBLECHANGED: CMVisibleChanged(Message); return;
    case CM_ENABLEDCHANGED: CMEnabledChanged(Message); return;
    case CM_RECREATEWND: CMRecreateWnd(Message); return;
    case CM_CANCELMODE: CMCancelMode(Message); return;
    case CM_FOCUSCHANGED: CMFocusChanged(Message); return;
    case WM_NCCALCSIZE: WMNCCalcSize(Message); return;
    case WM_NCPAINT: WMNCPaint(Message); return;
    case CM_TEXTCHANGED:
    case CM_PARENTFONTCHANGED:
    case CM_PARENTCOLORCHANGED:
    case CM_PARENTSHOWHINTCHANGED:
    case CM_SYSCOLORCHANGE:
    case CM_SYSFONTCHANGED:
      TControl::Dispatch(Message);
      // Passed on to every child.
      if (Message.Msg != CM_TEXTCHANGED) {
        // Sent without parameters, so each child reads the value from its parent, which has been
        // brought up to date just above. The loop walks a copy of the list because a handler may
        // add or remove controls.
        TMessage m{Message.Msg, 0, 0, 0};
        for (TControl* c : std::vector<TControl*>(FControls)) c->WindowProc(m);
      }
      return;
  }
  TControl::Dispatch(Message);
}

void TWinControl::DefaultHandler(TMessage& Message) {
  if (!FHandle) {
    TControl::DefaultHandler(Message);
    return;
  }
  if (Message.Msg == WM_CONTEXTMENU && FParent) {
    // Unhandled: offered to the parent.
    Message.Result = FParent->Perform(WM_CONTEXTMENU, Message.WParam, Message.LParam);
    if (Message.Result) return;
  }
  // Our own range of messages never reaches a window procedure of Windows.
  if (Message.Msg >= CM_BASE && Message.Msg < CM_BASE + 0x1000) {
    // A colour request handed back to a child still carries its raised number. Taking CN_BASE off
    // again gives the system's own message, which the window's procedure can answer with its
    // default colours.
    if (Message.Msg >= CN_CTLCOLORMSGBOX && Message.Msg <= CN_CTLCOLORSTATIC) {
      Message.Result = CallWindowProcW(FDefWndProc, FHandle, Message.Msg - CN_BASE, Message.WParam, Message.LParam);
    }
    return;
  }
  Message.Result = CallWindowProcW(FDefWndProc ? FDefWndProc : DefWindowProcW, FHandle, Message.Msg, Message.WParam,
                                   Message.LParam);
  // Covers a text set from outside through the window. SetTextValue does not come this way, so a
  // change through SetText is not announced twice.
  if (Message.Msg == WM_SETTEXT) Perform(CM_TEXTCHANGED);
}

// Offers one message to the children in list order and stops at the first nonzero result. The same
// record is passed to each of them, so what one child changes in it the next one sees.
void TWinControl::Broadcast(TMessage& Message) {
  for (TControl* c : std::vector<TControl*>(FControls)) {
    c->WindowProc(Message);
    if (Message.Result != 0) return;
  }
}

String TWinControl::GetText() {
  if (!FHandle) return FText;
  // The window's text as GetWindowText reads it from a window of this
  // process: WM_GETTEXTLENGTH and WM_GETTEXT sent to it.
  const int len = int(SendToWindow(FHandle, WM_GETTEXTLENGTH, 0, 0));
  if (len <= 0) return {};
  std::u16string buf(size_t(len) + 1, u'\0');
  const int got = int(SendToWindow(FHandle, WM_GETTEXT, WPARAM(len + 1), reinterpret_cast<LPARAM>(buf.data())));
  // The announced length may be more than what is really copied, so the second answer counts. It
  // is held between 0 and the length asked for, which keeps it inside the buffer.
  return vcl::FromUtf16(buf.data(), std::clamp(got, 0, len));
}

void TWinControl::SetTextValue(const String& v) {
  FText = v;
  if (FHandle) {
    std::u16string w = ToUtf16(v);
    CallWindowProcW(FDefWndProc ? FDefWndProc : DefWindowProcW, FHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
  }
}

// --- children

void TWinControl::InsertControl(TControl* AControl) {
  AControl->FParent = this;
  // Keeps the windowless controls ahead of the windowed ones in FControls, which painting and hit
  // testing rely on. Only windowed controls enter the tab list.
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    FControls.push_back(AControl);
    FTabList.push_back(w);
  } else {
    auto it = std::find_if(FControls.begin(), FControls.end(), [](TControl* c) { return dynamic_cast<TWinControl*>(c) != nullptr; });
    FControls.insert(it, AControl);
  }
  // The messages make the child take over font, colour and hint setting where its own flags say
  // so. While a form is read this is left to Loaded.
  if (!AControl->ComponentState().Contains(csReading)) {
    TMessage pf{CM_PARENTFONTCHANGED, 0, 0, 0};
    AControl->WindowProc(pf);
    TMessage pc{CM_PARENTCOLORCHANGED, 0, 0, 0};
    AControl->WindowProc(pc);
    TMessage ph{CM_PARENTSHOWHINTCHANGED, 0, 0, 0};
    AControl->WindowProc(ph);
  }
  AControl->UpdateAnchorRules();
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) w->UpdateControlState();
  else AControl->Invalidate();
  // LParam 1 announces an added control; RemoveControl sends the same message with 0.
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  AControl->RequestAlign();
}

void TWinControl::RemoveControl(TControl* AControl) {
  auto it = std::find(FControls.begin(), FControls.end(), AControl);
  if (it == FControls.end()) return;
  // Sent while the control is still listed and has its parent. Moving the focus away and
  // destroying the window also need that connection, so the list and FParent change only after
  // them.
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    if (TCustomForm* f = GetParentForm(this)) f->DefocusControl(w, true);
    w->DestroyHandle();
    FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
  } else {
    AControl->Invalidate();
  }
  // Searched for anew, because handlers called since the first search may have changed the list
  // and made that iterator invalid.
  FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
  AControl->FParent = nullptr;
  if (!ComponentState().Contains(csDestroying)) Realign();
}

// True for the control itself too. CMEnabledChanged relies on this when the active control is the
// one being disabled.
bool TWinControl::ContainsControl(TControl* Control) const {
  for (TControl* c = Control; c; c = c->FParent)
    if (c == this) return true;
  return false;
}

// Goes from the end of the list, the frontmost control, to the start. The right and bottom edges
// are outside: a control at Left 10 with Width 5 is hit from 10 to 14. CM_HITTEST comes last and
// lets the control refuse a point within its rectangle.
TControl* TWinControl::ControlAtPos(TPoint Pos, bool AllowDisabled, bool AllowWinControls) {
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    bool isWin = dynamic_cast<TWinControl*>(c) != nullptr;
    if (isWin && !AllowWinControls) continue;
    if (!c->FVisible || (!c->FEnabled && !AllowDisabled)) continue;
    TPoint local(Pos.X - c->FLeft, Pos.Y - c->FTop);
    if (local.X < 0 || local.Y < 0 || local.X >= c->FWidth || local.Y >= c->FHeight) continue;
    if (c->Perform(CM_HITTEST, 0, MAKELPARAM(Word(local.X), Word(local.Y))) != 0) return c;
  }
  return nullptr;
}

TControl* TWinControl::FindChildControl(const String& ControlName) const {
  for (TControl* c : FControls)
    if (vcl::LowerAscii(c->Name()) == vcl::LowerAscii(ControlName)) return c;
  return nullptr;
}

void TWinControl::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  for (TControl* c : FControls)
    if (c->Owner() == Root) Proc(c);
}

void TWinControl::Notification(TComponent* AComponent, TOperation Operation) { TControl::Notification(AComponent, Operation); }

void TWinControl::Loaded() {
  TControl::Loaded();
  if (FControlState.Contains(csAlignmentNeeded) || !FControls.empty()) Realign();
}

// --- alignment

void TWinControl::EnableAlign() {
  // Each call must undo one earlier raising of the level. The last one runs the layout, and only
  // if one was asked for meanwhile, so many changes to the children cost a single pass.
  if (--FAlignLevel == 0) {
    if (FControlState.Contains(csAlignmentNeeded)) Realign();
  }
}

void TWinControl::Realign() { AlignControl(nullptr); }

// Lays out the children; AControl may be null and serves only to break ties in AlignControls.
// While the level is raised or the control is loading, the request is merely noted, and
// EnableAlign, Loaded or PlacedByParent take it up. Raising the level here keeps the children's
// own requests from starting a nested layout.
void TWinControl::AlignControl(TControl* AControl) {
  if (FAlignLevel > 0 || ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) {
    FControlState += csAlignmentNeeded;
    return;
  }
  ++FAlignLevel;
  TRect rect = ClientRect();
  AdjustClientRect(rect);
  try {
    AlignControls(AControl, rect);
  } catch (...) {
    --FAlignLevel;
    throw;
  }
  --FAlignLevel;
  // Children placed during the pass have asked for alignment and set this mark again. The pass has
  // just served those requests, so the mark is removed at the end and not at the start.
  FControlState -= csAlignmentNeeded;
}

// Inflating by a negative amount shrinks on all sides: a border of 4 leaves 92 by 42 of an area
// 100 by 50.
void TWinControl::AdjustClientRect(TRect& Rect) { InflateRect(Rect, -FBorderWidth, -FBorderWidth); }

// A child the parent has just placed: while it was being placed it could not
// lay out its own controls for its new size (its align level was raised), so
// it does that now.
void TWinControl::PlacedByParent(TControl* c) {
  --c->FAlignLevel;
  if (c->FAlignLevel != 0 || !c->FControlState.Contains(csAlignmentNeeded)) return;
  if (auto* w = dynamic_cast<TWinControl*>(c)) w->Realign();
}

void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  // Anchored controls follow the change of the client size.
  TRect client = ClientRect();
  for (TControl* c : FControls) {
    if (c->FAlign != alNone || !c->FVisible) continue;
    if (c->FAnchors == TAnchors{akLeft, akTop}) continue;
    TPoint ps = c->FOriginalParentSize;
    // No snapshot yet, or one taken while the parent had no size: there is nothing to measure a
    // change against.
    if (ps.X <= 0 && ps.Y <= 0) continue;
    const TRect o = c->FAnchorBounds;
    Integer dx = client.Width() - ps.X, dy = client.Height() - ps.Y;
    Integer l = o.Left, t = o.Top, w = o.Width(), h = o.Height();
    bool akL = c->FAnchors.Contains(akLeft), akR = c->FAnchors.Contains(akRight);
    bool akT = c->FAnchors.Contains(akTop), akB = c->FAnchors.Contains(akBottom);
    // Say the parent has grown from 200 to 260, so dx is 60, and the control stood at 10 with
    // width 50. Anchored on both sides it becomes 110 wide; on the right alone it moves to 70; on
    // neither side it moves by half, to 40. The vertical direction works the same way.
    if (akL && akR) w = std::max(0, w + dx);
    else if (akR) l += dx;
    else if (!akL) l += dx / 2;
    if (akT && akB) h = std::max(0, h + dy);
    else if (akB) t += dy;
    else if (!akT) t += dy / 2;
    // Moving by the anchors keeps the rules they were made with.
    ++c->FAlignLevel;
    c->SetBounds(l, t, w, h);
    PlacedByParent(c);
  }

  // Aligned controls, in the order top, bottom, left, right, client; within
  // one kind by position (the control being aligned wins a tie).
  for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    for (TControl* c : FControls)
      if (c->FAlign == kind && c->FVisible) list.push_back(c);
    // Orders by nearness to the edge the controls are aligned to. For bottom and right the far
    // edge is negated, so the control reaching furthest comes first and is placed outermost.
    auto key = [kind](TControl* c) {
      switch (kind) {
        case alTop: return c->FTop;
        case alBottom: return -(c->FTop + c->FHeight);
        case alLeft: return c->FLeft;
        case alRight: return -(c->FLeft + c->FWidth);
        default: return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
      if (key(a) != key(b)) return key(a) < key(b);
      return a == AControl && b != AControl;
    });
    for (TControl* c : list) {
      Integer l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
      switch (kind) {
        // Each control takes its strip and leaves less for the next. In an area of 200 by 100, a
        // top control 20 high gets the full width, a left one 50 wide then runs from 20 to 100,
        // and a client control is left with 150 by 80 at (50, 20). Client controls take nothing
        // away, so several of them cover one another.
        case alTop: l = Rect.Left; t = Rect.Top; w = Rect.Width(); Rect.Top += h; break;
        case alBottom: l = Rect.Left; t = Rect.Bottom - h; w = Rect.Width(); Rect.Bottom -= h; break;
        case alLeft: l = Rect.Left; t = Rect.Top; h = Rect.Height(); Rect.Left += w; break;
        case alRight: l = Rect.Right - w; t = Rect.Top; h = Rect.Height(); Rect.Right -= w; break;
        case alClient: l = Rect.Left; t = Rect.Top; w = Rect.Width(); h = Rect.Height(); break;
        default: break;
      }
      ++c->FAlignLevel;
      c->SetBounds(l, t, std::max(0, w), std::max(0, h));
      PlacedByParent(c);
      // A control that refused its size (constraints) still takes its room.
      switch (kind) {
        // Corrects the room already taken by what the control really made of it: asked for 20 but
        // held at 25 by its minimum, a top control moves the edge down by another 5.
        case alTop: Rect.Top += c->FHeight - h; break;
        case alBottom: Rect.Bottom -= c->FHeight - h; break;
        case alLeft: Rect.Left += c->FWidth - w; break;
        case alRight: Rect.Right -= c->FWidth - w; break;
        default: break;
      }
    }
  }
  ControlsAligned();
}

// --- bounds

TRect TWinControl::ClientRect() {
  if (FHandle) {
    RECT r{};
    GetClientRect(FHandle, &r);
    return {0, 0, r.right, r.bottom};
  }
  // Before the window exists: the frame its styles will give it.
  TCreateParams p;
  p.Style = 0;
  DWORD style = 0, exStyle = 0;
  if (dynamic_cast<TCustomForm*>(this)) {
    TCreateParams params;
    static_cast<TCustomForm*>(this)->FormFrameStyles(style, exStyle);
  }
  // The frame is measured on a sample of 100 by 100. If the call enlarges it to 116 wide, the
  // frame takes 16, and a control 300 wide has a client width of 284. A menu bar and the bevel
  // come off as well, and the result does not go below 0.
  RECT r{0, 0, 100, 100};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  Integer dw = (r.right - r.left) - 100, dh = (r.bottom - r.top) - 100;
  if (dynamic_cast<TCustomForm*>(this) && static_cast<TCustomForm*>(this)->Menu()) dh += GetSystemMetrics(SM_CYMENU);
  RECT client{0, 0, FWidth - dw, FHeight - dh};
  ShrinkByBevel(client);
  return {0, 0, std::max(0, Integer(client.right - client.left)), std::max(0, Integer(client.bottom - client.top))};
}

TPoint TWinControl::ClientOrigin() {
  // Without a window the place is worked out from the parent, which saves making one just for a
  // coordinate. A control with neither window nor parent gets its window made below.
  if (!FHandle && FParent) return TControl::ClientOrigin();
  POINT p{0, 0};
  ::ClientToScreen(Handle(), &p);
  return {p.x, p.y};
}

void TWinControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  CheckNewSize(AWidth, AHeight);
  if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
  bool sized = AWidth != FWidth || AHeight != FHeight;
  if (FHandle && !IsIconic(FHandle)) {
    // The system sends WM_WINDOWPOSCHANGED before this call returns, so UpdateBounds has run by
    // the next line and may already have laid out the children.
    SetWindowPos(FHandle, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // WM_WINDOWPOSCHANGED has updated the fields; a window Windows refused
    // to size (a minimised one) keeps the asked-for bounds.
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
  } else {
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
  }
  if (FAlignLevel == 0) UpdateAnchorRules();
  RequestAlign();
  if (sized) {
    TRect c = ClientRect();
    // The comparison avoids a second layout when UpdateBounds has done it during SetWindowPos, and
    // any layout at all when the client area came out the same.
    if (c.Width() != FLastClientSize.X || c.Height() != FLastClientSize.Y) {
      FLastClientSize = {c.Width(), c.Height()};
      Realign();
    }
    if (!ComponentState().Contains(csLoading)) Resize();
  }
}

void TWinControl::UpdateBounds() {
  if (!FHandle) return;
  RECT r{};
  GetWindowRect(FHandle, &r);
  // Screen coordinates fit a top-level window, but a child's fields count from its parent's client
  // area. The rectangle is converted as two points.
  if (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD) {
    HWND parent = GetParent(FHandle);
    if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  // A minimised window reports the place of its icon, so the fields keep the normal bounds.
  if (IsIconic(FHandle)) return;
  Integer w = r.right - r.left, h = r.bottom - r.top;
  bool sized = w != FWidth || h != FHeight;
  FLeft = r.left;
  FTop = r.top;
  FWidth = w;
  FHeight = h;
  // WM_WINDOWPOSCHANGED and WM_SIZE both lead here for one change. The second call finds the
  // fields equal and does nothing more.
  if (sized) {
    TRect c = ClientRect();
    if (c.Width() != FLastClientSize.X || c.Height() != FLastClientSize.Y) {
      FLastClientSize = {c.Width(), c.Height()};
      Realign();
    }
    if (FAlignLevel == 0) UpdateAnchorRules();
    Resize();
  }
}

namespace {
std::atomic<Int64> GOwnWindowSurfaceChanges{0};
}  // namespace

Int64 OwnWindowSurfaceChanges() { return GOwnWindowSurfaceChanges.load(std::memory_order_relaxed); }

void TWinControl::WMWindowPosChanged(TMessage& Message) {
  auto* wp = reinterpret_cast<WINDOWPOS*>(Message.LParam);
  // Counts for windows without a parent control, when the size may have changed or the window is
  // being shown; the flag works in the negative, so its absence means a new size. Relaxed ordering
  // is enough, because the number guards no other data.
  if (!Parent() && wp && (!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_SHOWWINDOW)))
    GOwnWindowSurfaceChanges.fetch_add(1, std::memory_order_relaxed);
  bool framechanged = wp && (wp->flags & SWP_FRAMECHANGED);
  // A change that touches neither size, place nor frame, such as a new z-order, has nothing for
  // the fields.
  if (!(wp && (wp->flags & SWP_NOSIZE) && (wp->flags & SWP_NOMOVE) && !framechanged)) UpdateBounds();
  DefaultHandler(Message);
}

void TWinControl::WMSize(TMessage& Message) {
  UpdateBounds();
  DefaultHandler(Message);
}

void TWinControl::WMMove(TMessage& Message) {
  UpdateBounds();
  DefaultHandler(Message);
}

void TWinControl::SetBorderWidth(Integer v) {
  if (FBorderWidth == v) return;
  FBorderWidth = v;
  Realign();
  Invalidate();
}

void TWinControl::SetBevelKind(TBevelKind v) {
  if (FBevelKind == v) return;
  FBevelKind = v;
  BevelChanged();
}

void TWinControl::SetBevelEdges(TBevelEdges v) {
  if (FBevelEdges == v) return;
  FBevelEdges = v;
  BevelChanged();
}

void TWinControl::SetBevelInner(TBevelCut v) {
  if (FBevelInner == v) return;
  FBevelInner = v;
  BevelChanged();
}

void TWinControl::SetBevelOuter(TBevelCut v) {
  if (FBevelOuter == v) return;
  FBevelOuter = v;
  BevelChanged();
}

void TWinControl::SetBevelWidth(TBevelWidth v) {
  v = std::max<TBevelWidth>(1, v);
  if (FBevelWidth == v) return;
  FBevelWidth = v;
  BevelChanged();
}

void TWinControl::BevelChanged() {
  if (FHandle) {
    // The frame is measured (WM_NCCALCSIZE) and drawn again.
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The window kept its size, so only the client area changed.
    const TRect c = ClientRect();
    // UpdateBounds lays out the children only when the outer size changes, which it has not here,
    // so the layout for the new client area is started from this method.
    if (c.Width() == FLastClientSize.X && c.Height() == FLastClientSize.Y) return;
    FLastClientSize = {c.Width(), c.Height()};
    Realign();
    if (!ComponentState().Contains(csLoading)) Resize();
  } else {
    Realign();
  }
}

// Each cut other than bvNone adds one bevel width, bvSpace included: with a width of 2 and both
// cuts set, an edge is 4 thick.
Integer TWinControl::BevelEdgeSize() const {
  if (FBevelKind == bkNone) return 0;
  Integer size = 0;
  if (FBevelInner != bvNone) size += FBevelWidth;
  if (FBevelOuter != bvNone) size += FBevelWidth;
  return size;
}

// Used when the system measures the frame and by ClientRect before the window exists, so both
// agree on the client area. With a thickness of 4 on all edges, 100 by 40 becomes 92 by 32.
void TWinControl::ShrinkByBevel(RECT& R) const {
  const Integer size = BevelEdgeSize();
  if (size == 0) return;
  if (FBevelEdges.Contains(beLeft)) R.left += size;
  if (FBevelEdges.Contains(beTop)) R.top += size;
  if (FBevelEdges.Contains(beRight)) R.right -= size;
  if (FBevelEdges.Contains(beBottom)) R.bottom -= size;
  // Never a client area of negative size.
  R.right = std::max(R.right, R.left);
  R.bottom = std::max(R.bottom, R.top);
}

void TWinControl::WMNCCalcSize(TMessage& Message) {
  DefaultHandler(Message);
  // With or without the valid-rectangles request, the proposed client
  // rectangle comes first.
  if (Message.LParam) ShrinkByBevel(*reinterpret_cast<RECT*>(Message.LParam));
}

void TWinControl::WMNCPaint(TMessage& Message) {
  // Border and scroll bars first; the bevel lies between them and the client area.
  DefaultHandler(Message);
  const Integer size = BevelEdgeSize();
  if (size == 0 || !FHandle) return;
  HDC dc = GetWindowDC(FHandle);
  if (!dc) return;
  // The client area, in window coordinates.
  RECT window{}, inner{};
  // Both rectangles are brought to screen coordinates and then counted from the window's corner,
  // because the context from GetWindowDC has its origin there.
  GetWindowRect(FHandle, &window);
  GetClientRect(FHandle, &inner);
  MapWindowPoints(FHandle, nullptr, reinterpret_cast<POINT*>(&inner), 2);
  OffsetRect(&inner, -window.left, -window.top);
  // The scroll bars sit right next to the client area, inside the bevel.
  const LONG style = GetWindowLongW(FHandle, GWL_STYLE);
  if (style & WS_VSCROLL) inner.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) inner.bottom += GetSystemMetrics(SM_CYHSCROLL);
  RECT outer = inner;
  if (FBevelEdges.Contains(beLeft)) outer.left -= size;
  if (FBevelEdges.Contains(beTop)) outer.top -= size;
  if (FBevelEdges.Contains(beRight)) outer.right += size;
  if (FBevelEdges.Contains(beBottom)) outer.bottom += size;
  // Keeps the fill and the edge off the client area and the scroll bars, which have been drawn
  // already.
  ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
  // The space a wider bevel leaves between its lines takes the control's colour.
  ::FillRect(dc, &outer, FBrush->Handle());
  // Translates the cuts into the system's edge flags. The value bvSpace adds none, so its share of
  // the edge shows just the fill drawn above.
  UINT edge = 0;
  if (FBevelInner == bvLowered) edge |= BDR_SUNKENINNER;
  else if (FBevelInner == bvRaised) edge |= BDR_RAISEDINNER;
  if (FBevelOuter == bvLowered) edge |= BDR_SUNKENOUTER;
  else if (FBevelOuter == bvRaised) edge |= BDR_RAISEDOUTER;
  UINT flags = 0;
  if (FBevelEdges.Contains(beLeft)) flags |= BF_LEFT;
  if (FBevelEdges.Contains(beTop)) flags |= BF_TOP;
  if (FBevelEdges.Contains(beRight)) flags |= BF_RIGHT;
  if (FBevelEdges.Contains(beBottom)) flags |= BF_BOTTOM;
  if (FBevelKind == bkSoft) flags |= BF_SOFT;
  else if (FBevelKind == bkFlat) flags |= BF_FLAT;
  if (!Ctl3D()) flags |= BF_MONO;
  if (edge) ::DrawEdge(dc, &outer, edge, flags);
  ReleaseDC(FHandle, dc);
}

void TWinControl::SetParentBackground(bool v) {
  if (v) FControlStyle += csParentBackground;
  else FControlStyle -= csParentBackground;
  Invalidate();
}

void TWinControl::SetZOrder(bool TopMost) {
  if (!FHandle) return;
  if (!FParent) {
    SetWindowPos(FHandle, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  SetWindowPos(FHandle, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// --- painting

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
  if (!FHandle) return;
  RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TWinControl::WMPaint(TMessage& Message) {
  bool hasGraphicChildren = std::any_of(FControls.begin(), FControls.end(),
                                        [](TControl* c) { return !dynamic_cast<TWinControl*>(c); });
  // A context in WParam means the caller already chose where to draw, so no buffer is used. A
  // system control without windowless children paints itself entirely; otherwise PaintHandler puts
  // its content and the children together.
  if (!FDoubleBuffered || Message.WParam != 0) {
    if (!FControlState.Contains(csCustomPaint) && !hasGraphicChildren) DefaultHandler(Message);
    else PaintHandler(Message);
    return;
  }
  // Double-buffered: paint into a bitmap and copy it.
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(FHandle, &ps);
  RECT r;
  GetClientRect(FHandle, &r);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, r.right, r.bottom);
  HGDIOBJ old = SelectObject(mem, bmp);
  // The background goes into the bitmap too, so the screen does not show it bare. The nested
  // WMPaint gets the memory context in WParam and therefore takes the direct way above instead of
  // buffering again.
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), reinterpret_cast<LPARAM>(mem));
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(mem), 0, 0};
  WMPaint(m);
  BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
  // The old bitmap has to be put back first, since a bitmap still selected into a context cannot
  // be deleted.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  EndPaint(FHandle, &ps);
}

void TWinControl::PaintHandler(TMessage& Message) {
  PAINTSTRUCT ps{};
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  bool own = dc == nullptr;
  if (own) dc = BeginPaint(FHandle, &ps);
  try {
    // The saved state limits the exclusions below to the window's own content. They are undone
    // before PaintControls, or the opaque children could not draw in their own areas.
    int saved = SaveDC(dc);
    // Opaque graphic children paint their own area.
    for (TControl* c : FControls)
      if (!dynamic_cast<TWinControl*>(c) && c->FVisible && c->FControlStyle.Contains(csOpaque))
        ExcludeClipRect(dc, c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->FHeight);
    PaintWindow(dc);
    RestoreDC(dc, saved);
    PaintControls(dc, nullptr);
  } catch (...) {
    if (own) EndPaint(FHandle, &ps);
    throw;
  }
  // Goes only with a BeginPaint made here; a context handed in remains the caller's. The catch
  // block does the same, because a paint that is not ended would leave the window's painting
  // unfinished.
  if (own) EndPaint(FHandle, &ps);
}

// The window's own procedure is asked to draw on the given context. TCustomControl replaces this
// step with its Paint method.
void TWinControl::PaintWindow(HDC DC) {
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
  DefaultHandler(m);
}

// Paints in list order, so later controls cover earlier ones. Each gets its own origin and clip,
// and the saved state is restored after it so that offsets do not add up. Starting from First
// skips those behind it; a First that is not in the list paints nothing.
void TWinControl::PaintControls(HDC DC, TControl* First) {
  auto it = FControls.begin();
  if (First) it = std::find(FControls.begin(), FControls.end(), First);
  for (; it != FControls.end(); ++it) {
    TControl* c = *it;
    if (dynamic_cast<TWinControl*>(c)) continue;
    if (!c->FVisible) continue;
    RECT r{c->FLeft, c->FTop, c->FLeft + c->FWidth, c->FTop + c->FHeight};
    if (!RectVisible(DC, &r)) continue;
    int saved = SaveDC(DC);
    POINT org;
    GetViewportOrgEx(DC, &org);
    SetViewportOrgEx(DC, org.x + c->FLeft, org.y + c->FTop, nullptr);
    IntersectClipRect(DC, 0, 0, c->FWidth, c->FHeight);
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC));
    RestoreDC(DC, saved);
  }
}

void TWinControl::PaintTo(HDC DC, Integer X, Integer Y) {
  HandleNeeded();
  int saved = SaveDC(DC);
  POINT org;
  GetViewportOrgEx(DC, &org);
  SetViewportOrgEx(DC, org.x + X, org.y + Y, nullptr);
  IntersectClipRect(DC, 0, 0, FWidth, FHeight);
  // Frame, background and content, then the children on top.
  SendMessageW(FHandle, WM_PRINT, reinterpret_cast<WPARAM>(DC), PRF_NONCLIENT | PRF_ERASEBKGND);
  // Finds where the client area lies within the window. With the window's left edge at 100 on the
  // screen and the client origin at 104, the drawing of background and content moves 4 to the
  // right, past the border.
  RECT wr, cr;
  GetWindowRect(FHandle, &wr);
  GetClientRect(FHandle, &cr);
  POINT co{0, 0};
  ::ClientToScreen(FHandle, &co);
  SetViewportOrgEx(DC, org.x + X + (co.x - wr.left), org.y + Y + (co.y - wr.top), nullptr);
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(DC), reinterpret_cast<LPARAM>(DC));
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC));
  for (TControl* c : FControls)
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FVisible && w->FHandle) {
      POINT o{org.x + X + (co.x - wr.left), org.y + Y + (co.y - wr.top)};
      w->PaintTo(DC, o.x - org.x + w->FLeft, o.y - org.y + w->FTop);
    }
  RestoreDC(DC, saved);
}

void TWinControl::WMEraseBkgnd(TMessage& Message) {
  // An opaque control covers its area itself, so nothing is filled; the result 1 still tells the
  // system that erasing is done.
  if (FControlStyle.Contains(csOpaque)) {
    Message.Result = 1;
    return;
  }
  RECT r;
  GetClientRect(FHandle, &r);
  ::FillRect(reinterpret_cast<HDC>(Message.WParam), &r, FBrush->Handle());
  Message.Result = 1;
}

void TWinControl::CMColorChanged(TMessage& Message) {
  // WMEraseBkgnd and CNCtlColor both draw with this brush, so it is changed before the repaint is
  // requested and before the children are told.
  FBrush->SetColor(FColor);
  TControl::CMColorChanged(Message);
  TMessage m{CM_PARENTCOLORCHANGED, 0, 0, 0};
  for (TControl* c : std::vector<TControl*>(FControls)) c->WindowProc(m);
}

void TWinControl::FontChanged() { TControl::FontChanged(); }

void TWinControl::CMFontChanged(TMessage& Message) {
  if (FHandle) SendMessageW(FHandle, WM_SETFONT, WPARAM(FFont->Handle()), TRUE);
  TControl::CMFontChanged(Message);
  TMessage m{CM_PARENTFONTCHANGED, 0, 0, 0};
  for (TControl* c : std::vector<TControl*>(FControls)) c->WindowProc(m);
}

void TWinControl::CMEnabledChanged(TMessage& Message) {
  // When this control or one inside it is the active one, the form moves the focus away before the
  // window is disabled below.
  if (!FEnabled && FParent) {
    if (TCustomForm* f = GetParentForm(this); f && ContainsControl(f->ActiveControl())) f->DefocusControl(this, false);
  }
  if (FHandle) EnableWindow(FHandle, FEnabled);
  TControl::CMEnabledChanged(Message);
}

namespace {

// Hands a notification a child window sent its parent back to the child's
// control as the CN_ message Notification; false when From is not another
// control's window (the parent then handles it itself).
bool ReflectToControl(TWinControl* Parent, HWND From, UINT Notification, TMessage& Message) {
  TWinControl* c = FindControl(From);
  if (!c || c == Parent) return false;
  Message.Result = c->Perform(Notification, Message.WParam, Message.LParam);
  return true;
}

}  // namespace

void TWinControl::WMCtlColor(TMessage& Message) {
  // Reflected to the child control whose window asks.
  if (!ReflectToControl(this, reinterpret_cast<HWND>(Message.LParam), CN_BASE + Message.Msg, Message))
    DefaultHandler(Message);
}

// Answers a system control that asks its parent for colours and had the question passed back to
// it. The brush still belongs to FBrush; the system only draws with it.
void TWinControl::CNCtlColor(TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  SetTextColor(dc, ColorToRGB(FFont->Color()));
  SetBkColor(dc, ColorToRGB(FBrush->Color()));
  Message.Result = reinterpret_cast<LRESULT>(FBrush->Handle());
}

void TWinControl::WMCommand(TMessage& Message) {
  // Commands from menus and accelerators come with a null LParam. No control is found for that,
  // and they go to the default handling.
  if (ReflectToControl(this, reinterpret_cast<HWND>(Message.LParam), CN_COMMAND, Message)) return;
  DefaultHandler(Message);
}

void TWinControl::WMNotify(TMessage& Message) {
  auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
  if (!hdr || !ReflectToControl(this, hdr->hwndFrom, CN_NOTIFY, Message)) DefaultHandler(Message);
}

void TWinControl::WMDrawItem(TMessage& Message) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(Message.LParam);
  // For a menu item the structure holds a menu handle where a control's window would be, so that
  // case must not be looked up as a window.
  if (dis && dis->CtlType != ODT_MENU && ReflectToControl(this, dis->hwndItem, CN_DRAWITEM, Message)) return;
  if (dis && dis->CtlType == ODT_MENU && Menus_DrawItem(dis)) {
    Message.Result = 1;
    return;
  }
  DefaultHandler(Message);
}

void TWinControl::WMMeasureItem(TMessage& Message) {
  auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(Message.LParam);
  // This structure names the child by id alone, without a window handle. The id comes from
  // CreateWindowHandle, and the child's handle is known as soon as its first message has been
  // through TovaniWndProc.
  if (mis && mis->CtlType != ODT_MENU) {
    // Found by its id: it may be inside CreateWindowEx still.
    for (TControl* c : FControls)
      if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FHandle && GetDlgCtrlID(w->FHandle) == int(mis->CtlID)) {
        Message.Result = w->Perform(CN_MEASUREITEM, Message.WParam, Message.LParam);
        return;
      }
  }
  if (mis && mis->CtlType == ODT_MENU && Menus_MeasureItem(mis)) {
    Message.Result = 1;
    return;
  }
  DefaultHandler(Message);
}

void TWinControl::WMScroll(TMessage& Message) {
  if (!ReflectToControl(this, reinterpret_cast<HWND>(Message.LParam), CN_BASE + Message.Msg, Message))
    DefaultHandler(Message);
}

void TWinControl::WMSetCursor(TMessage& Message) {
  // Concerns only the client area of this very window. A cursor set for the whole screen goes
  // first, then that of the child under the pointer, then this control's own. If all are crDefault
  // the system shows the arrow of the window class.
  if (reinterpret_cast<HWND>(Message.WParam) == FHandle && LOWORD(Message.LParam) == HTCLIENT) {
    TCursor cursor = Screen ? Screen->Cursor() : crDefault;
    if (cursor == crDefault) {
      POINT p;
      GetCursorPos(&p);
      TControl* c = ControlAtPos(ScreenToClient({p.x, p.y}), false);
      cursor = c ? c->FCursor : FCursor;
      if (c && cursor == crDefault) cursor = FCursor;
    }
    if (cursor != crDefault && Screen) {
      ::SetCursor(Screen->Cursors(cursor));
      Message.Result = 1;
      return;
    }
  }
  DefaultHandler(Message);
}

// --- focus

bool TWinControl::CanFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  // One hidden or disabled control on the way up to the form, the form included, is enough to rule
  // out the focus.
  for (TControl* c = this; c; c = c->FParent) {
    if (!c->FVisible || !c->FEnabled) return false;
    if (c == form) break;
  }
  return true;
}

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (form) {
    form->FocusControl(this);
  } else if (FParentWindow) {
    ::SetFocus(Handle());
  } else {
    // Called for its exception: with neither a form nor a foreign parent window the focus has
    // nowhere to go.
    ValidParentForm(this);
  }
}

bool TWinControl::Focused() { return FHandle && FocusedWindow() == FHandle; }

// The pointer's place, read once for each message while a window procedure is running and directly
// at other times. It is (-1, -1) when the system does not tell, and inside a message that answer
// is kept as well.
TPoint CursorPosInMessage() {
  POINT p;
  if (ProcedureDepth == 0) return GetCursorPos(&p) ? TPoint(p.x, p.y) : TPoint(-1, -1);
  thread_local bool known = false;
  thread_local TInputStamp stamp;
  thread_local TPoint at;
  const TInputStamp now = TInputStamp::Now();
  if (known && stamp == now) return at;
  known = true;
  stamp = now;
  at = GetCursorPos(&p) ? TPoint(p.x, p.y) : TPoint(-1, -1);
  return at;
}

TRect WorkAreaAtPoint(TPoint P) {
  // Within one message the monitors stand as they are: the work area of a
  // monitor the point lies on is read once (two requests to the Wine
  // server each of three; a popup being placed asks four times).
  struct TMonitorArea {
    RECT Monitor, Work;
  };
  thread_local std::vector<TMonitorArea> known;
  thread_local TInputStamp stamp;
  const POINT pt{P.X, P.Y};
  const bool keep = ProcedureDepth > 0;
  if (keep) {
    const TInputStamp now = TInputStamp::Now();
    if (!(stamp == now)) known.clear();
    stamp = now;
    for (const TMonitorArea& m : known)
      if (PtInRect(&m.Monitor, pt)) return TRect(m.Work.left, m.Work.top, m.Work.right, m.Work.bottom);
  }
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  RECT work{};
  // A point outside the monitors gets the nearest one. It lies in none of the remembered
  // rectangles, so it is asked for again each time. Without monitor information the system's
  // general work area serves instead.
  if (HMONITOR monitor = MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST); monitor && GetMonitorInfoW(monitor, &info)) {
    work = info.rcWork;
    if (keep) known.push_back({info.rcMonitor, info.rcWork});
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  }
  return TRect(work.left, work.top, work.right, work.bottom);
}

HWND FocusedWindow() {
  // A window could have gone without its message passing through here, so the handle is tested
  // before it is believed. Otherwise the system is asked, which knows the focus of the calling
  // thread.
  if (FocusKnown && IsWindow(KnownFocus)) return KnownFocus;
  FocusKnown = false;
  return GetFocus();
}

Integer TWinControl::TabOrder() const {
  if (!FParent) return -1;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : Integer(it - list.begin());
}

// The index counts after the control has been taken out: in [A, B, C], moving A to 1 gives [B, A,
// C]. A negative index, or one past the end, puts it last.
void TWinControl::SetTabOrder(Integer v) {
  if (!FParent) return;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  if (v < 0 || v >= Integer(list.size())) list.push_back(this);
  else list.insert(list.begin() + v, this);
}

void TWinControl::SetTabStop(bool v) {
  if (FTabStop == v) return;
  FTabStop = v;
  if (FHandle) {
    LONG s = GetWindowLongW(FHandle, GWL_STYLE);
    SetWindowLongW(FHandle, GWL_STYLE, v ? (s | WS_TABSTOP) : (s & ~WS_TABSTOP));
  }
  Perform(CM_TABSTOPCHANGED);
}

// Each control is followed directly by the controls inside it, so tabbing goes through a container
// before it moves on to the next one.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  for (TWinControl* c : FTabList) {
    List.push_back(c);
    c->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop, bool CheckParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = int(list.size());
  int start = -1;
  auto it = std::find(list.begin(), list.end(), CurControl);
  if (it != list.end()) start = int(it - list.begin());
  // With an unknown or null CurControl the search begins beside the end it comes from. For three
  // controls, forward starts at 2 and the first step leads to 0; backward starts at 0 and the
  // first step leads to 2.
  if (start < 0) start = GoForward ? n - 1 : 0;
  int i = start;
  for (int step = 0; step < n; ++step) {
    i = GoForward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[size_t(i)];
    // Back at the starting control after a full round, there is no other candidate. The first step
    // is exempt, so a list of one control can still answer that control.
    if (c == CurControl && step != 0) break;
    if (c->CanFocus() && (!CheckTabStop || c->FTabStop) && (!CheckParent || c->FParent == this)) return c;
  }
  return nullptr;
}

void TWinControl::SelectFirst() {
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  // Prefers a control with a tab stop and settles for one without it if there is none that can
  // take the focus.
  TWinControl* c = FindNextControl(nullptr, true, true, false);
  if (!c) c = FindNextControl(nullptr, true, false, false);
  if (c) c->SetFocus();
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // With tab stops checked, controls at any depth are candidates. Without that check the search is
  // limited to direct children of this control.
  TWinControl* c = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop);
  if (c) c->SetFocus();
}

void TWinControl::WMSetFocus(TMessage& Message) { DefaultHandler(Message); }

void TWinControl::WMKillFocus(TMessage& Message) { DefaultHandler(Message); }

void TWinControl::CMEnter(TMessage&) { DoEnter(); }
void TWinControl::CMExit(TMessage&) { DoExit(); }
void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::CMCancelMode(TMessage& Message) {
  // Passed to the control holding the mouse inside this window.
  if (TControl* c = GetCaptureControl(); c && c != this && ContainsControl(c)) c->Perform(WM_CANCELMODE);
  (void)Message;
}

void TWinControl::CMFocusChanged(TMessage& Message) { Broadcast(Message); }

// --- keyboard

bool TWinControl::DoKey(TMessage& Message, bool (TWinControl::*FormStep)(TMessage&),
                        void (TWinControl::*Step)(Word&, TShiftState)) {
  // A form with KeyPreview handles the key before the control does, through the step passed for
  // it. A handler takes a key by setting it to 0; a changed key is written back, so the window's
  // procedure receives the new one. True means the key is used up.
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && (form->*FormStep)(Message)) return true;
  Word key = Message.CharCode();
  TShiftState shift = KeyDataToShiftState(Message.LParam);
  (this->*Step)(key, shift);
  Message.CharCode() = key;
  return key == 0;
}

bool TWinControl::DoKeyDown(TMessage& Message) { return DoKey(Message, &TWinControl::DoKeyDown, &TWinControl::KeyDown); }

bool TWinControl::DoKeyUp(TMessage& Message) { return DoKey(Message, &TWinControl::DoKeyUp, &TWinControl::KeyUp); }

bool TWinControl::DoKeyPress(TMessage& Message) {
  char16_t unit = char16_t(Message.WParam);
  char32_t ch = unit;
  // A character outside the basic plane comes as two WM_CHARs: the first
  // half is held until the second comes, so that the handlers see the whole
  // character and the window receives both halves together (PassChar).
  if (unit >= 0xD800 && unit < 0xDC00) {
    FPendingHighSurrogate = unit;
    return true;
  }
  // Joins the two halves: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
  // second half without a first is passed on as it came.
  if (unit >= 0xDC00 && unit < 0xE000 && FPendingHighSurrogate)
    ch = 0x10000 + ((char32_t(FPendingHighSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
  // (A first half that no second half followed is no character: dropped.)
  FPendingHighSurrogate = 0;
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyPressChar(ch)) return true;
  char32_t key = ch;
  KeyPress(key);
  if (key == 0) return true;
  // This can now be a whole character above 0xFFFF, more than a WM_CHAR carries, so it must go to
  // the window through PassChar.
  Message.WParam = WPARAM(key);
  return false;
}

// Splits what DoKeyPress joined: 0x1F600 less 0x10000 is 0xF600, whose upper bits give 0xD83D and
// whose lower ten bits give 0xDE00. A character of the basic plane goes through in one call. The
// answer is that of the last call.
LRESULT PassChar(const TMessage& Message, const std::function<LRESULT(WPARAM)>& Send) {
  auto ch = char32_t(Message.WParam);
  if (ch < 0x10000 || ch > 0x10FFFF) return Send(Message.WParam);
  ch -= 0x10000;
  Send(WPARAM(0xD800 + (ch >> 10)));
  return Send(WPARAM(0xDC00 + (ch & 0x3FF)));
}

void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}
void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}
void TWinControl::KeyPress(char32_t& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::WMKeyDown(TMessage& Message) {
  if (!DoKeyDown(Message)) DefaultHandler(Message);
}
void TWinControl::WMSysKeyDown(TMessage& Message) {
  // Kept from before the handlers run, since they may change the key or set it to 0.
  Word key = Message.CharCode();
  if (!DoKeyDown(Message)) {
    // Alt+F4 closes the window whatever control has the keyboard: the
    // default window procedure asks the top-level window to close, where
    // the procedures of some system controls (Wine's tree view and combo
    // box) drop the key.
    if (key == VK_F4 && (HIWORD(Message.LParam) & KF_ALTDOWN) && !dynamic_cast<TCustomForm*>(this)) {
      Message.Result = DefWindowProcW(Handle(), Message.Msg, Message.WParam, Message.LParam);
      return;
    }
    DefaultHandler(Message);
    return;
  }
  // The window's procedure did not see the key because a handler used it up. Without this notice,
  // letting go of Alt would open the menu bar. Alt itself is no combination and is left out.
  if (key != VK_MENU) AltCombinationTaken(Handle(), Message.LParam);
}

void AltCombinationTaken(HWND Wnd, LPARAM KeyData) {
  // The default window procedure enters the menu bar when Alt is released
  // without another key between; it learns of the other key with one that
  // means nothing else to it.
  if (HIWORD(KeyData) & KF_ALTDOWN) DefWindowProcW(Wnd, WM_SYSKEYDOWN, VK_NONAME, KeyData);
}
void TWinControl::WMKeyUp(TMessage& Message) {
  if (!DoKeyUp(Message)) DefaultHandler(Message);
}
void TWinControl::WMChar(TMessage& Message) {
  if (DoKeyPress(Message)) return;
  // Each half goes to the window as a message of its own, copied from the original so that the key
  // data stays with it.
  Message.Result = PassChar(Message, [&](WPARAM unit) {
    TMessage m = Message;
    m.WParam = unit;
    DefaultHandler(m);
    return m.Result;
  });
}

// Decides whether a key is used up before the window gets it: each early return leaves the result
// at 1, and reaching the end gives 0. The form's shortcuts are asked first, then the parents one
// by one through CM_CHILDKEY, and last the form's dialog keys.
void TWinControl::CNKeyDown(TMessage& Message) {
  Message.Result = 1;
  Word key = Message.CharCode();
  // Menu shortcuts of the form come first.
  if (TCustomForm* form = GetParentForm(this); form && form->IsShortCut(Message)) return;
  if (Perform(CM_CHILDKEY, key, reinterpret_cast<LPARAM>(this)) != 0) return;
  LRESULT mask = 0;
  switch (key) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
  }
  // The control can keep such a key for itself, either by answering CM_WANTSPECIALKEY or through
  // its dialog code: Tab stays with one that reports DLGC_WANTTAB. Other keys have a mask of 0 and
  // skip this step.
  if (mask != 0 && Perform(CM_WANTSPECIALKEY, key, Message.LParam) == 0 &&
      (Perform(WM_GETDLGCODE) & mask) == 0) {
    if (TCustomForm* form = GetParentForm(this); form && form->Perform(CM_DIALOGKEY, key, Message.LParam) != 0) return;
  }
  Message.Result = 0;
}

void TWinControl::CNChar(TMessage& Message) {
  Message.Result = 1;
  // A control that wants characters, an edit for example, keeps the letters typed into it. For the
  // others the form may use the letter, say as an accelerator.
  if ((Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0) {
    if (TCustomForm* form = GetParentForm(this); form && form->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0)
      return;
  }
  Message.Result = 0;
}

void TWinControl::CMChildKey(TMessage& Message) {
  // Climbs to the outermost parent, so any container on the way can take the key by answering
  // nonzero. At the top, without a parent, the result stays as it is.
  if (FParent) Message.Result = FParent->Perform(CM_CHILDKEY, Message.WParam, Message.LParam);
}

void TWinControl::CMDialogKey(TMessage& Message) { Broadcast(Message); }
void TWinControl::CMDialogChar(TMessage& Message) { Broadcast(Message); }

// ---------------------------------------------------------------------------
// TGraphicControl and TCustomControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(new TControlCanvas) {
  FCanvas->SetControl(this);
}

TGraphicControl::~TGraphicControl() { FCanvas->FreeHandle(); }

void TGraphicControl::Dispatch(TMessage& Message) {
  // Comes from the parent's PaintControls, which has already moved the origin to this control and
  // clipped to it. Without a context there is nothing to draw on, as the control has no window of
  // its own.
  if (Message.Msg == WM_PAINT) {
    if (Message.WParam) {
      // Painting inside the parent's paint cycle: draw on its DC.
      FCanvas->DrawOn(reinterpret_cast<HDC>(Message.WParam), [this] { Paint(); });
    }
    return;
  }
  TControl::Dispatch(Message);
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(new TControlCanvas) {
  FCanvas->SetControl(this);
}

TCustomControl::~TCustomControl() {
  // The window must go here and not in the base destructor: by then this class's DestroyWnd would
  // no longer be called and the canvas would be gone.
  FCanvas->FreeHandle();
  DestroyHandle();
}

void TCustomControl::DestroyWnd() {
  // A context obtained for the window has to be given back while the window still exists.
  FCanvas->FreeHandle();
  TWinControl::DestroyWnd();
}

void TCustomControl::PaintWindow(HDC DC) {
  // Drops a context the canvas may hold from drawing outside the paint cycle, so that it draws on
  // the one given here.
  FCanvas->FreeHandle();
  FCanvas->DrawOn(DC, [this] { Paint(); });
}

void TCustomControl::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_PAINT) {
    // The mark makes WMPaint go through PaintHandler and so to Paint, instead of leaving the
    // window to the default procedure. It stays set through the nested pass of double buffering
    // and is removed when a handler throws as well.
    FControlState += csCustomPaint;
    try {
      TWinControl::Dispatch(Message);
    } catch (...) {
      FControlState -= csCustomPaint;
      throw;
    }
    FControlState -= csCustomPaint;
    return;
  }
  TWinControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// THintWindow

TOVANI_IMPLEMENT_CLASS_FACTORY(THintWindow, TCustomControl)

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  // The fields are written directly, so no change messages run during construction. The window
  // stays hidden until ActivateHint.
  FColor = clInfoBk;
  FParentColor = false;
  FBrush->SetColor(FColor);
  FVisible = false;
  if (Screen) FFont->Assign(Screen->HintFont());
  FParentFont = false;
}

void THintWindow::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // A popup style in place of the child style lets CreateWnd accept the missing parent. The
  // extended styles keep the hint above other windows and out of the way of the focus.
  Params.Style = WS_POPUP | WS_BORDER;
  Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  Params.WndParent = nullptr;
  Params.WindowClass.style |= CS_SAVEBITS;
}

TRect THintWindow::CalcHintRect(Integer MaxWidth, const String& AHint, void*) {
  // A bitmap of one pixel merely lends a canvas to measure on; with tfCalcRect the text is not
  // drawn, and the rectangle is set to the size it needs when wrapped at MaxWidth.
  TBitmap scratch(1, 1);
  scratch.Canvas()->Font()->Assign(FFont.get());
  TRect r(0, 0, MaxWidth, 0);
  scratch.Canvas()->TextRect(r, AHint, {tfCalcRect, tfWordBreak, tfNoPrefix, tfLeft});
  // The extra width allows for the window's border and the 2 pixels that Paint keeps free on each
  // side: a text 100 wide gives a rectangle of 106.
  r.Right += 6;
  r.Bottom += 2;
  return r;
}

void THintWindow::ActivateHint(TRect Rect, const String& AHint) {
  FText = AHint;
  // Kept on the work area.
  TRect area = Screen ? Screen->MonitorWorkAreaRect(Rect) : Rect;
  // With a work area from 0 to 1000, a hint from 950 to 1050 is moved to 900 to 1000. The left
  // edge is checked after the right, so a hint wider than the area keeps its beginning visible.
  if (Rect.Right > area.Right) OffsetRect(Rect, area.Right - Rect.Right, 0);
  if (Rect.Left < area.Left) OffsetRect(Rect, area.Left - Rect.Left, 0);
  if (Rect.Bottom > area.Bottom) OffsetRect(Rect, 0, area.Bottom - Rect.Bottom);
  HWND h = Handle();
  SetWindowTextW(h, W(ToUtf16(AHint)));
  // Written directly instead of through SetBounds, which would first apply size limits and ask for
  // alignment. The window is then placed and shown in a single call that leaves the focus where it
  // is.
  FLeft = Rect.Left;
  FTop = Rect.Top;
  FWidth = Rect.Width();
  FHeight = Rect.Height();
  SetWindowPos(h, HWND_TOPMOST, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
  FVisible = true;
  InvalidateRect(h, nullptr, TRUE);
}

void THintWindow::ReleaseHandle() {
  FVisible = false;
  DestroyHandle();
}

// Picks out the messages at which a hint should go: a key, a mouse press or a change of
// activation. Mere movement of the mouse is not among them.
bool THintWindow::IsHintMsg(const MSG& Msg) const {
  switch (Msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP: return true;
  }
  return false;
}

void THintWindow::Paint() {
  TRect r = ClientRect();
  Canvas()->Brush()->SetColor(FColor);
  Canvas()->FillRect(r);
  Canvas()->Font()->Assign(FFont.get());
  // With a clear brush the text is drawn straight onto the fill, without a background box of its
  // own. The rectangle is drawn in by the margin that CalcHintRect allowed for.
  Canvas()->Brush()->SetStyle(bsClear);
  InflateRect(r, -2, -1);
  Canvas()->TextRect(r, FText, {tfWordBreak, tfNoPrefix, tfLeft});
}

void THintWindow::Dispatch(TMessage& Message) {
  // The mouse goes through to the window of this thread that lies beneath, so a hint under the
  // pointer does not catch clicks meant for the control it explains.
  if (Message.Msg == WM_NCHITTEST) {
    Message.Result = HTTRANSPARENT;
    return;
  }
  TCustomControl::Dispatch(Message);
}
