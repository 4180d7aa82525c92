-- Changes that users make with a database tool (the sqlite3 shell, a
-- database browser, a script of their own) to a data.mdb the program made:
-- label and total columns, JSON columns with their usual checks,
-- case-folded and expression indexes, checks of lengths and patterns, a
-- timestamp trigger, views and tables of their own. None of them is
-- hostile: the program must start on a file with any one of them and work
-- on it as on the plain file, with SQLite's own answers.
--
-- Each block (from one "-- == N" line to the next) is applied on its own to
-- a copy of a filled file (app/tests/ToolChanges.h reads them).
-- == 1 a label column for printing (printf over texts)
ALTER TABLE Products ADD COLUMN Label TEXT AS (printf('%s %s', P_NO, P_Name)) VIRTUAL;
-- == 2 a price shown with two decimals (printf over a number)
ALTER TABLE Products ADD COLUMN PriceText TEXT AS (printf('%.2f', P_Price)) VIRTUAL;
-- == 3 an order reference padded with zeros
ALTER TABLE Orders ADD COLUMN O_Ref TEXT AS (printf('%08d', O_ID)) VIRTUAL;
-- == 4 a JSON column with its validity check
ALTER TABLE Products ADD COLUMN extra TEXT CHECK (extra IS NULL OR json_valid(extra));
-- == 5 an index on a JSON member
ALTER TABLE Customers ADD COLUMN attrs TEXT;
CREATE INDEX cust_attr_city ON Customers (json_extract(attrs, '$.city'));
-- == 6 a JSON summary of each order line
ALTER TABLE Orders_d ADD COLUMN j TEXT AS (json_array(O_ID, P_ID)) VIRTUAL;
-- == 7 case-folded search index and a NOCASE index
CREATE INDEX prod_name_lower ON Products (lower(P_Name));
CREATE INDEX cust_name_nocase ON Customers (C_Name COLLATE NOCASE);
-- == 8 a length and pattern rule on new customer codes
CREATE TRIGGER cust_code_check BEFORE INSERT ON Customers
  WHEN length(NEW.C_NO) > 20 OR NEW.C_NO GLOB '*[ ]*'
  BEGIN SELECT RAISE(ABORT, 'code rule'); END;
-- == 9 a line total column
ALTER TABLE Orders_d ADD COLUMN LineTotal REAL AS (coalesce(OD_Price, 0) * coalesce(OD_Qty, 0)) VIRTUAL;
-- == 10 a memo length column
ALTER TABLE Products ADD COLUMN MemoLen INT AS (length(P_Memo)) VIRTUAL;
-- == 11 a last-changed timestamp kept by a trigger
ALTER TABLE Customers ADD COLUMN changed_at TEXT;
CREATE TRIGGER cust_changed AFTER UPDATE ON Customers
  BEGIN UPDATE Customers SET changed_at = datetime('now') WHERE rowid = NEW.rowid AND changed_at IS NOT datetime('now'); END;
-- == 12 a view of customer totals and a table of the user's own
CREATE VIEW MyCustomerTotals AS
  SELECT c.C_NO, c.C_Name, count(o.O_ID) AS n, sum(o.O_JE) AS total
  FROM Customers c LEFT JOIN Orders o ON o.C_ID = c.C_ID GROUP BY c.C_ID;
CREATE TABLE MyNotes (id INTEGER PRIMARY KEY, note TEXT NOT NULL, at TEXT DEFAULT (datetime('now')));
-- == 13 a CASE column classing prices
ALTER TABLE Products ADD COLUMN PriceBand TEXT AS (CASE WHEN P_Price >= 1000 THEN 'high' WHEN P_Price >= 100 THEN 'mid' ELSE 'low' END) VIRTUAL;
-- == 14 an upper-case code index and a partial index of products with a memo
CREATE INDEX prod_no_upper ON Products (upper(P_NO));
CREATE INDEX prod_memo_short ON Products (substr(P_Memo, 1, 20)) WHERE P_Memo IS NOT NULL AND P_Memo <> '';
-- == 15 a search column of name and memo and an instr check
ALTER TABLE Products ADD COLUMN Search TEXT AS (lower(P_NO || ' ' || P_Name || ' ' || coalesce(P_Memo, ''))) VIRTUAL;
ALTER TABLE Products ADD COLUMN HasSpace INT AS (instr(P_NO, ' ') > 0) VIRTUAL;
-- == 16 a date part column of the order date
ALTER TABLE Orders ADD COLUMN O_Month TEXT AS (substr(O_OrderDate, 1, 7)) VIRTUAL;
