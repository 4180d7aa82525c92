// A VFS of the program's own built over another one: every call it does
// not take over itself is handed on to that one (its parent), so that a
// VFS of ours states only what it does differently (ReadCountingVfs counts
// the pages read, UnwritingVfs keeps the file from being written).
//
// Each file of such a VFS is a struct of the VFS's own whose first member
// is a TPassFile, followed in the same allocation by the parent's file:
//
//   struct TMyFile { TPassFile Pass; ...what the VFS keeps of a file };
//   TPassVfs MyVfs;
//   int MyOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
//     ...set up the fields of TMyFile
//     return OpenPassFile(vfs, name, file, flags, outFlags);
//   }
//   sqlite3_io_methods file{};  file.xRead = MyRead;
//   sqlite3_vfs vfs{};          vfs.xOpen = MyOpen;
//   RegisterPassVfs(MyVfs, "my-name", sqlite3_vfs_find(nullptr), sizeof(TMyFile), file, vfs);
#pragma once

#include <sqlite3.h>

struct TPassFile {
  sqlite3_file Base;
  sqlite3_file* Real;   // the parent's file, right after the VFS's own struct
};

// The parent's file under a file of a pass-through VFS.
inline sqlite3_file* RealFile(sqlite3_file* f) { return reinterpret_cast<TPassFile*>(f)->Real; }

struct TPassVfs {
  sqlite3_vfs Vfs;                  // what SQLite is given (pAppData: this)
  sqlite3_vfs* Parent = nullptr;
  sqlite3_io_methods Methods[4];    // by the parent file's version (1 to 3)
  int FileSize = 0;                 // the VFS's own struct of a file
};

// Fills `vfs` and registers it (not as the default) under `name` over
// `parent`: a file's methods are those `file` sets, the others hand the
// call on to the parent's file; the VFS's own are those `own` sets (its
// xOpen mostly), the others hand the call on to `parent`. `fileSize` is
// the size of the VFS's struct of a file. False (and nothing registered)
// without a parent or when SQLite refuses it. Called once for a `vfs`.
bool RegisterPassVfs(TPassVfs& vfs, const char* name, sqlite3_vfs* parent, int fileSize,
                     const sqlite3_io_methods& file, const sqlite3_vfs& own);

// The opening of the parent's file under `file` with `flags` (what a
// VFS's xOpen calls once it set up its own fields): the file then has the
// VFS's methods whenever the parent's file has methods (SQLite closes a
// file whose methods are set, also after a failed open).
int OpenPassFile(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags);
