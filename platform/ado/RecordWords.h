// The user's words for the records and fields of a program's tables: what
// the program calls a table's records (产品, 销售单), the caption each field
// has in its windows (客户编号, 数量), and the field the user knows a record
// by (a product by its 产品编号, an order by its 单号). The data layer stands
// below the program and knows none of it: the program tells it once, at
// its start (SetRecordWords), and every refusal and notice that names a
// record or a field asks here, so that the user can find what is named.
// A table the program did not describe is named in the database's terms
// ("数据表 T 中行号为 N 的记录"), its fields by their names.
#pragma once
#include <sqlite3.h>
#include <utility>
#include <vector>
#include "System.h"

struct TTableWords {
  String Table;     // "Products"
  String Record;    // what one record is to the user: "产品"
  String KnownBy;   // the field whose value names a record ("P_NO"); empty: none
  // The records of a document's lines belong to a header (Orders_d to
  // Orders by O_ID): a line is named by its header and its place among the
  // header's lines, in the order of the file ("第 2 行明细").
  String PartOf, PartOfKey;
  std::vector<std::pair<String, String>> Captions;   // field, caption
};

// The program's words for its tables, replacing any told before.
void SetRecordWords(std::vector<TTableWords> tables);

// Whether the program told words for the table.
bool HasRecordWords(const String& table);
// The words told for the table (its known field, the header of its lines);
// nullptr when none were.
const TTableWords* RecordWordsOf(const String& table);

// The caption of a field of a table ("客户编号"); the field's own name where
// the program gave none.
String FieldInWords(const String& table, const String& field);

// A record of a table by the value of the field the user knows it by
// (`known`, as text; `isNull` when it holds none): "产品编号 P01 的产品",
// "产品编号为空的产品". Empty when the table names no record so (none told,
// or a line of a document, which needs the file: StoredRecordInWords).
String RecordInWords(const String& table, const String& known, bool isNull = false);

// A record stored in the file, found by its row number: what names it is
// read from the file (the value of its known field; for a line, its
// header's and its place among the header's lines): "单号 202603100001
// 的销售单", "单号 202603100001 的销售单的第 2 行明细". In the database's
// terms where the program told nothing of the table or the file does not
// say ("数据表 Orders_d 中行号为 7 的记录"). It reads with statements of
// its own on `db`: call it once SQLite has given the connection back, not
// from one of SQLite's callbacks on it (an authorizer, a progress handler).
String StoredRecordInWords(sqlite3* db, const String& table, sqlite3_int64 rowid);
