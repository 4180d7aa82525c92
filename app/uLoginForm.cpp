#include "uLoginForm.h"

#include <windows.h>

#include "ADODB.h"
#include "AppPictures.h"
#include "DisplayFocus.h"
#include "ExtCtrls.h"
#include "Graphics.h"
#include "Dialogs.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "uDataForm.h"

TOVANI_IMPLEMENT_CLASS(TLoginForm, TForm)
TOVANI_PUBLISHED(TLoginForm) {
  Method("FormCreate", &TLoginForm::FormCreate);
  Method("UserNameKeyPress", &TLoginForm::UserNameKeyPress);
  Method("PasswordKeyPress", &TLoginForm::PasswordKeyPress);
  Method("btnLoginClick", &TLoginForm::btnLoginClick);
}

TLoginForm::TLoginForm(TComponent* AOwner) : TForm(AOwner) {}

TLoginForm::~TLoginForm() { LeaveFocus(this); }

void TLoginForm::Loaded() {
  TForm::Loaded();
  BindComponent(this, "Image1", Image1);
  BindComponent(this, "UserName", UserName);
  BindComponent(this, "Password", Password);
  BindComponent(this, "btnLogin", btnLogin);
  BindComponent(this, "btnExit", btnExit);
  BindComponent(this, "d_Users", d_Users);
}

void TLoginForm::FormCreate(TObject*) {
  TBitmap picture;
  DrawProgramGlyph(&picture, TProgramGlyph::Login);
  Image1->Picture()->SetBitmap(&picture);
  d_Users->Open();
  TField* name = d_Users->FieldByName("U_Name");
  for (d_Users->First(); !d_Users->Eof(); d_Users->Next()) UserName->Items()->Add(name->AsString());
  if (UserName->Items()->Count() > 0) UserName->SetItemIndex(0);
}

// The dialog is the first window a user meets and is answered from the
// keyboard: on a display without a window manager it takes the display's
// keyboard focus itself once its window is on the screen, wherever the
// pointer is. Until it is answered it stays in sight: another copy of the
// program started beside it, logged in, does not hide it under its main
// window.
void TLoginForm::DoShow() {
  TForm::DoShow();
  TakeDisplayFocusWhenShown(this);
  KeepInSightWhileShown(this);
}

void TLoginForm::UserNameKeyPress(TObject*, char32_t& Key) {
  if (Key == U'\r') {
    Key = 0;
    Password->SetFocus();
  }
}

void TLoginForm::PasswordKeyPress(TObject*, char32_t& Key) {
  if (Key == U'\r') {
    Key = 0;
    btnLoginClick(btnLogin);
  }
}

// The user of a typed name: the one of that very name, else the one the
// database takes it for (names compare without regard to case, "tom" is
// the user "Tom", as 用户管理 keeps them apart).
bool TLoginForm::LocateUser(const String& Name) {
  if (d_Users->Locate("U_Name", Variant(Name), {})) return true;
  Variant id = DataForm->FirstValue("select U_ID from Users where U_Name = " + QuotedStr(Name) + " order by U_ID");
  return !id.IsNull() && d_Users->Locate("U_ID", id, {});
}

void TLoginForm::btnLoginClick(TObject*) {
  SetModalResult(mrCancel);
  if (LocateUser(UserName->Text()) && d_Users->FieldByName("U_Pwd")->AsString() == Password->Text()) {
    SetModalResult(mrLoginOk);
    DataForm->User->Close();
    DataForm->User->Parameters()->ParamByName("id")->SetAsString(d_Users->FieldByName("U_ID")->AsString());
    DataForm->User->Open();
    if (OnLoggedIn) OnLoggedIn();
  }
  if (ModalResult() == mrCancel) MsgError(Handle(), "登录失败！", "错误");
}
