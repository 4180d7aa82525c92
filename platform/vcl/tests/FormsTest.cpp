// Forms under Xvfb: a form read from its form file with its handlers bound,
// modal forms, the focus chain with Enter and Tab, MDI children.
#include <memory>
#include "Forms.h"
#include "StdCtrls.h"
#include "ActnList.h"
#include "ComCtrls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Menus.h"
#include "TestWindows.h"
#include "WorkClock_linux.h"
#include "DisplayFocus.h"
#include "XScene.h"
#include "gtest.h"

namespace {

class TOrderForm : public TForm {
  TOVANI_CLASS(TOrderForm, TForm)
 public:
  explicit TOrderForm(TComponent* owner = nullptr) : TForm(owner) {}
  int Saves = 0;
  bool Created = false;
  void btnSaveClick(TObject*) { ++Saves; }
  void FormCreate(TObject*) { Created = true; }
  template <class T>
  T* Find(const char* name) {
    return dynamic_cast<T*>(FindComponent(name));
  }
};

const char* const kOrderFormText = R"(object OrderForm: TOrderForm
  Left = 100
  Top = 80
  BorderStyle = bsDialog
  Caption = '订单'
  ClientHeight = 120
  ClientWidth = 300
  Color = clBtnFace
  Font.Charset = GB2312_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = '宋体'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 12
  object Label1: TLabel
    Left = 8
    Top = 12
    Width = 36
    Height = 12
    Caption = '客户：'
    FocusControl = edName
  end
  object edName: TEdit
    Left = 60
    Top = 8
    Width = 150
    Height = 20
    TabOrder = 0
    Text = '张三'
  end
  object btnSave: TButton
    Left = 60
    Top = 60
    Width = 75
    Height = 25
    Caption = '保存'
    Default = True
    TabOrder = 1
    OnClick = btnSaveClick
  end
  object btnClose: TButton
    Left = 150
    Top = 60
    Width = 75
    Height = 25
    Cancel = True
    Caption = '关闭'
    ModalResult = 2
    TabOrder = 2
  end
end
)";

}  // namespace

TOVANI_IMPLEMENT_CLASS_FACTORY(TOrderForm, TForm)
TOVANI_PUBLISHED(TOrderForm) {
  Method("btnSaveClick", &TOrderForm::btnSaveClick);
  Method("FormCreate", &TOrderForm::FormCreate);
}

TEST(Forms, AFormIsBuiltFromItsFormFileWithItsHandlersBound) {
  RegisterFormResource("TOrderForm", kOrderFormText);
  std::unique_ptr<TOrderForm> f(TCustomForm::Create<TOrderForm>(nullptr));
  EXPECT_TRUE(f->Created);
  EXPECT_EQ(f->Caption(), "订单");
  EXPECT_EQ(f->BorderStyle(), bsDialog);
  EXPECT_EQ(f->Color(), clBtnFace);
  EXPECT_EQ(f->Font()->Charset(), 134);
  EXPECT_EQ(f->Font()->Name(), "宋体");
  EXPECT_EQ(f->ClientWidth(), 300);
  auto* ed = f->Find<TEdit>("edName");
  auto* save = f->Find<TButton>("btnSave");
  auto* close = f->Find<TButton>("btnClose");
  auto* label = f->Find<TLabel>("Label1");
  ASSERT_TRUE(ed && save && close && label);
  EXPECT_EQ(ed->Parent(), f.get());
  EXPECT_EQ(ed->Text(), "张三");
  EXPECT_EQ(label->FocusControl(), ed);
  // Children take the form's font.
  EXPECT_EQ(ed->Font()->Height(), -12);
  EXPECT_TRUE(ed->ParentFont());
  EXPECT_EQ(close->ModalResult(), mrCancel);
  EXPECT_EQ(save->TabOrder(), 1);

  f->Show();
  PumpMessages();
  // Centred on the screen by its Position.
  TRect area = Screen->WorkAreaRect();
  EXPECT_NEAR(f->Left() + f->Width() / 2, area.Left + area.Width() / 2, 2);
  SendMessageW(save->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(f->Saves, 1);
  // Enter in the edit presses the default button.
  ed->SetFocus();
  PumpMessages();
  EXPECT_TRUE(ed->Focused());
  PostMessageW(ed->Handle(), WM_KEYDOWN, VK_RETURN, 1);
  PumpMessages();
  EXPECT_EQ(f->Saves, 2);
  WriteWindowPng(f.get(), "forms_order_form");
}

TEST(Forms, BadFormFilesGiveClearErrors) {
  RegisterFormResource("TOrderForm", "object OrderForm: TOrderForm\n  NoSuchProperty = 1\nend\n");
  try {
    std::unique_ptr<TOrderForm> f(TCustomForm::Create<TOrderForm>(nullptr));
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_NE(String(e.Message()).find("NoSuchProperty"), String::npos) << e.Message();
  }
  RegisterFormResource("TOrderForm", "object OrderForm: TOrderForm\n  object X: TNoSuchControl\n  end\nend\n");
  EXPECT_THROW(std::unique_ptr<TOrderForm>(TCustomForm::Create<TOrderForm>(nullptr)), Exception);
  RegisterFormResource("TOrderForm", kOrderFormText);
}

TEST(Forms, ShowModalRunsUntilModalResultAndAsksCloseQuery) {
  RegisterFormResource("TOrderForm", kOrderFormText);
  std::unique_ptr<TOrderForm> f(TCustomForm::Create<TOrderForm>(nullptr));
  auto* close = f->Find<TButton>("btnClose");
  int queries = 0;
  std::vector<TCloseAction> actions;
  f->OnCloseQuery = [&](TObject*, bool& canClose) {
    // The first attempt is refused: the form stays.
    canClose = ++queries > 1;
    if (!canClose) PostMessageW(close->Handle(), BM_CLICK, 0, 0);
  };
  f->OnClose = [&](TObject*, TCloseAction& a) { actions.push_back(a); };
  f->OnShow = [&](TObject*) { PostMessageW(close->Handle(), BM_CLICK, 0, 0); };
  EXPECT_EQ(f->ShowModal(), mrCancel);
  EXPECT_EQ(queries, 2);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], caHide);
  EXPECT_FALSE(f->Visible());
  EXPECT_FALSE(IsWindowVisible(f->Handle()));
  // A visible form cannot be made modal.
  f->OnShow = nullptr;
  f->Show();
  EXPECT_THROW(f->ShowModal(), EInvalidOperation);
  f->Hide();
  // ModalResult set in code (here by a message handler) ends the loop too.
  f->OnCloseQuery = nullptr;
  auto old = f->WindowProc;
  f->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_USER + 9) f->SetModalResult(mrOk);
    old(m);
  };
  f->OnShow = [&](TObject*) { PostMessageW(f->Handle(), WM_USER + 9, 0, 0); };
  EXPECT_EQ(f->ShowModal(), mrOk);
  f->WindowProc = old;
}

