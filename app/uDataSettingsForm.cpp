#include "uDataSettingsForm.h"

#include "ADODB.h"
#include "ActnList.h"
#include "ComCtrls.h"
#include "DBActns.h"
#include "DBGridEh.h"
#include "StdCtrls.h"
#include "SysUtils.h"
#include "uDataForm.h"

TOVANI_IMPLEMENT_CLASS_FACTORY(TDataSettingsForm, TForm)
TOVANI_PUBLISHED(TDataSettingsForm) {
  Method("FormCreate", &TDataSettingsForm::FormCreate);
  Method("TabControl2Change", &TDataSettingsForm::TabControl2Change);
}

struct TColumnSetting {
  const char* Label;
  Integer Width;   // characters
  bool ReadOnly;
};

// One table per tab, in the order of the tabs: its command and its columns
// after the key (an empty label: the table has no such column).
struct TListTable {
  const char* CommandText;
  TColumnSetting Columns[2];
  // The table, for the checks of its names; null where names are not typed
  // (the settings, whose rows the program reads by name).
  const char* Table;
  // What refers to an item: a query counting the rows that do, "%s" for
  // the item ("'个'" quoted or its key, as ByKey says), and the words for
  // one of them; null when nothing refers to the list's items.
  const char* ReferenceSql;
  bool ByKey;
  const char* Noun;
};

const TListTable kTables[] = {
    {"select * from B_Units", {{"单位", 15, false}, {"单位(英)", 15, false}}, "B_Units",
     "select count(*) from Products where P_Unit = %s", false, "个产品"},
    {"select * from B_Colors", {{"颜色", 15, false}, {"颜色(英)", 15, false}}, "B_Colors",
     "select count(*) from Products where P_Color = %s", false, "个产品"},
    {"select * from CostItems", {{"成本项目", 15, false}, {"", 0, false}}, "CostItems",
     "select count(*) from ProductCosts where COS_ID = %s", true, "条产品成本"},
    {"select * from B_PictureType", {{"图片类型", 15, false}, {"", 0, false}}, "B_PictureType", nullptr, false,
     nullptr},
    {"select * from 参数", {{"参数", 20, true}, {"设置", 50, false}}, nullptr, nullptr, false, nullptr},
};

TDataSettingsForm::TDataSettingsForm(TComponent* AOwner) : TForm(AOwner) {}

TDataSettingsForm::~TDataSettingsForm() { LeaveFocus(this); }

void TDataSettingsForm::Loaded() {
  TForm::Loaded();
  BindComponent(this, "TabControl2", TabControl2);
  BindComponent(this, "DBGridEh1", DBGridEh1);
  BindComponent(this, "Button1", Button1);
  BindComponent(this, "Button2", Button2);
  BindComponent(this, "Button3", Button3);
  BindComponent(this, "Button4", Button4);
  BindComponent(this, "ActionList1", ActionList1);
  BindComponent(this, "DataSetInsert1", DataSetInsert1);
  BindComponent(this, "DataSetDelete1", DataSetDelete1);
  BindComponent(this, "DataSetPost1", DataSetPost1);
  BindComponent(this, "DataSetCancel1", DataSetCancel1);
  BindComponent(this, "d_Data", d_Data);
  BindComponent(this, "ds_Data", ds_Data);
}

