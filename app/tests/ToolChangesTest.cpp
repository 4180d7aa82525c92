// A filled data.mdb that a user's database tool changed soundly (a label
// column, a JSON column and its check, expression indexes, a trigger, a
// view...: ToolChanges.h): the program starts on it, every window of the
// main window lists what it lists on the plain file, and the same work done
// in the windows (add, edit, save, delete in each, a backup restored) leaves
// the file holding what the plain file holds; what the tool's columns and
// view compute reads through the program as SQLite computes it.
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include "ADODB.h"
#include "AppFixture.h"
#include "DBGridEh.h"
#include "DialogAnswerer.h"
#include "SqliteBound.h"
#include "SysUtils.h"
#include "ToolChanges.h"
#include "ToolMemoRules.h"
#include "dxdbtree.h"
#include "uClassesForm.h"
#include "uCustomerForm.h"
#include "uDataSettingsForm.h"
#include "uLoginForm.h"
#include "uPriceListEditForm.h"
#include "uPriceListForm.h"
#include "uProductForm.h"
#include "uSaleEditForm.h"
#include "uSaleForm.h"
#include "uSaleStatForm.h"
#include "uUserForm.h"
#include "StdCtrls.h"

namespace {

// The program's tables and columns as a fresh file has them (what the
// plain and the changed file are compared by).
std::map<std::string, std::vector<std::string>> ProgramColumns(const std::string& file) {
  std::map<std::string, std::vector<std::string>> out;
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT m.name, p.name FROM sqlite_schema m, pragma_table_info(m.name) p "
                     "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%' ORDER BY m.name, p.cid",
                     -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))].push_back(
        reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Each row of a query on the file as plain SQLite answers it, its values
// by their storage class, joined by "|".
std::vector<std::string> SqliteRows(const std::string& file, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    rows.push_back(std::string("SQLite: ") + sqlite3_errmsg(db));
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      if (c) row += "|";
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL: row += "NULL"; break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: row += "n:" + FloatToStr(sqlite3_column_double(st, c)); break;
        default: row += reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      }
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// A dataset's records, each the named fields' display texts joined by "|".
String Listed(TDataSet* d, std::initializer_list<const char*> fields) {
  String out;
  for (d->First(); !d->Eof(); d->Next()) {
    String row;
    for (const char* f : fields) row += (row.empty() ? "" : "|") + d->FieldByName(f)->DisplayText();
    out += "[" + row + "]";
  }
  return IntToStr(d->RecordCount()) + " " + out;
}

// Fails, showing the lines that differ as they are written (the program's
// words readable), when `got` is not `want`, line by line.
void ExpectSameLines(const std::string& got, const std::string& want, const char* what) {
  if (got == want) return;
  auto split = [](const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  };
  const std::vector<std::string> g = split(got), w = split(want);
  size_t first = 0, last = 0;
  while (first < g.size() && first < w.size() && g[first] == w[first]) ++first;
  while (last + first < g.size() && last + first < w.size() && g[g.size() - 1 - last] == w[w.size() - 1 - last]) ++last;
  std::string shown = std::string(what) + " differ from line " + std::to_string(first + 1) + ":\n--- on the plain file:\n";
  for (size_t i = first; i + last < w.size(); ++i) shown += "  " + w[i] + "\n";
  shown += "--- on this file:\n";
  for (size_t i = first; i + last < g.size(); ++i) shown += "  " + g[i] + "\n";
  ADD_FAILURE() << shown;
}

class ToolChangedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(Dir.Path());
    mkdir(Dir.File("bak").c_str(), 0755);
    // An error of the windows is part of the round's transcript.
    Application->OnException = [this](TObject*, Exception* e) { Said.push_back("error: " + e->Message()); };
  }
  void TearDown() override {
    delete DataForm;
    DataForm = nullptr;
    Application->OnException = nullptr;
    SetProgramFolder("");
  }

  // The program's start on the folder's data.mdb: the data module checks
  // the file and connects, the login dialog lists the users, and the
  // administrator logs in. False, with the reason said, when the program
  // stops there.
  bool Start() {
    delete DataForm;
    DataForm = nullptr;
    try {
      DataForm = TDataModule::Create<TDataForm>(nullptr);
    } catch (const Exception& e) {
      Said.push_back("the start refused the file: " + e.Message());
      return false;
    }
    if (!DataForm->StartNotice.empty()) Said.push_back("start notice: " + DataForm->StartNotice);
    try {
      std::unique_ptr<TLoginForm> login(TCustomForm::Create<TLoginForm>(nullptr));
      Said.push_back("登录: " + login->UserName->Items()->Text());
      DataForm->User->Close();
      DataForm->User->Parameters()->ParamByName("id")->SetValue(Variant(1));
      DataForm->User->Open();
    } catch (const Exception& e) {
      Said.push_back("the login failed: " + e.Message());
      return false;
    }
    return true;
  }

  // Runs one window's part of the round; what stops it is said in the
  // transcript, and the round goes on with the next window.
  void Step(const std::function<void()>& part) {
    try {
      part();
    } catch (const EAbort& e) {
      Said.push_back("aborted: " + e.Message());
    } catch (const Exception& e) {
      Said.push_back("error: " + e.Message());
    }
    ProductForm = nullptr;
  }

  // What each window of the main window lists. (The windows are made as
  // the main window makes them; only the product window, whose class tree
  // lists its products, is shown: a round makes hundreds of windows.)
  void ListEveryWindow() {
    Step([&] {
      std::unique_ptr<TProductForm> f(TCustomForm::Create<TProductForm>(nullptr));
      ProductForm = f.get();
      f->Show();
      f->tvClasses->DBNodes()->FindNodeByKey(Variant(1))->SetSelected(true);
      Said.push_back("产品管理: " + Listed(f->d_Products, {"P_NO", "P_Name", "P_Price", "P_Memo"}));
      ProductForm = nullptr;
    });
    Step([&] {
      std::unique_ptr<TCustomerForm> f(TCustomForm::Create<TCustomerForm>(nullptr));
      Said.push_back("客户管理: " + Listed(f->d_Customers, {"C_NO", "C_Name", "C_Tel"}));
    });
    Step([&] {
      std::unique_ptr<TClassesForm> f(TCustomForm::Create<TClassesForm>(nullptr));
      Said.push_back("产品分类: " + Listed(f->d_Tree, {"CLS_ID", "CLS_Name", "CLS_ParentID"}));
    });
    Step([&] {
      std::unique_ptr<TDataSettingsForm> f(TCustomForm::Create<TDataSettingsForm>(nullptr));
      Said.push_back("资料设置: " + Listed(f->d_Data, {"UnitName", "UnitEName"}));
    });
    Step([&] {
      std::unique_ptr<TSaleForm> f(TCustomForm::Create<TSaleForm>(nullptr));
      f->dt1->SetChecked(false);
      f->dt2->SetChecked(false);
      f->Button1Click(nullptr);
      Said.push_back("销售管理: " + Listed(f->d_Orders, {"O_NO", "C_NO", "O_JE"}) + " lines " +
                     Listed(f->d_Orders_d, {"P_NO", "OD_Price", "OD_Qty", "OD_JE"}));
    });
    Step([&] {
      std::unique_ptr<TSaleEditForm> f(TCustomForm::Create<TSaleEditForm>(nullptr));
      f->NewOrder();
      Said.push_back("销售管理 添加: products " + Listed(f->d_Products, {"P_NO", "P_Price"}) + " customers " +
                     Listed(f->d_Customers, {"C_NO"}));
    });
    Step([&] {
      std::unique_ptr<TPriceListForm> f(TCustomForm::Create<TPriceListForm>(nullptr));
      Said.push_back("报价管理: " + Listed(f->d_PriceList, {"PL_NO", "c_name"}) + " lines " +
                     Listed(f->d_PriceList_d, {"P_NO", "PLD_Price"}));
    });
    Step([&] {
      std::unique_ptr<TSaleStatForm> f(TCustomForm::Create<TSaleStatForm>(nullptr));
      f->dt1->SetChecked(false);
      f->dt2->SetChecked(false);
      f->Button1Click(nullptr);
      Said.push_back("销售统计: " + Listed(f->d_Orders, {"O_NO", "O_JE"}) + " footer " +
                     f->DBGridEh1->GetFooterValue(0, f->DBGridEh1->Columns()->Item(5)));
    });
    Step([&] {
      std::unique_ptr<TUserForm> f(TCustomForm::Create<TUserForm>(nullptr));
      Said.push_back("用户管理: " + Listed(f->d_Users, {"U_Name", "U_P"}));
    });
  }

  // The same work in every window: a record added, changed and saved, and
  // one deleted, in each.
  void WorkInEveryWindow() {
    DialogAnswerer answer(IDOK);   // every question answered with OK
    Step([&] {
      std::unique_ptr<TProductForm> f(TCustomForm::Create<TProductForm>(nullptr));
      ProductForm = f.get();
      f->Show();
      f->tvClasses->DBNodes()->FindNodeByKey(Variant(1))->SetSelected(true);
      TDataSet* d = f->d_Products;
      d->Append();
      d->FieldByName("P_NO")->SetAsString("P04");
      d->FieldByName("P_Name")->SetAsString("公道杯");
      d->FieldByName("P_Price")->SetAsString("45.5");
      d->FieldByName("P_Memo")->SetAsString("玻璃");
      d->Post();
      d->Edit();
      d->FieldByName("P_Name")->SetAsString("公道杯 大");
      d->FieldByName("P_Price")->SetAsString("1250");
      d->Post();
      if (d->Locate("P_NO", Variant(String("P03")), {})) f->ToolButton8Click(nullptr);
      ProductForm = nullptr;
    });
    Step([&] {
      std::unique_ptr<TCustomerForm> f(TCustomForm::Create<TCustomerForm>(nullptr));
      TDataSet* d = f->d_Customers;
      d->Append();
      d->FieldByName("C_NO")->SetAsString("C03");
      d->FieldByName("C_Name")->SetAsString("苏州茶庄");
      d->Post();
      d->Edit();
      d->FieldByName("C_Tel")->SetAsString("0512-888");
      d->Post();
      if (d->Locate("C_NO", Variant(String("C02")), {})) f->ToolButton8Click(nullptr);
    });
    Step([&] {
      std::unique_ptr<TClassesForm> f(TCustomForm::Create<TClassesForm>(nullptr));
      TDataSet* d = f->d_Tree;
      d->Append();
      d->FieldByName("CLS_Name")->SetAsString("茶叶");
      d->FieldByName("CLS_ParentID")->SetAsInteger(0);
      d->Post();
      d->Edit();
      d->FieldByName("CLS_Name")->SetAsString("名茶");
      d->Post();
      d->Delete();
    });
    Step([&] {
      std::unique_ptr<TDataSettingsForm> f(TCustomForm::Create<TDataSettingsForm>(nullptr));
      TDataSet* d = f->d_Data;
      d->Append();
      d->FieldByName("UnitName")->SetAsString("套");
      d->Post();
      d->Edit();
      d->FieldByName("UnitEName")->SetAsString("SET");
      d->Post();
      d->Delete();
    });
    Step([&] {
      // 销售管理 → 添加: an order of two lines; → 修改: a line's quantity;
      // → 删除: the other order with its lines.
      std::unique_ptr<TSaleEditForm> editor(TCustomForm::Create<TSaleEditForm>(nullptr));
      editor->NewOrder();
      editor->d_Orders->FieldByName("C_ID")->SetAsInteger(1);
      for (auto [product, qty] : {std::pair{1, 4.0}, std::pair{2, 1.0}}) {
        editor->d_Orders_d->Append();
        editor->d_Orders_d->FieldByName("P_ID")->SetAsInteger(product);
        editor->d_Orders_d->FieldByName("OD_Qty")->SetAsFloat(qty);
        editor->d_Orders_d->Post();
      }
      editor->Button1Click(nullptr);
      Said.push_back("销售管理 添加 保存: " + IntToStr(editor->ModalResult()));
      editor.reset(TCustomForm::Create<TSaleEditForm>(nullptr));
      editor->EditOrder(Variant(300001));
      TDataSet* lines = editor->d_Orders_d;
      lines->First();
      lines->Edit();
      lines->FieldByName("OD_Qty")->SetAsFloat(5);
      lines->Post();
      editor->Button1Click(nullptr);
      Said.push_back("销售管理 修改 保存: " + IntToStr(editor->ModalResult()));
      std::unique_ptr<TSaleForm> list(TCustomForm::Create<TSaleForm>(nullptr));
      list->dt1->SetChecked(false);
      list->dt2->SetChecked(false);
      list->Button1Click(nullptr);
      if (list->d_Orders->Locate("O_ID", Variant(300002), {})) list->ToolButton5Click(nullptr);
    });
    Step([&] {
      // 报价管理: a quotation of one line added, the earlier one deleted.
      std::unique_ptr<TPriceListEditForm> editor(TCustomForm::Create<TPriceListEditForm>(nullptr));
      editor->NewPriceList();
      editor->d_PriceList->Edit();
      editor->d_PriceList->FieldByName("C_ID")->SetAsInteger(1);
      editor->Button3Click(nullptr);
      editor->d_PriceList_d->FieldByName("P_ID")->SetAsInteger(2);
      editor->Button4Click(nullptr);
      editor->Button1Click(nullptr);
      Said.push_back("报价管理 添加 保存: " + IntToStr(editor->ModalResult()));
      editor.reset();
      std::unique_ptr<TPriceListForm> list(TCustomForm::Create<TPriceListForm>(nullptr));
      if (list->d_PriceList->Locate("PL_ID", Variant(1), {})) list->ToolButton5Click(nullptr);
    });
    Step([&] {
      std::unique_ptr<TUserForm> f(TCustomForm::Create<TUserForm>(nullptr));
      f->DataSetInsert1Execute(nullptr);
      f->d_Users->FieldByName("U_Name")->SetAsString("李四");
      f->d_Users->Post();
      f->d_Users->Edit();
      f->d_Users->FieldByName("U_Memo")->SetAsString("仓库");
      f->d_Users->Post();
      if (f->d_Users->Locate("U_Name", Variant(String("张三")), {})) f->DataSetDelete1Execute(nullptr);
    });
    for (const auto& d : answer.Dialogs()) Said.push_back("box: " + d.Text);
  }

  // The program's columns of every program table, row by row, as plain
  // SQLite reads them from the file.
  std::string ProgramRecords(const std::string& file) {
    std::string out;
    for (const auto& [table, columns] : PlainColumns) {
      std::string list;
      for (const std::string& c : columns) list += (list.empty() ? "\"" : ", \"") + c + "\"";
      for (const std::string& row : SqliteRows(file, "SELECT " + list + " FROM \"" + table + "\" ORDER BY rowid"))
        out += table + ": " + row + "\n";
    }
    return out;
  }

  // The whole round on the file: start, list, work, back up, list again
  // after a change, restore the backup, start and list again.
  String Round() {
    Said.clear();
    RoundOn();
    String all;
    for (const String& line : Said) all += line + "\n";
    return all;
  }
  void RoundOn() {
    if (!Start()) return;
    ListEveryWindow();
    WorkInEveryWindow();
    ListEveryWindow();
    const std::string backupFile = Dir.File("bak/data-backup.mdb");
    Said.push_back(String("备份: ") + (DataForm->BackupDatabase(backupFile) ? "备份成功" : "备份失败"));
    Exec("insert into Customers (C_NO, C_Name) values ('C09', '备份之后')");
    delete DataForm;
    DataForm = nullptr;
    // Restored as the program's advice says: the backup copied as data.mdb.
    if (rename(backupFile.c_str(), Dir.File("data.mdb").c_str()) != 0) Said.push_back("no backup file");
    if (!Start()) return;
    ListEveryWindow();
  }

  void Exec(const String& sql) {
    try {
      DataForm->conn->Execute(sql);
    } catch (const Exception& e) {
      Said.push_back("error: " + e.Message());
    }
  }

  // Whether the tool's own columns (those the plain file lacks) and its
  // view read through the program's connection as plain SQLite computes
  // them on the same file.
  void ExpectTheToolsValuesAsSqliteComputesThem() {
    const std::string file = Dir.File("data.mdb");
    std::vector<std::pair<std::string, std::string>> reads;   // table, columns
    for (const auto& [table, columns] : ProgramColumns(file)) {
      auto plain = PlainColumns.find(table);
      std::string own;
      for (const std::string& c : columns)
        if (plain == PlainColumns.end() ||
            std::find(plain->second.begin(), plain->second.end(), c) == plain->second.end())
          own += (own.empty() ? "" : ", ") + c;
      if (!own.empty()) reads.push_back({table, own});
    }
    for (const auto& view : SqliteRows(file, "SELECT name FROM sqlite_schema WHERE type = 'view'"))
      reads.push_back({view, "*"});
    for (const auto& [table, columns] : reads) {
      const std::string sql = "select " + columns + " from " + table + " order by " + (columns == "*" ? "1" : "rowid");
      std::vector<std::string> program;
      try {
        std::unique_ptr<TADOQuery> q(new TADOQuery(nullptr));
        q->SetConnection(DataForm->conn);
        q->SQL()->SetText(sql);
        q->Open();
        for (; !q->Eof(); q->Next()) {
          std::string row;
          for (Integer c = 0; c < q->Fields().Count(); ++c) {
            TField* f = q->Fields().Fields(c);
            if (c) row += "|";
            if (f->IsNull()) row += "NULL";
            else if (f->DataType() == ftString || f->DataType() == ftWideString || f->DataType() == ftMemo ||
                     f->DataType() == ftWideMemo)
              row += f->AsString();
            else row += "n:" + FloatToStr(f->AsFloat());
          }
          program.push_back(row);
        }
      } catch (const Exception& e) {
        program.push_back("error: " + e.Message());
      }
      EXPECT_EQ(program, SqliteRows(file, sql)) << sql;
    }
  }

  TempDir Dir;
  std::vector<String> Said;
  static std::map<std::string, std::vector<std::string>> PlainColumns;
};
std::map<std::string, std::vector<std::string>> ToolChangedFiles::PlainColumns;

}  // namespace