TEST(Forms, EnterMovesThroughTheControlsWithSelectNext) {
  std::unique_ptr<TForm> f(new TForm(nullptr));
  f->SetBounds(100, 100, 300, 200);
  TEdit* edits[3];
  std::vector<String> log;
  for (int i = 0; i < 3; ++i) {
    edits[i] = new TEdit(f.get());
    edits[i]->SetName("Edit" + std::to_string(i));
    edits[i]->SetBounds(10, 10 + i * 30, 100, 21);
    edits[i]->SetParent(f.get());
    edits[i]->OnEnter = [&log, i](TObject*) { log.push_back("enter" + std::to_string(i)); };
    edits[i]->OnExit = [&log, i](TObject*) { log.push_back("exit" + std::to_string(i)); };
  }
  // The program's keyboard style: Enter goes to the next control.
  f->SetKeyPreview(true);
  f->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
    if (key == VK_RETURN) {
      f->SelectNext(f->ActiveControl(), true, true);
      key = 0;
    }
  };
  f->Show();
  PumpMessages();
  edits[0]->SetFocus();
  PumpMessages();
  EXPECT_EQ(f->ActiveControl(), edits[0]);
  log.clear();
  PostMessageW(edits[0]->Handle(), WM_KEYDOWN, VK_RETURN, 1);
  PumpMessages();
  EXPECT_EQ(f->ActiveControl(), edits[1]);
  EXPECT_TRUE(edits[1]->Focused());
  std::vector<String> expected = {"exit0", "enter1"};
  EXPECT_EQ(log, expected);
  // Tab does the same through the form's dialog keys; Shift+Tab would go back.
  PostMessageW(edits[1]->Handle(), WM_KEYDOWN, VK_TAB, 1);
  PumpMessages();
  EXPECT_EQ(f->ActiveControl(), edits[2]);
  // From the last control it wraps to the first.
  f->SelectNext(edits[2], true, true);
  PumpMessages();
  EXPECT_EQ(f->ActiveControl(), edits[0]);
  // Tab order decides, not creation order; disabled controls are skipped.
  edits[2]->SetTabOrder(0);
  edits[1]->SetEnabled(false);
  f->SelectNext(edits[0], true, true);
  PumpMessages();
  EXPECT_EQ(f->ActiveControl(), edits[2]);
  EXPECT_THROW(edits[1]->SetFocus(), EInvalidOperation);
}

namespace {
// Types as the keyboard does: into whatever window has the focus.
void TypeKeys(const std::u16string& text, bool enter) {
  std::vector<INPUT> in;
  auto key = [&](WORD vk, WORD scan, DWORD flags) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.wScan = scan;
    i.ki.dwFlags = flags;
    in.push_back(i);
  };
  for (char16_t c : text) {
    key(0, WORD(c), KEYEVENTF_UNICODE);
    key(0, WORD(c), KEYEVENTF_UNICODE | KEYEVENTF_KEYUP);
  }
  if (enter) {
    key(VK_RETURN, 0, 0);
    key(VK_RETURN, 0, KEYEVENTF_KEYUP);
  }
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

struct TDialogForm {
  std::unique_ptr<TForm> Form{new TForm(nullptr)};
  TEdit* Edits[2];
  TButton* Ok;
  TDialogForm() {
    Form->SetBounds(120, 120, 300, 160);
    Form->SetCaption("登录");
    auto* label = new TLabel(Form.get());
    label->SetCaption("密码");
    label->SetParent(Form.get());
    for (int i = 0; i < 2; ++i) {
      Edits[i] = new TEdit(Form.get());
      Edits[i]->SetBounds(60, 10 + i * 30, 120, 21);
      Edits[i]->SetParent(Form.get());
    }
    Ok = new TButton(Form.get());
    Ok->SetCaption("确定");
    Ok->SetBounds(60, 80, 75, 25);
    Ok->SetDefault(true);
    Ok->SetModalResult(mrOk);
    Ok->SetParent(Form.get());
  }
  // A dialog that the test's input never closes is closed with Result
  // after Seconds of the work clock (TWorkBound): the test fails instead of
  // waiting for ever, and a loaded machine only makes it slow.
  std::unique_ptr<TWorkBound> Bound;
  void BoundShowModal(TModalResult Result, double Seconds = 60) {
    Bound = std::make_unique<TWorkBound>(Seconds, [this, Result] {
      if (Form->FormState().Contains(fsModal)) Form->SetModalResult(Result);
    });
  }
};
}  // namespace

