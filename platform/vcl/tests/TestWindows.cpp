/*
 * Drives windows from inside a test and reads back what they show. Input goes in as posted key,
 * character and mouse messages, which take effect once the message loop is pumped; results come
 * back as pixels or as an edit's text and selection. The checks on characters outside the 16-bit
 * range count in whole characters, while the edit counts in UTF-16 units, so helpers convert both
 * ways and report a character cut in half. Time bounds are checked from a timer, so they need the
 * pump as well.
 */
#include "TestWindows.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include "StdCtrls.h"
#include "TestPng.h"
#include "Utf8.h"
#include "WorkClock_linux.h"
#include "gtest.h"

// Runs one pass more than rounds, so that messages which came in during the last sleep are handled
// too. With 0 it makes a single pass and does not sleep; 3 makes four passes and sleeps about 30
// ms.
void PumpMessages(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    Application->ProcessMessages();
    Sleep(10);
  }
  Application->ProcessMessages();
}

// The wait has to pump, since Ready may depend on messages that nothing else would dispatch
// meanwhile. The clock is new for each call, so waits don't share their time.
bool PumpUntil(const std::function<bool()>& Ready, double Seconds) {
  TWorkClock clock;
  return WaitWorking(clock, Seconds, Ready, [] { PumpMessages(1); });
}

namespace {
// A timer callback gets no user pointer, only the timer's id, so this map leads from the id back
// to the bound. The map is never deleted, which keeps it usable for bounds destroyed during static
// destruction.
std::map<UINT_PTR, TWorkBound*>& WorkBounds() {
  static auto* bounds = new std::map<UINT_PTR, TWorkBound*>;
  return *bounds;
}
}  // namespace

TWorkBound::TWorkBound(double Seconds, std::function<void()> Stop)
    : FClock(new TWorkClock), FSeconds(Seconds), FStop(std::move(Stop)) {
  // With no window given, SetTimer picks the id itself, and that id is the key in the map.
  FTimer = SetTimer(nullptr, 0, 250, &TWorkBound::Tick);
  WorkBounds()[FTimer] = this;
}

// Taking the entry out matters as much as killing the timer: a tick already on its way then finds
// nothing and returns, instead of reaching a destroyed object.
TWorkBound::~TWorkBound() {
  if (FTimer) KillTimer(nullptr, FTimer);
  WorkBounds().erase(FTimer);
}

void CALLBACK TWorkBound::Tick(HWND, UINT, UINT_PTR Timer, DWORD) {
  auto it = WorkBounds().find(Timer);
  if (it == WorkBounds().end()) return;
  TWorkBound* bound = it->second;
  if (bound->FFired || bound->FClock->Within(bound->FSeconds)) return;
  // Set before the call, so that a Stop which pumps messages and lets another tick in does not run
  // twice.
  bound->FFired = true;
  if (bound->FStop) bound->FStop();
}

