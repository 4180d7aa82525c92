// Changes a database tool may make to the program's data.mdb that the
// program keeps working with: unique indexes on the product and customer
// numbers (the program keeps them unique before every save), a further
// column with a default and a check the default passes, a customer name
// compared without regard to case, a telephone that is never Null (an
// emptied box writes an empty text), a user name that may not be Null (the
// program always gives one), and order lines keyed by a row number the
// database fills in.
#pragma once

inline const char* const ToolChangedSchemaSql = R"SQL(
ALTER TABLE Products ADD COLUMN Grade INT DEFAULT 0 CHECK (Grade >= 0);
CREATE UNIQUE INDEX Products_P_NO ON Products (P_NO);
CREATE TABLE Customers_new (
  C_ID INTEGER PRIMARY KEY AUTOINCREMENT, C_NO TEXT(50), C_Name TEXT(100) COLLATE NOCASE, C_Contact TEXT(50),
  C_Addr TEXT(255), C_Zip TEXT(20), C_Tel TEXT(50) NOT NULL DEFAULT '', C_Fax TEXT(50), C_Mobile TEXT(50),
  C_Email TEXT(100), C_WebSite TEXT(100), C_Memo LONGTEXT);
INSERT INTO Customers_new SELECT * FROM Customers;
DROP TABLE Customers;
ALTER TABLE Customers_new RENAME TO Customers;
CREATE UNIQUE INDEX Customers_C_NO ON Customers (C_NO COLLATE NOCASE);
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