TEST(Forms, AShownFormHasItsFirstControlFocusedSoTypingReachesIt) {
  TDialogForm d;
  d.Form->Show();
  PumpMessages();
  EXPECT_EQ(d.Form->ActiveControl(), d.Edits[0]);
  EXPECT_EQ(GetFocus(), d.Edits[0]->Handle());
  TypeKeys(u"ab", false);
  PumpMessages();
  EXPECT_EQ(d.Edits[0]->Text(), "ab");
  d.Form->Hide();
}

TEST(Forms, AModalFormFocusesItsActiveControlAndEnterPressesTheDefaultButton) {
  TDialogForm d;
  auto old = d.Form->WindowProc;
  d.Form->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_USER + 7) TypeKeys(u"3627", true);
    old(m);
  };
  d.Form->OnShow = [&](TObject*) {
    // Chosen before the window shows, as a form file's ActiveControl is.
    d.Form->SetActiveControl(d.Edits[1]);
    PostMessageW(d.Form->Handle(), WM_USER + 7, 0, 0);
  };
  // Typing that went nowhere must not leave the test waiting.
  d.BoundShowModal(mrCancel);
  EXPECT_EQ(d.Form->ShowModal(), mrOk);
  EXPECT_EQ(d.Edits[1]->Text(), "3627");
  EXPECT_EQ(d.Edits[0]->Text(), "");
  d.Form->WindowProc = old;
}

// A login closed by Return, then a program busy with the next window (it
// never runs out of messages, as under a loaded machine): the user's next
// Return in that window, and a click where the dialog was, made after the
// dialog left the screen, are the window's, not a second try at closing
// the dialog.
TEST(Forms, TheClosingKeyMadeAfterTheDialogLeftReachesTheNextWindowWhileTheProgramIsBusy) {
  std::unique_ptr<TForm> w(new TForm(nullptr));
  w->SetBounds(40, 40, 600, 400);
  w->SetCaption("订单");
  auto* edit = new TEdit(w.get());
  edit->SetBounds(10, 10, 200, 21);
  edit->SetParent(w.get());
  std::vector<Word> keys;
  edit->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { keys.push_back(Key); };
  auto* button = new TButton(w.get());
  button->SetBounds(0, 60, 600, 300);   // under the dialog's place
  button->SetParent(w.get());
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  w->Show();
  edit->SetFocus();
  PumpMessages();
  ASSERT_EQ(GetFocus(), edit->Handle());

  TDialogForm d;
  auto old = d.Form->WindowProc;
  d.Form->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_USER + 7) TypeKeys(u"", true);
    old(m);
  };
  d.Form->OnShow = [&](TObject*) { PostMessageW(d.Form->Handle(), WM_USER + 7, 0, 0); };
  d.BoundShowModal(mrCancel);
  ASSERT_EQ(d.Form->ShowModal(), mrOk);
  RECT place;
  GetWindowRect(d.Form->Handle(), &place);

  // The dialog is off the screen and the program has not been idle since.
  // Input made from here on carries a later time.
  const DWORD closed = GetTickCount();
  while (GetTickCount() == closed) Sleep(1);
  TypeKeys(u"", true);
  INPUT click[3] = {};
  const DWORD flags[3] = {MOUSEEVENTF_MOVE, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
  for (int i = 0; i < 3; ++i) {
    click[i].type = INPUT_MOUSE;
    click[i].mi.dx = ((place.left + place.right) / 2) * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    click[i].mi.dy = ((place.top + place.bottom) / 2) * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    click[i].mi.dwFlags = flags[i] | MOUSEEVENTF_ABSOLUTE;
  }
  SendInput(3, click, sizeof(INPUT));
  // Read as the busy program reads it: message after message, no idle
  // time between.
  Application->ProcessMessages();
  EXPECT_EQ(keys, std::vector<Word>{VK_RETURN});
  EXPECT_EQ(clicks, 1);
  d.Form->WindowProc = old;
}

namespace {
class TCustomerWindow : public TForm {
 public:
  explicit TCustomerWindow(TComponent* owner) : TForm(owner) {
    SetFormStyle(fsMDIChild);
    SetCaption("客户");
  }
};
class TProductWindow : public TForm {
 public:
  explicit TProductWindow(TComponent* owner) : TForm(owner) {
    SetFormStyle(fsMDIChild);
    SetCaption("产品");
  }
};

// What the program's commands do: an existing child of the class is brought
// to the front instead of making a second one.
template <class T>
T* OpenChild(TForm* frame) {
  for (Integer i = 0; i < frame->MDIChildCount(); ++i)
    if (auto* existing = dynamic_cast<T*>(frame->MDIChildren(i))) {
      existing->BringToFront();
      return existing;
    }
  return TCustomForm::Create<T>(frame);
}
}  // namespace

