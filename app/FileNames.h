// File names the program makes from what a user typed: a quotation number
// names its workbook under price\, a product number its picture under
// Pictures\.
#pragma once
#include <vector>
#include "System.h"

// `Name` as one plain file name that stays inside the folder it is put in.
// A name that is already a good file name passes unchanged (plain numbers
// such as "P001" or "202401010001"). Any other name is escaped: every
// character a file name cannot hold (path separators, drive colons, control
// characters, "*?\"<>|", bytes that are no UTF-8), a leading dot (which
// would hide the file), the last character when it is a dot or a space
// (which Windows drops), the first character of a reserved device name
// (CON, NUL, COM1, CONIN$, ... with any extension) and every "~" become
// "~" and two hex digits of the byte. Only escaped names hold a "~", and
// each escape reads back as one byte, so two different names never give
// one file. An empty name gives "~"; a very long name is cut at a whole
// character and ends in "~~" and a hash of the whole name (160 bits of
// SHA-256: no two names that give one file can be found).
String PlainFileName(const String& Name);

// The names under which a file of `Name` may already lie in a folder the
// user fills (product pictures), in the order they are looked for:
// PlainFileName; then the name itself, as the user was told to name the
// files, when it is one valid file name that stays in the folder ("A~1",
// "P01."); then the name the build before the escaped names made ("A/B"
// gave "A_B"); then, for a number holding "/" or "\", the path the earliest
// builds read, the number taken as folders ("TX-100/2" gave the file "2" in
// the folder "TX-100": "TX-100\2"), when each of its parts is a name of its
// own inside the folder (no "." or "..", no drive, no empty part such as a
// leading separator gives). Each name at most once. Only PlainFileName is
// ever written; the others may be any product's, and are read only.
std::vector<String> StoredFileNames(const String& Name);
