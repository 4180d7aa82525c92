// The base of the editors' popup windows: the list of open popups, focus
// and modal rules, and the thread hooks that close popups when the user
// clicks elsewhere, switches to another application, or their owner goes.
#include <algorithm>

#include "cxContainer.h"

// Runs the life of a popup from placing and showing to closing, and watches the thread's messages
// meanwhile. Popup() works out the bounds, enters the window in GOpenPopups, shows it and, in
// modal mode, pumps messages until it is gone; ClosePopup() takes it off the list before hiding
// it. The first entry in the list installs three thread hooks and the last removal takes them out.
// The hooks scan the list and call ClosePopup, which changes that same list, so the scans start
// over, stop, or work on a copy after closing something. A popup opened from a control inside
// another popup counts as part of that popup.
TOVANI_IMPLEMENT_CLASS(TcxCustomPopupWindow, TcxPopupWindow)

namespace {
// In opening order, the newest at the back. The pointers are not owned; the popup's destructor
// takes itself out.
std::vector<TcxCustomPopupWindow*> GOpenPopups;
// Every constructed popup, open or not, because a hidden popup can still have a window that
// PopupOwnerWindow must recognize.
std::vector<TcxCustomPopupWindow*> GAllPopups;
HHOOK GCallWndProcHook = nullptr, GGetMessageHook = nullptr, GMouseHook = nullptr;
Integer GActivationLock = 0;
// While above 0, a caption deactivation sent to a window of this thread is swallowed, whichever
// window it is. Popup() and CheckClick raise it while they move activation around, and each raise
// needs its matching decrement.
Integer GCaptionLock = 0;

bool IsPopupInList(const TWinControl* AControl) {
  return std::find(GOpenPopups.begin(), GOpenPopups.end(), AControl) != GOpenPopups.end();
}

TCustomForm* OwnerForm(TcxCustomPopupWindow* APopup) {
  return APopup->OwnerControl() ? GetParentForm(APopup->OwnerControl()) : nullptr;
}

bool OwnerAlive(TcxCustomPopupWindow* APopup) {
  TWinControl* owner = APopup->OwnerControl();
  return owner && !owner->ComponentState().Contains(csDestroying);
}

// One message to a window is answered TRUE without reaching it: its window
// procedure is replaced by one that puts the old one back and answers.
constexpr wchar_t kSavedProcProp[] = L"cxSwallowedWndProc";
LRESULT CALLBACK SwallowOnceProc(HWND AWnd, UINT, WPARAM, LPARAM) {
  auto old = reinterpret_cast<LONG_PTR>(GetPropW(AWnd, kSavedProcProp));
  RemovePropW(AWnd, kSavedProcProp);
  if (old) SetWindowLongPtrW(AWnd, GWLP_WNDPROC, old);
  // For WM_NCACTIVATE, TRUE lets the activation change proceed, while the caption is not redrawn
  // because the old procedure did not run.
  return 1;
}
void SwallowNextMessage(HWND AWnd) {
  // A window already prepared is left alone; a second exchange would store SwallowOnceProc as the
  // procedure to restore.
  if (!AWnd || GetPropW(AWnd, kSavedProcProp)) return;
  LONG_PTR old = SetWindowLongPtrW(AWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SwallowOnceProc));
  SetPropW(AWnd, kSavedProcProp, reinterpret_cast<HANDLE>(old));
}

bool IsPopupOwnerForm(HWND AWnd) {
  for (TcxCustomPopupWindow* p : GOpenPopups) {
    TCustomForm* f = OwnerForm(p);
    if (f && f->HandleAllocated() && f->Handle() == AWnd) return true;
  }
  return false;
}

// Hiding the popup can deactivate it; with the lock held, Deactivate() does not go on to close
// further popups.
void CloseWithDeactivateLock(TcxCustomPopupWindow* APopup) {
  APopup->LockDeactivate(true);
  APopup->ClosePopup();
  APopup->LockDeactivate(false);
}