TEST(Forms, MdiParentWithTwoChildrenAndSingleInstanceActivation) {
  auto* frame = new TForm(nullptr);
  frame->SetFormStyle(fsMDIForm);
  frame->SetCaption("订单管理");
  frame->SetBounds(20, 20, 640, 480);
  Application->SetMainForm(frame);
  frame->Show();
  PumpMessages();
  ASSERT_NE(frame->ClientHandle(), nullptr);

  auto* customers = OpenChild<TCustomerWindow>(frame);
  auto* products = OpenChild<TProductWindow>(frame);
  PumpMessages();
  EXPECT_EQ(frame->MDIChildCount(), 2);
  EXPECT_EQ(frame->ActiveMDIChild(), products);
  EXPECT_EQ(GetParent(customers->Handle()), frame->ClientHandle());
  EXPECT_TRUE(customers->Visible());

  // Asking again activates the existing window.
  EXPECT_EQ(OpenChild<TCustomerWindow>(frame), customers);
  PumpMessages();
  EXPECT_EQ(frame->MDIChildCount(), 2);
  EXPECT_EQ(frame->ActiveMDIChild(), customers);
  WriteWindowPng(frame, "forms_mdi");

  // A child that frees itself on close goes away.
  bool destroyed = false;
  products->OnDestroy = [&](TObject*) { destroyed = true; };
  products->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
  products->Close();
  PumpMessages();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(frame->MDIChildCount(), 1);
  // The frame asks its children before it closes.
  customers->OnCloseQuery = [](TObject*, bool& can) { can = false; };
  EXPECT_FALSE(frame->CloseQuery());
  Application->SetMainForm(nullptr);
  delete frame;
}

namespace {
class TMainWindow : public TForm {
  TOVANI_CLASS(TMainWindow, TForm)
 public:
  explicit TMainWindow(TComponent* owner = nullptr) : TForm(owner) {}
  int Exits = 0;
  int Adds = 0;
  void miExitClick(TObject*) { ++Exits; }
  void actAddExecute(TObject*) { ++Adds; }
};

const char* const kMainWindowText = R"(object MainWindow: TMainWindow
  Left = 0
  Top = 0
  Caption = '订单管理'
  ClientHeight = 300
  ClientWidth = 500
  Color = clBtnFace
  Font.Charset = GB2312_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = '宋体'
  Font.Style = [fsBold]
  Menu = MainMenu1
  object StatusBar1: TStatusBar
    Left = 0
    Top = 281
    Width = 500
    Height = 19
    Panels = <
      item
        Width = 200
      end
      item
        Text = '就绪'
        Width = 50
      end>
  end
  object PageControl1: TPageControl
    Left = 0
    Top = 0
    Width = 500
    Height = 281
    ActivePage = TabSheet2
    Align = alClient
    TabOrder = 1
    object TabSheet1: TTabSheet
      Caption = '客户'
      object Panel1: TPanel
        Left = 0
        Top = 0
        Width = 492
        Height = 41
        Align = alTop
        BevelOuter = bvLowered
        Caption = '客户列表'
        TabOrder = 0
      end
    end
    object TabSheet2: TTabSheet
      Caption = '产品'
      ImageIndex = 1
    end
  end
  object MainMenu1: TMainMenu
    object miFile: TMenuItem
      Caption = '文件(&F)'
      object miAdd: TMenuItem
        Action = actAdd
      end
      object N1: TMenuItem
        Caption = '-'
      end
      object miExit: TMenuItem
        Caption = '退出(&X)'
        ShortCut = 16472
        OnClick = miExitClick
      end
    end
  end
  object ActionList1: TActionList
    object actAdd: TAction
      Caption = '新增'
      ShortCut = 112
      OnExecute = actAddExecute
    end
  end
  object Timer1: TTimer
    Enabled = False
    Interval = 500
  end
end
)";
}  // namespace

TOVANI_IMPLEMENT_CLASS_FACTORY(TMainWindow, TForm)
TOVANI_PUBLISHED(TMainWindow) {
  Method("miExitClick", &TMainWindow::miExitClick);
  Method("actAddExecute", &TMainWindow::actAddExecute);
}

TEST(Forms, MenusActionsPagesAndPanelsComeFromTheFormFile) {
  RegisterFormResource("TMainWindow", kMainWindowText);
  std::unique_ptr<TMainWindow> f(TCustomForm::Create<TMainWindow>(nullptr));
  auto* menu = dynamic_cast<TMainMenu*>(f->FindComponent("MainMenu1"));
  auto* pages = dynamic_cast<TPageControl*>(f->FindComponent("PageControl1"));
  auto* status = dynamic_cast<TStatusBar*>(f->FindComponent("StatusBar1"));
  auto* panel = dynamic_cast<TPanel*>(f->FindComponent("Panel1"));
  auto* add = dynamic_cast<TMenuItem*>(f->FindComponent("miAdd"));
  ASSERT_TRUE(menu && pages && status && panel && add);
  EXPECT_EQ(f->Menu(), menu);
  EXPECT_TRUE(f->Font()->Style().Contains(fsBold));
  ASSERT_EQ(menu->Items()->Count(), 1);
  EXPECT_EQ(menu->Items()->Items(0)->Count(), 3);
  EXPECT_EQ(add->Caption(), "新增");   // from its action
  EXPECT_EQ(add->ShortCut(), VK_F1);
  EXPECT_EQ(status->Panels()->Count(), 2);
  EXPECT_EQ(status->Panels()->Items(1)->Text(), "就绪");
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage()->Name(), "TabSheet2");
  EXPECT_EQ(panel->Parent()->Name(), "TabSheet1");
  EXPECT_EQ(panel->BevelOuter(), bvLowered);
  f->Show();
  PumpMessages();
  EXPECT_EQ(GetMenu(f->Handle()), menu->Handle());
  EXPECT_EQ(GetMenuItemCount(menu->Handle()), 1);
  // The menu's command and its shortcut reach the handlers.
  SendMessageW(f->Handle(), WM_COMMAND, MAKEWPARAM(add->Command(), 0), 0);
  EXPECT_EQ(f->Adds, 1);
  auto* exit = dynamic_cast<TMenuItem*>(f->FindComponent("miExit"));
  SendMessageW(f->Handle(), WM_COMMAND, MAKEWPARAM(exit->Command(), 0), 0);
  EXPECT_EQ(f->Exits, 1);
  f->SetFocus();
  PumpMessages();
  PostMessageW(GetFocus(), WM_KEYDOWN, VK_F1, 1);
  PumpMessages();
  EXPECT_EQ(f->Adds, 2);
  WriteWindowPng(f.get(), "forms_main_window");
}

