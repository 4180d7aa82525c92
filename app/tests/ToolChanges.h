// Files a user's database tool changed soundly: the blocks of
// testdata/tool-changes/sound.sql (label and total columns, JSON columns
// and their checks, expression indexes, a trigger, a view...), each applied
// on its own, as the tool applies it, to a copy of a data.mdb the program
// made and filled.
#pragma once
#include <sqlite3.h>
#include <fstream>
#include <string>
#include <vector>
#include "DatabaseFile.h"

struct ToolChange {
  int Number = 0;       // 0: the plain file
  std::string Title;
  std::string Sql;
};

// The blocks of sound.sql in their order; empty when the file is missing.
inline std::vector<ToolChange> SoundToolChanges() {
  std::vector<ToolChange> out;
  std::ifstream in(std::string(TOVANI_SHARED_TESTDATA) + "/tool-changes/sound.sql");
  const std::string lead = "-- == ";
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, lead.size(), lead) == 0) {
      ToolChange c;
      const std::string head = line.substr(lead.size());
      c.Number = std::stoi(head);
      c.Title = head.substr(head.find(' ') + 1);
      out.push_back(c);
    } else if (!out.empty()) {
      out.back().Sql += line + "\n";
    }
  }
  return out;
}

// The file's records as the program writes them: two classes, three
// products (one priced above 250,000, one with a note), two customers, a
// second user, cost items and a cost line, units and colours, two orders
// whose ids are past 300,000 (with their lines) and a quotation.
inline const char* const FilledFileSql = R"SQL(
INSERT INTO Users (U_Name, U_Pwd, U_Memo, U_P) VALUES ('张三', '1', '销售', '11111111');
INSERT INTO Classes (CLS_ID, CLS_Name, CLS_ParentID, CLS_ImageIndex) VALUES (1, '茶具', 0, 1), (2, '茶杯', 1, 1);
INSERT INTO Products (CLS_ID, P_NO, P_Name, P_EName, P_Unit, P_Color, P_Price, P_Cost, P_Size, P_GWeight, P_NWeight,
                      P_Enabled, P_CreateDate, P_Memo) VALUES
  (2, 'P01', '白瓷杯', 'Cup', '个', '白', 12.5, 3, '10x10', 1.5, 1.2, 1, '2026-03-01 00:00:00', '薄胎，手绘'),
  (1, 'P02', '紫砂壶', 'Teapot', '只', '紫', 300000.25, 0, '20x20', 2, 1.8, 0, '2026-03-02 00:00:00', NULL),
  (1, 'P03', '茶盘', 'Tray', '个', '黑', 88, 0, NULL, NULL, NULL, 0, '2026-03-03 00:00:00', '');
INSERT INTO CostItems (COS_Item) VALUES ('材料'), ('人工');
INSERT INTO ProductCosts (P_ID, COS_ID, PC_Cost) VALUES (1, 1, 3);
INSERT INTO B_Units (UnitName, UnitEName) VALUES ('个', 'PC'), ('只', 'PC');
INSERT INTO B_Colors (ColorName, ColorEName) VALUES ('白', 'White'), ('紫', 'Purple');
INSERT INTO Customers (C_NO, C_Name, C_Contact, C_Tel, C_Email) VALUES
  ('C01', '上海贸易公司', '王经理', '021-1234', 'wang@example.com'),
  ('C02', '杭州茶行', '李老板', NULL, NULL);
INSERT INTO Orders (O_ID, O_NO, O_OrderDate, C_ID, U_ID, O_IsBack, O_Enabled, O_JE) VALUES
  (300001, '202603100001', '2026-03-10 00:00:00', 1, 1, 0, 1, 300025.25),
  (300002, '202603110001', '2026-03-11 00:00:00', 1, 2, 0, 1, 37.5);
INSERT INTO Orders_d (O_ID, P_ID, OD_Price, OD_Qty, OD_JE, OD_Memo, P_NO, P_Name, P_Color, P_Unit, P_Size, P_GWeight,
                      P_NWeight) VALUES
  (300001, 1, 12.5, 2, 25, '', 'P01', '白瓷杯', '白', '个', '10x10', 1.5, 1.2),
  (300001, 2, 300000.25, 1, 300000.25, '加急', 'P02', '紫砂壶', '紫', '只', '20x20', 2, 1.8),
  (300002, 1, 12.5, 3, 37.5, NULL, 'P01', '白瓷杯', '白', '个', '10x10', 1.5, 1.2);
UPDATE Keys SET AutoID = 300003 WHERE TableName = 'Orders';
INSERT INTO PriceList (PL_ID, PL_NO, PL_Date, C_ID, PL_Memo) VALUES (1, '202603120001', '2026-03-12 00:00:00', 1, '');
INSERT INTO PriceList_d (PL_ID, P_ID, PLD_Price) VALUES (1, 1, 12), (1, 2, 290000);
UPDATE Keys SET AutoID = 2 WHERE TableName = 'PriceList';
)SQL";

// Runs SQL on a file as a database tool does; SQLite's error, or "".
inline std::string RunToolSql(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string error;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : "cannot open";
  } else {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
      error = message ? message : "error";
    sqlite3_free(message);
  }
  sqlite3_close(db);
  return error;
}

// A data.mdb the program made, filled, at `file`, with the tool's change
// applied (none for the plain file); SQLite's error, or "".
inline std::string MakeToolChangedFile(const std::string& file, const ToolChange& change) {
  if (!EnsureDatabaseFile(file)) return "the program made no file";
  std::string error = RunToolSql(file, FilledFileSql);
  if (error.empty() && !change.Sql.empty()) error = RunToolSql(file, change.Sql);
  return error;
}
