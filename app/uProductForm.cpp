#include "uProductForm.h"

#include <memory>
#include <utility>
#include <vector>
#include "ADODB.h"
#include "ActnList.h"
#include "Graphics.h"
#include "ComCtrls.h"
#include "DBActns.h"
#include "DBCtrls.h"
#include "DBCtrlsEh.h"
#include "DBGridEh.h"
#include "DateUtils.h"
#include "ImgList.h"
#include "Jpeg.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "ReportTemplates.h"
#include "dxdbtree.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "uMainForm.h"
#include "uDataForm.h"
#include "uPriceListForm.h"
#include "uProductEditForm.h"

TProductForm* ProductForm = nullptr;

TOVANI_IMPLEMENT_CLASS_FACTORY(TProductForm, TForm)
TOVANI_PUBLISHED(TProductForm) {
  Method("FormCreate", &TProductForm::FormCreate);
  Method("FormShow", &TProductForm::FormShow);
  Method("FormClose", &TProductForm::FormClose);
  Method("cbIncludeChildNodesClick", &TProductForm::cbIncludeChildNodesClick);
  Method("ToolButton1Click", &TProductForm::ToolButton1Click);
  Method("ToolButton6Click", &TProductForm::ToolButton6Click);
  Method("ToolButton7Click", &TProductForm::ToolButton7Click);
  Method("ToolButton8Click", &TProductForm::ToolButton8Click);
  Method("ToolButton15Click", &TProductForm::ToolButton15Click);
  Method("ToolButton16Click", &TProductForm::ToolButton16Click);
  Method("ToolButton18Click", &TProductForm::ToolButton18Click);
  Method("ToolButton19Click", &TProductForm::ToolButton19Click);
  Method("ToolButton20Click", &TProductForm::ToolButton20Click);
  Method("ToolButton21Click", &TProductForm::ToolButton21Click);
  Method("ToolButton22Click", &TProductForm::ToolButton22Click);
  Method("ToolButton23Click", &TProductForm::ToolButton23Click);
  Method("ToolButton24Click", &TProductForm::ToolButton24Click);
  Method("ToolButton25Click", &TProductForm::ToolButton25Click);
  Method("ToolButton26Click", &TProductForm::ToolButton26Click);
  Method("d_ProductsAfterInsert", &TProductForm::d_ProductsAfterInsert);
  Method("ds_ProductsDataChange", &TProductForm::ds_ProductsDataChange);
  Method("d_ProductCostsAfterPost", &TProductForm::d_ProductCostsAfterPost);
  Method("d_ProductCostsAfterDelete", &TProductForm::d_ProductCostsAfterDelete);
}

namespace {

bool Editing(TDataSet* ds) {
  return ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey;
}

// The class tree's pictures: a closed folder (0) and an open one (1).
void LoadClassImages(TImageList* List) {
  List->Clear();
  List->SetSize(16, 16);
  List->SetMasked(true);
  for (int open = 0; open < 2; ++open) {
    TBitmap bmp;
    bmp.SetSize(16, 16);
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(TRect(0, 0, 16, 16));
    c->Pen()->SetColor(TColor(0x006080));
    c->Brush()->SetColor(TColor(0x40C8F0));
    c->Rectangle(1, 3, 8, 6);
    c->Rectangle(1, 5, 15, 14);
    if (open) {
      c->Brush()->SetColor(TColor(0x80E0FF));
      c->Rectangle(3, 8, 15, 14);
    }
    List->AddMasked(&bmp, clFuchsia);
  }
}

// The classes as the table holds them, in one text: the tree is read
// again only when this differs from what it was read from.
String ClassesNow() {
  return VarToStr(DataForm->FirstValue(
      "select group_concat(CLS_ID || ',' || ifnull(CLS_Name, '') || ',' || ifnull(CLS_ParentID, '') || ',' || "
      "ifnull(CLS_ImageIndex, ''), ';') from (select * from Classes order by CLS_ID)"));
}

// The items of a data-aware combo box as the table's column holds them now.
// The box keeps what it shows: the field's value, or the text the user has
// typed and not yet stored.
void ReloadItems(TDBComboBox* Box, const String& Table, const String& Column) {
  TStringList now;
  DataForm->LoadListFromTable(&now, Table, Column);
  if (now.Text() == Box->Items()->Text()) return;
  auto* link = reinterpret_cast<TFieldDataLink*>(Box->Perform(CM_GETDATALINK, 0, 0));
  const String typed = Box->Text();
  const bool ownText = link && link->Modified();
  // (Emptying the list empties the box's text too.)
  Box->Items()->Assign(&now);
  if (ownText) Box->SetText(typed);
  else if (link) link->Reset();
}

}  // namespace