// Sees messages sent to the thread's windows just before they arrive. Such a hook cannot change or
// stop a message, which is why WM_NCACTIVATE is dealt with by swapping the window procedure.
LRESULT CALLBACK CallWndProcHook(int ACode, WPARAM AWParam, LPARAM ALParam) {
  if (ACode == HC_ACTION && !GOpenPopups.empty()) {
    const CWPSTRUCT& m = *reinterpret_cast<CWPSTRUCT*>(ALParam);
    switch (m.message) {
      case WM_ACTIVATEAPP:
        if (!m.wParam) {
          // Another application became active.
          bool again = true;
          // Closing a popup erases it from the vector being walked, so the scan starts again after
          // each one and ends with a pass that closes nothing.
          while (again) {
            again = false;
            for (TcxCustomPopupWindow* p : GOpenPopups) {
              if (TCustomForm* f = OwnerForm(p); f && f->HandleAllocated())
                PostMessageW(f->Handle(), WM_NCACTIVATE, FALSE, 0);
              // A popup that holds the focus and is active stays open, as does one whose window is
              // disabled, for example beneath a modal dialog.
              if ((!p->CaptureFocus() || !p->Active()) && p->HandleAllocated() && IsWindowEnabled(p->Handle())) {
                p->ClosePopup();
                if (TcxContainer* c = cxContainerOfControl(p->OwnerControl())) c->UpdateStateFromCursor();
                again = true;
                break;
              }
            }
          }
        }
        break;
      case WM_DESTROY:
        for (TcxCustomPopupWindow* p : GOpenPopups)
          if (p->HandleAllocated() && p->Handle() == m.hwnd) {
            p->ClosePopup();
            // The list has just changed, so the loop must end here.
            break;
          }
        break;
      case WM_CLOSE:
        // Walks a copy, since closing edits the list. The first popup that contains the window
        // decides; failing that, the first one that leaves the focus with its living owner does.
        for (TcxCustomPopupWindow* p : std::vector<TcxCustomPopupWindow*>(GOpenPopups)) {
          if (cxHasWindow(p, m.hwnd, true)) {
            // CloseQuery may refuse; the popup then stays open, and the owner's window gets no
            // WM_CLOSE below.
            if (p->CloseQuery()) p->ClosePopup();
            if (!p->IsOpen() && p->CaptureFocus() && OwnerAlive(p) && p->OwnerControl()->HandleAllocated()) {
              // Alt+F4 on the popup closes the owner's window too.
              HWND top = GetAncestor(p->OwnerControl()->Handle(), GA_ROOT);
              if (top) PostMessageW(top, WM_CLOSE, 0, 0);
            }
            break;
          }
          if (!p->CaptureFocus() && OwnerAlive(p)) {
            TCustomForm* f = OwnerForm(p);
            if (!f || !f->HandleAllocated() || f->Handle() == m.hwnd) p->ClosePopup();
            break;
          }
        }
        break;
      case WM_SHOWWINDOW:
        if (!m.wParam) {
          // The owner is hidden: its popup and every one opened after it close.
          for (size_t i = GOpenPopups.size(); i-- > 0;) {
            TWinControl* owner = GOpenPopups[i]->OwnerControl();
            if (owner && owner->HandleAllocated() && owner->Handle() == m.hwnd) {
              // Copied before closing and closed newest first: with A, B, C open and B's owner
              // hidden, C closes, then B, and A stays.
              std::vector<TcxCustomPopupWindow*> closing(GOpenPopups.begin() + ptrdiff_t(i), GOpenPopups.end());
              for (auto it = closing.rbegin(); it != closing.rend(); ++it) (*it)->ClosePopup();
              break;
            }
          }
        }
        break;
      case WM_WINDOWPOSCHANGED: {
        bool again = true;
        while (again) {
          again = false;
          for (TcxCustomPopupWindow* p : GOpenPopups) {
            TWinControl* owner = p->OwnerControl();
            // IsWindowVisible is also false when a parent of the owner is hidden, so that case
            // closes the popup as well.
            if (owner && owner->HandleAllocated() && owner->Handle() == m.hwnd && !IsWindowVisible(m.hwnd)) {
              p->ClosePopup();
              again = true;
              break;
            }
          }
        }
        break;
      }
      case WM_NCACTIVATE:
        // The owner's form keeps its active caption while its popup is open.
        if (!m.wParam && (GCaptionLock > 0 || IsPopupOwnerForm(m.hwnd))) SwallowNextMessage(m.hwnd);
        break;
    }
  }
  return CallNextHookEx(GCallWndProcHook, ACode, AWParam, ALParam);
}

