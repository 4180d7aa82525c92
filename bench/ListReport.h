// The list report of the report benchmarks, shared by the benchmark program
// and the program that prints it once from a fresh process: one data band of
// 40 rows a page over a real SQLite query read through the ADO dataset, a
// page header with the page number, a page footer with the page number and
// the page count ("第 N 页 共 M 页", two passes), and a group footer with a
// sum every 200 rows.
#pragma once
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ADODB.h"
#include "BenchDatabase.h"
#include "ProcessMemory.h"
#include "frxClass.h"
#include "frxDBSet.h"
#include "frxPreviewPages.h"

namespace list_report {

constexpr int kRows = 100000;


// The products table of kRows rows, made anew once a process asks for it.
inline const std::string& DatabasePath() {
  static const std::string path = [] {
    std::string p = BenchTempPath("tovani-reportengine-bench.mdb");
    sqlite3* db = CreateBenchDatabase(p,
                                      "CREATE TABLE Products (P_ID INTEGER PRIMARY KEY, P_Class INT, P_NO TEXT(30),"
                                      " P_Name TEXT(50), P_Price DOUBLE, P_Memo TEXT(100))");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Products VALUES (?, ?, ?, ?, ?, ?)", -1, &st, nullptr);
    static const char* const names[] = {"钢笔", "铅笔", "墨水", "Notebook", "文件夹", "胶水", "剪刀", "尺子"};
    for (int i = 0; i < kRows; ++i) {
      std::string no = "P" + std::to_string(100000 + i);
      std::string name = std::string(names[i % 8]) + std::to_string(i);
      sqlite3_bind_int(st, 1, i + 1);
      sqlite3_bind_int(st, 2, i / 200);
      sqlite3_bind_text(st, 3, no.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(st, 5, (i % 500) / 4.0);
      sqlite3_bind_text(st, 6, "备注", -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    CommitBenchRows(db, st);
    sqlite3_close(db);
    return p;
  }();
  return path;
}

// Bytes the C heap has handed out and not taken back.
inline double HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return double(m.uordblks) + double(m.hblkhd);
}

inline TfrxMemoView* Memo(TfrxComponent* Band, const char* Name, const char* Text, double Left, double Width) {
  auto* m = new TfrxMemoView(Band);
  m->SetName(Name);
  m->SetBounds(Left, 2, Width, 20);
  m->SetTextUtf8(Text);
  return m;
}

// The list report over the first Rows products of the database at Database,
// with its connection and query.
struct TListReport {
  TADOConnection conn;
  TADOQuery query;
  TfrxReport report;
  TfrxDBDataset data;

  TListReport(const std::string& Database, Integer Rows) {
    frxRegisterEngine();
    Build(Database, Rows);
  }

  // Opens the query again and prepares the report; the prepared page count.
  Integer Prepare() {
    query.Close();
    query.Open();
    if (!report.PrepareReport()) return 0;
    return report.PreviewPages()->GetPageCount();
  }

 private:
  void Build(const std::string& Database, Integer Rows) {
    conn.SetLoginPrompt(false);
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Database);
    conn.Open();
    query.SetConnection(&conn);
    query.SQL()->SetText("SELECT P_ID, P_Class, P_NO, P_Name, P_Price FROM Products ORDER BY P_ID LIMIT " + std::to_string(Rows));

    report.EngineOptions()->NewSilentMode = simReThrow;
    report.EngineOptions()->DoublePass = true;
    data.SetName("Products");
    data.SetDataSet(&query);
    report.DataSets()->Add(&data);
    auto* page = new TfrxReportPage(&report);
    page->SetName("Page1");
    // 1046.9 units of printable height: header 40, footer 40, rows 24: 40 rows.
    auto* header = new TfrxPageHeader(page);
    header->SetName("PageHeader1");
    header->SetHeight(40);
    Memo(header, "Title", "商品清单 第[Page#]页", 0, 400);
    auto* group = new TfrxGroupHeader(page);
    group->SetName("GroupHeader1");
    group->SetTop(60);
    group->SetHeight(0);
    group->Condition = "Products.\"P_Class\"";
    auto* band = new TfrxMasterData(page);
    band->SetName("MasterData1");
    band->SetTop(100);
    band->SetHeight(24);
    band->SetDataSet(&data);
    Memo(band, "No", "[Products.\"P_NO\"]", 0, 120);
    Memo(band, "Name", "[Products.\"P_Name\"]", 130, 260);
    Memo(band, "Price", "[Products.\"P_Price\"]", 400, 120)->HAlign = haRight;
    Memo(band, "Line", "[Line#]", 530, 80);
    auto* gf = new TfrxGroupFooter(page);
    gf->SetName("GroupFooter1");
    gf->SetTop(150);
    gf->SetHeight(24);
    Memo(gf, "Sum", "小计 [SUM(<Products.\"P_Price\">,MasterData1)]", 400, 200);
    auto* footer = new TfrxPageFooter(page);
    footer->SetName("PageFooter1");
    footer->SetTop(300);
    footer->SetHeight(40);
    Memo(footer, "PageNo", "第 [Page#] 页 共 [TotalPages#] 页", 0, 200);
  }
};

}  // namespace list_report
