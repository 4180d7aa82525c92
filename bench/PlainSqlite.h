// The anchors of the data pairs that write: what a program without datasets
// does with plain sqlite3, one transaction of a prepared INSERT of one row
// or of many rows per statement.
#pragma once
#include <sqlite3.h>

#include <string>
#include <vector>

// The text "INSERT INTO <table> (<columns>) VALUES (?, ...), ..." of
// `rows` rows of `columns` markers each.
inline std::string PlainInsertSQL(const std::string& table, const std::string& columns, int count, int rows) {
  std::string row = "(";
  for (int c = 0; c < count; ++c) row += c ? ", ?" : "?";
  row += ")";
  std::string sql = "INSERT INTO " + table + " (" + columns + ") VALUES " + row;
  for (int r = 1; r < rows; ++r) sql += ", " + row;
  return sql;
}

// Inserts `rows` in one transaction by a prepared INSERT of `perStatement`
// rows (what is left over at the end by a statement of one row);
// `bind(st, marker, row)` binds a row's values from marker `marker` on.
template <class Row, class Bind>
void PlainInsert(sqlite3* db, const std::string& table, const std::string& columns, int count,
                 const std::vector<Row>& rows, int perStatement, Bind&& bind) {
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* many = nullptr;
  sqlite3_stmt* one = nullptr;
  const std::string manySQL = PlainInsertSQL(table, columns, count, perStatement);
  sqlite3_prepare_v2(db, manySQL.c_str(), -1, &many, nullptr);
  if (perStatement > 1) {
    const std::string oneSQL = PlainInsertSQL(table, columns, count, 1);
    sqlite3_prepare_v2(db, oneSQL.c_str(), -1, &one, nullptr);
  } else {
    one = many;
  }
  size_t r = 0;
  for (; perStatement > 1 && r + size_t(perStatement) <= rows.size(); r += size_t(perStatement)) {
    for (int k = 0; k < perStatement; ++k) bind(many, 1 + k * count, rows[r + size_t(k)]);
    sqlite3_step(many);
    sqlite3_reset(many);
  }
  for (; r < rows.size(); ++r) {
    bind(one, 1, rows[r]);
    sqlite3_step(one);
    sqlite3_reset(one);
  }
  if (one != many) sqlite3_finalize(one);
  sqlite3_finalize(many);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}
