// Standard controls driven by messages under Xvfb.
#include <imm.h>
#include <algorithm>
#include <memory>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>
#include "ComCtrls.h"
#include "Forms.h"
#include "Mask.h"
#include "FormFile.h"
#include "SysUtils.h"
#include "StdCtrls.h"
#include "TestWindows.h"
#include "Utf8.h"
#include "VclUtils.h"
#include "XBells.h"
#include "gtest.h"

namespace {
struct StdFixture : ::testing::Test {
  std::unique_ptr<TForm> Form;
  void SetUp() override {
    Form.reset(new TForm(nullptr));
    Form->SetBounds(80, 80, 420, 320);
    Form->Show();
    PumpMessages();
  }
  template <class T>
  T* Add(int l, int t, int w, int h) {
    auto* c = new T(Form.get());
    c->SetParent(Form.get());
    c->SetBounds(l, t, w, h);
    return c;
  }
};
// Keys as the keyboard types them: each a virtual key and its flags (0 for
// down, KEYEVENTF_KEYUP for up).
void SendStrokes(std::initializer_list<std::pair<WORD, DWORD>> strokes) {
  std::vector<INPUT> in;
  for (auto [vk, flags] : strokes) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    i.ki.dwFlags = flags;
    in.push_back(i);
  }
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
  PumpMessages();
}

}  // namespace

TEST_F(StdFixture, EditTextTypingChangeAndSelection) {
  auto* ed = Add<TEdit>(10, 10, 150, 21);
  int changes = 0;
  ed->OnChange = [&](TObject*) { ++changes; };
  ed->SetText("订单");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ed->Text(), "订单");
  // Typing goes through WM_CHAR into the edit control.
  SendMessageW(ed->Handle(), EM_SETSEL, 2, 2);
  SendMessageW(ed->Handle(), WM_CHAR, 0x53F7, 0);   // 号
  EXPECT_EQ(ed->Text(), "订单号");
  EXPECT_TRUE(ed->Modified());
  EXPECT_EQ(changes, 2);
  // A key handler can swallow a character.
  ed->OnKeyPress = [](TObject*, char32_t& key) {
    if (key == U'x') key = 0;
  };
  SendMessageW(ed->Handle(), WM_CHAR, 'x', 0);
  EXPECT_EQ(ed->Text(), "订单号");
  ed->SetMaxLength(4);
  SendMessageW(ed->Handle(), EM_SETSEL, 3, 3);
  SendMessageW(ed->Handle(), WM_CHAR, 'A', 0);
  SendMessageW(ed->Handle(), WM_CHAR, 'B', 0);
  EXPECT_EQ(ed->Text(), "订单号A");
  ed->SelectAll();
  EXPECT_EQ(ed->SelLength(), 4);
  EXPECT_EQ(ed->SelText(), "订单号A");
  // The text survives the window being made again.
  ed->SetCharCase(ecUpperCase);
  EXPECT_EQ(ed->Text(), "订单号A");
  EXPECT_EQ(ed->MaxLength(), 4);
  EXPECT_EQ(SendMessageW(ed->Handle(), EM_GETLIMITTEXT, 0, 0), 4);
}

// The text an edit answers (kept between readings) follows its window
// whatever changes it, also when read while the change is told (OnChange).
TEST_F(StdFixture, AnEditsTextFollowsEveryChangeOfItsWindow) {
  auto* ed = Add<TEdit>(10, 10, 200, 21);
  const HWND h = ed->Handle();
  auto windowText = [&] {
    char16_t buf[64] = {};
    GetWindowTextW(ed->Handle(), reinterpret_cast<LPWSTR>(buf), 64);
    return vcl::FromUtf16(std::u16string(buf));
  };
  int changes = 0;
  ed->OnChange = [&](TObject*) {
    ++changes;
    EXPECT_EQ(ed->Text(), windowText());
  };
  ed->SetText("甲乙丙");
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"a typed character", [&] { SendMessageW(h, EM_SETSEL, 3, 3), SendMessageW(h, WM_CHAR, 'A', 0); }},
      {"Undo", [&] { SendMessageW(h, EM_UNDO, 0, 0); }},
      {"Backspace", [&] { SendMessageW(h, EM_SETSEL, 3, 3), SendMessageW(h, WM_CHAR, VK_BACK, 0); }},
      {"Delete", [&] { SendMessageW(h, EM_SETSEL, 0, 0), SendMessageW(h, WM_KEYDOWN, VK_DELETE, 0); }},
      {"the selection replaced",
       [&] { SendMessageW(h, EM_SETSEL, 0, 1), SendMessageW(h, EM_REPLACESEL, TRUE, LPARAM(u"丁")); }},
      {"another window text", [&] { SetWindowTextW(h, reinterpret_cast<LPCWSTR>(u"戊己")); }},
      {"Cut", [&] { SendMessageW(h, EM_SETSEL, 0, 1), SendMessageW(h, WM_CUT, 0, 0); }},
      {"Paste", [&] { SendMessageW(h, EM_SETSEL, 1, 1), SendMessageW(h, WM_PASTE, 0, 0); }},
      {"the window made again", [&] { ed->SetCharCase(ecUpperCase); }},
  };
  for (const auto& [what, change] : steps) {
    const String before = ed->Text();
    change();
    EXPECT_EQ(ed->Text(), windowText()) << what;
    EXPECT_EQ(ed->Text() != before, String(what) != "the window made again") << what << ": " << before;
  }
  EXPECT_GT(changes, 6);
}

// The focus as the program knows it without asking the Wine server follows
// the system's: between the program's windows, onto a window that is not
// the program's and back, and off a window that goes.
TEST_F(StdFixture, TheFocusIsKnownAsTheSystemHasIt) {
  auto* a = Add<TEdit>(10, 10, 100, 21);
  auto* b = Add<TEdit>(10, 40, 100, 21);
  HWND foreign = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 70, 100, 21, Form->Handle(), nullptr,
                                 nullptr, nullptr);
  ASSERT_TRUE(foreign);
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"onto an edit", [&] { a->SetFocus(); }},
      {"onto the next", [&] { b->SetFocus(); }},
      {"onto a window not the program's", [&] { SetFocus(foreign); }},
      {"back", [&] { SetFocus(a->Handle()); }},
      {"off an edit that goes", [&] { delete a; }},
      {"onto the form", [&] { SetFocus(Form->Handle()); }},
      {"onto nothing", [&] { SetFocus(nullptr); }},
      {"onto the other", [&] { SetFocus(b->Handle()); }},
      {"off a window hidden", [&] { b->SetVisible(false); }},
  };
  for (const auto& [what, change] : steps) {
    change();
    EXPECT_EQ(FocusedWindow(), GetFocus()) << what;
    EXPECT_EQ(b->Focused(), b->HandleAllocated() && GetFocus() == b->Handle()) << what;
  }
  DestroyWindow(foreign);
}

