// File names the program makes from what a user typed: a quotation number
// names its workbook under price\, a product number its picture under
// Pictures\.
#pragma once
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
// character and ends in "~~" and a hash of the whole name.
String PlainFileName(const String& Name);