namespace {
class TPaymentForm : public TForm {
  TOVANI_CLASS(TPaymentForm, TForm)
 public:
  explicit TPaymentForm(TComponent* owner = nullptr) : TForm(owner) {}
};
}  // namespace
TOVANI_IMPLEMENT_CLASS_FACTORY(TPaymentForm, TForm)

TEST(Forms, FormFilesBuiltIntoTheProgramAreFoundByClass) {
  // TPaymentForm.dfm is built into this test program by tovani_form_resources.
  EXPECT_NE(FindFormResource("TPaymentForm").find("收款; 现金"), String::npos);
  std::unique_ptr<TPaymentForm> f(TCustomForm::Create<TPaymentForm>(nullptr));
  EXPECT_EQ(f->Caption(), "收款; 现金");
  auto* ed = dynamic_cast<TEdit*>(f->FindComponent("edAmount"));
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->Text(), "100.00");
  f->OnShow = [&](TObject*) { PostMessageW(ed->Handle(), WM_KEYDOWN, VK_RETURN, 1); };
  EXPECT_EQ(f->ShowModal(), mrOk);   // Enter presses the default OK button
}

// Keys and clicks a user makes while a modal dialog closes. The input is the
// user's own (SendInput: it waits in the queue as the keyboard's and the
// mouse's does), sent at once, without a pause.
namespace {
struct TInput {
  std::vector<INPUT> In;
  TInput& Key(WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    In.push_back(i);
    return *this;
  }
  TInput& Press(WORD vk) { return Key(vk, false).Key(vk, true); }
  // A character as an on-screen keyboard or an input method types it.
  TInput& Char(char16_t c) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wScan = c;
    i.ki.dwFlags = KEYEVENTF_UNICODE;
    In.push_back(i);
    i.ki.dwFlags |= KEYEVENTF_KEYUP;
    In.push_back(i);
    return *this;
  }
  TInput& Click(TControl* c) {
    RECT r;
    GetWindowRect(dynamic_cast<TWinControl*>(c)->Handle(), &r);
    for (DWORD flags : {DWORD(MOUSEEVENTF_MOVE), DWORD(MOUSEEVENTF_LEFTDOWN), DWORD(MOUSEEVENTF_LEFTUP)}) {
      INPUT i{};
      i.type = INPUT_MOUSE;
      i.mi.dx = ((r.left + r.right) / 2) * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
      i.mi.dy = ((r.top + r.bottom) / 2) * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
      i.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
      In.push_back(i);
    }
    return *this;
  }
  void Send() { SendInput(UINT(In.size()), In.data(), sizeof(INPUT)); }
};

// The window the user works in under the dialogs: its edit has the focus
// and notes the keys that reach it.
struct TWorkWindow {
  std::unique_ptr<TForm> Form{new TForm(nullptr)};
  TEdit* Edit;
  std::vector<Word> Keys;
  TWorkWindow() {
    Form->SetBounds(40, 40, 700, 500);
    Form->SetCaption("工作窗口");
    Edit = new TEdit(Form.get());
    Edit->SetBounds(10, 10, 200, 21);
    Edit->SetParent(Form.get());
    Edit->OnKeyDown = [this](TObject*, Word& Key, TShiftState) { Keys.push_back(Key); };
    Form->Show();
    PumpMessages();
    Edit->SetFocus();
    PumpMessages();
  }
  bool GotKey(Word k) const { return std::find(Keys.begin(), Keys.end(), k) != Keys.end(); }
};

// Runs `Input` once the dialog is up and has the keyboard. A dialog the
// input never closes ends with mrAbort (TDialogForm::BoundShowModal).
void WhenShown(TDialogForm& d, std::function<void()> Input) {
  auto old = d.Form->WindowProc;
  d.Form->WindowProc = [old, Input](TMessage& m) {
    if (m.Msg == WM_USER + 7) Input();
    old(m);
  };
  d.Form->OnShow = [&d](TObject*) { PostMessageW(d.Form->Handle(), WM_USER + 7, 0, 0); };
  d.BoundShowModal(mrAbort);
}
}  // namespace