// While the focus moves, the window losing it hears WM_KILLFOCUS before the
// one getting it hears WM_SETFOCUS: what each handler asks in between is
// the system's answer too, also when a handler moves the focus on (to a
// control of ours, to a window not the program's, or to none).
TEST_F(StdFixture, TheFocusIsKnownAsTheSystemHasItWhileItMoves) {
  auto* a = Add<TEdit>(10, 10, 100, 21);
  auto* b = Add<TEdit>(10, 40, 100, 21);
  auto* c = Add<TEdit>(10, 70, 100, 21);
  HWND foreign = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 10, 100, 100, 21, Form->Handle(), nullptr,
                                 nullptr, nullptr);
  ASSERT_TRUE(foreign);
  std::vector<std::pair<HWND, HWND>> seen;   // FocusedWindow(), GetFocus()
  std::function<void()> onLeave;
  for (TEdit* e : {a, b, c}) {
    auto inner = e->WindowProc;
    e->WindowProc = [e, inner, &seen, &onLeave](TMessage& m) {
      inner(m);
      if (m.Msg == WM_KILLFOCUS || m.Msg == WM_SETFOCUS) {
        seen.push_back({FocusedWindow(), GetFocus()});
        if (m.Msg == WM_KILLFOCUS && e->Tag() == 1 && onLeave) std::exchange(onLeave, nullptr)();
        seen.push_back({FocusedWindow(), GetFocus()});
      }
    };
  }
  a->SetTag(1);
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"onto a", [&] { a->SetFocus(); }},
      {"from a to b", [&] { b->SetFocus(); }},
      {"back to a", [&] { a->SetFocus(); }},
      {"from a to b, a handing it on to c", [&] {
         onLeave = [&] { c->SetFocus(); };
         b->SetFocus();
       }},
      {"back to a", [&] { a->SetFocus(); }},
      {"from a to b, a handing it to a window not the program's", [&] {
         onLeave = [&] { SetFocus(foreign); };
         b->SetFocus();
       }},
      {"back to a", [&] { a->SetFocus(); }},
      {"from a to b, a taking it from every window", [&] {
         onLeave = [&] { SetFocus(nullptr); };
         b->SetFocus();
       }},
  };
  for (const auto& [what, change] : steps) {
    seen.clear();
    change();
    PumpMessages();
    EXPECT_FALSE(seen.empty()) << what;
    for (const auto& [known, asked] : seen) EXPECT_EQ(known, asked) << what;
    EXPECT_EQ(FocusedWindow(), GetFocus()) << what;
  }
  DestroyWindow(foreign);
}

// A message sent to a window of ours without the system's hooks reaches
// the control as SendMessage takes it there, and a window whose procedure
// another took over gets it through that procedure.
WNDPROC TakenOverFrom = nullptr;
int TakenOverCalls = 0;
LRESULT CALLBACK TakenOverProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == EM_GETSEL) ++TakenOverCalls;
  return CallWindowProcW(TakenOverFrom, h, m, w, l);
}

TEST_F(StdFixture, MessagesSentWithoutHooksReachTheControl) {
  auto* ed = Add<TEdit>(10, 10, 150, 21);
  ed->SetText("甲乙丙丁");
  SendToWindow(ed->Handle(), EM_SETSEL, 1, 3);
  DWORD s1 = 0, e1 = 0, s2 = 0, e2 = 0;
  const LRESULT r1 = SendToWindow(ed->Handle(), EM_GETSEL, WPARAM(&s1), LPARAM(&e1));
  const LRESULT r2 = SendMessageW(ed->Handle(), EM_GETSEL, WPARAM(&s2), LPARAM(&e2));
  EXPECT_EQ(r1, r2);
  EXPECT_EQ(std::make_pair(s1, e1), std::make_pair(DWORD(1), DWORD(3)));
  EXPECT_EQ(std::make_pair(s1, e1), std::make_pair(s2, e2));
  EXPECT_EQ(ed->SelStart(), 1);
  EXPECT_EQ(ed->SelLength(), 2);
  EXPECT_EQ(ed->Text(), "甲乙丙丁");
  TakenOverFrom = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(ed->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TakenOverProc)));
  TakenOverCalls = 0;
  EXPECT_EQ(ed->SelStart(), 1);
  EXPECT_EQ(TakenOverCalls, 1);
  SetWindowLongPtrW(ed->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TakenOverFrom));
}

// The shift state a key's handlers read is the keyboard's as that key was
// read: kept for what the key makes the program do, read anew for the next
// key taken from the queue.
TEST_F(StdFixture, TheShiftStateFollowsEachKeyRead) {
  auto* ed = Add<TEdit>(10, 10, 150, 21);
  ed->SetFocus();
  PumpMessages();
  std::vector<std::pair<Word, bool>> seen;   // the key, Shift down for it
  ed->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
    if (key == VK_SHIFT) return;
    const bool shift = KeyboardStateToShiftState().Contains(ssShift);
    EXPECT_EQ(shift, KeyHeldDown(VK_SHIFT)) << key;
    seen.push_back({key, shift});
  };
  SendStrokes({{VK_SHIFT, 0}, {'A', 0}, {'A', KEYEVENTF_KEYUP}, {'B', 0}, {'B', KEYEVENTF_KEYUP},
               {VK_SHIFT, KEYEVENTF_KEYUP}, {'C', 0}, {'C', KEYEVENTF_KEYUP}, {VK_SHIFT, 0}, {'D', 0},
               {'D', KEYEVENTF_KEYUP}, {VK_SHIFT, KEYEVENTF_KEYUP}});
  const std::vector<std::pair<Word, bool>> want = {{'A', true}, {'B', true}, {'C', false}, {'D', true}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(ed->Text(), "ABcD");
}

