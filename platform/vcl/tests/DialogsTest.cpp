// Message boxes, input boxes, common dialogs and the printer, driven by a
// hook that answers each dialog as it appears.
#include <functional>
#include <vector>
#include "Dialogs.h"
#include "Forms.h"
#include "Printers.h"
#include "TestWindows.h"
#include "gtest.h"

namespace {

// Converts with the terminator (-1), and the zeroed buffer ends the string in any case. Child
// passes at most 255 UTF-16 units, which take at most 765 bytes and so fit in the 1023.
String Utf8(const wchar_t* w) {
  char buf[1024] = {};
  WideCharToMultiByte(CP_UTF8, 0, w, -1, buf, 1023, nullptr, nullptr);
  return buf;
}

// Answers the next dialog boxes: reads their texts, runs an action on them.
struct DialogAnswer {
  // Static because the hook, timer and enumeration callbacks get no pointer to the object. So only
  // one DialogAnswer may live at a time.
  static inline std::function<void(HWND)> Action;
  static inline std::vector<String> Texts;
  static inline HHOOK Hook = nullptr;
  static BOOL CALLBACK Child(HWND h, LPARAM) {
    wchar_t text[256] = {};
    GetWindowTextW(h, text, 256);
    if (text[0]) Texts.push_back(Utf8(text));
    return TRUE;
  }
  // A window timer repeats, so it is killed first and the action runs once per firing. The texts
  // are read before the action, which may change or close the dialog.
  static void CALLBACK Fire(HWND d, UINT, UINT_PTR, DWORD) {
    KillTimer(d, 78);
    EnumChildWindows(d, Child, 0);
    if (Action) Action(d);
  }
  static LRESULT CALLBACK Proc(int code, WPARAM w, LPARAM l) {
    if (code == HCBT_ACTIVATE) {
      HWND dlg = reinterpret_cast<HWND>(w);
      wchar_t cls[32] = {};
      GetClassNameW(dlg, cls, 32);
      // #32770 is the window class of standard dialogs; other windows being activated are left
      // alone. The hook runs before the activation is complete, so the work is put off to a timer
      // that the dialog's own message loop delivers.
      if (lstrcmpW(cls, L"#32770") == 0) SetTimer(dlg, 78, 100, Fire);
    }
    // A nonzero result from a CBT hook would prevent the activation.
    return CallNextHookEx(Hook, code, w, l);
  }
  explicit DialogAnswer(std::function<void(HWND)> action) {
    // Action and Texts are set before the hook goes in. Texts then gathers from each dialog
    // answered during this object's life.
    Action = std::move(action);
    Texts.clear();
    Hook = SetWindowsHookExW(WH_CBT, Proc, nullptr, GetCurrentThreadId());
  }
  ~DialogAnswer() {
    UnhookWindowsHookEx(Hook);
    Action = nullptr;
  }
  // Compares whole texts, so a message with a doubled full stop does not match.
  static bool Saw(const String& s) {
    for (auto& t : Texts)
      if (t == s) return true;
    return false;
  }
};

// Posted, not sent: Fire returns before the dialog handles the click and closes.
void Press(HWND dlg, int id) { PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id))); }

}  // namespace

TEST(Dialogs, MessageDlgHasChineseButtonsAndAnswersThePressedOne) {
  {
    DialogAnswer answer([](HWND d) { Press(d, IDNO); });
    EXPECT_EQ(MessageDlg("删除这个客户吗？", mtConfirmation, mbYesNo), mrNo);
    EXPECT_TRUE(DialogAnswer::Saw("是"));
    EXPECT_TRUE(DialogAnswer::Saw("否"));
    EXPECT_TRUE(DialogAnswer::Saw("删除这个客户吗？"));
  }
  {
    DialogAnswer answer([](HWND d) { Press(d, IDCANCEL); });
    EXPECT_EQ(MessageDlg("保存失败", mtError, mbOKCancel), mrCancel);
    EXPECT_TRUE(DialogAnswer::Saw("确定"));
    EXPECT_TRUE(DialogAnswer::Saw("取消"));
  }
}