LRESULT CALLBACK GetMessageHook(int ACode, WPARAM AWParam, LPARAM ALParam) {
  // Acts when the message is really taken from the queue; a mere peek leaves it unchanged.
  if (ACode == HC_ACTION && AWParam == PM_REMOVE && !GOpenPopups.empty()) {
    MSG& m = *reinterpret_cast<MSG*>(ALParam);
    if (m.message == WM_SYSKEYDOWN) {
      TcxCustomPopupWindow* last = GOpenPopups.back();
      // The newest popup decides. Alt+Down passes, while an Alt+letter that would open a menu of
      // the form becomes WM_NULL. A modal popup that holds the focus gets its system keys
      // unfiltered.
      if ((!last->CaptureFocus() || !last->ModalMode()) && !last->IsSysKeyAccepted(Word(m.wParam)))
        m.message = WM_NULL;
    }
  }
  return CallNextHookEx(GGetMessageHook, ACode, AWParam, ALParam);
}

bool IsClickMessage(WPARAM AMsg) {
  switch (AMsg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN: case WM_NCRBUTTONDBLCLK: case WM_NCMBUTTONDOWN: case WM_NCMBUTTONDBLCLK:
      return true;
    default:
      return false;
  }
}

bool IsLeftClick(WPARAM AMsg) {
  return AMsg == WM_LBUTTONDOWN || AMsg == WM_LBUTTONDBLCLK || AMsg == WM_NCLBUTTONDOWN || AMsg == WM_NCLBUTTONDBLCLK;
}

// Closes the popups a click elsewhere ends; false: the click is discarded.
bool CheckClick(HWND AWnd, UINT AMsg, TPoint P) {
  bool result = true;
  // Closing popups shifts activation; the lock keeps captions from flickering to inactive
  // meanwhile.
  ++GCaptionLock;
  bool again = true;
  while (again) {
    again = false;
    for (TcxCustomPopupWindow* p : GOpenPopups) {
      // A click inside the popup, or inside one nested in it, does not end it. With B opened from
      // A, a click in B closes neither, while a click in A closes B alone.
      if ((p->CaptureFocus() && !p->Active()) || cxHasWindow(p, AWnd, true)) continue;
      TWinControl* owner = p->OwnerControl();
      TCustomForm* form = OwnerForm(p);
      auto* formPopup = dynamic_cast<TcxCustomPopupWindow*>(form);
      // The click is in the owner's form, or that form is itself a popup that has already closed,
      // which leaves this one without a base.
      if ((owner && cxIsWindowInControlForm(owner, AWnd)) || (formPopup && !formPopup->IsOpen())) {
        TRect ownerBounds = p->GetOwnerScreenBounds();
        // With no bounds given for the owner, its whole window counts as the owner area.
        if (ownerBounds.IsEmpty() && owner && owner->HandleAllocated()) {
          RECT r;
          GetWindowRect(owner->Handle(), &r);
          ownerBounds = TRect(r.left, r.top, r.right, r.bottom);
        }
        // A left click on the owner itself is not put to ConsumesClosingClick, so it normally goes
        // through to the owner after the popup has closed.
        bool ownerClick = IsLeftClick(AMsg) && owner && cxHasWindow(owner, AWnd, true) && ownerBounds.Contains(P);
        if (!ownerClick && p->ConsumesClosingClick(AWnd, AMsg, KeyboardStateToShiftState(), P)) result = false;
        CloseWithDeactivateLock(p);
        // Closing runs handlers that may hide the owner or begin its destruction; the click has
        // then lost its target and is discarded.
        if (ownerClick && (!OwnerAlive(p) || !owner->Visible())) result = false;
        // The list changed, so the scan begins again; popups the click does not concern are passed
        // over each time.
        again = true;
        break;
      }
      // For an MDI child, a click on the main form, its client area or another child lies outside
      // the owner's form, yet ends the popup too.
      if (form && form->FormStyle() == fsMDIChild && Application && Application->MainForm()) {
        TCustomForm* frame = Application->MainForm();
        bool mdi = frame->HandleAllocated() &&
                   (AWnd == frame->Handle() || AWnd == frame->ClientHandle() || IsChild(frame->Handle(), AWnd));
        if (mdi) {
          if (p->ConsumesClosingClick(AWnd, AMsg, KeyboardStateToShiftState(), P)) result = false;
          CloseWithDeactivateLock(p);
          again = true;
          break;
        }
      }
    }
  }
  --GCaptionLock;
  return result;
}