// What a fast typist sends on after the keystroke that closes a dialog
// reaches the window under it in its order, the closing key typed again
// too: typed while the dialog was still there, it is the next window's.
TEST(Forms, KeysTypedWhileAModalDialogClosesGoOnToTheNextWindow) {
  TWorkWindow w;
  {
    TDialogForm d;
    WhenShown(d, [] {
      TInput().Press(VK_RETURN).Press(VK_RETURN).Press('X').Key(VK_SHIFT, false).Press('Y').Key(VK_SHIFT, true)
          .Press('Z').Press(VK_RETURN).Send();
    });
    EXPECT_EQ(d.Form->ShowModal(), mrOk);
  }
  PumpMessages();
  EXPECT_EQ(w.Edit->Text(), "xYz");
  EXPECT_EQ(w.Keys, (std::vector<Word>{VK_RETURN, 'X', VK_SHIFT, 'Y', 'Z', VK_RETURN}));
  // A dialog closed by a program's timer while the user types: the last
  // key typed into it closed nothing, and the same key typed next is the
  // user's next character.
  w.Edit->SetText("");
  {
    TDialogForm d;
    auto* timer = new TTimer(d.Form.get());
    timer->SetEnabled(false);
    timer->SetInterval(1);
    timer->OnTimer = [&](TObject*) {
      timer->SetEnabled(false);
      TInput().Press('A').Send();
      d.Form->SetModalResult(mrCancel);
    };
    d.Edits[0]->OnChange = [&](TObject*) { timer->SetEnabled(true); };
    WhenShown(d, [] { TInput().Press('A').Send(); });
    EXPECT_EQ(d.Form->ShowModal(), mrCancel);
    EXPECT_EQ(d.Edits[0]->Text(), "a");
  }
  PumpMessages();
  EXPECT_EQ(w.Edit->Text(), "a");
  // A dialog closed by a typed character (an input method's, an on-screen
  // keyboard's): the characters typed on are text, not a second try.
  w.Edit->SetText("");
  {
    TDialogForm d;
    d.Edits[0]->OnKeyPress = [&](TObject*, char32_t& Key) {
      if (Key == U'好') d.Form->SetModalResult(mrOk);
    };
    WhenShown(d, [] { TInput().Char(u'好').Char(u'你').Char(u'们').Send(); });
    EXPECT_EQ(d.Form->ShowModal(), mrOk);
  }
  PumpMessages();
  EXPECT_EQ(w.Edit->Text(), "你们");
}

// A dialog closed by a click: the text typed at once goes on, and a click
// on its place once the program has handled what waited (busy at the work
// the dialog started, as printing is, handling its messages as it goes)
// reaches the window shown there.
TEST(Forms, AClickAfterAModalDialogClosedIsDroppedOnlyWhileItsInputWaits) {
  TWorkWindow w;
  RECT place{};
  {
    TDialogForm d;
    WhenShown(d, [&d] { TInput().Click(d.Ok).Press('Q').Send(); });
    EXPECT_EQ(d.Form->ShowModal(), mrOk);
    GetWindowRect(d.Form->Handle(), &place);
  }
  Application->ProcessMessages();
  EXPECT_EQ(w.Edit->Text(), "q");
  // A progress window at the dialog's place, with a button under the
  // point where its OK button was.
  TForm progress(nullptr);
  progress.SetBounds(place.left, place.top, place.right - place.left, place.bottom - place.top);
  auto* cancel = new TButton(&progress);
  cancel->SetBounds(60, 80, 75, 25);
  cancel->SetParent(&progress);
  int clicks = 0;
  cancel->OnClick = [&](TObject*) { ++clicks; };
  progress.Show();
  Application->ProcessMessages();
  TInput().Click(cancel).Send();
  Application->ProcessMessages();
  EXPECT_EQ(clicks, 1);
}

// Dialogs over dialogs, Returns typed at once, each for the window that
// has the keyboard when it is read: a message box's Return closes it and
// the next Return is the dialog's; a dialog whose button closes it and then
// tells so in a box (as a password change does) passes the Return after
// the box's on to the window under it; a dialog closed by Return over
// another passes the second Return to the one under it.
TEST(Forms, ReturnsTypedAtOnceOverDialogsAndBoxesReachTheWindowsInTurn) {
  TWorkWindow w;
  {
    TDialogForm d;
    WhenShown(d, [&d] {
      TInput().Press(VK_RETURN).Press(VK_RETURN).Send();
      ShowMessageBox(d.Form->Handle(), "已保存", "提示", MB_OK);
    });
    EXPECT_EQ(d.Form->ShowModal(), mrOk);
  }
  PumpMessages();
  EXPECT_FALSE(w.GotKey(VK_RETURN));
  {
    TDialogForm d;
    d.Ok->SetModalResult(mrNone);
    d.Ok->OnClick = [&d](TObject*) {
      d.Form->SetModalResult(mrOk);
      ShowMessageBox(d.Form->Handle(), "密码更改成功", "提示", MB_OK);
    };
    WhenShown(d, [] { TInput().Press(VK_RETURN).Press(VK_RETURN).Press(VK_RETURN).Send(); });
    EXPECT_EQ(d.Form->ShowModal(), mrOk);
  }
  PumpMessages();
  EXPECT_EQ(w.Keys, std::vector<Word>{VK_RETURN});
  {
    TDialogForm under;
    WhenShown(under, [&] {
      TDialogForm over;
      WhenShown(over, [] { TInput().Press(VK_RETURN).Press(VK_RETURN).Send(); });
      EXPECT_EQ(over.Form->ShowModal(), mrOk);
    });
    EXPECT_EQ(under.Form->ShowModal(), mrOk);
  }
}

