// The files SQLite plays back into data.mdb when it opens it: the rollback
// journal and the write-ahead log beside the file (and beside the file a
// link leads to). These rules look at them before SQLite does, so that a
// journal or a log that is none of the file's is refused rather than
// played back; they only look, and change nothing.
#pragma once
#include "System.h"

namespace startcheck {

// Refuses a journal, a write-ahead log or its index beside the file
// (data.mdb-journal, -wal, -shm, also beside the file a link leads to) that
// is no regular file: a pipe, a socket, a device, a link or a folder.
// SQLite would open a pipe looking for a journal and wait for a writer that
// never comes, and refuses a link as a file it may not open; none of them
// is a journal of the file's. Looked at before SQLite opens anything;
// nothing is opened.
void RefuseCompanionsOfOtherKinds(const String& path, const String& shownName);

// Refuses a journal beside the file that names a super-journal: the program
// writes one file only, so the journal is none of its own, and rolling it
// back would delete the file it names (data.mdb itself, or any file the
// user may write). Nothing is deleted or played back.
void RefuseForeignJournal(const String& path, const String& shownName);

// Refuses a journal beside a missing or (`empty`) empty file: it belongs to
// a database that is not there, and the program's connection would roll it
// back into the new file made in its place.
void RefuseStrayJournal(const String& path, const String& shownName, bool empty);

// What data.mdb is, as far as the files beside it go.
enum class TFileKind {
  Missing,
  Empty,
  Rollback,   // a database written with a rollback journal, as the program writes it (or no database at all)
  WriteAhead, // a database a tool set to keep a write-ahead log
};

// Refuses a write-ahead log (data.mdb-wal) beside a file that keeps none:
// SQLite plays a log it finds beside a file with pages into it, whatever
// the file's header says (and deletes one beside an empty file), so the
// log of another database would become data.mdb's content, or that of the
// new file made in its place. A log beside a file that keeps one is the
// file's own and is played back as SQLite does. Nothing is moved or
// deleted: the user is told to move the log (and its index, data.mdb-shm)
// aside.
void RefuseForeignLog(const String& path, const String& shownName, TFileKind kind);

}  // namespace startcheck
