/*
 * Lists the customers and lets them be added, changed, deleted, printed and exported, all through
 * the one dataset d_Customers. Adding and changing first put the dataset into insert or edit
 * state, then EditInDialog shows a modal dialog that posts this same dataset through the global
 * CustomerForm; the global must therefore point to this window while the dialog is open. The
 * checks set in FormCreate run at each post of the dataset.
 */
#include "uCustomerForm.h"

#include <memory>
#include "ADODB.h"
#include "ActnList.h"
#include "ComCtrls.h"
#include "DBActns.h"
#include "DBGridEh.h"
#include "ReportTemplates.h"
#include "SysUtils.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "uMainForm.h"
#include "uCustomerEditForm.h"
#include "uDataForm.h"

TCustomerForm* CustomerForm = nullptr;

TOVANI_IMPLEMENT_CLASS_FACTORY(TCustomerForm, TForm)
TOVANI_PUBLISHED(TCustomerForm) {
  Method("FormCreate", &TCustomerForm::FormCreate);
  Method("FormClose", &TCustomerForm::FormClose);
  Method("ToolButton1Click", &TCustomerForm::ToolButton1Click);
  Method("ToolButton6Click", &TCustomerForm::ToolButton6Click);
  Method("ToolButton7Click", &TCustomerForm::ToolButton7Click);
  Method("ToolButton8Click", &TCustomerForm::ToolButton8Click);
  Method("ToolButton12Click", &TCustomerForm::ToolButton12Click);
  Method("ToolButton13Click", &TCustomerForm::ToolButton13Click);
}

TCustomerForm::TCustomerForm(TComponent* AOwner) : TForm(AOwner) {}

TCustomerForm::~TCustomerForm() {
  // Compared first, so that destroying this window does not clear a pointer that already belongs
  // to another one.
  if (CustomerForm == this) CustomerForm = nullptr;
  LeaveFocus(this);
}

void TCustomerForm::Loaded() {
  TForm::Loaded();
  BindComponent(this, "ToolBar1", ToolBar1);
  BindComponent(this, "ToolButton1", ToolButton1);
  BindComponent(this, "ToolButton12", ToolButton12);
  BindComponent(this, "ToolButton13", ToolButton13);
  BindComponent(this, "DBGridEh1", DBGridEh1);
  BindComponent(this, "ActionList1", ActionList1);
  BindComponent(this, "DataSetInsert1", DataSetInsert1);
  BindComponent(this, "DataSetEdit1", DataSetEdit1);
  BindComponent(this, "DataSetDelete1", DataSetDelete1);
  BindComponent(this, "d_Customers", d_Customers);
  BindComponent(this, "ds_Customers", ds_Customers);
  BindComponent(this, "frxReport1", frxReport1);
  BindComponent(this, "frxDBDataset1", frxDBDataset1);
}

void TCustomerForm::FormCreate(TObject*) {
  LoadReportTemplate(frxReport1, "CustomerList", {frxDBDataset1});
  // A customer without number and name shows as a blank line that no
  // window can pick; two customers with one number could not be told apart
  // in the order and quotation windows, which pick customers by it.
  d_Customers->BeforePost = [](TDataSet* ds) {
    // Both checks run inside Post: if one throws, the record stays unposted and the dialog's save
    // does not reach its mrOk.
    DataForm->CheckRequired(ds, "客户", {{"C_NO", "编号"}, {"C_Name", "名称"}});
    DataForm->CheckUniqueCode(ds, "Customers", "C_ID", "C_NO", "C_Name", "客户");
  };
  // Opened only after BeforePost is set, so no record can be posted unchecked.
  d_Customers->Open();
}

// Closing destroys the window, and its destructor then resets CustomerForm.
void TCustomerForm::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

void TCustomerForm::ToolButton1Click(TObject*) { Close(); }

// Expects d_Customers to be in insert or edit state already; the dialog itself starts neither.
void TCustomerForm::EditInDialog() {
  std::unique_ptr<TCustomerEditForm> dialog(TCustomForm::Create<TCustomerEditForm>(nullptr));
  TModalResult result = dialog->ShowModal();
  dialog.reset();
  // Drops what was left unposted. For example, closing the dialog after Append gives a result
  // other than mrOk with the state still dsInsert, so Cancel removes the new row. The state is
  // tested too, since a dataset no longer inserting or editing has nothing to cancel.
  if (result != mrOk && (d_Customers->State() == dsInsert || d_Customers->State() == dsEdit)) d_Customers->Cancel();
}

void TCustomerForm::ToolButton6Click(TObject*) {
  d_Customers->Append();
  EditInDialog();
}

void TCustomerForm::ToolButton7Click(TObject*) {
  if (d_Customers->IsEmpty()) return;
  d_Customers->Edit();
  EditInDialog();
}

void TCustomerForm::ToolButton8Click(TObject*) {
  if (d_Customers->IsEmpty()) return;
  // Orders and quotations are listed joined with their customer: deleting a
  // customer who has some would hide them in every window.
  String id = d_Customers->FieldByName("C_ID")->AsString();
  // Comes before the question, so the user is not asked to confirm a deletion that is then
  // refused.
  if (!DataForm->CanDelete(Handle(), "客户", d_Customers->FieldByName("C_Name")->AsString(),
                           {{"select count(*) from Orders where C_ID = " + id, "张销售单"},
                            {"select count(*) from PriceList where C_ID = " + id, "张报价单"}}))
    return;
  if (MsgConfirm(Handle(), "真的要删除记录吗？") != IDOK) return;
  d_Customers->Delete();
}

void TCustomerForm::ToolButton12Click(TObject*) { MainForm->PrintReport("", frxReport1); }

void TCustomerForm::ToolButton13Click(TObject*) { DataForm->ExportGridToExcel(DBGridEh1); }
