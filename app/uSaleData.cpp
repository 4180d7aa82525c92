/*
 * Holds what orders and price lists have in common: query texts, prices taken over from products,
 * messages, saving and deleting. A TDocumentTables value tells the shared functions which header
 * table, line table, key and number column to work on. Saving sends header and lines together as
 * one batch, and a clash of document numbers comes back to the caller as an exception after the
 * header has been renumbered. Notices to the user can be put off through a window message, which
 * the form has to pass to TLaterNotice::Handle.
 */
#include "uSaleData.h"

#include <memory>
#include "ADODB.h"
#include "Controls.h"
#include "DBGridEh.h"
#include "DateUtils.h"
#include "Forms.h"
#include "Strings.h"
#include "StartCheckAdvice.h"
#include "SysUtils.h"
#include "uDataForm.h"

// These names are joined into SQL text as they stand, so they must stay fixed identifiers and
// never come from input.
const TDocumentTables OrderTables{"Orders", "Orders_d", "O_ID", "O_NO"};
const TDocumentTables PriceListTables{"PriceList", "PriceList_d", "PL_ID", "PL_NO"};

String SqlDateLiteral(TDateTime Day) { return "#" + FormatDateTime("yyyy-mm-dd", Day) + "#"; }

// Each part starts with " and", so the text must follow an existing condition. The upper bound is
// the day after To, exclusive: with To on 2024-03-31 the test is < #2024-04-01#, and an order
// stamped 15:30 on the 31st still counts.
String PeriodCondition(const String& Column, bool HasFrom, TDateTime From, bool HasTo, TDateTime To) {
  String sql;
  if (HasFrom) sql += " and " + Column + " >= " + SqlDateLiteral(TDateTime(Int64(From)));
  if (HasTo) sql += " and " + Column + " < " + SqlDateLiteral(TDateTime(Int64(To) + 1));
  return sql;
}

String SaleStatQuery(bool HasFrom, TDateTime From, bool HasTo, TDateTime To, const Variant& Customer,
                     Integer Kind) {
  String sql =
      "SELECT Orders.*, Customers.C_NO, Customers.C_Name FROM Customers INNER JOIN Orders ON Customers.C_ID = "
      "Orders.C_ID WHERE 1 = 1" +
      PeriodCondition("Orders.O_OrderDate", HasFrom, From, HasTo, To);
  // The key is a number: written as one, nothing else reaches the text.
  if (!Customer.IsNull() && !Customer.IsEmpty()) sql += " AND Orders.C_ID = " + IntToStr(Customer.AsInteger());
  // Any Kind other than 1 or 2 adds no condition and keeps both sorts of orders.
  if (Kind == 1) sql += " AND Orders.O_IsBack = False";
  if (Kind == 2) sql += " AND Orders.O_IsBack = True";
  return sql;
}

String InvalidAmountText(const String& What, const TField* Amount) {
  const String* stored = Amount->StoredInvalidValue();
  return What + "保存的值\"" + startcheck::Shown(stored ? *stored : String(), 40) + "\"不是有效的金额";
}

// Returns an empty text when the price was taken over, otherwise the message for the user. A
// product without a price leaves the line's price null, not 0.
String CopyProductPrice(TDataSet* Products, TField* LinePrice) {
  TField* price = Products->FieldByName("P_Price");
  if (price->StoredInvalidValue()) {
    LinePrice->Clear();
    return InvalidAmountText("产品 " + Products->FieldByName("P_NO")->AsString() + " 的单价", price) +
           "，这一行没有填入单价，请输入单价。";
  }
  if (price->IsNull()) LinePrice->Clear();
  else LinePrice->SetAsCurrency(price->AsCurrency());
  return String();
}

String DescribeDocumentLine(TDataSet* Header, const char* NumberField, TDataSet* Lines) {
  String line = "单号 " + Header->FieldByName(NumberField)->AsString() + " 的";
  if (Lines->RecNo() > 0) line += "第 " + IntToStr(Lines->RecNo()) + " 行";
  line += "明细";
  // FindField gives null for a dataset without P_NO, where FieldByName would raise; the product
  // part is then left out.
  TField* product = Lines->FindField("P_NO");
  if (product && !product->AsString().empty()) line += "（产品 " + product->AsString() + "）";
  return line;
}

namespace {
// The message the form's window is sent for a notice (the program's own,
// above the class library's).
const UINT WM_LATERNOTICE = WM_APP + 0x127;
}  // namespace

