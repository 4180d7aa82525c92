/*
 * Edits one quotation in cached datasets and hands header and lines to SaveDocument when Button1
 * is clicked. FormCreate opens the datasets first; then the opener calls either NewPriceList or
 * EditPriceList to put a header in place. Choosing a product on a line copies its price through
 * the data-change handler, and the keyboard handlers and the line buttons share PostLine and
 * AppendLine, so both ways of working treat a line alike.
 */
#include "uPriceListEditForm.h"

#include "ADODB.h"
#include "DBCtrls.h"
#include "DBGridEh.h"
#include "DateUtils.h"
#include "StdCtrls.h"
#include "uDataForm.h"
#include "uSaleData.h"

TPriceListEditForm* PriceListEditForm = nullptr;

TOVANI_IMPLEMENT_CLASS_FACTORY(TPriceListEditForm, TForm)
TOVANI_PUBLISHED(TPriceListEditForm) {
  Method("FormCreate", &TPriceListEditForm::FormCreate);
  Method("d_PriceListAfterInsert", &TPriceListEditForm::d_PriceListAfterInsert);
  Method("ds_PriceList_dDataChange", &TPriceListEditForm::ds_PriceList_dDataChange);
  Method("FPNOKeyPress", &TPriceListEditForm::FPNOKeyPress);
  Method("FPriceKeyPress", &TPriceListEditForm::FPriceKeyPress);
  Method("Button1Click", &TPriceListEditForm::Button1Click);
  Method("Button3Click", &TPriceListEditForm::Button3Click);
  Method("Button4Click", &TPriceListEditForm::Button4Click);
  Method("Button5Click", &TPriceListEditForm::Button5Click);
  Method("Button6Click", &TPriceListEditForm::Button6Click);
}

namespace {
// The editor classes of the form file, linked into the program with it.
[[maybe_unused]] const TClass GPriceListEditorClasses[] = {TDBEdit::StaticClass(), TDBMemo::StaticClass()};
}  // namespace

// Defined in uPriceListEditFormEditors.cpp; the constructor's call to it is a reference that makes
// the linker keep that file's classes.
void LinkPriceListEditFormEditors();

TPriceListEditForm::TPriceListEditForm(TComponent* AOwner) : TForm(AOwner) { LinkPriceListEditFormEditors(); }

// The global pointer is cleared only when it names this instance, so destroying one editor does
// not drop a pointer to another.
TPriceListEditForm::~TPriceListEditForm() {
  if (PriceListEditForm == this) PriceListEditForm = nullptr;
  LeaveFocus(this);
}

void TPriceListEditForm::Loaded() {
  TForm::Loaded();
  BindComponent(this, "DBEdit1", DBEdit1);
  BindComponent(this, "cxDBDateEdit1", cxDBDateEdit1);
  BindComponent(this, "cxDBLookupComboBox1", cxDBLookupComboBox1);
  BindComponent(this, "DBMemo1", DBMemo1);
  BindComponent(this, "FPNO", FPNO);
  BindComponent(this, "FPrice", FPrice);
  BindComponent(this, "DBGridEh1", DBGridEh1);
  BindComponent(this, "Button1", Button1);
  BindComponent(this, "Button2", Button2);
  BindComponent(this, "Button3", Button3);
  BindComponent(this, "Button4", Button4);
  BindComponent(this, "Button5", Button5);
  BindComponent(this, "Button6", Button6);
  BindComponent(this, "d_PriceList", d_PriceList);
  BindComponent(this, "ds_PriceList", ds_PriceList);
  BindComponent(this, "d_Customers", d_Customers);
  BindComponent(this, "ds_Customers", ds_Customers);
  BindComponent(this, "d_PriceList_d", d_PriceList_d);
  BindComponent(this, "ds_PriceList_d", ds_PriceList_d);
  BindComponent(this, "d_Products", d_Products);
  BindComponent(this, "ds_Products", ds_Products);
}

void TPriceListEditForm::FormCreate(TObject*) {
  d_Customers->Open();
  d_Products->Open();
  // One empty entry of the editor's own (kept in the cache, never written).
  d_Customers->Insert();
  d_Customers->Post();
  // Id 0 is just a starting value that lets the query open; EditPriceList replaces it.
  d_PriceList->Parameters()->ParamByName("PL_ID")->SetValue(Variant(0));
  d_PriceList->Open();
  d_PriceList_d->Open();
}

