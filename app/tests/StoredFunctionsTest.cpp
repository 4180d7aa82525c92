// A data.mdb whose indexes a database tool made with SQLite's own functions
// (hex, round): the program's own functions have names of their own, so
// the program adds and deletes products through such indexes as SQLite
// computes them.
#include <sqlite3.h>
#include <memory>
#include "ADODB.h"
#include "AppFixture.h"
#include "DatabaseFile.h"
#include "DialogAnswerer.h"
#include "SysUtils.h"
#include "uProductForm.h"

namespace {

struct StoredFunctions : AppFixture, ::testing::WithParamInterface<const char*> {
  void SetUp() override {
    SetProgramFolder(Dir.Path());
    const std::string file = Dir.File("data.mdb");
    ASSERT_TRUE(EnsureDatabaseFile(file));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // A product of the tool's, priced 2.5 (SQLite's round gives 3, Jet's 2).
    String sql = String("INSERT INTO Classes (CLS_ID, CLS_Name, CLS_ParentID) VALUES (1, '茶具', 0);"
                        "INSERT INTO Products (P_ID, CLS_ID, P_NO, P_Name, P_Price) VALUES (1, 1, 'T1', '茶盘', 2.5);") +
                 GetParam();
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
    Application->OnException = [](TObject*, Exception* e) { ADD_FAILURE() << e->Message(); };
    DataForm = TDataModule::Create<TDataForm>(nullptr);
    LogIn("管理员");
  }
  void TearDown() override {
    Application->OnException = nullptr;
    AppFixture::TearDown();
  }
};

TEST_P(StoredFunctions, TheProgramAddsAndDeletesProducts) {
  std::unique_ptr<TProductForm> products(TCustomForm::Create<TProductForm>(nullptr));
  ProductForm = products.get();
  products->Show();
  TDataSet* d = products->d_Products;
  d->Append();
  d->FieldByName("CLS_ID")->SetAsInteger(1);
  d->FieldByName("P_NO")->SetAsString("A");
  d->FieldByName("P_Name")->SetAsString("茶杯");
  d->FieldByName("P_Price")->SetAsString("2.5");
  ASSERT_NO_THROW(d->Post());
  EXPECT_EQ(Scalar("select count(*) from Products"), "2");
  // Both products deleted from the window (its question answered yes).
  for (int id : {1, 2}) {
    ASSERT_TRUE(d->Locate("P_ID", Variant(id), {})) << id;
    DialogAnswerer answer(IDOK);
    ASSERT_NO_THROW(products->ToolButton8Click(nullptr));
  }
  ProductForm = nullptr;
  EXPECT_EQ(Scalar("select count(*) from Products"), "0");
  EXPECT_EQ(Scalar("PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Index, StoredFunctions,
                         ::testing::Values("CREATE INDEX Products_hex ON Products (hex(P_NO));",
                                           "CREATE INDEX Products_round ON Products (round(P_Price));"));

}  // namespace
