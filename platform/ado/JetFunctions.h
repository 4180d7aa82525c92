// The SQL functions of Jet's dialect registered on each connection: Jet's
// functions under their jet_ names, the translation's own (arithmetic,
// money, joining, LIKE, the texts' keys) and the collation "jet". (In
// JetFunctions.cpp.)
#pragma once

struct sqlite3;

void RegisterJetFunctions(sqlite3* db);