LRESULT CALLBACK MouseHook(int ACode, WPARAM AWParam, LPARAM ALParam) {
  if (ACode == HC_ACTION && !GOpenPopups.empty() && IsClickMessage(AWParam)) {
    const MOUSEHOOKSTRUCT& m = *reinterpret_cast<MOUSEHOOKSTRUCT*>(ALParam);
    // A nonzero result from a mouse hook makes Windows drop the click.
    if (!CheckClick(m.hwnd, UINT(AWParam), TPoint(m.pt.x, m.pt.y))) return 1;
  }
  return CallNextHookEx(GMouseHook, ACode, AWParam, ALParam);
}

// The hooks live while popups are open.
void UpdateHooks() {
  DWORD thread = GetCurrentThreadId();
  // GCallWndProcHook stands for all three hooks here: they are set and removed together, and for
  // the current thread alone.
  if (!GOpenPopups.empty() && !GCallWndProcHook) {
    GCallWndProcHook = SetWindowsHookExW(WH_CALLWNDPROC, CallWndProcHook, nullptr, thread);
    GGetMessageHook = SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, thread);
    GMouseHook = SetWindowsHookExW(WH_MOUSE, MouseHook, nullptr, thread);
  } else if (GOpenPopups.empty() && GCallWndProcHook) {
    UnhookWindowsHookEx(GCallWndProcHook);
    UnhookWindowsHookEx(GGetMessageHook);
    UnhookWindowsHookEx(GMouseHook);
    GCallWndProcHook = GGetMessageHook = GMouseHook = nullptr;
  }
}

void AddOpen(TcxCustomPopupWindow* P) {
  if (!IsPopupInList(P)) GOpenPopups.push_back(P);
  UpdateHooks();
}

void RemoveOpen(TcxCustomPopupWindow* P) {
  // Does nothing for a popup that is not listed, so the destructor can call it without asking
  // first.
  GOpenPopups.erase(std::remove(GOpenPopups.begin(), GOpenPopups.end(), P), GOpenPopups.end());
  UpdateHooks();
}

// The framework's owner-window hook: a window inside an editor popup
// belongs to the popup's owner control.
HWND PopupOwnerWindow(HWND AWnd) {
  for (TcxCustomPopupWindow* p : GAllPopups)
    if (p->HandleAllocated() && (p->Handle() == AWnd || IsChild(p->Handle(), AWnd)) && p->OwnerControl() &&
        p->OwnerControl()->HandleAllocated())
      return p->OwnerControl()->Handle();
  // A window outside the popups is its own answer.
  return AWnd;
}

const bool GOwnerWindowHookSet = (cxGetOwnerWindowHook = &PopupOwnerWindow, true);
}  // namespace

bool cxPopupHooksInstalled() { return GCallWndProcHook != nullptr; }

// Sets the hook again after a shutdown has cleared it; the initializer above runs just once.
void cxContainerPopupsStartup() { cxGetOwnerWindowHook = &PopupOwnerWindow; }

void cxContainerPopupsShutdown() {
  // Newest first, so nested popups close before those they were opened from. The removal below
  // makes sure the loop ends.
  while (!GOpenPopups.empty()) {
    TcxCustomPopupWindow* p = GOpenPopups.back();
    p->ClosePopup();
    // A popup that would not close leaves the list anyway.
    if (!GOpenPopups.empty() && GOpenPopups.back() == p) RemoveOpen(p);
  }
  // Cleared only if it is still this function, so a hook set by other code survives.
  if (cxGetOwnerWindowHook == &PopupOwnerWindow) cxGetOwnerWindowHook = nullptr;
}

