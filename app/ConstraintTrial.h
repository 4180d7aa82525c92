// The constraint trial of the start check: the CHECK constraints of a table
// of data.mdb tried on the records the program writes. It works in a
// scratch database of its own from the table as the schema reading
// (StartCheckSchema.h) describes it, and never opens the file itself.
#pragma once
#include "StartCheckSchema.h"

namespace startcheck {

// The CHECK constraints of a table that records as the program writes them
// fail, as SQLite names them, joined by "，"; empty when none fails. The
// table is made again from the file's own statement in a scratch database
// (nothing is written to the file) and given records: a new record with
// the values the program always fills in and the defaults for the rest,
// then the same with each column of the program's in turn holding the
// kinds of value the program puts there (an empty and a filled text, 0 and
// 1, a date, a flag, Null where it may clear the column). False when the
// table cannot be made there, or a check cannot be computed (within a
// megabyte and a bounded number of steps).
bool FailingChecks(const TableColumns& want, const TableColumns& have, String& failing);

}  // namespace startcheck