// The key that closed a dialog held down: its auto-repeat was meant for
// the dialog too, and does not reach the window under it (Alt+F4 would
// close the main window, Return press its button); what is typed next
// reaches it, and so does the same keystroke made again after a release.
TEST(Forms, TheClosingKeyHeldDownLeavesTheWindowUnderTheDialog) {
  TWorkWindow w;
  int closeAsked = 0;
  w.Form->OnCloseQuery = [&](TObject*, bool& CanClose) {
    ++closeAsked;
    CanClose = false;
  };
  struct {
    const char* What;
    std::function<void(TInput&)> Keys;
    TModalResult Result;
    int CloseAsked;
    std::vector<Word> Reached;
  } cases[] = {
      {"Alt+F4 held", [](TInput& in) { in.Key(VK_MENU, false).Key(VK_F4, false).Key(VK_F4, false).Key(VK_F4, false)
                                           .Key(VK_F4, true).Key(VK_MENU, true); },
       mrCancel, 0, {'K'}},
      {"Return held", [](TInput& in) { in.Key(VK_RETURN, false).Key(VK_RETURN, false).Key(VK_RETURN, true); },
       mrOk, 0, {'K'}},
      {"Alt+F4 twice", [](TInput& in) { in.Key(VK_MENU, false).Press(VK_F4).Press(VK_F4).Key(VK_MENU, true); },
       mrCancel, 1, {VK_F4, 'K'}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    w.Edit->SetText("");
    w.Keys.clear();
    closeAsked = 0;
    {
      TDialogForm d;
      WhenShown(d, [&c] {
        TInput in;
        c.Keys(in);
        in.Press('K').Send();
      });
      EXPECT_EQ(d.Form->ShowModal(), c.Result);
    }
    PumpMessages();
    EXPECT_EQ(closeAsked, c.CloseAsked);
    EXPECT_TRUE(w.Form->Visible());
    EXPECT_EQ(w.Edit->Text(), "k");
    EXPECT_EQ(w.Keys, c.Reached);
  }
}

// A program whose timer is always due (its work takes longer than its
// interval, as on a loaded machine) after a dialog closed by Return: what
// the user types next is read before the timer's next turn, and a Return is
// the window's, not a second try at the closed dialog.
TEST(Forms, KeysTypedAfterADialogClosedAreReadBeforeABusyTimer) {
  TWorkWindow w;
  int ticks = 0;
  TTimer busy(nullptr);
  busy.SetEnabled(false);
  busy.SetInterval(1);
  busy.OnTimer = [&](TObject*) {
    ++ticks;
    Sleep(15);
  };
  busy.SetEnabled(true);
  {
    TDialogForm d;
    WhenShown(d, [] { TInput().Press(VK_RETURN).Send(); });
    EXPECT_EQ(d.Form->ShowModal(), mrOk);
  }
  const int start = ticks;
  while (ticks < start + 3) Application->HandleMessage();
  TInput().Press(VK_RETURN).Press('K').Send();
  // (Seconds of the work clock bound keys that never come: the display
  // server and Wine starved of processor time make them late, not lost.)
  for (TWorkClock clock; w.Edit->Text() != "k" && clock.Within(10);) Application->HandleMessage();
  busy.SetEnabled(false);
  EXPECT_TRUE(w.GotKey(VK_RETURN));
  EXPECT_EQ(w.Edit->Text(), "k");
}

// A key that moves the focus moves it as the keys before it left the window,
// also when they come at once: the enabled state of a button that serves an
// action (brought up to date when the program rests) follows the key typed
// just before Tab, and Tab passes over the button the key disabled.
TEST(Forms, AKeyMovesTheFocusAsTheKeysBeforeItLeftTheActions) {
  std::unique_ptr<TForm> form(new TForm(nullptr));
  form->SetBounds(60, 60, 400, 160);
  auto* list = new TActionList(form.get());
  auto* post = new TAction(form.get());
  post->SetActionList(list);
  post->SetCaption("提交");
  bool editing = true;
  post->OnUpdate = [&](TObject*) { post->SetEnabled(editing); };
  post->OnExecute = [](TObject*) {};
  auto* edit = new TEdit(form.get());
  edit->SetBounds(10, 10, 200, 21);
  edit->SetParent(form.get());
  // Return in the edit ends the editing, as a line's Return posts it.
  edit->OnKeyPress = [&](TObject*, char32_t& Key) {
    if (Key == U'\r') {
      editing = false;
      Key = 0;
    }
  };
  TButton* buttons[2];
  for (int i = 0; i < 2; ++i) {
    buttons[i] = new TButton(form.get());
    buttons[i]->SetBounds(10 + 90 * i, 50, 80, 25);
    buttons[i]->SetParent(form.get());
  }
  buttons[0]->SetAction(post);
  buttons[1]->SetCaption("保存");
  form->Show();
  PumpMessages();
  edit->SetFocus();
  // At rest: the action is enabled.
  Application->HandleMessage();
  PumpMessages();
  ASSERT_TRUE(buttons[0]->Enabled());
  TInput().Press(VK_RETURN).Press(VK_TAB).Send();
  // (Read without a rest in between; seconds of the work clock bound input
  // that never comes.)
  for (TWorkClock clock; GetFocus() == edit->Handle() && clock.Within(10);) Application->ProcessMessages();
  EXPECT_FALSE(editing);
  EXPECT_EQ(GetFocus(), buttons[1]->Handle());
  EXPECT_FALSE(buttons[0]->Enabled());
  form->Hide();
}

// The actions' handlers run once each time the program brings the enabled
// states up to date, however many buttons on however many forms serve an
// action; and a rest after which nothing but painting was handled leaves
// them as they were.
TEST(Forms, EachActionIsBroughtUpToDateOnceAPassAndPaintingChangesNothing) {
  std::unique_ptr<TForm> forms[2] = {std::unique_ptr<TForm>(new TForm(nullptr)),
                                     std::unique_ptr<TForm>(new TForm(nullptr))};
  auto* list = new TActionList(forms[0].get());
  int listed = 0, shared = 0;
  auto* inList = new TAction(forms[0].get());
  inList->SetActionList(list);
  inList->OnUpdate = [&](TObject*) { ++listed; };
  inList->OnExecute = [](TObject*) {};
  // An action of no list of these forms (as a data module's), served on both.
  std::unique_ptr<TAction> elsewhere(new TAction(nullptr));
  elsewhere->OnUpdate = [&](TObject*) { ++shared; };
  elsewhere->OnExecute = [](TObject*) {};
  for (int f = 0; f < 2; ++f) {
    forms[f]->SetBounds(60 + 420 * f, 60, 400, 120);
    for (int i = 0; i < 3; ++i) {
      auto* b = new TButton(forms[f].get());
      b->SetBounds(10 + 90 * i, 20, 80, 25);
      b->SetParent(forms[f].get());
      b->SetAction(f == 0 && i < 2 ? static_cast<TBasicAction*>(inList) : elsewhere.get());
    }
    forms[f]->Show();
  }
  PumpMessages();
  listed = shared = 0;
  Application->UpdateActions();
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(shared, 1);
  // Painting alone, then a rest (ended by a timer's tick).
  listed = shared = 0;
  InvalidateRect(forms[0]->Handle(), nullptr, TRUE);
  for (MSG m; PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);) Application->HandleMessage();
  SetTimer(forms[1]->Handle(), 7, 30, nullptr);
  Application->HandleMessage();
  KillTimer(forms[1]->Handle(), 7);
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(shared, 0);
  for (auto& f : forms) f->Hide();
}