bool cxHasWindow(TWinControl* AControl, HWND AWnd, bool AIncludeInner) {
  // Limits the recursion below, which could otherwise run forever if popups own each other in a
  // ring.
  static Integer depth = 0;
  if (!AControl || !AWnd || !AControl->HandleAllocated() || depth > 16) return false;
  HWND h = AControl->Handle();
  if (AWnd == h) return true;
  if (!AIncludeInner) return false;
  if (IsChild(h, AWnd)) return true;
  ++depth;
  bool found = false;
  for (TcxCustomPopupWindow* p : GOpenPopups) {
    TWinControl* owner = p->OwnerControl();
    if (p == AControl || !owner || !owner->HandleAllocated()) continue;
    // Follows the chain of owners: a popup opened from AControl or one of its children is searched
    // as if it were part of it, and so are the popups opened from there.
    if ((owner == AControl || IsChild(h, owner->Handle())) && cxHasWindow(p, AWnd, true)) {
      found = true;
      break;
    }
  }
  --depth;
  return found;
}

bool cxIsWindowInControlForm(TWinControl* AControl, HWND AWnd) {
  TCustomForm* form = AControl ? GetParentForm(AControl) : nullptr;
  if (!form || !form->HandleAllocated() || !AWnd) return false;
  HWND f = form->Handle();
  if (AWnd == f || IsChild(f, AWnd)) return true;
  // A form parented in a foreign window: that window's whole tree counts.
  if (!form->Parent() && form->ParentWindowHandle()) return GetAncestor(AWnd, GA_ROOT) == GetAncestor(f, GA_ROOT);
  return false;
}

// ---------------------------------------------------------------------------
// TcxCustomPopupWindow

TcxCustomPopupWindow::TcxCustomPopupWindow(TWinControl* AOwnerControl) : FOwnerControl(AOwnerControl) {
  SetFormStyle(fsNormal);
  SetVisible(false);
  SetKeyPreview(true);
  FStyle.reset(CreateStyle());
  FStyle->OnChanged = [this](TObject* Sender) { StyleChanged(Sender); };
  FViewInfo.reset(CreateViewInfo());
  GAllPopups.push_back(this);
}

TcxCustomPopupWindow::~TcxCustomPopupWindow() {
  // Done first, so that code holding a TcxObjectLinkGuard, such as the modal loop in Popup(),
  // finds the popup gone and stops.
  cxInvalidateObjectLinks(this);
  RemoveOpen(this);
  GAllPopups.erase(std::remove(GAllPopups.begin(), GAllPopups.end(), this), GAllPopups.end());
  // The handler captured this object, so it is detached before the style is torn down.
  if (FStyle) FStyle->OnChanged = nullptr;
}

bool TcxCustomPopupWindow::IsPopupOpen(const TWinControl* AControl) { return IsPopupInList(AControl); }
Integer TcxCustomPopupWindow::OpenPopupCount() { return Integer(GOpenPopups.size()); }
// A bad index throws std::out_of_range; a negative one becomes a huge size_t and is caught the
// same way.
TcxCustomPopupWindow* TcxCustomPopupWindow::OpenPopup(Integer AIndex) { return GOpenPopups.at(size_t(AIndex)); }

bool TcxCustomPopupWindow::IsVisible() const { return Visible(); }

void TcxCustomPopupWindow::SetCaptureFocus(bool Value) {
  if (FCaptureFocus == Value) return;
  bool open = IsOpen();
  if (open) ClosePopup();
  FCaptureFocus = Value;
  // CreateParams picks the window styles from this setting, so an existing window must be made
  // anew. An open popup is closed before that and shown again with the same control.
  if (HandleAllocated()) RecreateWnd();
  if (open) Popup(FFocusedControl);
}

void TcxCustomPopupWindow::SetIsTopMost(bool Value) {
  if (FTopMost == Value) return;
  bool open = IsOpen();
  if (open) ClosePopup();
  FTopMost = Value;
  if (HandleAllocated()) RecreateWnd();
  if (open) Popup(FFocusedControl);
}

bool TcxCustomPopupWindow::HasMouseCapture() { return HandleAllocated() && GetCapture() == Handle(); }

