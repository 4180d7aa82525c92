// The Windows side of the display focus: waits for a shown form's X window.
#include "DisplayFocus.h"

#include <windows.h>
#include "ExtCtrls.h"
#include "Forms.h"

namespace {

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
    // Wine's X11 driver names the X window of a top-level window in this
    // property once the window exists on the display.
    auto xWindow = reinterpret_cast<uintptr_t>(GetPropW(h, reinterpret_cast<LPCWSTR>(u"__wine_x11_whole_window")));
    bool settled = xWindow && GetForegroundWindow() == h && TakeDisplayFocus(uint32_t(xWindow));
    // A window that cannot be shown within ten seconds is not waited for.
    if (settled || ++FTries >= 200) SetEnabled(false);
  }
  TCustomForm* FForm;
  int FTries = 0;
};

}  // namespace

void TakeDisplayFocusWhenShown(TCustomForm* Form) {
  if (!Form) return;
  TDisplayFocusTimer* timer = nullptr;
  for (Integer i = 0; i < Form->ComponentCount() && !timer; ++i)
    timer = dynamic_cast<TDisplayFocusTimer*>(Form->Components(i));
  if (!timer) timer = new TDisplayFocusTimer(Form);
  timer->Start();
}