// A character outside the basic plane (a rare character of a name) comes
// as two WM_CHARs: the key events see it whole, the edit control gets both
// halves, and the text keeps it.
TEST_F(StdFixture, CharactersOutsideTheBasicPlaneReachTheTextWhole) {
  auto* edit = Add<TEdit>(10, 10, 150, 21);
  auto* combo = Add<TComboBox>(10, 40, 150, 21);
  auto* memo = Add<TMemo>(10, 70, 150, 60);
  const std::u16string typed = u"a\U00020000b";
  const String expected = "a\xF0\xA0\x80\x80" "b";
  // (The combo box's text is typed into its edit window.)
  for (auto [control, window] : {std::pair<TWinControl*, HWND>{edit, edit->Handle()},
                                 {combo, combo->EditHandle()},
                                 {memo, memo->Handle()}}) {
    SCOPED_TRACE(control->ClassName());
    std::vector<char32_t> pressed;
    control->OnKeyPress = [&](TObject*, char32_t& key) { pressed.push_back(key); };
    for (char16_t unit : typed) PostMessageW(window, WM_CHAR, unit, 1);
    PumpMessages();
    EXPECT_EQ(pressed, (std::vector<char32_t>{U'a', 0x20000, U'b'}));
    EXPECT_EQ(control->Text(), expected);
  }
  // A handler that changes the whole character or takes it is obeyed; a
  // first half without its second is no character and goes nowhere.
  edit->SetText("");
  edit->OnKeyPress = [](TObject*, char32_t& key) {
    if (key == 0x20000) key = 0x20001;
    else if (key == 0x20002) key = 0;
  };
  for (char16_t unit : std::u16string(u"\U00020000\U00020002") + char16_t(0xD840) + u"x")
    PostMessageW(edit->Handle(), WM_CHAR, unit, 1);
  PumpMessages();
  EXPECT_EQ(edit->Text(), "\xF0\xA0\x80\x81x");
}

