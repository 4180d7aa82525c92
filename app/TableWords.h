// The program's words for its tables (what a record is called, the caption
// of each field in the windows, the field a record is known by), told to
// the data layer so that its refusals and the start check's notice name
// records and fields as the windows show them.
#pragma once

// Tells the data layer the words (again: the same words).
void TellTableWords();