namespace {

ToolChange SoundBlock(int number) {
  for (const ToolChange& c : SoundToolChanges())
    if (c.Number == number) return c;
  return ToolChange{number, "missing", "select missing_block;"};
}

}  // namespace

// A tool's trigger that refuses new customer codes longer than 20
// characters or with a blank in them: the program starts on the file; a
// code the rule refuses comes back as an error with the rule's words,
// naming the trigger and the customer by its code, the
// customer is not saved and stays in the window to be corrected, the
// others are kept; a sound code saves.
TEST_F(ToolChangedFiles, ATriggersRuleRefusesOnlyTheCodesItRefuses) {
  const std::string file = Dir.File("data.mdb");
  ASSERT_EQ(MakeToolChangedFile(file, SoundBlock(8)), "");
  ASSERT_TRUE(Start()) << Said.back().c_str();
  std::unique_ptr<TCustomerForm> f(TCustomForm::Create<TCustomerForm>(nullptr));
  TDataSet* d = f->d_Customers;
  auto customers = [&] {
    return SqliteRows(file, "SELECT group_concat(C_NO || ' ' || C_Name, ', ') FROM (SELECT * FROM Customers "
                            "ORDER BY C_ID)");
  };
  d->Append();
  d->FieldByName("C_Name")->SetAsString("苏州茶庄");
  for (const char* refused : {"C 03", "C0123456789012345678901"}) {
    SCOPED_TRACE(refused);
    d->FieldByName("C_NO")->SetAsString(refused);
    String said = "(saved)";
    try {
      d->Post();
    } catch (const Exception& e) {
      said = e.Message();
    }
    // (In the user's words: the tool's trigger and the customer by its
    // code, not the library.)
    for (const char* named : {"code rule", "cust_code_check", "客户编号", refused})
      EXPECT_NE(said.find(named), String::npos) << named << ": " << said.c_str();
    EXPECT_EQ(said.find("SQLite"), String::npos) << said.c_str();
    EXPECT_EQ(d->State(), dsInsert);
    EXPECT_EQ(customers(), std::vector<std::string>{"C01 上海贸易公司, C02 杭州茶行"});
  }
  d->FieldByName("C_NO")->SetAsString("C03");
  d->Post();
  EXPECT_EQ(customers(), std::vector<std::string>{"C01 上海贸易公司, C02 杭州茶行, C03 苏州茶庄"});
}