// The plain edit, the memo, a combo box's edit, the masked edit without a
// mask and a tree's label editor: the system's edit window in every one.
TEST_F(StdFixture, RareCharactersStayWholeInEveryEdit) {
  auto* edit = Add<TEdit>(10, 10, 150, 21);
  auto* memo = Add<TMemo>(10, 40, 150, 60);
  auto* combo = Add<TComboBox>(10, 110, 150, 21);
  auto* masked = Add<TMaskEdit>(10, 140, 150, 21);
  for (auto [control, window] : {std::pair<TWinControl*, HWND>{edit, edit->Handle()},
                                 {memo, memo->Handle()},
                                 {combo, combo->EditHandle()},
                                 {masked, masked->Handle()}}) {
    SCOPED_TRACE(control->ClassName());
    control->SetFocus();
    ExpectRareCharsStayWhole(window);
  }
  auto* tree = Add<TTreeView>(170, 10, 200, 200);
  TTreeNode* node = tree->Items()->Add(nullptr, "ab");
  tree->SetFocus();
  ASSERT_TRUE(node->EditText());
  PumpMessages(1);
  HWND label = reinterpret_cast<HWND>(SendMessageW(tree->Handle(), TVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(label, nullptr);
  {
    SCOPED_TRACE("the tree's label editor");
    ExpectRareCharsStayWhole(label);
  }
  node->EndEdit(true);

  // Text a program sets in place of the selection (SelText) is cut by the
  // limit before the character it would halve; a memo's Up and Down stop
  // beside the character.
  edit->SetFocus();
  edit->SetMaxLength(4);
  edit->SetText("ab");
  edit->SetSelStart(1);
  edit->SetSelText("\xF0\xA0\x80\x80\xF0\xA0\x80\x80");
  EXPECT_EQ(WholeText(edit->Handle()), (TWholeText{U"a\U00020000b", 2, 2}));
  memo->SetFocus();
  for (auto [line1, line2] : {std::pair<std::u32string, std::u32string>{U"\U00020000\U00020000", U"a"},
                              {U"a", U"\U00020000\U00020000"}}) {
    const std::u32string text = line1 + U"\r\n" + line2;
    for (int caret = 0; caret <= int(text.size()); ++caret) {
      if (text[size_t(std::max(caret - 1, 0))] == U'\r') continue;
      SetWholeText(memo->Handle(), text, caret, caret);
      PostKeys(memo->Handle(), {caret > int(line1.size()) ? WORD(VK_UP) : WORD(VK_DOWN)});
      WholeText(memo->Handle());
    }
  }
}

TEST_F(StdFixture, MemoLinesFollowTheText) {
  auto* memo = Add<TMemo>(10, 40, 200, 80);
  memo->Lines()->Add("第一行");
  memo->Lines()->Add("second");
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->Text(), "第一行\r\nsecond");
  memo->Lines()->Insert(1, "中间");
  memo->Lines()->SetStrings(2, "第三行");
  EXPECT_EQ(memo->Lines()->Strings(1), "中间");
  EXPECT_EQ(memo->Lines()->Count(), 3);
  memo->Lines()->Delete(0);
  EXPECT_EQ(memo->Lines()->Text(), "中间\r\n第三行");
  memo->Lines()->SetText("a\nb\rc");
  EXPECT_EQ(memo->Lines()->Count(), 3);
  EXPECT_THROW(memo->Lines()->Strings(3), EStringListError);
  // Without WantReturns Enter is left to the form.
  memo->SetWantReturns(false);
  EXPECT_EQ(memo->Perform(WM_GETDLGCODE) & DLGC_WANTALLKEYS, 0);
}

TEST_F(StdFixture, CheckBoxesAndRadioButtons) {
  auto* cb = Add<TCheckBox>(10, 10, 120, 17);
  cb->SetCaption("启用");
  int clicks = 0;
  cb->OnClick = [&](TObject*) { ++clicks; };
  SendMessageW(cb->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(cb->Checked());
  EXPECT_EQ(SendMessageW(cb->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(clicks, 1);
  cb->SetAllowGrayed(true);
  SendMessageW(cb->Handle(), BM_CLICK, 0, 0);
  SendMessageW(cb->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(cb->State(), cbGrayed);
  cb->SetCheckedValue(false);   // set in code: OnClick runs as well
  EXPECT_EQ(clicks, 4);

  auto* r1 = Add<TRadioButton>(10, 40, 100, 17);
  auto* r2 = Add<TRadioButton>(10, 60, 100, 17);
  r1->SetCheckedValue(true);
  SendMessageW(r2->Handle(), BM_CLICK, 0, 0);
  EXPECT_TRUE(r2->Checked());
  EXPECT_FALSE(r1->Checked());
  EXPECT_EQ(SendMessageW(r1->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(StdFixture, ComboBoxItemsSortInPinyinOrderAndSelectionFires) {
  auto* combo = Add<TComboBox>(10, 10, 150, 21);
  combo->SetStyle(csDropDownList);
  combo->SetSorted(true);
  combo->Items()->Add("张三");
  combo->Items()->Add("李四");
  combo->Items()->Add("王五");
  ASSERT_EQ(combo->Items()->Count(), 3);
  EXPECT_EQ(combo->Items()->Strings(0), "李四");
  EXPECT_EQ(combo->Items()->Strings(1), "王五");
  EXPECT_EQ(combo->Items()->Strings(2), "张三");
  EXPECT_EQ(SendMessageW(combo->Handle(), CB_GETCOUNT, 0, 0), 3);
  int changes = 0;
  combo->OnChange = [&](TObject*) { ++changes; };
  // A choice in the list: CBN_SELCHANGE reaches the control as CN_COMMAND.
  SendMessageW(combo->Handle(), CB_SETCURSEL, 1, 0);
  SendMessageW(Form->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo->Handle()), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo->Handle()));
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), "王五");
  EXPECT_EQ(changes, 1);
  // Setting the text of a drop-down list picks the item.
  combo->SetText("张三");
  EXPECT_EQ(combo->ItemIndex(), 2);
  // Items and selection survive recreating the window.
  combo->SetStyle(csDropDown);
  EXPECT_EQ(combo->Items()->Count(), 3);
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_NE(combo->EditHandle(), nullptr);
}

// Alt pressed, Down pressed, Alt released first: the control opens its list,
// and the Alt release does not enter the form's menu (which would take the
// mouse from the open list, so that a click on an item no longer chooses
// it). Both ways a control takes the combination: a drop-down box's edit
// opens the native list, an editor's key handler opens a list of its own.
TEST_F(StdFixture, AnAltCombinationAControlTakesLeavesTheMenuToAltAlone) {
  int keyMenus = 0;
  auto formProc = Form->WindowProc;
  Form->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_SYSCOMMAND && (m.WParam & 0xFFF0) == SC_KEYMENU) {
      ++keyMenus;
      return;
    }
    formProc(m);
  };
  const auto keys = SendStrokes;
  auto* combo = Add<TComboBox>(10, 10, 150, 21);
  for (const char* s : {"件", "双"}) combo->Items()->Add(s);
  auto* edit = Add<TEdit>(10, 40, 150, 21);
  bool editOpened = false;
  edit->OnKeyDown = [&](TObject*, Word& key, TShiftState shift) {
    if (key == VK_DOWN && shift.Contains(ssAlt)) {
      editOpened = true;
      key = 0;
    }
  };
  struct Case {
    const char* name;
    TWinControl* control;
    HWND focus;
    std::function<bool()> opened;
  };
  for (const Case& c : {Case{"drop-down box", combo, combo->EditHandle(), [&] { return combo->DroppedDown(); }},
                        Case{"editor taking Alt+Down", edit, edit->Handle(), [&] { return editOpened; }}}) {
    SCOPED_TRACE(c.name);
    c.control->SetFocus();
    PumpMessages();
    ASSERT_EQ(GetFocus(), c.focus);
    keyMenus = 0;
    keys({{VK_MENU, 0}, {VK_DOWN, KEYEVENTF_EXTENDEDKEY}, {VK_MENU, KEYEVENTF_KEYUP},
          {VK_DOWN, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP}});
    EXPECT_TRUE(c.opened());
    EXPECT_EQ(keyMenus, 0);
    combo->SetDroppedDown(false);
    // Alt pressed and released alone still enters the menu.
    keyMenus = 0;
    keys({{VK_MENU, 0}, {VK_MENU, KEYEVENTF_KEYUP}});
    EXPECT_EQ(keyMenus, 1);
  }
  Form->WindowProc = formProc;
}

// Ctrl+A selects the whole text of an edit box, a memo and a drop-down
// box's edit, wherever the caret is, so that what is typed next replaces
// it; a key handler that takes Ctrl+A for itself keeps it.
TEST_F(StdFixture, CtrlASelectsTheWholeTextForWhatIsTypedNext) {
  const auto type = SendStrokes;
  auto* edit = Add<TEdit>(10, 10, 150, 21);
  auto* memo = Add<TMemo>(10, 40, 150, 60);
  auto* combo = Add<TComboBox>(10, 110, 150, 21);
  combo->SetStyle(csDropDown);
  auto* taken = Add<TEdit>(10, 140, 150, 21);
  bool handlerSawIt = false;
  taken->OnKeyDown = [&](TObject*, Word& key, TShiftState shift) {
    if (key == 'A' && shift.Contains(ssCtrl)) {
      handlerSawIt = true;
      key = 0;
    }
  };
  struct Case {
    const char* Name;
    TWinControl* Control;
    HWND Focus;
    std::function<String()> Text;
    std::function<void(const String&)> SetText;
    const char* After;
  } cases[] = {
      {"edit", edit, edit->Handle(), [&] { return edit->Text(); }, [&](const String& t) { edit->SetText(t); }, "3"},
      {"memo", memo, memo->Handle(), [&] { return memo->Text(); }, [&](const String& t) { memo->SetText(t); }, "3"},
      {"drop-down box", combo, combo->EditHandle(), [&] { return combo->Text(); },
       [&](const String& t) { combo->SetText(t); }, "3"},
      {"key handler taking Ctrl+A", taken, taken->Handle(), [&] { return taken->Text(); },
       [&](const String& t) { taken->SetText(t); }, "23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.SetText("2");
    c.Control->SetFocus();
    PumpMessages();
    ASSERT_EQ(GetFocus(), c.Focus);
    type({{VK_END, 0}, {VK_END, KEYEVENTF_KEYUP}});
    type({{VK_CONTROL, 0}, {'A', 0}, {'A', KEYEVENTF_KEYUP}, {VK_CONTROL, KEYEVENTF_KEYUP}});
    type({{'3', 0}, {'3', KEYEVENTF_KEYUP}});
    EXPECT_EQ(c.Text(), c.After);
  }
  EXPECT_TRUE(handlerSawIt);
}

TEST_F(StdFixture, OwnerDrawnListBoxPaintsThroughOnDrawItem) {
  auto* lb = Add<TListBox>(10, 10, 150, 100);
  lb->SetStyle(lbOwnerDrawFixed);
  lb->SetItemHeight(20);
  for (const char* s : {"红", "绿", "蓝"}) lb->Items()->Add(s);
  std::vector<Integer> drawn;
  lb->OnDrawItem = [&](TWinControl* c, Integer index, TRect r, TItemDrawState) {
    static const TColor colors[] = {clRed, clLime, clBlue};
    TCanvas* canvas = static_cast<TListBox*>(c)->Canvas();
    canvas->Brush()->SetColor(colors[index]);
    canvas->FillRect(r);
    drawn.push_back(index);
  };
  lb->Invalidate();
  PumpMessages();
  ASSERT_GE(drawn.size(), 3u);
  EXPECT_EQ(lb->ItemRect(1).Top, 20);
  EXPECT_EQ(ClientPixel(lb, 50, 25), COLORREF(0x00FF00));
  EXPECT_EQ(ClientPixel(lb, 50, 45), COLORREF(0xFF0000));
  EXPECT_EQ(lb->ItemAtPos({50, 45}, true), 2);
  EXPECT_EQ(lb->ItemAtPos({50, 95}, true), -1);
  int clicks = 0;
  lb->OnClick = [&](TObject*) { ++clicks; };
  lb->SetItemIndex(1);
  SendMessageW(Form->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(lb->Handle()), LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(lb->Handle()));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(lb->Selected(1));
  EXPECT_THROW(lb->Selected(5), EListError);
  WriteWindowPng(Form.get(), "stdctrls_listbox");
}

TEST_F(StdFixture, LabelSizesToItsCaptionAndFocusesItsControl) {
  auto* label = Add<TLabel>(10, 10, 10, 10);
  label->SetCaption("客户名称");
  Integer w = label->Width();
  EXPECT_GT(w, 30);
  label->SetCaption("客户名称和地址");
  EXPECT_GT(label->Width(), w);
  auto* ed = Add<TEdit>(100, 10, 100, 21);
  label->SetCaption("&Name");
  label->SetFocusControl(ed);
  EXPECT_EQ(Form->Perform(CM_DIALOGCHAR, 'N', 0), 1);
  PumpMessages();
  EXPECT_TRUE(ed->Focused());
  delete ed;   // the label forgets it
  EXPECT_EQ(label->FocusControl(), nullptr);
}

TEST_F(StdFixture, AnAutoSizedLabelFitsItsTextInItsOwnFont) {
  // The login dialog's hint, in the dialog's font and in a larger one.
  for (Integer height : {-12, -24}) {
    SCOPED_TRACE(height);
    auto* label = Add<TLabel>(10, 40, 10, 10);
    label->Font()->SetName("宋体");
    label->Font()->SetHeight(height);
    label->SetCaption("[管理员]初始密码：3627");
    TBitmap probe(1, 1);
    probe.Canvas()->Font()->Assign(label->Font());
    TSize text = probe.Canvas()->TextExtent("[管理员]初始密码：3627");
    EXPECT_EQ(label->Width(), text.cx);
    EXPECT_EQ(label->Height(), text.cy);
    delete label;
  }
}

TEST_F(StdFixture, AnAutoSizedEditIsOneLineOfItsOwnFontHigh) {
  Integer last = 0;
  for (Integer height : {-16, -28}) {
    SCOPED_TRACE(height);
    auto* ed = Add<TEdit>(10, 40, 150, 10);
    ed->Font()->SetName("宋体");
    ed->Font()->SetHeight(height);
    TBitmap probe(1, 1);
    probe.Canvas()->Font()->Assign(ed->Font());
    Integer line = probe.Canvas()->TextHeight("订");
    // One line of the font, the sunken frame and a pixel each side.
    EXPECT_EQ(ed->Height(), line + GetSystemMetrics(SM_CYEDGE) * 2 + 2 + 2);
    EXPECT_GT(ed->Height(), last);
    last = ed->Height();
    delete ed;
  }
}

TEST_F(StdFixture, ScrollBarKeepsItsRange) {
  auto* sb = Add<TScrollBar>(10, 200, 200, 17);
  int changes = 0;
  sb->OnChange = [&](TObject*) { ++changes; };
  sb->SetParams(50, 0, 200);
  EXPECT_EQ(sb->Position(), 50);
  EXPECT_EQ(GetScrollPos(sb->Handle(), SB_CTL), 50);
  sb->SetLargeChange(20);
  SendMessageW(Form->Handle(), WM_HSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(sb->Handle()));
  EXPECT_EQ(sb->Position(), 70);
  sb->SetPosition(1000);
  EXPECT_EQ(sb->Position(), 200);
  EXPECT_EQ(changes, 3);
  EXPECT_THROW(sb->SetParams(0, 10, 5), EInvalidOperation);
}

TEST(ComboBoxStreaming, TheSelectionReadFromAFormFileIsKept) {
  // A form file writes ItemIndex and Text before the items: the selection
  // must still be the one read once the items are there.
  struct Case {
    const char* Style;
    const char* Props;
    Integer Index;
  };
  const Case cases[] = {
      {"csDropDownList", "    ItemIndex = 0\n    Text = '全部'\n", 0},
      {"csDropDownList", "    ItemIndex = 2\n    Text = '退货'\n", 2},
      {"csDropDownList", "    Text = '正常'\n", 1},
      {"csDropDown", "    ItemIndex = 1\n    Text = '正常'\n", 1},
      {"csDropDownList", "    ItemIndex = 7\n", -1},   // out of range: nothing chosen
  };
  String text = "object F: TForm\n  Left = 80\n  Top = 80\n  Width = 300\n  Height = 220\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    text += "  object cb" + IntToStr(Integer(i)) + ": TComboBox\n    Left = 10\n    Top = " +
            IntToStr(Integer(10 + 30 * i)) + "\n    Width = 80\n    Height = 20\n    Style = " + cases[i].Style +
            "\n" + cases[i].Props + "    Items.Strings = (\n      '全部'\n      '正常'\n      '退货')\n  end\n";
  text += "end\n";
  TForm form(nullptr);
  ReadComponentFromText(text, &form);
  auto combo = [&](size_t i) { return dynamic_cast<TComboBox*>(form.FindComponent("cb" + IntToStr(Integer(i)))); };
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_NE(combo(i), nullptr);
    EXPECT_EQ(combo(i)->ItemIndex(), cases[i].Index) << i;
  }
  form.Show();
  PumpMessages();
  for (size_t i = 0; i < std::size(cases); ++i) {
    TComboBox* cb = combo(i);
    ASSERT_TRUE(cb->HandleAllocated());
    EXPECT_EQ(SendMessageW(cb->Handle(), CB_GETCURSEL, 0, 0), cases[i].Index) << i;
    EXPECT_EQ(cb->Text(), cases[i].Index >= 0 ? cb->Items()->Strings(cases[i].Index) : String()) << i;
  }
}

// A masked edit types, steps and blanks a rare character as one position
// of its mask.
TEST_F(StdFixture, RareCharactersAreOnePositionOfAMask) {
  auto* masked = Add<TMaskEdit>(10, 10, 150, 21);
  masked->SetEditMask("cccc;1;_");
  masked->SetFocus();
  HWND h = masked->Handle();
  for (int k = 0; k <= 2; ++k) {
    SCOPED_TRACE(::testing::Message() << "the rare character at " << k);
    std::u32string chars = U"ab_";
    chars.insert(size_t(k), 1, kRareChar);
    std::u32string blanked = chars;
    blanked[size_t(k)] = U'_';
    struct Case {
      const char* Name;
      int Anchor, Caret;
      WORD Key;
      bool Shift;
      TWholeText Expected;
    } cases[] = {
        {"Right", k, k, VK_RIGHT, false, {chars, k + 1, k + 1}},
        {"Left", k + 1, k + 1, VK_LEFT, false, {chars, k, k}},
        {"Shift+Right", k, k, VK_RIGHT, true, {chars, k, k + 1}},
        {"Shift+Left", k + 1, k + 1, VK_LEFT, true, {chars, k, k + 1}},
        {"Backspace", k + 1, k + 1, VK_BACK, false, {blanked, k, k}},
        {"Delete", k, k, VK_DELETE, false, {blanked, k, k}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name);
      SetWholeText(h, chars, c.Anchor, c.Caret);
      PostKeys(h, {c.Key}, c.Shift);
      EXPECT_EQ(WholeText(h), c.Expected);
    }
    // Typed over a blank or over itself, it takes one position.
    SetWholeText(h, blanked, k, k);
    PostRareChar(h);
    EXPECT_EQ(WholeText(h), (TWholeText{chars, k + 1, k + 1}));
    PostKeys(h, {VK_LEFT});
    PostRareChar(h);
    EXPECT_EQ(WholeText(h), (TWholeText{chars, k + 1, k + 1}));
  }
}

// A character beyond the basic plane is drawn as one character: once, as
// the font's box for a character it lacks, in one character's width, just
// as a character of the basic plane the font lacks (U+FFFF) is drawn. The
// system's own drawing of list boxes, drop-down lists, trees and status
// bars shows it so too, and what the controls give back is the text itself.
TEST_F(StdFixture, RareCharactersAreDrawnAsOneCharacter) {
  const String rare = "a\xF0\xA0\x80\x80" "b", missing = "a\xEF\xBF\xBF" "b";
  // The canvas: TextOut, both TextRects and TextExtent.
  const std::function<void(TCanvas*, const String&)> canvasDrawings[] = {
      [](TCanvas* c, const String& s) { c->TextOut(4, 4, s); },
      [](TCanvas* c, const String& s) { c->TextRect(TRect(2, 2, 100, 30), 4, 4, s); },
      [](TCanvas* c, const String& s) {
        TRect r(2, 2, 100, 30);
        c->TextRect(r, s, TTextFormat{tfSingleLine, tfCenter, tfVerticalCenter});
      },
  };
  auto canvasShot = [](const std::function<void(TCanvas*, const String&)>& draw, const String& s) {
    TBitmap bmp(120, 40, pf24bit);
    bmp.Canvas()->Font()->SetName("宋体");
    bmp.Canvas()->Font()->SetHeight(-16);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(TRect(0, 0, 120, 40));
    draw(bmp.Canvas(), s);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x) pixels.push_back(bmp.Canvas()->Pixels(x, y));
    return pixels;
  };
  for (size_t i = 0; i < std::size(canvasDrawings); ++i)
    EXPECT_TRUE(canvasShot(canvasDrawings[i], rare) == canvasShot(canvasDrawings[i], missing)) << "canvas drawing " << i;
  TBitmap scratch(1, 1);
  scratch.Canvas()->Font()->SetName("宋体");
  EXPECT_EQ(scratch.Canvas()->TextWidth(rare), scratch.Canvas()->TextWidth(missing));

  // The label, a list box, a drop-down list (its box shows the chosen item),
  // a tree and a status bar, each shown with one text and then the other.
  auto* label = Add<TLabel>(10, 10, 100, 20);
  auto* list = Add<TListBox>(10, 40, 100, 40);
  auto* combo = Add<TComboBox>(10, 90, 100, 21);
  combo->SetStyle(csDropDownList);
  auto* tree = Add<TTreeView>(120, 10, 120, 60);
  auto* bar = new TStatusBar(Form.get());
  bar->SetParent(Form.get());
  bar->SetSimplePanel(true);
  for (TControl* c : std::initializer_list<TControl*>{label, list, combo, tree, bar}) c->Font()->SetName("宋体");
  TTreeNode* node = nullptr;
  auto show = [&](const String& s) {
    label->SetCaption(s);
    list->Items()->Clear();
    list->Items()->Add(s);
    combo->Items()->Clear();
    combo->Items()->Add(s);
    combo->SetItemIndex(0);
    tree->Items()->Clear();
    node = tree->Items()->Add(nullptr, s);
    bar->SetSimpleText(s);
    PumpMessages(0);
  };
  auto shots = [&] {
    const RECT labelRect{label->Left(), label->Top(), label->Left() + label->Width(), label->Top() + label->Height()};
    return std::vector<std::vector<COLORREF>>{WindowPixels(Form->Handle(), labelRect), WindowPixels(list->Handle()),
                                              WindowPixels(combo->Handle()), WindowPixels(tree->Handle()),
                                              WindowPixels(bar->Handle())};
  };
  show(missing);
  const auto expected = shots();
  show(rare);
  const auto got = shots();
  const char* names[] = {"the label", "the list box", "the drop-down list", "the tree", "the status bar"};
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == expected[i]) << names[i];
  EXPECT_EQ(list->Items()->Strings(0), rare);
  EXPECT_EQ(combo->Text(), rare);
  EXPECT_EQ(node->Text(), rare);
  // A drop-down combo box puts the chosen item itself into its edit, and a
  // tree's label editor starts from the node's own text.
  combo->SetStyle(csDropDown);
  combo->Items()->Clear();
  combo->Items()->Add(rare);
  combo->SetItemIndex(0);
  EXPECT_EQ(WholeText(combo->EditHandle()).Chars, U"a\U00020000b");
  tree->SetFocus();
  ASSERT_TRUE(node->EditText());
  PumpMessages(0);
  HWND editor = reinterpret_cast<HWND>(SendMessageW(tree->Handle(), TVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(WholeText(editor).Chars, U"a\U00020000b");
  node->EndEdit(false);
  PumpMessages(0);
  EXPECT_EQ(node->Text(), rare);
}

// The characters of a block share their first half, which is all a list
// window's copy of an item holds of a rare character: choosing, searching
// and finding go by the items themselves. "张𠀁" and "张𠀀" (U+20001,
// U+20000) look alike to the window.
TEST_F(StdFixture, RareCharactersChooseTheirOwnItem) {
  const String first = "张\xF0\xA0\x80\x81", second = "张\xF0\xA0\x80\x80";
  const std::u16string whole = UnitsOf(U"张\U00020000"), rare = UnitsOf(U"\U00020000"), common = u"张";
  auto* combo = Add<TComboBox>(10, 10, 150, 21);
  auto* list = Add<TListBox>(10, 40, 150, 60);
  for (TStrings* items : {combo->Items(), list->Items()}) {
    items->Add(first);
    items->Add(second);
  }
  // The drop-down combo box puts the chosen item into its edit, chosen by
  // the program or by the keys.
  combo->SetItemIndex(1);
  EXPECT_EQ(WholeText(combo->EditHandle()).Chars, U"张\U00020000");
  EXPECT_EQ(combo->Text(), second);
  combo->SetFocus();
  combo->SetItemIndex(0);
  PostKeys(combo->EditHandle(), {VK_DOWN});
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(WholeText(combo->EditHandle()).Chars, U"张\U00020000");
  // The list dropped down shows the item the edit holds.
  SetWholeText(combo->EditHandle(), U"张\U00020000", 0, 0);
  SendMessageW(combo->Handle(), CB_SHOWDROPDOWN, TRUE, 0);
  PumpMessages(0);
  EXPECT_EQ(SendMessageW(combo->Handle(), CB_GETCURSEL, 0, 0), 1);
  SendMessageW(combo->Handle(), CB_SHOWDROPDOWN, FALSE, 0);
  // Both windows' searches, by prefix (from the start, and round to it) and
  // whole.
  auto text = [](const std::u16string& s) { return reinterpret_cast<LPARAM>(s.c_str()); };
  for (auto [window, find, exact, select] :
       {std::tuple<HWND, UINT, UINT, UINT>{combo->Handle(), CB_FINDSTRING, CB_FINDSTRINGEXACT, CB_SELECTSTRING},
        {list->Handle(), LB_FINDSTRING, LB_FINDSTRINGEXACT, LB_SELECTSTRING}}) {
    EXPECT_EQ(SendMessageW(window, find, WPARAM(-1), text(whole)), 1);
    EXPECT_EQ(SendMessageW(window, find, 1, text(whole)), 1);
    EXPECT_EQ(SendMessageW(window, find, WPARAM(-1), text(rare)), LB_ERR);
    EXPECT_EQ(SendMessageW(window, exact, WPARAM(-1), text(whole)), 1);
    EXPECT_EQ(SendMessageW(window, exact, WPARAM(-1), text(common)), LB_ERR);
    EXPECT_EQ(SendMessageW(window, find, WPARAM(-1), text(common)), 0);
    EXPECT_EQ(SendMessageW(window, select, 0, text(whole)), 1);
  }
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(combo->ItemIndex(), 1);
}

// An input method composes text in the edit's place, cut by the limit, and
// then hands the composed characters over (WM_IME_CHAR). Neither shows nor
// types half of a rare character where the limit leaves one unit for it.
TEST_F(StdFixture, ComposedRareCharactersStayWholeAtTheLimit) {
  auto* edit = Add<TEdit>(10, 10, 150, 21);
  auto* memo = Add<TMemo>(10, 40, 150, 60);
  auto* combo = Add<TComboBox>(10, 110, 150, 21);
  // The input method composes Text for the window, and completes it.
  auto compose = [](HWND Window, const std::u32string& Text, bool Complete) {
    HIMC imc = ImmGetContext(Window);
    ASSERT_NE(imc, nullptr);
    ImmSetOpenStatus(imc, TRUE);
    const std::u16string units = UnitsOf(Text);
    ImmSetCompositionStringW(imc, SCS_SETSTR, const_cast<char16_t*>(units.c_str()), DWORD(units.size() * 2), nullptr, 0);
    if (Complete) ImmNotifyIME(imc, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
    ImmReleaseContext(Window, imc);
    PumpMessages(0);
  };
  const struct {
    size_t Room;
    std::u32string Composed, Shown, Typed;
  } cases[] = {
      {1, U"\U00020000", U"ab", U"ab"},
      {2, U"\U00020000", U"a\U00020000b", U"a\U00020000b"},
      {2, U"c\U00020000", U"acb", U"acb"},
      {3, U"\U00020000\U00020000", U"a\U00020000b", U"a\U00020000b"},
      {9, U"c\U00020000d", U"ac\U00020000db", U"ac\U00020000db"},
  };
  for (auto [control, window] : {std::pair<TWinControl*, HWND>{edit, edit->Handle()},
                                 {memo, memo->Handle()},
                                 {combo, combo->EditHandle()}}) {
    SCOPED_TRACE(control->ClassName());
    control->SetFocus();
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.Room << " units left");
      SendMessageW(window, EM_LIMITTEXT, 2 + c.Room, 0);
      SetWholeText(window, U"ab", 1, 1);
      compose(window, c.Composed, false);
      EXPECT_EQ(WholeText(window).Chars, c.Shown) << "while composing";
      compose(window, c.Composed, true);
      EXPECT_EQ(WholeText(window).Chars, c.Typed) << "composed";
    }
    SendMessageW(window, EM_LIMITTEXT, 0, 0);
  }
}

// Where the font has a glyph for a rare character, the canvas's text, the
// label and text laid out on lines show that glyph, as the edits do (they
// shape their text), in the place of its one missing-character box; the
// text measures as before.
TEST_F(StdFixture, RareCharactersShowTheGlyphTheEditShows) {
  const int height = 24;
  const std::vector<std::string> expected = EditInkOfGlyphedRareChar(height);
  const String rare = Utf8Encode(kGlyphedRareChar);
  const std::function<void(TCanvas*)> drawings[] = {
      [&](TCanvas* c) { c->TextOut(4, 4, rare); },
      [&](TCanvas* c) { c->TextRect(TRect(2, 2, 70, 50), 4, 4, rare); },
      [&](TCanvas* c) {
        TRect r(2, 2, 70, 50);
        c->TextRect(r, rare, TTextFormat{tfSingleLine, tfCenter, tfVerticalCenter});
      },
      [&](TCanvas* c) {
        TRect r(2, 2, 22, 58);
        c->TextRect(r, "a " + rare, TTextFormat{tfWordBreak, tfNoClip});   // on a line of its own
        c->Brush()->SetColor(clWhite);
        c->FillRect(TRect(0, 0, 80, r.Top + c->TextHeight("a")));
      },
  };
  for (size_t i = 0; i < std::size(drawings); ++i) {
    TBitmap bmp(80, 60, pf24bit);
    TCanvas* c = bmp.Canvas();
    c->Font()->SetName("DejaVu Sans");
    c->Font()->SetHeight(-height);
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, 80, 60));
    drawings[i](c);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) pixels.push_back(c->Pixels(x, y));
    EXPECT_EQ(InkOf(pixels, 80), expected) << "canvas drawing " << i;
    EXPECT_EQ(c->TextWidth(rare), c->TextWidth("\xEF\xBF\xBF"));
  }
  // (The text measures the box's width: a label sized to it would cut off
  // a glyph wider than the box, as this font's picture characters are; the
  // characters of names are as wide as the box.)
  auto* label = Add<TLabel>(10, 10, 80, 40);
  label->SetAutoSize(false);
  label->Font()->SetName("DejaVu Sans");
  label->Font()->SetHeight(-height);
  label->SetCaption(rare);
  PumpMessages(0);
  const RECT r{label->Left(), label->Top(), label->Left() + label->Width(), label->Top() + label->Height()};
  EXPECT_EQ(InkOf(WindowPixels(Form->Handle(), r), label->Width()), expected) << "the label";
}

