// Files whose stored schema text a database tool would never write: tests
// put text into the CREATE statement SQLite keeps of a table or index, to
// see that the start check never runs it. SQLite itself reads only the
// first statement of that text when it opens the file.
#pragma once
#include <sqlite3.h>
#include <string>

// The stored CREATE statement of the table or index `name` of `file`.
inline std::string StoredDefinition(const std::string& file, const std::string& name) {
  sqlite3* db = nullptr;
  std::string sql;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "select sql from sqlite_master where name = ?", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return sql;
}

// Stores `sql` as the CREATE statement of `name`; answers whether it did.
inline bool StoreDefinition(const std::string& file, const std::string& name, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  bool stored = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                sqlite3_exec(db, "pragma writable_schema = 1", nullptr, nullptr, nullptr) == SQLITE_OK &&
                sqlite3_prepare_v2(db, "update sqlite_master set sql = ? where name = ?", -1, &st, nullptr) == SQLITE_OK;
  if (stored) {
    sqlite3_bind_text(st, 1, sql.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    stored = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return stored;
}

// A table's CREATE statement `definition` with `constraint` added to its
// constraints and `after` written after the statement.
inline std::string WithStatementsAfter(const std::string& definition, const std::string& constraint,
                                       const std::string& after) {
  std::string sql = definition;
  sql.insert(sql.rfind(')'), ", " + constraint);
  return sql + after;
}
