// A connection to a database file that cannot change the file: the start
// check reads the file through it where it changes the schema in a
// transaction of its own that it always rolls back (the columns a database
// tool added that the file computes, set aside for the check of every
// page). The file is opened for reading only, whatever the connection
// asks; SQLite takes it for writable, and the locks above reading (the
// reservation of a writer, the exclusive lock of a commit) are granted to
// it without being taken on the file: its changes stay in its own memory
// (its journal kept there, its cache never spilled; in a file that keeps a
// write-ahead log, the log's shared memory it would change is its own copy
// while it writes), so another program holding a pending write, a file the
// program may not write (read-only, or immutable to the file system) or
// one on read-only media are read and checked alike, and no moment of the
// check can leave a byte of the file, its log or the other program's write
// changed. A write that reaches the file or its log (a commit, a page
// spilled) is refused as to a read-only file.
#pragma once

// The name of the VFS to open such a connection with (sqlite3_open_v2),
// registered at the first call; nullptr where SQLite has no VFS to build
// it on.
const char* UnwritingVfs();
