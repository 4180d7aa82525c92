/*
 * Fills the users dialog and guards what it writes. Opening the form loads the operation names
 * into the check list and opens the user dataset, whose events then step in. A new record starts
 * with its nine permission flags off, and every post passes through UserNameRefusal, where a
 * non-empty answer is shown and stops the post. The operations query and the name check share
 * DataForm->Query, so each closes it before setting its SQL and again when done.
 */
#include "uUserForm.h"

#include "ADODB.h"
#include "ActnList.h"
#include "ComCtrls.h"
#include "DBActns.h"
#include "DatabaseFile.h"
#include "ExtCtrls.h"
#include "cxDBCheckListBox.h"
#include "Strings.h"
#include "SysUtils.h"
#include "uDataForm.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TUserForm, TForm)
TOVANI_PUBLISHED(TUserForm) {
  Method("FormCreate", &TUserForm::FormCreate);
  Method("ToolButton1Click", &TUserForm::ToolButton1Click);
  Method("DataSetInsert1Execute", &TUserForm::DataSetInsert1Execute);
  Method("DataSetDelete1Execute", &TUserForm::DataSetDelete1Execute);
  Method("d_UsersAfterInsert", &TUserForm::d_UsersAfterInsert);
  Method("d_UsersBeforePost", &TUserForm::d_UsersBeforePost);
}

String UserNameRefusal(const String& Name, const Variant& UserId, bool Changed) {
  // A user without a name is not listed here again (nor deletable) and
  // shows as a blank entry in the login list.
  if (Trim(Name).empty()) return "用户名不能为空，请输入用户名。";
  // A name as the file holds it is not checked again: a file of an earlier
  // build may hold "Tom" and "TOM", whose rights must still be saved.
  if (!Changed) return String();
  if (Trim(Name) == AdminUserName) return Format("不能使用用户名\"%s\".", {String(AdminUserName)});
  TADOQuery* q = DataForm->Query;
  q->Close();
  q->SQL()->SetText("select U_Name from Users where U_Name = :name and U_ID <> :id order by U_ID");
  q->Parameters()->ParamByName("name")->SetValue(Name);
  // A new user has no key yet, and in SQL a comparison with Null is never true, so a Null here
  // would find no row and let a taken name through. With -1 the <> test holds for the stored
  // users.
  q->Parameters()->ParamByName("id")->SetValue(UserId.IsNull() || UserId.IsEmpty() ? Variant(-1) : UserId);
  q->Open();
  // Both answers are taken before Close, as the fields belong to the open result.
  String taken = q->IsEmpty() ? String() : q->Fields().Fields(0)->AsString();
  bool isTaken = !q->IsEmpty();
  q->Close();
  return isTaken ? Format("用户名\"%s\"已经存在.", {taken}) : String();
}

TUserForm::TUserForm(TComponent* AOwner) : TForm(AOwner) {}

TUserForm::~TUserForm() { LeaveFocus(this); }

void TUserForm::Loaded() {
  TForm::Loaded();
  BindGrid();
  BindComponent(this, "OP", OP);
  BindComponent(this, "d_Users", d_Users);
  BindComponent(this, "ds_Users", ds_Users);
}

void TUserForm::FormCreate(TObject*) {
  TADOQuery* q = DataForm->Query;
  q->Close();
  q->SQL()->SetText("select * from OP order by OP_ID");
  q->Open();
  for (q->First(); !q->Eof(); q->Next()) OP->GetItems()->Add()->SetText(q->FieldByName("OP_Name")->AsString());
  q->Close();
  d_Users->Open();
}

void TUserForm::ToolButton1Click(TObject*) { Close(); }

void TUserForm::DataSetDelete1Execute(TObject*) {
  // With no current user there is nothing to ask about, so the question is not shown.
  if (d_Users->IsEmpty()) return;
  if (MsgConfirm(Handle(), "真的要删除记录吗？") != IDOK) return;
  d_Users->Delete();
}

void TUserForm::d_UsersAfterInsert(TDataSet* DataSet) {
  for (int k = 1; k <= 9; ++k) DataSet->FieldByName("U_P" + IntToStr(k))->SetAsBoolean(false);
}

void TUserForm::d_UsersBeforePost(TDataSet* DataSet) {
  String refusal = UserNameRefusal(DataSet->FieldByName("U_Name")->AsString(), DataSet->FieldByName("U_ID")->Value(),
                                   DataForm->TextChanged(DataSet, "Users", "U_ID", "U_Name"));
  if (refusal.empty()) return;
  MsgError(Handle(), refusal);
  // Abort raises the silent exception, which keeps the post from going on; the box above is the
  // only notice the user gets.
  Abort();
}
