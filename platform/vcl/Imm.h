// The input method of a window: whether it may be used, open or closed, and
// its conversion mode (Chinese, alphanumeric, full or half shape, ...).
#pragma once
#include "Controls.h"

// Applies Mode to the window's input context. imDontCare leaves the window
// with its default context as it is; imDisable takes the context away so no
// input method can be used; the other modes open (or close) the input
// method and, for the conversion modes, set that mode.
void SetImeMode(HWND Window, TImeMode Mode);

// Places the window's input-method composition window at (X, Y) of the
// window's client area and, when Font is given, lets the input method
// compose in that font. Nothing when the window has no input context.
void SetImeCompositionWindow(HWND Window, TFont* Font, Integer X, Integer Y);

// Makes the system's default input language (keyboard layout) the active
// one again, after a control used a layout of its own.
void ActivateDefaultKeyboardLayout();

// A control leaving the focus gives its input method settings up: no IME
// name, mode imDontCare, and its window has its default input context again
// (one a disabling mode took away).
void ResetControlIme(TWinControl* Control);
