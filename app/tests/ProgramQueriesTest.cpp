// The program's own SQL texts (list windows, statistics, searches with
// LIKE, date ranges, sums of money) on a database made as the program
// makes it, with the rows each one must find.
#include <sqlite3.h>
#include <memory>
#include <vector>
#include "ADODB.h"
#include "DatabaseFile.h"
#include "DateUtils.h"
#include "Strings.h"
#include "SysUtils.h"
#include "TempDir.h"
#include "uSaleData.h"
#include "gtest.h"

namespace {

// Each test gets a database of its own in a temporary folder. SetUp has EnsureDatabaseFile make
// the file, fills it through plain sqlite3, then opens it through TADOConnection, so the queries
// run through the data layer the program uses. Rows and Column turn a result into one string, and
// a test compares a whole result, its order included, in a single line.
class ProgramQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    Path = Dir.File("data.mdb");
    ASSERT_TRUE(EnsureDatabaseFile(Path));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The rows are chosen so that each filter has something to leave out: order 2 is the only
    // return, order 4 falls in another month, class 2 lies under class 1, and customer 2 has no
    // telephone. A changed amount or date here changes the expected texts below.
    const char* rows =
        "INSERT INTO Customers (C_ID, C_NO, C_Name, C_Tel) VALUES (1, 'C001', '张三', '123'), (2, 'C002', '李四', NULL);"
        "INSERT INTO Users (U_ID, U_Name, U_Pwd, U_P) VALUES (90, '王五', '', '1111');"
        "INSERT INTO Classes (CLS_ID, CLS_Name, CLS_ParentID) VALUES (1, '鞋', 0), (2, '男鞋', 1), (3, '帽', 0);"
        "INSERT INTO Products (P_ID, CLS_ID, P_NO, P_Name, P_Price) VALUES (1, 1, 'P1', 'a', 10), (2, 2, 'P2', 'b', 2.5),"
        "  (3, 3, 'P3', 'c', 0);"
        "INSERT INTO Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_JE) VALUES"
        "  (1, '202401050001', '2024-01-05 00:00:00', 1, 90, 0, 12.5),"
        "  (2, '202401050002', '2024-01-05 00:00:00', 2, 90, 1, 100),"
        "  (3, '202401060001', '2024-01-06 00:00:00', 1, 90, 0, 0.3333),"
        "  (4, '202402010001', '2024-02-01 00:00:00', 2, 90, 0, 7);"
        "INSERT INTO Orders_d (O_ID, P_ID, OD_Price, OD_Qty, OD_JE) VALUES (1, 1, 10, 1, 10), (1, 2, 2.5, 1, 2.5),"
        "  (2, 1, 10, 10, 100), (3, 3, 0.3333, 1, 0.3333), (4, 2, 3.5, 2, 7);"
        "INSERT INTO PriceList (PL_ID, PL_NO, PL_Date, C_ID) VALUES (1, '202401050001', '2024-01-05 00:00:00', 1);"
        "INSERT INTO PriceList_d (PL_ID, P_ID, PLD_Price) VALUES (1, 1, 9.5), (1, 2, 2);";
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, rows, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // The filling handle is closed before the connection under test opens the same file, so it can
    // hold no lock on it.
    sqlite3_close(db);
    Conn = std::make_unique<TADOConnection>();
    Conn->SetLoginPrompt(false);
    Conn->SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Path +
                              ";Persist Security Info=False;Jet OLEDB:Database Password=6140397");
    Conn->Open();
  }
  using TValues = std::vector<std::pair<String, Variant>>;
  // A query of the program opened with its parameters' values.
  std::unique_ptr<TADOQuery> Open(const String& sql, const TValues& params) {
    auto q = std::make_unique<TADOQuery>();
    q->SetConnection(Conn.get());
    q->SQL()->SetText(sql);
    // The text has to be set before this: the parameters looked up by name are the ones it marks
    // with a colon.
    for (auto& p : params) q->Parameters()->ParamByName(p.first)->SetValue(p.second);
    q->Open();
    return q;
  }
  // Every row of a query: its fields' texts joined by "|", rows by ";".
  String Rows(const String& sql, const TValues& params = {}) {
    // A query without rows gives an empty string, while a row holding one Null gives "<null>", so
    // the two cases stay apart.
    auto q = Open(sql, params);
    String out;
    for (; !q->Eof(); q->Next()) {
      if (!out.empty()) out += ";";
      for (Integer i = 0; i < q->FieldCount(); ++i)
        out += (i ? "|" : "") + (q->Fields()[i]->IsNull() ? String("<null>") : q->Fields()[i]->AsString());
    }
    return out;
  }
  // One column of every row, joined by ",".
  String Column(const String& sql, const String& field, const TValues& params = {}) {
    auto q = Open(sql, params);
    String out;
    // A Null gets no mark of its own here; Rows is the one to use where that matters.
    for (; !q->Eof(); q->Next()) out += (out.empty() ? "" : ",") + q->FieldByName(field)->AsString();
    return out;
  }
  TempDir Dir;
  std::string Path;
  // Declared after Dir, so it is destroyed first: the connection is gone before the folder its
  // file lies in.
  std::unique_ptr<TADOConnection> Conn;
};