Currency SumCosts(TDataSet* DataSet) {
  TBookmark mark = DataSet->GetBookmark();
  DataSet->DisableControls();
  struct Restore {
    TDataSet* D;
    const TBookmark& M;
    ~Restore() {
      try {
        if (!M.empty() && D->BookmarkValid(M)) D->GotoBookmark(M);
      } catch (...) {
      }
      D->EnableControls();
    }
  } restore{DataSet, mark};
  Currency sum;
  for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) sum = sum + DataSet->FieldByName("PC_Cost")->AsCurrency();
  return sum;
}

TProductForm::TProductForm(TComponent* AOwner) : TForm(AOwner) {}

TProductForm::~TProductForm() {
  if (ProductForm == this) ProductForm = nullptr;
  LeaveFocus(this);
  // The tree and the data source go after this object's own members: they
  // must not call back into it while they are taken down.
  if (tvClasses) tvClasses->OnChange = nullptr;
  if (ds_Products) ds_Products->OnDataChange = nullptr;
}

void TProductForm::Loaded() {
  TForm::Loaded();
  BindComponent(this, "ToolBar1", ToolBar1);
  BindComponent(this, "cbIncludeChildNodes", cbIncludeChildNodes);
  BindComponent(this, "tvClasses", tvClasses);
  BindComponent(this, "DBGridEh1", DBGridEh1);
  BindComponent(this, "DBGridEh2", DBGridEh2);
  BindComponent(this, "PageControl1", PageControl1);
  BindComponent(this, "cb1", cb1);
  BindComponent(this, "cb3", cb3);
  BindComponent(this, "DBDateTimeEditEh1", DBDateTimeEditEh1);
  BindPicture();
  BindComponent(this, "lbPictureError", lbPictureError);
  BindComponent(this, "lbPictureFile", lbPictureFile);
  BindComponent(this, "ImageList1", ImageList1);
  BindComponent(this, "ActionList1", ActionList1);
  BindComponent(this, "d_Classes", d_Classes);
  BindComponent(this, "ds_Classes", ds_Classes);
  BindComponent(this, "d_Products", d_Products);
  BindComponent(this, "ds_Products", ds_Products);
  BindComponent(this, "frxReport1", frxReport1);
  BindComponent(this, "frxDBDataset1", frxDBDataset1);
  BindComponent(this, "d_ProductPictures", d_ProductPictures);
  BindComponent(this, "d_ProductCosts", d_ProductCosts);
  BindComponent(this, "ds_ProductCosts", ds_ProductCosts);
  BindComponent(this, "d_CostItems", d_CostItems);
  BindComponent(this, "d_PictureType", d_PictureType);
}

void TProductForm::FormCreate(TObject*) {
  // Product pictures are JPEG files: the JPEG graphic must be in the
  // program for the picture loader to know the extension.
  (void)TJPEGImage::StaticClass();
  LoadClassImages(ImageList1);
  LoadReportTemplate(frxReport1, "ProductList", {frxDBDataset1});
  DataForm->LoadListFromTable(cb1->Items(), "B_Units", "UnitName");
  DataForm->LoadListFromTable(cb3->Items(), "B_Colors", "ColorName");
  DataForm->SetMoneyFormats(d_Products);
  // A product's picture file is named by its number: a product needs one,
  // and two products with one number would share it.
  d_Products->BeforePost = [](TDataSet* ds) {
    DataForm->CheckRequired(ds, "产品", {{"P_NO", "编号"}, {"P_Name", "名称"}});
    DataForm->CheckUniqueCode(ds, "Products", "P_ID", "P_NO", "P_Name", "产品");
  };
  // A cost line without its item says nothing about what the cost is for:
  // it is not stored (nor counted into the product's cost).
  d_ProductCosts->BeforePost = [this](TDataSet* ds) {
    if (!ds->FieldByName("COS_ID")->IsNull()) return;
    MsgError(Handle(), "请选择成本项目。");
    Abort();
  };
  // Alt+Down (or Alt+Up) in a cost line is the key of a cell's drop-down
  // list, never a move to another line: the item cell's list opens also
  // while the cell's editor is not shown (after a refused save), and in a
  // cell without a list nothing happens. The grid alone would take the key
  // as Down, post the line and refuse it again. An open list takes the key
  // itself.
  DBGridEh2->OnKeyDown = [this](TObject*, Word& Key, TShiftState Shift) {
    if ((Key != VK_DOWN && Key != VK_UP) || Shift * TShiftState{ssShift, ssCtrl, ssAlt} != TShiftState{ssAlt}) return;
    auto* editor = dynamic_cast<TDBGridInplaceEdit*>(DBGridEh2->InplaceEditor());
    if (editor && DBGridEh2->EditorMode() && editor->ListVisible()) return;
    Key = 0;
    const TColumnsEhList& columns = DBGridEh2->VisibleColumns();
    Integer index = DBGridEh2->SelectedIndex();
    if (index < 0 || index >= columns.Count()) return;
    Byte style = TDBGridInplaceEdit::ColumnEditStyle(columns[index]);
    if (style != TDBGridInplaceEdit::esLookup && style != TDBGridInplaceEdit::esPickList) return;
    DBGridEh2->SetEditorMode(true);
    editor = dynamic_cast<TDBGridInplaceEdit*>(DBGridEh2->InplaceEditor());
    if (editor && DBGridEh2->EditorMode() && !editor->ListVisible()) editor->DropDown();
  };
  // A cost line being typed is the current product's: it is stored, with
  // that product's cost, before the list moves to another product (a click
  // in the product list, a navigation button, a new product). Posted after
  // the move, the new current product would take its cost, or, in a class
  // without products, a product would be started to take it.
  d_Products->BeforeScroll = [this](TDataSet*) { PostCostLine(); };
  d_CostItems->Open();
  d_PictureType->Open();
  d_Classes->Open();
  d_Products->Open();
  d_ProductPictures->Open();
  d_ProductCosts->Open();
  DataForm->SetMoneyFormats(d_ProductCosts);
  FClassesRead = ClassesNow();
}