// A value longer than any text column of the program's files (a note a
// tool wrote: a megabyte of Chinese and Latin words, one line) is shown in
// an edit from its start and edited there as on one line; a limit it is
// already past keeps it whole and never lets it grow. A short value,
// given while the edit is not typed in, is in the system's edit again.
TEST_F(StdFixture, ALongValueIsShownAndEditedOnOneLine) {
  const char* const words[] = {"订单", "Order ", "客户名称", "delivery ", "数量与单价，", "ABC-123 "};
  String note;
  for (size_t i = 0; note.size() < (1u << 20); ++i) note += words[i % std::size(words)];
  const std::u16string units = Utf8ToUtf16(note);
  // (A megabyte compared says its lengths and where it differs, not itself.)
  auto same = [](const String& Got, const String& Want) -> ::testing::AssertionResult {
    if (Got == Want) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < Got.size() && at < Want.size() && Got[at] == Want[at]) ++at;
    return ::testing::AssertionFailure() << Got.size() << " bytes, not " << Want.size() << ", differing from byte " << at;
  };
  auto* ed = Add<TEdit>(10, 10, 300, 21);
  auto* other = Add<TEdit>(10, 40, 100, 21);
  ed->SetText(note);
  PumpMessages();
  HWND h = ed->Handle();
  EXPECT_TRUE(same(ed->Text(), note));
  auto ink = [&] {
    RECT r{};
    GetClientRect(ed->Handle(), &r);
    size_t dark = 0;
    for (COLORREF c : WindowPixels(ed->Handle(), r))
      dark += GetRValue(c) < 0x80 && GetGValue(c) < 0x80 && GetBValue(c) < 0x80;
    return dark;
  };
  EXPECT_GT(ink(), 100u) << "its start is drawn";

  ed->SetFocus();
  PumpMessages();
  auto selection = [&] {
    DWORD s = 0, e = 0;
    SendMessageW(ed->Handle(), EM_GETSEL, WPARAM(&s), LPARAM(&e));
    return std::pair<DWORD, DWORD>(s, e);
  };
  SendMessageW(h, EM_SETSEL, 0, 0);
  SendStrokes({{VK_DOWN, 0}, {VK_DOWN, KEYEVENTF_KEYUP}, {VK_RETURN, 0}, {VK_RETURN, KEYEVENTF_KEYUP}});
  EXPECT_EQ(selection(), std::make_pair(DWORD(1), DWORD(1))) << "Down moves as Right on one line";
  EXPECT_TRUE(same(ed->Text(), note)) << "Return types no line break";
  SetClipboardUnits(u"甲\r\n乙");
  SendMessageW(h, WM_PASTE, 0, 0);
  EXPECT_TRUE(same(ed->Text(), Utf8Left(note, 1) + "甲" + note.substr(Utf8CharOffset(note, 1)))) << "a paste takes its first line";

  ed->SetText(note);
  ed->SetMaxLength(255);
  SendMessageW(h, EM_SETSEL, units.size(), units.size());
  SendMessageW(h, WM_CHAR, 'Z', 0);
  EXPECT_TRUE(same(ed->Text(), note)) << "past the limit nothing is added";
  SendMessageW(h, EM_SETSEL, 0, 2);
  SendMessageW(h, WM_CHAR, 'Z', 0);
  EXPECT_TRUE(same(ed->Text(), "Z" + note.substr(Utf8CharOffset(note, 2)))) << "two characters replaced by one";
  SendMessageW(h, EM_SETSEL, units.size() - 3, units.size() - 1);
  SendMessageW(h, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(Utf8ToUtf16(ed->Text()).size(), units.size() - 3) << "a selection deleted";

  other->SetFocus();
  ed->SetText("短备注");
  PumpMessages();
  EXPECT_FALSE(vcl::IsMemoWindow(ed->Handle()));
  EXPECT_TRUE(same(ed->Text(), "短备注"));
  EXPECT_EQ(SendMessageW(ed->Handle(), EM_GETLIMITTEXT, 0, 0), 255);
  // Given while it is typed in, the long value takes the keys there, the
  // caret at its start (nothing selected that a key would replace).
  ed->SetFocus();
  ed->SetText(note);
  PumpMessages();
  EXPECT_EQ(GetFocus(), ed->Handle());
  EXPECT_TRUE(same(ed->Text(), note));
  EXPECT_EQ(selection(), std::make_pair(DWORD(0), DWORD(0)));
  EXPECT_GT(ink(), 100u);
}

