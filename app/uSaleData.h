// Writing and deleting the program's documents (sales orders and
// quotations: a header row with its line rows) and the date conditions of
// their list queries.
#pragma once
#include <initializer_list>
#include "System.h"
#include "Variant.h"

class TCustomADODataSet;
class TCustomForm;
class TDataSet;
class TField;
class TWinControl;
class TCustomDBGridEh;
struct TMessage;

// A day as a date literal of the database's SQL, in the ISO form
// ("#2026-12-11#"), whatever the machine's short date format is.
String SqlDateLiteral(TDateTime Day);

// The condition of a list query over a period: " and <Column> >= #From#"
// when HasFrom, " and <Column> < #the day after To#" when HasTo (the whole
// day To is included); "" when neither.
String PeriodCondition(const String& Column, bool HasFrom, TDateTime From, bool HasTo, TDateTime To);

// The query of the statistics window: the orders with their customers'
// numbers and names, of a period (as PeriodCondition), of one customer
// (Customer null: all) and of one kind (0 all, 1 normal orders, 2 returns).
String SaleStatQuery(bool HasFrom, TDateTime From, bool HasTo, TDateTime To, const Variant& Customer,
                     Integer Kind);

// A document line takes its price from the product chosen (P_Price into
// OD_Price, PLD_Price; Products positioned on the product): Null stays
// Null. A price the file holds that is no amount is not copied: the line's
// price is cleared, so that the line never keeps another product's price
// and the user types one, and the answer is what the user is told of it
// ("产品 P002 的单价…不是有效的金额…"); empty otherwise. (It is said once the
// input that chose the product is handled: TLaterNotice.)
String CopyProductPrice(TDataSet* Products, TField* LinePrice);

// An amount the file holds that is no amount (TField::StoredInvalidValue)
// as the user is told of it: `What` names it in the words of the windows
// ("产品 P002 的单价"), then the text stored (its first characters when
// long).
String InvalidAmountText(const String& What, const TField* Amount);

// The current line of a document in the words of its editor: "单号 N1 的第
// 2 行明细（产品 P01）" (the line's place among the lines as the grid lists
// them, and its product's number when it has one).
String DescribeDocumentLine(TDataSet* Header, const char* NumberField, TDataSet* Lines);

// A notice met while a control hands its value to a dataset (in a data
// event): a box there, or an error, would leave the control holding a value
// it cannot give up, so that each click brings the box back. The notice is
// posted to the form instead and said once the input is handled, with the
// keyboard then on the control where the user mends what it says. Notices
// posted before that are said as one, the last.
class TLaterNotice {
 public:
  void Post(TCustomForm* Form, TWinControl* Focus, const String& Text);
  // From the form's Dispatch: says the notice when Message is its message.
  bool Handle(TCustomForm* Form, TMessage& Message);
  // What is still to be said (empty: nothing).
  const String& Pending() const { return FText; }

 private:
  String FText;
  TWinControl* FFocus = nullptr;
  bool FPosted = false;
};

// The table, key column and number column of a kind of document.
struct TDocumentTables {
  const char* Header;       // "Orders"
  const char* Lines;        // "Orders_d"
  const char* Key;          // "O_ID"
  const char* Number;       // "O_NO"
};
extern const TDocumentTables OrderTables;
extern const TDocumentTables PriceListTables;

// Writes the pending changes of a document's header and lines (both
// batch-optimistic datasets on DataForm->conn) in one transaction: a line
// still being edited is posted first (with its checks); on any failure
// nothing is written and both caches keep every change, so the user's work
// stays in the editor and can be saved again.
//
// When the document's number was meanwhile saved by another program on the
// same file (the number column's unique index refuses it), the header gets
// the next free number and EDatabaseError tells the user to save again.
void SaveDocument(const TDocumentTables& Tables, TCustomADODataSet* Header, TCustomADODataSet* Lines);

// Deletes a document's header and its lines in one transaction.
void DeleteDocument(const TDocumentTables& Tables, Integer Id);

// Deletes the current document of a document list with its lines once the
// user confirms Question (nothing when the list is empty). The list drops
// its row from its cache (it never writes its cache back).
void DeleteListedDocument(TWinControl* Owner, TCustomADODataSet* List, const TDocumentTables& Tables,
                          const String& Question);

// Shows a document's editor modally. After a save the document list is read
// again and positioned on the saved document, whose key the editor's header
// dataset holds; the list's lines (Lines, which follow the list's current
// document) are read again too, also when the saved document was the
// current one already, and the sums of the window's grids are counted
// again: the window then shows, prints, exports and mails what was saved.
// Answers whether the document was saved.
bool RunDocumentEditor(TCustomForm* Editor, TDataSet* EditorHeader, TCustomADODataSet* List,
                       TCustomADODataSet* Lines, std::initializer_list<TCustomDBGridEh*> Grids,
                       const TDocumentTables& Tables);
