// The application object: the main loop, image lists and the clipboard.
#include <cstdio>
#include <memory>
#include "ChildTestRun.h"
#include "Clipbrd.h"
#include "Forms.h"
#include "ImgList.h"
#include "Menus.h"
#include "TestWindows.h"
#include "gtest.h"

namespace {
// Drives the global Application object, and parts that work with it, through real windows and
// messages. Calls that block in a message loop of their own are steered by something queued or
// timed beforehand: a WM_CLOSE posted from OnShow, or a thread timer whose callback runs inside
// the blocked loop. The end of the session is split over two tests, since it ends the process: one
// test starts the other as a child and reads its exit code and printed lines. TRunForm counts
// destructions in a static, which can still be read once the forms are gone.
class TRunForm : public TForm {
 public:
  explicit TRunForm(TComponent* owner) : TForm(owner) {}
  static inline int Destroyed = 0;
  ~TRunForm() override { ++Destroyed; }
};
}  // namespace

TEST(Application, RunShowsTheMainFormUntilItClosesAndThenFreesTheForms) {
  TRunForm* main = nullptr;
  TRunForm* second = nullptr;
  Application->CreateForm(main);
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), main);
  bool shown = false;
  main->OnShow = [&](TObject*) {
    shown = true;
    // Posted, not sent: the close waits in the queue until OnShow has returned and the loop picks
    // it up. Nothing else here would make Run return.
    PostMessageW(main->Handle(), WM_CLOSE, 0, 0);
  };
  TRunForm::Destroyed = 0;
  Application->Run();
  EXPECT_TRUE(shown);
  EXPECT_EQ(TRunForm::Destroyed, 2);
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_FALSE(Application->Terminated());
}

// The desktop session's end: asked, the application answers as its main
// form's close query; told, the program ends before it answers, its modal
// form gone first and then its own forms, with status 0, and the modal
// loop never goes on. The first test is what the process does; the second
// runs it and reads how it ended.
namespace {
struct TSaying : TForm {
  const char* Name;
  TSaying(TComponent* Owner, const char* AName) : TForm(Owner), Name(AName) {}
  ~TSaying() override { std::printf("%s form destroyed\n", Name); }
};
// (Sent as the session's end sends it: while the modal form's loop waits.)
void CALLBACK EndTheSession(HWND, UINT, UINT_PTR Timer, DWORD) {
  // A timer without a window is known by its id alone. It is killed before the send, as that call
  // is not expected to come back.
  KillTimer(nullptr, Timer);
  SendMessageW(Application->Handle(), WM_ENDSESSION, TRUE, 0);
}
}  // namespace

TEST(Application, TheSessionEndsWhileAModalFormIsOpen) {
  // Outside a child run this would end the test process itself, and the remaining tests with it.
  if (!IsChildTestRun()) GTEST_SKIP() << "run by Application.TheSessionsEndIsAskedAndEndsTheProgram";
  TRunForm* main = nullptr;
  Application->CreateForm(main);
  main->Show();
  new TSaying(main, "owned");
  TSaying* modal = new TSaying(nullptr, "modal");
  // Started from OnShow so that the loop of ShowModal dispatches the callback.
  modal->OnShow = [](TObject*) { SetTimer(nullptr, 0, 1, &EndTheSession); };
  modal->ShowModal();
  std::printf("the modal loop went on\n");
}

TEST(Application, TheSessionsEndIsAskedAndEndsTheProgram) {
  {
    TForm main(nullptr);
    Application->SetMainForm(&main);
    for (bool agrees : {false, true}) {
      main.OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = agrees; };
      EXPECT_EQ(SendMessageW(Application->Handle(), WM_QUERYENDSESSION, 0, 0), LRESULT(agrees));
    }
    // The form is a local of this block, so Application must let go of it before the closing brace
    // destroys it.
    Application->SetMainForm(nullptr);
  }
  TChildTestRun run = RunTestInChildProcess("Application.TheSessionEndsWhileAModalFormIsOpen");
  ASSERT_TRUE(run.Started);
  ASSERT_TRUE(run.Finished) << run.Output;
  EXPECT_EQ(run.ExitCode, 0u) << run.Output;
  const size_t modal = run.Output.find("modal form destroyed"), owned = run.Output.find("owned form destroyed");
  EXPECT_NE(modal, std::string::npos) << run.Output;
  EXPECT_NE(owned, std::string::npos) << run.Output;
  // npos is the largest size_t, so a missing "owned" line would pass this comparison; the two
  // checks for npos above rule that out.
  EXPECT_LT(modal, owned) << run.Output;
  EXPECT_EQ(run.Output.find("the modal loop went on"), std::string::npos) << run.Output;
}

