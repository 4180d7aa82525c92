// The files SQLite plays back into data.mdb when it opens it: the rollback
// journal beside the file (and beside the file a link leads to). These
// rules look at them before SQLite does, so that a journal that is none of
// the program's is refused rather than played back; they read the journals
// only and change nothing.
#pragma once
#include "System.h"

namespace startcheck {

// Refuses a journal beside the file that names a super-journal: the program
// writes one file only, so the journal is none of its own, and rolling it
// back would delete the file it names (data.mdb itself, or any file the
// user may write). Nothing is deleted or played back.
void RefuseForeignJournal(const String& path, const String& shownName);

// Refuses a journal beside a missing or (`empty`) empty file: it belongs to
// a database that is not there, and the program's connection would roll it
// back into the new file made in its place.
void RefuseStrayJournal(const String& path, const String& shownName, bool empty);

}  // namespace startcheck
