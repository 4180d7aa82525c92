// Changes a database tool may make to the program's data.mdb that the
// program keeps working with: unique indexes on the product and customer
// numbers (the program keeps them unique before every save), a further
// column with a default and a check the default passes, a customer name
// compared without regard to case, a telephone that is never Null (an
// emptied box writes an empty text), a user name that may not be Null (the
// program always gives one), order lines keyed by a row number the
// database fills in, the kind of check a careful user writes with a
// database tool to keep every product's values tidy, computed by SQLite's
// own functions, product numbers kept unique trimmed and in one case as the
// program compares them, a customer number's key computed by a generated
// column, and an index over the product names in one case.
#pragma once

inline const char* const ToolChangedSchemaSql = R"SQL(
ALTER TABLE Products ADD COLUMN Grade INT DEFAULT 0 CHECK (Grade >= 0);
ALTER TABLE Products ADD COLUMN Audit TEXT DEFAULT '' CHECK (
  (P_NO IS NULL OR (length(P_NO) BETWEEN 1 AND 255 AND trim(P_NO) <> '' AND instr(P_NO, char(0)) = 0))
  AND (P_Name IS NULL OR length(P_Name) <= 255) AND (P_EName IS NULL OR length(P_EName) <= 255)
  AND (P_Unit IS NULL OR length(P_Unit) <= 255) AND (P_EUnit IS NULL OR length(P_EUnit) <= 255)
  AND (P_Color IS NULL OR length(P_Color) <= 255) AND (P_EColor IS NULL OR length(P_EColor) <= 255)
  AND (P_Price IS NULL OR (typeof(P_Price) IN ('integer', 'real') AND P_Price >= 0 AND abs(P_Price) < 1e12))
  AND (P_Cost IS NULL OR (typeof(P_Cost) IN ('integer', 'real') AND P_Cost >= 0 AND abs(P_Cost) < 1e12))
  AND (P_GWeight IS NULL OR P_GWeight >= 0) AND (P_NWeight IS NULL OR P_NWeight >= 0)
  AND (P_Size IS NULL OR length(replace(P_Size, ' ', '')) <= 255) AND (P_BarCode IS NULL OR length(P_BarCode) <= 255)
  AND (P_Enabled IS NULL OR P_Enabled IN (0, 1)) AND (CLS_ID IS NULL OR CLS_ID >= 0)
  AND (P_CreateDate IS NULL OR (P_CreateDate GLOB '[12][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]*'
                                AND julianday(P_CreateDate) IS NOT NULL
                                AND strftime('%Y', P_CreateDate) BETWEEN '1900' AND '2999'))
  AND (P_Memo IS NULL OR length(P_Memo) <= 1000000) AND coalesce(upper(Audit), '') = coalesce(upper(Audit), ''));
CREATE UNIQUE INDEX Products_P_NO ON Products (P_NO);
CREATE UNIQUE INDEX Products_Key ON Products (upper(trim(P_NO)));
CREATE INDEX Products_Name ON Products (lower(P_Name));
CREATE TABLE Customers_new (
  C_ID INTEGER PRIMARY KEY AUTOINCREMENT, C_NO TEXT(50), C_Name TEXT(100) COLLATE NOCASE, C_Contact TEXT(50),
  C_Addr TEXT(255), C_Zip TEXT(20), C_Tel TEXT(50) NOT NULL DEFAULT '', C_Fax TEXT(50), C_Mobile TEXT(50),
  C_Email TEXT(100), C_WebSite TEXT(100), C_Memo LONGTEXT);
INSERT INTO Customers_new SELECT * FROM Customers;
DROP TABLE Customers;
ALTER TABLE Customers_new RENAME TO Customers;
CREATE UNIQUE INDEX Customers_C_NO ON Customers (C_NO COLLATE NOCASE);
ALTER TABLE Customers ADD COLUMN C_Key TEXT AS (upper(trim(C_NO)));
CREATE UNIQUE INDEX Customers_Key ON Customers (C_Key);
CREATE TABLE Users_new (
  U_ID INTEGER PRIMARY KEY AUTOINCREMENT, U_Name TEXT(50) NOT NULL, U_Pwd TEXT(50), U_Memo TEXT(255), U_P TEXT(255),
  U_P1 BIT DEFAULT 0, U_P2 BIT DEFAULT 0, U_P3 BIT DEFAULT 0, U_P4 BIT DEFAULT 0, U_P5 BIT DEFAULT 0,
  U_P6 BIT DEFAULT 0, U_P7 BIT DEFAULT 0, U_P8 BIT DEFAULT 0, U_P9 BIT DEFAULT 0);
INSERT INTO Users_new SELECT * FROM Users;
DROP TABLE Users;
ALTER TABLE Users_new RENAME TO Users;
CREATE UNIQUE INDEX Users_Name ON Users (U_Name COLLATE NOCASE);
CREATE TABLE Orders_d_new (
  OD_ID INTEGER PRIMARY KEY, O_ID INT, P_ID INT, OD_Price CURRENCY DEFAULT 0, OD_Qty DOUBLE DEFAULT 0,
  OD_JE CURRENCY DEFAULT 0, OD_Memo TEXT(255), P_NO TEXT(30), P_Name TEXT(50), P_Color TEXT(20), P_Unit TEXT(20),
  P_Size TEXT(50), P_GWeight DOUBLE, P_NWeight DOUBLE);
DROP TABLE Orders_d;
ALTER TABLE Orders_d_new RENAME TO Orders_d;
CREATE INDEX Orders_d_O_ID ON Orders_d (O_ID);
)SQL";