// A window manager takes the key combination it binds (its Alt+F4: the F4
// never reaches the program) and, slow, asks the dialog to close only after
// the keys typed next reached the program. Here its grab of the keyboard is
// told only once the program has taken the Alt's release from the queue:
// the release still waits until the window manager has done what it was
// asked, and is then the closed dialog's, as a key held at its close is: to
// the dialog it would be a lone Alt, that enters its window menu, whose
// loop reads the keys typed next (Alt+D, meant for the window under it).
namespace {
HHOOK GrabHook = nullptr;
bool Grabbed = false;
LRESULT CALLBACK GrabAtAltRelease(int Code, WPARAM Removed, LPARAM Msg) {
  const MSG& m = *reinterpret_cast<const MSG*>(Msg);
  if (Code == HC_ACTION && Removed == PM_REMOVE && !Grabbed && (m.message == WM_SYSKEYUP || m.message == WM_KEYUP) &&
      m.wParam == VK_MENU) {
    Grabbed = true;
    TakeKeyCombination(XOtherProgram);
  }
  return CallNextHookEx(GrabHook, Code, Removed, Msg);
}
// Counts the menus a lone Alt enters on the form (and enters none).
void CountLoneAlts(TForm* Form, int& Count) {
  auto old = Form->WindowProc;
  Form->WindowProc = [old, &Count](TMessage& m) {
    if (m.Msg == WM_SYSCOMMAND && (m.WParam & 0xFFF0) == SC_KEYMENU) {
      if (m.LParam == 0) ++Count;
      return;
    }
    old(m);
  };
}
}  // namespace

TEST(Forms, AKeyReadAsTheWindowManagerTakesACombinationWaitsForWhatItAsked) {
  if (!PlayWindowManager()) GTEST_SKIP() << "no X display";
  TWorkWindow w;
  int workAlts = 0, dialogAlts = 0;
  CountLoneAlts(w.Form.get(), workAlts);
  bool started = false, answered = false;
  {
    TDialogForm d;
    CountLoneAlts(d.Form.get(), dialogAlts);
    Grabbed = false;
    WhenShown(d, [&] {
      started = StartSlowWindowManager(XWindowOfForm(d.Form.get()));
      if (!started) return d.Form->SetModalResult(mrAbort);
      GrabHook = SetWindowsHookExW(WH_GETMESSAGE, GrabAtAltRelease, nullptr, GetCurrentThreadId());
      TInput().Key(VK_MENU, false).Key(VK_MENU, true).Key(VK_MENU, false).Press('D').Key(VK_MENU, true)
          .Press('K').Send();
    });
    const TModalResult result = d.Form->ShowModal();
    if (GrabHook) UnhookWindowsHookEx(GrabHook);
    GrabHook = nullptr;
    answered = EndSlowWindowManager();
    if (!started) {
      EndWindowManager();
      GTEST_SKIP() << "another window manager runs";
    }
    EXPECT_EQ(result, mrCancel);
  }
  PumpMessages();
  EndWindowManager();
  EXPECT_TRUE(Grabbed);
  EXPECT_TRUE(answered);
  EXPECT_EQ(dialogAlts, 0);
  EXPECT_EQ(workAlts, 0);
  EXPECT_EQ(w.Edit->Text(), "k");
  EXPECT_EQ(w.Keys, (std::vector<Word>{VK_MENU, 'D', 'K'}));
}