void TProductForm::Activate() {
  TForm::Activate();
  if (std::exchange(FActivated, true)) RefreshLists();
}

void TProductForm::RefreshLists() {
  ReloadItems(cb1, "B_Units", "UnitName");
  ReloadItems(cb3, "B_Colors", "ColorName");
  d_CostItems->Requery();
  RefreshClasses();
}

void TProductForm::RefreshClasses() {
  const String classes = ClassesNow();
  if (classes == FClassesRead) return;
  FClassesRead = classes;
  // The tree is built anew: the class shown stays current and the
  // classes open stay open; the product list is left as it is (a product
  // being edited stays so) unless its class has gone.
  TdxDBTreeNode* node = tvClasses->CurrentRecordNode();
  const Variant current = node ? node->KeyValue() : Variant();
  std::vector<Variant> open;
  TdxDBTreeNodes* nodes = tvClasses->DBNodes();
  for (Integer i = 0; i < nodes->Count(); ++i)
    if (TdxDBTreeNode* n = nodes->GetNodeAt(i); n->Expanded()) open.push_back(n->KeyValue());
  auto change = std::exchange(tvClasses->OnChange, nullptr);
  bool stays = false;
  try {
    d_Classes->Requery();
    for (const Variant& key : open)
      if (TdxDBTreeNode* n = tvClasses->DBNodes()->FindNodeByKey(key)) n->Expand(false);
    stays = node && d_Classes->Locate("CLS_ID", current, {});
  } catch (...) {
    tvClasses->OnChange = change;
    throw;
  }
  tvClasses->OnChange = change;
  if (!stays && change) tvClassesChange(tvClasses, tvClasses->Selected());
}

void TProductForm::FormShow(TObject*) {
  tvClasses->OnChange = [this](TObject* Sender, TTreeNode* Node) { tvClassesChange(Sender, Node); };
  if (tvClasses->Items()->Count() > 0) {
    tvClasses->Items()->Item(0)->Expand(false);
    tvClassesChange(tvClasses, tvClasses->Selected());
  }
}

void TProductForm::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

String TProductForm::CollectChildClassIDs(TdxDBTreeNode* Node) {
  String list;
  if (!Node) return list;
  TdxDBTreeNodes* nodes = tvClasses->DBNodes();
  for (Integer i = 0; i < nodes->Count(); ++i) {
    TdxDBTreeNode* n = nodes->GetNodeAt(i);
    if (n != Node && n->HasAsParent(Node)) list += VarToStr(n->KeyValue()) + ";";
  }
  return list;
}

