/*
 * Small helpers over Win32 calls for window text, waiting and screen density, plus ASCII
 * lowercasing.
 */
#include "VclUtils.h"

namespace vcl {

String WindowText(HWND wnd) {
  int len = GetWindowTextLengthW(wnd);
  if (len <= 0) return {};
  std::u16string buf(size_t(len) + 1, u'\0');
  int got = GetWindowTextW(wnd, reinterpret_cast<LPWSTR>(buf.data()), len + 1);
  // The length is got, not len, as the text may have shrunk between the two calls.
  return FromUtf16(buf.data(), got);
}

DWORD WaitAnswering(const HANDLE* Handles, DWORD Count, DWORD Ms) {
  const ULONGLONG end = Ms == INFINITE ? 0 : GetTickCount64() + Ms;
  for (;;) {
    DWORD left = INFINITE;
    if (Ms != INFINITE) {
      const ULONGLONG now = GetTickCount64();
      // Once past end, the unsigned difference would wrap: 1000 - 1016 gives a huge wait.
      left = now >= end ? 0 : DWORD(end - now);
    }
    const DWORD r = MsgWaitForMultipleObjects(Count, Handles, FALSE, left, QS_SENDMESSAGE | QS_PAINT);
    // With two handles, 2 means messages came; 0, 1 or a timeout ends the wait.
    if (r != WAIT_OBJECT_0 + Count) return r;
    // (Peeking handles the messages sent meanwhile; the paint is taken.)
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) DispatchMessageW(&msg);
  }
}

int ScreenPixelsPerInch() {
  static int ppi = [] {
    ScreenDC dc;
    int v = GetDeviceCaps(dc, LOGPIXELSY);
    return v > 0 ? v : 96;
  }();
  return ppi;
}

String LowerAscii(String s) {
  // Bytes of multi-byte UTF-8 characters fall outside A to Z and stay unchanged.
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

}  // namespace vcl
