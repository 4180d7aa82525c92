/*
 * Lists the sales orders of a period with the current order's lines, and starts adding, changing,
 * deleting and printing from that list. A search rebuilds the SQL from the two date pickers and
 * reopens d_Orders; changing, deleting and printing then take its current record. Adding and
 * changing share RunEditor, which passes the list and its lines on to RunDocumentEditor so that
 * they are read again after a save.
 */
#include "uSaleForm.h"

#include <memory>
#include "ADODB.h"
#include "ComCtrls.h"
#include "DBGridEh.h"
#include "DateUtils.h"
#include "ReportTemplates.h"
#include "Utf8.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "ExtCtrls.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "uDataForm.h"
#include "uSaleData.h"
#include "uSaleEditForm.h"

TSaleForm* SaleForm = nullptr;

TOVANI_IMPLEMENT_CLASS_FACTORY(TSaleForm, TForm)
TOVANI_PUBLISHED(TSaleForm) {
  Method("FormCreate", &TSaleForm::FormCreate);
  Method("FormClose", &TSaleForm::FormClose);
  Method("ToolButton1Click", &TSaleForm::ToolButton1Click);
  Method("Button1Click", &TSaleForm::Button1Click);
  Method("ToolButton3Click", &TSaleForm::ToolButton3Click);
  Method("ToolButton4Click", &TSaleForm::ToolButton4Click);
  Method("ToolButton5Click", &TSaleForm::ToolButton5Click);
  Method("ToolButton7Click", &TSaleForm::ToolButton7Click);
  Method("d_Orders_dAfterOpen", &TSaleForm::d_Orders_dAfterOpen);
  Method("frxReport1BeforePrint", &TSaleForm::frxReport1BeforePrint);
}

TSaleForm::TSaleForm(TComponent* AOwner) : TForm(AOwner) {}

TSaleForm::~TSaleForm() {
  // Only the instance the global names clears it; destroying another TSaleForm leaves it alone.
  if (SaleForm == this) SaleForm = nullptr;
  LeaveFocus(this);
}

void TSaleForm::Loaded() {
  TForm::Loaded();
  BindComponent(this, "ToolBar1", ToolBar1);
  BindComponent(this, "ToolButton1", ToolButton1);
  BindComponent(this, "ToolButton3", ToolButton3);
  BindComponent(this, "ToolButton4", ToolButton4);
  BindComponent(this, "ToolButton5", ToolButton5);
  BindComponent(this, "ToolButton7", ToolButton7);
  BindComponent(this, "Panel1", Panel1);
  BindComponent(this, "dt1", dt1);
  BindComponent(this, "dt2", dt2);
  BindComponent(this, "Button1", Button1);
  BindComponent(this, "DBGridEh1", DBGridEh1);
  BindComponent(this, "Splitter1", Splitter1);
  BindComponent(this, "DBGridEh2", DBGridEh2);
  BindComponent(this, "d_Orders", d_Orders);
  BindComponent(this, "ds_Orders", ds_Orders);
  BindComponent(this, "d_Orders_d", d_Orders_d);
  BindComponent(this, "ds_Orders_d", ds_Orders_d);
  BindComponent(this, "frxReport1", frxReport1);
  BindComponent(this, "frxDBDataset1", frxDBDataset1);
  BindComponent(this, "frxDBDataset2", frxDBDataset2);
}

void TSaleForm::FormCreate(TObject*) {
  // With today 2026-03-31 the period starts at 2026-03-01: 31 days, counting both ends.
  dt1->SetDate(Date() - 30);
  dt2->SetDate(Date());
  LoadReportTemplate(frxReport1, "SaleOrder", {frxDBDataset1, frxDBDataset2});
  // The design-time command lists nothing: the list stays empty until "查询".
  d_Orders->Open();
  d_Orders_d->Open();
}

void TSaleForm::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

void TSaleForm::ToolButton1Click(TObject*) { Close(); }

// The join's where clause must come first, because PeriodCondition's text starts with " and " (or
// is empty when both boxes are cleared). For 2026-03-01 to 2026-03-31 it adds >= #2026-03-01# and
// < #2026-04-01#. An order whose C_ID matches no customer is not listed.
String TSaleForm::OrderQuery() {
  return "select o.*, c.C_NO, c.C_Name, c.C_Tel, c.C_Fax, c.C_Addr from Orders o, Customers c where o.C_ID = c.C_ID" +
         PeriodCondition("o.O_OrderDate", dt1->Checked(), dt1->Date(), dt2->Checked(), dt2->Date());
}

void TSaleForm::Button1Click(TObject*) {
  d_Orders->Close();
  d_Orders->SetCommandText(OrderQuery());
  d_Orders->Open();
}

void TSaleForm::d_Orders_dAfterOpen(TDataSet* DataSet) { DataForm->SetMoneyFormats(DataSet); }

// Load runs before the editor is shown, so its header is already in edit state by then. The editor
// has no owner; the unique_ptr destroys it, also when Load or the dialog throws.
void TSaleForm::RunEditor(const std::function<void(TSaleEditForm*)>& Load) {
  std::unique_ptr<TSaleEditForm> editor(TCustomForm::Create<TSaleEditForm>(nullptr));
  Load(editor.get());
  RunDocumentEditor(editor.get(), editor->d_Orders, d_Orders, d_Orders_d, {DBGridEh1, DBGridEh2}, OrderTables);
  LeaveFocus(editor.get());
}

void TSaleForm::ToolButton3Click(TObject*) {
  RunEditor([](TSaleEditForm* editor) { editor->NewOrder(); });
}

void TSaleForm::ToolButton4Click(TObject*) {
  if (d_Orders->IsEmpty()) return;
  // Only the key is passed: EditOrder reads the header anew, so the editor does not depend on what
  // the list's row still holds.
  RunEditor([this](TSaleEditForm* editor) { editor->EditOrder(d_Orders->FieldByName("O_ID")->Value()); });
}

void TSaleForm::ToolButton5Click(TObject*) {
  DeleteListedDocument(this, d_Orders, OrderTables, "确定要删除记录吗？");
}

// The printed order is the list's current order; with none listed (before
// the first "查询") the page comes with empty header fields and no lines.
void TSaleForm::ToolButton7Click(TObject*) { frxReport1->ShowReport(true); }

void TSaleForm::frxReport1BeforePrint(TfrxReportComponent* Sender) {
  if (!Sender->Is<TfrxMemoView>() || Sender->Name() != "Memo1") return;
  // The query object belongs to DataForm, not to this window: whatever result and SQL it held
  // before are replaced here.
  TADOQuery* q = DataForm->Query;
  q->Close();
  q->SQL()->SetText("select * from 参数");
  q->Open();
  // Without a row for this key the memo keeps the text it already has.
  if (q->Locate("参数", Variant(String("企业名称")), {}))
    static_cast<TfrxMemoView*>(Sender)->SetText(Utf8ToUtf16(q->FieldByName("设置")->AsString()));
}
