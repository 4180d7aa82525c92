// File names the program makes from what a user typed: a quotation number
// names its workbook under price\, a product number its picture under
// Pictures\.
#pragma once
#include "System.h"

// `Name` as one plain file name that stays inside the folder it is put in:
// path separators, drive colons and the other characters a file name cannot
// hold become "_", trailing dots and spaces go (a name of dots only, such as
// "..", becomes "_"), a reserved device name (CON, NUL, COM1, ...) gets a
// leading "_", and a very long name is cut at a whole character. Plain
// numbers pass unchanged.
String PlainFileName(const String& Name);