void TProductForm::tvClassesChange(TObject*, TTreeNode*) {
  TdxDBTreeNode* node = tvClasses->CurrentRecordNode();
  // Without a class (an empty class table) the list holds the products
  // without one.
  Variant id = node ? node->KeyValue() : Variant(0);
  Integer includeChild = 0;
  String ids;
  if (cbIncludeChildNodes->Down() && node) {
    String list = CollectChildClassIDs(node);
    if (!list.empty()) {
      includeChild = 1;
      // Delimited on both sides, so that class 5 is not found in "15;".
      ids = ";" + list;
    }
  }
  // The list is read again for the class: a cost line being typed is the
  // current product's, and is stored first.
  PostCostLine();
  d_Products->Parameters()->ParamByName("id")->SetValue(id);
  d_Products->Parameters()->ParamByName("IncludeChild")->SetValue(includeChild);
  d_Products->Parameters()->ParamByName("cls_id")->SetValue(ids);
  d_Products->Requery();
}

void TProductForm::cbIncludeChildNodesClick(TObject*) { tvClassesChange(tvClasses, tvClasses->Selected()); }

void TProductForm::ToolButton1Click(TObject*) { Close(); }

void TProductForm::d_ProductsAfterInsert(TDataSet*) {
  TdxDBTreeNode* node = tvClasses->CurrentRecordNode();
  d_Products->FieldByName("CLS_ID")->SetValue(node ? node->KeyValue() : Variant(0));
  d_Products->FieldByName("P_CreateDate")->SetAsDateTime(Date());
  d_Products->FieldByName("P_Enabled")->SetAsBoolean(false);
  // The price and the cost start at 0, as the database would store them: a
  // later write of the cost finds the row as this record has it.
  d_Products->FieldByName("P_Price")->SetAsCurrency(Currency());
  d_Products->FieldByName("P_Cost")->SetAsCurrency(Currency());
}

void TProductForm::EditInDialog() {
  std::unique_ptr<TProductEditForm> dialog(TCustomForm::Create<TProductEditForm>(nullptr));
  TModalResult result = dialog->ShowModal();
  dialog.reset();
  if (result == mrCancel) {
    if (d_Products->State() == dsInsert || d_Products->State() == dsEdit) d_Products->Cancel();
    return;
  }
  // The tree goes to the product's class (the list follows it), the list
  // to the product.
  Variant productId = d_Products->FieldByName("P_ID")->Value();
  Variant classId = d_Products->FieldByName("CLS_ID")->Value();
  d_Classes->Locate("CLS_ID", classId, {});
  if (!d_Products->Locate("P_ID", productId, {})) {
    tvClassesChange(tvClasses, tvClasses->Selected());
    d_Products->Locate("P_ID", productId, {});
  }
}

void TProductForm::ToolButton6Click(TObject*) {
  d_Products->Append();
  EditInDialog();
}

void TProductForm::ToolButton7Click(TObject*) {
  if (d_Products->IsEmpty()) return;
  d_Products->Edit();
  EditInDialog();
}

void TProductForm::ToolButton8Click(TObject*) {
  if (d_Products->IsEmpty()) return;
  // The quotation window lists a quotation's lines joined with their
  // products, and the order and quotation dialogs show a line's product
  // through its id: a deleted product's lines would vanish or lose it.
  TField* id = d_Products->FieldByName("P_ID");
  if (!id->IsNull()) {
    String key = id->AsString();
    if (!DataForm->CanDelete(
            Handle(), "产品", d_Products->FieldByName("P_Name")->AsString(),
            {{"select count(*) from Orders where O_ID in (select O_ID from Orders_d where P_ID = " + key + ")", "张销售单"},
             {"select count(*) from PriceList where PL_ID in (select PL_ID from PriceList_d where P_ID = " + key + ")",
              "张报价单"}}))
      return;
  }
  if (MsgConfirm(Handle(), "真的要删除记录吗？") != IDOK) return;
  d_Products->Delete();
}

void TProductForm::ToolButton15Click(TObject*) { MainForm->PrintReport("", frxReport1); }

void TProductForm::ToolButton16Click(TObject*) { DataForm->ExportGridToExcel(DBGridEh1); }

void TProductForm::ToolButton19Click(TObject*) { d_Classes->Requery(); }

// ---------------------------------------------------------------------------
// Cost lines

void TProductForm::ToolButton18Click(TObject*) {
  if (d_Products->IsEmpty()) return;
  // A new line still empty is the line to type into: another 添加 would
  // only put an empty line in its place, and the user, not seeing it, may
  // take the line above for the new one. The text of its cell being typed
  // counts (UpdateRecord puts it into the line first).
  if (d_ProductCosts->State() == dsInsert) {
    d_ProductCosts->UpdateRecord();
    if (!d_ProductCosts->Modified()) {
      MsgInfo(Handle(), "新的成本行还没有填写，请先在这一行选择成本项目。");
      FocusCostItem();
      return;
    }
  }
  d_ProductCosts->Append();
  // The keys typed next go into the new line, as in the order editor's
  // new line.
  FocusCostItem();
}