// The picture is copied from the screen, frame included, so whatever covers the window is in it
// too. Painting is brought up to date first, or the copy could show old content.
std::string WriteWindowPng(TWinControl* control, const std::string& name) {
  HWND h = control->Handle();
  UpdateWindow(h);
  RECT r;
  GetWindowRect(h, &r);
  TBitmap bmp(r.right - r.left, r.bottom - r.top, pf24bit);
  HDC screen = GetDC(nullptr);
  BitBlt(bmp.Canvas()->Handle(), 0, 0, bmp.Width(), bmp.Height(), screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  return WriteTestPng(&bmp, name);
}

// The point is in client coordinates but the pixel is read from the screen, so it has to be
// converted, and a window lying on top would be read instead.
COLORREF ClientPixel(TWinControl* control, int x, int y) {
  UpdateWindow(control->Handle());
  POINT p{x, y};
  ClientToScreen(control->Handle(), &p);
  HDC screen = GetDC(nullptr);
  COLORREF c = GetPixel(screen, p.x, p.y);
  ReleaseDC(nullptr, screen);
  return c;
}

// Returns the pixels row by row from the top, without their width, so a caller must know it to
// index them. An empty R stands for the whole client area.
std::vector<COLORREF> WindowPixels(HWND Window, RECT R) {
  RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages(0);
  if (IsRectEmpty(&R)) GetClientRect(Window, &R);
  const int w = R.right - R.left, h = R.bottom - R.top;
  HDC dc = GetDC(Window);
  HDC mem = CreateCompatibleDC(dc);
  // Made to match the window's DC, not mem: a new memory DC holds a monochrome bitmap, and a
  // bitmap compatible with it would lose the colours.
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, dc, R.left, R.top, SRCCOPY);
  std::vector<COLORREF> pixels;
  pixels.reserve(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(GetPixel(mem, x, y));
  // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(Window, dc);
  return pixels;
}

// Draws the dark pixels as '#' and the others as '.', cut down to the smallest box around the dark
// ones, so that two drawings compare equal wherever they stand. Dark means a channel sum below
// 384: grey 127 gives 381 and counts, grey 128 gives 384 and doesn't.
std::vector<std::string> InkOf(const std::vector<COLORREF>& Pixels, int Width) {
  const int height = Width > 0 ? int(Pixels.size()) / Width : 0;
  auto ink = [&](int x, int y) {
    const COLORREF c = Pixels[size_t(y) * size_t(Width) + size_t(x)];
    return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128;
  };
  // The box starts inside out. If no pixel is dark, top stays at height and bottom at -1, the loop
  // below doesn't run and the result is empty.
  int left = Width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < Width; ++x)
      if (ink(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  std::vector<std::string> rows;
  for (int y = top; y <= bottom; ++y) {
    std::string row;
    for (int x = left; x <= right; ++x) row += ink(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> EditInkOfGlyphedRareChar(int Height) {
  TForm form(nullptr);
  form.SetBounds(500, 500, 120, Height * 3 + 40);
  form.Show();
  TEdit edit(nullptr);
  edit.SetParent(&form);
  edit.SetBorderStyle(bsNone);
  edit.SetBounds(0, 0, 80, Height * 2);
  edit.Font()->SetName("DejaVu Sans");
  // A negative height asks for the size of the characters themselves, without the internal
  // leading.
  edit.Font()->SetHeight(-Height);
  edit.SetText(Utf8Encode(kGlyphedRareChar));
  PumpMessages(0);
  // The 80 must equal the width given to SetBounds, or the rows would be cut at the wrong places.
  // The edit has no border, so its client area is that wide.
  std::vector<std::string> ink = InkOf(WindowPixels(edit.Handle()), 80);
  // The font must have the glyph: a missing character shows as a box.
  edit.SetText("\xEF\xBF\xBF");
  PumpMessages(0);
  EXPECT_NE(ink, InkOf(WindowPixels(edit.Handle()), 80)) << "DejaVu Sans with a glyph for U+1F600 is needed";
  edit.SetParent(nullptr);
  return ink;
}

// Characters above 0xFFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper bits
// give 0x3D and its low ten bits 0x200, so the units are D83D DE00.
std::u16string UnitsOf(const std::u32string& Chars) {
  std::u16string u;
  for (char32_t c : Chars) {
    if (c > 0xFFFF) {
      u += char16_t(0xD800 + ((c - 0x10000) >> 10));
      u += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      u += char16_t(c);
    }
  }
  return u;
}

std::ostream& operator<<(std::ostream& os, const TWholeText& t) {
  os << '"';
  for (char32_t c : t.Chars) os << Utf8Encode(c);
  return os << "\" " << t.Start << '-' << t.End;
}

// Reads the edit in UTF-16 units and joins the pairs, turning the selection's unit offsets into
// character offsets on the way. In "a", a pair and "b", unit 3 becomes character 2, while unit 2
// lies inside the pair and is reported as a failure.
TWholeText WholeText(HWND Edit) {
  const int n = GetWindowTextLengthW(Edit);
  std::u16string t(size_t(n) + 1, u'\0');
  // The room for the terminating zero is cut off again here, along with anything the edit did not
  // fill.
  t.resize(size_t(GetWindowTextW(Edit, reinterpret_cast<LPWSTR>(t.data()), n + 1)));
  DWORD s = 0, e = 0;
  SendMessageW(Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  TWholeText w;
  // Goes one step past the last unit, because a selection may start or end behind the text.
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i == s) w.Start = int(w.Chars.size());
    if (i == e) w.End = int(w.Chars.size());
    if (i == t.size()) break;
    const char16_t c = t[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) {
      w.Chars += char32_t(0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00));
      ++i;
      if (i == s || i == e) ADD_FAILURE() << "the selection " << s << '-' << e << " ends inside a character";
    } else {
      if (c >= 0xD800 && c < 0xE000) ADD_FAILURE() << "half a character at " << i;
      w.Chars += c;
    }
  }
  return w;
}

// Anchor and Caret count characters and must not exceed the length of Chars, or substr throws.
// Each becomes a unit offset by measuring the text in front of it.
void SetWholeText(HWND Edit, const std::u32string& Chars, int Anchor, int Caret) {
  const std::u16string u = UnitsOf(Chars);
  SetWindowTextW(Edit, reinterpret_cast<LPCWSTR>(u.c_str()));
  SendMessageW(Edit, EM_SETSEL, UnitsOf(Chars.substr(0, size_t(Anchor))).size(),
               UnitsOf(Chars.substr(0, size_t(Caret))).size());
}

void PostKeys(HWND Edit, std::initializer_list<WORD> Keys, bool Shift, bool Ctrl) {
  BYTE state[256];
  GetKeyboardState(state);
  state[VK_SHIFT] = Shift ? 0x80 : 0;
  state[VK_CONTROL] = Ctrl ? 0x80 : 0;
  SetKeyboardState(state);
  for (WORD key : Keys) {
    const LPARAM scan = LPARAM(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(Edit, WM_KEYDOWN, key, scan | 1);
    PostMessageW(Edit, WM_KEYUP, key, scan | LPARAM(0xC0000001));
  }
  // The modifiers are looked up while the keys are handled, not when they are posted, so the pump
  // must run before Shift and Ctrl are released below.
  PumpMessages(0);
  state[VK_SHIFT] = state[VK_CONTROL] = 0;
  SetKeyboardState(state);
}

void PostRareChar(HWND Edit) {
  for (char16_t unit : UnitsOf(std::u32string(1, kRareChar))) PostMessageW(Edit, WM_CHAR, unit, 1);
  PumpMessages(0);
}

// The copy includes the terminating zero. Once SetClipboardData has taken the block it belongs to
// the system, so it is not freed here.
void SetClipboardUnits(const std::u16string& Text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (Text.size() + 1) * 2);
  memcpy(GlobalLock(h), Text.c_str(), (Text.size() + 1) * 2);
  GlobalUnlock(h);
  SetClipboardData(CF_UNICODETEXT, h);
  CloseClipboard();
}

// Gives an empty string if the clipboard can't be opened or holds no Unicode text. The text is
// copied up to its first zero while the block is still locked.
std::u16string ClipboardUnits() {
  std::u16string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const char16_t*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return text;
}

// Puts the rare character before, between and behind "ab" and tries keys, mouse and length limit
// at each place. Positions are in characters, so it takes one step like any other. SetText and
// SetLimit in Checks, where given, replace the plain messages to the edit.
void ExpectRareCharsStayWhole(HWND Edit, const TRareCharChecks& Checks) {
  auto setText = [&](const std::u32string& chars, int anchor, int caret) {
    if (Checks.SetText) Checks.SetText(chars, anchor, caret);
    else SetWholeText(Edit, chars, anchor, caret);
  };
  auto setLimit = [&](size_t units) {
    if (Checks.SetLimit) Checks.SetLimit(units);
    else SendMessageW(Edit, EM_LIMITTEXT, units, 0);
  };
  const std::u32string rare(1, kRareChar);
  for (int k = 0; k <= 2; ++k) {
    std::u32string chars = U"ab";
    chars.insert(size_t(k), rare);
    SCOPED_TRACE(::testing::Message() << "the rare character at " << k);
    const std::u32string without = chars.substr(0, size_t(k)) + chars.substr(size_t(k) + 1);
    struct KeyCase {
      const char* Name;
      int Anchor, Caret;
      std::initializer_list<WORD> Keys;
      bool Shift, Ctrl;
      std::optional<TWholeText> Expected;   // none: only kept whole
      bool Runs = true;
    };
    const KeyCase keys[] = {
        {"Right", k, k, {VK_RIGHT}, false, false, TWholeText{chars, k + 1, k + 1}},
        {"Left", k + 1, k + 1, {VK_LEFT}, false, false, TWholeText{chars, k, k}},
        {"Shift+Right", k, k, {VK_RIGHT}, true, false, TWholeText{chars, k, k + 1}},
        {"Shift+Left", k + 1, k + 1, {VK_LEFT}, true, false, TWholeText{chars, k, k + 1}},
        // The anchor stays where it was.
        {"Shift+Right, Shift+Left, Shift+Right", k, k, {VK_RIGHT, VK_LEFT, VK_RIGHT}, true, false,
         TWholeText{chars, k, k + 1}},
        {"Shift+Left from the end", 3, 3, {VK_LEFT, VK_LEFT, VK_LEFT}, true, false, TWholeText{chars, 0, 3}},
        {"Backspace", k + 1, k + 1, {VK_BACK}, false, false, TWholeText{without, k, k}},
        {"Delete", k, k, {VK_DELETE}, false, false, TWholeText{without, k, k}},
        {"Shift+Delete", k + 1, k + 1, {VK_DELETE}, true, false, TWholeText{without, k, k}},
        {"Ctrl+X", k, k + 1, {'X'}, false, true, TWholeText{without, k, k}},
        {"Ctrl+Delete", k, k, {VK_DELETE}, false, true, TWholeText{chars.substr(0, size_t(k)), k, k},
         Checks.CtrlDelete},
        {"Ctrl+Backspace", k + 1, k + 1, {VK_BACK}, false, true, std::nullopt, Checks.WordKeys},
        {"Ctrl+Right", 0, 0, {VK_RIGHT}, false, true, std::nullopt, Checks.WordKeys},
        {"Ctrl+Left", 3, 3, {VK_LEFT}, false, true, std::nullopt, Checks.WordKeys},
    };
    for (const KeyCase& c : keys) {
      if (!c.Runs) continue;
      SCOPED_TRACE(c.Name);
      setText(chars, c.Anchor, c.Caret);
      PostKeys(Edit, c.Keys, c.Shift, c.Ctrl);
      // Reading the text back is a check in itself: WholeText fails on half a character, which is
      // what tests the cases without an expected result.
      const TWholeText got = WholeText(Edit);
      if (c.Expected) EXPECT_EQ(got, *c.Expected);
      if (c.Keys.begin()[0] == 'X') EXPECT_EQ(ClipboardUnits(), UnitsOf(rare));
    }

    if (Checks.Mouse) {
      // The edit takes a point in the middle half of the character's box
      // for the place between its halves; a press there on the left or on
      // the right of its middle puts the caret before or after the
      // character, and a drag to its right selects it whole.
      const WPARAM from = UnitsOf(chars.substr(0, size_t(k))).size();
      setText(chars, 0, 0);
      const LRESULT origin = SendMessageW(Edit, EM_POSFROMCHAR, from, 0);
      const int y = SHORT(HIWORD(origin)) + 4;
      int left = -1, right = -1;
      for (int x = SHORT(LOWORD(origin)); x < SHORT(LOWORD(origin)) + 60; ++x)
        if (LOWORD(SendMessageW(Edit, EM_CHARFROMPOS, 0, MAKELPARAM(x, y))) == from + 1) {
          if (left < 0) left = x;
          right = x;
        }
      // Needs at least four pixels from left to right. If the scan found none, both are still -1
      // and this fails as well.
      EXPECT_GT(right, left + 2) << "the edit takes no point for the place between the halves";
      auto press = [&](UINT msg, int x) {
        PostMessageW(Edit, msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
      };
      press(WM_LBUTTONDOWN, left);
      press(WM_LBUTTONUP, left);
      PumpMessages(0);
      EXPECT_EQ(WholeText(Edit), (TWholeText{chars, k, k})) << "a press left of its middle";
      press(WM_LBUTTONDOWN, right);
      press(WM_LBUTTONUP, right);
      PumpMessages(0);
      EXPECT_EQ(WholeText(Edit), (TWholeText{chars, k + 1, k + 1})) << "a press right of its middle";
      const int start = SHORT(LOWORD(SendMessageW(Edit, EM_POSFROMCHAR, 0, 0)));
      // One pixel into the first character, so that the drag is anchored at 0. For k = 0 it then
      // selects the rare character alone, for k = 2 the whole text.
      press(WM_LBUTTONDOWN, start + 1);
      PostMessageW(Edit, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(right, y));
      press(WM_LBUTTONUP, right);
      PumpMessages(0);
      EXPECT_EQ(WholeText(Edit), (TWholeText{chars, 0, k + 1})) << "a drag";
    }

    if (Checks.Limit) {
      // A rare character typed or pasted where the limit leaves one unit
      // goes in not at all; with two or three left it goes in whole.
      const size_t length = UnitsOf(chars).size();
      std::u32string typed = chars;
      typed.insert(size_t(k), rare);
      setLimit(length + 1);
      setText(chars, k, k);
      PostRareChar(Edit);
      EXPECT_EQ(WholeText(Edit), (TWholeText{chars, k, k})) << "typed with one unit left";
      // Two rare characters take four units. With three left, the first fits and the odd unit must
      // stay unused rather than take half of the second.
      SetClipboardUnits(UnitsOf(rare + rare));
      PostKeys(Edit, {'V'}, false, true);
      EXPECT_EQ(WholeText(Edit), (TWholeText{chars, k, k})) << "Ctrl+V with one unit left";
      PostKeys(Edit, {VK_INSERT}, true);
      EXPECT_EQ(WholeText(Edit), (TWholeText{chars, k, k})) << "Shift+Insert with one unit left";
      setLimit(length + 3);
      setText(chars, k, k);
      PostKeys(Edit, {'V'}, false, true);
      EXPECT_EQ(WholeText(Edit), (TWholeText{typed, k + 1, k + 1})) << "Ctrl+V with three units left";
      setText(chars, k, k);
      PostKeys(Edit, {VK_INSERT}, true);
      EXPECT_EQ(WholeText(Edit), (TWholeText{typed, k + 1, k + 1})) << "Shift+Insert with three units left";
      setLimit(length + 2);
      setText(chars, k, k);
      PostRareChar(Edit);
      EXPECT_EQ(WholeText(Edit), (TWholeText{typed, k + 1, k + 1})) << "typed with two units left";
      // For EM_LIMITTEXT, 0 means the default maximum, so the next round starts without the small
      // limit.
      setLimit(0);
    }
  }
}