TEST(Application, ImageListsHoldAndDrawImages) {
  TImageList list(nullptr);
  list.SetSize(16, 16);
  // Three images side by side: a red square, a blue square and nothing but the mask colour. Blue
  // spans x 20 to 28 in the strip, which is 4 to 12 within image 1.
  TBitmap strip(48, 16, pf24bit);
  strip.Canvas()->Brush()->SetColor(clFuchsia);
  strip.Canvas()->FillRect(Rect(0, 0, 48, 16));
  strip.Canvas()->Brush()->SetColor(clRed);
  strip.Canvas()->FillRect(Rect(4, 4, 12, 12));
  strip.Canvas()->Brush()->SetColor(clBlue);
  strip.Canvas()->FillRect(Rect(20, 4, 28, 12));
  int changes = 0;
  TChangeLink link;
  link.OnChange = [&](TObject*) { ++changes; };
  list.RegisterChanges(&link);
  EXPECT_EQ(list.AddMasked(&strip, clFuchsia), 0);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_GE(changes, 1);
  TBitmap out(16, 16, pf24bit);
  list.Draw(out.Canvas(), 0, 0, 1);
  EXPECT_EQ(COLORREF(out.Canvas()->Pixels(8, 8)) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(COLORREF(out.Canvas()->Pixels(1, 1)) & 0xFFFFFF, 0xFFFFFFu);   // masked part left alone
  // Disabled images are drawn embossed, not in their colours.
  TBitmap grey(16, 16, pf24bit);
  list.Draw(grey.Canvas(), 0, 0, 0, false);
  EXPECT_NE(COLORREF(grey.Canvas()->Pixels(8, 8)) & 0xFFFFFF, 0x0000FFu);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_THROW(list.Delete(5), EInvalidOperation);
  TIcon icon;
  list.GetIcon(0, &icon);
  EXPECT_EQ(icon.Width(), 16);
}

TEST(Application, ClipboardKeepsChineseTextAndPictures) {
  Clipboard()->SetAsText("客户名称\t电话");
  EXPECT_TRUE(Clipboard()->HasFormat(CF_UNICODETEXT));
  EXPECT_EQ(Clipboard()->AsText(), "客户名称\t电话");
  UINT csv = RegisterClipboardFormatName("Csv");
  Clipboard()->SetAsBytes(csv, "a,b\r\n");
  // Clipboard memory can be larger than the data put in it, so just the five bytes written are
  // compared.
  EXPECT_EQ(Clipboard()->GetAsBytes(csv).substr(0, 5), "a,b\r\n");
  TBitmap bmp(8, 8, pf24bit);
  bmp.Canvas()->Brush()->SetColor(clLime);
  bmp.Canvas()->FillRect(Rect(0, 0, 8, 8));
  Clipboard()->Assign(&bmp);
  TBitmap back;
  back.Assign(Clipboard());
  EXPECT_EQ(back.Width(), 8);
  EXPECT_EQ(COLORREF(back.Canvas()->Pixels(3, 3)) & 0xFFFFFF, 0x00FF00u);
}

namespace {
// Chooses the first item of the popup menu that is open.
void CALLBACK PickFirstMenuItem(HWND, UINT, UINT_PTR id, DWORD) {
  HWND menu = FindWindowW(L"#32768", nullptr);
  // The timer keeps running, so the search is repeated at the next tick.
  if (!menu) return;
  KillTimer(nullptr, id);
  // Down highlights the first item and Return chooses it. Both are posted for the menu's own loop
  // to handle after this callback.
  PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}
}  // namespace

TEST(Application, ContextMenuOfAControlRunsTheChosenItem) {
  std::unique_ptr<TForm> f(new TForm(nullptr));
  f->SetBounds(50, 50, 300, 200);
  auto* popup = new TPopupMenu(f.get());
  auto* copy = new TMenuItem(f.get());
  copy->SetCaption("复制");
  copy->SetShortCut(ShortCut('C', {ssCtrl}));
  popup->Items()->Add(copy);
  auto* paste = new TMenuItem(f.get());
  paste->SetCaption("粘贴");
  popup->Items()->Add(paste);
  int copies = 0, popups = 0;
  copy->OnClick = [&](TObject*) { ++copies; };
  popup->OnPopup = [&](TObject*) { ++popups; };
  f->SetPopupMenu(popup);
  f->Show();
  PumpMessages();
  EXPECT_EQ(ShortCutToText(copy->ShortCut()), "Ctrl+C");
  EXPECT_EQ(TextToShortCut("Ctrl+C"), copy->ShortCut());
  // Must come before the send below, which returns once the menu has closed; the callback fires
  // from the menu's loop.
  SetTimer(nullptr, 0, 50, PickFirstMenuItem);
  TPoint p = f->ClientToScreen({20, 20});
  SendMessageW(f->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(f->Handle()), MAKELPARAM(p.X, p.Y));
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(popup->PopupComponent(), f.get());
}