// While a message is still queued, a second call replaces text and focus without queueing another,
// so the last notice wins.
void TLaterNotice::Post(TCustomForm* Form, TWinControl* Focus, const String& Text) {
  FText = Text;
  FFocus = Focus;
  // (A form without a window, never shown, keeps the notice: Pending.)
  if (!FPosted && Form->HandleAllocated()) FPosted = PostMessageW(Form->Handle(), WM_LATERNOTICE, 0, 0) != 0;
}

bool TLaterNotice::Handle(TCustomForm* Form, TMessage& Message) {
  if (Message.Msg != WM_LATERNOTICE) return false;
  // Flag and text are reset before the error is shown, so that a Post made meanwhile queues its
  // own message and its text is not wiped afterwards.
  FPosted = false;
  const String text = std::move(FText);
  FText.clear();
  if (text.empty()) return true;
  if (FFocus && Form->Showing() && FFocus->CanFocus()) FFocus->SetFocus();
  MsgError(Form->Handle(), text);
  return true;
}

namespace {

// Whether another document than `id` holds `number` in the file.
bool NumberTakenByOther(const TDocumentTables& t, const String& number, const Variant& id) {
  auto q = std::make_unique<TADOQuery>();
  q->SetConnection(DataForm->conn);
  q->SQL()->SetText(String("select count(*) from ") + t.Header + " where " + t.Number + " = :no and " + t.Key +
                    " <> :id");
  q->Parameters()->ParamByName("no")->SetValue(Variant(number));
  q->Parameters()->ParamByName("id")->SetValue(id);
  q->Open();
  return q->Fields()[0]->AsInteger() > 0;
}

}  // namespace

// Returns normally only if the batch was written. Even after a successful renumbering it raises,
// so the caller must keep the document open for another save.
void SaveDocument(const TDocumentTables& Tables, TCustomADODataSet* Header, TCustomADODataSet* Lines) {
  try {
    TCustomADODataSet::UpdateBatches({Header, Lines});
  } catch (const EDatabaseError&) {
    // Nothing was written. A number another program saved in the meantime
    // is replaced, so that saving again succeeds.
    if (Header->IsEmpty() || Header->State() != dsBrowse) throw;
    TField* no = Header->FieldByName(Tables.Number);
    String old = no->AsString();
    // If no other document holds the number, the failure had another cause and the original error
    // goes on unchanged.
    if (old.empty() || !NumberTakenByOther(Tables, old, Header->FieldByName(Tables.Key)->Value())) throw;
    String fresh;
    DataForm->NextDocumentNo(Tables.Header, Tables.Number, fresh);
    Header->Edit();
    no->SetAsString(fresh);
    Header->Post();
    throw EDatabaseError(Format("单号 %s 已被另一用户的单据使用, 本单已改为新单号 %s, 请再次保存.", {old, fresh}));
  }
}

void DeleteDocument(const TDocumentTables& Tables, Integer Id) {
  // Several statements of one command run as one transaction.
  String id = IntToStr(Id);
  // Lines go before their header, so no line refers to a missing document. For order 7: delete
  // from Orders_d where O_ID = 7, then the same on Orders.
  DataForm->conn->Execute(String("delete from ") + Tables.Lines + " where " + Tables.Key + " = " + id +
                          "; delete from " + Tables.Header + " where " + Tables.Key + " = " + id);
}

void DeleteListedDocument(TWinControl* Owner, TCustomADODataSet* List, const TDocumentTables& Tables,
                          const String& Question) {
  if (List->IsEmpty()) return;
  if (MsgConfirm(Owner->Handle(), Question) != IDOK) return;
  // If this raises, the row stays in the list.
  DeleteDocument(Tables, List->FieldByName(Tables.Key)->AsInteger());
  List->Delete();
}

bool RunDocumentEditor(TCustomForm* Editor, TDataSet* EditorHeader, TCustomADODataSet* List,
                       TCustomADODataSet* Lines, std::initializer_list<TCustomDBGridEh*> Grids,
                       const TDocumentTables& Tables) {
  if (Editor->ShowModal() != mrOk) return false;
  // Read after the dialog has closed, so a newly added document is found by its key too.
  Variant id = EditorHeader->FieldByName(Tables.Key)->Value();
  List->Requery();
  List->Locate(Tables.Key, id, {});
  // The lines follow the list only when its current document changes, and
  // a requery moves no footer: both are brought up to what was saved.
  Lines->Requery();
  for (TCustomDBGridEh* grid : Grids)
    if (grid->SumList()->Active()) grid->SumList()->RecalcAll();
  return true;
}