// A key the length limit refuses is told with a beep (the display's bell
// rings), as the editors' other refusals are: in a short value at its limit
// (the system's edit), in a long one past it (the memo's window, which
// keeps it whole) and in a memo at its limit; a key that goes in rings
// nothing.
TEST_F(StdFixture, AKeyTheLimitRefusesBeeps) {
  TXBells bells;
  ASSERT_TRUE(bells.Listening()) << "the display tells of no bell";
  // (The system's beep reaches the display with the next drawing Wine reads
  // back from it.)
  auto heard = [&](HWND H) {
    HDC dc = GetDC(H);
    GetPixel(dc, 1, 1);
    ReleaseDC(H, dc);
    return bells.Rung();
  };
  String longValue;
  for (int i = 0; i < 300; ++i) longValue += "字";
  struct TCase {
    const char* What;
    bool Memo;
    String Value;
    Integer Limit;
  } const cases[] = {{"a value at its limit", false, "abc", 3},
                     {"a long value past its limit", false, longValue, 255},
                     {"a memo at its limit", true, "ab\r\ncd", 6}};
  int top = 10;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TCustomEdit* ed = c.Memo ? static_cast<TCustomEdit*>(Add<TMemo>(10, top, 300, 60)) : Add<TEdit>(10, top, 300, 21);
    top += 70;
    ed->SetText(c.Value);
    ed->SetMaxLength(c.Limit);
    ed->SetFocus();
    PumpMessages();
    const HWND h = ed->Handle();
    const int before = heard(h);
    const LRESULT units = SendMessageW(h, WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(h, EM_SETSEL, WPARAM(units), LPARAM(units));
    PostMessageW(h, WM_CHAR, 'x', 1);
    PumpMessages();
    EXPECT_EQ(ed->Text(), c.Value) << "the limit let a key in";
    EXPECT_TRUE(PumpUntil([&] { return heard(h) > before; }, 30)) << "a key the limit refused rang no bell";
    // A key in place of the last character goes in without a word.
    const int after = heard(h);
    SendMessageW(h, EM_SETSEL, WPARAM(units - 1), LPARAM(units));
    PostMessageW(h, WM_CHAR, 'y', 1);
    PumpMessages();
    EXPECT_EQ(ed->Text().back(), 'y');
    EXPECT_EQ(heard(h), after) << "a key that went in rang the bell";
  }
}