TEST_F(ProgramQueries, ListWindowsStatisticsAndSearchesFindTheirRows) {
  TDateTime jan5 = EncodeDate(2024, 1, 5), jan6 = EncodeDate(2024, 1, 6);
  // The sales list (a period of days, both ends included) and the
  // statistics window (a period, a customer, sales or returns).
  String orders = "select o.*, c.C_NO, c.C_Name, c.C_Tel, c.C_Fax, c.C_Addr from Orders o, Customers c where "
                  "o.C_ID = c.C_ID";
  EXPECT_EQ(Column(orders + PeriodCondition("o.O_OrderDate", true, jan5, true, jan6) + " order by o.O_ID", "O_ID"),
            "1,2,3");
  // With its flag false the start date is no bound, so the 0 passed for it is ignored.
  EXPECT_EQ(Column(orders + PeriodCondition("o.O_OrderDate", false, 0, true, jan5) + " order by o.O_ID", "O_ID"),
            "1,2");
  EXPECT_EQ(Column(orders + " and 1 <> 1", "O_ID"), "");
  // A Null customer means all customers, and a last argument of 0 takes sales and returns alike:
  // the return, order 2, is listed.
  EXPECT_EQ(Column(SaleStatQuery(true, jan5, false, 0, Variant::Null(), 0) + " ORDER BY Orders.O_ID", "O_ID"),
            "1,2,3,4");
  // Order 2 is also customer 2's but lies before January 6; order 4 is dated on the end day itself
  // and still counts.
  EXPECT_EQ(Column(SaleStatQuery(true, jan6, true, EncodeDate(2024, 2, 1), Variant(2), 0), "O_NO"), "202402010001");
  // 1 keeps the sales only, which drops order 2.
  EXPECT_EQ(Column(SaleStatQuery(false, 0, false, 0, Variant::Null(), 1) + " ORDER BY Orders.O_ID", "O_ID"), "1,3,4");
  // 2 keeps the returns only, and customer 1 has none.
  EXPECT_EQ(Column(SaleStatQuery(false, 0, false, 0, Variant(1), 2), "O_ID"), "");
  EXPECT_EQ(Column(SaleStatQuery(false, 0, false, 0, Variant::Null(), 2), "C_Name"), "李四");
  EXPECT_EQ(Rows("SELECT Orders.O_ID, Customers.C_NO, Customers.C_Name, Users.U_Name\r\nFROM (Customers INNER JOIN "
                 "Orders ON Customers.C_ID = Orders.C_ID) INNER JOIN Users ON Orders.U_ID = Users.U_ID "
                 "ORDER BY Orders.O_ID DESC;"),
            "4|C002|李四|王五;3|C001|张三|王五;2|C002|李四|王五;1|C001|张三|王五");
  // Sums of money, and the lines of an order.
  EXPECT_EQ(Rows("select sum(O_JE), count(*) from Orders where O_IsBack = False"), "19.8333|3");
  // Order 1 has lines of 10 x 1 and 2.5 x 1, so the stored amounts and price times quantity both
  // come to 12.5.
  EXPECT_EQ(Rows("select sum(OD_JE), sum(OD_Price * OD_Qty) from Orders_d where O_ID = :o_id", {{"o_id", 1}}),
            "12.5|12.5");
  EXPECT_EQ(Column("select * from Orders_d where O_ID = :o_id", "OD_Qty", {{"o_id", 2}}), "10");
  // The next number of the day: the highest of the day's numbers.
  EXPECT_EQ(Rows("select max(O_NO) as n from Orders where O_NO like " + QuotedStr("20240105%")), "202401050002");
  // No price list has a number of that day. An aggregate still answers one row, so the result is a
  // Null and not an empty list.
  EXPECT_EQ(Rows("select max(PL_NO) as n from PriceList where PL_NO like " + QuotedStr("20240106%")), "<null>");
  // The products of a class and of its sub-classes.
  String products = "select * from Products where CLS_ID = :id or (1 = :IncludeChild and InStr(:cls_id, \";\" & "
                    "CStr(CLS_ID) & \";\") > 0)";
  // Each class id is looked for with a semicolon on both sides, so ";2;" is found in ";1;2;" but
  // an id of 1 would not match inside ";15;". P3, of class 3, stays out.
  EXPECT_EQ(Column(products, "P_NO", {{"id", 1}, {"IncludeChild", 1}, {"cls_id", ";1;2;"}}), "P1,P2");
  // The same list with IncludeChild 0: only the direct match on class 1 is left.
  EXPECT_EQ(Column(products, "P_NO", {{"id", 1}, {"IncludeChild", 0}, {"cls_id", ";1;2;"}}), "P1");
  // Price lists with their customers and products.
  EXPECT_EQ(Rows("select p.PL_NO, c.c_name, c_contact, c.c_email from PriceList p, Customers c where p.c_id = c.c_id"),
            "202401050001|张三|<null>|<null>");
  EXPECT_EQ(Column("select pl.*,\r\np.P_NO,\r\np.P_Name\r\nfrom PriceList_d pl, Products p\r\nwhere pl.P_ID = p.P_ID "
                   "and pl.PL_ID = :PL_ID order by p.P_NO",
                   "PLD_Price", {{"PL_ID", 1}}),
            "9.5,2");
  // Uses that keep a record from being deleted, and unique names and codes.
  EXPECT_EQ(Rows("select count(*) from Orders where O_ID in (select O_ID from Orders_d where P_ID = 1)"), "2");
  EXPECT_EQ(Rows("select count(*) from Orders where C_ID = 2"), "2");
  EXPECT_EQ(Rows("select count(*) from Products where CLS_ID in (2,3)"), "2");
  // Counts other users with the name: user 90 has it and is not the excluded id 1, so it counts as
  // taken.
  EXPECT_EQ(Rows("select count(*) from Users where U_Name = :name and U_ID <> :id", {{"name", "王五"}, {"id", 1}}),
            "1");
  // Codes are compared without regard to case, so "c002" finds C002; the record with the excluded
  // id is not compared with itself.
  EXPECT_EQ(Rows("select C_Name from Customers where upper(C_NO) = upper('c002') and C_ID <> 1"), "李四");
  EXPECT_EQ(Rows("select count(*) from Products where upper(trim(P_NO)) = upper(trim('p3'))"), "1");
  // The administrator is already in a freshly made file, so the query leaves that name out to show
  // only the user added in SetUp.
  EXPECT_EQ(Column("select * from Users where U_Name <> '管理员'", "U_Name"), "王五");
}

}  // namespace
