// Files the benchmarks make in the temporary folder, and the databases they
// fill there before they time anything.
#pragma once
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Name in the temporary folder (TMPDIR, else /tmp).
inline std::string BenchTempPath(const std::string& Name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + Name;
}

// An empty database made at Path (what was there is removed), with Schema
// run on it and a transaction begun for the rows written next.
inline sqlite3* CreateBenchDatabase(const std::string& Path, const char* Schema) {
  std::remove(Path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_exec(db, Schema, nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  return db;
}

// Ends what CreateBenchDatabase began: Insert finalized, the rows committed.
inline void CommitBenchRows(sqlite3* Db, sqlite3_stmt* Insert) {
  sqlite3_finalize(Insert);
  sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
}