// The range covers Page Up, Page Down, End, Home and the four arrows, so Alt+Down and Alt+F4 reach
// the editor.
bool TcxCustomPopupWindow::IsSysKeyAccepted(Word Key) { return (Key >= VK_PRIOR && Key <= VK_DOWN) || Key == VK_F4; }

bool TcxCustomPopupWindow::Focused() {
  if (!IsOpen() || !FCaptureFocus || !HandleAllocated()) return false;
  HWND f = FocusedWindow();
  return f && (f == Handle() || IsChild(Handle(), f));
}

TRect TcxCustomPopupWindow::GetOwnerScreenBounds() {
  TRect R = TcxPopupWindow::GetOwnerScreenBounds();
  if (OwnerParent() || !FOwnerControl || !FOwnerControl->HandleAllocated()) return R;
  // Bounds given in the coordinates of a child-style owner's parent.
  if (cxIsChildStyleWindow(FOwnerControl->Handle()) && FOwnerControl->Parent() && !R.IsEmpty())
    return TRect(FOwnerControl->Parent()->ClientToScreen(R.TopLeft()),
                 FOwnerControl->Parent()->ClientToScreen(R.BottomRight()));
  return R;
}

// Cuts the popup to the work area of the monitor instead of pushing it aside. At X -20 with a
// width of 200 and an area starting at 0, it moves to 0 and becomes 180 wide, which keeps its
// right edge in place.
void TcxCustomPopupWindow::AdjustPosition(TPoint& APosition) {
  if (!CalculateSize()) return;
  TRect area = WorkAreaAt(APosition);
  Integer w = Width(), h = Height();
  if (APosition.X < area.Left) {
    w -= area.Left - APosition.X;
    APosition.X = area.Left;
  }
  if (APosition.Y < area.Top) {
    h -= area.Top - APosition.Y;
    APosition.Y = area.Top;
  }
  h = std::min(h, area.Bottom - APosition.Y);
  w = std::min(w, area.Right - APosition.X);
  Integer asked = h;
  SetBounds(Left(), Top(), std::max(w, 0), std::max(h, 0));
  // The window may settle on another height than asked. At the top of the area the difference
  // moves it down, so the bottom edge stays: asked 150, got 140, Y grows by 10.
  if (Height() != asked && APosition.Y == area.Top) APosition.Y += asked - Height();
}