// The error box ends its message as a sentence: a full stop is added
// unless the message ends with one, Chinese punctuation included.
TEST(Dialogs, TheErrorBoxEndsItsMessageOnce) {
  // The stop added is the ASCII one, even after Chinese text.
  const std::pair<const char*, const char*> cases[] = {
      {"数量不正确", "数量不正确."}, {"数量不正确.", "数量不正确."},     {"请输入单价。", "请输入单价。"},
      {"能保存吗？", "能保存吗？"},  {"不能保存！", "不能保存！"},       {"Disk full", "Disk full."},
      {"未完……", "未完……"},
  };
  for (const auto& [message, shown] : cases) {
    DialogAnswer answer([](HWND d) { Press(d, IDOK); });
    Application->ShowException(Exception(message));
    EXPECT_TRUE(DialogAnswer::Saw(shown)) << message;
  }
}

TEST(Dialogs, MessageDlgWithYesNoAllShowsThreeButtons) {
  struct Case {
    // The button ids are those of an abort/retry/ignore box, with captions and results replaced:
    // pressing IDRETRY gives mrNo here.
    int Button;
    Integer Result;
  } cases[] = {{IDABORT, mrYes}, {IDRETRY, mrNo}, {IDIGNORE, mrAll}};
  for (const Case& c : cases) {
    DialogAnswer answer([&](HWND d) { Press(d, c.Button); });
    EXPECT_EQ(MessageDlg("忽略错误？", mtError, TMsgDlgButtons{mbYes, mbNo, mbAll}), c.Result);
    EXPECT_TRUE(DialogAnswer::Saw("是"));
    EXPECT_TRUE(DialogAnswer::Saw("否"));
    EXPECT_TRUE(DialogAnswer::Saw("全部"));
  }
  // The next box has its ordinary captions again.
  DialogAnswer answer([](HWND d) { Press(d, IDRETRY); });
  // IDRETRY now means mrRetry again, so neither the captions nor the result mapping outlive the
  // earlier box.
  EXPECT_EQ(MessageDlg("重试？", mtError, TMsgDlgButtons{mbRetry, mbCancel}), mrRetry);
  EXPECT_TRUE(DialogAnswer::Saw("重试"));
}

TEST(Dialogs, InputQueryReturnsTheTypedTextOrKeepsTheValue) {
  String value = "旧密码";
  {
    DialogAnswer answer([](HWND d) {
      // 101 is the id of the input box's edit control. Its text is set before OK is posted.
      SetDlgItemTextW(d, 101, L"新密码");
      Press(d, IDOK);
    });
    EXPECT_TRUE(InputQuery("修改密码", "请输入新密码：", value));
    EXPECT_EQ(value, "新密码");
    EXPECT_TRUE(DialogAnswer::Saw("请输入新密码："));
    EXPECT_TRUE(DialogAnswer::Saw("确定"));
  }
  {
    DialogAnswer answer([](HWND d) { Press(d, IDCANCEL); });
    EXPECT_FALSE(InputQuery("修改密码", "请输入新密码：", value));
    // Still the text accepted in the first block, since cancelling leaves value untouched.
    EXPECT_EQ(value, "新密码");
    // The same answer object cancels this second dialog too, and InputBox then returns its
    // default.
    EXPECT_EQ(InputBox("标题", "提示", "默认"), "默认");
  }
}

TEST(Dialogs, SaveDialogCancelledReturnsFalse) {
  TSaveDialog dlg(nullptr);
  dlg.SetFilter("数据库 (*.mdb)|*.mdb|所有文件|*.*");
  dlg.SetDefaultExt("mdb");
  dlg.SetFileName("backup.mdb");
  bool shown = false;
  // Shows that the dialog really opened, so the false result comes from the cancel and not from a
  // failure to open.
  dlg.OnShow = [&](TObject*) { shown = true; };
  DialogAnswer answer([](HWND d) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_TRUE(shown);
  EXPECT_EQ(dlg.FileName(), "backup.mdb");
}

TEST(Printers, WithoutPrintersJobsFailWithAClearError) {
  TPrinter printer;
  // Valid indexes end at count - 1, so count itself is the first one out of range; with no
  // printers that is 0.
  Integer count = printer.Printers()->Count();
  EXPECT_THROW(printer.SetPrinterIndex(count), EPrinter);
  EXPECT_THROW(printer.EndDoc(), EPrinter);   // not printing
  // BeginDoc is tried only where no printer exists, so the test starts no real print job.
  if (count == 0) {
    try {
      printer.BeginDoc();
      FAIL() << "printed without a printer";
    } catch (const EPrinter& e) {
      EXPECT_FALSE(e.Message().empty());
    }
    EXPECT_FALSE(printer.Printing());
  }
}