void TPriceListEditForm::NewPriceList() {
  d_PriceList->Insert();
  d_PriceList->Post();
}

// Requery runs the query again with the new parameter, so the header dataset must already be open
// from FormCreate.
void TPriceListEditForm::EditPriceList(const Variant& Id) {
  d_PriceList->Parameters()->ParamByName("PL_ID")->SetValue(Id);
  d_PriceList->Requery();
}

// Runs inside the Insert of NewPriceList, so id, date and number are filled before its Post.
void TPriceListEditForm::d_PriceListAfterInsert(TDataSet* DataSet) {
  DataSet->FieldByName("PL_ID")->SetAsInteger(DataForm->NextAutoID("PriceList"));
  DataSet->FieldByName("PL_Date")->SetAsDateTime(Date());
  String number;
  DataForm->NextDocumentNo("PriceList", "PL_NO", number);
  DataSet->FieldByName("PL_NO")->SetAsString(number);
}

// A null Field means the record as a whole changed, for instance by scrolling, and must not
// overwrite a price already quoted. Writing the price here can raise the event again for
// PLD_Price, which the name check turns away. Locate also moves d_Products to the chosen product,
// the record CopyProductPrice then reads; an empty or unknown product clears the price.
void TPriceListEditForm::ds_PriceList_dDataChange(TObject*, TField* Field) {
  if (!Field || Field->FieldName() != "P_ID") return;
  TField* price = d_PriceList_d->FieldByName("PLD_Price");
  if (!Field->IsNull() && d_Products->Locate("P_ID", Field->Value(), {})) {
    // A price that is no amount leaves the line's price empty, for the user
    // to type.
    const String notice = CopyProductPrice(d_Products, price);
    if (!notice.empty()) Notice.Post(this, FPrice, notice);
  } else {
    price->Clear();
  }
}

void TPriceListEditForm::Dispatch(TMessage& Message) {
  if (!Notice.Handle(this, Message)) TForm::Dispatch(Message);
}

// Post raises an error on a dataset that is only browsing, so with no line being edited this does
// nothing.
void TPriceListEditForm::PostLine() {
  if (IsEditMode(d_PriceList_d->State())) d_PriceList_d->Post();
}

// Key is left as it is, so the box still gets the Enter itself.
void TPriceListEditForm::FPNOKeyPress(TObject*, char32_t& Key) {
  if (Key == U'\r' && FPrice->CanFocus()) FPrice->SetFocus();
}

void TPriceListEditForm::FPriceKeyPress(TObject*, char32_t& Key) {
  if (Key == U'\r') {
    PostLine();
  } else if (Key == U'+') {
    // Keeps the plus sign out of the price: typing 12.5+ posts the line with 12.5 and opens the
    // next one.
    Key = 0;
    PostLine();
    AppendLine();
  }
}

void TPriceListEditForm::AppendLine() {
  d_PriceList_d->Append();
  if (FPNO->CanFocus()) FPNO->SetFocus();
}

// (A click on the button leaves the keyboard on it, where the product
// number typed next would be lost.)
void TPriceListEditForm::Button3Click(TObject*) { AppendLine(); }

void TPriceListEditForm::Button4Click(TObject*) { PostLine(); }

// A line not yet posted disappears; one already posted returns to its last posted values.
void TPriceListEditForm::Button5Click(TObject*) {
  if (IsEditMode(d_PriceList_d->State())) d_PriceList_d->Cancel();
}

void TPriceListEditForm::Button6Click(TObject*) {
  if (d_PriceList_d->IsEmpty()) return;
  if (MsgConfirm(Handle(), "确定要删除吗？") == IDOK) d_PriceList_d->Delete();
}

void TPriceListEditForm::Button1Click(TObject*) {
  // Header and lines in one transaction; on failure the error is shown and
  // the editor stays open with everything still in its caches.
  SaveDocument(PriceListTables, d_PriceList, d_PriceList_d);
  SetModalResult(mrOk);
}