// A tool's trigger that stamps a customer's last change: the program
// starts on the file, its change of a customer gets the stamp, and the
// same customer changes again (the stamp the trigger wrote is no change of
// another user's).
TEST_F(ToolChangedFiles, ATriggersStampFollowsTheProgramsChanges) {
  const std::string file = Dir.File("data.mdb");
  ASSERT_EQ(MakeToolChangedFile(file, SoundBlock(11)), "");
  ASSERT_TRUE(Start()) << Said.back().c_str();
  std::unique_ptr<TCustomerForm> f(TCustomForm::Create<TCustomerForm>(nullptr));
  TDataSet* d = f->d_Customers;
  ASSERT_TRUE(d->Locate("C_NO", Variant(String("C02")), {}));
  for (const char* tel : {"0571-111", "0571-222"}) {
    d->Edit();
    d->FieldByName("C_Tel")->SetAsString(tel);
    d->Post();
  }
  EXPECT_EQ(SqliteRows(file, "SELECT C_NO || ' ' || ifnull(C_Tel, '-') || ' ' || (changed_at IS NOT NULL) "
                             "FROM Customers ORDER BY C_ID"),
            (std::vector<std::string>{"C01 021-1234 0", "C02 0571-222 1"}));
}

// Every sound change of the list, each on its own copy of the filled file:
// what the windows list and what the file holds after the round equal the
// plain file's, and the file's indexes hold what its rows compute.
TEST_F(ToolChangedFiles, EverySoundChangeWorksAsThePlainFile) {
  const std::vector<ToolChange> changes = SoundToolChanges();
  ASSERT_EQ(changes.size(), 16u) << "testdata/tool-changes/sound.sql";
  const std::string file = Dir.File("data.mdb");
  ASSERT_EQ(MakeToolChangedFile(file, ToolChange{}), "");
  PlainColumns = ProgramColumns(file);
  const String plainRound = Round();
  const std::string plainRecords = ProgramRecords(file);
  // The plain round did its work: every window listed, every save went,
  // the backup came back.
  for (const char* refused : {"error", "aborted", "refused", "failed", "no backup", "备份失败"})
    EXPECT_EQ(plainRound.find(refused), String::npos) << refused << "\n" << plainRound.c_str();
  for (const char* done : {"销售管理 添加 保存: 1", "销售管理 修改 保存: 1", "报价管理 添加 保存: 1", "备份成功"})
    EXPECT_NE(plainRound.find(done), String::npos) << done << "\n" << plainRound.c_str();
  for (const ToolChange& change : changes) {
    SCOPED_TRACE("block " + std::to_string(change.Number) + ": " + change.Title);
    delete DataForm;
    DataForm = nullptr;
    unlink(file.c_str());
    ASSERT_EQ(MakeToolChangedFile(file, change), "");
    ExpectSameLines(Round(), plainRound, "what the windows list and say");
    ExpectSameLines(ProgramRecords(file), plainRecords, "the file's records");
    EXPECT_EQ(SqliteRows(file, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    if (DataForm) ExpectTheToolsValuesAsSqliteComputesThem();
  }
}

// Rules of a tool that would make one save compute for many seconds: a
// LIKE pattern of 4,000 letters over a note of 2,000,000 characters (one
// operation SQLite cannot stop: the watch ends it at its ceiling, here two
// seconds, the work some six times that), a GLOB class of 4,000 letters
// (longer than the connection takes a pattern, which the start already
// refuses, naming the table): the program starts on the first file, lists
// the products, and the save ends in words naming the products' table and
// saying that nothing was written; the product keeps what it held. (The
// program itself ends at the watch's ceiling: its box is the start's and
// the X tests'.)
TEST_F(ToolChangedFiles, CostlyRulesEndTheSaveInWordsNothingWritten) {
  std::string letters;
  for (char32_t c = 0xAC00; c < 0xAC00 + 4000; ++c) {   // Hangul syllables: no program text holds them
    letters += char(0xE0 | (c >> 12));
    letters += char(0x80 | ((c >> 6) & 0x3F));
    letters += char(0x80 | (c & 0x3F));
  }
  const struct {
    const char* Rule;
    std::string Check;
    const char* Said;
  } rules[] = {
      {"memo_pattern", "P_Memo IS NULL OR P_Memo NOT LIKE '%" + std::string(4000, 'a') + "b'", "无法完成"},
      {"memo_letters", "P_Memo IS NULL OR P_Memo NOT GLOB '*[" + letters + "]*'", "LIKE 或 GLOB 的模式超过"},
  };
  SetWatchCeiling(2000000000);
  const std::string file = Dir.File("data.mdb");
  for (const auto& r : rules) {
    SCOPED_TRACE(r.Rule);
    delete DataForm;
    DataForm = nullptr;
    unlink(file.c_str());
    ASSERT_EQ(MakeToolChangedFile(file, ToolChange{0, r.Rule,
                                                   "ALTER TABLE Products ADD COLUMN Checked INT CONSTRAINT " +
                                                       std::string(r.Rule) + " CHECK (" + r.Check + ");"}),
              "");
    Said.clear();
    if (r.Said == std::string("LIKE 或 GLOB 的模式超过")) {
      EXPECT_FALSE(Start());
      for (const char* named : {"数据表 Products", "无法验证"})
        EXPECT_NE(Said.back().find(named), String::npos) << named << ": " << Said.back().c_str();
      continue;
    }
    ASSERT_TRUE(Start()) << Said.back().c_str();
    // The product window lists the products.
    {
      std::unique_ptr<TProductForm> f(TCustomForm::Create<TProductForm>(nullptr));
      ProductForm = f.get();
      f->Show();
      f->tvClasses->DBNodes()->FindNodeByKey(Variant(1))->SetSelected(true);
      EXPECT_EQ(f->d_Products->RecordCount(), 3);
      ProductForm = nullptr;
    }
    // The note saved through the program's data connection as the window's
    // dataset saves it (the window itself would spend its time showing a
    // note so long).
    std::unique_ptr<TADOQuery> d(new TADOQuery(nullptr));
    d->SetConnection(DataForm->conn);
    d->SQL()->SetText("select * from Products where P_NO = 'P01'");
    d->Open();
    ASSERT_EQ(d->RecordCount(), 1);
    d->Edit();
    d->FieldByName("P_Memo")->SetAsString(String(2000000, 'a'));
    String said = "(saved)";
    try {
      d->Post();
    } catch (const Exception& e) {
      said = e.Message();
    }
    for (const char* named : {"产品（数据表 Products）", "什么也没有写入", r.Said})
      EXPECT_NE(said.find(named), String::npos) << named << ": " << said.c_str();
    EXPECT_EQ(said.find("SQLite"), String::npos) << said.c_str();
    if (d->State() != dsBrowse) d->Cancel();
    d.reset();
    EXPECT_EQ(SqliteRows(file, "SELECT substr(P_Memo, 1, 20) || ' (' || length(P_Memo) || ')' FROM Products "
                               "WHERE P_NO = 'P01'"),
              std::vector<std::string>{"薄胎，手绘 (5)"});
  }
  SetWatchCeiling(0);
}

// A tool's triggers whose queries walk the same records again and again
// and compute far more for each pair than walking it costs (a text of a
// kilobyte), met in the program's own work on a file it made, with 20,000
// order lines and 20,000 products: a trigger on Orders whose query joins
// the lines with the products, fired by 销售管理 → 删除 (the lines deleted,
// then the order); a trigger on Customers whose query joins the lines with
// themselves, fired by a customer saved in 客户管理; one of the same kind
// on Keys, fired as 销售管理 → 添加 takes the new order's id. Each is
// stopped within the bound of what the file holds (a second and the
// statement's share for each of its bytes; a tenth more for the records a
// join walks), in words naming the table and the trigger, nothing written,
// and the window's next statement runs.
TEST_F(ToolChangedFiles, TriggersThatWalkTheSameRecordsAgainAreStoppedInWordsNothingWritten) {
  const std::string file = Dir.File("data.mdb");
  // A kilobyte built for each pair of records.
  auto costly = [](const std::string& a, const std::string& b) {
    return "length(replace(printf('%.*c', 100, 'q'), 'q', " + a + " || '-' || " + b + ")) = -1";
  };
  ASSERT_EQ(MakeToolChangedFile(file, ToolChange{0, "many lines",
                                                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000) "
                                                 "INSERT INTO Orders_d (O_ID, P_ID, OD_Price, OD_Qty, OD_JE, P_NO, P_Name) "
                                                 "SELECT 300001, 1, 12.5, i, 12.5 * i, 'P01', '白瓷杯' FROM c;"
                                                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000) "
                                                 "INSERT INTO Products (CLS_ID, P_NO, P_Name, P_Price, P_Enabled, P_CreateDate) "
                                                 "SELECT 1, printf('M%05d', i), '产品' || i, i, 1, '2026-03-01 00:00:00' FROM c;"
                                                 "CREATE TRIGGER order_gone AFTER DELETE ON Orders BEGIN SELECT count(*) "
                                                 "FROM Orders_d d, Products p WHERE " + costly("d.OD_Qty", "p.P_Price") + "; END;"
                                                 "CREATE TRIGGER cust_added AFTER INSERT ON Customers BEGIN SELECT count(*) "
                                                 "FROM Orders_d a, Orders_d b WHERE " + costly("a.OD_Qty", "b.OD_Qty") + "; END;"
                                                 "CREATE TRIGGER keys_taken AFTER UPDATE ON Keys WHEN NEW.TableName = 'Orders' "
                                                 "BEGIN SELECT count(*) FROM Orders_d a, Orders_d b "
                                                 "WHERE " + costly("a.OD_Qty", "b.OD_Qty") + "; END;"}),
            "");
  ASSERT_TRUE(Start()) << Said.back().c_str();
  struct stat info{};
  ::stat(file.c_str(), &info);
  const double bound = 1e-9 * double(TStatementBound::Floor + TStatementBound::PerByte * int64_t(info.st_size));
  auto seconds = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  auto stored = [&] {
    return SqliteRows(file, "SELECT (SELECT count(*) FROM Orders) || ' ' || (SELECT count(*) FROM Orders_d) || ' ' || "
                            "(SELECT count(*) FROM Customers) || ' ' || (SELECT group_concat(TableName || AutoID) FROM Keys)");
  };
  const std::vector<std::string> before = stored();
  std::unique_ptr<TSaleForm> sales(TCustomForm::Create<TSaleForm>(nullptr));
  sales->dt1->SetChecked(false);
  sales->dt2->SetChecked(false);
  sales->Button1Click(nullptr);
  std::unique_ptr<TCustomerForm> customers(TCustomForm::Create<TCustomerForm>(nullptr));
  const struct {
    const char* What;
    std::function<void()> Work;
    std::vector<const char*> Said;
    std::function<String()> Next;   // the window's next statement
    String NextGives;
  } cases[] = {
      {"销售管理 → 删除",
       [&] {
         ASSERT_TRUE(sales->d_Orders->Locate("O_ID", Variant(300002), {}));
         DialogAnswerer answer(IDOK);
         sales->ToolButton5Click(nullptr);
       },
       {"没有删除", "数据表 Orders", "触发器 order_gone", "什么也没有写入"},
       [&] {
         sales->Button1Click(nullptr);
         return IntToStr(sales->d_Orders->RecordCount());
       },
       "2"},
      {"客户管理 → 保存",
       [&] {
         TDataSet* d = customers->d_Customers;
         d->Append();
         d->FieldByName("C_NO")->SetAsString("C03");
         d->FieldByName("C_Name")->SetAsString("苏州茶庄");
         d->Post();
       },
       {"没有保存", "客户（数据表 Customers）", "触发器 cust_added", "什么也没有写入"},
       [&] {
         customers->d_Customers->Cancel();
         customers->d_Customers->Requery();
         return IntToStr(customers->d_Customers->RecordCount());
       },
       "2"},
      {"销售管理 → 添加",
       [&] {
         std::unique_ptr<TSaleEditForm> editor(TCustomForm::Create<TSaleEditForm>(nullptr));
         editor->NewOrder();
       },
       {"没有保存", "数据表 Keys", "触发器 keys_taken", "什么也没有写入"},
       [&] { return IntToStr(DataForm->NextAutoID("PriceList")); },
       "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    String said = "(done)";
    const double start = seconds();
    try {
      c.Work();
    } catch (const Exception& e) {
      said = e.Message();
    }
    const double spent = seconds() - start;
    // (Its bound, and a second for what the window does besides.)
    EXPECT_LT(spent, 1.1 * bound + 1.0) << said.c_str();
    for (const char* words : c.Said) EXPECT_NE(said.find(words), String::npos) << words << ": " << said.c_str();
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(c.Next(), c.NextGives);
  }
}

namespace {

// A filled file with 2,000 products more, whose memos are of 1 to 200 KB,
// and the rules a tool's user adds over them: a tag of forty keywords
// LIKE'd in the memo, nine replacements of its punctuation, a count of the
// forty keywords found by instr, a LIKE of a long sentence, a partial
// index over the memos, a trigger stamping a change, and a customer column
// of the same kind; and every sound block of the tool's (sound.sql). Made
// once for the test process, copied for a test.
const std::string& MemoRulesFile() {
  static std::string path;
  if (!path.empty()) return path;
  static TempDir dir;
  path = dir.File("memo-rules.mdb");
  const TToolMemoRules rules = ToolMemoRules();
  const std::string &tag = rules.Tag, &punct = rules.Punct;
  const std::string sentence = "本产品的说明仅供参考，实际颜色、尺寸和重量以收到的货物为准，如有疑问请在收货后七日之内联系。";
  std::string everyBlock;
  for (const ToolChange& c : SoundToolChanges()) everyBlock += c.Sql;
  EXPECT_EQ(MakeToolChangedFile(path, ToolChange{}), "");
  EXPECT_EQ(RunToolSql(path,
                       "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000) "
                       "INSERT INTO Products (CLS_ID, P_NO, P_Name, P_Price, P_Enabled, P_CreateDate, P_Memo) "
                       "SELECT 1 + i % 2, printf('M%04d', i), '产品' || i, i * 1.25, 1, '2026-03-01 00:00:00', "
                       "substr(replace(hex(zeroblob(1 + (340 + (i * 7919) % 66000) / 8)), '00', '产品说明，丝绸2，'), 1, "
                       "340 + (i * 7919) % 66000) || CASE WHEN i % 3 = 0 THEN '" + sentence + "' ELSE '' END FROM c;"
                       "ALTER TABLE Products ADD COLUMN Tag TEXT AS (" + tag + ") VIRTUAL;"
                       "ALTER TABLE Products ADD COLUMN Punct TEXT AS (" + punct + ") VIRTUAL;"
                       "ALTER TABLE Products ADD COLUMN Counts INT AS (" + rules.Counts + ") VIRTUAL;"
                       "ALTER TABLE Products ADD COLUMN HasDisclaimer INT AS (P_Memo LIKE '%" + sentence + "%') VIRTUAL;"
                       "ALTER TABLE Products ADD COLUMN changed_at TEXT;"
                       "CREATE INDEX prod_memo_said ON Products (substr(P_Memo, 1, 20)) WHERE P_Memo LIKE '%" +
                           sentence + "%';"
                       "CREATE TRIGGER prod_changed AFTER UPDATE ON Products BEGIN UPDATE Products SET changed_at = "
                       "datetime('now') WHERE rowid = NEW.rowid AND changed_at IS NOT datetime('now'); END;"
                       "ALTER TABLE Customers ADD COLUMN C_Tag TEXT AS (" + [&] {
                         std::string t = tag;
                         for (size_t at; (at = t.find("P_Memo")) != std::string::npos;) t.replace(at, 6, "C_Memo");
                         return t;
                       }() + ") VIRTUAL;" + everyBlock),
            "");
  return path;
}

// The fields of a dataset, by their names.
std::string FieldsOf(TDataSet* d) {
  std::string names;
  for (const String& f : d->FieldNames()) names += (names.empty() ? "" : " ") + std::string(f);
  return names;
}

}  // namespace

// On a file of 2,000 products with memos of 1 to 200 KB under a tool's
// rules over them, every window that reads the products or the customers
// lists what plain SQLite reads from the file (产品管理, 销售管理 → 添加,
// 报价单, 客户管理), a product's memo edited and saved is in the file as
// the window shows it (the trigger's stamp too), and a product deleted is
// gone; nothing is refused.
TEST_F(ToolChangedFiles, ATablesRulesOverTwoThousandLongMemosAnswerInEveryWindow) {
  const std::string file = Dir.File("data.mdb");
  ASSERT_EQ(RunToolSql(MemoRulesFile(), ""), "");
  {
    std::ifstream in(MemoRulesFile(), std::ios::binary);
    std::ofstream out(file, std::ios::binary);
    out << in.rdbuf();
  }
  ASSERT_TRUE(Start()) << Said.back().c_str();
  auto count = [&](const std::string& sql) { return SqliteRows(file, sql).at(0); };
  {
    std::unique_ptr<TProductForm> f(TCustomForm::Create<TProductForm>(nullptr));
    ProductForm = f.get();
    f->Show();
    f->tvClasses->DBNodes()->FindNodeByKey(Variant(2))->SetSelected(true);
    EXPECT_EQ("n:" + IntToStr(f->d_Products->RecordCount()), count("SELECT count(*) FROM Products WHERE CLS_ID = 2"));
    TDataSet* d = f->d_Products;
    ASSERT_TRUE(d->Locate("P_NO", Variant(String("M0003")), {}));
    d->Edit();
    d->FieldByName("P_Memo")->SetAsString("棉布3，玻璃0，");
    d->Post();
    EXPECT_EQ(std::string(d->FieldByName("P_Memo")->AsString() + "|" + d->FieldByName("changed_at")->AsString()),
              SqliteRows(file, "SELECT P_Memo || '|' || changed_at FROM Products WHERE P_NO = 'M0003'").at(0));
    ProductForm = nullptr;
  }
  // The tool's columns, read where named, as the file computes them now.
  {
    const std::string sql = "select Tag || '|' || Punct || '|' || Counts from Products where P_NO = 'M0003'";
    std::unique_ptr<TADOQuery> q(new TADOQuery(nullptr));
    q->SetConnection(DataForm->conn);
    q->SQL()->SetText(sql);
    q->Open();
    EXPECT_EQ(std::string(q->Fields().Fields(0)->AsString()), SqliteRows(file, sql).at(0));
  }
  {
    std::unique_ptr<TSaleEditForm> f(TCustomForm::Create<TSaleEditForm>(nullptr));
    f->NewOrder();
    EXPECT_EQ("n:" + IntToStr(f->d_Products->RecordCount()), count("SELECT count(*) FROM Products"));
  }
  {
    std::unique_ptr<TPriceListEditForm> f(TCustomForm::Create<TPriceListEditForm>(nullptr));
    f->NewPriceList();
    EXPECT_EQ("n:" + IntToStr(f->d_Products->RecordCount()), count("SELECT count(*) FROM Products"));
  }
  {
    std::unique_ptr<TCustomerForm> f(TCustomForm::Create<TCustomerForm>(nullptr));
    EXPECT_EQ("n:" + IntToStr(f->d_Customers->RecordCount()), count("SELECT count(*) FROM Customers"));
  }
  Exec("delete from Products where P_NO = 'M0006'");
  EXPECT_EQ(count("SELECT count(*) FROM Products WHERE P_NO = 'M0006'"), "n:0");
  for (const String& line : Said) EXPECT_EQ(line.find("error"), String::npos) << line.c_str();
}

// The start and the windows compute what the program shows and checks: on
// that file 产品管理, 销售单 and 报价单 list every product with the
// program's fields and what the file stores, none of the columns the
// tool's rules compute whenever a record is read; so do 销售管理's orders
// and their lines and 客户管理. With beside the tool's rules a column the
// file cannot compute for its longer memos (each comma of a memo replaced
// by the whole memo: a value past the longest SQLite makes), the program
// starts all the same and lists the same.
TEST_F(ToolChangedFiles, TheStartAndTheWindowsComputeNoneOfAToolsColumns) {
  const std::string file = Dir.File("data.mdb");
  ASSERT_EQ(RunToolSql(MemoRulesFile(), ""), "");
  {
    std::ifstream in(MemoRulesFile(), std::ios::binary);
    std::ofstream out(file, std::ios::binary);
    out << in.rdbuf();
  }
  // What the file stores of a table, column by column.
  auto stored = [&](const char* table) {
    return SqliteRows(file, std::string("SELECT group_concat(name, ' ') FROM pragma_table_xinfo('") + table +
                                "') WHERE hidden <> 2").at(0);
  };
  auto count = [&](const std::string& sql) { return SqliteRows(file, sql).at(0); };
  auto listEveryWindow = [&] {
    {
      std::unique_ptr<TProductForm> f(TCustomForm::Create<TProductForm>(nullptr));
      ProductForm = f.get();
      f->Show();
      f->tvClasses->DBNodes()->FindNodeByKey(Variant(1))->SetSelected(true);
      EXPECT_EQ("n:" + IntToStr(f->d_Products->RecordCount()), count("SELECT count(*) FROM Products"));
      EXPECT_EQ(FieldsOf(f->d_Products), stored("Products"));
      ProductForm = nullptr;
    }
    {
      std::unique_ptr<TSaleEditForm> f(TCustomForm::Create<TSaleEditForm>(nullptr));
      f->NewOrder();
      EXPECT_EQ("n:" + IntToStr(f->d_Products->RecordCount()), count("SELECT count(*) FROM Products"));
      EXPECT_EQ(FieldsOf(f->d_Products), stored("Products"));
      EXPECT_EQ(FieldsOf(f->d_Orders), stored("Orders"));
    }
    {
      std::unique_ptr<TPriceListEditForm> f(TCustomForm::Create<TPriceListEditForm>(nullptr));
      f->NewPriceList();
      EXPECT_EQ("n:" + IntToStr(f->d_Products->RecordCount()), count("SELECT count(*) FROM Products"));
      EXPECT_EQ(FieldsOf(f->d_Products), stored("Products"));
      EXPECT_EQ(FieldsOf(f->d_Customers), stored("Customers"));
    }
    {
      std::unique_ptr<TSaleForm> f(TCustomForm::Create<TSaleForm>(nullptr));
      f->dt1->SetChecked(false);
      f->dt2->SetChecked(false);
      f->Button1Click(nullptr);
      EXPECT_EQ("n:" + IntToStr(f->d_Orders->RecordCount()), count("SELECT count(*) FROM Orders"));
      EXPECT_EQ(FieldsOf(f->d_Orders), stored("Orders") + " C_NO C_Name C_Tel C_Fax C_Addr");
      EXPECT_EQ(FieldsOf(f->d_Orders_d), stored("Orders_d"));
    }
    {
      std::unique_ptr<TCustomerForm> f(TCustomForm::Create<TCustomerForm>(nullptr));
      EXPECT_EQ(FieldsOf(f->d_Customers), stored("Customers"));
    }
  };
  ASSERT_TRUE(Start()) << Said.back().c_str();
  listEveryWindow();
  delete DataForm;
  DataForm = nullptr;
  ASSERT_EQ(RunToolSql(file, "ALTER TABLE Products ADD COLUMN Echo INT AS (length(replace(P_Memo, '，', P_Memo))) "
                             "VIRTUAL"),
            "");
  ASSERT_TRUE(Start()) << Said.back().c_str();
  listEveryWindow();
  for (const String& line : Said) EXPECT_EQ(line.find("error"), String::npos) << line.c_str();
}

// A product's memo of 12 MB that a tool stores while the program runs, in a
// file with every sound change and the three rules over the memos (the tag
// of forty LIKEs, nine nested replacements, forty keyword counts): 产品管理
// lists the product's class with the memo, 销售单 lists the products, and
// the memo edited in the product window is saved, the rules over it as
// plain SQLite computes them. (SQLite's heap held too little for the rules
// over such a memo: the class was unreadable and no order could be made.)
TEST_F(ToolChangedFiles, AMemoOf12MBUnderEverySoundRuleIsListedAndSaved) {
  const std::string file = Dir.File("data.mdb");
  ToolChange every;
  for (const ToolChange& c : SoundToolChanges()) every.Sql += c.Sql;
  ASSERT_EQ(MakeToolChangedFile(file, every), "");
  const TToolMemoRules rules = ToolMemoRules();
  ASSERT_EQ(RunToolSql(file, "ALTER TABLE Products ADD COLUMN Tag TEXT AS (" + rules.Tag + ") VIRTUAL;"
                             "ALTER TABLE Products ADD COLUMN Punct TEXT AS (" + rules.Punct + ") VIRTUAL;"
                             "ALTER TABLE Products ADD COLUMN Counts INT AS (" + rules.Counts + ") VIRTUAL;"),
            "");
  ASSERT_TRUE(Start()) << Said.back().c_str();
  // Stored by the tool, a process of its own, while the program runs.
  const std::string store =
      "import sqlite3, sys\n"
      "c = sqlite3.connect(sys.argv[1])\n"
      "c.execute(\"UPDATE Products SET P_Memo = ? WHERE P_NO = 'P01'\", (('产品说明，丝绸2，皮革0，' * 400000)[:4400000],))\n"
      "c.commit()\n";
  std::ofstream(Dir.File("store.py")) << store;
  FILE* tool = popen(("/usr/bin/python3 " + Dir.File("store.py") + " " + file + " 2>&1").c_str(), "r");
  ASSERT_NE(tool, nullptr);
  char said[512] = "";
  const size_t n = fread(said, 1, sizeof said - 1, tool);
  said[n] = 0;
  ASSERT_EQ(pclose(tool), 0) << said;
  ASSERT_EQ(SqliteRows(file, "SELECT length(CAST(P_Memo AS BLOB)) > 11800000 FROM Products WHERE P_NO = 'P01'"),
            std::vector<std::string>{"n:1"});
  {
    std::unique_ptr<TProductForm> f(TCustomForm::Create<TProductForm>(nullptr));
    ProductForm = f.get();
    f->Show();
    f->tvClasses->DBNodes()->FindNodeByKey(Variant(2))->SetSelected(true);
    TDataSet* d = f->d_Products;
    ASSERT_TRUE(d->Locate("P_NO", Variant(String("P01")), {})) << (Said.empty() ? "" : Said.back().c_str());
    EXPECT_EQ(d->FieldByName("P_Memo")->AsString().size(), size_t(std::stoul(
        SqliteRows(file, "SELECT length(CAST(P_Memo AS BLOB)) FROM Products WHERE P_NO = 'P01'").at(0).substr(2))));
    d->Edit();
    d->FieldByName("P_Memo")->SetAsString("玻璃0，" + d->FieldByName("P_Memo")->AsString());
    d->Post();
    EXPECT_EQ(SqliteRows(file, "SELECT substr(P_Memo, 1, 6), Tag, Counts FROM Products WHERE P_NO = 'P01'"),
              std::vector<std::string>{"玻璃0，产品|k0|n:3"});
    ProductForm = nullptr;
  }
  {
    std::unique_ptr<TSaleEditForm> f(TCustomForm::Create<TSaleEditForm>(nullptr));
    f->NewOrder();
    EXPECT_EQ("n:" + IntToStr(f->d_Products->RecordCount()), SqliteRows(file, "SELECT count(*) FROM Products").at(0));
  }
  for (const String& line : Said) EXPECT_EQ(line.find("error"), String::npos) << line.c_str();
}

namespace {

// A chain of a tool's triggers from Products: tables Chain0 to Chain<n>,
// each with a trigger after an update that updates the next, and one on
// Products that updates Chain0; a record in each table (the whole chain
// runs at a product's save) or none (it stops at Chain0).
std::string TriggerChain(int length, bool filled) {
  std::string sql = "BEGIN;";
  for (int i = 0; i <= length; ++i) {
    const std::string t = "Chain" + std::to_string(i);
    sql += "CREATE TABLE " + t + " (n INTEGER);";
    if (filled) sql += "INSERT INTO " + t + " VALUES (0);";
    if (i < length)
      sql += "CREATE TRIGGER " + t + "_next AFTER UPDATE ON " + t + " BEGIN UPDATE Chain" + std::to_string(i + 1) +
             " SET n = n + 1; END;";
  }
  return sql + "CREATE TRIGGER prod_chain AFTER UPDATE ON Products BEGIN UPDATE Chain0 SET n = n + 1; END; COMMIT;";
}

// A chain of the same kind through views Deep0 to Deep<n>, each with a
// trigger in place of an update that updates the next (the last one's does
// nothing), from a trigger on Products: written into the schema at once, as
// its CREATE statements would write it (made one by one, SQLite reads the
// schema again for each, and thousands take minutes).
std::string DeepTriggerChain(int length) {
  const std::string n = std::to_string(length);
  return "BEGIN; PRAGMA writable_schema = ON;"
         "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < " + n + ") "
         "INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) "
         "SELECT 'view', 'Deep' || i, 'Deep' || i, 0, 'CREATE VIEW Deep' || i || ' AS SELECT 0 AS n' FROM c "
         "UNION ALL SELECT 'trigger', 'Deep' || i || '_next', 'Deep' || i, 0, 'CREATE TRIGGER Deep' || i || "
         "'_next INSTEAD OF UPDATE ON Deep' || i || ' BEGIN ' || CASE WHEN i < " + n + " THEN 'UPDATE Deep' || (i + 1) || "
         "' SET n = n + 1' ELSE 'SELECT 1' END || '; END' FROM c "
         "UNION ALL SELECT 'trigger', 'prod_chain', 'Products', 0, 'CREATE TRIGGER prod_chain AFTER UPDATE ON Products "
         "BEGIN UPDATE Deep0 SET n = n + 1; END';"
         "PRAGMA schema_version = 987654; COMMIT;";
}

}  // namespace

// Chains of a tool's triggers from Products (TriggerChain), made before
// the start or added while the program runs: SQLite compiles each trigger
// inside the one that fires it, some 1.3 KB of stack for each, and the
// program's main thread has 1 MB. Chains of 800, 1,100 and 1,500: the
// program starts, and a product saved (its UPDATE compiles the whole
// chain) is saved where the chain stops at its first table, and refused in
// words where it runs deeper than the 64 triggers the program runs one
// inside another, nothing written. A chain deeper than SQLite's stack
// holds is refused in words at the start. The file is left as it was.
TEST_F(ToolChangedFiles, ChainsOfAToolsTriggersAreCompiledOrRefusedInWords) {
  const std::string file = Dir.File("data.mdb");
  const struct {
    int Length;
    bool Filled;
    bool WhileRunning;
    std::vector<const char*> Said;   // of the save ({}: saved), or of the start
  } cases[] = {
      {800, true, false, {"没有保存", "产品（数据表 Products）", "prod_chain", "64 层", "什么也没有写入"}},
      {1500, false, false, {}},
      {1100, false, true, {}},
      {1500, true, true, {"没有保存", "产品（数据表 Products）", "prod_chain", "64 层", "什么也没有写入"}},
      {8000, false, false, {"数据表 Products 的触发器 prod_chain", "一个套一个太深"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Length) + (c.Filled ? " filled" : "") + (c.WhileRunning ? " while running" : ""));
    delete DataForm;
    DataForm = nullptr;
    unlink(file.c_str());
    const std::string chain = c.Length > 1500 ? DeepTriggerChain(c.Length) : TriggerChain(c.Length, c.Filled);
    ASSERT_EQ(MakeToolChangedFile(file, ToolChange{0, "chain", c.WhileRunning ? "" : chain}), "");
    Said.clear();
    const std::string chainSum = "SELECT (SELECT group_concat(P_Name) FROM Products) || ' ' || "
                                 "(SELECT count(*) FROM sqlite_master WHERE type = 'trigger')";
    if (c.Length > 1500) {
      const std::vector<std::string> before = SqliteRows(file, chainSum);
      EXPECT_FALSE(Start());
      for (const char* words : c.Said) EXPECT_NE(Said.back().find(words), String::npos) << words << ": " << Said.back().c_str();
      EXPECT_EQ(SqliteRows(file, chainSum), before);
      continue;
    }
    ASSERT_TRUE(Start()) << Said.back().c_str();
    if (c.WhileRunning) ASSERT_EQ(RunToolSql(file, chain), "");
    const std::vector<std::string> before = SqliteRows(file, chainSum + " || ' ' || (SELECT n FROM Chain0)");
    std::unique_ptr<TADOQuery> d(new TADOQuery(nullptr));
    d->SetConnection(DataForm->conn);
    d->SQL()->SetText("select * from Products where P_NO = 'P01'");
    d->Open();
    ASSERT_EQ(d->RecordCount(), 1);
    d->Edit();
    d->FieldByName("P_Name")->SetAsString("白瓷杯二");
    String said;
    try {
      d->Post();
    } catch (const Exception& e) {
      said = e.Message();
    }
    if (c.Said.empty()) {
      EXPECT_EQ(said, "");
      EXPECT_EQ(SqliteRows(file, "SELECT P_Name, (SELECT n FROM Chain0) FROM Products WHERE P_NO = 'P01'"),
                std::vector<std::string>{"白瓷杯二|NULL"});
      continue;
    }
    for (const char* words : c.Said) EXPECT_NE(said.find(words), String::npos) << words << ": " << said.c_str();
    EXPECT_LT(said.size(), 600u) << said.c_str();
    EXPECT_EQ(SqliteRows(file, chainSum + " || ' ' || (SELECT n FROM Chain0)"), before);
    d->Cancel();
  }
}

// A tool's chain of 3,000 views, each reading the one before, made before
// the start and added while the program runs: SQLite reads a view's
// columns by expanding every view below it, so that reading each view's
// costs the square of their number (minutes). The start and the windows
// read none of them: the program starts and its windows list, in a small
// part of what reading them took; a view over the products, named by a
// query, reads as SQLite reads it.
TEST_F(ToolChangedFiles, AChainOfAToolsViewsHoldsNeitherTheStartNorTheWindows) {
  const std::string file = Dir.File("data.mdb");
  std::string chain = "BEGIN; CREATE VIEW Chained0 AS SELECT P_ID AS a, P_Name AS b FROM Products;";
  for (int i = 1; i < 3000; ++i)
    chain += "CREATE VIEW Chained" + std::to_string(i) + " AS SELECT a, b FROM Chained" + std::to_string(i - 1) + ";";
  chain += "COMMIT;";
  auto seconds = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  for (const bool whileRunning : {false, true}) {
    SCOPED_TRACE(whileRunning ? "added while the program runs" : "made before the start");
    delete DataForm;
    DataForm = nullptr;
    unlink(file.c_str());
    ASSERT_EQ(MakeToolChangedFile(file, ToolChange{0, "views", whileRunning ? "" : chain}), "");
    double start = seconds();
    ASSERT_TRUE(Start()) << Said.back().c_str();
    if (whileRunning) {
      ASSERT_EQ(RunToolSql(file, chain), "");
      start = seconds();
    }
    {
      std::unique_ptr<TProductForm> f(TCustomForm::Create<TProductForm>(nullptr));
      ProductForm = f.get();
      f->Show();
      f->tvClasses->DBNodes()->FindNodeByKey(Variant(1))->SetSelected(true);
      EXPECT_EQ(f->d_Products->RecordCount(), 3);
      ProductForm = nullptr;
    }
    {
      std::unique_ptr<TCustomerForm> f(TCustomForm::Create<TCustomerForm>(nullptr));
      EXPECT_EQ(f->d_Customers->RecordCount(), 2);
    }
    // (A second or two of the machine's processor time, more on a busy
    // one; reading every view's columns took 30 s and more.)
    EXPECT_LT(seconds() - start, 10.0);
    std::unique_ptr<TADOQuery> q(new TADOQuery(nullptr));
    q->SetConnection(DataForm->conn);
    q->SQL()->SetText("select b from Chained5 where a = 1");
    q->Open();
    EXPECT_EQ(q->FieldByName("b")->AsString(), "白瓷杯");
  }
}

// The longest memo the program accepts, saved through 产品管理 in a file
// with every sound change and the three rules over the memos, and then the
// product's price saved and its memo edited again: each save passes, the
// rules as plain SQLite computes them (those it can compute over such a
// memo within the test's heap), and the price's save leaves the memo as it
// was. (The memo saved, but every later save of the product's other fields
// was refused for want of memory: SQLite computed the rules over the memo
// it read from the file.)
TEST_F(ToolChangedFiles, TheLongestMemoAcceptedLeavesTheProductsLaterSavesUnderEverySoundRule) {
  const std::string file = Dir.File("data.mdb");
  ToolChange every;
  for (const ToolChange& c : SoundToolChanges()) every.Sql += c.Sql;
  ASSERT_EQ(MakeToolChangedFile(file, every), "");
  const TToolMemoRules rules = ToolMemoRules();
  ASSERT_EQ(RunToolSql(file, "ALTER TABLE Products ADD COLUMN Tag TEXT AS (" + rules.Tag + ") VIRTUAL;"
                             "ALTER TABLE Products ADD COLUMN Punct TEXT AS (" + rules.Punct + ") VIRTUAL;"
                             "ALTER TABLE Products ADD COLUMN Counts INT AS (" + rules.Counts + ") VIRTUAL;"),
            "");
  ASSERT_TRUE(Start()) << Said.back().c_str();
  const size_t longest = size_t(AcceptedValueLength());
  String memo;
  memo.reserve(longest);
  while (memo.size() + 35 <= longest) memo += "产品说明，丝绸2，皮革0，";   // (35 bytes)
  memo.append(longest - memo.size(), 'x');
  auto stored = [&](const char* what) {
    return SqliteRows(file, std::string("SELECT ") + what + " FROM Products WHERE P_NO = 'P01'");
  };
  {
    // (The window is not shown: how its 备注 box shows a long memo is not
    // what is tried here. Its list is that of the product's class.)
    std::unique_ptr<TProductForm> f(TCustomForm::Create<TProductForm>(nullptr));
    ProductForm = f.get();
    TADODataSet* d = f->d_Products;
    d->Parameters()->ParamByName("id")->SetValue(Variant(2));
    d->Requery();
    Step([&] {
      ASSERT_TRUE(d->Locate("P_NO", Variant(String("P01")), {}));
      d->Edit();
      d->FieldByName("P_Memo")->SetAsString(memo);
      d->Post();
    });
    EXPECT_EQ(stored("length(CAST(P_Memo AS BLOB)), Tag"),
              std::vector<std::string>{"n:" + std::to_string(longest) + "|k0"});
    Step([&] {
      d->Edit();
      d->FieldByName("P_Price")->SetAsString("13.75");
      d->Post();
    });
    EXPECT_EQ(stored("P_Price, length(CAST(P_Memo AS BLOB)), substr(P_Memo, 1, 4), Tag"),
              std::vector<std::string>{"n:13.75|n:" + std::to_string(longest) + "|产品说明|k0"});
    Step([&] {
      d->Edit();
      const String again = d->FieldByName("P_Memo")->AsString();
      d->FieldByName("P_Memo")->SetAsString("玻璃0，" + again.substr(0, (longest - 10) / 35 * 35));
      d->Post();
    });
    EXPECT_EQ(stored("substr(P_Memo, 1, 6), MemoLen"),
              std::vector<std::string>{"玻璃0，产品|n:" + std::to_string(4 + (longest - 10) / 35 * 13)});
    ProductForm = nullptr;
  }
  for (const String& line : Said) EXPECT_EQ(line.find("error"), String::npos) << line.c_str();
}

// A long memo saved through 产品管理 and then the product's price, in a
// file with every sound change and the three rules over the memos, where a
// tool also rebuilt the products with a stored plain-text copy of the memo,
// or put the timestamp trigger of the customers on the products: both
// saves pass, the file holding what plain SQLite computes from them. (The
// copy was written back with the memo and refused as a computed column;
// the trigger's second update of the row, over the memo in SQLite's cache,
// was stopped for time.)
TEST_F(ToolChangedFiles, APricesSaveAfterALongMemoPassesBesideAStoredCopyOrAStamp) {
  const std::string file = Dir.File("data.mdb");
  const TToolMemoRules rules = ToolMemoRules();
  const std::string memoRules = "ALTER TABLE Products ADD COLUMN Tag TEXT AS (" + rules.Tag + ") VIRTUAL;"
                                "ALTER TABLE Products ADD COLUMN Punct TEXT AS (" + rules.Punct + ") VIRTUAL;"
                                "ALTER TABLE Products ADD COLUMN Counts INT AS (" + rules.Counts + ") VIRTUAL;";
  const struct {
    const char* What;
    size_t Bytes;           // the memo's
    std::string Change;     // made before the sound changes
    const char* Computed;   // true where the file computed what the saves ask
  } cases[] = {
      {"a stored copy", 1200000, "stored", "MemoPlain = replace(P_Memo, '，', ', ')"},
      {"a stamp", 1000000,
       "ALTER TABLE Products ADD COLUMN changed_at TEXT;"
       "CREATE TRIGGER prod_changed AFTER UPDATE ON Products BEGIN UPDATE Products SET changed_at = datetime('now') "
       "WHERE rowid = NEW.rowid AND changed_at IS NOT datetime('now'); END;",
       "changed_at IS NOT NULL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    delete DataForm;
    DataForm = nullptr;
    unlink(file.c_str());
    Said.clear();
    ASSERT_EQ(MakeToolChangedFile(file, ToolChange{}), "");
    std::string change = c.Change;
    if (change == "stored") {
      // Rebuilt as a tool rebuilds a table to add a stored column: the
      // table renamed, made anew with the column, its records copied.
      std::string made = SqliteRows(file, "SELECT sql FROM sqlite_master WHERE name = 'Products'").at(0);
      made.insert(made.rfind(')'), ", MemoPlain TEXT AS (replace(P_Memo, '，', ', ')) STORED");
      change = "BEGIN; ALTER TABLE Products RENAME TO Products_old; " + made +
               "; INSERT INTO Products SELECT * FROM Products_old; DROP TABLE Products_old;"
               "CREATE INDEX Products_CLS_ID ON Products (CLS_ID); COMMIT;";
    }
    std::string every;
    for (const ToolChange& t : SoundToolChanges()) every += t.Sql;
    ASSERT_EQ(RunToolSql(file, change + every + memoRules), "");
    ASSERT_TRUE(Start()) << Said.back().c_str();
    String memo;
    while (memo.size() + 35 <= c.Bytes) memo += "产品说明，丝绸2，皮革0，";   // (35 bytes)
    memo.append(c.Bytes - memo.size(), 'x');
    std::unique_ptr<TProductForm> f(TCustomForm::Create<TProductForm>(nullptr));
    ProductForm = f.get();
    TADODataSet* d = f->d_Products;
    d->Parameters()->ParamByName("id")->SetValue(Variant(2));
    d->Requery();
    for (const char* field : {"P_Memo", "P_Price"})
      Step([&] {
        ProductForm = f.get();
        ASSERT_TRUE(d->Locate("P_NO", Variant(String("P01")), {}));
        d->Edit();
        d->FieldByName(field)->SetAsString(field == std::string("P_Memo") ? memo : String("13.75"));
        d->Post();
      });
    ProductForm = nullptr;
    for (const String& line : Said) EXPECT_EQ(line.find("error"), String::npos) << line.c_str();
    EXPECT_EQ(SqliteRows(file, std::string("SELECT P_Price, length(CAST(P_Memo AS BLOB)), substr(P_Memo, 1, 4), Tag, ") +
                                   c.Computed + " FROM Products WHERE P_NO = 'P01'"),
              std::vector<std::string>{"n:13.75|n:" + std::to_string(c.Bytes) + "|产品说明|k0|n:1"});
  }
}

// Amounts the program writes (a product's price past 2^50 ten-thousandths,
// and one below zero) are numbers to every other reader of the file: a
// script with Python's sqlite3 reads floats, sums and compares them.
TEST_F(AppFixture, AmountsTheProgramWritesAreNumbersToOtherReaders) {
  Application->OnException = [](TObject*, Exception* e) { ADD_FAILURE() << e->Message(); };
  LogIn("管理员");
  Exec("insert into Classes (CLS_ID, CLS_Name, CLS_ParentID) values (1, '茶具', 0)");
  {
    std::unique_ptr<TProductForm> f(TCustomForm::Create<TProductForm>(nullptr));
    ProductForm = f.get();
    f->Show();
    TDataSet* d = f->d_Products;
    for (const auto& [number, price] : {std::pair{"A1", "8079868997532.2867"}, std::pair{"A2", "-9007199254640.7431"}}) {
      d->Append();
      d->FieldByName("P_NO")->SetAsString(number);
      d->FieldByName("P_Name")->SetAsString("样品");
      d->FieldByName("P_Price")->SetAsString(price);
      d->Post();
    }
    ProductForm = nullptr;
  }
  Application->OnException = nullptr;
  const std::string script =
      "import sqlite3, sys\n"
      "c = sqlite3.connect(sys.argv[1])\n"
      "kinds = [type(r[0]).__name__ for r in c.execute('select P_Price from Products order by P_ID')]\n"
      "total, below = c.execute('select sum(P_Price), count(*) filter (where P_Price < 0) from Products').fetchone()\n"
      "print(' '.join(kinds), '%.1f' % total, below)\n";
  std::ofstream(Dir.File("readback.py")) << script;
  FILE* p = popen(("/usr/bin/python3 " + Dir.File("readback.py") + " " + Dir.File("data.mdb") + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  EXPECT_EQ(out, "float float -927330257108.5 1\n");
}
