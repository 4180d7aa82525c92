// The Windows side of the display focus: waits for a shown form's X window.
#include "DisplayFocus.h"

#include <windows.h>
#include "ExtCtrls.h"
#include "Forms.h"

namespace {

// Wine's X11 driver names the X window of a top-level window in this
// property once the window exists on the display.
uint32_t XWindowOf(HWND h) {
  return uint32_t(reinterpret_cast<uintptr_t>(GetPropW(h, reinterpret_cast<LPCWSTR>(u"__wine_x11_whole_window"))));
}

// The timer of one form: removed with the form, or once it is done.
class TDisplayFocusTimer : public TTimer {
 public:
  explicit TDisplayFocusTimer(TCustomForm* Form) : TTimer(Form), FForm(Form) {
    SetEnabled(false);
    SetInterval(50);
    OnTimer = [this](TObject*) { Tick(); };
  }
  void Start() {
    FTries = 0;
    SetEnabled(true);
  }

 private:
  void Tick() {
    if (!FForm->HandleAllocated()) return;
    HWND h = FForm->Handle();
    uint32_t xWindow = XWindowOf(h);
    bool settled = xWindow && GetForegroundWindow() == h && TakeDisplayFocus(xWindow);
    // A window that cannot be shown within ten seconds is not waited for.
    if (settled || ++FTries >= 200) SetEnabled(false);
  }
  TCustomForm* FForm;
  int FTries = 0;
};

TDisplayFocusTimer* TimerOf(TCustomForm* Form) {
  for (Integer i = 0; i < Form->ComponentCount(); ++i)
    if (auto* timer = dynamic_cast<TDisplayFocusTimer*>(Form->Components(i))) return timer;
  return nullptr;
}

}  // namespace

uint32_t XWindowOfForm(TCustomForm* Form) {
  return Form && Form->HandleAllocated() ? XWindowOf(Form->Handle()) : 0;
}

void TakeDisplayFocusWhenShown(TCustomForm* Form) {
  if (!Form) return;
  TDisplayFocusTimer* timer = TimerOf(Form);
  if (!timer) timer = new TDisplayFocusTimer(Form);
  timer->Start();
}

bool HandDisplayFocusNow(TCustomForm* Form, unsigned TimeoutMs) {
  if (!Form || !Form->HandleAllocated()) return false;
  const DWORD start = GetTickCount();
  DWORD asked = start - 1000;
  for (;;) {
    // Wine maps the window and reads the display's focus events while it
    // looks for sent messages.
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    if (uint32_t xWindow = XWindowOf(Form->Handle())) {
      // (A window manager is asked again now and then, not at every look.)
      const DWORD now = GetTickCount();
      const bool ask = now - asked >= 200;
      if (ask) asked = now;
      if (HandDisplayFocus(xWindow, ask)) {
        // Its own wait for the focus is over: the focus, once given, is
        // not taken again later from a window that took it meanwhile.
        if (TDisplayFocusTimer* timer = TimerOf(Form)) timer->SetEnabled(false);
        return true;
      }
    }
    if (GetTickCount() - start >= TimeoutMs) return false;
    // Waits a moment, handling what the display sends meanwhile (the
    // window manager's word that gives the window the focus).
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
  }
}