void TcxCustomPopupWindow::Popup(TWinControl* AFocusedControl) {
  if (IsOpen() || !FOwnerControl || !FOwnerControl->HandleAllocated() || !IsWindowVisible(FOwnerControl->Handle()))
    return;
  InheritOwnerFont();
  AdjustSizeToControls();
  TPoint p(Left(), Top());
  CalcPosition(p);
  AdjustPosition(p);
  ++GCaptionLock;
  // Listed before it is shown, so the hooks already run when activation moves and the owner's
  // caption can be kept.
  AddOpen(this);
  DoShowing();
  // Width and height are read after DoShowing, so a size set by its handlers is used; the position
  // stays the calculated one.
  SetBounds(p.X, p.Y, Width(), Height());
  if (FCaptureFocus) {
    Show();
  } else {
    SetVisible(true);
  }
  // Puts the window back in place should showing it have changed the bounds.
  SetBounds(p.X, p.Y, Width(), Height());
  if (!FCaptureFocus) {
    // Merely remembered, for when the popup is shown again; the focus stays where it is.
    FFocusedControl = AFocusedControl;
  } else {
    // A control that can take the focus and is a tab stop gets it. One that cannot is replaced by
    // the first tab stop in the popup, and with no control given the popup itself is used.
    TWinControl* target = nullptr;
    if (AFocusedControl && AFocusedControl->CanFocus() && AFocusedControl->TabStop())
      target = AFocusedControl;
    else if (AFocusedControl)
      target = FindNextControl(nullptr, true, true, false);
    FFocusedControl = target ? target : this;
    ++GActivationLock;
    if (FFocusedControl->CanFocus()) FFocusedControl->SetFocus();
    --GActivationLock;
  }
  TCustomForm* form = OwnerForm(this);
  // A popup that leaves the focus alone must lie above its still active owner. One that takes it
  // goes topmost just when its form does, or when there is no form.
  bool topmost = !form || form->FormStyle() == fsStayOnTop || !FCaptureFocus;
  SetWindowPos(Handle(), topmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
               SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  --GCaptionLock;
  // A result left from an earlier showing would end the modal loop at once.
  SetModalResult(mrNone);
  DoShowed();
  if (!FCaptureFocus || !FModalMode) return;
  // Handlers run by the loop may free the popup; the link is asked before members are read again.
  TcxObjectLinkGuard link(this);
  while (link.Alive() && Visible() && Application && !Application->Terminated()) {
    MSG m;
    // Looks without removing, then takes Alt alone, Alt+Enter and Alt+Space off the queue, so they
    // do not open a menu while the popup is modal.
    if (PeekMessageW(&m, nullptr, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_NOREMOVE) &&
        (m.wParam == VK_RETURN || m.wParam == VK_MENU || m.wParam == VK_SPACE))
      PeekMessageW(&m, nullptr, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_REMOVE);
    if (ModalResult() != mrNone) {
      if (CloseQuery()) {
        CloseAfterModalResult();
        if (!link.Alive() || !Visible()) break;
      } else {
        // The close was refused, so the result is reset and the loop goes on waiting.
        SetModalResult(mrNone);
      }
    }
    Application->HandleMessage();
  }
}

void TcxCustomPopupWindow::ClosePopup() {
  if (!IsOpen()) return;
  ++GActivationLock;
  // Off the list before the window is hidden, so hook scans set off by hiding no longer find this
  // popup.
  RemoveOpen(this);
  DoClosing();
  if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
  Hide();
  DoClosed();
  HWND capture = GetCapture();
  // Capture is released only if it lies in this popup; another window's capture is left alone.
  if (capture && HandleAllocated() && (capture == Handle() || IsChild(Handle(), capture))) ReleaseCapture();
  --GActivationLock;
  // With the list empty the hooks are gone, so this deactivation is not swallowed. It turns off
  // the caption that was kept active while the popup was open, if the form is not the active
  // window.
  if (GOpenPopups.empty()) {
    TCustomForm* form = OwnerForm(this);
    if (form && form->HandleAllocated() && GetActiveWindow() != form->Handle())
      SendMessageW(form->Handle(), WM_NCACTIVATE, FALSE, 0);
  }
}

// Posted, so the popup closes after the current handler has returned, which suits a request from
// one of its own controls.
void TcxCustomPopupWindow::PostCloseRequest(TcxCustomPopupWindow* APopup) {
  if (APopup && APopup->HandleAllocated()) PostMessageW(APopup->Handle(), DXM_CLOSEPOPUPWINDOW, 0, 0);
}

// Closes popups from the newest back to the one that is now active. If B was opened from A and A
// becomes active, B closes and the walk stops at A.
void TcxCustomPopupWindow::Deactivate() {
  TForm::Deactivate();
  if (DeactivateLocked()) return;
  HWND active = GetActiveWindow();
  std::vector<TcxCustomPopupWindow*> open = GOpenPopups;
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    TcxCustomPopupWindow* p = *it;
    // Closing one popup may have closed others that are still in the copy.
    if (!IsPopupInList(p)) continue;
    if (p->HandleAllocated() && p->Handle() == active) break;
    if (p->Enabled() && !p->DeactivateLocked()) p->ClosePopup();
  }
  if (!GOpenPopups.empty()) ClosePopup();
}

void TcxCustomPopupWindow::AdjustClientRect(TRect& Rect) {
  TcxPopupWindow::AdjustClientRect(Rect);
  if (!FViewInfo->ClientRect.IsEmpty()) Rect = FViewInfo->ClientRect;
}

void TcxCustomPopupWindow::CreateHandle() {
  // While the window is made the hooks count it as open.
  bool added = !IsOpen();
  // Entered directly instead of through AddOpen, so creating a window does not install the hooks
  // by itself.
  if (added) GOpenPopups.push_back(this);
  try {
    TcxPopupWindow::CreateHandle();
  } catch (...) {
    if (added) GOpenPopups.erase(std::remove(GOpenPopups.begin(), GOpenPopups.end(), this), GOpenPopups.end());
    throw;
  }
  if (added) GOpenPopups.erase(std::remove(GOpenPopups.begin(), GOpenPopups.end(), this), GOpenPopups.end());
}