void TProductForm::FocusCostItem() {
  if (!DBGridEh2->CanFocus()) return;
  DBGridEh2->SetFocus();
  DBGridEh2->SetSelectedIndex(0);
  DBGridEh2->SetEditorMode(true);
}

void TProductForm::ToolButton20Click(TObject*) {
  if (!d_Products->IsEmpty() && !d_ProductCosts->IsEmpty()) d_ProductCosts->Delete();
}

void TProductForm::ToolButton21Click(TObject*) {
  if (d_Products->IsEmpty()) return;
  if (Editing(d_ProductCosts)) d_ProductCosts->Post();
  else if (d_ProductCosts->PendingCount() > 0) WriteCosts();   // a write refused before
}

void TProductForm::ToolButton22Click(TObject*) {
  if (d_Products->IsEmpty()) return;
  if (Editing(d_ProductCosts)) d_ProductCosts->Cancel();
  else if (d_ProductCosts->PendingCount() > 0) d_ProductCosts->CancelBatch();
}

void TProductForm::PostCostLine() {
  // The cell being typed in goes into the line first (UpdateRecord); a
  // line the user did not change is dropped. A line that cannot be stored
  // (no item chosen, a refused write) raises: the product stays current,
  // with the line as typed.
  if (Editing(d_ProductCosts)) d_ProductCosts->CheckBrowseMode();
}

void TProductForm::d_ProductCostsAfterPost(TDataSet*) { WriteCosts(); }
void TProductForm::d_ProductCostsAfterDelete(TDataSet*) { WriteCosts(); }

void TProductForm::WriteCosts() {
  TADOConnection* conn = DataForm->conn;
  bool wasEditing = Editing(d_Products);
  TField* cost = d_Products->FieldByName("P_Cost");
  Variant oldCost = cost->Value();
  // The product as the user has it, edits in progress included.
  std::vector<Variant> values;
  for (Integer i = 0; i < d_Products->FieldCount(); ++i) values.push_back(d_Products->Fields().Fields(i)->Value());
  Variant productId = d_Products->FieldByName("P_ID")->Value();
  bool productWritten = false;
  conn->BeginTrans();
  try {
    // The product first (its own edits in progress go with the new cost),
    // the lines last: the lines' cache takes their write only when nothing
    // after it can fail, so a refused write leaves them pending.
    d_Products->Edit();
    cost->SetAsCurrency(SumCosts(d_ProductCosts));
    d_Products->Post();
    productWritten = true;
    d_ProductCosts->UpdateBatch();
    conn->CommitTrans();
  } catch (...) {
    try {
      conn->RollbackTrans();
    } catch (...) {
    }
    // Nothing was written: the lines keep the user's changes, still to be
    // written ("保存" tries again), and the product keeps the edits it had.
    try {
      if (!productWritten) {
        if (Editing(d_Products)) {
          if (wasEditing) cost->SetValue(oldCost);
          else d_Products->Cancel();
        }
      } else {
        // The product's row went back with the rollback: it is read again,
        // and edits the user had in progress are put back.
        d_Products->Refresh();
        d_Products->Locate("P_ID", productId, {});
        if (wasEditing) {
          d_Products->Edit();
          for (Integer i = 0; i < d_Products->FieldCount() && i < Integer(values.size()); ++i) {
            TField* f = d_Products->Fields().Fields(i);
            if (f != cost && !f->ReadOnly() && f->FieldKind() == fkData) f->SetValue(values[size_t(i)]);
          }
        }
      }
    } catch (...) {
    }
    throw;
  }
}

// ---------------------------------------------------------------------------
// Pictures

String TProductForm::PictureFileName(const String& ProductNo, bool* Found) {
  return ProductPictureFile(ProductNo, Found);
}

void TProductForm::ToolButton23Click(TObject*) {
  if (!d_Products->IsEmpty()) d_ProductPictures->Append();
}

void TProductForm::ToolButton24Click(TObject*) {
  if (!d_ProductPictures->IsEmpty()) d_ProductPictures->Delete();
}

void TProductForm::ToolButton25Click(TObject*) {
  if (Editing(d_ProductPictures)) d_ProductPictures->Post();
}

void TProductForm::ToolButton26Click(TObject*) {
  if (Editing(d_ProductPictures)) d_ProductPictures->Cancel();
}
