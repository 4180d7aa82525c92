// The program's start-up: the data module (which connects to data.mdb
// beside the program), the main window, a hidden sales window, then one login attempt. A
// successful login opens the main window; anything else ends the program
// without showing a window.
#include "Dialogs.h"
#include "DisplayFocus.h"
#include "Forms.h"
#include "ProcessEnd.h"
#include "SqliteBound.h"
#include "UnitFinalization.h"
#include "WaitBox.h"
#include "cxEditStartup.h"
#include "uDataForm.h"
#include "uLoginForm.h"
#include "uMainForm.h"
#include "uSaleForm.h"

extern "C" int wmain(int, char16_t**) {
  // (Named first: a start that can make no window says so in a box of
  // this title.)
  Application->SetTitle("Tovani订单管理软件");
  Application->Initialize();
  // The editor framework's process-wide state is made before any window
  // and released when the program ends, with the units' state.
  cxEditFrameworkStartup();
  AddUnitFinalization(&cxEditFrameworkShutdown);
  // A statement that runs past a second shows the wait box over its
  // window, with 取消.
  InstallWaitBox();
  try {
    // (What the start check has to say of the values in the file is read
    // once the user has logged in: the login comes up at once.)
    TDataForm::NoticeAfterLogin = true;
    SetWatchEnding(&TDataForm::EndForRules);
    Application->CreateForm(DataForm);
    Application->CreateForm(MainForm);
    // One sales window, hidden; the menu command opens an MDI one of its own.
    Application->CreateForm(SaleForm);
    std::unique_ptr<TLoginForm> login(TCustomForm::Create<TLoginForm>(nullptr));
    // A successful login brings the main window up, with the keyboard, before
    // the dialog leaves the screen: keys typed at once after the login's
    // Return reach it. (In between, the display's keyboard focus would rest
    // on no window of the program, and what is typed then is lost.)
    login->OnLoggedIn = [] {
      MainForm->ShowCurrentUser();
      MainForm->Show();
      HandDisplayFocusNow(MainForm, 1000);
    };
    if (login->ShowModal() == mrLoginOk) {
      MainForm->ShowCurrentUser();
      // What the start check found that the program works with all the
      // same is said once, over the main window.
      DataForm->ReadStartNotice();
      if (!DataForm->StartNotice.empty()) MsgInfo(MainForm->Handle(), DataForm->StartNotice);
    } else {
      Application->SetShowMainForm(false);
      Application->Terminate();
    }
  } catch (const Exception& e) {
    // No usable database: the start stops with the error, before any
    // window. (The message is shown as it stands: it says in full
    // sentences what is wrong and what the user can do.)
    ShowMessageBox(nullptr, e.Message(), Application->Title(), MB_OK | MB_ICONSTOP);
    EndProgram(1);
  }
  Application->Run();
  // The units' state (the grids' cursors and images, the editors' windows
  // and brushes, ...) goes now, while Wine still runs, and the program ends
  // at once (ProcessEnd.h).
  EndProgram(0);
}
