// data.mdb as a database tool that keeps a write-ahead log leaves it when
// it is ended in the middle of its work: the program's tables with 300
// customers that are only in the log (data.mdb-wal) and not yet in the
// file, and the log's index (data.mdb-shm).
#pragma once
#include <sqlite3.h>
#include <fstream>
#include <string>
#include "DatabaseFile.h"

// Writes data.mdb, data.mdb-wal and data.mdb-shm into `folder`, made in
// the empty folder `work`; answers whether it could.
inline bool MakeLoggedDatabase(const std::string& work, const std::string& folder) {
  const std::string db = work + "/data.mdb";
  if (!EnsureDatabaseFile(db)) return false;
  sqlite3* tool = nullptr;
  if (sqlite3_open(db.c_str(), &tool) != SQLITE_OK) return false;
  bool made = sqlite3_exec(tool,
                           "pragma journal_mode = wal; pragma wal_autocheckpoint = 0; "
                           "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
                           "insert into Customers (C_NO, C_Name) select 'C' || i, '客户' || i from n",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
  // The files as they are while the tool still has the database open.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::ifstream in(db + suffix, std::ios::binary);
    std::ofstream out(folder + "/data.mdb" + suffix, std::ios::binary);
    out << in.rdbuf();
    made = made && in.good() && out.good();
  }
  sqlite3_close(tool);
  return made;
}
