// The users dialog's grid (kept apart from the check list: the editor
// library's and the grid library's headers do not mix).
#include "uUserForm.h"

#include "ADODB.h"
#include "DBGridEh.h"
#include "uDataForm.h"

void TUserForm::BindGrid() { BindComponent(this, "DBGridEh1", DBGridEh1); }

void TUserForm::DataSetInsert1Execute(TObject*) {
  d_Users->Append();
  // The name is typed next: the cursor goes to the new user's name, also
  // when "添加" was pressed while the permission list had the focus.
  if (DBGridEh1->CanFocus()) DBGridEh1->SetFocus();
  DBGridEh1->SetSelectedIndex(0);
  DBGridEh1->SetEditorMode(true);
}