void TcxCustomPopupWindow::CreateParams(TCreateParams& Params) {
  TcxPopupWindow::CreateParams(Params);
  TCustomForm* form = OwnerForm(this);
  if (FCaptureFocus) {
    // The form owns the window, so Windows keeps the popup above it.
    if (form && form->HandleAllocated()) Params.WndParent = form->Handle();
    Params.Style = (Params.Style & ~DWORD(WS_CHILD)) | WS_POPUP;
    Params.ExStyle &= ~DWORD(WS_EX_TOPMOST);
    if (FTopMost && (!form || form->FormStyle() == fsStayOnTop)) Params.ExStyle |= WS_EX_TOPMOST;
  } else {
    Params.Style = WS_CHILD;
    Params.ExStyle = WS_EX_TOOLWINDOW;
    // A child window cannot be created without a parent, so the message window serves until
    // CreateWnd moves the popup to the desktop.
    if (!Params.WndParent && cxGetMessageWindow()) Params.WndParent = cxGetMessageWindow()->Handle();
  }
  Params.Style |= WS_CLIPCHILDREN;
}

void TcxCustomPopupWindow::CreateWnd() {
  TcxPopupWindow::CreateWnd();
  // A popup that leaves the focus where it is lives on the desktop.
  if (!FCaptureFocus && HandleAllocated()) ::SetParent(Handle(), GetDesktopWindow());
}

void TcxCustomPopupWindow::KeyDown(Word& Key, TShiftState Shift) {
  // Escape during a mouse drag ends the drag; the key is used up, so it does not act on the popup
  // as well.
  if (Key == VK_ESCAPE && HasMouseCapture()) {
    ReleaseCapture();
    Key = 0;
    return;
  }
  TcxPopupWindow::KeyDown(Key, Shift);
}

void TcxCustomPopupWindow::Paint() {
  FViewInfo->Bounds = TRect(0, 0, Width(), Height());
  // An empty client rectangle means no layout was set; the whole window then becomes the client
  // area, without a border.
  if (FViewInfo->ClientRect.IsEmpty()) {
    FViewInfo->BorderRect = FViewInfo->Bounds;
    FViewInfo->ClientRect = FViewInfo->Bounds;
    FViewInfo->BorderStyle = cbsNone;
  }
  FViewInfo->BackgroundColor = FStyle->Color();
  FViewInfo->PaintOn(cxCanvas());
  PaintFrame();
}

void TcxCustomPopupWindow::VisibleChanged() {
  TcxPopupWindow::VisibleChanged();
  if (Visible() || !FCaptureFocus || !FOwnerControl || !OwnerAlive(this)) return;
  TCustomForm* form = OwnerForm(this);
  // The owner gets the focus back when its form still has it.
  if (form && form->Active() && !form->ComponentState().Contains(csDesigning) && FOwnerControl->CanFocus())
    FOwnerControl->SetFocus();
}

void TcxCustomPopupWindow::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ACTIVATEAPP:
      // The window-procedure hook decides what an application switch closes.
      DefaultHandler(Message);
      return;
    case WM_ERASEBKGND:
      if (!ErasesBackground()) {
        // Tells Windows that the background is dealt with, which avoids a flash before Paint.
        Message.Result = 1;
        return;
      }
      break;
    case DXM_CLOSEPOPUPWINDOW:
      // Raised for the length of the close, so handlers can tell a requested close from a direct
      // one.
      FClosingByMessage = true;
      LockDeactivate(true);
      ClosePopup();
      LockDeactivate(false);
      FClosingByMessage = false;
      // Sent directly, so the owner runs its focus handling even when it already has the focus and
      // Windows would send nothing.
      if (FOwnerControl && FOwnerControl->HandleAllocated()) SendMessageW(FOwnerControl->Handle(), WM_SETFOCUS, 0, 0);
      return;
    case DXM_SHOWPOPUPWINDOW:
      Popup(FFocusedControl);
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      break;
  }
  TcxPopupWindow::Dispatch(Message);
}
