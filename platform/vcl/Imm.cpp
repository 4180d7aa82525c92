/*
 * Controls the input method of a window through its IMM context and restores the default keyboard
 * layout. Each function that fetches a context gives up quietly when there is none and releases it
 * after use. Resetting a control relies on SetImeMode with imDontCare to bring back a context that
 * imDisable took away.
 */
#include "Imm.h"

#include <imm.h>

void SetImeMode(HWND Window, TImeMode Mode) {
  if (!Window) return;
  if (Mode == imDisable) {
    ImmAssociateContextEx(Window, nullptr, 0);
    return;
  }
  // Any other mode wants the window's own context back.
  ImmAssociateContextEx(Window, nullptr, IACE_DEFAULT);
  if (Mode == imDontCare) return;
  HIMC context = ImmGetContext(Window);
  if (!context) return;
  if (Mode == imClose) {
    ImmSetOpenStatus(context, FALSE);
  } else {
    ImmSetOpenStatus(context, TRUE);
    DWORD conversion = 0, sentence = 0;
    // The sentence mode is read only to be handed back unchanged, as both modes are set in one
    // call.
    ImmGetConversionStatus(context, &conversion, &sentence);
    DWORD wanted = conversion;
    switch (Mode) {
      case imSAlpha: wanted = IME_CMODE_ALPHANUMERIC; break;
      case imAlpha: wanted = IME_CMODE_ALPHANUMERIC | IME_CMODE_FULLSHAPE; break;
      case imHira: wanted = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE; break;
      case imSKata: wanted = IME_CMODE_NATIVE | IME_CMODE_KATAKANA; break;
      case imKata: wanted = IME_CMODE_NATIVE | IME_CMODE_KATAKANA | IME_CMODE_FULLSHAPE; break;
      case imChinese: wanted = IME_CMODE_NATIVE; break;
      case imSHanguel: wanted = IME_CMODE_NATIVE; break;
      case imHanguel: wanted = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE; break;
      default: break;  // imOpen: the mode the input method was in
    }
    if (wanted != conversion) ImmSetConversionStatus(context, wanted, sentence);
  }
  ImmReleaseContext(Window, context);
}

void SetImeCompositionWindow(HWND Window, TFont* Font, Integer X, Integer Y) {
  if (!Window) return;
  HIMC context = ImmGetContext(Window);
  if (!context) return;
  COMPOSITIONFORM form{};
  form.dwStyle = CFS_POINT;
  form.ptCurrentPos = POINT{X, Y};
  ImmSetCompositionWindow(context, &form);
  LOGFONTW font{};
  // GetObjectW returns 0 when it cannot describe the font, and the input method then keeps its
  // own.
  if (Font && GetObjectW(Font->Handle(), sizeof(font), &font)) ImmSetCompositionFontW(context, &font);
  ImmReleaseContext(Window, context);
}

void ActivateDefaultKeyboardLayout() {
  HKL layout = nullptr;
  if (SystemParametersInfoW(SPI_GETDEFAULTINPUTLANG, 0, &layout, 0) && layout && layout != GetKeyboardLayout(0))
    ActivateKeyboardLayout(layout, 0);
}

void ResetControlIme(TWinControl* Control) {
  Control->SetImeName(String());
  Control->SetImeMode(imDontCare);
  // Asks HandleAllocated first, so a control without a window has only its properties reset.
  if (Control->HandleAllocated()) SetImeMode(Control->Handle(), imDontCare);
}