void TDataSettingsForm::FormCreate(TObject* Sender) {
  // "添加" (a button) leaves the cursor in the new row's first cell, where
  // the user types.
  d_Data->AfterInsert = [this](TDataSet*) {
    if (!DBGridEh1->CanFocus()) return;
    DBGridEh1->SetFocus();
    DBGridEh1->SetSelectedIndex(0);
  };
  // A new row left empty is dropped, not stored. One the user typed only
  // blanks into is dropped too, and the user is told: the row goes from the
  // grid as it is saved. (A row added and left untouched goes without a
  // word, as when the user leaves it.)
  d_Data->BeforePost = [this](TDataSet* ds) {
    if (ds->State() != dsInsert) return;
    bool typed = false;
    for (Integer i = 0; i < ds->FieldCount(); ++i) {
      TField* f = ds->Fields().Fields(i);
      if (!f->Visible() || f->ReadOnly()) continue;
      if (!Trim(f->AsString()).empty()) return;
      if (!f->AsString().empty()) typed = true;
    }
    ds->Cancel();
    if (typed) {
      const TListTable* table = CurrentTable();
      MsgInfo(Handle(), String("新的一行只有空白，没有保存。") +
                            (table && !table->Table ? "参数由本程序设定，这里只能修改已有参数的设置。" : ""));
    }
    Abort();
  };
  // Every row of a list has a name: the product window offers units and
  // colours by name, and a cost line shows its item by name, so a name
  // twice in a list could not be told apart either. A setting's name cannot
  // be typed here, so a new setting is refused: the program reads its
  // settings by the names it made them with.
  d_Data->BeforePost = [this, dropEmpty = d_Data->BeforePost](TDataSet* ds) {
    dropEmpty(ds);
    const TListTable* table = CurrentTable();
    if (!table || ds->FieldCount() < 2) return;
    TField* key = ds->Fields().Fields(0);
    TField* name = ds->Fields().Fields(1);
    String text = Trim(name->AsString());
    String label = table->Columns[0].Label;
    if (text.empty()) {
      MsgError(Handle(), table->Table ? label + "名称不能为空，请输入" + label + "名称。"
                                      : label + "名称不能为空：参数由本程序设定，这里只能修改已有参数的设置。");
      Abort();
    }
    // A name as the file holds it is not checked again: a list an earlier
    // build kept may hold "kg" and "KG", and each row's other column must
    // still be saved.
    String other, unused;
    if (!table->Table ||
        !DataForm->FindCodeClash(ds, table->Table, key->FieldName(), name->FieldName(), String(), other, unused))
      return;
    MsgError(Handle(), String(table->Columns[0].Label) + "\"" + Trim(other) + "\"已经存在，请换一个名称。");
    Abort();
  };
  // Products name their unit and colour, cost lines their item: an item
  // still in use is kept, as customers, classes and products are.
  d_Data->BeforeDelete = [this](TDataSet* ds) {
    const TListTable* table = CurrentTable();
    if (!table) return;
    // A setting is read by the program (the company name titles every
    // printed order) and cannot be made again here: only its value is
    // changed. A row without a name is no setting and may go.
    if (!table->Table && ds->FieldCount() >= 2 && !Trim(ds->Fields().Fields(1)->AsString()).empty()) {
      MsgError(Handle(), String(table->Columns[0].Label) + "\"" + Trim(ds->Fields().Fields(1)->AsString()) +
                             "\"是本程序使用的设置，不能删除；可以修改它的设置。");
      Abort();
    }
    if (!table->ReferenceSql) return;
    TField* item = ds->Fields().Fields(table->ByKey ? 0 : 1);
    String ref = table->ByKey ? item->AsString() : QuotedStr(item->AsString());
    if (ref.empty()) return;
    if (!DataForm->CanDelete(Handle(), table->Columns[0].Label, ds->Fields().Fields(1)->AsString(),
                             {{Format(table->ReferenceSql, {ref}), table->Noun}}))
      Abort();
  };
  TabControl2Change(Sender);
}

const TListTable* TDataSettingsForm::CurrentTable() const {
  Integer tab = TabControl2->TabIndex();
  return tab < 0 || tab >= Integer(std::size(kTables)) ? nullptr : &kTables[tab];
}

void TDataSettingsForm::TabControl2Change(TObject*) {
  const TListTable* current = CurrentTable();
  if (!current) return;
  const TListTable& table = *current;
  d_Data->Close();
  d_Data->SetCommandText(table.CommandText);
  d_Data->Open();
  d_Data->Fields().Fields(0)->SetVisible(false);
  for (Integer i = 0; i < 2 && i + 1 < d_Data->FieldCount(); ++i) {
    const TColumnSetting& c = table.Columns[i];
    if (!*c.Label) continue;
    TField* f = d_Data->Fields().Fields(i + 1);
    f->SetDisplayLabel(c.Label);
    f->SetDisplayWidth(c.Width);
    f->SetReadOnly(c.ReadOnly);
  }
}
